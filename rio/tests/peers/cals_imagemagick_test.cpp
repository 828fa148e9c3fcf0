/*
 * cals_imagemagick_test.cpp - CALS files we write, read by ImageMagick to the same pixels.
 * Skipped when ImageMagick's convert is not installed.
 */
#include "format_fixture.h"

#include <cstdlib>
#include <unistd.h>

using namespace format_test;
using namespace ccitt_test;

namespace {

/* Pixels ImageMagick reads from a CALS file (as a plain PBM); empty on failure. */
std::vector<uint8_t> imageMagickPixels(const Bytes& file, int& columns, int& rows) {
    const char* dir = getenv("TMPDIR");
    std::string base = std::string(dir && *dir ? dir : "/tmp") + "/zelrast_calsXXXXXX";
    int fd = mkstemp(base.data());
    if (fd < 0) return {};
    close(fd);
    std::string cal = base + ".cal", pbm = base + ".pbm";
    FILE* f = fopen(cal.c_str(), "wb");
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    std::string cmd = "convert 'cals:" + cal + "' -compress none 'pbm:" + pbm + "' 2>/dev/null";
    std::vector<uint8_t> px;
    if (std::system(cmd.c_str()) == 0) {
        FILE* p = fopen(pbm.c_str(), "r");
        char magic[3] = {};
        if (p && fscanf(p, "%2s %d %d", magic, &columns, &rows) == 3 &&
            std::string(magic) == "P1") {
            for (int v; fscanf(p, "%1d", &v) == 1;)
                px.push_back(uint8_t(v));
        }
        if (p) fclose(p);
    }
    unlink(cal.c_str());
    unlink(pbm.c_str());
    unlink(base.c_str());
    return px;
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
        int columns = 0, rows = 0;
        std::vector<uint8_t> px = imageMagickPixels(w.bytes, columns, rows);
        EXPECT_EQ(columns, p.columns);
        EXPECT_EQ(rows, p.rows);
        EXPECT_TRUE(px == p.px);
    }
}
