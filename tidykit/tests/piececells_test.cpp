/*
 * piececells_test.cpp - the dash-end rule's grid of pieces: a walk over a cone of cells meets
 * every piece the cone holds, whatever the cells' shape.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <set>
#include <vector>
#include "../source/piececells.h" /* private to the rule: its grid alone is tried here */

namespace tidy {
namespace {

/* Records the pieces a walk meets. */
struct Met {
    std::set<int32_t> seen;
    void operator()(const int32_t& i, const Spot&) { seen.insert(i); }
};

/* Random pieces on a page, random cones, reaches and margins round random points: every piece
 * whose centre lies within the margin of a ray of the cone (folded, as the walk reads it) and
 * within reach must be met, on cells square, narrow and high, and wide and low (a walk that
 * worked out a row's strip or its keys with the wrong side of a cell misses some). */
TEST(PieceCells, AConeWalkMeetsEveryPieceTheConeHolds) {
    std::mt19937 random(143);
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    std::vector<ScObject> objects(3000);
    for (ScObject& o : objects) {
        o = ScObject{};
        o.xmin = int32_t(uniform(0, 1500)), o.ymin = int32_t(uniform(0, 2000));
        o.xmax = o.xmin + int32_t(uniform(0, 30)), o.ymax = o.ymin + int32_t(uniform(0, 30));
        o.mass = 1;
    }
    std::vector<Piece> pieces;
    for (ScObject& o : objects)
        pieces.emplace_back(&o);
    CentreSpan span;
    span.take(pieces);
    const double side = 37.5;
    struct Shape {
        double wide, high;
    } shapes[] = {{side, side}, {side / 2, 2 * side}, {2 * side, side / 2}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(testing::Message() << "cells " << shape.wide << " by " << shape.high);
        const PieceCells cells(shape.wide, shape.high, span, pieces);
        int64_t held = 0;
        for (int32_t walk = 0; walk < 200; walk++) {
            const double x = uniform(0, 1500), y = uniform(0, 2000);
            const double lo = uniform(0, 1.5), hi = std::min(lo + uniform(0, 0.8), 1.5707);
            const DashCone c{std::cos(lo), std::sin(lo), std::cos(hi), std::sin(hi), 1};
            const double r = uniform(0, 8), reach = uniform(20, 400);
            int64_t keys[4];
            cells.nearKeys(x, y, reach, keys);
            Met met;
            cells.inCone(x, y, c, r, reach, keys, met);
            for (size_t i = 0; i < pieces.size(); i++) {
                const double ex = std::fabs(pieces[i].cx - x), ey = std::fabs(pieces[i].cy - y);
                const bool inside = c.loX * ey - c.loY * ex >= -r + 1e-6 &&
                                    ex * c.hiY - ey * c.hiX >= -r + 1e-6 &&
                                    ex * ex + ey * ey <= reach * reach - 1e-6;
                if (!inside) continue;
                held++;
                ASSERT_TRUE(met.seen.count(int32_t(i)))
                    << "walk " << walk << " from (" << x << ", " << y << ") missed the piece at ("
                    << pieces[i].cx << ", " << pieces[i].cy << ")";
            }
        }
        EXPECT_GT(held, 1000); /* the cones held pieces enough to show a miss */
    }
}

} // namespace
} // namespace tidy
