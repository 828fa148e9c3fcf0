/*
 * rowclean_test.cpp - text-row cleaning: the region's dot limits on rows built by the test
 * (the worked example, the caps at 600 dpi, upside-down bands, the language answer), the speck
 * density and what a noisy row loses on a drawn page, upright and turned, and synthetic noisy
 * text pages on which no punctuation dot may go.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "marktab.h"
#include "marktest.h"
#include "pagegen.h"
#include "rowclean.h"

namespace tidy {
namespace {

/* ---- dot limits ---- */

/* One row of height 50 (top line 5, base line 40, character height h) holding objects of
 * {box, mass}; its dot band upright is 40 - h / 3 - 1 .. 46. */
struct LimitRow {
    TextRow row{};
    std::vector<ScObject> objects;
    LimitRow(int h, const std::vector<std::pair<MBox, int>>& items) {
        row.ymin = 0, row.ymax = 49, row.xmin = 0, row.xmax = 999;
        row.topLine = 5, row.baseLine = 40, row.charHeight = h;
        for (auto [b, mass] : items) {
            ScObject o{};
            o.xmin = b.x0, o.ymin = b.y0, o.xmax = b.x1, o.ymax = b.y1, o.mass = mass;
            objects.push_back(o);
        }
        for (size_t k = 0; k < objects.size(); k++) {
            objects[k].next = k + 1 < objects.size() ? &objects[k + 1] : nullptr;
            objects[k].prev = k ? &objects[k - 1] : nullptr;
        }
        row.objects = objects.empty() ? nullptr : objects.data();
    }
};

/* n characters of 25 x 30 of the mass, then dots of 6 x 6 with their masses at dot top y. */
std::vector<std::pair<MBox, int>> chars(int n, int mass, std::vector<int> dots = {},
                                        int dotTop = 30) {
    std::vector<std::pair<MBox, int>> out;
    for (int k = 0; k < n; k++)
        out.push_back({{k * 30, 10, k * 30 + 24, 39}, mass});
    for (size_t k = 0; k < dots.size(); k++)
        out.push_back({{600 + int(k) * 10, dotTop, 605 + int(k) * 10, dotTop + 5}, dots[k]});
    return out;
}

class RowLimits : public TidyTest {};

TEST_F(RowLimits, RegionDotLimits) {
    struct Case {
        const char* name;
        int dpi, english, upsideDown;
        std::vector<std::pair<MBox, int>> items;
        ScDotLimits want; /* mean, dots, dotmass1, dotmass, limit */
    };
    const Case cases[] = {
        {"the worked example", 300, 1, 0, chars(4, 900, {40, 40}), {900, 2, 36, 28, 28}},
        {"undecided counts as English", 300, -1, 0, chars(4, 900, {40, 40}), {900, 2, 36, 28, 28}},
        {"not English: dotmass1 alone", 300, 0, 0, chars(4, 900, {40, 40}), {900, 2, 36, 36, 36}},
        {"one dot: dotmass1 alone", 300, 1, 0, chars(4, 900, {40}), {900, 1, 36, 36, 36}},
        {"dots lighter than 4 per cent", 300, 1, 0, chars(4, 900, {35, 35}), {900, 0, 36, 36, 36}},
        {"dots of 9 never count", 300, 1, 0, chars(4, 200, {9, 9}), {200, 0, 8, 8, 8}},
        /* the band upright is 29 .. 46 */
        {"dots on the band's first row",
         300,
         1,
         0,
         chars(4, 900, {40, 40}, 29),
         {900, 2, 36, 28, 28}},
        {"dots a row over the band", 300, 1, 0, chars(4, 900, {40, 40}, 28), {900, 0, 36, 36, 36}},
        {"dots on the band's last row",
         300,
         1,
         0,
         chars(4, 900, {40, 40}, 46),
         {900, 2, 36, 28, 28}},
        {"dots a row under the band", 300, 1, 0, chars(4, 900, {40, 40}, 47), {900, 0, 36, 36, 36}},
        {"upside down: the band moves up",
         300,
         1,
         1,
         chars(4, 900, {40, 40}),
         {900, 0, 36, 36, 36}},
        {"upside down: dots in the upper band",
         300,
         1,
         1,
         chars(4, 900, {40, 40}, 5),
         {900, 2, 36, 28, 28}},
        {"a dot too tall",
         300,
         1,
         0,
         [] {
             auto v = chars(4, 900, {40});
             v.push_back({{700, 30, 705, 39}, 40}); /* 10 high: above 30 * 0.3 + 0.5 */
             return v;
         }(),
         {900, 1, 36, 36, 36}},
        {"wide characters scaled to their height",
         300,
         1,
         0,
         {{{0, 10, 59, 39}, 1800}, {{100, 10, 124, 39}, 900}},
         {900, 0, 36, 36, 36}},
        {"low objects are no characters", 300, 1, 0, {{{0, 30, 24, 39}, 900}}, {0, 0, 0, 0, 0}},
        /* above M the dots must be light against the characters: 200 > 1500 / 9 at 300 dpi
         * (M 1000), while at 600 dpi (M 2000) they count */
        {"large text at 300 dpi", 300, 1, 0, chars(4, 1500, {200, 200}), {1500, 0, 60, 60, 60}},
        {"large text at 600 dpi", 600, 1, 0, chars(4, 1500, {200, 200}), {1500, 2, 60, 80, 80}},
        /* at 300 dpi the dots of large text of 1800 weigh 200 at most */
        {"dots of a ninth of large text",
         300,
         1,
         0,
         chars(4, 1800, {200, 200}),
         {1800, 2, 72, 78, 78}},
        {"dots past a ninth", 300, 1, 0, chars(4, 1800, {201, 201}), {1800, 0, 72, 72, 72}},
        {"the cap D at 300 dpi", 300, 1, 0, chars(4, 5000), {5000, 0, 200, 78, 78}},
        {"the cap D at 600 dpi", 600, 1, 0, chars(4, 5000), {5000, 0, 200, 156, 156}},
        {"the cap D below 100 dpi", 72, 1, 0, chars(4, 5000), {5000, 0, 200, 78, 78}},
        {"no rows", 300, 1, 0, {}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        LimitRow r(30, c.items);
        ScPage page{};
        page.dpi = c.dpi;
        tidyState.params.isEnglish = c.english;
        tidyState.params.isUpsidedown = c.upsideDown;
        ScDotLimits l = scRegionDotLimits(&page, c.items.empty() ? nullptr : &r.row, 1);
        EXPECT_EQ(std::make_tuple(l.meanCharMass, l.dots, l.dotMass1, l.dotMass, l.limit),
                  std::make_tuple(c.want.meanCharMass, c.want.dots, c.want.dotMass1, c.want.dotMass,
                                  c.want.limit))
            << c.name;
    }
}

TEST_F(RowLimits, TheRegionPoolsItsRows) {
    /* characters of 1000 in one row and 800 in the other: the region's mean is 900, and a dot
     * in each row makes the two dots of the worked example */
    LimitRow a(30, chars(2, 1000, {40})), b(30, chars(2, 800, {40}));
    a.row.next = &b.row;
    b.row.next = &a.row; /* a loop: the row count ends the walk */
    ScPage page{};
    page.dpi = 300;
    tidyState.params.isEnglish = 1;
    tidyState.params.isUpsidedown = 0;
    ScDotLimits l = scRegionDotLimits(&page, &a.row, 2);
    EXPECT_EQ(std::make_tuple(l.meanCharMass, l.dots, l.limit), std::make_tuple(900, 2, 28));
}

/* ---- a noisy row on a drawn page ---- */

/* The row: 8 characters of 20 x 30 (mass 600) from x 100, top 200, a stem of 3 x 20 at x 420,
 * and in it the specks below; around it, 1-pixel specks at y 180.  Character height 30, base
 * line 229.  In a noisy row the limit is min(600 / 5, 24) = 24, so specks of 7 pixels a side
 * stay there; solid squares of 3 have mpRatio 75, not below the fill threshold.  Any row with
 * specks around it also loses the specks of at most a quarter of the character height that
 * sit where no punctuation sits; a dot over the stem, the two dots of a colon and a period in
 * a gap on the base line stay in a quiet row (a noisy row's mass limit takes the light ones).
 * A stem of 6 x 20 at x 395, too wide to count as a dot, holds a dot over its last column.
 * Squares of 4 x 4 above the row's left end, where a look round it begins, weigh too much to
 * count among the specks around it. */
struct Speck {
    const char* name;
    MBox box;
    bool deletedNoisy, deletedQuiet;
};
const Speck rowSpecks[] = {
    {"1 x 1", {300, 215, 300, 215}, true, true},
    {"2 x 2", {310, 215, 311, 216}, true, true},
    {"1 x 6", {320, 205, 320, 210}, true, true},
    {"1 x 7", {330, 205, 330, 211}, true, true},
    {"6 x 1", {340, 215, 345, 215}, true, true},
    {"7 x 1", {355, 215, 361, 215}, true, true},
    {"8 x 1", {480, 215, 487, 215}, false, false},
    {"3 x 3 solid", {370, 215, 372, 217}, false, false},
    {"line mark 2 x 2", {380, 215, 381, 216}, true, true},
    {"dot over the stem", {421, 205, 422, 206}, true, false},
    {"dot over a stem that starts on the next tile", {447, 205, 448, 206}, true, false},
    {"dot over a wide stem's last column", {400, 205, 401, 206}, true, false},
    {"colon's upper dot", {440, 212, 441, 213}, true, false},
    {"colon's lower dot", {440, 227, 441, 228}, true, false},
    {"period in a gap", {460, 227, 461, 228}, true, false},
    {"speck in a character's box on the base line", {112, 226, 112, 226}, true, true},
};

class NoisyRow : public MarkPageTest {
  protected:
    /* Draws the row with n specks around it, the page transposed when turned, and builds the
     * row as the row code leaves it: its members class 4, out of the grid, turned with it;
     * reversed lists them in the opposite order (a row read right to left). */
    void build(int around, bool turned, bool reversed = false) {
        Bitmap b(400, 600);
        for (int k = 0; k < 8; k++)
            rect(b, 100 + k * 25, 200, 20, 30);
        b.fillRect(420, 210, 422, 229, 1);
        b.fillRect(448, 210, 451, 229, 1); /* a stem from a tile's first column */
        b.fillRect(395, 210, 400, 229, 1); /* too wide to be a dot's like */
        b.fillRect(108, 204, 116, 228, 0); /* a counter with a speck in it */
        for (const Speck& s : rowSpecks)
            b.fillRect(s.box.x0, s.box.y0, s.box.x1, s.box.y1, 1);
        for (int k = 0; k < 5; k++)
            b.fillRect(84 + 8 * k, 184, 87 + 8 * k, 187, 1);
        ASSERT_NO_FATAL_FAILURE(buildRow(b, around, turned, reversed));
        at(380, 215)->cls = SC_CLASS_LINE_MARK;
    }
    /* The row of the drawing's objects from y 200 down, with n specks above it. */
    void buildRow(Bitmap b, int around, bool turned, bool reversed = false) {
        for (int k = 0; k < around; k++)
            b.set(80 + 50 * k, 180, 1);
        flip = turned;
        ASSERT_NO_FATAL_FAILURE(makePage(flip ? transposedOf(b) : b, 300));
        row = TextRow{};
        row.xmin = 100, row.xmax = 499, row.ymin = 200, row.ymax = 239;
        row.width = 400, row.height = 40;
        row.topLine = 200, row.baseLine = 229, row.charHeight = 30;
        std::vector<ScObject*> members;
        for (int i = 0; i < page->objectCount; i++) {
            ScObject* o = page->objectArray[i];
            MBox m = flip ? boxOf(o).flipped() : boxOf(o);
            if (m.y0 >= 200) members.push_back(o);
        }
        if (reversed) std::reverse(members.begin(), members.end());
        ScObject* last = nullptr;
        for (ScObject* o : members) {
            scUnlinkGridObject(&page->grid, o);
            o->cls = SC_CLASS_ROW;
            if (flip) scTurnObject(o);
            o->prev = last;
            if (last)
                last->next = o;
            else
                row.objects = o;
            last = o;
            row.objectCount++;
        }
        row.turned = flip; /* its fields are its own coordinates already */
        rowPtr = &row;
        page->rowArray = &rowPtr;
        page->rowCount = 1;
        region = ScRegion{};
        region.rows = &row;
        region.rowCount = 1;
        page->regions = &region;
    }
    /* The smallest object whose box holds the point of the upright drawing, whatever the
     * page's and its own turn. */
    ScObject* at(int x, int y) {
        if (flip) std::swap(x, y);
        ScObject* found = nullptr;
        for (int i = 0; i < page->objectCount; i++) {
            ScObject* o = page->objectArray[i];
            MBox m = o->turned ? boxOf(o).flipped() : boxOf(o);
            if (x >= m.x0 && x <= m.x1 && y >= m.y0 && y <= m.y1 &&
                (!found || int64_t{o->width} * o->height < int64_t{found->width} * found->height))
                found = o;
        }
        if (!found) ADD_FAILURE() << "no object at " << x << "," << y;
        return found;
    }
    std::set<const ScObject*> inRow() const {
        std::set<const ScObject*> out;
        int n = 0;
        for (const ScObject* o = row.objects; o; o = o->next, n++) {
            out.insert(o);
            if (o->next) {
                EXPECT_EQ(o->next->prev, o);
            }
        }
        EXPECT_EQ(n, row.objectCount);
        return out;
    }
    bool flip = false;
    TextRow row{};
    TextRow* rowPtr = nullptr;
    ScRegion region{};
};

TEST_F(NoisyRow, SpeckDensity) {
    /* window 74..525 x 174..265 less the row: 25480 square pixels */
    for (bool turned : {false, true})
        for (auto [around, density] : {std::pair{8, 31u}, {7, 27u}, {0, 0u}}) {
            ASSERT_NO_FATAL_FAILURE(build(around, turned));
            int32_t count = -1;
            int64_t area = -1;
            EXPECT_EQ(RowSpeckDensity(page, &row, &count, &area), density) << turned;
            EXPECT_EQ(std::make_pair(count, area), std::make_pair(around, int64_t{25480}));
            EXPECT_EQ(row.speckDensity, int32_t(density) + 1);
            /* cached: a changed neighbourhood is not seen again */
            if (around) at(80, 180)->mass = 100;
            EXPECT_EQ(RowSpeckDensity(page, &row, nullptr, nullptr), density);
        }
}

TEST_F(NoisyRow, WhatANoisyOrAQuietRowLoses) {
    for (int around : {8, 7, 0})
        for (auto [turned, reversed] : {std::pair{false, false}, {true, false}, {false, true}}) {
            SCOPED_TRACE(std::string(turned ? "turned, " : "upright, ") +
                         (reversed ? "listed right to left, " : "") + std::to_string(around) +
                         " specks around");
            ASSERT_NO_FATAL_FAILURE(build(around, turned, reversed));
            clean_rows(page);
            if (around < 8) EXPECT_EQ(row.speckDensity, (around ? 27 : 0) + 1) << "measured whole";
            std::set<const ScObject*> members = inRow();
            size_t kept = 0;
            for (const Speck& s : rowSpecks) {
                const ScObject* o = at(s.box.x0, s.box.y0);
                bool isMark = std::string(s.name) == "line mark 2 x 2";
                bool deleted = around == 8 ? s.deletedNoisy : around > 0 && s.deletedQuiet;
                EXPECT_EQ(o->cls, isMark    ? SC_CLASS_LINE_MARK
                                  : deleted ? SC_CLASS_DELETE
                                            : SC_CLASS_ROW)
                    << s.name;
                EXPECT_EQ(members.count(o), deleted ? 0u : 1u) << s.name;
                kept += !deleted;
            }
            EXPECT_EQ(members.size(), 11u + kept)
                << "the characters, the stems and the kept specks";
            EXPECT_EQ(at(100, 200)->cls, SC_CLASS_ROW);
            EXPECT_EQ(at(420, 220)->cls, SC_CLASS_ROW);
        }
}

/* A speck on the base line inside the box of a long object is no period, however far back the
 * object begins: a row-wide one is looked at whole, and a shorter one is found past the glyphs
 * listed between it and the speck that end before the speck. */
TEST_F(NoisyRow, ASpeckInsideALongObjectGoes) {
    struct Case {
        const char* name;
        int right;        /* of the U */
        bool glyphInside; /* a glyph in the U, left of the speck, that ends before it */
    };
    for (const Case& c : {Case{"a U 181 wide, across the row", 490, false},
                          Case{"a U 100 wide round a glyph", 409, true}}) {
        Bitmap b(400, 600);
        for (int k = 0; k < 8; k++)
            rect(b, 100 + k * 25, 200, 20, 30);
        b.fillRect(310, 200, 312, 229, 1);
        b.fillRect(310, 227, c.right, 229, 1);
        b.fillRect(c.right - 2, 200, c.right, 229, 1);
        if (c.glyphInside) b.fillRect(330, 205, 339, 216, 1);
        b.fillRect(380, 220, 381, 221, 1); /* where a period would sit, inside the U */
        b.fillRect(300, 220, 301, 221, 1); /* a period in the gap after the letters */
        for (bool turned : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (turned ? ", turned" : ", upright"));
            ASSERT_NO_FATAL_FAILURE(buildRow(b, 7, turned));
            const int members = c.glyphInside ? 12 : 11;
            ASSERT_EQ(row.objectCount, members);
            clean_rows(page);
            EXPECT_EQ(at(380, 220)->cls, SC_CLASS_DELETE);
            EXPECT_EQ(at(300, 220)->cls, SC_CLASS_ROW);
            EXPECT_EQ(inRow().size(), size_t(members - 1));
        }
    }
}

/* A noisy row listed bottom up: a light dot off the base line is looked at before the bar 11
 * rows over it, whose own look for a stem ends before the dot.  Where the dot stands over a
 * stem (too tall to be a dot's like), the bar stands over the dot and stays; where it stands
 * over nothing, it goes before the bar is looked at, and so does the bar.  Both dots go with
 * the noisy row's mass limit either way. */
TEST_F(NoisyRow, ABarStaysOverADotOnlyWhileTheDotStays) {
    Bitmap b(400, 600);
    for (int k = 0; k < 8; k++)
        rect(b, 100 + k * 25, 200, 20, 30);
    for (int x : {300, 350}) {
        b.fillRect(x, 200, x, 206, 1);     /* a bar of 1 x 7 */
        b.fillRect(x, 217, x + 1, 218, 1); /* a dot 11 rows under it */
    }
    b.fillRect(300, 221, 302, 245, 1); /* a stem under the first dot */
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        ASSERT_NO_FATAL_FAILURE(buildRow(b, 8, turned, true));
        clean_rows(page);
        EXPECT_EQ(at(300, 200)->cls, SC_CLASS_ROW) << "the bar over the dot over the stem";
        EXPECT_EQ(at(350, 200)->cls, SC_CLASS_DELETE) << "the bar over the dot alone";
        EXPECT_EQ(at(300, 217)->cls, SC_CLASS_DELETE);
        EXPECT_EQ(at(350, 217)->cls, SC_CLASS_DELETE);
        EXPECT_EQ(at(300, 230)->cls, SC_CLASS_ROW) << "the stem";
    }
}

/* A row listed right to left looks at its specks from the right: a speck's look lands well
 * left of the one before, past a narrow bar beside it and five glyphs.  Only what stands over
 * the speck's own column counts, so the bar just right of it, whose top lies a few rows below
 * it, is no colon's lower dot: the speck goes, and so does the one on the far right. */
TEST_F(NoisyRow, ALookFarLeftOfTheLastOneSeesOnlyItsOwnColumn) {
    Bitmap b(400, 600);
    for (int k = 0; k < 8; k++)
        rect(b, 100 + k * 25, 200, 20, 30);
    b.set(300, 205, 1);                /* the speck */
    b.fillRect(302, 208, 304, 219, 1); /* the bar: dot-like, not speck-sized */
    for (int k = 0; k < 5; k++)
        rect(b, 320 + k * 25, 200, 20, 30);
    b.set(460, 205, 1); /* the speck looked at first */
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        ASSERT_NO_FATAL_FAILURE(buildRow(b, 7, turned, true));
        ASSERT_EQ(row.objectCount, 16);
        clean_rows(page);
        EXPECT_EQ(at(300, 205)->cls, SC_CLASS_DELETE);
        EXPECT_EQ(at(460, 205)->cls, SC_CLASS_DELETE);
        EXPECT_EQ(at(303, 210)->cls, SC_CLASS_ROW);
        EXPECT_EQ(inRow().size(), 14u);
    }
}

/* The look for a stem reads a tile row's rows together: a dot whose stem's top is the first row
 * the look reads of the next tile row (224 going down, 223 going up, upside down) stays, though
 * the row after it is white and a bar too wide follows; with only the bar the dot goes. */
TEST_F(NoisyRow, AStemIsFoundAcrossTileRowsEitherWay) {
    struct Way {
        const char* name;
        bool upsideDown;
        MBox dot, top, bar; /* the stem's top row, and a bar too wide a row past it */
    };
    const Way ways[] = {
        {"down", false, {420, 215, 421, 216}, {418, 224, 423, 224}, {415, 226, 426, 235}},
        {"up", true, {420, 226, 421, 227}, {418, 223, 423, 223}, {415, 212, 426, 221}},
    };
    for (const Way& w : ways)
        for (bool stem : {true, false})
            for (bool turned : {false, true}) {
                SCOPED_TRACE(std::string(w.name) + (stem ? ", a stem's top" : ", only the bar") +
                             (turned ? ", turned" : ", upright"));
                Bitmap b(400, 600);
                for (int k = 0; k < 8; k++)
                    rect(b, 100 + k * 25, 200, 20, 30);
                for (const MBox& m : {w.dot, w.bar})
                    b.fillRect(m.x0, m.y0, m.x1, m.y1, 1);
                if (stem) b.fillRect(w.top.x0, w.top.y0, w.top.x1, w.top.y1, 1);
                ASSERT_NO_FATAL_FAILURE(buildRow(b, 7, turned));
                row.baseLine = 239; /* no dot here sits on a base line, either way up */
                tidyState.params.isUpsidedown = w.upsideDown ? 1 : 0;
                scCleanRegionRows(page, &row, 1, true);
                EXPECT_EQ(at(w.dot.x0, w.dot.y0)->cls, stem ? SC_CLASS_ROW : SC_CLASS_DELETE);
            }
}

TEST_F(NoisyRow, NoListNoCleaning) {
    ASSERT_NO_FATAL_FAILURE(build(8, false));
    ObjectList* held[8];
    for (ObjectList*& l : held)
        l = TakeObjectList(page);
    heapFailAfter(1);
    clean_rows(page);
    heapFailAfter(0);
    for (ObjectList* l : held)
        ReleaseObjectList(l);
    EXPECT_EQ(row.speckDensity, 0) << "a failed measure is not cached";
    /* the noisy row's mass limit is not applied; the speckled page's placement test is */
    size_t misplaced = 0;
    for (const Speck& s : rowSpecks)
        misplaced += s.deletedQuiet && std::string(s.name) != "line mark 2 x 2";
    EXPECT_EQ(ofClass(SC_CLASS_DELETE).size(), misplaced);
    clean_rows(page);
    size_t noisy = 0;
    for (const Speck& s : rowSpecks)
        noisy += s.deletedNoisy && std::string(s.name) != "line mark 2 x 2";
    EXPECT_EQ(ofClass(SC_CLASS_DELETE).size(), noisy);
}

/* ---- synthetic noisy text ---- */

constexpr const char* serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

/* Heavy noise (400 specks a square inch) and the light noise of a fax (8), 8 to 12 points at
 * 200 to 400 dpi: no dot of i or j and no punctuation goes; of the specks that went into rows,
 * the light pages lose at least three quarters (the rest sit like periods in word gaps or
 * like dots over stems). */
TEST_F(NoisyRow, PunctuationSurvivesNoisyText) {
    struct Case {
        int dpi;
        unsigned seed;
        double points, density;
    };
    const Case cases[] = {{300, 1, 11, 400}, {300, 2, 11, 400}, {200, 3, 11, 400}, {200, 4, 8, 8},
                          {300, 5, 8, 8},    {400, 6, 8, 8},    {200, 7, 12, 8},   {400, 8, 12, 8}};
    int seen = 0, deletedSpecks = 0, rowSpecksSeen = 0, cleanedRows = 0;
    int lightSpecks = 0, lightDeleted = 0;
    for (auto [dpi, seed, points, density] : cases) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi, " + std::to_string(int(points)) + " points");
        PgSpec spec;
        spec.dpi = dpi;
        spec.columns = dpi * 7;
        spec.rows = dpi * 3;
        spec.seed = seed;
        spec.font = serif;
        spec.pointSize = points;
        spec.speckDensity = density;
        spec.lines = {"Dimensions in mm; tolerances: +/-0.1, unless noted.",
                      "Fit pin j, joint i; finish: ground, polished, oiled.",
                      "Note: drill, ream, tap; file edges; inspect, sign.",
                      "Quantity: 12 pieces, jig fixture; issue: final.",
                      "Lubricate; bearing in housing, clip; torque: 25 Nm."};
        PgPage pg;
        std::string error;
        ASSERT_TRUE(pgMakePage(spec, &pg, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(makePage(bitmapOf(pg.image), spec.dpi));
        ASSERT_EQ(BuildTextRows(page), 1);
        /* one region per row, as the region step would give for rows of this spacing */
        std::vector<ScRegion> regions(size_t(page->rowCount));
        for (int i = 0; i < page->rowCount; i++) {
            regions[size_t(i)] = ScRegion{};
            regions[size_t(i)].rows = page->rowArray[i];
            regions[size_t(i)].rowCount = 1;
            regions[size_t(i)].next = i + 1 < page->rowCount ? &regions[size_t(i) + 1] : nullptr;
        }
        page->regions = regions.empty() ? nullptr : regions.data();
        std::map<const ScObject*, const TextRow*> rowOf;
        for (int i = 0; i < page->rowCount; i++)
            for (const ScObject* o = page->rowArray[i]->objects; o; o = o->next)
                rowOf[o] = page->rowArray[i];
        clean_rows(page);
        EXPECT_EQ(tidyState.params.isEnglish, 1) << "seed " << seed;
        Bitmap text = bitmapOf(pg.layers[PG_LAYER_TEXT]);
        for (const PgTextLine& line : pg.truth.lines)
            for (const PgGlyph& g : line.glyphs) {
                if (!std::strchr(".,:;ij", int(g.code))) continue;
                for (int i = 0; i < page->objectCount; i++) {
                    const ScObject* o = page->objectArray[i];
                    MBox m = o->turned ? boxOf(o).flipped() : boxOf(o);
                    if (m.x0 < g.box.x0 || m.x1 > g.box.x1 || m.y0 < g.box.y0 || m.y1 > g.box.y1 ||
                        !text.get(m.x0 + (m.x1 - m.x0) / 2, m.y0 + (m.y1 - m.y0) / 2))
                        continue;
                    seen++;
                    EXPECT_NE(o->cls, SC_CLASS_DELETE)
                        << "'" << char(g.code) << "' of \"" << line.text << "\", seed " << seed;
                }
            }
        /* the rows cleaned as noisy, measured again: the clean leaves the grid as it was */
        std::set<const TextRow*> noisy;
        for (int i = 0; i < page->rowCount; i++)
            if (RowSpeckDensity(page, page->rowArray[i], nullptr, nullptr) >= 30)
                noisy.insert(page->rowArray[i]);
        cleanedRows += int(noisy.size());
        std::map<MBox, const ScObject*> byBox;
        for (int i = 0; i < page->objectCount; i++) {
            const ScObject* o = page->objectArray[i];
            byBox[o->turned ? boxOf(o).flipped() : boxOf(o)] = o;
        }
        for (const PgSpeck& s : pg.truth.specks) {
            auto found = byBox.find(MBox{s.box.x0, s.box.y0, s.box.x1, s.box.y1});
            if (found == byBox.end()) continue;
            auto r = rowOf.find(found->second);
            if (r == rowOf.end()) continue;
            if (density < 30) {
                lightSpecks++;
                lightDeleted += found->second->cls == SC_CLASS_DELETE;
            }
            if (!noisy.count(r->second)) continue;
            rowSpecksSeen++;
            deletedSpecks += found->second->cls == SC_CLASS_DELETE;
        }
    }
    EXPECT_GT(seen, 40) << "punctuation and dots found";
    EXPECT_GT(cleanedRows, 0);
    std::printf("noise specks in cleaned rows: %d, given class 2: %d (%.0f%%)\n", rowSpecksSeen,
                deletedSpecks, rowSpecksSeen ? 100.0 * deletedSpecks / rowSpecksSeen : 0.0);
    RecordProperty("speckShareDeleted", rowSpecksSeen ? 100 * deletedSpecks / rowSpecksSeen : 0);
    std::printf("light noise: specks in rows %d, given class 2: %d\n", lightSpecks, lightDeleted);
    EXPECT_GE(lightDeleted * 4, lightSpecks * 3);
}

/* ---- the speckled page ---- */

/* A page of 1.25 square inches at 100 dpi wants 2.5 unclassified specks: 3.  Its 700 objects
 * are heavy but for the specks at the given places, so that the count reaches or misses that
 * at the start, inside or at the end of the page's objects. */
TEST(SpeckledPage, CountsTheSpecksOfEveryObjectUntilThereAreEnough) {
    struct Case {
        const char* name;
        std::vector<int> specks;
        uint8_t cls = SC_CLASS_NONE; /* of the last speck */
        int32_t mass = 3;            /* of the last speck */
        bool want;
    };
    const Case cases[] = {
        {"two are too few, however late", {0, 1}, SC_CLASS_NONE, 3, false},
        {"three at the start", {0, 1, 2}, SC_CLASS_NONE, 3, true},
        {"the third the last object", {0, 300, 699}, SC_CLASS_NONE, 3, true},
        {"the third just past a stretch of objects", {10, 255, 256}, SC_CLASS_NONE, 3, true},
        {"the third no speck by its mass", {0, 300, 699}, SC_CLASS_NONE, 12, false},
        {"the third no speck by its class", {0, 300, 699}, SC_CLASS_ROW, 3, false},
    };
    for (const Case& c : cases) {
        std::vector<ScObject> objects(700);
        std::vector<ScObject*> array;
        for (ScObject& o : objects) {
            o.mass = 50;
            array.push_back(&o);
        }
        for (int at : c.specks)
            objects[size_t(at)].mass = 3;
        objects[size_t(c.specks.back())].mass = c.mass;
        objects[size_t(c.specks.back())].cls = c.cls;
        ScPage page{};
        page.dpi = 100, page.width = 100, page.height = 125;
        page.objectArray = array.data();
        page.objectCount = int32_t(array.size());
        EXPECT_EQ(scPageIsSpeckled(&page), c.want) << c.name;
    }
}

} // namespace
} // namespace tidy
