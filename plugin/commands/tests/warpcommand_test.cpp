// GWARP through the stand-in host with the real engine: the command line and the warp
// library's control-point window (scripted), the pairs the engine is given (its trace journal),
// the markers shown while pairs are collected and the point display restored on every path.
#include "commands/warpcommand.h"
#include "editfixture.h"
#include "morph24.h"
#include "reditclient.h"
#include "shippedprompts.h"
#include "zwhost_session.h"
#include "frame/framestate.h"

#include <iterator>

namespace {

#define WARP_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kWarpPrompts[] = {WARP_MAIN_PROMPTS(WARP_PROMPT_ROW)};
#undef WARP_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfTheWarpIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kWarpPrompts, std::size(kWarpPrompts));
}

// What a transparent command typed during the run saw of the drawing: marker entities and
// the point display.
struct MarkerLook {
    size_t lines = 0, points = 0;
    int16_t mode = 0;
    double size = 0;
    std::vector<int> colours;
};
MarkerLook g_look;
HostSession* g_lookHost = nullptr;
int lookAtMarkers() {
    g_look = MarkerLook();
    g_look.lines = g_lookHost->entities(L"LINE").size();
    for (const ZwEntityView& e : g_lookHost->entities(L"POINT")) {
        g_look.points++;
        const ZwGroup* colour = e.group(62);
        g_look.colours.push_back(colour ? (int)colour->integer : -1);
    }
    g_look.mode = g_lookHost->database()->pdmode();
    g_look.size = g_lookHost->database()->pdsize();
    return 0;
}

class Warp : public EditSession {
  protected:
    void SetUp() override {
        EditSession::SetUp();
        Morph24ClearRecords();
        warp() = WarpState();
        g_lookHost = host.get();
        auto* stack = ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
        ASSERT_EQ(
            stack->addCommand(L"TEST", L"ZMARKS", L"ZMARKS", ZCRX_CMD_TRANSPARENT, lookAtMarkers),
            Zcad::eOk);
    }
    // The scan: a lattice of dots and a bar.
    void activateGrid() {
        Rows rows(96, std::vector<uint8_t>(20, 0));
        for (int y = 8; y < 96; y += 16)
            for (int x = 8; x < 160; x += 16)
                setInk(rows, x, y);
        for (int x = 20; x < 140; x++)
            setInk(rows, x, 50);
        activate(rows, 160);
        modeBefore = host->database()->pdmode();
        sizeBefore = host->database()->pdsize();
    }
    int run(const std::wstring& answers) {
        host->clearTranscript();
        journal();
        host->feed(answers);
        int result = RunListedBody(ROW_GWARP);
        journal();
        return result;
    }
    // The warp's points as the engine was given them: "x,y" each.
    std::vector<std::string> warpPoints(const char* which) const {
        std::string field =
            std::string("( REDIT_WARP_") + which + "_POINT((reditWarp *) &aHandleWarp, cVerts) )";
        std::vector<std::string> xs = values("G_XPOINT" + field), ys = values("G_YPOINT" + field);
        std::vector<std::string> out;
        for (size_t i = 0; i < xs.size() && i < ys.size(); i++)
            out.push_back(xs[i] + "," + ys[i]);
        return out;
    }
    // The warps the engine was asked for (the journal gives their fields only).
    int warps() const {
        return (int)values("REDIT_WARP_NUMBER_OF_POINTS((reditWarp *) &aHandleWarp)").size();
    }
    // No marker left and the point display as it was.
    void expectCleanDrawing() {
        EXPECT_TRUE(host->entities(L"POINT").empty());
        EXPECT_TRUE(host->entities(L"LINE").empty());
        EXPECT_EQ(host->database()->pdmode(), modeBefore);
        EXPECT_EQ(host->database()->pdsize(), sizeBefore);
        EXPECT_EQ(drainAnswers(), 0);
    }
    std::wstring pt(double column, double row) { return at(column, row) + L"\n"; }
    int16_t modeBefore = 0;
    double sizeBefore = 0;
};

// The window's texts by key: the three ranges in order, a key outside them null, key 0 the
// first unused entry (dialog prompt 0).
TEST(WarpDialogText, KeysMapToTheirDialogPromptsInOrder) {
    struct Case {
        int key;
        int prompt; // -1: null
    };
    const Case cases[] = {{5001, 119}, {5017, 135}, {5018, -1},  {5100, 136},
                          {5118, 154}, {5119, -1},  {5200, 155}, {5222, 177},
                          {5223, -1},  {0, 0},      {5099, -1},  {-1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const wchar_t* text = WarpDialogText(c.key);
        if (c.prompt < 0) {
            EXPECT_EQ(text, nullptr);
        } else {
            EXPECT_EQ(text, GetDlgPrompt(c.prompt));
        }
    }
}

// At the command line: the number of pairs, then each pair's source (Enter keeps the previous
// pair's source, (0, 0) for the first) and target (Enter pins it to the source).  Too few
// pairs, a cancelled source or a refused target warp nothing; every path leaves no marker and
// the point display as it was.
TEST_F(Warp, CommandLinePairs) {
    activateGrid();
    frame().hostMajorVersion = 11;
    struct Case {
        const char* name;
        std::wstring answers;
        int result;
        std::vector<std::string> sources, targets; // pixels; none when no warp
        bool saysTooFew;
    };
    const std::wstring p1 = pt(40, 40), p2 = pt(120, 70), q1 = pt(44, 42);
    const Case cases[] = {
        // Pairs that would move no pixel are refused before the warp is announced.
        {"two pinned pairs move nothing", L"2\n" + p1 + L"\n" + p2 + L"\n", 0, {}, {}, false},
        {"one source sent to two places", L"2\n" + p1 + q1 + p1 + p2, 0, {}, {}, false},
        {"collinear pairs warp",
         L"3\n" + p1 + q1 + pt(80, 40) + pt(84, 42) + pt(120, 40) + pt(124, 42),
         1,
         {"40.000000,40.000000", "80.000000,40.000000", "120.000000,40.000000"},
         {"44.000000,42.000000", "84.000000,42.000000", "124.000000,42.000000"},
         false},
        {"Enter keeping the source sends it to two places",
         L"2\n" + p1 + q1 + L"\n\n",
         0,
         {},
         {},
         false},
        {"one pair is too few", L"1\n", 0, {}, {}, true},
        {"a cancelled source", L"2\n" + p1 + L"\n^C\n", 0, {}, {}, false},
        {"a cancelled target", L"3\n" + p1 + L"\n" + p2 + L"^C\n", 0, {}, {}, false},
        {"a cancelled count", L"^C\n", 0, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.answers), c.result) << transcript();
        EXPECT_EQ(warps(), c.result);
        EXPECT_EQ(warpPoints("SOURCE"), c.sources);
        EXPECT_EQ(warpPoints("DEST"), c.targets);
        EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptWarpTooFewPairs))) != std::string::npos,
                  c.saysTooFew);
        const std::string name = c.name;
        EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptWarpAllPinned))) != std::string::npos,
                  name == "two pinned pairs move nothing");
        EXPECT_EQ(transcript().find("Pairs 1 and 2 start at the same point") != std::string::npos,
                  name == "one source sent to two places" ||
                      name == "Enter keeping the source sends it to two places");
        EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptWarping))) != std::string::npos,
                  c.result == 1);
        expectCleanDrawing();
    }
    // While pairs are collected: a line and a point at each end per pair (source colour 2,
    // target colour 5), the points shown as circled crosses sized to the view.
    EXPECT_EQ(run(L"2\n" + p1 + q1 + L"'ZMARKS\n" + p2 + L"\n"), 1) << transcript();
    EXPECT_EQ(g_look.lines, 1u);
    EXPECT_EQ(g_look.colours, (std::vector<int>{2, 5}));
    EXPECT_EQ(g_look.mode, 34);
    EXPECT_EQ(g_look.size, -2.0);
    expectCleanDrawing();
}

// The control-point window: it asks for pairs to be added, deleted, moved, cleared or made
// from a grid; a selection that names no pair is refused (prompt 1008) and changes nothing; a
// cancel or a failing window ends the command with 0; every path leaves no marker and the point
// display as it was.
TEST_F(Warp, WindowActions) {
    activateGrid();
    useDialogs(true);
    const std::wstring p1 = pt(40, 40), q1 = pt(44, 42), p2 = pt(120, 70), r1 = pt(30, 20),
                       r2 = pt(33, 25);
    const std::wstring addTwo = L"morph24 add\n" + p1 + q1 + p2 + pt(123, 72) + L"\n";
    const std::string a = "40.000000,40.000000", b = "44.000000,42.000000",
                      c = "120.000000,70.000000", d = "30.000000,20.000000",
                      e = "33.000000,25.000000", f = "123.000000,72.000000";
    struct Case {
        const char* name;
        std::wstring answers;
        int result;
        std::vector<std::string> sources, targets;
        bool saysNoSelection, saysTooFew;
    };
    const Case cases[] = {
        {"a single pair warps",
         L"morph24 add\n" + p1 + q1 + L"\nmorph24 warp\n",
         1,
         {a},
         {b},
         false,
         false},
        {"no pair", L"morph24 warp\n", 0, {}, {}, false, true},
        {"two pairs", addTwo + L"morph24 warp\n", 1, {a, c}, {b, f}, false, false},
        {"delete and move without a selection or with a stale one",
         addTwo + L"morph24 delete -1\nmorph24 delete 2\nmorph24 move -1\nmorph24 move 7\n"
                  L"morph24 warp\n",
         1,
         {a, c},
         {b, f},
         true,
         false},
        {"delete the first pair",
         addTwo + L"morph24 delete 0\nmorph24 warp\n",
         1,
         {c},
         {f},
         false,
         false},
        {"move the second pair",
         addTwo + L"morph24 move 1\n" + r1 + r2 + L"morph24 warp\n",
         1,
         {a, d},
         {b, e},
         false,
         false},
        {"move keeping both points",
         addTwo + L"morph24 move 0\n\n\nmorph24 warp\n",
         1,
         {a, c},
         {a, f},
         false,
         false},
        {"delete all, then add",
         addTwo + L"morph24 clear\nmorph24 add\n" + r1 + r2 + L"\n" + L"morph24 warp\n",
         1,
         {d},
         {e},
         false,
         false},
        {"window cancelled at once", L"morph24 cancel\n", 0, {}, {}, false, false},
        {"window cancelled after pairs", addTwo + L"morph24 cancel\n", 0, {}, {}, false, false},
        {"window cancelled after a delete",
         addTwo + L"morph24 delete 0\nmorph24 cancel\n",
         0,
         {},
         {},
         false,
         false},
        {"window cancelled after a move",
         addTwo + L"morph24 move 1\n" + r1 + r2 + L"morph24 cancel\n",
         0,
         {},
         {},
         false,
         false},
        {"window cancelled after deleting all",
         addTwo + L"morph24 clear\nmorph24 cancel\n",
         0,
         {},
         {},
         false,
         false},

        {"window failing after pairs", addTwo + L"morph24 throw\n", 0, {}, {}, false, false},
        {"a cancelled source while adding",
         L"morph24 add\n" + p1 + q1 + L"^C\n",
         0,
         {},
         {},
         false,
         false},
        {"a cancelled point while moving",
         addTwo + L"morph24 move 0\n^C\n",
         0,
         {},
         {},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.answers), c.result) << transcript();
        EXPECT_EQ(warps(), c.result);
        EXPECT_EQ(warpPoints("SOURCE"), c.sources);
        EXPECT_EQ(warpPoints("DEST"), c.targets);
        EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptWarpNoSelection))) != std::string::npos,
                  c.saysNoSelection);
        EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptWarpTooFewPairs))) != std::string::npos,
                  c.saysTooFew);
        const std::string name = c.name;
        EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptWarpAllPinned))) != std::string::npos,
                  name == "two pinned pairs move nothing");
        EXPECT_EQ(transcript().find("Pairs 1 and 2 start at the same point") != std::string::npos,
                  name == "one source sent to two places" ||
                      name == "Enter keeping the source sends it to two places");
        EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptWarping))) != std::string::npos,
                  c.result == 1);
        expectCleanDrawing();
    }
    // A window cancelled after a grid of 3 x 3 pairs was made.
    EXPECT_EQ(run(L"morph24 grid\n" + pt(10, 70) + pt(110, 10) + pt(0, 30) + pt(50, 0) +
                  L"\n\n\n\n\n\n\n\n\nmorph24 cancel\n"),
              0);
    EXPECT_EQ(Morph24Records().back().answer, L"cancel");
    EXPECT_EQ(Morph24Records().back().targets.size(), 9u);
    EXPECT_EQ(warps(), 0);
    expectCleanDrawing();
    // The window showed its title from the text callback and the pairs as they were.
    ASSERT_FALSE(Morph24Records().empty());
    EXPECT_EQ(Morph24Records().front().title, GetDlgPrompt(119));
}

// The window's grid: pairs from a grid over an area, each target a grid point and its source
// asked from it (Enter keeps it).  A cell that divides the area exactly gives a last row and
// column on the maximum; one that does not adds them there, never twice; a cell without width
// or larger than the area is asked again (prompt 1014).
TEST_F(Warp, WindowGrid) {
    activateGrid();
    useDialogs(true);
    struct Case {
        const char* name;
        std::wstring cells; // the corner answers of the cell question(s)
        std::vector<int> columns, rows;
        bool refusedCell;
    };
    // The area runs from pixel (10, 70) to (110, 10): 100 x 60 pixels.
    const Case cases[] = {
        {"25 x 20 divides exactly",
         pt(0, 20) + pt(25, 0),
         {10, 35, 60, 85, 110},
         {70, 50, 30, 10},
         false},
        {"30 x 20 ends on the maximum once",
         pt(0, 20) + pt(30, 0),
         {10, 40, 70, 100, 110},
         {70, 50, 30, 10},
         false},
        {"a cell without width, then one too high, asked again",
         pt(0, 20) + pt(0, 0) + pt(0, 80) + pt(25, 0) + pt(0, 20) + pt(25, 0),
         {10, 35, 60, 85, 110},
         {70, 50, 30, 10},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = c.columns.size() * c.rows.size();
        // Every grid point kept but the last, given a pixel off: pairs that move nothing
        // would be refused.
        std::wstring keep;
        for (size_t i = 0; i + 1 < n; i++)
            keep += L"\n";
        keep += pt(111, 11);
        EXPECT_EQ(
            run(L"morph24 grid\n" + pt(10, 70) + pt(110, 10) + c.cells + keep + L"morph24 warp\n"),
            1)
            << transcript();
        std::vector<std::string> expected;
        for (int y : c.rows)
            for (int x : c.columns)
                expected.push_back(std::to_string(x) + ".000000," + std::to_string(y) + ".000000");
        EXPECT_EQ(warpPoints("DEST"), expected);
        expected.back() = "111.000000,11.000000";
        EXPECT_EQ(warpPoints("SOURCE"), expected);
        EXPECT_EQ(transcript().find(narrow(GetPrompt(kPromptWarpCellTooLarge))) !=
                      std::string::npos,
                  c.refusedCell);
        // The window saw every grid pair before the warp.
        ASSERT_FALSE(Morph24Records().empty());
        EXPECT_EQ(Morph24Records().back().targets.size(), n);
        expectCleanDrawing();
    }
    // A refused corner of the area ends the command.
    EXPECT_EQ(run(L"morph24 grid\n" + pt(10, 70) + L"^C\n"), 0);
    expectCleanDrawing();
}

// Four moved control points warp the drawn lattice exactly as the same warp asked of the engine
// alone on the scan; the host image follows the engine's picture.
TEST_F(Warp, TheWarpIsTheEnginesOnTheScan) {
    activateGrid();
    const int from[4][2] = {{40, 40}, {120, 40}, {40, 80}, {120, 80}};
    const int to[4][2] = {{44, 42}, {118, 44}, {38, 78}, {124, 82}};
    std::wstring answers = L"4\n";
    for (int i = 0; i < 4; i++)
        answers += pt(from[i][0], from[i][1]) + pt(to[i][0], to[i][1]);
    ASSERT_EQ(run(answers), 1) << transcript();
    const int mode = frame().curImage->warpType == 1 ? 1 : 2;
    Rows warped = engineRows();
    EXPECT_EQ(pictureDiff(hostRows(), warped, width), "");
    EXPECT_NE(pictureDiff(warped, scan, width), "");
    expectCleanDrawing();

    host.reset();
    BridgeResetState();
    RasterEditUnload();
    ASSERT_EQ(CreateRasterCanvas(0, width, height, 100, 100), 0);
    for (int y = 0; y < height; y++) {
        std::vector<uint8_t> bytes(((width + 31) / 32 + 1) * 4, 0);
        std::copy(scan[y].begin(), scan[y].end(), bytes.begin());
        ASSERT_EQ(PutRasterRow(y, bytes.data()), 0);
    }
    GeoPoint source[4], dest[4];
    for (int i = 0; i < 4; i++) {
        source[i] = {(double)from[i][0], (double)from[i][1]};
        dest[i] = {(double)to[i][0], (double)to[i][1]};
    }
    reditWarp warp = {};
    REDIT_WARP_MODE(&warp) = mode;
    REDIT_WARP_NUMBER_OF_POINTS(&warp) = 4;
    warp.sourcePoints = source;
    warp.destPoints = dest;
    ASSERT_EQ(reditCall<REDIT_WARP>(warp), 0);
    EXPECT_EQ(pictureDiff(engineRows(), warped, width), "");
}

} // namespace
