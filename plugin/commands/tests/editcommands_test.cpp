// The raster edit command bodies through the stand-in host with the real engine: per command
// a table of scripted answers with the operations and handle fields the engine's trace
// journal shows, the result and what the command line says; the keep question in both modes;
// the slice strip; the installed bodies.
#include "commands/promptids.h"
#include "editfixture.h"
#include "shippedprompts.h"
#include "zced.h"
#include "zwwin.h"

#include <cmath>
#include <iterator>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Ops = std::vector<std::string>;

#define COMMANDS_DLG_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kCommandsDialogPrompts[] = {COMMANDS_DIALOG_PROMPTS(COMMANDS_DLG_PROMPT_ROW)};
#undef COMMANDS_DLG_PROMPT_ROW

TEST(ShippedPrompts, EveryDialogPromptOfTheCommandsIsThereForItsUse) {
    ExpectNamedPromptsShipped("kovadlg", kCommandsDialogPrompts, std::size(kCommandsDialogPrompts));
}

// A scan with a few strokes and specks on white.
Rows strokes(int width, int height) {
    Rows rows(height, std::vector<uint8_t>((width + 7) / 8, 0));
    for (int x = 10; x < width - 10; x++)
        for (int y = 20; y < 23; y++)
            setInk(rows, x, y);
    for (int y = 5; y < height - 5; y++)
        for (int x = 40; x < 43; x++)
            setInk(rows, x, y);
    for (int i = 0; i < 6; i++)
        setInk(rows, 7 + 13 * i, height - 3);
    return rows;
}

using EditCommands = EditSession;

// The switch of the current record, without an image (the template) and with one; Enter,
// cancel, a negative number and a number out of range change nothing.
TEST_F(EditCommands, HybridModeSwitchesOnlyForZeroAndOne) {
    const std::string name = narrow(GetPrompt(kPromptEditHybridMode));
    struct Case {
        const wchar_t* answers;
        int before, after;
        bool saysInvalid;
    };
    const Case cases[] = {
        {L"1\n", 0, 1, false}, {L"0\n", 1, 0, false},  {L"\n", 1, 1, false},
        {L"\n", 0, 0, false},  {L"^C\n", 1, 1, false}, {L"-1\n", 0, 0, false},
        {L"2\n", 0, 0, true},  {L"2\n", 1, 1, true},   {L"1\n", 1, 1, false},
    };
    for (bool withImage : {false, true}) {
        if (withImage) activate(strokes(96, 48), 96);
        for (const Case& c : cases) {
            SCOPED_TRACE(narrow(c.answers) + (withImage ? " image" : " template"));
            g_curImage->hybridMode = c.before;
            g_imageTemplate.hybridMode = 7;
            if (!withImage) g_curImage->hybridMode = c.before;
            EXPECT_EQ(run(Cmd_GHYBRIDMODE, c.answers), 1);
            EXPECT_EQ(g_curImage->hybridMode, c.after);
            if (withImage) {
                EXPECT_EQ(g_imageTemplate.hybridMode, 7);
            }
            std::string said = transcript();
            EXPECT_NE(said.find(" " + name + (c.before ? ": 0,<1> : " : ": <0>,1 : ")),
                      std::string::npos)
                << said;
            EXPECT_EQ(said.find(narrow(GetPrompt(kPromptEditBadNumber)) + ": 2") !=
                          std::string::npos,
                      c.saysInvalid)
                << said;
            EXPECT_TRUE(editOperations().empty());
        }
    }
}

// GRUB while burning entities is not built: the pick is made and cancelled, nothing erased.
TEST_F(EditCommands, RubOutTakesItsRefusalPathWhileBurningIsNotBuilt) {
    activate(strokes(96, 48), 96);
    Rows before = hostRows();
    EXPECT_EQ(run(Cmd_GRUB, L""), 0);
    journal();
    EXPECT_EQ(editOperations(), (Ops{"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_CANCEL"}));
    EXPECT_NE(transcript().find("This command is not available yet."), std::string::npos)
        << transcript();
    EXPECT_EQ(hostRows(), before);
    EXPECT_EQ(engineRows(), before);
}

// Automatic cleaning: prompt 501, the host image emptied and repainted from the engine's
// cleaned picture; the engine's refusal (memory here) is reported and answers 0.
TEST_F(EditCommands, AutoCleanRunsTheEngineOnTheWholePictureAndReportsItsAnswer) {
    activate(strokes(96, 48), 96);
    EXPECT_EQ(run(Cmd_GACLEAN, L""), 1) << transcript();
    journal();
    EXPECT_EQ(editOperations(), (Ops{"REDIT_AUTOCLEAN"}));
    EXPECT_EQ(values("REDIT_CLEAN_MODE((reditClean *)&aHandleClean)"),
              (std::vector<std::string>{"1"}));
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptEditCleaning))), std::string::npos);
    Rows cleaned = engineRows();
    EXPECT_EQ(hostRows(), cleaned);
    // The specks went, the strokes stayed.
    EXPECT_FALSE(inkAt(cleaned, 7, height - 3));
    EXPECT_TRUE(inkAt(cleaned, 50, 21));

    heapFailAfter(1);
    int result = run(Cmd_GACLEAN, L"");
    heapFailAfter(0);
    EXPECT_EQ(result, 0);
    journal();
    EXPECT_EQ(editOperations(), (Ops{"REDIT_AUTOCLEAN"}));
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptEngineMemory))), std::string::npos)
        << transcript();
}

// Every body that needs an image says so and touches no engine picture without one.
TEST_F(EditCommands, BodiesWithoutAnImageReturnZero) {
    for (int (*body)() : {Cmd_GRUB, Cmd_GACLEAN}) {
        EXPECT_EQ(run(body, L""), 0);
        EXPECT_TRUE(editOperations().empty());
    }
}

// The keep question: dialog mode asks a box (Yes removes the source pixels, No keeps them,
// Cancel refuses); the command line asks the yes/no keywords, where Enter keeps them.
TEST_F(EditCommands, KeepQuestionAnswersThePreserveField) {
    struct Case {
        bool dialog;
        const wchar_t* answers;
        int result;
        int32_t preserve;
    };
    const Case cases[] = {
        {false, L"\n", 1, 1},
        {false, L"Y\n", 1, 0},
        {false, L"YES\n", 1, 0},
        {false, L"N\n", 1, 1},
        {false, L"no\n", 1, 1},
        {false, L"^C\n", 0, -5},
        {true, L"msgbox yes\n", 1, 0},
        {true, L"msgbox no\n", 1, 1},
        {true, L"msgbox cancel\n", 0, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.answers) + (c.dialog ? " dialog" : " command line"));
        useDialogs(c.dialog);
        host->feed(c.answers);
        size_t boxes = host->messageBoxes().size();
        int32_t preserve = -5;
        EXPECT_EQ(AskKeepSource(&preserve), c.result);
        EXPECT_EQ(preserve, c.preserve);
        if (c.dialog) {
            ASSERT_EQ(host->messageBoxes().size(), boxes + 1);
            EXPECT_EQ(host->messageBoxes().back().text, GetDlgPrompt(kDlgPromptEditKeepSource));
        } else {
            EXPECT_EQ(host->messageBoxes().size(), boxes);
        }
    }
    // Bit 0 on an old host is no dialog mode: the command line asks.
    useDialogs(true);
    g_hostMajorVersion = 11;
    host->feed(L"Y\n");
    int32_t preserve = -5;
    EXPECT_EQ(AskKeepSource(&preserve), 1);
    EXPECT_EQ(preserve, 0);
}

// The strip: width w across the segment, centred on it, in the order the engine's polygon
// takes; a zero-length segment lies along x.
TEST(SliceStrip, RectangleOfTheWidthCentredOnTheSegment) {
    struct Case {
        GeoPoint p0, p1;
        double w;
        GeoPoint out[4];
    };
    const double h = 1.05 / 2, d = h / std::sqrt(2.0);
    const Case cases[] = {
        {{0, 0}, {10, 0}, 2, {{0, 1}, {0, -1}, {10, -1}, {10, 1}}},
        {{5, 5}, {5, 9}, 1, {{4.5, 5}, {5.5, 5}, {5.5, 9}, {4.5, 9}}},
        {{10, 0}, {0, 0}, 2, {{10, -1}, {10, 1}, {0, 1}, {0, -1}}},
        {{0, 0}, {4, 4}, 1.05, {{-d, d}, {d, -d}, {4 + d, 4 - d}, {4 - d, 4 + d}}},
        {{3, 3}, {3, 3}, 2, {{3, 4}, {3, 2}, {3, 2}, {3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p1.x) + "," + std::to_string(c.p1.y));
        GeoPoint out[4];
        SliceStripPolygon(&c.p0, &c.p1, c.w, out);
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(out[i].x, c.out[i].x, 1e-12) << i;
            EXPECT_NEAR(out[i].y, c.out[i].y, 1e-12) << i;
        }
    }
}

} // namespace
