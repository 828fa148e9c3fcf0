/*
 * r2vsnap.cpp - the CAD post-pass.
 *
 *   rastCadPostPass, vrPromoteAlignments, vrRebuildDashedLines, vrAnalyseDashPattern,
 *   vrMakeDashedRecords, vrSnapAngles, vrSnapToGrid, vrEstimateSpacing, vrRecentreArcs,
 *   vrKeepComposedSegments.
 *
 * The ring closing of the promotion (arcs and pieces that run round a circle) is in r2vring.cpp;
 * what the two share is r2vpriv.h.
 *
 * Work tables live on the engine's work heap and grow 100 entries at a time; the heap goes
 * with the engine call, so a fatal report or a signal that skips their release loses nothing.
 */
#include "r2vsnap.h"
#include "r2vpriv.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "rast.h"
#include "tpicture.h"
#include "vrdbutil.h"
#include "vrgrab.h"
#include "vrdebug.h"
#include "vrgeom.h"
#include "vrjunc.h"
#include "vrjuncwork.h"
#include "vrstate.h"

static constexpr const char r2vSnapSource[] = "vecforge/source/r2vsnap";

using namespace vrpost;

namespace {

constexpr int32_t kMaxRectifyVertices = 64;
constexpr double kSnapAngleLimit = 0.125; /* radians: never snapped from here on */
constexpr int32_t kHistogramEntries = 30;
constexpr uint8_t kMatchesMax = 2;

/* The accumulator of a re-centred arc: the four cardinal points, 32767 in all. */
constexpr uint32_t kCardinalCopies = 8191;
constexpr uint32_t kCardinalTopCopies = 8194;

constexpr uint16_t kPieceMask = vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC) | vrTypeBit(VR_ARC) |
                                vrTypeBit(VR_DESEGVEC) | vrTypeBit(VR_CIRCLE) |
                                vrTypeBit(VR_DESEGFLATARC) | vrTypeBit(VR_DESEGARC) |
                                vrTypeBit(VR_DESEGCIRCLE);
constexpr uint16_t kLongMask = vrTypeBit(VR_DESEGVEC) | vrTypeBit(VR_DESEGFLATARC) |
                               vrTypeBit(VR_DESEGARC) | vrTypeBit(VR_DESEGCIRCLE);

int32_t vrReferenceCount(const VrRecord* junction, const VrRecord* r) {
    int32_t positions = vrType(junction) == VR_NODE ? VR_NODE_REFS : junction->junction.count;
    int32_t n = 0;
    for (int32_t p = 0; p < positions; p++)
        n += V_Get_topo_ref(junction, p) == r;
    return n;
}

/* A tolerance as an integer, truncated; what no int holds is held at a bound. */
int32_t vrTruncate(double v) {
    if (!(v > -1e9)) return v > 0 ? 1000000000 : -1000000000;
    return v > 1e9 ? 1000000000 : static_cast<int32_t>(v);
}

int32_t vrRoundToInt32(double v) {
    if (!(v > -2147483647.0)) return v > 0 ? INT32_MAX : -INT32_MAX;
    return v > 2147483647.0 ? INT32_MAX : static_cast<int32_t>(std::lround(v));
}

/* A coordinate in pixels whose extended form an int holds. */
bool vrFitsExtended(double v) {
    return std::fabs(v * VR_EXT_ONE) <= 2147483647.0;
}

int32_t vrRoundedDistance(double dx, double dy) {
    return static_cast<int32_t>(std::lround(std::hypot(dx, dy)));
}

} // namespace

namespace vrpost {

void vrRequireForm(const VrRecord* r, bool extended, const char* message) {
    if (vrIsExtended(r) != extended) Err_Rtn(message, VR_INTERNAL_RECORDS);
}

bool vrHasOwner(const VrRecord* r) {
    if (!vrHasPiecePart(vrType(r))) return false;
    for (int32_t s = 0; s < vrOwnerSlots(r); s++)
        if (r->line.piece.owners[s]) return true;
    return false;
}

uint16_t vrPixel(double v) {
    long p = std::lround(std::clamp(v, 0.0, 65535.0));
    return static_cast<uint16_t>(p);
}

/* The angle of a point seen from a centre, in [0, 2 pi). */
double vrAngleAt(double cx, double cy, VrPoint p) {
    double a = std::atan2(p.y - cy, p.x - cx);
    return a < 0 ? a + kTurn : a;
}

/* Step 5 for one end of a long record. */
void vrRepairReferences(VrRecord* junction, VrRecord* r, int32_t wanted) {
    if (!junction || vrType(junction) != VR_BLOB) return;
    if (vrReferenceCount(junction, r) == wanted) return;
    V_Remove_topo_references(junction, r);
    for (int32_t i = 0; i < wanted; i++)
        V_Add_topo_ref(junction, r);
}

} // namespace vrpost

namespace {

[[noreturn]] void vrPromoteOverflow(long line, const char* message) {
    VrReportError(r2vSnapSource, line, VR_LEVEL_FATAL, VR_ERR_INTERNAL, message, nullptr, 0);
    throw VrFailure{VR_LEVEL_FATAL, VR_ERR_INTERNAL}; /* a hook that returned */
}

/* Step 3 for one blob: the references of owned pieces go, their owners come. */
void vrHandBlobToOwners(VrRecord* blob) {
    VrRecord* lines[VR_PROMOTE_LIST_MAX];
    VrRecord* owners[VR_PROMOTE_LIST_MAX];
    int32_t lineCount = 0, ownerCount = 0;
    for (int32_t p = 0; p < blob->junction.count; p++) {
        VrRecord* r = V_Get_topo_ref(blob, p);
        if (!r || !vrHasOwner(r) || std::find(lines, lines + lineCount, r) != lines + lineCount)
            continue;
        if (lineCount == VR_PROMOTE_LIST_MAX)
            vrPromoteOverflow(__LINE__, "promote alignments line list overflow");
        lines[lineCount++] = r;
    }
    for (int32_t i = 0; i < lineCount; i++) {
        VrRecord* r = lines[i];
        V_Remove_topo_references(blob, r);
        for (int32_t s = 0; s < vrOwnerSlots(r); s++) {
            VrRecord* o = r->line.piece.owners[s];
            if (!o || std::find(owners, owners + ownerCount, o) != owners + ownerCount) continue;
            if (ownerCount == VR_PROMOTE_LIST_MAX)
                vrPromoteOverflow(__LINE__, "promote alignments owner list overflow");
            owners[ownerCount++] = o;
        }
    }
    for (int32_t i = 0; i < ownerCount; i++) {
        VrRecord* o = owners[i];
        bool atStart = o->line.start == blob, atEnd = o->line.end == blob;
        V_Add_topo_ref(blob, o);
        if (atStart == atEnd) V_Add_topo_ref(blob, o); /* both ends here, or passing through */
    }
}

/* ---- dashed lines ---- */

/* The specks the size filter dropped, sorted by their left column, while the post-pass runs
 * (none outside it): a dash-dot line's dots of a pixel or three are among them. */
struct VrDroppedSpecks {
    const VrSpeck* items = nullptr;
    int32_t count = 0;
};
VrDroppedSpecks vrDropped;

/* The widest speck the noise rule drops: a box of 4 x 4, or 3 pixels in a row. */
constexpr int32_t kSpeckSpan = 4;

/* A dropped speck whose centre lies within reach pixels of (x, y), or null. */
const VrSpeck* vrSpeckNear(double x, double y, double reach) {
    const VrSpeck* end = vrDropped.items + vrDropped.count;
    const VrSpeck* k =
        std::lower_bound(vrDropped.items, end, x - reach - kSpeckSpan,
                         [](const VrSpeck& a, double left) { return a.xmin < left; });
    for (; k != end && k->xmin <= x + reach; k++) {
        double cx = (k->xmin + k->xmax) / 2.0, cy = (k->ymin + k->ymax) / 2.0;
        if (std::hypot(cx - x, cy - y) <= reach) return k;
    }
    return nullptr;
}

/* One owned piece with an owner it belongs to, in collection order; first when that owner is
 * the piece's first. */
struct VrOwnedPiece {
    VrRecord* owner;
    VrRecord* piece;
    int32_t seq;
    bool first;
};

/* An owner's pieces within the sorted table, and where the owner was first met. */
struct VrOwnerGroup {
    int32_t start, count, firstSeq;
};

VrPoint vrPieceStart(const VrDashPiece& p) {
    return VrPoint{p.x1, p.y1};
}
VrPoint vrPieceEnd(const VrDashPiece& p) {
    return VrPoint{p.x2, p.y2};
}
void vrTurnPiece(VrDashPiece* p) {
    std::swap(p->x1, p->x2);
    std::swap(p->y1, p->y2);
}

bool vrStraightOwner(const VrRecord* owner) {
    return vrType(owner) != VR_DESEGARC && vrType(owner) != VR_DESEGCIRCLE &&
           vrType(owner) != VR_ARC && vrType(owner) != VR_CIRCLE;
}

/* The smaller turn between two points about the owner's centre, times its radius, rounded. */
int32_t vrArcDistance(const VrRecord* owner, VrPoint a, VrPoint b) {
    const VrPiecePart& p = owner->line.piece;
    double t = std::fabs(std::atan2(double(a.y) - p.cy, double(a.x) - p.cx) -
                         std::atan2(double(b.y) - p.cy, double(b.x) - p.cx));
    if (t > kPi) t = kTurn - t;
    return static_cast<int32_t>(std::lround(t * p.radius));
}

void vrOrderAlongLine(VrDashPiece* pieces, int32_t count) {
    int32_t xmin = INT32_MAX, xmax = INT32_MIN, ymin = INT32_MAX, ymax = INT32_MIN;
    for (int32_t i = 0; i < count; i++) {
        xmin = std::min({xmin, pieces[i].x1, pieces[i].x2});
        xmax = std::max({xmax, pieces[i].x1, pieces[i].x2});
        ymin = std::min({ymin, pieces[i].y1, pieces[i].y2});
        ymax = std::max({ymax, pieces[i].y1, pieces[i].y2});
    }
    bool byY = ymax - ymin > xmax - xmin;
    auto key = [byY](const VrDashPiece& p) { return byY ? p.y1 : p.x1; };
    for (int32_t i = 0; i < count; i++)
        if ((byY ? pieces[i].y2 : pieces[i].x2) < key(pieces[i])) vrTurnPiece(&pieces[i]);
    std::stable_sort(pieces, pieces + count, [&key](const VrDashPiece& a, const VrDashPiece& b) {
        return key(a) < key(b);
    });
}

void vrOrderAlongArc(const VrRecord* owner, VrDashPiece* pieces, int32_t count) {
    VrPoint s = vrStartPoint(owner);
    for (int32_t i = 0; i < count; i++) {
        bool atStart = pieces[i].x1 == s.x && pieces[i].y1 == s.y;
        bool atEnd = pieces[i].x2 == s.x && pieces[i].y2 == s.y;
        if (!atStart && !atEnd) continue;
        if (!atStart) vrTurnPiece(&pieces[i]);
        std::rotate(pieces, pieces + i, pieces + i + 1);
        break;
    }
    for (int32_t next = 1; next < count; next++) {
        VrPoint e = vrPieceEnd(pieces[next - 1]);
        int32_t best = next, bestDistance = INT32_MAX;
        bool bestTurned = false;
        for (int32_t k = next; k < count; k++) {
            int32_t ds = vrRoundedDistance(pieces[k].x1 - e.x, pieces[k].y1 - e.y);
            int32_t de = vrRoundedDistance(pieces[k].x2 - e.x, pieces[k].y2 - e.y);
            int32_t d = std::min(ds, de);
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
                bestTurned = de < ds;
            }
        }
        if (bestTurned) vrTurnPiece(&pieces[best]);
        std::rotate(pieces + next, pieces + best, pieces + best + 1);
    }
}

void vrMeasurePieces(const VrRecord* owner, VrDashPiece* pieces, int32_t count) {
    bool straight = vrType(owner) == VR_DESEGVEC;
    for (int32_t i = 0; i < count; i++) {
        VrDashPiece& p = pieces[i];
        p.length = straight ? vrRoundedDistance(p.x2 - p.x1, p.y2 - p.y1)
                            : vrArcDistance(owner, vrPieceStart(p), vrPieceEnd(p));
        p.gap = 0;
        if (i + 1 < count) {
            const VrDashPiece& q = pieces[i + 1];
            p.gap = straight ? vrRoundedDistance(q.x1 - p.x2, q.y1 - p.y2)
                             : vrArcDistance(owner, vrPieceEnd(p), vrPieceStart(q));
        }
    }
}

/* Moves q along the owner by s (negative: backwards), p the other point of the stretch. */
VrPoint vrMoveAlong(const VrRecord* owner, const VrDashPiece* pieces, int32_t count, VrPoint q,
                    VrPoint p, double s) {
    if (s == 0) return q;
    if (vrStraightOwner(owner)) {
        double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
        double length = std::hypot(dx, dy);
        if (length == 0) { /* no direction between the two: the owner's own, first to last */
            dx = double(pieces[count - 1].x2) - pieces[0].x1;
            dy = double(pieces[count - 1].y2) - pieces[0].y1;
            length = std::hypot(dx, dy);
            if (length == 0) return q;
        } else if (s < -length) {
            s = -length; /* backwards never beyond the other point */
        }
        return VrPoint{vrPixel(std::round(q.x + s * dx / length)),
                       vrPixel(std::round(q.y + s * dy / length))};
    }
    const VrPiecePart& c = owner->line.piece;
    if (c.radius <= 0) return q;
    if (s < 0) s = std::max(s, -double(vrArcDistance(owner, q, p)));
    /* counter-clockwise with y up when forwards */
    double a = std::atan2(c.cy - double(q.y), double(q.x) - c.cx) + s / c.radius;
    return VrPoint{vrPixel(c.cx + c.radius * std::cos(a)), vrPixel(c.cy - c.radius * std::sin(a))};
}

/* A node at p holding r, or the node given when r is its second record. */
VrRecord* vrStretchNode(VrRecord* given, VrPoint p, VrRecord* r) {
    if (given && given->junction.refs[1] == nullptr && given->junction.cx == p.x &&
        given->junction.cy == p.y) {
        given->junction.refs[1] = r;
        return given;
    }
    VrRecord* n = V_Create_record(VR_NODE);
    n->width = r->width;
    n->junction.cx = p.x;
    n->junction.cy = p.y;
    n->junction.refs[0] = r;
    V_Link_record(n);
    return n;
}

/* A stretch of the owner from a to b, between nodes of its own: junction processing and the
 * checker take every link to end at junctions.  The stretch before it shares its node at a when
 * it ended there.  A backwards arc stretch runs from b to a, as arcs run.  The node at b, or
 * `previous` when nothing was made. */
VrRecord* vrCreateStretch(VrRecord* owner, VrPoint a, VrPoint b, uint8_t style, VrRecord* previous,
                          bool backwards) {
    if (a.x == b.x && a.y == b.y) return previous;
    /* a stretch of a circle runs between two points of it: an arc */
    int32_t type =
        vrType(owner) == VR_DESEGARC || vrType(owner) == VR_DESEGCIRCLE ? VR_ARC : VR_INTVEC;
    backwards = backwards && type == VR_ARC;
    VrPoint s = backwards ? b : a, e = backwards ? a : b;
    VrRecord* r = V_Create_record(type);
    r->line.pix = VrPixelEnds{static_cast<uint16_t>(s.x), static_cast<uint16_t>(s.y),
                              static_cast<uint16_t>(e.x), static_cast<uint16_t>(e.y)};
    r->width = owner->width;
    r->style = style;
    VrPiecePart& p = r->line.piece;
    if (type == VR_INTVEC) {
        p.cx = (a.x + b.x) / 2;
        p.cy = (a.y + b.y) / 2;
        unit_direction_vector(a.x - b.x, a.y - b.y, &p.dir.dx, &p.dir.dy);
    } else {
        p.cx = owner->line.piece.cx;
        p.cy = owner->line.piece.cy;
        p.radius = owner->line.piece.radius;
        /* the owner's points: junction processing refits an arc whose end it moved, and two
         * end points alone fit no circle */
        if (const regres* acc = owner->line.piece.acc) {
            p.acc = V_Create_regres();
            *p.acc = *acc;
            r->weight = owner->weight;
        }
    }
    VrRecord* current = V_Get_current_object();
    if (owner->home) V_Set_current_object(owner->home);
    V_Link_record(r);
    VrRecord* atA = vrStretchNode(previous, a, r);
    VrRecord* atB = vrStretchNode(nullptr, b, r);
    r->line.start = backwards ? atB : atA;
    r->line.end = backwards ? atA : atB;
    V_Set_current_object(current);
    return atB;
}

/* The analysis of every owner's pieces. */
void vrAnalyseOwners() {
    WorkTable<VrOwnedPiece> owned;
    int32_t seq = 0;
    bool collecting = true;
    V_Start_iterator(kPieceMask, 0);
    while (VrRecord* r = V_Next_record()) {
        if (!collecting || !vrHasOwner(r)) continue;
        for (int32_t s = 0; s < vrOwnerSlots(r) && collecting; s++) {
            VrRecord* o = r->line.piece.owners[s];
            if (o) collecting = owned.push(VrOwnedPiece{o, r, seq++, s == 0});
        }
    }
    V_End_iterator();
    if (owned.count == 0) return;
    std::stable_sort(owned.items, owned.items + owned.count,
                     [](const VrOwnedPiece& a, const VrOwnedPiece& b) {
                         return std::less<const VrRecord*>()(a.owner, b.owner);
                     });
    WorkTable<VrOwnerGroup> groups;
    for (int32_t i = 0; i < owned.count;) {
        int32_t j = i;
        int32_t firstSeq = -1; /* the owners analysed are the pieces' first owners */
        for (; j < owned.count && owned.items[j].owner == owned.items[i].owner; j++)
            if (firstSeq < 0 && owned.items[j].first) firstSeq = owned.items[j].seq;
        if (firstSeq >= 0 && !groups.push(VrOwnerGroup{i, j - i, firstSeq})) return;
        i = j;
    }
    std::sort(groups.items, groups.items + groups.count,
              [](const VrOwnerGroup& a, const VrOwnerGroup& b) { return a.firstSeq < b.firstSeq; });
    for (int32_t g = 0; g < groups.count; g++) {
        const VrOwnerGroup& group = groups.items[g];
        VrRecord* owner = owned.items[group.start].owner;
        if (!vrIsLongType(vrType(owner))) continue;
        WorkTable<VrDashPiece> pieces;
        for (int32_t i = group.start; i < group.start + group.count; i++) {
            const VrRecord* piece = owned.items[i].piece;
            VrPoint a = vrStartPoint(piece), b = vrEndPoint(piece);
            if (!pieces.push(VrDashPiece{a.x, a.y, b.x, b.y, 0, 0, 0})) break;
        }
        if (pieces.count) vrAnalyseDashPattern(owner, pieces.items, pieces.count);
    }
}

/* ---- snapping ---- */

/* One entry of the preferred directions. */
struct VrRectifyEntry {
    double originX, originY, angle, spacing;
    int16_t dx, dy; /* the snap direction, length 32767 */
};

int32_t vrRectifyEntries(const GeoPolyline* info) {
    if (!info || !info->vertlst || info->vertcnt < 2) return 0;
    return std::min(info->vertcnt, kMaxRectifyVertices) / 2;
}

VrRectifyEntry vrRectifyEntry(const GeoPolyline* info, int32_t k) {
    const GeoPoint& origin = info->vertlst[2 * k];
    const GeoPoint& as = info->vertlst[2 * k + 1];
    VrRectifyEntry e{origin.x, origin.y, as.x, as.y, 0, 0};
    if (std::isfinite(as.x)) {
        constexpr double scale = 1 << 20;
        unit_direction_vector(vrRoundToInt32(std::cos(-as.x) * scale),
                              vrRoundToInt32(std::sin(-as.x) * scale), &e.dx, &e.dy);
    }
    return e;
}

/* The angle between a direction and an entry's snap direction, folded into [0, pi/2]. */
double vrFoldedDifference(double entryAngle, double alpha) {
    double d = std::fmod(std::fabs(-entryAngle - alpha), kPi);
    return d > kPi / 2 ? kPi - d : d;
}

int32_t vrPointCount(const VrRecord* r) {
    const regres* acc = r->line.piece.acc;
    return acc ? static_cast<int32_t>(std::min<uint32_t>(acc->n, INT32_MAX)) : 0;
}

/* The distance of a's line point from b's line, in 1/1024 pixel. */
double vrLineDistance(const VrRecord* a, const VrRecord* b) {
    return std::sqrt(dist2_point_record(a->line.piece.cx, a->line.piece.cy, b));
}

struct VrHistogramEntry {
    int32_t distance, count;
};

/* The distance most often seen between consecutive overlapping lines of the entry, from the
 * deferred record i on. */
int32_t vrEstimateEntrySpacing(const VrDeferredSnap* deferred, int32_t count, int32_t i,
                               int32_t window) {
    VrHistogramEntry histogram[kHistogramEntries];
    int32_t used = 0;
    const VrRecord* last = deferred[i].record;
    for (int32_t j = i + 1; j < count; j++) {
        const VrRecord* other = deferred[j].record;
        if (deferred[j].entry != deferred[i].entry || other->flag >= kMatchesMax) continue;
        if (!lines_overlap(last, other)) continue;
        int32_t d = vrTruncate(vrLineDistance(last, other));
        last = other;
        int32_t e = 0;
        while (e < used && std::abs(int64_t(d) - histogram[e].distance) > window)
            e++;
        if (e < used)
            histogram[e].count++;
        else if (used < kHistogramEntries)
            histogram[used++] = VrHistogramEntry{d, 1};
    }
    int32_t best = -1;
    for (int32_t e = 0; e < used; e++)
        if (best < 0 || histogram[e].count > histogram[best].count) best = e;
    return best < 0 ? 0 : histogram[best].distance;
}

/* The deferred lines by entry and by their offset across the entry's direction.  A line's
 * matches lie at its offset plus or minus the spacing, within the window; walking only the
 * lines there, in the deferred order, finds what walking every later line finds, so hatches of
 * thousands of lines stay linear. */
struct VrAcrossItem {
    int32_t entry;
    int32_t index;
    double offset;
};

struct VrAcrossIndex {
    WorkTable<VrAcrossItem> items;
    WorkTable<int32_t> place; /* deferred index -> position in items */
};

/* Distances come from truncated feet: an offset is within a few 1/1024 pixel of them. */
constexpr double kAcrossSlack = 16;

/* The offset of the record's line point across its direction, the direction taken with a
 * fixed sense so that every line of an entry measures from the same side. */
double vrAcrossOffset(const VrRecord* r) {
    double dx = r->line.piece.dir.dx, dy = r->line.piece.dir.dy;
    if (dx < 0 || (dx == 0 && dy < 0)) {
        dx = -dx;
        dy = -dy;
    }
    double length = std::hypot(dx, dy);
    if (length == 0) return 0;
    return (r->line.piece.cx * -dy + r->line.piece.cy * dx) / length;
}

bool vrIndexAcross(const VrDeferredSnap* deferred, int32_t count, VrAcrossIndex* index) {
    for (int32_t i = 0; i < count; i++)
        if (!index->items.push(
                VrAcrossItem{deferred[i].entry, i, vrAcrossOffset(deferred[i].record)}))
            return false;
    std::sort(index->items.items, index->items.items + count,
              [](const VrAcrossItem& a, const VrAcrossItem& b) {
                  if (a.entry != b.entry) return a.entry < b.entry;
                  if (a.offset != b.offset) return a.offset < b.offset;
                  return a.index < b.index;
              });
    for (int32_t p = 0; p < count; p++)
        if (!index->place.push(0)) return false;
    for (int32_t p = 0; p < count; p++)
        index->place.items[index->items.items[p].index] = p;
    return true;
}

/* The later lines of line i's entry whose offsets lie a spacing away within the window, in
 * the deferred order; false when the table cannot grow (then every later line is walked). */
bool vrLinesNear(const VrAcrossIndex& index, int32_t i, double spacing, double window,
                 WorkTable<int32_t>* near) {
    const VrAcrossItem* items = index.items.items;
    const int32_t count = index.items.count;
    const VrAcrossItem& self = items[index.place.items[i]];
    const double reach = window + kAcrossSlack;
    spacing = std::max(spacing, 0.0); /* below 0 only nearer lines can match: one range */
    double lo[2] = {self.offset - spacing - reach, self.offset + spacing - reach};
    double hi[2] = {self.offset - spacing + reach, self.offset + spacing + reach};
    int32_t ranges = 2;
    if (lo[1] <= hi[0]) { /* the two sides meet: one range */
        hi[0] = hi[1];
        ranges = 1;
    }
    near->count = 0;
    for (int32_t k = 0; k < ranges; k++) {
        const VrAcrossItem* p = std::lower_bound(
            items, items + count, VrAcrossItem{self.entry, 0, lo[k]},
            [](const VrAcrossItem& a, const VrAcrossItem& b) {
                return a.entry != b.entry ? a.entry < b.entry : a.offset < b.offset;
            });
        for (; p < items + count && p->entry == self.entry && p->offset <= hi[k]; p++)
            if (p->index > i && !near->push(p->index)) return false;
    }
    std::sort(near->items, near->items + near->count);
    return true;
}

/* ---- re-centring ---- */

enum VrEndClass : int32_t { VR_END_EAST = 1, VR_END_WEST = 2, VR_END_ABOVE = 4, VR_END_BELOW = 8 };

int32_t vrEndClass(VrPoint p, const VrPiecePart& c) {
    double dx = double(p.x) - c.cx, dy = double(p.y) - c.cy, half = c.radius / 2.0;
    if (dx > 0 && std::fabs(dy) < half) return VR_END_EAST;
    if (dx < 0 && std::fabs(dy) < half) return VR_END_WEST;
    if (dy < 0 && std::fabs(dx) < half) return VR_END_ABOVE;
    if (dy > 0 && std::fabs(dx) < half) return VR_END_BELOW;
    return 0;
}

/* The first straight line at the junction that runs vertically (or horizontally). */
const VrRecord* vrAxisLineAt(const VrRecord* junction, bool vertical) {
    if (!junction || !vrIsJunction(junction)) return nullptr;
    int32_t positions = vrType(junction) == VR_NODE ? VR_NODE_REFS : junction->junction.count;
    for (int32_t p = 0; p < positions; p++) {
        const VrRecord* r = V_Get_topo_ref(junction, p);
        if (!r || (vrType(r) != VR_INTVEC && vrType(r) != VR_DESEGVEC)) continue;
        int16_t along = vertical ? r->line.piece.dir.dy : r->line.piece.dir.dx;
        int16_t across = vertical ? r->line.piece.dir.dx : r->line.piece.dir.dy;
        if (across == 0 && along != 0) return r;
    }
    return nullptr;
}

/* +1 or -1: the side of v on which w lies; on neither, the side of fallback. */
int32_t vrSideOf(int64_t v, int64_t w, int64_t fallback) {
    if (w != v) return w > v ? 1 : -1;
    return fallback >= v ? 1 : -1;
}

/* The record's accumulator, in whole pixels, rebuilt from its circle's four cardinal points. */
void vrRebuildCircleAccumulator(VrRecord* r) {
    VrPiecePart& c = r->line.piece;
    if (!c.acc) c.acc = V_Create_regres();
    double x = c.cx / double(VR_EXT_ONE), y = c.cy / double(VR_EXT_ONE);
    double radius = c.radius / double(VR_EXT_ONE);
    x = std::round(x);
    y = std::round(y);
    radius = std::round(radius);
    regres point{};
    vrRegresSetPoint(vrPixel(x - radius), vrPixel(y), kCardinalCopies, c.acc);
    vrRegresSetPoint(vrPixel(x + radius), vrPixel(y), kCardinalCopies, &point);
    vrRegresAdd(c.acc, &point, c.acc);
    vrRegresSetPoint(vrPixel(x), vrPixel(y + radius), kCardinalCopies, &point);
    vrRegresAdd(c.acc, &point, c.acc);
    vrRegresSetPoint(vrPixel(x), vrPixel(y - radius), kCardinalTopCopies, &point);
    vrRegresAdd(c.acc, &point, c.acc);
}

/* 1 when the arc was re-centred. */
bool vrRecentreArc(VrRecord* r) {
    VrPiecePart& c = r->line.piece;
    int32_t code = vrEndClass(vrStartPoint(r), c) + 16 * vrEndClass(vrEndPoint(r), c);
    switch (code) {
    case VR_END_WEST + 16 * VR_END_EAST:
    case VR_END_EAST + 16 * VR_END_WEST:
    case VR_END_BELOW + 16 * VR_END_ABOVE:
    case VR_END_ABOVE + 16 * VR_END_BELOW: {
        bool vertical =
            code == VR_END_WEST + 16 * VR_END_EAST || code == VR_END_EAST + 16 * VR_END_WEST;
        const VrRecord* a = vrAxisLineAt(r->line.start, vertical);
        const VrRecord* b = vrAxisLineAt(r->line.end, vertical);
        if (!a || !b) return false;
        int64_t pa = vertical ? a->line.piece.cx : a->line.piece.cy;
        int64_t pb = vertical ? b->line.piece.cx : b->line.piece.cy;
        int64_t centre = (pa + pb) / 2;
        (vertical ? c.cx : c.cy) = static_cast<int32_t>(centre);
        c.radius = static_cast<int32_t>(std::min<int64_t>(std::llabs(centre - pa), INT32_MAX));
        break;
    }
    case VR_END_BELOW + 16 * VR_END_EAST:
    case VR_END_ABOVE + 16 * VR_END_WEST:
    case VR_END_EAST + 16 * VR_END_ABOVE:
    case VR_END_WEST + 16 * VR_END_BELOW: {
        bool verticalAtEnd =
            code == VR_END_BELOW + 16 * VR_END_EAST || code == VR_END_ABOVE + 16 * VR_END_WEST;
        const VrRecord* v = vrAxisLineAt(verticalAtEnd ? r->line.end : r->line.start, true);
        const VrRecord* h = vrAxisLineAt(verticalAtEnd ? r->line.start : r->line.end, false);
        if (!v || !h) return false;
        int64_t vx = v->line.piece.cx, hy = h->line.piece.cy;
        int64_t cx = vx + vrSideOf(vx, h->line.piece.cx, c.cx) * int64_t(c.radius);
        int64_t cy = hy + vrSideOf(hy, v->line.piece.cy, c.cy) * int64_t(c.radius);
        c.cx = static_cast<int32_t>(std::clamp<int64_t>(cx, INT32_MIN, INT32_MAX));
        c.cy = static_cast<int32_t>(std::clamp<int64_t>(cy, INT32_MIN, INT32_MAX));
        break;
    }
    default:
        return false;
    }
    vrRebuildCircleAccumulator(r);
    return true;
}

} // namespace

void vrSetPostPassPicture(const TPicture* picture) {
    vrInkPicture = picture;
}

/* ---- the pass ---- */

void rastCadPostPass(VrDatabaseHandle* database, double orthoTolerance, int32_t orthoUseWidth,
                     double gridTolerance, int32_t gridUseWidth, int32_t composedSegments,
                     int32_t promoteAlignments, int32_t finalJunctions, GeoPolyline* rectifyInfo,
                     int32_t estimateSpacing, int32_t dashedLines) {
    if (!database || !database->objects) return;
    if (database->extended)
        Err_Rtn("rastCadPostPass - database already extended", VR_INTERNAL_RECORDS);
    VrDatabaseScope scope;
    vrEnterDatabase(database, &scope);
    int32_t consistent = 1;
    if (promoteAlignments) {
        /* the database's own table, sorted in place for the searches */
        VrSpeck* specks = database->specks;
        int32_t speckCount = specks && dashedLines ? database->speckCount : 0;
        std::sort(specks, specks + speckCount, [](const VrSpeck& a, const VrSpeck& b) {
            return std::tie(a.xmin, a.ymin, a.xmax, a.ymax) <
                   std::tie(b.xmin, b.ymin, b.xmax, b.ymax);
        });
        struct Guard {
            ~Guard() { vrDropped = VrDroppedSpecks{}; }
        } guard;
        vrDropped = VrDroppedSpecks{specks, speckCount};
        vrPromoteAlignments(dashedLines);
        consistent = DBG_vr_data_consistent(VR_CHECK_STAGE_POSTPASS);
    } else {
        vrDropCornerTips();
        vrJoinStraightPieces();
        resolve_owners();
        vrCloseRoundArcs();
    }
    convert_to_extended();
    database->extended = 1;
    vrSnapAngles(orthoTolerance, orthoUseWidth, gridTolerance, gridUseWidth, rectifyInfo,
                 estimateSpacing);
    vrRecentreArcs();
    if (consistent && finalJunctions) {
        process_junctions();
        database->junctionsDone = 1;
    }
    vrStraightenFlatArcs(std::hypot(double(database->xmax) - database->xmin,
                                    double(database->ymax) - database->ymin));
    vrKeepComposedSegments(composedSegments);
    vrLeaveDatabase(database, &scope);
}

/* ---- equal owners ---- */

namespace {

struct VrOwnerPair {
    VrRecord* kept;
    VrRecord* dropped;
};

/* Same type and the same two end points, either way round. */
bool vrEqualOwners(const VrRecord* a, const VrRecord* b) {
    if (vrType(a) != vrType(b)) return false;
    VrPoint as = vrStartPoint(a), ae = vrEndPoint(a), bs = vrStartPoint(b), be = vrEndPoint(b);
    auto same = [](VrPoint p, VrPoint q) { return p.x == q.x && p.y == q.y; };
    return (same(as, bs) && same(ae, be)) || (same(as, be) && same(ae, bs));
}

/* An owner the step may delete: no junction holds it and it is no polyline's member. */
bool vrLooseOwner(const VrRecord* o) {
    if (o->line.polyline) return false;
    for (const VrRecord* j : {o->line.start, o->line.end})
        if (j && vrReferenceCount(j, o) > 0) return false;
    return true;
}

/* true when every piece that o owns is owned by by as well */
bool vrOwnedWithin(const VrRecord* o, const VrRecord* by) {
    bool within = true;
    V_Start_iterator(kPieceMask & ~kLongMask, 0);
    while (VrRecord* r = V_Next_record())
        if (within && V_Has_owner(r, o) && !V_Has_owner(r, by)) within = false;
    V_End_iterator();
    return within;
}

/* Each pair is weighed once, whichever of the pieces they share named it. */
bool vrListed(const WorkTable<VrOwnerPair>& pairs, const VrRecord* a, const VrRecord* b) {
    for (int32_t p = 0; p < pairs.count; p++) {
        const VrOwnerPair& q = pairs.items[p];
        if ((q.kept == a && q.dropped == b) || (q.kept == b && q.dropped == a)) return true;
    }
    return false;
}

} // namespace

/* A chain grown in the gap-bridging pass may run back along pieces that a long record already
 * owns and end where that record ends: the two would come out as one line drawn twice.  Of two
 * equal long records the one whose pieces all belong to the other goes. */
static void vrDropRepeatedOwners() {
    WorkTable<VrOwnerPair> pairs;
    V_Start_iterator(kPieceMask & ~kLongMask, 0);
    bool collecting = true;
    while (VrRecord* r = V_Next_record()) {
        if (!collecting || !vrHasOwner(r)) continue;
        VrRecord** owners = r->line.piece.owners;
        for (int32_t i = 0; i < vrOwnerSlots(r) && owners[i] && collecting; i++)
            for (int32_t k = i + 1; k < vrOwnerSlots(r) && owners[k] && collecting; k++)
                if (vrEqualOwners(owners[i], owners[k]) && !vrListed(pairs, owners[i], owners[k]))
                    collecting = pairs.push(VrOwnerPair{owners[i], owners[k]});
    }
    V_End_iterator();
    for (int32_t p = 0; p < pairs.count; p++) {
        VrOwnerPair& pair = pairs.items[p];
        if (!pair.kept || !pair.dropped) continue;
        if (!vrOwnedWithin(pair.dropped, pair.kept)) std::swap(pair.kept, pair.dropped);
        if (!vrOwnedWithin(pair.dropped, pair.kept) || !vrLooseOwner(pair.dropped)) continue;
        V_Start_iterator(kPieceMask & ~kLongMask, 0);
        while (VrRecord* r = V_Next_record())
            V_Remove_owner(r, pair.dropped);
        V_End_iterator();
        /* the later pairs that name it are settled with it */
        for (int32_t q = p + 1; q < pairs.count; q++)
            for (VrRecord** o : {&pairs.items[q].kept, &pairs.items[q].dropped})
                if (*o == pair.dropped) pairs.items[q] = VrOwnerPair{nullptr, nullptr};
        V_Delete_record(pair.dropped);
    }
}

void vrPromoteAlignments(int32_t dashedLines) {
    vrDropRepeatedOwners();
    vrCloseNearCompleteArcs();

    V_Start_iterator(vrTypeBit(VR_NODE), 0);
    while (VrRecord* n = V_Next_record())
        V_Node_to_blob(n); /* a free end's empty slot is dropped, never held as a reference */

    vrCloseWholeArcs();
    vrCloseRings();
    vrDropRingHairs();
    vrDropCornerTips();

    V_Start_iterator(vrTypeBit(VR_BLOB), 0);
    while (VrRecord* b = V_Next_record())
        vrHandBlobToOwners(b);

    vrRebuildDashedLines(dashedLines);
    /* the nodes of the stretches that replaced mixed owners, like every junction here */
    V_Start_iterator(vrTypeBit(VR_NODE), 0);
    while (VrRecord* n = V_Next_record())
        V_Node_to_blob(n);

    V_Start_iterator(kLongMask, 0);
    while (VrRecord* r = V_Next_record()) {
        vrRequireForm(r, false, "vrPromoteAlignments - long record not in pixel form");
        bool closed = r->line.start == r->line.end;
        vrRepairReferences(r->line.start, r, closed ? 2 : 1);
        if (!closed) vrRepairReferences(r->line.end, r, 1);
    }

    V_Start_iterator(kLongMask, 0);
    while (VrRecord* r = V_Next_record()) {
        r->marker = 0;
        r->kind &= static_cast<uint16_t>(~VR_KIND_WORK);
        if (!r->line.polyline) r->kind &= static_cast<uint16_t>(~VR_KIND_CONSUMED_MARKS);
    }
    V_Retype_all(VR_DESEGVEC, VR_INTVEC);
    V_Retype_all(VR_DESEGFLATARC, VR_FLATARC);
    V_Retype_all(VR_DESEGARC, VR_ARC);
    V_Retype_all(VR_DESEGCIRCLE, VR_CIRCLE);
}

void vrRebuildDashedLines(int32_t dashedLines) {
    if (dashedLines) vrAnalyseOwners();
    V_Start_iterator(kPieceMask, 0);
    while (VrRecord* r = V_Next_record())
        if (vrHasOwner(r)) V_Delete_record(r);
}

/* The shortest dash between centre-line ends, in pixels, as short as the shortest gap: 10 missed
 * the 0.75 mm dashes of a hidden line at 300 dpi, whose centre lines run 7 to 11 pixels.  The
 * gap keeps its 5: the run ends of an unsteady scan open gaps of 3 and 4 pixels in solid lines. */
constexpr int32_t kMinDash = 5;
constexpr int32_t kMinGap = 5;
/* Every later gap of a run along an arc or circle: an unsteady scan breaks a thin circle into
 * stretches 3 to 5 pixels apart, which read as a run of dashes with the tolerance alone. */
constexpr int32_t kMinArcRunGap = kMinGap;

namespace {

/* The longest run of pieces of one dash length with one gap between them, no gap under minGap:
 * its first piece and its length; every piece's run is set to the length of the run it falls
 * in. */
void vrRegularRun(VrDashPiece* pieces, int32_t count, int32_t minGap, int32_t* bestStart,
                  int32_t* bestLength) {
    *bestStart = 0, *bestLength = 0;
    for (int32_t i = 0; i < count;) {
        int32_t L0 = pieces[i].length, G0 = pieces[i].gap;
        int32_t f = std::min(L0 / 2, 20), e = std::min(G0 / 2, 20);
        int32_t end = i + 1;
        bool regular = L0 >= kMinDash && L0 <= 250 && G0 >= kMinGap && G0 <= 125 &&
                       int64_t(G0) * 6 >= L0 && int64_t(L0) * 2 >= G0;
        while (regular && end < count) {
            const VrDashPiece& q = pieces[end];
            if (q.length < L0 - f || q.length > L0 + f) break;
            end++;
            if (q.gap < std::max(G0 - e, minGap) || q.gap > G0 + e || G0 - e == 0) break;
        }
        for (int32_t k = i; k < end; k++)
            pieces[k].run = end - i;
        if (end - i > *bestLength) {
            *bestLength = end - i;
            *bestStart = i;
        }
        i = end;
    }
}

/* A dash-dot centre line has dots too short to be dashes between its dashes: each
 * dot between two dashes, with gaps of at least minGap on both its sides, counts with them as
 * one gap of the dash before it.  The new count; the pieces are folded in place. */
int32_t vrFoldDots(VrDashPiece* pieces, int32_t count, int32_t minGap) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
        bool dot = n > 0 && i + 1 < count && pieces[i].length < kMinDash &&
                   pieces[n - 1].length >= kMinDash && pieces[i + 1].length >= kMinDash &&
                   pieces[n - 1].gap >= minGap && pieces[i].gap >= minGap;
        if (dot) {
            pieces[n - 1].gap += pieces[i].length + pieces[i].gap;
            continue;
        }
        pieces[n++] = pieces[i];
    }
    return n;
}

/* A piece longer than a dash of length L by more than the pattern's tolerance is solid. */
int32_t vrDashTolerance(int32_t L) {
    return static_cast<int32_t>(std::lround(0.66 * L));
}
bool vrAnySolid(const VrDashPiece* pieces, int32_t count, int32_t L) {
    for (int32_t k = 0; k < count; k++)
        if (pieces[k].length > L + vrDashTolerance(L)) return true;
    return false;
}

/* A dash-dot line may end in a dot, which the noise rule drops as it drops dots between the
 * dashes.  On a line of dots (one in half its gaps at least: folded in, or a dropped speck in
 * the gap's middle) a dropped speck on the line half a gap G beyond its first or last dash is
 * its end dot.  ends[] become the line's ends, over such dots; false when there is none.  Salt
 * beside a plain dashed line finds no dotted gaps, and so no end dot. */
bool vrReachEndDots(const VrDashPiece* pieces, int32_t count, int32_t foldedDots, int32_t G,
                    VrPoint ends[2]) {
    constexpr double kReach = 2.5; /* a dot's centre from where the pattern puts it */
    if (vrDropped.count == 0 || count < 2) return false;
    VrPoint a = vrPieceStart(pieces[0]), b = vrPieceEnd(pieces[count - 1]);
    double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    if (length <= 0) return false;
    double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
    int32_t dotted = foldedDots;
    for (int32_t k = 0; k + 1 < count; k++) {
        VrPoint e = vrPieceEnd(pieces[k]), f = vrPieceStart(pieces[k + 1]);
        dotted += vrSpeckNear((e.x + f.x) / 2.0, (e.y + f.y) / 2.0, kReach) != nullptr;
    }
    if (dotted * 2 < count - 1) return false;
    double t[2] = {0, length};
    bool found = false;
    for (int32_t side = 0; side < 2; side++) {
        double sense = side ? 1 : -1, at = t[side] + sense * G / 2.0;
        const VrSpeck* d = vrSpeckNear(a.x + ux * at, a.y + uy * at, kReach);
        if (!d) continue;
        double cx = (d->xmin + d->xmax) / 2.0, cy = (d->ymin + d->ymax) / 2.0;
        double half =
            (std::fabs(ux) * (d->xmax - d->xmin) + std::fabs(uy) * (d->ymax - d->ymin)) / 2;
        t[side] = (cx - a.x) * ux + (cy - a.y) * uy + sense * half;
        found = true;
    }
    for (int32_t side = 0; side < 2; side++)
        ends[side] = VrPoint{vrPixel(a.x + ux * t[side]), vrPixel(a.y + uy * t[side])};
    return found;
}

} // namespace

void vrAnalyseDashPattern(VrRecord* owner, VrDashPiece* pieces, int32_t count) {
    if (count < 3) return;
    if (vrType(owner) == VR_DESEGVEC)
        vrOrderAlongLine(pieces, count);
    else
        vrOrderAlongArc(owner, pieces, count);
    vrMeasurePieces(owner, pieces, count);

    int32_t bestStart = 0, bestLength = 0;
    const int32_t minGap = vrStraightOwner(owner) ? 0 : kMinArcRunGap;
    vrRegularRun(pieces, count, minGap, &bestStart, &bestLength);
    /* only straight lines: on a circle an unsteady scan's breaks leave specks between
     * stretches that would read as dots.  Also when the plain run is not the pattern: the noise
     * rule drops some dots of a dash-dot line and keeps others, so its gaps alternate; there a
     * dot needs true gaps beside it, since the breaks of an unsteady scan in a thin solid line
     * leave specks a pixel or two from the stretches. */
    int32_t foldedDots = 0;
    if ((bestLength <= 2 || bestLength * 2 < count) && vrType(owner) == VR_DESEGVEC) {
        int32_t folded = vrFoldDots(pieces, count, bestLength <= 2 ? 0 : kMinGap);
        if (folded < count) {
            foldedDots = count - folded;
            count = folded;
            vrRegularRun(pieces, count, minGap, &bestStart, &bestLength);
        }
    }
    if (bestLength <= 2) return;
    /* the run must be the pattern, half the pieces at least: an unsteady scan breaks a thin
     * circle into some fifty pieces, among which three of a length and spacing always turn up */
    if (bestLength * 2 < count) return;
    int64_t lengths = 0, gaps = 0;
    for (int32_t k = bestStart; k < bestStart + bestLength; k++) {
        lengths += pieces[k].length;
        if (k + 1 < bestStart + bestLength) gaps += pieces[k].gap;
    }
    auto L = static_cast<int32_t>(lengths / bestLength);
    auto G = static_cast<int32_t>(gaps / (bestLength - 1));
    VrPoint ends[2];
    if (vrType(owner) == VR_DESEGVEC && !vrAnySolid(pieces, count, L) &&
        vrReachEndDots(pieces, count, foldedDots, G, ends)) {
        /* the owner keeps its fitted line (the ends are pixels of the pieces, a pixel off it
         * either way on a diagonal); its nearer end moves to each dot */
        VrPixelEnds& e = owner->line.pix;
        bool turned = dist2_points(e.x1, e.y1, ends[0].x, ends[0].y) >
                      dist2_points(e.x1, e.y1, ends[1].x, ends[1].y);
        VrPoint s = ends[turned ? 1 : 0], f = ends[turned ? 0 : 1];
        e = VrPixelEnds{static_cast<uint16_t>(s.x), static_cast<uint16_t>(s.y),
                        static_cast<uint16_t>(f.x), static_cast<uint16_t>(f.y)};
        owner->style = kStyleDashed;
        return;
    }
    vrMakeDashedRecords(owner, pieces, count, L, G);
}

void vrMakeDashedRecords(VrRecord* owner, const VrDashPiece* pieces, int32_t count, int32_t L,
                         int32_t G) {
    if (count < 1) return;
    int32_t T = vrDashTolerance(L);
    auto dash = [&](int32_t k) { return pieces[k].length >= L - T && pieces[k].length <= L + T; };
    if (!vrAnySolid(pieces, count, L)) {
        owner->style = kStyleDashed;
        return;
    }
    double period = double(L) + G;
    VrPoint P = vrPieceStart(pieces[0]);
    VrRecord* node = nullptr;
    /* a circle's pieces are ordered from its start either way round; arcs run one way */
    const VrPiecePart& c = owner->line.piece;
    VrPoint e0 = vrPieceEnd(pieces[0]);
    bool backwards = vrType(owner) == VR_DESEGCIRCLE &&
                     !point_on_positive_side(c.cx, c.cy, P.x, P.y, e0.x, e0.y);
    for (int32_t i = 0;;) {
        int32_t j = i;
        while (j < count && !dash(j))
            j++;
        if (j == count) break;
        VrPoint Q = vrPieceStart(pieces[j]);
        if (j > i) {
            int64_t A = int64_t(pieces[j - 1].length) + pieces[j - 1].gap;
            for (int32_t k = j - 2; k >= i && A < L - T; k--)
                A += int64_t(pieces[k].length) + pieces[k].gap;
            Q = vrMoveAlong(owner, pieces, count, Q, P, -std::min(double(A), period));
        }
        node = vrCreateStretch(owner, P, Q, kStyleSolid, node, backwards);
        int32_t k = j;
        while (k < count && dash(k))
            k++;
        P = vrPieceEnd(pieces[k - 1]);
        int64_t S = 0;
        for (int32_t m = k; m < count && S < L - T; m++)
            S += int64_t(pieces[m - 1].gap) + pieces[m].length;
        P = vrMoveAlong(owner, pieces, count, P, Q, std::min(double(S), period));
        node = vrCreateStretch(owner, Q, P, kStyleDashed, node, backwards);
        i = k;
    }
    VrPoint last = vrPieceEnd(pieces[count - 1]);
    if (P.x != last.x || P.y != last.y)
        vrCreateStretch(owner, P, last, kStyleSolid, node, backwards);
    owner->style = kStyleReplaced;
}

void vrSnapAngles(double orthoTolerance, int32_t orthoUseWidth, double gridTolerance,
                  int32_t gridUseWidth, GeoPolyline* rectifyInfo, int32_t estimateSpacing) {
    int32_t entries = vrRectifyEntries(rectifyInfo);
    if (entries == 0) return;
    VrRectifyEntry table[kMaxRectifyVertices / 2];
    for (int32_t k = 0; k < entries; k++)
        table[k] = vrRectifyEntry(rectifyInfo, k);

    WorkTable<VrDeferredSnap> deferred;
    V_Start_iterator(vrTypeBit(VR_INTVEC) | vrTypeBit(VR_DESEGVEC), 0);
    while (VrRecord* r = V_Next_record()) {
        if (vrHasOwner(r) || !r->line.piece.acc || r->style == kStyleReplaced) continue;
        vrRequireForm(r, true, "vrSnapAngles - line not in extended form");
        int32_t n = vrPointCount(r);
        int32_t t = orthoUseWidth ? r->width / VR_WIDTH_FIFTHS : vrTruncate(orthoTolerance);
        int32_t limit = std::min(t, n / 3);
        double alpha = std::atan2(double(r->line.piece.dir.dy), double(r->line.piece.dir.dx));
        int32_t winner = -1, winnerDeviation = 0;
        for (int32_t k = 0; k < entries; k++) {
            double difference = vrFoldedDifference(table[k].angle, alpha);
            if (!(difference < kSnapAngleLimit)) continue;
            int32_t deviation = vrTruncate(std::fabs(std::sin(difference) * n));
            if (deviation > limit) continue;
            if (winner < 0 || deviation < winnerDeviation) {
                winner = k;
                winnerDeviation = deviation;
            }
        }
        if (winner < 0) continue;
        const VrRectifyEntry& e = table[winner];
        /* the line keeps its own sense along the new direction */
        int32_t dot = r->line.piece.dir.dx * e.dx + r->line.piece.dir.dy * e.dy;
        r->line.piece.dir.dx = static_cast<int16_t>(dot < 0 ? -e.dx : e.dx);
        r->line.piece.dir.dy = static_cast<int16_t>(dot < 0 ? -e.dy : e.dy);
        r->kind |= VR_SNAPPED_MARK;
        if (estimateSpacing && e.originX < 0) {
            deferred.push(VrDeferredSnap{r, winner});
        } else if (e.spacing * VR_EXT_ONE > 0 && vrFitsExtended(e.originX) &&
                   vrFitsExtended(e.originY)) { /* a grid needs an origin to run through */
            vrSnapToGrid(r, e.spacing, gridTolerance, gridUseWidth,
                         vrRoundToInt32(e.originX * VR_EXT_ONE),
                         vrRoundToInt32(e.originY * VR_EXT_ONE), e.dx, e.dy);
        }
    }
    if (estimateSpacing)
        vrEstimateSpacing(deferred.items, deferred.count, rectifyInfo, gridTolerance, gridUseWidth);
}

void vrSnapToGrid(VrRecord* record, double spacing, double tolerance, int32_t useWidth,
                  int32_t originX, int32_t originY, int16_t dx, int16_t dy) {
    double length = std::hypot(double(dx), double(dy));
    double S = spacing * VR_EXT_ONE;
    if (length == 0 || !(S > 0)) return;
    vrRequireForm(record, true, "vrSnapToGrid - line not in extended form");
    VrPiecePart& p = record->line.piece;
    /* the grid normal, and the signed distance of the line point from the grid's line */
    double nx = -dy / length, ny = dx / length;
    double h = (double(p.cx) - originX) * nx + (double(p.cy) - originY) * ny;
    double m = std::trunc(h / S);
    double r = std::fabs(h - m * S);
    double b = useWidth ? double(record->width / VR_WIDTH_FIFTHS) : tolerance;
    double l = std::min(double(vrPointCount(record) / 3), b) * VR_EXT_ONE;
    double target;
    if (r < l)
        target = m;
    else if (S - r < l)
        target = m + (h < 0 ? -1 : 1); /* the next multiple on the side where the line was */
    else
        return;
    /* along the normal onto the grid line; the point stays the middle of the line */
    double shift = target * S - h;
    p.cx = vrRoundToInt32(p.cx + shift * nx);
    p.cy = vrRoundToInt32(p.cy + shift * ny);
}

void vrEstimateSpacing(const VrDeferredSnap* deferred, int32_t count, GeoPolyline* rectifyInfo,
                       double gridTolerance, int32_t gridUseWidth) {
    int32_t entries = vrRectifyEntries(rectifyInfo);
    VrAcrossIndex across;
    bool indexed = vrIndexAcross(deferred, count, &across);
    WorkTable<int32_t> near;
    for (int32_t i = 0; i < count; i++) {
        VrRecord* r = deferred[i].record;
        int32_t k = deferred[i].entry;
        if (r->flag >= kMatchesMax || k < 0 || k >= entries) continue;
        double h =
            gridUseWidth ? double(r->width / VR_WIDTH_FIFTHS) : std::max(10.0, gridTolerance);
        double l = std::min(double(vrPointCount(r) / 3), h) * VR_EXT_ONE;
        double& spacing = rectifyInfo->vertlst[2 * k + 1].y;
        if (spacing == 0)
            spacing =
                vrEstimateEntrySpacing(deferred, count, i, vrTruncate(l)) / double(VR_EXT_ONE);
        double wanted = spacing * VR_EXT_ONE;
        if (!std::isfinite(wanted)) continue; /* no distance matches it */
        const int32_t* walk = nullptr;
        int32_t walkCount = 0;
        if (indexed && vrLinesNear(across, i, wanted, l, &near)) {
            walk = near.items;
            walkCount = near.count;
        }
        for (int32_t w = 0; walk ? w < walkCount : i + 1 + w < count; w++) {
            if (r->flag >= kMatchesMax) break;
            int32_t j = walk ? walk[w] : i + 1 + w;
            VrRecord* other = deferred[j].record;
            if (deferred[j].entry != k || other->flag >= kMatchesMax) continue;
            if (!lines_overlap(r, other)) continue;
            if (!(std::fabs(vrLineDistance(r, other) - wanted) < l)) continue;
            r->flag++;
            other->flag++;
        }
    }
}

void vrRecentreArcs(void) {
    V_Start_iterator(vrTypeBit(VR_ARC) | vrTypeBit(VR_CIRCLE) | vrTypeBit(VR_DESEGARC) |
                         vrTypeBit(VR_DESEGCIRCLE),
                     0);
    while (VrRecord* r = V_Next_record()) {
        if (vrHasOwner(r)) continue;
        vrRequireForm(r, true, "vrRecentreArcs - arc not in extended form");
        vrRecentreArc(r);
    }
}

/* The arc's distance from its chord at the middle (the shorter way round), in pixels. */
static double vrArcSagitta(const VrRecord* r) {
    const VrExtendedEnds& e = r->line.ext;
    double radius = double(r->line.piece.radius) / VR_EXT_ONE;
    double half = std::hypot(double(e.x2) - e.x1, double(e.y2) - e.y1) / VR_EXT_ONE / 2;
    return half >= radius ? radius : radius - std::sqrt(radius * radius - half * half);
}

void vrStraightenFlatArcs(double diagonal) {
    diagonal = std::max(diagonal, 1.0);
    V_Start_iterator(vrTypeBit(VR_ARC) | vrTypeBit(VR_DESEGARC), 0);
    while (VrRecord* r = V_Next_record()) {
        vrRequireForm(r, true, "vrStraightenFlatArcs - arc not in extended form");
        double radius = double(r->line.piece.radius) / VR_EXT_ONE;
        if (radius > kVrFlatArcDiagonals * diagonal ||
            (radius > diagonal && vrArcSagitta(r) <= kVrFlatArcSagitta))
            arc_to_straight(r);
    }
    V_End_iterator();
}

void vrKeepComposedSegments(int32_t composedSegments) {
    V_Start_iterator(kPieceMask, 0);
    while (VrRecord* r = V_Next_record())
        if (vrIsConsumed(r) == (composedSegments != 0)) V_Delete_record(r);
    V_End_iterator();
    V_Retype_all(VR_FLATARC, VR_INTVEC);
    V_Retype_all(VR_DESEGVEC, VR_INTVEC);
    V_Retype_all(VR_DESEGFLATARC, VR_INTVEC);
    V_Retype_all(VR_DESEGARC, VR_ARC);
    V_Retype_all(VR_DESEGCIRCLE, VR_CIRCLE);
}
