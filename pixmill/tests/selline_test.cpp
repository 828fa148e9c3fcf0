/*
 * Line, circle and arc selection on synthetic strokes: what is selected, the fitted shapes and
 * widths, crossings, strokes near the picture's edge, and every way of failing (no stroke,
 * a selection that records undo, memory running out), each of which must leave the selection
 * empty and in its own orientation and the source as it was.
 */
#include "selref.h"

#include <cmath>

#include "rastdraw.h"
#include "selband.h"

using namespace refmodel;
using namespace selref;

namespace {

/* Selected pixels that are not in ref, and pixels of ref that are not selected. */
long long extra(const Bitmap& sel, const Bitmap& ref) {
    long long n = 0;
    for (int y = 0; y < sel.rows; y++)
        for (int x = 0; x < sel.columns; x++)
            n += sel.get(x, y) && !ref.get(x, y);
    return n;
}
long long missing(const Bitmap& sel, const Bitmap& ref) {
    return extra(ref, sel);
}

struct LinePick {
    int result;
    int32_t x1, y1, x2, y2;
    int16_t width;
    Bitmap selection;
};

LinePick pickLine(const Bitmap& b, int x1, int y1, int x2, int y2, int type = 0, int mode = 0,
                  int width = 0) {
    PicturePtr src(toPicture(b)), sel = whitePicture(b.rows, b.columns);
    LinePick p{};
    p.result = SelectLineTPicture(src.get(), sel.get(), x1, y1, x2, y2, type, mode, width, &p.x1,
                                  &p.y1, &p.x2, &p.y2, &p.width);
    p.selection = fromPicture(sel.get());
    EXPECT_EQ(sel->rows, uint32_t(b.rows));
    EXPECT_EQ(sel->columns, uint32_t(b.columns));
    EXPECT_TRUE(samePixels(src.get(), b));
    return p;
}

/* A vertical stroke 5 pixels wide, rows 100..300, and the same stroke lying down. */
TEST(LineSelection, StraightStrokes) {
    RastHeapScope heap;
    Bitmap v(400, 300), h(300, 400);
    v.fillRect(100, 100, 104, 300, 1);
    h.fillRect(100, 100, 300, 104, 1);
    struct Case {
        const char* name;
        const Bitmap& b;
        int x1, y1, x2, y2, type, mode;
        int ex1, ey1, ex2, ey2;
    } cases[] = {
        {"given by its ends", v, 102, 100, 102, 300, 0, 0, 102, 103, 102, 297},
        {"given upside down", v, 102, 300, 102, 100, 0, 0, 102, 103, 102, 297},
        {"given 10 rows beyond its ends", v, 102, 90, 102, 310, 0, 0, 102, 103, 102, 297},
        {"closing pinholes first", v, 102, 90, 102, 310, 0, 1, 102, 103, 102, 297},
        {"lying down", h, 100, 102, 300, 102, 0, 0, 103, 102, 297, 102},
        {"lying down, given right to left", h, 300, 102, 100, 102, 0, 0, 103, 102, 297, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinePick p = pickLine(c.b, c.x1, c.y1, c.x2, c.y2, c.type, c.mode);
        EXPECT_EQ(p.result, 1);
        EXPECT_EQ(p.width, 6); // one more than the run width 5
        EXPECT_EQ((std::vector<int>{p.x1, p.y1, p.x2, p.y2}),
                  (std::vector<int>{c.ex1, c.ey1, c.ex2, c.ey2}));
        EXPECT_TRUE(p.selection == c.b);
    }
}

/* The end types.  Type 1 reaches past the rest runs beyond the stroke's end stretches; type 2
 * needs rest runs where the given segment ends (a clean stroke gives it none: no line, no
 * code), and an end whose rows hold no rest runs is the given end point.  Pixels beside the
 * stroke never come along. */
TEST(LineSelection, EndTypes) {
    RastHeapScope heap;
    Bitmap stroke(400, 300);
    stroke.fillRect(100, 100, 104, 300, 1);
    Bitmap capped = stroke; // wide blocks on both ends, as arrow heads or terminals
    capped.fillRect(90, 90, 114, 99, 1);
    capped.fillRect(90, 301, 114, 310, 1);
    Bitmap ticked = stroke; // one wide run on the first given row only
    ticked.fillRect(85, 90, 119, 90, 1);
    struct Case {
        const char* name;
        const Bitmap& b;
        int type, result;
        int ey1, ey2; // the reported rows; the stroke's column is 102
    } cases[] = {
        {"clean, type 1", stroke, 1, 1, 102, 298},
        {"clean, type 2", stroke, 2, 0, 0, 0},
        {"capped, type 1", capped, 1, 1, 92, 308},
        {"capped, type 2", capped, 2, 1, 93, 307},
        {"ticked, type 2: the far end is the given one", ticked, 2, 1, 93, 310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog log;
        const LinePick p = pickLine(c.b, 102, 90, 102, 310, c.type);
        ASSERT_EQ(p.result, c.result);
        if (!c.result) {
            EXPECT_TRUE(log.empty());
            EXPECT_EQ(p.selection.count(), 0);
            continue;
        }
        EXPECT_EQ(p.width, 6);
        EXPECT_EQ((std::vector<int>{p.x1, p.y1, p.x2, p.y2}),
                  (std::vector<int>{102, c.ey1, 102, c.ey2}));
        EXPECT_TRUE(p.selection == stroke);
    }
}

/* A slanted stroke: the fitted line follows it and the width is measured across it. */
TEST(LineSelection, SlantedStroke) {
    RastHeapScope heap;
    Bitmap b(500, 500);
    for (int y = 50; y <= 450; y++)
        b.fillRect(100 + (y - 50) / 2, y, 106 + (y - 50) / 2, y, 1);
    const LinePick p = pickLine(b, 103, 50, 303, 450);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(extra(p.selection, b), 0);
    EXPECT_LT(missing(p.selection, b), 60);
    // 7 columns along a row are about 7 * 2 / sqrt(5) = 6.3 pixels across, plus one
    EXPECT_NEAR(p.width, 7, 1);
    EXPECT_NEAR(p.x1, 103 + (p.y1 - 50) / 2, 2);
    EXPECT_NEAR(p.x2, 103 + (p.y2 - 50) / 2, 2);
}

/* A line crossed at right angles by a stroke of the same width, and a line that another
 * stroke joins from one side.  The crossing stroke stays whole: nothing of it outside the
 * line's columns is selected, and where it covers the line the pixels are left to it, so
 * that removing the selection does not cut it.  A joining stroke gives the line back part of
 * the junction, rebuilt from the line's straight edge. */
TEST(LineSelection, RightAngleCrossingAndJunction) {
    RastHeapScope heap;
    for (int joining = 0; joining <= 1; joining++) {
        SCOPED_TRACE(joining ? "joining" : "crossing");
        Bitmap line(400, 400), b;
        line.fillRect(100, 50, 104, 350, 1);
        b = line;
        b.fillRect(joining ? 100 : 20, 200, 380, 204, 1);
        const LinePick p = pickLine(b, 102, 50, 102, 350);
        ASSERT_EQ(p.result, 1);
        EXPECT_EQ(p.width, 6);
        EXPECT_EQ(extra(p.selection, line), 0);
        Bitmap outsideCrossing = line;
        outsideCrossing.fillRect(100, 200, 104, 204, 0);
        EXPECT_EQ(missing(p.selection, outsideCrossing), 0);
        long long inCrossing = 0;
        for (int y = 200; y <= 204; y++)
            for (int x = 100; x <= 104; x++)
                inCrossing += p.selection.get(x, y);
        if (joining)
            EXPECT_GT(inCrossing, 0);
        else
            EXPECT_EQ(inCrossing, 0);
    }
}

/* A slanted line crossed by three strokes: a shallow diagonal, a horizontal band and a steep
 * diagonal.  Only pixels that touch the line within a run of its width may come along. */
TEST(LineSelection, LineCrossedByThree) {
    RastHeapScope heap;
    Bitmap line(400, 400), b;
    for (int y = 40; y <= 360; y++)
        line.fillRect(100 + (y - 40) / 4, y, 104 + (y - 40) / 4, y, 1);
    b = line;
    for (int k = 0; k < 3; k++)
        b.drawLine(0, 150 + k, 399, 250 + k, 1);
    b.fillRect(0, 300, 399, 303, 1);
    for (int k = 0; k < 2; k++)
        b.drawLine(50 + k, 100, 300 + k, 300, 1);
    const LinePick p = pickLine(b, 102, 40, 182, 360);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.width, 6);
    EXPECT_LE(extra(p.selection, line), 4);
    // everything of the line outside the three crossings' rows is selected
    Bitmap away = line;
    away.fillRect(0, 150, 399, 210, 0);
    away.fillRect(0, 296, 399, 306, 0);
    EXPECT_EQ(missing(p.selection, away), 0);
    // and no pixel of a crossing stroke more than a pixel beside the line
    long long far = 0;
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 400; x++)
            if (p.selection.get(x, y) && !line.get(x, y))
                far += !(x > 0 && line.get(x - 1, y)) && !(x < 399 && line.get(x + 1, y));
    EXPECT_EQ(far, 0);
}

/* Strokes at the picture's edges: the band is clipped, band-local coordinates keep the
 * unclipped origin, and the picture's last row is never read. */
TEST(LineSelection, NearTheEdges) {
    RastHeapScope heap;
    Bitmap b(120, 60);
    b.fillRect(0, 10, 4, 119, 1);
    const LinePick p = pickLine(b, 2, 10, 2, 119);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.width, 6);
    Bitmap unread = b;
    unread.fillRect(0, 119, 59, 119, 0);
    EXPECT_TRUE(p.selection == unread);
}

/* Search widths and the histogram limit. */
TEST(LineSelection, SearchWidthAndThickStrokes) {
    RastHeapScope heap;
    // a stroke 10 pixels beside the given segment is found with a search width of 12, not 3
    Bitmap b(300, 200);
    b.fillRect(110, 50, 114, 250, 1);
    EXPECT_EQ(pickLine(b, 100, 50, 100, 250, 0, 0, 12).result, 1);
    EXPECT_EQ(pickLine(b, 100, 50, 100, 250, 0, 0, 2).result, 0);
    EXPECT_EQ(pickLine(b, 100, 50, 100, 250, 0, 0, -5).result, 0);
    // runs mostly 50 wide: the peak 51 is above 45
    Bitmap thick(300, 200);
    thick.fillRect(75, 50, 124, 250, 1);
    ErrorLog log;
    const LinePick p = pickLine(thick, 100, 50, 100, 250);
    EXPECT_EQ(p.result, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(p.selection.count(), 0);
    // runs of 100 pixels or more are not counted at all: the 5-pixel stroke decides
    Bitmap wide(300, 300);
    wide.fillRect(148, 20, 152, 280, 1);
    wide.fillRect(0, 100, 299, 110, 1);
    EXPECT_EQ(pickLine(wide, 150, 20, 150, 280).width, 6);
}

/* Shapes no stroke can be found for: nothing selected, no error code. */
TEST(LineSelection, NothingFound) {
    RastHeapScope heap;
    Bitmap b(200, 200);
    b.fillRect(50, 50, 54, 150, 1);
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
    } cases[] = {
        {"equal points", 52, 60, 52, 60},
        {"band wholly outside", -500, 10, -400, 30},
        {"band longer than 32767", 52, 0, 52, 40000},
        {"far beyond the 32-bit range", INT32_MAX - 5, 0, INT32_MAX, 3},
        {"nothing black in the band", 150, 20, 150, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog log;
        const LinePick p = pickLine(b, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(p.result, 0);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(p.selection.count(), 0);
    }
}

/* ---- circles and arcs ---- */

Bitmap ring(int rows, int columns, int x, int y, int r, int w) {
    PicturePtr p = whitePicture(rows, columns);
    EXPECT_EQ(DrawCircleTPicture(p.get(), x, y, r, w, 1), 1);
    return fromPicture(p.get());
}

Bitmap arcBand(int rows, int columns, int x, int y, int r, int w, double s, double e) {
    PicturePtr p = whitePicture(rows, columns);
    EXPECT_EQ(DrawArcTPicture(p.get(), x, y, r, w, s, e, 1), 1);
    return fromPicture(p.get());
}

struct CirclePick {
    int result;
    int32_t x, y;
    int16_t r, width;
    Bitmap selection;
};

CirclePick pickCircle(const Bitmap& b, int x, int y, int r, int mode = 0, int width = 0) {
    PicturePtr src(toPicture(b)), sel = whitePicture(b.rows, b.columns);
    CirclePick p{};
    p.result = SelectCircleTPicture(src.get(), sel.get(), x, y, r, mode, width, &p.x, &p.y, &p.r,
                                    &p.width);
    p.selection = fromPicture(sel.get());
    EXPECT_EQ(sel->rows, uint32_t(b.rows));
    EXPECT_TRUE(samePixels(src.get(), b));
    return p;
}

TEST(CircleSelection, RingOfRadius100) {
    RastHeapScope heap;
    const Bitmap b = ring(400, 420, 210, 200, 100, 5);
    struct Case {
        const char* name;
        int x, y, r, mode, width;
    } cases[] = {
        {"given exactly", 210, 200, 100, 0, 0},
        {"given off by two pixels", 212, 199, 101, 0, 0},
        {"given off by four, searched wider", 214, 197, 96, 0, 12},
        {"closing pinholes first", 210, 200, 100, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CirclePick p = pickCircle(b, c.x, c.y, c.r, c.mode, c.width);
        ASSERT_EQ(p.result, 1);
        EXPECT_NEAR(p.x, 210, 1);
        EXPECT_NEAR(p.y, 200, 1);
        EXPECT_NEAR(p.r, 100, 1);
        EXPECT_EQ(p.width, 5);
        EXPECT_TRUE(p.selection == b);
    }
}

/* A ring with a stroke through it: the ring is selected outside the crossings, and nothing
 * of the crossing stroke away from the ring. */
TEST(CircleSelection, CrossedRing) {
    RastHeapScope heap;
    const Bitmap circle = ring(400, 400, 200, 200, 100, 5);
    Bitmap b = circle;
    b.fillRect(0, 198, 399, 202, 1);
    const CirclePick p = pickCircle(b, 200, 200, 100);
    ASSERT_EQ(p.result, 1);
    EXPECT_NEAR(p.r, 100, 1);
    EXPECT_EQ(extra(p.selection, circle), 0);
    Bitmap away = circle;
    away.fillRect(0, 190, 399, 210, 0);
    EXPECT_EQ(missing(p.selection, away), 0);
}

TEST(CircleSelection, SmallRadiusUsesTheWholeDisc) {
    RastHeapScope heap;
    const Bitmap b = ring(200, 200, 100, 100, 18, 3);
    const CirclePick p = pickCircle(b, 100, 100, 18);
    ASSERT_EQ(p.result, 1);
    EXPECT_NEAR(p.r, 18, 1);
    EXPECT_EQ(extra(p.selection, b), 0);
}

TEST(CircleSelection, NothingFound) {
    RastHeapScope heap;
    const Bitmap b = ring(400, 400, 200, 200, 100, 5);
    Bitmap thick(400, 400);
    {
        PicturePtr p = whitePicture(400, 400);
        DrawCircleTPicture(p.get(), 200, 200, 100, 50, 1);
        thick = fromPicture(p.get());
    }
    struct Case {
        const char* name;
        const Bitmap& b;
        int x, y, r;
    } cases[] = {
        {"fit strays more than 30 from a reference point", b, 200, 200, 60},
        {"histogram peak above 45", thick, 200, 200, 100},
        {"band side above 32767", b, 200, 200, 16400},
        {"band outside the picture", b, -1000, 200, 100},
        {"radius 0", b, 200, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog log;
        const CirclePick p = pickCircle(c.b, c.x, c.y, c.r);
        EXPECT_EQ(p.result, 0);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(p.selection.count(), 0);
    }
}

struct ArcPick {
    int result;
    int32_t f[3][2];
    int16_t width;
    Bitmap selection;
};

ArcPick pickArc(const Bitmap& b, const int32_t pts[3][2], int type = 0, int mode = 0) {
    PicturePtr src(toPicture(b)), sel = whitePicture(b.rows, b.columns);
    ArcPick p{};
    p.result = SelectArcTPicture(src.get(), sel.get(), pts, type, mode, 0, p.f, &p.width);
    p.selection = fromPicture(sel.get());
    EXPECT_EQ(sel->rows, uint32_t(b.rows));
    EXPECT_TRUE(samePixels(src.get(), b));
    return p;
}

void arcPoints(double x, double y, double r, double s, double e, int32_t pts[3][2]) {
    const GeoArc arc = {x, y, r, s, e};
    ArcThreePoints(&arc, &pts[0][0], &pts[0][1], &pts[1][0], &pts[1][1], &pts[2][0], &pts[2][1]);
}

/* An arc given counterclockwise and clockwise: the same stroke, reported counterclockwise from
 * where its runs begin to where they end. */
TEST(ArcSelection, ArcBothWays) {
    RastHeapScope heap;
    const Bitmap b = arcBand(400, 400, 200, 200, 100, 5, 0.3, 2.5);
    int32_t ccw[3][2];
    arcPoints(200, 200, 100, 0.3, 2.5, ccw);
    const int32_t cw[3][2] = {
        {ccw[2][0], ccw[2][1]}, {ccw[1][0], ccw[1][1]}, {ccw[0][0], ccw[0][1]}};
    for (int type : {0, 1, 2}) {
        for (int clockwise = 0; clockwise <= 1; clockwise++) {
            SCOPED_TRACE(testing::Message() << "type " << type << (clockwise ? " cw" : " ccw"));
            const ArcPick p = pickArc(b, clockwise ? cw : ccw, type);
            ASSERT_EQ(p.result, 1);
            EXPECT_EQ(p.width, 5);
            EXPECT_EQ(extra(p.selection, b), 0);
            EXPECT_LT(missing(p.selection, b), 20);
            // counterclockwise on the page: the first point is right, the third left
            EXPECT_NEAR(p.f[0][0], ccw[0][0], 3);
            EXPECT_NEAR(p.f[0][1], ccw[0][1], 3);
            EXPECT_NEAR(p.f[2][0], ccw[2][0], 3);
            EXPECT_NEAR(p.f[2][1], ccw[2][1], 3);
            // the middle lies on the fitted circle
            const double d = std::hypot(p.f[1][0] - 200.0, p.f[1][1] - 200.0);
            EXPECT_NEAR(d, 100, 2);
        }
    }
}

/* A short arc leaves some quarters out; an arc whose widened ends meet takes the whole square. */
TEST(ArcSelection, QuartersAndNearlyFullArcs) {
    RastHeapScope heap;
    struct Case {
        const char* name;
        double s, e;
    } cases[] = {
        {"right side only", -0.5 + 6.283185307179586, 0.5},
        {"top quarter", 1.2, 1.9},
        {"nearly full", 0.2, 6.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap b = arcBand(400, 400, 200, 200, 120, 4, c.s, c.e);
        int32_t pts[3][2];
        arcPoints(200, 200, 120, c.s, c.e, pts);
        const ArcPick p = pickArc(b, pts);
        ASSERT_EQ(p.result, 1);
        EXPECT_EQ(extra(p.selection, b), 0);
        EXPECT_LT(missing(p.selection, b), b.count() / 10);
    }
}

/* Points that give no arc: collinear ones, and a middle point on the fitted centre of a small
 * ring (it passes the 30-pixel reference check but has no nearest circle point).  Both fail
 * with the geometry code and an empty selection, never with an unset circle. */
TEST(ArcSelection, CollinearAndDegeneratePoints) {
    RastHeapScope heap;
    const Bitmap arc = arcBand(300, 300, 150, 150, 80, 5, 0.5, 2.0);
    const Bitmap small = ring(200, 200, 100, 100, 25, 3);
    struct Case {
        const char* name;
        const Bitmap& b;
        int32_t pts[3][2];
    } cases[] = {
        {"collinear", arc, {{10, 10}, {20, 20}, {30, 30}}},
        {"middle on the centre", small, {{125, 100}, {100, 100}, {100, 75}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog log;
        const ArcPick p = pickArc(c.b, c.pts);
        EXPECT_EQ(p.result, 0);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().code, RAST_ERR_GEOMETRY);
        EXPECT_EQ(log.last().name, "SelectArcTPicture");
        EXPECT_EQ(p.selection.count(), 0);
    }
}

/* ---- failures ---- */

/* A selection that records undo refuses at its first drawing step, and stays as it was. */
TEST(BandSelections, SelectionRecordingUndo) {
    RastHeapScope heap;
    Bitmap v(400, 300);
    v.fillRect(100, 100, 104, 300, 1);
    const Bitmap c = ring(400, 400, 200, 200, 100, 5);
    const Bitmap a = arcBand(400, 400, 200, 200, 100, 5, 0.3, 2.5);
    int32_t pts[3][2];
    arcPoints(200, 200, 100, 0.3, 2.5, pts);
    for (int kind = 0; kind < 3; kind++) {
        SCOPED_TRACE(kind);
        const Bitmap& b = kind == 0 ? v : kind == 1 ? c : a;
        PicturePtr src(toPicture(b)), sel = whitePicture(b.rows, b.columns);
        ASSERT_EQ(UndoProtectTPicture(sel.get()), 1);
        ErrorLog log;
        int32_t o[6][2];
        int16_t r, w;
        const int result =
            kind == 0   ? SelectLineTPicture(src.get(), sel.get(), 102, 100, 102, 300, 0, 0, 0,
                                             &o[0][0], &o[0][1], &o[1][0], &o[1][1], &w)
            : kind == 1 ? SelectCircleTPicture(src.get(), sel.get(), 200, 200, 100, 0, 0, &o[0][0],
                                               &o[0][1], &r, &w)
                        : SelectArcTPicture(src.get(), sel.get(), pts, 0, 0, 0, o, &w);
        EXPECT_EQ(result, 0);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().code, RAST_ERR_UNDO_ACTIVE);
        EXPECT_TRUE(samePixels(sel.get(), Bitmap(b.rows, b.columns)));
        EXPECT_TRUE(samePixels(src.get(), b));
    }
}

/* Every allocation of a selection made to fail in turn, alone and with every one after it
 * (so that turning the selection back fails too): a failing selection answers 0 with
 * RAST_ERR_MEMORY, leaves the selection empty and in its own orientation, and leaves no work
 * memory and no picture behind. */
TEST(BandSelections, FailedAllocations) {
    RastHeapScope heap;
    Bitmap h(150, 260); // lying down: traced in the transposed selection
    h.fillRect(20, 60, 230, 64, 1);
    h.fillRect(120, 10, 124, 140, 1);
    const Bitmap c = ring(260, 240, 120, 130, 80, 4);
    const Bitmap a = arcBand(260, 240, 120, 130, 80, 4, 0.3, 2.5);
    int32_t pts[3][2];
    arcPoints(120, 130, 80, 0.3, 2.5, pts);
    for (int kind = 0; kind < 3; kind++) {
        for (int all = 0; all <= 1; all++) {
            const Bitmap& b = kind == 0 ? h : kind == 1 ? c : a;
            int failures = 0;
            for (long n = 1; n < 100000; n++) {
                SCOPED_TRACE(testing::Message()
                             << "kind " << kind << " all " << all << " failing allocation " << n);
                PicturePtr src(toPicture(b)), sel = whitePicture(b.rows, b.columns);
                const long blocks = heapLiveBlocks(rastHeap), heaps = heapLiveHeaps();
                rastClearError();
                heapResetAllocCount();
                heapFailAfter(n, all);
                int32_t o[6][2];
                int16_t r, w;
                const int result =
                    kind == 0   ? SelectLineTPicture(src.get(), sel.get(), 20, 62, 230, 62, 0, 1, 0,
                                                     &o[0][0], &o[0][1], &o[1][0], &o[1][1], &w)
                    : kind == 1 ? SelectCircleTPicture(src.get(), sel.get(), 120, 130, 80, 1, 0,
                                                       &o[0][0], &o[0][1], &r, &w)
                                : SelectArcTPicture(src.get(), sel.get(), pts, 0, 1, 0, o, &w);
                const bool reached = heapAllocCount() >= n;
                heapFailAfter(0);
                EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
                EXPECT_EQ(heapLiveHeaps(), heaps);
                EXPECT_EQ(sel->rows, uint32_t(b.rows));
                EXPECT_EQ(sel->columns, uint32_t(b.columns));
                EXPECT_TRUE(samePixels(src.get(), b));
                if (!reached) {
                    EXPECT_EQ(result, 1);
                    break;
                }
                if (result) continue;
                failures++;
                EXPECT_EQ(rastErrorCode, RAST_ERR_MEMORY);
                EXPECT_TRUE(samePixels(sel.get(), Bitmap(b.rows, b.columns)));
            }
            EXPECT_GT(failures, 3);
        }
    }
}

} // namespace

namespace {

/* Random pictures of strokes and noise, and random shapes (some near or beyond the edges and
 * the 32-bit range): every call leaves the source as it was, the selection in its own
 * orientation (empty when the answer is 0), and no memory behind.  (A selection may hold white
 * pixels of the source: gaps inside a stroke's row are filled, and the engine ANDs the
 * selection with the source.) */
TEST(BandSelections, RandomShapesOnRandomPictures) {
    RastHeapScope heap;
    std::mt19937 rng(2020);
    const int32_t extremes[] = {INT32_MIN, -40000, -100, 0, 5, 150, 299, 40000, INT32_MAX};
    auto coordinate = [&](int span) {
        return rng() % 8 == 0 ? extremes[rng() % 9] : randomIn(rng, -40, span + 40);
    };
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(round);
        const int rows = randomIn(rng, 20, 260), columns = randomIn(rng, 20, 260);
        Bitmap b = randomBitmap(rows, columns, uint32_t(round));
        for (int k = 0; k < 6; k++)
            for (int t = 0; t < 4; t++)
                b.drawLine(randomIn(rng, 0, columns - 1) + t, randomIn(rng, 0, rows - 1),
                           randomIn(rng, 0, columns - 1) + t, randomIn(rng, 0, rows - 1), 1);
        PicturePtr src(toPicture(b)), sel = whitePicture(rows, columns);
        const long blocks = heapLiveBlocks(rastHeap), heaps = heapLiveHeaps();
        int32_t o[6][2];
        int16_t r16, w16;
        const int kind = round % 3, mode = int(rng() % 2), width = randomIn(rng, -2, 14);
        int result;
        if (kind == 0) {
            result = SelectLineTPicture(src.get(), sel.get(), coordinate(columns), coordinate(rows),
                                        coordinate(columns), coordinate(rows), int(rng() % 3), mode,
                                        width, &o[0][0], &o[0][1], &o[1][0], &o[1][1], &w16);
        } else if (kind == 1) {
            result = SelectCircleTPicture(src.get(), sel.get(), coordinate(columns),
                                          coordinate(rows), randomIn(rng, -3, 200), mode, width,
                                          &o[0][0], &o[0][1], &r16, &w16);
        } else {
            int32_t pts[3][2];
            for (auto& p : pts)
                p[0] = coordinate(columns), p[1] = coordinate(rows);
            result =
                SelectArcTPicture(src.get(), sel.get(), pts, int(rng() % 3), mode, width, o, &w16);
        }
        EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
        EXPECT_EQ(heapLiveHeaps(), heaps);
        EXPECT_TRUE(samePixels(src.get(), b));
        ASSERT_EQ(sel->rows, uint32_t(rows));
        ASSERT_EQ(sel->columns, uint32_t(columns));
        if (!result) {
            EXPECT_EQ(fromPicture(sel.get()).count(), 0);
        }
    }
}

} // namespace
