/*
 * rastmap_test.cpp - the CAD conversion front end on pictures: results, output, progress, and
 * the drawn page whose strokes the output must cover.
 */
#include <cmath>
#include <functional>
#include <sstream>

#include "cadtest.h"
#include "refmodel.h"
#include "tpicture.h"
#include "vftest.h"

namespace {

using cad::P;
using refmodel::Bitmap;

using Picture = refmodel::PicturePtr;

// The returned smart pointer has to stay in scope while a conversion runs, because the tests hand
// the converter only its raw pointer.
Picture pictureOf(const Bitmap& b) {
    return Picture(refmodel::toPicture(b));
}

/* One stroke of a drawn page: its centre-line distance, its width, and points along its
 * centre line one pixel apart. */
struct Stroke {
    // Labels the stroke in failure messages and serves as the key of the recorded coverage
    // property.
    std::string name;
    double width;
    // Distance from a point to the centre line, not to the ink edge; drawing and the stray check
    // both compare it with half the width.
    std::function<double(double, double)> dist;
    std::vector<P> centre;
};

// t counts pixels along the line, so t / len is the fraction travelled. The ends must differ,
// since len = 0 would divide zero by zero. The far end is sampled only when the length is whole:
// (90,90) to (330,330) is 339.4 long and gets 340 points, the last 0.4 pixel short.
Stroke segment(std::string name, double w, P a, P b) {
    std::vector<P> pts;
    double len = std::hypot(b.x - a.x, b.y - a.y);
    for (double t = 0; t <= len; t += 1)
        pts.push_back({a.x + (b.x - a.x) * t / len, a.y + (b.y - a.y) * t / len});
    return {name, w, cad::polyline({a, b}), pts};
}

// A step of one pixel along the curve is 1 / r radians, so the loop runs to the arc length sweep *
// r. With radius 100 and sweep 3.4 that is about 340 steps, starting at angle a0.
Stroke arc(std::string name, double w, cad::Arc a) {
    std::vector<P> pts;
    for (double t = 0; t <= a.sweep * a.r; t += 1)
        pts.push_back(a.at(a.a0 + t / a.r));
    return {name, w, cad::arcShape(a), pts};
}

Stroke ring(std::string name, double w, P c, double r) {
    return arc(name, w, cad::Arc{c, r, 0, 2 * cad::pi});
}

// Pixels are tested at whole coordinates, so an axis-parallel line on whole coordinates inks w
// rows for an odd w but w + 1 for an even one: width 3 reaches 1.5 and gives 3 rows, width 4
// reaches 2 and gives 5. The 1e-9 keeps pixels exactly on the edge despite rounding.
Bitmap drawStrokes(int rows, int columns, const std::vector<Stroke>& strokes) {
    Bitmap b(rows, columns);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
            for (const Stroke& s : strokes)
                if (s.dist(x, y) <= s.width / 2 + 1e-9) {
                    // One stroke within reach is enough; where strokes overlap their ink merges
                    // into one shape.
                    b.set(x, y, 1);
                    break;
                }
    return b;
}

/* Distance of a point (pixels) from one output record (1/1024 pixel). */
double distToVector(const SeenVector& v, P p) {
    auto px = [&](size_t i) { return v.values[i] / 1024.0; };
    // The mask drops the other bits of the code, so the distance depends only on the kind of
    // primitive.
    switch (v.code & RAST_VECTOR_PRIMITIVE) {
    case RAST_VECTOR_LINE:
        return cad::distToSegment(p.x, p.y, {px(0), px(1)}, {px(2), px(3)});
    case RAST_VECTOR_CIRCLE:
        return std::fabs(std::hypot(p.x - px(0), p.y - px(1)) - px(2));
    case RAST_VECTOR_ARC: {
        /* counter-clockwise on the screen from start to end: picture angles go down */
        P c{px(0), px(1)};
        // Values 0 to 2 are the centre and radius, 3 and 4 the start point, 5 and 6 the end point.
        double s = cad::angleOf(px(3) - c.x, px(4) - c.y);
        double e = cad::angleOf(px(5) - c.x, px(6) - c.y);
        double t = cad::angleOf(p.x - c.x, p.y - c.y);
        // Adding 4 pi before fmod keeps the argument positive, so an arc passing through angle 0
        // works. With s = 0.5 and e = 6.0, -5.5 + 12.57 = 7.07, which leaves a span of 0.78; a
        // point at t = 0.2 gives 0.3 and is on the arc, one at t = 3 gives 3.78 and is not.
        double span = std::fmod(s - e + 4 * cad::pi, 2 * cad::pi);
        double at = std::fmod(s - t + 4 * cad::pi, 2 * cad::pi);
        if (at <= span) return std::fabs(std::hypot(p.x - c.x, p.y - c.y) - px(2));
        // Beyond the sweep the circle's radius says nothing about the arc, so the nearer of the
        // two ends counts.
        return std::fmin(std::hypot(p.x - px(3), p.y - px(4)),
                         std::hypot(p.x - px(5), p.y - px(6)));
    }
    default:
        // Other primitives, such as triangles, are put out of reach so that they cannot cover a
        // stroke.
        return 1e300;
    }
}

/* The share of a stroke's centre line within w / 2 + 1 pixels of some record. */
double coverage(const Stroke& s, const std::vector<SeenVector>& out) {
    int hit = 0;
    for (P p : s.centre) {
        for (const SeenVector& v : out)
            if (distToVector(v, p) <= s.width / 2 + 1) {
                // The break that follows makes each sample count once, however many records pass
                // near it. A record made for a neighbouring stroke counts too, as happens at
                // crossings.
                hit++;
                break;
            }
    }
    // A stroke without samples counts as covered, which avoids dividing by zero. A line with 161
    // samples needs 145 hits to reach 0.9.
    return s.centre.empty() ? 1 : double(hit) / s.centre.size();
}

/* ---- results ---- */

TEST_F(RastMapTest, EmptyPictureGivesNothingWithoutOutputOrProgress) {
    // The recorder must be installed, otherwise the empty percent list below would prove nothing.
    rastSetVectorizeProgress(recordPercent);
    Picture p = pictureOf(Bitmap(200, 300));
    EXPECT_EQ(convert(p.get()), VR_RESULT_NOTHING);
    EXPECT_TRUE(seenVectors().empty());
    EXPECT_TRUE(seenPercents().empty());
}

TEST_F(RastMapTest, SpecksOnlyConvertWithoutOutputOrProgress) {
    rastSetVectorizeProgress(recordPercent);
    Bitmap b(100, 100);
    for (int k = 0; k < 5; k++) /* 2 x 2 and 3 x 3 specks: inside the noise window */
        for (int y = 0; y < 2 + k % 2; y++)
            for (int x = 0; x < 2 + k % 2; x++)
                b.set(10 + 17 * k + x, 20 + 9 * k + y, 1);
    Picture p = pictureOf(b);
    // OK rather than NOTHING: the page does hold ink, even though none of it becomes a record.
    EXPECT_EQ(convert(p.get()), VR_RESULT_OK);
    EXPECT_TRUE(seenVectors().empty());
    EXPECT_TRUE(seenPercents().empty());
}

TEST_F(RastMapTest, OneLineArrivesInExtendedUnitsWithItsWidth) {
    Stroke s = segment("line", 4, {20, 40}, {180, 40});
    Picture p = pictureOf(drawStrokes(80, 200, {s}));
    ASSERT_EQ(convert(p.get()), VR_RESULT_OK);
    ASSERT_FALSE(seenVectors().empty());
    for (const SeenVector& v : seenVectors()) {
        // The whole code is compared, without the primitive mask, so an extra bit would fail here.
        EXPECT_EQ(v.code, RAST_VECTOR_LINE);
        EXPECT_NEAR(v.values[1] / 1024.0, 40, 1);
        EXPECT_NEAR(v.values[3] / 1024.0, 40, 1);
        /* the rule inks rows 38 to 42: five pixels, within a pixel */
        EXPECT_GE(v.values[4], 4 * 1024);
        EXPECT_LE(v.values[4], 6 * 1024);
    }
    EXPECT_GE(coverage(s, seenVectors()), 0.9);
}

TEST_F(RastMapTest, NullOrOversizedPictureIsRefusedBeforeTheDriver) {
    struct Case {
        const char* name;
        uint32_t rows, columns;
    } cases[] = {{"wide", 1, 65536}, {"tall", 65536, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vrSeenReports().clear();
        Picture p(AllocTPicture(c.rows, c.columns));
        ASSERT_TRUE(p);
        WriteSlineTPicture(p.get(), c.rows - 1, std::vector<int32_t>{0, 1, -1, -1}.data(), 1);
        EXPECT_EQ(convert(p.get()), VR_RESULT_ERROR);
        EXPECT_EQ(vrState.report.lastErrorCode, VR_ERR_RASTER);
        EXPECT_TRUE(seenVectors().empty());
        EXPECT_NE(logText().find("picture wider or taller than 65535 pixels"), std::string::npos);
    }
    /* 65535 by 1 is still taken */
    Picture edge(AllocTPicture(1, 65535));
    // The picture has no ink, so NOTHING instead of ERROR shows that it got past the size check.
    EXPECT_EQ(convert(edge.get()), VR_RESULT_NOTHING);
    EXPECT_EQ(convert(nullptr), VR_RESULT_ERROR);
    /* the recording hook is back after each conversion and saw none of the reports */
    EXPECT_TRUE(vrSeenReports().empty());
    // Setting a hook returns the previous one; setting the same hook therefore checks it without
    // changing it.
    EXPECT_EQ(VrSetErrorHook(vrRecordingHook), vrRecordingHook);
}

TEST_F(RastMapTest, NonFiniteTolerancesAreRefused) {
    Picture p = pictureOf(drawStrokes(60, 60, {segment("l", 3, {5, 30}, {55, 30})}));
    // Each bad value is tried in one tolerance while the other stays at 1.0, so a refusal can be
    // traced to that one field.
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        EXPECT_EQ(rastCadVectorize(p.get(), {.orthoTolerance = bad,
                                             .gridTolerance = 1.0,
                                             .composedSegments = 1,
                                             .output = recordVector}),
                  VR_RESULT_ERROR);
        EXPECT_EQ(rastCadVectorize(p.get(), {.orthoTolerance = 1.0,
                                             .gridTolerance = bad,
                                             .composedSegments = 1,
                                             .output = recordVector}),
                  VR_RESULT_ERROR);
    }
    EXPECT_TRUE(seenVectors().empty());
}

/* ---- progress ---- */

std::vector<int32_t> tailOf(const std::vector<int32_t>& seen) {
    // If 91 was never reported, find returns the end and the tail is empty, so the comparison with
    // the stages fails cleanly.
    auto first = std::find(seen.begin(), seen.end(), 91);
    return std::vector<int32_t>(first, seen.end());
}

TEST_F(RastMapTest, ProgressClimbsToNinetyThenReportsTheStagesAndNeverRepeats) {
    rastSetVectorizeProgress(recordPercent);
    std::vector<Stroke> strokes;
    // Widths run from 1 to 7 and lengths from 30 to 270, on rows 30 apart so that the lines stay
    // separate objects.
    for (int k = 0; k < 7; k++) /* objects of different areas */
        strokes.push_back(
            segment("l", 1 + k, {10.0, 15.0 + 30 * k}, {40.0 + 40 * k, 15.0 + 30 * k}));
    Picture p = pictureOf(drawStrokes(230, 330, strokes));
    ASSERT_EQ(convert(p.get()), VR_RESULT_OK);
    const std::vector<int32_t>& seen = seenPercents();
    // Seven stages plus at least one driver percent; this also keeps the index driver - 1 below in
    // range.
    ASSERT_GE(seen.size(), 8u);
    const std::vector<int32_t> stages{91, 93, 94, 95, 97, 99, 100};
    EXPECT_EQ(tailOf(seen), stages);
    size_t driver = seen.size() - stages.size();
    EXPECT_EQ(seen[driver - 1], 90);
    // The check for repeats runs over the whole list, including the step from 90 to 91; the strict
    // climb is checked here for the driver part only, as the tail was already compared exactly.
    for (size_t i = 1; i < seen.size(); i++) {
        EXPECT_NE(seen[i], seen[i - 1]) << "at " << i;
        if (i < driver) {
            EXPECT_GT(seen[i], seen[i - 1]);
        }
    }

    /* the relay remembers its last percent across conversions: one object is 90 at once */
    seenPercents().clear();
    Picture one = pictureOf(drawStrokes(60, 120, {segment("l", 3, {10, 30}, {110, 30})}));
    ASSERT_EQ(convert(one.get()), VR_RESULT_OK);
    EXPECT_EQ(seenPercents(), stages);
}

TEST_F(RastMapTest, WithoutAProgressFunctionNothingIsReported) {
    Picture p = pictureOf(drawStrokes(60, 120, {segment("l", 3, {10, 30}, {110, 30})}));
    ASSERT_EQ(convert(p.get()), VR_RESULT_OK);
    // Setting a function and then null checks that null removes an installed one, which the first
    // conversion could not show.
    rastSetVectorizeProgress(recordPercent);
    rastSetVectorizeProgress(nullptr);
    ASSERT_EQ(convert(p.get()), VR_RESULT_OK);
    EXPECT_TRUE(seenPercents().empty());
}

/* ---- a drawn page ---- */

std::vector<Stroke> drawnPage() {
    // The strokes touch on purpose: the diagonals cross at (210, 210), the stem starts at y = 414
    // on the lower edge of the bar (410 + 4), and the last line cuts the circle at x = 390 and
    // 550.
    return {
        segment("horizontal w1", 1, {30, 40}, {560, 40}),
        segment("vertical w2", 2, {40, 70}, {40, 560}),
        segment("diagonal w3", 3, {90, 90}, {330, 330}),
        segment("crossing diagonal w4", 4, {90, 330}, {330, 90}),
        ring("circle w5", 5, {470, 190}, 80),
        arc("arc w6", 6, cad::Arc{{450, 450}, 100, 0.4, 3.4}),
        segment("slanted w7", 7, {90, 520}, {330, 570}),
        segment("T bar w8", 8, {80, 410}, {330, 410}),
        segment("T stem w3", 3, {200, 414}, {200, 480}),
        segment("line through circle w2", 2, {360, 190}, {580, 190}),
    };
}

TEST_F(RastMapTest, DrawnPageStrokesAreCoveredByTheOutput) {
    std::vector<Stroke> page = drawnPage();
    Picture p = pictureOf(drawStrokes(600, 600, page));
    ASSERT_EQ(convert(p.get()), VR_RESULT_OK);
    const std::vector<SeenVector>& out = seenVectors();
    ASSERT_FALSE(out.empty());
    for (const SeenVector& v : out) {
        ASSERT_TRUE(v.code == 1 || v.code == 2 || v.code == 3) << "code " << v.code;
        // For a line these are both end points; 600 * 1024 is the side of the page in record
        // units.
        for (size_t i = 0; i < 4; i++)
            EXPECT_TRUE(v.values[i] >= 0 && v.values[i] <= 600 * 1024) << "value " << i;
    }
    /* and no record strays from the ink: its ends and middle lie near some stroke */
    for (const SeenVector& v : out) {
        // The interpolation below reads the values as two end points, which fits line records
        // only.
        if ((v.code & RAST_VECTOR_PRIMITIVE) != RAST_VECTOR_LINE) continue;
        for (double t : {0.0, 0.5, 1.0}) {
            P q{(v.values[0] + t * (v.values[2] - v.values[0])) / 1024.0,
                (v.values[1] + t * (v.values[3] - v.values[1])) / 1024.0};
            bool near = false;
            for (const Stroke& s : page)
                near |= s.dist(q.x, q.y) <= s.width / 2 + 1;
            EXPECT_TRUE(near) << "a line record strays at (" << q.x << ", " << q.y << ")";
        }
    }
    for (const Stroke& s : page) {
        double share = coverage(s, out);
        // Stores the share in the test report, so it can be read even when the check passes.
        RecordProperty(s.name, std::to_string(share));
        EXPECT_GE(share, 0.9) << s.name << ": " << share * 100 << "% of its centre line lies "
                              << "within w/2 + 1 px of the " << out.size() << " records";
    }
}

} // namespace

namespace {

TEST_F(RastMapTest, ZeroSizedPicturesHoldNothing) {
    for (auto [rows, columns] : {std::pair<uint32_t, uint32_t>{0, 40}, {40, 0}}) {
        SCOPED_TRACE(testing::Message() << rows << " x " << columns);
        Picture p(AllocTPicture(rows, columns));
        if (!p) continue; /* a size the picture core refuses */
        EXPECT_EQ(convert(p.get()), VR_RESULT_NOTHING);
    }
}

/* A progress function that tries to convert again while the conversion runs. */
TPicture* nestedPicture = nullptr;
std::vector<int32_t> nestedResults;
// Each call adds one percent and one nested result, so both lists have equal length; the test
// relies on this when it expects one refusal per percent.
void convertingProgress(int32_t percent) {
    recordPercent(percent);
    nestedResults.push_back(rastCadVectorize(nestedPicture, {.orthoTolerance = 10.0,
                                                             .gridTolerance = 10.0,
                                                             .composedSegments = 1,
                                                             .output = recordVector}));
}

TEST_F(RastMapTest, ConversionFromInsideAConversionIsRefused) {
    Picture p = pictureOf(drawStrokes(60, 120, {segment("l", 3, {10, 30}, {110, 30})}));
    nestedPicture = p.get();
    nestedResults.clear();
    rastSetVectorizeProgress(convertingProgress);
    ASSERT_EQ(convert(p.get()), VR_RESULT_OK);
    size_t once = seenVectors().size();
    EXPECT_GT(once, 0u);
    EXPECT_EQ(nestedResults, std::vector<int32_t>(seenPercents().size(), VR_RESULT_ERROR));
    /* the refused calls touched nothing: the next conversion gives the same output */
    rastSetVectorizeProgress(nullptr);
    seenVectors().clear();
    ASSERT_EQ(convert(p.get()), VR_RESULT_OK);
    EXPECT_EQ(seenVectors().size(), once);
}

} // namespace

namespace {

TEST_F(RastMapTest, WithoutThePoolTheConversionRunsOutOfMemory) {
    Picture p = pictureOf(drawStrokes(60, 120, {segment("l", 3, {10, 30}, {110, 30})}));
    ZEL_destroyOGMMPool();
    EXPECT_EQ(convert(p.get()), VR_RESULT_MEMORY);
    EXPECT_TRUE(seenVectors().empty());
    // The pool must be rebuilt before anything else converts; the same picture then succeeds, so
    // the failed run did not spoil it.
    ASSERT_EQ(ZEL_initOGMMPool(), 1);
    EXPECT_EQ(convert(p.get()), VR_RESULT_OK);
}

} // namespace

namespace {

/* A line ending in a filled head (tip at x = 190, base 30 long and 12 wide): with arrow heads
 * asked for, one triangle follows the lines in the output, its tip near the head's; without,
 * none. */
TEST_F(RastMapTest, ArrowHeadsBecomeTrianglesAfterTheLinesOnlyWhenAsked) {
    Stroke shaft = segment("shaft", 2, {20, 50}, {160, 50});
    Bitmap b = drawStrokes(100, 220, {shaft});
    // The head narrows linearly: at x = 160 it reaches 6 rows either side of y = 50, at 175 it
    // reaches 3, and at 190 only the tip pixel is left.
    for (int y = 0; y < 100; y++)
        for (int x = 160; x <= 190; x++)
            if (std::abs(y - 50) <= 6.0 * (190 - x) / 30) b.set(x, y, 1);
    Picture p = pictureOf(b);
    // The flag doubles as the expected number of triangles.
    for (int32_t arrowheads : {0, 1}) {
        SCOPED_TRACE(arrowheads);
        seenVectors().clear();
        ASSERT_EQ(rastCadVectorize(p.get(), {.orthoTolerance = 10.0,
                                             .gridTolerance = 10.0,
                                             .composedSegments = 1,
                                             .output = recordVector,
                                             .arrowheads = arrowheads}),
                  VR_RESULT_OK);
        int triangles = 0;
        bool afterLines = true, seenTriangle = false;
        for (const SeenVector& v : seenVectors()) {
            if (v.code == RAST_VECTOR_TRIANGLE) {
                triangles++;
                seenTriangle = true;
                // Values 4 and 5 hold the triangle corner that is the tip.
                EXPECT_NEAR(v.values[4] / 1024.0, 190, 5);
                EXPECT_NEAR(v.values[5] / 1024.0, 50, 2);
            } else if (seenTriangle) {
                // A record of another kind after a triangle breaks the order; with no triangle at
                // all the flag stays true.
                afterLines = false;
            }
        }
        EXPECT_EQ(triangles, arrowheads);
        EXPECT_TRUE(afterLines);
    }
}

} // namespace
