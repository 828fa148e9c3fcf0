// The primitives through the real engine: a solid, a circle, a wide line and a dot burnt into
// a blank picture placed by an image entity, checked pixel by pixel where the result is a
// plain fact and as a whole against committed hashes of the decoded rows.
#include "rasterfixture.h"
#include "rasterize/primitives.h"

#include "bridge/bridge.h"
#include "zcbase.h"
#include "zced.h"
#include "rasterize/rasterstate.h"

#include <cstdio>
#include <functional>

namespace {

class Burn : public RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        rasterize().engine = RunEngineRequest;
        RasterEditUnload();
        placeImage();
        ASSERT_EQ(CreateRasterCanvas(0, kImageWidth, kImageHeight, 10, 10), 0);
    }
    void TearDown() override {
        RasterEditUnload();
        RasterTest::TearDown();
    }
};

// A dot of width 5 at a pixel centre: ink around it, none beyond its radius.
TEST_F(Burn, AZeroLengthSegmentIsADotOfItsWidth) {
    ASSERT_EQ(BeginRasterize(), 0);
    GeoPoint p{5.05, 5.05}; // drawing units: pixel (50.5, 49.5) of the image
    ASSERT_EQ(RasterizeLine(&p, &p, 5, nullptr, 0), 0);
    ASSERT_EQ(EndRasterize(), 0);
    auto rows = picture();
    GeoPoint c = WorldToPixel(p);
    int n = 0;
    for (int y = 0; y < kImageHeight; y++)
        for (int x = 0; x < kImageWidth; x++) {
            if (rows[y][x] != '#') continue;
            n++;
            EXPECT_LE(std::hypot(x + 0.5 - c.x, y + 0.5 - c.y), 3.6) << x << "," << y;
        }
    EXPECT_GE(n, 9);
    EXPECT_EQ(rows[(int)c.y][(int)c.x], '#');
}

// Hashes of the decoded pixels: regenerate only after checking the picture by eye
// (RASTERIZE_DUMP=1 prints it).
TEST_F(Burn, ShapesEqualTheirGoldenPictures) {
    const struct {
        const char* name;
        std::function<int()> draw;
        uint64_t golden;
    } cases[] = {
        {"bow-tie solid",
         [] {
             resbuf rb[5]{};
             const double c[4][2] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
             for (int i = 0; i < 4; i++) {
                 rb[i].restype = (short)(10 + i);
                 rb[i].resval.rpoint[0] = c[i][0];
                 rb[i].resval.rpoint[1] = c[i][1];
                 rb[i].rbnext = i < 3 ? &rb[i + 1] : nullptr;
             }
             return RasterizeSolid(rb, nullptr, 1);
         },
         0x6eecb65c60755488ull},
        {"circle of width 3 cut by the top edge",
         [] {
             ArcRecord circle{12, 8, 3, 0, 0, 0, 0};
             return RasterizeCircle(&circle, 3);
         },
         0xbd242f2653c9ee02ull},
        {"wide line 7.5 across the picture",
         [] {
             GeoPoint a{-1, 1}, b{21, 9};
             return RasterizeLine(&a, &b, 7.5, nullptr, 0);
         },
         0xc47d4e943b5c46eeull},
        {"everything together",
         [] {
             resbuf rb[4]{};
             const double c[3][2] = {{14, 1}, {19, 1}, {17, 5}};
             for (int i = 0; i < 3; i++) {
                 rb[i].restype = (short)(10 + i);
                 rb[i].resval.rpoint[0] = c[i][0];
                 rb[i].resval.rpoint[1] = c[i][1];
                 rb[i].rbnext = i < 2 ? &rb[i + 1] : nullptr;
             }
             ArcRecord circle{5, 5, 4, 0, 0, 0, 0};
             GeoPoint a{0, 0}, b{20, 10}, dot{10, 5};
             return RasterizeSolid(rb, nullptr, 1) | RasterizeCircle(&circle, 1) |
                    RasterizeLine(&a, &b, 2.5, nullptr, 0) |
                    RasterizeLine(&dot, &dot, 6, nullptr, 0);
         },
         0x144e8d60a29d2c39ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RasterEditUnload();
        ASSERT_EQ(CreateRasterCanvas(0, kImageWidth, kImageHeight, 10, 10), 0);
        ASSERT_EQ(BeginRasterize(), 0);
        ASSERT_EQ(c.draw(), 0);
        ASSERT_EQ(EndRasterize(), 0);
        auto rows = picture();
        EXPECT_GT(inked(rows), 0);
        expectGolden(rows, c.golden, c.name);
    }
}

} // namespace
