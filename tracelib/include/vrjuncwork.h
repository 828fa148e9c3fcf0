/*
 * vrjuncwork.h - the junction work: what its passes, its joining and crossing rules and its
 * line splitting share.
 *
 * Junction processing runs on the extended form (vrjunc.h).  Its passes visit every blob and
 * node, gather the lines that end there into fixed work tables, move line ends onto common
 * points, note where lines must later be cut, and refit every moved line.  The rules that move
 * ends (joining, crossings, settling) and the splitting call each other, so their interfaces
 * are fixed here, in one place.
 *
 * Work bits of the kind word (VR_KIND_WORK) while the junctions are processed are the
 * VR_JW_... values below.  A settled end is written with its bit: the start end as
 * VR_JW_START_SETTLED (with VR_JW_START_MOVED when it was moved off the line), the end end as
 * VR_JW_END_SETTLED (with VR_JW_END_MOVED).
 *
 * While a line waits to be cut, its owner slot (owners[0], free once the pieces have been
 * restored from their long records) heads its split list: a chain through prev and next of
 * unlinked pieces, newest first, each standing at one point (both end points the point, both
 * junctions the junction there; the piece made at the line's first end point has the line
 * itself as its junctions).  splitType is 0 while the line has no split list.
 */
#ifndef ZELRAST_TRACELIB_VRJUNCWORK_H
#define ZELRAST_TRACELIB_VRJUNCWORK_H

#include <cstdint>

#include "vrstruct.h"

/* ---- work bits ---- */
enum VrJunctionWorkBits : uint16_t {
    VR_JW_START_SETTLED = 0x0001, /* line: start end settled; junction: made by this work */
    VR_JW_END_SETTLED = 0x0002,
    VR_JW_START_MOVED = 0x0004, /* the end was moved: the line needs a refit */
    VR_JW_END_MOVED = 0x0008,
    VR_JW_JOINED = 0x0010,   /* joined at a pair junction or onto another line, this junction */
    VR_JW_PLACED = 0x0020,   /* placed on a point chosen for another line: out of common points */
    VR_JW_TEMP = 0x0040,     /* left out of a weighted common point; cleared by each rule */
    VR_JW_RESTORED = 0x0080, /* restored from its owner, or in a crossing */
};
constexpr uint16_t VR_JW_MOVED = VR_JW_START_MOVED | VR_JW_END_MOVED;
constexpr uint16_t VR_JW_JUNCTION_MADE = VR_JW_START_SETTLED;

/* The line's end at junction J is its start end when J is its start junction, else its end
 * end: the end point there and its settled and moved bits. */
inline bool vrStartsAt(const VrRecord* line, const VrRecord* junction) {
    return line->line.start == junction;
}
inline VrPoint vrEndAtJunction(const VrRecord* line, const VrRecord* junction) {
    const VrExtendedEnds& e = line->line.ext;
    return vrStartsAt(line, junction) ? VrPoint{e.x1, e.y1} : VrPoint{e.x2, e.y2};
}
inline uint16_t vrSettledBitAt(const VrRecord* line, const VrRecord* junction) {
    return vrStartsAt(line, junction) ? VR_JW_START_SETTLED : VR_JW_END_SETTLED;
}
inline bool vrEndSettledAt(const VrRecord* line, const VrRecord* junction) {
    return (line->kind & vrSettledBitAt(line, junction)) != 0;
}

/* ---- the per-junction work tables ---- */
constexpr int32_t VR_JW_MAX_LINES = 32;
constexpr int32_t VR_JW_MAX_OTHERS = 16;
/* The most lines whose ends are brought to one point at a junction; beyond it each end stays on
 * its own line.  Eight lets four lines crossing at one point, and stars of up to eight spokes,
 * meet at their hub (with seven, such a hub was left as open ends a few pixels short of it). */
constexpr int32_t VR_JW_MAX_MEETING = 8;
static_assert(VR_JW_MAX_MEETING < VR_JW_MAX_LINES);

/* The target given to a line's end: the point and the record it was taken from (or null). */
struct VrJunctionMove {
    int32_t x, y;
    VrRecord* line;
    VrRecord* from;
};

/* The junction work's part of the library state (vrstate.h), reset for every junction. */
struct VrJunctionWorkState {
    VrRecord* lines[VR_JW_MAX_LINES]; /* lines ending at the junction, each once */
    int32_t lineCount;
    VrRecord* others[VR_JW_MAX_OTHERS]; /* crossovers, closed records, records passing by */
    int32_t otherCount;
    VrJunctionMove moves[VR_JW_MAX_LINES];
    int32_t moveCount;
    VrRecord* newFirst; /* blobs made at this junction, unlinked, newest first, through prev/next */
    VrRecord* newLast;
    int32_t splitKeyBase; /* the value the split sort keys measure from */
};

/* Empties the moves table. */
void vr_clear_junction_moves(void);
/* The move of the line, or null. */
VrJunctionMove* vr_find_junction_move(const VrRecord* line);
/* Empties the new-junction chain (the blobs in it stay the caller's). */
void vr_clear_new_junctions(void);
/* Frees the blobs of the new-junction chain and empties it: a conversion that failed while a
 * junction was worked on left them in no object. */
void vr_free_new_junctions(void);
/* Pushes an unlinked blob at the head of the new-junction chain (newest first). */
void vr_add_new_junction(VrRecord* blob);

/* Fills the lines and others tables for junction J; 0 when a table overflows. */
int32_t gather_junction_lines(VrRecord* junction);

/* ---- the driver ---- */

/* The checker's stage between the passes: junctions may hold a line more than twice. */
constexpr int32_t VR_CHECK_STAGE_JUNCTION_WORK = 351;

/* The twelve passes over the junctions, in their order; with the checker switched on the
 * database is checked after each. */
void junction_passes(void);

/* ---- measures ---- */

/* Length in pixels: a curve's end vector its weight, a joinvec the rounded root of its
 * squared pixel differences, any other record its point count. */
int32_t record_length_px(const VrRecord* record);
/* Squared distance (1/1024 pixel) within which a point counts as on the record. */
double join_tolerance2(const VrRecord* record);
/* Squared distance over which a's end may be carried to a point. */
double join_reach2(const VrRecord* a, const VrRecord* b);
/* 1 when (x, y) lies at the junction or on one of the records it references. */
int32_t point_near_junction(int32_t x, int32_t y, const VrRecord* junction);

/* ---- pieces back from their long records ---- */

/* Every consumed record of the type with an owner loses its owner and consumption marks and,
 * unless it is an arc far smaller than its circular owner, takes the owner's type (a desegvec
 * gives an intvec, a desegflatarc a flatarc, any other an arc oriented against its centre),
 * geometry and accumulators, with VR_JW_RESTORED. */
void restore_from_owner(int32_t type);
/* Every arc and desegarc whose ends lie within one pixel in x and in y becomes straight. */
void vr_straighten_tiny_arcs(void);
/* Arcs and their straight sides meet at the tangent point where the side touches the circle. */
void vr_settle_tangent_ends(void);

/* ---- refits ---- */

/* The pass over the whole database. */
void refit_moved_records(void);
/* After an end moved: the free end onto the line, middle and direction from the ends. */
void refit_straight(VrRecord* record);
/* After an end moved: the free end onto the circle and a circle refit through the ends. */
void refit_arc(VrRecord* record);
/* Middle and direction from the end points; an arc becomes an intvec, any other type a
 * desegvec (in the object that holds it). */
void arc_to_straight(VrRecord* record);

/* ---- split points ---- */

/* The split piece type of a line: 1 for an intvec, 3 for an arc or circle, 2 otherwise. */
int32_t vr_split_piece_type(const VrRecord* line);
/* Notes a split point of the line at the junction's centre; a circle not yet split or opened
 * is opened there instead. */
void add_split_point(VrRecord* line, VrRecord* junction);
/* For the first new junction that references the line exactly once: a second reference and a
 * split point there.  Nothing when there is none. */
void pass_through_new_junction(VrRecord* line);

/* Sort keys of the split pieces, measured from the value the ordering holds in the state. */
int32_t line_start_angle(const VrRecord* record);
int32_t split_key_angle(VrRecord* piece);
int32_t split_key_x(VrRecord* piece);
int32_t split_key_y(VrRecord* piece);
/* Orders the line's pieces along it, chains them from its first end point to its second and
 * hands every junction reference from the line to its piece; a line held by no polyline
 * becomes the long record owning them.  A junction that does not hold the line: internal
 * error VR_INTERNAL_JUNCTION. */
void re_order_split_line(VrRecord* line);

/* The splitting pass over the database: crossovers dissolved, split lines ordered and
 * finished, polylines repaired and their ends taken again from their members. */
void split_lines_at_junctions(void);
/* Drops the zero-length pieces (merging their junctions), puts the line's pieces into the
 * polyline that holds it, links them into the iterator's object and straightens arc pieces
 * under three pixels; the line's split list is dissolved unless the line was deleted. */
void finish_split_line(VrRecord* line);
/* Puts the line's pieces into the polyline holding it (or its curve); a replaced member is
 * deleted and the result is null, else the line. */
VrRecord* replace_line_in_polyline(VrRecord* line);
/* Merges junction gone into keep and moves every line end there to the mean of those ends. */
void merge_junctions_at_point(VrRecord* keep, VrRecord* gone);
/* The curve's end moves to the far end of its unsplit end vector, which hands its reference
 * there to the curve. */
void curve_take_end(VrRecord* curve, VrRecord* vector);

/* ---- joining the lines at a junction ----
 *
 * Each rule reads the lines and others tables of the junction J (gathered), writes end points
 * of its lines, and records moves and new junctions.  Points are extended; a point out of range
 * never becomes an end point.  A rule that finds no acceptable point leaves the end to the
 * later rules; the last resort is the line's own nearest point with a junction of its own. */

/* The line's end at J becomes (x, y) and is settled (moved: also marked for a refit).  Its move
 * takes the point and the target; a move is added only for a line without one and a target. */
void set_line_end(VrRecord* junction, VrRecord* line, int32_t x, int32_t y, int32_t moved,
                  VrRecord* target);
/* The end at J onto its nearest point of the line: 2 (clamped, moved), 1 (settled), 0 none. */
int32_t place_end_on_own_line(VrRecord* junction, VrRecord* line);
/* The settling rule for a junction the work did not make. */
void settle_junction(VrRecord* junction);
void join_free_ends(VrRecord* junction);
/* A line ending on the one other record at J: attached by a T when within ten widths. */
void one_line_one_other(VrRecord* junction);
void join_two_lines(VrRecord* junction, VrRecord* a, VrRecord* b);
/* The intersection of a and b near J: 0 none, 1 crossing, 2 touching (a curve takes part). */
int32_t two_line_meeting(VrRecord* junction, VrRecord* a, VrRecord* b, int32_t* x, int32_t* y);
/* 1 with the meeting point of a and b from their junction point; 0 none (both marked). */
int32_t record_meeting(VrRecord* junction, VrRecord* a, VrRecord* b, int32_t* x, int32_t* y);
/* 1 with a meeting point of a and b on the line through (qx, qy) with direction (dx, dy). */
int32_t meet_from_direction(VrRecord* junction, VrRecord* a, VrRecord* b, int32_t qx, int32_t qy,
                            int16_t dx, int16_t dy, int32_t* x, int32_t* y);
/* 1 with a meeting point of a and b near (qx, qy); 0 none (both marked). */
int32_t meet_near_point(VrRecord* a, VrRecord* b, int32_t qx, int32_t qy, int32_t* x, int32_t* y);
void join_several_lines(VrRecord* junction);
/* The line's contributions to the common point: sums of x*w, y*w and w. */
void weighted_intersections(VrRecord* junction, VrRecord* line, VrRecord* keep, double* xw,
                            double* yw, double* w);
/* All lines at one weighted mean of their intersections near J; keep (or null) is only
 * settled there. */
void common_point(VrRecord* junction, VrRecord* keep);
void join_with_two_others(VrRecord* junction);
void join_lines_to_others(VrRecord* junction);
void end_on_crossover_lines(VrRecord* junction);
void end_on_pending_moves(VrRecord* junction);
void end_on_other_records(VrRecord* junction);
void common_point_per_target(VrRecord* junction);
/* The record (or, for a crossover, its link1, intvec or link2) the line's move targets; null. */
VrRecord* move_target_of(const VrRecord* line, VrRecord* record);
void intersect_pairs(VrRecord* junction);

/* ---- crossings and new junctions ----
 *
 * A new junction is an unlinked blob (extended, made by this work) at the head of the
 * new-junction chain; it enters the database when the old junction is replaced. */

/* A new junction at (x, y) with n reference positions reserved (cleared), for the caller to
 * fill with V_Set_topo_ref. */
VrRecord* new_junction_with_refs(int32_t x, int32_t y, int32_t n);
/* A new junction at the line's end point at J, holding the line once. */
VrRecord* new_junction_for_line_end(VrRecord* junction, VrRecord* line);
VrRecord* new_junction_for_pair(int32_t x, int32_t y, VrRecord* a, VrRecord* b);
/* New junctions where the others of J cross each other, and for the crossover links and closed
 * records that end at J. */
void create_crossing_junctions(VrRecord* junction);
/* T-junctions for the moves with a target, then replace_junction. */
void install_new_junctions(VrRecord* junction);
/* Hands J's lines over to the new junctions, links them and deletes J.  A reference left at J:
 * internal error VR_INTERNAL_JUNCTION. */
void replace_junction(VrRecord* junction);
/* Two lines at J whose ends do not meet get a junction each. */
void separate_two_ends(VrRecord* junction, VrRecord* a, VrRecord* b);

#endif
