/*
 * Shapes with coordinates far outside a small picture: what shows is exactly the shape's part
 * inside the picture, as the same shape drawn from near coordinates, on a picture large enough
 * to hold it whole, or as the disc sets the circles are made of show it.  (How long they take
 * is shown by the drawing benchmark, not here.)
 */
#include "rastdraw.h"
#include "refmodel.h"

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
}
