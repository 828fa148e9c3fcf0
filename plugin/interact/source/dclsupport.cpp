/*
 * dclsupport.cpp - the dialogs' shared pieces.
 *
 *   IsDialogPickRequest, DialogSwitchBit0, FormatDclText, SetTileFormatted,
 *   DrawImageBorder, FillImageTile, ParsePlainDecimal, DoneOk, DoneCancel,
 *   OpenDclDialog, RunDclDialog, RunDialogWithPicks
 */
#include "interact/dclsupport.h"

#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/cadservices.h"
#include "interact/interactstate.h"
#include "zcdb.h"
#include "frame/framestate.h"

#include <cmath>
#include <cstdarg>
#include <cwchar>
#include <string>

// Shared plumbing for the DCL dialogs: opening and running them, formatting tile text, drawing
// image tiles, reading typed decimals and closing with OK or Cancel. A dialog that needs a pick in
// the drawing ends with one of four result codes; RunDialogWithPicks recognises the code, has the
// pick served and runs the dialog again. Formatted text goes through one buffer in the interact
// state, so each formatting call overwrites the previous text.
int IsDialogPickRequest(int result) {
    return result == kDialogPickBoxWidth || result == kDialogPickReferenceLines ||
                   result == kDialogPickLineWidth || result == kDialogPickGap
               ? 1
               : 0;
}

int DialogSwitchBit0() {
    return RefreshDialogSwitches() & 1;
}

static const wchar_t* dclFormat(const wchar_t* format, va_list args) {
    wchar_t* text = interact().dclText;
    // A text too long for the buffer is cut, never refused: vswprintf fails on it.
    if (vswprintf(text, kDclTextChars, format ? format : L"", args) < 0)
        text[kDclTextChars - 1] = 0;
    return text;
}

const wchar_t* FormatDclText(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const wchar_t* text = dclFormat(format, args);
    va_end(args);
    return text;
}

// Since the text is built in the shared buffer, a result of FormatDclText must not be passed here
// as an argument: it would be read while being overwritten.
int SetTileFormatted(zds_hdlg dialog, const wchar_t* key, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const wchar_t* text = dclFormat(format, args);
    va_end(args);
    return zds_set_tile(dialog, key, text);
}

void DrawImageBorder(int x, int y, int width, int height, int colour) {
    // The far edges are inclusive: x = 0 with width 10 puts the right side at 9, the last column
    // inside the tile.
    const int right = x + width - 1, bottom = y + height - 1;
    zds_vector_image(x, y, x, bottom, colour);
    zds_vector_image(x, bottom, right, bottom, colour);
    zds_vector_image(right, bottom, right, y, colour);
    zds_vector_image(right, y, x, y, colour);
}

int FillImageTile(zds_hdlg dialog, const wchar_t* key, int colour, int border) {
    short width = 0, height = 0;
    if (zds_dimensions_tile(dialog, key, &width, &height) != RTNORM) return 0;
    if (zds_start_image(dialog, key) != RTNORM) return 0;
    zds_fill_image(0, 0, width, height, colour);
    if (border) DrawImageBorder(0, 0, width, height, 7);
    zds_end_image();
    return 1;
}

// Signs, spaces and exponents are refused, so "12.5" gives 12.5 while "-3" and "1e5" give 0. A
// caller cannot tell refused text from a typed zero.
double ParsePlainDecimal(const wchar_t* text) {
    if (!text || !*text) return 0;
    int points = 0;
    for (const wchar_t* c = text; *c; c++) {
        if (*c == L'.') {
            if (++points > 1) return 0;
        } else if (*c < L'0' || *c > L'9') {
            return 0;
        }
    }
    // Only digits and one point are left, which wcstod reads whole ("." alone reads nothing).
    double value = wcstod(text, nullptr);
    // A digit string too long for a double overflows to infinity, which is turned into 0 here.
    return std::isfinite(value) ? value : 0;
}

void DoneOk(zds_callback_packet* packet) {
    zds_done_dialog(packet->dialog, kDialogOk);
}

void DoneCancel(zds_callback_packet* packet) {
    zds_done_dialog(packet->dialog, kDialogCancel);
}

zds_hdlg OpenDclDialog(const wchar_t* name) {
    zds_hdlg dialog = nullptr;
    if (zds_new_dialog(name, GetDclFileId(), NULLCB, &dialog) == RTNORM && dialog) return dialog;
    std::wstring text = GetDlgPrompt(kDlgPromptDialogMissing);
    text += L'"';
    text += name ? name : L"";
    text += L"\"\n";
    zcdbFail(text.c_str());
    return nullptr;
}

int RunDclDialog(zds_hdlg dialog) {
    int status = kDialogCancel;
    if (zds_start_dialog(dialog, &status) != RTNORM) return kDialogCancel;
    return status;
}

// The first run gets 0; after each pick the runner gets the non-negative value that serve
// returned. A negative value from serve ends the loop as a cancel, without reopening the dialog.
int RunDialogWithPicks(DialogRunner runner, DialogPickServer serve, void* context) {
    int result = runner(0, context);
    while (IsDialogPickRequest(result)) {
        int reopen = serve(result, context);
        if (reopen < 0) return kDialogCancel;
        result = runner(reopen, context);
    }
    return result;
}
