// The drawing bodies through the stand-in host with the real engine: the width question, the
// rasterising bracket and the handle each shape gives the engine (read from the trace
// journal), the pixels drawn, the width remembered, the hybrid entities (also read back from
// the saved drawing with ezdxf) and the installed commands.
#include "commands/commandmemory.h"
#include "commands/drawcommands.h"
#include "commands/promptids.h"
#include "bridge/bridge.h"
#include "editfixture.h"
#include "testsupport/runcommand.h"
#include "zwhost_session.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>

namespace {

using Ops = std::vector<std::string>;
using Strings = std::vector<std::string>;

Ops kBracket(const char* op) {
    return {"REDIT_BEGIN_RASTERIZE", op, "REDIT_END_RASTERIZE"};
}

// A 160 x 48 scan at 100 dpi with one horizontal bar three rows thick (rows 20 to 22).
Rows barScan() {
    Rows rows(48, std::vector<uint8_t>(20, 0));
    for (int x = 10; x < 150; x++)
        for (int y = 20; y < 23; y++)
            setInk(rows, x, y);
    return rows;
}

class DrawCommands : public EditSession {
  protected:
    void SetUp() override {
        EditSession::SetUp();
        RememberedAnswers().stroke.drawingWidth = 0;
        activate(barScan(), 160);
        // One inch of the image is one drawing unit: 100 pixels a unit, as the image is
        // placed, so the record's conversion and the placement agree.
        frame().curImage->scale = 1;
        frame().curImage->rasterizeWidth = 0.01;
        frame().curImage->hybridMode = 0;
    }
    // The width the next question offers, in pixels (Enter takes it).
    double offeredPixels() {
        host->feed(L"\n");
        double pixels = -1;
        EXPECT_EQ(AskDrawingWidth(commandContext(), &pixels), 1);
        journal();
        return pixels;
    }
    // The prompt's text up to its first conversion, so that a formatted one is found too.
    bool says(int prompt) const {
        std::string text = narrow(GetPrompt(prompt));
        return transcript().find(text.substr(0, text.find('%'))) != std::string::npos;
    }
    size_t entityCount() { return host->entities().size() - host->entities(L"IMAGE").size(); }
};

TEST_F(DrawCommands, WidthQuestionGivesPixelsWithinTheLimits) {
    struct Case {
        const char* name;
        std::wstring answers;
        int result;
        double pixels;
        bool aboveLimit, above100;
    };
    const Case cases[] = {
        {"Enter takes the configured width", L"\n", 1, 1, false, false},
        {"typed in drawing units", L"0.25\n", 1, 25, false, false},
        {"100 pixels accepted", L"1\n", 1, 100, false, false},
        {"100.5 pixels refused", L"1.005\n0.5\n", 1, 50, false, true},
        // 1.7 units are 170 pixels, above the image's larger side (160): the limit compares
        // pixels, not the typed number.
        {"above the larger side", L"1.7\n0.96\n", 1, 96, true, false},
        {"box: its smaller side", L"Box\n" + at(10, 10) + L"\n" + at(30, 15) + L"\n", 1, 5, false,
         false},
        {"cancelled", L"^C\n", 0, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RememberedAnswers().stroke.drawingWidth = 0;
        host->clearTranscript();
        host->feed(c.answers);
        double pixels = -1;
        EXPECT_EQ(AskDrawingWidth(commandContext(), &pixels), c.result) << transcript();
        EXPECT_NEAR(pixels, c.pixels, 1e-9);
        EXPECT_NE(transcript().find("<0.01>"), std::string::npos) << transcript();
        EXPECT_EQ(says(9), c.aboveLimit) << transcript();
        EXPECT_EQ(says(kPromptDrawWidthAbove100), c.above100) << transcript();
        EXPECT_EQ(drainAnswers(), 0);
    }
    // The pick keyword measures the raster line at a point; the bridge keeps what it found.
    host->feed(L"Pick\n" + at(40, 21) + L"\n");
    double pixels = -1;
    EXPECT_EQ(AskDrawingWidth(commandContext(), &pixels), 1) << transcript();
    journal();
    EXPECT_EQ(operations(), Ops{"REDIT_WIDTH"});
    EXPECT_EQ(pixels, session().pickedLineWidth);
    EXPECT_GT(pixels, 0);
}

TEST_F(DrawCommands, LaterQuestionsOfferTheLastWidthInDrawingUnits) {
    EXPECT_EQ(offeredPixels(), 1);
    EXPECT_NEAR(RememberDrawingWidth(commandContext(), 7), 0.07, 1e-12);
    host->clearTranscript();
    EXPECT_NEAR(offeredPixels(), 7, 1e-9);
    EXPECT_NE(transcript().find("<0.07>"), std::string::npos) << transcript();
    // A finished drawing remembers its width; a refused one does not.
    EXPECT_EQ(run(ROW_GCIRCLE, L"0.04\n" + at(48, 30) + L"\n" + at(58, 30) + L"\n"), 1);
    EXPECT_NEAR(offeredPixels(), 4, 1e-9);
    EXPECT_EQ(run(ROW_GCIRCLE, L"0.09\n^C\n"), 0);
    EXPECT_NEAR(offeredPixels(), 4, 1e-9);
}

// Every drawing body: the shape inside one rasterising bracket, in pixels, with the width
// rounded by the line, arc and circle primitives and truncated by the outlines; the pixels
// the engine drew; the width remembered only when the command finished.
TEST_F(DrawCommands, EachShapeIsOneBracketInPixels) {
    struct Case {
        const char* name;
        CommandListRow body;
        std::wstring answers;
        int result;
        Ops ops;
        std::vector<std::pair<std::string, Strings>> fields;
        std::vector<std::pair<int, int>> inked; // pixels that must be black afterwards
        double remembered;                      // pixels the next question offers
    };
    const std::wstring w3 = L"0.03\n", w29 = L"0.029\n";
    auto lineField = [](const char* f) {
        return "G_LINE_" + std::string(f) + "(&REDIT_LINE_SOURCE(&aHandleLine))";
    };
    const std::string lineWidth = "REDIT_LINE_WIDTH(&aHandleLine)";
    auto pts = [](const char* xy, int i) {
        return "G_" + std::string(xy) + "POINT(&aPoints[" + std::to_string(i) + "])";
    };
    const Ops chain = {"REDIT_BEGIN_RASTERIZE", "REDIT_LINE", "REDIT_END_RASTERIZE",
                       "REDIT_BEGIN_RASTERIZE", "REDIT_LINE", "REDIT_END_RASTERIZE"};
    const Case cases[] = {
        {"GLINE chains from the last point",
         ROW_GLINE,
         w3 + at(10, 40) + L"\n" + at(50, 40) + L"\n" + at(50, 5) + L"\n\n",
         1,
         chain,
         {{lineField("X1"), {"10.000000", "50.000000"}},
          {lineField("Y1"), {"40.000000", "40.000000"}},
          {lineField("X2"), {"50.000000", "50.000000"}},
          {lineField("Y2"), {"40.000000", "5.000000"}},
          {lineWidth, {"3", "3"}}},
         {{30, 40}, {30, 41}, {50, 10}, {51, 10}},
         3},
        {"GLINE ends with cancel too",
         ROW_GLINE,
         w3 + at(10, 40) + L"\n" + at(50, 40) + L"\n^C\n",
         1,
         kBracket("REDIT_LINE"),
         {},
         {{30, 40}},
         3},
        {"GLINE Enter at the first point", ROW_GLINE, w3 + L"\n", 0, {}, {}, {}, 1},
        {"GLINE2 asks two points a segment",
         ROW_GLINE2,
         w3 + at(10, 40) + L"\n" + at(50, 40) + L"\n" + at(60, 5) + L"\n" + at(60, 30) + L"\n\n",
         1,
         chain,
         {{lineField("X1"), {"10.000000", "60.000000"}},
          {lineField("Y1"), {"40.000000", "5.000000"}}},
         {{30, 40}, {60, 10}},
         3},
        {"GLINE2 with no segment", ROW_GLINE2, w3 + L"\n", 1, {}, {}, {}, 3},
        {"GARC rounds 2.9 to 3",
         ROW_GARC,
         w29 + at(38, 30) + L"\n" + at(48, 40) + L"\n" + at(58, 30) + L"\n",
         1,
         kBracket("REDIT_ARC"),
         {{"G_ARC_XCENTER(&REDIT_ARC_SOURCE(&aHandleArc))", {"48.000000"}},
          {"G_ARC_YCENTER(&REDIT_ARC_SOURCE(&aHandleArc))", {"30.000000"}},
          {"G_ARC_RADIUS(&REDIT_ARC_SOURCE(&aHandleArc))", {"10.000000"}},
          {"REDIT_ARC_WIDTH(&aHandleArc)", {"3"}}},
         {{48, 40}, {38, 30}},
         2.9},
        {"GARC refused", ROW_GARC, w3 + at(38, 30) + L"\n^C\n", 0, {}, {}, {}, 1},
        {"GCIRCLE",
         ROW_GCIRCLE,
         w3 + at(48, 30) + L"\n" + at(58, 30) + L"\n",
         1,
         kBracket("REDIT_CIRCLE"),
         {{"G_CIRC_RADIUS(&REDIT_CIRCLE_SOURCE(&aHandleCircle))", {"10.000000"}},
          {"REDIT_CIRCLE_WIDTH(&aHandleCircle)", {"3"}}},
         {{48, 40}, {48, 20}, {38, 30}},
         3},
        {"GRECTANGLE truncates 2.9 to 2",
         ROW_GRECTANGLE,
         w29 + at(10, 10) + L"\n" + at(30, 15) + L"\n",
         1,
         kBracket("REDIT_PLINE"),
         {{pts("X", 0), {"10.000000"}},
          {pts("Y", 0), {"10.000000"}},
          {pts("X", 1), {"10.000000"}},
          {pts("Y", 1), {"15.000000"}},
          {pts("X", 2), {"30.000000"}},
          {pts("Y", 2), {"15.000000"}},
          {pts("X", 3), {"30.000000"}},
          {pts("Y", 3), {"10.000000"}},
          {"G_PLINE_VERTCNT(&REDIT_PLINE_SOURCE(&aHandlePLine))", {"4"}},
          {"REDIT_PLINE_WIDTH(&aHandlePLine)", {"2"}}},
         {{10, 12}, {20, 15}, {30, 12}, {20, 10}},
         2.9},
        {"GRECTANGLE corners in either order",
         ROW_GRECTANGLE,
         w3 + at(30, 10) + L"\n" + at(10, 15) + L"\n",
         1,
         kBracket("REDIT_PLINE"),
         {{pts("X", 0), {"10.000000"}},
          {pts("Y", 0), {"10.000000"}},
          {pts("X", 2), {"30.000000"}},
          {pts("Y", 2), {"15.000000"}}},
         {{10, 12}, {30, 12}},
         3},
        {"GRECTANGLE refused", ROW_GRECTANGLE, w3 + at(10, 10) + L"\n^C\n", 0, {}, {}, {}, 1},
        {"GROTRECTANGLE its four points",
         ROW_GROTRECTANGLE,
         w3 + at(10, 40) + L"\n" + at(40, 40) + L"\n" + at(40, 30) + L"\n",
         1,
         kBracket("REDIT_PLINE"),
         {{pts("X", 0), {"10.000000"}},
          {pts("Y", 0), {"40.000000"}},
          {pts("X", 1), {"40.000000"}},
          {pts("Y", 1), {"40.000000"}},
          {pts("X", 2), {"40.000000"}},
          {pts("Y", 2), {"30.000000"}},
          {pts("X", 3), {"10.000000"}},
          {pts("Y", 3), {"30.000000"}},
          {"REDIT_PLINE_WIDTH(&aHandlePLine)", {"3"}}},
         {{25, 40}, {40, 35}, {25, 30}, {10, 35}},
         3},
        {"GROTRECTANGLE refused", ROW_GROTRECTANGLE, w3 + L"^C\n", 0, {}, {}, {}, 1},
        {"width refused", ROW_GARC, L"^C\n", 0, {}, {}, {}, 1},
    };
    const Rows clean = barScan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RememberedAnswers().stroke.drawingWidth = 0;
        EXPECT_EQ(run(c.body, c.answers), c.result) << transcript();
        journal();
        EXPECT_EQ(operations(), c.ops);
        for (const auto& [field, expected] : c.fields)
            EXPECT_EQ(values(field), expected) << field;
        Rows picture = engineRows();
        EXPECT_EQ(pictureDiff(hostRows(), picture, width), "");
        for (auto [x, y] : c.inked)
            EXPECT_TRUE(inkAt(picture, x, y)) << x << "," << y;
        if (c.ops.empty()) {
            EXPECT_EQ(pictureDiff(picture, clean, width), "");
        }
        EXPECT_EQ(drainAnswers(), 0);
        EXPECT_NEAR(offeredPixels(), c.remembered, 1e-9);
        // The next case starts from the scan.
        for (int y = 0; y < height; y++) {
            std::vector<uint8_t> bytes(((width + 31) / 32 + 1) * 4, 0);
            std::copy(clean[y].begin(), clean[y].end(), bytes.begin());
            ASSERT_EQ(PutRasterRow(y, bytes.data()), 0);
        }
        ASSERT_EQ(IsmRedrawImage(), 1);
        journal();
    }
}

TEST_F(EditSession, DrawingBodiesWithoutAnImageAskNothing) {
    for (CommandListRow row :
         {ROW_GLINE, ROW_GLINE2, ROW_GARC, ROW_GCIRCLE, ROW_GRECTANGLE, ROW_GROTRECTANGLE}) {
        EXPECT_EQ(run(row, L""), 0);
        journal();
        EXPECT_TRUE(editOperations().empty());
        EXPECT_EQ(transcript().find("Width of"), std::string::npos) << transcript();
    }
}

// The engine refusing the outline (its memory fails at the n-th allocation): reported, no
// entity even in hybrid mode, no width remembered, 0.  The same for an arc or circle whose
// primitive failed (it wrote its message): no entity, no width, 0.
TEST_F(DrawCommands, AFailedDrawingMakesNoEntityAndKeepsNoWidth) {
    struct Case {
        const char* name;
        CommandListRow body;
        std::wstring shape;
        const char* op;
    };
    const Case cases[] = {
        {"GRECTANGLE", ROW_GRECTANGLE, at(10, 10) + L"\n" + at(30, 15) + L"\n", "REDIT_PLINE"},
        {"GROTRECTANGLE", ROW_GROTRECTANGLE,
         at(10, 40) + L"\n" + at(40, 40) + L"\n" + at(40, 30) + L"\n", "REDIT_PLINE"},
        {"GARC", ROW_GARC, at(38, 30) + L"\n" + at(48, 40) + L"\n" + at(58, 30) + L"\n",
         "REDIT_ARC"},
        {"GCIRCLE", ROW_GCIRCLE, at(48, 30) + L"\n" + at(58, 30) + L"\n", "REDIT_CIRCLE"},
    };
    frame().curImage->hybridMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first allocation count at which the shape's own operation is refused.
        bool refused = false;
        for (int n = 1; n < 12 && !refused; n++) {
            RememberedAnswers().stroke.drawingWidth = 0;
            size_t entities = entityCount();
            host->clearTranscript();
            journal();
            host->feed(L"0.03\n" + c.shape);
            heapFailAfter(n);
            int result = RunListedBody(c.body);
            heapFailAfter(0);
            journal();
            Ops ops = operations();
            bool drawn = std::find(ops.begin(), ops.end(), c.op) != ops.end();
            if (!drawn || !says(kPromptEngineMemory)) {
                EXPECT_EQ(result, 1) << n << transcript();
                continue;
            }
            refused = true;
            EXPECT_EQ(ops, kBracket(c.op));
            EXPECT_EQ(result, 0);
            EXPECT_EQ(entityCount(), entities);
            EXPECT_EQ(drainAnswers(), 0);
            EXPECT_NEAR(offeredPixels(), 1, 1e-9);
        }
        EXPECT_TRUE(refused);
    }
}

// Hybrid mode on: each drawn shape is one entity on the current layer, also a shape wholly
// outside the image (nothing drawn, the entity still made); read back from the saved drawing.
// Off: none.
TEST_F(DrawCommands, HybridModeAddsOneEntityPerShape) {
    ASSERT_TRUE(host->setSysvar(L"CLAYER", L"0"));
    struct Case {
        CommandListRow body;
        std::wstring answers;
        const char* type;
        int count;
    };
    const std::wstring w = L"0.02\n";
    const Case cases[] = {
        {ROW_GLINE, w + at(10, 40) + L"\n" + at(50, 40) + L"\n" + at(50, 5) + L"\n\n", "LINE", 2},
        {ROW_GLINE2, w + at(10, 40) + L"\n" + at(50, 40) + L"\n\n", "LINE", 1},
        {ROW_GARC, w + at(38, 30) + L"\n" + at(48, 40) + L"\n" + at(58, 30) + L"\n", "ARC", 1},
        {ROW_GCIRCLE, w + at(48, 30) + L"\n" + at(58, 30) + L"\n", "CIRCLE", 1},
        {ROW_GRECTANGLE, w + at(10, 10) + L"\n" + at(30, 15) + L"\n", "POLYLINE", 1},
        {ROW_GROTRECTANGLE, w + at(10, 40) + L"\n" + at(40, 40) + L"\n" + at(40, 30) + L"\n",
         "POLYLINE", 1},
        // Far outside the image.
        {ROW_GCIRCLE, w + at(5000, 5000) + L"\n" + at(5010, 5000) + L"\n", "CIRCLE", 1},
        {ROW_GLINE, w + at(-900, -900) + L"\n" + at(-800, -900) + L"\n\n", "LINE", 1},
    };
    for (int on : {0, 1}) {
        frame().curImage->hybridMode = on;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.type) + (on ? " on" : " off"));
            size_t before = host->entities(widen(c.type)).size(), all = entityCount();
            EXPECT_EQ(run(c.body, c.answers), 1) << transcript();
            EXPECT_EQ(host->entities(widen(c.type)).size(), before + (on ? c.count : 0))
                << transcript();
            EXPECT_EQ(entityCount(), all + (on ? c.count : 0));
        }
    }
    for (const ZwEntityView& e : host->entities()) {
        if (e.type == L"IMAGE") continue;
        const ZwGroup* layer = e.group(8);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(narrow(layer->text), "0");
        EXPECT_EQ(e.group(62), nullptr) << narrow(e.type); // no colour of its own
    }
    std::string path = support.path + "/hybrid.dxf";
    ASSERT_TRUE(host->save(widen(path)));
    std::string said = runCommand(
        "/usr/bin/python3 -c 'import ezdxf, sys\n"
        "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
        "    t = e.dxftype()\n"
        "    if t == \"LINE\": g = [round(v, 9) for v in (e.dxf.start.x, e.dxf.start.y, "
        "e.dxf.end.x, e.dxf.end.y)]\n"
        "    elif t == \"ARC\": g = [round(v, 6) for v in (e.dxf.center.x, e.dxf.center.y, "
        "e.dxf.radius, "
        "e.dxf.start_angle, e.dxf.end_angle)]\n"
        "    elif t == \"CIRCLE\": g = [round(v, 9) for v in (e.dxf.center.x, e.dxf.center.y, "
        "e.dxf.radius)]\n"
        "    elif t == \"POLYLINE\": g = [(round(v.dxf.location[0], 9), round(v.dxf.location[1], "
        "9)) for v in e.vertices],\n"
        "    else: continue\n"
        "    print(t, e.dxf.layer, *g)\n' '" +
        path + "' 2>&1");
    // Pixel (x, y) is drawing (x / 100, (48 - y) / 100).
    const char* expected[] = {
        "LINE 0 0.1 0.08 0.5 0.08",
        "LINE 0 0.5 0.08 0.5 0.43",
        "LINE 0 -9.0 9.48 -8.0 9.48",
        "ARC 0 0.48 0.18 0.1 180.0 0.0",
        "CIRCLE 0 0.48 0.18 0.1",
        "POLYLINE 0 [(0.1, 0.33), (0.1, 0.38), (0.3, 0.38), (0.3, 0.33), (0.1, 0.33)]",
        "POLYLINE 0 [(0.1, 0.08), (0.4, 0.08), (0.4, 0.18), (0.1, 0.18), (0.1, 0.08)]",
        "CIRCLE 0 50.0 -49.52 0.1",
    };
    for (const char* line : expected)
        EXPECT_NE(said.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << said;
}

// The installed commands run their bodies instead of the not-built answer.
TEST_F(DrawCommands, TheSixCommandsRunTheirBodies) {
    for (const wchar_t* command :
         {L"GLINE", L"GLINE2", L"GARC", L"GCIRCLE", L"GRECTANGLE", L"GROTRECTANGLE"}) {
        SCOPED_TRACE(narrow(command));
        host->clearTranscript();
        host->run(std::wstring(command) + L"\n^C\n");
        EXPECT_EQ(transcript().find("not available yet"), std::string::npos) << transcript();
        EXPECT_NE(transcript().find("Width of the stroke"), std::string::npos) << transcript();
    }
}

} // namespace
