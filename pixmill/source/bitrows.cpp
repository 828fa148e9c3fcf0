/*
 * bitrows.cpp - packed bit rows (BitmapString) and the rounded integer square root.
 *
 *   BitmapStringLength, AllocBitmapString, FreeBitmapString, FillBitmapString,
 *   CopyBitmapString, OrBitmapString, ShiftBitmapString, ShiftLeftBitmapString,
 *   ShiftRightBitmapString, int_sqrt, ReadBitmapStringTPicture, ReadOrBitmapStringTPicture,
 *   ReadShiftedBitmapStringTPicture, ReadShiftedLeftBitmapStringTPicture,
 *   ReadShiftedRightBitmapStringTPicture, WriteBitmapStringTPicture, OrBitmapStringTPicture,
 *   OrMaskedWordsTPicture, TestMaskedWordTPicture, SlineToBitmapString, BitmapStringToSline,
 *   BitmapStringWordList, BuildByteScaleTables, ReduceBitmapStringBytes.
 *
 * A BitmapString is a row packed in tile word order, so picture rows move to and from tiles a
 * word at a time.  Sideways moves work in logical order (byte-swapped, pixel 0 the top bit),
 * where a shift of the row is a shift of each word plus a carry from its neighbour.  The
 * byte-wise reduction shrinks each source byte through a table chosen by how many target
 * pixels it covers.
 */
#include "tpinternal.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

int32_t BitmapStringLength(int32_t n) {
    if (n <= 0) return 0;
    return n / 32 + (n % 32 != 0);
}

/* n zero words from rastHeap; null with RAST_ERR_SIZE for n < 0 or RAST_ERR_MEMORY. */
uint32_t* AllocBitmapString(int32_t n) {
    if (n < 0) {
        rastRaise(RAST_ERR_SIZE, "AllocBitmapString");
        return nullptr;
    }
    void* block = AllocRastMemoryZeroed(static_cast<uint64_t>(n), sizeof(uint32_t));
    if (!block) {
        rastRaise(RAST_ERR_MEMORY, "AllocBitmapString");
        return nullptr;
    }
    return static_cast<uint32_t*>(block);
}

int FreeBitmapString(uint32_t* words) {
    if (!words || !rastHeap) return 0;
    return heapFree(rastHeap, words);
}

void FillBitmapString(uint32_t* words, int32_t n, uint32_t value) {
    for (int32_t i = 0; i < n; i++)
        words[i] = value;
}

void CopyBitmapString(const uint32_t* src, uint32_t* dst, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        dst[i] = src[i];
}

void OrBitmapString(uint32_t* dst, const uint32_t* src, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        dst[i] |= src[i];
}

/* Moves the pixels of the string toward column 0 by shift (1..31, low five bits used); the
 * first pixels fall off and the last become white. */
void ShiftLeftBitmapString(uint32_t* words, int32_t n, int32_t shift) {
    uint32_t s = static_cast<uint32_t>(shift) & 31;
    if (!s) return;
    for (int32_t k = 0; k < n; k++) {
        uint32_t v = __builtin_bswap32(words[k]) << s;
        if (k + 1 < n) v |= __builtin_bswap32(words[k + 1]) >> (32 - s);
        words[k] = __builtin_bswap32(v);
    }
}

/* Moves the pixels away from column 0 by shift (1..31); the first pixels become white. */
void ShiftRightBitmapString(uint32_t* words, int32_t n, int32_t shift) {
    uint32_t s = static_cast<uint32_t>(shift) & 31;
    if (!s) return;
    for (int32_t k = n - 1; k >= 0; k--) {
        uint32_t v = __builtin_bswap32(words[k]) >> s;
        if (k > 0) v |= __builtin_bswap32(words[k - 1]) << (32 - s);
        words[k] = __builtin_bswap32(v);
    }
}

void ShiftBitmapString(uint32_t* words, int32_t n, int32_t shift) {
    int16_t s = static_cast<int16_t>(shift);
    if (s < 0)
        ShiftLeftBitmapString(words, n, -static_cast<int32_t>(s));
    else if (s > 0)
        ShiftRightBitmapString(words, n, s);
}

/* sqrt(|a|) rounded to the nearest integer, exact over the whole int range (64-bit
 * arithmetic; |INT_MIN| included). */
int32_t int_sqrt(int32_t a) {
    int64_t u = a < 0 ? -static_cast<int64_t>(a) : a;
    if (u <= 1) return static_cast<int32_t>(u);
    int64_t b = (u + 1) / 2;
    for (;;) {
        int64_t next = (b + u / b) / 2;
        if (next >= b) break;
        b = next;
    }
    return static_cast<int32_t>(100 * u >= (10 * b + 5) * (10 * b + 5) ? b + 1 : b);
}

/* Word of a slot for row r: 0 white, all ones black, else the tile's word. */
static inline uint32_t bitsSlotWord(TileSlot s, uint32_t r) {
    if (SlotIsWhite(s)) return 0;
    if (SlotIsBlack(s)) return 0xFFFFFFFFu;
    return SlotTile(s)->words[r];
}

/* Clears the pixels before `first` in word 0 and after `last` in word n - 1. */
static inline void bitsMaskEnds(uint32_t* words, uint32_t n, uint32_t first, uint32_t last) {
    if (first & 31) words[0] &= PixelMaskTable[first & 31];
    if ((last & 31) != 31) words[n - 1] &= ~PixelMaskTable[(last + 1) & 31];
}

/* Words of a row for tile columns first/32 .. last/32; white slots leave their word as it was
 * (callers clear the string) and are not listed. */
void ReadBitmapStringTPicture(const TPicture* picture, uint32_t row, uint32_t first, uint32_t last,
                              int16_t* list, uint32_t* words) {
    const TileSlot* slots = picture->rowTable[row >> 5] + (first >> 5);
    uint32_t r = row & 31, n = (last >> 5) - (first >> 5) + 1;
    int16_t* l = list;
    for (uint32_t k = 0; k < n; k++) {
        TileSlot s = slots[k];
        if (SlotIsWhite(s)) continue;
        words[k] = bitsSlotWord(s, r);
        if (l) *l++ = static_cast<int16_t>(4 * k);
    }
    if (l) *l = -1;
    bitsMaskEnds(words, n, first, last);
}

/* ORs rows firstRow..lastRow of the span into the caller's cleared string. */
void ReadOrBitmapStringTPicture(const TPicture* picture, uint32_t firstRow, uint32_t lastRow,
                                uint32_t first, uint32_t last, int16_t* list, uint32_t* words) {
    uint32_t n = (last >> 5) - (first >> 5) + 1;
    bool oneTileRow = (firstRow >> 5) == (lastRow >> 5);
    int16_t* l = list;
    for (uint32_t y = firstRow; y <= lastRow;) {
        uint32_t r0 = y & 31;
        uint32_t r1 = (lastRow >> 5) == (y >> 5) ? (lastRow & 31) : 31;
        const TileSlot* slots = picture->rowTable[y >> 5] + (first >> 5);
        for (uint32_t k = 0; k < n; k++) {
            TileSlot s = slots[k];
            if (SlotIsWhite(s)) continue;
            if (oneTileRow && l && words[k] == 0) *l++ = static_cast<int16_t>(4 * k);
            if (SlotIsBlack(s)) {
                words[k] = 0xFFFFFFFFu;
                continue;
            }
            const uint32_t* w = SlotTile(s)->words;
            uint32_t acc = words[k];
            for (uint32_t r = r0; r <= r1 && acc != 0xFFFFFFFFu; r++)
                acc |= w[r];
            words[k] = acc;
        }
        y += r1 - r0 + 1;
    }
    if (l && oneTileRow) *l = -1;
    if (list && !oneTileRow) BitmapStringWordList(words, list, static_cast<int32_t>(n));
    bitsMaskEnds(words, n, first, last);
}

static inline int64_t bitsFloorDiv32(int64_t v) {
    return v >= 0 ? v / 32 : -((-v + 31) / 32);
}

/* The span first..last moved by shift columns: output word 0 holds pixel first + shift and
 * every output word is written.  Works in logical order, each output word taken from two
 * masked source words. */
static void bitsReadShifted(const TPicture* picture, uint32_t row, uint32_t first, uint32_t last,
                            int16_t* list, uint32_t* words, int64_t shift) {
    const TileSlot* slots = picture->rowTable[row >> 5] + (first >> 5);
    uint32_t r = row & 31;
    int64_t n = (last >> 5) - (first >> 5) + 1;
    auto src = [&](int64_t k) -> uint32_t {
        if (k < 0 || k >= n) return 0;
        uint32_t w = bitsSlotWord(slots[k], r);
        if (k == 0 && (first & 31)) w &= PixelMaskTable[first & 31];
        if (k == n - 1 && (last & 31) != 31) w &= ~PixelMaskTable[(last + 1) & 31];
        return __builtin_bswap32(w);
    };
    int64_t outFirst = bitsFloorDiv32(static_cast<int64_t>(first) + shift);
    int64_t outLast = bitsFloorDiv32(static_cast<int64_t>(last) + shift);
    int64_t delta = outFirst * 32 - static_cast<int64_t>(first >> 5) * 32 - shift;
    for (int64_t j = 0; j <= outLast - outFirst; j++) {
        int64_t pos = 32 * j + delta;
        int64_t k = bitsFloorDiv32(pos);
        uint32_t b = static_cast<uint32_t>(pos - 32 * k);
        uint32_t v = b == 0 ? src(k) : (src(k) << b) | (src(k + 1) >> (32 - b));
        words[j] = __builtin_bswap32(v);
    }
    if (list) BitmapStringWordList(words, list, static_cast<int32_t>(outLast - outFirst + 1));
}

void ReadShiftedLeftBitmapStringTPicture(const TPicture* picture, uint32_t row, uint32_t first,
                                         uint32_t last, int16_t* list, uint32_t* words,
                                         uint32_t shift) {
    if (shift == 0)
        ReadBitmapStringTPicture(picture, row, first, last, list, words);
    else
        bitsReadShifted(picture, row, first, last, list, words, -static_cast<int64_t>(shift));
}

void ReadShiftedRightBitmapStringTPicture(const TPicture* picture, uint32_t row, uint32_t first,
                                          uint32_t last, int16_t* list, uint32_t* words,
                                          uint32_t shift) {
    if (shift == 0)
        ReadBitmapStringTPicture(picture, row, first, last, list, words);
    else
        bitsReadShifted(picture, row, first, last, list, words, shift);
}

void ReadShiftedBitmapStringTPicture(const TPicture* picture, uint32_t row, uint32_t first,
                                     uint32_t last, int16_t* list, uint32_t* words, int32_t shift) {
    if (shift < 0)
        ReadShiftedLeftBitmapStringTPicture(picture, row, first, last, list, words,
                                            static_cast<uint32_t>(-static_cast<int64_t>(shift)));
    else
        ReadShiftedRightBitmapStringTPicture(picture, row, first, last, list, words,
                                             static_cast<uint32_t>(shift));
}

/* Replaces uniform slot k by a tile of its colour (mark kept); 0 when no tile can be had. */
static inline TPictureTile* bitsSplitSlot(TPicture* picture, TileSlot* slot) {
    TileSlot s = *slot;
    TPictureTile* t = AllocTPictureTile(picture, static_cast<int32_t>(tpUniformWord(s)));
    if (t) *slot = TileToSlot(t) | (s & TILE_SAVED);
    return t;
}

/* ORs n words into a row from a tile column on.  A white slot that a non-zero word meets
 * becomes a white tile (mark kept); black slots stay.  1, or 0 when a tile cannot be had (the
 * words before stay written). */
static int bitsOrWords(TPicture* picture, uint32_t row, uint32_t firstTileColumn,
                       const uint32_t* words, int32_t n) {
    TileSlot* slots = picture->rowTable[row >> 5] + firstTileColumn;
    uint32_t r = row & 31;
    for (int32_t k = 0; k < n; k++) {
        TileSlot s = slots[k];
        uint32_t w = words[k];
        if (!SlotIsTile(s)) {
            if (w == 0 || !SlotIsWhite(s)) continue;
            if (!bitsSplitSlot(picture, &slots[k])) return 0;
            s = slots[k];
        }
        SlotTile(s)->words[r] |= w;
    }
    return 1;
}

/* Stores the words of slots k .. end - 1 one at a time, a uniform slot that its word would
 * change becoming a tile of its colour (mark kept).  false when a tile cannot be had: the
 * words before it are stored, none after. */
static inline bool bitsStoreEach(TPicture* picture, TileSlot* slots, uint32_t r,
                                 const uint32_t* words, int32_t k, int32_t end) {
    for (; k < end; k++) {
        TileSlot s = slots[k];
        uint32_t w = words[k];
        if (!SlotIsTile(s)) {
            if (w == tpUniformWord(s)) continue;
            if (!bitsSplitSlot(picture, &slots[k])) return false;
            s = slots[k];
        }
        SlotTile(s)->words[r] = w;
    }
    return true;
}

typedef uint64_t BitsSlots4 __attribute__((vector_size(32)));
typedef int64_t BitsSigned4 __attribute__((vector_size(32)));

/* Stores the words of a row's slots into row word r four slots at a time: a row crosses every
 * tile column of a band, whose tiles and codes follow no pattern that a branch could learn, so
 * each group is classified at once and, unless a uniform slot of it would change (its word
 * differs from its colour), its words go without a branch to their tiles or to a sink for the
 * uniform slots; a group that needs a tile goes through bitsStoreEach.  Returns the words
 * handled (the whole groups), or -1 when a tile cannot be had (as bitsStoreEach).  The
 * portable form; bitsStoreGroupsAvx2 below does the same with the test and the choice of
 * address in one instruction each. */
static int32_t bitsStoreGroupsPlain(TPicture* picture, TileSlot* slots, uint32_t r,
                                    const uint32_t* words, int32_t n) {
    uint32_t sink;
    const uint64_t sinkAt = reinterpret_cast<uintptr_t>(&sink), offset = r * sizeof(uint32_t);
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        BitsSlots4 s;
        std::memcpy(&s, slots + k, sizeof s);
        BitsSlots4 w = {words[k], words[k + 1], words[k + 2], words[k + 3]};
        BitsSlots4 uniform = (BitsSlots4)(((s + 2) & ~uint64_t(3)) == 0); /* -2, -1, 0, 1 */
        BitsSlots4 colour = (BitsSlots4)((BitsSigned4)s < 0) & 0xFFFFFFFFu;
        BitsSlots4 change = (w ^ colour) & uniform;
        if ((change[0] | change[1] | change[2] | change[3]) != 0) {
            if (!bitsStoreEach(picture, slots, r, words, k, k + 4)) return -1;
            continue;
        }
        BitsSlots4 at = (((s & ~uint64_t(TILE_SAVED)) + offset) & ~uniform) | (sinkAt & uniform);
        for (int j = 0; j < 4; j++)
            *reinterpret_cast<uint32_t*>(at[j]) = words[k + j];
    }
    return k;
}

#if defined(__x86_64__)
/* bitsStoreGroupsPlain for processors with 256-bit integer vectors: the group's test is one
 * vptest and its addresses one blend, which is where the portable form spent its time. */
__attribute__((target("avx2"))) static int32_t bitsStoreGroupsAvx2(TPicture* picture,
                                                                   TileSlot* slots, uint32_t r,
                                                                   const uint32_t* words,
                                                                   int32_t n) {
    uint32_t sink;
    const __m256i zero = _mm256_setzero_si256(), two = _mm256_set1_epi64x(2);
    const __m256i notThree = _mm256_set1_epi64x(~int64_t(3));
    const __m256i notSaved = _mm256_set1_epi64x(~int64_t(TILE_SAVED));
    const __m256i offset = _mm256_set1_epi64x(int64_t(r * sizeof(uint32_t)));
    const __m256i sinkAt = _mm256_set1_epi64x(int64_t(reinterpret_cast<uintptr_t>(&sink)));
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots + k));
        __m256i w =
            _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + k)));
        __m256i uniform = _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_add_epi64(s, two), notThree),
                                             zero); /* -2, -1, 0, 1 */
        __m256i colour = _mm256_srli_epi64(_mm256_cmpgt_epi64(zero, s), 32);
        __m256i change = _mm256_and_si256(_mm256_xor_si256(w, colour), uniform);
        if (!_mm256_testz_si256(change, change)) {
            if (!bitsStoreEach(picture, slots, r, words, k, k + 4)) return -1;
            continue;
        }
        __m256i at = _mm256_blendv_epi8(_mm256_add_epi64(_mm256_and_si256(s, notSaved), offset),
                                        sinkAt, uniform);
        __m128i lo = _mm256_castsi256_si128(at), hi = _mm256_extracti128_si256(at, 1);
        *reinterpret_cast<uint32_t*>(_mm_cvtsi128_si64(lo)) = words[k];
        *reinterpret_cast<uint32_t*>(_mm_extract_epi64(lo, 1)) = words[k + 1];
        *reinterpret_cast<uint32_t*>(_mm_cvtsi128_si64(hi)) = words[k + 2];
        *reinterpret_cast<uint32_t*>(_mm_extract_epi64(hi, 1)) = words[k + 3];
    }
    return k;
}

using BitsStoreGroups = int32_t (*)(TPicture*, TileSlot*, uint32_t, const uint32_t*, int32_t);

/* The form of bitsStoreGroups this processor runs, chosen when the program loads. */
static const BitsStoreGroups bitsStoreGroups = [] {
    __builtin_cpu_init(); // may run before the library's own start-up code
    return __builtin_cpu_supports("avx2") ? bitsStoreGroupsAvx2 : bitsStoreGroupsPlain;
}();
#else
static int32_t (*const bitsStoreGroups)(TPicture*, TileSlot*, uint32_t, const uint32_t*,
                                        int32_t) = bitsStoreGroupsPlain;
#endif

/* Stores n words into a row from a tile column on.  A uniform slot that its word would change
 * becomes a tile of its colour (mark kept).  1, or 0 when a tile cannot be had (the words
 * before stay written, none after): the whole groups through bitsStoreGroups, the last few
 * words one at a time. */
int WriteBitmapStringTPicture(TPicture* picture, uint32_t row, uint32_t firstTileColumn,
                              const uint32_t* words, int32_t n) {
    TileSlot* slots = picture->rowTable[row >> 5] + firstTileColumn;
    uint32_t r = row & 31;
    int32_t k = bitsStoreGroups(picture, slots, r, words, n);
    return k >= 0 && bitsStoreEach(picture, slots, r, words, k, n);
}

int OrBitmapStringTPicture(TPicture* picture, uint32_t row, uint32_t firstTileColumn,
                           const uint32_t* words, int32_t n) {
    return bitsOrWords(picture, row, firstTileColumn, words, n);
}

/* ---- a band of rows filled in order ----
 * A row stored word by word puts one word into each tile of its band, every word into another
 * cache line; a band held back until its 32 rows are there goes into its tiles a tile at a time
 * instead.  Splitting the slots as each row comes keeps the moment a tile cannot be had where
 * the row-by-row store has it; the band's uniform words, kept as two plain word arrays, make
 * that test a row of 32-bit compares rather than a walk of the slots. */

/* For tile columns 0 .. n - 1 of tile row tileRow: colour[k] the word a uniform slot holds,
 * uniform[k] all ones while the slot is uniform (0 for a tile). */
void UniformWordsTPicture(const TPicture* picture, uint32_t tileRow, uint32_t* colour,
                          uint32_t* uniform, int32_t n) {
    const TileSlot* slots = picture->rowTable[tileRow];
    for (int32_t k = 0; k < n; k++) { /* without a branch: -2, -1, 0, 1 are the uniform codes */
        colour[k] = static_cast<uint32_t>(static_cast<int64_t>(slots[k]) >> 63);
        uniform[k] = 0u - static_cast<uint32_t>(((slots[k] + 2) & ~TileSlot(3)) == 0);
    }
}

/* Splits slot k when its word is not the colour of the uniform slot under it; false when a
 * tile cannot be had. */
static inline bool bitsSplitBandSlot(TPicture* picture, TileSlot* slots, const uint32_t* words,
                                     const uint32_t* colour, uint32_t* uniform, int32_t k) {
    if (((words[k] ^ colour[k]) & uniform[k]) == 0) return true;
    if (!bitsSplitSlot(picture, &slots[k])) return false;
    uniform[k] = 0;
    return true;
}

/* The tiles of a band's slots k .. n - 1 take their 32 words from rows (n words a row). */
static void bitsStoreBandEach(TileSlot* slots, const uint32_t* rows, int32_t k, int32_t n) {
    for (; k < n; k++) {
        if (!SlotIsTile(slots[k])) continue;
        uint32_t* t = SlotTile(slots[k])->words;
        for (int r = 0; r < TILE_SIZE; r++)
            t[r] = rows[static_cast<size_t>(r) * n + k];
    }
}

/* The portable forms handle no whole groups: the one-at-a-time loops do all. */
static int32_t bitsSplitGroupsPlain(TPicture*, TileSlot*, const uint32_t*, const uint32_t*,
                                    uint32_t*, int32_t) {
    return 0;
}
static int32_t bitsStoreBandPlain(TileSlot*, const uint32_t*, int32_t) {
    return 0;
}

#if defined(__x86_64__)
/* Eight lanes from word k: all ones where a word is not the colour of the uniform slot under
 * it. */
__attribute__((target("avx2"))) static inline __m256i bitsBandChangesAvx2(const uint32_t* words,
                                                                          const uint32_t* colour,
                                                                          const uint32_t* uniform,
                                                                          int32_t k) {
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k));
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colour + k));
    __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(uniform + k));
    return _mm256_and_si256(_mm256_xor_si256(w, c), u);
}

/* bitsSplitBandSlot over whole groups of 32 words, tested eight at a time and split lane by
 * lane where a test fails: the words handled, or -1 - the slot where a tile cannot be had. */
__attribute__((target("avx2"))) static int32_t
bitsSplitGroupsAvx2(TPicture* picture, TileSlot* slots, const uint32_t* words,
                    const uint32_t* colour, uint32_t* uniform, int32_t n) {
    int32_t k = 0;
    for (; k + 32 <= n; k += 32) {
        __m256i any = bitsBandChangesAvx2(words, colour, uniform, k);
        for (int32_t g = k + 8; g < k + 32; g += 8)
            any = _mm256_or_si256(any, bitsBandChangesAvx2(words, colour, uniform, g));
        if (_mm256_testz_si256(any, any)) continue;
        for (int32_t g = k; g < k + 32; g += 8) {
            __m256i same = _mm256_cmpeq_epi32(bitsBandChangesAvx2(words, colour, uniform, g),
                                              _mm256_setzero_si256());
            for (uint32_t lanes = ~_mm256_movemask_ps(_mm256_castsi256_ps(same)) & 0xFFu; lanes;
                 lanes &= lanes - 1) {
                int32_t j = g + __builtin_ctz(lanes);
                if (!bitsSplitBandSlot(picture, slots, words, colour, uniform, j)) return -1 - j;
            }
        }
    }
    return k;
}
/* The words of eight rows at column k (n words a row) turned into the eight columns' words. */
__attribute__((target("avx2"))) static inline void bitsTranspose8(const uint32_t* at, size_t n,
                                                                  __m256i out[8]) {
    __m256i r[8], t[8], u[8];
    for (int i = 0; i < 8; i++)
        r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i * n));
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int j = 0; j < 4; j++) {
        out[j] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x20);
        out[j + 4] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x31);
    }
}

/* bitsStoreBandEach over whole groups of eight tile columns, each group's 32 rows turned
 * eight by eight in registers and stored as whole tile rows; a group without a tile is passed
 * by, the uniform slots of a group write into a sink.  The words handled. */
__attribute__((target("avx2"))) static int32_t bitsStoreBandAvx2(TileSlot* slots,
                                                                 const uint32_t* rows, int32_t n) {
    TPictureTile sink;
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint32_t* at[8];
        bool any = false;
        for (int j = 0; j < 8; j++) {
            bool tile = SlotIsTile(slots[k + j]);
            at[j] = tile ? SlotTile(slots[k + j])->words : sink.words;
            any |= tile;
        }
        if (!any) continue;
        for (int b = 0; b < TILE_SIZE; b += 8) {
            __m256i out[8];
            bitsTranspose8(rows + static_cast<size_t>(b) * n + k, static_cast<size_t>(n), out);
            for (int j = 0; j < 8; j++)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(at[j] + b), out[j]);
        }
    }
    return k;
}

static const bool bitsHaveAvx2 = [] {
    __builtin_cpu_init(); // may run before the library's own start-up code
    return __builtin_cpu_supports("avx2") != 0;
}();
static const auto bitsSplitGroups = bitsHaveAvx2 ? bitsSplitGroupsAvx2 : bitsSplitGroupsPlain;
static const auto bitsStoreBand = bitsHaveAvx2 ? bitsStoreBandAvx2 : bitsStoreBandPlain;
#else
static const auto bitsSplitGroups = bitsSplitGroupsPlain;
static const auto bitsStoreBand = bitsStoreBandPlain;
#endif

/* Makes a tile (of its colour, mark kept) of every uniform slot of the row that its word of
 * words (n, from tile column 0) would change, as WriteBitmapStringTPicture would, storing
 * nothing; colour and uniform are the band's (UniformWordsTPicture), and uniform follows the
 * slots split.  n, or the tile column where a tile cannot be had (the slots before it split). */
int32_t SplitSlotsForBitmapStringTPicture(TPicture* picture, uint32_t row, const uint32_t* words,
                                          const uint32_t* colour, uint32_t* uniform, int32_t n) {
    TileSlot* slots = picture->rowTable[row >> 5];
    int32_t k = bitsSplitGroups(picture, slots, words, colour, uniform, n);
    if (k < 0) return -1 - k;
    for (; k < n; k++)
        if (!bitsSplitBandSlot(picture, slots, words, colour, uniform, k)) return k;
    return n;
}

/* Stores the 32 rows of tile row tileRow (rows: row after row, n words each from tile column
 * 0) into its tiles.  Uniform slots stay as they are: every word under one must be its colour,
 * which SplitSlotsForBitmapStringTPicture on each row makes sure of. */
void StoreBandTilesTPicture(TPicture* picture, uint32_t tileRow, const uint32_t* rows, int32_t n) {
    TileSlot* slots = picture->rowTable[tileRow];
    bitsStoreBandEach(slots, rows, bitsStoreBand(slots, rows, n), n);
}

/* For each mask k up to the zero mask: words[k] |= the row's pixels under mask k in tile
 * column firstTileColumn + k.  Returns the address of the zero mask. */
const uint32_t* OrMaskedWordsTPicture(const TPicture* picture, uint32_t row,
                                      uint32_t firstTileColumn, const uint32_t* masks,
                                      uint32_t* words) {
    const TileSlot* slots = picture->rowTable[row >> 5] + firstTileColumn;
    uint32_t r = row & 31;
    for (; *masks; masks++, slots++, words++)
        *words |= *masks & bitsSlotWord(*slots, r);
    return masks;
}

uint32_t TestMaskedWordTPicture(const TPicture* picture, uint32_t row, uint32_t tileColumn,
                                uint32_t mask, uint32_t* accumulator) {
    uint32_t w = bitsSlotWord(picture->rowTable[row >> 5][tileColumn], row & 31);
    if (w == 0) return 0;
    *accumulator |= w & mask;
    return *accumulator;
}

/* Sets (colour 1) or clears the pixels of every run in the string; no clipping. */
void SlineToBitmapString(uint32_t* words, const sline* runs, int32_t colour) {
    bool set = colour == 1;
    auto apply = [&](uint32_t k, uint32_t mask) {
        if (set)
            words[k] |= mask;
        else
            words[k] &= ~mask;
    };
    for (; runs[0] != SLINE_END; runs += 2) {
        uint32_t s = static_cast<uint32_t>(runs[0]), e = static_cast<uint32_t>(runs[1]);
        if (e <= s) continue;
        uint32_t k = s >> 5, o = s & 31, len = e - s;
        if (len <= 32 - o) {
            apply(k, RunMaskTable[o * 32 + len]);
            continue;
        }
        apply(k, PixelMaskTable[o]);
        len -= 32 - o;
        for (k++; len >= 32; k++, len -= 32)
            words[k] = set ? 0xFFFFFFFFu : 0;
        if (len) apply(k, ~PixelMaskTable[len]);
    }
}

/* Runs of the set pixels between first and last (inclusive) of a string whose word 0 holds
 * pixel 0. */
void BitmapStringToSline(const uint32_t* words, sline* out, uint32_t first, uint32_t last) {
    const uint32_t* base = words + (first >> 5);
    tpScanRuns([base](uint32_t k) { return base[k]; }, out, first, last, nullptr);
}

/* Every offset is written and the list moves on only past a non-zero word: no branch on
 * the words, which a drawing sets in no order a branch could learn. */
void BitmapStringWordList(const uint32_t* words, int16_t* list, int32_t n) {
    for (int32_t k = 0; k < n; k++) {
        *list = static_cast<int16_t>(4 * k);
        list += words[k] != 0;
    }
    *list = -1;
}

/* Prepares the byte tables for reducing source columns a..b onto target columns c..d (a
 * reduction: the target not longer than the source; callers pass a = c = 0).  Byte i of the row
 * covers the target span from (8 i - a % 32) T / S to (8 (i + 1) - a % 32) T / S, S and T being
 * the source and target counts; the span ends are computed exactly in integers, since a running
 * sum of the rounded span length falls short of the last target pixel. */
void BuildByteScaleTables(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (b < a || d < c) return;
    const int64_t S = int64_t(b) - a + 1, T = int64_t(d) - c + 1, first = a % 32;
    /* Target position of source pixel p (from the row's first byte) times S; truncated toward
     * zero as a position, as the tables place spans by whole target pixels. */
    auto at = [&](int64_t p) { return (p - first) * T; };
    int i = 0;
    for (; i < BYTE_SCALE_CAPACITY && at(8 * i + 8) <= 0; i++) {
        ByteScaleCount[i] = 0;
        ByteScaleShift[i] = 0;
        ByteScaleIndex[i] = 0;
    }
    int64_t m = 8, index = 0;
    for (; i < BYTE_SCALE_CAPACITY && at(8 * i) < T * S; i++) {
        const int64_t start = at(8 * i) / S, end = at(8 * i + 8) / S;
        int64_t count = end - start;
        if (count == 0) count = 1;
        if (count > 8) count = 8;
        int64_t diff = m - end;
        if (diff < 0) {
            diff += 8;
            m += 8;
            index++;
        }
        ByteScaleCount[i] = static_cast<uint8_t>(count);
        ByteScaleShift[i] = static_cast<uint8_t>(diff);
        ByteScaleIndex[i] = static_cast<int16_t>(index);
    }
}

/* ORs every non-zero byte of the listed source words, reduced by the byte tables, into dst
 * (the caller's cleared string with two spare words beyond the target width). */
void ReduceBitmapStringBytes(const uint32_t* src, const int16_t* list, uint32_t* dst) {
    const uint8_t* from = reinterpret_cast<const uint8_t*>(src);
    uint8_t* to = reinterpret_cast<uint8_t*>(dst);
    for (; *list != -1; list++) {
        for (int j = 0; j < 4; j++) {
            int i = *list + j;
            uint8_t v = from[i];
            if (!v || i >= BYTE_SCALE_CAPACITY || ByteScaleCount[i] == 0) continue;
            uint32_t r = ByteReduceTables[ByteScaleCount[i]][v];
            uint32_t shifted = (r << ByteScaleShift[i]) & 0xFFFFu;
            int index = ByteScaleIndex[i];
            to[index] |= static_cast<uint8_t>(shifted);
            if (index > 0) to[index - 1] |= static_cast<uint8_t>(shifted >> 8);
        }
    }
}
