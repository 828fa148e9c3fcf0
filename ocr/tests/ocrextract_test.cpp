/* Cutting characters out of a picture: the visiting order of tiles, 8-connectivity, the
 * generations of the flood, the margin, and a flat-bitmap labelling of seeded random pictures;
 * and the split of touching characters with its size limits. */
#include "enginetest.h"

#include <algorithm>
#include <deque>
#include <map>

namespace {

using refmodel::ErrorLog;

using Extract = OcrEngineTest;

struct CharList {
    OcrCharacter* first = nullptr;
    ~CharList() { ocrFreeCharacters(first); }
    std::vector<const OcrCharacter*> items() const {
        std::vector<const OcrCharacter*> v;
        for (const OcrCharacter* c = first; c; c = c->next)
            v.push_back(c);
        return v;
    }
};

std::vector<std::pair<int, int>> pointsOf(const OcrCharacter* c) {
    std::vector<std::pair<int, int>> v;
    const OcrPoint* points = ocrCharacterPoints(c);
    if (!points) ADD_FAILURE() << "no points";
    for (int i = 0; points && i < c->numPoints; i++)
        v.push_back({int(points[i].x), int(points[i].y)});
    return v;
}

int extract(TPicture* p, CharList* list) {
    RastGC gc = {1, 0, 1};
    return ocrExtractCharacters(p, &gc, &list->first);
}

/* A pixel late in the first tile's rows comes before an earlier row of the tile to its right:
 * the order is by tile, not by picture row; a diagonal pair is one character. */
TEST_F(Extract, CharactersComeInTileOrderAndTouchAtCorners) {
    Bitmap b(80, 80);
    b.set(40, 3, 1);               /* tile row 0, tile column 1 */
    b.set(3, 40, 1);               /* tile row 1, tile column 0 */
    b.drawLine(10, 10, 12, 12, 1); /* corners only */
    b.drawLine(20, 31, 35, 31, 1); /* starts in tile (0, 0) at its last row */
    PicturePtr p(refmodel::toPicture(b));
    CharList list;
    ASSERT_EQ(extract(p.get(), &list), 1);
    auto items = list.items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(pointsOf(items[0]), (std::vector<std::pair<int, int>>{{10, 10}, {11, 11}, {12, 12}}));
    EXPECT_EQ(items[1]->numPoints, 16);
    EXPECT_EQ(pointsOf(items[1])[0], (std::pair<int, int>{20, 31}));
    EXPECT_EQ(pointsOf(items[2]), (std::vector<std::pair<int, int>>{{40, 3}}));
    EXPECT_EQ(pointsOf(items[3]), (std::vector<std::pair<int, int>>{{3, 40}}));
    EXPECT_TRUE(refmodel::samePixels(p.get(), Bitmap(80, 80))) << "the picture is consumed";
}

/* The reference: 8-connected components by breadth-first search on a flat bitmap, each with
 * the search distance of every pixel from the component's first pixel in tile order. */
struct RefComponent {
    std::pair<int, int> first;
    std::map<std::pair<int, int>, int> distance;
};

std::vector<RefComponent> refComponents(const Bitmap& b) {
    std::vector<RefComponent> out;
    Bitmap seen(b.rows, b.columns);
    int tileRows = (b.rows + 31) / 32, tileCols = (b.columns + 31) / 32;
    for (int tr = 0; tr < tileRows; tr++)
        for (int tc = 0; tc < tileCols; tc++)
            for (int y = tr * 32; y < std::min(b.rows, tr * 32 + 32); y++)
                for (int x = tc * 32; x < std::min(b.columns, tc * 32 + 32); x++) {
                    if (!b.get(x, y) || seen.get(x, y)) continue;
                    RefComponent c{{x, y}, {}};
                    std::deque<std::pair<int, int>> queue{{x, y}};
                    seen.set(x, y, 1);
                    c.distance[{x, y}] = 0;
                    while (!queue.empty()) {
                        auto [px, py] = queue.front();
                        queue.pop_front();
                        for (int dy = -1; dy <= 1; dy++)
                            for (int dx = -1; dx <= 1; dx++) {
                                int nx = px + dx, ny = py + dy;
                                if (nx < 0 || ny < 0 || nx >= b.columns || ny >= b.rows ||
                                    !b.get(nx, ny) || seen.get(nx, ny))
                                    continue;
                                seen.set(nx, ny, 1);
                                c.distance[{nx, ny}] = c.distance[{px, py}] + 1;
                                queue.push_back({nx, ny});
                            }
                    }
                    out.push_back(std::move(c));
                }
    return out;
}

/* Random pictures of awkward sizes, with bits set in the margin beyond the last column and
 * row: the characters, their order and the generations of their points match the reference. */
TEST_F(Extract, RandomPicturesMatchAFlatLabelling) {
    const refmodel::Size sizes[] = {{1, 1}, {1, 33}, {33, 1}, {31, 65}, {70, 97}, {96, 64}};
    uint32_t seed = 11;
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.rows << "x" << s.columns);
        Bitmap b = refmodel::randomBitmap(s.rows, s.columns, seed++);
        std::vector<RefComponent> ref = refComponents(b);
        PicturePtr p(refmodel::markedPicture(b, seed));
        CharList list;
        ASSERT_EQ(extract(p.get(), &list), 1);
        auto items = list.items();
        ASSERT_EQ(items.size(), ref.size());
        for (size_t i = 0; i < ref.size(); i++) {
            auto pts = pointsOf(items[i]);
            ASSERT_EQ(pts.size(), ref[i].distance.size()) << "character " << i;
            ASSERT_EQ(pts[0], ref[i].first) << "character " << i;
            int last = 0;
            for (const auto& pt : pts) {
                auto it = ref[i].distance.find(pt);
                ASSERT_NE(it, ref[i].distance.end()) << pt.first << "," << pt.second;
                ASSERT_GE(it->second, last) << "a later generation came first";
                last = it->second;
            }
        }
        EXPECT_TRUE(refmodel::samePixels(p.get(), Bitmap(s.rows, s.columns)));
    }
}

/* A whole black tile is cut as one character of 1024 points. */
TEST_F(Extract, ABlackTileIsOneCharacter) {
    Bitmap b(64, 64);
    b.fillRect(32, 0, 63, 31, 1);
    PicturePtr p(refmodel::toPicture(b));
    ASSERT_TRUE(SlotIsBlack(p->rowTable[0][1]));
    CharList list;
    ASSERT_EQ(extract(p.get(), &list), 1);
    ASSERT_EQ(list.items().size(), 1u);
    EXPECT_EQ(list.first->numPoints, 1024);
    EXPECT_TRUE(refmodel::samePixels(p.get(), Bitmap(64, 64)));
}

/* A cut that runs out of memory at any of its allocations loses no pixel: what it cut is in
 * the list and white in the picture, the rest (the character it could not finish too) is
 * still in the picture; the error is the engine's own. */
TEST_F(Extract, OutOfMemoryKeepsEveryPixelInTheListOrThePicture) {
    Bitmap b = refmodel::randomBitmap(70, 97, 5);
    for (long n = 1;; n++) {
        SCOPED_TRACE(testing::Message() << "failing allocation " << n);
        PicturePtr p(refmodel::toPicture(b));
        CharList list;
        ErrorLog log;
        heapFailAfter(n);
        int ok = extract(p.get(), &list);
        heapFailAfter(0);
        Bitmap rest = refmodel::fromPicture(p.get());
        long cut = 0;
        for (const OcrCharacter* c : list.items())
            for (auto [x, y] : pointsOf(c)) {
                ASSERT_TRUE(b.get(x, y));
                ASSERT_FALSE(rest.get(x, y)) << "a cut pixel is still black";
                rest.set(x, y, 1);
                cut++;
            }
        for (int y = 0; y < b.rows; y++)
            for (int x = 0; x < b.columns; x++)
                ASSERT_EQ(rest.get(x, y), b.get(x, y)) << x << "," << y;
        if (ok) {
            EXPECT_TRUE(refmodel::samePixels(p.get(), Bitmap(b.rows, b.columns)));
            EXPECT_GT(n, 3) << "the copy, the queue, and a character's two records";
            break;
        }
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().code, RAST_ERR_ROLLBACK);
        EXPECT_LT(cut, b.count());
    }
}

/* A cut character holds runs; its points are made when first asked for and kept.  Without
 * room for them (the points or the copy of its box) the engine's error is reported, nothing
 * is kept, and a later call makes them. */
TEST_F(Extract, PointsAreMadeOnceWhenAskedFor) {
    Bitmap b(40, 70);
    b.drawLine(3, 5, 60, 30, 1);
    PicturePtr p(refmodel::toPicture(b));
    CharList list;
    ASSERT_EQ(extract(p.get(), &list), 1);
    ASSERT_EQ(list.items().size(), 1u);
    const OcrCharacter* c = list.first;
    EXPECT_EQ(c->points, nullptr);
    EXPECT_EQ(c->numPoints, b.count());
    for (long n : {1, 2}) {
        ErrorLog log;
        heapFailAfter(n);
        EXPECT_EQ(ocrCharacterPoints(c), nullptr) << "failing allocation " << n;
        heapFailAfter(0);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().name, "ERROR: Can't allocate new point list");
        EXPECT_EQ(c->points, nullptr);
    }
    const OcrPoint* points = ocrCharacterPoints(c);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(ocrCharacterPoints(c), points) << "made once";
    EXPECT_EQ(points[0].x, 3);
    EXPECT_EQ(points[0].y, 5);
}

TEST_F(Extract, ANullPictureOrAForeignInkIsRefused) {
    CharList list;
    {
        ErrorLog log;
        RastGC gc = {1, 0, 1};
        EXPECT_EQ(ocrExtractCharacters(nullptr, &gc, &list.first), 0);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().code, 7);
        EXPECT_EQ(log.last().name, "ERROR: Null image handle");
        EXPECT_EQ(rastErrorCode, 7);
    }
    {
        ErrorLog log;
        PicturePtr p = refmodel::whitePicture(8, 8);
        RastGC gc = {2, 0, 1};
        EXPECT_EQ(ocrExtractCharacters(p.get(), &gc, &list.first), 0);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().code, 5);
        EXPECT_EQ(log.last().name, "ERROR: GC color out of range");
    }
    EXPECT_EQ(list.first, nullptr);
}

/* ---- the split of touching characters ---- */

class Split : public OcrEngineTest {
  protected:
    void SetUp() override {
        OcrEngineTest::SetUp();
        std::string text;
        for (int g = 0; g < GLYPH_COUNT; g++)
            text += srfRecord(*glyphImage(Glyph(g)), glyphName(Glyph(g)));
        ASSERT_EQ(ocrTouchInit(nullptr, textFile(text).c_str()), 0);
        ASSERT_EQ(ocrState.touchLoaded, 1);
    }
    void TearDown() override {
        EXPECT_EQ(ocrTouchInit(nullptr, nullptr), 1);
        EXPECT_EQ(ocrState.touchLoaded, 0);
        EXPECT_EQ(ocrState.image, nullptr);
        OcrEngineTest::TearDown();
    }
    /* The characters the split leaves of a picture of b. */
    static std::vector<std::vector<std::pair<int, int>>> split(const Bitmap& b, int32_t minSize,
                                                               int32_t maxSize) {
        PicturePtr p(refmodel::toPicture(b));
        CharList list;
        EXPECT_EQ(extract(p.get(), &list), 1);
        EXPECT_EQ(ocrSplitTouching(&list.first, minSize, maxSize), 1);
        std::vector<std::vector<std::pair<int, int>>> out;
        for (const OcrCharacter* c : list.items())
            out.push_back(pointsOf(c));
        return out;
    }
};

/* Two glyphs drawn against each other are one character; the split cuts them at the join
 * into pieces in left-to-right order that together hold every point, each with its centre. */
TEST_F(Split, TouchingGlyphsBecomeTwoCharacters) {
    Bitmap b = glyphLine("OT", 0);
    auto pieces = split(b, 0, 500);
    ASSERT_EQ(pieces.size(), 2u);
    size_t total = pieces[0].size() + pieces[1].size();
    EXPECT_EQ(long(total), b.count());
    int maxLeft = 0, minRight = 1 << 20;
    for (auto& pt : pieces[0])
        maxLeft = std::max(maxLeft, pt.first);
    for (auto& pt : pieces[1])
        minRight = std::min(minRight, pt.first);
    EXPECT_LT(maxLeft, minRight);
    EXPECT_NEAR(minRight, 4 + kGlyphWidth, 2);
}

/* A character is a candidate only when its size lies in [min, max] and is 5 or more.  One
 * wider than 200 or higher than 70 pixels (large text at a fine resolution, a long run of
 * touching glyphs) is drawn into the matcher's image scaled down and cut all the same. */
TEST_F(Split, CandidatesStayWithinTheLimits) {
    struct Case {
        const char* name;
        Bitmap picture;
        int32_t minSize, maxSize;
        size_t characters;
    };
    Bitmap wide = glyphLine(std::string(17, 'O'), 0, 40, 240); /* 204 pixels wide */
    Bitmap narrower = glyphLine(std::string(16, 'O'), 0, 40, 240);
    const Bitmap small = glyphLine("OT", 0, 40, 64);
    Bitmap tall(160, 256); /* the two glyphs four times as large: more than 70 rows */
    for (int y = 0; y < tall.rows; y++)
        for (int x = 0; x < tall.columns; x++)
            tall.set(x, y, small.get(x / 4, y / 4));
    Bitmap tiny(16, 16);
    tiny.fillRect(2, 2, 6, 3, 1); /* size 4 */
    const Case cases[] = {
        {"below min", glyphLine("OT", 0), 24, 500, 1},
        {"above max", glyphLine("OT", 0), 0, 22, 1},
        {"in range", glyphLine("OT", 0), 23, 23, 2},
        {"200 wide", wide, 0, 500, 17},
        {"199 wide", narrower, 0, 500, 0},
        {"70 high", tall, 0, 500, 2},
        {"size 4", tiny, 0, 500, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pieces = split(c.picture, c.minSize, c.maxSize);
        if (c.characters == 0)
            EXPECT_GT(pieces.size(), 1u);
        else
            EXPECT_EQ(pieces.size(), c.characters);
    }
}

/* The reader's answers pass through; a file that cannot be read leaves the split as it was. */
TEST_F(Split, TouchInitAnswersTheReader) {
    EXPECT_EQ(ocrTouchInit(nullptr, path("missing.srf").c_str()), REF_READ_NO_FILE);
    EXPECT_EQ(ocrState.touchLoaded, 1);
    EXPECT_EQ(ocrTouchInit("", ""), 1);
    EXPECT_EQ(ocrState.touchLoaded, 0);
    EXPECT_EQ(ocrTouchInit(nullptr, path("missing.srf").c_str()), REF_READ_NO_FILE);
    EXPECT_EQ(ocrState.touchLoaded, 0);
}

/* Joining the pieces of a glyph a flipped pixel broke: drawn rows of a 20-pixel-high row of
 * text ('#' black), and how many characters they make after the join; upright, and turned a
 * quarter for a search at every orientation (rows then run down the picture, and no dot is
 * joined, above or below). */
struct JoinCase {
    const char* name;
    std::vector<const char*> rows;
    size_t characters;
    size_t turnedCharacters = 0; /* 0: as upright */
};

std::vector<const char*> stroke(int gapRow, const char* ink, const char* gap) {
    std::vector<const char*> rows(20, ink);
    if (gapRow >= 0) rows[size_t(gapRow)] = gap;
    return rows;
}

TEST_F(Extract, PiecesOfABrokenGlyphAreJoinedAndPunctuationStays) {
    std::vector<const char*> iDot = stroke(-1, "..#..", "");
    iDot[0] = iDot[3] = ".....", iDot[1] = iDot[2] = "..##.";
    std::vector<const char*> period = stroke(-1, "#....", "");
    period[18] = period[19] = "#.##.";
    std::vector<const char*> hyphen = stroke(-1, "#..........#", "");
    hyphen[9] = hyphen[10] = "#.########.#";
    std::vector<const char*> crossbar = stroke(-1, "...#......", "");
    crossbar[0] = "######.###";
    std::vector<const char*> diagonal;
    static const char* const diag[] = {"#.........", ".#........", ".#........", "..#.......",
                                       "..#.......", "...#......", "...#......", "....#.....",
                                       "....#.....", ".....#....", "..........", "......#...",
                                       "......#...", ".......#..", ".......#..", "........#.",
                                       "........#.", ".........#", ".........#", ".........#"};
    diagonal.assign(std::begin(diag), std::end(diag));
    const JoinCase cases[] = {
        {"a stroke broken by one pixel", stroke(9, ".#.", "..."), 1},
        {"a diagonal broken by one pixel", diagonal, 1},
        {"a crossbar broken near its end", crossbar, 1},
        /* upright, pieces above one another that share columns and fit the row's cell are
         * one glyph (a typewriter's hairline on a fax); turned, the up is not known */
        {"a stroke with a gap of two pixels",
         [] {
             auto r = stroke(9, ".#.", "...");
             r[10] = "...";
             return r;
         }(),
         1, 2},
        /* the joint box of a glyph over the glyph of the next row is no cell of either */
        {"glyphs of two rows over one another",
         [] {
             std::vector<const char*> r(31, ".###.");
             for (size_t y = 13; y < 18; y++)
                 r[y] = ".....";
             return r;
         }(),
         2},
        {"two strokes a pixel apart side by side", stroke(-1, "##.##", ""), 2},
        {"a period after a letter", period, 2},
        {"an i-dot above its stem", iDot, 2},
        {"a hyphen between two letters", hyphen, 3},
    };
    for (const JoinCase& c : cases)
        for (bool turned : {false, true}) {
            SCOPED_TRACE(turned ? "turned" : "upright");
            Bitmap b(40, 40);
            for (size_t y = 0; y < c.rows.size(); y++)
                for (size_t x = 0; c.rows[y][x]; x++)
                    if (c.rows[y][x] == '#') {
                        if (turned)
                            b.set(int(y) + 5, 34 - int(x), 1);
                        else
                            b.set(int(x) + 5, int(y) + 5, 1);
                    }
            PicturePtr p(refmodel::toPicture(b));
            CharList list;
            ASSERT_EQ(extract(p.get(), &list), 1) << c.name;
            int ink = 0;
            for (const OcrCharacter* ch : list.items())
                ink += ch->numPoints;
            ASSERT_EQ(ocrJoinBroken(&list.first, 400, !turned), 1) << c.name;
            auto items = list.items();
            EXPECT_EQ(items.size(),
                      turned && c.turnedCharacters ? c.turnedCharacters : c.characters)
                << c.name;
            for (const OcrCharacter* ch : items)
                ink -= ch->numPoints;
            EXPECT_EQ(ink, 0) << c.name << ": no pixel lost or doubled";
        }
}
} // namespace
