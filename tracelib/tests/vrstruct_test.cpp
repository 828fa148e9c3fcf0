/*
 * vrstruct_test.cpp - records, lists and the one iterator: creation, order of iteration,
 * the repair when the record just returned is deleted, retyped or made a blob, retyping and
 * freeing whole lists, merging objects, members, curve points and orientation.
 */
#include <algorithm>
#include <cstring>

#include "vrdbtest.h"

namespace {

using VrRecords = VrDbTest;

constexpr uint16_t kMaskAll = 0x7fff; /* every record type, no objects */

/* Three objects (the fixture's last in the chain), each with intvecs, arcs and nodes. */
class VrIteration : public VrDbTest {
  protected:
    void SetUp() override {
        VrDbTest::SetUp();
        objects = {object};
        // A new object goes to the head of the chain, so each one is inserted at the front of the
        // vector to keep both in the same order. The fixture's object ends up as objects[2].
        for (int i = 0; i < 2; i++) {
            objects.insert(objects.begin(), V_Create_object());
        }
        /* The object in the middle gets no arcs: iteration must step over its empty list. */
        for (size_t o = 0; o < objects.size(); o++) {
            // Records are linked into whichever object is current, so the current object must
            // change before its records are linked. Linking puts a record at the head, so a list
            // runs from the newest record to the oldest.
            V_Set_current_object(objects[o]);
            for (int k = 0; k < 3; k++) {
                V_Link_record(V_Create_record(VR_INTVEC));
                if (o != 1) V_Link_record(V_Create_record(VR_ARC));
                V_Link_record(V_Create_record(VR_NODE));
            }
        }
        // The retyping and blob tests depend on this choice: a record that changes its type during
        // a walk is linked into the current object, here objects[0], wherever it stood before.
        V_Set_current_object(objects[0]);
    }

    std::vector<VrRecord*> objects; /* in chain order */
};

TEST_F(VrRecords, NewRecordsAreZeroedUnlinkedAndTyped) {
    for (int32_t type = 0; type < VR_TYPE_COUNT; type++) {
        SCOPED_TRACE(type);
        VrRecord* r = V_Create_record(type);
        // The comparison covers the whole record, so the links and the home pointer must be null
        // as well. The type sits in the top four bits of kind: type 15, the object, gives 15 << 12
        // = 0xF000, the value expected further down for a created object.
        VrRecord zero{};
        zero.kind = static_cast<uint16_t>(type << 12);
        EXPECT_EQ(std::memcmp(r, &zero, sizeof zero), 0);
        EXPECT_EQ(vrType(r), type);
        V_Free_record(r);
    }
    VrRecord* first = V_Create_object();
    EXPECT_EQ(V_Get_database()->next, first);
    EXPECT_EQ(first->next, object);
    EXPECT_EQ(object->prev, first);
    EXPECT_EQ(first->kind, 0xF000);
    EXPECT_EQ(vrVrObjectEmpty(first), 1);
    EXPECT_EQ(V_Get_current_object(), object) << "a new object does not become current";
    EXPECT_EQ(check(), "");
}

TEST_F(VrRecords, CreationOutOfMemoryIsFatalAndLeaksNothing) {
    struct Case {
        const char* message;
        // Lambdas without captures convert to plain function pointers, so calls with different
        // return types fit into one table. The case for V_Create_object expects the message of
        // V_Create_record, because the object's memory is requested there.
        void (*create)();
    } cases[] = {
        {"V_Create_record() - out of memory", [] { V_Create_record(VR_BLOB); }},
        {"V_Create_record() - out of memory", [] { V_Create_object(); }},
        {"V_Create_listlink() - out of memory", [] { V_Create_listlink(); }},
        {"V_Create_regres() - out of memory", [] { V_Create_regres(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        vrSeenReports().clear();
        long blocks = liveBlocks();
        // The chain head is kept to show that a failed V_Create_object has not put anything into
        // the chain before it gave up.
        VrRecord* chain = V_Get_database()->next;
        heapFailAfter(1);
        EXPECT_VR_FAILURE(c.create(), VR_ERR_MEMORY);
        // The failure setting is taken back before the expectations, so that what they allocate
        // themselves is not affected by it.
        heapFailAfter(0);
        EXPECT_EQ(liveBlocks(), blocks);
        EXPECT_EQ(V_Get_database()->next, chain);
        ASSERT_EQ(vrSeenReports().size(), 1u);
        EXPECT_EQ(vrSeenReports()[0].level, VR_LEVEL_FATAL);
        EXPECT_EQ(vrSeenReports()[0].message, c.message);
        // The recording hook copies the last error code at the moment it is called, so this holds
        // only if the code is stored before the report goes out.
        EXPECT_EQ(vrSeenReports()[0].lastErrorCode, VR_ERR_MEMORY);
    }
}

TEST_F(VrRecords, LinkingNeedsACurrentObjectAndChangesNothingWithout) {
    VrRecord* r = V_Create_record(VR_INTVEC);
    V_Set_current_object(nullptr);
    EXPECT_VR_FAILURE(V_Link_record(r), VR_ERR_INTERNAL);
    // Both calls must find out that there is no current object before they touch the record. A
    // retype that wrote the new type first would leave an arc here, and the two expectations that
    // follow would fail.
    EXPECT_VR_FAILURE(V_Retype_record(r, VR_ARC), VR_ERR_INTERNAL);
    EXPECT_EQ(vrType(r), VR_INTVEC);
    EXPECT_EQ(r->home, nullptr);
    V_Free_record(r);
}

TEST_F(VrIteration, ObjectsAloneComeInChainOrderThenNull) {
    EXPECT_EQ(iterate(0x8000), objects);
    V_Start_iterator(0x8000, 1);
    // Three objects take three calls. Only the fourth call finds nothing, and the call after it
    // must give null again instead of starting over.
    for (size_t i = 0; i < objects.size(); i++)
        V_Next_record();
    EXPECT_EQ(V_Next_record(), nullptr);
    EXPECT_EQ(V_Next_record(), nullptr) << "stays done";
    EXPECT_EQ(vrState.db.iter.active, 0);
}

TEST_F(VrIteration, RecordsComeTypeByTypeObjectByObjectListOrder) {
    std::vector<VrRecord*> expected;
    // The nesting of these loops is the order under test: the type is outermost, then the object
    // in chain order, then the position in its list. With the records linked in SetUp that means
    // nine intvecs, six arcs and nine nodes, followed by the three objects.
    for (int32_t t : {VR_INTVEC, VR_ARC, VR_NODE})
        for (VrRecord* o : objects)
            for (VrRecord* r : list(o, t))
                expected.push_back(r);
    expected.insert(expected.end(), objects.begin(), objects.end()); /* bit 15 comes last */
    EXPECT_EQ(iterate(vrTypeBit(VR_INTVEC) | vrTypeBit(VR_ARC) | vrTypeBit(VR_NODE) | 0x8000),
              expected);
    EXPECT_EQ(iterate(vrTypeBit(VR_BLOB)), std::vector<VrRecord*>{}) << "no blob anywhere";
}

TEST_F(VrIteration, ZeroMaskChangesNothing) {
    V_Start_iterator(vrTypeBit(VR_ARC), 0);
    VrRecord* first = V_Next_record();
    // The iterator is copied in the middle of a walk, after one arc. The start with mask 0 passes
    // a different skip flag, so the byte comparison also shows that this flag is not taken over.
    VrIterator before = vrState.db.iter;
    V_Start_iterator(0, 1);
    EXPECT_EQ(std::memcmp(&before, &vrState.db.iter, sizeof before), 0);
    // objects[0] holds three arcs, so the second arc of the walk is simply the next one in the
    // same list.
    EXPECT_EQ(V_Next_record(), first->next);
    V_End_iterator();
}

TEST_F(VrIteration, IteratorObjectIsTheRootBeforeTheFirstObject) {
    V_Start_iterator(vrTypeBit(VR_NODE), 0);
    EXPECT_EQ(V_Get_iterator_object(), V_Get_database());
    V_Next_record();
    EXPECT_EQ(V_Get_iterator_object(), objects[0]);
    V_End_iterator();
}

TEST_F(VrIteration, SkipPassesOverEitherConsumptionMark) {
    std::vector<VrRecord*> all = iterate(kMaskAll);
    // The marks are set in three ways: one bit directly, the library's own call, and the other bit
    // directly. Either bit alone must be enough to skip a record when the second argument is 1,
    // and with 0 the marks make no difference.
    all[1]->kind |= VR_KIND_CONSUMED;
    V_Mark_consumed(all[4]);
    all[5]->kind |= VR_KIND_PART;
    std::vector<VrRecord*> expected;
    for (size_t i = 0; i < all.size(); i++)
        if (i != 1 && i != 4 && i != 5) expected.push_back(all[i]);
    EXPECT_EQ(iterate(kMaskAll, 1), expected);
    EXPECT_EQ(iterate(kMaskAll, 0), all);
}

/* Deleting the record just returned, at every position of the walk (list heads, list ends,
 * object ends, type ends), continues with the record that followed it. */
TEST_F(VrIteration, DeletingTheRecordJustReturnedContinuesWithItsSuccessor) {
    std::vector<VrRecord*> all = iterate(kMaskAll);
    // Each pass deletes one record, so the loop ends when the list is empty. Advancing by 5 while
    // the size shrinks by 1 spreads the positions: starting with 24 records, k is 0, 5, 10, 15,
    // then 20 % 20 = 0, then 25 % 19 = 6.
    for (size_t step = 0; !all.empty(); step += 5) {
        size_t k = step % all.size();
        SCOPED_TRACE(k);
        std::vector<VrRecord*> seen;
        V_Start_iterator(kMaskAll, 0);
        VrRecord* removed = nullptr;
        for (size_t i = 0; VrRecord* r = V_Next_record(); i++) {
            seen.push_back(r);
            if (i == k) {
                removed = r;
                V_Delete_record(r);
            }
        }
        // The deleted record is still in seen, because it was returned before it was deleted.
        // Equality with the full list therefore means that nothing after it was left out or came
        // twice.
        EXPECT_EQ(seen, all);
        // The record is gone by now, so removed serves only as an address to look up in the vector
        // and must not be dereferenced.
        all.erase(std::find(all.begin(), all.end(), removed));
        EXPECT_EQ(iterate(kMaskAll), all);
    }
}

TEST_F(VrIteration, DeletingEveryRecordAsItComesEmptiesEveryList) {
    std::vector<VrRecord*> all = iterate(kMaskAll);
    long blocks = liveBlocks();
    std::vector<VrRecord*> seen;
    V_Start_iterator(kMaskAll, 0);
    while (VrRecord* r = V_Next_record()) {
        seen.push_back(r);
        V_Delete_record(r);
    }
    EXPECT_EQ(seen, all);
    // These records were created without dependents, so each deletion gives back exactly one
    // block.
    EXPECT_EQ(liveBlocks(), blocks - static_cast<long>(all.size()));
    for (VrRecord* o : objects)
        EXPECT_EQ(vrVrObjectEmpty(o), 1);
}

/* Retyping the record just returned: to a later type of the mask it comes up again there, at
 * the head of the current object's list; to a type outside the mask it is gone. */
TEST_F(VrIteration, RetypingTheRecordJustReturnedRepairsTheIterator) {
    const uint16_t mask = vrTypeBit(VR_INTVEC) | vrTypeBit(VR_ARC);
    std::vector<VrRecord*> all = iterate(mask);
    for (int32_t target : {VR_ARC, VR_CIRCLE}) {
        // In the first round, with three intvecs in each object, 0 is a list head, 2 a list end
        // and 4 a middle record. Putting each moved record back into objects[0] shifts the lists,
        // so by then 5 is the last of the two intvecs left in objects[1].
        for (size_t k : {size_t{0}, size_t{2}, size_t{4}, size_t{5}}) {
            SCOPED_TRACE(testing::Message() << "target " << target << " k " << k);
            VrRecord* moved = all[k];
            std::vector<VrRecord*> expected;
            for (VrRecord* r : all)
                if (r != moved && vrType(r) == VR_INTVEC) expected.push_back(r);
            // An arc made during the walk goes to the head of the arcs of objects[0], the first
            // object in the chain, so it comes before all the other arcs. A circle is not in the
            // mask and does not come a second time.
            if (target == VR_ARC) expected.push_back(moved);
            for (VrRecord* r : all)
                if (r != moved && vrType(r) == VR_ARC) expected.push_back(r);
            std::vector<VrRecord*> seen;
            V_Start_iterator(mask, 0);
            while (VrRecord* r = V_Next_record()) {
                seen.push_back(r);
                // The type is tested as well because a record turned into an arc is returned once
                // more later in the same walk, and it must not be retyped again then.
                if (r == moved && vrType(r) == VR_INTVEC) V_Retype_record(r, target);
            }
            seen.erase(std::find(seen.begin(), seen.end(), moved)); /* its first coming */
            EXPECT_EQ(seen, expected);
            EXPECT_EQ(moved->home, objects[0]) << "linked into the current object";
            // The record goes back to the head of objects[0] and not to its old place, so the
            // expected order has to be read afresh for the next case.
            V_Retype_record(moved, VR_INTVEC); /* back, at the head of objects[0] */
            all = iterate(mask);
        }
    }
}

TEST_F(VrIteration, NodeBecomingABlobDuringNodeIterationRepairsTheIterator) {
    std::vector<VrRecord*> nodes = iterate(vrTypeBit(VR_NODE));
    std::vector<VrRecord*> seen;
    V_Start_iterator(vrTypeBit(VR_NODE), 0);
    while (VrRecord* r = V_Next_record()) {
        seen.push_back(r);
        // The record is pushed before the test, so the 1st, 3rd, 5th, 7th and 9th of the nine
        // nodes are changed. That makes five blobs, all of them in objects[0] because it is the
        // current object.
        if (seen.size() % 2) V_Node_to_blob(r);
    }
    EXPECT_EQ(seen, nodes);
    EXPECT_EQ(list(objects[0], VR_BLOB).size(), 5u);
}

TEST_F(VrIteration, ClearWorkBitsKeepsTypeMarksAndFormAndCanContinue) {
    std::vector<VrRecord*> all = iterate(kMaskAll);
    for (VrRecord* r : all)
        r->kind |= VR_KIND_WORK | VR_KIND_EXTENDED | VR_KIND_PART;
    V_Clear_work_bits(vrTypeBit(VR_ARC));
    for (VrRecord* r : all) {
        uint16_t marks = vrType(r) == VR_ARC ? 0 : VR_KIND_WORK;
        // The mask 0x0fff takes away the four type bits and leaves the marks. Arcs lose only the
        // work bit, and records of other types keep all three bits set above.
        EXPECT_EQ(r->kind & 0x0fff, marks | VR_KIND_EXTENDED | VR_KIND_PART);
    }
    /* A zero mask goes on from where an iteration stands, with its mask and skip flag. */
    for (VrRecord* r : all)
        r->kind |= VR_KIND_WORK;
    // Two intvecs are taken before the clearing starts. The call with mask 0 handles only what the
    // walk has left, so these two keep their work bit and so do the other types, and the iterator
    // is inactive afterwards because the walk ran to its end.
    V_Start_iterator(vrTypeBit(VR_INTVEC), 0);
    VrRecord* taken[2] = {V_Next_record(), V_Next_record()};
    V_Clear_work_bits(0);
    EXPECT_EQ(vrState.db.iter.active, 0);
    for (VrRecord* r : all) {
        bool cleared = vrType(r) == VR_INTVEC && r != taken[0] && r != taken[1];
        EXPECT_EQ(r->kind & VR_KIND_WORK, cleared ? 0 : VR_KIND_WORK);
    }
}

#ifndef NDEBUG
TEST_F(VrIteration, NestedIterationIsCaughtInDebugBuilds) {
    V_Start_iterator(vrTypeBit(VR_INTVEC), 0);
    V_Next_record();
    // A death test runs its statement in a child process, so the iteration begun above is still
    // open in this process. That is why it can serve the second death test and must then be ended
    // explicitly.
    EXPECT_DEATH(V_Start_iterator(vrTypeBit(VR_NODE), 0), "one iterator");
    EXPECT_DEATH(V_Clear_work_bits(vrTypeBit(VR_NODE)), "one iterator");
    V_End_iterator();
    V_Start_iterator(vrTypeBit(VR_NODE), 0); /* ended: a new one may start */
    while (V_Next_record()) {
    }
    V_Start_iterator(vrTypeBit(VR_NODE), 0); /* ran out: likewise */
    V_End_iterator();
}
#endif

TEST_F(VrRecords, UnlinkingAListHeadThatHomeDoesNotHoldSearchesTheChain) {
    VrRecord* second = V_Create_object();
    VrRecord* a = V_Create_record(VR_INTVEC);
    VrRecord* b = V_Create_record(VR_INTVEC);
    /* A list put together by hand: no home pointers. */
    a->next = b;
    b->prev = a;
    // The records are hung in directly, because V_Link_record would set home and the search
    // through the chain would not be needed. The current object is then set to a different one, so
    // the head cannot be found by looking there.
    object->object.lists[VR_INTVEC] = a;
    V_Set_current_object(second);
    V_Unlink_record(a);
    EXPECT_EQ(list(object, VR_INTVEC), std::vector<VrRecord*>{b});
    EXPECT_EQ(b->prev, nullptr);
    /* A head that no object holds leaves the lists alone. */
    VrRecord* stray = V_Create_record(VR_INTVEC);
    // With neither prev nor home set, this record looks like a list head too, but the search finds
    // no object that holds it. The intvec list of object must stay {b}.
    V_Unlink_record(stray);
    EXPECT_EQ(list(object, VR_INTVEC), std::vector<VrRecord*>{b});
    EXPECT_VR_FAILURE(V_Unlink_record(second), VR_ERR_INTERNAL);
    V_Free_record(a);
    V_Free_record(stray);
}

TEST_F(VrRecords, RetypeAllKeepsOrderAndComesBeforeTheTarget) {
    VrRecord* second = V_Create_object();
    VrRecord* arc = V_Create_record(VR_ARC);
    V_Link_record(arc);
    V_Retype_all(VR_DESEGVEC, VR_INTVEC); /* empty everywhere */
    EXPECT_EQ(list(object, VR_ARC), std::vector<VrRecord*>{arc});
    std::vector<VrRecord*> three;
    for (int i = 0; i < 3; i++) {
        three.insert(three.begin(), V_Create_record(VR_DESEGARC));
        // Some low bits are set in kind so that the later comparison can show that retyping
        // replaces only the four type bits: the result is the arc type << 12 with 0x0155
        // unchanged.
        three.front()->kind |= 0x0155;
        V_Link_record(three.front());
    }
    // The three records come as a block before the arc that was there already, in the order they
    // had. Linking them one by one at the head would have turned that order round.
    V_Retype_all(VR_DESEGARC, VR_ARC);
    std::vector<VrRecord*> expected = three;
    expected.push_back(arc);
    EXPECT_EQ(list(object, VR_ARC), expected);
    EXPECT_EQ(object->object.lists[VR_DESEGARC], nullptr);
    for (VrRecord* r : three)
        EXPECT_EQ(r->kind, (VR_ARC << 12) | 0x0155);
    // Source and target are the same list here. Splicing it in front of itself would join its end
    // to its own head, and a later walk would not end.
    V_Retype_all(VR_ARC, VR_ARC); /* onto itself: nothing, and no ring */
    EXPECT_EQ(list(object, VR_ARC), expected);
    EXPECT_EQ(vrVrObjectEmpty(second), 1);
}

TEST_F(VrRecords, LinkChainSplicesInOrderAtTheHead) {
    VrRecord* old = V_Create_record(VR_BLOB);
    V_Link_record(old);
    VrRecord* c[3];
    for (VrRecord*& r : c)
        r = V_Create_record(VR_BLOB);
    c[0]->next = c[1];
    c[1]->prev = c[0];
    c[1]->next = c[2];
    c[2]->prev = c[1];
    // The caller passes both ends of a chain that is already joined in both directions. The call
    // still has to give each record its home, including the middle one, which is not passed.
    V_Link_chain(c[0], c[2]);
    EXPECT_EQ(list(object, VR_BLOB), (std::vector<VrRecord*>{c[0], c[1], c[2], old}));
    for (VrRecord* r : c)
        EXPECT_EQ(r->home, object);
    c[0]->width = c[1]->width = c[2]->width = old->width = 10;
    EXPECT_EQ(check(), "");
}

TEST_F(VrRecords, FreeAllOfTypeEmptiesEveryObjectAndFreesDependents) {
    VrRecord* second = V_Create_object();
    for (VrRecord* o : {object, second}) {
        V_Set_current_object(o);
        VrRecord* b = blob(1, 1);
        // A blob holds 11 references itself, so the twelfth opens a continuation record. Null
        // references count as well, which is enough to fill the positions.
        for (int i = 0; i < 12; i++) /* one continuation record each */
            V_Add_topo_ref(b, nullptr);
        V_Link_record(V_Create_record(VR_NODE));
    }
    long blocks = liveBlocks();
    V_Start_iterator(vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE), 0);
    V_Next_record();
    V_Free_all_of_type(VR_BLOB);
    // Two objects with one blob and one continuation record each make four blocks. The two nodes
    // stay.
    EXPECT_EQ(liveBlocks(), blocks - 4);
    /* The iteration goes on with the nodes. */
    EXPECT_EQ(V_Next_record(), second->object.lists[VR_NODE]);
    EXPECT_EQ(V_Next_record(), object->object.lists[VR_NODE]);
    EXPECT_EQ(V_Next_record(), nullptr);
    EXPECT_EQ(second->object.lists[VR_BLOB], nullptr);
    EXPECT_EQ(object->object.lists[VR_BLOB], nullptr);
}

TEST_F(VrRecords, MergeObjectsSplicesLaterObjectsFirstAndFreesThem) {
    VrRecord* a = V_Create_record(VR_INTVEC);
    V_Link_record(a);
    VrRecord* b_obj = V_Create_object();
    VrRecord* c_obj = V_Create_object(); /* chain: c_obj, b_obj, object */
    V_Set_current_object(b_obj);
    VrRecord* b = V_Create_record(VR_INTVEC);
    V_Link_record(b);
    V_Set_current_object(object);
    VrRecord* c = V_Create_record(VR_INTVEC);
    // Record c was created while another object was current. Linking decides where a record
    // belongs, not creation, so it goes into c_obj.
    V_Set_current_object(c_obj);
    V_Link_record(c);
    long blocks = liveBlocks();
    V_Merge_objects(); /* first is c_obj */
    EXPECT_EQ(liveBlocks(), blocks - 2);
    EXPECT_EQ(V_Get_database()->next, c_obj);
    EXPECT_EQ(c_obj->next, nullptr);
    EXPECT_EQ(V_Get_current_object(), c_obj);
    // The objects after the first are taken in chain order, and each list goes in front of what is
    // already there: {c}, then {b, c} after b_obj, then {a, b, c} after the last object.
    EXPECT_EQ(list(c_obj, VR_INTVEC), (std::vector<VrRecord*>{a, b, c}));
    for (VrRecord* r : {a, b, c})
        EXPECT_EQ(r->home, c_obj);
    V_Delete_record(a); /* a list head found through its new home */
    EXPECT_EQ(list(c_obj, VR_INTVEC), (std::vector<VrRecord*>{b, c}));
}

TEST_F(VrRecords, BasicLineTypes) {
    // The table is indexed by type number. A zero is no result of the call but marks the types 0,
    // 11, 12 and 15, for which it has to fail.
    const int32_t expected[VR_TYPE_COUNT] = {0, 1, 1, 6, 9, 1, 6, 1, 6, 9, 6, 0, 0, 9, 9, 0};
    for (int32_t type = 0; type < VR_TYPE_COUNT; type++) {
        SCOPED_TRACE(type);
        VrRecord* r = V_Create_record(type);
        if (expected[type])
            EXPECT_EQ(V_Get_basic_line_type(r), expected[type]);
        else
            EXPECT_VR_FAILURE(V_Get_basic_line_type(r), VR_ERR_INTERNAL);
        V_Free_record(r);
    }
    EXPECT_NE(logText().find("Error: V_Get_basic_line_type(): default case : Internal Error 58"),
              std::string::npos);
}

TEST_F(VrRecords, MembersCountFromEitherEnd) {
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    VrRecord* m[3];
    VrListlink* l[3];
    for (int i = 0; i < 3; i++) {
        m[i] = V_Create_record(VR_INTVEC);
        l[i] = V_Create_listlink();
        l[i]->member = m[i];
        l[i]->flags = i == 1 ? 0 : VR_LISTLINK_FORWARD;
    }
    for (int i = 0; i < 3; i++) {
        // The links form a ring: for i = 0 next is l[1] and prev is l[2]. Counting from the end
        // can therefore start at the link before the first one, so position 0 from the end is
        // m[2].
        l[i]->next = l[(i + 1) % 3];
        l[i]->prev = l[(i + 2) % 3];
    }
    poly->line.members = VrMemberPart{l[0], 3};
    struct Case {
        int32_t n;
        VrRecord* fromStart;
        VrRecord* fromEnd;
    } cases[] = {{0, m[0], m[2]}, {1, m[1], m[1]}, {2, m[2], m[0]}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(V_Get_member(poly, c.n), c.fromStart);
        EXPECT_EQ(V_Get_member_from_end(poly, c.n), c.fromEnd);
        // Only the middle link lacks the forward flag, and position 1 of three is the middle from
        // either end, so both directions expect the same answer.
        EXPECT_EQ(V_Member_forward(poly, c.n), c.n == 1 ? 0 : 1);
        EXPECT_EQ(V_Member_forward_from_end(poly, c.n), c.n == 1 ? 0 : 1);
    }
    for (int32_t n : {-1, 3})
        EXPECT_VR_FAILURE(V_Get_member(poly, n), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Get_member(m[0], 0), VR_ERR_INTERNAL);
}

TEST_F(VrRecords, CurvePointsSpanBlocksOfEighteenAndCountBackwards) {
    VrRecord* curve = V_Create_record(VR_CURVE);
    // The count has to be set before points are stored, since positions are checked against it and
    // backward positions are computed from it.
    curve->line.curve.count = 40;
    long blocks = liveBlocks();
    for (int32_t n = 0; n < 40; n++)
        V_Set_lnpoints_pnt(curve, n, 1, vrPackPoint(static_cast<uint16_t>(n), 1000 + n));
    // Forty points fill two blocks of 18 and put 4 points into a third one.
    EXPECT_EQ(liveBlocks(), blocks + 3);
    VrPointBlock* b0 = V_Get_lnpoints_block(curve, 0);
    VrPointBlock* b1 = V_Get_lnpoints_block(curve, 1);
    EXPECT_EQ(b0->back, curve);
    EXPECT_EQ(b1->back, b0);
    EXPECT_EQ(V_Get_lnpoints_block(curve, 3), nullptr);
    EXPECT_EQ(b0->xy[17][0], 17);
    EXPECT_EQ(b1->xy[0][0], 18) << "the 19th point starts the second block";
    struct Case {
        int32_t n, forward, point;
    } cases[] = {{0, 1, 0},  {17, 1, 17}, {18, 1, 18}, {39, 1, 39},
                 {0, 0, 39}, {39, 0, 0},  {21, 0, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.forward);
        VrPackedPoint p = V_Get_lnpoints_pnt(curve, c.n, c.forward);
        EXPECT_EQ(vrPointX(p), c.point);
        EXPECT_EQ(vrPointY(p), 1000 + c.point);
    }
    // Position 0 from the end is point 39. It lies in block 2, which holds the points from 36 on,
    // and the call returns the block it has written to.
    EXPECT_EQ(V_Set_lnpoints_pnt(curve, 0, 0, vrPackPoint(7, 7)), V_Get_lnpoints_block(curve, 2));
    EXPECT_EQ(V_Get_lnpoints_pnt(curve, 39, 1), vrPackPoint(7, 7));
    EXPECT_VR_FAILURE(V_Set_lnpoints_pnt(curve, 40, 0, 0), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Get_lnpoints_pnt(curve, 40, 1), VR_ERR_INTERNAL);
    EXPECT_VR_FAILURE(V_Get_lnpoints_pnt(curve, -1, 1), VR_ERR_INTERNAL);
    EXPECT_NE(logText().find("V_Set_lnpoints_pnt() : Internal Error 58"), std::string::npos);
    /* A curve takes its points and end vectors with it. */
    for (VrRecord** v : {&curve->line.curve.line1, &curve->line.curve.line2}) {
        *v = V_Create_record(VR_INTVEC);
        (*v)->line.piece.acc = V_Create_regres();
    }
    V_Free_record(curve);
    // The curve was already counted in blocks, but its three point blocks, two end vectors and
    // their two accumulators were not. The total falls one below that count only if all of them go
    // with the curve.
    EXPECT_EQ(liveBlocks(), blocks - 1);
}

TEST_F(VrRecords, OrientReversesUnlessThePointLiesOnThePositiveSide) {
    /* The directed line runs from (0, 0) to (10, 0); (5, -5) is on its positive side:
     * (q - a) x (b - a) = 5 * 0 - (-5) * 10 > 0. */
    struct Case {
        int32_t type;
        int32_t px, py;
        int32_t cx, cy; /* an arc's centre */
        bool reversed;
    } cases[] = {
        {VR_INTVEC, 5, -5, 0, 0, false}, {VR_INTVEC, 5, 5, 0, 0, true},
        {VR_INTVEC, 5, 0, 0, 0, true}, /* on the line: not positive */
        {VR_CURVE, 5, 5, 0, 0, true},    {VR_ARC, 5, 5, 3, 9, false},
        {VR_ARC, 5, -5, 3, -9, false},   {VR_ARC, 5, 5, 3, -9, true},
        {VR_ARC, 5, -5, 3, 9, true},
    };
    for (bool extended : {false, true}) {
        // For an arc the centre decides as well. With the point at (5, 5) the product is -50, and
        // a centre at (3, 9) gives -90: both lie on the same side and nothing is reversed. A
        // centre at (3, -9) gives +90, so the arc is reversed.
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.type << " " << c.px << "," << c.py << " ext " << extended);
            VrRecord* s = node(1, 2);
            VrRecord* e = node(3, 4);
            VrRecord* r = bare(c.type, s, e);
            if (extended) {
                r->kind |= VR_KIND_EXTENDED;
                // The extended ends hold the coordinates of the nodes shifted left by 10, so a
                // start of (1, 2) is stored as (1024, 2048). Reversing has to swap these values
                // together with the junction pointers, and the start point read below shows both.
                r->line.ext = VrExtendedEnds{1 << 10, 2 << 10, 3 << 10, 4 << 10};
            }
            if (c.type == VR_ARC) {
                r->line.piece.cx = c.cx;
                r->line.piece.cy = c.cy;
            }
            V_Orient_record(r, c.px, c.py, 0, 0, 10, 0);
            EXPECT_EQ(r->line.start, c.reversed ? e : s);
            EXPECT_EQ(r->line.end, c.reversed ? s : e);
            VrPoint first = vrStartPoint(r);
            int32_t unit = extended ? 1 << 10 : 1;
            EXPECT_EQ(first.x, (c.reversed ? 3 : 1) * unit);
            EXPECT_EQ(first.y, (c.reversed ? 4 : 2) * unit);
            V_Free_record(r);
        }
    }
    VrRecord* n = node(0, 0);
    EXPECT_VR_FAILURE(V_Orient_record(n, 0, 0, 0, 0, 1, 1), VR_ERR_INTERNAL);
}

} // namespace
