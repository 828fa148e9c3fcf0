/*
 * rowpages_test.cpp - text rows of synthetic paragraph pages held against the page generator's
 * truth: 200, 300 and 400 dpi, rows running across and upward, a serif and a sans font.
 *
 * Every object of a page is given the truth line whose ink box holds it.  Then, on the pages
 * where the row rules give what a reader sees:
 *   - no row holds objects of two lines, and the objects of a line that are in rows are all in
 *     one row, so rows and lines pair off one to one;
 *   - an object of a line left out of its row is one the growth cannot see: a dot lower than
 *     the big-object height that lies the vertical tolerance or more above the row's letters
 *     (the dot of an i that the growth passes before its band has reached the ascenders);
 *   - along the line the row box is the line's ink box within 1 pixel; across it, the extent of
 *     the line's big objects (a dot or comma standing out of the letters moves no edge);
 *   - the base line is the last pixel row (column, for upward rows) whose centre lies before
 *     the rendered baseline, within 1;
 *   - the character height is the line's most frequent glyph height within 1 (charHeights).
 * Two pages show where the rules give otherwise (the last two tests).
 *
 * The sanitizer build runs the 300 dpi pages; all of them there:
 *   ZELRAST_FULL_ROWS=1 build/asan/tidykit/tidykit_tests --gtest_filter='*RowPages*'
 */
#include <climits>
#include <cmath>
#include <map>
#include <set>

#include "pagegen.h"
#include "textrow.h"
#include "tidytest.h"

namespace tidy {
namespace {

constexpr const char* serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
constexpr const char* sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct PageCase {
    int dpi;
    int kind;
    const char* font;
    uint64_t seed;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.dpi << " dpi, " << pgKindName(c.kind) << ", " << c.font << ", seed " << c.seed;
}

struct Box {
    int x0, y0, x1, y1;
};

/* The box in page coordinates, whatever the object's or row's turned flag. */
template <class T> Box pageBox(const T* o) {
    return o->turned ? Box{o->ymin, o->xmin, o->ymax, o->xmax}
                     : Box{o->xmin, o->ymin, o->xmax, o->ymax};
}

bool within(const Box& b, const PgBox& t) {
    return b.x0 >= t.x0 && b.y0 >= t.y0 && b.x1 <= t.x1 && b.y1 <= t.y1;
}

/* What the character height of a line may be, from its glyph heights weighted by glyph
 * length: the most frequent height; the centre of the heaviest window of heights that the
 * height histogram's smoothing counts together (near pixels either side), since the rendering
 * spreads one letter height over neighbouring pixel counts; and, where a line mixes tall
 * letters with small ones, the small letters' height where the row rule prefers it: the tall
 * height more than (d + g) / 2d of the row's height, the small one above half of it and of at
 * least a quarter of its weight. */
std::vector<int> charHeights(const std::map<int, long>& weights, int near, int d, int g,
                             int rowHeight) {
    auto around = [&](int h) {
        long w = 0;
        for (int n = h - near; n <= h + near; n++)
            w += weights.count(n) ? weights.at(n) : 0;
        return w;
    };
    int first = weights.begin()->first, last = weights.rbegin()->first;
    int exact = first, window = first;
    for (int h = first; h <= last; h++) {
        if (weights.count(h) && weights.at(h) > weights.at(exact)) exact = h;
        if (around(h) > around(window)) window = h;
    }
    std::vector<int> out{exact, window};
    for (int top : {exact, window}) {
        int small = 0;
        for (int h = first; h < top - 2 * near; h++)
            if (small == 0 || around(h) > around(small)) small = h;
        if (small > 0 && top > double(d + g) * rowHeight / (2.0 * d) && top / 2 < small &&
            around(top) / 4 < around(small))
            out.push_back(small);
    }
    return out;
}

class RowPages : public TidyTest {
  protected:
    void TearDown() override {
        if (page) scReleasePage(page);
        picture.reset();
        TidyTest::TearDown();
    }

    /* The page's rows as the page pipeline builds them: the grid over level 0, then rows. */
    void build(const PageCase& c) {
        PgSpec spec;
        spec.kind = c.kind;
        spec.dpi = c.dpi;
        spec.font = c.font;
        spec.seed = c.seed;
        std::string error;
        ASSERT_TRUE(pgMakePage(spec, &pg, &error)) << error;
        picture.reset(pictureOf(pg.image, spec.dpi));
        ASSERT_TRUE(picture);
        page = scMakePage(picture.get(), 0);
        ASSERT_TRUE(page);
        ASSERT_EQ(
            scBuildObjectGrid(page->ladder, 0, 1, std::max(page->xmax, page->ymax), &page->grid),
            1);
        ASSERT_EQ(BuildTextRows(page), 1);
        upward = pg.truth.turn == 90;
        ASSERT_GT(pg.truth.lines.size(), 20u);
        ASSERT_NO_FATAL_FAILURE(pairOff());
    }

    /* The row that holds most objects of the line. */
    int mainRow(size_t k) {
        std::map<int, int> held;
        for (int i = 0; i < page->rowCount; i++)
            for (const ScObject* o = page->rowArray[i]->objects; o; o = o->next)
                held[i] += within(pageBox(o), pg.truth.lines[k].box);
        int best = -1;
        for (int i : rowsOfLine[k])
            if (best < 0 || held[i] > held[best]) best = i;
        return best;
    }

    /* Rows and lines of every object; rows that mix lines, lines split over rows. */
    void pairOff() {
        const std::vector<PgTextLine>& lines = pg.truth.lines;
        std::map<const ScObject*, int> rowOf;
        for (int i = 0; i < page->rowCount; i++)
            for (const ScObject* o = page->rowArray[i]->objects; o; o = o->next)
                rowOf[o] = i;
        rowsOfLine.assign(lines.size(), {});
        linesOfRow.assign(size_t(page->rowCount), {});
        leftOut.assign(lines.size(), {});
        bigAcross.assign(lines.size(), {INT_MAX, INT_MIN});
        int d = page->textSizes[SC_SIZE_D], g = page->textSizes[SC_SIZE_D_HIGH] - d;
        smallest = (page->textSizes[SC_SIZE_HALF_HIGH] + d - g) / 2; /* a growth's least minH */
        for (int i = 0; i < page->objectCount; i++) {
            const ScObject* o = page->objectArray[i];
            Box b = pageBox(o);
            int line = -1, holders = 0;
            for (size_t k = 0; k < lines.size(); k++)
                if (within(b, lines[k].box)) line = int(k), holders++;
            ASSERT_EQ(holders, 1) << "object " << b.x0 << "," << b.y0 << " - " << b.x1 << ","
                                  << b.y1;
            int lo = upward ? b.x0 : b.y0, hi = upward ? b.x1 : b.y1;
            if (hi - lo + 1 >= smallest) {
                bigAcross[size_t(line)].first = std::min(bigAcross[size_t(line)].first, lo);
                bigAcross[size_t(line)].second = std::max(bigAcross[size_t(line)].second, hi);
            }
            auto r = rowOf.find(o);
            if (r == rowOf.end()) {
                leftOut[size_t(line)].push_back(o);
                continue;
            }
            rowsOfLine[size_t(line)].insert(r->second);
            linesOfRow[size_t(r->second)].insert(line);
        }
        for (size_t i = 0; i < linesOfRow.size(); i++)
            if (linesOfRow[i].size() > 1) mixedRows.push_back(int(i));
        for (size_t k = 0; k < lines.size(); k++)
            if (rowsOfLine[k].size() != 1) splitLines.push_back(int(k));
    }

    /* The checks of a line in its row (one that holds no other line); with wholeLength 0
     * the row need not reach the line's ends. */
    void checkLine(size_t k, int row, bool wholeLength) {
        const PgTextLine& l = pg.truth.lines[k];
        SCOPED_TRACE(testing::Message() << "line " << k << " '" << l.text << "'");
        ASSERT_TRUE(row >= 0 && row < page->rowCount);
        ASSERT_EQ(linesOfRow[size_t(row)], std::set<int>{int(k)});
        const TextRow* r = page->rowArray[row];
        EXPECT_EQ(r->turned, upward ? 1 : 0);
        EXPECT_EQ(r->direction, upward ? SC_ROW_VERTICAL : SC_ROW_HORIZONTAL);
        int dpi = page->dpi, tol = dpi / 100, near = std::max(dpi / 200, 1);
        for (const ScObject* o : leftOut[k]) {
            Box b = r->turned == o->turned ? Box{o->xmin, o->ymin, o->xmax, o->ymax}
                                           : Box{o->ymin, o->xmin, o->ymax, o->xmax};
            EXPECT_LT(b.y1 - b.y0 + 1, smallest) << "a big object was left out";
            EXPECT_LE(b.y1, r->topLine - tol) << "a dot within the growth's reach was left out";
        }
        Box rb = pageBox(r);
        PgBox expected = l.box;
        (upward ? expected.x0 : expected.y0) = bigAcross[k].first;
        (upward ? expected.x1 : expected.y1) = bigAcross[k].second;
        if (wholeLength) {
            EXPECT_LE(std::abs(rb.x0 - expected.x0), 1);
            EXPECT_LE(std::abs(rb.y0 - expected.y0), 1);
            EXPECT_LE(std::abs(rb.x1 - expected.x1), 1);
            EXPECT_LE(std::abs(rb.y1 - expected.y1), 1);
        } else { /* a piece of the line: inside it */
            EXPECT_TRUE(rb.x0 >= expected.x0 - 1 && rb.y0 >= expected.y0 - 1 &&
                        rb.x1 <= expected.x1 + 1 && rb.y1 <= expected.y1 + 1);
        }
        double baseline = upward ? l.baseline[0] : l.baseline[1];
        int lastBefore = int(std::ceil(baseline - 0.5)) - 1;
        EXPECT_LE(std::abs(r->baseLine - lastBefore), 1) << "baseline " << baseline;
        EXPECT_LT(r->topLine, r->baseLine);
        std::map<int, long> weights; /* glyph height across the row, by glyph length */
        for (const PgGlyph& gl : l.glyphs) {
            int w = gl.box.x1 - gl.box.x0 + 1, h = gl.box.y1 - gl.box.y0 + 1;
            weights[upward ? w : h] += upward ? h : w;
        }
        int d = page->textSizes[SC_SIZE_D], g = page->textSizes[SC_SIZE_D_HIGH] - d;
        std::vector<int> heights = charHeights(weights, near, d, g, r->height);
        bool found = false;
        for (int h : heights)
            found = found || std::abs(r->charHeight - h) <= 1;
        EXPECT_TRUE(found) << "character height " << r->charHeight << ", expected one of "
                           << testing::PrintToString(heights);
    }

    void checkOtherLines(const std::set<int>& exceptions);

    PgPage pg;
    refmodel::PicturePtr picture;
    ScPage* page = nullptr;
    bool upward = false;
    int smallest = 0;
    std::vector<std::set<int>> rowsOfLine, linesOfRow;
    std::vector<std::vector<const ScObject*>> leftOut;
    std::vector<std::pair<int, int>> bigAcross; /* page coordinates */
    std::vector<int> mixedRows, splitLines;
};

class RowPagesOf : public RowPages, public testing::WithParamInterface<PageCase> {};

TEST_P(RowPagesOf, RowsMatchTheTruthLines) {
    const PageCase& c = GetParam();
#ifdef ZELRAST_SANITIZED
    if (c.dpi != 300 && !std::getenv("ZELRAST_FULL_ROWS")) GTEST_SKIP() << "ZELRAST_FULL_ROWS=1";
#endif
    ASSERT_NO_FATAL_FAILURE(build(c));
    EXPECT_EQ(page->rowCount, int(pg.truth.lines.size()));
    EXPECT_EQ(mixedRows, std::vector<int>{});
    EXPECT_EQ(splitLines, std::vector<int>{});
    for (size_t k = 0; k < pg.truth.lines.size(); k++) {
        ASSERT_EQ(rowsOfLine[k].size(), 1u) << "line " << k;
        checkLine(k, *rowsOfLine[k].begin(), true);
    }
}

/* The lines not in the set each in a row of their own, holding the whole line. */
void RowPages::checkOtherLines(const std::set<int>& exceptions) {
    for (size_t k = 0; k < pg.truth.lines.size(); k++)
        if (!exceptions.count(int(k))) {
            ASSERT_EQ(rowsOfLine[k].size(), 1u) << "line " << k;
            checkLine(k, *rowsOfLine[k].begin(), true);
        }
}

/* Upward lines set closer than the blob reduction run together side by side in the blobs, so
 * an area of a few such lines looks like text running across and is seeded across first.  A
 * line's end letter whose neighbour in the next line lies nearer than the row's height makes a
 * short row across the two lines (its close count keeps it from trying upward); the rest of
 * each line still grows upward. */
TEST_F(RowPages, CloseUpwardLinesMayGiveAShortRowAcross) {
    ASSERT_NO_FATAL_FAILURE(build({200, PG_KIND_VERTICAL, serif, 32}));
    EXPECT_EQ(page->rowCount, int(pg.truth.lines.size()) + 1);
    ASSERT_EQ(mixedRows.size(), 1u);
    const TextRow* across = page->rowArray[mixedRows[0]];
    EXPECT_EQ(std::make_tuple(across->direction, int(across->turned), across->objectCount),
              std::make_tuple(SC_ROW_HORIZONTAL, 0, 2));
    EXPECT_EQ(linesOfRow[size_t(mixedRows[0])], (std::set<int>{31, 32}));
    EXPECT_EQ(splitLines, (std::vector<int>{31, 32}));
    for (size_t k : {31, 32}) {
        EXPECT_EQ(rowsOfLine[k].size(), 2u);
        checkLine(k, mainRow(k), false);
    }
    checkOtherLines({31, 32});
}

/* At 400 dpi the words of lines set one above the other run together in the coarse blobs into
 * upright blobs, so a small area is seeded upward first; a seed whose upward growth finds big
 * letters of the lines above and below within its reach makes an upward row across them, and
 * each line it crosses is left in two rows of its own on either side. */
TEST_F(RowPages, StackedWordsMayGiveAnUpwardRowAcrossLines) {
#ifdef ZELRAST_SANITIZED
    if (!std::getenv("ZELRAST_FULL_ROWS")) GTEST_SKIP() << "ZELRAST_FULL_ROWS=1";
#endif
    ASSERT_NO_FATAL_FAILURE(build({400, PG_KIND_TEXT, sans, 99}));
    EXPECT_EQ(page->rowCount, int(pg.truth.lines.size()) + 5);
    ASSERT_EQ(mixedRows.size(), 1u);
    const TextRow* upright = page->rowArray[mixedRows[0]];
    EXPECT_EQ(std::make_tuple(upright->direction, int(upright->turned), upright->objectCount),
              std::make_tuple(SC_ROW_VERTICAL, 1, 8));
    const std::set<int> crossed{15, 16, 17, 18};
    EXPECT_EQ(linesOfRow[size_t(mixedRows[0])], crossed);
    EXPECT_EQ(splitLines, (std::vector<int>{15, 16, 17, 18}));
    for (int k : crossed) {
        EXPECT_EQ(rowsOfLine[size_t(k)].size(), 3u);
        for (int row : rowsOfLine[size_t(k)])
            if (row != mixedRows[0]) checkLine(size_t(k), row, false);
    }
    checkOtherLines(crossed);
}

std::vector<PageCase> pageCases() {
    std::vector<PageCase> out;
    uint64_t seed = 1;
    for (int dpi : {200, 300, 400})
        for (int kind : {PG_KIND_TEXT, PG_KIND_VERTICAL})
            for (const char* font : {serif, sans})
                out.push_back({dpi, kind, font, seed++});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Pages, RowPagesOf, testing::ValuesIn(pageCases()));

} // namespace
} // namespace tidy
