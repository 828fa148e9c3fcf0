// The conversion settings dialogs and the pen-size table dialog, answered by script through
// the host's dialog service: each tile's effect on the working copies and the other tiles,
// OK against Cancel, reopenings after pick requests, and the pen lines.
#include "bridgework.h"
#include "convertdialog.h"
#include "convertdriver.h"
#include "bridge/convertprompts.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frametest.h"
#include "interact/cadservices.h"
#include "interact/dclsupport.h"
#include "interact/vectoroutput.h"
#include "shippedprompts.h"
#include "zdsdlg.h"
#include "zwdialogs.h"
#include "frame/framestate.h"
#include "interact/interactstate.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

// Gaps are typed in drawing units and stored in pixels, so a typed 2 is kept as 8 and a stored 18
// is shown as 4.500.
constexpr double kPixelsPerUnit = 4;

// Drives the conversion dialogs through three layers of state: the stored settings in interact(),
// the working copies in session(), and the tiles as recorded by the host. SetUp puts known values
// in the settings, run() feeds the answers and opens the dialog, and the tests then compare the
// layers. Only an OK may carry the copies into the settings.
class ConvertDialog : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(attachPlugin({"kova.dcl"}));
        ASSERT_TRUE(newInchDrawing());
        int dcl = 0;
        ASSERT_EQ(zds_load_dialog(L"kova.dcl", &dcl), RTNORM);
        SetDclFileId(dcl);
        // A reference, so the lines below change the session's own matrix: identity with the scale
        // on its diagonal.
        ZcGeMatrix3d& m = session().modelToPixel;
        m = ZcGeMatrix3d();
        m.entry[0][0] = m.entry[1][1] = m.entry[2][2] = kPixelsPerUnit;
        session().placementCaptured = 1;
        VectorOutputSettings& s = interact().vectorOutput;
        // Starts from default values, so that the fields not set below do not depend on an earlier
        // test.
        s = VectorOutputSettings{};
        s.gapJump = 18; // 4.5 drawing units
        // The dialog shows 10 minus the stored smoothing, so this 2 appears as 8, and the working
        // copy holds the shown number.
        s.smoothing = 2;
        // Together with the kept flag of -1 this opens the smoothing dialog on "average", with
        // widthSource 2.
        s.widthMode = 2;
        s.widthSourceKept = -1;
        frame().curImage->units = 1;
        // Sixteen distinct pens, colour 1 at 0.01 up to colour 16 at 0.16, so a mixed-up line
        // would show.
        for (int i = 0; i < 16; i++)
            frame().curImage->penTable[i] = {i + 1, 0.01 * (i + 1)};
    }
    void TearDown() override {
        host.reset();
        BridgeResetState();
        FrameTest::TearDown();
    }
    // The answers are queued first because the call returns only when the dialog has closed.
    // Without a width from the caller a local 0.25 is used, and whatever the dialog writes to it
    // is lost. For reopen, 0 is a first opening, 1 reloads the gap from the settings and 2 keeps
    // all copies.
    int run(int mode, const std::wstring& answers, double* width = nullptr, int reopen = 0) {
        host->feed(answers);
        double own = 0.25;
        return RunRasterConvertDialog(mode, width ? width : &own, reopen);
    }
    // The last run of the dialog of that name.
    static const ZwDclDialogRecord& shown(const std::wstring& name) {
        // The result refers into the host's growing list, so read it before the next run and fetch
        // it again afterwards.
        const std::vector<ZwDclDialogRecord>& all = zwDclDialogRecords();
        for (size_t i = all.size(); i-- > 0;)
            if (all[i].name == name) return all[i];
        // Gives the failing path something to refer to that outlives the call.
        static const ZwDclDialogRecord none;
        ADD_FAILURE() << "no dialog " << narrow(name);
        return none;
    }
    // Counts since the host was made in SetUp, so the figure is per row only where the fixture is
    // renewed for each row.
    size_t warnings() const {
        size_t n = 0;
        for (const ZwMessageBoxRecord& box : host->messageBoxes())
            n += box.text == GetDlgPrompt(kDlgPromptInvalidValue);
        return n;
    }
    // The copies stay readable after the dialog has closed, even by Cancel, which is how the tests
    // see edits that never reached the settings.
    static const ConvertCopies& copies() { return session().convertDialog.copies; }
};

// Indexed by the mode given to RunRasterConvertDialog.
const wchar_t* const kNames[] = {L"rasterconvert", L"rastersmooth", L"edgeconvert"};

// One row a tile's action: the answers before the dialog is cancelled, then the result, the
// working copies, tile values and tiles' own enabled state.
TEST_F(ConvertDialog, EachTileChangesItsCopyAndTheTilesItGoverns) {
    struct Case {
        int mode;
        const wchar_t* answers;
        // Zero is Cancel; another value appears where a tile closes the dialog itself to ask for a
        // pick in the drawing.
        int result;
        // May be null when the result alone matters.
        std::function<void(const ConvertCopies&)> check = nullptr;
        std::map<std::wstring, std::wstring> values = {};
        std::map<std::wstring, bool> enabled = {};
        size_t warnings = 0;
    } cases[] = {
        {0,
         L"press contour",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.contour, 1); },
         {{L"contour", L"1"}},
         {{L"rectify_box", false}, {L"advanced", false}, {L"contour_settings", true}}},
        {0,
         L"press contour press cad",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.contour, 0); },
         {{L"cad", L"1"}},
         {{L"rectify_box", true}, {L"advanced", true}, {L"contour_settings", false}}},
        {0,
         L"press none",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.rectifyMode, 1); },
         {{L"none", L"1"}},
         {{L"reference", false}}},
        {0, L"press ref", kDialogPickReferenceLines,
         [](const ConvertCopies& c) { EXPECT_EQ(c.rectifyMode, 2); }},
        {0,
         L"press by_width",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.byWidth, 1); },
         {},
         {{L"size_table", true}}},
        {0,
         L"press by_width press by_width",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.byWidth, 0); },
         {},
         {{L"size_table", false}}},
        {0,
         L"press arrowheads press linestyle press linestyle",
         0,
         [](const ConvertCopies& c) {
             EXPECT_EQ(c.arrowheads, 1);
             // Pressed twice, so the toggle is back at 0 while "arrowheads", pressed once, stays
             // at 1.
             EXPECT_EQ(c.linestyle, 0);
         },
         {{L"arrowheads", L"1"}, {L"linestyle", L"0"}}},
        {0, L"press linear", 0, [](const ConvertCopies& c) { EXPECT_EQ(c.linear, 1); }},
        {0,
         L"set gapjump=2 press gapjump",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.gapJump, 8); },
         {{L"gapjump", L"2.000"}}},
        {0,
         L"set gapjump=abc press gapjump",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.gapJump, 18); },
         {{L"gapjump", L"4.500"}}},
        {0,
         L"set gapjump=1e300 press gapjump",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.gapJump, 18); },
         {{L"gapjump", L"4.500"}}},
        // An empty value is no edit: the copy stays and the tile is left as typed.
        {0,
         L"set gapjump= press gapjump",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.gapJump, 18); },
         {{L"gapjump", L""}}},
        {0, L"press gappick", kDialogPickGap, nullptr},
        {0,
         L"press contour press spline",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.spline, 1); },
         {{L"spline", L"1"}, {L"polyline", L"0"}}},
        {0,
         L"press contour set smooth_indx=0 press smooth_indx",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.smoothing, 8); },
         {{L"smooth_indx", L"8"}, {L"sliderNumElements", L"8"}},
         {},
         1},
        {0,
         L"press contour set smooth_indx=x press smooth_indx",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.smoothing, 8); },
         {{L"smooth_indx", L"8"}},
         {},
         1},
        {0,
         L"press contour set smooth_indx=3 press smooth_indx",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.smoothing, 3); },
         {{L"smooth_indx", L"3"}, {L"sliderNumElements", L"3"}}},
        // Dragging shows the limited value only; the release stores it.
        {0,
         L"press contour slide sliderNumElements=12",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.smoothing, 8); },
         {{L"smooth_indx", L"9"}, {L"sliderNumElements", L"9"}}},
        {0,
         L"press contour slide sliderNumElements=5 press sliderNumElements",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.smoothing, 5); },
         {{L"smooth_indx", L"5"}}},
        {0,
         L"press contour set elevation=2.5 press elevation",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.elevation, 2.5); },
         {{L"elevation", L"2.500000"}}},
        {0,
         L"press contour set elevation=nan press elevation",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.elevation, 0); },
         {{L"elevation", L"0.000000"}}},
        {0, L"press save_raster", 0, [](const ConvertCopies& c) { EXPECT_EQ(c.saveRaster, 0); }},
        // The smoothing dialog starts from the kept average.
        {1,
         L"press table",
         0,
         [](const ConvertCopies& c) {
             EXPECT_EQ(c.widthSource, 1);
             // Choosing the pen table leaves the kept flag at -1, unlike the box and pick rows
             // below, which go through "fixed" and end with 0.
             EXPECT_EQ(c.widthSourceKept, -1);
         },
         {},
         {{L"size_table", true}, {L"user_option", false}}},
        {1,
         L"",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.widthSource, 2); },
         {{L"average", L"1"}, {L"line_widths", L"1"}, {L"fwidth", L"0.250"}},
         {{L"size_table", false}, {L"user_option", false}}},
        {1,
         L"press fixed press average",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.widthSource, 2); },
         {},
         {{L"size_table", false}, {L"user_option", false}}},
        {1, L"press fixed press box", kDialogPickBoxWidth,
         [](const ConvertCopies& c) {
             // Box and pick both return to the caller for a measurement; the source value tells
             // them apart, 0 for the box and 4 for the picked line.
             EXPECT_EQ(c.widthSource, 0);
             EXPECT_EQ(c.widthSourceKept, 0);
         }},
        {1, L"press fixed press pick", kDialogPickLineWidth,
         [](const ConvertCopies& c) {
             EXPECT_EQ(c.widthSource, 4);
             EXPECT_EQ(c.widthSourceKept, 0);
         }},
        {1,
         L"press fixed set fwidth=0.5 press fwidth",
         0,
         [](const ConvertCopies& c) {
             EXPECT_EQ(c.fixedWidth, 0.5);
             // Typing a width leaves the source at 3, where "fixed" put it, and the width row
             // stays enabled.
             EXPECT_EQ(c.widthSource, 3);
         },
         {{L"fwidth", L"0.500"}},
         {{L"size_table", false}, {L"user_option", true}}},
        {1,
         L"press fixed set fwidth=-1 press fwidth",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.fixedWidth, 0.25); },
         {{L"fwidth", L"0.250"}},
         {},
         1},
        {1,
         L"press contour press table press cad",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.contour, 0); },
         {},
         {{L"smoothSettings", false}, {L"size_table", true}, {L"user_option", false}}},
        {2,
         L"press contour press spline press polyline",
         0,
         [](const ConvertCopies& c) { EXPECT_EQ(c.spline, 0); },
         {{L"polyline", L"1"}}},
    };
    for (const Case& c : cases) {
        // The dialog name comes from the mode, and the closing cancel is added at the run below,
        // so rows hold only the tile actions.
        const std::wstring line = std::wstring(L"dialog ") + kNames[c.mode] + L" " + c.answers;
        SCOPED_TRACE(narrow(line));
        // Each row needs untouched settings, copies and message boxes, as the expected values are
        // those of a first opening on the SetUp state.
        TearDown();
        SetUp();
        GeoPoint pair[2] = {{1, 2}, {0.5, 3}};
        // Two entries to begin with, so that emptying the list can be told from leaving it alone.
        AppendReferencePairs(&bridgeWork().convert.refDirections, pair, 2);
        // Taken after SetUp and just before the run. The later compare is bytewise, so it also
        // covers settings that no row names.
        const VectorOutputSettings before = interact().vectorOutput;
        EXPECT_EQ(run(c.mode, line + L" cancel\n"), c.result) << transcript();
        if (c.check) c.check(copies());
        const ZwDclDialogRecord& record = shown(kNames[c.mode]);
        // A tile missing from the record makes at() throw, which fails the test instead of passing
        // unnoticed.
        for (const auto& [key, value] : c.values)
            EXPECT_EQ(narrow(record.values.at(key)), narrow(value)) << narrow(key);
        for (const auto& [key, on] : c.enabled)
            EXPECT_EQ(record.enabled.at(key), on) << narrow(key);
        EXPECT_EQ(warnings(), c.warnings);
        // The rectification tiles empty the reference directions, the others keep them.
        const bool rectified = std::wcsstr(c.answers, L"none") || std::wcsstr(c.answers, L"ref");
        EXPECT_EQ(bridgeWork().convert.refDirections.count, rectified ? 0 : 2);
        // Nothing reaches the settings without OK.
        EXPECT_EQ(std::memcmp(&before, &interact().vectorOutput, sizeof before), 0);
    }
}

TEST_F(ConvertDialog, OkWritesEveryCopyBackCancelNothing) {
    // The same edits are run twice and differ only in the closing button, so any change in the
    // settings comes from the OK.
    const std::wstring edits =
        L"dialog rasterconvert press none press by_width press arrowheads press linestyle "
        L"press linear set gapjump=3 press gapjump press contour press spline "
        L"set smooth_indx=7 press smooth_indx set elevation=-1.5 press elevation "
        L"press save_raster";
    const VectorOutputSettings before = interact().vectorOutput;
    EXPECT_EQ(run(0, edits + L" press cancel\n"), kDialogCancel);
    EXPECT_EQ(std::memcmp(&before, &interact().vectorOutput, sizeof before), 0);
    EXPECT_EQ(run(0, edits + L" press accept\n"), kDialogOk);
    // A reference to the live settings, so the check at the end of the test sees what the second
    // OK wrote.
    const VectorOutputSettings& s = interact().vectorOutput;
    EXPECT_EQ(s.contour, 1);
    EXPECT_EQ(s.rectifyMode, 1);
    EXPECT_EQ(s.byWidth, 1);
    EXPECT_EQ(s.arrowheads, 1);
    EXPECT_EQ(s.linestyle, 1);
    EXPECT_EQ(s.linear, 1);
    // 3 drawing units at 4 pixels each.
    EXPECT_EQ(s.gapJump, 12);
    EXPECT_EQ(s.spline, 1);
    EXPECT_EQ(s.smoothing, 3); // shown as 7
    EXPECT_EQ(s.elevation, -1.5);
    EXPECT_EQ(s.saveRaster, 0);
    // The next first opening shows what was stored.
    EXPECT_EQ(run(0, L"dialog rasterconvert press accept\n"), kDialogOk);
    const ZwDclDialogRecord& r = shown(L"rasterconvert");
    EXPECT_EQ(r.values.at(L"contour"), L"1");
    EXPECT_EQ(r.values.at(L"none"), L"1");
    EXPECT_EQ(r.values.at(L"by_width"), L"1");
    EXPECT_EQ(r.values.at(L"gapjump"), L"3.000");
    EXPECT_EQ(r.values.at(L"smooth_indx"), L"7");
    EXPECT_EQ(r.values.at(L"spline"), L"1");
    EXPECT_EQ(r.values.at(L"save_raster"), L"0");
    // An OK without edits must not drift: 3 is loaded as 7 and goes back as 10 - 7 = 3.
    EXPECT_EQ(s.smoothing, 3);
}

// A reopening after a pick request keeps every edit; a first opening reloads them.
TEST_F(ConvertDialog, ReopeningKeepsTheEditsAndTheNextFirstOpeningStartsFixed) {
    interact().vectorOutput.widthMode = 1; // the pen table, kept
    double width = 0.25;
    // The dialog closes on the box request with the edits still in the copies, ready for the
    // reopening below.
    EXPECT_EQ(run(1,
                  L"dialog rastersmooth press contour set smooth_indx=4 press smooth_indx "
                  L"press fixed press box\n",
                  &width),
              kDialogPickBoxWidth);
    width = 0.75; // the caller's measurement
    // Reopen 2 keeps contour, smoothing and "fixed" from the first run, while the width is read
    // anew from the caller's variable.
    EXPECT_EQ(run(1, L"dialog rastersmooth press accept\n", &width, 2), kDialogOk);
    const ZwDclDialogRecord& r = shown(L"rastersmooth");
    EXPECT_EQ(r.values.at(L"smooth_indx"), L"4");
    EXPECT_EQ(r.values.at(L"contour"), L"1");
    EXPECT_EQ(r.values.at(L"fixed"), L"1");
    EXPECT_EQ(r.values.at(L"fwidth"), L"0.750");
    EXPECT_EQ(width, 0.75);
    // The OK stores source 0, the box, in place of the pen table set at the start, and the cleared
    // kept flag with it.
    EXPECT_EQ(interact().vectorOutput.widthMode, 0);
    EXPECT_EQ(interact().vectorOutput.widthSourceKept, 0);
    // Shown as 4, stored as 10 - 4.
    EXPECT_EQ(interact().vectorOutput.smoothing, 6);

    // The box cleared the kept flag: the next first opening starts fixed, and a picked source
    // opens with "fixed" on and the width row usable.
    EXPECT_EQ(run(1, L"dialog rastersmooth press cancel\n"), kDialogCancel);
    // The settings hold source 0, but with the kept flag at 0 the opening replaces it by 3, the
    // fixed width.
    EXPECT_EQ(copies().widthSource, 3);
    interact().vectorOutput.widthMode = 4;
    // With the flag back at -1 the stored source 4 is taken over as it is.
    interact().vectorOutput.widthSourceKept = -1;
    EXPECT_EQ(run(1, L"dialog rastersmooth press cancel\n"), kDialogCancel);
    const ZwDclDialogRecord& picked = shown(L"rastersmooth");
    EXPECT_EQ(picked.values.at(L"fixed"), L"1");
    EXPECT_TRUE(picked.enabled.at(L"user_option"));
    EXPECT_FALSE(picked.enabled.at(L"size_table"));
    // The fixed width goes back to the caller even when cancelled.
    width = 1;
    // The variable enters as 1 and must come back as 2.
    EXPECT_EQ(run(1, L"dialog rastersmooth press fixed set fwidth=2 press fwidth cancel\n", &width),
              kDialogCancel);
    EXPECT_EQ(width, 2);

    // Reopen 1 (a new gap stored by the caller) reloads the gap; reopen 2 keeps the copy.
    interact().vectorOutput.contour = 0;
    EXPECT_EQ(run(0, L"dialog rasterconvert set gapjump=2 press gapjump press gappick\n"),
              kDialogPickGap);
    // Stands for the gap the caller measured: 40 pixels, or 10 units, against the 8 pixels still
    // in the working copy.
    interact().vectorOutput.gapJump = 40;
    // Reopen 2 ignores the new setting and shows 8 / 4 = 2.000; the run after it uses reopen 1 and
    // shows 40 / 4 = 10.000.
    EXPECT_EQ(run(0, L"dialog rasterconvert cancel\n", nullptr, 2), kDialogCancel);
    EXPECT_EQ(shown(L"rasterconvert").values.at(L"gapjump"), L"2.000");
    EXPECT_EQ(run(0, L"dialog rasterconvert cancel\n", nullptr, 1), kDialogCancel);
    EXPECT_EQ(shown(L"rasterconvert").values.at(L"gapjump"), L"10.000");
}

TEST_F(ConvertDialog, ModeOutOfRangeOrMissingDialogAnswersCancel) {
    double width = 0.5;
    // Modes 0 to 2 are valid; the values just outside on both sides are answered with 0, and no
    // answers are queued for them.
    EXPECT_EQ(RunRasterConvertDialog(3, &width, 0), 0);
    EXPECT_EQ(RunRasterConvertDialog(-1, &width, 0), 0);
    SetDclFileId(-1);
    host->clearTranscript();
    EXPECT_EQ(RunRasterConvertDialog(2, &width, 0), 0);
    // The message is the prompt text followed directly by the dialog's name in quotes.
    EXPECT_NE(transcript().find(narrow(GetDlgPrompt(kDlgPromptDialogMissing)) + "\"edgeconvert\""),
              std::string::npos)
        << transcript();
}

// The pen lines: colours 1 to 7 by their own prompt, others by the general one; widths in
// inches or millimetres; edits reach the record only on the main dialog's OK.
TEST_F(ConvertDialog, PenSizeTableListsEditsAndStoresOnlyOnTheMainOk) {
    // Colours 8 and 5 lie on either side of the limit at 7, so the first two lines exercise both
    // prompt forms.
    frame().curImage->penTable[0] = {8, 0.02};
    frame().curImage->penTable[1] = {5, 0.5};
    // The button for the pen table is enabled only with this setting on; storing it here saves
    // pressing "by_width" in each script.
    interact().vectorOutput.byWidth = 1;
    for (int units : {1, 2}) {
        SCOPED_TRACE(units);
        frame().curImage->units = units;
        // The table is kept in inches in both passes and only the display is scaled: 0.5 is listed
        // as 0.5 or as 12.7.
        const double k = units == 1 ? 1 : 25.4;
        // One script line serves one dialog. The pen dialog opens in the middle of the main line,
        // yet its own line comes after the whole of it; the main dialog then goes on with its
        // remaining answers.
        EXPECT_EQ(run(0, L"dialog rasterconvert press size_table press cancel\n"
                         L"dialog pensize_table press cancel\n"),
                  kDialogCancel)
            << transcript();
        const ZwDclDialogRecord& pens = shown(L"pensize_table");
        const std::vector<std::wstring>& lines = pens.lists.at(L"width_select");
        ASSERT_EQ(lines.size(), 16u);
        // The general prompt takes line number, colour and width; the one for colour 5 below takes
        // no colour, since its text stands for it.
        EXPECT_EQ(lines[0], FormatDclText(GetDlgPrompt(54), 1, 8, 0.02 * k));
        EXPECT_EQ(lines[1], FormatDclText(GetDlgPrompt(27), 2, 0.5 * k));
        EXPECT_EQ(pens.values.at(L"width_select"), L""); // nothing selected
        std::wstring guide = GetDlgPrompt(units == 1 ? 21 : 22);
        // The tile shows the prompt without its leading spaces.
        EXPECT_EQ(pens.values.at(L"width_guide"), guide.substr(guide.find_first_not_of(L' ')));
        EXPECT_FALSE(pens.enabled.at(L"default_width"));
    }
    frame().curImage->units = 1;
    // A copy, not a reference, so it still holds colour 3 and width 0.03 if the record changes.
    const PenWidthEntry stored = frame().curImage->penTable[2];
    // Edits before a line is chosen do nothing; bad values warn and show the old one.
    const std::wstring penEdits =
        L"dialog pensize_table set color_number=9 press color_number set p_width=2 press p_width "
        L"set width_select=2 press width_select set color_number=300 press color_number "
        L"set p_width=0 press p_width set color_number=12 press color_number "
        L"set p_width=0.125 press p_width press accept\n";
    EXPECT_EQ(run(0, L"dialog rasterconvert press size_table press cancel\n" + penEdits),
              kDialogCancel);
    // One for colour 300 and one for width 0; the 9 and the 2 typed before a line was chosen raise
    // none.
    EXPECT_EQ(warnings(), 2u);
    const ZwDclDialogRecord& edited = shown(L"pensize_table");
    // List values count from 0 and the text from 1, so choosing 2 edits the line shown as 3.
    EXPECT_EQ(edited.lists.at(L"width_select")[2], FormatDclText(GetDlgPrompt(54), 3, 12, 0.125));
    EXPECT_EQ(edited.values.at(L"color_number"), L"12");
    EXPECT_EQ(edited.values.at(L"p_width"), L"0.125");
    const ZwTilePicture& swatch = edited.images.at(L"show_image_color");
    // The swatch follows the last accepted colour, not the refused 300.
    EXPECT_EQ(swatch.at(swatch.width / 2, swatch.height / 2), 12);
    EXPECT_EQ(frame().curImage->penTable[2].pen, stored.pen); // the main dialog was cancelled
    EXPECT_EQ(frame().curImage->penTable[2].width, stored.width);
    // Cancel of the pen dialog keeps the main working table; the main OK stores it.
    EXPECT_EQ(run(0, L"dialog rasterconvert press size_table press accept\n" + penEdits),
              kDialogOk);
    EXPECT_EQ(frame().curImage->penTable[2].pen, 12);
    EXPECT_EQ(frame().curImage->penTable[2].width, 0.125);
    // Here the pen dialog is cancelled and the main one accepted: the typed 9 is dropped and the
    // main table writes back the 0.125 it was opened with.
    EXPECT_EQ(run(0, L"dialog rasterconvert press size_table press accept\n"
                     L"dialog pensize_table set width_select=2 press width_select "
                     L"set p_width=9 press p_width press cancel\n"),
              kDialogOk);
    EXPECT_EQ(frame().curImage->penTable[2].width, 0.125);
}

// Turns each entry of the prompt list into a table row, keeping the constant's name as text so
// that a failure can name it.
#define CONVERT_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kDialogPrompts[] = {CONVERT_DIALOG_PROMPTS(CONVERT_PROMPT_ROW)};
#undef CONVERT_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfTheConvertDialogsIsThereForItsUse) {
    // Checks the whole table against the shipped dialog prompts; a prompt added to the list is
    // covered without a change here.
    ExpectNamedPromptsShipped("kovadlg", kDialogPrompts, std::size(kDialogPrompts));
}

} // namespace
