/*
 * vrdshelp.cpp - shared pieces of the map desegmentation.
 *
 *   vrSetSnapWidths, snap_val, Adjacent_snap_values, Get_blob_ref_corr_to_entity,
 *   vrTwinSharedPiece, Set_direction_vector, Set_short_direction_vector, vrEndAngle,
 *   vrCosTimes32767, vrWithinSegmentReach, vrNotBeyondEnd.
 *
 * End directions follow polylines and linestyles down to the member at the asked end, turning
 * the side by the member's orientation, until a piece or a curve gives its two points; the
 * angle between two end directions is the folded difference of their int_angle values.
 */
#include <cmath>
#include <initializer_list>

#include "vrdshelp.h"
#include "vrstructint.h"

/* ---- standard widths ---- */

void vrSetSnapWidths(const uint8_t* widths) {
    VrSnapState& s = vrState.snap;
    s.count = 0;
    for (; widths && s.count < VR_SNAP_WIDTHS && widths[s.count] != VR_SNAP_END; s.count++)
        s.widths[s.count] = widths[s.count];
}

int32_t snap_val(int32_t w) {
    const VrSnapState& s = vrState.snap;
    if (s.count <= 0) Err_Rtn("snap_val()", VR_INTERNAL_GENERAL);
    if (w <= s.widths[0]) return s.widths[0];
    if (w >= s.widths[s.count - 1]) return s.widths[s.count - 1];
    for (int32_t i = 1; i < s.count; i++) {
        if (w >= s.widths[i]) continue;
        int32_t below = s.widths[i - 1], above = s.widths[i];
        return w - below < above - w ? below : above;
    }
    Err_Rtn("snap_val()", VR_INTERNAL_GENERAL);
}

int32_t Adjacent_snap_values(const VrRecord* a, const VrRecord* b) {
    int32_t wA = a->width / VR_WIDTH_FIFTHS, wB = b->width / VR_WIDTH_FIFTHS;
    int32_t sA = snap_val(wA), sB = snap_val(wB);
    if (sA == sB) return 0;
    /* From here the thicker width is at least 1: two zero widths snap alike. */
    bool bThicker = wA < wB;
    const VrRecord* t = bThicker ? b : a;
    int32_t wT = bThicker ? wB : wA, sT = bThicker ? sB : sA;
    int32_t wN = bThicker ? wA : wB, sN = bThicker ? sA : sB;
    if (t->weight / wT <= 9) return 0; /* too short for its width to tell */
    if (wT >= sT || sN >= wN) return 1;
    const VrSnapState& s = vrState.snap;
    for (int32_t i = 0; i + 1 < s.count; i++)
        if (s.widths[i] == sN) return sT != s.widths[i + 1] || wT - wN > (sT - sN) * 0.5;
    Err_Rtn("Adjacent_snap_values()", VR_INTERNAL_GENERAL);
}

/* ---- records at a junction ---- */

VrRecord* Get_blob_ref_corr_to_entity(const VrRecord* junction, const VrRecord* entity) {
    if (V_Junction_references_record(junction, entity)) return const_cast<VrRecord*>(entity);
    for (int32_t p = 0, n = vrRefCount(junction); p < n; p++) {
        VrRecord* r = vrJunctionRef(junction, p);
        if (r && V_Has_owner(r, entity)) return r;
    }
    Err_Rtn("Get_blob_ref_corr_to_entity()", VR_INTERNAL_DESEG);
}

/* A linked intvec copy of piece, with a copy of its accumulators and outside any polyline. */
static VrRecord* vrCopyAsIntvec(const VrRecord* piece) {
    VrRecord* copy = V_Create_record(VR_INTVEC);
    *copy = *piece;
    copy->prev = copy->next = copy->home = nullptr;
    copy->kind =
        static_cast<uint16_t>((piece->kind & ~VR_KIND_TYPE) | VR_INTVEC << VR_KIND_TYPE_SHIFT);
    VrLinePart& l = copy->line;
    l.listlink = nullptr;
    l.polyline = l.startPartner = l.endPartner = nullptr;
    l.piece.acc = nullptr;
    if (piece->line.piece.acc) {
        l.piece.acc = V_Create_regres();
        *l.piece.acc = *piece->line.piece.acc;
    }
    V_Link_record(copy);
    return copy;
}

/* A blob keeps its identity when a node becomes one, so the caller's junction pointer still
 * designates it afterwards. */
int32_t vrTwinSharedPiece(VrRecord** junction, VrRecord* piece, VrRecord* owner) {
    (void)junction;
    if (!vrHasPiecePart(vrType(piece))) return 0; /* no owners to share */
    VrRecord** owners = piece->line.piece.owners;
    bool shared = false;
    for (int32_t i = 0; i < vrOwnerSlots(piece) && owners[i]; i++)
        shared |= owners[i] != owner;
    if (!shared) return 0;
    VrRecord* copy = vrCopyAsIntvec(piece);
    V_Remove_owner(copy, owner);
    for (VrRecord* j : {piece->line.start, piece->line.end}) {
        if (!j) continue;
        V_Node_to_blob(j);
        V_Add_topo_ref(j, copy);
    }
    for (int32_t i = 0; i < VR_OWNER_SLOTS; i++)
        owners[i] = nullptr;
    owners[0] = owner;
    return 1;
}

/* ---- end directions ---- */

/* Polylines nested deeper than this are a ring that holds itself. */
static constexpr int32_t vrMemberDepthLimit = 1024;

/* A curve's end direction: its second point from the end, or (long rule) the third when the
 * second lies within sqrt 5 widths of the end point.  The point list is in pixels. */
static void vrCurveDirection(int32_t side, const VrRecord* curve, bool shortRule, VrPoint* p,
                             VrPoint* q) {
    int32_t shift = vrIsExtended(curve) ? VR_EXT_SHIFT : 0;
    VrPoint end = side ? vrStartPoint(curve) : vrEndPoint(curve);
    auto point = [&](int32_t n) {
        VrPackedPoint v = V_Get_lnpoints_pnt(curve, n, side);
        return VrPoint{vrPointX(v) << shift, vrPointY(v) << shift};
    };
    VrPoint inner = point(1);
    if (!shortRule && curve->line.curve.count > 2) {
        /* Widths below a pixel count as one: the ratio needs a divisor. */
        int64_t w = (curve->width / VR_WIDTH_FIFTHS) << shift;
        w = w > 0 ? w : 1;
        int64_t dx = inner.x - end.x, dy = inner.y - end.y;
        if ((dx * dx + dy * dy) / (w * w) <= 5) inner = point(2);
    }
    *p = end;
    *q = inner;
}

static void vrEndDirection(int32_t side, const VrRecord* record, bool shortRule, VrPoint* p,
                           VrPoint* q) {
    const char* who = shortRule ? "Set_short_direction_vector()" : "Set_direction_vector()";
    for (int32_t depth = 0; depth < vrMemberDepthLimit; depth++) {
        int32_t type = vrType(record);
        if (type == VR_INTVEC || type == VR_DESEGVEC || (type == VR_FLATARC && !shortRule)) {
            *p = side ? vrStartPoint(record) : vrEndPoint(record);
            *q = side ? vrEndPoint(record) : vrStartPoint(record);
            return;
        }
        if (type == VR_CURVE) return vrCurveDirection(side, record, shortRule, p, q);
        const VrRecord* member;
        if (type == VR_POLYLINE) {
            member = side ? V_Get_member(record, 0) : V_Get_member_from_end(record, 0);
            bool forward =
                side ? V_Member_forward(record, 0) : V_Member_forward_from_end(record, 0);
            side = forward ? side : !side;
        } else if (type == VR_LINESTYLE && !shortRule) {
            member = side ? V_Get_member(record, 0) : V_Get_member_from_end(record, 0);
            VrPoint mine = side ? vrStartPoint(record) : vrEndPoint(record);
            VrPoint its = side ? vrStartPoint(member) : vrEndPoint(member);
            side = mine.x == its.x && mine.y == its.y ? side : !side;
        } else {
            break;
        }
        record = member;
    }
    Err_Rtn(who, VR_INTERNAL_DIRECTION);
}

void Set_direction_vector(int32_t side, const VrRecord* record, VrPoint* p, VrPoint* q) {
    vrEndDirection(side, record, false, p, q);
}

/* The folded difference of the angles of the two end directions. */
static int32_t vrFoldedAngle(const VrRecord* a, int32_t sideA, const VrRecord* b, int32_t sideB,
                             bool shortRule) {
    VrPoint pa, qa, pb, qb;
    vrEndDirection(sideA, a, shortRule, &pa, &qa);
    vrEndDirection(sideB, b, shortRule, &pb, &qb);
    int32_t f = int_angle(pa.x, pa.y, qa.x, qa.y) - int_angle(pb.x, pb.y, qb.x, qb.y);
    f = f < 0 ? -f : f;
    return f < VR_ANGLE_FOLD ? f : VR_ANGLE_FULL - f;
}

int32_t Set_short_direction_vector(const VrRecord* a, int32_t sideA, const VrRecord* b,
                                   int32_t sideB) {
    return vrFoldedAngle(a, sideA, b, sideB, true);
}

int32_t vrEndAngle(const VrRecord* a, int32_t sideA, const VrRecord* b, int32_t sideB) {
    return vrFoldedAngle(a, sideA, b, sideB, false);
}

/* ---- point tests ---- */

int32_t vrCosTimes32767(int32_t ax, int32_t ay, int32_t cx, int32_t cy, int32_t bx, int32_t by) {
    double ux = static_cast<double>(ax) - cx, uy = static_cast<double>(ay) - cy;
    double vx = static_cast<double>(bx) - cx, vy = static_cast<double>(by) - cy;
    double n = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    if (n == 0) return 0; /* no angle at a zero vector */
    return static_cast<int32_t>(std::trunc((ux * vx + uy * vy) / n * VR_DIRECTION_LENGTH));
}

int32_t vrWithinSegmentReach(int32_t xx, int32_t xy, int32_t px, int32_t py, int32_t qx,
                             int32_t qy) {
    double length = dist2_points(px, py, qx, qy);
    return dist2_points(xx, xy, px, py) <= length && dist2_points(xx, xy, qx, qy) <= length;
}

int32_t vrNotBeyondEnd(int32_t xx, int32_t xy, int32_t px, int32_t py, int32_t qx, int32_t qy) {
    return dist2_points(qx, qy, xx, xy) <= dist2_points(qx, qy, px, py) ||
           dist2_points(xx, xy, px, py) >= dist2_points(xx, xy, qx, qy);
}
