/*
 * border_test.cpp - margins and border objects: the margins on pages set up by hand at 100 dpi
 * and on a synthetic two-column letter page from the page tool, and BorderObjects on rows and
 * objects set up by hand around a page area of 100..750 x 100..1000 (character height d = 20,
 * its lower bound d - g = 16; a rule is kept within dpi / 6 = 16 and up to dpi / 20 = 5 thick).
 */
#include "pagegen.h"
#include "steptest.h"

namespace tidy {
namespace {

class Margins : public StepTest {
  protected:
    void content(double x0, double y0, double x1, double y1) {
        page->contentXmin = x0, page->contentYmin = y0;
        page->contentXmax = x1, page->contentYmax = y1;
    }
    /* Rows 30 high at a pitch of 40 from y0 to y1, across x0..x1 (or upward, given turned). */
    void column(int x0, int x1, int y0, int y1, int direction = SC_ROW_HORIZONTAL) {
        for (int y = y0; y + 29 <= y1; y += 40)
            addRow(x0, y, x1, y + 29, direction);
    }
    void run() {
        ASSERT_EQ(scTextRegions(page), 1);
        ASSERT_EQ(scColumns(page), 1);
        ASSERT_EQ(scMargins(page), 1);
    }
    auto area() const { return std::make_tuple(page->xmin, page->ymin, page->xmax, page->ymax); }
};

TEST_F(Margins, SixByEightInchPageIsUnchanged) {
    ASSERT_NO_FATAL_FAILURE(blankPage(600, 800, 100));
    column(100, 500, 100, 700);
    content(90, 90, 510, 710);
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_GE(page->columnCount, 1);
    EXPECT_EQ(area(), std::make_tuple(0, 0, 599, 799));
}

/* A letter page with one wide text column: the area shrinks to the column's box plus dpi / 50
 * on every side. */
TEST_F(Margins, LetterPageShrinksToItsColumn) {
    ASSERT_NO_FATAL_FAILURE(blankPage(850, 1100, 100));
    column(100, 750, 100, 1009);
    content(90, 90, 760, 1010);
    ASSERT_NO_FATAL_FAILURE(run());
    ASSERT_EQ(page->columnCount, 1);
    EXPECT_EQ(area(), std::make_tuple(98, 98, 752, 1011));
}

/* Which columns count: a narrow one does not, unless it holds a row of heavy capitals or the
 * page's text runs mostly upward; and a box of no more than a quarter of the content box
 * changes nothing. */
TEST_F(Margins, WhichColumnsCount) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int rows[5]; /* x0, x1, y0, y1, direction */
        bool heavy;
        double content[4];
        int expected[4];
    } cases[] = {
        {"narrow column",
         {100, 250, 100, 1009, 1},
         false,
         {100, 100, 250, 1009},
         {0, 0, 849, 1099}},
        {"narrow column of heavy capitals",
         {100, 250, 100, 1009, 1},
         true,
         {100, 100, 250, 1009},
         {98, 98, 252, 1011}},
        {"upright text on an upright page",
         {100, 1000, 100, 249, 0},
         false,
         {100, 100, 249, 1000},
         {98, 98, 251, 1002}},
        {"a quarter of the content box",
         {100, 750, 100, 169, 1},
         false,
         {90, 90, 760, 1010},
         {0, 0, 849, 1099}},
        {"a content box that is not a number",
         {100, 750, 100, 1009, 1},
         false,
         {0, 0, nan, 1e300},
         {98, 98, 752, 1011}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (page) scReleasePage(page);
        page = nullptr;
        rows.clear(), rowArray.clear(), objects.clear(), objectArray.clear();
        ASSERT_NO_FATAL_FAILURE(blankPage(850, 1100, 100));
        page->textSizes[SC_SIZE_D] = 20, page->textSizes[SC_SIZE_D_LOW] = 16;
        column(c.rows[0], c.rows[1], c.rows[2], c.rows[3], c.rows[4]);
        if (c.heavy) { /* four big objects, three of them tall and solid */
            TextRow* r = rowArray[0];
            r->bigCount = 4;
            for (int i = 0; i < 4; i++)
                rowTakes(r, addObject(110 + 30 * i, r->ymin, 130 + 30 * i, r->ymax, 500,
                                      i < 3 ? 75 : 74, SC_CLASS_ROW));
        }
        content(c.content[0], c.content[1], c.content[2], c.content[3]);
        ASSERT_NO_FATAL_FAILURE(run());
        EXPECT_EQ(area(),
                  std::make_tuple(c.expected[0], c.expected[1], c.expected[2], c.expected[3]));
    }
}

TEST_F(Margins, DrawingPageIsUnchanged) {
    ASSERT_NO_FATAL_FAILURE(blankPage(850, 1100, 100));
    column(100, 750, 100, 1009);
    content(90, 90, 760, 1010);
    ASSERT_EQ(scTextRegions(page), 1);
    ASSERT_EQ(scColumns(page), 1);
    page->drawing = 1;
    ASSERT_EQ(scMargins(page), 1);
    EXPECT_EQ(area(), std::make_tuple(0, 0, 849, 1099));
}

/* Synthetic two-column letter pages at 200 dpi, through the steps of the page pipeline from
 * the grid to the margins.  Two columns are found (seed 2), and the page area is the box of
 * both plus dpi / 50 on each side, clipped to the page.
 *
 * Where the page tool's leading is loose (seed 3), the region rule that ends a region at a gap
 * of the last row's height (that height taken before the refit) ends it at a row without
 * descenders, whose height is about the gap to the next row.  Such a row is left a region of
 * one row, which joins no column and makes a column of its own; at the foot of a text column
 * it lies below the column's box.  The test expects that: besides the two text columns only
 * one-row columns, and the page area the box of the columns at least a fifth of the page wide
 * (the ones the margins count), plus dpi / 50.  Either way the area is the text's ink box
 * widened by dpi / 50, within a pixel. */
TEST_F(Margins, TwoColumnLetterPage) {
    for (int seed : {2, 3}) {
        SCOPED_TRACE(seed);
        if (page) scReleasePage(page);
        page = nullptr;
        PgSpec spec;
        spec.paper = PG_PAPER_LETTER;
        spec.dpi = 200;
        spec.seed = uint64_t(seed);
        spec.textColumns = 2;
        spec.font = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
        PgPage pg;
        std::string error;
        ASSERT_TRUE(pgMakePage(spec, &pg, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(makePage(bitmapOf(pg.image), spec.dpi));
        ASSERT_EQ(scPictureAreas(page), 1);
        countSpecks();
        EXPECT_EQ(scNoisyObjects(page), 0); /* no noise on this page */
        ASSERT_EQ(BuildTextRows(page), 1);
        ASSERT_EQ(scTextRegions(page), 1);
        ASSERT_EQ(scColumns(page), 1);
        ASSERT_EQ(scMargins(page), 1);
        std::vector<const ScColumn*> text;
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
        for (const ScColumn* k = page->columns; k; k = k->next) {
            EXPECT_EQ(k->turned, 0);
            if (k->regionCount > 1) {
                text.push_back(k);
            } else {
                EXPECT_EQ(k->regions->region->rowCount, 1);
            }
            if (k->width >= std::min(page->width, page->height) / 5) {
                x0 = std::min(x0, k->xmin), y0 = std::min(y0, k->ymin);
                x1 = std::max(x1, k->xmax), y1 = std::max(y1, k->ymax);
            }
        }
        if (seed == 2) {
            EXPECT_EQ(page->columnCount, 2);
        } else {
            EXPECT_GT(page->columnCount, 2);
        }
        ASSERT_EQ(text.size(), 2u);
        if (text[0]->xmin > text[1]->xmin) std::swap(text[0], text[1]);
        EXPECT_LT(text[0]->xmax, page->width / 2);
        EXPECT_GT(text[1]->xmin, page->width / 2);
        const int t = spec.dpi / 50;
        EXPECT_EQ(area(), std::make_tuple(std::max(x0 - t, 0), std::max(y0 - t, 0),
                                          std::min(x1 + t, page->width - 1),
                                          std::min(y1 + t, page->height - 1)));
        int tx0 = INT32_MAX, ty0 = INT32_MAX, tx1 = -1, ty1 = -1;
        for (const PgTextLine& l : pg.truth.lines) {
            tx0 = std::min(tx0, l.box.x0), ty0 = std::min(ty0, l.box.y0);
            tx1 = std::max(tx1, l.box.x1), ty1 = std::max(ty1, l.box.y1);
        }
        EXPECT_LE(std::abs(page->xmin + t - tx0), 1);
        EXPECT_LE(std::abs(page->xmax - t - tx1), 1);
        EXPECT_LE(std::abs(page->ymin + t - ty0), 1);
        EXPECT_LE(std::abs(page->ymax - t - ty1), 1);
    }
}

class Border : public StepTest {
  protected:
    void SetUp() override {
        StepTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(blankPage(850, 1100, 100));
        page->xmin = 100, page->ymin = 100, page->xmax = 750, page->ymax = 1000;
        page->textSizes[SC_SIZE_D] = 20, page->textSizes[SC_SIZE_D_LOW] = 16;
    }
    /* A row of the box whose objects (class 4, each 10 wide) start at the given x. */
    TextRow* rowOf(int x0, int y0, int x1, int y1, std::vector<std::pair<int, int>> objects,
                   int objectHeight = 10) {
        TextRow* r = addRow(x0, y0, x1, y1);
        for (auto [x, mpRatio] : objects)
            rowTakes(r, addObject(x, y0, x + 9, y0 + objectHeight - 1, 30, mpRatio, SC_CLASS_ROW));
        return r;
    }
    std::vector<int> classes(const TextRow* r) const {
        std::vector<int> out;
        for (const ScObject* o = r->objects; o; o = o->next)
            out.push_back(o->cls);
        return out;
    }
};

TEST_F(Border, EmptyPageAreaReturnsZero) {
    ScObject* o = addObject(10, 10, 20, 20, 100, 300);
    page->xmax = page->xmin;
    EXPECT_EQ(BorderObjects(page), 0);
    page->xmax = 750, page->ymax = 99;
    EXPECT_EQ(BorderObjects(page), 0);
    EXPECT_EQ(o->cls, 0);
}

/* Big objects sticking out of the page area by less than a quarter of their size are frames,
 * kept with class 4; in mode 0 the picture-area list is given class 2 instead. */
TEST_F(Border, FrameObjectsAreKept) {
    ScObject* frame = addObject(90, 90, 760, 1010, 5000, 20);
    ScObject* over = addObject(80, 500, 159, 520, 500, 60); /* out by 20 of 80 */
    ScObject* small = addObject(200, 200, 260, 260, 500, 60);
    ScObject* member = addObject(300, 300, 310, 310, 100, 60, SC_CLASS_ROW);
    page->pictureAreas = member;
    EXPECT_EQ(BorderObjects(page), 1);
    EXPECT_EQ(frame->cls, SC_CLASS_ROW);
    EXPECT_EQ(over->cls, 0);
    EXPECT_EQ(small->cls, 0);
    EXPECT_EQ(member->cls, SC_CLASS_ROW);
    tidyState.params.borderMode = 0;
    frame->cls = 0;
    EXPECT_EQ(BorderObjects(page), 1);
    EXPECT_EQ(frame->cls, 0);
    EXPECT_EQ(member->cls, SC_CLASS_DELETE);
}

/* A row sticking out of the page area by more than half its height, with no like row beside
 * it: its objects below mpRatio 200 are noise, or below the fill threshold (75) once one of
 * them reaches 200. */
TEST_F(Border, SparseBorderRowIsNoise) {
    TextRow* a = rowOf(200, 60, 400, 100, {{200, 150}, {300, 199}, {390, 80}}, 41);
    TextRow* b = rowOf(500, 1000, 700, 1040, {{500, 150}, {600, 200}, {690, 70}}, 41);
    EXPECT_EQ(BorderObjects(page), 1);
    EXPECT_EQ(classes(a), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(classes(b), (std::vector<int>{4, 4, 2}));
}

/* Rows wholly below the page area are walked: sparse ones (widths no more than gaps) go, dense
 * ones (widths at least an eighth of the row's height) and ones holding a filled big object
 * stay.  A row that sticks out by half its size or less is no border row. */
TEST_F(Border, BorderRowVerdicts) {
    TextRow* sparse = rowOf(100, 1020, 200, 1040, {{100, 100}, {140, 100}, {180, 100}});
    TextRow* dense = rowOf(300, 1020, 400, 1040, {{300, 100}, {312, 100}, {324, 100}});
    TextRow* filled = rowOf(500, 1020, 600, 1040, {{500, 100}, {560, 100}});
    ScObject* big = addObject(520, 1020, 539, 1039, 400, 150, SC_CLASS_ROW);
    rowTakes(filled, big);
    TextRow* inside = rowOf(700, 990, 740, 1010, {{700, 100}, {720, 100}});
    EXPECT_EQ(BorderObjects(page), 1);
    EXPECT_EQ(classes(sparse), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(classes(dense), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(classes(filled), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(classes(inside), (std::vector<int>{4, 4}));
}

/* A page number printed beyond the page area next to a text line of its height is kept; not
 * when the line shares too little of its height, is of another size, or ends far from the
 * edge. */
TEST_F(Border, PageNumberBesideATextLineIsKept) {
    struct Case {
        const char* name;
        int lineX0, lineY0, lineX1, lineY1;
        int numberX0, numberX1;
        int expected;
    } cases[] = {
        {"right of a line", 120, 500, 740, 520, 780, 800, SC_CLASS_ROW},
        {"left of a line", 110, 500, 700, 520, 40, 60, SC_CLASS_ROW},
        {"a line sharing too little", 120, 510, 740, 530, 780, 800, SC_CLASS_DELETE},
        {"a line of another size", 120, 490, 740, 530, 780, 800, SC_CLASS_DELETE},
        {"a line ending far from the edge", 120, 500, 560, 520, 780, 800, SC_CLASS_DELETE},
        {"a line too far away", 120, 500, 740, 520, 930, 950, SC_CLASS_DELETE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows.clear(), rowArray.clear(), objects.clear(), objectArray.clear();
        page->rows = nullptr;
        rowOf(c.lineX0, c.lineY0, c.lineX1, c.lineY1, {{c.lineX0, 120}}, 21);
        TextRow* number = rowOf(c.numberX0, 500, c.numberX1, 520, {{c.numberX0, 120}}, 21);
        EXPECT_EQ(scRowBesideText(page, number), c.expected == SC_CLASS_ROW ? 1 : 0);
        EXPECT_EQ(BorderObjects(page), 1);
        EXPECT_EQ(number->objects->cls, c.expected);
    }
}

/* Objects wholly outside the page area: noise, except long thin rules near it (16), solid
 * blobs (4) and line marks (8, a dotted or dashed rule); class-4 objects are judged only when
 * long and thin. */
TEST_F(Border, OutsideObjects) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1, mpRatio, cls;
        int expected;
    } cases[] = {
        {"rule just below", 200, 1010, 600, 1012, 60, 0, SC_CLASS_NOT_TEXT},
        {"rule 15 below", 200, 1015, 600, 1017, 60, 0, SC_CLASS_NOT_TEXT},
        {"rule 16 below", 200, 1016, 600, 1018, 60, 0, SC_CLASS_DELETE},
        {"rule just above", 200, 90, 600, 92, 60, 0, SC_CLASS_NOT_TEXT},
        {"rule 6 thick", 200, 1010, 600, 1015, 60, 0, SC_CLASS_DELETE},
        {"rule an inch long", 200, 1010, 299, 1012, 60, 0, SC_CLASS_DELETE},
        {"rule just over an inch", 200, 1010, 300, 1012, 60, 0, SC_CLASS_NOT_TEXT},
        {"vertical rule right", 760, 200, 762, 600, 60, 0, SC_CLASS_NOT_TEXT},
        {"vertical rule left", 85, 200, 89, 600, 60, 0, SC_CLASS_NOT_TEXT},
        {"line mark stays a line mark", 200, 1010, 600, 1012, 60, SC_CLASS_LINE_MARK,
         SC_CLASS_LINE_MARK},
        {"solid line mark", 800, 200, 840, 240, 250, SC_CLASS_LINE_MARK, SC_CLASS_ROW},
        {"solid blob", 800, 200, 840, 240, 250, 0, SC_CLASS_ROW},
        {"blob of 249", 800, 200, 840, 240, 249, 0, SC_CLASS_DELETE},
        {"kept square stays", 800, 200, 840, 240, 60, SC_CLASS_ROW, SC_CLASS_ROW},
        {"kept rule is judged", 200, 1010, 600, 1012, 60, SC_CLASS_ROW, SC_CLASS_NOT_TEXT},
        {"deleted blob stays deleted", 800, 200, 840, 240, 300, SC_CLASS_DELETE, SC_CLASS_DELETE},
        {"touching the area", 740, 500, 760, 510, 60, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objects.clear(), objectArray.clear();
        ScObject* o = addObject(c.x0, c.y0, c.x1, c.y1, 100, c.mpRatio, c.cls);
        EXPECT_EQ(BorderObjects(page), 1);
        EXPECT_EQ(o->cls, c.expected);
    }
}

/* On a drawing page only the frame objects are decided. */
TEST_F(Border, DrawingPageKeepsRowsAndOutsideObjects) {
    page->drawing = 1;
    TextRow* sparse = rowOf(100, 1020, 200, 1040, {{100, 100}, {140, 100}, {180, 100}});
    ScObject* blob = addObject(800, 200, 840, 240, 100, 60);
    EXPECT_EQ(BorderObjects(page), 1);
    EXPECT_EQ(classes(sparse), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(blob->cls, 0);
}

/* Rows grown upward are turned back to page coordinates with their objects, for good. */
TEST_F(Border, UprightRowsAreTurnedBack) {
    TextRow* r = addRow(200, 300, 600, 320, SC_ROW_VERTICAL);
    ScObject* o = addObject(200, 300, 210, 320, 100, 150, SC_CLASS_ROW);
    o->turned = 1; /* held as its row holds it */
    rowTakes(r, o);
    EXPECT_EQ(BorderObjects(page), 1);
    EXPECT_EQ(std::make_tuple(int(r->turned), r->xmin, r->ymin, r->xmax, r->ymax),
              std::make_tuple(0, 300, 200, 320, 600));
    EXPECT_EQ(std::make_tuple(int(o->turned), o->xmin, o->ymin, o->xmax, o->ymax),
              std::make_tuple(0, 300, 200, 320, 210));
    EXPECT_EQ(o->cls, SC_CLASS_ROW);
}

/* ---- the scanner's border ---- */

/* A sheet of 1100 x 850 at 100 dpi with a drawing frame 40 pixels in and a line from the frame
 * out to the left edge; per case a border of the depth on the sides listed (left, right, top,
 * bottom), ragged by a pixel on its inner edge.  A border goes on those sides alone, the line
 * keeps all but a stub, and the frame stays, also when it is thick or lies right at the edge
 * (a tight crop) but thinner than a border. */
TEST(ScannerBorder, PeelsTheBorderAndKeepsTheDrawing) {
    struct Case {
        const char* name;
        int depth;
        bool sides[4];
        int frameInset, frameWidth;
        int peeled;
    };
    const Case cases[] = {
        {"border all round", 10, {true, true, true, true}, 40, 2, 4},
        {"left and top only", 10, {true, false, true, false}, 40, 2, 2},
        {"deep border", 40, {true, true, true, true}, 60, 2, 4},
        {"no border", 0, {}, 40, 2, 0},
        {"frame at the edge of a tight crop", 0, {}, 0, 3, 0},
        {"thick frame inside the margin", 0, {}, 8, 12, 0},
        {"border deeper than half an inch", 60, {true, true, true, true}, 70, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = 1100, h = 850;
        Bitmap sheet(h, w), border(h, w);
        const int f = c.frameInset, t = c.frameWidth;
        sheet.fillRect(f, f, w - 1 - f, f + t - 1, 1);
        sheet.fillRect(f, h - f - t, w - 1 - f, h - 1 - f, 1);
        sheet.fillRect(f, f, f + t - 1, h - 1 - f, 1);
        sheet.fillRect(w - f - t, f, w - 1 - f, h - 1 - f, 1);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int rag = (x * 7 + y * 13) % 2;
                bool in =
                    (c.sides[0] && x < c.depth + rag) || (c.sides[1] && x >= w - c.depth - rag) ||
                    (c.sides[2] && y < c.depth + rag) || (c.sides[3] && y >= h - c.depth - rag);
                if (in) border.set(x, y, 1), sheet.set(x, y, 0);
            }
        Bitmap line(h, w);
        if (c.depth) line.fillRect(0, 400, f, 401, 1);
        auto unite = [](Bitmap a, const Bitmap& b) {
            for (int y = 0; y < a.rows; y++)
                for (int x = 0; x < a.columns; x++)
                    if (b.get(x, y)) a.set(x, y, 1);
            return a;
        };
        const Bitmap given = unite(unite(sheet, border), line);
        refmodel::PicturePtr picture(refmodel::toPicture(given));
        EXPECT_EQ(scScannerBorder(picture.get(), 100), c.peeled);
        const Bitmap after = refmodel::fromPicture(picture.get());
        EXPECT_EQ(minus(sheet, after).count(), 0) << "the frame stays";
        if (!c.peeled) {
            EXPECT_TRUE(after == given) << "nothing changes";
            continue;
        }
        const Bitmap lineOut = minus(line, border);
        EXPECT_EQ(minus(after, unite(sheet, lineOut)).count(), 0) << "the border goes";
        EXPECT_LE(minus(lineOut, after).count(), 2 * (c.depth / 2 + 3)) << "the line's stub";
    }
}

/* A border a few pixels in from the edge on a page whose last tile column and row are partly
 * outside it (1100 = 34 * 32 + 12 columns, 850 = 26 * 32 + 18 rows): at the gaps that end where
 * an edge tile ends (12 and 18 on the right and bottom, 32 on the left and top, which lies
 * within a border's reach from the edge at 700 dpi) the border begins on the first pixel past a
 * white tile, and every pixel of it goes. */
TEST(ScannerBorder, ABorderPastAWhiteEdgeTileGoesWhole) {
    const int w = 1100, h = 850, depth = 40;
    const struct {
        int dpi, gap;
    } cases[] = {{400, 0}, {400, 5}, {400, 12}, {400, 18}, {400, 19}, {700, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, gap " << c.gap);
        Bitmap given(h, w);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const int fromEdge = std::min({x, w - 1 - x, y, h - 1 - y});
                if (fromEdge >= c.gap && fromEdge < c.gap + depth) given.set(x, y, 1);
            }
        refmodel::PicturePtr picture(refmodel::toPicture(given));
        EXPECT_EQ(scScannerBorder(picture.get(), c.dpi), 4);
        EXPECT_EQ(refmodel::fromPicture(picture.get()).count(), 0);
    }
}

} // namespace
} // namespace tidy
