/*
 * refmodel.h - a flat-bitmap reference model for the picture tests.
 *
 * A Bitmap holds one byte per pixel and knows nothing of tiles.  Pictures are built from it
 * either directly (slots and tile words set here from the documented layout, without the row
 * writers) or through the row writers under test, and read back directly from the slots; so a
 * picture operation can be checked against the same operation on flat bitmaps.
 *
 * Tests that touch run lists or packed rows need rastHeap: hold a RastHeapScope.
 */
#ifndef ZELRAST_PIXMILL_TESTS_REFMODEL_H
#define ZELRAST_PIXMILL_TESTS_REFMODEL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rast.h"
#include "tpicture.h"

namespace refmodel {

struct Bitmap {
    int rows = 0;
    int columns = 0;
    std::vector<uint8_t> px; /* row-major, 1 black */

    Bitmap() = default;
    Bitmap(int r, int c, int value = 0) : rows(r), columns(c), px((size_t)r * c, (uint8_t)value) {}
    int get(int x, int y) const { return px[(size_t)y * columns + x]; }
    void set(int x, int y, int v) { px[(size_t)y * columns + x] = (uint8_t)(v != 0); }
    bool operator==(const Bitmap& o) const {
        return rows == o.rows && columns == o.columns && px == o.px;
    }
    long long count() const {
        long long n = 0;
        for (uint8_t v : px)
            n += v;
        return n;
    }
    /* Sets (v = 1) or clears the rectangle of columns x0..x1 and rows y0..y1, clipped. */
    void fillRect(int x0, int y0, int x1, int y1, int v) {
        for (int y = std::max(0, y0); y <= std::min(rows - 1, y1); y++)
            for (int x = std::max(0, x0); x <= std::min(columns - 1, x1); x++)
                set(x, y, v);
    }
    /* One-pixel line from (x0, y0) to (x1, y1), clipped (Bresenham). */
    void drawLine(int x0, int y0, int x1, int y1, int v) {
        int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            if (x0 >= 0 && x0 < columns && y0 >= 0 && y0 < rows) set(x0, y0, v);
            if (x0 == x1 && y0 == y1) break;
            int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
};

/* Seeded random picture made of 32 x 32 blocks that are white, black, noise, or sparse with
 * runs, at offsets that do not always match the tile grid; so pictures built from it hold
 * uniform slots, stored tiles and runs that cross tile boundaries. */
inline Bitmap randomBitmap(int rows, int columns, uint32_t seed) {
    Bitmap b(rows, columns);
    std::mt19937 rng(seed);
    int ox = (int)(rng() % 32), oy = (int)(rng() % 32);
    for (int by = -oy; by < rows; by += 32) {
        for (int bx = -ox; bx < columns; bx += 32) {
            int kind = (int)(rng() % 5);
            for (int y = std::max(0, by); y < std::min(rows, by + 32); y++) {
                int x = std::max(0, bx), xe = std::min(columns, bx + 32);
                while (x < xe) {
                    int v = 0;
                    switch (kind) {
                    case 0:
                        v = 0;
                        break;
                    case 1:
                        v = 1;
                        break;
                    case 2:
                        v = (int)(rng() & 1);
                        break;
                    case 3:
                        v = (rng() % 7) == 0;
                        break;
                    default: {
                        int len = 1 + (int)(rng() % 12);
                        int c = (int)(rng() % 3 == 0);
                        for (int k = 0; k < len && x < xe; k++, x++)
                            b.set(x, y, c);
                        continue;
                    }
                    }
                    b.set(x, y, v);
                    x++;
                }
            }
        }
    }
    return b;
}

/* Seeded drawing: mostly white, with thin lines at any angle, axis-parallel strokes of a few
 * pixels, outlined and filled rectangles (whose inside gives black tiles) and filled discs,
 * so pictures built from it hold white codes, black codes and sparse stored tiles, as a
 * scanned drawing does. */
inline Bitmap drawnBitmap(int rows, int columns, uint32_t seed) {
    Bitmap b(rows, columns);
    std::mt19937 rng(seed);
    auto at = [&](int n) { return (int)(rng() % (uint32_t)n); };
    int shapes = 4 + (rows + columns) / 40;
    for (int i = 0; i < shapes; i++) {
        int x = at(columns), y = at(rows), w = 1 + at(std::max(1, columns / 2)),
            h = 1 + at(std::max(1, rows / 2));
        switch (rng() % 5) {
        case 0:
            b.drawLine(x, y, at(columns), at(rows), 1);
            break;
        case 1: { // a stroke a few pixels wide
            int t = 1 + at(4);
            if (rng() % 2)
                b.fillRect(x, y, x + w, y + t - 1, 1);
            else
                b.fillRect(x, y, x + t - 1, y + h, 1);
            break;
        }
        case 2:
            b.fillRect(x, y, x + w, y, 1), b.fillRect(x, y + h, x + w, y + h, 1);
            b.fillRect(x, y, x, y + h, 1), b.fillRect(x + w, y, x + w, y + h, 1);
            break;
        case 3:
            b.fillRect(x, y, x + 40 + w / 4, y + 40 + h / 4, 1);
            break;
        default: {
            int r = 1 + at(20);
            for (int dy = -r; dy <= r; dy++)
                for (int dx = -r; dx <= r; dx++)
                    if (dx * dx + dy * dy <= r * r && x + dx >= 0 && x + dx < columns &&
                        y + dy >= 0 && y + dy < rows)
                        b.set(x + dx, y + dy, 1);
            break;
        }
        }
    }
    return b;
}

/* Widths where words and tiles begin and end: one pixel, one short of a word, one word, one
 * past it, two words and one pixel, and a wide row. */
constexpr int kEdgeWidths[] = {1, 31, 32, 33, 65, 1000};

/* Black runs of row y as an sline (pairs and the (-1, -1) terminator). */
inline std::vector<int32_t> rowRuns(const Bitmap& b, int y, int first = 0, int last = -1) {
    if (last < 0) last = b.columns - 1;
    std::vector<int32_t> runs;
    for (int x = first; x <= last;) {
        if (!b.get(x, y)) {
            x++;
            continue;
        }
        int s = x;
        while (x <= last && b.get(x, y))
            x++;
        runs.push_back(s);
        runs.push_back(x);
    }
    runs.push_back(-1);
    runs.push_back(-1);
    return runs;
}

/* Bit of pixel c inside a tile word as it lies in memory (independent of the product code). */
inline uint32_t wordBit(int c) {
    return (uint32_t)1 << (8 * (c / 8) + 7 - c % 8);
}

/* Row y packed into whole tile words (ceil(columns / 32) words). */
inline std::vector<uint32_t> rowWords(const Bitmap& b, int y) {
    std::vector<uint32_t> w((size_t)(b.columns + 31) / 32, 0);
    for (int x = 0; x < b.columns; x++)
        if (b.get(x, y)) w[x / 32] |= wordBit(x % 32);
    return w;
}

/* Pixel (x, y) read straight from the slots; the margin is reachable too. */
inline int pixelOf(const TPicture* p, int x, int y) {
    TileSlot s = p->rowTable[y / 32][x / 32];
    if (SlotIsWhite(s)) return 0;
    if (SlotIsBlack(s)) return 1;
    return (SlotTile(s)->words[y % 32] & wordBit(x % 32)) != 0;
}

/* The picture's pixels as a Bitmap, read straight from the slots. */
inline Bitmap fromPicture(const TPicture* p) {
    Bitmap b((int)p->rows, (int)p->columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            b.set(x, y, pixelOf(p, x, y));
    return b;
}

/* A picture of the bitmap built by hand: every 32 x 32 block becomes a white or black code
 * when uniform (margin counted white), else a stored tile.  Null when out of memory. */
inline TPicture* toPicture(const Bitmap& b) {
    TPicture* p = AllocTPicture((uint32_t)b.rows, (uint32_t)b.columns);
    if (!p) return nullptr;
    for (uint32_t tr = 0; tr < p->tileRows; tr++) {
        for (uint32_t tc = 0; tc < p->tileColumns; tc++) {
            TPictureTile t{};
            int black = 0, inside = 0;
            for (int r = 0; r < 32; r++) {
                int y = (int)tr * 32 + r;
                for (int c = 0; c < 32; c++) {
                    int x = (int)tc * 32 + c;
                    if (y >= b.rows || x >= b.columns) continue;
                    inside++;
                    if (b.get(x, y)) black++, t.words[r] |= wordBit(c);
                }
            }
            TileSlot& slot = p->rowTable[tr][tc];
            if (black == 0) continue;
            if (black == inside && inside == 1024) {
                slot = TILE_BLACK;
                continue;
            }
            TPictureTile* tile = AllocTPictureTile(p, 0);
            if (!tile) {
                FreeTPicture(p);
                return nullptr;
            }
            *tile = t;
            slot = TileToSlot(tile);
        }
    }
    return p;
}

/* A picture of the bitmap written row by row with WriteSlineTPicture. */
inline TPicture* toPictureByRuns(const Bitmap& b) {
    TPicture* p = AllocTPicture((uint32_t)b.rows, (uint32_t)b.columns);
    for (int y = 0; p && y < b.rows; y++) {
        std::vector<int32_t> runs = rowRuns(b, y);
        if (!WriteSlineTPicture(p, (uint32_t)y, runs.data(), 1)) {
            FreeTPicture(p);
            return nullptr;
        }
    }
    return p;
}

/* A picture of the bitmap written row by row with WriteBitmapStringTPicture. */
inline TPicture* toPictureByWords(const Bitmap& b) {
    TPicture* p = AllocTPicture((uint32_t)b.rows, (uint32_t)b.columns);
    for (int y = 0; p && y < b.rows; y++) {
        std::vector<uint32_t> w = rowWords(b, y);
        if (!WriteBitmapStringTPicture(p, (uint32_t)y, 0, w.data(), (int32_t)w.size())) {
            FreeTPicture(p);
            return nullptr;
        }
    }
    return p;
}

/* Sets random bits in the margin of the last tile column and row (splitting uniform slots),
 * leaving every pixel inside the picture as it was. */
inline void scribbleMargin(TPicture* p, uint32_t seed) {
    std::mt19937 rng(seed);
    auto touch = [&](uint32_t tr, uint32_t tc) {
        TileSlot& slot = p->rowTable[tr][tc];
        if (!SlotIsTile(slot)) {
            TPictureTile* t = AllocTPictureTile(p, SlotIsBlack(slot) ? -1 : 0);
            if (!t) return;
            slot = TileToSlot(t) | (slot & TILE_SAVED);
        }
        TPictureTile* t = SlotTile(slot);
        for (int r = 0; r < 32; r++)
            for (int c = 0; c < 32; c++) {
                uint32_t y = tr * 32 + r, x = tc * 32 + c;
                if ((y >= p->rows || x >= p->columns) && (rng() & 1)) t->words[r] |= wordBit(c);
            }
    };
    if (p->tileCount == 0) return;
    if (p->columns % 32)
        for (uint32_t tr = 0; tr < p->tileRows; tr++)
            touch(tr, p->tileColumns - 1);
    if (p->rows % 32)
        for (uint32_t tc = 0; tc < p->tileColumns; tc++)
            touch(p->tileRows - 1, tc);
}

/* A picture of b with random margin bits and the TILE_SAVED mark on about a third of its
 * slots: neither may show in any result, and a write must keep every mark. */
inline TPicture* markedPicture(const Bitmap& b, uint32_t seed) {
    TPicture* p = toPicture(b);
    scribbleMargin(p, seed);
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < p->tileCount; i++)
        if (rng() % 3 == 0) TPictureSlots(p)[i] |= TILE_SAVED;
    return p;
}

/* Equality of a picture's pixels (inside its size) with a bitmap, naming the first mismatch. */
inline testing::AssertionResult samePixels(const TPicture* p, const Bitmap& b) {
    if (!p) return testing::AssertionFailure() << "no picture";
    if ((int)p->rows != b.rows || (int)p->columns != b.columns)
        return testing::AssertionFailure() << "size " << p->rows << "x" << p->columns
                                           << " expected " << b.rows << "x" << b.columns;
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            if (pixelOf(p, x, y) != b.get(x, y))
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << pixelOf(p, x, y);
    return testing::AssertionSuccess();
}

/* Takes blocks from the room the picture's pool has not carved yet (the rest of the last page
 * and the pages left in its run) until `left` remain, so that the new tile after them needs a
 * heap call. */
inline void takeCarvedRoom(TPicture* p, int64_t left = 0) {
    const BlockPool& pool = p->tilePool;
    while ((int64_t)(pool.perPage - pool.used) + (int64_t)pool.spare * pool.perPage > left)
        AllocTileBlock(p);
}

/* Owns a picture for the length of a test. */
struct PictureFree {
    void operator()(TPicture* p) const { FreeTPicture(p); }
};
using PicturePtr = std::unique_ptr<TPicture, PictureFree>;

/* A fresh all-white picture. */
inline PicturePtr whitePicture(int rows, int columns) {
    return PicturePtr(AllocTPicture(uint32_t(rows), uint32_t(columns)));
}

/* Holds rastHeap for the lifetime of a test. */
struct RastHeapScope {
    RastHeapScope() { rastHeapEnter(); }
    ~RastHeapScope() { rastHeapLeave(); }
    RastHeapScope(const RastHeapScope&) = delete;
    RastHeapScope& operator=(const RastHeapScope&) = delete;
};

/* Collects the codes and names passed to rastErrorHook while alive. */
struct ErrorLog {
    struct Item {
        int32_t code;
        std::string name;
    };
    static std::vector<Item>& items() {
        static std::vector<Item> v;
        return v;
    }
    static void trap(int32_t code, const char* name) { items().push_back({code, name}); }
    ErrorLog() {
        items().clear();
        rastErrorTrap = trap;
        rastClearError();
    }
    ~ErrorLog() { rastErrorTrap = nullptr; }
    bool empty() const { return items().empty(); }
    const Item& last() const { return items().back(); }
};

/* Checks that op refuses a copy of b that records undo: 0 back, RAST_ERR_UNDO_ACTIVE raised
 * under name, pixels untouched. */
inline void expectRefusedWhileRecording(const Bitmap& b, const char* name,
                                        const std::function<int(TPicture*)>& op) {
    SCOPED_TRACE(name);
    PicturePtr p(toPicture(b));
    ASSERT_EQ(UndoProtectTPicture(p.get()), 1);
    ErrorLog log;
    EXPECT_EQ(op(p.get()), 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.last().code, RAST_ERR_UNDO_ACTIVE);
    EXPECT_EQ(log.last().name, name);
    EXPECT_TRUE(samePixels(p.get(), b));
}

/* Checks that a picture-making call fails: null back, code raised under name. */
inline void expectNoPicture(const char* name, int code, const std::function<TPicture*()>& call) {
    SCOPED_TRACE(testing::Message() << name << " " << code);
    ErrorLog log;
    EXPECT_EQ(call(), nullptr);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.last().code, code);
    EXPECT_EQ(log.last().name, name);
}

/* The picture sizes the property tests sweep. */
struct Size {
    int rows;
    int columns;
};
constexpr Size kPropertySizes[] = {{1, 1}, {31, 33}, {64, 64}, {1000, 777}};
inline void PrintTo(const Size& s, std::ostream* os) {
    *os << s.rows << "x" << s.columns;
}
inline std::string sizeName(const testing::TestParamInfo<Size>& info) {
    return std::to_string(info.param.rows) + "x" + std::to_string(info.param.columns);
}

} // namespace refmodel

#endif
