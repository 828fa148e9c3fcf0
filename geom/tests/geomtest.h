// Helpers shared by the geometry tests.
#ifndef ZELRAST_GEOM_TESTS_GEOMTEST_H
#define ZELRAST_GEOM_TESTS_GEOMTEST_H

#include "geom.h"

#include <gtest/gtest.h>

#include <cmath>

constexpr double kPi = GEO_PI, k2Pi = GEO_TWO_PI;

// Agreement "within rounding" for results that go through sin, cos or sqrt.
constexpr double kRound = 1e-12;

inline ::testing::AssertionResult PointNear(const GeoPoint& got, double x, double y,
                                            double tol = kRound) {
    if (std::fabs(got.x - x) <= tol && std::fabs(got.y - y) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.x << ", " << got.y << "), want (" << x << ", " << y << ")";
}

inline double Dist(const GeoPoint& a, const GeoPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// An ellipse record: centre, semi-axes a (along the rotation) and b, rotation, arc end angles.
inline GeoEllipse Ellipse(double xc, double yc, double a, double b, double rot, double st = 0,
                          double en = 0) {
    GeoEllipse e{};
    e.xcenter = xc;
    e.ycenter = yc;
    e.xradius = a;
    e.yradius = b;
    e.rotation = rot;
    e.stangle = st;
    e.endangle = en;
    return e;
}

// The first n (0..2) of out are p0 and then p1.
inline void ExpectPoints(const GeoPoint out[2], int n, const GeoPoint& p0, const GeoPoint& p1) {
    if (n >= 1) {
        EXPECT_TRUE(PointNear(out[0], p0.x, p0.y));
    }
    if (n == 2) {
        EXPECT_TRUE(PointNear(out[1], p1.x, p1.y));
    }
}

#endif
