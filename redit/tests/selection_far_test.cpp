/*
 * selection_far_test.cpp - fence, crossing, inside and polygon picks whose vertices lie far off
 * the picture (1e12, the ends of the 32-bit range): they take what the same geometry brought
 * near takes, and finish in the time of the rows they show (a far vertex walked to row by row
 * would hold a fill for seconds, which the test's timeout shows).
 */
#include <array>
#include <random>

#include "selection_fixture.h"

namespace {

using namespace seltest;

/* What one pick left: the selection and the rest of the picture; the picture comes back whole
 * after the cancel. */
struct Picked {
    Bitmap selection, rest;
    int32_t result;
};

Picked pickAndCancel(int32_t code, void* handle, const Bitmap& original) {
    Picked out;
    startPicking();
    out.result = RasterEdit(code, handle);
    out.selection = selection();
    out.rest = rest();
    EXPECT_EQ(call(REDIT_CANCEL), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), original));
    return out;
}

Picked fence(std::vector<GeoPoint> v, const Bitmap& original) {
    aHandlePLine h = {{{0, 0, 0, 0}, int32_t(v.size()), 0, v.data()}, 1};
    return pickAndCancel(REDIT_PLINE, &h, original);
}

/* Fences reaching far out pick the objects the fence clipped to the picture by hand picks. */
TEST_F(SelectionTest, FarFencesPickAsTheirVisiblePart) {
    struct Case {
        const char* name;
        std::vector<GeoPoint> far, clipped;
    } cases[] = {
        {"along row 10 to 1e12", {{5, 10}, {1e12, 10}}, {{5, 10}, {kCols - 1, 10}}},
        {"down column 24 from -1e12 to 1e12",
         {{24, -1e12}, {24, 1e12}},
         {{24, 0}, {24, kRows - 1}}},
        {"diagonal to the 32-bit ends",
         {{-2147483648.0, -2147483648.0}, {2147483647.0, 2147483647.0}},
         {{0, 0}, {kRows - 1, kRows - 1}}},
        {"out and back through column 60",
         {{60, 30}, {60, -1e12}, {-1e12, -1e12}},
         {{60, 30}, {60, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picked far = fence(c.far, drawing.all), clipped = fence(c.clipped, drawing.all);
        EXPECT_EQ(far.result, clipped.result);
        EXPECT_GT(clipped.selection.count(), 0);
        EXPECT_TRUE(sameBitmap(far.selection, clipped.selection));
        EXPECT_TRUE(sameBitmap(far.rest, clipped.rest));
    }
}

/* Upright sides at columns 6 and 32 from row 40 up to a tangle of crossing edges.  The edges'
 * slopes and their order on every row depend only on row differences, so a tangle 2^29 rows up
 * (where the drawing entries hold vertices at 1e12 and the 32-bit ends) fills the picture as
 * the same tangle a few hundred rows up, whose rows are scanned one by one. */
TEST_F(SelectionTest, FarTangledPolygonsPickAsTheSameTangleNearBy) {
    std::mt19937 rng(2718);
    const double farEnds[] = {-1e12, -2147483648.0, -2147483647.0, -1e300};
    const double farTop = 536870912.0, nearTop = 900.0;
    int64_t taken = 0;
    for (int round = 0; round < 8; round++) {
        std::vector<std::array<double, 2>> tangle(3 + rng() % 6);
        for (auto& t : tangle)
            t = {double(rng() % 300), double(int(rng() % 60) - 10)};
        tangle[0][0] = 0;
        auto outline = [&](double top, double first) {
            std::vector<GeoPoint> v = {{6, 40}, {6, 300 - top}};
            for (const auto& t : tangle)
                v.push_back({t[1], t[0] - top});
            v[2].y = first;
            v.insert(v.end(), {{32, 300 - top}, {32, 40}, {6, 40}});
            return v;
        };
        std::vector<GeoPoint> far = outline(farTop, farEnds[round % 4]),
                              nearBy = outline(nearTop, -nearTop);
        for (int32_t code : {REDIT_PCROSSING, REDIT_PINSIDE, REDIT_POLYGON}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " code " << code);
            aHandlePolygon a = {{{0, 0, 0, 0}, int32_t(far.size()), 1, far.data()}};
            aHandlePolygon b = {{{0, 0, 0, 0}, int32_t(nearBy.size()), 1, nearBy.data()}};
            const Picked f = pickAndCancel(code, &a, drawing.all);
            const Picked n = pickAndCancel(code, &b, drawing.all);
            EXPECT_EQ(f.result, n.result);
            EXPECT_TRUE(sameBitmap(f.selection, n.selection));
            EXPECT_TRUE(sameBitmap(f.rest, n.rest));
            taken += n.selection.count();
        }
    }
    EXPECT_GT(taken, 0);
}

} // namespace
