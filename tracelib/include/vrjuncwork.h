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

/* ---- the per-junction work tables ---- */
constexpr int32_t VR_JW_MAX_LINES = 32;
constexpr int32_t VR_JW_MAX_OTHERS = 16;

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
    VrRecord* newFirst; /* blobs made at this junction, unlinked, chained through prev/next */
    VrRecord* newLast;
    int32_t splitKeyBase; /* the value the split sort keys measure from */
};

/* Empties the moves table. */
void vr_clear_junction_moves(void);
/* The move of the line, or null. */
VrJunctionMove* vr_find_junction_move(const VrRecord* line);
/* Empties the new-junction chain (the blobs in it stay the caller's). */
void vr_clear_new_junctions(void);
/* Appends an unlinked blob to the new-junction chain. */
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
 * deleted (a diagnostic line names it) and the result is null, else the line. */
VrRecord* replace_line_in_polyline(VrRecord* line);
/* Merges junction gone into keep and moves every line end there to the mean of those ends. */
void merge_junctions_at_point(VrRecord* keep, VrRecord* gone);
/* The curve's end moves to the far end of its unsplit end vector, which hands its reference
 * there to the curve. */
void curve_take_end(VrRecord* curve, VrRecord* vector);

#endif
