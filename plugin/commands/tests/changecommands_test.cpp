// The change bodies on strokes the test draws first with the drawing bodies: the pick, the
// fitted stroke's kept end, the redraw with the measured width read from the trace journal,
// the pixels before and after, the failed redraw undone pixel for pixel, and GCHANGE's
// shape keywords.
#include "commands/commandmemory.h"
#include "commands/drawcommands.h"
#include "commands/promptids.h"
#include "bridge/bridge.h"
#include "editfixture.h"
#include "frame/framestate.h"

#include <algorithm>

namespace {

using Ops = std::vector<std::string>;

const Ops kPick = {"REDIT_PICK_SHOW_ENT", "REDIT_ADD"};

// A transparent command typed at a prompt ("'ZFAILAT"): the picture core's heaps fail at the
// g_failAt-th allocation from then on.
int g_failAt = 1;
int failLater() {
    heapFailAfter(g_failAt);
    return 0;
}

Ops concat(std::initializer_list<Ops> parts) {
    Ops out;
    for (const Ops& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class ChangeCommands : public EditSession {
  protected:
    void SetUp() override {
        EditSession::SetUp();
        RememberedAnswers().stroke.drawingWidth = 0;
        activate(Rows(64, std::vector<uint8_t>(20, 0)), 160);
        // 100 pixels a drawing unit, as the image is placed.
        frame().curImage->scale = 1;
        frame().curImage->hybridMode = 0;
        auto* stack = ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
        ASSERT_EQ(
            stack->addCommand(L"TEST", L"ZFAILAT", L"ZFAILAT", ZCRX_CMD_TRANSPARENT, failLater),
            Zcad::eOk);
    }
    // Draws the test's stroke (a drawing body with its answers) and keeps the picture.
    void drawStroke(CommandListRow body, const std::wstring& answers) {
        ASSERT_EQ(run(body, L"0.03\n" + answers), 1) << transcript();
        drawn = engineRows();
    }
    // The operations of the change, the drawing-callback changes of the pick image left out.
    Ops changeOps() {
        journal();
        Ops ops;
        for (const std::string& op : operations())
            if (op != "REDIT_FUNCTION" && op != "REDIT_COLOR" && op != "REDIT_SET_COLOR_BY_LAYER")
                ops.push_back(op);
        return ops;
    }
    // An empty picture in the engine and the host image, for the next stroke.
    void blankPicture() {
        for (int y = 0; y < height; y++) {
            std::vector<uint8_t> bytes(((width + 31) / 32 + 1) * 4, 0);
            ASSERT_EQ(PutRasterRow(y, bytes.data()), 0);
        }
        ASSERT_EQ(IsmRedrawImage(), 1);
        journal();
    }
    bool says(const std::string& text) const {
        return transcript().find(text) != std::string::npos;
    }
    Rows drawn;
};

const Ops kLineChanged =
    concat({kPick, {"REDIT_LINE", "REDIT_ERASE", "REDIT_LINE", "REDIT_APPLY"}});

// The end of the fitted line nearer the first typed point stays, whichever order the user
// gave the line in; the other end moves to the new point, drawn with the measured width.
TEST_F(ChangeCommands, LineKeepsTheEndNearerTheFirstPoint) {
    struct Case {
        const char* name;
        double fromX, toX; // the typed line, along row 30
        double keptX;      // the fitted end that stays
        int clearedX;      // a pixel of the old stroke that goes
    };
    const Case cases[] = {
        {"picked near the left end", 22, 118, 24, 115},
        {"picked near the right end", 118, 22, 116, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawStroke(ROW_GLINE, at(20, 30) + L"\n" + at(120, 30) + L"\n\n");
        EXPECT_EQ(
            run(ROW_GCLINE, at(c.fromX, 31) + L"\n" + at(c.toX, 29) + L"\n" + at(70, 5) + L"\n\n"),
            1)
            << transcript();
        EXPECT_EQ(changeOps(), kLineChanged);
        const std::string line = "(&REDIT_LINE_SOURCE(&aHandleLine))";
        ASSERT_EQ(values("G_LINE_X1" + line).size(), 2u);
        EXPECT_NEAR(number("G_LINE_X1" + line, 1), c.keptX, 1.0);
        EXPECT_NEAR(number("G_LINE_Y1" + line, 1), 30, 1.0);
        EXPECT_EQ(number("G_LINE_X2" + line, 1), 70);
        EXPECT_EQ(number("G_LINE_Y2" + line, 1), 5);
        // The pick measures the width; the redraw uses it.
        EXPECT_EQ(values("REDIT_LINE_WIDTH(&aHandleLine)"),
                  (std::vector<std::string>{"0", values("REDIT_LINE_WIDTH(&aHandleLine)").back()}));
        EXPECT_GE(number("REDIT_LINE_WIDTH(&aHandleLine)", 1), 3);
        Rows after = engineRows();
        EXPECT_EQ(pictureDiff(hostRows(), after, width), "");
        EXPECT_FALSE(inkAt(after, c.clearedX, 30));
        int midX = (int)((c.keptX + 70) / 2);
        EXPECT_TRUE(inkAt(after, midX, 17) || inkAt(after, midX, 18)) << midX;
        EXPECT_TRUE(inkAt(after, (int)c.keptX, 30));
        EXPECT_EQ(drainAnswers(), 0);
        blankPicture();
    }
}

// The arc keeps the end nearer the first typed point and passes through the new second and
// end points; the circle shows the fitted radius and takes a new one about the fitted centre.
TEST_F(ChangeCommands, ArcAndCircleChangeTheFittedStroke) {
    drawStroke(ROW_GARC, at(40, 40) + L"\n" + at(60, 20) + L"\n" + at(80, 40) + L"\n");
    EXPECT_TRUE(inkAt(drawn, 60, 20));
    // First typed point next to the left end: the left end stays; the arc now bulges down.
    EXPECT_EQ(run(ROW_GCARC, at(41, 40) + L"\n" + at(60, 21) + L"\n" + at(79, 40) + L"\n" +
                                 at(60, 60) + L"\n" + at(80, 41) + L"\n\n"),
              1)
        << transcript();
    EXPECT_EQ(changeOps(),
              concat({kPick, {"REDIT_ARC", "REDIT_ERASE", "REDIT_ARC", "REDIT_APPLY"}}));
    Rows after = engineRows();
    EXPECT_FALSE(inkAt(after, 60, 20));
    EXPECT_TRUE(inkAt(after, 60, 59) || inkAt(after, 60, 60) || inkAt(after, 60, 61));
    EXPECT_TRUE(inkAt(after, 40, 40) || inkAt(after, 41, 40));
    EXPECT_TRUE(says("New second point: ") && says("New end point: ")) << transcript();
    blankPicture();

    drawStroke(ROW_GCIRCLE, at(100, 30) + L"\n" + at(115, 30) + L"\n");
    EXPECT_EQ(run(ROW_GCCIRCLE,
                  at(115, 30) + L"\n" + at(85, 30) + L"\n" + at(100, 15) + L"\n" + L"0.1\n\n"),
              1)
        << transcript();
    EXPECT_EQ(changeOps(),
              concat({kPick, {"REDIT_CIRCLE", "REDIT_ERASE", "REDIT_CIRCLE", "REDIT_APPLY"}}));
    EXPECT_TRUE(says("\nRadius of the raster circle: 0.15")) << transcript();
    const std::string circle = "(&REDIT_CIRCLE_SOURCE(&aHandleCircle))";
    EXPECT_NEAR(number("G_CIRC_RADIUS" + circle, 1), 10, 1e-6);
    EXPECT_NEAR(number("G_CIRC_XCENTER" + circle, 1), 100, 0.5);
    after = engineRows();
    EXPECT_FALSE(inkAt(after, 115, 30));
    EXPECT_TRUE(inkAt(after, 110, 30));
    blankPicture();

    // The two-point circle: the diameter's ends.
    drawStroke(ROW_GCIRCLE, at(100, 30) + L"\n" + at(115, 30) + L"\n");
    EXPECT_EQ(run(ROW_GCCIRCLE2P, at(85, 30) + L"\n" + at(115, 30) + L"\n" + L"0.05\n\n"), 1)
        << transcript();
    EXPECT_EQ(changeOps(),
              concat({kPick, {"REDIT_CIRCLE", "REDIT_ERASE", "REDIT_CIRCLE", "REDIT_APPLY"}}));
    EXPECT_NEAR(number("G_CIRC_RADIUS" + circle, 1), 5, 1e-6);
}

// A refused change cancels the pick and leaves the picture; a redraw the engine refuses (its
// memory failing at the n-th allocation after the new end is typed) is reported and undone,
// the old stroke back pixel for pixel.
TEST_F(ChangeCommands, RefusedOrFailedChangesLeaveTheStroke) {
    const std::wstring line = at(22, 30) + L"\n" + at(118, 30) + L"\n";
    drawStroke(ROW_GLINE, at(20, 30) + L"\n" + at(120, 30) + L"\n\n");
    EXPECT_EQ(run(ROW_GCLINE, line + L"^C\n\n"), 1) << transcript();
    EXPECT_EQ(changeOps(), concat({kPick, {"REDIT_LINE", "REDIT_CANCEL"}}));
    EXPECT_EQ(pictureDiff(engineRows(), drawn, width), "");
    EXPECT_EQ(pictureDiff(hostRows(), drawn, width), "");

    const Ops undone = concat({kPick, {"REDIT_LINE", "REDIT_ERASE", "REDIT_LINE", "REDIT_UNDO"}});
    bool found = false;
    for (g_failAt = 1; g_failAt < 40 && !found; g_failAt++) {
        SCOPED_TRACE(g_failAt);
        int result = run(ROW_GCLINE, line + L"'ZFAILAT\n" + at(70, 5) + L"\n\n");
        heapFailAfter(0);
        EXPECT_EQ(result, 1) << transcript();
        // The undo then reads the engine's status to redraw the host image.
        Ops ops = changeOps();
        if (ops.size() < undone.size() || !std::equal(undone.begin(), undone.end(), ops.begin())) {
            blankPicture();
            drawStroke(ROW_GLINE, at(20, 30) + L"\n" + at(120, 30) + L"\n\n");
            continue;
        }
        found = true;
        EXPECT_TRUE(says(narrow(GetPrompt(kPromptEngineMemory)))) << transcript();
        EXPECT_EQ(pictureDiff(engineRows(), drawn, width), "");
        EXPECT_EQ(pictureDiff(hostRows(), drawn, width), "");
        EXPECT_EQ(drainAnswers(), 0);
    }
    EXPECT_TRUE(found);
}

std::string shapeOffer(int option);

// GCHANGE: the shape by keyword (the first prompt its own while the shape is not the last
// one), asked again after Enter's change; Enter after a change answers 1, cancel 0; the last
// shape is offered by name next time.
TEST_F(ChangeCommands, ChangeSwitchesShapeByKeyword) {
    drawStroke(ROW_GCIRCLE, at(100, 30) + L"\n" + at(115, 30) + L"\n");
    EXPECT_EQ(run(ROW_GCHANGE, L"Circle\n" + at(115, 30) + L"\n" + at(85, 30) + L"\n" +
                                   at(100, 15) + L"\n0.1\n"),
              1)
        << transcript();
    EXPECT_EQ(changeOps(),
              concat({kPick, {"REDIT_CIRCLE", "REDIT_ERASE", "REDIT_CIRCLE", "REDIT_APPLY"}}));
    EXPECT_TRUE(says(shapeOffer(2))) << transcript();
    EXPECT_TRUE(says("First point of the circle: ")) << transcript();
    EXPECT_EQ(drainAnswers(), 0);
    // The circle is now the last shape, offered by name; cancel answers 0 with nothing done.
    EXPECT_EQ(run(ROW_GCHANGE, L"^C\n"), 0);
    EXPECT_TRUE(says(shapeOffer(4))) << transcript();
    EXPECT_TRUE(changeOps().empty());
    // Enter with no change: 1.
    EXPECT_EQ(run(ROW_GCHANGE, L"\n"), 1);
    EXPECT_TRUE(changeOps().empty());
    // Three points on one line are no circle: asked again, then Enter.
    EXPECT_EQ(run(ROW_GCHANGE, at(10, 10) + L"\n" + at(20, 10) + L"\n" + at(30, 10) + L"\n\n"), 1)
        << transcript();
    EXPECT_TRUE(changeOps().empty());
    EXPECT_EQ(drainAnswers(), 0);
    // Switching twice before giving the line.
    blankPicture();
    drawStroke(ROW_GLINE, at(20, 30) + L"\n" + at(120, 30) + L"\n\n");
    EXPECT_EQ(run(ROW_GCHANGE,
                  L"Arc\nLine\n" + at(22, 30) + L"\n" + at(118, 30) + L"\n" + at(70, 5) + L"\n"),
              1)
        << transcript();
    EXPECT_EQ(changeOps(), kLineChanged);
    EXPECT_TRUE(says("First point of the arc: ")) << transcript();
    EXPECT_TRUE(says("First point of the line: ")) << transcript();
}

std::string shapeOffer(int option) {
    wchar_t text[256];
    swprintf(text, 256, GetPrompt(112), KeywordName(frame().keywords.selectionOptions, option));
    return narrow(text);
}

// The installed commands run their bodies instead of the not-built answer.
TEST_F(ChangeCommands, TheFiveCommandsRunTheirBodies) {
    for (const wchar_t* command : {L"GCHANGE", L"GCLINE", L"GCARC", L"GCCIRCLE", L"GCCIRCLE2P"}) {
        SCOPED_TRACE(narrow(command));
        host->clearTranscript();
        host->run(std::wstring(command) + L"\n^C\n");
        EXPECT_FALSE(says("not available yet")) << transcript();
        EXPECT_TRUE(says("Select raster by") || says("First point of the")) << transcript();
    }
}

} // namespace
