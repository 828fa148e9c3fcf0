/*
 * vrfilhol_test.cpp - short-loop removal and blob merging on hand-built databases.
 */
#include "vrdbtest.h"
#include "vrfilhol.h"

namespace {

class VrFilholTest : public VrDbTest {
  protected:
    static VrRecord* weighted(VrRecord* r, uint16_t weight, uint16_t width = 10) {
        r->weight = weight;
        r->width = width;
        return r;
    }
    static bool listed(const VrRecord* o, int32_t type, const VrRecord* r) {
        std::vector<VrRecord*> l = list(o, type);
        return std::find(l.begin(), l.end(), r) != l.end();
    }
};

TEST_F(VrFilholTest, ShortSelfLoopIsFoldedIntoItsJunction) {
    struct Case {
        const char* name;
        int32_t junctionType;
        uint16_t weight;
        bool removed;
    } cases[] = {{"blob, weight 8", VR_BLOB, 8, true},
                 {"blob, weight 10", VR_BLOB, 10, true},
                 {"blob, weight 11", VR_BLOB, 11, false},
                 {"node, weight 8", VR_NODE, 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* j = junction(c.junctionType, 20, 20);
        j->weight = 100;
        VrRecord* loop = weighted(link(VR_INTVEC, j, j), c.weight, 15);
        vrRemoveShortLoops();
        EXPECT_EQ(listed(object, VR_INTVEC, loop), !c.removed);
        EXPECT_EQ(j->weight, c.removed ? 100 + 15 * c.weight : 100);
        for (VrRecord* r : refs(j))
            EXPECT_EQ(r == loop, !c.removed);
        EXPECT_EQ(check(), "");
        V_Delete_record(j);
        if (!c.removed) V_Delete_record(loop);
    }
}

TEST_F(VrFilholTest, SelfLoopWeightStopsAt32767) {
    VrRecord* j = blob(5, 5);
    j->weight = 32000;
    weighted(link(VR_INTVEC, j, j), 10, 100);
    vrRemoveShortLoops();
    EXPECT_EQ(j->weight, 32767);
}

TEST_F(VrFilholTest, TwoShortPiecesBetweenTwoBlobsMergeTheBlobs) {
    struct Case {
        const char* name;
        uint16_t w1, w2;
        bool reversed; /* the second piece runs B -> A */
        bool merged;
    } cases[] = {{"weights 5 and 5, opposite ways", 5, 5, true, true},
                 {"weights 5 and 5, same way", 5, 5, false, true},
                 {"weights 5 and 11", 5, 11, true, false},
                 {"weights 11 and 5", 11, 5, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrDatabaseScope scope;
        VrRecord* fresh = V_Create_object();
        vrEnterObject(fresh, &scope);
        VrRecord* a = blob(10, 10);
        VrRecord* b = blob(14, 10);
        VrRecord* far = node(40, 10);
        a->weight = 50;
        b->weight = 30;
        VrRecord* p = weighted(link(VR_INTVEC, a, b), c.w1, 10);
        VrRecord* q =
            weighted(c.reversed ? link(VR_INTVEC, b, a) : link(VR_INTVEC, a, b), c.w2, 20);
        VrRecord* tail = weighted(link(VR_INTVEC, b, far), 30);
        vrRemoveShortLoops();
        if (c.merged) {
            /* the blob the first short piece met (the newest, q) starts at survives */
            VrRecord* kept = c.reversed ? b : a;
            EXPECT_EQ(list(fresh, VR_BLOB), std::vector<VrRecord*>{kept});
            EXPECT_EQ(list(fresh, VR_INTVEC), std::vector<VrRecord*>{tail});
            EXPECT_EQ(refs(kept), std::vector<VrRecord*>{tail});
            EXPECT_EQ(tail->line.start, kept);
            /* 5 x 20 + 10 x 5 and the two blob weights, 50 + 30 */
            EXPECT_EQ(kept->weight, 100 + 50 + 50 + 30);
        } else {
            EXPECT_EQ(list(fresh, VR_BLOB).size(), 2u);
            EXPECT_EQ(list(fresh, VR_INTVEC).size(), 3u);
            EXPECT_EQ(a->weight, 50);
            EXPECT_EQ(b->weight, 30);
            (void)p;
            (void)q;
        }
        EXPECT_EQ(check(), "");
        vrLeaveDatabase(nullptr, &scope);
        vrFreeVrDatabaseHandle([&] {
            VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
            h->objects = fresh;
            return h;
        }());
    }
}

TEST_F(VrFilholTest, StartBlobWithFiftyReferencesIsLeftAlone) {
    for (int32_t extra : {48, 47}) { /* 48 others + p + q = 50 references; 47: 49 */
        SCOPED_TRACE(extra);
        VrDatabaseScope scope;
        VrRecord* fresh = V_Create_object();
        vrEnterObject(fresh, &scope);
        VrRecord* a = blob(100, 100);
        VrRecord* b = blob(104, 100);
        for (int32_t i = 0; i < extra; i++)
            weighted(link(VR_INTVEC, a, node(100 + i % 7, 130 + i)), 40);
        weighted(link(VR_INTVEC, a, b), 5);
        weighted(link(VR_INTVEC, a, b), 5);
        vrRemoveShortLoops();
        EXPECT_EQ(list(fresh, VR_BLOB).size(), extra == 48 ? 2u : 1u);
        vrLeaveDatabase(nullptr, &scope);
        VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
        h->objects = fresh;
        vrFreeVrDatabaseHandle(h);
    }
}

TEST_F(VrFilholTest, CoincidentDesegvecIsDeletedAndItsPieceFreed) {
    VrRecord* a = blob(10, 10);
    VrRecord* b = node(50, 10);
    VrRecord* c = node(90, 10);
    VrRecord* piece = link(VR_INTVEC, a, b);
    VrRecord* other = link(VR_INTVEC, b, c);
    VrRecord* alone = owner(VR_DESEGVEC, b, a, {piece}); /* same ends, the other way round */
    VrRecord* longer = owner(VR_DESEGVEC, a, c, {piece, other});
    vrDeleteCoincidentOwners(piece);
    EXPECT_EQ(list(object, VR_DESEGVEC), std::vector<VrRecord*>{longer});
    EXPECT_EQ(piece->line.piece.owners[0], longer);
    EXPECT_EQ(piece->line.piece.owners[1], nullptr);
    EXPECT_TRUE(vrIsConsumed(piece));
    (void)alone;

    /* with no owner left the piece loses its marks */
    VrRecord* d = node(130, 10);
    VrRecord* last = link(VR_INTVEC, c, d);
    owner(VR_DESEGVEC, c, d, {last});
    vrDeleteCoincidentOwners(last);
    EXPECT_FALSE(vrIsConsumed(last));
    EXPECT_EQ(last->line.piece.owners[0], nullptr);
}

TEST_F(VrFilholTest, MergePhaseOneDropsCoincidentOwnersFromEveryPiece) {
    /* a desegvec coincident with piece p, also (wrongly) named by piece r: both lose it */
    VrRecord* a = blob(10, 10);
    VrRecord* b = blob(50, 10);
    VrRecord* c = node(90, 10);
    VrRecord* p = weighted(link(VR_INTVEC, a, b), 40, 10);
    VrRecord* r = weighted(link(VR_INTVEC, b, c), 40, 10);
    VrRecord* coincident = owner(VR_DESEGVEC, a, b, {p, r});
    VrRecord* longer = owner(VR_DESEGVEC, a, c, {p, r});
    EXPECT_EQ(Merge_adjacent_blobs(), 1);
    EXPECT_EQ(list(object, VR_DESEGVEC), std::vector<VrRecord*>{longer});
    for (VrRecord* piece : {p, r}) {
        EXPECT_EQ(piece->line.piece.owners[0], longer);
        EXPECT_EQ(piece->line.piece.owners[1], nullptr);
    }
    EXPECT_EQ(vrState.blobMerge.deleted, nullptr) << "the list is freed";
    (void)coincident;
}

TEST_F(VrFilholTest, MergePhaseOneCollapsesShortWidePiecesHeldTwice) {
    struct Case {
        uint16_t width, weight;
        bool collapsed;
    } cases[] = {{30, 10, true}, {20, 10, true}, {19, 10, false}, {30, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " / " << c.weight);
        VrDatabaseScope scope;
        VrRecord* fresh = V_Create_object();
        vrEnterObject(fresh, &scope);
        VrRecord* a = blob(10, 10);
        VrRecord* b = blob(13, 10);
        VrRecord* left = node(0, 10);
        VrRecord* up = node(13, 0);
        VrRecord* l1 = weighted(link(VR_INTVEC, left, a), 40);
        VrRecord* mid = weighted(link(VR_INTVEC, a, b), c.weight, c.width);
        VrRecord* l2 = weighted(link(VR_INTVEC, b, up), 40);
        owner(VR_DESEGVEC, left, b, {l1, mid});
        owner(VR_DESEGVEC, a, up, {mid, l2});
        Merge_adjacent_blobs();
        EXPECT_EQ(listed(fresh, VR_INTVEC, mid), !c.collapsed);
        EXPECT_EQ(list(fresh, VR_BLOB).size(), c.collapsed ? 1u : 2u);
        vrLeaveDatabase(nullptr, &scope);
        VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
        h->objects = fresh;
        vrFreeVrDatabaseHandle(h);
    }
}

/* A short wide piece at a stroke's free end, held by the long records running into it (the
 * stroke's own, and lines through spurs beside it), most as they came out of jittered strokes.
 * The stroke's last stretch of ink stays (collapsed, the stroke would stop at the junction before
 * it); a corner's stub, a stub off the side of a stroke and a piece held only by short records
 * are folded into the junction. */
TEST_F(VrFilholTest, MergePhaseOneKeepsAStrokesLastPieceAtAFreeEnd) {
    struct Case {
        const char* name;
        int32_t along;                    /* the first owner's type; the second is a line */
        int32_t baseX, baseY, tipX, tipY; /* the piece's ends at the junction and the free end */
        bool fromTip;                     /* the piece runs from the free end */
        uint16_t width, weight;
        int32_t far1X, far1Y, far2X, far2Y; /* the owners' far ends; both run on to the tip */
        bool collapsed;
    } cases[] = {
        /* an arc's chord from its far end turns 60 degrees to the arc's last ink; a line's
         * record turning so is a hook, below */
        {"an arc's last ink", VR_DESEGARC, 30, 70, 33, 74, false, 12, 5, 60, 0, 20, 60, false},
        {"a line turning as that arc", VR_DESEGVEC, 30, 70, 33, 74, false, 12, 5, 60, 0, 20, 60,
         true},
        {"a line's last ink past a spur", VR_DESEGVEC, 2288, 870, 2285, 866, true, 20, 5, 2334, 951,
         2306, 896, false},
        {"a line's last ink, 1.8 pixels off its line", VR_DESEGVEC, 2043, 956, 2042, 959, false, 19,
         4, 2017, 862, 2032, 930, false},
        /* the outer corner of a wide rectangle: the side running up turns back into it */
        {"a corner's stub", VR_DESEGVEC, 302, 3579, 297, 3577, false, 33, 8, 332, 315, 2543, 3599,
         true},
        /* the same corner with the side running up the shorter: the stub lies along the longer
         * side within half the stroke, but the shorter turns back into it */
        {"a corner's stub along the longer side", VR_DESEGVEC, 302, 3579, 297, 3577, false, 33, 8,
         310, 2000, 2543, 3599, true},
        /* the side of a wide stroke whose skeleton splits: 2.5 pixels off the lines */
        {"a stub off the stroke's side", VR_DESEGVEC, 840, 902, 845, 907, false, 19, 8, 821, 855,
         824, 866, true},
        {"held by short records only", VR_DESEGVEC, 1825, 2353, 1827, 2352, true, 10, 3, 1819, 2361,
         1822, 2356, true},
        /* The skeleton's last pixels hook 66 degrees off the stroke at a line's end: the collapse
         * takes the line's end 7 pixels back.  By the records alone the hook cannot be told from
         * a stub off the side, so it folds too. */
        {"a hook at a line's end", VR_DESEGVEC, 2212, 553, 2214, 555, false, 18, 6, 2287, 346, 2270,
         404, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrDatabaseScope scope;
        VrRecord* fresh = V_Create_object();
        vrEnterObject(fresh, &scope);
        VrRecord* junction = blob(c.baseX, c.baseY);
        VrRecord* tip = blob(c.tipX, c.tipY);
        VrRecord* last =
            weighted(c.fromTip ? link(VR_INTVEC, tip, junction) : link(VR_INTVEC, junction, tip),
                     c.weight, c.width);
        VrRecord* far1 = node(c.far1X, c.far1Y);
        VrRecord* far2 = node(c.far2X, c.far2Y);
        VrRecord* body1 = weighted(link(VR_INTVEC, far1, junction), 40, c.width);
        VrRecord* body2 = weighted(link(VR_INTVEC, far2, junction), 40, c.width);
        /* the owners run either way along the stroke */
        owner(c.along, far1, tip, {body1, last});
        owner(VR_DESEGVEC, tip, far2, {last, body2});
        Merge_adjacent_blobs();
        EXPECT_EQ(listed(fresh, VR_INTVEC, last), !c.collapsed);
        EXPECT_EQ(list(fresh, VR_BLOB).size(), c.collapsed ? 1u : 2u);
        vrLeaveDatabase(nullptr, &scope);
        VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
        h->objects = fresh;
        vrFreeVrDatabaseHandle(h);
    }
}

TEST_F(VrFilholTest, ClosedDesegarcWithoutItsPiecesAtTheBlobBecomesAnArcReferencedTwice) {
    VrRecord* j = blob(50, 50);
    VrRecord* far = blob(50, 10);
    VrRecord* spoke = link(VR_INTVEC, j, far);
    VrRecord* p1 = link(VR_ARC, far, far); /* its member, no longer at j */
    VrRecord* ring = owner(VR_DESEGARC, j, j, {p1});
    /* a closed desegcircle that still owns a piece j references stays as it is */
    VrRecord* held = link(VR_ARC, j, far);
    VrRecord* circle = owner(VR_DESEGCIRCLE, j, j, {held});
    EXPECT_EQ(Merge_adjacent_blobs(), 1);
    EXPECT_EQ(vrType(ring), VR_ARC);
    EXPECT_TRUE(listed(object, VR_ARC, ring));
    EXPECT_EQ(vrType(circle), VR_DESEGCIRCLE);
    int32_t times = 0;
    for (VrRecord* r : refs(j))
        times += r == ring;
    EXPECT_EQ(times, 2);
    (void)spoke;
}

TEST_F(VrFilholTest, ClosedPieceHeldByALongRecordGoesAndTheOwnerLeavesTheLoop) {
    /* a long record from far to j that also took in a loop piece at j: the loop goes, and the
     * owner's end at the loop moves to where its other piece meets j */
    VrRecord* j = blob(50, 50);
    VrRecord* far = node(10, 50);
    VrRecord* piece = link(VR_INTVEC, far, j);
    piece->line.pix.x2 = 47; /* the piece ends a little short of the centre */
    VrRecord* loop = link(VR_INTVEC, j, j);
    VrRecord* o = owner(VR_DESEGVEC, far, j, {piece, loop});
    EXPECT_EQ(Merge_adjacent_blobs(), 1);
    EXPECT_FALSE(listed(object, VR_INTVEC, loop));
    for (VrRecord* r : refs(j))
        EXPECT_NE(r, loop);
    EXPECT_EQ(o->line.pix.x2, 47);
    EXPECT_EQ(o->line.pix.y2, 50);
}

TEST_F(VrFilholTest, DeletedOwnerListGrowsPastItsFirstRoom) {
    /* 300 pieces, each with a coincident owner and a shared long owner */
    VrRecord* first = node(0, 0);
    VrRecord* prev = first;
    std::vector<VrRecord*> pieces;
    for (int32_t i = 1; i <= 300; i++) {
        VrRecord* next = blob(static_cast<int32_t>(i * 3), 0);
        VrRecord* p = weighted(link(VR_INTVEC, prev, next), 40);
        pieces.push_back(p);
        owner(VR_DESEGVEC, prev, next, {p});
        prev = next;
    }
    VrRecord* shared = owner(VR_DESEGVEC, first, prev, {});
    for (VrRecord* p : pieces) {
        p->line.piece.owners[1] = shared;
    }
    EXPECT_EQ(Merge_adjacent_blobs(), 1);
    EXPECT_EQ(list(object, VR_DESEGVEC), std::vector<VrRecord*>{shared});
    for (VrRecord* p : pieces) {
        EXPECT_EQ(p->line.piece.owners[0], shared);
        EXPECT_EQ(p->line.piece.owners[1], nullptr);
    }
}

TEST_F(VrFilholTest, OutOfMemoryForTheListIsFatal) {
    VrRecord* a = blob(10, 10);
    VrRecord* b = node(50, 10);
    VrRecord* p = link(VR_INTVEC, a, b);
    owner(VR_DESEGVEC, a, b, {p});
    owner(VR_DESEGVEC, a, b, {p});
    heapFailAfter(1, 1);
    EXPECT_VR_FAILURE(Merge_adjacent_blobs(), VR_ERR_MEMORY);
    heapFailAfter(0);
    ASSERT_FALSE(vrSeenReports().empty());
    EXPECT_EQ(vrSeenReports().back().message, "Merge_adjacent_blobs - Insufficient memory");
}

} // namespace
