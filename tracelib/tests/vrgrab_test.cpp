/*
 * vrgrab_test.cpp - the object grabber and the size filter: labelling cases, strips, an
 * independent labelling on seeded random pages, the picture and file sources, illegal input,
 * out of memory, and the noise and small windows.
 */
#include <unistd.h>

#include <cstdio>

#include "rastio.h"
#include "skeltest.h"

namespace {

using skel::art;
using skel::Bitmap;

class VrGrabTest : public VrSkelTest {};

// Holds one strip of a grabbed object as plain values, so that expected strips can be written as
// literals and compared whole. Both rows are inclusive and there is one run per row, so {0, 2,
// ...} carries three runs.
struct Strip {
    int firstRow, lastRow;
    std::vector<std::pair<int, int>> runs; /* (first, length) */
    bool operator==(const Strip&) const = default;
};

// Flattens an object's chain of strips, and each strip's chain of blocks, into vectors in list
// order, and checks the block links on the way. A bad link is recorded as a failure but does not
// stop the walk, so the caller still gets the runs to compare.
std::vector<Strip> stripsOf(const VrGrabbedObject* o) {
    std::vector<Strip> out;
    for (const VrObjectStrip* s = o->firstStrip; s; s = s->next) {
        Strip st{s->firstRow, s->lastRow, {}};
        // Trails the loop by one block. It is null at the first block, whose prev must therefore
        // be null too.
        const VrStripBlock* last = nullptr;
        for (const VrStripBlock* b = s->firstBlock; b; last = b, b = b->next) {
            EXPECT_EQ(b->prev, last);
            // A pair of length 0 is an unused slot of the block, not a run. A strip of 19 runs has
            // 17 such slots in its second block, and they must not reach the result.
            for (const auto& run : b->runs)
                if (run[1]) st.runs.push_back({run[0], run[1]});
        }
        // The loop has left last at the end of the chain, which is where currentBlock has to
        // point.
        EXPECT_EQ(s->currentBlock, last);
        out.push_back(st);
    }
    return out;
}

// Checks each small drawing twice: against counts worked out by hand, and against the labelling of
// skel::components. Runs join when they touch at least by a corner. A run over columns 0 to 4
// joins one starting at column 5 in the next row, but not one starting at column 6.
TEST_F(VrGrabTest, LabellingCases) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int objects;
        // The order matters, since the vectors are compared whole: the ring of 16 pixels (5 + 2 +
        // 2 + 2 + 5) comes before the dot it encloses.
        std::vector<int> pixels; /* per object, in list order */
    } cases[] = {
        {"diagonal contact joins", {"#####.....", ".....#####"}, 1, {10}},
        {"a two-column gap does not", {"#####......", "......####."}, 2, {5, 4}},
        {"a one-column gap does", {"#####......", ".....#####."}, 1, {10}},
        {"an empty row separates", {"###", "...", "###"}, 2, {3, 3}},
        {"U shape merges", {"#...#", "#...#", "#####"}, 1, {9}},
        {"W shape merges three arms", {"#.#.#", "#.#.#", "#####"}, 1, {11}},
        {"nested ring and dot", {"#####", "#...#", "#.#.#", "#...#", "#####"}, 2, {16, 1}},
        {"all white", {".....", "....."}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = art(c.rows);
        VrGrabSet* set = skel::grabBitmap(b, 300);
        // A page without black pixels gives a null set, not an empty one, so nothing below may be
        // read for that case.
        if (c.objects == 0) {
            EXPECT_EQ(set, nullptr);
            continue;
        }
        ASSERT_NE(set, nullptr);
        // The stored count and the real length of the list are checked apart, because a merge of
        // two objects has to keep them in step.
        EXPECT_EQ(set->count, c.objects);
        EXPECT_EQ(skel::listLength(set->objects), c.objects);
        std::vector<int> pixels;
        for (const VrGrabbedObject* o = set->objects; o; o = o->next)
            pixels.push_back(o->pixelCount);
        EXPECT_EQ(pixels, c.pixels);
        // Both labellings are compared index by index, so they must agree on the order of the
        // objects as well as on the objects themselves.
        std::vector<skel::Component> ours = skel::objectsOf(set), ref = skel::components(b);
        ASSERT_EQ(ours.size(), ref.size());
        for (size_t k = 0; k < ref.size(); k++)
            EXPECT_EQ(ours[k].key(), ref[k].key());
        EXPECT_EQ(set->resolution, 300);
        EXPECT_EQ(set->second, nullptr);
        EXPECT_EQ(set->readyFrame, nullptr);
    }
}

/* Which strip a run goes into: the merged U keeps both arms' strips, a run under two arms of
 * one object continues the left arm and ends the right one, and a fork starts a new strip. */
TEST_F(VrGrabTest, StripsFollowTheRules) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        // Given in list order, which goes by the arms and not by the starting row: in the last
        // case the left arm begins in row 1 and still stands before the right arm, which begins in
        // row 0.
        std::vector<Strip> strips;
    } cases[] = {
        {"U: the left arm takes the bottom, the right arm's strip follows",
         {"#...#", "#...#", "#####"},
         {{0, 2, {{0, 1}, {0, 1}, {0, 5}}}, {0, 1, {{4, 1}, {4, 1}}}}},
        {"fork below, then a run under both arms",
         {"#####", "#...#", "#####"},
         {{0, 2, {{0, 5}, {0, 1}, {0, 5}}}, {1, 1, {{4, 1}}}}},
        {"the left arm started later still receives the merge",
         {"...#", "#..#", "####"},
         {{1, 2, {{0, 1}, {0, 4}}}, {0, 1, {{3, 1}, {3, 1}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bitmap is a temporary that is gone after this statement, so the strips read below
        // have to live in the set itself.
        VrGrabSet* set = skel::grabBitmap(art(c.rows));
        ASSERT_TRUE(set && set->count == 1);
        EXPECT_EQ(stripsOf(set->objects), c.strips);
    }
}

/* A strip fills blocks of 18 runs and chains the next; the unused pairs stay 0. */
TEST_F(VrGrabTest, StripBlocksHoldEighteenRuns) {
    // The row counts lie on both sides of a block's end: 17, 18 and 19 around the first, 36 and 37
    // around the second.
    for (int rows : {1, 17, 18, 19, 36, 37, 40}) {
        SCOPED_TRACE(rows);
        Bitmap b(rows, 3);
        // Fills the middle column of three, which gives one run of length 1 in each row and so a
        // single strip with as many runs as there are rows.
        b.fillRect(1, 0, 1, rows - 1, 1);
        VrGrabSet* set = skel::grabBitmap(b);
        ASSERT_TRUE(set && set->count == 1);
        const VrObjectStrip* s = set->objects->firstStrip;
        ASSERT_TRUE(s && !s->next);
        int blocks = 0;
        for (const VrStripBlock* blk = s->firstBlock; blk; blk = blk->next)
            blocks++;
        // Rounds up: 18 rows give 35 / 18 = 1 block, 19 give 36 / 18 = 2, and 37 give 54 / 18 = 3.
        EXPECT_EQ(blocks, (rows + 17) / 18);
        EXPECT_EQ(s->currentBlock->runs[(rows - 1) % 18][1], 1);
        // A full last block has no unused pair, and the index would wrap round to pair 0, which
        // holds a run. With 19 rows the last run is pair 0 of the second block and pair 1 must be
        // 0.
        if (rows % 18) {
            EXPECT_EQ(s->currentBlock->runs[rows % 18][1], 0);
        }
        EXPECT_EQ(stripsOf(set->objects)[0].runs.size(), static_cast<size_t>(rows));
    }
}

/* Seeded random pages: the objects are exactly the components of an independent labelling,
 * pixel for pixel, and every strip is a chain of 8-connected runs, one per row. */
TEST_F(VrGrabTest, RandomPagesMatchAnIndependentLabelling) {
    for (uint32_t seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Sizes start at 1, so pages of a single row or column are possible. The generator is
        // seeded with the loop's number, which makes a failing page repeatable from the trace.
        int rows = 1 + (int)(rng() % 150), columns = 1 + (int)(rng() % 200);
        // Odd seeds take randomBitmap and even ones randomBlobs, so both kinds of page get six
        // rounds.
        Bitmap b = seed % 2 ? refmodel::randomBitmap(rows, columns, seed)
                            : skel::randomBlobs(rows, columns, seed, 40);
        VrGrabSet* set = skel::grabBitmap(b);
        std::vector<skel::Component> ref = skel::components(b);
        std::vector<skel::Component> ours = skel::objectsOf(set);
        ASSERT_EQ(ours.size(), ref.size());
        // The set is null when a page has no object, so its count is read only if it exists. The
        // size check above has already covered the blank page.
        if (set) {
            EXPECT_EQ(set->count, static_cast<int>(ref.size()));
        }
        for (size_t k = 0; k < ref.size(); k++) {
            EXPECT_EQ(ours[k].key(), ref[k].key());
            EXPECT_EQ(ours[k].pixels, ref[k].pixels);
        }
        for (const VrGrabbedObject* o = set ? set->objects : nullptr; o; o = o->next)
            for (const Strip& s : stripsOf(o)) {
                // One run per row: a strip over rows 3 to 7 must hold 5 runs. A missing or doubled
                // row would shift the runs after it against their rows.
                ASSERT_EQ(s.runs.size(), static_cast<size_t>(s.lastRow - s.firstRow + 1));
                for (size_t k = 1; k < s.runs.size(); k++) {
                    auto [a, al] = s.runs[k - 1];
                    auto [q, ql] = s.runs[k];
                    // Run ends are exclusive here, so equality means contact by a corner. After
                    // the run (4, 1), the run (0, 4) passes because 0 + 4 >= 4, while (0, 3) would
                    // fail with 3 >= 4.
                    EXPECT_TRUE(q <= a + al && q + ql >= a) << "strip runs not 8-connected";
                }
            }
    }
}

// Feeds rows to the grabber directly, as flat lists of first column and exclusive end column,
// closed by the pair -1, -1. This reaches input that a bitmap could not produce: overlaps, empty
// pairs, wrong bounds and illegal values.
TEST_F(VrGrabTest, RowDataIsTidiedOrRefused) {
    /* Overlapping pairs are merged, empty pairs skipped; adjacent runs stay two runs. */
    skel::BitmapRows tidy({{0, 5, 3, 9, 12, 12, -1, -1}, {5, 7, 7, 9, -1, -1}});
    VrGrabSet* set = VrObjectGrabber(skel::BitmapRows::source, &tidy, 0, 0, 20, 1, 200);
    ASSERT_TRUE(set && set->count == 1);
    // Row 0 merges 0-5 with 3-9 into 9 pixels and skips 12-12. Row 1 adds 2 + 2. Counting the
    // overlap twice would give 11 for row 0.
    EXPECT_EQ(set->objects->pixelCount, 9 + 4);
    // Run 5-7 continues the strip from row 0 and run 7-9, under the same run, starts a second one.
    // Had the two been merged, there would be one strip.
    EXPECT_EQ(stripsOf(set->objects).size(), 2u) << "the two adjacent runs of row 1 stay apart";
    /* More runs than the bounds promise: the tables grow. */
    std::vector<int32_t> comb;
    // Makes 200 runs of one pixel with one white column between neighbours. The same row is given
    // twice, so each run meets only the one straight above it and 200 separate objects come out.
    for (int x = 0; x < 400; x += 2)
        comb.insert(comb.end(), {x, x + 1});
    comb.insert(comb.end(), {-1, -1});
    skel::BitmapRows wide({comb, comb});
    // All four bounds are 0, far less than the 200 runs per row that arrive.
    set = VrObjectGrabber(skel::BitmapRows::source, &wide, 0, 0, 0, 0, 200);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->count, 200);
    /* Reversed bounds are recorded as given and label the same. */
    skel::BitmapRows reversed({{2, 4, -1, -1}});
    set = VrObjectGrabber(skel::BitmapRows::source, &reversed, 10, 10, 0, 0, 200);
    ASSERT_TRUE(set && set->count == 1);
    EXPECT_EQ(set->xmin, 10);
    EXPECT_EQ(set->xmax, 0);
    /* No source and no rows give nothing. */
    EXPECT_EQ(VrObjectGrabber(nullptr, nullptr, 0, 0, 10, 10, 200), nullptr);
    skel::BitmapRows none(std::vector<std::vector<int32_t>>{});
    EXPECT_EQ(VrObjectGrabber(skel::BitmapRows::source, &none, 0, 0, 10, 10, 200), nullptr);

    struct Case {
        const char* name;
        // The pair 0, 0 is refused although 12, 12 above is skipped as empty, because an end
        // column has to be at least 1. Likewise -1 closes a row only when both values of the pair
        // are -1.
        std::vector<int32_t> row;
    } illegal[] = {{"negative first column", {-3, 4, -1, -1}},
                   {"end below 1", {0, 0, -1, -1}},
                   {"pairs out of order", {10, 12, 2, 4, -1, -1}},
                   {"a half end marker", {4, 6, -1, 5, -1, -1}}};
    for (const Case& c : illegal) {
        SCOPED_TRACE(c.name);
        // A legal row comes first, so the error is met when an object is already under
        // construction.
        skel::BitmapRows rows({{1, 3, -1, -1}, c.row});
        expectFatal([&] { VrObjectGrabber(skel::BitmapRows::source, &rows, 0, 0, 20, 1, 200); },
                    VR_ERR_RASTER, "VrObjectGrabber - Indecipherable or illegal raster file");
    }
}

TEST_F(VrGrabTest, PictureSourceGivesTheSameObjects) {
    for (uint32_t seed : {3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        Bitmap b = refmodel::randomBitmap(100 + seed * 17, 150 + seed * 29, seed);
        refmodel::PicturePtr picture(refmodel::toPicture(b));
        // The reference below is made from the plain bitmap, so nothing this call writes into the
        // picture may show up in the objects.
        refmodel::scribbleMargin(picture.get(), seed);
        // The two resolutions differ so that the check below can tell which of them was taken.
        rastSetImageDPI(picture.get(), 300, 400);
        VrGrabSet* set = VrObjectGrabberFromPicture(picture.get());
        ASSERT_TRUE(set);
        EXPECT_EQ(set->resolution, 400) << "the column resolution";
        std::vector<skel::Component> ours = skel::objectsOf(set), ref = skel::components(b);
        ASSERT_EQ(ours.size(), ref.size());
        for (size_t k = 0; k < ref.size(); k++)
            EXPECT_EQ(ours[k].pixels, ref[k].pixels);
        double x0, y0, x1, y1;
        rastGetImageBounds(picture.get(), &x0, &y0, &x1, &y1);
        EXPECT_EQ(std::make_tuple(set->xmin, set->ymin, set->xmax, set->ymax),
                  std::make_tuple((int)x0, (int)y0, (int)x1, (int)y1));
    }
    /* An object far from the top keeps its picture rows. */
    refmodel::PicturePtr picture = refmodel::whitePicture(300, 90);
    // The two pixels touch only by a corner, so they form one object, and its box is inclusive:
    // columns 77 to 78 and rows 250 to 251.
    SetPixelTPicture(picture.get(), 77, 250, 1);
    SetPixelTPicture(picture.get(), 78, 251, 1);
    VrGrabSet* set = VrObjectGrabberFromPicture(picture.get());
    ASSERT_TRUE(set && set->count == 1);
    EXPECT_EQ(std::make_tuple(set->objects->xmin, set->objects->ymin, set->objects->xmax,
                              set->objects->ymax),
              std::make_tuple(77, 250, 78, 251));
    /* Nothing to grab. */
    refmodel::PicturePtr white = refmodel::whitePicture(64, 64);
    EXPECT_EQ(VrObjectGrabberFromPicture(white.get()), nullptr);
    refmodel::PicturePtr thin = refmodel::whitePicture(1, 1);
    EXPECT_EQ(VrObjectGrabberFromPicture(thin.get()), nullptr);
    // A null picture is a fatal error, unlike a white picture or a null row source, which just
    // give a null set.
    expectFatal([] { VrObjectGrabberFromPicture(nullptr); }, VR_ERR_RASTER,
                "VrObjectGrabber - Indecipherable or illegal raster file");
}

/* A file written by the picture core and read back through the raster file library holds the
 * same objects as the picture; its resolution is the file's, or 200 when it has none. */
TEST_F(VrGrabTest, FileSourceGivesTheSameObjectsAsThePicture) {
    Bitmap b = refmodel::randomBitmap(170, 260, 9);
    refmodel::PicturePtr picture(refmodel::toPicture(b));
    // The same picture is written with a resolution and then with 0, the case in which
    // VR_FILE_DEFAULT_DPI has to be used.
    for (double dpi : {300.0, 0.0}) {
        SCOPED_TRACE(dpi);
        rastSetImageDPI(picture.get(), dpi, dpi);
        FILE* f = std::tmpfile();
        ASSERT_TRUE(f);
        ASSERT_EQ(ExportTPicture(f, picture.get(), RIO_FMT_TIFF, nullptr, nullptr, nullptr), 1);
        // The export has moved the file position, and the grabber is to read from the start.
        std::rewind(f);
        VrGrabSet* fromFile = VrObjectGrabberFromFile(f, 0);
        EXPECT_GE(std::ftell(f), 0) << "the file stays open";
        std::fclose(f);
        // Both sets are in use at once from here on, so the second grab must leave the first one
        // intact.
        VrGrabSet* fromPicture = VrObjectGrabberFromPicture(picture.get());
        ASSERT_TRUE(fromFile && fromPicture);
        EXPECT_EQ(fromFile->resolution, dpi == 0 ? VR_FILE_DEFAULT_DPI : dpi);
        // The bounds are the page's size, with the columns first and the far edges exclusive, and
        // not the box around its objects.
        EXPECT_EQ(std::make_tuple(fromFile->xmin, fromFile->ymin, fromFile->xmax, fromFile->ymax),
                  std::make_tuple(0, 0, 260, 170));
        std::vector<skel::Component> a = skel::objectsOf(fromFile),
                                     c = skel::objectsOf(fromPicture);
        ASSERT_EQ(a.size(), c.size());
        for (size_t k = 0; k < a.size(); k++)
            EXPECT_EQ(a[k].pixels, c[k].pixels);
    }
}

/* A file cut inside its header opens no reader; one cut inside its data fails part-way.  Both
 * are illegal files, the FILE stays open and nothing is left in the work heap. */
TEST_F(VrGrabTest, CutFilesAreIllegal) {
    Bitmap b = refmodel::randomBitmap(200, 300, 11);
    refmodel::PicturePtr picture(refmodel::toPicture(b));
    FILE* whole = std::tmpfile();
    ASSERT_EQ(ExportTPicture(whole, picture.get(), RIO_FMT_TIFF, nullptr, nullptr, nullptr), 1);
    // The position after the export is taken as the file's length; the read below asserts that
    // this many bytes are there.
    long size = std::ftell(whole);
    std::vector<char> bytes(static_cast<size_t>(size));
    std::rewind(whole);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), whole), bytes.size());
    std::fclose(whole);
    // Six bytes are less than the 8-byte TIFF header, while half the file reaches past it.
    for (long cut : {6L, size / 2}) {
        SCOPED_TRACE(cut);
        FILE* f = std::tmpfile();
        std::fwrite(bytes.data(), 1, static_cast<size_t>(cut), f);
        std::rewind(f);
        Stream* stream = rioOpenStream(f, "r");
        int status = 0;
        RCB* reader = rioOpenRead(stream, 0, &status, nullptr);
        // Opens the cut file by hand first, to prove that the two lengths really lead to the two
        // different failures: no reader at all, and a reader that fails later.
        EXPECT_EQ(reader != nullptr, cut > 6) << "a reader opens on the file cut in its data";
        if (reader) rioClose(reader);
        rioCloseStream(stream);
        std::rewind(f);
        // Counted after the reader and stream opened by hand are closed, so that a difference
        // afterwards can only come from the failed grab.
        long blocks = heapLiveBlocks(rastHeap);
        expectFatal([&] { VrObjectGrabberFromFile(f, 0); }, VR_ERR_RASTER,
                    "VrObjectGrabber - Indecipherable or illegal raster file");
        EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
        EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0) << "the FILE is still the caller's";
        std::fclose(f);
    }
    expectFatal([] { VrObjectGrabberFromFile(nullptr, 0); }, VR_ERR_RASTER,
                "VrObjectGrabber - Indecipherable or illegal raster file");
}

TEST_F(VrGrabTest, EveryOutOfMemoryIsReportedAndLeavesNothing) {
    Bitmap b = refmodel::randomBitmap(90, 700, 21); /* wide enough for work tables of their own */
    refmodel::PicturePtr picture(refmodel::toPicture(b));
    const std::vector<std::string> grab = {"VrObjectGrabber - Insufficient memory"};
    EXPECT_GT(failEveryAllocation([&] { VrObjectGrabberFromPicture(picture.get()); }, grab), 1);
    FILE* f = std::tmpfile();
    ASSERT_EQ(ExportTPicture(f, picture.get(), RIO_FMT_TIFF, nullptr, nullptr, nullptr), 1);
    EXPECT_GT(failEveryAllocation(
                  [&] {
                      // The rewind belongs inside the repeated action: each attempt has to read
                      // the file from its start, wherever the one before it stopped.
                      std::rewind(f);
                      VrObjectGrabberFromFile(f, 0);
                  },
                  grab),
              1);
    std::fclose(f);
    /* The search's two records: the first, or the second once the first took the room left. */
    for (uint32_t room : {0u, static_cast<uint32_t>((sizeof(VrSearchResult) + 7) / 8 * 8)}) {
        SCOPED_TRACE(room);
        VrGrabSet* set = VrObjectGrabberFromPicture(picture.get());
        // Uses up the pool except for the chosen room. The grab has to come before this, since it
        // needs memory of its own.
        ZEL_mallocOGMM(static_cast<uint32_t>(vrState.pool.end - vrState.pool.next) - room);
        vrRecogParam param{};
        // With the pool used up, a record that does not fit needs the heap, which is now set to
        // fail. It is set back after the check because the next round grabs again.
        heapFailAfter(1, 1);
        expectFatal([&] { VrObjectSearch(set, &param); }, VR_ERR_MEMORY,
                    "vrobjsch - Insufficient memory");
        heapFailAfter(0);
    }
}

// Fills in the two size windows and the destination of small objects; the remaining fields stay
// zero. The casts keep the low 16 bits, so arguments should lie within 0 to 65535.
vrRecogParam searchParams(int noiseMin, int noiseMax, int smallMin, int smallMax, int destination) {
    vrRecogParam p{};
    p.noiseMin = static_cast<uint16_t>(noiseMin);
    p.noiseMax = static_cast<uint16_t>(noiseMax);
    p.smallMin = static_cast<uint16_t>(smallMin);
    p.smallMax = static_cast<uint16_t>(smallMax);
    p.smallDestination = static_cast<uint16_t>(destination);
    return p;
}

/* Objects of the given boxes (width x height, solid), side by side with gaps. */
VrGrabSet* grabBoxes(const std::vector<std::pair<int, int>>& boxes) {
    // Two white columns follow each box, so neighbours cannot join. All boxes start in row 0, and
    // the objects are listed from left to right. Widths 4, 5 and 2 start at columns 0, 6 and 13.
    int columns = 1, rows = 1;
    for (auto [w, h] : boxes)
        columns += w + 2, rows = std::max(rows, h);
    Bitmap b(rows, columns);
    int x = 0;
    for (auto [w, h] : boxes) {
        b.fillRect(x, 0, x + w - 1, h - 1, 1);
        x += w + 2;
    }
    return skel::grabBitmap(b);
}

// Lists the objects' widths, by which the tests below tell them apart. The box is inclusive, hence
// the + 1.
std::vector<int> widthsOf(const VrGrabbedObject* o) {
    std::vector<int> w;
    for (; o; o = o->next)
        w.push_back(o->xmax - o->xmin + 1);
    return w;
}

// Runs the noise window and then the small window over solid boxes. An object goes by its longer
// side: with a noise window up to 4, the 4 x 4 box is dropped, but 5 x 1 and 1 x 5 stay although
// they have fewer pixels.
TEST_F(VrGrabTest, SizeFilterWindows) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> boxes;
        vrRecogParam param;
        // The destination picks the list for small objects: 2 puts them in the small set's
        // objects, 1 in its second list, and 0 deletes them.
        std::vector<int> large, small, aside; /* widths in list order */
        // Not always the length of a list. An object sent to destination 3, or one below the small
        // window's lower bound, is in neither list but still counted, while one deleted by
        // destination 0 is not.
        int smallCount;
    } cases[] = {
        {"front ends: 4 x 4 and 3 pixels go, 5 x 1 stays",
         {{4, 4}, {3, 1}, {5, 1}, {1, 5}, {2, 2}},
         searchParams(0, 4, 0, 0, 2),
         {5, 1},
         {},
         {},
         0},
        {"small set listed", {{20, 10}, {40, 10}}, searchParams(0, 4, 0, 32, 2), {40}, {20}, {}, 1},
        {"small set aside", {{20, 10}, {40, 10}}, searchParams(0, 4, 0, 32, 1), {40}, {}, {20}, 1},
        {"small objects deleted",
         {{20, 10}, {40, 10}},
         searchParams(0, 4, 0, 32, 0),
         {40},
         {},
         {},
         0},
        {"other destinations only leave the set",
         {{20, 10}, {40, 10}},
         searchParams(0, 4, 0, 32, 3),
         {40},
         {},
         {},
         1},
        {"below the noise window's lower bound stays",
         {{2, 2}, {6, 6}},
         searchParams(3, 10, 0, 0, 2),
         {2},
         {},
         {},
         0},
        {"below the small window's lower bound is only taken out",
         {{2, 2}, {20, 10}},
         searchParams(0, 0, 5, 32, 0),
         {},
         {},
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrGrabSet* set = grabBoxes(c.boxes);
        ASSERT_TRUE(set);
        VrSearchResult* r = VrObjectSearch(set, &c.param);
        // The search filters the grabbed set in place and returns that same set as the large one,
        // so set shows the result from here on.
        ASSERT_TRUE(r && r->large == set && r->small);
        EXPECT_EQ(widthsOf(set->objects), c.large);
        EXPECT_EQ(set->count, static_cast<int>(c.large.size()));
        EXPECT_EQ(widthsOf(r->small->objects), c.small);
        EXPECT_EQ(widthsOf(r->small->second), c.aside);
        EXPECT_EQ(r->small->count, c.smallCount);
        // The small set takes over the page bounds of the grabbed set; they are not shrunk to the
        // objects it received.
        EXPECT_EQ(std::make_tuple(r->small->xmin, r->small->xmax, r->small->ymin, r->small->ymax),
                  std::make_tuple(set->xmin, set->xmax, set->ymin, set->ymax));
    }
    /* The specks the noise pass drops keep their boxes with the set (the dash analysis looks
     * for a line's end dot among them); a search again holds only what it dropped itself. */
    {
        VrGrabSet* set = grabBoxes({{4, 4}, {5, 1}, {2, 2}});
        vrRecogParam p = searchParams(0, 4, 0, 0, 2);
        VrObjectSearch(set, &p);
        ASSERT_EQ(set->speckCount, 2);
        std::vector<std::tuple<int, int, int, int>> boxes;
        for (int k = 0; k < set->speckCount; k++) {
            const VrSpeck& b = set->specks[k];
            boxes.emplace_back(b.xmin, b.ymin, b.xmax, b.ymax);
        }
        EXPECT_EQ(boxes,
                  (std::vector<std::tuple<int, int, int, int>>{{0, 0, 3, 3}, {13, 0, 14, 1}}));
        // Only the 5 x 1 box is left and it is over the window, so this search drops nothing. Its
        // empty result replaces the two boxes of the first search.
        VrObjectSearch(set, &p);
        EXPECT_EQ(set->speckCount, 0);
        EXPECT_EQ(set->specks, nullptr);
    }
    /* The result's bounds keep the set's low 16 bits. */
    VrGrabSet* set = grabBoxes({{5, 5}});
    // Values outside 16 bits wrap: 70000 becomes 4464, 135535 becomes 4463 and -1 becomes 65535.
    // The maximum can therefore end up below the minimum.
    set->xmin = 70000, set->xmax = 65535 + 70000, set->ymin = -1;
    vrRecogParam p = searchParams(0, 4, 0, 0, 2);
    VrSearchResult* r = VrObjectSearch(set, &p);
    EXPECT_EQ(r->xmin, 70000u & 0xffff);
    EXPECT_EQ(r->xmax, (65535u + 70000u) & 0xffff);
    EXPECT_EQ(r->ymin, 0xffffu);
    expectFatal([&] { VrObjectSearch(set, nullptr); }, VR_ERR_INTERNAL,
                "VrObjectSearch - no parameters : Internal Error 57");
}

} // namespace
