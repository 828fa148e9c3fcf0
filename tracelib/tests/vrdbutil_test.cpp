/*
 * vrdbutil_test.cpp - database handles: creation, the chain's head, freeing back to the last
 * block, scopes, handle iteration, normalisation, the once-only junction processing and the
 * handle check.
 */
#include <cstring>

#include "vrdbtest.h"

namespace {

// Exercises database handles from creation to release: pushing and popping objects, freeing,
// scoped switching, iterating, normalising and checking. handleObject puts an object on a handle's
// chain and makes it current, so that the fixture's builders link their records there. It does not
// make that chain the current database, so a test that walks it with iterate() calls
// V_Set_database first. The freeing tests compare the heap's live blocks from before the handle
// was made with those left afterwards. The normalisation tests lay pieces under long records, run
// vrNormaliseDatabase and then look at lists, references and marks, often with a checker run as
// well.
class VrHandle : public VrDbTest {
  protected:
    /* A new object at the head of the handle's chain, made current. */
    static VrRecord* handleObject(VrDatabaseHandle* h) {
        VrRecord* o = V_Create_record(VR_OBJECT);
        vrPushObject(o, h);
        V_Set_current_object(o);
        return o;
    }
    /* An attribute record as the blob stage would chain it. */
    static void addAttribute(VrRecord* b, uint16_t cls) {
        // Taken zeroed from the heap, with 20 bytes beyond the structure, so that freeing the
        // handle has a real block to give back. The new record goes in front of the blob's earlier
        // attributes, so the last one added is the first in the chain.
        auto* a = static_cast<VrBlobAttr*>(ZEL_heapCallocOGMM(1, sizeof(VrBlobAttr) + 20));
        a->attrClass = cls;
        a->next = b->junction.attrs;
        b->junction.attrs = a;
    }
    /* Checks a handle's database at the strictest stage. */
    static std::string checkHandle(VrDatabaseHandle* h) {
        vrCapturedDebug().clear();
        // Unlike check(), which looks at the current database, this passes the handle itself, so
        // it works whichever chain is current. The result has to agree with the captured text: 1
        // with nothing written, 0 otherwise.
        int32_t ok = vrCheckDatabaseStage(h, VR_CHECK_STAGE_POSTPASS);
        EXPECT_EQ(ok, vrCapturedDebug().empty() ? 1 : 0);
        return vrCapturedDebug();
    }
};

TEST_F(VrHandle, CreationIsZeroedAndOutOfMemoryIsFatal) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    VrDatabaseHandle zero{};
    EXPECT_EQ(std::memcmp(h, &zero, sizeof zero), 0);
    h->xmax = 70000; /* the source box holds pictures wider than 32767 */
    EXPECT_EQ(h->xmax, 70000);
    vrFreeVrDatabaseHandle(h);
    // The count is taken after the first handle has been freed, so the later comparison shows only
    // whether the failed creation left a block behind. The injected failure is switched off before
    // anything else allocates.
    long blocks = liveBlocks();
    heapFailAfter(1);
    EXPECT_VR_FAILURE(vrCreateVrDatabaseHandle(), VR_ERR_MEMORY);
    heapFailAfter(0);
    EXPECT_EQ(liveBlocks(), blocks);
    EXPECT_EQ(vrSeenReports().back().message, "vrCreateVrDatabaseHandle() - out of memory");
}

TEST_F(VrHandle, PushAndPopAtTheHeadOfTheChain) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    VrRecord* a = V_Create_record(VR_OBJECT);
    VrRecord* b = V_Create_record(VR_OBJECT);
    // vrPushObject returns the former head: null for the empty chain, then a once b is in front of
    // it. The old head's prev must be set to the newcomer, since the checker compares every object
    // with its predecessor.
    EXPECT_EQ(vrPushObject(a, h), nullptr);
    EXPECT_EQ(vrPushObject(b, h), a);
    EXPECT_EQ(h->objects, b);
    EXPECT_EQ(a->prev, b);
    VrDatabaseScope scope;
    vrEnterDatabase(h, &scope);
    // With the handle's chain current, V_Create_object puts front ahead of b, making the chain
    // front, b, a. The pop then has to move three things on to b: the chain's first object, the
    // current object and b's prev, which becomes null at the head.
    VrRecord* front = V_Create_object(); /* as spatial desegmentation adds its object */
    V_Set_current_object(front);
    long blocks = liveBlocks();
    vrPopFirstObject(h);
    EXPECT_EQ(liveBlocks(), blocks - 1);
    EXPECT_EQ(V_Get_database()->next, b) << "the current chain follows";
    EXPECT_EQ(V_Get_current_object(), b);
    EXPECT_EQ(b->prev, nullptr);
    vrLeaveDatabase(h, &scope);
    // Leaving the scope brings the handle up to date with the changed chain and makes the
    // fixture's own chain current again. A handle still pointing at front would lead the free
    // below into a released block.
    EXPECT_EQ(h->objects, b);
    EXPECT_EQ(V_Get_database()->next, object);
    vrFreeVrDatabaseHandle(h);
}

/* Every record of the types the free walks, with continuation records, attributes,
 * accumulators and owners, goes back to the pool's heap. */
TEST_F(VrHandle, FreeingACadHandleGivesBackEveryBlock) {
    long before = liveBlocks();
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    const int32_t pieces[4] = {VR_INTVEC, VR_FLATARC, VR_ARC, VR_CIRCLE};
    const int32_t owners[4] = {VR_DESEGVEC, VR_DESEGFLATARC, VR_DESEGARC, VR_DESEGCIRCLE};
    // Two objects, so that the free has to follow the chain beyond its head.
    for (int k = 0; k < 2; k++) {
        handleObject(h);
        VrRecord* hub = blob(50, 50);
        addAttribute(hub, VR_ATTR_POLYGON);
        addAttribute(hub, VR_ATTR_END_DISC);
        for (int i = 0; i < 32; i++) { /* two continuation records */
            VrRecord* end = node(60 + i, 40);
            // The piece type changes at every step and the owner type at every fourth, so i = 0 to
            // 15 covers all sixteen pairings and 32 rounds cover each twice. The hub gets one
            // reference per piece, 32 in all; owner() adds none.
            VrRecord* piece = link(pieces[i % 4], hub, end);
            owner(owners[(i / 4) % 4], hub, end, {piece});
        }
        EXPECT_EQ(continuations(hub), 2);
        EXPECT_EQ(checkHandle(h), "");
    }
    // Guards against a test that passes because nothing was built. Nodes, pieces and owners alone
    // make 32 * 3 = 96 records per object, 192 for the two, well above the bound of 100.
    EXPECT_GT(liveBlocks(), before + 100);
    vrFreeVrDatabaseHandle(h);
    EXPECT_EQ(liveBlocks(), before);
}

TEST_F(VrHandle, FreeingAMapHandleTakesCurvesWithTheirVectorsAndPoints) {
    long before = liveBlocks();
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    handleObject(h);
    VrRecord* s = node(1, 1);
    VrRecord* e = node(9, 1);
    VrRecord* curve = link(VR_CURVE, s, e);
    // The end vectors are built with bare(), so they stand in no list of the object and can be
    // reached only through the curve. Each starts at the curve itself and ends at the junction of
    // its side: line2 already ends at e, while line1 is moved to s below.
    for (VrRecord** v : {&curve->line.curve.line1, &curve->line.curve.line2}) {
        *v = bare(VR_INTVEC, s, e);
        (*v)->line.start = curve;
    }
    curve->line.curve.line1->line.end = s;
    curve->line.curve.count = 20;
    for (int n = 0; n < 20; n++)
        V_Set_lnpoints_pnt(curve, n, 1, vrPackPoint(static_cast<uint16_t>(n), 1));
    // The piece is an argument, so it is linked before its owner exists. It takes the second slot
    // of both nodes, whose first holds the curve; a third attached link would fail in attach().
    owner(VR_DESEGVEC, s, e, {link(VR_INTVEC, s, e)});
    EXPECT_EQ(checkHandle(h), "");
    // Added only after the check, because the checker reports a polyline that has no listlink. The
    // free must still accept one.
    V_Link_record(V_Create_record(VR_POLYLINE)); /* without members */
    vrFreeMapDatabase(h);
    EXPECT_EQ(liveBlocks(), before);
}

TEST_F(VrHandle, FreeingAPairWithOneHandleMissing) {
    for (int missing : {0, 1}) {
        SCOPED_TRACE(missing);
        long before = liveBlocks();
        // The pair is zeroed, so the side left unset is null: with missing = 0 the handle goes
        // into second, with missing = 1 into first. The count must return to its start, which
        // covers the pair's own block too.
        auto* pair = static_cast<VrDatabasePair*>(ZEL_heapCallocOGMM(1, sizeof(VrDatabasePair)));
        VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
        handleObject(h);
        blob(1, 1);
        (missing ? pair->first : pair->second) = h;
        vrFreeVrDatabasePair(pair);
        EXPECT_EQ(liveBlocks(), before);
    }
    vrFreeVrDatabasePair(nullptr);
    vrFreeMapDatabasePair(nullptr);
    vrFreeVrDatabaseHandle(nullptr);
}

/* A stage unwound by a fatal report never restores the chain it made current: freeing that
 * chain must leave no pointer into it behind. */
TEST_F(VrHandle, FreeingTheCurrentChainForgetsIt) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    handleObject(h);
    handleObject(h);
    link(VR_INTVEC, node(1, 1), node(2, 2));
    // handleObject sets only the current object; starting the iteration makes the handle's chain
    // the current database. The step after it moves the iterator onto a node, so database, current
    // object and iterator all point into memory about to be freed.
    vrStartHandleIteration(h, vrTypeBit(VR_NODE));
    vrNextHandleRecord();
    vrFreeVrDatabaseHandle(h);
    EXPECT_EQ(V_Get_database()->next, nullptr);
    EXPECT_EQ(V_Get_current_object(), nullptr);
    EXPECT_EQ(V_Get_iterator_object(), V_Get_database());
    EXPECT_EQ(V_Next_record(), nullptr);
    VrRecord* fresh = V_Create_object(); /* under the sanitizers: no write into freed memory */
    EXPECT_EQ(fresh->next, nullptr);
}

TEST_F(VrHandle, ObjectScopeRunsOneObjectAloneAndPutsItBack) {
    VrRecord* a = object;
    VrRecord* b = V_Create_object();
    VrRecord* c = V_Create_object(); /* chain c, b, a */
    V_Set_current_object(a);
    VrDatabaseScope scope;
    // Only b is visible inside the scope, although c and a are its neighbours in the chain. The
    // mask 0x8000 makes the iterator return the objects themselves.
    vrEnterObject(b, &scope);
    EXPECT_EQ(iterate(0x8000), std::vector<VrRecord*>{b});
    EXPECT_EQ(V_Get_current_object(), b);
    VrRecord* r = V_Create_record(VR_BLOB);
    V_Link_record(r);
    // No handle is passed, because the scope was entered on a single object and there is no handle
    // to update. The chain must come back in its old order c, b, a, with the record linked
    // meanwhile still in b.
    vrLeaveDatabase(nullptr, &scope);
    EXPECT_EQ(iterate(0x8000), (std::vector<VrRecord*>{c, b, a}));
    EXPECT_EQ(V_Get_current_object(), a);
    EXPECT_EQ(list(b, VR_BLOB), std::vector<VrRecord*>{r});
}

TEST_F(VrHandle, HandleIterationSkipsConsumedRecords) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    handleObject(h);
    VrRecord* s = node(1, 1);
    VrRecord* e = node(5, 1);
    VrRecord* kept = link(VR_INTVEC, s, e);
    // Linking puts a record at the head of its list, so the consumed one is met first. The
    // iteration has to step over it to reach kept, not merely stop before it.
    VrRecord* used = link(VR_INTVEC, s, e);
    V_Mark_consumed(used);
    // Puts the fixture's chain back as the current database, so that the comparison after the
    // start shows that the iteration itself switches to the handle's objects.
    V_Set_database(object);
    vrStartHandleIteration(h, vrTypeBit(VR_INTVEC));
    EXPECT_EQ(V_Get_database()->next, h->objects);
    EXPECT_EQ(vrNextHandleRecord(), kept);
    EXPECT_EQ(vrNextHandleRecord(), nullptr);
    vrEndHandleIteration();
    vrFreeVrDatabaseHandle(h);
}

/* ---- normalisation ---- */

TEST_F(VrHandle, NormalisationWithoutLongRecordsChangesNothing) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    handleObject(h);
    VrRecord* s = node(1, 1);
    VrRecord* e = node(9, 1);
    VrRecord* p = link(VR_FLATARC, s, e);
    VrRecord* q = link(VR_ARC, s, e);
    owner(VR_DESEGFLATARC, s, e, {p, q}); /* type 7 alone does not start it */
    for (VrRecord* r : {s, e, p, q}) {
        // The type sits above bit 12 of kind, so 0x0123 sets low flag bits and leaves the type as
        // it is. With the marker at 77, a pass that cleared marks without need would show up in
        // the byte comparison.
        r->kind |= 0x0123;
        r->marker = 77;
    }
    V_Mark_consumed(q);
    V_Set_database(h->objects);
    std::vector<VrRecord> snapshot;
    for (VrRecord* r : iterate(0x7fff))
        snapshot.push_back(*r);
    vrNormaliseDatabase(h);
    std::vector<VrRecord*> after = iterate(0x7fff);
    ASSERT_EQ(after.size(), snapshot.size());
    for (size_t i = 0; i < after.size(); i++)
        EXPECT_EQ(std::memcmp(after[i], &snapshot[i], sizeof(VrRecord)), 0) << i;
    vrFreeVrDatabaseHandle(h);
}

/* n0 -a- n1 -b- n2 -c- n3 under one desegvec D: afterwards D is an intvec from n0 to n3 and
 * the rest is gone. */
TEST_F(VrHandle, NormalisationTurnsALongRecordBackIntoOnePiece) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    VrRecord* o = handleObject(h);
    VrRecord* n[4];
    for (int i = 0; i < 4; i++)
        n[i] = node(10 * i, 5);
    // The inner nodes n1 and n2 are referenced only by the pieces, while n0 and n3 are also the
    // ends of D. That is why two nodes go and two stay, with D taking over the slot that a or c
    // held.
    VrRecord* a = link(VR_INTVEC, n[0], n[1]);
    VrRecord* b = link(VR_INTVEC, n[1], n[2]);
    VrRecord* c = link(VR_INTVEC, n[2], n[3]);
    VrRecord* D = owner(VR_DESEGVEC, n[0], n[3], {a, b, c});
    // Flags and marker are set on D, and flags on n0, so that the result proves they are cleared:
    // afterwards kind holds nothing but the type in its top bits.
    D->kind |= 0x0011;
    D->marker = 9;
    n[0]->kind |= VR_KIND_CONSUMED | 0x0003;
    ASSERT_EQ(checkHandle(h), "");
    long blocks = liveBlocks();
    vrNormaliseDatabase(h);
    EXPECT_EQ(checkHandle(h), "");
    EXPECT_EQ(list(o, VR_INTVEC), std::vector<VrRecord*>{D});
    EXPECT_EQ(list(o, VR_DESEGVEC), std::vector<VrRecord*>{});
    EXPECT_EQ(D->kind, VR_INTVEC << 12);
    EXPECT_EQ(D->marker, 0);
    EXPECT_EQ(n[0]->kind, VR_NODE << 12);
    EXPECT_EQ(list(o, VR_NODE), (std::vector<VrRecord*>{n[3], n[0]}));
    EXPECT_EQ(refs(n[0]), (std::vector<VrRecord*>{D, nullptr}));
    EXPECT_EQ(refs(n[3]), (std::vector<VrRecord*>{D, nullptr}));
    EXPECT_EQ(liveBlocks(), blocks - 8) << "three pieces with accumulators, two nodes";
    vrFreeVrDatabaseHandle(h);
}

/* A piece held by a polyline survives with its mark; its interior junction goes, and the
 * piece lets go of it instead of pointing at freed memory. */
TEST_F(VrHandle, NormalisationKeepsPolylineMembers) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    VrRecord* o = handleObject(h);
    VrRecord* n0 = node(0, 0);
    VrRecord* n1 = node(10, 0);
    VrRecord* n2 = node(20, 0);
    VrRecord* p = link(VR_INTVEC, n0, n1);
    VrRecord* q = link(VR_INTVEC, n1, n2);
    VrRecord* D = owner(VR_DESEGVEC, n0, n2, {p, q});
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    // Only p and D belong to the polyline; q does not and is deleted with n1. D also carries the
    // mark beforehand, which it would lose if no polyline held it.
    p->line.polyline = poly;
    D->line.polyline = poly;
    D->kind |= VR_KIND_PART;
    vrNormaliseDatabase(h);
    EXPECT_EQ(list(o, VR_INTVEC), (std::vector<VrRecord*>{D, p}));
    EXPECT_EQ(p->kind, (VR_INTVEC << 12) | VR_KIND_PART);
    EXPECT_EQ(p->line.start, n0);
    EXPECT_EQ(p->line.end, nullptr);
    EXPECT_TRUE(vrIsConsumed(D)) << "held by a polyline: keeps its mark";
    EXPECT_EQ(list(o, VR_NODE), (std::vector<VrRecord*>{n2, n0}));
}

/* The desegcircle's own node stays; a node in its middle goes. */
TEST_F(VrHandle, NormalisationKeepsTheDesegcircleOwnNode) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    VrRecord* o = handleObject(h);
    VrRecord* own = node(0, 0);
    VrRecord* mid = node(20, 0);
    // Both arcs run between own and mid, so each node has its two slots filled. When the arcs give
    // way to the closed C, own must refer to C twice, as the checker expects of a link that starts
    // and ends at one junction.
    VrRecord* top = link(VR_ARC, own, mid);
    VrRecord* bottom = link(VR_ARC, mid, own);
    VrRecord* C = owner(VR_DESEGCIRCLE, own, own, {top, bottom});
    ASSERT_EQ(checkHandle(h), "");
    vrNormaliseDatabase(h);
    EXPECT_EQ(checkHandle(h), "");
    EXPECT_EQ(list(o, VR_CIRCLE), std::vector<VrRecord*>{C});
    EXPECT_EQ(list(o, VR_ARC), std::vector<VrRecord*>{});
    EXPECT_EQ(refs(own), (std::vector<VrRecord*>{C, C}));
    EXPECT_EQ(list(o, VR_NODE), std::vector<VrRecord*>{own});
    vrFreeVrDatabaseHandle(h);
}

/* A junction at its long record's own end stays whatever the record's type: a desegvec closed
 * by merged junctions would otherwise point at a deleted junction. */
TEST_F(VrHandle, NormalisationKeepsTheEndJunctionOfAClosedDesegvec) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    VrRecord* o = handleObject(h);
    VrRecord* j = node(0, 0);
    VrRecord* piece = link(VR_INTVEC, j, j);
    VrRecord* D = owner(VR_DESEGVEC, j, j, {piece});
    vrNormaliseDatabase(h);
    EXPECT_EQ(checkHandle(h), "");
    EXPECT_EQ(list(o, VR_NODE), std::vector<VrRecord*>{j});
    EXPECT_EQ(refs(j), (std::vector<VrRecord*>{D, D}));
    vrFreeVrDatabaseHandle(h);
}

/* A node whose piece has two owners becomes a blob holding both. */
TEST_F(VrHandle, NormalisationGrowsANodeIntoABlobForASecondOwner) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    VrRecord* o = handleObject(h);
    VrRecord* s = node(0, 0);
    VrRecord* e = node(10, 10);
    VrRecord* p = link(VR_INTVEC, s, e);
    VrRecord* first = owner(VR_DESEGVEC, s, e, {p});
    // The second owner goes into the piece's next owner slot. Each node holds p alone and has a
    // slot free, yet the expected result is a blob at the same address, with references in owner
    // order: first, then second.
    VrRecord* second = owner(VR_DESEGVEC, s, e, {p});
    vrNormaliseDatabase(h);
    EXPECT_EQ(checkHandle(h), "");
    EXPECT_EQ(list(o, VR_NODE), std::vector<VrRecord*>{});
    for (VrRecord* j : {s, e}) {
        EXPECT_EQ(vrType(j), VR_BLOB);
        EXPECT_EQ(refs(j), (std::vector<VrRecord*>{first, second}));
    }
    EXPECT_EQ(list(o, VR_INTVEC), (std::vector<VrRecord*>{second, first}));
    vrFreeVrDatabaseHandle(h);
}

/* ---- junction processing entry, empty objects, handle checks ---- */

TEST_F(VrHandle, JunctionProcessingRunsOnceAndRefusesAgainUnchanged) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    VrRecord* o = handleObject(h);
    // Makes the fixture's object current again, so that the assertions below show the switch to
    // the handle's object being made by VrProcessJunctions.
    V_Set_current_object(object);
    VrProcessJunctions(h);
    EXPECT_EQ(h->junctionsDone, 1u);
    EXPECT_EQ(h->extended, 1u);
    EXPECT_EQ(V_Get_database()->next, o) << "made current and left so";
    EXPECT_EQ(V_Get_current_object(), o);
    EXPECT_TRUE(vrSeenReports().empty());

    // The rows also fix the order of the two tests: with junctionsDone set, the first message
    // comes whatever extended holds, and the second appears only for 0 and 1.
    struct Case {
        uint32_t done, extended;
        const char* message;
    } cases[] = {
        {1, 1, "VR - VrProcessJunctions: Junction processing already done"},
        {1, 0, "VR - VrProcessJunctions: Junction processing already done"},
        {0, 1, "VR - VrProcessJunctions: Database already converted to extended integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        h->junctionsDone = c.done;
        h->extended = c.extended;
        V_Set_database(object);
        V_Set_current_object(object);
        vrSeenReports().clear();
        // Since the hook returns, the refusal must itself end the call before anything changes.
        // Flags, current database and current object are compared for that reason.
        VrProcessJunctions(h); /* the recording hook returns */
        ASSERT_EQ(vrSeenReports().size(), 1u);
        EXPECT_EQ(vrSeenReports()[0].message, c.message);
        EXPECT_EQ(vrSeenReports()[0].level, VR_LEVEL_FATAL);
        EXPECT_EQ(vrSeenReports()[0].lastErrorCode, VR_ERR_INTERNAL);
        EXPECT_EQ(h->junctionsDone, c.done);
        EXPECT_EQ(h->extended, c.extended);
        EXPECT_EQ(V_Get_database()->next, object);
        EXPECT_EQ(V_Get_current_object(), object);
    }
    /* Under the default hook the refusal unwinds. */
    VrSetErrorHook(nullptr);
    // The flags still stand as the last row left them, 0 and 1, so this call is refused for the
    // extended database.
    EXPECT_VR_FAILURE(VrProcessJunctions(h), VR_ERR_INTERNAL);
    vrFreeVrDatabaseHandle(h);
}

TEST_F(VrHandle, EmptyObjects) {
    VrRecord* o = V_Create_object();
    EXPECT_EQ(vrVrObjectEmpty(o), 1);
    V_Set_current_object(o);
    // The joinvec list is number 14, the one just below the object type's bit in an iterator mask,
    // so a scan for emptiness that ended too early would miss this record.
    V_Link_record(V_Create_record(VR_JOINVEC));
    EXPECT_EQ(vrVrObjectEmpty(o), 0);
    // A null object counts as not empty and logs a warning; the two log lines examined below both
    // come from this call.
    EXPECT_EQ(vrVrObjectEmpty(nullptr), 0);
    ASSERT_EQ(vrSeenReports().size(), 0u) << "a warning does not reach the hook";
    std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("(warning level)"), std::string::npos);
    EXPECT_EQ(log[1], "     vrVrObjectEmpty");
}

TEST_F(VrHandle, CheckingAHandleRestoresTheCurrentDatabaseAndLogsAFailure) {
    VrDatabaseHandle* empty = vrCreateVrDatabaseHandle();
    // A handle without objects passes.
    EXPECT_EQ(vrCheckDatabase("caller.cpp", 12, empty), 1);
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    handleObject(h);
    VrRecord* s = node(1, 1);
    VrRecord* e = node(2, 1);
    link(VR_INTVEC, s, e);
    V_Set_current_object(object);
    EXPECT_EQ(vrCheckDatabase("caller.cpp", 12, h), 1);
    // The builders give junctions a width of 10; 3 is too small and is reported. Only this third
    // check writes to the log, so its one failure accounts for all three lines.
    e->width = 3;
    EXPECT_EQ(vrCheckDatabase("caller.cpp", 12, h), 0);
    EXPECT_NE(vrCapturedDebug().find("has invalid width 0x3"), std::string::npos);
    EXPECT_EQ(V_Get_database()->next, object);
    EXPECT_EQ(V_Get_current_object(), object);
    std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("in tracelib/source/vrdebug, line"), std::string::npos);
    EXPECT_NE(log[0].find("(warning level)"), std::string::npos);
    EXPECT_EQ(log[1], "     Error found in call to DBG_vr_data_consistent ");
    EXPECT_EQ(log[2], "at indicated file and line");
    /* Switched off (and not kept on), every check passes at once. */
    DBG_vr_keep_consistency_check(0);
    // The keeping has to be released first, since switching off has no effect while it is on. The
    // node's width is still 3, so the 1 below comes from the switch and not from a mended
    // database.
    DBG_vr_set_consistency_check(0);
    EXPECT_EQ(vrCheckDatabase("caller.cpp", 12, h), 1);
    vrFreeVrDatabaseHandle(h);
    vrFreeVrDatabaseHandle(empty);
}

} // namespace
