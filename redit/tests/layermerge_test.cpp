/*
 * layermerge_test.cpp - MergeRasterLayer between layers that match and layers that do not,
 * and WriteCalsImage read back by our CALS reader and by ImageMagick.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "picture_fixture.h"
#include "testsupport/magickread.h"
#include "rastio.h"
#include "reditsvc.h"

using refmodel::Bitmap;

namespace {

class LayerMerge : public PictureTest {
  protected:
    /* Layer n with the bitmap as its picture, viewed on a canvas of rows x columns. */
    static void layer(int32_t n, const Bitmap& b, int32_t rows, int32_t columns, double dpi) {
        ASSERT_EQ(setLayer(n), 0);
        load(b, dpi);
        aHandleLayerZoom z = {{0, 0, (double)b.columns, (double)b.rows}, rows, columns, 0, 0, n};
        ASSERT_EQ(RasterEdit(REDIT_LAYER_ZOOM, &z), 0);
    }
    static TPicture* pictureOf(int32_t n) {
        return n == reditState.curLayerIndex ? reditState.curPicture : getLayer(n)->picture;
    }
};

TEST_F(LayerMerge, OrsTheSourceIntoTheDestination) {
    const Bitmap a = refmodel::drawnBitmap(70, 90, 1), b = refmodel::drawnBitmap(70, 90, 2);
    Bitmap both = a;
    for (size_t i = 0; i < both.px.size(); i++)
        both.px[i] |= b.px[i];
    for (int32_t current : {0, 1}) {
        SCOPED_TRACE(current);
        RasterEditUnload();
        layer(0, a, 200, 300, 300);
        layer(1, b, 200, 300, 300);
        ASSERT_EQ(setLayer(current), 0);
        EXPECT_EQ(MergeRasterLayer(0, 1), 0);
        EXPECT_TRUE(refmodel::samePixels(pictureOf(0), both));
        EXPECT_TRUE(refmodel::samePixels(pictureOf(1), b)) << "the source keeps its pixels";
        EXPECT_EQ(MergeRasterLayer(1, 1), 0) << "a layer into itself";
        EXPECT_TRUE(refmodel::samePixels(pictureOf(1), b));
    }
}

TEST_F(LayerMerge, LayersThatDoNotMatchAreLeftAlone) {
    const Bitmap a = refmodel::drawnBitmap(40, 50, 3), b = refmodel::drawnBitmap(40, 50, 4);
    struct Case {
        const char* name;
        int32_t rows, columns;
        double dpi;
    };
    const Case cases[] = {
        {"canvases differ by one row", 201, 300, 300},
        {"canvases differ by one column", 200, 299, 300},
        {"resolutions differ", 200, 300, 301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterEditUnload();
        layer(0, a, 200, 300, 300);
        layer(1, b, c.rows, c.columns, c.dpi);
        EXPECT_EQ(MergeRasterLayer(0, 1), 0);
        EXPECT_TRUE(refmodel::samePixels(pictureOf(0), a));
        EXPECT_TRUE(refmodel::samePixels(pictureOf(1), b));
    }
    EXPECT_EQ(MergeRasterLayer(0, 2), 20) << "no such layer";
    EXPECT_EQ(MergeRasterLayer(-1, 0), 20);
    ASSERT_EQ(setLayer(2), 0);
    EXPECT_EQ(MergeRasterLayer(0, 2), 20) << "a layer without a picture";
    EXPECT_TRUE(refmodel::samePixels(pictureOf(0), a));
}

/* A name in the temporary folder, unique to the test. */
std::string tempName(const char* suffix) {
    const char* dir = getenv("TMPDIR");
    std::string base = std::string(dir && *dir ? dir : "/tmp") + "/zelrast_dumpXXXXXX";
    int fd = mkstemp(base.data());
    if (fd >= 0) close(fd);
    unlink(base.c_str());
    return base + suffix;
}

bool exists(const std::string& name) {
    return access(name.c_str(), F_OK) == 0;
}

/* Pixels ImageMagick reads from a CALS file; empty when it cannot. */
Bitmap imageMagickPixels(const std::string& cal) {
    MagickPixels m = magickPixels(cal, "cals:");
    Bitmap b;
    if (m.read()) {
        b = Bitmap(m.rows, m.columns);
        b.px = m.px;
    }
    return b;
}

TEST(WriteCalsImage, ReadsBackPixelForPixel) {
    /* ImageMagick (slow to start) reads the larger ones */
    const refmodel::Size sizes[] = {{1, 1}, {37, 31}, {1, 65}, {300, 424}};
    for (const refmodel::Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.rows << "x" << s.columns);
        Bitmap b = refmodel::drawnBitmap(s.rows, s.columns, (uint32_t)s.columns);
        refmodel::PicturePtr p(refmodel::toPicture(b));
        rastSetImageDPI(p.get(), 200, 200);
        std::string name = tempName(".cal");
        ASSERT_EQ(WriteCalsImage(p.get(), name.c_str()), 1);
        {
            refmodel::RastHeapScope heap;
            FILE* f = fopen(name.c_str(), "rb");
            ASSERT_TRUE(f);
            int format = 0;
            refmodel::PicturePtr q(rastImportImage(f, 0, nullptr, &format, nullptr, nullptr));
            fclose(f);
            EXPECT_EQ(format, RIO_FMT_CALS);
            EXPECT_TRUE(refmodel::samePixels(q.get(), b));
        }
        if (s.rows > 1 && std::system("command -v convert >/dev/null 2>&1") == 0) {
            EXPECT_EQ(imageMagickPixels(name), b) << "ImageMagick reads the same pixels";
        }
        unlink(name.c_str());
    }
}

TEST(WriteCalsImage, WritesNothingWhenItCannot) {
    Bitmap b(20, 20);
    b.fillRect(2, 2, 10, 10, 1);
    refmodel::PicturePtr p(refmodel::toPicture(b));
    EXPECT_EQ(WriteCalsImage(p.get(), ""), 0);
    EXPECT_EQ(WriteCalsImage(p.get(), nullptr), 0);
    EXPECT_EQ(WriteCalsImage(nullptr, tempName(".cal").c_str()), 0);
    std::string missing = tempName("/no/such/folder.cal");
    EXPECT_EQ(WriteCalsImage(p.get(), missing.c_str()), 0);

    /* a write that runs out of memory leaves no file behind */
    std::string name = tempName(".cal");
    bool written = false;
    for (long n = 1; n < 200 && !written; n++) {
        heapFailAfter(n);
        int32_t r = WriteCalsImage(p.get(), name.c_str());
        heapFailAfter(0);
        written = r == 1;
        EXPECT_EQ(exists(name), written) << n;
    }
    EXPECT_TRUE(written);
    unlink(name.c_str());
}

/* The cleaning library writes its dumps through the services record, which cannot link the
 * engine: the engine lends the writer when it starts, and takes it back with its state. */
TEST(WriteCalsImage, LentToTheServicesWhenTheEngineStarts) {
    Bitmap b(20, 20);
    b.fillRect(2, 2, 10, 10, 1);
    refmodel::PicturePtr p(refmodel::toPicture(b));
    std::string name = tempName(".cal");
    RasterEditUnload();
    EXPECT_EQ(ServiceWriteCalsImage(p.get(), name.c_str()), 0);
    EXPECT_FALSE(exists(name));
    aHandleStatus status = {};
    RasterEdit(REDIT_STATUS, &status); /* a state code starts the engine as well */
    EXPECT_EQ(ServiceWriteCalsImage(p.get(), name.c_str()), 1);
    EXPECT_TRUE(exists(name));
    RasterEditUnload();
    EXPECT_EQ(reditSvc.calsWriter, nullptr);
    unlink(name.c_str());
}

} // namespace
