/*
 * cutpaste.cpp - moving pictures between the active image, the paste buffer and files.
 *
 *   Cmd_GCUT, Cmd_GPASTE, Cmd_GCREATE, Cmd_GSAVE, TypedGSAVE, SaveAndCloseImages, Cmd_GPDFSAVE
 *
 * GCUT and GPASTE are short scripts over the engine's REDIT_CUT and REDIT_PASTE: the name
 * "PasteBuffer" stands for the engine's in-memory paste picture, any other name for a file.
 * While the engine holds a pending selection every refusal ends with REDIT_CANCEL, which
 * draws the selection back, so a cancelled GCUT leaves picture and host image as they were.
 * GCREATE makes a 32 x 32 file only to have something to attach; the real size comes from
 * resizing the attached raster to the window, and the result is saved under its own name.
 * Its failures take back everything it made: the definition, its entity and its files.
 */
#include "commands/cutpaste.h"
#include "commands/attachcommands.h"
#include "commands/cutpasteprompts.h"
#include "bridge/bridge.h"
#include "bridge/promptids.h"
#include "bridge/selectionprompts.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/input.h"
#include "interact/shapes.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "zcimage.h"
#include "zwwin.h" // MB_OK
#include "rasterize/burncommands.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The engine's in-memory paste picture, by the name the engine reserves for it.
constexpr wchar_t kPasteBuffer[] = L"PasteBuffer";

// GCREATE's blank file: the engine's TIFF, 32 x 32 pixels.
constexpr int32_t kCreateFormat = RIO_FMT_TIFF;
constexpr double kCreateSide = 32;
constexpr int32_t kCancelledDpi = 200; // GCREATE's next offer after a cancelled confirmation

void copyText(wchar_t* to, const wchar_t* from, size_t chars) {
    std::swprintf(to, chars, L"%ls", from ? from : L"");
}

// A keyword question whose Enter keeps *value; 0 for any other failed input.
int askKeyword(const KeywordEntry* table, int keywordsPrompt, int prompt, int32_t* value) {
    int32_t chosen = *value;
    if (GetKeywordChoice(table, GetPrompt(keywordsPrompt), GetPrompt(prompt), &chosen)) {
        if (chosen < 0) return 0;
        *value = chosen;
        return 1;
    }
    return GetLastInputStatus() == kInputEnter;
}

// The engine's name field from a wide name: 1, or 0 after the system error and prompt 1125
// for a name whose ANSI form does not fit.
int engineName(const wchar_t* name, char* field) {
    if (WideToAnsi(name, field, REDIT_NAME_SIZE)) return 1;
    PrintLastSystemError();
    zcutPrintf(GetPrompt(kPromptPathTooLong), name);
    return 0;
}

// The end of GCUT after a refused input: the pick image hidden, the graphics screen back and
// the selection given back to the picture; 0, the body's answer.
int cutRefused() {
    IsmHidePickImage();
    GraphScreen();
    reditCall<REDIT_CANCEL>();
    return 0;
}

// The rectangle GCUT writes: the window's pixels and the selection's together, inside the
// picture; false when the window holds no pixel or nothing is selected.  The selection's
// bounds are its first and last inked column and row, so the file holds no white margin the
// user did not enclose.
bool cutRectangle(const GeoExtents& window, const GeoExtents& selection, int64_t width,
                  int64_t height, PixelRect* rect) {
    if (!UcsWindowToPixelRect(&window, rect)) return false;
    if (selection.xmin == 0 && selection.ymin == 0 && selection.xmax == 0 && selection.ymax == 0)
        return false;
    rect->x0 = std::min(rect->x0, int64_t(selection.xmin));
    rect->y0 = std::min(rect->y0, int64_t(selection.ymin));
    rect->x1 = std::max(rect->x1, int64_t(selection.xmax));
    rect->y1 = std::max(rect->y1, int64_t(selection.ymax));
    return ClipPixelRect(rect, width, height);
}

// The pixel corner nearest to a point of the current UCS: where GPASTE puts the lower-left
// corner of what it pastes, so that a cut pasted at its window's corner lands where it was.
GeoPoint pixelCorner(GeoPoint p) {
    GeoPoint q = UcsToPixelExact(p);
    return GeoPoint{std::round(q.x), std::round(q.y)};
}

// The pasted object selected again, so that the transform that follows moves it.
int selectPasted() {
    for (reditCommand code : {REDIT_PICK_CUT, REDIT_ADD, REDIT_PREVIOUS})
        if (int rc = reditCallCode(code)) return rc;
    return 0;
}

// One transform of GPASTE's loop on the pasted object: 1 done, 0 refused (selection
// cancelled) or failed (reported).
int transformPasted(CutPasteState& kept, int32_t choice) {
    if (int rc = selectPasted()) {
        ReportRasterEditError(rc);
        reditCall<REDIT_CANCEL>();
        return 0;
    }
    int rc = 0;
    GeoPoint base = {0, 0};
    if (choice == 0) {
        GeoPoint second = {0, 0};
        if (!GetDisplacement(&base, &second)) return reditCall<REDIT_CANCEL>(), 0;
        aHandleMove move = {};
        PixelIndex from = UcsPointToPixel(base), to = UcsPointToPixel(second);
        REDIT_MOVE_POINT1(&move) = GeoPoint{double(from.x), double(from.y)};
        REDIT_MOVE_POINT2(&move) = GeoPoint{double(to.x), double(to.y)};
        REDIT_MOVE_PRESERVE(&move) = 0;
        rc = reditCall<REDIT_MOVE>(move);
    } else if (choice == 1) {
        double angle = kept.pasteAngle;
        if (!GetRotation(&angle, &base, 1)) return reditCall<REDIT_CANCEL>(), 0;
        aHandleRotate rotate = {};
        REDIT_ROTATE_ANGLE(&rotate) = angle;
        REDIT_ROTATE_POINT(&rotate) = UcsToPixelExact(base);
        REDIT_ROTATE_PRESERVE(&rotate) = 0;
        rc = reditCall<REDIT_ROTATE>(rotate);
        if (rc == 0) kept.pasteAngle = angle;
    } else {
        double scaleX = 1.0, scaleY = 1.0;
        if (!GetScaleFactors(&base, &scaleX, &scaleY)) return reditCall<REDIT_CANCEL>(), 0;
        aHandleScale scale = {};
        REDIT_SCALE_SCANLINE(&scale) = scaleY;
        REDIT_SCALE_PIXEL(&scale) = scaleX;
        REDIT_SCALE_POINT(&scale) = UcsToPixelExact(base);
        REDIT_SCALE_PRESERVE(&scale) = 0;
        rc = reditCall<REDIT_SCALE>(scale);
    }
    if (rc == 0) return 1;
    ReportRasterEditError(rc);
    return 0;
}

// The resolution of GCREATE: asked until it is at most kCreateDpiUnasked or confirmed.  0 when
// cancelled; a cancelled confirmation makes kCancelledDpi the next offer.
int askCreateDpi(const CommandContext& c, int32_t* dpi) {
    int32_t& offered = c.kept.cutPaste.createDpi;
    for (;;) {
        wchar_t prompt[256];
        std::swprintf(prompt, 256, GetPrompt(kPromptCreateDpi), offered);
        int32_t value = offered;
        if (!GetInteger(6, prompt, &value)) return 0;
        if (value <= kCreateDpiUnasked) return *dpi = value, 1;
        PromptText(GetPrompt(kPromptCreateDpiHigh));
        PromptText(GetPrompt(kPromptCreateDpiSlow));
        int32_t yes = 0;
        if (GetKeywordChoice(c.keywords.yesNo, GetPrompt(kPromptYesNoKeywords),
                             GetPrompt(kPromptGoOn), &yes)) {
            if (yes == 1) return *dpi = value, 1;
        } else if (GetLastInputStatus() != kInputEnter) {
            offered = kCancelledDpi;
            return 0;
        }
    }
}

// The blank file's path: the record's raster folder, prompt 870, the resolution and "tif".
void createdFilePath(const ImageRecord& r, wchar_t* path, size_t chars, int32_t dpi) {
    wchar_t folder[kRasterPathChars];
    copyText(folder, r.rasterFolder, kRasterPathChars);
    SlashesToBackslashes(folder);
    size_t n = wcslen(folder);
    if (n && folder[n - 1] != L'/' && folder[n - 1] != L'\\') wcscat(folder, L"/");
    std::swprintf(path, chars, L"%ls%ls%d.%ls", folder, GetPrompt(kPromptCreatedFileBase), dpi,
                  KeywordName(g_kwSaveExtensions, kCreateFormat));
}

// What GCREATE made, taken back: the activation ended, the image entities of the definition
// erased and the definition removed, the files deleted.
void undoCreate(const wchar_t* defName, const wchar_t* blankFile, const wchar_t* savedFile) {
    IsmDeactivate();
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId dictId = db ? ZcDbRasterImageDef::imageDictionary(db) : ZcDbObjectId();
    ZcDbDictionary* dict = nullptr;
    ZcDbObjectId defId;
    if (defName[0] && !dictId.isNull() &&
        zcdbOpenObject(dict, dictId, ZcDb::kForRead) == Zcad::eOk) {
        if (dict->getAt(defName, defId) != Zcad::eOk) defId = ZcDbObjectId();
        dict->close();
    }
    ZcDbRasterImageDef* def = nullptr;
    if (!defId.isNull() && zcdbOpenObject(def, defId, ZcDb::kForRead) == Zcad::eOk) {
        IsmEraseEntitiesOfDef(def);
        def->close();
    }
    if (!defId.isNull()) IsmRemoveImageDef(defId);
    for (const wchar_t* file : {blankFile, savedFile})
        if (file && file[0]) DeleteFileIfExists(file);
}

} // namespace

int Cmd_GCUT(const CommandContext& c) {
    ImageRecord& r = c.image;
    int32_t cutMode = r.lastCutMode ? 1 : 0;
    if (!askKeyword(c.keywords.cutOptions, kPromptCutModeKeywords,
                    r.lastCutMode ? kPromptCutModeCut : kPromptCutModeCopy, &cutMode))
        return 0;
    if (!SelectRasterArea(r, cutMode, &r.selectionOption, GetPrompt(kPromptSelectionKeywords), 0,
                          RasterizeEntitiesOption))
        return cutRefused();
    GeoExtents window;
    if (!GetWindow(nullptr, nullptr, GetPrompt(kPromptCutFirstCorner),
                   GetPrompt(kPromptWindowOtherCorner), nullptr, &window))
        return cutRefused();
    aHandleStatus status = {};
    aHandleBounds bounds = {};
    int rc = reditCall<REDIT_STATUS>(status);
    if (rc == 0) rc = reditCall<REDIT_BOUNDS>(bounds);
    if (rc != 0) {
        ReportRasterEditError(rc);
        return cutRefused();
    }
    PixelRect pixels;
    if (!cutRectangle(window, REDIT_BOUNDS_SELECTION(&bounds), int64_t(REDIT_STATUS_WIDTH(&status)),
                      int64_t(REDIT_STATUS_HEIGHT(&status)), &pixels)) {
        ShowMessageBox(GetPrompt(kPromptCutEmpty), MB_OK);
        reditCall<REDIT_CANCEL>();
        IsmHidePickImage();
        return 0;
    }
    const GeoExtents rect = PixelRectToEngineWindow(pixels);
    int32_t toFile = 0;
    if (!askKeyword(c.keywords.fileOrBuffer, kPromptFileOrBufferKeywords, kPromptCutToFile,
                    &toFile))
        return cutRefused();
    wchar_t target[kRasterPathChars];
    wchar_t extension[kRasterExtChars] = {};
    copyText(target, kPasteBuffer, kRasterPathChars);
    if (toFile) {
        copyText(target, r.cutFileName, kRasterPathChars);
        int32_t writer = 0;
        if (!GetRasterFileToSave(g_kwReadFormats, GetPrompt(kPromptRasterFileQuestion), target,
                                 r.rasterFolder, r.saveExtension, r.makeBackup, extension, 1,
                                 &writer))
            return cutRefused();
        // A cut is one page: over a file of several it would take the others with it.  The
        // backup the question made goes too, as nothing is written.
        if (RefuseOnePageOverMany(target)) {
            SettleBackup(target, 0);
            return cutRefused();
        }
    }
    IsmHidePickImage();
    aHandleCut cut = {};
    // A name the engine cannot take leaves nothing pending either.
    if (!engineName(target, REDIT_CUT_FN(&cut))) return cutRefused();
    GraphScreen();
    REDIT_CUT_WINDOW(&cut) = rect;
    REDIT_CUT_FMT(&cut) = r.saveFormat;
    rc = reditCall<REDIT_CUT>(cut);
    if (rc != 0) {
        ReportRasterEditError(rc);
        if (rc == REDIT_RES_FILE) {
            IsmHidePickImage();
            GraphScreen();
        }
        reditCall<REDIT_CANCEL>();
        return 0;
    }
    zcutPrintf(GetPrompt(kPromptImageSaved), target);
    if (toFile) {
        copyText(r.cutFileName, target, sizeof r.cutFileName / sizeof *r.cutFileName);
        copyText(r.saveExtension, extension, sizeof r.saveExtension / sizeof *r.saveExtension);
    }
    r.lastCutMode = cutMode;
    return 1;
}

int Cmd_GPASTE(const CommandContext& c) {
    if (ImageTableOutOfMemory() || !c.image.engineRasterCreated) return 0;
    int32_t fromFile = 0;
    if (!askKeyword(c.keywords.fileOrBuffer, kPromptFileOrBufferKeywords, kPromptPasteFromFile,
                    &fromFile))
        return 0;
    wchar_t name[kRasterPathChars];
    wchar_t extension[kRasterExtChars] = {};
    copyText(name, kPasteBuffer, kRasterPathChars);
    if (fromFile) {
        copyText(name, c.image.cutFileName, kRasterPathChars);
        if (!GetRasterFileToOpen(g_kwReadFormats, GetPrompt(kPromptRasterFileQuestion), name,
                                 c.image.defaultExtension, c.image.extensionList, extension, 1))
            return 0;
    }
    ImageRecord* current = &c.image;
    if (c.session.imageCount == 0) {
        c.image.isOpen = 0;
        if (!(current = AddImageRecord())) return 0;
    }
    // A record added above, or the image activated here, is the current record from now on.
    ImageRecord* active = current->isOpen ? current : IsmActiveImageRecord(current, Cmd_GACTIVE);
    if (!active) return 0;
    ImageRecord& r = *active;
    double point[2] = {r.insertionPoint.x, r.insertionPoint.y};
    if (!GetPointWithDefault(GetPrompt(kPromptPasteInsertion), point)) return 0;
    aHandlePaste paste = {};
    REDIT_PASTE_INSERT(&paste) = pixelCorner(GeoPoint{point[0], point[1]});
    zcutPrintf(GetPrompt(kPromptPasting), name);
    if (!engineName(name, REDIT_PASTE_FN(&paste))) return 0;
    const wchar_t* bare = extension[0] == L'.' ? extension + 1 : extension;
    REDIT_PASTE_FMT(&paste) = fromFile ? FindPasteKeyword(g_kwReadFormats, bare) : 0;
    REDIT_PASTE_ROW_DPI(&paste) = r.dpi;
    REDIT_PASTE_COLUMN_DPI(&paste) = r.dpi;
    int rc = reditCall<REDIT_PASTE>(paste);
    if (rc != 0) {
        ReportRasterEditError(rc);
        // 26: the reader recorded an error but delivered a picture, which is pasted.
        if (rc != REDIT_RES_LOADED_ERROR) return 0;
    }
    r.isOpen = 1;
    for (;;) {
        int32_t choice = -1;
        if (!GetKeywordChoice(c.keywords.pasteOptions, GetPrompt(kPromptPasteTransformKeywords),
                              GetPrompt(kPromptPasteTransform), &choice))
            break;
        if (choice < 0 || choice > 2) break;
        if (!transformPasted(c.kept.cutPaste, choice)) return 0;
    }
    if (fromFile) {
        copyText(r.cutFileName, name, sizeof r.cutFileName / sizeof *r.cutFileName);
        copyText(r.saveExtension, extension, sizeof r.saveExtension / sizeof *r.saveExtension);
    }
    return 1;
}

int Cmd_GCREATE(const CommandContext& c) {
    // Ending the activation frees the table's records, the context's among them: from here on
    // the current record is read afresh.
    IsmDeactivate();
    ImageRecord& start = *frame().curImage;
    start.dpi = start.configuredDpi > 0 ? start.configuredDpi : 200;
    CutPasteState& kept = c.kept.cutPaste;
    if (kept.createDpi <= 0) kept.createDpi = (int32_t)start.dpi;
    int32_t dpi = 0;
    if (!askCreateDpi(c, &dpi)) return 0;
    kept.createDpi = dpi;
    double first[2] = {0, 0};
    if (!GetPointWithDefault(GetPrompt(kPromptFirstCornerAt), first)) return 0;
    const GeoPoint corner = {first[0], first[1]};
    GeoExtents window;
    if (!GetWindow(nullptr, nullptr, nullptr, GetPrompt(kPromptWindowOtherCorner), &corner,
                   &window))
        return 0;

    wchar_t blank[kRasterPathChars];
    createdFilePath(start, blank, kRasterPathChars, dpi);
    if (!CreateRasterFile(blank, kCreateFormat, 0, dpi, dpi, kCreateSide, kCreateSide)) {
        // The engine removes what it could not write; a file that stayed goes too.
        DeleteFileIfExists(blank);
        return 0;
    }
    c.session.lastAttachedDefName[0] = 0;
    if (!IsmAttachAndActivate(blank, first)) {
        undoCreate(LastAttachedDefName(), blank, nullptr);
        return 0;
    }
    // The definition's name before anything else can attach an image.
    wchar_t defName[2048];
    copyText(defName, LastAttachedDefName(), 2048);
    if (!ResizeImageToWindow(&window)) {
        undoCreate(defName, blank, nullptr);
        return 0;
    }
    ImageRecord& r = *frame().curImage;
    wchar_t saved[kRasterPathChars];
    wchar_t folder[kRasterPathChars];
    copyText(folder, blank, kRasterPathChars);
    // A blank file made without a raster folder has no folder part to keep.
    if (wcschr(folder, L'/') || wcschr(folder, L'\\'))
        StripFileName(folder);
    else
        folder[0] = 0;
    std::swprintf(saved, kRasterPathChars, L"%ls%ls%ls", folder, GetPrompt(kPromptCreatedSaveName),
                  r.saveExtension);
    const wchar_t* dot = wcsrchr(r.saveExtension, L'.');
    MakeNumberedFileName(saved, dot ? dot + 1 : r.saveExtension);
    copyText(r.fileName, saved, sizeof r.fileName / sizeof *r.fileName);
    c.session.rasterDialogs.suppressBackup = 1;
    int ok = Cmd_GSAVE(c.session);
    c.session.rasterDialogs.suppressBackup = 0;
    if (!ok) {
        // The name proposed for the save goes with the blank file; a name the user chose
        // instead was never written (a failed write leaves its target as it was).
        undoCreate(defName, blank, saved);
        return 0;
    }
    DeleteFileIfExists(blank);
    return 1;
}

int Cmd_GSAVE(BridgeState& session) {
    int result = 0;
    if (session.imageJustActivated) {
        result = IsmSaveSessionImage();
    } else if (AnyImageRecordOpen()) {
        ImageRecord& r = *frame().curImage;
        wchar_t path[kRasterPathChars];
        const wchar_t* name = r.hasFile ? r.fileName : L"unnamed";
        // A record's file name is a full path once it was saved; a bare name goes to the
        // raster folder.
        if (wcschr(name, L'/') || wcschr(name, L'\\'))
            copyText(path, name, kRasterPathChars);
        else
            std::swprintf(path, kRasterPathChars, L"%ls%ls", r.rasterFolder, name);
        wchar_t* base = std::max(wcsrchr(path, L'/'), wcsrchr(path, L'\\'));
        wchar_t* dot = wcsrchr(base ? base : path, L'.');
        if (dot) *dot = 0;
        const wchar_t* extension = r.hasFile ? r.defaultExtension : r.saveExtension;
        size_t used = wcslen(path);
        std::swprintf(path + used, kRasterPathChars - used, L"%ls", extension);
        wchar_t chosen[kRasterExtChars] = {};
        int32_t writer = 0;
        // The record's own raster: the dialog of the system's formats, which also sets the
        // record's save format.
        if (GetRasterFileToSave(g_kwReadFormats, GetPrompt(kPromptRasterFileQuestion), path,
                                r.rasterFolder, extension, r.makeBackup, chosen, 1, &writer))
            result = SaveCurrentImageRecord(path);
    }
    session.imageJustActivated = 0;
    return result;
}

int TypedGSAVE(BridgeState& session) {
    IsmMarkImageJustActivated();
    return Cmd_GSAVE(session);
}

int SaveAndCloseImages(BridgeState& session, int32_t saveFirst) {
    if (saveFirst && AnyImageRecordOpen()) (void)Cmd_GSAVE(session);
    return CloseAllImageRecords();
}

int Cmd_GPDFSAVE(int32_t argument) {
    (void)argument;
    int dialogMode = IsDialogMode();
    if (!zcdbHostApplicationServices()->workingDatabase()) {
        if (dialogMode)
            ShowWarningBox(GetPrompt(kPromptNoDrawing));
        else
            PromptText(GetPrompt(kPromptNoDrawing));
        return 0;
    }
    ZcDbObjectId bitonal, colour;
    int bitonalCount = 0, colourCount = 0;
    if (!CountDrawingImages(&bitonal, &colour, &bitonalCount, &colourCount) ||
        bitonalCount + colourCount == 0) {
        PromptText(GetPrompt(kPromptNoDrawingImages));
        return 0;
    }
    IsmSaveModifiedImagesForPdf();
    std::wstring pdf;
    if (!AskPdfJobName(bitonal, colour, &pdf)) return 0;
    int count = 0;
    std::vector<std::wstring> copies;
    if (!ExportTiffCopies(&count, &copies) || count == 0) return 0;
    if (WritePdfJob(frame().curImage->pdfAuthor, pdf.c_str(), copies)) {
        StartPdfProgram();
    } else {
        // No program will consume them.
        for (const std::wstring& copy : copies)
            DeleteFileIfExists(copy.c_str());
    }
    copies.clear();
    return 1;
}
