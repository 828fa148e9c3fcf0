/*
 * scpage.h - the page context of the cleaning pipeline, its pooled object lists and the
 * window queries of its object grid.
 *
 * A page context (ScPage) is one zeroed record in the cleaning heap (tidystate.h): the page's
 * picture, its objects and object ladder, its derived sizes, and the places where the page
 * steps leave their results for later steps.  Making one may transpose a landscape page of
 * size class 1 for the analysis; releasing it turns the picture back and destroys the cleaning
 * heap, which holds the record and its arrays.
 *
 * Object lists (ObjectList) are pooled per page context and keep their item arrays from one
 * user to the next; lists and items live in rastHeap and are never freed one by one.
 */
#ifndef ZELRAST_TIDYKIT_SCPAGE_H
#define ZELRAST_TIDYKIT_SCPAGE_H

#include <cstdint>

#include "scobject.h"
#include "tidystate.h"

/* Records of the later page steps, reached through the page context. */
struct TextRow;
struct ScRegion;
struct ScColumn;
struct SpreadInfo;

constexpr int32_t SC_LIST_GROWTH = 1000;

struct ObjectList {
    ObjectList* next; /* the page context's pool */
    int32_t inUse;
    int32_t capacity;
    int32_t count;
    int32_t growth;
    ScObject** items;
};

constexpr int32_t SC_TEXT_SIZES = 12;

struct ScPage {
    int32_t xmin, ymin, xmax, ymax; /* page area, inclusive */
    int32_t width, height;          /* of the picture */
    TPicture* picture;
    ScObject* objects; /* level 0's list, array, count and set */
    ScObject** objectArray;
    int32_t objectCount;
    ScObjectSet* objectSet;
    ScObject* pictureAreas;
    ScLevel* ladder;     /* level 0 first */
    ScLevel* blobLadder; /* with its blob and area lists */
    ScObject* blobs;
    ScObject* areas;
    ScGrid grid;
    TextRow* rows;
    TextRow** rowArray;
    int32_t rowCount;
    ScRegion* regions;
    int32_t regionCount;
    ScColumn* columns;
    int32_t columnCount;
    int32_t* work[2];    /* two height histograms of 2 x dpi entries */
    int32_t minTextSize; /* max(dpi / 30, 5); at least 10 in IOP mode */
    int32_t dpi;         /* also the length of the histograms */
    int32_t smoothWidth; /* max(dpi / 100, 2) */
    int32_t textSizes[SC_TEXT_SIZES];
    RastGC* gc; /* tidyState.gc: line width 1, colour 1 */
    int32_t drawing;
    int32_t pageDpi;
    ScObject** growth; /* row growth array and its capacity */
    int32_t growthCapacity;
    int32_t threeQuarterInch;
    int32_t sizeClass;
    ObjectList* lists;
    int32_t fillThreshold;
    int32_t iop;
    SpreadInfo* spread;
    double contentXmin, contentYmin, contentXmax, contentYmax;
    double creaseThreshold[2];
    int32_t turned; /* the picture was transposed for this page */
    int32_t outlineXmin, outlineYmin, outlineXmax, outlineYmax;
    int32_t textExtract;
    int32_t selectText;
    int32_t noPictureAreas; /* no object of the page halved can be a picture area: no level 1 */
};

/* The page context of picture for the driver's flags, in the cleaning heap (made when there is
 * none), with the ladder up to level 1 (level 0 only in border-only mode, and when no object of
 * level 1 could be big enough for a picture area: scPictureAreaPossible).  Sets the
 * process-wide switches from the flags.  Null when the page's DPI is out of range
 * (scPageDpi), a picture of size class 1 wider than high cannot be transposed, or memory runs
 * out; everything made is then released as scReleasePage does, and the picture is in the
 * orientation it was given in. */
ScPage* scMakePage(TPicture* picture, int32_t flags);

/* scMakePage with level 0's objects handed over (DeskewKeepingObjects) instead of grabbed
 * again; they are used only while the picture keeps its orientation, and are the page's or
 * freed in every case (*objects is emptied).  Null objects: scMakePage. */
ScPage* scMakePageWith(TPicture* picture, int32_t flags, ScObjectSet* objects);

/* Releases the page context: the vectoriser pool's chunks, the page's ladders, its grid and
 * object lists, the picture turned back when the context turned it, the mover's state; then the
 * cleaning heap (with the record) and the vectoriser pool are destroyed.  A null page releases
 * the pool's chunks and destroys the two heaps. */
void scReleasePage(ScPage* page);

/* A list of the page's pool that is not in use, or a new empty one; marked in use, count 0.
 * Null when a new list cannot be allocated. */
ObjectList* TakeObjectList(ScPage* page);

/* Gives the list back to its pool; its items stay allocated.  Safe on null. */
void ReleaseObjectList(ObjectList* list);

/* Empties the list, then appends every object registered in the grid cells that the window
 * (x0, y0) .. (x1, y1) widened by margin toward the top left can reach, whose class has no bit
 * outside classMask (0 accepts class 0 only) and which lies inside the window (inside 1) or
 * overlaps it (inside 0).  1, or 0 when an argument is null or the list cannot grow. */
int32_t QueryObjectGrid(const ScGrid* grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t margin, ObjectList* list, int32_t inside, int32_t classMask);

/* QueryObjectGrid, asking ask(list, arg) after a cell once the list holds an object, and then
 * once it holds as many more as the last answer gave: an answer of 0 or less ends the query,
 * the list holding the objects of the cells up to that one in the query's order. */
int32_t QueryObjectGridUntil(const ScGrid* grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t margin, ObjectList* list, int32_t inside, int32_t classMask,
                             int32_t (*ask)(const ObjectList*, void*), void* arg);

#endif
