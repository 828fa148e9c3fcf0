/*
 * ocrchars.cpp - characters cut out of a picture, the split of touching characters, the
 * engine's error table and state.
 *
 *   ocrErrorRow, ocrFail, ocrResetEngine, ocrFreeCharacters, ocrFreeResults,
 *   ocrExtractCharacters, ocrSplitTouching, ocrRotatePoint
 *
 * Extraction visits the tiles row of tiles by row of tiles, skips white slots, and inside a
 * tile reads each row's word; the leftmost black pixel still standing starts a character,
 * which is flooded in generations: every position of one generation is recorded and its black
 * 8-neighbours, turned white at once, form the next.  The first pixel's place in that visiting
 * order is the character's place in the list and hence in the verification.  The flood runs
 * on a flat copy of the ink, where a pixel's neighbours are a few shifts away instead of a
 * tile lookup each, and the picture is whitened once at the end.
 *
 * The split draws a character into the 200 x 70 image of the touching matcher (scaled down when
 * it is larger) and cuts it at the columns where one matched reference ends and the next
 * begins.  With patterns open, the cuts are then judged by how the pieces read: a hyphen the
 * references cannot hold is cut out, pieces that read better as one are joined, and each cut
 * moves to where the pieces beside it read best.
 */
#include "ocrpriv.h"

#include "heap/privheap.h"
#include "rast.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace {

constexpr OcrErrorRow ocrErrors[] = {
    {OCR_ERR_CHAR_NODE, RAST_ERR_ROLLBACK, "ERROR: Can't allocate new character node"},
    {OCR_ERR_POINT_LIST, RAST_ERR_ROLLBACK, "ERROR: Can't allocate new point list"},
    {OCR_ERR_STACK, RAST_ERR_ROLLBACK, "ERROR: Can't allocate stack space"},
    {OCR_ERR_UNDERFLOW, RAST_ERR_NULL, "ERROR: Stack underflow"},
    {OCR_ERR_NULL_STACK, RAST_ERR_FAILED, "ERROR: Null stack pointer"},
    {OCR_ERR_NULL_IMAGE, RAST_ERR_IMAGE, "ERROR: Null image handle"},
    {OCR_ERR_GC, RAST_ERR_GC, "ERROR: GC color out of range"},
    {OCR_ERR_MEMORY, RAST_ERR_ROLLBACK, "ERROR: Out of memory in Character Recognition"},
    {OCR_ERR_RECOGNITION, RAST_ERR_FAILED, "ERROR: Failure in Character Recognition"},
    {OCR_ERR_FREE, RAST_ERR_FAILED, "ERROR: Can't free memory in character recognition"},
    {OCR_ERR_ALLOCATION, RAST_ERR_ROLLBACK, "ERROR: Memory allocation error\n"},
};
static_assert(sizeof ocrErrors / sizeof ocrErrors[0] == OCR_ERR_COUNT);

constexpr bool ocrErrorsInOrder() {
    for (int i = 0; i < OCR_ERR_COUNT; i++)
        if (ocrErrors[i].error != i) return false;
    return true;
}
static_assert(ocrErrorsInOrder(), "row i of the error table is error i");

/* The picture's ink as flat rows of logical words (pixel column 32k is bit 31 of word k + 1),
 * framed by a white word on either side and a white row above and below, so that the 3 x 3
 * square about any pixel reads without a bounds check.  The flood clears pixels here; the
 * picture itself is whitened once when the cut is done. */
struct OcrFlat {
    uint32_t* words = nullptr;
    size_t stride = 0; /* words a row */
    uint32_t* row(int64_t y) { return words + size_t(y + 1) * stride; }
};

/* The flat copy of the picture's ink; bits beyond the last column and row stay white.
 * false after ocrFail when there is no room. */
bool ocrMakeFlat(const TPicture* p, OcrFlat* flat) {
    flat->stride = size_t(p->tileColumns) + 2;
    size_t bytes = flat->stride * (size_t(p->rows) + 2) * sizeof(uint32_t);
    flat->words = static_cast<uint32_t*>(memCalloc(bytes));
    if (!flat->words) return ocrFail(OCR_ERR_STACK);
    uint32_t limit = p->columns - (p->tileColumns - 1) * TILE_SIZE;
    uint32_t lastMask = limit >= 32 ? 0xffffffffu : ~(0xffffffffu >> limit);
    for (uint32_t tr = 0; tr < p->tileRows; tr++) {
        uint32_t rows = p->rows - tr * TILE_SIZE;
        if (rows > uint32_t(TILE_SIZE)) rows = TILE_SIZE;
        for (uint32_t tc = 0; tc < p->tileColumns; tc++) {
            TileSlot s = p->rowTable[tr][tc];
            if (SlotIsWhite(s)) continue;
            uint32_t mask = tc + 1 == p->tileColumns ? lastMask : 0xffffffffu;
            uint32_t* at = flat->row(int64_t(tr) * TILE_SIZE) + tc + 1;
            for (uint32_t r = 0; r < rows; r++, at += flat->stride)
                *at = (SlotIsBlack(s) ? 0xffffffffu : __builtin_bswap32(SlotTile(s)->words[r])) &
                      mask;
        }
    }
    return true;
}

/* The pixels x - 1, x, x + 1 of a flat row: bit 1 - dx for the pixel x + dx. */
uint32_t ocrThree(const uint32_t* row, int32_t x) {
    uint32_t at = uint32_t(x) + TILE_SIZE - 1;
    uint64_t pair = uint64_t(row[at / 32]) << 32 | row[at / 32 + 1];
    return uint32_t(pair >> (61 - at % 32)) & 7u;
}

void ocrClear(uint32_t* row, int32_t x) {
    row[uint32_t(x) / 32 + 1] &= ~(0x80000000u >> (uint32_t(x) % 32));
}

/* Runs of a flat row, by bit place: pixel x of a row is place x + 32 (the white word on the
 * left holds places 0..31), word place / 32, bit 31 - place % 32. */
constexpr uint32_t ocrPlace(int32_t x) {
    return uint32_t(x + TILE_SIZE);
}

/* The first black place in from..to of a row, or to + 1. */
uint32_t ocrNextBlack(const uint32_t* row, uint32_t from, uint32_t to) {
    uint32_t k = from / 32;
    uint32_t m = row[k] & (0xffffffffu >> (from % 32));
    while (!m) {
        if (++k * 32 > to) return to + 1;
        m = row[k];
    }
    uint32_t at = k * 32 + uint32_t(__builtin_clz(m));
    return at <= to ? at : to + 1;
}

/* The last black place of the run through the black place at; the white frame ends it. */
uint32_t ocrRunEnd(const uint32_t* row, uint32_t at) {
    uint32_t k = at / 32;
    uint32_t m = ~row[k] & (0xffffffffu >> (at % 32));
    while (!m)
        m = ~row[++k];
    return k * 32 + uint32_t(__builtin_clz(m)) - 1;
}

/* The first black place of the run through the black place at. */
uint32_t ocrRunStart(const uint32_t* row, uint32_t at) {
    uint32_t k = at / 32, q = at % 32;
    uint32_t m = q ? ~row[k] & (0xffffffffu << (32 - q)) : 0;
    while (!m)
        m = ~row[--k];
    return k * 32 + 32 - uint32_t(__builtin_ctz(m));
}

/* Sets (black) or clears places a..b of a row. */
void ocrPaintRun(uint32_t* row, uint32_t a, uint32_t b, bool black) {
    uint32_t ka = a / 32, kb = b / 32;
    uint32_t first = 0xffffffffu >> (a % 32), last = 0xffffffffu << (31 - b % 32);
    auto paint = [&](uint32_t k, uint32_t m) { row[k] = black ? row[k] | m : row[k] & ~m; };
    if (ka == kb) return paint(ka, first & last);
    paint(ka, first);
    for (uint32_t k = ka + 1; k < kb; k++)
        row[k] = black ? 0xffffffffu : 0;
    paint(kb, last);
}

/* The runs of the character being cut, in the order they are found; also the work list of
 * the cut, whose runs are searched for neighbours in that order.  Keeps its room. */
struct OcrRunList {
    OcrRun* runs = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int64_t pixels = 0;
};

bool ocrPushRun(OcrRunList* l, int32_t y, uint32_t a, uint32_t b) {
    l->pixels += int64_t(b) - a + 1;
    // The points a character may later be asked for are counted in 32 bits.
    if (l->pixels > INT32_MAX / 16) return ocrFail(OCR_ERR_POINT_LIST);
    if (l->count == l->capacity) {
        int64_t grown = l->capacity ? int64_t(l->capacity) * 2 : 64;
        if (grown > INT32_MAX / int64_t(sizeof(OcrRun))) return ocrFail(OCR_ERR_STACK);
        void* p = memReAlloc(l->runs, size_t(grown) * sizeof(OcrRun));
        if (!p) return ocrFail(OCR_ERR_STACK);
        l->runs = static_cast<OcrRun*>(p);
        l->capacity = int32_t(grown);
    }
    l->runs[l->count++] = {y, int32_t(a) - TILE_SIZE, int32_t(b) - TILE_SIZE};
    return true;
}

/* Cuts the 8-connected character through the black pixel (x, y) out of the flat copy into the
 * emptied list, a run at a time: every run found is cleared at once and its neighbours in the
 * rows above and below, the columns one beyond its ends included, are searched in turn. */
bool ocrCutRuns(OcrFlat* flat, int32_t x, int32_t y, OcrRunList* list) {
    list->count = 0;
    list->pixels = 0;
    uint32_t* row = flat->row(y);
    uint32_t a = ocrRunStart(row, ocrPlace(x)), b = ocrRunEnd(row, ocrPlace(x));
    ocrPaintRun(row, a, b, false);
    if (!ocrPushRun(list, y, a, b)) return false;
    for (int32_t i = 0; i < list->count; i++) {
        const OcrRun r = list->runs[i];
        for (int32_t ny = r.y - 1; ny <= r.y + 1; ny += 2) {
            uint32_t* next = flat->row(ny);
            const uint32_t to = ocrPlace(r.x1) + 1;
            for (uint32_t at = ocrNextBlack(next, ocrPlace(r.x0) - 1, to); at <= to;) {
                uint32_t end = ocrRunEnd(next, at);
                uint32_t start = ocrRunStart(next, at);
                ocrPaintRun(next, start, end, false);
                if (!ocrPushRun(list, ny, start, end)) return false;
                if (end + 2 > to) break;
                at = ocrNextBlack(next, end + 2, to);
            }
        }
    }
    return true;
}

/* A character record holding the listed runs; null after ocrFail. */
OcrCharacter* ocrMakeCharacter(const OcrRunList* list, int32_t x, int32_t y) {
    auto* c = static_cast<OcrCharacter*>(memCalloc(sizeof(OcrCharacter)));
    if (!c) {
        ocrFail(OCR_ERR_CHAR_NODE);
        return nullptr;
    }
    c->runs = static_cast<OcrRun*>(memAlloc(size_t(list->count) * sizeof(OcrRun)));
    if (!c->runs) {
        memFree(c);
        ocrFail(OCR_ERR_POINT_LIST);
        return nullptr;
    }
    std::memcpy(c->runs, list->runs, size_t(list->count) * sizeof(OcrRun));
    c->numRuns = list->count;
    c->numPoints = int32_t(list->pixels);
    c->firstX = x;
    c->firstY = y;
    return c;
}

/* The neighbours in the order the flood visits them (above, below, left, above-left,
 * below-left, right, above-right, below-right), each with its bit in ocrFlood's square. */
struct OcrNeighbour {
    int32_t dx, dy;
    uint32_t bit;
};
constexpr OcrNeighbour ocrNeighbours[8] = {{0, -1, 1}, {0, 1, 7}, {-1, 0, 5}, {-1, -1, 2},
                                           {-1, 1, 8}, {1, 0, 3}, {1, -1, 0}, {1, 1, 6}};

constexpr bool ocrNeighbourBitsHold() {
    for (const OcrNeighbour& n : ocrNeighbours)
        if (n.bit != uint32_t((n.dy + 1) * 3 + 1 - n.dx)) return false;
    return true;
}
static_assert(ocrNeighbourBitsHold(), "bit (dy + 1) * 3 + 1 - dx, as ocrThree reads a row");

/* Floods the character of `count` pixels whose first pixel is (x, y) in the flat copy of its
 * box at (x0, y0), clearing it there; its pixels go to points in the order they are reached.
 * The flood is breadth-first, so the points themselves are its queue: each generation follows
 * the last.  The square about a pixel is read once: its neighbours are distinct, so clearing
 * one keeps the others' bits true.  false after ocrFail when the flat copy holds more pixels
 * than the character counts. */
bool ocrFlood(OcrFlat* flat, int32_t x, int32_t y, int32_t x0, int32_t y0, OcrPoint* points,
              int32_t count) {
    ocrClear(flat->row(y), x);
    points[0] = {double(int64_t(x) + x0), double(int64_t(y) + y0)};
    int32_t n = 1;
    for (int32_t i = 0; i < n; i++) {
        int32_t px = int32_t(int64_t(points[i].x) - x0), py = int32_t(int64_t(points[i].y) - y0);
        uint32_t* above = flat->row(int64_t(py) - 1);
        uint32_t black = ocrThree(above, px) | ocrThree(above + flat->stride, px) << 3 |
                         ocrThree(above + 2 * flat->stride, px) << 6;
        if (!black) continue;
        for (const OcrNeighbour& d : ocrNeighbours) {
            if (!((black >> d.bit) & 1u)) continue;
            if (n == count) return ocrFail(OCR_ERR_STACK);
            ocrClear(above + (d.dy + 1) * int64_t(flat->stride), px + d.dx);
            points[n++] = {double(int64_t(px) + d.dx + x0), double(int64_t(py) + d.dy + y0)};
        }
    }
    return n == count || ocrFail(OCR_ERR_UNDERFLOW);
}

/* Cuts the characters whose first pixel lies in one tile, row by row, through the scratch
 * list. */
bool ocrExtractTile(const TPicture* picture, OcrFlat* flat, uint32_t tr, uint32_t tc,
                    OcrRunList* list, OcrCharacter*** tail) {
    for (uint32_t r = 0; r < uint32_t(TILE_SIZE); r++) {
        uint32_t y = tr * TILE_SIZE + r;
        if (y >= picture->rows) break;
        for (uint32_t w; (w = flat->row(y)[tc + 1]) != 0;) {
            int32_t x = int32_t(tc * TILE_SIZE + uint32_t(__builtin_clz(w)));
            OcrCharacter* c = ocrCutRuns(flat, x, int32_t(y), list)
                                  ? ocrMakeCharacter(list, x, int32_t(y))
                                  : nullptr;
            if (!c) return false;
            **tail = c;
            *tail = &c->next;
        }
    }
    return true;
}

/* Whitens the pixels of the characters from first on: what a failed cut has taken. */
void ocrWhitenCut(TPicture* picture, const OcrCharacter* first) {
    for (; first; first = first->next)
        ocrEachPixel(first, [&](double x, double y) { SetPixelTPicture(picture, x, y, 0); });
}

/* The flat copy of a character's box (from its runs), and the box's corner. */
bool ocrFlatOfRuns(const OcrCharacter* c, OcrFlat* flat, int32_t* x0, int32_t* y0) {
    int32_t x1 = c->runs[0].x1, y1 = c->runs[0].y;
    *x0 = c->runs[0].x0;
    *y0 = c->runs[0].y;
    for (int32_t i = 1; i < c->numRuns; i++) {
        *x0 = std::min(*x0, c->runs[i].x0);
        x1 = std::max(x1, c->runs[i].x1);
        *y0 = std::min(*y0, c->runs[i].y);
        y1 = std::max(y1, c->runs[i].y);
    }
    flat->stride = (size_t(int64_t(x1) - *x0) + 1 + 31) / 32 + 2;
    size_t bytes = flat->stride * (size_t(int64_t(y1) - *y0) + 3) * sizeof(uint32_t);
    flat->words = static_cast<uint32_t*>(memCalloc(bytes));
    if (!flat->words) return ocrFail(OCR_ERR_POINT_LIST);
    for (int32_t i = 0; i < c->numRuns; i++) {
        const OcrRun& r = c->runs[i];
        ocrPaintRun(flat->row(r.y - *y0), ocrPlace(r.x0 - *x0), ocrPlace(r.x1 - *x0), true);
    }
    return true;
}

/* The centre of a character's box, in whole pixels. */
void ocrSetCentre(OcrCharacter* c) {
    int32_t x0, x1, y0, y1;
    icrCharBounds(c, &x0, &x1, &y0, &y1);
    c->centreX = int32_t((int64_t(x0) + x1) / 2);
    c->centreY = int32_t((int64_t(y0) + y1) / 2);
}

/* The piece of c whose integer columns lie in [from, to]; null after ocrFail.  A piece without
 * points is no character: *empty is set and null answered without a failure. */
OcrCharacter* ocrPiece(const OcrCharacter* c, int64_t from, int64_t to, bool* empty) {
    *empty = false;
    const OcrPoint* points = ocrCharacterPoints(c);
    if (!points) return nullptr;
    int32_t n = 0;
    for (int32_t i = 0; i < c->numPoints; i++) {
        int64_t x = int64_t(points[i].x);
        if (x >= from && x <= to) n++;
    }
    *empty = n == 0;
    if (n == 0) return nullptr;
    auto* piece = static_cast<OcrCharacter*>(memCalloc(sizeof(OcrCharacter)));
    if (!piece) {
        ocrFail(OCR_ERR_CHAR_NODE);
        return nullptr;
    }
    piece->points = static_cast<OcrPoint*>(memAlloc(size_t(n) * sizeof(OcrPoint)));
    if (!piece->points) {
        memFree(piece);
        ocrFail(OCR_ERR_POINT_LIST);
        return nullptr;
    }
    for (int32_t i = 0; i < c->numPoints; i++) {
        int64_t x = int64_t(points[i].x);
        if (x >= from && x <= to) piece->points[piece->numPoints++] = points[i];
    }
    ocrSetCentre(piece);
    return piece;
}

/* A hyphen touching its neighbours: columns whose ink is one bar at most this share of the
 * group's height thick, its middle between these shares from the top (below the arch of an h
 * or an n, above a baseline stroke), over at least this share of the height across.  The
 * references hold no marks, and the matcher gives a hyphen to the glyph beside it. */
constexpr double OCR_BAR_THICK = 0.2;
constexpr double OCR_BAR_FROM = 0.45, OCR_BAR_TO = 0.8;
constexpr double OCR_BAR_LONG = 0.15;
constexpr double OCR_BAR_LEVEL = 0.06; /* its top rises or falls by at most this share */
/* A bar between two upright strokes of this share of the height is the crossbar of an H. */
constexpr double OCR_BAR_STEM = 0.7;
constexpr double OCR_BAR_SERIF = 0.2; /* how far beside the bar the stroke may stand */
/* A hyphen stands clear of the baseline by this share of the height (an L's foot does not). */
constexpr double OCR_BAR_RAISED = 0.15;

/* Cuts c (its box from x0, y0, height rows high) on both sides of every hyphen it holds:
 * ends (as for ocrJoinMisreadPieces) gains the column before each bar and the bar's last, and
 * loses the matcher's cuts inside a bar. */
void ocrCutAtBars(const OcrCharacter* c, int64_t x0, int64_t y0, int64_t width, int64_t height,
                  std::vector<int64_t>* ends) {
    std::vector<int64_t> top(size_t(width), INT64_MAX), bottom(size_t(width), -1),
        ink(size_t(width), 0);
    ocrEachPixel(c, [&](double x, double y) {
        const size_t col = size_t(int64_t(x) - x0);
        const int64_t row = int64_t(y) - y0;
        top[col] = std::min(top[col], row);
        bottom[col] = std::max(bottom[col], row);
        ink[col]++;
    });
    /* an upright stroke beside a bar, past the serifs of a slab face */
    const int64_t serif = std::max<int64_t>(2, int64_t(OCR_BAR_SERIF * double(height)));
    auto stem = [&](int64_t col, int64_t away) {
        for (int64_t k = 0; k < serif && col >= 0 && col < width; k++, col += away)
            if (double(ink[size_t(col)]) >= OCR_BAR_STEM * double(height)) return true;
        return false;
    };
    /* the baseline: the bottom most inked columns reach */
    std::vector<int64_t> bottoms;
    for (int64_t b : bottom)
        if (b >= 0) bottoms.push_back(b);
    if (bottoms.empty()) return;
    std::nth_element(bottoms.begin(), bottoms.begin() + ptrdiff_t(bottoms.size() / 2),
                     bottoms.end());
    const double baseline = double(bottoms[bottoms.size() / 2]);
    auto bar = [&](size_t col) {
        if (bottom[col] < 0 || double(bottom[col]) > baseline - OCR_BAR_RAISED * double(height))
            return false;
        const double mid = double(top[col] + bottom[col]) / 2;
        return double(bottom[col] - top[col] + 1) <= OCR_BAR_THICK * double(height) &&
               mid >= OCR_BAR_FROM * double(height) && mid <= OCR_BAR_TO * double(height);
    };
    const int64_t longest = std::max<int64_t>(2, int64_t(OCR_BAR_LONG * double(height) + 0.5));
    const int64_t level = std::max<int64_t>(1, int64_t(OCR_BAR_LEVEL * double(height)));
    for (int64_t a = 0; a < width;) {
        if (!bar(size_t(a))) {
            a++;
            continue;
        }
        /* a level run: a diagonal stroke of a thin face passes the band as a short slope */
        int64_t b = a;
        while (b + 1 < width && bar(size_t(b + 1)) &&
               std::abs(top[size_t(b + 1)] - top[size_t(a)]) <= level)
            b++;
        const bool inside = a > 0 || b + 1 < width;
        const bool crossbar = a > 0 && b + 1 < width && stem(a - 1, -1) && stem(b + 1, 1);
        if (b - a + 1 >= longest && inside && !crossbar) {
            const int64_t from = x0 + a, to = x0 + b;
            ends->erase(std::remove_if(ends->begin(), ends->end(),
                                       [&](int64_t e) { return e >= from - 1 && e <= to; }),
                        ends->end());
            if (a > 0) ends->push_back(from - 1);
            ends->push_back(to);
            std::sort(ends->begin(), ends->end());
        }
        a = b + 1;
    }
}

/* The classifier scales a probe to its grid, so the right half of an m reads as a T and a
 * sliver of a serif as an l as surely as a whole glyph does.  A piece reads as a capital, a
 * figure or an ascender only when its ink is this share of the group's height at least, and
 * as any other letter from that share: a shorter piece is read again among the small
 * letters, or as no letter at all. */
constexpr double OCR_TALL_SHARE = 0.6, OCR_SMALL_SHARE = 0.4;
constexpr const char* OCR_SMALL_LETTERS = "acemnorsuvwxzgpqy";

/* Whether a piece rows high, in a group height rows high, can be the glyph label (marks can
 * be any height). */
bool ocrTallEnough(int32_t label, int64_t rows, int64_t height) {
    const int ch = label & 0xff;
    if (ch >= 0x80 || !std::isalnum(ch)) return true;
    const bool tall = std::isupper(ch) || std::isdigit(ch) || std::strchr("bdfhklt", ch);
    return double(rows) >= (tall ? OCR_TALL_SHARE : OCR_SMALL_SHARE) * double(height);
}

/* The highest raw classifier score whose reading of columns width wide scores at most need
 * (a confidence times the columns): a reading must beat it to matter.  ICR_NO_SCORE for a
 * need below 0; 255 or more when no reading can beat the need. */
int32_t ocrFloorScore(double need, int64_t width) {
    if (need < 0) return ICR_NO_SCORE;
    const double most = std::floor(need / double(width)); /* the highest confidence allowed */
    if (most >= 100) return 255;
    /* the confidence raw * 100 / 255 stays at most `most` while raw * 100 < (most + 1) * 255 */
    return int32_t(((int64_t(most) + 1) * 255 - 1) / 100);
}

/* The pixels of a group's columns, as ocrPiece takes them, without a copy of them: a run
 * clipped to the columns, or a slice of the points ordered by column. */
struct OcrColumnView {
    const OcrCharacter* c;
    std::vector<OcrRun> runs;  /* the clipped runs of the last view */
    std::vector<OcrPoint> byX; /* a group without runs: its points by column, once made */

    /* A character of the pixels of columns [from, to] into *view (valid until the next
     * call); *empty when there are none.  false after ocrFail. */
    bool of(int64_t from, int64_t to, OcrCharacter* view, bool* empty) {
        *view = OcrCharacter{};
        if (c->runs) {
            runs.clear();
            for (int32_t i = 0; i < c->numRuns; i++) {
                const OcrRun& r = c->runs[i];
                const int64_t a = std::max<int64_t>(r.x0, from), b = std::min<int64_t>(r.x1, to);
                if (a <= b) runs.push_back({r.y, int32_t(a), int32_t(b)});
            }
            view->runs = runs.data();
            view->numRuns = int32_t(runs.size());
            *empty = runs.empty();
            return true;
        }
        if (byX.empty() && c->numPoints > 0) {
            const OcrPoint* points = ocrCharacterPoints(c);
            if (!points) return false;
            byX.assign(points, points + c->numPoints);
            std::stable_sort(byX.begin(), byX.end(), [](const OcrPoint& l, const OcrPoint& r) {
                return int64_t(l.x) < int64_t(r.x);
            });
        }
        const auto first =
            std::lower_bound(byX.begin(), byX.end(), from,
                             [](const OcrPoint& p, int64_t x) { return int64_t(p.x) < x; });
        const auto last = std::upper_bound(
            first, byX.end(), to, [](int64_t x, const OcrPoint& p) { return x < int64_t(p.x); });
        view->points = &*byX.begin() + (first - byX.begin());
        view->numPoints = int32_t(last - first);
        *empty = first == last;
        return true;
    }
};

/* A comma or a period stands at most this share of the height of the pieces beside it: a
 * taller piece read as one (the arch of an n or h broken from its stem, the top of a worn e)
 * is read again among the letters and figures when pieces are weighed for a join. */
constexpr double OCR_COMMA_HIGH = 0.5;
constexpr const char* OCR_LETTERS_FIGURES =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

/* The points of the discount of the patterns for upright text alone that the join of pieces
 * side by side keeps where it weighs them on one footing with the patterns every search
 * holds (IcrKinds).  A bold glyph whose hairlines a fax lost reads whole by the heading
 * patterns and its stems and bowls by every search's (an H as I and J, a U as t and a
 * bracket): with the whole discount the pieces won.  With less than 7 points, the heading
 * patterns' own stems and brackets took the halves of an O or an R back, and a serif E joined
 * here left the other broken capitals of its row to be read apart. */
constexpr int32_t OCR_JOIN_KEEP = 7;

/* How well the columns [from, to] of c read as one character: the classifier's confidence
 * times the columns, so that readings compete by the share of the group they explain; 0 when
 * no pattern can be made of them (no ink, or a size outside the limits), for joined pieces
 * read as a mark (letters drawn into the classifier's square flatten into a dash), and for
 * pieces too short for any letter they read as (height: the group's rows).  A reading that
 * cannot score above need (below 0: none) is cut short: *exact is then false and *score an
 * upper bound at most need.  With marks (pieces weighed for a join), a comma too tall for
 * one is read again among the letters and figures.  even (when not null, need below 0)
 * receives the score of the same reading by the best of both kinds of pattern on the footing
 * of OCR_JOIN_KEEP (IcrKinds), for readings of different pixels weighed against each other.
 * false after ocrFail. */
bool ocrReadScore(OcrColumnView& columns, int64_t from, int64_t to, int32_t minSize,
                  int32_t maxSize, int64_t height, bool joined, double need, double* score,
                  bool* exact, bool marks = false, int32_t* read = nullptr,
                  double* even = nullptr) {
    *score = 0;
    *exact = true;
    if (read) *read = 0;
    if (even) *even = 0;
    const int64_t width = to - from + 1;
    const int32_t floor = ocrFloorScore(need, width);
    /* the bound a reading of at most floor gives */
    const double bound = double(std::min(floor, 255) * 100 / 255) * double(width);
    if (floor >= 255) return *score = bound, *exact = false, true;
    bool empty = false;
    OcrCharacter piece;
    if (!columns.of(from, to, &piece, &empty)) return false;
    if (empty) return true;
    IcrPattern* probe = nullptr;
    int32_t box[4], cx, cy;
    const int made = icrMakePattern(&piece, &probe, '?', 0, 0, &box[0], &box[1], &box[2], &box[3],
                                    &cx, &cy, 5, minSize, maxSize);
    if (made == -1) return true;
    if (made != 1) return ocrFail(OCR_ERR_RECOGNITION);
    int32_t label[OCR_LABEL_SLOTS] = {}, confidence = 0, orientation = 0, size = 0, best = 0;
    IcrPattern* winner = nullptr;
    int matched = 1;
    IcrKinds kinds = {OCR_JOIN_KEEP, ICR_NO_SCORE, ICR_NO_SCORE};
    IcrKinds* kinded = even ? &kinds : nullptr;
    if (floor == ICR_NO_SCORE) {
        matched = icrMatchPattern(icrPatternSets, probe, label, &confidence, &orientation, &size,
                                  &best, &winner, icrOrientationMaps, kinded);
    } else if (!icrMatchAbove(icrPatternSets, probe, floor, icrOrientationMaps, label, &confidence,
                              &orientation, &size)) {
        icrFreePattern(probe);
        return *score = bound, *exact = false, true;
    }
    /* the reading again among the small letters below scores no higher: the floor holds */
    /* a piece too short for the glyph read is read again among the small letters */
    const int64_t rows = int64_t(box[3]) - box[2] + 1;
    const int first = label[0] & 0xff;
    const bool commaTall = marks && matched && (first == ',' || first == '.') &&
                           double(rows) > OCR_COMMA_HIGH * double(height);
    const bool small = matched && !ocrTallEnough(label[0], rows, height);
    const bool again =
        commaTall ? icrMatchAmong(icrPatternSets, probe, OCR_LETTERS_FIGURES, 0, icrOrientationMaps,
                                  label, &size, &confidence, kinded)
                  : small && double(rows) >= OCR_SMALL_SHARE * double(height) &&
                        icrMatchAmong(icrPatternSets, probe, OCR_SMALL_LETTERS, 0,
                                      icrOrientationMaps, label, &size, &confidence, kinded);
    icrFreePattern(probe);
    if (!matched) return ocrFail(OCR_ERR_RECOGNITION);
    if ((small || commaTall) && !again) return true;
    if (joined && !std::isalnum(label[0] & 0xff) && (label[0] & 0xff) < 0x80) return true;
    *score = double(confidence) * double(width);
    if (read) *read = label[0] & 0xff;
    if (even) {
        const int32_t footing = std::max({kinds.plain, kinds.alone, 0});
        *even = floor == ICR_NO_SCORE ? double(footing * 100 / 255) * double(width) : *score;
    }
    return true;
}

/* The readings of the pieces of one group, each made once: the join and the moves of the
 * cuts ask for the same columns again and again.  A reading cut short is kept as its bound,
 * which serves any later need it does not exceed. */
struct OcrReadings {
    OcrColumnView columns;
    int32_t minSize, maxSize;
    int64_t height; /* the group's rows */
    std::map<std::tuple<int64_t, int64_t, bool>, std::pair<double, bool>> known;
    /* ocrReadScore of the columns [from, to]; need below 0 asks for the exact score */
    bool score(int64_t from, int64_t to, bool joined, double* out, double need = -1) {
        const auto key = std::make_tuple(from, to, joined);
        const auto at = known.find(key);
        if (at != known.end() && (at->second.second || (need >= 0 && at->second.first <= need))) {
            *out = at->second.first;
            return true;
        }
        bool exact = true;
        if (!ocrReadScore(columns, from, to, minSize, maxSize, height, joined, need, out, &exact))
            return false;
        known[key] = {*out, exact};
        return true;
    }
};

/* The matcher explains a glyph wider than its references (W, M, a wide A in another face) as
 * two of them and cuts it in two.  Neighbouring pieces (up to this many) whose columns read
 * better as one character than as the pieces are joined again, as long as they stay within
 * this share of the group's height across: the widest glyphs of a face. */
constexpr size_t OCR_JOIN_SPAN = 3;
constexpr double OCR_JOIN_WIDTH = 1.4;
/* A piece read with at least this confidence is taken as cut right: it is joined with none
 * of its neighbours, and a cut between two such pieces stays. */
constexpr double OCR_SURE = 95;

/* Joins pieces of the split of c (ends: the last column of every piece, left to right; the
 * first starts at x0) where the classifier reads their columns together better: the joins
 * that give the largest total of ocrReadScore.  false after ocrFail. */
bool ocrJoinMisreadPieces(OcrReadings& read, int64_t x0, int64_t height,
                          std::vector<int64_t>* ends) {
    const size_t k = ends->size();
    auto start = [&](size_t i) { return i == 0 ? x0 : (*ends)[i - 1] + 1; };
    /* best[j]: the best total over the pieces before end j; from[j]: where its last one starts */
    std::vector<double> best(k + 1, -1);
    std::vector<size_t> from(k + 1, 0);
    std::vector<bool> sure(k, false); /* pieces read surely are joined with nothing */
    for (size_t i = 0; i < k; i++) {
        double score;
        if (!read.score(start(i), (*ends)[i], false, &score)) return false;
        sure[i] = score >= OCR_SURE * double((*ends)[i] - start(i) + 1);
    }
    best[0] = 0;
    for (size_t j = 1; j <= k; j++)
        for (size_t i = j; i-- > 0 && j - i <= OCR_JOIN_SPAN;) {
            const int64_t a = start(i), b = (*ends)[j - 1];
            if (j - i > 1 && double(b - a + 1) > OCR_JOIN_WIDTH * double(height)) break;
            if (j - i > 1 && std::all_of(sure.begin() + ptrdiff_t(i), sure.begin() + ptrdiff_t(j),
                                         [](bool b) { return b; }))
                continue;
            /* joined pieces matter only when they beat the best total so far */
            double score;
            const double need = j - i > 1 && best[j] >= 0 ? best[j] - best[i] : -1;
            if (!read.score(a, b, j - i > 1, &score, need)) return false;
            if (best[i] + score > best[j]) best[j] = best[i] + score, from[j] = i;
        }
    std::vector<int64_t> kept;
    for (size_t j = k; j > 0; j = from[j])
        kept.push_back((*ends)[j - 1]);
    ends->assign(kept.rbegin(), kept.rend());
    return true;
}

/* The matcher places a cut by its references' features, a few columns off where one glyph
 * meets the next (an L's arm taken with the stem of the letter after it; in a monospaced face
 * the L's foot runs a third of the height under its neighbour).  Each cut is moved
 * within this share of the group's height to where the two pieces beside it read best. */
constexpr double OCR_SHIFT_REACH = 0.35;

/* Moves every cut of the split of c (ends as for ocrJoinMisreadPieces) to the column within
 * reach where the pieces on its two sides read best together, left to right.  false after
 * ocrFail. */
bool ocrShiftCuts(OcrReadings& read, int64_t x0, int64_t height, std::vector<int64_t>* ends) {
    const int64_t reach = std::max<int64_t>(1, int64_t(OCR_SHIFT_REACH * double(height)));
    const int64_t step = std::max<int64_t>(1, reach / 6);
    for (size_t i = 0; i + 1 < ends->size(); i++) {
        const int64_t a = i == 0 ? x0 : (*ends)[i - 1] + 1, b = (*ends)[i + 1];
        int64_t bestAt = (*ends)[i];
        double best = -1, left, right;
        /* a cut between two sure readings stays */
        if (!read.score(a, bestAt, false, &left) || !read.score(bestAt + 1, b, false, &right))
            return false;
        if (left >= OCR_SURE * double(bestAt - a + 1) && right >= OCR_SURE * double(b - bestAt))
            continue;
        /* The positions within reach, the nearest the matcher's cut first: a good cut found
         * early lets the readings of the others stop sooner.  The best total wins; of equal
         * ones the matcher's cut, else the leftmost, whatever the order they are read in. */
        const int64_t e = (*ends)[i];
        std::vector<int64_t> positions;
        for (int64_t at = e - reach; at <= e + reach; at += step)
            if (at >= a && at < b) positions.push_back(at);
        std::stable_sort(positions.begin(), positions.end(),
                         [&](int64_t l, int64_t r) { return std::abs(l - e) < std::abs(r - e); });
        for (int64_t at : positions) {
            const bool winsTie = at == e || (bestAt != e && at < bestAt);
            /* each side is read only as far as it can still beat the best cut, the wider
             * first (a confidence is at most 100, so the narrower can add the less) */
            const double tie = winsTie ? 0.5 : 0;
            const bool leftFirst = at - a + 1 >= b - at;
            double& first = leftFirst ? left : right;
            double& second = leftFirst ? right : left;
            const int64_t from1 = leftFirst ? a : at + 1, to1 = leftFirst ? at : b;
            const int64_t from2 = leftFirst ? at + 1 : a, to2 = leftFirst ? b : at;
            if (!read.score(from1, to1, false, &first,
                            best < 0 ? -1 : best - 100.0 * double(to2 - from2 + 1) - tie))
                return false;
            if (!read.score(from2, to2, false, &second, best < 0 ? -1 : best - first - tie))
                return false;
            if (left + right > best || (left + right == best && winsTie))
                best = left + right, bestAt = at;
        }
        (*ends)[i] = bestAt;
    }
    return true;
}

/* Splits one character; *pieces receives the pieces in left-to-right order, or null when the
 * matcher finds no cut.  false after ocrFail.  A group larger than the matcher's image (large
 * text at a fine resolution, or a long run of touching glyphs) is drawn into it scaled down
 * alike in both directions: the features are measured against the group's own height, and the
 * cuts are scaled back to the group's columns. */
bool ocrSplitOne(const OcrCharacter* c, int32_t minSize, int32_t maxSize, OcrCharacter** pieces) {
    *pieces = nullptr;
    int32_t x0, x1, y0, y1;
    icrCharBounds(c, &x0, &x1, &y0, &y1);
    int64_t w = int64_t(x1) - x0, h = int64_t(y1) - y0, d = w > h ? w : h;
    if (d < minSize || d > maxSize || d <= 4) return true;
    const double scale = std::fmin(1.0, std::fmin(double(REF_IMAGE_COLS) / double(w + 1),
                                                  double(REF_IMAGE_ROWS) / double(h + 1)));
    if (!ocrState.image) {
        ocrState.image = static_cast<CharImage*>(memAlloc(sizeof(CharImage)));
        if (!ocrState.image) return ocrFail(OCR_ERR_MEMORY);
    }
    CharImage* image = ocrState.image;
    std::memset(image, 0, sizeof *image);
    image->className[0] = '?';
    ocrEachPixel(c, [&](double x, double y) {
        int32_t col = int32_t((int64_t(x) - x0) * scale), row = int32_t((int64_t(y) - y0) * scale);
        image->pixels[col * REF_IMAGE_ROWS + row] = 1;
        if (col + 1 > image->width) image->width = col + 1;
        if (row + 1 > image->height) image->height = row + 1;
    });
    int cuts[REF_MAX_CUTS] = {};
    int n = 0;
    refMatchTouching(image, &n, cuts);
    if (n <= 2) return true;
    /* the last group column drawn into each cut column */
    for (int i = 1; i < n && i < REF_MAX_CUTS; i++)
        if (scale < 1) cuts[i] = int(std::ceil((cuts[i] + 1) / scale)) - 1;
    std::vector<int64_t> ends;
    for (int i = 1; i < n && i < REF_MAX_CUTS; i++)
        ends.push_back(int64_t(x0) + cuts[i]);
    /* the pieces are judged by how they read: only with patterns to read them by */
    if (icrPatternSets && icrOrientationMaps) {
        ocrCutAtBars(c, x0, y0, w + 1, h + 1, &ends);
        OcrReadings read = {{c, {}, {}}, minSize, maxSize, h + 1, {}};
        for (int pass = 0; pass < 2; pass++)
            if (!ocrJoinMisreadPieces(read, x0, h + 1, &ends) ||
                !ocrShiftCuts(read, x0, h + 1, &ends))
                return false;
    }
    if (ends.size() < 2) return true;
    OcrCharacter** tail = pieces;
    int64_t from = x0;
    for (int64_t to : ends) {
        bool empty = false;
        OcrCharacter* piece = ocrPiece(c, from, to, &empty);
        if (!piece && !empty) {
            ocrFreeCharacters(*pieces);
            *pieces = nullptr;
            return false;
        }
        if (piece) {
            *tail = piece;
            tail = &piece->next;
        }
        from = to + 1;
    }
    return true;
}

/* A piece of the join: its box and the group it belongs to. */
struct OcrPieceBox {
    int32_t x0, x1, y0, y1;
    int32_t group; /* union-find parent */
    OcrCharacter* c;
    int32_t gx0, gx1, gy0, gy1; /* the group's box, kept at its root */
};

int32_t ocrGroupOf(std::vector<OcrPieceBox>& b, int32_t i) {
    while (b[size_t(i)].group != i)
        i = b[size_t(i)].group = b[size_t(b[size_t(i)].group)].group;
    return i;
}

/* Whether some pixel of a and some pixel of b lie a one-pixel gap apart (8-connected pieces
 * are one piece already, so any pair within two pixels is such a gap). */
bool ocrOneGapApart(const OcrPieceBox& a, const OcrPieceBox& b) {
    const OcrPieceBox& small =
        int64_t(a.x1 - a.x0) * (a.y1 - a.y0) <= int64_t(b.x1 - b.x0) * (b.y1 - b.y0) ? a : b;
    const OcrPieceBox& large = &small == &a ? b : a;
    const int32_t w = small.x1 - small.x0 + 5, h = small.y1 - small.y0 + 5;
    std::vector<uint8_t> near(size_t(w) * size_t(h), 0);
    ocrEachPixel(small.c, [&](double px, double py) {
        int32_t x = int32_t(px) - small.x0, y = int32_t(py) - small.y0;
        for (int32_t dy = 0; dy <= 4; dy++)
            for (int32_t dx = 0; dx <= 4; dx++)
                near[size_t(y + dy) * size_t(w) + size_t(x + dx)] = 1;
    });
    bool apart = false;
    ocrEachPixel(large.c, [&](double px, double py) {
        int32_t x = int32_t(px) - small.x0 + 2, y = int32_t(py) - small.y0 + 2;
        if (x >= 0 && y >= 0 && x < w && y < h && near[size_t(y) * size_t(w) + size_t(x)])
            apart = true;
    });
    return apart;
}

/* Pieces of this many pixels or fewer are specks, joined with no glyph across a gap. */
constexpr int32_t OCR_CELL_SPECK = 4;
/* A row stands at most this many times the page's larger glyphs high. */
constexpr int32_t OCR_CELL_TYPICAL = 2;
/* Above any gain a join of two pieces can make: the rank of an arm's end beside its glyph. */
constexpr double OCR_ARM_FIRST = 1000;
/* Pieces side by side at most a this-th of the row's height apart may be one broken glyph. */
constexpr int32_t OCR_SIDE_GAP = 8;
/* The widest small letter (an m) against the height of its row's small letters. */
constexpr double OCR_SMALL_WIDE = 1.7;
/* How surely such a glyph joined of two pieces must read, per column. */
constexpr double OCR_SMALL_READ = 85;
/* How much better per column an x-high stem and a taller one after it must read as one glyph. */
constexpr double OCR_STEMS_GAIN = 5;

/* A dot (period, colon, i-dot) of a row whose tallest piece is tall: small and square (the
 * broken-off end of a bar is longer than high). */
bool ocrIsDot(const OcrPieceBox& d, int32_t tall) {
    int32_t w = d.x1 - d.x0 + 1, h = d.y1 - d.y0 + 1;
    return 2 * w <= 3 * h && 2 * h <= 3 * w && 4 * std::max(w, h) <= std::max(tall, 8);
}

/* A hyphen of a row whose tallest piece is tall: thin, at least twice as long and a third of
 * the row's height (the broken-off end of a crossbar is shorter). */
bool ocrIsBar(const OcrPieceBox& d, int32_t tall) {
    int32_t w = d.x1 - d.x0 + 1, h = d.y1 - d.y0 + 1;
    return w >= 2 * h && 4 * h <= tall && 3 * w >= tall;
}

/* Whether a and b, joined, stay one character of a row whose tallest piece is tall: the
 * joint box within a cell, not two letter-high pieces side by side, and neither a dot beside
 * or above the other.  Where the frame's up is not known (a turned search), no dot is joined:
 * an i-dot of one sense is a dot below a glyph of the other. */
bool ocrJoinable(const OcrPieceBox& a, const OcrPieceBox& b, int32_t tall, bool upKnown) {
    int32_t w = std::max(a.x1, b.x1) - std::min(a.x0, b.x0) + 1;
    int32_t h = std::max(a.y1, b.y1) - std::min(a.y0, b.y0) + 1;
    if (w > tall || h > tall) return false;
    // Two letters side by side a pixel apart (a kerned TT, "al") are not one broken glyph.
    int32_t lower = std::min(a.y1 - a.y0, b.y1 - b.y0) + 1;
    int32_t rowsShared = std::min(a.y1, b.y1) - std::max(a.y0, b.y0) + 1;
    int32_t narrower = std::min(a.x1 - a.x0, b.x1 - b.x0) + 1;
    int32_t columnsShared = std::min(a.x1, b.x1) - std::max(a.x0, b.x0) + 1;
    bool sideBySide = 8 * columnsShared <= narrower; // kerned or touching glyphs share a little
    if (sideBySide && 3 * lower > tall && 2 * rowsShared > lower) return false;
    for (const auto* d : {&a, &b}) {
        const OcrPieceBox& o = d == &a ? b : a;
        if (int64_t(o.x1 - o.x0 + 1) * (o.y1 - o.y0 + 1) <
            int64_t(d->x1 - d->x0 + 1) * (d->y1 - d->y0 + 1))
            continue;
        // Outside the other's columns a dot is a period or colon, and a bar at mid height a
        // hyphen; a dot in the upper half is an i-dot (beside an f where glyphs touch).
        bool within = d->x0 >= o.x0 && d->x1 <= o.x1;
        if (ocrIsDot(*d, tall) &&
            (!upKnown || !within || 2 * int64_t(d->y1) < int64_t(o.y0) + o.y1))
            return false;
        if (ocrIsBar(*d, tall) && !within && d->y0 > o.y0 && d->y1 < o.y1) return false;
    }
    return true;
}

/* The pieces about the joint box of a and c, within twice the box's size of it: the
 * tallest of those whose rows meet the box's (the height of a row running along the
 * picture), the widest of those whose columns meet them (of a row running down it), and the
 * box of them all.  byX orders the pieces by their left edge; none is wider than widest. */
struct OcrNeighbourhood {
    int32_t tallest, widest;
    int32_t x0, x1, y0, y1;
    bool alone; /* no piece but a and c's own */
};

OcrNeighbourhood ocrPiecesAbout(const std::vector<OcrPieceBox>& b, const std::vector<int32_t>& byX,
                                int32_t widest, const OcrPieceBox& a, const OcrPieceBox& c) {
    int32_t x0 = std::min(a.x0, c.x0), x1 = std::max(a.x1, c.x1);
    int32_t y0 = std::min(a.y0, c.y0), y1 = std::max(a.y1, c.y1);
    int64_t reach = 2 * int64_t(std::max(x1 - x0, y1 - y0)) + 2;
    OcrNeighbourhood n = {y1 - y0 + 1, x1 - x0 + 1, x0, x1, y0, y1, true};
    auto from = std::lower_bound(byX.begin(), byX.end(), int64_t(x0) - reach - widest,
                                 [&](int32_t i, int64_t x) { return b[size_t(i)].x0 < x; });
    for (auto it = from; it != byX.end() && b[size_t(*it)].x0 <= int64_t(x1) + reach; ++it) {
        const OcrPieceBox& p = b[size_t(*it)];
        if (p.x1 < int64_t(x0) - reach || p.y1 < int64_t(y0) - reach || p.y0 > int64_t(y1) + reach)
            continue;
        if (p.y1 >= y0 && p.y0 <= y1) n.tallest = std::max(n.tallest, p.y1 - p.y0 + 1);
        if (p.x1 >= x0 && p.x0 <= x1) n.widest = std::max(n.widest, p.x1 - p.x0 + 1);
        const bool own = p.x0 >= x0 && p.x1 <= x1 && p.y0 >= y0 && p.y1 <= y1;
        n.alone = n.alone && own;
        n.x0 = std::min(n.x0, p.x0), n.x1 = std::max(n.x1, p.x1);
        n.y0 = std::min(n.y0, p.y0), n.y1 = std::max(n.y1, p.y1);
    }
    return n;
}

/* Whether the groups a and c are one character: in upright rows for an upright search;
 * otherwise in rows running along the picture or down it as the pieces about them lie (a
 * lone glyph stands taller than wide), with the frame's up unknown. */
bool ocrJoinableAnyWay(const std::vector<OcrPieceBox>& b, const std::vector<int32_t>& byX,
                       int32_t widest, const OcrPieceBox& a, const OcrPieceBox& c, bool upright,
                       int32_t typical) {
    const OcrNeighbourhood n = ocrPiecesAbout(b, byX, widest, a, c);
    if (upright) return ocrJoinable(a, c, std::max(n.tallest, typical), true);
    const int64_t w = int64_t(n.x1) - n.x0, h = int64_t(n.y1) - n.y0;
    const bool across = n.alone ? w > h : h > w;
    if (!across) return ocrJoinable(a, c, n.tallest, false);
    auto turned = [](OcrPieceBox p) {
        std::swap(p.x0, p.y0);
        std::swap(p.x1, p.y1);
        return p;
    };
    return ocrJoinable(turned(a), turned(c), n.widest, false);
}

/* Whether groups a and c, which share columns, are the pieces of one glyph whose thin
 * strokes broke apart (a typewriter's hairlines on a fax): one above the other a small gap
 * apart (a share of the row's height, at most rowMost), their joint box within a character
 * cell of a row whose tallest glyph is tall.  A dot over its body (an i), a dot over a dot or
 * a comma (a colon, a semicolon) and a bar over a bar of its length (an equals sign) stay
 * apart: the word stage reads them. */
bool ocrOneCell(const OcrPieceBox& a, const OcrPieceBox& c, int32_t tall, int32_t rowMost) {
    const OcrPieceBox& up = a.y0 <= c.y0 ? a : c;
    const OcrPieceBox& down = &up == &a ? c : a;
    const int32_t narrower = std::min(a.x1 - a.x0, c.x1 - c.x0) + 1;
    const int32_t shared = std::min(a.x1, c.x1) - std::max(a.x0, c.x0) + 1;
    if (2 * shared < narrower) return false;
    const int32_t gap = down.y0 - up.y1 - 1;
    if (gap > std::max(2, std::min(tall, rowMost) / 6)) return false;
    // A piece inside the other's box (the dot of a dotted zero, a speck in a counter) is the
    // word stage's to judge: joined, a dotted zero reads as an 8.
    for (const OcrPieceBox* in : {&a, &c}) {
        const OcrPieceBox& out = in == &a ? c : a;
        if (in->x0 > out.x0 && in->x1 < out.x1 && in->y0 > out.y0 && in->y1 < out.y1) return false;
    }
    const int32_t w = std::max(a.x1, c.x1) - std::min(a.x0, c.x0) + 1;
    const int32_t h = std::max(a.y1, c.y1) - std::min(a.y0, c.y0) + 1;
    if (w > tall || h > tall) return false;
    const int32_t upW = up.x1 - up.x0 + 1, upH = up.y1 - up.y0 + 1;
    const int32_t downW = down.x1 - down.x0 + 1, downH = down.y1 - down.y0 + 1;
    const bool upDot = ocrIsDot(up, tall), downDot = ocrIsDot(down, tall);
    // An i's or j's dot over its body or a piece of it; a fax's doubled rows make it up to
    // two and a half times as high as wide.
    const bool upMark =
        4 * std::max(upW, upH) <= std::max(tall, 8) && 2 * upW <= 5 * upH && 2 * upH <= 5 * upW;
    if (upMark && gap > 0) return false;
    if (upDot && downDot) return false;                              /* a colon */
    if (upDot && downH <= 3 * upH && downW <= 2 * upW) return false; /* a semicolon */
    if (ocrIsBar(up, tall) && ocrIsBar(down, tall) &&
        3 * std::abs(upW - downW) <= std::max(upW, downW))
        return false; /* an equals sign */
    return true;
}

} // namespace

OcrState ocrState = {};

const OcrErrorRow& ocrErrorRow(OcrError error) {
    return ocrErrors[error >= 0 && error < OCR_ERR_COUNT ? error : OCR_ERR_RECOGNITION];
}

int ocrFail(OcrError error) {
    const OcrErrorRow& row = ocrErrorRow(error);
    return rastRaise(row.code, row.text);
}

void ocrResetEngine(void) {
    memFree(ocrState.image);
    memFree(ocrState.preview.points);
    for (int32_t i = 0; i < ocrState.dictCount; i++)
        memFree(ocrState.dictNames[i]);
    memFree(ocrState.dictNames);
    memFree(ocrState.trainName);
    ocrState = OcrState{};
}

void ocrFreeCharacters(OcrCharacter* first) {
    while (first) {
        OcrCharacter* next = first->next;
        memFree(first->points);
        memFree(first->runs);
        memFree(first);
        first = next;
    }
}

void ocrFreeResults(OcrResult* first) {
    while (first) {
        OcrResult* next = first->next;
        memFree(first);
        first = next;
    }
}

/* The points in the order the flood reaches them from the first pixel: the character's box is
 * flooded again, which visits its pixels as the cut of the whole picture by pixels would. */
const OcrPoint* ocrCharacterPoints(const OcrCharacter* character) {
    if (character->points || !character->runs) return character->points;
    OcrFlat flat;
    int32_t x0, y0;
    auto* points =
        static_cast<OcrPoint*>(memAlloc(size_t(character->numPoints) * sizeof(OcrPoint)));
    if (!points) return ocrFail(OCR_ERR_POINT_LIST), nullptr;
    if (!ocrFlatOfRuns(character, &flat, &x0, &y0)) return memFree(points), nullptr;
    if (!ocrFlood(&flat, character->firstX - x0, character->firstY - y0, x0, y0, points,
                  character->numPoints)) {
        memFree(points);
        points = nullptr;
    }
    memFree(flat.words);
    // Made once and kept: the record stands for the same pixels either way.
    if (points) const_cast<OcrCharacter*>(character)->points = points;
    return points;
}

int ocrExtractCharacters(TPicture* picture, const RastGC* gc, OcrCharacter** list) {
    if (!picture) return ocrFail(OCR_ERR_NULL_IMAGE);
    if (!gc || (gc->color != 0 && gc->color != 1)) return ocrFail(OCR_ERR_GC);
    OcrCharacter** tail = list;
    while (*tail)
        tail = &(*tail)->next;
    OcrCharacter** cut = tail;
    OcrFlat flat;
    if (!ocrMakeFlat(picture, &flat)) return 0;
    OcrRunList runs;
    bool ok = true;
    for (uint32_t tr = 0; ok && tr < picture->tileRows; tr++)
        for (uint32_t tc = 0; ok && tc < picture->tileColumns; tc++) {
            if (SlotIsWhite(picture->rowTable[tr][tc])) continue;
            ok = ocrExtractTile(picture, &flat, tr, tc, &runs, &tail);
        }
    memFree(runs.runs);
    memFree(flat.words);
    // Every pixel was cut, so the picture turns white whole; a failed cut whitens only what
    // its characters took, and the character it could not finish stays in the picture.
    if (ok)
        ClearTPicture(picture);
    else
        ocrWhitenCut(picture, *cut);
    return ok;
}

int ocrJoinBroken(OcrCharacter** list, int32_t maxSize, bool upright) {
    std::vector<OcrPieceBox> b;
    int32_t widest = 0;
    for (OcrCharacter* c = *list; c; c = c->next) {
        OcrPieceBox p = {0, 0, 0, 0, int32_t(b.size()), c, 0, 0, 0, 0};
        icrCharBounds(c, &p.x0, &p.x1, &p.y0, &p.y1);
        if (int64_t(p.x1) - p.x0 > maxSize || int64_t(p.y1) - p.y0 > maxSize) continue;
        p.gx0 = p.x0, p.gx1 = p.x1, p.gy0 = p.y0, p.gy1 = p.y1;
        widest = std::max(widest, p.x1 - p.x0);
        b.push_back(p);
    }
    // In a row of broken glyphs the pieces about a pair may all be small: the height of the
    // page's larger pieces (three in four are lower) keeps an i's dot a dot there.
    int32_t typical = 0;
    {
        std::vector<int32_t> heights;
        for (const OcrPieceBox& p : b)
            if (p.c->numPoints > OCR_CELL_SPECK) heights.push_back(p.y1 - p.y0 + 1);
        if (!heights.empty()) {
            auto at = heights.begin() + ptrdiff_t(3 * heights.size() / 4);
            std::nth_element(heights.begin(), at, heights.end());
            typical = *at;
        }
    }
    std::vector<int32_t> byX(b.size());
    for (size_t i = 0; i < b.size(); i++)
        byX[i] = int32_t(i);
    std::sort(byX.begin(), byX.end(),
              [&](int32_t l, int32_t r) { return b[size_t(l)].x0 < b[size_t(r)].x0; });
    bool joined = false;
    for (size_t k = 0; k < byX.size(); k++) {
        const int32_t i = byX[k];
        for (size_t m = k + 1; m < byX.size() && b[size_t(byX[m])].x0 <= b[size_t(i)].x1 + 2; m++) {
            const int32_t j = byX[m];
            const OcrPieceBox &p = b[size_t(i)], &q = b[size_t(j)];
            if (q.y0 > p.y1 + 2 || q.y1 < p.y0 - 2) continue;
            int32_t gi = ocrGroupOf(b, i), gj = ocrGroupOf(b, j);
            if (gi == gj) continue;
            // The groups as they stand: their boxes decide, not the two pieces alone.
            OcrPieceBox u = b[size_t(gi)], v = b[size_t(gj)];
            u.x0 = u.gx0, u.x1 = u.gx1, u.y0 = u.gy0, u.y1 = u.gy1;
            v.x0 = v.gx0, v.x1 = v.gx1, v.y0 = v.gy0, v.y1 = v.gy1;
            if (!ocrJoinableAnyWay(b, byX, widest, u, v, upright, typical) || !ocrOneGapApart(p, q))
                continue;
            OcrPieceBox& root = b[size_t(std::min(gi, gj))];
            b[size_t(std::max(gi, gj))].group = root.group;
            root.gx0 = std::min(u.x0, v.x0), root.gx1 = std::max(u.x1, v.x1);
            root.gy0 = std::min(u.y0, v.y0), root.gy1 = std::max(u.y1, v.y1);
            joined = true;
        }
    }
    if (upright) {
        // A glyph broken into pieces above one another, more than a pixel apart: its groups
        // share columns and fit one cell of the row.  The row's height is taken from the
        // groups, since in a row of broken glyphs few pieces stand whole.
        std::vector<int32_t> roots;
        std::vector<int64_t> inked(b.size(), 0); /* a group's pixels, at its root */
        for (size_t i = 0; i < b.size(); i++) {
            inked[size_t(ocrGroupOf(b, int32_t(i)))] += b[i].c->numPoints;
            if (ocrGroupOf(b, int32_t(i)) == int32_t(i)) roots.push_back(int32_t(i));
        }
        std::vector<OcrPieceBox> g;
        for (int32_t r : roots) {
            OcrPieceBox p = b[size_t(r)];
            p.x0 = p.gx0, p.x1 = p.gx1, p.y0 = p.gy0, p.y1 = p.gy1;
            g.push_back(p);
        }
        std::vector<int32_t> gByX(g.size());
        for (size_t i = 0; i < g.size(); i++)
            gByX[i] = int32_t(i);
        std::sort(gByX.begin(), gByX.end(),
                  [&](int32_t l, int32_t r) { return g[size_t(l)].x0 < g[size_t(r)].x0; });
        int32_t gWidest = 0;
        for (const OcrPieceBox& p : g)
            gWidest = std::max(gWidest, p.x1 - p.x0);
        for (size_t k = 0; k < gByX.size(); k++) {
            const int32_t i = gByX[k];
            for (size_t m = k + 1; m < gByX.size() && g[size_t(gByX[m])].x0 <= g[size_t(i)].x1;
                 m++) {
                const int32_t j = gByX[m];
                int32_t gi = ocrGroupOf(b, roots[size_t(i)]), gj = ocrGroupOf(b, roots[size_t(j)]);
                if (gi == gj) continue;
                OcrPieceBox u = b[size_t(gi)], v = b[size_t(gj)];
                u.x0 = u.gx0, u.x1 = u.gx1, u.y0 = u.gy0, u.y1 = u.gy1;
                v.x0 = v.gx0, v.x1 = v.gx1, v.y0 = v.gy0, v.y1 = v.gy1;
                // A speck of noise beside a glyph is no piece of it.
                if (inked[size_t(gi)] <= OCR_CELL_SPECK || inked[size_t(gj)] <= OCR_CELL_SPECK)
                    continue;
                const OcrNeighbourhood n = ocrPiecesAbout(g, gByX, gWidest, u, v);
                // The joint box counts among the pieces about it (a row of broken glyphs has
                // few whole ones), so the gap under a glyph's tail to the glyph of the next
                // row would fit a row of their joint height: the page's larger glyphs bound
                // the row the gap is measured by.
                if (!ocrOneCell(u, v, n.tallest, OCR_CELL_TYPICAL * typical)) continue;
                OcrPieceBox& root = b[size_t(std::min(gi, gj))];
                b[size_t(std::max(gi, gj))].group = root.group;
                root.gx0 = std::min(u.x0, v.x0), root.gx1 = std::max(u.x1, v.x1);
                root.gy0 = std::min(u.y0, v.y0), root.gy1 = std::max(u.y1, v.y1);
                inked[size_t(std::min(gi, gj))] = inked[size_t(gi)] + inked[size_t(gj)];
                joined = true;
            }
        }
    }
    if (!joined) return 1;
    // Each group's points go to its first piece in list order; the others leave the list.
    for (size_t i = 0; i < b.size(); i++) {
        int32_t g = ocrGroupOf(b, int32_t(i));
        if (size_t(g) == i) continue;
        OcrCharacter *into = b[size_t(g)].c, *from = b[i].c;
        // A cut piece holds runs only; the joined character holds its pieces' points in turn
        // (each in its flood's order), as a character made by hand does, and no runs.
        if (!ocrCharacterPoints(into) || !ocrCharacterPoints(from)) return 0;
        memFree(into->runs);
        into->runs = nullptr;
        into->numRuns = 0;
        void* grown =
            memReAlloc(into->points, size_t(into->numPoints + from->numPoints) * sizeof(OcrPoint));
        if (!grown) return ocrFail(OCR_ERR_POINT_LIST);
        into->points = static_cast<OcrPoint*>(grown);
        std::memcpy(into->points + into->numPoints, from->points,
                    size_t(from->numPoints) * sizeof(OcrPoint));
        into->numPoints += from->numPoints;
        from->numPoints = 0;
    }
    for (OcrCharacter** at = list; *at;) {
        OcrCharacter* c = *at;
        if (c->numPoints) {
            at = &c->next;
            continue;
        }
        *at = c->next;
        c->next = nullptr;
        ocrFreeCharacters(c);
    }
    return 1;
}

int ocrJoinSideBySide(OcrCharacter** list, int32_t minSize, int32_t maxSize) {
    if (!icrPatternSets || !icrOrientationMaps) return 1;
    struct Box {
        int32_t x0, x1, y0, y1;
        OcrCharacter* c;
    };
    std::vector<Box> b;
    for (OcrCharacter* c = *list; c; c = c->next) {
        Box p = {0, 0, 0, 0, c};
        icrCharBounds(c, &p.x0, &p.x1, &p.y0, &p.y1);
        if (int64_t(p.x1) - p.x0 > maxSize || int64_t(p.y1) - p.y0 > maxSize) continue;
        if (c->numPoints <= OCR_CELL_SPECK) continue;
        b.push_back(p);
    }
    if (b.size() < 2) return 1;
    // The row's height: the page's larger glyphs (three in four are lower), as for the join of
    // pieces above one another.
    int32_t typical = 0;
    {
        std::vector<int32_t> heights;
        for (const Box& p : b)
            heights.push_back(p.y1 - p.y0 + 1);
        auto at = heights.begin() + ptrdiff_t(3 * heights.size() / 4);
        std::nth_element(heights.begin(), at, heights.end());
        typical = *at;
    }
    std::sort(b.begin(), b.end(), [](const Box& l, const Box& r) { return l.x0 < r.x0; });
    const int32_t gapMost = std::max(1, typical / OCR_SIDE_GAP);
    std::vector<OcrPoint> points;
    // The points of u and v together into points, as the joined glyph holds them.
    auto gather = [&](const Box& u, const Box& v) {
        points.clear();
        for (const OcrCharacter* c : {u.c, v.c}) {
            const OcrPoint* pts = ocrCharacterPoints(c);
            if (!pts) return false;
            points.insert(points.end(), pts, pts + c->numPoints);
        }
        return true;
    };
    // How much better u and v read as one glyph than apart, per column of the joint box:
    // below 0 when they stay apart.  false after ocrFail.
    bool armEnd = false; // the last pair gain weighed: an arm's end beside its glyph
    // Whether a piece stands under another within its columns (an i under its dot).
    auto dotted = [&](const Box& p) {
        auto from = std::lower_bound(b.begin(), b.end(), p.x0 - typical,
                                     [](const Box& q, int32_t x) { return q.x0 < x; });
        for (auto q = from; q != b.end() && q->x0 <= p.x1; ++q)
            if (q->c && q->x1 >= p.x0 && q->y1 < p.y0 && q->y1 >= p.y0 - typical / 2) return true;
        return false;
    };
    auto gain = [&](const Box& u, const Box& v, double* out) {
        armEnd = false;
        *out = -1;
        const int32_t hu = u.y1 - u.y0 + 1, hv = v.y1 - v.y0 + 1;
        const int32_t lower = std::min(hu, hv);
        const int32_t rowsShared = std::min(u.y1, v.y1) - std::max(u.y0, v.y0) + 1;
        if (2 * rowsShared < lower) return true;
        const int32_t w = std::max(u.x1, v.x1) - std::min(u.x0, v.x0) + 1;
        const int32_t h = std::max(u.y1, v.y1) - std::min(u.y0, v.y0) + 1;
        // Pieces whose columns overlap or touch may be the halves of a capital wider than
        // the row is high (an H or O whose crossbar or hairlines a fax lost), and reach
        // a little below the row's capitals (a G's spur).  A V's arm broken off is shorter:
        // joined wider than the row is high, it reads as a small v.  Most glyphs of a page
        // are x-high, so the row's height is that of its small letters: an ascender's stem
        // may take its arch (an h) as long as the joint box stands no higher than the stem.
        const bool close = v.x0 <= u.x1 + 2;
        const bool bothTall = 5 * lower >= 4 * typical;
        int32_t wideMost = close && bothTall ? int32_t(OCR_JOIN_WIDTH * typical) : typical;
        // Two x-high pieces on the same rows may be the halves of the widest small letter (an
        // m whose hairline the fax broke), wider than the row's ascenders are high.  Such a
        // join must read well whole: a c and an a beside it read as a poor m.  An i beside its
        // neighbour has its dot above it.
        const int32_t slack = typical / 8;
        const bool wideSmall = close && !bothTall && w > wideMost &&
                               std::abs(u.y0 - v.y0) <= slack && std::abs(u.y1 - v.y1) <= slack &&
                               w <= int32_t(OCR_SMALL_WIDE * lower) && !dotted(u) && !dotted(v);
        if (wideSmall) wideMost = w;
        const int32_t highMost = std::max(typical, std::max(hu, hv)) + (close ? typical / 8 : 0);
        if (w > wideMost || h > highMost) return true;
        // Beside a letter a dot is a period and a bar a hyphen; those the word stage reads.
        // A dot at the top of the row against a piece's columns is no period: the end of
        // an arm (a T's, an E's) cut off by its lost serif.
        const OcrPieceBox pu = {u.x0, u.x1, u.y0, u.y1, 0, u.c, 0, 0, 0, 0};
        const OcrPieceBox pv = {v.x0, v.x1, v.y0, v.y1, 0, v.c, 0, 0, 0, 0};
        auto arm = [&](const Box& d, const Box& o) {
            return close && 2 * int64_t(d.y1) < int64_t(o.y0) + o.y1 && d.y0 <= o.y0 + typical / 6;
        };
        armEnd = (ocrIsDot(pu, typical) && arm(u, v)) || (ocrIsDot(pv, typical) && arm(v, u));
        if ((ocrIsDot(pu, typical) && !arm(u, v)) || (ocrIsDot(pv, typical) && !arm(v, u)) ||
            ocrIsBar(pu, typical) || ocrIsBar(pv, typical))
            return true;
        // The two pieces read alone against the two read as one glyph of the joint columns.
        // Each reading also on the footing of both kinds of pattern (ocrReadScore's even).
        double left, right, both, leftEven, rightEven, bothEven;
        bool exact;
        OcrColumnView cu = {u.c, {}, {}}, cv = {v.c, {}, {}};
        int32_t readU, readV;
        if (!ocrReadScore(cu, u.x0, u.x1, minSize, maxSize, h, false, -1, &left, &exact, true,
                          &readU, &leftEven) ||
            !ocrReadScore(cv, v.x0, v.x1, minSize, maxSize, h, false, -1, &right, &exact, true,
                          &readV, &rightEven))
            return false;
        const double wu = u.x1 - u.x0 + 1, wv = v.x1 - v.x0 + 1;
        if (left >= OCR_SURE * wu && right >= OCR_SURE * wv) return true;
        // A bare stem reads surely as an l whatever glyph it is the stem of: beside a piece in
        // touching columns (the arch of an h or n), the join is weighed against that piece.
        auto stem = [](int32_t read, double width, int32_t rows) {
            return read && std::strchr("lI1J", read) && 3 * width <= rows;
        };
        const bool stemU = close && stem(readU, wu, hu), stemV = close && stem(readV, wv, hv);
        auto need = [&](double l, double r) {
            return stemU && !stemV ? r / wv : stemV && !stemU ? l / wu : (l + r) / (wu + wv);
        };
        if (!gather(u, v)) return false;
        OcrCharacter join = {};
        join.points = points.data();
        join.numPoints = int32_t(points.size());
        OcrColumnView cj = {&join, {}, {}};
        if (!ocrReadScore(cj, std::min(u.x0, v.x0), std::max(u.x1, v.x1), minSize, maxSize, h, true,
                          -1, &both, &exact, true, nullptr, &bothEven))
            return false;
        if (wideSmall && both < OCR_SMALL_READ * w) return true;
        // A whole glyph that reads best by the patterns for upright text alone is a heading's
        // or a worn face's, and so may its pieces be: the three readings are weighed on the
        // footing.  Else the discount holds, and a heading pattern's stem or bracket takes
        // no piece of a regular glyph from it (a typed a read as c and a stem).
        if (bothEven > both)
            *out = bothEven / double(w) - need(leftEven, rightEven);
        else
            *out = both / double(w) - need(left, right);
        // Two stems, the first x-high, are an i whose dot the fax lost and an l ("fdes") unless
        // they read clearly better as one (a d whose bowl broke to a stem)
        if (readU && readV && std::strchr("lI1J|", readU) && std::strchr("lI1J|", readV) &&
            4 * hv > 5 * hu && *out < OCR_STEMS_GAIN)
            *out = -1;
        return true;
    };
    // A piece joins the neighbour it reads best with, the largest gain first: the stem of an h
    // goes with its arch, not with the t before it.  A joined pair is weighed again with its
    // neighbours (a glyph in three pieces).  An arm's end cut off with its serif goes first: it
    // belongs to the glyph whose columns it touches, and once that glyph has taken its other
    // arm, the end alone no longer reads better joined (a T left as an r and a dot).
    std::map<std::pair<size_t, size_t>, std::pair<double, bool>> known;
    bool joined = false;
    // b[at] takes the points and box of b[from].  false after ocrFail.
    auto take = [&](size_t at, size_t from) {
        Box &u = b[at], &v = b[from];
        if (!gather(u, v)) return false;
        void* grown = memReAlloc(u.c->points, points.size() * sizeof(OcrPoint));
        if (!grown) return ocrFail(OCR_ERR_POINT_LIST), false;
        u.c->points = static_cast<OcrPoint*>(grown);
        std::memcpy(u.c->points, points.data(), points.size() * sizeof(OcrPoint));
        u.c->numPoints = int32_t(points.size());
        memFree(u.c->runs);
        u.c->runs = nullptr;
        u.c->numRuns = 0;
        v.c->numPoints = 0;
        v.c = nullptr;
        u.x0 = std::min(u.x0, v.x0), u.x1 = std::max(u.x1, v.x1);
        u.y0 = std::min(u.y0, v.y0), u.y1 = std::max(u.y1, v.y1);
        return true;
    };
    for (;;) {
        double best = -1;
        size_t bi = 0, bk = 0;
        for (size_t i = 0; i < b.size(); i++) {
            if (!b[i].c) continue;
            for (size_t k = i + 1; k < b.size() && b[k].x0 <= b[i].x1 + gapMost + 1; k++) {
                if (!b[k].c) continue;
                const auto key = std::make_pair(i, k);
                auto at = known.find(key);
                if (at == known.end()) {
                    double g;
                    if (!gain(b[i], b[k], &g)) return 0;
                    at = known.emplace(key, std::make_pair(g, armEnd)).first;
                }
                const auto [g, end] = at->second;
                if (g < 0) continue;
                const double rank = end ? OCR_ARM_FIRST + g : g;
                if (rank > best) best = rank, bi = i, bk = k;
            }
        }
        if (best < 0) break;
        // Joined; the pairs either was in are weighed again.
        if (!take(bi, bk)) return 0;
        joined = true;
        for (auto it = known.begin(); it != known.end();)
            it = it->first.first == bi || it->first.second == bi || it->first.first == bk ||
                         it->first.second == bk
                     ? known.erase(it)
                     : std::next(it);
    }
    // A glyph in three pieces (a bold serif C or G by standard fax: its bowl and the ends of
    // its two arms, which beside a letter pass for periods) joins no pair: the bowl and one
    // end read as no glyph.  A tall piece and the next two within its rows are weighed whole
    // once the pairs are done, and joined where the whole reads best by the patterns for
    // upright text alone and better, on that footing, than the three pieces.
    for (size_t i = 0; i < b.size(); i++) {
        if (!b[i].c || 5 * (b[i].y1 - b[i].y0 + 1) < 4 * typical) continue;
        const int32_t slack = typical / 8;
        auto within = [&](const Box& q) {
            return q.c && q.y0 >= b[i].y0 - slack && q.y1 <= b[i].y1 + slack;
        };
        size_t k = b.size(), m = b.size();
        int32_t reach = b[i].x1;
        for (size_t j = i + 1; j < b.size() && b[j].x0 <= reach + gapMost + 1; j++) {
            if (!within(b[j])) continue;
            if (k < b.size()) {
                m = j;
                break;
            }
            k = j, reach = std::max(reach, b[j].x1);
        }
        if (m == b.size()) continue;
        const Box* three[3] = {&b[i], &b[k], &b[m]};
        int32_t x0 = b[i].x0, x1 = b[i].x1, y0 = b[i].y0, y1 = b[i].y1;
        for (const Box* p : three)
            x0 = std::min(x0, p->x0), x1 = std::max(x1, p->x1), y0 = std::min(y0, p->y0),
            y1 = std::max(y1, p->y1);
        const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
        if (w > typical) continue;
        double pieces = 0, widths = 0, both, bothEven;
        bool exact;
        points.clear();
        for (const Box* p : three) {
            OcrColumnView cp = {p->c, {}, {}};
            double score, even;
            if (!ocrReadScore(cp, p->x0, p->x1, minSize, maxSize, h, false, -1, &score, &exact,
                              true, nullptr, &even))
                return 0;
            pieces += even, widths += p->x1 - p->x0 + 1;
            const OcrPoint* pts = ocrCharacterPoints(p->c);
            if (!pts) return 0;
            points.insert(points.end(), pts, pts + p->c->numPoints);
        }
        OcrCharacter whole = {};
        whole.points = points.data();
        whole.numPoints = int32_t(points.size());
        OcrColumnView cw = {&whole, {}, {}};
        if (!ocrReadScore(cw, x0, x1, minSize, maxSize, h, true, -1, &both, &exact, true, nullptr,
                          &bothEven))
            return 0;
        if (!(bothEven > both) || bothEven / double(w) <= pieces / widths) continue;
        if (!take(i, k) || !take(i, m)) return 0;
        joined = true;
    }
    if (!joined) return 1;
    for (OcrCharacter** at = list; *at;) {
        OcrCharacter* c = *at;
        if (c->numPoints) {
            at = &c->next;
            continue;
        }
        *at = c->next;
        c->next = nullptr;
        ocrFreeCharacters(c);
    }
    return 1;
}

int ocrSplitTouching(OcrCharacter** list, int32_t minSize, int32_t maxSize) {
    for (OcrCharacter** at = list; *at;) {
        OcrCharacter* c = *at;
        OcrCharacter* pieces = nullptr;
        if (!ocrSplitOne(c, minSize, maxSize, &pieces)) return 0;
        if (!pieces) {
            at = &c->next;
            continue;
        }
        OcrCharacter* last = pieces;
        while (last->next)
            last = last->next;
        last->next = c->next;
        *at = pieces;
        at = &last->next;
        c->next = nullptr;
        ocrFreeCharacters(c);
    }
    return 1;
}

void ocrRotatePoint(double x, double y, double cx, double cy, int32_t degrees, double* outX,
                    double* outY) {
    const float a = float(degrees) / 360.0f * 6.283185307f;
    const double c = std::cos(a), s = std::sin(a);
    const double dx = x - cx, dy = -(y - cy);
    *outX = cx + dx * c - dy * s;
    *outY = cy - (dy * c + dx * s);
}
