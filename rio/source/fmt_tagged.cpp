/*
 * fmt_tagged.cpp - the tagged tiled G4 container (format 35), read only.
 *
 *   rioInitTagged, rioReadTaggedHeader, rioReadTaggedRow, rioCloseTagged
 *
 * Structures are marked by 4-character tags; numbers are big-endian, resolutions IEEE doubles.
 * The file header's tag at 8 must be "0FD_" and its number at 12 non-zero; the number at 16 is
 * the first directory block.  A block (228 bytes) holds the next block's offset and seven
 * entries whose last 4 bytes point at a directory record; the first record tagged "0AR_" with
 * a non-zero image-record offset is the picture's (its unit code at offset 12 scales the
 * resolution).  The image record, tagged "6RI_", gives compression (G4 only), resolution, size
 * and tile size, and is followed by one {offset, byte count, two numbers} per tile; a count of 0
 * or below is an absent tile, which reads white.  Each present tile is one G4 picture.
 *
 * The reader hands the tiles to the segmented tile reader (tiles.h), one whole-tile segment
 * each.  Every size and count from the file is bounded by the file's own size, and the walk of
 * directory blocks by the blocks the file could hold, so that a looping chain ends.
 */
#include "drivers.h"
#include "tiles.h"

#include <cmath>
#include <cstring>

namespace {

/* The tags, as the file spells them. */
constexpr char kFileTag[4] = {'0', 'F', 'D', '_'};
constexpr char kDirectoryTag[4] = {'0', 'A', 'R', '_'};
constexpr char kImageTag[4] = {'6', 'R', 'I', '_'};

constexpr int TAG_FILE_TAG_AT = 8; /* tag, a non-zero number, the first block */
constexpr int TAG_BLOCK = 228;
constexpr int TAG_ENTRIES = 7;
constexpr int TAG_ENTRY = 32; /* the record offset is an entry's last 4 bytes */
constexpr int TAG_RECORD = 16;
constexpr int TAG_IMAGE = 92;
constexpr int TAG_TILE_ENTRY = 12;
constexpr int32_t TAG_MAX_TILE_OVERHANG = 65536; /* a tile may be wider than the picture */
constexpr uint32_t kG4Codes[] = {4, 7, 8207, 40975};

enum : int { IMAGE_COMPRESSION_AT = 4, IMAGE_DPI_AT = 8, IMAGE_SIZE_AT = 64 };

/* Dots per inch for one unit of the directory record's code. */
double unitFactor(uint32_t code) {
    switch (code) {
    case 3:
        return 12;
    case 4:
        return 25.4;
    case 5:
        return 25.4 / 1000;
    case 6:
        return 25.4 / 10;
    default:
        return 1;
    }
}

RioTileReader* readerOf(const RCB* rcb) {
    return static_cast<RioTileReader*>(rcb->driverState[RIO_SLOT_TAGGED]);
}

/* Where the picture's image record lies, as a qualifying directory record gives it. */
struct ImageAt {
    int64_t offset = 0;
    uint32_t unit = 0;
};

/* The directory record at offset qualifies: tagged "0AR_" and pointing at an image record. */
bool qualifies(Stream* in, int64_t offset, ImageAt* found) {
    uint8_t r[TAG_RECORD];
    if (rioReadAt(in, offset, r, TAG_RECORD) != RIO_OK) return false;
    if (std::memcmp(r, kDirectoryTag, 4) != 0 || rioGetBE32(r + 4) == 0) return false;
    found->offset = rioGetBE32(r + 4);
    found->unit = rioGetBE32(r + 12);
    return true;
}

/* Walks the chain of directory blocks from first; no more blocks than the file could hold
 * side by side are visited, so a chain that loops ends without a result. */
bool walkDirectory(Stream* in, int64_t first, int64_t fileSize, ImageAt* found) {
    int64_t block = first;
    for (int64_t visits = fileSize / TAG_BLOCK + 1; block != 0 && visits > 0; --visits) {
        uint8_t b[TAG_BLOCK];
        if (rioReadAt(in, block, b, TAG_BLOCK) != RIO_OK) return false;
        for (int k = 1; k <= TAG_ENTRIES; ++k) {
            const int64_t record = rioGetBE32(b + TAG_ENTRY * k);
            if (record > 0 && qualifies(in, record, found)) return true;
        }
        block = rioGetBE32(b);
    }
    return false;
}

/* The image record's grid; -14, -15 or -11 for sizes of no pixels or tiles the file could not
 * describe. */
int takeGrid(RCB* rcb, const uint8_t* im, int64_t fileSize, int64_t* across, int64_t* down) {
    const int32_t columns = int32_t(rioGetBE32(im + IMAGE_SIZE_AT));
    const int32_t rows = int32_t(rioGetBE32(im + IMAGE_SIZE_AT + 4));
    const int32_t tileWidth = int32_t(rioGetBE32(im + IMAGE_SIZE_AT + 8));
    const int32_t tileHeight = int32_t(rioGetBE32(im + IMAGE_SIZE_AT + 12));
    if (columns <= 0) return RIO_ERR_COLUMNS;
    if (rows <= 0) return RIO_ERR_ROWS;
    if (tileWidth <= 0 || tileHeight <= 0 ||
        int64_t(tileWidth) > int64_t(columns) + TAG_MAX_TILE_OVERHANG)
        return RIO_ERR_HEADER;
    *across = (int64_t(columns) + tileWidth - 1) / tileWidth;
    *down = (int64_t(rows) + tileHeight - 1) / tileHeight;
    if (*across * *down > fileSize / TAG_TILE_ENTRY) return RIO_ERR_HEADER;
    rcb->columns = columns;
    rcb->rows = rows;
    return RIO_OK;
}

/* The resolution in dots per inch; a value that is no positive number is left unknown (0). */
void takeResolution(RCB* rcb, const uint8_t* im, uint32_t unit) {
    const uint64_t bits =
        uint64_t(rioGetBE32(im + IMAGE_DPI_AT)) << 32 | rioGetBE32(im + IMAGE_DPI_AT + 4);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    v *= unitFactor(unit);
    if (std::isfinite(v) && v > 0) rcb->xResolution = rcb->yResolution = v;
}

bool isG4(uint32_t code) {
    for (uint32_t c : kG4Codes)
        if (c == code) return true;
    return false;
}

/* One whole-tile segment per tile from the directory after the image record. */
int readTiles(Stream* in, RioTileReader* r, int32_t tileWidth) {
    const int32_t count = r->across * r->down;
    RioSegment* seg = rioTileAddSegments(r, count, count);
    if (!seg) return RIO_ERR_MEMORY;
    for (int32_t t = 0; t < count; ++t) {
        uint8_t e[TAG_TILE_ENTRY];
        if (rioStreamRead(e, TAG_TILE_ENTRY, in) != TAG_TILE_ENTRY) return RIO_ERR_HEADER;
        const int32_t bytes = int32_t(rioGetBE32(e + 4));
        seg[t].offset = rioGetBE32(e);
        seg[t].length = bytes > 0 ? bytes : 0;
        seg[t].rows = RIO_SEG_WHOLE;
        seg[t].coding = bytes > 0 ? RIO_SEG_G4 : RIO_SEG_WHITE;
        r->first[t] = t;
    }
    r->first[count] = count;
    for (int32_t j = 0; j < r->across; ++j) {
        r->columns[j].left = j * tileWidth;
        r->columns[j].width = tileWidth;
    }
    return RIO_OK;
}

int readHeader(RCB* rcb, RioTileReader* r) {
    Stream* in = rcb->input;
    if (rioStreamPrepareSeek(in) != RIO_SEEK_OK) return RIO_ERR_IO;
    const int64_t fileSize = rioFileSize(in);
    uint8_t h[12];
    if (rioReadAt(in, TAG_FILE_TAG_AT, h, 12) != RIO_OK) return RIO_ERR_IO;
    if (std::memcmp(h, kFileTag, 4) != 0 || rioGetBE32(h + 4) == 0) return RIO_ERR_HEADER;
    ImageAt at;
    if (!walkDirectory(in, rioGetBE32(h + 8), fileSize, &at)) return RIO_ERR_HEADER;
    uint8_t im[TAG_IMAGE];
    if (rioReadAt(in, at.offset, im, TAG_IMAGE) != RIO_OK) return RIO_ERR_HEADER;
    if (std::memcmp(im, kImageTag, 4) != 0) return RIO_ERR_HEADER;
    int64_t across = 0, down = 0;
    if (int s = takeGrid(rcb, im, fileSize, &across, &down)) return s;
    takeResolution(rcb, im, at.unit);
    if (!isG4(rioGetBE32(im + IMAGE_COMPRESSION_AT))) return RIO_ERR_NOT_IMPLEMENTED;
    const int32_t tileHeight = int32_t(rioGetBE32(im + IMAGE_SIZE_AT + 12));
    if (int s = rioTileReaderAlloc(r, int32_t(across), int32_t(down), tileHeight)) return s;
    if (int s = readTiles(in, r, int32_t(rioGetBE32(im + IMAGE_SIZE_AT + 8)))) return s;
    return rioTileReaderStart(rcb, r);
}

} // namespace

/* Writing is refused (-16); reading gets its state. */
int rioInitTagged(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rioWritesFormat(rcb, RIO_FMT_TAGGED)) return rioRecord(rcb, RIO_ERR_NOT_IMPLEMENTED);
    if (rioReadsFormat(rcb, RIO_FMT_TAGGED)) return rioMakeTileReader(rcb, RIO_SLOT_TAGGED);
    return RIO_OK;
}

/* Follows the directory to the image record, reads the tile directory and sets up the tile
 * columns; 0 or a status (recorded).  A failure leaves the state to the close that the core's
 * open runs. */
int rioReadTaggedHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    RioTileReader* r = readerOf(rcb);
    if (!r || !rcb->input) return rioRecord(rcb, RIO_ERR_INTERNAL);
    return rioRecord(rcb, readHeader(rcb, r));
}

int rioReadTaggedRow(RCB* rcb) {
    return rioReadTiledRow(rcb, RIO_SLOT_TAGGED);
}

int rioCloseTagged(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    return rioDropTileReader(rcb, RIO_SLOT_TAGGED) ? rioCheckRowCount(rcb) : RIO_OK;
}
