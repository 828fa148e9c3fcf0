/*
 * selspeckle.cpp - speckle and window-object selection: connected objects picked by their size
 * and place and copied into a selection picture.
 *
 *   SelectSpecklesTPicture, SelectWindowObjectsTPicture, LabelObjectsTPicture,
 *   WriteLabelObjects, FreeObjectLabelling.
 *
 * The labelling makes one pass over the rows' runs and keeps no label image: a run that
 * touches no run of the row above starts an object; a run that touches several unites their
 * objects (the later one made points at the earlier, its box merged in).  Only the bounding box
 * of each object is kept, and which object began at each row.  The writing pass replays the
 * same rows: a run that touches a run above belongs to that run's object, and the runs that
 * touch none meet their objects again in the order the labelling made them, so no list of runs
 * per object is ever stored.  It starts one row above the first selected object and ends at the
 * last selected row.
 */
#include "selpriv.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

constexpr uint32_t LABEL_NONE = 0xFFFFFFFFu;

/* The work buffers of one pass: two rows of runs and their objects. */
struct LabelRows {
    sline* runs[2];
    uint32_t* objects[2];
    int32_t count[2];
};

/* Root of an object, halving the path on the way. */
inline uint32_t labelFind(LabelObject* o, uint32_t i) {
    while (o[i].parent != i) {
        o[i].parent = o[o[i].parent].parent;
        i = o[i].parent;
    }
    return i;
}

/* Unites two roots into the earlier one; its box takes in the other's. */
inline uint32_t labelUnite(LabelObject* o, uint32_t a, uint32_t b) {
    if (b < a) std::swap(a, b);
    LabelObject& keep = o[a];
    const LabelObject& gone = o[b];
    keep.xmin = gone.xmin < keep.xmin ? gone.xmin : keep.xmin;
    keep.xmax = gone.xmax > keep.xmax ? gone.xmax : keep.xmax;
    keep.ymin = gone.ymin < keep.ymin ? gone.ymin : keep.ymin;
    keep.ymax = gone.ymax > keep.ymax ? gone.ymax : keep.ymax;
    o[b].parent = a;
    return a;
}

} // namespace

void FreeObjectLabelling(ObjectLabelling* labelling) {
    if (!labelling || !rastHeap) return;
    heapFree(rastHeap, labelling->objects);
    heapFree(rastHeap, labelling);
}

static void labelFreeRows(LabelRows* rows) {
    for (int i = 0; i < 2; i++) {
        free_sline(rows->runs[i]);
        if (rastHeap) heapFree(rastHeap, rows->objects[i]);
    }
}

/* Run and object buffers for rows of the window's width.  1, or 0 with RAST_ERR_MEMORY. */
static int labelAllocRows(LabelRows* rows, const PixelWindow* w) {
    *rows = LabelRows{};
    const int64_t width = int64_t(w->x1) - w->x0 + 1;
    for (int i = 0; i < 2; i++) {
        rows->runs[i] = selRunBuffer(w, 2);
        if (!rows->runs[i]) break;
        rows->objects[i] =
            static_cast<uint32_t*>(AllocRastMemory((uint64_t(width) / 2 + 2) * sizeof(uint32_t)));
        if (!rows->objects[i]) {
            rastRaise(RAST_ERR_MEMORY, "LabelObjectsTPicture");
            break;
        }
    }
    if (rows->objects[1]) return 1;
    labelFreeRows(rows);
    return 0;
}

/* A new object for a run of row y; LABEL_NONE when the record array cannot grow. */
static uint32_t labelNewObject(ObjectLabelling* l, int32_t s, int32_t e, int32_t y) {
    if (l->count == l->capacity) {
        if (l->capacity >= 0x7FFFFFFFu) return LABEL_NONE;
        const uint32_t want = l->capacity ? l->capacity * 2 : 1024;
        void* grown = heapReAlloc(rastHeap, l->objects, size_t(want) * sizeof(LabelObject));
        if (!grown) return LABEL_NONE;
        l->objects = static_cast<LabelObject*>(grown);
        l->capacity = want;
    }
    const uint32_t i = l->count++;
    l->objects[i] = LabelObject{s, e - 1, y, y, i, 0};
    return i;
}

/* Labels one row's runs (already in rows->runs[cur]) against the row above.  1, or 0 when an
 * object could not be made. */
static int labelRow(ObjectLabelling* l, LabelRows* rows, int cur, int32_t y) {
    const int prev = 1 - cur;
    const sline* pr = rows->runs[prev];
    const sline* cr = rows->runs[cur];
    const uint32_t* po = rows->objects[prev];
    uint32_t* co = rows->objects[cur];
    LabelObject* o = l->objects;
    const int32_t pn = rows->count[prev], cn = rows->count[cur];
    int32_t j = 0;
    for (int32_t i = 0; i < cn; i++) {
        const int32_t s = cr[2 * i], e = cr[2 * i + 1];
        while (j < pn && pr[2 * j + 1] < s)
            j++;
        uint32_t root = LABEL_NONE;
        for (int32_t k = j; k < pn && pr[2 * k] <= e; k++) {
            const uint32_t r = labelFind(o, po[k]);
            root = root == LABEL_NONE || root == r ? r : labelUnite(o, root, r);
        }
        if (root == LABEL_NONE) {
            root = labelNewObject(l, s, e, y);
            if (root == LABEL_NONE) return 0;
            o = l->objects;
        } else {
            LabelObject& b = o[root];
            if (s < b.xmin) b.xmin = s;
            if (e - 1 > b.xmax) b.xmax = e - 1;
            b.ymax = y;
        }
        co[i] = root;
    }
    return 1;
}

ObjectLabelling* LabelObjectsTPicture(const TPicture* source, const PixelWindow* window,
                                      int32_t colour) {
    PixelWindow w = *window;
    if (!selClipInclusive(source, source, &w)) return nullptr;
    auto* l = static_cast<ObjectLabelling*>(AllocRastMemoryZeroed(1, sizeof(ObjectLabelling)));
    LabelRows rows;
    if (!l) {
        rastRaise(RAST_ERR_MEMORY, "LabelObjectsTPicture");
        return nullptr;
    }
    if (!labelAllocRows(&rows, &w)) {
        heapFree(rastHeap, l);
        return nullptr;
    }
    l->source = source;
    l->window = w;
    l->colour = colour != 0;
    int cur = 0, ok = 1;
    for (int32_t y = w.y0; ok && y <= w.y1; y++, cur = 1 - cur) {
        rows.count[cur] = selReadRuns(source, uint32_t(y), rows.runs[cur], w.x0, w.x1, l->colour);
        ok = labelRow(l, &rows, cur, y);
    }
    labelFreeRows(&rows);
    if (!ok) {
        FreeObjectLabelling(l);
        rastRaise(RAST_ERR_MEMORY, "LabelObjectsTPicture");
        return nullptr;
    }
    if (l->count == 0) {
        FreeObjectLabelling(l);
        return nullptr;
    }
    for (uint32_t i = 0; i < l->count; i++)
        l->roots += l->objects[i].parent == i;
    return l;
}

/* Which objects pass: the size test (speckles: both extents in the range; window objects: one
 * extent at least the minimum and both at most the maximum), in the range for mode 2 and out
 * of it for mode 1, and the window test (box inside, edges included). */
struct LabelFilter {
    bool speckles;
    int32_t minimum, maximum, mode;
    int64_t x0, y0, x1, y1;
};

static uint32_t labelApplyFilter(ObjectLabelling* l, const LabelFilter* f) {
    uint32_t selected = 0;
    for (uint32_t i = 0; i < l->count; i++) {
        LabelObject& o = l->objects[i];
        o.flags = 0;
        if (o.parent != i) continue;
        const int32_t we = o.xmax - o.xmin, he = o.ymax - o.ymin;
        bool in;
        if (f->speckles)
            in = f->minimum <= we && we <= f->maximum && f->minimum <= he && he <= f->maximum;
        else
            in = (we >= f->minimum || he >= f->minimum) && we <= f->maximum && he <= f->maximum;
        const bool sized = f->mode == 2 ? in : !in;
        const bool placed =
            o.xmin >= f->x0 && o.xmax <= f->x1 && o.ymin >= f->y0 && o.ymax <= f->y1;
        if (sized && placed) {
            o.flags = LABEL_SIZE_OK | LABEL_WINDOW_OK;
            selected++;
        }
    }
    l->selected = selected;
    return selected;
}

/* Rows first..last holding the selected objects. */
static void labelSelectedRows(const ObjectLabelling* l, int32_t* first, int32_t* last) {
    *first = l->window.y1;
    *last = l->window.y0;
    for (uint32_t i = 0; i < l->count; i++)
        if (l->objects[i].flags) {
            if (l->objects[i].ymin < *first) *first = l->objects[i].ymin;
            if (l->objects[i].ymax > *last) *last = l->objects[i].ymax;
        }
}

/* The selected runs of one replayed row into out; their number.  The row above was replayed
 * before (its objects in rows->objects[1 - cur]); in the row above the first selected one,
 * every run stands for an object begun earlier, none of which is selected. */
static int32_t labelReplayRow(ObjectLabelling* l, LabelRows* rows, int cur, uint32_t* made,
                              sline* out) {
    const int prev = 1 - cur;
    const sline* pr = rows->runs[prev];
    const sline* cr = rows->runs[cur];
    const uint32_t* po = rows->objects[prev];
    uint32_t* co = rows->objects[cur];
    const int32_t pn = rows->count[prev], cn = rows->count[cur];
    int32_t j = 0, n = 0;
    for (int32_t i = 0; i < cn; i++) {
        const int32_t s = cr[2 * i], e = cr[2 * i + 1];
        while (j < pn && pr[2 * j + 1] < s)
            j++;
        uint32_t root;
        if (j < pn && pr[2 * j] <= e)
            root = po[j] == LABEL_NONE ? LABEL_NONE : labelFind(l->objects, po[j]);
        else
            root = labelFind(l->objects, (*made)++);
        co[i] = root;
        if (root != LABEL_NONE && l->objects[root].flags) {
            out[2 * n] = s;
            out[2 * n + 1] = e;
            n++;
        }
    }
    out[2 * n] = SLINE_END;
    out[2 * n + 1] = SLINE_END;
    return n;
}

int WriteLabelObjects(ObjectLabelling* l, TPicture* selection) {
    if (!l || l->selected == 0) return 0;
    const PixelWindow& w = l->window;
    int32_t first, last;
    labelSelectedRows(l, &first, &last);
    LabelRows rows;
    sline* out = selRunBuffer(&w, 2);
    if (!out || !labelAllocRows(&rows, &w)) {
        free_sline(out);
        return 0;
    }
    // the objects made before the first selected row, counted by replaying the labelling's rule
    uint32_t made = 0;
    for (uint32_t i = 0; i < l->count && l->objects[i].ymin < first; i++)
        made = i + 1;
    int cur = 0, ok = 1;
    for (int32_t y = first > w.y0 ? first - 1 : first; ok && y <= last; y++, cur = 1 - cur) {
        rows.count[cur] =
            selReadRuns(l->source, uint32_t(y), rows.runs[cur], w.x0, w.x1, l->colour);
        if (y < first) {
            for (int32_t i = 0; i < rows.count[cur]; i++)
                rows.objects[cur][i] = LABEL_NONE;
            continue;
        }
        if (labelReplayRow(l, &rows, cur, &made, out) > 0 &&
            !WriteSlineTPicture(selection, uint32_t(y), out, 1))
            ok = 0;
    }
    labelFreeRows(&rows);
    free_sline(out);
    if (!ok) ClearTPicture(selection);
    return ok;
}

/* A window widened by d on every side (64 bits: a size limit near the 32-bit range must not
 * wrap), then held inside the source.  false when nothing is left. */
static bool labelWindow(const TPicture* source, const PixelWindow* w, int64_t d, PixelWindow* out) {
    const int64_t x0 = std::max<int64_t>(int64_t(w->x0) - d, 0);
    const int64_t y0 = std::max<int64_t>(int64_t(w->y0) - d, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(w->x1) + d, int64_t(source->columns) - 1);
    const int64_t y1 = std::min<int64_t>(int64_t(w->y1) + d, int64_t(source->rows) - 1);
    if (x0 > x1 || y0 > y1) return false;
    *out = PixelWindow{int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    return true;
}

/* Labels the widened window, filters and writes.  The filter window keeps objects clear of the
 * picture's last four columns and rows (scanner edge noise), and inside the selection. */
static int labelSelect(TPicture* source, TPicture* selection, const PixelWindow* window,
                       int32_t colour, int64_t widen, LabelFilter* filter) {
    assert(selEmptySelection(selection));
    PixelWindow lw;
    if (!labelWindow(source, window, widen, &lw)) return 0;
    filter->x0 = std::max<int64_t>(window->x0, 0);
    filter->y0 = std::max<int64_t>(window->y0, 0);
    filter->x1 = std::min<int64_t>(
        {window->x1, int64_t(source->columns) - 5, int64_t(selection->columns) - 1});
    filter->y1 =
        std::min<int64_t>({window->y1, int64_t(source->rows) - 5, int64_t(selection->rows) - 1});
    ObjectLabelling* l = LabelObjectsTPicture(source, &lw, colour);
    if (!l) return 0;
    int result = labelApplyFilter(l, filter) ? WriteLabelObjects(l, selection) : 0;
    FreeObjectLabelling(l);
    return result;
}

int SelectSpecklesTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                           int32_t colour, int32_t limit) {
    LabelFilter f{true, 0, limit, 2, 0, 0, 0, 0};
    return labelSelect(source, selection, window, colour, limit, &f);
}

int SelectWindowObjectsTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                                int32_t colour, int32_t minimum, int32_t maximum, int32_t outside) {
    LabelFilter f{false, minimum, maximum, outside ? 1 : 2, 0, 0, 0, 0};
    return labelSelect(source, selection, window, colour, maximum, &f);
}
