/* What every writer does at the edges of what its file can hold: a picture without columns,
 * codes stored least significant bit first, and resolutions that are not numbers, infinite
 * or far too large.  A writer either stores what it is given so that it reads back, or
 * refuses; it never reports success for a file that cannot be read. */
#include "rio_testutil.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

using WriterEdges = RioTest;

/* Every format code the library writes a picture in (the plot formats aside). */
const int kPictureWriters[] = {
    RIO_FMT_RUNS, RIO_FMT_RNL,      RIO_FMT_G3,      RIO_FMT_G4,          RIO_FMT_CALS,
    RIO_FMT_RLC,  RIO_FMT_TIFF,     RIO_FMT_OCE,     RIO_FMT_TIFF_STRIPS, RIO_FMT_AIMS,
    RIO_FMT_PCX,  RIO_FMT_TIFF_RAW, RIO_FMT_TIFF_G3, RIO_FMT_GRAPHTEC,    RIO_FMT_TIFF_TILED};

TEST_F(WriterEdges, NoFormatOpensAPictureWithoutColumns) {
    for (int format = 1; format < RIO_FMT_COUNT; ++format) {
        SCOPED_TRACE(format);
        FILE* f = tmpfile();
        Stream* s = rioOpenStream(f, "w");
        int status = 0;
        RCB* rcb = rioOpenWrite(s, 0, 5, format, &status, nullptr);
        EXPECT_EQ(rcb, nullptr);
        EXPECT_EQ(status, RIO_ERR_COLUMNS);
        if (rcb) rioClose(rcb);
        rioCloseStream(s);
        EXPECT_TRUE(fileBytes(f).empty()) << "nothing reaches the file";
        fclose(f);
    }
}

/* Writes the rows; setup runs after the open (properties, requests). */
WriteResult writeWith(int format, int columns, const Rows& rows,
                      const std::function<void(RCB*)>& setup) {
    return writePictureWith(format, columns, rows, -1, setup);
}

/* Only the own G3 and G4 files say in their header in which bit order their codes are; every
 * other writer refuses the request and writes its usual file, which reads back. */
TEST_F(WriterEdges, LeastSignificantBitFirstOnlyWhereTheFileSaysSo) {
    const Rows rows = randomRows(203, 40, 15);
    for (int format : kPictureWriters) {
        SCOPED_TRACE(format);
        int lsb = 12345;
        WriteResult w = writeWith(format, 203, rows, [&](RCB* rcb) { lsb = rioSetLsbFirst(rcb); });
        ASSERT_EQ(w.openStatus, 0);
        const bool records = format == RIO_FMT_G3 || format == RIO_FMT_G4;
        EXPECT_EQ(lsb, records ? RIO_OK : RIO_ERR_MODE);
        EXPECT_EQ(w.closeStatus, 0);
        ReadResult r = readPicture(w.bytes, format);
        EXPECT_EQ(r.openStatus, 0);
        EXPECT_EQ(r.rows, rows);
    }
}

struct ResolutionCase {
    double dpi;
    int closeStatus; /* TIFF */
    double tiffReads;
    int calsDensity;
    bool calsWarns;
};

/* A resolution is a positive finite number.  TIFF stores 0/1 for anything that is not one and
 * refuses values beyond its 31-bit rationals; CALS writes its default density 400 for a missing
 * one and its four-digit limit for too large a one, with a warning each time. */
TEST_F(WriterEdges, ResolutionsThatAreNoNumbersOrTooLarge) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ResolutionCase cases[] = {
        {300, 0, 300, 300, false},
        {72.5, 0, 72, 72, false},
        {nan, 0, 0, 400, true},
        {-inf, 0, 0, 400, true},
        {-3, 0, 0, 400, true},
        {4.9e-324, 0, 0, 400, true},
        {inf, RIO_ERR_INTERNAL, 0, 9999, true},
        {1e300, RIO_ERR_INTERNAL, 0, 9999, true},
        {2147483648.0, RIO_ERR_INTERNAL, 0, 9999, true},
        {2147483647.0, 0, 2147483647.0, 9999, true},
    };
    const Rows rows = randomRows(64, 8, 3);
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(c.dpi);
        WriteResult t = writePicture(RIO_FMT_TIFF, 64, rows, -1, c.dpi, c.dpi);
        EXPECT_EQ(t.openStatus, 0);
        EXPECT_EQ(t.closeStatus, c.closeStatus);
        if (c.closeStatus == 0) {
            ReadResult r = readPicture(t.bytes, RIO_FMT_DETECT);
            EXPECT_EQ(r.openStatus, 0);
            EXPECT_EQ(r.xdpi, c.tiffReads);
            EXPECT_EQ(r.ydpi, c.tiffReads);
            EXPECT_EQ(r.rows, rows);
        }
        WriteResult k = writeWith(RIO_FMT_CALS, 64, rows, [&](RCB* rcb) {
            rioSetCalsLineProgression(rcb, 270);
            rioSetXResolution(rcb, c.dpi);
        });
        EXPECT_EQ(k.closeStatus, 0);
        EXPECT_EQ(k.warning, c.calsWarns ? RIO_ERR_HEADER : RIO_OK);
        ASSERT_GE(k.bytes.size(), 2048u);
        char density[8] = {};
        memcpy(density, k.bytes.data() + 9 * 128 + 9, 4);
        EXPECT_EQ(atoi(density), c.calsDensity);
        ReadResult r = readPicture(k.bytes, RIO_FMT_DETECT);
        EXPECT_EQ(r.openStatus, 0);
        EXPECT_EQ(r.rows, rows);
    }
}

} // namespace
