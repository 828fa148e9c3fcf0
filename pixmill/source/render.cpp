/*
 * render.cpp - showing a window of a picture on the host's canvas.
 *
 * rastDisplayImage, rastDisplayImageAsLineDraw, rastDisplayImageAsBitmap, LineDrawTPicture,
 * ReportSpans.
 *
 * The resampling is ScaleTPictureWindow (scale.cpp); this family checks the arguments, brackets
 * the rows with the begin and end callbacks (every display that was begun is ended, once), and,
 * for line drawing, turns every row's runs into one span call per run on canvas rows counted
 * from the y offset.  Line drawing renders from canvas column 0 and adds the offsets to the
 * spans it reports, so any offset whose spans fit in 32 bits draws the same spans, moved.
 */
#include <cmath>
#include <cstdint>

#include "tpxform.h"

/* One line-draw call: the span function, the canvas row and column offset and the run buffer
 * the resampling fills; handed to ReportSpans as its user pointer, so that a span function
 * that draws again runs with a record of its own. */
struct LineDrawCall {
    rastSpanFunc span;
    int32_t row;
    int32_t column;
    sline* runs;
};

/* 1 when the window lies inside the picture and is not empty. */
static bool rdWindowInside(const TPicture* p, const GeoExtents* w) {
    return w->xmin >= 0 && w->ymin >= 0 && w->xmax > w->xmin && w->ymax > w->ymin &&
           w->xmax <= (double)p->columns && w->ymax <= (double)p->rows;
}

/* Renders the window onto the canvas rectangle (x offset, y offset, width, height) through the
 * callbacks of the edit engine.  1 when every row was delivered and the end callback agreed;
 * 0 otherwise.  A begin callback that answers 0 ends the call at once, with no row, no end
 * callback and no error recorded. */
int rastDisplayImage(TPicture* picture, void* user, DispInitFunc init, DispTermFunc term,
                     sline* slineBuffer, SlineFunc slineFunc, uint32_t* bitmapBuffer,
                     BitmapFunc bitmapFunc, int32_t xOffset, int32_t yOffset, int32_t width,
                     int32_t height, const GeoExtents* window) {
    static const char* name = "rastDisplayImage";
    if (!picture) return rastRaise(RAST_ERR_IMAGE, name);
    if (!window || (!slineFunc && !bitmapFunc) || (slineFunc && !slineBuffer) ||
        (bitmapFunc && !bitmapBuffer))
        return rastRaise(RAST_ERR_NULL, name);
    if (!rdWindowInside(picture, window) || width < 1 || height < 1)
        return rastRaise(RAST_ERR_RANGE, name);
    if (init && !init(user, yOffset, xOffset, height, width)) return 0;
    int ok = ScaleTPictureWindow(picture, user, slineBuffer, slineFunc, bitmapBuffer, bitmapFunc,
                                 yOffset, xOffset, height, width, window->ymin, window->xmin,
                                 window->ymax, window->xmax);
    if (term && !term(user)) return 0;
    return ok;
}

/* Reports every run of the line-draw buffer as a span of the current canvas row and moves to
 * the next row; an empty row only advances.  Always answers the same buffer, so a repeated
 * source row is reported again on the next canvas row. */
sline* ReportSpans(void* user) {
    LineDrawCall* call = static_cast<LineDrawCall*>(user);
    for (const sline* r = call->runs; r[0] != -1; r += 2)
        call->span(r[0] + call->column, r[1] - 1 + call->column, call->row);
    call->row++;
    return call->runs;
}

/* The window as spans through span, canvas rows from the y offset.  Offsets whose last span
 * would lie beyond 2^31 - 1 are refused (8).  A run buffer that cannot be had gives 0 with
 * RAST_ERR_MEMORY. */
int LineDrawTPicture(TPicture* picture, rastSpanFunc span, int32_t yOffset, int32_t xOffset,
                     int32_t height, int32_t width, const GeoExtents* window) {
    static const char* name = "LineDrawTPicture";
    if (!span || !window) return rastRaise(RAST_ERR_NULL, name);
    if (width < 1 || height < 1 || (int64_t)xOffset + width > INT32_MAX ||
        (int64_t)yOffset + height > INT32_MAX)
        return rastRaise(RAST_ERR_RANGE, name);
    LineDrawCall call = {span, yOffset, xOffset,
                         static_cast<sline*>(memAlloc(sizeof(sline) * ((size_t)width + 5)))};
    if (!call.runs) return rastRaise(RAST_ERR_MEMORY, name);
    int ok =
        ScaleTPictureWindow(picture, &call, call.runs, ReportSpans, nullptr, nullptr, yOffset, 0,
                            height, width, window->ymin, window->xmin, window->ymax, window->xmax);
    memFree(call.runs);
    return ok;
}

int rastDisplayImageAsLineDraw(TPicture* picture, rastSpanFunc span, int32_t xOffset,
                               int32_t yOffset, int32_t width, int32_t height,
                               const GeoExtents* window) {
    static const char* name = "rastDisplayImageAsLineDraw";
    if (!picture) return rastRaise(RAST_ERR_IMAGE, name);
    if (!window || !span) return rastRaise(RAST_ERR_NULL, name);
    if (!rdWindowInside(picture, window) || width < 1 || height < 1)
        return rastRaise(RAST_ERR_RANGE, name);
    return LineDrawTPicture(picture, span, yOffset, xOffset, height, width, window);
}

/* Rendering into a bitmap through this entry is not provided; always 0. */
int rastDisplayImageAsBitmap(TPicture* picture, int32_t a, int32_t b, int32_t c, void* buffer) {
    (void)a;
    (void)b;
    (void)c;
    static const char* name = "rastDisplayImageAsBitmap";
    if (!picture) return rastRaise(RAST_ERR_IMAGE, name);
    if (!buffer) return rastRaise(RAST_ERR_NULL, name);
    return rastRaise(RAST_ERR_UNSUPPORTED, name);
}
