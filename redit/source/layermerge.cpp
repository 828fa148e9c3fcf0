/*
 * layermerge.cpp - services that other subsystems call directly: MergeRasterLayer, which ORs
 * one engine layer's picture into another's, and WriteCalsImage, the cleaning library's image
 * dump writer.
 *
 * A merge only makes sense between layers that show the same image the same way, so layers
 * whose display canvases or resolutions differ are left alone.  The merge commits both
 * pictures' undo records first: the OR is not an edit the user could take back.
 */
#include <cstdio>

#include "rastio.h"
#include "reditstate.h"

/* The picture a layer holds now: the current layer's record is refreshed only when a call of
 * RasterEdit ends, so its picture is curPicture. */
static TPicture* mergeLayerPicture(int32_t number, const RasterLayer* layer) {
    const RasterEditState& s = reditState;
    return number == s.curLayerIndex && layer == s.curLayer ? s.curPicture : layer->picture;
}

int32_t MergeRasterLayer(int32_t d, int32_t s) {
    RasterLayer* to = getLayer(d);
    RasterLayer* from = getLayer(s);
    if (!to || !from) return REDIT_RES_NO_PICTURE;
    TPicture* dst = mergeLayerPicture(d, to);
    TPicture* src = mergeLayerPicture(s, from);
    if (!dst || !src) return REDIT_RES_NO_PICTURE;
    if (to->canvasCols != from->canvasCols || to->canvasRows != from->canvasRows ||
        to->colDpi != from->colDpi || to->rowDpi != from->rowDpi || dst == src)
        return REDIT_OK;
    rastUndoDisableImage(dst);
    rastUndoDisableImage(src);
    if (!rastOrImage(dst, src, 0)) return REDIT_RES_MEMORY;
    rastUndoEnableImage(dst);
    rastUndoEnableImage(src);
    return REDIT_OK;
}

int32_t WriteCalsImage(TPicture* picture, const char* name) {
    if (!picture || !name || !*name) return 0;
    /* the export's streams live in the work heap; a caller outside an engine call has none */
    if (!workHeapEnter()) return 0;
    int32_t result = reditWriteFile(
        name,
        [](FILE* file, void* context) {
            return rastExportImage(file, static_cast<TPicture*>(context), RIO_FMT_CALS, nullptr,
                                   nullptr, nullptr) != 0;
        },
        picture);
    workHeapLeave();
    return result == REDIT_OK ? 1 : 0;
}
