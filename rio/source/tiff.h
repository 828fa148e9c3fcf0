/*
 * tiff.h - what the TIFF reader, writer and page replacement share.
 *
 * One driver serves the six TIFF format codes.  On reading, a file's own tags decide what it
 * holds; on writing, the code fixes compression and layout.  Each side of an RCB keeps its own
 * TiffState in a driver slot (RIO_SLOT_TIFF_READ, RIO_SLOT_TIFF_WRITE).
 *
 * Pixel rows: pixel x of a packed row is bit 7 - (x mod 8) of byte x / 8, 1 black.  Coded data
 * of a strip or tile is read through a RioWindow: a view of the input Stream's buffer that
 * never reaches past the strip's last byte, so a decoder cannot run into the next strip, and
 * that bit-reverses every byte of a FillOrder-2 strip exactly once as it comes into view.
 *
 * Offsets and counts from a file are untrusted: every one is checked against the file's size
 * before it is used or anything is allocated for it.
 */
#ifndef ZELRAST_RIO_TIFF_H
#define ZELRAST_RIO_TIFF_H

#include "ccitt.h"
#include "rio_internal.h"
#include "window.h"

#include <cstdint>

/* The file header: byte order mark, then the version number. */
enum {
    TIFF_II = 0x4949, /* little-endian */
    TIFF_MM = 0x4D4D, /* big-endian */
    TIFF_VERSION = 42
};

/* Field types. */
enum {
    TIFF_BYTE = 1,
    TIFF_ASCII = 2,
    TIFF_SHORT = 3,
    TIFF_LONG = 4,
    TIFF_RATIONAL = 5,
    TIFF_SBYTE = 6,
    TIFF_UNDEFINED = 7,
    TIFF_SSHORT = 8,
    TIFF_SLONG = 9,
    TIFF_SRATIONAL = 10,
    TIFF_FLOAT = 11,
    TIFF_DOUBLE = 12,
    TIFF_IFD = 13
};

/* The tags the driver reads, writes or refuses, by their names in the TIFF documents. */
enum : int32_t {
    TIFFTAG_NEWSUBFILETYPE = 254,
    TIFFTAG_SUBFILETYPE = 255,
    TIFFTAG_IMAGEWIDTH = 256,
    TIFFTAG_IMAGELENGTH = 257,
    TIFFTAG_BITSPERSAMPLE = 258,
    TIFFTAG_COMPRESSION = 259,
    TIFFTAG_PHOTOMETRIC = 262,
    TIFFTAG_CELLWIDTH = 264,
    TIFFTAG_CELLLENGTH = 265,
    TIFFTAG_FILLORDER = 266,
    TIFFTAG_DOCUMENTNAME = 269,
    TIFFTAG_STRIPOFFSETS = 273,
    TIFFTAG_SAMPLESPERPIXEL = 277,
    TIFFTAG_ROWSPERSTRIP = 278,
    TIFFTAG_STRIPBYTECOUNTS = 279,
    TIFFTAG_MINSAMPLEVALUE = 280,
    TIFFTAG_XRESOLUTION = 282,
    TIFFTAG_YRESOLUTION = 283,
    TIFFTAG_PLANARCONFIG = 284,
    TIFFTAG_PAGENAME = 285,
    TIFFTAG_XPOSITION = 286,
    TIFFTAG_YPOSITION = 287,
    TIFFTAG_FREEOFFSETS = 288,
    TIFFTAG_GRAYRESPONSEUNIT = 290,
    TIFFTAG_GRAYRESPONSECURVE = 291,
    TIFFTAG_T4OPTIONS = 292,
    TIFFTAG_T6OPTIONS = 293,
    TIFFTAG_RESOLUTIONUNIT = 296,
    TIFFTAG_PAGENUMBER = 297,
    TIFFTAG_TRANSFERFUNCTION = 301,
    TIFFTAG_WHITEPOINT = 318,
    TIFFTAG_PRIMARYCHROMATICITIES = 319,
    TIFFTAG_TILEWIDTH = 322,
    TIFFTAG_TILELENGTH = 323,
    TIFFTAG_TILEOFFSETS = 324,
    TIFFTAG_TILEBYTECOUNTS = 325,
    TIFFTAG_SUBIFD = 330,
    TIFFTAG_JPEGIFOFFSET = 513,
    TIFFTAG_EXIFIFD = 34665,
    TIFFTAG_GPSIFD = 34853,
    TIFFTAG_INTEROPERABILITYIFD = 40965
};

/* Values of the tags above. */
enum {
    /* Compression */
    TIFF_NONE = 1,
    TIFF_CCITT_RLE = 2,
    TIFF_CCITT_T4 = 3,
    TIFF_CCITT_T6 = 4,
    TIFF_LZW = 5,
    TIFF_PACKBITS = 32773,
    /* PhotometricInterpretation */
    TIFF_MIN_IS_WHITE = 0,
    TIFF_MIN_IS_BLACK = 1,
    TIFF_RGB = 2,
    TIFF_TRANSPARENCY_MASK = 4,
    /* FillOrder */
    TIFF_MSB_FIRST = 1,
    TIFF_LSB_FIRST = 2,
    /* ResolutionUnit */
    TIFF_NO_UNIT = 1,
    TIFF_INCH = 2,
    TIFF_CENTIMETRE = 3,
    /* NewSubfileType bits */
    TIFF_REDUCED_IMAGE = 1,
    TIFF_PAGE_OF_MANY = 2,
    TIFF_MASK_IMAGE = 4,
    /* SubfileType */
    TIFF_FULL_IMAGE = 1,
    TIFF_PAGE_IMAGE = 3,
    /* T4Options bits */
    TIFF_T4_2D = 1,
    TIFF_T4_UNCOMPRESSED = 2,
    TIFF_T4_FILL_BITS = 4,
    /* T6Options bits (bit 0 is unused) */
    TIFF_T6_UNCOMPRESSED = 2
};

enum {
    /* most IFDs a chain may hold before it is taken as cyclic */
    TIFF_MAX_PAGES = 65535,
    /* widest page a TIFF side handles (the row buffers' own limit) */
    TIFF_MAX_COLUMNS = 1 << 25
};

/* One column of tiles while a tiled page is read. */
struct TiffTileColumn {
    int32_t* current; /* row buffers of tileWidth columns, behind their sentinel pair */
    int32_t* previous;
    CcittState* codec;
    RioWindow window;
};

struct TiffState {
    int32_t compression;
    int32_t byteOrder;
    int32_t lsbFirst;
    int32_t photometric;
    int32_t resolutionUnit;
    /* strips */
    int32_t stripCount;
    int32_t stripCapacity;
    uint32_t* stripOffsets;
    uint32_t* stripByteCounts;
    int64_t rowsPerStrip; /* reader: -1 when absent */
    int32_t stripIndex;
    int32_t rowsInStrip;
    int32_t started; /* reader: the first strip has begun */
    /* tags seen */
    int32_t compressionSeen, lengthSeen, widthSeen, offsetsSeen, countsSeen;
    int32_t tileOffsetsSeen, tileCountsSeen;
    /* writer: file positions of reserved entries (their count field) */
    uint32_t rowsPerStripEntry, lengthEntry, offsetsEntry, countsEntry;
    uint32_t tileOffsetsEntry, tileCountsEntry, nextIfdField;
    int64_t fileEnd; /* writer: where the output ends */
    /* one packed row */
    uint8_t* rowBits;
    int32_t bytesPerRow;
    /* tiles (tileCount 0: the page is in strips) */
    int32_t tileWidth, tileLength;
    int32_t tilesAcross, tilesDown, tileCount;
    int32_t tileRow;
    uint32_t* tileOffsets;
    uint32_t* tileByteCounts;
    TiffTileColumn* tileColumns; /* reader */
    int64_t tileBufferSize;      /* reader: bytes of a tile-width row buffer */
    /* writer: the band of rows not yet coded into tiles, packed */
    uint8_t* band;
    int32_t bandRows; /* rows collected in the band */
    int32_t* tileCur; /* tile-width row buffers, behind their sentinel pair */
    int32_t* tilePrev;
    int32_t rowsCoded; /* rows taken into the file */
    /* the window over the current strip (pages in strips) */
    RioWindow window;
    int64_t fileSize; /* reader: size of the input file */
    /* page texts */
    char* documentName;
    char* pageName;
    int16_t pageNumber, pageCount;
    /* writer: the existing file of a page replacement */
    FILE* sourceFile;
    Stream* source;
    int32_t replacePage; /* page replaced, 0 for a new file */
    int64_t nextPageIfd; /* source offset of the page after the replaced one, 0: none */
    int32_t sourceByteOrder;
};

/* ---- fmt_tiff.cpp: shared helpers (the driver's operations are in drivers.h) ---- */

TiffState* rioTiffReadState(const RCB* rcb);
TiffState* rioTiffWriteState(const RCB* rcb);
/* Allocates the reading state (and the reading codec state) when missing; -3 recorded. */
int rioTiffInitReading(RCB* rcb);
void rioTiffFreeState(TiffState* st);

uint32_t rioTiffGet16(const TiffState* st, const uint8_t* p);
uint32_t rioTiffGet32(const TiffState* st, const uint8_t* p);
void rioTiffPut16(const TiffState* st, uint8_t* p, uint32_t v);
void rioTiffPut32(const TiffState* st, uint8_t* p, uint32_t v);
/* Bytes of one value of a TIFF type; 0 for a type it does not know. */
int rioTiffTypeSize(int type);

/* Follows the IFD chain from firstIfd, counting its IFDs (*pages) and stopping after stopAt of
 * them when stopAt > 0; *lastIfd gets the offset of the last IFD counted.  -11 for a cyclic
 * chain, an IFD past the end of the file or more than TIFF_MAX_PAGES pages; -8 on a read. */
int rioTiffWalkChain(Stream* s, const TiffState* st, int64_t fileSize, uint32_t firstIfd,
                     int stopAt, uint32_t* lastIfd, int* pages);

/* ---- fmt_tiff_write.cpp ---- */

int rioTiffInitWriting(RCB* rcb);
/* Writes bytes at an absolute offset of the output and returns to its end; -8 on failure. */
int rioTiffWriteAt(RCB* rcb, TiffState* st, int64_t offset, const uint8_t* bytes, int n);

/* ---- tiff_replace.cpp ---- */

/* Header time of a page replacement: opens the named file, checks that its layout allows the
 * replacement, copies everything before page n's IFD.  0 with the output standing where the
 * new IFD goes; -7, -8, -11 or -1 (no page n) with nothing written. */
int rioTiffStartReplacement(RCB* rcb, TiffState* st, int page, const char* path);
/* Finish of a page replacement: appends the pages after the replaced one, every offset they
 * hold moved by the same amount, and closes the existing file.  0 or a status. */
int rioTiffAppendRemainingPages(RCB* rcb, TiffState* st);
/* Closes the existing file of a replacement (safe when there is none). */
void rioTiffCloseSource(TiffState* st);

#endif
