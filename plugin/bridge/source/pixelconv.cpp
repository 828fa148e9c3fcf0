/*
 * pixelconv.cpp - placement of the active image entity and the conversions between its
 * pixels, world coordinates and the current UCS.
 *
 *   IsmSetupCoordinates, VectorDirectionAngle, IsmGetImageRotation,
 *   IsmGetImageRotationDegrees, IsmImageIsRotated, IsmGetImageScaleX, IsmPixelsPerUnit,
 *   IsmPixelToWorld, IsmPixelPointToWorld, PixelToWorld, IsmWorldPointToPixel, WorldToPixel,
 *   IsmWorldToPixel, PixelToUcs, UcsToPixel, PixelToUcsRef, UcsToPixelRef, the line, circle,
 *   arc, polyline and extents forms, the length forms, GetViewScaleOrigin, TransformPoint2d
 *
 * Pixels to world: (x - 0.5, y - 0.5, 0) through the entity's pixel-to-model transform; world
 * to pixels: through its inverse, then + 0.5.  The UCS is reached through the host's
 * coordinate transformation, as a point, never as a displacement.
 */
#include "bridge/bridge.h"
#include "imageres.h"
#include "pixelconv.h"
#include "frame/imagerecord.h"
#include "geom.h"
#include "reditclient.h"
#include "zced.h"
#include "zcimage.h"
#include "frame/framestate.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// The host's transformation of a point between the world (0) and the current UCS (1).
void transUcs(double p[2], short from, short to) {
    resbuf rbFrom = {}, rbTo = {};
    rbFrom.restype = RTSHORT;
    rbFrom.resval.rint = from;
    rbTo.restype = RTSHORT;
    rbTo.resval.rint = to;
    zds_point in = {p[0], p[1], 0}, out = {0, 0, 0};
    if (zcedTrans(in, &rbFrom, &rbTo, 0, out) != RTNORM) return;
    p[0] = out[0];
    p[1] = out[1];
}

} // namespace

void TransformPoint2d(const ZcGeMatrix3d& m, const ZcGePoint3d& p, double out[2]) {
    ZcGePoint3d q = p;
    q.transformBy(m);
    out[0] = q.x;
    out[1] = q.y;
}

/* Reads the entity's orientation, scale and pixel-to-model transform; the inverse is taken
 * whatever the host answered, so the globals always hold a matching pair. */
int IsmSetupCoordinates(ZcDbObjectId entity) {
    if (entity.isNull()) return 0;
    ZcDbRasterImage* image = nullptr;
    if (zcdbOpenObject(image, entity, ZcDb::kForRead) != Zcad::eOk) return 0;
    BridgeState& s = session();
    ZcGeVector3d u, v;
    image->getOrientation(s.imageOrigin, u, v);
    s.imageRotation = VectorDirectionAngle(u.x, u.y);
    ZcGeVector2d scale = image->scale();
    s.imageScale[0] = scale.x;
    s.imageScale[1] = scale.y;
    ZcGeMatrix3d m;
    Zcad::ErrorStatus es = image->getPixelToModelTransform(m);
    if (es == Zcad::eOk) {
        s.pixelToModel = m;
        s.placementCaptured = 1;
    }
    image->close();
    s.modelToPixel = s.pixelToModel.inverse();
    return es == Zcad::eOk ? 1 : 0;
}

double VectorDirectionAngle(double x, double y) {
    GeoPoint origin = {0, 0}, to = {x, y};
    return geoVectorAngle(&origin, &to);
}

double IsmGetImageRotation() {
    return session().imageRotation;
}

double IsmGetImageRotationDegrees() {
    return session().imageRotation * kDegreesPerRadian;
}

int IsmImageIsRotated() {
    return session().imageRotation != 0 ? 1 : 0;
}

double IsmGetImageScaleX() {
    return session().imageScale[0];
}

namespace {

/* Before any placement (GTRAIN may run without an image): what an image attached now would
 * get, the template's resolution (the engine's default when it has none) over its scale.
 * Values that give no finite positive ratio leave lengths as they are. */
double templatePixelsPerUnit() {
    const ImageRecord& t = frame().imageTemplate;
    double dpi = t.dpi > 0 ? t.dpi : kImageDefaultDpi;
    double ratio = dpi / t.scale;
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1;
}

} // namespace

/* The matrix's own scale answer when it is above 1; otherwise the length of the first row of
 * the model-to-pixel matrix, so images of less than a pixel a unit are measured by x. */
double IsmPixelsPerUnit() {
    if (!session().placementCaptured) return templatePixelsPerUnit();
    const ZcGeMatrix3d& m = session().modelToPixel;
    double s = m.scale();
    if (s > 1.0000001) return s;
    double a = std::fabs(m.entry[0][0]), b = std::fabs(m.entry[0][1]);
    if (a == 0 && b == 0) return s;
    if (a == 0) return b;
    if (b == 0) return a;
    double r = std::sqrt(a * a + b * b);
    return r > 0 ? r : s;
}

void IsmPixelToWorld(double p[2]) {
    double h = session().halfPixel;
    TransformPoint2d(session().pixelToModel, ZcGePoint3d(p[0] - h, p[1] - h, 0), p);
}

GeoPoint IsmPixelPointToWorld(GeoPoint p) {
    double q[2] = {p.x, p.y};
    IsmPixelToWorld(q);
    return GeoPoint{q[0], q[1]};
}

GeoPoint PixelToWorld(GeoPoint p) {
    return IsmPixelPointToWorld(p);
}

void IsmWorldToPixel(double p[2]) {
    double h = session().halfPixel;
    TransformPoint2d(session().modelToPixel, ZcGePoint3d(p[0], p[1], 0), p);
    p[0] += h;
    p[1] += h;
}

GeoPoint IsmWorldPointToPixel(GeoPoint p) {
    double q[2] = {p.x, p.y};
    IsmWorldToPixel(q);
    return GeoPoint{q[0], q[1]};
}

GeoPoint WorldToPixel(GeoPoint p) {
    return IsmWorldPointToPixel(p);
}

void PixelToUcs(GeoPoint* p) {
    double q[2] = {p->x, p->y};
    IsmPixelToWorld(q);
    transUcs(q, 0, 1);
    p->x = q[0];
    p->y = q[1];
}

GeoPoint UcsToPixel(GeoPoint p) {
    double q[2] = {p.x, p.y};
    transUcs(q, 1, 0);
    IsmWorldToPixel(q);
    return GeoPoint{q[0], q[1]};
}

GeoPoint PixelToUcsRef(GeoPoint p) {
    PixelToUcs(&p);
    return p;
}

GeoPoint UcsToPixelRef(GeoPoint p) {
    return UcsToPixel(p);
}

void PixelToUcsLine(GeoLine* line) {
    GeoPoint a = {line->x1, line->y1}, b = {line->x2, line->y2};
    PixelToUcs(&a);
    PixelToUcs(&b);
    *line = GeoLine{a.x, a.y, b.x, b.y};
}

void UcsToPixelLine(GeoLine* line) {
    GeoPoint a = UcsToPixel(GeoPoint{line->x1, line->y1});
    GeoPoint b = UcsToPixel(GeoPoint{line->x2, line->y2});
    *line = GeoLine{a.x, a.y, b.x, b.y};
}

void PixelToUcsCircle(GeoCircle* circle) {
    GeoPoint c = {circle->xcenter, circle->ycenter};
    PixelToUcs(&c);
    circle->xcenter = c.x;
    circle->ycenter = c.y;
    circle->radius = PixelToDrawingLength(circle->radius);
}

void UcsToPixelCircle(GeoCircle* circle) {
    GeoPoint c = UcsToPixel(GeoPoint{circle->xcenter, circle->ycenter});
    circle->xcenter = c.x;
    circle->ycenter = c.y;
    circle->radius = DrawingToPixelLength(circle->radius);
}

void PixelToUcsArc(GeoArc* arc) {
    GeoPoint c = {arc->xcenter, arc->ycenter};
    PixelToUcs(&c);
    arc->xcenter = c.x;
    arc->ycenter = c.y;
    arc->radius = PixelToDrawingLength(arc->radius);
    arc->stangle += session().imageRotation;
    arc->endangle += session().imageRotation;
}

void UcsToPixelArc(GeoArc* arc) {
    GeoPoint c = UcsToPixel(GeoPoint{arc->xcenter, arc->ycenter});
    arc->xcenter = c.x;
    arc->ycenter = c.y;
    arc->radius = DrawingToPixelLength(arc->radius);
}

void PixelToUcsPolyline(GeoPolyline* poly) {
    for (int32_t i = 0; poly->vertlst && i < poly->vertcnt; i++)
        PixelToUcs(&poly->vertlst[i]);
}

void UcsToPixelPolyline(GeoPolyline* poly) {
    for (int32_t i = 0; poly->vertlst && i < poly->vertcnt; i++)
        poly->vertlst[i] = UcsToPixel(poly->vertlst[i]);
}

void PixelToUcsExtents(GeoExtents* e) {
    GeoPoint lo = {e->xmin, e->ymin}, hi = {e->xmax, e->ymax};
    PixelToUcs(&lo);
    PixelToUcs(&hi);
    *e = GeoExtents{lo.x, hi.y, hi.x, lo.y};
}

void UcsToPixelExtents(GeoExtents* e) {
    GeoPoint lo = UcsToPixel(GeoPoint{e->xmin, e->ymin});
    GeoPoint hi = UcsToPixel(GeoPoint{e->xmax, e->ymax});
    *e = GeoExtents{lo.x, hi.y, hi.x, lo.y};
}

double PixelToDrawingLength(double length) {
    return length / IsmPixelsPerUnit();
}

double PixelToUcsLength(double length) {
    return PixelToDrawingLength(length);
}

double DrawingToPixelLength(double length) {
    return length * IsmPixelsPerUnit();
}

double UcsToPixelLength(double length) {
    return DrawingToPixelLength(length);
}

double SnapPixelCoordinate(double v) {
    double half = std::round(v * 2) / 2;
    return std::fabs(v - half) <= kPixelSnap ? half : v;
}

GeoPoint UcsToPixelExact(GeoPoint p) {
    GeoPoint q = UcsToPixel(p);
    return GeoPoint{SnapPixelCoordinate(q.x), SnapPixelCoordinate(q.y)};
}

namespace {

// Pixel numbers far beyond any picture, which no int64_t conversion can overflow.
constexpr double kPixelRange = 4.0e15;

int64_t pixelFloor(double v) {
    return static_cast<int64_t>(std::floor(std::clamp(v, -kPixelRange, kPixelRange)));
}

} // namespace

PixelIndex UcsPointToPixel(GeoPoint p) {
    GeoPoint q = UcsToPixelExact(p);
    return PixelIndex{pixelFloor(q.x), pixelFloor(q.y)};
}

/* Centre c = i + 0.5 lies in [lo, hi) when ceil(lo - 0.5) <= i <= ceil(hi - 0.5) - 1. */
int UcsWindowToPixelRect(const GeoExtents* window, PixelRect* rect) {
    *rect = PixelRect{0, 0, -1, -1};
    const GeoPoint corners[4] = {{window->xmin, window->ymin},
                                 {window->xmax, window->ymax},
                                 {window->xmin, window->ymax},
                                 {window->xmax, window->ymin}};
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const GeoPoint& c : corners) {
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) return 0;
        GeoPoint q = UcsToPixelExact(c);
        lo[0] = std::min(lo[0], q.x), hi[0] = std::max(hi[0], q.x);
        lo[1] = std::min(lo[1], q.y), hi[1] = std::max(hi[1], q.y);
    }
    if (!(std::isfinite(lo[0]) && std::isfinite(lo[1]) && std::isfinite(hi[0]) &&
          std::isfinite(hi[1])))
        return 0;
    PixelRect r = {pixelFloor(std::ceil(lo[0] - 0.5)), pixelFloor(std::ceil(lo[1] - 0.5)),
                   pixelFloor(std::ceil(hi[0] - 0.5)) - 1, pixelFloor(std::ceil(hi[1] - 0.5)) - 1};
    if (r.x1 < r.x0 || r.y1 < r.y0) return 0;
    *rect = r;
    return 1;
}

int ClipPixelRect(PixelRect* rect, int64_t width, int64_t height) {
    rect->x0 = std::max<int64_t>(rect->x0, 0);
    rect->y0 = std::max<int64_t>(rect->y0, 0);
    rect->x1 = std::min<int64_t>(rect->x1, width - 1);
    rect->y1 = std::min<int64_t>(rect->y1, height - 1);
    return rect->x1 >= rect->x0 && rect->y1 >= rect->y0;
}

int UcsWindowToPicturePixels(const GeoExtents* window, PixelRect* rect) {
    if (!UcsWindowToPixelRect(window, rect)) return kWindowHasNoArea;
    aHandleStatus status = {};
    if (reditCall<REDIT_STATUS>(status) != 0) status = aHandleStatus{};
    PixelRect clipped = *rect;
    if (!ClipPixelRect(&clipped, int64_t(status.width), int64_t(status.height)))
        return kWindowMissesPicture;
    *rect = clipped;
    return kWindowHoldsPixels;
}

GeoExtents PixelRectToEngineWindow(const PixelRect& rect) {
    return GeoExtents{double(rect.x0), double(rect.y0), double(rect.x1), double(rect.y1)};
}

int64_t DrawingToPixelCount(double length) {
    double v = SnapPixelCoordinate(DrawingToPixelLength(length));
    if (!(std::fabs(v) < kPixelRange)) return INT64_MIN;
    return static_cast<int64_t>(std::llround(v));
}

void GetViewScaleOrigin(double* scale, GeoPoint* origin) {
    const FrameState& fr = frame();
    if (scale) *scale = fr.viewScale;
    if (origin) *origin = fr.viewOrigin;
}
