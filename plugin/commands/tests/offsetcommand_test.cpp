// GOFFSET through the stand-in host with the real engine, on strokes drawn into the scan: the
// copy of a line read from the engine's trace journal (its two points) for the side rules,
// the axis shortcut and through points; arcs and circles redrawn at the new radius with the
// measured width; refusals asked again; engine errors reported with the loop going on.
#include "commands/commandmemory.h"
#include "commands/drawcommands.h"
#include "commands/promptids.h"

#include "editfixture.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Ops = std::vector<std::string>;

// 128 pixels an inch: pixel positions are exact binary fractions in drawing units, so a
// point typed on a line lies on it exactly.
constexpr float kDpi = 128;

// A stroke 3 pixels wide from (x0, y0) to (x1, y1).
void thickLine(Rows& rows, double x0, double y0, double x1, double y1) {
    int steps = (int)std::ceil(std::hypot(x1 - x0, y1 - y0)) * 2;
    for (int i = 0; i <= steps; i++) {
        int x = (int)std::lround(x0 + (x1 - x0) * i / steps);
        int y = (int)std::lround(y0 + (y1 - y0) * i / steps);
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                setInk(rows, x + dx, y + dy);
    }
}

void ring(Rows& rows, double cx, double cy, double radius) {
    for (int y = 0; y < (int)rows.size(); y++)
        for (int x = 0; x < (int)rows[0].size() * 8; x++)
            if (std::fabs(std::hypot(x - cx, y - cy) - radius) <= 1.5) setInk(rows, x, y);
}

// Four lines apart: rising and falling on the picture, nearly vertical, nearly horizontal;
// and one ring.
Rows strokes() {
    Rows rows(256, std::vector<uint8_t>(32, 0));
    thickLine(rows, 20, 100, 100, 20);   // rising
    thickLine(rows, 140, 20, 220, 100);  // falling
    thickLine(rows, 40, 140, 45, 240);   // nearly vertical
    thickLine(rows, 100, 200, 230, 206); // nearly horizontal
    ring(rows, 170, 140, 30);
    return rows;
}

const Ops kLineCopied = {"REDIT_PICK_SELECT", "REDIT_ADD", "REDIT_LINE", "REDIT_COPY",
                         "REDIT_CLEAR"};
const Ops kCircleRedrawn = {
    "REDIT_PICK_SELECT",     "REDIT_ADD",    "REDIT_CIRCLE",        "REDIT_UNPICK",
    "REDIT_BEGIN_RASTERIZE", "REDIT_CIRCLE", "REDIT_END_RASTERIZE", "REDIT_CLEAR"};

class OffsetCommand : public EditSession {
  protected:
    void SetUp() override {
        EditSession::SetUp();
        activate(strokes(), 256, kDpi);
    }
    static std::wstring length(double pixels) {
        wchar_t text[64];
        swprintf(text, 64, L"%.9g", PixelToUcsLength(pixels));
        return text;
    }
    std::wstring line(double x0, double y0, double x1, double y1) {
        return at(x0, y0) + L"\n" + at(x1, y1) + L"\n";
    }
    // The points of the i-th copy, in pixels.
    GeoPoint copyPoint(const char* field, size_t i = 0) const {
        std::string p = point("aHandleCopy", field, i);
        GeoPoint out = {-1e300, -1e300};
        if (!p.empty()) std::sscanf(p.c_str(), "%lf,%lf", &out.x, &out.y);
        return out;
    }
    Ops ops() {
        journal();
        return editOperations();
    }
    bool says(const std::string& text) const {
        return transcript().find(text) != std::string::npos;
    }
};

constexpr double kHalfRoot2 = 0.70710678118654752;

// Distance mode on lines: the offset across the line toward the side point, the y part
// negated when x and y grow together on the picture and the side swapped when they grow
// together in the drawing; ends closer than 10 pixels across move straight along the other
// axis; a side point on the line copies the line onto itself.
TEST_F(OffsetCommand, LineOffsetTowardTheSidePoint) {
    const double d = 20, s = d * kHalfRoot2;
    struct Case {
        const char* name;
        double x0, y0, x1, y1; // the typed line, pixels
        double sideX, sideY;
        double offsetX, offsetY; // POINT2 - POINT1
    } cases[] = {
        {"rising, side up-left", 20, 100, 100, 20, 20, 20, -s, -s},
        {"rising, side down-right", 20, 100, 100, 20, 100, 100, s, s},
        {"rising typed backwards, side up-left", 100, 20, 20, 100, 20, 20, -s, -s},
        {"falling, side up-right", 140, 20, 220, 100, 220, 20, s, -s},
        {"falling, side down-left", 140, 20, 220, 100, 140, 100, -s, s},
        {"falling typed backwards, side down-left", 220, 100, 140, 20, 140, 100, -s, s},
        {"nearly vertical, side right", 40, 140, 45, 240, 80, 150, d, 0},
        {"nearly vertical, side left", 45, 240, 40, 140, 10, 150, -d, 0},
        {"nearly horizontal, side below", 100, 200, 230, 206, 120, 230, 0, d},
        {"nearly horizontal, side above", 230, 206, 100, 200, 120, 180, 0, -d},
        {"side point on the line", 20, 100, 100, 20, 60, 60, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(ROW_GOFFSET, length(d) + L"\n" + line(c.x0, c.y0, c.x1, c.y1) +
                                       at(c.sideX, c.sideY) + L"\n\n"),
                  1)
            << transcript();
        EXPECT_EQ(drainAnswers(), 0);
        EXPECT_EQ(ops(), kLineCopied) << transcript();
        GeoPoint p1 = copyPoint("REDIT_COPY_POINT1"), p2 = copyPoint("REDIT_COPY_POINT2");
        EXPECT_NEAR(p1.x, c.x0, 1e-6);
        EXPECT_NEAR(p1.y, c.y0, 1e-6);
        EXPECT_NEAR(p2.x - p1.x, c.offsetX, 1e-5);
        EXPECT_NEAR(p2.y - p1.y, c.offsetY, 1e-5);
    }
}

// The copy lands on the picture: the rising line moved 20 pixels up-left, the original kept.
TEST_F(OffsetCommand, LineCopyInksTheOffsetStroke) {
    Rows before = engineRows();
    ASSERT_FALSE(inkAt(before, 46, 46));
    EXPECT_EQ(run(ROW_GOFFSET, length(20) + L"\n" + line(20, 100, 100, 20) + at(20, 20) + L"\n\n"),
              1)
        << transcript();
    Rows after = engineRows();
    EXPECT_TRUE(inkAt(after, 60, 60));                         // the original
    EXPECT_TRUE(inkAt(after, 46, 46) || inkAt(after, 46, 45)); // 60 - 14.1
    EXPECT_EQ(pictureDiff(hostRows(), after, width), "");
}

// Through mode on lines: the copy starts at the foot of the perpendicular from the point and
// reaches the point itself, on oblique, horizontal and vertical lines alike.  Enter at the
// first distance question of a run is through mode.
TEST_F(OffsetCommand, LineThroughAPoint) {
    struct Case {
        const char* name;
        std::wstring mode;
        double x0, y0, x1, y1;
        double px, py;
        double footX, footY;
    } cases[] = {
        {"Enter at the first question, rising", L"\n", 20, 100, 100, 20, 30, 30, 60, 60},
        {"keyword, falling", L"T\n", 140, 20, 220, 100, 200, 20, 170, 50},
        {"keyword, horizontal", L"T\n", 100, 200, 230, 200, 150, 170, 150, 200},
        {"keyword, horizontal, below", L"T\n", 100, 200, 230, 200, 150, 230, 150, 200},
        {"keyword, vertical", L"T\n", 42, 140, 42, 240, 10, 180, 42, 180},
        {"keyword, vertical, right", L"T\n", 42, 140, 42, 240, 80, 180, 42, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RememberedAnswers().stroke = StrokeCommandsState();
        EXPECT_EQ(
            run(ROW_GOFFSET, c.mode + line(c.x0, c.y0, c.x1, c.y1) + at(c.px, c.py) + L"\n\n"), 1)
            << transcript();
        EXPECT_EQ(drainAnswers(), 0);
        EXPECT_TRUE(says(narrow(GetPrompt(kPromptOffsetDistance)))) << transcript();
        EXPECT_TRUE(says(narrow(GetPrompt(kPromptOffsetThrough)))) << transcript();
        EXPECT_EQ(ops(), kLineCopied) << transcript();
        GeoPoint p1 = copyPoint("REDIT_COPY_POINT1"), p2 = copyPoint("REDIT_COPY_POINT2");
        EXPECT_NEAR(p1.x, c.footX, 1e-5);
        EXPECT_NEAR(p1.y, c.footY, 1e-5);
        EXPECT_NEAR(p2.x, c.px, 1e-5);
        EXPECT_NEAR(p2.y, c.py, 1e-5);
    }
}

// Arcs and circles are drawn again about the typed centre with the width the pick measured:
// radius + d toward a side point outside, radius - d inside; an offset at or beyond the
// centre and a through point nearer than 10 pixels are refused with prompt 678 and asked
// again.
TEST_F(OffsetCommand, CircleRedrawnAtTheNewRadius) {
    // Three points of the ring (centre 170,140, radius 30) after the circle keyword.
    const std::wstring circle =
        L"Circle\n" + at(140, 140) + L"\n" + at(170, 110) + L"\n" + at(200, 140) + L"\n";
    struct Case {
        const char* name;
        std::wstring mode, points; // the distance answer; the side or through points
        double radius;
        int refusals;
    } cases[] = {
        {"outside", length(10), at(170, 60) + L"\n", 40, 0},
        {"on the stroke", length(10), at(200, 140) + L"\n", 40, 0},
        {"inside", length(10), at(170, 125) + L"\n", 20, 0},
        {"inside by the radius", length(30), at(170, 125) + L"\n" + at(170, 60) + L"\n", 60, 1},
        {"inside beyond the centre", length(45),
         at(170, 125) + L"\n" + at(171, 139) + L"\n" + at(230, 140) + L"\n", 75, 2},
        {"through", L"T", at(170, 190) + L"\n", 50, 0},
        {"through near the centre", L"T", at(175, 145) + L"\n" + at(180, 140) + L"\n", 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RememberedAnswers().stroke = StrokeCommandsState();
        EXPECT_EQ(run(ROW_GOFFSET, c.mode + L"\n" + circle + c.points + L"\n"), 1) << transcript();
        EXPECT_EQ(drainAnswers(), 0);
        EXPECT_EQ(ops(), kCircleRedrawn) << transcript();
        const std::string f = "(&REDIT_CIRCLE_SOURCE(&aHandleCircle))";
        ASSERT_EQ(values("G_CIRC_RADIUS" + f).size(), 2u);
        EXPECT_NEAR(number("G_CIRC_RADIUS" + f, 0), 30, 1e-6);
        EXPECT_NEAR(number("G_CIRC_RADIUS" + f, 1), c.radius, 1e-6);
        EXPECT_NEAR(number("G_CIRC_XCENTER" + f, 1), 170, 1e-6);
        EXPECT_NEAR(number("G_CIRC_YCENTER" + f, 1), 140, 1e-6);
        EXPECT_EQ(number("REDIT_CIRCLE_WIDTH(&aHandleCircle)", 0), 0);
        EXPECT_GE(number("REDIT_CIRCLE_WIDTH(&aHandleCircle)", 1), 2);
        size_t refusals = 0;
        const std::string refusal = "\n" + narrow(GetPrompt(kPromptOffsetInsideOut));
        for (size_t at = transcript().find(refusal); at != std::string::npos;
             at = transcript().find(refusal, at + 1))
            refusals++;
        EXPECT_EQ(refusals, (size_t)c.refusals) << transcript();
    }
}

// An arc keeps its start and end angles at the new radius.
TEST_F(OffsetCommand, ArcKeepsItsAngles) {
    const std::wstring arc =
        L"Arc\n" + at(140, 140) + L"\n" + at(170, 110) + L"\n" + at(200, 140) + L"\n";
    EXPECT_EQ(run(ROW_GOFFSET, length(12) + L"\n" + arc + at(150, 135) + L"\n\n"), 1)
        << transcript();
    EXPECT_EQ(drainAnswers(), 0);
    EXPECT_EQ(ops(),
              (Ops{"REDIT_PICK_SELECT", "REDIT_ADD", "REDIT_ARC", "REDIT_UNPICK",
                   "REDIT_BEGIN_RASTERIZE", "REDIT_ARC", "REDIT_END_RASTERIZE", "REDIT_CLEAR"}))
        << transcript();
    const std::string f = "(&REDIT_ARC_SOURCE(&aHandleArc))";
    EXPECT_NEAR(number("G_ARC_RADIUS" + f, 1), 18, 1e-6);
    EXPECT_EQ(values("G_ARC_STANGLE" + f).at(1), values("G_ARC_STANGLE" + f).at(0));
    EXPECT_EQ(values("G_ARC_ENDANGLE" + f).at(1), values("G_ARC_ENDANGLE" + f).at(0));
    EXPECT_GE(number("REDIT_ARC_WIDTH(&aHandleArc)", 1), 2);
}

// The redrawn circle is on the picture beside the old one.
TEST_F(OffsetCommand, CircleRedrawInksTheNewRing) {
    const std::wstring circle =
        L"Circle\n" + at(140, 140) + L"\n" + at(170, 110) + L"\n" + at(200, 140) + L"\n";
    ASSERT_FALSE(inkAt(engineRows(), 170, 155));
    EXPECT_EQ(run(ROW_GOFFSET, length(15) + L"\n" + circle + at(170, 130) + L"\n\n"), 1)
        << transcript();
    Rows after = engineRows();
    EXPECT_TRUE(inkAt(after, 170, 155) && inkAt(after, 155, 140) && inkAt(after, 185, 140));
    EXPECT_TRUE(inkAt(after, 170, 170)); // the old ring stays
    EXPECT_EQ(pictureDiff(hostRows(), after, width), "");
}

// The distance and shape are offered again: the kept distance in prompt 673, Enter taking it,
// the through keyword storing through mode for the next run; a negative distance is refused by
// the input and asked again.
TEST_F(OffsetCommand, DistanceAndShapeAreKept) {
    const std::wstring rising = line(20, 100, 100, 20) + at(20, 20) + L"\n";
    EXPECT_EQ(run(ROW_GOFFSET, L"-" + length(20) + L"\n" + length(20) + L"\n" + rising + L"\n"), 1)
        << transcript();
    EXPECT_EQ(drainAnswers(), 0);
    EXPECT_EQ(ops(), kLineCopied) << transcript();
    wchar_t kept[256];
    swprintf(kept, 256, GetPrompt(kPromptOffsetDistanceKept), PixelToUcsLength(20));
    // Enter keeps the distance: the same copy again.
    EXPECT_EQ(run(ROW_GOFFSET, L"\n" + rising + L"\n"), 1) << transcript();
    EXPECT_TRUE(says(narrow(kept))) << transcript();
    EXPECT_EQ(ops(), kLineCopied) << transcript();
    EXPECT_NEAR(copyPoint("REDIT_COPY_POINT2").x, 20 - 20 * kHalfRoot2, 1e-5);
    // The circle becomes the shape offered first; through mode is kept.
    const std::wstring circle =
        L"Circle\n" + at(140, 140) + L"\n" + at(170, 110) + L"\n" + at(200, 140) + L"\n";
    EXPECT_EQ(run(ROW_GOFFSET, L"T\n" + circle + at(170, 190) + L"\n\n"), 1) << transcript();
    EXPECT_EQ(run(ROW_GOFFSET, L"\n" + at(140, 140) + L"\n" + at(170, 110) + L"\n" + at(200, 140) +
                                   L"\n" + at(170, 195) + L"\n\n"),
              1)
        << transcript();
    EXPECT_TRUE(says(narrow(GetPrompt(kPromptOffsetDistance)))) << transcript();
    wchar_t offer[256];
    zwSnwprintf(offer, 256, GetPrompt(kPromptChangeSelectBy),
                KeywordName(frame().keywords.selectionOptions, 4));
    EXPECT_TRUE(says(narrow(offer))) << transcript();
    EXPECT_EQ(ops(), kCircleRedrawn) << transcript();
    EXPECT_NEAR(number("G_CIRC_RADIUS(&REDIT_CIRCLE_SOURCE(&aHandleCircle))", 1), 55, 1e-6);
}

// Several strokes in one command, each committed by itself; a refused side point or a cancel
// ends the command with 0 and the selection cancelled; a refused distance asks nothing more.
TEST_F(OffsetCommand, LoopAndRefusals) {
    const std::wstring rising = line(20, 100, 100, 20);
    const std::wstring falling = line(140, 20, 220, 100);
    EXPECT_EQ(run(ROW_GOFFSET, length(20) + L"\n" + rising + at(20, 20) + L"\n" + falling +
                                   at(220, 20) + L"\n\n"),
              1)
        << transcript();
    Ops twice = kLineCopied;
    twice.insert(twice.end(), kLineCopied.begin(), kLineCopied.end());
    EXPECT_EQ(ops(), twice);

    struct Case {
        const char* name;
        std::wstring answers;
        Ops ops;
    } cases[] = {
        {"Enter at the side point",
         length(20) + L"\n" + rising + L"\n",
         {"REDIT_PICK_SELECT", "REDIT_ADD", "REDIT_LINE", "REDIT_CANCEL"}},
        {"cancel at the through point",
         L"T\n" + rising + L"^C\n",
         {"REDIT_PICK_SELECT", "REDIT_ADD", "REDIT_LINE", "REDIT_CANCEL"}},
        {"cancel at the shape", length(20) + L"\n^C\n", {}},
        {"cancel at the distance", L"^C\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(ROW_GOFFSET, c.answers), 0) << transcript();
        EXPECT_EQ(drainAnswers(), 0);
        EXPECT_EQ(ops(), c.ops) << transcript();
    }
}

// An engine error of the copy or the redraw is reported and the next stroke is still asked;
// an engine error of the pick ends the command.
TEST_F(OffsetCommand, EngineErrorsAreReported) {
    const std::string memory = narrow(GetPrompt(kPromptEngineMemory));
    const std::wstring rising = line(20, 100, 100, 20);
    const std::wstring circle =
        L"Circle\n" + at(140, 140) + L"\n" + at(170, 110) + L"\n" + at(200, 140) + L"\n";
    EXPECT_EQ(run(ROW_GOFFSET, length(20) + L"\n" + rising + L"'ZFAIL\n" + at(20, 20) + L"\n" +
                                   rising + at(20, 20) + L"\n\n"),
              1)
        << transcript();
    EXPECT_TRUE(says(memory)) << transcript();
    Ops got = ops();
    EXPECT_EQ(std::count(got.begin(), got.end(), "REDIT_COPY"), 2) << transcript();
    EXPECT_EQ(std::count(got.begin(), got.end(), "REDIT_CLEAR"), 1) << transcript();

    EXPECT_EQ(run(ROW_GOFFSET, L"\n" + circle + L"'ZFAIL\n" + at(170, 60) + L"\n" + at(140, 140) +
                                   L"\n" + at(170, 110) + L"\n" + at(200, 140) + L"\n" +
                                   at(170, 60) + L"\n\n"),
              1)
        << transcript();
    EXPECT_TRUE(says(memory)) << transcript();
    got = ops();
    EXPECT_EQ(std::count(got.begin(), got.end(), "REDIT_PICK_SELECT"), 2) << transcript();
    EXPECT_EQ(std::count(got.begin(), got.end(), "REDIT_END_RASTERIZE"), 1) << transcript();
    EXPECT_EQ(std::count(got.begin(), got.end(), "REDIT_CLEAR"), 1) << transcript();

    // The pick itself failing ends the command.
    EXPECT_EQ(run(ROW_GOFFSET, L"\nLine\n" + at(20, 100) + L"\n'ZFAIL\n" + at(100, 20) + L"\n"), 0)
        << transcript();
    EXPECT_TRUE(says(memory)) << transcript();
    EXPECT_EQ(drainAnswers(), 0);
    got = ops();
    EXPECT_EQ(std::count(got.begin(), got.end(), "REDIT_COPY"), 0) << transcript();
    EXPECT_EQ(got.back(), "REDIT_CANCEL") << transcript();
}

// The command runs its body instead of the not-built answer.
TEST_F(OffsetCommand, TheCommandRunsItsBody) {
    host->clearTranscript();
    host->run(L"GOFFSET\n^C\n");
    EXPECT_FALSE(says("not available yet")) << transcript();
    EXPECT_TRUE(says(narrow(GetPrompt(kPromptOffsetDistance)))) << transcript();
}

} // namespace
