/*
 * vrlcread_test.cpp - the locational read: the winding test and the orientation, the clipper,
 * the three search polygons, junction and region reads with their type filter, visit stamps
 * and recorded polygons, the read's failures, and seeded random databases of up to 10,000
 * pieces where every region read must answer exactly what a brute-force scan of the database
 * finds inside the search polygon.
 *
 * The default run is five databases.  The full run:
 *   ZELRAST_VR_SPATIAL_RUNS=100 build/release/tracelib/tracelib_tests \
 *       --gtest_filter='VrLocational*'
 */
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "vrdbutil.h"
#include "vrspatialtest.h"

namespace {

using Polygon = std::vector<VrPoint>;

// Builds the search square through the code under test: the corners run (x-d, y-d), (x-d, y+d),
// (x+d, y+d), (x+d, y-d), the direction the orientation test calls -1. The tests below use it as
// their standard polygon, so a wrong point count here would make their results meaningless.
Polygon square(int32_t x, int32_t y, int32_t d) {
    Polygon p(VR_LOC_SQUARE_POINTS);
    int32_t n = 0;
    Locational_point_polygon(x, y, p.data(), &n, d);
    EXPECT_EQ(n, VR_LOC_SQUARE_POINTS);
    return p;
}

// Works on a copy, so the caller's polygon keeps its order. Turning the vertex order round flips
// the orientation and leaves the outline as it was.
Polygon reversed(Polygon p) {
    std::reverse(p.begin(), p.end());
    return p;
}

// Compares just the first b.size() points: a longer list at a still passes, and a shorter one
// would be read past its end. Callers check the count themselves, and may add the end marker to b
// to have it compared too.
bool samePoints(const VrPoint* a, const Polygon& b) {
    for (size_t i = 0; i < b.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

/* ---- the winding test and the orientation ---- */

TEST(VrPolygonTest, PointInPolygonCases) {
    // y grows downwards here, so (50, 61) lies below the square.
    const Polygon s = square(50, 50, 10); /* (40, 40) (40, 60) (60, 60) (60, 40) */
    const Polygon r = reversed(s);
    // The side from (100, 100) back to (0, 0) is the slanted one, y = x. A point on it answers -1,
    // while points on the axis-parallel sides of the square answer 1.
    const Polygon triangle{{0, 0}, {0, 100}, {100, 100}};
    // The sides are 4294967295 long, so the difference of two of these coordinates does not fit in
    // 32 bits. Point tests computed with int32_t differences would overflow on this polygon.
    const Polygon huge{{INT32_MIN, INT32_MIN},
                       {INT32_MIN, INT32_MAX},
                       {INT32_MAX, INT32_MAX},
                       {INT32_MAX, INT32_MIN}};
    // The orientation passed in is -1 or 1 for a known direction, or 0 to have it worked out from
    // the points. The answer is 1 for inside or on a straight side, 0 for outside, and -1 for a
    // vertex or a slanted edge, so a caller that wants "inside or on the outline" has to compare
    // with != 0.
    struct Case {
        const char* name;
        int32_t x, y;
        const Polygon* p;
        int32_t orientation, expected;
    } cases[] = {
        {"inside", 50, 50, &s, -1, 1},
        {"inside, orientation found", 50, 50, &s, 0, 1},
        {"inside, the other table", 50, 50, &s, 1, 0},
        {"outside to the right", 70, 50, &s, -1, 0},
        {"outside below", 50, 61, &s, -1, 0},
        {"outside diagonally", 39, 39, &s, -1, 0},
        {"on a vertex", 40, 40, &s, -1, -1},
        {"on the left edge", 40, 50, &s, -1, 1},
        {"on the right edge", 60, 50, &s, -1, 1},
        {"on the top edge", 50, 40, &s, -1, 1},
        {"on the bottom edge", 50, 60, &s, -1, 1},
        {"reversed: inside holds nothing", 50, 50, &r, -1, 0},
        {"reversed: an edge holds nothing", 40, 50, &r, -1, 0},
        {"reversed: a vertex is still met", 60, 60, &r, -1, -1},
        {"reversed: read the other way", 50, 50, &r, 1, 1},
        {"reversed: orientation found", 50, 50, &r, 0, 1},
        {"on a slanted edge", 50, 50, &triangle, -1, -1},
        {"inside a triangle", 20, 60, &triangle, -1, 1},
        {"outside a triangle", 60, 20, &triangle, -1, 0},
        {"extreme coordinates", 0, 0, &huge, -1, 1},
        {"on an extreme edge", INT32_MAX, 0, &huge, -1, 1},
        {"beyond an extreme corner", INT32_MIN, INT32_MIN + 1, &huge, -1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Point_in_polygon(c.x, c.y, c.p->data(), static_cast<int32_t>(c.p->size()),
                                   c.orientation),
                  c.expected)
            << c.name;
    // With a count of 0 the point pointer may be null.
    EXPECT_EQ(Point_in_polygon(0, 0, nullptr, 0, -1), 0) << "an empty polygon holds nothing";
}

// The expected signs agree with the sign of the sum of x[i]*y[i+1] - x[i+1]*y[i] over the closed
// outline. For (0, 10), (10, 20), (20, 0) that is -100 - 400 + 200 = -300, hence -1; listing the
// same points the other way gives +300, hence 1. The cases vary where the neighbours of the
// leftmost vertex lie and where points repeat.
TEST(VrPolygonTest, OrientationCases) {
    struct Case {
        const char* name;
        Polygon p;
        int32_t expected;
    } cases[] = {
        {"search square", square(5, 5, 3), -1},
        {"reversed square", reversed(square(5, 5, 3)), 1},
        {"leftmost vertex's predecessor above, successor below", {{0, 10}, {10, 20}, {20, 0}}, -1},
        {"the same reversed", {{0, 10}, {20, 0}, {10, 20}}, 1},
        {"both neighbours above", {{0, 10}, {20, 0}, {30, 5}}, 1},
        {"both neighbours above, reversed", {{0, 10}, {30, 5}, {20, 0}}, -1},
        {"first of two leftmost vertices", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, -1},
        {"a short trapezoid's far end is one point", /* repeated neighbours are passed over */
         {{20958, 1315}, {20972, 1303}, {20956, 1298}, {20956, 1298}},
         -1},
        {"the leftmost vertex repeated at the end", {{0, 5}, {5, 10}, {5, 0}, {0, 5}}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Polygon_orientation(c.p.data(), static_cast<int32_t>(c.p.size())), c.expected)
            << c.name;
}

/* ---- the clipper ---- */

class VrClipTest : public VrTest {
  protected:
    // Runs the clipper and leaves just the clipped points in out. The buffer is filled with (7, 7)
    // first, so finding (-1, -1) at index n proves that the clipper wrote the end marker and that
    // it wrote it right behind the last point; the resize then drops the marker.
    int32_t clip(const Polygon& p, Polygon& out, int32_t orientation = 0) {
        out.assign(static_cast<size_t>(vrClipRoom(static_cast<int32_t>(p.size()))), VrPoint{7, 7});
        int32_t n = -1;
        int32_t status = Clip_polygon_window(p.data(), static_cast<int32_t>(p.size()), orientation,
                                             out.data(), &n);
        EXPECT_EQ(out[static_cast<size_t>(n)].x, -1);
        EXPECT_EQ(out[static_cast<size_t>(n)].y, -1) << "ended by the all-ones pair";
        out.resize(static_cast<size_t>(n));
        return status;
    }
};

TEST_F(VrClipTest, InsideCutSurroundAndMiss) {
    Set_clip_window(100, 100, 0, 0); /* corners in either order */
    Polygon out;
    const Polygon in = square(15, 15, 5);
    // A polygon wholly inside comes back with the same points in the same order, not merely the
    // same outline.
    EXPECT_EQ(clip(in, out), VR_CLIP_INSIDE);
    EXPECT_TRUE(out.size() == in.size() && samePoints(out.data(), in));

    // This square spans x from -10 to 10, so the window's side x = 0 cuts it in half.
    EXPECT_EQ(clip(square(0, 50, 10), out), VR_CLIP_CUT);
    EXPECT_EQ(Polygon_orientation(out.data(), static_cast<int32_t>(out.size())), -1);
    // The points are compared as a set because the vertex the clipped outline starts with is not
    // part of the contract. A set also forgets the direction, which is why the orientation is
    // checked separately above.
    std::set<std::pair<int32_t, int32_t>> points;
    for (const VrPoint& p : out)
        points.insert({p.x, p.y});
    EXPECT_EQ(points,
              (std::set<std::pair<int32_t, int32_t>>{{0, 40}, {0, 60}, {10, 60}, {10, 40}}));

    // The square spans -50 to 150 on both axes and holds the whole window, so none of its own
    // vertices survive and the answer is the window's four corners.
    EXPECT_EQ(clip(square(50, 50, 100), out), VR_CLIP_SURROUNDS);
    EXPECT_TRUE(out.size() == 4 &&
                samePoints(out.data(), {{0, 0}, {0, 100}, {100, 100}, {100, 0}}));
    EXPECT_EQ(clip(reversed(square(50, 50, 100)), out), VR_CLIP_SURROUNDS);
    EXPECT_TRUE(out.size() == 4 && samePoints(out.data(), {{0, 0}, {100, 0}, {100, 100}, {0, 100}}))
        << "the window's corners run the polygon's way";
    // An orientation passed in takes precedence over the one the points have: the same reversed
    // square now gives the corners in the -1 direction.
    EXPECT_EQ(clip(reversed(square(50, 50, 100)), out, -1), VR_CLIP_SURROUNDS);
    EXPECT_TRUE(samePoints(out.data(), {{0, 0}, {0, 100}, {100, 100}, {100, 0}})) << "or as asked";

    // The square lies to the right of the window. The result has no points, yet the end marker is
    // still written at index 0, as clip() checks.
    EXPECT_EQ(clip(square(300, 50, 10), out), VR_CLIP_MISSES);
    EXPECT_TRUE(out.empty());
    /* Around the window's corner without entering it. */
    EXPECT_EQ(clip({{-10, -10}, {-10, 5}, {-1, 5}, {-1, -1}, {5, -1}, {5, -10}}, out),
              VR_CLIP_MISSES);
    // An empty polygon counts as a miss, and its buffer still needs room for the marker.
    EXPECT_EQ(clip({}, out), VR_CLIP_MISSES);
}

TEST_F(VrClipTest, CrossingsRoundHalfAwayFromZero) {
    // The window reaches below zero in y, so the crossing at y = -0.5 is a plain crossing of the
    // left side and is not mixed up with a corner of the window.
    Set_clip_window(0, -100, 100, 100);
    Polygon out;
    /* The edges cross x = 0 at y = 0.5 and y = -0.5. */
    EXPECT_EQ(clip({{-3, 0}, {3, -1}, {3, 1}}, out), VR_CLIP_CUT);
    // The two crossings must land on (0, 1) and (0, -1). Rounding halves upwards would turn -0.5
    // into 0, and rounding halves to even would turn both into 0, so the pair settles the rule.
    std::set<std::pair<int32_t, int32_t>> points;
    for (const VrPoint& p : out)
        points.insert({p.x, p.y});
    EXPECT_EQ(points, (std::set<std::pair<int32_t, int32_t>>{{0, 1}, {0, -1}, {3, -1}, {3, 1}}));
}

TEST_F(VrClipTest, RandomPolygonsKeepTheirInsideWithinTheWindow) {
    // A fixed seed makes each run repeat the same polygons, so a round number in a failure message
    // can be reproduced.
    std::mt19937 rng(21);
    // Yields 0 to n - 1; n must be positive, since the remainder by zero is undefined.
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    int cut = 0;
    for (int round = 0; round < 400; round++) {
        int32_t wx = pick(200), wy = pick(200), ww = 1 + pick(300), wh = 1 + pick(300);
        Set_clip_window(wx, wy, wx + ww, wy + wh);
        // The centre falls up to 100 pixels outside the window on either side, which gives a mix
        // of polygons that are inside, cut, surrounding and missing.
        Polygon p = square(wx + pick(ww + 200) - 100, wy + pick(wh + 200) - 100, 1 + pick(150));
        // The record stores its pixels as uint16_t, while x and y here can be as low as -50.
        // Adding 300 keeps both ends at 200 or more; the polygon's points are plain int32_t and
        // can be moved back afterwards, even to negative values.
        if (round % 2) { /* a trapezoid of a random direction */
            VrRecord rec{};
            rec.kind = static_cast<uint16_t>(VR_INTVEC << VR_KIND_TYPE_SHIFT);
            int32_t x = wx + pick(ww + 100) - 50, y = wy + pick(wh + 100) - 50;
            rec.line.pix = {static_cast<uint16_t>(x + 300), static_cast<uint16_t>(y + 300),
                            static_cast<uint16_t>(x + 300 + pick(100) - 50),
                            static_cast<uint16_t>(y + 300 + pick(100) - 50)};
            // The record is put together by hand on the stack, so its direction has to be filled
            // in to match the pixels.
            unit_direction_vector(rec.line.pix.x2 - rec.line.pix.x1,
                                  rec.line.pix.y2 - rec.line.pix.y1, &rec.line.piece.dir.dx,
                                  &rec.line.piece.dir.dy);
            int32_t n = 0;
            Locational_segment_polygon(&rec, pick(2), p.data(), &n, 20 + pick(200));
            for (VrPoint& v : p) { /* back into the window's neighbourhood */
                v.x -= 300;
                v.y -= 300;
            }
        }
        Polygon out;
        int32_t status = clip(p, out);
        // Only cut polygons say anything about the checks below; the other outcomes have fixed
        // answers, tested above.
        if (status != VR_CLIP_CUT) continue;
        cut++;
        // Squares and trapezoids both run in the -1 direction, and with orientation 0 the clipper
        // keeps the direction it finds.
        EXPECT_EQ(Polygon_orientation(out.data(), static_cast<int32_t>(out.size())), -1);
        for (const VrPoint& v : out)
            ASSERT_TRUE(v.x >= wx && v.x <= wx + ww && v.y >= wy && v.y <= wy + wh);
        for (int k = 0; k < 100; k++) {
            // The range includes both sides of the window, so pixels exactly on its border are
            // sampled too.
            int32_t x = wx + pick(ww + 1), y = wy + pick(wh + 1);
            /* Crossings are rounded: a pixel's band along an edge may go either way. */
            bool nearEdge = vrDistanceToEdges(x, y, p.data(), static_cast<int32_t>(p.size())) < 1.5;
            if (nearEdge) continue;
            // Comparing with != 0 takes the -1 answer, a vertex or a slanted edge, as inside. The
            // clipped outline must agree here with the reference test on the unclipped polygon,
            // because the sampled pixel is known to be in the window.
            ASSERT_EQ(Point_in_polygon(x, y, out.data(), static_cast<int32_t>(out.size()), -1) != 0,
                      vrReferenceInside(x, y, p.data(), static_cast<int32_t>(p.size())))
                << "round " << round << " at " << x << "," << y;
        }
    }
    // Without this the test would pass even if no round ever produced a cut polygon.
    EXPECT_GT(cut, 100);
}

/* ---- search polygons ---- */

using VrSearchPolygon = VrSpatialTest;

TEST_F(VrSearchPolygon, PointAndSegmentPolygons) {
    EXPECT_TRUE(samePoints(square(50, 60, 5).data(), {{45, 55}, {45, 65}, {55, 65}, {55, 55}}));
    EXPECT_TRUE(
        samePoints(square(INT32_MAX, INT32_MIN, 10).data(), {{INT32_MAX - 10, INT32_MIN},
                                                             {INT32_MAX - 10, INT32_MIN + 10},
                                                             {INT32_MAX, INT32_MIN + 10},
                                                             {INT32_MAX, INT32_MIN}}))
        << "held at the 32-bit range";

    // The near side lies 10 pixels back along the line from the chosen end and is 10 wide to each
    // side. The expected corners fit a far side that is length / 5 wide to each side and length -
    // length / 5 beyond the end. For length 33 from (300, 100): 33 / 5 = 6 and 33 - 6 = 27, so the
    // far side is at y = 127 from x = 294 to 306.
    struct Case {
        const char* name;
        int32_t x1, y1, x2, y2;
        bool flipStored; /* the stored direction runs the other way */
        int32_t atStart, length;
        Polygon expected;
    } cases[] = {
        {"beyond the end",
         100,
         100,
         200,
         100,
         false,
         0,
         50,
         {{190, 90}, {190, 110}, {240, 110}, {240, 90}}},
        {"beyond the start",
         100,
         100,
         200,
         100,
         false,
         1,
         50,
         {{110, 110}, {110, 90}, {60, 90}, {60, 110}}},
        {"the stored direction's sign does not count",
         100,
         100,
         200,
         100,
         true,
         1,
         50,
         {{110, 110}, {110, 90}, {60, 90}, {60, 110}}},
        {"diagonal",
         100,
         100,
         150,
         150,
         false,
         0,
         100,
         {{150, 136}, {136, 150}, {192, 220}, {220, 192}}},
        {"downwards, truncated widths",
         300,
         100,
         300,
         20,
         false,
         1,
         33,
         {{310, 90}, {290, 90}, {294, 127}, {306, 127}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* r = line(VR_INTVEC, c.x1, c.y1, c.x2, c.y2);
        // Both parts of the direction are negated, so it still describes the same line but points
        // the other way. The corners must equal those of the case before, which means that the
        // chosen end decides which way the polygon runs.
        if (c.flipStored) {
            r->line.piece.dir.dx = static_cast<int16_t>(-r->line.piece.dir.dx);
            r->line.piece.dir.dy = static_cast<int16_t>(-r->line.piece.dir.dy);
        }
        Polygon p(4);
        int32_t n = 0;
        Locational_segment_polygon(r, c.atStart, p.data(), &n, c.length);
        EXPECT_EQ(n, 4);
        for (size_t i = 0; i < 4; i++)
            EXPECT_TRUE(p[i].x == c.expected[i].x && p[i].y == c.expected[i].y)
                << i << ": " << p[i].x << "," << p[i].y;
        EXPECT_EQ(Polygon_orientation(p.data(), n), -1);
    }
    // A blob is not a line and has no direction to follow. The outputs are null, so the failure
    // has to come before anything is written.
    EXPECT_VR_FAILURE(Locational_segment_polygon(V_Create_record(VR_BLOB), 0, nullptr, nullptr, 5),
                      VR_ERR_INTERNAL);
}

// Checks random arc bands by measuring them from the circle's centre: the distance of each point
// gives the band's width, and the turn from the arc's end gives its position along the arc.
TEST_F(VrSearchPolygon, ArcBandsRunBeyondTheEndAndWiden) {
    std::mt19937 rng(8);
    const double pi = std::acos(-1.0);
    for (int round = 0; round < 300; round++) {
        int32_t radius = 40 + static_cast<int32_t>(rng() % 1000);
        int32_t cx = 2000 + static_cast<int32_t>(rng() % 1000),
                cy = 2000 + static_cast<int32_t>(rng() % 1000);
        // The arc covers between 0.2 and just under 4.2 radians, so both short arcs and ones of
        // more than half a circle occur.
        double a1 = (rng() % 6283) / 1000.0, a2 = a1 + 0.2 + (rng() % 4000) / 1000.0;
        VrPoint s{cx + static_cast<int32_t>(std::lround(radius * std::cos(a1))),
                  cy + static_cast<int32_t>(std::lround(radius * std::sin(a1)))};
        VrPoint e{cx + static_cast<int32_t>(std::lround(radius * std::cos(a2))),
                  cy + static_cast<int32_t>(std::lround(radius * std::sin(a2)))};
        VrRecord* r = arc(cx, cy, radius, e, s); /* from e to s, counter-clockwise on the picture */
        int32_t length = 10 + static_cast<int32_t>(rng() % static_cast<uint32_t>(2 * radius));
        int32_t atStart = static_cast<int32_t>(rng() % 2);
        SCOPED_TRACE(testing::Message() << "round " << round << " r " << radius << " length "
                                        << length << " at start " << atStart);
        Polygon p(VR_LOC_ARC_POINTS);
        int32_t n = 0;
        Locational_arc_polygon(r, atStart, p.data(), &n, length);
        // The band is cut into steps of pi / 12, or 15 degrees, with at least one step. For radius
        // 100 and length 110, h is 1 radian and 1 * 12 / pi = 3.8, so k = 3; two sides of k + 1
        // points each make n = 8.
        double h = (length - 10.0) / radius;
        int32_t k = std::clamp(static_cast<int32_t>(h * 12 / pi), 1, VR_LOC_ARC_STEPS);
        ASSERT_EQ(n, 2 * k + 2);
        EXPECT_EQ(Polygon_orientation(p.data(), n), -1);

        // The record runs from e to s, so its start is e even though e was computed from the
        // larger angle.
        VrPoint end = atStart ? e : s; /* the chosen end */
        // The end was rounded to whole pixels, so its real distance from the centre differs
        // slightly from radius. The widths are measured from this distance to keep that error out
        // of them.
        double endDist = std::hypot(end.x - cx, end.y - cy);
        // The side listed first depends on the chosen end: the inner one at the start, the outer
        // one at the end. This swap keeps the polygon in the -1 direction although the band runs
        // the opposite way round the circle.
        const VrPoint* inner = atStart ? &p[0] : &p[static_cast<size_t>(k + 1)];
        const VrPoint* outer = atStart ? &p[static_cast<size_t>(k + 1)] : &p[0];
        /* Sides in listing order: the first from B to the far end, the second back. */
        auto side = [&](const VrPoint* from, int32_t i, bool forward) {
            return forward ? from[i] : from[k - i];
        };
        // The half width starts at 10 and grows by 20 / k per step up to 30: with k = 4 it goes
        // 10, 15, 20, 25, 30. The radius is at least 40 here, so the cap at the radius does not
        // come into play.
        double w = std::min<double>(radius, 10);
        for (int32_t i = 0; i <= k; i++) {
            VrPoint in = side(inner, i, atStart), out = side(outer, i, !atStart);
            EXPECT_NEAR(std::hypot(in.x - cx, in.y - cy), endDist - w, 1.0) << i;
            EXPECT_NEAR(std::hypot(out.x - cx, out.y - cy), endDist + w, 1.0) << i;
            w = std::min<double>(radius, w + 20.0 / k);
        }
        /* B lies 10 pixels back along the arc from the end, the far end ahead of it. */
        VrPoint b0 = side(outer, 0, !atStart), far = side(outer, k, !atStart);
        // The signed angle from the arc's end to a point, seen from the centre, computed from the
        // cross and dot products. Multiplied by the radius it gives the distance along the arc;
        // how far the point lies from the centre does not affect it.
        double turnBack =
            std::atan2(double(end.x - cx) * (b0.y - cy) - double(end.y - cy) * (b0.x - cx),
                       double(end.x - cx) * (b0.x - cx) + double(end.y - cy) * (b0.y - cy));
        double turnFar =
            std::atan2(double(end.x - cx) * (far.y - cy) - double(end.y - cy) * (far.x - cx),
                       double(end.x - cx) * (far.x - cx) + double(end.y - cy) * (far.y - cy));
        double ahead = atStart ? 1.0 : -1.0; /* beyond the end the angle falls */
        EXPECT_NEAR(-ahead * turnBack * radius, 10.0, 1.5);
        // For shorter bands the far end is too close to the arc's end for the sign to be reliable
        // after rounding. The longest band is 2 * radius + 9, so h stays below 2 radians and the
        // angle does not wrap past pi.
        if (length > 25) {
            EXPECT_GT(ahead * turnFar, 0.0);
        }
    }
}

// Covers radii so small that the half width reaches the centre, including 0, where a plain
// division by the radius would not give a finite number. Odd lengths take the arc's start and even
// ones its end.
TEST_F(VrSearchPolygon, DegenerateArcsStayFinite) {
    for (int32_t radius : {0, 1, 5, 10, 11}) {
        for (int32_t length : {0, 5, 10, 11, 1000, 65535}) {
            VrRecord* r = arc(100, 100, radius, {100 + radius, 100}, {100, 100 - radius});
            Polygon p(VR_LOC_ARC_POINTS);
            int32_t n = 0;
            Locational_arc_polygon(r, length % 2, p.data(), &n, length);
            ASSERT_GE(n, 4);
            ASSERT_LE(n, VR_LOC_ARC_POINTS);
            // The bound is loose on purpose for the shape and strict for the failure: a coordinate
            // made from an infinite or undefined value would land far outside it.
            for (int32_t i = 0; i < n; i++)
                ASSERT_TRUE(std::abs(p[i].x - 100) <= 200 && std::abs(p[i].y - 100) <= 200)
                    << radius << " " << length << " " << p[i].x << "," << p[i].y;
        }
    }
}

/* ---- reads ---- */

class VrLocationalRead : public VrSpatialTest {
  protected:
    // Indexes the records that exist at this moment, so a test creates its lines first and then
    // builds; calling it again replaces the earlier tree. Making the tree current is what lets a
    // polygon read find it.
    void build() {
        QT_Free(tree);
        tree = vrBuildCadQuadTree(0, 0, 1000, 1000);
        vrSetCurrentQuadTree(tree);
    }
    // The read is closed and the tree freed while the records they refer to still exist, before
    // the base fixture takes the database down.
    void TearDown() override {
        Close_locational_read();
        QT_Free(tree);
        VrSpatialTest::TearDown();
    }
    // Opens a region read and drains it. The result may hold a record twice when stamp is 0, and
    // its order is that of the tree, so tests with several records compare sorted lists.
    std::vector<VrRecord*> region(const Polygon& p, int32_t filter = 0, int32_t stamp = 0) {
        Open_locational_read(nullptr, p.data(), static_cast<int32_t>(p.size()), filter, stamp,
                             nullptr);
        return answers();
    }
    // Owned by the fixture. A test that lets other code free the tree must set this to null, or
    // build() and TearDown() would free it again.
    QuadTree* tree = nullptr;
};

TEST_F(VrLocationalRead, RegionAnswersTheRecordsWithAnEndInside) {
    // The square covers 495 to 505 on both axes. This line has its start inside and the next its
    // end; onVertex starts exactly on the corner (495, 495), which counts; outside starts at x =
    // 506, one pixel too far right. The circle sits in the middle but is a type this tree does not
    // index.
    VrRecord* startIn = line(VR_INTVEC, 500, 500, 900, 900);
    VrRecord* endIn = line(VR_FLATARC, 10, 10, 498, 503);
    VrRecord* onVertex = line(VR_ARC, 495, 495, 100, 900);
    VrRecord* outside = line(VR_INTVEC, 506, 500, 900, 100);
    VrRecord* notIndexed = line(VR_CIRCLE, 500, 500, 500, 500);
    (void)outside;
    (void)notIndexed;
    build();
    EXPECT_EQ(sorted(region(square(500, 500, 5))), sorted({startIn, endIn, onVertex}));
    EXPECT_EQ(region(reversed(square(500, 500, 5))), std::vector<VrRecord*>{onVertex})
        << "a reversed square holds nothing but its vertices";
    EXPECT_TRUE(region(square(5000, 5000, 5)).empty()) << "beyond the tree's area";
    // A read that meets no cell of the tree leaves no query result behind.
    EXPECT_EQ(vrState.locational.result, nullptr);
}

// Both ends, at x = 100 and x = 140, lie inside the square from 90 to 150, so the record is found
// through each of the two cells it is filed in. A stamped read writes its visit number into the
// record's marker and passes over a record that already carries it.
TEST_F(VrLocationalRead, StampsAnswerARecordOncePerVisit) {
    VrRecord* r = line(VR_INTVEC, 100, 100, 140, 100); /* ends in two cells */
    build();
    Polygon p = square(120, 100, 30);
    EXPECT_EQ(region(p), (std::vector<VrRecord*>{r, r})) << "unstamped: once per cell";
    int32_t visit = Open_locational_read(nullptr, p.data(), 4, 0, 1, nullptr);
    EXPECT_EQ(visit, 1);
    EXPECT_EQ(answers(), std::vector<VrRecord*>{r});
    EXPECT_EQ(r->marker, 1);
    EXPECT_EQ(Open_locational_read(nullptr, p.data(), 4, 0, 1, nullptr), 2);
    EXPECT_EQ(answers(), std::vector<VrRecord*>{r}) << "a new visit meets it again";
    // An unstamped open returns the current visit number without advancing it, and its answers
    // ignore the markers, so the record comes twice again.
    EXPECT_EQ(Open_locational_read(nullptr, p.data(), 4, 0, 0, nullptr), 2)
        << "an unstamped open keeps the visit";
    EXPECT_EQ(answers().size(), 2u);
}

TEST_F(VrLocationalRead, VisitsStartOverAfter65535WithCompleteAnswers) {
    VrRecord* r = line(VR_INTVEC, 100, 100, 140, 100);
    VrRecord* other = line(VR_ARC, 300, 300, 310, 310);
    build();
    Polygon p = square(120, 100, 30);
    // Opens without junction or polygon have nothing to answer but still take a visit number each,
    // which uses up 1 to 65534 cheaply.
    for (int32_t i = 1; i < 65535; i++)
        ASSERT_EQ(Open_locational_read(nullptr, nullptr, 0, 0, 1, nullptr), i);
    EXPECT_EQ(Open_locational_read(nullptr, p.data(), 4, 0, 1, nullptr), 65535);
    EXPECT_EQ(answers(), std::vector<VrRecord*>{r});
    EXPECT_EQ(r->marker, 65535);
    // Plants a stamp from a supposed earlier visit. If it survived the start over, a later visit
    // that reached 60000 would take this record for already answered.
    other->marker = 60000;
    EXPECT_EQ(Open_locational_read(nullptr, p.data(), 4, 0, 1, nullptr), 1);
    EXPECT_EQ(other->marker, 0) << "every marker was reset";
    EXPECT_EQ(answers(), std::vector<VrRecord*>{r}) << "and the answers are complete";
    EXPECT_EQ(r->marker, 1);
    // The reset can also be asked for directly: it clears the markers and the counter together, so
    // the next stamped open is visit 1.
    EXPECT_EQ(Reset_visit_stamps(), 0);
    EXPECT_EQ(r->marker, 0);
    EXPECT_EQ(Open_locational_read(nullptr, nullptr, 0, 0, 1, nullptr), 1);
}

TEST_F(VrLocationalRead, StartingOverInsideOneObjectResetsTheObjectsBesideIt) {
    /* Three objects; the middle one is worked on alone (and entered alone once more) when the
     * visits start over.  The records of the two beside it carry stamps from the visits before
     * and must lose them, or the next reads over the whole database pass them over. */
    VrDatabaseHandle db{};
    VrRecord* lines[3];
    VrRecord* ends[3];
    // Counting down makes the list run 0, 1, 2 from its head, so object 1 has a neighbour on each
    // side.
    for (int32_t i = 2; i >= 0; i--) { /* each new object goes in front */
        VrRecord* o = V_Create_object();
        V_Set_current_object(o);
        ends[i] = blob(100 * i, 10);
        lines[i] = link(VR_INTVEC, ends[i], blob(100 * i + 50, 10));
    }
    db.objects = V_Get_database()->next;
    ASSERT_EQ(lines[1]->home, db.objects->next);
    // Uses up the visits 1 to 65532. The three reads below then take 65533, 65534 and 65535, and
    // the next stamped open has to start over.
    for (int32_t i = 1; i < 65533; i++)
        Open_locational_read(nullptr, nullptr, 0, 0, 1, nullptr);
    for (int32_t i = 0; i < 3; i++) { /* each line stamped with one of the last visits */
        EXPECT_EQ(Open_locational_read(ends[i], nullptr, 0, 0, 1, nullptr), 65533 + i);
        EXPECT_EQ(answers(), std::vector<VrRecord*>{lines[i]});
    }
    // Three nested scopes, left in the reverse order: the whole database, then object 1 alone,
    // then the same object once more. While an object is entered alone its neighbours are reached
    // through the isolated pointers in vrState.db.
    VrDatabaseScope whole, alone, again;
    vrEnterDatabase(&db, &whole);
    vrEnterObject(lines[1]->home, &alone);
    vrEnterObject(lines[1]->home, &again);
    // The visits start over here, with only object 1 entered. The reset must also reach the
    // records of objects 0 and 2.
    EXPECT_EQ(Open_locational_read(ends[1], nullptr, 0, 0, 1, nullptr), 1);
    EXPECT_EQ(answers(), std::vector<VrRecord*>{lines[1]});
    // Leaving the inner entry must not join the neighbours again, since the outer entry of the
    // same object is still in force; that happens with the second leave.
    vrLeaveDatabase(nullptr, &again);
    EXPECT_EQ(vrState.db.isolatedNext, lines[2]->home);
    vrLeaveDatabase(nullptr, &alone);
    EXPECT_EQ(vrState.db.isolatedPrev, nullptr);
    for (int32_t i : {0, 2}) {
        EXPECT_EQ(lines[i]->marker, 0) << i;
        Open_locational_read(ends[i], nullptr, 0, 0, 1, nullptr);
        EXPECT_EQ(answers(), std::vector<VrRecord*>{lines[i]}) << i;
    }
    vrLeaveDatabase(&db, &whole);
}

// The references of j hold two entries that must not be answered: the crossover, which is no line,
// and a line with both ends at k that is attached to j by hand. The closed line refers to j with
// both ends and so appears twice unless it is stamped.
TEST_F(VrLocationalRead, JunctionReadsSkipCrossoversAndStrangers) {
    VrRecord* j = blob(50, 50);
    VrRecord* k = blob(80, 50);
    VrRecord* a = link(VR_INTVEC, j, k);
    VrRecord* x = V_Create_record(VR_CROSSOVER); /* stands for lines crossing near j */
    V_Link_record(x);
    x->crossover.link1 = a;
    x->crossover.intvec = a;
    x->crossover.blob = j;
    V_Add_topo_ref(j, x);
    VrRecord* b = link(VR_ARC, k, j);
    VrRecord* stranger = link(VR_INTVEC, k, k);
    V_Add_topo_ref(j, stranger);
    VrRecord* loop = link(VR_FLATARC, j, j);

    Open_locational_read(j, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(answers(), (std::vector<VrRecord*>{a, b, loop, loop})) << "a closed line twice";
    Open_locational_read(j, nullptr, 0, 0, 1, nullptr);
    EXPECT_EQ(answers(), (std::vector<VrRecord*>{a, b, loop})) << "stamped: once";
    Set_locational_types(vrTypeBit(VR_ARC) | vrTypeBit(VR_FLATARC));
    Open_locational_read(j, nullptr, 0, 1, 1, nullptr);
    EXPECT_EQ(answers(), (std::vector<VrRecord*>{b, loop}));
    // With neither a junction nor a polygon the read opens normally and has no answers.
    Open_locational_read(nullptr, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(Next_locational_entity(), nullptr);
    Close_locational_read();
    EXPECT_EQ(Next_locational_entity(), nullptr) << "closed";
}

TEST_F(VrLocationalRead, TheTypeFilterStaysOnOnceSet) {
    VrRecord* v = line(VR_INTVEC, 100, 100, 200, 200);
    VrRecord* f = line(VR_FLATARC, 100, 100, 300, 100);
    VrRecord* c = line(VR_ARC, 100, 100, 100, 300);
    build();
    Polygon p = square(100, 100, 3);
    // Choosing the types and switching the filter on are separate steps: this call only stores the
    // mask, and an open with filter 1 makes it count.
    Set_locational_types(vrTypeBit(VR_INTVEC));
    EXPECT_EQ(sorted(region(p)), sorted({v, f, c})) << "no filter until an open sets it";
    EXPECT_EQ(region(p, 1), std::vector<VrRecord*>{v});
    EXPECT_EQ(region(p, 0), std::vector<VrRecord*>{v}) << "and it stays on";
    // The filter is already on, so a new mask takes effect with the next open, although that one
    // passes 0.
    Set_locational_types(vrTypeBit(VR_FLATARC) | vrTypeBit(VR_ARC));
    EXPECT_EQ(sorted(region(p)), sorted({f, c}));
}

TEST_F(VrLocationalRead, RegionOpensRecordTheirPolygonOnTheFirstBlob) {
    line(VR_INTVEC, 100, 100, 200, 200);
    build();
    region(square(100, 100, 3)); /* no blob: nothing recorded, nothing fails */
    // New blobs go to the front of the list, so the one made last is its head and receives the
    // polygons.
    VrRecord* older = blob(10, 10);
    VrRecord* first = blob(20, 20); /* the list's head */
    region(square(100, 100, 3));
    Open_locational_read(first, nullptr, 0, 0, 0, nullptr); /* junction reads record nothing */
    region(square(3, 500, 10));                             /* clipped at x = 0 */
    EXPECT_EQ(older->junction.attrs, nullptr);
    std::vector<std::vector<uint16_t>> seen;
    // The newest polygon comes first in the list. Its points follow the attribute's header as
    // uint16_t pairs with one closing 65535, hence 2 * count + 1 values. The square around (3,
    // 500) spans x from -7 to 13 and is stored as clipped, from 0 to 13.
    for (const VrBlobAttr* a = first->junction.attrs; a; a = a->next) {
        EXPECT_EQ(a->attrClass, VR_ATTR_POLYGON);
        const auto* v = reinterpret_cast<const uint16_t*>(a + 1);
        seen.emplace_back(v, v + 2 * a->count + 1);
    }
    EXPECT_EQ(seen, (std::vector<std::vector<uint16_t>>{
                        {0, 490, 0, 510, 13, 510, 13, 490, 65535},
                        {97, 97, 97, 103, 103, 103, 103, 97, 65535},
                    }));
}

TEST_F(VrLocationalRead, APolygonAsWideAsTheWindowReadsItsBoundingRectangle) {
    VrRecord* r = line(VR_INTVEC, 600, 100, 600, 100);
    build();
    // The triangle is 70010 wide, more than the whole pixel window. The read then uses its
    // bounding rectangle, with the left side brought to 0 and the right side left at 70000.
    Polygon wide{{-10, 100}, {70000, 150}, {70000, 50}};
    EXPECT_EQ(region(wide), std::vector<VrRecord*>{r});
    const VrLocationalState& L = vrState.locational;
    ASSERT_EQ(L.count, 4);
    // The fifth pair is the end marker, which follows the four points that L.count covers.
    EXPECT_TRUE(samePoints(L.polygon, {{0, 50}, {0, 150}, {70000, 150}, {70000, 50}, {-1, -1}}));
    EXPECT_EQ(L.xmax, 70000);
}

TEST_F(VrLocationalRead, ResultsGoWithTheReadAndTheTree) {
    line(VR_INTVEC, 100, 100, 200, 200);
    build();
    // Counted after the tree is built, so the one extra block below is the query result. There is
    // no blob in this database, hence no recorded polygon to count.
    long blocks = heapLiveBlocks(rastHeap);
    Polygon p = square(100, 100, 3);
    Open_locational_read(nullptr, p.data(), 4, 0, 0, nullptr);
    EXPECT_EQ(heapLiveBlocks(rastHeap), blocks + 1);
    Open_locational_read(nullptr, p.data(), 4, 0, 0, nullptr);
    EXPECT_EQ(heapLiveBlocks(rastHeap), blocks + 1) << "the next open frees the last result";
    Close_locational_read();
    EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);

    Open_locational_read(nullptr, p.data(), 4, 0, 0, nullptr);
    QT_Free(tree);
    // The tree is gone already; without this, build() below would free it a second time.
    tree = nullptr;
    EXPECT_EQ(vrGetCurrentQuadTree(), nullptr);
    EXPECT_EQ(Next_locational_entity(), nullptr) << "freeing the tree closed the read";
    EXPECT_EQ(vrState.locational.result, nullptr);

    build();
    Open_locational_read(nullptr, p.data(), 4, 0, 0, nullptr);
    // Taking the tree out of use ends the read but does not free the tree, which still belongs to
    // the fixture and is freed in TearDown().
    vrSetCurrentQuadTree(nullptr); /* as an entry does after a failure */
    EXPECT_EQ(Next_locational_entity(), nullptr);
    EXPECT_EQ(vrState.locational.result, nullptr);
}

/* What the re-entering reader does on its first call. */
int reenterHow = 0;
// Counts the reader's calls so that only the first one interferes; later calls just deliver the
// pixel ends.
int reenterCalls = 0;
Polygon reenterPolygon;

// A reader that ends or replaces the read it is being called from. It fills in the ends first, so
// the caller gets a valid point and could answer the record if it failed to notice that its read
// is gone.
void reenteringReader(const VrRecord* r, uint16_t* x1, uint16_t* y1, uint16_t* x2, uint16_t* y2) {
    vrRecordPixelEnds(r, x1, y1, x2, y2);
    if (reenterCalls++ > 0) return;
    if (reenterHow == 0) Close_locational_read();
    if (reenterHow == 1) Open_locational_read(nullptr, reenterPolygon.data(), 4, 0, 0, nullptr);
    if (reenterHow == 2) QT_Free(vrGetCurrentQuadTree());
    if (reenterHow == 3) vrSetCurrentQuadTree(nullptr);
}

TEST_F(VrLocationalRead, AReaderThatEndsTheReadEndsItsAnswers) {
    // Both lines lie inside the square. If the read went on after the reader's first call, the
    // second one would show up as an answer.
    line(VR_INTVEC, 100, 100, 100, 100); /* two candidates: the reader meets the first */
    line(VR_INTVEC, 101, 101, 101, 101);
    VrRecord* far = line(VR_INTVEC, 600, 600, 600, 600);
    Polygon p = square(100, 100, 3);
    reenterPolygon = square(600, 600, 3);
    for (int how = 0; how < 4; how++) {
        SCOPED_TRACE(how);
        build();
        reenterHow = how;
        reenterCalls = 0;
        Open_locational_read(nullptr, p.data(), 4, 0, 0, reenteringReader);
        EXPECT_EQ(Next_locational_entity(), nullptr) << "the read it was answering is gone";
        if (how == 1) {
            // The read opened by the reader replaced the old one and uses the default reader. Its
            // first answer must not be lost to the call that was under way, so the far line is
            // still to come.
            EXPECT_EQ(answers(), std::vector<VrRecord*>{far}) << "the reader's own read goes on";
        } else {
            EXPECT_EQ(Next_locational_entity(), nullptr);
        }
        // In case 2 the reader freed the tree itself, in case 3 it only took it out of use, so
        // here it still has to be freed. In both cases the pointer is cleared before the next
        // build().
        if (how == 3) QT_Free(tree); /* a dropped tree stays its owner's */
        if (how >= 2) tree = nullptr;
    }
}

TEST_F(VrLocationalRead, MisuseIsAnInternalError) {
    Polygon p = square(100, 100, 3);
    // No tree has been built yet, so a polygon read has nothing to search.
    EXPECT_VR_FAILURE(Open_locational_read(nullptr, p.data(), 4, 0, 0, nullptr), VR_ERR_INTERNAL);
    build();
    Polygon many(VR_LOC_MAX_POINTS + 1, VrPoint{1, 1});
    EXPECT_VR_FAILURE(
        Open_locational_read(nullptr, many.data(), VR_LOC_MAX_POINTS + 1, 0, 0, nullptr),
        VR_ERR_INTERNAL);
    // A null pointer is accepted only together with a count of 0.
    EXPECT_VR_FAILURE(Open_locational_read(nullptr, nullptr, 4, 0, 0, nullptr), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(Open_locational_read(nullptr, p.data(), -1, 0, 0, nullptr), VR_ERR_INTERNAL);
}

// Lets each of the read's two allocations fail in turn. The polygon is recorded before the query
// runs, so the second failure leaves a finished polygon record on the blob, while neither leaves a
// query result.
TEST_F(VrLocationalRead, ExhaustionEndsWithTheMemoryResultAndTheReadClosed) {
    line(VR_INTVEC, 100, 100, 200, 200);
    build();
    VrRecord* b = blob(10, 10);
    Polygon p = square(100, 100, 3);
    long work = heapLiveBlocks(rastHeap), pool = liveBlocks();
    for (long n = 1; n <= 2; n++) {
        SCOPED_TRACE(n);
        vrSeenReports().clear();
        heapFailAfter(n); /* 1: the polygon record, 2: the query result */
        // The failure does not return to the code after the open; the guard catches it and turns
        // it into the result code, as an entry to the library would.
        int32_t result = vrRunGuarded([&] {
            Open_locational_read(nullptr, p.data(), 4, 0, 0, nullptr);
            return 0;
        });
        // Switched off before the checks, which may allocate memory themselves.
        heapFailAfter(0);
        EXPECT_EQ(result, VR_RESULT_MEMORY);
        ASSERT_EQ(vrSeenReports().size(), 1u);
        EXPECT_EQ(vrSeenReports()[0].level, VR_LEVEL_FATAL);
        EXPECT_EQ(vrSeenReports()[0].lastErrorCode, VR_ERR_MEMORY);
        EXPECT_EQ(vrSeenReports()[0].message,
                  n == 1 ? "Open_locational_read() - out of memory" : "QT_Query() - out of memory");
        EXPECT_EQ(Next_locational_entity(), nullptr);
        EXPECT_EQ(heapLiveBlocks(rastHeap), work);
        // Round 1 fails before a record exists, so the pool is unchanged. Round 2 keeps one block,
        // the polygon attached to b.
        EXPECT_EQ(liveBlocks(), pool + (n == 2)) << "a recorded polygon belongs to its blob";
    }
    EXPECT_EQ(b->junction.attrs->count, 4);
}

/* ---- random databases against a brute-force scan ---- */

class VrLocationalRandom : public VrLocationalRead {
  protected:
    std::mt19937 rng;
    int32_t pick(int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); }

    /* The brute force: a record's end points in pixels, read from the definition of the two
     * forms. */
    static VrPoint pixel(int32_t v1, int32_t v2, bool extended) {
        if (!extended) return {v1, v2};
        // Extended coordinates count 1/1024 of a pixel, and adding 512 before the shift rounds to
        // the nearest: 1535 gives 1 and 1536 gives 2. The sum is taken in 64 bits so that it
        // cannot overflow, and the result is held to the pixel range.
        auto px = [](int32_t v) {
            return std::clamp((int64_t{v} + 512) >> 10, int64_t{0}, int64_t{65535});
        };
        return {static_cast<int32_t>(px(v1)), static_cast<int32_t>(px(v2))};
    }
    static std::pair<VrPoint, VrPoint> ends(const VrRecord* r) {
        bool ext = vrIsExtended(r);
        return ext ? std::pair{pixel(r->line.ext.x1, r->line.ext.y1, true),
                               pixel(r->line.ext.x2, r->line.ext.y2, true)}
                   : std::pair{pixel(r->line.pix.x1, r->line.pix.y1, false),
                               pixel(r->line.pix.x2, r->line.pix.y2, false)};
    }
};

// Each run builds a random database and puts 40 random search polygons to it. The scan decides
// from the records alone, without the tree, what the read must answer and how many times.
TEST_F(VrLocationalRandom, RegionReadsAnswerWhatABruteForceScanFinds) {
    const int runs = vrSpatialRuns(5);
    const int32_t sizes[] = {1, 60, 1500, 10000, 4000};
    const uint16_t indexedTypes[] = {1, 2, 3, 4, 5, 7, 8, 9};
    const uint16_t otherTypes[] = {6, 10, 14};
    int found = 0;
    for (int run = 0; run < runs; run++) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        rng.seed(static_cast<uint32_t>(run + 1));
        // The picture's size repeats every 4 runs, the record count every 5 and the kind of tree
        // every 2, so longer runs keep meeting new combinations. Run 3, for example, has 10000
        // records on 20000 by 20000 with the map tree.
        int32_t w = std::vector<int32_t>{300, 2000, 65535, 20000}[run % 4];
        int32_t h = std::vector<int32_t>{200, 65535, 3000, 20000}[run % 4];
        int32_t count = sizes[run % 5];
        bool map = run % 2;
        /* A fresh database in a fresh pool. */
        QT_Free(tree);
        tree = nullptr;
        // The tree refers to records in the pool, so it is freed first. The database state is
        // replaced after the pool is new, since the old one points at records that are gone.
        ZEL_destroyOGMMPool();
        ASSERT_EQ(ZEL_initOGMMPool(), 1);
        vrState.db = vrLoadedDatabaseState();
        V_Set_current_object(V_Create_object());
        std::vector<VrRecord*> records;
        for (int32_t i = 0; i < count; i++) {
            // Starts a further object at every thousandth record, so larger databases spread over
            // several objects.
            if (i % 1000 == 999) V_Set_current_object(V_Create_object());
            // Nine of ten records have a type from the indexed list, of which the CAD tree takes
            // just the first three. The rest must not be answered by either tree.
            int32_t type = pick(10) ? indexedTypes[pick(map ? 8 : 3)] : otherTypes[pick(3)];
            int32_t cx = pick(w + 1), cy = pick(h + 1);
            int32_t x1 = std::clamp(cx + pick(601) - 300, 0, w),
                    y1 = std::clamp(cy + pick(601) - 300, 0, h);
            int32_t x2 = pick(4) ? std::clamp(x1 + pick(81) - 40, 0, w) : x1;
            int32_t y2 = pick(4) ? std::clamp(y1 + pick(81) - 40, 0, h) : y1;
            // One record in five is extended. Its offsets of -511 to 511 round back to the same
            // pixel: x * 1024 + 511 + 512 is still below (x + 1) * 1024. The two forms therefore
            // stand for the same ends.
            VrRecord* r = pick(5) ? line(type, x1, y1, x2, y2)
                                  : extendedLine(type, x1 * 1024 + pick(1023) - 511,
                                                 y1 * 1024 + pick(1023) - 511,
                                                 x2 * 1024 + pick(1023) - 511, y2 * 1024);
            // Consumed records stay in the list as decoys; the scan does not count them as
            // candidates.
            if (!pick(10)) V_Mark_consumed(r);
            records.push_back(r);
        }
        tree = map ? vrBuildMapQuadTree(0, 0, w, h) : vrBuildCadQuadTree(0, 0, w, h);
        vrSetCurrentQuadTree(tree);
        uint16_t treeTypes = map ? VR_QT_MAP_TYPES : VR_QT_CAD_TYPES;

        for (int q = 0; q < 40; q++) {
            Polygon p(VR_LOC_ARC_POINTS);
            int32_t n = 0;
            int32_t kind = q % 3;
            /* Near an end point of the database most of the time, near the picture's edges
             * sometimes. */
            int32_t x = pick(w + 1), y = pick(h + 1);
            if (!records.empty() && pick(4)) {
                auto [a, b] =
                    ends(records[static_cast<size_t>(pick(static_cast<int32_t>(records.size())))]);
                x = a.x + pick(41) - 20;
                y = a.y + pick(41) - 20;
            }
            // Moves one polygon in six to an x between -10 and 19, where it often leaves the
            // window on the left and is read clipped.
            if (!pick(6)) x = pick(30) - 10;
            if (kind == 0) {
                Locational_point_polygon(x, y, p.data(), &n, 1 + pick(200));
            } else if (kind == 1) {
                VrRecord s{};
                s.kind = static_cast<uint16_t>(VR_INTVEC << VR_KIND_TYPE_SHIFT);
                int32_t dx = pick(201) - 100, dy = pick(201) - 100;
                // A zero vector has no direction to build a polygon along.
                if (dx == 0 && dy == 0) dx = 1;
                s.line.pix = {static_cast<uint16_t>(std::clamp(x - dx, 0, 65535)),
                              static_cast<uint16_t>(std::clamp(y - dy, 0, 65535)),
                              static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
                unit_direction_vector(dx, dy, &s.line.piece.dir.dx, &s.line.piece.dir.dy);
                int32_t length = 5 + pick(300);
                Locational_segment_polygon(&s, pick(2), p.data(), &n, length);
            } else {
                VrRecord a{};
                a.kind = static_cast<uint16_t>(VR_ARC << VR_KIND_TYPE_SHIFT);
                int32_t radius = 40 + pick(800);
                double angle = pick(6283) / 1000.0, sweep = 0.2 + pick(3000) / 1000.0;
                // The centre is placed so that the point at angle on the circle is (x, y), up to
                // rounding.
                a.line.piece.cx = x - static_cast<int32_t>(std::lround(radius * std::cos(angle)));
                a.line.piece.cy = y - static_cast<int32_t>(std::lround(radius * std::sin(angle)));
                a.line.piece.radius = radius;
                /* The arc ends at (x, y) and starts sweep earlier (counter-clockwise on the
                 * picture the angle falls); an arc whose ends leave the pixel range gives way
                 * to a square. */
                int32_t sx = a.line.piece.cx +
                             static_cast<int32_t>(std::lround(radius * std::cos(angle + sweep)));
                int32_t sy = a.line.piece.cy +
                             static_cast<int32_t>(std::lround(radius * std::sin(angle + sweep)));
                if (std::min({sx, sy, x, y}) < 0 || std::max({sx, sy, x, y}) > 65535) {
                    Locational_point_polygon(x, y, p.data(), &n, 1 + pick(200));
                } else {
                    a.line.pix = {static_cast<uint16_t>(sx), static_cast<uint16_t>(sy),
                                  static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
                    Locational_arc_polygon(&a, pick(2), p.data(), &n,
                                           20 + pick(std::min(2 * radius, 300)));
                }
            }
            p.resize(static_cast<size_t>(n));
            // A region read takes the polygon as running in the -1 direction; one the other way
            // round would hold little more than its vertices, and the comparison below would fail
            // for the wrong reason.
            ASSERT_EQ(Polygon_orientation(p.data(), n), -1) << "kind " << kind;

            // A random choice of types, or in a quarter of the queries all of them. The open
            // passes filter 1, so the mask counts.
            uint16_t mask = static_cast<uint16_t>(rng() & 0x7FFF);
            if (!pick(4)) mask = 0xFFFF;
            Set_locational_types(mask);
            bool stamp = pick(2);
            Open_locational_read(nullptr, p.data(), n, 1, stamp, nullptr);
            // Counts the answers per record, since an unstamped read may give a record once for
            // each cell it is filed in.
            std::map<VrRecord*, int> got;
            for (VrRecord* r : answers())
                got[r]++;
            for (auto [r, times] : got)
                ASSERT_NE(std::find(records.begin(), records.end(), r), records.end());

            /* A polygon that leaves the window is read clipped: its crossings are rounded, so
             * pixels near its edges may go either way, and where it leaves the window and comes
             * back the clipped outline runs along the window's side, whose pixels then count. */
            bool leaves = false;
            for (const VrPoint& v : p)
                leaves = leaves || v.x < 0 || v.y < 0 || v.x > 65535 || v.y > 65535;
            // Doubtful pixels exist only for polygons that leave the window; for the others this
            // is false and the comparison is exact.
            auto nearEdge = [&](const VrPoint& pt) {
                bool onSide = pt.x == 0 || pt.y == 0 || pt.x == 65535 || pt.y == 65535;
                return leaves && (onSide || vrDistanceToEdges(pt.x, pt.y, p.data(), n) < 1.5);
            };
            for (VrRecord* r : records) {
                // A record can be answered only if the tree indexes its type, it is not consumed
                // and the mask lets its type through.
                bool candidate =
                    ((treeTypes >> vrType(r)) & 1) && !vrIsConsumed(r) && ((mask >> vrType(r)) & 1);
                auto [a, b] = ends(r);
                bool inA = vrReferenceInside(a.x, a.y, p.data(), n),
                     inB = vrReferenceInside(b.x, b.y, p.data(), n);
                bool expected = candidate && (inA || inB);
                int times = got.count(r) ? got[r] : 0;
                // One doubtful end is enough to leave the record out, because it alone could
                // decide whether the record is answered.
                if (candidate && (nearEdge(a) || nearEdge(b))) continue;
                found += expected;
                // The number of different cells the record is filed in: 2 if its ends fall in two
                // cells, 1 if they share one or one end lies outside the tree's area. This is the
                // upper limit for an unstamped read.
                uint32_t codeA = QT_PointCode(tree, a.x, a.y), codeB = QT_PointCode(tree, b.x, b.y);
                int cells = (codeA != VR_QT_NO_CELL) + (codeB != VR_QT_NO_CELL && codeB != codeA);
                if (!expected)
                    ASSERT_EQ(times, 0)
                        << "query " << q << " kind " << kind << " type " << vrType(r) << " at "
                        << a.x << "," << a.y << " " << b.x << "," << b.y;
                else if (stamp)
                    ASSERT_EQ(times, 1) << "query " << q << " kind " << kind;
                else
                    ASSERT_TRUE(times >= 1 && times <= cells)
                        << "query " << q << " kind " << kind << " times " << times;
            }
        }
    }
    // Counts the records that were expected and compared over all runs, so that the test cannot
    // pass on queries that met nothing.
    EXPECT_GT(found, 500) << "the reads met the database";
}

} // namespace
