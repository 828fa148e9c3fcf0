/*
 * rio.h - the raster file library: byte stream, raster control block and format drivers.
 *
 * A caller opens a standard FILE* itself, wraps it in a Stream (rioOpenStream), opens a raster
 * control block (RCB) on the Stream for reading (rioOpenRead) or writing (rioOpenWrite), moves
 * the picture one row at a time, then closes the RCB (rioClose), the Stream (rioCloseStream)
 * and finally its FILE*.  The library never closes the caller's file.
 *
 * Rows cross as run lists: 32-bit pairs [start, end) of black columns in ascending order,
 * ended by the pair (-1, -1).  Every row buffer of an RCB is preceded by a sentinel pair (0, 0)
 * and has room for one run per two columns, so a well-formed row always fits.
 *
 * Every operation returns a rioStatus: 0, RIO_EOP (-1, the normal end of a picture), a
 * negative error or warning, or a positive runtime error number.  The first failure an RCB
 * meets stays in it as its sticky status, the first warning as its sticky warning.
 *
 * Memory comes from the work heap rastHeap, which must exist while the library is used;
 * header info blocks come from the C heap (memAlloc) and belong to whoever took them.
 *
 * Single-threaded.  Streams address files up to 2 GB (32-bit offsets).
 */
#ifndef ZELRAST_RIO_H
#define ZELRAST_RIO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

/* Format codes; the driver table is indexed by them. */
enum rioFormat {
    RIO_FMT_DETECT = 0,         /* detect the input format from its first five bytes */
    RIO_FMT_RUNS = 1,           /* run records without header */
    RIO_FMT_NONE = 2,           /* no format: every operation is refused */
    RIO_FMT_RNL = 3,            /* ZEL Runlength (RNL) */
    RIO_FMT_G3 = 4,             /* ZEL CCITT G3 (G3) */
    RIO_FMT_G4 = 5,             /* ZEL CCITT G4 (G4) */
    RIO_FMT_CALS = 6,           /* CALS CCITT G4 (CG4), CALS Type I */
    RIO_FMT_RLC = 7,            /* Image Systems Runlength (RLC) */
    RIO_FMT_RTL = 8,            /* HP RasterTransferLanguage (RTL), output only */
    RIO_FMT_PS = 9,             /* Postscript (PS), output only */
    RIO_FMT_TIFF = 10,          /* Aldus TIFF 5.0 (TIF), G4 in one strip */
    RIO_FMT_JDL = 11,           /* JDL Express Plotter (JDL), output only */
    RIO_FMT_CCRF = 12,          /* CalComp CCRF (CRF), output only */
    RIO_FMT_DI = 13,            /* DI G4 file */
    RIO_FMT_PCL = 14,           /* HP PageControlLanguage (PCL), output only */
    RIO_FMT_TIFF_STRIPS = 15,   /* Optigraphics (OPT), TIFF G4 in strips */
    RIO_FMT_VBF = 16,           /* Versatec Block Format (VBF), output only */
    RIO_FMT_AIMS = 17,          /* HP AIMS (AIM), TIFF G4 */
    RIO_FMT_OCE = 18,           /* OCE Raster Plotter Format */
    RIO_FMT_NOVAJET = 19,       /* NovaJET RTL subset (NVJ), output only */
    RIO_FMT_PCX = 20,           /* PC Paintbrush PCX */
    RIO_FMT_RGRLE = 21,         /* Raster Graphics RLE, output only */
    RIO_FMT_TIFF_RAW = 22,      /* Uncompressed tiff (TIF) */
    RIO_FMT_TIFF_G3 = 23,       /* G3 tiff (TIF) */
    RIO_FMT_GRAPHTEC = 24,      /* Graphtec RLC (RLC) */
    RIO_FMT_FILENET = 25,       /* FileNET IMG, simple header */
    RIO_FMT_FILENET_TILED = 26, /* Filenet (IMG), tiled G4 */
    RIO_FMT_TIFF_TILED = 27,    /* Tiled Tiff Version 6.0 (TI6) */
    RIO_FMT_JDL4000E = 28,      /* JDL NEW JDL4000E (JD4), output only */
    RIO_FMT_HPGL2 = 29,         /* HP GraphicsLanguage (HPG), output only */
    RIO_FMT_RAWBITMAP = 30,     /* fixed-size raw bitmap, input only */
    RIO_FMT_INTERGRAPH = 31,    /* Intergraph raster, data type 24 */
    RIO_FMT_C4 = 32,            /* tiled G4 (.C4) */
    RIO_FMT_B4 = 33,            /* B4 file, tiled G4 */
    RIO_FMT_MMR = 34,           /* MMR record file */
    RIO_FMT_TAGGED = 35,        /* tagged tiled container, input only */
    RIO_FMT_COUNT = 36
};

/* Status codes; rioErrorText gives their texts. */
enum rioStatus {
    RIO_OK = 0,
    RIO_EOP = -1,
    RIO_ERR_FORMAT = -2,
    RIO_ERR_MEMORY = -3,
    RIO_ERR_PARAM = -4,
    RIO_ERR_MODE = -5,
    RIO_ERR_STREAM = -7,
    RIO_ERR_IO = -8,
    RIO_ERR_RCB = -9,
    RIO_ERR_EOF = -10,
    RIO_ERR_HEADER = -11,
    RIO_ERR_DATA = -12,
    RIO_ERR_EXTENSION = -13,
    RIO_ERR_COLUMNS = -14,
    RIO_ERR_ROWS = -15,
    RIO_ERR_NOT_IMPLEMENTED = -16,
    RIO_WARN_TAG_IGNORED = -17,
    RIO_ERR_INTERNAL = -18
};

/* Size of a Stream's buffer before any split into sub-streams. */
constexpr int32_t RIO_STREAM_BUFFER = 16384;

/* Output function of a Stream: the signature of fwrite with an untyped handle; returns the
 * number of items written. */
typedef size_t (*rioWriteFunc)(const void* bytes, size_t size, size_t count, void* handle);

/* One sub-stream of a split Stream; while current, its values live in the Stream. */
struct StreamPart {
    int32_t position;
    uint8_t* buffer;
    uint8_t* cursor;
    uint8_t* end;
};

/* Buffered byte stream over a caller's FILE*.  Input: the buffer holds the file bytes
 * [position - (end - buffer), position).  Output: the buffer holds the bytes that go to
 * [position, position + (cursor - buffer)). */
struct Stream {
    uint8_t* buffer;
    uint8_t* cursor;
    uint8_t* end;
    FILE* file;
    int32_t mode;         /* 0 input, 1 output */
    int32_t reverseAll;   /* 1: reversal applies to every buffered input byte */
    int32_t reverseCount; /* bytes still to reverse while reverseAll is 0 */
    int32_t ok;           /* cleared by a short flush; the result of rioCloseStream */
    int32_t prepared;     /* seeking allowed */
    int32_t temporary;    /* a temporary file stands in for the caller's file */
    int32_t position;
    FILE* tempFile;
    char tempName[64]; /* name of the temporary file while one exists */
    rioWriteFunc writer;
    void* writerHandle;
    int32_t written; /* something was flushed through the writer */
    int32_t currentPart;
    int32_t partCount;
    int32_t bufferLength;
    StreamPart* parts;
    int32_t fileOffset; /* input: offset of the underlying file after the last fill */
    uint8_t* storage;   /* the allocation that holds the buffer (or all sub-stream buffers) */
};

struct CcittState;
struct RCB;

typedef int (*rioPageFunc)(int page);
typedef int (*rioAppendFunc)(int page, char** name);

/* Slots of RCB::driverState; each driver that keeps its state in the RCB owns one (a driver
 * whose two sides hold different state owns one per side). */
enum rioDriverSlot {
    RIO_SLOT_TIFF_READ = 0,
    RIO_SLOT_TIFF_WRITE = 1,
    RIO_SLOT_FILENET_READ = 2,
    RIO_SLOT_JDL = 3,
    RIO_SLOT_PCL = 4,
    RIO_SLOT_VBF = 5,
    RIO_SLOT_PCX = 6,
    RIO_SLOT_RGRLE = 7,
    RIO_SLOT_JDL4000E = 8,
    RIO_SLOT_RLC = 9,
    RIO_SLOT_SPARE = 10,
    RIO_SLOT_HPGL2 = 11,
    RIO_SLOT_FILENET_WRITE = 12,
    RIO_SLOT_C4_READ = 13, /* C4 and B4 */
    RIO_SLOT_C4_WRITE = 14,
    RIO_SLOT_TAGGED = 15,
    RIO_SLOT_RAWBITMAP = 16,
    RIO_SLOT_INTERGRAPH = 17, /* the reader; the writer keeps no state of its own */
    RIO_SLOT_COUNT = 18
};

/* Capacities of the CALS texts, without their NUL. */
enum {
    RIO_CALS_SRCDOCID = 118,
    RIO_CALS_DSTDOCID = 118,
    RIO_CALS_TXTFILID = 118,
    RIO_CALS_FIGID = 121,
    RIO_CALS_SRCGPH = 120,
    RIO_CALS_DOCCLS = 120,
    RIO_CALS_NOTES = 121
};

/* Raster control block: one open raster, reading, writing or both (converting). */
struct RCB {
    int32_t status;  /* sticky: the first failure */
    int32_t warning; /* sticky: the first warning */
    int32_t writing;
    int32_t reading;
    int32_t inputFormat;
    int32_t outputFormat;
    Stream* input;
    Stream* output;
    int32_t columns; /* default INT32_MAX */
    int32_t rows;    /* default INT32_MAX */
    int32_t rowsRead;
    int32_t rowsWritten;
    int32_t rowBufferCount;
    int64_t rowBufferSize; /* bytes of each row buffer, sentinel included */
    int32_t* current;      /* the row being read or filled */
    int32_t* previous;     /* the row before (two-buffer formats) */
    int32_t headerWritten;
    uint8_t* lookAhead;
    int64_t lookAheadLength;
    CcittState* readCodec;
    CcittState* writeCodec;
    void* driverBuffer;
    void* driverState[RIO_SLOT_COUNT];
    char softwareTag[4]; /* default "ZEL " */
    double xResolution;
    double yResolution;
    int32_t headerByte; /* default 126 */
    int32_t xe;
    int32_t ye;
    int32_t calsPelPath;
    int32_t calsLineProgression;
    double xPosition;
    double yPosition;
    uint8_t* headerInfo;
    int64_t headerInfoSize;
    int32_t ownsHeaderInfo; /* the block was made by this RCB's own reading side (converter) */
    char srcdocid[RIO_CALS_SRCDOCID + 1];
    char dstdocid[RIO_CALS_DSTDOCID + 1];
    char txtfilid[RIO_CALS_TXTFILID + 1];
    char figid[RIO_CALS_FIGID + 1];
    char srcgph[RIO_CALS_SRCGPH + 1];
    char doccls[RIO_CALS_DOCCLS + 1];
    char notes[RIO_CALS_NOTES + 1];
    rioPageFunc pageFunc;
    rioAppendFunc appendFunc;
};

/* ---- byte stream ---- */

Stream* rioOpenStream(FILE* file, const char* mode);
int rioCloseStream(Stream* stream);
int rioStreamRead(void* destination, int n, Stream* stream);
int rioStreamWrite(const void* source, int n, Stream* stream);
int rioStreamFill(Stream* stream);
int rioStreamFlush(Stream* stream);
int rioStreamPrepareSeek(Stream* stream);
int rioStreamSeek(Stream* stream, int32_t offset);
int32_t rioStreamTell(Stream* stream);
int rioStreamSetSubstreams(Stream* stream, int count, int minimum);
int rioStreamSetSubstreamOffset(Stream* stream, int index, int32_t offset);
int rioStreamSelectSubstream(Stream* stream, int index);
void rioStreamReverseBits(Stream* stream);
void rioStreamLimitReversal(Stream* stream, int n);
void rioStreamReverseAll(Stream* stream);
int rioStreamSetWriter(Stream* stream, rioWriteFunc writer, void* handle);
int rioStreamCopy(Stream* source, Stream* destination, int n);
int rioStreamDrain(Stream* stream);

/* Results of rioStreamPrepareSeek and rioStreamSeek. */
enum {
    RIO_SEEK_OK = 0,
    RIO_SEEK_TERMINAL = 1,
    RIO_SEEK_CONSUMED = 2,
    RIO_SEEK_NO_TEMP = 3,
    RIO_SEEK_COPY_FAILED = 4,
    RIO_SEEK_UNPREPARED = 5,
    RIO_SEEK_FAILED = 6,
    RIO_SEEK_FLUSH_FAILED = 7
};

/* ---- open, rows, close ---- */

RCB* rioOpenRead(Stream* input, int format, int* status, rioPageFunc pageFunc);
RCB* rioOpenWrite(Stream* output, int columns, int rows, int format, int* status,
                  rioAppendFunc appendFunc);
RCB* rioOpenConvert(Stream* input, int inputFormat, Stream* output, int outputFormat, int* status);
int rioClose(RCB* rcb);
int32_t* rioReadRasterSline(RCB* rcb);
int rioWriteRasterSline(RCB* rcb);
int rioSwapRasterSlines(RCB* rcb);
int32_t* rioGetRasterSline(RCB* rcb);

/* ---- multi-page TIFF files ---- */

/* Writes to output the TIFF `existing` with its page `page` (from 1) replaced by the first
 * page of the TIFF `pageFile`: every other page keeps its tags and coded data, in the
 * existing file's byte order.  0, or a status with output holding nothing usable: -4 no such
 * page, -11 a page that cannot be moved or a damaged file, -7 or -8 a file that cannot be
 * read or written.  The inputs are only read. */
int rioTiffReplacePage(FILE* existing, int page, FILE* pageFile, FILE* output);
/* The number of pages of a TIFF file; 0 when it is not one or its page chain is damaged. */
int rioTiffPageCount(FILE* file);

/* ---- properties ---- */

int rioGetError(RCB* rcb);
void rioClearError(RCB* rcb);
int rioGetWarning(RCB* rcb);
int rioGetInputFormat(RCB* rcb);
int rioGetColumns(RCB* rcb);
int rioSetColumns(RCB* rcb, int columns);
int rioGetRows(RCB* rcb);
int rioSetRows(RCB* rcb, int rows);
double rioGetXResolution(RCB* rcb);
int rioSetXResolution(RCB* rcb, double dpi);
double rioGetYResolution(RCB* rcb);
int rioSetYResolution(RCB* rcb, double dpi);
char* rioGetHeaderInfo(RCB* rcb);
int rioSetHeaderInfo(RCB* rcb, char* info);
int64_t rioGetHeaderInfoSize(RCB* rcb);
int rioSetHeaderInfoSize(RCB* rcb, int64_t size);
int rioCopyHeaderInfo(RCB* rcb, int64_t size, const void* bytes);
const char* rioGetSoftwareTag(RCB* rcb);
int rioSetSoftwareTag(RCB* rcb, const char* tag);
int rioGetHeaderByte(RCB* rcb);
int rioSetHeaderByte(RCB* rcb, int value);
int rioGetXe(RCB* rcb);
int rioSetXe(RCB* rcb, int value);
int rioGetYe(RCB* rcb);
int rioSetYe(RCB* rcb, int value);
int rioGetCalsPelPath(RCB* rcb);
int rioSetCalsPelPath(RCB* rcb, int value);
int rioGetCalsLineProgression(RCB* rcb);
int rioSetCalsLineProgression(RCB* rcb, int value);
const char* rioGetSrcdocid(RCB* rcb);
const char* rioGetDstdocid(RCB* rcb);
const char* rioGetTxtfilid(RCB* rcb);
const char* rioGetFigid(RCB* rcb);
const char* rioGetSrcgph(RCB* rcb);
const char* rioGetDoccls(RCB* rcb);
const char* rioGetNotes(RCB* rcb);
int rioSetSrcdocid(RCB* rcb, const char* text);
int rioSetDstdocid(RCB* rcb, const char* text);
int rioSetTxtfilid(RCB* rcb, const char* text);
int rioSetFigid(RCB* rcb, const char* text);
int rioSetSrcgph(RCB* rcb, const char* text);
int rioSetDoccls(RCB* rcb, const char* text);
int rioSetNotes(RCB* rcb, const char* text);
/* Coded output least-significant bit first; RIO_ERR_MODE without a write codec state or for
 * a writer whose file cannot record the bit order (only the own G3 and G4 formats record it).
 * Defined beside the codec, which owns CcittState. */
int rioSetLsbFirst(RCB* rcb);

/* ---- texts ---- */

const char* rioErrorText(int status);
void rioPerror(const char* prefix, int status);

/* ---- for drivers ---- */

RCB* rioAllocRCB(void);
void rioFreeRCB(RCB* rcb);
int rioDetectFormat(RCB* rcb, int* status);
int rioAllocRowBuffer(RCB* rcb);
int rioAllocRowBuffers(RCB* rcb);
void rioFreeRowBuffers(RCB* rcb);
void rioClipRuns(int32_t* runs, int32_t columns);
int32_t* rioJoinRuns(int32_t* lastEnd, const int32_t* source, int32_t offset);

#endif
