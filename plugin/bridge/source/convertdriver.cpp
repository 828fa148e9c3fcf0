/*
 * convertdriver.cpp - the convert command driver and the bodies of GCONVRT, GSMOOTH and
 * GECONVRT.
 *
 *   ConvertRaster, AskConversionSettings, AskWidthMode, HandleConvertPick,
 *   PickReferenceLine, AskReferenceDistance, BuildConvertHandles, AppendReferencePairs,
 *   ConvertAndSelectAll
 *
 * A run selects raster, asks its settings (every question keeps the current value on
 * Enter), fills the engine handle of its type and runs the conversion under the host's
 * status-bar meter, which the vectoriser advances.  In dialog mode the settings come from
 * the type's dialog, whose pick requests are served here at the command line.
 */
#include "convertdriver.h"
#include "convertdialog.h"
#include "bridgework.h"
#include "bridge/convertprompts.h"
#include "vectorout.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "geom.h"
#include "interact/dclsupport.h"
#include "interact/entitywriters.h"
#include "interact/input.h"
#include "interact/shapes.h"
#include "interact/vectoroutput.h"
#include "zced.h"
#include "reditclient.h"
#include "frame/framestate.h"
#include "interact/interactstate.h"

#include <cmath>
#include <cwchar>

namespace {

// Carries a conversion from the selection to the engine call. ConvertRaster activates the image,
// takes a selection, gathers settings by dialog or by questions, has BuildConvertHandles turn them
// into engine records and runs the operation, backing out through cancelPath on failure. Both ways
// of asking send measurements to HandleConvertPick, whose negative result abandons the command.
// Settings live in the shared vector output state; picked directions and the rectify array live in
// the driver state, which the engine records point into. ConvertAndSelectAll is a shorter route
// with fixed values and no settings questions.
constexpr double kPi = 3.14159265358979323846;

ConvertDriverState& driver() {
    return bridgeWork().convert;
}

// A prompt formatted with one value.
struct Formatted {
    wchar_t text[512];
    // The argument's type must match the conversion in the prompt text, as a double passed for %d
    // is undefined; callers choose the overload by the value they hand in.
    Formatted(int prompt, double v) { swprintf(text, 512, GetPrompt(prompt), v); }
    Formatted(int prompt, int v) { swprintf(text, 512, GetPrompt(prompt), v); }
};

// A keyword question that keeps *field on Enter; 0 on any other failure.
int askChoice(const KeywordEntry* table, int keywordsPrompt, int prompt, int32_t* field) {
    // The question works on a local, so a cancel, unreadable input or a negative choice leaves
    // *field alone.
    int32_t value = *field;
    if (GetKeywordChoice(table, GetPrompt(keywordsPrompt), GetPrompt(prompt), &value))
        return value < 0 ? 0 : (*field = value, 1);
    return GetLastInputStatus() == kInputEnter;
}

int askYesNo(const PromptKeywordTables& keywords, int promptNo, int promptYes, int32_t* field) {
    // The prompt is chosen by the current value, so it fits the answer that Enter keeps.
    return askChoice(keywords.yesNo, kPromptConvertYesNoKeywords, *field ? promptYes : promptNo,
                     field);
}

// The pen-width editor belongs to the CAD-to-raster conversion above this library, handed in
// by the body; without it the option says so and counts as cancelled.
int editPenWidthTable(PenWidthEditorFn edit) {
    if (edit) return edit();
    PromptText(GetPrompt(kPromptNotAvailable));
    return 0;
}

int measuredWidth() {
    if (!PickRasterLineWidth()) return 0;
    return 1;
}

double widthFromPickedLine() {
    const ImageRecord& r = *frame().curImage;
    // Pixels over dots per inch, times the scale: 20 pixels at 200 dpi with scale 50 give 5. The
    // value is meaningful only after measuredWidth succeeded; a resolution of 0 gives 0 instead of
    // a division by zero.
    return r.dpi != 0 ? session().pickedLineWidth / r.dpi * r.scale : 0.0;
}

// The questions below ask and keep the vector output settings s, with the keyword tables of
// the prompt files.
int askGapJump(VectorOutputSettings& s, const PromptKeywordTables& keywords) {
    double value = s.gapJump;
    Formatted prompt(kPromptGapJump, (int)s.gapJump);
    if (GetRealOrBox(keywords.exitOnly, GetPrompt(kPromptGapKeywords), prompt.text, 0, 10000.0,
                     &value)) {
        s.gapJump = (int32_t)value;
        return 1;
    }
    // What remains after Enter and the failures is the keyword, which measures the gap in the
    // drawing. Request 80 returns 1 or 2, so a declined measurement keeps the old gap and the
    // questions go on.
    int32_t status = GetLastInputStatus();
    if (status == kInputEnter) return 1;
    if (status == kInputCancelled || status == kInputUnreadable) return 0;
    return HandleConvertPick(80, nullptr) >= 0;
}

// The questions of CAD conversion with GCONVRT only.
int askCadSwitches(VectorOutputSettings& s, const PromptKeywordTables& keywords) {
    int32_t lines = s.referenceLines;
    if (!askYesNo(keywords, kPromptRefLinesNo, kPromptRefLinesYes, &lines)) return 0;
    // Directions are picked only when the answer changes to yes; a yes that was already set keeps
    // its list. The setting is written after the pick, so a cancel there does not switch it on.
    if (lines != s.referenceLines) {
        if (lines == 0)
            driver().referenceLines.count = 0;
        else if (HandleConvertPick(64, nullptr) < 0)
            return 0;
        s.referenceLines = lines;
    }
    // The chain stops at the first question that fails. Each answer is stored as it is given, so
    // those before a cancel remain.
    return askYesNo(keywords, kPromptArrowheadsNo, kPromptArrowheadsYes, &s.arrowheads) &&
           askYesNo(keywords, kPromptLinestyleNo, kPromptLinestyleYes, &s.linestyle) &&
           askYesNo(keywords, kPromptAlignmentsNo, kPromptAlignmentsYes, &s.linear) &&
           askGapJump(s, keywords);
}

// Shown as 10 - smoothing; a value outside 1..9 asks again.
int askSmoothing(VectorOutputSettings& s) {
    for (;;) {
        // A stored 3 is offered as 7, and typing 8 stores 2.
        int32_t v = 10 - s.smoothing;
        Formatted prompt(kPromptSmoothing, (int)v);
        if (!GetInteger(4, prompt.text, &v)) return 0;
        if (v == 10 - s.smoothing) return 1; // Enter, or the shown value again
        if (v >= 1 && v <= 9) {
            s.smoothing = 10 - v;
            return 1;
        }
    }
}

int askElevationAndKeep(VectorOutputSettings& s, const PromptKeywordTables& keywords) {
    double z = s.elevation;
    Formatted prompt(kPromptElevation, s.elevation);
    if (GetReal(0, prompt.text, &z))
        s.elevation = z;
    else if (GetLastInputStatus() != kInputEnter)
        return 0;
    return askYesNo(keywords, kPromptKeepRasterNo, kPromptKeepRasterYes, &s.saveRaster);
}

// The settings dialog of the type, reopened after each pick request it asks for; 1 on OK.
int runSettingsDialog(int type, double* width) {
    int reopen = 0;
    for (;;) {
        const int result = RunRasterConvertDialog(type, width, reopen);
        if (!IsDialogPickRequest(result)) return result == kDialogOk;
        // The dialog and the pick share the same width pointer, which carries a measured width
        // into the next opening.
        const int served = HandleConvertPick(result, width);
        // Abandoning the pick this way ends the whole command; the dialog does not come back.
        if (served < 0) return 0;
        reopen = served == 1 ? 1 : 2;
    }
}

// Continues after the entries already counted and stops silently when the array is full. The array
// is shared between runs, so a caller starting from a count of 0 overwrites the previous contents.
void appendRectify(int32_t* count, const GeoPoint* pairs, int n) {
    for (int i = 0; i < n && *count < kRectifyEntries; i++)
        driver().rectify[(*count)++] = pairs[i];
}

// The engine call under the host's meter; an exception counts as REDIT_RES_DRAW_MEMORY.
int32_t runConversion(int32_t op, reditRecordRef handle) {
    zcedSetStatusBarProgressMeter(GetPrompt(kPromptConvertMeter), 0, 100);
    int32_t result;
    // Catching the exception here lets the status bar be restored on both paths.
    try {
        result = reditCallCode(static_cast<reditCommand>(op), handle);
    } catch (...) {
        result = REDIT_RES_DRAW_MEMORY;
    }
    zcedRestoreStatusBar();
    return result;
}

// Whether the selection just made holds any ink; the settings questions would be asked for
// nothing otherwise.  An engine that cannot answer lets the conversion go on and report.
bool selectionHoldsInk() {
    aHandleBounds bounds = {};
    if (reditCall<REDIT_BOUNDS>(bounds) != 0) return true;
    const GeoExtents& e = REDIT_BOUNDS_SELECTION(&bounds);
    // Four zero limits are read as an empty selection; a single non-zero limit is enough to go on.
    return e.xmin != 0 || e.ymin != 0 || e.xmax != 0 || e.ymax != 0;
}

// Returns 0 so that ConvertRaster can undo its selection and fail in one statement.
int cancelPath() {
    IsmHidePickImage();
    zcedGraphScr();
    IsmCancelEdit();
    return 0;
}

} // namespace

// Adds to the list without clearing it and drops what does not fit. A direction takes two entries,
// so callers pass an even count.
void AppendReferencePairs(ReferenceList* list, const GeoPoint* pairs, int count) {
    for (int i = 0; i < count && list->count < kReferenceEntries; i++)
        list->entries[list->count++] = pairs[i];
}

// *h must stay in place until the engine call ends: its settings pointer and, for type 2,
// edge.convert point back into it, and vertlst points into the driver's rectify array. Copying the
// structure would leave those pointers on the old one.
int32_t BuildConvertHandles(const ImageRecord& image, int type, ConvertHandles* h) {
    const VectorOutputSettings& s = interact().vectorOutput;
    ConvertDriverState& d = driver();
    *h = ConvertHandles{};
    aHandleConvert& c = h->convert;
    c.orthoTolerance = c.gridTolerance = type == 2 ? 0.0 : 10.0;
    c.composedSegments = 1;
    c.function = type == 1 ? collectCallBack : convertCallBack;
    c.promoteAlignments = type == 0 ? s.linear : 0;
    c.recogOption = type == 0 ? s.arrowheads : 1;
    c.desegOptionB = type == 0 ? s.linestyle : 0;
    c.desegOptionA = type == 0 ? s.referenceLines : 0;
    // Smoothing erases the source whatever saveRaster says; the other types erase it unless the
    // user keeps the raster.
    c.erase = type == 1 ? 1 : !s.saveRaster;
    // A gap of 5 gives (5 + 3) * 1.25 = 10, and a gap of 10 gives 16.25, cut to 16.
    c.promoteValue = (type == 0 && s.linear) ? (int32_t)((s.gapJump + 3.0) * 1.25) : 0;
    int32_t count = 0;
    // Entries go in pairs, a position and then an angle in radians with its tolerance. Reference
    // lines are placed first, so if the array fills up it is the rectify directions that are cut
    // off.
    if (s.referenceLines == 1)
        appendRectify(&count, d.referenceLines.entries, d.referenceLines.count);
    if (type != 2) {
        if (s.rectifyMode == 0) {
            // Two directions, 0 and a right angle, both with tolerance 0.
            const GeoPoint axes[4] = {{0, 0}, {0, 0}, {0, 0}, {kPi / 2, 0}};
            appendRectify(&count, axes, 4);
        } else if (s.rectifyMode == 2) {
            appendRectify(&count, d.refDirections.entries, d.refDirections.count);
        }
    }
    c.rectifyInfo.vertcnt = count;
    c.rectifyInfo.closed = 0;
    c.rectifyInfo.vertlst = d.rectify;

    aHandleContour& k = h->contour;
    for (int i = 0; i < 16; i++)
        h->penWidths[i] = image.penTable[i].width;
    k.lineWidthMax = 0.16;
    k.settings = h->penWidths;
    k.smoothing = s.smoothing;
    k.textOption = 0.0;
    k.composeSegments = 1;
    k.layerFill = 1;
    k.textString = 1;
    k.function = c.function;
    k.erase = type == 1 ? 1 : !s.saveRaster;
    k.target = 'I';

    // Edge conversion wraps one of the two records filled above, so both must be complete by now.
    // The returned operation tells the caller which record of h to pass.
    if (type == 2) {
        h->edge.mode = s.contour == 1 ? 3 : 2;
        h->edge.convert = s.contour == 1 ? (void*)&h->contour : (void*)&h->convert;
        return REDIT_EDGE;
    }
    return s.contour == 1 ? REDIT_CONTOUR : REDIT_CONVERT;
}

int PickReferenceLine(GeoPoint* out, double* angle) {
    GeoLine line = {};
    if (!GetLine(nullptr, nullptr, GetPrompt(kPromptReferenceFirst),
                 GetPrompt(kPromptReferenceSecond), nullptr, &line))
        return 0;
    GeoPoint a = {line.x1, line.y1}, b = {line.x2, line.y2};
    GeoPoint mid;
    geoMidpoint(&a, &b, &mid);
    *out = UcsToPixel(mid);
    double deg = geoVectorAngle(&a, &b) * 180.0 / kPi;
    // A line has no forward sense, so angles from 0 to 360 degrees fold into the range above -90
    // up to 90: 200 becomes 20, 135 becomes -45 and 270 becomes 90.
    if (deg > 180) deg -= 180;
    if (deg > 90) deg -= 180;
    *angle = deg;
    return 1;
}

int AskReferenceDistance(double* out) {
    double distance = 0;
    if (!GetDistance(GetPrompt(kPromptReferenceDistance), nullptr, &distance)) return 0;
    *out = UcsToPixelLength(distance);
    return 1;
}

namespace {

// Request 32: directions picked as lines, each with its angle and tolerance.
int pickRefDirections() {
    // Pairs gather in a local array and reach the driver's list only at the end, so a cancel at
    // the line prompts adds nothing.
    GeoPoint pairs[kReferenceEntries];
    int n = 0;
    for (;;) {
        GeoPoint mid;
        double angle = 0;
        if (!PickReferenceLine(&mid, &angle)) {
            if (GetLastInputStatus() == kInputCancelled) return -1;
            break;
        }
        Formatted prompt(kPromptReferenceAngle, angle);
        // Enter accepts the measured angle. Any other failure drops this line and asks for the
        // next, as does a distance that is missing or 0.
        if (!GetReal(0, prompt.text, &angle) && GetLastInputStatus() != kInputEnter) continue;
        double distance = 0;
        if (!AskReferenceDistance(&distance) || distance == 0) continue;
        if (n + 2 <= kReferenceEntries) {
            pairs[n++] = mid;
            // The prompt works in degrees and the list in radians: 45 is stored as about 0.785.
            pairs[n++] = {angle * kPi / 180, distance};
        }
    }
    AppendReferencePairs(&driver().refDirections, pairs, n);
    return 2;
}

// Request 64: directions without a position, typed or taken from a picked line.
int pickReferenceLines() {
    GeoPoint pairs[kReferenceEntries];
    int n = 0;
    double angle = 0;
    for (;;) {
        // Enter at the angle prompt announces the last round: the distance is still asked for the
        // angle shown. Enter or 0 there finishes without a new pair, while a real distance adds
        // one more and then finishes.
        int ended = 0;
        Formatted prompt(kPromptRefLineAngle, angle);
        if (!GetRealOrKeyword(0, frame().keywords.exitOnly2, GetPrompt(kPromptRefLineKeywords),
                              prompt.text, &angle)) {
            int32_t status = GetLastInputStatus();
            if (status == kInputCancelled) return -1;
            if (status == kInputEnter) {
                ended = 1;
            } else { // the keyword: the angle of a picked line
                GeoPoint unused;
                if (!PickReferenceLine(&unused, &angle)) {
                    if (GetLastInputStatus() == kInputCancelled) return -1;
                    continue;
                }
            }
        }
        double distance = 0;
        if (!AskReferenceDistance(&distance)) {
            if (ended && GetLastInputStatus() == kInputEnter) break;
            continue;
        }
        if (ended && distance == 0) break;
        if (distance != 0 && n + 2 <= kReferenceEntries) {
            // The fixed -1, 0 stands where pickRefDirections stores the line's midpoint.
            pairs[n++] = {-1, 0};
            pairs[n++] = {angle * kPi / 180, distance};
        }
        if (ended) break;
    }
    AppendReferencePairs(&driver().referenceLines, pairs, n);
    return 2;
}

} // namespace

// A result of -1 abandons the command, 1 reports a gap newly stored in the settings, 2 covers the
// other served requests and 0 an unknown one. With a null width a measurement is made but not
// handed back.
int HandleConvertPick(int request, double* width) {
    switch (request) {
    case 16: {
        GeoPoint a, b;
        if (!PromptNextPoint(7, GetPrompt(kPromptBoxFirst), zcedGetPoint, 0, nullptr, nullptr,
                             &a) ||
            !PromptNextPoint(7, GetPrompt(kPromptBoxOther), zcedGetCorner, 0, nullptr, &a, &b))
            return -1;
        double dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y);
        // The shorter side counts, so a box of 3 by 0.5 gives 0.5 whichever way it was drawn.
        if (width) *width = dx > dy ? dy : dx;
        return 2;
    }
    case 32:
        return pickRefDirections();
    case 48:
        // A failed measurement keeps the old width and still returns 2, so the dialog reopens.
        if (measuredWidth() && width) *width = widthFromPickedLine();
        return 2;
    case 64:
        return pickReferenceLines();
    case 80: {
        double distance = 0;
        if (GetDistance(GetPrompt(kPromptGapDistance), nullptr, &distance) && distance > 0) {
            interact().vectorOutput.gapJump = (int32_t)UcsToPixelLength(distance);
            return 1;
        }
        return 2;
    }
    default:
        return 0;
    }
}

int AskWidthMode(double* width, PenWidthEditorFn editPenWidths) {
    VectorOutputSettings& s = interact().vectorOutput;
    int prompt = s.widthMode == 1   ? kPromptWidthTable
                 : s.widthMode == 2 ? kPromptWidthAverage
                                    : kPromptWidthFixed;
    Formatted text(prompt, *width);
    double value = *width;
    // The mode is changed in a local and stored at the end, so a cancelled pen editor or line
    // measurement leaves the setting as it was.
    int32_t mode = s.widthMode;
    int32_t status;
    if (GetRealOrBox(frame().keywords.exitChoice4, GetPrompt(kPromptWidthKeywords), text.text, 0,
                     10000.0, &value)) {
        status = GetLastInputStatus();
    } else {
        status = GetLastInputStatus();
        if (status == kInputCancelled || status == kInputUnreadable) return 0;
        // Enter: the current mode's action again with the shown width; a fixed width is
        // kept as it is (it is no new typed value to convert).
        if (status == kInputEnter) {
            // From here status acts as the keyword's number: Enter in mode 1 opens the pen editor
            // again and in mode 4 asks for another line to measure.
            if (mode != 1 && mode != 2 && mode != 4) return 1;
            status = mode;
        }
    }
    switch (status) {
    // The fixed width is a length of the drawing, as the redraw reads it (width x dpi / scale
    // pixels): a box or a typed number is taken in the drawing's units as it stands.
    case kInputBoxMeasured:
        *width = value;
        mode = 3;
        break;
    case 1:
        if (!editPenWidthTable(editPenWidths)) return 0;
        zcedGraphScr();
        mode = 1;
        break;
    case 2:
        mode = 2;
        break;
    case kInputNumberTyped:
        *width = value;
        mode = 3;
        break;
    case 4:
        if (!measuredWidth()) return 0;
        *width = widthFromPickedLine();
        mode = 4;
        break;
    default:
        break;
    }
    s.widthMode = mode;
    return 1;
}

int AskConversionSettings(int type, double* width, PenWidthEditorFn editPenWidths) {
    VectorOutputSettings& s = interact().vectorOutput;
    const PromptKeywordTables& keywords = frame().keywords;
    // The width is handed back only when all questions succeed.
    double w = *width;
    if (!askChoice(keywords.convertChoiceC, kPromptKindKeywords,
                   s.contour == 1 ? kPromptKindContour : kPromptKindCad, &s.contour))
        return 0;
    // Type 2 skips this question, just as BuildConvertHandles ignores rectifyMode for it. The mode
    // is stored after the pick, so a cancelled pick keeps the old one.
    if (s.contour == 0 && type != 2) {
        int32_t mode = s.rectifyMode;
        int prompt = mode == 1   ? kPromptRectifyNone
                     : mode == 2 ? kPromptRectifyRef
                                 : kPromptRectifyOrtho;
        if (!askChoice(keywords.convertChoiceA, kPromptRectifyKeywords, prompt, &mode)) return 0;
        if (mode == 2 && HandleConvertPick(32, &w) < 0) return 0;
        s.rectifyMode = mode;
    }
    if (type == 0) {
        int32_t byWidth = s.byWidth;
        if (!askChoice(keywords.convertChoiceB, kPromptByWidthKeywords,
                       byWidth ? kPromptByWidthTable : kPromptByWidthNone, &byWidth))
            return 0;
        // Enter on a table already in use does not open the editor; choosing the table explicitly
        // does. The status belongs to the latest input, so it has to be read before anything else
        // is asked.
        if (byWidth == 1 && GetLastInputStatus() != kInputEnter) {
            if (!editPenWidthTable(editPenWidths)) return 0;
            zcedGraphScr();
        }
        s.byWidth = byWidth;
    } else if (type == 1) {
        if (!AskWidthMode(&w, editPenWidths)) return 0;
    }
    if (type == 0 && s.contour == 0 && !askCadSwitches(s, keywords)) return 0;
    if (s.contour == 1) {
        // Smoothing has no choice between polyline and spline, but it still asks for the smoothing
        // value.
        if (type != 1 && !askChoice(keywords.convertChoiceD, kPromptCurveKeywords,
                                    s.spline ? kPromptSplineKind : kPromptPolylineKind, &s.spline))
            return 0;
        if (!askSmoothing(s)) return 0;
    }
    if (type != 1 && !askElevationAndKeep(s, keywords)) return 0;
    *width = w;
    return 1;
}

int ConvertRaster(BridgeState& session, const ImageRecord& current, int type,
                  const ConvertTools& tools) {
    ImageRecord* active = IsmActiveImageRecord(&current, tools.activate);
    // Nothing has been selected yet, so this exit needs no cancelPath.
    if (!active) return 0;
    ImageRecord& r = *active;
    ConvertDriverState& d = driver();
    if (d.smoothRuns == 10) d.smoothRuns = 1;
    // Cleared before the selection and the engine call, so that an earlier run's layer, mode or
    // failure does not carry over.
    session.vectorRun.outputLayer = nullptr;
    session.vectorRun.smoothMode = type == 1;
    session.vectorRun.outputFailed = 0;
    // The record keeps the width in the drawing's units (a change of units converts it), so it
    // is offered as it stands.
    double width = r.rubWidth;

    if (!SelectRasterArea(r, 1, &r.selectionOption, GetPrompt(kPromptConvertSelectKeywords), 0,
                          tools.rasterizeEntities))
        return cancelPath();
    // Tested before the settings are asked, and the selection is given up through cancelPath.
    if (!selectionHoldsInk()) {
        PromptText(GetPrompt(kPromptConvertNothingSelected));
        return cancelPath();
    }
    if (IsDialogMode() ? !runSettingsDialog(type, &width)
                       : !AskConversionSettings(type, &width, tools.editPenWidths))
        return cancelPath();
    // Both ways of asking worked on the local width, so a cancelled command leaves the record's
    // width unchanged.
    r.rubWidth = width;
    if (type == 1) d.smoothRuns++;
    PromptText(GetPrompt(kPromptConverting));
    PrintFormatted(L"\n");

    ConvertHandles h;
    int32_t op = BuildConvertHandles(r, type, &h);
    IsmHidePickImage();
    // The record passed must be the one that belongs to op; the three cases mirror what
    // BuildConvertHandles returns.
    int32_t result = runConversion(op, op == REDIT_EDGE      ? reditRecordRef(&h.edge)
                                       : op == REDIT_CONTOUR ? reditRecordRef(&h.contour)
                                                             : reditRecordRef(&h.convert));
    // Comes before the result is tested, so the drawing is refreshed after a failure as well.
    RefreshDrawing();
    if (result == 0) return 1;
    ReportRasterEditError(result);
    return cancelPath();
}

int ConvertAndSelectAll(BridgeState& session, const ImageRecord& current,
                        RasterizeEntitiesFn rasterize, ActivateImageFn activate) {
    ImageRecord* active = IsmActiveImageRecord(&current, activate);
    if (!active || !SelectRasterArea(*active, 1, &active->selectionOption,
                                     GetPrompt(kPromptConvertSelectKeywords), 1, rasterize))
        return 0;
    interact().vectorOutput.byWidth = 0;
    session.vectorRun.smoothMode = 0;
    session.vectorRun.outputFailed = 0;
    // Zero initialisation leaves the options that are not named here off. The run straightens to
    // the two axes, promotes alignments and erases the raster, whatever the user's settings say.
    aHandleConvert c = {};
    c.orthoTolerance = c.gridTolerance = 10.0;
    c.composedSegments = 1;
    c.promoteAlignments = 1;
    c.erase = 1;
    c.function = convertCallBack;
    const GeoPoint axes[4] = {{0, 0}, {0, 0}, {0, 0}, {kPi / 2, 0}};
    int32_t count = 0;
    appendRectify(&count, axes, 4);
    // The same shared array that BuildConvertHandles fills; starting from 0 replaces its entries.
    c.rectifyInfo.vertcnt = count;
    c.rectifyInfo.vertlst = driver().rectify;
    PromptText(GetPrompt(kPromptConverting));
    PrintFormatted(L"\n");
    int32_t result;
    // This call runs without the status-bar meter but treats an exception as runConversion does.
    try {
        result = reditCall<REDIT_CONVERT>(c);
    } catch (...) {
        result = REDIT_RES_DRAW_MEMORY;
    }
    if (result != 0) {
        ReportRasterEditError(result);
        return 0;
    }
    reditCall<REDIT_CLEAR>();
    interact().vectorOutput.byWidth = 1;
    resbuf rb = {};
    // The new selection is offered only when the host variable can be read as a short and is
    // non-zero.
    if (zcedGetVar(GetPrompt(kPromptPickFirstVar), &rb) == RTNORM && rb.restype == RTSHORT &&
        rb.resval.rint != 0) {
        zds_name all = {0, 0};
        if (zcedSSGet(L"X", nullptr, nullptr, nullptr, all) != RTNORM) return 0;
        zcedSSSetFirst(all, nullptr);
        // The set was created by zcedSSGet and is released here once it has been handed to the
        // host.
        zcedSSFree(all);
    }
    return 1;
}
