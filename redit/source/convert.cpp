/*
 * convert.cpp - REDIT_CONVERT and REDIT_CONTOUR: the selection into vectors.
 *
 *   reditConvert, reditContour, reditVectorizeSelection, reditContourSelection
 *
 * The dispatcher's prelude has closed the pick phase and put the selected pixels into
 * selPicture.  The vectoriser (the CAD conversion, or the MAP conversion for contours) reads
 * that picture and hands its records to the caller's output function, which runs as a plug-in
 * callback: while it runs the engine refuses every code a callback may not call.  A conversion
 * that succeeded with the erase flag set erases the selection (REDIT_UNDO brings it back);
 * every other outcome ends the selection, so that the picture is whole again and the selection
 * stays available as the previous one.
 */
#include "commands.h"

int32_t reditVectorizeSelection(aHandleConvert* h, int32_t options) {
    RasterEditState& s = reditState;
    /* the reach of the spatial desegmentation is only the caller's when promoting */
    int32_t alignTolerance =
        options && REDIT_CONVERT_PROMOTE_ALIGNMENTS(h) ? REDIT_CONVERT_PROMOTE_VALUE(h) : 0;
    /* the record's four options are the vectoriser's arrowheads, estimateSpacing, dashedLines
     * and alignTolerance, in that order */
    s.callbackDepth++;
    int32_t result = rastCadVectorize(
        s.selPicture, {.orthoTolerance = REDIT_CONVERT_ORTHO_TOLERANCE(h),
                       .orthoUseWidth = REDIT_CONVERT_ORTHO_USE_WIDTH(h),
                       .gridTolerance = REDIT_CONVERT_GRID_TOLERANCE(h),
                       .gridUseWidth = REDIT_CONVERT_GRID_USE_WIDTH(h),
                       .composedSegments = REDIT_CONVERT_COMPOSED_SEGMENTS(h),
                       .promoteAlignments = REDIT_CONVERT_PROMOTE_ALIGNMENTS(h),
                       .output = REDIT_CONVERT_FUNCTION(h),
                       .rectifyInfo = &REDIT_CONVERT_RECTIFY_INFO(h),
                       .arrowheads = options ? REDIT_CONVERT_RECOG_OPTION(h) : 0,
                       .estimateSpacing = options ? REDIT_CONVERT_DESEG_OPTION_A(h) : 0,
                       .dashedLines = options ? REDIT_CONVERT_DESEG_OPTION_B(h) : 0,
                       .alignTolerance = alignTolerance});
    s.callbackDepth--;
    return result;
}

/* The record's pen widths (the settings pointer: the front end reads eight doubles, and
 * refuses a null pointer with 24) and its target, the units character, go to the MAP
 * conversion. */
int32_t reditContourSelection(const aHandleContour* h) {
    RasterEditState& s = reditState;
    const double* pens = static_cast<const double*>(REDIT_CONTOUR_SETTINGS(h));
    s.callbackDepth++;
    int32_t result = rastMapVectorize(s.selPicture, REDIT_CONTOUR_LINE_WIDTH_MAX(h), pens,
                                      REDIT_CONTOUR_SMOOTHING(h), REDIT_CONTOUR_COMPOSE_SEGMENTS(h),
                                      REDIT_CONTOUR_LAYER_FILL(h), REDIT_CONTOUR_TEXT_STRING(h),
                                      REDIT_CONTOUR_TEXT_OPTION(h), REDIT_CONTOUR_TARGET(h),
                                      REDIT_CONTOUR_FUNCTION(h));
    s.callbackDepth--;
    return result;
}

/* After a conversion of the selection: erase it when the conversion succeeded and erase is
 * set, else end it.  The conversion's result, or the erase's or end's when it succeeded. */
static int32_t convertFinish(int32_t result, int32_t erase) {
    if (result == REDIT_OK && erase) return reditErase(nullptr);
    int32_t ended = endSelection();
    return result != REDIT_OK ? result : ended;
}

int32_t reditConvert(void* handle) {
    aHandleConvert* h = static_cast<aHandleConvert*>(handle);
    return convertFinish(reditVectorizeSelection(h, 1), REDIT_CONVERT_ERASE(h));
}

int32_t reditContour(void* handle) {
    const aHandleContour* h = static_cast<const aHandleContour*>(handle);
    return convertFinish(reditContourSelection(h), REDIT_CONTOUR_ERASE(h));
}
