/*
 * ocrpreview.cpp - the two pictures a verification dialog shows of a character or a word.
 *
 *   ocrPreviewPicture, ocrPreviewPoints
 *
 * Both map a window of 10 x size pixels around the preview centre onto the dialog's canvas.
 * The picture preview clips that window to the picture and shrinks and moves the canvas
 * rectangle by the same share, then lets the toolkit draw the engine's pictures into it; the
 * points preview sorts the preview points into rows and draws each row's runs of neighbouring
 * points.
 */
#include "ocrpriv.h"

#include "rast.h"
#include "tpxform.h"

#include <algorithm>

namespace {

int32_t ocrClamp32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

/* The preview's size, at least 1 so that the window never divides by zero, and small enough
 * that canvas products stay inside 64 bits. */
int64_t ocrPreviewSize(void) {
    const int32_t s = ocrState.preview.size;
    return s < 1 ? 1 : s > (1 << 20) ? (1 << 20) : s;
}

} // namespace

int32_t ocrPreviewPicture(int32_t width, int32_t height, DrawRunFunc run) {
    TPicture* cur = ocrState.previewCurrent;
    TPicture* sel = ocrState.previewSelection;
    TPicture* frame = cur ? cur : sel;
    if (!frame || !run || width < 1 || height < 1) return 1;
    const OcrPreview& pv = ocrState.preview;
    const int64_t s = ocrPreviewSize(), span = 10 * s;
    int64_t left = pv.centreX - 5 * s, top = pv.centreY - 5 * s;
    int64_t right = pv.centreX + 5 * s, bottom = pv.centreY + 5 * s;
    int64_t w = width, h = height, xoff = 0, yoff = 0;
    if (left < 0) {
        int64_t cut = -left * width / span;
        w -= cut;
        xoff += cut;
        left = 0;
    }
    if (top < 0) {
        int64_t cut = -top * height / span;
        h -= cut;
        yoff += cut;
        top = 0;
    }
    if (right > int64_t(frame->columns)) {
        w -= (right - int64_t(frame->columns)) * w / span;
        right = int64_t(frame->columns) - 1;
    }
    if (bottom > int64_t(frame->rows)) {
        h -= (bottom - int64_t(frame->rows)) * h / span;
        bottom = int64_t(frame->rows) - 1;
    }
    if (w < 1 || h < 1 || right <= left || bottom <= top) return 1;
    const GeoExtents window = {double(left), double(top), double(right), double(bottom)};
    if (!rastHeapEnter()) return 1;
    for (TPicture* p : {cur, sel})
        if (p)
            rastDisplayImageAsLineDraw(p, run, int32_t(xoff), int32_t(yoff), int32_t(w), int32_t(h),
                                       &window);
    rastHeapLeave();
    return 1;
}

int32_t ocrPreviewPoints(int32_t width, int32_t height, DrawRunFunc run) {
    OcrPreview& pv = ocrState.preview;
    if (!run || !pv.points || pv.numPoints < 1) return 1;
    const int64_t span = 10 * ocrPreviewSize();
    auto X = [&](int64_t x) { return (x - pv.centreX) * width / span + width / 2; };
    auto Y = [&](int64_t y) { return (y - pv.centreY) * height / span + height / 2; };
    auto whole = [](double v) { return int64_t(v > -1.0e9 ? (v < 1.0e9 ? v : 1.0e9) : -1.0e9); };
    std::sort(pv.points, pv.points + pv.numPoints, [&](const OcrPoint& a, const OcrPoint& b) {
        int64_t ya = whole(a.y), yb = whole(b.y);
        return ya != yb ? ya < yb : whole(a.x) < whole(b.x);
    });
    for (int32_t i = 0; i < pv.numPoints;) {
        const int64_t y = whole(pv.points[i].y), x1 = whole(pv.points[i].x);
        int64_t x2 = x1;
        for (i++; i < pv.numPoints && whole(pv.points[i].y) == y && whole(pv.points[i].x) - x2 <= 1;
             i++)
            x2 = whole(pv.points[i].x);
        run(ocrClamp32(X(x1) - 1), ocrClamp32(X(x2)), ocrClamp32(Y(y)));
    }
    return 1;
}
