/*
 * editcommands.cpp - the raster edit command bodies, the keep question and the slice strip.
 *
 *   Cmd_GERASE, Cmd_GCOPY, Cmd_GMOVE, Cmd_GSCALE, Cmd_GROTATE, Cmd_GMIRROR, Cmd_GMCOPY,
 *   Cmd_GSLICE, Cmd_GRUB, Cmd_GACLEAN, Cmd_GCLEANIOP, Cmd_GHYBRIDMODE
 *   AskKeepSource, SliceStripPolygon, InstallEditCommands
 *
 * The command pattern, on the active image the dispatcher made sure of: build a selection, take
 * further input, hide the pick image so that the host image is redrawn once, run the transforming
 * operation.  An engine result other than 0 is reported; a refused input is not; either ends the
 * edit with IsmCancelEdit, which cancels without drawing the cancel back into the host image.
 */
#include "commands/editcommands.h"
#include "commands/attachcommands.h"
#include "commands/colorcommands.h"
#include "commands/drawcommands.h"
#include "editsteps.h"
#include "commands/promptids.h"
#include "commands/warpcommand.h"

#include "bridge/bridge.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "geom.h"
#include "interact/input.h"
#include "interact/shapes.h"
#include "rasterize/burncommands.h"
#include "rasterize/promptids.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

int editFailed(int result) {
    ReportRasterEditError(result);
    IsmCancelEdit();
    return 0;
}

int selectRaster(ImageRecord& image, int32_t cut, int32_t hideAfter) {
    return SelectRasterArea(image, cut, &image.selectionOption, GetPrompt(kPromptEditSelect),
                            hideAfter, RasterizeEntitiesOption);
}

int editRefused() {
    IsmHidePickImage();
    IsmCancelEdit();
    return 0;
}

namespace {

// A pick operation that starts a selection, then selection mode on; the first result that is
// not 0.
int startPick(int pickCode) {
    int result = reditCallCode(static_cast<reditCommand>(pickCode));
    return result ? result : reditCall<REDIT_ADD>();
}

// " %s: 0,<1> : " with the switch on, " %s: <0>,1 : " off; %s the name of prompt 1175.
std::wstring hybridQuestion(int on) {
    return L" " + std::wstring(GetPrompt(kPromptEditHybridMode)) +
           (on ? L": 0,<1> : " : L": <0>,1 : ");
}

// The picture's size and the selection's pixels (first and last column and row); false
// when the engine cannot say or nothing is selected.
bool selectionInPicture(PixelRect* selection, int64_t* width, int64_t* height) {
    aHandleStatus status = {};
    aHandleBounds bounds = {};
    if (reditCall<REDIT_STATUS>(status) || reditCall<REDIT_BOUNDS>(bounds)) return false;
    const GeoExtents& b = REDIT_BOUNDS_SELECTION(&bounds);
    if (b.xmin == 0 && b.ymin == 0 && b.xmax == 0 && b.ymax == 0) return false;
    *selection = PixelRect{int64_t(b.xmin), int64_t(b.ymin), int64_t(b.xmax), int64_t(b.ymax)};
    *width = int64_t(status.width);
    *height = int64_t(status.height);
    return true;
}

// A selection that an edit would carry wholly off the picture is refused before anything
// moves: the engine would take the pixels away and put none back.  1 when it stays on.
int landsOnPicture(const PixelRect& moved, int64_t width, int64_t height) {
    PixelRect r = moved;
    if (ClipPixelRect(&r, width, height)) return 1;
    wchar_t text[256];
    zwSnwprintf(text, 256, GetPrompt(kPromptEditOutside), int(width), int(height));
    PromptText(text);
    return 0;
}

// The selection transformed by an operation with a displacement of two points (drawing units
// in, pixels to the engine); the shape GCOPY and GMOVE share.  Each point stands for the
// pixel that contains it, and the engine gets those pixels' numbers, so the displacement is
// whole pixels however the unit conversion rounds.
template <class Fill>
int transformByDisplacement(ImageRecord& image, int32_t cut, int32_t code, Fill fill) {
    if (!selectRaster(image, cut, 0)) return editRefused();
    // Read before the questions: an answer may be a transparent command that changes the engine.
    PixelRect selection;
    int64_t width = 0, height = 0;
    const bool known = selectionInPicture(&selection, &width, &height);
    GeoPoint base = {0, 0}, second = {0, 0};
    if (!GetDisplacement(&base, &second)) return editRefused();
    PixelIndex from = UcsPointToPixel(base), to = UcsPointToPixel(second);
    if (known) {
        const int64_t dx = to.x - from.x, dy = to.y - from.y;
        if (!landsOnPicture(
                {selection.x0 + dx, selection.y0 + dy, selection.x1 + dx, selection.y1 + dy}, width,
                height))
            return editRefused();
    }
    IsmHidePickImage();
    auto handle =
        fill(GeoPoint{double(from.x), double(from.y)}, GeoPoint{double(to.x), double(to.y)});
    if (int result = reditCallCode(static_cast<reditCommand>(code), &handle))
        return editFailed(result);
    return 1;
}

// The direction of the line through the point at the angle (drawing units of the current
// UCS) as the engine measures directions on the picture: counter-clockwise as seen, rows
// running down.  The same angle for an image placed square to the UCS; turned with the image
// otherwise, so that the mirror line is the one the user gave.
double pixelDirection(GeoPoint point, double angle) {
    GeoPoint from = UcsToPixel(point);
    GeoPoint to = UcsToPixel({point.x + std::cos(angle), point.y + std::sin(angle)});
    return PixelAngleTo(&from, &to);
}

// The selection s scaled about the centre (pixels) keeps at least a pixel across and some of
// it stays on the picture; otherwise the factors are named and 0 returned.
int scaleLandsOnPicture(const PixelRect& s, int64_t width, int64_t height, GeoPoint centre,
                        double fx, double fy) {
    const double w = double(s.x1 - s.x0 + 1), h = double(s.y1 - s.y0 + 1);
    wchar_t text[256];
    if (!(w * fx >= 1 && h * fy >= 1)) {
        zwSnwprintf(text, 256, GetPrompt(kPromptScaleUnderPixel), fx, fy, int(w), int(h));
        PromptText(text);
        return 0;
    }
    // The scaled span of the selection's pixels, [x0, x1 + 1) about the centre.
    const double x0 = centre.x + fx * (double(s.x0) - centre.x);
    const double x1 = centre.x + fx * (double(s.x1 + 1) - centre.x);
    const double y0 = centre.y + fy * (double(s.y0) - centre.y);
    const double y1 = centre.y + fy * (double(s.y1 + 1) - centre.y);
    if (x1 > 0 && x0 < double(width) && y1 > 0 && y0 < double(height)) return 1;
    zwSnwprintf(text, 256, GetPrompt(kPromptScaleOutside), fx, fy);
    PromptText(text);
    return 0;
}

} // namespace

int Cmd_GERASE(const CommandContext& c) {
    if (!selectRaster(c.image, 1, 1)) {
        IsmCancelEdit();
        return 0;
    }
    if (int result = reditCall<REDIT_ERASE>()) return editFailed(result);
    return 1;
}

int Cmd_GCOPY(const CommandContext& c) {
    return transformByDisplacement(c.image, 0, REDIT_COPY, [](GeoPoint base, GeoPoint second) {
        aHandleCopy copy = {};
        REDIT_COPY_POINT1(&copy) = base;
        REDIT_COPY_POINT2(&copy) = second;
        return copy;
    });
}

int Cmd_GMOVE(const CommandContext& c) {
    return transformByDisplacement(c.image, 1, REDIT_MOVE, [](GeoPoint base, GeoPoint second) {
        aHandleMove move = {};
        REDIT_MOVE_POINT1(&move) = base;
        REDIT_MOVE_POINT2(&move) = second;
        REDIT_MOVE_PRESERVE(&move) = 0;
        return move;
    });
}

int Cmd_GSCALE(const CommandContext& c) {
    if (!selectRaster(c.image, 1, 0)) return editRefused();
    EditCommandsState& kept = c.kept.edit;
    GeoPoint base = {0, 0};
    double scaleX = kept.scaleX, scaleY = kept.scaleY;
    PixelRect selection;
    int64_t width = 0, height = 0;
    const bool known = selectionInPicture(&selection, &width, &height);
    if (!GetScaleFactors(&base, &scaleX, &scaleY)) return editRefused();
    const GeoPoint centre = UcsToPixelExact(base);
    if (known && !scaleLandsOnPicture(selection, width, height, centre, scaleX, scaleY))
        return editRefused();
    IsmHidePickImage();
    aHandleScale scale = {};
    REDIT_SCALE_SCANLINE(&scale) = scaleY;
    REDIT_SCALE_PIXEL(&scale) = scaleX;
    REDIT_SCALE_POINT(&scale) = centre;
    REDIT_SCALE_PRESERVE(&scale) = 0;
    if (int result = reditCall<REDIT_SCALE>(scale)) return editFailed(result);
    kept.scaleX = scaleX;
    kept.scaleY = scaleY;
    return 1;
}

int Cmd_GROTATE(const CommandContext& c) {
    if (!selectRaster(c.image, 1, 0)) return editRefused();
    double angle = c.kept.edit.rotateAngle;
    GeoPoint base = {0, 0};
    int32_t preserve = 1;
    if (!GetRotation(&angle, &base, 1) || !AskKeepSource(&preserve)) return editRefused();
    IsmHidePickImage();
    aHandleRotate rotate = {};
    REDIT_ROTATE_ANGLE(&rotate) = angle;
    REDIT_ROTATE_POINT(&rotate) = UcsToPixelExact(base);
    REDIT_ROTATE_PRESERVE(&rotate) = preserve;
    if (int result = reditCall<REDIT_ROTATE>(rotate)) return editFailed(result);
    c.kept.edit.rotateAngle = angle;
    return 1;
}

int Cmd_GMIRROR(const CommandContext& c) {
    // GMIRROR ends a refused or failed edit with a plain cancel, the callbacks installed.
    if (!selectRaster(c.image, 1, 0)) {
        IsmHidePickImage();
        reditCall<REDIT_CANCEL>();
        return 0;
    }
    double angle = c.kept.edit.mirrorAngle;
    GeoPoint point = {0, 0};
    int32_t preserve = 1;
    if (!GetPointAndAngle(&angle, &point) || !AskKeepSource(&preserve)) {
        IsmHidePickImage();
        reditCall<REDIT_CANCEL>();
        return 0;
    }
    IsmHidePickImage();
    aHandleMirror mirror = {};
    REDIT_MIRROR_ANGLE(&mirror) = pixelDirection(point, angle);
    REDIT_MIRROR_POINT(&mirror) = UcsToPixelExact(point);
    REDIT_MIRROR_PRESERVE(&mirror) = preserve;
    if (int result = reditCall<REDIT_MIRROR>(mirror)) {
        ReportRasterEditError(result);
        reditCall<REDIT_CANCEL>();
        return 0;
    }
    c.kept.edit.mirrorAngle = angle;
    return 1;
}

// Pastes the paste buffer once per second point, relative to the base point, until Enter or
// cancel; 1 when the last paste succeeded (or none was made).  The insertion point counts
// rows from the picture's height: H - (base.y - second.y).  Both points stand for the pixels
// that contain them, as in GCOPY, so every copy moves by whole pixels and lands where GCOPY's
// would (the paste would otherwise truncate a fractional move to a pixel short).
static int pasteAtSecondPoints(const ImageRecord& image, GeoPoint base) {
    aHandleStatus status = {};
    if (int result = reditCall<REDIT_STATUS>(status)) {
        ReportRasterEditError(result);
        return 0;
    }
    aHandlePaste paste = {};
    std::strcpy(REDIT_PASTE_FN(&paste), "PasteBuffer");
    REDIT_PASTE_FMT(&paste) = RIO_FMT_TIFF;
    REDIT_PASTE_ROW_DPI(&paste) = image.dpi;
    REDIT_PASTE_COLUMN_DPI(&paste) = image.dpi;
    const PixelIndex from = UcsPointToPixel(base);
    GeoPoint second = {0, 0};
    while (GetSecondPoint(&base, &second)) {
        const PixelIndex to = UcsPointToPixel(second);
        // A copy onto itself would OR the selection into its own pixels: nothing to do.
        if (to.x == from.x && to.y == from.y) continue;
        REDIT_PASTE_INSERT(&paste) = {double(to.x - from.x),
                                      REDIT_STATUS_HEIGHT(&status) - double(from.y - to.y)};
        if (int result = reditCall<REDIT_PASTE>(paste)) {
            ReportRasterEditError(result);
            return 0;
        }
    }
    return 1;
}

int Cmd_GMCOPY(const CommandContext& c) {
    if (int result = startPick(REDIT_PICK_SELECT)) return editFailed(result);
    if (!selectRaster(c.image, 0, 0)) return editRefused();
    // Nothing selected: refused before the points, which could only copy nothing.
    if (!RasterBoundsNotEmpty()) {
        PromptText(GetPrompt(kPromptEditNothingSelected));
        return editRefused();
    }
    GeoPoint base = {0, 0};
    int haveBase = GetBasePoint(&base);
    IsmHidePickImage();
    int done = 1;
    // Without a base point no copy is made, and the command still counts as done.
    if (haveBase) {
        if (int result = CutImageToPasteBuffer())
            ReportRasterEditError(result);
        else
            done = pasteAtSecondPoints(c.image, base);
    }
    IsmCancelEdit();
    return done;
}

int Cmd_GSLICE(const CommandContext&) {
    for (;;) {
        zcutPrintf(L"\n");
        GeoLine stroke = {};
        if (!GetTwoPoints(GetPrompt(kPromptEditSliceStart), GetPrompt(kPromptEditSliceEnd),
                          &stroke)) {
            zcutPrintf(L"\n");
            return 1;
        }
        UcsToPixelLine(&stroke);
        const GeoPoint from = {stroke.x1, stroke.y1}, to = {stroke.x2, stroke.y2};
        GeoPoint strip[4];
        SliceStripPolygon(&from, &to, 1.05, strip);
        aHandlePolygon polygon = {};
        REDIT_POLYGON_POLY(&polygon).vertcnt = 4;
        REDIT_POLYGON_POLY(&polygon).closed = 1;
        REDIT_POLYGON_POLY(&polygon).vertlst = strip;
        int result = startPick(REDIT_PICK_CUT);
        if (!result) result = reditCall<REDIT_POLYGON>(polygon);
        if (!result) result = reditCall<REDIT_ERASE>();
        if (result) {
            ReportRasterEditError(result);
            return 0;
        }
    }
}

int Cmd_GRUB(const CommandContext&) {
    if (int result = startPick(REDIT_PICK_CUT)) return editFailed(result);
    if (!RasterizeEntities(2, Cmd_GACTIVE)) {
        IsmCancelEdit();
        return 0;
    }
    if (int result = reditCall<REDIT_ERASE>()) return editFailed(result);
    return 1;
}

int Cmd_GACLEAN(const CommandContext&) {
    PromptText(GetPrompt(kPromptProcessingRaster));
    PromptText(L"");
    IsmClearImage();
    reditClean clean = {};
    REDIT_CLEAN_MODE(&clean) = 1;
    int result;
    // The cleaning library works in its own heaps; an exception must not leave the body.
    try {
        result = reditCall<REDIT_AUTOCLEAN>(clean);
    } catch (const std::bad_alloc&) {
        result = REDIT_RES_MEMORY;
    } catch (...) {
        result = REDIT_RES_LIBRARY;
    }
    if (result) {
        ReportRasterEditError(result);
        return 0;
    }
    return 1;
}

int Cmd_GCLEANIOP(const CommandContext& c) {
    PromptText(GetPrompt(kPromptProcessingRaster));
    PromptText(L"");
    IsmClearImage();
    aHandleSpeckle speckle = {};
    REDIT_SPECKLE_HEIGHT(&speckle) = 1.0;
    REDIT_SPECKLE_WIDTH(&speckle) = 1.0;
    REDIT_SPECKLE_MODE(&speckle) = 1;
    if (int result = reditCall<REDIT_SPECKLE>(speckle)) {
        ReportRasterEditError(result);
        return 0;
    }
    // The engine finds the noise into its selection without drawing it.
    IsmClearDrawCallbacks();
    reditClean clean = {};
    REDIT_CLEAN_MODE(&clean) = 1;
    int result = startPick(REDIT_PICK_CUT);
    if (!result) result = reditCall<REDIT_AUTOCLEANIOP>(clean);
    if (result) {
        ReportRasterEditError(result);
        IsmSetDrawCallbacks();
        return 0;
    }
    IsmSetDrawCallbacks();
    ForegroundRedraw();
    HighlightRedraw();
    // The user chooses the area whose highlighted noise goes; the pick mode is set already.
    if (!SelectRasterAreaHighlighted(c.image, 1, &c.image.selectionOption,
                                     GetPrompt(kPromptEditSelect), 1, RasterizeEntitiesOption)) {
        IsmCancelEdit();
        return 0;
    }
    if (int result = reditCall<REDIT_ERASE>()) return editFailed(result);
    return 1;
}

int Cmd_GHYBRIDMODE(const CommandContext& c) {
    // No image needed: the switch of the current record, the template when there is none.
    ImageRecord* record = &c.image;
    int32_t value = -1;
    if (!GetInteger(4, hybridQuestion(record->hybridMode).c_str(), &value) || value == -1) return 1;
    if (value == 0 || value == 1)
        record->hybridMode = value;
    else
        zcutPrintf(L"%s: %d", GetPrompt(kPromptEditBadNumber), value);
    return 1;
}

int AskKeepSource(int32_t* preserve) {
    int32_t answer = 0;
    if (IsDialogMode()) {
        if (!AskYesNoCancel(GetDlgPrompt(kDlgPromptEditKeepSource), &answer)) return 0;
    } else if (!GetKeywordChoice(frame().keywords.yesNo, GetPrompt(kPromptEditYesNoKeywords),
                                 GetPrompt(kPromptEditKeepSource), &answer)) {
        // Enter keeps the default, no; anything else refuses the command.
        if (GetLastInputStatus() != kInputEnter) return 0;
        answer = 0;
    }
    *preserve = answer ? 0 : 1;
    return 1;
}

void SliceStripPolygon(const GeoPoint* p0, const GeoPoint* p1, double width, GeoPoint out[4]) {
    double angle = geoVectorAngle(p0, p1);
    double dx = std::sin(angle) * width / 2, dy = -std::cos(angle) * width / 2;
    out[0] = {p0->x - dx, p0->y - dy};
    out[1] = {p0->x + dx, p0->y + dy};
    out[2] = {p1->x + dx, p1->y + dy};
    out[3] = {p1->x - dx, p1->y - dy};
}

void InstallEditCommands() {
    InstallWarpCommand();
    InstallColorCommands();
}
