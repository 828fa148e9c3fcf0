/*
 * toolkit.cpp - the toolkit's process-wide state: error cell, points buffer, byte scale tables,
 * the work-heap entries and the graphics-context entries.  The work heap itself and its one
 * nesting count belong to the heap layer; the toolkit's entries only add the error report.
 *
 *   rastErrorHook, rastRaise, rastGetError, rastIsError, rastClearError, rastHeapEnter,
 *   rastHeapLeave, rastSetGCLineWidth, rastSetGCColor, rastGetGCColor, getRastPointsBuffer,
 *   rastApplyPattern, rastApplyImage.
 *
 * Everything that lives for the process is defined here, so that one file shows the whole of
 * the toolkit's shared state.  The engine runs on one thread; nothing is locked.
 */
#include "rast.h"

#include <cmath>

int32_t rastErrorCode = RAST_OK;
RastErrorTrap rastErrorTrap = nullptr;
int32_t (*rastPointsBuffer)[2] = nullptr;
int32_t rastPointsBufferSize = 0;
uint8_t ByteScaleCount[BYTE_SCALE_CAPACITY];
uint8_t ByteScaleShift[BYTE_SCALE_CAPACITY];
int16_t ByteScaleIndex[BYTE_SCALE_CAPACITY];

/* Every failure of the toolkit passes through here; it only lets an observer see it. */
int32_t rastErrorHook(int32_t code, const char* name) {
    if (rastErrorTrap) rastErrorTrap(code, name);
    return code;
}

int rastRaise(int32_t code, const char* name) {
    rastErrorHook(code, name);
    rastErrorCode = code;
    return 0;
}

int32_t rastGetError(void) {
    return rastErrorCode;
}

int32_t rastIsError(int32_t code) {
    return rastErrorCode == code ? 1 : 0;
}

void rastClearError(void) {
    rastErrorCode = RAST_OK;
}

/* One level of the work heap (heap/workheap.h), reported as RAST_ERR_MEMORY when the heap
 * cannot be created (the level is then not opened). */
int rastHeapEnter(void) {
    return workHeapEnter() ? 1 : rastRaise(RAST_ERR_MEMORY, "rastHeapEnter");
}

void rastHeapLeave(void) {
    workHeapLeave();
}

int rastSetGCLineWidth(RastGC* gc, double width) {
    if (!gc) return rastRaise(RAST_ERR_GC, "rastSetGCLineWidth");
    double w = std::floor(width + 0.5); // saturated: a wild width never wraps
    gc->lineWidth = w != w               ? 0
                    : w >= 2147483647.0  ? INT32_MAX
                    : w <= -2147483648.0 ? INT32_MIN
                                         : static_cast<int32_t>(w);
    return 1;
}

int rastSetGCColor(RastGC* gc, int32_t colour) {
    if (!gc) return rastRaise(RAST_ERR_GC, "rastSetGCColor");
    if (colour != 0 && colour != 1) return rastRaise(RAST_ERR_RANGE, "rastSetGCColor");
    gc->color = colour;
    return 1;
}

int32_t rastGetGCColor(const RastGC* gc) {
    if (!gc) return rastRaise(RAST_ERR_GC, "rastGetGCColor");
    return gc->color;
}

/* Makes the points buffer hold at least n + 1 entries.  A larger buffer replaces the old one
 * without keeping its content.  1 on success; 0 with RAST_ERR_MEMORY (no buffer left then), or
 * RAST_ERR_SIZE when n + 1 entries cannot be counted in 32 bits. */
int getRastPointsBuffer(int32_t n) {
    int64_t want = static_cast<int64_t>(n) + 1;
    if (want <= rastPointsBufferSize) return 1;
    if (want > INT32_MAX) return rastRaise(RAST_ERR_SIZE, "getRastPointsBuffer");
    memFree(rastPointsBuffer);
    rastPointsBuffer = nullptr;
    rastPointsBufferSize = 0;
    void* block = memAlloc(static_cast<size_t>(want) * sizeof(*rastPointsBuffer));
    if (!block) return rastRaise(RAST_ERR_MEMORY, "getRastPointsBuffer");
    rastPointsBuffer = static_cast<int32_t(*)[2]>(block);
    rastPointsBufferSize = static_cast<int32_t>(want);
    return 1;
}

int rastApplyPattern(TPicture* picture, RastGC* gc) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastApplyPattern");
    if (!gc) return rastRaise(RAST_ERR_GC, "rastApplyPattern");
    return rastRaise(RAST_ERR_UNSUPPORTED, "rastApplyPattern");
}

int rastApplyImage(TPicture* picture, TPicture* other, RastGC* gc) {
    if (!picture || !other) return rastRaise(RAST_ERR_IMAGE, "rastApplyImage");
    if (!gc) return rastRaise(RAST_ERR_GC, "rastApplyImage");
    return rastRaise(RAST_ERR_UNSUPPORTED, "rastApplyImage");
}
