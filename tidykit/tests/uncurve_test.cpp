/*
 * uncurve_test.cpp - page-curvature correction: profile smoothing against a plain reference,
 * the border methods' rules (thin and deep borders, one border only, turned pages, the split
 * type), the switch file and the entry's steps, the corner rows, where the text method
 * samples, the guard of a reference at the middle row, every allocation failing in turn, the
 * text method's dump read back, and synthetic book pages bent by a known factor per column
 * and straightened again.  Every case runs in a folder of its own.
 */
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>

#include "pagegen.h"
#include "rastio.h"
#include "redit.h"
#include "reditsvc.h"
#include "spread.h"
#include "textrow.h"
#include "tidytest.h"
#include "uncurve.h"

namespace tidy {
namespace {

using refmodel::PicturePtr;

/* The smoothing as written out step by step, on its own copy. */
std::vector<int32_t> referenceSmooth(std::vector<int32_t> v, int32_t* minimum) {
    int n = int(v.size());
    if (n >= 2) {
        for (int i = 1; i < n; i++)
            if (std::abs(v[i] - v[i - 1]) > 10) v[i] = (v[i - 1] + v[i]) / 2;
        for (int i = 1; i <= n - 2; i++)
            v[i] = (v[i - 1] + v[i] + v[i + 1]) / 3;
        for (int i = 4; i <= n - 6; i++)
            v[i] = (v[i - 4] + v[i - 3] + v[i - 2] + v[i - 1] + v[i] + v[i + 1] + v[i + 2] +
                    v[i + 3] + v[i + 4]) /
                   9;
        v[0] = v[1];
        v[n - 1] = v[n - 2];
    }
    *minimum = 1000000;
    for (int32_t x : v)
        *minimum = std::min(*minimum, x);
    return v;
}

TEST(SmoothProfile, AgainstAPlainReference) {
    std::mt19937 rng(67);
    for (int n = 0; n < 40; n++)
        for (int spread : {3, 30, 300}) {
            SCOPED_TRACE(testing::Message() << n << " entries, spread " << spread);
            std::vector<int32_t> v(static_cast<size_t>(n));
            for (int32_t& x : v)
                x = int32_t(rng() % uint32_t(spread)) - (spread == 300 ? 100 : 0);
            int32_t want = 0, got = -7;
            std::vector<int32_t> expected = referenceSmooth(v, &want);
            EXPECT_EQ(smoothProfile(v.data(), n, &got), want);
            EXPECT_EQ(got, want);
            EXPECT_EQ(v, expected);
        }
    /* a profile of one entry is left as it is, without reading past it */
    int32_t one[2] = {17, 99};
    EXPECT_EQ(smoothProfile(one, 1, nullptr), 17);
    EXPECT_EQ(one[1], 99);
}

/* ---- pictures and page contexts ---- */

class Uncurve : public TidyLogTest {
  protected:
    void SetUp() override {
        TidyLogTest::SetUp();
        reditSvc.calsWriter = WriteCalsImage;
    }
    void TearDown() override {
        reditClearLentServices();
        TidyLogTest::TearDown();
    }
    /* A bare page context over the picture; split < 0 gives no spread record. */
    ScPage pageOf(TPicture* p, int32_t split = -1) {
        ScPage page{};
        page.picture = p;
        spread = SpreadInfo{};
        spread.splitType = split;
        page.spread = split < 0 ? nullptr : &spread;
        return page;
    }
    void writeSwitch(const char* text) { std::ofstream(UC_SWITCH_FILE) << text; }
    SpreadInfo spread{};
};

/* Blocks standing for words, away from the page's edges. */
void addWords(Bitmap& b, int y0, int y1, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int y = y0; y + 20 < y1; y += 40)
        for (int x = 30; x + 60 < b.columns - 30; x += 70)
            b.fillRect(x, y, x + 40 + int(rng() % 20), y + 14 + int(rng() % 6), 1);
}

/* A page with dark bands of the given thickness along the top and the bottom edge (0: none),
 * starting at depth start, and words between them. */
Bitmap bandedPage(int rows, int columns, int top, int bottom, int start = 0) {
    Bitmap b(rows, columns);
    if (top) b.fillRect(0, start, columns - 1, start + top - 1, 1);
    if (bottom) b.fillRect(0, rows - bottom, columns - 1, rows - 1, 1);
    addWords(b, std::max(top + start, 1) + 20, rows - bottom - 20, uint32_t(rows + columns));
    return b;
}

/* Each column compressed about the middle row by factor(column): the pixel of the straight
 * page at row r lands at d + (r - d) * factor; above the page is dark (outside 1) or white,
 * below it the same unless said otherwise. */
Bitmap bent(const Bitmap& b, const std::function<double(int)>& factor, int outside,
            int below = -1) {
    Bitmap out(b.rows, b.columns);
    int d = b.rows / 2;
    for (int x = 0; x < b.columns; x++) {
        double f = factor(x);
        for (int y = 0; y < b.rows; y++) {
            double s = std::round(d + (y - d) / f);
            out.set(x, y,
                    s >= 0 && s < b.rows ? b.get(x, int(s))
                    : s < 0 || below < 0 ? outside
                                         : below);
        }
    }
    return out;
}

Bitmap transposed(const Bitmap& b) {
    Bitmap t(b.columns, b.rows);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            t.set(y, x, b.get(x, y));
    return t;
}

/* The lowest row holding ink in column x from row y0 down to y1; -1 for none. */
int lowestInk(const Bitmap& b, int x, int y0, int y1) {
    for (int y = std::min(y1, b.rows - 1); y >= std::max(y0, 0); y--)
        if (b.get(x, y)) return y;
    return -1;
}

/* The depth of the top band in column x (its last black row from the top). */
int bandDepth(const Bitmap& b, int x) {
    int y = 0;
    while (y < b.rows && b.get(x, y))
        y++;
    return y - 1;
}

bool same(const TPicture* p, const Bitmap& b) {
    return bool(refmodel::samePixels(p, b));
}

/* ---- the border methods' rules ---- */

/* Which edges count as borders: a band at least 40 px thick whose ink starts within the first
 * 60 rows.  A page with no border is left alone (0); a straight page with borders is rewritten
 * (1) into the very same pixels. */
TEST_F(Uncurve, WhichBandsAreBorders) {
    struct Case {
        const char* name;
        int top, bottom, start;
        int32_t result;
    } cases[] = {
        {"both bands 60 px", 60, 60, 0, 1},
        {"top band only", 60, 0, 0, 1},
        {"bottom band only", 0, 60, 0, 1},
        {"bands 41 px, 40 below the first ink", 41, 41, 0, 1},
        {"bands 40 px", 40, 40, 0, 0},
        {"top band starting at row 59", 60, 0, 59, 1},
        {"top band starting at row 61", 60, 0, 61, 0},
        {"no bands", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = bandedPage(600, 400, c.top, c.bottom, c.start);
        PicturePtr p(refmodel::toPicture(b));
        ScPage page = pageOf(p.get());
        EXPECT_EQ(uncurveImageUsingBorders(&page), c.result);
        EXPECT_TRUE(refmodel::samePixels(p.get(), b));
    }
}

/* A top border bent towards the binding and no bottom border: the top profile serves both
 * halves, so the bottom half is stretched by the same factors about the middle row.  The
 * smoothing's running means truncate, twice, so the profile lies up to 2 px above the border
 * line where it bends; near the bottom edge that error is about as large again: 3 px. */
TEST_F(Uncurve, ATopBorderAloneStraightensBothHalves) {
    const int R = 600, C = 400, d = R / 2;
    Bitmap straight = bandedPage(R, C, 60, 0);
    auto factor = [&](int x) { return 1.0 - 0.15 * double(x) * x / (double(C) * C); };
    Bitmap b = bent(straight, factor, 1, 0);
    PicturePtr p(refmodel::toPicture(b));
    ScPage page = pageOf(p.get());
    ASSERT_EQ(uncurveImageUsingBorders(&page), 1);
    Bitmap out = refmodel::fromPicture(p.get());
    int worst = 0;
    for (int x = 20; x < C - 20; x += 10) {
        worst = std::max(worst, std::abs(bandDepth(out, x) - 59));
        /* the lowest word's bottom in the column */
        int want = lowestInk(straight, x, d, R - 1), got = lowestInk(out, x, d, R - 1);
        if (want >= 0) worst = std::max(worst, std::abs(got - want));
    }
    EXPECT_LE(worst, 3);
}

/* The split type decides the orientation: one page above the other is corrected only by the
 * turned method, every other page (no spread record included) only by the upright one. */
TEST_F(Uncurve, TheSplitTypeChoosesTheMethod) {
    Bitmap upright = bent(
        bandedPage(600, 400, 60, 60), [](int x) { return 1 - x / 4000.0; }, 1);
    Bitmap turned = transposed(upright);
    struct Case {
        const char* name;
        int32_t split;
        int turnedPage;
        int32_t upright, turnedResult;
    } cases[] = {
        {"no spread record", -1, 0, 1, 0},
        {"one page", SPREAD_ONE_PAGE, 0, 1, 0},
        {"two pages side by side", SPREAD_BESIDE, 0, 1, 0},
        {"two pages one above the other", SPREAD_ABOVE, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap& b = c.turnedPage ? turned : upright;
        for (int method = 0; method < 2; method++) {
            PicturePtr p(refmodel::toPicture(b));
            ScPage page = pageOf(p.get(), c.split);
            int32_t r =
                method ? uncurveImageUsingBordersTurned(&page) : uncurveImageUsingBorders(&page);
            EXPECT_EQ(r, method ? c.turnedResult : c.upright) << "method " << method;
            if (r == 0) {
                EXPECT_TRUE(refmodel::samePixels(p.get(), b));
            }
        }
    }
}

/* The turned method is the upright one with rows and columns exchanged. */
TEST_F(Uncurve, TheTurnedMethodMirrorsTheUprightOne) {
    Bitmap b = bent(
        bandedPage(500, 360, 50, 70), [](int x) { return 1 - 0.12 * x / 360.0; }, 1);
    PicturePtr up(refmodel::toPicture(b)), across(refmodel::toPicture(transposed(b)));
    ScPage a = pageOf(up.get()), t = pageOf(across.get(), SPREAD_ABOVE);
    ASSERT_EQ(uncurveImageUsingBorders(&a), 1);
    ASSERT_EQ(uncurveImageUsingBordersTurned(&t), 1);
    EXPECT_TRUE(refmodel::samePixels(across.get(), transposed(refmodel::fromPicture(up.get()))));
}

/* ---- the entry ---- */

/* The switch file: a first integer 0 turns the whole facility off; a missing file, another
 * number or no number at all leave it on.  Step 1 is not recorded for undo and puts
 * recording back as it was. */
TEST_F(Uncurve, TheSwitchFileAndTheSteps) {
    Bitmap b = bent(
        bandedPage(600, 400, 60, 60), [](int x) { return 1 - x / 3000.0; }, 1);
    struct Case {
        const char* name;
        const char* file; /* null: none */
        int32_t result;
        bool corrected;
    } cases[] = {
        {"no switch file", nullptr, 1, true},
        {"0", "0\n", 0, false},
        {"0 after spaces", "  0 1", 0, false},
        {"1", "1", 1, true},
        {"no integer", "off\n", 1, true},
        {"empty", "", 1, true},
        {"-0", "-0", 0, false},
        {"7 then 0", "7 0", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(UC_SWITCH_FILE);
        if (c.file) writeSwitch(c.file);
        PicturePtr p(refmodel::toPicture(b));
        ASSERT_EQ(rastUndoProtectImage(p.get()), 1);
        ScPage page = pageOf(p.get());
        EXPECT_EQ(uncurveImage(&page, p.get(), 1, 2, UC_SIDE_BINDING_LEFT), c.result);
        EXPECT_EQ(tidyState.curve.borderResult, c.corrected ? 1 : 0);
        EXPECT_EQ(!same(p.get(), b), c.corrected);
        EXPECT_TRUE(TPictureIsRecording(p.get())) << "recording resumed";
        EXPECT_EQ(p->undoCount, 0u) << "the border correction is not recorded";
        tidyState.curve.borderResult = 0;
    }
    std::remove(UC_SWITCH_FILE);
    EXPECT_EQ(uncurveImage(nullptr, nullptr, 1, 2, 1), 0);
}

/* ---- corner rows ---- */

/* Rows of the page built by hand: each a box and a number of heavy (mass 10) and light
 * objects. */
struct HandRow {
    int x0, y0, x1, y1;
    int heavy, light;
    int turned = 0;
};

class CornerRows : public Uncurve {
  protected:
    void build(const std::vector<HandRow>& hand) {
        rows.assign(hand.size(), TextRow{});
        objects.assign(hand.size(), {});
        page.rows = nullptr;
        for (size_t i = hand.size(); i-- > 0;) {
            const HandRow& h = hand[i];
            TextRow& r = rows[i];
            r.xmin = h.x0, r.ymin = h.y0, r.xmax = h.x1, r.ymax = h.y1,
            r.turned = uint8_t(h.turned);
            int n = h.heavy + h.light;
            objects[i].assign(size_t(n), ScObject{});
            for (int k = 0; k < n; k++) {
                ScObject& o = objects[i][size_t(k)];
                /* heavy objects in the middle, light ones at both ends */
                o.xmin = h.x0 + 5 + k * 8, o.xmax = o.xmin + 5;
                o.ymin = h.y0, o.ymax = h.y1;
                bool heavy = k >= h.light / 2 && k < h.light / 2 + h.heavy;
                o.mass = heavy ? 10 : 9;
                o.next = k + 1 < n ? &objects[i][size_t(k + 1)] : nullptr;
            }
            r.objects = n ? objects[i].data() : nullptr;
            r.objectCount = n;
            r.next = page.rows;
            page.rows = &r;
        }
    }
    std::vector<TextRow> rows;
    std::vector<std::vector<ScObject>> objects;
    ScPage page{};
};

std::array<int32_t, 4> boxOf(const ScCornerBox& b) {
    return {b.minx, b.miny, b.maxx, b.maxy};
}

/* On a 900 x 1200 page: which rows make the boxes, and what of them each side keeps. */
TEST_F(CornerRows, WhichRowsAndWhatOfThem) {
    PicturePtr p(refmodel::whitePicture(1200, 900));
    page.picture = p.get();
    /* heavy objects of a row of 2 light + 12 heavy run from x0 + 13 to x0 + 13 + 11 * 8 + 5 */
    build({
        {50, 100, 400, 120, 12, 2},    /* nw candidate */
        {60, 80, 420, 98, 12, 2},      /* higher: the nw row */
        {30, 60, 450, 75, 9, 4},       /* too few heavy objects */
        {20, 50, 500, 70, 12, 0, 1},   /* turned */
        {600, 90, 880, 110, 12, 2},    /* the ne row */
        {250, 40, 650, 60, 12, 2},     /* far from both edges */
        {40, 500, 700, 520, 12, 2},    /* in the middle third */
        {70, 1000, 400, 1020, 12, 2},  /* sw candidate */
        {80, 1050, 420, 1070, 12, 2},  /* lower: the sw row */
        {500, 1100, 850, 1120, 12, 2}, /* the se row */
    });
    findCornerRows(&page, nullptr, UC_SIDE_BINDING_LEFT);
    const ScCurveState& s = tidyState.curve;
    using Box = std::array<int32_t, 4>;
    EXPECT_EQ(boxOf(s.nw), (Box{0, 80, 60 + 13 + 11 * 8 + 5, 98}));
    EXPECT_EQ(boxOf(s.sw), (Box{0, 1050, 80 + 13 + 11 * 8 + 5, 1070}));
    EXPECT_EQ(boxOf(s.ne), (Box{0, 0, 0, 0}));
    EXPECT_EQ(boxOf(s.se), (Box{0, 0, 0, 0}));
    findCornerRows(&page, p.get(), UC_SIDE_BINDING_RIGHT);
    EXPECT_EQ(boxOf(s.ne), (Box{600 + 13, 90, 880, 110}));
    EXPECT_EQ(boxOf(s.se), (Box{500 + 13, 1100, 850, 1120}));
    EXPECT_EQ(boxOf(s.nw), (Box{0, 0, 0, 0}));
    /* a page without rows clears the boxes */
    page.rows = nullptr;
    findCornerRows(&page, p.get(), UC_SIDE_BINDING_RIGHT);
    EXPECT_EQ(boxOf(s.ne), (Box{0, 0, 0, 0}));
}

/* ---- the text method ---- */

/* A 400 x 300 page with a north row of ink from row 60 and a south row down to row 339
 * between columns 0 and 299; a dent (a white column through both rows) and a bump (ink 20
 * rows higher, and lower, in one column) where given. */
Bitmap rowsPage(int dent, int bump = -1) {
    Bitmap b(400, 300);
    b.fillRect(0, 60, 299, 70, 1);
    b.fillRect(0, 330, 299, 339, 1);
    if (dent >= 0) b.fillRect(dent, 0, dent, 399, 0);
    if (bump >= 0) {
        b.fillRect(bump, 40, bump, 59, 1);
        b.fillRect(bump, 340, bump, 359, 1);
    }
    return b;
}

void setBoxes(int32_t side, ScCornerBox north, ScCornerBox south) {
    ScCurveState& s = tidyState.curve;
    s.nw = s.ne = s.sw = s.se = ScCornerBox{0, 0, 0, 0};
    (side == UC_SIDE_BINDING_LEFT ? s.nw : s.ne) = north;
    (side == UC_SIDE_BINDING_LEFT ? s.sw : s.se) = south;
}

/* Where sampling starts: 20 px inside the box on a right-hand page (binding left), at the
 * box's right end on a left-hand page, then every 10 px.  The first sample is always a point of
 * the staircase, so a dent there bends the rows; a later sample counts when it lowers the
 * minimum, so a bump there bends them.  A dent or bump between samples leaves the rows flat,
 * and a flat row keeps the first sample and the final point at one level: the picture stays as
 * it was, the dump is written all the same. */
TEST_F(Uncurve, WhereTheTextSamplesLie) {
    struct Case {
        const char* name;
        int32_t side;
        int dent, bump;
        bool changed;
    } cases[] = {
        {"right-hand page, straight rows", UC_SIDE_BINDING_LEFT, -1, -1, false},
        {"right-hand page, dent at minx + 20", UC_SIDE_BINDING_LEFT, 20, -1, true},
        {"right-hand page, dent at minx + 19", UC_SIDE_BINDING_LEFT, 19, -1, false},
        {"right-hand page, dent at minx + 21", UC_SIDE_BINDING_LEFT, 21, -1, false},
        {"right-hand page, bump at minx + 30", UC_SIDE_BINDING_LEFT, -1, 30, true},
        {"right-hand page, bump at minx + 25", UC_SIDE_BINDING_LEFT, -1, 25, false},
        {"left-hand page, straight rows", UC_SIDE_BINDING_RIGHT, -1, -1, false},
        {"left-hand page, dent at maxx", UC_SIDE_BINDING_RIGHT, 290, -1, true},
        {"left-hand page, dent at maxx - 1", UC_SIDE_BINDING_RIGHT, 289, -1, false},
        {"left-hand page, bump at maxx - 10", UC_SIDE_BINDING_RIGHT, -1, 280, true},
        {"left-hand page, bump at maxx - 5", UC_SIDE_BINDING_RIGHT, -1, 285, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* dump = UC_TEXT_DUMP[c.side - 1];
        std::remove(dump);
        Bitmap b = rowsPage(c.dent, c.bump);
        PicturePtr p(refmodel::toPicture(b));
        setBoxes(c.side, {0, 40, 290, 71}, {0, 330, 290, 360});
        EXPECT_EQ(uncurveImageUsingText(nullptr, p.get(), c.side), 1);
        EXPECT_EQ(!same(p.get(), b), c.changed);
        FILE* f = std::fopen(dump, "rb");
        EXPECT_TRUE(f) << "the dump is written";
        if (f) std::fclose(f);
    }
}

/* Nothing to do: a box of the side missing (maxx equal to minx), or no sample in the box.
 * A half whose reference reaches the middle row cannot be corrected: 0, the picture as it was,
 * no dump. */
TEST_F(Uncurve, TextMethodLeavesThePageAlone) {
    Bitmap b = rowsPage(-1, 30);
    struct Case {
        const char* name;
        int32_t side;
        ScCornerBox north, south;
        int32_t result;
    } cases[] = {
        {"no north box", UC_SIDE_BINDING_LEFT, {0, 40, 0, 71}, {0, 330, 290, 360}, 1},
        {"no south box", UC_SIDE_BINDING_RIGHT, {0, 40, 290, 71}, {5, 330, 5, 360}, 1},
        {"a box too narrow to sample", UC_SIDE_BINDING_LEFT, {0, 40, 19, 71}, {0, 330, 19, 360}, 1},
        {"a box beside the picture",
         UC_SIDE_BINDING_RIGHT,
         {400, 40, 500, 71},
         {400, 330, 500, 360},
         1},
        {"north reference at the middle row",
         UC_SIDE_BINDING_LEFT,
         {0, 201, 290, 260},
         {0, 330, 290, 360},
         0},
        {"south reference past the middle row",
         UC_SIDE_BINDING_LEFT,
         {0, 40, 290, 71},
         {0, 100, 290, 150},
         0},
        {"side 0", 0, {0, 40, 290, 71}, {0, 330, 290, 360}, 0},
        {"side 3", 3, {0, 40, 290, 71}, {0, 330, 290, 360}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicturePtr p(refmodel::toPicture(b));
        for (int32_t s : {UC_SIDE_BINDING_LEFT, UC_SIDE_BINDING_RIGHT})
            setBoxes(s, {}, {});
        if (c.side == UC_SIDE_BINDING_LEFT || c.side == UC_SIDE_BINDING_RIGHT)
            setBoxes(c.side, c.north, c.south);
        EXPECT_EQ(uncurveImageUsingText(nullptr, p.get(), c.side), c.result);
        EXPECT_TRUE(refmodel::samePixels(p.get(), b));
        for (const char* dump : UC_TEXT_DUMP) {
            FILE* f = std::fopen(dump, "rb");
            EXPECT_FALSE(f) << dump;
            if (f) std::fclose(f);
        }
    }
}

/* Pictures too small to hold a border or a row, and corner boxes that reach far outside the
 * picture or are reversed (boxes are process-wide and may be left from another page): no
 * correction, no read outside the picture, no endless walk. */
TEST_F(Uncurve, TinyPicturesAndStrayBoxes) {
    for (auto [rows, columns] : {std::pair{1, 1}, {1, 70}, {70, 1}, {3, 3}, {2, 100}, {100, 2}}) {
        SCOPED_TRACE(testing::Message() << rows << " x " << columns);
        Bitmap b(rows, columns, 1);
        PicturePtr p(refmodel::toPicture(b));
        ScPage page = pageOf(p.get());
        EXPECT_EQ(uncurveImageUsingBorders(&page), 0);
        ScPage turned = pageOf(p.get(), SPREAD_ABOVE);
        EXPECT_EQ(uncurveImageUsingBordersTurned(&turned), 0);
        setBoxes(UC_SIDE_BINDING_LEFT, {0, 0, 50, 1}, {0, 0, 50, 1});
        uncurveImageUsingText(nullptr, p.get(), UC_SIDE_BINDING_LEFT);
        EXPECT_TRUE(refmodel::samePixels(p.get(), b));
    }
    Bitmap b = rowsPage(-1, 30);
    const ScCornerBox stray[] = {
        {INT32_MIN, 40, INT32_MAX, 71},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
        {290, 71, 0, 40},
        {-1000000, 40, -10, 71},
    };
    for (const ScCornerBox& box : stray)
        for (int32_t side : {UC_SIDE_BINDING_LEFT, UC_SIDE_BINDING_RIGHT}) {
            SCOPED_TRACE(testing::Message() << "side " << side << " box " << box.minx << ","
                                            << box.miny << " - " << box.maxx << "," << box.maxy);
            PicturePtr p(refmodel::toPicture(b));
            setBoxes(side, box, {0, 330, 290, 360});
            int32_t r = uncurveImageUsingText(nullptr, p.get(), side);
            EXPECT_TRUE(r == 0 || r == 1);
            if (r == 0) {
                EXPECT_TRUE(refmodel::samePixels(p.get(), b));
            }
        }
}

/* The text step runs with recording as the caller left it: its rewrite is one change that undo
 * takes back whole, and redo brings again. */
TEST_F(Uncurve, TheTextStepIsRecorded) {
    Bitmap b = rowsPage(-1, 30);
    PicturePtr p(refmodel::toPicture(b));
    ASSERT_EQ(rastUndoProtectImage(p.get()), 1);
    setBoxes(UC_SIDE_BINDING_LEFT, {0, 40, 290, 71}, {0, 330, 290, 360});
    ScPage page = pageOf(p.get());
    ASSERT_EQ(uncurveImage(&page, p.get(), 2, 2, UC_SIDE_BINDING_LEFT), 1);
    Bitmap done = refmodel::fromPicture(p.get());
    ASSERT_FALSE(done == b);
    ASSERT_EQ(rastUndoToggleImage(p.get()), 1);
    EXPECT_TRUE(refmodel::samePixels(p.get(), b));
    ASSERT_EQ(rastUndoToggleImage(p.get()), 1);
    EXPECT_TRUE(refmodel::samePixels(p.get(), done));
}

/* Step 1 runs the turned method for selectors 0 and 1, the upright one otherwise; step 2 runs
 * the text method only when the last border step corrected nothing. */
TEST_F(Uncurve, TheStepsFollowTheSelectorAndTheBorderResult) {
    Bitmap turned = transposed(bent(
        bandedPage(600, 400, 60, 60), [](int x) { return 1 - x / 4000.0; }, 1));
    for (int32_t selector : {0, 1, 2, 3}) {
        SCOPED_TRACE(selector);
        PicturePtr p(refmodel::toPicture(turned));
        ScPage page = pageOf(p.get(), SPREAD_ABOVE);
        EXPECT_EQ(uncurveImage(&page, p.get(), 1, selector, UC_SIDE_BINDING_LEFT), 1);
        EXPECT_EQ(tidyState.curve.borderResult, selector <= 1 ? 1 : 0);
        EXPECT_EQ(same(p.get(), turned), selector > 1);
    }
    Bitmap rows = rowsPage(-1, 30);
    for (int32_t border : {0, 1}) {
        SCOPED_TRACE(border);
        std::remove(UC_TEXT_DUMP[1]);
        PicturePtr p(refmodel::toPicture(rows));
        ScPage page = pageOf(p.get());
        setBoxes(UC_SIDE_BINDING_LEFT, {0, 40, 290, 71}, {0, 330, 290, 360});
        tidyState.curve.borderResult = border;
        EXPECT_EQ(uncurveImage(&page, p.get(), 2, 2, UC_SIDE_BINDING_LEFT), 1);
        EXPECT_EQ(same(p.get(), rows), border == 1);
        FILE* f = std::fopen(UC_TEXT_DUMP[1], "rb");
        EXPECT_EQ(f != nullptr, border == 0);
        if (f) std::fclose(f);
    }
}

/* ---- memory running out ---- */

/* Every allocation failing in turn: the method answers 0 with the picture bit for bit as it
 * was, or finishes with the picture of the run without failures; nothing leaks (the fixture
 * counts heaps, the sanitizer the rest). */
TEST_F(Uncurve, EveryAllocationFailingInTurn) {
    Bitmap borders = bent(
        bandedPage(300, 200, 45, 45), [](int x) { return 1 - x / 1500.0; }, 1);
    Bitmap rows = rowsPage(-1, 30);
    struct Case {
        const char* name;
        const Bitmap* page;
        std::function<int32_t(TPicture*)> run;
    } cases[] = {
        {"border method", &borders,
         [this](TPicture* p) {
             ScPage page = pageOf(p);
             return uncurveImageUsingBorders(&page);
         }},
        {"text method", &rows,
         [](TPicture* p) {
             setBoxes(UC_SIDE_BINDING_LEFT, {0, 40, 290, 71}, {0, 330, 290, 360});
             return uncurveImageUsingText(nullptr, p, UC_SIDE_BINDING_LEFT);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap done;
        {
            PicturePtr p(refmodel::toPicture(*c.page));
            ASSERT_EQ(c.run(p.get()), 1);
            done = refmodel::fromPicture(p.get());
            ASSERT_FALSE(done == *c.page);
        }
        bool finished = false;
        for (long n = 1; n < 2000 && !finished; n++) {
            PicturePtr p(refmodel::toPicture(*c.page));
            long process = heapLiveBlocks(heapProcess()), work = heapLiveBlocks(rastHeap);
            heapFailAfter(n);
            int32_t r = c.run(p.get());
            heapFailAfter(0);
            finished = r == 1;
            EXPECT_TRUE(refmodel::samePixels(p.get(), finished ? done : *c.page)) << n;
            EXPECT_EQ(heapLiveBlocks(heapProcess()), process) << n;
            EXPECT_EQ(heapLiveBlocks(rastHeap), work) << n;
            if (HasFailure()) break;
        }
        EXPECT_TRUE(finished);
    }
}

/* The dump of a finished text rewrite reads back through the CALS reader equal to the
 * picture. */
TEST_F(Uncurve, TheDumpReadsBack) {
    for (int32_t side : {UC_SIDE_BINDING_LEFT, UC_SIDE_BINDING_RIGHT}) {
        SCOPED_TRACE(side);
        PicturePtr p(refmodel::toPicture(rowsPage(-1, side == UC_SIDE_BINDING_LEFT ? 30 : 280)));
        rastSetImageDPI(p.get(), 300, 300);
        setBoxes(side, {0, 40, 290, 71}, {0, 330, 290, 360});
        ASSERT_EQ(uncurveImageUsingText(nullptr, p.get(), side), 1);
        FILE* f = std::fopen(UC_TEXT_DUMP[side - 1], "rb");
        ASSERT_TRUE(f);
        int format = -1;
        PicturePtr q(rastImportImage(f, RIO_FMT_CALS, nullptr, &format, nullptr, nullptr));
        std::fclose(f);
        EXPECT_EQ(format, RIO_FMT_CALS);
        EXPECT_TRUE(refmodel::samePixels(q.get(), refmodel::fromPicture(p.get())));
    }
}

/* ---- synthetic book pages ---- */

/* Capital words that sit on their base line; the longest rows, which come first and last so
 * that rows near both side edges open and close the page, carry ink at the top and the bottom
 * of both their ends (E first, H last), where the text samples begin. */
const std::vector<std::string> bookLines = {
    "ELEMENTS HELD LEVEL OF THE ZENITH", "THE LETTERS HELD ZENITH ELITE",
    "TILE EXIT HEIGHT LEFT IN THE EDGE", "EITHER THE LEFT HELIX LITTLE",
    "ENTITLE THE THIN FILLET HEEL",      "ELEVEN LETTERS HELD THE ZETE",
    "EXHIBIT THE LEFT ELEVEN TILE",      "ELITE TEXT HELD IN THE LIFE",
    "ELEMENTS HELD LEVEL OF THE ZENITH", "ELEMENTS HELD LEVEL OF THE ZENITH",
    "ELEMENTS HELD LEVEL OF THE ZENITH", "ELEMENTS HELD LEVEL OF THE ZENITH",
};

/* A book page: the page tool's text set in the rows between top and bottom, shifted so that
 * its ink starts inset px from the left edge (binding left) or ends inset px from the right
 * edge.  The truth's lines are moved with it. */
struct BookPage {
    Bitmap straight;
    std::vector<PgTextLine> lines;
};

BookPage bookPage(int rows, int columns, int top, int bottom, int side, int inset) {
    PgSpec spec;
    spec.kind = PG_KIND_TEXT;
    spec.dpi = 300;
    spec.columns = columns;
    spec.rows = rows - top - bottom;
    spec.pointSize = 11;
    spec.lines = bookLines;
    PgPage pg;
    std::string error;
    BookPage book{Bitmap(rows, columns), {}};
    EXPECT_TRUE(pgMakePage(spec, &pg, &error)) << error;
    int x0 = columns, x1 = -1;
    for (const PgTextLine& l : pg.truth.lines)
        x0 = std::min(x0, l.box.x0), x1 = std::max(x1, l.box.x1);
    int dx = side == UC_SIDE_BINDING_LEFT ? inset - x0 : columns - 1 - inset - x1;
    for (int y = 0; y < spec.rows; y++)
        for (int x = 0; x < columns; x++)
            if (pg.image.pixel(x, y) && x + dx >= 0 && x + dx < columns)
                book.straight.set(x + dx, y + top, 1);
    for (PgTextLine l : pg.truth.lines) {
        for (PgGlyph& g : l.glyphs)
            g.box.x0 += dx, g.box.x1 += dx, g.box.y0 += top, g.box.y1 += top;
        book.lines.push_back(l);
    }
    return book;
}

/* How far the base lines are from straight: over every row of the truth, the spread of its
 * glyphs' lowest ink (looked for from 15 px above each glyph to 6 px below it). */
int baseLineSpread(const Bitmap& b, const BookPage& book) {
    int worst = 0;
    for (const PgTextLine& l : book.lines) {
        int lo = INT32_MAX, hi = INT32_MIN;
        for (const PgGlyph& g : l.glyphs) {
            int bottom = -1;
            for (int x = g.box.x0; x <= g.box.x1; x++)
                bottom = std::max(bottom, lowestInk(b, x, g.box.y0 - 15, g.box.y1 + 6));
            if (bottom < 0) continue;
            lo = std::min(lo, bottom), hi = std::max(hi, bottom);
        }
        if (hi >= lo) worst = std::max(worst, hi - lo);
    }
    return worst;
}

/* A book page between dark bands along the top and the bottom, its columns compressed about
 * the middle row more and more towards the binding on the right.  The border method brings
 * the base lines back to straight; the straight page comes back bit for bit.  The straight
 * page's own rows measure 1 px; the corrected ones 3: the smoothing's truncating means hold
 * the profile up to 2 px above the bent border line. */
TEST_F(Uncurve, BorderedBookPagesComeOutStraight) {
    const int R = 1500, C = 1100, band = 60;
    BookPage book = bookPage(R, C, band + 40, band + 40, UC_SIDE_BINDING_LEFT, 150);
    Bitmap straight = book.straight;
    straight.fillRect(0, 0, C - 1, band - 1, 1);
    straight.fillRect(0, R - band, C - 1, R - 1, 1);
    ASSERT_LE(baseLineSpread(straight, book), 1);
    {
        PicturePtr p(refmodel::toPicture(straight));
        ScPage page = pageOf(p.get());
        EXPECT_EQ(uncurveImageUsingBorders(&page), 1);
        EXPECT_TRUE(refmodel::samePixels(p.get(), straight)) << "a straight page stays as it was";
    }
    for (double depth : {0.04, 0.08}) {
        SCOPED_TRACE(depth);
        Bitmap b = bent(
            straight, [&](int x) { return 1 - depth * x * x / (double(C) * C); }, 1);
        EXPECT_GT(bandDepth(b, C - 1) - bandDepth(b, 0), 20) << "the page is bent";
        PicturePtr p(refmodel::toPicture(b));
        ScPage page = pageOf(p.get());
        ASSERT_EQ(uncurveImage(&page, p.get(), 1, 2, UC_SIDE_BINDING_RIGHT), 1);
        EXPECT_EQ(tidyState.curve.borderResult, 1);
        EXPECT_LE(baseLineSpread(refmodel::fromPicture(p.get()), book), 3);
    }
}

/* A book page without borders bent by a parabola towards the binding, on either side: the
 * text rows give the corner boxes, the border step finds nothing, the text step straightens
 * the page and leaves its dump; a straight page comes back bit for bit.  The corrected rows
 * measure 3 px against the straight page's 1: the profile is a staircase of tops sampled every
 * 10 px under truncating means, and the source rows are rounded once more. */
TEST_F(Uncurve, BookPagesStraightenedByTheirTextRows) {
    const int R = 1200, C = 1100, L = 500;
    for (int32_t side : {UC_SIDE_BINDING_LEFT, UC_SIDE_BINDING_RIGHT}) {
        for (double depth : {0.0, 0.05}) {
            SCOPED_TRACE(testing::Message() << "side " << side << ", depth " << depth);
            BookPage book = bookPage(R, C, 60, 60, side, 12);
            auto factor = [&](int x) {
                int fromBinding = side == UC_SIDE_BINDING_LEFT ? x : C - 1 - x;
                double t = fromBinding < L ? double(L - fromBinding) / L : 0;
                return 1 - depth * t * t;
            };
            Bitmap b = bent(book.straight, factor, 0);
            PicturePtr p(refmodel::toPicture(b));
            p->columnDPI = p->rowDPI = 300;
            ScPage* page = scMakePage(p.get(), 0);
            ASSERT_TRUE(page);
            ASSERT_EQ(scBuildObjectGrid(page->ladder, 0, 1, std::max(page->xmax, page->ymax),
                                        &page->grid),
                      1);
            ASSERT_EQ(BuildTextRows(page), 1);
            findCornerRows(page, p.get(), side);
            const ScCurveState& s = tidyState.curve;
            const ScCornerBox& north = side == UC_SIDE_BINDING_LEFT ? s.nw : s.ne;
            const ScCornerBox& south = side == UC_SIDE_BINDING_LEFT ? s.sw : s.se;
            EXPECT_NE(north.maxx, north.minx);
            EXPECT_NE(south.maxx, south.minx);
            std::remove(UC_TEXT_DUMP[side - 1]);
            EXPECT_EQ(uncurveImage(page, p.get(), 1, 2, side), 1);
            EXPECT_EQ(tidyState.curve.borderResult, 0);
            EXPECT_EQ(uncurveImage(page, p.get(), 2, 2, side), 1);
            Bitmap out = refmodel::fromPicture(p.get());
            scReleasePage(page);
            ASSERT_EQ(ZEL_initOGMMPool(), 1);
            FILE* f = std::fopen(UC_TEXT_DUMP[side - 1], "rb");
            EXPECT_TRUE(f) << "the dump";
            if (f) std::fclose(f);
            if (depth == 0) {
                EXPECT_EQ(out, b) << "a straight page stays as it was";
                continue;
            }
            EXPECT_LE(baseLineSpread(out, book), 3);
        }
    }
}

} // namespace
} // namespace tidy
