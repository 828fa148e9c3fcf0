/*
 * configdefaults.cpp - the defaults of the image template and the folders the configuration
 * names.
 *
 *   SetConfigurationDefaults, ClearExtensionList, FreeExtensionList, FolderExists,
 *   GetDocumentsFolder, CreateFolderPath, MakeUserDataFolder, SetUserRasterFolder,
 *   SetViewScaleOrigin, ResetPixelConversion, IsmInitialize
 */
#include "frame/config.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "rio.h"
#include "zced.h"
#include "frame/framestate.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <sys/stat.h>

namespace {

// Gives an image record its starting values together with a heap-owned extension list, and works
// out the user's raster folder. That folder is built in stages: HOME gives the documents folder,
// two prompt texts extend it, each stage is created on disk, and the result goes into the current
// image's record. The prompt tables must be loaded first, because default file names and folder
// names are prompt texts; without them GetPrompt's error sentence would be stored instead.
const double kPi = 3.14159265358979323846;
// As the configuration reader's slots: a dot, a name of up to 21 characters and the end.
const int kExtensionChars = 23;
// Format codes of the default extension list, in order: cg4, tif, g4, g3, rnl, rlc.
const int kDefaultExtensionCodes[6] = {6, 10, 5, 4, 3, 7};

// Cuts text to cap - 1 characters; wcsncpy writes no terminator when the text fills the field, so
// the last element is set by hand. A cap of 10 keeps 9 characters.
void setText(wchar_t* field, size_t cap, const wchar_t* text) {
    wcsncpy(field, text, cap - 1);
    field[cap - 1] = 0;
}

// The default extension list; null when memory ran out.
wchar_t** cfgDefaultExtensions(const KeywordEntry* saveExtensions) {
    // Seven slots for six names: the zeroed last one is the end mark at which FreeExtensionList
    // stops.
    wchar_t** list = (wchar_t**)memCalloc(7 * sizeof(wchar_t*));
    if (!list) return nullptr;
    for (int i = 0; i < 6; ++i) {
        list[i] = (wchar_t*)memAlloc(kExtensionChars * sizeof(wchar_t));
        if (!list[i]) {
            // Entries before i are already allocated and no one else holds them yet, so they go
            // before the array does.
            for (int k = 0; k < i; ++k)
                memFree(list[k]);
            memFree(list);
            return nullptr;
        }
        const wchar_t* name = KeywordName(saveExtensions, kDefaultExtensionCodes[i]);
        // A code without a keyword still gets an entry, a lone dot, since a null here would end
        // the list early.
        swprintf(list[i], kExtensionChars, L".%ls", name ? name : L"");
    }
    return list;
}

// Leaves extensionList and defaultExtension alone; SetConfigurationDefaults sets those, as the
// list can fail for lack of memory.
void cfgDefaultValues(ImageRecord* rec) {
    rec->leadingFactors[0] = rec->leadingFactors[1] = 1.0;
    rec->insertionPoint = {0, 0};
    rec->extents = {0, 0, 0, 0};
    rec->isOpen = rec->outOfMemory = rec->hasFile = rec->lastCutMode = 0;
    rec->spareInt = 1;
    rec->spareWidth = 0.01;
    rec->fileName[0] = 0;
    setText(rec->cutFileName, 1024, GetPrompt(kPromptDefaultCutFile));
    setText(rec->outputSettingsName, 32, L"DFLTPLOT");
    rec->trailingInt = 0;
    rec->trailingText[0] = 0;
    rec->saveFormat = RIO_FMT_TIFF;
    setText(rec->saveExtension, 10, L".tif");
    rec->saveAngle = -kPi / 2;
    rec->rasterFolder[0] = 0;
    rec->imageColor = 1;
    rec->pickColor = 3;
    rec->rasterizeWidth = rec->rubWidth = 0.01;
    rec->rasterizeWidthIsDefault = rec->rubWidthIsDefault = 1;
    rec->scale = rec->configuredScale = 1.0;
    rec->units = 1;
    // Pens count from 1: row 0 is pen 1 with width 0.01, row 15 is pen 16 with width 0.16.
    for (int i = 0; i < 16; ++i)
        rec->penTable[i] = {i + 1, 0.01 * (i + 1)};
    rec->makeBackup = 1; // the original of a scan is kept before its first overwrite
    setText(rec->backupExtension, 10, L".ZEL");
    rec->configuredDpi = rec->dpi = 0;
    rec->tiffCompression = 2;
    rec->loadOption = 3;
    rec->rasterizeModeSwitch = 0;
    rec->scaleByFactor = 1;
    rec->pixelLimit = 973440000.0;
    rec->layerName[0] = 0;
    rec->deactivateOnImageChange = rec->keepImagesOnSave = rec->activateOnAttach = 0;
    rec->autoAttachDrawingRaster = 1;
    rec->pdfAuthor[0] = 0;
    rec->textRecogThreshold = 100;
    rec->textMinCharSize = 0.04;
    rec->textMaxCharSize = 0.4;
    rec->textSpaceSize = 1;
    rec->textCharAlignment = 0;
    for (double& h : rec->textHeights)
        h = 0;
    rec->textMaxSpaces = 1;
    rec->textTouchingChars = 0;
    rec->textWordFile[0] = 0;
    rec->textWordHighSimilarity = 100;
    rec->textWordLowSimilarity = 0;
    rec->textSkipWordCheck = 1;
    rec->outputMode = rec->outputOption1 = 0;
    rec->outputFormat = RIO_FMT_CCRF;
    rec->outputOption2 = 1;
    rec->sheetSize = 0;
    rec->outputDpi = 200;
    rec->outputRotation = 0;
    rec->outputDevice[0] = 0;
    setText(rec->outputFile, 1024, GetPrompt(kPromptDefaultOutputFile));
    rec->outputOffsetX = rec->outputOffsetY = 0;
    rec->key43Switch = 0;
    setText(rec->key49Word, 10, L"DEFAULT");
    rec->key50Value = 120;
    rec->key53Angle = kPi / 2;
    rec->key55Switch = rec->key71Switch = 1;
    rec->key72Switch = 0;
}

} // namespace

// The record's extensionList must be null or a list made here, because the old one is freed first.
// On 0 the plain values are already set, the list is null and defaultExtension is unchanged.
int SetConfigurationDefaults(ImageRecord* record, const KeywordEntry* saveExtensions) {
    cfgDefaultValues(record);
    FreeExtensionList(record);
    record->extensionList = cfgDefaultExtensions(saveExtensions);
    if (!record->extensionList) return 0;
    setText(record->defaultExtension, 10, L".tif");
    return 1;
}

// Drops the pointer without freeing, for a record whose pointer is not its own to free; a list it
// does own must go through FreeExtensionList.
void ClearExtensionList(ImageRecord* record) {
    record->extensionList = nullptr;
}

// Nulls the pointer afterwards, so a second call does nothing.
void FreeExtensionList(ImageRecord* record) {
    if (!record->extensionList) return;
    for (int i = 0; record->extensionList[i]; ++i)
        memFree(record->extensionList[i]);
    memFree(record->extensionList);
    record->extensionList = nullptr;
}

// An empty path and a bare drive count as existing. One trailing separator is cut first, so "C:/"
// becomes "C:" and answers 1, while "/" stays whole.
int FolderExists(const wchar_t* drive, const wchar_t* folder) {
    wchar_t path[1024];
    swprintf(path, 1024, L"%ls%ls", drive, folder);
    size_t n = wcslen(path);
    if (n == 0) return 1;
    if (n > 1 && (path[n - 1] == L'/' || path[n - 1] == L'\\')) path[--n] = 0;
    if (path[n - 1] == L':') return 1;
    return FileExists(path);
}

// buffer needs 260 characters. HOME may have at most 199, which with "/Documents" makes 209.
int GetDocumentsFolder(wchar_t* buffer) {
    const char* home = getenv("HOME");
    if (!home || !*home) return 0;
    wchar_t wideHome[200];
    if (!AnsiToWide(home, wideHome, 200)) return 0;
    swprintf(buffer, 260, L"%ls/Documents", wideHome);
    return CreateFolderPath(buffer);
}

int CreateFolderPath(const wchar_t* path) {
    char narrow[1024];
    if (!WideToAnsi(path, narrow, sizeof narrow) || !narrow[0]) return 0;
    // Cuts the path at each '/' in turn and creates that much: "/a/b" makes "/a", then "/a/b".
    // Starting at the second character keeps a leading '/' from yielding an empty name.
    for (char* p = narrow + 1;; ++p) {
        if (*p == '/' || *p == 0) {
            char keep = *p;
            *p = 0;
            if (mkdir(narrow, 0777) != 0 && errno != EEXIST) return 0;
            *p = keep;
            if (!keep) break;
        }
    }
    // EEXIST also comes back for a plain file of that name, so the last part is checked to be a
    // folder.
    struct stat st;
    return stat(narrow, &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeUserDataFolder(wchar_t* buffer) {
    wchar_t documents[260];
    if (!GetDocumentsFolder(documents)) return 0;
    swprintf(buffer, 1024, L"%ls/ZEL/KOVA%ls/%ls", documents, GetPrompt(kPromptUserSubfolder),
             GetPrompt(kPromptRasterSubfolder));
    return CreateFolderPath(buffer);
}

int SetUserRasterFolder() {
    // Starts empty because MakeUserDataFolder can fail before writing to it, and the failure
    // branch prints it.
    wchar_t path[1024] = L"";
    if (!MakeUserDataFolder(path)) {
        PrintLastSystemError();
        zcutPrintf(L"%s\n", path);
        return 0;
    }
    if (wcslen(path) >= 1024) return 0;
    // Needs a current image; curImage is not tested for null.
    setText(frame().curImage->rasterFolder, 1024, path);
    return 1;
}

void SetViewScaleOrigin(double scale, GeoPoint origin) {
    frame().viewScale = scale;
    frame().viewOrigin = origin;
}

void ResetPixelConversion() {
    SetViewScaleOrigin(1, GeoPoint{0, 0});
}

void IsmInitialize() {}
