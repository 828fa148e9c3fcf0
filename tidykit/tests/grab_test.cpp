/*
 * grab_test.cpp - the object grabber against the reference labelling (count, boxes, masses,
 * perimeters and short-run shares, every object), on seeded random pictures, inner windows and
 * the A0 drawing; the worked shapes; refusals, memory exhaustion and the checkpoint it passes.
 */
#include <cstdlib>
#include <random>

#include "a0page.h"
#include "reditsvc.h"
#include "tidytest.h"

namespace tidy {
namespace {

class Grab : public TidyTest {};
class GrabSizes : public TidyTest, public testing::WithParamInterface<refmodel::Size> {};

/* Grabs window w of the picture of b and holds every object against the reference, with either
 * band reader. */
void expectLikeReference(const Bitmap& b, Window w) {
    SCOPED_TRACE(testing::Message()
                 << "window " << w.x0 << "," << w.y0 << " - " << w.x1 << "," << w.y1);
    refmodel::PicturePtr p(refmodel::toPicture(b));
    ASSERT_TRUE(p);
    Labels l = labelWindow(b, w);
    std::vector<RefObject> theirs = sortedObjects(l.objects);
    for (ScGrabReader reader :
         {SC_GRAB_READER_BEST, SC_GRAB_READER_COUNTING, SC_GRAB_READER_PLAIN}) {
        SCOPED_TRACE(testing::Message() << "reader " << reader);
        scGrabReader = reader;
        ScObjectSet* set = scObjectGrabber(p.get(), w.x0, w.y0, w.x1, w.y1, 300.0);
        scGrabReader = SC_GRAB_READER_BEST;
        ASSERT_TRUE(set);
        EXPECT_EQ(std::make_tuple(set->xmin, set->xmax, set->ymin, set->ymax, set->dpi),
                  std::make_tuple(w.x0, w.x1, w.y0, w.y1, 300.0));
        std::vector<RefObject> ours = objectsOf(set, b, l);
        scFreeObjectSet(set);
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t i = 0; i < ours.size(); i++)
            ASSERT_EQ(ours[i], theirs[i]) << "object " << i;
    }
}

TEST_P(GrabSizes, RandomPicturesMatchTheReference) {
    refmodel::Size s = GetParam();
    for (uint32_t seed = 1; seed <= 3; seed++) {
        SCOPED_TRACE(seed);
        Bitmap b = refmodel::randomBitmap(s.rows, s.columns, seed);
        expectLikeReference(b, wholeOf(b));
        /* an inner window cuts objects: each part inside is an object of its own */
        std::mt19937 rng(seed);
        int x0 = int(rng() % uint32_t(s.columns)), y0 = int(rng() % uint32_t(s.rows));
        int x1 = x0 + int(rng() % uint32_t(s.columns - x0));
        int y1 = y0 + int(rng() % uint32_t(s.rows - y0));
        expectLikeReference(b, {x0, y0, x1, y1});
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GrabSizes,
                         testing::Values(refmodel::Size{1, 1}, refmodel::Size{31, 33},
                                         refmodel::Size{64, 64}, refmodel::Size{97, 130},
                                         refmodel::Size{1000, 777}),
                         refmodel::sizeName);

/* Blobs with holes, rings and combs at random places, where merges and splits abound. */
TEST_F(Grab, ShapesThatMergeAndSplitMatchTheReference) {
    std::mt19937 rng(7);
    Bitmap b(300, 400);
    for (int k = 0; k < 120; k++) {
        int x = int(rng() % 380), y = int(rng() % 280), w = 2 + int(rng() % 18),
            h = 2 + int(rng() % 18);
        switch (rng() % 3) {
        case 0: /* ring */
            b.fillRect(x, y, x + w, y + h, 1);
            b.fillRect(x + 1, y + 1, x + w - 1, y + h - 1, 0);
            break;
        case 1: /* comb: teeth on a bar, up or down */
            for (int t = x; t <= x + w; t += 2)
                b.fillRect(t, y, t, y + h, 1);
            b.fillRect(x, rng() % 2 ? y : y + h, x + w, rng() % 2 ? y : y + h, 1);
            break;
        default: /* diagonal strokes */
            b.drawLine(x, y, x + w, y + h, 1);
            b.drawLine(x + w, y, x, y + h, 1);
        }
    }
    expectLikeReference(b, wholeOf(b));
}

/* Windows whose edges fall on and beside tile and 64-pixel word edges, over black and white
 * tiles, a comb of one-pixel teeth (every pixel an edge of a run) and bars reaching the last
 * column: runs that end where a word, a tile, a stretch of tiles or the window ends. */
TEST_F(Grab, WindowEdgesOnTilesAndWords) {
    Bitmap b(100, 230);
    b.fillRect(0, 0, 95, 63, 1); /* black tiles, cut by the picture's rows below */
    for (int x = 96; x <= 159; x += 2)
        b.fillRect(x, 0, x, 40, 1);
    b.fillRect(96, 41, 159, 41, 1);
    /* tiles 160 .. 191 stay white; bars from there to the last column */
    for (int y = 50; y < 100; y += 3)
        b.fillRect(192 - y % 7, y, 229, y, 1);
    b.fillRect(0, 70, 63, 99, 1);
    b.set(31, 66, 1), b.set(32, 67, 1), b.set(63, 68, 1), b.set(64, 69, 1);
    for (int x0 : {0, 1, 31, 32, 33, 64, 97})
        for (int x1 : {31, 62, 63, 64, 95, 127, 159, 191, 229})
            for (auto [y0, y1] : {std::pair{0, 99}, {31, 32}, {33, 63}, {60, 99}})
                if (x0 <= x1) expectLikeReference(b, {x0, y0, x1, y1});
}

/* Rows of one-pixel teeth, each row with its own number of them (none to a word pair's 64 edges)
 * from its own column: a reader that drops or repeats edges past the first few of a word pair
 * cannot match, whatever its row buffers held before (a band's rows reuse the last band's). */
TEST_F(Grab, RowsOfEveryEdgeCount) {
    Bitmap b(90, 200);
    for (int y = 0; y < 90; y++) {
        const int teeth = y * 7 % 33, x0 = 64 + y % 3;
        for (int t = 0; t < teeth; t++)
            b.set(x0 + 2 * t, y, 1);
    }
    for (int x0 : {0, 1, 64, 65})
        for (int y0 : {0, 5, 40})
            expectLikeReference(b, {x0, y0, 199, 89});
}

/* Every field of every record, in list order. */
std::vector<std::vector<long>> recordsOf(const ScObjectSet* set) {
    std::vector<std::vector<long>> out;
    for (const ScObject* o = set->objects; o; o = o->next)
        out.push_back({o->xmin, o->ymin, o->xmax, o->ymax, o->width, o->height, o->mass,
                       o->perimeter, o->mpRatio, o->numcols, o->pctShort, o->topRunStart});
    return out;
}

/* The whole picture of b grabbed with the plain reader (one run at a time, nothing held) matches
 * the reference, and every other reader gives the same records in the same order. */
void expectRecordsOfThePlainReader(const Bitmap& b) {
    refmodel::PicturePtr p(refmodel::toPicture(b));
    ASSERT_TRUE(p);
    scGrabReader = SC_GRAB_READER_PLAIN;
    ScObjectSet* plain = scGrabPicture(p.get());
    scGrabReader = SC_GRAB_READER_BEST;
    ASSERT_TRUE(plain);
    const std::vector<std::vector<long>> expected = recordsOf(plain);
    EXPECT_EQ(objectsOf(plain, b, labelWindow(b, wholeOf(b))),
              sortedObjects(labelWindow(b, wholeOf(b)).objects));
    scFreeObjectSet(plain);
    for (ScGrabReader reader : {SC_GRAB_READER_BEST, SC_GRAB_READER_COUNTING}) {
        SCOPED_TRACE(testing::Message() << "reader " << reader);
        scGrabReader = reader;
        ScObjectSet* set = scGrabPicture(p.get());
        scGrabReader = SC_GRAB_READER_BEST;
        ASSERT_TRUE(set);
        EXPECT_EQ(recordsOf(set), expected);
        scFreeObjectSet(set);
    }
}

/* Side by side bars over 2,600 rows, each row's runs continuing the spans above one to one
 * across the page (the grab takes such stretches many runs at a time, holding their counts in
 * the spans): bars that begin and end at different rows or reach the window's last one, one to
 * three pixels wide, bars that fork and close a branch, fork and join again, and neighbours
 * bridged into one object, with the rows where held counts are handed on in bulk (every 1,024)
 * crossed.  Every reader gives the same records in the same order as the plain one (which takes
 * the runs one at a time), strand counts included, and matches the reference. */
TEST_F(Grab, LongStretchesGiveTheRecordsOfOneRunAtATime) {
    Bitmap b(2600, 400);
    for (int k = 0; k < 48; k++) {
        const int x = 4 + 8 * k, w = k % 3, y0 = k * 37 % 200;
        const int y1 = k % 3 == 0 ? 2599 : 2598 - k * 53 % 400;
        b.fillRect(x, y0, x + w, y1, 1);
        if (k % 7 == 3) { /* a branch that closes */
            b.fillRect(x, 1500, x + w + 2, 1500, 1);
            b.fillRect(x + w + 2, 1500, x + w + 3, 1900, 1);
        }
        if (k % 7 == 5) { /* a branch that joins again */
            b.fillRect(x, 1200, x + w + 3, 1200, 1);
            b.fillRect(x + w + 2, 1200, x + w + 3, 2100, 1);
            b.fillRect(x, 2100, x + w + 3, 2100, 1);
        }
        if (k % 11 == 4) b.fillRect(x, 1700, x + 8, 1701, 1); /* bridged to the next bar */
    }
    expectRecordsOfThePlainReader(b);
}

/* Bars side by side on the left, their strands taken in stretches with the counts held in the
 * spans, while on the right single-pixel specks fill bands of rows, so many runs beginning
 * objects that the bands after them are taken one run at a time: the strands reach those bands
 * still holding counts, fork, close and end there, and go on past the specks.  Every reader
 * gives the records of the plain one, which never holds counts, and matches the reference. */
TEST_F(Grab, StrandsHeldIntoBandsOfSpecksGiveTheRecordsOfOneRunAtATime) {
    Bitmap b(900, 400);
    for (int k = 0; k < 24; k++) {
        const int x = 2 + 8 * k, w = k % 2;
        b.fillRect(x, k * 3, x + w, k % 4 == 0 ? 899 : 500 + 15 * k, 1);
        if (k % 5 == 2) { /* a branch that closes among the specks */
            b.fillRect(x, 300, x + w + 2, 300, 1);
            b.fillRect(x + w + 2, 300, x + w + 3, 350 + k, 1);
        }
    }
    for (int y = 130; y < 600; y += 2)
        for (int x = 200 + y % 4; x < 400; x += 4)
            b.set(x, y, 1);
    expectRecordsOfThePlainReader(b);
}

/* Bars whose perimeters lie on either side of 1,024, up to which a record's shares are worked
 * out by multiplying: one pixel high inside the window (1,022 to 1,026) and on its last row, whose
 * bottom edges are not counted (1,023 to 1,025). */
TEST_F(Grab, PerimetersAroundTheSmallCountsMatchTheReference) {
    Bitmap b(11, 1030);
    for (int k = 0; k < 3; k++) {
        b.fillRect(0, 2 * k, 509 + k, 2 * k, 1);
        b.fillRect(0, 6 + 2 * k, 1020 + k, 6 + 2 * k, 1);
    }
    for (int last : {6, 8, 10})
        expectLikeReference(b, {0, 0, 1029, last});
}

/* The benchmark drawing, reduced (the full page with ZELRAST_FULL_A0=1). */
TEST_F(Grab, TheA0DrawingMatchesTheReference) {
    bool full = std::getenv("ZELRAST_FULL_A0") != nullptr;
    PackedPage page = full ? makeA0Page(1) : makeA0Page(1, 2600, 3700);
    Bitmap b = bitmapOf(page);
    ASSERT_GT(b.count(), 100000);
    expectLikeReference(b, wholeOf(b));
}

/* One object of a small picture, every field the grabber reports. */
struct Worked {
    const char* name;
    std::vector<std::string> art;
    Window window;
    int count; /* objects in the window */
    /* of the first object in list order: */
    int xmin, ymin, xmax, ymax, mass, perimeter, mpRatio, numcols, pctShort, topRunStart;
};

const Worked workedCases[] = {
    {"pixel above the last row",
     {"...", ".#.", "..."},
     {0, 0, 2, 2},
     1,
     1,
     1,
     1,
     1,
     1,
     4,
     25,
     1,
     100,
     1},
    {"pixel on the window's last row",
     {"...", ".#.", "..."},
     {0, 0, 2, 1},
     1,
     1,
     1,
     1,
     1,
     1,
     3,
     33,
     1,
     100,
     1},
    {"pixel on the picture's last row",
     {"...", "...", "#.."},
     {0, 0, 2, 2},
     1,
     0,
     2,
     0,
     2,
     1,
     3,
     33,
     1,
     100,
     0},
    {"2 x 2 block, one strand",
     {"##.", "##.", "..."},
     {0, 0, 2, 2},
     1,
     0,
     0,
     1,
     1,
     4,
     8,
     50,
     1,
     100,
     0},
    {"two strands joined below",
     {"#.#", "###", "..."},
     {0, 0, 2, 2},
     1,
     0,
     0,
     2,
     1,
     5,
     12,
     41,
     1,
     66,
     0},
    {"U whose right arm is higher",
     {"..#", "#.#", "###", "..."},
     {0, 0, 2, 3},
     1,
     0,
     0,
     2,
     2,
     6,
     14,
     42,
     2,
     75,
     2},
    {"diagonal steps",
     {"#...", ".#..", "..#.", "...#"},
     {0, 0, 3, 3},
     1,
     0,
     0,
     3,
     3,
     4,
     15,
     26,
     1,
     100,
     0},
    {"anti-diagonal steps",
     {"...#", "..#.", ".#..", "#..."},
     {0, 0, 3, 3},
     1,
     0,
     0,
     3,
     3,
     4,
     15,
     26,
     1,
     100,
     3},
    {"strands merged below",
     {"#.#.#", "#.#.#", "#####", "....."},
     {0, 0, 4, 3},
     1,
     0,
     0,
     4,
     2,
     11,
     24,
     45,
     3,
     85,
     0},
    {"runs split under one span",
     {"#####", "#.#.#", "#.#.#", "....."},
     {0, 0, 4, 3},
     1,
     0,
     0,
     4,
     2,
     11,
     24,
     45,
     3,
     85,
     0},
    {"window cuts the ring",
     {"#####", "#...#", "#####"},
     {1, 0, 3, 2},
     2,
     1,
     0,
     3,
     0,
     3,
     8,
     37,
     1,
     0,
     1},
};

TEST_F(Grab, WorkedShapes) {
    for (const Worked& c : workedCases) {
        SCOPED_TRACE(c.name);
        Bitmap b = art(c.art);
        refmodel::PicturePtr p(refmodel::toPicture(b));
        ScObjectSet* set =
            scObjectGrabber(p.get(), c.window.x0, c.window.y0, c.window.x1, c.window.y1, 200.0);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->count, c.count);
        const ScObject* o = set->objects;
        ASSERT_TRUE(o);
        EXPECT_EQ(std::make_tuple(o->xmin, o->ymin, o->xmax, o->ymax, o->width, o->height),
                  std::make_tuple(c.xmin, c.ymin, c.xmax, c.ymax, c.xmax - c.xmin + 1,
                                  c.ymax - c.ymin + 1));
        EXPECT_EQ(
            std::make_tuple(o->mass, o->perimeter, int(o->mpRatio), int(o->numcols),
                            int(o->pctShort), o->topRunStart),
            std::make_tuple(c.mass, c.perimeter, c.mpRatio, c.numcols, c.pctShort, c.topRunStart));
        scFreeObjectSet(set);
    }
}

/* A solid object whose ratio passes 32767 is held there rather than wrapped negative, also where
 * a hundred times its mass no longer fits in 32 bits. */
TEST_F(Grab, LargeSolidObjectsHoldTheirRatio) {
    for (uint32_t size : {1500u, 7000u}) {
        SCOPED_TRACE(size);
        refmodel::PicturePtr p(refmodel::whitePicture(size, size));
        for (uint32_t r = 0; r < p->tileRows - 2; r++)
            for (uint32_t c = 0; c < p->tileColumns - 2; c++)
                p->rowTable[r][c] = TILE_BLACK;
        ScObjectSet* set = scGrabPicture(p.get());
        ASSERT_TRUE(set);
        ASSERT_EQ(set->count, 1);
        const ScObject* o = set->objects;
        int64_t side = 32 * int64_t(p->tileColumns - 2);
        EXPECT_EQ(o->mass, side * side);
        EXPECT_EQ(o->perimeter, 3 * side) << "the window ends with it: no row closes its bottom";
        EXPECT_GT(int64_t{o->mass} * 100 / o->perimeter, 32767);
        EXPECT_EQ(o->mpRatio, 32767);
        EXPECT_EQ(o->pctShort, 0);
        EXPECT_EQ(o->numcols, 1);
        scFreeObjectSet(set);
    }
}

TEST_F(Grab, WholePictures) {
    /* the window is the non-white tile bounds; the dpi the column DPI */
    Bitmap b(100, 90);
    b.fillRect(40, 50, 45, 52, 1);
    b.set(70, 99, 1);
    refmodel::PicturePtr p(refmodel::toPicture(b));
    p->columnDPI = 254.5f;
    ScObjectSet* set = scGrabPicture(p.get());
    ASSERT_TRUE(set);
    EXPECT_EQ(std::make_tuple(set->xmin, set->xmax, set->ymin, set->ymax, set->dpi),
              std::make_tuple(32, 89, 32, 99, 254.5));
    EXPECT_EQ(objectsOf(set, b, labelWindow(b, {32, 32, 89, 99})),
              sortedObjects(labelWindow(b, wholeOf(b)).objects));
    scFreeObjectSet(set);
    /* white, and without rows or columns: no objects */
    for (auto [rows, columns] : {std::pair{40, 40}, {0, 7}, {7, 0}}) {
        SCOPED_TRACE(testing::Message() << rows << "x" << columns);
        refmodel::PicturePtr q(refmodel::whitePicture(rows, columns));
        ASSERT_TRUE(q);
        set = scGrabPicture(q.get());
        ASSERT_TRUE(set);
        EXPECT_EQ(set->count, 0);
        EXPECT_EQ(set->objects, nullptr);
        scFreeObjectSet(set);
    }
    EXPECT_EQ(scGrabPicture(nullptr), nullptr);
    EXPECT_EQ(rastErrorCode, RAST_ERR_IMAGE);
    scFreeObjectSet(nullptr);
}

TEST_F(Grab, WholePicturesTakeTheBoundsOfTheirInkedTiles) {
    /* the window is what the picture library gives as the content bounds, wherever the tiles
     * with ink lie: the widest reach in a middle row, the picture's last (partial) tile row and
     * column, a uniformly black slot */
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> pixels; /* x, y */
        bool blackSlot;                          /* tile (1, 2) filled and stored as black */
    };
    const Case cases[] = {
        {"one pixel", {{100, 70}}, false},
        {"the four corners", {{0, 0}, {249, 0}, {0, 149}, {249, 149}}, false},
        {"widest in a middle row", {{170, 5}, {40, 70}, {230, 75}, {120, 140}}, false},
        {"right reach only in a middle row", {{10, 0}, {240, 100}, {20, 130}}, false},
        {"last tile row and column", {{225, 140}}, false},
        {"first tile row only", {{33, 3}, {95, 31}}, false},
        {"a black slot only", {}, true},
        {"a black slot and a pixel", {{200, 10}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(150, 250);
        for (auto [x, y] : c.pixels)
            b.set(x, y, 1);
        if (c.blackSlot) b.fillRect(32, 64, 63, 95, 1);
        refmodel::PicturePtr p(refmodel::toPicture(b));
        ASSERT_TRUE(p);
        if (c.blackSlot) PackBlackTPicture(p.get());
        double x0, y0, x1, y1;
        ASSERT_TRUE(rastGetImageBounds(p.get(), &x0, &y0, &x1, &y1));
        ScObjectSet* set = scGrabPicture(p.get());
        ASSERT_TRUE(set);
        EXPECT_EQ(std::make_tuple(set->xmin, set->ymin, set->xmax, set->ymax),
                  std::make_tuple(int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)));
        EXPECT_EQ(set->count, int32_t(c.pixels.size()) + (c.blackSlot ? 1 : 0));
        scFreeObjectSet(set);
    }
}

TEST_F(Grab, RefusedWindows) {
    refmodel::PicturePtr p(refmodel::whitePicture(20, 30));
    struct Case {
        TPicture* picture;
        int x0, y0, x1, y1, code;
    } cases[] = {
        {nullptr, 0, 0, 1, 1, RAST_ERR_IMAGE},  {p.get(), -1, 0, 5, 5, RAST_ERR_RANGE},
        {p.get(), 0, -3, 5, 5, RAST_ERR_RANGE}, {p.get(), 6, 0, 5, 5, RAST_ERR_RANGE},
        {p.get(), 0, 6, 5, 5, RAST_ERR_RANGE},  {p.get(), 0, 0, 30, 5, RAST_ERR_RANGE},
        {p.get(), 0, 0, 5, 20, RAST_ERR_RANGE}, {p.get(), 0, 0, INT32_MAX, 5, RAST_ERR_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
        rastClearError();
        EXPECT_EQ(scObjectGrabber(c.picture, c.x0, c.y0, c.x1, c.y1, 300), nullptr);
        EXPECT_EQ(rastErrorCode, c.code);
    }
}

/* Every allocation of a grab failing in turn: null, and nothing left behind. */
TEST_F(Grab, MemoryRunningOut) {
    Bitmap b = refmodel::randomBitmap(200, 300, 5);
    refmodel::PicturePtr p(refmodel::toPicture(b));
    long blocks = heapLiveBlocks(rastHeap), heaps = heapLiveHeaps();
    heapResetAllocCount();
    ScObjectSet* whole = scGrabPicture(p.get());
    long needed = heapAllocCount();
    ASSERT_TRUE(whole);
    std::vector<RefObject> expected = objectsOf(whole, b, labelWindow(b, wholeOf(b)));
    scFreeObjectSet(whole);
    ASSERT_GT(needed, 3);
    for (long n = 1; n <= needed; n++) {
        SCOPED_TRACE(n);
        rastClearError();
        heapFailAfter(n);
        ScObjectSet* set = scGrabPicture(p.get());
        heapFailAfter(0);
        if (set) {
            EXPECT_EQ(objectsOf(set, b, labelWindow(b, wholeOf(b))), expected);
            scFreeObjectSet(set);
        } else {
            EXPECT_EQ(rastErrorCode, RAST_ERR_MEMORY);
        }
        EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
        EXPECT_EQ(heapLiveHeaps(), heaps);
    }
}

std::vector<std::pair<std::string, int>> checkpoints;

TEST_F(Grab, PassesItsCheckpointOnce) {
    checkpoints.clear();
    reditSvc.observeCheckpoint = [](const char* label, int level) {
        checkpoints.emplace_back(label, level);
    };
    refmodel::PicturePtr p(refmodel::toPicture(art({"#.#", "..."})));
    ScObjectSet* set = scGrabPicture(p.get());
    reditSvc.observeCheckpoint = nullptr;
    scFreeObjectSet(set);
    EXPECT_EQ(checkpoints, (std::vector<std::pair<std::string, int>>{
                               {"After scObjGrab, including ColPool", 2}}));
}

} // namespace
} // namespace tidy
