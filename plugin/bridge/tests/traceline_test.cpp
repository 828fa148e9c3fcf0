// The trace line writer on an image of one pixel a drawing unit (the placement a fresh bridge
// state holds): lines within 1 in 20 of an axis and thinner than their stroke are made
// parallel to it about their middle; others are written as they are.
#include "bridge/bridge.h"
#include "frametest.h"
#include "interact/interactstate.h"

#include <cmath>
#include <limits>

namespace {

class TraceLine : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        BridgeResetState();
        InteractResetState();
        loadTables();
        ASSERT_TRUE(newInchDrawing());
    }
    void TearDown() override {
        BridgeResetState();
        FrameTest::TearDown();
    }
};

TEST_F(TraceLine, NearlyAxisParallelLinesThinnerThanTheStrokeAreStraightened) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        GeoLine in;
        double width;
        GeoLine out;
    } cases[] = {
        {"horizontal, width 5", {0, 0, 100, 3}, 5, {0, 1.5, 100, 1.5}},
        {"horizontal, width 2: wider than the stroke", {0, 0, 100, 3}, 2, {0, 0, 100, 3}},
        {"horizontal, width 3: not thinner", {0, 0, 100, 3}, 3, {0, 0, 100, 3}},
        {"reversed", {100, 3, 0, 0}, 5, {100, 1.5, 0, 1.5}},
        {"vertical", {2, 0, -1, 80}, 4, {0.5, 0, 0.5, 80}},
        {"steeper than 1 in 20", {0, 0, 100, 6}, 50, {0, 0, 100, 6}},
        {"a point", {4, 4, 4, 4}, 5, {4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoLine line = c.in;
        EXPECT_EQ(EntMakeOrthoLine(&line, c.width, -1, L"Ignored"), 1);
        std::vector<ZwEntityView> lines = host->entities(L"LINE");
        ASSERT_FALSE(lines.empty());
        const ZwGroup* start = lines.back().group(10);
        const ZwGroup* end = lines.back().group(11);
        ASSERT_TRUE(start && end);
        EXPECT_DOUBLE_EQ(start->point.x, c.out.x1);
        EXPECT_DOUBLE_EQ(start->point.y, c.out.y1);
        EXPECT_DOUBLE_EQ(end->point.x, c.out.x2);
        EXPECT_DOUBLE_EQ(end->point.y, c.out.y2);
        EXPECT_EQ(narrow(lines.back().group(8)->text), "0"); // always the current layer
    }
    GeoLine bad = {0, nan, 100, 3};
    EXPECT_EQ(EntMakeOrthoLine(&bad, 5, -1, nullptr), 1); // refused by the drawing, reported
    EXPECT_TRUE(std::isnan(bad.y1));
}

} // namespace
