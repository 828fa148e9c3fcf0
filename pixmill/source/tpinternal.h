/*
 * tpinternal.h - small helpers shared by the picture core's own source files.
 */
#ifndef ZELRAST_PIXMILL_TPINTERNAL_H
#define ZELRAST_PIXMILL_TPINTERNAL_H

#include <cstring>

#include "rast.h"
#include "tpicture.h"

/* The word operations of the tile routines, inline for the loops that combine many tiles.
 * A tile is taken as eight 16-byte vectors, each read from both tiles before it is stored, so
 * the two may be the same tile; one vector at a time keeps them all in registers. */
typedef uint32_t TileVector __attribute__((vector_size(16)));

enum TileWordOp { TILE_OP_OR, TILE_OP_AND, TILE_OP_XOR, TILE_OP_ANDNOT };

template <TileWordOp Op> inline void tpTileOp(TPictureTile* dst, const TPictureTile* src) {
    for (int i = 0; i < 8; i++) {
        TileVector a, b;
        std::memcpy(&a, dst->words + 4 * i, sizeof a);
        std::memcpy(&b, src->words + 4 * i, sizeof b);
        if constexpr (Op == TILE_OP_OR)
            a |= b;
        else if constexpr (Op == TILE_OP_AND)
            a &= b;
        else if constexpr (Op == TILE_OP_XOR)
            a ^= b;
        else
            a &= ~b;
        std::memcpy(dst->words + 4 * i, &a, sizeof a);
    }
}

/* Appends {slot, current value} to the picture's undo list.  The list has one entry per slot
 * and a slot is appended only while its mark is clear, so it cannot be full; should it be,
 * nothing is written rather than writing past the list. */
inline void tpUndoAppend(TPicture* p, TileSlot* slot) {
    if (p->undoCount >= p->tileCount) return;
    p->undoList[p->undoCount].slot = slot;
    p->undoList[p->undoCount].previous = *slot;
    p->undoCount++;
}

/* The word of a uniform slot: 0 for white, all ones for black. */
inline uint32_t tpUniformWord(TileSlot s) {
    return SlotIsBlack(s) ? 0xFFFFFFFFu : 0u;
}

/* Memory-order mask of the pixels of a tile word that lie inside a picture `limit` pixels
 * wide (or high) when the word's tile starts at `origin`: all ones unless the tile is cut. */
inline uint32_t tpInsideMask(uint32_t origin, uint32_t limit) {
    uint32_t n = limit - origin;
    if (n >= 32) return 0xFFFFFFFFu;
    return ~PixelMaskTable[n];
}

/* Writes the black runs of a row of words as sline pairs.  word(k) gives word k (tile word
 * order) of the span's words first/32 .. last/32; pixels before first and after last are masked
 * off.  Runs are maximal and exact; a run still open after the last word ends at last + 1.
 * Returns the address of the last end written, or null when no run was written; out receives
 * the terminator. */
template <typename WordAt>
inline sline* tpScanRuns(WordAt word, sline* out, uint32_t first, uint32_t last, sline** end) {
    return tpScanRuns(
        word, [](uint32_t k, uint32_t) { return k; }, out, first, last, end);
}

/* The same with skipWhite(k, limit) the first word from k on, at most limit, that is not known
 * white at a glance (a white tile): outside a run those are passed over without being read, which
 * is most of a drawing's row. */
template <typename WordAt, typename SkipWhite>
inline sline* tpScanRuns(WordAt word, SkipWhite skipWhite, sline* out, uint32_t first,
                         uint32_t last, sline** end) {
    uint32_t k0 = first >> 5, k1 = last >> 5;
    uint32_t x = k0 << 5;
    bool inRun = false;
    sline* o = out;
    sline* lastEnd = nullptr;
    for (uint32_t k = k0; k <= k1; k++, x += 32) {
        if (!inRun) {
            uint32_t to = skipWhite(k - k0, k1 - k0) + k0;
            x += (to - k) << 5;
            k = to;
        }
        uint32_t w = word(k - k0);
        if (k == k0 && (first & 31)) w &= PixelMaskTable[first & 31];
        if (k == k1 && (last & 31) != 31) w &= ~PixelMaskTable[(last + 1) & 31];
        if (w == 0 || w == 0xFFFFFFFFu) {
            if ((w != 0) != inRun) {
                *o++ = static_cast<sline>(x);
                if (inRun) lastEnd = o - 1;
                inRun = !inRun;
            }
            continue;
        }
        /* Mixed word: in logical order (pixel 0 the top bit) each transition is the first bit
         * that differs from the current state. */
        uint32_t v = __builtin_bswap32(w);
        uint32_t seen = 0xFFFFFFFFu;
        for (;;) {
            uint32_t look = (inRun ? ~v : v) & seen;
            if (!look) break;
            int b = __builtin_clz(look);
            *o++ = static_cast<sline>(x + b);
            if (inRun) lastEnd = o - 1;
            inRun = !inRun;
            seen = b == 31 ? 0 : (0xFFFFFFFFu >> (b + 1));
        }
    }
    if (inRun) {
        *o++ = static_cast<sline>(last + 1);
        lastEnd = o - 1;
    }
    o[0] = SLINE_END;
    o[1] = SLINE_END;
    if (end) *end = lastEnd ? lastEnd : o + 1;
    return lastEnd;
}

#endif
