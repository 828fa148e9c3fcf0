/*
 * peaks_test.cpp - smoothing a histogram, marking its plateau peaks and taking them off.
 */
#include "tidytest.h"

namespace tidy {
namespace {

// One case: scSmoothMarkPeaks gets h and w, and smoothed is what it must write to s. With w 1 each
// entry sums three neighbours, so 1, 2, 3 gives 6; ends where the window does not fit become 0.
struct Smoothing {
    const char* name;
    std::vector<int32_t> h;
    int32_t w;
    // marked is h afterwards: peak heights taken from the sums, not the original counts, and 0
    // elsewhere.
    std::vector<int32_t> smoothed, marked;
};

// A plateau from a to b that falls afterwards is marked at (a + b + 1) / 2: 1 to 2 gives 2, 0 to 3
// gives 2.
const Smoothing smoothingCases[] = {
    {"single peaks", {0, 3, 0, 0, 5, 1, 0}, 0, {0, 3, 0, 0, 5, 1, 0}, {0, 3, 0, 0, 5, 0, 0}},
    {"plateau of two: the right one", {1, 4, 4, 2}, 0, {1, 4, 4, 2}, {0, 0, 4, 0}},
    {"plateau of three: the middle", {0, 2, 2, 2, 0}, 0, {0, 2, 2, 2, 0}, {0, 0, 2, 0, 0}},
    {"plateau of four: the right middle", {7, 7, 7, 7, 1}, 0, {7, 7, 7, 7, 1}, {0, 0, 7, 0, 0}},
    {"first entry a peak", {9, 1, 1}, 0, {9, 1, 1}, {9, 0, 0}},
    {"no fall, no peak", {1, 2, 3, 3}, 0, {1, 2, 3, 3}, {0, 0, 0, 0}},
    {"a shoulder is no second peak", {5, 3, 3, 1}, 0, {5, 3, 3, 1}, {5, 0, 0, 0}},
    {"moving sums of three", {1, 2, 3, 4, 0, 0}, 1, {0, 6, 9, 7, 4, 0}, {0, 0, 9, 0, 0, 0}},
    {"sums too wide for the histogram", {5, 5, 5}, 2, {0, 0, 0}, {0, 0, 0}},
    {"large counts held", {INT32_MAX, INT32_MAX, 0}, 1, {0, INT32_MAX, 0}, {0, INT32_MAX, 0}},
};

TEST(Peaks, SmoothAndMark) {
    for (const Smoothing& c : smoothingCases) {
        SCOPED_TRACE(c.name);
        // The -7 fill exposes entries left unwritten, even where 0 is expected.
        std::vector<int32_t> h = c.h, s(h.size(), -7);
        scSmoothMarkPeaks(h.data(), s.data(), int32_t(h.size()), c.w);
        EXPECT_EQ(s, c.smoothed);
        EXPECT_EQ(h, c.marked);
    }
    /* refused sizes change nothing */
    std::vector<int32_t> h{1, 2}, s{3, 4};
    scSmoothMarkPeaks(h.data(), s.data(), 2, -1);
    scSmoothMarkPeaks(h.data(), s.data(), 0, 0);
    scSmoothMarkPeaks(nullptr, s.data(), 2, 0);
    EXPECT_EQ(h, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(s, (std::vector<int32_t>{3, 4}));
}

// The calls depend on their order, since each zeroes the entry it returns.
TEST(Peaks, TakeTheTopOneAtATime) {
    std::vector<int32_t> h{0, 6, 2, 6, 0, 1};
    int32_t value = -1;
    EXPECT_EQ(scTakeTopPeak(h.data(), 6, &value), 3) << "the later of two equal";
    EXPECT_EQ(value, 6);
    EXPECT_EQ(scTakeTopPeak(h.data(), 6, &value), 1);
    EXPECT_EQ(scTakeTopPeak(h.data(), 6, &value), 2);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(scTakeTopPeak(h.data(), 6, &value), 5);
    // Index 0 is also a valid position, so the value of 0 is what tells an empty histogram.
    EXPECT_EQ(scTakeTopPeak(h.data(), 6, &value), 0) << "nothing left";
    EXPECT_EQ(value, 0);
    EXPECT_EQ(h, (std::vector<int32_t>(6, 0)));
    EXPECT_EQ(scTakeTopPeak(h.data(), 0, &value), 0);
    EXPECT_EQ(scTakeTopPeak(nullptr, 6, &value), 0);
}

} // namespace
} // namespace tidy
