// What every dialog shares, against the stand-in host and the shipped dialog file: the dialog
// switches from the two host variables and the host's version, the plain decimal reader, the
// message boxes, the image-tile routines, the OK and Cancel actions, a missing dialog file,
// and the runner convention (working copies kept across a pick request, written back only on
// OK).
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frametest.h"
#include "interact/cadservices.h"
#include "interact/cinfodialog.h"
#include "interact/dclsupport.h"
#include "interact/interactstate.h"
#include "zdsdlg.h"
#include "zwdialogs.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cmath>
#include <string>

namespace {

class DclSupport : public FrameTest {
  protected:
    void attach(const wchar_t* version = nullptr, bool withDialogFile = true) {
        copyPluginSupport();
        if (withDialogFile) support.copySupport("kova.dcl");
        if (version) {
            HostSession::Options options;
            options.supportPath = widen(support.path);
            options.hostVersion = version;
            // The old host unloads the plug-in before the state goes back to a fresh load.
            host.reset();
            FrameResetState();
            host = std::make_unique<HostSession>(options);
        }
        // What start-up and the first drawing do for the frame: this test links no host entry.
        ASSERT_EQ(LoadPromptTables(), 1);
        ASSERT_TRUE(newInchDrawing());
        ReadHostMajorVersion();
        // The image bridge loads the file at the first drawing; this test links no bridge.
        if (withDialogFile) {
            ASSERT_EQ(LoadDclFile(), 1);
        }
        zwClearDialogRecords();
        host->clearTranscript();
    }
    void setSwitches(int dialog, int fileDialog) {
        ASSERT_TRUE(
            host->setSysvar(GetDlgPrompt(kDlgPromptDialogSwitchVar), std::to_wstring(dialog)));
        ASSERT_TRUE(
            host->setSysvar(GetDlgPrompt(kDlgPromptFileDialogVar), std::to_wstring(fileDialog)));
    }
    const ZwDclDialogRecord& lastDialog() {
        static const ZwDclDialogRecord none;
        return zwDclDialogRecords().empty() ? none : zwDclDialogRecords().back();
    }
};

// Bit 0 from the first variable, bit 1 from the second; dialog mode needs bit 0 and a host
// above version 11, so the version tells dialog mode and bit 0 alone apart.
TEST_F(DclSupport, SwitchesComeFromTheTwoHostVariablesAndDialogModeAlsoFromTheVersion) {
    struct Case {
        const wchar_t* version;
        int dialog, fileDialog;
        int switches, bit0, dialogMode;
    };
    const Case cases[] = {
        {L"24.8 (zwhost stand-in)", 0, 0, 0, 0, 0},
        {L"24.8 (zwhost stand-in)", 0, 1, 2, 0, 0},
        {L"24.8 (zwhost stand-in)", 1, 0, 1, 1, 1},
        {L"24.8 (zwhost stand-in)", 1, 1, 3, 1, 1},
        {L"11.0 (old)", 1, 1, 3, 1, 0},
        {L"12.0", 1, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.version) + " " + std::to_string(c.dialog) +
                     std::to_string(c.fileDialog));
        attach(c.version);
        setSwitches(c.dialog, c.fileDialog);
        EXPECT_EQ(GetDialogSwitches(), c.switches);
        EXPECT_EQ(DialogSwitchBit0(), c.bit0);
        EXPECT_EQ(frame().dialogSwitches, c.switches);
        EXPECT_EQ(IsDialogMode(), c.dialogMode);
    }
}

TEST(ParsePlainDecimal, OnlyDigitsAndOnePoint) {
    struct Case {
        const wchar_t* text;
        double value;
    };
    const Case cases[] = {
        {L"2.5", 2.5}, {L".5", 0.5}, {L"7.", 7},  {L"0012", 12}, {L"3", 3},
        {L"-2.5", 0},  {L"+2", 0},   {L"1e3", 0}, {L"1E3", 0},   {L"1.2.3", 0},
        {L" 2.5", 0},  {L"2.5 ", 0}, {L"", 0},    {L".", 0},     {L"2,5", 0},
        {L"0x10", 0},  {L"inf", 0},  {L"nan", 0}, {nullptr, 0},  {L"\x0661", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? narrow(c.text) : "null");
        EXPECT_EQ(ParsePlainDecimal(c.text), c.value);
    }
    // Digits too many for a double read as no value rather than infinity.
    EXPECT_EQ(ParsePlainDecimal(std::wstring(400, L'9').c_str()), 0);
    EXPECT_EQ(ParsePlainDecimal((L"0." + std::wstring(400, L'0') + L"1").c_str()), 0);
}

// The one text buffer: formats as the C library does and cuts what does not fit.
TEST(DclText, FormatsIntoTheSharedBufferAndCutsLongTexts) {
    EXPECT_STREQ(FormatDclText(L"%.3f|%d|%ls", 2.5, -7, L"ab"), L"2.500|-7|ab");
    std::wstring longText(3 * kDclTextChars, L'x');
    const wchar_t* cut = FormatDclText(L"%ls", longText.c_str());
    EXPECT_EQ(cut, interact().dclText);
    size_t n = wcslen(cut);
    EXPECT_EQ(n, (size_t)kDclTextChars - 1);
    EXPECT_EQ(std::wstring(cut), longText.substr(0, n));
}

// Yes, No and Cancel of the question box, and OK and Cancel of the warning box; a caller that
// only looks at the answer sees No after Cancel.
TEST_F(DclSupport, MessageBoxesAnswerAsTheButtons) {
    attach();
    struct Case {
        const wchar_t* script;
        int32_t result, answer;
    };
    const Case yesNo[] = {
        {L"msgbox yes\n", 1, 1}, {L"msgbox no\n", 1, 0}, {L"msgbox cancel\n", 0, 0}};
    for (const Case& c : yesNo) {
        SCOPED_TRACE(narrow(c.script));
        host->feed(c.script);
        int32_t answer = 7;
        EXPECT_EQ(AskYesNoCancel(L"Go on?", &answer), c.result);
        EXPECT_EQ(answer, c.answer);
        const ZwMessageBoxRecord& box = host->messageBoxes().back();
        EXPECT_EQ(box.caption, GetDlgPrompt(kDlgPromptQuestionCaption));
        EXPECT_EQ(box.type, (unsigned)(MB_YESNOCANCEL | MB_ICONQUESTION));
    }
    const Case okCancel[] = {{L"msgbox ok\n", 1, 1}, {L"msgbox cancel\n", 1, 0}};
    for (const Case& c : okCancel) {
        SCOPED_TRACE(narrow(c.script));
        host->feed(c.script);
        int32_t answer = 7;
        EXPECT_EQ(AskOkCancel(L"Sure?", &answer), c.result);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(host->messageBoxes().back().caption, GetPrompt(kPromptWarningCaption));
    }
    EXPECT_EQ(ShowWarningBox(L"Careful"), 1);
    EXPECT_EQ(host->messageBoxes().back().type, (unsigned)(MB_OK | MB_ICONWARNING));
}

// The swatch of the pen table: filled in the colour, outlined in colour 7 by four lines that
// reach the last column and row; without the border flag the edge keeps the fill.
TEST_F(DclSupport, FillImageTileFillsAndOutlinesTheWholeTile) {
    attach();
    for (int border : {1, 0}) {
        SCOPED_TRACE(border);
        zds_hdlg dialog = OpenDclDialog(L"pensize_table");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(FillImageTile(dialog, L"show_image_color", 5, border), 1);
        EXPECT_EQ(FillImageTile(dialog, L"no_such_tile", 5, border), 0);
        zds_action_tile(dialog, L"accept", DoneOk);
        host->feed(L"dialog pensize_table press accept\n");
        EXPECT_EQ(RunDclDialog(dialog), kDialogOk);
        const ZwTilePicture& tile = lastDialog().images.at(L"show_image_color");
        ASSERT_GT(tile.width, 2);
        ASSERT_GT(tile.height, 2);
        int edge = border ? 7 : 5;
        for (int x = 0; x < tile.width; x++) {
            EXPECT_EQ(tile.at(x, 0), edge) << x;
            EXPECT_EQ(tile.at(x, tile.height - 1), edge) << x;
        }
        for (int y = 0; y < tile.height; y++) {
            EXPECT_EQ(tile.at(0, y), edge) << y;
            EXPECT_EQ(tile.at(tile.width - 1, y), edge) << y;
        }
        for (int y = 1; y < tile.height - 1; y++)
            for (int x = 1; x < tile.width - 1; x++)
                ASSERT_EQ(tile.at(x, y), 5) << x << "," << y;
    }
}

// A border drawn inside a larger picture: exactly the rectangle's outline, nothing outside.
TEST_F(DclSupport, DrawImageBorderOutlinesTheRectangleOnly) {
    attach();
    zds_hdlg dialog = OpenDclDialog(L"pensize_table");
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(zds_start_image(dialog, L"show_image_color"), RTNORM);
    zds_fill_image(0, 0, 100, 100, 0);
    DrawImageBorder(2, 3, 5, 4, 9);
    zds_end_image();
    zds_action_tile(dialog, L"cancel", DoneCancel);
    host->feed(L"dialog pensize_table press cancel\n");
    EXPECT_EQ(RunDclDialog(dialog), kDialogCancel);
    const ZwTilePicture& tile = lastDialog().images.at(L"show_image_color");
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) {
            bool inside = x >= 2 && x <= 6 && y >= 3 && y <= 6;
            bool edge = inside && (x == 2 || x == 6 || y == 3 || y == 6);
            EXPECT_EQ(tile.at(x, y), edge ? 9 : 0) << x << "," << y;
        }
}

// Without the dialog file: its own message once, then every dialog fails at opening with the
// dialog's name, and the runner answers 0.
TEST_F(DclSupport, WithoutTheDialogFileEveryDialogFailsAtOpening) {
    attach(nullptr, false);
    host->clearTranscript();
    EXPECT_EQ(LoadDclFile(), 0);
    std::string said = transcript();
    EXPECT_NE(said.find(narrow(GetDlgPrompt(kDlgPromptDialogFileMissing)) + "kova.dcl"),
              std::string::npos)
        << said;
    EXPECT_EQ(frame().dialogSwitches, 0); // not read when the file failed
    for (const wchar_t* name : {L"rasterconvert", L"rastersmooth", L"edgeconvert", L"pensize_table",
                                L"rasterize", L"Rcolordialog", L"Hcolordialog", L"textTrain"}) {
        SCOPED_TRACE(narrow(name));
        host->clearTranscript();
        EXPECT_EQ(OpenDclDialog(name), nullptr);
        EXPECT_NE(transcript().find(narrow(GetDlgPrompt(kDlgPromptDialogMissing)) + "\"" +
                                    narrow(name) + "\"\n"),
                  std::string::npos)
            << transcript();
    }
    host->clearTranscript();
    EXPECT_EQ(RunCinfoDialog(), 0);
    EXPECT_NE(transcript().find("\"cinfo\"\n"), std::string::npos) << transcript();
    EXPECT_TRUE(zwDclDialogRecords().empty());
}

// A small runner on the rasterize dialog's tiles, following the convention: a width typed in
// "fwidth" and the SHX toggle are working copies; "box" asks for a measurement (16), which
// the caller serves and then reopens the runner, which keeps the copies.
struct ToySettings {
    double width = 1.0;
    int shx = 0;
};
struct ToyRun {
    ToySettings settings;
    DialogCopies<ToySettings> copies;
    int served = 0;
    std::vector<int> reopens;
};
ToyRun* g_toy;

void onWidth(zds_callback_packet* p) {
    double value = ParsePlainDecimal(p->value);
    if (value != 0) g_toy->copies.working.width = value;
    SetTileFormatted(p->dialog, L"fwidth", L"%.3f", g_toy->copies.working.width);
}
void onShx(zds_callback_packet* p) {
    g_toy->copies.working.shx = p->value && std::wstring(p->value) == L"1";
}
void onBox(zds_callback_packet* p) {
    zds_done_dialog(p->dialog, kDialogPickBoxWidth);
}
int toyRunner(int reopen, void* context) {
    auto* run = static_cast<ToyRun*>(context);
    run->reopens.push_back(reopen);
    run->copies.Begin(run->settings, reopen);
    zds_hdlg dialog = OpenDclDialog(L"rasterize");
    if (!dialog) return kDialogCancel;
    SetTileFormatted(dialog, L"fwidth", L"%.3f", run->copies.working.width);
    zds_set_tile(dialog, L"dtext_shx_checkbox", run->copies.working.shx ? L"1" : L"0");
    zds_action_tile(dialog, L"fwidth", onWidth);
    zds_action_tile(dialog, L"dtext_shx_checkbox", onShx);
    zds_action_tile(dialog, L"box", onBox);
    zds_action_tile(dialog, L"accept", DoneOk);
    zds_action_tile(dialog, L"cancel", DoneCancel);
    return run->copies.End(RunDclDialog(dialog), &run->settings);
}
int toyServe(int request, void* context) {
    auto* run = static_cast<ToyRun*>(context);
    EXPECT_EQ(request, kDialogPickBoxWidth);
    if (run->served++) return -1; // a second measurement is refused: the caller gives up
    run->copies.working.width = 2.5;
    return 2;
}

TEST_F(DclSupport, RunnerConventionKeepsTheCopiesAcrossAPickAndStoresThemOnlyOnOk) {
    attach();
    struct Case {
        const wchar_t* script;
        int result;
        double width;
        int shx;
        std::vector<int> reopens;
        std::wstring shownAfterPick;
    };
    const Case cases[] = {
        // Typed, ticked, measured, accepted: the measurement and the tick are stored.
        {L"dialog rasterize set fwidth=4 press fwidth press dtext_shx_checkbox press box\n"
         L"dialog rasterize press accept\n",
         1,
         2.5,
         1,
         {0, 2},
         L"2.500"},
        // The same, cancelled after the reopening: nothing stored.
        {L"dialog rasterize press dtext_shx_checkbox press box\ndialog rasterize press cancel\n",
         0,
         1.0,
         0,
         {0, 2},
         L"2.500"},
        // Edits without a pick, accepted.
        {L"dialog rasterize set fwidth=.75 press fwidth press accept\n", 1, 0.75, 0, {0}, L""},
        // A second request the caller refuses ends the loop with 0 and stores nothing.
        {L"dialog rasterize press box\ndialog rasterize press box\n", 0, 1.0, 0, {0, 2}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.script));
        ToyRun run;
        g_toy = &run;
        zwClearDialogRecords();
        host->feed(c.script);
        EXPECT_EQ(RunDialogWithPicks(toyRunner, toyServe, &run), c.result);
        EXPECT_EQ(run.settings.width, c.width);
        EXPECT_EQ(run.settings.shx, c.shx);
        EXPECT_EQ(run.reopens, c.reopens);
        if (!c.shownAfterPick.empty()) {
            ASSERT_EQ(zwDclDialogRecords().size(), 2u);
            // The reopened dialog showed the measured width and the tick made before the pick.
            EXPECT_EQ(zwDclDialogRecords()[1].values.at(L"fwidth"), c.shownAfterPick);
            EXPECT_EQ(zwDclDialogRecords()[1].values.at(L"dtext_shx_checkbox"), L"1");
        }
    }
    for (int r : {0, 1, 2, 15, 17, 64, 81})
        EXPECT_EQ(IsDialogPickRequest(r), 0) << r;
    for (int r : {16, 32, 48, 80})
        EXPECT_EQ(IsDialogPickRequest(r), 1) << r;
}

} // namespace
