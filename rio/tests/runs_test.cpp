/* Run records without header: the byte layout, the end of the picture and hostile rows. */
#include "rio_testutil.h"

namespace {

using RunsTest = RioTest;

// Each 32-bit position is stored as its low 16 bits high byte first, then its high 16 bits low
// byte first. 70000 is 0x11170, so it becomes 11 70 01 00. Two FF FF 00 00 groups close every row,
// and an empty row consists of these eight bytes alone.
TEST_F(RunsTest, RowsAreRecordsOfBigEndianLowAndLittleEndianHighHalves) {
    WriteResult w = writePicture(RIO_FMT_RUNS, 200000, {{3, 7, 10, 12}, {}, {70000, 131073}});
    ASSERT_EQ(w.openStatus, 0);
    const Bytes expected = {0x00, 0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, //
                            0x00, 0x0A, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, //
                            0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, //
                            0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, //
                            0x11, 0x70, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, //
                            0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(w.bytes, expected);
}

// With no header to give a size, the reader reports 32767 for both columns and rows. The file
// therefore always ends before the announced count here, and RIO_ERR_ROWS is the expected end.
TEST_F(RunsTest, ReadingGivesTheRowsBackThenEndsWithTooFewRows) {
    Bytes b(24);
    const uint8_t first[24] = {0x00, 0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
                               0x00, 0x0A, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00,
                               0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    b.assign(first, first + 24);
    b.insert(b.end(), first + 16, first + 24); /* an empty second row */
    ReadResult r = readPicture(b, RIO_FMT_RUNS);
    EXPECT_EQ(r.columns, 32767);
    EXPECT_EQ(r.announced, 32767);
    EXPECT_EQ(r.rows, (Rows{{3, 7, 10, 12}, {}}));
    EXPECT_EQ(r.endStatus, RIO_ERR_ROWS);
}

TEST_F(RunsTest, RandomRowsRoundTrip) {
    for (int columns : {1, 31, 32, 33, 65, 1000}) {
        SCOPED_TRACE(columns);
        Rows rows = randomRows(columns, 17, unsigned(columns));
        ReadResult r = readPicture(writePicture(RIO_FMT_RUNS, columns, rows).bytes, RIO_FMT_RUNS);
        EXPECT_EQ(r.rows, rows);
        EXPECT_EQ(r.warning, 0);
    }
}

// A row with one run takes 16 bytes and stays in the stream buffer at first, so early writes
// succeed. The failure appears once the buffer is flushed, which 5000 rows, 80000 bytes, are more
// than enough to force.
TEST_F(RunsTest, WritingFailsWithIoWhenTheStreamTakesNothing) {
    FILE* f = tmpfile();
    Stream* s = rioOpenStream(f, "w");
    rioStreamSetWriter(
        s, [](const void*, size_t, size_t, void*) -> size_t { return 0; }, nullptr);
    int st = 0;
    RCB* rcb = rioOpenWrite(s, 10, 5000, RIO_FMT_RUNS, &st, nullptr);
    int result = 0;
    for (int i = 0; i < 5000 && result == 0; ++i) {
        setRow(rcb, {1, 2});
        result = rioWriteRasterSline(rcb);
    }
    EXPECT_EQ(result, RIO_ERR_IO);
    EXPECT_EQ(rioGetError(rcb), RIO_ERR_IO);
    rioClose(rcb);
    // A return of 0 reports the lost output, where a successful close returns 1.
    EXPECT_EQ(rioCloseStream(s), 0);
    fclose(f);
}

} // namespace
