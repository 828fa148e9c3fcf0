/*
 * xform.h - placement transform chains: how the contents of block references (and tolerance
 * frames) reach the coordinates of the drawing.
 *
 * Each block reference the walker enters is described by one XformChain element; nested
 * references link their elements innermost first, and a null chain is the identity.  Every
 * primitive maps its geometry through the chain before it converts drawing units into pixels.
 * A point is moved to the element's base point, scaled, rotated and offset, element by element.
 * Coordinates and radii above XFORM_LIMIT after the whole chain make the mapping fail; there is
 * no lower limit.
 */
#ifndef ZELRAST_RASTERIZE_XFORM_H
#define ZELRAST_RASTERIZE_XFORM_H

#include "georecords.h"

/* One placement; the chain is this element and those reached through next. */
struct XformChain {
    double sx, sy;          // scales
    double angle;           // rotation, radians
    double dx, dy;          // offset, added last
    double bx, by;          // base point, subtracted first
    const XformChain* next; // the enclosing placement, or null
};

/*
 * The arc and circle record of the primitives.  A circle reads the centre and radius only; an
 * arc runs counter-clockwise from stangle to endangle.  radius2 and rotation describe the
 * ellipse an arc or circle becomes under unequal scales.
 */
struct ArcRecord {
    double xcenter, ycenter;
    double radius, radius2;
    double stangle, endangle;
    double rotation;
};

constexpr double XFORM_LIMIT = 65535.0;

/* What XformArc and XformCircle make of a curve. */
enum XformCurveResult { XFORM_OUT_OF_RANGE = 0, XFORM_CIRCULAR = 1, XFORM_ELLIPTICAL = 2 };

/* Maps the point through the chain in place.  False when the result lies above XFORM_LIMIT in
 * x or y (or is not a number); the point keeps its mapped value either way. */
bool XformPoint(GeoPoint* p, const XformChain* chain);
/* Products of the chain's scales; 1 and 1 for a null chain. */
void XformScales(double* sx, double* sy, const XformChain* chain);
/* Adds each element's rotation to the angle (subtracts it under a negative x scale), stores
 * the sum and answers it brought into [0, 2 pi). */
double XformAngle(double* angle, const XformChain* chain);
/* Maps an arc in place: centre, radius and angles (mirrors reverse the sweep).  Under unequal
 * scales the record becomes an ellipse: radius2 and rotation are set, XFORM_ELLIPTICAL. */
int XformArc(ArcRecord* arc, const XformChain* chain);
/* The same for a circle (the angles are not read). */
int XformCircle(ArcRecord* arc, const XformChain* chain);

#endif
