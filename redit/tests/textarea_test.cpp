/*
 * textarea_test.cpp - the text-area picks REDIT_TEXTLINE and REDIT_TEXTWINDOW on a page of
 * small letters, a long rule, circles and letters cut by the area's border, against the
 * flat-bitmap model: the sizes and the window written back, the letters picked and every
 * other pixel left in the picture, and when memory runs out at any allocation, the page whole.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "rastmap.h"
#include "selection_fixture.h"

namespace {

using namespace seltest;

constexpr int kPageRows = 120, kPageCols = 400;

/* A letter as rows of pixels ('#' black), drawn with its top left corner at (x, y). */
void drawGlyph(Bitmap& b, int x, int y, std::initializer_list<const char*> rows) {
    int dy = 0;
    for (const char* r : rows) {
        for (int dx = 0; r[dx]; dx++)
            if (r[dx] == '#') b.set(x + dx, y + dy, 1);
        dy++;
    }
}

/* Three letter shapes of 7 x 9 pixels, all of character size for sizes 3 .. 12 (standing on
 * a rule, a stem and the rule's edge make a stroke of about 11). */
void letterE(Bitmap& b, int x, int y) {
    drawGlyph(b, x, y,
              {"#######", "##.....", "##.....", "######.", "######.", "##.....", "##.....",
               "#######", "#######"});
}
void letterH(Bitmap& b, int x, int y) {
    drawGlyph(b, x, y,
              {"##...##", "##...##", "##...##", "#######", "#######", "##...##", "##...##",
               "##...##", "##...##"});
}
void letterT(Bitmap& b, int x, int y) {
    drawGlyph(b, x, y,
              {"#######", "#######", "..##...", "..##...", "..##...", "..##...", "..##...",
               "..##...", "..##..."});
}

/* A ring of the given radius and 2 pixels of stroke. */
void ring(Bitmap& b, int cx, int cy, double r) {
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++) {
            double d = std::hypot(x - cx, y - cy);
            if (d >= r - 1 && d <= r + 1) b.set(x, y, 1);
        }
}

/* The page of the window cases, one bitmap per feature:
 *   free     letters standing alone inside the window (x 100..300, y 20..100)
 *   touching letters standing on the rule on their stems, their feet on row 61
 *   rule     a rule of 300 x 2 pixels, rows 62..63, crossing the whole window
 *   small    a ring of radius 4 joined to the rule by a stem (too short to be a circle
 *            stroke: 25 pixels around, less than pi times the largest size 12)
 *   big      a ring of radius 15 inside the window (a circle stroke)
 *   cut      a letter across the window's right border x = 300
 *   outside  a letter outside the window */
struct Page {
    Bitmap free, touching, rule, small, big, cut, outside, all;
    Page() {
        for (Bitmap* b : {&free, &touching, &rule, &small, &big, &cut, &outside, &all})
            *b = Bitmap(kPageRows, kPageCols);
        letterE(free, 120, 30);
        letterH(free, 132, 30);
        letterT(free, 144, 30);
        letterH(free, 200, 80);
        letterT(touching, 160, 53);
        letterH(touching, 172, 53);
        rule.fillRect(50, 62, 349, 63, 1);
        ring(small, 190, 50, 4);
        small.fillRect(190, 56, 190, 61, 1);
        ring(big, 250, 38, 15);
        letterH(cut, 296, 30);
        letterE(outside, 20, 30);
        all = Drawing::unite({&free, &touching, &rule, &small, &big, &cut, &outside});
    }
};

const Page& page() {
    static const Page p;
    return p;
}

int32_t textWindow(GeoExtents w, uint32_t lo, uint32_t hi, aHandleTextWindow* out = nullptr) {
    aHandleTextWindow h = {w, lo, hi};
    int32_t r = RasterEdit(REDIT_TEXTWINDOW, &h);
    if (out) *out = h;
    return r;
}

int32_t textLine(GeoLine l, uint32_t lo, uint32_t hi, aHandleTextLine* out = nullptr) {
    aHandleTextLine h = {l, lo, hi};
    int32_t r = RasterEdit(REDIT_TEXTLINE, &h);
    if (out) *out = h;
    return r;
}

class TextAreaTest : public EngineTest {
  protected:
    void start(const Bitmap& b) {
        ASSERT_NO_FATAL_FAILURE(startEngine(b));
        ASSERT_NO_FATAL_FAILURE(startPicking());
    }
};

/* ---- sizes and windows written back ---- */

struct SizeCase {
    const char* name;
    bool line;
    GeoExtents area; /* the window, or the line's end points (x1, y1, x2, y2) */
    uint32_t lo, hi;
    uint32_t wantLo, wantHi;
    GeoExtents wantWindow; /* the window written back (window cases) */
};

constexpr GeoExtents kBig = {10, 10, 390, 110};
constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

const SizeCase kSizeCases[] = {
    {"equal sizes are one apart", false, kBig, 5, 5, 5, 6, kBig},
    {"reversed sizes exchanged", false, kBig, 30, 10, 10, 30, kBig},
    {"20 x 10 window", false, {10, 10, 30, 20}, 15, 40, 9, 19, {10, 10, 30, 20}},
    {"zero sizes", false, kBig, 0, 0, 0, 1, kBig},
    {"largest equal sizes do not wrap", false, kBig, kMax, kMax, 99, 379, kBig},
    {"reversed corners past the picture",
     false,
     {500, 200, -10, -5},
     3,
     20,
     3,
     20,
     {0, 0, 399, 119}},
    {"line: equal sizes", true, {100, 60, 300, 60}, 5, 5, 5, 6, {}},
    {"line: reversed sizes", true, {100, 60, 300, 60}, 30, 10, 10, 30, {}},
    {"line: zero sizes", true, {100, 60, 300, 60}, 0, 0, 0, 1, {}},
    {"line: largest equal sizes", true, {100, 60, 300, 60}, kMax, kMax, kMax - 1, kMax, {}},
};

class TextAreaSizes : public TextAreaTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(TextAreaSizes, AreWrittenBack) {
    const SizeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(Bitmap(kPageRows, kPageCols)));
    if (c.line) {
        aHandleTextLine h;
        const GeoExtents& a = c.area;
        EXPECT_EQ(textLine({a.xmin, a.ymin, a.xmax, a.ymax}, c.lo, c.hi, &h), 0);
        EXPECT_EQ(h.CharSizeMin, c.wantLo);
        EXPECT_EQ(h.CharSizeMax, c.wantHi);
    } else {
        aHandleTextWindow h;
        EXPECT_EQ(textWindow(c.area, c.lo, c.hi, &h), 0);
        EXPECT_EQ(h.CharSizeMin, c.wantLo);
        EXPECT_EQ(h.CharSizeMax, c.wantHi);
        EXPECT_EQ(h.Window.xmin, c.wantWindow.xmin);
        EXPECT_EQ(h.Window.ymin, c.wantWindow.ymin);
        EXPECT_EQ(h.Window.xmax, c.wantWindow.xmax);
        EXPECT_EQ(h.Window.ymax, c.wantWindow.ymax);
    }
    EXPECT_EQ(reditState.pickCount, 1);
    EXPECT_EQ(reditState.lastPickCode, c.line ? REDIT_TEXTLINE : REDIT_TEXTWINDOW);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextAreaSizes, testing::ValuesIn(kSizeCases),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; p++)
                                 n += std::isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

/* ---- what is picked ---- */

/* The pick moved the text and at most the allowed pixels out of the page, and nothing else:
 * picture and selection together are the page, without a pixel in both. */
testing::AssertionResult pickedText(const Bitmap& all, const Bitmap& text, const Bitmap& allowed) {
    const Bitmap sel = selection(), pic = readPicture();
    for (int y = 0; y < all.rows; y++)
        for (int x = 0; x < all.columns; x++) {
            const int s = sel.get(x, y), p = pic.get(x, y);
            if (s + p != all.get(x, y))
                return testing::AssertionFailure()
                       << "(" << x << "," << y << ") page " << all.get(x, y) << " selection " << s
                       << " picture " << p;
            if (text.get(x, y) && !s)
                return testing::AssertionFailure() << "text pixel (" << x << "," << y << ") left";
            if (s && !text.get(x, y) && !allowed.get(x, y))
                return testing::AssertionFailure() << "(" << x << "," << y << ") picked";
        }
    return testing::AssertionSuccess();
}

/* Where a stem stands on the rule the pixels of the crossing belong to the stem: the rule's
 * pixels under the letters and the ring's stem may go with them. */
Bitmap ruleUnderStems(const Page& p) {
    Bitmap under(kPageRows, kPageCols);
    under.fillRect(158, 62, 180, 63, 1);
    under.fillRect(188, 62, 192, 63, 1);
    for (size_t i = 0; i < under.px.size(); i++)
        under.px[i] &= p.rule.px[i];
    return under;
}

/* The letters are picked, letters standing on the rule and the small ring with them; the rule,
 * the big ring, the letter the border cuts and everything outside stay in the picture.  The
 * pick's deltas hold what it picked, and REDIT_UNPICK puts the page back. */
TEST_F(TextAreaTest, WindowPicksTheLettersAndGivesBackRuleCircleAndCutLetter) {
    const Page& p = page();
    ASSERT_NO_FATAL_FAILURE(start(p.all));
    ASSERT_EQ(textWindow({100, 20, 300, 100}, 3, 12), 0);
    const Bitmap text = Drawing::unite({&p.free, &p.touching, &p.small});
    EXPECT_TRUE(pickedText(p.all, text, ruleUnderStems(p)));
    const Bitmap picked = selection();
    EXPECT_TRUE(sameBitmap(refmodel::fromPicture(reditState.pickDeltaA), picked));
    EXPECT_TRUE(sameBitmap(refmodel::fromPicture(reditState.pickDeltaB), picked));
    EXPECT_EQ(reditState.pickCount, 1);
    EXPECT_EQ(reditState.lastPickCode, REDIT_TEXTWINDOW);
    ASSERT_EQ(call(REDIT_UNPICK), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), p.all));
    EXPECT_TRUE(sameBitmap(selection(), Bitmap(kPageRows, kPageCols)));
}

/* A band along the rule as wide as the largest size (28: rows 43 .. 71) takes the letters
 * and the small ring standing on the rule, and neither the free letters above it nor the big
 * ring it cuts. */
TEST_F(TextAreaTest, LinePicksTheLettersOfItsBand) {
    const Page& p = page();
    const Bitmap text = Drawing::unite({&p.touching, &p.small});
    /* the band is the same whichever end comes first */
    for (GeoLine l : {GeoLine{100, 57, 290, 57}, GeoLine{290, 57, 100, 57}}) {
        SCOPED_TRACE(testing::Message() << "from " << l.x1 << " to " << l.x2);
        RasterEditUnload();
        ASSERT_NO_FATAL_FAILURE(start(p.all));
        ASSERT_EQ(textLine(l, 3, 28), 0);
        EXPECT_TRUE(pickedText(p.all, text, ruleUnderStems(p)));
    }
}

/* Three quarters of a circle of radius 20 (94 pixels long, more than pi times the largest
 * size 12) is an arc stroke and goes back; the letters near its centre are picked. */
TEST_F(TextAreaTest, LongArcGoesBack) {
    Bitmap arc(kPageRows, kPageCols), letters(kPageRows, kPageCols);
    for (int y = 0; y < kPageRows; y++)
        for (int x = 0; x < kPageCols; x++) {
            const double d = std::hypot(x - 150, y - 70);
            if ((y <= 70 || x <= 150) && d >= 19 && d <= 21) arc.set(x, y, 1);
        }
    letterE(letters, 141, 64);
    letterH(letters, 150, 64);
    const Bitmap all = Drawing::unite({&arc, &letters});
    ASSERT_NO_FATAL_FAILURE(start(all));
    ASSERT_EQ(textWindow({100, 20, 200, 100}, 3, 12), 0);
    EXPECT_TRUE(sameBitmap(selection(), letters));
    EXPECT_TRUE(sameBitmap(readPicture(), arc));
}

/* In removing mode the same pick takes the text out of the selection: after a window over the
 * whole page and REDIT_REMOVE, the letters are unselected again and the rest stays selected. */
TEST_F(TextAreaTest, RemovingModeGivesTheLettersBack) {
    const Page& p = page();
    ASSERT_NO_FATAL_FAILURE(start(p.all));
    ASSERT_EQ(window(0, 0, kPageCols - 1, kPageRows - 1), 0);
    ASSERT_EQ(call(REDIT_REMOVE), 0);
    ASSERT_EQ(textWindow({100, 20, 300, 100}, 3, 12), 0);
    const Bitmap text = Drawing::unite({&p.free, &p.touching, &p.small});
    const Bitmap unselected = rest(), selected = selection(), allowed = ruleUnderStems(p);
    for (int y = 0; y < kPageRows; y++)
        for (int x = 0; x < kPageCols; x++) {
            ASSERT_EQ(unselected.get(x, y) + selected.get(x, y), p.all.get(x, y)) << x << "," << y;
            /* every letter unselected; nothing else but the crossings under the stems */
            ASSERT_TRUE(!text.get(x, y) || unselected.get(x, y)) << x << "," << y;
            ASSERT_TRUE(!unselected.get(x, y) || text.get(x, y) || allowed.get(x, y))
                << x << "," << y;
        }
}

/* A band at 45 degrees is M wide across the line: blocks on the line and 3 pixels beside it
 * are picked, blocks 9 pixels beside it (outside the half width of 6) are not touched. */
TEST_F(TextAreaTest, SlopedBandIsAsWideAsTheLargestSize) {
    Bitmap inside(kPageRows, kPageCols), beside(kPageRows, kPageCols);
    const double u = std::sqrt(0.5); /* the unit normal is (-u, u) */
    for (int k : {40, 60, 80}) {
        for (double off : {0.0, 3.0, -3.0}) {
            int x = (int)std::lround(k - off * u), y = (int)std::lround(k + off * u);
            inside.fillRect(x - 1, y - 1, x + 1, y + 1, 1);
        }
        for (double off : {9.0, -9.0}) {
            int x = (int)std::lround(k + 10 - off * u), y = (int)std::lround(k + 10 + off * u);
            beside.fillRect(x - 1, y - 1, x + 1, y + 1, 1);
        }
    }
    const Bitmap all = Drawing::unite({&inside, &beside});
    ASSERT_NO_FATAL_FAILURE(start(all));
    ASSERT_EQ(textLine({30, 30, 100, 100}, 2, 12), 0);
    EXPECT_TRUE(sameBitmap(selection(), inside));
    EXPECT_TRUE(sameBitmap(readPicture(), beside));
}

/* ---- areas with nothing to pick, and refusals ---- */

struct EmptyCase {
    const char* name;
    int32_t code;
    GeoExtents area; /* window, or line end points */
    int32_t result;
    int32_t count; /* picks counted after */
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const EmptyCase kEmptyCases[] = {
    {"zero-width window", REDIT_TEXTWINDOW, {120, 20, 120, 100}, 0, 1},
    {"window wholly past the picture", REDIT_TEXTWINDOW, {500, 20, 600, 100}, 0, 1},
    {"window of NaN", REDIT_TEXTWINDOW, {kNaN, 20, 300, 100}, REDIT_RES_BAD_VALUE, 0},
    {"line of coincident ends", REDIT_TEXTLINE, {150, 40, 150, 40}, REDIT_RES_NOTHING, 0},
    {"line wholly past the picture", REDIT_TEXTLINE, {500, 40, 600, 40}, 0, 1},
    {"line with an end at NaN", REDIT_TEXTLINE, {150, 40, kNaN, 40}, REDIT_RES_BAD_VALUE, 0},
    {"line with an end at infinity", REDIT_TEXTLINE, {150, 40, kInf, 40}, REDIT_RES_BAD_VALUE, 0},
};

class TextAreaEmpty : public TextAreaTest, public testing::WithParamInterface<EmptyCase> {};

TEST_P(TextAreaEmpty, PickNothingAndKeepThePage) {
    const EmptyCase& c = GetParam();
    const Page& p = page();
    ASSERT_NO_FATAL_FAILURE(start(p.all));
    const GeoExtents& a = c.area;
    int32_t r = c.code == REDIT_TEXTWINDOW ? textWindow(a, 3, 20)
                                           : textLine({a.xmin, a.ymin, a.xmax, a.ymax}, 3, 20);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(reditState.pickCount, c.count);
    EXPECT_TRUE(sameBitmap(readPicture(), p.all));
    EXPECT_TRUE(sameBitmap(selection(), Bitmap(kPageRows, kPageCols)));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextAreaEmpty, testing::ValuesIn(kEmptyCases),
                         [](const testing::TestParamInfo<EmptyCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; p++)
                                 n += std::isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

/* Outside pick mode the text codes do nothing. */
TEST_F(TextAreaTest, OutsidePickModeNothingHappens) {
    const Page& p = page();
    ASSERT_NO_FATAL_FAILURE(startEngine(p.all));
    EXPECT_EQ(textWindow({100, 20, 300, 100}, 3, 20), 0);
    EXPECT_EQ(textLine({100, 62, 290, 62}, 3, 20), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), p.all));
    EXPECT_EQ(reditState.pickCount, 0);
}

/* ---- the progress function ---- */

int progressCalls = 0;
void countProgress(int32_t) {
    progressCalls++;
}

/* The conversion inside the pick reports no progress, and the host's progress is back after
 * it, also when the host lent it while the engine was running. */
TEST_F(TextAreaTest, ProgressIsSilentAndPutBack) {
    ASSERT_NO_FATAL_FAILURE(start(page().all));
    reditLendProgress(countProgress);
    progressCalls = 0;
    ASSERT_EQ(textWindow({100, 20, 300, 100}, 3, 20), 0);
    EXPECT_EQ(progressCalls, 0);
    EXPECT_EQ(rastGetVectorizeProgress(), &countProgress);
    reditLendProgress(nullptr);
    EXPECT_EQ(RasterEdit(REDIT_REDRAW, nullptr), REDIT_OK);
    EXPECT_EQ(rastGetVectorizeProgress(), nullptr);
}

/* ---- memory ---- */

/* Every allocation of the pick fails in turn (once, and from there on): the pick answers 0 or
 * 27, and on 27 every pixel is back in the picture, the selection is empty and no pick is
 * counted. */
TEST_F(TextAreaTest, MemoryFailureAnywhereKeepsThePageWhole) {
    Bitmap small(64, 160);
    small.fillRect(10, 40, 149, 41, 1);
    letterE(small, 30, 20);
    letterH(small, 42, 20);
    letterT(small, 60, 31); /* standing on the rule */
    letterH(small, 100, 20);
    letterE(small, 126, 20); /* cut by the border x = 130 */
    auto run = [&] { return textWindow({20, 10, 130, 60}, 3, 20); };
    ASSERT_NO_FATAL_FAILURE(start(small));
    heapResetAllocCount();
    ASSERT_EQ(run(), 0);
    const long allocations = heapAllocCount();
    const Bitmap picked = selection();
    ASSERT_GT(picked.count(), 0);
    int failures = 0;
    for (int all = 0; all < 2; all++)
        for (long n = 1; n <= allocations; n++) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << " all " << all);
            RasterEditUnload();
            ASSERT_NO_FATAL_FAILURE(start(small));
            heapFailAfter(n, all);
            int32_t r = run();
            heapFailAfter(0);
            if (r == 0) {
                EXPECT_TRUE(sameBitmap(selection(), picked));
                continue;
            }
            failures++;
            ASSERT_EQ(r, REDIT_RES_MEMORY);
            EXPECT_TRUE(sameBitmap(readPicture(), small));
            EXPECT_TRUE(sameBitmap(selection(), Bitmap(64, 160)));
            EXPECT_EQ(reditState.pickCount, 0);
        }
    EXPECT_GT(failures, 0);
}

} // namespace
