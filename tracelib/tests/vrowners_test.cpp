/* Owner clean-up: closed pieces, head-on owners, contained owners and overlaps. */
#include <gtest/gtest.h>

#include <vector>

#include "vrdbtest.h"
#include "vrowners.h"
#include "vrstate.h"

namespace {

class VrOwnersTest : public VrDbTest {
  protected:
    /* Nodes along y = 100 at x = 100, 140, ... (blobs where asked) and intvecs joining them,
     * each lying on the line with two points. */
    void row(int32_t n, std::initializer_list<int32_t> blobs = {}) {
        j.clear();
        p.clear();
        for (int32_t i = 0; i < n; i++) {
            bool isBlob = std::find(blobs.begin(), blobs.end(), i) != blobs.end();
            j.push_back(isBlob ? blob(100 + 40 * i, 100) : node(100 + 40 * i, 100));
        }
        for (int32_t i = 1; i < n; i++)
            p.push_back(straight(link(VR_INTVEC, j[i - 1], j[i])));
    }

    static VrRecord* straight(VrRecord* r) {
        VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
        r->line.piece.cx = (s.x + e.x) / 2;
        r->line.piece.cy = (s.y + e.y) / 2;
        unit_direction_vector(e.x - s.x, e.y - s.y, &r->line.piece.dir.dx, &r->line.piece.dir.dy);
        return r;
    }

    /* A desegvec from junction a to b owning pieces first..last, its point count their sum. */
    VrRecord* longRecord(VrRecord* a, VrRecord* b, int32_t first, int32_t last) {
        std::vector<VrRecord*> held(p.begin() + first, p.begin() + last + 1);
        VrRecord* o = bare(VR_DESEGVEC, a, b);
        V_Link_record(o);
        for (VrRecord* r : held) {
            int32_t i = 0;
            while (r->line.piece.owners[i])
                i++;
            r->line.piece.owners[i] = o;
            r->kind |= VR_KIND_PART;
        }
        o->line.piece.acc->n = 2 * static_cast<uint32_t>(held.size());
        return straight(o);
    }

    static std::vector<VrRecord*> owners(const VrRecord* r) {
        std::vector<VrRecord*> out;
        for (VrRecord* o : r->line.piece.owners)
            if (o) out.push_back(o);
        return out;
    }

    static std::vector<VrRecord*> of(int32_t type) { return list(V_Get_current_object(), type); }

    std::vector<VrRecord*> j, p;
};

TEST_F(VrOwnersTest, AClosedPieceStaysOnlyWhenAnOwnerStartsAtItsJunction) {
    for (bool ownerStartsThere : {true, false}) {
        SCOPED_TRACE(ownerStartsThere);
        TearDown();
        SetUp();
        VrRecord* b = blob(100, 100);
        VrRecord* far = node(300, 100);
        VrRecord* stem = link(VR_INTVEC, b, far);
        VrRecord* loop = link(VR_ARC, b, b);
        VrRecord* o = ownerStartsThere ? owner(VR_DESEGARC, b, far, {loop, stem})
                                       : owner(VR_DESEGARC, far, b, {loop, stem});
        (void)o;
        vrCleanOwners();
        EXPECT_EQ(of(VR_ARC).size(), ownerStartsThere ? 1u : 0u);
        EXPECT_EQ(refs(b).size(), ownerStartsThere ? 3u : 1u);
    }
}

TEST_F(VrOwnersTest, HeadOnOwnersEachKeepTheHalfOnTheirSide) {
    row(4); /* j0 .. j3, pieces p0 .. p2 */
    VrRecord* o1 = longRecord(j[0], j[2], 0, 1);
    VrRecord* o2 = longRecord(j[1], j[3], 1, 2);
    vrCleanOwners();
    ASSERT_EQ(of(VR_INTVEC).size(), 4u);
    VrRecord* n = o1->line.end;
    ASSERT_EQ(vrType(n), VR_NODE);
    EXPECT_EQ(n->junction.cx, 160);
    EXPECT_EQ(o2->line.start, n);
    EXPECT_EQ(vrEndPoint(o1).x, 160);
    EXPECT_EQ(vrStartPoint(o2).x, 160);
    /* p1 runs j1 -> n for o1; its copy n -> j2 belongs to o2, and j2 holds the copy */
    VrRecord* q = n->junction.refs[1];
    EXPECT_EQ(n->junction.refs[0], p[1]);
    EXPECT_EQ(p[1]->line.end, n);
    EXPECT_EQ(q->line.start, n);
    EXPECT_EQ(q->line.end, j[2]);
    EXPECT_EQ(owners(p[1]), std::vector<VrRecord*>{o1});
    EXPECT_EQ(owners(q), std::vector<VrRecord*>{o2});
    EXPECT_TRUE(V_Junction_references_record(j[2], q));
    EXPECT_FALSE(V_Junction_references_record(j[2], p[1]));
    EXPECT_NE(q->line.piece.acc, p[1]->line.piece.acc);
}

TEST_F(VrOwnersTest, AContainedOwnerGoesWhenItsPointsAreAllShared) {
    for (uint32_t extra : {0u, 1u}) {
        SCOPED_TRACE(extra);
        TearDown();
        SetUp();
        row(5);
        VrRecord* big = longRecord(j[0], j[4], 0, 3);
        VrRecord* inner = longRecord(j[1], j[3], 1, 2);
        inner->line.piece.acc->n += extra; /* a point the shared pieces do not hold */
        vrCleanOwners();
        EXPECT_EQ(of(VR_DESEGVEC).size(), extra ? 2u : 1u);
        for (VrRecord* r : p)
            EXPECT_EQ(owners(r).size(), extra && (r == p[1] || r == p[2]) ? 2u : 1u);
        EXPECT_EQ(owners(p[1])[0], big);
    }
}

TEST_F(VrOwnersTest, AnOverlapIsDividedAtTheRealJunctionNearestItsMiddle) {
    row(8, {3}); /* p0 .. p6; j3 a blob with a third, unowned branch */
    VrRecord* stub = link(VR_INTVEC, j[3], node(220, 160));
    (void)stub;
    VrRecord* o1 = longRecord(j[0], j[6], 0, 5);
    VrRecord* o2 = longRecord(j[1], j[7], 1, 6);
    vrCleanOwners();
    EXPECT_EQ(o1->line.end, j[3]);
    EXPECT_EQ(o2->line.start, j[3]);
    EXPECT_EQ(vrEndPoint(o1).x, 220);
    EXPECT_EQ(vrStartPoint(o2).x, 220);
    for (int32_t i = 0; i < 7; i++)
        EXPECT_EQ(owners(p[i]), std::vector<VrRecord*>{i < 3 ? o1 : o2}) << i;
    EXPECT_EQ(of(VR_NODE).size(), 8u) << "no node made";
}

TEST_F(VrOwnersTest, ASinglePieceOverlapIsSplitAtTheProjectedMiddle) {
    /* two long records closing a loop: o1 runs x -> j2 over p0 (x - j1) and p1 (j1 - j2), o2
     * runs j1 -> x over p1 and p2 (j2 - x); they share an end, so no head-on split */
    VrRecord* x = node(100, 200);
    j = {node(100, 100), node(200, 100)};
    VrRecord* a = straight(link(VR_INTVEC, x, j[0]));
    VrRecord* shared = straight(link(VR_INTVEC, j[0], j[1]));
    VrRecord* c = straight(link(VR_INTVEC, j[1], x));
    p = {a, shared, c};
    VrRecord* o1 = longRecord(x, j[1], 0, 1);
    VrRecord* o2 = longRecord(j[0], x, 1, 2);
    o1->line.piece.cx = 150, o1->line.piece.cy = 100; /* o1's line through the shared piece */
    o1->line.piece.dir = {32767, 0};
    vrCleanOwners();
    VrRecord* n = o1->line.end;
    ASSERT_EQ(vrType(n), VR_NODE);
    EXPECT_EQ(n->junction.cx, 150);
    EXPECT_EQ(n->junction.cy, 100);
    EXPECT_EQ(o2->line.start, n);
    VrRecord* q = n->junction.refs[1];
    /* o1 keeps j1 -> n, o2 n -> j2 */
    EXPECT_EQ(owners(q), std::vector<VrRecord*>{o1});
    EXPECT_EQ(owners(shared), std::vector<VrRecord*>{o2});
    EXPECT_EQ(owners(a), std::vector<VrRecord*>{o1});
    EXPECT_EQ(owners(c), std::vector<VrRecord*>{o2});
    EXPECT_TRUE(V_Junction_references_record(j[0], q));
    EXPECT_TRUE(V_Junction_references_record(j[1], shared));
}

TEST_F(VrOwnersTest, AnOverlapOfMoreThanTwentyPiecesIsLeftAlone) {
    for (int32_t overlap : {20, 21}) {
        SCOPED_TRACE(overlap);
        TearDown();
        SetUp();
        row(overlap + 3, {overlap / 2 + 1});
        link(VR_INTVEC, j[overlap / 2 + 1], node(100, 300));
        VrRecord* o1 = longRecord(j[0], j[overlap + 1], 0, overlap);
        VrRecord* o2 = longRecord(j[1], j[overlap + 2], 1, overlap + 1);
        vrCleanOwners();
        size_t twice = 0;
        for (VrRecord* r : p)
            twice += owners(r).size() == 2;
        EXPECT_EQ(twice, overlap > VR_OWNER_WALK_MAX ? static_cast<size_t>(overlap) : 0u);
        EXPECT_EQ(o1->line.end == j[overlap + 1], overlap > VR_OWNER_WALK_MAX);
        EXPECT_EQ(o2->line.start == j[1], overlap > VR_OWNER_WALK_MAX);
    }
}

} // namespace
