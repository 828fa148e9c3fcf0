/*
 * ladder.cpp - the resolution ladder of object sets.
 *
 *   scBuildLadder, scBuildLadderFrom, scAddLevel, scAddLevelLeavingSmall, scFindLevel,
 *   scGrabLevelObjects, scFreeLadder.
 *
 * Level 0 holds the objects of the page picture itself; level k those of the page reduced by
 * 2^k (reductions OR, so an object of level 0 lies wholly inside one object of every level
 * above), their boxes scaled back to page pixels so that every level speaks in the page's
 * coordinates.  Level 2 is made differently: the boxes of the mid-sized unclassified objects
 * below it are filled into a blank page and that mask is reduced, so level 2 sees blocks of
 * text rather than letters.  Levels are linked in the order of k, reached through level 0.
 */
#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "scobject.h"
#include "tidystate.h"
#include "rastdraw.h"
#include "tpxform.h"

namespace {

constexpr int32_t maskLevel = 2;   /* the level made from the objects' boxes */
constexpr int32_t maskMinSide = 9; /* boxes with a side strictly between this and half an inch */

ScLevel* ladderBase(ScLevel* level) {
    while (level->prev)
        level = level->prev;
    return level;
}

void ladderDropObjects(ScLevel* level) {
    scFreeObjectSet(level->set);
    if (level->array && rastHeap) heapFree(rastHeap, level->array);
    level->set = nullptr;
    level->array = nullptr;
    level->objects = nullptr;
    level->large = nullptr;
    level->count = 0;
}

int32_t ladderHold(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

/* Level k coordinates to page pixels; mass by the area of a level pixel.  The shape figures
 * stay as measured. */
void ladderScaleBack(ScObject* o, int32_t k) {
    int64_t unit = int64_t{1} << k;
    o->xmin = ladderHold(int64_t{o->xmin} * unit);
    o->ymin = ladderHold(int64_t{o->ymin} * unit);
    o->xmax = ladderHold(int64_t{o->xmax} * unit + unit - 1);
    o->ymax = ladderHold(int64_t{o->ymax} * unit + unit - 1);
    o->mass = ladderHold(int64_t{o->mass} * unit * unit);
    o->width = ladderHold(int64_t{o->xmax} - o->xmin + 1);
    o->height = ladderHold(int64_t{o->ymax} - o->ymin + 1);
}

/* The target column of every page column when the scaler reduces `columns` columns by `unit`,
 * as its byte tables place each pixel (a pixel its tables would put before column 0 counts in
 * column 0).  Empty when some pixel reaches no single target column, or when the columns do
 * not step onto consecutive target columns in order: a box's columns are then not one span of
 * target columns. */
std::vector<int32_t> ladderColumnMap(uint32_t columns, int64_t unit) {
    std::vector<int32_t> map;
    if (columns == 0 || columns > 8u * uint32_t(BYTE_SCALE_CAPACITY)) return map;
    BuildByteScaleTables(0, int32_t(columns - 1), 0, int32_t((columns - 1) / unit));
    map.resize(columns);
    for (uint32_t x = 0; x < columns; x++) {
        const uint32_t i = x / 8;
        const int32_t count = ByteScaleCount[i], index = ByteScaleIndex[i];
        const uint32_t r = count == 0 ? 0
                                      : uint32_t(ByteReduceTables[count][0x80u >> (x % 8)])
                                            << ByteScaleShift[i];
        const uint32_t bits = r & 0xFFFF, lo = r & 0xFF, hi = bits >> 8;
        int32_t to;
        if (bits == 0 || (bits & (bits - 1)) != 0) /* no target pixel, or two */
            to = -1;
        else if (lo)
            to = 8 * index + __builtin_clz(lo) - 24;
        else
            to = index > 0 ? 8 * (index - 1) + __builtin_clz(hi) - 24 : 0;
        const int32_t step = x == 0 ? 0 : to - map[x - 1];
        if (to < 0 || step < 0 || step > 1) return {};
        map[x] = to;
    }
    return map;
}

/* Sets the mask's pixels in rows r0 .. r1 of the tile at slot; false when no tile can be had. */
bool ladderSetInTile(TPicture* picture, TileSlot& slot, uint32_t mask, uint32_t r0, uint32_t r1) {
    if (SlotIsBlack(slot)) return true;
    if (SlotIsWhite(slot)) {
        TPictureTile* tile = AllocTPictureTile(picture, 0);
        if (!tile) return false;
        slot = TileToSlot(tile) | (slot & TILE_SAVED);
    }
    uint32_t* words = SlotTile(slot)->words;
    for (uint32_t r = r0; r <= r1; r++)
        words[r] |= mask;
    return true;
}

/* The pixels first .. last of a tile row as a mask of its words. */
uint32_t ladderColumnsMask(uint32_t first, uint32_t last) {
    return PixelMaskTable[first] & (last == TILE_SIZE - 1 ? ~0u : ~PixelMaskTable[last + 1]);
}

/* Sets the pixels of the inclusive box, inside the picture, a tile at a time: a mask's boxes
 * are a few pixels on a side, where the general rectangle fill costs many times the setting.
 * False when no tile can be had. */
bool ladderSetBox(TPicture* picture, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    const uint32_t tc0 = x0 / TILE_SIZE, tc1 = x1 / TILE_SIZE;
    const uint32_t tr0 = y0 / TILE_SIZE, tr1 = y1 / TILE_SIZE;
    /* most boxes lie in one tile */
    if (tc0 == tc1 && tr0 == tr1)
        return ladderSetInTile(picture, picture->rowTable[tr0][tc0],
                               ladderColumnsMask(x0 % TILE_SIZE, x1 % TILE_SIZE), y0 % TILE_SIZE,
                               y1 % TILE_SIZE);
    for (uint32_t tr = tr0; tr <= tr1; tr++) {
        const uint32_t r0 = tr == tr0 ? y0 % TILE_SIZE : 0;
        const uint32_t r1 = tr == tr1 ? y1 % TILE_SIZE : TILE_SIZE - 1;
        TileSlot* row = picture->rowTable[tr];
        for (uint32_t tc = tc0; tc <= tc1; tc++) {
            const uint32_t first = tc == tc0 ? x0 % TILE_SIZE : 0;
            const uint32_t last = tc == tc1 ? x1 % TILE_SIZE : TILE_SIZE - 1;
            if (!ladderSetInTile(picture, row[tc], ladderColumnsMask(first, last), r0, r1))
                return false;
        }
    }
    return true;
}

/* The mask made at the reduced size: the scaler ORs target row i from page rows unit i ..
 * unit i + unit and each target column from the page columns its tables map there, so a box's
 * pixels reduce to a box of target rows and columns, filled on a picture 4^k times smaller.
 * *tried is false when the boxes or the columns do not allow it. */
TPicture* ladderMaskReduced(const TPicture* page, int32_t k, const GeoExtents* boxes, int64_t count,
                            bool* tried) {
    const int64_t unit = int64_t{1} << k;
    *tried = false;
    const double columns = page->columns, rows = page->rows;
    if (k < 1 || page->columns < unit || page->rows < unit) return nullptr;
    for (int64_t i = 0; i < count; i++) {
        const GeoExtents& b = boxes[i];
        /* whole pixels inside the page (the comparisons fail on NaN too) */
        if (!(b.xmin >= 0 && b.xmin <= b.xmax && b.xmax < columns && b.ymin >= 0 &&
              b.ymin <= b.ymax && b.ymax < rows) ||
            double(int64_t(b.xmin)) != b.xmin || double(int64_t(b.xmax)) != b.xmax ||
            double(int64_t(b.ymin)) != b.ymin || double(int64_t(b.ymax)) != b.ymax)
            return nullptr;
    }
    const std::vector<int32_t> map = ladderColumnMap(page->columns, unit);
    if (map.empty()) return nullptr;
    *tried = true;
    const int64_t targetRows = int64_t{page->rows} / unit + 1;
    const int64_t targetColumns = int64_t{page->columns} / unit + 1;
    TPicture* reduced = AllocTPicture(uint32_t(targetRows), uint32_t(targetColumns));
    if (!reduced) return nullptr;
    reduced->columnDPI = page->columnDPI;
    reduced->rowDPI = page->rowDPI;
    for (int64_t i = 0; i < count; i++) {
        const GeoExtents& b = boxes[i];
        const int64_t y0 = int64_t(b.ymin), y1 = int64_t(b.ymax);
        /* target row i reads page rows unit i .. unit i + unit (the rows are not negative, so
         * shifts divide) */
        const int64_t r0 = std::max<int64_t>(((y0 + unit - 1) >> k) - 1, 0);
        const int64_t c0 = map[size_t(b.xmin)];
        const int64_t c1 = std::min<int64_t>(map[size_t(b.xmax)], targetColumns - 1);
        if (c0 > c1) continue; /* wholly past the last column */
        if (!ladderSetBox(reduced, uint32_t(c0), uint32_t(r0), uint32_t(c1), uint32_t(y1 >> k))) {
            FreeTPicture(reduced);
            return nullptr;
        }
    }
    return reduced;
}

/* The page picture with a filled box for every unclassified object of level whose height or
 * width lies strictly between 9 pixels and half an inch, reduced by 2^k; null on failure. */
TPicture* ladderBoxMask(ScLevel* level, TPicture* page, int32_t k) try {
    const int32_t half = scPageDpi(page) / 2;
    std::vector<GeoExtents> boxes;
    for (int32_t i = 0; i < level->count; i++) {
        const ScObject* o = level->array[i];
        bool mid = (o->height > maskMinSide && o->height < half) ||
                   (o->width > maskMinSide && o->width < half);
        if (o->cls != SC_CLASS_NONE || !mid) continue;
        /* boxes of a reduced level may reach past the page by up to 2^j - 1 pixels */
        boxes.push_back({double(o->xmin), double(o->ymin),
                         double(std::min<int64_t>(o->xmax, int64_t{page->columns} - 1)),
                         double(std::min<int64_t>(o->ymax, int64_t{page->rows} - 1))});
    }
    return scReducedBoxMask(page, k, boxes.data(), int64_t(boxes.size()));
} catch (const std::bad_alloc&) {
    return rastRaise(RAST_ERR_MEMORY, "scAddLevel"), nullptr;
}

/* The level takes set (the caller's no more) with an array of its objects in list order;
 * 0 when memory runs out, the set then freed. */
int32_t ladderTakeSet(ScLevel* level, ScObjectSet* set, const char* name) {
    ScObject** array = static_cast<ScObject**>(
        AllocRastMemory(static_cast<uint64_t>(set->count) * sizeof(ScObject*)));
    if (!array) {
        scFreeObjectSet(set);
        return rastRaise(RAST_ERR_MEMORY, name);
    }
    int32_t n = 0;
    for (ScObject* o = set->objects; o; o = o->next) {
        array[n++] = o;
        if (level->level > 0) ladderScaleBack(o, level->level);
    }
    level->set = set;
    level->count = set->count;
    level->objects = set->objects;
    level->array = array;
    return 1;
}

/* What the clearing reads of the level's picture, held apart from it: the tile words it writes
 * could otherwise be the picture's fields, read again after every write. */
struct ApartView {
    TileSlot* const* rowTable;
    uint32_t rows, columns, tileColumns;
};

/* The words of the tile at tile row tr, column tc: those of a white tile, or past the last
 * column, are zero; null for a black one. */
const uint32_t* ladderTileWords(const ApartView& v, uint32_t tr, uint32_t tc) {
    static const uint32_t white[TILE_SIZE] = {};
    if (tc >= v.tileColumns) return white;
    const TileSlot s = v.rowTable[tr][tc];
    return SlotIsTile(s) ? SlotTile(s)->words : SlotIsBlack(s) ? nullptr : white;
}

/* Bits first .. last (0 the top one) of a 64-bit row. */
uint64_t ladderSpan(uint32_t first, uint32_t last) {
    return (~uint64_t{0} >> first) & (~uint64_t{0} << (63 - last));
}

/* The words of row y of a surround's tiles, its first tile column in the top half, as the
 * pixels lie: upper holds the words of the surround's first tile row, lower of its last. */
uint64_t ladderRowBits(const uint32_t* const upper[2], const uint32_t* const lower[2], uint32_t y,
                       uint32_t top) {
    const uint32_t* const* at = (y ^ top) < uint32_t(TILE_SIZE) ? upper : lower;
    return uint64_t{__builtin_bswap32(at[0][y % TILE_SIZE])} << 32 |
           __builtin_bswap32(at[1][y % TILE_SIZE]);
}

/* ladderClearApart's case of a surround in one tile: rows top .. bottom and columns left ..
 * right round the box, each the box's own where the picture's edge cuts it off (never, when
 * whole).  A speck's surround is three to five rows: they are read without a loop whose end the
 * rows' count decides, as the box's rows are cleared (a row read or cleared twice changes
 * nothing). */
template <bool whole>
bool ladderClearInTile(const ApartView v, uint32_t left, uint32_t top, uint32_t right,
                       uint32_t bottom, uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1) {
    const TileSlot s = v.rowTable[top / TILE_SIZE][left / TILE_SIZE];
    if (!SlotIsTile(s)) return false;
    uint32_t* const words = SlotTile(s)->words;
    const uint32_t t = top % TILE_SIZE, b = bottom % TILE_SIZE;
    const uint32_t ring = RunMaskTable[left % TILE_SIZE * TILE_SIZE + right - left + 1];
    const uint32_t inside = RunMaskTable[c0 % TILE_SIZE * TILE_SIZE + c1 - c0 + 1];
    uint32_t any = words[t] | words[std::min(t + 1, b)] | words[std::min(t + 2, b)] |
                   words[std::min(t + 3, b)] | words[std::min(t + 4, b)];
    for (uint32_t y = t + 5; y <= b; y++)
        any |= words[y];
    const uint32_t ends =
        whole ? words[t] | words[b] : (top < r0 ? words[t] : 0) | (bottom > r1 ? words[b] : 0);
    if ((any & ring & ~inside) | (ends & inside)) return false;
    /* all three read before any is written: a row written twice is then written the same, and
     * no read waits on a write */
    const uint32_t y0 = r0 % TILE_SIZE, y1 = r1 % TILE_SIZE;
    const uint32_t y2 = std::min(y0 + 1, y1), y3 = std::min(y0 + 2, y1);
    const uint32_t w0 = words[y0], w2 = words[y2], w3 = words[y3];
    words[y0] = w0 & ~inside;
    words[y2] = w2 & ~inside;
    words[y3] = w3 & ~inside;
    for (uint32_t y = y0 + 3; y <= y1; y++)
        words[y] &= ~inside;
    return true;
}

/* Clears the reduced box (inclusive, inside the picture) when the pixels round it are white:
 * every component it meets then lies inside it.  False when they are not, or when a tile it
 * reads is uniformly black. */
bool ladderClearApart(const ApartView v, uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1) {
    /* most boxes lie off the picture's edges with their surround in one tile, which no edge
     * cuts (a box on the first row or column fails the first test as its surround wraps) */
    if (((((r0 - 1) ^ (r1 + 1)) | ((c0 - 1) ^ (c1 + 1))) < uint32_t(TILE_SIZE)) &
        (c1 + 1 < v.columns) & (r1 + 1 < v.rows))
        return ladderClearInTile<true>(v, c0 - 1, r0 - 1, c1 + 1, r1 + 1, c0, r0, c1, r1);
    const uint32_t left = c0 - (c0 > 0 ? 1 : 0), right = c1 + (c1 + 1 < v.columns ? 1 : 0);
    const uint32_t top = r0 - (r0 > 0 ? 1 : 0), bottom = r1 + (r1 + 1 < v.rows ? 1 : 0);
    if (((top ^ bottom) | (left ^ right)) < uint32_t(TILE_SIZE))
        return ladderClearInTile<false>(v, left, top, right, bottom, c0, r0, c1, r1);
    /* else over two tile columns, which may be two tile rows: white tiles and those past the
     * last column read as white, a black one refuses */
    const uint32_t tc = left / TILE_SIZE, base = tc * TILE_SIZE;
    const uint32_t* upper[2];
    const uint32_t* lower[2];
    for (uint32_t k = 0; k < 2; k++) {
        upper[k] = ladderTileWords(v, top / TILE_SIZE, tc + k);
        lower[k] = ladderTileWords(v, bottom / TILE_SIZE, tc + k);
        if (!upper[k] || !lower[k]) return false;
    }
    const uint64_t ring = ladderSpan(left - base, right - base);
    const uint64_t inside = ladderSpan(c0 - base, c1 - base);
    uint64_t any = 0;
    for (uint32_t i = 0; i < 5; i++)
        any |= ladderRowBits(upper, lower, std::min(top + i, bottom), top);
    for (uint32_t y = top + 5; y <= bottom; y++)
        any |= ladderRowBits(upper, lower, y, top);
    const uint64_t ends = (top < r0 ? ladderRowBits(upper, lower, top, top) : 0) |
                          (bottom > r1 ? ladderRowBits(upper, lower, bottom, top) : 0);
    if ((any & ring & ~inside) | (ends & inside)) return false;
    for (uint32_t y = r0; y <= r1; y++)
        for (uint32_t k = 0; k < 2 && tc + k < v.tileColumns; k++) {
            const uint32_t part = uint32_t(inside >> (32 - 32 * k));
            const TileSlot s = v.rowTable[y / TILE_SIZE][tc + k];
            if (part && SlotIsTile(s))
                SlotTile(s)->words[y % TILE_SIZE] &= ~__builtin_bswap32(part);
        }
    return true;
}

/* Clears from the picture of level k (the page reduced by 2^k) the components that lie apart
 * within the reduced box of a small object of the page, the box at most `most` page pixels a
 * side.  Clearing a box whose surround is white takes whole components only, so every other
 * component, and whatever a later box's surround sees of it, stays as it was. */
void ladderLeaveSmallApart(TPicture* picture, const ScLevel* page, int32_t k, int32_t most) {
    if (TPictureIsRecording(picture) || picture->rows == 0 || picture->columns == 0) return;
    const ApartView v{picture->rowTable, picture->rows, picture->columns, picture->tileColumns};
    /* a box of w + 1 target columns holds (w + 1) 2^k page columns, at most `most`, and with its
     * surround lies within 32 bits of its first tile column; so for its rows */
    const int32_t across = (most >> k) - 1;
    if (across < 0) return;
    const uint32_t wide = uint32_t(std::min(across, TILE_SIZE - 3)), high = uint32_t(across);
    const uint32_t lastColumn = v.columns - 1, lastRow = v.rows - 1;
    ScObject* const* const objects = page->array;
    const int32_t count = page->count;
    for (int32_t i = 0; i < count; i++) {
        const ScObject* o = objects[i];
        if (o->width > most || o->height > most || (o->xmin | o->ymin) < 0) continue;
        /* target row r reads page rows 2^k r .. 2^k (r + 1) */
        const uint32_t reads = uint32_t((int64_t{o->ymin} + (int64_t{1} << k) - 1) >> k);
        const uint32_t r0 = reads - (reads > 0 ? 1 : 0);
        const uint32_t r1 = std::min(uint32_t(o->ymax) >> k, lastRow);
        const uint32_t c0 = uint32_t(o->xmin) >> k;
        const uint32_t c1 = std::min(uint32_t(o->xmax) >> k, lastColumn);
        /* unsigned: a box past the picture's last row or column wraps and goes too */
        if ((c1 - c0 > wide) | (r1 - r0 > high)) continue;
        ladderClearApart(v, c0, r0, c1, r1);
    }
}

} // namespace

TPicture* scReducedBoxMask(TPicture* page, int32_t k, const GeoExtents* boxes, int64_t count) {
    if (!page) return rastRaise(RAST_ERR_IMAGE, "scReducedBoxMask"), nullptr;
    bool tried = false;
    TPicture* reduced = nullptr;
    try {
        reduced = ladderMaskReduced(page, k, boxes, count, &tried);
    } catch (const std::bad_alloc&) {
        return rastRaise(RAST_ERR_MEMORY, "scReducedBoxMask"), nullptr;
    }
    if (tried) return reduced;
    TPicture* blank = rastAllocRegisterImage(page);
    if (!blank) return nullptr;
    const RastGC ink{1, 0, 1};
    for (int64_t i = 0; i < count; i++)
        if (!rastDrawFilledRectangle(blank, &boxes[i], &ink)) {
            FreeTPicture(blank);
            return nullptr;
        }
    const double scale = 1.0 / double(int64_t{1} << k);
    reduced = rastScaleImage(blank, scale, scale, 1);
    FreeTPicture(blank);
    return reduced;
}

int32_t scGrabLevelObjects(ScLevel* level, int32_t type) {
    static const char* const name = "scGrabLevelObjects";
    (void)type; /* the one kind of ladder */
    if (!level) return rastRaise(RAST_ERR_NULL, name);
    ladderDropObjects(level);
    ScObjectSet* set = scGrabPicture(level->picture);
    if (!set) return 0;
    return ladderTakeSet(level, set, name);
}

ScLevel* scAddLevel(ScLevel* level, int32_t k, int32_t type) {
    return scAddLevelLeavingSmall(level, k, type, 0);
}

ScLevel* scAddLevelLeavingSmall(ScLevel* level, int32_t k, int32_t type, int32_t most) {
    static const char* const name = "scAddLevel";
    if (!level) return rastRaise(RAST_ERR_NULL, name), nullptr;
    if (k < 0 || k > SC_LEVEL_MAX) return rastRaise(RAST_ERR_RANGE, name), nullptr;
    ScLevel* below = ladderBase(level);
    if (k == below->level) return below;
    while (below->next && below->next->level < k)
        below = below->next;
    if (below->next && below->next->level == k) return below->next;
    TPicture* page = ladderBase(level)->picture;
    TPicture* picture;
    if (k == maskLevel) {
        picture = ladderBoxMask(below, page, k);
    } else {
        double scale = 1.0 / double(int64_t{1} << (k - below->level));
        picture = rastScaleImage(below->picture, scale, scale, 1);
        if (picture && below->level == 0 && most > 0)
            ladderLeaveSmallApart(picture, below, k, most);
    }
    if (!picture) return nullptr;
    ScLevel* added = static_cast<ScLevel*>(AllocRastMemoryZeroed(1, sizeof(ScLevel)));
    if (!added) {
        FreeTPicture(picture);
        return rastRaise(RAST_ERR_MEMORY, name), nullptr;
    }
    added->picture = picture;
    added->level = k;
    if (!scGrabLevelObjects(added, type)) {
        FreeTPicture(picture);
        heapFree(rastHeap, added);
        return nullptr;
    }
    added->prev = below;
    added->next = below->next;
    if (below->next) below->next->prev = added;
    below->next = added;
    return added;
}

ScLevel* scBuildLadder(TPicture* picture, int32_t k, int32_t type) {
    static const char* const name = "scBuildLadder";
    if (!picture) return rastRaise(RAST_ERR_IMAGE, name), nullptr;
    if (k < 0 || k > SC_LEVEL_MAX) return rastRaise(RAST_ERR_RANGE, name), nullptr;
    ScLevel* base = static_cast<ScLevel*>(AllocRastMemoryZeroed(1, sizeof(ScLevel)));
    if (!base) return rastRaise(RAST_ERR_MEMORY, name), nullptr;
    base->picture = picture;
    if (!scGrabLevelObjects(base, type) || !scAddLevel(base, k, type)) {
        scFreeLadder(base);
        return nullptr;
    }
    return base;
}

ScLevel* scBuildLadderFrom(TPicture* picture, int32_t k, int32_t type, ScObjectSet* objects) {
    static const char* const name = "scBuildLadderFrom";
    if (!objects || !objects->pool) return scBuildLadder(picture, k, type);
    ScObjectSet given = *objects;
    *objects = ScObjectSet{};
    auto refuse = [&given](int32_t code) {
        FreeBlockPool(given.pool);
        return rastRaise(code, name), nullptr;
    };
    if (!picture) return refuse(RAST_ERR_IMAGE);
    if (k < 0 || k > SC_LEVEL_MAX) return refuse(RAST_ERR_RANGE);
    ScObjectSet* set = static_cast<ScObjectSet*>(AllocRastMemory(sizeof(ScObjectSet)));
    if (!set) return refuse(RAST_ERR_MEMORY);
    *set = given;
    ScLevel* base = static_cast<ScLevel*>(AllocRastMemoryZeroed(1, sizeof(ScLevel)));
    if (!base) {
        scFreeObjectSet(set);
        return rastRaise(RAST_ERR_MEMORY, name), nullptr;
    }
    base->picture = picture;
    if (!ladderTakeSet(base, set, name) || !scAddLevel(base, k, type)) {
        scFreeLadder(base);
        return nullptr;
    }
    return base;
}

ScLevel* scFindLevel(ScLevel* level, int32_t k) {
    if (!level) return nullptr;
    if (level->level < k) {
        while (level->level < k && level->next)
            level = level->next;
    } else {
        while (level->level > k && level->prev)
            level = level->prev;
    }
    return level;
}

void scFreeLadder(ScLevel* level) {
    if (!level) return;
    ScLevel* base = ladderBase(level);
    for (ScLevel* l = base; l;) {
        ScLevel* next = l->next;
        ladderDropObjects(l);
        if (l != base) FreeTPicture(l->picture);
        if (rastHeap) heapFree(rastHeap, l);
        l = next;
    }
}
