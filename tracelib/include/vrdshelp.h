/*
 * vrdshelp.h - small shared pieces of the map desegmentation: standard line widths, end
 * directions of records and the angles between them, point tests, and the pieces that long
 * records share at a junction.
 *
 * Folded angles: the difference of two int_angle values (vrgeom.h, VR_ANGLE_FULL for a full
 * turn) folded into half a turn, 0 .. 1073741823: f when f < VR_ANGLE_FOLD, else
 * VR_ANGLE_FULL - f.  The end direction of a record at one of its ends (side 1 its start, side
 * 0 its end) runs from P, its end point there, to Q, a point toward its inside; so two records
 * that continue each other straight through a junction have a folded angle near half a turn and
 * a U-turn one near 0.
 *
 * Failures: an impossible input (a width the standard list cannot place, a record kind without
 * an end direction, a junction that holds no record for the entity) is an internal error through
 * Err_Rtn with the number given, which never returns.
 */
#ifndef ZELRAST_TRACELIB_VRDSHELP_H
#define ZELRAST_TRACELIB_VRDSHELP_H

#include <cstdint>

#include "vrgeom.h"

/* ---- angles on the int_angle scale ---- */

constexpr int32_t VR_ANGLE_FOLD = 0x40000000; /* differences from here on are folded */
constexpr int32_t VR_ANGLE_20 = 119304647;
constexpr int32_t VR_ANGLE_30 = 178956970;
constexpr int32_t VR_ANGLE_100 = 596523235;
constexpr int32_t VR_ANGLE_150 = 894784852;
constexpr int32_t VR_ANGLE_160 = 954437176;

/* ---- standard widths ---- */

constexpr int32_t VR_SNAP_WIDTHS = 8; /* standard widths kept at most */
constexpr uint8_t VR_SNAP_END = 255;  /* ends a list of standard widths */

/* The standard widths' part of the library state (vrstate.h): whole pixels, ascending as the
 * map parameters deliver them. */
struct VrSnapState {
    uint8_t widths[VR_SNAP_WIDTHS];
    int32_t count;
};

/* Copies the widths up to the end mark, at most eight (null: none). */
void vrSetSnapWidths(const uint8_t* widths);

/* The standard width nearest w (whole pixels), ties going to the larger; the first below the
 * list, the last above it.  An empty list is internal error 57. */
int32_t snap_val(int32_t w);

/* 1 when two adjacent records differ in standard width enough to part a run: never when their
 * widths snap alike, nor when the thicker is at most nine times as long as it is wide (weight
 * over width).  Internal error 57 when the thinner's standard width is not below the last. */
int32_t Adjacent_snap_values(const VrRecord* a, const VrRecord* b);

/* ---- records at a junction ---- */

/* The record the junction holds for entity: entity itself when referenced, else the first
 * referenced record that has it among its owners.  Neither is internal error 63. */
VrRecord* Get_blob_ref_corr_to_entity(const VrRecord* junction, const VrRecord* entity);

/* When piece has an owner besides owner: a linked intvec copy of it (with its own accumulators)
 * takes the other owners and a reference in both junctions, which become blobs when they are
 * nodes; piece keeps owner alone.  *junction keeps designating its junction.  1 when a copy was
 * made, else 0. */
int32_t vrTwinSharedPiece(VrRecord** junction, VrRecord* piece, VrRecord* owner);

/* ---- end directions ---- */

/* The end direction P -> Q of the record at side 1 (start) or 0 (end).  Pieces (types 1, 2, 5):
 * the other end point.  Curve: its second point from that end, or the third when the second is
 * within sqrt 5 widths.  Polyline and linestyle: their first (side 1) or last member's.  Other
 * kinds: internal error 213. */
void Set_direction_vector(int32_t side, const VrRecord* record, VrPoint* p, VrPoint* q);

/* The folded angle between the end directions of a at sideA and b at sideB, with the short
 * rule (a curve's second point always; no flat arcs, no linestyles: internal error 213). */
int32_t Set_short_direction_vector(const VrRecord* a, int32_t sideA, const VrRecord* b,
                                   int32_t sideB);

/* The same with Set_direction_vector. */
int32_t vrEndAngle(const VrRecord* a, int32_t sideA, const VrRecord* b, int32_t sideB);

/* ---- point tests ---- */

/* The cosine of the angle at c between the vectors to a and to b, times 32767, truncated; 0
 * when either vector is zero. */
int32_t vrCosTimes32767(int32_t ax, int32_t ay, int32_t cx, int32_t cy, int32_t bx, int32_t by);

/* 1 when x is no farther from either end of the segment p-q than the segment is long. */
int32_t vrWithinSegmentReach(int32_t xx, int32_t xy, int32_t px, int32_t py, int32_t qx,
                             int32_t qy);

/* 0 when x lies beyond the end point p seen from the inner point q: farther from q than p is
 * and nearer p than q. */
int32_t vrNotBeyondEnd(int32_t xx, int32_t xy, int32_t px, int32_t py, int32_t qx, int32_t qy);

#endif
