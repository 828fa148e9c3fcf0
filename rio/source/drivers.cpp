/*
 * drivers.cpp - the driver table: one RasterDriver record per format code.
 *
 *   rioDrivers, rioOpNotImplemented, rioOpRecordNotImplemented, rioOpNothing
 *
 * Entry i serves format code i.  A format whose driver is not part of the library (yet)
 * answers every operation with RIO_ERR_NOT_IMPLEMENTED, so opening it fails at init with that
 * status and nothing in the table is ever null; the static_asserts below hold both rules.
 */
#include "rio_internal.h"

int rioOpNotImplemented(RCB*) { return RIO_ERR_NOT_IMPLEMENTED; }

int rioOpRecordNotImplemented(RCB* rcb) { return rioRecord(rcb, RIO_ERR_NOT_IMPLEMENTED); }

int rioOpNothing(RCB*) { return RIO_OK; }

/* ---- operations of the drivers, one file each ---- */

/* fmt_runs.cpp: run records without header */
int rioInitRuns(RCB* rcb);
int rioReadRunsHeader(RCB* rcb);
int rioReadRunsRow(RCB* rcb);
int rioWriteRunsRow(RCB* rcb);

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

/* ccitt.cpp: the CCITT codec's row operations, shared by the formats coded with it */
int rioReadG3Row(RCB* rcb);
int rioWriteG3Row(RCB* rcb);
int rioReadG4Row(RCB* rcb);
int rioWriteG4Row(RCB* rcb);
int rioCheckRowCount(RCB* rcb);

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

/* fmt_tiff*.cpp: TIFF, all six codes */
int rioInitTiff(RCB* rcb);
int rioReadTiffHeader(RCB* rcb);
int rioWriteTiffHeader(RCB* rcb);
int rioAllocTiffRowBuffers(RCB* rcb);
int rioReadTiffRow(RCB* rcb);
int rioWriteTiffRow(RCB* rcb);
int rioFinishTiff(RCB* rcb);
int rioCloseTiff(RCB* rcb);

namespace {

/* A format without a driver in the library: every operation refuses. */
constexpr RasterDriver refused(int32_t format, const char* name) {
    return {format,
            name,
            rioOpNotImplemented,
            rioOpNotImplemented,
            rioOpNotImplemented,
            rioOpNotImplemented,
            rioOpNotImplemented,
            rioOpNotImplemented,
            rioOpNotImplemented,
            rioOpNotImplemented,
            rioOpNotImplemented,
            rioOpNotImplemented,
            rioOpNotImplemented};
}

constexpr RasterDriver runsDriver = {
    RIO_FMT_RUNS,        "run records",    rioInitRuns,         rioReadRunsHeader,
    rioOpNothing,        rioAllocRowBuffer, rioReadRunsRow,     rioWriteRunsRow,
    rioOpNotImplemented, rioOpNotImplemented, rioOpNothing,     rioOpNothing,
    rioOpNothing};

/* 7 and 18 share every operation; 24 differs only in its header writer. */
constexpr RasterDriver rlcDriver(int32_t format, const char* name, RioDriverOp writeHeader) {
    return {format,         name,         rioInitRlc,          rioReadRlcHeader,
            writeHeader,    rioAllocRowBuffer, rioReadRlcRow,  rioWriteRlcRow,
            rioOpNotImplemented, rioOpNotImplemented, rioOpNothing, rioFinishRlc,
            rioCloseRlc};
}

constexpr RasterDriver pcxDriver = {
    RIO_FMT_PCX,         "PCX",               rioInitPcx,       rioReadPcxHeader,
    rioWritePcxHeader,   rioAllocPcxRowBuffer, rioReadPcxRow,   rioWritePcxRow,
    rioOpNotImplemented, rioOpNotImplemented, rioOpRecordNotImplemented, rioOpNothing,
    rioClosePcx};

/* The own format: one header reader, per-format row coding. */
constexpr RasterDriver ownDriver(int32_t format, const char* name, RioDriverOp writeHeader,
                                 RioDriverOp rowBuffers, RioDriverOp readRow,
                                 RioDriverOp writeRow, RioDriverOp finish, RioDriverOp close) {
    return {format,   name,     rioInitOwn,          rioReadOwnHeader,    writeHeader,
            rowBuffers, readRow, writeRow,           rioOpNotImplemented, rioOpNotImplemented,
            rioOpNothing, finish, close};
}

constexpr RasterDriver calsDriver = {
    RIO_FMT_CALS,        "CALS",              rioInitCals,   rioReadCalsHeader,
    rioWriteCalsHeader,  rioAllocRowBuffers,  rioReadG4Row,  rioWriteG4Row,
    rioOpNotImplemented, rioOpNotImplemented, rioOpNothing,  rioFinishCals,
    rioCheckRowCount};

/* The six TIFF codes share one driver: a file's own tags decide what it holds on reading,
 * the code decides compression and layout on writing. */
constexpr RasterDriver tiffDriver(int32_t format, const char* name) {
    return {format,         name,          rioInitTiff,        rioReadTiffHeader,
            rioWriteTiffHeader, rioAllocTiffRowBuffers, rioReadTiffRow, rioWriteTiffRow,
            rioOpNotImplemented, rioOpNotImplemented, rioOpNothing, rioFinishTiff,
            rioCloseTiff};
}

} // namespace

constexpr RasterDriver rioDrivers[RIO_FMT_COUNT] = {
    refused(RIO_FMT_DETECT, "detect"),
    runsDriver,
    refused(RIO_FMT_NONE, "none"),
    ownDriver(RIO_FMT_RNL, "ZEL Runlength", rioWriteOwnHeader, rioAllocRowBuffer,
              rioReadOwnRunsRow, rioWriteOwnRunsRow, rioFinishOwnRuns, rioCheckRowCount),
    ownDriver(RIO_FMT_G3, "ZEL CCITT G3", rioWriteOwnG3Header, rioAllocRowBuffers, rioReadG3Row,
              rioWriteG3Row, rioFinishOwnG3, rioCheckRowCount),
    ownDriver(RIO_FMT_G4, "ZEL CCITT G4", rioWriteOwnHeader, rioAllocRowBuffers, rioReadG4Row,
              rioWriteG4Row, rioFinishOwnG4, rioCheckRowCount),
    calsDriver,
    rlcDriver(RIO_FMT_RLC, "RLC", rioWriteRlcHeader),
    refused(RIO_FMT_RTL, "RTL"),
    refused(RIO_FMT_PS, "PostScript"),
    tiffDriver(RIO_FMT_TIFF, "TIFF"),
    refused(RIO_FMT_JDL, "JDL"),
    refused(RIO_FMT_CCRF, "CCRF"),
    refused(RIO_FMT_DI, "DI G4"),
    refused(RIO_FMT_PCL, "PCL"),
    tiffDriver(RIO_FMT_TIFF_STRIPS, "TIFF strips"),
    refused(RIO_FMT_VBF, "VBF"),
    tiffDriver(RIO_FMT_AIMS, "AIMS"),
    rlcDriver(RIO_FMT_OCE, "OCE", rioWriteRlcHeader),
    refused(RIO_FMT_NOVAJET, "NovaJET"),
    pcxDriver,
    refused(RIO_FMT_RGRLE, "Raster Graphics RLE"),
    tiffDriver(RIO_FMT_TIFF_RAW, "TIFF uncompressed"),
    tiffDriver(RIO_FMT_TIFF_G3, "TIFF G3"),
    rlcDriver(RIO_FMT_GRAPHTEC, "Graphtec", rioWriteGraphtecHeader),
    refused(RIO_FMT_FILENET, "FileNET"),
    refused(RIO_FMT_FILENET_TILED, "FileNET tiled"),
    tiffDriver(RIO_FMT_TIFF_TILED, "TIFF tiled"),
    refused(RIO_FMT_JDL4000E, "JDL4000E"),
    refused(RIO_FMT_HPGL2, "HP-GL/2"),
    refused(RIO_FMT_RAWBITMAP, "raw bitmap"),
    refused(RIO_FMT_INTERGRAPH, "Intergraph"),
    refused(RIO_FMT_C4, "C4"),
    refused(RIO_FMT_B4, "B4"),
    refused(RIO_FMT_MMR, "MMR"),
    refused(RIO_FMT_TAGGED, "tagged container"),
};

namespace {

constexpr bool codesInOrder() {
    for (int i = 0; i < RIO_FMT_COUNT; ++i)
        if (rioDrivers[i].format != i || !rioDrivers[i].name) return false;
    return true;
}

#ifndef ZELRAST_SANITIZED
/* The sanitizers make function addresses non-constant, so this half is checked by the
 * optimised build. */
constexpr bool noNullOperation() {
    for (const RasterDriver& d : rioDrivers) {
        const RioDriverOp ops[] = {d.init,      d.readHeader, d.writeHeader, d.rowBuffers,
                                   d.readRow,   d.writeRow,   d.reserved6,   d.reserved7,
                                   d.reserved8, d.finish,     d.close};
        for (RioDriverOp op : ops)
            if (!op) return false;
    }
    return true;
}
static_assert(noNullOperation(), "every operation of every entry is set");
#endif

} // namespace

static_assert(sizeof(rioDrivers) / sizeof(rioDrivers[0]) == RIO_FMT_COUNT);
static_assert(codesInOrder(), "entry i has code i");
