/*
 * vrgeom.h - the vectoriser's plane geometry on integer coordinates.
 *
 * Coordinates are 32-bit signed integers, x the column and y the row, rows growing downwards:
 * growing angles therefore turn clockwise on the screen.  Before junction processing they are
 * pixels; afterwards the extended form, 1/1024 pixel, whose largest valid coordinate is
 * VR_EXT_MAX.  A computed point is in range when both coordinates, read as unsigned 32-bit
 * numbers, are at most VR_EXT_MAX (so a negative coordinate is out of range).
 *
 * The helpers compute in double precision unless they say otherwise and keep no state apart from
 * the tolerance.  Squared distances come back as doubles.  Rounded means to the nearest integer
 * with halves away from zero, truncated means toward zero; a computed coordinate beyond the
 * 32-bit range is held at its bound (it is out of range either way).  No helper reports an
 * error: degenerate input gets a result code, never a NaN, and outputs are written only on the
 * paths each contract names, so callers test the result before they read them.
 *
 * Direction vectors are two signed 16-bit components of length VR_DIRECTION_LENGTH (32767) up to
 * truncation.  Integer angles run from 0 to VR_ANGLE_FULL for a full turn, from the direction of
 * growing x toward growing y.
 *
 * Records (vrstruct.h) are read in either form, chosen by their kind: straight records (types 1,
 * 2, 5, 7, 14) as a middle point with a direction, curved records (3, 6, 8, 10) as a centre with
 * a radius.  Flat arcs are read as straight only after junction processing has given them a line
 * fit.
 */
#ifndef ZELRAST_TRACELIB_VRGEOM_H
#define ZELRAST_TRACELIB_VRGEOM_H

#include <cstdint>

#include "vrstruct.h"

/* ---- conventions ---- */

constexpr int32_t VR_ANGLE_FULL = 2147483647; /* a full turn of int_angle */

/* Result codes of the intersections and nearest points. */
enum VrGeomResult : int32_t {
    VR_GEOM_NONE = 0,    /* parallel, coincident centres, collinear, or no intersection */
    VR_GEOM_IN = 1,      /* one point, in range */
    VR_GEOM_OUT = 2,     /* one point, out of range */
    VR_GEOM_BOTH_IN = 3, /* two points, both in range */
    VR_GEOM_ONE_IN = 4,  /* two points, one in range */
    VR_GEOM_NONE_IN = 5, /* two points, neither in range */
};

/* The record kinds the dispatchers tell apart, as type masks. */
constexpr uint16_t VR_STRAIGHT_TYPES = 1u << VR_INTVEC | 1u << VR_FLATARC | 1u << VR_DESEGVEC |
                                       1u << VR_DESEGFLATARC | 1u << VR_JOINVEC;
constexpr uint16_t VR_CURVED_TYPES =
    1u << VR_ARC | 1u << VR_CIRCLE | 1u << VR_DESEGARC | 1u << VR_DESEGCIRCLE;
constexpr uint16_t VR_CIRCLE_TYPES = 1u << VR_CIRCLE | 1u << VR_DESEGCIRCLE;

inline bool vrIsStraight(const VrRecord* r) {
    return (VR_STRAIGHT_TYPES >> vrType(r)) & 1;
}
inline bool vrIsCurved(const VrRecord* r) {
    return (VR_CURVED_TYPES >> vrType(r)) & 1;
}
inline bool vrIsCircle(const VrRecord* r) {
    return (VR_CIRCLE_TYPES >> vrType(r)) & 1;
}

/* 1 when the point is in range. */
constexpr bool vrInRange(int32_t x, int32_t y) {
    return static_cast<uint32_t>(x) <= static_cast<uint32_t>(VR_EXT_MAX) &&
           static_cast<uint32_t>(y) <= static_cast<uint32_t>(VR_EXT_MAX);
}

/* ---- the tolerance ---- */

/* The geometry's part of the library state (vrstate.h).  Only the two intersections with a
 * circle that read it see the tolerance: one pixel, in the units of the current form. */
struct VrGeomState {
    int32_t vr_tolerance; /* 1 at load and when a conversion starts; 1024 once extended */
};
constexpr int32_t VR_TOLERANCE_PIXEL = 1;
constexpr int32_t VR_TOLERANCE_EXTENDED = VR_EXT_ONE;

void vr_set_tolerance(int32_t tolerance);

/* ---- points and lines ---- */

/* The direction of (dx, dy) scaled to length 32767, components truncated: (0, 0) for the zero
 * vector, (+-23169, +-23169) on the diagonals (32767 / sqrt 2, truncated). */
void unit_direction_vector(int32_t dx, int32_t dy, int16_t* ux, int16_t* uy);

double dist2_points(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* 1 when (cx, cy) is strictly farther from (ax, ay) than (bx, by) is. */
int32_t is_farther_point(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy);

/* 1 when (q - a) x (b - a) > 0, in doubles: q lies to the left of the directed line a -> b as
 * seen on the screen (rows growing downwards). */
int32_t point_on_positive_side(int32_t qx, int32_t qy, int32_t ax, int32_t ay, int32_t bx,
                               int32_t by);

/* The truncated foot of (px, py) on the line through (xr, yr) with direction (dx, dy); a zero
 * direction leaves the line a point, whose foot is (xr, yr).  1 in range, 2 out of range;
 * stored either way. */
int32_t foot_on_line(int32_t px, int32_t py, int32_t xr, int32_t yr, int16_t dx, int16_t dy,
                     int32_t* x, int32_t* y);

/* Squared distance from (px, py) to its truncated foot on the line. */
double dist2_point_line(int32_t px, int32_t py, int32_t xr, int32_t yr, int16_t dx, int16_t dy);

/* The same for the line through a and b, taken as the middle point (truncated halves) with the
 * direction of a - b. */
double dist2_point_line2p(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by);

/* The intersection of the line a-b with the line c-d, rounded: 0 parallel (nothing stored),
 * else stored with 1 in range and 2 out of range. */
int32_t lines_intersection_2p(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx,
                              int32_t cy, int32_t dx, int32_t dy, int32_t* x, int32_t* y);

/* The intersection of two lines given by point and direction, rounded: 0 when parallel or when
 * a coordinate lies beyond the 32-bit range (nothing stored); else stored, 1 or 2. */
int32_t line_intersect_point_line(int32_t x1, int32_t y1, int16_t dx1, int16_t dy1, int32_t x2,
                                  int32_t y2, int16_t dx2, int16_t dy2, int32_t* x, int32_t* y);

/* The line through p with direction d against the line through a and b, rounded: 0 parallel,
 * 1 in range (stored), 2 out of range (nothing stored). */
int32_t line_intersect_line_2p(int32_t px, int32_t py, int16_t dx, int16_t dy, int32_t ax,
                               int32_t ay, int32_t bx, int32_t by, int32_t* x, int32_t* y);

/* 1 when p lies in the box with corners a and b, bounds included, in either order. */
int32_t point_in_box(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by);

/* ---- angles ---- */

/* The angle of the vector a -> b in [0, VR_ANGLE_FULL): single-precision atan2 of the
 * differences (a vertical vector takes the float quarter turns, a zero vector the one downwards),
 * scaled by VR_ANGLE_FULL / 2 pi and truncated.  An angle that rounds up to a full turn is 0. */
int32_t int_angle(int32_t ax, int32_t ay, int32_t bx, int32_t by);

/* The same angle in radians, in [0, 2 pi). */
float float_angle(int32_t ax, int32_t ay, int32_t bx, int32_t by);

/* The turn about the apex (ax, ay) from the ray toward (cx, cy) to the ray toward (bx, by), in
 * radians as a single-precision float in (0, 2 pi]: rays in the same direction give a full
 * turn, 2 pi.  0 when either point is the apex. */
float angle_between_rays(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy);

/* The circle through three points (pixels): centre by integer division truncating toward zero,
 * radius the rounded root of the squared distance of c from it.  0 when collinear (nothing
 * stored), else 1. */
int32_t circle_through_3_points(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx,
                                int32_t cy, int32_t* xc, int32_t* yc, int32_t* r);

/* ---- circles ---- */

/* The point of the circle nearest (px, py), rounded: 0 when p is the centre (nothing stored),
 * else stored with 1 or 2. */
int32_t nearest_point_on_circle(int32_t px, int32_t py, int32_t xc, int32_t yc, int32_t r,
                                int32_t* x, int32_t* y);

/* Squared distance from p to its nearest point on the circle; r squared from the centre. */
double dist2_point_circle(int32_t px, int32_t py, int32_t xc, int32_t yc, int32_t r);

/* Two circles; reads the tolerance T.  Crossing (each centre more than T inside the other
 * circle's reach): both crossing points, rounded, into the first and second pair whatever their
 * range; 3, 4 or 5.  Touching within T: the touching point on the larger circle into both pairs;
 * 1 or 2.  Otherwise, or for concentric circles, 0. */
int32_t circle_intersect_points_circle(int32_t x1, int32_t y1, int32_t r1, int32_t x2, int32_t y2,
                                       int32_t r2, int32_t* px1, int32_t* py1, int32_t* px2,
                                       int32_t* py2);

/* A circle and the line through a and b: two points, rounded, the in-range ones first (3, 4,
 * 5); a touching point in the first pair (1, 2); 0 when they miss or a = b. */
int32_t circle_intersect_points_line(int32_t xc, int32_t yc, int32_t r, int32_t ax, int32_t ay,
                                     int32_t bx, int32_t by, int32_t* px1, int32_t* py1,
                                     int32_t* px2, int32_t* py2);

/* A line by point and direction and a circle; reads the tolerance T.  Crossing: both points,
 * rounded, in the order of the direction, into the two pairs (3, 4, 5); touching within T: the
 * truncated foot of the centre in the first pair (1, 2); otherwise, or for a zero direction, 0. */
int32_t line_intersect_points_circle(int32_t px, int32_t py, int16_t dx, int16_t dy, int32_t xc,
                                     int32_t yc, int32_t r, int32_t* px1, int32_t* py1,
                                     int32_t* px2, int32_t* py2);

/* ---- junction points: where two curves meet, with a direction of the junction ---- */

/* Parallel lines: the midpoint of the two points with the first direction, 1.  Otherwise the
 * intersection I with the direction from M (the mean of the two feet of each point on the other
 * line) to I; 0 when I = M. */
int32_t line_line_junction_point(int32_t x1, int32_t y1, int16_t dx1, int16_t dy1, int32_t x2,
                                 int32_t y2, int16_t dx2, int16_t dy2, int32_t* x, int32_t* y,
                                 int16_t* ux, int16_t* uy);

/* Midway between the line and the circle where they come nearest (a line through the centre
 * takes its first point on the circle, against its direction), kept in range along the line;
 * the line's direction.  Always 1. */
int32_t line_circle_junction_point(int32_t px, int32_t py, int16_t dx, int16_t dy, int32_t xc,
                                   int32_t yc, int32_t r, int32_t* x, int32_t* y, int16_t* ux,
                                   int16_t* uy);

/* Circles apart: midway between their nearest points; touching: the touching point; crossing:
 * where the chord meets the line of centres (the crossing point itself when rounding made the
 * chord a point).  The direction is that of (y2 - y1, x2 - x1).  0 when one lies inside the
 * other. */
int32_t circle_circle_junction_point(int32_t x1, int32_t y1, int32_t r1, int32_t x2, int32_t y2,
                                     int32_t r2, int32_t* x, int32_t* y, int16_t* ux, int16_t* uy);

/* The junction point of two records by their kinds (straight or curved); 0 for any other kind. */
int32_t record_junction_point(const VrRecord* a, const VrRecord* b, int32_t* x, int32_t* y,
                              int16_t* ux, int16_t* uy);

/* ---- records ---- */

/* The end junction when p is at least as near the second end point as the first, else the
 * start junction; null for a record without end points. */
VrRecord* junction_at_nearer_end(int32_t px, int32_t py, const VrRecord* record);

/* The first end point when the second is strictly farther from p, else the second. */
void nearer_end_point(int32_t px, int32_t py, const VrRecord* record, int32_t* x, int32_t* y);

double dist2_to_nearer_end(int32_t px, int32_t py, const VrRecord* record);

/* To the first end point when the junction is the record's start junction, else the second. */
double dist2_to_end_at_junction(int32_t px, int32_t py, const VrRecord* record,
                                const VrRecord* junction);

/* 1 when p lies in the box of the two end points projected on the straight record's line. */
int32_t point_within_line(int32_t px, int32_t py, const VrRecord* record);

/* 1 when p lies in the angular sector of the arc, seen from its centre. */
int32_t point_within_arc(int32_t px, int32_t py, const VrRecord* record);

/* By kind: straight -> point_within_line, circle -> 1, arc -> point_within_arc, other -> 0. */
int32_t point_within_record(int32_t px, int32_t py, const VrRecord* record);

/* The foot on a straight record's line or the nearest point of a curved record's whole circle
 * (codes as there); 0 for any other kind, outputs untouched. */
int32_t nearest_point_on_record(int32_t px, int32_t py, const VrRecord* record, int32_t* x,
                                int32_t* y);

/* The same as a squared distance; the largest finite double for any other kind. */
double dist2_point_record(int32_t px, int32_t py, const VrRecord* record);

/* The intersection of two records near the junction j.  0: none.  One point: stored; 1 for
 * two straight records (even out of range), 2 when a curved record takes part (touching).  Two
 * points: the one nearer j for two circles, else chosen by the end of the reference record
 * (b when a is a circle, else a) that j stands at; ties go to the second point; 1. */
int32_t record_intersect_point(const VrRecord* j, const VrRecord* a, const VrRecord* b, int32_t* x,
                               int32_t* y);

/* a against the crossover's intvec, link1, link2 in turn: the first intersection that lies
 * within that record wins (its code, point and record); 0 when none does, outputs untouched. */
int32_t record_intersect_crossover(const VrRecord* j, const VrRecord* a, const VrRecord* crossover,
                                   int32_t* x, int32_t* y, VrRecord** record);

/* Two crossovers, pairs of their records in a fixed order; the first intersection that lies
 * within both records wins. */
int32_t crossover_intersect_crossover(const VrRecord* j, const VrRecord* cx, const VrRecord* cy,
                                      int32_t* x, int32_t* y, VrRecord** recordX,
                                      VrRecord** recordY);

/* 1 when the projection of an end point of one straight record on the other falls in the box of
 * the other's end points. */
int32_t lines_overlap(const VrRecord* a, const VrRecord* b);

/* n squared, n the point count of the record's accumulators (0 without them). */
double regres_count_squared(const VrRecord* record);

#endif
