/*
 * older_fixture.h - helpers of the tests of the tiled, segmented and G4-page formats (C4, B4,
 * FileNET IMG, DI, MMR, Intergraph, the raw bitmap and the tagged container): byte builders for
 * hand-made files, G4 tiles coded from pictures, and parsers that take our own files apart into
 * their tiles and segments (for layout checks and for the peer decoders).
 */
#ifndef ZELRAST_RIO_TESTS_OLDER_FIXTURE_H
#define ZELRAST_RIO_TESTS_OLDER_FIXTURE_H

#include "ccitt_fixture.h"
#include "rio_testutil.h"

#include <cstring>
#include <string>

namespace older_test {

/* ---- bytes ---- */

inline uint32_t be16(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 8 | b[at + 1];
}
inline uint32_t be32(const Bytes& b, size_t at) {
    return be16(b, at) << 16 | be16(b, at + 2);
}
inline uint32_t le16(const Bytes& b, size_t at) {
    return uint32_t(b[at + 1]) << 8 | b[at];
}
inline uint32_t le32(const Bytes& b, size_t at) {
    return le16(b, at + 2) << 16 | le16(b, at);
}
inline void putBe16(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline void putBe32(Bytes& b, size_t at, uint32_t v) {
    putBe16(b, at, v >> 16);
    putBe16(b, at + 2, v);
}
inline void putLe16(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void putLe32(Bytes& b, size_t at, uint32_t v) {
    putLe16(b, at, v);
    putLe16(b, at + 2, v >> 16);
}
inline void append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}
inline void appendText(Bytes& b, const char* text) {
    b.insert(b.end(), text, text + std::strlen(text));
}

/* ---- pictures ---- */

/* Rows of runs as a picture of the width (one byte per pixel). */
inline ccitt_test::Picture pictureOf(const Rows& rows, int columns) {
    ccitt_test::Picture p;
    p.columns = columns;
    p.rows = int(rows.size());
    p.px.assign(size_t(columns) * rows.size(), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t i = 0; i + 1 < rows[y].size(); i += 2)
            for (int x = rows[y][i]; x < rows[y][i + 1] && x < columns; ++x)
                p.row(int(y))[x] = 1;
    return p;
}

/* The runs of a picture's rows. */
inline Rows rowsOf(const ccitt_test::Picture& p) {
    Rows rows;
    ccitt_test::RowBuffer b(p.columns);
    for (int y = 0; y < p.rows; ++y) {
        ccitt_test::runsFromPixels(p.row(y), p.columns, b.row());
        rows.push_back(rowOf(b.row()));
    }
    return rows;
}

/* The part [left, left + width) x [top, top + height) of a picture, white outside it. */
inline ccitt_test::Picture cut(const ccitt_test::Picture& p, int left, int top, int width,
                               int height) {
    ccitt_test::Picture c;
    c.columns = width;
    c.rows = height;
    c.px.assign(size_t(width) * height, 0);
    for (int y = 0; y < height && top + y < p.rows; ++y)
        for (int x = 0; x < width && left + x < p.columns; ++x)
            c.row(y)[x] = p.row(top + y)[left + x];
    return c;
}

/* About as costly a picture as G4 has, 4 bits a pixel: rows that alternate pixel by pixel (6
 * bits a pixel against the white row above) between white rows (passes over every change of
 * the row above, 2 bits a pixel).  64 of its rows of 1024 columns, beginning with an alternating
 * one, take more than 32767 bytes; a C4 tile of them more than 65535. */
inline Rows densePicture(int columns, int rows) {
    Rows out;
    for (int y = 0; y < rows; ++y) {
        Row r;
        if (y % 2 == 0)
            for (int x = 0; x < columns; x += 2)
                r.insert(r.end(), {x, x + 1});
        out.push_back(r);
    }
    return out;
}

/* ---- our own files taken apart ---- */

struct Piece {
    size_t offset = 0;
    size_t size = 0;
    bool raw = false;
    int rows = 0; /* FileNET segments */
};

/* The tiles of a C4 or B4 file our writer made, in tile-number order. */
inline std::vector<Piece> c4Tiles(const Bytes& f) {
    const int bytes = int(int16_t(le16(f, 6))), rows = int(int16_t(le16(f, 4)));
    const int count = ((bytes + 63) / 64) * ((rows + 511) / 512);
    std::vector<Piece> tiles(static_cast<size_t>(count));
    size_t at = 128 + 4 * size_t(count);
    for (int k = 0; k < count; ++k) {
        const uint32_t n = le16(f, 128 + 4 * size_t(k) + 2);
        Piece& t = tiles[size_t(k)];
        t.offset = at;
        t.raw = n == 0;
        t.size = n == 0 ? 32768 : n;
        at += t.size;
    }
    return tiles;
}

struct ImgTile {
    size_t offset = 0;
    size_t length = 0;
    std::vector<Piece> segments;
};

/* The tiles of a tiled FileNET file our writer made (image header at 1024), with their
 * segments. */
inline std::vector<ImgTile> filenetTiles(const Bytes& f) {
    const uint32_t columns = be32(f, 1024 + 24), rows = be32(f, 1024 + 28);
    const uint32_t tw = be32(f, 1024 + 32), th = be32(f, 1024 + 36);
    const size_t count = size_t((columns + tw - 1) / tw) * ((rows + th - 1) / th);
    std::vector<ImgTile> tiles(count);
    for (size_t t = 0; t < count; ++t) {
        ImgTile& tile = tiles[t];
        tile.offset = 1024 + be32(f, 1064 + 8 * t);
        tile.length = be32(f, 1064 + 8 * t + 4);
        const uint32_t n = be32(f, tile.offset + 4);
        size_t at = tile.offset + 8 + 4 * size_t(n);
        for (uint32_t k = 0; k < n; ++k) {
            const size_t e = tile.offset + 8 + 4 * size_t(k);
            Piece s;
            s.raw = f[e] == 1;
            s.rows = f[e + 1];
            s.size = be16(f, e + 2);
            s.offset = at;
            at += s.size;
            tile.segments.push_back(s);
        }
    }
    return tiles;
}

/* ---- hand-made files ---- */

/* A G4 tile: the part of the picture at (left, top), coded tileWidth wide and rows high. */
inline Bytes g4Tile(const ccitt_test::Picture& p, int left, int top, int tileWidth, int rows) {
    return ccitt_test::encodePicture(cut(p, left, top, tileWidth, rows), true);
}

/* A tagged container: file header, one directory block whose entries (k, record offset) point
 * at directory records, and the image record with its tile directory.  Layout, all numbers
 * big-endian:
 *   0   "xHM_", 4 bytes                     8   "0FD_", 1, first block offset (20)
 *   20  block: next-block offset, 7 entries of 32 bytes (record offset in the last 4)
 *   248 directory records, 16 bytes each: tag, image-record offset, 0, unit code
 *   then the image record (92 bytes) and its tile directory, 12 bytes a tile; tiles last. */
struct TaggedFile {
    int columns = 0, rows = 0, tileWidth = 0, tileHeight = 0;
    uint32_t compression = 4;
    double resolution = 300;
    uint32_t unit = 1;
    const char* fileTag = "0FD_";
    const char* imageTag = "6RI_";
    std::vector<std::string> recordTags = {"0AR_"}; /* one record per tag; the last qualifies */
    std::vector<Bytes> tiles;                       /* empty: absent tile */
    std::vector<int32_t> countOverride;             /* tile byte counts to write instead */
    uint32_t firstBlock = 20;
    bool secondBlock = false; /* the records go into a second block; the first is empty */
};

inline Bytes build(const TaggedFile& t) {
    Bytes b = {'x', 'H', 'M', '_'};
    b.resize(8);
    appendText(b, t.fileTag);
    putBe32(b, 12, 1);
    putBe32(b, 16, t.firstBlock);
    const size_t block1 = 20, block2 = block1 + 228;
    const size_t records = block2 + (t.secondBlock ? 228 : 0);
    const size_t image = records + 16 * t.recordTags.size();
    b.resize(image, 0);
    const size_t block = t.secondBlock ? block2 : block1;
    if (t.secondBlock) putBe32(b, block1, uint32_t(block2));
    for (size_t k = 0; k < t.recordTags.size(); ++k) {
        const size_t r = records + 16 * k;
        putBe32(b, block + 32 * (k + 1), uint32_t(r));
        std::memcpy(b.data() + r, t.recordTags[k].data(), 4);
        putBe32(b, r + 4, uint32_t(image));
        putBe32(b, r + 12, t.unit);
    }
    b.resize(image + 92, 0);
    std::memcpy(b.data() + image, t.imageTag, 4);
    putBe32(b, image + 4, t.compression);
    uint64_t bits;
    std::memcpy(&bits, &t.resolution, 8);
    putBe32(b, image + 8, uint32_t(bits >> 32));
    putBe32(b, image + 12, uint32_t(bits));
    putBe32(b, image + 64, uint32_t(t.columns));
    putBe32(b, image + 68, uint32_t(t.rows));
    putBe32(b, image + 72, uint32_t(t.tileWidth));
    putBe32(b, image + 76, uint32_t(t.tileHeight));
    const size_t dir = b.size();
    b.resize(dir + 12 * t.tiles.size(), 0);
    for (size_t k = 0; k < t.tiles.size(); ++k) {
        putBe32(b, dir + 12 * k, uint32_t(b.size()));
        int32_t n = k < t.countOverride.size() ? t.countOverride[k] : int32_t(t.tiles[k].size());
        putBe32(b, dir + 12 * k + 4, uint32_t(n));
        append(b, t.tiles[k]);
    }
    return b;
}

/* Rows of a picture packed as uncompressed segments and tiles store them: (columns + 7) / 8
 * bytes a row, most significant bit first. */
inline Bytes packRows(const ccitt_test::Picture& p) {
    const size_t stride = size_t(p.columns + 7) / 8;
    Bytes b(stride * size_t(p.rows), 0);
    for (int y = 0; y < p.rows; ++y)
        for (int x = 0; x < p.columns; ++x)
            if (p.row(y)[x]) b[stride * size_t(y) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return b;
}

/* G3 one-dimensional rows, each ended by an EOL, without the page's leading EOL and RTC. */
inline Bytes g3Rows(const ccitt_test::Picture& p) {
    CcittState st = ccitt_test::freshState();
    ccitt_test::MemoryOutput mo;
    ccitt_test::RowBuffer b(p.columns);
    for (int y = 0; y < p.rows; ++y) {
        ccitt_test::runsFromPixels(p.row(y), p.columns, b.row());
        ccittEncodeG3(&st, &mo.out, p.columns, b.row(), 0);
    }
    ccittEncodeG3Rtc(&st, &mo.out);
    return mo.finish();
}

/* One segment of a FileNET tile: the file's coding byte, its rows and its bytes. */
struct ImgSegment {
    uint8_t coding;
    uint8_t rows;
    Bytes data;
};
using ImgSegments = std::vector<ImgSegment>;

inline void appendSegments(Bytes& b, const ImgSegments& segments) {
    for (const ImgSegment& s : segments) {
        b.push_back(s.coding);
        b.push_back(s.rows);
        putBe16(b, b.size(), uint32_t(s.data.size()));
    }
    for (const ImgSegment& s : segments)
        append(b, s.data);
}

/* The simple variant: byte 2, flags (orientation in bits 0-1, resolution code in bits 4-6),
 * segment count, columns, rows, the table, the segments. */
inline Bytes filenetSimple(int columns, int rows, uint8_t flags, const ImgSegments& segments) {
    Bytes b = {2, flags};
    putBe16(b, 2, uint32_t(segments.size()));
    putBe16(b, 4, uint32_t(columns));
    putBe16(b, 6, uint32_t(rows));
    appendSegments(b, segments);
    return b;
}

/* The tiled variant as our writer lays it out, but with any tile size, orientation and
 * resolution: directory (tag 2 size, tag 1 image header at 1024), zeros, the image header,
 * the tile directory and the tiles in order. */
struct ImgFile {
    int columns = 0, rows = 0, tileWidth = 0, tileHeight = 0;
    int orientation = 0;
    int dpi = 300;
    std::vector<ImgSegments> tiles;
    uint32_t tileMagic = 0x33323349;
};

inline Bytes build(const ImgFile& f) {
    Bytes b = {3, 0, 0, 0};
    putBe32(b, 4, 2);
    putBe32(b, 8, 2);
    putBe32(b, 12, uint32_t(f.columns));
    putBe32(b, 16, uint32_t(f.rows));
    putBe32(b, 20, 1);
    putBe32(b, 24, 1024);
    b.resize(1024, 0);
    const uint32_t header[] = {0x12345678,
                               3,
                               2,
                               uint32_t(f.orientation),
                               uint32_t(f.dpi),
                               0,
                               uint32_t(f.columns),
                               uint32_t(f.rows),
                               uint32_t(f.tileWidth),
                               uint32_t(f.tileHeight)};
    for (uint32_t v : header)
        putBe32(b, b.size(), v);
    const size_t dir = b.size();
    b.resize(dir + 8 * f.tiles.size(), 0);
    for (size_t t = 0; t < f.tiles.size(); ++t) {
        const size_t start = b.size();
        putBe32(b, start, f.tileMagic);
        putBe32(b, start + 4, uint32_t(f.tiles[t].size()));
        appendSegments(b, f.tiles[t]);
        putBe32(b, dir + 8 * t, uint32_t(start - 1024));
        putBe32(b, dir + 8 * t + 4, uint32_t(b.size() - start));
    }
    putBe32(b, 28, uint32_t(b.size() - 1024));
    return b;
}

} // namespace older_test

#endif
