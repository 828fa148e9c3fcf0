/*
 * xform.cpp - placement transform chains: XformPoint, XformScales, XformAngle, XformArc,
 * XformCircle.
 *
 * Elements apply innermost first: base point off, scale, rotate (skipped below 1e-8 radians,
 * so an unrotated block keeps exact coordinates), offset on.  A circle stays a circle only when
 * the chain's total scales agree in magnitude; a negative scale mirrors, which turns the
 * sweep of an arc around.
 */
#include "rasterize/xform.h"

#include "geom.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kRotationEpsilon = 1e-8;

/* Within the limit; NaN is not. */
bool xfInRange(double v) {
    return v <= XFORM_LIMIT;
}

bool xfUniform(double sx, double sy) {
    return std::fabs(std::fabs(sx) - std::fabs(sy)) < GEO_TOLERANCE;
}

/* Centre and radius through the chain; the record's radius becomes the mapped one.  0 when
 * either leaves the range, else 1 (circular) or 2 (elliptical, radius2 and rotation set). */
int xfCentreAndRadii(ArcRecord* arc, const XformChain* chain, double sx, double sy) {
    GeoPoint c{arc->xcenter, arc->ycenter};
    bool inRange = XformPoint(&c, chain);
    arc->xcenter = c.x;
    arc->ycenter = c.y;
    if (!inRange) return XFORM_OUT_OF_RANGE;
    double r = std::fabs(sx * arc->radius);
    if (!xfInRange(r)) return XFORM_OUT_OF_RANGE;
    int result = XFORM_CIRCULAR;
    if (!xfUniform(sx, sy)) {
        double r2 = sy * arc->radius;
        if (!xfInRange(r2)) return XFORM_OUT_OF_RANGE;
        arc->radius2 = r2;
        double rotation = 0;
        XformAngle(&rotation, chain);
        arc->rotation = rotation;
        result = XFORM_ELLIPTICAL;
    }
    arc->radius = r;
    return result;
}

} // namespace

bool XformPoint(GeoPoint* p, const XformChain* chain) {
    if (!chain) return true;
    double x = p->x, y = p->y;
    for (const XformChain* e = chain; e; e = e->next) {
        x = (x - e->bx) * e->sx;
        y = (y - e->by) * e->sy;
        if (std::fabs(e->angle) >= kRotationEpsilon) {
            double c = std::cos(e->angle), s = std::sin(e->angle);
            double rx = x * c - y * s;
            y = x * s + y * c;
            x = rx;
        }
        x += e->dx;
        y += e->dy;
    }
    p->x = x;
    p->y = y;
    return xfInRange(x) && xfInRange(y);
}

void XformScales(double* sx, double* sy, const XformChain* chain) {
    double x = 1, y = 1;
    for (const XformChain* e = chain; e; e = e->next) {
        x *= e->sx;
        y *= e->sy;
    }
    *sx = x;
    *sy = y;
}

double XformAngle(double* angle, const XformChain* chain) {
    double a = *angle;
    for (const XformChain* e = chain; e; e = e->next)
        a += e->sx < 0 ? -e->angle : e->angle;
    *angle = a;
    return geoNormalizeAngle(a);
}

int XformArc(ArcRecord* arc, const XformChain* chain) {
    if (!chain) return XFORM_CIRCULAR;
    XformAngle(&arc->stangle, chain);
    XformAngle(&arc->endangle, chain);
    double sx, sy;
    XformScales(&sx, &sy, chain);
    int result = xfCentreAndRadii(arc, chain, sx, sy);
    if (result == XFORM_OUT_OF_RANGE) return result;
    if (result == XFORM_CIRCULAR) {
        // A mirror runs the sweep the other way: its ends change places.
        double st = arc->stangle, end = arc->endangle;
        if (sy < 0) st = -arc->endangle, end = -arc->stangle;
        if (sx < 0) {
            double s2 = std::numbers::pi - end;
            end = std::numbers::pi - st;
            st = s2;
        }
        arc->stangle = st;
        arc->endangle = end;
    }
    arc->stangle = geoNormalizeAngle(arc->stangle);
    arc->endangle = geoNormalizeAngle(arc->endangle);
    return result;
}

int XformCircle(ArcRecord* arc, const XformChain* chain) {
    if (!chain) return XFORM_CIRCULAR;
    double sx, sy;
    XformScales(&sx, &sy, chain);
    return xfCentreAndRadii(arc, chain, sx, sy);
}
