/*
 * vrlcread.h - the locational read: which records meet at a junction, and which have an end
 * point inside a search polygon; the search polygons; the polygon tests and the clipper.
 *
 * One read is open at a time, process-wide: Open_locational_read opens it (closing the one
 * before), Next_locational_entity gives its answers until null, Close_locational_read or the
 * next open closes it.  A junction read (polygon count 0) walks the junction's references; a
 * region read takes the candidates of the current quadtree (vrqtree.h) in the polygon's bounds
 * and keeps those with an end point inside the polygon.
 *
 * Every answer can be restricted to record types (the type filter: once an open switches it on
 * it stays on, with the mask Set_locational_types gives) and stamped: a stamped open starts a
 * new visit, and a record comes back at most once per visit (its marker holds the last visit
 * that met it).  Visits run 1..65535; the open after 65535 zeroes every marker of the current
 * database and starts again at 1.
 *
 * Polygons are arrays of VrPoint.  The search polygons all run one way: for a square
 * (x - d, y - d), (x - d, y + d), (x + d, y + d), (x + d, y - d), that is counter-clockwise on
 * the picture (rows downwards), orientation -1.  The read tests points with orientation -1, so
 * a polygon listed the other way round holds nothing (but its vertices).
 *
 * Every region open also records its polygon on the current object's first blob, as a polygon
 * attribute (VR_ATTR_POLYGON) at the head of the blob's attribute chain: blob merging and the
 * arrow heads read the class of a blob's first attribute.  Out of memory there is reported at
 * VR_LEVEL_FATAL with VR_ERR_MEMORY, "Open_locational_read() - out of memory", and leaves the
 * read closed.
 */
#ifndef ZELRAST_TRACELIB_VRLCREAD_H
#define ZELRAST_TRACELIB_VRLCREAD_H

#include <cstdint>

#include "vrqtree.h"
#include "vrstruct.h"

/* Reads a record's end points in pixels for a region read. */
typedef void (*VrEndPointReader)(const VrRecord* record, uint16_t* x1, uint16_t* y1, uint16_t* x2,
                                 uint16_t* y2);

constexpr int32_t VR_LOC_CLOSED = 0;
constexpr int32_t VR_LOC_REGION = 1;
constexpr int32_t VR_LOC_JUNCTION = 2;

constexpr int32_t VR_LOC_MAX_POINTS = 64;   /* points of a region polygon at most */
constexpr int32_t VR_LOC_SQUARE_POINTS = 4; /* the point and segment polygons */
constexpr int32_t VR_LOC_ARC_STEPS = 12;    /* steps of the arc band at most */
constexpr int32_t VR_LOC_ARC_POINTS = 2 * VR_LOC_ARC_STEPS + 2;
constexpr uint16_t VR_LOC_LAST_VISIT = 65535; /* the visit after it starts over at 1 */
constexpr int32_t VR_LOC_WINDOW_MAX = 65535;  /* the region read's clip window: 0..65535 */
constexpr VrPoint VR_LOC_END = {-1, -1};      /* ends a stored polygon: all 64 bits set */

/* Room a clipped polygon of n points may need, its end pair included: each of the window's four
 * sides adds at most half the points it is given. */
constexpr int32_t vrClipRoom(int32_t n) {
    return 6 * n + 8;
}

/* Clip_polygon_window's statuses. */
enum VrClipStatus : int32_t {
    VR_CLIP_INSIDE = 0,    /* the polygon lies in the window: copied */
    VR_CLIP_CUT = 1,       /* the polygon's part inside the window */
    VR_CLIP_SURROUNDS = 2, /* the polygon surrounds the window: its four corners */
    VR_CLIP_MISSES = 3,    /* nothing of the polygon is inside the window: empty */
};

/* The read's part of the library state (vrstate.h), laid out without padding. */
struct VrLocationalState {
    QuadTree* tree;             /* the current quadtree */
    VrRecord* junction;         /* junction read: the junction */
    QuadTreeResult* result;     /* region read: the candidates being read */
    const QuadTree* resultTree; /* the result's tree, compared without reading the result */
    VrEndPointReader reader;    /* region read: the end points of a candidate */
    VrPoint polygon[vrClipRoom(VR_LOC_MAX_POINTS)]; /* region read: ended by VR_LOC_END */
    int32_t count;                                  /* its points */
    int32_t xmin, ymin, xmax, ymax;                 /* its bounds */
    int32_t mode;     /* VR_LOC_CLOSED, VR_LOC_REGION or VR_LOC_JUNCTION */
    int32_t position; /* junction read: the next reference position */
    int32_t filterOn; /* stays on once an open switches it on */
    int32_t stampOn;  /* for the open read */
    int32_t clipXmin, clipYmin, clipXmax, clipYmax; /* the clipper's window; zero at load */
    uint16_t typeMask;
    uint16_t visit;      /* the current visit number */
    uint32_t generation; /* counts closes: a reader that ends or reopens the read is seen */
};

/* Opens a read and returns the visit number (a stamped open starts a new one; otherwise the
 * current one).  count 0: a junction read of junction.  Otherwise a region read of polygon
 * (count points, at most VR_LOC_MAX_POINTS; more is an internal error), which needs a current
 * quadtree (else an internal error); reader null takes vrRecordPixelEnds.  filterOn switches the
 * type filter on for good; stampOn stamps this read. */
int32_t Open_locational_read(VrRecord* junction, const VrPoint* polygon, int32_t count,
                             int32_t filterOn, int32_t stampOn, VrEndPointReader reader);

/* The next answer of the open read, or null (also when no read is open).  Junction read: the
 * references from the next position up to the first empty one that have the junction as their
 * start or end junction.  Region read: the candidates whose start point, or else end point,
 * lies within the bounds and in the polygon. */
VrRecord* Next_locational_entity(void);

/* Frees a region result and closes the read. */
void Close_locational_read(void);

/* The type filter's mask: bit t admits records of type t. */
void Set_locational_types(uint16_t mask);

/* Zeroes the marker of every record of every list of every object of the current database
 * (with the objects beside an isolated object); the visit number becomes 0.  Returns 0. */
int32_t Reset_visit_stamps(void);

/* The square around (x, y) with half-side d, four points. */
void Locational_point_polygon(int32_t x, int32_t y, VrPoint* polygon, int32_t* count, int32_t d);

/* The trapezoid beyond the start (atStart non-zero) or end point E of a straight record: from
 * 10 pixels behind E with half-width 10 to four fifths of length beyond E with half-width
 * length / 5, along the record's direction turned to point away from the other end.  Four
 * points; a record without end points is an internal error. */
void Locational_segment_polygon(const VrRecord* record, int32_t atStart, VrPoint* polygon,
                                int32_t* count, int32_t length);

/* The band along the continuation of an arc (counter-clockwise on the picture from its start to
 * its end) beyond its start or end: from 10 pixels behind the end, in 1 to 12 steps, widening
 * from min(R, 10) by 20 over the steps.  2k + 2 points (at most VR_LOC_ARC_POINTS); a record
 * without end points is an internal error, a radius below 1 counts as 1. */
void Locational_arc_polygon(const VrRecord* record, int32_t atStart, VrPoint* polygon,
                            int32_t* count, int32_t length);

/* The winding test of (x, y) against the polygon: 1 inside, 0 outside, -1 on a vertex or on an
 * edge that is not level or upright.  orientation -1 counts polygons that run counter-clockwise
 * on the picture, 1 the others, 0 takes Polygon_orientation. */
int32_t Point_in_polygon(int32_t x, int32_t y, const VrPoint* polygon, int32_t count,
                         int32_t orientation);

/* 1 or -1: the turn at the first of the leftmost vertices (-1 for the search polygons); 1 for
 * an empty polygon. */
int32_t Polygon_orientation(const VrPoint* polygon, int32_t count);

/* Clips the polygon to the clip window into out (room for vrClipRoom(count) points, ended by
 * VR_LOC_END) and its point count into *outCount.  The part inside keeps the polygon's
 * orientation; a polygon around the window gives the window's corners in the orientation given
 * (0: the polygon's own), starting at (xmin, ymin).  Returns a VrClipStatus. */
int32_t Clip_polygon_window(const VrPoint* polygon, int32_t count, int32_t orientation,
                            VrPoint* out, int32_t* outCount);

/* The clip window (corners in either order).  Every region open sets 0, 0, 65535, 65535. */
void Set_clip_window(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);

#endif
