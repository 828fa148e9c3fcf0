/*
 * fmt_di.cpp - DI G4 files (format 13).
 *
 *   rioInitDi, rioReadDiHeader, rioWriteDiHeader, rioFinishDi
 *
 * A 164-byte little-endian header, then one G4 page, most significant bit first, ended by EOFB
 * and padded to a whole 32-bit word.  The header holds the resolution (16 bits, both axes),
 * five lengths of blocks that lie between it and the page, the page's byte length (filled in
 * by the finish), a kind that must be 4, and the size in 32-bit numbers.  The rows themselves
 * are the codec's page operations (ccitt.h).
 */
#include "ccitt.h"
#include "drivers.h"
#include "window.h"

#include <cmath>
#include <cstring>

namespace {

enum : int {
    DI_DPI_AT = 40,     /* LE16, signed */
    DI_BLOCKS_AT = 48,  /* five LE32 lengths, 16 bytes apart */
    DI_LENGTH_AT = 128, /* LE32 bytes of the page */
    DI_KIND_AT = 132,   /* LE16, 4 */
    DI_COLUMNS_AT = 134,
    DI_ROWS_AT = 138
};
constexpr int DI_HEADER = 164;
constexpr int DI_BLOCKS = 5;
constexpr int DI_BLOCK_STEP = 16;
constexpr uint32_t DI_KIND = 4;
constexpr uint32_t DI_YEAR = 1992; /* the constants of offsets 2 and 8 */

} // namespace

/* Codec states for the directions that use the format; a writer of no rows is refused. */
int rioInitDi(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rioWritesFormat(rcb, RIO_FMT_DI) && rcb->rows < 1) return rioRecord(rcb, RIO_ERR_ROWS);
    return ccittInitStates(rcb, RIO_FMT_DI);
}

namespace {

int readHeader(RCB* rcb) {
    Stream* in = rcb->input;
    uint8_t h[DI_HEADER];
    if (rioStreamPrepareSeek(in) != RIO_SEEK_OK || rioReadAt(in, 0, h, DI_HEADER) != RIO_OK)
        return RIO_ERR_IO;
    const int32_t dpi = int16_t(rioGetLE16(h + DI_DPI_AT));
    if (dpi > 0) rcb->xResolution = rcb->yResolution = dpi;
    int64_t data = DI_HEADER;
    for (int i = 0; i < DI_BLOCKS; ++i)
        data += rioGetLE32(h + DI_BLOCKS_AT + DI_BLOCK_STEP * i);
    if (data > rioFileSize(in)) return RIO_ERR_HEADER;
    if (rioGetLE16(h + DI_KIND_AT) != DI_KIND) return RIO_ERR_NOT_IMPLEMENTED;
    const int32_t columns = int32_t(rioGetLE32(h + DI_COLUMNS_AT));
    const int32_t rows = int32_t(rioGetLE32(h + DI_ROWS_AT));
    if (columns <= 0) return RIO_ERR_COLUMNS;
    if (rows <= 0) return RIO_ERR_ROWS;
    rcb->columns = columns;
    rcb->rows = rows;
    return rioStreamSeek(in, int32_t(data)) == RIO_SEEK_OK ? RIO_OK : RIO_ERR_IO;
}

} // namespace

/* Reads the header and stands the input at the page, after the blocks the header lists; 0 or a
 * status (recorded): -8 for a short header, -11 for blocks that pass the end of the file, -16
 * for a kind other than 4, -14 or -15 for a size of no pixels. */
int rioReadDiHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (!rcb->input) return rioRecord(rcb, RIO_ERR_INTERNAL);
    return rioRecord(rcb, readHeader(rcb));
}

/* The 164 bytes, with the page length 0 until the finish. */
int rioWriteDiHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    Stream* out = rcb->output;
    if (!out) return rioRecord(rcb, RIO_ERR_INTERNAL);
    if (rioStreamPrepareSeek(out) != RIO_SEEK_OK || rioStreamSeek(out, 0) != RIO_SEEK_OK)
        return rioRecord(rcb, RIO_ERR_IO);
    uint8_t h[DI_HEADER] = {'D', 'I'};
    rioPutLE16(h + 2, DI_YEAR);
    std::memset(h + 4, 1, 4);
    rioPutLE16(h + 8, DI_YEAR);
    std::memset(h + 10, 1, 4);
    const double dpi = std::round(rcb->xResolution);
    rioPutLE16(h + DI_DPI_AT, !(dpi >= 1) ? 0 : dpi >= 32767 ? 32767 : uint32_t(dpi));
    rioPutLE16(h + DI_KIND_AT, DI_KIND);
    rioPutLE32(h + DI_COLUMNS_AT, uint32_t(rcb->columns));
    rioPutLE32(h + DI_ROWS_AT, uint32_t(rcb->rows));
    if (rioStreamWrite(h, DI_HEADER, out) != DI_HEADER || !out->ok)
        return rioRecord(rcb, RIO_ERR_IO);
    return RIO_OK;
}

/* Ends the page (rows never given coded white) and patches its length into the header; 0 or
 * -8 (recorded) when the output fails. */
int rioFinishDi(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (int s = rioFinishG4Page(rcb)) return s;
    Stream* out = rcb->output;
    const int32_t end = rioStreamTell(out);
    uint8_t length[4];
    rioPutLE32(length, uint32_t(end - DI_HEADER));
    if (rioStreamSeek(out, DI_LENGTH_AT) != RIO_SEEK_OK || rioStreamWrite(length, 4, out) != 4 ||
        rioStreamSeek(out, end) != RIO_SEEK_OK || !out->ok)
        return rioRecord(rcb, RIO_ERR_IO);
    return RIO_OK;
}
