/*
 * vrraster.cpp - the run-length raster.
 *
 *   VrRasterCreate, VrRasterAddRun, VrRasterEraseRun, VrRasterFree, VrRasterRewind,
 *   VrRasterNextRun, VrRasterToTPicture, VrRasterDrawLine, VrRasterDrawArc, VrRasterDrawDisc,
 *   VrRasterFillPolygon, VrRasterFillRectangle.
 *
 * Each row is a doubly linked list of runs.  Adding walks the row to the first run that ends at
 * or after the column before the new run, then inserts before it or widens it and swallows the
 * runs the widened run now reaches; a run that lies right of the row's last run is appended at
 * once through the row's tail.  The drawing operations reduce every shape to horizontal spans
 * in signed coordinates and clip each span to the raster before it reaches the run operations.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tpicture.h"
#include "vrfatal.h"
#include "vrgeom.h"
#include "vrraster.h"
#include "vrstate.h"

static constexpr const char vrRasterSource[] = "tracelib/source/vrraster";

/* The raster cannot be trusted once an allocation failed half-way: it goes before the report. */
[[noreturn]] static void vrRasterOutOfMemory(VrRaster* raster, long line) {
    VrRasterFree(raster);
    vrFatalReport(vrRasterSource, line, VR_ERR_MEMORY, "VrRaster - Insufficient memory");
}

VrRaster* VrRasterCreate(uint16_t rows, uint16_t columns) {
    VrRaster* raster = static_cast<VrRaster*>(ZEL_mallocOGMM(sizeof(VrRaster)));
    if (!raster) vrRasterOutOfMemory(nullptr, __LINE__);
    *raster = VrRaster{rows, columns, 65535, 1, nullptr, nullptr, nullptr};
    void* tables = ZEL_callocOGMM(2u * rows, sizeof(VrRasterRun*));
    if (!tables) vrRasterOutOfMemory(raster, __LINE__);
    raster->rowTable = static_cast<VrRasterRun**>(tables);
    raster->rowTails = raster->rowTable + rows;
    return raster;
}

void VrRasterFree(VrRaster* raster) {
    if (!raster) return;
    if (raster->rowTable) {
        for (uint32_t row = 0; row < raster->rows; row++) {
            for (VrRasterRun* run = raster->rowTable[row]; run;) {
                VrRasterRun* next = run->next;
                ZEL_freeOGMM(run);
                run = next;
            }
        }
        ZEL_freeOGMM(raster->rowTable);
    }
    ZEL_freeOGMM(raster);
}

/* The five refusals shared by adding and erasing. */
static bool vrRasterRefuses(const VrRaster* raster, uint16_t x, uint16_t row, uint16_t length) {
    return !raster || row >= raster->rows || length == 0 || x >= raster->columns ||
           static_cast<uint32_t>(x) + length - 1 >= raster->columns;
}

static VrRasterRun* vrRasterNewRun(VrRaster* raster, uint32_t first, uint32_t last, long line) {
    VrRasterRun* run = static_cast<VrRasterRun*>(ZEL_mallocOGMM(sizeof(VrRasterRun)));
    if (!run) vrRasterOutOfMemory(raster, line);
    *run = VrRasterRun{nullptr, nullptr, static_cast<uint16_t>(first), static_cast<uint16_t>(last)};
    return run;
}

/* Links run into the row after `after` (null: at the row's head). */
static void vrRasterLinkAfter(VrRaster* raster, uint16_t row, VrRasterRun* after,
                              VrRasterRun* run) {
    VrRasterRun* next = after ? after->next : raster->rowTable[row];
    run->prev = after;
    run->next = next;
    if (after)
        after->next = run;
    else
        raster->rowTable[row] = run;
    if (next)
        next->prev = run;
    else
        raster->rowTails[row] = run;
}

static void vrRasterUnlink(VrRaster* raster, uint16_t row, VrRasterRun* run) {
    if (run->prev)
        run->prev->next = run->next;
    else
        raster->rowTable[row] = run->next;
    if (run->next)
        run->next->prev = run->prev;
    else
        raster->rowTails[row] = run->prev;
    ZEL_freeOGMM(run);
}

int32_t VrRasterAddRun(VrRaster* raster, uint16_t x, uint16_t row, uint16_t length) {
    if (vrRasterRefuses(raster, x, row, length)) return 0;
    uint32_t last = static_cast<uint32_t>(x) + length - 1;
    VrRasterRun* tail = raster->rowTails[row];
    if (!tail || static_cast<uint32_t>(tail->last) + 1 < x) {
        vrRasterLinkAfter(raster, row, tail, vrRasterNewRun(raster, x, last, __LINE__));
    } else {
        VrRasterRun* run = raster->rowTable[row];
        while (static_cast<uint32_t>(run->last) + 1 < x)
            run = run->next;
        if (last + 1 < run->first) {
            vrRasterLinkAfter(raster, row, run->prev, vrRasterNewRun(raster, x, last, __LINE__));
        } else {
            run->first = std::min(run->first, x);
            run->last = static_cast<uint16_t>(std::max<uint32_t>(run->last, last));
            while (run->next && run->next->first <= static_cast<uint32_t>(run->last) + 1) {
                run->last = std::max(run->last, run->next->last);
                vrRasterUnlink(raster, row, run->next);
            }
        }
    }
    raster->empty = 0;
    return 1;
}

int32_t VrRasterEraseRun(VrRaster* raster, uint16_t x, uint16_t row, uint16_t length) {
    if (vrRasterRefuses(raster, x, row, length)) return 0;
    uint32_t e = static_cast<uint32_t>(x) + length - 1;
    for (VrRasterRun* run = raster->rowTable[row]; run && run->first <= e;) {
        VrRasterRun* next = run->next;
        if (run->last < x) {
            /* wholly left of the span */
        } else if (run->first < x && run->last > e) {
            VrRasterRun* right = vrRasterNewRun(raster, e + 1, run->last, __LINE__);
            run->last = static_cast<uint16_t>(x - 1);
            vrRasterLinkAfter(raster, row, run, right);
            break;
        } else if (run->first < x) {
            run->last = static_cast<uint16_t>(x - 1);
        } else if (run->last > e) {
            run->first = static_cast<uint16_t>(e + 1);
        } else {
            vrRasterUnlink(raster, row, run);
        }
        run = next;
    }
    return 1;
}

void VrRasterRewind(VrRaster* raster) {
    if (!raster) return;
    raster->cursorRun = nullptr;
    raster->cursorRow = 65535;
}

VrRasterRun* VrRasterNextRun(VrRaster* raster, uint16_t* x, uint16_t* row, uint16_t* length) {
    if (!raster || raster->empty == 1) return nullptr;
    while (!raster->cursorRun) {
        if (raster->cursorRow == static_cast<uint16_t>(raster->rows - 1)) return nullptr;
        raster->cursorRow = static_cast<uint16_t>(raster->cursorRow + 1);
        raster->cursorRun = raster->rowTable[raster->cursorRow];
    }
    VrRasterRun* run = raster->cursorRun;
    if (x) *x = run->first;
    if (row) *row = raster->cursorRow;
    if (length) *length = static_cast<uint16_t>(run->last - run->first + 1);
    raster->cursorRun = run->next;
    return run;
}

int32_t VrRasterToTPicture(TPicture* picture, VrRaster* raster, int32_t firstRow) {
    if (!raster || raster->empty == 1) return 1;
    if (!picture) return 0;
    for (uint32_t i = 0; i < raster->rows; i++) {
        int64_t y = static_cast<int64_t>(firstRow) + i;
        if (y < 0 || y >= picture->rows) continue;
        for (const VrRasterRun* run = raster->rowTable[i]; run; run = run->next) {
            if (run->first >= picture->columns) break;
            uint32_t last = std::min<uint32_t>(run->last, picture->columns - 1);
            if (!WriteSliceTPicture(picture, static_cast<uint32_t>(y), run->first, last, 1))
                return 0;
        }
    }
    return 1;
}

/* ---- drawing ---- */

/* Columns x0 .. x1 of row y, clipped to the raster, added (mode non-zero) or erased. */
static void vrRasterSpan(int32_t mode, VrRaster* raster, int64_t x0, int64_t x1, int64_t y) {
    if (y < 0 || y >= raster->rows) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, static_cast<int64_t>(raster->columns) - 1);
    if (x1 < x0) return;
    uint16_t x = static_cast<uint16_t>(x0), length = static_cast<uint16_t>(x1 - x0 + 1);
    if (mode)
        VrRasterAddRun(raster, x, static_cast<uint16_t>(y), length);
    else
        VrRasterEraseRun(raster, x, static_cast<uint16_t>(y), length);
}

/* n pixels from column x of row y; n = 0 draws nothing, as the run operations refuse it. */
static void vrRasterSpanN(int32_t mode, VrRaster* raster, int64_t x, int64_t n, int64_t y) {
    if (n > 0) vrRasterSpan(mode, raster, x, x + n - 1, y);
}

static void vrRasterRect(int32_t mode, VrRaster* raster, int64_t x0, int64_t y0, int64_t x1,
                         int64_t y1) {
    y0 = std::max<int64_t>(y0, 0);
    y1 = std::min<int64_t>(y1, static_cast<int64_t>(raster->rows) - 1);
    for (int64_t y = y0; y <= y1; y++)
        vrRasterSpan(mode, raster, x0, x1, y);
}

/* The midpoint walk: spans of 2f pixels in rows y +- i as i grows, and the rows y +- f that a
 * step of f leaves behind, drawn once f changes (the pending pair) or at the end. */
static void vrRasterDisc(int32_t mode, VrRaster* raster, int64_t x, int64_t y, int32_t diameter) {
    if (diameter < 2) {
        vrRasterSpan(mode, raster, x, x, y);
        return;
    }
    int64_t r = diameter / 2;
    int64_t d = -r, i = -1, e = -2, f = r;
    bool pending = false;
    int64_t ph = 0, pc = 0, pn = 0;
    while (i + 1 < f) {
        d += e + 1;
        i += 1;
        e += 2;
        if (d > 0) {
            d += 2 - 2 * f;
            f -= 1;
        }
        vrRasterSpanN(mode, raster, x - f, 2 * f, y + i);
        vrRasterSpanN(mode, raster, x - f, 2 * f, y - i);
        if (pending && ph != f) {
            vrRasterSpanN(mode, raster, pc, pn, y + ph);
            vrRasterSpanN(mode, raster, pc, pn, y - ph);
        }
        pending = true;
        ph = f;
        pc = x - i;
        pn = 2 * i;
    }
    if (pending) {
        vrRasterSpanN(mode, raster, pc, pn, y + ph);
        vrRasterSpanN(mode, raster, pc, pn, y - ph);
    }
}

/* The row-wise hull of a polygon; any number of vertices, nothing allocated. */
static void vrRasterPolygon(int32_t mode, VrRaster* raster, const int64_t (*v)[2], int32_t count) {
    if (count < 1) return;
    int64_t top = v[0][1], bottom = v[0][1];
    for (int32_t k = 1; k < count; k++) {
        top = std::min(top, v[k][1]);
        bottom = std::max(bottom, v[k][1]);
    }
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, static_cast<int64_t>(raster->rows) - 1);
    for (int64_t c = top; c <= bottom; c++) {
        int32_t crossings = 0;
        int64_t lo = 0, hi = 0;
        for (int32_t k = 0; k < count; k++) {
            const int64_t* a = v[k];
            const int64_t* b = v[k + 1 < count ? k + 1 : 0];
            if (a[1] == b[1]) continue;
            if (a[1] > b[1]) std::swap(a, b);
            if (c < a[1] || c > b[1]) continue;
            int64_t x = a[0] + (b[0] - a[0]) * (c - a[1]) / (b[1] - a[1]);
            lo = crossings ? std::min(lo, x) : x;
            hi = crossings ? std::max(hi, x) : x;
            crossings++;
        }
        if (crossings >= 2) vrRasterSpan(mode, raster, lo, hi, c);
    }
}

static void vrRasterThinLine(int32_t mode, VrRaster* raster, int32_t x0, int32_t y0, int32_t x1,
                             int32_t y1) {
    int32_t dxi = x1 - x0, dyi = y1 - y0;
    int32_t steps = std::max(std::abs(dxi), std::abs(dyi));
    if (steps == 0) {
        vrRasterSpan(mode, raster, x0, x0, y0);
        return;
    }
    float dx = static_cast<float>(dxi) / static_cast<float>(steps);
    float dy = static_cast<float>(dyi) / static_cast<float>(steps);
    float x = static_cast<float>(x0 + 0.499), y = static_cast<float>(y0 + 0.499);
    for (int32_t k = 0; k <= steps; k++) {
        int64_t px = static_cast<int64_t>(x), py = static_cast<int64_t>(y);
        vrRasterSpan(mode, raster, px, px, py);
        x += dx;
        y += dy;
    }
}

/* An odd offset is moved one step away from zero so that the band is symmetric about the
 * line. */
static int64_t vrRasterEven(int64_t t) {
    return (t & 1) ? t + (t > 0 ? 1 : -1) : t;
}

static void vrRasterThickLine(int32_t mode, VrRaster* raster, int64_t x0, int64_t y0, int64_t x1,
                              int64_t y1, int32_t diameter) {
    vrRasterDisc(mode, raster, x0, y0, diameter);
    vrRasterDisc(mode, raster, x1, y1, diameter);
    int64_t half = diameter / 2;
    int64_t h = std::max<int64_t>(half, 1);
    if (y0 == y1) {
        vrRasterRect(mode, raster, std::min(x0, x1), y0 - h, std::max(x0, x1), y0 + h);
    } else if (x0 == x1) {
        vrRasterRect(mode, raster, x0 - h, std::min(y0, y1), x0 + h, std::max(y0, y1));
    } else {
        int64_t dx = x1 - x0, dy = y1 - y0;
        int64_t len = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        len = std::max<int64_t>(len, 1);
        int64_t ox = vrRasterEven(-2 * dy * half / len) >> 1;
        int64_t oy = vrRasterEven(2 * dx * half / len) >> 1;
        const int64_t quad[4][2] = {
            {x0 + ox, y0 + oy}, {x1 + ox, y1 + oy}, {x1 - ox, y1 - oy}, {x0 - ox, y0 - oy}};
        vrRasterPolygon(mode, raster, quad, 4);
    }
}

int32_t VrRasterDrawLine(int32_t mode, VrRaster* raster, uint16_t x0, uint16_t y0, uint16_t x1,
                         uint16_t y1, uint16_t diameter) {
    if (!raster) return 0;
    if (diameter < 2)
        vrRasterThinLine(mode, raster, x0, y0, x1, y1);
    else
        vrRasterThickLine(mode, raster, x0, y0, x1, y1, diameter);
    return 1;
}

int32_t VrRasterDrawDisc(int32_t mode, VrRaster* raster, uint16_t x, uint16_t y,
                         uint16_t diameter) {
    if (!raster) return 0;
    vrRasterDisc(mode, raster, x, y, diameter);
    return 1;
}

/* The walk moves x by the row distance to the centre and y by the column distance, each through
 * an error accumulator against A = 51.2 v (v the start's taxicab radius), so the point turns
 * about the centre in steps of about 1 / (3.2 v) radians; the single-precision steps and the
 * step count decide which pixels are visited and are kept exactly. */
int32_t VrRasterDrawArc(int32_t mode, VrRaster* raster, uint16_t cx, uint16_t cy, uint16_t ex,
                        uint16_t ey, uint16_t sx, uint16_t sy, uint16_t diameter) {
    if (!raster) return 0;
    float sweep = angle_between_rays(cx, cy, ex, ey, sx, sy);
    float v = static_cast<float>(std::abs(sx - cx) + std::abs(sy - cy));
    float product = v * 51.2f;
    int64_t a = static_cast<int64_t>(product + 0.5);
    float q = static_cast<float>(1.0 / (static_cast<double>(v) * 3.2));
    int64_t n = static_cast<int64_t>(sweep / q + 0.5);
    if (n < 0) return 1;
    int64_t b = a / 2, c = a / 2;
    int64_t x = sx, y = sy, px = -10, py = -10;
    for (int64_t k = 0; k <= n; k++) {
        int64_t f = 16 * (cy - y);
        b += std::abs(f);
        if (b > a) {
            x += f > 0 ? 1 : -1;
            b -= a;
        }
        int64_t g = 16 * (x - cx);
        c += std::abs(g);
        if (c > a) {
            y += g > 0 ? 1 : -1;
            c -= a;
        }
        if (x != px || y != py) vrRasterDisc(mode, raster, x, y, diameter);
        px = x;
        py = y;
    }
    return 1;
}

int32_t VrRasterFillPolygon(int32_t mode, VrRaster* raster, const uint16_t (*vertices)[2],
                            int32_t count) {
    if (!raster || count > VR_POLYGON_MAX_VERTICES || (count > 0 && !vertices)) return 0;
    int64_t v[VR_POLYGON_MAX_VERTICES][2];
    for (int32_t k = 0; k < count; k++) {
        v[k][0] = vertices[k][0];
        v[k][1] = vertices[k][1];
    }
    vrRasterPolygon(mode, raster, v, count);
    return 1;
}

int32_t VrRasterFillRectangle(int32_t mode, VrRaster* raster, uint16_t x0, uint16_t y0, uint16_t x1,
                              uint16_t y1) {
    if (!raster || y0 >= raster->rows || y1 < y0 || x1 < x0) return 0;
    vrRasterRect(mode, raster, x0, y0, x1, y1);
    return 1;
}
