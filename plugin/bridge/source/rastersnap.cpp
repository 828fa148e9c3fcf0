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
#include "bridge/rastersnap.h"
#include "bridge/bridgestate.h"
#include "bridge/imagetable.h"
#include "bridge/ismstate.h"
#include "bridge/pixelconv.h"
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

#include <cwchar>
#include <string>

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

// The point the command types, in pixels; 0 when the points give none (collinear).
int constructSnapPoint(int32_t mask, const GeoPoint* points, GeoPoint* out) {
    switch (mask) {
    case RSNAP_MID:
        geoMidpoint(&points[0], &points[1], out);
        return 1;
    case RSNAP_CEN: {
        GeoCircle circle;
        if (!geoCircleFrom3Points(&points[0], &points[1], &points[2], &circle)) return 0;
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

void RasterSnap(int32_t mask, ActivateImageFn activate) {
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
    if (!IsmEnsureActiveImage(frame().curImage, activate)) return;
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
    if (!ImageRecordIsOpen(frame().curImage) || !frame().curImage->engineRasterCreated ||
        !IsmImageDefLoaded())
        return 0;
    double aperture = RasterSnapAperture();
    // The host hands the filter world points and takes world points back.
    GeoPoint pixel = WorldToPixel(GeoPoint{point[0], point[1]});
    // The negated tests also refuse NaN.
    if (!(pixel.x >= 0 && pixel.y >= 0 && pixel.x <= frame().curImage->pixelWidth &&
          pixel.y <= frame().curImage->pixelHeight))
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
    int32_t mask = GetRunningOsnapMask();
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
