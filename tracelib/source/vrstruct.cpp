/*
 * vrstruct.cpp - records, lists and the iterator of the vector database.
 *
 *   vrLoadedDatabaseState, V_Create_record, V_Create_object, V_Create_listlink,
 *   V_Create_regres, V_Get_database, V_Set_database, V_Set_current_object,
 *   V_Get_current_object, V_Get_iterator_object, V_Link_record, V_Link_chain,
 *   V_Unlink_record, V_Delete_record, V_Free_record, V_Free_block, V_Free_all_of_type,
 *   V_Retype_record, V_Retype_all, V_Mark_consumed, V_Merge_objects, V_Start_iterator,
 *   V_Next_record, V_End_iterator, V_Clear_work_bits, V_Get_basic_line_type, V_Get_member,
 *   V_Get_member_from_end, V_Member_forward, V_Member_forward_from_end, V_Get_lnpoints_pnt,
 *   V_Set_lnpoints_pnt, V_Get_lnpoints_block, V_Orient_record.
 *
 * Every linked record keeps a pointer to the object whose list holds it (home), so that
 * unlinking a list head finds its slot at once instead of searching the chain: on pages of
 * tens of thousands of objects the search would make deleting quadratic.  When home does not
 * hold the record (a list built by hand), the slot is searched for as before: in the object
 * the iterator stands in, the current object, then the chain from its first object.
 *
 * The iterator holds the object it stands in (null for the root) and the record it returned
 * last in that object; the next record is that record's next, or the head of the next
 * non-empty list, so removals behind or ahead of it need no bookkeeping.
 */
#include <cassert>

#include "vrstructint.h"

// Keeps the vector database held in vrState.db: a root record leads to a chain of objects, and
// each object has one doubly linked list head per record type. A new list record stands loose
// until it is linked into the current object, so an object has to be made current first. Deleting
// and retyping a record unlink it, then repair the one shared iterator, then free or relink it, in
// that order. The iterator walks the whole object chain once for each type in its mask. Misuse
// ends in a reported record error, and a failed allocation unwinds by a throw.
static VrDatabaseState& vrDb(void) {
    return vrState.db;
}

// Callers have no fallback after this call, and V_Get_basic_line_type even ends without a return
// value behind it, so Err_Rtn must not come back.
[[noreturn]] static void vrRecordError(const char* message) {
    Err_Rtn(message, VR_INTERNAL_RECORDS);
}

VrDatabaseState vrLoadedDatabaseState(void) {
    VrDatabaseState s{};
    s.root.kind = static_cast<uint16_t>(VR_OBJECT << VR_KIND_TYPE_SHIFT);
    // Type 0 is a valid record type, so a zeroed iterator would look like one standing in a walk.
    // The done mark makes V_Next_record answer null until an iteration is started.
    s.iter.type = VR_ITER_DONE;
    return s;
}

void vrOutOfMemory(const char* source, long line, const char* message) {
    VrReportError(source, line, VR_LEVEL_FATAL, VR_ERR_MEMORY, message, nullptr, 0);
    throw VrFailure{VR_LEVEL_FATAL, VR_ERR_MEMORY};
}

void* vrCallocOrFail(uint32_t size, const char* source, long line, const char* message) {
    void* block = ZEL_heapCallocOGMM(1, size);
    if (!block) vrOutOfMemory(source, line, message);
    return block;
}

/* ---- creation ---- */

VrRecord* V_Create_record(int32_t type) {
    if (type < 0 || type >= VR_TYPE_COUNT) vrRecordError("Error: V_Create_record(): bad type");
    auto* record = static_cast<VrRecord*>(vrCallocOrFail(
        sizeof(VrRecord), VR_SOURCE_VRSTRUCT, __LINE__, "V_Create_record() - out of memory"));
    // The block comes zeroed, so the links, home and the other bits of kind all start at 0 and
    // only the type has to be set.
    record->kind = static_cast<uint16_t>(type << VR_KIND_TYPE_SHIFT);
    return record;
}

/* Pushes an object at the head of the current chain. */
static void vrPushChainHead(VrRecord* object) {
    VrRecord& root = vrDb().root;
    // The first object's prev is null rather than the root. The iterator uses null for the root
    // too, so stepping back from the first object lands there.
    object->prev = nullptr;
    object->next = root.next;
    if (root.next) root.next->prev = object;
    root.next = object;
}

// The new object joins the chain but does not become the current one; V_Set_current_object has to
// follow before records can be linked into it.
VrRecord* V_Create_object(void) {
    VrRecord* object = V_Create_record(VR_OBJECT);
    vrPushChainHead(object);
    return object;
}

VrListlink* V_Create_listlink(void) {
    return static_cast<VrListlink*>(vrCallocOrFail(sizeof(VrListlink), VR_SOURCE_VRSTRUCT, __LINE__,
                                                   "V_Create_listlink() - out of memory"));
}

regres* V_Create_regres(void) {
    return static_cast<regres*>(vrCallocOrFail(sizeof(regres), VR_SOURCE_VRSTRUCT, __LINE__,
                                               "V_Create_regres() - out of memory"));
}

/* ---- the current database ---- */

VrRecord* V_Get_database(void) {
    // This is the root, not the first object: the chain begins at its next.
    return &vrDb().root;
}

// Only the chain under the root is exchanged. The current object and the iterator keep their
// values, so both must be set anew if they belong to the former chain.
void V_Set_database(VrRecord* first) {
    vrDb().root.next = first;
}

void V_Set_current_object(VrRecord* object) {
    vrDb().current = object;
}

VrRecord* V_Get_current_object(void) {
    return vrDb().current;
}

// The answer is the root rather than null before an iteration has entered an object and after it
// has run to its end.
VrRecord* V_Get_iterator_object(void) {
    VrRecord* object = vrDb().iter.object;
    return object ? object : &vrDb().root;
}

/* ---- lists ---- */

static void vrPushListHead(VrRecord* object, int32_t type, VrRecord* record) {
    // The head is taken by reference, so the last assignment to it changes the object's slot
    // itself. Records pushed one by one therefore stand newest first.
    VrRecord*& head = object->object.lists[type];
    record->prev = nullptr;
    record->next = head;
    if (head) head->prev = record;
    head = record;
    record->home = object;
}

static VrRecord* vrCurrentObjectOrFail(const char* message) {
    VrRecord* object = vrDb().current;
    if (!object) vrRecordError(message);
    return object;
}

// The record must not be in a list any more: its links are overwritten here, and former neighbours
// would go on pointing at it. An object goes into the chain and needs no current object.
void V_Link_record(VrRecord* record) {
    int32_t type = vrType(record);
    if (type == VR_OBJECT) {
        vrPushChainHead(record);
        return;
    }
    vrPushListHead(vrCurrentObjectOrFail("Error: V_Link_record(): no current object"), type,
                   record);
}

// Puts the records from first to last, in their order, before the current object's list: X, Y
// linked before A, B gives X, Y, A, B. The list is chosen by the type of first alone, so the whole
// chain must be of that type.
void V_Link_chain(VrRecord* first, VrRecord* last) {
    if (!first) return;
    int32_t type = vrType(first);
    if (type == VR_OBJECT) vrRecordError("Error: V_Link_chain(): not a list record");
    VrRecord* object = vrCurrentObjectOrFail("Error: V_Link_chain(): no current object");
    VrRecord* r = first;
    // The walk comes before any change, so an error leaves both the chain and the list as they
    // were. A null last ends here as an error too.
    while (r != last && r)
        r = r->next;
    if (!r) vrRecordError("Error: V_Link_chain(): last does not follow first");
    for (r = first;; r = r->next) {
        r->home = object;
        // The loop stops at last and not at a null next, because last may still point on to
        // records that are not meant to be linked.
        if (r == last) break;
    }
    VrRecord*& head = object->object.lists[type];
    first->prev = nullptr;
    last->next = head;
    if (head) head->prev = last;
    head = first;
}

/* The object slot that holds record as the head of its list, or null. */
static VrRecord** vrHeadSlot(VrRecord* record, int32_t type) {
    VrRecord* home = record->home;
    // home counts only when that object's head really is this record; otherwise the slower
    // searches below decide.
    if (home && home->object.lists[type] == record) return &home->object.lists[type];
    VrDatabaseState& d = vrDb();
    VrRecord* first[2] = {d.iter.object, d.current};
    for (VrRecord* object : first)
        if (object && vrType(object) == VR_OBJECT && object->object.lists[type] == record)
            return &object->object.lists[type];
    for (VrRecord* object = d.root.next; object; object = object->next)
        if (object->object.lists[type] == record) return &object->object.lists[type];
    // With no slot found, V_Unlink_record changes no head, so a record that was never linked can
    // be unlinked without harm to the lists.
    return nullptr;
}

// The record keeps its own prev and next. vrRepairIterator reads prev afterwards, so nothing may
// overwrite or free the record in between.
void V_Unlink_record(VrRecord* record) {
    int32_t type = vrType(record);
    if (type == VR_OBJECT) vrRecordError("Error: V_Unlink_record(): not a list record");
    if (record->next) record->next->prev = record->prev;
    // A record with a predecessor cannot be a head, so the slot is looked up only when prev is
    // null.
    if (record->prev) {
        record->prev->next = record->next;
    } else if (VrRecord** slot = vrHeadSlot(record, type)) {
        *slot = record->next;
    }
    // Without this, home would go on naming an object that no longer holds the record.
    record->home = nullptr;
}

// Must run after the unlinking and before the record is freed or linked again, while prev still
// names its old neighbour. With A, B, C in a list and B returned last, removing B sets the
// iterator back to A, whose next is now C.
void vrRepairIterator(const VrRecord* record) {
    VrIterator& it = vrDb().iter;
    if (!record || it.record != record) return;
    it.record = record->prev;
    // A removed head has no record before it. Standing in the previous object, or the root, makes
    // V_Next_record enter the same object again and take its new head.
    if (!it.record) it.object = it.object ? it.object->prev : nullptr;
}

void V_Delete_record(VrRecord* record) {
    V_Unlink_record(record);
    vrRepairIterator(record);
    V_Free_record(record);
}

void vrFreeContinuations(VrContinuation* c) {
    while (c) {
        VrContinuation* next = c->next;
        ZEL_heapFreeOGMM(c);
        c = next;
    }
}

/* A curve's end vector with its accumulators. */
static void vrFreeEndVector(VrRecord* vector) {
    if (!vector) return;
    // acc belongs to the piece part, so it is read only when the vector's type has one.
    if (vrHasPiecePart(vrType(vector))) ZEL_heapFreeOGMM(vector->line.piece.acc);
    ZEL_heapFreeOGMM(vector);
}

// Frees the record with what it owns but does not unlink it: the caller must have taken it out of
// its list or be dropping the whole list. Null is ignored.
void V_Free_record(VrRecord* record) {
    if (!record) return;
    switch (vrType(record)) {
    case VR_BLOB:
        for (VrBlobAttr* a = record->junction.attrs; a;) {
            VrBlobAttr* next = a->next;
            ZEL_heapFreeOGMM(a);
            a = next;
        }
        vrFreeContinuations(record->junction.cont);
        break;
    case VR_CURVE:
        // The end vectors are the curve's own and are freed with it, so they must not be freed
        // separately.
        vrFreeEndVector(record->line.curve.line1);
        vrFreeEndVector(record->line.curve.line2);
        for (VrPointBlock* b = record->line.curve.points; b;) {
            VrPointBlock* next = b->next;
            ZEL_heapFreeOGMM(b);
            b = next;
        }
        break;
    case VR_INTVEC:
    case VR_FLATARC:
    case VR_ARC:
    case VR_DESEGVEC:
    case VR_CIRCLE:
    case VR_DESEGFLATARC:
    case VR_DESEGARC:
    case VR_DESEGCIRCLE:
        ZEL_heapFreeOGMM(record->line.piece.acc);
        /* pieces still waiting in a split list stand in no object's list: only the line
         * leads to them (a conversion that failed while junctions were split) */
        if (record->line.piece.splitType)
            for (VrRecord* p = record->line.piece.owners[0]; p;) {
                // Read before the call, since the piece is gone after it. Going through
                // V_Free_record releases the piece's accumulators as well.
                VrRecord* next = p->next;
                V_Free_record(p);
                p = next;
            }
        break;
    default: /* polylines leave their listlinks to the caller */
        break;
    }
    ZEL_heapFreeOGMM(record);
}

void V_Free_block(void* block) {
    ZEL_heapFreeOGMM(block);
}

static void vrCheckListType(int32_t type, const char* message) {
    if (type < 0 || type >= VR_LIST_COUNT) vrRecordError(message);
}

// Empties the type's list in every object of the chain without unlinking record by record, so no
// head has to be looked up.
void V_Free_all_of_type(int32_t type) {
    vrCheckListType(type, "Error: V_Free_all_of_type(): bad type");
    VrIterator& it = vrDb().iter;
    if (it.record && vrType(it.record) == type) { /* its list goes whole: on from the next */
        it.record = nullptr;
        // From the object before, the next step enters this object again, finds its list empty and
        // passes on to the following one.
        it.object = it.object ? it.object->prev : nullptr;
    }
    for (VrRecord* object = vrDb().root.next; object; object = object->next) {
        VrRecord* r = object->object.lists[type];
        // The slot is cleared before the records are freed, so the object does not lead to freed
        // memory.
        object->object.lists[type] = nullptr;
        while (r) {
            VrRecord* next = r->next;
            V_Free_record(r);
            r = next;
        }
    }
}

static uint16_t vrRetypedKind(uint16_t kind, int32_t type) {
    // Only the type bits are replaced; the consumed mark and the other bits of kind survive the
    // change.
    return static_cast<uint16_t>((kind & ~VR_KIND_TYPE) | type << VR_KIND_TYPE_SHIFT);
}

// The record ends at the head of the current object's list, which need not be the object it came
// from.
void V_Retype_record(VrRecord* record, int32_t type) {
    if (type < 0 || type >= VR_TYPE_COUNT) vrRecordError("Error: V_Retype_record(): bad type");
    if (vrType(record) == VR_OBJECT) vrRecordError("Error: V_Retype_record(): an object");
    // Checked before the unlinking, so that a missing current object does not leave the record
    // outside every list. A record that becomes an object goes into the chain and needs none.
    if (type != VR_OBJECT) vrCurrentObjectOrFail("Error: V_Retype_record(): no current object");
    // The unlinking has to see the old type, because the head slot is searched for by type; kind
    // may change only afterwards.
    V_Unlink_record(record);
    // V_Link_record overwrites prev, so the iterator must be repaired before it.
    vrRepairIterator(record);
    record->kind = vrRetypedKind(record->kind, type);
    V_Link_record(record);
}

// The records stay in their own objects, so home remains right and no current object is needed.
void V_Retype_all(int32_t from, int32_t to) {
    vrCheckListType(from, "Error: V_Retype_all(): bad type");
    vrCheckListType(to, "Error: V_Retype_all(): bad type");
    if (from == to) return; /* splicing a list before itself would close it into a ring */
    for (VrRecord* object = vrDb().root.next; object; object = object->next) {
        VrRecord* first = object->object.lists[from];
        if (!first) continue;
        VrRecord* last = first;
        for (VrRecord* r = first; r; r = r->next) {
            r->kind = vrRetypedKind(r->kind, to);
            last = r;
        }
        // The renamed list goes whole before the one already there: A, B moved onto X gives A, B,
        // X. The prev of first is null already, as it was a head.
        VrRecord*& head = object->object.lists[to];
        last->next = head;
        if (head) head->prev = last;
        head = first;
        object->object.lists[from] = nullptr;
    }
}

// The record stays linked; only an iteration started with skip set passes it over.
void V_Mark_consumed(VrRecord* record) {
    record->kind |= VR_KIND_CONSUMED;
}

// Each later object's lists are put before those of the first: objects holding A, B and C in one
// list, in chain order, leave C, B, A in the first object. The emptied objects are freed, so
// pointers to them end here.
void V_Merge_objects(void) {
    VrDatabaseState& d = vrDb();
    assert(!d.iter.active && "objects merged during an iteration");
    VrRecord* first = d.root.next;
    if (!first) return;
    for (VrRecord* object = first->next; object;) {
        VrRecord* nextObject = object->next;
        for (int32_t t = 0; t < VR_LIST_COUNT; t++) {
            VrRecord* head = object->object.lists[t];
            if (!head) continue;
            VrRecord* last = head;
            for (VrRecord* r = head; r; r = r->next) {
                // Without the new home, unlinking a head would later look into a freed object.
                r->home = first;
                last = r;
            }
            VrRecord*& target = first->object.lists[t];
            last->next = target;
            if (target) target->prev = last;
            target = head;
        }
        // V_End_iterator leaves the position standing, so even an inactive iterator may point to
        // the object about to be freed.
        if (d.iter.object == object) d.iter = VrIterator{nullptr, nullptr, 0, VR_ITER_DONE, 0, 0};
        ZEL_heapFreeOGMM(object);
        object = nextObject;
    }
    first->next = nullptr;
    // The former current object may be among those just freed.
    d.current = first;
}

/* ---- the iterator ---- */

static int16_t vrNextMaskType(uint16_t mask, int32_t after) {
    // Types come in rising order, and an after of -1 begins at type 0. With types 2 and 5 in the
    // mask the answers are 2, then 5, then VR_ITER_DONE.
    for (int32_t t = after + 1; t < VR_TYPE_COUNT; t++)
        if (mask & vrTypeBit(t)) return static_cast<int16_t>(t);
    return VR_ITER_DONE;
}

void V_Start_iterator(uint16_t mask, int32_t skip) {
    // An empty mask leaves the iterator untouched, so V_Next_record goes on from where it stood.
    if (!mask) return;
    VrIterator& it = vrDb().iter;
    assert(!it.active && "an iteration started inside another: there is one iterator");
    it.mask = mask;
    it.skip = skip;
    it.object = nullptr;
    it.record = nullptr;
    it.type = vrNextMaskType(mask, -1);
    it.active = 1;
}

/* The object after the one the iterator stands in (null: the root). */
static VrRecord* vrObjectAfter(const VrRecord* object) {
    return object ? object->next : vrDb().root.next;
}

// Goes through all objects for one type before taking the next type. Returning null also clears
// the active mark, so a walk run to its end needs no V_End_iterator; one left early does.
VrRecord* V_Next_record(void) {
    VrIterator& it = vrDb().iter;
    while (it.type != VR_ITER_DONE) {
        if (it.type == VR_OBJECT) {
            if (VrRecord* object = vrObjectAfter(it.object)) {
                it.object = object;
                return object;
            }
        } else {
            VrRecord* r = it.record ? it.record->next : nullptr;
            // Runs past objects whose list of this type is empty, until a head is found or the
            // chain ends.
            while (!r) {
                VrRecord* object = vrObjectAfter(it.object);
                if (!object) break;
                it.object = object;
                r = object->object.lists[it.type];
            }
            if (r) {
                // Stored even when the record is then skipped as consumed, since the next round
                // goes on from its next.
                it.record = r;
                if (it.skip && vrIsConsumed(r)) continue;
                return r;
            }
        }
        it.type = vrNextMaskType(it.mask, it.type);
        // The next type begins again at the root, so that it too covers the whole chain.
        it.object = nullptr;
        it.record = nullptr;
    }
    it.active = 0;
    return nullptr;
}

// Only the active mark goes; the object and record stay, so V_Get_iterator_object still answers
// with the last position.
void V_End_iterator(void) {
    vrDb().iter.active = 0;
}

// A mask clears the marks of all records of its types. A mask of 0 goes on with the iteration
// already set up, under its own skip setting, and reaches only the records it has yet to return.
void V_Clear_work_bits(uint16_t mask) {
    /* The extended-form bit is not a work mark: clearing it would misread every coordinate. */
    if (mask)
        V_Start_iterator(mask, 0);
    else
        vrDb().iter.active = 1;
    while (VrRecord* r = V_Next_record())
        r->kind &= static_cast<uint16_t>(~VR_KIND_WORK);
    V_End_iterator();
}

/* ---- reading records ---- */

int32_t V_Get_basic_line_type(const VrRecord* record) {
    switch (vrType(record)) {
    case VR_INTVEC:
    case VR_FLATARC:
    case VR_DESEGVEC:
    case VR_DESEGFLATARC:
        return 1;
    case VR_ARC:
    case VR_CIRCLE:
    case VR_DESEGARC:
    case VR_DESEGCIRCLE:
        return 6;
    case VR_CURVE:
    case VR_POLYLINE:
    case VR_CROSSOVER:
    case VR_JOINVEC:
        return 9;
    default:
        vrRecordError("Error: V_Get_basic_line_type(): default case");
    }
}

/* The listlink of member n of a polyline or linestyle, counted from the first or the last. */
static const VrListlink* vrMemberLink(const VrRecord* owner, int32_t n, bool fromEnd) {
    int32_t type = vrType(owner);
    if (type != VR_POLYLINE && type != VR_LINESTYLE)
        vrRecordError("Error: V_Get_member(): not a polyline or linestyle");
    const VrListlink* link = owner->line.members.members;
    // The members form a ring, so a position past the count would come round to a wrong member
    // unnoticed; it has to be refused here.
    if (!link || n < 0 || n >= owner->line.members.memberCount)
        vrRecordError("Error: V_Get_member(): position out of range");
    // The link before the first is the last, which makes it position 0 from the end. With 4
    // members and n = 1, this step reaches member 3 and the loop goes one back to member 2.
    if (fromEnd) link = link->prev;
    for (int32_t i = 0; i < n && link; i++)
        link = fromEnd ? link->prev : link->next;
    if (!link) vrRecordError("Error: V_Get_member(): broken member ring");
    return link;
}

VrRecord* V_Get_member(const VrRecord* owner, int32_t n) {
    return vrMemberLink(owner, n, false)->member;
}

VrRecord* V_Get_member_from_end(const VrRecord* owner, int32_t n) {
    return vrMemberLink(owner, n, true)->member;
}

// The result is the flag bit itself, zero or not zero, and should not be compared with 1.
int32_t V_Member_forward(const VrRecord* owner, int32_t n) {
    return vrMemberLink(owner, n, false)->flags & VR_LISTLINK_FORWARD;
}

int32_t V_Member_forward_from_end(const VrRecord* owner, int32_t n) {
    return vrMemberLink(owner, n, true)->flags & VR_LISTLINK_FORWARD;
}

static void vrCheckCurve(const VrRecord* curve, const char* message) {
    if (vrType(curve) != VR_CURVE) vrRecordError(message);
}

// A chain with too few blocks gives null rather than an error; only a negative n is reported.
VrPointBlock* V_Get_lnpoints_block(const VrRecord* curve, int32_t n) {
    vrCheckCurve(curve, "Error: V_Get_lnpoints_block(): not a curve");
    if (n < 0) vrRecordError("V_Get_lnpoints_block()");
    VrPointBlock* block = curve->line.curve.points;
    for (int32_t i = 0; i < n && block; i++)
        block = block->next;
    return block;
}

VrPackedPoint V_Get_lnpoints_pnt(const VrRecord* curve, int32_t n, int32_t forward) {
    vrCheckCurve(curve, "Error: V_Get_lnpoints_pnt(): not a curve");
    int32_t count = curve->line.curve.count;
    // Reading backward counts from the last point: with 10 points, n = 0 becomes 9 and n = 9
    // becomes 0. The range check follows, so it covers both directions.
    if (!forward) n = count - 1 - n;
    if (n < 0 || n >= count) vrRecordError("V_Get_lnpoints_pnt()");
    // Point VR_BLOCK_POINTS - 1 is the last of block 0, and point VR_BLOCK_POINTS is the first of
    // block 1.
    const VrPointBlock* block = V_Get_lnpoints_block(curve, n / VR_BLOCK_POINTS);
    if (!block) vrRecordError("V_Get_lnpoints_pnt()");
    const uint16_t* xy = block->xy[n % VR_BLOCK_POINTS];
    return vrPackPoint(xy[0], xy[1]);
}

// Forward, n may lie past the present count, and missing blocks are added. The count itself is not
// changed, so the caller must keep it; going backward it must be right beforehand, as n is taken
// from it.
VrPointBlock* V_Set_lnpoints_pnt(VrRecord* curve, int32_t n, int32_t forward, VrPackedPoint value) {
    vrCheckCurve(curve, "Error: V_Set_lnpoints_pnt(): not a curve");
    if (!forward) n = curve->line.curve.count - 1 - n;
    if (n < 0) vrRecordError("V_Set_lnpoints_pnt()");
    // Pointing at the link rather than the block lets the curve's first block and the later ones
    // be added in the same way.
    VrPointBlock** slot = &curve->line.curve.points;
    // The first block's back is the curve and each later one's is the block before it, so back has
    // no single type.
    void* back = curve;
    for (int32_t i = 0;; i++) {
        if (!*slot) {
            *slot = static_cast<VrPointBlock*>(
                vrCallocOrFail(sizeof(VrPointBlock), VR_SOURCE_VRSTRUCT, __LINE__,
                               "V_Set_lnpoints_pnt() - out of memory"));
            (*slot)->back = back;
        }
        // Tested after the block is made, so every block up to the wanted one exists when the loop
        // ends.
        if (i == n / VR_BLOCK_POINTS) break;
        back = *slot;
        slot = &(*slot)->next;
    }
    uint16_t* xy = (*slot)->xy[n % VR_BLOCK_POINTS];
    xy[0] = vrPointX(value);
    xy[1] = vrPointY(value);
    return *slot;
}

// Swaps the end junctions and the end coordinates together, so each junction stays with its own
// point.
static void vrReverseRecord(VrRecord* r) {
    VrLinePart& l = r->line;
    VrRecord* junction = l.start;
    l.start = l.end;
    l.end = junction;
    // The coordinates are held in one of two forms, and only the one in use is swapped. The new
    // value is built whole before it is stored, so no coordinate is overwritten before it is read.
    if (vrIsExtended(r)) {
        l.ext = VrExtendedEnds{l.ext.x2, l.ext.y2, l.ext.x1, l.ext.y1};
    } else {
        l.pix = VrPixelEnds{l.pix.x2, l.pix.y2, l.pix.x1, l.pix.y1};
    }
}

// Turns the record so that the point px, py lies on the wanted side of the line x1, y1 to x2, y2.
// That line comes from the caller; the record's own ends are not consulted.
void V_Orient_record(VrRecord* record, int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2) {
    int32_t type = vrType(record);
    if (!vrHasLinePart(type)) vrRecordError("Error: V_Orient_record(): not a line record");
    int32_t pointSide = point_on_positive_side(px, py, x1, y1, x2, y2);
    // Other than for an arc, the record stays as it is when the point is on the positive side and
    // is reversed when it is not.
    bool keep = pointSide;
    if (type == VR_ARC) {
        const VrPiecePart& arc = record->line.piece;
        // For an arc the centre decides: it stays when centre and point are on the same side, be
        // it positive or negative, and is reversed when the line parts them.
        keep = point_on_positive_side(arc.cx, arc.cy, x1, y1, x2, y2) == pointSide;
    }
    if (!keep) vrReverseRecord(record);
}
