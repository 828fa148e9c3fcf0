/*
 * fmt_tiff.cpp - the TIFF driver's shared operations and helpers.
 *
 *   rioInitTiff, rioAllocTiffRowBuffers, rioCloseTiff, rioTiffReadState, rioTiffWriteState,
 *   rioTiffInitReading, rioTiffFreeState, rioTiffGet16/32, rioTiffPut16/32, rioTiffTypeSize,
 *   rioTiffWalkChain
 *
 * Init and close serve both sides of an RCB: a converter that reads and writes TIFF has a
 * reading and a writing TiffState, and close may run once per side, so it frees whatever is
 * left and clears the slots.  Strips and tiles are read through the windows of window.h.
 */
#include "drivers.h"
#include "tiff.h"

#include <cstring>

static bool tiffCode(int format) {
    return format == RIO_FMT_TIFF || format == RIO_FMT_TIFF_STRIPS || format == RIO_FMT_AIMS ||
           format == RIO_FMT_TIFF_RAW || format == RIO_FMT_TIFF_G3 || format == RIO_FMT_TIFF_TILED;
}

TiffState* rioTiffReadState(const RCB* rcb) {
    return static_cast<TiffState*>(rcb->driverState[RIO_SLOT_TIFF_READ]);
}

TiffState* rioTiffWriteState(const RCB* rcb) {
    return static_cast<TiffState*>(rcb->driverState[RIO_SLOT_TIFF_WRITE]);
}

int rioTiffInitReading(RCB* rcb) {
    if (!rioTiffReadState(rcb)) {
        TiffState* st = static_cast<TiffState*>(rioAllocZeroed(sizeof(TiffState)));
        if (!st) return rioRecord(rcb, RIO_ERR_MEMORY);
        st->byteOrder = TIFF_MM;
        st->rowsPerStrip = -1;
        st->resolutionUnit = TIFF_INCH;
        rcb->driverState[RIO_SLOT_TIFF_READ] = st;
    }
    if (!rcb->readCodec) {
        rcb->readCodec = ccittAllocState();
        if (!rcb->readCodec) {
            /* the core runs no close after a failed init */
            rioTiffFreeState(rioTiffReadState(rcb));
            rcb->driverState[RIO_SLOT_TIFF_READ] = nullptr;
            return rioRecord(rcb, RIO_ERR_MEMORY);
        }
    }
    return RIO_OK;
}

/* Sets up the side(s) in which the RCB uses a TIFF code; -3 (recorded) when out of memory. */
int rioInitTiff(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rcb->reading && tiffCode(rcb->inputFormat)) {
        int s = rioTiffInitReading(rcb);
        if (s != RIO_OK) return s;
    }
    if (rcb->writing && tiffCode(rcb->outputFormat) && !rioTiffWriteState(rcb))
        return rioTiffInitWriting(rcb);
    return RIO_OK;
}

/* Row buffers by the compression of the side concerned: two for the CCITT codings (the
 * previous row is the reference of two-dimensional rows), one otherwise. */
int rioAllocTiffRowBuffers(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    TiffState* st = nullptr;
    if (rcb->writing && tiffCode(rcb->outputFormat))
        st = rioTiffWriteState(rcb);
    else if (rcb->reading && tiffCode(rcb->inputFormat))
        st = rioTiffReadState(rcb);
    if (!st) return RIO_OK;
    switch (st->compression) {
    case TIFF_NONE:
    case TIFF_PACKBITS:
        return rioAllocRowBuffer(rcb);
    case TIFF_CCITT_RLE:
    case TIFF_CCITT_T4:
    case TIFF_CCITT_T6:
        return rioAllocRowBuffers(rcb);
    default:
        return rioRecord(rcb, RIO_ERR_NOT_IMPLEMENTED);
    }
}

void rioTiffFreeState(TiffState* st) {
    if (!st) return;
    rioTiffCloseSource(st);
    rioFree(st->stripOffsets);
    rioFree(st->stripByteCounts);
    rioFree(st->tileOffsets);
    rioFree(st->tileByteCounts);
    if (st->tileColumns) {
        for (int i = 0; i < st->tilesAcross; ++i) {
            TiffTileColumn& c = st->tileColumns[i];
            rioFreeRowBuffer(c.current);
            rioFreeRowBuffer(c.previous);
            rioFree(c.codec);
        }
        rioFree(st->tileColumns);
    }
    rioFreeRowBuffer(st->tileCur);
    rioFreeRowBuffer(st->tilePrev);
    rioFree(st->band);
    rioFree(st->rowBits);
    rioFree(st->documentName);
    rioFree(st->pageName);
    rioFree(st);
}

/* Frees both sides' states (close may run once per side of a converter), then the row-count
 * warning.  Header info a failed open leaves behind is the core's to free. */
int rioCloseTiff(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    bool hadState = rioTiffReadState(rcb) || rioTiffWriteState(rcb);
    rioTiffFreeState(rioTiffReadState(rcb));
    rioTiffFreeState(rioTiffWriteState(rcb));
    rcb->driverState[RIO_SLOT_TIFF_READ] = nullptr;
    rcb->driverState[RIO_SLOT_TIFF_WRITE] = nullptr;
    if (hadState) rioCheckRowCount(rcb);
    return RIO_OK;
}

/* ---- values in the file's byte order ---- */

uint32_t rioTiffGet16(const TiffState* st, const uint8_t* p) {
    return st->byteOrder == TIFF_MM ? rioGetBE16(p) : rioGetLE16(p);
}

uint32_t rioTiffGet32(const TiffState* st, const uint8_t* p) {
    return st->byteOrder == TIFF_MM ? rioGetBE32(p) : rioGetLE32(p);
}

void rioTiffPut16(const TiffState* st, uint8_t* p, uint32_t v) {
    if (st->byteOrder == TIFF_MM)
        rioPutBE16(p, v);
    else
        rioPutLE16(p, v);
}

void rioTiffPut32(const TiffState* st, uint8_t* p, uint32_t v) {
    if (st->byteOrder == TIFF_MM)
        rioPutBE32(p, v);
    else
        rioPutLE32(p, v);
}

int rioTiffTypeSize(int type) {
    switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
        return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT:
        return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD:
        return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

/* ---- file access ---- */

/* Counts the IFDs of the chain from firstIfd, stopping after stopAt of them when stopAt > 0;
 * *lastIfd gets the offset of the last one counted.  A cycle is caught by comparing with the
 * offset saved at every power-of-two step (it is met within twice the chain's length). */
int rioTiffWalkChain(Stream* s, const TiffState* st, int64_t fileSize, uint32_t firstIfd,
                     int stopAt, uint32_t* lastIfd, int* pages) {
    uint32_t offset = firstIfd, saved = firstIfd;
    int count = 0, step = 0, power = 1;
    *pages = 0;
    while (offset != 0) {
        if (count >= TIFF_MAX_PAGES || int64_t(offset) + 6 > fileSize) return RIO_ERR_HEADER;
        uint8_t b[4];
        if (rioReadAt(s, offset, b, 2) != RIO_OK) return RIO_ERR_IO;
        int64_t next = int64_t(offset) + 2 + 12 * int64_t(rioTiffGet16(st, b));
        if (next + 4 > fileSize) return RIO_ERR_HEADER;
        *lastIfd = offset;
        *pages = ++count;
        if (stopAt > 0 && count == stopAt) return RIO_OK;
        if (rioReadAt(s, next, b, 4) != RIO_OK) return RIO_ERR_IO;
        offset = rioTiffGet32(st, b);
        if (offset != 0 && offset == saved) return RIO_ERR_HEADER;
        if (++step == power) {
            saved = offset;
            power *= 2;
            step = 0;
        }
    }
    return RIO_OK;
}
