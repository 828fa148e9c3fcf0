/*
 * facets.cpp - curves to polylines, entity lists and extents by entity type.
 *
 *   geoArcToPolyline, geoCircleToPolyline, geoEllipseArcToPolyline,
 *   geoEllipseArcToPolylineByEnds, geoEllipseToPolyline, geoAllocEntityData, geoFreeEntityData,
 *   geoNewEntityNode, geoFreeEntityList, geoAppendEntity, geoEntityExtents, geoLineExtents,
 *   geoCircleExtents, geoArcExtents
 *
 * Faceting steps round the curve by turning a vector through a fixed angle (one sine and one
 * cosine per curve, not per vertex), into a vertex array the caller owns; the vertices are
 * n + 1 chord ends with the outline of a closed curve closed by repeating its first vertex, and
 * the polyline's closed flag is left 0.  Chord error: n equal steps over a sweep s keep every
 * chord within r (1 - cos(s / 2n)) of the circle.
 *
 * Entity data blocks are sized by type so that a node can later hold the larger record of its
 * family (a circle node an ellipse, an arc node an elliptical arc).  Memory comes from the
 * process heap of the heap layer; a list owns its nodes and their data.
 */
#include "geom.h"
#include "heap/privheap.h"

#include <cmath>

/* Turns v by the angle whose cosine and sine are c and s. */
static void geoTurn(GeoPoint* v, double c, double s) {
    double x = v->x * c - v->y * s;
    v->y = v->x * s + v->y * c;
    v->x = x;
}

/* Counter-clockwise sweep from st to en; a negative difference wraps once. */
static double geoSweep(double st, double en) {
    double sweep = en - st;
    return sweep < 0.0 ? sweep + GEO_TWO_PI : sweep;
}

static void geoFinishPolyline(GeoPolyline* pl, int vertcnt) {
    pl->vertcnt = vertcnt;
    pl->closed = 0;
    geoPolylineExtents(pl, &pl->extents);
}

/* n chords from stangle to endangle; the last vertex is the exact end point.  A zero sweep
 * puts every vertex on the start point. */
int geoArcToPolyline(const GeoArc* arc, int n, GeoPolyline* pl) {
    if (n < 1) return 0;
    double step = geoSweep(arc->stangle, arc->endangle) / n;
    double c = std::cos(step), s = std::sin(step);
    GeoPoint v;
    geoPolarOffset(arc->radius, arc->stangle, &v);
    for (int k = 0; k < n; k++) {
        pl->vertlst[k] = {arc->xcenter + v.x, arc->ycenter + v.y};
        geoTurn(&v, c, s);
    }
    geoPointAtAngle(arc, arc->radius, arc->endangle, &pl->vertlst[n]);
    geoFinishPolyline(pl, n + 1);
    return 1;
}

/* n chords from angle 0 round the circle; the last vertex repeats the first. */
int geoCircleToPolyline(const GeoCircle* circle, int n, GeoPolyline* pl) {
    if (n < 1) return 0;
    double step = GEO_TWO_PI / n;
    double c = std::cos(step), s = std::sin(step);
    GeoPoint v = {circle->radius, 0.0};
    for (int k = 0; k < n; k++) {
        pl->vertlst[k] = {circle->xcenter + v.x, circle->ycenter + v.y};
        geoTurn(&v, c, s);
    }
    pl->vertlst[n] = {circle->xcenter + circle->radius, circle->ycenter};
    geoFinishPolyline(pl, n + 1);
    return 1;
}

/* P(u) from the cosine and sine of the parameter. */
static GeoPoint geoEllipsePoint(const GeoEllipse* e, double cu, double su, double cr, double sr) {
    double x = e->xradius * cu, y = e->yradius * su;
    return {e->xcenter + x * cr - y * sr, e->ycenter + x * sr + y * cr};
}

/* n chords over the parametric sweep, sine and cosine evaluated at every vertex; the last
 * vertex is P at the accumulated parameter, not a copy of endpoint. */
int geoEllipseArcToPolyline(const GeoEllipse* e, int n, GeoPolyline* pl) {
    if (n < 1) return 0;
    double step = geoSweep(e->stangle, e->endangle) / n;
    double cr = std::cos(e->rotation), sr = std::sin(e->rotation);
    double u = e->stangle;
    for (int k = 0; k <= n; k++) {
        pl->vertlst[k] = geoEllipsePoint(e, std::cos(u), std::sin(u), cr, sr);
        u += step;
    }
    geoFinishPolyline(pl, n + 1);
    return 1;
}

/* n chords between the stored end points stpoint and endpoint, the inner vertices at equal
 * parameter steps; with n = 1 the two end points alone. */
int geoEllipseArcToPolylineByEnds(const GeoEllipse* e, int n, GeoPolyline* pl) {
    if (n < 1) return 0;
    if (n < 2) {
        pl->vertlst[0] = e->stpoint;
        pl->vertlst[1] = e->endpoint;
        geoFinishPolyline(pl, 2);
        return 1;
    }
    double step = geoSweep(e->stangle, e->endangle) / n;
    double cr = std::cos(e->rotation), sr = std::sin(e->rotation);
    double cs = std::cos(step), ss = std::sin(step);
    GeoPoint t = {std::cos(e->stangle), std::sin(e->stangle)};
    pl->vertlst[0] = e->stpoint;
    for (int k = 1; k < n; k++) {
        geoTurn(&t, cs, ss);
        pl->vertlst[k] = geoEllipsePoint(e, t.x, t.y, cr, sr);
    }
    pl->vertlst[n] = e->endpoint;
    geoFinishPolyline(pl, n + 1);
    return 1;
}

/* n chords round the whole ellipse from parameter 0; the last vertex repeats the first. */
int geoEllipseToPolyline(const GeoEllipse* e, int n, GeoPolyline* pl) {
    if (n < 1) return 0;
    double step = GEO_TWO_PI / n;
    double cr = std::cos(e->rotation), sr = std::sin(e->rotation);
    double cs = std::cos(step), ss = std::sin(step);
    GeoPoint t = {1.0, 0.0};
    for (int k = 0; k < n; k++) {
        pl->vertlst[k] = geoEllipsePoint(e, t.x, t.y, cr, sr);
        geoTurn(&t, cs, ss);
    }
    pl->vertlst[n] = pl->vertlst[0];
    geoFinishPolyline(pl, n + 1);
    return 1;
}

/* Bytes of the data block of an entity type; 0 for a type outside the table. */
static size_t geoEntityDataSize(int type) {
    switch (type) {
    case GEO_ENT_LINE:
        return 32;
    case GEO_ENT_CIRCLE:
    case GEO_ENT_CIRCLE2:
    case GEO_ENT_ELLIPSE:
    case GEO_ENT_ELLIPSE2:
        return 72;
    case GEO_ENT_ARC:
    case GEO_ENT_ELLIPSE_ARC:
    case GEO_ENT_OPAQUE:
    case GEO_ENT_OPAQUE2:
        return 120;
    case GEO_ENT_POLYLINE:
    case GEO_ENT_POLYLINE2:
        return 48;
    case GEO_ENT_OPAQUE_SMALL:
        return 80;
    default:
        return 0;
    }
}

static_assert(sizeof(GeoEllipse) == 120 && offsetof(GeoEllipse, stangle) == 72);
static_assert(sizeof(GeoLine) == 32 && sizeof(GeoPolyline) == 48);

/* A zeroed data block of the type's size (caller frees with geoFreeEntityData); null for an
 * unknown type or when memory is exhausted. */
void* geoAllocEntityData(int type) {
    size_t n = geoEntityDataSize(type);
    return n ? memCalloc(n) : nullptr;
}

void geoFreeEntityData(void* ignored, void* data) {
    (void)ignored;
    memFree(data);
}

/* A node with a fresh data block and no successor; null, with nothing left allocated, for an
 * unknown type or when an allocation fails. */
GeoEntityNode* geoNewEntityNode(int type) {
    void* data = geoAllocEntityData(type);
    if (!data) return nullptr;
    GeoEntityNode* node = static_cast<GeoEntityNode*>(memAlloc(sizeof(GeoEntityNode)));
    if (!node) {
        memFree(data);
        return nullptr;
    }
    node->type = type;
    node->data = data;
    node->next = nullptr;
    return node;
}

/* Frees the chain from node on, each node with its data; null does nothing.  Iterative, so a
 * long chain cannot exhaust the stack. */
void geoFreeEntityList(GeoEntityNode* node) {
    while (node) {
        GeoEntityNode* next = node->next;
        geoFreeEntityData(nullptr, node->data);
        memFree(node);
        node = next;
    }
}

GeoEntityNode* geoAppendEntity(GeoEntityList** list, int type) {
    GeoEntityNode* node = geoNewEntityNode(type);
    if (!node) return nullptr;
    if (!*list) {
        GeoEntityList* head = static_cast<GeoEntityList*>(memAlloc(sizeof(GeoEntityList)));
        if (!head) {
            geoFreeEntityList(node);
            return nullptr;
        }
        *head = {1, node, node};
        *list = head;
        return node;
    }
    (*list)->last->next = node;
    (*list)->last = node;
    (*list)->count++;
    return node;
}

/* x and y each ordered, the second value taken as the larger unless clearly greater. */
void geoLineExtents(const GeoLine* l, GeoExtents* out) {
    bool xUp = geoClearlyGreater(l->x2, l->x1), yUp = geoClearlyGreater(l->y2, l->y1);
    out->xmin = xUp ? l->x1 : l->x2;
    out->xmax = xUp ? l->x2 : l->x1;
    out->ymin = yUp ? l->y1 : l->y2;
    out->ymax = yUp ? l->y2 : l->y1;
}

void geoCircleExtents(const GeoCircle* c, GeoExtents* out) {
    *out = {c->xcenter - c->radius, c->ycenter - c->radius, c->xcenter + c->radius,
            c->ycenter + c->radius};
}

/* Axis points the arc passes plus its end points; out unchanged for stangle = endangle. */
void geoArcExtents(const GeoArc* arc, GeoExtents* out) {
    if (geoEquals(arc->stangle, arc->endangle)) return;
    geoResetExtents(out);
    double lo = arc->stangle, hi = arc->endangle, r = arc->radius;
    if (geoAngleInRange(lo, hi, 0.0)) out->xmax = arc->xcenter + r;
    if (geoAngleInRange(lo, hi, GEO_HALF_PI)) out->ymax = arc->ycenter + r;
    if (geoAngleInRange(lo, hi, GEO_PI)) out->xmin = arc->xcenter - r;
    if (geoAngleInRange(lo, hi, GEO_THREE_HALF_PI)) out->ymin = arc->ycenter - r;
    GeoPoint s, e;
    geoArcEndPoints(arc, &s, &e);
    geoExtendExtents(&s, out);
    geoExtendExtents(&e, out);
}

/* Extents of an entity's data record by type; out unchanged for a type outside the table. */
void geoEntityExtents(int type, const void* data, GeoExtents* out) {
    switch (type) {
    case GEO_ENT_LINE:
        geoLineExtents(static_cast<const GeoLine*>(data), out);
        break;
    case GEO_ENT_CIRCLE:
    case GEO_ENT_CIRCLE2:
        geoCircleExtents(static_cast<const GeoCircle*>(data), out);
        break;
    case GEO_ENT_ARC:
        geoArcExtents(static_cast<const GeoArc*>(data), out);
        break;
    case GEO_ENT_ELLIPSE:
    case GEO_ENT_ELLIPSE2:
        geoEllipseExtents(static_cast<const GeoEllipse*>(data), out);
        break;
    case GEO_ENT_ELLIPSE_ARC:
        geoEllipseArcExtents(static_cast<const GeoEllipse*>(data), out);
        break;
    case GEO_ENT_POLYLINE:
    case GEO_ENT_POLYLINE2:
        geoPolylineExtents(static_cast<const GeoPolyline*>(data), out);
        break;
    default:
        break;
    }
}
