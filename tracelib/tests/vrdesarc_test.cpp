/* Arc recognition: seeds, growth round a circle, the continuation rules, closing, spatial
 * fusing and the arcs built from three straight pieces. */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vrdesarc.h"
#include "vrspatialtest.h"
#include "vrstate.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class VrDesarcTest : public VrSpatialTest {
  protected:
    void SetUp() override {
        VrSpatialTest::SetUp();
        vrSetDesegFitLimit(VR_DESEG_FIT_ONE_PIXEL);
    }

    void fresh() {
        TearDown();
        SetUp();
    }

    /* The point of the circle at picture angle a (rows grow downwards, so a growing angle turns
     * clockwise on the screen). */
    static VrPoint at(double cx, double cy, double r, double a) {
        return {static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
                static_cast<int32_t>(std::lround(cy + r * std::sin(a)))};
    }

    /* A linked piece between the junctions whose points follow the circle from a0 to a1 in
     * picture angle (a falling angle runs counter-clockwise on the screen, as arcs do), each
     * point weighted w times; its own circle is the given one. */
    static VrRecord* onCircle(int32_t type, VrRecord* from, VrRecord* to, double cx, double cy,
                              double r, double a0, double a1, uint32_t w = 1) {
        VrRecord* rec = link(type, from, to);
        regres* acc = rec->line.piece.acc;
        vrRegresClear(acc);
        int32_t n = std::max(2, static_cast<int32_t>(std::fabs(a1 - a0) * r));
        for (int32_t i = 0; i < n; i++) {
            VrPoint p = at(cx, cy, r, a0 + (a1 - a0) * i / n);
            for (uint32_t k = 0; k < w; k++)
                vrRegresAddPoint(acc, static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y));
        }
        rec->weight = static_cast<uint16_t>(std::min<uint32_t>(acc->n, VR_WEIGHT_MAX));
        if (type != VR_INTVEC) { /* flatarcs keep their circle too */
            rec->line.piece.cx = static_cast<int32_t>(std::lround(cx));
            rec->line.piece.cy = static_cast<int32_t>(std::lround(cy));
            rec->line.piece.radius = static_cast<int32_t>(std::lround(r));
        } else {
            VrLineFit fit{};
            vrRegresFitLine(acc, 0, &fit);
            rec->line.piece.cx = fit.x;
            rec->line.piece.cy = fit.y;
            rec->line.piece.dir.dx = fit.dx;
            rec->line.piece.dir.dy = fit.dy;
        }
        return rec;
    }

    /* Nodes round the circle at the picture angles given. */
    static std::vector<VrRecord*> ring(double cx, double cy, double r,
                                       const std::vector<double>& angles) {
        std::vector<VrRecord*> out;
        for (double a : angles) {
            VrPoint p = at(cx, cy, r, a);
            out.push_back(node(p.x, p.y));
        }
        return out;
    }

    /* Arc pieces between consecutive nodes, counter-clockwise on the screen. */
    static std::vector<VrRecord*> arcRun(const std::vector<VrRecord*>& j,
                                         const std::vector<double>& angles, double cx, double cy,
                                         double r, int32_t type = VR_ARC) {
        std::vector<VrRecord*> out;
        for (size_t i = 1; i < j.size(); i++)
            out.push_back(onCircle(type, j[i - 1], j[i], cx, cy, r, angles[i - 1], angles[i]));
        return out;
    }

    static std::vector<VrRecord*> of(int32_t type) { return list(V_Get_current_object(), type); }
};

/* Three quarters of a circle in three pieces: one desegarc of the circle, owning them, from the
 * first node to the last; a radius below 16 seeds nothing. */
TEST_F(VrDesarcTest, ArcPiecesJoinIntoOneDesegarcFromRadiusSixteen) {
    struct Case {
        int32_t r;
        size_t arcs;
    } cases[] = {{15, 0}, {16, 1}, {40, 1}, {160, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        fresh();
        const double cx = 300, cy = 300;
        std::vector<double> a{0, -kPi / 2, -kPi, -3 * kPi / 2};
        std::vector<VrRecord*> j = ring(cx, cy, c.r, a);
        std::vector<VrRecord*> pieces = arcRun(j, a, cx, cy, c.r);
        vrDesegArcs(VR_ARC, 14, 0, 2, 1);
        std::vector<VrRecord*> d = of(VR_DESEGARC);
        ASSERT_EQ(d.size(), c.arcs);
        if (d.empty()) continue;
        EXPECT_EQ(d[0]->line.start, j.front());
        EXPECT_EQ(d[0]->line.end, j.back());
        EXPECT_NEAR(d[0]->line.piece.radius, c.r, 1);
        EXPECT_NEAR(d[0]->line.piece.cx, cx, 1);
        EXPECT_NEAR(d[0]->line.piece.cy, cy, 1);
        uint32_t n = 0;
        for (VrRecord* p : pieces) {
            EXPECT_EQ(p->line.piece.owners[0], d[0]);
            EXPECT_EQ(p->kind & 0x0C0F, 0x0404) << "first arc-member mark and consumption";
            n += p->line.piece.acc->n;
        }
        EXPECT_EQ(d[0]->line.piece.acc->n, n);
    }
}

/* Four quarters close the circle: the last step's far end lies on the ray through the chain's
 * other end (a full turn, which the angle rule lets through) and the record is a desegcircle. */
TEST_F(VrDesarcTest, AClosedRunBecomesADesegcircle) {
    const double cx = 300, cy = 300, r = 60;
    std::vector<double> a{0, -kPi / 2, -kPi, -3 * kPi / 2, -2 * kPi};
    std::vector<VrRecord*> j = ring(cx, cy, r, {0, -kPi / 2, -kPi, -3 * kPi / 2});
    j.push_back(j.front());
    std::vector<VrRecord*> pieces = arcRun(j, a, cx, cy, r);
    vrDesegArcs(VR_ARC, 14, 0, 2, 1);
    ASSERT_EQ(of(VR_DESEGCIRCLE).size(), 1u);
    EXPECT_TRUE(of(VR_DESEGARC).empty());
    VrRecord* c = of(VR_DESEGCIRCLE)[0];
    EXPECT_EQ(c->line.start, c->line.end);
    for (VrRecord* p : pieces)
        EXPECT_EQ(p->line.piece.owners[0], c);
}

/* A run winding past its own start: the step whose far end passes the chain's other end would
 * make the spanned angle fall to a small fraction of what it was, so that side stops there. */
TEST_F(VrDesarcTest, GrowthStopsBeforeTheSpannedAngleWraps) {
    const double cx = 300, cy = 300, r = 60;
    std::vector<double> a{0, -kPi / 2, -kPi, -3 * kPi / 2, -2 * kPi - 0.2};
    std::vector<VrRecord*> j = ring(cx, cy, r, a);
    std::vector<VrRecord*> pieces = arcRun(j, a, cx, cy, r);
    vrDesegArcs(VR_ARC, 14, 0, 2, 1);
    ASSERT_EQ(of(VR_DESEGARC).size(), 1u);
    EXPECT_TRUE(of(VR_DESEGCIRCLE).empty());
    VrRecord* d = of(VR_DESEGARC)[0];
    int owned = 0;
    for (VrRecord* p : pieces)
        owned += p->line.piece.owners[0] == d;
    EXPECT_EQ(owned, 3);
    EXPECT_NE(d->line.start, d->line.end);
}

/* In spatial mode the pieces sharing junctions are fused into one, which closes: a circle. */
TEST_F(VrDesarcTest, ASingleClosedFusedPieceBecomesACircle) {
    const double cx = 300, cy = 300, r = 60;
    std::vector<double> a{0, -kPi / 2, -kPi, -3 * kPi / 2, -2 * kPi};
    std::vector<VrRecord*> j = ring(cx, cy, r, {0, -kPi / 2, -kPi, -3 * kPi / 2});
    j.push_back(j.front());
    arcRun(j, a, cx, cy, r);
    QuadTree* tree = vrBuildCadQuadTree(0, 0, 600, 600);
    vrSetCurrentQuadTree(tree);
    vrDesegArcs(VR_ARC, 14, 20, 2, 1);
    vrSetCurrentQuadTree(nullptr);
    QT_Free(tree);
    EXPECT_TRUE(of(VR_DESEGCIRCLE).empty());
    EXPECT_TRUE(of(VR_ARC).empty()) << "absorbed pieces are purged";
    ASSERT_EQ(of(VR_CIRCLE).size(), 1u);
    VrRecord* c = of(VR_CIRCLE)[0];
    EXPECT_EQ(c->line.start, c->line.end);
    EXPECT_NEAR(c->line.piece.radius, r, 1);
}

/* A straight piece is taken into an arc only up to a squared length of 64 r - 256 (about 6144
 * here, give or take the fitted radius): chords of 0.7 and 0.95 radian of the circle. */
TEST_F(VrDesarcTest, StraightPiecesLongerThanThePieceLimitAreNeverTaken) {
    const double cx = 1000, cy = 1000, r = 100;
    for (double phi : {0.7, 0.95}) { /* squared chords 4692 and 8372 */
        SCOPED_TRACE(phi);
        fresh();
        std::vector<double> a{0.8, 0.4, 0.0};
        std::vector<VrRecord*> j = ring(cx, cy, r, a);
        std::vector<VrRecord*> arcs = arcRun(j, a, cx, cy, r);
        VrPoint f = at(cx, cy, r, -phi);
        VrRecord* straight = onCircle(VR_INTVEC, j.back(), node(f.x, f.y), cx, cy, r, 0.0, -phi);
        vrDesegArcs(VR_ARC, 14, 0, 2, 1);
        ASSERT_EQ(of(VR_DESEGARC).size(), 1u);
        EXPECT_EQ(straight->line.piece.owners[0] != nullptr, phi < 0.8);
        for (VrRecord* p : arcs)
            EXPECT_EQ(p->line.piece.owners[0], of(VR_DESEGARC)[0]);
    }
}

/* Growth stops where the merged point count would pass 32767. */
TEST_F(VrDesarcTest, AChainNeverGrowsPastThirtyTwoThousandPoints) {
    const double cx = 300, cy = 300, r = 100;
    for (uint32_t w : {100u, 110u}) { /* about 157 points each: 3 x 15700 fits, 3 x 17270 not */
        SCOPED_TRACE(w);
        fresh();
        std::vector<double> a{0, -0.5 * kPi / 2, -kPi / 2, -0.75 * kPi};
        std::vector<VrRecord*> j = ring(cx, cy, r, a);
        std::vector<VrRecord*> p;
        for (size_t i = 1; i < j.size(); i++)
            p.push_back(onCircle(VR_ARC, j[i - 1], j[i], cx, cy, r, a[i - 1], a[i], w));
        uint32_t total = 0;
        for (VrRecord* x : p)
            total += x->line.piece.acc->n;
        vrDesegArcs(VR_ARC, 14, 0, 2, 1);
        std::vector<VrRecord*> d = of(VR_DESEGARC);
        ASSERT_FALSE(d.empty());
        if (total <= VR_ARC_MAX_POINTS) {
            EXPECT_EQ(d[0]->line.piece.acc->n, total);
        } else {
            EXPECT_LE(d[0]->line.piece.acc->n, static_cast<uint32_t>(VR_ARC_MAX_POINTS));
            EXPECT_LT(d[0]->line.piece.acc->n, total);
        }
    }
}

/* The ring: (r - 100)^2 to (r + 100)^2 from the centre, both bounds in; no inner bound up to a
 * radius of 100. */
TEST_F(VrDesarcTest, TheRingHoldsItsBounds) {
    struct Case {
        int32_t r;
        VrPoint p;
        int32_t holds;
    } cases[] = {
        {150, {250, 0}, 1}, {150, {250, 1}, 0}, {150, {50, 0}, 1},
        {150, {49, 0}, 0},  {100, {0, 0}, 1},   {16, {116, 0}, 1},
    };
    for (const Case& c : cases) {
        vrSetArcCircle(0, 0, c.r);
        EXPECT_EQ(vrArcRingHolds(vrState.deseg.arc, c.p), c.holds) << c.r << " " << c.p.x;
    }
    vrSetArcCircle(0, 0, 100);
    EXPECT_EQ(vrState.deseg.arc.pieceLimit, 6144);
}

/* 256 up to 32 pixels of arc, 512 from 720; between, the straight interpolation, which starts
 * above 256 for a sweep beyond a half turn. */
TEST_F(VrDesarcTest, TheResidualLimitGrowsWithTheArcLength) {
    struct Case {
        int32_t r;
        double sweep; /* of the chain after the step */
        int32_t limit;
    } cases[] = {
        {100, 0.30, 256}, /* 30 px */
        {400, 1.80, 512}, /* 720 px */
        {200, 1.00, 318}, /* 256 + 168 / 688 x 256 */
        {100, 4.00, 412}, /* f = 256 + 0.858 x 50.93 = 299; 299 + 368 / 688 x 213 */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sweep);
        DesegChain chain{};
        VrPoint s = at(1000, 1000, c.r, 0);
        chain.head.line.pix = {static_cast<uint16_t>(s.x), static_cast<uint16_t>(s.y), 0, 0};
        /* growing the end: from the chain's start round to the far end, counter-clockwise */
        VrPoint far = at(1000, 1000, c.r, -c.sweep);
        VrCircleFit merged{1000, 1000, c.r};
        EXPECT_NEAR(vrArcResidualLimit(0, far, &chain, merged), c.limit, 2);
    }
}

/* A flatarc run whose pieces all belong to a desegvec with other end points is left to it;
 * when the desegvec spans exactly the run, the arc is made. */
TEST_F(VrDesarcTest, AFlatarcRunInsideADesegvecStaysALine) {
    const double cx = 300, cy = 600, r = 400;
    std::vector<double> a{-1.4, -1.5, -1.6, -1.7};
    for (bool sameEnds : {false, true}) {
        SCOPED_TRACE(sameEnds);
        fresh();
        std::vector<VrRecord*> j = ring(cx, cy, r, a);
        std::vector<VrRecord*> p = arcRun(j, a, cx, cy, r, VR_FLATARC);
        VrRecord* beyond = node(j.back()->junction.cx - 40, j.back()->junction.cy);
        owner(VR_DESEGVEC, j.front(), sameEnds ? j.back() : beyond, {p[0], p[1], p[2]});
        vrDesegArcs(VR_FLATARC, 14, 0, 2, 1);
        size_t made = of(VR_DESEGARC).size() + of(VR_DESEGFLATARC).size();
        EXPECT_EQ(made, sameEnds ? 1u : 0u);
    }
}

/* A candidate arc with one end point inside the chain's sweep and neither end ahead of the
 * chain's end: the inside point is the near end.  Two ends ahead: the nearer one. */
TEST_F(VrDesarcTest, OnePointInTheSectorGivesTheNearEnd) {
    const double cx = 500, cy = 500, r = 100;
    DesegChain chain{};
    chain.head.kind = static_cast<uint16_t>(VR_ARC << VR_KIND_TYPE_SHIFT);
    VrPoint s = at(cx, cy, r, 0), e = at(cx, cy, r, -kPi / 2);
    chain.head.line.pix = {static_cast<uint16_t>(s.x), static_cast<uint16_t>(s.y),
                           static_cast<uint16_t>(e.x), static_cast<uint16_t>(e.y)};
    chain.head.line.piece.cx = 500;
    chain.head.line.piece.cy = 500;
    chain.head.line.piece.radius = 100;
    vrSetArcCircle(500, 500, 100);
    /* inside the sweep near its end, and behind the end outside it */
    VrPoint in = at(cx, cy, r, -1.3), out = at(cx, cy, r, 0.3);
    VrRecord* cand = arc(500, 500, 100, out, in);
    VrPoint n{}, f{};
    ASSERT_EQ(Get_near_and_far_points(&chain, cand, 0, &n, &f), 1);
    EXPECT_EQ(n.x, in.x);
    EXPECT_EQ(n.y, in.y);
    EXPECT_EQ(f.x, out.x);
    /* both ends ahead of the end: the nearer one is the near end */
    VrPoint a1 = at(cx, cy, r, -2.0), a2 = at(cx, cy, r, -2.6);
    VrRecord* beyond = arc(500, 500, 100, a1, a2);
    ASSERT_EQ(Get_near_and_far_points(&chain, beyond, 0, &n, &f), 1);
    EXPECT_EQ(n.x, a1.x);
    EXPECT_EQ(f.x, a2.x);
    /* an intvec lying behind the end is refused */
    VrRecord* behind = line(VR_INTVEC, s.x, s.y + 30, s.x, s.y + 10);
    EXPECT_EQ(Get_near_and_far_points(&chain, behind, 0, &n, &f), 0);
}

/* One end inside the sweep, the other ahead of the end, the candidate's arc crossing the ray
 * through the chain's end only (o = 1, l = 0): the end nearer the chain's end is the near end,
 * and the candidate is taken only when its far end lies farther from the chain's end. */
TEST_F(VrDesarcTest, OnePointInTheSectorAcrossTheEndRay) {
    const double cx = 500, cy = 500, r = 100;
    struct Case {
        double far; /* picture angle of the end ahead of the chain's end */
        int32_t accepted;
    } cases[] = {{-160 * kPi / 180, 1}, {-120 * kPi / 180, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.far);
        DesegChain chain{};
        chain.head.kind = static_cast<uint16_t>(VR_ARC << VR_KIND_TYPE_SHIFT);
        VrPoint s = at(cx, cy, r, 0), e = at(cx, cy, r, -kPi / 2);
        chain.head.line.pix = {static_cast<uint16_t>(s.x), static_cast<uint16_t>(s.y),
                               static_cast<uint16_t>(e.x), static_cast<uint16_t>(e.y)};
        chain.head.line.piece.cx = 500;
        chain.head.line.piece.cy = 500;
        chain.head.line.piece.radius = 100;
        vrSetArcCircle(500, 500, 100);
        VrPoint in = at(cx, cy, r, -50 * kPi / 180), ahead = at(cx, cy, r, c.far);
        VrRecord* cand = arc(500, 500, 100, in, ahead);
        VrPoint n{}, f{};
        EXPECT_EQ(Get_near_and_far_points(&chain, cand, 0, &n, &f), c.accepted);
        EXPECT_EQ(n.x, in.x);
        EXPECT_EQ(n.y, in.y);
        EXPECT_EQ(f.x, ahead.x);
        EXPECT_EQ(f.y, ahead.y);
    }
}

/* Three straight pieces on one circle become an arc running counter-clockwise on the screen
 * (in whichever order they were found), and the temporary seed record leaves nothing behind. */
TEST_F(VrDesarcTest, ThreeStraightPiecesOnACircleSeedAnArc) {
    const double cx = 400, cy = 400, r = 150;
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        fresh();
        /* three 20-pixel chords with 8-pixel gaps, each its own pair of nodes */
        std::vector<VrRecord*> p;
        for (int32_t k = 0; k < 3; k++) {
            double a0 = -0.4 - k * 28.0 / r, a1 = a0 - 20.0 / r;
            if (reversed) std::swap(a0, a1);
            VrPoint u = at(cx, cy, r, a0), v = at(cx, cy, r, a1);
            p.push_back(onCircle(VR_INTVEC, node(u.x, u.y), node(v.x, v.y), cx, cy, r, a0, a1));
            p.back()->width = 10;
        }
        QuadTree* tree = vrBuildCadQuadTree(0, 0, 800, 800);
        vrSetCurrentQuadTree(tree);
        long blocks = liveBlocks();
        vrSpatialArcSeeds(20);
        vrSetCurrentQuadTree(nullptr);
        QT_Free(tree);
        std::vector<VrRecord*> d = of(VR_DESEGARC);
        ASSERT_EQ(d.size(), 1u);
        /* from the outer end of one neighbour to the outer end of the other */
        VrPoint first = at(cx, cy, r, -0.4), last = at(cx, cy, r, -0.4 - 76.0 / r);
        for (VrPoint q : {vrStartPoint(d[0]), vrEndPoint(d[0])})
            EXPECT_TRUE((q.x == first.x && q.y == first.y) || (q.x == last.x && q.y == last.y));
        /* counter-clockwise on the screen: the start lies at the larger picture angle */
        VrPoint s = vrStartPoint(d[0]), e = vrEndPoint(d[0]);
        double as = std::atan2(s.y - cy, s.x - cx), ae = std::atan2(e.y - cy, e.x - cx);
        EXPECT_GT(as, ae);
        for (VrRecord* x : p)
            EXPECT_EQ(x->line.piece.owners[0], d[0]);
        /* the new arc and its accumulators are all that was added */
        EXPECT_EQ(liveBlocks(), blocks + 2);
        EXPECT_EQ(check(VR_CHECK_STAGE_POSTPASS), "");
    }
}

} // namespace
