// Faceting of arcs, circles and ellipses; entity lists; extents by entity type.
#include "geomtest.h"

#include "heap/privheap.h"

#include <cfloat>
#include <vector>

namespace {

// Couples a polyline with the n + 1 points it writes into. The points are declared first, so they
// exist when the constructor takes their address. A copy's polyline would still point at the
// original's points, so each test builds its own.
struct Poly {
    std::vector<GeoPoint> pts;
    GeoPolyline pl{};
    // The -99 points and the closed value 7 are marks: a vertex or flag that a faceting call fails
    // to write keeps them and fails the checks.
    explicit Poly(int n) : pts(static_cast<size_t>(n) + 1, GeoPoint{-99, -99}) {
        pl.vertlst = pts.data();
        pl.closed = 7;
    }
};

TEST(GeoFacets, ArcHalfTurnInTwo) {
    // The end angle is below the start, so the arc runs through angle 0. The sweep is pi and two
    // steps of pi/2 give vertices at 270, 0 and 90 degrees.
    GeoArc arc{0, 0, 1, 3 * kPi / 2, kPi / 2};
    Poly p(2);
    ASSERT_EQ(geoArcToPolyline(&arc, 2, &p.pl), 1);
    // n counts segments, so there is one more vertex than n.
    EXPECT_EQ(p.pl.vertcnt, 3);
    EXPECT_EQ(p.pl.closed, 0);
    EXPECT_TRUE(PointNear(p.pts[0], 0, -1));
    EXPECT_TRUE(PointNear(p.pts[1], 1, 0));
    EXPECT_TRUE(PointNear(p.pts[2], 0, 1));
    EXPECT_NEAR(p.pl.extents.xmin, 0, kRound);
    EXPECT_NEAR(p.pl.extents.ymin, -1, kRound);
    EXPECT_NEAR(p.pl.extents.xmax, 1, kRound);
    EXPECT_NEAR(p.pl.extents.ymax, 1, kRound);

    GeoArc zero{2, 3, 1, 1.0, 1.0}; // zero sweep: every vertex on the start point
    // The segment count is kept even though the arc has no length, giving five equal vertices.
    Poly z(4);
    ASSERT_EQ(geoArcToPolyline(&zero, 4, &z.pl), 1);
    for (const GeoPoint& v : z.pts)
        EXPECT_TRUE(PointNear(v, 2 + std::cos(1.0), 3 + std::sin(1.0)));
}

TEST(GeoFacets, CircleAndEllipseCloseByRepeatingTheFirstVertex) {
    GeoCircle c{0, 0, 1};
    Poly p(4);
    ASSERT_EQ(geoCircleToPolyline(&c, 4, &p.pl), 1);
    const double want[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(PointNear(p.pts[static_cast<size_t>(i)], want[i][0], want[i][1])) << i;
    EXPECT_EQ(p.pl.vertcnt, 5);
    // The repeated first vertex already closes the outline, so the flag must be cleared.
    EXPECT_EQ(p.pl.closed, 0);

    GeoEllipse e{};
    e.xcenter = 1;
    e.xradius = 2;
    e.yradius = 1;
    e.rotation = kPi / 2;
    Poly q(4);
    // With the rotation of pi/2 and centre (1, 0), parameter 0 gives (1, 2), pi/2 gives (0, 0) and
    // pi gives (1, -2).
    ASSERT_EQ(geoEllipseToPolyline(&e, 4, &q.pl), 1);
    EXPECT_TRUE(PointNear(q.pts[0], 1, 2));
    EXPECT_TRUE(PointNear(q.pts[1], 0, 0));
    EXPECT_TRUE(PointNear(q.pts[2], 1, -2));
    // Exact equality is required: a vertex recomputed at 2 pi could differ from the first by
    // rounding, because sin(2 pi) is not exactly 0 in doubles.
    EXPECT_EQ(q.pts[4].x, q.pts[0].x);
    EXPECT_EQ(q.pts[4].y, q.pts[0].y);
    EXPECT_NEAR(q.pl.extents.ymax, 2, kRound);
}

TEST(GeoFacets, EllipseArcsByParameterAndByEnds) {
    GeoEllipse e{};
    e.xradius = 2;
    e.yradius = 1;
    e.stangle = 0;
    e.endangle = kPi;
    // The stored ends lie off the curve, as 2.5 exceeds the xradius of 2, so the results show
    // which function takes them and which works from the angles.
    e.stpoint = {2.5, 0.5};
    e.endpoint = {-2.5, 0.5};
    Poly p(2);
    ASSERT_EQ(geoEllipseArcToPolyline(&e, 2, &p.pl), 1);
    EXPECT_TRUE(PointNear(p.pts[0], 2, 0));
    EXPECT_TRUE(PointNear(p.pts[1], 0, 1));
    EXPECT_TRUE(PointNear(p.pts[2], -2, 0)); // accumulated, not endpoint

    Poly q(2);
    // The first and last vertices are the stored ends, unchanged; only the middle one is computed,
    // at parameter pi/2.
    ASSERT_EQ(geoEllipseArcToPolylineByEnds(&e, 2, &q.pl), 1);
    EXPECT_EQ(q.pts[0].x, 2.5);
    EXPECT_TRUE(PointNear(q.pts[1], 0, 1));
    EXPECT_EQ(q.pts[2].x, -2.5);

    // With one segment there are no computed vertices, so the output is just the two stored ends,
    // and the extents must reach them as well.
    Poly one(1);
    ASSERT_EQ(geoEllipseArcToPolylineByEnds(&e, 1, &one.pl), 1);
    EXPECT_EQ(one.pl.vertcnt, 2);
    EXPECT_EQ(one.pts[0].x, 2.5);
    EXPECT_EQ(one.pts[1].x, -2.5);
    EXPECT_EQ(one.pl.extents.xmin, -2.5);
}

// n below 1 would write outside an array of n + 1 points: refused, nothing written.
TEST(GeoFacets, CountBelowOneIsRefused) {
    GeoArc arc{0, 0, 1, 0, 1};
    GeoCircle c{0, 0, 1};
    GeoEllipse e{};
    e.xradius = e.yradius = 1;
    GeoPoint guard[2] = {{-99, -99}, {-99, -99}};
    // The count 42 and the guard points show any write by the refused calls, and they are checked
    // once after all of them.
    GeoPolyline pl{{0, 0, 0, 0}, 42, 3, guard};
    for (int n : {0, -1, -1000}) {
        EXPECT_EQ(geoArcToPolyline(&arc, n, &pl), 0);
        EXPECT_EQ(geoCircleToPolyline(&c, n, &pl), 0);
        EXPECT_EQ(geoEllipseToPolyline(&e, n, &pl), 0);
        EXPECT_EQ(geoEllipseArcToPolyline(&e, n, &pl), 0);
        EXPECT_EQ(geoEllipseArcToPolylineByEnds(&e, n, &pl), 0);
    }
    EXPECT_EQ(pl.vertcnt, 42);
    EXPECT_EQ(guard[0].x, -99);
}

// Every chord stays within r (1 - cos(sweep / 2n)) of the curve, and the vertices lie on it.
TEST(GeoFacets, ChordErrorBound) {
    // The rows cover a nearly full turn, two arcs that wrap through angle 0 and a large radius.
    // For 5.5 to 0.5 the sweep is 0.5 - 5.5 + 2 pi, about 1.283.
    struct Case {
        double r, st, en;
        int n;
    } cases[] = {
        {1, 0, GEO_TWO_PI - 1e-3, 7}, {50, 5.5, 0.5, 3}, {1000, 1, 2, 64}, {3, 2, 1, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "r " << c.r << " n " << c.n);
        GeoArc arc{4, -2, c.r, c.st, c.en};
        Poly p(c.n);
        ASSERT_EQ(geoArcToPolyline(&arc, c.n, &p.pl), 1);
        double sweep = c.en - c.st + (c.en < c.st ? GEO_TWO_PI : 0);
        // A chord is farthest from its arc at its midpoint, by r (1 - cos(half step)). For radius
        // 1000, sweep 1 and n = 64 the half step is 1/128 and the bound about 0.0305.
        double bound = c.r * (1 - std::cos(sweep / (2 * c.n)));
        GeoPoint centre{4, -2};
        double worst = 0;
        for (int k = 0; k < c.n; k++) {
            GeoPoint a = p.pts[static_cast<size_t>(k)], b = p.pts[static_cast<size_t>(k) + 1];
            EXPECT_NEAR(Dist(a, centre), c.r, 1e-9 * c.r);
            GeoPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            worst = std::max(worst, c.r - Dist(mid, centre));
        }
        // The slack grows with the radius because the rounding error in the coordinates does too.
        EXPECT_LE(worst, bound + 1e-9 * c.r);
        EXPECT_GE(worst, 0.99 * bound); // equal steps reach the bound
    }
    // Ellipses: the normalised frame maps the parametric faceting onto a faceted circle of
    // radius min(a, b), where the same bound holds for every chord.
    GeoEllipse e{};
    e.xcenter = 1;
    e.ycenter = 2;
    e.xradius = 5;
    e.yradius = 2;
    e.rotation = 0.7;
    Poly q(100);
    ASSERT_EQ(geoEllipseToPolyline(&e, 100, &q.pl), 1);
    // The smaller semi-axis is 2 and half of one of the 100 steps is 2 pi / 200, so the bound is
    // about 9.87e-4.
    double bound = 2 * (1 - std::cos(GEO_TWO_PI / 200));
    for (size_t k = 0; k + 1 < q.pts.size(); k++) {
        GeoPoint f, g;
        geoEllipseToFrame(&e, &q.pts[k], &f);
        geoEllipseToFrame(&e, &q.pts[k + 1], &g);
        EXPECT_NEAR(std::hypot(f.x, f.y), 2, 1e-9);
        // The frame has its origin at the ellipse's centre, so the distance from the origin can be
        // compared with the radius directly.
        double dev = 2 - std::hypot((f.x + g.x) / 2, (f.y + g.y) / 2);
        EXPECT_LE(dev, bound + 1e-9);
        EXPECT_GE(dev, 0.99 * bound);
    }
}

TEST(GeoEntities, AllocationByType) {
    // 3 and 5 combine two type bits, 4096 is one bit past the last accepted type, and 0 and -1 are
    // not single bits; each must give null instead of some record.
    for (int type : {3, 4096, 0, -1, 5}) {
        EXPECT_EQ(geoNewEntityNode(type), nullptr) << type;
        EXPECT_EQ(geoAllocEntityData(type), nullptr) << type;
    }
    // The accepted types are the single bits from 1 to 2048. The sizes are fixed here, so a change
    // to a record's size must be matched in this table.
    struct Case {
        int type;
        size_t bytes;
    } cases[] = {{1, 32},   {2, 72},   {4, 72},   {8, 120},   {16, 72},    {32, 72},
                 {64, 120}, {128, 48}, {256, 48}, {512, 120}, {1024, 120}, {2048, 80}};
    // Comparing the live block count before and after shows that freeing a node also frees its
    // data.
    long before = heapLiveBlocks(heapProcess());
    for (const Case& c : cases) {
        GeoEntityNode* n = geoNewEntityNode(c.type);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->type, c.type);
        EXPECT_EQ(n->next, nullptr);
        EXPECT_EQ(heapBlockSize(n->data), c.bytes) << c.type;
        geoFreeEntityList(n);
    }
    // A null list is accepted and frees nothing.
    geoFreeEntityList(nullptr);
    EXPECT_EQ(heapLiveBlocks(heapProcess()), before);
}

TEST(GeoEntities, AppendBuildsAndFreesAChain) {
    long before = heapLiveBlocks(heapProcess());
    // The first append creates the list header through this pointer, so the caller starts with
    // null.
    GeoEntityList* list = nullptr;
    for (int i = 0; i < 3; i++)
        ASSERT_NE(geoAppendEntity(&list, GEO_ENT_LINE), nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(list->first->next->next, list->last);
    EXPECT_EQ(list->last->next, nullptr);
    // This frees the nodes and their data but not the header. The header goes last because the
    // first node is read from it.
    geoFreeEntityList(list->first);
    memFree(list);
    EXPECT_EQ(heapLiveBlocks(heapProcess()), before);
}

// Every allocation of node, data and header failing in turn leaves nothing behind.
TEST(GeoEntities, OutOfMemoryLeavesNothing) {
    long before = heapLiveBlocks(heapProcess());
    // A node takes two allocations, itself and its data. Failing the second checks that the node
    // already obtained is released.
    for (long fail = 1; fail <= 2; fail++) {
        heapFailAfter(fail);
        EXPECT_EQ(geoNewEntityNode(GEO_ENT_ARC), nullptr);
        heapFailAfter(0);
    }
    // The first append needs a third allocation, for the header. Whichever one fails, the caller's
    // pointer must stay null so that there is nothing to free.
    for (long fail = 1; fail <= 3; fail++) {
        GeoEntityList* list = nullptr;
        heapFailAfter(fail);
        EXPECT_EQ(geoAppendEntity(&list, GEO_ENT_ARC), nullptr);
        heapFailAfter(0);
        EXPECT_EQ(list, nullptr);
    }
    EXPECT_EQ(heapLiveBlocks(heapProcess()), before);
}

TEST(GeoEntities, ExtentsByType) {
    GeoExtents x;
    // The ends are given out of order in x, so the call must sort each coordinate.
    GeoLine l{3, 1, -1, 4};
    geoEntityExtents(GEO_ENT_LINE, &l, &x);
    EXPECT_EQ(x.xmin, -1);
    EXPECT_EQ(x.xmax, 3);
    EXPECT_EQ(x.ymin, 1);
    EXPECT_EQ(x.ymax, 4);
    GeoCircle c{1, 2, 3};
    geoEntityExtents(GEO_ENT_CIRCLE2, &c, &x);
    EXPECT_EQ(x.xmin, -2);
    EXPECT_EQ(x.ymax, 5);

    // The same extents are reused from the circle, whose xmin was -2. The expected 0 shows that
    // they are replaced and not merely grown.
    GeoArc quarter{0, 0, 1, 0, kPi / 2};
    geoEntityExtents(GEO_ENT_ARC, &quarter, &x);
    EXPECT_NEAR(x.xmin, 0, kRound);
    EXPECT_NEAR(x.ymin, 0, kRound);
    EXPECT_NEAR(x.xmax, 1, kRound);
    EXPECT_NEAR(x.ymax, 1, kRound);
    // Both ends have x = 0, so the ends alone would miss the xmax of 1. That value is exact
    // because it does not pass through the cosine of an end angle.
    GeoArc half{0, 0, 1, 3 * kPi / 2, kPi / 2};
    geoArcExtents(&half, &x);
    EXPECT_EQ(x.xmax, 1); // from the axis point at angle 0
    EXPECT_NEAR(x.xmin, 0, kRound);
    EXPECT_NEAR(x.ymin, -1, kRound);

    GeoExtents keep{1, 2, 3, 4};
    // An arc with zero sweep leaves the extents as they were, although faceting it still produces
    // vertices.
    GeoArc still{0, 0, 1, 2, 2};
    geoArcExtents(&still, &keep);
    EXPECT_EQ(keep.xmin, 1);
    // 512 can be allocated but leaves the extents unchanged here, as does 3, which is no single
    // type.
    geoEntityExtents(512, &still, &keep);
    geoEntityExtents(3, &still, &keep);
    EXPECT_EQ(keep.ymax, 4);

    GeoPoint pts[2] = {{5, 6}, {-5, 0}};
    // The stored extents are all zero, so the expected -5 and 6 must come from the vertices.
    GeoPolyline pl{{0, 0, 0, 0}, 2, 0, pts};
    geoEntityExtents(GEO_ENT_POLYLINE2, &pl, &x);
    EXPECT_EQ(x.xmin, -5);
    EXPECT_EQ(x.ymax, 6);
}

} // namespace
