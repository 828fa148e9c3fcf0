/*
 * display.cpp - colours, views and redraws: REDIT_FUNCTION, REDIT_COLOR, REDIT_ZOOM,
 * REDIT_LAYER, REDIT_REDRAW, REDIT_HIGHLIGHT_REDRAW, REDIT_FOREGROUND_REDRAW; setDrawColours,
 * setModeColours, drawLayerPicture and redrawPicture.
 *
 * The engine never paints: it renders a picture window, scaled onto the canvas rectangle of
 * the view, row by row into the plug-in's callbacks (runs through the span callback when one
 * is installed, else the begin/row/end callbacks), after announcing through the colour
 * callback which of the plug-in's colours the rows are to be painted in.  The current picture
 * is drawn over the other visible layers, each in its own colours and view.
 *
 * Every call into the plug-in is bracketed by reditEnterCallback/reditLeaveCallback, so that
 * a callback that calls the engine again cannot free or redraw what the drawing still uses.
 */
#include "reditstate.h"

void reditEnterCallback(void) {
    reditState.callbackDepth++;
}

void reditLeaveCallback(void) {
    reditState.callbackDepth--;
}

/* Stores the colour pair and announces it unless the display is off. */
void setDrawColours(int32_t a, int32_t b) {
    RasterEditState& s = reditState;
    s.drawColourA = a;
    s.drawColourB = b;
    if (s.colourFunc && s.displayOn) {
        reditEnterCallback();
        s.colourFunc(a, b);
        reditLeaveCallback();
    }
}

/* The colours of the current selection mode, for the rows the plug-in receives next. */
void setModeColours(void) {
    const RasterEditState& s = reditState;
    if (s.selMode == REDIT_ADD)
        setDrawColours(s.hlColour, s.fgColour);
    else if (s.selMode == REDIT_REMOVE && s.speckleMode && s.speckleKind == 0)
        setDrawColours(s.bgColour, s.fgColour);
    else
        setDrawColours(s.fgColour, s.fgColour);
}

/* Draws a picture on a layer's view in the colours a, b; nothing for a null picture, a
 * display that is off or an empty view.  A failing callback only ends that display. */
void drawLayerPicture(int32_t number, TPicture* picture, int32_t a, int32_t b) {
    RasterEditState& s = reditState;
    loadLayerView(number);
    const reditCanvas& c = s.viewCanvas;
    if (!picture || !s.displayOn || c.cols == 0 || c.rows == 0) return;
    reditEnterCallback();
    if (s.colourFunc) s.colourFunc(a, b);
    if (s.spanFunc)
        rastDisplayImageAsLineDraw(picture, s.spanFunc, c.offsX, c.offsY, c.cols, c.rows,
                                   &s.viewWindow);
    else
        rastDisplayImage(picture, s.userContext, s.dispInitFunc, s.dispTermFunc, s.slineBuff,
                         s.slineFunc, s.bitmapBuff, s.bitmapFunc, c.offsX, c.offsY, c.cols, c.rows,
                         &s.viewWindow);
    reditLeaveCallback();
}

/* The current picture over every other visible layer; any other picture alone, on the
 * current layer's view. */
void redrawPicture(TPicture* picture) {
    RasterEditState& s = reditState;
    if (picture == s.curPicture) {
        /* the other layers load their views; a current layer without a record keeps the
         * global one */
        const reditCanvas canvas = s.viewCanvas;
        const GeoExtents window = s.viewWindow;
        for (int32_t n = 0; n < s.layerCount; n++) {
            const RasterLayer* layer = s.layerTable[n];
            if (n == s.curLayerIndex || !layer || !layer->visible) continue;
            drawLayerPicture(n, layer->picture, layer->colour, layer->hilite);
        }
        s.viewCanvas = canvas;
        s.viewWindow = window;
        if (s.curLayer && !s.curLayer->visible) return;
    }
    drawLayerPicture(s.curLayerIndex, picture, s.drawColourA, s.drawColourB);
}

int32_t reditFunction(void* handle) {
    RasterEditState& s = reditState;
    const aHandleFunction* h = static_cast<const aHandleFunction*>(handle);
    s.spanFunc = h->span;
    s.dispInitFunc = h->init;
    s.dispTermFunc = h->term;
    s.slineFunc = h->slineFunc;
    s.bitmapFunc = h->bitmapFunc;
    s.slineBuff = h->slineBuffer;
    s.bitmapBuff = h->bitmapBuffer;
    s.userContext = h->context;
    return REDIT_OK;
}

/* REDIT_COLOR: -1 keeps a colour, a null function keeps the callback; the current layer's
 * highlight always follows hlColour.  Ends by announcing the foreground colour. */
int32_t reditColor(void* handle) {
    RasterEditState& s = reditState;
    const aHandleColor* h = static_cast<const aHandleColor*>(handle);
    if (h->fg != -1) {
        s.fgColour = h->fg;
        if (s.curLayer) s.curLayer->colour = h->fg;
    }
    if (h->bg != -1) s.bgColour = h->bg;
    if (h->hl != -1) s.hlColour = h->hl;
    if (s.curLayer) s.curLayer->hilite = s.hlColour;
    if (h->function) s.colourFunc = h->function;
    setDrawColours(s.fgColour, s.fgColour);
    return REDIT_OK;
}

int32_t reditZoom(void* handle) {
    RasterEditState& s = reditState;
    const aHandleZoom* h = static_cast<const aHandleZoom*>(handle);
    s.viewCanvas = reditCanvas{h->canvasOffsX, h->canvasOffsY, h->canvasRows, h->canvasCols};
    s.viewWindow = h->viewport;
    return REDIT_OK;
}

/* REDIT_LAYER: takes the current picture off the display (painting it in the background
 * colour) or puts it back. */
int32_t reditLayerToggle(void*) {
    RasterEditState& s = reditState;
    if (s.displayOn) {
        setDrawColours(s.bgColour, s.fgColour);
        redrawPicture(s.curPicture);
        s.displayOn = 0;
    } else {
        s.displayOn = 1;
        setDrawColours(s.fgColour, s.fgColour);
        redrawPicture(s.curPicture);
    }
    return REDIT_OK;
}

static void drawForeground(TPicture* picture) {
    setDrawColours(reditState.fgColour, reditState.fgColour);
    redrawPicture(picture);
}

static void drawHighlighted(TPicture* picture) {
    setDrawColours(reditState.hlColour, reditState.fgColour);
    redrawPicture(picture);
}

static bool hasSelection(void) {
    return reditState.pickMode && reditState.pickCount != 0;
}

/* A selection made by REDIT_ALL that was not unpicked. */
static bool selectedAll(void) {
    return reditState.lastPickCode == REDIT_ALL && !reditState.unpickToggle;
}

/* The picture holding the selected pixels (the two are exchanged in REMOVE mode). */
static TPicture* selectedPicture(void) {
    const RasterEditState& s = reditState;
    return s.selMode == REDIT_ADD ? s.selPicture : s.curPicture;
}

static TPicture* restPicture(void) {
    const RasterEditState& s = reditState;
    return s.selMode == REDIT_ADD ? s.curPicture : s.selPicture;
}

/* REDIT_REDRAW: the selection highlighted, the rest in the foreground colour. */
int32_t reditRedraw(void*) {
    const RasterEditState& s = reditState;
    if (!hasSelection()) {
        drawForeground(s.curPicture);
    } else if (s.entityPick) {
        drawForeground(s.curPicture);
        if (s.showEntity) drawHighlighted(s.pickDeltaA);
    } else if (selectedAll()) {
        void (*draw)(TPicture*) = s.lastPickMode == REDIT_ADD ? drawHighlighted : drawForeground;
        draw(s.curPicture);
        draw(s.selPicture);
    } else if (s.cutPick) {
        drawHighlighted(selectedPicture());
        drawForeground(restPicture());
    } else {
        drawForeground(restPicture());
        drawHighlighted(selectedPicture());
    }
    setModeColours();
    return REDIT_OK;
}

/* REDIT_HIGHLIGHT_REDRAW: only the selection. */
int32_t reditHighlightRedraw(void*) {
    const RasterEditState& s = reditState;
    if (!hasSelection()) {
    } else if (s.entityPick) {
        if (s.showEntity) drawHighlighted(s.pickDeltaA);
    } else if (selectedAll()) {
        if (s.lastPickMode == REDIT_ADD) {
            drawHighlighted(s.curPicture);
            drawHighlighted(s.selPicture);
        }
    } else {
        drawHighlighted(selectedPicture());
    }
    setModeColours();
    return REDIT_OK;
}

/* REDIT_FOREGROUND_REDRAW: only the unselected part. */
int32_t reditForegroundRedraw(void*) {
    const RasterEditState& s = reditState;
    if (!hasSelection() || s.entityPick) {
        drawForeground(s.curPicture);
    } else if (selectedAll()) {
        if (s.lastPickMode != REDIT_ADD) {
            drawForeground(s.curPicture);
            drawForeground(s.selPicture);
        }
    } else {
        drawForeground(restPicture());
    }
    setModeColours();
    return REDIT_OK;
}
