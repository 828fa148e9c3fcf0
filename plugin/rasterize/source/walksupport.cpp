/*
 * walksupport.cpp - block entity classes, hatch classes, entity copies, the work count and the
 * polyline feed of the wide-segment primitive.
 */
#include "rasterize/walksupport.h"

#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/prompts.h"
#include "rasterize/dashes.h"
#include "rasterize/entities.h"
#include "rasterize/promptids.h"
#include "rasterize/rasterstate.h"
#include "rasterize/widepoly.h"
#include "zcdb.h"
#include "zcdbents.h"
#include "zcdbtables.h"
#include "zced.h"
#include "frame/framestate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Rows of the entity-type table named here.
enum EntityRow : int {
    // Each value is the row that typeRow gets back from FindKeyword for a type name, so these
    // numbers must match the order of the entityKinds table.
    ROW_BLOCK_REFERENCE = 4,
    ROW_BLOCK_END = 5,
    ROW_TEXT = 7,
    ROW_NAMES_BLOCK = 8,
    ROW_ATTRIBUTE = 13,
    ROW_VERTEX = 14,
    ROW_FACE = 15,
    ROW_MTEXT = 16,
    ROW_REGION = 18,
    ROW_RAY = 19,
    ROW_XLINE = 20,
    ROW_HATCH = 24,
    ROW_LEADER = 25,
    ROW_MLINE = 28,
    ROW_SEQUENCE_END = 29,
    ROW_WIPEOUT = 30,
    ROW_MLEADER = 32
};

// Blocks nested deeper than this count nothing more: a block that holds a reference to itself
// would otherwise never end.
constexpr int32_t kMaxCountDepth = 64;

// The type row of an entity list (its group 0); -2 when the list has none.
int typeRow(const PromptKeywordTables& keywords, const resbuf* list) {
    // The first group 0 decides. A null list falls through to -2, so callers can pass the result
    // of zcdbEntGet unchecked, while a group 0 without a string gives -1, which lands in the
    // default case of both switches.
    for (const resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == 0)
            return rb->resval.rstring ? FindKeyword(keywords.entityKinds, rb->resval.rstring) : -1;
    return -2;
}

// The first entity of a named block: 1 found, 0 the block holds none, -1 no such block.
int blockFirstEntity(const wchar_t* name, zds_name first) {
    // A null or empty name skips the table search and counts as no such block.
    resbuf* record = name && *name ? zcdbTblSearch(GetPrompt(kPromptBlockTable), name, 0) : nullptr;
    if (!record) return -1;
    int found = 0;
    // A -2 group whose two name words are both zero is passed over, so a block without entities
    // leaves found at 0.
    for (const resbuf* rb = record; rb && !found; rb = rb->rbnext)
        if (rb->restype == -2 && (rb->resval.rlname[0] || rb->resval.rlname[1])) {
            first[0] = rb->resval.rlname[0], first[1] = rb->resval.rlname[1];
            found = 1;
        }
    // The name words have been copied into the caller's array by now, so nothing points into the
    // record when it is released.
    zcutRelRb(record);
    return found;
}

void blockMissing(const wchar_t* name) {
    zcutPrintf(GetPrompt(kPromptBlockMissing), name ? name : L"");
    zcutPrintf(L"\n");
}

// The sum is made in 64 bits and then clamped, so the count sticks at its limit instead of
// wrapping: 2,000,000,000 plus 500,000,000 is stored as 2,147,483,647.
void addWork(RasterizeState& st, int64_t n) {
    const int64_t total = static_cast<int64_t>(st.workTotal) + n;
    st.workTotal = static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
}

// Counts the entities of a block from its first one to its end marker; `copies` times when the
// block is arrayed.  0, or 2 when an entity cannot be read.
int countBlock(const RasterWalk& walk, const zds_name firstEntity, int64_t copies) {
    RasterizeState& st = walk.state;
    if (st.workDepth >= kMaxCountDepth) return 0;
    // The total on entry is kept so that the share of this block alone can be multiplied
    // afterwards.
    const int32_t remembered = st.workTotal;
    ++st.workDepth;
    // The walk advances its own copy of the name; the caller's first entity stays as it was.
    zds_name e = {firstEntity[0], firstEntity[1]};
    int result = 0;
    for (;;) {
        // CountEntities calls back into countBlock for nested references, which is why the depth
        // is raised before the loop and lowered once after it, on every result.
        const int r = CountEntities(walk, e);
        if (r == 1) break;
        if (r == 2) {
            result = 2;
            break;
        }
        if (zcdbEntNext(e, e) != RTNORM) break;
    }
    --st.workDepth;
    // One copy is already in the total, so only the others are added. With 10 on entry, 15 after
    // the walk and 6 copies, (15 - 10) * 5 = 25 is added, giving 40. After a failure the partial
    // count stays unmultiplied.
    if (result == 0 && copies != 1)
        addWork(st, (static_cast<int64_t>(st.workTotal) - remembered) * (copies - 1));
    return result;
}

// The returned pointer refers to the string inside the list, so it may be used only until that
// list is released.
const wchar_t* textGroup(const resbuf* list, int code) {
    for (const resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == code) return rb->resval.rstring;
    return nullptr;
}

// A missing group and a stored 0 look the same to the caller; the array counts below rely on that.
int intGroup(const resbuf* list, int code) {
    for (const resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == code) return rb->resval.rint;
    return 0;
}

} // namespace

// Decides how a block's entity is to be handled from its type row; just the hatch row needs the
// entity opened as well, because its class depends on the fill.
int ClassifyBlockEntity(const RasterWalk& walk, const zds_name entity) {
    resbuf* list = zcdbEntGet(entity);
    const int row = typeRow(walk.keywords, list);
    zcutRelRb(list);
    switch (row) {
    case -2:
        return BLOCK_ENTITY_FAILED;
    case ROW_TEXT:
    case ROW_NAMES_BLOCK:
    case ROW_FACE:
    case ROW_MTEXT:
    case ROW_REGION:
    case ROW_LEADER:
    // Rows 26 and 27, and row 31 below, have no enumerator and are reached by offset from a named
    // neighbour, so renumbering ROW_LEADER or ROW_WIPEOUT moves them too.
    case ROW_LEADER + 1:
    case ROW_LEADER + 2:
    case ROW_MLINE:
    case ROW_WIPEOUT:
    case ROW_WIPEOUT + 1:
    case ROW_MLEADER:
        return BLOCK_ENTITY_COPY;
    case ROW_HATCH:
        return HatchClass(entity);
    case ROW_SEQUENCE_END:
        return BLOCK_ENTITY_SKIP;
    // Block references, end markers, attributes, vertices, rays and construction lines arrive
    // here, together with rows not named above.
    default:
        return BLOCK_ENTITY_IN_PLACE;
    }
}

// A solid hatch is skipped and a patterned one copied. An object of another class is reported by
// its class name and fails, but it still reaches the close below, since an entity left open would
// block later access.
int HatchClass(const zds_name entity) {
    ZcDbEntity* opened = OpenEntityForRead(entity);
    if (!opened) return BLOCK_ENTITY_FAILED;
    int result;
    if (const ZcDbHatch* hatch = ZcDbHatch::cast(opened)) {
        result = hatch->isSolidFill() ? BLOCK_ENTITY_SKIP : BLOCK_ENTITY_COPY;
    } else {
        const ZcRxClass* cls = opened->isA();
        zcutPrintf(GetPrompt(kPromptUnexpectedClass), cls ? cls->name() : L"");
        result = BLOCK_ENTITY_FAILED;
    }
    opened->close();
    return result;
}

int CopyEntityToDrawing(const zds_name entity) {
    // The application list "*" asks for the extended data of every registered application, so the
    // copy carries it along; zcdbEntGet would return the entity without it.
    resbuf* apps = zcutBuildList(RTSTR, L"*", RTNONE);
    resbuf* list = zcdbEntGetX(entity, apps);
    zcutRelRb(apps);
    // A failed read short-circuits to 0 without calling zcdbEntMake.
    const int made = list && zcdbEntMake(list) == RTNORM;
    zcutRelRb(list);
    return made;
}

// Adds the work of one entity to the state's total. The result steers the loop in countBlock: 0
// goes on to the next entity, 1 marks the end of the block and 2 stops the count as failed.
int CountEntities(const RasterWalk& walk, const zds_name entity) {
    resbuf* list = zcdbEntGet(entity);
    const int row = typeRow(walk.keywords, list);
    int result = 0;
    zds_name first;
    switch (row) {
    case -2:
        result = 2;
        break;
    case ROW_BLOCK_REFERENCE: {
        const wchar_t* name = textGroup(list, 2);
        const int columns = intGroup(list, 70), rows = intGroup(list, 71);
        // A reference to a missing or empty block is reported and adds nothing, yet the result
        // stays 0 so that the rest of the count continues.
        if (blockFirstEntity(name, first) != 1) {
            blockMissing(name);
            break;
        }
        // A count of 0 (absent) is one: an array of 3 columns given without rows is 3 copies.
        const int64_t copies =
            columns || rows ? static_cast<int64_t>(std::max(columns, 1)) * std::max(rows, 1) : 1;
        // The reference has no weight of its own: a block of 12 lines in a 3 by 2 array adds 72.
        result = countBlock(walk, first, copies);
        break;
    }
    case ROW_BLOCK_END:
        result = 1;
        break;
    case ROW_NAMES_BLOCK: {
        const wchar_t* name = textGroup(list, 2);
        const int found = name && *name ? blockFirstEntity(name, first) : -1;
        if (found == 0) {
            blockMissing(name);
        } else if (found == 1) {
            result = countBlock(walk, first, 1);
            // Here the entity itself counts as one on top of its block's contents, so a block of
            // 12 lines adds 13.
            if (result == 0) addWork(walk.state, 1);
        }
        break;
    }
    // These add nothing. Vertices and attributes follow their owner when zcdbEntNext steps along,
    // and counting them would weigh the owner by its number of parts.
    case ROW_ATTRIBUTE:
    case ROW_VERTEX:
    case ROW_RAY:
    case ROW_XLINE:
        break;
    default:
        addWork(walk.state, 1);
        break;
    }
    // Released only here because the block name used in the cases above points into this list.
    zcutRelRb(list);
    return result;
}

namespace {

// What one polyline draws with, and the last segment drawn for its closing segment.
struct PolylineFeed {
    PolylineSegment seg{};
    bool drawn = false;
    GeoPoint lastEnd{};
    double lastEndWidth = 0;

    // Draws the segment now in the record and remembers its end.
    int draw() {
        // The end is remembered before drawing because the feeders overwrite the record with the
        // next vertex, and close needs the end of the segment that was really drawn.
        lastEnd = seg.end;
        lastEndWidth = seg.endWidth;
        drawn = true;
        return RasterizeWideSegment(&seg);
    }
    // The straight closing segment of a closed polyline whose last point is not its first.
    int close() {
        // The drawn test matters because firstPoint is filled in by RasterizeWideSegment on the
        // first segment; without one it would still be zero. An end within 1e-8 of the first point
        // on both axes needs no closing piece.
        if (!seg.closed || !drawn ||
            (std::fabs(lastEnd.x - seg.firstPoint.x) < 1e-8 &&
             std::fabs(lastEnd.y - seg.firstPoint.y) < 1e-8))
            return 0;
        seg.start = lastEnd;
        seg.end = seg.firstPoint;
        // The record may still hold the last vertex's bulge and widths, so all of them are
        // replaced: straight, and running from the last end width back to the first start width.
        seg.bulge = 0;
        seg.startWidth = lastEndWidth;
        seg.endWidth = seg.firstStartWidth;
        return RasterizeWideSegment(&seg);
    }
};

// Turns vertices into segments. A vertex holds the widths and bulge of the segment that leaves it,
// so with A, B and C the first only fills the start, B draws A-B with A's values, and C draws B-C
// with B's.
int feedOldStyle(const ZcDb2dPolyline* polyline, PolylineFeed& feed) {
    if (polyline->polyType() == ZcDb::k2dQuadSplinePoly) return 2;
    ZcDbObjectIterator* it = polyline->vertexIterator();
    if (!it) return 2;
    int result = 0;
    int count = 0;
    for (it->start(); !it->done() && result == 0; it->step()) {
        ZcDb2dVertex* vertex = nullptr;
        // A vertex that cannot be opened is left out, and the segment then runs from the previous
        // vertex to the next one.
        if (zcdbOpenObject(vertex, it->objectId(), ZcDb::kForRead) != Zcad::eOk || !vertex)
            continue;
        // Spline control vertices shape the curve without lying on it, so they are not drawn
        // through.
        if (vertex->vertexType() != ZcDb::k2dSplineCtlVertex) {
            const ZcGePoint3d p = polyline->vertexPosition(*vertex);
            feed.seg.end = GeoPoint{p.x, p.y};
            // Drawing must come before the assignments below, which replace the previous vertex's
            // values with this one's.
            if (count++ > 0) result = feed.draw();
            feed.seg.start = feed.seg.end;
            feed.seg.startWidth = vertex->startWidth();
            feed.seg.endWidth = vertex->endWidth();
            feed.seg.bulge = vertex->bulge();
        }
        vertex->close();
    }
    // The iterator belongs to the caller of vertexIterator and is deleted on success and on
    // failure alike.
    delete it;
    return result;
}

int feedLightweight(const ZcDbPolyline* polyline, PolylineFeed& feed) {
    const unsigned int n = polyline->numVerts();
    for (unsigned int i = 0; i < n; ++i) {
        const ZcDbPolyline::SegType kind = polyline->segType(i);
        if (kind != ZcDbPolyline::kLine && kind != ZcDbPolyline::kArc) continue;
        ZcGePoint2d a, b;
        double startWidth, endWidth, bulge;
        if (polyline->getPointAt(i, a) != Zcad::eOk ||
            polyline->getPointAt((i + 1) % n, b) != Zcad::eOk ||
            polyline->getWidthsAt(i, startWidth, endWidth) != Zcad::eOk ||
            polyline->getBulgeAt(i, bulge) != Zcad::eOk)
            continue;
        feed.seg.start = GeoPoint{a.x, a.y};
        feed.seg.end = GeoPoint{b.x, b.y};
        feed.seg.startWidth = startWidth;
        feed.seg.endWidth = endWidth;
        feed.seg.bulge = bulge;
        if (feed.draw() != 0) return 2;
    }
    return 0;
}

} // namespace

int RasterizePolylineEntity(const RasterWalk& walk, const zds_name entity, const XformChain* chain,
                            int32_t penWidth, const wchar_t* layerLinetype,
                            const wchar_t* parentLinetype) {
    int32_t code;
    ZcDbEntity* opened = OpenEntityWithClassCode(entity, &code);
    if (!opened) return 2;
    // The mode switch overrides the caller's pen width, which matters for polylines whose own
    // widths are zero.
    if (walk.image.rasterizeModeSwitch == 1) penWidth = 1;
    const auto* oldStyle = ZcDb2dPolyline::cast(opened);
    const auto* lightweight = ZcDbPolyline::cast(opened);
    if (!oldStyle && !lightweight) {
        opened->close();
        return 2;
    }
    PolylineFeed feed;
    PolylineSegment& seg = feed.seg;
    // Set once per polyline: it makes the first segment record the closing point and keeps it from
    // being joined to a segment before it. RasterizeWideSegment clears it.
    seg.first = 1;
    // At least one pixel, even for a zero or negative pen width.
    seg.pixelWidth = std::max(penWidth, 1);
    seg.closed = oldStyle ? oldStyle->isClosed() : lightweight->isClosed();
    seg.linetypeScale = opened->linetypeScale();
    seg.chain = chain;
    // The linetype record stays open while segments are drawn, since seg.linetype points to it; it
    // may be null, in which case the dash pattern is used.
    ZcDbLinetypeTableRecord* linetype =
        OpenEntityLinetype(parentLinetype, layerLinetype, opened->linetype());
    seg.linetype = linetype;
    DashPatternFromLinetype(parentLinetype, layerLinetype, opened->linetype(), seg.linetypeScale,
                            &seg.pattern);
    int result = oldStyle ? feedOldStyle(oldStyle, feed) : feedLightweight(lightweight, feed);
    // The closing segment still uses the pattern and the linetype, so it must be drawn before both
    // are given up. It is left out once a segment has failed.
    if (result == 0) result = feed.close();
    FreeDashPattern(&seg.pattern);
    if (linetype) linetype->close();
    opened->close();
    return result == 0 ? 0 : 2;
}
