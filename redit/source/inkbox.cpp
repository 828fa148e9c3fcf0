/*
 * inkbox.cpp - the picture operations of the edit cycle held to the tiles where a selection
 * or a mask has ink: reditInkBox, reditBoolInBox, reditAndInBox.
 *
 * A pick or a merge combines a whole page with a selection or a mask that covers a part of
 * it; every slot pair outside that part is left alone by the operation, so visiting only the
 * part gives the same pictures while the rest of the page's slots and tiles are not read.  The
 * operation runs on views: picture records whose row table starts at the box's first slot of
 * each tile row and whose size ends where the box ends (or where the picture ends, so that its
 * margin is treated as before).  A view shares the slots and works in its picture's tile pool;
 * the pool's state is handed back when the operation returns.  Pictures that record undo, or
 * whose tile grids differ, go through the whole-picture operation.
 */
#include <algorithm>
#include <vector>

#include "commands.h"

namespace {

/* A picture record over the box of `picture`, sharing its slots and (until handBack) its
 * tile pool; never recording. */
struct BoxView {
    TPicture record;
    std::vector<TileSlot*> rows;

    BoxView(TPicture* picture, const InkBox& box) : record(*picture) {
        for (uint32_t r = box.r0; r < box.r1; r++)
            rows.push_back(picture->rowTable[r] + box.c0);
        record.tileRows = box.r1 - box.r0;
        record.tileColumns = box.c1 - box.c0;
        record.tileCount = record.tileRows * record.tileColumns;
        record.rows =
            box.r1 == picture->tileRows ? picture->rows - box.r0 * 32 : record.tileRows * 32;
        record.columns = box.c1 == picture->tileColumns ? picture->columns - box.c0 * 32
                                                        : record.tileColumns * 32;
        record.undoOn = 0;
        record.undoList = nullptr;
        record.undoCount = 0;
        record.rowTable = rows.data();
    }

    /* The tiles taken and given back through the view are the picture's. */
    void handBack(TPicture* picture) const { picture->tilePool = record.tilePool; }
};

bool sameGrid(const TPicture* a, const TPicture* b) {
    return a->tileRows == b->tileRows && a->tileColumns == b->tileColumns;
}

/* Whether views of these pictures give what the whole-picture operation gives: neither
 * records, they are two pictures of one tile grid, and the box is not empty. */
bool viewable(const TPicture* dst, const TPicture* src, const InkBox& box) {
    return dst != src && sameGrid(dst, src) && !TPictureIsRecording(dst) &&
           !TPictureIsRecording(src) && box.r0 < box.r1;
}

} // namespace

/* A row is looked at from both ends up to its first and last inked slot only. */
InkBox reditInkBox(const TPicture* picture) {
    InkBox box = {UINT32_MAX, UINT32_MAX, 0, 0};
    const uint32_t n = picture->tileColumns;
    for (uint32_t r = 0; r < picture->tileRows; r++) {
        const TileSlot* row = picture->rowTable[r];
        uint32_t first = 0;
        while (first < n && SlotIsWhite(row[first]))
            first++;
        if (first == n) continue;
        uint32_t end = n;
        while (SlotIsWhite(row[end - 1]))
            end--;
        box.c0 = std::min(box.c0, first);
        box.c1 = std::max(box.c1, end);
        if (box.r0 == UINT32_MAX) box.r0 = r;
        box.r1 = r + 1;
    }
    if (box.r0 == UINT32_MAX) return InkBox{0, 0, 0, 0};
    return box;
}

int reditBoolInBox(int (*op)(TPicture*, TPicture*, int32_t), TPicture* dst, TPicture* src,
                   int32_t consume, const InkBox& box) {
    if (!viewable(dst, src, box)) return op(dst, src, consume);
    BoxView d(dst, box), s(src, box);
    int ok = op(&d.record, &s.record, consume);
    d.handBack(dst);
    s.handBack(src);
    return ok;
}

int reditAndInBox(TPicture* dst, TPicture* a, TPicture* b, const InkBox& box) {
    if (dst == a || dst == b || !viewable(dst, a, box) || !viewable(dst, b, box))
        return rastImageAndImage(dst, a, b);
    rastClearImage(dst);
    BoxView d(dst, box), va(a, box), vb(b, box);
    int ok = TPictureEqualsTPictureAndTPicture(&d.record, &va.record, &vb.record);
    d.handBack(dst);
    /* a failed copy cleared the view's slots as if they lay in one run: clearing the picture
     * again frees what is left, and what that clear freed is white and not met again */
    if (!ok) ClearTPicture(dst);
    return ok;
}
