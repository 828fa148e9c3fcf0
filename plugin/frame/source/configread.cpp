/*
 * configread.cpp - reading "zelrast.cfg" into an image record.
 *
 *   ReadConfigurationFile, ParseConfigLength, ParseNumberPair
 *
 * The file is read in pieces of at most 1021 bytes, each converted with the ANSI code page.
 * A piece is split at its first '=' into a key (blanks removed, upper-cased) and a value
 * (outer whitespace removed); the key is looked up in the key table and its rule, in
 * configkeys.cpp, checks and stores the value.  The unit system is a running state of the
 * read: the metric-scale key switches lengths to millimetres, the scale key back to inches;
 * the drawing's own units have the last word.
 */
#include "configread.h"

#include "frame/framestate.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/utils.h"
#include "zced.h"
#include "zcdb.h"

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace {

const int kPieceBytes = 1021;
// The drawing's insertion-units codes of the two systems the record knows.
const int kInsunitsInches = 1;
const int kInsunitsMillimetres = 4;
const size_t kKeyCopyChars = 249;

bool isConfigSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

void trimTrailing(wchar_t* s) {
    size_t n = wcslen(s);
    while (n > 0 && isConfigSpace(s[n - 1]))
        s[--n] = 0;
}

// The bad-line message with the key and the value, then its tail and a line break.
void cfgReport(const wchar_t* key, const wchar_t* value) {
    zcutPrintf(GetPrompt(kPromptBadConfigLine), key, value);
    zcutPrintf(L"%s", GetPrompt(kPromptLineIgnored));
    zcutPrintf(L"\n");
}

// Splits one piece and applies it.  0 only when memory ran out.
int cfgPiece(CfgRead* c, wchar_t* piece) {
    wchar_t* start = piece;
    while (*start && isConfigSpace(*start))
        ++start;
    if (!*start) return 1;
    if (wcsncmp(piece, L"REM ", 4) == 0 || wcsncmp(piece, L"rem ", 4) == 0) return 1;
    wchar_t* equals = wcschr(start, L'=');
    if (!equals || equals - start <= 1) {
        if (equals) *equals = 0;
        trimTrailing(start);
        cfgReport(start, L"");
        return 1;
    }
    wchar_t key[1024];
    size_t n = 0;
    for (wchar_t* p = start; p < equals; ++p)
        if (*p != L' ') key[n++] = (wchar_t)towupper(*p);
    key[n] = 0;
    trimTrailing(key);
    wchar_t copy[kKeyCopyChars + 1];
    wcsncpy(copy, key, kKeyCopyChars);
    copy[kKeyCopyChars] = 0;
    const wchar_t* prefix = GetPrompt(kPromptPenKeyPrefix);
    size_t prefixLength = wcslen(prefix);
    if (prefixLength > 0 && wcsncmp(copy, prefix, prefixLength) == 0 &&
        prefixLength < kKeyCopyChars)
        copy[prefixLength] = 0;
    wchar_t* value = equals + 1;
    while (*value && isConfigSpace(*value))
        ++value;
    int index = FindKeyword(c->keys, copy);
    if (index < 0) {
        trimTrailing(value);
        cfgReport(key, value);
        return 1;
    }
    if (!*value) return 1;
    trimTrailing(value);
    int ok = cfgApplyKey(c, index, key, value);
    if (c->outOfMemory) return 0;
    if (!ok) cfgReport(key, value);
    return 1;
}

} // namespace

double ParseConfigLength(const wchar_t* text, const ImageRecord* record) {
    double length = wcstod(text, nullptr);
    if (length < 0 || std::isinf(length) || std::isnan(length)) length = 0;
    if (record->units == 2) length /= 25.4;
    return length;
}

int ParseNumberPair(double* first, double* second, const wchar_t* text, const wchar_t* separators) {
    const wchar_t* separator = wcspbrk(text, separators);
    if (!separator) return 0;
    double a = wcstod(text, nullptr);
    double b = wcstod(separator + 1, nullptr);
    if (!std::isfinite(a) || !std::isfinite(b) || a <= 0 || b <= 0) return 0;
    *first = a;
    *second = b;
    return 1;
}

int ReadConfigurationFile(ImageRecord* record, const KeywordEntry* colors,
                          const KeywordEntry* saveExtensions, const KeywordEntry* readFormats,
                          const KeywordEntry* configKeys, const KeywordEntry* unusedChoice,
                          const KeywordEntry* sheetSizes, const KeywordEntry* outputChoice1,
                          const KeywordEntry* outputChoice2, const KeywordEntry* outputFormats,
                          const KeywordEntry* yesNo, const KeywordEntry* rotations) {
    (void)unusedChoice;
    TextConfiguration& text = frame().textConfig;
    text = TextConfiguration{};
    if (!SetConfigurationDefaults(record, saveExtensions)) return 0;
    CfgRead c = {record,
                 colors,
                 saveExtensions,
                 readFormats,
                 configKeys,
                 sheetSizes,
                 outputChoice1,
                 outputChoice2,
                 outputFormats,
                 yesNo,
                 rotations,
                 &text,
                 0,
                 0};
    wchar_t path[1024];
    if (FindSupportFile(L"zelrast.cfg", path, 1024) != RTNORM) {
        zcutPrintf(L"Configuration file %s not found, using default values.\n", L"zelrast.cfg");
        return 1;
    }
    char narrow[1024];
    FILE* file = WideToAnsi(path, narrow, sizeof narrow) ? fopen(narrow, "r") : nullptr;
    if (!file) return 1;
    char bytes[kPieceBytes + 1];
    int result = 1;
    while (fgets(bytes, sizeof bytes, file)) {
        wchar_t piece[kPieceBytes + 1];
        if (!AnsiToWide(bytes, piece, kPieceBytes + 1)) continue;
        if (!cfgPiece(&c, piece)) {
            result = 0;
            break;
        }
    }
    fclose(file);
    if (result && record->units == 1 && record->sheetSize >= 5 && record->sheetSize <= 9)
        record->sheetSize -= 5;
    else if (result && record->units == 2 && record->sheetSize >= 0 && record->sheetSize <= 4)
        record->sheetSize += 5;
    if (result) ApplyUnitSystem(record, DrawingUnitSystem());
    return result;
}

int DrawingUnitSystem() {
    ZcDbHostApplicationServices* services = zcdbHostApplicationServices();
    ZcDbDatabase* db = services ? services->workingDatabase() : nullptr;
    if (!db) return 0;
    switch (db->insunits()) {
    case kInsunitsInches:
        return 1;
    case kInsunitsMillimetres:
        return 2;
    default:
        return 0;
    }
}

void ApplyUnitSystem(ImageRecord* record, int system) {
    if ((system != 1 && system != 2) || record->units == system) return;
    // Multiplied going to millimetres and divided coming back, so that a round trip gives
    // the very value it started from.
    auto convert = [system](double v) { return system == 2 ? v * 25.4 : v / 25.4; };
    record->scale = convert(record->scale);
    record->configuredScale = convert(record->configuredScale);
    record->units = system;
    // The width words are the paper unit's own defaults; a written width is a length of the
    // file's system and keeps its size on the paper.
    const double defaultWidth = system == 1 ? 0.01 : 0.25;
    record->rasterizeWidth =
        record->rasterizeWidthIsDefault ? defaultWidth : convert(record->rasterizeWidth);
    record->rubWidth = record->rubWidthIsDefault ? defaultWidth : convert(record->rubWidth);
    if (system == 1 && record->sheetSize >= 5 && record->sheetSize <= 9)
        record->sheetSize -= 5;
    else if (system == 2 && record->sheetSize >= 0 && record->sheetSize <= 4)
        record->sheetSize += 5;
}
