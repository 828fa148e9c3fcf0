/*
 * drawback.h - moving pixels between the host image and the engine's picture.
 *
 * Copy-in hands every row of a definition's picture to the engine's current picture.
 * Draw-back collects the run lists of an engine drawing pass in the run table and writes them
 * into the draw target's picture in one paste pass when the pass ends.  A run list is pairs of
 * (start, end), end exclusive, ended by a pair holding -1; a set bit is ink.
 *
 * Results are 1 (done) or 0 unless a line says otherwise.
 */
#ifndef ZELRAST_BRIDGE_DRAWBACK_H
#define ZELRAST_BRIDGE_DRAWBACK_H

#include "bridgework.h"
#include "redit.h"
#include "zcdb.h"

#include <cstdint>

// One run list per row of the draw target; rows without runs take no memory.  The lists and
// the array are blocks of the process heap.
class CIsmRunTable {
  public:
    CIsmRunTable() = default;
    ~CIsmRunTable() { Free(); }
    CIsmRunTable(const CIsmRunTable&) = delete;
    CIsmRunTable& operator=(const CIsmRunTable&) = delete;

    void ClearRows();
    void Free();
    // At least n rows, all empty; false (and no array) when memory ran out.
    bool Resize(int32_t n);
    // A copy of the pairs before the first pair holding -1, and the ending pair; false when
    // there is no array or memory ran out (the mark is set then).
    bool SetRow(int32_t index, const sline* runs);
    const sline* Row(int32_t index) const;

    sline** rows = nullptr;
    bool allocationFailed = false;
    int32_t count = 0;
};

// The drawing callbacks.
int DrawingInitializer(void* context, int32_t rowOffset, int32_t columnOffset, int32_t rows,
                       int32_t columns);
sline* IsmStoreScanLine(void* context);
int IsmEndDrawing(void* context);
int IsmSetInk(int32_t colour, int32_t ignored);

// The draw-back pass into the entity's picture.
int IsmDraw(ZcDbObjectId entity, void* ignored = nullptr);
// The runs stored for the row set (ink 1) or cleared in rowBytes, clipped to width pixels.
// 0, or 4 when a pair ended by an end of -1.
int ApplyRowRuns(int32_t row, uint8_t* rowBytes, int32_t width);
void SetRunBits(int32_t start, int32_t end, uint8_t* rowBytes, int32_t width);

// Copy-in of the definition's picture into the engine's current picture.  A row store the
// engine refuses is reported (ReportRasterEditError) and ends the copy with 0.
int CopyFromIeImage(ZcDbObjectId def, int32_t ignored = 0);
// Every pixel of the definition's picture to paper.
int IsmClearImageDef(ZcDbObjectId def);

int IsmAllocScanLineBuffer(double width, double height);
int AllocScanLineBuffer(int32_t n);

// Frees the run table and the scan-line buffer (the state record's reset).
void FreeDrawBackState(DrawBackState& state);

#endif
