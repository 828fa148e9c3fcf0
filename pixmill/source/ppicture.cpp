/*
 * ppicture.cpp - run-list pictures.
 *
 *   AllocPPicture, AllocPPictureInPool, ClearPPicture, FreePPicture, RewindPPicture,
 *   SeekPPicture, NextPSlice, BlackPSlice, WhitePSlice, DilatePPicture, ErodePPicture,
 *   MirrorPPicture, EmptyPPictureRow, MovePPictureRow.
 *
 * Adding and cutting a run walk only the runs of its row; dilation and erosion are made of run
 * operations alone.  Whenever a run goes away, a cursor pointing at it moves on first, so a
 * reader may cut the run NextPSlice just returned and carry on.
 */
#include <cassert>

#include "ppicture.h"
#include "rast.h"

static PPicture* ppAlloc(int32_t rows, int32_t width, BlockPool* pool, const char* name) {
    if (rows < 0 || rows > PPICTURE_MAX_SIDE || width < 0 || width > PPICTURE_MAX_SIDE) {
        rastRaise(RAST_ERR_SIZE, name);
        return nullptr;
    }
    auto* p = static_cast<PPicture*>(
        AllocRastMemoryZeroed(1, sizeof(PPicture) + sizeof(PSlice*) * uint64_t(rows)));
    if (!p) {
        rastRaise(RAST_ERR_MEMORY, name);
        return nullptr;
    }
    p->rows = int16_t(rows);
    p->width = int16_t(width);
    p->cursorRow = -1;
    p->cursor = nullptr;
    p->empty = 1;
    InitBlockPool(&p->ownPool, sizeof(PSlice));
    p->pool = pool ? pool : &p->ownPool;
    p->heads = reinterpret_cast<PSlice**>(p + 1);
    return p;
}

PPicture* AllocPPicture(int32_t rows, int32_t width) {
    return ppAlloc(rows, width, nullptr, "AllocPPicture");
}

PPicture* AllocPPictureInPool(int32_t rows, int32_t width, BlockPool* pool) {
    return ppAlloc(rows, width, pool, "AllocPPicture");
}

static void ppFreeList(PPicture* p, PSlice* s) {
    while (s) {
        PSlice* next = s->next;
        FreePoolBlock(p->pool, s);
        s = next;
    }
}

/* Clearing also rewinds: the cursor would otherwise point into released pages. */
void ClearPPicture(PPicture* picture) {
    if (picture->pool == &picture->ownPool) {
        ReleaseBlockPool(&picture->ownPool);
        for (int32_t r = 0; r < picture->rows; r++)
            picture->heads[r] = nullptr;
    } else {
        for (int32_t r = 0; r < picture->rows; r++) {
            ppFreeList(picture, picture->heads[r]);
            picture->heads[r] = nullptr;
        }
    }
    picture->empty = 1;
    RewindPPicture(picture);
}

int FreePPicture(PPicture* picture) {
    if (!picture) return 1;
    ClearPPicture(picture);
    return rastHeap && heapFree(rastHeap, picture);
}

void RewindPPicture(PPicture* picture) {
    picture->cursorRow = -1;
    picture->cursor = nullptr;
}

void SeekPPicture(PPicture* picture, int32_t row) {
    if (row > picture->rows) row = picture->rows;
    picture->cursorRow = int16_t(row <= 0 ? -1 : row - 1);
    picture->cursor = nullptr;
}

PSlice* NextPSlice(PPicture* picture, int32_t* start, int32_t* row, int32_t* length) {
    if (picture->empty) return nullptr;
    while (!picture->cursor) {
        if (picture->cursorRow + 1 >= picture->rows) {
            picture->cursorRow = picture->rows;
            return nullptr;
        }
        picture->cursorRow++;
        picture->cursor = picture->heads[picture->cursorRow];
    }
    PSlice* s = picture->cursor;
    *start = s->start;
    *row = picture->cursorRow;
    *length = s->end - s->start + 1;
    picture->cursor = s->next;
    return s;
}

/* The run clipped to the picture as [*s, *e]; false when nothing of it is left. */
static bool ppClip(const PPicture* p, int32_t start, int32_t row, int32_t length, int32_t* s,
                   int32_t* e) {
    if (row < 0 || row >= p->rows || length < 1) return false;
    const int64_t last = int64_t(start) + length - 1;
    if (last < 0 || start >= p->width) return false;
    *s = start < 0 ? 0 : start;
    *e = last > p->width - 1 ? p->width - 1 : int32_t(last);
    return true;
}

static PSlice* ppNode(PPicture* p, int32_t s, int32_t e, PSlice* next) {
    auto* n = static_cast<PSlice*>(AllocPoolBlock(p->pool));
    if (!n) return nullptr;
    n->start = int16_t(s);
    n->end = int16_t(e);
    n->next = next;
    return n;
}

/* Unlinks and frees *link's run, moving a cursor that points at it on to the run after it. */
static void ppUnlink(PPicture* p, PSlice** link) {
    PSlice* gone = *link;
    if (p->cursor == gone) p->cursor = gone->next;
    *link = gone->next;
    FreePoolBlock(p->pool, gone);
}

int BlackPSlice(PPicture* picture, int32_t start, int32_t row, int32_t length) {
    int32_t s, e;
    if (!ppClip(picture, start, row, length, &s, &e)) return 1;
    PSlice** link = &picture->heads[row];
    while (*link) {
        PSlice* cur = *link;
        if (e < cur->start - 1) break; /* ends at least one white column before it */
        if (s > cur->end + 1) {
            link = &cur->next;
            continue;
        }
        if (s < cur->start) cur->start = int16_t(s);
        if (e > cur->end) cur->end = int16_t(e);
        while (cur->next && cur->next->start - 1 <= cur->end) {
            if (cur->next->end > cur->end) cur->end = cur->next->end;
            ppUnlink(picture, &cur->next);
        }
        picture->empty = 0;
        return 1;
    }
    PSlice* n = ppNode(picture, s, e, *link);
    if (!n) return rastRaise(RAST_ERR_MEMORY, "BlackPSlice");
    *link = n;
    picture->empty = 0;
    return 1;
}

int WhitePSlice(PPicture* picture, int32_t start, int32_t row, int32_t length) {
    int32_t s, e;
    if (!ppClip(picture, start, row, length, &s, &e)) return 1;
    PSlice** link = &picture->heads[row];
    while (*link && (*link)->start <= e) {
        PSlice* cur = *link;
        if (cur->end < s) {
            link = &cur->next;
        } else if (cur->start >= s) {
            if (cur->end > e) {
                cur->start = int16_t(e + 1);
                break;
            }
            ppUnlink(picture, link);
        } else if (cur->end > e) {
            PSlice* n = ppNode(picture, e + 1, cur->end, cur->next);
            if (!n) return rastRaise(RAST_ERR_MEMORY, "WhitePSlice");
            cur->end = int16_t(s - 1);
            cur->next = n;
            break;
        } else {
            cur->end = int16_t(s - 1);
            link = &cur->next;
        }
    }
    return 1;
}

int DilatePPicture(PPicture* src, PPicture* dst) {
    RewindPPicture(src);
    int32_t s, r, n;
    while (NextPSlice(src, &s, &r, &n))
        for (int32_t k = r - 1; k <= r + 1; k++)
            if (!BlackPSlice(dst, s - 1, k, n + 2)) return 0;
    return 1;
}

/* Cuts columns a .. b (inclusive) in rows r0 .. r1 of p. */
static bool ppCut(PPicture* p, int32_t a, int32_t b, int32_t r0, int32_t r1) {
    for (int32_t r = r0; r <= r1; r++)
        if (!WhitePSlice(p, a, r, b - a + 1)) return false;
    return true;
}

/* Copies src into dst, then cuts every column within one pixel of a white pixel of src: the
 * gaps between runs, the parts of rows left and right of their runs, and whole rows next to
 * rows without runs, each widened by one row and one column. */
int ErodePPicture(PPicture* src, PPicture* dst) {
    RewindPPicture(src);
    int32_t s, r, n;
    while (NextPSlice(src, &s, &r, &n))
        if (!BlackPSlice(dst, s, r, n)) return 0;
    const int32_t right = src->width - 1, all = src->width - 1;
    int32_t p = 0, x = 0;
    RewindPPicture(src);
    while (NextPSlice(src, &s, &r, &n)) {
        bool ok;
        if (r == p)
            ok = ppCut(dst, x, s, r - 1, r + 1);
        else if (r == p + 1)
            ok = ppCut(dst, x, right, p - 1, p + 1) && ppCut(dst, 0, s, r - 1, r + 1);
        else
            ok = ppCut(dst, x, right, p - 1, p - 1) && ppCut(dst, 0, all, p, p) &&
                 ppCut(dst, 0, all, r, r) && ppCut(dst, 0, s, r + 1, r + 1);
        if (!ok) return 0;
        x = s + n - 1;
        p = r;
    }
    if (x < src->width && !ppCut(dst, x, right, p - 1, p)) return 0;
    if (p != src->rows - 1 && !ppCut(dst, 0, all, p, p)) return 0;
    return 1;
}

int MirrorPPicture(PPicture* src, PPicture* dst) {
    if (dst->rows < src->width || dst->width < src->rows)
        return rastRaise(RAST_ERR_SIZE, "MirrorPPicture");
    if (src->empty) {
        dst->empty = 1;
        return 1;
    }
#ifndef NDEBUG
    for (int32_t j = 0; j < dst->rows; j++)
        assert(!dst->heads[j] && "the transpose goes into an empty picture");
#endif
    dst->empty = 0;
    for (int32_t i = src->rows - 1; i >= 0; i--)
        for (PSlice* sl = src->heads[i]; sl; sl = sl->next)
            for (int32_t j = sl->start; j <= sl->end; j++) {
                PSlice* h = dst->heads[j];
                if (!h) {
                    h = ppNode(dst, i, i, nullptr);
                    if (!h) return rastRaise(RAST_ERR_MEMORY, "MirrorPPicture");
                    dst->heads[j] = h;
                } else if (i < h->start - 1) {
                    /* The row's first run is rewritten in place: the head never moves. */
                    PSlice* copy = ppNode(dst, h->start, h->end, h->next);
                    if (!copy) return rastRaise(RAST_ERR_MEMORY, "MirrorPPicture");
                    h->start = h->end = int16_t(i);
                    h->next = copy;
                } else {
                    h->start = int16_t(i);
                }
            }
    return 1;
}

void EmptyPPictureRow(PPicture* picture, int32_t row) {
    if (picture->cursorRow == row) picture->cursor = nullptr;
    ppFreeList(picture, picture->heads[row]);
    picture->heads[row] = nullptr;
}

void MovePPictureRow(PPicture* from, PPicture* to, int32_t row) {
    assert(from->pool == to->pool && "rows move only between pictures of one pool");
    EmptyPPictureRow(to, row);
    to->heads[row] = from->heads[row];
    if (to->heads[row]) to->empty = 0;
    if (from->cursorRow == row) from->cursor = nullptr;
    from->heads[row] = nullptr;
}
