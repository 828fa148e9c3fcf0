/* Converting RCBs: one control block that reads one format and writes another (or the same),
 * the drivers sharing its row buffers. */
#include "rio_testutil.h"

namespace {

using ConvertTest = RioTest;

// Writes random rows in one format, converts them to the other and reads the result back; the
// diagonal pairs, such as PCX to PCX, go through the same path.
TEST_F(ConvertTest, RowsSurviveEveryPairOfFormats) {
    const int formats[] = {RIO_FMT_PCX, RIO_FMT_RLC, RIO_FMT_GRAPHTEC};
    for (int from : formats) {
        for (int to : formats) {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            Rows rows = randomRows(77, 15, unsigned(from * 40 + to));
            WriteResult w = writePicture(from, 77, rows, -1, 200, 200);
            // Starts at a value that is not success, so a conversion that never sets the status
            // fails the check below.
            int status = -99;
            Bytes out = convert(w.bytes, from == RIO_FMT_PCX ? 0 : from, to, &status);
            ASSERT_EQ(status, 0);
            ReadResult r = readPicture(out, to);
            EXPECT_EQ(r.columns, 77);
            EXPECT_EQ(r.rows, rows);
            // Resolution is compared for this pair alone; the other pairs check just width and
            // rows.
            if (from == RIO_FMT_PCX && to == RIO_FMT_PCX) {
                EXPECT_EQ(r.xdpi, 200.0);
            }
        }
    }
}

TEST_F(ConvertTest, OpenChecksStreamsAndFormats) {
    Bytes pcx = writePicture(RIO_FMT_PCX, 10, {{1, 2}}).bytes;
    /* which stream goes where: 0 the input, 1 the output, 2 none */
    struct Case {
        int a, b;
        // The first three cases break the streams, e.g. {2, 1} passes a null input; the last three
        // pass both streams correctly, so the formats decide the status.
        int from, to, status;
    } cases[] = {{1, 1, 0, 7, RIO_ERR_STREAM}, {0, 0, 0, 7, RIO_ERR_STREAM},
                 {2, 1, 0, 7, RIO_ERR_STREAM}, {0, 1, 40, 7, RIO_ERR_FORMAT},
                 {0, 1, 0, 0, RIO_ERR_FORMAT}, {0, 1, 0, 2, RIO_ERR_NOT_IMPLEMENTED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        FILE* f = fileWith(pcx);
        FILE* g = tmpfile();
        Stream* streams[3] = {rioOpenStream(f, "r"), rioOpenStream(g, "w"), nullptr};
        int st = 0;
        EXPECT_EQ(rioOpenConvert(streams[c.a], c.from, streams[c.b], c.to, &st), nullptr);
        EXPECT_EQ(st, c.status);
        // The refused open leaves both streams to the caller, which closes each before the FILE
        // under it.
        rioCloseStream(streams[0]);
        rioCloseStream(streams[1]);
        fclose(f);
        fclose(g);
    }
}

} // namespace
