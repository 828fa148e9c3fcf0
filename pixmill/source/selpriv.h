/*
 * selpriv.h - helpers shared by the selection families: the window rules and the precondition
 * check on the selection picture.
 */
#ifndef ZELRAST_PIXMILL_SELPRIV_H
#define ZELRAST_PIXMILL_SELPRIV_H

#include <cstdint>

#include "ppicture.h"
#include "rastselect.h"
#include "tpinternal.h"

/* The window intersected with the pixels both pictures have (inclusive edges), in 64 bits so
 * that no corner wraps.  false when nothing is left. */
inline bool selClipInclusive(const TPicture* a, const TPicture* b, PixelWindow* w) {
    const int64_t columns = a->columns < b->columns ? a->columns : b->columns;
    const int64_t rows = a->rows < b->rows ? a->rows : b->rows;
    const int64_t x0 = w->x0 < 0 ? 0 : w->x0, y0 = w->y0 < 0 ? 0 : w->y0;
    const int64_t x1 = w->x1 > columns - 1 ? columns - 1 : w->x1;
    const int64_t y1 = w->y1 > rows - 1 ? rows - 1 : w->y1;
    if (x0 > x1 || y0 > y1) return false;
    *w = PixelWindow{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    return true;
}

/* The window of the segment selection held inside both pictures: its trackers read columns
 * x0..x1 and rows y0..y1 - 1, and a start column must lie left of x1.  false when no start
 * pixel and no row are left. */
inline bool selClipSegment(const TPicture* a, const TPicture* b, PixelWindow* w) {
    const int64_t columns = a->columns < b->columns ? a->columns : b->columns;
    const int64_t rows = a->rows < b->rows ? a->rows : b->rows;
    const int64_t x0 = w->x0 < 0 ? 0 : w->x0, y0 = w->y0 < 0 ? 0 : w->y0;
    const int64_t x1 = w->x1 > columns - 1 ? columns - 1 : w->x1;
    const int64_t y1 = w->y1 > rows ? rows : w->y1;
    if (x0 >= x1 || y0 >= y1) return false;
    *w = PixelWindow{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    return true;
}

/* A run buffer for rows of the window's columns and `extra` more (in 64 bits: a window as wide
 * as the largest picture must not wrap); null with rastErrorCode set. */
inline sline* selRunBuffer(const PixelWindow* w, int64_t extra) {
    const int64_t n = int64_t(w->x1) - w->x0 + 1 + extra;
    return alloc_sline(n > INT32_MAX ? INT32_MAX : int32_t(n));
}

/* The runs of the colour (1 black, 0 white) in columns first..last of a row into runs, ended
 * by (-1, -1); their number.  runs needs room for last - first + 4 integers beyond the pairs of
 * a full row: white runs are the gaps between the black runs, which are read one integer
 * further on so that the gaps can be formed in place. */
inline int32_t selReadRuns(const TPicture* picture, uint32_t row, sline* runs, int32_t first,
                           int32_t last, int32_t colour) {
    if (colour) {
        ReadSlineTPicture(picture, row, runs, uint32_t(first), uint32_t(last), nullptr);
        int32_t n = 0;
        while (runs[2 * n] != SLINE_END)
            n++;
        return n;
    }
    ReadSlineTPicture(picture, row, runs + 1, uint32_t(first), uint32_t(last), nullptr);
    int32_t k = 1;
    while (runs[k] != SLINE_END)
        k++;
    runs[0] = first;
    runs[k] = last + 1;
    int32_t n = 0;
    for (int32_t i = 0; i <= k; i += 2)
        if (runs[i] < runs[i + 1]) {
            runs[2 * n] = runs[i];
            runs[2 * n + 1] = runs[i + 1];
            n++;
        }
    runs[2 * n] = SLINE_END;
    runs[2 * n + 1] = SLINE_END;
    return n;
}

/* 1 when every pixel inside the picture's size is white; reads only (the debug check of the
 * selections' precondition, which must not pack or otherwise touch the picture). */
inline bool selIsEmpty(const TPicture* p) {
    for (uint32_t tr = 0; tr < p->tileRows; tr++)
        for (uint32_t tc = 0; tc < p->tileColumns; tc++) {
            const TileSlot s = p->rowTable[tr][tc];
            if (SlotIsWhite(s)) continue;
            const uint32_t mask = tpInsideMask(tc * 32, p->columns);
            const uint32_t rows = p->rows - tr * 32 < 32 ? p->rows - tr * 32 : 32;
            for (uint32_t r = 0; r < rows; r++) {
                const uint32_t word = SlotIsBlack(s) ? 0xFFFFFFFFu : SlotTile(s)->words[r];
                if (word & mask) return false;
            }
        }
    return true;
}

/* The precondition of the selections whose failure paths act on the whole selection. */
inline bool selEmptySelection(const TPicture* selection) {
    return !TPictureIsRecording(selection) && selIsEmpty(selection);
}

/* ---- the band selections (line, circle, arc) ---- */

/* How far beside a run the given shape may pass while the run still counts: 0 gives 7, 1 to
 * 3 and negative values give 3, larger values are taken as they are. */
inline int64_t selSearchWidth(int32_t width) {
    return width == 0 ? 7 : width <= 3 ? 3 : width;
}

/* Adds the black runs of rows top .. bottom - 1, columns left .. right (a window inside the
 * picture) to the band, moved by the band's origin.  0 when a run list or a run cannot be had. */
int selReadBand(const TPicture* picture, PPicture* band, int32_t left, int32_t top, int32_t right,
                int32_t bottom, int32_t originX, int32_t originY);

/* Writes every run of the set into the picture, moved by the origin (with rows and columns
 * exchanged when transposed), each held inside the picture.  0 when a tile cannot be had. */
int selWriteBand(TPicture* picture, PPicture* set, int64_t originX, int64_t originY,
                 bool transposed);

/* The end of a failed band selection: the selection emptied and, when it was transposed,
 * turned back (or, should that fail, given back its dimensions). */
void selAbandon(TPicture* selection, bool transposed);

#endif
