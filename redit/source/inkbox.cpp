/*
 * inkbox.cpp - the picture operations of the edit cycle held to the tiles where a selection
 * or a mask has ink: reditInkBox, reditBoolInBox, reditAndInBox, reditPackWhiteInBox,
 * reditTakeUnderMask, reditDeliverInBox, reditMergeInBox.
 *
 * A pick or a merge combines a whole page with a selection or a mask that covers a part of
 * it; every slot pair outside that part is left alone by the operation, so visiting only the
 * part gives the same pictures while the rest of the page's slots and tiles are not read.  The
 * operation runs on views: picture records whose row table starts at the box's first slot of
 * each tile row and whose size ends where the box ends (or where the picture ends, so that its
 * margin is treated as before).  A view shares the slots and works in its picture's tile pool;
 * the pool's state is handed back when the operation returns.  Pictures that record undo, or
 * whose tile grids differ, go through the whole-picture operation.
 *
 * A pick under a mask moves pixels out of the picture into a delta: pictures that share tiles
 * (the picture and its companions) hand the stored tiles under the mask's black slots over
 * instead of copying them into the delta and freeing them in the picture.  Into an empty
 * selection, the delta's tiles are read once for both copies the pick needs.  When the
 * selection goes back, the first delta's tiles that equal the selection's are handed back to
 * the picture's white slots instead of being copied there and freed in the delta.
 */
#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "commands.h"

namespace {

/* A picture record over the box of `picture`, sharing its slots and, for its lifetime, its
 * tile pool; never recording.  The picture's own pool record stands dry meanwhile, so that a
 * picture of the same heap borrowing free blocks (AllocTileBlock) does not take the ones the
 * view holds. */
struct BoxView {
    TPicture record;
    TPicture* picture;
    std::vector<TileSlot*> rows;

    BoxView(TPicture* picture, const InkBox& box) : record(*picture), picture(picture) {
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
        picture->tilePool.freeList = nullptr;
        picture->tilePool.used = picture->tilePool.perPage;
        picture->tilePool.spare = 0; /* the run's next pages are the view's to carve */
    }
    BoxView(const BoxView&) = delete;
    BoxView& operator=(const BoxView&) = delete;

    /* The tiles taken and given back through the view are the picture's. */
    ~BoxView() { picture->tilePool = record.tilePool; }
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
        const TileSlot* at = row;
        /* a white slot with its saved mark is white too */
        while ((at = SkipWhiteSlots(at, row + n)) != row + n && SlotIsWhite(*at))
            at++;
        if (at == row + n) continue;
        uint32_t first = static_cast<uint32_t>(at - row);
        const TileSlot* stop = row + n;
        while (SlotIsWhite((stop = SkipWhiteSlotsBack(row, stop))[-1]))
            stop--;
        uint32_t end = static_cast<uint32_t>(stop - row);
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
    return op(&d.record, &s.record, consume);
}

int reditAndInBox(TPicture* dst, TPicture* a, TPicture* b, const InkBox& box) {
    if (dst == a || dst == b || !viewable(dst, a, box) || !viewable(dst, b, box))
        return rastImageAndImage(dst, a, b);
    rastClearImage(dst);
    int ok;
    {
        BoxView d(dst, box), va(a, box), vb(b, box);
        ok = TPictureEqualsTPictureAndTPicture(&d.record, &va.record, &vb.record);
    }
    /* a failed copy cleared the view's slots as if they lay in one run: clearing the picture
     * again frees what is left, and what that clear freed is white and not met again */
    if (!ok) ClearTPicture(dst);
    return ok;
}

void reditPackWhiteInBox(TPicture* picture, const InkBox& box) {
    for (uint32_t r = box.r0; r < box.r1; r++) {
        TileSlot* row = picture->rowTable[r];
        for (uint32_t c = box.c0; c < box.c1; c++) {
            TileSlot s = row[c];
            if (!SlotIsTile(s) || !TileIsAllWhite(SlotTile(s))) continue;
            FreeTileBlock(picture, SlotTile(s));
            row[c] = TILE_WHITE | (s & TILE_SAVED);
        }
    }
}

namespace {

/* Every slot pair of the box where `which` holds for the mask's slot: to's slot gets from's. */
template <typename Which>
void handOverInBox(TPicture* to, TPicture* from, TPicture* mask, const InkBox& box, Which which) {
    for (uint32_t r = box.r0; r < box.r1; r++) {
        TileSlot* m = mask->rowTable[r];
        TileSlot* t = to->rowTable[r];
        TileSlot* f = from->rowTable[r];
        for (uint32_t c = box.c0; c < box.c1; c++)
            if (which(SlotBase(m[c]))) HandOverTileSlot(to, &t[c], from, &f[c]);
    }
}

bool sameSize(const TPicture* a, const TPicture* b) {
    return a->rows == b->rows && a->columns == b->columns;
}

} // namespace

/* Under the mask's black slots the source's slots themselves go to `taken`; the cut tiles at
 * the mask's edges are done as the AND and the consuming AND NOT would: the mask keeps what it
 * covers of the source (in place, nothing to allocate), that leaves the source, and the mask's
 * slots go to `taken`.  The same pixels and slot classes as those two operations. */
int reditTakeUnderMask(TPicture* taken, TPicture* src, TPicture* mask, const InkBox& box) {
    if (taken == src || taken == mask || src == mask || !TPicturesShareTiles(taken, src) ||
        !TPicturesShareTiles(taken, mask) || !sameSize(taken, src) || !sameSize(taken, mask) ||
        TPictureIsRecording(taken) || TPictureIsRecording(src) || TPictureIsRecording(mask))
        return -1;
    assert(reditInkBox(taken).r1 == 0); // white codes only: no stored tile is overwritten
    handOverInBox(taken, src, mask, box, [](TileSlot m) { return m == TILE_BLACK; });
    for (uint32_t r = box.r0; r < box.r1; r++)
        for (uint32_t c = box.c0; c < box.c1; c++)
            if (SlotBase(mask->rowTable[r][c]) == TILE_BLACK) mask->rowTable[r][c] = TILE_WHITE;
    /* only stored mask slots are left: AND with the source allocates nothing */
    reditBoolInBox(rastAndImage, mask, src, 0, box);
    if (!reditBoolInBox(rastAndNotImage, src, mask, 0, box)) {
        reditOrConsuming(src, taken);
        reditOrConsuming(src, mask);
        rastClearImage(mask);
        return 0;
    }
    handOverInBox(taken, mask, mask, box, [](TileSlot m) { return m != TILE_WHITE; });
    return 1;
}

namespace {

/* Whether three pictures can be walked slot by slot in the box with plain tile moves: one tile
 * grid and one size (so that no source's margin is masked), none recording, the box not
 * empty. */
bool plainTrio(const TPicture* a, const TPicture* b, const TPicture* c, const InkBox& box) {
    for (const TPicture* p : {b, c})
        if (!sameGrid(a, p) || !sameSize(a, p) || TPictureIsRecording(p)) return false;
    return a != b && a != c && b != c && !TPictureIsRecording(a) && box.r0 < box.r1;
}

/* Every slot of the box white (a saved mark or not). */
bool whiteInBox(const TPicture* picture, const InkBox& box) {
    for (uint32_t r = box.r0; r < box.r1; r++) {
        const TileSlot* row = picture->rowTable[r];
        for (const TileSlot* at = row + box.c0; at < row + box.c1; at++) {
            at = SkipWhiteSlots(at, row + box.c1);
            if (at < row + box.c1 && !SlotIsWhite(*at)) return false;
        }
    }
    return true;
}

typedef uint32_t WordVector __attribute__((vector_size(16)));

bool sameTileWords(const TPictureTile* x, const TPictureTile* y) {
    WordVector diff = {0, 0, 0, 0};
    for (int i = 0; i < 8; i++) {
        WordVector a, b;
        std::memcpy(&a, x->words + 4 * i, sizeof a);
        std::memcpy(&b, y->words + 4 * i, sizeof b);
        diff |= a ^ b;
    }
    return (diff[0] | diff[1] | diff[2] | diff[3]) == 0;
}

constexpr uint32_t kAhead = 8;

/* The tiles of the slots a few places ahead: a picture's tiles lie in pool order, not in slot
 * order, so the walk meets them at random. */
inline void prefetchSlot(const TileSlot* slot, const TileSlot* end) {
    if (slot >= end) return;
    // a code is no address, but a prefetch never faults; a tile is two cache lines
    const char* t = reinterpret_cast<const char*>(SlotBase(*slot));
    __builtin_prefetch(t);
    __builtin_prefetch(t + 64);
}

} // namespace

/* A pick's delivery where the destination is white over the whole box, in one walk: B (white)
 * and the destination each get A's black slots and a copy of A's stored tiles that hold ink;
 * an all-white tile of A leaves both white.  The same pixels, slot classes and marks as the OR
 * into B, the AND NOT of the destination, B's white packing and the OR into the destination. */
int reditDeliverInBox(TPicture* b, TPicture* a, TPicture* dst, const InkBox& box) {
    if (!plainTrio(a, b, dst, box) || !whiteInBox(dst, box)) return -1;
    assert(reditInkBox(b).r1 == 0); // white codes only
    for (uint32_t r = box.r0; r < box.r1; r++) {
        TileSlot* as = a->rowTable[r];
        TileSlot* bs = b->rowTable[r];
        TileSlot* ds = dst->rowTable[r];
        for (uint32_t c = box.c0; c < box.c1; c++) {
            prefetchSlot(as + c + kAhead, as + box.c1);
            TileSlot s = SlotBase(as[c]);
            if (s == TILE_WHITE) continue;
            if (s == TILE_BLACK) {
                bs[c] = TILE_BLACK | (bs[c] & TILE_SAVED);
                ds[c] = TILE_BLACK | (ds[c] & TILE_SAVED);
                continue;
            }
            const TPictureTile* t = SlotTile(s);
            if (TileIsAllWhite(t)) continue;
            TPictureTile* tb = CopyTile(b, t);
            if (!tb) return 0;
            bs[c] = TileToSlot(tb) | (bs[c] & TILE_SAVED);
            TPictureTile* td = CopyTile(dst, t);
            if (!td) return 0;
            ds[c] = TileToSlot(td) | (ds[c] & TILE_SAVED);
        }
    }
    return 1;
}

/* dst OR src over the box, the OR's slot rules for a destination that does not record; where
 * a white slot of dst would get a copy of a stored tile of src, spare's stored tile of the same
 * words is handed over instead and spare's slot turns white. */
int reditMergeInBox(TPicture* dst, TPicture* src, TPicture* spare, const InkBox& box) {
    if (!plainTrio(dst, src, spare, box) || !TPicturesShareTiles(dst, spare)) return -1;
    for (uint32_t r = box.r0; r < box.r1; r++) {
        TileSlot* ds = dst->rowTable[r];
        TileSlot* ss = src->rowTable[r];
        TileSlot* ps = spare->rowTable[r];
        for (uint32_t c = box.c0; c < box.c1; c++) {
            prefetchSlot(ss + c + kAhead, ss + box.c1);
            prefetchSlot(ps + c + kAhead, ps + box.c1);
            TileSlot s = SlotBase(ss[c]), d = SlotBase(ds[c]);
            if (s == TILE_WHITE || d == TILE_BLACK) continue;
            TileSlot mark = ds[c] & TILE_SAVED;
            if (s == TILE_BLACK) {
                if (d != TILE_WHITE) FreeTileBlock(dst, SlotTile(d));
                ds[c] = TILE_BLACK | mark;
            } else if (d != TILE_WHITE) {
                OrTile(SlotTile(d), SlotTile(s));
            } else if (SlotIsTile(ps[c]) && sameTileWords(SlotTile(ps[c]), SlotTile(s))) {
                HandOverTileSlot(dst, &ds[c], spare, &ps[c]);
            } else {
                TPictureTile* t = CopyTile(dst, SlotTile(s));
                if (!t) return 0;
                ds[c] = TileToSlot(t) | mark;
            }
        }
    }
    return 1;
}
