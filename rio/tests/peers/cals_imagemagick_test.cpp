/*
 * cals_imagemagick_test.cpp - CALS files we write, read by ImageMagick to the same pixels, and
 * CALS files ImageMagick writes, read by us.  Skipped when ImageMagick's convert is missing.
 */
#include "format_fixture.h"
#include "testsupport/magickread.h"

#include <cstdlib>
#include <unistd.h>

namespace format_test {
using namespace ccitt_test;

namespace {

/* Pixels ImageMagick reads from a CALS file; empty on failure. */
std::vector<uint8_t> imageMagickPixels(const Bytes& file, int& columns, int& rows) {
    const char* dir = getenv("TMPDIR");
    std::string base = std::string(dir && *dir ? dir : "/tmp") + "/zelrast_calsXXXXXX";
    // mkstemp replaces the six X's in place and creates the file, so base then holds a name no
    // other run has. Only the name is needed: the picture goes to base plus ".cal", so the
    // descriptor is closed at once and both files are unlinked below.
    int fd = mkstemp(base.data());
    if (fd < 0) return {};
    close(fd);
    std::string cal = base + ".cal";
    FILE* f = fopen(cal.c_str(), "wb");
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    MagickPixels m = magickPixels(cal, "cals:");
    unlink(cal.c_str());
    unlink(base.c_str());
    columns = m.columns;
    rows = m.rows;
    return m.px;
}

} // namespace

using CalsImageMagick = FormatTest;

TEST_F(CalsImageMagick, ReadsOurFilesToTheSamePixels) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no convert";
    for (Kind kind : {Kind::Drawn, Kind::Noise}) {
        SCOPED_TRACE(kindName(kind));
        Picture p = makePicture(kind, 424, 60, 3);
        Written w = writeRows(RIO_FMT_CALS, p.columns, runsOf(p), -1, [](RCB* rcb) {
            rioSetXResolution(rcb, 300);
            rioSetCalsLineProgression(rcb, 270);
        });
        ASSERT_EQ(w.closeStatus, 0);
        // Both start at 0 because the helper returns without setting them when it gets no
        // temporary file, and the size checks then fail.
        int columns = 0, rows = 0;
        std::vector<uint8_t> px = imageMagickPixels(w.bytes, columns, rows);
        EXPECT_EQ(columns, p.columns);
        EXPECT_EQ(rows, p.rows);
        EXPECT_TRUE(px == p.px);
    }
}

TEST_F(CalsImageMagick, WeReadItsFilesToTheSamePixels) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no convert";
    // 333 columns are 41 whole bytes and 5 bits, so the rows end inside a byte, unlike the 424 (53
    // bytes) of the test above.
    Picture p = makePicture(Kind::Drawn, 333, 50, 21);
    const char* dir = getenv("TMPDIR");
    std::string base = std::string(dir && *dir ? dir : "/tmp") + "/zelrast_imcalsXXXXXX";
    int fd = mkstemp(base.data());
    ASSERT_GE(fd, 0);
    close(fd);
    std::string pbm = base + ".pbm", cal = base + ".cal";
    FILE* f = fopen(pbm.c_str(), "w");
    // P1 is the plain text PBM: width and height, then one digit per pixel with 1 as black, so the
    // 0 and 1 values go out as characters without packing.
    fprintf(f, "P1\n%d %d\n", p.columns, p.rows);
    for (uint8_t v : p.px)
        fputc('0' + v, f);
    fclose(f);
    std::string cmd = "convert 'pbm:" + pbm + "' 'cals:" + cal + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Bytes file;
    f = fopen(cal.c_str(), "rb");
    // c is an int so that a byte of 0xFF is not taken for EOF. If the file did not open, the loop
    // ends at once and file stays empty.
    for (int c; f && (c = fgetc(f)) != EOF;)
        file.push_back(uint8_t(c));
    if (f) fclose(f);
    unlink(pbm.c_str());
    unlink(cal.c_str());
    unlink(base.c_str());
    // The format is left to detection, so the check on r.format also proves that the file is
    // recognised.
    Read r = readRows(file, RIO_FMT_DETECT);
    ASSERT_EQ(r.openStatus, 0);
    EXPECT_EQ(r.format, RIO_FMT_CALS);
    EXPECT_EQ(r.columns, p.columns);
    EXPECT_EQ(r.endStatus, RIO_EOP);
    ASSERT_EQ(int(r.rows.size()), p.rows);
    std::vector<uint8_t> px, all;
    for (Runs row : r.rows) {
        // row is a copy, so the closing pair of -1 is added without changing r.rows; the length
        // passed on counts the pair.
        row.push_back(-1), row.push_back(-1);
        ASSERT_TRUE(pixelsFromRuns(row.data(), p.columns, int(row.size()), px));
        all.insert(all.end(), px.begin(), px.end());
    }
    EXPECT_TRUE(all == p.px);
}

} // namespace format_test
