/*
 * vrjuncjoin.cpp - the rules that join the lines at one junction.
 *
 *   set_line_end, place_end_on_own_line, settle_junction, join_free_ends, one_line_one_other,
 *   join_two_lines, two_line_meeting, record_meeting, meet_from_direction, meet_near_point,
 *   join_several_lines, weighted_intersections, common_point, join_with_two_others,
 *   join_lines_to_others, end_on_crossover_lines, end_on_pending_moves, end_on_other_records,
 *   common_point_per_target, move_target_of, intersect_pairs.
 *
 * Each rule decides where the ends of the lines gathered at a junction J go: onto one weighted
 * common point of their pairwise intersections, onto the intersection of two lines, onto a
 * record that passes J (a T-junction, noted as a move with that target), or, when nothing
 * fits, onto the line itself with a junction of its own.  A candidate point is accepted only
 * in range, at the end of the line that lies at J, and within the line's tolerance or reach;
 * of equal candidates the first in table order wins (strict comparisons).
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "vrgeom.h"
#include "vrjuncwork.h"
#include "vrstate.h"

static VrJunctionWorkState& work() {
    return vrState.junctionWork;
}

/* ---- terms shared by the rules ---- */

static double vrSq(double v) {
    return v * v;
}

static bool vrMarked(const VrRecord* r) {
    return (r->kind & VR_JW_RESTORED) != 0;
}

/* W: half the width in whole pixels, extended. */
static double vrHalfWidth(const VrRecord* r) {
    return static_cast<double>(r->width / 10) * VR_EXT_ONE;
}

/* F: the whole width in whole pixels, extended. */
static double vrFullWidth(const VrRecord* r) {
    return static_cast<double>(r->width / 5) * VR_EXT_ONE;
}

/* Longer than 20 times its width in whole pixels (a zero width: any length). */
static bool vrLong(const VrRecord* r) {
    return vrSq(record_length_px(r) * static_cast<double>(VR_EXT_ONE)) >
           400.0 * vrSq(vrFullWidth(r));
}

static bool vrCurvedLine(const VrRecord* r) {
    return V_Get_basic_line_type(r) == 6;
}

static void vrSetBits(VrRecord* r, uint16_t bits) {
    r->kind = static_cast<uint16_t>(r->kind | bits);
}

static void vrClearBits(VrRecord* r, uint16_t bits) {
    r->kind = static_cast<uint16_t>(r->kind & ~bits);
}

static void vrUnsettle(VrRecord* line, const VrRecord* junction) {
    vrClearBits(line, vrSettledBitAt(line, junction));
}

static int32_t vrMid(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2);
}

/* Every line of the table. */
template <class Fn> static void vrForLines(Fn fn) {
    VrJunctionWorkState& w = work();
    for (int32_t i = 0; i < w.lineCount; i++)
        fn(w.lines[i]);
}

/* A point of the other record O for line q: on the crossover's record that q hits (R), or
 * where q meets O within O (R = O); in range and nearer q's end at J. */
static bool vrPointOnOther(VrRecord* junction, VrRecord* q, VrRecord* o, int32_t* x, int32_t* y,
                           VrRecord** r) {
    if (vrType(o) == VR_CROSSOVER) {
        if (!record_intersect_crossover(junction, q, o, x, y, r)) return false;
    } else {
        if (!record_intersect_point(junction, q, o, x, y) || !point_within_record(*x, *y, o))
            return false;
        *r = o;
    }
    return vrInRange(*x, *y) && junction_at_nearer_end(*x, *y, q) == junction;
}

/* The squared distance from q's end at J to a point on other record O, when it is within
 * twenty half widths of q and within q's reach toward O; -1 otherwise. */
static double vrOtherDistance(VrRecord* junction, VrRecord* q, VrRecord* o, int32_t x, int32_t y,
                              double width) {
    double d = dist2_to_end_at_junction(x, y, q, junction);
    return d <= vrSq(width) * 400 && d <= join_reach2(q, o) ? d : -1;
}

/* Refits every line after its ends moved. */
static void vrRefitLines(void) {
    vrForLines([](VrRecord* r) {
        if (vrCurvedLine(r))
            refit_arc(r);
        else
            refit_straight(r);
    });
}

/* ---- placing ends ---- */

void set_line_end(VrRecord* junction, VrRecord* line, int32_t x, int32_t y, int32_t moved,
                  VrRecord* target) {
    bool atStart = vrStartsAt(line, junction);
    VrExtendedEnds& e = line->line.ext;
    (atStart ? e.x1 : e.x2) = x;
    (atStart ? e.y1 : e.y2) = y;
    vrSetBits(line, vrSettledBitAt(line, junction));
    if (moved) vrSetBits(line, atStart ? VR_JW_START_MOVED : VR_JW_END_MOVED);
    VrJunctionWorkState& w = work();
    if (VrJunctionMove* m = vr_find_junction_move(line)) {
        *m = VrJunctionMove{x, y, line, target};
    } else if (target && w.moveCount < VR_JW_MAX_LINES) {
        w.moves[w.moveCount++] = VrJunctionMove{x, y, line, target};
    }
}

int32_t place_end_on_own_line(VrRecord* junction, VrRecord* line) {
    VrPoint e = vrEndAtJunction(line, junction);
    int32_t x, y;
    int32_t found = nearest_point_on_record(e.x, e.y, line, &x, &y);
    if (found == VR_GEOM_OUT)
        set_line_end(junction, line, std::clamp(x, 0, VR_EXT_MAX), std::clamp(y, 0, VR_EXT_MAX), 1,
                     nullptr);
    else if (found == VR_GEOM_IN)
        set_line_end(junction, line, x, y, 0, nullptr);
    return found;
}

/* The last resort: the end onto the line, unsettled again, with a junction of its own. */
static void vrEndOnOwnJunction(VrRecord* junction, VrRecord* line) {
    place_end_on_own_line(junction, line);
    vrUnsettle(line, junction);
    new_junction_for_line_end(junction, line);
}

/* ---- settling ---- */

static void vrRemoveCrossoverReferences(VrRecord* junction) {
    if (vrType(junction) != VR_BLOB) return;
    for (int32_t p = 0;;) {
        VrRecord* r = V_Get_topo_ref(junction, p);
        if (!r) return;
        if (vrType(r) == VR_CROSSOVER) {
            V_Remove_topo_references(junction, r);
            p = 0;
        } else {
            p++;
        }
    }
}

void settle_junction(VrRecord* junction) {
    vr_clear_junction_moves();
    vr_clear_new_junctions();
    if (!gather_junction_lines(junction)) {
        vrRemoveCrossoverReferences(junction);
        return;
    }
    VrJunctionWorkState& w = work();
    if (w.lineCount > VR_JW_MAX_MEETING) {
        vrForLines([junction](VrRecord* r) { new_junction_for_line_end(junction, r); });
        create_crossing_junctions(junction);
        install_new_junctions(junction);
    } else if (w.otherCount > 0) {
        create_crossing_junctions(junction);
        if (w.otherCount == 1 && w.lineCount == 1) one_line_one_other(junction);
        install_new_junctions(junction);
    } else if (w.lineCount == 1) {
        VrPoint p = vrEndAtJunction(w.lines[0], junction);
        junction->junction.cx = p.x;
        junction->junction.cy = p.y;
        junction->width = 10;
    } else if (w.lineCount == 2) {
        separate_two_ends(junction, w.lines[0], w.lines[1]);
    } else if (w.lineCount >= 3) {
        join_free_ends(junction);
        install_new_junctions(junction);
    }
}

/* The line chosen by join_free_ends for q's end. */
struct VrFreeEndChoice {
    VrRecord* line;
    int32_t x, y;
    double u;    /* squared distance from q's nearer end */
    bool within; /* the point lies within the line: a T on it */
};

static VrFreeEndChoice vrChooseFreeEndLine(VrRecord* junction, VrRecord* q) {
    VrFreeEndChoice best{};
    vrForLines([&](VrRecord* h) {
        int32_t x, y;
        if (h == q || !record_intersect_point(junction, q, h, &x, &y) || !vrInRange(x, y) ||
            junction_at_nearer_end(x, y, q) != junction)
            return;
        double u = dist2_to_nearer_end(x, y, q), v = vrSq(vrFullWidth(h) * 4);
        if (!(u < v)) return;
        bool within = point_within_record(x, y, h);
        bool take = !best.line ? dist2_to_nearer_end(x, y, h) < 2 * v
                    : within   ? !best.within || u < best.u
                               : !best.within && u < best.u;
        if (take) best = VrFreeEndChoice{h, x, y, u, within};
    });
    return best;
}

/* Where two lines met in join_free_ends: the new junction and the two lines it holds. */
struct VrMeeting {
    VrRecord* junction;
    VrRecord *a, *b;
};

/* The meeting (of line h, or any when h is null) whose point q ends at as well: on q's own line
 * within its tolerance, at q's end at J, and within twice the reach the rule gives q's end
 * toward a line.  Null when there is none. */
static VrRecord* vrMeetingFor(VrRecord* junction, VrRecord* q, const VrMeeting* met, int32_t n,
                              const VrRecord* h) {
    for (int32_t k = 0; k < n; k++) {
        if (h && met[k].a != h && met[k].b != h) continue;
        int32_t x = met[k].junction->junction.cx, y = met[k].junction->junction.cy;
        if (dist2_point_record(x, y, q) <= join_tolerance2(q) &&
            junction_at_nearer_end(x, y, q) == junction &&
            dist2_to_nearer_end(x, y, q) < 2 * vrSq(vrFullWidth(q) * 4))
            return met[k].junction;
    }
    return nullptr;
}

static void vrJoinMeeting(VrRecord* junction, VrRecord* q, VrRecord* meeting) {
    set_line_end(junction, q, meeting->junction.cx, meeting->junction.cy, 1, nullptr);
    V_Add_topo_ref(meeting, q);
}

/* Where two of the lines met, a third whose own line runs through that point ends there too:
 * the shaft and the two strokes of an open arrow head meet at its tip, whereas the rule alone
 * put the shaft on a stroke two pixels short of it (the stroke's end there was the nearer
 * line), or left a stroke whose end lies eight pixels back in the merged ink on a junction of
 * its own.  A line that meets no other waits for the meetings of the lines after it. */
void join_free_ends(VrRecord* junction) {
    VrJunctionWorkState& w = work();
    int32_t settled = 0;
    VrRecord* last = nullptr;
    vrForLines([&](VrRecord* r) {
        if (vrEndSettledAt(r, junction)) settled++, last = r;
    });
    if (last) {
        VrPoint p = vrEndAtJunction(last, junction);
        VrRecord* n = new_junction_with_refs(p.x, p.y, settled);
        int32_t pos = 0;
        vrForLines([&](VrRecord* r) {
            if (vrEndSettledAt(r, junction)) V_Set_topo_ref(n, pos++, r);
        });
    }
    VrMeeting met[VR_JW_MAX_LINES];
    VrRecord* alone[VR_JW_MAX_LINES];
    int32_t metCount = 0, aloneCount = 0;
    for (int32_t i = 0; i < w.lineCount; i++) {
        VrRecord* q = w.lines[i];
        if (vrEndSettledAt(q, junction)) continue;
        VrFreeEndChoice c = vrChooseFreeEndLine(junction, q);
        VrRecord* meeting = c.line ? vrMeetingFor(junction, q, met, metCount, c.line) : nullptr;
        if (meeting) {
            vrJoinMeeting(junction, q, meeting);
        } else if (c.line && c.within) {
            set_line_end(junction, q, c.x, c.y, 0, c.line);
        } else if (c.line) {
            set_line_end(junction, q, c.x, c.y, 0, nullptr);
            set_line_end(junction, c.line, c.x, c.y, 0, nullptr);
            pass_through_new_junction(c.line);
            met[metCount++] = VrMeeting{new_junction_for_pair(c.x, c.y, q, c.line), q, c.line};
        } else {
            place_end_on_own_line(junction, q);
            vrUnsettle(q, junction);
            alone[aloneCount++] = q;
        }
    }
    for (int32_t i = 0; i < aloneCount; i++) {
        if (vrEndSettledAt(alone[i], junction)) continue; /* a line after it met it */
        VrRecord* meeting = vrMeetingFor(junction, alone[i], met, metCount, nullptr);
        if (meeting)
            vrJoinMeeting(junction, alone[i], meeting);
        else
            new_junction_for_line_end(junction, alone[i]);
    }
}

void one_line_one_other(VrRecord* junction) {
    VrRecord* q = work().lines[0];
    VrRecord* o = work().others[0];
    int32_t x, y;
    VrRecord* r = nullptr;
    if (vrPointOnOther(junction, q, o, &x, &y, &r) &&
        vrOtherDistance(junction, q, o, x, y, vrHalfWidth(q)) >= 0)
        set_line_end(junction, q, x, y, 0, r);
    if (!vrEndSettledAt(q, junction)) vrEndOnOwnJunction(junction, q);
}

/* ---- two lines ---- */

/* Sine of the smallest angle at which two straight lines still meet where they cross. */
constexpr double kVrShallowSine = 0.17364817766693; /* 10 degrees */

/* Two straight lines that run on nearly in one direction: their ends' chords turn by less than
 * kVrShallowSine. */
static bool vrRunOn(const VrRecord* a, const VrRecord* b) {
    if (vrCurvedLine(a) || vrCurvedLine(b)) return false;
    VrPoint as = vrStartPoint(a), ae = vrEndPoint(a), bs = vrStartPoint(b), be = vrEndPoint(b);
    double ax = double(ae.x) - as.x, ay = double(ae.y) - as.y;
    double bx = double(be.x) - bs.x, by = double(be.y) - bs.y;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    return la > 0 && lb > 0 && std::fabs(ax * by - ay * bx) < kVrShallowSine * la * lb;
}

/* Lines that run on through a junction cross anywhere along them, wherever a scan's wobble
 * tilts their fits: their crossing counts only at the junction's centre or near both ends
 * there, never merely for lying on one of them (which cut a straight line in two 30 pixels
 * from the junction). */
int32_t two_line_meeting(VrRecord* junction, VrRecord* a, VrRecord* b, int32_t* x, int32_t* y) {
    int32_t px, py;
    int32_t found = record_intersect_point(junction, a, b, &px, &py);
    if (!found || junction_at_nearer_end(px, py, a) != junction ||
        junction_at_nearer_end(px, py, b) != junction || !vrInRange(px, py))
        return 0;
    if (found == 2 && vrMarked(a) && vrMarked(b)) return 0;
    if (found == 2 && (vrMarked(a) || vrMarked(b))) {
        int32_t nx, ny;
        int32_t on = nearest_point_on_record(px, py, vrMarked(a) ? a : b, &nx, &ny);
        if (on == VR_GEOM_OUT) return 0; /* never an end point out of range */
        if (on == VR_GEOM_IN) px = nx, py = ny;
    }
    bool nearJunction = vrRunOn(a, b)
                            ? dist2_points(px, py, junction->junction.cx, junction->junction.cy) <=
                                  vrSq(static_cast<double>(junction->width / 10) * VR_EXT_ONE)
                            : point_near_junction(px, py, junction) != 0;
    if (!nearJunction)
        for (const VrRecord* r : {a, b}) {
            double d = dist2_to_end_at_junction(px, py, r, junction);
            if (d != dist2_to_nearer_end(px, py, r) || d > vrSq((r->width / 5) * 2048.0)) return 0;
        }
    *x = px;
    *y = py;
    return found;
}

void join_two_lines(VrRecord* junction, VrRecord* a, VrRecord* b) {
    int32_t x, y;
    int32_t met = two_line_meeting(junction, a, b, &x, &y);
    bool moved = met == 2;
    if (!met) {
        int32_t cx = junction->junction.cx, cy = junction->junction.cy;
        bool found =
            vrCurvedLine(a) && vrCurvedLine(b)
                ? meet_near_point(a, b, cx, cy, &x, &y) || record_meeting(junction, a, b, &x, &y)
                : record_meeting(junction, a, b, &x, &y) || meet_near_point(a, b, cx, cy, &x, &y);
        if (!found) {
            VrPoint ea = vrEndAtJunction(a, junction), eb = vrEndAtJunction(b, junction);
            found = meet_near_point(a, b, vrMid(ea.x, eb.x), vrMid(ea.y, eb.y), &x, &y);
        }
        if (!found) {
            place_end_on_own_line(junction, a);
            place_end_on_own_line(junction, b);
            vrUnsettle(a, junction);
            vrUnsettle(b, junction);
            return;
        }
        moved = true;
    }
    /* a marked line keeps the geometry of its owner: it is not refitted */
    set_line_end(junction, a, x, y, moved && !vrMarked(a), nullptr);
    set_line_end(junction, b, x, y, moved && !vrMarked(b), nullptr);
}

/* 1 when the point is in range and within the tolerances of both records. */
static bool vrOnBoth(int32_t x, int32_t y, const VrRecord* a, double ta, const VrRecord* b,
                     double tb) {
    return vrInRange(x, y) && dist2_point_record(x, y, a) <= ta &&
           dist2_point_record(x, y, b) <= tb;
}

static int32_t vrFound(int32_t px, int32_t py, int32_t* x, int32_t* y) {
    *x = px;
    *y = py;
    return 1;
}

int32_t record_meeting(VrRecord* junction, VrRecord* a, VrRecord* b, int32_t* x, int32_t* y) {
    int32_t px, py;
    int16_t dx, dy;
    if (vrMarked(a) && vrMarked(b)) return 0;
    if (!vrMarked(a) && !vrMarked(b))
        return record_junction_point(a, b, &px, &py, &dx, &dy)
                   ? meet_from_direction(junction, a, b, px, py, dx, dy, x, y)
                   : 0;
    VrRecord* m = vrMarked(a) ? a : b;
    VrRecord* n = m == a ? b : a;
    const VrPiecePart& mp = m->line.piece;
    if (vrIsStraight(m))
        return meet_from_direction(junction, m, n, mp.cx, mp.cy, mp.dir.dx, mp.dir.dy, x, y);
    if (!vrIsCurved(m)) return 0;
    double tm = join_tolerance2(m), tn = join_tolerance2(n);
    int32_t qx, qy;
    if (record_junction_point(m, n, &qx, &qy, &dx, &dy) &&
        nearest_point_on_circle(qx, qy, mp.cx, mp.cy, mp.radius, &px, &py) == VR_GEOM_IN &&
        dist2_to_nearer_end(px, py, m) <= 16 * tm && dist2_to_nearer_end(px, py, n) <= 16 * tn &&
        vrOnBoth(px, py, m, tm, n, tn))
        return vrFound(px, py, x, y);
    if (nearest_point_on_circle(junction->junction.cx, junction->junction.cy, mp.cx, mp.cy,
                                mp.radius, &px, &py) == VR_GEOM_IN &&
        vrOnBoth(px, py, m, tm, n, tn))
        return vrFound(px, py, x, y);
    return 0;
}

int32_t meet_from_direction(VrRecord* junction, VrRecord* a, VrRecord* b, int32_t qx, int32_t qy,
                            int16_t dx, int16_t dy, int32_t* x, int32_t* y) {
    double ta = join_tolerance2(a), tb = join_tolerance2(b);
    int32_t fx, fy;
    foot_on_line(junction->junction.cx, junction->junction.cy, qx, qy, dx, dy, &fx, &fy);
    int32_t mx = vrMid(qx, fx), my = vrMid(qy, fy);
    if (vrOnBoth(mx, my, a, ta, b, tb) && dist2_to_nearer_end(mx, my, a) <= 16 * ta &&
        dist2_to_nearer_end(mx, my, b) <= 16 * tb)
        return vrFound(mx, my, x, y);
    if (vrOnBoth(fx, fy, a, ta, b, tb)) return vrFound(fx, fy, x, y);
    VrPoint ea = vrEndAtJunction(a, junction), eb = vrEndAtJunction(b, junction);
    int32_t ax, ay, bx, by;
    foot_on_line(ea.x, ea.y, qx, qy, dx, dy, &ax, &ay);
    foot_on_line(eb.x, eb.y, qx, qy, dx, dy, &bx, &by);
    int32_t cx = vrMid(ax, bx), cy = vrMid(ay, by);
    if (vrOnBoth(cx, cy, a, ta, b, tb)) return vrFound(cx, cy, x, y);
    return 0;
}

int32_t meet_near_point(VrRecord* a, VrRecord* b, int32_t qx, int32_t qy, int32_t* x, int32_t* y) {
    if (vrMarked(a) && vrMarked(b)) return 0;
    bool candidate = false, bothNearest = false;
    int32_t cx = 0, cy = 0;
    if (vrMarked(a) || vrMarked(b)) {
        candidate = nearest_point_on_record(qx, qy, vrMarked(a) ? a : b, &cx, &cy) == VR_GEOM_IN;
    } else {
        int32_t ax, ay, bx, by;
        bothNearest = nearest_point_on_record(qx, qy, a, &ax, &ay) &&
                      nearest_point_on_record(qx, qy, b, &bx, &by);
        if (bothNearest) {
            cx = vrMid(ax, bx);
            cy = vrMid(ay, by);
            candidate = vrInRange(cx, cy);
        }
    }
    double ta = join_tolerance2(a), tb = join_tolerance2(b);
    if (candidate && vrOnBoth(cx, cy, a, ta, b, tb)) return vrFound(cx, cy, x, y);
    if (bothNearest && vrOnBoth(qx, qy, a, ta, b, tb)) return vrFound(qx, qy, x, y);
    return 0;
}

/* ---- several lines ---- */

void join_several_lines(VrRecord* junction) {
    VrRecord* marked[2] = {};
    int32_t count = 0;
    vrForLines([&](VrRecord* r) {
        if (!vrMarked(r)) return;
        if (count < 2) marked[count] = r;
        count++;
    });
    if (count == 0) {
        common_point(junction, nullptr);
    } else if (count == 1) {
        common_point(junction, marked[0]);
    } else if (count == 2) {
        VrRecord *a = marked[0], *b = marked[1];
        int32_t x, y;
        if (!two_line_meeting(junction, a, b, &x, &y)) return;
        set_line_end(junction, a, x, y, 0, nullptr);
        set_line_end(junction, b, x, y, 0, nullptr);
        vrForLines([&](VrRecord* r) {
            if (r != a && r != b && dist2_point_record(x, y, r) <= join_tolerance2(r))
                set_line_end(junction, r, x, y, 1, nullptr);
        });
    }
}

void weighted_intersections(VrRecord* junction, VrRecord* line, VrRecord* keep, double* xw,
                            double* yw, double* w) {
    *xw = *yw = *w = 0;
    double lq = record_length_px(line) * static_cast<double>(VR_EXT_ONE);
    auto add = [&](const VrRecord* h, double weight) {
        int32_t x, y;
        if (!record_intersect_point(junction, line, h, &x, &y) ||
            junction_at_nearer_end(x, y, h) != junction || !point_near_junction(x, y, junction))
            return;
        *xw += x * weight;
        *yw += y * weight;
        *w += weight;
    };
    if (keep) {
        if (line != keep) add(keep, lq);
        return;
    }
    vrForLines([&](const VrRecord* h) {
        if (h != line)
            add(h, std::sqrt(record_length_px(h) * static_cast<double>(VR_EXT_ONE) * lq));
    });
}

/* A weighted mean as a point: truncated, held within the 32-bit range (out of range there). */
static VrPoint vrMeanPoint(double sx, double sy, double s) {
    auto coordinate = [](double v) {
        return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
    };
    return VrPoint{coordinate(sx / s), coordinate(sy / s)};
}

/* The sums of the contributions not left out, and how many count (keep counts once). */
struct VrWeightedSum {
    double sx, sy, s;
    int32_t n;
};

static VrWeightedSum vrSumContributions(const double (*c)[3], VrRecord* keep) {
    VrJunctionWorkState& w = work();
    VrWeightedSum sum{};
    for (int32_t i = 0; i < w.lineCount; i++) {
        const VrRecord* r = w.lines[i];
        if (r->kind & VR_JW_TEMP) continue;
        sum.sx += c[i][0];
        sum.sy += c[i][1];
        sum.s += c[i][2];
        sum.n += c[i][2] != 0 || r == keep;
    }
    return sum;
}

static void vrClearLeftOut(void) {
    vrForLines([](VrRecord* r) { vrClearBits(r, VR_JW_TEMP); });
}

void common_point(VrRecord* junction, VrRecord* keep) {
    VrJunctionWorkState& w = work();
    double c[VR_JW_MAX_LINES][3];
    for (int32_t i = 0; i < w.lineCount; i++)
        weighted_intersections(junction, w.lines[i], keep, &c[i][0], &c[i][1], &c[i][2]);
    double reach2 = vrSq(static_cast<double>(junction->width / 10) * VR_EXT_ONE);
    VrWeightedSum sum = vrSumContributions(c, keep);
    VrPoint p{};
    /* sums are taken afresh after each leave-out: a subtraction could leave a rounding
     * residue where nothing is left */
    while (sum.s != 0 && sum.n > 1) {
        p = vrMeanPoint(sum.sx, sum.sy, sum.s);
        bool far = dist2_points(p.x, p.y, junction->junction.cx, junction->junction.cy) > reach2;
        bool left = false;
        vrForLines([&](VrRecord* r) {
            if (!(r->kind & VR_JW_TEMP) &&
                (far || dist2_point_record(p.x, p.y, r) > join_tolerance2(r))) {
                vrSetBits(r, VR_JW_TEMP);
                left = true;
            }
        });
        if (!left) break;
        sum = vrSumContributions(c, keep);
    }
    if (sum.s != 0 && sum.n >= 2 && vrInRange(p.x, p.y))
        vrForLines([&](VrRecord* r) {
            if (!(r->kind & VR_JW_TEMP)) set_line_end(junction, r, p.x, p.y, r != keep, nullptr);
        });
    vrClearLeftOut();
}

/* ---- lines at a junction that holds other records ---- */

void join_with_two_others(VrRecord* junction) {
    VrJunctionWorkState& w = work();
    VrRecord* h = w.newFirst;
    if (w.otherCount == 2 && h && !h->next) {
        int32_t x = h->junction.cx, y = h->junction.cy;
        vrForLines([&](VrRecord* r) {
            if (vrMarked(r) || dist2_point_record(x, y, r) > join_tolerance2(r)) return;
            set_line_end(junction, r, x, y, 1, nullptr);
            V_Add_topo_ref(h, r);
            vrSetBits(r, VR_JW_PLACED | VR_JW_JOINED);
        });
    }
    join_lines_to_others(junction);
}

void join_lines_to_others(VrRecord* junction) {
    end_on_crossover_lines(junction);
    end_on_pending_moves(junction);
    end_on_other_records(junction);
    common_point_per_target(junction);
    vrRefitLines();
    intersect_pairs(junction);
}

/* The nearest acceptable point on the other records for one line's end. */
struct VrOtherChoice {
    double d;
    int32_t x, y;
    int32_t moved;
    VrRecord* target;
};

static void vrConsider(VrOtherChoice& best, double d, int32_t x, int32_t y, int32_t moved,
                       VrRecord* target) {
    if (d >= 0 && (!best.target || d < best.d)) best = VrOtherChoice{d, x, y, moved, target};
}

void end_on_crossover_lines(VrRecord* junction) {
    VrJunctionWorkState& w = work();
    vrForLines([&](VrRecord* q) {
        if (!vrMarked(q) || vrEndSettledAt(q, junction)) return;
        VrOtherChoice best{};
        for (int32_t k = 0; k < w.otherCount; k++) {
            int32_t x, y;
            VrRecord* r;
            if (vrPointOnOther(junction, q, w.others[k], &x, &y, &r))
                vrConsider(best, vrOtherDistance(junction, q, w.others[k], x, y, vrHalfWidth(q)), x,
                           y, 0, r);
        }
        if (best.target) set_line_end(junction, q, best.x, best.y, 0, best.target);
    });
}

void end_on_pending_moves(VrRecord* junction) {
    VrJunctionWorkState& w = work();
    vrForLines([&](VrRecord* q) {
        if (vrMarked(q) || vrEndSettledAt(q, junction)) return;
        int32_t nearest = -1;
        double d = std::numeric_limits<double>::infinity();
        for (int32_t i = 0; i < w.moveCount; i++) {
            double di = dist2_point_record(w.moves[i].x, w.moves[i].y, q);
            if (di < d) d = di, nearest = i;
        }
        if (nearest < 0 || !(d < vrSq(vrHalfWidth(q)))) return;
        VrJunctionMove m = w.moves[nearest];
        set_line_end(junction, q, m.x, m.y, 1, m.from);
        vrSetBits(q, VR_JW_PLACED);
        vrSetBits(m.line, VR_JW_PLACED);
    });
}

/* Where q's end may go on other record O that is no crossover: within O where q meets it, or
 * else (q unmarked) O's end nearest that point when it lies within a width of q. */
static bool vrPointByOther(VrRecord* junction, VrRecord* q, VrRecord* o, int32_t* x, int32_t* y,
                           int32_t* moved) {
    if (!record_intersect_point(junction, q, o, x, y) || !vrInRange(*x, *y) ||
        junction_at_nearer_end(*x, *y, q) != junction)
        return false;
    *moved = 0;
    if (point_within_record(*x, *y, o)) return true;
    if (vrMarked(q)) return false;
    int32_t ex, ey;
    nearer_end_point(*x, *y, o, &ex, &ey);
    if (!(dist2_point_record(ex, ey, q) <= vrSq(vrFullWidth(q))) || !vrInRange(ex, ey))
        return false;
    *x = ex;
    *y = ey;
    *moved = 1;
    return true;
}

void end_on_other_records(VrRecord* junction) {
    VrJunctionWorkState& w = work();
    vrForLines([&](VrRecord* q) {
        if (vrEndSettledAt(q, junction)) return;
        VrOtherChoice best{};
        for (int32_t k = 0; k < w.otherCount; k++) {
            VrRecord* o = w.others[k];
            int32_t x, y, moved = 0;
            VrRecord* target = o;
            bool found = vrType(o) == VR_CROSSOVER ? vrPointOnOther(junction, q, o, &x, &y, &target)
                                                   : vrPointByOther(junction, q, o, &x, &y, &moved);
            if (found)
                vrConsider(best, vrOtherDistance(junction, q, o, x, y, vrFullWidth(q)), x, y, moved,
                           target);
        }
        if (best.target) set_line_end(junction, q, best.x, best.y, best.moved, best.target);
    });
}

VrRecord* move_target_of(const VrRecord* line, VrRecord* record) {
    const VrJunctionMove* m = vr_find_junction_move(line);
    if (!m || !m->from) return nullptr;
    if (m->from == record) return record;
    if (vrType(record) == VR_CROSSOVER)
        for (VrRecord* r :
             {record->crossover.link1, record->crossover.intvec, record->crossover.link2})
            if (r && m->from == r) return r;
    return nullptr;
}

/* The lines aimed at target T that take part in its common point. */
static bool vrAimsAt(const VrRecord* r, VrRecord* target) {
    return !(r->kind & (VR_JW_PLACED | VR_JW_RESTORED)) && move_target_of(r, target) == target;
}

static void vrCommonPointOnTarget(VrRecord* junction, VrRecord* target) {
    auto contributes = [&](const VrRecord* r) {
        return vrAimsAt(r, target) && vrEndSettledAt(r, junction) && !(r->kind & VR_JW_TEMP);
    };
    VrPoint p{};
    int32_t n = 0;
    for (;;) {
        double sx = 0, sy = 0, s = 0;
        n = 0;
        vrForLines([&](const VrRecord* r) {
            if (!contributes(r)) return;
            VrPoint e = vrEndAtJunction(r, junction);
            double weight = vrSq(record_length_px(r) * static_cast<double>(VR_EXT_ONE));
            sx += e.x * weight;
            sy += e.y * weight;
            s += weight;
            n++;
        });
        if (s == 0) {
            n = 0;
            break;
        }
        p = vrMeanPoint(sx, sy, s);
        bool left = false;
        vrForLines([&](VrRecord* r) {
            if (contributes(r) && dist2_point_record(p.x, p.y, r) > join_tolerance2(r)) {
                vrSetBits(r, VR_JW_TEMP);
                left = true;
            }
        });
        if (!left) break;
    }
    if (n >= 2 && vrInRange(p.x, p.y))
        vrForLines([&](VrRecord* r) {
            if (vrAimsAt(r, target) && !(r->kind & VR_JW_TEMP) &&
                dist2_point_record(p.x, p.y, r) <= join_tolerance2(r)) {
                set_line_end(junction, r, p.x, p.y, 1, target);
                vrSetBits(r, VR_JW_PLACED);
            }
        });
    vrClearLeftOut();
}

void common_point_per_target(VrRecord* junction) {
    VrJunctionWorkState& w = work();
    for (int32_t i = 0; i < w.moveCount; i++) {
        VrRecord* target = w.moves[i].from;
        bool seen = false;
        for (int32_t k = 0; k < i; k++)
            seen = seen || w.moves[k].from == target;
        if (target && !seen) vrCommonPointOnTarget(junction, target);
    }
}

/* ---- pairwise intersections ---- */

/* What is known of a pair (q, s) meeting at P, as bits. */
enum VrPairInput : uint16_t {
    VR_PAIR_QA = 0x001,  /* q's end at J settled */
    VR_PAIR_SA = 0x002,  /* s's end at J settled */
    VR_PAIR_Q10 = 0x004, /* q joined at this junction */
    VR_PAIR_S10 = 0x008,
    VR_PAIR_Q40 = 0x010, /* q's end settled before intersect_pairs began */
    VR_PAIR_S40 = 0x020,
    VR_PAIR_QL = 0x040, /* q long */
    VR_PAIR_SL = 0x080,
    VR_PAIR_X = 0x100, /* P within q */
    VR_PAIR_Z = 0x200, /* P within s */
};

/* One decision: set when on and none of the inputs in unless holds. */
struct VrPairDecision {
    bool on;
    uint16_t unless;
};
constexpr VrPairDecision VR_NO{false, 0}, VR_YES{true, 0};
constexpr VrPairDecision vrUnless(uint16_t inputs) {
    return VrPairDecision{true, inputs};
}

/* A row applies when the inputs under mask equal value.  F: q ends at P, U: s ends at P, H: q
 * passes through its settled junction to P, G: s does; byNearerEnd: F when P is not nearer q's
 * nearer end than s's, U its opposite. */
struct VrPairRow {
    uint16_t mask, value;
    VrPairDecision f, u, h, g;
    bool byNearerEnd;
};

constexpr uint16_t VR_PAIR_ENDS = VR_PAIR_QA | VR_PAIR_SA | VR_PAIR_X | VR_PAIR_Z;
constexpr uint16_t VR_PAIR_BOTH = VR_PAIR_ENDS | VR_PAIR_Q10 | VR_PAIR_S10;
constexpr uint16_t VR_PAIR_SETTLED = VR_PAIR_QA | VR_PAIR_SA;

constexpr VrPairRow VR_PAIR_ROWS[] = {
    /* neither settled, within both */
    {VR_PAIR_ENDS, VR_PAIR_X | VR_PAIR_Z, VR_YES, VR_YES, VR_NO, VR_NO, false},
    /* s settled */
    {VR_PAIR_ENDS, VR_PAIR_SA | VR_PAIR_X | VR_PAIR_Z, VR_YES, vrUnless(VR_PAIR_S10 | VR_PAIR_SL),
     VR_NO, VR_NO, false},
    {VR_PAIR_ENDS, VR_PAIR_SA | VR_PAIR_Z, VR_NO, vrUnless(VR_PAIR_Q40 | VR_PAIR_S10 | VR_PAIR_SL),
     vrUnless(VR_PAIR_Q40), VR_NO, false},
    /* q settled */
    {VR_PAIR_ENDS, VR_PAIR_QA | VR_PAIR_X | VR_PAIR_Z, vrUnless(VR_PAIR_Q10 | VR_PAIR_QL), VR_YES,
     VR_NO, VR_NO, false},
    {VR_PAIR_ENDS, VR_PAIR_QA | VR_PAIR_X, vrUnless(VR_PAIR_Q10 | VR_PAIR_QL | VR_PAIR_S40), VR_NO,
     VR_NO, vrUnless(VR_PAIR_S40), false},
    /* both settled */
    {VR_PAIR_BOTH, VR_PAIR_SETTLED | VR_PAIR_Q10 | VR_PAIR_Z | VR_PAIR_X, VR_NO,
     vrUnless(VR_PAIR_SL), VR_NO, VR_NO, false},
    {VR_PAIR_BOTH, VR_PAIR_SETTLED | VR_PAIR_Q10 | VR_PAIR_Z, VR_NO,
     vrUnless(VR_PAIR_Q40 | VR_PAIR_SL), vrUnless(VR_PAIR_Q40), VR_NO, false},
    {VR_PAIR_BOTH, VR_PAIR_SETTLED | VR_PAIR_S10 | VR_PAIR_X | VR_PAIR_Z, vrUnless(VR_PAIR_QL),
     VR_NO, VR_NO, VR_NO, false},
    {VR_PAIR_ENDS | VR_PAIR_Q10, VR_PAIR_SETTLED | VR_PAIR_X, vrUnless(VR_PAIR_QL | VR_PAIR_S40),
     VR_NO, VR_NO, vrUnless(VR_PAIR_S40), false},
    {VR_PAIR_BOTH, VR_PAIR_SETTLED | VR_PAIR_Z, VR_NO, vrUnless(VR_PAIR_Q40 | VR_PAIR_SL),
     vrUnless(VR_PAIR_Q40), VR_NO, false},
    {VR_PAIR_BOTH | VR_PAIR_QL, VR_PAIR_SETTLED | VR_PAIR_X | VR_PAIR_Z, VR_YES,
     vrUnless(VR_PAIR_SL), VR_NO, VR_NO, false},
    {VR_PAIR_BOTH | VR_PAIR_QL | VR_PAIR_SL, VR_PAIR_SETTLED | VR_PAIR_X | VR_PAIR_Z | VR_PAIR_QL,
     VR_NO, VR_YES, VR_NO, VR_NO, false},
    {VR_PAIR_BOTH | VR_PAIR_QL | VR_PAIR_SL,
     VR_PAIR_SETTLED | VR_PAIR_X | VR_PAIR_Z | VR_PAIR_QL | VR_PAIR_SL, VR_NO, VR_NO, VR_NO, VR_NO,
     true},
};
static_assert(std::size(VR_PAIR_ROWS) == 13, "the decision table of intersect_pairs has 13 rows");

struct VrPairDecisions {
    bool f, u, h, g;
};

static bool vrDecide(VrPairDecision d, uint16_t inputs) {
    return d.on && !(inputs & d.unless);
}

/* The decisions for a pair by the first row that applies; all clear when none does. */
static VrPairDecisions vrDecidePair(uint16_t inputs, bool pNearerQ) {
    for (const VrPairRow& row : VR_PAIR_ROWS) {
        if ((inputs & row.mask) != row.value) continue;
        if (row.byNearerEnd) return VrPairDecisions{!pNearerQ, pNearerQ, false, false};
        return VrPairDecisions{vrDecide(row.f, inputs), vrDecide(row.u, inputs),
                               vrDecide(row.h, inputs), vrDecide(row.g, inputs)};
    }
    return VrPairDecisions{};
}

static uint16_t vrPairInputs(VrRecord* junction, const VrRecord* q, const VrRecord* s, int32_t x,
                             int32_t y) {
    auto bit = [](bool b, uint16_t v) { return b ? v : uint16_t{0}; };
    return static_cast<uint16_t>(
        bit(vrEndSettledAt(q, junction), VR_PAIR_QA) |
        bit(vrEndSettledAt(s, junction), VR_PAIR_SA) | bit(q->kind & VR_JW_JOINED, VR_PAIR_Q10) |
        bit(s->kind & VR_JW_JOINED, VR_PAIR_S10) | bit(q->kind & VR_JW_TEMP, VR_PAIR_Q40) |
        bit(s->kind & VR_JW_TEMP, VR_PAIR_S40) | bit(vrLong(q), VR_PAIR_QL) |
        bit(vrLong(s), VR_PAIR_SL) | bit(point_within_record(x, y, q), VR_PAIR_X) |
        bit(point_within_record(x, y, s), VR_PAIR_Z));
}

static void vrJoined(VrRecord* r) {
    vrSetBits(r, VR_JW_JOINED);
    vrClearBits(r, VR_JW_TEMP);
}

/* Resolves the pair (q, s) meeting at (x, y) by the decision table. */
static void vrResolvePair(VrRecord* junction, VrRecord* q, VrRecord* s, int32_t x, int32_t y) {
    uint16_t in = vrPairInputs(junction, q, s, x, y);
    bool pNearerQ = dist2_to_nearer_end(x, y, q) < dist2_to_nearer_end(x, y, s);
    VrPairDecisions d = vrDecidePair(in, pNearerQ);
    bool qa = in & VR_PAIR_QA, sa = in & VR_PAIR_SA, s20 = s->kind & VR_JW_PLACED;
    if ((d.f && d.u && !s20) || (d.f && d.g) || (d.h && (d.u || d.g))) {
        set_line_end(junction, q, x, y, 0, nullptr);
        set_line_end(junction, s, x, y, 0, nullptr);
        if (d.h && qa) pass_through_new_junction(q);
        if (d.g && sa) pass_through_new_junction(s);
        new_junction_for_pair(x, y, q, s);
        vrJoined(q);
        vrJoined(s);
    } else if (!d.f && !d.h && !s20 && (d.u || d.g)) {
        set_line_end(junction, s, x, y, 0, q);
        if (d.g && sa) pass_through_new_junction(s);
        vrJoined(s);
    } else if ((d.f || d.h) && !d.u && !d.g) {
        set_line_end(junction, q, x, y, 0, s);
        if (d.h && qa) pass_through_new_junction(q);
        vrJoined(q);
    }
}

/* Two lines with no usable intersection, one of them curved: their meeting point. */
static void vrMeetWithoutIntersection(VrRecord* junction, VrRecord* q, VrRecord* s) {
    if (work().lineCount != 2 || (s->kind & VR_JW_PLACED) || vrMarked(q) || vrMarked(s) ||
        !(vrCurvedLine(q) || vrCurvedLine(s)))
        return;
    int32_t x, y;
    if (!record_meeting(junction, q, s, &x, &y)) return;
    set_line_end(junction, q, x, y, 1, nullptr);
    set_line_end(junction, s, x, y, 1, nullptr);
    new_junction_for_pair(x, y, q, s);
}

/* Both ends unsettled and unmarked: a meeting point of q and s, or 0. */
static int32_t vrMeetFreePair(VrRecord* junction, VrRecord* q, VrRecord* s, int32_t* x,
                              int32_t* y) {
    VrPoint eq = vrEndAtJunction(q, junction), es = vrEndAtJunction(s, junction);
    return record_meeting(junction, q, s, x, y) ||
           meet_near_point(q, s, junction->junction.cx, junction->junction.cy, x, y) ||
           meet_near_point(q, s, vrMid(eq.x, es.x), vrMid(eq.y, es.y), x, y);
}

void intersect_pairs(VrRecord* junction) {
    VrJunctionWorkState& w = work();
    vrForLines([junction](VrRecord* r) {
        if (vrEndSettledAt(r, junction)) vrSetBits(r, VR_JW_TEMP);
    });
    for (int32_t i = 0; i < w.lineCount; i++)
        for (int32_t k = i + 1; k < w.lineCount; k++) {
            VrRecord *q = w.lines[i], *s = w.lines[k];
            if (q->kind & VR_JW_PLACED) continue;
            int32_t x, y;
            if (!record_intersect_point(junction, q, s, &x, &y) || !vrInRange(x, y))
                vrMeetWithoutIntersection(junction, q, s);
            else if (junction_at_nearer_end(x, y, q) == junction &&
                     junction_at_nearer_end(x, y, s) == junction)
                vrResolvePair(junction, q, s, x, y);
        }
    auto isFree = [junction](const VrRecord* r) {
        return !vrEndSettledAt(r, junction) && !vrMarked(r);
    };
    for (int32_t i = 0; i < w.lineCount; i++)
        for (int32_t k = i + 1; k < w.lineCount && isFree(w.lines[i]); k++) {
            VrRecord *q = w.lines[i], *s = w.lines[k];
            int32_t x, y;
            if (!isFree(s) || !vrMeetFreePair(junction, q, s, &x, &y)) continue;
            set_line_end(junction, q, x, y, 1, nullptr);
            set_line_end(junction, s, x, y, 1, nullptr);
            new_junction_for_pair(x, y, q, s);
        }
    vrForLines([junction](VrRecord* r) {
        if (!vrEndSettledAt(r, junction)) vrEndOnOwnJunction(junction, r);
        vrClearBits(r, VR_JW_JOINED | VR_JW_PLACED | VR_JW_TEMP);
    });
    vrRefitLines();
}
