/*
 * dashes.cpp - ChooseLinetypeName, LinetypeScaleVariable, DashPatternFromLinetype,
 * FreeDashPattern, RasterizeDashedSegment, RasterizeDashedArc, RasterizeDashedCircle,
 * RasterizeDashedEllipse, RasterizeDashedEllipseArc.
 *
 * The centred pattern: with n whole repetitions fitting the length L, the rest L - n p is
 * shared between the two ends, so the first element grows by half of it and a solid piece of
 * that length closes the segment; arcs do the same with angles.  Circles and ellipses instead
 * round the number of repetitions (up from 0.5161363 of a pattern) and stretch the pattern to
 * close the curve.  Faceting picks the angular step whose chord deviates one pixel from a
 * circle of radius r pixels, 2 acos((r - 1) / r).
 */
#include "rasterize/dashes.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "geom.h"
#include "heap/privheap.h"
#include "rasterize/primitives.h"
#include "rasterize/promptids.h"
#include "zcdb.h"
#include "zced.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// A circle's or ellipse's last part longer than this share of a pattern becomes one more
// repetition.
constexpr double kRoundUpShare = 0.5161363;
// Chords a faceted curve may have: a circle of 65535 units at 400 pixels a unit needs about
// 11,000; only a circle of some 10^9 pixels needs more, and deviates at most a pixel more.
constexpr double kMaxFacets = 1 << 16;
// Repetitions of a pattern along one line or curve beyond which it is drawn continuous: a line
// type of hostile lengths must not keep the host busy for hours.
constexpr double kMaxRepetitions = 1e7;

bool dsEmpty(const wchar_t* s) {
    return !s || !*s;
}

/* A pattern that is laid out at all: elements and a measurable length. */
bool dsUsable(const DashPattern* p) {
    return p && p->count > 0 && p->elements && p->length > DASH_MIN_LENGTH;
}

/* Pixels a drawing unit of the current image. */
double dsPixelsPerUnit() {
    const ImageRecord& r = *frame().curImage;
    return r.scale != 0 ? r.dpi / r.scale : r.dpi;
}

/* How much the chain can stretch a length at most: the product of each element's larger
 * scale magnitude.  (The larger of the total scales alone misses stretches that a turned
 * element hands from one axis to the other.) */
double dsChainScale(const XformChain* chain) {
    double s = 1;
    for (const XformChain* e = chain; e; e = e->next)
        s *= std::max(std::fabs(e->sx), std::fabs(e->sy));
    return s;
}

/* The step of one pixel's chord deviation on a circle of r pixels; not finite below half a
 * pixel. */
double dsOnePixelStep(double r) {
    double sgn = r >= 0 ? 1 : -1;
    return 2 * std::acos((r - sgn) / r);
}

/* A curve about (x, y) reaching at most r drawing units from it, mapped through the chain, that
 * cannot touch the image widened by the width: there is nothing to facet.  Faceting goes by
 * pixels, so a hostile radius would otherwise cost the cap's chords a curve, all clipped. */
bool dsOffImage(double x, double y, double r, const XformChain* chain, double width) {
    GeoPoint c{x, y};
    if (chain) XformPoint(&c, chain);
    c = WorldToPixel(c);
    const double reach = std::fabs(r) * dsChainScale(chain) * dsPixelsPerUnit() + width;
    const ImageRecord* image = frame().curImage;
    return c.x + reach < 0 || c.y + reach < 0 || c.x - reach > image->pixelWidth ||
           c.y - reach > image->pixelHeight;
}

/* Chords for a sweep at a step, capped. */
int dsFacetCount(double sweep, double step) {
    return (int)std::min(1 + sweep / step, kMaxFacets);
}

/* Whole repetitions of a pattern; 0 (continuous) beyond the cap or when not a number. */
int32_t dsRepetitions(double repetitions) {
    return repetitions < kMaxRepetitions ? (int32_t)repetitions : 0;
}

double dsSweep(double start, double end) {
    double sweep = end - start;
    return sweep < 0 ? sweep + kTwoPi : sweep;
}

/* Every chord of the polyline through RasterizeDashedSegment with the pattern. */
int dsChords(const GeoPolyline& pl, const DashPattern* pattern, double width,
             const XformChain* chain) {
    for (int32_t i = 1; i < pl.vertcnt; i++)
        if (RasterizeDashedSegment(pattern, pl.vertlst[i - 1], pl.vertlst[i], width, chain) != 0)
            return RASTERIZE_FAILED;
    return RASTERIZE_OK;
}

/* Vertex storage of n chords; null after engine message 1 when memory runs out. */
GeoPoint* dsFacetStorage(int n) {
    auto* v = static_cast<GeoPoint*>(memAlloc(((size_t)n + 1) * sizeof(GeoPoint)));
    if (!v) ReportRasterEditError(1);
    return v;
}

/* Facets an arc (full: a circle) into n chords in the entity's space, then dashes each. */
int dsFacetArc(const ArcRecord* arc, bool full, int n, const DashPattern* pattern, double width,
               const XformChain* chain) {
    GeoPoint* v = dsFacetStorage(n);
    if (!v) return RASTERIZE_FAILED;
    GeoPolyline pl{};
    pl.vertlst = v;
    int made;
    if (full) {
        GeoCircle c{arc->xcenter, arc->ycenter, arc->radius};
        made = geoCircleToPolyline(&c, n, &pl);
    } else {
        GeoArc a{arc->xcenter, arc->ycenter, arc->radius, arc->stangle, arc->endangle};
        made = geoArcToPolyline(&a, n, &pl);
    }
    int result = made ? dsChords(pl, pattern, width, chain) : RASTERIZE_FAILED;
    memFree(v);
    return result;
}

/* A dot of the width at the (mapped) centre of a curve without size. */
int dsCentreDot(double x, double y, double width) {
    GeoPoint c{x, y};
    return RasterizeLine(&c, &c, width, nullptr, 0) == 0 ? RASTERIZE_OK : RASTERIZE_FAILED;
}

} // namespace

const wchar_t* ChooseLinetypeName(const wchar_t* parent, const wchar_t* layer,
                                  const wchar_t* entity) {
    const wchar_t* byBlock = GetPrompt(kPromptLinetypeByBlock);
    const wchar_t* byLayer = GetPrompt(kPromptLinetypeByLayer);
    if (!dsEmpty(entity) && wcscasecmp(entity, byBlock) == 0) return parent ? parent : L"";
    if (!dsEmpty(entity) && wcscasecmp(entity, byLayer) != 0) return entity;
    return layer ? layer : L"";
}

double LinetypeScaleVariable() {
    resbuf rb{};
    if (zcedGetVar(GetPrompt(kPromptLinetypeScaleVariable), &rb) != RTNORM) return 1.0;
    if (rb.restype == RTREAL) return rb.resval.rreal;
    if (rb.restype == RTSTR) delete[] rb.resval.rstring;
    return 1.0;
}

void FreeDashPattern(DashPattern* pattern) {
    memFree(pattern->elements);
    *pattern = DashPattern{0, 0, nullptr};
}

int32_t DashPatternFromLinetype(const wchar_t* parent, const wchar_t* layer, const wchar_t* entity,
                                double scale, DashPattern* pattern) {
    *pattern = DashPattern{0, 0, nullptr};
    const wchar_t* name = ChooseLinetypeName(parent, layer, entity);
    if (dsEmpty(name)) return 0;
    double global = LinetypeScaleVariable();
    zds_name record;
    if (zcdbTblObjName(GetPrompt(kPromptLinetypeTable), name, record) != RTNORM) return 0;
    resbuf* list = zcdbEntGet(record);
    int32_t stored = 0;
    for (const resbuf* rb = list; rb; rb = rb->rbnext) {
        if (rb->restype == 40) {
            pattern->length = rb->resval.rreal * global * scale;
        } else if (rb->restype == 73 && !pattern->elements) {
            int32_t count = rb->resval.rint;
            if (count <= 0) continue;
            pattern->elements = static_cast<double*>(memCalloc((size_t)count * sizeof(double)));
            if (!pattern->elements) {
                zcutPrintf(L"\n");
                zcutPrintf(GetPrompt(kPromptNoMemoryFor), name);
                pattern->length = 0;
                zcutRelRb(list);
                return 0;
            }
            pattern->count = count;
        } else if (rb->restype == 49 && stored < pattern->count) {
            pattern->elements[stored++] = rb->resval.rreal * global * scale;
        }
    }
    zcutRelRb(list);
    return pattern->count;
}

int RasterizeDashedSegment(const DashPattern* pattern, GeoPoint* start, GeoPoint* end, double width,
                           const XformChain* chain) {
    XformPoint(start, chain);
    XformPoint(end, chain);
    const GeoPoint e = *end;
    if (width < 1) width = 1;
    GeoPoint cur = *start;
    if (dsUsable(pattern)) {
        const double* el = pattern->elements;
        const int32_t count = pattern->count;
        GeoPoint d{e.x - cur.x, e.y - cur.y};
        double length = std::hypot(d.x, d.y);
        double reps = length / pattern->length;
        int32_t n = dsRepetitions(reps);
        if (n > 0) {
            double t = (std::fabs(el[0]) + (length - n * pattern->length)) / (2 * length);
            for (int32_t r = 0; r < n; r++) {
                for (int32_t k = 0; k < count; k++) {
                    GeoPoint next{cur.x + d.x * t, cur.y + d.y * t};
                    if (el[k] >= 0 &&
                        RasterizeLine(&cur, el[k] == 0 ? &cur : &next, width, nullptr, 0) != 0)
                        return RASTERIZE_FAILED;
                    cur = next;
                    t = std::fabs(el[(k + 1) % count]) / length;
                }
            }
        }
        if (el[0] == 0) cur = e;
    }
    return RasterizeLine(&cur, &e, width, nullptr, 0) == 0 ? RASTERIZE_OK : RASTERIZE_FAILED;
}

int RasterizeDashedSegment(const DashPattern* pattern, GeoPoint start, GeoPoint end, double width,
                           const XformChain* chain) {
    return RasterizeDashedSegment(pattern, &start, &end, width, chain);
}

int RasterizeDashedArc(const ArcRecord* arc, const DashPattern* pattern, double width,
                       const XformChain* chain) {
    ArcRecord a = *arc;
    if (XformArc(&a, chain) == XFORM_ELLIPTICAL) {
        if (dsOffImage(arc->xcenter, arc->ycenter, arc->radius, chain, width)) return RASTERIZE_OK;
        double r = dsChainScale(chain) * arc->radius * dsPixelsPerUnit();
        double step = dsOnePixelStep(r);
        double sweep = dsSweep(arc->stangle, arc->endangle);
        int n = std::isfinite(step) && step > 0 ? dsFacetCount(sweep, step) : 2;
        return dsFacetArc(arc, false, n, pattern, width, chain);
    }
    if (dsUsable(pattern) && a.radius <= DASH_MIN_LENGTH)
        return dsCentreDot(a.xcenter, a.ycenter, width);
    const double end = a.endangle;
    if (dsUsable(pattern)) {
        const double* el = pattern->elements;
        const int32_t count = pattern->count;
        double sweep = dsSweep(a.stangle, a.endangle);
        double m = pattern->length / a.radius;
        double reps = sweep / m;
        int32_t n = dsRepetitions(reps);
        if (n > 0) {
            double step = std::fabs(el[0]) / (2 * a.radius) + (sweep - n * m) / 2;
            for (int32_t r = 0; r < n; r++) {
                for (int32_t k = 0; k < count; k++) {
                    a.endangle = a.stangle + step;
                    if (a.endangle > kTwoPi) a.endangle -= kTwoPi;
                    if (el[k] >= 0 && RasterizeArc(&a, width) != 0) return RASTERIZE_FAILED;
                    a.stangle = a.endangle;
                    step = std::fabs(el[(k + 1) % count]) / a.radius;
                }
            }
        }
        a.endangle = end;
        if (el[0] == 0) a.stangle = end;
    }
    return RasterizeArc(&a, width) == 0 ? RASTERIZE_OK : RASTERIZE_FAILED;
}

int RasterizeDashedCircle(const ArcRecord* circle, const DashPattern* pattern, double width,
                          const XformChain* chain) {
    ArcRecord c = *circle;
    if (XformCircle(&c, chain) == XFORM_ELLIPTICAL) {
        if (dsOffImage(circle->xcenter, circle->ycenter, circle->radius, chain, width))
            return RASTERIZE_OK;
        double r = dsChainScale(chain) * circle->radius * dsPixelsPerUnit();
        double step = dsOnePixelStep(r);
        int n = std::isfinite(step) && step > 0 ? dsFacetCount(kTwoPi, step) : 2;
        return dsFacetArc(circle, true, n, pattern, width, chain);
    }
    if (dsUsable(pattern)) {
        if (c.radius <= DASH_MIN_LENGTH) return dsCentreDot(c.xcenter, c.ycenter, width);
        double circumference = kTwoPi * c.radius;
        double reps = circumference / pattern->length;
        int32_t n = dsRepetitions(reps);
        if (n > 0) {
            if (circumference - n * pattern->length >= kRoundUpShare * pattern->length) n++;
            double stretch = circumference / (pattern->length * n);
            if (n == 1) {
                stretch /= 2;
                n = 2;
            }
            c.stangle = 0;
            for (int32_t r = 0; r < n; r++) {
                for (int32_t k = 0; k < pattern->count; k++) {
                    double el = pattern->elements[k];
                    c.endangle = c.stangle + std::fabs(el) / c.radius * stretch;
                    if (el >= 0 && RasterizeArc(&c, width) != 0) return RASTERIZE_FAILED;
                    c.stangle = c.endangle;
                }
            }
            return RASTERIZE_OK;
        }
    }
    return RasterizeCircle(&c, width) == 0 ? RASTERIZE_OK : RASTERIZE_FAILED;
}

int RasterizeDashedEllipse(const EllipseRecord* ellipse, const DashPattern* pattern, double width,
                           const XformChain* chain) {
    double total = 0;
    if (dsUsable(pattern))
        for (int32_t k = 0; k < pattern->count; k++)
            total += std::fabs(pattern->elements[k]);
    if (dsUsable(pattern) && total > DASH_MIN_LENGTH) {
        double perimeter = std::numbers::pi * (ellipse->major + ellipse->minor);
        double reps = perimeter / pattern->length;
        int32_t n = dsRepetitions(reps);
        if (n > 0) {
            if (perimeter - n * pattern->length >= kRoundUpShare * pattern->length) n++;
            double f = (ellipse->end - ellipse->start) / n;
            if (n == 1) {
                f /= 2;
                n = 2;
            }
            EllipseRecord piece = *ellipse;
            piece.start = 0;
            for (int32_t r = 0; r < n; r++) {
                for (int32_t k = 0; k < pattern->count; k++) {
                    double el = pattern->elements[k];
                    piece.end = piece.start + std::fabs(el) / total * f;
                    if (el >= 0) RasterizeDashedEllipseArc(&piece, nullptr, width, chain);
                    piece.start = piece.end;
                }
            }
            return RASTERIZE_OK;
        }
    }
    if (dsOffImage(ellipse->xcenter, ellipse->ycenter, ellipse->major, chain, width))
        return RASTERIZE_OK;
    double r = ellipse->major * dsChainScale(chain) * dsPixelsPerUnit();
    double step = dsOnePixelStep(r);
    int n = std::isfinite(step) && step > 0 ? dsFacetCount(kTwoPi, step) : 7;
    GeoPoint* v = dsFacetStorage(n);
    if (!v) return RASTERIZE_FAILED;
    GeoEllipse e{};
    e.xcenter = ellipse->xcenter;
    e.ycenter = ellipse->ycenter;
    e.xradius = ellipse->major;
    e.yradius = ellipse->minor;
    e.rotation = ellipse->rotation;
    GeoPolyline pl{};
    pl.vertlst = v;
    int result =
        geoEllipseToPolyline(&e, n, &pl) ? dsChords(pl, pattern, width, chain) : RASTERIZE_FAILED;
    memFree(v);
    return result;
}

int RasterizeDashedEllipseArc(const EllipseRecord* ellipse, const DashPattern* pattern,
                              double width, const XformChain* chain) {
    if (dsOffImage(ellipse->xcenter, ellipse->ycenter,
                   std::max(std::fabs(ellipse->major), std::fabs(ellipse->minor)), chain, width))
        return RASTERIZE_OK;
    double r = (ellipse->major + ellipse->minor) / 2 * dsChainScale(chain) * dsPixelsPerUnit();
    double step = dsOnePixelStep(r);
    if (!std::isfinite(step) || step <= 0) return RASTERIZE_FAILED;
    int n = dsFacetCount(dsSweep(ellipse->start, ellipse->end), step);
    GeoPoint* v = dsFacetStorage(n);
    if (!v) return RASTERIZE_FAILED;
    GeoEllipse e{};
    e.xcenter = ellipse->xcenter;
    e.ycenter = ellipse->ycenter;
    e.xradius = ellipse->major;
    e.yradius = ellipse->minor;
    e.rotation = ellipse->rotation;
    e.stangle = ellipse->start;
    e.endangle = ellipse->end;
    GeoPolyline pl{};
    pl.vertlst = v;
    int result = geoEllipseArcToPolyline(&e, n, &pl) ? dsChords(pl, pattern, width, chain)
                                                     : RASTERIZE_FAILED;
    memFree(v);
    return result;
}
