/*
 * drivers.cpp - the driver table: one RasterDriver record per format code.
 *
 *   rioDrivers, rioOpNotImplemented, rioOpRecordNotImplemented, rioOpNothing
 *
 * Entry i serves format code i.  A format whose driver is not part of the library (yet)
 * answers every operation with RIO_ERR_NOT_IMPLEMENTED, so opening it fails at init with that
 * status and nothing in the table is ever null; the static_asserts below hold both rules.
 */
#include "ccitt.h"
#include "drivers.h"

// Returns the status and leaves the RCB untouched, which is why the parameter has no name. It
// fills the slots of refused() and the two reading slots of writeOnly(); the slots that should
// also pass the failure through rioRecord take rioOpRecordNotImplemented instead.
int rioOpNotImplemented(RCB*) {
    return RIO_ERR_NOT_IMPLEMENTED;
}

// Takes the same status through rioRecord with the caller's RCB and hands back what rioRecord
// returns. It stands in the writing slots of readOnly() and in the reserved8 slot of PCX,
// Intergraph, writeOnly() and readOnly().
int rioOpRecordNotImplemented(RCB* rcb) {
    return rioRecord(rcb, RIO_ERR_NOT_IMPLEMENTED);
}

// For a step that a format goes through but has no work for, such as the header of run records or
// the close of PostScript. It has to report success: with a refusal in the slot, a caller that
// checks the status would stop at a step that is merely empty.
int rioOpNothing(RCB*) {
    return RIO_OK;
}

namespace {

/* A format without a driver in the library: every operation refuses. */
constexpr RasterDriver refused(int32_t format, const char* name) {
    // Even close refuses here, which fits only because init refuses first and leaves nothing to
    // release. The members not named, here and in the other records, take the defaults that
    // RasterDriver gives them. Designators have to follow the order in which the members are
    // declared, so a new one goes in at its place in that order.
    return {.format = format,
            .name = name,
            .init = rioOpNotImplemented,
            .readHeader = rioOpNotImplemented,
            .writeHeader = rioOpNotImplemented,
            .rowBuffers = rioOpNotImplemented,
            .readRow = rioOpNotImplemented,
            .writeRow = rioOpNotImplemented,
            .reserved8 = rioOpNotImplemented,
            .finish = rioOpNotImplemented,
            .close = rioOpNotImplemented};
}

// Nothing is written before or after the rows: header, finish and close are all rioOpNothing, so a
// written file consists of what rioWriteRunsRow puts out. Reading still has a real header step, so
// the two directions are not symmetrical.
constexpr RasterDriver runsDriver = {.format = RIO_FMT_RUNS,
                                     .name = "run records",
                                     .init = rioInitRuns,
                                     .readHeader = rioReadRunsHeader,
                                     .writeHeader = rioOpNothing,
                                     .rowBuffers = rioAllocRowBuffer,
                                     .readRow = rioReadRunsRow,
                                     .writeRow = rioWriteRunsRow,
                                     .finish = rioOpNothing,
                                     .close = rioOpNothing};

/* The own format: one header reader, per-format row coding. */
constexpr RasterDriver ownRunsDriver = {.format = RIO_FMT_RNL,
                                        .name = "ZEL Runlength",
                                        .init = rioInitOwn,
                                        .readHeader = rioReadOwnHeader,
                                        .writeHeader = rioWriteOwnHeader,
                                        .rowBuffers = rioAllocRowBuffer,
                                        .readRow = rioReadOwnRunsRow,
                                        .writeRow = rioWriteOwnRunsRow,
                                        .finish = rioFinishOwnRuns,
                                        .close = rioCheckRowCount};

// Shares init and the header reader with the other two own formats, but has a header writer of its
// own; codes 3 and 5 use rioWriteOwnHeader. A change to rioInitOwn or rioReadOwnHeader therefore
// touches all three formats, one to rioWriteOwnG3Header only this one.
constexpr RasterDriver ownG3Driver = {.format = RIO_FMT_G3,
                                      .name = "ZEL CCITT G3",
                                      .init = rioInitOwn,
                                      .readHeader = rioReadOwnHeader,
                                      .writeHeader = rioWriteOwnG3Header,
                                      .rowBuffers = rioAllocRowBuffers,
                                      .readRow = rioReadG3Row,
                                      .writeRow = rioWriteG3Row,
                                      .finish = rioFinishOwnG3,
                                      .close = rioCheckRowCount,
                                      .recordsBitOrder = 1};

// The header side is that of the run-record format and the row side is that of CALS: rioReadG4Row
// and rioWriteG4Row serve both G4 formats. G4 codes each row against the one above it, so the
// driver takes rioAllocRowBuffers and not the rioAllocRowBuffer of the run records.
constexpr RasterDriver ownG4Driver = {.format = RIO_FMT_G4,
                                      .name = "ZEL CCITT G4",
                                      .init = rioInitOwn,
                                      .readHeader = rioReadOwnHeader,
                                      .writeHeader = rioWriteOwnHeader,
                                      .rowBuffers = rioAllocRowBuffers,
                                      .readRow = rioReadG4Row,
                                      .writeRow = rioWriteG4Row,
                                      .finish = rioFinishOwnG4,
                                      .close = rioCheckRowCount,
                                      .recordsBitOrder = 1};

// Same row operations, row buffers and close as the own G4 format; the header, init and finish
// differ. recordsBitOrder is not set here, while the own G4 record sets it to 1, so the shared row
// code serves formats on both sides of that flag.
constexpr RasterDriver calsDriver = {.format = RIO_FMT_CALS,
                                     .name = "CALS",
                                     .init = rioInitCals,
                                     .readHeader = rioReadCalsHeader,
                                     .writeHeader = rioWriteCalsHeader,
                                     .rowBuffers = rioAllocRowBuffers,
                                     .readRow = rioReadG4Row,
                                     .writeRow = rioWriteG4Row,
                                     .finish = rioFinishCals,
                                     .close = rioCheckRowCount};

/* 7 and 18 share every operation; 24 differs only in its header writer. */
constexpr RasterDriver rlcDriver(int32_t format, const char* name, RioDriverOp writeHeader) {
    // The header writer is the one operation passed in: codes 7 and 18 pass rioWriteRlcHeader,
    // code 24 passes rioWriteGraphtecHeader. Reading has no such split, so rioReadRlcHeader has to
    // cope with the files of all three codes.
    return {.format = format,
            .name = name,
            .init = rioInitRlc,
            .readHeader = rioReadRlcHeader,
            .writeHeader = writeHeader,
            .rowBuffers = rioAllocRowBuffer,
            .readRow = rioReadRlcRow,
            .writeRow = rioWriteRlcRow,
            .finish = rioFinishRlc,
            .close = rioCloseRlc};
}

// finish does nothing, so whatever a written file needs after its last row has to come from
// rioWritePcxRow or rioClosePcx. The row buffer also comes from a PCX function and not from the
// shared allocator.
constexpr RasterDriver pcxDriver = {.format = RIO_FMT_PCX,
                                    .name = "PCX",
                                    .init = rioInitPcx,
                                    .readHeader = rioReadPcxHeader,
                                    .writeHeader = rioWritePcxHeader,
                                    .rowBuffers = rioAllocPcxRowBuffer,
                                    .readRow = rioReadPcxRow,
                                    .writeRow = rioWritePcxRow,
                                    .reserved8 = rioOpRecordNotImplemented,
                                    .finish = rioOpNothing,
                                    .close = rioClosePcx};

/* The six TIFF codes share one driver: a file's own tags decide what it holds on reading,
 * the code decides compression and layout on writing. */
constexpr RasterDriver tiffDriver(int32_t format, const char* name) {
    // Only the code and the name vary between the six records, so the operations cannot learn the
    // code from which function was called. A change to one of them reaches every TIFF entry of the
    // table, AIMS included.
    return {.format = format,
            .name = name,
            .init = rioInitTiff,
            .readHeader = rioReadTiffHeader,
            .writeHeader = rioWriteTiffHeader,
            .rowBuffers = rioAllocTiffRowBuffers,
            .readRow = rioReadTiffRow,
            .writeRow = rioWriteTiffRow,
            .finish = rioFinishTiff,
            .close = rioCloseTiff};
}

/* The operations of a write-only plot or print format; every reading operation refuses. */
struct WriteOps {
    // Used with designated initialisers, so an operation left out becomes a null pointer without
    // an error at that place; noNullOperation then stops the build. A format with nothing to do at
    // a step names rioOpNothing, as PostScript does for close.
    RioDriverOp init, writeHeader, writeRow, finish, close;
};

// Unlike refused(), this keeps a real init, so a reader that gets past init is turned away by
// readHeader at the latest. The row buffer is fixed to rioAllocRowBuffer for all these formats;
// one that needs another allocator needs a new member in WriteOps.
constexpr RasterDriver writeOnly(int32_t format, const char* name, WriteOps ops) {
    return {.format = format,
            .name = name,
            .init = ops.init,
            .readHeader = rioOpNotImplemented,
            .writeHeader = ops.writeHeader,
            .rowBuffers = rioAllocRowBuffer,
            .readRow = rioOpNotImplemented,
            .writeRow = ops.writeRow,
            .reserved8 = rioOpRecordNotImplemented,
            .finish = ops.finish,
            .close = ops.close};
}

/* DI, MMR and Intergraph pages: one G4 picture after a header that announces its rows. */
constexpr RasterDriver diDriver = {.format = RIO_FMT_DI,
                                   .name = "DI G4",
                                   .init = rioInitDi,
                                   .readHeader = rioReadDiHeader,
                                   .writeHeader = rioWriteDiHeader,
                                   .rowBuffers = rioAllocRowBuffers,
                                   .readRow = rioReadG4PageRow,
                                   .writeRow = rioWriteG4PageRow,
                                   .finish = rioFinishDi,
                                   .close = rioCheckRowCount};

// Differs from DI in its init, header and finish functions and in recordsBitOrder; rows go through
// the same G4 page functions, so a change to those has to hold for both.
constexpr RasterDriver mmrDriver = {.format = RIO_FMT_MMR,
                                    .name = "MMR",
                                    .init = rioInitMmr,
                                    .readHeader = rioReadMmrHeader,
                                    .writeHeader = rioWriteMmrHeader,
                                    .rowBuffers = rioAllocRowBuffers,
                                    .readRow = rioReadG4PageRow,
                                    .writeRow = rioWriteG4PageRow,
                                    .finish = rioFinishMmr,
                                    .close = rioCheckRowCount,
                                    .recordsBitOrder = 1};

// Writes rows with the same function as DI and MMR but reads them with its own, so a change to the
// shared page reader does not reach this format, while one to the shared page writer does. It also
// closes through its own function where the other two only use rioCheckRowCount.
constexpr RasterDriver intergraphDriver = {.format = RIO_FMT_INTERGRAPH,
                                           .name = "Intergraph",
                                           .init = rioInitIntergraph,
                                           .readHeader = rioReadIntergraphHeader,
                                           .writeHeader = rioWriteIntergraphHeader,
                                           .rowBuffers = rioAllocRowBuffers,
                                           .readRow = rioReadIntergraphRow,
                                           .writeRow = rioWriteG4PageRow,
                                           .reserved8 = rioOpRecordNotImplemented,
                                           .finish = rioFinishG4Page,
                                           .close = rioCloseIntergraph};

/* 25 and 26 share every operation: a file's first byte tells its variant on reading, and the
 * writer always writes the tiled one. */
constexpr RasterDriver filenetDriver(int32_t format, const char* name) {
    // Both codes get identical operations and differ in format and name alone, so choosing 25 or
    // 26 when writing gives the caller no different function.
    return {.format = format,
            .name = name,
            .init = rioInitFilenet,
            .readHeader = rioReadFilenetHeader,
            .writeHeader = rioWriteFilenetHeader,
            .rowBuffers = rioAllocRowBuffers,
            .readRow = rioReadFilenetRow,
            .writeRow = rioWriteFilenetRow,
            .finish = rioFinishFilenet,
            .close = rioCloseFilenet};
}

/* C4 and B4 share one body; the format code picks the header and table rules. */
constexpr RasterDriver c4Driver(int32_t format, const char* name) {
    // As both codes run the same functions, any rule that differs between C4 and B4 has to be
    // decided inside them at run time; the table offers no place to split them.
    return {.format = format,
            .name = name,
            .init = rioInitC4,
            .readHeader = rioReadC4Header,
            .writeHeader = rioWriteC4Header,
            .rowBuffers = rioAllocRowBuffers,
            .readRow = rioReadC4Row,
            .writeRow = rioWriteC4Row,
            .finish = rioFinishC4,
            .close = rioCloseC4};
}

/* The operations of a read-only format; init refuses a writer, every writing operation too. */
struct ReadOps {
    // rowBuffers is a member here, though WriteOps has none, because the formats differ: the raw
    // bitmap takes rioAllocRowBuffer, the tagged container rioAllocRowBuffers. As in WriteOps, a
    // member left out is null and fails the build.
    RioDriverOp init, readHeader, rowBuffers, readRow, close;
};

// finish counts as a writing operation and refuses, so the end of a reading pass belongs in close,
// which stays real. The refusals are the recording kind, whereas writeOnly() answers readHeader
// and readRow with the plain one.
constexpr RasterDriver readOnly(int32_t format, const char* name, ReadOps ops) {
    return {.format = format,
            .name = name,
            .init = ops.init,
            .readHeader = ops.readHeader,
            .writeHeader = rioOpRecordNotImplemented,
            .rowBuffers = ops.rowBuffers,
            .readRow = ops.readRow,
            .writeRow = rioOpRecordNotImplemented,
            .reserved8 = rioOpRecordNotImplemented,
            .finish = rioOpRecordNotImplemented,
            .close = ops.close};
}

} // namespace

// The initialisers are positional, so the order of this list is what ties a code to its driver.
// Leaving out the entry for RIO_FMT_NONE, for instance, would move the run-length driver with code
// 3 to index 2 and shift everything after it. A new format needs its code, a RIO_FMT_COUNT that
// covers it and its entry at that index. RIO_FMT_DETECT refuses like RIO_FMT_NONE, so a file's
// real code must be known before its driver is looked up.
constexpr RasterDriver rioDrivers[RIO_FMT_COUNT] = {
    refused(RIO_FMT_DETECT, "detect"),
    runsDriver,
    refused(RIO_FMT_NONE, "none"),
    ownRunsDriver,
    ownG3Driver,
    ownG4Driver,
    calsDriver,
    rlcDriver(RIO_FMT_RLC, "RLC", rioWriteRlcHeader),
    writeOnly(RIO_FMT_RTL, "RTL",
              {.init = rioInitRtl,
               .writeHeader = rioWriteRtlHeader,
               .writeRow = rioWriteRtlRow,
               .finish = rioFinishRtl,
               .close = rioCloseRtl}),
    writeOnly(RIO_FMT_PS, "PostScript",
              {.init = rioInitPs,
               .writeHeader = rioWritePsHeader,
               .writeRow = rioWritePsRow,
               .finish = rioFinishPs,
               .close = rioOpNothing}),
    tiffDriver(RIO_FMT_TIFF, "TIFF"),
    writeOnly(RIO_FMT_JDL, "JDL",
              {.init = rioInitJdl,
               .writeHeader = rioWriteJdlHeader,
               .writeRow = rioWriteJdlRow,
               .finish = rioFinishJdl,
               .close = rioCloseJdl}),
    writeOnly(RIO_FMT_CCRF, "CCRF",
              {.init = rioInitCcrf,
               .writeHeader = rioWriteCcrfHeader,
               .writeRow = rioWriteCcrfRow,
               .finish = rioFinishCcrf,
               .close = rioCloseCcrf}),
    diDriver,
    writeOnly(RIO_FMT_PCL, "PCL",
              {.init = rioInitPcl,
               .writeHeader = rioWritePclHeader,
               .writeRow = rioWritePclRow,
               .finish = rioFinishPcl,
               .close = rioClosePcl}),
    tiffDriver(RIO_FMT_TIFF_STRIPS, "TIFF strips"),
    writeOnly(RIO_FMT_VBF, "VBF",
              {.init = rioInitVbf,
               .writeHeader = rioWriteVbfHeader,
               .writeRow = rioWriteVbfRow,
               .finish = rioFinishVbf,
               .close = rioCloseVbf}),
    tiffDriver(RIO_FMT_AIMS, "AIMS"),
    rlcDriver(RIO_FMT_OCE, "OCE", rioWriteRlcHeader),
    writeOnly(RIO_FMT_NOVAJET, "NovaJET",
              {.init = rioInitRtl,
               .writeHeader = rioWriteNovajetHeader,
               .writeRow = rioWriteRtlRow,
               .finish = rioFinishNovajet,
               .close = rioCloseRtl}),
    pcxDriver,
    writeOnly(RIO_FMT_RGRLE, "Raster Graphics RLE",
              {.init = rioInitRgRle,
               .writeHeader = rioWriteRgRleHeader,
               .writeRow = rioWriteRgRleRow,
               .finish = rioOpNothing,
               .close = rioCloseRgRle}),
    tiffDriver(RIO_FMT_TIFF_RAW, "TIFF uncompressed"),
    tiffDriver(RIO_FMT_TIFF_G3, "TIFF G3"),
    rlcDriver(RIO_FMT_GRAPHTEC, "Graphtec", rioWriteGraphtecHeader),
    filenetDriver(RIO_FMT_FILENET, "FileNET"),
    filenetDriver(RIO_FMT_FILENET_TILED, "FileNET tiled"),
    tiffDriver(RIO_FMT_TIFF_TILED, "TIFF tiled"),
    writeOnly(RIO_FMT_JDL4000E, "JDL4000E",
              {.init = rioInitJdl4000e,
               .writeHeader = rioWriteJdl4000eHeader,
               .writeRow = rioWriteJdl4000eRow,
               .finish = rioFinishJdl4000e,
               .close = rioCloseJdl4000e}),
    writeOnly(RIO_FMT_HPGL2, "HP-GL/2",
              {.init = rioInitHpgl2,
               .writeHeader = rioWriteHpgl2Header,
               .writeRow = rioWriteHpgl2Row,
               .finish = rioFinishHpgl2,
               .close = rioCloseHpgl2}),
    readOnly(RIO_FMT_RAWBITMAP, "raw bitmap",
             {.init = rioInitRawBitmap,
              .readHeader = rioReadRawBitmapHeader,
              .rowBuffers = rioAllocRowBuffer,
              .readRow = rioReadRawBitmapRow,
              .close = rioCloseRawBitmap}),
    intergraphDriver,
    c4Driver(RIO_FMT_C4, "C4"),
    c4Driver(RIO_FMT_B4, "B4"),
    mmrDriver,
    readOnly(RIO_FMT_TAGGED, "tagged container",
             {.init = rioInitTagged,
              .readHeader = rioReadTaggedHeader,
              .rowBuffers = rioAllocRowBuffers,
              .readRow = rioReadTaggedRow,
              .close = rioCloseTagged}),
};

namespace {

// Evaluated by the compiler, so a misplaced entry never reaches a running program. The name test
// matters for a list that is too short: the entries at its end are then filled from the defaults
// and have no initialiser of their own to give them a name.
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
        // This list is kept by hand: an operation added to RasterDriver is checked only once it is
        // added here too. No record in the table sets reserved6 or reserved7, and several leave
        // out reserved8, so the check passes only as long as RasterDriver itself gives these
        // members a default that is not null.
        const RioDriverOp ops[] = {d.init,      d.readHeader, d.writeHeader, d.rowBuffers,
                                   d.readRow,   d.writeRow,   d.reserved6,   d.reserved7,
                                   d.reserved8, d.finish,     d.close};
        for (RioDriverOp op : ops)
            if (!op) return false;
    }
    return true;
}
// Lets a caller go through any slot of any entry without testing the pointer first. The message
// does not say which entry failed; look for a WriteOps or ReadOps initialiser with a member left
// out, or a record that skips an operation without a default.
static_assert(noNullOperation(), "every operation of every entry is set");
#endif

} // namespace

// The declared bound alone fixes this size, whatever the number of initialisers, so the assertion
// guards the declaration. A missing entry shows up in codesInOrder.
static_assert(sizeof(rioDrivers) / sizeof(rioDrivers[0]) == RIO_FMT_COUNT);
// Stands outside the #ifndef because it compares only codes and name pointers, no function
// addresses, so the sanitizer builds check the order as well.
static_assert(codesInOrder(), "entry i has code i");
