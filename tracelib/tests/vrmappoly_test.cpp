/*
 * vrmappoly_test.cpp - map polyline desegmentation and junction simplification on hand-built
 * databases: seeds, the continuation rules at two-way and spread junctions, ambiguity, width
 * cuts, joinvecs and crossovers, ladder rungs and the pairing of four-way blobs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vrdshelp.h"
#include "vrmappoly.h"
#include "vrspatialtest.h"
#include "vrstate.h"

namespace {

constexpr uint16_t kPieces = 1u << VR_INTVEC | 1u << VR_CURVE;
constexpr VrPolylinePass kCurveLinePass{VR_INTVEC, kPieces};
constexpr uint8_t kWidths[] = {2, 5, 255}; /* standard widths, whole pixels */

class VrMapPolyTest : public VrSpatialTest {
  protected:
    void SetUp() override {
        VrSpatialTest::SetUp();
        vrSetSnapWidths(kWidths);
    }

    void fresh() {
        TearDown();
        SetUp();
    }

    /* A linked intvec of the given width from junction a's point pa to junction b's point pb,
     * referenced by both, with the sums of its own points and a weight of their count. */
    static VrRecord* seg(VrRecord* a, VrPoint pa, VrRecord* b, VrPoint pb, uint16_t width = 10) {
        VrRecord* r = link(VR_INTVEC, a, b);
        r->width = width;
        r->line.pix = VrPixelEnds{static_cast<uint16_t>(pa.x), static_cast<uint16_t>(pa.y),
                                  static_cast<uint16_t>(pb.x), static_cast<uint16_t>(pb.y)};
        regres* acc = r->line.piece.acc;
        vrRegresClear(acc);
        int32_t n = std::max(std::abs(pb.x - pa.x), std::abs(pb.y - pa.y));
        if (n == 0) vrRegresAddPoint(acc, static_cast<uint16_t>(pa.x), static_cast<uint16_t>(pa.y));
        for (int32_t i = 0; i <= n && n > 0; i++)
            vrRegresAddPoint(acc, static_cast<uint16_t>(pa.x + (pb.x - pa.x) * i / n),
                             static_cast<uint16_t>(pa.y + (pb.y - pa.y) * i / n));
        r->weight = static_cast<uint16_t>(acc->n);
        VrLineFit fit{};
        vrRegresFitLine(acc, 0, &fit);
        r->line.piece.cx = fit.x;
        r->line.piece.cy = fit.y;
        r->line.piece.dir.dx = fit.dx;
        r->line.piece.dir.dy = fit.dy;
        return r;
    }
    /* The same between the junctions' centres. */
    static VrRecord* seg(VrRecord* a, VrRecord* b, uint16_t width = 10) {
        return seg(a, centre(a), b, centre(b), width);
    }
    static VrPoint centre(const VrRecord* j) { return {j->junction.cx, j->junction.cy}; }

    static std::vector<VrRecord*> polylines() { return list(V_Get_current_object(), VR_POLYLINE); }

    /* The members of a polyline in ring order with their orientation flags. */
    static std::vector<std::pair<VrRecord*, uint32_t>> members(const VrRecord* poly) {
        std::vector<std::pair<VrRecord*, uint32_t>> out;
        const VrListlink* l = poly->line.members.members;
        for (int32_t i = 0; l && i < poly->line.members.memberCount; i++, l = l->next)
            out.push_back({l->member, l->flags});
        return out;
    }
    static std::vector<VrRecord*> memberRecords(const VrRecord* poly) {
        std::vector<VrRecord*> out;
        for (auto [m, f] : members(poly))
            out.push_back(m);
        return out;
    }

    static VrRecord* partnerAt(const VrRecord* r, const VrRecord* j) {
        return r->line.start == j ? r->line.startPartner : r->line.endPartner;
    }

    /* Arms 60 pixels long into blob g at the angles (degrees, rows downwards), each ending 2
     * pixels out from the centre along its direction. */
    static std::vector<VrRecord*> star(VrRecord* g, std::initializer_list<double> degrees) {
        std::vector<VrRecord*> arms;
        VrPoint c = centre(g);
        for (double deg : degrees) {
            double t = deg * M_PI / 180;
            auto at = [&](double r) {
                return VrPoint{c.x + static_cast<int32_t>(std::lround(r * std::cos(t))),
                               c.y + static_cast<int32_t>(std::lround(r * std::sin(t)))};
            };
            VrPoint far = at(60);
            arms.push_back(seg(node(far.x, far.y), far, g, at(2)));
        }
        return arms;
    }

    static VrBlobAttr* attribute() {
        auto* a = static_cast<VrBlobAttr*>(ZEL_heapCallocOGMM(1, sizeof(VrBlobAttr) + 8));
        a->attrClass = VR_ATTR_DISC;
        return a;
    }
};

/* ---- polyline passes ---- */

TEST_F(VrMapPolyTest, SeedBelowThreeTimesItsWidthNeverStartsAChain) {
    /* two collinear pieces 3 pixels wide meeting at a node; weight / 3 against the ratio 3 */
    struct Case {
        int32_t length; /* each piece has length + 1 points */
        size_t polylines;
    } cases[] = {{7, 0}, {8, 1}, {20, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        fresh();
        VrRecord* a = node(100, 100);
        VrRecord* j = node(100 + c.length, 100);
        VrRecord* b = node(100 + 2 * c.length, 100);
        VrRecord* p = seg(a, j, 15);
        VrRecord* q = seg(j, b, 15);
        EXPECT_EQ(p->weight / 3 >= 3, c.polylines == 1);
        vrMapDesegPolylines(0, 3, VR_ANGLE_30, VR_ANGLE_20, &kCurveLinePass);
        ASSERT_EQ(polylines().size(), c.polylines);
        if (c.polylines == 0) {
            EXPECT_EQ(p->kind & VR_KIND_CONSUMED_MARKS, 0);
            continue;
        }
        VrRecord* poly = polylines()[0];
        std::vector<VrRecord*> m = memberRecords(poly);
        EXPECT_TRUE((m == std::vector<VrRecord*>{p, q}) || (m == std::vector<VrRecord*>{q, p}));
        EXPECT_EQ(poly->weight, p->weight + q->weight);
        EXPECT_EQ(poly->width, 15);
        for (VrRecord* r : {p, q}) {
            EXPECT_EQ(r->line.polyline, poly);
            EXPECT_EQ(r->kind & VR_KIND_CONSUMED_MARKS, VR_KIND_PART);
        }
        EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
    }
}

TEST_F(VrMapPolyTest, TwoWayJunctionSkipsTheAngleTest) {
    /* a right-angle corner: continued through a node, refused at a three-way blob when the
     * minimum angle is 100 degrees */
    for (bool twoWay : {true, false}) {
        SCOPED_TRACE(twoWay);
        fresh();
        VrRecord* a = node(100, 100);
        VrRecord* j = twoWay ? node(150, 100) : blob(150, 100);
        VrRecord* b = node(150, 150);
        VrRecord* left = seg(a, j);
        VrRecord* down = seg(j, b);
        if (!twoWay) seg(j, node(120, 130)); /* a third arm, 45 degrees from both */
        int32_t side = -1, angle = -1;
        EXPECT_EQ(vrAcceptContinuation(left, 0, j, down, 0, VR_ANGLE_100, &side, &angle), twoWay);
        if (twoWay) {
            EXPECT_EQ(side, 1);
            EXPECT_EQ(angle, 0);
        }
        VrPolylinePass pass{VR_INTVEC, 1u << VR_INTVEC};
        vrMapDesegPolylines(0, 3, VR_ANGLE_100, VR_ANGLE_20, &pass);
        EXPECT_EQ(left->line.polyline != nullptr, twoWay);
        if (twoWay) {
            ASSERT_EQ(polylines().size(), 1u);
            VrRecord* poly = polylines()[0];
            /* the ring runs from one free end to the other, either way round */
            auto m = members(poly);
            ASSERT_EQ(m.size(), 2u);
            VrPoint s = vrStartPoint(poly), e = vrEndPoint(poly);
            EXPECT_TRUE((s.x == 100 && s.y == 100 && e.x == 150 && e.y == 150) ||
                        (s.x == 150 && s.y == 150 && e.x == 100 && e.y == 100));
            EXPECT_TRUE((poly->line.start == a && poly->line.end == b) ||
                        (poly->line.start == b && poly->line.end == a));
        }
        EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
    }
}

TEST_F(VrMapPolyTest, CandidatesWithinTheTieWindowAreAmbiguous) {
    /* a horizontal piece into a three-way blob; straight on, and a second arm off the line */
    struct Case {
        double offDegrees;
        int32_t result;
    } cases[] = {{10, VR_CONT_AMBIGUOUS}, {19, VR_CONT_AMBIGUOUS}, {40, VR_CONT_FOUND}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offDegrees);
        fresh();
        VrRecord* j = blob(200, 200);
        VrRecord* in = seg(node(100, 200), j);
        VrRecord* on = seg(j, node(300, 200));
        double t = c.offDegrees * M_PI / 180;
        VrRecord* off = seg(j, node(200 + static_cast<int32_t>(std::lround(100 * std::cos(t))),
                                    200 + static_cast<int32_t>(std::lround(100 * std::sin(t)))));
        DesegChain chain{};
        chain.count = 1;
        chain.members[0] = in;
        VrRecord* x = nullptr;
        int32_t s = -1;
        Set_locational_types(1u << VR_INTVEC);
        EXPECT_EQ(vrBestContinuation(j, 0, &chain, in, 0, VR_ANGLE_30, VR_ANGLE_20, &x, &s),
                  c.result);
        EXPECT_EQ(x, on) << "the straighter one is held either way";
        EXPECT_EQ(s, 1);
        vrMapDesegPolylines(0, 3, VR_ANGLE_30, VR_ANGLE_20, &kCurveLinePass);
        if (c.result == VR_CONT_AMBIGUOUS) {
            EXPECT_TRUE(polylines().empty()) << "every chain ends at the ambiguous blob";
        } else {
            ASSERT_EQ(polylines().size(), 1u);
            EXPECT_EQ(in->line.polyline, polylines()[0]);
            EXPECT_EQ(on->line.polyline, polylines()[0]);
            EXPECT_EQ(off->line.polyline, nullptr);
        }
        EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
    }
}

TEST_F(VrMapPolyTest, TheFoundRecordMustFindTheCurrentOneBack) {
    /* x continues r at 170 degrees, but from x a third piece at 180 degrees is straighter */
    VrRecord* j = blob(200, 200);
    VrRecord* x = seg(j, node(300, 200));
    VrRecord* r = seg(node(102, 183), j);    /* about 10 degrees off x's line */
    VrRecord* best = seg(node(100, 200), j); /* x's straight continuation */
    (void)best;
    DesegChain chain{};
    chain.count = 1;
    chain.members[0] = r;
    Set_locational_types(1u << VR_INTVEC);
    VrRecord* found = nullptr;
    int32_t s = -1;
    /* r finds x (best is a U-turn for r), but from x the straighter one is best, not r */
    EXPECT_EQ(vrBestContinuation(j, 0, &chain, r, 0, VR_ANGLE_30, 0, &found, &s), VR_CONT_FOUND);
    EXPECT_EQ(found, x);
    EXPECT_EQ(vrFindPolylineContinuation(j, r, 0, 0, &chain, VR_ANGLE_30, 0, &found, &s), 0);
    /* a partner link overrides the search */
    r->line.endPartner = x;
    x->line.startPartner = r;
    EXPECT_EQ(vrFindPolylineContinuation(j, r, 0, 0, &chain, VR_ANGLE_30, 0, &found, &s), 1);
    EXPECT_EQ(found, x);
    EXPECT_EQ(s, 1);
    /* but not onto a member of the chain */
    chain.members[chain.count++] = x;
    EXPECT_EQ(vrFindPolylineContinuation(j, r, 0, 0, &chain, VR_ANGLE_30, 0, &found, &s), 0);
}

TEST_F(VrMapPolyTest, StandardWidthChangesCutTheChain) {
    /* collinear pieces through nodes, 50 pixels each; 2 and 5 pixels snap apart */
    struct Case {
        const char* name;
        std::vector<uint16_t> widths;
        std::vector<std::vector<int>> runs; /* members of each polyline, by position */
        bool standardWidths = true;
    } cases[] = {
        {"one width", {10, 10, 10}, {{0, 1, 2}}},
        {"change in the middle", {10, 10, 25, 25}, {{0, 1}, {2, 3}}},
        {"single-member run dropped", {10, 10, 25}, {{0, 1}}},
        {"nothing left", {10, 25, 10}, {}},
        {"no standard widths: no cut", {10, 25, 10}, {{0, 1, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (!c.standardWidths) vrSetSnapWidths(nullptr);
        std::vector<VrRecord*> j, pieces;
        for (size_t i = 0; i <= c.widths.size(); i++)
            j.push_back(node(100 + 50 * static_cast<int32_t>(i), 100));
        for (size_t i = 0; i < c.widths.size(); i++)
            pieces.push_back(seg(j[i], j[i + 1], c.widths[i]));
        vrMapDesegPolylines(0, 3, VR_ANGLE_30, VR_ANGLE_20, &kCurveLinePass);
        std::vector<VrRecord*> polys = polylines();
        ASSERT_EQ(polys.size(), c.runs.size());
        for (const std::vector<int>& run : c.runs) {
            VrRecord* poly = pieces[run[0]]->line.polyline;
            ASSERT_NE(poly, nullptr);
            std::vector<VrRecord*> m = memberRecords(poly), want;
            for (int i : run)
                want.push_back(pieces[i]);
            if (m.front() != want.front()) std::reverse(want.begin(), want.end());
            EXPECT_EQ(m, want);
            /* the run's own junctions and summed weight */
            VrRecord* first = j[run.front()];
            VrRecord* last = j[run.back() + 1];
            EXPECT_TRUE((poly->line.start == first && poly->line.end == last) ||
                        (poly->line.start == last && poly->line.end == first));
            uint32_t weight = 0;
            for (VrRecord* p : want)
                weight += p->weight;
            EXPECT_EQ(poly->weight, weight);
        }
        EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
    }
}

TEST_F(VrMapPolyTest, ChainsStopAtOneHundredMembers) {
    /* 120 collinear pieces; the newest seeds first and fills its chain on the start side */
    std::vector<VrRecord*> j, pieces;
    for (int32_t i = 0; i <= 120; i++)
        j.push_back(node(100 + 5 * i, 100));
    for (int32_t i = 0; i < 120; i++)
        pieces.push_back(seg(j[i], j[i + 1]));
    vrMapDesegPolylines(0, 3, VR_ANGLE_30, VR_ANGLE_20, &kCurveLinePass);
    VrRecord* full = pieces[119]->line.polyline;
    VrRecord* rest = pieces[0]->line.polyline;
    ASSERT_NE(full, nullptr);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(polylines().size(), 2u);
    std::vector<VrRecord*> want(pieces.begin() + 20, pieces.end());
    EXPECT_EQ(memberRecords(full), want);
    want.assign(pieces.begin(), pieces.begin() + 20);
    EXPECT_EQ(memberRecords(rest), want) << "the rest stops at the first polyline's member";
    EXPECT_EQ(full->line.start, j[20]);
    EXPECT_EQ(full->line.end, j[120]);
    EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
}

TEST_F(VrMapPolyTest, SpatialGapWithinTheWidthLimitGetsAJoinvec) {
    /* two collinear pieces 2 pixels wide with free ends facing each other; the limit of two
     * such widths is max(4², 2 × 4²) = 32 squared pixels */
    struct Case {
        int32_t gap;
        bool joined;
    } cases[] = {{4, true}, {5, true}, {6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        fresh();
        VrRecord* e1 = blob(100, 100);
        VrRecord* f1 = blob(210, 100);
        VrRecord* f2 = blob(210 + c.gap, 100);
        VrRecord* e2 = blob(320 + c.gap, 100);
        VrRecord* a = seg(e1, f1);
        VrRecord* b = seg(f2, e2);
        QuadTree* tree = vrBuildMapQuadTree(0, 0, 512, 512);
        vrSetCurrentQuadTree(tree);
        VrPolylinePass pass{VR_INTVEC, 1u << VR_INTVEC | 1u << VR_CURVE | 1u << VR_POLYLINE};
        vrMapDesegPolylines(10, 50, VR_ANGLE_100, VR_ANGLE_20, &pass);
        std::vector<VrRecord*> polys = polylines();
        std::vector<VrRecord*> joins = list(V_Get_current_object(), VR_JOINVEC);
        ASSERT_EQ(polys.size(), c.joined ? 1u : 0u);
        ASSERT_EQ(joins.size(), c.joined ? 1u : 0u);
        if (c.joined) {
            VrRecord* jv = joins[0];
            EXPECT_EQ(jv->width, 10);
            EXPECT_EQ(jv->kind & VR_KIND_CONSUMED_MARKS, VR_KIND_PART);
            std::vector<VrRecord*> m = memberRecords(polys[0]);
            ASSERT_EQ(m.size(), 3u);
            EXPECT_EQ(m[1], jv);
            /* the joinvec spans the gap between the two free ends, which reference it */
            VrPoint s = vrStartPoint(jv), e = vrEndPoint(jv);
            EXPECT_EQ(std::min(s.x, e.x), 210);
            EXPECT_EQ(std::max(s.x, e.x), 210 + c.gap);
            EXPECT_EQ(jv->line.piece.cx, (s.x + e.x) / 2);
            EXPECT_EQ(jv->line.piece.dir.dx, s.x < e.x ? -32767 : 32767) << "start minus end";
            EXPECT_TRUE(V_Junction_references_record(f1, jv));
            EXPECT_TRUE(V_Junction_references_record(f2, jv));
            EXPECT_EQ(a->line.polyline, polys[0]);
            EXPECT_EQ(b->line.polyline, polys[0]);
        }
        vrSetCurrentQuadTree(nullptr);
        QT_Free(tree);
        EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
    }
}

TEST_F(VrMapPolyTest, SpreadBlobGetsACrossoverWithAShortIntvec) {
    /* two pieces meeting at a blob of two references, their end points four pixels apart */
    VrRecord* g = blob(150, 100);
    VrRecord* a = seg(node(100, 100), {100, 100}, g, {148, 100});
    VrRecord* b = seg(g, {152, 100}, node(200, 100), {200, 100});
    vrMapDesegPolylines(0, 3, VR_ANGLE_30, VR_ANGLE_20, &kCurveLinePass);
    ASSERT_EQ(polylines().size(), 1u);
    std::vector<VrRecord*> crossings = list(object, VR_CROSSOVER);
    ASSERT_EQ(crossings.size(), 1u);
    const VrCrossoverPart& x = crossings[0]->crossover;
    EXPECT_EQ(x.blob, g);
    VrRecord* m = x.intvec;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width, 10);
    VrRecord* n1 = m->line.start;
    VrRecord* n2 = m->line.end;
    EXPECT_EQ(vrType(n1), VR_NODE);
    EXPECT_EQ(vrType(n2), VR_NODE);
    /* the first link is whichever piece the chain runs from */
    bool fromA = x.link1 == a;
    VrRecord* first = fromA ? a : b;
    VrRecord* second = fromA ? b : a;
    EXPECT_EQ(x.link2, second);
    VrPoint p1{n1->junction.cx, n1->junction.cy}, p2{n2->junction.cx, n2->junction.cy};
    EXPECT_EQ(p1.x, fromA ? 148 : 152);
    EXPECT_EQ(p2.x, fromA ? 152 : 148);
    EXPECT_EQ(m->line.piece.cx, 150);
    EXPECT_EQ(n1->junction.refs[0], first);
    EXPECT_EQ(n1->junction.refs[1], m);
    EXPECT_EQ(n2->junction.refs[0], m);
    EXPECT_EQ(n2->junction.refs[1], second);
    EXPECT_TRUE(first->line.start == n1 || first->line.end == n1);
    EXPECT_TRUE(second->line.start == n2 || second->line.end == n2);
    EXPECT_EQ(refs(g), (std::vector<VrRecord*>{crossings[0], crossings[0]}));
    EXPECT_EQ(memberRecords(polylines()[0]), (std::vector<VrRecord*>{first, m, second}));
    EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
}

TEST_F(VrMapPolyTest, LongMemberAtASpreadBlobLeavesACrossoverTheCheckerAccepts) {
    /* a desegvec owning the piece that ends at the blob, continued by an intvec beyond it */
    VrRecord* n0 = node(100, 100);
    VrRecord* g = blob(150, 100);
    VrRecord* piece = seg(n0, {100, 100}, g, {148, 100});
    VrRecord* d = owner(VR_DESEGVEC, n0, g, {piece});
    d->line.pix = piece->line.pix;
    d->weight = piece->weight;
    VrRecord* b = seg(g, {152, 100}, node(200, 100), {200, 100});
    VrPolylinePass pass{VR_DESEGVEC, 1u << VR_INTVEC | 1u << VR_CURVE | 1u << VR_DESEGVEC};
    vrMapDesegPolylines(0, 3, VR_ANGLE_30, VR_ANGLE_20, &pass);
    ASSERT_EQ(polylines().size(), 1u);
    EXPECT_EQ(memberRecords(polylines()[0]).front(), d);
    std::vector<VrRecord*> crossings = list(object, VR_CROSSOVER);
    ASSERT_EQ(crossings.size(), 1u);
    const VrCrossoverPart& x = crossings[0]->crossover;
    EXPECT_EQ(x.link1, piece) << "the piece the node holds, owned by the desegvec alone";
    EXPECT_EQ(x.link2, b);
    VrRecord* n1 = x.intvec->line.start;
    EXPECT_EQ(d->line.end, n1);
    EXPECT_EQ(piece->line.end, n1);
    EXPECT_EQ(piece->line.piece.owners[0], d);
    EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
    /* normalisation deletes the piece: the crossover and the node take the desegvec, now a
     * straight record of its own */
    vrNormaliseObject();
    EXPECT_EQ(x.link1, d);
    EXPECT_EQ(n1->junction.refs[0], d);
    EXPECT_EQ(vrType(d), VR_INTVEC);
    std::vector<VrRecord*> left = list(object, VR_INTVEC);
    EXPECT_EQ(std::count(left.begin(), left.end(), piece), 0) << "the piece is gone";
    EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
}

TEST_F(VrMapPolyTest, PolylineMemberIsSplicedReversedAndDeleted) {
    /* a polyline from right to left, extended by a piece before its end */
    VrRecord* j0 = node(100, 100);
    VrRecord* j1 = node(150, 100);
    VrRecord* j2 = node(200, 100);
    VrRecord* j3 = node(250, 100);
    VrRecord* p = seg(j0, j1);
    VrRecord* q = seg(j1, j2);
    VrRecord* r = seg(j2, j3);
    VrRecord* members2[] = {r, q};
    uint32_t back2[] = {0, 0};
    VrRecord* inner = vrMakePolyline(members2, 2, back2, j3, j1, 40000, 0);
    EXPECT_EQ(inner->weight, 32767);
    VrRecord* members3[] = {p, inner};
    uint32_t flags3[] = {1, 0}; /* the inner polyline runs backwards along the new one */
    VrRecord* outer = vrMakePolyline(members3, 2, flags3, j0, j3, 90, 0);
    std::vector<VrRecord*> polys = polylines();
    ASSERT_EQ(polys, std::vector<VrRecord*>{outer}) << "the absorbed polyline is deleted";
    auto m = members(outer);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], (std::pair<VrRecord*, uint32_t>{p, 1}));
    EXPECT_EQ(m[1], (std::pair<VrRecord*, uint32_t>{q, 1}));
    EXPECT_EQ(m[2], (std::pair<VrRecord*, uint32_t>{r, 1}));
    for (VrRecord* x : {p, q, r})
        EXPECT_EQ(x->line.polyline, outer);
    VrPoint s = vrStartPoint(outer), e = vrEndPoint(outer);
    EXPECT_EQ(s.x, 100);
    EXPECT_EQ(e.x, 250);
    EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
}

TEST_F(VrMapPolyTest, StubNearerThanTheHeldEndIsTakenFirst) {
    /* in spatial mode, the nearer piece lies wholly between the free end and the farther one */
    VrRecord* r = seg(blob(100, 100), blob(200, 100));
    VrRecord* far = seg(blob(206, 100), blob(300, 100));
    VrRecord* stub = seg(blob(201, 100), blob(204, 100));
    EXPECT_EQ(vrIsStub(stub, 1, far, 1, vrEndPoint(r)), 1);
    EXPECT_EQ(vrIsStub(far, 1, stub, 1, vrEndPoint(r)), 0);
    VrRecord* curve = V_Create_record(VR_CURVE);
    curve->weight = 11;
    curve->line.pix = stub->line.pix;
    EXPECT_EQ(vrIsStub(curve, 1, far, 1, vrEndPoint(r)), 0) << "a curve above weight 10";
    curve->weight = 10;
    EXPECT_EQ(vrIsStub(curve, 1, far, 1, vrEndPoint(r)), 1);
    V_Free_record(curve);
}

/* ---- junction simplification ---- */

TEST_F(VrMapPolyTest, WeightLimitTables) {
    struct Case {
        double cosine;
        int32_t weight;
        int32_t parallel;
    } cases[] = {
        {-1.0, 17, 1},     {-1.0, 0, 1},      {0.609, 18, 0},
        {0.61, 18, 1},     {0.9969, 1500, 0}, {0.997, 1500, 1},
        {0.9969, 1499, 1}, {0.997, 32767, 1}, {0.9939, 1499, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cosine << " at " << c.weight);
        EXPECT_EQ(vrArmsParallel(c.cosine, c.weight), c.parallel);
    }
    EXPECT_EQ(vrAwayCosineLimit(5), -0.15);
    EXPECT_EQ(vrAwayCosineLimit(6), -0.5);
    EXPECT_EQ(vrAwayCosineLimit(12), -0.5);
    EXPECT_EQ(vrAwayCosineLimit(13), -0.65);
}

TEST_F(VrMapPolyTest, LadderRungBetweenTwoThreeWayBlobsIsRemoved) {
    struct Case {
        const char* name;
        int32_t rungLength;
        int32_t armDx, armDy; /* the arms leave each blob at (+-dx, +-dy), away from the rung */
        bool rung;
    } cases[] = {
        {"X split by thinning", 2, 30, 30, true},
        {"shallow X, long rung, near-parallel arms", 30, 100, 4, true},
        {"H: rails across a long rung", 30, 0, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        VrRecord* s = blob(200, 200);
        VrRecord* e = blob(200 + c.rungLength, 200);
        VrRecord* rung = seg(s, e);
        std::vector<VrRecord*> arms;
        for (int32_t dy : {-c.armDy, c.armDy}) {
            arms.push_back(seg(s, node(200 - c.armDx, 200 + dy)));
            arms.push_back(seg(e, node(200 + c.rungLength + c.armDx, 200 + dy)));
        }
        EXPECT_EQ(vrIsLadderRung(rung), c.rung);
        vrSimplifyJunctions(1u << VR_INTVEC | 1u << VR_CURVE, VR_ANGLE_30, VR_ANGLE_20);
        std::vector<VrRecord*> blobs = list(object, VR_BLOB);
        if (!c.rung) {
            EXPECT_EQ(blobs.size(), 2u);
            EXPECT_EQ(list(object, VR_INTVEC).size(), 5u);
            continue;
        }
        ASSERT_EQ(blobs, std::vector<VrRecord*>{s});
        EXPECT_EQ(s->junction.count, 4);
        EXPECT_EQ(list(object, VR_INTVEC).size(), 4u) << "the rung is gone";
        for (VrRecord* a : arms)
            EXPECT_EQ(a->line.start, s);
        EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
    }
}

TEST_F(VrMapPolyTest, FourWayBlobPairsItsArms) {
    /* a plus of four straight arms; the variants change one thing each */
    enum Variant { PLAIN, ONE_ATTRIBUTE, TWO_ATTRIBUTES, CLOSED_ARM, SPREAD_ENDS, OFFSET };
    struct Case {
        const char* name;
        Variant v;
        bool paired;
    } cases[] = {
        {"two straight through-lines", PLAIN, true},
        {"one attribute record", ONE_ATTRIBUTE, true},
        {"two attribute records: left alone", TWO_ATTRIBUTES, false},
        {"a closed arm: no partners", CLOSED_ARM, false},
        {"arms ending apart around the centre", SPREAD_ENDS, true},
        {"horizontal arms straight but offset: only the vertical pair", OFFSET, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        VrRecord* g = blob(100, 100);
        int32_t d = c.v == SPREAD_ENDS || c.v == OFFSET ? 2 : 0;
        int32_t offset = c.v == OFFSET ? 12 : 0; /* a joint fit misses by far more than 2 pixels */
        VrRecord* left = seg(node(40, 100), {40, 100}, g, {100 - d, 100});
        VrRecord* right =
            seg(g, {100 + d, 100 + offset}, node(160, 100 + offset), {160, 100 + offset});
        /* the closed variant has a loop in place of the vertical pair, referenced twice */
        VrRecord* up = nullptr;
        VrRecord* down = nullptr;
        if (c.v == CLOSED_ARM) {
            up = seg(g, {100, 100}, g, {100, 100});
            up->line.pix.x2 = 130;
        } else {
            up = seg(node(100, 40), {100, 40}, g, {100, 100 - d});
            down = seg(g, {100, 100 + d}, node(100, 160), {100, 160});
        }
        if (c.v == ONE_ATTRIBUTE || c.v == TWO_ATTRIBUTES) g->junction.attrs = attribute();
        if (c.v == TWO_ATTRIBUTES) g->junction.attrs->next = attribute();
        ASSERT_EQ(g->junction.count, 4);
        vrSimplifyJunctions(1u << VR_INTVEC | 1u << VR_CURVE, VR_ANGLE_30, VR_ANGLE_20);
        if (!c.paired) {
            for (VrRecord* r : {left, right, up, down})
                EXPECT_TRUE(!r || (!r->line.startPartner && !r->line.endPartner));
            continue;
        }
        EXPECT_EQ(partnerAt(left, g), c.v == OFFSET ? nullptr : right);
        EXPECT_EQ(partnerAt(right, g), c.v == OFFSET ? nullptr : left);
        EXPECT_EQ(partnerAt(up, g), down);
        EXPECT_EQ(partnerAt(down, g), up);
        if (c.v == OFFSET) continue;
        /* the polyline passes then go straight across */
        vrMapDesegPolylines(0, 3, VR_ANGLE_30, VR_ANGLE_20, &kCurveLinePass);
        ASSERT_NE(left->line.polyline, nullptr);
        EXPECT_EQ(left->line.polyline, right->line.polyline);
        ASSERT_NE(up->line.polyline, nullptr);
        EXPECT_EQ(up->line.polyline, down->line.polyline);
        EXPECT_NE(left->line.polyline, up->line.polyline);
        EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
    }
}

/* A crossing of a 5-pixel line and a 2-pixel line with a short piece from a free end into its
 * blob, the spur an unsteady scan's ragged edge leaves.  Within half the widest line and 2
 * pixels of the centre it goes, with its free end, and the crossing pairs its four arms; one
 * reaching further is a branch of its own and stays. */
TEST_F(VrMapPolyTest, AStubAtACrossingGoesAndTheCrossingPairs) {
    struct Case {
        const char* name;
        VrPoint tip;
        bool gone;
    } cases[] = {
        {"4.2 pixels out: a stub", {103, 97}, true},
        {"5 pixels out, past the reach of 4.5", {100, 95}, false},
        {"4.0 pixels out along the thin line", {100, 96}, true},
        {"7.1 pixels out: a branch", {105, 95}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        VrRecord* g = blob(100, 100);
        VrRecord* left = seg(node(40, 100), {40, 100}, g, {98, 100}, 25);
        VrRecord* right = seg(g, {102, 100}, node(160, 100), {160, 100}, 25);
        VrRecord* up = seg(node(100, 40), {100, 40}, g, {100, 98});
        VrRecord* down = seg(g, {100, 102}, node(100, 160), {100, 160});
        VrRecord* end = node(c.tip.x, c.tip.y);
        VrRecord* stub = seg(end, c.tip, g, {100, 100});
        vrSimplifyJunctions(1u << VR_INTVEC | 1u << VR_CURVE, VR_ANGLE_30, VR_ANGLE_20);
        std::vector<VrRecord*> lines = list(V_Get_current_object(), VR_INTVEC);
        std::vector<VrRecord*> nodes = list(V_Get_current_object(), VR_NODE);
        EXPECT_EQ(std::find(lines.begin(), lines.end(), stub) == lines.end(), c.gone);
        EXPECT_EQ(std::find(nodes.begin(), nodes.end(), end) == nodes.end(), c.gone);
        EXPECT_EQ(g->junction.count, c.gone ? 4 : 5);
        EXPECT_EQ(partnerAt(left, g), c.gone ? right : nullptr);
        EXPECT_EQ(partnerAt(up, g), c.gone ? down : nullptr);
        EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
    }
}

TEST_F(VrMapPolyTest, PairingByOneCollinearPairOrByTheContinuationSearch) {
    struct Case {
        const char* name;
        std::initializer_list<double> degrees;
        uint16_t candidates; /* types the continuation search reads */
        std::vector<std::pair<int, int>> pairs;
    } cases[] = {
        {"one collinear pair, confirmed opposite", {0, 180, 270, 45}, kPieces, {{0, 1}}},
        {"no collinear pair: the straightest mutual continuation only",
         {0, 150, 270, 60},
         kPieces,
         {{0, 1}}},
        {"no continuation found: both opposite pairs", {0, 150, 270, 60}, 0, {{0, 1}, {2, 3}}},
        {"two collinear pairs", {0, 180, 270, 90}, kPieces, {{0, 1}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        VrRecord* g = blob(200, 200);
        std::vector<VrRecord*> arms = star(g, c.degrees);
        Set_locational_types(c.candidates);
        Get_index_in_4_junc(g, VR_ANGLE_30, VR_ANGLE_20);
        std::vector<VrRecord*> want(4, nullptr);
        for (auto [i, j] : c.pairs) {
            want[i] = arms[j];
            want[j] = arms[i];
        }
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(arms[i]->line.endPartner, want[i]) << "arm " << i;
    }
}

TEST_F(VrMapPolyTest, PairingWithAnArmOutsideTheBlobIsInternalError63) {
    /* a partner link onto a record the blob does not hold: the arm set is inconsistent */
    VrRecord* g = blob(200, 200);
    std::vector<VrRecord*> arms = star(g, {0, 150, 270, 60});
    VrRecord* stranger = bare(VR_INTVEC, node(300, 300), g);
    V_Link_record(stranger);
    arms[0]->line.endPartner = stranger;
    Set_locational_types(kPieces);
    EXPECT_VR_FAILURE(Get_index_in_4_junc(g, VR_ANGLE_30, VR_ANGLE_20), VR_ERR_INTERNAL);
    EXPECT_NE(logText().find("Get_index_in_4_junc : Internal Error 63"), std::string::npos);
}

TEST_F(VrMapPolyTest, OppositeArmIsTheOneTheOtherTwoFlank) {
    /* a skewed crossing with spread ends: arm ends at their own points around the blob */
    VrRecord* g = blob(100, 100);
    VrRecord* a = seg(node(40, 90), {40, 90}, g, {98, 99});
    VrRecord* b = seg(g, {102, 101}, node(160, 110), {160, 110});
    VrRecord* c = seg(node(90, 40), {90, 40}, g, {99, 98});
    VrRecord* d = seg(g, {101, 102}, node(110, 160), {110, 160});
    struct Case {
        VrRecord* arm;
        VrRecord* opposite;
    } cases[] = {{a, b}, {b, a}, {c, d}, {d, c}};
    for (const Case& k : cases) {
        VrRecord* o = nullptr;
        int32_t side = -1;
        int32_t armSide = k.arm->line.start == g ? 1 : 0;
        ASSERT_EQ(vrOppositeArm(g, k.arm, armSide, &o, &side), 1);
        EXPECT_EQ(o, k.opposite);
        EXPECT_EQ(side, k.opposite->line.start == g ? 1 : 0);
    }
    /* all arms ending at one point: nothing lies strictly on either side */
    VrRecord* h = blob(300, 300);
    VrRecord* e = seg(node(240, 300), h);
    seg(h, node(360, 300));
    seg(node(300, 240), h);
    seg(h, node(300, 360));
    VrRecord* o = nullptr;
    int32_t side = -1;
    EXPECT_EQ(vrOppositeArm(h, e, 0, &o, &side), 0);
    /* a consumed arm stands for its only owner; a second owner fails the test */
    VrRecord* owned = owner(VR_DESEGVEC, a->line.start, g, {a});
    owned->line.pix = a->line.pix;
    ASSERT_EQ(vrOppositeArm(g, b, 1, &o, &side), 1);
    EXPECT_EQ(o, owned);
    VrRecord* second = owner(VR_DESEGVEC, a->line.start, g, {a});
    (void)second;
    EXPECT_EQ(vrOppositeArm(g, b, 1, &o, &side), 0);
}

} // namespace
