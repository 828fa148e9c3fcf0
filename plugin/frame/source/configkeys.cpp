/*
 * configkeys.cpp - the rules of the configuration keys, the defaults of the image template
 * and the folders the configuration names.
 *
 *   SetConfigurationDefaults, ClearExtensionList, FreeExtensionList, FolderExists,
 *   GetDocumentsFolder, CreateFolderPath, MakeUserDataFolder, SetUserRasterFolder
 *
 * Each key's rule reads the value its own way ("%d"/"%lf" scans that fail on no number,
 * lenient conversions that give 0, keyword tables, lengths) and stores either the value or
 * the key's fallback; a value too long for its field is cut to the field and reported.
 */
#include "configread.h"

#include "frame/commands.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "rio.h"
#include "zced.h"
#include "frame/framestate.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <sys/stat.h>

namespace {

const double kPi = 3.14159265358979323846;
// Longest name that the list values of keys 20, 37 and 38 accept. A longer one ends the list there
// and marks the line bad, but the names stored before it are kept.
const int kMaxListName = 21;
// An extension slot holds the dot, the longest name and the end (the defaults' slots too,
// which this file reuses).
const int kExtensionChars = 23;
// One dot, 21 characters and the terminator make 23. The swprintf in extensionListKey relies on
// this to write the longest name whole.
static_assert(kExtensionChars == kMaxListName + 2);

// Works in the caller's buffer, so a bad line that went through here is reported in upper case.
// rasterFolderKey therefore upper-cases a copy, since its value is a path.
void upcase(wchar_t* s) {
    for (; *s; ++s)
        *s = (wchar_t)towupper(*s);
}

// Reads a leading number and ignores what follows, so "12abc" gives 12. On failure *out is left
// unwritten, so callers must test the result before they look at the number.
bool scanInt(const wchar_t* s, int* out) {
    return swscanf(s, L"%d", out) == 1;
}
// A number the key can use: "inf", "nan" and values past the double's range are refused.
bool scanReal(const wchar_t* s, double* out) {
    // The order matters: *out holds a number only after the scan succeeded.
    return swscanf(s, L"%lf", out) == 1 && std::isfinite(*out);
}
// A text with no leading number gives 0, which a caller cannot tell from a written zero. Where a
// range includes 0, a word therefore counts as a good 0; where it starts higher, the word is
// refused.
int lenientInt(const wchar_t* s) {
    return (int)wcstol(s, nullptr, 10);
}

// Copies at most cap - 1 characters; false when the text had to be cut.
bool copyBounded(wchar_t* dst, size_t cap, const wchar_t* src) {
    // cap counts characters including the terminator and must be at least 1. With cap 10, a text
    // of 12 characters is cut to 9 and ended.
    size_t n = wcslen(src);
    bool fits = n < cap;
    if (!fits) n = cap - 1;
    wmemcpy(dst, src, n);
    dst[n] = 0;
    return fits;
}

// The comparison is exact. The callers pass an upper-cased value, so a prompt word can match only
// if it is in upper case itself.
bool equalsPrompt(const wchar_t* value, MainPrompt prompt) {
    return wcscmp(value, GetPrompt(prompt)) == 0;
}

// A yes/no key: upper-cased word of the yes/no table, else the fallback.
int yesNo(CfgRead* c, wchar_t* value, int32_t* field, int fallback) {
    upcase(value);
    // A negative result means that the word is not in the table.
    int v = FindKeyword(c->yesNo, value);
    *field = v < 0 ? fallback : v;
    return v >= 0;
}

// "%d" from low to high, else the fallback (value upper-cased first).
int intInRange(wchar_t* value, int32_t* field, int low, int high, int fallback) {
    upcase(value);
    int v;
    // The scan comes first, so that v is not read when no number was found. For key 46, with range
    // 1 to 5 and fallback 2, "9" stores 2 and returns 0.
    bool ok = scanInt(value, &v) && v >= low && v <= high;
    *field = ok ? v : fallback;
    return ok;
}

// Lenient integer from low to high, else the fallback.
int lenientInRange(const wchar_t* value, int32_t* field, int low, int high, int fallback) {
    int v = lenientInt(value);
    bool ok = v >= low && v <= high;
    *field = ok ? v : fallback;
    return ok;
}

// One of the listed angles in degrees, stored in radians; else the fallback in degrees.
int angleKey(const wchar_t* value, double* field, const int* allowed, double fallback) {
    // The allowed array must hold four entries. The match is exact and angles are not normalised:
    // key 3 lists -90 but not 270, so "270" is bad there and the fallback is stored. The fallback
    // goes through the same conversion, -90 degrees becoming about -1.5708.
    double degrees;
    bool ok = false;
    if (scanReal(value, &degrees)) {
        for (int i = 0; i < 4; ++i)
            ok = ok || degrees == allowed[i];
    }
    *field = (ok ? degrees : fallback) / 180.0 * kPi;
    return ok;
}

int colorKey(CfgRead* c, wchar_t* value, int32_t* field, int fallback) {
    upcase(value);
    // The table is tried before the number, so a colour word wins over any numeric reading of the
    // same text.
    int v = FindKeyword(c->colors, value);
    if (v >= 0) {
        *field = v;
        return 1;
    }
    v = lenientInt(value);
    // A zero from a text longer than two characters is taken as a failed conversion, so an unknown
    // colour word gets the fallback while "0" is accepted as a number.
    if ((wcslen(value) > 2 && v == 0) || v < 0 || v > 255) {
        *field = fallback;
        return 0;
    }
    *field = v;
    return 1;
}

int widthKey(CfgRead* c, wchar_t* value, double* width, int32_t* isDefault) {
    upcase(value);
    // units is the running state of the read, so the result depends on which scale key came before
    // this line.
    int inches = c->rec->units == 1;
    // The words store the paper unit's own default and set the flag. ApplyUnitSystem uses that
    // flag to pick the other system's default instead of converting the width.
    if (equalsPrompt(value, kPromptWordDefaultWidth) || equalsPrompt(value, kPromptWordTable)) {
        *isDefault = 1;
        *width = inches ? 0.01 : 0.25;
        return 1;
    }
    double v;
    // The written width is kept in the file's current unit and not converted here. The flag is
    // cleared so that a later change of units converts the number.
    if (scanReal(value, &v) && v > 0 && v <= 10000) {
        *isDefault = 0;
        *width = v;
        return 1;
    }
    *width = inches ? 0.02 : 0.5 / 25.4;
    return 0;
}

int penKey(CfgRead* c, int pen, const wchar_t* value) {
    // The result is in inches: under metric units ParseConfigLength divides by 25.4. Negative and
    // non-finite texts come back as 0 and are refused by the next test.
    double width = ParseConfigLength(value, c->rec);
    // The table has room for 16 pen lines. A refused line neither changes the table nor uses up an
    // entry.
    if (c->penCounter >= 16 || width <= 0 || pen < 1 || pen > 255) return 0;
    // Entries fill in the order of the lines; the pen number is stored as data and is not the
    // index. Two lines for the same pen take two entries.
    c->rec->penTable[c->penCounter++] = {pen, width};
    return 1;
}

// The next name of a list value: a run of letters, digits, '*' (and '.' when dots).  Moves
// *p past the separator and the blanks after it; *p becomes null when the list ends.
size_t listName(const wchar_t** p, const wchar_t** name, bool dots) {
    // The name is returned as a pointer into the value plus a length, with no terminator of its
    // own. For "tif, bmp" the first call gives "tif" and leaves *p at "bmp"; the second gives
    // "bmp" and sets *p to null.
    const wchar_t* s = *p;
    *name = s;
    while (*s && (iswalnum(*s) || *s == L'*' || (dots && *s == L'.')))
        ++s;
    size_t length = (size_t)(s - *name);
    // Only one separator is stepped over. With "tif,,bmp" the second call starts on a comma and
    // returns length 0, at which the callers stop.
    if (*s) ++s;
    while (*s == L' ' || *s == L'\t')
        ++s;
    *p = (*s && *s != L'\n') ? s : nullptr;
    return length;
}

// The list must end in a null pointer; a null list counts as empty.
int countExtensions(wchar_t** list) {
    int n = 0;
    while (list && list[n])
        ++n;
    return n;
}

// Key 20: the extension list, one ".name" per name; slots that exist are reused.
int extensionListKey(CfgRead* c, const wchar_t* value) {
    ImageRecord* rec = c->rec;
    int existing = countExtensions(rec->extensionList);
    int stored = 0, ok = 1;
    for (const wchar_t* p = value; p;) {
        const wchar_t* name;
        size_t length = listName(&p, &name, false);
        if (length == 0) break;
        if (length > kMaxListName) {
            ok = 0;
            break;
        }
        // Past the existing slots the list grows by one name at a time. Storing name number 4
        // (stored is 3) needs 5 pointers, the last being the terminator.
        if (stored >= existing) {
            wchar_t** grown =
                (wchar_t**)memReAlloc(rec->extensionList, (stored + 2) * sizeof(wchar_t*));
            wchar_t* text = grown ? (wchar_t*)memAlloc(kExtensionChars * sizeof(wchar_t)) : nullptr;
            // The grown list is recorded before the text is checked, because reallocation may have
            // moved the block and the old pointer would no longer be valid.
            if (grown) rec->extensionList = grown;
            if (!text) {
                c->outOfMemory = 1;
                // The new slot must hold null when its text could not be allocated, since the list
                // is walked up to the first null.
                if (grown) grown[stored] = nullptr;
                // With outOfMemory set, the caller stops the whole read instead of reporting the
                // line.
                return 0;
            }
            grown[stored] = text;
            grown[stored + 1] = nullptr;
            existing = stored + 1;
        }
        // The precision limits the copy to this name, which has no terminator inside the value:
        // "tif" with length 3 gives ".tif".
        swprintf(rec->extensionList[stored], kExtensionChars, L".%.*ls", (int)length, name);
        // The first name also becomes the default extension, cut to 9 characters with its dot.
        if (stored == 0) copyBounded(rec->defaultExtension, 10, rec->extensionList[0]);
        ++stored;
    }
    // Slots left from a longer list are freed and set to null, which also moves the end of the
    // list. With 5 slots and 2 names, slots 2, 3 and 4 go. This runs after a too-long name as
    // well.
    for (int i = stored; i < existing; ++i) {
        memFree(rec->extensionList[i]);
        rec->extensionList[i] = nullptr;
    }
    return ok;
}

// Key 37: at most 10 names for text recognition.
int textNamesKey(CfgRead* c, const wchar_t* value) {
    wchar_t names[10][kMaxListName + 1];
    wchar_t* list[11];
    int count = 0, ok = 1;
    for (const wchar_t* p = value; p;) {
        const wchar_t* name;
        size_t length = listName(&p, &name, false);
        if (length == 0) break;
        if (length > kMaxListName) {
            ok = 0;
            break;
        }
        // Names after the tenth are dropped without a report, but the scan goes on, so a too-long
        // name among them still marks the line bad.
        if (count < 10) {
            wcsncpy(names[count], name, length);
            names[count][length] = 0;
            list[count] = names[count];
            ++count;
        }
    }
    list[count] = nullptr;
    // Replaces the names of an earlier line, whereas keys 40, 41 and 69 add to their lists with
    // each line.
    c->text->names.assign(list, list + count);
    return ok;
}

// Key 38: up to eight positive heights; the slots left over are 0.
int textHeightsKey(CfgRead* c, const wchar_t* value) {
    double* heights = c->rec->textHeights;
    int stored = 0, ok = 1;
    for (const wchar_t* p = value; p && stored < 8;) {
        const wchar_t* name;
        // Dots belong to the name here, so that "2.5" is read as one height and not as two.
        size_t length = listName(&p, &name, true);
        if (length == 0) break;
        if (length > kMaxListName) {
            ok = 0;
            break;
        }
        wchar_t text[kMaxListName + 1];
        wcsncpy(text, name, length);
        text[length] = 0;
        // Heights are stored in inches: under metric units "2.5" becomes about 0.0984.
        double height = ParseConfigLength(text, c->rec);
        // A text that gives no positive height is skipped without marking the line bad, and the
        // next height takes its slot: "2, abc, 3" stores two neighbouring heights.
        if (height > 0) heights[stored++] = height;
    }
    for (int i = stored; i < 8; ++i)
        heights[i] = 0;
    return ok;
}

int rasterFolderKey(CfgRead* c, wchar_t* value) {
    ImageRecord* rec = c->rec;
    int ok = 1;
    // The word is compared on an upper-cased copy, because the value itself is stored as a path
    // and must keep its case.
    wchar_t upper[1024];
    copyBounded(upper, 1024, value);
    upcase(upper);
    if (equalsPrompt(upper, kPromptWordUserFolder)) {
        SetUserRasterFolder();
    } else {
        wchar_t drive[8], folder[1024], name[1024], extension[16];
        SplitPath(value, drive, folder, name, extension);
        if (FolderExists(drive, folder)) {
            size_t n = wcslen(value);
            bool separated = n > 0 && (value[n - 1] == L'/' || value[n - 1] == L'\\');
            // The 2 leaves room for an added slash and the terminator. If the path does not fit,
            // the folder set earlier stays and the line is bad.
            if (n + 2 <= 1024) {
                swprintf(rec->rasterFolder, 1024, L"%ls%ls", value, separated ? L"" : L"/");
            } else {
                ok = 0;
            }
        } else {
            ok = 0;
        }
    }
    // Checked after every branch, so it also covers the folder kept when the value was refused.
    // Falling back to the documents folder does not change ok: a good line stays unreported.
    if (!IsFileReadWrite(rec->rasterFolder)) {
        wchar_t documents[260];
        if (GetDocumentsFolder(documents)) copyBounded(rec->rasterFolder, 1024, documents);
    }
    return ok;
}

int sheetKey(CfgRead* c, wchar_t* value) {
    ImageRecord* rec = c->rec;
    upcase(value);
    int v = FindKeyword(c->sheetSizes, value);
    if (v >= 0) {
        // The word's index is stored even if it belongs to the other unit system. At the end of
        // the read ReadConfigurationFile shifts it by 5 if needed, 0 to 4 being used with inches
        // and 5 to 9 with millimetres.
        rec->sheetSize = v;
        return 1;
    }
    double w, h;
    // The size is stored in inches: with metric units "210, 297" gives about 8.27 by 11.69. Both
    // numbers must be positive.
    if (ParseNumberPair(&w, &h, value, L", ")) {
        double unit = rec->units == 2 ? 25.4 : 1.0;
        // -1 marks a size given in numbers and lies outside the ranges that the unit change
        // shifts.
        rec->sheetSize = -1;
        rec->sheetWidth = w / unit;
        rec->sheetHeight = h / unit;
        return 1;
    }
    // The fallback is the first index of the group that fits the current units.
    rec->sheetSize = rec->units == 1 ? 0 : 5;
    return 0;
}

int scaleKey(CfgRead* c, const wchar_t* value, bool metric) {
    ImageRecord* rec = c->rec;
    double v;
    // The product is tested for the inch key too, because ApplyUnitSystem may later multiply that
    // scale by 25.4.
    bool ok = scanReal(value, &v) && v > 0 && std::isfinite(v * 25.4); // no infinite scale
    if (metric) {
        rec->scale = ok ? v * 25.4 : 25.4;
        // The units change even when the number is bad, so the following lines are read as metric
        // either way. Values already stored are not converted here.
        rec->units = 2;
        // Fills the table with widths of 0.25 mm to 4 mm, stored in inches; pen 4 gets 1 mm, about
        // 0.0394. penCounter is left alone, so later pen lines continue at its current entry.
        for (int i = 0; i < 16; ++i)
            rec->penTable[i] = {i + 1, 0.25 * (i + 1) / 25.4};
    } else {
        rec->scale = ok ? v : 1.0;
        rec->units = 1;
    }
    rec->configuredScale = rec->scale;
    return ok;
}

// A file key's value: a name without a folder is looked for on the support path.
int readableFileKey(const wchar_t* value, std::vector<std::wstring>* files) {
    wchar_t path[1024];
    SupportFileNamed(value, path, 1024);
    // An unreadable file is left out without a report, as the key returns 1 in both cases.
    if (IsFileReadable(path)) files->emplace_back(path);
    return 1;
}

int saveFormatKey(CfgRead* c, wchar_t* value) {
    ImageRecord* rec = c->rec;
    upcase(value);
    int v = FindKeyword(c->readFormats, value);
    // The code found among the read formats is looked up again among the save extensions. A format
    // with no extension there falls back to TIFF just like an unknown word.
    const wchar_t* extension = v >= 0 ? KeywordName(c->saveExtensions, v) : nullptr;
    if (!extension) {
        rec->saveFormat = RIO_FMT_TIFF;
        copyBounded(rec->saveExtension, 10, L".tif");
        return 0;
    }
    rec->saveFormat = v;
    swprintf(rec->saveExtension, 10, L".%ls", extension);
    return 1;
}

int outputKeys(CfgRead* c, int index, wchar_t* value) {
    ImageRecord* rec = c->rec;
    int v;
    switch (index) {
    case 2:
        // Anything other than 1 or 2 means mode 0 and is not reported.
        rec->outputMode = (scanInt(value, &v) && (v == 1 || v == 2)) ? v : 0;
        return 1;
    case 10:
        upcase(value);
        v = FindKeyword(c->outputChoice1, value);
        rec->outputOption1 = v < 0 ? 0 : v;
        return v >= 0;
    case 11:
        upcase(value);
        v = FindKeyword(c->outputFormats, value);
        rec->outputFormat = v < 0 ? RIO_FMT_CCRF : v;
        // A resolution line read after this one sets the value anew.
        if (v == 9) rec->outputDpi = 300;
        return v >= 0;
    case 12:
        upcase(value);
        v = FindKeyword(c->outputChoice2, value);
        rec->outputOption2 = v < 0 ? 1 : v;
        return v >= 0;
    case 14:
        v = lenientInt(value);
        // Depends on the output format known at this point of the read. PostScript gets 300
        // whatever is written; otherwise a value below 1 gives 200. The line is judged by the
        // written number in both cases.
        rec->outputDpi = rec->outputFormat == RIO_FMT_PS ? 300 : v < 1 ? 200 : v;
        return v >= 1;
    case 15:
        rec->outputRotation = FindKeyword(c->rotations, value);
        return 1;
    case 16:
        copyBounded(rec->outputDevice, 156, value);
        return 1;
    case 17:
        copyBounded(rec->outputFile, 1024, value);
        return 1;
    case 19:
        upcase(value);
        // The words are needed to ask for no offset, because ParseNumberPair refuses zeros.
        if (equalsPrompt(value, kPromptWordNo) || equalsPrompt(value, kPromptWordNone)) {
            rec->outputOffsetX = rec->outputOffsetY = 0;
            return 1;
        }
        // "10:20" stores 10 and 20. An '=' can also separate them, since the line is split only at
        // its first one.
        if (ParseNumberPair(&rec->outputOffsetX, &rec->outputOffsetY, value, L":=")) return 1;
        rec->outputOffsetX = rec->outputOffsetY = 0;
        return 0;
    }
    return 0;
}

int textKeys(CfgRead* c, int index, wchar_t* value) {
    ImageRecord* rec = c->rec;
    double length;
    switch (index) {
    case 32:
        return intInRange(value, &rec->textRecogThreshold, 0, 100, 100);
    case 33:
    case 34:
        length = ParseConfigLength(value, rec);
        // There is no fallback here: a bad length leaves the field as it was.
        if (length <= 0) return 0;
        (index == 33 ? rec->textMinCharSize : rec->textMaxCharSize) = length;
        return 1;
    case 35: {
        upcase(value);
        double v = wcstod(value, nullptr);
        // No separate test for infinity or NaN is needed: the upper bound refuses the one, and
        // comparisons with NaN are false. A word converts to 0 and is refused as well.
        bool ok = v > 0 && v <= 10;
        rec->textSpaceSize = ok ? v : 1;
        return ok;
    }
    case 36: {
        upcase(value);
        double v;
        bool ok = scanReal(value, &v) && v >= 0 && v <= 2;
        rec->textCharAlignment = ok ? v : 0;
        return ok;
    }
    case 37:
        return textNamesKey(c, value);
    case 38:
        return textHeightsKey(c, value);
    case 39:
        return intInRange(value, &rec->textMaxSpaces, 0, 100, 1);
    case 40:
        c->text->ambiguousGroups.emplace_back(value);
        return 1;
    case 41:
        return readableFileKey(value, &c->text->icrFiles);
    case 64:
        return intInRange(value, &rec->textWordHighSimilarity, 0, 100, 100);
    case 65:
        return intInRange(value, &rec->textWordLowSimilarity, 0, 100, 0);
    case 66:
        return intInRange(value, &rec->textTouchingChars, 0, 1, 0);
    case 67:
        return intInRange(value, &rec->textSkipWordCheck, 0, 1, 1);
    case 68: {
        wchar_t path[1024];
        SupportFileNamed(value, path, 1024);
        // An unreadable file counts as a good line and leaves the earlier word file in place.
        if (!IsFileReadable(path)) return 1;
        return copyBounded(rec->textWordFile, 256, path);
    }
    case 69:
        return readableFileKey(value, &c->text->dictionaryFiles);
    }
    return 0;
}

int switchKeys(CfgRead* c, int index, wchar_t* value) {
    ImageRecord* rec = c->rec;
    static const int kSaveAngles[4] = {0, -90, -180, -270};
    static const int kQuarterAngles[4] = {0, 90, 180, 270};
    switch (index) {
    case 3:
        return angleKey(value, &rec->saveAngle, kSaveAngles, -90);
    case 8:
        return yesNo(c, value, &rec->makeBackup, 1);
    case 43:
        return yesNo(c, value, &rec->key43Switch, 0);
    case 46:
        return intInRange(value, &rec->tiffCompression, 1, 5, 2);
    case 47:
        return copyBounded(rec->backupExtension, 10, value);
    case 48:
        return lenientInRange(value, &rec->loadOption, 0, 7, 3);
    case 49:
        upcase(value);
        // A word outside these three leaves the field unchanged instead of storing a fallback.
        if (!equalsPrompt(value, kPromptWordDefault) && !equalsPrompt(value, kPromptWordFast) &&
            !equalsPrompt(value, kPromptWordSmall))
            return 0;
        return copyBounded(rec->key49Word, 10, value);
    case 50:
        // The upper bound is the largest int, so in effect only the minimum counts: "30" stores 60
        // and is reported.
        return lenientInRange(value, &rec->key50Value, 60, 0x7fffffff, 60);
    case 51:
        return lenientInRange(value, &rec->rasterizeModeSwitch, 0, 1, 0);
    case 53:
        return angleKey(value, &rec->key53Angle, kQuarterAngles, 0);
    case 54:
        return lenientInRange(value, &rec->scaleByFactor, 0, 1, 1);
    case 55:
        return lenientInRange(value, &rec->key55Switch, 0, 1, 1);
    case 57: {
        double v = wcstod(value, nullptr);
        // Zero is accepted, and so is a word, which converts to 0. A negative or non-finite number
        // gets the fallback.
        bool ok = v >= 0 && std::isfinite(v);
        rec->pixelLimit = ok ? v : 973440000.0;
        return ok;
    }
    case 58:
        copyBounded(rec->layerName, 256, value);
        return 1;
    case 61:
        return yesNo(c, value, &rec->deactivateOnImageChange, 0);
    case 62:
        return yesNo(c, value, &rec->keepImagesOnSave, 0);
    case 63:
        return yesNo(c, value, &rec->activateOnAttach, 0);
    case 71:
        return yesNo(c, value, &rec->key71Switch, 0);
    case 72:
        return yesNo(c, value, &rec->key72Switch, 0);
    case 73:
        // Keys 73, 74, 75 and 79 are stored in the shared frame state, not in the image record.
        frame().gapJump = lenientInt(value);
        return 1;
    case 74:
        copyBounded(frame().hatchLayerName, 256, value);
        return 1;
    case 75:
        copyBounded(frame().linestyleLayerName, 256, value);
        return 1;
    case 78:
        return yesNo(c, value, &rec->warpType, 0);
    case 79:
        return yesNo(c, value, &frame().keepVectors, 0);
    case 81:
        return yesNo(c, value, &rec->autoAttachDrawingRaster, 1);
    case 82:
        return yesNo(c, value, &rec->hybridMode, 0);
    case 83:
        copyBounded(rec->pdfAuthor, 256, value);
        return 1;
    }
    return 0;
}

} // namespace

// Passes the line to the rule for its index. The cases here are settled first, so the ranges below
// need not exclude 20 to 22 or 42. The value buffer is shared with the caller, which prints it
// when the result is 0.
int cfgApplyKey(CfgRead* c, int index, const wchar_t* key, wchar_t* value) {
    ImageRecord* rec = c->rec;
    switch (index) {
    case 0:
        return saveFormatKey(c, value);
    case 1:
        return rasterFolderKey(c, value);
    case 4:
        return colorKey(c, value, &rec->imageColor, 1);
    case 5:
        return colorKey(c, value, &rec->pickColor, 3);
    case 6:
        return widthKey(c, value, &rec->rasterizeWidth, &rec->rasterizeWidthIsDefault);
    case 31:
        return widthKey(c, value, &rec->rubWidth, &rec->rubWidthIsDefault);
    case 7:
        return scaleKey(c, value, false);
    case 22:
        return scaleKey(c, value, true);
    case 9: {
        upcase(value);
        if (equalsPrompt(value, kPromptWordDefaultDpi)) {
            // Only configuredDpi is cleared; dpi keeps its current value.
            rec->configuredDpi = 0;
            return 1;
        }
        double v;
        bool ok = scanReal(value, &v) && v >= 1 && v <= 32767;
        rec->configuredDpi = ok ? v : 200;
        rec->dpi = rec->configuredDpi;
        return ok;
    }
    case 13:
        return sheetKey(c, value);
    case 20:
        return extensionListKey(c, value);
    case 21:
        // Keeps at most three characters after the dot: "jpeg" becomes ".jpe". Key 0 writes the
        // same field, so the later of the two lines wins.
        swprintf(rec->saveExtension, 10, L".%.3ls", value);
        return 1;
    case 42:
        // The pen number is read from the key, after the prefix. cfgPiece cuts only its lookup
        // copy at the prefix and passes the full key here. A key without a number gives pen 0,
        // which penKey refuses.
        return penKey(c, lenientInt(key + wcslen(GetPrompt(kPromptPenKeyPrefix))), value);
    case 44: {
        upcase(value);
        wchar_t name[1030];
        swprintf(name, 1030, L"C:%ls", value);
        return SetCommandAvailability(name, 2);
    }
    case 70:
    case 77:
        // These keys are accepted without storing anything, so their lines are not reported.
        return 1;
    }
    // Keys 24 to 30 stand for pens 1 to 7.
    if (index >= 24 && index <= 30) return penKey(c, index - 23, value);
    if (index == 2 || (index >= 10 && index <= 19 && index != 13))
        return outputKeys(c, index, value);
    if ((index >= 32 && index <= 41) || (index >= 64 && index <= 69))
        return textKeys(c, index, value);
    return switchKeys(c, index, value); // also 18, 23, 45, 56, 76, 80: always bad
}
