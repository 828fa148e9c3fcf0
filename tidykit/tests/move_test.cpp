/*
 * move_test.cpp - taking objects out of a picture against the reference model: exactly the
 * seeded components inside the window leave the source, the destination and the run raster
 * receive exactly them, a write-back leaves the source as it was; memory running out at any
 * allocation leaves the source bit-identical and nothing behind; worked fills, refusals, the
 * row buffers meeting a wider picture, the mover lent to the vectoriser, and turning objects.
 */
#include <random>

#include "a0page.h"

#include "tidytest.h"

namespace tidy {
namespace {

class Move : public TidyTest {};
class MoveLog : public TidyLogTest {};

/* The raster's runs as pixels of a bitmap of the size, raster row r at row r + rowOffset. */
Bitmap bitmapOfRaster(VrRaster* raster, int rows, int columns, int rowOffset) {
    Bitmap out(rows, columns);
    VrRasterRewind(raster);
    uint16_t x, row, length;
    while (VrRasterNextRun(raster, &x, &row, &length))
        out.fillRect(x, row + rowOffset, x + length - 1, row + rowOffset, 1);
    return out;
}

struct Seeds {
    std::vector<int32_t> flat; /* x, y pairs */
    std::vector<std::pair<int, int>> pairs;
    VrMoverSeeds record(const VrMoverWindow& w) const {
        return {w, int32_t(pairs.size()), reinterpret_cast<const int32_t(*)[2]>(flat.data())};
    }
    void add(int x, int y) {
        flat.push_back(x), flat.push_back(y);
        pairs.push_back({x, y});
    }
};

Window clipped(const VrMoverWindow& w, const Bitmap& b) {
    return {std::max(w.xmin, 0), std::max(w.ymin, 0), std::min(w.xmax, b.columns - 1),
            std::min(w.ymax, b.rows - 1)};
}

/* A random window reaching past the picture now and then, and seeds on black pixels (some
 * outside the window). */
void randomMove(std::mt19937& rng, const Bitmap& b, VrMoverWindow* w, Seeds* seeds) {
    int x0 = int(rng() % uint32_t(b.columns)) - 3, y0 = int(rng() % uint32_t(b.rows)) - 3;
    *w = {x0, y0, x0 + 2 + int(rng() % uint32_t(b.columns)),
          y0 + 2 + int(rng() % uint32_t(b.rows))};
    for (int k = 0, tries = 0; k < 1 + int(rng() % 3) && tries < 1000; tries++) {
        int x = int(rng() % uint32_t(b.columns)), y = int(rng() % uint32_t(b.rows));
        if (b.get(x, y)) seeds->add(x, y), k++;
    }
}

TEST_F(Move, SeededComponentsLeaveExactly) {
    const refmodel::Size sizes[] = {{31, 33}, {64, 64}, {97, 130}, {300, 260}};
    for (refmodel::Size s : sizes)
        for (uint32_t seed = 1; seed <= 6; seed++) {
            SCOPED_TRACE(testing::Message() << s.rows << "x" << s.columns << " seed " << seed);
            std::mt19937 rng(seed);
            Bitmap b = refmodel::randomBitmap(s.rows, s.columns, seed);
            VrMoverWindow w;
            Seeds seeds;
            randomMove(rng, b, &w, &seeds);
            VrMoverSeeds record = seeds.record(w);
            Window inside = clipped(w, b);
            Bitmap moved = componentsAt(b, inside, seeds.pairs);
            /* erased */
            refmodel::PicturePtr p(refmodel::toPicture(b));
            ASSERT_EQ(PickAndMoveObject(p.get(), nullptr, &w, 0, &record, nullptr, 0, 0), 1);
            EXPECT_TRUE(refmodel::samePixels(p.get(), minus(b, moved)));
            /* moved into a destination */
            p.reset(refmodel::toPicture(b));
            refmodel::PicturePtr d(refmodel::whitePicture(b.rows, b.columns));
            ASSERT_EQ(PickAndMoveObject(p.get(), d.get(), &w, 0, &record, nullptr, 0, 0), 1);
            EXPECT_TRUE(refmodel::samePixels(p.get(), minus(b, moved)));
            EXPECT_TRUE(refmodel::samePixels(d.get(), moved));
            /* gathered into a raster of the window's rows and written back */
            p.reset(refmodel::toPicture(b));
            VrRaster* raster =
                VrRasterCreate(uint16_t(inside.y1 - inside.y0 + 1), uint16_t(inside.x1 + 1));
            ASSERT_EQ(PickAndMoveObject(p.get(), nullptr, &w, 0, &record, raster, inside.y0, 1), 1);
            EXPECT_TRUE(refmodel::samePixels(p.get(), b)) << "written back";
            EXPECT_EQ(bitmapOfRaster(raster, b.rows, b.columns, inside.y0), moved);
            VrRasterFree(raster);
        }
}

/* The largest objects of the A0 drawing, reduced, lifted one by one: each destination holds
 * exactly its object, and what stays is the page less the objects lifted. */
TEST_F(Move, TheA0DrawingsLargestObjectsLiftExactly) {
    Bitmap b = bitmapOf(makeA0Page(1, 1300, 1850));
    Labels l = labelWindow(b, wholeOf(b));
    refmodel::PicturePtr p(refmodel::toPicture(b));
    ScObjectSet* set = scGrabPicture(p.get());
    ASSERT_TRUE(set);
    std::vector<const ScObject*> largest;
    for (const ScObject* o = set->objects; o; o = o->next)
        largest.push_back(o);
    std::sort(largest.begin(), largest.end(),
              [](const ScObject* a, const ScObject* c) { return a->mass > c->mass; });
    largest.resize(std::min<size_t>(largest.size(), 8));
    Bitmap left = b;
    for (const ScObject* o : largest) {
        SCOPED_TRACE(testing::Message() << "object at " << o->xmin << "," << o->ymin);
        int id = l.at(o->topRunStart, o->ymin, b.columns);
        ASSERT_GE(id, 0);
        refmodel::PicturePtr d(refmodel::whitePicture(b.rows, b.columns));
        ASSERT_EQ(MoveObject(d.get(), p.get(), o), 1);
        Bitmap object(b.rows, b.columns);
        for (int y = o->ymin; y <= o->ymax; y++)
            for (int x = o->xmin; x <= o->xmax; x++)
                if (l.at(x, y, b.columns) == id) object.set(x, y, 1), left.set(x, y, 0);
        EXPECT_TRUE(refmodel::samePixels(d.get(), object));
    }
    EXPECT_TRUE(refmodel::samePixels(p.get(), left));
    scFreeObjectSet(set);
}

/* Small fills, each with what must stay in the source. */
struct Fill {
    const char* name;
    std::vector<std::string> art;
    VrMoverWindow window;
    std::vector<std::pair<int, int>> seeds;
    std::vector<std::string> left;
};

const Fill fillCases[] = {
    {"diagonal contact",
     {"#...", ".#..", "..#.", ".#.."},
     {0, 0, 3, 3},
     {{0, 0}},
     {"....", "....", "....", "...."}},
    {"anti-diagonal, seeded below",
     {"...#", "..#.", ".#..", "#..."},
     {0, 0, 3, 3},
     {{0, 3}},
     {"....", "....", "....", "...."}},
    {"a run above that starts at the seed's column",
     {".###", ".#..", "...."},
     {0, 0, 3, 2},
     {{1, 1}},
     {"....", "....", "...."}},
    {"a U from its left arm",
     {"#..#", "#..#", "####"},
     {0, 0, 3, 2},
     {{0, 0}},
     {"....", "....", "...."}},
    {"an S that turns back twice",
     {"####", "...#", "####", "#...", "####"},
     {0, 0, 3, 4},
     {{3, 4}},
     {"....", "....", "....", "....", "...."}},
    {"a comb hanging from its bar",
     {"#######", "#.#.#.#", "#.#.#.#"},
     {0, 0, 6, 2},
     {{6, 2}},
     {".......", ".......", "......."}},
    {"only inside the window",
     {"#####", "#...#", "#####"},
     {0, 0, 2, 2},
     {{0, 0}},
     {"...##", "....#", "...##"}},
    {"a seed on white alone",
     {"#...", "....", "..##"},
     {0, 0, 3, 2},
     {{2, 1}},
     {"#...", "....", "..##"}},
    {"seeds outside the window",
     {"#.#", "#.#"},
     {2, 0, 2, 1},
     {{0, 0}, {5, 5}, {-1, 0}},
     {"#.#", "#.#"}},
    {"a window off the picture", {"##", "##"}, {5, 5, 9, 9}, {{0, 0}}, {"##", "##"}},
    {"two seeds, two objects",
     {"#.#", "...", "#.#"},
     {0, 0, 2, 2},
     {{0, 0}, {2, 2}},
     {"..#", "...", "#.."}},
    {"two seeds in one object", {"###", "..."}, {0, 0, 2, 1}, {{0, 0}, {2, 0}}, {"...", "..."}},
};

TEST_F(Move, WorkedFills) {
    for (const Fill& c : fillCases) {
        SCOPED_TRACE(c.name);
        Bitmap b = art(c.art);
        refmodel::PicturePtr p(refmodel::toPicture(b));
        refmodel::PicturePtr d(refmodel::whitePicture(b.rows, b.columns));
        Seeds seeds;
        for (auto [x, y] : c.seeds)
            seeds.add(x, y);
        VrMoverSeeds record = seeds.record(c.window);
        ASSERT_EQ(PickAndMoveObject(p.get(), d.get(), &c.window, 0, &record, nullptr, 0, 0), 1);
        EXPECT_TRUE(refmodel::samePixels(p.get(), art(c.left)));
        EXPECT_TRUE(refmodel::samePixels(d.get(), minus(b, art(c.left))));
    }
}

/* Erasing an object inside its own box leaves what else lies in the box. */
TEST_F(Move, MoveObjectErasesOnlyTheObject) {
    Bitmap b = art({"#######", "#.....#", "#.#.#.#", "#.....#", "#######", "......#"});
    refmodel::PicturePtr p(refmodel::toPicture(b));
    ScObjectSet* set = scGrabPicture(p.get());
    ASSERT_TRUE(set);
    ASSERT_EQ(set->count, 3);
    const ScObject* frame = set->objects;
    ASSERT_EQ(frame->mass, 21);
    refmodel::PicturePtr d(refmodel::whitePicture(b.rows, b.columns));
    EXPECT_EQ(MoveObject(d.get(), p.get(), frame), 1);
    Bitmap object = art({"#######", "#.....#", "#.....#", "#.....#", "#######", "......#"});
    EXPECT_TRUE(refmodel::samePixels(d.get(), object));
    EXPECT_TRUE(refmodel::samePixels(p.get(), minus(b, object)));
    /* and with no destination, the dots go one by one */
    for (const ScObject* o = frame->next; o; o = o->next)
        EXPECT_EQ(MoveObject(nullptr, p.get(), o), 1);
    EXPECT_TRUE(refmodel::samePixels(p.get(), Bitmap(b.rows, b.columns)));
    EXPECT_EQ(MoveObject(nullptr, p.get(), nullptr), 0);
    scFreeObjectSet(set);
}

/* Memory running out from each allocation on, in each form: either the whole move, or the source as
 * it was (a raster out of memory frees itself and unwinds), and nothing left behind. */
TEST_F(MoveLog, MemoryRunningOutLeavesTheSource) {
    Bitmap b(200, 260);
    for (int t = 0; t < 60; t++) /* a comb of long teeth: many runs and branches */
        b.fillRect(4 * t + 2, 10, 4 * t + 3, 190, 1);
    b.fillRect(2, 190, 240, 195, 1);
    b.drawLine(2, 10, 240, 150, 1);
    VrMoverWindow w{0, 0, 259, 199};
    Seeds seeds;
    seeds.add(2, 10);
    VrMoverSeeds record = seeds.record(w);
    Bitmap moved = componentsAt(b, clipped(w, b), seeds.pairs);
    enum Form { erase, destination, writeBack };
    for (Form form : {erase, destination, writeBack}) {
        SCOPED_TRACE(int(form));
        long needed = 0;
        bool unwound = false;
        for (long n = 0; n == 0 || n <= needed; n++) {
            SCOPED_TRACE(n);
            scFreeMoveState();
            refmodel::PicturePtr p(refmodel::toPicture(b));
            refmodel::PicturePtr d(refmodel::whitePicture(b.rows, b.columns));
            VrRaster* raster = form == writeBack ? VrRasterCreate(200, 260) : nullptr;
            /* the raster's runs will need a chunk of their own, which can fail */
            ZEL_mallocOGMM(uint32_t(vrState.pool.end - vrState.pool.next));
            long heaps = heapLiveHeaps(), blocks = heapLiveBlocks(rastHeap);
            heapResetAllocCount();
            heapFailAfter(n, 1); /* this one and every one after it */
            int32_t result = -1;
            try {
                result = PickAndMoveObject(p.get(), form == destination ? d.get() : nullptr, &w, 0,
                                           &record, raster, 0, form == writeBack);
            } catch (const VrFailure& failure) {
                EXPECT_EQ(failure.code, VR_ERR_MEMORY);
                raster = nullptr; /* it freed itself */
                unwound = true;
            }
            heapFailAfter(0);
            if (n == 0) needed = heapAllocCount();
            if (result == 1) {
                EXPECT_TRUE(refmodel::samePixels(p.get(), form == writeBack ? b : minus(b, moved)));
                if (form == destination) {
                    EXPECT_TRUE(refmodel::samePixels(d.get(), moved));
                }
                if (form == writeBack) {
                    EXPECT_EQ(bitmapOfRaster(raster, 200, 260, 0), moved);
                }
            } else {
                ASSERT_NE(n, 0);
                EXPECT_TRUE(refmodel::samePixels(p.get(), b)) << "the source as it was";
            }
            VrRasterFree(raster);
            scFreeMoveState();
            EXPECT_EQ(heapLiveHeaps(), heaps);
            EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
        }
        EXPECT_GT(needed, 2);
        EXPECT_EQ(unwound, form == writeBack) << "only a raster unwinds";
    }
}

TEST_F(Move, RefusedMoves) {
    Bitmap b = art({"##.", "##.", "..."});
    refmodel::PicturePtr p(refmodel::toPicture(b));
    refmodel::PicturePtr small(refmodel::whitePicture(2, 3));
    VrMoverWindow w{0, 0, 2, 2};
    Seeds seeds;
    seeds.add(0, 0);
    VrMoverSeeds record = seeds.record(w);
    VrMoverSeeds noPoints{w, 1, nullptr}, negative{w, -1, nullptr};
    VrRaster* raster = VrRasterCreate(3, 3);
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        int32_t code;
    } cases[] = {
        {"no source",
         [&] { return PickAndMoveObject(nullptr, nullptr, &w, 0, &record, nullptr, 0, 0); },
         RAST_ERR_IMAGE},
        {"no window",
         [&] { return PickAndMoveObject(p.get(), nullptr, nullptr, 0, &record, nullptr, 0, 0); },
         RAST_ERR_NULL},
        {"no seeds",
         [&] { return PickAndMoveObject(p.get(), nullptr, &w, 0, nullptr, nullptr, 0, 0); },
         RAST_ERR_NULL},
        {"no seed points",
         [&] { return PickAndMoveObject(p.get(), nullptr, &w, 0, &noPoints, nullptr, 0, 0); },
         RAST_ERR_NULL},
        {"a negative count",
         [&] { return PickAndMoveObject(p.get(), nullptr, &w, 0, &negative, nullptr, 0, 0); },
         RAST_ERR_NULL},
        {"into itself",
         [&] { return PickAndMoveObject(p.get(), p.get(), &w, 0, &record, nullptr, 0, 0); },
         RAST_ERR_RANGE},
        {"a destination smaller than the window",
         [&] { return PickAndMoveObject(p.get(), small.get(), &w, 0, &record, nullptr, 0, 0); },
         RAST_ERR_RANGE},
        {"raster rows below 0",
         [&] { return PickAndMoveObject(p.get(), nullptr, &w, 0, &record, raster, 1, 1); },
         RAST_ERR_RANGE},
        {"raster rows past 16 bits",
         [&] { return PickAndMoveObject(p.get(), nullptr, &w, 0, &record, raster, -70000, 0); },
         RAST_ERR_RANGE},
        {"a raster too small",
         [&] { return PickAndMoveObject(p.get(), nullptr, &w, 0, &record, raster, -2, 0); },
         RAST_ERR_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rastClearError();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(rastErrorCode, c.code);
        EXPECT_TRUE(refmodel::samePixels(p.get(), b));
    }
    VrRasterFree(raster);
}

/* The row buffers follow the widest window: a wide picture after a narrow one. */
TEST_F(Move, BuffersGrowForWiderPictures) {
    for (int columns : {40, 5000, 70}) {
        SCOPED_TRACE(columns);
        Bitmap b(3, columns);
        for (int x = 0; x < columns; x += 2)
            b.set(x, 1, 1);
        b.fillRect(0, 2, columns - 1, 2, 1);
        refmodel::PicturePtr p(refmodel::toPicture(b));
        VrMoverWindow w{0, 0, columns - 1, 2};
        Seeds seeds;
        seeds.add(columns - 1, 2);
        VrMoverSeeds record = seeds.record(w);
        ASSERT_EQ(PickAndMoveObject(p.get(), nullptr, &w, 0, &record, nullptr, 0, 0), 1);
        EXPECT_TRUE(refmodel::samePixels(p.get(), Bitmap(3, columns)));
        EXPECT_GE(tidyState.move.capacity, columns);
    }
}

/* The mover's state lives from one engine call to the next, while each call's work heap goes
 * with the call: nothing of the state may live in it. */
TEST(MoveAcrossCalls, TheStateOutlivesTheWorkHeap) {
    tidyResetState();
    for (int columns : {300, 40, 900}) {
        SCOPED_TRACE(columns);
        WorkHeapScope call;
        ASSERT_TRUE(call.held());
        Bitmap b(4, columns);
        b.fillRect(0, 1, columns - 1, 2, 1);
        refmodel::PicturePtr p(refmodel::toPicture(b));
        VrMoverWindow w{0, 0, columns - 1, 3};
        Seeds seeds;
        seeds.add(columns / 2, 1);
        VrMoverSeeds record = seeds.record(w);
        ASSERT_EQ(PickAndMoveObject(p.get(), nullptr, &w, 0, &record, nullptr, 0, 0), 1);
        EXPECT_TRUE(refmodel::samePixels(p.get(), Bitmap(4, columns)));
    }
    tidyResetState();
}

/* The vectoriser frames a picture's object through the mover lent to it (as the engine does
 * when it starts). */
TEST_F(Move, TheVectoriserFramesThroughTheLentMover) {
    Bitmap b = art({"..........", ".###...#..", ".#.#..###.", ".###...#..", "....#....."});
    refmodel::PicturePtr p(refmodel::toPicture(b));
    EXPECT_EQ(VrSetObjectMover(nullptr), nullptr);
    VrSetObjectMover(PickAndMoveObject);
    VrFrame* f = scFrameCreator(p.get(), 1, 1, 8, 4, 9, 1);
    ASSERT_TRUE(f);
    Bitmap framed(b.rows, b.columns);
    int y = f->ymin;
    for (const VrFrameRow* row = f->firstRow; row; row = row->next, y++)
        for (int i = 0; i < row->runCount; i++)
            framed.fillRect(row->runs[i].first, y, row->runs[i].first + row->runs[i].length - 1, y,
                            1);
    EXPECT_EQ(framed, art({"..........", ".###......", ".#.#......", ".###......", "....#....."}));
    EXPECT_TRUE(refmodel::samePixels(p.get(), b)) << "the picture is left as it was";
    VrFrameFree(f);
    /* a reset of the vectoriser takes the mover away */
    vrResetState();
    EXPECT_EQ(VrSetObjectMover(nullptr), nullptr);
    ASSERT_EQ(ZEL_initOGMMPool(), 1);
}

TEST(TurnObject, SwapsTheFieldsBothWays) {
    ScObject o{};
    o.xmin = 1, o.ymin = 2, o.xmax = 10, o.ymax = 5, o.width = 10, o.height = 4;
    EXPECT_EQ(scTurnObject(&o), 1);
    EXPECT_EQ(std::make_tuple(o.xmin, o.ymin, o.xmax, o.ymax, o.width, o.height, int(o.turned)),
              std::make_tuple(2, 1, 5, 10, 4, 10, 1));
    EXPECT_EQ(scTurnObject(&o), 0);
    EXPECT_EQ(std::make_tuple(o.xmin, o.ymin, o.xmax, o.ymax, o.width, o.height, int(o.turned)),
              std::make_tuple(1, 2, 10, 5, 10, 4, 0));
    EXPECT_EQ(scTurnObject(nullptr), 0);
}

} // namespace
} // namespace tidy
