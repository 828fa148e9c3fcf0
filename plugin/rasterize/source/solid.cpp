/*
 * solid.cpp - RasterizeSolid: SOLID and TRACE entities.
 *
 * The four corners come in the entity's drawing order (10, 11, 13, 12), mapped through the
 * chain and converted to pixels; repeated corners fall away.  Two corners are a line, three a
 * triangle, four a quadrilateral, which is split into two triangles meeting at the crossing
 * when two opposite edges cross (corners given in "bow-tie" order).  The host's fill switch
 * (main prompt 342) chooses between the filled area and its outline.
 */
#include "rasterize/primitives.h"

#include "bridge/bridge.h"
#include "frame/prompts.h"
#include "rasterize/promptids.h"
#include "geom.h"
#include "reditclient.h"
#include "zced.h"

namespace {

/* The fill switch; 1 (the host's default) when it cannot be read. */
int sdFillFlag() {
    resbuf rb{};
    if (zcedGetVar(GetPrompt(kPromptSolidFillVariable), &rb) != RTNORM) return 1;
    if (rb.restype == RTSHORT) return rb.resval.rint;
    if (rb.restype == RTLONG) return rb.resval.rlong != 0;
    return 1;
}

/* A closed triangle a, b, c. */
int sdTriangle(const GeoPoint& a, const GeoPoint& b, const GeoPoint& c, int fill, int32_t width) {
    GeoPoint t[4] = {a, b, c, a};
    return FillPolygonPixels(t, 4, fill, width);
}

/* Where segments p0-p1 and q0-q1 cross; false when they do not. */
bool sdCrossing(const GeoPoint& p0, const GeoPoint& p1, const GeoPoint& q0, const GeoPoint& q1,
                GeoPoint* x) {
    GeoLine l1{p0.x, p0.y, p1.x, p1.y}, l2{q0.x, q0.y, q1.x, q1.y};
    return geoLineIntersect(&l1, &l2, x) == 1 && geoPointOnSegment(&l1, x) &&
           geoPointOnSegment(&l2, x);
}

} // namespace

int RasterizeSolid(const resbuf* entity, const XformChain* chain, int32_t width) {
    int fill = sdFillFlag();
    // Group 10 + i goes to slot kSlot[i]: the solid is drawn 10, 11, 13, 12.
    constexpr int kSlot[4] = {0, 1, 3, 2};
    GeoPoint s[5]{};
    bool seen[4] = {false, false, false, false};
    for (const resbuf* rb = entity; rb; rb = rb->rbnext) {
        int i = rb->restype - 10;
        if (i < 0 || i > 3) continue;
        GeoPoint p{rb->resval.rpoint[0], rb->resval.rpoint[1]};
        XformPoint(&p, chain);
        s[kSlot[i]] = WorldToPixel(p);
        seen[i] = true;
    }
    if (!seen[0] || !seen[1] || !seen[2]) return RASTERIZE_FAILED;
    if (!seen[3]) s[kSlot[3]] = s[kSlot[2]]; // a triangle: its fourth corner is its third

    int32_t n = RemoveDuplicatePoints(s, 4);
    if (n == 2) {
        aHandleLine h{};
        h.source = GeoLine{s[0].x, s[0].y, s[1].x, s[1].y};
        h.width = width;
        return RasterizeEngineCall(reditBind<REDIT_LINE>(h));
    }
    if (n == 3) return sdTriangle(s[0], s[1], s[2], fill, width);
    if (n != 4) return RASTERIZE_OK;
    s[4] = s[0];
    GeoPoint x;
    if (sdCrossing(s[0], s[1], s[2], s[3], &x)) {
        if (sdTriangle(x, s[1], s[2], fill, width) != RASTERIZE_OK) return RASTERIZE_FAILED;
        return sdTriangle(s[0], s[3], x, fill, width);
    }
    if (sdCrossing(s[1], s[2], s[3], s[4], &x)) {
        if (sdTriangle(s[0], s[1], x, fill, width) != RASTERIZE_OK) return RASTERIZE_FAILED;
        return sdTriangle(s[2], s[3], x, fill, width);
    }
    return FillPolygonPixels(s, 5, fill, width);
}
