/*
 * noise_test.cpp - noisy grid cells and noisy objects: the flood over cells set up directly
 * (its thresholds, a page-wide area without recursion, a node pool failing part-way), and the
 * verdicts on objects by resolution, set up with the statistics each rule reads.
 */
#include <map>

#include "pagegen.h"
#include "steptest.h"

namespace tidy {
namespace {

class NoiseGrid : public StepTest {
  protected:
    /* A grid of the speck counts given row by row, in place of the page's. */
    void setGrid(const std::vector<std::vector<int>>& counts) {
        setGrid(int32_t(counts[0].size()), int32_t(counts.size()));
        for (size_t r = 0; r < counts.size(); r++)
            for (size_t c = 0; c < counts[r].size(); c++)
                cell(int32_t(r), int32_t(c)).speckCount = int16_t(counts[r][c]);
    }
    void setGrid(int32_t columns, int32_t rows) {
        scFreeObjectGrid(&page->grid);
        int64_t n = int64_t{columns} * rows;
        auto* cells =
            static_cast<ScGridCell*>(AllocRastMemoryZeroed(uint64_t(n), sizeof(ScGridCell)));
        ASSERT_TRUE(cells);
        int32_t side = page->dpi / 5;
        page->grid = ScGrid{side, side, columns, rows, int32_t(n), cells, 0};
    }
    ScGridCell& cell(int32_t r, int32_t c) { return page->grid.cells[r * page->grid.columns + c]; }
    std::vector<std::vector<int>> flags() {
        std::vector<std::vector<int>> out(size_t(page->grid.rows));
        for (int32_t r = 0; r < page->grid.rows; r++)
            for (int32_t c = 0; c < page->grid.columns; c++)
                out[size_t(r)].push_back(cell(r, c).noisy);
        return out;
    }
    /* Pushes an object of the given statistics on the cell's list. */
    ScObject* put(ScGridCell& into, int w, int h, int mass, int mpRatio, int numcols = 1,
                  int pctShort = 0, int cls = 0) {
        ScObject* o = addObject(0, 0, w - 1, h - 1, mass, mpRatio, cls);
        o->numcols = int16_t(numcols);
        o->pctShort = int16_t(pctShort);
        o->next = into.objects;
        if (into.objects) into.objects->prev = o;
        into.objects = o;
        return o;
    }
};

/* Which cells the flood flags: a seed needs 30 specks, a neighbour 15, and a neighbour joins
 * only through a chain of such cells (diagonal steps count) back to a seed. */
TEST_F(NoiseGrid, FloodFlagsCellsJoinedToASeed) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> counts, flagged;
    } cases[] = {
        {"densest cell 29 flags nothing", {{29, 29, 29}, {29, 29, 29}}, {{0, 0, 0}, {0, 0, 0}}},
        {"cells of 15 to 29 join only through a seed, diagonally too",
         {{30, 20, 0, 0, 0},
          {0, 0, 20, 0, 20},
          {0, 0, 0, 15, 0},
          {29, 0, 0, 0, 0},
          {14, 16, 0, 0, 0}},
         {{1, 1, 0, 0, 0}, {0, 0, 1, 0, 1}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"a cell of 14 breaks the chain", {{30, 15, 14, 15, 29}}, {{1, 1, 0, 0, 0}}},
        {"two seeds of one area", {{30, 15, 30}, {15, 0, 15}}, {{1, 1, 1}, {1, 0, 1}}},
        {"a lone seed", {{0, 0, 0}, {0, 31, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}},
    };
    ASSERT_NO_FATAL_FAILURE(blankPage(64, 64, 300));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(setGrid(c.counts));
        int expected = 0;
        for (const auto& row : c.flagged)
            for (int f : row)
                expected += f;
        EXPECT_EQ(flagNoisyGrids(page), expected);
        EXPECT_EQ(flags(), c.flagged);
    }
}

/* A page-wide noisy area of 2,000 x 2,000 cells is flagged whole: the flood keeps its stack in
 * pooled nodes, so the sanitizer build's small stack never comes near its depth. */
TEST_F(NoiseGrid, PageWideAreaIsFlaggedWithoutRecursion) {
    ASSERT_NO_FATAL_FAILURE(blankPage(64, 64, 300));
    const int32_t side = 2000;
    ASSERT_NO_FATAL_FAILURE(setGrid(side, side));
    for (int32_t i = 0; i < side * side; i++)
        page->grid.cells[i].speckCount = 15;
    cell(side / 2, side / 3).speckCount = 30;
    EXPECT_EQ(flagNoisyGrids(page), side * side);
    int32_t unflagged = 0;
    for (int32_t i = 0; i < side * side; i++)
        unflagged += page->grid.cells[i].noisy != 1;
    EXPECT_EQ(unflagged, 0);
}

/* With the node pool failing part-way, the cells flagged so far stay flagged and their objects
 * are judged; the others are left alone.  The report names the failure. */
TEST_F(NoiseGrid, NodeFailureKeepsWhatWasFlagged) {
    ASSERT_NO_FATAL_FAILURE(blankPage(64, 64, 300));
    const int32_t side = 100;
    ASSERT_NO_FATAL_FAILURE(setGrid(side, side));
    for (int32_t i = 0; i < side * side; i++) {
        page->grid.cells[i].speckCount = 30;
        put(page->grid.cells[i], 1, 1, 1, 25); /* a single pixel: noise in a noisy cell */
    }
    /* the pool's heap, its record and its first page of nodes; the second page fails */
    heapFailAfter(4);
    EXPECT_EQ(scNoisyObjects(page), 1);
    heapFailAfter(0);
    EXPECT_EQ(rastErrorCode, RAST_ERR_MEMORY);
    int32_t flagged = 0;
    for (int32_t i = 0; i < side * side; i++) {
        const ScGridCell& c = page->grid.cells[i];
        flagged += c.noisy;
        EXPECT_EQ(c.objects->cls, c.noisy ? SC_CLASS_NOISE : SC_CLASS_NONE) << "cell " << i;
    }
    EXPECT_GT(flagged, 255);
    EXPECT_LT(flagged, side * side);
    /* with no pool at all nothing is flagged and no object judged */
    for (int32_t i = 0; i < side * side; i++)
        page->grid.cells[i].noisy = 0, page->grid.cells[i].objects->cls = 0;
    heapFailAfter(1);
    EXPECT_EQ(scNoisyObjects(page), 0);
    heapFailAfter(0);
    for (int32_t i = 0; i < side * side; i++)
        ASSERT_EQ(page->grid.cells[i].objects->cls, SC_CLASS_NONE);
}

/* The verdict on one object of a noisy cell that also holds a few other specks (so the
 * singles rule is off), by the thresholds of its resolution. */
TEST_F(NoiseGrid, ObjectVerdictsFollowTheResolution) {
    struct Case {
        const char* name;
        int dpi;
        int w, h, mass, mpRatio, numcols, pctShort, cls;
        int expected;
    } cases[] = {
        /* 300 dpi: light limit 75, heavy 100 above mass 50; sides 15, w*h/numcols 50, 35% */
        {"2 x 20 stroke below its limit", 300, 2, 20, 30, 60, 1, 0, 0, SC_CLASS_NOISE},
        {"5 x 30 object below its limit stays", 300, 5, 30, 40, 60, 1, 0, 0, 0},
        {"ragged blob below the limit", 300, 20, 20, 45, 40, 1, 0, 0, SC_CLASS_NOISE},
        {"above the light limit", 300, 20, 20, 45, 76, 1, 0, 0, 0},
        {"heavy object under the heavy limit", 300, 20, 20, 51, 90, 1, 0, 0, SC_CLASS_NOISE},
        {"heavy object above the heavy limit", 300, 20, 20, 51, 101, 1, 0, 0, 0},
        {"at the limit, ragged", 300, 20, 20, 45, 75, 10, 35, 0, SC_CLASS_NOISE},
        {"at the limit, too few strands", 300, 20, 20, 45, 75, 8, 35, 0, 0},
        {"at the limit, smooth runs", 300, 20, 20, 45, 75, 10, 34, 0, 0},
        {"at the limit, a side below 15", 300, 14, 20, 45, 75, 10, 35, 0, 0},
        {"at the limit, long", 300, 15, 60, 45, 75, 20, 35, 0, 0},
        {"line mark stays", 300, 2, 20, 30, 10, 1, 0, SC_CLASS_LINE_MARK, SC_CLASS_LINE_MARK},
        {"picture-area member stays", 300, 2, 20, 30, 10, 1, 0, SC_CLASS_ROW, SC_CLASS_ROW},
        /* 200 dpi: light limit 50, heavy 66 above mass 40; sides 10, w*h/numcols 33, 40% */
        {"200 dpi above the light limit", 200, 20, 20, 35, 51, 1, 0, 0, 0},
        {"200 dpi below the light limit", 200, 20, 20, 35, 49, 1, 0, 0, SC_CLASS_NOISE},
        {"200 dpi heavy object", 200, 20, 20, 41, 60, 1, 0, 0, SC_CLASS_NOISE},
        {"200 dpi at the limit, ragged", 200, 10, 10, 35, 50, 4, 40, 0, SC_CLASS_NOISE},
        {"200 dpi at the limit, smooth runs", 200, 10, 10, 35, 50, 4, 39, 0, 0},
        {"199 dpi is low", 199, 20, 20, 35, 60, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (page) scReleasePage(page);
        page = nullptr;
        ASSERT_NO_FATAL_FAILURE(blankPage(64, 64, c.dpi));
        ASSERT_NO_FATAL_FAILURE(setGrid({{30}}));
        put(cell(0, 0), 2, 2, 3, 37, 1, 100, SC_CLASS_LINE_MARK); /* another speck */
        ScObject* o = put(cell(0, 0), c.w, c.h, c.mass, c.mpRatio, c.numcols, c.pctShort, c.cls);
        EXPECT_EQ(scNoisyObjects(page), 1);
        EXPECT_EQ(o->cls, c.expected);
    }
}

/* In a cell of single-pixel specks (five or more per other speck) every unclassified object
 * lighter than 6 with mpRatio not above its limit is noise, whatever its shape; heavier ones
 * stay even where the shape rule would take them. */
TEST_F(NoiseGrid, CellOfSinglePixels) {
    ASSERT_NO_FATAL_FAILURE(blankPage(64, 64, 300));
    ASSERT_NO_FATAL_FAILURE(setGrid({{30, 0}}));
    std::vector<ScObject*> singles;
    for (int i = 0; i < 20; i++) /* 5 x the four other specks below */
        singles.push_back(put(cell(0, 0), 1, 1, 1, 25));
    ScObject* other = put(cell(0, 0), 2, 2, 3, 37);
    ScObject* five = put(cell(0, 0), 3, 3, 5, 45);
    ScObject* six = put(cell(0, 0), 2, 3, 6, 50);   /* thin: noise under the shape rule */
    ScObject* heavy = put(cell(0, 0), 3, 3, 5, 76); /* above the light limit */
    EXPECT_EQ(scNoisyObjects(page), 1);
    for (const ScObject* s : singles)
        EXPECT_EQ(s->cls, SC_CLASS_NOISE);
    EXPECT_EQ(other->cls, SC_CLASS_NOISE);
    EXPECT_EQ(five->cls, SC_CLASS_NOISE);
    EXPECT_EQ(six->cls, 0);
    EXPECT_EQ(heavy->cls, 0);
    /* two other specks for nine singles: the shape rule again */
    ASSERT_NO_FATAL_FAILURE(setGrid({{30}}));
    for (int i = 0; i < 9; i++)
        put(cell(0, 0), 1, 1, 1, 25);
    put(cell(0, 0), 2, 2, 3, 37);
    six = put(cell(0, 0), 2, 3, 6, 50);
    EXPECT_EQ(scNoisyObjects(page), 1);
    EXPECT_EQ(six->cls, SC_CLASS_NOISE);
}

/* A picture with a dense speck area and text-sized letters: the specks of the noisy cells
 * become noise, the letters and the specks of quiet cells stay. */
TEST_F(NoiseGrid, SpecksOfAScannedAreaBecomeNoise) {
    const int dpi = 100; /* cells of 20 pixels */
    Bitmap b(200, 200);
    for (int y = 20; y < 60; y += 3) /* cells (1..2, 1..2): 7 x 14 specks each */
        for (int x = 20; x < 60; x += 3)
            b.set(x, y, 1);
    b.fillRect(100, 100, 109, 114, 1); /* a letter: solid, mpRatio above every limit */
    b.set(150, 150, 1);                /* a quiet speck */
    ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
    countSpecks();
    EXPECT_EQ(scNoisyObjects(page), 1);
    int noise = 0;
    for (int32_t i = 0; i < page->objectCount; i++) {
        const ScObject* o = page->objectArray[i];
        if (o->xmin < 60 && o->ymin < 60) {
            EXPECT_EQ(o->cls, SC_CLASS_NOISE);
            noise++;
        } else {
            EXPECT_EQ(o->cls, 0);
        }
    }
    EXPECT_EQ(noise, 14 * 14);
}

/* A synthetic text page at 300 dpi with salt noise and dense patches of specks, with the page
 * tool's truth: every speck registered in a flagged cell becomes noise, every speck elsewhere
 * and every piece of a glyph stays, and the patches are found (most specks are theirs). */
TEST_F(NoiseGrid, NoisePatchesOfASyntheticPage) {
    PgSpec spec;
    spec.dpi = 300;
    spec.seed = 21;
    spec.speckDensity = PG_SALT_DENSITY;
    spec.noisePatches = 4;
    spec.font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    PgPage pg;
    std::string error;
    ASSERT_TRUE(pgMakePage(spec, &pg, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(makePage(bitmapOf(pg.image), spec.dpi));
    ASSERT_EQ(scPictureAreas(page), 1);
    countSpecks();
    EXPECT_EQ(scNoisyObjects(page), 1);
    std::set<std::tuple<int, int, int, int>> specks;
    for (const PgSpeck& k : pg.truth.specks)
        specks.insert({k.box.x0, k.box.y0, k.box.x1, k.box.y1});
    const int32_t cell = page->grid.cellWidth;
    long noise = 0, found = 0;
    for (int32_t i = 0; i < page->objectCount; i++) {
        const ScObject* o = page->objectArray[i];
        const bool speck = specks.count({o->xmin, o->ymin, o->xmax, o->ymax}) > 0;
        const bool noisy =
            page->grid.cells[(o->ymin / cell) * page->grid.columns + o->xmin / cell].noisy;
        found += speck;
        if (speck && noisy) {
            EXPECT_EQ(o->cls, SC_CLASS_NOISE) << "speck " << o->xmin << "," << o->ymin;
            noise++;
        } else {
            EXPECT_EQ(o->cls, 0) << (speck ? "speck " : "glyph piece ") << o->xmin << ","
                                 << o->ymin;
        }
    }
    EXPECT_EQ(found, long(pg.truth.specks.size()));
    EXPECT_GT(noise * 4, found * 3) << noise << " of " << found << " specks";
}

} // namespace
} // namespace tidy
