/*
 * vqgen_test.cpp - the generator checks itself: every truth centre line lies on ink and no
 * ink lies farther than w/2 + 1 from the truth, so a generator fault cannot pass for a
 * vectoriser fault.  Both checks go through the truth file as a harness reads it, and neither
 * uses the painter's distance code: the first looks pixels up under centre-line samples, the
 * second measures to samples taken a quarter pixel apart.
 */
#include "vqdraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <unistd.h>
#include <map>

namespace {

std::string scratchFile(const std::string& name) {
    return (std::filesystem::path(testing::TempDir()) /
            (std::string("vq_") + std::to_string(getpid()) + "_" + name))
        .string();
}

bool isFilled(const VqShape& s) {
    return s.kind == VQ_TRIANGLE || s.kind == VQ_POLYGON || s.kind == VQ_DISC;
}

/* Centre-line samples that fall off the ink.  A stroke of width 2 or more covers the pixel
 * under every point of its centre line; a thinner one only comes within a pixel of it. */
long long samplesOffInk(const VqDrawing& d, const PackedPage& page) {
    long long off = 0;
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < page.columns && y < page.rows && page.pixel(x, y);
    };
    for (const VqShape& s : d.ink) {
        if (isFilled(s)) continue;
        std::vector<double> pts = vqSamples(s, 0.5);
        for (size_t i = 0; i + 1 < pts.size(); i += 2) {
            double x = pts[i], y = pts[i + 1];
            if (x < 0 || y < 0 || x >= page.columns || y >= page.rows) continue;
            int px = (int)std::floor(x), py = (int)std::floor(y);
            bool on = ink(px, py);
            for (int dy = -1; !on && s.width < 2 && dy <= 1; dy++)
                for (int dx = -1; !on && dx <= 1; dx++)
                    on = ink(px + dx, py + dy) &&
                         std::hypot(px + dx + 0.5 - x, py + dy + 0.5 - y) <= 1.0;
            off += !on;
        }
    }
    return off;
}

/* Ink pixels farther than w/2 + 1 from every truth shape (filled shapes: outside their box
 * grown by a pixel). */
long long inkAstray(const VqDrawing& d, const PackedPage& page) {
    const int cell = 16;
    int across = page.columns / cell + 1, down = page.rows / cell + 1;
    struct Sample {
        double x, y, reach;
    };
    std::vector<std::vector<Sample>> grid((size_t)across * down);
    std::vector<const VqShape*> filled;
    for (const VqShape& s : d.ink) {
        if (isFilled(s)) {
            filled.push_back(&s);
            continue;
        }
        std::vector<double> pts = vqSamples(s, 0.25);
        for (size_t i = 0; i + 1 < pts.size(); i += 2) {
            int c = std::clamp((int)std::floor(pts[i] / cell), 0, across - 1);
            int r = std::clamp((int)std::floor(pts[i + 1] / cell), 0, down - 1);
            grid[(size_t)r * across + c].push_back({pts[i], pts[i + 1], s.width / 2 + 1});
        }
    }
    long long astray = 0;
    for (int y = 0; y < page.rows; y++)
        for (int x = 0; x < page.columns; x++) {
            if (!page.pixel(x, y)) continue;
            double cx = x + 0.5, cy = y + 0.5;
            bool near = false;
            int c0 = x / cell, r0 = y / cell;
            for (int r = std::max(0, r0 - 1); !near && r <= std::min(down - 1, r0 + 1); r++)
                for (int c = std::max(0, c0 - 1); !near && c <= std::min(across - 1, c0 + 1); c++)
                    for (const Sample& s : grid[(size_t)r * across + c])
                        if (std::hypot(s.x - cx, s.y - cy) <= s.reach) {
                            near = true;
                            break;
                        }
            for (size_t k = 0; !near && k < filled.size(); k++) {
                const std::vector<double>& p = filled[k]->p;
                if (filled[k]->kind == VQ_DISC) {
                    near = std::hypot(cx - p[0], cy - p[1]) <= p[2] + 1;
                    continue;
                }
                double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
                for (size_t i = 0; i + 1 < p.size(); i += 2)
                    x0 = std::min(x0, p[i]), x1 = std::max(x1, p[i]), y0 = std::min(y0, p[i + 1]),
                    y1 = std::max(y1, p[i + 1]);
                near = cx >= x0 - 1 && cx <= x1 + 1 && cy >= y0 - 1 && cy <= y1 + 1;
            }
            astray += !near;
        }
    return astray;
}

class SuiteSelfCheck : public testing::TestWithParam<std::string> {};

TEST_P(SuiteSelfCheck, TruthLiesOnInkAndInkOnTruth) {
    std::vector<VqDrawing> drawings = vqMakeSuite(GetParam(), 55);
    ASSERT_FALSE(drawings.empty());
    for (const VqDrawing& made : drawings) {
        SCOPED_TRACE(made.name);
        std::string path = scratchFile(made.name + ".truth"), error;
        ASSERT_TRUE(vqWriteTruth(made, path, &error)) << error;
        VqDrawing d;
        ASSERT_TRUE(vqReadTruth(path, &d, &error)) << error;
        std::remove(path.c_str());
        ASSERT_EQ(d.ink.size(), made.ink.size());
        PackedPage page = vqRender(d);
        EXPECT_GT(countBlack(page), 0);
        EXPECT_EQ(samplesOffInk(d, page), 0);
        EXPECT_EQ(inkAstray(d, page), 0);
        /* every entity is drawn: its middle lies within reach of some ink */
        for (const VqEntity& e : d.entities) {
            std::vector<double> pts = vqSamples(e.shape, 1.0);
            size_t mid = pts.size() / 4 * 2;
            double best = INFINITY;
            for (const VqShape& s : d.ink)
                best = std::min(best, vqDistance(s, pts[mid], pts[mid + 1]));
            EXPECT_LE(best, e.style & (VQ_STYLE_DASHED | VQ_STYLE_BROKEN) ? 20.0 : 0.5);
        }
        /* junctions lie on the ink of at least one entity */
        for (size_t j = 0; j + 1 < d.junctions.size(); j += 2) {
            double best = INFINITY;
            for (const VqEntity& e : d.entities)
                best = std::min(best, vqDistance(e.shape, d.junctions[j], d.junctions[j + 1]));
            EXPECT_LE(best, 0.5) << "junction " << j / 2;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Suites, SuiteSelfCheck, testing::ValuesIn(vqSuiteNames()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

/* Ink of small shapes counted by hand from the rule. */
TEST(VqPaint, SmallShapesInkExactlyTheCentresTheRuleHolds) {
    struct Case {
        const char* name;
        VqShape shape;
        long long ink;
    } cases[] = {
        /* row 10 from column 9 to 20: the round ends reach the centres half a pixel out */
        {"hairline", {VQ_LINE, {10, 10.5, 20, 10.5}, 1}, 12},
        /* rows 9 and 11 only beside the segment (distance exactly 1), row 10 with the ends */
        {"two wide", {VQ_LINE, {10, 10.5, 20, 10.5}, 2}, 32},
        {"triangle", {VQ_TRIANGLE, {0, 0, 10.2, 0, 0, 10.2}, 0}, 55},
        {"off the page", {VQ_LINE, {-50, -50, -10, -10}, 5}, 0},
        {"zero length dot", {VQ_LINE, {5, 5, 5, 5}, 2}, 4},
        {"disc", {VQ_DISC, {8, 8, 1.0}, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedPage p = makeWhitePage(40, 30);
        vqPaint(p, c.shape);
        EXPECT_EQ(countBlack(p), c.ink);
    }
}

TEST(VqPaint, RingsAndFullArcsAgreeAndAreSymmetric) {
    PackedPage ring = makeWhitePage(64, 64), arc = makeWhitePage(64, 64);
    vqPaint(ring, {VQ_CIRCLE, {32, 32, 20}, 3});
    vqPaint(arc, {VQ_ARC, {32, 32, 20, 0.3, 2 * M_PI}, 3});
    EXPECT_EQ(ring.bits, arc.bits);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            ASSERT_EQ(ring.pixel(x, y), ring.pixel(63 - x, y)) << x << "," << y;
            ASSERT_EQ(ring.pixel(x, y), ring.pixel(y, x)) << x << "," << y;
        }
    /* a quarter arc inks only its quarter (plus its round ends) */
    PackedPage quarter = makeWhitePage(64, 64);
    vqPaint(quarter, {VQ_ARC, {32, 32, 20, 0, M_PI / 2}, 3});
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            if (quarter.pixel(x, y)) {
                ASSERT_TRUE(x >= 29 && y >= 29) << x << "," << y;
            }
}

/* The junctions suite's figures meet only at their junctions: two lines whose ink touches
 * elsewhere make a meeting the truth does not hold, and the conversion's right answer there
 * scores as a miss (the grid once stood in the cell of the last star, its lines crossing the
 * spokes). */
TEST(VqSuites, JunctionFiguresTouchOnlyAtTheirJunctions) {
    std::vector<VqDrawing> drawings = vqMakeSuite("junctions", 55);
    ASSERT_EQ(drawings.size(), 1u);
    const VqDrawing& d = drawings[0];
    auto nearJunction = [&](double x, double y) {
        for (size_t j = 0; j + 1 < d.junctions.size(); j += 2)
            if (std::hypot(x - d.junctions[j], y - d.junctions[j + 1]) < 25) return true;
        return false;
    };
    for (size_t a = 0; a < d.entities.size(); a++)
        for (size_t b = 0; b < d.entities.size(); b++) {
            if (a == b) continue;
            const VqShape &sa = d.entities[a].shape, &sb = d.entities[b].shape;
            double touch = (sa.width + sb.width) / 2 + 1;
            std::vector<double> pts = vqSamples(sa, 1.0);
            for (size_t i = 0; i + 1 < pts.size(); i += 2)
                if (vqDistance(sb, pts[i], pts[i + 1]) <= touch) {
                    ASSERT_TRUE(nearJunction(pts[i], pts[i + 1]))
                        << "entities " << a << " and " << b << " at " << pts[i] << ","
                        << pts[i + 1];
                }
        }
}

TEST(VqSuites, SameSeedSamePagesOtherSeedOtherPhases) {
    std::vector<VqDrawing> a = vqMakeSuite("junctions", 7), b = vqMakeSuite("junctions", 7),
                           c = vqMakeSuite("junctions", 8);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(vqRender(a[0]).bits, vqRender(b[0]).bits);
    EXPECT_NE(vqRender(a[0]).bits, vqRender(c[0]).bits);
    EXPECT_TRUE(vqMakeSuite("no such suite", 1).empty());
}

TEST(VqDegrade, SaltFlipsAboutItsShareAndJitterOnlyTouchesBoundaries) {
    VqDrawing d = vqMakeSuite("circles", 3)[0];
    PackedPage clean = vqRender(d);
    PackedPage salt = vqSaltAndPepper(clean, 0.005, 1);
    long long flipped = 0, total = (long long)clean.rows * clean.columns;
    for (int y = 0; y < clean.rows; y++)
        for (int x = 0; x < clean.columns; x++)
            flipped += salt.pixel(x, y) != clean.pixel(x, y);
    EXPECT_NEAR((double)flipped / total, 0.005, 0.0005);

    PackedPage jitter = vqJitter(clean, 1);
    long long moved = 0;
    for (int y = 0; y < clean.rows; y++)
        for (int x = 0; x < clean.columns; x++) {
            if (jitter.pixel(x, y) == clean.pixel(x, y)) continue;
            moved++;
            bool boundary = false;
            for (int k = 0; k < 4; k++) {
                int nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
                if (nx >= 0 && ny >= 0 && nx < clean.columns && ny < clean.rows)
                    boundary = boundary || clean.pixel(nx, ny) != clean.pixel(x, y);
            }
            ASSERT_TRUE(boundary) << x << "," << y;
        }
    EXPECT_GT(moved, countBlack(clean) / 10);
    EXPECT_EQ(vqJitter(clean, 1).bits, jitter.bits);
}

TEST(VqTruthFile, MalformedRecordsAreRefusedWithTheirLine) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"wrong magic", "vq-truth 2\nsize 10 10\n"},
        {"unknown kind", "vq-truth 1\nentity style 0 spline width 1 n 4 0 0 1 1\n"},
        {"short line", "vq-truth 1\nink line width 1 n 3 0 0 1\n"},
        {"odd polygon", "vq-truth 1\nink polygon width 0 n 5 0 0 1 1 2\n"},
        {"not a number", "vq-truth 1\nink line width 1 n 4 0 0 nan 1\n"},
        {"trailing values", "vq-truth 1\njunction 1 2 3\n"},
        {"negative width", "vq-truth 1\nink circle width -1 n 3 5 5 2\n"},
        {"unknown record", "vq-truth 1\nhatch 1 2\n"},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = scratchFile("bad.truth"), error;
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(c.text, f);
        fclose(f);
        VqDrawing d;
        d.name = "stale";
        EXPECT_FALSE(vqReadTruth(path, &d, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_TRUE(d.name.empty() && d.ink.empty());
        std::remove(path.c_str());
    }
}

} // namespace
