/*
 * vrtopo_test.cpp - junction references across continuation records, removal and
 * replacement, node to blob, merging junctions (references, rewiring, attributes), collapsing
 * and absorbing lines with their owners, and the owner operations.
 */
#include "vrdbtest.h"

namespace {

using VrTopology = VrDbTest;

/* Distinct dummy records to reference. */
std::vector<VrRecord*> dummies(int n) {
    std::vector<VrRecord*> out;
    // The records are not linked into any list. The tests compare their addresses and do not need
    // valid geometry in them.
    for (int i = 0; i < n; i++)
        out.push_back(V_Create_record(VR_INTVEC));
    return out;
}

TEST_F(VrTopology, ContinuationRecordsComeAtTheTwelfthAndThirtyFirstReference) {
    VrRecord* b = blob(5, 5);
    std::vector<VrRecord*> d = dummies(50);
    for (int n = 1; n <= 50; n++) {
        SCOPED_TRACE(n);
        V_Add_topo_ref(b, d[n - 1]);
        EXPECT_EQ(b->junction.count, n);
        // The blob has room for 11 references and each continuation record for 19 more, so the
        // limits are 11, 11 + 19 = 30 and 30 + 19 = 49. The fiftieth reference needs the third
        // record.
        int expected = n <= 11 ? 0 : n <= 30 ? 1 : n <= 49 ? 2 : 3;
        EXPECT_EQ(continuations(b), expected);
    }
    EXPECT_EQ(refs(b), d) << "every position reads back across the record boundaries";
    EXPECT_EQ(V_Get_topo_ref(b, 50), nullptr) << "at the count";
    EXPECT_EQ(V_Get_topo_ref(b, -1), nullptr);
    // Index 11 is the first one outside the blob, and index 11 + 19 = 30 the first one in the
    // second continuation record.
    EXPECT_EQ(b->junction.cont->refs[0], d[11]);
    EXPECT_EQ(b->junction.cont->next->refs[0], d[30]);
}

TEST_F(VrTopology, NodeSlotsAndTheirLimits) {
    VrRecord* n = node(1, 1);
    std::vector<VrRecord*> d = dummies(2);
    V_Set_topo_ref(n, 1, d[1]);
    EXPECT_EQ(V_Get_topo_ref(n, 0), nullptr);
    EXPECT_EQ(V_Get_topo_ref(n, 1), d[1]);
    // Reading beyond a junction's positions just gives null, while writing there is reported as a
    // failure. Callers can therefore read until null comes, but must check the position themselves
    // before they set it.
    EXPECT_EQ(V_Get_topo_ref(n, 2), nullptr);
    EXPECT_EQ(V_Junction_references_record(n, d[1]), 1);
    EXPECT_EQ(V_Junction_references_record(n, d[0]), 0);
    EXPECT_VR_FAILURE(V_Set_topo_ref(n, 2, d[0]), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Set_topo_ref(n, -1, d[0]), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Add_topo_ref(n, d[0]), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Remove_topo_references(n, d[1]), VR_ERR_INTERNAL);
    EXPECT_EQ(V_Get_topo_ref(n, 1), d[1]) << "refused operations change nothing";
    std::string log = logText();
    for (const char* m : {"Error: V_Set_topo_ref(): position too high in node",
                          "Error: V_Add_topo_ref(): not a blob record",
                          "Error: V_Remove_topo_references(): not a blob"})
        EXPECT_NE(log.find(m), std::string::npos) << m;

    VrRecord* b = blob(2, 2);
    V_Set_topo_ref(b, 10, d[0]); /* inside the blob, beyond the count: the count stays */
    EXPECT_EQ(b->junction.count, 0);
    // Position 11 would be in a continuation record. Setting a reference does not create one, so
    // with none present the call fails; only adding makes the chain longer.
    EXPECT_VR_FAILURE(V_Set_topo_ref(b, 11, d[0]), VR_ERR_INTERNAL);
    VrRecord* line = d[0];
    EXPECT_VR_FAILURE(V_Get_topo_ref(line, 0), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Set_topo_ref(line, 0, nullptr), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Replace_topo_references(line, d[0], d[1], 1), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Junction_references_record(line, d[0]), VR_ERR_INTERNAL);
}

TEST_F(VrTopology, RemovingKeepsOrderAndExactlyTheContinuationRecordsNeeded) {
    VrRecord* b = blob(5, 5);
    std::vector<VrRecord*> d = dummies(16);
    VrRecord* x = d[3];
    // Position 3 is inside the blob and position 15 is slot 15 - 11 = 4 of the continuation
    // record, so one removal has to close gaps in both and move references across the boundary.
    d[15] = x; /* x at positions 3 and 15 of 16 */
    for (VrRecord* r : d)
        V_Add_topo_ref(b, r);
    VrRecord* absent = V_Create_record(VR_ARC);
    V_Remove_topo_references(b, absent);
    EXPECT_EQ(b->junction.count, 16);
    long blocks = liveBlocks();
    V_Remove_topo_references(b, x);
    std::vector<VrRecord*> expected = d;
    expected.erase(expected.begin() + 15);
    // The later position is erased first, because erasing position 3 first would move the other
    // one from 15 to 14.
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(refs(b), expected);
    EXPECT_EQ(continuations(b), 1);
    EXPECT_EQ(liveBlocks(), blocks);
    // Fourteen references remain, 11 in the blob and 3 in the continuation record, so slots 0 to 2
    // are in use and the rest must be null again.
    for (int slot = 3; slot < VR_CONTINUE_REFS; slot++) /* positions 14 .. 29 */
        EXPECT_EQ(b->junction.cont->refs[slot], nullptr) << "slot " << slot << " cleared";
    /* Down to eleven: the last continuation record goes. */
    for (int i = 0; i < 3; i++)
        V_Remove_topo_references(b, expected[13 - i]);
    EXPECT_EQ(b->junction.count, 11);
    EXPECT_EQ(continuations(b), 0);
    // The three removals take the references at 13, 12 and 11. At eleven the blob holds all of
    // them itself, and the continuation record is given back.
    EXPECT_EQ(liveBlocks(), blocks - 1);
    expected.resize(11);
    EXPECT_EQ(refs(b), expected);
}

TEST_F(VrTopology, ReplacingFirstOrEveryOccurrence) {
    std::vector<VrRecord*> d = dummies(3);
    VrRecord *a = d[0], *b = d[1], *c = d[2];
    struct Case {
        int32_t type;
        int32_t all;
        // Each case replaces a by c. With all set to 0 the call stops after the first match, which
        // in {b, a} is the second slot of the node; with 1 it goes on to the end.
        std::vector<VrRecord*> before, after;
    } cases[] = {
        {VR_BLOB, 0, {b, a, b, a}, {b, c, b, a}},
        {VR_BLOB, 1, {b, a, b, a}, {b, c, b, c}},
        {VR_NODE, 0, {a, a}, {c, a}},
        {VR_NODE, 1, {a, a}, {c, c}},
        {VR_NODE, 0, {b, a}, {b, c}},
        {VR_NODE, 1, {nullptr, b}, {nullptr, b}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.type << " all " << k.all);
        VrRecord* j = junction(k.type, 0, 0);
        for (size_t i = 0; i < k.before.size(); i++) {
            if (k.type == VR_BLOB)
                V_Add_topo_ref(j, k.before[i]);
            else
                V_Set_topo_ref(j, static_cast<int32_t>(i), k.before[i]);
        }
        V_Replace_topo_references(j, a, c, k.all);
        EXPECT_EQ(refs(j), k.after);
    }
    /* A blob's scan ends at its first empty position. */
    VrRecord* j = blob(0, 0);
    for (VrRecord* r : {b, static_cast<VrRecord*>(nullptr), a})
        V_Add_topo_ref(j, r);
    // The null at position 1 ends the scan, so the a at position 2 is not reached even though all
    // occurrences were asked for.
    V_Replace_topo_references(j, a, c, 1);
    EXPECT_EQ(V_Get_topo_ref(j, 2), a);
}

TEST_F(VrTopology, NodeToBlobKeepsTwoReferencesAndMovesToTheCurrentObject) {
    VrRecord* other = V_Create_object();
    V_Set_current_object(other);
    VrRecord* n = node(7, 8);
    n->width = 30;
    n->weight = 2;
    std::vector<VrRecord*> d = dummies(2);
    V_Set_topo_ref(n, 0, d[0]);
    V_Set_topo_ref(n, 1, d[1]);
    // The current object is changed after the node was linked into the other one. The conversion
    // unlinks the node from its old home and links the blob into the object that is current now.
    V_Set_current_object(object);
    V_Node_to_blob(n);
    EXPECT_EQ(vrType(n), VR_BLOB);
    EXPECT_EQ(object->object.lists[VR_BLOB], n);
    EXPECT_EQ(other->object.lists[VR_NODE], nullptr);
    EXPECT_EQ(refs(n), d);
    EXPECT_EQ(n->junction.count, 2);
    EXPECT_EQ(n->junction.cont, nullptr);
    EXPECT_EQ(n->width, 30);
    EXPECT_EQ(n->weight, 2);
    EXPECT_EQ(n->junction.cx, 7);
    V_Node_to_blob(n); /* a blob stays as it is */
    EXPECT_EQ(refs(n), d);
    EXPECT_VR_FAILURE(V_Node_to_blob(d[0]), VR_ERR_INTERNAL);
    /* An empty slot is no reference: every position a blob has in use holds a record. */
    for (int slot : {0, 1}) {
        VrRecord* end = node(1, 1);
        // Whether the one reference was in slot 0 or in slot 1, the blob must hold it at position
        // 0 with a count of 1. An empty position in front would end a scan before the reference is
        // reached.
        V_Set_topo_ref(end, slot, d[1]);
        V_Node_to_blob(end);
        EXPECT_EQ(refs(end), std::vector<VrRecord*>{d[1]});
    }
    VrRecord* lone = node(1, 1);
    V_Node_to_blob(lone);
    EXPECT_EQ(lone->junction.count, 0);
}

TEST_F(VrTopology, MergingTenIntoFiveGivesFifteenAndOneContinuation) {
    VrRecord* keep = blob(10, 21);
    VrRecord* gone = blob(13, 30);
    keep->width = 20;
    gone->width = 35;
    keep->weight = 30000;
    gone->weight = 5000;
    keep->junction.tally = 2;
    gone->junction.tally = 3;
    std::vector<VrRecord*> d = dummies(15);
    for (int i = 0; i < 15; i++)
        V_Add_topo_ref(i < 5 ? keep : gone, d[i]);
    EXPECT_EQ(continuations(keep), 0);
    // Ten references fit into the junction that goes, so it has no continuation record of its own.
    // The only new block is the one that keep needs for its 15 references.
    long blocks = liveBlocks();
    V_Merge_junctions(keep, gone);
    EXPECT_EQ(refs(keep), d);
    EXPECT_EQ(continuations(keep), 1);
    EXPECT_EQ(keep->width, 35);
    // The sum of 30000 + 5000 = 35000 is more than a signed 16-bit value can hold, so the weight
    // stops at 32767. The width is the larger of the two, and the tallies are added.
    EXPECT_EQ(keep->weight, 32767);
    EXPECT_EQ(keep->junction.tally, 5);
    // The new centre is the midpoint with the half dropped: (10 + 13) / 2 gives 11 and (21 + 30) /
    // 2 gives 25.
    EXPECT_EQ(keep->junction.cx, 11);
    EXPECT_EQ(keep->junction.cy, 25);
    EXPECT_EQ(list(object, VR_BLOB), std::vector<VrRecord*>{keep});
    EXPECT_EQ(liveBlocks(), blocks + 1 - 1) << "one continuation added, gone freed";
    EXPECT_VR_FAILURE(V_Merge_junctions(keep, keep), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Merge_junctions(keep, d[0]), VR_ERR_INTERNAL);
}

TEST_F(VrTopology, MergingMovesEveryJunctionFieldOntoKeep) {
    VrRecord* keep = node(10, 10);
    VrRecord* gone = blob(20, 10);
    VrRecord* far = blob(40, 10);
    VrRecord* a = link(VR_INTVEC, keep, gone);
    VrRecord* b = link(VR_INTVEC, gone, far);
    // The owner o is not among the references expected at the end, yet its start must move to keep
    // as well. Rewiring only the records that the junction refers to would leave o pointing at a
    // freed junction.
    VrRecord* o = owner(VR_DESEGVEC, gone, far, {b});
    /* A curve at gone with its end vectors. */
    VrRecord* curve = link(VR_CURVE, far, gone);
    curve->line.curve.line1 = bare(VR_INTVEC, curve, far);
    // Only the end vector that ends at gone has to follow the merge. The other one ends at far and
    // must stay as it is.
    curve->line.curve.line2 = bare(VR_INTVEC, curve, gone);
    /* A crossover standing at gone. */
    VrRecord* x = V_Create_record(VR_CROSSOVER);
    x->crossover.blob = gone;
    // The crossover is entered twice, and both references must arrive at keep. They are moved as
    // they are, without dropping duplicates.
    V_Add_topo_ref(gone, x);
    V_Add_topo_ref(gone, x);
    VrRecord* m = V_Create_record(VR_INTVEC);
    x->crossover.intvec = m;
    V_Start_iterator(vrTypeBit(VR_BLOB), 0);
    V_Next_record(); /* far, the newest blob */
    VrRecord* returned = V_Next_record();
    // The walk must stand exactly on gone, so that the merge frees the record just returned. At
    // the same time keep turns from a node into a blob and enters the list that is being walked.
    ASSERT_EQ(returned, gone);
    V_Merge_junctions(keep, gone);
    EXPECT_EQ(V_Next_record(), nullptr) << "gone was last; keep went to the head, behind";
    V_End_iterator();
    EXPECT_EQ(vrType(keep), VR_BLOB);
    EXPECT_EQ(a->line.start, keep);
    EXPECT_EQ(a->line.end, keep) << "closed at keep";
    EXPECT_EQ(b->line.start, keep);
    EXPECT_EQ(o->line.start, keep);
    EXPECT_EQ(curve->line.end, keep);
    EXPECT_EQ(curve->line.curve.line2->line.end, keep);
    EXPECT_EQ(curve->line.curve.line1->line.end, far);
    EXPECT_EQ(x->crossover.blob, keep);
    // The line a was already referred to by keep through its start and comes again through its
    // end, so it appears twice. The references of gone follow in their old order.
    EXPECT_EQ(refs(keep), (std::vector<VrRecord*>{a, a, b, curve, x, x}));
}

/* Attribute chains: when exactly one starts with an area, the other's outlines become areas
 * (end discs become discs); gone's chain always goes to the end of keep's. */
TEST_F(VrTopology, MergingAttributeChainsConvertsClasses) {
    const uint16_t P = VR_ATTR_POLYGON, D = VR_ATTR_DISC, EP = VR_ATTR_END_POLYGON,
                   ED = VR_ATTR_END_DISC;
    struct Case {
        std::vector<uint16_t> keep, gone, merged;
    } cases[] = {
        {{P}, {ED, EP, D}, {P, D, P, P}},
        {{D, EP}, {EP, ED}, {D, EP, P, D}},
        {{EP, ED}, {D}, {P, D, D}},
        {{P, EP}, {D, ED}, {P, EP, D, ED}}, /* both areas: unchanged */
        {{EP}, {ED}, {EP, ED}},             /* neither: unchanged */
        {{}, {ED, EP}, {ED, EP}},
        {{EP}, {}, {EP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.merged));
        VrRecord* j[2] = {blob(0, 0), blob(0, 0)};
        const std::vector<uint16_t>* classes[2] = {&c.keep, &c.gone};
        for (int k = 0; k < 2; k++) {
            // tail points at the pointer that receives the next entry, so the chain gets the order
            // of the table, and an empty list leaves attrs null.
            VrBlobAttr** tail = &j[k]->junction.attrs;
            for (uint16_t cls : *classes[k]) {
                *tail = static_cast<VrBlobAttr*>(ZEL_heapCallocOGMM(1, sizeof(VrBlobAttr) + 16));
                (*tail)->attrClass = cls;
                tail = &(*tail)->next;
            }
        }
        V_Merge_junctions(j[0], j[1]);
        std::vector<uint16_t> merged;
        for (VrBlobAttr* a = j[0]->junction.attrs; a; a = a->next)
            merged.push_back(a->attrClass);
        EXPECT_EQ(merged, c.merged);
        long blocks = liveBlocks();
        V_Delete_record(j[0]);
        // Deleting the junction frees its record and one block for each entry of the merged chain.
        // An entry lost in the merge would make this count differ.
        EXPECT_EQ(liveBlocks(), blocks - 1 - static_cast<long>(merged.size()));
    }
}

/* S --L-- E --M-- F, with an owner O of L and M running from S to F: collapsing L moves O's
 * start onto M's start and merges E into S. */
TEST_F(VrTopology, CollapsingALineMovesItsOwnersOntoTheNextPiece) {
    VrRecord* s = node(10, 10);
    VrRecord* e = node(20, 10);
    VrRecord* f = blob(30, 12);
    VrRecord* L = link(VR_INTVEC, s, e);
    VrRecord* M = link(VR_INTVEC, e, f);
    L->width = 15;
    L->weight = 4;
    s->weight = 1;
    VrRecord* O = owner(VR_DESEGVEC, s, f, {L, M});
    // The records are built by hand, so they are checked before the call as well. A complaint
    // after it then comes from the collapse and not from the setup.
    ASSERT_EQ(check(), "");
    long blocks = liveBlocks();
    V_Collapse_line(L);
    EXPECT_EQ(check(), "");
    EXPECT_EQ(vrType(s), VR_BLOB);
    EXPECT_EQ(refs(s), std::vector<VrRecord*>{M});
    EXPECT_EQ(M->line.start, s);
    EXPECT_EQ(O->line.start, s);
    EXPECT_EQ(vrStartPoint(O).x, 20) << "O's start took M's start point";
    // The weight of s grows by the line's width times its weight: 1 + 15 * 4 = 61. The centre
    // moves to the middle between 10 and 20.
    EXPECT_EQ(s->weight, 1 + 15 * 4);
    EXPECT_EQ(s->junction.cx, 15);
    EXPECT_EQ(list(object, VR_NODE), std::vector<VrRecord*>{});
    EXPECT_EQ(list(object, VR_INTVEC), std::vector<VrRecord*>{M});
    EXPECT_EQ(liveBlocks(), blocks - 3) << "L, its accumulators and e";
}

/* An owner that coincides with the line goes with it; another owner of the same line is judged
 * by its own end points and only moves. */
TEST_F(VrTopology, CollapsingRemovesOnlyTheOwnerThatIsTheLineAlone) {
    VrRecord* s = blob(10, 10);
    VrRecord* e = blob(20, 10);
    VrRecord* f = blob(30, 10);
    VrRecord* L = link(VR_INTVEC, s, e);
    VrRecord* twin = link(VR_INTVEC, s, e);
    VrRecord* M = link(VR_INTVEC, e, f);
    VrRecord* alone = owner(VR_DESEGVEC, s, e, {L, twin});
    VrRecord* along = owner(VR_DESEGVEC, s, f, {L, M});
    // Without a polyline, its owner is the only thing that keeps the twin consumed, so the mark
    // has to go once that owner is removed.
    twin->line.polyline = nullptr;
    ASSERT_EQ(check(), "");
    V_Collapse_line(L);
    EXPECT_EQ(check(), "");
    // The first owner runs from s to e like the collapsed line and disappears with it. The second
    // one ends at f, so it stays and takes over the start of M, at x = 20.
    EXPECT_EQ(list(object, VR_DESEGVEC), std::vector<VrRecord*>{along});
    EXPECT_EQ(twin->line.piece.owners[0], nullptr);
    EXPECT_FALSE(vrIsConsumed(twin)) << "left without owner, the twin is itself again";
    EXPECT_EQ(along->line.start, s);
    EXPECT_EQ(vrStartPoint(along).x, 20);
    EXPECT_EQ(twin->line.start, s);
    EXPECT_EQ(twin->line.end, s) << "the twin closes on the merged junction";
    (void)alone;
}

/* An owner that is the line alone but runs the other way goes too: nothing else would carry
 * its ends once the end junction is merged away. */
TEST_F(VrTopology, CollapsingRemovesAnOwnerThatIsTheLineReversed) {
    VrRecord* s = node(10, 10);
    VrRecord* e = node(20, 30);
    VrRecord* L = link(VR_INTVEC, s, e);
    // The owner's ends are given in the opposite order, from e to s. Comparing start with start
    // and end with end alone would not recognise it as the same stretch.
    VrRecord* O = owner(VR_DESEGVEC, e, s, {L});
    long blocks = liveBlocks();
    V_Collapse_line(L);
    EXPECT_EQ(check(), "");
    EXPECT_EQ(list(object, VR_DESEGVEC), std::vector<VrRecord*>{});
    EXPECT_EQ(liveBlocks(), blocks - 5) << "L and O with their accumulators, and e";
    (void)O;
}

/* An owner of the line alone whose end lies beyond it finds no piece to follow at the end
 * junction; it must still leave that junction before it is merged away. */
TEST_F(VrTopology, CollapsingMovesTheLinksOwnersOffTheMergedJunction) {
    VrRecord* s = blob(10, 10);
    VrRecord* e = blob(20, 10);
    VrRecord* L = link(VR_INTVEC, s, e);
    VrRecord* O = owner(VR_DESEGVEC, s, e, {L});
    // The owner's end point no longer matches the line's end at x = 20, so the owner does not
    // count as the line alone and is not removed. Both of its ends must still be at s when e is
    // gone.
    O->line.pix.x2 = 99;
    V_Collapse_line(L);
    EXPECT_EQ(check(), "");
    EXPECT_EQ(O->line.start, s);
    EXPECT_EQ(O->line.end, s);
}

TEST_F(VrTopology, CollapseAndAbsorbRefuseClosedLinksAndNonLinks) {
    VrRecord* s = blob(1, 1);
    VrRecord* closed = link(VR_INTVEC, s, s);
    EXPECT_VR_FAILURE(V_Collapse_line(closed), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Absorb_link(closed), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Collapse_line(s), VR_ERR_INTERNAL);
    VrRecord* loose = bare(VR_INTVEC, s, s);
    // The setup made s the end of this record, so the end is cleared to get a link with only one
    // junction.
    loose->line.end = nullptr;
    EXPECT_VR_FAILURE(V_Absorb_link(loose), VR_ERR_INTERNAL);
    // Exactly the two references of the closed link remain, one for each of its ends, so the
    // refused calls have not taken anything out of s.
    EXPECT_EQ(refs(s), (std::vector<VrRecord*>{closed, closed}));
}

TEST_F(VrTopology, AbsorbingLeavesOwnersAlone) {
    VrRecord* s = node(10, 10);
    VrRecord* e = node(20, 10);
    VrRecord* f = node(30, 10);
    VrRecord* L = link(VR_INTVEC, s, e);
    VrRecord* M = link(VR_INTVEC, e, f);
    VrRecord* O = owner(VR_DESEGVEC, s, f, {L, M});
    V_Absorb_link(L);
    EXPECT_EQ(refs(s), std::vector<VrRecord*>{M});
    EXPECT_EQ(O->line.start, s);
    // A collapse would have moved the owner's start point to M's start at x = 20. Here it keeps
    // 10, although the link under it is gone; a caller that needs the owners adjusted has to do
    // that itself.
    EXPECT_EQ(vrStartPoint(O).x, 10) << "no owner handling";
    EXPECT_EQ(M->line.start, s);
}

TEST_F(VrTopology, SharedJunctions) {
    VrRecord* j[4] = {node(0, 0), node(1, 0), node(2, 0), node(3, 0)};
    struct Case {
        int a0, a1, b0, b1;
        int32_t shared;
    } cases[] = {
        {0, 1, 1, 2, 1}, {0, 1, 2, 0, 1}, {0, 1, 0, 1, 1}, {0, 1, 2, 3, 0}, {1, 0, 3, 1, 1}};
    // The four numbers are indices into j. The cases cover a meeting of end with start, of start
    // with end, of both ends and of neither, and each pair is asked in both orders because the
    // answer must not depend on which record comes first.
    for (const Case& c : cases) {
        VrRecord* a = bare(VR_INTVEC, j[c.a0], j[c.a1]);
        VrRecord* b = bare(VR_ARC, j[c.b0], j[c.b1]);
        EXPECT_EQ(V_Share_junction(a, b), c.shared);
        EXPECT_EQ(V_Share_junction(b, a), c.shared);
    }
}

TEST_F(VrTopology, RemovingOwners) {
    std::vector<VrRecord*> o = dummies(4);
    // The kind is overwritten directly, which works because these records are in no list. A linked
    // record would have to be retyped so that it changes lists too.
    for (VrRecord* r : o)
        r->kind = VR_DESEGVEC << 12;
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    struct Case {
        const char* name;
        std::vector<VrRecord*> before;
        VrRecord* removed;
        bool inPolyline, extended;
        std::vector<VrRecord*> after;
        bool stillConsumed;
    } cases[] = {
        {"only owner", {o[0]}, o[0], false, false, {}, false},
        {"one of two", {o[0], o[1]}, o[0], false, false, {o[1]}, true},
        {"middle of four", {o[0], o[1], o[2], o[3]}, o[1], false, false, {o[0], o[2], o[3]}, true},
        {"only owner, polyline member", {o[0]}, o[0], true, false, {}, true},
        {"not an owner", {o[0]}, o[2], false, false, {o[0]}, true},
        {"extended", {o[0]}, o[0], false, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* p = V_Create_record(VR_ARC);
        // Each line starts as consumed, so the test can show when the removal takes the marks
        // away: only if no owner remains, the line is in no polyline and it is not in extended
        // form.
        p->kind |= VR_KIND_CONSUMED_MARKS | (c.extended ? VR_KIND_EXTENDED : 0);
        p->line.polyline = c.inPolyline ? poly : nullptr;
        for (size_t i = 0; i < c.before.size(); i++)
            p->line.piece.owners[i] = c.before[i];
        EXPECT_EQ(V_Has_owner(p, c.removed), c.removed != o[2]);
        V_Remove_owner(p, c.removed);
        std::vector<VrRecord*> after;
        // Empty slots are skipped, so the comparison fixes the order of the remaining owners but
        // says nothing about where a gap is left.
        for (VrRecord* r : p->line.piece.owners)
            if (r) after.push_back(r);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(vrIsConsumed(p), c.stillConsumed);
        EXPECT_EQ(V_Has_owner(p, c.removed), 0);
    }
}

TEST_F(VrTopology, PassingThroughNeedsTwoOwnerSlotsAndNotAnEnd) {
    VrRecord* s = blob(0, 0);
    VrRecord* mid = blob(10, 0);
    VrRecord* e = blob(20, 0);
    VrRecord* a = link(VR_INTVEC, s, mid);
    VrRecord* b = link(VR_INTVEC, mid, e);
    VrRecord* O = owner(VR_DESEGVEC, s, e, {a});
    EXPECT_EQ(V_Passes_through(O, mid), 0) << "found once";
    // Both lines at mid now name O as their owner, so it is found twice there. At s it is refused
    // anyway, because a record does not pass through its own end.
    b->line.piece.owners[0] = O;
    EXPECT_EQ(V_Passes_through(O, mid), 1);
    EXPECT_EQ(V_Passes_through(O, s), 0) << "its own end";
    O->kind |= VR_KIND_EXTENDED;
    EXPECT_EQ(V_Passes_through(O, mid), 0) << "extended form";
}

} // namespace
