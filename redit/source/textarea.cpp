/*
 * textarea.cpp - the text-area picks REDIT_TEXTLINE and REDIT_TEXTWINDOW: reditTextAreaPick.
 *
 * The area (a band as wide as the largest character along a line, or a window) is lifted out
 * of the source slot into pickDeltaA.  Its objects of character size are the first candidates
 * (T1).  What is left is vectorised, and every line, arc or circle too long to belong to a
 * character is selected out of it and goes back to the source; the remains of letters that
 * touched such a stroke then join the candidates.  Candidates the area's outline cuts go back
 * too, and so does everything else of the area: what is left of the candidates is the text,
 * which goes into the destination slot, pickDeltaA and pickDeltaB.  Every failing step puts
 * every pixel of the area back where it was before the pick.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "rastdraw.h"
#include "rastmap.h"
#include "rastselect.h"
#include "reditstate.h"
#include "vrdefs.h"

namespace {

constexpr double kTextPi = 3.141592654;
constexpr double kTextTwoPi = 6.28318530718;
/* The area's outline: four corners and the first again. */
constexpr int32_t kTextCorners = 5;
/* The vectoriser's values are in 1/1024 pixel. */
constexpr int32_t kTextUnit = 1024;
/* Answer of the area preparations when the area is lifted and the core is to run. */
constexpr int32_t kTextReady = -1;

/* One primitive the vectoriser reported, its values (rastmap.h order) in whole pixels. */
struct TextPrimitive {
    int32_t code;
    int32_t v[8];
    TextPrimitive* next;
};
static_assert(sizeof(TextPrimitive) == 48);

/* The pictures and the area of one text pick. */
struct TextArea {
    TPicture *src, *dst, *a, *b;
    TPicture* t1; /* the text candidates */
    TPicture* t2; /* one primitive's pixels; the later candidates */
    GeoExtents w; /* the area's window, ordered and clamped */
    GeoPolyline outline;
    double m, M; /* the smallest and the largest character size */
};

/* The vectoriser's output during a text pick: each primitive goes to the head of the list,
 * its values divided toward zero into whole pixels.  0, or 27 when the node cannot be had;
 * the vectoriser does not read the answer, so the failure is also kept in the state. */
int textCollect(int32_t code, void* data) {
    RasterEditState& s = reditState;
    auto* n = static_cast<TextPrimitive*>(heapAlloc(rastHeap, sizeof(TextPrimitive), 1));
    if (!n) {
        s.textCollectFailed = 1;
        return REDIT_RES_MEMORY;
    }
    n->code = code;
    const int32_t* values = static_cast<const int32_t*>(data);
    for (int i = 0, count = values ? rastVectorValueCount(code) : 0; i < count; i++)
        n->v[i] = values[i] / kTextUnit;
    n->next = static_cast<TextPrimitive*>(s.textPrimitives);
    s.textPrimitives = n;
    return REDIT_OK;
}

/* The conversion's progress is of no interest for a pick. */
void textSilentProgress(int32_t) {}

TextPrimitive* textPopPrimitive(void) {
    RasterEditState& s = reditState;
    auto* n = static_cast<TextPrimitive*>(s.textPrimitives);
    if (n) s.textPrimitives = n->next;
    return n;
}

/* The scratch pictures and the rest of the primitive list freed. */
void textEnd(TextArea& t) {
    if (t.t1) rastFreeImage(t.t1);
    if (t.t2) rastFreeImage(t.t2);
    t.t1 = t.t2 = nullptr;
    while (TextPrimitive* n = textPopPrimitive())
        heapFree(rastHeap, n);
}

/* Every pixel of the area back into the source by consuming moves (the candidates, the
 * strokes given back and the rest), the deltas empty, the scratch freed.  27 when memory ran
 * out (memory, the error cell or the collector say so), else 7. */
int32_t textFail(TextArea& t, bool memory = false) {
    const RasterEditState& s = reditState;
    const bool outOfMemory = memory || rastIsError(RAST_ERR_MEMORY) || s.textCollectFailed;
    reditOrConsuming(t.src, t.a);
    reditOrConsuming(t.src, t.b);
    if (t.t1) reditOrConsuming(t.src, t.t1);
    rastClearImage(t.a);
    rastClearImage(t.b);
    textEnd(t);
    return outOfMemory ? REDIT_RES_MEMORY : REDIT_RES_NOTHING;
}

/* A picture for the pick, white, of pickDeltaA's size and resolutions; null when it cannot
 * be had. */
TPicture* textScratch(TPicture* like) {
    TPicture* p = rastAllocImage(rastGetImageHeight(like), rastGetImageWidth(like));
    if (p) rastSetImageDPI(p, rastGetImageRowDPI(like), rastGetImageColumnDPI(like));
    return p;
}

/* A size from a length in pixels, toward zero, never below 0. */
uint32_t textSize(double v) {
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(v);
}

/* Equal sizes made one apart (upward, unless the larger is already the largest). */
void textSeparate(uint32_t& lo, uint32_t& hi) {
    if (hi < UINT32_MAX)
        hi = lo + 1;
    else
        lo = hi - 1;
}

/* ---- the long primitives ---- */

/* An angle of the picture's geometry (rows run down) in [0, 2 pi). */
double textAngle(double dx, double dyDown) {
    double a = std::atan2(-dyDown, dx);
    return a < 0 ? a + kTextTwoPi : a;
}

/* A line, arc or circle too long for a character: its pixels, selected out of pickDeltaA,
 * back into the source and into pickDeltaB, and the GC's width set from its fit.  true when
 * done or passed over (short, another code, or not found in the raster: no error); false
 * with the error cell set. */
bool textGiveBack(TextArea& t, const TextPrimitive& p) {
    RasterEditState& s = reditState;
    const int32_t* v = p.v;
    double width = 0;
    int found;
    switch (p.code & RAST_VECTOR_PRIMITIVE) {
    case RAST_VECTOR_LINE: {
        const double length = std::hypot(double(v[2]) - v[0], double(v[3]) - v[1]);
        if (!(length > t.M && length >= 5)) return true;
        const GeoLine line = {double(v[0]), double(v[1]), double(v[2]), double(v[3])};
        GeoLine fitted;
        rastClearImage(t.t2);
        found = rastSelectLine(t.a, t.t2, &line, 0, 0, 0, &fitted, &width);
        width *= 1.2;
        break;
    }
    case RAST_VECTOR_ARC: {
        const double cx = v[0], cy = v[1], r = v[2];
        double sweep = std::atan2(v[5] - cx, v[6] - cy) - std::atan2(v[3] - cx, v[4] - cy);
        if (sweep < 0) sweep += kTextTwoPi;
        const double length = r * sweep;
        if (!(length >= t.M * kTextPi && length >= 5)) return true;
        const GeoArc arc = {cx, cy, r, textAngle(v[3] - cx, v[4] - cy),
                            textAngle(v[5] - cx, v[6] - cy)};
        GeoArc fitted;
        rastClearImage(t.t2);
        found = rastSelectArc(t.a, t.t2, &arc, 0, 0, 0, &fitted, &width);
        break;
    }
    case RAST_VECTOR_CIRCLE: {
        const double circumference = v[2] * kTextTwoPi;
        if (!(circumference >= t.M * kTextPi && circumference >= 5)) return true;
        const GeoCircle circle = {double(v[0]), double(v[1]), double(v[2])};
        GeoCircle fitted;
        rastClearImage(t.t2);
        found = rastSelectCircle(t.a, t.t2, &circle, 1, 1, &fitted, &width);
        break;
    }
    default:
        return true;
    }
    if (!found) return rastGetError() == RAST_OK;
    /* the fit rebuilds the stroke's edges where other strokes cross it: only pixels the area
     * holds may go back, or the pick would make ink */
    return rastSetGCLineWidth(&s.reditGC, width) && rastAndImage(t.t2, t.a, 0) &&
           rastOrImage(t.src, t.t2, 0) && rastOrImage(t.b, t.t2, 0);
}

/* ---- the core ---- */

/* pickDeltaA vectorised with the collector and the silent progress; the host's progress
 * (reditsvc.h) is back afterwards.  The conversion's result (nothing converted counts as 0). */
int32_t textVectorise(TextArea& t) {
    GeoPolyline noRectification = {{0, 0, 0, 0}, 0, 0, nullptr};
    rastSetVectorizeProgress(textSilentProgress);
    int32_t result = rastCadVectorize(t.a, {.orthoUseWidth = 1,
                                            .gridUseWidth = 1,
                                            .composedSegments = 1,
                                            .output = textCollect,
                                            .rectifyInfo = &noRectification});
    rastSetVectorizeProgress(reditSvc.progress);
    return result == VR_RESULT_NOTHING ? REDIT_OK : result;
}

/* Of what the long strokes left, the candidates join T1; those the outline cuts and the rest
 * of the area go back to the source, so that the area's pixels are the source's and T1's.
 * false with the error cell set. */
bool textSettle(TextArea& t) {
    RasterEditState& s = reditState;
    if (!rastAndNotImage(t.a, t.b, 0)) return false;
    /* the strokes are in the source already; the outline selection wants B empty */
    rastClearImage(t.b);
    rastClearImage(t.t2);
    if (!rastSelectWindowObjects(t.a, t.t2, &t.w, 1, t.m, 5 * t.M, 0) && rastGetError() != RAST_OK)
        return false;
    if (!rastOrImage(t.t1, t.t2, 0)) return false;
    /* the cut candidates move from T1 into B */
    if (!rastSelectObjectPolyLines(t.t1, t.b, &t.outline, &t.w, &s.reditGC) &&
        rastGetError() != RAST_OK)
        return false;
    return rastOrImage(t.src, t.b, 0) && rastAndNotImage(t.a, t.t1, 0) &&
           reditOrConsuming(t.src, t.a);
}

/* The text (T1) into the destination: pickDeltaA holds it, pickDeltaB what the destination
 * did not hold yet.  false with the error cell set and the destination as it was (as far as
 * memory allows). */
bool textDeliver(TextArea& t) {
    rastClearImage(t.b);
    if (!rastOrImage(t.a, t.t1, 0) || !rastOrImage(t.b, t.t1, 0) || !rastAndNotImage(t.b, t.dst, 0))
        return false;
    if (rastOrImage(t.dst, t.b, 0)) return true;
    rastAndNotImage(t.dst, t.b, 0);
    return false;
}

/* The core over the lifted area: candidates, long strokes given back, settling, delivery. */
int32_t textCore(TextArea& t) {
    RasterEditState& s = reditState;
    rastSetGCColor(&s.reditGC, 1);
    rastPackWhiteImage(t.a);
    t.t1 = textScratch(t.a);
    t.t2 = t.t1 ? textScratch(t.a) : nullptr;
    if (!t.t2) return textFail(t, true);
    if (!rastSelectWindowObjects(t.a, t.t1, &t.w, 1, t.m, t.M, 0) && rastGetError() != RAST_OK)
        return textFail(t);
    if (!rastAndNotImage(t.a, t.t1, 0)) return textFail(t);
    const int32_t converted = textVectorise(t);
    if (converted != REDIT_OK || s.textCollectFailed)
        return textFail(t, converted == REDIT_RES_MEMORY);
    while (TextPrimitive* n = textPopPrimitive()) {
        const TextPrimitive p = *n;
        heapFree(rastHeap, n);
        if (!textGiveBack(t, p)) return textFail(t);
    }
    if (!textSettle(t) || !textDeliver(t)) return textFail(t);
    textEnd(t);
    return REDIT_OK;
}

/* ---- the two areas ---- */

/* The area's pixels out of the source into pickDeltaA, through its mask drawn there (the band
 * or the window).  kTextReady, or 27 / 7 with the source as it was and pickDeltaA empty. */
int32_t textLift(TextArea& t, bool band) {
    RasterEditState& s = reditState;
    rastSetGCColor(&s.reditGC, 1);
    const int drawn = band ? rastDrawFilledPolygon(t.a, &t.outline, &s.reditGC)
                           : rastDrawFilledRectangle(t.a, &t.w, &s.reditGC);
    if (drawn && rastAndImage(t.a, t.src, 0)) {
        if (rastAndNotImage(t.src, t.a, 0)) return kTextReady;
        reditOrConsuming(t.src, t.a);
    }
    rastClearImage(t.a);
    return rastIsError(RAST_ERR_MEMORY) ? REDIT_RES_MEMORY : REDIT_RES_NOTHING;
}

/* REDIT_TEXTWINDOW: the window ordered, clamped and written back, the sizes fitted to it and
 * written back, the window lifted.  0 for an empty window. */
int32_t textWindowArea(TextArea& t, aHandleTextWindow* h, GeoPoint* corners) {
    GeoExtents& w = h->Window;
    clampWindowToPicture(t.src, &w);
    const double width = w.xmax - w.xmin, height = w.ymax - w.ymin;
    if (!(width > 0 && height > 0)) return REDIT_OK;
    uint32_t &lo = h->CharSizeMin, &hi = h->CharSizeMax;
    if (hi < lo)
        std::swap(lo, hi);
    else if (hi == lo)
        textSeparate(lo, hi);
    if (lo >= width) lo = textSize(width - 1);
    if (lo >= height) lo = textSize(height - 1);
    if (hi >= width && hi >= height) hi = textSize(std::max(width, height) - 1);
    t.w = w;
    t.m = lo;
    t.M = hi;
    corners[0] = {w.xmin, w.ymin};
    corners[1] = {w.xmin, w.ymax};
    corners[2] = {w.xmax, w.ymax};
    corners[3] = {w.xmax, w.ymin};
    corners[4] = corners[0];
    t.outline = GeoPolyline{w, kTextCorners, 1, corners};
    return textLift(t, false);
}

/* REDIT_TEXTLINE: the sizes ordered and written back, the window of the line grown by the
 * largest size and clamped, the band of that width along the line (its corners clamped into
 * the window) lifted.  0 for an empty window; 7 for a band of no area. */
int32_t textLineArea(TextArea& t, aHandleTextLine* h, GeoPoint* corners) {
    const GeoLine& l = h->SourceLine;
    uint32_t &lo = h->CharSizeMin, &hi = h->CharSizeMax;
    if (hi == lo) textSeparate(lo, hi);
    if (hi < lo) std::swap(lo, hi);
    const double M = hi;
    GeoExtents w = {std::min(l.x1, l.x2) - M, std::min(l.y1, l.y2) - M, std::max(l.x1, l.x2) + M,
                    std::max(l.y1, l.y2) + M};
    clampWindowToPicture(t.src, &w);
    if (!(w.xmax - w.xmin > 0 && w.ymax - w.ymin > 0)) return REDIT_OK;
    const double angle = std::atan2(l.y2 - l.y1, l.x2 - l.x1);
    const double nx = -std::sin(angle) * M / 2, ny = std::cos(angle) * M / 2;
    const GeoPoint band[kTextCorners] = {{l.x1 + nx, l.y1 + ny},
                                         {l.x2 + nx, l.y2 + ny},
                                         {l.x2 - nx, l.y2 - ny},
                                         {l.x1 - nx, l.y1 - ny},
                                         {l.x1 + nx, l.y1 + ny}};
    for (int i = 0; i < kTextCorners; i++)
        corners[i] = {std::clamp(band[i].x, w.xmin, w.xmax), std::clamp(band[i].y, w.ymin, w.ymax)};
    t.w = w;
    t.m = lo;
    t.M = hi;
    t.outline = GeoPolyline{w, kTextCorners, 1, corners};
    return textLift(t, true);
}

} // namespace

/* The picker of both codes.  The outline's corners live on the work heap for the pick. */
int32_t reditTextAreaPick(int32_t code, void* handle) {
    RasterEditState& s = reditState;
    s.textPrimitives = nullptr;
    s.textCollectFailed = 0;
    TextArea t = {};
    t.src = s.curPicture;
    t.dst = s.selPicture;
    t.a = s.pickDeltaA;
    t.b = s.pickDeltaB;
    auto* corners = static_cast<GeoPoint*>(heapAlloc(rastHeap, kTextCorners * sizeof(GeoPoint), 1));
    if (!corners) return REDIT_RES_MEMORY;
    int32_t result = code == REDIT_TEXTLINE
                         ? textLineArea(t, static_cast<aHandleTextLine*>(handle), corners)
                         : textWindowArea(t, static_cast<aHandleTextWindow*>(handle), corners);
    if (result == kTextReady) result = textCore(t);
    heapFree(rastHeap, corners);
    return result;
}
