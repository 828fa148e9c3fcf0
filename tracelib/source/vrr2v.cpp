/*
 * vrr2v.cpp - the CAD and MAP conversion drivers.
 *
 *   vrCadR2vPicture, vrMapR2v, vrCadR2v, vrCadR2vObjectSet, vrMapR2vObjectSet, vrFreePending.
 *
 * The two drivers are twins: they differ in the vectoriser each object goes through, in the
 * marks they set on their databases, and in the ready frame that only the CAD object-set
 * conversion takes.  The pending slots are kept current at every step, so that whatever ends a
 * run part-way, the conversion entry frees exactly what was under construction.
 */
#include "vrr2v.h"

#include "vrcadvtr.h"
#include "vrfatal.h"
#include "vrframe.h"
#include "vrjuncwork.h"
#include "vrmapvtr.h"
#include "vrqtree.h"
#include "vrstate.h"
#include "vrtrace.h"

static constexpr const char vrCadR2vSource[] = "tracelib/source/vrcadr2v";
static constexpr const char vrMapR2vSource[] = "tracelib/source/vrmapr2v";

namespace {

/* What sets the twins apart. */
struct VrDriverMode {
    const char* source;
    long pairLine; /* the line the pair's memory report names */
    const char* pairMessage;
    VrRecord* (*vectorizer)(VrTrace* trace, const vrRecogParam* param);
    uint8_t kind;
};

const VrDriverMode vrCadMode = {vrCadR2vSource, 525, "vrCadR2v - Insuffient memory",
                                vrCadVectorizer, VR_DATABASE_CAD};
const VrDriverMode vrMapMode = {vrMapR2vSource, 425, "vrMapR2v - Insuffient memory",
                                vrMapVectorizer, VR_DATABASE_MAP};

VrDriverState& vrDriver() {
    return vrState.driver;
}

double vrSetArea(const VrGrabSet* set) {
    double area = 0;
    if (set)
        for (const VrGrabbedObject* o = set->objects; o; o = o->next)
            area += o->pixelCount;
    return area;
}

/* The stage chain from the distance map on, into the database's chain. */
void vrConvertFrame(VrFrame* frame, const vrRecogParam* param, const VrDriverMode& mode,
                    VrDatabaseHandle* handle) {
    VrTrace* trace =
        VrAnalyzer(VrTracer(VrThinning(vrConnect(vrDistTransformAndCentre(frame)))), param);
    if (VrRecord* object = mode.vectorizer(trace, param)) vrPushObject(object, handle);
}

VrDatabaseHandle* vrConvertSet(VrGrabSet* set, const vrRecogParam* param,
                               VrDriverProgressFunc progress, const VrDriverMode& mode) {
    VrDriverState& d = vrDriver();
    VrDatabaseHandle* handle = vrCreateVrDatabaseHandle();
    d.vrPendingDatabase = handle;
    handle->kind = mode.kind;
    (mode.kind == VR_DATABASE_CAD ? handle->cadDatabase : handle->mapDatabase) = 1;
    if (!set) {
        d.vrPendingDatabase = nullptr;
        return handle;
    }
    handle->xmin = set->xmin;
    handle->ymin = set->ymin;
    handle->xmax = set->xmax;
    handle->ymax = set->ymax;
    handle->setAside = set->second;
    set->second = nullptr;
    handle->specks = set->specks;
    handle->speckCount = set->speckCount;
    set->specks = nullptr;
    set->speckCount = 0;

    if (mode.kind == VR_DATABASE_CAD && set->readyFrame) {
        /* the cleaning library's single object: listed as well, it would be converted twice */
        if (set->objects)
            Err_Rtn("vrCadR2v - ready frame beside an object list", VR_INTERNAL_GENERAL);
        VrFrame* frame = set->readyFrame;
        set->readyFrame = nullptr;
        vrConvertFrame(frame, param, mode, handle);
    }
    for (VrGrabbedObject* o = set->objects; o;) {
        VrGrabbedObject* next = o->next;
        set->objects = next;
        if (progress) d.convertedArea += o->pixelCount;
        d.vrPendingObjects = next;
        VrFrame* frame = VrFrameCreator(o);
        VrFreeObject(o);
        vrConvertFrame(frame, param, mode, handle);
        if (progress) progress(d.convertedArea, d.totalArea);
        o = next;
    }
    d.vrPendingObjects = nullptr;
    ZEL_freeOGMM(set);
    d.vrPendingDatabase = nullptr;
    return handle;
}

VrDatabasePair* vrConvertSearched(VrGrabSet* set, const vrRecogParam* param,
                                  VrDriverProgressFunc progress, const VrDriverMode& mode) {
    VrDriverState& d = vrDriver();
    VrSearchResult* sets = VrObjectSearch(set, param);
    if (!sets) return nullptr;
    if (progress) {
        d.totalArea = vrSetArea(sets->large) + vrSetArea(sets->small);
        d.convertedArea = 0;
    }
    auto* pair = static_cast<VrDatabasePair*>(ZEL_heapCallocOGMM(1, sizeof(VrDatabasePair)));
    if (!pair) vrFatalReport(mode.source, mode.pairLine, VR_ERR_MEMORY, mode.pairMessage);
    d.vrPendingResult = pair;
    d.vrPendingObjects = sets->large ? sets->large->objects : nullptr;
    pair->first = vrConvertSet(sets->large, param, progress, mode);
    d.vrPendingObjects = sets->small ? sets->small->objects : nullptr;
    pair->second = vrConvertSet(sets->small, param, progress, mode);
    ZEL_freeOGMM(sets);
    return pair;
}

VrDatabasePair* vrConvertPicture(TPicture* picture, const vrRecogParam* param,
                                 VrDriverProgressFunc progress, const VrDriverMode& mode) {
    VrDriverState& d = vrDriver();
    d.vrPendingObjects = nullptr;
    d.vrPendingDatabase = nullptr;
    d.vrPendingResult = nullptr;
    VrGrabSet* set = VrObjectGrabberFromPicture(picture);
    if (!set) return nullptr;
    d.vrPendingObjects = set->objects;
    return vrConvertSearched(set, param, progress, mode);
}

} // namespace

VrDatabasePair* vrCadR2vPicture(TPicture* picture, const vrRecogParam* param,
                                VrDriverProgressFunc progress) {
    return vrConvertPicture(picture, param, progress, vrCadMode);
}

VrDatabasePair* vrMapR2v(TPicture* picture, const vrRecogParam* param,
                         VrDriverProgressFunc progress) {
    return vrConvertPicture(picture, param, progress, vrMapMode);
}

VrDatabasePair* vrCadR2v(VrGrabSet* set, const vrRecogParam* param, VrDriverProgressFunc progress) {
    VrDriverState& d = vrDriver();
    d.vrPendingObjects = nullptr;
    d.vrPendingDatabase = nullptr;
    d.vrPendingResult = nullptr;
    if (!set) return nullptr;
    return vrConvertSearched(set, param, progress, vrCadMode);
}

VrDatabaseHandle* vrCadR2vObjectSet(VrGrabSet* set, const vrRecogParam* param,
                                    VrDriverProgressFunc progress) {
    return vrConvertSet(set, param, progress, vrCadMode);
}

VrDatabaseHandle* vrMapR2vObjectSet(VrGrabSet* set, const vrRecogParam* param,
                                    VrDriverProgressFunc progress) {
    return vrConvertSet(set, param, progress, vrMapMode);
}

void vrFreePending(int32_t map) {
    VrDriverState& d = vrDriver();
    VrGrabbedObject* objects = d.vrPendingObjects;
    VrDatabaseHandle* database = d.vrPendingDatabase;
    VrDatabasePair* pair = d.vrPendingResult;
    d.vrPendingObjects = nullptr;
    d.vrPendingDatabase = nullptr;
    d.vrPendingResult = nullptr;
    /* A conversion that ended inside an object's scope left that object cut out of its chain
     * and the neighbours named: it goes back between them, or the objects of the chain that
     * only it led to would never be freed. */
    VrDatabaseState& db = vrState.db;
    VrRecord* isolated = db.root.next;
    if (isolated && (db.isolatedPrev || db.isolatedNext) &&
        (!db.isolatedPrev || db.isolatedPrev->next == isolated) &&
        (!db.isolatedNext || db.isolatedNext->prev == isolated)) {
        isolated->prev = db.isolatedPrev;
        isolated->next = db.isolatedNext;
    }
    db.isolatedPrev = nullptr;
    db.isolatedNext = nullptr;
    /* one that ended inside a spatial pass its quadtree (QT_Free closes a read of it), and
     * one that ended while a junction was worked on the junctions made for it */
    QT_Free(vrGetCurrentQuadTree());
    vr_free_new_junctions();
    VrFreeObjectList(objects);
    if (map) {
        vrFreeMapDatabase(database);
        vrFreeMapDatabasePair(pair);
    } else {
        vrFreeVrDatabaseHandle(database);
        vrFreeVrDatabasePair(pair);
    }
}
