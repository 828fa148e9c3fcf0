/*
 * icrtables_test.cpp - the blur and product tables, the orientation maps and icrInit's
 * replacement of the search angles, including out-of-memory at every allocation.
 */
#include "icrtest.h"

namespace {

using IcrTables = IcrTest;

TEST_F(IcrTables, BlurTableIsTheTableOfTheClassifier) {
    const int32_t expected[6][6] = {{255, 208, 114, 42, 10, 1}, {208, 170, 93, 34, 8, 1},
                                    {114, 93, 51, 18, 4, 0},    {42, 34, 18, 6, 1, 0},
                                    {10, 8, 4, 1, 0, 0},        {1, 1, 0, 0, 0, 0}};
    ASSERT_EQ(initAngles({0}), 1);
    for (int j = 0; j < 6; j++)
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(icrBlurTable[j][k], expected[j][k]) << j << "," << k;
    // The samples include both ends of the byte range; 255 * 255 = 65025 would not fit a signed
    // 16-bit entry.
    for (int j : {0, 1, 17, 128, 255})
        for (int k : {0, 3, 200, 255})
            EXPECT_EQ(icrProductTable[j][k], j * k);
}

/* The source cell of every pattern cell, as the map stores it. */
std::pair<int, int> sourceOf(const IcrOrientationMap* m, int j, int k) {
    // A negative first number means the source lies outside the grid.
    return {m->source[j][k][0], m->source[j][k][1]};
}

// At 90 degrees pattern cell [0][0] reads probe cell [0][19], flat index 19. In the rotation
// formula right angles land half way between whole numbers, so small rounding errors in sine and
// cosine do not change the truncated cell.
TEST_F(IcrTables, RightAngleMapsAreExactPermutations) {
    ASSERT_EQ(initAngles({0, 90, 180, 270}), 1);
    struct Case {
        int angle;
        std::function<std::pair<int, int>(int, int)> from;
    } cases[] = {
        {0, [](int j, int k) { return std::make_pair(j, k); }},
        {90, [](int j, int k) { return std::make_pair(k, 19 - j); }},
        {180, [](int j, int k) { return std::make_pair(19 - j, 19 - k); }},
        {270, [](int j, int k) { return std::make_pair(19 - k, j); }},
    };
    // The maps are linked in the order the angles were given, so the list is walked in step with
    // the cases.
    const IcrOrientationMap* m = icrOrientationMaps;
    for (const Case& c : cases) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->angle, c.angle);
        for (int j = 0; j < ICR_GRID; j++)
            for (int k = 0; k < ICR_GRID; k++) {
                auto want = c.from(j, k);
                ASSERT_EQ(sourceOf(m, j, k), want) << c.angle << ": " << j << "," << k;
                ASSERT_EQ(m->index[j * ICR_GRID + k], want.first * ICR_GRID + want.second);
            }
        m = m->next;
    }
    EXPECT_EQ(m, nullptr);
}

TEST_F(IcrTables, OddAnglesLoseCornersAndAgreeWithTheFormula) {
    const std::vector<int16_t> angles = {45, -30, 135, 400, 7, -359};
    ASSERT_EQ(initAngles(angles), 1);
    const IcrOrientationMap* m = icrOrientationMaps;
    for (int16_t angle : angles) {
        ASSERT_NE(m, nullptr);
        int outside = 0;
        for (int j = 0; j < ICR_GRID; j++)
            for (int k = 0; k < ICR_GRID; k++) {
                auto want = refSource(angle, j, k);
                auto got = sourceOf(m, j, k);
                int index = m->index[j * ICR_GRID + k];
                // At 45 degrees cell [0][0] gives 10 - 13.43, truncated to -3. The source is
                // therefore checked for its sign alone, while the flat index must be exactly -1.
                if (want.first < 0) {
                    outside++;
                    EXPECT_LT(got.first, 0);
                    EXPECT_EQ(index, -1);
                } else {
                    EXPECT_EQ(got, want) << angle << ": " << j << "," << k;
                    EXPECT_EQ(index, want.first * ICR_GRID + want.second);
                }
            }
        if (angle == 45) {
            EXPECT_EQ(outside, 50);
        }
        m = m->next;
    }
    EXPECT_EQ(icrSearchAngleCount, int32_t(angles.size()));
    // The angles are kept as given: 400 and -359 are not brought into one turn.
    EXPECT_EQ(std::vector<int16_t>(icrSearchAngles, icrSearchAngles + icrSearchAngleCount), angles);
}

TEST_F(IcrTables, InitReplacesAnglesAndRefusesBadInputKeepingThem) {
    ASSERT_EQ(initAngles({90, 180}), 1);
    // A second call replaces the list rather than adding to it, so one map with no successor is
    // left.
    ASSERT_EQ(initAngles({270}), 1);
    ASSERT_NE(icrOrientationMaps, nullptr);
    EXPECT_EQ(icrOrientationMaps->angle, 270);
    EXPECT_EQ(icrOrientationMaps->next, nullptr);
    ASSERT_EQ(icrSearchAngleCount, 1);

    const int16_t one = 45;
    EXPECT_EQ(icrInit(&one, -1), 0);
    // A null list is refused with a count above 0 but accepted with a count of 0, which drops the
    // old angles.
    EXPECT_EQ(icrInit(nullptr, 3), 0);
    EXPECT_EQ(icrOrientationMaps->angle, 270) << "a refused call keeps the angles";
    EXPECT_EQ(icrSearchAngleCount, 1);

    ASSERT_EQ(icrInit(nullptr, 0), 1) << "no angles at all is a valid list";
    EXPECT_EQ(icrOrientationMaps, nullptr);
    EXPECT_EQ(icrSearchAngleCount, 0);
}

TEST_F(IcrTables, OutOfMemoryAtEveryStepLeavesTheOldAnglesWorking) {
    /* Tables (2 blocks), the angle array and one map per angle. */
    const std::vector<int16_t> next = {0, 45, 90};
    for (bool built : {false, true}) {
        // Each round fails one allocation later than the last, until n exceeds the number the call
        // makes and it succeeds.
        for (long n = 1;; n++) {
            // The reset drops the tables that an earlier round may have left, so every n starts
            // from the same state.
            icrResetState();
            if (built) {
                ASSERT_EQ(initAngles({180}), 1);
            }
            // Counted after the 180 degree setup, so the blocks of the old angles are part of the
            // amount that must remain.
            long before = heapLiveBlocks(heapProcess());
            heapFailAfter(n);
            int r = initAngles(next);
            heapFailAfter(0);
            if (r == 1) {
                EXPECT_EQ(icrSearchAngleCount, 3);
                // With the tables built, the call makes 4 allocations, the angle array and three
                // maps; without them 6. Success at a smaller n would mean that a failed allocation
                // went unnoticed.
                EXPECT_GT(n, built ? 4 : 6);
                break;
            }
            /* Tables once built are kept; nothing else of the failed call stays. */
            long tables = !built && icrBlurTable ? 2 : 0;
            // Without earlier tables, n = 1 or 2 fails while building them and must leave nothing;
            // from n = 3 on, the two finished tables stay.
            EXPECT_EQ(heapLiveBlocks(heapProcess()), before + tables) << n;
            if (built) {
                ASSERT_NE(icrOrientationMaps, nullptr);
                EXPECT_EQ(icrOrientationMaps->angle, 180);
                EXPECT_EQ(icrSearchAngleCount, 1);
            } else {
                EXPECT_EQ(icrOrientationMaps, nullptr);
            }
        }
    }
}

} // namespace
