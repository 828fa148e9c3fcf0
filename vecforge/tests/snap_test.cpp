/*
 * snap_test.cpp - the raster snap: the finders on converted strokes (ends, crossings, nearest
 * points, the aperture tests and the race between modes) and the edge mode on pixels.
 */
#include <cfloat>
#include <cmath>
#include <memory>

#include "refmodel.h"
#include "tpicture.h"
#include "vftest.h"

namespace {

using refmodel::Bitmap;

using Picture = refmodel::PicturePtr;

struct Snap {
    int result = -1;
    int32_t type = -1;
    GeoPoint point{-1, -1};
};

class SnapTest : public RastMapTest {
  protected:
    /* The snap on a fresh picture of the bitmap (the edge mode may invert it). */
    static Snap snap(const Bitmap& b, GeoPoint at, double aperture, int32_t mode) {
        Picture p(refmodel::toPicture(b));
        Snap s;
        s.result = rastSnapPoint(p.get(), &at, aperture, mode, &s.point, &s.type);
        return s;
    }
    /* 90 x 90, a vertical stroke three pixels wide on columns 44..46 from row 30 down to 80. */
    static Bitmap verticalStroke() {
        Bitmap b(90, 90);
        b.fillRect(44, 30, 46, 80, 1);
        return b;
    }
    /* The top end of the vertical stroke as the vectoriser puts it. */
    static GeoPoint topEnd() {
        Snap s = snap(verticalStroke(), {45, 25}, 20, RAST_SNAP_END);
        EXPECT_EQ(s.type, RAST_SNAP_END);
        return s.point;
    }
};

// A converted stroke's end and a crossing of two strokes lie within a pixel of the drawn ones.
TEST_F(SnapTest, EndsAndCrossingsLieOnTheDrawnStrokes) {
    GeoPoint end = topEnd();
    EXPECT_LE(std::hypot(end.x - 45, end.y - 30), 1.0) << end.x << "," << end.y;

    Bitmap cross(90, 90);
    cross.fillRect(10, 44, 80, 46, 1);
    cross.fillRect(44, 10, 46, 80, 1);
    Snap s = snap(cross, {49, 48}, 10, RAST_SNAP_INTERSECTION);
    ASSERT_EQ(s.result, 1);
    ASSERT_EQ(s.type, RAST_SNAP_INTERSECTION);
    EXPECT_LE(std::hypot(s.point.x - 45, s.point.y - 45), 1.0) << s.point.x << "," << s.point.y;
    /* a free end is no intersection */
    EXPECT_EQ(snap(verticalStroke(), end, 10, RAST_SNAP_INTERSECTION).type, 0);
}

// The aperture tests: the end point's max(|dx|, |dy|) against the nearest point's Euclidean
// distance, with the end 3 right of and 4 below the cursor (distance 5), the aperture truncated.
TEST_F(SnapTest, ApertureTestsOfEndAndNearest) {
    const GeoPoint end = topEnd();
    const GeoPoint cursor{end.x - 3, end.y - 4};
    struct Case {
        const char* name;
        double aperture;
        int32_t mode;
        int32_t type;
    } cases[] = {
        {"end, aperture 5", 5, RAST_SNAP_END, RAST_SNAP_END},
        {"end, aperture 5.9 truncated", 5.9, RAST_SNAP_END, RAST_SNAP_END},
        {"end, aperture 4", 4, RAST_SNAP_END, 0},
        {"end, aperture 4.9 truncated", 4.9, RAST_SNAP_END, 0},
        {"nearest, aperture 5", 5, RAST_SNAP_NEAREST, 0},
        {"nearest, aperture 6", 6, RAST_SNAP_NEAREST, RAST_SNAP_NEAREST},
        {"no mode", 50, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Snap s = snap(verticalStroke(), cursor, c.aperture, c.mode);
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(s.type, c.type);
        if (c.type == 0) {
            EXPECT_EQ(s.point.x, -1); /* written only when something was found */
        } else {
            EXPECT_NEAR(s.point.x, end.x, 1e-6);
            EXPECT_NEAR(s.point.y, end.y, 1e-6);
        }
    }
}

// Modes 1 and 4 together: a nearest point at distance 2 beats the end at distance 3; the end
// alone is found at 3; and an equal distance keeps the earlier mode.
TEST_F(SnapTest, NearestCandidateOverAllModesWins) {
    const GeoPoint end = topEnd();
    const GeoPoint cursor{end.x + 2, end.y + std::sqrt(5.0)}; /* 3 from the end, 2 off the line */
    Snap both = snap(verticalStroke(), cursor, 10, RAST_SNAP_END | RAST_SNAP_NEAREST);
    ASSERT_EQ(both.type, RAST_SNAP_NEAREST);
    EXPECT_NEAR(std::hypot(both.point.x - cursor.x, both.point.y - cursor.y), 2, 0.05);
    EXPECT_EQ(snap(verticalStroke(), cursor, 10, RAST_SNAP_END).type, RAST_SNAP_END);

    /* above the end on the stroke's line the end is also the nearest point: a tie, the end wins */
    Snap tie = snap(verticalStroke(), {end.x, end.y - 3}, 10, RAST_SNAP_END | RAST_SNAP_NEAREST);
    EXPECT_EQ(tie.type, RAST_SNAP_END);
}

// Nearest points on curved strokes: an arc piece crossing the picture (the near side, not
// the far side of its circle) and a whole ring, the snap point on the drawn centre line.
TEST_F(SnapTest, NearestPointsOnArcsAndRings) {
    struct Case {
        const char* name;
        double cx, cy, radius;
        GeoPoint at, expected;
    } cases[] = {
        {"arc, 2 off", -28, 30, 60, {30, 30}, {32, 30}},
        {"arc, 8 off", -38, 30, 60, {30, 30}, {22, 30}},
        {"arc from above", 45, 100, 60, {45, 36}, {45, 40}},
        {"ring", 45, 45, 15, {63, 45}, {60, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(90, 90);
        for (int y = 0; y < 90; y++)
            for (int x = 0; x < 90; x++)
                if (std::fabs(std::hypot(x - c.cx, y - c.cy) - c.radius) <= 1.5) b.set(x, y, 1);
        Snap s = snap(b, c.at, 10, RAST_SNAP_NEAREST);
        ASSERT_EQ(s.type, RAST_SNAP_NEAREST);
        EXPECT_LE(std::hypot(s.point.x - c.expected.x, s.point.y - c.expected.y), 1.0)
            << s.point.x << "," << s.point.y;
    }
}

// The edge mode snaps to the closest side of a pixel's square: of the nearest black pixel from
// white, of the nearest white pixel from inside a black area (never the pixel under the cursor).
TEST_F(SnapTest, EdgeModeFindsTheBoundaryOfTheBlackArea) {
    Bitmap square(90, 90);
    square.fillRect(20, 20, 40, 40, 1);
    struct Case {
        const char* name;
        GeoPoint at;
        double aperture;
        int32_t type;
        GeoPoint expected;
    } cases[] = {
        {"from white", {15.5, 30.5}, 5, RAST_SNAP_EDGE, {20, 30.5}},
        {"from white, out of reach", {15.5, 30.5}, 4, 0, {-1, -1}},
        {"from inside", {22.5, 30.5}, 5, RAST_SNAP_EDGE, {20, 30.5}},
        {"from inside, below", {30.5, 39.25}, 5, RAST_SNAP_EDGE, {30.5, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Snap s = snap(square, c.at, c.aperture, RAST_SNAP_EDGE);
        EXPECT_EQ(s.result, 1);
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.point.x, c.expected.x);
        EXPECT_EQ(s.point.y, c.expected.y);
    }
}

// Mode 8 alone never converts: a picture the conversion refuses (wider than 65535 pixels)
// leaves the library's last error alone, while any vector mode is refused there and finds
// nothing.
TEST_F(SnapTest, EdgeModeAloneNeverConverts) {
    Bitmap wide(1, 70000);
    wide.fillRect(100, 0, 110, 0, 1);
    vrState.report.lastErrorCode = 4242;
    Snap s = snap(wide, {90.5, 0.5}, 20, RAST_SNAP_EDGE);
    EXPECT_EQ(s.type, RAST_SNAP_EDGE);
    EXPECT_EQ(vrState.report.lastErrorCode, 4242);
    s = snap(wide, {90.5, 0.5}, 20, RAST_SNAP_END | RAST_SNAP_EDGE);
    EXPECT_EQ(s.type, RAST_SNAP_EDGE);
    EXPECT_NE(vrState.report.lastErrorCode, 4242);
}

// A search that fails for memory answers 0 and clears the toolkit's error; a picture with no
// black pixel at all answers 1 with nothing found.
TEST_F(SnapTest, EdgeSearchOutOfMemory) {
    Bitmap white(40, 40);
    EXPECT_EQ(snap(white, {5, 5}, 10, RAST_SNAP_EDGE).result, 1);
    heapFailAfter(1, 1);
    EXPECT_EQ(rastAllocImage(64, 64), nullptr);
    heapFailAfter(0);
    ASSERT_TRUE(rastIsError(RAST_ERR_MEMORY));
    Snap s = snap(white, {5, 5}, 10, RAST_SNAP_EDGE);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.type, 0);
    EXPECT_FALSE(rastIsError(RAST_ERR_MEMORY));
}

} // namespace
