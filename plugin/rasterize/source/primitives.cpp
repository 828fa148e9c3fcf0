/*
 * primitives.cpp - RasterizeHandleWidth, RasterizeEngineCall, RasterizeLine,
 * RasterizeSegmentPixels, RasterizeArc, RasterizeCircle, ClipTestPrimitive,
 * AppendBatchSegment, FlushStrokeBatch, FillPolygonPixels, RemoveDuplicatePoints.
 *
 * Geometry is mapped through the placement chain, converted to pixels of the active image
 * and tested against the image rectangle widened by the width; only a shape wholly outside is
 * dropped here, the engine clips whatever it is handed.  The clip test works in a frame whose
 * y axis points up (y becomes image height - y), the frame the arc angles are given in.
 */
#include "rasterize/rasterstate.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "geom.h"
#include "heap/privheap.h"
#include "frame/framestate.h"

#include <climits>
#include <cmath>
#include <cstring>

static RasterizeState g_rasterizeState;
RasterizeState& rasterize() {
    return g_rasterizeState;
}

void RasterizeResetState() {
    memFree(rasterize().strokeBatch.points);
    rasterize() = RasterizeState();
}

namespace {

/* The image rectangle widened by w on every side, in pixels. */
GeoExtents rzClipRect(double w) {
    const ImageRecord& r = *frame().curImage;
    return GeoExtents{-w, -w, r.pixelWidth + w, r.pixelHeight + w};
}

double rzFlipY(double y) {
    return frame().curImage->pixelHeight - y;
}

/* Frees the pieces of a cut; the test only wants the verdict. */
void rzFreeList(GeoEntityList* list) {
    if (!list) return;
    geoFreeEntityList(list->first);
    memFree(list);
}

GeoPolyline rzPolyline(GeoPoint* points, int32_t count) {
    GeoPolyline poly{};
    poly.vertcnt = count;
    poly.closed = 1;
    poly.vertlst = points;
    return poly;
}

} // namespace

int32_t RasterizeHandleWidth(double width) {
    double w = width + 0.5;
    if (std::isnan(w)) return 0;
    if (w >= (double)INT32_MAX) return INT32_MAX;
    if (w <= (double)INT32_MIN) return INT32_MIN;
    return (int32_t)w;
}

int RasterizeEngineCall(const reditRequest& request) {
    reditResult result = rasterize().engine(request);
    if (result == REDIT_OK || result == REDIT_RES_NOTHING) return RASTERIZE_OK;
    ReportMessage(GetPrompt(result));
    return RASTERIZE_FAILED;
}

int RasterizeLine(const GeoPoint* start, const GeoPoint* end, double width, const XformChain* chain,
                  int pixels) {
    GeoPoint a = *start, b = *end;
    if (chain) {
        // Out of range keeps the mapped value: the engine clips what it cannot reach.
        XformPoint(&a, chain);
        XformPoint(&b, chain);
    }
    if (!pixels) {
        a = WorldToPixel(a);
        b = WorldToPixel(b);
    }
    if (rasterize().strokeBatch.mode == 1)
        return AppendBatchSegment(&a, &b, &rasterize().strokeBatch);
    return RasterizeSegmentPixels(&a, &b, width);
}

int RasterizeSegmentPixels(const GeoPoint* a, const GeoPoint* b, double width) {
    aHandleLine h{};
    h.source = GeoLine{a->x, a->y, b->x, b->y};
    h.width = RasterizeHandleWidth(width);
    if (ClipTestPrimitive(&h.source, CLIP_SEGMENT, width) == GEO_CLIP_OUTSIDE) return RASTERIZE_OK;
    return RasterizeEngineCall(reditBind<REDIT_LINE>(h));
}

int RasterizeArc(const ArcRecord* arc, double width) {
    aHandleArc h{};
    GeoPoint c = WorldToPixel(GeoPoint{arc->xcenter, arc->ycenter});
    double rotation = IsmGetImageRotation();
    // The engine keeps arc angles in [0, 2 pi): the same arc, turned with the image.
    h.source =
        GeoArc{c.x, c.y, UcsToPixelLength(arc->radius), geoNormalizeAngle(arc->stangle - rotation),
               geoNormalizeAngle(arc->endangle - rotation)};
    h.width = RasterizeHandleWidth(width);
    if (ClipTestPrimitive(&h.source, CLIP_ARC, width) == GEO_CLIP_OUTSIDE) return RASTERIZE_OK;
    return RasterizeEngineCall(reditBind<REDIT_ARC>(h));
}

int RasterizeCircle(ArcRecord* circle, double width) {
    GeoPoint c = WorldToPixel(GeoPoint{circle->xcenter, circle->ycenter});
    circle->xcenter = c.x;
    circle->ycenter = c.y;
    aHandleCircle h{};
    h.source = GeoCircle{c.x, c.y, UcsToPixelLength(circle->radius)};
    h.width = RasterizeHandleWidth(width);
    if (ClipTestPrimitive(&h.source, CLIP_CIRCLE, width) == GEO_CLIP_OUTSIDE) return RASTERIZE_OK;
    return RasterizeEngineCall(reditBind<REDIT_CIRCLE>(h));
}

int ClipTestPrimitive(const void* primitive, int kind, double width) {
    GeoExtents rect = rzClipRect(width);
    GeoEntityList *inside = nullptr, *outside = nullptr;
    int result = GEO_CLIP_INSIDE;
    switch (kind) {
    case CLIP_SEGMENT: {
        const GeoLine* l = static_cast<const GeoLine*>(primitive);
        GeoLine up{l->x1, rzFlipY(l->y1), l->x2, rzFlipY(l->y2)};
        if (std::fabs(up.x1 - up.x2) < GEO_TOLERANCE && std::fabs(up.y1 - up.y2) < GEO_TOLERANCE) {
            GeoPoint p{up.x1, up.y1};
            result = geoPointInRect(&p, &rect);
        } else {
            GeoLine in, before, after;
            result = geoClipLineToRect(&up, &rect, &in, &before, &after);
        }
        break;
    }
    case CLIP_CIRCLE: {
        GeoCircle up = *static_cast<const GeoCircle*>(primitive);
        up.ycenter = rzFlipY(up.ycenter);
        result = geoClipCircleToRect(&up, &rect, 0, &inside, &outside);
        break;
    }
    case CLIP_ARC: {
        GeoArc up = *static_cast<const GeoArc*>(primitive);
        up.ycenter = rzFlipY(up.ycenter);
        result = geoClipArcToRect(&up, &rect, 0, &inside, &outside);
        break;
    }
    default:
        break;
    }
    rzFreeList(inside);
    rzFreeList(outside);
    // A refused clip (no memory for the pieces) is no verdict: the engine decides.
    return result == GEO_CLIP_REFUSED ? GEO_CLIP_CUT : result;
}

int AppendBatchSegment(const GeoPoint* a, const GeoPoint* b, StrokeBatch* batch) {
    if (batch->count >= batch->capacity) {
        if (batch->capacity > INT32_MAX - STROKE_BATCH_GROWTH) return RASTERIZE_BATCH_FULL;
        int32_t capacity = batch->capacity + STROKE_BATCH_GROWTH;
        void* grown = memReAlloc(batch->points, (size_t)capacity * sizeof(GeoPoint));
        if (!grown) return RASTERIZE_BATCH_FULL;
        batch->points = static_cast<GeoPoint*>(grown);
        batch->capacity = capacity;
    }
    batch->points[batch->count] = *a;
    batch->points[batch->count + 1] = *b;
    batch->count += 2;
    return RASTERIZE_OK;
}

int FlushStrokeBatch(StrokeBatch* batch) {
    if (batch->mode != 1) return RASTERIZE_OK;
    aHandlePolygon h{};
    h.poly = rzPolyline(batch->points, batch->count);
    return RasterizeEngineCall(reditBind<REDIT_FONT>(h));
}

int FillPolygonPixels(GeoPoint* points, int32_t count, int fill, int32_t width) {
    if (fill) {
        aHandlePolygon h{};
        h.poly = rzPolyline(points, count);
        return RasterizeEngineCall(reditBind<REDIT_POLYGON>(h));
    }
    aHandlePLine h{};
    h.source = rzPolyline(points, count);
    h.width = width;
    return RasterizeEngineCall(reditBind<REDIT_PLINE>(h));
}

int32_t RemoveDuplicatePoints(GeoPoint* points, int32_t count) {
    if (count <= 0) return 0;
    int32_t used = 1;
    GeoPoint previous = points[0];
    for (int32_t i = 1; i < count; i++) {
        GeoPoint p = points[i];
        if (std::fabs(p.x - previous.x) >= GEO_TOLERANCE ||
            std::fabs(p.y - previous.y) >= GEO_TOLERANCE)
            points[used++] = p;
        previous = p;
    }
    return used;
}
