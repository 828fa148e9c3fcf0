/*
 * rows.cpp - run lists (sline) and row access to pictures.
 *
 *   alloc_sline, free_sline, OffsetSline, ScaleSlineFixed, ScaleSline, CopySline, MergeSline,
 *   WriteSlineTPicture, WriteSliceTPicture, WriteColumnSlineTPicture, ReadSlineTPicture.
 *
 * A run touches each 32-bit word of its row once: one mask from RunMaskTable or PixelMaskTable
 * at each end and plain stores in between.  A uniform slot that already has the wanted colour
 * is skipped; one that does not becomes a stored tile of its colour first, keeping its
 * TILE_SAVED mark (row writers never record undo).  Reading turns uniform words into at most
 * one run boundary and finds the transitions of a mixed word with count-leading-zeros.
 */
#include "tpinternal.h"

#include <cmath>

/* A run list with room for any row of n columns (n + 5 integers) from rastHeap.  Null with
 * RAST_ERR_SIZE for n < 0, or RAST_ERR_MEMORY. */
sline* alloc_sline(int32_t n) {
    if (n < 0) {
        rastRaise(RAST_ERR_SIZE, "alloc_sline");
        return nullptr;
    }
    void* block = AllocRastMemory((static_cast<uint64_t>(n) + 5) * sizeof(sline));
    if (!block) {
        rastRaise(RAST_ERR_MEMORY, "alloc_sline");
        return nullptr;
    }
    return static_cast<sline*>(block);
}

int free_sline(sline* runs) {
    if (!runs || !rastHeap) return 0;
    return heapFree(rastHeap, runs);
}

void OffsetSline(sline* runs, int32_t delta) {
    for (; runs[0] != SLINE_END; runs += 2) {
        runs[0] += delta;
        runs[1] += delta;
    }
}

/* v := v * factor / 32768 (factor = scale x 32768), with a 64-bit product so that large
 * coordinates do not wrap. */
void ScaleSlineFixed(sline* runs, uint32_t factor) {
    for (; runs[0] != SLINE_END; runs += 2) {
        for (int i = 0; i < 2; i++) {
            uint64_t v = static_cast<uint32_t>(runs[i]);
            runs[i] = static_cast<sline>(static_cast<uint32_t>((v * factor) >> 15));
        }
    }
}

/* Runs scaled by `scale` and moved left by `shift`, rounded; runs ending at or left of 0 are
 * dropped, starts clamp to 0, and the list ends at the first run reaching limit (cut there). */
void ScaleSline(const sline* src, sline* dst, double scale, double shift, int32_t limit) {
    for (; src[0] != SLINE_END; src += 2) {
        double s = src[0] * scale - shift;
        double e = src[1] * scale - shift;
        if (!(e > 0)) continue;
        // rounded in double and compared with the limit before any conversion
        double ns = s <= 0 ? 0 : std::trunc(s + 0.5);
        double ne = std::trunc(e + 0.5);
        if (ns >= limit) break;
        *dst++ = static_cast<int32_t>(ns);
        if (ne >= limit) {
            *dst++ = limit;
            break;
        }
        *dst++ = static_cast<int32_t>(ne);
    }
    dst[0] = SLINE_END;
    dst[1] = SLINE_END;
}

void CopySline(const sline* src, sline* dst) {
    for (; src[0] != SLINE_END; src += 2, dst += 2) {
        dst[0] = src[0];
        dst[1] = src[1];
    }
    dst[0] = SLINE_END;
    dst[1] = SLINE_END;
}

/* A proper list from a start-ordered one: overlapping and touching runs merged; an empty run
 * that opens a group becomes one pixel wide.  An empty src gives three words of -1. */
void MergeSline(const sline* src, sline* dst) {
    int32_t a = -1;
    bool written = false;
    for (; src[0] != SLINE_END; src += 2) {
        int32_t s = src[0], e = src[1];
        if (s > a) {
            if (written) *dst++ = a;
            *dst++ = s;
            written = true;
            a = (s == e) ? e + 1 : e;
        } else if (e > a) {
            a = e;
        }
    }
    *dst++ = a;
    dst[0] = SLINE_END;
    dst[1] = SLINE_END;
}

/* Sets (colour 1) or clears the pixels of `mask` in word r of a slot of the row; a full word
 * is stored whole.  0 when a tile for a uniform slot cannot be had. */
static inline int rowsApply(TPicture* p, TileSlot* slot, uint32_t r, uint32_t mask, int set) {
    TileSlot s = *slot;
    if (!SlotIsTile(s)) {
        if (SlotIsBlack(s) == (set != 0)) return 1;
        TPictureTile* t = AllocTPictureTile(p, set ? 0 : -1);
        if (!t) return 0;
        s = TileToSlot(t) | (s & TILE_SAVED);
        *slot = s;
    }
    uint32_t* w = &SlotTile(s)->words[r];
    if (set)
        *w |= mask;
    else
        *w &= ~mask;
    return 1;
}

/* One run [start, end) of a row, 0 <= start < end <= columns. */
static int rowsWriteRun(TPicture* p, TileSlot* slots, uint32_t r, uint32_t start, uint32_t end,
                        int set) {
    uint32_t tc = start >> 5, off = start & 31, len = end - start;
    if (len <= 32 - off) return rowsApply(p, &slots[tc], r, RunMaskTable[off * 32 + len], set);
    if (!rowsApply(p, &slots[tc], r, PixelMaskTable[off], set)) return 0;
    len -= 32 - off;
    for (tc++; len >= 32; tc++, len -= 32)
        if (!rowsApply(p, &slots[tc], r, 0xFFFFFFFFu, set)) return 0;
    if (len) return rowsApply(p, &slots[tc], r, ~PixelMaskTable[len], set);
    return 1;
}

/* Sets (colour 1) or clears (any other colour) the runs of a row.  The list ends at its
 * terminator or at the first start at or beyond the width; ends are clipped to the width.
 * Records nothing.  1, or 0 when a tile cannot be allocated (earlier runs stay written). */
int WriteSlineTPicture(TPicture* picture, uint32_t row, const sline* runs, int32_t colour) {
    TileSlot* slots = picture->rowTable[row >> 5];
    uint32_t r = row & 31, columns = picture->columns;
    auto clippedEnd = [columns](sline e) {
        return e < 0 || static_cast<uint32_t>(e) > columns ? columns : static_cast<uint32_t>(e);
    };
    if (colour != 1) {
        for (; static_cast<uint32_t>(runs[0]) < columns; runs += 2) {
            uint32_t start = static_cast<uint32_t>(runs[0]), end = clippedEnd(runs[1]);
            if (end > start && !rowsWriteRun(picture, slots, r, start, end, 0)) return 0;
        }
        return 1;
    }
    /* Setting: the runs that share a word (text, hatching) are gathered into one mask and the
     * word is visited once, in the order the runs would visit it. */
    uint32_t k = 0, acc = 0;
    for (; static_cast<uint32_t>(runs[0]) < columns; runs += 2) {
        uint32_t start = static_cast<uint32_t>(runs[0]), end = clippedEnd(runs[1]);
        if (end <= start) continue;
        uint32_t tc = start >> 5, off = start & 31, len = end - start;
        if (tc != k) {
            if (acc && !rowsApply(picture, &slots[k], r, acc, 1)) return 0;
            k = tc, acc = 0;
        }
        if (len <= 32 - off) {
            acc |= RunMaskTable[off * 32 + len];
            continue;
        }
        if (!rowsApply(picture, &slots[tc], r, acc | PixelMaskTable[off], 1)) return 0;
        len -= 32 - off;
        for (tc++; len >= 32; tc++, len -= 32)
            if (!rowsApply(picture, &slots[tc], r, 0xFFFFFFFFu, 1)) return 0;
        k = tc, acc = len ? ~PixelMaskTable[len] : 0;
    }
    return !acc || rowsApply(picture, &slots[k], r, acc, 1);
}

int WriteSliceTPicture(TPicture* picture, uint32_t row, uint32_t x0, uint32_t x1, int32_t colour) {
    return rowsWriteRun(picture, picture->rowTable[row >> 5], row & 31, x0, x1 + 1, colour == 1);
}

/* Sets (colour 1) or clears (colour 0) ranges of rows [start, end) in one pixel column; any
 * other colour changes nothing.  1, or 0 when a tile cannot be allocated. */
int WriteColumnSlineTPicture(TPicture* picture, uint32_t column, const sline* runs,
                             int32_t colour) {
    if (colour != 0 && colour != 1) return 1;
    uint32_t tc = column >> 5;
    uint32_t mask = PixelBitTable[column & 31];
    for (; runs[0] != SLINE_END; runs += 2) {
        uint32_t y = static_cast<uint32_t>(runs[0]), end = static_cast<uint32_t>(runs[1]);
        while (y < end) {
            uint32_t r0 = y & 31;
            uint32_t n = end - y < 32 - r0 ? end - y : 32 - r0;
            TileSlot* slot = &picture->rowTable[y >> 5][tc];
            if (!rowsApply(picture, slot, r0, mask, colour)) return 0;
            if (SlotIsTile(*slot)) {
                uint32_t* w = SlotTile(*slot)->words;
                for (uint32_t r = r0 + 1; r < r0 + n; r++)
                    w[r] = colour ? (w[r] | mask) : (w[r] & ~mask);
            }
            y += n;
        }
    }
    return 1;
}

/* The black runs of a row between columns first and last (inclusive) into out.  lastEnd, when
 * given, receives the address of the last end written, or of the terminator's second word. */
void ReadSlineTPicture(const TPicture* picture, uint32_t row, sline* out, uint32_t first,
                       uint32_t last, sline** lastEnd) {
    const TileSlot* slots = picture->rowTable[row >> 5] + (first >> 5);
    uint32_t r = row & 31;
    auto word = [slots, r](uint32_t k) -> uint32_t {
        TileSlot s = slots[k];
        if (SlotIsWhite(s)) return 0;
        if (SlotIsBlack(s)) return 0xFFFFFFFFu;
        return SlotTile(s)->words[r];
    };
    /* Four slots at a time while all four are white: a drawing's row crosses mostly white tiles. */
    auto skipWhite = [slots](uint32_t k, uint32_t limit) {
        while (k + 4 <= limit && SlotIsWhite(slots[k] | slots[k + 1] | slots[k + 2] | slots[k + 3]))
            k += 4;
        while (k < limit && SlotIsWhite(slots[k]))
            k++;
        return k;
    };
    tpScanRuns(word, skipWhite, out, first, last, lastEnd);
}
