/*
 * convertdriver.h - the convert command driver: GCONVRT (type 0, raster to CAD vectors),
 * GSMOOTH (type 1, vectorise and draw the smoothed vectors back) and GECONVRT (type 2, the
 * raster's outlines): the selection, the settings questions, the engine handles and the run
 * under the host's progress meter.
 *
 * Settings live in interact().vectorOutput and the current image record and persist from one
 * run to the next; so do two reference-direction lists of at most 20 entries (10
 * directions), each direction a pair {point on the line in pixels (x = -1: none)}, {angle
 * in radians, distance tolerance in pixels}: the "ref" list of rectify mode 2 and the
 * reference-line list.
 */
#ifndef ZELRAST_BRIDGE_CONVERTDRIVER_H
#define ZELRAST_BRIDGE_CONVERTDRIVER_H

#include "bridgework.h"
#include "georecords.h"
#include "redit.h"

#include <cstdint>

// The three engine handles of one run; the contour handle's width list lies beside them.
struct ConvertHandles {
    aHandleConvert convert;
    aHandleContour contour;
    aHandleEdge edge;
    double penWidths[16];
};

// Fills the handles for the type from the settings and the image record's pen table (the
// rectify entries into the driver's buffer); the operation to send.
int32_t BuildConvertHandles(const ImageRecord& image, int type, ConvertHandles* h);
// Appends the pairs while the list holds fewer than 20 entries.
void AppendReferencePairs(ReferenceList* list, const GeoPoint* pairs, int count);

// The command-line questions; 1 when all were answered, 0 on cancel.  *width is the fixed
// width in the record's units.
int AskConversionSettings(int type, double* width, PenWidthEditorFn editPenWidths);
// A pick request of the questions (or the dialog): 16 box, 32 "ref" directions, 48 measure
// the fixed width, 64 reference lines, 80 gap.  2 done, 1 gap measured, 0 no pick request,
// -1 cancelled.
int HandleConvertPick(int request, double* width);
int AskWidthMode(double* width, PenWidthEditorFn editPenWidths);
// A line by two points: its midpoint in pixels and its direction in degrees in (-90, 90].
int PickReferenceLine(GeoPoint* out, double* angle);
// A distance in pixels; 0 when none was given.
int AskReferenceDistance(double* out);
// A conversion of the selection with fixed settings, then the pick-first selection of the
// whole drawing when the host's switch asks for it; activate runs first without an active
// image.
int ConvertAndSelectAll(BridgeState& session, const ImageRecord& current,
                        RasterizeEntitiesFn rasterize, ActivateImageFn activate);

#endif
