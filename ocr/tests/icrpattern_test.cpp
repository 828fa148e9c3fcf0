/*
 * icrpattern_test.cpp - character bounds, patterns made from characters (checked against a
 * painting-and-blurring model on seeded random characters), the size limits, and patterns
 * learnt from the user.
 */
#include "icrtest.h"

#include <random>

namespace {

using IcrPatterns = IcrTest;

// Weight of a painted cell by its row and column distance, 0 to 5 each. The numbers are literal,
// so a mistake in the table that icrInit builds shows up as a difference from the model.
const int32_t kBlur[6][6] = {{255, 208, 114, 42, 10, 1}, {208, 170, 93, 34, 8, 1},
                             {114, 93, 51, 18, 4, 0},    {42, 34, 18, 6, 1, 0},
                             {10, 8, 4, 1, 0, 0},        {1, 1, 0, 0, 0, 0}};

/* The cells a character paints and their blur, straight from the rules. */
std::vector<std::vector<int>> modelCells(const std::vector<OcrPoint>& pts, int radius) {
    // The minima start at 1e6 and the maxima at 0, as in icrCharBounds, so the model's box matches
    // for points at or above 0.
    double x0 = 1e6, x1 = 0, y0 = 1e6, y1 = 0;
    for (const OcrPoint& p : pts) {
        if (p.x < x0) x0 = std::trunc(p.x);
        if (p.x > x1) x1 = std::trunc(p.x);
        if (p.y < y0) y0 = std::trunc(p.y);
        if (p.y > y1) y1 = std::trunc(p.y);
    }
    // Halving in whole numbers: a box from 10 to 22 has its centre at 12 / 2 + 10 = 16.
    int cx = int(x1 - x0) / 2 + int(x0), cy = int(y1 - y0) / 2 + int(y0);
    // A single point has a box of size 0; the floor of 1 keeps the divisions by d defined.
    int d = std::max(1, int(std::max(x1 - x0, y1 - y0)));
    // Each point paints n + 1 cells a side, starting h cells before its own: d = 1 gives 16 cells
    // with h = 7, d = 4 gives 4 cells with h = 1, and from d = 16 up n is 0 and one cell is
    // painted.
    int n = 15 / d, h = n / 2;
    std::vector<std::vector<int>> g(20, std::vector<int>(20, 0));
    for (const OcrPoint& p : pts) {
        // The offset is truncated toward 0 before 10 is added, not after. With d = 12 and centre
        // 16, x = 10 gives -7.5, then -7, cell 3; truncating the sum 2.5 would give cell 2.
        int a0 = int(std::trunc((p.x - cx) * 15.0 / d)) + 10;
        int b0 = int(std::trunc((p.y - cy) * 15.0 / d)) + 10;
        for (int i = 0; i <= n; i++)
            for (int j = 0; j <= n; j++) {
                int a = a0 + i - h, b = b0 + j - h;
                // Squares near the edge hang over the grid: with d = 2 a point at offset 7 has a0
                // = 17 and covers 14 to 21, of which 20 and 21 are dropped.
                if (a >= 0 && a < 20 && b >= 0 && b < 20) g[a][b] = 255;
            }
    }
    auto out = g;
    for (int a = 0; a < 20; a++)
        for (int b = 0; b < 20; b++) {
            // Painted cells stay 255. A blurred cell is 208 at most, since no painted cell is at
            // distance 0 from it, so 255 in the result marks painted cells alone.
            if (g[a][b] == 255) continue;
            int sum = 0, cnt = 0;
            for (int i = std::max(0, a - radius); i <= std::min(19, a + radius); i++)
                for (int j = std::max(0, b - radius); j <= std::min(19, b + radius); j++)
                    if (g[i][j] == 255) sum += kBlur[std::abs(i - a)][std::abs(j - b)], cnt++;
            // The mean is over the painted cells in the window, not over the whole window: one
            // neighbour beside the cell and one diagonal to it give (208 + 170) / 2 = 189. With
            // radius 0 the window is the unpainted cell itself, so the result is 0.
            out[a][b] = cnt ? sum / cnt : 0;
        }
    return out;
}

// What one icrMakePattern call gave back. The test owns the pattern and has to release it with
// icrFreePattern.
struct Made {
    int result;
    IcrPattern* pattern;
    int32_t box[6]; /* xmin, xmax, ymin, ymax, centre x, centre y */
};

// The result is 1 for a made pattern, -1 for a size outside minSize to maxSize and 0 for a
// failure. The default limits let the ordinary test characters through.
Made make(const TestChar& c, int radius = 5, int minSize = 0, int maxSize = 10000,
          char label = '?') {
    // Zeroing leaves pattern null before the call, so the null checks after a refusal do not read
    // an unset pointer.
    Made m{};
    m.result = icrMakePattern(&c.ch, &m.pattern, label, 0, 0, &m.box[0], &m.box[1], &m.box[2],
                              &m.box[3], &m.box[4], &m.box[5], radius, minSize, maxSize);
    return m;
}

// The order is xmin, xmax, ymin, ymax. With the maxima starting at 0, the lone point {-2.5, -1.5}
// still gets maxima of 0. NaN compares false and moves no edge, and 1e300 is held at 1000000000.
TEST_F(IcrPatterns, BoundsTruncateAndStartFromTheirFixedValues) {
    const double nan = std::nan("");
    struct Case {
        std::vector<OcrPoint> pts;
        int32_t want[4];
    } cases[] = {
        {{}, {1000000, 0, 1000000, 0}},
        {{{5.9, 7.2}, {3.1, 9.99}}, {3, 5, 7, 9}},
        {{{-2.5, -1.5}}, {-2, 0, -1, 0}},
        {{{4, 4}, {nan, nan}}, {4, 4, 4, 4}},
        {{{1, 2}, {1e300, -1e300}}, {1, 1000000000, -1000000000, 2}},
    };
    for (const Case& c : cases) {
        TestChar ch(c.pts);
        int32_t b[4];
        EXPECT_EQ(icrCharBounds(&ch.ch, &b[0], &b[1], &b[2], &b[3]), 1);
        EXPECT_EQ(std::vector<int32_t>(b, b + 4), std::vector<int32_t>(c.want, c.want + 4));
    }
}

/* A character of runs is bounded by its runs' ends as if they were its points: the same
 * fixed starts, the same truncation at the far ends. */
TEST_F(IcrPatterns, BoundsOfRunsAreThoseOfTheirEndsAsPoints) {
    // A run at y = 2000000 from 1500000 to 1600000 lies wholly above the starting minimum, so both
    // minima stay at 1000000 while the maxima follow the run.
    struct Case {
        std::vector<OcrRun> runs; /* y, x0, x1 */
        int32_t want[4];
    } cases[] = {
        {{}, {1000000, 0, 1000000, 0}},
        {{{5, 3, 9}, {2, -4, 1}, {7, 0, 0}}, {-4, 9, 2, 7}},
        {{{-5, -9, -3}}, {-9, 0, -5, 0}},
        {{{2000000, 1500000, 1600000}}, {1000000, 1600000, 1000000, 2000000}},
        {{{INT32_MIN, INT32_MIN, INT32_MAX}, {3, 4, 5}}, {-1000000000, 1000000000, -1000000000, 3}},
    };
    for (const Case& c : cases) {
        std::vector<OcrPoint> ends;
        for (const OcrRun& r : c.runs) {
            ends.push_back({double(r.x0), double(r.y)});
            ends.push_back({double(r.x1), double(r.y)});
        }
        TestChar asRuns({}), asPoints(ends);
        std::vector<OcrRun> runs = c.runs;
        // data() of an empty vector may be null; the address of none keeps ch.runs non-null while
        // numRuns is 0.
        OcrRun none{};
        asRuns.ch.runs = runs.empty() ? &none : runs.data();
        asRuns.ch.numRuns = int32_t(runs.size());
        int32_t got[4], model[4];
        EXPECT_EQ(icrCharBounds(&asRuns.ch, &got[0], &got[1], &got[2], &got[3]), 1);
        icrCharBounds(&asPoints.ch, &model[0], &model[1], &model[2], &model[3]);
        EXPECT_EQ(std::vector<int32_t>(got, got + 4), std::vector<int32_t>(c.want, c.want + 4));
        EXPECT_EQ(std::vector<int32_t>(got, got + 4), std::vector<int32_t>(model, model + 4));
    }
    /* long characters: each field's extreme at every run of the first blocks and the rest */
    for (const int count : {8, 9, 16, 23, 24, 25})
        for (int at = 0; at < count; at++)
            for (int field = 0; field < 3; field++)
                for (const int32_t far : {-500, 500}) {
                    // The unchanged runs keep y in 0 to 4, x0 in 10 to 12 and x1 in 12 to 15, so
                    // -500 or 500 in one field decides an edge alone, and a run missed at any
                    // position changes the box. An x0 of 500 also puts a run's start beyond its
                    // end.
                    std::vector<OcrRun> runs;
                    for (int k = 0; k < count; k++)
                        runs.push_back({k % 5, 10 + k % 3, 12 + k % 4});
                    // The field addresses are taken after the last push_back, which could have
                    // moved the runs.
                    int32_t* f[] = {&runs[size_t(at)].y, &runs[size_t(at)].x0,
                                    &runs[size_t(at)].x1};
                    *f[field] = far;
                    std::vector<OcrPoint> ends;
                    for (const OcrRun& r : runs) {
                        ends.push_back({double(r.x0), double(r.y)});
                        ends.push_back({double(r.x1), double(r.y)});
                    }
                    TestChar asRuns({}), asPoints(ends);
                    asRuns.ch.runs = runs.data();
                    asRuns.ch.numRuns = int32_t(runs.size());
                    int32_t got[4], model[4];
                    icrCharBounds(&asRuns.ch, &got[0], &got[1], &got[2], &got[3]);
                    icrCharBounds(&asPoints.ch, &model[0], &model[1], &model[2], &model[3]);
                    EXPECT_EQ(std::vector<int32_t>(got, got + 4),
                              std::vector<int32_t>(model, model + 4))
                        << count << " runs, field " << field << " at " << at << ": " << far;
                }
}

/* Points are taken one by one, each edge that moves taking the point truncated toward 0: the
 * box is that of the extreme points truncated, whatever their order (a point truncated up past
 * a later one keeps its edge), NaN passed over, infinities and far points at the limits. */
TEST_F(IcrPatterns, BoundsOfPointsAreTheirExtremesTruncated) {
    const double nan = std::nan(""), inf = INFINITY;
    // Each coordinate is judged by itself: {3.75, nan} still gives xmin 3, and {nan, 4} gives ymin
    // 4. In the last case 1000000.5 is not below the start of 1000000, so ymin keeps its start and
    // ymax becomes 1000000 by truncation.
    struct Case {
        std::vector<OcrPoint> points;
        int32_t want[4];
    } cases[] = {
        {{{-0.5, 2.5}, {-0.7, 2.25}}, {0, 0, 2, 2}},
        {{{-1.5, -0.25}, {-1.25, -0.75}, {-2.75, 3.5}}, {-2, 0, 0, 3}},
        {{{nan, 4}, {3.75, nan}, {5.5, 6}}, {3, 5, 4, 6}},
        {{{-inf, inf}, {7, 8}}, {-1000000000, 7, 8, 1000000000}},
        {{{2.5e9, -2.5e9}}, {1000000, 1000000000, -1000000000, 0}},
        {{{999999.75, 1000000.5}}, {999999, 999999, 1000000, 1000000}},
    };
    for (const Case& c : cases) {
        TestChar ch(c.points);
        int32_t got[4];
        EXPECT_EQ(icrCharBounds(&ch.ch, &got[0], &got[1], &got[2], &got[3]), 1);
        EXPECT_EQ(std::vector<int32_t>(got, got + 4), std::vector<int32_t>(c.want, c.want + 4));
    }
}

TEST_F(IcrPatterns, SinglePointPaintsCellsThreeToEighteen) {
    // icrInit also builds the tables that icrMakePattern needs; the angle itself plays no part in
    // the painting.
    ASSERT_EQ(initAngles({0}), 1);
    TestChar c({{40, 70}});
    Made m = make(c, 0);
    ASSERT_EQ(m.result, 1);
    for (int a = 0; a < 20; a++)
        for (int b = 0; b < 20; b++) {
            // With d = 1 the point sits at cell 10 and paints 16 cells a side from 10 - 7 = 3 to
            // 18; radius 0 leaves the others 0.
            bool in = a >= 3 && a <= 18 && b >= 3 && b <= 18;
            ASSERT_EQ(m.pattern->cells[a][b], in ? 255 : 0) << a << "," << b;
        }
    EXPECT_EQ(std::vector<int32_t>(m.box, m.box + 6),
              (std::vector<int32_t>{40, 40, 70, 70, 40, 70}));
    EXPECT_EQ(m.pattern->gsize, 1);
    // sumsqrs is the mean over all 400 cells, not the sum: 256 painted cells of 255 squared give
    // 41616.
    EXPECT_EQ(m.pattern->sumsqrs, 256 * 65025 / 400);
    // The explicit length 2 brings the zero byte after the label into the comparison.
    EXPECT_EQ(std::string(m.pattern->id, 2), std::string("?\0", 2));
    icrFreePattern(m.pattern);
}

// The longer side counts, here 22 - 10 = 12 against 4 in height. Both limits are inclusive, and
// limits in the wrong order, 40 and 0, accept nothing.
TEST_F(IcrPatterns, SizeLimitsAcceptTheBoundsAndRefuseOnePixelBeyond) {
    ASSERT_EQ(initAngles({0}), 1);
    TestChar c({{10, 10}, {22, 14}}); /* d = 12 */
    struct Case {
        int minSize, maxSize, want;
    } cases[] = {{12, 40, 1}, {13, 40, -1}, {0, 12, 1}, {0, 11, -1}, {12, 12, 1}, {40, 0, -1}};
    for (const Case& k : cases) {
        Made m = make(c, 5, k.minSize, k.maxSize);
        EXPECT_EQ(m.result, k.want) << k.minSize << ".." << k.maxSize;
        EXPECT_EQ(m.pattern != nullptr, k.want == 1);
        EXPECT_EQ(m.box[4], 16) << "the box and centre are given either way";
        // After a refusal this passes null, which icrFreePattern accepts.
        icrFreePattern(m.pattern);
    }
}

TEST_F(IcrPatterns, PatternsFollowThePaintingAndBlurRules) {
    ASSERT_EQ(initAngles({0}), 1);
    // The fixed seed repeats the same trials on each run, so the trial number in a failure message
    // leads back to its character.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 60; trial++) {
        /* Sizes around the square threshold (d of 7 or less paints squares). */
        int w = 1 + int(rng() % 30), h = 1 + int(rng() % 30), count = 1 + int(rng() % 40);
        // x gets quarter fractions, which a double holds exactly, so the box truncates x while the
        // painting uses the fraction.
        std::vector<OcrPoint> pts;
        for (int i = 0; i < count; i++)
            pts.push_back({100.0 + rng() % w + (rng() % 4) * 0.25, 50.0 + rng() % h});
        int radius = int(rng() % 7) - 1; /* -1 and 6 are taken as 0 and 5 */
        TestChar c(pts);
        Made m = make(c, radius);
        ASSERT_EQ(m.result, 1);
        // modelCells does not limit its radius, and more than 5 would index past the six rows of
        // kBlur.
        auto want = modelCells(pts, std::clamp(radius, 0, 5));
        long sq = 0;
        for (int a = 0; a < 20; a++)
            for (int b = 0; b < 20; b++) {
                ASSERT_EQ(m.pattern->cells[a][b], want[a][b]) << trial << ": " << a << "," << b;
                sq += long(want[a][b]) * want[a][b];
            }
        EXPECT_EQ(m.pattern->sumsqrs, sq / 400);
        icrFreePattern(m.pattern);
    }
}

TEST_F(IcrPatterns, RunsPaintAsTheirPixels) {
    ASSERT_EQ(initAngles({0}), 1);
    std::mt19937 rng(11);
    /* small characters paint squares, large ones a cell a pixel; the widest are painted
     * without the table of their columns; every other trial has runs across the whole
     * width */
    for (int w : {3, 6, 12, 40, 90, 1500}) {
        for (int trial = 0; trial < 8; trial++) {
            SCOPED_TRACE(testing::Message() << w << " " << trial);
            const int h = 1 + int(rng() % 40);
            std::vector<OcrRun> runs;
            std::vector<OcrPoint> pixels;
            for (int n = 1 + int(rng() % 12); n > 0; n--) {
                // Columns run from -7 to w - 8. With w = 3 they are all negative, yet the box
                // reaches x = 0, where the maximum starts.
                const int32_t y = 30 + int32_t(rng() % uint32_t(h)),
                              x0 = -7 + int32_t(rng() % uint32_t(w)),
                              x1 = std::min(x0 + int32_t(rng() % uint32_t(trial % 2 ? 9 : w)),
                                            -8 + w);
                runs.push_back({y, x0, x1});
                // Both ends of a run are painted. Overlapping runs repeat pixels in the point
                // list, which is harmless as painting a cell twice leaves it 255.
                for (int32_t x = x0; x <= x1; x++)
                    pixels.push_back({double(x), double(y)});
            }
            TestChar asPoints(pixels), asRuns({});
            asRuns.ch.runs = runs.data();
            asRuns.ch.numRuns = int32_t(runs.size());
            // The run character states its pixel count but has no points stored, so its pixels
            // must come from the runs.
            asRuns.ch.numPoints = int32_t(pixels.size());
            Made want = make(asPoints), got = make(asRuns);
            ASSERT_EQ(got.result, want.result);
            for (int k = 0; k < 6; k++)
                EXPECT_EQ(got.box[k], want.box[k]) << k;
            if (want.result != 1) continue;
            EXPECT_EQ(
                std::memcmp(got.pattern->cells, want.pattern->cells, sizeof want.pattern->cells),
                0);
            icrFreePattern(got.pattern);
            icrFreePattern(want.pattern);
        }
    }
}

/* The pairs the matcher's bound reads: per block of 2 x 2 and of 4 x 4 cells its total and
 * the smallest root of side^2 * (sum of squares) - total^2, the slots beyond them 0. */
TEST_F(IcrPatterns, BlockPairsHoldTotalsAndSpreads) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 40; trial++) {
        uint8_t cells[ICR_CELLS];
        // All 255 and all 0 give blocks without spread; the later trials mix in many full cells.
        // The largest total, 16 * 255 = 4080, fits the 16-bit slots.
        for (uint8_t& c : cells)
            c = trial == 0 ? 255 : trial == 1 ? 0 : uint8_t(rng() % 4 == 0 ? 255 : rng() % 256);
        IcrBlocks got;
        // The filler makes a slot that icrBlockTotals leaves unwritten fail the comparison with 0.
        std::memset(&got, 0x55, sizeof got);
        icrBlockTotals(cells, &got);
        auto check = [&](int side, const int16_t* pairs, int slots) {
            // A side of 4 gives 5 blocks across, 25 blocks and so 50 filled slots.
            const int across = ICR_GRID / side;
            for (int k = 0; k < slots; k++) {
                if (k >= 2 * across * across) {
                    EXPECT_EQ(pairs[k], 0) << side << " slot " << k;
                    continue;
                }
                // Blocks go row by row: with side 4, slot 14 is block 7, whose first cell is row
                // 4, column 8.
                const int block = k / 2, a0 = block / across * side, b0 = block % across * side;
                int64_t total = 0, squares = 0;
                for (int a = a0; a < a0 + side; a++)
                    for (int b = b0; b < b0 + side; b++)
                        total += cells[a * ICR_GRID + b],
                            squares += cells[a * ICR_GRID + b] * cells[a * ICR_GRID + b];
                const int64_t spread = squares * side * side - total * total;
                int64_t root = 0;
                // The root is rounded up: cells 0, 0, 0, 1 have spread 4 * 1 - 1 = 3 and root 2.
                // An even block has spread 0 and root 0.
                while (root * root < spread)
                    root++;
                EXPECT_EQ(pairs[k], k % 2 ? root : total) << side << " slot " << k;
            }
        };
        check(ICR_COARSE_SIDE, got.coarse, ICR_COARSE_SLOTS);
        check(ICR_FINE_SIDE, got.fine, ICR_FINE_SLOTS);
    }
}

TEST_F(IcrPatterns, HostileAndEmptyCharactersAreHandled) {
    ASSERT_EQ(initAngles({0}), 1);
    const double inf = INFINITY;
    TestChar wild({{5, 5}, {std::nan(""), 5}, {inf, 7}, {-inf, -inf}});
    // The infinities end at -1000000000 and 1000000000, a size of 2000000000, which only a limit
    // as high as INT32_MAX lets through.
    Made m = make(wild, 5, 0, INT32_MAX);
    ASSERT_EQ(m.result, 1);
    EXPECT_EQ(m.pattern->gsize, INT16_MAX) << "the grid scale saturates";
    icrFreePattern(m.pattern);

    TestChar none({});
    m = make(none, 5, 0, 100);
    EXPECT_EQ(m.result, -1) << "an empty character has a negative size";
    // The empty box runs from 1000000 down to 0, a size of -1000000. A minimum below that admits
    // it, and the pattern comes out with no painted cell.
    m = make(none, 5, -2000000, 100);
    ASSERT_EQ(m.result, 1);
    EXPECT_EQ(m.pattern->sumsqrs, 0);
    icrFreePattern(m.pattern);

    IcrPattern* p = nullptr;
    int32_t b[6];
    EXPECT_EQ(icrMakePattern(nullptr, &p, '?', 0, 0, b, b + 1, b + 2, b + 3, b + 4, b + 5, 5, 0, 9),
              0);
    // Makes the next allocation fail; the 0 after the call switches this off again. Lack of memory
    // is reported as 0, unlike the -1 for size.
    heapFailAfter(1);
    m = make(wild, 5, 0, INT32_MAX);
    heapFailAfter(0);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(m.pattern, nullptr);
}

TEST_F(IcrPatterns, MakingWithoutTablesFailsInsteadOfReadingThem) {
    TestChar c({{1, 1}});
    EXPECT_EQ(make(c).result, 0);
}

TEST_F(IcrPatterns, TrainedPatternJoinsTheMarkedSetOnly) {
    IcrPatternSet* a = makeSet({}, 1);
    IcrPatternSet* b = makeSet({}, 2);
    IcrPatternSet* c = makeSet({}, 3);
    a->next = b;
    b->next = c;
    icrPatternSets = a;
    b->train = 1;
    c->train = 1; /* not reachable through icrTrain; must not share the pattern */
    // Each label value keeps its low byte: 0x141 becomes 0x41, 'A', and -1 becomes 0xff. The zero
    // in the middle does not end the label, so 'z' is copied too.
    const int32_t label[8] = {0x141, 'b', -1, 0, 'z', 0, 0, 0};
    IcrPattern* p = makePattern([](int, int) { return 0; });
    EXPECT_EQ(icrAddTrainedPattern(icrPatternSets, p, 99, label, 40000, -90), 1);
    // The pattern has a single next link and one owner, so it can be in one set's list only; b is
    // the first marked set in the chain.
    ASSERT_EQ(b->patterns, p);
    EXPECT_EQ(c->patterns, nullptr);
    EXPECT_EQ(a->patterns, nullptr);
    EXPECT_EQ(std::string(p->id, 8), std::string("Ab\xff\0z\0\0\0", 8));
    // 40000 does not fit 16 bits and is held at 32767 rather than wrapping to a negative size.
    EXPECT_EQ(p->size, INT16_MAX);
    EXPECT_EQ(p->orient, -90);

    b->train = c->train = 0;
    IcrPattern* q = makePattern([](int, int) { return 0; });
    EXPECT_EQ(icrAddTrainedPattern(icrPatternSets, q, 0, label, 5, 0), 1)
        << "no marked set: the pattern is freed (the fixture counts blocks)";
    EXPECT_EQ(icrFreePattern(nullptr), 1);
}

} // namespace
