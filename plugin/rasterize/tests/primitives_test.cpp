// The raster primitives against a recording stand-in of the engine: what each hands over
// (operation, pixels, width), what the clip test drops, the engine result rule, the stroke
// batch and its growth, and solids in every corner arrangement.
#include "rasterfixture.h"
#include "rasterize/primitives.h"

#include "frame/prompts.h"
#include "rasterize/promptids.h"
#include "shippedprompts.h"
#include "zcbase.h"
#include "zced.h"
#include "rasterize/rasterstate.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Tests on an unrotated image of 200 x 100 pixels at 10 pixels a drawing unit, with its lower left
// corner at (0, 0): the drawing point (x, y) lands near pixel (10x, 100 - 10y). The expected
// numbers of the tests below rest on this placement.
class Primitives : public RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        placeImage();
    }
};

#define RASTERIZE_PROMPT_ROW(constant, number, use) {#constant, number, use},
// The prompt list of the header is expanded with a row macro that turns each constant into its own
// name as text, so the table follows the header and a failing check can name the constant.
const NamedPrompt kRasterizePrompts[] = {RASTERIZE_MAIN_PROMPTS(RASTERIZE_PROMPT_ROW)};
#undef RASTERIZE_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfTheRasterisingCodeIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kRasterizePrompts, std::size(kRasterizePrompts));
}

// The values fit adding 0.5 and then truncating. -0.7 tells truncation from rounding down: -0.7 +
// 0.5 = -0.2 becomes 0, where a floor would give -1. Widths beyond the int32 range stop at its
// ends, and NaN gives 0 instead of an undefined conversion.
TEST(WidthRule, HalfRoundsUpTheRestIsTruncated) {
    const struct {
        double width;
        int32_t handle;
    } cases[] = {{2.5, 3},
                 {2.4, 2},
                 {0.49, 0},
                 {0, 0},
                 {-0.7, 0}, // truncation goes towards zero
                 {1e12, INT32_MAX},
                 {-1e12, INT32_MIN},
                 {std::numeric_limits<double>::infinity(), INT32_MAX},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RasterizeHandleWidth(c.width), c.handle) << c.width;
}

// The points are already pixels here and reach the engine unchanged; only the width is converted,
// 2.5 to 3 and 2.4 to 2.
TEST_F(Primitives, SegmentsCarryTheRoundedWidth) {
    GeoPoint a{10, 10}, b{50, 60};
    ASSERT_EQ(RasterizeSegmentPixels(&a, &b, 2.5), 0);
    ASSERT_EQ(RasterizeSegmentPixels(&a, &b, 2.4), 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].code, REDIT_LINE);
    EXPECT_EQ(g_calls[0].width, 3);
    EXPECT_EQ(g_calls[1].width, 2);
    EXPECT_TRUE(samePoint(g_calls[0].points[0], a));
    EXPECT_TRUE(samePoint(g_calls[0].points[1], b));
}

struct ClipCase {
    const char* name;
    int kind;
    // The kind decides how many values are read: four for a segment, three for a circle (centre,
    // radius), five for an arc (centre, radius, start and end angle). The rest stay 0.
    double geometry[5]; // a GeoLine, GeoCircle or GeoArc in pixels
    double width;
    // 1 is wholly inside, 2 wholly outside, 3 cut by the border. Only 2 makes a primitive skip the
    // engine.
    int result;
};

// Image 200 x 100 pixels, rows downwards; the test frame has y upwards.
TEST_F(Primitives, ClipTestInTheYUpFrame) {
    // The image is widened on each side by the full width, not by half of it: with width 3 a point
    // at x = -3 is still inside and one at -3.5 is out. For the arcs, the centre at row -10 with
    // radius 12 reaches row 2 with its lower half, so that half is cut, while the upper half goes
    // up to row -22 and is dropped.
    const ClipCase cases[] = {
        {"zero-length segment inside: a point", CLIP_SEGMENT, {50, 50, 50, 50}, 3, 1},
        {"zero-length segment within the width margin", CLIP_SEGMENT, {-3, 50, -3, 50}, 3, 1},
        {"zero-length segment beyond the margin", CLIP_SEGMENT, {-3.5, 50, -3.5, 50}, 3, 2},
        {"line along the top edge plus the margin is cut", CLIP_SEGMENT, {-10, -3, 210, -3}, 3, 3},
        {"line on the bottom edge plus the margin: edges count as inside",
         CLIP_SEGMENT,
         {0, 103, 200, 103},
         3,
         1},
        {"line just beyond the margin", CLIP_SEGMENT, {0, -3.5, 200, -3.5}, 3, 2},
        {"line wholly inside", CLIP_SEGMENT, {10, 10, 20, 90}, 1, 1},
        {"circle above the image", CLIP_CIRCLE, {100, -20, 10}, 1, 2},
        {"circle reaching into the image", CLIP_CIRCLE, {100, -20, 25}, 1, 3},
        {"circle inside", CLIP_CIRCLE, {100, 50, 20}, 1, 1},
        // Centre 10 pixels above the top edge: in the y-up frame its lower half dips into the
        // image and its upper half stays out.  Without the flip the two would change places.
        {"lower half of an arc above the image", CLIP_ARC, {100, -10, 12, kPi, 2 * kPi}, 0, 3},
        {"upper half of an arc above the image", CLIP_ARC, {100, -10, 12, 0, kPi}, 0, 2},
        {"arc inside", CLIP_ARC, {100, 50, 10, 0, kPi}, 1, 1},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClipTestPrimitive(c.geometry, c.kind, c.width), c.result);
    }
}

// A dropped shape counts as success: the result is 0 although the engine was not called. The
// caller can't tell from the result whether something was drawn.
TEST_F(Primitives, OnlyWhollyOutsideShapesAreDropped) {
    GeoPoint far1{-100, -100}, far2{-50, -90}, near1{-100, 50}, near2{300, 50};
    EXPECT_EQ(RasterizeLine(&far1, &far2, 2, nullptr, 1), 0);
    EXPECT_TRUE(g_calls.empty());
    // cut by the image: handed whole to the engine, which clips it
    EXPECT_EQ(RasterizeLine(&near1, &near2, 2, nullptr, 1), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_TRUE(samePoint(g_calls[0].points[0], near1));
    EXPECT_TRUE(samePoint(g_calls[0].points[1], near2));

    // The centre (-50, -50) lies near pixel (-500, 600) and the radius is only 10 pixels, so
    // neither the arc nor the circle comes near the image. The call count below stays at the one
    // line drawn before.
    ArcRecord farArc{-50, -50, 1, 0, 0, 1, 0}; // drawing units: far below-left of the image
    EXPECT_EQ(RasterizeArc(&farArc, 1), 0);
    EXPECT_EQ(RasterizeCircle(&farArc, 1), 0);
    EXPECT_EQ(g_calls.size(), 1u);
}

// The chain is applied from the innermost link outwards, and in each link scale comes first, then
// rotation, then the offset. For (1, 0): times 2 plus (1, 1) is (3, 1); the quarter turn makes it
// (-1, 3), and adding (10, 0) gives (9, 3). Applying the links in the other order would give
// different points.
TEST_F(Primitives, LinesGoThroughTheChainThenIntoPixels) {
    XformChain outer{1, 1, kPi / 2, 10, 0, 0, 0, nullptr};
    XformChain inner{2, 2, 0, 1, 1, 0, 0, &outer};
    GeoPoint a{1, 0}, b{2, 1};
    ASSERT_EQ(RasterizeLine(&a, &b, 1.5, &inner, 0), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    // inner: (1,0) -> (3,1), (2,1) -> (5,3); outer turns a quarter and adds (10, 0)
    GeoPoint wa = WorldToPixel({9, 3}), wb = WorldToPixel({7, 5});
    EXPECT_TRUE(samePoint(g_calls[0].points[0], wa));
    EXPECT_TRUE(samePoint(g_calls[0].points[1], wb));
    EXPECT_EQ(g_calls[0].width, 2);
    // the image's pixels: 10 a unit, rows from the top of its 10-unit height
    EXPECT_NEAR(wa.x, 90, 0.5 + 1e-9);
    // The row is (10 - 3) x 10 = 70. The tolerance of half a pixel leaves open whether a point
    // maps to the corner or the middle of its pixel.
    EXPECT_NEAR(wa.y, 70, 0.5 + 1e-9);
    // the caller's points stay as they were
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(b.y, 1);

    g_calls.clear();
    // With the last argument 1 the points are taken as pixels and not converted; with 0, as above,
    // they are drawing units.
    ASSERT_EQ(RasterizeLine(&a, &b, 1, nullptr, 1), 0); // already pixels
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_TRUE(samePoint(g_calls[0].points[0], a));
}

// A line without length must not be thrown away as empty: it goes to the engine as a segment with
// two equal ends, and the width alone makes the dot visible.
TEST_F(Primitives, AZeroLengthLineIsADotOfTheWidth) {
    GeoPoint p{5, 5};
    ASSERT_EQ(RasterizeLine(&p, &p, 5, nullptr, 0), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].code, REDIT_LINE);
    EXPECT_TRUE(samePoint(g_calls[0].points[0], g_calls[0].points[1]));
    EXPECT_EQ(g_calls[0].width, 5);
}

class RotatedImage : public RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        // Turned by 30 degrees, which is the pi/6 taken off the arc angles below.
        placeImage(30);
    }
};

TEST_F(RotatedImage, ArcsTurnWithTheImageAndLeaveTheCallersRecord) {
    // 123 and 456 fill the two fields that are neither centre, radius nor angle, so that the byte
    // comparison below also notices a write to them.
    ArcRecord arc{8, 9, 2, 123, 0.25, 1.0, 456};
    ArcRecord before = arc;
    ASSERT_EQ(RasterizeArc(&arc, 3), 0);
    EXPECT_EQ(std::memcmp(&arc, &before, sizeof arc), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    const EngineCall& c = g_calls[0];
    EXPECT_EQ(c.code, REDIT_ARC);
    GeoPoint centre = WorldToPixel({8, 9});
    EXPECT_NEAR(c.arc.xcenter, centre.x, 1e-9);
    EXPECT_NEAR(c.arc.ycenter, centre.y, 1e-9);
    EXPECT_NEAR(c.arc.radius, 20, 1e-9);
    // start 0.25 - pi/6 lies below 0: the same direction in [0, 2 pi)
    EXPECT_NEAR(c.arc.stangle, 0.25 - kPi / 6 + 2 * kPi, 1e-9);
    // 1.0 - pi/6 is about 0.476 and needs no wrap, while the start wraps to about 6.01. The start
    // may therefore be greater than the end, and the arc runs through angle 0.
    EXPECT_NEAR(c.arc.endangle, 1.0 - kPi / 6, 1e-9);
    EXPECT_EQ(c.width, 3);
}

// Unlike an arc, a circle changes the caller's record: the centre comes back in pixels and the
// radius stays in drawing units. Drawing the same record again would convert the centre a second
// time, so a caller has to set it anew first.
TEST_F(RotatedImage, CirclesHandTheirPixelCentreBack) {
    ArcRecord circle{8, 9, 2, 0, 0, 0, 0};
    ASSERT_EQ(RasterizeCircle(&circle, 0.4), 0);
    GeoPoint centre = WorldToPixel({8, 9});
    EXPECT_NEAR(circle.xcenter, centre.x, 1e-9);
    EXPECT_NEAR(circle.ycenter, centre.y, 1e-9);
    EXPECT_EQ(circle.radius, 2); // the radius stays in drawing units
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].code, REDIT_CIRCLE);
    EXPECT_NEAR(g_calls[0].arc.xcenter, centre.x, 1e-9);
    EXPECT_NEAR(g_calls[0].arc.radius, 20, 1e-9);
    EXPECT_EQ(g_calls[0].width, 0);
}

// Every engine operation of the primitives under the result rule.
TEST_F(Primitives, EngineResultsZeroAndSevenSucceedAnyOtherIsShown) {
    GeoPoint a{10, 10}, b{20, 20};
    // The first point is repeated at the end, since the polygon calls take the closing point as
    // part of the count.
    GeoPoint square[5] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
    const struct {
        const char* name;
        int32_t code;
        std::function<int()> run;
    } operations[] = {
        {"segment", REDIT_LINE, [&] { return RasterizeSegmentPixels(&a, &b, 1); }},
        {"arc", REDIT_ARC,
         [&] {
             ArcRecord r{5, 5, 2, 0, 0, 1, 0};
             return RasterizeArc(&r, 1);
         }},
        {"circle", REDIT_CIRCLE,
         [&] {
             // The record is built anew for each run because RasterizeCircle overwrites its centre
             // with pixels.
             ArcRecord r{5, 5, 2, 0, 0, 0, 0};
             return RasterizeCircle(&r, 1);
         }},
        {"filled polygon", REDIT_POLYGON, [&] { return FillPolygonPixels(square, 5, 1, 1); }},
        {"outline", REDIT_PLINE, [&] { return FillPolygonPixels(square, 5, 0, 1); }},
        {"stroke batch", REDIT_FONT,
         [&] {
             // The flush calls the engine only in batch mode, so the mode is switched on for this
             // one operation. Mode and count are put back afterwards: the flush leaves the points
             // in place, and the next run would otherwise send them again.
             rasterize().strokeBatch.mode = 1;
             AppendBatchSegment(&a, &b, &rasterize().strokeBatch);
             int r = FlushStrokeBatch(&rasterize().strokeBatch);
             rasterize().strokeBatch.mode = 0;
             rasterize().strokeBatch.count = 0;
             return r;
         }},
    };
    // A refusal by the engine comes out as 2 whatever its number was; 1 is kept for a stroke batch
    // that cannot grow.
    const struct {
        int32_t engine;
        int result;
    } results[] = {{0, 0}, {7, 0}, {22, 2}, {1, 2}, {24, 2}};
    for (const auto& op : operations) {
        for (const auto& r : results) {
            SCOPED_TRACE(std::string(op.name) + " answered " + std::to_string(r.engine));
            g_calls.clear();
            host->clearTranscript();
            // The next engine call answers with this value. Each operation makes exactly one call,
            // so one entry is enough.
            g_scriptedResults = {r.engine};
            EXPECT_EQ(op.run(), r.result);
            ASSERT_EQ(g_calls.size(), 1u);
            EXPECT_EQ(g_calls[0].code, op.code);
            // Success must print nothing. On a refusal the engine's number is also the number of
            // the prompt shown, so the expected text is looked up with it.
            std::string shown = transcript();
            if (r.result == 0)
                EXPECT_EQ(shown, "");
            else
                EXPECT_NE(shown.find(narrow(GetPrompt(r.engine))), std::string::npos) << shown;
        }
    }
}

// In batch mode RasterizeLine stores its ends, already converted to pixels, and does not call the
// engine. The flush then sends all strokes in one call, as pairs of points in the order they were
// drawn.
TEST_F(Primitives, BatchModeCollectsUntilTheFlush) {
    rasterize().strokeBatch.mode = 1;
    std::vector<GeoPoint> strokes;
    for (int i = 0; i < 30; i++) {
        GeoPoint a{1.0 + i * 0.1, 2}, b{1.0 + i * 0.1, 3};
        ASSERT_EQ(RasterizeLine(&a, &b, 1, nullptr, 0), 0);
        strokes.push_back(WorldToPixel(a));
        strokes.push_back(WorldToPixel(b));
        if (i == 23) {
            // 24 strokes make 48 points, which still fit the first block. The 60 points of all 30
            // strokes need a second one, so the capacity grows by a fixed step and not with each
            // stroke.
            EXPECT_EQ(rasterize().strokeBatch.capacity, STROKE_BATCH_GROWTH);
        }
    }
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(rasterize().strokeBatch.count, 60);
    EXPECT_EQ(rasterize().strokeBatch.capacity, 2 * STROKE_BATCH_GROWTH);

    ASSERT_EQ(FlushStrokeBatch(&rasterize().strokeBatch), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].code, REDIT_FONT);
    EXPECT_EQ(g_calls[0].closed, 1);
    ASSERT_EQ(g_calls[0].points.size(), strokes.size());
    for (size_t i = 0; i < strokes.size(); i++)
        EXPECT_TRUE(samePoint(g_calls[0].points[i], strokes[i])) << i;
    EXPECT_EQ(rasterize().strokeBatch.count, 60); // the text code clears it, not the flush

    rasterize().strokeBatch.mode = 0;
    g_calls.clear();
    // The 60 points are still in the batch; it is the mode alone that keeps the flush from sending
    // them.
    EXPECT_EQ(FlushStrokeBatch(&rasterize().strokeBatch), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Primitives, ABatchThatCannotGrowKeepsWhatItHas) {
    rasterize().strokeBatch.mode = 1;
    GeoPoint a{10, 10}, b{20, 20};
    // Two points a stroke fill the first block exactly, so the next stroke has to allocate.
    for (int i = 0; i < STROKE_BATCH_GROWTH / 2; i++)
        ASSERT_EQ(AppendBatchSegment(&a, &b, &rasterize().strokeBatch), 0);
    GeoPoint* before = rasterize().strokeBatch.points;
    // Makes the next allocation fail; 0 below switches this off again.
    heapFailAfter(1);
    // The ends are swapped on purpose: if the failed stroke had overwritten the last pair, the
    // last point would be a and not b.
    EXPECT_EQ(RasterizeLine(&b, &a, 1, nullptr, 1), 1);
    heapFailAfter(0);
    // The old block must stay in the batch when growing fails, with pointer, capacity and count
    // unchanged. The strokes collected so far can then still be flushed.
    EXPECT_EQ(rasterize().strokeBatch.points, before);
    EXPECT_EQ(rasterize().strokeBatch.capacity, STROKE_BATCH_GROWTH);
    EXPECT_EQ(rasterize().strokeBatch.count, STROKE_BATCH_GROWTH);
    EXPECT_TRUE(samePoint(rasterize().strokeBatch.points[STROKE_BATCH_GROWTH - 1], b));
    EXPECT_TRUE(g_calls.empty());
    // the next stroke grows it as usual
    EXPECT_EQ(RasterizeLine(&b, &a, 1, nullptr, 1), 0);
    EXPECT_EQ(rasterize().strokeBatch.count, STROKE_BATCH_GROWTH + 2);

    // a capacity that cannot grow further without overflowing int is refused
    StrokeBatch huge{1, rasterize().strokeBatch.points, INT32_MAX - 10, INT32_MAX - 10};
    // The batch claims to be full just below INT32_MAX, so growth by a whole step would pass the
    // int range. Its points are borrowed from the real batch, whose block is far smaller, so the
    // refusal has to come before anything is stored.
    EXPECT_EQ(AppendBatchSegment(&a, &b, &huge), 1);
    EXPECT_EQ(huge.count, INT32_MAX - 10);
}

// The fill flag picks the operation: 1 a filled polygon, 0 a polyline of the given width along the
// same points.
TEST_F(Primitives, PolygonsFillOrOutline) {
    GeoPoint tri[4] = {{1, 1}, {9, 1}, {5, 8}, {1, 1}};
    ASSERT_EQ(FillPolygonPixels(tri, 4, 1, 3), 0);
    ASSERT_EQ(FillPolygonPixels(tri, 4, 0, 3), 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].code, REDIT_POLYGON);
    EXPECT_EQ(g_calls[0].points.size(), 4u);
    EXPECT_EQ(g_calls[0].closed, 1);
    EXPECT_EQ(g_calls[1].code, REDIT_PLINE);
    EXPECT_EQ(g_calls[1].width, 3);
    EXPECT_TRUE(samePoint(g_calls[1].points[2], tri[2]));
}

// Two points are equal when both coordinates differ by less than 1e-8. Because each point is
// compared with the input point before it, a chain of small steps collapses as a whole: 0, 6e-9
// and 1.2e-8 leave only the first, though the last is more than 1e-8 away from it.
TEST(RemoveDuplicates, OnlyRepeatsOfThePreviousInputPointGo) {
    const struct {
        const char* name;
        std::vector<GeoPoint> in, out;
    } cases[] = {
        {"all equal", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, {{1, 1}}},
        {"equal within 1e-8", {{0, 0}, {5e-9, -5e-9}, {1, 0}}, {{0, 0}, {1, 0}}},
        {"1e-8 apart is different", {{0, 0}, {1e-8, 0}}, {{0, 0}, {1e-8, 0}}},
        {"runs collapse, returns stay", {{0, 0}, {1, 0}, {1, 0}, {0, 0}}, {{0, 0}, {1, 0}, {0, 0}}},
        {"compared with the previous input, not the last kept",
         {{0, 0}, {6e-9, 0}, {1.2e-8, 0}},
         {{0, 0}}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The points are compacted in place and the new count is returned, so the function works
        // on a copy of the case. The empty case passes a count of 0.
        std::vector<GeoPoint> v = c.in;
        int32_t n = RemoveDuplicatePoints(v.data(), (int32_t)v.size());
        ASSERT_EQ(n, (int32_t)c.out.size());
        // Tolerance 0: the points kept are the input values themselves, not averages of a run.
        for (int32_t i = 0; i < n; i++)
            EXPECT_TRUE(samePoint(v[i], c.out[i], 0)) << i;
    }
}

// A SOLID entity list: the four corners under groups 10 to 13 (drawing units).
struct SolidList {
    // The nodes point at each other inside this array. A copied SolidList would still link to the
    // nodes of the original, so it is used where it was built.
    resbuf rb[5];
    SolidList(GeoPoint c10, GeoPoint c11, GeoPoint c12, GeoPoint c13) {
        rb[0].restype = 0;
        rb[0].resval.rstring = const_cast<wchar_t*>(L"SOLID");
        const GeoPoint c[4] = {c10, c11, c12, c13};
        for (int i = 0; i < 4; i++) {
            rb[i + 1].restype = (short)(10 + i);
            rb[i + 1].resval.rpoint[0] = c[i].x;
            rb[i + 1].resval.rpoint[1] = c[i].y;
            rb[i + 1].resval.rpoint[2] = 0;
        }
        // Links the entity name to the four corners in group order; the last node ends the list.
        for (int i = 0; i < 4; i++)
            rb[i].rbnext = &rb[i + 1];
        rb[4].rbnext = nullptr;
    }
};

// What the engine is expected to receive, in drawing units before conversion.
struct ExpectedShape {
    int32_t code;
    std::vector<GeoPoint> points;
};

struct SolidCase {
    const char* name;
    GeoPoint c10, c11, c12, c13;
    int fillMode;
    std::vector<ExpectedShape> shapes;
};

// ASSERT_EQ leaves only this helper when it fails. The calling test goes on, with the switch as it
// was.
void setFillMode(int value) {
    resbuf rb{};
    rb.restype = RTSHORT;
    rb.resval.rint = (short)value;
    ASSERT_EQ(zcedSetVar(L"FILLMODE", &rb), RTNORM);
}

// The outline runs through the corners in the order 10, 11, 13, 12. Corners a, b, c, d therefore
// give the path a, b, d, c, whose sides b-d and c-a cross at x = (4, 4); the shape is split there
// into two triangles. With a, c, d, b the path is a, c, b, d, and its first and third sides cross.
// Equal neighbours are merged first, which turns a solid into a triangle, a line or nothing.
TEST_F(Primitives, SolidsInEveryCornerArrangement) {
    const GeoPoint a{2, 2}, b{6, 2}, c{6, 6}, d{2, 6}, x{4, 4};
    const SolidCase cases[] = {
        {"four equal corners draw nothing", a, a, a, a, 1, {}},
        {"two distinct corners are a line", a, b, b, b, 1, {{REDIT_LINE, {a, b}}}},
        {"three corners are a triangle", a, b, c, c, 1, {{REDIT_POLYGON, {a, b, c, a}}}},
        {"a square drawn 10, 11, 13, 12", a, b, d, c, 1, {{REDIT_POLYGON, {a, b, c, d, a}}}},
        {"corners in crossing order: two triangles at the crossing",
         a,
         b,
         c,
         d,
         1,
         {{REDIT_POLYGON, {a, b, x, a}}, {REDIT_POLYGON, {d, c, x, d}}}},
        {"the first and third edges cross",
         a,
         c,
         d,
         b,
         1,
         {{REDIT_POLYGON, {x, c, b, x}}, {REDIT_POLYGON, {a, d, x, a}}}},
        {"fill switch 0: the outline", a, b, d, c, 0, {{REDIT_PLINE, {a, b, c, d, a}}}},
        {"fill switch 0, a triangle", a, b, c, c, 0, {{REDIT_PLINE, {a, b, c, a}}}},
    };
    for (const SolidCase& sc : cases) {
        SCOPED_TRACE(sc.name);
        setFillMode(sc.fillMode);
        g_calls.clear();
        SolidList list(sc.c10, sc.c11, sc.c12, sc.c13);
        // Four equal corners also return 0: a solid with nothing to draw is no failure.
        ASSERT_EQ(RasterizeSolid(list.rb, nullptr, 4), 0);
        ASSERT_EQ(g_calls.size(), sc.shapes.size());
        for (size_t i = 0; i < sc.shapes.size(); i++) {
            EXPECT_EQ(g_calls[i].code, sc.shapes[i].code);
            // The width matters for lines and outlines; for filled polygons it is not compared.
            if (sc.shapes[i].code != REDIT_POLYGON) {
                EXPECT_EQ(g_calls[i].width, 4);
            }
            ASSERT_EQ(g_calls[i].points.size(), sc.shapes[i].points.size());
            for (size_t k = 0; k < sc.shapes[i].points.size(); k++)
                EXPECT_TRUE(
                    samePoint(g_calls[i].points[k], WorldToPixel(sc.shapes[i].points[k]), 1e-7))
                    << i << ", " << k;
        }
    }
}

TEST_F(Primitives, SolidsFollowTheChainAndStopAtTheFirstRefusal) {
    setFillMode(1);
    XformChain shift{1, 1, 0, 5, 1, 0, 0, nullptr};
    SolidList square({0, 0}, {2, 0}, {0, 2}, {2, 2});
    ASSERT_EQ(RasterizeSolid(square.rb, &shift, 1), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    // The third point of the path is corner 13, (2, 2), moved by the chain's offset (5, 1) to (7,
    // 3).
    EXPECT_TRUE(samePoint(g_calls[0].points[2], WorldToPixel({7, 3}), 1e-7));

    g_calls.clear();
    // Only the first triangle gets an answer, a refusal. Its result 2 becomes the result of the
    // whole solid.
    g_scriptedResults = {22};
    SolidList bowTie({2, 2}, {6, 2}, {6, 6}, {2, 6});
    EXPECT_EQ(RasterizeSolid(bowTie.rb, nullptr, 1), 2);
    EXPECT_EQ(g_calls.size(), 1u); // the second triangle is not tried

    // a list without its corners draws nothing and fails
    g_calls.clear();
    resbuf only{};
    only.restype = 0;
    // The result is the same 2 as after a refusal, but here the engine was not called.
    EXPECT_EQ(RasterizeSolid(&only, nullptr, 1), 2);
    EXPECT_TRUE(g_calls.empty());
}

} // namespace
