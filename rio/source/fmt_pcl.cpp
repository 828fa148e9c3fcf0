/*
 * fmt_pcl.cpp - HP PCL printer output (format 14).
 *
 *   rioInitPcl, rioWritePclHeader, rioWritePclRow, rioFinishPcl, rioClosePcl
 *
 * The picture is printed as one uncompressed raster graphic: a header that resets the printer
 * and states resolution, size and start, one transfer of every packed row whole (white bytes
 * included), and an end-raster and reset.  The packed row lives in the RCB (RIO_SLOT_PCL).  The
 * operations return 0 whatever their writes did: a short write is recorded in the RCB's status
 * and shows in the Stream's own state.
 */
#include "drivers.h"
#include "plot.h"

namespace {

/* Reset, portrait, vertical cursor position, then the templates of plot.h; trailer: end
 * raster and reset.  ESC written as \033. */
constexpr char kPclOpen[] = "\033E\033&l0E\033*p60Y";
constexpr char kPclStartRaster[] = "\033*r0A";
constexpr char kPclClose[] = "\033*rB\033E";

} // namespace

/* A reading RCB is refused (-16); a writing one gets its packed row. */
int rioInitPcl(RCB* rcb) {
    int st = rioPlotRefuseReading(rcb, RIO_FMT_PCL);
    if (st != RIO_OK || !rioWritesFormat(rcb, RIO_FMT_PCL)) return st;
    return rioPlotNewRow(rcb, RIO_SLOT_PCL, 0, 0);
}

/* The resolution sent is the y resolution, truncated. */
int rioWritePclHeader(RCB* rcb) {
    rioPlotWrite(rcb, kPclOpen, sizeof kPclOpen - 1);
    rioWriteTemplate(rcb, "\033*t#R", rioPlotTruncate(rcb->yResolution));
    rioWriteTemplate(rcb, "\033*b#M", 0);
    rioWriteTemplate(rcb, "\033*r#T", rcb->rows);
    rioWriteTemplate(rcb, "\033*r#S", rcb->columns);
    rioPlotWrite(rcb, kPclStartRaster, sizeof kPclStartRaster - 1);
    return RIO_OK;
}

int rioWritePclRow(RCB* rcb) {
    PlotRow* row = rioPlotRow(rcb, RIO_SLOT_PCL);
    rioPlotPack(rcb, row);
    rioWriteTemplate(rcb, "\033*b#W", row->bytes);
    rioPlotWrite(rcb, row->bits, row->bytes);
    return RIO_OK;
}

int rioFinishPcl(RCB* rcb) {
    rioPlotWrite(rcb, kPclClose, sizeof kPclClose - 1);
    return RIO_OK;
}

int rioClosePcl(RCB* rcb) {
    return rioPlotFreeRow(rcb, RIO_SLOT_PCL);
}
