/*
 * layers.cpp - the layer table and the layer commands: REDIT_SET_CUR_RAST_LAYER,
 * REDIT_SET_LAYER_VISIBLE, REDIT_SET_COLOR_BY_LAYER, REDIT_SET_INSERT_BY_LAYER,
 * REDIT_LAYER_STATUS and REDIT_LAYER_ZOOM; getLayer, getOrCreateLayer,
 * loadLayerView, freeLayerTable and grabLayerNeighbourhood.
 *
 * The table is an array of record pointers indexed by layer number 0 .. REDIT_MAX_LAYER, its
 * storage a multiple of 8 slots, grown once to what a new number needs; a slot may be empty.
 * Records are made zero-filled only by the commands that create them (making a layer current, the
 * layer walk, the neighbourhood grab); every other command only looks them up and does nothing for
 * an empty slot.
 */
#include <cmath>

#include "reditstate.h"

/* The record of a number, or null (negative, beyond the table, or an empty slot). */
RasterLayer* getLayer(int32_t number) {
    const RasterEditState& s = reditState;
    if (number < 0 || number >= s.layerCount) return nullptr;
    return s.layerTable[number];
}

/* The record of a number, made zero-filled when missing; null for a number outside
 * 0 .. REDIT_MAX_LAYER or when memory runs out (then the table is as it was). */
RasterLayer* getOrCreateLayer(int32_t number) {
    RasterEditState& s = reditState;
    if (number < 0 || number > REDIT_MAX_LAYER) return nullptr;
    if (number >= s.layerCount) {
        size_t slots = (size_t(number) + 8) / 8 * 8;
        void* grown = memReAlloc(s.layerTable, sizeof(RasterLayer*) * slots);
        if (!grown) return nullptr;
        s.layerTable = static_cast<RasterLayer**>(grown);
        while (s.layerCount <= number)
            s.layerTable[s.layerCount++] = nullptr;
    }
    if (!s.layerTable[number])
        s.layerTable[number] = static_cast<RasterLayer*>(memCalloc(sizeof(RasterLayer)));
    return s.layerTable[number];
}

/* Copies a layer's canvas and viewport into the view; 0 when the layer has no record. */
int loadLayerView(int32_t number) {
    RasterEditState& s = reditState;
    const RasterLayer* layer = getLayer(number);
    if (!layer) return 0;
    s.viewCanvas =
        reditCanvas{layer->canvasOffsX, layer->canvasOffsY, layer->canvasRows, layer->canvasCols};
    s.viewWindow = layer->viewport;
    return 1;
}

/* Frees the table's storage (not its records). */
void freeLayerTable(void) {
    memFree(reditState.layerTable);
    reditState.layerTable = nullptr;
    reditState.layerCount = 0;
}

/* REDIT_SET_CUR_RAST_LAYER: saves the current layer, makes the record of the number current
 * with new empty companions; open picks are first put back into the picture, as REDIT_CANCEL
 * puts them.  1 when those cannot be made (the safe state was entered).  A
 * number outside 0 .. REDIT_MAX_LAYER (23) and a record that cannot be made (27) change
 * nothing.  A picture made while no layer was current belongs to none: it is given up. */
int32_t reditSetCurRastLayer(void* handle) {
    RasterEditState& s = reditState;
    int32_t number = static_cast<const aHandleCurRastLayer*>(handle)->layer;
    if (number < 0 || number > REDIT_MAX_LAYER) return REDIT_RES_BAD_VALUE;
    RasterLayer* layer = getOrCreateLayer(number);
    if (!layer) return REDIT_RES_MEMORY;
    if (s.curLayer) {
        /* picked pixels live in the companions (in removing mode even the picture does) */
        reditEndOpenPicks();
        s.curLayer->picture = s.curPicture;
        s.curLayer->gc = s.reditGC;
        s.curLayer->rowDpi = s.defaultRowDpi;
        s.curLayer->colDpi = s.defaultColDpi;
        freeCompanions();
    } else {
        dropPicture();
    }
    s.curLayer = layer;
    s.curLayerIndex = number;
    s.reditGC = layer->gc;
    s.prevInSel = 0;
    s.curPicture = layer->picture;
    if (s.curPicture && !makeCompanions()) return RasterEdit(REDIT_SAFE_STATE, nullptr);
    if (layer->rowDpi != 0) {
        s.defaultRowDpi = layer->rowDpi;
        s.defaultColDpi = layer->colDpi;
    }
    s.fgColour = layer->colour;
    s.hlColour = layer->hilite;
    s.headerInfo = layer->headerInfo;
    setDrawColours(s.fgColour, s.fgColour);
    loadLayerView(number);
    return REDIT_OK;
}

int32_t reditSetLayerVisible(void* handle) {
    const aHandleLayerVisible* h = static_cast<const aHandleLayerVisible*>(handle);
    if (RasterLayer* layer = getLayer(h->layer)) layer->visible = h->value;
    return REDIT_OK;
}

int32_t reditSetColorByLayer(void* handle) {
    RasterEditState& s = reditState;
    const aHandleLayerColor* h = static_cast<const aHandleLayerColor*>(handle);
    RasterLayer* layer = getLayer(h->layer);
    if (!layer) return REDIT_OK;
    layer->colour = h->colour;
    layer->hilite = h->hilite;
    if (layer == s.curLayer) {
        s.fgColour = h->colour;
        s.hlColour = h->hilite;
        setDrawColours(s.fgColour, s.fgColour);
    }
    return REDIT_OK;
}

int32_t reditSetInsertByLayer(void* handle) {
    const aHandleLayerInsert* h = static_cast<const aHandleLayerInsert*>(handle);
    if (RasterLayer* layer = getLayer(h->layer)) {
        layer->insertOrigin = h->origin;
        layer->insertUnits = h->units;
    }
    return REDIT_OK;
}

/* REDIT_LAYER_STATUS: reports the first layer from the record's number on that holds a
 * picture, else the current one; 2 when the reported layer is current, 1 for another, 0 when
 * there is nothing to report. */
int32_t reditLayerStatus(void* handle) {
    const RasterEditState& s = reditState;
    aHandleLayerStatus* h = static_cast<aHandleLayerStatus*>(handle);
    if (s.layerCount == 0) return REDIT_OK;
    int32_t found = -1;
    for (int32_t n = std::max(h->layer, 0); n < s.layerCount && found < 0; n++) {
        const RasterLayer* layer = getOrCreateLayer(n);
        if (layer && layer->picture) found = n;
    }
    if (found < 0) {
        const RasterLayer* current = getOrCreateLayer(s.curLayerIndex);
        if (!current || !current->picture) return REDIT_OK;
        found = s.curLayerIndex;
    }
    const RasterLayer* layer = s.layerTable[found];
    h->layer = found;
    h->imageWidth = rastGetImageWidth(layer->picture);
    h->imageHeight = rastGetImageHeight(layer->picture);
    h->imageRowDpi = rastGetImageRowDPI(layer->picture);
    h->imageColumnDpi = rastGetImageColumnDPI(layer->picture);
    h->worldInsertX = layer->insertOrigin.x;
    h->worldInsertY = layer->insertOrigin.y;
    h->inchesPerUserUnit = layer->insertUnits;
    return found == s.curLayerIndex ? REDIT_RES_CURRENT : REDIT_RES_SAFE_STATE;
}

/* REDIT_LAYER_ZOOM: the view, and the layer's own copy of it when the layer has a record. */
int32_t reditLayerZoom(void* handle) {
    RasterEditState& s = reditState;
    const aHandleLayerZoom* h = static_cast<const aHandleLayerZoom*>(handle);
    s.viewCanvas = reditCanvas{h->canvasOffsX, h->canvasOffsY, h->canvasRows, h->canvasCols};
    s.viewWindow = h->viewport;
    if (RasterLayer* layer = getLayer(h->layer)) {
        layer->canvasOffsX = h->canvasOffsX;
        layer->canvasOffsY = h->canvasOffsY;
        layer->canvasRows = h->canvasRows;
        layer->canvasCols = h->canvasCols;
        layer->viewport = h->viewport;
    }
    return REDIT_OK;
}

/* ORs into the target the pixels of a layer (or of the given source) within a half-size of a
 * display point, mapped through the layer's view, scaled to the target.  1 when something was
 * added; 0 for a hidden or empty layer, a layer never zoomed (no canvas to map through), a
 * neighbourhood outside the picture, or a failure. */
int grabLayerNeighbourhood(int32_t number, TPicture* source, TPicture* target, double x, double y,
                           double halfSize, double rowShift) {
    RasterLayer* layer = getOrCreateLayer(number);
    if (!layer || !layer->visible || !target) return 0;
    if (!source) source = layer->picture;
    if (!source || layer->canvasCols == 0 || layer->canvasRows == 0) return 0;
    const GeoExtents& v = layer->viewport;
    double px = (x - layer->canvasOffsX) * (v.xmax - v.xmin) / (uint32_t)layer->canvasCols + v.xmin;
    double py =
        (y - rowShift - layer->canvasOffsY) * (v.ymax - v.ymin) / (uint32_t)layer->canvasRows +
        v.ymin;
    if (!std::isfinite(px) || !std::isfinite(py) || !(std::fabs(halfSize) < 1e9)) return 0;
    int64_t r = (int64_t)halfSize, cx = (int64_t)px, cy = (int64_t)py;
    if (r <= 0 || std::fabs(px) > 4e18 || std::fabs(py) > 4e18) return 0;
    int64_t columns = (int64_t)rastGetImageWidth(source),
            rows = (int64_t)rastGetImageHeight(source);
    if (cx + r <= 0 || cx - r > columns || cy + r <= 0 || cy - r > rows) return 0;
    GeoExtents w = {(double)std::max<int64_t>(cx - r, 0), (double)std::max<int64_t>(cy - r, 0),
                    (double)std::min(cx + r, columns), (double)std::min(cy + r, rows)};
    double sx = w.xmax - w.xmin, sy = w.ymax - w.ymin;
    TPicture* p = rastScaleImageWindow(source, rastGetImageWidth(target) * sx / (2.0 * r),
                                       rastGetImageHeight(target) * sy / (2.0 * r), &w);
    if (!p) return 0;
    rastSetImageDPI(p, rastGetImageRowDPI(target), rastGetImageColumnDPI(target));
    if ((sx != 2.0 * r || sy != 2.0 * r) &&
        !(p = placePictureInFrame(p, target, (double)(cx - r), (double)(cy - r))))
        return 0;
    int ok = rastOrImage(target, p, 0);
    rastFreeImage(p);
    return ok;
}
