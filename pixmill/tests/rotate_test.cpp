/* Rotation by any angle and shear: the shears' row shifts, the angle dispatch and sizes, the
 * point maps against where the pixels really went, the content turns and mirrors about a
 * point or line, a +a/-a round trip with a measured bound, and ownership on every failure. */
#include <gtest/gtest.h>

#include <numbers>
#include <cmath>
#include <functional>

#include "refmodel.h"
#include "tpxform.h"

using namespace refmodel;

namespace {

using Pic = refmodel::PicturePtr;

/* Rows of a shear as the running sum of the shear gives them (f <= 1), independent of the
 * product's closed form. */
std::vector<int> runningShifts(int rows, double f) {
    std::vector<int> s;
    double sum = 0.5;
    int b = 0;
    for (int k = 0; k < rows; k++) {
        s.push_back(b);
        sum += f;
        if (sum >= 1) sum -= 1, b++;
    }
    return s;
}

TEST(Shear, RowShiftsAndWidth) {
    struct Case {
        double f;
        int rows;
        std::vector<int> shifts; /* k-th processed row */
        int extra;               /* columns beyond C + 32 */
    } cases[] = {
        {0.5, 4, {0, 1, 1, 2}, 2},
        {2.0, 4, {0, 1, 2, 3}, 6}, /* at most one pixel more per row */
        {0.3, 9, runningShifts(9, 0.3), 2},
        {0.0, 3, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.f);
        Bitmap b = randomBitmap(c.rows, 45, 3);
        for (int bottom = 0; bottom < 2; bottom++) {
            Pic p(toPicture(b));
            scribbleMargin(p.get(), 5);
            Pic q(bottom ? ShearFromBottomTPicture(p.get(), c.f, 1)
                         : ShearFromTopTPicture(p.get(), c.f, 1));
            ASSERT_TRUE(q);
            Bitmap e(c.rows, 45 + 32 + c.extra);
            for (int y = 0; y < c.rows; y++) {
                int s = c.shifts[bottom ? c.rows - 1 - y : y];
                for (int x = 0; x < 45; x++)
                    e.set(x + s, y, b.get(x, y));
            }
            EXPECT_TRUE(samePixels(q.get(), e)) << (bottom ? "from bottom" : "from top");
        }
    }
}

/* Where (0, 0) of an R x C picture lands by the formulas of the three-shear rotation,
 * written out here independently of the product. */
void shearCorner(int R, int C, double t, bool back, int& x, int& y, int& rows, int& columns) {
    double T = tan(t / 2), S = sin(t);
    int C1 = C + (int)((R - 1) * T + 32.5);
    x = 0, y = 0;
    if (!back) {
        x += (int)((R - y - 1) * T + 0.5);
        y += (int)(x * S + 0.5);
    } else {
        x += (int)(y * T + 0.5);
        y += (int)((C1 - x - 1) * S + 0.5);
    }
    int R4 = R + (int)((C1 - 1) * S + 32.5);
    x += back ? (int)(y * T + 0.5) : (int)((R4 - y - 1) * T + 0.5);
    rows = R4;
    columns = C1 + (int)((R4 - 1) * T + 32.5);
}

TEST(Rotate, DispatchEdgesAndSizes) {
    const int R = 40, C = 70;
    Bitmap b(R, C);
    b.set(0, 0, 1);
    struct Case {
        const char* name;
        double angle;
        bool back;
    } cases[] = {{"pi/4 takes the first row", std::numbers::pi / 4, false},
                 {"7pi/4 takes the last row", 7 * std::numbers::pi / 4, true},
                 {"0.3", 0.3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pic p(toPicture(b));
        Pic q(RotateTPicture(p.get(), c.angle, 1));
        ASSERT_TRUE(q);
        int x, y, rows, columns;
        shearCorner(R, C, c.back ? 2 * std::numbers::pi - c.angle : c.angle, c.back, x, y, rows,
                    columns);
        EXPECT_EQ((int)q->rows, rows);
        EXPECT_EQ((int)q->columns, columns);
        Bitmap e(rows, columns);
        e.set(x, y, 1);
        EXPECT_TRUE(samePixels(q.get(), e));
    }
    /* Exact quarter turns are done in place without a shear; angle 0 returns the picture. */
    TPicture* p = toPicture(b);
    int32_t freed = -1;
    EXPECT_EQ(RotateTPicture(p, 0.0, 0, &freed), p);
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(RotateTPicture(p, std::numbers::pi / 2, 0, &freed), p);
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(p->rows, 70u);
    EXPECT_EQ(p->columns, 64u);
    FreeTPicture(p);
}

/* Every black pixel lands exactly where RotateTPicturePoint says, and nothing else is black. */
TEST(Rotate, PointMapAgreesWithPixels) {
    const double angles[] = {0.0,
                             0.02,
                             0.3,
                             std::numbers::pi / 4,
                             1.0,
                             std::numbers::pi / 2,
                             2.0,
                             2.5,
                             std::numbers::pi,
                             3.5,
                             4.2,
                             4.71238898038469,
                             5.0,
                             7 * std::numbers::pi / 4,
                             6.0,
                             -0.4};
    std::mt19937 rng(3);
    for (const Size s : {Size{1, 1}, Size{37, 70}, Size{100, 45}, Size{64, 64}}) {
        for (double a : angles) {
            SCOPED_TRACE(testing::Message() << s.rows << "x" << s.columns << " angle " << a);
            Bitmap b(s.rows, s.columns);
            for (int i = 0; i < 60; i++)
                b.set((int)(rng() % s.columns), (int)(rng() % s.rows), 1);
            b.set(0, 0, 1);
            b.set(s.columns - 1, s.rows - 1, 1);
            Pic p(toPicture(b));
            scribbleMargin(p.get(), rng());
            TPicture* q = RotateTPicture(p.get(), a, 1);
            ASSERT_TRUE(q);
            Pic owned(q == p.get() ? nullptr : q);
            Bitmap e((int)q->rows, (int)q->columns);
            for (int y = 0; y < s.rows; y++)
                for (int x = 0; x < s.columns; x++) {
                    if (!b.get(x, y)) continue;
                    int32_t u = x, v = y;
                    RotateTPicturePoint(p.get(), &u, &v, a);
                    ASSERT_TRUE(u >= 0 && v >= 0 && u < e.columns && v < e.rows) << u << "," << v;
                    e.set(u, v, 1);
                }
            if (q == p.get()) {
                EXPECT_TRUE(samePixels(p.get(), e));
            } else {
                EXPECT_TRUE(samePixels(q, e));
                EXPECT_TRUE(samePixels(p.get(), b)) << "keep set changed the input";
            }
        }
    }
}

TEST(Rotate, RastRotateImageBoxAndOrigin) {
    Bitmap b = randomBitmap(40, 70, 8);
    {
        SCOPED_TRACE("by 0: a new picture, same pixels");
        Pic p(toPicture(b));
        double origin[2] = {-1, -1};
        Pic q(rastRotateImage(p.get(), 0.0, origin, 1));
        ASSERT_TRUE(q);
        EXPECT_NE(q.get(), p.get());
        EXPECT_TRUE(samePixels(q.get(), b));
        EXPECT_EQ(origin[0], 0.0);
        EXPECT_EQ(origin[1], 0.0);
    }
    {
        SCOPED_TRACE("by pi/2: counter-clockwise, C x R, origin (0, C - 1)");
        TPicture* p = toPicture(b);
        scribbleMargin(p, 2);
        double origin[2];
        int32_t freed = -1;
        Pic q(rastRotateImage(p, std::numbers::pi / 2, origin, 0, &freed));
        ASSERT_TRUE(q);
        EXPECT_EQ(freed, 1);
        Bitmap e(70, 40);
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 70; x++)
                e.set(y, 69 - x, b.get(x, y));
        EXPECT_TRUE(samePixels(q.get(), e));
        EXPECT_EQ(origin[0], 0.0);
        EXPECT_EQ(origin[1], 69.0);
    }
    ErrorLog log;
    EXPECT_EQ(rastRotateImage(nullptr, 1.0, nullptr, 0), nullptr);
    EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
    EXPECT_EQ(log.last().name, "rastRotateImage");
}

/* The corner box of rastRotateImage holds exactly the pixels of RotateTPicture's result,
 * moved by the box's top-left corner; the origin is where pixel (0, 0) went. */
TEST(Rotate, RastRotateImageIsTheRotationCutToItsCorners) {
    std::mt19937 rng(31);
    for (const Size s : {Size{1, 1}, Size{37, 70}, Size{100, 45}, Size{64, 64}}) {
        for (double d :
             {0.5, 1.9, 30.0, 45.0, 60.0, 90.0, 137.0, 180.0, 225.0, 270.0, 300.0, 359.0}) {
            SCOPED_TRACE(testing::Message()
                         << s.rows << "x" << s.columns << " " << d << " degrees");
            Bitmap b = randomBitmap(s.rows, s.columns, rng());
            Pic p(toPicture(b));
            scribbleMargin(p.get(), rng());
            double a = d * std::numbers::pi / 180, inner = 2 * std::numbers::pi - a;
            int32_t cx[4] = {0, s.columns - 1, s.columns - 1, 0},
                    cy[4] = {0, 0, s.rows - 1, s.rows - 1};
            int xmin = INT32_MAX, ymin = INT32_MAX, xmax = INT32_MIN, ymax = INT32_MIN;
            for (int i = 0; i < 4; i++) {
                RotateTPicturePoint(p.get(), &cx[i], &cy[i], inner);
                xmin = std::min(xmin, cx[i]), xmax = std::max(xmax, cx[i]);
                ymin = std::min(ymin, cy[i]), ymax = std::max(ymax, cy[i]);
            }
            TPicture* full = RotateTPicture(p.get(), inner, 1);
            ASSERT_TRUE(full);
            Bitmap whole = fromPicture(full);
            if (full != p.get()) FreeTPicture(full);
            Bitmap e(ymax - ymin + 1, xmax - xmin + 1);
            for (int y = 0; y < e.rows; y++)
                for (int x = 0; x < e.columns; x++)
                    if (y + ymin < whole.rows && x + xmin < whole.columns)
                        e.set(x, y, whole.get(x + xmin, y + ymin));
            double origin[2];
            Pic q(rastRotateImage(p.get(), a, origin, 1));
            ASSERT_TRUE(q);
            EXPECT_TRUE(samePixels(q.get(), e));
            EXPECT_EQ(origin[0], cx[0] - xmin);
            EXPECT_EQ(origin[1], cy[0] - ymin);
            EXPECT_TRUE(samePixels(p.get(), b));
        }
    }
}

Bitmap mappedInside(const Bitmap& b, std::function<void(int&, int&)> f) {
    Bitmap e(b.rows, b.columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++) {
            if (!b.get(x, y)) continue;
            int u = x, v = y;
            f(u, v);
            if (u >= 0 && v >= 0 && u < b.columns && v < b.rows) e.set(u, v, 1);
        }
    return e;
}

/* Quarter-turn content turns and mirrors about a row, a column and a diagonal are exact. */
TEST(Rotate, ContentTurnsAndMirrorsAboutAPoint) {
    Bitmap b = randomBitmap(90, 120, 13);
    const int cx = 50, cy = 41;
    GeoPoint c{cx + 0.7, cy + 0.2};
    struct Case {
        const char* name;
        std::function<TPicture*(TPicture*)> op;
        std::function<void(int&, int&)> map;
    } cases[] = {
        {"turn pi/2",
         [&](TPicture* p) { return rastRotateImageData(p, &c, std::numbers::pi / 2, 1); },
         [&](int& x, int& y) {
             int u = cx + (y - cy), v = cy - (x - cx);
             x = u, y = v;
         }},
        {"turn pi", [&](TPicture* p) { return rastRotateImageData(p, &c, std::numbers::pi, 1); },
         [&](int& x, int& y) { x = 2 * cx - x, y = 2 * cy - y; }},
        {"mirror angle 0", [&](TPicture* p) { return rastMirrorImageData(p, &c, 0.0, 1); },
         [&](int&, int& y) { y = 2 * cy - y; }},
        {"mirror angle pi/2",
         [&](TPicture* p) { return rastMirrorImageData(p, &c, std::numbers::pi / 2, 1); },
         [&](int& x, int&) { x = 2 * cx - x; }},
        {"mirror angle pi/4",
         [&](TPicture* p) { return rastMirrorImageData(p, &c, std::numbers::pi / 4, 1); },
         [&](int& x, int& y) {
             int u = cx - (y - cy), v = cy - (x - cx);
             x = u, y = v;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Pic p(toPicture(b));
        p->rowDPI = 300.0f;
        p->columnDPI = 200.0f;
        Pic q(k.op(p.get()));
        ASSERT_TRUE(q);
        EXPECT_TRUE(samePixels(q.get(), mappedInside(b, k.map)));
        EXPECT_TRUE(samePixels(p.get(), b));
        EXPECT_EQ(q->rowDPI, 300.0f);
        EXPECT_EQ(q->columnDPI, 200.0f);
    }
}

TEST(Rotate, ContentTurnRefusalsAndArguments) {
    Bitmap b = randomBitmap(64, 64, 14);
    GeoPoint c{10, 10};
    Pic p(toPicture(b));
    ASSERT_EQ(UndoProtectTPicture(p.get()), 1);
    UndoDisableTPicture(p.get()); /* an undo list, even not recording, refuses copy 0 */
    for (int mirror = 0; mirror < 2; mirror++) {
        const char* name = mirror ? "rastMirrorImageData" : "rastRotateImageData";
        auto call = [&](TPicture* pic, const GeoPoint* pt, int copy, int32_t* freed) {
            return mirror ? rastMirrorImageData(pic, pt, 0.5, copy, freed)
                          : rastRotateImageData(pic, pt, 0.5, copy, freed);
        };
        ErrorLog log;
        int32_t freed = -1;
        EXPECT_EQ(call(p.get(), &c, 0, &freed), nullptr);
        EXPECT_EQ(log.last().code, RAST_ERR_ROLLBACK);
        EXPECT_EQ(log.last().name, name);
        EXPECT_EQ(freed, 0);
        EXPECT_TRUE(samePixels(p.get(), b));
        Pic q(call(p.get(), &c, 1, &freed));
        EXPECT_TRUE(q);
        EXPECT_EQ(call(nullptr, &c, 0, nullptr), nullptr);
        EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
        EXPECT_EQ(call(p.get(), nullptr, 0, nullptr), nullptr);
        EXPECT_EQ(log.last().code, RAST_ERR_NULL);
        EXPECT_EQ(log.last().name, name);
    }
    ErrorLog log;
    ASSERT_EQ(UndoEnableTPicture(p.get()), 1);
    EXPECT_EQ(RotateTPicture(p.get(), 1.0, 0), nullptr);
    EXPECT_EQ(log.last().code, RAST_ERR_UNDO_ACTIVE);
    EXPECT_EQ(log.last().name, "RotateTPicture");
}

/* A drawn page turned by +a and back by -a about its centre differs from the original only
 * along edges: each of the six shears rounds every row shift once, so a stroke edge can move
 * by a pixel or two.  Measured on this page (black 10698): 2034 to 4586 pixels differ for the
 * angles below, every one of them within 2 pixels of a pixel of its own colour. */
TEST(Rotate, PlusMinusAngleRoundTripIsBounded) {
    Bitmap page(400, 500);
    page.fillRect(100, 100, 399, 104, 1);
    page.fillRect(100, 100, 104, 299, 1);
    page.fillRect(150, 150, 250, 200, 1);
    for (int i = 0; i < 12; i++)
        page.drawLine(120 + 20 * i, 280, 380, 120 + 10 * i, 1);
    for (int i = 0; i < 8; i++)
        page.fillRect(300 + 8 * i, 250, 303 + 8 * i, 290, 1);
    GeoPoint centre{250, 200};
    auto near2 = [](const Bitmap& m, int x, int y, int v) {
        for (int j = -2; j <= 2; j++)
            for (int i = -2; i <= 2; i++) {
                int u = x + i, w = y + j;
                if (u >= 0 && w >= 0 && u < m.columns && w < m.rows && m.get(u, w) == v)
                    return true;
            }
        return false;
    };
    const double degrees[] = {1.9, 10.0, 33.0, 45.0, 100.0, 200.0};
    for (double d : degrees) {
        SCOPED_TRACE(testing::Message() << d << " degrees");
        double a = d * std::numbers::pi / 180;
        Pic p(toPicture(page));
        Pic q(rastRotateImageData(p.get(), &centre, a, 1));
        ASSERT_TRUE(q);
        Pic r(rastRotateImageData(q.get(), &centre, -a, 1));
        ASSERT_TRUE(r);
        Bitmap back = fromPicture(r.get());
        long long diff = 0, far = 0;
        for (int y = 0; y < page.rows; y++)
            for (int x = 0; x < page.columns; x++) {
                int v = back.get(x, y);
                if (v == page.get(x, y)) continue;
                diff++;
                far += !near2(page, x, y, v);
            }
        EXPECT_EQ(far, 0);
        EXPECT_LE(diff, page.count() / 2);
    }
}

/* Single pixels land within 2 pixels of their exact rotated place (counter-clockwise on the
 * page about the centre pixel, which stays put). */
TEST(Rotate, PixelsLandNearTheirExactPlace) {
    const int cx = 150, cy = 120;
    const int offsets[][2] = {{0, 0}, {100, 0}, {0, 90}, {-120, 35}, {70, -100}, {-50, -60}};
    for (double d : {1.9, 17.0, 44.0, 46.0, 91.0, 135.0, 181.0, 269.0, 300.0, 359.0}) {
        SCOPED_TRACE(testing::Message() << d << " degrees");
        double a = d * std::numbers::pi / 180;
        for (const auto& o : offsets) {
            Bitmap b(250, 300);
            b.set(cx + o[0], cy + o[1], 1);
            Pic p(toPicture(b));
            GeoPoint c{cx + 0.5, cy + 0.5};
            Pic q(rastRotateImageData(p.get(), &c, a, 0));
            ASSERT_TRUE(q);
            (void)p.release();
            double ex = cx + o[0] * cos(a) + o[1] * sin(a), ey = cy - o[0] * sin(a) + o[1] * cos(a);
            Bitmap r = fromPicture(q.get());
            if (ex < 2 || ey < 2 || ex > r.columns - 3 || ey > r.rows - 3) continue; /* lost */
            ASSERT_EQ(r.count(), 1) << "offset " << o[0] << "," << o[1];
            for (int y = 0; y < r.rows; y++)
                for (int x = 0; x < r.columns; x++)
                    if (r.get(x, y)) {
                        EXPECT_LE(fabs(x - ex), 2.0) << "offset " << o[0] << "," << o[1];
                        EXPECT_LE(fabs(y - ey), 2.0) << "offset " << o[0] << "," << o[1];
                    }
        }
    }
}

/* Non-finite or huge angles, centres and factors are refused before any work, with the
 * picture left as it was (a huge angle must not loop, a huge factor must not overflow). */
TEST(Rotate, HostileValuesAreRefused) {
    Bitmap b = randomBitmap(40, 50, 21);
    Pic p(toPicture(b));
    const double nan = std::nan(""), inf = HUGE_VAL;
    GeoPoint c{10, 10}, far{1e300, 5};
    struct Case {
        const char* name;
        std::function<TPicture*()> call;
        int code;
    } cases[] = {
        {"rastRotateImage", [&] { return rastRotateImage(p.get(), nan, nullptr, 1); }, 8},
        {"rastRotateImage", [&] { return rastRotateImage(p.get(), inf, nullptr, 1); }, 8},
        {"rastRotateImageData", [&] { return rastRotateImageData(p.get(), &c, nan, 1); }, 8},
        {"rastRotateImageData", [&] { return rastRotateImageData(p.get(), &far, 1.0, 1); }, 8},
        {"rastMirrorImageData", [&] { return rastMirrorImageData(p.get(), &c, inf, 1); }, 8},
        {"rastShearImage", [&] { return rastShearImage(p.get(), nan, 0.0, 1); }, 8},
        {"rastShearImage", [&] { return rastShearImage(p.get(), -1e300, 0.0, 1); }, 9},
        {"RotateTPicture", [&] { return RotateTPicture(p.get(), 1e10, 1); }, 8},
        {"rastTranslateImageData", [&] { return rastTranslateImageData(p.get(), nan, 1, 1); }, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ErrorLog log;
        EXPECT_EQ(k.call(), nullptr);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().code, k.code);
        EXPECT_EQ(log.last().name, k.name);
    }
    EXPECT_TRUE(samePixels(p.get(), b));
    Pic q(rastRotateImage(p.get(), 1e17, nullptr, 1)); /* huge but finite: turned, no hang */
    EXPECT_TRUE(q);
}

TEST(ShearImage, EntryMatchesReferenceAndOwnsItsResult) {
    Bitmap b = randomBitmap(20, 30, 15);
    {
        SCOPED_TRACE("nothing moves: keep 0 gives the picture, keep 1 a copy");
        TPicture* p = toPicture(b);
        EXPECT_EQ(rastShearImage(p, 0.01, -0.01, 0), p);
        Pic q(rastShearImage(p, 0.01, 0.0, 1));
        ASSERT_TRUE(q);
        EXPECT_NE(q.get(), p);
        EXPECT_TRUE(samePixels(q.get(), b));
        FreeTPicture(p);
    }
    {
        SCOPED_TRACE("h = 0.25 from the bottom, then v = -0.5");
        Pic p(toPicture(b));
        Pic q(rastShearImage(p.get(), 0.25, 0.0, 1));
        ASSERT_TRUE(q);
        Bitmap e(20, 30 + 5 + 32);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 30; x++)
                e.set(x + (int)((19 - y) * 0.25 + 0.5), y, b.get(x, y));
        EXPECT_TRUE(samePixels(q.get(), e));
        Pic r(rastShearImage(p.get(), 0.25, -0.5, 1));
        ASSERT_TRUE(r);
        Bitmap f(20 + 33 + 32, 67);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 67; x++)
                f.set(x, y + (int)(x * 0.5 + 0.5), e.get(x, y));
        EXPECT_TRUE(samePixels(r.get(), f));
        EXPECT_TRUE(samePixels(p.get(), b));
    }
    ErrorLog log;
    EXPECT_EQ(rastShearImage(nullptr, 1, 1, 0), nullptr);
    EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
    EXPECT_EQ(log.last().name, "rastShearImage");
}

/* A refused shear changes nothing: the caller's picture stays, with its pixels and its undo
 * recording, whichever shear would have come first; with keep set a recording picture is
 * sheared from a copy. */
TEST(ShearImage, RefusalsLeaveThePictureAsItWas) {
    RastHeapScope heap;
    const Bitmap b = randomBitmap(40, 50, 17);
    const struct {
        double h, v;
        bool record;
        int code;
    } cases[] = {
        {0.0, 0.5, true, RAST_ERR_UNDO_ACTIVE},  {0.5, 0.0, true, RAST_ERR_UNDO_ACTIVE},
        {-0.5, 0.5, true, RAST_ERR_UNDO_ACTIVE}, {NAN, 0.5, false, RAST_ERR_RANGE},
        {0.5, INFINITY, false, RAST_ERR_RANGE},  {1e300, 0.0, false, RAST_ERR_SIZE},
        {0.0, -1e9, false, RAST_ERR_SIZE},       {0.5, 1e12, false, RAST_ERR_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << c.h << " v " << c.v);
        TPicture* p = toPicture(b);
        ASSERT_TRUE(p);
        if (c.record) {
            ASSERT_EQ(UndoProtectTPicture(p), 1);
        }
        const long heaps = heapLiveHeaps();
        ErrorLog log;
        EXPECT_EQ(rastShearImage(p, c.h, c.v, 0), nullptr);
        ASSERT_EQ(heapLiveHeaps(), heaps) << "the refused picture was freed";
        EXPECT_EQ(rastGetError(), c.code);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().name, "rastShearImage");
        EXPECT_TRUE(samePixels(p, b));
        EXPECT_EQ(TPictureIsRecording(p), c.record);
        if (c.record) {
            Pic q(rastShearImage(p, c.h, c.v, 1));
            ASSERT_TRUE(q);
            EXPECT_EQ(heapLiveHeaps(), heaps + 1);
            EXPECT_TRUE(samePixels(p, b));
            EXPECT_TRUE(TPictureIsRecording(p));
        }
        FreeTPicture(p);
    }
}

/* Under every allocation failure each entry either succeeds or fails, and the caller's
 * picture is released exactly once: by the call when it reports it gone, else by the caller.
 * AddressSanitizer turns a double free or a leak into a failure; the heap count checks it in
 * the optimised build. */
TEST(TransformOwnership, EveryFailurePathReleasesOnce) {
    Bitmap b = randomBitmap(70, 90, 16);
    GeoPoint c{40, 30};
    struct Case {
        const char* name;
        int keep;
        std::function<TPicture*(TPicture*, int32_t*)> call;
    } cases[] = {
        {"RotateTPicture 0.4", 0,
         [](TPicture* p, int32_t* f) { return RotateTPicture(p, 0.4, 0, f); }},
        {"RotateTPicture 2.0", 0,
         [](TPicture* p, int32_t* f) { return RotateTPicture(p, 2.0, 0, f); }},
        {"RotateTPicture keep", 1,
         [](TPicture* p, int32_t* f) { return RotateTPicture(p, 2.0, 1, f); }},
        {"rastRotateImage", 0,
         [](TPicture* p, int32_t* f) { return rastRotateImage(p, 0.7, nullptr, 0, f); }},
        {"rastRotateImage pi/2", 0,
         [](TPicture* p, int32_t* f) {
             return rastRotateImage(p, std::numbers::pi / 2, nullptr, 0, f);
         }},
        {"rastRotateImage keep", 1,
         [](TPicture* p, int32_t* f) { return rastRotateImage(p, 0.7, nullptr, 1, f); }},
        {"rastRotateImageData", 0,
         [&](TPicture* p, int32_t* f) { return rastRotateImageData(p, &c, 0.3, 0, f); }},
        {"rastRotateImageData copy", 1,
         [&](TPicture* p, int32_t* f) { return rastRotateImageData(p, &c, 2.3, 1, f); }},
        {"rastMirrorImageData", 0,
         [&](TPicture* p, int32_t* f) { return rastMirrorImageData(p, &c, 0.3, 0, f); }},
        {"rastShearImage", 0,
         [](TPicture* p, int32_t* f) {
             *f = 1;
             return rastShearImage(p, 0.3, -0.2, 0);
         }},
        {"rastShearImage columns only", 0,
         [](TPicture* p, int32_t* f) {
             *f = 1;
             return rastShearImage(p, 0.0, 0.4, 0);
         }},
        {"rastShearImage keep", 1,
         [](TPicture* p, int32_t* f) {
             *f = 0;
             return rastShearImage(p, 0.3, -0.2, 1);
         }},
        {"rastScaleImageData", 0,
         [&](TPicture* p, int32_t* f) { return rastScaleImageData(p, &c, 0.5, 0.7, 0, f); }},
        {"rastScaleImageData keep", 1,
         [&](TPicture* p, int32_t* f) { return rastScaleImageData(p, &c, 1.5, 0.7, 1, f); }},
        {"ScaleTPicture", 0,
         [](TPicture* p, int32_t* f) {
             TPicture* r = ScaleTPicture(p, 0.5, 1.7, 0); /* frees its source on success only */
             *f = r != nullptr;
             return r;
         }},
    };
    RastHeapScope heap;
    for (const Case& k : cases) {
        int failures = 0;
        for (long n = 1; n < 400; n++) {
            SCOPED_TRACE(testing::Message() << k.name << " failing at " << n);
            TPicture* p = toPicture(b);
            ASSERT_TRUE(p);
            long heaps = heapLiveHeaps();
            int32_t freed = -1;
            heapFailAfter(n, 1);
            TPicture* r = k.call(p, &freed);
            heapFailAfter(0);
            ASSERT_NE(freed, -1);
            if (k.keep) {
                EXPECT_EQ(freed, 0);
            }
            if (r) {
                if (r != p && !freed) FreeTPicture(p);
                FreeTPicture(r);
                EXPECT_EQ(heapLiveHeaps(), heaps - 1);
                break; /* past the last allocation */
            }
            failures++;
            if (!freed) {
                if (k.keep) {
                    EXPECT_TRUE(samePixels(p, b));
                }
                FreeTPicture(p);
            }
            EXPECT_EQ(heapLiveHeaps(), heaps - 1);
        }
        EXPECT_GT(failures, 0) << k.name;
    }
}

} // namespace
