/*
 * widepoly_test.cpp - wide, tapered and bulged polyline segments against the engine calls they
 * cause, each expectation worked out by hand from the segment's geometry (drawing units are
 * pixels here).
 */
#include "shxtest.h"

#include "rasterize/widepoly.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// A filled outline of the given pixel points (the first repeated at the end).
RecordedCall polygon(std::vector<GeoPoint> points) {
    RecordedCall c{REDIT_POLYGON, {}};
    points.push_back(points.front());
    for (const GeoPoint& p : points) {
        c.v.push_back(p.x);
        c.v.push_back(p.y);
    }
    return c;
}

// The outline of a piece along the x axis from x0 (width w0) to x1 (width w1).
RecordedCall piece(double x0, double w0, double x1, double w1) {
    if (w1 == 0) return polygon({{x0, w0 / 2}, {x0, -w0 / 2}, {x1, 0}});
    return polygon({{x0, w0 / 2}, {x0, -w0 / 2}, {x1, -w1 / 2}, {x1, w1 / 2}});
}

class WideSegments : public RecordingShxTest {
  protected:
    // A fresh record for one polyline.
    static PolylineSegment polyline(int32_t pixelWidth = 3) {
        PolylineSegment seg{};
        seg.first = 1;
        seg.pixelWidth = pixelWidth;
        seg.linetypeScale = 1;
        return seg;
    }
    static int segment(PolylineSegment& seg, GeoPoint a, GeoPoint b, double w0, double w1,
                       double bulge = 0) {
        seg.start = a, seg.end = b;
        seg.startWidth = w0, seg.endWidth = w1;
        seg.bulge = bulge;
        return RasterizeWideSegment(&seg);
    }
};

// Start width 2 and end width 0: one filled triangle.
TEST_F(WideSegments, ATaperToNothingIsAFilledTriangle) {
    PolylineSegment seg = polyline();
    EXPECT_EQ(segment(seg, {0, 0}, {10, 0}, 2, 0), 0);
    ExpectSameCalls(g_recorded, {polygon({{0, 1}, {0, -1}, {10, 0}})});
    EXPECT_EQ(seg.first, 0);
    EXPECT_EQ(seg.previousEndWidth, 0);
}

// Two tapered segments turning left at (10, 0): wedges from the first one's end centre and
// edges to the second one's start edges, none before the first segment.  A segment of constant
// width in between leaves nothing to join: the third tapered segment gets no wedges.
TEST_F(WideSegments, TaperedSegmentsJoinWithWedges) {
    PolylineSegment seg = polyline();
    EXPECT_EQ(segment(seg, {0, 0}, {10, 0}, 2, 1), 0);
    EXPECT_EQ(segment(seg, {10, 0}, {10, 10}, 1, 2), 0);
    const std::vector<RecordedCall> want = {
        piece(0, 2, 10, 1),
        polygon({{10, 0}, {10, -0.5}, {10.5, 0}}), // the outer corner
        polygon({{10, 0}, {10, 0.5}, {9.5, 0}}),
        polygon({{9.5, 0}, {10.5, 0}, {11, 10}, {9, 10}}),
    };
    ExpectSameCalls(g_recorded, want);

    g_recorded.clear();
    EXPECT_EQ(segment(seg, {10, 10}, {0, 10}, 2, 2), 0); // constant width: a wide line
    EXPECT_EQ(segment(seg, {0, 10}, {0, 0}, 2, 1), 0);
    ASSERT_EQ(g_recorded.size(), 2u);
    EXPECT_EQ(g_recorded[0].code, REDIT_LINE);
    EXPECT_EQ(g_recorded[1].code, REDIT_POLYGON);
}

// Bulge 1 from (0, 0) to (2, 0): the half circle of radius 1 about (1, 0) from pi round to 0,
// through (1, -1); bulge -1 the other half, through (1, 1).  Constant widths give the pixel
// width; a tapered bulged segment keeps its start width all along.
TEST_F(WideSegments, BulgesBecomeArcsAtTheirStartWidth) {
    struct Case {
        const char* name;
        double bulge, w0, w1;
        double start, end; // angles
        double width;      // pixels
    } cases[] = {
        {"counter-clockwise", 1, 0, 0, std::numbers::pi, 0, 3},
        {"clockwise", -1, 0, 0, 0, std::numbers::pi, 3},
        {"constant width", 1, 4, 4, std::numbers::pi, 0, 4},
        {"tapered", 1, 4, 1, std::numbers::pi, 0, 4},
        {"tapered the other way", 1, 1, 4, std::numbers::pi, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolylineSegment seg = polyline();
        g_recorded.clear();
        EXPECT_EQ(segment(seg, {0, 0}, {2, 0}, c.w0, c.w1, c.bulge), 0);
        ExpectSameCalls(g_recorded, {{REDIT_ARC, {1, 0, 1, c.start, c.end, c.width}}});
        const double mid = c.start + std::numbers::pi / 2;
        EXPECT_NEAR(seg.arc.xcenter + std::cos(mid), 1, 1e-12);
        EXPECT_NEAR(seg.arc.ycenter + std::sin(mid), c.bulge > 0 ? -1 : 1, 1e-12);
    }
}

// A taper thinner than a pixel at both ends is a 1-pixel line; a constant width follows the
// chain's larger scale.
TEST_F(WideSegments, ThinTapersAndScaledWidths) {
    PolylineSegment seg = polyline();
    EXPECT_EQ(segment(seg, {0, 0}, {10, 0}, 0.4, 0.2), 0);
    ExpectSameCalls(g_recorded, {{REDIT_LINE, {0, 0, 10, 0, 1}}});

    const XformChain chain{2, -3, 0, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(MaxChainScale(nullptr), 1);
    EXPECT_EQ(MaxChainScale(&chain), 3);
    seg = polyline();
    seg.chain = &chain;
    g_recorded.clear();
    EXPECT_EQ(segment(seg, {0, 0}, {1, 0}, 2, 2), 0);
    ASSERT_EQ(g_recorded.size(), 1u);
    EXPECT_EQ(g_recorded[0].v[4], 6); // width 2 at scale 3
}

// A dashed taper from 20 to 0 over 100 units with dashes of 20 and gaps of 10: the centred
// pattern's three dashes and the closing piece, each as wide as the taper is there.
TEST_F(WideSegments, DashesOfATaperKeepItsSlope) {
    double elements[] = {20, -10};
    PolylineSegment seg = polyline();
    seg.pattern = DashPattern{2, 30, elements};
    EXPECT_EQ(segment(seg, {0, 0}, {100, 0}, 20, 0), 0);
    const std::vector<RecordedCall> want = {piece(0, 20, 15, 17), piece(25, 15, 45, 11),
                                            piece(55, 9, 75, 5), piece(85, 3, 100, 0)};
    ExpectSameCalls(g_recorded, want);
}

// Values that are not finite, and a bulge whose radius overflows, fail before drawing.
TEST_F(WideSegments, NonFiniteValuesFailWithoutDrawing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        GeoPoint a, b;
        double w0, w1, bulge;
    } cases[] = {
        {{0, 0}, {10, 0}, nan, 1, 0}, {{0, 0}, {10, 0}, 1, inf, 0}, {{0, 0}, {10, 0}, 1, 1, nan},
        {{inf, 0}, {10, 0}, 1, 1, 0}, {{0, 0}, {10, nan}, 0, 0, 0}, {{0, 0}, {10, 0}, 1, 1, 1e308},
    };
    for (const Case& c : cases) {
        PolylineSegment seg = polyline();
        g_recorded.clear();
        EXPECT_EQ(segment(seg, c.a, c.b, c.w0, c.w1, c.bulge), 2);
        EXPECT_TRUE(g_recorded.empty());
    }
}

// A failed primitive fails the segment.
TEST_F(WideSegments, AFailedPrimitiveFailsTheSegment) {
    PolylineSegment seg = polyline();
    g_refuseCall = 0;
    EXPECT_EQ(segment(seg, {0, 0}, {10, 0}, 2, 0), 2);
    seg = polyline();
    g_refuseCall = static_cast<int>(g_recorded.size());
    EXPECT_EQ(segment(seg, {0, 0}, {2, 0}, 0, 0, 1), 2);
}

} // namespace
