/*
 * rastersnap.cpp - the raster object snaps.
 *
 *   RasterSnap, GetRunningOsnapMask, RasterSnapAperture, SnapToRaster,
 *   GCInputPointFilter::processInputPoint, RasterSnapFilter
 *
 * Every look-up is one call of the engine's snap operation: it searches a square of
 * `aperture` pixels on each side of a pixel point for a feature of the kinds in MODE and
 * answers the kind it found (TYPE) and the offset from the point to it.  The snap commands
 * ask their points in the current UCS, construct the wanted point from the snapped ones (a
 * midpoint, a circle's centre, an arc's middle) and type it into the prompt that was waiting
 * when they started, as the user would.  The automatic snap's filter tries the host's running
 * snap kinds in a fixed order on each picked point and replaces the point by the first hit.
 */
#include "rastersnap.h"
#include "bridge/bridge.h"
#include "ismstate.h"
#include "bridge/promptids.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "geom.h"
#include "interact/input.h"
#include "interact/promptids.h"
#include "interact/vectoroutput.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Host variables of the view and of the aperture box (the host's own names).
constexpr const wchar_t* kViewSizeVar = L"VIEWSIZE";
constexpr const wchar_t* kApertureBoxVar = L"APBOX";
// The aperture variable counts in 1024ths of the view height; below 10 pixels the engine
// would find nothing a user can hit.
constexpr double kApertureUnits = 1024.0;
constexpr double kMinAperturePixels = 10.0;
constexpr int kMaxSnapPoints = 3;

// One transparent command: its points, prompts, the engine's MODE and the construction.
struct SnapCommand {
    int32_t mask;
    int32_t points;         // points asked (each asked again once after a failed look-up)
    int32_t engineMode;     // MODE handed to the engine
    int32_t firstPrompt[2]; // joined without separator; 0 ends
    int32_t nextPrompt[2];  // second and third point
};

constexpr SnapCommand kSnapCommands[] = {
    {RSNAP_NONE, 1, 0, {0, 0}, {0, 0}},
    {RSNAP_END, 1, 1, {kPromptSnapEndPoint, 0}, {0, 0}},
    {RSNAP_INT, 1, 2, {kPromptSnapIntersection, 0}, {0, 0}},
    {RSNAP_NEA, 1, 4, {kPromptSnapNearest, 0}, {0, 0}},
    {RSNAP_EDGE, 1, 8, {kPromptSnapEdge, 0}, {0, 0}},
    {RSNAP_MID, 2, 7, {kPromptSnapMidpoint, kPromptSnapFirstEnd}, {kPromptSnapSecondEnd, 0}},
    {RSNAP_CEN,
     3,
     4,
     {kPromptSnapCentre, kPromptSnapCircle1},
     {kPromptSnapCircle2, kPromptSnapCircle3}},
    {RSNAP_MIDA,
     3,
     7,
     {kPromptSnapArcMiddle, kPromptSnapArcStart},
     {kPromptSnapArcThrough, kPromptSnapArcEnd}},
};
static_assert(sizeof kSnapCommands / sizeof kSnapCommands[0] == 8);

// Running object-snap bits of the host in the order the filter tries them, with the engine's
// MODE and the tooltip of each.
struct OsnapBit {
    int32_t bit, engineMode, tooltip;
};
constexpr OsnapBit kSnapModeByOsnapBit[] = {
    {32, 2, kPromptSnapTipIntersection},
    {1, 1, kPromptSnapTipEnd},
    {512, 4, kPromptSnapTipNearest},
    {8, 8, kPromptSnapTipEdge},
};
static_assert(sizeof kSnapModeByOsnapBit / sizeof kSnapModeByOsnapBit[0] == 4);

// Solves the 3 x 3 system of the augmented matrix m by elimination with pivoting; false when
// it is singular.
bool solve3(double m[3][4], double out[3]) {
    for (int col = 0; col < 3; col++) {
        int pivot = col;
        for (int r = col + 1; r < 3; r++)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (!(std::fabs(m[pivot][col]) > 1e-12)) return false;
        for (int k = 0; k < 4; k++)
            std::swap(m[col][k], m[pivot][k]);
        for (int r = 0; r < 3; r++) {
            if (r == col) continue;
            const double f = m[r][col] / m[col][col];
            for (int k = col; k < 4; k++)
                m[r][k] -= f * m[col][k];
        }
    }
    for (int i = 0; i < 3; i++)
        out[i] = m[i][3] / m[i][i];
    return true;
}

RasterSnapContext& context() {
    return session().snap;
}

const SnapCommand* findSnapCommand(int32_t mask) {
    for (const SnapCommand& c : kSnapCommands)
        if (c.mask == mask) return &c;
    return nullptr;
}

// A 16-bit host variable, sign-extended; 0 when it cannot be read.
int32_t shortVariable(const wchar_t* name) {
    resbuf rb = {};
    if (zcedGetVar(name, &rb) != RTNORM || rb.restype != RTSHORT) return 0;
    return (int16_t)rb.resval.rint;
}

// The aperture box is shown while the snaps search: the host's value is not given back.
void showApertureBox() {
    resbuf rb = {};
    rb.restype = RTSHORT;
    rb.resval.rint = 1;
    zcedSetVar(kApertureBoxVar, &rb);
}

// One look-up at a pixel point: 1 with *snapped the pixel point of the found feature.
int snapLookUp(GeoPoint pixel, int32_t mode, double aperture, GeoPoint* snapped) {
    aHandleSnap h = {};
    REDIT_SNAP_SOURCE(&h) = pixel;
    REDIT_SNAP_MODE(&h) = mode;
    REDIT_SNAP_APERTURE(&h) = aperture;
    REDIT_SNAP_TOLERANCE(&h) = 0;
    if (reditCall<REDIT_SNAP>(h) != 0 || REDIT_SNAP_TYPE(&h) == 0) return 0;
    snapped->x = pixel.x + REDIT_SNAP_OFFSET(&h).x;
    snapped->y = pixel.y + REDIT_SNAP_OFFSET(&h).y;
    return 1;
}

// Asks the command's points and snaps each; 1 with points[0..count-1] filled in the order
// the table names them (the last point asked first), 0 when the command ends.
int askSnappedPoints(const SnapCommand& command, double aperture, GeoPoint* points) {
    std::wstring first;
    for (int32_t id : command.firstPrompt)
        if (id) first += GetPrompt(id);
    int32_t n = command.points;
    int failedBefore = 0;
    for (int32_t asked = 0; n > 0;) {
        int32_t nextId = asked == 0 ? 0 : command.nextPrompt[asked - 1];
        const wchar_t* prompt = asked == 0 ? first.c_str() : GetPrompt(nextId);
        double answer[3] = {0, 0, 0};
        // Anything but a point (cancel, Enter, a keyword) ends the command: the answer
        // holds no point to snap.
        if (zcedGetPoint(nullptr, command.mask == RSNAP_NONE ? nullptr : prompt, answer) != RTNORM)
            return 0;
        GeoPoint pixel = UcsToPixel(GeoPoint{answer[0], answer[1]});
        GeoPoint snapped;
        if (snapLookUp(pixel, command.engineMode, aperture, &snapped)) {
            points[--n] = snapped;
            asked++;
            continue;
        }
        if (failedBefore) return 0;
        zcedPrompt(GetPrompt(kPromptSnapNotFound));
        failedBefore = 1;
    }
    return 1;
}

// The ink of the current picture within band of the circle's rim: the centres of its pixels
// (pixel x, y covers [x, x + 1) x [y, y + 1)).  Rows are read through the engine.
std::vector<GeoPoint> ringInk(const GeoCircle& c, double band, int64_t width, int64_t height) {
    std::vector<GeoPoint> ink;
    std::vector<uint32_t> words(static_cast<size_t>((width + 31) / 32 + 1));
    const double outer = c.radius + band, inner = std::max(c.radius - band, 0.0);
    const int64_t y0 = std::max<int64_t>(0, (int64_t)std::floor(c.ycenter - outer));
    const int64_t y1 = std::min<int64_t>(height - 1, (int64_t)std::ceil(c.ycenter + outer));
    for (int64_t y = y0; y <= y1; y++) {
        const double dy = y + 0.5 - c.ycenter;
        if (std::fabs(dy) > outer) continue;
        aHandleRowBits row = {static_cast<int32_t>(y), words.data()};
        if (reditCall<REDIT_READ_ROW_BITS>(row) != 0) return {};
        const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
        const double xo = std::sqrt(outer * outer - dy * dy);
        const double xi = std::fabs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0;
        // The two spans of the row inside the band, left and right of the centre.
        const double spans[2][2] = {{c.xcenter - xo, c.xcenter - xi},
                                    {c.xcenter + xi, c.xcenter + xo}};
        int64_t done = -1;
        for (const auto& span : spans) {
            int64_t from = std::max<int64_t>({0, (int64_t)std::floor(span[0] - 0.5), done + 1});
            int64_t to = std::min<int64_t>(width - 1, (int64_t)std::ceil(span[1] - 0.5));
            for (int64_t x = from; x <= to; x++) {
                if (!((bytes[x / 8] >> (7 - x % 8)) & 1)) continue;
                GeoPoint p = {x + 0.5, y + 0.5};
                double d = std::hypot(p.x - c.xcenter, p.y - c.ycenter);
                if (std::fabs(d - c.radius) <= band) ink.push_back(p);
            }
            done = std::max(done, to);
        }
    }
    return ink;
}

// Least squares circle through the points: the algebraic fit, then the geometric one from
// it.  0 when the points fix no circle.
int fitCircleToPoints(const std::vector<GeoPoint>& pts, GeoCircle* c) {
    if (pts.size() < 3) return 0;
    double mx = 0, my = 0;
    for (const GeoPoint& p : pts)
        mx += p.x, my += p.y;
    mx /= pts.size(), my /= pts.size();
    // Algebraic: x^2 + y^2 + D x + E y + F = 0 about the mean, by its normal equations.
    double a[3][4] = {};
    for (const GeoPoint& p : pts) {
        const double x = p.x - mx, y = p.y - my, z = -(x * x + y * y);
        const double row[3] = {x, y, 1};
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++)
                a[i][j] += row[i] * row[j];
            a[i][3] += row[i] * z;
        }
    }
    double sol[3];
    if (!solve3(a, sol)) return 0;
    double cx = -sol[0] / 2, cy = -sol[1] / 2, r2 = cx * cx + cy * cy - sol[2];
    if (!(r2 > 0)) return 0;
    double r = std::sqrt(r2);
    // Geometric: Gauss-Newton on the distances to the rim.
    for (int iteration = 0; iteration < 20; iteration++) {
        double g[3][4] = {};
        for (const GeoPoint& p : pts) {
            const double x = p.x - mx - cx, y = p.y - my - cy, d = std::hypot(x, y);
            if (d == 0) continue;
            const double row[3] = {-x / d, -y / d, -1}, res = d - r;
            for (int i = 0; i < 3; i++) {
                for (int j = 0; j < 3; j++)
                    g[i][j] += row[i] * row[j];
                g[i][3] -= row[i] * res;
            }
        }
        double step[3];
        if (!solve3(g, step)) break;
        cx += step[0], cy += step[1], r += step[2];
        if (std::fabs(step[0]) + std::fabs(step[1]) + std::fabs(step[2]) < 1e-6) break;
    }
    if (!(r > 0) || !std::isfinite(cx) || !std::isfinite(cy)) return 0;
    *c = GeoCircle{cx + mx, cy + my, r};
    return 1;
}

// The share of the arc from the first picked point through the second to the third (points
// are kept last asked first) along which the ink runs, in pieces of about two pixels.
double arcCoverage(const GeoCircle& c, const GeoPoint* points, const std::vector<GeoPoint>& ink) {
    const int bins = std::clamp((int)(2 * M_PI * c.radius / 2), 36, 7200);
    auto bin = [&](const GeoPoint& p) {
        double a = std::atan2(p.y - c.ycenter, p.x - c.xcenter);
        if (a < 0) a += 2 * M_PI;
        return std::min(bins - 1, (int)(a / (2 * M_PI) * bins));
    };
    std::vector<char> inked(bins, 0);
    for (const GeoPoint& p : ink)
        inked[bin(p)] = 1;
    // Counter-clockwise from first to last unless the middle point lies the other way.
    int first = bin(points[2]), middle = bin(points[1]), last = bin(points[0]);
    auto ccw = [&](int from, int to) { return (to - from + bins) % bins; };
    if (ccw(first, middle) > ccw(first, last)) std::swap(first, last);
    int span = ccw(first, last) + 1, covered = 0;
    for (int k = 0; k < span; k++)
        covered += inked[(first + k) % bins];
    return (double)covered / span;
}

// The circle of the raster that the three snapped points lie on, fitted to the ink near the
// circle through them: three passes, each taking the ink within a band of the last fit that
// narrows to the stroke's own width.  0 when no stroke runs along the arc of the points.
int fitRasterCircle(const GeoPoint* points, GeoCircle* circle) {
    constexpr double kFirstBandShare = 0.05, kMinFirstBand = 4, kBandMargin = 1.5;
    constexpr double kMinCoverage = 0.6;
    aHandleStatus status = {};
    if (reditCall<REDIT_STATUS>(status) != 0) return 0;
    const int64_t width = (int64_t)REDIT_STATUS_WIDTH(&status);
    const int64_t height = (int64_t)REDIT_STATUS_HEIGHT(&status);
    GeoCircle c = *circle;
    // A rim far larger than the picture is a straight stroke, not a circle of it.
    if (!(c.radius >= 1 && c.radius <= 2.0 * (width + height))) return 0;
    const double firstBand = std::max(kMinFirstBand, kFirstBandShare * c.radius);
    double band = firstBand;
    // The fit must stay a circle of the picture through the points: ink elsewhere must not
    // pull it away from them.
    auto plausible = [&](const GeoCircle& f) {
        if (!(f.radius >= 1 && f.radius <= 2.0 * (width + height))) return false;
        for (int i = 0; i < 3; i++)
            if (std::fabs(std::hypot(points[i].x - f.xcenter, points[i].y - f.ycenter) - f.radius) >
                firstBand)
                return false;
        return true;
    };
    std::vector<GeoPoint> ink;
    for (int pass = 0; pass < 3; pass++) {
        ink = ringInk(c, band, width, height);
        GeoCircle fitted;
        if (!fitCircleToPoints(ink, &fitted) || !plausible(fitted)) return 0;
        c = fitted;
        std::vector<double> off;
        off.reserve(ink.size());
        for (const GeoPoint& p : ink)
            off.push_back(std::fabs(std::hypot(p.x - c.xcenter, p.y - c.ycenter) - c.radius));
        auto at = off.begin() + (off.size() * 9) / 10;
        std::nth_element(off.begin(), at, off.end());
        band = std::min(band, *at + kBandMargin);
    }
    ink = ringInk(c, band, width, height);
    if (arcCoverage(c, points, ink) < kMinCoverage) return 0;
    *circle = c;
    return 1;
}

// The point the command types, in pixels; 0 when the points give none (collinear).
int constructSnapPoint(int32_t mask, const GeoPoint* points, GeoPoint* out) {
    switch (mask) {
    case RSNAP_MID:
        geoMidpoint(&points[0], &points[1], out);
        return 1;
    case RSNAP_CEN: {
        GeoCircle circle;
        if (!geoCircleFrom3Points(&points[0], &points[1], &points[2], &circle)) {
            zcedPrompt(L"\n");
            zcedPrompt(GetPrompt(kPromptPointsCollinear));
            zcedPrompt(L"\n");
            return 0;
        }
        // The snapped points sit on the stroke only roughly (the nearest-point look-up
        // answers a straight piece of it): the centre comes from the circle fitted to the ink.
        if (!fitRasterCircle(points, &circle)) {
            zcedPrompt(GetPrompt(kPromptSnapNoCircle));
            return 0;
        }
        *out = GeoPoint{circle.xcenter, circle.ycenter};
        return 1;
    }
    case RSNAP_MIDA: {
        GeoArc arc;
        if (!geoArcFrom3Points(&points[0], &points[1], &points[2], &arc)) return 0;
        geoArcMidpoint(&arc, out);
        return 1;
    }
    default:
        *out = points[0];
        return 1;
    }
}

} // namespace

double RasterSnapAperture() {
    resbuf rb = {};
    double viewSize = 0;
    if (zcedGetVar(kViewSizeVar, &rb) == RTNORM && rb.restype == RTREAL) viewSize = rb.resval.rreal;
    double units = shortVariable(GetPrompt(kPromptSnapApertureVar)) / kApertureUnits * viewSize;
    double pixels = UcsToPixelLength(units);
    // A NaN from a degenerate placement must not reach the engine either.
    return pixels >= kMinAperturePixels ? pixels : kMinAperturePixels;
}

int32_t GetRunningOsnapMask() {
    return shortVariable(GetPrompt(kPromptRunningSnapsVar));
}

void RasterSnap(const ImageRecord& current, int32_t mask, ActivateImageFn activate) {
    if (mask == RSNAP_PER || mask == RSNAP_PERA) {
        zcedPrompt(L"Perpendicular Raster Snaps are not fully implemented.");
        return;
    }
    if (mask == RSNAP_TAN) {
        zcedPrompt(L"Tangent Raster Snap not yet fully implemented,");
        return;
    }
    const SnapCommand* command = findSnapCommand(mask);
    if (!command) return;
    if (!IsmEnsureActiveImage(&current, activate)) return;
    double aperture = RasterSnapAperture();
    showApertureBox();
    GeoPoint points[kMaxSnapPoints];
    GeoPoint result;
    if (!askSnappedPoints(*command, aperture, points)) return;
    if (!constructSnapPoint(mask, points, &result)) return;
    PixelToUcs(&result);
    wchar_t text[128];
    swprintf(text, sizeof text / sizeof text[0], L"%f,%f", result.x, result.y);
    SendCommandLineText(text);
}

int SnapToRaster(int32_t osnapBit, const double point[3], GeoPoint* out) {
    const OsnapBit* kind = nullptr;
    for (const OsnapBit& b : kSnapModeByOsnapBit)
        if (b.bit == osnapBit) kind = &b;
    if (!kind) return 0;
    // Checked quietly: inside the host's point input a filter must not print or start the
    // activation's questions; without an image there is simply no hit.
    const ImageRecord* image = frame().curImage;
    if (!ImageRecordIsOpen(image) || !image->engineRasterCreated || !IsmImageDefLoaded()) return 0;
    double aperture = RasterSnapAperture();
    // The host hands the filter world points and takes world points back.
    GeoPoint pixel = WorldToPixel(GeoPoint{point[0], point[1]});
    // The negated tests also refuse NaN.
    if (!(pixel.x >= 0 && pixel.y >= 0 && pixel.x <= image->pixelWidth &&
          pixel.y <= image->pixelHeight))
        return 0;
    showApertureBox();
    GeoPoint snapped;
    if (!snapLookUp(pixel, kind->engineMode, aperture, &snapped)) return 0;
    *out = PixelToWorld(snapped);
    return 1;
}

Zcad::ErrorStatus GCInputPointFilter::processInputPoint(const ZcEdInputPoint& input,
                                                        ZcEdInputPointFilterResult& output) {
    const RasterSnapContext& c = context();
    if (!c.autoSnapOn || !input.pointComputed() || c.snapCommandActive) return Zcad::eOk;
    const ZcGePoint3d& computed = input.computedPoint();
    const double point[3] = {computed.x, computed.y, computed.z};
    // The modes GOSNAP chose join the host's running snaps: the raster has no entities for
    // those to find, and GOSNAP's modes are the raster's own (its edge, 2048, is tried as the
    // node bit).
    const int32_t raster = session().rasterOsnapMask;
    int32_t mask = GetRunningOsnapMask() | (raster & (1 | 32 | 512)) | ((raster & 2048) ? 8 : 0);
    for (const OsnapBit& b : kSnapModeByOsnapBit) {
        GeoPoint hit;
        if (!(mask & b.bit) || !SnapToRaster(b.bit, point, &hit)) continue;
        output.setDisplayOsnapGlyph(true);
        output.setNewTooltipString(GetPrompt(b.tooltip));
        output.setNewPoint(ZcGePoint3d(hit.x, hit.y, 0));
        break;
    }
    return Zcad::eOk;
}

ZcEdInputPointFilter* RasterSnapFilter() {
    // Stateless, so one filter serves every load and reset; the context points at it.
    static GCInputPointFilter s_filter;
    return &s_filter;
}
