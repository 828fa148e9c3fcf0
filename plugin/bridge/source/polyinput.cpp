/*
 * polyinput.cpp - polygon and fence input with their temporary outline: GetPolygon, GetFence,
 * AddOutlineSegment, EraseOutline, AppendOutlineLine.
 *
 * While the user picks vertices the edges picked so far are shown as real lines of model
 * space, so they stay on screen through redraws; every way out of the input erases them.
 * Outline points are handed over in pixels of the active image and drawn in drawing units,
 * so the outline lies exactly where the engine will see the shape.  A new polygon edge is
 * refused when it meets an earlier edge (not the one it continues); the closing edge may
 * touch the first vertex, which it ends in.
 */
#include "bridgework.h"
#include "selection.h"
#include "bridge/selectionprompts.h"
#include "frame/prompts.h"
#include "frame/utils.h"
#include "geom.h"
#include "interact/cadservices.h"
#include "interact/input.h"
#include "zcdbtables.h"
#include "zced.h"

#include <cmath>

namespace {

// Nearer than this to the last vertex in x and in y is the same point.
constexpr double kSamePoint = 1e-4;
// A meeting point of the closing edge this near the first vertex is where it ends.
constexpr double kAtFirstVertex = 1e-8;
// The most picked vertices: a polygon keeps room for its closing copy.
constexpr int kMaxPolygonPicks = kMaxShapeVertices - 2;

SelectionState& selection() {
    return bridgeWork().selection;
}

void addOutlinePoint(const GeoPoint& p) {
    GeoPoint px = UcsToPixel(p);
    AddOutlineSegment(px.x, px.y);
}

bool samePoint(const GeoPoint& a, const GeoPoint& b, double within) {
    return std::fabs(a.x - b.x) < within && std::fabs(a.y - b.y) < within;
}

/* Whether the edge from v[n-1] to p meets one of the edges v[j-1]-v[j], j = n-2 down to 1;
 * a meeting point at `except` (the first vertex, for the closing edge) does not count. */
bool crossesEarlierEdge(const GeoPoint* v, int n, const GeoPoint& p, const GeoPoint* except) {
    GeoLine edge = {v[n - 1].x, v[n - 1].y, p.x, p.y};
    for (int j = n - 2; j >= 1; j--) {
        GeoLine earlier = {v[j - 1].x, v[j - 1].y, v[j].x, v[j].y};
        GeoPoint m;
        if (!geoLineIntersect(&edge, &earlier, &m)) continue;
        if (!geoPointOnSegment(&edge, &m) || !geoPointOnSegment(&earlier, &m)) continue;
        if (except && samePoint(m, *except, kAtFirstVertex)) continue;
        return true;
    }
    return false;
}

/* The vertex questions shared by polygon and fence input.  closed: the polygon rules
 * (crossing test, Enter closes, at least three vertices).  Answers the vertex count with the
 * outline erased, or 0. */
int askVertices(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
                const wchar_t* nextPrompt, GeoPoint* v, bool closed) {
    int n = 0;
    for (;;) {
        if (n == 0) {
            if (!PromptPointOrKeyword(table, keywords, firstPrompt, &v[0])) return 0;
            n = 1;
            addOutlinePoint(v[0]);
        }
        GeoPoint p;
        int32_t undo = 0;
        // An answer the host could not deliver ends the input like a cancel.
        SetLastInputStatus(kInputUnreadable);
        if (!PromptNextPoint(0, nextPrompt, zcedGetPoint, 1, &undo, &v[n - 1], &p)) {
            if (GetLastInputStatus() != kInputEnter) break;
            if (!closed) {
                EraseOutline();
                return n;
            }
            if (n < 3) break;
            if (crossesEarlierEdge(v, n, v[0], &v[0])) {
                ShowPromptOrMessage(GetPrompt(kPromptEdgesCross));
                continue;
            }
            v[n++] = v[0];
            addOutlinePoint(v[0]);
        } else if (undo) {
            EraseOutline();
            n--;
            for (int k = 0; k < n; k++)
                addOutlinePoint(v[k]);
            continue;
        } else if (samePoint(p, v[n - 1], kSamePoint)) {
            ShowPromptOrMessage(GetPrompt(kPromptPointTooClose));
            continue;
        } else if (closed && crossesEarlierEdge(v, n, p, nullptr)) {
            ShowPromptOrMessage(GetPrompt(kPromptEdgesCross));
            continue;
        } else {
            v[n++] = p;
            addOutlinePoint(p);
            if (n < kMaxShapeVertices) continue;
        }
        EraseOutline();
        if (n < kMaxShapeVertices) return n;
        ShowPromptOrMessage(GetPrompt(kPromptTooManyVertices));
        return 0;
    }
    EraseOutline();
    return 0;
}

} // namespace

int GetPolygon(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
               const wchar_t* nextPrompt, GeoPolyline* poly) {
    static_assert(kMaxPolygonPicks == 125, "125 picked vertices and the closing copy");
    int n = askVertices(table, keywords, firstPrompt, nextPrompt, poly->vertlst, true);
    if (!n) return 0;
    poly->vertcnt = n;
    poly->closed = 1;
    return 1;
}

int GetFence(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
             const wchar_t* nextPrompt, GeoPolyline* poly) {
    int n = askVertices(table, keywords, firstPrompt, nextPrompt, poly->vertlst, false);
    if (!n) return 0;
    poly->vertcnt = n;
    poly->closed = 0;
    return 1;
}

int32_t AddOutlineSegment(double x, double y) {
    SelectionState& s = selection();
    GeoPoint p = {x, y};
    PixelToUcs(&p);
    if (s.outlineCount > 0) AppendOutlineLine(&s.outlineLastPoint, &p);
    s.outlineLastPoint = p;
    return ++s.outlineCount;
}

void EraseOutline() {
    SelectionState& s = selection();
    for (int32_t k = s.outlineCount - 1; k >= 1; k--) {
        ZcDbEntity* line = nullptr;
        if (s.outlineIds[k].isNull() ||
            zcdbOpenObject(line, s.outlineIds[k], ZcDb::kForWrite) != Zcad::eOk)
            continue; // never made
        line->erase();
        if (line->close() != Zcad::eOk) zcrx_abort(L"Unable to close database record.\n");
    }
    s.outlineCount = 0;
}

/* One outline line in model space, in the slot of the current outline point.  A line the
 * drawing does not take is dropped with a message; the point still counts. */
void AppendOutlineLine(const GeoPoint* from, const GeoPoint* to) {
    SelectionState& s = selection();
    ZcDbDatabase* db = WorkingDatabase();
    if (!db || s.outlineCount >= kOutlineSlots) return;
    auto* line = new ZcDbLine(ZcGePoint3d(from->x, from->y, 0), ZcGePoint3d(to->x, to->y, 0));
    line->setDatabaseDefaults(db);
    line->setNormal(db->pucsxdir().crossProduct(db->pucsydir()).normal());
    ZcDbBlockTable* blocks = nullptr;
    if (db->getBlockTable(blocks, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L"Unable to open block table.\n");
        delete line;
        return;
    }
    ZcDbBlockTableRecord* space = nullptr;
    if (blocks->getAt(ZCDB_MODEL_SPACE, space, ZcDb::kForWrite) != Zcad::eOk) {
        zcutPrintf(L"Unable to open model space block.\n");
        delete line;
        if (blocks->close() != Zcad::eOk) zcrx_abort(L"Unable to close block table.\n");
        return;
    }
    if (blocks->close() != Zcad::eOk) zcrx_abort(L"Unable to close block table.\n");
    ZcDbObjectId id;
    if (space->appendZcDbEntity(id, line) != Zcad::eOk) {
        zcutPrintf(L"Unable to append entity.\n");
        delete line;
        if (space->close() != Zcad::eOk) zcrx_abort(L"Unable to close database record.\n");
        return;
    }
    if (line->close() != Zcad::eOk) zcrx_abort(L"Unable to close entity.\n");
    if (space->close() != Zcad::eOk) zcrx_abort(L"Unable to close database record.\n");
    s.outlineIds[s.outlineCount] = id;
}
