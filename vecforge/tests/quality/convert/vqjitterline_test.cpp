/*
 * vqjitterline_test.cpp - straight strokes 5 to 12 pixels wide scanned unsteadily (each run's
 * ends moved by a pixel) come out as one line end to end.  The jagged edge grows spurs off the
 * centre line; a stroke parted at a bump's blob stayed two pieces whose fits met where they
 * happened to cross, up to 30 pixels from the blob, and on a wide stroke the stubs the scan left
 * of the spurs cut it into junction material that the output lost.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct StrokeCase {
    double width, angle; /* pixels, degrees counter-clockwise */
    uint64_t seed;
};

/* Cases that came out in two pieces (5 pixels at 90 degrees, seed 1: the fits of the halves
 * crossed 30 pixels from the bump's blob, and the halves stayed apart there) or short of an end
 * (12 pixels at 90 degrees: the stubs left of the spurs made the lower half junction material),
 * and a few that came out whole before and must stay so. */
constexpr StrokeCase kCases[] = {
    {5, 90, 1},  {5, 90, 3},  {5, 30, 6},  {8, 30, 1},  {8, 30, 6},  {8, 60, 1},  {8, 45, 4},
    {12, 90, 1}, {12, 90, 2}, {12, 90, 6}, {12, 45, 1}, {12, 30, 5}, {12, 60, 2}, {12, 45, 4},
};

TEST(JitteredStrokes, ComeOutAsOneLine) {
    VqParams p;
    p.promoteAlignments = 1;
    p.alignTolerance = 20;
    p.dashedLines = 1;
    for (const StrokeCase& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << "width " << c.width << ", " << c.angle << " degrees, seed " << c.seed);
        const double cx = 80.3, cy = 80.6, half = 50;
        double dx = std::cos(c.angle * M_PI / 180) * half,
               dy = -std::sin(c.angle * M_PI / 180) * half;
        VqDrawing d;
        d.columns = d.rows = 160;
        d.ink.push_back({VQ_LINE, {cx - dx, cy - dy, cx + dx, cy + dy}, c.width});
        std::vector<VqRecord> out;
        ASSERT_EQ(vqConvert(vqJitter(vqRender(d), c.seed), p, &out), 0);
        const double reach = c.width / 2 + 1;
        int whole = 0;
        for (const VqRecord& r : out) {
            VqShape s;
            ASSERT_TRUE(vqRecordShape(r, &s)) << vqFormatRecord(r);
            if (s.kind == VQ_LINE) {
                double same = std::max(std::hypot(s.p[0] - (cx - dx), s.p[1] - (cy - dy)),
                                       std::hypot(s.p[2] - (cx + dx), s.p[3] - (cy + dy)));
                double swapped = std::max(std::hypot(s.p[2] - (cx - dx), s.p[3] - (cy - dy)),
                                          std::hypot(s.p[0] - (cx + dx), s.p[1] - (cy + dy)));
                if (std::min(same, swapped) <= reach) {
                    whole++;
                    continue;
                }
            }
            /* beside it at most a hair of the ragged edge, no longer than the stroke is wide */
            double extent =
                s.kind == VQ_LINE ? std::hypot(s.p[2] - s.p[0], s.p[3] - s.p[1]) : 2 * s.p[2];
            EXPECT_LE(extent, c.width + 2) << vqFormatRecord(r);
        }
        EXPECT_EQ(whole, 1);
    }
}

/* Within reach of both ends of the truth line, either way round, and within 2 degrees of its
 * direction (as the quality run scores a line). */
bool sameLine(const VqShape& s, const VqShape& t, double reach) {
    auto d = [](double x1, double y1, double x2, double y2) {
        return std::hypot(x1 - x2, y1 - y2);
    };
    const std::vector<double>&a = s.p, &b = t.p;
    double same = std::max(d(a[0], a[1], b[0], b[1]), d(a[2], a[3], b[2], b[3]));
    double swapped = std::max(d(a[2], a[3], b[0], b[1]), d(a[0], a[1], b[2], b[3]));
    double turn = std::fmod(
        std::fabs(std::atan2(a[3] - a[1], a[2] - a[0]) - std::atan2(b[3] - b[1], b[2] - b[0])),
        M_PI);
    return std::min(same, swapped) <= reach && std::min(turn, M_PI - turn) <= 2 * M_PI / 180;
}

/* The converted window around a truth line of a suite drawing, its records moved back onto the
 * page. */
std::vector<VqShape> convertAround(const PackedPage& page, const VqShape& truth, double margin) {
    const std::vector<double>& t = truth.p;
    int x0 = int(std::min(t[0], t[2]) - margin), y0 = int(std::min(t[1], t[3]) - margin);
    int x1 = int(std::max(t[0], t[2]) + margin), y1 = int(std::max(t[1], t[3]) + margin);
    VqParams p;
    p.promoteAlignments = 1;
    p.alignTolerance = 20;
    std::vector<VqRecord> out;
    EXPECT_EQ(vqConvert(vqWindow(page, x0, y0, x1 - x0, y1 - y0), p, &out), 0);
    std::vector<VqShape> shapes;
    for (const VqRecord& r : out) {
        VqShape s;
        if (!vqRecordShape(r, &s)) continue;
        for (size_t k = 0; k + 1 < s.p.size() && (s.kind != VQ_ARC && s.kind != VQ_CIRCLE); k += 2)
            s.p[k] += x0, s.p[k + 1] += y0;
        if (s.kind == VQ_ARC || s.kind == VQ_CIRCLE) s.p[0] += x0, s.p[1] += y0;
        shapes.push_back(s);
    }
    return shapes;
}

const VqShape* lineOfSuite(const VqDrawing& d, double width, double angle) {
    for (const VqEntity& e : d.entities) {
        const std::vector<double>& t = e.shape.p;
        double a = std::atan2(t[1] - t[3], t[2] - t[0]) * 180 / M_PI;
        if (e.shape.kind == VQ_LINE && e.shape.width == width && std::fabs(a - angle) < 0.01)
            return &e.shape;
    }
    return nullptr;
}

/* Strokes 5 to 12 pixels wide from the quality run's jittered lines: the bumps of the ragged
 * edge grew branches 24 to 36 units long, past the spur limit of 20, or stubs whose two short
 * tips the limit took, and each made a junction; the stroke between junctions a few pixels
 * apart went as junction material and the line ended 7 to 13 pixels short (12 pixels wide: up
 * to 33).  A branch whose ink stays within its junction's disc grown by two pixels is trimmed.
 * On a 12-pixel stroke a bump left a little further out still parts the line's last 17 to 30
 * pixels at a blob of the two pieces alone, too short for its width to count as a half of a
 * crossed line: a piece that ends the line and stays within the other's stroke joins it (127.5
 * degrees).  A bump and a fork at the end (8 pixels at 89.5 degrees: the stroke's last 8 pixels)
 * or a fork of the jagged end alone (12 pixels at 67.5 to 142.5 degrees: 6 to 22 pixels) turned
 * the end into a blob of junction material holding the line alone, and the line ended at its
 * last piece, short of the blob: the blob is the line's end, also when its far point is an arm
 * of the fork reaching a bump 4 to 6 pixels off the axis (83 and 127.5 degrees), when it took
 * in the ink of short pieces folded into it, or when the bumps made it a little thicker than the
 * stroke and the blob stage filled it (88.5 and 120 degrees).  What that keeps: the thin tip of a
 * round end is a blob too, narrower than the stroke, and the piece's end already answers it (8
 * pixels at 1.5 degrees came out turned by 2 degrees when its end ran on to the tip).  On 5-pixel
 * strokes (105 to 120 degrees) a spur a few pixels before the end made a junction; the stroke's
 * last 3 to 7 pixels were a short wide piece owned by the line and by the spur's line through the
 * junction, the blob merging folded it in, and the line ended at the spur, 4 to 8 pixels short. */
struct SuiteStroke {
    double width, angle;
};

class JitteredSuiteStrokes : public ::testing::TestWithParam<SuiteStroke> {};

TEST_P(JitteredSuiteStrokes, EndWhereTheStrokeEnds) {
    const VqDrawing d = vqMakeSuite("lines", 55)[0];
    const VqShape* truth = lineOfSuite(d, GetParam().width, GetParam().angle);
    ASSERT_TRUE(truth);
    const PackedPage page = vqJitter(vqRender(d), 55);
    int whole = 0;
    for (const VqShape& s : convertAround(page, *truth, truth->width + 12))
        whole += s.kind == VQ_LINE && sameLine(s, *truth, truth->width / 2 + 1);
    EXPECT_EQ(whole, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JitteredSuiteStrokes,
    ::testing::Values(SuiteStroke{8, 90.5}, SuiteStroke{8, 97.5}, SuiteStroke{8, 120},
                      SuiteStroke{5, 87}, SuiteStroke{12, 97.5}, SuiteStroke{12, 127.5},
                      SuiteStroke{12, 142.5}, SuiteStroke{8, 89.5}, SuiteStroke{8, 91.5},
                      SuiteStroke{5, 142.5}, SuiteStroke{12, 67.5}, SuiteStroke{12, 112.5},
                      SuiteStroke{8, 1.5}, SuiteStroke{8, 127.5}, SuiteStroke{8, 83},
                      SuiteStroke{12, 83}, SuiteStroke{8, 88.5}, SuiteStroke{12, 120},
                      SuiteStroke{5, 105}, SuiteStroke{5, 112.5}, SuiteStroke{5, 120}),
    [](const auto& info) {
        return "Width" + std::to_string(int(info.param.width)) + "At" +
               std::to_string(int(info.param.angle * 10));
    });

/* Limits kept, with the step that parts each line.  Two jittered strokes came out whole while a
 * stroke's ridge stopped at every neck and a jittered thin stroke kept its spurs, and come out in
 * two pieces since both went: the line's two parts each reach one drawn end and stop at the
 * parting point.
 * - 3 pixels upright, drawn in two pieces 10 pixels apart: the pieces' centre lines end 9
 *   pixels apart, beyond the gap a speck opens (3 pixels and twice the width), and the gap pass
 *   joins two pieces no further apart than that: two long pieces 14 pixels apart are the dashes
 *   of a two-dash line.  Before, the spurs cut the upper piece into four, and a chain of three
 *   pieces or more joins across its gaps.
 * - 5 pixels at 57 degrees (angles): the two halves are chains of the first pass that meet end
 *   to end at (142.7, 975.9), at a short piece 6 pixels wide that both reach, where the split
 *   stroke's side pieces used to run; nothing joins them there. */
struct PartedStroke {
    const char* suite;
    int drawing;
    double x0, y0, x1, y1; /* the drawn line */
    double px, py, within; /* its two parts stop within `within` pixels of (px, py) */
};

/* The drawn line of a suite drawing with these ends. */
const VqShape* drawnLine(const VqDrawing& d, double x0, double y0, double x1, double y1) {
    for (const VqEntity& e : d.entities)
        if (e.shape.kind == VQ_LINE && std::hypot(e.shape.p[0] - x0, e.shape.p[1] - y0) < 0.1 &&
            std::hypot(e.shape.p[2] - x1, e.shape.p[3] - y1) < 0.1)
            return &e.shape;
    return nullptr;
}

class JitteredPartedStrokes : public ::testing::TestWithParam<PartedStroke> {};

TEST_P(JitteredPartedStrokes, ComeOutInTwoParts) {
    const PartedStroke& c = GetParam();
    const VqDrawing d = vqMakeSuite(c.suite, 55)[size_t(c.drawing)];
    const VqShape* truth = drawnLine(d, c.x0, c.y0, c.x1, c.y1);
    ASSERT_TRUE(truth);
    const PackedPage page = vqJitter(vqRender(d), 55 + uint64_t(c.drawing));
    const double reach = truth->width / 2 + 1;
    int whole = 0, fromStart = 0, fromEnd = 0;
    for (const VqShape& s : convertAround(page, *truth, truth->width + 12)) {
        if (s.kind != VQ_LINE) continue;
        whole += sameLine(s, *truth, reach);
        for (int k = 0; k < 2; k++) {
            double ex = s.p[2 * k], ey = s.p[2 * k + 1], ox = s.p[2 - 2 * k], oy = s.p[3 - 2 * k];
            if (std::hypot(ox - c.px, oy - c.py) > c.within) continue;
            fromStart += std::hypot(ex - c.x0, ey - c.y0) <= reach;
            fromEnd += std::hypot(ex - c.x1, ey - c.y1) <= reach;
        }
    }
    EXPECT_EQ(whole, 0);
    EXPECT_EQ(fromStart, 1);
    EXPECT_EQ(fromEnd, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JitteredPartedStrokes,
    ::testing::Values(PartedStroke{"lines", 3, 900.6, 1050.3, 900.6, 750.3, 900.5, 901, 5.5},
                      PartedStroke{"angles", 0, 80.5, 1072.7, 200.4, 888.2, 142.7, 975.9, 1.5}),
    [](const auto& info) {
        return std::string(info.param.suite) + "Drawing" + std::to_string(info.param.drawing) +
               "At" + std::to_string(int(info.param.x0));
    });

/* A 3-pixel line at 135 degrees whose last 6 pixels, past a neck of the jittered stroke, turn by
 * 7 degrees: the piece meets the line through a blob of the two alone, and its far end, a whole
 * pixel, lay 1.45 pixels off the line's centre, past the stroke's half width (1.3), so the line
 * ended 8 pixels short.  Half a pixel of a whole-pixel end is rounding. */
TEST(JitteredSuiteStrokes, LastPiecePastANeckEndsTheLine) {
    const VqDrawing d = vqMakeSuite("lines", 55)[3];
    const VqShape* truth = drawnLine(d, 2807.0, 286.6, 2594.9, 74.5);
    ASSERT_TRUE(truth);
    int whole = 0;
    for (const VqShape& s : convertAround(vqJitter(vqRender(d), 58), *truth, truth->width + 12))
        whole += s.kind == VQ_LINE && sameLine(s, *truth, truth->width / 2 + 1);
    EXPECT_EQ(whole, 1);
}

/* Strokes of the salted lines: a speck of salt on the edge made junction material a stroke's
 * width or so before the end, and the end piece beyond it, shorter than the crossed pairs'
 * ratio, stayed a record of its own beside the line; or the speck made the end itself junction
 * material, and the line ended 7 to 8 pixels short of it (8 pixels at 7.5 degrees, 12 at 105). */
class SaltedSuiteStrokes : public ::testing::TestWithParam<SuiteStroke> {};

TEST_P(SaltedSuiteStrokes, EndWhereTheStrokeEnds) {
    const VqDrawing d = vqMakeSuite("lines", 55)[0];
    const VqShape* truth = lineOfSuite(d, GetParam().width, GetParam().angle);
    ASSERT_TRUE(truth);
    const PackedPage page = vqSaltAndPepper(vqRender(d), 0.005, 55);
    int whole = 0;
    for (const VqShape& s : convertAround(page, *truth, truth->width + 12))
        whole += s.kind == VQ_LINE && sameLine(s, *truth, truth->width / 2 + 1);
    EXPECT_EQ(whole, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaltedSuiteStrokes,
                         ::testing::Values(SuiteStroke{5, 37.5}, SuiteStroke{8, 22.5},
                                           SuiteStroke{8, 142.5}, SuiteStroke{12, 45},
                                           SuiteStroke{12, 60}, SuiteStroke{8, 7.5},
                                           SuiteStroke{12, 105}, SuiteStroke{8, 127.5}),
                         [](const auto& info) {
                             return "Width" + std::to_string(int(info.param.width)) + "At" +
                                    std::to_string(int(info.param.angle * 10));
                         });

/* What the end blob rule keeps: a dot touching a line's end beside it (a mark of the drawing, not
 * the line's own ink) leaves the line where its stroke ends, on a clean and on a scanned line. */
TEST(JitteredStrokes, DotBesideTheEndPullsNothing) {
    VqParams p;
    p.promoteAlignments = 1;
    p.alignTolerance = 20;
    for (double width : {2.0, 5.0})
        for (double aside : {1.0, 2.0})
            for (bool jitter : {false, true}) {
                SCOPED_TRACE(testing::Message() << "width " << width << ", dot " << aside
                                                << " radii aside, jitter " << jitter);
                VqDrawing d;
                d.columns = d.rows = 120;
                const VqShape line{VQ_LINE, {20.3, 60.6, 90.3, 60.6}, width};
                d.ink.push_back(line);
                const double r = width + 3;
                d.ink.push_back({VQ_DISC, {90.3 + r * 0.6, 60.6 + aside * r, r}, 0});
                std::vector<VqRecord> out;
                PackedPage page = vqRender(d);
                ASSERT_EQ(vqConvert(jitter ? vqJitter(page, 3) : page, p, &out), 0);
                int whole = 0;
                for (const VqRecord& rec : out) {
                    VqShape s;
                    if (vqRecordShape(rec, &s) && s.kind == VQ_LINE)
                        whole += sameLine(s, line, width / 2 + 1);
                }
                EXPECT_EQ(whole, 1);
            }
}

/* A limit of the picture, not of the conversion: a line one pixel wide whose runs the scan moved
 * by a pixel falls apart, and its last few pixels, touching the rest at no side or corner, are
 * too small an object to keep: the grabber drops them as a speck.  The line runs to the gap
 * before them and ends 5 to 8 pixels short of the drawn end (15 degrees: 6 pixels). */
TEST(JitteredSuiteStrokes, HairlineEndsAtItsLastFragment) {
    const VqDrawing d = vqMakeSuite("lines", 55)[0];
    const VqShape* truth = lineOfSuite(d, 1, 15);
    ASSERT_TRUE(truth);
    const PackedPage page = vqJitter(vqRender(d), 55);
    const std::vector<double>& t = truth->p;
    double ux = t[2] - t[0], uy = t[3] - t[1], length = std::hypot(ux, uy);
    ux /= length, uy /= length;
    /* the ink 8-connected to the drawn end: the fragment, and where it begins along the line */
    std::vector<std::pair<int, int>> todo{{int(t[2]), int(t[3])}};
    std::vector<std::vector<bool>> seen(page.rows, std::vector<bool>(page.columns));
    int pixels = 0;
    double from = length;
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x < 0 || y < 0 || x >= page.columns || y >= page.rows || seen[y][x] ||
            !page.pixel(x, y))
            continue;
        seen[y][x] = true;
        pixels++;
        from = std::min(from, (x + 0.5 - t[0]) * ux + (y + 0.5 - t[1]) * uy);
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                todo.push_back({x + dx, y + dy});
    }
    ASSERT_GT(pixels, 0);
    ASSERT_LE(pixels, 8);
    int lines = 0;
    for (const VqShape& s : convertAround(page, *truth, 12)) {
        if (s.kind != VQ_LINE || !sameLine(s, *truth, length / 2)) continue;
        lines++;
        double far = std::max((s.p[0] - t[0]) * ux + (s.p[1] - t[1]) * uy,
                              (s.p[2] - t[0]) * ux + (s.p[3] - t[1]) * uy);
        EXPECT_LT(far, from);
        EXPECT_GT(far, from - 4);
    }
    EXPECT_EQ(lines, 1);
}

/* What the end piece rule keeps.  A shaft 2 pixels wide whose head the vectoriser left as a blob
 * of the shaft and one piece inside the head, running on in the shaft's direction to the tip:
 * that piece ends the line and lies within the shaft's stroke, but the blob is far wider than the
 * shaft, and the shaft ends at the head's base instead of 12 pixels further on at the tip. */
TEST(SuiteStrokes, ShaftEndsAtTheHeadsBase) {
    const VqDrawing d = vqMakeSuite("arrowheads", 55)[0];
    const VqShape* shaft = nullptr;
    for (const VqEntity& e : d.entities)
        if (e.shape.kind == VQ_LINE && e.shape.width == 2 &&
            std::hypot(e.shape.p[0] - 1726.0, e.shape.p[1] - 506.9) < 0.1)
            shaft = &e.shape;
    ASSERT_TRUE(shaft);
    int whole = 0;
    for (const VqShape& s : convertAround(vqRender(d), *shaft, 20))
        whole += s.kind == VQ_LINE && sameLine(s, *shaft, 2);
    EXPECT_EQ(whole, 1);
}

/* What the end blob rule keeps.  A head 40 pixels long and as wide: its point is a thin taper of
 * junction material holding one piece alone, the head's own stroke, which runs out of the filled
 * blob the triangle was made from.  Carried on to the taper's far point, that piece came out as
 * a line 12 pixels wide from inside the head to its tip, beside the triangle. */
TEST(SuiteStrokes, HeadsOwnStrokeStaysInTheHead) {
    const VqDrawing d = vqMakeSuite("arrowheads", 55)[0];
    const VqShape* head = nullptr;
    const VqShape* shaft = nullptr;
    for (const VqEntity& e : d.entities)
        if (e.shape.kind == VQ_TRIANGLE && std::hypot(e.shape.p[0] - 1010, e.shape.p[1] - 1211) < 3)
            head = &e.shape;
    ASSERT_TRUE(head);
    for (const VqEntity& e : d.entities)
        if (e.shape.kind == VQ_LINE && std::hypot(e.shape.p[2] - (head->p[2] + head->p[4]) / 2,
                                                  e.shape.p[3] - (head->p[3] + head->p[5]) / 2) < 1)
            shaft = &e.shape;
    ASSERT_TRUE(shaft);
    VqShape whole = *shaft; /* the shaft and its head: the window holds both */
    whole.p[2] = head->p[0], whole.p[3] = head->p[1];
    int lines = 0, triangles = 0;
    for (const VqShape& s : convertAround(vqRender(d), whole, 30)) {
        triangles += s.kind == VQ_TRIANGLE;
        if (s.kind != VQ_LINE) continue;
        lines++;
        EXPECT_LE(s.width, 3) << s.p[0] << "," << s.p[1] << " " << s.p[2] << "," << s.p[3];
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(triangles, 1);
}

/* What the trimming keeps.  A head 6 pixels long on a shaft 2 wide: its rear corners reach
 * barely further past the head's disc than a bump does, but the junction lies in a blob on a
 * thin stroke, and the shaft still ends at the head's base instead of running on to its tip. */
TEST(JitteredSuiteStrokes, SmallHeadKeepsItsCorners) {
    const VqDrawing d = vqMakeSuite("arrowheads", 55)[0];
    const VqShape* shaft = lineOfSuite(d, 2, 0);
    ASSERT_TRUE(shaft);
    int whole = 0;
    for (const VqShape& s : convertAround(vqRender(d), *shaft, 20))
        whole += s.kind == VQ_LINE && sameLine(s, *shaft, 2);
    EXPECT_EQ(whole, 1);
}

/* Lines 4 to 7 pixels wide on the jittered turned sheets, cut where the scan kinks them: two
 * short pieces fitted a circle of radius 3.7 or 4 within half a pixel, and the arc parted the
 * line.  A circle smaller than the stroke is wide is no arc a pen draws. */
/* With the plain settings nothing bridges a gap, so a stroke comes out whole only when its ridge
 * runs on through every neck the jitter leaves.  A neck two rows long (4 pixels at 77 degrees,
 * seed 2: rows of 5 and 2 pixels), or one met on the slant by the lone mark of a bump, left no
 * pixel touching both pieces of ridge, and the line came out in three pieces and a hair; the
 * sides of a rectangle were never bridged at all, their ridge running on round the hole (the
 * 300-dpi thick sheet's 4-pixel upright side at x 371.4, cut 3 pixels at a neck at row 810). */
struct PlainStroke {
    double width, angle; /* pixels, degrees counter-clockwise */
    uint64_t seed;
};

class PlainJitteredStrokes : public ::testing::TestWithParam<PlainStroke> {};

TEST_P(PlainJitteredStrokes, ComeOutAsOneLine) {
    const PlainStroke& c = GetParam();
    VqParams p = vqQualityParams();
    p.promoteAlignments = 0;
    p.dpi = 400;
    const double cx = 230.3, cy = 230.6, half = 200;
    const double dx = std::cos(c.angle * M_PI / 180) * half,
                 dy = -std::sin(c.angle * M_PI / 180) * half;
    VqDrawing d;
    d.columns = d.rows = 460;
    d.ink.push_back({VQ_LINE, {cx - dx, cy - dy, cx + dx, cy + dy}, c.width});
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqJitter(vqRender(d), c.seed), p, &out), 0);
    int whole = 0;
    for (const VqRecord& r : out) {
        VqShape s;
        ASSERT_TRUE(vqRecordShape(r, &s)) << vqFormatRecord(r);
        if (s.kind == VQ_LINE && sameLine(s, d.ink[0], c.width / 2 + 2)) {
            whole++;
            continue;
        }
        double extent =
            s.kind == VQ_LINE ? std::hypot(s.p[2] - s.p[0], s.p[3] - s.p[1]) : 2 * s.p[2];
        EXPECT_LE(extent, c.width + 2) << vqFormatRecord(r);
    }
    EXPECT_EQ(whole, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainJitteredStrokes,
                         ::testing::Values(PlainStroke{4, 77, 2}, PlainStroke{4, 77, 1},
                                           PlainStroke{5, 120, 3}, PlainStroke{8, 60, 1},
                                           PlainStroke{6, 30, 1}, PlainStroke{3, 13, 2}),
                         [](const auto& info) {
                             return "Width" + std::to_string(int(info.param.width)) + "At" +
                                    std::to_string(int(info.param.angle)) + "Seed" +
                                    std::to_string(info.param.seed);
                         });

/* A bump of the jittered edge where a stroke's pieces meet leaves a hair, a short piece free at
 * one end, 3 to 4 pixels long beside a 4- or 5-pixel stroke: it goes, and nothing is left beside
 * the line (4 pixels at 60 degrees, seed 2; 5 pixels at 120 degrees, seed 2). */
TEST(PlainJitteredStrokes, HairsGo) {
    for (const PlainStroke& c : {PlainStroke{4, 60, 2}, PlainStroke{5, 120, 2}}) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", " << c.angle << " degrees");
        VqParams p = vqQualityParams();
        p.promoteAlignments = 0;
        p.dpi = 400;
        const double cx = 230.3, cy = 230.6, half = 200;
        const double dx = std::cos(c.angle * M_PI / 180) * half,
                     dy = -std::sin(c.angle * M_PI / 180) * half;
        VqDrawing d;
        d.columns = d.rows = 460;
        d.ink.push_back({VQ_LINE, {cx - dx, cy - dy, cx + dx, cy + dy}, c.width});
        std::vector<VqRecord> out;
        ASSERT_EQ(vqConvert(vqJitter(vqRender(d), c.seed), p, &out), 0);
        ASSERT_EQ(out.size(), 1u);
        VqShape s;
        ASSERT_TRUE(vqRecordShape(out[0], &s));
        EXPECT_TRUE(s.kind == VQ_LINE && sameLine(s, d.ink[0], c.width / 2 + 2))
            << vqFormatRecord(out[0]);
    }
}

/* Lines of the jittered thick sheet with the plain settings, each once whole: a rectangle's side
 * cut at a neck (300 dpi), and lines whose two pieces went straight on through a junction of
 * their own, a hair's gone since or a bend of the ridge, which nothing joined without the
 * promotion (400 dpi: 7 pixels at 32 degrees, parted 17.7 pixels from its end; 5 pixels at 131
 * degrees, parted 17.7 pixels from its end). */
TEST(PlainJitteredStrokes, SheetLinesWhole) {
    const std::vector<VqDrawing> sheets = vqMakeSuite("thick", 55);
    struct Drawn {
        int sheet;
        double x0, y0, x1, y1;
    };
    const Drawn lines[] = {{1, 371.4, 717.0, 371.4, 972.0},
                           {0, 2791.1, 570.4, 2630.0, 469.7},
                           {0, 207.9, 895.5, 163.9, 945.5}};
    std::vector<VqRecord> out[2];
    for (int k = 0; k < 2; k++) {
        VqParams p = vqQualityParams();
        p.promoteAlignments = 0;
        p.dpi = sheets[k].dpi;
        ASSERT_EQ(vqConvert(vqJitter(vqRender(sheets[k]), 55 + uint64_t(k)), p, &out[k]), 0);
    }
    for (const Drawn& l : lines) {
        SCOPED_TRACE(testing::Message() << "line from " << l.x0 << ", " << l.y0);
        const VqShape* truth = nullptr;
        for (const VqEntity& e : sheets[l.sheet].entities)
            if (e.shape.kind == VQ_LINE &&
                std::hypot(e.shape.p[0] - l.x0, e.shape.p[1] - l.y0) < 0.1 &&
                std::hypot(e.shape.p[2] - l.x1, e.shape.p[3] - l.y1) < 0.1)
                truth = &e.shape;
        ASSERT_TRUE(truth);
        int whole = 0;
        for (const VqRecord& r : out[l.sheet]) {
            VqShape s;
            if (vqRecordShape(r, &s) && s.kind == VQ_LINE)
                whole += sameLine(s, *truth, 3 + truth->width / 2);
        }
        EXPECT_EQ(whole, 1);
    }
}

struct Kink {
    int drawing, x0, y0;
};

class JitteredKinks : public ::testing::TestWithParam<Kink> {};

TEST_P(JitteredKinks, AreNoArcs) {
    const Kink& k = GetParam();
    const PackedPage page =
        vqJitter(vqRender(vqMakeSuite("turned", 55)[k.drawing]), 55 + uint64_t(k.drawing));
    const VqParams p = vqQualityParams();
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqWindow(page, k.x0, k.y0, 120, 130), p, &out), 0);
    int lines = 0;
    for (const VqRecord& r : out) {
        VqShape s;
        ASSERT_TRUE(vqRecordShape(r, &s));
        EXPECT_FALSE(s.kind == VQ_ARC && s.p[2] < s.width) << vqFormatRecord(r);
        lines += s.kind == VQ_LINE;
    }
    EXPECT_GT(lines, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, JitteredKinks,
                         ::testing::Values(Kink{1, 1460, 1040}, Kink{0, 1390, 1310}),
                         [](const auto& info) {
                             return "Drawing" + std::to_string(info.param.drawing);
                         });

} // namespace
