/*
 * convert.cpp - REDIT_CONVERT: the selection into vectors.
 *
 *   reditConvert
 *
 * The dispatcher's prelude has closed the pick phase and put the selected pixels into
 * selPicture.  The vectoriser reads that picture and hands its records to the caller's output
 * function, which runs as a plug-in callback: while it runs the engine refuses every code a
 * callback may not call.  A conversion that succeeded with the erase flag set erases the
 * selection (REDIT_UNDO brings it back); every other outcome ends the selection, so that the
 * picture is whole again and the selection stays available as the previous one.
 */
#include "commands.h"

int32_t reditConvert(void* handle) {
    aHandleConvert* h = static_cast<aHandleConvert*>(handle);
    RasterEditState& s = reditState;
    /* the reach of the spatial desegmentation is only the caller's when promoting */
    int32_t alignTolerance =
        REDIT_CONVERT_PROMOTE_ALIGNMENTS(h) ? REDIT_CONVERT_PROMOTE_VALUE(h) : 0;
    /* the record's four options are the vectoriser's arrowheads, estimateSpacing, dashedLines
     * and alignTolerance, in that order */
    s.callbackDepth++;
    int32_t result = rastCadVectorize(
        s.selPicture, REDIT_CONVERT_ORTHO_TOLERANCE(h), REDIT_CONVERT_ORTHO_USE_WIDTH(h),
        REDIT_CONVERT_GRID_TOLERANCE(h), REDIT_CONVERT_GRID_USE_WIDTH(h),
        REDIT_CONVERT_COMPOSED_SEGMENTS(h), REDIT_CONVERT_PROMOTE_ALIGNMENTS(h),
        REDIT_CONVERT_FUNCTION(h), &REDIT_CONVERT_RECTIFY_INFO(h), REDIT_CONVERT_RECOG_OPTION(h),
        REDIT_CONVERT_DESEG_OPTION_A(h), REDIT_CONVERT_DESEG_OPTION_B(h), alignTolerance);
    s.callbackDepth--;
    if (result == REDIT_OK && REDIT_CONVERT_ERASE(h)) return reditErase(nullptr);
    int32_t ended = endSelection();
    return result != REDIT_OK ? result : ended;
}
