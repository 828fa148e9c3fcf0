/*
 * fmt_ps.cpp - PostScript output (format 9).
 *
 *   rioInitPs, rioWritePsHeader, rioWritePsRow, rioFinishPs
 *
 * A one-page program in which every black run is a horizontal line one unit thick.  The
 * prologue scales to 300 units per inch whatever the picture's resolution, moves the origin a
 * quarter inch in from the lower-left corner and defines two procedures: l moves right by a
 * gap and draws right by a length, n strokes the row's lines and steps one unit down.  Row r
 * (0 at the top) lies at y = rows - r, and a run [start, end) is drawn from x = start - 1 to
 * x = end - 1.  Only the first 4,800 rows are drawn; later rows are dropped with a warning.
 * No state beyond the RCB.
 */
#include "drivers.h"
#include "plot.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t PS_MAX_ROWS = 4800;

/* The prologue's fixed lines. */
constexpr const char* kPsMagic = "%!PS-Adobe-2.0\n";
constexpr const char* kPsCreator = "%%Creator: ZEL Pixwright Box\n";
constexpr const char* kPsEndComments = "%%EndComments\n";
constexpr const char* kPsScale = "0.24 0.24 scale\n";
constexpr const char* kPsNextRow = "/n { stroke newpath /y y 1 sub def 0 y moveto } def\n";
constexpr const char* kPsRun = "/l { 0 rmoveto 0 rlineto } def\n";
constexpr const char* kPsStart = "newpath 0 y moveto\n";
constexpr const char* kPsEnd = "stroke showpage\n";

int psLine(RCB* rcb, const char* line) {
    return rioPlotWrite(rcb, line, int(strlen(line)));
}

__attribute__((format(printf, 2, 3))) int psPrint(RCB* rcb, const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0 || n >= int(sizeof text)) return rioRecord(rcb, RIO_ERR_INTERNAL);
    return rioPlotWrite(rcb, text, n);
}

} // namespace

/* Nothing to allocate; a reading RCB is refused (-16). */
int rioInitPs(RCB* rcb) {
    return rioPlotRefuseReading(rcb, RIO_FMT_PS);
}

/* The twelve prologue lines.  A short write of a fixed line is recorded and the prologue goes
 * on; one of a formatted line ends it.  Either gives RIO_ERR_IO. */
int rioWritePsHeader(RCB* rcb) {
    bool shortFixed = false;
    auto fixed = [&](const char* line) { shortFixed |= psLine(rcb, line) != RIO_OK; };
    fixed(kPsMagic);
    fixed(kPsCreator);
    fixed(kPsEndComments);
    if (psPrint(rcb, "%%%% %d %d rows x cols\n", rcb->rows, rcb->columns) ||
        psPrint(rcb, "%%%% %d %d x y\n", rioPlotTruncate(rcb->xResolution),
                rioPlotTruncate(rcb->yResolution)) ||
        psPrint(rcb, "%%%% %d %d xe ye\n", rcb->xe, rcb->ye))
        return RIO_ERR_IO;
    fixed(kPsScale);
    if (psPrint(rcb, "/y %d def\n", rcb->rows)) return RIO_ERR_IO;
    fixed(kPsNextRow);
    fixed(kPsRun);
    if (psPrint(rcb, "%f %f translate\n", 75.0, 75.0)) return RIO_ERR_IO;
    fixed(kPsStart);
    return shortFixed ? RIO_ERR_IO : RIO_OK;
}

/* "length gap l" per run, then "n".  Rows after the 4,800th are dropped with the warning
 * RIO_ERR_ROWS and return 0. */
int rioWritePsRow(RCB* rcb) {
    if (rcb->rowsWritten >= PS_MAX_ROWS) {
        rioWarn(rcb, RIO_ERR_ROWS);
        return RIO_OK;
    }
    PlotRuns runs = rioPlotRuns(rcb);
    long p = 0;
    int32_t s = 0, e = 0;
    while (rioPlotNextRun(&runs, &s, &e)) {
        if (psPrint(rcb, "%ld %ld l ", long(e) - s, long(s) - p - 1)) return RIO_ERR_IO;
        p = long(e) - 1;
    }
    return psLine(rcb, "n\n");
}

int rioFinishPs(RCB* rcb) {
    return psLine(rcb, kPsEnd);
}
