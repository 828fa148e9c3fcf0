/* The formats of one G4 page behind a header (DI, MMR, Intergraph) and the raw bitmap: the
 * header bytes our writers put, hand-made files for what only foreign files hold (DI blocks,
 * MMR record orders and bit orders, Intergraph run-length rows), and the raw bitmap's two
 * fixed sizes. */
#include "older_fixture.h"

#include <functional>

using namespace older_test;
using ccitt_test::Picture;

namespace {

using G4Pages = RioTest;

/* A G4 page of the rows, stored least significant bit first when lsbFirst. */
Bytes g4Page(const Rows& rows, int columns, bool lsbFirst = false) {
    return ccitt_test::encodePicture(pictureOf(rows, columns), true, lsbFirst);
}

/* ---- DI ---- */

TEST_F(G4Pages, DiHeaderAndPageLength) {
    const Rows rows = randomRows(203, 77, 4);
    WriteResult w = writePicture(RIO_FMT_DI, 203, rows, -1, 299.5, 100);
    ASSERT_EQ(w.closeStatus, 0);
    const Bytes& f = w.bytes;
    const Bytes start = {'D', 'I', 0xC8, 0x07, 1, 1, 1, 1, 0xC8, 0x07, 1, 1, 1, 1};
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 14), start);
    EXPECT_EQ(le16(f, 40), 300u);
    EXPECT_EQ(le32(f, 128), f.size() - 164);
    EXPECT_EQ((f.size() - 164) % 4, 0u);
    EXPECT_EQ(le16(f, 132), 4u);
    EXPECT_EQ(le32(f, 134), 203u);
    EXPECT_EQ(le32(f, 138), 77u);
    ReadResult r = readPicture(f, 0);
    EXPECT_EQ(r.xdpi, 300);
    EXPECT_EQ(r.ydpi, 300);
    EXPECT_TRUE(r.rows == rows);
}

/* The five lengths at 48, 64 ... 112 are blocks between the header and the page. */
TEST_F(G4Pages, DiPageBeginsAfterTheListedBlocks) {
    const Rows rows = randomRows(90, 12, 5);
    WriteResult w = writePicture(RIO_FMT_DI, 90, rows);
    Bytes f = w.bytes;
    f.insert(f.begin() + 164, 20, 0x9B);
    putLe32(f, 48, 10);
    putLe32(f, 80, 3);
    putLe32(f, 112, 7);
    EXPECT_TRUE(readPicture(f, 0).rows == rows);
}

/* ---- MMR ---- */

/* 46 header bytes (N, R, _, ], \), the page least significant bit first, the trailer over the
 * page's last two bytes; the length field is the file size - 46 - 6. */
TEST_F(G4Pages, MmrHeaderAndTrailer) {
    const Rows rows = randomRows(1000, 30, 6);
    WriteResult w = writePicture(RIO_FMT_MMR, 1000, rows, -1, 300, 300);
    ASSERT_EQ(w.closeStatus, 0);
    const Bytes& f = w.bytes;
    const Bytes header = {0x9B, 'N',  0, 2,  '0', '1', 0x9B, 'R', 0, 2,  0, 1, 0x9B, '_',
                          0,    0x12, 0, 0,  0,   0,   0,    0,   0, 30, 0, 0, 3,    0xE8,
                          0,    0,    0, 30, 0,   0,   0x9B, ']', 0, 2,  0, 7, 0x9B, '\\'};
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 42), header);
    EXPECT_EQ(be32(f, 42), f.size() - 52);
    EXPECT_EQ(Bytes(f.end() - 6, f.end()), (Bytes{0x9B, ']', 0, 2, 0, 0}));
    /* the page up to the trailer is our G4 page, stored least significant bit first */
    const Bytes page = g4Page(rows, 1000, true);
    ASSERT_EQ(page.size(), f.size() - 46 - 4);
    EXPECT_EQ(Bytes(f.begin() + 46, f.end() - 6), Bytes(page.begin(), page.end() - 2));
}

/* Code 0 in the R record is 200 dpi, anything else 400, and no R record leaves 400; a writer
 * says 1 above 200 dpi. */
TEST_F(G4Pages, MmrResolutionCodes) {
    const Rows rows = randomRows(64, 3, 7);
    const struct {
        double written, read;
    } cases[] = {{300, 400}, {200.5, 400}, {200, 200}, {72, 200}, {0, 200}};
    for (auto c : cases) {
        SCOPED_TRACE(c.written);
        WriteResult w = writePicture(RIO_FMT_MMR, 64, rows, -1, c.written, c.written);
        EXPECT_EQ(w.bytes[11], c.read == 400 ? 1 : 0);
        ReadResult r = readPicture(w.bytes, 0);
        EXPECT_EQ(r.xdpi, c.read);
        EXPECT_EQ(r.ydpi, c.read);
    }
}

/* Records in any order and any of them first; the _ record with or without its eight leading
 * bytes; bit-order code 2 for most significant bit first, 0, 1 and 3 for least. */
TEST_F(G4Pages, MmrRecordsAsForeignFilesHaveThem) {
    const Rows rows = randomRows(150, 9, 8);
    const Bytes lsb = g4Page(rows, 150, true), msb = g4Page(rows, 150);
    const Bytes sizeLong = {0x9B, '_', 0, 0x12, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 150, 0, 0, 0, 9};
    const Bytes sizeShort = {0x9B, '_', 0, 8, 0, 0, 0, 150, 0, 0, 0, 9, 0, 0, 0};
    auto coding = [](uint8_t order) { return Bytes{0x9B, ']', 0, 2, order, 7}; };
    const Bytes length = {0x9B, '\\', 0, 0, 0, 0}, name = {0x9B, '^', 0, 2, 0, 0};
    const Bytes r200 = {0x9B, 'R', 0, 2, 0, 0};
    struct Case {
        const char* name;
        std::vector<Bytes> parts;
        double dpi;
    } cases[] = {
        {"size first, no R", {sizeLong, coding(0), length, lsb}, 400},
        {"coding first", {coding(1), sizeShort, r200, lsb}, 200},
        {"length first", {length, name, sizeShort, coding(3), lsb}, 400},
        {"most significant bit first", {sizeLong, coding(2), msb}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f;
        for (const Bytes& p : c.parts)
            append(f, p);
        ReadResult r = readPicture(f, 0);
        ASSERT_EQ(r.openStatus, 0);
        EXPECT_EQ(r.format, RIO_FMT_MMR);
        EXPECT_EQ(r.columns, 150);
        EXPECT_EQ(r.xdpi, c.dpi);
        EXPECT_TRUE(r.rows == rows);
    }
}

/* Only records inside the first 128 bytes of the file are read: one cut off there, or at the
 * end of a shorter file, is a damaged header. */
TEST_F(G4Pages, MmrRecordsCutOffAreRefused) {
    Bytes f;
    for (int k = 0; k < 21; ++k)
        append(f, {0x9B, 'N', 0, 2, '0', '1'});
    append(f, {0x9B, '_', 0, 0x12, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 1});
    append(f, {0x9B, ']', 0, 2, 0, 7});
    f.resize(200, 0);
    EXPECT_EQ(readPicture(f, 0).openStatus, RIO_ERR_HEADER);
    EXPECT_EQ(readPicture({0x9B, ']', 0, 2, 0, 7, 0x9B, '_', 0}, 0).openStatus, RIO_ERR_HEADER);
}

/* ---- Intergraph ---- */

/* 2000 x 1500 at 400 pixels per inch: the header bytes, G4 data from byte 1024, least
 * significant bit first. */
TEST_F(G4Pages, IntergraphHeaderOfA2000By1500Picture) {
    const Rows rows = rowsOf(ccitt_test::makePicture(ccitt_test::Kind::Drawn, 2000, 1500, 9));
    WriteResult w = writePicture(RIO_FMT_INTERGRAPH, 2000, rows, -1, 400.9, 400);
    ASSERT_EQ(w.closeStatus, 0);
    const Bytes& f = w.bytes;
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 7), (Bytes{0x08, 0x09, 0xFE, 0x01, 0x18, 0x00, 0x03}));
    EXPECT_EQ(Bytes(f.begin() + 184, f.begin() + 186), (Bytes{0xD0, 0x07}));
    EXPECT_EQ(Bytes(f.begin() + 188, f.begin() + 190), (Bytes{0xDC, 0x05}));
    EXPECT_EQ(Bytes(f.begin() + 192, f.begin() + 194), (Bytes{0x70, 0xFE}));
    EXPECT_EQ(f[511], 3);
    const Bytes page = g4Page(rows, 2000, true);
    EXPECT_EQ(Bytes(f.begin() + 1024, f.end()), page);
    ReadResult r = readPicture(f, 0);
    EXPECT_EQ(r.columns, 2000);
    EXPECT_EQ(r.announced, 1500);
    EXPECT_EQ(r.xdpi, 400);
    EXPECT_EQ(r.ydpi, 400);
    EXPECT_TRUE(r.rows == rows);
}

/* A header of 256 bytes with the data right after it (words to follow 126). */
Bytes intergraphHeader(int type, int columns, int rows, int dpi) {
    Bytes h(256, 0);
    h[0] = 0x08;
    h[1] = 0x09;
    putLe16(h, 2, 126);
    h[4] = uint8_t(type);
    putLe16(h, 184, uint32_t(columns));
    putLe16(h, 188, uint32_t(rows));
    putLe16(h, 192, uint32_t(dpi));
    return h;
}

/* Type-9 rows: a byte below 0xC0 is one picture byte, complemented; 0xC0 + n repeats the next
 * byte, complemented, n times.  A positive resolution field is no resolution. */
TEST_F(G4Pages, IntergraphRunLengthRows) {
    Bytes f = intergraphHeader(9, 32, 3, 300);
    append(f, {0xC3, 0xFF, 0x00});       /* 00 00 00 FF */
    append(f, {0x7F, 0xC2, 0xFF, 0x7F}); /* 80 00 00 80 */
    append(f, {0xC0, 0x12, 0xC4, 0x00}); /* an empty repeat, then FF x 4 */
    ReadResult r = readPicture(f, 0);
    EXPECT_EQ(r.openStatus, 0);
    EXPECT_EQ(r.xdpi, 0);
    EXPECT_EQ(r.endStatus, RIO_EOP);
    EXPECT_EQ(r.warning, 0);
    EXPECT_TRUE(r.rows == (Rows{{24, 32}, {0, 1, 24, 25}, {0, 32}}));
}

/* Type 24 rows are G4, least significant bit first; a type this reader cannot decode (65, or
 * any other) ends the picture at its first row instead of passing for white rows. */
TEST_F(G4Pages, IntergraphDataTypes) {
    const Rows rows = randomRows(100, 6, 10);
    Bytes g4 = intergraphHeader(24, 100, 6, 0x10000 - 200);
    append(g4, g4Page(rows, 100, true));
    ReadResult r = readPicture(g4, 0);
    EXPECT_EQ(r.xdpi, 200);
    EXPECT_TRUE(r.rows == rows);
    for (int type : {65, 7, 0}) {
        SCOPED_TRACE(type);
        Bytes f = intergraphHeader(type, 100, 6, 0);
        f.resize(400, 0);
        ReadResult x = readPicture(f, 0);
        EXPECT_EQ(x.openStatus, 0);
        EXPECT_TRUE(x.rows.empty());
        EXPECT_EQ(x.endStatus, RIO_ERR_NOT_IMPLEMENTED);
    }
}

/* ---- the raw bitmap ---- */

/* A preamble whose bytes 839 and 840 choose the size, then rows. */
Bytes rawBitmap(bool large, const Bytes& rows) {
    Bytes f(large ? 869 : 839, 0);
    f[0] = 0x12;
    if (large) f[839] = f[840] = 0xFF;
    append(f, rows);
    return f;
}

/* FF FF at 839 is 6976 x 4524 from offset 869; anything else 6736 x 4500 from 839.  A file
 * shorter than its size gives every row (white where bytes are missing) and the warning -12;
 * detection and the format's number read the same. */
TEST_F(G4Pages, RawBitmapSizesAndRows) {
    for (bool large : {true, false}) {
        SCOPED_TRACE(large);
        const int columns = large ? 6976 : 6736, rows = large ? 4524 : 4500;
        const size_t stride = size_t(columns) / 8;
        Bytes data(3 * stride, 0);
        data[0] = 0x80;
        data[2 * stride] = 0xFF;
        data[3 * stride - 1] = 0x01;
        const Bytes f = rawBitmap(large, data);
        for (int format : {int(RIO_FMT_DETECT), int(RIO_FMT_RAWBITMAP)}) {
            ReadResult r = readPicture(f, format);
            ASSERT_EQ(r.openStatus, 0);
            EXPECT_EQ(r.format, RIO_FMT_RAWBITMAP);
            EXPECT_EQ(r.columns, columns);
            EXPECT_EQ(r.announced, rows);
            ASSERT_EQ(r.rows.size(), size_t(rows));
            EXPECT_EQ(r.rows[0], (Row{0, 1}));
            EXPECT_EQ(r.rows[1], Row{});
            EXPECT_EQ(r.rows[2], (Row{0, 8, columns - 1, columns}));
            EXPECT_TRUE(Rows(r.rows.begin() + 3, r.rows.end()) == Rows(size_t(rows - 3)));
            EXPECT_EQ(r.endStatus, RIO_EOP);
            EXPECT_EQ(r.warning, RIO_ERR_DATA) << "the file was cut short";
        }
    }
    /* FF 00 is the smaller size, and a whole file leaves no warning */
    Bytes whole(839, 0);
    whole[0] = 0x12;
    whole.push_back(0xFF);
    whole.resize(839 + 842 * 4500, 0);
    ReadResult r = readPicture(whole, 0);
    EXPECT_EQ(r.columns, 6736);
    EXPECT_EQ(r.rows.size(), 4500u);
    EXPECT_EQ(r.rows[0], (Row{0, 8}));
    EXPECT_EQ(r.warning, 0);
}

} // namespace
