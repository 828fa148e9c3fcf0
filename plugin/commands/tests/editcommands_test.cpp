// The raster edit command bodies through the stand-in host with the real engine: per command
// a table of scripted answers with the operations and handle fields the engine's trace
// journal shows, the result and what the command line says; the keep question in both modes;
// the slice strip; the installed bodies.
#include "commands/promptids.h"
#include "bridge/facade.h"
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

namespace {

// The flat model of the selection transforms the tests check: the pixels of the window
// (inclusive pixel coordinates) taken out (cut) or kept (copy) and put back moved; erasing
// is a cut put back nowhere.
Rows erased(const Rows& scan, int width, int x0, int y0, int x1, int y1) {
    Rows out = scan;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1 && x < width; x++)
            out[y][x / 8] &= (uint8_t) ~(0x80 >> (x % 8));
    return out;
}
Rows moved(const Rows& scan, int width, int x0, int y0, int x1, int y1, int dx, int dy, bool cut) {
    Rows out = scan;
    int height = (int)scan.size();
    if (cut)
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                out[y][x / 8] &= (uint8_t) ~(0x80 >> (x % 8));
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (inkAt(scan, x, y) && x + dx >= 0 && x + dx < width && y + dy >= 0 &&
                y + dy < height)
                setInk(out, x + dx, y + dy);
    return out;
}

class EditBodies : public EditSession {
  protected:
    void SetUp() override {
        EditSession::SetUp();
        activate(strokes(96, 48), 96);
    }
    // The tail of the unfiltered operations: how the edit ended.
    Ops lastOperations(size_t n) const {
        Ops all = operations();
        return Ops(all.end() - (long)std::min(n, all.size()), all.end());
    }
    std::string said() const { return transcript(); }
    // The scan back in the engine and the host image, for the next case.
    void restoreScan() {
        for (int y = 0; y < height; y++) {
            std::vector<uint8_t> bytes(((width + 31) / 32 + 1) * 4, 0);
            std::copy(scan[y].begin(), scan[y].end(), bytes.begin());
            ASSERT_EQ(PutRasterRow(y, bytes.data()), 0);
        }
        ASSERT_EQ(IsmRedrawImage(), 1);
        journal();
        ASSERT_EQ(pictureDiff(hostRows(), scan, width), "");
    }
    // The host image and the engine picture agree, and equal the expected picture.
    void expectPicture(const Rows& expected) {
        Rows engine = engineRows();
        EXPECT_EQ(pictureDiff(hostRows(), engine, width), "") << "host against engine";
        EXPECT_EQ(pictureDiff(engine, expected, width), "") << "engine against expected";
    }
    std::string point(const char* handle, const char* field, size_t i = 0) const {
        std::string x = "G_XPOINT(&" + std::string(field) + "(&" + handle + "))";
        std::string y = "G_YPOINT(&" + std::string(field) + "(&" + handle + "))";
        std::vector<std::string> xs = values(x), ys = values(y);
        return i < xs.size() && i < ys.size() ? xs[i] + "," + ys[i] : "";
    }
};

const Ops kIsmCancel = {"REDIT_FUNCTION", "REDIT_CANCEL", "REDIT_FUNCTION", "REDIT_COLOR",
                        "REDIT_SET_COLOR_BY_LAYER"};

TEST_F(EditBodies, EraseRemovesTheSelectedPixels) {
    struct Case {
        const char* name;
        std::wstring answers;
        int result;
        Ops ops;
        bool erased, reported;
    };
    const Case cases[] = {
        {"window",
         window(5, 15, 60, 30),
         1,
         {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_ERASE"},
         true,
         false},
        {"cancelled selection",
         L"^C\n",
         0,
         {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_CANCEL"},
         false,
         false},
        {"engine refuses",
         at(5, 15) + L"\n" + at(60, 30) + L"\n'ZFAIL\n\n",
         0,
         {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_ERASE", "REDIT_CANCEL"},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(Cmd_GERASE, c.answers), c.result) << said();
        journal();
        EXPECT_EQ(editOperations(), c.ops);
        if (c.result == 0) {
            EXPECT_EQ(lastOperations(5), kIsmCancel);
        }
        EXPECT_EQ(said().find(narrow(GetPrompt(kPromptEngineMemory))) != std::string::npos,
                  c.reported)
            << said();
        expectPicture(c.erased ? erased(scan, width, 5, 15, 60, 30) : scan);
        restoreScan();
    }
}

TEST_F(EditBodies, CopyAndMoveTakeTheDisplacementInPixels) {
    struct Case {
        const char* name;
        int (*body)();
        std::wstring answers;
        int result;
        Ops ops;
        const char* handle;
        bool changed, reported;
    };
    const std::wstring w = window(5, 15, 60, 30);
    const Case cases[] = {
        {"copy",
         Cmd_GCOPY,
         w + at(0, 0) + L"\n" + at(3, 2) + L"\n",
         1,
         {"REDIT_PICK_SELECT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_COPY"},
         "aHandleCopy",
         true,
         false},
        {"move",
         Cmd_GMOVE,
         w + at(0, 0) + L"\n" + at(3, 2) + L"\n",
         1,
         {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_MOVE"},
         "aHandleMove",
         true,
         false},
        {"copy refused at the base point",
         Cmd_GCOPY,
         w + L"^C\n",
         0,
         {"REDIT_PICK_SELECT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_CANCEL"},
         "",
         false,
         false},
        {"move refused at the second point",
         Cmd_GMOVE,
         w + at(0, 0) + L"\n^C\n",
         0,
         {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_CANCEL"},
         "",
         false,
         false},
        {"move refused by the engine",
         Cmd_GMOVE,
         w + at(0, 0) + L"\n'ZFAIL\n" + at(3, 2) + L"\n",
         0,
         {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_MOVE", "REDIT_CANCEL"},
         "aHandleMove",
         false,
         true},
        {"copy refused by the engine",
         Cmd_GCOPY,
         w + at(0, 0) + L"\n'ZFAIL\n" + at(3, 2) + L"\n",
         0,
         {"REDIT_PICK_SELECT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_COPY", "REDIT_CANCEL"},
         "aHandleCopy",
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.body, c.answers), c.result) << said();
        journal();
        EXPECT_EQ(editOperations(), c.ops);
        bool move = c.body == Cmd_GMOVE;
        if (*c.handle) {
            const char* p1 = move ? "REDIT_MOVE_POINT1" : "REDIT_COPY_POINT1";
            const char* p2 = move ? "REDIT_MOVE_POINT2" : "REDIT_COPY_POINT2";
            EXPECT_EQ(point(c.handle, p1), "0.000000,0.000000");
            EXPECT_EQ(point(c.handle, p2), "3.000000,2.000000");
            if (move) {
                EXPECT_EQ(values("REDIT_MOVE_PRESERVE(&aHandleMove)"),
                          std::vector<std::string>{"0"});
            }
        }
        if (c.result == 0) {
            EXPECT_EQ(lastOperations(5), kIsmCancel);
        }
        EXPECT_EQ(said().find(narrow(GetPrompt(kPromptEngineMemory))) != std::string::npos,
                  c.reported)
            << said();
        expectPicture(c.changed ? moved(scan, width, 5, 15, 60, 30, 3, 2, move) : scan);
        restoreScan();
    }
}

} // namespace
