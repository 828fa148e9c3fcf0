// Spline faceting: the first nodes the knots give, the midpoint splits, the node limit with
// its message, splines without NURBS data, memory running out at every allocation, and on
// seeded random splines every facet point on the curve as ezdxf evaluates it and the curve
// within the tolerance of its chords.
#include "frametest.h"
#include "rasterize/splinefacet.h"

#include "frame/prompts.h"
#include "heap/privheap.h"
#include "testsupport/runcommand.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Splines are built from plain vectors, faceted, and checked both as points and as the parameters
// of the facet's linked node list. Init lays down the starting nodes and GetPoints refines them,
// so a test of the starting nodes stops after Init, while the others read the list again after
// GetPoints. Most tests share one cubic arch whose deviations can be worked out by hand; the last
// two draw splines from seeded generators and measure them against an outside evaluator or against
// the curve itself.
ZcGePoint3dArray points(const std::vector<ZcGePoint3d>& v) {
    ZcGePoint3dArray a;
    for (const ZcGePoint3d& p : v)
        a.append(p);
    return a;
}

ZcGeDoubleArray doubles(const std::vector<double>& v) {
    ZcGeDoubleArray a;
    for (double d : v)
        a.append(d);
    return a;
}

// The number of knots must be the number of control points plus degree plus 1, as in 4 + 3 + 1 = 8
// for the arch. The new spline belongs to no database, so the caller must delete it; the tests
// hold it in a unique_ptr.
ZcDbSpline* makeSpline(int degree, const std::vector<ZcGePoint3d>& control,
                       const std::vector<double>& knots) {
    return new ZcDbSpline(degree, false, false, false, points(control), doubles(knots),
                          ZcGeDoubleArray());
}

// Walks the list in its linked order without sorting, so comparing the result also checks that the
// nodes are linked in rising parameter order.
std::vector<double> nodeParams(const FacetSpline& f) {
    std::vector<double> v;
    for (const FacetNode* n = f.FirstNode(); n; n = n->next)
        v.push_back(n->param);
    return v;
}

// The chordal test of a second, identically initialised faceting, with every split kept.
class RecordingFacets final : public FacetSpline {
  public:
    // The inner faceting needs the same spline and tolerance because it judges the spans of the
    // outer one. Its own node list is never refined, as the tests call GetPoints on the outer
    // object only.
    bool Init(const ZcDbSpline* s, double tolerance, int32_t limit) {
        return inner.Init(s, tolerance, limit) && FacetSpline::Init(s, tolerance, limit);
    }
    // The nodes passed in belong to the outer list. The split is recorded only for a failed span,
    // so the vector holds the split parameters in the order in which refinement asked for them.
    bool SegmentOk(const FacetNode* a, const FacetNode* b, double* split,
                   double* deviation) override {
        bool ok = inner.SegmentOk(a, b, split, deviation);
        if (!ok) splits.push_back(*split);
        return ok;
    }
    FacetSplineChordal inner;
    // Init does not clear this, so a recorder used for a second spline would still hold the first
    // one's splits.
    std::vector<double> splits;
};

class SplineFacets : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        loadTables();
    }
    void TearDown() override {
        // Ends any injected allocation failure before the base class tears down, even when a test
        // body was left early.
        heapFailAfter(0);
        FrameTest::TearDown();
    }
};

// The cubic Bezier over (0,0), (1,1), (2,1), (3,0) is the parabola y = x - x^2 / 3.
const std::vector<ZcGePoint3d> kArch = {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}};
// Each end knot stands degree + 1 = 4 times, so the curve is a single span over 0 to 1 that starts
// and ends on its outer control points.
const std::vector<double> kClamped = {0, 0, 0, 0, 1, 1, 1, 1};

// All control points lie on y = x / 2, so the curve does too and every chord is exact. GetPoints
// must therefore add nothing to the nodes made by Init.
TEST_F(SplineFacets, AStraightSplineKeepsItsFirstNodes) {
    std::unique_ptr<ZcDbSpline> s(makeSpline(
        3, {{0, 0, 0}, {1, 0.5, 0}, {2, 1, 0}, {3, 1.5, 0}, {4, 2, 0}, {5, 2.5, 0}, {6, 3, 0}},
        {0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1}));
    FacetSplineChordal f;
    ASSERT_TRUE(f.Init(s.get(), 0.001, 10000));
    ZcGePoint3dArray out;
    ASSERT_TRUE(f.GetPoints(out));
    EXPECT_EQ(nodeParams(f), (std::vector<double>{0, 0.25, 0.75, 1}));
    ASSERT_EQ(out.length(), 4);
    EXPECT_TRUE(out[0].isEqualTo(ZcGePoint3d(0, 0, 0)));
    EXPECT_TRUE(out[3].isEqualTo(ZcGePoint3d(6, 3, 0)));
}

TEST_F(SplineFacets, TheFirstNodesStandAtDistinctKnotsFromTheTop) {
    const struct {
        const char* name;
        int degree;
        std::vector<double> knots;
        std::vector<double> first;
    } cases[] = {
        {"clamped cubic without inner knots", 3, kClamped, {0, 1}},
        {"inner knots 0.25, 0.5, 0.75: the knot below a taken one is skipped",
         3,
         {0, 0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1, 1},
         {0, 0.25, 0.75, 1}},
        {"a double inner knot", 2, {0, 0, 0, 0.5, 0.5, 1, 1, 1}, {0, 0.5, 1}},
        {"unclamped", 2, {0, 1, 2, 3, 4, 5, 6}, {1, 3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ZcGePoint3d> control;
        // Makes knots - degree - 1 control points: 8 knots at degree 3 give i = 0 to 3, so 4
        // points. The sum stands on the left to keep the unsigned size from being subtracted from.
        for (size_t i = 0; i + c.degree + 1 < c.knots.size(); i++)
            control.push_back({(double)i, (double)(i % 2), 0});
        std::unique_ptr<ZcDbSpline> s(makeSpline(c.degree, control, c.knots));
        FacetSplineChordal f;
        ASSERT_TRUE(f.Init(s.get(), 0.001, 10000));
        EXPECT_EQ(nodeParams(f), c.first);
        EXPECT_EQ(f.NodeCount(), (int32_t)c.first.size());
    }
}

TEST_F(SplineFacets, SpansSplitAtTheirMiddleUntilEachPasses) {
    std::unique_ptr<ZcDbSpline> s(makeSpline(3, kArch, kClamped));
    // Apex deviations: about 0.34 over half the curve, below 0.08 over a quarter.
    RecordingFacets f;
    ASSERT_TRUE(f.Init(s.get(), 0.2, 10000));
    ZcGePoint3dArray out;
    ASSERT_TRUE(f.GetPoints(out));
    // The whole span fails, then each half, and the quarters pass. The curve is only about 0.17
    // from the chord of a half, which is within 0.2, yet the halves must split: the test is
    // stricter than the plain distance from curve to chord.
    EXPECT_EQ(f.splits, (std::vector<double>{0.5, 0.25, 0.75}));
    EXPECT_EQ(nodeParams(f), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    ASSERT_EQ(out.length(), 5);
    // The control points are evenly spaced in x, so x = 3t and the node at 0.25 stands at x =
    // 0.75, y = 0.5625.
    EXPECT_NEAR(out[1].x, 0.75, 1e-12);
    EXPECT_NEAR(out[1].y, 0.75 - 0.75 * 0.75 / 3, 1e-12);

    // a tighter tolerance goes on splitting, always at middles, left to right
    RecordingFacets fine;
    ASSERT_TRUE(fine.Init(s.get(), 0.001, 10000));
    ASSERT_TRUE(fine.GetPoints(out));
    ASSERT_GE(fine.splits.size(), 4u);
    // The left half is split again before the right one is looked at, hence 0.125 and not 0.75 in
    // third place.
    EXPECT_EQ(std::vector<double>(fine.splits.begin(), fine.splits.begin() + 3),
              (std::vector<double>{0.5, 0.25, 0.125}));
    std::vector<double> params = nodeParams(fine);
    EXPECT_TRUE(std::is_sorted(params.begin(), params.end()));
    EXPECT_EQ(out.length(), (int)params.size());
    // Init again starts afresh: the same first nodes, nothing of the refinement kept
    FacetSplineChordal fresh;
    ASSERT_TRUE(fresh.Init(s.get(), 0.2, 10000));
    ZcGePoint3dArray freshPoints;
    ASSERT_TRUE(fresh.GetPoints(freshPoints));
    ASSERT_TRUE(fresh.Init(s.get(), 0.2, 10000));
    EXPECT_EQ(nodeParams(fresh), (std::vector<double>{0, 1}));
    // a second call hands the same points without refining again
    size_t splits = fine.splits.size();
    ZcGePoint3dArray again;
    ASSERT_TRUE(fine.GetPoints(again));
    EXPECT_EQ(fine.splits.size(), splits);
    EXPECT_EQ(again.length(), out.length());
}

TEST_F(SplineFacets, MoreThanTheLimitFailsWithTheMessage) {
    std::unique_ptr<ZcDbSpline> s(makeSpline(3, kArch, kClamped));
    FacetSplineChordal f;
    // A piece of the arch h wide in x sags by h * h / 12, so a tolerance of 1e-9 takes upwards of
    // 20,000 pieces, well past the limit of 10000 nodes.
    ASSERT_TRUE(f.Init(s.get(), 1e-9, 10000));
    ZcGePoint3dArray out;
    EXPECT_FALSE(f.GetPoints(out));
    EXPECT_EQ(out.length(), 0);
    std::string shown = transcript();
    std::string head = narrow(GetPrompt(904));
    // The prompt is a format string; only the text before its first conversion appears unchanged
    // in the transcript.
    head = head.substr(0, head.find('%'));
    size_t at = shown.find(head);
    ASSERT_NE(at, std::string::npos) << shown;
    // the limit, then how far along the parameter range the refinement got
    const char* rest = shown.c_str() + at + head.size();
    char* end = nullptr;
    EXPECT_EQ(std::strtol(rest, &end, 10), 10000);
    std::string after(end);
    double percent = std::strtod(after.c_str() + after.find_first_of("0123456789"), nullptr);
    // Refinement runs from left to right and stops part of the way, so the share reached lies
    // strictly between the two ends.
    EXPECT_GT(percent, 0);
    EXPECT_LT(percent, 100);
    EXPECT_EQ(shown.back(), '\n');
    EXPECT_FALSE(f.GetPoints(out)); // and stays failed
}

TEST_F(SplineFacets, WithoutNurbsDataInitFails) {
    ZcDbSpline lone(points({{1, 1, 0}}));
    FacetSplineChordal f;
    EXPECT_FALSE(f.Init(&lone, 0.001, 10000));
    EXPECT_EQ(transcript(), "Problems extracting Nurbs Data\n");
    ZcGePoint3dArray out;
    // GetPoints succeeds here although Init failed, so a caller has to check the result of Init to
    // notice such a spline.
    EXPECT_TRUE(f.GetPoints(out)); // nothing to refine: no points
    EXPECT_EQ(out.length(), 0);
}

// A node that cannot be made fails the spline wherever it happens, and leaves nothing behind.
TEST_F(SplineFacets, MemoryRunningOutFailsTheSpline) {
    std::unique_ptr<ZcDbSpline> s(makeSpline(3, kArch, kClamped));
    bool sawInitFail = false, sawRefineFail = false;
    // Each round lets the failure strike later, until a round completes. The two flags prove that
    // failures were met both in Init and in refinement.
    for (long n = 1;; n++) {
        // Counted before the faceting exists and compared after its scope has closed, so whatever
        // its destructor leaves behind shows up.
        long before = heapTotalLiveBlocks();
        bool done;
        {
            FacetSplineChordal f;
            heapFailAfter(n);
            bool init = f.Init(s.get(), 0.01, 10000);
            ZcGePoint3dArray out;
            bool got = init && f.GetPoints(out);
            // Switched off before the expectations, which may allocate too.
            heapFailAfter(0);
            if (!init) sawInitFail = true;
            if (init && !got) sawRefineFail = true;
            done = got;
            if (!got) {
                // Memory is available again by now, so this shows that the failure is remembered
                // and not retried.
                EXPECT_FALSE(f.GetPoints(out));
            }
        }
        EXPECT_EQ(heapTotalLiveBlocks(), before) << n;
        if (done) break;
        ASSERT_LT(n, 1000);
    }
    EXPECT_TRUE(sawInitFail);
    EXPECT_TRUE(sawRefineFail);
}

// Random clamped splines of degrees 2 and 3.  convex: control points on an arc turning less
// than 90 degrees, so no span has an inflection.
struct RandomSpline {
    int degree;
    std::vector<ZcGePoint3d> control;
    std::vector<double> knots;
};

// Gives degree + 1 to degree + 6 control points. All splines of a test draw from one generator, so
// adding, removing or reordering a draw changes every later spline as well.
RandomSpline randomSpline(std::mt19937& rng, int degree, bool convex) {
    std::uniform_real_distribution<double> u(0, 1);
    int n = degree + 1 + (int)(u(rng) * 6);
    RandomSpline r{degree, {}, {}};
    // The turn stays below 1.5 + 0.05 = 1.55 radians, about 88.8 degrees, which keeps the convex
    // case under a right angle.
    double radius = 1 + 40 * u(rng), turn = 1.5 * u(rng) + 0.05, start = 6 * u(rng);
    std::vector<double> steps;
    for (int i = 0; i < n; i++)
        steps.push_back(0.2 + u(rng));
    double total = 0;
    for (double s : steps)
        total += s;
    double a = start;
    for (int i = 0; i < n; i++) {
        if (convex) {
            r.control.push_back({radius * std::cos(a), radius * std::sin(a), 0});
            a += turn * steps[i] / total;
        } else {
            r.control.push_back({20 * u(rng), 20 * u(rng), 0});
        }
    }
    for (int i = 0; i <= degree; i++)
        r.knots.push_back(0);
    double k = 0;
    std::vector<double> inner;
    // Each inner knot is at least 0.1 above the last and is later divided by a larger top, so the
    // inner knots are distinct and lie strictly between 0 and 1. With n = 6 and degree 3 there are
    // 2 of them, 10 knots in all.
    for (int i = 0; i < n - degree - 1; i++)
        inner.push_back(k += 0.1 + u(rng));
    double top = k + 0.1 + u(rng);
    for (double v : inner)
        r.knots.push_back(v / top);
    for (int i = 0; i <= degree; i++)
        r.knots.push_back(1);
    return r;
}

TEST_F(SplineFacets, FacetPointsLieOnTheCurveAsEzdxfEvaluatesIt) {
    std::mt19937 rng(113);
    std::ostringstream script;
    // 17 significant digits carry a double through text unchanged, so Python evaluates exactly the
    // same spline and parameters.
    script.precision(17);
    script << "from ezdxf.math import BSpline\ncases = [\n";
    std::vector<std::vector<ZcGePoint3d>> facets;
    for (int i = 0; i < 24; i++) {
        // Degrees 2 and 3 alternate, and every third spline has freely scattered control points;
        // inflections do no harm here, as only the nodes themselves are compared.
        RandomSpline r = randomSpline(rng, 2 + i % 2, i % 3 != 0);
        std::unique_ptr<ZcDbSpline> s(makeSpline(r.degree, r.control, r.knots));
        FacetSplineChordal f;
        ASSERT_TRUE(f.Init(s.get(), 0.001, 10000));
        ZcGePoint3dArray out;
        ASSERT_TRUE(f.GetPoints(out)) << i;
        facets.emplace_back(out.begin(), out.end());
        script << " (" << r.degree + 1 << ", [";
        for (const ZcGePoint3d& p : r.control)
            script << "(" << p.x << "," << p.y << ",0),";
        script << "], [";
        for (double k : r.knots)
            script << k << ",";
        script << "], [";
        for (double t : nodeParams(f))
            script << t << ",";
        script << "]),\n";
    }
    script << "]\nfor order, cp, knots, params in cases:\n"
              "    b = BSpline(cp, order=order, knots=knots)\n"
              "    print(len(params), *['%.17g %.17g' % tuple(b.point(t))[:2] for t in params])\n";
    std::string path = testing::TempDir() + "facets_ezdxf_" + std::to_string(getpid()) + ".py";
    { std::ofstream(path) << script.str(); }
    int status = -1;
    std::string out = runCommand("/usr/bin/python3 '" + path + "' 2>&1", &status);
    // Removed before the status is asserted, so a failed run leaves no script behind.
    unlink(path.c_str());
    ASSERT_EQ(status, 0) << out;
    std::istringstream in(out);
    for (size_t i = 0; i < facets.size(); i++) {
        SCOPED_TRACE("spline " + std::to_string(i));
        size_t n = 0;
        // The count printed ahead of each spline's points keeps the reading in step and catches a
        // differing number of points.
        ASSERT_TRUE(in >> n);
        ASSERT_EQ(n, facets[i].size());
        for (size_t k = 0; k < n; k++) {
            double x, y;
            ASSERT_TRUE(in >> x >> y);
            EXPECT_NEAR(facets[i][k].x, x, 1e-9 * (1 + std::fabs(x))) << k;
            EXPECT_NEAR(facets[i][k].y, y, 1e-9 * (1 + std::fabs(y))) << k;
        }
    }
}

// Between two facet points the curve stays within the tolerance of their chord wherever its
// spans neither inflect nor turn by 90 degrees or more (the tangent test sees no more).
TEST_F(SplineFacets, ConvexSplinesStayWithinTheToleranceOfTheirChords) {
    std::mt19937 rng(1130);
    for (int i = 0; i < 40; i++) {
        SCOPED_TRACE("spline " + std::to_string(i));
        RandomSpline r = randomSpline(rng, 2 + i % 2, true);
        std::unique_ptr<ZcDbSpline> s(makeSpline(r.degree, r.control, r.knots));
        FacetSplineChordal f;
        ASSERT_TRUE(f.Init(s.get(), 0.001, 10000));
        ZcGePoint3dArray out;
        ASSERT_TRUE(f.GetPoints(out));
        double worst = 0;
        for (const FacetNode* a = f.FirstNode(); a && a->next; a = a->next) {
            const FacetNode* b = a->next;
            ZcGeLine3d chord(a->point, b->point);
            // Samples the 15 inner sixteenths of each span; the ends are the facet points
            // themselves.
            for (int k = 1; k < 16; k++) {
                ZcGePoint3d p;
                ASSERT_EQ(s->getPointAtParam(a->param + (b->param - a->param) * k / 16, p),
                          Zcad::eOk);
                worst = std::max(worst, chord.distanceTo(p));
            }
        }
        // The small addition allows for rounding in the evaluation and the distance.
        EXPECT_LE(worst, 0.001 + 1e-12);
    }
}

} // namespace
