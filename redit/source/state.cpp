/*
 * state.cpp - the engine state and the picture lifecycle: REDIT_CREATE, REDIT_STATUS,
 * REDIT_BOUNDS, REDIT_CLOSE, REDIT_MERGE, REDIT_SAFE_STATE, REDIT_GET_DEFAULTS,
 * REDIT_SET_DEFAULTS, REDIT_RESET_DPI, RasterEditUnload, and the shared picture routines
 * freeCompanions, makeCompanions, dropPicture, closeCurrentLayer, clampWindowToPicture,
 * pictureInkExtents, unionExtents and placePictureInFrame.
 *
 * The current picture always comes with three companions of its size and DPIs (the selection
 * picture, recording undo but paused, and the two pick deltas); a picture whose companions
 * cannot be made is dropped.  Only the safe state frees the companions and keeps the picture,
 * so that the user can still look at it, save it and close it after memory ran out.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "reditstate.h"
#include "vrpool.h"

/* The state at load: zero-filled but for these four. */
static RasterEditState reditLoadedState(void) {
    RasterEditState s{};
    s.pasteUnits = 1.0;
    s.displayOn = 1;
    s.defaultRowDpi = 200.0;
    s.defaultColDpi = 200.0;
    return s;
}

RasterEditState reditState = reditLoadedState();

bool reditDpiAccepted(double dpi) {
    return dpi > 0 && dpi <= REDIT_MAX_DPI;
}

/* Frees the three companions that exist. */
void freeCompanions(void) {
    RasterEditState& s = reditState;
    TPicture** companions[] = {&s.selPicture, &s.pickDeltaA, &s.pickDeltaB};
    for (TPicture** p : companions) {
        if (*p) rastFreeImage(*p);
        *p = nullptr;
    }
}

/* New empty companions of curPicture; 1, or 0 at the first failure (what was made stays until
 * the next freeCompanions).  They share the picture's heap, so that a pick hands tiles over
 * between them instead of copying. */
int makeCompanions(void) {
    RasterEditState& s = reditState;
    freeCompanions();
    if (!(s.pickDeltaA = AllocSharingTPicture(s.curPicture))) return 0;
    if (!(s.pickDeltaB = AllocSharingTPicture(s.curPicture))) return 0;
    if (!(s.selPicture = AllocSharingTPicture(s.curPicture))) return 0;
    if (!rastUndoProtectImage(s.selPicture)) return 0;
    rastUndoDisableImage(s.selPicture);
    return 1;
}

/* Gives up the current picture with its companions and header information. */
void dropPicture(void) {
    RasterEditState& s = reditState;
    freeCompanions();
    if (s.curPicture) rastFreeImage(s.curPicture);
    s.curPicture = nullptr;
    memFree(s.headerInfo);
    s.headerInfo = nullptr;
    if (s.curLayer) {
        s.curLayer->picture = nullptr;
        s.curLayer->headerInfo = nullptr;
    }
    s.loadedFormat = 0;
}

/* Drops the picture and the current layer's record; trailing empty slots go, and the table
 * itself when none is left. */
void closeCurrentLayer(void) {
    RasterEditState& s = reditState;
    dropPicture();
    if (s.layerTable && s.curLayerIndex >= 0 && s.curLayerIndex < s.layerCount &&
        s.layerTable[s.curLayerIndex]) {
        memFree(s.layerTable[s.curLayerIndex]);
        s.layerTable[s.curLayerIndex] = nullptr;
    }
    s.curLayer = nullptr;
    while (s.layerCount > 0 && !s.layerTable[s.layerCount - 1])
        s.layerCount--;
    if (s.layerCount == 0) freeLayerTable();
}

/* Orders the window's corners and limits them to the pixels of the picture; returns 1. */
int clampWindowToPicture(TPicture* picture, GeoExtents* w) {
    if (w->xmin > w->xmax) std::swap(w->xmin, w->xmax);
    if (w->ymin > w->ymax) std::swap(w->ymin, w->ymax);
    double xlim = rastGetImageWidth(picture) - 1, ylim = rastGetImageHeight(picture) - 1;
    double* xs[] = {&w->xmin, &w->xmax};
    double* ys[] = {&w->ymin, &w->ymax};
    for (double* v : xs)
        *v = *v > xlim ? xlim : (*v < 0 ? 0 : *v);
    for (double* v : ys)
        *v = *v > ylim ? ylim : (*v < 0 ? 0 : *v);
    return 1;
}

/* A tile's word in pixel order: pixel 0 (memory byte 0, bit 7) the most significant bit. */
static uint32_t pixelOrder(uint32_t word) {
    return __builtin_bswap32(word);
}

/* The first and last inked column and row of the picture (pixels, both included); false when
 * nothing is inked.  Only the non-white slots are read, a tile's words ORed together for its
 * columns, so the cost is that of the inked tiles. */
static bool exactInkBox(const TPicture* p, uint32_t box[4]) {
    uint32_t c0 = UINT32_MAX, r0 = UINT32_MAX, c1 = 0, r1 = 0;
    for (uint32_t tr = 0; tr < p->tileRows; tr++) {
        const TileSlot* row = p->rowTable[tr];
        for (uint32_t tc = 0; tc < p->tileColumns; tc++) {
            TileSlot slot = row[tc];
            if (SlotIsWhite(slot)) continue;
            uint32_t columns = ~0u, first = 0, last = 31;
            if (!SlotIsBlack(slot)) {
                const TPictureTile* t = SlotTile(slot);
                columns = 0, first = 32, last = 0;
                for (uint32_t k = 0; k < 32; k++) {
                    if (!t->words[k]) continue;
                    columns |= pixelOrder(t->words[k]);
                    first = std::min(first, k), last = k;
                }
                if (!columns) continue;
            }
            c0 = std::min(c0, 32 * tc + uint32_t(__builtin_clz(columns)));
            c1 = std::max(c1, 32 * tc + 31 - uint32_t(__builtin_ctz(columns)));
            r0 = std::min(r0, 32 * tr + first);
            r1 = std::max(r1, 32 * tr + last);
        }
    }
    if (r0 == UINT32_MAX) return false;
    box[0] = c0, box[1] = r0, box[2] = c1, box[3] = r1;
    return true;
}

/* The extent of the picture's ink to the pixel, limited to its pixels; all 0 for null or a
 * white picture.  Whole tiles would pad a cut with up to 31 white columns on each side. */
void pictureInkExtents(TPicture* picture, GeoExtents* out) {
    *out = GeoExtents{0, 0, 0, 0};
    if (!picture) return;
    rastPackWhiteImage(picture);
    rastPackBlackImage(picture);
    uint32_t box[4];
    if (!exactInkBox(picture, box)) return;
    *out = GeoExtents{double(box[0]), double(box[1]), double(box[2]), double(box[3])};
    out->xmax = std::min(out->xmax, rastGetImageWidth(picture) - 1);
    out->ymax = std::min(out->ymax, rastGetImageHeight(picture) - 1);
    out->xmin = std::min(out->xmin, out->xmax);
    out->ymin = std::min(out->ymin, out->ymax);
}

static bool extentsEmpty(const GeoExtents* e) {
    return e->xmin == 0 && e->ymin == 0 && e->xmax == 0 && e->ymax == 0;
}

/* c = the union of a and b; an all-zero record counts as empty.  c may be a or b. */
void unionExtents(const GeoExtents* a, const GeoExtents* b, GeoExtents* c) {
    if (extentsEmpty(a)) {
        *c = *b;
    } else if (extentsEmpty(b)) {
        *c = *a;
    } else {
        *c = GeoExtents{std::min(a->xmin, b->xmin), std::min(a->ymin, b->ymin),
                        std::max(a->xmax, b->xmax), std::max(a->ymax, b->ymax)};
    }
}

/* One axis of placePictureInFrame: a negative move before the resize, any other after it.
 * Consumes p; the new picture, or null with p (or its successor) freed. */
static TPicture* placeAxis(TPicture* p, double move, bool rows, double size) {
    double dx = rows ? 0 : move, dy = rows ? move : 0;
    if (move < 0 && !(p = rastTranslateImageData(p, dx, dy, 0))) return nullptr;
    TPicture* r = rows ? rastResizeImage(p, size, rastGetImageWidth(p))
                       : rastResizeImage(p, rastGetImageHeight(p), size);
    if (!r) {
        rastFreeImage(p);
        return nullptr;
    }
    if (move >= 0 && !(r = rastTranslateImageData(r, dx, dy, 0))) return nullptr;
    return r;
}

/* Moves P's content by dx columns and dy - rows(P) rows and gives it the size of R (rows
 * first, then columns).  Consumes P; the placed picture, or null when a step fails. */
TPicture* placePictureInFrame(TPicture* picture, TPicture* reference, double dx, double dy) {
    if (!picture || !reference) return nullptr;
    double rowMove = dy - rastGetImageHeight(picture);
    picture = placeAxis(picture, rowMove, true, rastGetImageHeight(reference));
    if (!picture) return nullptr;
    return placeAxis(picture, dx, false, rastGetImageWidth(reference));
}

/* ---- commands ---- */

/* REDIT_CREATE: a new white picture of the record's size and DPIs for the current layer.
 * 23 for a size below 1 or above 2^32 - 1 or a DPI the engine does not take (NaN, infinite,
 * not positive or above REDIT_MAX_DPI); 9 beyond the picture core's limits; 27 out of
 * memory; 24 otherwise. */
int32_t reditCreate(void* handle) {
    RasterEditState& s = reditState;
    const aHandleCreate* h = static_cast<const aHandleCreate*>(handle);
    s.displayOn = 1;
    const double limit = 4294967295.0;
    if (!(h->height >= 1.0 && h->width >= 1.0 && h->height <= limit && h->width <= limit) ||
        !reditDpiAccepted(h->rowDpi) || !reditDpiAccepted(h->colDpi))
        return REDIT_RES_BAD_VALUE;
    dropPicture();
    s.curPicture = rastAllocImage(h->height, h->width);
    if (!s.curPicture) {
        if (rastIsError(RAST_ERR_MEMORY)) return REDIT_RES_MEMORY;
        return rastIsError(RAST_ERR_SIZE) ? REDIT_RES_TOO_LARGE : REDIT_RES_LIBRARY;
    }
    rastSetImageDPI(s.curPicture, h->rowDpi, h->colDpi);
    if (s.curLayer) {
        s.curLayer->rowDpi = h->rowDpi;
        s.curLayer->colDpi = h->colDpi;
    }
    if (!rastUndoProtectImage(s.curPicture) || !rastUndoDisableImage(s.curPicture) ||
        !makeCompanions()) {
        dropPicture();
        return REDIT_RES_MEMORY;
    }
    setDrawColours(s.fgColour, s.fgColour);
    return REDIT_OK;
}

/* REDIT_STATUS: size, DPIs and format of the current picture; all 0 without one. */
int32_t reditStatus(void* handle) {
    const RasterEditState& s = reditState;
    aHandleStatus* h = static_cast<aHandleStatus*>(handle);
    *h = aHandleStatus{};
    if (!s.curPicture) return REDIT_OK;
    h->width = rastGetImageWidth(s.curPicture);
    h->height = rastGetImageHeight(s.curPicture);
    h->rowDpi = rastGetImageRowDPI(s.curPicture);
    h->columnDpi = rastGetImageColumnDPI(s.curPicture);
    h->format = s.loadedFormat;
    return REDIT_OK;
}

/* REDIT_BOUNDS: the inked extents of the unselected and the selected pixels. */
int32_t reditBounds(void* handle) {
    RasterEditState& s = reditState;
    aHandleBounds* h = static_cast<aHandleBounds*>(handle);
    *h = aHandleBounds{};
    if (!s.pickMode || s.pickCount == 0) {
        pictureInkExtents(s.curPicture, &h->picture);
    } else if (s.entityPick) {
        pictureInkExtents(s.curPicture, &h->picture);
        pictureInkExtents(s.pickDeltaA, &h->selection);
    } else if (s.lastPickCode == REDIT_ALL && !s.unpickToggle) {
        GeoExtents a, b;
        pictureInkExtents(s.curPicture, &a);
        pictureInkExtents(s.selPicture, &b);
        unionExtents(&a, &b, &h->selection);
    } else {
        bool adding = s.selMode == REDIT_ADD;
        pictureInkExtents(adding ? s.curPicture : s.selPicture, &h->picture);
        pictureInkExtents(adding ? s.selPicture : s.curPicture, &h->selection);
    }
    return REDIT_OK;
}

int32_t reditClose(void*) {
    closeCurrentLayer();
    return REDIT_OK;
}

/* REDIT_MERGE ends pick mode and nothing more. */
int32_t reditMerge(void*) {
    reditState.pickMode = 0;
    return REDIT_OK;
}

/* REDIT_SAFE_STATE: gives up everything but the current picture and its undo records; open
 * picks go back into the picture first.  The engine then runs only the state codes and the six
 * safe work codes.  Result 1. */
int32_t reditSafeState(void*) {
    RasterEditState& s = reditState;
    if (s.pasteBuffer) rastFreeImage(s.pasteBuffer);
    ZEL_destroyOGMMPool();
    s.pasteBuffer = nullptr;
    s.pasteUnits = 1.0;
    reditMergeOpenPicks();
    freeCompanions();
    if (s.curPicture) {
        rastUndoResetImage(s.curPicture);
        rastUndoAbandonImage(s.curPicture);
    }
    s.safeState = 1;
    return REDIT_RES_SAFE_STATE;
}

int32_t reditGetDefaults(void* handle) {
    aHandleDefaultsPacket* h = static_cast<aHandleDefaultsPacket*>(handle);
    h->rowDpi = reditState.defaultRowDpi;
    h->columnDpi = reditState.defaultColDpi;
    return REDIT_OK;
}

/* REDIT_SET_DEFAULTS: 23, with nothing changed, for a DPI the engine does not take. */
int32_t reditSetDefaults(void* handle) {
    RasterEditState& s = reditState;
    const aHandlereditDefaults* h = static_cast<const aHandlereditDefaults*>(handle);
    if (!reditDpiAccepted(h->rowDpi) || !reditDpiAccepted(h->columnDpi)) return REDIT_RES_BAD_VALUE;
    s.defaultRowDpi = h->rowDpi;
    s.defaultColDpi = h->columnDpi;
    if (s.curLayer) {
        s.curLayer->rowDpi = h->rowDpi;
        s.curLayer->colDpi = h->columnDpi;
    }
    return REDIT_OK;
}

/* REDIT_RESET_DPI: new DPIs for the current picture, its layer and the defaults, then the
 * layer is selected again (new companions).  31 without picture, layer or layer table; 23,
 * with nothing changed, for a DPI the engine does not take. */
int32_t reditResetDpi(void* handle) {
    RasterEditState& s = reditState;
    const aHandleResetDPI* h = static_cast<const aHandleResetDPI*>(handle);
    if (!s.curPicture || !s.curLayer || s.layerCount == 0) return REDIT_RES_NO_LAYER;
    if (!reditDpiAccepted(h->rowDpi) || !reditDpiAccepted(h->columnDpi)) return REDIT_RES_BAD_VALUE;
    reditEndOpenPicks(); /* in removing mode curPicture holds the selection */
    s.defaultRowDpi = s.curLayer->rowDpi = h->rowDpi;
    s.defaultColDpi = s.curLayer->colDpi = h->columnDpi;
    rastSetImageDPI(s.curPicture, h->rowDpi, h->columnDpi);
    aHandleCurRastLayer again = {s.curLayerIndex};
    return RasterEdit(REDIT_SET_CUR_RAST_LAYER, &again);
}

void RasterEditUnload(void) {
    RasterEditState& s = reditState;
    reditDropRows();
    freeCompanions();
    for (int32_t i = 0; i < s.layerCount; i++) {
        RasterLayer* layer = s.layerTable[i];
        if (!layer) continue;
        if (layer->picture && layer->picture != s.curPicture) rastFreeImage(layer->picture);
        if (layer->headerInfo != s.headerInfo) memFree(layer->headerInfo);
        memFree(layer);
    }
    freeLayerTable();
    if (s.curPicture) rastFreeImage(s.curPicture);
    if (s.pasteBuffer) rastFreeImage(s.pasteBuffer);
    memFree(s.headerInfo);
    s = reditLoadedState();
    reditStopServices();
}
