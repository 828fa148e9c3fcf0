/*
 * cutpaste.cpp - the selection to a file or the paste buffer and back: REDIT_CUT and
 * REDIT_PASTE.
 *
 * The name "PasteBuffer" (exact) stands for the engine's in-memory paste picture instead of a
 * file.  A cut writes a window of the selection, then either erases the selection (a cutting
 * pick) or merges it back (a selecting pick).  A paste places its picture in a frame of the
 * current picture's size with its bottom-left pixel at the insertion point, ORs it into the
 * picture and keeps a copy as the selection; both pictures record the change, so REDIT_UNDO
 * takes the paste back and REDIT_PREVIOUS selects the pasted pixels.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "rastio.h"
#include "reditstate.h"

/* The file name the cut and paste commands reserve for the paste buffer. */
static const char PASTE_BUFFER_NAME[] = "PasteBuffer";

static bool cpIsPasteBuffer(const char* name) {
    return strncmp(name, PASTE_BUFFER_NAME, sizeof PASTE_BUFFER_NAME) == 0;
}

static bool cpNameUsable(const char* name) {
    return name[0] != '\0' && memchr(name, '\0', REDIT_NAME_SIZE) != nullptr;
}

/* The current layer's inches per user unit; 1.0 without a layer or a unit. */
static double cpLayerUnits(void) {
    const RasterLayer* layer = reditState.curLayer;
    return layer && layer->insertUnits > 0 && std::isfinite(layer->insertUnits) ? layer->insertUnits
                                                                                : 1.0;
}

/* A failed write of a cut (the old file untouched): picking switched back on in adding mode, so
 * the command can go on adding to the same selection. */
static int32_t cpWriteFailed(void) {
    RasterEditState& s = reditState;
    s.pickMode = 1;
    s.selMode = REDIT_ADD;
    s.lastPickCode = REDIT_WINDOW;
    return REDIT_RES_WRITER;
}

/* The window written to the named file; 0, 19 or 6. */
static int32_t cpCutToFile(const aHandleCut* h) {
    if (!cpNameUsable(h->fileName)) return REDIT_RES_FILE;
    int32_t result = reditWriteFile(
        h->fileName,
        [](FILE* file, void* context) {
            const aHandleCut* h = static_cast<const aHandleCut*>(context);
            return rastExportImageWindow(file, reditState.selPicture, h->format,
                                         reditState.headerInfo, nullptr, nullptr, &h->window,
                                         0) != 0;
        },
        const_cast<aHandleCut*>(h));
    return result == REDIT_RES_WRITER ? cpWriteFailed() : result;
}

/* The window copied into a new paste buffer, which replaces the old one only once it exists;
 * 0, 7 without a selection picture, 27 or the toolkit's error code. */
static int32_t cpCutToBuffer(const aHandleCut* h) {
    RasterEditState& s = reditState;
    if (!s.selPicture) return REDIT_RES_NOTHING;
    const GeoExtents& w = h->window;
    const GeoExtents edges = {w.xmin, w.ymin, w.xmax + 1, w.ymax + 1};
    TPicture* buffer =
        rastScaleImageWindow(s.selPicture, w.xmax - w.xmin + 1, w.ymax - w.ymin + 1, &edges);
    if (!buffer) return reditMemoryOr(rastGetError() ? rastGetError() : REDIT_RES_LIBRARY);
    if (s.pasteBuffer) rastFreeImage(s.pasteBuffer);
    s.pasteBuffer = buffer;
    s.pasteUnits = cpLayerUnits();
    return REDIT_OK;
}

/* REDIT_CUT: the window of the selection (rounded to whole pixels, ordered and clamped to the
 * picture in the caller's record) to a file or the paste buffer; then the selection is erased
 * (cutting picks) or merged back.  Without picks nothing happens.  23 for a window that is not
 * finite; 19, 6, 7, 27 as the target fails. */
int32_t reditCut(void* handle) {
    RasterEditState& s = reditState;
    aHandleCut* h = static_cast<aHandleCut*>(handle);
    double* corners[] = {&h->window.xmin, &h->window.ymin, &h->window.xmax, &h->window.ymax};
    for (double* v : corners)
        if (!std::isfinite(*v)) return REDIT_RES_BAD_VALUE;
    const int taken = reditTakeSelection();
    if (taken <= 0) return taken < 0 ? REDIT_RES_MEMORY : REDIT_OK;
    for (double* v : corners)
        *v = std::floor(*v + 0.5);
    clampWindowToPicture(s.curPicture, &h->window);
    int32_t result = cpIsPasteBuffer(h->fileName) ? cpCutToBuffer(h) : cpCutToFile(h);
    if (result != REDIT_OK) return result;
    if (s.cutPick) return reditErase(nullptr);
    reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    return endSelection();
}

/* The picture to paste from the paste buffer, scaled to the record's resolutions when both are
 * given (row factor from the column DPI field, column factor from the row DPI field, both
 * times the ratio of the layers' units); null with the error recorded. */
static TPicture* cpFromBuffer(const aHandlePaste* h, bool scaled) {
    const RasterEditState& s = reditState;
    TPicture* b = s.pasteBuffer;
    if (!scaled) return rastCopyImage(b);
    const double r = cpLayerUnits() / (s.pasteUnits > 0 ? s.pasteUnits : 1.0);
    const double rowDpi = rastGetImageRowDPI(b), colDpi = rastGetImageColumnDPI(b);
    if (!(rowDpi > 0 && colDpi > 0)) return rastRaise(RAST_ERR_RANGE, "reditPaste"), nullptr;
    const double rowFactor = h->columnDpi / rowDpi * r, columnFactor = h->rowDpi / colDpi * r;
    /* At its own resolution the buffer goes back as it was cut: the scaler would add a white
     * row and column, and the paste would land a pixel off its window. */
    if (rowFactor == 1.0 && columnFactor == 1.0) return rastCopyImage(b);
    return rastScaleImage(b, rowFactor, columnFactor, 1);
}

static TPicture* cpFromFile(FILE* file, const aHandlePaste* h, bool scaled) {
    int inputFormat = 0;
    char* header = nullptr;
    TPicture* p = scaled
                      ? rastImportScaleImage(file, h->format, nullptr, &inputFormat, &header,
                                             h->columnDpi, h->rowDpi, nullptr)
                      : rastImportImage(file, h->format, nullptr, &inputFormat, &header, nullptr);
    memFree(header);
    return p;
}

/* The placed picture into the selection and the picture, both recording.  0 or 27, every
 * failure undoing what it did. */
static int32_t cpApply(TPicture* placed) {
    RasterEditState& s = reditState;
    s.pickDeltaA = placed;
    if (!rastOrImage(s.selPicture, placed, 0) || !rastAndImage(placed, s.curPicture, 0)) {
        rastFreeImage(placed);
        s.pickDeltaA = nullptr;
        rastClearImage(s.selPicture);
        rastUndoResetImage(s.selPicture);
        return reditRenewDeltaA() ? REDIT_RES_SAFE_STATE : REDIT_RES_MEMORY;
    }
    rastPackWhiteImage(placed);
    reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    rastUndoEnableImage(s.curPicture);
    if (!rastOrImage(s.curPicture, s.selPicture, 0)) {
        rastUndoToggleImage(s.curPicture);
        rastUndoResetImage(s.curPicture);
        rastClearImage(placed);
        rastClearImage(s.selPicture);
        rastUndoResetImage(s.selPicture);
        return REDIT_RES_MEMORY;
    }
    return REDIT_OK;
}

/* REDIT_PASTE: a raster file or the paste buffer pasted at the insertion point (the pasted
 * picture's left column at x, its bottom row at y - 1; what falls outside is cut off).  19 for
 * the name or a file that cannot be opened; 7 from an empty paste buffer; 20 without a
 * picture; 23 for an insertion point that is not finite or resolutions that are not positive
 * finite numbers; 25 when the reader delivers nothing; 26 when it recorded an error with the
 * picture; 27 out of memory; 1 after the safe state. */
int32_t reditPaste(void* handle) {
    RasterEditState& s = reditState;
    const aHandlePaste* h = static_cast<const aHandlePaste*>(handle);
    s.pickMode = 0;
    s.prevInSel = 0;
    const bool fromBuffer = cpIsPasteBuffer(h->fileName);
    if (!fromBuffer && !cpNameUsable(h->fileName)) return REDIT_RES_FILE;
    if (!s.curPicture) return REDIT_RES_NO_PICTURE;
    if (fromBuffer && !s.pasteBuffer) return REDIT_RES_NOTHING;
    const bool scaled = h->rowDpi != 0 && h->columnDpi != 0;
    if (!std::isfinite(h->insert.x) || !std::isfinite(h->insert.y) ||
        (scaled && (!reditDpiAccepted(h->rowDpi) || !reditDpiAccepted(h->columnDpi))))
        return REDIT_RES_BAD_VALUE;
    FILE* file = fromBuffer ? nullptr : fopen(h->fileName, "rb");
    if (!fromBuffer && !file) return REDIT_RES_FILE;
    if (s.pickDeltaA) rastFreeImage(s.pickDeltaA);
    s.pickDeltaA = nullptr;
    rastClearImage(s.pickDeltaB);
    rastUndoDisableImage(s.selPicture);
    rastClearImage(s.selPicture);
    rastUndoEnableImage(s.selPicture);
    rastUndoResetImage(s.curPicture);
    TPicture* pasted = fromBuffer ? cpFromBuffer(h, scaled) : cpFromFile(file, h, scaled);
    if (file) fclose(file);
    if (!pasted) {
        int32_t result = reditMemoryOr(REDIT_RES_READER);
        return reditRenewDeltaA() ? REDIT_RES_SAFE_STATE : result;
    }
    const bool clean = rastGetError() == 0;
    TPicture* placed = placePictureInFrame(pasted, s.curPicture, h->insert.x, h->insert.y);
    if (!placed) {
        rastClearImage(s.selPicture);
        rastUndoResetImage(s.selPicture);
        return reditRenewDeltaA() ? REDIT_RES_SAFE_STATE : REDIT_RES_MEMORY;
    }
    int32_t result = cpApply(placed);
    if (result != REDIT_OK) return result;
    return clean ? REDIT_OK : REDIT_RES_LOADED_ERROR;
}
