/* RLC, OCE and Graphtec run-length files: byte layout, clean-up of bad rows, row counts and
 * size limits. */
#include "rio_testutil.h"

#include <cstring>

namespace {

using RlcTest = RioTest;

// Packs each value as two bytes, high byte first, so 300 becomes 0x01 0x2C. Values must lie
// between 0 and 65535, because the higher bits are cut off.
Bytes be16s(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    return b;
}

// A record is the run count followed by first and last pixel numbers, where pixel 1 is the
// rightmost column and both ends are inclusive. A run [start, end) becomes columns - end + 1 and
// columns - start, rightmost run first. In 10 columns, [3, 5) gives 6, 7 and [0, 1) gives 10, 10.
TEST_F(RlcTest, RowsAreCountedFromTheRightEdge) {
    struct Case {
        const char* name;
        int columns;
        Row row;
        Bytes record;
    } cases[] = {
        {"empty row", 10, {}, be16s({0})},
        {"full row of 100", 100, {0, 100}, be16s({1, 1, 100})},
        {"two runs of 10", 10, {0, 1, 3, 5}, be16s({2, 6, 7, 10, 10})},
        {"last pixel", 33, {32, 33}, be16s({1, 1, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteResult w = writePicture(RIO_FMT_RLC, c.columns, {c.row});
        // The plain header is the row count followed by the column count, two bytes each.
        Bytes expected = be16s({1, c.columns});
        expected.insert(expected.end(), c.record.begin(), c.record.end());
        EXPECT_EQ(w.bytes, expected);
        ReadResult r = readPicture(w.bytes, RIO_FMT_RLC);
        EXPECT_EQ(r.rows, Rows{c.row});
        EXPECT_EQ(r.warning, 0);
        EXPECT_EQ(r.endStatus, RIO_EOP);
    }
}

// randomRows leaves at least one clear pixel between runs, so nothing needs joining and the
// warning must stay 0. The widths include both sides of 32 pixels.
TEST_F(RlcTest, AllThreeFormatsRoundTripRandomRows) {
    for (int format : {RIO_FMT_RLC, RIO_FMT_OCE, RIO_FMT_GRAPHTEC}) {
        for (int columns : {1, 31, 32, 33, 65, 2000}) {
            SCOPED_TRACE(testing::Message() << format << " x " << columns);
            // The seed depends on width and format only, so a failing combination gives the same
            // rows on the next run.
            Rows rows = randomRows(columns, 9, unsigned(columns * 7 + format));
            WriteResult w = writePicture(format, columns, rows);
            ASSERT_EQ(w.closeStatus, 0);
            ReadResult r = readPicture(w.bytes, format);
            EXPECT_EQ(r.columns, columns);
            EXPECT_EQ(r.rows, rows);
            EXPECT_EQ(r.endStatus, RIO_EOP);
            EXPECT_EQ(r.warning, 0);
        }
    }
}

// The header is 20 bytes: ten fixed ones, then five 16-bit values that hold the row and column
// counts twice. Reading as plain RLC must recognise it and still find 2 rows of 300 columns.
TEST_F(RlcTest, GraphtecHeaderIsWrittenAndSkippedOnReading) {
    WriteResult w = writePicture(RIO_FMT_GRAPHTEC, 300, {{0, 1}, {}}, -1);
    Bytes head(w.bytes.begin(), w.bytes.begin() + 20);
    Bytes expected = {'G', 'R', 'A', 'P', 'H', 'T', 'E', 'C', 0, 16};
    Bytes sizes = be16s({2, 300, 0, 2, 300});
    expected.insert(expected.end(), sizes.begin(), sizes.end());
    EXPECT_EQ(head, expected);
    ReadResult r = readPicture(w.bytes, RIO_FMT_RLC);
    EXPECT_EQ(r.announced, 2);
    EXPECT_EQ(r.columns, 300);
    EXPECT_EQ(r.rows, (Rows{{0, 1}, {}}));
}

/* A plain file whose size spells "GRAP" is not taken for a Graphtec header. */
TEST_F(RlcTest, PlainFileBeginningLikeGraphtecStillReads) {
    // The file holds one of the 18258 rows it announces, so the test reads a single row itself
    // instead of using readPicture, which goes on until reading stops.
    Bytes b = be16s({0x4752, 0x4150}); /* "GRAP": 18258 rows of 16720 columns */
    Bytes row = be16s({1, 5, 9});
    b.insert(b.end(), row.begin(), row.end());
    FILE* f = fileWith(b);
    Stream* s = rioOpenStream(f, "r");
    int st = 0;
    RCB* rcb = rioOpenRead(s, RIO_FMT_RLC, &st, nullptr);
    ASSERT_NE(rcb, nullptr);
    EXPECT_EQ(rioGetRows(rcb), 18258);
    EXPECT_EQ(rioGetColumns(rcb), 16720);
    const int32_t* r = rioReadRasterSline(rcb);
    ASSERT_NE(r, nullptr);
    // Pixels 5 to 9 from the right are columns 16711 to 16715, stored as start 16711 and end
    // 16716.
    EXPECT_EQ(rowOf(r), (Row{16720 - 9, 16720 - 5 + 1}));
    rioClose(rcb);
    rioCloseStream(s);
    fclose(f);
}

// Cleaning clips, drops or joins pairs, and the picture still ends normally with only a warning.
// In 10 columns, 7, 6 turns into the empty run [4, 4) and vanishes, while 0, 2 turns into [8, 11)
// and is clipped to [8, 10). Pairs given left to right lose pixels: 8, 10 and 6, 7 leave just [3,
// 5).
TEST_F(RlcTest, BadPairsFlagTheRowWhichIsCleanedWithAWarning) {
    struct Case {
        const char* name;
        Bytes record;
        Row row;
    } cases[] = {
        {"touching runs joined", be16s({2, 6, 7, 8, 10}), {0, 5}},
        {"reversed pair dropped", be16s({2, 7, 6, 8, 10}), {0, 3}},
        {"left-to-right order joins into the first", be16s({2, 8, 10, 6, 7}), {3, 5}},
        {"pixel number 0 clipped", be16s({1, 0, 2}), {8, 10}},
        {"beyond the left edge", be16s({1, 9, 12}), {0, 2}},
        {"overlapping runs", be16s({2, 3, 6, 5, 8}), {2, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = be16s({1, 10});
        b.insert(b.end(), c.record.begin(), c.record.end());
        ReadResult r = readPicture(b, RIO_FMT_RLC);
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0], c.row);
        EXPECT_EQ(r.warning, RIO_ERR_DATA);
        EXPECT_EQ(r.endStatus, RIO_EOP);
    }
}

// Closing writes a zero run count for each announced row that never came, here two. A row beyond
// the announced count is left out of the file, and its write call still returns 0, so the warning
// is the only sign of it.
TEST_F(RlcTest, MissingRowsArePaddedAndExtraRowsDropped) {
    WriteResult w = writePicture(RIO_FMT_RLC, 10, {{1, 2}, {}, {3, 4}}, 5);
    Bytes expected = be16s({5, 10, 1, 9, 9, 0, 1, 7, 7, 0, 0});
    EXPECT_EQ(w.bytes, expected);
    EXPECT_EQ(w.closeStatus, 0);

    WriteResult extra = writePicture(RIO_FMT_RLC, 10, {{1, 2}, {3, 4}}, 1);
    EXPECT_EQ(extra.bytes, be16s({1, 10, 1, 9, 9}));
    EXPECT_EQ(extra.warning, RIO_ERR_ROWS);
    EXPECT_EQ(extra.firstWriteError, 0);
}

TEST_F(RlcTest, EmptyPictureClosedWithoutRowsIsWellFormed) {
    WriteResult w = writePicture(RIO_FMT_RLC, 10, {}, 2);
    EXPECT_EQ(w.bytes, be16s({2, 10, 0, 0}));
    ReadResult r = readPicture(w.bytes, RIO_FMT_RLC);
    EXPECT_EQ(r.rows, (Rows{{}, {}}));
}

// 65534 is the largest size accepted for rows and columns, in reading and writing alike. A header
// that stops after two bytes is an I/O error rather than a size error.
TEST_F(RlcTest, SizesAboveTheLimitAreRefused) {
    struct Case {
        Bytes header;
        int status;
    } cases[] = {{be16s({65535, 10}), RIO_ERR_ROWS},
                 {be16s({10, 65535}), RIO_ERR_COLUMNS},
                 {be16s({10}), RIO_ERR_IO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(readPicture(c.header, RIO_FMT_RLC).openStatus, c.status);
    }
    EXPECT_EQ(writePicture(RIO_FMT_RLC, 65535, {}).openStatus, RIO_ERR_COLUMNS);
    EXPECT_EQ(writePicture(RIO_FMT_GRAPHTEC, 10, {}, 65535).openStatus, RIO_ERR_ROWS);
    EXPECT_EQ(writePicture(RIO_FMT_OCE, 65534, {{0, 65534}}, 1).openStatus, 0);
}

// The second record promises two runs but the file stops after one number. The unfinished row is
// not handed out, and the end status tells this apart from a normal end of picture.
TEST_F(RlcTest, RowsEndingEarlyGiveAnIoError) {
    Bytes b = be16s({3, 10, 1, 8, 9, 2, 1});
    ReadResult r = readPicture(b, RIO_FMT_RLC);
    EXPECT_EQ(r.rows, (Rows{{1, 3}}));
    EXPECT_EQ(r.endStatus, RIO_ERR_IO);
}

} // namespace
