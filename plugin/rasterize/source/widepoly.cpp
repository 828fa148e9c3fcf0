/*
 * widepoly.cpp - wide, tapered and bulged polyline segments.
 *
 * A tapered segment is a filled outline whose edges run from the start width to the end width;
 * its dashes are pieces of the same outline.  Between two tapered segments of one polyline two
 * wedge triangles close the corner, from the previous segment's end centre and end edges (kept
 * in pixels in the module state) to this segment's start edges.
 */
#include "rasterize/widepoly.h"

#include "bridge/bridge.h"
#include "geom.h"
#include "rasterize/linetype.h"
#include "rasterize/primitives.h"
#include "rasterize/rasterstate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// One tolerance serves for point distances, widths, bulges and angles.
constexpr double kTiny = 1e-8;
// Repetitions of a pattern beyond which the segment is drawn without it, as the plain dashes.
constexpr double kMaxRepetitions = 1e7;

GeoPoint plus(const GeoPoint& p, const GeoPoint& v) {
    return {p.x + v.x, p.y + v.y};
}
GeoPoint minus(const GeoPoint& p, const GeoPoint& v) {
    return {p.x - v.x, p.y - v.y};
}
GeoPoint polar(double r, double a) {
    GeoPoint v;
    geoPolarOffset(r, a, &v);
    return v;
}
double distance(const GeoPoint& a, const GeoPoint& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}
// Left squared because the result is only compared with 1 pixel, whose square is also 1.
double squared(const GeoPoint& a, const GeoPoint& b) {
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}
bool isZero(double w) {
    return std::fabs(w) < kTiny;
}

// The arc of a bulged segment: counter-clockwise from its start angle to its end angle, from
// the start point for a positive bulge, from the end point for a negative one.
ArcRecord bulgeArc(const GeoPoint& start, const GeoPoint& end, double bulge) {
    // The bulge is the tangent of a quarter of the arc's angle, so beta is that quarter and r is
    // h(1 + g²)/(4g). From (0,0) to (2,0) with bulge 1, h is 2, r is 1, beta is 45 degrees, and
    // the centre comes out at (1,0). The bulge must not be zero, as r divides by it;
    // RasterizeWideSegment sends near-zero bulges down the straight path.
    const double h = distance(start, end);
    const double phi = geoVectorAngle(&start, &end);
    const double g = std::fabs(bulge);
    const double r = h / (4 * g) + g * h / 4;
    const double beta = std::atan(g);
    ArcRecord arc{};
    double a;
    GeoPoint centre;
    if (bulge >= 0) {
        a = geoNormalizeAngle(phi - kPi / 2 - 2 * beta);
        centre = minus(start, polar(r, a));
    } else {
        // For a negative bulge the arc is described from the end point backwards, which keeps it
        // counter-clockwise.
        a = geoNormalizeAngle(phi + kPi / 2 - 2 * beta);
        centre = minus(end, polar(r, a));
    }
    arc.xcenter = centre.x, arc.ycenter = centre.y;
    arc.radius = arc.radius2 = r;
    arc.stangle = a;
    arc.endangle = geoNormalizeAngle(a + 4 * beta);
    return arc;
}

} // namespace

// No chain means a scale of 1. Magnitudes are compared, so a mirroring scale of -3 counts as 3.
double MaxChainScale(const XformChain* chain) {
    if (!chain) return 1;
    double sx, sy;
    XformScales(&sx, &sy, chain);
    return std::max(std::fabs(sx), std::fabs(sy));
}

// Cuts one edge of the taper with a line through the point along the normal, and doubles the
// distance because the edge lies half a width from the centre line. With an edge from (0,2) to
// (10,0), the point (5,0) meets it at (5,1) and the width is 2. Lines that do not meet give 0.
double WidthAtTaperPoint(const GeoPoint* point, const GeoPoint edge[2], const GeoPoint* normal) {
    const GeoLine across{point->x, point->y, point->x + normal->x, point->y + normal->y};
    const GeoLine side{edge[0].x, edge[0].y, edge[1].x, edge[1].y};
    GeoPoint at;
    if (!geoLineIntersect(&across, &side, &at)) return 0;
    return 2 * distance(*point, at);
}

int WideSegmentOutline(const GeoPoint* start, const GeoPoint* end, double startWidth,
                       double endWidth, double normal, int joint, double* previousEndWidth) {
    // The joint state outlives the call: each outline reads the end its predecessor left and then
    // stores its own, so segments must arrive in drawing order.
    WideJointState& state = rasterize().joint;
    const bool coincide =
        std::fabs(start->x - end->x) < kTiny && std::fabs(start->y - end->y) < kTiny;
    const GeoPoint halfStart = polar(startWidth / 2, normal), halfEnd = polar(endWidth / 2, normal);
    // Edge points in pixels: [0] minus and [1] plus the half width.
    const GeoPoint startEdge[2] = {WorldToPixel(minus(*start, halfStart)),
                                   WorldToPixel(plus(*start, halfStart))};
    const GeoPoint endEdge[2] = {WorldToPixel(minus(*end, halfEnd)),
                                 WorldToPixel(plus(*end, halfEnd))};
    GeoPoint v[5];
    int32_t n = 0;
    // A zero width shrinks that end to its centre point, making a triangle. Otherwise the corners
    // run start plus, start minus, end minus, end plus, so that the outline does not cross itself.
    if (isZero(startWidth)) {
        v[n++] = WorldToPixel(*start);
    } else {
        v[n++] = startEdge[1];
        v[n++] = startEdge[0];
    }
    if (isZero(endWidth)) {
        v[n++] = WorldToPixel(*end);
    } else {
        v[n++] = endEdge[0];
        v[n++] = endEdge[1];
    }
    // The first point is repeated to close the outline; four corners and this one fill the array
    // exactly.
    v[n++] = v[0];

    // Wedges need an end left by the previous segment and a real width on both sides of the
    // corner. They must be filled before the state is overwritten below.
    if (joint && state.valid && !isZero(startWidth) && !isZero(*previousEndWidth)) {
        for (int side = 0; side < 2; ++side) {
            GeoPoint wedge[4] = {state.endCentre, state.endEdge[side], startEdge[side],
                                 state.endCentre};
            if (FillPolygonPixels(wedge, 4, 1, 1) != 0) return 2;
        }
    }
    *previousEndWidth = endWidth;
    const GeoPoint startCentre = WorldToPixel(*start), endCentre = WorldToPixel(*end);
    // An end of zero width has no edges to join, so it switches off the wedges of the next
    // segment.
    state.valid = !isZero(endWidth);
    if (state.valid) {
        state.endCentre = endCentre;
        state.endEdge[0] = endEdge[0];
        state.endEdge[1] = endEdge[1];
    }

    // These are squared pixel widths, with a zero width set to exactly 0.
    const double startEdge2 = isZero(startWidth) ? 0 : squared(startEdge[0], startEdge[1]);
    const double endEdge2 = isZero(endWidth) ? 0 : squared(endEdge[0], endEdge[1]);
    // Thin means less than one pixel at both ends. Widths of 0.6 and 0.8 pixels give 0.36 and 0.64
    // and are drawn as a one-pixel line; 0.6 and 3 are filled. With a zero start the end alone
    // decides.
    const bool thin = isZero(startWidth) ? endEdge2 < 1
                                         : startEdge2 < 1 && (!(endEdge2 >= 1) || isZero(endWidth));
    if (thin) return RasterizeLine(&startCentre, &endCentre, 1, nullptr, 1) == 0 ? 0 : 2;
    return FillPolygonPixels(v, n, coincide ? 0 : 1, 1) == 0 ? 0 : 2;
}

int RasterizeTaperedSegment(const GeoPoint* start, const GeoPoint* end, double startWidth,
                            double endWidth, int joint, const DashPattern* pattern,
                            const XformChain* chain, double* previousEndWidth) {
    // The width is measured at right angles to the segment, a quarter turn from its direction,
    // before the transform.
    const double d = geoNormalizeAngle(geoVectorAngle(start, end) + kPi / 2);
    GeoPoint s0 = *start, side = plus(*start, polar(startWidth / 2, d));
    // The centre and a point half a width to its side are both transformed, and the width and its
    // direction are measured again from the results, so scaling and rotation by the chain are
    // included.
    XformPoint(&s0, chain);
    XformPoint(&side, chain);
    double e = geoNormalizeAngle(geoVectorAngle(&s0, &side));
    double w0 = 2 * distance(s0, side);
    GeoPoint e0 = *end, endSide = plus(*end, polar(endWidth / 2, d));
    XformPoint(&e0, chain);
    XformPoint(&endSide, chain);
    // With a zero start width the two points coincide and give no direction, so an angle near zero
    // is taken again from the end. The widths differ here, so at most one of them is zero.
    if (std::fabs(e) < kTiny) e = geoNormalizeAngle(geoVectorAngle(&e0, &endSide));
    double w1 = 2 * distance(e0, endSide);
    GeoPoint cur = s0;
    if (pattern && pattern->count > 0 && pattern->elements && pattern->length > DASH_MIN_LENGTH) {
        // One edge of the whole taper in transformed coordinates; every dash reads its widths from
        // it, so the pieces stay on the same outline.
        const GeoPoint edge[2] = {plus(s0, polar(w0 / 2, e)), plus(e0, polar(w1 / 2, e))};
        const GeoPoint across = polar(1, e);
        const double* el = pattern->elements;
        const int32_t count = pattern->count;
        const GeoPoint dv{e0.x - s0.x, e0.y - s0.y};
        const double length = std::hypot(dv.x, dv.y);
        const double reps = length / pattern->length;
        // Only whole repetitions are used. A segment shorter than the pattern, or one with too
        // many repetitions, gets 0 and is drawn solid. This also keeps a zero length away from the
        // divisions below.
        const int32_t n = reps < kMaxRepetitions ? static_cast<int32_t>(reps) : 0;
        if (n > 0) {
            // Steps are fractions of the segment. The first dash takes half of its own length plus
            // half of the remainder, so both ends look alike. For length 10 and a pattern of dash
            // 3, gap 1, n is 2, the remainder is 2 and t is 0.25: dashes run 0 to 2.5 and 3.5 to
            // 6.5, and the final call draws 7.5 to 10.
            double t = (std::fabs(el[0]) + (length - n * pattern->length)) / (2 * length);
            for (int32_t r = 0; r < n; ++r) {
                for (int32_t k = 0; k < count; ++k) {
                    const GeoPoint next{cur.x + dv.x * t, cur.y + dv.y * t};
                    // A negative element is a gap and only moves on; zero is a dot that starts and
                    // ends at the current point.
                    if (el[k] >= 0) {
                        const GeoPoint& to = el[k] == 0 ? cur : next;
                        if (WideSegmentOutline(&cur, &to, WidthAtTaperPoint(&cur, edge, &across),
                                               WidthAtTaperPoint(&to, edge, &across), e, 0,
                                               previousEndWidth) != 0)
                            return 2;
                    }
                    cur = next;
                    // The next element sets the next step, wrapping to the first at the end of a
                    // repetition, which from then on has its full length.
                    t = std::fabs(el[(k + 1) % count]) / length;
                }
            }
            // A pattern that begins with a dot also ends with one, placed at the segment's end.
            if (el[0] == 0) cur = e0;
            w0 = WidthAtTaperPoint(&cur, edge, &across);
            w1 = WidthAtTaperPoint(&e0, edge, &across);
            // A dashed segment is not joined to the one before it, but its last piece ends at the
            // segment's end and leaves the joint state for the next.
            joint = 0;
        }
    }
    // Draws the whole segment when no dashes were made, otherwise the last piece.
    return WideSegmentOutline(&cur, &e0, w0, w1, e, joint, previousEndWidth);
}

int RasterizeWideArc(const ArcRecord* arc, const DashPattern* pattern, double startWidth,
                     double /*endWidth*/, const XformChain* chain) {
    const GeoPoint centre{arc->xcenter, arc->ycenter};
    // Two points half the start width apart on the start radius go through the chain, so the pixel
    // width includes its scale. The arc itself is passed on untransformed, together with the
    // chain.
    GeoPoint inner = plus(centre, polar(arc->radius, arc->stangle));
    GeoPoint outer = plus(centre, polar(arc->radius + startWidth / 2, arc->stangle));
    XformPoint(&inner, chain);
    XformPoint(&outer, chain);
    const double width = DrawingToPixelLength(2 * distance(inner, outer));
    return RasterizeDashedArc(arc, pattern, width, chain);
}

int RasterizeWideSegment(PolylineSegment* seg) {
    // A value that is not a number, or infinite, has no outline to fill: the segment fails
    // before anything reaches the engine.
    const double values[] = {seg->start.x,    seg->start.y,  seg->end.x, seg->end.y,
                             seg->startWidth, seg->endWidth, seg->bulge};
    for (double v : values)
        if (!std::isfinite(v)) return 2;
    // PolylineFeed::close later reads these two values as the target of its closing segment, which
    // is no longer first and so leaves them alone.
    if (seg->first && seg->closed) {
        seg->firstPoint = seg->start;
        seg->firstStartWidth = seg->startWidth;
    }
    const double sw = seg->startWidth, ew = seg->endWidth;
    // The larger width, scaled by the chain, sets the stroke in pixels; when both are zero the pen
    // width applies without scaling.
    const double c = sw != 0 || ew != 0
                         ? DrawingToPixelLength(std::max(sw, ew)) * MaxChainScale(seg->chain)
                         : seg->pixelWidth;
    int result;
    bool tapered = false;
    if (std::fabs(seg->bulge) < kTiny) {
        // Unequal widths take the outline path with dashes from the pattern. Equal widths use the
        // linetype record if there is one, and the pattern otherwise.
        if (sw != ew) {
            tapered = true;
            result = RasterizeTaperedSegment(&seg->start, &seg->end, sw, ew, !seg->first,
                                             &seg->pattern, seg->chain, &seg->previousEndWidth);
        } else if (seg->linetype) {
            result = RasterizeLinetypeSegment(seg->linetype, &seg->start, &seg->end, c,
                                              seg->linetypeScale, seg->chain);
        } else {
            result = RasterizeDashedSegment(&seg->pattern, seg->start, seg->end, c, seg->chain);
        }
    } else {
        seg->arc = bulgeArc(seg->start, seg->end, seg->bulge);
        if (!std::isfinite(seg->arc.radius)) return 2; // a bulge too large for its chord
        result = sw != ew ? RasterizeWideArc(&seg->arc, &seg->pattern, sw, ew, seg->chain)
                          : RasterizeDashedArc(&seg->arc, &seg->pattern, c, seg->chain);
    }
    // Only a tapered segment leaves an end that the next one may join with wedges.
    if (!tapered) rasterize().joint.valid = false;
    // From here on a following tapered segment may ask for a joint.
    seg->first = 0;
    seg->previousEndWidth = ew;
    return result == 0 ? 0 : 2;
}
