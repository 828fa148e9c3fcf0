/* PCX: header fields, the byte-run coding, foreign files (netpbm), hostile headers and
 * rows. */
#include "rio_testutil.h"

#include <cstring>
#include <unistd.h>

namespace {

using PcxTest = RioTest;

uint32_t le16(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

/* A 128-byte header as other writers make it. */
Bytes pcxHeader(int xmax, int ymax, int bytesPerLine, int bpp = 1, int planes = 1) {
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = uint8_t(bpp);
    h[8] = uint8_t(xmax);
    h[9] = uint8_t(xmax >> 8);
    h[10] = uint8_t(ymax);
    h[11] = uint8_t(ymax >> 8);
    h[65] = uint8_t(planes);
    h[66] = uint8_t(bytesPerLine);
    h[67] = uint8_t(bytesPerLine >> 8);
    return h;
}

TEST_F(PcxTest, HeaderHoldsTheCountsAndTheComputedRowLength) {
    Rows rows = randomRows(800, 100, 42);
    WriteResult w = writePicture(RIO_FMT_PCX, 800, rows, -1, 300.7, 150.2);
    ASSERT_EQ(w.closeStatus, 0);
    ASSERT_GE(w.bytes.size(), 128u);
    EXPECT_EQ(w.bytes[0], 10);
    EXPECT_EQ(w.bytes[1], 0);
    EXPECT_EQ(w.bytes[2], 1);
    EXPECT_EQ(w.bytes[3], 1);
    EXPECT_EQ(le16(w.bytes, 4) + le16(w.bytes, 6), 0u);
    EXPECT_EQ(le16(w.bytes, 8), 800u);
    EXPECT_EQ(le16(w.bytes, 10), 100u);
    EXPECT_EQ(le16(w.bytes, 12), 300u);
    EXPECT_EQ(le16(w.bytes, 14), 150u);
    EXPECT_EQ(w.bytes[65], 1);
    EXPECT_EQ(le16(w.bytes, 66), 101u);
    EXPECT_EQ(le16(w.bytes, 68), 2u);
    ReadResult r = readPicture(w.bytes, RIO_FMT_PCX);
    EXPECT_EQ(r.columns, 800);
    EXPECT_EQ(r.announced, 100);
    EXPECT_EQ(r.xdpi, 300.0);
    EXPECT_EQ(r.ydpi, 150.0);
    EXPECT_EQ(r.rows, rows);
    EXPECT_EQ(r.endStatus, RIO_EOP);
}

TEST_F(PcxTest, RowsAreCodedInRunsOfInvertedBytes) {
    struct Case {
        const char* name;
        int columns;
        Row row;
        Bytes code;
    } cases[] = {
        {"all white, 101 bytes", 800, {}, {0xFF, 0xFF, 0xE6, 0xFF}},
        {"pixels 2..7 black", 8, {2, 8}, {0xC1, 0xC0, 0xC1, 0xFF}},
        {"eight black pixels", 8, {0, 8}, {0x00, 0xC1, 0xFF}},
        {"pad bits stay white", 3, {0, 3}, {0x1F}},
        {"63 then 1", 511, {0, 504}, {0xFF, 0x00, 0xC1, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteResult w = writePicture(RIO_FMT_PCX, c.columns, {c.row});
        EXPECT_EQ(Bytes(w.bytes.begin() + 128, w.bytes.end()), c.code);
        EXPECT_EQ(readPicture(w.bytes, RIO_FMT_PCX).rows, Rows{c.row});
    }
}

TEST_F(PcxTest, AwkwardWidthsRoundTrip) {
    for (int columns : {1, 7, 8, 9, 31, 32, 33, 65, 1000}) {
        SCOPED_TRACE(columns);
        Rows rows = randomRows(columns, 12, unsigned(columns) * 3);
        ReadResult r = readPicture(writePicture(RIO_FMT_PCX, columns, rows).bytes, RIO_FMT_DETECT);
        EXPECT_EQ(r.format, RIO_FMT_PCX);
        EXPECT_EQ(r.rows, rows);
        EXPECT_EQ(r.warning, 0);
    }
}

TEST_F(PcxTest, ForeignRowLengthsAreHonoured) {
    /* Xmax 799: 799 columns of 100 bytes, as computed.  Xmax 800 with the even row length
     * 102 that other writers use: the 102nd byte of each row is padding, not the next row. */
    struct Case {
        int xmax, bytesPerLine;
    } cases[] = {{799, 100}, {800, 102}, {800, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytesPerLine);
        Bytes f = pcxHeader(c.xmax, 2, c.bytesPerLine);
        for (int y = 0; y < 2; ++y) {
            f.push_back(0x7F); /* pixel 0 black */
            for (int i = 1; i < c.xmax / 8 + 1; ++i) {
                f.push_back(0xC1);
                f.push_back(0xFF);
            }
            if (c.bytesPerLine > c.xmax / 8 + 1)
                f.push_back(0x00); /* padding, black if it were pixels */
        }
        ReadResult r = readPicture(f, RIO_FMT_PCX);
        EXPECT_EQ(r.columns, c.xmax);
        EXPECT_EQ(r.rows, (Rows{{0, 1}, {0, 1}}));
        EXPECT_EQ(r.endStatus, RIO_EOP);
    }
}

TEST_F(PcxTest, HostileHeadersAndRowsGiveClearStatuses) {
    Bytes shortHeader = pcxHeader(16, 1, 4);
    shortHeader.resize(60);
    struct Case {
        const char* name;
        Bytes file;
        int openStatus;
    } cases[] = {
        {"eight bits per pixel", pcxHeader(16, 1, 4, 8), RIO_ERR_HEADER},
        {"four planes", pcxHeader(16, 1, 4, 1, 4), RIO_ERR_HEADER},
        {"short header", shortHeader, RIO_ERR_EOF},
        {"not PCX", Bytes(128, 0x0B), RIO_ERR_HEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = readPicture(c.file, RIO_FMT_PCX);
        EXPECT_EQ(r.openStatus, c.openStatus);
    }
}

TEST_F(PcxTest, CountZeroConsumesItsByteAndLongRunsAreCutAtTheRowEnd) {
    /* 15 columns: 2 bytes a row.  Row 0: C0 00 (nothing), 00, C1 FF.  Row 1: a run of 5
     * black bytes that passes the row end, then row 2 starts cleanly. */
    Bytes f = pcxHeader(15, 3, 2);
    const uint8_t data[] = {0xC0, 0x00, 0x00, 0xC1, 0xFF, 0xC5, 0x00, 0xC1, 0xFE, 0xC1, 0xFF};
    f.insert(f.end(), data, data + sizeof data);
    ReadResult r = readPicture(f, RIO_FMT_PCX);
    EXPECT_EQ(r.rows, (Rows{{0, 8}, {0, 15}, {7, 8}}));
    EXPECT_EQ(r.warning, RIO_ERR_DATA);
    EXPECT_EQ(r.endStatus, RIO_EOP);
}

TEST_F(PcxTest, DataEndingInsideARowIsAnEofError) {
    Bytes f = pcxHeader(15, 2, 2);
    const uint8_t data[] = {0x00, 0x00, 0x00, 0xC1};
    f.insert(f.end(), data, data + sizeof data);
    ReadResult r = readPicture(f, RIO_FMT_PCX);
    EXPECT_EQ(r.rows, (Rows{{0, 15}}));
    EXPECT_EQ(r.endStatus, RIO_ERR_EOF);
}

TEST_F(PcxTest, WriterRefusesSizesItsHeaderCannotHold) {
    EXPECT_EQ(writePicture(RIO_FMT_PCX, 65536, {}).openStatus, RIO_ERR_COLUMNS);
    EXPECT_EQ(writePicture(RIO_FMT_PCX, 10, {}, 65536).openStatus, RIO_ERR_ROWS);
}

/* ---- against netpbm ---- */

struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> black; /* row-major, 1 = black */
    bool at(int x, int y) const { return black[size_t(y) * size_t(width) + size_t(x)] != 0; }
};

std::string tempName(const char* suffix) {
    char name[] = "/tmp/riopcxXXXXXX";
    int fd = mkstemp(name);
    close(fd);
    remove(name);
    return std::string(name) + suffix;
}

/* Reads a PPM (P6) from a command, as many rows as it delivers. */
Bitmap ppmFrom(const std::string& command, int* rowsDelivered) {
    Bitmap bm;
    FILE* p = popen(command.c_str(), "r");
    int maxval = 0;
    if (fscanf(p, "P6 %d %d %d", &bm.width, &bm.height, &maxval) != 3) {
        pclose(p);
        return bm;
    }
    fgetc(p);
    bm.black.assign(size_t(bm.width) * size_t(bm.height), 0);
    *rowsDelivered = 0;
    std::vector<uint8_t> line(size_t(bm.width) * 3);
    for (int y = 0; y < bm.height; ++y) {
        if (fread(line.data(), 1, line.size(), p) != line.size()) break;
        for (int x = 0; x < bm.width; ++x)
            bm.black[size_t(y) * size_t(bm.width) + size_t(x)] = line[size_t(x) * 3] == 0;
        ++*rowsDelivered;
    }
    pclose(p);
    return bm;
}

TEST_F(PcxTest, OurFileInNetpbmShowsOneExtraWhiteColumnAndRow) {
    if (system("command -v pcxtoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm missing";
    const int columns = 45, rowCount = 13;
    Rows rows = randomRows(columns, rowCount, 99);
    WriteResult w = writePicture(RIO_FMT_PCX, columns, rows);
    std::string path = tempName(".pcx");
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(w.bytes.data(), 1, w.bytes.size(), f);
    fclose(f);
    int delivered = 0;
    Bitmap bm = ppmFrom("pcxtoppm " + path + " 2>/dev/null", &delivered);
    remove(path.c_str());
    EXPECT_EQ(bm.width, columns + 1);
    EXPECT_EQ(bm.height, rowCount + 1);
    /* The announced extra row has no data in our file: netpbm stops there. */
    ASSERT_EQ(delivered, rowCount);
    for (int y = 0; y < rowCount; ++y) {
        std::vector<uint8_t> expected(size_t(columns) + 1, 0);
        for (size_t i = 0; i < rows[size_t(y)].size(); i += 2)
            for (int x = rows[size_t(y)][i]; x < rows[size_t(y)][i + 1]; ++x)
                expected[size_t(x)] = 1;
        for (int x = 0; x <= columns; ++x)
            ASSERT_EQ(bm.at(x, y), expected[size_t(x)] != 0) << x << "," << y;
    }
}

TEST_F(PcxTest, NetpbmFileReadsOneColumnAndOneRowShort) {
    if (system("command -v ppmtopcx >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm missing";
    for (int width : {20, 64, 801}) {
        SCOPED_TRACE(width);
        const int height = 9;
        std::mt19937 rng{unsigned(width)};
        std::string pbm = tempName(".pbm"), pcx = tempName(".pcx");
        FILE* f = fopen(pbm.c_str(), "w");
        fprintf(f, "P1\n%d %d\n", width, height);
        Bitmap src;
        src.width = width;
        src.height = height;
        for (int i = 0; i < width * height; ++i) {
            src.black.push_back(uint8_t(rng() % 3 == 0));
            fprintf(f, "%d%c", src.black.back(), i % width == width - 1 ? '\n' : ' ');
        }
        fclose(f);
        ASSERT_EQ(system(("ppmtopcx " + pbm + " > " + pcx + " 2>/dev/null").c_str()), 0);
        f = fopen(pcx.c_str(), "rb");
        Bytes b = fileBytes(f);
        fclose(f);
        remove(pbm.c_str());
        remove(pcx.c_str());
        ASSERT_GE(b.size(), 128u);
        ASSERT_EQ(b[16] + b[17] + b[18], 0) << "netpbm's palette no longer puts black first";
        ReadResult r = readPicture(b, RIO_FMT_DETECT);
        ASSERT_EQ(r.openStatus, 0);
        EXPECT_EQ(r.columns, width - 1);
        ASSERT_EQ(r.rows.size(), size_t(height - 1));
        EXPECT_EQ(r.endStatus, RIO_EOP);
        for (int y = 0; y < height - 1; ++y) {
            Row expected;
            for (int x = 0; x < width - 1; ++x) {
                bool on = src.at(x, y), before = x > 0 && src.at(x - 1, y);
                if (on && !before) expected.push_back(x);
                if (!on && before) expected.push_back(x);
            }
            if (expected.size() % 2) expected.push_back(width - 1);
            EXPECT_EQ(r.rows[size_t(y)], expected) << "row " << y;
        }
    }
}

} // namespace

namespace {

/* A caller that widens a reader after opening cannot make it store past its buffers. */
TEST_F(PcxTest, WidthChangedAfterOpeningStaysInsideTheBuffers) {
    Rows rows = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    Bytes b = writePicture(RIO_FMT_PCX, 9, rows).bytes;
    FILE* f = fileWith(b);
    Stream* s = rioOpenStream(f, "r");
    int st = 0;
    RCB* rcb = rioOpenRead(s, RIO_FMT_PCX, &st, nullptr);
    ASSERT_NE(rcb, nullptr);
    rioSetColumns(rcb, 100000);
    const int32_t* row = rioReadRasterSline(rcb);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(rowOf(row), rows[0]);
    rioClose(rcb);
    rioCloseStream(s);
    fclose(f);
}

} // namespace
