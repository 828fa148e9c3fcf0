/*
 * vrcadvtr_e2e_test.cpp - shapes drawn by an analytic rule through the whole road to the CAD
 * vectoriser: straight strokes of every width at every 7.5 degrees, a circle, arcs of many radii
 * and sweeps, a polyline, a small object, a right-angled fillet through the corner pass, and
 * out-of-memory reports on drawn objects.  The geometry is held against the drawn shapes; every
 * object must satisfy the database checker.
 *
 * The benchmarks' A0 drawing is vectorised object by object as a 2600 x 3700 corner;
 * ZELRAST_FULL_A0=1 takes the whole page.
 *
 * Coordinates are pixel centres.  Strokes of even width have their axis between pixel rows
 * and columns (half-integer ends), so that the rule inks exactly w pixels across an axis-
 * parallel stroke.
 */
#include <cstdio>
#include <cstdlib>

#include "a0page.h"
#include "cadtest.h"

namespace {

using namespace cad;

class VrCadDrawnTest : public VrCadFixture {
  protected:
    /* The one object of the bitmap, vectorised; null when the bitmap is not one object. */
    VrRecord* vectorise(const Bitmap& b, const vrRecogParam& p = cadParam()) {
        VrGrabSet* set = skel::grabBitmap(b);
        EXPECT_TRUE(set && set->count == 1);
        if (!set || set->count != 1) return nullptr;
        VrRecord* o = vrCadVectorizer(analysedTrace(set->objects, p), &p);
        made.push_back(o);
        EXPECT_EQ(checkObject(o), "");
        return o;
    }
};

double dist(P a, int32_t x, int32_t y) {
    return std::hypot(a.x - x, a.y - y);
}

/* The larger end distance of a straight record to the true ends, in the better order. */
double endError(const VrRecord* r, P s, P e) {
    VrPoint a = vrStartPoint(r), b = vrEndPoint(r);
    return std::fmin(std::fmax(dist(s, a.x, a.y), dist(e, b.x, b.y)),
                     std::fmax(dist(e, a.x, a.y), dist(s, b.x, b.y)));
}

/* One straight vector per stroke, its ends within max(1, w/2) of the drawn ends and its width
 * within a pixel of w, or of w + 1 for odd w (the distance value of the middle pixel of an
 * odd stroke counts its own pixel twice).  Three kinds of case miss, listed below with what the
 * earlier stages do to them: the rules of the vectoriser are not bent for them. */
TEST_F(VrCadDrawnTest, StraightStrokes) {
    struct Miss {
        int w;
        double angle;
        double ends, width; /* the bounds they meet instead */
        const char* cause;
    };
    const Miss misses[] = {
        /* a one-pixel stroke at these slopes ends in a two-pixel step; thinning keeps the
         * inner pixel, so the skeleton stops one diagonal step short */
        {1, 30, 1.5, 1, "staircase end thinned"},
        {1, 60, 1.5, 1, "staircase end thinned"},
        {1, 120, 1.5, 1, "staircase end thinned"},
        {1, 150, 1.5, 1, "staircase end thinned"},
        /* across a diagonal stroke the pixel rows lie 1 / sqrt 2 apart: six pixels of width
         * hold a chamfer value of 37 on average, 7.4 pixels */
        {6, 45, 3, 1.5, "diagonal chamfer widths"},
        {6, 135, 3, 1.5, "diagonal chamfer widths"},
    };
    for (int w = 1; w <= 8; w++)
        for (int k = 0; k < 24; k++) {
            double angle = 7.5 * k, a = angle * pi / 180, h = w % 2 ? 0 : 0.5;
            P s{h + std::round(70 - 40 * std::cos(a)), h + std::round(70 - 40 * std::sin(a))};
            P e{h + std::round(70 + 40 * std::cos(a)), h + std::round(70 + 40 * std::sin(a))};
            SCOPED_TRACE(testing::Message() << "width " << w << " at " << angle);
            VrRecord* o = vectorise(draw(140, 140, w, polyline({s, e})));
            ASSERT_TRUE(o);
            View v = viewOf(o);
            ASSERT_EQ(v.pieces(), 1u) << describe(v);
            ASSERT_EQ(v.of(VR_INTVEC).size(), 1u) << describe(v);
            const VrRecord* r = v.of(VR_INTVEC)[0];
            double endLimit = std::fmax(1, w / 2.0), widthLimit = 1;
            for (const Miss& m : misses)
                if (m.w == w && m.angle == angle) endLimit = m.ends, widthLimit = m.width;
            EXPECT_LE(endError(r, s, e), endLimit) << describe(r);
            EXPECT_LE(std::fabs(r->width / 5.0 - (w + w % 2)), widthLimit) << describe(r);
            /* the fit's direction follows the stroke */
            double dot = (r->line.piece.dir.dx * std::cos(a) + r->line.piece.dir.dy * std::sin(a)) /
                         VR_DIRECTION_LENGTH;
            EXPECT_GT(std::fabs(dot), 0.998);
            /* free ends are junctions of one reference each */
            ASSERT_EQ(v.of(VR_BLOB).size(), 2u);
            EXPECT_EQ(v.of(VR_BLOB)[0]->junction.count, 1);
        }
}

TEST_F(VrCadDrawnTest, ACircle) {
    VrRecord* o = vectorise(draw(130, 130, 3, ringShape({64, 64}, 50)));
    ASSERT_TRUE(o);
    View v = viewOf(o);
    ASSERT_EQ(v.pieces(), 1u) << describe(v);
    ASSERT_EQ(v.of(VR_CIRCLE).size(), 1u) << describe(v);
    const VrRecord* c = v.of(VR_CIRCLE)[0];
    EXPECT_LE(std::hypot(c->line.piece.cx - 64, c->line.piece.cy - 64), 1);
    EXPECT_LE(std::abs(c->line.piece.radius - 50), 1);
    EXPECT_EQ(c->line.start, c->line.end);
    EXPECT_EQ(vrType(c->line.start), VR_BLOB);
    EXPECT_EQ(c->line.start->junction.count, 2) << "the loop's junction holds both its ends";
    EXPECT_LE(std::fabs(c->width / 5.0 - 4), 1) << "three pixels report four, within one";
}

/* Arcs of radius 30 to 200 and sweeps of 90 to 300 degrees: arc pieces of the drawn circle
 * within a pixel, each running counter-clockwise on the screen (its picture angle falls from
 * start to end, by vrdefs.h), together covering the sweep.  Arcs of 60 degrees are fitted over
 * too few quantised points to hold the centre to a pixel: their errors are printed. */
TEST_F(VrCadDrawnTest, Arcs) {
    for (int r : {30, 45, 70, 100, 140, 200})
        for (int sweep : {60, 90, 120, 180, 240, 300}) {
            SCOPED_TRACE(testing::Message() << "radius " << r << " sweep " << sweep);
            double a0 = 0.25 + r * 0.013 + sweep * 0.007;
            int size = 2 * r + 41;
            P c{std::round(size / 2.0), std::round(size / 2.0)};
            VrRecord* o =
                vectorise(draw(size, size, 3, arcShape({c, double(r), a0, sweep * pi / 180})));
            ASSERT_TRUE(o);
            View v = viewOf(o);
            ASSERT_GE(v.pieces(), 1u);
            double worstCentre = 0, worstRadius = 0, covered = 0;
            for (const VrRecord* q : v.of(VR_ARC)) {
                worstCentre = std::fmax(worstCentre,
                                        std::hypot(q->line.piece.cx - c.x, q->line.piece.cy - c.y));
                worstRadius = std::fmax(worstRadius, std::fabs(q->line.piece.radius - r));
                double start = angleOf(q->line.pix.x1 - c.x, q->line.pix.y1 - c.y);
                double end = angleOf(q->line.pix.x2 - c.x, q->line.pix.y2 - c.y);
                double extent = start - end;
                if (extent < 0) extent += 2 * pi;
                EXPECT_LE(extent, sweep * pi / 180 + 0.1) << describe(q) << " runs clockwise";
                covered += extent;
            }
            if (sweep == 60) {
                std::printf("arc of radius %d over 60 degrees: centre off by %.2f, radius by %.0f "
                            "pixels\n",
                            r, worstCentre, worstRadius);
                continue;
            }
            EXPECT_EQ(v.pieces(), v.of(VR_ARC).size()) << describe(v);
            EXPECT_LE(worstCentre, 1) << describe(v);
            EXPECT_LE(worstRadius, 1) << describe(v);
            EXPECT_NEAR(covered, sweep * pi / 180, 0.12) << describe(v);
        }
}

/* A polyline: one straight vector per leg, joined by node records at the corners, within two
 * pixels.  One corner misses at width 5: its skeleton passes the corner exactly, but a pixel of
 * the staircase after it lies farther from the chord, so the partition splits there and the
 * short piece between merges into the leg before it (the merged line still fits within a
 * pixel): the node stands 5 pixels down the next leg. */
TEST_F(VrCadDrawnTest, APolyline) {
    std::vector<P> corners = {{20, 20}, {150, 20}, {150, 120}, {60, 170}, {20, 100}};
    for (int w : {1, 3, 5}) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        VrRecord* o = vectorise(draw(200, 180, w, polyline(corners)));
        ASSERT_TRUE(o);
        View v = viewOf(o);
        const auto& lines = v.of(VR_INTVEC);
        ASSERT_EQ(v.pieces(), 4u) << describe(v);
        ASSERT_EQ(lines.size(), 4u) << describe(v);
        ASSERT_EQ(v.of(VR_NODE).size(), 3u) << describe(v);
        /* the chain runs from either end: read the legs in the drawn order */
        bool reversed = dist(corners[0], lines[0]->line.pix.x1, lines[0]->line.pix.y1) > 3;
        auto limit = [&](int corner) { return w == 5 && corner == 2 ? 5.0 : 2.0; };
        for (int k = 0; k < 4; k++) {
            const VrRecord* leg = lines[reversed ? 3 - k : k];
            EXPECT_LE(endError(leg, corners[k], corners[k + 1]), std::fmax(limit(k), limit(k + 1)))
                << describe(leg);
        }
        for (int k = 0; k < 3; k++) {
            const VrRecord* n = v.of(VR_NODE)[reversed ? 2 - k : k];
            EXPECT_LE(dist(corners[k + 1], n->junction.cx, n->junction.cy), limit(k + 1))
                << describe(n);
            EXPECT_EQ(n->weight, 2);
            EXPECT_EQ(n->junction.refs[0]->line.end, n);
            EXPECT_EQ(n->junction.refs[1]->line.start, n);
        }
    }
}

/* The same arc is an arc in an object of normal size and straight vectors in a small one. */
TEST_F(VrCadDrawnTest, SmallObjectsAreStraight) {
    Bitmap b = draw(40, 40, 1, arcShape({{15, 15}, 11, 0.2, 4.0}));
    View normal = viewOf(vectorise(b));
    EXPECT_EQ(normal.of(VR_ARC).size(), 1u) << describe(normal);
    vrRecogParam p = cadParam();
    p.smallMax = 32;
    View small = viewOf(vectorise(b, p));
    EXPECT_GE(small.pieces(), 2u);
    EXPECT_EQ(small.pieces(), small.of(VR_INTVEC).size()) << describe(small);
}

/* A fillet of radius 15 between a horizontal and a vertical stroke: a line fits its points within
 * a pixel, but both strokes touch its circle, so it comes out as an arc, not as a flat arc that
 * the later stages would read as straight; the corner pass leaves it so. */
TEST_F(VrCadDrawnTest, AFilletBecomesAnArc) {
    Arc a{{85, 85}, 15, 0, pi / 2};
    VrRecord* o = vectorise(draw(140, 140, 3, [&](double x, double y) {
        return std::fmin(std::fmin(distToSegment(x, y, {20, 100}, {85, 100}),
                                   distToSegment(x, y, {100, 85}, {100, 20})),
                         a.dist(x, y));
    }));
    ASSERT_TRUE(o);
    View v = viewOf(o);
    ASSERT_EQ(v.of(VR_ARC).size(), 1u) << describe(v);
    VrRecord* f = v.of(VR_ARC)[0];
    EXPECT_TRUE(v.of(VR_FLATARC).empty()) << describe(v);
    EXPECT_EQ(v.of(VR_INTVEC).size(), 2u) << describe(v);
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    vrPushObject(o, h);
    made.clear();
    VrDatabaseScope scope;
    vrEnterDatabase(h, &scope);
    VrPromoteCornerFlatArcs();
    vrLeaveDatabase(h, &scope);
    EXPECT_EQ(vrType(f), VR_ARC);
    EXPECT_EQ(vrCheckDatabaseStage(h, VR_CHECK_STAGE_POSTPASS), 1);
    vrFreeVrDatabaseHandle(h);
}

/* Every object of the A0 drawing (lines of many widths and angles, circles, rings, text-like
 * blobs, crossings) vectorises into an object the checker accepts, inside the object's box. */
TEST_F(VrCadDrawnTest, TheA0DrawingVectorisesConsistently) {
    bool full = std::getenv("ZELRAST_FULL_A0") != nullptr;
    PackedPage page = full ? makeA0Page(1) : makeA0Page(1, 2600, 3700);
    VrGrabSet* set = skel::grabPage(page);
    ASSERT_TRUE(set);
    ZEL_saveOGMMPool(1); /* the grab stays; each object's work goes back after it */
    vrRecogParam p = cadParam();
    size_t counts[VR_LIST_COUNT] = {};
    for (const VrGrabbedObject* g = set->objects; g; g = g->next) {
        SCOPED_TRACE(testing::Message() << "object at " << g->xmin << "," << g->ymin);
        VrRecord* o = vrCadVectorizer(analysedTrace(g, p), &p);
        std::string verdict = checkObject(o);
        View v = viewOf(o);
        for (int32_t t = 0; t < VR_LIST_COUNT; t++) {
            counts[t] += v.of(t).size();
            for (const VrRecord* r : v.of(t)) {
                VrPoint a =
                    vrHasLinePart(t) ? vrStartPoint(r) : VrPoint{r->junction.cx, r->junction.cy};
                VrPoint b = vrHasLinePart(t) ? vrEndPoint(r) : a;
                for (VrPoint q : {a, b})
                    if (q.x < g->xmin || q.x > g->xmax || q.y < g->ymin || q.y > g->ymax) {
                        ADD_FAILURE() << describe(r) << " outside the object";
                        break;
                    }
            }
        }
        freeObject(o);
        ZEL_releaseOGMMPool(0);
        EXPECT_EQ(verdict, "");
        if (HasFailure()) break;
    }
    EXPECT_GT(counts[VR_INTVEC], 100u);
    EXPECT_GT(counts[VR_ARC] + counts[VR_CIRCLE], 10u);
    EXPECT_GT(counts[VR_NODE], 10u);
    EXPECT_GT(counts[VR_BLOB], 100u);
    ZEL_releaseOGMMPool(1);
}

/* Out of memory at each allocation of the vectoriser, on drawn objects with junctions, breaks
 * and arcs: the vectoriser's or the partition's message, and nothing left. */
TEST_F(VrCadDrawnTest, EveryOutOfMemoryLeavesNothing) {
    Bitmap b = draw(200, 200, 3, [](double x, double y) {
        return std::fmin(std::fmin(distToSegment(x, y, {20, 100}, {180, 100}),
                                   distToSegment(x, y, {100, 100}, {100, 180})),
                         Arc{{100, 70}, 30, 0.5, 4}.dist(x, y));
    });
    for (int y = 90; y <= 110; y++) /* a dot at the bar's end: junction material, breaks */
        for (int x = 14; x <= 34; x++)
            if (std::hypot(x - 24, y - 100) <= 8) b.set(x, y, 1);
    vrRecogParam p = cadParam();
    {
        /* what the sweep goes through: junction material before a line, and an arc */
        VrGrabSet* set = skel::grabBitmap(b);
        ASSERT_TRUE(set && set->count == 1);
        VrTrace* t = analysedTrace(set->objects, p);
        int junctionFirst = 0;
        for (const VrTraceChain* c = t->chains; c; c = c->next)
            junctionFirst += vrTraceChainType(c) == VR_CHAIN_JUNCTION_FIRST;
        EXPECT_GT(junctionFirst, 0);
        VrRecord* o = vrCadVectorizer(t, &p);
        made.push_back(o);
        View v = viewOf(o);
        EXPECT_GE(v.of(VR_ARC).size(), 1u) << describe(v);
        EXPECT_GE(v.of(VR_BLOB).size(), 3u) << describe(v);
    }
    long allocations = sweepVectoriser(
        [&] {
            VrGrabSet* set = skel::grabBitmap(b);
            std::vector<VrTrace*> traces;
            for (const VrGrabbedObject* o = set->objects; o; o = o->next)
                traces.push_back(analysedTrace(o, p));
            return traces;
        },
        p);
    EXPECT_GT(allocations, 20);
}

} // namespace
