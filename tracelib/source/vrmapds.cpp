/*
 * vrmapds.cpp - the MAP desegmentation drivers.
 *
 *   VrMapTopoDeseg, VrMapTopoDesegPolyline, VrMapBasic, vrMapSpatialDesegPolyline,
 *   VrMapSpatialDeseg, vrMapSnapWidthBytes.
 *
 * As in CAD mode the topological line pass runs strict, then lenient.  Polylines are grown
 * from the strongest seeds first (curves, then lines, then polylines already made, with lines
 * and curves as candidates before desegvecs and polylines join in), so that a long contour
 * claims its runs before short pieces tie them elsewhere.
 */
#include "vrmapds.h"

#include "vrcadds.h"
#include "vrdeseg.h"
#include "vrfilhol.h"
#include "vrmappoly.h"
#include "vrowners.h"
#include "vrqtree.h"
#include "vrstate.h"

// Runs the MAP line and polyline passes over a database, object by object for the topological ones
// and through a quadtree scope for the spatial ones. The public drivers share one shape: check the
// parameter kind, return on a null database, set a progress flag in the handle, then pass a static
// callback to a helper that runs it. Each returns the handle it was given, so a refused call looks
// the same to the caller as a finished one. VrMapTopoDesegPolyline chains the topological polyline
// work, a normalisation and the spatial polyline work in that order.
static constexpr const char vrMapDsSource[] = "tracelib/source/vrmapds";

/* Candidate masks of the polyline passes (bit n for type n). */
static constexpr uint16_t vrMapLineCurve = 1u << VR_INTVEC | 1u << VR_CURVE;           /* 18 */
// Adds bit 9 to the mask: 18 + 512 = 530. Desegvecs, bit 5, join only in the topological mask, 530
// + 32 = 562.
static constexpr uint16_t vrMapSpatialCandidates = vrMapLineCurve | 1u << VR_POLYLINE; /* 530 */
static constexpr uint16_t vrMapTopoCandidates = vrMapSpatialCandidates | 1u << VR_DESEGVEC;
static constexpr uint16_t vrMapSpatialLineTypes = 1u << VR_INTVEC | 1u << VR_FLATARC; /* 6 */
static_assert(vrMapLineCurve == 18 && vrMapSpatialCandidates == 530 && vrMapTopoCandidates == 562);

static constexpr int32_t vrMapSpatialReach = 100;

static void vrMapDsReport(long line, int32_t level, const char* message) {
    VrReportError(vrMapDsSource, line, level, VR_ERR_INTERNAL, message, nullptr, 0);
}

/* 1 when the parameters are of the MAP kind; otherwise the fatal report (a hook that returns
 * leaves the database untouched). */
static bool vrMapDsKind(const vrRecogParam* param, long line, const char* message) {
    // A null param counts as the wrong kind and takes the same fatal report.
    if (param && param->kind == VR_KIND_MAP) return true;
    vrMapDsReport(line, VR_LEVEL_FATAL, message);
    return false;
}

static bool vrMapDsObjectKind(const vrRecogParam* param) {
    return vrMapDsKind(param, __LINE__,
                       "VR - VrMapTopoDesegObject: Recognition parameter structure not of MAP "
                       "type");
}

// Turns the parameter's widths into a byte list closed by VR_SNAP_END. Copying stops at the
// parameter's own end mark or at either array limit, whichever comes first, and both limits are
// tested before widths[n] is read. A width of VR_SNAP_END or more is lowered to VR_SNAP_END - 1,
// or it would end the list early.
void vrMapSnapWidthBytes(const vrRecogParam* param, uint8_t out[VR_SNAP_WIDTHS + 1]) {
    int32_t n = 0;
    for (; n < VR_SNAP_WIDTHS && n < VR_WIDTH_COUNT && param->widths[n] != VR_WIDTH_END; n++)
        out[n] = static_cast<uint8_t>(param->widths[n] < VR_SNAP_END ? param->widths[n]
                                                                     : VR_SNAP_END - 1);
    // n is at most VR_SNAP_WIDTHS here, which is why out has one entry more than that.
    out[n] = VR_SNAP_END;
}

static void vrMapSetSnapWidths(const vrRecogParam* param) {
    uint8_t bytes[VR_SNAP_WIDTHS + 1];
    vrMapSnapWidthBytes(param, bytes);
    vrSetSnapWidths(bytes);
}

static void vrMapTopoDesegObject(VrRecord* object, const vrRecogParam* param) {
    // Returning before vrEnterObject leaves no scope open, so there is nothing to undo.
    if (!vrMapDsObjectKind(param)) return;
    VrDatabaseScope scope;
    vrEnterObject(object, &scope);
    vrSetDesegFitLimit(VR_DESEG_FIT_ONE_PIXEL);
    vrDesegVectors(VR_INTVEC, 1u << VR_INTVEC, 0, 10, 3, 1);
    vrSetDesegFitLimit(VR_DESEG_FIT_ONE_PIXEL);
    vrDesegVectors(VR_INTVEC, 1u << VR_INTVEC, 0, 2, 1, 1);
    V_Clear_work_bits(1u << VR_INTVEC);
    Merge_adjacent_blobs();
    vrCleanOwners();
    vrLeaveDatabase(nullptr, &scope);
}

VrDatabaseHandle* VrMapTopoDeseg(VrDatabaseHandle* db, const vrRecogParam* param) {
    if (!vrMapDsKind(param, __LINE__,
                     "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type"))
        return db;
    if (!db) return db;
    // A repeated call is only warned about; the passes still run again.
    if (db->mapTopoDone)
        vrMapDsReport(__LINE__, VR_LEVEL_WARNING,
                      "VR - VrMapTopoDeseg: DesegVec set when DesegVec already done");
    db->mapTopoDone = 1;
    vrDesegEachObject(db, vrMapTopoDesegObject, param);
    return db;
}

static void vrMapBasicObject(VrRecord* object, const vrRecogParam* param) {
    if (!vrMapDsObjectKind(param)) return;
    // Each entry pairs a seed type with its candidate mask, and the entries run in order. Curves
    // and intvecs seed twice: first with mask 18, then with 562, once polylines have had their
    // turn as seeds.
    static constexpr VrPolylinePass passes[] = {
        {VR_CURVE, vrMapLineCurve},         {VR_INTVEC, vrMapLineCurve},
        {VR_POLYLINE, vrMapTopoCandidates}, {VR_CURVE, vrMapTopoCandidates},
        {VR_DESEGVEC, vrMapTopoCandidates}, {VR_INTVEC, vrMapTopoCandidates},
    };
    VrDatabaseScope scope;
    vrEnterObject(object, &scope);
    vrMapSetSnapWidths(param);
    // Comes before the passes so that they start with stubs removed, rungs collapsed and the arms
    // of four-way blobs paired where a pairing was found.
    vrSimplifyJunctions(vrMapLineCurve, VR_ANGLE_30, VR_ANGLE_20);
    for (const VrPolylinePass& pass : passes)
        vrMapDesegPolylines(0, 3, VR_ANGLE_30, VR_ANGLE_20, &pass);
    V_Clear_work_bits(1u << VR_INTVEC | 1u << VR_CURVE | 1u << VR_DESEGVEC);
    vrLeaveDatabase(nullptr, &scope);
}

VrDatabaseHandle* VrMapBasic(VrDatabaseHandle* db, const vrRecogParam* param) {
    if (!vrMapDsKind(param, __LINE__, "VR - VrMapBasic: vrRecogParam structure not of MAP type"))
        return db;
    if (!db) return db;
    if (db->mapPolylineTopoDone)
        vrMapDsReport(__LINE__, VR_LEVEL_WARNING,
                      "VR - VrMapTopoDesegPolyline: Attempting to deseg polylines when already "
                      "done");
    db->mapPolylineTopoDone = 1;
    vrDesegEachObject(db, vrMapBasicObject, param);
    return db;
}

// Runs inside the scope that vrDesegSpatialScope sets up, so it enters and leaves no object
// itself. The kind of param was already checked by the driver.
static void vrMapSpatialPolylinePasses(const vrRecogParam* param) {
    vrMapSetSnapWidths(param);
    static constexpr VrPolylinePass passes[] = {{VR_POLYLINE, vrMapSpatialCandidates},
                                                {VR_CURVE, vrMapSpatialCandidates},
                                                {VR_INTVEC, vrMapSpatialCandidates}};
    for (const VrPolylinePass& pass : passes)
        vrMapDesegPolylines(10, 50, VR_ANGLE_100, VR_ANGLE_20, &pass);
}

VrDatabaseHandle* vrMapSpatialDesegPolyline(VrDatabaseHandle* db, const vrRecogParam* param) {
    if (!vrMapDsKind(param, __LINE__,
                     "VR - vrMapSpatialDesegPolyline: vrRecogParam structure not of MAP type"))
        return db;
    if (!db) return db;
    db->mapPolylineSpatialDone = 1;
    // The type mask equals vrMapSpatialCandidates (2 + 16 + 512 = 530), so it names each type the
    // passes use as seed or candidate; change the two together.
    vrDesegSpatialScope(db, vrBuildMapQuadTree,
                        1u << VR_INTVEC | 1u << VR_CURVE | 1u << VR_POLYLINE,
                        vrMapSpatialPolylinePasses, param);
    return db;
}

VrDatabaseHandle* VrMapTopoDesegPolyline(VrDatabaseHandle* db, const vrRecogParam* param) {
    if (!vrMapDsKind(param, __LINE__,
                     "VR - VrMapTopoDeseg: Recognition parameter structure not of MAP type"))
        return db;
    if (!db) return db;
    db->mapPolylineTopoStarted = 1;
    // VrMapBasic sets mapPolylineTopoDone itself and warns if it was already set, so calling it
    // before this driver brings that warning.
    VrMapBasic(db, param);
    vrNormaliseDatabase(db);
    vrMapSpatialDesegPolyline(db, param);
    return db;
}

// The parameters go unused: this pass works with constants alone, but the callback must keep the
// signature the scope helper expects.
static void vrMapSpatialLinePasses(const vrRecogParam*) {
    // The topological passes set VR_DESEG_FIT_ONE_PIXEL, so the limit is set anew here rather than
    // left at whatever an earlier pass chose.
    vrSetDesegFitLimit(0);
    vrDesegVectors(VR_INTVEC, vrMapSpatialLineTypes, vrMapSpatialReach, 100, 10, 0);
}

VrDatabaseHandle* VrMapSpatialDeseg(VrDatabaseHandle* db, const vrRecogParam* param) {
    if (!vrMapDsKind(param, __LINE__,
                     "VR - VrMapSpatialDeseg: Recognition parameter structure not of MAP type"))
        return db;
    if (!db) return db;
    db->mapSpatialDone = 1;
    vrDesegSpatialScope(db, vrBuildMapQuadTree, 1u << VR_INTVEC, vrMapSpatialLinePasses, param);
    return db;
}
