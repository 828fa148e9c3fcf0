/*
 * drawback.cpp - copy-in, the run table, the drawing callbacks and the draw-back pass.
 *
 * The engine renders a pass row by row into the scan-line buffer; each row's runs are copied
 * into the run table and the whole table is pasted into the host picture once at the end of
 * the pass, through a filter over the picture's own rows.  Runs are set or cleared a byte at
 * a time where they cover whole bytes.
 */
#include "drawback.h"
#include "bridgework.h"
#include "frame/report.h"
#include "heap/privheap.h"
#include "interact/cadservices.h"
#include "zced.h"
#include "zcimage.h"
#include "ztil.h"
#include "reditclient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The one record that the callbacks, the run table and the paste share. Ink, pending flag, table
// and buffer exist once, so two drawing passes cannot be collected side by side.
DrawBackState& state() {
    return bridgeWork().drawBack;
}

// The definition's millimetres per pixel as they were before its picture was opened; a load
// may change them.
void restoreResolution(ZcDbRasterImageDef* d, const ZcGeVector2d& resolution) {
    ZcGeVector2d now = d->resolutionMMPerPixel();
    // The setter is called only on a real difference; the definition must still be open for write
    // here.
    if (now.x != resolution.x || now.y != resolution.y) d->setResolutionMMPerPixel(resolution);
}

// The host picture's rows on their way back into the same picture, each with the runs of its
// row applied.  Rows are numbered from the top in the order the host reads them.
class CDrawAtil final : public Ztil::ImageFilter {
  public:
    explicit CDrawAtil(Ztil::RowProviderInterface* rows) {
        connectInput(rows);
        const Ztil::Size& size = rows->size();
        width = size.width;
        height = size.height;
        // Counts down as the paste pulls rows, so height - rowsLeft is the current row: with
        // height 100 the first call works on row 0 and the last on row 99.
        rowsLeft = height;
        initialize(size);
        wordsPerRow = bytesPerRow() / 4;
    }
    void getNextRow(Ztil::DataBuffer& row) override {
        // The old pixels come first and the runs go over them in the same buffer, so pixels
        // outside the runs keep their value.
        input()->getNextRow(row);
        if (rowsLeft > 0) {
            ApplyRowRuns(height - rowsLeft, row.data(), width);
            rowsLeft--;
        }
    }
    int numRowsRemaining() const override { return rowsLeft; }
    Ztil::RgbColor convertColor(const Ztil::RgbColor& colour) const override {
        return Ztil::ImageFilter::convertColor(colour);
    }

  private:
    int32_t width = 0, height = 0, rowsLeft = 0, wordsPerRow = 0;
};

// Counts the pairs before the first one with -1 in either place: 3, 7, 10, 12, -1, -1 gives 2.
// There is no other bound, so the list must carry its ending pair.
int32_t pairsBeforeEnd(const sline* runs) {
    int32_t n = 0;
    while (runs[2 * n] != -1 && runs[2 * n + 1] != -1)
        n++;
    return n;
}

} // namespace

/* ---- run table ---- */

void CIsmRunTable::ClearRows() {
    // Keeps the array and its count, so that the next pass can reuse them without a new
    // allocation.
    if (!rows) return;
    for (int32_t i = 0; i < count; i++) {
        memFree(rows[i]);
        rows[i] = nullptr;
    }
}

void CIsmRunTable::Free() {
    ClearRows();
    memFree(rows);
    rows = nullptr;
    count = 0;
}

bool CIsmRunTable::Resize(int32_t n) {
    // The table grows but does not shrink: asked for 2000 rows, a table of 3000 is emptied and
    // keeps its 3000. So count can exceed the picture's height.
    if (count < n)
        Free();
    else
        ClearRows();
    if (rows) return true;
    if (n < 0) n = 0;
    rows = static_cast<sline**>(memCalloc(sizeof(sline*) * (size_t)n));
    if (!rows) {
        count = 0;
        return false;
    }
    count = n;
    return true;
}

bool CIsmRunTable::SetRow(int32_t index, const sline* runs) {
    if (!rows) return false;
    int32_t pairs = pairsBeforeEnd(runs);
    // An empty list takes no memory, and it leaves a list stored earlier for this row in place.
    if (pairs == 0) return true;
    // A row outside the table is dropped and still counts as stored, so it does not mark the pass
    // as failed.
    if (index < 0 || index >= count) return true;
    // Two numbers a pair plus the ending pair: 2 pairs make 6 entries. The ending pair is copied
    // as it came, which lets ApplyRowRuns tell a start of -1 from an end of -1.
    size_t entries = 2 * (size_t)pairs + 2;
    auto* copy = static_cast<sline*>(memAlloc(entries * sizeof(sline)));
    if (!copy) {
        // The mark stays until the next DrawingInitializer; IsmDraw then drops the whole pass and
        // does not paste a picture with rows left out.
        allocationFailed = true;
        return false;
    }
    std::memcpy(copy, runs, entries * sizeof(sline));
    // The old list is freed only after the copy succeeded, so a failed allocation leaves the row
    // as it was.
    memFree(rows[index]);
    rows[index] = copy;
    return true;
}

const sline* CIsmRunTable::Row(int32_t index) const {
    return rows && index >= 0 && index < count ? rows[index] : nullptr;
}

/* ---- pixels of a row ---- */

void SetRunBits(int32_t start, int32_t end, uint8_t* rowBytes, int32_t width) {
    // Runs reach us from the engine unchecked: anything outside the row is dropped.
    start = std::max(start, 0);
    end = std::min(end, width);
    if (start >= end) return;
    // Ink is read while the rows are pasted and is not stored with the runs, so the last colour
    // set before the paste applies to the whole table.
    bool ink = state().ink == 1;
    // The end is exclusive, so the last pixel is end - 1. Pixels 5 to 17 (start 5, end 18) give
    // first 0 and last 2, head 0x07, tail 0xC0, and byte 1 is filled whole.
    int32_t first = start >> 3, last = (end - 1) >> 3;
    uint8_t head = (uint8_t)(0xFF >> (start & 7));
    uint8_t tail = (uint8_t)(0xFF << (7 - ((end - 1) & 7)));
    // A run inside one byte needs both masks at once: start 2, end 5 gives 0x3F & 0xF8 = 0x38,
    // which is pixels 2, 3 and 4.
    if (first == last) head &= tail;
    auto apply = [&](int32_t i, uint8_t mask) {
        rowBytes[i] = ink ? (uint8_t)(rowBytes[i] | mask) : (uint8_t)(rowBytes[i] & ~mask);
    };
    apply(first, head);
    if (first == last) return;
    // Whole bytes lie between the ends only when last is at least first + 2; neighbouring end
    // bytes have nothing to fill.
    if (last > first + 1) std::memset(rowBytes + first + 1, ink ? 0xFF : 0x00, last - first - 1);
    apply(last, tail);
}

int ApplyRowRuns(int32_t row, uint8_t* rowBytes, int32_t width) {
    const CIsmRunTable* table = state().runTable;
    const sline* runs = table ? table->Row(row) : nullptr;
    if (!runs) return 0;
    // The loop relies on the ending pair that SetRow copies. Pairs before it are already applied
    // when 4 is returned.
    for (;; runs += 2) {
        if (runs[0] == -1) return 0;
        if (runs[1] == -1) return 4;
        SetRunBits(runs[0], runs[1], rowBytes, width);
    }
}

/* ---- drawing callbacks ---- */

int DrawingInitializer(void* context, int32_t rowOffset, int32_t, int32_t, int32_t) {
    if (!context) {
        zcutPrintf(L" DrawingInitializer() Context is NULL\n");
        return 0;
    }
    // The pass may start below the top: with an offset of 40, IsmStoreScanLine files its first
    // list under row 40, the next under 41.
    static_cast<IsmRowContext*>(context)->row = rowOffset;
    ZcDbRasterImage* entity = nullptr;
    if (zcdbOpenObject(entity, GetIsmState()->GetDrawTarget(), ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L" Can't open image\n");
        return 0;
    }
    ZcDbObjectId defId = entity->imageDefId();
    entity->close();
    DrawBackState& s = state();
    if (!s.runTable) {
        // The table is built in a block from memAlloc, so it must be ended by a destructor call
        // and memFree, as FreeDrawBackState does, and not by delete.
        void* block = memAlloc(sizeof(CIsmRunTable));
        if (!block) {
            zcutPrintf(L" Out of memory\n");
            return 0;
        }
        s.runTable = new (block) CIsmRunTable();
    }
    ZcDbRasterImageDef* def = nullptr;
    if (zcdbOpenObject(def, defId, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    double height = def->size().y;
    def->close();
    // A failed pass was reported when it ended; this one may draw back again.
    s.runTable->allocationFailed = false;
    if (!s.runTable->Resize((int32_t)height)) {
        zcutPrintf(L" Out of memory\n");
        return 0;
    }
    // Raised last, once the table is ready to take rows; IsmDraw does nothing without it.
    s.drawPending = 1;
    return 1;
}

sline* IsmStoreScanLine(void* context) {
    auto* c = static_cast<IsmRowContext*>(context);
    // The engine reuses one buffer for each row, which is why SetRow takes a copy.
    if (state().runTable) state().runTable->SetRow(c->row, c->buffer);
    // Advances even when the store failed, so that later rows keep their place.
    c->row++;
    return c->buffer;
}

int IsmEndDrawing(void* context) {
    static_cast<IsmRowContext*>(context)->row = 0;
    const CIsmState* s = GetIsmState();
    ZcDbObjectId pick = s->GetPickEntity();
    // The pick image is raised before the paste. The paste itself goes to the draw target, and its
    // result does not change the answer.
    if (!pick.isNull()) MoveToTopOfDrawOrder(&pick);
    IsmDraw(s->GetDrawTarget());
    return 1;
}

int IsmSetInk(int32_t colour, int32_t) {
    int pickMode = GetIsmState()->GetMode() == 2;
    // SetRasterEditFunctions gives the engine 0 as foreground, 1 as highlight and 2 as background.
    // Normally 0 and 1 set bits and 2 clears them; in mode 2 the foreground clears too, so just
    // the highlight shows as ink.
    state().ink = colour == 2 || (pickMode && colour == 0) ? 0 : 1;
    return pickMode ? 0 : GetIsmState()->GetMode();
}

/* ---- draw-back and copy-in ---- */

int IsmDraw(ZcDbObjectId entityId, void*) {
    DrawBackState& s = state();
    if (!s.drawPending) return 0;
    // Lowered before anything can fail, so one pass is pasted at most once and a second call
    // returns 0.
    s.drawPending = 0;
    if (!s.runTable) return 0;
    if (s.runTable->allocationFailed) {
        zcutPrintf(L"\n  Error: Out of memory\n");
        s.runTable->ClearRows();
        return 0;
    }
    ZcDbRasterImage* entity = nullptr;
    if (zcdbOpenObject(entity, entityId, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L" Can't open image\n");
        return 0;
    }
    ZcDbObjectId defId = entity->imageDefId();
    entity->close();
    ZcDbRasterImageDef* def = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(def, defId, ZcDb::kForWrite);
    if (es != Zcad::eOk) {
        zcutPrintf(L"%s", zcadErrorStatusText(es));
        zcutPrintf(L" Can't open image def for write\n");
        return 0;
    }
    // Must be read before openImage, since loading the picture may change it.
    ZcGeVector2d resolution = def->resolutionMMPerPixel();
    Ztil::Image* picture = nullptr;
    es = def->openImage(picture);
    if (es != Zcad::eOk || !picture) {
        zcutPrintf(L"%s", zcadErrorStatusText(es));
        def->close();
        zcutPrintf(L" Can't open image (IeImg)\n");
        return 0;
    }
    int result = 0;
    if (!picture->isValid()) {
        zcutPrintf(L"\n pImage not valid\n");
    } else {
        Ztil::RowProviderInterface* rows = picture->read(picture->size(), Ztil::Offset(0, 0));
        if (!rows) {
            zcutPrintf(L"\n IsmDraw - Failed to create pipe\n");
        } else if (!rows->isValid()) {
            zcutPrintf(L"\n IsmDraw - Pipe is not valid\n");
            // No filter has taken the provider yet, so it is deleted here.
            delete rows;
        } else {
            // From here the rows are left to the filter and the filter to paste; only a filter
            // that is not pasted is deleted here.
            auto* filter = new CDrawAtil(rows);
            try {
                if (filter->isValid())
                    picture->paste(filter, Ztil::Offset(0, 0));
                else
                    delete filter;
                result = 1;
            } catch (const Ztil::ZTILException& e) {
                zcutPrintf(L"\n\n %hs\n", e.what());
            }
        }
    }
    // Reached after a failed read or an exception too: the picture is closed first, then the
    // resolution is put back while the definition is still open for write.
    def->closeImage();
    restoreResolution(def, resolution);
    if (result) def->updateEntities();
    def->close();
    s.runTable->ClearRows();
    return result;
}

int CopyFromIeImage(ZcDbObjectId defId, int32_t) {
    ZcDbRasterImageDef* def = nullptr;
    // Opened for write although the pixels are only read, because restoreResolution may have to
    // set the resolution.
    Zcad::ErrorStatus es = zcdbOpenObject(def, defId, ZcDb::kForWrite);
    if (es != Zcad::eOk) {
        zcutPrintf(L" Can't open image def for write: %s \n", zcadErrorStatusText(es));
        return 0;
    }
    ZcGeVector2d resolution = def->resolutionMMPerPixel();
    Ztil::Image* picture = nullptr;
    es = def->openImage(picture);
    if (es != Zcad::eOk || !picture) {
        def->close();
        zcutPrintf(L" Can't open image (IeImg): %s \n", zcadErrorStatusText(es));
        return 0;
    }
    int result = 0;
    Ztil::RowProviderInterface* rows = nullptr;
    if (!picture->isValid()) {
        zcutPrintf(L"\n pImage not valid\n");
    } else if (!(rows = picture->read(picture->size(), Ztil::Offset(0, 0)))) {
        zcutPrintf(L"\n Failed to create pipe\n");
    } else if (!rows->isValid()) {
        zcutPrintf(L"\n Pipe is not valid\n");
    } else if (rows->dataModel().bitsPerPixel() != Ztil::DataModel::k1) {
        // The engine holds bitonal pictures only; colour rows would be read as bits.
        zcutPrintf(L"\n Image is not bitonal\n");
    } else {
        // One buffer serves all rows; PutRasterRow passes its address to the engine as 32-bit
        // words.
        Ztil::DataBuffer row((size_t)rows->bytesPerRow());
        int32_t height = rows->size().height;
        result = 1;
        try {
            for (int32_t i = 0; i < height; i++) {
                rows->getNextRow(row);
                // The first refused row ends the copy. Rows handed over before it are not taken
                // back.
                if (int code = PutRasterRow(i, row.data())) {
                    ReportRasterEditError(code);
                    result = 0;
                    break;
                }
            }
        } catch (const Ztil::ZTILException& e) {
            zcutPrintf(L"\n\n %hs\n", e.what());
            result = 0;
        }
    }
    // The provider reads from the picture, so it goes before closeImage; it is null when read
    // failed, which delete accepts.
    delete rows;
    def->closeImage();
    restoreResolution(def, resolution);
    def->close();
    return result;
}

int IsmClearImageDef(ZcDbObjectId defId) {
    ZcDbRasterImageDef* def = nullptr;
    if (zcdbOpenObject(def, defId, ZcDb::kForWrite) != Zcad::eOk) {
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    ZcGeVector2d resolution = def->resolutionMMPerPixel();
    Ztil::Image* picture = nullptr;
    if (def->openImage(picture) != Zcad::eOk || !picture) {
        def->close();
        zcutPrintf(L" Can't open image (IeImg)\n");
        return 0;
    }
    // Draw-back changes only pixels covered by runs, so old ink goes away by clearing first and
    // then redrawing, as UndoRasterEdit does.
    picture->clear();
    def->closeImage();
    restoreResolution(def, resolution);
    def->updateEntities();
    def->close();
    return 1;
}

/* ---- scan-line buffer and callbacks ---- */

int AllocScanLineBuffer(int32_t n) {
    DrawBackState& s = state();
    // Two entries beyond n hold the ending pair. The old pointer is overwritten, so a caller that
    // has a buffer must free it first.
    s.scanLineBuffer = static_cast<sline*>(memAlloc(((size_t)n + 2) * sizeof(sline)));
    if (!s.scanLineBuffer) {
        ReportRasterEditError(1);
        s.scanLineCapacity = 0;
        return 0;
    }
    s.scanLineCapacity = n;
    return 1;
}

int IsmAllocScanLineBuffer(double width, double height) {
    // The engine writes at most one pair a column plus the ending pair; activation keeps the
    // sides far below this.
    constexpr double kMostEntries = 1 << 28;
    double larger = std::max(width, height);
    // Written as a negated comparison so that a NaN in larger is refused as well, before the cast
    // to an integer.
    if (!(larger < kMostEntries)) {
        ReportRasterEditError(1);
        return 0;
    }
    // At least 8192 entries: 5000 x 3000 gives 8192, 12000 x 9000 gives 12000. The floor spares a
    // new allocation when moving between smaller pictures.
    int32_t n = std::max((int32_t)std::max(larger, 0.0), (int32_t)8192);
    DrawBackState& s = state();
    if (s.scanLineCapacity < n) {
        FreeScanLineBuffer();
        if (!AllocScanLineBuffer(n)) return 0;
    }
    s.rowContext.row = 0;
    s.rowContext.buffer = s.scanLineBuffer;
    // Needed after a new allocation, because the engine holds the buffer's address from the last
    // installation.
    IsmSetDrawCallbacks();
    return 1;
}

void FreeScanLineBuffer() {
    DrawBackState& s = state();
    memFree(s.scanLineBuffer);
    s.scanLineBuffer = nullptr;
    // A capacity of 0 makes the next IsmAllocScanLineBuffer allocate again.
    s.scanLineCapacity = 0;
}

int IsmSetDrawCallbacks() {
    DrawBackState& s = state();
    return SetRasterEditFunctions(0, s.scanLineBuffer, &s.rowContext, IsmSetInk, DrawingInitializer,
                                  IsmStoreScanLine, IsmEndDrawing);
}

int IsmClearDrawCallbacks() {
    return ClearRasterEditFunctions();
}

int IsmCancelEdit() {
    // The callbacks come off first, so nothing the engine might draw while cancelling reaches the
    // run table. The answer is that of putting them back, not of the cancel.
    IsmClearDrawCallbacks();
    reditCall<REDIT_CANCEL>();
    return IsmSetDrawCallbacks();
}

void FreeDrawBackState(DrawBackState& s) {
    if (s.runTable) {
        // The destructor frees the row lists and the array; memFree then returns the block that
        // held the table itself.
        s.runTable->~CIsmRunTable();
        memFree(s.runTable);
        s.runTable = nullptr;
    }
    memFree(s.scanLineBuffer);
    s.scanLineBuffer = nullptr;
    s.scanLineCapacity = 0;
}
