/*
 * fmt_rtl.cpp - raster plotter output in HP RTL (format 8) and its NovaJET subset (format 19).
 *
 *   rioInitRtl, rioWriteRtlHeader, rioWriteNovajetHeader, rioWriteRtlRow, rioFinishRtl,
 *   rioFinishNovajet, rioCloseRtl
 *
 * Both formats send every row as one raster transfer in the run-length pairs of compression
 * method 1: (repeat count - 1, byte).  A row is packed, then sent up to its last black byte; a
 * group of equal all-white or all-black bytes goes out in pairs of at most 255 repeats, and any
 * byte mixing white and black pixels as a pair of its own, whatever its neighbours hold.  RTL
 * wraps the raster in an HP-GL/2 frame that sets the plot size; NovaJET sends neither the frame
 * nor a start-raster command.  The packed row and its coding live in the RCB's driver buffer.
 */
#include "drivers.h"
#include "plot.h"

#include <cstdio>

namespace {

/* The fixed sequences, ESC written as \033.  The colour command of the RTL header has no group
 * character after ESC, unlike the other parameterised sequences; it is sent exactly as stored,
 * the bytes plotters have always received. */
constexpr char kRtlOpen[] = "\033E\033%0BBP5,1;";
constexpr char kRtlEnterRaster[] = "PUPA0,0;\033%1A\033&a1N";
constexpr char kRtlStartRaster[] = "\033v0a0b0c1I\033*b1M\033*r1A";
constexpr char kRtlClose[] = "\033*rC\033%0BPG;\033E";
constexpr char kNovajetMode[] = "\033*b1M";
constexpr char kReset[] = "\033E"; /* opens NovaJET output and closes both */

template <size_t N> int rtlSend(RCB* rcb, const char (&text)[N]) {
    return rioPlotWrite(rcb, text, int(N - 1));
}

/* Columns and resolution: the raster width and the x resolution rounded. */
int rtlRasterSize(RCB* rcb) {
    int st = rioWriteTemplate(rcb, "\033*r#S", rcb->columns);
    int st2 = rioWriteTemplate(rcb, "\033*t#R", rioPlotTruncate(rcb->xResolution + 0.5));
    return st != RIO_OK ? st : st2;
}

/* The HP-GL/2 plot size in 1/1016 inch: length before width, the length never shorter than
 * the width. */
int rtlPlotSize(RCB* rcb) {
    double x = rioPlotDivisor(rcb->xResolution), y = rioPlotDivisor(rcb->yResolution);
    double across = double(rcb->columns) - 1, down = double(rcb->rows) - 1;
    long w = rioPlotTruncate(across * 1016 / x), l = rioPlotTruncate(down * 1016 / y);
    bool taller = down / y > across / x;
    char text[48];
    int n = snprintf(text, sizeof text, "PS%ld,%ld;", taller ? l : w + 1, w);
    return rioPlotWrite(rcb, text, n);
}

/* Codes bytes [0, last black byte] of a packed row; returns the coded length (at most twice
 * the row's bytes). */
int32_t rtlCode(const uint8_t* bits, int32_t bytes, uint8_t* out) {
    int32_t last = bytes;
    while (last > 0 && bits[last - 1] == 0)
        --last;
    uint8_t* w = out;
    for (int32_t i = 0; i < last;) {
        uint8_t b = bits[i];
        int32_t j = i + 1;
        if (b == 0x00 || b == 0xFF)
            while (j < last && bits[j] == b)
                ++j;
        for (int32_t n = j - i; n > 0; n -= 255) {
            *w++ = uint8_t((n > 255 ? 255 : n) - 1);
            *w++ = b;
        }
        i = j;
    }
    return int32_t(w - out);
}

} // namespace

/* A reading RCB is refused (-16); a writing one gets its packed row and a code buffer of
 * twice the row's bytes. */
int rioInitRtl(RCB* rcb) {
    int st = rioPlotRefuseReading(rcb, RIO_FMT_RTL, RIO_FMT_NOVAJET);
    if (st != RIO_OK) return st;
    if (!rioWritesFormat(rcb, RIO_FMT_RTL) && !rioWritesFormat(rcb, RIO_FMT_NOVAJET)) return st;
    int64_t bytes = (int64_t(rcb->columns < 0 ? 0 : rcb->columns) + 7) / 8;
    return rioPlotNewRow(rcb, PLOT_NO_SLOT, 0, 2 * bytes);
}

/* Every sequence is sent even after a short write; any short write gives RIO_ERR_IO. */
int rioWriteRtlHeader(RCB* rcb) {
    int st[] = {rtlSend(rcb, kRtlOpen), rtlPlotSize(rcb), rtlSend(rcb, kRtlEnterRaster),
                rtlRasterSize(rcb), rtlSend(rcb, kRtlStartRaster)};
    for (int s : st)
        if (s != RIO_OK) return s;
    return RIO_OK;
}

int rioWriteNovajetHeader(RCB* rcb) {
    int st[] = {rtlSend(rcb, kReset), rtlRasterSize(rcb), rtlSend(rcb, kNovajetMode)};
    for (int s : st)
        if (s != RIO_OK) return s;
    return RIO_OK;
}

/* One transfer: ESC *b<n>W and the n coded bytes (ESC *b0W for a white row). */
int rioWriteRtlRow(RCB* rcb) {
    PlotRow* row = rioPlotRow(rcb, PLOT_NO_SLOT);
    rioPlotPack(rcb, row);
    int32_t n = rtlCode(row->bits, row->bytes, row->code);
    int st = rioWriteTemplate(rcb, "\033*b#W", n);
    return st != RIO_OK ? st : rioPlotWrite(rcb, row->code, n);
}

int rioFinishRtl(RCB* rcb) {
    return rtlSend(rcb, kRtlClose);
}

int rioFinishNovajet(RCB* rcb) {
    return rtlSend(rcb, kReset);
}

int rioCloseRtl(RCB* rcb) {
    return rioPlotFreeRow(rcb, PLOT_NO_SLOT);
}
