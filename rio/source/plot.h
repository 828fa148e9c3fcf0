/*
 * plot.h - what the write-only plot and print drivers share.
 *
 * Ten format codes send a picture to plotters and printers (RTL and NovaJET, PostScript, JDL
 * Express, CCRF, PCL, VBF, Raster Graphics RLE, JDL4000E, HP-GL/2).  None can be read back:
 * their reading operations are the table's named refusals, and their inits refuse an RCB that
 * reads them.  Most send packed rows: a PlotRow holds one row packed in bytes (pixel x in bit
 * 7 - x % 8 of byte x / 8, 1 black, bytes past the last column white) and the buffer the row is
 * coded into, made once at the open in a single block, so a close or the core's free of the
 * block releases everything.  PostScript and HP-GL/2 draw the runs themselves.
 *
 * Plotter headers divide by the picture's resolution (plot sizes in inches or plotter units);
 * a resolution that is not positive is taken as 200 dots per inch there, the default of the
 * library's other writers, so nothing is ever divided by zero.
 */
#ifndef ZELRAST_RIO_PLOT_H
#define ZELRAST_RIO_PLOT_H

#include "rio_internal.h"

#include <cstdint>

enum {
    PLOT_MAX_COLUMNS = 1 << 25, /* widest row a plot writer takes: the row buffers' own limit */
    PLOT_DEFAULT_DPI = 200,     /* stands in for a resolution that is not positive */
    PLOT_NO_SLOT = -1           /* the PlotRow lives in the RCB's driver buffer */
};

struct PlotRow {
    uint8_t* bits;     /* the packed row; 4 x words bytes */
    uint8_t* code;     /* the coded row, or null for a driver that sends the bits as they are */
    int32_t columns;   /* the columns the buffers were made for */
    int32_t bytes;     /* bytes of a packed row: (columns + 7) / 8 */
    int32_t words;     /* 32-bit words of bits */
    int32_t lineBytes; /* driver's own row length where it differs (VBF line, RG RLE row) */
};

/* The PlotRow of a driver slot (PLOT_NO_SLOT: the driver buffer); null before init. */
PlotRow* rioPlotRow(const RCB* rcb, int slot);
/* A PlotRow for the RCB's columns with at least bitsBytes of bits and codeBytes of code
 * buffer, stored in the slot.  0; RIO_ERR_COLUMNS for rows wider than PLOT_MAX_COLUMNS,
 * RIO_ERR_MEMORY; both recorded. */
int rioPlotNewRow(RCB* rcb, int slot, int64_t bitsBytes, int64_t codeBytes);
/* Frees the slot's PlotRow and empties the slot; 0, also when there is none. */
int rioPlotFreeRow(RCB* rcb, int slot);
/* Packs the RCB's current row into the PlotRow's bits, cleared first; runs are clipped to
 * the columns the buffers were made for. */
void rioPlotPack(const RCB* rcb, PlotRow* row);

/* RIO_ERR_NOT_IMPLEMENTED (recorded) when the RCB reads format a or b, else 0. */
int rioPlotRefuseReading(RCB* rcb, int a, int b = -1);

/* Writes n bytes to the output; 0, or RIO_ERR_IO (recorded) for a short write. */
int rioPlotWrite(RCB* rcb, const void* bytes, int n);
/* Writes a template holding one '#', the value in decimal in its place ("\033*r#S" with 2480
 * sends ESC *r2480S); 0, or RIO_ERR_IO (recorded) for a short write. */
int rioWriteTemplate(RCB* rcb, const char* text, int value);

/* The resolution a plot size is divided by: dpi, or PLOT_DEFAULT_DPI unless dpi is positive
 * and finite. */
double rioPlotDivisor(double dpi);
/* v truncated toward zero, clamped to the 32-bit range; NaN gives 0. */
int32_t rioPlotTruncate(double v);

/* The runs of the current row, clipped to [0, columns) with empty ones skipped; the walk ends
 * at the end marker, at a run starting at or beyond columns, or at the row buffer's room. */
struct PlotRuns {
    const int32_t* next;
    int64_t left;
    int32_t columns;
};

inline PlotRuns rioPlotRuns(const RCB* rcb) {
    return {rcb->current, rioRowCapacity(rcb), rcb->columns};
}
/* The next run into [*start, *end); false after the last. */
bool rioPlotNextRun(PlotRuns* r, int32_t* start, int32_t* end);

#endif
