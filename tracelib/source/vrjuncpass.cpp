/*
 * vrjuncpass.cpp - the driver of the junction work and its passes over the junctions.
 *
 *   process_junctions, junction_passes.
 *
 * Each pass over the junctions visits every blob and node of the database, gathers the lines
 * there into the work tables and hands the junction to the rule that fits it.  The rules may
 * replace the junction being visited (the iterator survives the deletion) and push new blobs
 * at the head of the blob list, where the walk does not meet them again.
 */
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "regres.h"
#include "vrdebug.h"
#include "vrjunc.h"
#include "vrjuncwork.h"
#include "vrstate.h"
#include "vrstructint.h"

static VrJunctionWorkState& work() {
    return vrState.junctionWork;
}

/* ---- the passes ---- */

constexpr uint16_t VR_JUNCTION_MASK = vrTypeBit(VR_BLOB) | vrTypeBit(VR_NODE);

/* Flat arcs take the straight fit of their points: the later rules treat them as lines. */
static void vrFitFlatArcsStraight(void) {
    V_Start_iterator(vrTypeBit(VR_FLATARC) | vrTypeBit(VR_DESEGFLATARC), 0);
    while (VrRecord* r = V_Next_record()) {
        VrPiecePart& p = r->line.piece;
        VrLineFit fit{};
        /* a failed fit (no points, one point, too many) keeps the record's own line */
        if (!p.acc || vrRegresFitLine(p.acc, VR_FIT_EXTENDED, &fit) == VR_FIT_FAILED) continue;
        p.cx = fit.x;
        p.cy = fit.y;
        p.dir.dx = fit.dx;
        p.dir.dy = fit.dy;
    }
    V_End_iterator();
}

/* A crossover's ends are fixed where the vectoriser put them: its vector is settled at both
 * ends and each link at the end that meets the vector. */
static void vrSettleCrossovers(void) {
    V_Start_iterator(vrTypeBit(VR_CROSSOVER), 0);
    while (VrRecord* x = V_Next_record()) {
        VrRecord* v = x->crossover.intvec;
        if (!v) continue;
        v->kind |= VR_JW_START_SETTLED | VR_JW_END_SETTLED;
        if (VrRecord* l = x->crossover.link1)
            l->kind |= v->line.start == l->line.start ? VR_JW_START_SETTLED | VR_JW_START_MOVED
                                                      : VR_JW_END_SETTLED | VR_JW_END_MOVED;
        if (VrRecord* l = x->crossover.link2)
            l->kind |= v->line.end == l->line.start ? VR_JW_START_SETTLED | VR_JW_START_MOVED
                                                    : VR_JW_END_SETTLED | VR_JW_END_MOVED;
    }
    V_End_iterator();
}

/* Junctions whose lines continue long records: the long records meet there in place of their
 * pieces. */
static void vrOwnerPass(void) {
    VrJunctionWorkState& w = work();
    V_Start_iterator(VR_JUNCTION_MASK, 0);
    while (VrRecord* j = V_Next_record()) {
        if (!gather_junction_lines(j) || w.otherCount) continue;
        bool replaced = false, foreign = false;
        for (int32_t i = 0; i < w.lineCount && !foreign; i++) {
            VrRecord* o = w.lines[i]->line.piece.owners[0];
            if (!o || !vrHasPiecePart(vrType(w.lines[i]))) continue;
            if (o->line.start != j && o->line.end != j) {
                foreign = true; /* the long record passes through: not its end */
                break;
            }
            w.lines[i] = o;
            replaced = true;
        }
        if (foreign || !replaced) continue;
        if (w.lineCount == 2)
            join_two_lines(j, w.lines[0], w.lines[1]);
        else if (w.lineCount > 2)
            join_several_lines(j);
    }
    V_End_iterator();
}

/* Pieces back from their long records, which go, unless a polyline holds them. */
static void vrRestorePieces(void) {
    for (int32_t t : {VR_INTVEC, VR_FLATARC, VR_ARC})
        restore_from_owner(t);
    V_Start_iterator(vrTypeBit(VR_DESEGVEC) | vrTypeBit(VR_DESEGFLATARC) | vrTypeBit(VR_DESEGARC) |
                         vrTypeBit(VR_DESEGCIRCLE),
                     0);
    while (VrRecord* r = V_Next_record())
        if (!r->line.polyline) V_Delete_record(r);
    V_End_iterator();
}

/* The blob is an arrow head: the arrow pass left its triangle there. */
static bool vrHoldsHead(const VrRecord* blob) {
    for (const VrBlobAttr* a = blob->junction.attrs; a; a = a->next)
        if (a->attrClass == VR_ATTR_POLYGON && a->count == 3) return true;
    return false;
}

/* A blob of junction material that holds one line's end and nothing else is where that line
 * ends: a bump or a fork of a ragged end turned the stroke's last pixels into junction material,
 * and the blob's centre is the far point of that material (the blob stage's taper end) or, on a
 * blob the bumps made a little thicker than the stroke, the middle of its thickest part.  The end
 * runs on to the centre's foot on the line when the centre lies ahead of it and within the
 * stroke's width of its axis (a fork's arm may reach a bump of the edge).  An arc runs on along
 * its own circle, its axis, to the foot within a quarter turn, and keeps that circle (a half
 * circle of radius 100 whose jittered end forked ended 3.5 pixels short).  A far point beside the
 * axis is an arm's tip on the round end's edge, whose foot lies sqrt(r^2 - off^2) past the end
 * (r half the width).  Left alone: a node (the skeleton simply ended there), a head, a blob much
 * wider or narrower than the stroke (a dot, or the thin tip of a round end, which the piece's end
 * already answers), and the head's own stroke, which runs out of a blob of ink of its own: the
 * arrow pass made the triangle from those. */
static bool vrEndOverBlob(VrRecord* j, VrRecord* line) {
    if (vrType(j) != VR_BLOB || j->junction.count != 1 || j->junction.tally == 0) return false;
    int32_t basic = V_Get_basic_line_type(line);
    if (vrHoldsHead(j) || (basic != 1 && basic != 6)) return false;
    const VrRecord* far = vrStartsAt(line, j) ? line->line.end : line->line.start;
    if (far && (far->weight || far->junction.attrs)) return false;
    uint32_t a = j->width, b = line->width, d = a > b ? a - b : b - a;
    if (d > std::max<uint32_t>(VR_WIDTH_FIFTHS, std::max(a, b) * 2 / 5)) return false;
    VrPoint e = vrEndAtJunction(line, j);
    double r = line->width / 10.0 * VR_EXT_ONE;
    double fx, fy;
    if (basic == 1) {
        VrPoint o = vrStartsAt(line, j) ? VrPoint{line->line.ext.x2, line->line.ext.y2}
                                        : VrPoint{line->line.ext.x1, line->line.ext.y1};
        double ux = double(e.x) - o.x, uy = double(e.y) - o.y, len = std::hypot(ux, uy);
        if (len <= 0) return false;
        ux /= len, uy /= len;
        double cx = double(j->junction.cx) - e.x, cy = double(j->junction.cy) - e.y;
        double ahead = cx * ux + cy * uy, off = std::fabs(cx * uy - cy * ux);
        if (off > std::max<double>(2 * r, VR_EXT_ONE)) return false;
        if (off >= VR_EXT_ONE) ahead -= std::sqrt(std::max(0.0, r * r - off * off));
        if (ahead <= 0) return false;
        fx = std::round(e.x + ahead * ux), fy = std::round(e.y + ahead * uy);
    } else {
        /* counter-clockwise on the screen from start to end: past its start the angle (rows
         * growing downwards) grows, past its end it falls */
        const VrPiecePart& p = line->line.piece;
        double radius = p.radius;
        if (radius <= 0) return false;
        double ex = double(e.x) - p.cx, ey = double(e.y) - p.cy;
        double bx = double(j->junction.cx) - p.cx, by = double(j->junction.cy) - p.cy;
        double turn = std::atan2(ex * by - ey * bx, ex * bx + ey * by);
        if (!vrStartsAt(line, j)) turn = -turn;
        double off = std::fabs(std::hypot(bx, by) - radius);
        if (off > std::max<double>(2 * r, VR_EXT_ONE) || std::fabs(turn) >= M_PI / 2) return false;
        double ahead = turn * radius;
        if (off >= VR_EXT_ONE) ahead -= std::sqrt(std::max(0.0, r * r - off * off));
        if (ahead <= 0) return false;
        double at = std::atan2(ey, ex) + (vrStartsAt(line, j) ? 1 : -1) * ahead / radius;
        fx = std::round(p.cx + radius * std::cos(at)),
        fy = std::round(p.cy + radius * std::sin(at));
    }
    if (fx < 0 || fy < 0 || fx > VR_EXT_MAX || fy > VR_EXT_MAX) return false;
    set_line_end(j, line, static_cast<int32_t>(fx), static_cast<int32_t>(fy), 1, nullptr);
    return true;
}

static void vrJoiningPass(void) {
    VrJunctionWorkState& w = work();
    V_Start_iterator(VR_JUNCTION_MASK, 0);
    while (VrRecord* j = V_Next_record()) {
        if (!gather_junction_lines(j)) continue;
        vr_clear_junction_moves();
        if (w.lineCount > VR_JW_MAX_MEETING) {
            /* too many to meet: each end only onto its own line, and left open */
            for (int32_t i = 0; i < w.lineCount; i++) {
                VrRecord* l = w.lines[i];
                place_end_on_own_line(j, l);
                l->kind &= l->line.start == j ? ~VR_JW_START_SETTLED : ~VR_JW_END_SETTLED;
            }
            continue;
        }
        if (w.otherCount) continue;
        if (w.lineCount == 1) {
            if (!vrEndOverBlob(j, w.lines[0])) place_end_on_own_line(j, w.lines[0]);
        } else if (w.lineCount == 2) {
            join_two_lines(j, w.lines[0], w.lines[1]);
        } else if (w.lineCount >= 3) {
            join_several_lines(j);
        }
    }
    V_End_iterator();
}

static void vrCrossingPass(void) {
    VrJunctionWorkState& w = work();
    V_Start_iterator(VR_JUNCTION_MASK, 0);
    while (VrRecord* j = V_Next_record()) {
        if (!gather_junction_lines(j) || !w.otherCount || !w.lineCount) continue;
        if (w.otherCount == 1 && w.lineCount == 1) continue;
        vr_clear_junction_moves();
        vr_clear_new_junctions();
        create_crossing_junctions(j);
        if (w.otherCount == 1)
            join_lines_to_others(j);
        else
            join_with_two_others(j);
        install_new_junctions(j);
    }
    V_End_iterator();
}

static void vrSettlingPass(void) {
    V_Start_iterator(VR_JUNCTION_MASK, 0);
    while (VrRecord* j = V_Next_record())
        if (!(j->kind & VR_JW_JUNCTION_MADE)) settle_junction(j);
    V_End_iterator();
}

void junction_passes(void) {
    static void (*const passes[])(void) = {
        vrFitFlatArcsStraight, vrSettleCrossovers,  refit_moved_records, vrOwnerPass,
        refit_moved_records,   vrRestorePieces,     vrJoiningPass,       refit_moved_records,
        vrCrossingPass,        refit_moved_records, vrSettlingPass,      refit_moved_records,
    };
    static_assert(sizeof passes / sizeof passes[0] == 12, "the junction work has twelve passes");
    for (auto pass : passes) {
        pass();
        DBG_vr_data_consistent(VR_CHECK_STAGE_JUNCTION_WORK);
    }
}

void process_junctions(void) {
    junction_passes();
    vr_settle_tangent_ends();
    split_lines_at_junctions();
    vr_straighten_tiny_arcs();
}
