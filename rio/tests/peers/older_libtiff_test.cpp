/*
 * older_libtiff_test.cpp - the G4 bodies inside the files our writers make, taken out and
 * decoded by libtiff: every C4 and B4 tile, every FileNET segment, the DI, Intergraph and MMR
 * pages (the last two stored least significant bit first, which libtiff reads as FillOrder 2).
 * Each must give the pixels of its part of the picture.
 */
#include "libtiff_fixture.h"
#include "older_fixture.h"

#include <gtest/gtest.h>

using namespace ccitt_test;
using namespace older_test;

namespace {

class OlderLibtiff : public testing::TestWithParam<Kind> {
  protected:
    void SetUp() override { TIFFSetWarningHandler(nullptr); }
};

Bytes written(int format, const Picture& p) {
    WorkHeapScope heap;
    return writePicture(format, p.columns, rowsOf(p), -1, 300, 300).bytes;
}

Bytes slice(const Bytes& f, size_t from, size_t to) {
    return Bytes(f.begin() + long(from), f.begin() + long(to));
}

/* 1100 x 600: three tile columns of C4 and B4 (the last partly outside the picture) in two
 * bands, two FileNET tile columns (1024 and 76 wide) of ten segments each. */
TEST_P(OlderLibtiff, BodiesInOurFilesDecodeIdentically) {
    const Picture p = makePicture(GetParam(), 1100, 600, 91);
    for (int format : {RIO_FMT_C4, RIO_FMT_B4}) {
        SCOPED_TRACE(format);
        const Bytes f = written(format, p);
        const std::vector<Piece> tiles = c4Tiles(f);
        ASSERT_EQ(tiles.size(), 6u);
        for (size_t t = 0; t < tiles.size(); ++t) {
            if (tiles[t].raw) continue; /* too dense for its count: stored uncompressed */
            const int left = 512 * int(t % 3), top = 512 * int(t / 3);
            const Picture want = cut(p, left, top, 512, top ? 88 : 512);
            const Bytes body = slice(f, tiles[t].offset, tiles[t].offset + tiles[t].size);
            const Picture theirs = libtiffDecode(body, want, true);
            ASSERT_EQ(theirs.rows, want.rows) << t;
            EXPECT_TRUE(theirs.px == want.px) << t;
        }
    }
    {
        SCOPED_TRACE("FileNET");
        const Bytes f = written(RIO_FMT_FILENET_TILED, p);
        const std::vector<ImgTile> tiles = filenetTiles(f);
        ASSERT_EQ(tiles.size(), 2u);
        for (size_t t = 0; t < 2; ++t) {
            int top = 0;
            for (const Piece& s : tiles[t].segments) {
                const Picture want = cut(p, 1024 * int(t), top, t ? 76 : 1024, s.rows);
                const Picture theirs =
                    libtiffDecode(slice(f, s.offset, s.offset + s.size), want, true);
                ASSERT_EQ(theirs.rows, want.rows) << t << " " << top;
                EXPECT_TRUE(theirs.px == want.px) << t << " " << top;
                top += s.rows;
            }
            EXPECT_EQ(top, 600);
        }
    }
    const struct {
        int format;
        size_t from, trailer;
        bool lsbFirst;
    } pages[] = {{RIO_FMT_DI, 164, 0, false},
                 {RIO_FMT_INTERGRAPH, 1024, 0, true},
                 {RIO_FMT_MMR, 46, 6, true}};
    for (const auto& g : pages) {
        SCOPED_TRACE(g.format);
        const Bytes f = written(g.format, p);
        const Picture theirs =
            libtiffDecode(slice(f, g.from, f.size() - g.trailer), p, true, g.lsbFirst);
        ASSERT_EQ(theirs.rows, p.rows);
        EXPECT_TRUE(theirs.px == p.px);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, OlderLibtiff,
                         testing::Values(Kind::Drawn, Kind::Noise, Kind::Alternate, Kind::Sparse,
                                         Kind::Black, Kind::White),
                         [](const testing::TestParamInfo<Kind>& i) {
                             return std::string(kindName(i.param));
                         });

} // namespace
