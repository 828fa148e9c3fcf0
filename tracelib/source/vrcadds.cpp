/*
 * vrcadds.cpp - the CAD desegmentation drivers.
 *
 *   VrCadTopoDeseg, VrCadTopoDesegObject, VrCadSpatialDeseg.
 *
 * The topological passes run twice per object: a strict first pass (long chains from long
 * seeds) claims the obvious lines before a lenient second one takes what is left.  The spatial
 * pass then joins lines and arcs broken by gaps up to alignTolerance, across objects.
 */
#include "vrcadds.h"

#include "vrdesarc.h"
#include "vrdeseg.h"
#include "vrfilhol.h"
#include "vrowners.h"
#include "vrqtree.h"
#include "vrstate.h"

static constexpr const char vrCadDsSource[] = "tracelib/source/vrcadds";

static constexpr uint16_t vrCadPieceTypes = 1u << VR_INTVEC | 1u << VR_FLATARC; /* 6 */
static constexpr uint16_t vrCadPassTypes = vrCadPieceTypes | 1u << VR_ARC;

/* Level 3 is logged and the driver goes on; level 6 ends the conversion through the hook. */
static void vrCadDsReport(long line, int32_t level, const char* message) {
    VrReportError(vrCadDsSource, line, level, VR_ERR_INTERNAL, message, nullptr, 0);
}

/* 1 when the parameters are of the CAD kind; otherwise the fatal report (a hook that returns
 * leaves the database untouched). */
static bool vrCadDsKind(const vrRecogParam* param, long line, const char* message) {
    if (param && param->kind == VR_KIND_CAD) return true;
    vrCadDsReport(line, VR_LEVEL_FATAL, message);
    return false;
}

/* With only arcs asked for, the desegvecs made meanwhile go and their pieces come back. */
static void vrCadDsDropDesegvecs(void) {
    V_Start_iterator(vrCadPieceTypes, 0);
    while (VrRecord* r = V_Next_record()) {
        if (!vrIsConsumed(r)) continue;
        VrRecord** owners = r->line.piece.owners;
        int32_t kept = 0;
        for (int32_t i = 0; i < VR_OWNER_SLOTS; i++)
            if (owners[i] && vrType(owners[i]) != VR_DESEGVEC) owners[kept++] = owners[i];
        for (int32_t i = kept; i < VR_OWNER_SLOTS; i++)
            owners[i] = nullptr;
        /* A piece without an owner left must be seen again, or it would vanish. */
        if (kept > 0)
            r->kind &= static_cast<uint16_t>(~VR_KIND_CONSUMED);
        else if (!r->line.polyline)
            r->kind &= static_cast<uint16_t>(~VR_KIND_CONSUMED_MARKS);
    }
    V_Start_iterator(vrTypeBit(VR_DESEGVEC), 0);
    while (VrRecord* r = V_Next_record())
        V_Delete_record(r);
}

/* One round of the topological passes with the given ratios. */
static void vrCadDsTopoRound(const vrRecogParam* param, int32_t chainRatio, int32_t seedRatio) {
    vrSetDesegFitLimit(VR_DESEG_FIT_ONE_PIXEL);
    if (param->DesegVec) vrDesegVectors(VR_INTVEC, vrCadPieceTypes, 0, chainRatio, seedRatio, 0);
    if (param->DesegArc) {
        vrDesegArcs(VR_ARC, vrCadPassTypes, 0, chainRatio, seedRatio);
        vrDesegArcs(VR_FLATARC, vrCadPassTypes, 0, chainRatio, seedRatio);
    }
}

void VrCadTopoDesegObject(VrRecord* object, const vrRecogParam* param) {
    if (!vrCadDsKind(param, __LINE__,
                     "VR - VrCadTopoDesegObject: Recognition parameter structure not of CAD type"))
        return;
    if (!param->DesegVec && !param->DesegArc)
        vrCadDsReport(__LINE__, VR_LEVEL_WARNING,
                      "VR - VrCadTopoDesegObject: Neither DesegVec nor DesegArc set in "
                      "recognition parameter structure");
    VrDatabaseScope scope;
    vrEnterObject(object, &scope);
    vrCadDsTopoRound(param, 10, 3);
    vrCadDsTopoRound(param, 2, 1);
    /* with no gaps to bridge later, the halves of lines crossed once join here */
    if (param->DesegVec && param->alignTolerance == 0) vrDesegCrossedPairs(vrCadPieceTypes);
    if (param->DesegArc && !param->DesegVec) vrCadDsDropDesegvecs();
    V_Clear_work_bits(vrCadPassTypes);
    Merge_adjacent_blobs();
    vrCleanOwners();
    vrLeaveDatabase(nullptr, &scope);
}

void vrDesegEachObject(VrDatabaseHandle* db, VrDesegObjectFunc perObject,
                       const vrRecogParam* param) {
    VrDatabaseScope scope;
    vrEnterDatabase(db, &scope);
    for (VrRecord* object = db->objects; object;) {
        VrRecord* next = object->next; /* the isolated scope gives the links back */
        perObject(object, param);
        object = next;
    }
    vrLeaveDatabase(db, &scope);
}

void vrDesegSpatialScope(VrDatabaseHandle* db, VrQuadTreeBuilder build, uint16_t passTypes,
                         VrDesegPassesFunc passes, const vrRecogParam* param) {
    vrNormaliseDatabase(db);
    VrDatabaseScope scope;
    vrEnterDatabase(db, &scope);
    VrRecord* front = V_Create_object();
    V_Set_current_object(front);
    QuadTree* tree = build(db->xmin, db->ymin, db->xmax, db->ymax);
    vrSetCurrentQuadTree(tree);
    passes(param);
    V_Clear_work_bits(passTypes);
    vrSetCurrentQuadTree(nullptr);
    QT_Free(tree);
    vrLeaveDatabase(db, &scope);
    if (vrVrObjectEmpty(front)) vrPopFirstObject(db);
}

VrDatabaseHandle* VrCadTopoDeseg(VrDatabaseHandle* db, const vrRecogParam* param) {
    if (!vrCadDsKind(param, __LINE__,
                     "VR - VrCadTopoDeseg: Recognition parameter structure not of CAD type"))
        return db;
    if (!db) return db;
    if (!param->DesegVec && !db->cadTopoVectorsDone && param->DesegArc)
        vrCadDsReport(__LINE__, VR_LEVEL_WARNING,
                      "VR - VrCadTopoDeseg: Attempting to deseg arcs without desegmenting vectors");
    if (!param->DesegVec && !param->DesegArc)
        vrCadDsReport(__LINE__, VR_LEVEL_WARNING,
                      "VR - VrCadTopoDeseg: Neither DesegVec set nor DesegArc set");
    if (param->DesegVec && db->cadTopoVectorsDone)
        vrCadDsReport(__LINE__, VR_LEVEL_WARNING,
                      "VR - VrCadTopoDeseg: DesegVec set when DesegVec already done");
    if (param->DesegArc && db->cadTopoArcsDone)
        vrCadDsReport(__LINE__, VR_LEVEL_WARNING,
                      "VR - VrCadTopoDeseg: DesegArc set when DesegArc already done");
    if (param->DesegVec) db->cadTopoVectorsDone = 1;
    if (param->DesegArc) db->cadTopoArcsDone = 1;
    vrDesegEachObject(db, VrCadTopoDesegObject, param);
    return db;
}

static void vrCadSpatialPasses(const vrRecogParam* param) {
    vrSetDesegFitLimit(VR_DESEG_FIT_ONE_PIXEL);
    int32_t reach = param->alignTolerance;
    /* Seeds of ratio 3, as in the first topological round: the short dashes of a hidden line
     * have no piece of ratio 5, while the chain ratio of 20 still keeps specks apart. */
    if (param->DesegVec) vrDesegVectors(VR_INTVEC, vrCadPieceTypes, reach, 20, 3, 0);
    if (param->DesegArc) {
        vrDesegArcs(VR_ARC, vrCadPassTypes, reach, 20, 5);
        vrDesegArcs(VR_FLATARC, vrCadPassTypes, reach, 20, 5);
        if (reach > 0) vrSpatialArcSeeds(reach);
    }
    /* The halves of lines crossed once join after the gaps are bridged: owned earlier, they
     * would be hidden from the spatial pass, which takes pieces only. */
    if (param->DesegVec && reach > 0) {
        vrDesegCrossedPairs(vrCadPieceTypes);
        vrDesegSpeckedPairs(vrCadPieceTypes, reach);
    }
}

VrDatabaseHandle* VrCadSpatialDeseg(VrDatabaseHandle* db, const vrRecogParam* param) {
    if (!vrCadDsKind(param, __LINE__,
                     "VR - VrCadSpatialDeseg: Recognition parameter structure not of CAD type"))
        return db;
    if (!db) return db;
    if (!param->DesegVec && !param->DesegArc)
        vrCadDsReport(__LINE__, VR_LEVEL_WARNING,
                      "VR - VrCadSpatialDeseg: Neither DesegVec nor DesegArc set");
    if (param->DesegVec && db->cadSpatialVectorsDone)
        vrCadDsReport(__LINE__, VR_LEVEL_WARNING,
                      "VR - VrCadSpatialDeseg: DesegVec set and DesegVec already done");
    if (param->DesegArc && db->cadSpatialArcsDone)
        vrCadDsReport(__LINE__, VR_LEVEL_WARNING,
                      "VR - VrCadSpatialDeseg: DesegArc set and DesegArc already done");
    if (param->DesegVec) db->cadSpatialVectorsDone = 1;
    if (param->DesegArc) db->cadSpatialArcsDone = 1;

    vrDesegSpatialScope(db, vrBuildCadQuadTree, vrCadPassTypes, vrCadSpatialPasses, param);
    return db;
}
