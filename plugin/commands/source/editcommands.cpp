/*
 * editcommands.cpp - the raster edit command bodies, the keep question and the slice strip.
 *
 *   Cmd_GRUB, Cmd_GACLEAN, Cmd_GHYBRIDMODE
 *   AskKeepSource, SliceStripPolygon, InstallEditCommands
 *
 * The command pattern: make sure an image is active (IsmEnsureActiveImage, which has said
 * why when it answers 0), build a selection, take further input, hide the pick image so that
 * the host image is redrawn once, run the transforming operation.  An engine result other
 * than 0 is reported; a refused input is not; either ends the edit with IsmCancelEdit, which
 * cancels without drawing the cancel back into the host image.
 */
#include "commands/editcommands.h"
#include "commands/promptids.h"

#include "bridge/drawback.h"
#include "bridge/imagetable.h"
#include "bridge/activation.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "geom.h"
#include "interact/input.h"
#include "rasterize/burncommands.h"
#include "redit.h"
#include "zced.h"

#include <cmath>
#include <cwchar>
#include <new>
#include <string>

EditCommandsState g_editCommandsState;

namespace {

// Reports an engine result and cancels the edit; 0, the body's answer.
int editFailed(int result) {
    ReportRasterEditError(result);
    IsmCancelEdit();
    return 0;
}

// A pick operation that starts a selection, then selection mode on; the first result that is
// not 0.
int startPick(int pickCode) {
    int result = RasterEdit(pickCode, nullptr);
    return result ? result : RasterEdit(REDIT_ADD, nullptr);
}

// " %s: 0,<1> : " with the switch on, " %s: <0>,1 : " off; %s the name of prompt 1175.
std::wstring hybridQuestion(int on) {
    return L" " + std::wstring(GetPrompt(kPromptEditHybridMode)) +
           (on ? L": 0,<1> : " : L": <0>,1 : ");
}

} // namespace

int Cmd_GRUB() {
    if (!IsmEnsureActiveImage(g_curImage)) return 0;
    if (int result = startPick(REDIT_PICK_CUT)) return editFailed(result);
    if (!RasterizeEntities(2)) {
        IsmCancelEdit();
        return 0;
    }
    if (int result = RasterEdit(REDIT_ERASE, nullptr)) return editFailed(result);
    return 1;
}

int Cmd_GACLEAN() {
    if (!IsmEnsureActiveImage(g_curImage)) return 0;
    PromptText(GetPrompt(kPromptEditCleaning));
    PromptText(L"");
    IsmClearImage();
    reditClean clean = {};
    REDIT_CLEAN_MODE(&clean) = 1;
    int result;
    // The cleaning library works in its own heaps; an exception must not leave the body.
    try {
        result = RasterEdit(REDIT_AUTOCLEAN, &clean);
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

int Cmd_GHYBRIDMODE() {
    // No image needed: the switch of the current record, the template when there is none.
    ImageRecord* record = g_curImage;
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
    } else if (!GetKeywordChoice(g_kwYesNo, GetPrompt(kPromptEditYesNoKeywords),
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
    g_editCommandsState = EditCommandsState();
    struct Row {
        const wchar_t* command;
        CommandBody body;
    };
    static const Row kBodies[] = {
        {L"GRUB", [](int32_t) { return Cmd_GRUB(); }},
        {L"GACLEAN", [](int32_t) { return Cmd_GACLEAN(); }},
        {L"GHYBRIDMODE", [](int32_t) { return Cmd_GHYBRIDMODE(); }},
    };
    for (const Row& row : kBodies)
        (void)SetCommandBody(row.command, row.body);
}
