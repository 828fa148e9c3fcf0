/*
 * vrdbutil.cpp - database handles, their scopes and passes, and normalisation.
 *
 *   vrCreateVrDatabaseHandle, vrPushObject, vrPopFirstObject, vrFreeVrDatabaseHandle,
 *   vrFreeVrDatabasePair, vrFreeMapDatabase, vrFreeMapDatabasePair, vrEnterDatabase,
 *   vrEnterObject, vrLeaveDatabase, vrStartHandleIteration, vrNextHandleRecord,
 *   vrEndHandleIteration, vrShortLoopPass, vrShortLoopPassObject, vrNormaliseDatabase,
 *   vrNormaliseObject, vrRebuildJunctionReferences, vrRemoveSuperfluousJunction,
 *   vrRetypeLongToShort, VrProcessJunctions, vrResolveHandleOwners, vrVrObjectEmpty.
 *
 * A freed object stops being the root's first object, the current object or the iterator's
 * object: a stage that made a chain current and was unwound by a fatal report never restores
 * it, and the next conversion must not link into freed memory.
 */
#include <initializer_list>

#include "vrdbutil.h"
#include "vrfilhol.h"
#include "vrgrab.h"
#include "vrjunc.h"
#include "vrstructint.h"

static constexpr const char vrDbutilSource[] = "tracelib/source/vrdbutil";

VrDatabaseHandle* vrCreateVrDatabaseHandle(void) {
    return static_cast<VrDatabaseHandle*>(
        vrCallocOrFail(sizeof(VrDatabaseHandle), vrDbutilSource, __LINE__,
                       "vrCreateVrDatabaseHandle() - out of memory"));
}

/* The handle's first object.  Objects pushed at the root while the handle's chain was
 * current (a stage's new front object) stand before the one the handle last saw. */
static VrRecord* vrHandleFirst(VrDatabaseHandle* handle) {
    VrRecord* first = handle->objects;
    while (first && first->prev)
        first = first->prev;
    handle->objects = first;
    return first;
}

VrRecord* vrPushObject(VrRecord* object, VrDatabaseHandle* handle) {
    VrRecord* former = vrHandleFirst(handle);
    object->prev = nullptr;
    object->next = former;
    if (former) {
        former->prev = object;
        if (vrState.db.root.next == former) vrState.db.root.next = object;
    }
    handle->objects = object;
    return former;
}

/* Drops every process-wide pointer to an object about to be freed; the current object
 * becomes replacement. */
static void vrForgetObject(const VrRecord* object, VrRecord* replacement) {
    VrDatabaseState& d = vrState.db;
    if (d.root.next == object) d.root.next = object->next;
    if (d.current == object) d.current = replacement;
    if (d.iter.object == object) d.iter = VrIterator{nullptr, nullptr, 0, VR_ITER_DONE, 0, 0};
}

void vrPopFirstObject(VrDatabaseHandle* handle) {
    VrRecord* first = vrHandleFirst(handle);
    if (!first) return;
    VrRecord* next = first->next;
    if (next) next->prev = nullptr;
    handle->objects = next;
    vrForgetObject(first, next);
    for (VrRecord* head : first->object.lists)
        for (VrRecord* r = head; r; r = r->next)
            r->home = nullptr;
    ZEL_heapFreeOGMM(first);
}

/* Frees the records of the given types of every object, the objects and the handle. */
static void vrFreeDatabase(VrDatabaseHandle* handle, std::initializer_list<int32_t> types) {
    if (!handle) return;
    for (VrRecord* object = vrHandleFirst(handle); object;) {
        VrRecord* next = object->next;
        for (int32_t t : types)
            for (VrRecord* r = object->object.lists[t]; r;) {
                VrRecord* after = r->next;
                V_Free_record(r);
                r = after;
            }
        vrForgetObject(object, nullptr);
        ZEL_heapFreeOGMM(object);
        object = next;
    }
    VrFreeObjectList(handle->setAside);
    ZEL_heapFreeOGMM(handle->specks);
    ZEL_heapFreeOGMM(handle);
}

void vrFreeVrDatabaseHandle(VrDatabaseHandle* handle) {
    vrFreeDatabase(handle, {VR_BLOB, VR_INTVEC, VR_FLATARC, VR_ARC, VR_DESEGVEC, VR_CIRCLE,
                            VR_DESEGFLATARC, VR_DESEGARC, VR_DESEGCIRCLE, VR_NODE});
}

void vrFreeMapDatabase(VrDatabaseHandle* handle) {
    vrFreeDatabase(handle, {VR_BLOB, VR_INTVEC, VR_CURVE, VR_DESEGVEC, VR_POLYLINE, VR_NODE});
}

void vrFreeVrDatabasePair(VrDatabasePair* pair) {
    if (!pair) return;
    vrFreeVrDatabaseHandle(pair->first);
    vrFreeVrDatabaseHandle(pair->second);
    ZEL_heapFreeOGMM(pair);
}

void vrFreeMapDatabasePair(VrDatabasePair* pair) {
    if (!pair) return;
    vrFreeMapDatabase(pair->first);
    vrFreeMapDatabase(pair->second);
    ZEL_heapFreeOGMM(pair);
}

/* ---- scopes ---- */

void vrEnterDatabase(VrDatabaseHandle* handle, VrDatabaseScope* scope) {
    VrDatabaseState& d = vrState.db;
    *scope = VrDatabaseScope{d.root.next, d.current, vrHandleFirst(handle), nullptr,
                             nullptr,     nullptr,   d.isolatedPrev,        d.isolatedNext};
    d.isolatedPrev = nullptr; /* the handle's chain is the whole database now */
    d.isolatedNext = nullptr;
    d.root.next = handle->objects;
    d.current = handle->objects;
}

void vrEnterObject(VrRecord* object, VrDatabaseScope* scope) {
    VrDatabaseState& d = vrState.db;
    *scope = VrDatabaseScope{d.root.next,  d.current,    nullptr,        object,
                             object->prev, object->next, d.isolatedPrev, d.isolatedNext};
    if (object->prev || object->next || d.root.next != object) { /* not alone already */
        d.isolatedPrev = object->prev;
        d.isolatedNext = object->next;
    }
    object->prev = nullptr;
    object->next = nullptr;
    d.root.next = object;
    d.current = object;
}

/* When the saved chain was the handle's own, it comes back with its new first object. */
void vrLeaveDatabase(VrDatabaseHandle* handle, const VrDatabaseScope* scope) {
    VrDatabaseState& d = vrState.db;
    VrRecord* chain = scope->chain;
    if (scope->object) {
        scope->object->prev = scope->objectPrev;
        scope->object->next = scope->objectNext;
    } else if (handle) {
        handle->objects = d.root.next;
        if (chain == scope->entered) chain = handle->objects;
    }
    d.root.next = chain;
    d.current = scope->current;
    d.isolatedPrev = scope->isolatedPrev;
    d.isolatedNext = scope->isolatedNext;
}

void vrStartHandleIteration(VrDatabaseHandle* handle, uint16_t mask) {
    vrState.db.root.next = vrHandleFirst(handle);
    V_Start_iterator(mask, 1);
}

VrRecord* vrNextHandleRecord(void) {
    return V_Next_record();
}

void vrEndHandleIteration(void) {
    V_End_iterator();
}

/* ---- passes ---- */

void vrShortLoopPass(VrDatabaseHandle* handle) {
    VrDatabaseScope scope;
    vrEnterDatabase(handle, &scope);
    vrRemoveShortLoops();
    vrLeaveDatabase(handle, &scope);
}

void vrShortLoopPassObject(VrRecord* object) {
    VrDatabaseScope scope;
    vrEnterObject(object, &scope);
    vrRemoveShortLoops();
    vrLeaveDatabase(nullptr, &scope);
}

void vrResolveHandleOwners(VrDatabaseHandle* handle) {
    VrDatabaseScope scope;
    vrEnterDatabase(handle, &scope);
    resolve_owners();
    vrLeaveDatabase(handle, &scope);
}

void VrProcessJunctions(VrDatabaseHandle* handle) {
    const char* refusal =
        handle->junctionsDone ? "VR - VrProcessJunctions: Junction processing already done"
        : handle->extended    ? "VR - VrProcessJunctions: Database already converted to extended "
                                "integer"
                              : nullptr;
    if (refusal) {
        VrReportError(vrDbutilSource, __LINE__, VR_LEVEL_FATAL, VR_ERR_INTERNAL, refusal, nullptr,
                      0);
        return; /* a hook that returns leaves the database as it was */
    }
    handle->junctionsDone = 1;
    handle->extended = 1;
    vrState.db.root.next = vrHandleFirst(handle);
    vrState.db.current = handle->objects;
    resolve_owners();
    convert_to_extended();
    process_junctions();
    handle->objects = vrState.db.root.next;
}

int32_t vrVrObjectEmpty(const VrRecord* object) {
    if (!object) {
        VrReportError(vrDbutilSource, __LINE__, VR_LEVEL_WARNING, VR_ERR_INTERNAL,
                      "vrVrObjectEmpty", nullptr, 0);
        return 0;
    }
    for (const VrRecord* head : object->object.lists)
        if (head) return 0;
    return 1;
}

/* ---- normalisation ---- */

/* The marks normalisation clears: everything but the type on junctions and crossovers, the
 * work marks on pieces.  The form bit stays either way. */
constexpr uint16_t VR_KEEP_TYPE_AND_FORM = VR_KIND_TYPE | VR_KIND_EXTENDED;

static void vrClearWorkMarks(VrRecord* r) {
    r->marker = 0;
    r->kind &= static_cast<uint16_t>(~VR_KIND_WORK);
}

void vrNormaliseDatabase(VrDatabaseHandle* handle) {
    if (!vrHandleFirst(handle)) return;
    VrDatabaseScope scope;
    vrEnterDatabase(handle, &scope);
    V_Start_iterator(vrTypeBit(VR_DESEGVEC) | vrTypeBit(VR_DESEGARC) | vrTypeBit(VR_DESEGCIRCLE),
                     0);
    bool anyLong = V_Next_record() != nullptr;
    V_End_iterator();
    vrLeaveDatabase(handle, &scope);
    if (!anyLong) return;
    for (VrRecord* object = handle->objects; object; object = object->next) {
        VrDatabaseScope one;
        vrEnterObject(object, &one);
        vrNormaliseObject();
        vrLeaveDatabase(nullptr, &one);
    }
}

void vrRebuildJunctionReferences(VrRecord* junction) {
    if (!vrIsJunction(junction))
        Err_Rtn("Error: vrRebuildJunctionReferences(): not a junction", VR_INTERNAL_RECORDS);
    for (int32_t i = 0, n = vrRefCount(junction); i < n; i++) {
        VrRecord* r = vrJunctionRef(junction, i);
        if (!r || !vrHasPiecePart(vrType(r)) || !r->line.piece.owners[0]) continue;
        V_Set_topo_ref(junction, i, r->line.piece.owners[0]);
        for (int32_t k = 1; k < vrOwnerSlots(r) && r->line.piece.owners[k]; k++)
            V_Add_topo_ref(junction, r->line.piece.owners[k]);
    }
}

/* A node, or a blob of two references without attributes, whose two references are one long
 * record passing through it.  A junction that is the record's own start or end is kept
 * whatever its type: deleting it would leave the record pointing at freed memory (a closed
 * desegcircle is the usual case; a desegvec closed by merged junctions the rare one). */
static bool vrSuperfluous(const VrRecord* junction) {
    int32_t type = vrType(junction);
    bool candidate = type == VR_NODE || (type == VR_BLOB && junction->junction.count == 2 &&
                                         !junction->junction.attrs);
    if (!candidate) return false;
    const VrRecord* r = junction->junction.refs[0];
    if (!r || r != junction->junction.refs[1]) return false;
    return vrIsLongType(vrType(r)) && r->line.start != junction && r->line.end != junction;
}

void vrRemoveSuperfluousJunction(VrRecord* junction) {
    if (vrSuperfluous(junction)) V_Delete_record(junction);
}

void vrRetypeLongToShort(int32_t longType, int32_t shortType) {
    V_Start_iterator(vrTypeBit(longType), 0);
    while (VrRecord* r = V_Next_record()) {
        vrClearWorkMarks(r);
        if (!r->line.polyline) r->kind &= static_cast<uint16_t>(~VR_KIND_CONSUMED_MARKS);
    }
    V_End_iterator();
    V_Retype_all(longType, shortType);
}

/* A node one of whose pieces has a second owner must grow past two references. */
static bool vrNodeNeedsBlob(const VrRecord* node) {
    for (const VrRecord* r : {node->junction.refs[0], node->junction.refs[1]})
        if (r && vrHasPiecePart(vrType(r)) && !vrIsExtended(r) && r->line.piece.owners[1])
            return true;
    return false;
}

/* Rebuilds a junction's references and deletes it when superfluous.  The pieces it held that
 * survive normalisation (polyline members) drop their pointer to it rather than keep a
 * dangling one: no junction is left at that point of the long record. */
static void vrNormaliseJunction(VrRecord* junction) {
    VrRecord* held[VR_NODE_REFS] = {};
    if (vrRefCount(junction) <= VR_NODE_REFS) /* only such a junction can become superfluous */
        for (int32_t p = 0; p < VR_NODE_REFS; p++)
            held[p] = vrJunctionRef(junction, p);
    vrRebuildJunctionReferences(junction);
    if (!vrSuperfluous(junction)) return;
    for (VrRecord* r : held)
        if (r && vrHasLinePart(vrType(r)) && r->line.polyline) {
            if (r->line.start == junction) r->line.start = nullptr;
            if (r->line.end == junction) r->line.end = nullptr;
        }
    V_Delete_record(junction);
}

void vrNormaliseObject(void) {
    V_Start_iterator(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* blob = V_Next_record()) {
        blob->kind &= VR_KEEP_TYPE_AND_FORM;
        blob->marker = 0;
        vrNormaliseJunction(blob);
    }
    V_End_iterator();

    V_Start_iterator(vrTypeBit(VR_NODE), 0);
    while (VrRecord* node = V_Next_record()) {
        node->kind &= VR_KEEP_TYPE_AND_FORM;
        node->marker = 0;
        if (vrNodeNeedsBlob(node)) V_Node_to_blob(node);
        vrNormaliseJunction(node);
    }
    V_End_iterator();

    V_Start_iterator(vrTypeBit(VR_CROSSOVER), 0);
    while (VrRecord* x = V_Next_record()) {
        x->kind &= VR_KEEP_TYPE_AND_FORM;
        x->marker = 0;
        if (const VrRecord* intvec = x->crossover.intvec)
            for (VrRecord* j : {intvec->line.start, intvec->line.end})
                if (j && vrIsJunction(j)) vrRebuildJunctionReferences(j);
        /* the links follow their nodes to the owners: the owned pieces are deleted below */
        for (VrRecord** link : {&x->crossover.link1, &x->crossover.link2})
            if (*link && vrHasPiecePart(vrType(*link)) && vrIsConsumed(*link) &&
                (*link)->line.piece.owners[0])
                *link = (*link)->line.piece.owners[0];
    }
    V_End_iterator();

    V_Start_iterator(vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC) | vrTypeBit(VR_ARC) |
                         vrTypeBit(VR_CURVE) | vrTypeBit(VR_CIRCLE),
                     0);
    while (VrRecord* piece = V_Next_record()) {
        if (vrIsConsumed(piece) && !piece->line.polyline)
            V_Delete_record(piece);
        else
            vrClearWorkMarks(piece);
    }
    V_End_iterator();

    vrRetypeLongToShort(VR_DESEGVEC, VR_INTVEC);
    vrRetypeLongToShort(VR_DESEGFLATARC, VR_FLATARC);
    vrRetypeLongToShort(VR_DESEGARC, VR_ARC);
    vrRetypeLongToShort(VR_DESEGCIRCLE, VR_CIRCLE);
}
