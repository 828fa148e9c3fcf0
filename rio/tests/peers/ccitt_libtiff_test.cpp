/*
 * ccitt_libtiff_test.cpp - our G3 and G4 bodies against libtiff's CCITT codec.
 *
 * Our bodies are wrapped in a one-strip TIFF written raw through libtiff's API and decoded by
 * libtiff; libtiff's own G4 bodies are taken out of a TIFF it wrote and decoded by ours.
 * Pixels are compared, not the padding bits after the last column.
 */
#include "ccitt.h"
#include "ccitt_fixture.h"
#include "libtiff_fixture.h"

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace ccitt_test;

namespace {

/* A G4 body coded by libtiff from the picture. */
std::vector<uint8_t> libtiffEncodeG4(const Picture& p) {
    TempPath tmp;
    std::vector<uint8_t> body;
    TIFF* t = TIFFOpen(tmp.path.c_str(), "w");
    if (!t) return body;
    setFaxFields(t, p, COMPRESSION_CCITTFAX4);
    std::vector<uint8_t> line(size_t((p.columns + 7) / 8));
    for (int y = 0; y < p.rows; ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < p.columns; ++x)
            if (p.row(y)[x]) line[x >> 3] |= uint8_t(0x80 >> (x & 7));
        TIFFWriteScanline(t, line.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
    t = TIFFOpen(tmp.path.c_str(), "r");
    if (!t) return body;
    uint64_t* sizes = nullptr;
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &sizes);
    body.resize(size_t(sizes[0]));
    TIFFReadRawStrip(t, 0, body.data(), tmsize_t(body.size()));
    TIFFClose(t);
    return body;
}

struct PeerCase {
    int columns;
    int rows;
    Kind kind;
};

class CcittLibtiff : public testing::TestWithParam<PeerCase> {
  protected:
    void SetUp() override { TIFFSetWarningHandler(nullptr); }
};

} // namespace

TEST_P(CcittLibtiff, OurBodiesDecodeIdenticallyInLibtiff) {
    const PeerCase& c = GetParam();
    Picture p = makePicture(c.kind, c.columns, c.rows, uint32_t(c.columns + 17));
    for (bool g4 : {false, true}) {
        /* libtiff's one-dimensional decoder keeps one run per column, and a row that starts
         * black with a change at every column needs one more (the leading white 0): it
         * reports a buffer overflow on such rows, which are coded correctly. */
        if (!g4 && c.kind == Kind::Alternate) continue;
        SCOPED_TRACE(g4 ? "G4" : "G3 1-D");
        Picture theirs = libtiffDecode(encodePicture(p, g4), p, g4);
        ASSERT_EQ(theirs.rows, p.rows);
        EXPECT_TRUE(theirs.px == p.px);
    }
}

TEST_P(CcittLibtiff, LibtiffG4BodiesDecodeIdenticallyInOurs) {
    const PeerCase& c = GetParam();
    Picture p = makePicture(c.kind, c.columns, c.rows, uint32_t(c.columns + 29));
    std::vector<uint8_t> body = libtiffEncodeG4(p);
    ASSERT_FALSE(body.empty());
    Decoded d = decodePicture(body, true, c.columns, c.rows);
    EXPECT_EQ(d.status, RIO_EOP);
    ASSERT_EQ(d.picture.rows, c.rows);
    EXPECT_TRUE(d.picture.px == p.px);
}

static std::vector<PeerCase> peerCases() {
    std::vector<PeerCase> v;
    for (int w : {1, 31, 32, 33, 1728, 18724})
        for (Kind k : {Kind::Noise, Kind::Drawn, Kind::Alternate, Kind::Sparse, Kind::Black})
            v.push_back({w, w >= 1728 ? 10 : 8, k});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Pictures, CcittLibtiff, testing::ValuesIn(peerCases()),
                         [](const testing::TestParamInfo<PeerCase>& i) {
                             return std::string(kindName(i.param.kind)) + "_" +
                                    std::to_string(i.param.columns);
                         });

/* The bodies of the own G3 file (from byte 128: least significant bit first, byte-aligned
 * EOLs) and G4 file, as libtiff reads them with the matching fill order. */
TEST(CcittLibtiffOwnFormat, OwnFileBodiesDecodeInLibtiff) {
    WorkHeapScope heap;
    ASSERT_TRUE(heap.held());
    Picture p = makePicture(Kind::Drawn, 500, 40, 12);
    for (int format : {RIO_FMT_G3, RIO_FMT_G4}) {
        SCOPED_TRACE(format);
        FILE* f = tmpfile();
        Stream* s = rioOpenStream(f, "w");
        int status = 0;
        RCB* rcb = rioOpenWrite(s, p.columns, p.rows, format, &status, nullptr);
        ASSERT_NE(rcb, nullptr);
        for (int y = 0; y < p.rows; ++y) {
            runsFromPixels(p.row(y), p.columns, rioGetRasterSline(rcb));
            rioWriteRasterSline(rcb);
            rioSwapRasterSlines(rcb);
        }
        EXPECT_EQ(rioClose(rcb), 0);
        rioCloseStream(s);
        fflush(f);
        std::vector<uint8_t> file;
        rewind(f);
        for (int c; (c = fgetc(f)) != EOF;)
            file.push_back(uint8_t(c));
        fclose(f);
        std::vector<uint8_t> body(file.begin() + 128, file.end());
        if (format == RIO_FMT_G3)
            for (uint8_t& b : body) {
                uint8_t r = 0;
                for (int k = 0; k < 8; ++k)
                    if (b & (1 << k)) r |= uint8_t(0x80 >> k);
                b = r;
            }
        Picture theirs = libtiffDecode(body, p, format == RIO_FMT_G4);
        ASSERT_EQ(theirs.rows, p.rows);
        EXPECT_TRUE(theirs.px == p.px);
    }
}
