/*
 * snap_test.cpp - REDIT_SNAP through the engine: the neighbourhood of every visible layer at
 * display scale, the offset from the display point, nothing within the aperture, bad records
 * and memory failures.
 */
#include <cmath>

#include "engine_fixture.h"
#include "tpicture.h"

namespace {

class Snap : public EngineTest {
  protected:
    /* Layer n as the current layer: a 200 x 200 picture whose window from (x0, y0) is shown
     * on a 200 x 200 canvas. */
    static void makeLayer(int32_t n, double x0, double y0) {
        ASSERT_EQ(setLayer(n), 0);
        ASSERT_EQ(create(200, 200, 200, 200), 0);
        aHandleLayerVisible v = {1, n};
        ASSERT_EQ(RasterEdit(REDIT_SET_LAYER_VISIBLE, &v), 0);
        aHandleLayerZoom z = {{x0, y0, x0 + 200, y0 + 200}, 200, 200, 0, 0, n};
        ASSERT_EQ(RasterEdit(REDIT_LAYER_ZOOM, &z), 0);
    }
    /* Inks columns x0..x1, rows y0..y1 of the current picture. */
    static void ink(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                SetPixelTPicture(reditState.curPicture, (uint32_t)x, (uint32_t)y, 1);
    }
    static int32_t snap(GeoPoint at, int32_t mode, double aperture, aHandleSnap* h) {
        *h = aHandleSnap{};
        h->source = at;
        h->mode = mode;
        h->aperture = aperture;
        return RasterEdit(REDIT_SNAP, h);
    }
    /* Layer 0 shown from its origin, with a vertical stroke whose top end is (61, 40); layer 1
     * shown from (50, 20), with one whose top end (151, 100) shows at (101, 80). */
    void SetUp() override {
        EngineTest::SetUp();
        makeLayer(0, 0, 0);
        ink(60, 40, 62, 140);
        makeLayer(1, 50, 20);
        ink(150, 100, 152, 160);
    }
};

// The offset added to the display point lands on the end of either layer's stroke, mapped
// through its own zoom; a hidden layer is not looked at.
TEST_F(Snap, OffsetLeadsToTheEndsOfEveryVisibleLayer) {
    struct Case {
        const char* name;
        GeoPoint at;
        GeoPoint end;
    } cases[] = {
        {"full-scale layer", {57, 36}, {61, 40}},
        {"shifted layer", {105, 75}, {101, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aHandleSnap h;
        ASSERT_EQ(snap(c.at, 1, 10, &h), 0);
        EXPECT_EQ(h.type, 1u);
        GeoPoint p{c.at.x + h.offset.x, c.at.y + h.offset.y};
        EXPECT_LE(std::hypot(p.x - c.end.x, p.y - c.end.y), 1.5) << p.x << "," << p.y;
    }
    aHandleLayerVisible hide = {0, 1};
    ASSERT_EQ(RasterEdit(REDIT_SET_LAYER_VISIBLE, &hide), 0);
    aHandleSnap h;
    EXPECT_EQ(snap({105, 75}, 1, 10, &h), REDIT_RES_NOTHING);
}

// Nothing within the aperture answers 7; the mode's upper bits are ignored; the edge mode
// finds the stroke's side.
TEST_F(Snap, KindsAndNothingWithinTheAperture) {
    aHandleSnap h;
    EXPECT_EQ(snap({20, 20}, 15, 10, &h), REDIT_RES_NOTHING);
    EXPECT_EQ(snap({57, 36}, 1, 3, &h), REDIT_RES_NOTHING);
    /* the work picture's centre, a pixel corner, stands for the point: the side 5 away */
    ASSERT_EQ(snap({55, 90}, 8 | 0x70, 10, &h), 0);
    EXPECT_EQ(h.type, 8u);
    EXPECT_EQ(h.offset.x, 5);
    EXPECT_EQ(h.offset.y, 0);
}

// Records that cannot be answered are refused before anything is made.
TEST_F(Snap, BadRecordsAreRefused) {
    struct Case {
        const char* name;
        GeoPoint at;
        double aperture, tolerance;
    } cases[] = {
        {"NaN point", {NAN, 3}, 10, 0},           {"infinite tolerance", {50, 50}, 10, INFINITY},
        {"negative aperture", {50, 50}, -1, 0},   {"NaN aperture", {50, 50}, NAN, 0},
        {"aperture too large", {50, 50}, 1e9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aHandleSnap h = {};
        h.source = c.at;
        h.mode = 15;
        h.aperture = c.aperture;
        h.tolerance = c.tolerance;
        EXPECT_EQ(RasterEdit(REDIT_SNAP, &h), REDIT_RES_BAD_VALUE);
        EXPECT_EQ(h.type, 0u);
    }
}

// Memory failing at any allocation of a snap that finds an end: a failure answer, never a
// found snap with a wrong offset, and nothing left behind (the fixture checks the heaps).
TEST_F(Snap, MemoryFailureAnywhereIsAFailure) {
    aHandleSnap good;
    ASSERT_EQ(snap({57, 36}, 1, 10, &good), 0);
    for (long n = 1; n < 400; n++) {
        SCOPED_TRACE(n);
        heapFailAfter(n);
        aHandleSnap h;
        int32_t r = snap({57, 36}, 1, 10, &h);
        heapFailAfter(0);
        if (r == 0) {
            EXPECT_EQ(h.offset.x, good.offset.x);
            EXPECT_EQ(h.offset.y, good.offset.y);
        } else {
            EXPECT_TRUE(r == REDIT_RES_NOTHING || r == REDIT_RES_MEMORY) << r;
        }
    }
}

} // namespace
