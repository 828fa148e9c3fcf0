/*
 * imagetable.cpp - the image record table and the operations on the current record.
 *
 *   AddImageRecord, CloseAllImageRecords, ConfirmCloseImageRecords, AskCloseAllImageRecords,
 *   ResetImageTable, ImageRecordIsOpen, ImageTableOutOfMemory, AnyImageRecordOpen,
 *   GetCurImageIndex, ImageRecordColor, ImageRecordEngineRasterCreated, GetOpenImagesExtents,
 *   ExtendLimitsToOpenImages, UpdatePlacementAndLimits, SetCurRastLayer, SetRastLayerColors,
 *   SetRastLayerInsert, UpdateImagePlacement, SetImageScaleFactor,
 *   IsmEnsureActiveImage, IsmActiveImageRecord, SaveImageRecordLayer, SaveCurrentImageRecord,
 * TurnCurrentImage, AutoDeskewCurrentImage, PrintImageExtents, FindPasteKeyword, MapSnapModeBits,
 *   ConfirmBurnAllEntities, IsmActiveImageReady
 *
 * The table is an array of record pointers from the heap layer, grown 8 entries at a time,
 * so the heap's failure injection reaches every allocation; a failed one is reported as
 * engine error 1 (which marks the current record out of memory) and leaves the table as it
 * was.  Once a record is out of memory no record counts as open, so every editing command is
 * sent back through activation.
 *
 * The activation itself sits above: the body that runs the guard hands it the GACTIVE body,
 * so nothing here holds a pointer to a body above the bridge.
 */
#include "bridge/bridge.h"
#include "facade.h"
#include "imagetable.h"
#include "imagepages.h"
#include "imageres.h"
#include "ismstate.h"
#include "bridge/promptids.h"
#include "frame/commands.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/entitywriters.h"
#include "interact/input.h"
#include "heap/privheap.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "zwwin.h" // prompt formats take their texts by the host's rules
#include "frame/framestate.h"

#include <climits>
#include <cstdio>
#include <cmath>
#include <cwchar>
#include <new>

namespace {

constexpr int32_t kTableGrowth = 8;
constexpr int kExtensionChars = 10; // with the terminator
constexpr const wchar_t* kUnnamedFile = L"UNNAMED";
constexpr const wchar_t* kSelectAll = L"X"; // the host's selection mode "every entity"

ImageRecord* recordAt(int32_t index) {
    return index >= 0 && index < session().imageCount ? session().imageRecords[index] : nullptr;
}

// "L<n>" from the new count up, the first that no earlier record holds.
void uniqueLayerName(wchar_t* name, size_t size, int32_t count) {
    for (int32_t n = count;; n++) {
        swprintf(name, size, L"L%d", n);
        bool taken = false;
        for (int32_t i = 0; i < count - 1 && !taken; i++)
            taken = wcscmp(session().imageRecords[i]->engineLayerName, name) == 0;
        if (!taken) return;
    }
}

void copyText(wchar_t* field, size_t size, const wchar_t* text) {
    wcsncpy(field, text, size - 1);
    field[size - 1] = 0;
}

// Frees the records and the array; the table is empty afterwards.
void freeTable() {
    FrameState& fr = frame();
    for (int32_t i = 0; i < session().imageCount; i++) {
        if (fr.curImage == session().imageRecords[i]) fr.curImage = &fr.imageTemplate;
        memFree(session().imageRecords[i]);
    }
    memFree(session().imageRecords);
    session().imageRecords = nullptr;
    session().imageCount = 0;
}

// The GACTIVE body the caller handed (prompt 1060 and 0 when it handed none).
int runActivation(ActivateImageFn activate) {
    if (activate) return activate(0);
    zcutPrintf(GetPrompt(kPromptCommandNotBuilt));
    return 0;
}

// The file's extension from its last '.', with the dot, cut to the record's field; empty
// when the file name has none.
void pathExtension(const wchar_t* path, wchar_t (&out)[kExtensionChars]) {
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; p++)
        if (*p == L'/' || *p == L'\\') name = p + 1;
    const wchar_t* dot = wcsrchr(name, L'.');
    copyText(out, kExtensionChars, dot ? dot : L"");
}

// The yes/no question of the command line: 1 yes, 0 no or Enter, -1 cancelled or failed.
int askYesNoLine(const wchar_t* question) {
    int32_t answer = 0;
    if (!GetKeywordChoice(frame().keywords.yesNo, GetPrompt(kPromptYesNoKeywords), question,
                          &answer))
        return GetLastInputStatus() == kInputEnter ? 0 : -1;
    return answer == 1 ? 1 : 0;
}

} // namespace

ImageRecord* AddImageRecord() {
    int32_t count = session().imageCount;
    if (count % kTableGrowth == 0) {
        void* grown =
            memReAlloc(session().imageRecords, (size_t)(count + kTableGrowth) * sizeof(void*));
        if (!grown) {
            ReportRasterEditError(kPromptOutOfMemory);
            return nullptr;
        }
        session().imageRecords = static_cast<ImageRecord**>(grown);
    }
    void* block = memAlloc(sizeof(ImageRecord));
    if (!block) {
        ReportRasterEditError(kPromptOutOfMemory);
        return nullptr;
    }
    FrameState& fr = frame();
    ImageRecord* record = new (block) ImageRecord(fr.imageTemplate);
    session().imageRecords[count] = record;
    session().curImageIndex = count;
    session().imageCount = count + 1;
    wchar_t name[256];
    uniqueLayerName(name, 256, session().imageCount);
    fr.curImage = record;
    if (count > 0) record->scale = session().imageRecords[count - 1]->scale;
    copyText(record->fileName, 1024, kUnnamedFile);
    copyText(record->engineLayerName, 256, name);
    return record;
}

int CloseAllImageRecords() {
    if (session().imageCount == 0) return 0;
    FrameState& fr = frame();
    if (fr.curImage != &fr.imageTemplate) fr.imageTemplate = *fr.curImage;
    for (int32_t i = 0; i < session().imageCount; i++) {
        fr.curImage = session().imageRecords[i];
        if (!fr.curImage) continue;
        SetCurRastLayer(i);
        reditCall<REDIT_CLOSE>();
    }
    fr.curImage = &fr.imageTemplate;
    freeTable();
    ResetImageTable();
    fr.imageTemplate.scale = session().templateScale;
    return 1;
}

int ConfirmCloseImageRecords() {
    if (ImageTableOutOfMemory()) return 0;
    if (session().imageCount == 0) return 1;
    if (IsDialogMode()) {
        int32_t answer = 0;
        AskOkCancel(GetPrompt(kPromptCloseAllImages), &answer);
        if (answer != 1) return 0;
    } else {
        PromptText(GetPrompt(kPromptCloseAllImages));
        if (askYesNoLine(GetPrompt(kPromptGoOn)) != 1) return 0;
    }
    CloseAllImageRecords();
    return 1;
}

int AskCloseAllImageRecords() {
    if (ImageTableOutOfMemory()) return 0;
    if (session().imageCount == 0) return 1;
    int yes;
    if (IsDialogMode()) {
        int32_t answer = 0;
        if (!AskYesNoCancel(GetPrompt(kPromptImagesMustClose), &answer)) return 0;
        yes = answer == 1;
    } else {
        wchar_t question[1024];
        zwSnwprintf(question, 1024, GetPrompt(kPromptQuestionSuffix),
                    GetPrompt(kPromptImagesMustClose), GetPrompt(kPromptGoOn));
        int answer = askYesNoLine(question);
        if (answer < 0) return 0;
        yes = answer == 1;
    }
    if (yes) CloseAllImageRecords();
    return 1;
}

int ResetImageTable() {
    freeTable();
    session().curImageIndex = 0;
    FrameState& fr = frame();
    ImageRecord& tmpl = fr.imageTemplate;
    fr.curImage = &tmpl;
    tmpl.dpi = 0;
    tmpl.isOpen = 0;
    tmpl.hasFile = 0;
    tmpl.engineRasterCreated = 1; // the template is a target GPASTE may fill
    aHandleColor colour = {};
    colour.fg = tmpl.imageColor;
    colour.bg = 0;
    colour.hl = tmpl.pickColor;
    colour.function = nullptr; // keeps the installed colour callback
    reditCall<REDIT_COLOR>(colour);
    aHandlereditDefaults defaults = {};
    defaults.rowDpi = kImageDefaultDpi;
    defaults.columnDpi = kImageDefaultDpi;
    return reditCall<REDIT_SET_DEFAULTS>(defaults);
}

int ImageTableOutOfMemory() {
    for (int32_t i = 0; i < session().imageCount; i++)
        if (session().imageRecords[i] && session().imageRecords[i]->outOfMemory) return 1;
    return 0;
}

int ImageRecordIsOpen(const ImageRecord* record) {
    return session().imageCount > 0 && record && record->isOpen && !ImageTableOutOfMemory() ? 1 : 0;
}

int AnyImageRecordOpen() {
    for (int32_t i = 0; i < session().imageCount; i++)
        if (ImageRecordIsOpen(session().imageRecords[i])) return 1;
    return 0;
}

int32_t GetCurImageIndex() {
    return session().curImageIndex;
}

int32_t ImageRecordColor(int32_t index) {
    const ImageRecord* r = recordAt(index);
    return r ? r->imageColor : 0;
}

int32_t ImageRecordEngineRasterCreated(int32_t index) {
    const ImageRecord* r = recordAt(index);
    return r ? r->engineRasterCreated : 0;
}

int GetOpenImagesExtents(GeoExtents* extents, int32_t* dpi, double* unitsPerPixel) {
    GeoExtents e = {(double)INT32_MAX, (double)INT32_MAX, 0, 0};
    int32_t bestDpi = 0;
    double ratio = 10000;
    int found = 0;
    for (int32_t i = 0; i < session().imageCount; i++) {
        const ImageRecord* r = session().imageRecords[i];
        if (!r || !r->isOpen || !r->engineRasterCreated) continue;
        double k = r->scale / r->dpi;
        if (k < ratio) {
            ratio = k;
            bestDpi = (int32_t)r->dpi;
        }
        e.xmin = std::fmin(e.xmin, r->extents.xmin);
        e.ymin = std::fmin(e.ymin, r->extents.ymin);
        e.xmax = std::fmax(e.xmax, r->extents.xmax);
        e.ymax = std::fmax(e.ymax, r->extents.ymax);
        found++;
    }
    if (extents) *extents = e;
    if (dpi) *dpi = bestDpi;
    if (unitsPerPixel) *unitsPerPixel = ratio;
    return found;
}

void ExtendLimitsToOpenImages() {
    GeoExtents e;
    if (GetOpenImagesExtents(&e, nullptr, nullptr) > 0)
        ExtendDrawingLimits(e.xmin, e.ymin, e.xmax, e.ymax);
}

void UpdatePlacementAndLimits(double x, double y) {
    UpdateImagePlacement(x, y);
    ExtendLimitsToOpenImages();
}

int SetCurRastLayer(int32_t layer) {
    aHandleCurRastLayer h = {};
    h.layer = layer;
    return reditCall<REDIT_SET_CUR_RAST_LAYER>(h);
}

int SetRastLayerColors(int32_t layer, int32_t color, int32_t hilite) {
    aHandleLayerColor h = {};
    h.colour = color;
    h.hilite = hilite;
    h.layer = layer;
    return reditCall<REDIT_SET_COLOR_BY_LAYER>(h);
}

int SetRastLayerInsert(int32_t layer, double units, GeoPoint origin) {
    aHandleLayerInsert h = {};
    h.layer = layer;
    h.units = units;
    h.origin = origin;
    return reditCall<REDIT_SET_INSERT_BY_LAYER>(h);
}

int UpdateImagePlacement(double x, double y) {
    ImageRecord& r = *frame().curImage;
    aHandleStatus status = {};
    int rc = reditCall<REDIT_STATUS>(status);
    if (rc != 0) return rc;
    double dpi = (status.rowDpi + status.columnDpi) / 2;
    double k = r.scale / dpi; // drawing units a pixel
    if (!std::isfinite(k) || !(k > 0) || !std::isfinite(x) || !std::isfinite(y))
        return REDIT_RES_BAD_VALUE;
    r.pixelWidth = status.width;
    r.pixelHeight = status.height;
    r.dpi = dpi;
    r.insertionPoint = GeoPoint{x, y};
    r.extents = GeoExtents{x, y, x + r.pixelWidth * k, y + r.pixelHeight * k};
    SetViewScaleOrigin(r.dpi / r.scale, GeoPoint{r.extents.xmin, r.extents.ymax});
    GeoPoint world = PixelToWorld(UcsToPixel(r.insertionPoint));
    return SetRastLayerInsert(session().curImageIndex, 1 / r.scale, world);
}

void SetImageScaleFactor(double factor) {
    ImageRecord& r = *frame().curImage;
    r.scale = r.scaleByFactor ? r.configuredScale * factor : r.configuredScale;
}

int IsmEnsureActiveImage(const ImageRecord* record, ActivateImageFn activate) {
    if (ImageRecordIsOpen(record) && record->engineRasterCreated) {
        if (IsmImageDefLoaded()) return 1;
        PromptText(GetPrompt(kPromptNoActiveImage));
        return runActivation(activate);
    }
    PromptText(GetPrompt(kPromptNoActiveImage));
    PromptText(L"");
    return runActivation(activate);
}

ImageRecord* IsmActiveImageRecord(const ImageRecord* record, ActivateImageFn activate) {
    return IsmEnsureActiveImage(record, activate) ? frame().curImage : nullptr;
}

namespace {

// The file whose other pages a save keeps, as the engine's save callback names it.
char g_pagesKeptIn[REDIT_NAME_SIZE];

// The save callback of a raster written back into its own file of several pages: the file,
// and its first page (the one the raster came from) as the page replaced.
int keepOtherPages(int, char** name) {
    *name = g_pagesKeptIn;
    return 1;
}

// How the save of the record's raster to path treats the pages of the file there: 1 a plain
// write, 2 page 1 replaced and the other pages kept, 0 refused (said why).
int pagesRuleOfSave(const ImageRecord* record, const wchar_t* path, const char* ansiPath) {
    int pages = ImageFilePageCount(path);
    if (pages == 0 || pages == 1) return 1;
    if (record->hasFile && SameImageFile(record->fileName, path) &&
        IsTiffFileFormat(record->saveFormat)) {
        std::snprintf(g_pagesKeptIn, sizeof g_pagesKeptIn, "%s", ansiPath);
        return 2;
    }
    wchar_t line[2048];
    if (pages < 0)
        zwSnwprintf(line, 2048, GetPrompt(kPromptPagesNotKept), path);
    else
        zwSnwprintf(line, 2048, GetPrompt(kPromptPagesWouldBeLost), path, pages);
    PromptText(line);
    return 0;
}

} // namespace

int SaveImageRecordLayer(const wchar_t* path, int32_t index) {
    ImageRecord* record = recordAt(index);
    if (!path || !ImageRecordIsOpen(record)) return 0;
    aHandleSave save;
    if (!FillSaveRecord(save, path, record->saveFormat, record->saveAngle)) return 0;
    wchar_t extension[kExtensionChars];
    pathExtension(path, extension);
    int pages = pagesRuleOfSave(record, path, REDIT_SAVE_FN(&save));
    if (pages == 0) return 0;
    if (pages == 2) REDIT_SAVE_CALLBACK(&save) = keepOtherPages;
    SetCurRastLayer(index);
    int rc = reditCall<REDIT_SAVE>(save);
    if (rc != 0) {
        ReportRasterEditError(rc);
        SetCurRastLayer(session().curImageIndex);
        return 0;
    }
    wchar_t saved[2048];
    zwSnwprintf(saved, 2048, GetPrompt(kPromptImageSaved), path);
    PromptText(saved);
    copyText(record->fileName, 1024, path);
    copyText(record->saveExtension, kExtensionChars, extension);
    return 1;
}

int SaveCurrentImageRecord(const wchar_t* path) {
    int rc = SaveImageRecordLayer(path, session().curImageIndex);
    if (rc) frame().curImage->hasFile = 1;
    return rc;
}

int TurnCurrentImage(double angle) {
    aHandleTurn turn = {};
    REDIT_TURN_ANGLE(&turn) = angle;
    int rc = reditCall<REDIT_TURN>(turn);
    if (rc != 0) {
        ReportRasterEditError(rc);
        return 0;
    }
    ImageRecord& r = *frame().curImage;
    UpdateImagePlacement(r.insertionPoint.x, r.insertionPoint.y);
    // The definition takes the turned size and the engine draws the turned picture back into
    // it; the activation then ends, its placement being that of the unturned image.
    int changed = IsmImageChangedSize(r.pixelHeight, r.pixelWidth);
    IsmDeactivate();
    return changed;
}

int AutoDeskewCurrentImage(double* angle) {
    if (angle) *angle = 0;
    // The deskew measures an empty pick of the whole picture: a step that fails ends the chain
    // with its answer, so the measure never runs on a pick that was not made.
    if (int rc = reditCall<REDIT_PICK_CUT>()) return rc;
    if (int rc = reditCall<REDIT_ADD>()) return rc;
    if (int rc = reditCall<REDIT_CLEAR>()) return rc;
    aHandleAutoDeskew deskew = {};
    int result = reditCall<REDIT_AUTODESKEW>(deskew);
    if (angle && result == 0) *angle = REDIT_AUTODESKEW_ANGLE(&deskew);
    return result;
}

void PrintImageExtents() {
    aHandleBounds bounds = {};
    if (reditCall<REDIT_BOUNDS>(bounds) != 0) return;
    GeoExtents e = REDIT_BOUNDS_PICTURE(&bounds);
    PixelToUcsExtents(&e);
    if (frame().curImage->dpi == 0 || (e.xmin == e.xmax && e.ymin == e.ymax)) return;
    zcutPrintf(GetPrompt(kPromptRasterExtents), e.xmin, e.ymin, e.xmax, e.ymax);
    zcutPrintf(L"\n");
}

int FindPasteKeyword(const KeywordEntry* table, const wchar_t* text) {
    int value = FindKeyword(table, text);
    return value == 7 || value == 32 ? value : 0;
}

int32_t MapSnapModeBits(int32_t mask) {
    struct Bit {
        int32_t mode, kind;
    };
    constexpr Bit kBits[] = {{1, 1}, {32, 2}, {512, 4}, {2048, 8}};
    int32_t kinds = 0;
    for (const Bit& b : kBits)
        if (mask & b.mode) kinds |= b.kind;
    return kinds;
}

int ConfirmBurnAllEntities(int (*burn)()) {
    zds_name& set = session().burnSelection;
    if (set[0] || set[1]) zcedSSFree(set);
    set[0] = set[1] = 0;
    if (zcedSSGet(kSelectAll, nullptr, nullptr, nullptr, set) != RTNORM) {
        set[0] = set[1] = 0;
        return 0;
    }
    int32_t length = 0;
    if (zcedSSLength(set, &length) != RTNORM || length < 1) {
        zcedSSFree(set);
        set[0] = set[1] = 0;
        return 0;
    }
    int32_t answer = 0;
    AskYesNoCancel(GetPrompt(kPromptBurnAllQuestion), &answer);
    return answer == 1 && burn ? burn() : 0;
}

int IsmActiveImageReady(const ImageRecord* record) {
    return ImageRecordIsOpen(record) && record->engineRasterCreated && IsmImageDefLoaded() ? 1 : 0;
}
