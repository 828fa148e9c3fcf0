/*
 * services.cpp - neighbouring services the frame needs: engine-error and system-error
 * reports, the user message, the warning box, the dialog switches, the command-echo
 * variable, the document count.
 *
 *   ReportMessage, ReportRasterEditError, PrintSystemError, PrintLastSystemError,
 * GetLastSystemError, SetLastSystemError, ShowWarningBox, GetDialogSwitches, SetCommandEcho,
 * DocumentCount
 *
 * The "system error" is the plug-in's own cell, set from errno by its failing system calls;
 * its text is the C library's.
 */
#include "frame/framestate.h"
#include "frame/imagerecord.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "zced.h"
#include "zwwin.h"

#include <cstdio>
#include <cstring>

namespace {

short readShortVar(const wchar_t* name) {
    resbuf rb = {};
    if (zcedGetVar(name, &rb) != RTNORM) return 0;
    if (rb.restype == RTSTR) {
        delete[] rb.resval.rstring;
        return 0;
    }
    return rb.restype == RTSHORT ? rb.resval.rint : 0;
}

} // namespace

void ReportMessage(const wchar_t* text) {
    if (g_hostMajorVersion > 11 && g_dialogSwitches != 0) {
        ShowWarningBox(text);
    } else {
        zcedPrompt(L"\n");
        zcedPrompt(text);
        fputc(7, stdout);
    }
}

uint32_t GetLastSystemError() {
    return g_frameState.lastSystemError;
}

void SetLastSystemError(uint32_t error) {
    g_frameState.lastSystemError = error;
}

void PrintSystemError(uint32_t error) {
    if (error == 0) return;
    const char* text = strerror((int)error);
    if (!text || !*text) return;
    zcutPrintf(L"%S\n", text);
}

void PrintLastSystemError() {
    PrintSystemError(g_frameState.lastSystemError);
}

void ReportRasterEditError(int code) {
    uint32_t pending = g_frameState.lastSystemError;
    ReportMessage(GetPrompt(code));
    if (code == kPromptOutOfMemory || code == kPromptOutOfMemoryRaster) g_curImage->outOfMemory = 1;
    PrintSystemError(pending);
}

int32_t ShowWarningBox(const wchar_t* text) {
    MessageBoxW(nullptr, text, GetPrompt(kPromptWarningCaption), MB_OK | MB_ICONWARNING);
    return 1;
}

int32_t GetDialogSwitches() {
    int32_t switches = 0;
    if (readShortVar(GetDlgPrompt(kDlgPromptDialogSwitchVar)) != 0) switches |= 1;
    if (readShortVar(GetDlgPrompt(kDlgPromptFileDialogVar)) != 0) switches |= 2;
    return switches;
}

int32_t SetCommandEcho(int32_t value) {
    resbuf rb = {};
    short previous = readShortVar(GetPrompt(kPromptCommandEchoVar));
    rb.restype = RTSHORT;
    rb.resval.rint = (short)value;
    zcedSetVar(GetPrompt(kPromptCommandEchoVar), &rb);
    return previous;
}

int DocumentCount() {
    ZcApDocManager* manager = zcDocManagerPtr();
    return manager ? manager->documentCount() : 0;
}
