// Line type patterns against the recording engine: the Part's centred segments, dotted and
// short segments, angular patterns on arcs, stretched patterns on circles and ellipses, the
// pattern read from the line type table, the zero-length and zero-radius cases, and on random
// curves under random placements every chord within its pixel bound of the true curve.
#include "rasterfixture.h"
#include "rasterize/dashes.h"

#include "frame/prompts.h"
#include "geom.h"
#include "rasterize/promptids.h"
#include "rasterize/rasterstate.h"
#include "zcdbtables.h"
#include "zced.h"
#include "frame/framestate.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kPi = std::numbers::pi;

// A pattern on the stack; elements point into the vector.
struct Pattern {
    std::vector<double> el;
    DashPattern p;
    Pattern(std::vector<double> e, double length) : el(std::move(e)) {
        p = DashPattern{(int32_t)el.size(), length, el.data()};
    }
};

class Dashes : public RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        placeImage();
    }
    // The recorded lines, back in drawing units (the image: 10 pixels a unit, no turn).
    std::vector<std::pair<GeoPoint, GeoPoint>> lines() const {
        std::vector<std::pair<GeoPoint, GeoPoint>> v;
        for (const EngineCall& c : g_calls) {
            EXPECT_EQ(c.code, REDIT_LINE);
            v.push_back({PixelToWorld(c.points[0]), PixelToWorld(c.points[1])});
        }
        return v;
    }
    std::vector<std::pair<double, double>> arcs() const {
        std::vector<std::pair<double, double>> v;
        for (const EngineCall& c : g_calls) {
            EXPECT_EQ(c.code, REDIT_ARC);
            v.push_back({c.arc.stangle, c.arc.endangle});
        }
        return v;
    }
};

struct SegmentCase {
    const char* name;
    std::vector<double> elements;
    double patternLength;
    double length;                                 // of the segment along y = 5 from x = 1
    std::vector<std::pair<double, double>> pieces; // x ranges drawn, relative to the start
};

TEST_F(Dashes, SegmentsCarryACentredPattern) {
    const SegmentCase cases[] = {
        {"10 units of (dash 2, gap 1): a 1.5 lead and a 1.5 tail",
         {2, -1},
         3,
         10,
         {{0, 1.5}, {2.5, 4.5}, {5.5, 7.5}, {8.5, 10}}},
        {"shorter than one pattern: solid", {2, -1}, 3, 2.5, {{0, 2.5}}},
        {"shorter than one pattern, starting with a dot: a dot at its end",
         {0, -1},
         1,
         0.5,
         {{0.5, 0.5}}},
        {"dots: the last closes at the end",
         {0, -1},
         1,
         3.5,
         {{0, 0}, {1.25, 1.25}, {2.25, 2.25}, {3.5, 3.5}}},
        {"dash, gap, dot, gap",
         {1, -0.5, 0, -0.5},
         2,
         4.5,
         {{0, 0.75}, {1.25, 1.25}, {1.75, 2.75}, {3.25, 3.25}, {3.75, 4.5}}},
        {"a pattern of length 0 is continuous (no division by it)", {1, -1}, 0, 4, {{0, 4}}},
        {"no elements: continuous", {}, 3, 4, {{0, 4}}},
        {"more than ten million repetitions: continuous", {1e-9, -1e-9}, 2e-9, 4, {{0, 4}}},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        Pattern pat(c.elements, c.patternLength);
        ASSERT_EQ(
            RasterizeDashedSegment(&pat.p, GeoPoint{1, 5}, GeoPoint{1 + c.length, 5}, 2, nullptr),
            0);
        auto got = lines();
        ASSERT_EQ(got.size(), c.pieces.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i].first.x - 1, c.pieces[i].first, 1e-9) << i;
            EXPECT_NEAR(got[i].second.x - 1, c.pieces[i].second, 1e-9) << i;
            EXPECT_NEAR(got[i].first.y, 5, 1e-9);
            EXPECT_EQ(g_calls[i].width, 2);
        }
    }
    g_calls.clear();
    ASSERT_EQ(RasterizeDashedSegment(nullptr, GeoPoint{1, 1}, GeoPoint{2, 2}, 0.3, nullptr), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].width, 1); // below one pixel: one pixel
}

TEST_F(Dashes, ThePatternIsLaidAfterTheChainAndTheFirstFormMapsInPlace) {
    Pattern pat({2, -1}, 3);
    XformChain twice{2, 2, 0, 0, 0, 0, 0, nullptr};
    GeoPoint a{0.5, 2.5}, b{5.5, 2.5};
    ASSERT_EQ(RasterizeDashedSegment(&pat.p, &a, &b, 1, &twice), 0);
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(b.x, 11);
    auto got = lines();
    ASSERT_EQ(got.size(), 4u); // 10 units after the chain: the pattern is not scaled
    EXPECT_NEAR(got[0].second.x, 2.5, 1e-9);
    EXPECT_NEAR(got[3].first.x, 9.5, 1e-9);

    g_calls.clear();
    GeoPoint c{0.5, 2.5}, d{5.5, 2.5};
    ASSERT_EQ(RasterizeDashedSegment(&pat.p, c, d, 1, &twice), 0);
    EXPECT_EQ(c.x, 0.5); // the copying form
    EXPECT_EQ(g_calls.size(), 4u);

    g_calls.clear();
    g_scriptedResults = {0, 22};
    EXPECT_EQ(RasterizeDashedSegment(&pat.p, c, d, 1, &twice), 2);
    EXPECT_EQ(g_calls.size(), 2u); // stops at the refusal
}

TEST_F(Dashes, ArcsTakeTheAngularPatternCentred) {
    Pattern pat({1, -0.5}, 1.5);
    ArcRecord arc{10, 5, 2, 0, 0, kPi, 0};
    ASSERT_EQ(RasterizeDashedArc(&arc, &pat.p, 1, nullptr), 0);
    // m = 0.75 rad, four repetitions, half the rest (pi - 3) / 2 added to the first dash
    double h = (kPi - 3) / 2;
    const std::pair<double, double> want[] = {
        {0, 0.25 + h}, {0.5 + h, 1 + h}, {1.25 + h, 1.75 + h}, {2 + h, 2.5 + h}, {2.75 + h, kPi}};
    auto got = arcs();
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << i;
    }
    EXPECT_NEAR(g_calls[0].arc.radius, 20, 1e-9);

    // a dash running past angle 0 wraps
    g_calls.clear();
    ArcRecord wrap{10, 5, 2, 0, 1.5 * kPi, 0.5 * kPi, 0};
    ASSERT_EQ(RasterizeDashedArc(&wrap, &pat.p, 1, nullptr), 0);
    got = arcs();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_NEAR(got[3].first, 1.5 * kPi + 2 + h - 2 * kPi, 1e-9);
    EXPECT_NEAR(got[4].second, 0.5 * kPi, 1e-9);
}

TEST_F(Dashes, CirclesHoldWholeStretchedRepetitions) {
    Pattern pat({1, -1}, 2);
    const struct {
        const char* name;
        double patterns;
        std::vector<std::pair<double, double>> dashes;
    } cases[] = {
        {"2.6 patterns: three repetitions",
         2.6,
         {{0, kPi / 3}, {2 * kPi / 3, kPi}, {4 * kPi / 3, 5 * kPi / 3}}},
        {"1.4 patterns: two repetitions of a halved stretch",
         1.4,
         {{0, kPi / 2}, {kPi, 1.5 * kPi}}},
        {"2.5 patterns: the rest stays below the share, two repetitions",
         2.5,
         {{0, kPi / 2}, {kPi, 1.5 * kPi}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        ArcRecord circle{10, 5, c.patterns * 2 / (2 * kPi), 0, 0, 0, 0};
        ASSERT_EQ(RasterizeDashedCircle(&circle, &pat.p, 1, nullptr), 0);
        auto got = arcs();
        ASSERT_EQ(got.size(), c.dashes.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i].first, c.dashes[i].first, 1e-9) << i;
            EXPECT_NEAR(got[i].second, c.dashes[i].second, 1e-9) << i;
        }
    }
    // smaller than one pattern, and without one: the whole circle
    for (const DashPattern* p : {(const DashPattern*)&pat.p, (const DashPattern*)nullptr}) {
        g_calls.clear();
        ArcRecord small{10, 5, 0.2, 0, 0, 0, 0};
        ASSERT_EQ(RasterizeDashedCircle(&small, p, 1, nullptr), 0);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].code, REDIT_CIRCLE);
        EXPECT_NEAR(g_calls[0].arc.radius, 2, 1e-9);
        EXPECT_EQ(small.xcenter, 10); // the caller's record stays
    }
}

TEST_F(Dashes, CurvesWithoutSizeAreADotAtTheirCentre) {
    Pattern pat({1, -1}, 2);
    ArcRecord point{3, 4, 0, 0, 0, 1, 0};
    XformChain shift{1, 1, 0, 1, 1, 0, 0, nullptr};
    ASSERT_EQ(RasterizeDashedArc(&point, &pat.p, 3, &shift), 0);
    ASSERT_EQ(RasterizeDashedCircle(&point, &pat.p, 3, &shift), 0);
    ASSERT_EQ(g_calls.size(), 2u);
    GeoPoint centre = WorldToPixel({4, 5});
    for (const EngineCall& c : g_calls) {
        EXPECT_EQ(c.code, REDIT_LINE);
        EXPECT_TRUE(samePoint(c.points[0], centre));
        EXPECT_TRUE(samePoint(c.points[1], centre));
        EXPECT_EQ(c.width, 3);
    }
    // a pattern without length on an arc: the arc whole
    g_calls.clear();
    Pattern none({1, -1}, 0);
    ArcRecord arc{10, 5, 2, 0, 0, 1, 0};
    ASSERT_EQ(RasterizeDashedArc(&arc, &none.p, 1, nullptr), 0);
    ASSERT_EQ(arcs().size(), 1u);
}

// Under unequal scales an arc becomes elliptical: it is faceted in its own space and every
// chord restarts the pattern.
TEST_F(Dashes, AnArcInABlockWithUnequalScalesIsFacetedEachChordItsOwnPattern) {
    Pattern pat({0.3, -0.2}, 0.5);
    XformChain block{1, 2, 0, 5, 2, 0, 0, nullptr};
    ArcRecord arc{0, 0, 3, 0, 0, kPi / 2, 0};
    ASSERT_EQ(RasterizeDashedArc(&arc, &pat.p, 1, &block), 0);
    // r = 2 x 3 x 10 = 60 pixels
    double step = 2 * std::acos(59.0 / 60.0);
    int chords = (int)(1 + (kPi / 2) / step);
    auto got = lines();
    ASSERT_FALSE(got.empty());
    // chord k runs between the mapped facet vertices k and k + 1: the first piece on it starts
    // at vertex k, the last one ends at vertex k + 1
    std::vector<GeoPoint> vertices;
    for (int k = 0; k <= chords; k++) {
        double a = (kPi / 2) * k / chords;
        vertices.push_back({3 * std::cos(a) + 5, 6 * std::sin(a) + 2});
    }
    size_t i = 0;
    for (int k = 0; k < chords; k++) {
        SCOPED_TRACE("chord " + std::to_string(k));
        ASSERT_LT(i, got.size());
        EXPECT_TRUE(samePoint(got[i].first, vertices[k], 1e-9));
        double length =
            std::hypot(vertices[k + 1].x - vertices[k].x, vertices[k + 1].y - vertices[k].y);
        size_t pieces = (size_t)(length / 0.5) + 1;
        i += pieces;
        ASSERT_LE(i, got.size());
        EXPECT_TRUE(samePoint(got[i - 1].second, vertices[k + 1], 1e-9));
    }
    EXPECT_EQ(i, got.size());
}

TEST_F(Dashes, EllipsesHoldWholeRepetitionsOfParameterDashes) {
    Pattern pat({2, -1}, 3);
    // perimeter estimate 4 pi: four repetitions; a dash is 2/3 of a quarter of the parameters
    EllipseRecord e{10, 5, 3, 1, 0, 2 * kPi, 0.3};
    ASSERT_EQ(RasterizeDashedEllipse(&e, &pat.p, 1, nullptr), 0);
    auto got = lines();
    ASSERT_EQ(got.size(), 8u); // four dashes of two chords
    auto parameter = [&](GeoPoint p) {
        double x = p.x - e.xcenter, y = p.y - e.ycenter;
        double u = x * std::cos(-e.rotation) - y * std::sin(-e.rotation);
        double v = x * std::sin(-e.rotation) + y * std::cos(-e.rotation);
        double t = std::atan2(v / e.minor, u / e.major);
        return t < -1e-9 ? t + 2 * kPi : std::max(t, 0.0);
    };
    for (const auto& [a, b] : got) {
        for (GeoPoint p : {a, b}) {
            double t = parameter(p), within = std::fmod(t + 1e-9, kPi / 2);
            EXPECT_LE(within, kPi / 3 + 2e-9) << t; // inside a dash, never in a gap
        }
    }
}

TEST_F(Dashes, EllipseEdgeCases) {
    // a pattern without length: faceted, every chord continuous
    Pattern none({1, -1}, 0);
    EllipseRecord e{10, 5, 3, 1, 0, 2 * kPi, 0};
    ASSERT_EQ(RasterizeDashedEllipse(&e, &none.p, 1, nullptr), 0);
    double r = 30, step = 2 * std::acos((r - 1) / r);
    size_t chords = (size_t)(1 + 2 * kPi / step);
    EXPECT_EQ(g_calls.size(), chords);
    // dots only: nothing to share the parameter range by, so each chord carries the dots
    g_calls.clear();
    Pattern dots({0, 0}, 1);
    ASSERT_EQ(RasterizeDashedEllipse(&e, &dots.p, 1, nullptr), 0);
    ASSERT_GT(g_calls.size(), chords);
    for (const EngineCall& c : g_calls)
        EXPECT_TRUE(samePoint(c.points[0], c.points[1]));
    // an elliptical arc under half a pixel has no finite step: it fails, drawing nothing
    g_calls.clear();
    EllipseRecord tiny{10, 5, 0.04, 0.02, 0, 1, 0};
    EXPECT_EQ(RasterizeDashedEllipseArc(&tiny, nullptr, 1, nullptr), 2);
    EXPECT_TRUE(g_calls.empty());
    // a full ellipse that small is drawn with seven chords
    EXPECT_EQ(RasterizeDashedEllipse(&tiny, nullptr, 1, nullptr), 0);
    EXPECT_EQ(g_calls.size(), 7u);
}

// No memory for the facet points: engine message 1, the record marked, the curve failed.
TEST_F(Dashes, FacetsWithoutMemoryFailTheCurve) {
    XformChain block{1, 2, 0, 0, 0, 0, 0, nullptr};
    ArcRecord arc{5, 2, 1, 0, 0, kPi, 0};
    EllipseRecord e{10, 5, 3, 1, 0, 1, 0};
    const std::function<int()> curves[] = {
        [&] { return RasterizeDashedArc(&arc, nullptr, 1, &block); },
        [&] { return RasterizeDashedCircle(&arc, nullptr, 1, &block); },
        [&] { return RasterizeDashedEllipse(&e, nullptr, 1, nullptr); },
        [&] { return RasterizeDashedEllipseArc(&e, nullptr, 1, nullptr); },
    };
    for (const auto& curve : curves) {
        frame().curImage->outOfMemory = 0;
        host->clearTranscript();
        g_calls.clear();
        heapFailAfter(1);
        EXPECT_EQ(curve(), 2);
        heapFailAfter(0);
        EXPECT_TRUE(g_calls.empty());
        EXPECT_NE(frame().curImage->outOfMemory, 0);
        EXPECT_NE(transcript().find(narrow(GetPrompt(1))), std::string::npos) << transcript();
    }
}

// A curve faceted under unequal scales that cannot reach the image is not faceted at all: a
// hostile font's arcs of enormous radius far off the image kept the host busy for minutes.
// One that reaches the image by its radius alone is still drawn.
TEST_F(Dashes, FacetedCurvesOffTheImageDrawNothing) {
    XformChain block{1, 2, 0, 0, 0, 0, 0, nullptr};
    const double far = 1e7, huge = 1e12; // drawing units; the image is 10 pixels a unit
    struct Case {
        const char* name;
        double x, y, r;
        bool drawn;
    };
    const Case cases[] = {
        {"far right", far, 0, 10, false},
        {"far below", 0, -far, 10, false},
        {"huge radius, far away", huge * 10, huge * 10, huge, false},
        {"centre off, reaching in", -30, 2, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArcRecord arc{c.x, c.y, c.r, 0, 0, kPi, 0};
        EllipseRecord e{c.x, c.y, c.r, c.r / 2, 0, kPi, 0};
        const std::function<int()> curves[] = {
            [&] { return RasterizeDashedArc(&arc, nullptr, 1, &block); },
            [&] { return RasterizeDashedCircle(&arc, nullptr, 1, &block); },
            [&] { return RasterizeDashedEllipse(&e, nullptr, 1, nullptr); },
            [&] { return RasterizeDashedEllipseArc(&e, nullptr, 1, nullptr); },
        };
        // Collected strokes are not clipped, so every chord faceted shows.
        StrokeBatch& batch = rasterize().strokeBatch;
        for (const auto& curve : curves) {
            batch.mode = 1;
            batch.count = 0;
            EXPECT_EQ(curve(), 0);
            EXPECT_EQ(batch.count > 0, c.drawn) << batch.count;
            batch.mode = 0;
            batch.count = 0;
        }
    }
}

// The line type table of the drawing: lengths times the global and the caller's scale.
TEST_F(Dashes, PatternsComeFromTheLineTypeTable) {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbLinetypeTable* table = nullptr;
    ASSERT_EQ(db->getLinetypeTable(table, ZcDb::kForWrite), Zcad::eOk);
    auto* rec = new ZcDbLinetypeTableRecord;
    rec->setName(L"DASHDOT");
    rec->setNumDashes(4);
    const double el[4] = {0.5, -0.25, 0, -0.25};
    for (int i = 0; i < 4; i++)
        rec->setDashLengthAt(i, el[i]);
    rec->setPatternLength(1.0);
    ASSERT_EQ(table->add(rec), Zcad::eOk);
    rec->close();
    table->close();
    resbuf scale{};
    scale.restype = RTREAL;
    scale.resval.rreal = 2;
    ASSERT_EQ(zcedSetVar(GetPrompt(kPromptLinetypeScaleVariable), &scale), RTNORM);
    EXPECT_EQ(LinetypeScaleVariable(), 2);

    const struct {
        const char* name;
        const wchar_t *parent, *layer, *entity;
        int32_t count;
    } cases[] = {
        {"the entity's own", L"", L"CONTINUOUS", L"DASHDOT", 4},
        {"by block: the parent's", L"DASHDOT", L"", L"BYBLOCK", 4},
        {"by layer: the layer's", L"", L"DASHDOT", L"BYLAYER", 4},
        {"empty: the layer's", L"", L"DASHDOT", L"", 4},
        {"by block without a parent", L"", L"DASHDOT", L"BYBLOCK", 0},
        {"a line type the table lacks", L"", L"", L"NOSUCH", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DashPattern p{};
        EXPECT_EQ(DashPatternFromLinetype(c.parent, c.layer, c.entity, 1.5, &p), c.count);
        EXPECT_EQ(p.count, c.count);
        if (c.count) {
            EXPECT_DOUBLE_EQ(p.length, 3.0);
            for (int i = 0; i < 4; i++)
                EXPECT_DOUBLE_EQ(p.elements[i], el[i] * 3.0) << i;
        }
        FreeDashPattern(&p);
        EXPECT_EQ(p.elements, nullptr);
    }
    // memory for the elements: prompt 454 with the name, a continuous line
    DashPattern p{};
    heapFailAfter(1);
    EXPECT_EQ(DashPatternFromLinetype(L"", L"", L"DASHDOT", 1, &p), 0);
    heapFailAfter(0);
    EXPECT_EQ(p.count, 0);
    EXPECT_NE(transcript().find("Not enough memory for DASHDOT"), std::string::npos)
        << transcript();
}

// Distance from p to the segment a-b.
double toSegment(GeoPoint p, GeoPoint a, GeoPoint b) {
    GeoPoint foot;
    GeoLine l{a.x, a.y, b.x, b.y};
    return std::sqrt(geoSegmentClosestPoint(&l, &p, &foot)); // it answers the square
}

// Random curves under random chains: every recorded chord (in pixels) against the curve
// mapped through the chain and converted, sampled between the chord's ends.
TEST_F(Dashes, FacetsStayWithinTheirPixelBoundOfTheTrueCurve) {
    std::mt19937 rng(104);
    std::uniform_real_distribution<double> u(0, 1);
    enum Kind { kArc, kCircle, kEllipse, kEllipseArc };
    for (int trial = 0; trial < 80; trial++) {
        Kind kind = (Kind)(trial % 4);
        SCOPED_TRACE("trial " + std::to_string(trial) + " kind " + std::to_string(kind));
        bool uniform = trial % 5 == 0; // arcs and circles then go to the engine whole
        double s1 = 0.3 + 1.5 * u(rng), s2 = uniform ? s1 : 0.3 + 1.5 * u(rng);
        XformChain outer{u(rng) < 0.5 ? s1 : -s1, s2, 2 * kPi * u(rng), 10, 5, 0, 0, nullptr};
        double s3 = 0.5 + 0.7 * u(rng);
        XformChain inner{s3,    uniform ? s3 : 0.5 + 0.7 * u(rng), 2 * kPi * u(rng), 0, 0, 0, 0,
                         &outer};
        double r = 0.2 + 1.3 * u(rng), start = 2 * kPi * u(rng), end = 2 * kPi * u(rng);
        double ratio = 0.1 + 0.9 * u(rng), rot = 2 * kPi * u(rng);
        g_calls.clear();
        // The curve in its own space at parameter fraction f of its sweep.
        std::function<GeoPoint(double)> at;
        double bound = 1;
        double sweep = end - start < 0 ? end - start + 2 * kPi : end - start;
        switch (kind) {
        case kArc: {
            ArcRecord a{0, 0, r, 0, start, end, 0};
            ASSERT_EQ(RasterizeDashedArc(&a, nullptr, 1, &inner), 0);
            at = [=](double f) {
                return GeoPoint{r * std::cos(start + sweep * f), r * std::sin(start + sweep * f)};
            };
            break;
        }
        case kCircle: {
            ArcRecord c{0, 0, r, 0, 0, 0, 0};
            ASSERT_EQ(RasterizeDashedCircle(&c, nullptr, 1, &inner), 0);
            at = [=](double f) {
                return GeoPoint{r * std::cos(2 * kPi * f), r * std::sin(2 * kPi * f)};
            };
            break;
        }
        case kEllipse:
        case kEllipseArc: {
            EllipseRecord e{
                0,  0, r, r * ratio, kind == kEllipse ? 0 : start, kind == kEllipse ? 2 * kPi : end,
                rot};
            double sw = kind == kEllipse ? 2 * kPi : sweep, st = e.start;
            if (kind == kEllipse)
                ASSERT_EQ(RasterizeDashedEllipse(&e, nullptr, 1, &inner), 0);
            else
                ASSERT_EQ(RasterizeDashedEllipseArc(&e, nullptr, 1, &inner), 0);
            at = [=](double f) {
                double t = st + sw * f, x = r * std::cos(t), y = r * ratio * std::sin(t);
                return GeoPoint{x * std::cos(rot) - y * std::sin(rot),
                                x * std::sin(rot) + y * std::cos(rot)};
            };
            // the step of an elliptical arc comes from the mean radius
            if (kind == kEllipseArc) bound = 2 / (1 + ratio);
            break;
        }
        }
        bool elliptical = kind != kArc && kind != kCircle ? true : s1 != s2 || s3 != inner.sy;
        if (!elliptical) continue; // circular images go to the engine whole
        size_t n = g_calls.size();
        ASSERT_GT(n, 0u);
        double worst = 0;
        for (size_t i = 0; i < n; i++) {
            ASSERT_EQ(g_calls[i].code, REDIT_LINE);
            for (int k = 0; k <= 8; k++) {
                GeoPoint p = at((i + k / 8.0) / n);
                XformPoint(&p, &inner);
                p = WorldToPixel(p);
                worst = std::max(worst, toSegment(p, g_calls[i].points[0], g_calls[i].points[1]));
            }
        }
        EXPECT_LE(worst, bound + 1e-6);
    }
}

} // namespace
