// The raster edit command bodies through the stand-in host with the real engine: per command
// a table of scripted answers with the operations and handle fields the engine's trace
// journal shows, the result and what the command line says; the keep question in both modes;
// the slice strip; the installed bodies.
#include "commands/promptids.h"
#include "rasterize/promptids.h"
#include "bridge/bridge.h"
#include "bridge/promptids.h"
#include "editfixture.h"
#include "shippedprompts.h"
#include "zced.h"
#include "zwwin.h"
#include "commands/commandlist.h"
#include "commands/editcommands.h"
#include "frame/framestate.h"

#include <algorithm>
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
            frame().curImage->hybridMode = c.before;
            frame().imageTemplate.hybridMode = 7;
            if (!withImage) frame().curImage->hybridMode = c.before;
            EXPECT_EQ(run(ROW_GHYBRIDMODE, c.answers), 1);
            EXPECT_EQ(frame().curImage->hybridMode, c.after);
            if (withImage) {
                EXPECT_EQ(frame().imageTemplate.hybridMode, 7);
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
TEST_F(EditCommands, RubOutTakesItsRefusalPathWhenNoEntityIsChosen) {
    activate(strokes(96, 48), 96);
    Rows before = hostRows();
    EXPECT_EQ(run(ROW_GRUB, L"^C\n"), 0);
    journal();
    EXPECT_EQ(editOperations(), (Ops{"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_CANCEL"}));
    EXPECT_EQ(transcript().find("This command is not available yet."), std::string::npos)
        << transcript();
    EXPECT_EQ(hostRows(), before);
    EXPECT_EQ(engineRows(), before);
    // The selection loop's entity option reaches the same burning, through the frame; its
    // cancelled selection ends the loop as Enter does.
    EXPECT_EQ(run(ROW_GERASE, L"Entities\n^C\n"), 1) << transcript();
    EXPECT_NE(transcript().find("Select objects"), std::string::npos) << transcript();
    EXPECT_EQ(pictureDiff(hostRows(), before, width), "");
}

// Automatic cleaning: prompt 501, the host image emptied and repainted from the engine's
// cleaned picture; the engine's refusal (memory here) is reported and answers 0.
TEST_F(EditCommands, AutoCleanRunsTheEngineOnTheWholePictureAndReportsItsAnswer) {
    activate(strokes(96, 48), 96);
    EXPECT_EQ(run(ROW_GACLEAN, L""), 1) << transcript();
    journal();
    EXPECT_EQ(editOperations(), (Ops{"REDIT_AUTOCLEAN"}));
    EXPECT_EQ(values("REDIT_CLEAN_MODE((reditClean *)&aHandleClean)"),
              (std::vector<std::string>{"1"}));
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptProcessingRaster))), std::string::npos);
    Rows cleaned = engineRows();
    EXPECT_EQ(hostRows(), cleaned);
    // The specks went, the strokes stayed.
    EXPECT_FALSE(inkAt(cleaned, 7, height - 3));
    EXPECT_TRUE(inkAt(cleaned, 50, 21));

    heapFailAfter(1);
    int result = run(ROW_GACLEAN, L"");
    heapFailAfter(0);
    EXPECT_EQ(result, 0);
    journal();
    EXPECT_EQ(editOperations(), (Ops{"REDIT_AUTOCLEAN"}));
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptEngineMemory))), std::string::npos)
        << transcript();
}

// Every body that needs an image says so and touches no engine picture without one.
TEST_F(EditCommands, BodiesWithoutAnImageReturnZero) {
    for (CommandListRow row : {ROW_GRUB, ROW_GACLEAN}) {
        EXPECT_EQ(run(row, L""), 0);
        EXPECT_TRUE(editOperations().empty());
    }
}

// The commands that work on the active image: the edit, drawing, stroke and warp commands, the
// image commands on the whole picture or a selection, GCUT, and the rasterising ones.
const char* const kImageCommands[] = {
    "GERASE",     "GCOPY",   "GMOVE",      "GSCALE",        "GROTATE",  "GMIRROR", "GMCOPY",
    "GSLICE",     "GRUB",    "GACLEAN",    "GCLEANIOP",     "GARRAY",   "GLINE",   "GLINE2",
    "GARC",       "GCIRCLE", "GRECTANGLE", "GROTRECTANGLE", "GCLINE",   "GCARC",   "GCCIRCLE",
    "GCCIRCLE2P", "GCHANGE", "GOFFSET",    "GWARP",         "GADESKEW", "GCROP",   "GEDGE",
    "GINVERT",    "GREFLCT", "GTURN",      "GRESIZE",       "GDESKEW",  "GSPECKL", "GCOORDS",
    "GCUT",       "GRASTER", "GBURN",      "GTEXT",         "GCTEXT",   "GHTEXT"};

struct ListedNeed {
    const char* name;
    CommandListRow row;
    bool needsImage;
};
#define LISTED_NEED(name, promptId, needs, ...)                                                    \
    {#name, ROW_##name, CommandNeeds::needs == CommandNeeds::ActiveImage},
const ListedNeed kListedNeeds[] = {ZEL_COMMAND_LIST(LISTED_NEED)};
#undef LISTED_NEED

// Without an image, and the activation it offers refused, every command that needs one stops
// where GERASE stops: the same words, no engine operation, 0.  A command that lost its mark
// would run its body on the template record instead; one marked by mistake would ask for an
// image it does not need.
TEST_F(EditCommands, CommandsNeedingAnImageStopBeforeTheirBodiesWithoutOne) {
    for (const ListedNeed& c : kListedNeeds) {
        const bool expected = std::find_if(std::begin(kImageCommands), std::end(kImageCommands),
                                           [&](const char* name) {
                                               return std::string(name) == c.name;
                                           }) != std::end(kImageCommands);
        EXPECT_EQ(c.needsImage, expected) << c.name;
    }
    ASSERT_EQ(run(ROW_GERASE, L"^C\n"), 0);
    const std::string refused = transcript();
    EXPECT_NE(refused.find(narrow(GetPrompt(kPromptNoActiveImage))), std::string::npos) << refused;
    for (const ListedNeed& c : kListedNeeds) {
        if (!c.needsImage) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.row, L"^C\n"), 0);
        EXPECT_EQ(transcript(), refused);
        EXPECT_TRUE(editOperations().empty());
        EXPECT_EQ(drainAnswers(), 0);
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
    frame().hostMajorVersion = 11;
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
        EXPECT_EQ(run(ROW_GERASE, c.answers), c.result) << said();
        journal();
        EXPECT_EQ(editOperations(), c.ops);
        if (c.result == 0) {
            EXPECT_EQ(lastOperations(5), kIsmCancel);
        }
        EXPECT_EQ(said().find(narrow(GetPrompt(kPromptEngineMemory))) != std::string::npos,
                  c.reported)
            << said();
        expectPicture(c.erased ? erased(scan, width, 5, 15, 59, 29) : scan);
        restoreScan();
    }
}

TEST_F(EditBodies, CopyAndMoveTakeTheDisplacementInPixels) {
    struct Case {
        const char* name;
        CommandListRow body;
        std::wstring answers;
        int result;
        Ops ops;
        const char* handle;
        bool changed, reported;
    };
    const std::wstring w = window(5, 15, 60, 30);
    const Case cases[] = {
        {"copy",
         ROW_GCOPY,
         w + at(0, 0) + L"\n" + at(3, 2) + L"\n",
         1,
         {"REDIT_PICK_SELECT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_COPY"},
         "aHandleCopy",
         true,
         false},
        {"move",
         ROW_GMOVE,
         w + at(0, 0) + L"\n" + at(3, 2) + L"\n",
         1,
         {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_MOVE"},
         "aHandleMove",
         true,
         false},
        {"copy refused at the base point",
         ROW_GCOPY,
         w + L"^C\n",
         0,
         {"REDIT_PICK_SELECT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_CANCEL"},
         "",
         false,
         false},
        {"move refused at the second point",
         ROW_GMOVE,
         w + at(0, 0) + L"\n^C\n",
         0,
         {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_CANCEL"},
         "",
         false,
         false},
        {"move refused by the engine",
         ROW_GMOVE,
         w + at(0, 0) + L"\n'ZFAIL\n" + at(3, 2) + L"\n",
         0,
         {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_WINDOW", "REDIT_MOVE", "REDIT_CANCEL"},
         "aHandleMove",
         false,
         true},
        {"copy refused by the engine",
         ROW_GCOPY,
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
        bool move = c.body == ROW_GMOVE;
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
        expectPicture(c.changed ? moved(scan, width, 5, 15, 59, 29, 3, 2, move) : scan);
        restoreScan();
    }
}

} // namespace

namespace {

// One run of a transform whose remembered value carries from row to row.
struct TransformCase {
    const char* name;
    bool dialog;
    std::wstring input; // after the selection
    int result;
    double value;       // the angle (degrees) or x factor the engine got; ignored when no operation
    double value2;      // the y factor
    int preserve;       // -1: no operation
    double kept, kept2; // the remembered value(s) afterwards
    bool reported;
};

TEST_F(EditBodies, ScaleRemembersTheFactorsOnlyAfterSuccess) {
    const std::wstring w = window(5, 15, 60, 30), base = at(40, 21) + L"\n";
    const TransformCase cases[] = {
        {"typed", false, base + L"2,3\n", 1, 2, 3, 0, 2, 3, false},
        {"the remembered factors", false, base + L"\n", 1, 2, 3, 0, 2, 3, false},
        {"cancelled at the factors", false, base + L"^C\n", 0, 0, 0, -1, 2, 3, false},
        {"refused by the engine", false, base + L"'ZFAIL\n0.5,0.5\n", 0, 0.5, 0.5, 0, 2, 3, true},
        {"typed again", false, base + L"0.5,0.25\n", 1, 0.5, 0.25, 0, 0.5, 0.25, false},
    };
    EXPECT_EQ(RememberedAnswers().edit.scaleX, 1.0);
    EXPECT_EQ(RememberedAnswers().edit.scaleY, 1.0);
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.name);
        double shownX = RememberedAnswers().edit.scaleX, shownY = RememberedAnswers().edit.scaleY;
        EXPECT_EQ(run(ROW_GSCALE, w + c.input), c.result) << said();
        journal();
        // The question offers the remembered factors.
        wchar_t offered[128];
        swprintf(offered, 128, GetPrompt(88), shownX, shownY);
        EXPECT_NE(said().find(narrow(offered)), std::string::npos) << said();
        Ops ops = {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_WINDOW"};
        if (c.preserve >= 0) {
            ops.push_back("REDIT_SCALE");
            EXPECT_DOUBLE_EQ(number("REDIT_SCALE_PIXEL(&aHandleScale)"), c.value);
            EXPECT_DOUBLE_EQ(number("REDIT_SCALE_SCANLINE(&aHandleScale)"), c.value2);
            EXPECT_EQ(point("aHandleScale", "REDIT_SCALE_POINT"), "40.000000,21.000000");
            EXPECT_EQ(values("REDIT_SCALE_PRESERVE(&aHandleScale)"), std::vector<std::string>{"0"});
        }
        if (c.result == 0) ops.push_back("REDIT_CANCEL");
        EXPECT_EQ(editOperations(), ops);
        EXPECT_EQ(RememberedAnswers().edit.scaleX, c.kept);
        EXPECT_EQ(RememberedAnswers().edit.scaleY, c.kept2);
        EXPECT_EQ(said().find(narrow(GetPrompt(kPromptEngineMemory))) != std::string::npos,
                  c.reported);
        Rows engine = engineRows();
        EXPECT_EQ(pictureDiff(hostRows(), engine, width), "");
        EXPECT_EQ(pictureDiff(engine, scan, width).empty(), c.result == 0);
        restoreScan();
    }
}

// The keep question decides PRESERVE (Enter keeps the source pixels, yes removes them; in
// dialog mode Yes removes, No keeps, Cancel refuses); the angle is remembered only after
// success.  GROTATE ends a refused edit with IsmCancelEdit, GMIRROR with a plain cancel.
TEST_F(EditBodies, RotateAndMirrorAskTheKeepQuestion) {
    const std::wstring w = window(5, 15, 60, 30), base = at(40, 21) + L"\n";
    const TransformCase cases[] = {
        {"Enter keeps", false, base + L"90\n\n", 1, 90, 0, 1, 90, 0, false},
        {"the remembered angle, yes", false, base + L"\nY\n", 1, 90, 0, 0, 90, 0, false},
        {"box Yes", true, base + L"45\nmsgbox yes\n", 1, 45, 0, 0, 45, 0, false},
        {"box No", true, base + L"30\nmsgbox no\n", 1, 30, 0, 1, 30, 0, false},
        {"box Cancel", true, base + L"60\nmsgbox cancel\n", 0, 0, 0, -1, 30, 0, false},
        {"keywords cancelled", false, base + L"60\n^C\n", 0, 0, 0, -1, 30, 0, false},
        {"an unknown word", false, base + L"60\nPERHAPS\n^C\n", 0, 0, 0, -1, 30, 0, false},
        {"refused by the engine", false, base + L"60\n'ZFAIL\nN\n", 0, 60, 0, 1, 30, 0, true},
    };
    struct Command {
        const char* name;
        CommandListRow body;
        const char* handle;
        const char* angle;
        const char* point;
        double* kept;
        Ops cancel;
    };
    const Command commands[] = {
        {"GROTATE", ROW_GROTATE, "aHandleRotate", "REDIT_ROTATE_ANGLE", "REDIT_ROTATE_POINT",
         &RememberedAnswers().edit.rotateAngle, kIsmCancel},
        {"GMIRROR",
         ROW_GMIRROR,
         "aHandleMirror",
         "REDIT_MIRROR_ANGLE",
         "REDIT_MIRROR_POINT",
         &RememberedAnswers().edit.mirrorAngle,
         {"REDIT_WINDOW", "REDIT_CANCEL"}},
    };
    for (const Command& command : commands) {
        EXPECT_EQ(*command.kept, 0);
        for (const TransformCase& c : cases) {
            SCOPED_TRACE(std::string(command.name) + " " + c.name);
            useDialogs(c.dialog);
            size_t boxes = host->messageBoxes().size();
            EXPECT_EQ(run(command.body, w + c.input), c.result) << said();
            journal();
            std::string op = command.body == ROW_GROTATE ? "REDIT_ROTATE" : "REDIT_MIRROR";
            Ops ops = {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_WINDOW"};
            if (c.preserve >= 0) {
                ops.push_back(op);
                std::string h = command.handle;
                EXPECT_NEAR(number(std::string(command.angle) + "(&" + h + ")"),
                            c.value * kPi / 180, 1e-6);
                EXPECT_EQ(point(command.handle, command.point), "40.000000,21.000000");
                EXPECT_EQ(values(op + "_PRESERVE(&" + h + ")"),
                          std::vector<std::string>{std::to_string(c.preserve)});
            }
            if (c.result == 0) {
                ops.push_back("REDIT_CANCEL");
                Ops all = operations();
                Ops tail(all.end() - (long)std::min(command.cancel.size(), all.size()), all.end());
                if (c.preserve < 0) {
                    EXPECT_EQ(tail, command.cancel);
                }
            }
            EXPECT_EQ(editOperations(), ops);
            EXPECT_NEAR(*command.kept, c.kept * kPi / 180, 1e-9);
            EXPECT_EQ(host->messageBoxes().size(), boxes + (c.dialog ? 1 : 0));
            EXPECT_EQ(said().find(narrow(GetPrompt(kPromptEngineMemory))) != std::string::npos,
                      c.reported);
            Rows engine = engineRows();
            EXPECT_EQ(pictureDiff(hostRows(), engine, width), "");
            if (c.result == 0) {
                EXPECT_EQ(pictureDiff(engine, scan, width), "");
            }
            restoreScan();
        }
    }
}

} // namespace

namespace {

// Multiple copy: one paste per second point at (second.x - base.x, H - (base.y - second.y))
// until Enter; the first failed paste ends the command with 0; no base point copies nothing
// and still answers 1.
TEST_F(EditBodies, MultipleCopyPastesOncePerPointUntilEnterOrAFailure) {
    const std::wstring w = window(5, 15, 60, 30), base = at(10, 20) + L"\n";
    const std::wstring first = at(30, 25) + L"\n", second = at(50, 10) + L"\n";
    struct Case {
        const char* name;
        std::wstring answers;
        int result;
        std::vector<std::string> inserts;
        bool cut, reported;
        int unused = 0; // answers the command left unasked
    };
    const Case cases[] = {
        {"two points",
         w + base + first + second + L"\n",
         1,
         {"20.000000,53.000000", "40.000000,38.000000"},
         true,
         false},
        {"cancel after one", w + base + first + L"^C\n", 1, {"20.000000,53.000000"}, true, false},
        {"the second paste fails",
         w + base + first + L"'ZFAIL\n" + second + first + L"\n",
         0,
         {"20.000000,53.000000", "40.000000,38.000000"},
         true,
         true,
         2},
        {"no base point", w + L"\n", 1, {}, false, false},
        {"selection refused", L"^C\n", 0, {}, false, false},
        // Points inside pixels stand for those pixels: the copy moves by whole pixels, as
        // GCOPY's does (the fractions are not truncated a pixel short).
        {"points inside pixels",
         w + at(10.9, 20.9) + L"\n" + at(30.2, 25.3) + L"\n\n",
         1,
         {"20.000000,53.000000"},
         true,
         false},
        // A copy onto itself changes nothing: no paste is made.
        {"onto itself", w + base + at(10.5, 20.5) + L"\n\n", 1, {}, true, false},
        // Nothing selected: refused before the points are asked.
        {"empty selection", window(60, 30, 90, 40) + base + first + L"\n", 0, {}, false, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(ROW_GMCOPY, c.answers), c.result) << said();
        EXPECT_EQ(drainAnswers(), c.unused);
        journal();
        Ops ops = {"REDIT_PICK_SELECT", "REDIT_ADD", "REDIT_PICK_SELECT", "REDIT_ADD"};
        if (std::string(c.name) != "selection refused") ops.push_back("REDIT_WINDOW");
        if (c.cut) ops.push_back("REDIT_CUT");
        if (std::string(c.name) == "empty selection") {
            EXPECT_NE(said().find(narrow(GetPrompt(kPromptEditNothingSelected))), std::string::npos)
                << said();
        }
        for (size_t i = 0; i < c.inserts.size(); i++) {
            ops.push_back("REDIT_PASTE");
            EXPECT_EQ(point("aHandlePaste", "REDIT_PASTE_INSERT", i), c.inserts[i]) << i;
        }
        if (!c.inserts.empty()) {
            EXPECT_EQ(values("REDIT_PASTE_FMT(&aHandlePaste)")[0], "10");
            EXPECT_DOUBLE_EQ(number("REDIT_PASTE_ROW_DPI(&aHandlePaste)"), 100);
            EXPECT_DOUBLE_EQ(number("REDIT_PASTE_COLUMN_DPI(&aHandlePaste)"), 100);
            size_t names = 0;
            for (const std::string& s : lastJournal)
                names += s == "strcpy(REDIT_PASTE_FN(&aHandlePaste), \"PasteBuffer\");";
            EXPECT_EQ(names, c.inserts.size());
        }
        ops.push_back("REDIT_CANCEL");
        EXPECT_EQ(editOperations(), ops);
        EXPECT_EQ(lastOperations(5), kIsmCancel);
        EXPECT_EQ(said().find(narrow(GetPrompt(kPromptEngineMemory))) != std::string::npos,
                  c.reported);
        EXPECT_EQ(pictureDiff(hostRows(), engineRows(), width), "");
        restoreScan();
    }
}

// Slicing: per stroke a cut pick of the strip 1.05 pixels wide along it, erased; Enter at the
// next stroke answers 1, an engine error answers 0 at once, the earlier strokes erased.
TEST_F(EditBodies, SliceErasesAStripAlongEachStroke) {
    const std::wstring diagonal = at(10, 10) + L"\n" + at(40, 40) + L"\n";
    const std::wstring upright = at(60, 10) + L"\n" + at(60, 40) + L"\n";
    struct Case {
        const char* name;
        std::wstring answers;
        int result, strokes;
        bool failed;
        int unused;
    };
    const Case cases[] = {
        {"two strokes", diagonal + upright + L"\n", 1, 2, false, 0},
        {"cancelled at the second point", diagonal + at(1, 1) + L"\n^C\n", 1, 1, false, 0},
        {"the third stroke fails", diagonal + upright + L"'ZFAIL\n" + diagonal + L"\n", 0, 2, true,
         1},
    };
    GeoPoint strip[4];
    const GeoPoint p0 = {10, 10}, p1 = {40, 40};
    SliceStripPolygon(&p0, &p1, 1.05, strip);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(ROW_GSLICE, c.answers), c.result) << said();
        EXPECT_EQ(drainAnswers(), c.unused);
        journal();
        Ops ops;
        for (int i = 0; i < c.strokes; i++)
            ops.insert(ops.end(), {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_POLYGON", "REDIT_ERASE"});
        // The strip's polygon is the operation that needs memory and is refused.
        if (c.failed) ops.insert(ops.end(), {"REDIT_PICK_CUT", "REDIT_ADD", "REDIT_POLYGON"});
        EXPECT_EQ(editOperations(), ops);
        EXPECT_EQ(values("G_PGON_VERTCNT(&REDIT_POLYGON_POLY(&aHandlePolygon))")[0], "4");
        for (int i = 0; i < 4; i++) {
            std::string v = "(&aPoints[" + std::to_string(i) + "])";
            EXPECT_NEAR(number("G_XPOINT" + v), strip[i].x, 1e-6) << i;
            EXPECT_NEAR(number("G_YPOINT" + v), strip[i].y, 1e-6) << i;
        }
        EXPECT_EQ(said().find(narrow(GetPrompt(kPromptEngineMemory))) != std::string::npos,
                  c.failed);
        Rows engine = engineRows();
        EXPECT_EQ(pictureDiff(hostRows(), engine, width), "");
        // The diagonal crosses the horizontal stroke at (21, 21): gone, its neighbours kept;
        // the upright cut goes through (60, 21).
        EXPECT_FALSE(inkAt(engine, 21, 21));
        EXPECT_TRUE(inkAt(engine, 25, 21));
        EXPECT_TRUE(inkAt(engine, 17, 21));
        EXPECT_EQ(inkAt(engine, 60, 21), c.strokes < 2);
        EXPECT_TRUE(inkAt(engine, 58, 21));
        EXPECT_TRUE(inkAt(engine, 62, 21));
        restoreScan();
    }
}

// Interactive cleaning: the noise found by the engine is highlighted, the user picks the area
// whose noise goes; a refused selection or an engine refusal cancels.
TEST_F(EditBodies, InteractiveCleaningErasesTheChosenNoise) {
    struct Case {
        const char* name;
        std::wstring answers;
        int result;
        bool cleaned, reported;
    };
    const std::wstring all = window(0, 0, 95, 47);
    const Case cases[] = {
        {"the whole picture", all, 1, true, false},
        {"selection cancelled", L"^C\n", 0, false, false},
        {"the erase refused", at(0, 0) + L"\n" + at(95, 47) + L"\n'ZFAIL\n\n", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(ROW_GCLEANIOP, c.answers), c.result) << said();
        journal();
        // The engine's noise search makes a cut pick of its own, journalled before it.
        Ops ops = {"REDIT_SPECKLE",
                   "REDIT_PICK_CUT",
                   "REDIT_ADD",
                   "REDIT_PICK_CUT",
                   "REDIT_ADD",
                   "REDIT_AUTOCLEANIOP",
                   "REDIT_FOREGROUND_REDRAW",
                   "REDIT_HIGHLIGHT_REDRAW",
                   "REDIT_HIGHLIGHT_REDRAW"};
        if (c.answers != L"^C\n") ops.push_back("REDIT_WINDOW");
        if (c.result || c.reported) ops.push_back("REDIT_ERASE");
        if (!c.result) ops.push_back("REDIT_CANCEL");
        EXPECT_EQ(editOperations(), ops);
        EXPECT_DOUBLE_EQ(number("REDIT_SPECKLE_HEIGHT(&aHandleSpeckle)"), 1.0);
        EXPECT_DOUBLE_EQ(number("REDIT_SPECKLE_WIDTH(&aHandleSpeckle)"), 1.0);
        EXPECT_EQ(values("REDIT_SPECKLE_MODE(&aHandleSpeckle)"), std::vector<std::string>{"1"});
        EXPECT_EQ(values("REDIT_CLEAN_MODE((reditClean *)&aHandleClean)"),
                  std::vector<std::string>{"1"});
        EXPECT_NE(said().find(narrow(GetPrompt(kPromptProcessingRaster))), std::string::npos);
        EXPECT_EQ(said().find(narrow(GetPrompt(kPromptEngineMemory))) != std::string::npos,
                  c.reported);
        Rows engine = engineRows();
        EXPECT_EQ(pictureDiff(hostRows(), engine, width), "");
        EXPECT_EQ(inkAt(engine, 7, height - 3), !c.cleaned);
        EXPECT_EQ(pictureDiff(engine, scan, width).empty(), !c.cleaned);
        restoreScan();
    }
}

} // namespace

namespace {

// The twelve commands typed at the host run their bodies (one scan in the drawing, which the
// first of them activates); only GRUB still says that something is not built, through the
// rasteriser it calls.
TEST_F(EditSession, TheTwelveCommandsRunTheirBodies) {
    scan = strokes(96, 48);
    width = 96;
    height = 48;
    writeScan(support.path + "/scan.tif", scan, 96, 100);
    const double origin[2] = {0, 0};
    ASSERT_EQ(
        IsmAttachImageFile(widen(support.path + "/scan.tif").c_str(), 0, &entity, origin, L"", 3),
        1);
    const char* notBuilt = "This command is not available yet.";
    struct Case {
        const wchar_t* command;
        bool saysNotBuilt;
        bool asks = true; // takes an answer, which cancels it
    };
    const Case cases[] = {
        {L"GERASE", false},         {L"GCOPY", false},     {L"GMOVE", false},
        {L"GSCALE", false},         {L"GROTATE", false},   {L"GMIRROR", false},
        {L"GMCOPY", false},         {L"GSLICE", false},    {L"GRUB", false},
        {L"GACLEAN", false, false}, {L"GCLEANIOP", false}, {L"GHYBRIDMODE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.command));
        host->clearTranscript();
        host->run(std::wstring(c.command) + (c.asks ? L"\n^C\n" : L"\n"));
        EXPECT_EQ(transcript().find(notBuilt) != std::string::npos, c.saysNotBuilt) << transcript();
        EXPECT_EQ(transcript().find("Unknown command"), std::string::npos) << transcript();
    }
    EXPECT_FALSE(GetIsmState()->GetImageEntity().isNull()); // the first command activated it
}

// A script moves and rotates windows of the scan through the host; the host image then equals
// what the same engine operations give on the scan alone, in a fresh engine, pixel for pixel.
TEST_F(EditSession, ScriptedMoveAndRotateEqualTheEngineAlone) {
    planScan();
    std::string file = support.path + "/plan.tif";
    writeScan(file, scan, width, 100);
    std::wstring dxf = widen(support.path + "/plan.dxf");
    std::wstring error;
    ASSERT_TRUE(
        zwWriteImageDrawing(dxf, {{widen(file), ZcGePoint3d(2, 1, 0), 100, 0}}, false, &error))
        << narrow(error);
    ASSERT_TRUE(host->open(dxf));
    ASSERT_EQ(host->run(L"GACTIVE\n"), 0) << transcript();
    frame().curImage->selectionOption = 0;
    def = GetIsmState()->GetImageDef();
    ASSERT_EQ(host->run(moveAndRotateScript()), 0) << transcript();
    Rows session = hostRows();

    // The same operations on the scan alone.
    host.reset();
    BridgeResetState();
    RasterEditUnload();
    Rows reference = moveAndRotateAlone();
    EXPECT_NE(pictureDiff(reference, scan, width), "");
    EXPECT_EQ(pictureDiff(session, reference, width), "");
}

} // namespace

namespace {

// An image placed turned by a quarter turn: the mirror line the user gives along the drawing's
// x axis runs along the picture's columns, while a rotation keeps its angle.
TEST_F(EditSession, MirrorLineFollowsATurnedImage) {
    scan = strokes(96, 48);
    width = 96;
    height = 48;
    std::string file = support.path + "/turned.tif";
    writeScan(file, scan, 96, 100);
    std::wstring dxf = widen(support.path + "/turned.dxf");
    ASSERT_TRUE(zwWriteImageDrawing(dxf, {{widen(file), ZcGePoint3d(0, 0, 0), 100, 90}}, false));
    ASSERT_TRUE(host->open(dxf));
    ASSERT_EQ(host->run(L"GACTIVE\n"), 0) << transcript();
    frame().curImage->selectionOption = 0;
    def = GetIsmState()->GetImageDef();
    const std::wstring w = window(5, 15, 60, 30), base = at(40, 21) + L"\n";
    EXPECT_EQ(run(ROW_GMIRROR, w + base + L"0\n\n"), 1) << transcript();
    journal();
    double angle = number("REDIT_MIRROR_ANGLE(&aHandleMirror)");
    EXPECT_NEAR(std::fmod(angle, kPi), kPi / 2, 1e-9) << angle;
    EXPECT_EQ(point("aHandleMirror", "REDIT_MIRROR_POINT"), "40.000000,21.000000");
    EXPECT_EQ(RememberedAnswers().edit.mirrorAngle, 0); // the user's angle is what is offered again
    EXPECT_EQ(run(ROW_GROTATE, w + base + L"30\n\n"), 1) << transcript();
    journal();
    EXPECT_NEAR(number("REDIT_ROTATE_ANGLE(&aHandleRotate)"), kPi / 6, 1e-9);
    EXPECT_EQ(pictureDiff(hostRows(), engineRows(), width), "");
}

} // namespace
