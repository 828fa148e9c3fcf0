/*
 * deskew_test.cpp - skew detection and correction: the accumulator's votes and eviction, the
 * line callback's folding and border test, RotateImage bit for bit against the fixed-point
 * formula evaluated per pixel, Deskew's edge cases on small hand-drawn pages (pairs of rows, a
 * single row that is not enough, rows running down the page, the 14-inch switch, pages without
 * a usable DPI), the line estimate through a scripted vectoriser (sure only with two segments
 * and most of the weight), and every allocation failing in turn.
 */
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>

#include "deskew.h"
#include "tidytest.h"

namespace tidy {
namespace {

using refmodel::PicturePtr;

constexpr double kPi = 3.141592653589793;

/* ---- the accumulator ---- */

struct Vote {
    double angle;
    int32_t weight;
};

struct AccumulatorCase {
    const char* name;
    std::vector<Vote> votes;
    double tolerance;
    std::vector<SkewSlot> expected; /* the used slots after the votes */
};

class SkewAccumulatorTest : public TidyTest {
  protected:
    static std::vector<SkewSlot> usedSlots() {
        std::vector<SkewSlot> out;
        for (const SkewSlot& s : tidyState.skew.slots)
            if (s.count) out.push_back(s);
        return out;
    }
};

TEST_F(SkewAccumulatorTest, VotesShareSlotsWithinToleranceAndAverageByCount) {
    const AccumulatorCase cases[] = {
        {"one vote counts two", {{0.25, 7}}, 0.125, {{0.25, 2, 7}}},
        /* the mean weighs the slot's count (two per vote) against the new vote's one */
        {"first vote weighs most",
         {{0.25, 1}, {0.375, 5}},
         0.125,
         {{(2 * 0.25 + 0.375) / 3, 4, 6}}},
        {"three votes", {{0.25, 1}, {0.25, 1}, {0.5, 1}}, 0.25, {{(4 * 0.25 + 0.5) / 5, 6, 3}}},
        {"beyond tolerance opens a slot",
         {{0.25, 1}, {0.375 + 1e-9, 2}},
         0.125,
         {{0.25, 2, 1}, {0.375 + 1e-9, 2, 2}}},
        {"below tolerance likewise",
         {{0.25, 1}, {0.125 - 1e-9, 2}},
         0.125,
         {{0.25, 2, 1}, {0.125 - 1e-9, 2, 2}}},
        {"the first slot in reach wins",
         {{0.0, 1}, {0.2, 1}, {0.1, 4}},
         0.125,
         {{0.1 / 3, 4, 5}, {0.2, 2, 1}}},
    };
    for (const AccumulatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSkewAccumulator(SKEW_MAX_ANGLE, 0, 100, 100);
        for (const Vote& v : c.votes)
            EXPECT_EQ(VoteSkewAngle(v.angle, c.tolerance, v.weight), 1);
        std::vector<SkewSlot> got = usedSlots();
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_DOUBLE_EQ(got[i].angle, c.expected[i].angle) << "slot " << i;
            EXPECT_EQ(got[i].count, c.expected[i].count) << "slot " << i;
            EXPECT_EQ(got[i].weight, c.expected[i].weight) << "slot " << i;
        }
    }
}

TEST_F(SkewAccumulatorTest, TwentyFirstDistinctAngleTakesTheFirstLightestSlot) {
    ResetSkewAccumulator(SKEW_MAX_ANGLE, 0, 100, 100);
    for (int k = 0; k < SKEW_SLOT_COUNT; k++)
        VoteSkewAngle(0.01 * k, SKEW_TOLERANCE, k == 7 || k == 12 ? 3 : 10 + k);
    VoteSkewAngle(0.01 * 7, SKEW_TOLERANCE, 1); /* slot 7 now weighs 4, slot 12 still 3 */
    VoteSkewAngle(0.5, SKEW_TOLERANCE, 9);
    const SkewSlot* s = tidyState.skew.slots;
    EXPECT_DOUBLE_EQ(s[12].angle, 0.5);
    EXPECT_EQ(s[12].count, 2);
    EXPECT_EQ(s[12].weight, 9);
    EXPECT_EQ(s[7].count, 4);
    EXPECT_EQ(s[7].weight, 4);
    for (int k = 0; k < SKEW_SLOT_COUNT; k++)
        if (k != 12) {
            EXPECT_DOUBLE_EQ(s[k].angle, 0.01 * k) << k;
        }
    /* a tie between the lightest: the first goes */
    VoteSkewAngle(-0.5, SKEW_TOLERANCE, 4);
    EXPECT_DOUBLE_EQ(s[7].angle, -0.5);
    EXPECT_EQ(s[7].count, 2);
}

TEST_F(SkewAccumulatorTest, BestSlotIsTheHeaviestReachingTheCount) {
    double angle = 7;
    ResetSkewAccumulator(SKEW_MAX_ANGLE, 0, 100, 100);
    EXPECT_EQ(BestSkewAngle(1, &angle), 0) << "an empty accumulator";
    EXPECT_EQ(angle, 7) << "no slot writes no angle";
    VoteSkewAngle(0.1, SKEW_TOLERANCE, 5);
    VoteSkewAngle(0.2, SKEW_TOLERANCE, 8);
    VoteSkewAngle(0.3, SKEW_TOLERANCE, 8);
    VoteSkewAngle(0.1, SKEW_TOLERANCE, 1);
    EXPECT_EQ(BestSkewAngle(1, &angle), 2);
    EXPECT_DOUBLE_EQ(angle, 0.2) << "heaviest, the first of two";
    EXPECT_EQ(BestSkewAngle(3, &angle), 4) << "only the slot with two votes reaches 3";
    EXPECT_DOUBLE_EQ(angle, 0.1);
    EXPECT_EQ(BestSkewAngle(5, &angle), 0);
    /* a slot of weight 0 ends the scan, whatever follows it */
    ResetSkewAccumulator(SKEW_MAX_ANGLE, 0, 100, 100);
    VoteSkewAngle(0.1, SKEW_TOLERANCE, 1);
    VoteSkewAngle(0.2, SKEW_TOLERANCE, 0);
    VoteSkewAngle(0.3, SKEW_TOLERANCE, 50);
    EXPECT_EQ(BestSkewAngle(1, &angle), 2);
    EXPECT_DOUBLE_EQ(angle, 0.1);
    ResetSkewAccumulator(SKEW_MAX_ANGLE, 0, 100, 100);
    VoteSkewAngle(5e-9, SKEW_TOLERANCE, 1);
    EXPECT_EQ(BestSkewAngle(1, &angle), 2);
    EXPECT_EQ(angle, 0.0) << "a hair's angle is 0";
}

/* ---- the line callback ---- */

struct LineCase {
    const char* name;
    int32_t code;
    int32_t data[5]; /* 1/1024 pixel */
    bool votes;
    double angle;
    int32_t weight;
};

constexpr int32_t px(int32_t v) {
    return v * 1024;
}

/* Rows at two angles leave the page; a minority off the majority neither leaves it nor
 * moves the answer off the majority's angle; a short row may lie further off without counting
 * against the rest. */
TEST_F(SkewAccumulatorTest, RowsAgreeOnlyWhenTheirGroupsDo) {
    struct Group {
        double degrees;
        int32_t rows, span;
    };
    struct Case {
        const char* name;
        std::vector<Group> groups;
        int32_t verdict;
        double degrees; /* the answer when sure */
    };
    const Case cases[] = {
        {"one angle", {{0.5, 12, 1500}}, 1, 0.5},
        {"typed in 0.7 degree off the print, as many",
         {{-0.35, 10, 1200}, {0.35, 10, 1200}},
         -1,
         0},
        {"three columns", {{0.18, 8, 600}, {0.42, 8, 600}, {-0.12, 8, 600}}, -1, 0},
        {"a pasted clipping of a fifth", {{0.6, 16, 1300}, {-0.4, 5, 1000}}, 1, 0.6},
        {"short rows far off", {{1.0, 20, 1500}, {0.2, 8, 80}}, 1, 1.0},
        {"one row", {{0.5, 1, 1500}}, 0, 0},
        {"spread without a majority",
         {{-0.6, 3, 900}, {-0.3, 3, 900}, {0.0, 3, 900}, {0.3, 3, 900}},
         -1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSkewAccumulator(0.35, 0, 1000, 1000);
        for (const Group& g : c.groups)
            for (int32_t k = 0; k < g.rows; k++) {
                /* a little noise, as measured rows have */
                double a = (g.degrees + 0.01 * ((k % 5) - 2)) * kPi / 180;
                tidyState.skew.rowVotes[tidyState.skew.rowVoteCount++] = {a, g.span};
            }
        double angle = 99;
        EXPECT_EQ(SkewRowsAgreement(&angle), c.verdict);
        if (c.verdict == 1)
            EXPECT_NEAR(angle * 180 / kPi, c.degrees, 0.011);
        else
            EXPECT_EQ(angle, 99) << "untouched";
    }
}

TEST(SkewLineCallback, FoldsLimitsAndIgnoresSquareLinesAtTheBorder) {
    /* picture 1000 x 800, minimum extent 50, maximum angle 20 degrees */
    const LineCase cases[] = {
        {"plain line", 1, {px(100), px(400), px(600), px(410), px(3)}, true, std::atan(0.02), 500},
        {"other codes are not lines", 2, {px(100), px(400), px(600), px(410), 0}, false, 0, 0},
        {"extent at the minimum", 1, {px(100), px(400), px(150), px(401), 0}, false, 0, 0},
        {"extent above it",
         1,
         {px(100), px(400), px(151), px(401), 0},
         true,
         std::atan(1.0 / 51),
         51},
        {"steep line folds",
         1,
         {px(500), px(100), px(510), px(600), 0},
         true,
         std::atan(50.0) - kPi / 2,
         500},
        {"steep line the other way",
         1,
         {px(510), px(100), px(500), px(600), 0},
         true,
         std::atan(-50.0) + kPi / 2,
         500},
        {"too steep for skew", 1, {px(100), px(300), px(600), px(530), 0}, false, 0, 0},
        {"top border", 1, {px(100), px(5), px(600), px(5), 0}, false, 0, 0},
        {"just inside the top", 1, {px(100), px(6), px(600), px(6), 0}, true, 0, 500},
        {"half the width counts", 1, {px(100), px(8), px(600), px(8), px(6)}, false, 0, 0},
        {"bottom border", 1, {px(100), px(795), px(600), px(795), 0}, false, 0, 0},
        {"left border, vertical", 1, {px(5), px(100), px(5), px(700), 0}, false, 0, 0},
        {"right border, vertical", 1, {px(995), px(100), px(995), px(700), 0}, false, 0, 0},
        {"vertical inside", 1, {px(6), px(100), px(6), px(700), 0}, true, 0, 600},
        {"only the first end is tested",
         1,
         {px(100), px(6), px(600), px(5), 0},
         true,
         std::atan(1.0 / -500),
         500},
        {"first end at the border", 1, {px(100), px(5), px(600), px(6), 0}, false, 0, 0},
        {"not square: no border test",
         1,
         {px(100), px(3), px(600), px(13), 0},
         true,
         std::atan(0.02),
         500},
        {"ends truncate toward zero",
         1,
         {-1023, px(400) + 1023, px(500) + 1023, px(405), 0},
         true,
         std::atan(-5.0 / -500),
         500},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSkewAccumulator(SKEW_MAX_ANGLE, 50, 1000, 800);
        int32_t data[5];
        std::copy(c.data, c.data + 5, data);
        EXPECT_EQ(SkewLineCallback(c.code, data), 1);
        const SkewSlot& s = tidyState.skew.slots[0];
        EXPECT_EQ(s.count, c.votes ? 2 : 0);
        if (c.votes) {
            EXPECT_NEAR(s.angle, c.angle, 1e-15);
            EXPECT_EQ(s.weight, c.weight);
        }
    }
    EXPECT_EQ(SkewLineCallback(1, nullptr), 1);
}

/* ---- RotateImage ---- */

/* The fixed-point formula evaluated afresh for every pixel. */
refmodel::Bitmap rotateReference(const refmodel::Bitmap& b, double angle) {
    refmodel::Bitmap out(b.rows, b.columns);
    const int64_t c = int64_t(std::cos(angle) * 32768 + 0.5);
    const int64_t s = int64_t(std::sin(angle) * 32768 + 0.5);
    const int64_t hx = b.columns / 2, hy = b.rows / 2;
    for (int64_t j = 0; j < b.rows; j++)
        for (int64_t x = 0; x < b.columns; x++) {
            int64_t sx = hx * 32768 + (x - hx) * c - (j - hy) * s;
            int64_t sy = hy * 32768 + (x - hx) * s + (j - hy) * c;
            int64_t u = sx >> 15, v = sy >> 15;
            if (u >= 0 && u < b.columns && v >= 0 && v < b.rows && b.get(int(u), int(v)))
                out.set(int(x), int(j), 1);
        }
    return out;
}

class RotateImageTest : public TidyTest {};

TEST_F(RotateImageTest, MatchesTheFormulaPerPixel) {
    /* 70001 columns: the fixed-point sums pass 2^31 */
    const std::pair<int, int> sizes[] = {{1, 1},   {1, 40},    {40, 1},    {31, 33},
                                         {65, 64}, {100, 257}, {333, 190}, {3, 70001}};
    std::vector<double> angles = {0,   1e-9, -0.0004, 0.0005, 0.3,     -0.3,     -1.0,
                                  1.0, 2.5,  -2.5,    kPi,    kPi / 2, -kPi / 2, kPi / 4};
    std::mt19937 rng(61);
    std::uniform_real_distribution<double> any(-0.7, 0.7);
    for (int i = 0; i < 6; i++)
        angles.push_back(any(rng));
    uint32_t seed = 1;
    for (auto [rows, columns] : sizes)
        for (double a : angles) {
            SCOPED_TRACE(testing::Message() << rows << "x" << columns << " at " << a);
            refmodel::Bitmap b = refmodel::randomBitmap(rows, columns, seed++);
            PicturePtr p(refmodel::markedPicture(b, seed));
            ASSERT_TRUE(p);
            ASSERT_EQ(RotateImage(p.get(), a), 1);
            ASSERT_TRUE(refmodel::samePixels(p.get(), rotateReference(b, a)));
        }
}

/* A black page needs stored tiles only once turned, so the row writes can fail too. */
TEST_F(RotateImageTest, EveryFailureLeavesThePictureAsItWas) {
    for (int black : {0, 1}) {
        SCOPED_TRACE(black ? "black page" : "random page");
        refmodel::Bitmap b =
            black ? refmodel::Bitmap(150, 300, 1) : refmodel::randomBitmap(150, 300, 7);
        const double angle = 0.05;
        refmodel::Bitmap turned = rotateReference(b, angle);
        int failures = 0;
        for (long n = 1;; n++) {
            SCOPED_TRACE(n);
            PicturePtr p(refmodel::toPicture(b));
            ASSERT_TRUE(p);
            heapFailAfter(n);
            int32_t result = RotateImage(p.get(), angle);
            heapFailAfter(0);
            if (result == 1) {
                EXPECT_TRUE(refmodel::samePixels(p.get(), turned));
                break;
            }
            failures++;
            EXPECT_TRUE(refmodel::samePixels(p.get(), b));
        }
        EXPECT_GT(failures, black ? 2 : 1) << "the heap, the copy and the row writes";
    }
}

TEST_F(RotateImageTest, RefusesWhatItCannotTurn) {
    refmodel::Bitmap b = refmodel::randomBitmap(40, 40, 3);
    PicturePtr p(refmodel::toPicture(b));
    EXPECT_EQ(RotateImage(nullptr, 0.1), 0);
    EXPECT_EQ(RotateImage(p.get(), std::nan("")), 0);
    EXPECT_EQ(RotateImage(p.get(), INFINITY), 0);
    EXPECT_TRUE(refmodel::samePixels(p.get(), b));
}

/* The joined rule evaluated per pixel: a white sample whose two 4-neighbours towards its
 * nearest source corner are black is a bridge; then, row by row and left to right, a bridge
 * whose black 8-neighbours hang together without it is taken back (the row above as settled,
 * the row below as sampled). */
refmodel::Bitmap rotateJoinedReference(const refmodel::Bitmap& b, double angle) {
    refmodel::Bitmap out(b.rows, b.columns), bridge(b.rows, b.columns);
    const int64_t c = int64_t(std::cos(angle) * 32768 + 0.5);
    const int64_t s = int64_t(std::sin(angle) * 32768 + 0.5);
    const int64_t hx = b.columns / 2, hy = b.rows / 2;
    auto src = [&](int64_t x, int64_t y) {
        return x >= 0 && x < b.columns && y >= 0 && y < b.rows && b.get(int(x), int(y));
    };
    for (int64_t j = 0; j < b.rows; j++)
        for (int64_t x = 0; x < b.columns; x++) {
            int64_t sx = hx * 32768 + (x - hx) * c - (j - hy) * s;
            int64_t sy = hy * 32768 + (x - hx) * s + (j - hy) * c;
            int64_t u = sx >> 15, v = sy >> 15;
            if (u < 0 || u >= b.columns || v < 0 || v >= b.rows) continue;
            if (src(u, v)) {
                out.set(int(x), int(j), 1);
                continue;
            }
            int64_t ex = (sx & 32767) >= 16384 ? 1 : -1, ey = (sy & 32767) >= 16384 ? 1 : -1;
            if (src(u + ex, v) && src(u, v + ey))
                out.set(int(x), int(j), 1), bridge.set(int(x), int(j), 1);
        }
    auto at = [&](int x, int y) {
        return x >= 0 && x < out.columns && y >= 0 && y < out.rows && out.get(x, y);
    };
    const int ring[8][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int y = 0; y < out.rows; y++)
        for (int x = 0; x < out.columns; x++) {
            if (!bridge.get(x, y)) continue;
            /* the 8-connected groups of the black ring, two of them touching when their
             * offsets are neighbours */
            int label[8] = {}, groups = 0;
            for (int k = 0; k < 8; k++) {
                if (!at(x + ring[k][0], y + ring[k][1]) || label[k]) continue;
                label[k] = ++groups;
                for (bool grown = true; grown;) {
                    grown = false;
                    for (int a = 0; a < 8; a++)
                        for (int e = 0; e < 8; e++)
                            if (label[a] == groups && !label[e] &&
                                at(x + ring[e][0], y + ring[e][1]) &&
                                std::abs(ring[a][0] - ring[e][0]) <= 1 &&
                                std::abs(ring[a][1] - ring[e][1]) <= 1)
                                label[e] = groups, grown = true;
                }
            }
            if (groups <= 1) out.set(x, y, 0);
        }
    return out;
}

/* The joined turn copies runs of source bits a word at a time; the rule per pixel is the
 * judge, on sizes around the word and run boundaries and at the deskew's angles and beyond. */
TEST_F(RotateImageTest, TheJoinedTurnMatchesItsRulePerPixel) {
    const std::pair<int, int> sizes[] = {{1, 1},   {2, 33},   {40, 1},   {31, 32},
                                         {64, 64}, {90, 257}, {57, 190}, {3, 2001}};
    const double angles[] = {0,    1e-9, -0.0004, 0.003, -0.011, 0.033, -0.05,
                             0.15, -0.3, 0.35,    1.2,   -1.5,   2.5,   kPi};
    uint32_t seed = 5;
    for (auto [rows, columns] : sizes)
        for (double a : angles) {
            SCOPED_TRACE(testing::Message() << rows << "x" << columns << " at " << a);
            refmodel::Bitmap b = refmodel::randomBitmap(rows, columns, seed++);
            PicturePtr p(refmodel::markedPicture(b, seed));
            ASSERT_TRUE(p);
            ASSERT_EQ(RotateImageJoined(p.get(), a), 1);
            ASSERT_TRUE(refmodel::samePixels(p.get(), rotateJoinedReference(b, a)));
        }
}

/* Thin strokes a scan holds: 1-pixel lines (8-connected, at every direction), 1-pixel rings
 * and a 2-pixel line, each alone on its own picture. */
std::vector<std::pair<std::string, refmodel::Bitmap>> thinStrokes() {
    std::vector<std::pair<std::string, refmodel::Bitmap>> out;
    for (int degrees = 0; degrees < 180; degrees += 7) {
        refmodel::Bitmap b(160, 160);
        double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
        for (int t = -60; t <= 60; t++)
            b.set(int(std::lround(80 + t * c)), int(std::lround(80 + t * s)), 1);
        for (int t = -60; t <= 60; t++) /* fill the steps of the rounding: 8-connected */
            b.set(int(std::lround(80 + (t + 0.5) * c)), int(std::lround(80 + (t + 0.5) * s)), 1);
        out.push_back({"line at " + std::to_string(degrees), b});
    }
    for (int r : {4, 9, 23, 50}) {
        refmodel::Bitmap b(160, 160);
        for (int k = 0; k < 4000; k++)
            b.set(int(std::lround(80 + r * std::cos(k * kPi / 2000))),
                  int(std::lround(80 + r * std::sin(k * kPi / 2000))), 1);
        out.push_back({"ring of radius " + std::to_string(r), b});
    }
    refmodel::Bitmap wide(160, 160);
    for (int t = -60; t <= 60; t++)
        wide.fillRect(80 + t, 80 + t / 2, 81 + t, 81 + t / 2, 1);
    out.push_back({"2-pixel line", wide});
    return out;
}

/* The deskew's turn keeps every thin stroke in one piece at the small angles a scan is off
 * by (and larger ones); the nearest-pixel rule alone cuts some of them, which the cleaning
 * would then erase as specks. */
TEST_F(RotateImageTest, TheJoinedTurnKeepsThinStrokesWhole) {
    int cut = 0;
    for (const auto& [name, b] : thinStrokes())
        for (double degrees : {0.4, -0.7, 1.1, 1.5, -1.9, 2.3, 4.0, -9.0, 20.0}) {
            SCOPED_TRACE(testing::Message() << name << " turned " << degrees);
            ASSERT_EQ(labelWindow(b, wholeOf(b)).objects.size(), 1u);
            PicturePtr plain(refmodel::toPicture(b)), joined(refmodel::toPicture(b));
            ASSERT_EQ(RotateImage(plain.get(), degrees * kPi / 180), 1);
            ASSERT_EQ(RotateImageJoined(joined.get(), degrees * kPi / 180), 1);
            refmodel::Bitmap p = refmodel::fromPicture(plain.get()),
                             j = refmodel::fromPicture(joined.get());
            cut += labelWindow(p, wholeOf(p)).objects.size() > 1;
            EXPECT_EQ(labelWindow(j, wholeOf(j)).objects.size(), 1u);
            EXPECT_EQ(minus(p, j).count(), 0) << "the joined turn only adds";
            EXPECT_LE(minus(j, p).count() * 10, b.count()) << "a 1-pixel stroke stays thin";
        }
    EXPECT_GT(cut, 20) << "the nearest-pixel rule cuts strokes";
}

/* ---- Deskew on drawn pages ---- */

constexpr int charWidth = 14, charHeight = 20, charPitch = 24;

/* A row of count blocks of character size from (x0, y0), the k-th lowered by k * rise /
 * (count - 1) rounded down: a staircase along the slope rise / ((count - 1) * pitch). */
void drawRow(refmodel::Bitmap& b, int x0, int y0, int count, int rise) {
    for (int k = 0; k < count; k++) {
        int x = x0 + k * charPitch, y = y0 + k * rise / (count - 1);
        b.fillRect(x, y, x + charWidth - 1, y + charHeight - 1, 1);
    }
}

/* The direction of such a row; Deskew measures it within a pixel over the row's length
 * (rowSlack), as the steps fall. */
double rowSlope(int count, int rise) {
    return std::atan(double(rise) / double((count - 1) * charPitch));
}
double rowSlack(int count) {
    return 1.0 / double((count - 1) * charPitch);
}

/* The same row standing: blocks laid down, the k-th moved right by k * shift / (count - 1). */
void drawColumn(refmodel::Bitmap& b, int x0, int y0, int count, int shift) {
    for (int k = 0; k < count; k++) {
        int y = y0 + k * charPitch, x = x0 + k * shift / (count - 1);
        b.fillRect(x, y, x + charHeight - 1, y + charWidth - 1, 1);
    }
}

/* The largest spread of one row's centres across the row's direction, in pixels; rows are
 * told apart by a gap of a character height between sorted centres. */
int centreSpread(TPicture* p, bool across) {
    ScObjectSet* set = scGrabPicture(p);
    EXPECT_TRUE(set);
    if (!set) return 1 << 20;
    std::vector<int> centres;
    for (const ScObject* o = set->objects; o; o = o->next)
        centres.push_back(across ? (o->ymin + o->ymax) / 2 : (o->xmin + o->xmax) / 2);
    scFreeObjectSet(set);
    std::sort(centres.begin(), centres.end());
    int spread = 0;
    for (size_t i = 0, first = 0; i < centres.size(); i++) {
        if (i > 0 && centres[i] - centres[i - 1] > charHeight) first = i;
        spread = std::max(spread, centres[i] - centres[first]);
    }
    return spread;
}

struct DeskewCase {
    const char* name;
    std::function<refmodel::Bitmap()> page;
    float dpi;
    double angle;     /* expected; 0: nothing turned */
    int handle;       /* 0 the same picture back, 1 another one */
    int straighten;   /* 1 rows across, 2 rows down: the corrected centres line up; 0 mixed */
    double slack = 0; /* how far the angle may lie from the expected one */
};

class DeskewTest : public TidyLogTest {}; /* failures report to the log */

TEST_F(DeskewTest, EdgeCases) {
    /* two rows (columns) alike: two agreeing votes, the least that makes the rows sure */
    auto row = [](int columns, int rows, int count, int rise) {
        return [=] {
            refmodel::Bitmap b(rows, columns);
            drawRow(b, 60, rows / 2, count, rise);
            drawRow(b, 60, rows / 2 + 3 * charHeight, count, rise);
            return b;
        };
    };
    auto column = [](int count, int shift) {
        return [=] {
            refmodel::Bitmap b(1200, 800);
            drawColumn(b, 300, 100, count, shift);
            drawColumn(b, 300 + 3 * charHeight, 100, count, shift);
            return b;
        };
    };
    const double nan = std::nan("");
    const DeskewCase cases[] = {
        {"blank page", [] { return refmodel::Bitmap(1600, 1200); }, 200, 0, 0, 0},
        {"black page", [] { return refmodel::Bitmap(700, 900, 1); }, 200, 0, 0, 0},
        {"one pixel", [] { return refmodel::Bitmap(1, 1, 1); }, 300, 0, 0, 0},
        {"a row at the last column and row",
         [] {
             refmodel::Bitmap b(300, 400);
             drawRow(b, 400 - 9 * charPitch - charWidth, 300 - charHeight - 4, 10, 4);
             drawRow(b, 400 - 9 * charPitch - charWidth, 300 - 4 * charHeight, 10, 4);
             return b;
         },
         200, rowSlope(10, 4), 0, 1, rowSlack(10)},
        {"two rows vote their direction", row(1200, 900, 10, 4), 200, rowSlope(10, 4), 0, 1,
         rowSlack(10)},
        {"a single row is not enough",
         [] {
             refmodel::Bitmap b(900, 1200);
             drawRow(b, 60, 450, 10, 4);
             return b;
         },
         200, 0, 0, 0},
        {"rows that disagree are not sure",
         [] {
             refmodel::Bitmap b(900, 1200);
             drawRow(b, 60, 300, 10, 4);
             drawRow(b, 60, 500, 10, -8);
             return b;
         },
         200, 0, 0, 0},
        {"rising row", row(1200, 900, 12, -7), 200, rowSlope(12, -7), 0, 1, rowSlack(12)},
        {"seven blocks are enough", row(1200, 900, 7, 3), 200, rowSlope(7, 3), 0, 1, rowSlack(7)},
        {"six blocks are not", row(1200, 900, 6, 3), 200, 0, 0, 0},
        {"a row under half an inch", row(1200, 900, 7, 3), 300, 0, 0, 0},
        {"below 0.0005 rad is 0", row(2600, 600, 105, 1), 200, 0, 0, 0},
        {"just above it turns", row(2600, 600, 80, 2), 200, rowSlope(80, 2), 0, 1, rowSlack(80)},
        {"13 inches: turned in place", row(1399, 600, 10, 4), 100, rowSlope(10, 4), 0, 1,
         rowSlack(10)},
        {"14 inches: a turned copy", row(1400, 600, 10, 4), 100, rowSlope(10, 4), 1, 1,
         rowSlack(10)},
        {"rows down the page: turned pass, negated", column(10, 5), 200, -rowSlope(10, 5), 0, 2,
         rowSlack(10)},
        {"a straight row opened by a tall glyph, closed by a descender",
         [] {
             /* on one baseline; the first glyph 2 higher, the last 2 lower (a centre each a
              * pixel off the others') and the rest alternating x-height and ascender */
             refmodel::Bitmap b(900, 1200);
             for (int y0 : {300, 300 + 3 * charHeight})
                 for (int k = 0; k < 12; k++) {
                     int x = 60 + k * charPitch, top = y0 + (k % 2 ? 0 : 2), bottom = y0 + 19;
                     if (k == 0) top = y0 - 2;
                     if (k == 11) top = y0 + 2, bottom = y0 + 21;
                     b.fillRect(x, top, x + charWidth - 1, bottom, 1);
                 }
             return b;
         },
         200, 0, 0, 0},
        {"two columns outvote a row",
         [] {
             refmodel::Bitmap b(1000, 1000);
             drawRow(b, 60, 100, 10, 4);
             drawColumn(b, 500, 300, 10, 10);
             drawColumn(b, 800, 300, 10, 10);
             return b;
         },
         200, -rowSlope(10, 10), 0, 0, rowSlack(10)},
        {"DPI 0", row(1200, 900, 10, 4), 0.5f, 0, 0, 0},
        {"DPI not a number", row(1200, 900, 10, 4), float(nan), 0, 0, 0},
        {"grid cell 0", row(1200, 900, 10, 4), 4, 0, 0, 0},
    };
    for (const DeskewCase& c : cases) {
        SCOPED_TRACE(c.name);
        refmodel::Bitmap b = c.page();
        TPicture* p = refmodel::toPicture(b);
        ASSERT_TRUE(p);
        p->columnDPI = p->rowDPI = c.dpi;
        double angle = 99;
        TPicture* q = Deskew(p, &angle);
        ASSERT_TRUE(q);
        if (c.angle == 0)
            EXPECT_EQ(angle, 0);
        else
            EXPECT_NEAR(angle, c.angle, c.slack);
        EXPECT_EQ(q != p, c.handle == 1);
        if (c.angle == 0) {
            EXPECT_TRUE(refmodel::samePixels(q, b)) << "nothing may change";
        } else {
            EXPECT_FALSE(refmodel::samePixels(q, b));
            if (c.straighten) {
                EXPECT_LE(centreSpread(q, c.straighten == 1), 1) << "the row comes out straight";
            }
        }
        FreeTPicture(q);
        EXPECT_TRUE(vrState.pool.heap) << "the caller's vectoriser pool outlives the call";
    }
    double angle = 5;
    EXPECT_EQ(Deskew(nullptr, &angle), nullptr);
    EXPECT_EQ(angle, 0);
}

/* Text pages from the page generator, set upright and drawn turned by theta: a straight one
 * is turned by 0.02 degree at most, a turned one measured within 0.05, whether it holds a
 * page of running text or only a few rows whose first and last glyphs differ in height (a t
 * or a capital beside x-height letters, descenders bunched at one end of a short row). */
TEST_F(DeskewTest, TextPagesOfFewRowsStayStraightAndTurnedOnesAreMeasured) {
    const std::vector<std::string> frame = {
        "Sections and details drawn to scale 1:50, see note 4.",
        "the frame of the sheet, 37.5 mm wide; its title block."};
    const std::vector<std::string> short_ = {"min: 9.81 a.m. hit, jinx",
                                             "jig lid, 37.5 i.e. kit; ink."};
    const std::vector<std::string> running; /* the generator's running text, page full */
    struct Case {
        const std::vector<std::string>* rows;
        int count;            /* rows set, alternating; 0: running text */
        double width, height; /* inches; 0: A4 */
        int dpi;
        double theta; /* degrees */
    } cases[] = {
        {&frame, 12, 7.5, 9.5, 200, 0},  {&frame, 12, 7.5, 9.5, 300, 0},
        {&frame, 12, 7.5, 9.5, 400, 0},  {&short_, 12, 5, 7, 200, 0},
        {&short_, 12, 5, 7, 300, 0},     {&short_, 12, 5, 7, 400, 0},
        {&short_, 4, 5, 7, 300, 0},      {&running, 0, 0, 0, 200, 0},
        {&running, 0, 0, 0, 400, 0},     {&frame, 12, 7.5, 9.5, 200, 0.5},
        {&frame, 12, 7.5, 9.5, 300, -2}, {&short_, 12, 5, 7, 400, 3},
        {&short_, 12, 5, 7, 200, -0.5},  {&running, 0, 0, 0, 300, 1},
    };
    for (const Case& c : cases) {
#ifdef ZELRAST_SANITIZED
        if (c.dpi > 200) continue; /* the larger pages are slow under the sanitizers */
#endif
        SCOPED_TRACE(testing::Message() << c.count << " rows of \"" << (c.count ? (*c.rows)[0] : "")
                                        << "\", " << c.dpi << " dpi, " << c.theta << " degrees");
        PgSpec spec;
        spec.kind = PG_KIND_TEXT;
        spec.dpi = c.dpi;
        spec.columns = int(c.width * c.dpi);
        spec.rows = int(c.height * c.dpi);
        spec.angle = c.theta;
        spec.seed = 7;
        spec.pointSize = 10;
        for (int k = 0; k < c.count; k++)
            spec.lines.push_back((*c.rows)[size_t(k) % c.rows->size()]);
        PgPage pg;
        std::string error;
        ASSERT_TRUE(pgMakePage(spec, &pg, &error)) << error;
        PicturePtr p(pictureOf(pg.image, c.dpi));
        ASSERT_TRUE(p);
        double angle = 99;
        ASSERT_EQ(Deskew(p.get(), &angle), p.get());
        const double degrees = angle * 180 / kPi;
        if (c.theta == 0) {
            EXPECT_LE(std::fabs(degrees), 0.02) << "a straight page was turned";
        } else {
            EXPECT_NEAR(degrees, -c.theta, 0.05);
        }
    }
}

/* One vote in each pass settles nothing, and with no long thin object there is no line
 * answer: a vote left in the accumulator by a pass is no evidence, and the page stays. */
TEST_F(DeskewTest, OneVoteInEachPassLeavesThePage) {
    refmodel::Bitmap b(1000, 1000);
    drawRow(b, 60, 100, 10, 4);
    drawColumn(b, 600, 300, 10, 10);
    PicturePtr p(refmodel::toPicture(b));
    p->columnDPI = p->rowDPI = 200;
    double angle = 99;
    ASSERT_EQ(Deskew(p.get(), &angle), p.get());
    EXPECT_EQ(angle, 0);
    EXPECT_TRUE(refmodel::samePixels(p.get(), b));
}

/* The objects a page left unturned hands over are the grab's, field for field and in its
 * order, after the measuring relinked, turned and classified them: on running text (rows
 * across), the same text transposed (the second orientation's pass turns them), and a drawing
 * sheet (the line estimate marks blocks); a turned page hands over nothing. */
TEST_F(DeskewTest, AnUnturnedPageHandsOverTheObjectsAsGrabbed) {
    auto page = [](int kind, double theta, int dpi) {
        PgSpec spec;
        spec.kind = kind;
        spec.dpi = dpi;
        spec.columns = int(8.27 * dpi);
        spec.rows = int(11.69 * dpi);
        spec.angle = theta;
        spec.seed = 5;
        PgPage pg;
        std::string error;
        EXPECT_TRUE(pgMakePage(spec, &pg, &error)) << error;
        return bitmapOf(pg.image);
    };
    const int dpi = 200;
    const refmodel::Bitmap text = page(PG_KIND_TEXT, 0, dpi);
    struct Case {
        const char* name;
        refmodel::Bitmap bitmap;
        bool handed;
    } cases[] = {
        {"text", text, true},
        {"text transposed", transposed(text), true},
        {"drawing sheet", page(PG_KIND_DRAWING, 0, dpi), true},
        {"turned text", page(PG_KIND_TEXT, 1.5, dpi), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicturePtr p(refmodel::toPicture(c.bitmap));
        ASSERT_TRUE(p);
        p->columnDPI = p->rowDPI = float(dpi);
        double angle = 99;
        ScObjectSet kept{};
        ASSERT_EQ(DeskewKeepingObjects(p.get(), &angle, &kept), p.get());
        EXPECT_EQ(angle != 0, !c.handed);
        if (!c.handed) {
            EXPECT_EQ(kept.pool, nullptr);
            FreeBlockPool(kept.pool);
            continue;
        }
        ASSERT_NE(kept.pool, nullptr);
        ScObjectSet* grabbed = scGrabPicture(p.get());
        ASSERT_TRUE(grabbed);
        EXPECT_EQ(std::tie(kept.xmin, kept.xmax, kept.ymin, kept.ymax, kept.count, kept.dpi),
                  std::tie(grabbed->xmin, grabbed->xmax, grabbed->ymin, grabbed->ymax,
                           grabbed->count, grabbed->dpi));
        EXPECT_GT(kept.count, 100);
        int32_t n = 0, differing = 0;
        const ScObject *a = kept.objects, *b = grabbed->objects, *before = nullptr;
        for (; a && b; a = a->next, b = b->next, n++) {
            bool same = a->prev == before && a->xmin == b->xmin && a->ymin == b->ymin &&
                        a->xmax == b->xmax && a->ymax == b->ymax && a->width == b->width &&
                        a->height == b->height && a->turned == b->turned && a->cls == b->cls &&
                        a->mpRatio == b->mpRatio && a->mass == b->mass &&
                        a->perimeter == b->perimeter && a->numcols == b->numcols &&
                        a->pctShort == b->pctShort && a->topRunStart == b->topRunStart &&
                        a->taken == b->taken;
            differing += !same;
            before = a;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(n, grabbed->count);
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
        scFreeObjectSet(grabbed);
        FreeBlockPool(kept.pool);
    }
}

TEST_F(DeskewTest, VotesSurviveUntilTheNextReset) {
    refmodel::Bitmap b(900, 1200);
    drawRow(b, 60, 400, 10, 4);
    PicturePtr p(refmodel::toPicture(b));
    p->columnDPI = p->rowDPI = 200;
    double angle = 0;
    TPicture* q = Deskew(p.get(), &angle);
    ASSERT_EQ(q, p.get());
    /* the line estimate reset the accumulator last: it holds its votes (none) and its limits,
     * T = max(2 x 200, min(4 x 200, 900 / 4)) */
    EXPECT_EQ(tidyState.skew.slots[0].count, 0);
    EXPECT_EQ(tidyState.params.skewMaxAngle, SKEW_MAX_ANGLE);
    EXPECT_EQ(tidyState.params.skewMinExtent, 400);
    EXPECT_EQ(tidyState.skew.columns, 1200);
    EXPECT_EQ(tidyState.skew.rows, 900);
}

/* A failure anywhere ends with the picture either turned as without failures or exactly as it
 * was, reported as angle 0; the 14-inch path may give null back, the picture then the caller's
 * and whole.  No heap outlives a case (fixture). */
TEST_F(DeskewTest, EveryFailureLeavesAWholePicture) {
    for (int columns : {1300, 1400}) {
        SCOPED_TRACE(columns);
        refmodel::Bitmap b(500, columns);
        drawRow(b, 60, 250, 10, 4);
        drawRow(b, 60, 250 + 3 * charHeight, 10, 4);
        auto fresh = [&] {
            TPicture* p = refmodel::toPicture(b);
            p->columnDPI = p->rowDPI = 100;
            return p;
        };
        TPicture* good = Deskew(fresh(), nullptr);
        ASSERT_TRUE(good);
        refmodel::Bitmap turned = refmodel::fromPicture(good);
        FreeTPicture(good);
        int failures = 0, nulls = 0;
        for (long n = 1;; n++) {
            SCOPED_TRACE(n);
            TPicture* p = fresh();
            ASSERT_TRUE(p);
            double angle = 99;
            heapFailAfter(n);
            TPicture* q = Deskew(p, &angle);
            heapFailAfter(0);
            if (!q) {
                EXPECT_EQ(columns, 1400) << "only the core's turn gives null";
                EXPECT_EQ(angle, 0);
                EXPECT_TRUE(refmodel::samePixels(p, b));
                FreeTPicture(p);
                failures++, nulls++;
                continue;
            }
            if (columns == 1300) {
                EXPECT_EQ(q, p);
            }
            bool done = angle != 0;
            EXPECT_TRUE(refmodel::samePixels(q, done ? turned : b));
            FreeTPicture(q);
            if (done && rastErrorCode == 0) break;
            failures++;
            rastClearError();
            ASSERT_LT(n, 5000);
        }
        EXPECT_GT(failures, 3);
        EXPECT_EQ(nulls > 0, columns == 1400) << "the core's turn failed at least once";
    }
}

/* ---- chaining a row ---- */

struct ChainCase {
    const char* name;
    std::vector<std::array<int, 4>> boxes; /* x0 y0 x1 y1; the first is the seed */
    std::vector<int> chain;                /* the boxes chained, in order, after the seed */
};

/* Each box filled, the grid built at 100 dpi (cells of 20) as the passes build it. */
TEST_F(DeskewTest, ChainRowObjectsTakesTheNearestOverlappingObject) {
    const ChainCase cases[] = {
        {"nearest to the right first",
         {{10, 50, 19, 69}, {60, 50, 69, 69}, {30, 52, 39, 71}},
         {2, 1}},
        {"overlap of a third is enough", {{10, 50, 19, 69}, {30, 63, 39, 82}}, {1}},
        {"one row less is not", {{10, 50, 19, 69}, {30, 64, 39, 83}}, {}},
        {"reach ends before xmax + 2 height", {{10, 50, 19, 69}, {59, 50, 68, 69}}, {}},
        {"just inside the reach", {{10, 50, 19, 69}, {58, 50, 67, 69}}, {1}},
        {"above the row", {{10, 50, 19, 69}, {30, 20, 39, 40}}, {}},
        {"the reach follows the chain",
         {{10, 50, 19, 69}, {45, 50, 54, 69}, {90, 50, 99, 69}},
         {1, 2}},
        {"a tall object from cells above", {{10, 100, 19, 119}, {30, 30, 39, 110}}, {1}},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        refmodel::Bitmap b(300, 300);
        for (const auto& box : c.boxes)
            b.fillRect(box[0], box[1], box[2], box[3], 1);
        PicturePtr p(refmodel::toPicture(b));
        p->columnDPI = p->rowDPI = 100;
        ScLevel* level = scBuildLadder(p.get(), 0, 0);
        ASSERT_TRUE(level);
        ScGrid grid{};
        ASSERT_EQ(scBuildObjectGrid(level, 0, 1, 100, &grid), 1);
        auto find = [&](const std::array<int, 4>& box) -> ScObject* {
            for (int32_t i = 0; i < level->count; i++)
                if (level->array[i]->xmin == box[0] && level->array[i]->ymin == box[1])
                    return level->array[i];
            return nullptr;
        };
        ScObject* seed = find(c.boxes[0]);
        ASSERT_TRUE(seed);
        scUnlinkGridObject(&grid, seed);
        EXPECT_EQ(ChainRowObjects(seed, &grid, 20), int32_t(c.chain.size() + 1));
        const ScObject* o = seed->next;
        for (int k : c.chain) {
            ASSERT_TRUE(o);
            EXPECT_EQ(o, find(c.boxes[size_t(k)])) << "box " << k;
            EXPECT_EQ(o->prev->next, o);
            o = o->next;
        }
        EXPECT_FALSE(o);
        scFreeObjectGrid(&grid);
        scFreeLadder(level);
    }
}

/* ---- the line estimate, through a scripted vectoriser ---- */

struct Segment {
    int32_t x1, y1, x2, y2, width; /* pixels */
};

/* What the scripted vectoriser saw, and what it plays for the object whose box starts at a
 * row: segments, then a result. */
struct Play {
    std::vector<Segment> segments;
    int32_t result = 0;
};
struct Script {
    std::map<int32_t, Play> byRow;
    std::vector<VrGrabSet> sets;
    std::vector<double> minExtents;
    int32_t dpi = 0;
};
Script script;

int32_t scriptedVectorizer(VrGrabSet* set, double ortho, int32_t orthoWidth, double grid,
                           int32_t gridWidth, int32_t composed, int32_t promote,
                           ScVectorFunc output, void* rectify, int32_t arrows, int32_t spacing,
                           int32_t dashed, int32_t align, int32_t dpi) {
    EXPECT_EQ(std::make_tuple(ortho, orthoWidth, grid, gridWidth, composed, promote),
              std::make_tuple(10.0, 0, 10.0, 0, 1, 0));
    EXPECT_EQ(std::make_tuple(arrows, spacing, dashed, align), std::make_tuple(0, 0, 0, 0));
    EXPECT_TRUE(rectify);
    EXPECT_EQ(set->count, 1);
    EXPECT_TRUE(set->readyFrame) << "the object comes framed";
    script.dpi = dpi;
    script.minExtents.push_back(tidyState.params.skewMinExtent);
    script.sets.push_back(*set);
    auto play = script.byRow.find(set->ymin);
    if (play == script.byRow.end()) return 20;
    for (const Segment& s : play->second.segments) {
        int32_t data[5] = {px(s.x1), px(s.y1), px(s.x2), px(s.y2), px(s.width)};
        output(1, data);
    }
    return play->second.result;
}

std::vector<int32_t> rowsAsked() {
    std::vector<int32_t> out;
    for (const VrGrabSet& s : script.sets)
        out.push_back(s.ymin);
    return out;
}

class DeskewLinesTest : public TidyTest {
  protected:
    void SetUp() override {
        TidyTest::SetUp();
        script = Script{};
        scSetObjectVectorizer(scriptedVectorizer);
        VrSetObjectMover(
            PickAndMoveObject); /* the engine's start-up lends the vectoriser the mover */
    }
    /* Deskew of the bitmap at 100 dpi: the angle. */
    double measure(const refmodel::Bitmap& b, refmodel::Bitmap* after = nullptr) {
        TPicture* p = refmodel::toPicture(b);
        p->columnDPI = p->rowDPI = 100;
        double angle = 99;
        TPicture* q = Deskew(p, &angle);
        EXPECT_EQ(q, p);
        if (after) *after = refmodel::fromPicture(q);
        FreeTPicture(q);
        return angle;
    }
};

/* Pages of 1000 x 800 at 100 dpi: T = max(200, min(400, 800 / 4)) = 200.  The large-object
 * list holds the objects in the reverse of the page's order. */
TEST_F(DeskewLinesTest, LongThinObjectsVoteTogether) {
    refmodel::Bitmap b(800, 1000);
    b.fillRect(100, 200, 799, 202, 1); /* 700 x 3 */
    b.fillRect(100, 500, 899, 502, 1); /* 800 x 3 */
    b.fillRect(100, 650, 150, 656, 1); /* too short to be asked */
    script.byRow[200].segments = {{100, 200, 700, 212, 3}};
    script.byRow[500].segments = {{100, 500, 800, 514, 3}};
    double angle = measure(b);
    double a200 = std::atan(12.0 / 600), a500 = std::atan(14.0 / 700);
    EXPECT_DOUBLE_EQ(angle, (2 * a500 + a200) / 3) << "one slot, the first vote weighing most";
    EXPECT_EQ(rowsAsked(), (std::vector<int32_t>{500, 200}));
    EXPECT_EQ(script.dpi, 100);
    EXPECT_EQ(script.sets[0].resolution, 100.0);
    EXPECT_EQ(std::make_tuple(script.sets[0].xmin, script.sets[0].xmax, script.sets[0].ymax),
              std::make_tuple(100, 899, 502));
    EXPECT_EQ(script.minExtents, (std::vector<double>{200, 200}));
}

TEST_F(DeskewLinesTest, ShortSegmentsAndBorderLinesDoNotVote) {
    refmodel::Bitmap b(800, 1000);
    b.fillRect(100, 200, 799, 202, 1);
    /* 200 is the minimum extent; a square line by the top edge is the scanner's */
    script.byRow[200].segments = {
        {100, 200, 300, 204, 3}, {300, 204, 500, 208, 3}, {100, 4, 900, 4, 3}};
    EXPECT_EQ(measure(b), 0);
    script.byRow[200].segments = {
        {100, 200, 301, 204, 3}, {301, 204, 502, 208, 3}, {100, 4, 900, 4, 3}};
    EXPECT_DOUBLE_EQ(measure(b), std::atan(4.0 / 201));
}

/* One segment is no evidence, and neither are segments spread over many angles with none
 * holding half the weight: the page stays. */
TEST_F(DeskewLinesTest, OneSegmentOrSpreadSegmentsAreNotSure) {
    refmodel::Bitmap b(800, 1000);
    b.fillRect(100, 200, 799, 202, 1);
    script.byRow[200].segments = {{100, 200, 700, 212, 3}};
    EXPECT_EQ(measure(b), 0);
    script.byRow[200].segments = {
        {100, 200, 700, 212, 3}, {100, 200, 700, 290, 3}, {100, 200, 700, 150, 3}};
    EXPECT_EQ(measure(b), 0);
    script.byRow[200].segments = {
        {100, 200, 700, 212, 3}, {100, 200, 700, 212, 3}, {100, 200, 700, 290, 3}};
    EXPECT_DOUBLE_EQ(measure(b), std::atan(12.0 / 600)) << "two of three segments agree";
}

TEST_F(DeskewLinesTest, MarkedBlocksVoteTogetherWhenTheThinOnesAreNotSure) {
    refmodel::Bitmap b(800, 1000);
    /* two open frames: not thin (800 / (mass / 800) = 100), sparse, so marked */
    for (int y0 : {100, 450}) {
        b.fillRect(100, y0, 899, y0 + 2, 1);
        b.fillRect(100, y0 + 297, 899, y0 + 299, 1);
        b.fillRect(100, y0, 102, y0 + 299, 1);
        b.fillRect(897, y0, 899, y0 + 299, 1);
    }
    /* The frame asked first votes and then fails; its vote stands beside the next one's, in
     * one slot, the first weighing most. */
    double a450 = std::atan(14.0 / 600), a100 = std::atan(12.0 / 600);
    script.byRow[450] = {{{100, 450, 700, 450 + 14, 3}}, 24};
    script.byRow[100] = {{{100, 100, 700, 112, 3}}, 0};
    EXPECT_DOUBLE_EQ(measure(b), (2 * a450 + a100) / 3);
    EXPECT_EQ(rowsAsked(), (std::vector<int32_t>{450, 100}));
    EXPECT_EQ(script.minExtents, (std::vector<double>{200, 200}));
    /* frames that disagree: two slots of one vote each */
    script.byRow[100] = {{{100, 100, 700, 190, 3}}, 0};
    EXPECT_EQ(measure(b), 0);
}

/* A sheet's line work joined to its frame is one sparse block whose mass grows with the
 * square of the resolution: at 200 dpi a grid of 1.35 million pixels (above 5000 for every
 * dot an inch) still votes, as its 100-dpi scan of a quarter the mass does. */
TEST_F(DeskewLinesTest, AHeavySparseBlockVotesAt200Dpi) {
    refmodel::Bitmap b(2400, 3000);
    for (int y = 50; y + 3 < 2350; y += 20)
        b.fillRect(50, y, 2949, y + 3, 1);
    b.fillRect(50, 50, 53, 2349, 1);
    b.fillRect(2946, 50, 2949, 2349, 1);
    script.byRow[50].segments = {{50, 50, 2000, 84, 4}, {50, 450, 2000, 484, 4}};
    TPicture* p = refmodel::toPicture(b);
    p->columnDPI = p->rowDPI = 200;
    double angle = 99;
    TPicture* q = Deskew(p, &angle);
    EXPECT_DOUBLE_EQ(angle, std::atan(34.0 / 1950));
    EXPECT_EQ(rowsAsked(), (std::vector<int32_t>{50}));
    FreeTPicture(q);
}

TEST_F(DeskewLinesTest, VotesStandWhateverTheConversionAnswers) {
    refmodel::Bitmap b(800, 1000), after;
    b.fillRect(100, 200, 799, 202, 1);
    /* the long objects' results are not read: the accumulator is, after all of them */
    script.byRow[200] = {{{100, 200, 400, 206, 3}, {400, 206, 700, 212, 3}}, 24};
    EXPECT_DOUBLE_EQ(measure(b), std::atan(12.0 / 600));
    script.byRow.clear();
    EXPECT_EQ(measure(b, &after), 0);
    EXPECT_EQ(after, b);
}

/* Not a number can only come from a vote that is one; it turns nothing. */
int32_t nanVectorizer(VrGrabSet*, double, int32_t, double, int32_t, int32_t, int32_t, ScVectorFunc,
                      void*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    VoteSkewAngle(std::nan(""), SKEW_TOLERANCE, 1000);
    return 0;
}

TEST_F(DeskewLinesTest, AnAngleThatIsNotANumberTurnsNothing) {
    scSetObjectVectorizer(nanVectorizer);
    refmodel::Bitmap b(800, 1000), after;
    b.fillRect(100, 200, 799, 202, 1);
    EXPECT_EQ(measure(b, &after), 0);
    EXPECT_EQ(after, b);
}

} // namespace
} // namespace tidy
