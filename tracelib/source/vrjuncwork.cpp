/*
 * vrjuncwork.cpp - the junction work's tables, measures, refits and split points.
 *
 *   vr_clear_junction_moves, vr_find_junction_move, vr_clear_new_junctions, vr_free_new_junctions,
 *   vr_add_new_junction, gather_junction_lines, record_length_px, join_tolerance2,
 *   join_reach2, point_near_junction, refit_moved_records, refit_straight, refit_arc,
 *   arc_to_straight, restore_from_owner, vr_straighten_tiny_arcs, vr_split_piece_type,
 * add_split_point, pass_through_new_junction.
 */
#include <algorithm>
#include <cmath>

#include "regres.h"
#include "vrcadvtr.h"
#include "vrerror.h"
#include "vrgeom.h"
#include "vrjuncwork.h"
#include "vrstate.h"
#include "vrstructint.h"

static VrJunctionWorkState& work() {
    return vrState.junctionWork;
}

void vr_clear_junction_moves(void) {
    work().moveCount = 0;
}

VrJunctionMove* vr_find_junction_move(const VrRecord* line) {
    for (int32_t i = 0; i < work().moveCount; i++)
        if (work().moves[i].line == line) return &work().moves[i];
    return nullptr;
}

void vr_clear_new_junctions(void) {
    work().newFirst = work().newLast = nullptr;
}

void vr_free_new_junctions(void) {
    for (VrRecord* b = work().newFirst; b;) {
        VrRecord* next = b->next;
        V_Free_record(b);
        b = next;
    }
    vr_clear_new_junctions();
}

void vr_add_new_junction(VrRecord* blob) {
    blob->prev = nullptr;
    blob->next = work().newFirst;
    if (work().newFirst)
        work().newFirst->prev = blob;
    else
        work().newLast = blob;
    work().newFirst = blob;
}

/* ---- gathering ---- */

template <int32_t N>
static bool vrTableHas(VrRecord* const (&table)[N], int32_t n, const VrRecord* r) {
    return std::find(table, table + n, r) != table + n;
}

template <int32_t N>
static void vrTableRemove(VrRecord* (&table)[N], int32_t& n, const VrRecord* r) {
    n = static_cast<int32_t>(std::remove(table, table + n, r) - table);
}

template <int32_t N> static bool vrTableAppend(VrRecord* (&table)[N], int32_t& n, VrRecord* r) {
    if (n >= N) return false;
    table[n++] = r;
    return true;
}

int32_t gather_junction_lines(VrRecord* junction) {
    VrJunctionWorkState& w = work();
    w.lineCount = w.otherCount = 0;
    bool curveSeen = false, crossoverSeen = false;
    for (int32_t p = 0;; p++) {
        VrRecord* r = V_Get_topo_ref(junction, p);
        if (!r) break;
        if (vrType(r) == VR_CROSSOVER) {
            crossoverSeen = true;
            if (!vrTableHas(w.others, w.otherCount, r) && !vrTableAppend(w.others, w.otherCount, r))
                return 0;
            continue;
        }
        if (vrType(r) == VR_CURVE) curveSeen = true;
        if (vrTableHas(w.lines, w.lineCount, r)) { /* held twice: both ends here */
            vrTableRemove(w.lines, w.lineCount, r);
            if (!vrTableAppend(w.others, w.otherCount, r)) return 0;
        } else {
            vrTableRemove(w.others, w.otherCount, r);
            if (!vrTableAppend(w.lines, w.lineCount, r)) return 0;
        }
    }
    for (int32_t i = 0; i < w.lineCount;) {
        VrRecord* r = w.lines[i];
        if (r->line.start != junction && r->line.end != junction) {
            vrTableRemove(w.lines, w.lineCount, r);
            if (!vrTableAppend(w.others, w.otherCount, r)) return 0;
        } else {
            i++;
        }
    }
    if (curveSeen) {
        for (int32_t i = 0; i < w.lineCount; i++) {
            VrRecord* c = w.lines[i];
            if (vrType(c) != VR_CURVE) continue;
            VrRecord* l1 = c->line.curve.line1;
            VrRecord* l2 = c->line.curve.line2;
            if (l1 && l1->line.end == junction)
                w.lines[i] = l1;
            else if (l2 && l2->line.end == junction)
                w.lines[i] = l2;
        }
        for (int32_t i = 0; i < w.otherCount;) {
            VrRecord* c = w.others[i];
            if (vrType(c) != VR_CURVE) {
                i++;
                continue;
            }
            vrTableRemove(w.others, w.otherCount, c);
            for (VrRecord* v : {c->line.curve.line1, c->line.curve.line2})
                if (v && !vrTableAppend(w.lines, w.lineCount, v)) return 0;
        }
    }
    if (crossoverSeen)
        for (int32_t i = 0; i < w.otherCount; i++)
            if (vrType(w.others[i]) == VR_CROSSOVER) {
                vrTableRemove(w.lines, w.lineCount, w.others[i]->crossover.link1);
                vrTableRemove(w.lines, w.lineCount, w.others[i]->crossover.link2);
            }
    return 1;
}

/* ---- measures ---- */

int32_t record_length_px(const VrRecord* record) {
    if (record->line.start && vrType(record->line.start) == VR_CURVE) return record->weight;
    if (vrType(record) == VR_JOINVEC) {
        const VrExtendedEnds& e = record->line.ext;
        int64_t dx = (static_cast<int64_t>(e.x2) - e.x1) / VR_EXT_ONE;
        int64_t dy = (static_cast<int64_t>(e.y2) - e.y1) / VR_EXT_ONE;
        /* pixel differences below 65536: the sum of squares fits 33 bits; clamp to 32 */
        uint64_t s = static_cast<uint64_t>(dx * dx + dy * dy);
        return static_cast<int32_t>(
            vrIsqrt(static_cast<uint32_t>(std::min<uint64_t>(s, UINT32_MAX))));
    }
    const regres* acc = record->line.piece.acc;
    return acc ? static_cast<int32_t>(std::min<uint32_t>(acc->n, INT32_MAX)) : 0;
}

double join_tolerance2(const VrRecord* record) {
    double w = record->width / 10.0;
    /* compared unrounded: truncation changes no comparison with a whole number, and a zero
     * width (an infinite or undefined quotient) grows nothing */
    double q = record_length_px(record) / w;
    if (q < 10) w += 2;
    if (q < 6) w += 1;
    if (q < 3) w += 1;
    double t = w * VR_EXT_ONE;
    return t * t;
}

double join_reach2(const VrRecord* a, const VrRecord* b) {
    double length = record_length_px(a);
    if (V_Get_basic_line_type(a) == 1 && V_Get_basic_line_type(b) == 1) {
        float cross = static_cast<float>(a->line.piece.dir.dy) * b->line.piece.dir.dx -
                      static_cast<float>(a->line.piece.dir.dx) * b->line.piece.dir.dy;
        if (std::fabs(cross) > 0.766044443f) length *= 2;
    }
    double t = std::trunc(length) * VR_EXT_ONE;
    return t * t;
}

/* The record a reference of the junction stands for: a curve's end vector at the junction. */
static const VrRecord* vrReferencedLine(const VrRecord* r, const VrRecord* junction) {
    if (vrType(r) != VR_CURVE) return r;
    const VrRecord* l1 = r->line.curve.line1;
    return l1 && l1->line.end == junction ? l1 : r->line.curve.line2;
}

int32_t point_near_junction(int32_t x, int32_t y, const VrRecord* junction) {
    double reach = static_cast<double>(junction->width / 10) * VR_EXT_ONE;
    if (dist2_points(x, y, junction->junction.cx, junction->junction.cy) <= reach * reach) return 1;
    for (int32_t p = 0;; p++) {
        const VrRecord* r = V_Get_topo_ref(junction, p);
        if (!r) break;
        r = vrReferencedLine(r, junction);
        if (!r || !vrHasPiecePart(vrType(r))) continue;
        if (dist2_point_record(x, y, r) <= join_tolerance2(r) && point_within_record(x, y, r))
            return 1;
    }
    return 0;
}

/* ---- refits ---- */

static int32_t vrClampExt(int32_t v) {
    return std::clamp(v, 0, VR_EXT_MAX);
}

static void vrStraightFromEnds(VrRecord* r) {
    const VrExtendedEnds& e = r->line.ext;
    r->line.piece.cx = static_cast<int32_t>((static_cast<int64_t>(e.x1) + e.x2) / 2);
    r->line.piece.cy = static_cast<int32_t>((static_cast<int64_t>(e.y1) + e.y2) / 2);
    unit_direction_vector(e.x1 - e.x2, e.y1 - e.y2, &r->line.piece.dir.dx, &r->line.piece.dir.dy);
}

/* The end that is not settled: the second when only the first is, else the first (none when
 * both are settled). */
static int32_t* vrFreeEnd(VrRecord* r) {
    bool s1 = r->kind & VR_JW_START_SETTLED, s2 = r->kind & VR_JW_END_SETTLED;
    if (s1 && !s2) return &r->line.ext.x2;
    if (!s1) return &r->line.ext.x1;
    return nullptr;
}

void refit_straight(VrRecord* record) {
    if (!(record->kind & VR_JW_MOVED)) return;
    if (int32_t* end = vrFreeEnd(record)) {
        int32_t x = end[0], y = end[1];
        foot_on_line(end[0], end[1], record->line.piece.cx, record->line.piece.cy,
                     record->line.piece.dir.dx, record->line.piece.dir.dy, &x, &y);
        end[0] = vrClampExt(x);
        end[1] = vrClampExt(y);
    }
    vrStraightFromEnds(record);
    record->kind &= ~VR_JW_MOVED;
}

static void vrRetypeInPlace(VrRecord* record, int32_t type);

void arc_to_straight(VrRecord* record) {
    vrStraightFromEnds(record);
    vrRetypeInPlace(record, vrType(record) == VR_ARC ? VR_INTVEC : VR_DESEGVEC);
}

static uint16_t vrPixelOf(int32_t v) {
    return static_cast<uint16_t>(v / VR_EXT_ONE);
}

/* True when the circle through the moved ends strays from the arc's own points: forced through
 * two ends that a junction placed a pixel off (a fillet's side runs beside its arc, not on it),
 * a short arc's circle swings far (a 70-degree fillet of radius 30 came out with radius 24 and
 * its centre 5 pixels off).  Then the arc keeps the circle its points give. */
static bool vrRefitStrays(const regres* acc, int32_t oldX, int32_t oldY, int32_t oldR, int32_t x,
                          int32_t y, int32_t r) {
    if (!acc || acc->n < 3) return false;
    VrCircleFit before{oldX, oldY, oldR}, after{x, y, r};
    int32_t was = vrRegresCircleDeviation(acc, &before);
    int32_t now = vrRegresCircleDeviation(acc, &after);
    if (was < 0 || now < 0) return false;
    return now > 2 * was && now > was + VR_FIT_ERROR_UNIT / 4 && std::abs(r - oldR) > oldR / 8;
}

/* True when both ends lie within a pixel of the arc's circle, which its own points hold.  The
 * refit could not place the circle better: it takes the ends in whole pixels and weighs each
 * like all the arc's points, and on a short arc a pixel swings the circle (a 70-degree fillet of
 * radius 20, its ends half a pixel inside, came out with radius 16 and its centre 4 pixels off,
 * fitting its points as well as before). */
static bool vrEndsOnOwnCircle(const VrRecord* record) {
    const VrExtendedEnds& e = record->line.ext;
    const VrPiecePart& piece = record->line.piece;
    if (!piece.acc || piece.acc->n < 3) return false;
    auto off = [&](int32_t x, int32_t y) {
        return std::fabs(std::sqrt(dist2_points(x, y, piece.cx, piece.cy)) - piece.radius);
    };
    return off(e.x1, e.y1) <= VR_EXT_ONE && off(e.x2, e.y2) <= VR_EXT_ONE;
}

/* True when the arc nearly closes (its ends nearer than its radius, its length over three radii)
 * and the centre of the circle forced through both ends lies further from the arc's own centre
 * than the ends lie off its own circle, by more than a pixel.  There the forced centre swings by
 * the radius over the chord for every pixel an end is off: a circle of radius 100 whose ends were
 * 6.6 pixels apart, one a pixel off, had its centre moved 13 pixels.  Then the arc keeps the
 * circle its points give. */
static bool vrForcedCentreSwings(const VrRecord* record, int32_t oldX, int32_t oldY, int32_t oldR,
                                 int32_t cx, int32_t cy) {
    const VrExtendedEnds& e = record->line.ext;
    if (dist2_points(e.x1, e.y1, e.x2, e.y2) >= static_cast<double>(oldR) * oldR ||
        static_cast<int64_t>(record->weight) * VR_EXT_ONE < 3 * static_cast<int64_t>(oldR))
        return false;
    auto off = [&](int32_t x, int32_t y) {
        return std::fabs(std::sqrt(dist2_points(x, y, oldX, oldY)) - oldR);
    };
    double ends = std::max(off(e.x1, e.y1), off(e.x2, e.y2));
    return std::sqrt(dist2_points(cx, cy, oldX, oldY)) > ends + VR_EXT_ONE;
}

void refit_arc(VrRecord* record) {
    VrExtendedEnds& e = record->line.ext;
    VrPiecePart& piece = record->line.piece;
    if (record->kind & VR_JW_MOVED) {
        if (int32_t* end = vrFreeEnd(record)) {
            int32_t x = end[0], y = end[1];
            if (nearest_point_on_circle(end[0], end[1], piece.cx, piece.cy, piece.radius, &x, &y)) {
                end[0] = vrClampExt(x);
                end[1] = vrClampExt(y);
            }
        }
        if (vrEndsOnOwnCircle(record)) record->kind &= ~VR_JW_MOVED;
    }
    if (record->kind & VR_JW_MOVED) {
        /* the end points weigh as much as the fitted points together */
        uint32_t n = piece.acc ? piece.acc->n : 0;
        uint32_t w = n < 32767 ? (32767 - n) / 2 : 0;
        regres first{}, second{}, sum{};
        vrRegresSetPoint(vrPixelOf(e.x1), vrPixelOf(e.y1), w, &first);
        vrRegresSetPoint(vrPixelOf(e.x2), vrPixelOf(e.y2), w, &second);
        vrRegresAdd(&first, &second, &sum);
        if (piece.acc) vrRegresAdd(&sum, piece.acc, &sum);
        VrCircleFit fit{};
        if (vrRegresFitCircle(&sum, VR_FIT_EXTENDED, &fit) < 0) {
            arc_to_straight(record);
            return;
        }
        int32_t oldX = piece.cx, oldY = piece.cy, oldR = piece.radius;
        double chord = std::sqrt(dist2_points(e.x1, e.y1, e.x2, e.y2));
        int32_t cx = fit.x, cy = fit.y;
        if (chord <= 2.0 * fit.r) {
            int32_t ax, ay, bx, by;
            if (circle_intersect_points_circle(e.x1, e.y1, fit.r, e.x2, e.y2, fit.r, &ax, &ay, &bx,
                                               &by)) {
                bool secondFarther = is_farther_point(fit.x, fit.y, ax, ay, bx, by);
                cx = secondFarther ? ax : bx;
                cy = secondFarther ? ay : by;
            }
            piece.radius = fit.r;
        } else {
            /* no circle of the fitted radius passes through both ends: the half circle on the
             * chord */
            cx = static_cast<int32_t>((static_cast<int64_t>(e.x1) + e.x2 + 1) / 2);
            cy = static_cast<int32_t>((static_cast<int64_t>(e.y1) + e.y2 + 1) / 2);
            piece.radius = static_cast<int32_t>(std::lround(chord / 2));
        }
        if (vrForcedCentreSwings(record, oldX, oldY, oldR, cx, cy)) {
            cx = oldX, cy = oldY;
            piece.radius = oldR;
        }
        piece.cx = cx;
        piece.cy = cy;
        record->kind &= ~VR_JW_MOVED;
        if (vrRefitStrays(piece.acc, oldX, oldY, oldR, cx, cy, piece.radius)) {
            piece.cx = cx = oldX;
            piece.cy = cy = oldY;
            piece.radius = oldR;
        }
        if (dist2_points(cx, cy, oldX, oldY) >= static_cast<double>(oldR) * oldR) {
            arc_to_straight(record);
            return;
        }
    }
    if (!point_on_positive_side(piece.cx, piece.cy, e.x1, e.y1, e.x2, e.y2) &&
        record->weight < piece.radius / VR_EXT_ONE)
        arc_to_straight(record);
}

void refit_moved_records(void) {
    V_Start_iterator(vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC) | vrTypeBit(VR_DESEGVEC) |
                         vrTypeBit(VR_DESEGFLATARC),
                     0);
    while (VrRecord* r = V_Next_record())
        refit_straight(r);
    V_End_iterator();
    V_Start_iterator(vrTypeBit(VR_ARC) | vrTypeBit(VR_DESEGARC), 0);
    while (VrRecord* r = V_Next_record())
        refit_arc(r);
    V_End_iterator();
    V_Start_iterator(vrTypeBit(VR_CURVE), 0);
    while (VrRecord* c = V_Next_record())
        for (VrRecord* v : {c->line.curve.line1, c->line.curve.line2})
            if (v) refit_straight(v);
    V_End_iterator();
}

/* ---- pieces back from their long records ---- */

/* Retypes the record in the object that holds it (the iterator's object during a pass). */
static void vrRetypeInPlace(VrRecord* record, int32_t type) {
    if (vrType(record) == type) return;
    VrRecord* saved = V_Get_current_object();
    VrRecord* home = record->home ? record->home : V_Get_iterator_object();
    if (home) V_Set_current_object(home);
    V_Retype_record(record, type);
    V_Set_current_object(saved);
}

void restore_from_owner(int32_t type) {
    V_Start_iterator(vrTypeBit(type), 0);
    while (VrRecord* p = V_Next_record()) {
        VrRecord* o = p->line.piece.owners[0];
        /* a long record that a polyline holds stays whole, and its pieces with it: the pass
         * that frees the long records keeps it (the polyline would hold a freed member) */
        if (!vrIsConsumed(p) || !o || o->line.polyline) continue;
        p->line.piece.owners[0] = nullptr;
        p->kind &= ~VR_KIND_CONSUMED_MARKS;
        int32_t ownerType = vrType(o);
        if (vrType(p) == VR_ARC && (ownerType == VR_DESEGARC || ownerType == VR_DESEGCIRCLE) &&
            o->line.piece.radius / 10240 > p->line.piece.radius)
            continue;
        if (ownerType == VR_DESEGVEC) {
            vrRetypeInPlace(p, VR_INTVEC);
        } else if (ownerType == VR_DESEGFLATARC) {
            vrRetypeInPlace(p, VR_FLATARC);
        } else {
            V_Orient_record(p, o->line.piece.cx, o->line.piece.cy, p->line.ext.x1, p->line.ext.y1,
                            p->line.ext.x2, p->line.ext.y2);
            vrRetypeInPlace(p, VR_ARC);
        }
        p->line.piece.cx = o->line.piece.cx;
        p->line.piece.cy = o->line.piece.cy;
        p->line.piece.radius = o->line.piece.radius; /* or the direction, as a whole */
        if (o->line.piece.acc) {
            if (!p->line.piece.acc) p->line.piece.acc = V_Create_regres();
            *p->line.piece.acc = *o->line.piece.acc;
        }
        p->kind |= VR_JW_RESTORED;
    }
    V_End_iterator();
}

/* An arc whose ends lie within a pixel is tiny, unless it runs round more than a half turn with
 * points enough for that (the test refit_arc reads a long arc by): a circle whose ends the
 * junctions left a pixel apart would become a line a pixel long, and its ink be lost. */
static constexpr int32_t vrTinyArcRadius = 2 * VR_EXT_ONE; /* any arc this small is tiny */
void vr_straighten_tiny_arcs(void) {
    V_Start_iterator(vrTypeBit(VR_ARC) | vrTypeBit(VR_DESEGARC), 0);
    while (VrRecord* r = V_Next_record()) {
        const VrExtendedEnds& e = r->line.ext;
        const VrPiecePart& piece = r->line.piece;
        if (std::abs(static_cast<int64_t>(e.x1) - e.x2) > VR_EXT_ONE ||
            std::abs(static_cast<int64_t>(e.y1) - e.y2) > VR_EXT_ONE)
            continue;
        bool nearlyClosed = piece.radius > vrTinyArcRadius &&
                            !point_on_positive_side(piece.cx, piece.cy, e.x1, e.y1, e.x2, e.y2) &&
                            r->weight >= piece.radius / VR_EXT_ONE;
        if (!nearlyClosed) arc_to_straight(r);
    }
    V_End_iterator();
}

/* The other line at a junction that holds exactly two, arc a and a straight line ending there;
 * null otherwise. */
static VrRecord* vrTangentSide(const VrRecord* a, const VrRecord* junction) {
    VrRecord* side = nullptr;
    int32_t count = 0;
    for (int32_t i = 0; VrRecord* r = V_Get_topo_ref(junction, i); i++, count++)
        if (r != a) side = r;
    if (count != 2 || !side || vrType(side) == VR_JOINVEC || !vrIsStraight(side) ||
        (side->line.start == junction) == (side->line.end == junction))
        return nullptr;
    return side;
}

/* Picture angle swept from the arc's end round to its start: an arc runs counter-clockwise on
 * the screen from start to end, as vrdefs.h draws. */
static double vrArcSweep(double cx, double cy, double sx, double sy, double ex, double ey) {
    double sweep = std::atan2(sy - cy, sx - cx) - std::atan2(ey - cy, ex - cx);
    return std::fmod(sweep + 4 * M_PI, 2 * M_PI);
}

/* Moves the point where arc a meets its side at junction j to the tangent point, when the side
 * touches the arc's circle within the vectoriser's 2-pixel tolerance (as it settles a side and
 * its arc in one chain) and meets it more than a pixel away from there.  A side
 * cut off from its fillet by a speck ends where the speck stood, several pixels into the bend;
 * the arc's own fit over the rest of the bend misses the side, so the joining takes the side's
 * end, and the refit through it puts a good circle there, which the side now touches.  The
 * tangent point lies within the square root of 2 x radius x tolerance of the side's end (the
 * run a side takes over a bend at the partition), and the side is four times longer than the move
 * (a short piece's direction says little); both ends move along their own fits, each staying
 * within half the gap of its own. */
static void vrTangentEnd(VrRecord* a, VrRecord* j) {
    VrRecord* side = vrTangentSide(a, j);
    if (!side) return;
    VrPoint p = vrEndAtJunction(a, j), q = vrEndAtJunction(side, j);
    if (p.x != q.x || p.y != q.y) return;
    const double one = VR_EXT_ONE, kTouch = VR_TOLERANCE_LARGE;
    const VrPiecePart& c = a->line.piece;
    double cx = c.cx / one, cy = c.cy / one, r = c.radius / one;
    if (r < 4 * kTouch) return; /* the kink of a few pixels a scan leaves in a line: no fillet */
    VrPoint far = vrStartsAt(side, j) ? vrEndPoint(side) : vrStartPoint(side);
    double fx = far.x / one, fy = far.y / one, px = p.x / one, py = p.y / one;
    double length = std::hypot(px - fx, py - fy);
    if (length <= 0) return;
    double ux = (px - fx) / length, uy = (py - fy) / length;
    double along = (cx - fx) * ux + (cy - fy) * uy, off = (cx - fx) * uy - (cy - fy) * ux;
    double shift = length - along; /* from the tangent point to the side's end, along it */
    if (std::fabs(std::fabs(off) - r) > kTouch || std::fabs(shift) <= 1 ||
        std::fabs(shift) > std::sqrt(2 * kTouch * r) || along < 4 * std::fabs(shift))
        return;
    double tx = fx + ux * along, ty = fy + uy * along; /* on the side */
    double d = std::hypot(tx - cx, ty - cy);
    double ox = cx + (tx - cx) * r / d, oy = cy + (ty - cy) * r / d; /* on the circle */
    double mx = (tx + ox) / 2, my = (ty + oy) / 2;
    const VrExtendedEnds& e = a->line.ext;
    double sx = e.x1 / one, sy = e.y1 / one, ex = e.x2 / one, ey = e.y2 / one;
    double before = vrArcSweep(cx, cy, sx, sy, ex, ey);
    (vrStartsAt(a, j) ? sx : ex) = mx;
    (vrStartsAt(a, j) ? sy : ey) = my;
    double after = vrArcSweep(cx, cy, sx, sy, ex, ey);
    /* the end slides along the arc, never round past its other end */
    if (after < 10 * M_PI / 180 || std::fabs(after - before) > M_PI / 2) return;
    int32_t x = vrClampExt(static_cast<int32_t>(std::lround(mx * one)));
    int32_t y = vrClampExt(static_cast<int32_t>(std::lround(my * one)));
    for (VrRecord* r2 : {a, side}) {
        VrExtendedEnds& w = r2->line.ext;
        (vrStartsAt(r2, j) ? w.x1 : w.x2) = x;
        (vrStartsAt(r2, j) ? w.y1 : w.y2) = y;
    }
    vrStraightFromEnds(side);
}

void vr_settle_tangent_ends(void) {
    V_Start_iterator(vrTypeBit(VR_ARC) | vrTypeBit(VR_DESEGARC), 0);
    while (VrRecord* a = V_Next_record()) {
        if (a->line.start == a->line.end) continue;
        for (VrRecord* j : {a->line.start, a->line.end})
            if (j) vrTangentEnd(a, j);
    }
    V_End_iterator();
}

/* ---- split points ---- */

int32_t vr_split_piece_type(const VrRecord* line) {
    switch (vrType(line)) {
    case VR_INTVEC:
        return VR_INTVEC;
    case VR_ARC:
    case VR_CIRCLE:
        return VR_ARC;
    default:
        return VR_FLATARC;
    }
}

/* A piece of the line's split type standing at (x, y) with j as both junctions, at the head of
 * the split list. */
static void vrPushSplitPiece(VrRecord* line, int32_t x, int32_t y, VrRecord* j) {
    VrRecord* piece = V_Create_record(line->line.piece.splitType);
    piece->kind |= VR_KIND_EXTENDED;
    piece->line.start = piece->line.end = j;
    piece->line.ext = VrExtendedEnds{x, y, x, y};
    piece->line.piece.cx = line->line.piece.cx;
    piece->line.piece.cy = line->line.piece.cy;
    piece->line.piece.radius = line->line.piece.radius; /* or the direction, as a whole */
    VrRecord* head = line->line.piece.owners[0];
    piece->next = head;
    if (head) head->prev = piece;
    line->line.piece.owners[0] = piece;
}

void add_split_point(VrRecord* line, VrRecord* junction) {
    VrPiecePart& piece = line->line.piece;
    if (vrType(line) == VR_CIRCLE && !piece.splitType && !piece.opened) {
        line->line.ext = VrExtendedEnds{junction->junction.cx, junction->junction.cy,
                                        junction->junction.cx, junction->junction.cy};
        line->line.start = line->line.end = junction;
        piece.opened = 1;
        return;
    }
    if (!piece.splitType) {
        piece.splitType = static_cast<int16_t>(vr_split_piece_type(line));
        piece.owners[0] = nullptr;
        vrPushSplitPiece(line, line->line.ext.x1, line->line.ext.y1, line);
    }
    vrPushSplitPiece(line, junction->junction.cx, junction->junction.cy, junction);
}

static int32_t vrReferenceCount(const VrRecord* junction, const VrRecord* line) {
    int32_t n = 0;
    for (int32_t p = 0;; p++) {
        const VrRecord* r = V_Get_topo_ref(junction, p);
        if (!r) break;
        n += r == line;
    }
    return n;
}

void pass_through_new_junction(VrRecord* line) {
    for (VrRecord* j = work().newFirst; j; j = j->next)
        if (vrReferenceCount(j, line) == 1) {
            V_Add_topo_ref(j, line);
            add_split_point(line, j);
            return;
        }
}

/* ---- ordering a split line ---- */

int32_t line_start_angle(const VrRecord* record) {
    return int_angle(record->line.piece.cx, record->line.piece.cy, record->line.ext.x1,
                     record->line.ext.y1);
}

int32_t split_key_angle(VrRecord* piece) {
    int32_t key = work().splitKeyBase - line_start_angle(piece);
    return key < 0 ? key + VR_ANGLE_FULL : key;
}

int32_t split_key_x(VrRecord* piece) {
    return static_cast<int32_t>(
        std::abs(static_cast<int64_t>(piece->line.ext.x1) - work().splitKeyBase));
}

int32_t split_key_y(VrRecord* piece) {
    return static_cast<int32_t>(
        std::abs(static_cast<int64_t>(piece->line.ext.y1) - work().splitKeyBase));
}

static int32_t vrCompareSplitKeys(const VrSortItem* a, const VrSortItem* b) {
    return (a->key > b->key) - (a->key < b->key);
}

static const char* const VR_REORDER_FAILED = "counter overflow in re_order_split_line";

/* Rewrites the first position of the junction that holds old to now; 0 when none does. */
static bool vrTryHandReference(VrRecord* junction, const VrRecord* old, VrRecord* now) {
    if (!junction) return false;
    int32_t count = vrType(junction) == VR_NODE ? 2 : junction->junction.count;
    for (int32_t p = 0; p < count; p++)
        if (V_Get_topo_ref(junction, p) == old) {
            V_Set_topo_ref(junction, p, now);
            return true;
        }
    return false;
}

static void vrHandReference(VrRecord* junction, const VrRecord* old, VrRecord* now) {
    if (!vrTryHandReference(junction, old, now)) Err_Rtn(VR_REORDER_FAILED, VR_INTERNAL_JUNCTION);
}

static bool vrInFreePolyline(const VrRecord* line) {
    const VrRecord* holder = line->line.polyline;
    return !holder || vrType(holder) == VR_LINESTYLE;
}

void re_order_split_line(VrRecord* line) {
    if (!line->line.start && !line->line.end) return;
    VrPiecePart& lp = line->line.piece;
    VrSortKeyFunc key;
    if (lp.splitType == VR_ARC) {
        work().splitKeyBase = line_start_angle(line);
        key = split_key_angle;
    } else if (std::abs(lp.dir.dx) > std::abs(lp.dir.dy)) {
        work().splitKeyBase = line->line.ext.x1;
        key = split_key_x;
    } else {
        work().splitKeyBase = line->line.ext.y1;
        key = split_key_y;
    }
    VrRecord* front = V_Sort_list(lp.owners[0], key, vrCompareSplitKeys);
    VrRecord* first = front;
    while (first && first->line.start != line)
        first = first->next;
    if (first) {
        first->line.ext.x1 = line->line.ext.x1;
        first->line.ext.y1 = line->line.ext.y1;
        first->line.start = line->line.start;
        if (first != front) {
            first->prev->next = first->next;
            if (first->next) first->next->prev = first->prev;
            first->prev = nullptr;
            first->next = front;
            front->prev = first;
            front = first;
        }
    }
    VrRecord* curve =
        line->line.start && vrType(line->line.start) == VR_CURVE ? line->line.start : nullptr;
    for (VrRecord* r = front; r; r = r->next) {
        r->width = line->width;
        r->kind |= VR_JW_START_SETTLED | VR_JW_END_SETTLED;
        if (!curve || curve->line.polyline || line->line.polyline)
            r->kind = static_cast<uint16_t>((r->kind | VR_KIND_PART) & ~VR_KIND_CONSUMED);
        if (!curve && vrInFreePolyline(line)) r->line.piece.owners[0] = line;
        if (!(curve && r == front)) vrHandReference(r->line.start, line, r);
        if (r->next) {
            r->line.ext.x2 = r->next->line.ext.x1;
            r->line.ext.y2 = r->next->line.ext.y1;
            r->line.end = r->next->line.start;
        } else {
            r->line.ext.x2 = line->line.ext.x2;
            r->line.ext.y2 = line->line.ext.y2;
            r->line.end = line->line.end;
        }
        vrHandReference(r->line.end, line, r);
    }
    VrRecord* last = front;
    while (last && last->next)
        last = last->next;
    if (curve && front) {
        /* the curve's end moves to the first split junction; the front piece goes */
        bool atStart = curve->line.curve.line1 == line;
        VrRecord* j = front->line.end;
        if (atStart) {
            curve->line.start = j;
            curve->line.ext.x1 = front->line.ext.x2;
            curve->line.ext.y1 = front->line.ext.y2;
            curve->kind |= VR_JW_START_SETTLED;
        } else {
            curve->line.end = j;
            curve->line.ext.x2 = front->line.ext.x2;
            curve->line.ext.y2 = front->line.ext.y2;
            curve->kind |= VR_JW_END_SETTLED;
        }
        line->line.end = j;
        line->line.ext.x2 = front->line.ext.x2;
        line->line.ext.y2 = front->line.ext.y2;
        vrHandReference(j, front, curve);
        VrRecord* rest = front->next;
        if (rest) rest->prev = nullptr;
        if (last == front) last = nullptr;
        V_Free_record(front);
        front = rest;
        if (last && !(line->kind & VR_JW_END_SETTLED)) last->kind &= ~VR_JW_END_SETTLED;
    } else if (front) {
        if (vrInFreePolyline(line)) {
            int32_t t = vrType(line);
            vrRetypeInPlace(line, t == VR_INTVEC    ? VR_DESEGVEC
                                  : t == VR_FLATARC ? VR_DESEGFLATARC
                                  : t == VR_ARC     ? VR_DESEGARC
                                                    : VR_DESEGCIRCLE);
        }
        if (!(line->kind & VR_JW_END_SETTLED)) last->kind &= ~VR_JW_END_SETTLED;
        if (!(line->kind & VR_JW_START_SETTLED)) front->kind &= ~VR_JW_START_SETTLED;
    }
    lp.owners[0] = front;
}

void curve_take_end(VrRecord* curve, VrRecord* vector) {
    bool settled = vector->kind & VR_JW_END_SETTLED;
    if (vector == curve->line.curve.line1) {
        curve->line.start = vector->line.end;
        curve->line.ext.x1 = vector->line.ext.x2;
        curve->line.ext.y1 = vector->line.ext.y2;
        if (settled) curve->kind |= VR_JW_START_SETTLED;
    } else if (vector == curve->line.curve.line2) {
        curve->line.end = vector->line.end;
        curve->line.ext.x2 = vector->line.ext.x2;
        curve->line.ext.y2 = vector->line.ext.y2;
        if (settled) curve->kind |= VR_JW_END_SETTLED;
    } else {
        return;
    }
    vrTryHandReference(vector->line.end, vector, curve);
}
