// Helpers shared by the geometry tests.
#ifndef ZELRAST_GEOM_TESTS_GEOMTEST_H
#define ZELRAST_GEOM_TESTS_GEOMTEST_H

#include "geom.h"

#include <gtest/gtest.h>

#include <cmath>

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

#endif
