// Placement transform chains: the placements of a block worked by hand, the coordinate limit
// on either side, nested chains against the composition of their elements, and how arcs and
// circles come out of mirrors and unequal scales.
#include "rasterize/xform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

// Checks how points, angles, arcs and circles are mapped through a linked chain of placements,
// each a base point, two scales, a turn and an offset. Single elements are compared with results
// worked out by hand, and random chains of three with a separate calculation of the same steps.
// The mapping functions change the caller's record in place, so the tests look at both the
// returned status and what is left in the record. The tests share no state, and the fixed random
// seed keeps the trials repeatable from run to run.
constexpr double kEps = 1e-9;

// The chain keeps only the pointer to the next element, so that element must be declared first and
// outlive the one returned. Left out, the base is (0, 0) and the chain ends here.
XformChain element(double sx, double sy, double angle, double dx, double dy, double bx = 0,
                   double by = 0, const XformChain* next = nullptr) {
    return XformChain{sx, sy, angle, dx, dy, bx, by, next};
}

struct PointCase {
    // Shown in the trace when a case fails.
    const char* name;
    XformChain chain;
    GeoPoint in, out;
    // Expected return value; a case with false here still has its mapped point compared.
    bool ok;
};

TEST(XformPoint, PlacementsOfOneBlock) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // First case: (1, 0) scaled by 2 is (2, 0), turned a quarter is (0, 2), moved by (10, 0) is
    // (10, 2). In the tiny-turn case, applying 5e-9 to x = 1e6 would give y = 0.005, far outside
    // the tolerance; it fails only because 1e6 is above the limit.
    const PointCase cases[] = {
        {"scale 2, turned 90 degrees, base (0, 0) at (10, 0)",
         element(2, 2, std::numbers::pi / 2, 10, 0),
         {1, 0},
         {10, 2},
         true},
        {"the same with base (1, 0): the base point lands on the offset",
         element(2, 2, std::numbers::pi / 2, 10, 0, 1, 0),
         {1, 0},
         {10, 0},
         true},
        {"the same with base (1, 0): one unit further along x",
         element(2, 2, std::numbers::pi / 2, 10, 0, 1, 0),
         {2, 0},
         {10, 2},
         true},
        {"lands on x = 65535: the last coordinate allowed",
         element(1, 1, 0, 65534, 0),
         {1, 0},
         {65535, 0},
         true},
        {"lands on x = 65536: above the limit",
         element(1, 1, 0, 65535, 0),
         {1, 0},
         {65536, 0},
         false},
        {"lands on y = 65536 by its scale", element(1, 65536, 0, 0, 0), {0, 1}, {0, 65536}, false},
        {"lands on x = -70000: no lower limit",
         element(1, 1, 0, -70001, 0),
         {1, 0},
         {-70000, 0},
         true},
        {"mirrored in x", element(-1, 1, 0, 0, 0), {3, 4}, {-3, 4}, true},
        {"a turn below 1e-8 is no turn", element(1, 1, 5e-9, 0, 0), {1e6, 0}, {1e6, 0}, false},
        {"a NaN coordinate fails", element(1, 1, 0, 0, 0), {nan, 0}, {nan, 0}, false},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeoPoint p = c.in;
        EXPECT_EQ(XformPoint(&p, &c.chain), c.ok);
        // NaN compares unequal to everything, so a near comparison could not pass; y is not
        // checked in this case.
        if (std::isnan(c.out.x)) {
            EXPECT_TRUE(std::isnan(p.x));
        } else {
            // the point keeps its mapped value whether or not it passed
            EXPECT_NEAR(p.x, c.out.x, kEps);
            EXPECT_NEAR(p.y, c.out.y, kEps);
        }
    }
}

TEST(XformPoint, EmptyChainIsTheIdentityEvenBeyondTheLimit) {
    GeoPoint p{1e9, -1e9};
    EXPECT_TRUE(XformPoint(&p, nullptr));
    EXPECT_EQ(p.x, 1e9);
    EXPECT_EQ(p.y, -1e9);
    // Starting from 0 shows that the identity scales are really written for an empty chain.
    double sx = 0, sy = 0;
    XformScales(&sx, &sy, nullptr);
    EXPECT_EQ(sx, 1);
    EXPECT_EQ(sy, 1);
}

// Maps p through one element by the Part's four steps, written out independently.
GeoPoint byHand(const XformChain& e, GeoPoint p) {
    // The base comes off before scaling and the offset goes on after the turn; unequal scales
    // would give another result if the turn came first.
    double x = (p.x - e.bx) * e.sx, y = (p.y - e.by) * e.sy;
    return GeoPoint{x * std::cos(e.angle) - y * std::sin(e.angle) + e.dx,
                    x * std::sin(e.angle) + y * std::cos(e.angle) + e.dy};
}

TEST(XformPoint, NestedChainsApplyTheInnermostElementFirst) {
    std::mt19937 rng(71);
    // These ranges keep three levels below about 560 units from the origin, so the coordinate
    // limit cannot fail a trial. Scales stay at least 0.2 away from zero.
    std::uniform_real_distribution<double> u(-5, 5), s(0.2, 3),
        a(-std::numbers::pi, std::numbers::pi);
    for (int trial = 0; trial < 200; trial++) {
        // The negative y scale here and the negative x scale of the middle element put two mirrors
        // on different axes into each chain.
        XformChain outer = element(s(rng), -s(rng), a(rng), u(rng), u(rng), u(rng), u(rng));
        XformChain middle =
            element(-s(rng), s(rng), a(rng), u(rng), u(rng), u(rng), u(rng), &outer);
        XformChain inner = element(s(rng), s(rng), a(rng), u(rng), u(rng), u(rng), u(rng), &middle);
        GeoPoint p{u(rng), u(rng)};
        // The inner element links to the middle one and that to the outer, so the innermost call
        // here is the first step of the chain.
        GeoPoint want = byHand(outer, byHand(middle, byHand(inner, p)));
        ASSERT_TRUE(XformPoint(&p, &inner));
        EXPECT_NEAR(p.x, want.x, 1e-9);
        EXPECT_NEAR(p.y, want.y, 1e-9);
        double sx, sy;
        XformScales(&sx, &sy, &inner);
        // The products keep their signs: with one mirror per axis in the chain, both come out
        // negative.
        EXPECT_DOUBLE_EQ(sx, inner.sx * middle.sx * outer.sx);
        EXPECT_DOUBLE_EQ(sy, inner.sy * middle.sy * outer.sy);
    }
}

TEST(XformAngle, AddsEachTurnAndSubtractsItUnderAMirror) {
    XformChain outer = element(-1, 1, std::numbers::pi / 3, 0, 0);
    XformChain inner = element(2, 2, std::numbers::pi / 2, 0, 0, 0, 0, &outer);
    double angle = 2 * std::numbers::pi;
    // 2 pi + pi / 2 - pi / 3 is stored as it is and answered in [0, 2 pi)
    EXPECT_NEAR(XformAngle(&angle, &inner), std::numbers::pi / 2 - std::numbers::pi / 3, kEps);
    // The caller's variable keeps the full turn, 2 pi + pi / 6, while the returned value is pi /
    // 6.
    EXPECT_NEAR(angle, 2 * std::numbers::pi + std::numbers::pi / 2 - std::numbers::pi / 3, kEps);
    angle = 0;
    EXPECT_NEAR(XformAngle(&angle, &outer), 2 * std::numbers::pi - std::numbers::pi / 3, kEps);
}

struct CurveCase {
    const char* name;
    XformChain chain;
    ArcRecord in;
    int result;
    ArcRecord out; // rotation and radius2 compared for elliptical results only
};

TEST(XformArc, MirrorsReverseTheSweepAndUnequalScalesMakeAnEllipse) {
    // Centre (1, 2), radius 3, no second radius, from 0.25 to 1.0 radians, no rotation.
    const ArcRecord arc{1, 2, 3, 0, 0.25, 1.0, 0};
    // The quarter turn takes the centre (1, 2) to (2, 4), then (-4, 2), then (6, 2). For scales
    // (2, 3) the radii are 6 and 9, and the turn of 0.5 shows in both angles and in the rotation.
    // In the two radius cases the centre stays within 65535, at most 60000, so only the radius of
    // 90000 can fail them.
    const CurveCase cases[] = {
        {"mirrored in x keeps its radius: pi - end, pi - start",
         element(-1, 1, 0, 0, 0),
         arc,
         XFORM_CIRCULAR,
         {-1, 2, 3, 0, std::numbers::pi - 1.0, std::numbers::pi - 0.25, 0}},
        {"mirrored in y: -end, -start",
         element(1, -1, 0, 0, 0),
         arc,
         XFORM_CIRCULAR,
         {1, -2, 3, 0, 2 * std::numbers::pi - 1.0, 2 * std::numbers::pi - 0.25, 0}},
        {"mirrored in both is a half turn",
         element(-1, -1, 0, 0, 0),
         arc,
         XFORM_CIRCULAR,
         {-1, -2, 3, 0, std::numbers::pi + 0.25, std::numbers::pi + 1.0, 0}},
        {"scaled 2 and turned a quarter",
         element(2, 2, std::numbers::pi / 2, 10, 0),
         arc,
         XFORM_CIRCULAR,
         {6, 2, 6, 0, 0.25 + std::numbers::pi / 2, 1.0 + std::numbers::pi / 2, 0}},
        {"scales (2, 3) turned by 0.5: elliptical",
         element(2, 3, 0.5, 0, 0),
         arc,
         XFORM_ELLIPTICAL,
         {2 * std::cos(0.5) - 6 * std::sin(0.5), 2 * std::sin(0.5) + 6 * std::cos(0.5), 6, 9, 0.75,
          1.5, 0.5}},
        {"radius above the limit", element(30000, 30000, 0, 0, 0), arc, XFORM_OUT_OF_RANGE, {}},
        {"second radius above the limit", element(1, 30000, 0, 0, 0), arc, XFORM_OUT_OF_RANGE, {}},
        {"centre above the limit", element(1, 1, 0, 65535, 0), arc, XFORM_OUT_OF_RANGE, {}},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArcRecord r = c.in;
        ASSERT_EQ(XformArc(&r, &c.chain), c.result);
        // Only the status is checked for these cases; their expected record is empty.
        if (c.result == XFORM_OUT_OF_RANGE) continue;
        EXPECT_NEAR(r.xcenter, c.out.xcenter, kEps);
        EXPECT_NEAR(r.ycenter, c.out.ycenter, kEps);
        EXPECT_NEAR(r.radius, c.out.radius, kEps);
        EXPECT_NEAR(r.stangle, c.out.stangle, kEps);
        EXPECT_NEAR(r.endangle, c.out.endangle, kEps);
        if (c.result == XFORM_ELLIPTICAL) {
            EXPECT_NEAR(r.radius2, c.out.radius2, kEps);
            EXPECT_NEAR(r.rotation, c.out.rotation, kEps);
        }
    }
    // An empty chain must leave the record as it was, angles included.
    ArcRecord untouched = arc;
    EXPECT_EQ(XformArc(&untouched, nullptr), XFORM_CIRCULAR);
    EXPECT_EQ(untouched.stangle, arc.stangle);
    EXPECT_EQ(untouched.xcenter, arc.xcenter);
}

TEST(XformCircle, ScalesTwoAndThreeMakeAnEllipseWithTheChainsRotation) {
    XformChain outer = element(1, 1, 0.3, 5, 5);
    XformChain inner = element(2, 3, 0.2, 0, 0, 0, 0, &outer);
    ArcRecord c{0, 0, 1.5, 0, 0, 0, 0};
    ASSERT_EQ(XformCircle(&c, &inner), XFORM_ELLIPTICAL);
    // 1.5 times the x scale 2 is 3, and times the y scale 3 is 4.5; the rotation is the sum of
    // both turns, 0.2 + 0.3.
    EXPECT_NEAR(c.radius, 3, kEps);
    EXPECT_NEAR(c.radius2, 4.5, kEps);
    EXPECT_NEAR(c.rotation, 0.5, kEps);
    EXPECT_NEAR(c.xcenter, 5, kEps);
    EXPECT_NEAR(c.ycenter, 5, kEps);

    ArcRecord round{1, 1, 2, 0, 0, 0, 0};
    // Scales -3 and 3 differ only in sign, so the circle stays a circle.
    XformChain mirror = element(-3, 3, 1, 0, 0);
    ASSERT_EQ(XformCircle(&round, &mirror), XFORM_CIRCULAR);
    EXPECT_NEAR(round.radius, 6, kEps); // the size, whatever the mirror
    // The centre starts on the last allowed coordinate, and a shift by 1 takes it to 65536.
    ArcRecord far{65535, 0, 1, 0, 0, 0, 0};
    XformChain shift = element(1, 1, 0, 1, 0);
    EXPECT_EQ(XformCircle(&far, &shift), XFORM_OUT_OF_RANGE);
}

} // namespace
