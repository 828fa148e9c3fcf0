/*
 * rastmap.cpp - the conversion front end.
 *
 *   rastSetVectorizeProgress, rastGetVectorizeProgress, rastCadVectorize,
 *   rastCadVectorizeObjects, rastCadEnumerate, rastSnapPoint, rastSnapVectorize,
 *   rastMapResetState.
 *
 * A conversion runs under two recovery paths.  A report at the hook level unwinds by
 * exception: the front end's hook throws, the body catches, frees what the pending slots name
 * and answers 27 for out of memory, else 24.  A signal cannot throw: its handler jumps
 * (siglongjmp) back to the point the entry armed with sigsetjmp, and the same clean-up runs.
 * Between that point and the output function no frame holds anything with a destructor, so the
 * jump skips nothing that matters.  The previous hook and signal dispositions are saved on
 * entry and restored on every way out, so a host's own handlers survive a conversion.
 *
 * The raster snap runs the same conversion reduced (no progress, no arrow heads, lines up to 32
 * pixels wide, no post-pass) under the same recovery, and hands the extended main database to
 * its finders instead of an output function; its edge mode looks at the pixels alone.
 */
#include "rastmap.h"

#include <algorithm>
#include <cfloat>
#include <csetjmp>
#include <csignal>
#include <climits>
#include <cmath>
#include <new>

#include "geom.h"
#include "r2vsnap.h"
#include "rast.h"
#include "tpicture.h"
#include "vrcadvtr.h"
#include "vrblob.h"
#include "vrcadds.h"
#include "vrdbutil.h"
#include "vrstate.h"

static constexpr const char rastMapSource[] = "vecforge/source/rastmap";

namespace {

constexpr int kSignals[] = {SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

constexpr int32_t kMaxSide = 65535;  /* pixel-form coordinates are 16-bit */
constexpr int32_t kDriverShare = 90; /* percent the driver phase covers */

/* The front end's process-wide state. */
struct RastMapState {
    rastVectorizeProgressFunc progress;
    int32_t lastCadPercent; /* last percent the CAD relay reported */
    int32_t lastMapPercent; /* the same for the MAP entry */
    sigjmp_buf signalJump;  /* the CAD entries' signal recovery point */
    volatile sig_atomic_t armed;
    struct sigaction previous[kSignalCount];
    vrRecogParam* param; /* the running conversion's parameters */
    int32_t running;     /* a conversion is under way: a nested one is refused */
};

RastMapState rastLoadedState() {
    RastMapState s{};
    s.lastCadPercent = INT32_MAX;
    s.lastMapPercent = INT32_MAX;
    return s;
}

RastMapState rastState = rastLoadedState();

/* What a CAD conversion is asked to do. */
struct RastCadRequest {
    TPicture* picture; /* or the object set */
    VrGrabSet* objects;
    int32_t dpi;
    double orthoTolerance;
    int32_t orthoUseWidth;
    double gridTolerance;
    int32_t gridUseWidth;
    int32_t composedSegments;
    int32_t promoteAlignments;
    reditVectorFunc output;
    GeoPolyline* rectifyInfo;
    int32_t arrowheads;
    int32_t estimateSpacing;
    int32_t dashedLines;
    int32_t alignTolerance;
    rastSnapDispatchFunc snapDispatch; /* set: the snap's reduced conversion */
    RastSnapQuery* snapQuery;
};

void rastReport(int32_t percent) {
    if (rastState.progress) rastState.progress(percent);
}

/* Driver progress to percent: 0 to 90, only when it changed. */
void rastCadProgressRelay(double converted, double total) {
    if (total == 0 || !rastState.progress) return;
    int32_t percent = static_cast<int32_t>(converted * kDriverShare / total);
    if (percent == rastState.lastCadPercent) return;
    rastState.lastCadPercent = percent;
    rastState.progress(percent);
}

[[noreturn]] void rastErrorJump(int32_t level, const char*, const void*, int32_t) {
    throw VrFailure{level, vrState.report.lastErrorCode};
}

void rastSignalJump(int signal) {
    if (rastState.armed) siglongjmp(rastState.signalJump, 1);
    /* no conversion to go back to: the signal gets its default handling */
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void rastInstallSignals() {
    struct sigaction jump {};
    jump.sa_handler = rastSignalJump;
    sigemptyset(&jump.sa_mask);
    for (int i = 0; i < kSignalCount; i++)
        sigaction(kSignals[i], &jump, &rastState.previous[i]);
}

void rastRestoreSignals() {
    for (int i = 0; i < kSignalCount; i++)
        sigaction(kSignals[i], &rastState.previous[i], nullptr);
}

[[noreturn]] void rastRefuse(int32_t code, const char* message) {
    VrReportError(rastMapSource, __LINE__, VR_LEVEL_FATAL, code, message, nullptr, 0);
    throw VrFailure{VR_LEVEL_FATAL, code}; /* the hook throws first; this keeps it so */
}

/* The refusals before anything is built. */
void rastCheckRequest(const RastCadRequest& r) {
    if (!std::isfinite(r.orthoTolerance) || !std::isfinite(r.gridTolerance))
        rastRefuse(VR_ERR_INTERNAL, "rastCadVectorize - tolerance not a number");
    if (r.objects) {
        if (r.dpi < 1 || r.dpi > kMaxSide)
            rastRefuse(VR_ERR_INTERNAL, "rastCadVectorizeObjects - dpi out of range");
        return;
    }
    if (!r.picture || r.picture->magic != TPICTURE_MAGIC)
        rastRefuse(VR_ERR_RASTER, "rastCadVectorize - not a picture");
    if (r.picture->rows > static_cast<uint32_t>(kMaxSide) ||
        r.picture->columns > static_cast<uint32_t>(kMaxSide))
        rastRefuse(VR_ERR_RASTER, "rastCadVectorize - picture wider or taller than 65535 pixels");
}

uint16_t rastClamp16(double v) {
    if (!(v > 0)) return 0;
    return v >= kMaxSide ? static_cast<uint16_t>(kMaxSide) : static_cast<uint16_t>(v);
}

vrRecogParam* rastCadParameters(const RastCadRequest& r) {
    vrRecogParam* p = vrCreateVrRecogParam(VR_KIND_CAD);
    if (!p) throw VrFailure{VR_LEVEL_FATAL, VR_ERR_MEMORY}; /* a hook that returned */
    p->dpi = r.picture ? rastClamp16(rastGetImageRowDPI(r.picture)) : static_cast<uint16_t>(r.dpi);
    p->noiseMin = 0;
    p->noiseMax = 4;
    p->smallMin = 0;
    p->smallMax = 0;
    p->maxLineWidth = r.snapDispatch ? 32 : 64;
    p->alignTolerance = rastClamp16(r.alignTolerance);
    p->blobAttributes = r.snapDispatch ? 0 : r.arrowheads;
    vr_set_tolerance(VR_TOLERANCE_PIXEL);
    return p;
}

/* Coordinates of a record in 1/1024 pixel, whichever form it is in. */
int32_t rastExt(const VrRecord* r, int32_t v) {
    return vrIsExtended(r) ? v : v * VR_EXT_ONE;
}

int32_t rastLineCode(const VrRecord* r, int32_t primitive, bool hatch) {
    return primitive + (r->style ? RAST_VECTOR_STYLED : 0) +
           (hatch && r->flag ? RAST_VECTOR_HATCH : 0);
}

void rastEmitLine(const VrRecord* r, reditVectorFunc output) {
    VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
    RastVectorLine v{rastExt(r, s.x), rastExt(r, s.y), rastExt(r, e.x), rastExt(r, e.y),
                     vrWidthToExtended(r->width)};
    output(rastLineCode(r, RAST_VECTOR_LINE, true), &v);
}

void rastEmitArc(const VrRecord* r, reditVectorFunc output) {
    VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
    const VrPiecePart& p = r->line.piece;
    RastVectorArc v{
        rastExt(r, p.cx), rastExt(r, p.cy), rastExt(r, p.radius), rastExt(r, s.x),
        rastExt(r, s.y),  rastExt(r, e.x),  rastExt(r, e.y),      vrWidthToExtended(r->width)};
    output(rastLineCode(r, RAST_VECTOR_ARC, false), &v);
}

void rastEmitCircle(const VrRecord* r, reditVectorFunc output) {
    const VrPiecePart& p = r->line.piece;
    RastVectorCircle v{rastExt(r, p.cx), rastExt(r, p.cy), rastExt(r, p.radius),
                       vrWidthToExtended(r->width)};
    output(rastLineCode(r, RAST_VECTOR_CIRCLE, false), &v);
}

/* Every three-vertex polygon of a blob is a filled arrowhead; its vertices are pixels. */
void rastEmitTriangles(const VrRecord* blob, reditVectorFunc output) {
    for (const VrBlobAttr* a = blob->junction.attrs; a; a = a->next) {
        if (a->attrClass != VR_ATTR_POLYGON || a->count != 3) continue;
        const uint16_t* v = vrAttrValues(a);
        RastVectorTriangle t{v[0] * VR_EXT_ONE, v[1] * VR_EXT_ONE, v[2] * VR_EXT_ONE,
                             v[3] * VR_EXT_ONE, v[4] * VR_EXT_ONE, v[5] * VR_EXT_ONE};
        output(RAST_VECTOR_TRIANGLE, &t);
    }
}

void rastEmitGroup(uint16_t mask, void (*emit)(const VrRecord*, reditVectorFunc),
                   reditVectorFunc output) {
    V_Start_iterator(mask, 0);
    while (VrRecord* r = V_Next_record())
        if (r->style != 255) emit(r, output);
    V_End_iterator();
}

/* The enumeration of the main database, with its chain current. */
void rastEnumerate(reditVectorFunc output) {
    if (!output) return;
    rastEmitGroup(vrTypeBit(VR_INTVEC) | vrTypeBit(VR_DESEGVEC), rastEmitLine, output);
    rastEmitGroup(vrTypeBit(VR_ARC) | vrTypeBit(VR_DESEGARC), rastEmitArc, output);
    rastEmitGroup(vrTypeBit(VR_CIRCLE) | vrTypeBit(VR_DESEGCIRCLE), rastEmitCircle, output);
    V_Start_iterator(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* blob = V_Next_record())
        rastEmitTriangles(blob, output);
    V_End_iterator();
}

/* Steps 6.1 to 6.8 on a main database with at least one object. */
void rastCadStages(VrDatabaseHandle* db, const vrRecogParam* param, const RastCadRequest& r) {
    vrShortLoopPass(db);
    rastReport(91);
    VrCadTopoDeseg(db, param);
    rastReport(93);
    VrDatabaseScope scope;
    vrEnterDatabase(db, &scope);
    VrPromoteCornerFlatArcs();
    vrLeaveDatabase(db, &scope);
    db->flatArcsDone = 1;
    rastReport(94);
    if (param->blobAttributes && !db->arrowHeadsDone) {
        vrEnterDatabase(db, &scope);
        VrFindArrowHeads();
        vrLeaveDatabase(db, &scope);
        db->arrowHeadsDone = 1;
    }
    rastReport(95);
    VrCadSpatialDeseg(db, param);
    rastReport(97);
    rastCadPostPass(db, r.orthoTolerance, r.orthoUseWidth, r.gridTolerance, r.gridUseWidth,
                    r.composedSegments, r.promoteAlignments, 1, r.rectifyInfo, r.estimateSpacing,
                    r.dashedLines);
    rastReport(99);
    rastCadEnumerate(db, r.output);
    rastReport(100);
}

/* The snap's stages: those of the conversion without progress, arrow heads and post-pass, then
 * junction processing into the extended form and the finders. */
void rastSnapStages(VrDatabaseHandle* db, const vrRecogParam* param, const RastCadRequest& r) {
    vrShortLoopPass(db);
    VrCadTopoDeseg(db, param);
    VrDatabaseScope scope;
    vrEnterDatabase(db, &scope);
    VrPromoteCornerFlatArcs();
    vrLeaveDatabase(db, &scope);
    db->flatArcsDone = 1;
    VrCadSpatialDeseg(db, param);
    vrEnterDatabase(db, &scope);
    VrProcessJunctions(db);
    r.snapDispatch(r.snapQuery);
    vrLeaveDatabase(db, &scope);
}

/* Steps 4 to 8; the parameters are the caller's to free.  The pair stays named by the pending
 * slot until it is freed, so that a signal during the output frees it too. */
int32_t rastCadConvert(const RastCadRequest& r, vrRecogParam* param) {
    VrDriverProgressFunc relay = r.snapDispatch ? nullptr : rastCadProgressRelay;
    VrDatabasePair* pair =
        r.objects ? vrCadR2v(r.objects, param, relay) : vrCadR2vPicture(r.picture, param, relay);
    if (!pair) return VR_RESULT_NOTHING;
    vrState.driver.vrPendingResult = pair;
    VrDatabaseHandle* db = pair->first;
    if (db && db->objects) {
        if (r.snapDispatch)
            rastSnapStages(db, param, r);
        else
            rastCadStages(db, param, r);
    }
    vrState.driver.vrPendingResult = nullptr;
    vrFreeVrDatabasePair(pair);
    return VR_RESULT_OK;
}

/* What every failure path frees: the iteration a stage left, what the pending slots name, the
 * database chain of the conversion. */
void rastCadCleanUp(VrRecord* chain, VrRecord* current) {
    V_End_iterator();
    vrFreePending(0);
    vrState.db.root.next = chain;
    vrState.db.current = current;
}

/* The body under the error hook: parameters, driver, stages; every report ends here. */
int32_t rastCadBody(const RastCadRequest& r) {
    VrRecord* chain = vrState.db.root.next;
    VrRecord* current = vrState.db.current;
    try {
        rastCheckRequest(r);
        DBG_vr_keep_consistency_check(0);
        vrState.report.lastErrorCode = VR_ERR_NONE;
        rastState.param = rastCadParameters(r);
        return rastCadConvert(r, rastState.param);
    } catch (const VrFailure&) {
        rastCadCleanUp(chain, current);
        return vrState.report.lastErrorCode == VR_ERR_MEMORY ? VR_RESULT_MEMORY : VR_RESULT_ERROR;
    } catch (const std::bad_alloc&) {
        rastCadCleanUp(chain, current);
        return VR_RESULT_MEMORY;
    } catch (...) {
        rastCadCleanUp(chain, current);
        return VR_RESULT_ERROR;
    }
}

/* Both entries: hooks and handlers around the body, the signal point armed, everything put
 * back.  No local here is changed between sigsetjmp and a jump back to it. */
int32_t rastCadRun(const RastCadRequest& r) {
    /* a conversion started from an output or progress function would take over the running
     * one's recovery point, pending slots and database: refused, nothing touched */
    if (rastState.running) return VR_RESULT_ERROR;
    rastState.running = 1;
    rastState.param = nullptr;
    VrRecord* chain = vrState.db.root.next;
    VrRecord* current = vrState.db.current;
    VrErrorHook previousHook = VrSetErrorHook(rastErrorJump);
    int32_t result;
    if (sigsetjmp(rastState.signalJump, 1) == 0) {
        rastState.armed = 1;
        rastInstallSignals();
        result = rastCadBody(r);
    } else {
        vrState.report.inHook = 0; /* the signal may have come while a hook ran */
        rastCadCleanUp(chain, current);
        result = VR_RESULT_ERROR;
    }
    rastRestoreSignals();
    rastState.armed = 0;
    vrFreeVrRecogParam(rastState.param);
    rastState.param = nullptr;
    VrSetErrorHook(previousHook);
    rastState.running = 0;
    return result;
}

} // namespace

void rastSetVectorizeProgress(rastVectorizeProgressFunc progress) {
    rastState.progress = progress;
}

rastVectorizeProgressFunc rastGetVectorizeProgress(void) {
    return rastState.progress;
}

int32_t rastCadVectorize(TPicture* picture, double orthoTolerance, int32_t orthoUseWidth,
                         double gridTolerance, int32_t gridUseWidth, int32_t composedSegments,
                         int32_t promoteAlignments, reditVectorFunc output,
                         GeoPolyline* rectifyInfo, int32_t arrowheads, int32_t estimateSpacing,
                         int32_t dashedLines, int32_t alignTolerance) {
    return rastCadRun(
        RastCadRequest{picture, nullptr, 0, orthoTolerance, orthoUseWidth, gridTolerance,
                       gridUseWidth, composedSegments, promoteAlignments, output, rectifyInfo,
                       arrowheads, estimateSpacing, dashedLines, alignTolerance, nullptr, nullptr});
}

int32_t rastCadVectorizeObjects(VrGrabSet* objectSet, double orthoTolerance, int32_t orthoUseWidth,
                                double gridTolerance, int32_t gridUseWidth,
                                int32_t composedSegments, int32_t promoteAlignments,
                                reditVectorFunc output, GeoPolyline* rectifyInfo,
                                int32_t arrowheads, int32_t estimateSpacing, int32_t dashedLines,
                                int32_t alignTolerance, int32_t dpi) {
    if (!objectSet) return VR_RESULT_NOTHING;
    return rastCadRun(
        RastCadRequest{nullptr, objectSet, dpi, orthoTolerance, orthoUseWidth, gridTolerance,
                       gridUseWidth, composedSegments, promoteAlignments, output, rectifyInfo,
                       arrowheads, estimateSpacing, dashedLines, alignTolerance, nullptr, nullptr});
}

void rastCadEnumerate(VrDatabaseHandle* database, reditVectorFunc output) {
    VrDatabaseScope scope;
    vrEnterDatabase(database, &scope);
    rastEnumerate(output);
    vrLeaveDatabase(database, &scope);
}

namespace {

/* Extended coordinates (1/1024 pixel) to pixels. */
GeoPoint rastSnapPixels(int32_t x, int32_t y) {
    return GeoPoint{x / double(VR_EXT_ONE), y / double(VR_EXT_ONE)};
}

/* Keeps a candidate that is closer than the best so far: an earlier one wins a tie. */
void rastSnapOffer(RastSnapQuery* q, const GeoPoint& p, double distance, int32_t type) {
    if (!(distance < q->bestDistance)) return;
    q->bestDistance = distance;
    q->best = p;
    q->type = type;
}

/* A junction candidate, taken when the aperture exceeds its larger offset from the point. */
void rastSnapOfferJunction(RastSnapQuery* q, const VrRecord* junction, int32_t type) {
    GeoPoint p = rastSnapPixels(junction->junction.cx, junction->junction.cy);
    double dx = std::fabs(p.x - q->point.x), dy = std::fabs(p.y - q->point.y);
    if (q->aperture > std::max(dx, dy)) rastSnapOffer(q, p, std::hypot(dx, dy), type);
}

int32_t rastSnapRefCount(const VrRecord* junction) {
    return vrType(junction) == VR_NODE ? VR_NODE_REFS : junction->junction.count;
}

/* A junction is a line end when, walking its references from the first, one whose record has
 * no owner, or whose owner has just one of its ends here, comes before the walk runs out;
 * references whose owner passes through (both ends or neither here) are passed over. */
bool rastSnapIsLineEnd(const VrRecord* junction) {
    for (int32_t i = 0; i < rastSnapRefCount(junction); i++) {
        const VrRecord* r = V_Get_topo_ref(junction, i);
        if (!r) continue;
        const VrRecord* owner = vrHasPiecePart(vrType(r)) ? r->line.piece.owners[0] : nullptr;
        if (!owner) return true;
        if ((owner->line.start == junction) != (owner->line.end == junction)) return true;
    }
    return false;
}

void rastFindEndPoints(RastSnapQuery* q) {
    V_Start_iterator(vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE), 0);
    while (VrRecord* j = V_Next_record())
        if (rastSnapIsLineEnd(j)) rastSnapOfferJunction(q, j, RAST_SNAP_END);
    V_End_iterator();
}

void rastFindIntersections(RastSnapQuery* q) {
    V_Start_iterator(vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE), 0);
    while (VrRecord* j = V_Next_record())
        if (vrType(j) == VR_NODE || j->junction.count > 1)
            rastSnapOfferJunction(q, j, RAST_SNAP_INTERSECTION);
    V_End_iterator();
}

/* The closest point of one line record to the query point, and its distance (the plane
 * geometry answers squared distances). */
double rastSnapClosest(const VrRecord* r, const GeoPoint& point, GeoPoint* out) {
    GeoPoint s = rastSnapPixels(vrStartPoint(r).x, vrStartPoint(r).y);
    GeoPoint e = rastSnapPixels(vrEndPoint(r).x, vrEndPoint(r).y);
    const int32_t t = vrType(r);
    if (t == VR_INTVEC || t == VR_FLATARC || t == VR_DESEGVEC || t == VR_DESEGFLATARC) {
        GeoLine seg{s.x, s.y, e.x, e.y};
        return std::sqrt(geoSegmentClosestPoint(&seg, &point, out));
    }
    const VrPiecePart& p = r->line.piece;
    GeoPoint c = rastSnapPixels(p.cx, p.cy);
    const double radius = p.radius / double(VR_EXT_ONE);
    if (t == VR_ARC || t == VR_DESEGARC) {
        /* the vectoriser's arcs turn counter-clockwise on the screen, rows growing downwards:
         * in the plane geometry's angles they run from the end point to the start point */
        GeoArc arc{c.x, c.y, radius, geoVectorAngle(&c, &e), geoVectorAngle(&c, &s)};
        return std::sqrt(geoArcClosestPoint(&arc, &point, out));
    }
    GeoCircle circle{c.x, c.y, radius};
    return std::sqrt(geoCircleClosestPoint(&circle, &point, out));
}

void rastFindNearest(RastSnapQuery* q) {
    constexpr uint16_t mask = vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC) | vrTypeBit(VR_ARC) |
                              vrTypeBit(VR_DESEGVEC) | vrTypeBit(VR_CIRCLE) |
                              vrTypeBit(VR_DESEGFLATARC) | vrTypeBit(VR_DESEGARC) |
                              vrTypeBit(VR_DESEGCIRCLE);
    V_Start_iterator(mask, 0);
    while (VrRecord* r = V_Next_record()) {
        GeoPoint p;
        double d = rastSnapClosest(r, q->point, &p);
        if (d < q->aperture) rastSnapOffer(q, p, d, RAST_SNAP_NEAREST);
    }
    V_End_iterator();
}

/* The finder table, in bit order of the mode. */
constexpr rastSnapDispatchFunc kSnapFinders[] = {rastFindEndPoints, rastFindIntersections,
                                                 rastFindNearest};
static_assert(sizeof kSnapFinders / sizeof kSnapFinders[0] == 3);

void rastSnapDispatch(RastSnapQuery* q) {
    for (int32_t i = 0; i < 3; i++)
        if (q->mode & (1 << i)) kSnapFinders[i](q);
}

/* The edge mode: the closest point of the sides of the black pixel nearest the point (from
 * inside a black area, of the nearest white one).  False when memory ran out. */
bool rastSnapEdge(TPicture* picture, RastSnapQuery* q) {
    if (!rastPixelIsWhite(picture, &q->point)) rastNotImage(picture);
    GeoPoint px;
    if (!rastFindClosestBlackPixel(picture, &q->point, &px)) {
        if (!rastIsError(RAST_ERR_MEMORY)) return true;
        rastClearError();
        return false;
    }
    const GeoLine sides[4] = {{px.x, px.y, px.x + 1, px.y},
                              {px.x, px.y, px.x, px.y + 1},
                              {px.x + 1, px.y + 1, px.x + 1, px.y},
                              {px.x + 1, px.y + 1, px.x, px.y + 1}};
    GeoPoint best{};
    double bestDistance = DBL_MAX;
    for (const GeoLine& side : sides) {
        GeoPoint p;
        double d = std::sqrt(geoSegmentClosestPoint(&side, &q->point, &p));
        if (d < bestDistance) bestDistance = d, best = p;
    }
    if (bestDistance < q->bestDistance && bestDistance < q->aperture)
        rastSnapOffer(q, best, bestDistance, RAST_SNAP_EDGE);
    return true;
}

} // namespace

int rastSnapVectorize(TPicture* picture, rastSnapDispatchFunc dispatch, RastSnapQuery* query) {
    if (!dispatch || !query) return 0;
    RastCadRequest r{picture, nullptr, 0, 0, 0, 0, 0,        0,    0,
                     nullptr, nullptr, 0, 0, 0, 0, dispatch, query};
    return rastCadRun(r) == VR_RESULT_OK ? 1 : 0;
}

int rastSnapPoint(TPicture* picture, const GeoPoint* point, double aperture, int32_t mode,
                  GeoPoint* out, int32_t* type) {
    RastSnapQuery q{};
    q.point = *point;
    q.mode = mode;
    q.type = 0;
    q.bestDistance = DBL_MAX;
    q.aperture = std::trunc(aperture);
    if (mode != RAST_SNAP_EDGE) rastSnapVectorize(picture, rastSnapDispatch, &q);
    *type = q.type;
    if (q.type != 0) *out = q.best;
    if (mode & RAST_SNAP_EDGE) {
        if (!rastSnapEdge(picture, &q)) return 0;
        *type = q.type;
        if (q.type == RAST_SNAP_EDGE) *out = q.best;
    }
    return 1;
}

void rastMapResetState(void) {
    rastState.progress = nullptr;
    rastState.lastCadPercent = INT32_MAX;
    rastState.lastMapPercent = INT32_MAX;
    rastState.armed = 0;
    rastState.running = 0;
}
