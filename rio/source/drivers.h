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

/* fmt_rtl.cpp: HP RTL (8) and NovaJET (19) output */
int rioInitRtl(RCB* rcb);
int rioWriteRtlHeader(RCB* rcb);
int rioWriteNovajetHeader(RCB* rcb);
int rioWriteRtlRow(RCB* rcb);
int rioFinishRtl(RCB* rcb);
int rioFinishNovajet(RCB* rcb);
int rioCloseRtl(RCB* rcb);

/* fmt_ps.cpp: PostScript output */
int rioInitPs(RCB* rcb);
int rioWritePsHeader(RCB* rcb);
int rioWritePsRow(RCB* rcb);
int rioFinishPs(RCB* rcb);

/* fmt_jdl.cpp: JDL Express output */
int rioInitJdl(RCB* rcb);
int rioWriteJdlHeader(RCB* rcb);
int rioWriteJdlRow(RCB* rcb);
int rioFinishJdl(RCB* rcb);
int rioCloseJdl(RCB* rcb);

/* fmt_ccrf.cpp: CalComp CCRF output */
int rioInitCcrf(RCB* rcb);
int rioWriteCcrfHeader(RCB* rcb);
int rioWriteCcrfRow(RCB* rcb);
int rioFinishCcrf(RCB* rcb);
int rioCloseCcrf(RCB* rcb);

/* fmt_pcl.cpp: HP PCL output */
int rioInitPcl(RCB* rcb);
int rioWritePclHeader(RCB* rcb);
int rioWritePclRow(RCB* rcb);
int rioFinishPcl(RCB* rcb);
int rioClosePcl(RCB* rcb);

/* fmt_vbf.cpp: Versatec Block Format output */
int rioInitVbf(RCB* rcb);
int rioWriteVbfHeader(RCB* rcb);
int rioWriteVbfRow(RCB* rcb);
int rioFinishVbf(RCB* rcb);
int rioCloseVbf(RCB* rcb);

/* fmt_rgrle.cpp: Raster Graphics RLE output */
int rioInitRgRle(RCB* rcb);
int rioWriteRgRleHeader(RCB* rcb);
int rioWriteRgRleRow(RCB* rcb);
int rioCloseRgRle(RCB* rcb);

/* fmt_jdl4000e.cpp: JDL4000E output */
int rioInitJdl4000e(RCB* rcb);
int rioWriteJdl4000eHeader(RCB* rcb);
int rioWriteJdl4000eRow(RCB* rcb);
int rioFinishJdl4000e(RCB* rcb);
int rioCloseJdl4000e(RCB* rcb);

/* fmt_hpgl2.cpp: HP-GL/2 output */
int rioInitHpgl2(RCB* rcb);
int rioWriteHpgl2Header(RCB* rcb);
int rioWriteHpgl2Row(RCB* rcb);
int rioFinishHpgl2(RCB* rcb);
int rioCloseHpgl2(RCB* rcb);

/* fmt_di.cpp: DI G4 files */
int rioInitDi(RCB* rcb);
int rioReadDiHeader(RCB* rcb);
int rioWriteDiHeader(RCB* rcb);
int rioFinishDi(RCB* rcb);

/* fmt_filenet.cpp: FileNET IMG, both variants (25, 26) */
int rioInitFilenet(RCB* rcb);
int rioReadFilenetHeader(RCB* rcb);
int rioWriteFilenetHeader(RCB* rcb);
int rioReadFilenetRow(RCB* rcb);
int rioWriteFilenetRow(RCB* rcb);
int rioFinishFilenet(RCB* rcb);
int rioCloseFilenet(RCB* rcb);

/* fmt_rawbitmap.cpp: the fixed-size raw bitmap, input only */
int rioInitRawBitmap(RCB* rcb);
int rioReadRawBitmapHeader(RCB* rcb);
int rioReadRawBitmapRow(RCB* rcb);
int rioCloseRawBitmap(RCB* rcb);

/* fmt_intergraph.cpp: Intergraph raster */
int rioInitIntergraph(RCB* rcb);
int rioReadIntergraphHeader(RCB* rcb);
int rioWriteIntergraphHeader(RCB* rcb);
int rioReadIntergraphRow(RCB* rcb);
int rioCloseIntergraph(RCB* rcb);

/* fmt_c4.cpp: tiled G4 files C4 (32) and B4 (33) */
int rioInitC4(RCB* rcb);
int rioReadC4Header(RCB* rcb);
int rioWriteC4Header(RCB* rcb);
int rioReadC4Row(RCB* rcb);
int rioWriteC4Row(RCB* rcb);
int rioFinishC4(RCB* rcb);
int rioCloseC4(RCB* rcb);

/* fmt_mmr.cpp: MMR record files */
int rioInitMmr(RCB* rcb);
int rioReadMmrHeader(RCB* rcb);
int rioWriteMmrHeader(RCB* rcb);
int rioFinishMmr(RCB* rcb);

/* fmt_tagged.cpp: the tagged tiled G4 container, input only */
int rioInitTagged(RCB* rcb);
int rioReadTaggedHeader(RCB* rcb);
int rioReadTaggedRow(RCB* rcb);
int rioCloseTagged(RCB* rcb);

#endif
