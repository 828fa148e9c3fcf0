/* The tiled formats one by one: C4 and B4 (header, table forms, uncompressed tiles, resolution
 * and comment rules), FileNET IMG (the tiling of a written file, both variants read from
 * hand-made files with every segment coding, orientation) and the tagged container (read from
 * hand-made files: absent tiles, partial tile columns, units, directory walk, tag tests). */
#include "older_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace older_test;
using ccitt_test::Picture;

namespace {

using TiledFormats = RioTest;

/* Header info handed to a writer (C heap, the writer's caller owns it). */
struct Info {
    char* block = nullptr;
    int64_t size = 0;
    Info(const char* bytes, size_t n) : block(static_cast<char*>(memAlloc(n))), size(int64_t(n)) {
        memcpy(block, bytes, n);
    }
    ~Info() { memFree(block); }
};

WriteResult writeWithInfo(int format, int columns, const Rows& rows, const Info* info,
                          double dpi = 0) {
    WriteResult res;
    FILE* f = tmpfile();
    Stream* s = rioOpenStream(f, "w");
    RCB* rcb = rioOpenWrite(s, columns, int(rows.size()), format, &res.openStatus, nullptr);
    if (rcb) {
        rioSetXResolution(rcb, dpi);
        rioSetYResolution(rcb, dpi);
        if (info) {
            rioSetHeaderInfo(rcb, info->block);
            rioSetHeaderInfoSize(rcb, info->size);
        }
        for (const Row& r : rows) {
            setRow(rcb, r);
            rioWriteRasterSline(rcb);
            rioSwapRasterSlines(rcb);
        }
        res.closeStatus = rioClose(rcb);
    }
    rioCloseStream(s);
    res.bytes = fileBytes(f);
    fclose(f);
    return res;
}

/* ---- C4 and B4 ---- */

/* 1001 columns are 126 bytes a row and read back as 1008 columns; 1000 rows are a band of 512
 * and one of 488; the tiles follow the table back to back. */
TEST_F(TiledFormats, C4HeaderAndTilesOfAWrittenFile) {
    const Rows rows = randomRows(1001, 1000, 3);
    WriteResult w = writePicture(RIO_FMT_C4, 1001, rows, -1, 300.7, 100);
    ASSERT_EQ(w.closeStatus, 0);
    const Bytes& f = w.bytes;
    EXPECT_EQ(le32(f, 0), 128u);
    EXPECT_EQ(le16(f, 4), 1000u);
    EXPECT_EQ(le16(f, 6), 126u);
    EXPECT_EQ(be32(f, 8), 128u + 4 * 4);
    EXPECT_EQ(f[12], 4);
    EXPECT_EQ(be16(f, 28), 1u);
    EXPECT_EQ(f[36], 4);
    EXPECT_EQ(le16(f, 38), 300u);
    size_t end = 144;
    for (const Piece& t : c4Tiles(f))
        end += t.size;
    EXPECT_EQ(end, f.size());
    /* each tile is one G4 picture of 512 columns and its band's rows */
    const Picture p = pictureOf(rows, 1008);
    const std::vector<Piece> tiles = c4Tiles(f);
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const int band = t / 2, height = band ? 488 : 512;
        Bytes body(f.begin() + long(tiles[size_t(t)].offset),
                   f.begin() + long(tiles[size_t(t)].offset + tiles[size_t(t)].size));
        ccitt_test::Decoded d = ccitt_test::decodePicture(body, true, 512, height);
        EXPECT_EQ(d.status, RIO_EOP) << "the tile ends with EOFB after its rows";
        EXPECT_TRUE(d.picture.px == cut(p, 512 * (t % 2), 512 * band, 512, height).px);
    }
    ReadResult r = readPicture(f, 0);
    EXPECT_EQ(r.columns, 1008);
    EXPECT_EQ(r.xdpi, 300);
    EXPECT_EQ(r.ydpi, 300);
    EXPECT_TRUE(r.rows == rows);
}

/* An indexed C4 table numbers its tiles in one byte, so it holds at most 252; more tiles make
 * a sequential table, which a reader recognises by its zero tile bytes. */
TEST_F(TiledFormats, C4TableFormsAt252And253Tiles) {
    for (int tiles : {252, 253}) {
        SCOPED_TRACE(tiles);
        Rows rows = {Row{}};
        for (int t = 0; t < tiles; ++t)
            rows[0].insert(rows[0].end(), {512 * t + t % 500, 512 * t + t % 500 + 3});
        WriteResult w = writePicture(RIO_FMT_C4, 512 * tiles, rows);
        ASSERT_EQ(w.closeStatus, 0);
        const bool indexed = tiles == 252;
        EXPECT_EQ(w.bytes[36], indexed ? 4 : 8);
        EXPECT_EQ(w.bytes[12], indexed ? 252 : 0);
        for (int t = 0; t < tiles; ++t) {
            EXPECT_EQ(w.bytes[128 + 4 * size_t(t)], indexed ? t : 0);
            EXPECT_EQ(w.bytes[128 + 4 * size_t(t) + 1], 0);
        }
        EXPECT_TRUE(readPicture(w.bytes, 0).rows == rows);
    }
}

/* More than 252 tiles in an indexed table whose first entries number their tiles: indexed, in
 * whatever order the table has them (here reversed, the tiles' bytes in table order). */
TEST_F(TiledFormats, C4IndexedTableInAnyOrder) {
    const int tiles = 260;
    Rows rows = {Row{}, Row{}};
    for (int t = 0; t < tiles; ++t)
        rows[t % 2].insert(rows[t % 2].end(), {512 * t + t % 300, 512 * t + t % 300 + 9});
    WriteResult w = writePicture(RIO_FMT_C4, 512 * tiles, rows);
    const std::vector<Piece> pieces = c4Tiles(w.bytes);
    Bytes f(w.bytes.begin(), w.bytes.begin() + 128);
    f[36] = 4;
    Bytes data;
    for (int t = tiles - 1; t >= 0; --t) {
        const Piece& p = pieces[size_t(t)];
        putLe16(f, f.size(), uint32_t(t));
        putLe16(f, f.size(), uint32_t(p.size));
        data.insert(data.end(), w.bytes.begin() + long(p.offset),
                    w.bytes.begin() + long(p.offset + p.size));
    }
    append(f, data);
    ReadResult r = readPicture(f, RIO_FMT_C4);
    EXPECT_EQ(r.openStatus, 0);
    EXPECT_TRUE(r.rows == rows);
}

/* Tile entries that say "uncompressed": C4 count 0 (32768 bytes) or bit 15 of the first half
 * with the count given; B4 a count of 0 or below (bit 15 of the count set). */
TEST_F(TiledFormats, UncompressedTileEntries) {
    const Rows rows = randomRows(512, 512, 21);
    const Bytes raw = packRows(pictureOf(rows, 512));
    struct Case {
        const char* name;
        int format;
        uint32_t head, count;
    } cases[] = {{"C4 count 0", RIO_FMT_C4, 0, 0},
                 {"C4 bit 15", RIO_FMT_C4, 0x8000, 32768},
                 {"B4 count 0", RIO_FMT_B4, 0, 0},
                 {"B4 negative count", RIO_FMT_B4, 0, 0x8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteResult w = writePicture(c.format, 512, rows);
        Bytes f(w.bytes.begin(), w.bytes.begin() + 128);
        putLe16(f, 128, c.head);
        putLe16(f, 130, c.count);
        append(f, raw);
        ReadResult r = readPicture(f, c.format);
        EXPECT_EQ(r.openStatus, 0);
        EXPECT_EQ(r.endStatus, RIO_EOP);
        EXPECT_TRUE(r.rows == rows);
    }
}

/* C4 keeps the RCB's resolution when its field is 0; a B4 writer says 200 for none and leaves
 * 200 in the RCB; a B4 file detected (as C4, its first word is 128) reads its tiles but loses
 * its resolution, which C4 looks for elsewhere. */
TEST_F(TiledFormats, ResolutionRulesAndB4DetectedAsC4) {
    const Rows rows = randomRows(300, 40, 5);
    WriteResult c4 = writePicture(RIO_FMT_C4, 300, rows);
    EXPECT_EQ(le16(c4.bytes, 38), 0u);
    ReadResult r = readPicture(c4.bytes, 0);
    EXPECT_EQ(r.xdpi, 0);

    FILE* f = tmpfile();
    Stream* s = rioOpenStream(f, "w");
    int status = 0;
    RCB* rcb = rioOpenWrite(s, 300, 40, RIO_FMT_B4, &status, nullptr);
    ASSERT_NE(rcb, nullptr);
    rioSetXResolution(rcb, 0);
    for (const Row& row : rows) {
        setRow(rcb, row);
        rioWriteRasterSline(rcb);
    }
    EXPECT_EQ(rioGetXResolution(rcb), 200);
    EXPECT_EQ(rioGetYResolution(rcb), 200);
    EXPECT_EQ(rioClose(rcb), 0);
    rioCloseStream(s);
    Bytes b4 = fileBytes(f);
    fclose(f);
    EXPECT_EQ(be16(b4, 121), 200u);
    EXPECT_EQ(readPicture(b4, RIO_FMT_B4).xdpi, 200);
    ReadResult d = readPicture(b4, 0);
    EXPECT_EQ(d.format, RIO_FMT_C4);
    EXPECT_EQ(d.xdpi, 0);
    EXPECT_TRUE(d.rows == rows);
}

/* The 80-byte comment travels with header info from a reader of the same format only. */
TEST_F(TiledFormats, CommentPassesFromC4ToC4Only) {
    const Rows rows = randomRows(64, 5, 8);
    char c4[83] = "C4";
    memcpy(c4 + 3, "Sheet 7 of 12, revision C", 26);
    Info fromC4(c4, sizeof c4);
    WriteResult w = writeWithInfo(RIO_FMT_C4, 64, rows, &fromC4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.bytes.data()) + 41),
              "Sheet 7 of 12, revision C");
    /* a reader makes the same block */
    FILE* f = fileWith(w.bytes);
    Stream* s = rioOpenStream(f, "r");
    int status = 0;
    RCB* rcb = rioOpenRead(s, 0, &status, nullptr);
    ASSERT_NE(rcb, nullptr);
    ASSERT_EQ(rioGetHeaderInfoSize(rcb), 83);
    EXPECT_EQ(memcmp(rioGetHeaderInfo(rcb), c4, 83), 0);
    memFree(rioGetHeaderInfo(rcb));
    rioSetHeaderInfo(rcb, nullptr);
    rioClose(rcb);
    rioCloseStream(s);
    fclose(f);

    static const char tiff[] = "Tiff\0Plan\0Sheet\0"
                               "1\0"
                               "2";
    Info other(tiff, sizeof tiff);
    for (auto [format, info] : {std::pair{RIO_FMT_B4, &fromC4}, std::pair{RIO_FMT_C4, &other}}) {
        WriteResult x = writeWithInfo(format, 64, rows, info);
        EXPECT_EQ(Bytes(x.bytes.begin() + 41, x.bytes.begin() + 121), Bytes(80, 0)) << format;
    }
}

/* Sizes the 16-bit fields cannot hold, and a picture of no rows, are refused at the open:
 * nothing is written that would read back wrong. */
TEST_F(TiledFormats, SizesTheHeaderCannotHoldAreRefused) {
    struct Case {
        int format, columns, rows, status;
    } cases[] = {
        {RIO_FMT_C4, 8 * 32767, 1, RIO_OK},
        {RIO_FMT_C4, 8 * 32767 + 1, 1, RIO_ERR_COLUMNS},
        {RIO_FMT_B4, 64, 32767, RIO_OK},
        {RIO_FMT_B4, 64, 32768, RIO_ERR_ROWS},
        {RIO_FMT_C4, 64, 0, RIO_ERR_ROWS},
        {RIO_FMT_FILENET, 64, 0, RIO_ERR_ROWS},
        {RIO_FMT_INTERGRAPH, 65535, 2, RIO_OK},
        {RIO_FMT_INTERGRAPH, 3, 65535, RIO_OK},
        {RIO_FMT_INTERGRAPH, 65536, 1, RIO_ERR_COLUMNS},
        {RIO_FMT_INTERGRAPH, 5, 65536, RIO_ERR_ROWS},
        {RIO_FMT_DI, 64, 0, RIO_ERR_ROWS},
        {RIO_FMT_MMR, 64, 0, RIO_ERR_ROWS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.columns));
        FILE* f = tmpfile();
        Stream* s = rioOpenStream(f, "w");
        int status = 99;
        RCB* rcb = rioOpenWrite(s, c.columns, c.rows, c.format, &status, nullptr);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(rcb != nullptr, c.status == RIO_OK);
        if (rcb) rioClose(rcb);
        rioCloseStream(s);
        fclose(f);
    }
}

/* ---- FileNET IMG ---- */

/* 2500 x 2000: tiles 1024 wide and high, 3 across (the last 452 wide) and 2 bands (the last 976
 * rows); a full band's tiles hold 16 segments of 64 rows, the last band's 15 and one of 16.  The
 * file starts with its directory, the image header sits at 1024, the first tile after the tile
 * directory, whose offsets count from 1024. */
TEST_F(TiledFormats, FilenetTilingOfA2500By2000Picture) {
    const Rows rows = rowsOf(ccitt_test::makePicture(ccitt_test::Kind::Drawn, 2500, 2000, 12));
    WriteResult w = writePicture(RIO_FMT_FILENET, 2500, rows, -1, 400, 400);
    ASSERT_EQ(w.closeStatus, 0);
    const Bytes& f = w.bytes;
    const uint32_t start[] = {0x03000000, 2, 2, 2500, 2000, 1, 1024};
    for (size_t k = 0; k < 7; ++k)
        EXPECT_EQ(be32(f, 4 * k), start[k]) << k;
    EXPECT_EQ(be32(f, 28), f.size() - 1024);
    EXPECT_EQ(Bytes(f.begin() + 32, f.begin() + 1024), Bytes(992, 0));
    const uint32_t image[] = {0x12345678, 3, 2, 0, 400, 0, 2500, 2000, 1024, 1024};
    for (size_t k = 0; k < 10; ++k)
        EXPECT_EQ(be32(f, 1024 + 4 * k), image[k]) << k;
    const std::vector<ImgTile> tiles = filenetTiles(f);
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles[0].offset, 1064u + 8 * 6);
    const Picture p = pictureOf(rows, 2500);
    for (size_t t = 0; t < 6; ++t) {
        SCOPED_TRACE(t);
        const std::vector<Piece>& segs = tiles[t].segments;
        ASSERT_EQ(segs.size(), 16u);
        EXPECT_EQ(segs.back().rows, t < 3 ? 64 : 16);
        EXPECT_EQ(t + 1 < 6 ? tiles[t + 1].offset : f.size(), tiles[t].offset + tiles[t].length);
        const int left = 1024 * int(t % 3), top = 1024 * int(t / 3);
        const int width = t % 3 == 2 ? 452 : 1024;
        int y = top;
        for (const Piece& s : segs) {
            EXPECT_EQ(s.size % 4, 0u) << "EOFB fills the last word";
            Bytes body(f.begin() + long(s.offset), f.begin() + long(s.offset + s.size));
            ccitt_test::Decoded d = ccitt_test::decodePicture(body, true, width, s.rows);
            EXPECT_EQ(d.status, RIO_EOP);
            EXPECT_TRUE(d.picture.px == cut(p, left, y, width, s.rows).px);
            y += s.rows;
        }
    }
}

/* Fewer than 1024 rows make one band of exactly those rows; fewer than 1024 columns one tile
 * column of that width. */
TEST_F(TiledFormats, FilenetSmallPicturesAreOneTile) {
    WriteResult w = writePicture(RIO_FMT_FILENET_TILED, 700, randomRows(700, 130, 2));
    EXPECT_EQ(be32(w.bytes, 1024 + 32), 1024u);
    EXPECT_EQ(be32(w.bytes, 1024 + 36), 130u);
    const std::vector<ImgTile> tiles = filenetTiles(w.bytes);
    ASSERT_EQ(tiles.size(), 1u);
    ASSERT_EQ(tiles[0].segments.size(), 3u);
    EXPECT_EQ(tiles[0].segments[2].rows, 2);
}

/* The simple variant: one tile of the picture's size, every segment coding, the resolution
 * codes (5 to 7 have no entry: 300). */
TEST_F(TiledFormats, FilenetSimpleVariantWithEveryCoding) {
    const Rows rows = randomRows(77, 60, 31);
    const Picture p = pictureOf(rows, 77);
    auto part = [&](int top, int n) { return cut(p, 0, top, 77, n); };
    const ImgSegments segments = {
        {1, 10, packRows(part(0, 10))},
        {0, 5, {}},
        {2, 10, g3Rows(part(15, 10))},
        {5, 10, ccitt_test::encodePicture(part(25, 10), false)},
        {6, 10, ccitt_test::encodePicture(part(35, 10), true)},
        {3, 5, packRows(part(45, 5))},
        {4, 10, packRows(part(50, 10))},
    };
    Rows expected = rows;
    for (int y = 10; y < 15; ++y)
        expected[size_t(y)].clear();
    const struct {
        uint8_t flags;
        double dpi;
    } codes[] = {{0x00, 200}, {0x10, 200}, {0x20, 300}, {0x30, 400},
                 {0x40, 100}, {0x50, 300}, {0x63, 300}, {0x72, 300}};
    for (auto c : codes) {
        SCOPED_TRACE(int(c.flags));
        ReadResult r = readPicture(filenetSimple(77, 60, c.flags, segments), 0);
        EXPECT_EQ(r.openStatus, 0);
        EXPECT_EQ(r.format, RIO_FMT_FILENET);
        EXPECT_EQ(r.xdpi, c.dpi);
        EXPECT_EQ(r.ydpi, c.dpi);
        EXPECT_EQ(r.endStatus, RIO_EOP);
        EXPECT_TRUE(r.rows == expected);
    }
}

/* Orientation 1 and 3 put the narrow tile column first, 0 and 2 last; rows of a narrow last
 * band come from shorter tiles, and a stored resolution of 0 reads as 300. */
TEST_F(TiledFormats, FilenetOrientationPlacesTheNarrowColumn) {
    const Rows rows = randomRows(250, 130, 17);
    const Picture p = pictureOf(rows, 250);
    for (int orientation : {0, 1, 2, 3}) {
        SCOPED_TRACE(orientation);
        const bool first = orientation % 2 == 1;
        ImgFile f;
        f.columns = 250;
        f.rows = 130;
        f.tileWidth = 100;
        f.tileHeight = 64;
        f.orientation = orientation;
        f.dpi = 0;
        const int widths[3] = {first ? 50 : 100, 100, first ? 100 : 50};
        for (int band = 0; band < 3; ++band) {
            int left = 0;
            for (int w : widths) {
                const int n = band < 2 ? 64 : 2;
                f.tiles.push_back({{6, uint8_t(n), g4Tile(p, left, 64 * band, w, n)}});
                left += w;
            }
        }
        ReadResult r = readPicture(build(f), RIO_FMT_FILENET_TILED);
        EXPECT_EQ(r.openStatus, 0);
        EXPECT_EQ(r.xdpi, 300);
        EXPECT_EQ(r.endStatus, RIO_EOP);
        EXPECT_TRUE(r.rows == rows);
    }
}

/* ---- the tagged container ---- */

TaggedFile taggedOf(const Picture& p, int tileWidth, int tileHeight) {
    TaggedFile t;
    t.columns = p.columns;
    t.rows = p.rows;
    t.tileWidth = tileWidth;
    t.tileHeight = tileHeight;
    for (int top = 0; top < p.rows; top += tileHeight)
        for (int left = 0; left < p.columns; left += tileWidth)
            t.tiles.push_back(g4Tile(p, left, top, tileWidth, std::min(tileHeight, p.rows - top)));
    return t;
}

/* A width that is no multiple of the tile width: the last tile column is decoded at full
 * width and cut at the picture's edge; rows of the last band come from shorter tiles. */
TEST_F(TiledFormats, TaggedContainerReadsItsTiles) {
    const Rows rows = randomRows(300, 150, 41);
    Picture wide = pictureOf(rows, 384); /* what lies beyond column 300 must not show */
    for (int y = 0; y < 150; y += 3)
        wide.row(y)[330] = wide.row(y)[299] = 1;
    const Rows expected = rowsOf(cut(wide, 0, 0, 300, 150));
    TaggedFile t = taggedOf(wide, 128, 64);
    t.columns = 300;
    ReadResult r = readPicture(build(t), 0);
    EXPECT_EQ(r.openStatus, 0);
    EXPECT_EQ(r.format, RIO_FMT_TAGGED);
    EXPECT_EQ(r.columns, 300);
    EXPECT_EQ(r.endStatus, RIO_EOP);
    EXPECT_TRUE(r.rows == expected);
}

/* A tile with byte count 0 or below reads white; the tiles beside it are decoded as usual. */
TEST_F(TiledFormats, TaggedAbsentTilesReadWhite) {
    const Rows rows = randomRows(200, 100, 43);
    const Picture p = pictureOf(rows, 200);
    for (int32_t count : {0, -5}) {
        SCOPED_TRACE(count);
        TaggedFile t = taggedOf(p, 64, 64);
        t.tiles[1].clear();
        t.tiles[6].clear();
        t.countOverride = {int32_t(t.tiles[0].size()),
                           count,
                           int32_t(t.tiles[2].size()),
                           int32_t(t.tiles[3].size()),
                           int32_t(t.tiles[4].size()),
                           int32_t(t.tiles[5].size()),
                           count};
        Picture expected = p;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if ((y < 64 && x >= 64 && x < 128) || (y >= 64 && x >= 128 && x < 192))
                    expected.row(y)[x] = 0;
        ReadResult r = readPicture(build(t), 0);
        EXPECT_EQ(r.endStatus, RIO_EOP);
        EXPECT_TRUE(r.rows == rowsOf(expected));
    }
}

/* Resolutions in the directory record's unit, compression codes, and the tag tests: each tag
 * must equal its text; a directory record with another tag is passed over. */
TEST_F(TiledFormats, TaggedHeaderRules) {
    const Picture p = pictureOf(randomRows(40, 20, 44), 40);
    struct Case {
        const char* name;
        std::function<void(TaggedFile&)> change;
        int status;
        double dpi;
    } cases[] = {
        {"inches", [](TaggedFile&) {}, 0, 300},
        {"millimetres", [](TaggedFile& t) { t.unit = 4, t.resolution = 11.811; }, 0, 299.9994},
        {"unit 7", [](TaggedFile& t) { t.unit = 7, t.resolution = 11.811; }, 0, 11.811},
        {"feet", [](TaggedFile& t) { t.unit = 3, t.resolution = 25; }, 0, 300},
        {"thousandths", [](TaggedFile& t) { t.unit = 5, t.resolution = 11811; }, 0, 299.9994},
        {"centimetres", [](TaggedFile& t) { t.unit = 6, t.resolution = 118.11; }, 0, 299.9994},
        {"no resolution", [](TaggedFile& t) { t.resolution = std::nan(""); }, 0, 0},
        {"compression 7", [](TaggedFile& t) { t.compression = 7; }, 0, 300},
        {"compression 8207", [](TaggedFile& t) { t.compression = 8207; }, 0, 300},
        {"compression 40975", [](TaggedFile& t) { t.compression = 40975; }, 0, 300},
        {"compression 3", [](TaggedFile& t) { t.compression = 3; }, RIO_ERR_NOT_IMPLEMENTED, 0},
        {"file tag", [](TaggedFile& t) { t.fileTag = "0FX_"; }, RIO_ERR_HEADER, 0},
        {"image tag", [](TaggedFile& t) { t.imageTag = "6RJ_"; }, RIO_ERR_HEADER, 0},
        {"record passed over",
         [](TaggedFile& t) {
             t.recordTags = {"1AR_", "0AR_"};
         },
         0, 300},
        {"no record qualifies", [](TaggedFile& t) { t.recordTags = {"1AR_"}; }, RIO_ERR_HEADER, 0},
        {"second block", [](TaggedFile& t) { t.secondBlock = true; }, 0, 300},
        {"no first block", [](TaggedFile& t) { t.firstBlock = 0; }, RIO_ERR_HEADER, 0},
        {"tile width 0", [](TaggedFile& t) { t.tileWidth = 0; }, RIO_ERR_HEADER, 0},
        {"no columns", [](TaggedFile& t) { t.columns = 0; }, RIO_ERR_COLUMNS, 0},
        {"negative rows", [](TaggedFile& t) { t.rows = -4; }, RIO_ERR_ROWS, 0},
        {"columns no row buffer holds", [](TaggedFile& t) { t.columns = t.tileWidth = INT32_MAX; },
         RIO_ERR_COLUMNS, 0},
        {"tiles wider than a row buffer",
         [](TaggedFile& t) { t.columns = 1 << 25, t.tileWidth = (1 << 25) + 65536; },
         RIO_ERR_COLUMNS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaggedFile t = taggedOf(p, 32, 16);
        c.change(t);
        ReadResult r = readPicture(build(t), 0);
        EXPECT_EQ(r.openStatus, c.status);
        if (c.status) continue;
        EXPECT_NEAR(r.xdpi, c.dpi, 1e-9);
        EXPECT_EQ(r.xdpi, r.ydpi);
        EXPECT_TRUE(r.rows == rowsOf(p));
    }
}

TEST_F(TiledFormats, ReadOnlyFormatsRefuseWriting) {
    for (int format : {RIO_FMT_TAGGED, RIO_FMT_RAWBITMAP}) {
        WriteResult w = writePicture(format, 16, {{1, 2}});
        EXPECT_EQ(w.openStatus, RIO_ERR_NOT_IMPLEMENTED) << format;
        EXPECT_TRUE(w.bytes.empty());
    }
}

} // namespace
