/*
 * objectr2v.cpp - one object of a page handed to the vectoriser.
 *
 *   scVectorizeObject, scSetObjectVectorizer.
 *
 * The object's runs are framed through the vectoriser's frame builder (which lifts them with
 * the installed object mover and writes them back) and given to the CAD conversion as a set of
 * one object with a ready frame.  The conversion is reached through one pointer: the
 * vectoriser front end's object entry when the build has it, else one that converts nothing;
 * tests install their own to play segments to the skew estimate.
 */
#include <cstring>
#include <utility>

#include "deskew.h"
#include "georecords.h"
#include "tidystate.h"
#include "vrerror.h"
#include "vrpool.h"

#if ZELRAST_WITH_VECFORGE
#include "rastmap.h"
#endif

namespace {

constexpr int32_t resultNothing = 20; /* nothing converted */
constexpr int32_t resultMemory = 27;

#if ZELRAST_WITH_VECFORGE
int32_t objectConvert(VrGrabSet* objects, double orthoTolerance, int32_t orthoUseWidth,
                      double gridTolerance, int32_t gridUseWidth, int32_t composedSegments,
                      int32_t promoteAlignments, ScVectorFunc output, void* rectifyInfo,
                      int32_t arrowheads, int32_t estimateSpacing, int32_t dashedLines,
                      int32_t alignTolerance, int32_t dpi) {
    return rastCadVectorizeObjects(objects, dpi,
                                   {.orthoTolerance = orthoTolerance,
                                    .orthoUseWidth = orthoUseWidth,
                                    .gridTolerance = gridTolerance,
                                    .gridUseWidth = gridUseWidth,
                                    .composedSegments = composedSegments,
                                    .promoteAlignments = promoteAlignments,
                                    .output = output,
                                    .rectifyInfo = static_cast<GeoPolyline*>(rectifyInfo),
                                    .arrowheads = arrowheads,
                                    .estimateSpacing = estimateSpacing,
                                    .dashedLines = dashedLines,
                                    .alignTolerance = alignTolerance});
}
#else
/* Without the front end in the build nothing can be converted. */
int32_t objectConvert(VrGrabSet*, double, int32_t, double, int32_t, int32_t, int32_t, ScVectorFunc,
                      void*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return resultNothing;
}
#endif

/* The frame, or null when the frame builder reported (its report unwinds to here). */
VrFrame* objectFrame(TPicture* picture, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax,
                     const ScObject* o, int32_t seed) {
    VrFrame* frame = nullptr;
    vrRunGuarded([&]() -> int32_t {
        frame = scFrameCreator(picture, xmin, ymin, xmax, ymax, uint32_t(o->mass), seed);
        return 0;
    });
    return frame;
}

} // namespace

ScObjectVectorizer scSetObjectVectorizer(ScObjectVectorizer vectorizer) {
    ScObjectVectorizer before = tidyState.vectorizer;
    tidyState.vectorizer = vectorizer;
    return before;
}

int32_t scVectorizeObject(TPicture* picture, ScObject* object, int32_t option,
                          ScVectorFunc callback) {
    if (!picture || !object) return resultNothing;
    int32_t xmin = object->xmin, ymin = object->ymin, xmax = object->xmax, ymax = object->ymax;
    if (object->turned) {
        std::swap(xmin, ymin);
        std::swap(xmax, ymax);
    }
    int32_t dpi = scPageDpi(picture);
    VrGrabSet* set = static_cast<VrGrabSet*>(ZEL_callocOGMM(1, sizeof(VrGrabSet)));
    if (!set) {
        scReportError("objectr2v", __LINE__, "VrObjectGrabber - Insufficient memory");
        return resultMemory;
    }
    set->xmin = xmin, set->xmax = xmax, set->ymin = ymin, set->ymax = ymax;
    set->count = 1;
    set->resolution = double(static_cast<int16_t>(dpi));
    /* The top run's start is a column of the top row; a turned object keeps it unturned. */
    set->readyFrame = objectFrame(picture, xmin, ymin, xmax, ymax, object, object->topRunStart);
    int32_t result = 0;
    if (set->readyFrame) {
        GeoPolyline work;
        std::memset(&work, 0, sizeof work);
        ScObjectVectorizer convert = tidyState.vectorizer ? tidyState.vectorizer : objectConvert;
        result = convert(set, 10.0, 0, 10.0, 0, 1, 0, callback, &work, 0, 0, 0, option, dpi);
    }
    ZEL_freeOGMM(set);
    return result;
}
