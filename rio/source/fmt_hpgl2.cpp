/*
 * fmt_hpgl2.cpp - HP-GL/2 vector plot output (format 29).
 *
 *   rioInitHpgl2, rioWriteHpgl2Header, rioWriteHpgl2Row, rioFinishHpgl2, rioCloseHpgl2
 *
 * Every black run becomes one pen stroke.  The prologue sets the plot size in plotter units
 * of 1/1016 inch, scales user units so that user x is the picture's row and user y its column
 * (the plotter's x axis runs down the picture), sets a pen one pixel of the y resolution wide
 * and opens a polyline-encoded instruction (PE) in seven-bit mode with the pen at the origin.
 * Each run then is a pen-up move by (rows since the last run, start - last column) and a
 * pen-down draw by (0, length), relative, in PE's base-32 number coding.  The pen position
 * lives in the RCB (RIO_SLOT_HPGL2), so several writers may be open at once.
 */
#include "drivers.h"
#include "plot.h"

#include <cstdio>
#include <cstring>

namespace {

struct HpglPenState {
    int32_t lastRow;    /* index of the last row that had runs */
    int32_t lastColumn; /* where the pen stands across the picture */
};

/* The prologue after ESC: reset into HP-GL/2, plot size, scaling, pen, PE in seven-bit mode
 * with the pen up at the absolute origin; the trailer closes PE and puts the pen away. */
constexpr char kHpglPrologue[] =
    "%c%%-1BBPINPS%ld,%ldNP2IP%ld,%ld,%ld,%ld;SC%ld,%ld,%ld,%ld;PW%1.2fSP1PE7<=";
constexpr char kHpglPenUp = '<';
constexpr char kHpglEnd[] = ";PUSP0PG;";
constexpr int HPGL_ESC = 0x1B;
/* Seven-bit PE digits: 63 + d for all but the last, 95 + d for the last. */
constexpr int HPGL_DIGIT = 63, HPGL_LAST_DIGIT = 95;

HpglPenState* hpglPen(const RCB* rcb) {
    return static_cast<HpglPenState*>(rcb->driverState[RIO_SLOT_HPGL2]);
}

/* v in PE's coding: 2v, or 2|v| + 1 when negative, in base-32 digits least significant first.
 * Returns the characters written (at most 8 for a 36-bit value). */
int hpglNumber(int64_t v, char* out) {
    uint64_t u = v < 0 ? 2 * uint64_t(-v) + 1 : 2 * uint64_t(v);
    int n = 0;
    for (; u >= 32; u >>= 5)
        out[n++] = char(HPGL_DIGIT + (u & 31));
    out[n++] = char(HPGL_LAST_DIGIT + u);
    return n;
}

} // namespace

/* A reading RCB is refused (-16); a writing one gets a pen state at the origin. */
int rioInitHpgl2(RCB* rcb) {
    int st = rioPlotRefuseReading(rcb, RIO_FMT_HPGL2);
    if (st != RIO_OK || !rioWritesFormat(rcb, RIO_FMT_HPGL2) || hpglPen(rcb)) return st;
    rcb->driverState[RIO_SLOT_HPGL2] = rioAllocZeroed(sizeof(HpglPenState));
    return hpglPen(rcb) ? RIO_OK : rioRecord(rcb, RIO_ERR_MEMORY);
}

/* Plot length L and width W in plotter units; when the picture is wider than long, the plot
 * is W square and the scaling maps the columns onto both axes.  The pen is reset. */
int rioWriteHpgl2Header(RCB* rcb) {
    HpglPenState* pen = hpglPen(rcb);
    pen->lastRow = pen->lastColumn = 0;
    double x = rioPlotDivisor(rcb->xResolution), y = rioPlotDivisor(rcb->yResolution);
    long l = rioPlotTruncate((double(rcb->rows) - 1) * 1016 / y);
    long w = rioPlotTruncate((double(rcb->columns) - 1) * 1016 / x);
    long r = rcb->rows, c = rcb->columns;
    if (w > l) {
        l = w;
        r = c;
    }
    /* room for a pen width of any finite resolution: up to 309 digits before the point */
    char text[640];
    int n = snprintf(text, sizeof text, kHpglPrologue, HPGL_ESC, l, w, 0L, 0L, l, w, 0L, r, 0L, c,
                     25.4 / y + 0.005);
    if (n < 0 || n + 2 >= int(sizeof text)) return rioRecord(rcb, RIO_ERR_INTERNAL);
    n += hpglNumber(0, text + n);
    n += hpglNumber(0, text + n);
    return rioPlotWrite(rcb, text, n);
}

/* One group per run, each sent before the next is coded: pen-up move, pen-down draw.  A short
 * write gives RIO_ERR_IO and ends the row. */
int rioWriteHpgl2Row(RCB* rcb) {
    HpglPenState* pen = hpglPen(rcb);
    const int32_t r = rcb->rowsWritten;
    int64_t dx = int64_t(r) - pen->lastRow;
    bool any = false;
    PlotRuns runs = rioPlotRuns(rcb);
    int32_t s = 0, e = 0;
    while (rioPlotNextRun(&runs, &s, &e)) {
        char group[40];
        int n = 0;
        group[n++] = kHpglPenUp;
        n += hpglNumber(dx, group + n);
        n += hpglNumber(int64_t(s) - pen->lastColumn, group + n);
        n += hpglNumber(0, group + n);
        n += hpglNumber(int64_t(e) - s, group + n);
        pen->lastColumn = e;
        dx = 0;
        any = true;
        if (rioPlotWrite(rcb, group, n) != RIO_OK) return RIO_ERR_IO;
    }
    if (any || r == pen->lastRow) pen->lastRow = r;
    return RIO_OK;
}

int rioFinishHpgl2(RCB* rcb) {
    return rioPlotWrite(rcb, kHpglEnd, int(strlen(kHpglEnd)));
}

int rioCloseHpgl2(RCB* rcb) {
    rioFree(rcb->driverState[RIO_SLOT_HPGL2]);
    rcb->driverState[RIO_SLOT_HPGL2] = nullptr;
    return RIO_OK;
}
