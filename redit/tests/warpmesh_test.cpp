/*
 * warpmesh_test.cpp - the warp triangulation: the mesh's invariants on seeded random point
 * sets (one turn, symmetric neighbours, the square covered exactly, empty circumcircles) and on
 * degenerate ones (duplicates, collinear, on-edge and border points), the flips that must and
 * must not happen, points outside the square, and running out of memory.
 */
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "engine_fixture.h"
#include "geom.h"
#include "refmodel.h"

namespace {

constexpr double kSide = 1000; /* the picture: kSide x kSide pixels */

/* The control points of a build, in pixels (source and destination alike). */
struct Points {
    std::vector<GeoPoint> src, dst;
    // A control point with source and destination at the same place, for tests that look at the
    // mesh only.
    void add(double x, double y) { add(x, y, x, y); }
    void add(double x, double y, double dx, double dy) {
        src.push_back({x * kSide, y * kSide});
        dst.push_back({dx * kSide, dy * kSide});
    }
};

class WarpMesh : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(create(kSide, kSide), 0);
        ASSERT_TRUE(heap.held());
    }
    void TearDown() override {
        // The mesh goes first, while the engine and its heap still exist. The test's own Points
        // are already destroyed here, so only the triangle list can be relied on.
        FreeWarpTriangles(&mesh);
        EngineTest::TearDown();
    }
    /* Builds the mesh of the points (given as unit-square fractions). */
    int build(Points& p) {
        // Drops the mesh of an earlier build, so a test may build several times; triangle and
        // corner pointers taken before the call are stale after it.
        FreeWarpTriangles(&mesh);
        pts = &p;
        // The record points straight into the vectors, and the triangles keep those addresses as
        // vertices. p must therefore outlive the checks and gain no points after the build. Its
        // coordinates are rescaled in place, so one Points serves one build.
        warp = reditWarp{1, (int32_t)p.src.size(), p.src.data(), p.dst.data()};
        return BuildWarpTriangles(&warp, &mesh);
    }
    std::vector<WarpTriangle*> triangles() const {
        std::vector<WarpTriangle*> v;
        // The list order is kept, so element 0 is the head of the mesh.
        for (WarpTriangle* t = mesh; t; t = t->next)
            v.push_back(t);
        return v;
    }
    // Twice the signed area. For (0, 0), (0, 1), (1, 0) it gives 0 * 0 - 1 * 1 = -1, the sign the
    // mesh's triangles have; the reverse order gives +1.
    static double cross(const WarpTriangle* t) {
        const GeoPoint *a = t->src[0], *b = t->src[1], *c = t->src[2];
        return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
    }
    // Tells whether a and b are joined by an edge, since two vertices of one triangle are.
    // Vertices are compared by address, so duplicates at the same place stay distinct.
    bool hasVertices(const GeoPoint* a, const GeoPoint* b) const {
        for (WarpTriangle* t : triangles()) {
            int found = 0;
            for (GeoPoint* v : t->src)
                found += v == a || v == b;
            if (found == 2) return true;
        }
        return false;
    }
    /* The invariants every mesh keeps; strict (no triangle of zero area expected): also the
     * mesh's turn without exception and empty circumcircles. */
    void expectMesh(bool strict, size_t inserted) {
        std::vector<WarpTriangle*> all = triangles();
        ASSERT_FALSE(all.empty());
        // The first point splits the square into a fan of 2 * 1 + 2 = 4 triangles. A later point
        // replaces one triangle by three, or two by four when it lies on an inner edge.
        EXPECT_EQ(all.size(), 2 * inserted + 2) << "two more triangles per point";
        std::set<const GeoPoint*> vertices;
        double area = 0;
        for (WarpTriangle* t : all) {
            const double c = cross(t);
            if (strict)
                EXPECT_LT(c, 0) << "the mesh's turn";
            else
                EXPECT_LE(c, 1e-15) << "the mesh's turn";
            // c is negative in the mesh's turn, so subtracting half of it adds the plain area.
            area -= c / 2;
            for (int k = 0; k < 3; k++) {
                vertices.insert(t->src[k]);
                // Edge k runs from src[k] to src[k + 1], wrapping at 3, and nb[k] is the triangle
                // across it.
                const GeoPoint *a = t->src[k], *b = t->src[(k + 1) % 3];
                WarpTriangle* n = t->nb[k];
                if (!n) {
                    // Both ends must lie on the same side of the square. The comparison is exact
                    // because the corners and border points are exactly 0 or 1 there.
                    bool side = (a->x == 0 && b->x == 0) || (a->x == 1 && b->x == 1) ||
                                (a->y == 0 && b->y == 0) || (a->y == 1 && b->y == 1);
                    EXPECT_TRUE(side) << "only the square's sides have no neighbour";
                    continue;
                }
                // Two triangles with the same turn run along their common edge in opposite
                // directions, so the neighbour is searched for b to a, not a to b.
                int back = 0;
                for (int j = 0; j < 3; j++)
                    if (n->src[j] == b && n->src[(j + 1) % 3] == a) {
                        EXPECT_EQ(n->nb[j], t) << "neighbours are symmetric";
                        back++;
                    }
                EXPECT_EQ(back, 1) << "the neighbour shares the edge";
            }
        }
        // With no triangle turned the other way, an overlap would push the sum above 1 and a hole
        // would pull it below.
        EXPECT_NEAR(area, 1.0, 1e-9) << "the triangles cover the square once";
        /* no vertex strictly inside a triangle's circumcircle */
        for (WarpTriangle* t : all) {
            GeoCircle c;
            // Flat triangles have no usable circle, so the check is left out for degenerate sets
            // and wherever no circle can be computed.
            if (!strict || !geoCircleFrom3Points(t->src[0], t->src[1], t->src[2], &c)) continue;
            for (const GeoPoint* v : vertices)
                if (v != t->src[0] && v != t->src[1] && v != t->src[2]) {
                    // Vertices on the circle are allowed, as with four points of a rectangle; the
                    // relative slack of 1e-9 absorbs rounding.
                    EXPECT_GE(std::hypot(v->x - c.xcenter, v->y - c.ycenter),
                              c.radius * (1 - 1e-9));
                }
        }
    }
    /* Every point of a grid over the square lies in some triangle. */
    void expectCovered() const {
        // The steps of 1/40 include 0 and 1, so the square's sides and corners are tested too.
        for (int i = 0; i <= 40; i++)
            for (int j = 0; j <= 40; j++) {
                const GeoPoint p = {i / 40.0, j / 40.0};
                bool in = false;
                for (WarpTriangle* t : triangles()) {
                    // A triangle with three coinciding corners gives 0 for all its edges and would
                    // seem to contain any point, hiding a hole.
                    if (std::fabs(cross(t)) < 1e-15) continue;
                    int k = 0;
                    while (k < 3) {
                        const GeoPoint *u = t->src[k], *v = t->src[(k + 1) % 3];
                        // Inside a triangle of the mesh's turn the value is negative for each
                        // edge. A clearly positive one puts p outside; 1e-12 lets points on an
                        // edge count for both neighbours.
                        if ((u->x - p.x) * (v->y - p.y) - (u->y - p.y) * (v->x - p.x) > 1e-12)
                            break;
                        k++;
                    }
                    in |= k == 3;
                }
                EXPECT_TRUE(in) << p.x << ", " << p.y;
            }
    }

    // As a member it is destroyed after TearDown, so the mesh is freed before the scope ends.
    WorkHeapScope heap;
    WarpTriangle* mesh = nullptr;
    reditWarp warp{};
    Points* pts = nullptr;
};

TEST_F(WarpMesh, OnePointMakesTheFan) {
    Points p;
    p.add(0.3, 0.6, 0.5, 0.5);
    ASSERT_EQ(build(p), 1);
    expectMesh(true, 1);
    std::vector<WarpTriangle*> all = triangles();
    ASSERT_EQ(all.size(), 4u);
    for (WarpTriangle* t : all) {
        EXPECT_TRUE(t->src[0] == &p.src[0] || t->src[1] == &p.src[0] || t->src[2] == &p.src[0]);
        for (int k = 0; k < 3; k++)
            if (t->src[k] == &p.src[0])
                EXPECT_EQ(t->dst[k], &p.dst[0]);
            else
                EXPECT_EQ(t->dst[k], t->src[k]) << "the corners never move";
    }
    /* the caller's arrays now hold unit-square coordinates */
    EXPECT_DOUBLE_EQ(p.src[0].x, 0.3);
    EXPECT_DOUBLE_EQ(p.dst[0].y, 0.5);
}

TEST_F(WarpMesh, SeededRandomPointSets) {
    for (uint32_t seed = 1; seed <= 30; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // The margin keeps points off the border, where a triangle of zero area could arise and
        // the strict checks would not hold.
        std::uniform_real_distribution<double> u(0.001, 0.999);
        Points p;
        const int n = 1 + (int)(rng() % 60);
        for (int i = 0; i < n; i++)
            p.add(u(rng), u(rng), u(rng), u(rng));
        ASSERT_EQ(build(p), 1);
        expectMesh(true, (size_t)n);
        for (WarpTriangle* t : triangles())
            for (int k = 0; k < 3; k++) {
                // The position in src picks the partner in dst; the square's corners are not
                // elements of src and are left out.
                const size_t i = (size_t)(t->src[k] - p.src.data());
                if (i < p.src.size()) {
                    EXPECT_EQ(t->dst[k], &p.dst[i]) << "pairs stay together";
                }
            }
    }
}

TEST_F(WarpMesh, DegeneratePointSets) {
    struct Case {
        const char* name;
        std::vector<GeoPoint> points;
        // Points expected in the mesh. Duplicates, border points and corner points count as well:
        // five points, two of them repeats or more, still give 12 triangles.
        size_t inserted;
    };
    const Case cases[] = {
        {"duplicates", {{0.5, 0.5}, {0.5, 0.5}, {0.3, 0.2}, {0.3, 0.2}, {0.5, 0.5}}, 5},
        {"collinear", {{0.1, 0.5}, {0.3, 0.5}, {0.5, 0.5}, {0.7, 0.5}, {0.9, 0.5}}, 5},
        {"on the fan's diagonals", {{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.25}, {0.2, 0.8}}, 4},
        {"on the square's sides", {{0.5, 0.5}, {0.0, 0.3}, {0.6, 0.0}, {1.0, 0.9}, {0.4, 1.0}}, 5},
        {"on the corners", {{0.5, 0.5}, {0, 0}, {1, 1}, {0, 1}}, 4},
        {"a corner as the first point", {{0, 0}, {0.5, 0.5}, {0.2, 0.7}}, 3},
        {"a side point first", {{0.0, 0.5}, {0.5, 0.5}, {0.5, 0.5}}, 3},
        {"a grid",
         {{0.25, 0.25},
          {0.5, 0.25},
          {0.75, 0.25},
          {0.25, 0.5},
          {0.5, 0.5},
          {0.75, 0.5},
          {0.25, 0.75},
          {0.5, 0.75},
          {0.75, 0.75}},
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Points p;
        for (const GeoPoint& q : c.points)
            p.add(q.x, q.y, 1 - q.y, q.x);
        ASSERT_EQ(build(p), 1);
        // Zero-area triangles are expected here, so the check is not strict; the grid then
        // confirms the covering point by point.
        expectMesh(false, c.inserted);
        expectCovered();
    }
}

TEST_F(WarpMesh, FlipsOnlyForPointsStrictlyInsideTheCircle) {
    /* (0, 0) lies exactly on the circle through c, (0, 1) and p (and (1, 0) on the other side):
     * the edges from c to those corners stay */
    Points same;
    // That circle has its centre at (0.16, 0.5) and the squared radius 0.2756: 0.34² + 0.4² for c
    // and p, 0.16² + 0.5² for both left corners.
    same.add(0.5, 0.1);
    same.add(0.5, 0.9);
    ASSERT_EQ(build(same), 1);
    expectMesh(true, 2);
    const GeoPoint *c = &same.src[0], *p = &same.src[1];
    // The corner vertices are reached through the first triangle and compared by address. Index 0
    // is (0, 0), 1 is (1, 0), 2 is (1, 1) and 3 is (0, 1).
    const GeoPoint* k = triangles()[0]->corners;
    EXPECT_TRUE(hasVertices(c, &k[3]) && hasVertices(c, &k[2]));
    EXPECT_FALSE(hasVertices(p, &k[0]) || hasVertices(p, &k[1]));

    /* a point close to the corner (0, 0) flips the diagonal from the corner to the centre */
    Points near;
    near.add(0.5, 0.5);
    // The circle through this point, (0, 0) and the centre point has its centre at (-0.87, 1.37)
    // and a radius of about 1.62. The corner (0, 1) is only about 0.95 away, so it is strictly
    // inside and the edge must flip.
    near.add(0.06, 0.04);
    ASSERT_EQ(build(near), 1);
    expectMesh(true, 2);
    // Read again, since the second build freed the mesh that held the old corners.
    k = triangles()[0]->corners;
    EXPECT_FALSE(hasVertices(&k[0], &near.src[0]));
    EXPECT_TRUE(hasVertices(&near.src[1], &k[3]));
}

TEST_F(WarpMesh, PointsOutsideTheSquareArePassedOver) {
    Points p;
    p.add(-0.2, 0.5); /* the first point outside: the fan goes around the next */
    p.add(0.4, 0.4);
    p.add(1.5, 0.5);
    p.add(0.7, 0.6);
    // A millionth of a pixel outside already counts as outside; there is no tolerance at the
    // border.
    p.add(0.5, -1e-9);
    ASSERT_EQ(build(p), 1);
    expectMesh(true, 2);
    for (WarpTriangle* t : triangles())
        for (const GeoPoint* v : t->src)
            EXPECT_TRUE(v != &p.src[0] && v != &p.src[2] && v != &p.src[4]);

    Points none;
    none.add(-0.1, 0.5);
    none.add(2, 2);
    EXPECT_EQ(build(none), 0) << "no point inside";
    EXPECT_EQ(mesh, nullptr);
    Points empty;
    // With no points at all the result is the same 0 as with none inside.
    EXPECT_EQ(build(empty), 0);
}

TEST_F(WarpMesh, OutOfMemoryBuildsNothing) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.01, 0.99);
    Points base;
    for (int i = 0; i < 40; i++)
        base.add(u(rng), u(rng));
    bool done = false;
    for (long n = 1; n < 500 && !done; n++) {
        SCOPED_TRACE(n);
        // A fresh copy for each attempt, because a build rescales the coordinates in place. It is
        // made before the blocks are counted and before failures are switched on.
        Points p = base;
        const long blocks = heapTotalLiveBlocks();
        heapFailAfter(n);
        int r = build(p);
        // Failures are switched off before the checks, which may allocate themselves.
        heapFailAfter(0);
        if (r) {
            done = true;
            expectMesh(true, 40);
        } else {
            EXPECT_EQ(mesh, nullptr);
            EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
            EXPECT_EQ(heapTotalLiveBlocks(), blocks) << "nothing of the mesh is left";
        }
        // A leftover error would let the next failed attempt pass its check without having set
        // one.
        rastClearError();
    }
    // Without a success below 500 the sweep would have stopped before reaching the last allocation
    // of a build.
    EXPECT_TRUE(done);
}

} // namespace
