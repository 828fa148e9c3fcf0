/*
 * deskew_test.cpp - REDIT_DESKEW: the correction turn for measured angles in every range, the
 * turned selection against the picture core's own turn, the state afterwards, refusals, and
 * running out of memory.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include "picture_fixture.h"
#include "tpxform.h"

using refmodel::Bitmap;

namespace {

constexpr double pi = std::numbers::pi;

class Deskew : public PictureTest {
  protected:
    /* A drawing and, as the selection, a slanted bar and a block in the middle of it. */
    void SetUp() override {
        PictureTest::SetUp();
        picture = refmodel::drawnBitmap(120, 150, 11);
        picked = Bitmap(120, 150);
        picked.drawLine(40, 50, 110, 62, 1);
        picked.fillRect(60, 30, 80, 40, 1);
        for (int y = 0; y < 120; y++)
            for (int x = 0; x < 150; x++)
                if (picked.get(x, y)) picture.set(x, y, 1);
    }
    /* The selection turned by the picture core itself. */
    Bitmap turned(const GeoPoint& about, double angle) const {
        refmodel::RastHeapScope heap;
        TPicture* p = refmodel::toPicture(picked);
        rastSetImageDPI(p, 300, 300);
        TPicture* q = rastRotateImageData(p, &about, angle, 0);
        Bitmap b = q ? refmodel::fromPicture(q) : Bitmap();
        rastFreeImage(q);
        return b;
    }
    static void expectFreshCompanions() {
        const RasterEditState& s = reditState;
        for (TPicture* p : {s.pickDeltaA, s.pickDeltaB}) {
            ASSERT_TRUE(p);
            EXPECT_TRUE(TPictureIsAllWhite(p));
            EXPECT_EQ(p->rows, s.curPicture->rows);
            EXPECT_EQ(p->columns, s.curPicture->columns);
        }
        EXPECT_FALSE(TPictureIsRecording(s.curPicture));
        EXPECT_FALSE(TPictureIsRecording(s.selPicture));
    }
    Bitmap picture, picked;
};

TEST_F(Deskew, TurnsTheSelectionByTheCorrection) {
    struct Case {
        double measured, correction;
    };
    const Case cases[] = {
        {0.0, 0.0},
        {0.1, -0.1},
        {-0.3, 0.3},
        {pi / 4, -pi / 4},
        {1.0, pi / 2 - 1.0}, /* between 45 and 135 degrees */
        {2.5, pi - 2.5},     /* from 135 degrees */
        {pi + 0.2, -0.2},    /* brought below pi first */
        {1e6 * pi + 0.25, -0.25},
    };
    const GeoPoint about = {70, 55};
    for (const Case& c : cases) {
        for (int32_t mode : {REDIT_ADD, REDIT_REMOVE}) {
            SCOPED_TRACE(testing::Message() << c.measured << " mode " << mode);
            load(picture);
            select(picked, mode);
            aHandleDeskew h = {c.measured, about};
            ASSERT_EQ(RasterEdit(REDIT_DESKEW, &h), 0);
            Bitmap rest = picture;
            for (size_t i = 0; i < rest.px.size(); i++)
                rest.px[i] &= !picked.px[i];
            EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, rest));
            /* within a rounding of the angle a pixel may fall either way */
            Bitmap want = turned(about, c.correction);
            Bitmap got = pixels(reditState.selPicture);
            long long differ = 0;
            for (size_t i = 0; i < got.px.size(); i++)
                differ += got.px[i] != want.px[i];
            EXPECT_LE(differ, 2) << "turned by the correction";
            EXPECT_EQ(reditState.pickCount, 1) << "the turned pixels stay selected";
            EXPECT_EQ(reditState.pickMode, 0);
            expectFreshCompanions();
        }
    }
}

TEST_F(Deskew, NothingSelectedOrRefused) {
    load(picture);
    aHandleDeskew h = {0.2, {10, 10}};
    EXPECT_EQ(RasterEdit(REDIT_DESKEW, &h), 0) << "no selection";
    EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, picture));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const aHandleDeskew bad[] = {
        {nan, {10, 10}}, {inf, {10, 10}}, {0.1, {nan, 3}}, {0.1, {3, -inf}}};
    select(picked);
    for (const aHandleDeskew& b : bad) {
        aHandleDeskew copy = b;
        EXPECT_EQ(RasterEdit(REDIT_DESKEW, &copy), 23);
        EXPECT_TRUE(refmodel::samePixels(reditState.selPicture, picked));
    }
    /* a centre the turn refuses: the selection stays where its mode keeps it */
    aHandleDeskew far = {0.1, {1e300, 5}};
    EXPECT_EQ(RasterEdit(REDIT_DESKEW, &far), 27);
    EXPECT_TRUE(refmodel::samePixels(reditState.selPicture, picked));
    expectFreshCompanions();
}

TEST_F(Deskew, OutOfMemory) {
    bool done = false;
    for (long n = 1; n < 400 && !done; n++) {
        SCOPED_TRACE(n);
        RasterEditUnload();
        load(picture);
        select(picked);
        aHandleDeskew h = {0.3, {70, 55}};
        heapFailAfter(n, 1);
        int32_t r = RasterEdit(REDIT_DESKEW, &h);
        heapFailAfter(0);
        const RasterEditState& s = reditState;
        switch (r) {
        case 0:
            done = true;
            break;
        case 27: /* nothing turned */
            if (s.safeState) break;
            EXPECT_TRUE(refmodel::samePixels(s.selPicture, picked));
            expectFreshCompanions();
            break;
        case 21: /* the selected pixels were lost: the picture is dropped */
            EXPECT_EQ(s.curPicture, nullptr);
            EXPECT_EQ(s.safeState, 1);
            break;
        case 1: /* the companions could not be made again */
            EXPECT_EQ(s.safeState, 1);
            EXPECT_NE(s.curPicture, nullptr);
            break;
        default:
            ADD_FAILURE() << r;
        }
    }
    EXPECT_TRUE(done);
}

} // namespace
