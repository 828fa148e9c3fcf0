/*
 * vrframcr.cpp - run frames.
 *
 *   VrFrameCreator, scFrameCreator, CreateFrameRecd, VrFrameFree, VrSetObjectMover.
 *
 * A frame holds, row by row, the runs an object's raster would hold: the runs of the object,
 * merged where they overlap or touch.  The grabbed object's strips are bucketed by row, sorted
 * and merged in place (strips of one row arrive in any column order, so inserting them one by
 * one into a raster would walk each row again for every run).  The picture's object is gathered
 * into a VrRaster by the cleaning library's seed fill, reached through the mover the engine
 * installs so that this library links nothing above it, and the raster is cut row by row.
 */
#include <algorithm>

#include "vrfatal.h"
#include "vrframe.h"
#include "vrstate.h"

static constexpr const char vrFrameSource[] = "tracelib/source/vrframcr";
static constexpr const char vrFrameMemory[] = "VrFrameCreator - Insufficient memory";
static constexpr const char vrFrameBlackSlice[] = "VrFrameCreator - BlackSlice";
static constexpr const char vrPickMemory[] = "scFrameCreator - Insufficient memory";

VrObjectMoverFunc VrSetObjectMover(VrObjectMoverFunc mover) {
    VrObjectMoverFunc previous = vrState.skeleton.objectMover;
    vrState.skeleton.objectMover = mover;
    return previous;
}

static VrFrame* vrFrameHeader(const char* message, uint32_t pixelCount, int32_t xmin, int32_t xmax,
                              int32_t ymin, int32_t ymax) {
    VrFrame* frame = static_cast<VrFrame*>(ZEL_callocOGMM(1, sizeof(VrFrame)));
    if (!frame) vrFatalReport(vrFrameSource, __LINE__, VR_ERR_MEMORY, message);
    frame->pixelCount = pixelCount;
    frame->xmin = static_cast<uint16_t>(xmin);
    frame->xmax = static_cast<uint16_t>(xmax);
    frame->ymin = static_cast<uint16_t>(ymin);
    frame->ymax = static_cast<uint16_t>(ymax);
    return frame;
}

/* A row record for n runs in one zeroed chunk block, the runs right after the record; the raster
 * being cut, when there is one, goes before the report. */
static VrFrameRow* vrFrameNewRow(int32_t n, VrRaster* raster) {
    if (n == 0)
        vrFatalReport(vrFrameSource, __LINE__, VR_ERR_INTERNAL,
                      "VrFrameCreator - illegal offset in CreateFrameRecd");
    uint32_t bytes = sizeof(VrFrameRow) + static_cast<uint32_t>(n) * sizeof(VrFrameRun);
    VrFrameRow* record = static_cast<VrFrameRow*>(ZEL_callocOGMM(1, bytes));
    if (!record) {
        VrRasterFree(raster);
        vrFatalReport(vrFrameSource, __LINE__, VR_ERR_MEMORY, vrFrameMemory);
    }
    record->runCount = n;
    record->runs = reinterpret_cast<VrFrameRun*>(record + 1);
    return record;
}

VrFrameRow* CreateFrameRecd(VrRaster* raster, uint16_t row) {
    int32_t n = 0;
    if (raster && row < raster->rows)
        for (const VrRasterRun* run = raster->rowTable[row]; run; run = run->next)
            n++;
    VrFrameRow* record = vrFrameNewRow(n, raster);
    VrFrameRun* out = record->runs;
    for (const VrRasterRun* run = raster->rowTable[row]; run; run = run->next, out++)
        *out = VrFrameRun{run->first, static_cast<uint16_t>(run->last - run->first + 1), nullptr};
    return record;
}

/* Appends the row; the frame's column range grows to take in any run a mover placed outside
 * the window it was given. */
static void vrFrameLink(VrFrame* frame, VrFrameRow* row) {
    row->prev = frame->lastRow;
    if (frame->lastRow)
        frame->lastRow->next = row;
    else
        frame->firstRow = row;
    frame->lastRow = row;
    const VrFrameRun& first = row->runs[0];
    const VrFrameRun& last = row->runs[row->runCount - 1];
    frame->xmin = std::min(frame->xmin, first.first);
    frame->xmax = std::max<uint16_t>(frame->xmax, last.first + last.length - 1);
}

/* A box the raster can hold: rows and columns up to its right edge within 16 bits. */
static bool vrFrameFits(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
    return xmin >= 0 && ymin >= 0 && xmax >= xmin && ymax >= ymin && xmax < 65535 &&
           ymax <= 65535 && ymax - ymin < 65535;
}

namespace {

struct VrSpan {
    int32_t first, last;
};

/* The work arrays of one frame, from the direct tier and freed on every path: where each row's
 * runs start, and the runs bucketed by row. */
struct VrFrameWork {
    int32_t* ends = nullptr;
    VrSpan* spans = nullptr;
    ~VrFrameWork() {
        ZEL_heapFreeOGMM(ends);
        ZEL_heapFreeOGMM(spans);
    }
};

} // namespace

/* Calls visit(row from ymin, first column, length) for every run of the object's strips: the
 * 18 pairs of each block in turn, a strip's row advancing with every pair of non-zero length. */
template <typename Visit> static void vrFrameEachRun(const VrGrabbedObject* object, Visit visit) {
    for (const VrObjectStrip* strip = object->firstStrip; strip; strip = strip->next) {
        int64_t row = static_cast<int64_t>(strip->firstRow) - object->ymin;
        for (const VrStripBlock* block = strip->firstBlock; block; block = block->next)
            for (const auto& pair : block->runs)
                if (pair[1] != 0) visit(row++, pair[0], pair[1]);
    }
}

/* The widest pinhole filled: a scan's dropouts inside ink are single pixels or pairs, and a hole
 * of three pixels is under a quarter of a millimetre at 300 dpi, far below any drawn opening. */
constexpr int32_t kVrPinholeMax = 3;

/* Row `row` holds one run covering columns [from, to]. */
static bool vrRowCovers(const VrFrameRow* row, int32_t from, int32_t to) {
    if (!row) return false;
    for (int32_t i = 0; i < row->runCount; i++) {
        const VrFrameRun& r = row->runs[i];
        if (r.first <= from && r.first + r.length - 1 >= to) return true;
        if (r.first > from) return false;
    }
    return false;
}

/* A white gap of at most kVrPinholeMax pixels between two runs of a row, with ink all round it
 * in the rows above and below, is a dropout of the scan: the thinning would ring it with a
 * loop, and a filled arrow head or a thick stroke with a pinhole would come out as small
 * circles.  The two runs become one. */
static void vrFillPinholes(VrFrame* frame) {
    for (VrFrameRow* row = frame->firstRow; row; row = row->next) {
        for (int32_t i = 0; i + 1 < row->runCount;) {
            VrFrameRun& a = row->runs[i];
            const VrFrameRun& b = row->runs[i + 1];
            int32_t from = a.first + a.length, to = b.first - 1;
            bool hole = to - from + 1 <= kVrPinholeMax &&
                        vrRowCovers(row->prev, from - 1, to + 1) &&
                        vrRowCovers(row->next, from - 1, to + 1);
            if (!hole) {
                i++;
                continue;
            }
            a.length = static_cast<uint16_t>(b.first + b.length - a.first);
            frame->pixelCount += static_cast<uint32_t>(to - from + 1);
            std::copy(row->runs + i + 2, row->runs + row->runCount, row->runs + i + 1);
            row->runCount--;
        }
    }
}

/* The runs of every row as the object's raster would hold them: bucketed by row, sorted, and
 * merged where they overlap or touch, pinholes filled.  A run the raster would refuse is
 * reported as a black slice. */
VrFrame* VrFrameCreator(const VrGrabbedObject* object) {
    if (!object || !vrFrameFits(object->xmin, object->ymin, object->xmax, object->ymax))
        vrFatalReport(vrFrameSource, __LINE__, VR_ERR_INTERNAL, vrFrameBlackSlice);
    VrFrame* frame = vrFrameHeader(vrFrameMemory, static_cast<uint32_t>(object->pixelCount),
                                   object->xmin, object->xmax, object->ymin, object->ymax);
    int32_t rows = object->ymax - object->ymin + 1;
    VrFrameWork work;
    work.ends = static_cast<int32_t*>(ZEL_heapCallocOGMM(static_cast<uint32_t>(rows), 4));
    if (!work.ends) vrFatalReport(vrFrameSource, __LINE__, VR_ERR_MEMORY, vrFrameMemory);
    int64_t total = 0;
    vrFrameEachRun(object, [&](int64_t row, int32_t first, int32_t length) {
        if (first < 0 || length < 0 || static_cast<int64_t>(first) + length - 1 > object->xmax ||
            row < 0 || row >= rows)
            vrFatalReport(vrFrameSource, __LINE__, VR_ERR_INTERNAL, vrFrameBlackSlice);
        work.ends[row]++;
        total++;
    });
    for (int32_t k = 1; k < rows; k++)
        work.ends[k] += work.ends[k - 1];
    if (total > 0)
        work.spans =
            static_cast<VrSpan*>(ZEL_heapCallocOGMM(static_cast<uint32_t>(total), sizeof(VrSpan)));
    if (total > 0 && !work.spans)
        vrFatalReport(vrFrameSource, __LINE__, VR_ERR_MEMORY, vrFrameMemory);
    /* Filled from each row's end down, so that ends[k] finishes as the start of row k. */
    vrFrameEachRun(object, [&](int64_t row, int32_t first, int32_t length) {
        work.spans[--work.ends[row]] = VrSpan{first, first + length - 1};
    });
    for (int32_t k = 0; k < rows; k++) {
        VrSpan* begin = work.spans + work.ends[k];
        VrSpan* end = work.spans + (k + 1 < rows ? work.ends[k + 1] : total);
        std::sort(begin, end, [](const VrSpan& a, const VrSpan& b) { return a.first < b.first; });
        VrSpan* kept = begin;
        for (VrSpan* s = begin; s < end; s++) {
            if (s != begin && s->first <= kept->last + 1)
                kept->last = std::max(kept->last, s->last);
            else if (s != begin)
                *++kept = *s;
        }
        int32_t n = begin == end ? 0 : static_cast<int32_t>(kept - begin + 1);
        VrFrameRow* row = vrFrameNewRow(n, nullptr);
        for (int32_t i = 0; i < n; i++)
            row->runs[i] =
                VrFrameRun{static_cast<uint16_t>(begin[i].first),
                           static_cast<uint16_t>(begin[i].last - begin[i].first + 1), nullptr};
        vrFrameLink(frame, row);
    }
    vrFillPinholes(frame);
    /* Every run is non-empty and inside the columns vrFrameLink widened to take it in, and a
     * filled pinhole only joins two of them: the stages need not walk the runs to check. */
    frame->checkedXmin = frame->xmin;
    frame->checkedXmax = frame->xmax;
    frame->runsChecked = true;
    return frame;
}

VrFrame* scFrameCreator(TPicture* picture, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax,
                        uint32_t pixelCount, int32_t seedColumn) {
    if (!vrFrameFits(xmin, ymin, xmax, ymax)) VrInternalError("scFrameCreator - illegal window");
    VrFrame* frame = vrFrameHeader(vrPickMemory, pixelCount, xmin, xmax, ymin, ymax);
    VrRaster* raster =
        VrRasterCreate(static_cast<uint16_t>(ymax - ymin + 1), static_cast<uint16_t>(xmax + 1));
    VrObjectMoverFunc mover = vrState.skeleton.objectMover;
    const VrMoverWindow window{xmin, ymin, xmax, ymax};
    const int32_t seed[1][2] = {{seedColumn, ymin}};
    const VrMoverSeeds seeds{window, 1, seed};
    if (!mover || !mover(picture, nullptr, &window, 0, &seeds, raster, ymin, 1)) {
        VrRasterFree(raster);
        vrFatalReport(vrFrameSource, __LINE__, VR_ERR_MEMORY, vrPickMemory);
    }
    for (uint32_t k = 0; k < raster->rows; k++)
        vrFrameLink(frame, CreateFrameRecd(raster, static_cast<uint16_t>(k)));
    VrRasterFree(raster);
    return frame;
}

/* Value arrays and row records are chunk blocks: giving them back costs nothing, and is done
 * for every one so that the frame's ownership reads the same whatever the tier. */
void VrFrameFree(VrFrame* frame) {
    if (!frame) return;
    for (VrFrameRow* row = frame->firstRow; row;) {
        VrFrameRow* next = row->next;
        for (int32_t k = 0; k < row->runCount; k++)
            if (row->runs[k].values && row->runs[k].length) ZEL_freeOGMM(row->runs[k].values);
        ZEL_freeOGMM(row);
        row = next;
    }
    ZEL_freeOGMM(frame);
}
