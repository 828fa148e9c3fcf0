/* Line desegmentation: seeds, chain growth, the continuation tests, fusing and purging. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vrcadds.h"
#include "vrmapds.h"
#include "vrmappoly.h"
#include "vrdeseg.h"
#include "vrspatialtest.h"
#include "vrstate.h"

namespace {

// The helpers set a record's junctions and its point sums separately, so a test can move an end
// point while the sums still describe a straight line, or the other way round. Nodes or blobs come
// first, then pieces between them, then either the whole pass or one of its steps is run on the
// result.
class VrDesegTest : public VrSpatialTest {
  protected:
    // Some tests below change the fit limit with vrSetDesegFitLimit. Setting it here puts it back
    // to one pixel before each test and after each fresh(), so no case inherits the limit of the
    // one before.
    void SetUp() override {
        VrSpatialTest::SetUp();
        vrSetDesegFitLimit(VR_DESEG_FIT_ONE_PIXEL);
    }

    /* Sums of the points from a to b, the last one left out (the next piece has it). */
    static void addSegment(regres* acc, VrPoint a, VrPoint b) {
        // One point per step along the longer axis: (100, 100) to (130, 100) gives n = 30 and the
        // points x = 100 to 129. Two equal points give n = 0, so the loop body with its division
        // by n is not reached.
        int32_t n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int32_t i = 0; i < n; i++)
            vrRegresAddPoint(acc, static_cast<uint16_t>(a.x + (b.x - a.x) * i / n),
                             static_cast<uint16_t>(a.y + (b.y - a.y) * i / n));
    }

    /* A linked intvec between two junctions with the sums of its own points (or of the points
     * given), weight and middle point and direction from them, 2 pixels wide. */
    static VrRecord* piece(VrRecord* a, VrRecord* b, std::vector<VrPoint> points = {}) {
        // A width of 10 stands for the 2 pixels named above, which is the divisor in the ratio
        // tests: 30 points over 2 pixels are a ratio of 15.
        VrRecord* r = link(VR_INTVEC, a, b);
        r->width = 10;
        regres* acc = r->line.piece.acc;
        vrRegresClear(acc);
        // Without a list the points follow the straight line between the two junctions. With a
        // list the sums are the list's alone and need not agree with the junctions, which lets a
        // test choose fit and end points independently.
        if (points.empty())
            addSegment(acc, {a->junction.cx, a->junction.cy}, {b->junction.cx, b->junction.cy});
        for (VrPoint p : points)
            vrRegresAddPoint(acc, static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y));
        r->weight = static_cast<uint16_t>(acc->n);
        // The middle point and direction are taken from the fit of the record's own sums, so they
        // must be computed after the last point is added. Points added later would leave cx, cy
        // and dir out of step with acc.
        VrLineFit fit{};
        vrRegresFitLine(acc, 0, &fit);
        r->line.piece.cx = fit.x;
        r->line.piece.cy = fit.y;
        r->line.piece.dir.dx = fit.dx;
        r->line.piece.dir.dy = fit.dy;
        return r;
    }

    /* Pieces joining the junctions in order. */
    static std::vector<VrRecord*> run(const std::vector<VrRecord*>& junctions) {
        // Neighbouring pieces share the junction record itself, not just its position, so they
        // count as joined. N junctions give N - 1 pieces, each running from the earlier junction
        // to the later one; the growth test relies on that direction.
        std::vector<VrRecord*> out;
        for (size_t i = 1; i < junctions.size(); i++)
            out.push_back(piece(junctions[i - 1], junctions[i]));
        return out;
    }

    /* Nodes along y at the x positions. */
    static std::vector<VrRecord*> nodesAt(std::initializer_list<int32_t> xs, int32_t y = 100) {
        std::vector<VrRecord*> out;
        for (int32_t x : xs)
            out.push_back(node(x, y));
        return out;
    }

    /* A new empty database for the next case of a table. */
    void fresh() {
        // Both calls are virtual, so in a derived fixture its own database handle and parameters
        // are rebuilt too. Record pointers taken before the call must not be used after it.
        TearDown();
        SetUp();
    }

    // Looks in the current object alone. Tests that spread records over several objects count
    // through the database chain instead.
    static std::vector<VrRecord*> desegvecs() { return list(V_Get_current_object(), VR_DESEGVEC); }

    /* Points at y - 1 and y + 1 for x in [x0, x1]: every one a pixel off the line y. */
    static std::vector<VrPoint> band(int32_t x0, int32_t x1, int32_t y = 100) {
        // Two points per column, so band(130, 139) holds 20 points. They lie evenly about y, which
        // keeps the fitted line exactly on y while each point stays one pixel away from it.
        std::vector<VrPoint> out;
        for (int32_t x = x0; x <= x1; x++) {
            out.push_back({x, y - 1});
            out.push_back({x, y + 1});
        }
        return out;
    }
    static std::vector<VrPoint> onLine(int32_t x0, int32_t x1, int32_t y = 100) {
        std::vector<VrPoint> out;
        for (int32_t x = x0; x <= x1; x++)
            out.push_back({x, y});
        return out;
    }

    /* A chain grown from nothing but the seed (no neighbours yet). */
    static DesegChain seedChain(VrRecord* seed) {
        DesegChain chain;
        vrGrowLineChain(seed, 0, &chain);
        return chain;
    }
};

// A chain needs at least three members to become a desegvec; with two pieces nothing is made and
// the pieces stay free. When one is made, it must take over the members' ends, width, points and
// direction.
TEST_F(VrDesegTest, ThreeCollinearPiecesMakeOneDesegvecTwoMakeNone) {
    struct Case {
        const char* name;
        std::initializer_list<int32_t> xs;
        size_t desegvecs;
    } cases[] = {
        {"two pieces", {100, 130, 160}, 0},
        {"three pieces", {100, 130, 160, 190}, 1},
        {"five pieces", {100, 120, 140, 160, 180, 200}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        std::vector<VrRecord*> j = nodesAt(c.xs);
        std::vector<VrRecord*> pieces = run(j);
        // The arguments that vary in these tests are the third (0 keeps to pieces that share a
        // junction, a positive reach bridges gaps), the fourth (least chain ratio), the fifth
        // (least seed ratio) and the sixth (MAP mode).
        vrDesegVectors(VR_INTVEC, 6, 0, 2, 1, 0);
        std::vector<VrRecord*> d = desegvecs();
        ASSERT_EQ(d.size(), c.desegvecs);
        for (VrRecord* p : pieces) {
            // Either every piece names the new desegvec in its first owner slot and counts as
            // consumed, or none does. A dropped chain must leave no owner behind.
            EXPECT_EQ(p->line.piece.owners[0], d.empty() ? nullptr : d[0]);
            EXPECT_EQ(vrIsConsumed(p), !d.empty());
        }
        if (d.empty()) continue;
        /* it runs from the first junction to the last, whichever piece seeded it */
        VrPoint s = vrStartPoint(d[0]), e = vrEndPoint(d[0]);
        // Which end is the start depends on the seed and the way the chain grew, so the ends are
        // sorted by x before they are compared. The junction check below accepts both orders for
        // the same reason.
        std::vector<VrPoint> ends{s, e};
        std::sort(ends.begin(), ends.end(), [](VrPoint a, VrPoint b) { return a.x < b.x; });
        EXPECT_EQ(ends[0].x, j.front()->junction.cx);
        EXPECT_EQ(ends[1].x, j.back()->junction.cx);
        EXPECT_TRUE((d[0]->line.start == j.front() && d[0]->line.end == j.back()) ||
                    (d[0]->line.start == j.back() && d[0]->line.end == j.front()));
        EXPECT_EQ(d[0]->width, 10);
        // Each piece leaves out its last point, so no point is counted twice and the total is a
        // plain sum: three pieces of 30 points give 90.
        uint32_t n = 0;
        for (VrRecord* p : pieces)
            n += p->line.piece.acc->n;
        EXPECT_EQ(d[0]->weight, n);
        EXPECT_EQ(d[0]->line.piece.acc->n, n);
        EXPECT_EQ(d[0]->line.piece.dir.dy, 0);
        EXPECT_EQ(d[0]->line.piece.cy, 100);
        // The mask looks at four bits: 0x0400 and 0x0001 must be set, 0x0800 and 0x0002 must be
        // clear. The same pattern is expected of all members, whatever their place in the chain.
        for (VrRecord* p : pieces)
            EXPECT_EQ(p->kind & 0x0C03, 0x0401) << "first member mark and consumption";
    }
}

// Each of the three pieces touches at least one of the two blobs, so once both hold 50 references
// no piece is left to seed a chain. With 49 the seed is accepted and the usual desegvec appears.
TEST_F(VrDesegTest, SeedsOnlyBetweenBlobsOfFewerThanFiftyReferences) {
    for (int32_t refs : {49, 50}) {
        SCOPED_TRACE(refs);
        fresh();
        VrRecord* j0 = node(100, 100);
        VrRecord* j1 = blob(130, 100);
        VrRecord* j2 = blob(160, 100);
        VrRecord* j3 = node(190, 100);
        run({j0, j1, j2, j3});
        /* fill both blobs up with references to a record that meets neither */
        VrRecord* other = bare(VR_INTVEC, j0, j3);
        // The run has already given each blob two references, so the loop adds 47 or 48 more to
        // reach the count under test exactly.
        for (VrRecord* b : {j1, j2})
            while (b->junction.count < refs)
                V_Add_topo_ref(b, other);
        vrDesegVectors(VR_INTVEC, 6, 0, 2, 1, 0);
        EXPECT_EQ(desegvecs().size(), refs < 50 ? 1u : 0u);
        V_Free_record(other);
    }
}

// Three collinear pieces would normally merge, so what stops them here is that the chain returns
// to the junction record it began with.
TEST_F(VrDesegTest, ClosedRunAndShortChainsAreLeftAlone) {
    /* the last piece ends at the first junction record: the chain is closed */
    VrRecord* j0 = node(100, 100);
    VrRecord* j1 = node(130, 100);
    VrRecord* j2 = node(160, 100);
    std::vector<VrRecord*> pieces = run({j0, j1, j2});
    VrRecord* last = piece(j2, j0, onLine(160, 190));
    // The record j0 lies at x = 100, but the pixel end is moved to 190 so that the piece continues
    // the line to the right. Left at 100, the far end would fall behind the chain and the piece
    // would be turned down by geometry before closure mattered.
    last->line.pix.x2 = 190;
    pieces.push_back(last);
    vrDesegVectors(VR_INTVEC, 6, 0, 2, 1, 0);
    EXPECT_TRUE(desegvecs().empty());
    // A chain that is given up must not mark its pieces, or they would look used to whatever reads
    // those bits next.
    for (VrRecord* p : pieces)
        EXPECT_EQ(p->kind & 0x0FFF, 0) << "no mark on a dropped chain";

    /* chain ratio: 91 points, 2 pixels wide is a ratio of 45 */
    vrDesegVectors(VR_INTVEC, 6, 0, 46, 1, 0);
    EXPECT_TRUE(desegvecs().empty());
}

// Both limits are inclusive and are tried one step to either side. The chain holds 91 points over
// 2 pixels, 45.5, so 45 passes and 46 does not. The longest single piece has 31 points, 15.5, so a
// seed ratio of 15 passes and 16 leaves no seed.
TEST_F(VrDesegTest, ChainRatioAndSeedRatioGateThePass) {
    struct Case {
        int32_t chainRatio, seedRatio;
        size_t desegvecs;
    } cases[] = {
        {45, 1, 1}, /* 91 points over 2 pixels: 45 */
        {46, 1, 0},
        {2, 15, 1}, /* each piece 30 points over 2 pixels: 15 */
        {2, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chainRatio << " " << c.seedRatio);
        fresh();
        run(nodesAt({100, 130, 160, 191})); /* 30, 30 and 31 points */
        vrDesegVectors(VR_INTVEC, 6, 0, c.chainRatio, c.seedRatio, 0);
        EXPECT_EQ(desegvecs().size(), c.desegvecs);
    }
}

// Calls the continuation test directly on a chain holding just the seed. Along the chain the
// candidate's far end must lie beyond P, by one pixel at least; across it, less than 50 pixels
// away; and its near end must lie at the junction.
TEST_F(VrDesegTest, ContinuationGeometryTests) {
    /* seed from (130, 100) to (140, 100): P = (140, 100), Q = (130, 100); the candidate's sums
     * continue the line exactly, so only its end points decide */
    struct Case {
        const char* name;
        VrPoint nearEnd, farEnd;
        bool attached;
        int32_t found;
    } cases[] = {
        {"far end projects onto P", {140, 100}, {140, 101}, true, 0},
        {"one pixel beyond P", {140, 100}, {141, 101}, true, 1},
        {"offset exactly 50 pixels", {140, 100}, {145, 150}, true, 0},
        {"offset 49 pixels", {140, 100}, {145, 149}, true, 1},
        {"behind the chain", {140, 100}, {120, 100}, true, 0},
        {"not attached at its near end", {140, 100}, {160, 100}, false, 0},
        {"attached", {140, 100}, {160, 100}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        VrRecord* q = node(130, 100);
        VrRecord* p = blob(140, 100);
        VrRecord* seed = piece(q, p);
        VrRecord* far = node(c.farEnd.x, c.farEnd.y);
        /* from the junction to far; unattached, its points are the other way round, so that
         * its near end lies at the far junction */
        VrRecord* cand = piece(p, far, onLine(141, 160));
        // The pixel ends are overwritten after the piece is built. In the unattached case they are
        // swapped: the end linked to the junction at 140 then has its pixel at 160, and the
        // candidate no longer begins where the chain stops.
        VrPoint s = c.attached ? c.nearEnd : c.farEnd, e = c.attached ? c.farEnd : c.nearEnd;
        cand->line.pix = VrPixelEnds{static_cast<uint16_t>(s.x), static_cast<uint16_t>(s.y),
                                     static_cast<uint16_t>(e.x), static_cast<uint16_t>(e.y)};
        // Tests that call the growth or continuation step themselves set the locational types
        // first. Calls of vrDesegVectors are made without this step.
        Set_locational_types(6);
        DesegChain chain{};
        // Growth fills in the chain, but it may already have taken the candidate. The fields below
        // are therefore set back to the seed's own values, both the count and the sums, ends and
        // direction in the head, so that the candidate is judged afresh.
        vrGrowLineChain(seed, 0, &chain);
        chain.count = 1; /* weigh the candidate against the bare seed */
        chain.startCount = 1;
        chain.sums = *seed->line.piece.acc;
        chain.head.line.pix = seed->line.pix;
        chain.head.line.start = q;
        chain.head.line.end = p;
        chain.head.line.piece.cx = seed->line.piece.cx;
        chain.head.line.piece.cy = seed->line.piece.cy;
        chain.head.line.piece.dir = seed->line.piece.dir;
        VrLineCandidate out{};
        // The out record is read only when something was found. Its sums are those of chain and
        // candidate together: 10 seed points plus 20 give 30.
        EXPECT_EQ(vrFindLineContinuation(&chain, 0, 0, seed, &out), c.found);
        if (c.found) {
            EXPECT_EQ(out.record, cand);
            EXPECT_EQ(out.nearPoint.x, 140);
            EXPECT_EQ(out.sums.n, seed->line.piece.acc->n + 20);
        }
    }
}

// A candidate may equal the fit limit, but to replace one already chosen it must be strictly
// better. Three pieces meet at p: the seed and two candidates, the shorter one created first.
TEST_F(VrDesegTest, ResidualAtTheThresholdWinsOnlyWhenFirst) {
    /* seed and candidates hold points a pixel either side of y = 100: merged, every point
     * lies exactly one pixel off the fitted line, a residual of 256 */
    struct Case {
        const char* name;
        int16_t limit;
        bool secondOnLine; /* the second candidate's points lie on y = 100 */
        int32_t winner;    /* 0 none, 1 the first candidate, 2 the second */
    } cases[] = {
        {"residual 256 first is taken, a longer one at 256 never replaces it", 256, false, 1},
        {"a better fit replaces it", 256, true, 2},
        {"threshold 0 takes nothing off the line", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        vrSetDesegFitLimit(c.limit);
        VrRecord* q = node(130, 100);
        VrRecord* p = blob(140, 100);
        VrRecord* seed = piece(q, p, band(130, 139));
        VrRecord* first = piece(p, node(150, 100), band(140, 149));
        // On the line, the second candidate brings 30 exact points to the seed's 20 that are a
        // pixel off. The mean square is 20 / 50 = 0.4 pixel, about 102 on the scale where one
        // pixel is 256, so it beats the first candidate's 256.
        VrRecord* second =
            piece(p, node(170, 100), c.secondOnLine ? onLine(140, 169) : band(140, 169));
        Set_locational_types(6);
        DesegChain chain{};
        vrGrowLineChain(seed, 0, &chain);
        // Neither candidate has a further piece at its far node, so the chain is the seed plus at
        // most one member.
        ASSERT_EQ(chain.count, 1 + (c.winner != 0));
        if (c.winner) {
            EXPECT_EQ(chain.members[1], c.winner == 1 ? first : second);
        }
        // Repeats the merge outside the growth code and asks for the residual, to show that the
        // accepted candidate really sits on the limit of 256 and not just under it.
        if (c.winner == 1) {
            regres merged;
            vrRegresAdd(seed->line.piece.acc, first->line.piece.acc, &merged);
            VrLineFit fit;
            EXPECT_EQ(vrRegresFitLine(&merged, VR_FIT_ERROR, &fit), 256);
        }
    }
}

// With a limit of 0 an exact fit still passes, since its residual is 0. Both candidates tie at
// that score, and a tie keeps the one met first, even though the other is longer.
TEST_F(VrDesegTest, FitThresholdZeroKeepsTheFirstExactCandidate) {
    vrSetDesegFitLimit(0);
    VrRecord* q = node(130, 100);
    VrRecord* p = blob(140, 100);
    VrRecord* seed = piece(q, p);
    VrRecord* first = piece(p, node(150, 100));
    piece(p, node(170, 100), onLine(140, 169)); /* longer, equally exact: scores are all 0 */
    Set_locational_types(6);
    DesegChain chain;
    vrGrowLineChain(seed, 0, &chain);
    ASSERT_GE(chain.count, 2);
    EXPECT_EQ(chain.members[1], first);
}

// The limit of 100 covers the whole chain, seed included. The start side is grown first and may
// use it all up, leaving the end side nothing.
TEST_F(VrDesegTest, GrowthStopsAtOneHundredMembers) {
    std::vector<VrRecord*> j;
    // 131 junctions give 130 pieces, more than one chain can hold, so growth is stopped by the
    // limit and not by running out of pieces in the first case.
    for (int32_t i = 0; i <= 130; i++)
        j.push_back(node(100 + 10 * i, 100));
    std::vector<VrRecord*> pieces = run(j);
    Set_locational_types(6);
    struct Case {
        int32_t seed, count, startCount;
    } cases[] = {
        {110, 100, 100}, /* the start side fills the chain: the end side is not grown */
        {60, 100, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        DesegChain chain;
        // From piece 110 the start side takes pieces 110 down to 11, which is 100 members. From
        // piece 60 it reaches piece 0 with 61 members, and the end side adds the 39 pieces 61 to
        // 99.
        vrGrowLineChain(pieces[c.seed], 0, &chain);
        EXPECT_EQ(chain.count, c.count);
        EXPECT_EQ(chain.startCount, c.startCount);
        // The member array is in two parts. Up to startCount it runs from the seed backwards, and
        // from there it runs forwards beginning with the piece after the seed. Code that walks the
        // chain end to end has to reverse the first part.
        for (int32_t i = 0; i < chain.startCount; i++)
            EXPECT_EQ(chain.members[i], pieces[c.seed - i]);
        for (int32_t i = chain.startCount; i < chain.count; i++)
            EXPECT_EQ(chain.members[i], pieces[c.seed + 1 + i - chain.startCount]);
        // Every piece of the run was linked left to right, so all have the same sense along the
        // chain, including those found while growing towards the start.
        for (int32_t i = 0; i < chain.count; i++)
            EXPECT_EQ(chain.forward[i], 1u);
    }
}

// In MAP mode a run whose joints hold nothing but its own pieces is not turned into a desegvec.
// Its pieces get the tried mark alone, with no consumption bit and no owner.
TEST_F(VrDesegTest, MapModePlainChainIsMarkedTried) {
    std::vector<VrRecord*> pieces = run(nodesAt({100, 130, 160, 190}));
    vrDesegVectors(VR_INTVEC, 2, 0, 2, 1, 1);
    EXPECT_TRUE(desegvecs().empty());
    for (VrRecord* r : pieces)
        EXPECT_EQ(r->kind & 0x0FFF, VR_DESEG_TRIED);
    /* the CAD mode merges the same run */
    V_Clear_work_bits(vrTypeBit(VR_INTVEC));
    vrDesegVectors(VR_INTVEC, 2, 0, 2, 1, 0);
    EXPECT_EQ(desegvecs().size(), 1u);
}

/* A rail with a rung hanging from every inner joint, so that its blobs hold three references
 * and the plain-chain rule does not apply.  Bowed by 3 pixels over 150, its pieces fit one
 * line within the threshold's mean square pixel, and the CAD pass makes that line; a MAP pass
 * keeps every joint within a pixel of a line it makes, so no line runs across the bow. */
TEST_F(VrDesegTest, MapModeKeepsEveryJointOfARailNearItsLine) {
    struct Case {
        const char* name;
        std::vector<int32_t> ys; /* of the joints at x = 100, 130, ..., 250 */
        int32_t mapMode;
        bool whole; /* one desegvec from the first joint to the last */
    } cases[] = {
        {"straight rail, MAP", {100, 100, 100, 100, 100, 100}, 1, true},
        {"bowed rail, CAD", {103, 101, 100, 100, 101, 103}, 0, true},
        {"bowed rail, MAP", {103, 101, 100, 100, 101, 103}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        std::vector<VrRecord*> joints;
        for (size_t i = 0; i < c.ys.size(); i++) {
            int32_t x = 100 + 30 * static_cast<int32_t>(i);
            bool inner = i > 0 && i + 1 < c.ys.size();
            joints.push_back(inner ? blob(x, c.ys[i]) : node(x, c.ys[i]));
            // The rung is built before the rail, so it is the first reference in its blob. It
            // stands at a right angle to the rail, and growth has to pass over it to find the next
            // rail piece.
            if (inner) piece(joints.back(), node(x, c.ys[i] + 30));
        }
        run(joints);
        vrDesegVectors(VR_INTVEC, 2, 0, 2, 1, c.mapMode);
        std::vector<VrRecord*> d = desegvecs();
        // One desegvec alone is not enough to count as whole, because a shorter line over part of
        // the rail would also be one. Its ends must be the outer joints, in either order.
        bool whole = d.size() == 1 &&
                     ((d[0]->line.start == joints.front() && d[0]->line.end == joints.back()) ||
                      (d[0]->line.start == joints.back() && d[0]->line.end == joints.front()));
        EXPECT_EQ(whole, c.whole);
        if (!c.mapMode) continue;
        for (VrRecord* r : d) {
            const VrPiecePart& l = r->line.piece;
            for (VrRecord* j : joints) {
                // Joints beyond the ends of a line are not its concern and are skipped. The
                // distance is squared, so the limit of 1.0 means one pixel. When the pass makes no
                // line at all, there is nothing to measure here.
                if (!point_within_line(j->junction.cx, j->junction.cy, r)) continue;
                EXPECT_LE(dist2_point_line(j->junction.cx, j->junction.cy, l.cx, l.cy, l.dir.dx,
                                           l.dir.dy),
                          1.0)
                    << j->junction.cx;
            }
        }
    }
}

// A piece may belong to more than one desegvec, but a candidate that already has three owners is
// refused. So is one whose owner has an end at the very junction where the chain would continue,
// even if that is its only owner.
TEST_F(VrDesegTest, OwnersRefuseACandidate) {
    struct Case {
        const char* name;
        int32_t owners;
        bool ownerEndsAtJunction;
        int32_t found;
    } cases[] = {
        {"two owners", 2, false, 1},
        {"three owners", 3, false, 0},
        {"an owner ending at the junction point", 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        VrRecord* q = node(130, 100);
        VrRecord* p = blob(140, 100);
        VrRecord* seed = piece(q, p);
        VrRecord* far = node(170, 100);
        VrRecord* cand = piece(p, far);
        VrRecord* elsewhere = node(500, 500);
        for (int32_t i = 0; i < c.owners; i++) {
            // The owners are bare records with no points of their own; the case depends on how
            // many there are and where they end. Far from the junction, at (500, 500), their start
            // cannot trigger the end-point rule.
            VrRecord* o = bare(VR_DESEGVEC, c.ownerEndsAtJunction ? p : elsewhere, far);
            V_Link_record(o);
            cand->line.piece.owners[i] = o;
        }
        Set_locational_types(6);
        DesegChain chain;
        vrGrowLineChain(seed, 0, &chain);
        EXPECT_EQ(chain.count, 1 + c.found);
    }
}

// When all owner slots of a member are taken, the new desegvec is still made and the other members
// name it, but the full list stays as it is.
TEST_F(VrDesegTest, AFullOwnerListTakesNoFurtherOwner) {
    std::vector<VrRecord*> pieces = run(nodesAt({100, 130, 160, 190}));
    VrRecord* full[VR_OWNER_SLOTS];
    for (int32_t i = 0; i < VR_OWNER_SLOTS; i++) {
        full[i] = bare(VR_DESEGVEC, node(900, 900), node(950, 900));
        V_Link_record(full[i]);
        pieces[0]->line.piece.owners[i] = full[i];
    }
    // A write one slot too far would land in this field, so its value is kept and compared after
    // the pass.
    VrRecord* listlink = pieces[0]->line.polyline; /* the field after the owner slots' part */
    vrDesegVectors(VR_INTVEC, 6, 0, 2, 1, 0);
    std::vector<VrRecord*> d;
    // The records that fill the slots are desegvecs in the same object, so they are taken out of
    // the list before the new one is counted.
    for (VrRecord* r : desegvecs())
        if (std::find(full, full + VR_OWNER_SLOTS, r) == full + VR_OWNER_SLOTS) d.push_back(r);
    ASSERT_EQ(d.size(), 1u);
    for (int32_t i = 0; i < VR_OWNER_SLOTS; i++)
        EXPECT_EQ(pieces[0]->line.piece.owners[i], full[i]);
    EXPECT_EQ(pieces[0]->line.polyline, listlink);
    EXPECT_EQ(pieces[1]->line.piece.owners[0], d[0]);
}

// The longer the chain, the smaller the angle allowed. Up to length 10 even a right angle passes;
// at 20 the limit lies between 0.9 and 1.1 degrees, and it is tighter at 40. From 41 on the
// outcome hangs on the last bit of a float, so a change in the order of the arithmetic or a move
// to double can flip these rows.
TEST(VrDirectionsParallel, LimitsByLengthInSinglePrecision) {
    struct Case {
        // Direction components are scaled so that 32767 is a whole unit: 45 degrees gives 32767 *
        // 0.7071, cut down to 23169 for each. The first two rows have a dot product of 0, a right
        // angle.
        int16_t dx1, dy1, dx2, dy2;
        uint32_t length;
        int32_t parallel;
    } cases[] = {
        {23169, 23169, -23169, 23169, 10, 1}, /* short chains: anything goes */
        {23169, 23169, -23169, 23169, 11, 0},
        {23169, 23169, 22802, 23530, 20, 1},   /* 0.9 degrees: cos 0.999877 */
        {23169, 23169, 22720, 23610, 20, 0},   /* 1.1 degrees: cos 0.999816 */
        {23169, 23169, 23068, 23270, 40, 1},   /* cos 0.9999906 */
        {23169, 23169, 23027, 23310, 40, 0},   /* cos 0.9999813 */
        {23169, 23169, 23165, 23173, 41, 1},   /* exactly 1.0 in single precision */
        {23169, 23169, 23149, 23189, 41, 0},   /* cos 0.9999996 */
        {23169, 23169, -23169, -23169, 41, 1}, /* opposite directions: 0.99999994 */
        {23169, 23169, 23169, 23169, 101, 0},  /* the same direction rounds below 1.0 */
        {23169, 23169, 23165, 23173, 101, 1},
        {32767, 0, 23149, 23189, 500, 1}, /* a component of 32767 passes whatever the rest */
        {23149, 23189, 0, 32767, 500, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx2 << "," << c.dy2 << " length " << c.length);
        EXPECT_EQ(vrDirectionsParallel(c.dx1, c.dy1, c.dx2, c.dy2, c.length), c.parallel);
    }
}

// The first record survives and takes over the second's points, far end and references; the second
// is only marked and given the first as its owner. Its removal is left to the purge.
TEST_F(VrDesegTest, CombineRecsFusesAtTheSharedJunction) {
    VrRecord* j0 = node(100, 100);
    VrRecord* j1 = blob(130, 100);
    VrRecord* j2 = node(160, 100);
    VrRecord* a = piece(j0, j1);
    // b holds the points x = 160 down to 131 and a holds 100 to 129, so together they have 60
    // points with none counted twice.
    VrRecord* b = piece(j2, j1); /* runs towards the junction */
    VrRecord* gone = bare(VR_DESEGVEC, j1, node(300, 100));
    V_Link_record(gone);
    VrRecord* kept = bare(VR_DESEGVEC, node(50, 50), node(60, 60));
    V_Link_record(kept);
    a->line.piece.owners[0] = gone; /* starts at the junction: dropped */
    a->line.piece.owners[1] = kept;
    // The tree is made current before the call because fusing moves an end of a and retires b, and
    // both changes have to reach the tree.
    QuadTree* tree = vrBuildCadQuadTree(0, 0, 400, 400);
    vrSetCurrentQuadTree(tree);
    uint32_t forward = 1;
    EXPECT_EQ(Combine_recs(a, b, j1, VR_COMBINE_LINE, &forward), 1);
    EXPECT_EQ(a->line.end, j2);
    EXPECT_EQ(vrEndPoint(a).x, 160);
    EXPECT_EQ(a->line.piece.acc->n, 60u);
    /* the fused record weighs its points, or a fused near-full arc reads as a small bulge */
    EXPECT_EQ(a->weight, 60);
    // gone starts at the junction that is being removed from the line, so it is dropped. kept
    // moves up into slot 0, since the owner list has no holes.
    EXPECT_EQ(a->line.piece.owners[0], kept);
    EXPECT_EQ(a->line.piece.owners[1], nullptr);
    // The far node now names a in place of b. At the old junction the reference to b is redirected
    // to a, not removed, so a appears there twice.
    EXPECT_EQ(refs(j2), (std::vector<VrRecord*>{a, nullptr}));
    EXPECT_EQ(refs(j1), (std::vector<VrRecord*>{a, a}));
    EXPECT_EQ(b->kind & 0x0FFF, 0x0411);
    EXPECT_EQ(b->line.piece.owners[0], a);
    EXPECT_EQ(a->line.piece.dir.dy, 0);
    /* the tree holds a at its new end and b nowhere */
    std::vector<VrRecord*> atEnd = drain(QT_Query(tree, 160, 100, 160, 100));
    EXPECT_NE(std::find(atEnd.begin(), atEnd.end(), a), atEnd.end());
    EXPECT_EQ(std::find(atEnd.begin(), atEnd.end(), b), atEnd.end());
    // The tree finds records by their end points. The fused line still runs over (130, 100) but no
    // longer ends there, so a query at that point must not return it.
    std::vector<VrRecord*> atOld = drain(QT_Query(tree, 130, 100, 130, 100));
    EXPECT_EQ(std::find(atOld.begin(), atOld.end(), a), atOld.end());

    // A mode that is neither line nor arc is an internal error, raised as a failure and not
    // returned as 0.
    EXPECT_VR_FAILURE(Combine_recs(a, b, j1, 2, &forward), VR_ERR_INTERNAL);
    // The current tree is unset before it is freed, so that nothing run later can reach a freed
    // tree.
    vrSetCurrentQuadTree(nullptr);
    QT_Free(tree);
}

// In arc mode the survivor becomes an arc with centre and radius fitted to the merged points. It
// must not matter whether it was a flat arc or a plain piece before: the first round retypes a,
// the second leaves it an intvec.
TEST_F(VrDesegTest, CombineRecsAsAnArcRefitsTheCircle) {
    /* two flat-arc pieces of the circle about (200, 200) of radius 50, a quarter turn each,
     * joined at the junction at angle 90 degrees */
    auto at = [](double degrees) {
        double a = degrees * 3.14159265358979323846 / 180;
        return VrPoint{static_cast<int32_t>(std::lround(200 + 50 * std::cos(a))),
                       static_cast<int32_t>(std::lround(200 + 50 * std::sin(a)))};
    };
    // The end angle is left out, as the last point of a straight piece is: 0 to 90 in steps of 2
    // gives 45 points, and the next piece begins with the one at 90.
    auto points = [&](double from, double to) {
        std::vector<VrPoint> out;
        for (double d = from; d < to; d += 2)
            out.push_back(at(d));
        return out;
    };
    VrPoint p0 = at(0), p1 = at(90), p2 = at(180);
    VrRecord* j0 = node(p0.x, p0.y);
    VrRecord* j1 = node(p1.x, p1.y);
    VrRecord* j2 = node(p2.x, p2.y);
    VrRecord* a = piece(j0, j1, points(0, 90));
    VrRecord* b = piece(j1, j2, points(90, 180));
    V_Retype_record(a, VR_FLATARC);
    for (uint32_t start : {1u, 0u}) {
        SCOPED_TRACE(start);
        if (start == 0) { /* the same with a traversed backwards along the chain */
            fresh();
            j0 = node(p0.x, p0.y);
            j1 = node(p1.x, p1.y);
            j2 = node(p2.x, p2.y);
            // Only the link direction changes, from j1 to j0. The sums do not depend on the order
            // of the points, so the same list serves, and the flag passed in is 0 to say that a
            // runs against the chain.
            a = piece(j1, j0, points(0, 90));
            b = piece(j1, j2, points(90, 180));
        }
        uint32_t forward = start;
        EXPECT_EQ(Combine_recs(a, b, j1, VR_COMBINE_ARC, &forward), 1);
        EXPECT_EQ(vrType(a), VR_ARC);
        EXPECT_NEAR(a->line.piece.cx, 200, 1);
        EXPECT_NEAR(a->line.piece.cy, 200, 1);
        EXPECT_NEAR(a->line.piece.radius, 50, 1);
        // The fused arc may run either way, so its end records are compared as a set, sorted by
        // address. The flag checked further down then has to agree with the direction chosen.
        std::vector<VrRecord*> ends{a->line.start, a->line.end};
        std::sort(ends.begin(), ends.end());
        std::vector<VrRecord*> want{j0, j2};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(ends, want);
        EXPECT_EQ(b->kind & 0x0FFF, VR_DESEG_ARC_ABSORBED & 0x0FFF);
        /* the flag says which way a now runs: 1 from j0, 0 from j2 */
        EXPECT_EQ(forward, a->line.start == j0 ? 1u : 0u);
    }
}

// With a reach of 10 the pass bridges the 6-pixel gaps. Pieces that share a junction are first
// fused into one, so five pieces shrink to three, one for each touching run, and all three belong
// to a single desegvec.
TEST_F(VrDesegTest, SpatialPassJoinsGapsFusesAndPurges) {
    /* two touching pieces, a 6-pixel gap, two more touching pieces, another gap, one piece */
    std::vector<VrRecord*> a = run(nodesAt({100, 140, 180}));
    std::vector<VrRecord*> b = run(nodesAt({186, 230, 270}));
    std::vector<VrRecord*> c = run(nodesAt({276, 320}));
    QuadTree* tree = vrBuildCadQuadTree(0, 0, 500, 500);
    vrSetCurrentQuadTree(tree);
    vrDesegVectors(VR_INTVEC, 6, 10, 20, 5, 0);
    std::vector<VrRecord*> d = desegvecs();
    ASSERT_EQ(d.size(), 1u);
    std::vector<VrRecord*> left = list(V_Get_current_object(), VR_INTVEC);
    ASSERT_EQ(left.size(), 3u) << "the absorbed pieces are deleted";
    for (VrRecord* r : left) {
        EXPECT_EQ(r->line.piece.owners[0], d[0]);
        EXPECT_EQ(r->kind & VR_DESEG_ABSORBED, 0);
    }
    VrPoint s = vrStartPoint(d[0]), e = vrEndPoint(d[0]);
    EXPECT_EQ(std::min(s.x, e.x), 100);
    EXPECT_EQ(std::max(s.x, e.x), 320);
    // The fused pieces weigh 40 + 40 = 80 and 44 + 40 = 84 points, and the last one 44. The gaps
    // add no points, so the weight of 208 is less than the 220 pixels the line spans.
    EXPECT_EQ(d[0]->weight, 80 + 84 + 44);
    EXPECT_EQ(check(VR_CHECK_STAGE_POSTPASS), "");
    vrSetCurrentQuadTree(nullptr);
    QT_Free(tree);
}

// Absorption can be chained: first went into middle, and middle into final. The purge has to
// follow the owners to the end, since a blob reference moved just one step would point at a record
// that is itself deleted.
TEST_F(VrDesegTest, PurgeRedirectsBlobReferencesToTheFinalAbsorber) {
    VrRecord* j = blob(100, 100);
    VrRecord* x = node(200, 100);
    VrRecord* first = piece(j, x);
    VrRecord* middle = piece(x, node(300, 100));
    VrRecord* final = piece(node(400, 100), node(500, 100));
    // Sets by hand what fusing leaves behind, the absorbed mark and the absorber in owner slot 0.
    // The purge works from these two alone, so final need not touch the blob.
    first->kind |= VR_DESEG_ABSORBED | VR_KIND_PART;
    first->line.piece.owners[0] = middle;
    middle->kind |= VR_DESEG_ABSORBED | VR_KIND_PART;
    middle->line.piece.owners[0] = final;
    vrPurgeAbsorbed(vrTypeBit(VR_INTVEC));
    EXPECT_EQ(refs(j), (std::vector<VrRecord*>{final}));
    EXPECT_EQ(list(V_Get_current_object(), VR_INTVEC), (std::vector<VrRecord*>{final}));
}

/* ---- the CAD drivers ---- */

class VrCadDesegDriverTest : public VrDesegTest {
  protected:
    // The base has to run first because it creates the object that is pushed into the new handle.
    // The bounds of 1000 cover the coordinates used by the driver tests.
    void SetUp() override {
        VrDesegTest::SetUp();
        db = vrCreateVrDatabaseHandle();
        db->kind = VR_DATABASE_CAD;
        db->xmax = db->ymax = 1000;
        vrPushObject(object, db);
        param = vrCreateVrRecogParam(VR_KIND_CAD);
    }
    void TearDown() override {
        vrFreeVrRecogParam(param);
        VrDesegTest::TearDown();
    }

    /* Another object in front of the database's chain (which is current), made current for
     * the records to come. */
    VrRecord* newObject() {
        // The current object must be the head of the chain when this is called, or the objects in
        // front of it would be lost from the chain. The new object is made current in turn, so
        // calls can follow one another.
        VrRecord* o = V_Create_object();
        db->objects = o;
        V_Set_current_object(o);
        return o;
    }

    // Compares by address, so a test can tell an untouched chain from one that was rebuilt with
    // the same contents.
    static std::vector<VrRecord*> chainOf(const VrDatabaseHandle* h) {
        std::vector<VrRecord*> out;
        for (VrRecord* o = h->objects; o; o = o->next)
            out.push_back(o);
        return out;
    }

    static size_t count(const VrDatabaseHandle* h, int32_t type) {
        size_t n = 0;
        for (VrRecord* o = h->objects; o; o = o->next)
            n += list(o, type).size();
        return n;
    }

    /* Every report as the log holds it: level and message, in order; every one comes from
     * the drivers' own source. */
    static std::vector<std::pair<int32_t, std::string>>
    reports(const char* source = "tracelib/source/vrcadds") {
        std::vector<std::pair<int32_t, std::string>> out;
        std::vector<std::string> log = logLines();
        // A report takes two log lines, a head with source and level and then the message, so the
        // loop stops one line before the end. The first five characters of the message line are a
        // prefix and are cut off.
        for (size_t i = 0; i + 1 < log.size(); i++) {
            const std::string& head = log[i];
            // The text after the source name is part of the search, so a source whose name merely
            // begins the same way does not match.
            if (head.find(std::string(" in ") + source + ", line ") == std::string::npos) continue;
            // A head with neither level text gives -1, which no expected row contains, so an
            // unfamiliar level shows up as a mismatch.
            int32_t level = head.find("(warning level)") != std::string::npos ? VR_LEVEL_WARNING
                            : head.find("(fatal error level)") != std::string::npos ? VR_LEVEL_FATAL
                                                                                    : -1;
            out.push_back({level, log[i + 1].substr(5)});
        }
        return out;
    }

    VrDatabaseHandle* db = nullptr;
    vrRecogParam* param = nullptr;
};

// Each row gives the request, the done marks before it, the exact reports and whether the line
// pass runs. A wrong parameter kind is fatal and stops the driver. Asking for vectors again only
// warns, and the pass runs all the same.
TEST_F(VrCadDesegDriverTest, CheckTable) {
    enum Driver { TOPO, OBJECT, SPATIAL };
    using Reports = std::vector<std::pair<int32_t, std::string>>;
    struct Case {
        const char* name;
        Driver driver;
        uint8_t kind;
        int32_t vec, arc;
        bool vecDone, arcDone;
        Reports expected;
        bool runs; /* the line pass runs: the run of pieces becomes a desegvec */
    } cases[] = {
        {"topo: wrong kind",
         TOPO,
         VR_KIND_MAP,
         1,
         0,
         false,
         false,
         {{6, "VR - VrCadTopoDeseg: Recognition parameter structure not of CAD type"}},
         false},
        {"topo: arcs without vectors",
         TOPO,
         VR_KIND_CAD,
         0,
         1,
         false,
         false,
         {{3, "VR - VrCadTopoDeseg: Attempting to deseg arcs without desegmenting vectors"}},
         false},
        {"topo: arcs alone after vectors", TOPO, VR_KIND_CAD, 0, 1, true, false, {}, false},
        {"topo: neither",
         TOPO,
         VR_KIND_CAD,
         0,
         0,
         false,
         false,
         {{3, "VR - VrCadTopoDeseg: Neither DesegVec set nor DesegArc set"},
          {3, "VR - VrCadTopoDesegObject: Neither DesegVec nor DesegArc set in recognition "
              "parameter structure"}},
         false},
        {"topo: vectors again",
         TOPO,
         VR_KIND_CAD,
         1,
         0,
         true,
         false,
         {{3, "VR - VrCadTopoDeseg: DesegVec set when DesegVec already done"}},
         true},
        {"topo: both again",
         TOPO,
         VR_KIND_CAD,
         1,
         1,
         true,
         true,
         {{3, "VR - VrCadTopoDeseg: DesegVec set when DesegVec already done"},
          {3, "VR - VrCadTopoDeseg: DesegArc set when DesegArc already done"}},
         true},
        {"topo: first run", TOPO, VR_KIND_CAD, 1, 1, false, false, {}, true},
        {"object: wrong kind",
         OBJECT,
         VR_KIND_MAP,
         1,
         0,
         false,
         false,
         {{6, "VR - VrCadTopoDesegObject: Recognition parameter structure not of CAD type"}},
         false},
        {"object: neither",
         OBJECT,
         VR_KIND_CAD,
         0,
         0,
         false,
         false,
         {{3, "VR - VrCadTopoDesegObject: Neither DesegVec nor DesegArc set in recognition "
              "parameter structure"}},
         false},
        {"spatial: wrong kind",
         SPATIAL,
         VR_KIND_MAP,
         1,
         0,
         false,
         false,
         {{6, "VR - VrCadSpatialDeseg: Recognition parameter structure not of CAD type"}},
         false},
        {"spatial: neither",
         SPATIAL,
         VR_KIND_CAD,
         0,
         0,
         false,
         false,
         {{3, "VR - VrCadSpatialDeseg: Neither DesegVec nor DesegArc set"}},
         false},
        {"spatial: vectors again",
         SPATIAL,
         VR_KIND_CAD,
         1,
         0,
         true,
         false,
         {{3, "VR - VrCadSpatialDeseg: DesegVec set and DesegVec already done"}},
         true},
        {"spatial: arcs again",
         SPATIAL,
         VR_KIND_CAD,
         1,
         1,
         false,
         true,
         {{3, "VR - VrCadSpatialDeseg: DesegArc set and DesegArc already done"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        /* a run of three pieces with gaps the spatial pass bridges; joined at nodes for the
         * topological passes */
        if (c.driver == SPATIAL) {
            // Pieces of 40 pixels with gaps of 5, inside the tolerance of 10 set below. They share
            // no junction, so it takes the spatial search to join them.
            for (int32_t x : {100, 145, 190})
                piece(node(x, 100), node(x + 40, 100));
        } else {
            run(nodesAt({100, 140, 180, 220}));
        }
        param->kind = c.kind;
        param->DesegVec = c.vec;
        param->DesegArc = c.arc;
        param->alignTolerance = 10;
        // The spatial and topological drivers keep separate done marks. The references are bound
        // inside the loop because fresh() has replaced the database handle.
        uint32_t& vecDone =
            c.driver == SPATIAL ? db->cadSpatialVectorsDone : db->cadTopoVectorsDone;
        uint32_t& arcDone = c.driver == SPATIAL ? db->cadSpatialArcsDone : db->cadTopoArcsDone;
        vecDone = c.vecDone;
        arcDone = c.arcDone;
        std::vector<VrRecord*> before = chainOf(db);
        if (c.driver == TOPO) {
            EXPECT_EQ(VrCadTopoDeseg(db, param), db);
        } else if (c.driver == OBJECT) {
            VrCadTopoDesegObject(object, param);
        } else {
            EXPECT_EQ(VrCadSpatialDeseg(db, param), db);
        }
        EXPECT_EQ(reports(), c.expected);
        EXPECT_EQ(count(db, VR_DESEGVEC), c.runs ? 1u : 0u);
        // The marks follow the request, not the outcome: arcs asked for without vectors give a
        // warning and no line, yet the arc mark is set. The object driver is passed no database
        // handle, so it is left out here.
        if (c.kind == VR_KIND_CAD && c.driver != OBJECT) {
            EXPECT_EQ(vecDone, c.vec || c.vecDone ? 1u : 0u);
            EXPECT_EQ(arcDone, c.arc || c.arcDone ? 1u : 0u);
        }
        if (c.kind != VR_KIND_CAD) {
            EXPECT_EQ(vecDone, c.vecDone ? 1u : 0u) << "a refused driver marks nothing";
        }
        if (!c.runs) {
            EXPECT_EQ(chainOf(db), before) << "nothing joined: the chain stays as it was";
        }
        // Holds for the rows that run and for the refused ones alike: no driver may leave its tree
        // current after it returns.
        EXPECT_EQ(vrGetCurrentQuadTree(), nullptr);
    }
}

TEST_F(VrCadDesegDriverTest, WrongKindEndsTheConversionWithResult24) {
    // Without the fixture's hook a fatal report leaves the driver as a VrFailure. In the table
    // above the same wrong kind was only logged, and the driver returned its handle.
    VrSetErrorHook(nullptr);
    param->kind = VR_KIND_MAP;
    run(nodesAt({100, 140, 180, 220}));
    for (auto driver : {&VrCadTopoDeseg, &VrCadSpatialDeseg}) {
        try {
            driver(db, param);
            ADD_FAILURE() << "no failure";
        } catch (const VrFailure& failure) {
            EXPECT_EQ(failure.level, VR_LEVEL_FATAL);
            EXPECT_EQ(vrFailureResult(failure), VR_RESULT_ERROR);
            EXPECT_EQ(VR_RESULT_ERROR, 24);
        }
    }
    EXPECT_EQ(count(db, VR_DESEGVEC), 0u);
}

// The second run is placed at y = 300, away from the first. Its desegvec can only come from the
// second call, which proves that the two warnings, one for vectors and one for arcs, did not stop
// the work.
TEST_F(VrCadDesegDriverTest, SecondTopologicalRunWarnsAndDesegmentsAgain) {
    param->DesegVec = 1;
    param->DesegArc = 1;
    run(nodesAt({100, 140, 180, 220}));
    VrCadTopoDeseg(db, param);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(count(db, VR_DESEGVEC), 1u);
    run(nodesAt({100, 140, 180, 220}, 300));
    VrCadTopoDeseg(db, param);
    EXPECT_EQ(reports().size(), 2u);
    EXPECT_EQ(count(db, VR_DESEGVEC), 2u);
}

// Running arcs without vectors first removes the object's desegvecs. A piece is released only when
// no other owner remains, so pieces[0], also held by the desegarc, keeps a consumed mark while the
// other two become free.
TEST_F(VrCadDesegDriverTest, ArcsAloneDropTheDesegvecsAndGiveTheirPiecesBack) {
    std::vector<VrRecord*> j = nodesAt({100, 140, 180, 220});
    std::vector<VrRecord*> pieces = run(j);
    VrRecord* d = owner(VR_DESEGVEC, j.front(), j.back(), {pieces[0], pieces[1], pieces[2]});
    VrRecord* other = owner(VR_DESEGARC, j.front(), j[2], {pieces[0]});
    for (VrRecord* p : pieces)
        p->kind |= VR_KIND_CONSUMED;
    (void)d;
    param->DesegVec = 0;
    param->DesegArc = 1;
    VrCadTopoDesegObject(object, param);
    EXPECT_TRUE(list(object, VR_DESEGVEC).empty());
    /* the piece another owner still holds stays represented; the others are free again */
    EXPECT_EQ(pieces[0]->line.piece.owners[0], other);
    EXPECT_EQ(pieces[0]->kind & VR_KIND_CONSUMED_MARKS, VR_KIND_PART);
    for (VrRecord* p : {pieces[1], pieces[2]}) {
        EXPECT_EQ(p->line.piece.owners[0], nullptr);
        EXPECT_FALSE(vrIsConsumed(p));
    }
}

// A joined line can draw on pieces from several objects, so it belongs to none of them. It goes
// into a new object at the front of the chain, and the old objects follow in their former order.
TEST_F(VrCadDesegDriverTest, SpatialPassJoinsAcrossObjectsIntoANewFirstObject) {
    std::vector<VrRecord*> pieces;
    for (int32_t x : {100, 145, 190}) {
        if (x != 100) newObject();
        pieces.push_back(piece(node(x, 100), node(x + 40, 100)));
    }
    // The slanted piece far away has nothing to join. Its object is still in the chain afterwards
    // and receives no desegvec.
    VrRecord* lone = newObject();
    piece(node(500, 500), node(540, 560));
    std::vector<VrRecord*> before = chainOf(db);
    param->alignTolerance = 10;
    VrCadSpatialDeseg(db, param);
    std::vector<VrRecord*> after = chainOf(db);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(std::vector<VrRecord*>(after.begin() + 1, after.end()), before);
    ASSERT_EQ(list(after[0], VR_DESEGVEC).size(), 1u);
    VrRecord* d = list(after[0], VR_DESEGVEC)[0];
    for (VrRecord* p : pieces)
        EXPECT_EQ(p->line.piece.owners[0], d);
    EXPECT_TRUE(list(lone, VR_DESEGVEC).empty());
    for (VrRecord* p : pieces)
        EXPECT_EQ(p->kind & 0x0FFF, VR_KIND_PART) << "the pass marks go, the consumption stays";

    /* a gap wider than the reach reaches: nothing joins, the chain stays as it was */
    fresh();
    // The gaps are now 20 pixels. No line is made, and then no empty object may be left at the
    // front of the chain either.
    for (int32_t x : {100, 160, 220}) {
        if (x != 100) newObject();
        piece(node(x, 100), node(x + 40, 100));
    }
    before = chainOf(db);
    VrCadSpatialDeseg(db, param);
    EXPECT_EQ(chainOf(db), before);
    EXPECT_EQ(count(db, VR_DESEGVEC), 0u);
}

/* The MAP drivers over the same kind of database, with MAP parameters. */
class VrMapDesegDriverTest : public VrCadDesegDriverTest {
  protected:
    // The base has already made CAD parameters, so these are freed before the MAP ones take their
    // place. The inherited TearDown then frees whichever set param points to.
    void SetUp() override {
        VrCadDesegDriverTest::SetUp();
        db->kind = VR_DATABASE_MAP;
        vrFreeVrRecogParam(param);
        param = vrCreateVrRecogParam(VR_KIND_MAP);
        const uint16_t widths[VR_WIDTH_COUNT] = {2, 4, VR_WIDTH_END};
        vrSetRecogWidths(param, widths);
    }
    void fresh() {
        TearDown();
        SetUp();
    }
    static std::vector<std::pair<int32_t, std::string>> mapReports() {
        return reports("tracelib/source/vrmapds");
    }
    /* The done marks, in the order of the fields. */
    std::vector<uint32_t> marks() const {
        return {db->mapTopoDone, db->mapPolylineTopoStarted, db->mapPolylineTopoDone,
                db->mapPolylineSpatialDone, db->mapSpatialDone};
    }
};

// The first polyline run sets the started, done and spatial marks together, so that one call
// covers both polyline stages. It leaves the mark of the spatial line pass alone.
TEST_F(VrMapDesegDriverTest, CheckTable) {
    using Driver = VrDatabaseHandle* (*)(VrDatabaseHandle*, const vrRecogParam*);
    using Reports = std::vector<std::pair<int32_t, std::string>>;
    using Marks = std::vector<uint32_t>; /* topo, poly started, poly done, poly spatial, spatial */
    struct Case {
        const char* name;
        Driver driver;
        uint8_t kind;
        Marks before;
        Reports expected;
        Marks after;
    } cases[] = {
        {"topo: wrong kind",
         VrMapTopoDeseg,
         VR_KIND_CAD,
         {0, 0, 0, 0, 0},
         {{6, "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type"}},
         {0, 0, 0, 0, 0}},
        {"topo: first run", VrMapTopoDeseg, VR_KIND_MAP, {0, 0, 0, 0, 0}, {}, {1, 0, 0, 0, 0}},
        {"topo: again",
         VrMapTopoDeseg,
         VR_KIND_MAP,
         {1, 0, 0, 0, 0},
         {{3, "VR - VrMapTopoDeseg: DesegVec set when DesegVec already done"}},
         {1, 0, 0, 0, 0}},
        {"polyline: wrong kind",
         VrMapTopoDesegPolyline,
         VR_KIND_CAD,
         {1, 0, 0, 0, 0},
         {{6, "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type"}},
         {1, 0, 0, 0, 0}},
        {"polyline: first run",
         VrMapTopoDesegPolyline,
         VR_KIND_MAP,
         {1, 0, 0, 0, 0},
         {},
         {1, 1, 1, 1, 0}},
        {"polyline: again",
         VrMapTopoDesegPolyline,
         VR_KIND_MAP,
         {1, 1, 1, 1, 0},
         {{3, "VR - VrMapTopoDesegPolyline: Attempting to deseg polylines when already done"}},
         {1, 1, 1, 1, 0}},
        {"basic: wrong kind",
         VrMapBasic,
         VR_KIND_CAD,
         {0, 0, 0, 0, 0},
         {{6, "VR - VrMapBasic: vrRecogParam structure not of MAP type"}},
         {0, 0, 0, 0, 0}},
        {"basic: again",
         VrMapBasic,
         VR_KIND_MAP,
         {0, 0, 1, 0, 0},
         {{3, "VR - VrMapTopoDesegPolyline: Attempting to deseg polylines when already done"}},
         {0, 0, 1, 0, 0}},
        {"spatial polyline: wrong kind",
         vrMapSpatialDesegPolyline,
         VR_KIND_CAD,
         {0, 0, 0, 0, 0},
         {{6, "VR - vrMapSpatialDesegPolyline: vrRecogParam structure not of MAP type"}},
         {0, 0, 0, 0, 0}},
        {"spatial: wrong kind",
         VrMapSpatialDeseg,
         VR_KIND_CAD,
         {0, 0, 0, 0, 0},
         {{6, "VR - VrMapSpatialDeseg: Recognition parameter structure not of MAP type"}},
         {0, 0, 0, 0, 0}},
        {"spatial: first run",
         VrMapSpatialDeseg,
         VR_KIND_MAP,
         {0, 0, 0, 0, 0},
         {},
         {0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        run(nodesAt({100, 140, 180, 220}));
        param->kind = c.kind;
        // Setting the marks by hand lets a row begin in the middle of a conversion without running
        // the earlier stages, so the pieces are still untouched even where the marks say a stage
        // is done.
        db->mapTopoDone = c.before[0];
        db->mapPolylineTopoStarted = c.before[1];
        db->mapPolylineTopoDone = c.before[2];
        db->mapPolylineSpatialDone = c.before[3];
        db->mapSpatialDone = c.before[4];
        std::vector<VrRecord*> before = chainOf(db);
        EXPECT_EQ(c.driver(db, param), db);
        EXPECT_EQ(mapReports(), c.expected);
        EXPECT_EQ(marks(), c.after);
        if (c.kind != VR_KIND_MAP) {
            EXPECT_EQ(chainOf(db), before);
            EXPECT_EQ(count(db, VR_POLYLINE), 0u) << "a refused driver runs nothing";
        }
        // This includes the row where the polylines were already marked done: the driver warns and
        // then still builds the polyline from the fresh run.
        if (c.kind == VR_KIND_MAP && c.driver == VrMapTopoDesegPolyline) {
            EXPECT_EQ(count(db, VR_POLYLINE), 1u) << "the run becomes one polyline";
        }
        EXPECT_EQ(vrGetCurrentQuadTree(), nullptr);
    }
}

// Widths are narrowed to bytes with 255 as the end mark. A width of 255 or more is held at 254,
// because it would otherwise end the list early or wrap round: 256 would become 0.
TEST_F(VrMapDesegDriverTest, StandardWidthsAreTheParametersWidthsAsBytesHeldBelowTheEndMark) {
    struct Case {
        std::vector<uint16_t> widths; /* up to eight, the end mark after them when fewer */
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{2, 4, 6}, {2, 4, 6, 255}},
        {{3, 254, 255, 256, 1000}, {3, 254, 254, 254, 254, 255}},
        {{}, {255}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8, 255}},
    };
    for (const Case& c : cases) {
        uint16_t widths[VR_WIDTH_COUNT];
        // Filling with the end mark first means that a short list is ended properly and an empty
        // one gives the end byte alone.
        std::fill(widths, widths + VR_WIDTH_COUNT, VR_WIDTH_END);
        std::copy(c.widths.begin(), c.widths.end(), widths);
        vrSetRecogWidths(param, widths);
        // One byte more than the number of widths, because a full list of eight is still followed
        // by its end mark.
        uint8_t bytes[VR_SNAP_WIDTHS + 1];
        vrMapSnapWidthBytes(param, bytes);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + c.bytes.size()), c.bytes);
    }
    /* the polyline stage works with them */
    const uint16_t widths[VR_WIDTH_COUNT] = {3, 300, VR_WIDTH_END};
    vrSetRecogWidths(param, widths);
    run(nodesAt({100, 140, 180, 220}));
    VrMapBasic(db, param);
    // The count leaves out the end mark, so two widths give a count of 2, and 300 arrives as 254.
    EXPECT_EQ(std::vector<uint8_t>(vrState.snap.widths, vrState.snap.widths + vrState.snap.count),
              (std::vector<uint8_t>{3, 254}));
}

// The two spatial drivers have different reach. Lines join over a gap of 60 but not 120; polylines
// join over 4 but not 60. Each piece is 150 pixels long and sits in its own object, so a join
// always crosses objects.
TEST_F(VrMapDesegDriverTest, SpatialPassesJoinAcrossObjectsIntoANewFirstObject) {
    using Driver = VrDatabaseHandle* (*)(VrDatabaseHandle*, const vrRecogParam*);
    struct Case {
        const char* name;
        Driver driver;
        int32_t gap;    /* between the pieces, each in an object of its own */
        int32_t joined; /* the type of the record that joins them, or -1 */
    } cases[] = {
        {"lines: gap far beyond the CAD reach", VrMapSpatialDeseg, 60, VR_DESEGVEC},
        {"lines: gap beyond 100", VrMapSpatialDeseg, 120, -1},
        {"polylines: small gap", vrMapSpatialDesegPolyline, 4, VR_POLYLINE},
        {"polylines: gap too wide", vrMapSpatialDesegPolyline, 60, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        std::vector<VrRecord*> pieces;
        // The step is the piece length plus the gap: with a gap of 60 the pieces start at 100, 310
        // and 520.
        for (int32_t i = 0, x = 100; i < 3; i++, x += 150 + c.gap) {
            if (i > 0) newObject();
            /* a polyline grows only from free ends: blobs of one reference */
            bool blobs = c.driver == vrMapSpatialDesegPolyline;
            pieces.push_back(piece(blobs ? blob(x, 100) : node(x, 100),
                                   blobs ? blob(x + 150, 100) : node(x + 150, 100)));
        }
        db->xmax = 1000;
        std::vector<VrRecord*> before = chainOf(db);
        c.driver(db, param);
        std::vector<VrRecord*> after = chainOf(db);
        EXPECT_EQ(vrGetCurrentQuadTree(), nullptr);
        // Both record types are counted here, so a driver that made the wrong kind of join would
        // be caught as well.
        if (c.joined < 0) {
            EXPECT_EQ(after, before) << "nothing joined: the chain stays as it was";
            EXPECT_EQ(count(db, VR_DESEGVEC) + count(db, VR_POLYLINE), 0u);
            continue;
        }
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(std::vector<VrRecord*>(after.begin() + 1, after.end()), before);
        ASSERT_EQ(list(after[0], c.joined).size(), 1u);
        for (VrRecord* p : pieces)
            EXPECT_TRUE(p->kind & VR_KIND_PART) << "each piece is part of the joined record";
    }
}

} // namespace
