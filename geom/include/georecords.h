/*
 * georecords.h - the plane-geometry records shared by every subsystem.
 *
 * The picture core draws GeoPolyline vertex lists, the edit engine embeds these records in its
 * handle records, the vectoriser and the CAD-to-raster conversion measure, facet and clip with
 * them.  Field order is binding: other records embed these and read a GeoArc as a GeoCircle and
 * a GeoEllipse by its centre, so nothing may be inserted or reordered.
 *
 * Units: coordinates in whatever plane unit the caller works in; angles in radians,
 * counter-clockwise from +x towards +y.  GEO_TOLERANCE is the one absolute tolerance used for
 * every comparison of the geometry library.
 */
#ifndef ZELRAST_GEOM_GEORECORDS_H
#define ZELRAST_GEOM_GEORECORDS_H

#include <cstddef>
#include <cstdint>

constexpr double GEO_TOLERANCE = 1e-8;

/* A point or a vector. */
struct GeoPoint {
    double x;
    double y;
};

/* Axis-parallel rectangle; empty is xmin = ymin = DBL_MAX, xmax = ymax = -DBL_MAX. */
struct GeoExtents {
    double xmin;
    double ymin;
    double xmax;
    double ymax;
};

/* Segment from (x1, y1) to (x2, y2); also read as two consecutive GeoPoints. */
struct GeoLine {
    double x1;
    double y1;
    double x2;
    double y2;
};

struct GeoCircle {
    double xcenter;
    double ycenter;
    double radius;
};

/* Counter-clockwise from stangle to endangle, both kept in [0, 2*pi); begins as a GeoCircle. */
struct GeoArc {
    double xcenter;
    double ycenter;
    double radius;
    double stangle;
    double endangle;
};

/*
 * Ellipse or elliptical arc.  xradius lies along `rotation`, yradius perpendicular to it.
 * A full ellipse uses the fields up to and including aux; an arc uses all of them.  aux is
 * carried with the record and never read or written by the geometry library.  stpoint and
 * endpoint hold the exact end points of an arc.
 */
struct GeoEllipse {
    double xcenter;
    double ycenter;
    double xradius;
    double yradius;
    double rotation;
    double aux[4];
    double stangle;
    double endangle;
    GeoPoint stpoint;
    GeoPoint endpoint;
};

/* Vertex list.  The vertex array belongs to whoever set vertlst; closed = 1 joins last to first. */
struct GeoPolyline {
    GeoExtents extents;
    int32_t vertcnt;
    int16_t closed;
    GeoPoint* vertlst;
};

/* Entity types of a GeoEntityNode; each pair is treated alike. */
enum GeoEntityType {
    GEO_ENT_LINE = 1,
    GEO_ENT_CIRCLE = 2,
    GEO_ENT_CIRCLE2 = 4,
    GEO_ENT_ARC = 8,
    GEO_ENT_ELLIPSE = 16,
    GEO_ENT_ELLIPSE2 = 32,
    GEO_ENT_ELLIPSE_ARC = 64,
    GEO_ENT_POLYLINE = 128,
    GEO_ENT_POLYLINE2 = 256,
    GEO_ENT_OPAQUE = 512,
    GEO_ENT_OPAQUE2 = 1024,
    GEO_ENT_OPAQUE_SMALL = 2048
};

/* One element of an entity list; owns its data block. */
struct GeoEntityNode {
    int32_t type;
    void* data;
    GeoEntityNode* next;
};

/* Header of an entity list; the chain from first through next owns its nodes. */
struct GeoEntityList {
    int32_t count;
    GeoEntityNode* first;
    GeoEntityNode* last;
};

static_assert(sizeof(GeoPoint) == 16 && sizeof(GeoLine) == 32 && sizeof(GeoCircle) == 24);
static_assert(sizeof(GeoArc) == 40 && sizeof(GeoEllipse) == 120 && sizeof(GeoPolyline) == 48);
static_assert(offsetof(GeoEllipse, stangle) == 72, "a full ellipse is the first 72 bytes");

/* Field accessors, the names the edit engine's records and its trace journal use. */
#define G_XPOINT(p) ((p)->x)
#define G_YPOINT(p) ((p)->y)
#define G_EXTENTS_XMIN(e) ((e)->xmin)
#define G_EXTENTS_YMIN(e) ((e)->ymin)
#define G_EXTENTS_XMAX(e) ((e)->xmax)
#define G_EXTENTS_YMAX(e) ((e)->ymax)
#define G_LINE_X1(l) ((l)->x1)
#define G_LINE_Y1(l) ((l)->y1)
#define G_LINE_X2(l) ((l)->x2)
#define G_LINE_Y2(l) ((l)->y2)
#define G_CIRC_XCENTER(c) ((c)->xcenter)
#define G_CIRC_YCENTER(c) ((c)->ycenter)
#define G_CIRC_RADIUS(c) ((c)->radius)
#define G_ARC_XCENTER(a) ((a)->xcenter)
#define G_ARC_YCENTER(a) ((a)->ycenter)
#define G_ARC_RADIUS(a) ((a)->radius)
#define G_ARC_STANGLE(a) ((a)->stangle)
#define G_ARC_ENDANGLE(a) ((a)->endangle)
#define G_PGON_VERTCNT(p) ((p)->vertcnt)
#define G_PGON_VERTLST(p) ((p)->vertlst)
#define G_PLINE_VERTCNT(p) ((p)->vertcnt)
#define G_PLINE_VERTLST(p) ((p)->vertlst)

#endif
