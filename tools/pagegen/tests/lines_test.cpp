/*
 * lines_test.cpp - the line layer against the recorded shapes, by plain geometry: every black
 * pixel lies on some shape, and every shape is inked along its whole length.
 */
#include "pagegen_testutil.h"

#include <algorithm>
#include <cmath>

namespace {

double segmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(px - x0 - t * dx, py - y0 - t * dy);
}

/* How far the point lies outside the shape's ink (0 inside). */
double outside(const PgShape& s, double x, double y) {
    const double* p = s.p;
    if (s.kind == PG_SHAPE_LINE) {
        /* square ends: the band reaches no further along the line than its end points */
        return std::max(0.0, segmentDistance(x, y, p[0], p[1], p[2], p[3]) - s.width / 2);
    }
    if (s.kind == PG_SHAPE_CIRCLE)
        return std::max(0.0, std::fabs(std::hypot(x - p[0], y - p[1]) - p[2]) - s.width / 2);
    double d = 1e9;
    int sign = 0;
    for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3;
        double cross = (p[2 * j] - p[2 * i]) * (y - p[2 * i + 1]) -
                       (p[2 * j + 1] - p[2 * i + 1]) * (x - p[2 * i]);
        sign |= cross > 0 ? 1 : cross < 0 ? 2 : 0;
        d = std::min(d, segmentDistance(x, y, p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]));
    }
    return sign == 3 ? d : 0;
}

/* Black within one pixel of the point. */
bool inkNear(const PackedPage& p, double x, double y) {
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int px = (int)std::floor(x) + dx, py = (int)std::floor(y) + dy;
            if (px >= 0 && py >= 0 && px < p.columns && py < p.rows && p.pixel(px, py)) return true;
        }
    return false;
}

class PagegenLines : public ScratchTest {};

/* Line-only sheets, skewed both ways, their shapes read back from the truth file. */
TEST_F(PagegenLines, InkMatchesTheShapes) {
    for (double angle : {2.0, -7.5}) {
        SCOPED_TRACE(angle);
        PgSpec spec;
        spec.kind = PG_KIND_LINES;
        spec.dpi = 100;
        spec.angle = angle;
        spec.seed = 5;
        PgPage page;
        std::string err;
        ASSERT_TRUE(pgMakePage(spec, &page, &err)) << err;
        ASSERT_TRUE(pgWriteTruth(page.truth, path("t.txt"), &err)) << err;
        PgTruth t;
        ASSERT_TRUE(pgReadTruth(path("t.txt"), &t, &err)) << err;
        ASSERT_GT(t.shapes.size(), 30u);
        EXPECT_TRUE(t.lines.empty());
        const PackedPage& lines = page.layers[PG_LAYER_LINES];
        EXPECT_EQ(t.layerPixels[PG_LAYER_LINES], countBlack(lines));

        long long stray = 0;
        for (int y = 0; y < lines.rows; y++)
            for (int x = 0; x < lines.columns; x++) {
                if (!lines.pixel(x, y)) continue;
                double best = 1e9;
                for (const PgShape& s : t.shapes)
                    best = std::min(best, outside(s, x + .5, y + .5));
                stray += best > 1.0; /* a pixel's centre within a pixel of its shape */
            }
        EXPECT_EQ(stray, 0);

        int bare = 0;
        for (const PgShape& s : t.shapes) {
            const double* p = s.p;
            if (s.kind == PG_SHAPE_LINE) {
                int n = (int)std::hypot(p[2] - p[0], p[3] - p[1]);
                for (int i = 0; i <= n; i++) {
                    double f = n ? (double)i / n : 0;
                    double x = p[0] + f * (p[2] - p[0]), y = p[1] + f * (p[3] - p[1]);
                    if (x >= 1 && y >= 1 && x < lines.columns - 1 && y < lines.rows - 1)
                        bare += !inkNear(lines, x, y);
                }
            } else if (s.kind == PG_SHAPE_CIRCLE) {
                for (int i = 0; i < 360; i++)
                    bare += !inkNear(lines, p[0] + p[2] * std::cos(i * M_PI / 180),
                                     p[1] + p[2] * std::sin(i * M_PI / 180));
            } else {
                bare += !inkNear(lines, (p[0] + p[2] + p[4]) / 3, (p[1] + p[3] + p[5]) / 3);
            }
        }
        EXPECT_EQ(bare, 0);
    }
}

} // namespace
