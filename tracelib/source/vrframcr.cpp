/*
 * vrframcr.cpp - run frames.
 *
 *   VrFrameCreator, scFrameCreator, CreateFrameRecd, VrFrameFree, VrSetObjectMover.
 *
 * Both creators collect the object's runs in a VrRaster of the object's rows and of columns up
 * to its right edge, which merges whatever touches, then cut the raster row by row into row
 * records.  The grabbed object's strips are replayed in order, one run per strip row; the
 * picture's object is gathered by the cleaning library's seed fill, reached through the mover
 * the engine installs, so that this library links nothing above it.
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

VrFrameRow* CreateFrameRecd(VrRaster* raster, uint16_t row) {
    int32_t n = 0;
    if (raster && row < raster->rows)
        for (const VrRasterRun* run = raster->rowTable[row]; run; run = run->next)
            n++;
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
    VrFrameRun* out = record->runs;
    for (const VrRasterRun* run = raster->rowTable[row]; run; run = run->next, out++)
        *out = VrFrameRun{run->first, static_cast<uint16_t>(run->last - run->first + 1), nullptr};
    return record;
}

/* Row records for every raster row, linked in order; the frame's column range grows to take in
 * any run a mover placed outside the window it was given. */
static void vrFrameRows(VrFrame* frame, VrRaster* raster) {
    for (uint32_t k = 0; k < raster->rows; k++) {
        VrFrameRow* row = CreateFrameRecd(raster, static_cast<uint16_t>(k));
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
}

/* A box the raster can hold: rows and columns up to its right edge within 16 bits. */
static bool vrFrameFits(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
    return xmin >= 0 && ymin >= 0 && xmax >= xmin && ymax >= ymin && xmax < 65535 &&
           ymax <= 65535 && ymax - ymin < 65535;
}

VrFrame* VrFrameCreator(const VrGrabbedObject* object) {
    if (!object || !vrFrameFits(object->xmin, object->ymin, object->xmax, object->ymax))
        vrFatalReport(vrFrameSource, __LINE__, VR_ERR_INTERNAL, vrFrameBlackSlice);
    VrFrame* frame = vrFrameHeader(vrFrameMemory, static_cast<uint32_t>(object->pixelCount),
                                   object->xmin, object->xmax, object->ymin, object->ymax);
    VrRaster* raster = VrRasterCreate(static_cast<uint16_t>(object->ymax - object->ymin + 1),
                                      static_cast<uint16_t>(object->xmax + 1));
    for (const VrObjectStrip* strip = object->firstStrip; strip; strip = strip->next) {
        int64_t row = static_cast<int64_t>(strip->firstRow) - object->ymin;
        for (const VrStripBlock* block = strip->firstBlock; block; block = block->next) {
            for (const auto& pair : block->runs) {
                if (pair[1] == 0) continue;
                bool stored =
                    pair[0] >= 0 && pair[0] <= 65535 && pair[1] > 0 && pair[1] <= 65535 &&
                    row >= 0 && row <= 65535 &&
                    VrRasterAddRun(raster, static_cast<uint16_t>(pair[0]),
                                   static_cast<uint16_t>(row), static_cast<uint16_t>(pair[1]));
                if (!stored)
                    vrFatalReport(vrFrameSource, __LINE__, VR_ERR_INTERNAL, vrFrameBlackSlice);
                row++;
            }
        }
    }
    vrFrameRows(frame, raster);
    VrRasterFree(raster);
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
    vrFrameRows(frame, raster);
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
