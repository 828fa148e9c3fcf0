/*
 * drivers.h - the operations of every format driver, as the driver table names them.
 *
 * Each fmt_*.cpp includes this header, so that a definition whose signature drifts from the
 * one the table takes fails to compile (with -Wmissing-declarations, a helper that should have
 * stayed file-local is caught too).  The row operations the CCITT-coded formats share belong
 * to the codec and are declared in ccitt.h.
 */
#ifndef ZELRAST_RIO_DRIVERS_H
#define ZELRAST_RIO_DRIVERS_H

#include "rio_internal.h"

/* fmt_runs.cpp: run records without header */
int rioInitRuns(RCB* rcb);
int rioReadRunsHeader(RCB* rcb);
int rioReadRunsRow(RCB* rcb);
int rioWriteRunsRow(RCB* rcb);

/* fmt_own.cpp: the own raster format, run records (3), G3 (4) and G4 (5) */
int rioInitOwn(RCB* rcb);
int rioReadOwnHeader(RCB* rcb);
int rioWriteOwnHeader(RCB* rcb);
int rioWriteOwnG3Header(RCB* rcb);
int rioReadOwnRunsRow(RCB* rcb);
int rioWriteOwnRunsRow(RCB* rcb);
int rioFinishOwnRuns(RCB* rcb);
int rioFinishOwnG3(RCB* rcb);
int rioFinishOwnG4(RCB* rcb);

/* fmt_cals.cpp: CALS Type I */
int rioInitCals(RCB* rcb);
int rioReadCalsHeader(RCB* rcb);
int rioWriteCalsHeader(RCB* rcb);
int rioFinishCals(RCB* rcb);

/* fmt_rlc.cpp: RLC, OCE and Graphtec run-length files */
int rioInitRlc(RCB* rcb);
int rioReadRlcHeader(RCB* rcb);
int rioWriteRlcHeader(RCB* rcb);
int rioWriteGraphtecHeader(RCB* rcb);
int rioReadRlcRow(RCB* rcb);
int rioWriteRlcRow(RCB* rcb);
int rioFinishRlc(RCB* rcb);
int rioCloseRlc(RCB* rcb);

/* fmt_pcx.cpp: PC Paintbrush */
int rioInitPcx(RCB* rcb);
int rioReadPcxHeader(RCB* rcb);
int rioWritePcxHeader(RCB* rcb);
int rioAllocPcxRowBuffer(RCB* rcb);
int rioReadPcxRow(RCB* rcb);
int rioWritePcxRow(RCB* rcb);
int rioClosePcx(RCB* rcb);

/* fmt_tiff.cpp, fmt_tiff_read.cpp, fmt_tiff_write.cpp: TIFF, all six codes */
int rioInitTiff(RCB* rcb);
int rioReadTiffHeader(RCB* rcb);
int rioWriteTiffHeader(RCB* rcb);
int rioAllocTiffRowBuffers(RCB* rcb);
int rioReadTiffRow(RCB* rcb);
int rioWriteTiffRow(RCB* rcb);
int rioFinishTiff(RCB* rcb);
int rioCloseTiff(RCB* rcb);

#endif
