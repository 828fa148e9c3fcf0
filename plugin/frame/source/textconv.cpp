/*
 * textconv.cpp - conversion between the ANSI code page and wide strings.
 *
 *   AnsiToWide, AnsiToWideAlloc, WideToAnsi, WideToAnsiAlloc, GetCachedCodePage,
 *   ReportConversionError, ReportConversionErrorIn, UpperCaseByte, UpperCaseString
 *
 * The code page is the host's active one, read at the first conversion and kept for the
 * life of the plug-in; the conversions are the host's, with flags 0.
 */
#include "frame/framestate.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "zced.h"
#include "zwwin.h"

namespace {

// A value below zero in the frame's cell means the page has not been read yet; zero or more is
// used as it stands. The state must therefore start negative for GetACP to be asked.
UINT convCodePage() {
    int32_t& codePage = frame().ansiCodePage;
    if (codePage < 0) codePage = (int32_t)GetACP();
    return (UINT)codePage;
}

// Small accented letters of code page 850 and their capitals.
const unsigned char kOemCase[24][2] = {
    {129, 154}, {130, 144}, {131, 182}, {132, 142}, {133, 183}, {134, 143}, {135, 128}, {136, 210},
    {137, 211}, {138, 212}, {139, 216}, {140, 215}, {141, 222}, {147, 226}, {148, 153}, {149, 227},
    {150, 234}, {151, 235}, {160, 181}, {161, 214}, {162, 224}, {163, 233}, {164, 165}, {198, 199}};

struct UpperTable {
    unsigned char map[256];
    UpperTable() {
        // The identity map goes in first because the two later loops overwrite single entries: 'a'
        // (97) becomes 65, 129 becomes 154, and a byte without a capital stays itself.
        for (int i = 0; i < 256; ++i)
            map[i] = (unsigned char)i;
        for (int c = 'a'; c <= 'z'; ++c)
            map[c] = (unsigned char)(c - 'a' + 'A');
        for (const auto& pair : kOemCase)
            map[pair[0]] = pair[1];
    }
};

// Filled by its constructor during start-up of the module, so UpperCaseByte must not be called
// from another file's static initialiser, which may run earlier.
const UpperTable g_upper;

} // namespace

// Unlike convCodePage this does not fetch the page, so the result is negative until a first
// conversion has run.
int GetCachedCodePage() {
    return frame().ansiCodePage;
}

// bufferChars counts the terminating NUL, because the length -1 makes the host convert it too. A
// text that does not fit gives null, and the buffer must then not be read as a string.
wchar_t* AnsiToWide(const char* text, wchar_t* buffer, int bufferChars) {
    if (!text || !buffer || bufferChars <= 0) return nullptr;
    int n = MultiByteToWideChar(convCodePage(), 0, text, -1, buffer, bufferChars);
    return n > 0 ? buffer : nullptr;
}

// Converts twice: the first call only measures, the second fills. For "abc" in a single-byte page
// n is 4, the NUL included. The caller owns the block and releases it with memFree; running out of
// memory is also reported to the user.
wchar_t* AnsiToWideAlloc(const char* text) {
    if (!text) return nullptr;
    int n = MultiByteToWideChar(convCodePage(), 0, text, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    wchar_t* wide = (wchar_t*)memAlloc((size_t)n * sizeof(wchar_t));
    if (!wide) {
        ReportRasterEditError(kPromptOutOfMemory);
        return nullptr;
    }
    if (MultiByteToWideChar(convCodePage(), 0, text, -1, wide, n) <= 0) {
        memFree(wide);
        return nullptr;
    }
    return wide;
}

// On failure the buffer is left as an empty string as well as null being returned, which lets
// WriteDebugLog use its buffers without looking at the result.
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
        ReportRasterEditError(kPromptOutOfMemory);
        return nullptr;
    }
    if (WideCharToMultiByte(convCodePage(), 0, text, -1, narrow, n + 1, nullptr, nullptr) <= 0) {
        memFree(narrow);
        return nullptr;
    }
    return narrow;
}

void ReportConversionError(const wchar_t* text) {
    zcutPrintf(GetPrompt(kPromptCannotConvertText), text ? text : L"");
    PrintLastSystemError();
}

void ReportConversionErrorIn(const wchar_t* place) {
    zcutPrintf(GetPrompt(kPromptConversionFailedIn), place ? place : L"");
    PrintLastSystemError();
}

// Values of 256 and up skip the table, so an EOF passed as unsigned comes back as -1.
int UpperCaseByte(unsigned value) {
    return value >= 256 ? (int)value : g_upper.map[value];
}

char* UpperCaseString(char* text) {
    if (!text) return nullptr;
    // Without the cast to unsigned char, a signed byte such as 129 would widen to a huge value and
    // come back unchanged instead of as 154.
    for (char* p = text; *p; ++p)
        *p = (char)UpperCaseByte((unsigned char)*p);
    return text;
}
