/*
 * rast.h - the toolkit's error cell, its work heap and the rast interface over pictures.
 *
 * Error convention: a failing routine calls rastErrorHook(code, its own name) and then stores
 * the code in rastErrorCode; rastRaise does both.  The cell is sticky: no successful call clears
 * it, only rastClearError (which the edit engine calls on entry of every call).
 *
 * The rast entries test their arguments before any work, in one order: pictures for null (7),
 * other pointers (6), the graphics context (5), values out of range (8), sizes (9), degenerate
 * shapes (2, 12); an operation not provided answers 10.  They return 1, a picture or a value for
 * success and 0, null or 0.0 for failure.  Sizes given as doubles become floor(value + 0.5).
 *
 * Process-wide state (one thread, nothing locked): rastErrorCode, the error trap, the points
 * buffer and the byte scale tables of tpicture.h; the work heap rastHeap is the heap layer's.
 */
#ifndef ZELRAST_PIXMILL_RAST_H
#define ZELRAST_PIXMILL_RAST_H

#include <cstdint>

#include "georecords.h"
#include "heap/privheap.h"
#include "heap/workheap.h"
#include "tpicture.h"

enum RastErrorCodes : int32_t {
    RAST_OK = 0,
    RAST_ERR_MEMORY = 1,
    RAST_ERR_GEOMETRY = 2,
    RAST_ERR_UNDO_ACTIVE = 3,
    RAST_ERR_UNDO_PROTECTED = 4,
    RAST_ERR_GC = 5,
    RAST_ERR_NULL = 6,
    RAST_ERR_IMAGE = 7,
    RAST_ERR_RANGE = 8,
    RAST_ERR_SIZE = 9,
    RAST_ERR_UNSUPPORTED = 10,
    RAST_ERR_HEADER = 11,
    RAST_ERR_VERTICES = 12,
    RAST_ERR_DATA = 13,
    RAST_ERR_CLOSE = 15,
    RAST_ERR_IO = 17,
    RAST_ERR_FAILED = 18,
    RAST_ERR_ROLLBACK = 19,
    RAST_ERR_CANCELLED = 20,
};

/* ---- error cell ---- */

extern int32_t rastErrorCode;

/* Observer of every failure, called by rastErrorHook when set (tests and debugging); it must
 * not change any result.  Null by default. */
typedef void (*RastErrorTrap)(int32_t code, const char* name);
extern RastErrorTrap rastErrorTrap;

int32_t rastErrorHook(int32_t code, const char* name);
/* The one failure path: rastErrorHook(code, name), then rastErrorCode = code.  Returns 0. */
int rastRaise(int32_t code, const char* name);
int32_t rastGetError(void);
int32_t rastIsError(int32_t code);
void rastClearError(void);

/* ---- the work heap ---- */

/* The toolkit's work heap rastHeap (heap/workheap.h): run lists, packed rows and other memory
 * of one engine call.  The edit engine brackets every working call with one level of it: the
 * outermost level creates the heap, its end destroys it (and everything still in it).  Code
 * that needs the heap outside such a call holds a level of its own with these two. */
int rastHeapEnter(void); /* 1, or 0 (RAST_ERR_MEMORY) when the heap cannot be created */
void rastHeapLeave(void);

/* ---- graphics context and points buffer ---- */

struct RastGC {
    int32_t color;     /* 0 white, 1 black */
    int32_t reserved;  /* carried for the caller, never read or written */
    int32_t lineWidth; /* pixels */
};

int rastSetGCLineWidth(RastGC* gc, double width);
int rastSetGCColor(RastGC* gc, int32_t colour);
int32_t rastGetGCColor(const RastGC* gc);

/* Shared buffer of (int32, int32) entries from the C heap; only grows. */
extern int32_t (*rastPointsBuffer)[2];
extern int32_t rastPointsBufferSize; /* capacity in entries */
int getRastPointsBuffer(int32_t n);

int rastApplyPattern(TPicture* picture, RastGC* gc);
int rastApplyImage(TPicture* picture, TPicture* other, RastGC* gc);

/* ---- pictures ---- */

TPicture* rastAllocImage(double rows, double columns);
TPicture* rastAllocRegisterImage(TPicture* picture);
int rastFreeImage(TPicture* picture);
int rastClearImage(TPicture* picture);
TPicture* rastCopyImage(TPicture* picture);
TPicture* rastResizeImage(TPicture* picture, double rows, double columns);
double rastGetImageHeight(TPicture* picture);
double rastGetImageWidth(TPicture* picture);
double rastGetImageRowDPI(TPicture* picture);
double rastGetImageColumnDPI(TPicture* picture);
int rastGetImageBounds(TPicture* picture, double* xmin, double* ymin, double* xmax, double* ymax);
int rastSetImageDPI(TPicture* picture, double rowDPI, double columnDPI);

/* ---- undo ---- */

int rastUndoProtectImage(TPicture* picture);
int rastUndoDisableImage(TPicture* picture);
int rastUndoEnableImage(TPicture* picture);
int rastUndoAbandonImage(TPicture* picture);
int rastUndoResetImage(TPicture* picture);
int rastUndoToggleImage(TPicture* picture);
int rastUndoInquireImage(TPicture* picture, TPicture* other);

/* ---- pixels ---- */

int rastPixelIsBlack(TPicture* picture, const GeoPoint* point);
int rastPixelIsWhite(TPicture* picture, const GeoPoint* point);
int rastFindClosestBlackPixel(TPicture* picture, const GeoPoint* point, GeoPoint* found);

/* ---- boolean operations and packing (mode 0 keeps the source, 1 consumes it) ---- */

int rastOrImage(TPicture* dst, TPicture* src, int32_t mode);
int rastAndImage(TPicture* dst, TPicture* src, int32_t mode);
int rastXorImage(TPicture* dst, TPicture* src, int32_t mode);
int rastAndNotImage(TPicture* dst, TPicture* src, int32_t mode);
int rastImageAndImage(TPicture* dst, TPicture* a, TPicture* b);
int rastNotImage(TPicture* picture);
int rastPackWhiteImage(TPicture* picture);
int rastPackBlackImage(TPicture* picture);
int rastImageIsAllWhite(TPicture* picture);
int rastImageIsAllBlack(TPicture* picture);

#endif
