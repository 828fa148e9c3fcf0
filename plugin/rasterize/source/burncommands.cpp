/*
 * burncommands.cpp - RasterizeEntities, Cmd_GRASTER, Cmd_GBURN, Cmd_TESTPLOT,
 * EditPenWidthTable, EndProgressHook and the rasteriser's installer.
 *
 * The entities of a run are the host selection set the session keeps as its burn selection:
 * the walker moves the progress meter only for its members, and the image table's question
 * before a burn of every entity selects into it too.  The set is released whenever a run
 * ends.  A run takes the set, the rasteriser's record and the image record once, where it
 * starts, and hands them down (RasterWalk).
 */
#include "rasterize/burncommands.h"

#include "bridge/bridge.h"
#include "bridge/promptids.h"
#include "frame/commands.h"
#include "frame/config.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/input.h"
#include "interact/promptids.h"
#include "rasterize/promptids.h"
#include "rasterize/rasterizedialog.h"
#include "rasterize/rasterstate.h"
#include "rasterize/shxfont.h"
#include "rasterize/walker.h"
#include "rasterize/walksupport.h"
#include "zced.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The value of the variable named by prompt 173 under which a selection without a length is
// no error in mode 2.
constexpr int32_t kSelectionStateNoError = 4;
constexpr double kMaximumWidth = 10000.0;
constexpr int32_t kMaximumPixelWidth = 32767;
constexpr int kPenEditorPens = 7;   // the pens the editor shows and changes
constexpr int kPenEditorCopied = 8; // the entries it copies and stores back

void releaseSelection(zds_name& set) {
    if (set[0] || set[1]) zcedSSFree(set);
    set[0] = set[1] = 0;
}

// A run that ends here: the set released, 0.
int refuse(zds_name& set) {
    releaseSelection(set);
    return 0;
}

// The entities of the run into the burn set: every entity of the drawing for GBURN, else
// the user's selection.  0 when the run ends here.
int selectEntities(zds_name& set, bool everyEntity) {
    releaseSelection(set); // a set left by the question before a burn of everything
    if (everyEntity) {
        if (zcedSSGet(L"X", nullptr, nullptr, nullptr, set) == RTCAN) return refuse(set);
        return 1;
    }
    if (zcedSSGet(nullptr, nullptr, nullptr, nullptr, set) != RTNORM) return refuse(set);
    return 1;
}

// The selection's length; -1 when the run ends here, with its answer in *result.
int32_t selectionLength(zds_name& set, int mode, int* result) {
    int32_t length = 0;
    if (zcedSSLength(set, &length) != RTNORM) {
        resbuf state = {};
        if (zcedGetVar(GetPrompt(kPromptSelectionStateVariable), &state) == RTNORM &&
            state.restype == RTSHORT && state.resval.rint == kSelectionStateNoError &&
            mode == kRasterizeIntoSelection) {
            releaseSelection(set);
            *result = 1;
            return -1;
        }
        if (state.restype == RTSTR) delete[] state.resval.rstring;
        PromptText(GetPrompt(kPromptSelectionUnreadable));
        *result = refuse(set);
        return -1;
    }
    if (length <= 0) {
        if (mode == kRasterizeIntoPicture) PromptText(GetPrompt(kPromptNothingSelected));
        *result = refuse(set);
        return -1;
    }
    return length;
}

// The width of the raster line the user picks, in the record's paper units; the width is
// kept when the pick is cancelled.
void pickLineWidth(const ImageRecord& r, double* width) {
    if (PickRasterLineWidth() && r.dpi > 0) *width = session().pickedLineWidth / r.dpi * r.scale;
}

// The smaller side of a box the user gives; 0 when a corner is cancelled.
int boxWidth(double* width) {
    zds_point first = {}, other = {};
    zcedInitGet(RSG_NONULL | RSG_NOZERO | RSG_NONEG, nullptr);
    if (zcedGetPoint(nullptr, GetPrompt(kPromptBoxFirstCorner), first) != RTNORM) return 0;
    zcedInitGet(RSG_NONULL | RSG_NOZERO | RSG_NONEG, nullptr);
    if (zcedGetCorner(first, GetPrompt(kPromptBoxOtherCorner), other) != RTNORM) return 0;
    *width = std::min(std::fabs(other[0] - first[0]), std::fabs(other[1] - first[1]));
    return 1;
}

// The dialog loop of mode 0: box and pick requests served until OK or Cancel.
int settleWidthByDialog(ImageRecord& r, RasterizeSettings& settings, RasterizeParams* params) {
    if (r.rasterizeWidthIsDefault == 1) settings.widthSource = kWidthSourcePenTable;
    for (;;) {
        switch (RunRasterizeDialog(params)) {
        case 0:
            return 0;
        case 16:
            if (!boxWidth(&params->width)) return 0;
            break;
        case 48:
            pickLineWidth(r, &params->width);
            break;
        default:
            r.rasterizeWidthIsDefault = settings.widthSource == kWidthSourcePenTable ? 1 : 0;
            return 1;
        }
    }
}

// The command line of mode 0: the width (a number, a box, the pen table or a picked line),
// then whether the burnt entities are kept.
int settleWidthOnCommandLine(ImageRecord& r, RasterizeParams* params) {
    FrameState& state = frame();
    wchar_t shown[512];
    zwSnwprintf(
        shown, std::size(shown),
        GetPrompt(r.rasterizeWidthIsDefault ? kPromptWidthTableDefault : kPromptWidthFixedDefault),
        params->width);
    double value = params->width;
    int32_t status;
    if (GetRealOrBox(state.keywords.exitChoice3, GetPrompt(kPromptWidthKeywordList), shown, 0,
                     kMaximumWidth, &value)) {
        params->width = value;
        status = GetLastInputStatus();
    } else {
        status = GetLastInputStatus();
        if (status == kInputCancelled) return 0;
        if (status == kInputEnter) status = r.rasterizeWidthIsDefault ? 1 : kInputNumberTyped;
    }
    r.rasterizeWidthIsDefault = 0;
    if (status == 1) {
        if (!EditPenWidthTable()) return 0;
        r.rasterizeWidthIsDefault = 1;
    } else if (status == 4) {
        pickLineWidth(r, &params->width);
    }
    wchar_t question[512];
    zwSnwprintf(question, std::size(question), GetPrompt(kPromptQuestionSuffix),
                GetPrompt(kPromptKeepBurntEntities), L"");
    int32_t keep = 0;
    // Escape here cancels the run: taking it as No would burn and erase the entities the
    // user may have meant to keep.
    if (!GetKeywordChoice(state.keywords.yesNo, GetPrompt(kPromptYesNoKeywords), question, &keep) &&
        GetLastInputStatus() == kInputCancelled)
        return 0;
    state.keepVectors = keep != 0 ? 1 : 0;
    return 1;
}

// The record's pixel width for the walker: resolution x width (millimetres brought to
// inches), rounded half away from zero, at least 1 and at most 32767 pixels.
int32_t pixelWidth(const ImageRecord& r, double width) {
    double p = r.dpi * width;
    if (r.units == 2) p /= 25.4;
    p = p >= 0 ? p + 0.5 : p - 0.5;
    // Below 1 also takes a negative or NaN width of a damaged record: a line is at least a
    // pixel wide.
    if (!(p >= 1)) return 1;
    return p > kMaximumPixelWidth ? kMaximumPixelWidth : static_cast<int32_t>(p);
}

// The count pass of the progress meter; the total is at least 1.
void countEntities(const RasterWalk& walk, int32_t length) {
    RasterizeState& st = walk.state;
    st.workTotal = 0;
    st.workRemaining = 0;
    st.workDepth = 0;
    st.lastPercent = -1;
    st.blockDepth = 0; // an earlier run may have ended inside a block by an exception
    zds_name entity;
    for (int32_t i = 0; i < length; ++i) {
        if (zcedSSName(walk.selection, i, entity) != RTNORM) continue;
        if (CountEntities(walk, entity) == 2) {
            ReportMessage(GetPrompt(kPromptDrawMemory));
            break;
        }
    }
    if (st.workTotal <= 0) st.workTotal = 1;
    zcutPrintf(L" %d %s\n", st.workTotal, GetPrompt(kPromptEntitiesToBurn));
    st.workRemaining = st.workTotal;
}

// Walks every entity of the set; true when one failed for a cause not yet reported (a font
// that cannot be found or read has said so itself, and no memory message follows it).  keep:
// the entities burnt into the picture stay in the drawing.
bool walkEntities(const RasterWalk& walk, ImageRecord& r, bool keep, int mode, int32_t length,
                  double width) {
    bool failed = false;
    zds_name entity;
    for (int32_t i = 0; i < length; ++i) {
        if (zcedSSName(walk.selection, i, entity) != RTNORM) continue;
        (mode == kRasterizeIntoPicture ? r.rasterizeWidth : r.rubWidth) = width;
        const uint32_t fontFailures = ShxFontFailures();
        switch (RasterizeEntity(walk, entity, nullptr, mode == kRasterizeIntoPicture ? 1 : 0, 0,
                                L"", 1)) {
        case WALK_FAILED:
            if (ShxFontFailures() == fontFailures) failed = true;
            break;
        case WALK_KEEP:
            break;
        case WALK_EXPLODED:
            // The explosion erased it; the host's delete toggles it back.
            if (mode == kRasterizeIntoSelection || keep) zcdbEntDel(entity);
            break;
        default:
            if (mode == kRasterizeIntoPicture && !keep) zcdbEntDel(entity);
            break;
        }
    }
    return failed;
}

// Steps of a run after the width is settled; the bracket is open in mode 0.
int burn(const RasterWalk& walk, zds_name& set, ImageRecord& r, bool keep, int mode, int32_t length,
         double width) {
    r.rasterizePixelWidth = pixelWidth(r, width);
    zcutPrintf(L"\n");
    zcutPrintf(L"%s",
               GetPrompt(mode == kRasterizeIntoPicture ? kPromptBurning : kPromptProcessingRaster));
    countEntities(walk, length);
    ShxForgetReportedFonts();
    zcedSetStatusBarProgressMeter(GetPrompt(kPromptBurnMeter), 0, 100);
    const bool failed = walkEntities(walk, r, keep, mode, length, width);
    zcedRestoreStatusBar();
    EndProgressHook();
    zcutPrintf(L"\r%s%d", GetPrompt(kPromptBurnDone), 100);
    if (mode == kRasterizeIntoPicture) {
        r.rasterizeWidth = width;
        zcedGraphScr();
        EndRasterize();
    } else {
        r.rubWidth = width;
    }
    if (failed) ReportMessage(GetPrompt(kPromptDrawMemory));
    releaseSelection(set);
    return 1;
}

// RasterizeEntities, over every entity of the drawing when everyEntity is set.
int rasterizeRun(int mode, ActivateImageFn activate, bool everyEntity) {
    FrameState& state = frame();
    ImageRecord* r = state.curImage;
    RasterizeParams params = {mode == kRasterizeIntoPicture ? r->rasterizeWidth : r->rubWidth};
    if (r->outOfMemory || !IsmEnsureActiveImage(r, activate)) return 0;
    // The activation may have made another record current.
    ImageRecord& image = *state.curImage;
    RasterizeState& rasterizer = rasterize();
    zds_name& set = session().burnSelection;
    if (!selectEntities(set, everyEntity)) return 0;
    int result = 0;
    const int32_t length = selectionLength(set, mode, &result);
    if (length < 0) return result;
    bool bracket = false;
    try {
        if (mode == kRasterizeIntoPicture) {
            const int settled = IsDialogMode()
                                    ? settleWidthByDialog(image, rasterizer.settings, &params)
                                    : settleWidthOnCommandLine(image, &params);
            if (!settled) return refuse(set);
            BeginRasterize();
            bracket = true;
        }
        const RasterWalk walk{rasterizer, image, set, state.keywords};
        return burn(walk, set, image, state.keepVectors != 0, mode, length, params.width);
    } catch (...) {
        // Whatever ends the run leaves the engine outside its bracket and no set held.
        if (bracket) EndRasterize();
        releaseSelection(set);
        throw;
    }
}

// GRASTER's run, over every entity for GBURN: an exception marks the record out of memory.
int burnIntoPicture(ImageRecord& image, ActivateImageFn activate, bool everyEntity) {
    try {
        return rasterizeRun(kRasterizeIntoPicture, activate, everyEntity);
    } catch (...) {
        image.outOfMemory = 1;
        zcedRestoreStatusBar();
        EndProgressHook();
        PrintEntityError(L"Rasterization()", GetPrompt(kPromptDrawMemory));
        ReportMessage(GetPrompt(kPromptCommandIncomplete));
        return 0;
    }
}

} // namespace

int RasterizeEntities(int mode, ActivateImageFn activate) {
    return rasterizeRun(mode, activate, false);
}

int Cmd_GRASTER(ImageRecord& image, ActivateImageFn activate) {
    return burnIntoPicture(image, activate, false);
}

int Cmd_GBURN(ImageRecord& image, ActivateImageFn activate) {
    // Every entity is the run's own choice, handed down: nothing is left behind for the next
    // GRASTER, whatever becomes of this run.
    burnIntoPicture(image, activate, true);
    return 1;
}

int Cmd_TESTPLOT() {
    zcutPrintf(GetPrompt(kPromptCommandNotBuilt));
    return 1;
}

int EditPenWidthTable() {
    ImageRecord& r = *frame().curImage;
    const bool inches = r.units == 1;
    double widths[kPenEditorCopied];
    for (int i = 0; i < kPenEditorCopied; ++i)
        widths[i] = r.penTable[i].width;
    for (;;) {
        zcedTextPage();
        zcutPrintf(L"%s\n\n%s\n%s\n\n%s\n\n%s", GetPrompt(kPromptPenTableTitle),
                   GetPrompt(kPromptPenHelpFirst), GetPrompt(kPromptPenHelpSecond),
                   GetPrompt(inches ? kPromptPenUnitsInches : kPromptPenUnitsMillimetres),
                   GetPrompt(kPromptPenColumns));
        for (int i = 0; i < kPenEditorPens; ++i) {
            zcutPrintf(L"\n");
            zcutPrintf(GetPrompt(kPromptPenLine1 + i), inches ? widths[i] : widths[i] * 25.4);
        }
        zcutPrintf(L"\n");
        int pen = 0;
        int answer = zcedGetInt(GetPrompt(kPromptPenNumber), &pen);
        if (answer == RTNONE)
            pen = 0;
        else if (answer == RTCAN)
            return 0;
        else if (answer != RTNORM) {
            PrintEntityError(GetPrompt(kPromptPenEditorName), nullptr);
            return 0;
        }
        if (pen == 0) {
            for (int i = 0; i < kPenEditorCopied; ++i)
                r.penTable[i].width = widths[i];
            return 1;
        }
        if (pen >= 1 && pen <= kPenEditorPens) {
            double width = 0;
            zcedInitGet(0, nullptr);
            answer = zcedGetReal(GetPrompt(kPromptPenWidth), &width);
            if (answer == RTNONE || answer == RTCAN) continue;
            if (answer != RTNORM) {
                PrintEntityError(GetPrompt(kPromptPenEditorName), nullptr);
                return 0;
            }
            if (width > 0 && std::isfinite(width)) {
                widths[pen - 1] = inches ? width : width / 25.4;
                continue;
            }
        }
        zcutPrintf(L"%s\n%s\n", GetPrompt(kPromptPenInvalid), GetPrompt(kPromptPenErrorGoOn));
        wchar_t any[256];
        zcedGetString(0, L"", any, std::size(any));
    }
}

void EndProgressHook() {}

void InstallRasterize() {
    rasterize().settings = RasterizeSettings(); // as a fresh load of the plug-in has them
}
