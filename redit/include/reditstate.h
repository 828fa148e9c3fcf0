/*
 * reditstate.h - the engine's process-wide state (RasterEditState, RasterLayer) and the
 * routines that the command families share: the companions of the current picture, layers,
 * colour announcements, redraws and the trace journal.
 *
 * One thread, nothing locked.  Pictures never live in rastHeap (each has its own heap), so
 * pictures, layers and the selection state outlive the work heap of a call.  The layer table
 * and its records come from the process heap (memAlloc).
 */
#ifndef ZELRAST_REDIT_REDITSTATE_H
#define ZELRAST_REDIT_REDITSTATE_H

#include <cstdint>
#include <ctime>

#include "redit.h"

/* One engine raster layer; allocated zero-filled on first use of its number. */
struct RasterLayer {
    TPicture* picture; /* refreshed from curPicture at the end of every call while current */
    RastGC gc;         /* the layer's copy of reditGC */
    double rowDpi;     /* the layer's default DPIs, 0 until set */
    double colDpi;
    int32_t colour;
    int32_t hilite;
    int32_t visible;
    int32_t reserved;
    GeoPoint insertOrigin;
    double insertUnits; /* inches per user unit */
    int32_t canvasOffsX;
    int32_t canvasOffsY;
    int32_t canvasRows;
    int32_t canvasCols;
    GeoExtents viewport;
    char* headerInfo; /* the loaded file's header information (C heap, memFree) */
};
static_assert(sizeof(RastGC) == 12);
static_assert(offsetof(RasterLayer, gc) == 8 && offsetof(RasterLayer, rowDpi) == 24);
static_assert(offsetof(RasterLayer, colour) == 40 && offsetof(RasterLayer, reserved) == 52);
static_assert(offsetof(RasterLayer, insertOrigin) == 56 &&
              offsetof(RasterLayer, insertUnits) == 72);
static_assert(offsetof(RasterLayer, canvasOffsX) == 80 && offsetof(RasterLayer, canvasCols) == 92);
static_assert(offsetof(RasterLayer, viewport) == 96 && offsetof(RasterLayer, headerInfo) == 128);
static_assert(sizeof(RasterLayer) == 136);

/* The view: where the picture window is shown on the display canvas. */
struct reditCanvas {
    int32_t offsX; /* column offset */
    int32_t offsY; /* row offset */
    int32_t rows;
    int32_t cols;
};

struct RasterEditState {
    /* work pictures */
    TPicture* curPicture;
    TPicture* selPicture;
    TPicture* pickDeltaA;
    TPicture* pickDeltaB;
    TPicture* rasterTarget; /* not owned */
    TPicture* unpickRedraw; /* not owned */
    TPicture* pasteBuffer;
    double pasteUnits;
    /* memory and safety */
    int32_t reditDepth;
    int32_t safeState;
    int32_t callbackDepth; /* callbacks of the plug-in now running (re-entry rule, redit.h) */
    /* layers */
    RasterLayer** layerTable;
    int32_t layerCount;
    int32_t curLayerIndex;
    RasterLayer* curLayer;
    /* display */
    RastGC reditGC;
    int32_t fgColour, bgColour, hlColour;
    int32_t drawColourA, drawColourB;
    int32_t displayOn;
    rastSpanFunc spanFunc;
    DispInitFunc dispInitFunc;
    DispTermFunc dispTermFunc;
    SlineFunc slineFunc;
    BitmapFunc bitmapFunc;
    sline* slineBuff;
    uint32_t* bitmapBuff;
    void* userContext;
    setColorFunc colourFunc;
    reditCanvas viewCanvas;
    GeoExtents viewWindow;
    /* defaults and file information */
    double defaultRowDpi, defaultColDpi;
    char* headerInfo;
    int32_t loadedFormat;
    /* selection */
    int32_t pickMode, selMode, lastPickMode, lastPickCode, pickCount, unpickToggle, cutPick;
    int32_t entityPick, showEntity;
    int32_t speckleMode;
    double speckleHeight, speckleWidth;
    int32_t speckleKind;
    int32_t prevInSel, scaledRaster;
    double rasterScale;
    /* the text-area pick's primitives while its vectorisation reports them (work heap nodes,
     * textarea.cpp), and whether one of them could not be kept */
    void* textPrimitives;
    int32_t textCollectFailed;
    /* the scaled target of REDIT_SCALE_SELECTION: the window after fitting, the target's rows
     * and columns, whether they are exchanged for a quarter turn, and the turn for saving */
    GeoExtents scaledWindow;
    double scaledRows, scaledColumns;
    int32_t scaledSwap;
    double scaledAngle;
};

extern RasterEditState reditState;

/* ---- pictures (state.cpp) ---- */

/* A resolution the engine takes: positive, at most REDIT_MAX_DPI (so NaN and infinity not). */
bool reditDpiAccepted(double dpi);

void freeCompanions(void);
int makeCompanions(void);
void dropPicture(void);
void closeCurrentLayer(void);
int clampWindowToPicture(TPicture* picture, GeoExtents* window);
void pictureInkExtents(TPicture* picture, GeoExtents* out);
void unionExtents(const GeoExtents* a, const GeoExtents* b, GeoExtents* c);
TPicture* placePictureInFrame(TPicture* picture, TPicture* reference, double dx, double dy);

/* ---- layers (layers.cpp) ---- */

RasterLayer* getLayer(int32_t number);
RasterLayer* getOrCreateLayer(int32_t number);
int loadLayerView(int32_t number);
void freeLayerTable(void);
int grabLayerNeighbourhood(int32_t number, TPicture* source, TPicture* target, double x, double y,
                           double halfSize, double rowShift);

/* ---- services (dispatch.cpp) ---- */

/* Takes back what the engine's start lent (reditsvc.h): the vectoriser's object mover and
 * progress, and the hooks of the services record; the next call lends them again. */
void reditStopServices(void);

/* ---- display (display.cpp) ---- */

/* Brackets every call of a plug-in callback: while one runs, RasterEdit refuses the codes that
 * the re-entry rule (redit.h) excludes. */
void reditEnterCallback(void);
void reditLeaveCallback(void);

void setDrawColours(int32_t a, int32_t b);
void setModeColours(void);
void drawLayerPicture(int32_t number, TPicture* picture, int32_t a, int32_t b);
void redrawPicture(TPicture* picture);

/* ---- trace journal (journal.cpp) ---- */

extern int32_t journalOff;   /* 1 once "ZELTRACE" was found absent */
extern int32_t journalFirst; /* 1 until the header line has been written */

void WriteEditJournal(int32_t command, const void* handle);
const char* EscapeBackslashes(const char* source, char* buffer);

/* ---- command handlers (one family per file), each named by its row of the command table ---- */

const char* reditCommandName(int32_t command); /* "REDIT_LOAD" ..., null for unnamed codes */

int32_t reditCreate(void* handle);
int32_t reditStatus(void* handle);
int32_t reditBounds(void* handle);
int32_t reditClose(void* handle);
int32_t reditMerge(void* handle);
int32_t reditSafeState(void* handle);
int32_t reditGetDefaults(void* handle);
int32_t reditSetDefaults(void* handle);
int32_t reditResetDpi(void* handle);
int32_t reditSetCurRastLayer(void* handle);
int32_t reditSetLayerVisible(void* handle);
int32_t reditSetColorByLayer(void* handle);
int32_t reditSetInsertByLayer(void* handle);
int32_t reditLayerStatus(void* handle);
int32_t reditLayerZoom(void* handle);
int32_t reditFunction(void* handle);
int32_t reditColor(void* handle);
int32_t reditZoom(void* handle);
int32_t reditLayerToggle(void* handle);
int32_t reditRedraw(void* handle);
int32_t reditHighlightRedraw(void* handle);
int32_t reditForegroundRedraw(void* handle);
int32_t reditReadRowBits(void* handle);
int32_t reditWriteRowBits(void* handle);
/* Rows of a band written in order and held back (rows.cpp): stored into the picture before
 * any other code runs, dropped with the pictures at unload. */
void reditFlushRows(void);
void reditDropRows(void);
/* the classifier's pattern sets (patternsets.cpp, built with the text recognition library) */
int32_t reditIcrInit(void* handle);
int32_t reditIcrOpen(void* handle);
int32_t reditIcrTrain(void* handle);
int32_t reditIcrSave(void* handle);
int32_t reditIcrClose(void* handle);
int32_t reditTrainText(void* handle);

/* ---- the edit cycle: modes (editcycle.cpp), picks (picks.cpp), the selection as a whole
 * (recall.cpp) ---- */

void exchangePictures(void); /* curPicture <-> selPicture */
/* dst = dst OR src, consuming src, tried twice; false when src could not be emptied. */
bool reditOrConsuming(TPicture* dst, TPicture* src);
/* The tiles a picture's ink may lie in (inkbox.cpp): tile rows r0 .. r1 - 1, tile columns
 * c0 .. c1 - 1; all 0 when every slot is white. */
struct InkBox {
    uint32_t r0, c0, r1, c1;
};
InkBox reditInkBox(const TPicture* picture);
/* op(dst, src, consume) (rastOrImage, rastAndNotImage, ...) visiting only the slots of box, for
 * a box outside which op leaves every slot pair alone: src white there for OR, XOR and AND
 * NOT, dst white there for AND NOT. */
int reditBoolInBox(int (*op)(TPicture*, TPicture*, int32_t), TPicture* dst, TPicture* src,
                   int32_t consume, const InkBox& box);
/* rastImageAndImage(dst, a, b) with a or b white outside box. */
int reditAndInBox(TPicture* dst, TPicture* a, TPicture* b, const InkBox& box);
/* rastPackWhiteImage for a picture that has no stored tile outside box. */
void reditPackWhiteInBox(TPicture* picture, const InkBox& box);
/* The pixels of src under mask moved into the white picture taken, mask emptied; mask white
 * outside box.  1; 0 when memory ran out (src as it was, taken and mask white); -1, with
 * nothing done, when the pictures share no tiles or one records. */
int reditTakeUnderMask(TPicture* taken, TPicture* src, TPicture* mask, const InkBox& box);
/* A pick's last steps where dst is white over box (A white outside it): B (white) := A AND NOT
 * dst, packed white, then dst OR B, in one walk.  1; 0 when memory ran out (the slots before
 * the failing one copied, B to be cleared and A moved consuming); -1, with nothing done, when
 * dst is not white in the box, one picture records or their grids or sizes differ. */
int reditDeliverInBox(TPicture* b, TPicture* a, TPicture* dst, const InkBox& box);
/* dst OR src in box (src white outside it), with spare's stored tiles that equal src's handed
 * to dst's white slots instead of copies.  1; 0 when memory ran out (as the OR: the slots
 * before changed); -1, with nothing done, as for reditDeliverInBox or when dst and spare share
 * no tiles. */
int reditMergeInBox(TPicture* dst, TPicture* src, TPicture* spare, const InkBox& box);
void swapOnRemove(void);  /* in removing mode: exchanges them back, mode adding */
int closePickPhase(void); /* 0: a pending select-all ran out of memory */
int32_t endSelection(void);
void reditDrawIn(TPicture* picture, int32_t a, int32_t b); /* setDrawColours, redrawPicture */
/* Before the companions are freed (a layer switch, new DPIs): open picks go back into the
 * picture as REDIT_CANCEL puts them, and the pick state is reset. */
void reditEndOpenPicks(void);
/* The same by consuming moves alone, for the safe state. */
void reditMergeOpenPicks(void);
int32_t reditPick(int32_t code, void* handle);
/* The search width of the line, circle and arc picks for a shape of the given size (length or
 * radius), from the view's scale. */
int32_t reditPickTolerance(double size);

int32_t reditPickSelect(void* handle);
int32_t reditPickCut(void* handle);
int32_t reditPickEnt(void* handle);
int32_t reditPickShowEnt(void* handle);
int32_t reditAdd(void* handle);
int32_t reditRemove(void* handle);
int32_t reditSpeckle(void* handle);
int32_t reditUndo(void* handle);
int32_t reditClear(void* handle);
int32_t reditApply(void* handle);
int32_t reditBeginRasterize(void* handle);
int32_t reditEndRasterize(void* handle);
int32_t reditAll(void* handle);
int32_t reditPrevious(void* handle);
int32_t reditUnpick(void* handle);
int32_t reditCancel(void* handle);
int32_t reditErase(void* handle);
int32_t reditSpeckEnd(void* handle);
int32_t reditZoomSelection(void* handle);

/* ---- measuring, deskew, layer merge, edge extraction and warp ---- */

int32_t reditWidth(void* handle);       /* measure.cpp */
int32_t reditSpeckleSize(void* handle); /* measure.cpp */
int32_t reditSnap(void* handle);        /* measure.cpp */
int32_t reditDeskew(void* handle);      /* deskew.cpp */
int32_t reditEdge(void* handle);        /* edge.cpp */
int32_t reditWarpPicture(void* handle); /* warp.cpp */

/* The black pixels of source that have a white 4-neighbour inside the picture, into result
 * (cleared first, the source's size).  1; 0 for a null picture, a result of another size, or
 * when a tile cannot be had: the result is then cleared and the source ORed into owner and
 * emptied (left as it is when that OR cannot be made either). */
int EdgeTPicture(TPicture* owner, TPicture* source, TPicture* result);

/* One triangle of the warp mesh (unit-square coordinates, x the column, y the row).  The
 * affine map takes a source point to its destination: x' = A x + B y + C, y' = D x + E y + F.
 * Vertices are shared by pointer with the neighbours; neighbour k lies across the edge from
 * vertex k to vertex k + 1 and is null on the square's border. */
struct WarpTriangle {
    double A, B, C;
    double D, E, F;
    double det;    /* of the source vertices: twice the signed area */
    double invDet; /* 1 / (A E - B D) */
    GeoPoint* src[3];
    GeoPoint* dst[3];
    WarpTriangle* nb[3];
    WarpTriangle* next;
    GeoPoint* corners; /* the square's four corners, shared by the mesh, freed with it */
};

/* Divides the record's point arrays in place by the current picture's columns and rows and
 * builds the Delaunay mesh of the source points inside the unit square, corners included,
 * from the work heap.  1 with the mesh; 0 with *mesh null when there are no points, none lies
 * inside the square, or memory runs out (RAST_ERR_MEMORY then). */
int BuildWarpTriangles(reditWarp* warp, WarpTriangle** mesh);
/* Frees the mesh and its corner points; *mesh becomes null.  Safe on null. */
void FreeWarpTriangles(WarpTriangle** mesh);
/* The affine map of a triangle from its vertices (WarpPicture does it for every triangle).
 * A triangle whose source or destination has (next to) no area gets no map in that direction
 * and the lookups pass over it. */
void warpAffineSetUp(WarpTriangle* t);
/* The triangle of the mesh holding a unit-square point, by source (destination 0) or by
 * destination vertices (1); points on an edge belong to it.  When none holds it, the last
 * triangle whose bounding box does; null when none. */
WarpTriangle* warpLookup(WarpTriangle* mesh, const GeoPoint* p, int destination);
/* Warps curPicture through the mesh (fill: mode 1, gaps filled); selPicture then holds the
 * picture as it was.  1; 0 with both pictures unchanged when memory runs out. */
int WarpPicture(WarpTriangle* mesh, int fill);

/* ---- files, cut and paste, transforms and drawing ---- */

/* The steps that cut, the transforms and the scaled target share (selsteps.cpp). */
int reditTakeSelection(void);   /* leave pick mode; 0 without picks, 1 with them (closed, in
                                   adding position), -1 when a pending select-all ran out of
                                   memory */
int32_t reditRenewDeltaA(void); /* a new white pickDeltaA like curPicture; 1: safe state */
int32_t reditMemoryOr(int32_t otherwise); /* 27 after RAST_ERR_MEMORY, else otherwise */

/* picture files (files.cpp) */
/* Writes a raster file by export(file) through the shared replacement (a temporary file beside
 * it takes its place once complete, with its mode and owner; a link is followed).  0; 19 for a
 * file that may not be written (read-only, held, its folder read-only or missing: nothing
 * written); 6 when export or the disk fails (the old file untouched). */
int32_t reditWriteFile(const char* name, bool (*export_)(FILE* file, void* context), void* context);
int32_t reditLoad(void* handle);
int32_t reditSave(void* handle);
int32_t reditSaveSelection(void* handle);
/* cut and paste (cutpaste.cpp) */
int32_t reditCut(void* handle);
int32_t reditPaste(void* handle);
/* whole-picture transforms (wholexform.cpp) */
int32_t reditFlip(void* handle);
int32_t reditTurn(void* handle);
int32_t reditResize(void* handle);
int32_t reditCenter(void* handle);
int32_t reditInvert(void* handle);
int32_t reditCrop(void* handle);
/* selection transforms and arrays (selxform.cpp) */
int32_t reditMove(void* handle);
int32_t reditRotate(void* handle);
int32_t reditScale(void* handle);
int32_t reditMirror(void* handle);
int32_t reditCopy(void* handle);
int32_t reditRectArray(void* handle);
int32_t reditPolarArray(void* handle);
/* drawing primitives and the scaled target (drawing.cpp): the pick group's codes outside pick
 * mode */
int32_t reditDrawShape(int32_t command, void* handle);
int32_t reditPoint(void* handle);
int32_t reditLine(void* handle);
int32_t reditPolygon(void* handle);
int32_t reditFont(void* handle);
int32_t reditPline(void* handle);
int32_t reditCircle(void* handle);
int32_t reditArc(void* handle);
int32_t reditScaleSelection(void* handle);
int32_t reditCancelScaledTarget(void);

/* ---- conversion (convert.cpp) ---- */

int32_t reditConvert(void* handle);
int32_t reditContour(void* handle);
/* The vectoriser runs over selPicture as a plug-in callback (the engine refuses what a callback
 * may not call meanwhile): the CAD conversion with the record's four further options (mode 2 of
 * REDIT_EDGE passes them as 0) and the MAP conversion.  The vectoriser's result; the picture
 * and the selection are left as they are.  The CAD conversion may write estimated spacings
 * into the record's rectify vertices. */
int32_t reditVectorizeSelection(aHandleConvert* h, int32_t options);
int32_t reditContourSelection(const aHandleContour* h);

/* the text recognition commands (textconvert.cpp, built with the text recognition library) */
int32_t reditConvertText(void* handle);
int32_t reditTextWordInit(void* handle);
int32_t reditTextWordSave(void* handle);
int32_t reditTextTouchInit(void* handle);

/* ---- the automatic cleaning commands (cleaning.cpp, built with the cleaning library) ---- */

/* Kinds of the cleaning step: what the library runs and how its result is shown. */
enum reditCleanKind : int32_t {
    REDIT_CLEAN_DESKEW = 0,       /* Deskew; nothing removed */
    REDIT_CLEAN_IOP = 1,          /* Despeckle with the handle's flags; removed pixels selected */
    REDIT_CLEAN_DESPECKLE = 2,    /* likewise; removed pixels gone */
    REDIT_CLEAN_TEXT_EXTRACT = 4, /* Despeckle extracting text; removed pixels selected */
    REDIT_CLEAN_KIND_COUNT = 5
};

int32_t reditCleaningStep(int32_t kind, int32_t flags, double* angle);
int32_t reditAutoDeskew(void* handle);
int32_t reditAutoClean(void* handle);
int32_t reditAutoCleanIop(void* handle);
int32_t reditTextExtract(void* handle);

/* The REDIT_TEXTIOP picker (cleaning.cpp): the text the cleaning library finds, lifted out of
 * the picture into pickDeltaA and the selection.  0 or 27. */
int32_t reditTextPick(void);

/* The REDIT_TEXTLINE and REDIT_TEXTWINDOW picker (textarea.cpp): the text of a band along a
 * line or of a window, lifted out of the source slot into the destination slot, pickDeltaA and
 * pickDeltaB; every other pixel of the area stays where it was.  0 (also for an empty area),
 * 7 a toolkit step failed, 27 out of memory; on 7 and 27 everything is back where it was. */
int32_t reditTextAreaPick(int32_t code, void* handle);

#endif
