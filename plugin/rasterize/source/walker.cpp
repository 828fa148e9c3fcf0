/*
 * walker.cpp - the entity walker: colours and pen widths, the dispatch over the entity-type
 * table, block references walked in place cell by cell, explosion through the host, rays and
 * construction lines cut at the image, and splines faceted into segments.
 */
#include "rasterize/walker.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/cadservices.h"
#include "rasterize/attributes.h"
#include "rasterize/dashes.h"
#include "rasterize/entities.h"
#include "rasterize/linetype.h"
#include "rasterize/penwidth.h"
#include "rasterize/primitives.h"
#include "rasterize/promptids.h"
#include "rasterize/rasterstate.h"
#include "rasterize/shxtext.h"
#include "rasterize/splinefacet.h"
#include "rasterize/tolerance.h"
#include "rasterize/walksupport.h"
#include "zcdb.h"
#include "zcdbents.h"
#include "zced.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Rows of the entity-type table.
enum WalkRow : int {
    // The numbers are the positions FindKeyword returns for a type name in
    // walk.keywords.entityKinds, so the order of that list and these values must change together.
    // Rows 25 to 28 have no name here and reach the default of dispatch, which explodes the
    // entity.
    ROW_POLYLINE = 0,
    ROW_ARC = 1,
    ROW_CIRCLE = 2,
    ROW_LINE = 3,
    ROW_BLOCK_REFERENCE = 4,
    ROW_BLOCK_END = 5,
    ROW_SHAPE = 6,
    ROW_TEXT = 7,
    ROW_NAMES_BLOCK = 8,
    ROW_POINT = 9,
    ROW_SOLID = 10,
    ROW_TRACE = 11,
    ROW_ATTDEF = 12,
    ROW_ATTRIBUTE = 13,
    ROW_VERTEX = 14,
    ROW_FACE = 15,
    ROW_MTEXT = 16,
    ROW_ELLIPSE = 17,
    ROW_REGION = 18,
    ROW_RAY = 19,
    ROW_XLINE = 20,
    ROW_SPLINE = 21,
    ROW_TOLERANCE = 22,
    ROW_LWPOLYLINE = 23,
    ROW_HATCH = 24,
    ROW_SEQUENCE_END = 29
};

// A block that holds a reference to itself would otherwise be walked until the stack ends.
constexpr int32_t kMaxBlockDepth = 64;

constexpr double kTwoPi = 2 * std::numbers::pi;

// The host's wording when an object id names no entity.
constexpr const wchar_t* kInvalidObjectId = L"\nError invalid objectId: %s";

// Gives the first group with the code, so a code that occurs several times yields its earliest
// value. A null list is simply empty and gives null, which lets callers pass the result of a
// failed lookup straight in.
const resbuf* findGroup(const resbuf* list, int code) {
    for (const resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == code) return rb;
    return nullptr;
}
// The pointer leads into the list itself and dies with it; copy the text if it must outlive the
// list. The code must be one that holds a string, since the union is read without checking.
const wchar_t* textOf(const resbuf* list, int code) {
    const resbuf* rb = findGroup(list, code);
    return rb ? rb->resval.rstring : nullptr;
}
// The fallback stands in for an absent group only: a stored 0 comes back as 0, not as the
// fallback.
double realOf(const resbuf* list, int code, double fallback) {
    const resbuf* rb = findGroup(list, code);
    return rb ? rb->resval.rreal : fallback;
}
// An absent group and a stored 0 look the same here, so callers treat 0 as "not given": a colour
// of 0 as none of its own, an array count of 0 as 1.
int32_t intOf(const resbuf* list, int code) {
    const resbuf* rb = findGroup(list, code);
    return rb ? rb->resval.rint : 0;
}
// The z value is dropped, and an absent group gives the origin.
GeoPoint pointOf(const resbuf* list, int code) {
    const resbuf* rb = findGroup(list, code);
    return rb ? GeoPoint{rb->resval.rpoint[0], rb->resval.rpoint[1]} : GeoPoint{0, 0};
}

// What one walk reads of its entity before drawing it.
struct WalkContext {
    // The walk, list and chain are borrowed. The list belongs to the RasterizeEntity call that
    // filled this context, so no context may outlive that call.
    const RasterWalk& walk;
    const ImageRecord* image = nullptr; // the record of the image drawn into
    const resbuf* list = nullptr;
    const XformChain* chain = nullptr;
    int graster = 0;
    // Chosen by graster from one of two flags of the image record. While it is false the colours
    // below stay 0, as RasterizeEntity does not collect them.
    bool penTable = false;
    int32_t width = 0;
    // Kept apart from the resolved colour because explode hands it on unchanged: a piece of colour
    // 0 must take the colour of the parent, not that of the exploded entity.
    int32_t parentColour = 0; // as received
    int32_t entityColour = 0; // its group 62, the parent's colour for 0
    int32_t colour = 0;       // resolved: entity, else layer
    std::wstring layerLinetype = {};
    std::wstring parentLinetype = {};

    // The width for an entity that carries its own non-zero colour under the pen table.
    int32_t widthByColour() const {
        // Group 62 is read again here instead of using entityColour, which may hold the parent's
        // colour. The base is width, already put through PenWidthForColour once by
        // RasterizeEntity, not the pen width of the image record.
        const int32_t own = intOf(list, 62);
        return penTable && own != 0 ? PenWidthForColour(width, own, graster) : width;
    }
};

// A straight line with its line type: the host's record when it can be opened (shapes and
// texts included), else the plain dash pattern.
int drawLine(const WalkContext& w, GeoPoint a, GeoPoint b, int32_t width, double linetypeScale) {
    const wchar_t* own = textOf(w.list, 6);
    if (ZcDbLinetypeTableRecord* record =
            OpenEntityLinetype(w.parentLinetype.c_str(), w.layerLinetype.c_str(), own)) {
        // The result is held so that the record, opened by OpenEntityLinetype, is closed before
        // returning.
        const int r = RasterizeLinetypeSegment(record, &a, &b, width, linetypeScale, w.chain);
        record->close();
        return r;
    }
    DashPattern pattern{};
    DashPatternFromLinetype(w.parentLinetype.c_str(), w.layerLinetype.c_str(), own, linetypeScale,
                            &pattern);
    // The pattern filled above is released by FreeDashPattern on the way out; the result is kept
    // in r across that call.
    const int r = RasterizeDashedSegment(&pattern, a, b, width, w.chain);
    FreeDashPattern(&pattern);
    return r;
}

int walkCircular(const WalkContext& w, bool circle) {
    ArcRecord arc{};
    // ReadCircularGroups wants somewhere to put the colour; the width below comes from
    // widthByColour, which reads group 62 itself.
    int32_t colour = 0;
    const wchar_t* linetype = nullptr;
    ReadCircularGroups(w.list, &arc, &colour, &linetype);
    DashPattern pattern{};
    DashPatternFromLinetype(w.parentLinetype.c_str(), w.layerLinetype.c_str(), linetype, 1.0,
                            &pattern);
    const int32_t width = w.widthByColour();
    const int r = circle ? RasterizeDashedCircle(&arc, &pattern, width, w.chain)
                         : RasterizeDashedArc(&arc, &pattern, width, w.chain);
    FreeDashPattern(&pattern);
    return r;
}

int walkEllipse(const WalkContext& w) {
    EllipseRecord ellipse{};
    int32_t colour = 0;
    const wchar_t* linetype = nullptr;
    ReadEllipseGroups(w.list, &ellipse, &colour, &linetype);
    const int32_t width = w.widthByColour();
    DashPattern pattern{};
    DashPatternFromLinetype(w.parentLinetype.c_str(), w.layerLinetype.c_str(), linetype, 1.0,
                            &pattern);
    // A sweep short of a whole turn is an arc: 0 to 3.14 takes this branch, 0 to exactly two pi
    // takes the closed ellipse. The results of both calls are dropped, so an ellipse answers 0
    // whatever they return.
    if (std::fabs(ellipse.end - ellipse.start) < kTwoPi)
        RasterizeDashedEllipseArc(&ellipse, &pattern, width, w.chain);
    else
        RasterizeDashedEllipse(&ellipse, &pattern, width, w.chain);
    FreeDashPattern(&pattern);
    return 0;
}

// A ray or construction line cut at the image's extents in drawing units.
int walkInfinite(const WalkContext& w, bool ray) {
    // Both ends start at the base point. Each branch moves b to the edge the direction points at,
    // and moves a to the opposite edge only for a construction line, so a ray keeps its start.
    const GeoPoint base = pointOf(w.list, 10), dir = pointOf(w.list, 11);
    const GeoExtents& e = w.image->extents;
    GeoPoint a = base, b = base;
    // Near-vertical directions are taken out first because the general branch divides by dir.x.
    if (std::fabs(dir.x) < 1e-8) {
        const bool up = dir.y == 1.0;
        b.y = up ? e.ymax : e.ymin;
        if (!ray) a.y = up ? e.ymin : e.ymax;
    } else if (std::fabs(dir.y) < 1e-8) {
        const bool right = dir.x == 1.0;
        b.x = right ? e.xmax : e.xmin;
        if (!ray) a.x = right ? e.xmin : e.xmax;
    } else {
        // Cut at the x extents only; y follows from the slope and may lie outside the image. With
        // base (2, 1), direction (0.6, 0.8) and x from 0 to 10, the slope is 1.333 and b becomes
        // (10, 11.67). A ray keeps a at (2, 1); a construction line gets a = (0, -1.67).
        const double slope = dir.y / dir.x;
        b.x = dir.x < 0 ? e.xmin : e.xmax;
        if (!ray) a.x = dir.x < 0 ? e.xmax : e.xmin;
        b.y = base.y + slope * (b.x - base.x);
        // For a ray a.x still equals base.x, so this leaves a.y at base.y.
        a.y = base.y + slope * (a.x - base.x);
    }
    return drawLine(w, a, b, w.width, realOf(w.list, 48, 1.0));
}

int walkSpline(const WalkContext& w, const zds_name entity) {
    // From here each way out has to close the entity, and the early returns below do so one by
    // one.
    ZcDbEntity* opened = OpenEntityForRead(entity); // prompts 745 and 746 on failure
    if (!opened) return 2;
    const auto* spline = ZcDbSpline::cast(opened);
    if (!spline) {
        const ZcRxClass* cls = opened->isA();
        zcutPrintf(GetPrompt(kPromptUnexpectedClass), cls ? cls->name() : L"");
        opened->close();
        return 2;
    }
    ZcGePoint3dArray points;
    bool gotPoints;
    {
        FacetSplineChordal facets;
        if (!facets.Init(spline, 0.001, 10000)) {
            zcutPrintf(GetPrompt(kPromptSplineNotFaceted));
            opened->close();
            return 2;
        }
        // The points land in an array declared outside this scope, so they remain usable after the
        // faceter and the open entity are gone.
        gotPoints = facets.GetPoints(points); // prompt 904 when too many are needed
    }
    // Copied while the spline is still open, because the dash pattern is built only after the
    // close.
    const std::wstring linetype = spline->linetype() ? spline->linetype() : L"";
    opened->close();
    if (!gotPoints || points.length() == 0) {
        zcutPrintf(GetPrompt(kPromptSplineNoPoints));
        return 2;
    }
    DashPattern pattern{};
    DashPatternFromLinetype(w.parentLinetype.c_str(), w.layerLinetype.c_str(), linetype.c_str(),
                            1.0, &pattern);
    int r = 0;
    // N points give N - 1 segments, all drawn with the same pattern object. The first segment that
    // answers other than 0 ends the loop, and a single point draws nothing and counts as success.
    for (int i = 1; i < points.length() && r == 0; ++i)
        r = RasterizeDashedSegment(&pattern, GeoPoint{points[i - 1].x, points[i - 1].y},
                                   GeoPoint{points[i].x, points[i].y}, w.width, w.chain);
    FreeDashPattern(&pattern);
    return r == 0 ? 0 : 2;
}

int walkTolerance(const WalkContext& w, const zds_name entity) {
    const wchar_t* text = textOf(w.list, 1);
    const wchar_t* style = textOf(w.list, 3);
    // Group 3 is preferred for the style name; group 7 is read only when it is absent.
    if (!style) style = textOf(w.list, 7);
    const GeoPoint at = pointOf(w.list, 10), axis = pointOf(w.list, 11);
    // A direction a little longer than 1 from rounding still has an angle.
    const double angle0 = std::acos(std::clamp(axis.x, -1.0, 1.0));
    // The arc cosine covers 0 to pi only, so a direction pointing down is mirrored: for (0, -1) it
    // gives pi/2, and two pi less that is 3 pi/2, or 270 degrees.
    const double angle = axis.y < 0 ? kTwoPi - angle0 : angle0;
    const int32_t width = w.widthByColour();
    if (!text) return 0;
    DashPattern pattern{}, solid{};
    DashPatternFromLinetype(w.parentLinetype.c_str(), w.layerLinetype.c_str(), textOf(w.list, 6),
                            1.0, &pattern);
    // The frame is laid out from a local origin (0, 0); this link turns it and moves it to the
    // insertion point, then hands on to the enclosing chain. A direction that is not a number
    // survives the clamp, hence the test that falls back to 0.
    const XformChain placement{1, 1, std::isfinite(angle) ? angle : 0, at.x, at.y, 0, 0, w.chain};
    GeoPoint start{0, 0};
    const int r =
        RasterizeTolerance(entity, style, text, &pattern, &solid, &start, width, &placement);
    FreeDashPattern(&pattern);
    return r == 0 ? 0 : 2;
}

int walkText(const WalkContext& w, const zds_name entity) {
    const int32_t depth = w.walk.state.blockDepth;
    // Any answer but 2 means the font engine has drawn the text. Stroking it as well would burn it
    // twice.
    if (RasterizeTrueTypeText(entity, depth, w.chain) != 2) return 0;
    return RasterizeShxText(depth, ROW_TEXT, w.list, w.chain, w.width, w.penTable ? 1 : 0,
                            w.entityColour, w.graster) == 2
               ? 2
               : 0;
}

// Declared ahead because dispatch calls both, and both lead back through RasterizeEntity into
// dispatch for the pieces or block contents.
int explode(const zds_name entity, const WalkContext& w);
int walkBlockReference(const zds_name entity, const WalkContext& w);

// Answers 0 for handled, 1 for the end of a block, 2 for failure, 4 for left undrawn and 5 for
// exploded. Results of drawing routines are narrowed to 0 or 2, so that a stray 1 from one of them
// cannot end the loop over a block early.
int dispatch(int row, const zds_name entity, const WalkContext& w) {
    switch (row) {
    case ROW_POLYLINE:
    case ROW_LWPOLYLINE:
        return RasterizePolylineEntity(w.walk, entity, w.chain, w.width, w.layerLinetype.c_str(),
                                       w.parentLinetype.c_str()) == 2
                   ? 2
                   : 0;
    case ROW_ARC:
    case ROW_CIRCLE:
        return walkCircular(w, row == ROW_CIRCLE) == 2 ? 2 : 0;
    case ROW_LINE:
        return drawLine(w, pointOf(w.list, 10), pointOf(w.list, 11), w.widthByColour(),
                        realOf(w.list, 48, 1.0)) == 2
                   ? 2
                   : 0;
    case ROW_BLOCK_REFERENCE:
        return walkBlockReference(entity, w);
    case ROW_BLOCK_END:
        // Tells walkBlockReference that the definition is finished.
        return 1;
    case ROW_SHAPE:
        return RasterizeShapeEntity(w.list, w.chain, w.width) == 2 ? 2 : 0;
    case ROW_TEXT:
        return walkText(w, entity);
    case ROW_POINT: {
        const GeoPoint p = pointOf(w.list, 10);
        // A point is a line whose two ends coincide, so it gets its size from the pen width alone.
        return RasterizeLine(&p, &p, w.widthByColour(), w.chain, 0) == 2 ? 2 : 0;
    }
    case ROW_SOLID:
    case ROW_TRACE:
        return RasterizeSolid(w.list, w.chain, w.width) == 2 ? 2 : 0;
    case ROW_ATTDEF:
        return RasterizeAttdefText(entity, w.chain, w.width) == 2 ? 2 : 0;
    case ROW_ATTRIBUTE:
    case ROW_VERTEX:
    case ROW_SEQUENCE_END:
        // Nothing is drawn for these when met on their own. Attributes are handled from their
        // block reference, in walkBlockReference.
        return 0;
    case ROW_FACE:
    case ROW_REGION:
        return explode(entity, w);
    case ROW_ELLIPSE:
        return walkEllipse(w);
    case ROW_RAY:
    case ROW_XLINE:
        return walkInfinite(w, row == ROW_RAY) == 2 ? 2 : 0;
    case ROW_SPLINE:
        return walkSpline(w, entity);
    case ROW_TOLERANCE:
        return walkTolerance(w, entity);
    case ROW_HATCH:
        return FindGroup70(w.list, 0) != 0 ? 4 : explode(entity, w);
    case ROW_NAMES_BLOCK:
        return HasBlockName(w.list) ? explode(entity, w) : 4;
    default: // multiline texts, leaders, dimensions and the other kinds without drawing code
        return explode(entity, w);
    }
}

// The host explodes the entity; each piece is walked and erased.  5, or 4 when the host
// left the entity whole.
int explode(const zds_name entity, const WalkContext& w) {
    // Echo and the host variable are changed for the length of the command and the walk. Their old
    // values must be put back on all three ways out: entity left whole, exception and normal end.
    const int32_t echo = SetCommandEcho(0);
    const int mode = ExchangeHostVar1074(0);
    // Marks the end of the drawing before the command runs; whatever follows this entity
    // afterwards is taken as a piece of the explosion.
    zds_name last = {0, 0};
    const bool haveLast = zcdbEntLast(last) == RTNORM;
    zcedCommand(RTSTR, L"_EXPLODE", RTENAME, entity, RTNONE);
    // What the host left whole (nothing to explode) stays: toggling it would erase it.
    resbuf* whole = zcdbEntGet(entity);
    if (whole) {
        zcutRelRb(whole);
        ExchangeHostVar1074(mode);
        SetCommandEcho(echo);
        return 4;
    }
    // Decides whether the exploded entity returns. zcdbEntDel toggles, so calling it on the entity
    // the host has erased restores it; a member of the walk's selection is left erased.
    const bool member = zcedSSMemb(entity, w.walk.selection) == RTNORM;
    // The pieces are gathered first: walking one may explode it in turn, and its own pieces,
    // made after the end, are that walk's to draw.
    std::vector<std::pair<int64_t, int64_t>> pieces;
    zds_name at = {last[0], last[1]};
    while (haveLast && zcdbEntNext(at, at) == RTNORM)
        pieces.emplace_back(at[0], at[1]);
    // Outside a block the pieces already lie in drawing coordinates and need no transform.
    const XformChain* chain = w.walk.state.blockDepth > 0 ? w.chain : nullptr;
    size_t next = 0;
    try {
        for (; next < pieces.size(); ++next) {
            const zds_name piece = {pieces[next].first, pieces[next].second};
            RasterizeEntity(w.walk, piece, chain, w.graster, w.parentColour,
                            w.parentLinetype.c_str(), 0);
            // Erased only after its walk, and before next moves on. If the walk of piece 1 of 3
            // throws, next is still 1, so the handler erases pieces 1 and 2 and does not toggle
            // piece 0 back.
            zcdbEntDel(piece);
        }
    } catch (...) {
        // The drawing is left as before the explosion: no piece stays, the entity comes back.
        for (; next < pieces.size(); ++next) {
            const zds_name piece = {pieces[next].first, pieces[next].second};
            zcdbEntDel(piece);
        }
        if (!member) zcdbEntDel(entity);
        ExchangeHostVar1074(mode);
        SetCommandEcho(echo);
        throw;
    }
    if (!member) zcdbEntDel(entity);
    ExchangeHostVar1074(mode);
    SetCommandEcho(echo);
    return 5;
}

} // namespace

namespace {

// The entities of the block definition, walked in place for every cell of the reference's
// array, last row and column first.
int walkBlockReference(const zds_name entity, const WalkContext& w) {
    const resbuf* list = w.list;
    const wchar_t* name = textOf(list, 2);
    // The line type handed down to the contents: the reference's own name if it has one, else the
    // name it received itself.
    std::wstring linetype = w.parentLinetype;
    if (const wchar_t* own = textOf(list, 6)) linetype = own;
    const GeoPoint at = pointOf(list, 10);
    const double sx = realOf(list, 41, 1.0), sy = realOf(list, 42, 1.0);
    const double columnSpacing = realOf(list, 44, 0), rowSpacing = realOf(list, 45, 0);
    const double rotation = realOf(list, 50, 0);
    const int32_t own = intOf(list, 62);
    // With no colour of its own the reference passes on its resolved one, which is the parent's
    // colour or the layer's under the pen table and 0 without it.
    const int32_t colour = own != 0 ? own : w.colour;
    // Attributes are drawn once, under the enclosing chain and not the placement built below, and
    // before the lookup, so they appear even when the definition is missing.
    if (intOf(list, 66) == 1) RasterizeBlockAttributes(entity, w.chain, w.width);

    resbuf* record = name ? zcdbTblSearch(GetPrompt(kPromptBlockTable), name, 1) : nullptr;
    // Group -2 of the table record names the first entity of the definition. An absent or zero
    // name means there is nothing to walk; that is reported but answers 0, so an enclosing block
    // does not fail over it.
    const resbuf* firstGroup = findGroup(record, -2);
    if (!record || !firstGroup ||
        (firstGroup->resval.rlname[0] == 0 && firstGroup->resval.rlname[1] == 0)) {
        zcutPrintf(GetPrompt(kPromptBlockMissing), name ? name : L"");
        zcutPrintf(L"\n");
        zcutRelRb(record);
        return 0;
    }
    // The name and the base point are copied out because the record is released next.
    const zds_name first = {firstGroup->resval.rlname[0], firstGroup->resval.rlname[1]};
    const GeoPoint base = pointOf(record, 10);
    zcutRelRb(record);
    // A reference to the counter in the shared state, so nested references all count on the same
    // one. The limit is tested before the increment, so that early return has nothing to undo.
    int32_t& depth = w.walk.state.blockDepth;
    if (depth >= kMaxBlockDepth) return 2;

    ++depth;
    // An absent or zero count means a single row or column.
    const int32_t columns = std::max(intOf(list, 70), 1), rows = std::max(intOf(list, 71), 1);
    const bool turned = std::fabs(rotation) >= 1e-8;
    const double c = turned ? std::cos(rotation) : 1, s = turned ? std::sin(rotation) : 0;
    // Links to the enclosing chain, which is how nested references compound. Only dx and dy change
    // from cell to cell.
    XformChain placement{sx, sy, rotation, 0, 0, base.x, base.y, w.chain};
    int result = 0;
    for (int32_t r = rows - 1; r >= 0 && result == 0; --r)
        for (int32_t k = columns - 1; k >= 0 && result == 0; --k) {
            const double ox = k * columnSpacing, oy = r * rowSpacing;
            // The cell offset is turned with the reference: at 90 degrees with a column spacing of
            // 10, column 1 has ox = 10 and oy = 0, so it lands at (at.x, at.y + 10).
            placement.dx = at.x + (turned ? ox * c - oy * s : ox);
            placement.dy = at.y + (turned ? ox * s + oy * c : oy);
            bool failed = false;
            zds_name e = {first[0], first[1]};
            // The first entity is already known, so the body runs once before zcdbEntNext is asked
            // for more.
            for (bool more = true; more; more = zcdbEntNext(e, e) == RTNORM) {
                int walked = 0;
                switch (ClassifyBlockEntity(w.walk, e)) {
                case BLOCK_ENTITY_IN_PLACE:
                    walked = RasterizeEntity(w.walk, e, &placement, w.graster, colour,
                                             linetype.c_str(), 1);
                    break;
                case BLOCK_ENTITY_COPY:
                    if (CopyEntityToDrawing(e)) {
                        // The copy is found as the last entity of the drawing, so nothing may be
                        // appended between the copying and this call. It is walked with topLevel 0
                        // and then erased.
                        zds_name copy;
                        if (zcdbEntLast(copy) == RTNORM) {
                            walked = RasterizeEntity(w.walk, copy, &placement, w.graster, colour,
                                                     linetype.c_str(), 0);
                            zcdbEntDel(copy);
                        }
                    } else {
                        walked = 2;
                    }
                    break;
                case BLOCK_ENTITY_SKIP:
                    break;
                default:
                    walked = 2;
                    break;
                }
                // Ends this cell only; the loops go on with the next one.
                if (walked == 1) break;
                // A failure does not cut the cell short: its remaining entities are still drawn,
                // and only then does result 2 keep further cells from being started.
                if (walked == 2) failed = true;
            }
            if (failed) result = 2;
        }
    --depth;
    return result;
}

// Shows the walk's progress when the entity is one of the driver's selection.
void showProgress(const RasterWalk& walk, const zds_name entity) {
    RasterizeState& st = walk.state;
    // The test on workTotal also guards the division below.
    if (st.workTotal <= 0 || zcedSSMemb(entity, walk.selection) != RTNORM) return;
    // With 200 in total and 150 remaining this gives 50 * 100 / 200 = 25. The product is formed in
    // 64 bits so that large counts cannot overflow it.
    const int64_t percent =
        (static_cast<int64_t>(st.workTotal) - st.workRemaining) * 100 / st.workTotal;
    // Exploded pieces and rays count down without having been counted: the meter stops at
    // 100 and is not sent 100 again.
    const int32_t shown = static_cast<int32_t>(std::clamp<int64_t>(percent, 0, 100));
    if (shown == st.lastPercent) return;
    st.lastPercent = shown;
    SetProgressMeterPos(shown);
}

// The layer's colour (group 62) and line type name (group 6).
void readLayer(const wchar_t* layer, int32_t* colour, std::wstring* linetype) {
    // When the layer is not found, or lacks one of the groups, the matching output keeps the value
    // the caller gave it.
    resbuf* record = layer ? zcdbTblSearch(GetPrompt(kPromptLayerTable), layer, 0) : nullptr;
    if (const resbuf* rb = findGroup(record, 62)) *colour = rb->resval.rint;
    if (const wchar_t* name = textOf(record, 6)) *linetype = name;
    zcutRelRb(record);
}

} // namespace

RasterWalk CurrentRasterWalk() {
    // Dereferences curImage, so an image must be current before this is called.
    return RasterWalk{rasterize(), *frame().curImage, session().burnSelection, frame().keywords};
}

int RasterizeEntity(const RasterWalk& walk, const zds_name entity, const XformChain* chain,
                    int grasterFlag, int32_t parentColour, const wchar_t* parentLinetype,
                    int topLevel) {
    const ImageRecord* rec = &walk.image;
    WalkContext w{walk};
    w.image = rec;
    w.chain = chain;
    w.graster = grasterFlag;
    // The flag picks which of the record's two width settings decides whether colours matter to
    // the pen.
    w.penTable = grasterFlag ? rec->rasterizeWidthIsDefault != 0 : rec->rubWidthIsDefault != 0;
    w.parentColour = parentColour;
    w.parentLinetype = parentLinetype ? parentLinetype : L"";

    // Released however the walk ends: an exception thrown below (a failing engine, memory)
    // passes through to the command's handler.
    const std::unique_ptr<resbuf, int (*)(resbuf*)> owned(zcdbEntGet(entity), zcutRelRb);
    const resbuf* list = owned.get();
    const resbuf* type = findGroup(list, 0);
    if (!type || !type->resval.rstring) return 2;
    w.list = list;
    bool colourSeen = false, layerSeen = false;
    int32_t layerColour = 0;
    // Groups 62 and 8 may come in either order, and the scan stops once both are found. Without
    // the pen table only the layer is sought, as its line type is needed in any case.
    for (const resbuf* rb = type->rbnext; rb && ((w.penTable && !colourSeen) || !layerSeen);
         rb = rb->rbnext) {
        if (rb->restype == 62 && w.penTable && !colourSeen) {
            w.entityColour = rb->resval.rint != 0 ? rb->resval.rint : parentColour;
            colourSeen = true;
        } else if (rb->restype == 8 && !layerSeen) {
            int32_t colour = 0;
            readLayer(rb->resval.rstring, &colour, &w.layerLinetype);
            if (w.penTable) layerColour = colour;
            layerSeen = true;
        }
    }
    // With parent colour 5 and layer colour 3, an entity whose group 62 is 0 resolves to 5, and
    // one without the group to 3. If the parent's colour is 0 too, the layer's is used.
    w.colour = w.entityColour != 0 ? w.entityColour : layerColour;
    w.width = PenWidthForColour(rec->rasterizePixelWidth, w.colour, grasterFlag);

    const wchar_t* name = type->resval.rstring;
    int result;
    int row = -1;
    // Tested before the table lookup, so row stays -1 and the entity is not counted as work done.
    if (IsNeverRasterisedType(name)) {
        result = 4;
    } else if ((row = FindKeyword(walk.keywords.entityKinds, name)) < 0) {
        result = IsVertexType(name) ? 0 : 2;
    } else {
        result = dispatch(row, entity, w);
    }
    // A failed entity neither counts down the work nor moves the meter.
    if (result != 2) {
        // Left out of the count are block references, their end markers and the sub-entities, as
        // well as lines and texts walked with topLevel 0, which are exploded pieces or temporary
        // copies.
        const bool counted = row >= 0 && row != ROW_BLOCK_REFERENCE && row != ROW_BLOCK_END &&
                             row != ROW_ATTRIBUTE && row != ROW_VERTEX && row != ROW_SEQUENCE_END &&
                             !(topLevel == 0 && (row == ROW_LINE || row == ROW_TEXT));
        if (counted) --walk.state.workRemaining;
        showProgress(walk, entity);
    }
    return result;
}

bool RasterizeEntityById(ZcDbObjectId id, bool bracket) {
    zds_name name;
    // False is returned only when the id gives no entity name; the result of the walk itself is
    // not passed on.
    const Zcad::ErrorStatus es = zcdbGetZdsName(name, id);
    if (es != Zcad::eOk) {
        zcutPrintf(kInvalidObjectId, zcadErrorStatusText(es));
        return false;
    }
    // The bracket is closed on every way out, an exception from the walk included.
    struct Bracket {
        // Set through a comma expression: BeginRasterize runs first and then yields true. Without
        // bracket it is not called, and the destructor leaves EndRasterize alone too.
        bool open;
        ~Bracket() {
            if (open) EndRasterize();
        }
    } const guard{bracket && (BeginRasterize(), true)};
    // Starts as an outermost walk: no transform, no parent colour or line type, and topLevel 1 so
    // that lines and texts count.
    RasterizeEntity(CurrentRasterWalk(), name, nullptr, 1, 0, L"", 1);
    return true;
}
