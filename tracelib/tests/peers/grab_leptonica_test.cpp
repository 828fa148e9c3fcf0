/*
 * grab_leptonica_test.cpp - the object grabber against Leptonica's 8-connected components.
 *
 * After the front ends' noise rule (at most 3 pixels, or a box of at most 4 x 4) both sides must
 * find the same objects: count, boxes and pixel areas, on seeded random pages and on the A0
 * drawing of the benchmarks (a smaller page of it under the sanitizers).  Run the full page
 * in the sanitizer build too with ZELRAST_FULL_A0=1.
 */
#include <allheaders.h>

#include <cstdlib>

#include "a0page.h"
#include "pagepix.h"
#include "skeltest.h"

namespace {

using Object = std::tuple<int, int, int, int, long>; /* x, y, width, height, area */

bool isNoise(const Object& o) {
    auto [x, y, w, h, area] = o;
    return area <= 3 || (w <= 4 && h <= 4);
}

/* Leptonica's components of the picture's pixels, noise removed, sorted. */
std::vector<Object> leptonicaObjects(PIX* pix) {
    PIXA* pixa = nullptr;
    BOXA* boxa = pixConnComp(pix, &pixa, 8);
    std::vector<Object> out;
    int n = boxaGetCount(boxa);
    for (int i = 0; i < n; i++) {
        l_int32 x, y, w, h, area;
        boxaGetBoxGeometry(boxa, i, &x, &y, &w, &h);
        PIX* part = pixaGetPix(pixa, i, L_CLONE);
        pixCountPixels(part, &area, nullptr);
        pixDestroy(&part);
        Object o{x, y, w, h, area};
        if (!isNoise(o)) out.push_back(o);
    }
    boxaDestroy(&boxa);
    pixaDestroy(&pixa);
    std::sort(out.begin(), out.end());
    return out;
}

/* Our objects of the picture after the size filter with the front ends' parameters. */
std::vector<Object> ourObjects(TPicture* picture) {
    VrGrabSet* set = VrObjectGrabberFromPicture(picture);
    std::vector<Object> out;
    if (!set) return out;
    vrRecogParam* param = vrCreateVrRecogParam(VR_KIND_CAD);
    param->noiseMin = 0, param->noiseMax = 4, param->smallMin = 0, param->smallMax = 0;
    VrSearchResult* result = VrObjectSearch(set, param);
    vrFreeVrRecogParam(param);
    EXPECT_EQ(result->small->count, 0);
    for (const VrGrabbedObject* o = set->objects; o; o = o->next)
        out.push_back(
            {o->xmin, o->ymin, o->xmax - o->xmin + 1, o->ymax - o->ymin + 1, o->pixelCount});
    EXPECT_EQ(set->count, static_cast<int>(out.size()));
    std::sort(out.begin(), out.end());
    return out;
}

/* Both pictures of a packed page. */
struct Pictures {
    refmodel::PicturePtr ours;
    PIX* lept = nullptr;
    explicit Pictures(const PackedPage& page)
        : ours(oursFromPage(page)), lept(leptFromPage(page)) {}
    ~Pictures() { pixDestroy(&lept); }
};

PackedPage packedOf(const skel::Bitmap& b) {
    PackedPage page;
    page.rows = b.rows, page.columns = b.columns, page.stride = (b.columns + 7) / 8;
    page.bits.assign(static_cast<size_t>(page.stride) * b.rows, 0);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            if (b.get(x, y)) page.row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return page;
}

void expectSameObjects(const std::vector<Object>& ours, const std::vector<Object>& theirs) {
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t k = 0; k < ours.size(); k++)
        ASSERT_EQ(ours[k], theirs[k]) << "object " << k;
}

class GrabPeer : public VrTest {};

TEST_F(GrabPeer, RandomPagesMatchLeptonica) {
    for (uint32_t seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        int rows = 50 + (int)(rng() % 400), columns = 50 + (int)(rng() % 600);
        skel::Bitmap b = seed % 2 ? refmodel::randomBitmap(rows, columns, seed)
                                  : skel::randomBlobs(rows, columns, seed, rows * columns / 400);
        Pictures p(packedOf(b));
        ASSERT_TRUE(p.ours);
        expectSameObjects(ourObjects(p.ours.get()), leptonicaObjects(p.lept));
    }
}

TEST_F(GrabPeer, TheA0DrawingMatchesLeptonica) {
#ifdef ZELRAST_SANITIZED
    bool full = std::getenv("ZELRAST_FULL_A0") != nullptr;
#else
    bool full = true;
#endif
    PackedPage page = full ? makeA0Page(1) : makeA0Page(1, 2600, 3700);
    Pictures p(page);
    ASSERT_TRUE(p.ours);
    std::vector<Object> ours = ourObjects(p.ours.get());
    EXPECT_GT(ours.size(), 100u);
    expectSameObjects(ours, leptonicaObjects(p.lept));
}

} // namespace
