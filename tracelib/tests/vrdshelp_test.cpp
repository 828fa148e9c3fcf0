/*
 * Tests of the map desegmentation's shared pieces: standard widths, end directions and folded
 * angles, point tests, and the twinning of a piece that two long records share, with the
 * database checker run on the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "vrdbtest.h"
#include "vrdshelp.h"

namespace {

// Fixture for the map tests. piece() returns a record that is not linked, so its caller must free
// it, while curve() and members() link what they build so that the direction code and the database
// checker see a normal record.
class VrDeseg : public VrDbTest {
  protected:
    // The list handed over carries no length, so the end mark appended here is what stops the
    // reading of it. Callers pass the widths alone, without the mark.
    static void setWidths(std::initializer_list<uint8_t> widths) {
        std::vector<uint8_t> list(widths);
        list.push_back(VR_SNAP_END);
        vrSetSnapWidths(list.data());
    }

    /* A piece with whole-pixel width and weight, for the width tests. */
    static VrRecord* piece(int32_t pixels, int32_t weight) {
        VrRecord* r = V_Create_record(VR_INTVEC);
        // Record widths are stored in fractions of a pixel, so a test that thinks in pixels has to
        // scale them. The weight is not scaled: the tests below use it as the length of the piece
        // in pixels.
        r->width = static_cast<uint16_t>(pixels * VR_WIDTH_FIFTHS);
        r->weight = static_cast<uint16_t>(weight);
        return r;
    }

    /* A linked curve between two nodes through the points, the first and last being its end
     * points. */
    VrRecord* curve(std::initializer_list<VrPoint> points, uint16_t width = 10) {
        std::vector<VrPoint> p(points);
        // The list must hold at least one point, since front() and back() of an empty vector are
        // undefined. The order in which the two nodes are created is unspecified in C++, so tests
        // should not rely on it.
        VrRecord* c = link(VR_CURVE, node(p.front().x, p.front().y), node(p.back().x, p.back().y));
        c->width = width;
        // The count includes both end points, so a curve given four points has count 4 and its
        // inner points are numbers 1 and 2.
        c->line.curve.count = static_cast<int16_t>(p.size());
        for (size_t i = 0; i < p.size(); i++)
            V_Set_lnpoints_pnt(
                c, static_cast<int32_t>(i), 1,
                vrPackPoint(static_cast<uint16_t>(p[i].x), static_cast<uint16_t>(p[i].y)));
        return c;
    }

    /* A polyline or linestyle over the members, each forward or not. */
    static VrRecord* members(int32_t type, std::initializer_list<std::pair<VrRecord*, bool>> list) {
        std::vector<std::pair<VrRecord*, bool>> m(list);
        std::vector<VrListlink*> links;
        for (auto [member, forward] : m) {
            VrListlink* l = V_Create_listlink();
            l->member = member;
            l->flags = forward ? VR_LISTLINK_FORWARD : 0;
            links.push_back(l);
        }
        // The links form a ring with no null at either end. With three members, link 0 has next 1
        // and prev 2, and link 2 has next 0; a single member points to itself both ways. Adding n
        // before subtracting 1 keeps the unsigned index from wrapping below zero at i = 0.
        size_t n = links.size();
        for (size_t i = 0; i < n; i++) {
            links[i]->next = links[(i + 1) % n];
            links[i]->prev = links[(i + n - 1) % n];
        }
        VrRecord* owner = V_Create_record(type);
        owner->line.members = VrMemberPart{links[0], static_cast<int32_t>(n)};
        VrRecord* first = m.front().first;
        VrRecord* last = m.back().first;
        // A member that runs backward swaps its ends. For a first member from (0, 0) to (10, 0)
        // that is not forward, the whole list starts at (10, 0). The list must not be empty here
        // either.
        VrPoint s = m.front().second ? vrStartPoint(first) : vrEndPoint(first);
        VrPoint e = m.back().second ? vrEndPoint(last) : vrStartPoint(last);
        owner->line.pix = VrPixelEnds{static_cast<uint16_t>(s.x), static_cast<uint16_t>(s.y),
                                      static_cast<uint16_t>(e.x), static_cast<uint16_t>(e.y)};
        // Linking comes last, once the ring, the member count and the pixel ends are all in place.
        V_Link_record(owner);
        return owner;
    }

    // Side 1 asks for the start of the record and side 0 for its end. P is the end point itself
    // and Q the point that gives the direction inward from it. Both start at (-1, -1), which no
    // test expects, so an output left unwritten shows up as a mismatch.
    static void expectDirection(int32_t side, const VrRecord* r, VrPoint p, VrPoint q) {
        VrPoint gotP{-1, -1}, gotQ{-1, -1};
        Set_direction_vector(side, r, &gotP, &gotQ);
        EXPECT_EQ(gotP.x, p.x);
        EXPECT_EQ(gotP.y, p.y);
        EXPECT_EQ(gotQ.x, q.x);
        EXPECT_EQ(gotQ.y, q.y);
    }

    // Searches the whole log text, so after several expected failures in one test a match shows
    // that at least one of them wrote the message, not which one.
    bool logged(const std::string& text) { return logText().find(text) != std::string::npos; }
};

/* ---- standard widths ---- */

TEST_F(VrDeseg, SnapValTiesGoUp) {
    setWidths({2, 4, 8});
    // With widths 2, 4 and 8, the value 3 lies midway between 2 and 4 and goes to 4, and 6 goes to
    // 8 in the same way. Values outside the range, zero and negatives included, clamp to the
    // nearest end of the list.
    const struct {
        int32_t w, snapped;
    } cases[] = {{3, 4}, {1, 2}, {9, 8}, {5, 4}, {6, 8}, {0, 2}, {-5, 2}, {2, 2}, {8, 8}, {300, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(snap_val(c.w), c.snapped);
    }
}

TEST_F(VrDeseg, SetSnapWidthsKeepsAtMostEightUpToTheEndMark) {
    // Nine widths are offered but the ninth is dropped, which is why 100 snaps to 8 and not to 9
    // below.
    const uint8_t nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, VR_SNAP_END};
    vrSetSnapWidths(nine);
    EXPECT_EQ(vrState.snap.count, 8);
    EXPECT_EQ(snap_val(100), 8);
    // The 7 stands after the end mark and must be ignored, so even 100 snaps to 3.
    const uint8_t cut[] = {3, VR_SNAP_END, 7};
    vrSetSnapWidths(cut);
    EXPECT_EQ(vrState.snap.count, 1);
    EXPECT_EQ(snap_val(100), 3);
    // A null list is allowed and leaves no widths at all.
    vrSetSnapWidths(nullptr);
    EXPECT_EQ(vrState.snap.count, 0);
}

// No widths are set here on purpose: the test depends on the fixture starting each test with an
// empty width list.
TEST_F(VrDeseg, SnapValWithoutWidthsIsAnInternalError) {
    EXPECT_VR_FAILURE(snap_val(3), VR_ERR_INTERNAL);
    EXPECT_TRUE(logged("snap_val() : Internal Error 57"));
    EXPECT_VR_FAILURE(Adjacent_snap_values(piece(2, 100), piece(3, 100)), VR_ERR_INTERNAL);
}

// The result is 1 when two pieces count as different in width, else 0. In the last case, widths 5
// and 8 snap to 4 and 10, a step of 6; they differ by 3, half the step, and still count as alike,
// whereas 5 and 9 differ by 4 and do not. Length matters too: a thick piece of width 8 and weight
// 72 is nine widths long and too short to count, while 80 is enough.
TEST_F(VrDeseg, AdjacentSnapValues) {
    const struct {
        const char* name;
        std::initializer_list<uint8_t> widths;
        int32_t wA, weightA, wB, weightB;
        int32_t differ;
    } cases[] = {
        {"snapped alike, however long", {2, 4, 8}, 3, 30000, 4, 30000, 0},
        {"the thinner snaps up", {2, 4, 8}, 2, 1000, 3, 1000, 1},
        {"short and thick: nine widths long", {2, 4, 8}, 2, 1000, 8, 72, 0},
        {"ten widths long", {2, 4, 8}, 2, 1000, 8, 80, 1},
        {"thicker snaps down", {2, 4, 8}, 4, 1000, 9, 1000, 1},
        {"neighbours, close", {2, 4, 8}, 5, 1000, 7, 1000, 0},
        {"a standard width skipped", {2, 4, 8, 16}, 5, 1000, 14, 1000, 1},
        {"neighbours, far apart", {2, 4, 10}, 5, 1000, 9, 1000, 1},
        {"neighbours, at half the step", {2, 4, 10}, 5, 1000, 8, 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setWidths(c.widths);
        VrRecord* a = piece(c.wA, c.weightA);
        VrRecord* b = piece(c.wB, c.weightB);
        // The answer must not depend on which piece comes first, so each pair is tried both ways
        // round.
        EXPECT_EQ(Adjacent_snap_values(a, b), c.differ);
        EXPECT_EQ(Adjacent_snap_values(b, a), c.differ);
        // These pieces were created but never linked, so they are freed by hand.
        V_Free_record(a);
        V_Free_record(b);
    }
}

/* ---- end directions ---- */

TEST_F(VrDeseg, DirectionOfPieces) {
    // These kinds are treated as straight, so the direction at one end simply points to the other
    // end.
    for (int32_t type : {VR_INTVEC, VR_FLATARC, VR_DESEGVEC}) {
        SCOPED_TRACE(type);
        VrRecord* r = link(type, node(10, 20), node(30, 25));
        expectDirection(1, r, {10, 20}, {30, 25});
        expectDirection(0, r, {30, 25}, {10, 20});
    }
}

TEST_F(VrDeseg, CurveDirectionTakesTheThirdPointWhenTheSecondIsNear) {
    /* width 2 pixels: the second point is near when its squared distance over 4 is at most 5 */
    VrRecord* nearStart = curve({{100, 100}, {104, 102}, {110, 110}, {120, 120}});
    expectDirection(1, nearStart, {100, 100}, {110, 110});
    expectDirection(0, nearStart, {120, 120}, {110, 110});
    // Here the squared distance is 25, which over 4 exceeds 5, so the second point stands.
    VrRecord* farStart = curve({{100, 100}, {105, 100}, {110, 110}, {120, 120}});
    expectDirection(1, farStart, {100, 100}, {105, 100});
    // The same rule is counted from the far end: (96, 2) is near (100, 0), again with 20 / 4 = 5,
    // so the direction goes on to (50, 0).
    VrRecord* nearEnd = curve({{0, 0}, {50, 0}, {96, 2}, {100, 0}});
    expectDirection(0, nearEnd, {100, 0}, {50, 0});
    /* a width below a pixel counts as one pixel */
    VrRecord* thin = curve({{100, 100}, {104, 102}, {110, 110}, {120, 120}}, 3);
    expectDirection(1, thin, {100, 100}, {104, 102});
    /* the short rule always takes the second point: against a piece leaving (100, 100)
     * leftwards, the fold is that of the direction toward (104, 102), not (110, 110) */
    VrRecord* left = link(VR_INTVEC, node(100, 100), node(90, 100));
    // Works out the expected value independently: the plain difference of two directions, taken
    // the short way round so that it never exceeds half a turn. Two records leaving in the same
    // direction give 0.
    auto folded = [](int32_t a, int32_t b) {
        int32_t f = a > b ? a - b : b - a;
        return f < VR_ANGLE_FOLD ? f : VR_ANGLE_FULL - f;
    };
    int32_t leftwards = int_angle(100, 100, 90, 100);
    EXPECT_EQ(Set_short_direction_vector(nearStart, 1, left, 1),
              folded(int_angle(100, 100, 104, 102), leftwards));
    EXPECT_EQ(vrEndAngle(nearStart, 1, left, 1), folded(int_angle(100, 100, 110, 110), leftwards));
}

TEST_F(VrDeseg, DirectionFollowsPolylinesAndLinestyles) {
    VrRecord* a = link(VR_INTVEC, node(0, 0), node(10, 0)); /* runs backward in the polyline */
    VrRecord* b = link(VR_INTVEC, node(0, 0), node(0, 10));
    VrRecord* c = link(VR_INTVEC, node(0, 10), node(5, 20));
    // The first member runs backward, so side 1 of the polyline is side 0 of a: the direction goes
    // from (10, 0) to (0, 0).
    VrRecord* poly = members(VR_POLYLINE, {{a, false}, {b, true}, {c, true}});
    expectDirection(1, poly, {10, 0}, {0, 0});
    expectDirection(0, poly, {5, 20}, {0, 10});
    VrRecord* d = link(VR_INTVEC, node(40, 40), node(5, 20)); /* backward at the outer end */
    // A polyline inside a polyline has to be followed down to a plain piece, and the side may flip
    // at each level. At the outer end d is backward, so its start (40, 40) is the end of the
    // whole.
    VrRecord* outer = members(VR_POLYLINE, {{poly, true}, {d, false}});
    expectDirection(1, outer, {10, 0}, {0, 0});
    expectDirection(0, outer, {40, 40}, {5, 20});
    // The two members do not touch: a ends the run at (0, 0) and c begins at (0, 10). Only the
    // outermost members matter for the end directions.
    VrRecord* style = members(VR_LINESTYLE, {{a, false}, {c, true}});
    expectDirection(1, style, {10, 0}, {0, 0}); /* its start is a's end: the opposite side */
    expectDirection(0, style, {5, 20}, {0, 10});
}

TEST_F(VrDeseg, DirectionOfOtherKindsIsAnInternalError) {
    VrRecord* flat = link(VR_FLATARC, node(0, 0), node(9, 0));
    VrRecord* arc = link(VR_ARC, node(0, 0), node(9, 9));
    VrRecord* style = members(VR_LINESTYLE, {{link(VR_INTVEC, node(1, 1), node(2, 2)), true}});
    VrRecord* piece = link(VR_INTVEC, node(50, 50), node(60, 60));
    VrPoint p, q;
    EXPECT_VR_FAILURE(Set_direction_vector(1, arc, &p, &q), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(Set_direction_vector(0, blob(3, 3), &p, &q), VR_ERR_INTERNAL);
    EXPECT_TRUE(logged("Set_direction_vector() : Internal Error 213"));
    EXPECT_VR_FAILURE(vrEndAngle(piece, 1, arc, 0), VR_ERR_INTERNAL);
    // The short rule is narrower than Set_direction_vector(), which accepts a flat arc. The next
    // line puts the unsuitable record second, as both arguments are checked.
    EXPECT_VR_FAILURE(Set_short_direction_vector(flat, 1, piece, 1), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(Set_short_direction_vector(piece, 1, style, 0), VR_ERR_INTERNAL);
    EXPECT_TRUE(logged("Set_short_direction_vector() : Internal Error 213"));
    /* a flat arc in a polyline is refused by the short rule too */
    VrRecord* poly = members(VR_POLYLINE, {{flat, true}});
    EXPECT_GE(vrEndAngle(poly, 1, piece, 1), 0);
    EXPECT_VR_FAILURE(Set_short_direction_vector(poly, 1, piece, 1), VR_ERR_INTERNAL);
}

// A fold of 0 means the second record turns straight back along the first, and 1073741823, half a
// turn, means it carries straight on. The margin of 40 allows for rounding. An offset of 3 over
// 100 pixels is about 1.7 degrees, or some 10 million units, inside the 20 million allowed.
TEST_F(VrDeseg, FoldedEndAngles) {
    VrRecord* in = link(VR_INTVEC, node(0, 50), blob(100, 50));
    const struct {
        const char* name;
        VrPoint end; /* of a record leaving (100, 50) */
        int32_t low, high;
    } cases[] = {
        {"straight on", {200, 50}, 1073741823 - 40, 1073741823},
        {"straight on, slightly up", {200, 47}, 1073741823 - 20000000, 1073741823},
        {"right angle", {100, 150}, 536870911 - 40, 536870911 + 40},
        {"U-turn", {0, 50}, 0, 0},
        {"nearly a U-turn", {0, 53}, 0, 20000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The new record starts at the blob where the first one ends, so the two really meet at
        // (100, 50).
        VrRecord* out = link(VR_INTVEC, in->line.end, node(c.end.x, c.end.y));
        // Swapping the two records must not change the range, and for two-point pieces the short
        // rule has to agree with the general one.
        for (int32_t angle : {vrEndAngle(in, 0, out, 1), vrEndAngle(out, 1, in, 0),
                              Set_short_direction_vector(in, 0, out, 1)}) {
            EXPECT_GE(angle, c.low);
            EXPECT_LE(angle, c.high);
        }
    }
}

/* ---- point tests ---- */

TEST_F(VrDeseg, PointTests) {
    // The arguments are a, the corner and then b, so the vectors here are (10, 0) and (bx, by). At
    // 45 degrees 0.70711 * 32767 is 23169.8, and the expected 23169 shows that the fraction is cut
    // off. A vector of length zero gives 0.
    const struct {
        int32_t bx, by, cos;
    } cosines[] = {{0, 10, 0}, {7, 0, 32767}, {-5, 0, -32767}, {10, 10, 23169}, {0, 0, 0}};
    for (const auto& c : cosines) {
        SCOPED_TRACE(testing::Message() << c.bx << "," << c.by);
        EXPECT_EQ(vrCosTimes32767(10, 0, 0, 0, c.bx, c.by), c.cos);
    }
    EXPECT_EQ(vrCosTimes32767(0, 0, 0, 0, 5, 5), 0) << "no vector toward a";

    // In this table reach is 1 where the point lies no farther than the segment's length, 10, from
    // both P and Q: (5, 8) is about 9.4 from each, (5, 9) about 10.3. The other test only looks
    // past P, so (-12, 0) passes it though it is far behind Q.
    const struct {
        int32_t x, y, reach, notBeyond;
    } points[] = {
        /* segment from P (10, 0), the end, to Q (0, 0), the inner point */
        {5, 3, 1, 1},  {11, 0, 0, 0}, {5, 8, 1, 1},   {5, 9, 0, 1},
        {10, 0, 1, 1}, {12, 0, 0, 0}, {-12, 0, 0, 1}, {0, 0, 1, 1},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(vrWithinSegmentReach(p.x, p.y, 10, 0, 0, 0), p.reach);
        EXPECT_EQ(vrNotBeyondEnd(p.x, p.y, 10, 0, 0, 0), p.notBeyond);
    }
}

/* ---- records at a junction ---- */

TEST_F(VrDeseg, BlobRefOfEntity) {
    VrRecord* g = blob(50, 50);
    VrRecord* p = link(VR_INTVEC, g, node(60, 50));
    VrRecord* q = link(VR_INTVEC, g, node(40, 50));
    VrRecord* w = owner(VR_DESEGVEC, g, p->line.end, {p});
    // This record owns no pieces, so nothing at the blob can be matched to it and the lookup must
    // fail.
    VrRecord* stranger = owner(VR_DESEGVEC, node(0, 0), node(1, 1), {});
    // A record that itself meets the blob is its own answer. For the long record w, the answer is
    // the piece it owns there.
    EXPECT_EQ(Get_blob_ref_corr_to_entity(g, q), q);
    EXPECT_EQ(Get_blob_ref_corr_to_entity(g, w), p);
    EXPECT_EQ(Get_blob_ref_corr_to_entity(p->line.end, w), p) << "a node too";
    EXPECT_VR_FAILURE(Get_blob_ref_corr_to_entity(g, stranger), VR_ERR_INTERNAL);
    EXPECT_TRUE(logged("Get_blob_ref_corr_to_entity() : Internal Error 63"));
}

TEST_F(VrDeseg, TwinSharedPieceGivesOtherOwnersACopy) {
    VrRecord* s = node(10, 10);
    VrRecord* e = node(30, 10);
    VrRecord* left = link(VR_INTVEC, node(0, 10), s);
    VrRecord* piece = link(VR_INTVEC, s, e);
    VrRecord* right = link(VR_INTVEC, e, node(40, 10));
    // A recognisable value, so that the copy can be shown to carry the accumulated data over.
    piece->line.piece.acc->n = 21;
    VrRecord* mine = owner(VR_DESEGVEC, left->line.start, e, {left, piece});
    VrRecord* theirs = owner(VR_DESEGVEC, s, right->line.end, {piece, right});
    // The database must be sound before the call, so that a complaint from the later check points
    // to the twinning.
    ASSERT_EQ(check(), "");
    VrRecord* g = e;
    EXPECT_EQ(vrTwinSharedPiece(&g, piece, mine), 1);
    EXPECT_EQ(g, e);
    EXPECT_EQ(vrType(e), VR_BLOB);
    EXPECT_EQ(vrType(s), VR_BLOB);
    // The copy is added after the records already there, so it is third at s, behind left and
    // piece, and last at e. The size is asserted first because the index below would otherwise run
    // past the end.
    std::vector<VrRecord*> atS = refs(s);
    ASSERT_EQ(atS.size(), 3u);
    VrRecord* copy = atS[2];
    EXPECT_EQ(refs(e).back(), copy);
    EXPECT_EQ(vrType(copy), VR_INTVEC);
    EXPECT_NE(copy, piece);
    EXPECT_EQ(copy->line.start, s);
    EXPECT_EQ(copy->line.end, e);
    // Ownership is split: the copy goes to the other owner and the original stays with the one
    // passed in, each with its second owner slot empty.
    EXPECT_EQ(copy->line.piece.owners[0], theirs);
    EXPECT_EQ(copy->line.piece.owners[1], nullptr);
    EXPECT_EQ(piece->line.piece.owners[0], mine);
    EXPECT_EQ(piece->line.piece.owners[1], nullptr);
    // Separate accumulators matter because a change to one twin must not show in the other.
    ASSERT_NE(copy->line.piece.acc, piece->line.piece.acc) << "its own accumulators";
    EXPECT_EQ(copy->line.piece.acc->n, 21u);
    std::vector<VrRecord*> intvecs = iterate(vrTypeBit(VR_INTVEC));
    EXPECT_NE(std::find(intvecs.begin(), intvecs.end(), copy), intvecs.end()) << "linked";
    EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
}

TEST_F(VrDeseg, TwinSharedPieceLeavesAPieceOfOneOwner) {
    VrRecord* s = node(10, 10);
    VrRecord* e = node(30, 10);
    VrRecord* piece = link(VR_INTVEC, s, e);
    VrRecord* mine = owner(VR_DESEGVEC, s, e, {piece});
    // Counted after the setup, so an equal count later shows that the refused call left no new
    // blocks behind.
    long blocks = liveBlocks();
    VrRecord* g = s;
    EXPECT_EQ(vrTwinSharedPiece(&g, piece, mine), 0);
    EXPECT_EQ(liveBlocks(), blocks);
    EXPECT_EQ(vrType(s), VR_NODE);
    EXPECT_EQ(piece->line.piece.owners[0], mine);
}

TEST_F(VrDeseg, TwinSharedClosedPieceIsReferencedTwice) {
    VrRecord* n = node(10, 10);
    // Both ends are at the same node, so this one piece already takes two places in the node's
    // list.
    VrRecord* loop = link(VR_INTVEC, n, n);
    owner(VR_DESEGVEC, n, n, {loop});
    VrRecord* mine = owner(VR_DESEGVEC, n, n, {loop});
    VrRecord* g = n;
    EXPECT_EQ(vrTwinSharedPiece(&g, loop, mine), 1);
    std::vector<VrRecord*> at = refs(n);
    // Two references of the original come first, then two of the copy, one for each of its ends.
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at[2], at[3]);
    EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
}

} // namespace
