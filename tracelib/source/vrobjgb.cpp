/*
 * vrobjgb.cpp - the object grabber.
 *
 *   VrObjectGrabber, VrObjectGrabberFromPicture, VrObjectGrabberFromFile, VrFreeObject,
 *   VrFreeObjectList.
 *
 * One pass over the rows with two run tables, the previous row's and the current row's, each
 * run carrying its object and the strip it went into.  The runs of the two rows are walked
 * together from the left; a current run that touches a previous run (diagonal contact counts)
 * continues that run's strip when no other run of this row did so yet, starts a new strip of
 * the same object otherwise, and merges two objects when it touches runs of both.  A merged
 * object forwards to the one it went into until the grab ends, so runs of the two tables that
 * still name it find the survivor without the tables being rewritten.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "rast.h"
#include "rio.h"
#include "tpicture.h"
#include "vrfatal.h"
#include "vrgrab.h"
#include "vrstate.h"

static constexpr const char vrGrabSource[] = "tracelib/source/vrobjgb";
static constexpr const char vrGrabMemory[] = "VrObjectGrabber - Insufficient memory";
static constexpr const char vrGrabIllegal[] =
    "VrObjectGrabber - Indecipherable or illegal raster file";

/* Initial run tables cover the caller's width; wider bounds start smaller and grow on demand. */
static constexpr int64_t vrGrabInitialRuns = 65538;

namespace {

struct VrRowRun {
    int32_t first;
    int32_t last; /* inclusive */
    VrGrabbedObject* object;
    VrObjectStrip* strip;
};

/* A table of runs from the direct tier. */
struct VrRunTable {
    VrRowRun* runs = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};

/* Everything one grab builds.  Until the grab commits, leaving frees it all, so a report from
 * the grab or from its row source leaves nothing behind. */
struct VrGrab {
    VrGrabSet* set = nullptr;
    VrRunTable previous, current;
    VrGrabbedObject* head = nullptr;
    VrGrabbedObject* tail = nullptr;
    VrGrabbedObject* merged = nullptr; /* objects merged away, freed at the end */
    int32_t count = 0;
    bool committed = false;

    ~VrGrab() {
        ZEL_heapFreeOGMM(previous.runs);
        ZEL_heapFreeOGMM(current.runs);
        freeMerged();
        if (committed) return;
        VrFreeObjectList(head);
        ZEL_freeOGMM(set);
    }
    void freeMerged() {
        while (merged) {
            VrGrabbedObject* next = merged->next;
            ZEL_freeOGMM(merged);
            merged = next;
        }
    }
};

} // namespace

[[noreturn]] static void vrGrabFail(long line, int32_t code) {
    vrFatalReport(vrGrabSource, line, code, code == VR_ERR_MEMORY ? vrGrabMemory : vrGrabIllegal);
}

static void* vrGrabChunk(uint32_t size) {
    void* block = ZEL_callocOGMM(1, size);
    if (!block) vrGrabFail(__LINE__, VR_ERR_MEMORY);
    return block;
}

/* Makes room for at least `need` runs, keeping the runs held. */
static void vrGrabReserve(VrRunTable& table, int64_t need) {
    if (need <= table.capacity) return;
    int64_t capacity = std::max<int64_t>(need, 2 * static_cast<int64_t>(table.capacity));
    VrRowRun* runs = capacity > INT32_MAX ? nullptr
                                          : static_cast<VrRowRun*>(ZEL_heapCallocOGMM(
                                                static_cast<uint32_t>(capacity), sizeof(VrRowRun)));
    if (!runs) vrGrabFail(__LINE__, VR_ERR_MEMORY);
    if (table.count) std::memcpy(runs, table.runs, sizeof(VrRowRun) * table.count);
    ZEL_heapFreeOGMM(table.runs);
    table.runs = runs;
    table.capacity = static_cast<int32_t>(capacity);
}

/* The row's pairs as inclusive runs.  Overlapping runs are merged (the run keeps the larger
 * end) and empty pairs skipped; a negative first column, an end below 1 or a pair that starts
 * left of the run before it make the row illegal. */
static void vrGrabReadRow(VrRunTable& table, const int32_t* pairs) {
    table.count = 0;
    for (int64_t k = 0;; k += 2) {
        int32_t first = pairs[k], end = pairs[k + 1];
        if (first == -1 && end == -1) return;
        if (first < 0 || end < 1) vrGrabFail(__LINE__, VR_ERR_RASTER);
        if (end <= first) continue;
        if (table.count) {
            VrRowRun& before = table.runs[table.count - 1];
            if (first < before.first) vrGrabFail(__LINE__, VR_ERR_RASTER);
            if (first <= before.last) {
                before.last = std::max(before.last, end - 1);
                continue;
            }
        }
        vrGrabReserve(table, static_cast<int64_t>(table.count) + 1);
        table.runs[table.count++] = VrRowRun{first, end - 1, nullptr, nullptr};
    }
}

static VrGrabbedObject* vrGrabFind(VrGrabbedObject* object) {
    VrGrabbedObject* root = object;
    while (root->mergedInto)
        root = root->mergedInto;
    while (object != root) {
        VrGrabbedObject* next = object->mergedInto;
        object->mergedInto = root;
        object = next;
    }
    return root;
}

static int32_t vrGrabAddCount(int32_t count, int64_t more) {
    return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(count) + more, INT32_MAX));
}

/* Appends run q of `row` to the strip; a block holds 18 runs, then the next one is chained. */
static void vrGrabStripAppend(VrObjectStrip* strip, const VrRowRun& q, int32_t row) {
    int32_t held = strip->lastRow - strip->firstRow + 1;
    int32_t slot = held % VR_STRIP_BLOCK_RUNS;
    if (slot == 0) {
        VrStripBlock* block = static_cast<VrStripBlock*>(vrGrabChunk(sizeof(VrStripBlock)));
        block->prev = strip->currentBlock;
        strip->currentBlock->next = block;
        strip->currentBlock = block;
    }
    strip->currentBlock->runs[slot][0] = q.first;
    strip->currentBlock->runs[slot][1] = q.last - q.first + 1;
    strip->lastRow = row;
}

/* A new strip holding q alone, appended after the object's last strip. */
static VrObjectStrip* vrGrabNewStrip(VrGrabbedObject* object, const VrRowRun& q, int32_t row) {
    VrObjectStrip* strip = static_cast<VrObjectStrip*>(vrGrabChunk(sizeof(VrObjectStrip)));
    VrStripBlock* block = static_cast<VrStripBlock*>(vrGrabChunk(sizeof(VrStripBlock)));
    block->runs[0][0] = q.first;
    block->runs[0][1] = q.last - q.first + 1;
    strip->firstRow = strip->lastRow = row;
    strip->firstBlock = strip->currentBlock = block;
    strip->prev = object->lastStrip;
    if (object->lastStrip)
        object->lastStrip->next = strip;
    else
        object->firstStrip = strip;
    object->lastStrip = strip;
    return strip;
}

static void vrGrabStartObject(VrGrab& grab, VrRowRun& q, int32_t row) {
    VrGrabbedObject* object = static_cast<VrGrabbedObject*>(vrGrabChunk(sizeof(VrGrabbedObject)));
    object->xmin = q.first;
    object->xmax = q.last;
    object->ymin = object->ymax = row;
    object->pixelCount = vrGrabAddCount(0, static_cast<int64_t>(q.last) - q.first + 1);
    object->prev = grab.tail;
    if (grab.tail)
        grab.tail->next = object;
    else
        grab.head = object;
    grab.tail = object;
    grab.count++;
    q.strip = vrGrabNewStrip(object, q, row);
    q.object = object;
}

/* q joins the object of the previous run r: it continues r's strip unless a run of this row
 * already did, and then starts a strip of its own in the same object. */
static void vrGrabJoin(VrRowRun& q, const VrRowRun& r, VrGrabbedObject* object, int32_t row) {
    if (r.strip->lastRow < row) {
        vrGrabStripAppend(r.strip, q, row);
        q.strip = r.strip;
    } else {
        q.strip = vrGrabNewStrip(object, q, row);
    }
    q.object = object;
    object->pixelCount =
        vrGrabAddCount(object->pixelCount, static_cast<int64_t>(q.last) - q.first + 1);
    object->xmin = std::min(object->xmin, q.first);
    object->xmax = std::max(object->xmax, q.last);
    object->ymax = row;
}

/* `from` goes into `into`: its strips follow into's strips, counts and boxes add up, and it
 * leaves the list to forward to `into` until the grab ends. */
static void vrGrabMerge(VrGrab& grab, VrGrabbedObject* into, VrGrabbedObject* from) {
    if (from->firstStrip) {
        from->firstStrip->prev = into->lastStrip;
        if (into->lastStrip)
            into->lastStrip->next = from->firstStrip;
        else
            into->firstStrip = from->firstStrip;
        into->lastStrip = from->lastStrip;
    }
    into->pixelCount = vrGrabAddCount(into->pixelCount, from->pixelCount);
    into->xmin = std::min(into->xmin, from->xmin);
    into->xmax = std::max(into->xmax, from->xmax);
    into->ymin = std::min(into->ymin, from->ymin);
    into->ymax = std::max(into->ymax, from->ymax);
    if (from->prev)
        from->prev->next = from->next;
    else
        grab.head = from->next;
    if (from->next)
        from->next->prev = from->prev;
    else
        grab.tail = from->prev;
    from->firstStrip = from->lastStrip = nullptr;
    from->mergedInto = into;
    from->prev = nullptr;
    from->next = grab.merged;
    grab.merged = from;
    grab.count--;
}

/* Labels the current row against the previous one (both tables hold inclusive runs). */
static void vrGrabLabel(VrGrab& grab, int32_t row) {
    VrRowRun* q = grab.current.runs;
    VrRowRun* r = grab.previous.runs;
    int32_t qi = 0, ri = 0, nq = grab.current.count, nr = grab.previous.count;
    while (qi < nq) {
        while (ri < nr && r[ri].last < q[qi].first - 1)
            ri++;
        if (ri >= nr || r[ri].first > q[qi].last + 1) {
            if (!q[qi].object) vrGrabStartObject(grab, q[qi], row);
            qi++;
            continue;
        }
        VrGrabbedObject* above = vrGrabFind(r[ri].object);
        if (!q[qi].object) {
            vrGrabJoin(q[qi], r[ri], above, row);
        } else {
            VrGrabbedObject* own = vrGrabFind(q[qi].object);
            if (own != above) vrGrabMerge(grab, own, above);
        }
        if (r[ri].last < q[qi].last)
            ri++;
        else
            qi++;
    }
}

VrGrabSet* VrObjectGrabber(VrRowSource source, void* context, int32_t xmin, int32_t ymin,
                           int32_t xmax, int32_t ymax, double resolution) {
    VrGrab grab;
    grab.set = static_cast<VrGrabSet*>(vrGrabChunk(sizeof(VrGrabSet)));
    *grab.set =
        VrGrabSet{xmin, xmax, ymin, ymax, 0, resolution, nullptr, nullptr, nullptr, nullptr, 0};
    int64_t width = static_cast<int64_t>(xmax) - xmin + 2;
    int64_t initial = std::clamp<int64_t>(width, 2, vrGrabInitialRuns);
    vrGrabReserve(grab.previous, initial);
    vrGrabReserve(grab.current, initial);
    int32_t lastLabelled = -2;
    int32_t row = -1;
    while (const int32_t* pairs = source ? source(context) : nullptr) {
        if (row == INT32_MAX) vrGrabFail(__LINE__, VR_ERR_RASTER);
        row++;
        vrGrabReadRow(grab.current, pairs);
        if (grab.current.count == 0) continue;
        if (lastLabelled != row - 1) grab.previous.count = 0;
        vrGrabLabel(grab, row);
        std::swap(grab.previous, grab.current);
        lastLabelled = row;
    }
    if (grab.count == 0) return nullptr;
    grab.set->objects = grab.head;
    grab.set->count = grab.count;
    grab.committed = true;
    return grab.set;
}

/* ---- picture and file sources ---- */

namespace {

/* Rows above the non-white box are delivered empty (the numbering stays the picture's) and
 * the rows below it are not delivered at all: neither holds a black pixel. */
struct VrPictureRows {
    TPicture* picture;
    sline* buffer;
    uint32_t next, top, bottom, first, last;
};

struct VrSlineGuard {
    sline* buffer;
    ~VrSlineGuard() { free_sline(buffer); }
};

struct VrFileRows {
    Stream* stream = nullptr;
    RCB* reader = nullptr;
    ~VrFileRows() {
        if (reader) rioClose(reader);
        if (stream) rioCloseStream(stream);
    }
};

} // namespace

static const int32_t* VrGrabPictureRows(void* context) {
    VrPictureRows* s = static_cast<VrPictureRows*>(context);
    if (s->next > s->bottom) return nullptr;
    uint32_t row = s->next++;
    if (row < s->top) {
        s->buffer[0] = s->buffer[1] = SLINE_END;
        return s->buffer;
    }
    ReadSlineTPicture(s->picture, row, s->buffer, s->first, s->last, nullptr);
    return s->buffer;
}

VrGrabSet* VrObjectGrabberFromPicture(TPicture* picture) {
    if (!picture) vrGrabFail(__LINE__, VR_ERR_RASTER);
    if (picture->rows == 0 || picture->columns == 0) return nullptr;
    double x0, y0, x1, y1;
    if (!rastGetImageBounds(picture, &x0, &y0, &x1, &y1)) vrGrabFail(__LINE__, VR_ERR_RASTER);
    int32_t xmin = static_cast<int32_t>(x0), ymin = static_cast<int32_t>(y0);
    int32_t xmax = static_cast<int32_t>(x1), ymax = static_cast<int32_t>(y1);
    VrSlineGuard guard{alloc_sline(xmax - xmin + 1)};
    if (!guard.buffer) vrGrabFail(__LINE__, VR_ERR_MEMORY);
    VrPictureRows rows{picture,
                       guard.buffer,
                       0,
                       static_cast<uint32_t>(ymin),
                       static_cast<uint32_t>(ymax),
                       static_cast<uint32_t>(xmin),
                       static_cast<uint32_t>(xmax)};
    return VrObjectGrabber(VrGrabPictureRows, &rows, xmin, ymin, xmax, ymax,
                           rastGetImageColumnDPI(picture));
}

/* A row the library could not deliver is a failure of the file, not its end: a grab that
 * stopped there would hand out a part of the drawing as the whole. */
static const int32_t* VrGrabFileRows(void* context) {
    RCB* reader = static_cast<VrFileRows*>(context)->reader;
    rioSwapRasterSlines(reader);
    int32_t* row = rioReadRasterSline(reader);
    if (!row) {
        int status = rioGetError(reader);
        if (status == RIO_ERR_MEMORY) vrGrabFail(__LINE__, VR_ERR_MEMORY);
        if (status != RIO_OK && status != RIO_EOP) vrGrabFail(__LINE__, VR_ERR_RASTER);
    }
    return row;
}

/* The caller's FILE is never closed here, on success or failure: it is closed once, by its
 * owner. */
VrGrabSet* VrObjectGrabberFromFile(FILE* file, int32_t format) {
    if (!file) vrGrabFail(__LINE__, VR_ERR_RASTER);
    VrFileRows rows;
    rows.stream = rioOpenStream(file, "r");
    if (!rows.stream) vrGrabFail(__LINE__, VR_ERR_MEMORY);
    int status = 0;
    rows.reader = rioOpenRead(rows.stream, format, &status, nullptr);
    if (!rows.reader)
        vrGrabFail(__LINE__, status == RIO_ERR_MEMORY ? VR_ERR_MEMORY : VR_ERR_RASTER);
    double dpi = rioGetXResolution(rows.reader);
    if (dpi == 0) dpi = VR_FILE_DEFAULT_DPI;
    return VrObjectGrabber(VrGrabFileRows, &rows, 0, 0, rioGetColumns(rows.reader),
                           rioGetRows(rows.reader), dpi);
}

void VrFreeObject(VrGrabbedObject* object) {
    if (!object) return;
    for (VrObjectStrip* strip = object->firstStrip; strip;) {
        VrObjectStrip* nextStrip = strip->next;
        for (VrStripBlock* block = strip->firstBlock; block;) {
            VrStripBlock* nextBlock = block->next;
            ZEL_freeOGMM(block);
            block = nextBlock;
        }
        ZEL_freeOGMM(strip);
        strip = nextStrip;
    }
    ZEL_freeOGMM(object);
}

void VrFreeObjectList(VrGrabbedObject* first) {
    while (first) {
        VrGrabbedObject* next = first->next;
        VrFreeObject(first);
        first = next;
    }
}
