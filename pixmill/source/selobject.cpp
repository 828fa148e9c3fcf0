/*
 * selobject.cpp - connected object selection: lifting black objects or white regions out of a
 * picture at seed points or along a fence.
 *
 *   SelectObjectTPicture, SeedFillTPicture, SelectObjectPolyLinesTPicture, ExtendRunLeft,
 *   ExtendRunRight.
 *
 * The fill works on runs.  A lifted run is written out of the source at once (black runs
 * cleared, white runs set black), so the source itself records what has been visited and no
 * row is examined twice for the same pixels.  Each lifted run leaves a pending span - the run
 * widened by one column on each side, which is what touches it in the rows above and below,
 * diagonals included - on a last-in first-out stack whose records come from a block pool.
 * Reading a span's neighbour rows yields only runs bounded inside the span, except the first
 * and the last, which are widened over whole uniform slots and row words at a time.
 *
 * The fence is drawn into a scratch picture and made part of the picture for the fill: drawn
 * into the source for black objects (joining every object it crosses), cut out of the black
 * strokes for white regions (joining the regions on both sides); afterwards the source and the
 * selection are cleaned of the fence again.
 */
#include "selpriv.h"

#include <cassert>

#include "rastdraw.h"

namespace {

/* Columns first..last of row, all of which touch a lifted run of the row beside it. */
struct FillSpan {
    int32_t first, last, row;
    FillSpan* next;
};

/* The state of one fill. */
struct FillState {
    TPicture* source;
    TPicture* selection;
    PixelWindow w;
    int32_t colour;
    sline* runs; /* room for x1 - x0 + 3 columns, see fillReadRow */
    BlockPool pool;
    FillSpan* top;
};

/* The row word of tile column tc with the pixels of the colour set, in logical order (pixel 0
 * the top bit); uniform slots give 0 or all ones. */
inline uint32_t fillWord(const TileSlot* slots, uint32_t tc, uint32_t r, int32_t colour) {
    const TileSlot s = slots[tc];
    uint32_t w;
    if (SlotIsWhite(s))
        w = 0;
    else if (SlotIsBlack(s))
        w = 0xFFFFFFFFu;
    else
        w = __builtin_bswap32(SlotTile(s)->words[r]);
    return colour ? w : ~w;
}

} // namespace

void ExtendRunLeft(const TPicture* picture, uint32_t row, int32_t* start, int32_t bound,
                   int32_t colour) {
    int32_t x = *start;
    if (x <= bound) return;
    const TileSlot* slots = picture->rowTable[row >> 5];
    const uint32_t r = row & 31;
    uint32_t w = fillWord(slots, uint32_t(x) >> 5, r, colour);
    const uint32_t bit = 0x80000000u >> (x & 31);
    if (!(w & bit)) return;
    // pixels of this word left of x, all of the colour?
    const uint32_t left = ~(bit | (bit - 1));
    if ((w & left) != left) {
        // the nearest pixel of the other colour left of x ends the run
        const uint32_t gap = ~w & left;
        x = (x & ~31) + (31 - __builtin_ctz(gap)) + 1;
        *start = x > bound ? x : bound;
        return;
    }
    int32_t edge = x & ~31;
    while (edge > bound) {
        w = fillWord(slots, uint32_t(edge - 1) >> 5, r, colour);
        if (w == 0xFFFFFFFFu) {
            edge -= 32;
            continue;
        }
        edge -= w ? __builtin_ctz(~w) : 0; // colour pixels at the word's right end
        break;
    }
    *start = edge > bound ? edge : bound;
}

void ExtendRunRight(const TPicture* picture, uint32_t row, int32_t* end, int32_t bound,
                    int32_t colour) {
    const int32_t x = *end - 1;
    if (x >= bound) return;
    const TileSlot* slots = picture->rowTable[row >> 5];
    const uint32_t r = row & 31;
    uint32_t w = fillWord(slots, uint32_t(x) >> 5, r, colour);
    const uint32_t bit = 0x80000000u >> (x & 31);
    if (!(w & bit)) return;
    const uint32_t right = bit - 1;
    int64_t found;
    if ((w & right) != right) {
        found = (x & ~31) + __builtin_clz(~w & right);
    } else {
        int64_t edge = (x & ~31) + 32;
        while (edge <= bound) {
            w = fillWord(slots, uint32_t(edge) >> 5, r, colour);
            if (w == 0xFFFFFFFFu) {
                edge += 32;
                continue;
            }
            edge += w ? __builtin_clz(~w) : 0; // colour pixels at the word's left end
            break;
        }
        found = edge;
    }
    *end = found < int64_t(bound) + 1 ? int32_t(found) : bound + 1;
}

/* The runs of the fill's colour in [first, last] of a row into f->runs; their number. */
static int32_t fillReadRow(FillState* f, uint32_t row, int32_t first, int32_t last) {
    return selReadRuns(f->source, row, f->runs, first, last, f->colour);
}

/* Widens the first and last of the n runs over the row and takes them all out of the source
 * into the selection.  1, or 0 when a tile could not be had.  The selection is written first:
 * whatever has left the source is then always in the selection, from where a failed fill puts
 * it back. */
static int fillLiftRuns(FillState* f, uint32_t row, int32_t n) {
    sline* b = f->runs;
    ExtendRunLeft(f->source, row, &b[0], f->w.x0, f->colour);
    ExtendRunRight(f->source, row, &b[2 * n - 1], f->w.x1, f->colour);
    return WriteSlineTPicture(f->selection, row, b, 1) &&
           WriteSlineTPicture(f->source, row, b, f->colour ? 0 : 1);
}

/* Pushes the span of each of the n runs, left to right.  0 when a record cannot be had. */
static int fillPushSpans(FillState* f, int32_t row, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        FillSpan* s = static_cast<FillSpan*>(AllocPoolBlock(&f->pool));
        if (!s) return rastRaise(RAST_ERR_MEMORY, "SeedFillTPicture");
        const int32_t a = f->runs[2 * i] - 1, b = f->runs[2 * i + 1];
        s->first = a < f->w.x0 ? f->w.x0 : a;
        s->last = b > f->w.x1 ? f->w.x1 : b;
        s->row = row;
        s->next = f->top;
        f->top = s;
    }
    return 1;
}

/* Lifts the runs of a neighbour row inside a span and queues theirs.  1, or 0 on failure. */
static int fillVisit(FillState* f, int32_t row, int32_t first, int32_t last) {
    const int32_t n = fillReadRow(f, uint32_t(row), first, last);
    if (n == 0) return 1;
    return fillLiftRuns(f, uint32_t(row), n) && fillPushSpans(f, row, n);
}

/* The whole fill from one seed inside the window. */
static int fillFromSeed(FillState* f, int32_t x, int32_t y) {
    const int32_t n = fillReadRow(f, uint32_t(y), x, x);
    if (n == 0) return 1;
    if (!fillLiftRuns(f, uint32_t(y), n) || !fillPushSpans(f, y, n)) return 0;
    while (f->top) {
        FillSpan s = *f->top;
        FreePoolBlock(&f->pool, f->top);
        f->top = s.next;
        if (s.row - 1 >= f->w.y0 && !fillVisit(f, s.row - 1, s.first, s.last)) return 0;
        if (s.row + 1 <= f->w.y1 && !fillVisit(f, s.row + 1, s.first, s.last)) return 0;
    }
    return 1;
}

/* The seed fill.  The window is also held inside both pictures, so that a window reaching past
 * them never reads or writes outside; the entries have clipped it already. */
int SeedFillTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                     int32_t colour, const int32_t (*seeds)[2], int32_t count) {
    assert(selEmptySelection(selection));
    const int64_t span = int64_t(window->x1) - window->x0 + 3;
    if (span < 0) return rastRaise(RAST_ERR_SIZE, "alloc_sline"); // the run buffer's size fault
    FillState f{};
    f.source = source;
    f.selection = selection;
    f.w = *window;
    f.colour = colour != 0;
    if (!selClipInclusive(source, selection, &f.w)) return 1;
    f.runs = selRunBuffer(&f.w, 2);
    if (!f.runs) return 0;
    InitBlockPool(&f.pool, sizeof(FillSpan));
    int ok = 1;
    for (int32_t i = 0; ok && i < count; i++) {
        const int32_t x = seeds[i][0], y = seeds[i][1];
        if (x < f.w.x0 || x > f.w.x1 || y < f.w.y0 || y > f.w.y1) continue;
        ok = fillFromSeed(&f, x, y);
    }
    ReleaseBlockPool(&f.pool);
    free_sline(f.runs);
    if (ok) return 1;
    // put the source back: everything lifted so far is in the selection, and only that
    if (f.colour)
        TPictureOrTPicture(source, selection, 1);
    else
        TPictureAndNotTPicture(source, selection, 1);
    return 0;
}

int SelectObjectTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                         int32_t colour, const int32_t (*seeds)[2], int32_t count) {
    return SeedFillTPicture(source, selection, window, colour, seeds, count);
}

/* The topmost, then leftmost, fence pixel inside the window; false when there is none or the
 * row buffer cannot be had (*failed set then). */
static bool fenceSeed(const TPicture* fence, const PixelWindow* w, int32_t* x, int32_t* y,
                      bool* failed) {
    sline* runs = selRunBuffer(w, 0);
    if (!runs) {
        *failed = true;
        return false;
    }
    bool found = false;
    for (int32_t row = w->y0; row <= w->y1 && !found; row++) {
        ReadSlineTPicture(fence, uint32_t(row), runs, uint32_t(w->x0), uint32_t(w->x1), nullptr);
        if (runs[0] != SLINE_END) {
            *x = runs[0];
            *y = row;
            found = true;
        }
    }
    free_sline(runs);
    return found;
}

/* Draws the fence and keeps the part inside the window, which the selection (empty) lends as
 * its mask and is left white by.  1, or 0 with rastErrorCode set. */
static int fenceDraw(TPicture* scratch, TPicture* selection, const PixelWindow* w,
                     const int32_t (*points)[2], int32_t count) {
    for (int32_t i = 0; i + 1 < count; i++)
        if (!DrawThinLineTPicture(scratch, points[i][0], points[i][1], points[i + 1][0],
                                  points[i + 1][1], 1))
            return 0;
    if (!FillRectangleTPicture(selection, uint32_t(w->x0), uint32_t(w->y0), uint32_t(w->x1),
                               uint32_t(w->y1), 1)) {
        ClearTPicture(selection);
        return 0;
    }
    if (TPictureAndTPicture(scratch, selection, 1)) return 1;
    ClearTPicture(selection);
    return 0;
}

/* The fill along the fence held in scratch, and the cleaning up after it.  Black objects: the
 * fence pixels that are white in the source are drawn into it, joining every object the fence
 * crosses, and go again afterwards.  White regions: the fence pixels that are black in the
 * source are cut out of it and come back afterwards.  1, or 0 with the source as it was and
 * the selection white. */
static int fenceFill(TPicture* source, TPicture* selection, const PixelWindow* window,
                     int32_t colour, TPicture* scratch, const int32_t seed[1][2]) {
    auto mark = colour ? TPictureAndNotTPicture : TPictureAndTPicture;
    auto join = colour ? TPictureOrTPicture : TPictureAndNotTPicture;
    auto undo = colour ? TPictureAndNotTPicture : TPictureOrTPicture;
    auto putBack = colour ? TPictureOrTPicture : TPictureAndNotTPicture;
    if (!mark(scratch, source, 0)) return 0;
    if (!join(source, scratch, 0) ||
        !SelectObjectTPicture(source, selection, window, colour, seed, 1)) {
        undo(source, scratch, 1);
        return 0;
    }
    // what the fence added leaves the source and the selection again
    if (undo(source, scratch, 0) && TPictureAndNotTPicture(selection, scratch, 0)) return 1;
    putBack(source, selection, 1);
    undo(source, scratch, 1);
    return 0;
}

int SelectObjectPolyLinesTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                                  int32_t colour, const int32_t (*points)[2], int32_t count) {
    assert(selEmptySelection(selection));
    if (count < 2) return 0; // no segment, nothing crossed
    colour = colour != 0;
    PixelWindow clip = *window;
    if (!selClipInclusive(source, selection, &clip)) return 0;
    TPicture* scratch = AllocRegisterTPicture(source);
    if (!scratch) return 0;
    int ok = fenceDraw(scratch, selection, &clip, points, count);
    int32_t seed[1][2] = {{0, 0}};
    bool failed = false;
    if (ok && fenceSeed(scratch, &clip, &seed[0][0], &seed[0][1], &failed))
        ok = fenceFill(source, selection, window, colour, scratch, seed);
    else
        ok = 0;
    FreeTPicture(scratch);
    return ok && !TPictureIsAllWhite(selection) ? 1 : 0;
}
