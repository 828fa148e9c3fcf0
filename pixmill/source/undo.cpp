/*
 * undo.cpp - undo recording of a picture, and its rast entries.
 *
 *   UndoProtectTPicture, UndoEnableTPicture, UndoDisableTPicture, UndoAbandonTPicture,
 *   UndoResetTPicture, UndoToggleTPicture, UndoInquireTPicture, rastUndoProtectImage,
 *   rastUndoDisableImage, rastUndoEnableImage, rastUndoAbandonImage, rastUndoResetImage,
 *   rastUndoToggleImage, rastUndoInquireImage.
 *
 * Recording is copy-on-write per tile slot: before a slot changes for the first time since the
 * last commit, {slot address, old value} is appended to the list and the slot gets TILE_SAVED;
 * an old tile is never modified.  Undo and redo swap each recorded slot with its saved value;
 * the commit gives the saved tiles back to the pool and clears the marks.
 */
#include "tpinternal.h"

/* Creates the undo list (one entry per slot) and starts recording; a picture that has a list
 * keeps it and its recording state.  0 with RAST_ERR_SIZE from 2^28 tiles, or RAST_ERR_MEMORY. */
int UndoProtectTPicture(TPicture* picture) {
    if (picture->undoList) return 1;
    if (picture->tileCount >= TPICTURE_MAX_UNDO_TILES)
        return rastRaise(RAST_ERR_SIZE, "UndoProtectTPicture");
    size_t bytes = static_cast<size_t>(picture->tileCount) * sizeof(UndoEntry);
    void* list = heapAlloc(picture->tilePool.heap, bytes, 0);
    if (!list) return rastRaise(RAST_ERR_MEMORY, "UndoProtectTPicture");
    picture->undoList = static_cast<UndoEntry*>(list);
    picture->undoCount = 0;
    picture->undoOn = 1;
    return 1;
}

int UndoEnableTPicture(TPicture* picture) {
    if (!picture->undoList) return 0;
    picture->undoOn = 1;
    return 1;
}

int UndoDisableTPicture(TPicture* picture) {
    if (!picture->undoList) return 0;
    UndoResetTPicture(picture);
    picture->undoOn = 0;
    return 1;
}

void UndoAbandonTPicture(TPicture* picture) {
    if (!picture->undoList) return;
    UndoResetTPicture(picture);
    heapFree(picture->tilePool.heap, picture->undoList);
    picture->undoList = nullptr;
    picture->undoCount = 0;
    picture->undoOn = 0;
}

/* The commit: saved tiles go back to the pool, marks are cleared, the list is emptied. */
void UndoResetTPicture(TPicture* picture) {
    for (uint32_t i = 0; i < picture->undoCount; i++) {
        UndoEntry* e = &picture->undoList[i];
        if (!e->slot) continue;
        if (SlotIsTile(e->previous)) FreeTileBlock(picture, SlotTile(e->previous));
        *e->slot = SlotBase(*e->slot);
    }
    picture->undoCount = 0;
}

/* Swaps every recorded slot with its saved value; twice is the identity. */
void UndoToggleTPicture(TPicture* picture) {
    for (uint32_t i = 0; i < picture->undoCount; i++) {
        UndoEntry* e = &picture->undoList[i];
        if (!e->slot) continue;
        TileSlot current = *e->slot;
        *e->slot = e->previous | TILE_SAVED;
        e->previous = SlotBase(current);
    }
}

/* other's slot := previous XOR current for one recorded slot; 0 when a copy cannot be had. */
static int undoInquireSlot(TPicture* other, TileSlot* target, TileSlot prev, TileSlot cur) {
    if (prev == cur && !SlotIsTile(prev)) return 1; // uniform and unchanged: nothing to show
    if (!SlotIsTile(prev) && !SlotIsTile(cur)) {
        *target = TILE_BLACK; // white against black
        return 1;
    }
    TileSlot tileSide = SlotIsTile(cur) ? cur : prev;
    TileSlot otherSide = SlotIsTile(cur) ? prev : cur;
    TPictureTile* t = CopyTile(other, SlotTile(tileSide));
    if (!t) return 0;
    if (SlotIsBlack(otherSide))
        NotTile(t);
    else if (SlotIsTile(otherSide))
        XorTile(t, SlotTile(otherSide));
    *target = TileToSlot(t);
    return 1;
}

/* Writes into `other` the pixels that the recorded changes altered (previous XOR current),
 * slot by slot at the same slot index; other is a white picture with at least as many tiles.
 * 1 on success; 0 with RAST_ERR_MEMORY ("CopyTile") with the slots handled so far written, or
 * RAST_ERR_SIZE when other has fewer tiles. */
int UndoInquireTPicture(TPicture* picture, TPicture* other) {
    if (!picture->undoList || picture->undoCount == 0) return 1;
    if (other->tileCount < picture->tileCount)
        return rastRaise(RAST_ERR_SIZE, "UndoInquireTPicture");
    TileSlot* slots = TPictureSlots(picture);
    TileSlot* otherSlots = TPictureSlots(other);
    for (uint32_t i = 0; i < picture->undoCount; i++) {
        const UndoEntry* e = &picture->undoList[i];
        if (!e->slot) continue;
        size_t index = static_cast<size_t>(e->slot - slots);
        if (!undoInquireSlot(other, &otherSlots[index], SlotBase(e->previous), SlotBase(*e->slot)))
            return 0;
    }
    return 1;
}

int rastUndoProtectImage(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastUndoProtectImage");
    return UndoProtectTPicture(picture);
}

int rastUndoDisableImage(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastUndoDisableImage");
    UndoDisableTPicture(picture);
    return 1;
}

int rastUndoEnableImage(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastUndoEnableImage");
    UndoEnableTPicture(picture);
    return 1;
}

int rastUndoAbandonImage(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastUndoAbandonImage");
    UndoAbandonTPicture(picture);
    return 1;
}

int rastUndoResetImage(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastUndoResetImage");
    UndoResetTPicture(picture);
    return 1;
}

int rastUndoToggleImage(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastUndoToggleImage");
    UndoToggleTPicture(picture);
    return 1;
}

int rastUndoInquireImage(TPicture* picture, TPicture* other) {
    if (!picture || !other) return rastRaise(RAST_ERR_IMAGE, "rastUndoInquireImage");
    return UndoInquireTPicture(picture, other);
}
