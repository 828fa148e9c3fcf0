/*
 * skewrotate.cpp - the skew correction's own rotation.
 *
 *   RotateImage, RotateImageJoined.
 *
 * The picture is copied once as packed rows into a private heap, cleared, and every
 * destination pixel takes the source pixel its centre maps onto, in 1/32768-pixel fixed
 * point: sx = hx * 32768 + (x - hx) C - (y - hy) S and sy = hy * 32768 + (x - hx) S +
 * (y - hy) C, with C and S the cosine and sine scaled and rounded.  No interpolation: the
 * shift by 15 floors.  Along a row both coordinates step by C and S; before stepping, the
 * columns whose source lies outside the picture are cut off in closed form, so the inner loop
 * reads without bounds tests.  Sums are 64-bit, so any picture size the core holds is safe.
 *
 * The joined turn also blacks a white sample whose two 4-neighbours towards its nearest corner
 * are black: there a thin stroke runs diagonally through the corner, and a sample that misses
 * both pixels would cut it, which a scanner sampling the turned sheet never does.
 *
 * When a row write fails, the rows are written back from the copy, so the picture is as it
 * was.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "deskew.h"
#include "reditsvc.h"
#include "tpicture.h"

namespace {

constexpr int32_t fixShift = 15;
constexpr int64_t fixOne = int64_t{1} << fixShift;

/* Floor division for a positive divisor. */
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0)) ? q - 1 : q;
}

/* The columns x in [lo, hi] for which 0 <= (s0 + x * step) >> 15 < limit, narrowing lo and hi;
 * the fixed-point coordinate starts at s0 for column 0. */
void rotClip(int64_t s0, int64_t step, int64_t limit, int64_t* lo, int64_t* hi) {
    /* want 0 <= s0 + x step <= limit * 2^15 - 1 */
    int64_t top = limit * fixOne - 1;
    if (step == 0) {
        if (s0 < 0 || s0 > top) *hi = *lo - 1;
        return;
    }
    int64_t a, b;
    if (step > 0) {
        a = floorDiv(-s0 + step - 1, step); /* ceil(-s0 / step) */
        b = floorDiv(top - s0, step);
    } else {
        a = floorDiv(-(top - s0) + (-step) - 1, -step); /* ceil((s0 - top) / -step) */
        b = floorDiv(s0, -step);
    }
    *lo = std::max(*lo, a);
    *hi = std::min(*hi, b);
}

/* Writes the source copy back over the picture; 1 when every row went. */
int rotRestore(TPicture* picture, const uint32_t* source, int32_t words, int32_t sourceWords) {
    int ok = 1;
    for (uint32_t y = 0; y < picture->rows; y++)
        ok &= WriteBitmapStringTPicture(picture, y, 0, source + size_t(y) * sourceWords, words) ? 1
                                                                                                : 0;
    return ok;
}

/* Copies the picture into packed rows of the stride (in words) a tile row at a time: a white
 * tile leaves its words zero, a black one fills them, a stored one gives its 32 words; the
 * bits past the last column are cleared.  The rows must be zero beforehand. */
void rotReadPicture(const TPicture* picture, uint32_t* rows, int32_t stride) {
    const uint32_t columns = picture->columns, height = picture->rows;
    const uint32_t lastWord = (columns - 1) >> 5;
    const uint32_t tail = (columns & 31) ? ~PixelMaskTable[columns & 31] : ~uint32_t{0};
    for (uint32_t tr = 0; tr < picture->tileRows; tr++) {
        const TileSlot* slots = picture->rowTable[tr];
        const uint32_t y0 = tr * TILE_SIZE, n = std::min<uint32_t>(TILE_SIZE, height - y0);
        uint32_t* base = rows + size_t(y0) * stride;
        for (uint32_t k = 0; k <= lastWord; k++) {
            const TileSlot slot = slots[k];
            if (SlotIsWhite(slot)) continue;
            const uint32_t mask = k == lastWord ? tail : ~uint32_t{0};
            if (SlotIsBlack(slot)) {
                for (uint32_t r = 0; r < n; r++)
                    base[size_t(r) * stride + k] = mask;
                continue;
            }
            const TPictureTile* tile = SlotTile(slot);
            for (uint32_t r = 0; r < n; r++)
                base[size_t(r) * stride + k] = tile->words[r] & mask;
        }
    }
}

/* The packed source rows, one zero row above and below, so that a row's neighbours can be read
 * for any row of the picture. */
struct RotSource {
    const uint8_t* bits; /* row 0 of the picture */
    size_t stride;
    int64_t columns;
    bool at(int64_t x, int64_t y) const {
        return uint64_t(x) < uint64_t(columns) &&
               ((bits[int64_t(stride) * y + (x >> 3)] >> (7 - (x & 7))) & 1);
    }
};

/* Whether the white source pixel (px, py), sampled at the fraction (fx, fy) of 1/32768, lies at
 * a diagonal contact: its two 4-neighbours on the side of its nearest corner are black, so the
 * stroke through that corner would break where the sample missed both of them. */
inline bool rotBridges(const RotSource& src, int64_t px, int64_t py, int64_t fx, int64_t fy) {
    const int64_t ex = fx >= fixOne / 2 ? 1 : -1, ey = fy >= fixOne / 2 ? 1 : -1;
    return src.at(px + ex, py) && src.at(px, py + ey);
}

/* The number of 8-connected groups the black pixels of a ring of 8 neighbours form among
 * themselves; bit k is the neighbour at kRing[k]. */
struct RingOffset {
    int8_t dx, dy;
};
constexpr RingOffset kRing[8] = {{1, 0},  {1, -1}, {0, -1}, {-1, -1},
                                 {-1, 0}, {-1, 1}, {0, 1},  {1, 1}};

constexpr int ringGroups(int mask) {
    int label[8] = {}, groups = 0;
    for (int k = 0; k < 8; k++) {
        if (!(mask >> k & 1) || label[k]) continue;
        label[k] = ++groups;
        for (bool grown = true; grown;) {
            grown = false;
            for (int a = 0; a < 8; a++)
                for (int b = 0; b < 8; b++)
                    if (label[a] == groups && (mask >> b & 1) && !label[b] &&
                        (kRing[a].dx - kRing[b].dx) * (kRing[a].dx - kRing[b].dx) <= 1 &&
                        (kRing[a].dy - kRing[b].dy) * (kRing[a].dy - kRing[b].dy) <= 1)
                        label[b] = groups, grown = true;
        }
    }
    return groups;
}

struct RingTable {
    uint8_t groups[256];
    constexpr RingTable() : groups() {
        for (int m = 0; m < 256; m++)
            groups[m] = uint8_t(ringGroups(m));
    }
};
constexpr RingTable kRingGroups;
static_assert(kRingGroups.groups[0x11] == 2 && kRingGroups.groups[0x07] == 1 &&
                  kRingGroups.groups[0x55] == 1 && kRingGroups.groups[0x22] == 2,
              "E and N touch, E and W do not, NE and SW do not");

/* One packed row of the turn. */
struct RotRow {
    uint8_t* bits;
    int64_t columns;
    bool at(int64_t x) const {
        return uint64_t(x) < uint64_t(columns) && ((bits[x >> 3] >> (7 - (x & 7))) & 1);
    }
    /* Pixels x - 1, x and x + 1 in bits 2, 1 and 0; 0 outside the row. */
    int three(int64_t x) const {
        if (x < 1 || x + 1 >= columns) return at(x - 1) << 2 | at(x) << 1 | int(at(x + 1));
        const int64_t first = x - 1, byte = first >> 3, shift = first & 7;
        const unsigned pair = unsigned(bits[byte]) << 8 | (shift > 5 ? bits[byte + 1] : 0u);
        return int(pair >> (13 - shift)) & 7;
    }
};

/* 64 bits of a packed row from bit pos (at least -1) on, the first in bit 63; at least 57 of
 * them are the row's.  Bit -1 and the bits past the last column read 0 (every source row ends
 * in a white word). */
inline uint64_t rotBits(const uint8_t* row, int64_t pos) {
    if (pos < 0) return rotBits(row, 0) >> 1;
    uint64_t v;
    std::memcpy(&v, row + (pos >> 3), 8);
    return __builtin_bswap64(v) << (pos & 7);
}

/* ORs the leading bits of v (at most 57, the rest 0) into a packed row from bit pos on. */
inline void rotOr(uint8_t* row, int64_t pos, uint64_t v) {
    uint64_t w;
    std::memcpy(&w, row + (pos >> 3), 8);
    w = __builtin_bswap64(__builtin_bswap64(w) | (v >> (pos & 7)));
    std::memcpy(row + (pos >> 3), &w, 8);
}

/* The leading n bits of a word (n at most 64). */
inline uint64_t rotLead(int64_t n) {
    return n <= 0 ? 0 : n >= 64 ? ~uint64_t{0} : ~(~uint64_t{0} >> n);
}

/* floor(a / b) for 0 <= a < 2^40 and b > 0, by the reciprocal with one correction either way:
 * an integer division per run would cost as much as the run's copy. */
struct RotDivisor {
    int64_t b;
    double inverse;
    explicit RotDivisor(int64_t divisor) : b(divisor), inverse(divisor > 0 ? 1.0 / divisor : 0) {}
    int64_t of(int64_t a) const {
        int64_t q = static_cast<int64_t>(double(a) * inverse);
        if (q * b > a)
            q--;
        else if ((q + 1) * b <= a)
            q++;
        return q;
    }
};

/* Samples destination row j into ink (and, joined, the bridges it took into added), pixel by
 * pixel: the turns of more than a quarter. */
bool rotSampleRowPixels(const RotSource& src, int64_t j, int64_t c, int64_t s, int64_t rows,
                        uint8_t* ink, uint8_t* added) {
    bool bridged = false;
    const int64_t columns = src.columns, hx = columns / 2, hy = rows / 2;
    int64_t sx = hx * fixOne - hx * c - (j - hy) * s;
    int64_t sy = hy * fixOne - hx * s + (j - hy) * c;
    int64_t lo = 0, hi = columns - 1;
    rotClip(sx, c, columns, &lo, &hi);
    rotClip(sy, s, rows, &lo, &hi);
    sx += lo * c;
    sy += lo * s;
    for (int64_t x = lo; x <= hi; x++, sx += c, sy += s) {
        int64_t px = sx >> fixShift, py = sy >> fixShift;
        const uint8_t bit = uint8_t(0x80u >> (x & 7));
        if (src.at(px, py)) {
            ink[x >> 3] |= bit;
        } else if (added && rotBridges(src, px, py, sx & (fixOne - 1), sy & (fixOne - 1))) {
            ink[x >> 3] |= bit;
            added[x >> 3] |= bit;
            bridged = true;
        }
    }
    return bridged;
}

/* The same row a run at a time, for a cosine above 0: along a run of destination columns the
 * source row stays and the source column steps by one, so the run is a shifted copy of the
 * source bits, and its bridges are words too (the sides towards the nearest corner change at
 * most once along a run, at a column known in closed form).  Whether it took a bridge. */
bool rotSampleRow(const RotSource& src, int64_t j, int64_t c, int64_t s, int64_t rows, uint8_t* ink,
                  uint8_t* added, size_t stride) {
    std::memset(ink, 0, stride);
    if (added) std::memset(added, 0, stride);
    if (c <= 0) return rotSampleRowPixels(src, j, c, s, rows, ink, added);
    bool bridged = false;
    const int64_t columns = src.columns, hx = columns / 2, hy = rows / 2;
    const int64_t d = fixOne - c, half = fixOne / 2, mask = fixOne - 1, far = INT64_MAX / 4;
    const RotDivisor byD(d), byS(s < 0 ? -s : s);
    int64_t sx = hx * fixOne - hx * c - (j - hy) * s;
    int64_t sy = hy * fixOne - hx * s + (j - hy) * c;
    int64_t lo = 0, hi = columns - 1;
    rotClip(sx, c, columns, &lo, &hi);
    rotClip(sy, s, rows, &lo, &hi);
    sx += lo * c;
    sy += lo * s;
    for (int64_t x = lo; x <= hi;) {
        const int64_t px = sx >> fixShift, py = sy >> fixShift, fx = sx & mask, fy = sy & mask;
        /* the run: until the source column repeats or the source row changes */
        int64_t n = d > 0 ? byD.of(fx) + 1 : far;
        if (s > 0) n = std::min(n, byS.of(mask - fy) + 1);
        if (s < 0) n = std::min(n, byS.of(fy) + 1);
        n = std::min(n, hi - x + 1);
        const uint8_t* row = src.bits + int64_t(src.stride) * py;
        for (int64_t o = 0; o < n; o += 55) {
            /* 55 columns and one on either side are within the 57 bits rotBits gives */
            const int64_t k = std::min<int64_t>(55, n - o);
            const uint64_t lead = rotLead(k);
            /* the run's pixels with one on either side, all white: nothing to sample */
            if (!(rotBits(row, px + o - 1) & rotLead(k + 2))) continue;
            const uint64_t black = rotBits(row, px + o) & lead;
            if (black) rotOr(ink, x + o, black);
            if (!added) continue;
            /* the leading columns whose nearest corner lies right (fx falls along the run),
             * and those whose nearest corner lies below */
            const int64_t fxo = fx - o * d, fyo = fy + o * s;
            const int64_t right = fxo < half ? 0 : d > 0 ? byD.of(fxo - half) + 1 : k;
            int64_t below = 0; /* leading columns below when s <= 0, else leading above */
            if (s > 0)
                below = fyo >= half ? 0 : byS.of(half - fyo + s - 1);
            else if (s < 0)
                below = fyo < half ? 0 : byS.of(fyo - half) + 1;
            else
                below = fyo >= half ? k : 0;
            const uint64_t mRight = rotLead(std::min(right, k));
            const uint64_t mLead = rotLead(std::min(below, k));
            const uint64_t mBelow = s > 0 ? ~mLead : mLead;
            const uint64_t side =
                (rotBits(row, px + o + 1) & mRight) | (rotBits(row, px + o - 1) & ~mRight);
            const uint64_t across = (rotBits(row + src.stride, px + o) & mBelow) |
                                    (rotBits(row - src.stride, px + o) & ~mBelow);
            const uint64_t bridges = ~black & side & across & lead;
            if (bridges) {
                rotOr(ink, x + o, bridges);
                rotOr(added, x + o, bridges);
                bridged = true;
            }
        }
        x += n, sx += n * c, sy += n * s;
    }
    return bridged;
}

/* Takes back, left to right, every bridge of the row whose black neighbours hang together
 * without it: the bridges only join what the nearest-pixel rule cut, and each one taken back
 * keeps every stroke whole, so the turn adds no ink where none was missing. */
void rotSettleRow(const RotRow& above, const RotRow& row, const uint8_t* added,
                  const RotRow& below) {
    for (int64_t x = 0; x < row.columns; x++) {
        if (!(x & 63) && x + 64 <= row.columns) {
            uint64_t eight;
            std::memcpy(&eight, added + (x >> 3), 8);
            if (!eight) {
                x += 63;
                continue;
            }
        }
        if (!added[x >> 3]) {
            x |= 7;
            continue;
        }
        if (!((added[x >> 3] >> (7 - (x & 7))) & 1)) continue;
        /* columns x - 1, x, x + 1 of the three rows, bit 2 the left one */
        const int a = above.three(x), m = row.three(x), b = below.three(x);
        const int mask = (m & 1) | (a & 1) << 1 | (a & 2) << 1 | (a & 4) << 1 | (m & 4) << 2 |
                         (b & 4) << 3 | (b & 2) << 5 | (b & 1) << 7;
        if (kRingGroups.groups[mask] <= 1) row.bits[x >> 3] &= uint8_t(~(0x80u >> (x & 7)));
    }
}

/* The turn of RotateImage; joined, white samples at a diagonal contact are black too where
 * they join pieces the nearest-pixel rule made.  Each row is settled once the row below it is
 * sampled, and written then. */
int32_t rotTurn(TPicture* picture, double angle, bool joined) {
    if (!picture || !std::isfinite(angle)) return 0;
    if (picture->rows == 0 || picture->columns == 0) return 1;
    HeapHandle heap = CreatePrivateHeap(0, "RotateImage");
    if (!heap) return 0;
    const int64_t columns = picture->columns, rows = picture->rows;
    const int32_t words = static_cast<int32_t>((columns + 31) / 32);
    /* five work rows (the row above, this row and its bridges, the row below and its bridges),
     * a zero row, the source rows, a zero row, and a word of slack for the runs' 8-byte
     * reads; each source row ends in a white word, so that a run reads white past the last
     * column */
    constexpr int64_t work = 5;
    const int32_t sourceWords = words + 1;
    const size_t total = size_t(work) * size_t(words) + size_t(rows + 2) * size_t(sourceWords) + 2;
    uint32_t* buffer = static_cast<uint32_t*>(heapAlloc(heap, total * 4, 1));
    int32_t result = 0;
    if (buffer) {
        uint32_t* source = buffer + size_t(work) * size_t(words) + size_t(sourceWords);
        rotReadPicture(picture, source, sourceWords);
        const int64_t c = static_cast<int64_t>(std::cos(angle) * 32768 + 0.5);
        const int64_t s = static_cast<int64_t>(std::sin(angle) * 32768 + 0.5);
        const size_t stride = size_t(words) * 4;
        const RotSource src{reinterpret_cast<const uint8_t*>(source), size_t(sourceWords) * 4,
                            columns};
        uint8_t* rowsOf[work];
        for (int64_t k = 0; k < work; k++)
            rowsOf[k] = reinterpret_cast<uint8_t*>(buffer + size_t(k) * size_t(words));
        uint8_t *above = rowsOf[0], *row = rowsOf[1], *added = rowsOf[2], *below = rowsOf[3],
                *belowAdded = rowsOf[4];
        ClearTPicture(picture);
        result = 1;
        /* whether this row and the row below took bridges: a row without settles nothing */
        bool bridged = rotSampleRow(src, 0, c, s, rows, row, joined ? added : nullptr, stride);
        for (int64_t j = 0; j < rows && result; j++) {
            if (joined) {
                bool belowBridged = false;
                if (j + 1 < rows)
                    belowBridged = rotSampleRow(src, j + 1, c, s, rows, below, belowAdded, stride);
                else
                    std::memset(below, 0, stride);
                if (bridged)
                    rotSettleRow({above, columns}, {row, columns}, added, {below, columns});
                bridged = belowBridged;
            } else if (j + 1 < rows) {
                rotSampleRow(src, j + 1, c, s, rows, below, nullptr, stride);
            }
            if (!WriteBitmapStringTPicture(picture, uint32_t(j), 0,
                                           reinterpret_cast<uint32_t*>(row), words)) {
                rotRestore(picture, source, words, sourceWords);
                result = 0;
            }
            /* this row is the next one's above, the row below becomes this row */
            std::swap(above, row);
            std::swap(row, below);
            std::swap(added, belowAdded);
        }
    }
    MemoryCheckpoint("After Rotate, before freeing RPool", 2);
    DestroyPrivateHeap(heap);
    return result;
}

} // namespace

int32_t RotateImage(TPicture* picture, double angle) {
    return rotTurn(picture, angle, false);
}

int32_t RotateImageJoined(TPicture* picture, double angle) {
    return rotTurn(picture, angle, true);
}
