/*
 * services.cpp - neighbouring services the frame needs: engine-error and system-error
 * reports, the user message, the message boxes, the dialog switches, the command-echo
 * variable, the document count.
 *
 *   ReportMessage, MessagesInBoxes, ReportRasterEditError, PrintSystemError,
 * PrintLastSystemError, GetLastSystemError, SetLastSystemError, ShowMessageBox, ShowWarningBox,
 * AskOkCancel, AskYesNoCancel, GetDialogSwitches, RefreshDialogSwitches, SetCommandEcho,
 * DocumentCount
 *
 * The message boxes live here, at the bottom of the plug-in, because every layer above asks
 * its questions through them.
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
    if (MessagesInBoxes()) {
        ShowWarningBox(text);
    } else {
        zcedPrompt(L"\n");
        zcedPrompt(text);
        fputc(7, stdout);
    }
}

uint32_t GetLastSystemError() {
    return frame().lastSystemError;
}

void SetLastSystemError(uint32_t error) {
    frame().lastSystemError = error;
}

void PrintSystemError(uint32_t error) {
    if (error == 0) return;
    const char* text = strerror((int)error);
    if (!text || !*text) return;
    zcutPrintf(L"%S\n", text);
}

void PrintLastSystemError() {
    PrintSystemError(frame().lastSystemError);
}

void ReportRasterEditError(int code) {
    uint32_t pending = frame().lastSystemError;
    ReportMessage(GetPrompt(code));
    if (code == kPromptOutOfMemory || code == kPromptOutOfMemoryRaster)
        frame().curImage->outOfMemory = 1;
    PrintSystemError(pending);
}

int32_t ShowMessageBox(const wchar_t* text, uint32_t type) {
    return MessageBoxW(nullptr, text, GetPrompt(kPromptWarningCaption), type);
}

int32_t ShowWarningBox(const wchar_t* text) {
    ShowMessageBox(text, MB_OK | MB_ICONWARNING);
    return 1;
}

int32_t AskOkCancel(const wchar_t* text, int32_t* answer) {
    int32_t button = ShowMessageBox(text, MB_OKCANCEL | MB_ICONWARNING);
    if (answer && button == IDOK) *answer = 1;
    if (answer && button == IDCANCEL) *answer = 0;
    return 1;
}

int32_t AskYesNoCancel(const wchar_t* text, int32_t* answer) {
    int button = MessageBoxW(nullptr, text, GetDlgPrompt(kDlgPromptQuestionCaption),
                             MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer) *answer = button == IDYES ? 1 : 0;
    return button == IDYES || button == IDNO ? 1 : 0;
}

int32_t GetDialogSwitches() {
    int32_t switches = 0;
    if (readShortVar(GetDlgPrompt(kDlgPromptDialogSwitchVar)) != 0) switches |= 1;
    if (readShortVar(GetDlgPrompt(kDlgPromptFileDialogVar)) != 0) switches |= 2;
    return switches;
}

int32_t RefreshDialogSwitches() {
    return frame().dialogSwitches = GetDialogSwitches();
}

bool MessagesInBoxes() {
    return HostHasDialogs() && frame().dialogSwitches != 0;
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
