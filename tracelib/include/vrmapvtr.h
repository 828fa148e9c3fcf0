/*
 * vrmapvtr.h - the map vectoriser: an analysed trace to an object record of straight vectors
 * and free curves, for contour maps.
 *
 * It walks the trace as the CAD vectoriser does (vrcadvtr.h) and ends with the same blob stage,
 * but never makes arcs.  The fits of a stretch are merged toward its first fit: the whole
 * stretch when one line fits it within a pixel, then forward and backward while a line fits
 * within half a pixel.  A stretch left with one fit is one intvec; with more, one curve through
 * the fits' segment ends, with a straight end vector (line1, line2) at each end, owned by the
 * curve and in no list.  Objects below 50 x 50 pixels (or below smallMax) get intvecs only.
 *
 * Memory and failures as in vrcadvtr.h, with "vrMapVectorizer - Insufficient memory" under
 * tracelib/source/vrmapvtr.
 */
#ifndef ZELRAST_TRACELIB_VRMAPVTR_H
#define ZELRAST_TRACELIB_VRMAPVTR_H

#include "vrcadvtr.h"

constexpr uint16_t VR_MAP_SMALL = 50;            /* objects below this in both directions */
constexpr uint16_t VR_MAP_MERGE_ERROR_MAX = 127; /* forward and backward merging */
constexpr const char VR_SOURCE_MAPVTR[] = "tracelib/source/vrmapvtr";

/* The map vectoriser: the object record of the trace's pieces and junctions.  Consumes the
 * trace; null for a null trace or parameters. */
VrRecord* vrMapVectorizer(VrTrace* trace, const vrRecogParam* param);

/* Its working state, for the tests that look between the stages (vrCadVectorizerChains,
 * vrCadVectorizerFinish and vrCadVectorizerAbandon run it on). */
VrVectorizerWork* vrMapVectorizerSetUp(VrTrace* trace, const vrRecogParam* param);

/* Map piece fitting of work->fits over work->segments: afterwards the segment and fit lists hold
 * the fits left, in order, and the first carries the curve flag when more than one is left. */
void vrMapFitPieces(VrVectorizerWork* work);

#endif
