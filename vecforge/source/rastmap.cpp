/*
 * rastmap.cpp - the conversion front end.
 *
 *   rastSetVectorizeProgress, rastGetVectorizeProgress, rastCadVectorize,
 *   rastCadVectorizeObjects, rastCadEnumerate, rastSortLineWidths, rastOutputMapPolyline,
 *   rastMapEnumerate, rastMapVectorize, rastSnapPoint, rastSnapVectorize, rastMapResetState.
 *
 * A conversion runs under two recovery paths.  A report at the hook level unwinds by
 * exception: the front end's hook throws, the body catches, frees what the pending slots name
 * and answers 27 for out of memory, else 24.  A signal cannot throw: its handler jumps
 * (siglongjmp) back to the point the entry armed with sigsetjmp, and the same clean-up runs.
 * Between that point and the output function no frame holds anything with a destructor, so the
 * jump skips nothing that matters.  The previous hook and signal dispositions are saved on
 * entry and restored on every way out, so a host's own handlers survive a conversion.
 *
 * The MAP conversion runs under the same recovery with its own stages and output: lines as
 * code 1, curves and polylines as point lists (code 5) in pixels.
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
#include "vrdebug.h"
#include "vrmapds.h"
#include "vrpool.h"
#include "vrr2v.h"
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
    RastCadOptions o;
    rastSnapDispatchFunc snapDispatch; /* set: the snap's reduced conversion */
    RastSnapQuery* snapQuery;
};

void rastReport(int32_t percent) {
    if (rastState.progress) rastState.progress(percent);
}

/* Driver progress to percent: 0 to 90, only when it differs from the entry's last one. */
void rastRelay(int32_t* lastPercent, double converted, double total) {
    if (total == 0 || !rastState.progress) return;
    int32_t percent = static_cast<int32_t>(converted * kDriverShare / total);
    if (percent == *lastPercent) return;
    *lastPercent = percent;
    rastState.progress(percent);
}

void rastCadProgressRelay(double converted, double total) {
    rastRelay(&rastState.lastCadPercent, converted, total);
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

/* A picture the entries can convert: pixel-form coordinates are 16-bit. */
void rastCheckPicture(const TPicture* picture, const char* notPicture, const char* tooLarge) {
    if (!picture || picture->magic != TPICTURE_MAGIC) rastRefuse(VR_ERR_RASTER, notPicture);
    if (picture->rows > static_cast<uint32_t>(kMaxSide) ||
        picture->columns > static_cast<uint32_t>(kMaxSide))
        rastRefuse(VR_ERR_RASTER, tooLarge);
}

/* The refusals before anything is built. */
void rastCheckRequest(const RastCadRequest& r) {
    if (!std::isfinite(r.o.orthoTolerance) || !std::isfinite(r.o.gridTolerance))
        rastRefuse(VR_ERR_INTERNAL, "rastCadVectorize - tolerance not a number");
    if (r.objects) {
        if (r.dpi < 1 || r.dpi > kMaxSide)
            rastRefuse(VR_ERR_INTERNAL, "rastCadVectorizeObjects - dpi out of range");
        return;
    }
    rastCheckPicture(r.picture, "rastCadVectorize - not a picture",
                     "rastCadVectorize - picture wider or taller than 65535 pixels");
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
    p->alignTolerance = rastClamp16(r.o.alignTolerance);
    p->blobAttributes = r.snapDispatch ? 0 : r.o.arrowheads;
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

/* The arrowheads the enumeration sends, six values each in 1/1024 pixel, in a pool block that
 * the caller frees; null with *count 0 when there are none. */
double* rastHeadTriangles(int32_t* count) {
    *count = 0;
    V_Start_iterator(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* blob = V_Next_record())
        for (const VrBlobAttr* a = blob->junction.attrs; a; a = a->next)
            *count += a->attrClass == VR_ATTR_POLYGON && a->count == 3;
    V_End_iterator();
    if (!*count) return nullptr;
    void* block = ZEL_heapCallocOGMM(static_cast<uint32_t>(*count), 6 * sizeof(double));
    if (!block)
        VrReportError(rastMapSource, __LINE__, VR_LEVEL_FATAL, VR_ERR_MEMORY, "Not enough memory",
                      nullptr, 0);
    if (!block) throw VrFailure{VR_LEVEL_FATAL, VR_ERR_MEMORY}; /* a hook that returned */
    double* heads = static_cast<double*>(block);
    double* t = heads;
    V_Start_iterator(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* blob = V_Next_record())
        for (const VrBlobAttr* a = blob->junction.attrs; a; a = a->next) {
            if (a->attrClass != VR_ATTR_POLYGON || a->count != 3) continue;
            const uint16_t* v = vrAttrValues(a);
            for (int32_t k = 0; k < 6; k++)
                *t++ = double(v[k]) * VR_EXT_ONE;
        }
    V_End_iterator();
    return heads;
}

/* The triangle of vertices t grown by a pixel holds the point (x, y). */
bool rastNearTriangle(const double* t, double x, double y) {
    double turn = (t[2] - t[0]) * (t[5] - t[1]) - (t[3] - t[1]) * (t[4] - t[0]);
    if (turn == 0) return false;
    for (int32_t k = 0; k < 3; k++) {
        const double *a = t + 2 * k, *b = t + 2 * ((k + 1) % 3);
        double ex = b[0] - a[0], ey = b[1] - a[1];
        double side = (ex * (y - a[1]) - ey * (x - a[0])) * (turn > 0 ? 1 : -1);
        if (side < -VR_EXT_ONE * std::hypot(ex, ey)) return false;
    }
    return true;
}

/* A line whose two ends lie within a pixel of a head's triangle is the head's own stroke, the
 * ink the triangle already gives: sent too, it would be a second entity over the head. */
bool rastUnderHead(const VrRecord* r, const double* heads, int32_t count) {
    VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
    for (int32_t k = 0; k < count; k++) {
        const double* t = heads + 6 * k;
        if (rastNearTriangle(t, rastExt(r, s.x), rastExt(r, s.y)) &&
            rastNearTriangle(t, rastExt(r, e.x), rastExt(r, e.y)))
            return true;
    }
    return false;
}

void rastEmitGroup(uint16_t mask, void (*emit)(const VrRecord*, reditVectorFunc),
                   reditVectorFunc output) {
    V_Start_iterator(mask, 0);
    while (VrRecord* r = V_Next_record())
        if (r->style != 255) emit(r, output);
    V_End_iterator();
}

/* The enumeration of the main database, with its chain current; a line under a head's triangle
 * is left out. */
void rastEnumerate(reditVectorFunc output) {
    if (!output) return;
    int32_t headCount = 0;
    double* heads = rastHeadTriangles(&headCount);
    V_Start_iterator(vrTypeBit(VR_INTVEC) | vrTypeBit(VR_DESEGVEC), 0);
    while (VrRecord* r = V_Next_record())
        if (r->style != 255 && !rastUnderHead(r, heads, headCount)) rastEmitLine(r, output);
    V_End_iterator();
    ZEL_heapFreeOGMM(heads);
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
        vrSetArrowPicture(r.picture);
        VrFindArrowHeads();
        vrSetArrowPicture(nullptr);
        vrLeaveDatabase(db, &scope);
        db->arrowHeadsDone = 1;
    }
    rastReport(95);
    VrCadSpatialDeseg(db, param);
    rastReport(97);
    vrSetPostPassPicture(r.picture);
    rastCadPostPass(db, r.o.orthoTolerance, r.o.orthoUseWidth, r.o.gridTolerance, r.o.gridUseWidth,
                    r.o.composedSegments, r.o.promoteAlignments, 1, r.o.rectifyInfo,
                    r.o.estimateSpacing, r.o.dashedLines);
    vrSetPostPassPicture(nullptr);
    rastReport(99);
    rastCadEnumerate(db, r.o.output);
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

/* What every failure path frees: the iteration a stage left, what the pending slots name (MAP
 * databases when map is set), the database chain of the conversion. */
void rastCleanUp(VrRecord* chain, VrRecord* current, int32_t map) {
    V_End_iterator();
    vrSetArrowPicture(nullptr);
    vrSetPostPassPicture(nullptr);
    vrFreePending(map);
    vrState.db.root.next = chain;
    vrState.db.current = current;
}

/* A conversion's work: checks, parameters into rastState.param, driver, stages, output. */
typedef int32_t (*RastWork)(const void* request);

/* The work under the error hook; every report ends here. */
int32_t rastGuarded(RastWork work, const void* request, int32_t map) {
    VrRecord* chain = vrState.db.root.next;
    VrRecord* current = vrState.db.current;
    try {
        return work(request);
    } catch (const VrFailure&) {
        rastCleanUp(chain, current, map);
        return vrState.report.lastErrorCode == VR_ERR_MEMORY ? VR_RESULT_MEMORY : VR_RESULT_ERROR;
    } catch (const std::bad_alloc&) {
        rastCleanUp(chain, current, map);
        return VR_RESULT_MEMORY;
    } catch (...) {
        rastCleanUp(chain, current, map);
        return VR_RESULT_ERROR;
    }
}

/* Every entry: hooks and handlers around the work, the signal point armed, everything put
 * back.  No local here is changed between sigsetjmp and a jump back to it. */
int32_t rastRun(RastWork work, const void* request, int32_t map) {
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
        result = rastGuarded(work, request, map);
    } else {
        vrState.report.inHook = 0; /* the signal may have come while a hook ran */
        rastCleanUp(chain, current, map);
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

int32_t rastCadWork(const void* request) {
    const RastCadRequest& r = *static_cast<const RastCadRequest*>(request);
    rastCheckRequest(r);
    DBG_vr_keep_consistency_check(0);
    vrState.report.lastErrorCode = VR_ERR_NONE;
    rastState.param = rastCadParameters(r);
    return rastCadConvert(r, rastState.param);
}

int32_t rastCadRun(const RastCadRequest& r) {
    return rastRun(rastCadWork, &r, 0);
}

} // namespace

void rastSetVectorizeProgress(rastVectorizeProgressFunc progress) {
    rastState.progress = progress;
}

rastVectorizeProgressFunc rastGetVectorizeProgress(void) {
    return rastState.progress;
}

int32_t rastCadVectorize(TPicture* picture, const RastCadOptions& options) {
    return rastCadRun(RastCadRequest{picture, nullptr, 0, options, nullptr, nullptr});
}

int32_t rastCadVectorizeObjects(VrGrabSet* objectSet, int32_t dpi, const RastCadOptions& options) {
    if (!objectSet) return VR_RESULT_NOTHING;
    return rastCadRun(RastCadRequest{nullptr, objectSet, dpi, options, nullptr, nullptr});
}

void rastCadEnumerate(VrDatabaseHandle* database, reditVectorFunc output) {
    VrDatabaseScope scope;
    vrEnterDatabase(database, &scope);
    rastEnumerate(output);
    vrLeaveDatabase(database, &scope);
}

/* ---- the MAP conversion ---- */

namespace {

/* What a MAP conversion is asked to do. */
struct RastMapRequest {
    TPicture* picture;
    double maxLineWidth;
    const double* lineWidths;
    double smoothing;
    int32_t composeSegments;
    int32_t layerFill;
    int32_t textString;
    double textOption;
    char units;
    reditVectorFunc output;
};

constexpr int32_t kMinPenPixels = 2;      /* a pen narrower than this is drawn 2 pixels wide */
constexpr int32_t kMaxListWidth = 0xfffe; /* 0xffff ends the 16-bit width list */

/* The MAP entry has a last-percent cell of its own. */
void rastMapProgressRelay(double converted, double total) {
    rastRelay(&rastState.lastMapPercent, converted, total);
}

uint16_t rastClampInt16(int32_t v) {
    return static_cast<uint16_t>(std::clamp<int32_t>(v, 0, kMaxSide));
}

/* Steps 1, 3 and 4: the MAP block loaded from the arguments, the recognition parameters from
 * the block in pixels for the picture's DPI. */
vrRecogParam* rastMapParameters(const RastMapRequest& r) {
    vrRecogParam* p = vrCreateVrRecogParam(VR_KIND_MAP);
    if (!p) throw VrFailure{VR_LEVEL_FATAL, VR_ERR_MEMORY}; /* a hook that returned */
    rastState.param = p;
    set_mapparam_val(VR_MAP_SMOOTHING, r.smoothing);
    set_mapparam_val(VR_MAP_MAX_LINE_WIDTH, r.maxLineWidth);
    set_mapparam_val(VR_MAP_SMALL_DESTINATION, r.textOption);
    set_mapparam_bol(2, r.composeSegments);
    set_mapparam_bol(3, r.layerFill);
    set_mapparam_bol(5, r.textString);
    set_mapparam_pens(r.lineWidths);
    set_mapparam_units(r.units);
    const int32_t dpi = rastClamp16(rastGetImageRowDPI(r.picture));
    p->dpi = static_cast<uint16_t>(dpi);
    p->noiseMin = 0;
    p->noiseMax = 4;
    p->smallMin = 0;
    p->smallMax = 0;
    p->maxLineWidth = rastClampInt16(get_mapparam(VR_MAP_MAX_LINE_WIDTH, dpi));
    p->mapReach = rastClampInt16(get_mapparam(VR_MAP_REACH, dpi));
    p->smallDestination = rastClampInt16(get_mapparam(VR_MAP_SMALL_DESTINATION, dpi));
    p->smoothing = rastClampInt16(get_mapparam(VR_MAP_SMOOTHING, dpi));
    int32_t pens[VR_MAP_PENS];
    get_mapparam_pens(0, dpi, pens);
    /* a negative pen stays negative, for the sort to refuse */
    for (int32_t& w : pens)
        if (w >= 0 && w < kMinPenPixels) w = kMinPenPixels;
    rastSortLineWidths(pens);
    uint16_t widths[VR_WIDTH_COUNT];
    for (int32_t i = 0; i < VR_WIDTH_COUNT; i++)
        widths[i] =
            pens[i] < 0 ? VR_WIDTH_END : static_cast<uint16_t>(std::min(pens[i], kMaxListWidth));
    vrSetRecogWidths(p, widths);
    vr_set_tolerance(VR_TOLERANCE_PIXEL);
    return p;
}

/* A pool block of count (x, y) pairs of doubles after the header pair; out of memory ends the
 * conversion. */
double* rastPointBlock(int32_t count) {
    void* block = ZEL_heapCallocOGMM(static_cast<uint32_t>(count) + 1, 2 * sizeof(double));
    if (!block)
        VrReportError(rastMapSource, __LINE__, VR_LEVEL_FATAL, VR_ERR_MEMORY, "Not enough memory",
                      nullptr, 0);
    if (!block) throw VrFailure{VR_LEVEL_FATAL, VR_ERR_MEMORY}; /* a hook that returned */
    return static_cast<double*>(block);
}

/* Point n of a curve in pixels, walking it forward or backward. */
void rastCurvePoint(const VrRecord* curve, int32_t n, int32_t forward, double* xy) {
    VrPackedPoint p = V_Get_lnpoints_pnt(curve, n, forward);
    xy[0] = vrPointX(p);
    xy[1] = vrPointY(p);
}

void rastEmitMapLine(const VrRecord* r, reditVectorFunc output) {
    VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
    RastVectorLine v{rastExt(r, s.x), rastExt(r, s.y), rastExt(r, e.x), rastExt(r, e.y),
                     vrWidthToExtended(r->width)};
    output(RAST_VECTOR_LINE, &v);
}

/* Every point of the curve, counted by its stored count. */
void rastEmitMapCurve(const VrRecord* curve, reditVectorFunc output) {
    const int32_t n = curve->line.curve.count;
    if (n <= 0) return;
    double* block = rastPointBlock(n);
    block[0] = vrWidthToExtended(curve->width);
    block[1] = n;
    for (int32_t i = 0; i < n; i++)
        rastCurvePoint(curve, i, 1, block + 2 + 2 * i);
    output(RAST_VECTOR_POINTS, block);
    ZEL_heapFreeOGMM(block);
}

/* A point of a record in pixels, from whichever form it is in. */
void rastPixelPoint(const VrRecord* r, VrPoint p, double* xy) {
    const double scale = vrIsExtended(r) ? VR_EXT_ONE : 1;
    xy[0] = p.x / scale;
    xy[1] = p.y / scale;
}

/* The vertices a member adds after the vertex it shares with the one before: a curve of two
 * points or more its points but the shared one, any other member its far end. */
int32_t rastMemberVertices(const VrRecord* member) {
    if (vrType(member) == VR_CURVE && member->line.curve.count >= 2)
        return member->line.curve.count - 1;
    return 1;
}

/* The members' links and the joinvecs go with the polyline's output: the database's freeing
 * knows neither. */
void rastFreePolylineMembers(VrRecord* polyline) {
    VrListlink* link = polyline->line.members.members;
    for (int32_t i = 0; link && i < polyline->line.members.memberCount; i++) {
        VrListlink* next = link->next;
        VrRecord* member = link->member;
        if (member) {
            member->line.listlink = nullptr;
            if (vrType(member) == VR_JOINVEC) V_Delete_record(member);
        }
        V_Free_block(link);
        link = next;
    }
    polyline->line.members.members = nullptr;
    polyline->line.members.memberCount = 0;
}

} // namespace

void rastSortLineWidths(int32_t widths[8]) {
    for (int32_t i = 0; i < 8; i++)
        if (widths[i] < 0)
            VrReportError(rastMapSource, __LINE__, VR_LEVEL_FATAL, VR_ERR_INTERNAL,
                          "vrMapR2v - Invalid Line Width", nullptr, 0);
    int32_t in[8];
    bool taken[8];
    for (int32_t i = 0; i < 8; i++) {
        in[i] = widths[i];
        taken[i] = in[i] <= 0; /* no pen: nothing to snap to */
    }
    int32_t out = 0;
    for (int32_t step = 0; step < 8; step++) {
        int32_t best = -1;
        for (int32_t i = 0; i < 8; i++)
            if (!taken[i] && (best < 0 || in[i] < in[best])) best = i;
        if (best < 0) break;
        const int32_t w = in[best];
        for (int32_t i = best; i < 8; i++)
            if (in[i] == w) taken[i] = true;
        if (out == 0 || widths[out - 1] != w) widths[out++] = w;
    }
    for (int32_t i = out; i < 8; i++)
        widths[i] = -1;
}

void rastOutputMapPolyline(VrRecord* polyline, reditVectorFunc output) {
    const int32_t members = polyline->line.members.memberCount;
    VrListlink* first = polyline->line.members.members;
    /* orient the members along the walk from the start junction */
    const VrRecord* at = polyline->line.start;
    int32_t count = 1;
    VrListlink* link = first;
    for (int32_t i = 0; link && i < members; i++, link = link->next) {
        const VrRecord* m = link->member;
        if (m->line.start == at) {
            link->flags |= VR_LISTLINK_FORWARD;
            at = m->line.end;
        } else {
            link->flags &= ~VR_LISTLINK_FORWARD;
            at = m->line.start;
        }
        count += rastMemberVertices(m);
    }
    double* block = rastPointBlock(count);
    block[0] = vrWidthToExtended(polyline->width);
    block[1] = count;
    double* v = block + 2;
    rastPixelPoint(polyline, vrStartPoint(polyline), v);
    v += 2;
    link = first;
    for (int32_t i = 0; link && i < members; i++, link = link->next) {
        const VrRecord* m = link->member;
        const int32_t forward = (link->flags & VR_LISTLINK_FORWARD) != 0;
        if (vrType(m) == VR_CURVE && m->line.curve.count >= 2) {
            for (int32_t n = 1; n < m->line.curve.count; n++, v += 2)
                rastCurvePoint(m, n, forward, v);
        } else {
            rastPixelPoint(m, forward ? vrEndPoint(m) : vrStartPoint(m), v);
            v += 2;
        }
    }
    output(RAST_VECTOR_POINTS, block);
    rastFreePolylineMembers(polyline);
    ZEL_heapFreeOGMM(block);
}

void rastMapEnumerate(VrDatabaseHandle* database, reditVectorFunc output) {
    vrStartHandleIteration(database, vrTypeBit(VR_INTVEC) | vrTypeBit(VR_DESEGVEC));
    while (VrRecord* r = vrNextHandleRecord())
        if (output && r->style != 255) rastEmitMapLine(r, output);
    vrEndHandleIteration();
    rastReport(98);
    vrStartHandleIteration(database, vrTypeBit(VR_CURVE));
    while (VrRecord* r = vrNextHandleRecord())
        if (output && r->style != 255) rastEmitMapCurve(r, output);
    vrEndHandleIteration();
    rastReport(99);
    vrStartHandleIteration(database, vrTypeBit(VR_POLYLINE));
    while (VrRecord* r = vrNextHandleRecord())
        if (output && r->style != 255) rastOutputMapPolyline(r, output);
    vrEndHandleIteration();
    rastReport(100);
}

namespace {

/* Step 6 on a main database with at least one object. */
void rastMapStages(VrDatabaseHandle* db, const vrRecogParam* param, reditVectorFunc output) {
    vrShortLoopPass(db);
    rastReport(91);
    VrMapTopoDeseg(db, param);
    rastReport(93);
    VrMapTopoDesegPolyline(db, param);
    rastReport(94);
    VrMapSpatialDeseg(db, param);
    rastReport(95);
    VrProcessJunctions(db);
    rastReport(97);
    DBG_vr_set_consistency_check(0);
    vrCheckDatabase(rastMapSource, __LINE__, db);
    rastMapEnumerate(db, output);
}

int32_t rastMapWork(const void* request) {
    const RastMapRequest& r = *static_cast<const RastMapRequest*>(request);
    vrState.report.lastErrorCode = VR_ERR_NONE;
    rastCheckPicture(r.picture, "rastMapVectorize - not a picture",
                     "rastMapVectorize - picture wider or taller than 65535 pixels");
    if (!std::isfinite(r.maxLineWidth) || !std::isfinite(r.smoothing) ||
        !std::isfinite(r.textOption))
        rastRefuse(VR_ERR_INTERNAL, "rastMapVectorize - setting not a number");
    vrRecogParam* param = rastMapParameters(r);
    VrDatabasePair* pair = vrMapR2v(r.picture, param, rastMapProgressRelay);
    if (!pair) return VR_RESULT_NOTHING;
    vrState.driver.vrPendingResult = pair;
    VrDatabaseHandle* db = pair->first;
    if (db && db->objects) rastMapStages(db, param, r.output);
    vrState.driver.vrPendingResult = nullptr;
    vrFreeMapDatabasePair(pair);
    return VR_RESULT_OK;
}

} // namespace

int32_t rastMapVectorize(TPicture* picture, double maxLineWidth, const double* lineWidths,
                         double smoothing, int32_t composeSegments, int32_t layerFill,
                         int32_t textString, double textOption, char units,
                         reditVectorFunc output) {
    const RastMapRequest r{picture,   maxLineWidth, lineWidths, smoothing, composeSegments,
                           layerFill, textString,   textOption, units,     output};
    return rastRun(rastMapWork, &r, 1);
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
    RastCadRequest r{picture, nullptr, 0, RastCadOptions{}, dispatch, query};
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
