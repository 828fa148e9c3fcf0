/*
 * textconv.cpp - conversion between the ANSI code page and wide strings.
 *
 *   AnsiToWide, AnsiToWideAlloc, WideToAnsi, WideToAnsiAlloc, GetCachedCodePage,
 *   ReportConversionError, ReportConversionErrorIn
 *
 * The code page is the host's active one, read at the first conversion and kept for the
 * life of the plug-in; the conversions are the host's, with flags 0.
 */
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "zced.h"
#include "zwwin.h"

namespace {

int g_ansiCodePage = -1;

UINT convCodePage() {
    if (g_ansiCodePage < 0) g_ansiCodePage = (int)GetACP();
    return (UINT)g_ansiCodePage;
}

} // namespace

int GetCachedCodePage() {
    return g_ansiCodePage;
}

wchar_t* AnsiToWide(const char* text, wchar_t* buffer, int bufferChars) {
    if (!text || !buffer || bufferChars <= 0) return nullptr;
    int n = MultiByteToWideChar(convCodePage(), 0, text, -1, buffer, bufferChars);
    return n > 0 ? buffer : nullptr;
}

wchar_t* AnsiToWideAlloc(const char* text) {
    if (!text) return nullptr;
    int n = MultiByteToWideChar(convCodePage(), 0, text, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    wchar_t* wide = (wchar_t*)memAlloc((size_t)n * sizeof(wchar_t));
    if (!wide) {
        ReportRasterEditError(1);
        return nullptr;
    }
    if (MultiByteToWideChar(convCodePage(), 0, text, -1, wide, n) <= 0) {
        memFree(wide);
        return nullptr;
    }
    return wide;
}

char* WideToAnsi(const wchar_t* text, char* buffer, int bufferBytes) {
    if (!buffer || bufferBytes <= 0) return nullptr;
    int n = text ? WideCharToMultiByte(convCodePage(), 0, text, -1, buffer, bufferBytes, nullptr,
                                       nullptr)
                 : 0;
    if (n <= 0) {
        buffer[0] = 0;
        return nullptr;
    }
    return buffer;
}

char* WideToAnsiAlloc(const wchar_t* text) {
    if (!text) return nullptr;
    int n = WideCharToMultiByte(convCodePage(), 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return nullptr;
    char* narrow = (char*)memAlloc((size_t)n + 1);
    if (!narrow) {
        ReportRasterEditError(1);
        return nullptr;
    }
    if (WideCharToMultiByte(convCodePage(), 0, text, -1, narrow, n + 1, nullptr, nullptr) <= 0) {
        memFree(narrow);
        return nullptr;
    }
    return narrow;
}

void ReportConversionError(const wchar_t* text) {
    zcutPrintf(GetPrompt(1130), text ? text : L"");
    PrintLastSystemError();
}

void ReportConversionErrorIn(const wchar_t* place) {
    zcutPrintf(GetPrompt(1131), place ? place : L"");
    PrintLastSystemError();
}

// The next conversion reads the host's code page again (tests switch code pages).
void ResetCachedCodePage() {
    g_ansiCodePage = -1;
}
