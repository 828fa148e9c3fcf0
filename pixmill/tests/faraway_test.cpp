/*
 * Shapes with coordinates far outside a small picture: what shows is exactly the shape's part
 * inside the picture, as the same shape drawn from near coordinates, on a picture large enough
 * to hold it whole, or as the disc sets the circles are made of show it.  (How long they take
 * is shown by the drawing benchmark, not here.)
 */
#include "rastdraw.h"
#include "refmodel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

using refmodel::Bitmap;
using refmodel::PicturePtr;
using refmodel::RastHeapScope;
using refmodel::whitePicture;

namespace {

/* Rows first .. first + rows - 1 of a picture as a bitmap. */
Bitmap rowsOf(const TPicture* p, int first, int rows) {
    Bitmap b(rows, int(p->columns));
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < b.columns; x++)
            b.set(x, y, refmodel::pixelOf(p, x, first + y));
    return b;
}

/* A polygon given as (row, column) pairs, moved down by `down` rows. */
template <typename T> std::vector<T> movedDown(const std::vector<T>& v, T down) {
    std::vector<T> out = v;
    for (size_t i = 0; i < out.size(); i += 2)
        out[i] += down;
    return out;
}

template <typename T> const T (*pairs(const std::vector<T>& v))[2] {
    return reinterpret_cast<const T(*)[2]>(v.data());
}

} // namespace

/* Polygons reaching thousands of rows above a 64-row picture, with vertices up there: the rows
 * inside are those of the same polygon scanned row by row on a picture tall enough to hold it.
 * Integer vertices anywhere (crossing outlines included); double vertices on edges whose
 * slopes are exact in binary, so that stepping and multiplying agree to the bit. */
TEST(FarPolygon, RowsAboveThePictureArePassedOverExactly) {
    RastHeapScope heap;
    std::mt19937 rng(160801);
    const int rows = 64, columns = 96;
    for (int round = 0; round < 120; round++) {
        const int32_t far = 2000 + int32_t(rng() % 6000);
        const bool dbl = round % 2;
        SCOPED_TRACE(testing::Message() << (dbl ? "double" : "integer") << " round " << round
                                        << " reaching " << far << " rows up");
        PicturePtr small = whitePicture(rows, columns), tall = whitePicture(far + rows, columns);
        int okSmall, okTall;
        if (!dbl) {
            std::vector<int32_t> v;
            const int n = 3 + int(rng() % 8);
            for (int k = 0; k < n; k++) {
                const int32_t row =
                    rng() % 3 ? -int32_t(rng() % uint32_t(far)) : int32_t(rng() % 90);
                v.push_back(row), v.push_back(int32_t(rng() % 400) - 150);
            }
            v[0] = -far; /* the top */
            rastClearError();
            okSmall = FillPolygonTPicture(small.get(), pairs(v), n, 1);
            okTall = FillPolygonTPicture(tall.get(), pairs(movedDown(v, far)), n, 1);
            if (!okSmall) {
                ASSERT_EQ(rastGetError(), RAST_ERR_VERTICES);
                ASSERT_EQ(okTall, 0);
                continue;
            }
        } else {
            /* Down the left side and up the right one, each edge 4 k rows high with a slope of
             * 0, +-1/4, +-1/2, +-1 or +-2. */
            const double slopes[] = {0, 0.25, -0.25, 0.5, -0.5, 1, -1, 2, -2};
            std::vector<double> left, right;
            double lr = -far, lc = 40, rr = -far, rc = 60;
            left.push_back(lr), left.push_back(lc);
            while (lr < 100 || rr < 100) {
                const double dl = 4.0 * (1 + rng() % uint32_t(far / 8));
                const double dr = 4.0 * (1 + rng() % uint32_t(far / 8));
                if (lr < 100)
                    lr += dl, lc += dl * slopes[rng() % 9], left.push_back(lr), left.push_back(lc);
                if (rr < 100)
                    rr += dr, rc += dr * slopes[rng() % 9], right.push_back(rr),
                        right.push_back(rc);
            }
            std::vector<double> v = left;
            for (size_t i = right.size(); i >= 2; i -= 2)
                v.push_back(right[i - 2]), v.push_back(right[i - 1]);
            v.push_back(-far), v.push_back(60);
            const int n = int(v.size() / 2);
            rastClearError();
            okSmall = dblFillPolygonTPicture(small.get(), pairs(v), n, 1);
            okTall = dblFillPolygonTPicture(tall.get(), pairs(movedDown(v, double(far))), n, 1);
            if (!okSmall) {
                ASSERT_EQ(rastGetError(), RAST_ERR_VERTICES);
                ASSERT_EQ(okTall, 0);
                continue;
            }
        }
        ASSERT_EQ(okTall, 1);
        ASSERT_TRUE(refmodel::samePixels(small.get(), rowsOf(tall.get(), far, rows)));
    }
}

/* Through the drawing entries, vertices hundreds of millions of rows up (and beyond the 2^29
 * the entries hold coordinates within) give the pixels of the same outline started just above
 * the picture: upright edges, edges at 45 degrees, and for the double scan an edge of slope
 * 1/3, whose position a running sum over 3e8 rows would have carried off by pixels. */
TEST(FarPolygon, EntriesDrawTheVisiblePartOnly) {
    RastHeapScope heap;
    const RastGC gc = {1, 0, 1};
    struct Case {
        const char* name;
        std::vector<GeoPoint> far, near;
        bool dblOnly;
    } cases[] = {
        {"upright",
         {{10, -1e12}, {50, -1e12}, {50, 40}, {10, 40}, {10, -1e12}},
         {{10, -5}, {50, -5}, {50, 40}, {10, 40}, {10, -5}},
         false},
        {"45 degrees",
         {{-4e8, -4e8}, {60, 60}, {-4e8, 60}, {-4e8, -4e8}},
         {{-100, -100}, {60, 60}, {-100, 60}, {-100, -100}},
         false},
        /* Right edge x = 100.25 + row / 3, which with its first half step of 1/6 stays 1/12 or
         * more from every whole pixel; the left edge stays left of the picture. */
        {"slope 1/3",
         {{100.25 - 1e8, -3e8}, {120.25, 60}, {-10.5, 60}, {-2e8, -3e8}, {100.25 - 1e8, -3e8}},
         {{90.25, -30}, {120.25, 60}, {-10.5, 60}, {-100, -30}, {90.25, -30}},
         true},
    };
    for (const Case& c : cases) {
        for (int dbl = c.dblOnly; dbl < 2; dbl++) {
            SCOPED_TRACE(testing::Message() << c.name << (dbl ? " double" : " integer"));
            auto fill = [&](const std::vector<GeoPoint>& v) {
                PicturePtr p = whitePicture(64, 140);
                std::vector<GeoPoint> copy = v;
                GeoPolyline pl = {{0, 0, 0, 0}, int32_t(copy.size()), 1, copy.data()};
                EXPECT_EQ(dbl ? rastDrawFilledPolygonDbl(p.get(), &pl, &gc)
                              : rastDrawFilledPolygon(p.get(), &pl, &gc),
                          1);
                return refmodel::fromPicture(p.get());
            };
            const Bitmap expected = fill(c.near);
            EXPECT_GT(expected.count(), 0);
            EXPECT_EQ(fill(c.far), expected);
        }
    }
    /* Wholly above the picture: nothing. */
    GeoPoint above[] = {{10, -1e12}, {50, -1e12}, {30, -1}, {10, -1e12}};
    GeoPolyline pl = {{0, 0, 0, 0}, 4, 1, above};
    PicturePtr p = whitePicture(64, 140);
    EXPECT_EQ(rastDrawFilledPolygon(p.get(), &pl, &gc), 1);
    EXPECT_EQ(rastDrawFilledPolygonDbl(p.get(), &pl, &gc), 1);
    EXPECT_EQ(refmodel::fromPicture(p.get()).count(), 0);
}

/* Outlines that cross themselves above the picture, so that the ends of their crossings do not
 * pair up on every vertex row up there: the scan passes over the rows between vertex rows
 * instead, and must still give the rows of the same polygon scanned whole on a tall picture.
 * Many vertices over a few thousand rows make knots on most rows with a vertex. */
TEST(FarPolygon, CrossingOutlinesPassOverRowsBetweenVertices) {
    RastHeapScope heap;
    std::mt19937 rng(20261212);
    const int rows = 48, columns = 80;
    for (int round = 0; round < 200; round++) {
        const int32_t far = 1500 + int32_t(rng() % 5000);
        const int n = 6 + int(rng() % 10);
        std::vector<int32_t> v;
        for (int k = 0; k < n; k++) {
            /* rows far up, a little above, on or below the picture; columns on either side */
            const int32_t rowKinds[] = {-far, -int32_t(rng() % uint32_t(far)), -int32_t(rng() % 8),
                                        int32_t(rng() % 60)};
            v.push_back(rowKinds[rng() % 4]), v.push_back(int32_t(rng() % 120) - 20);
        }
        v[0] = -far;
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ", " << n << " vertices, " << far << " rows up");
        PicturePtr small = whitePicture(rows, columns), tall = whitePicture(far + rows, columns);
        rastClearError();
        const int okSmall = FillPolygonTPicture(small.get(), pairs(v), n, 1);
        const int okTall = FillPolygonTPicture(tall.get(), pairs(movedDown(v, far)), n, 1);
        ASSERT_EQ(okSmall, okTall);
        if (!okSmall) {
            ASSERT_EQ(rastGetError(), RAST_ERR_VERTICES);
            continue;
        }
        ASSERT_TRUE(refmodel::samePixels(small.get(), rowsOf(tall.get(), far, rows)));
    }
}

/* Upright sides at columns 10 and 50 from row 40 up to a tangle of crossing edges a few
 * hundred rows high, now and then reaching out sideways.  Slopes in the tangle, and the order of
 * the edges on every row, depend only on row differences, so the tangle can sit 2^29 rows up (where
 * vertices at 1e12 and at the ends of the 32-bit range are held) or a few thousand rows up and show
 * the same rows in the picture; the near one is checked against the whole outline scanned on a tall
 * picture.  A row by row scan of the far ones takes seconds per fill. */
TEST(FarPolygon, TanglesFarUpShowAsTheSameTangleNearBy) {
    RastHeapScope heap;
    const RastGC gc = {1, 0, 1};
    std::mt19937 rng(3141);
    const int32_t nearTop = 6000, farTop = 1 << 29; /* the clamp of the drawing entries */
    const double farEnds[] = {-1e12, -2147483648.0, -2147483647.0, -1e300};
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        /* (row offset below the tangle's top, column) pairs; the first is the top */
        std::vector<std::array<int32_t, 2>> tangle(3 + rng() % 6);
        for (auto& t : tangle)
            t = {int32_t(rng() % 400), int32_t(rng() % 100) - 20};
        tangle[0][0] = 0;
        /* now and then a column out at the clamp, given far as 1e12 or a 32-bit end */
        const double farColumns[] = {1e12, -1e12, 2147483647.0, -2147483648.0};
        const size_t wide = 1 + rng() % (tangle.size() - 1);
        const double farColumn = farColumns[rng() % 4];
        if (round % 3 == 0) tangle[wide][1] = farColumn > 0 ? farTop : -farTop;
        std::vector<int32_t> nearBy = {40, 10, -nearTop + 500, 10};
        std::vector<GeoPoint> far = {{10, 40}, {10, 500.0 - farTop}};
        for (const auto& t : tangle) {
            nearBy.push_back(t[0] - nearTop), nearBy.push_back(t[1]);
            far.push_back({double(t[1]), double(t[0] - farTop)});
        }
        far[2].y = farEnds[round % 4];
        if (round % 3 == 0) far[2 + wide].x = farColumn;
        nearBy.insert(nearBy.end(), {-nearTop + 500, 50, 40, 50});
        far.insert(far.end(), {{50, 500.0 - farTop}, {50, 40}, {10, 40}});
        const int n = int(nearBy.size() / 2);

        PicturePtr small = whitePicture(48, 64), tall = whitePicture(nearTop + 48, 64);
        rastClearError();
        const int okNear = FillPolygonTPicture(small.get(), pairs(nearBy), n, 1);
        ASSERT_EQ(FillPolygonTPicture(tall.get(), pairs(movedDown(nearBy, nearTop)), n, 1), okNear);
        if (!okNear) continue;
        ASSERT_TRUE(refmodel::samePixels(small.get(), rowsOf(tall.get(), nearTop, 48)));

        PicturePtr p = whitePicture(48, 64);
        GeoPolyline pl = {{0, 0, 0, 0}, int32_t(far.size()), 1, far.data()};
        ASSERT_EQ(rastDrawFilledPolygon(p.get(), &pl, &gc), 1);
        ASSERT_TRUE(refmodel::samePixels(p.get(), refmodel::fromPicture(small.get())));
    }
}

namespace {

/* The disc of radius R at offsets (u, v): max(|u|, |v|) <= R and u*u + v*v - max(|u|, |v|) <=
 * R*R + 1, the set every circle walk is bounded by. */
bool inDisc(int64_t R, int64_t u, int64_t v) {
    const int64_t m = std::max(std::llabs(u), std::llabs(v));
    return R >= 0 && m <= R && u * u + v * v - m <= R * R + 1;
}

/* A circle drawing with its centre given relative to the picture. */
using CircleDraw = std::function<int(TPicture*, int64_t cx, int64_t cy)>;

struct CircleKind {
    const char* name;
    CircleDraw draw;
};

/* The four circle rasterisers at radius r and width w. */
std::vector<CircleKind> circleKinds(int32_t r, int32_t w, double start, double end) {
    return {
        {"disc",
         [=](TPicture* p, int64_t x, int64_t y) {
             return DrawFilledCircleTPicture(p, int32_t(x), int32_t(y), r, 1);
         }},
        {"outline",
         [=](TPicture* p, int64_t x, int64_t y) {
             return DrawThinCircleTPicture(p, int32_t(x), int32_t(y), r, 1);
         }},
        {"ring", [=](TPicture* p, int64_t x,
                     int64_t y) { return DrawCircleTPicture(p, int32_t(x), int32_t(y), r, w, 1); }},
        {"arc",
         [=](TPicture* p, int64_t x, int64_t y) {
             return DrawArcTPicture(p, int32_t(x), int32_t(y), r, w, start, end, 1);
         }},
    };
}

} // namespace

/* Windows of 40 x 56 pixels anywhere on circles of radius 20 to 1200 (on the rim, the caps,
 * the diagonals, inside and outside): what a window shows is the whole circle, drawn on a
 * picture that holds it, cut to the window. */
TEST(FarCircle, WindowsOfLargeCirclesEqualTheWholeCircleCropped) {
    RastHeapScope heap;
    std::mt19937 rng(160802);
    for (int round = 0; round < 12; round++) {
        const int32_t r = 20 + int32_t(rng() % 1180), w = 1 + int32_t(rng() % 30);
        const double start = (rng() % 6284) / 1000.0, end = (rng() % 6284) / 1000.0;
        const int64_t c = std::max<int64_t>(r + w + 4, 40), size = 2 * c + 1;
        for (const CircleKind& k : circleKinds(r, w, start, end)) {
            PicturePtr whole = whitePicture(int(size), int(size));
            ASSERT_EQ(k.draw(whole.get(), c, c), 1);
            for (int i = 0; i < 25; i++) {
                /* Half the windows on the outline, the rest anywhere. */
                const double t = (rng() % 6284) / 1000.0;
                int64_t wx = i % 2 ? c + int64_t(r * std::cos(t)) - 20 : int64_t(rng() % size);
                int64_t wy = i % 2 ? c + int64_t(r * std::sin(t)) - 28 : int64_t(rng() % size);
                wx = std::clamp<int64_t>(wx, 0, size - 40),
                wy = std::clamp<int64_t>(wy, 0, size - 56);
                SCOPED_TRACE(testing::Message()
                             << k.name << " radius " << r << " width " << w << " angles " << start
                             << ", " << end << " window at " << wx << ", " << wy);
                PicturePtr window = whitePicture(56, 40);
                ASSERT_EQ(k.draw(window.get(), c - wx, c - wy), 1);
                Bitmap expected(56, 40);
                for (int y = 0; y < 56; y++)
                    for (int x = 0; x < 40; x++)
                        expected.set(x, y,
                                     refmodel::pixelOf(whole.get(), int(wx) + x, int(wy) + y));
                ASSERT_TRUE(refmodel::samePixels(window.get(), expected));
            }
        }
    }
}

/* Circles of radius 4e8 seen through 64 x 64 windows away from the diagonals, where every
 * rasteriser shows its disc set: the disc the set itself, the ring and the arc band the set of
 * the outer radius without that of the inner one, the outline the pixels of the set whose
 * outward neighbour (across the nearer axis) is outside it. */
TEST(FarCircle, HugeRadiiShowTheirDiscSets) {
    RastHeapScope heap;
    const int64_t R = 400000000, w = 5;
    const int64_t ri = R - w / 2 - 1, ro = ri + w; /* the ring's and the band's radii */
    const struct {
        const char* where;
        int64_t u, v;  /* offset of the window's top-left pixel from the centre */
        bool sideways; /* the outline's outward neighbour lies beside (else above or below) */
    } windows[] = {
        {"right rim", R - 40, -20, true},
        {"left rim, below the axis", -R - 30, 1000, true},
        {"top cap", -31, -R - 30, false},
        {"bottom cap, off the axis", 123456, R - 50, false}, /* the rim at R - 19 */
    };
    for (const auto& wnd : windows) {
        for (const CircleKind& k : circleKinds(int32_t(R), int32_t(w), 5.9, 0.4)) {
            if (k.name == std::string("arc") && wnd.u < 0) continue; /* the arc spans angle 0 */
            if (k.name == std::string("arc") && !wnd.sideways) continue;
            SCOPED_TRACE(testing::Message() << k.name << " at the " << wnd.where);
            PicturePtr p = whitePicture(64, 64);
            ASSERT_EQ(k.draw(p.get(), -wnd.u, -wnd.v), 1);
            Bitmap expected(64, 64);
            for (int y = 0; y < 64; y++)
                for (int x = 0; x < 64; x++) {
                    const int64_t u = wnd.u + x, v = wnd.v + y;
                    const int64_t ou = wnd.sideways ? (u > 0 ? 1 : -1) : 0;
                    const int64_t ov = wnd.sideways ? 0 : (v > 0 ? 1 : -1);
                    bool on;
                    if (k.name == std::string("disc"))
                        on = inDisc(R, u, v);
                    else if (k.name == std::string("outline"))
                        on = inDisc(R, u, v) && !inDisc(R, u + ou, v + ov);
                    else
                        on = inDisc(ro, u, v) && !inDisc(ri, u, v);
                    expected.set(x, y, on);
                }
            EXPECT_GT(expected.count(), 0);
            EXPECT_TRUE(refmodel::samePixels(p.get(), expected));
        }
    }
}
