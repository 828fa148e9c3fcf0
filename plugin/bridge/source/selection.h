/*
 * selection.h - selecting raster of the active image: the selection loop with its options,
 * the four entries that show the pick (preview) image around it, the trace loop of GTRACE
 * and GVECTOR, and the polygon and fence questions with their temporary outline.
 *
 * A selection is built in the engine by a sequence of pick operations, each carrying one
 * shape converted from drawing units to pixels of the active image.  The user switches the
 * kind of shape by typing a keyword of frame().keywords.selectionOptions at any first point; the
 * option a command passes by pointer keeps the kind of the last shape that succeeded, so it
 * persists from one command to the next.  Results: 1 when the selection ended with Enter, 0 when it
 * was cancelled or could not start (no pick image).  Engine errors of single shapes are
 * reported and the user goes on selecting.
 */
#ifndef ZELRAST_BRIDGE_SELECTION_H
#define ZELRAST_BRIDGE_SELECTION_H

#include "bridge/bridge.h"
#include "frame/keywords.h"
#include "georecords.h"
#include "reditclient.h"
#include "zcdb.h"

#include <cstdint>

// ---- polygon and fence input (drawing units of the current UCS) ----

// A closed polygon of 3 to 125 picked vertices, stored with a closing copy of the first
// (closed flag 1).  The keyword Undo at a next point takes the last vertex back; a point
// within 1e-4 of the last one is refused (prompt 51), so is an edge that crosses an earlier
// one (prompt 53).  Enter closes the polygon; fewer than three vertices answer 0.  Too many
// vertices print prompt 52 and answer 0.  poly's array holds kMaxShapeVertices points.
int GetPolygon(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
               const wchar_t* nextPrompt, GeoPolyline* poly);
// An open polyline of 1 to 126 vertices (closed flag 0): Enter ends it at once; no crossing
// test.
int GetFence(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
             const wchar_t* nextPrompt, GeoPolyline* poly);
// The outline: real lines of model space joining the points added (in pixels) since the last
// erase; the new count.
int32_t AddOutlineSegment(double x, double y);
void EraseOutline();
void AppendOutlineLine(const GeoPoint* from, const GeoPoint* to);

// ---- the selection loop ----

// The loop; keywords is the list offered at the first point of every shape.  On cancel or
// Enter *option holds the option of the last shape that succeeded (its entry value when none
// did; the window when that was no shape).  A status that names no option asks again with
// the saved option.
int RasterSelectionLoop(int32_t pickCut, int32_t* option, const wchar_t* keywords,
                        int32_t startPick, RasterizeEntitiesFn rasterize);
// The first prompt of an option's shapes into the state's header: prompt 112 (113 when
// removing) with the option's word; the header is kept when the option has no word.
void FormatSelectionHeader(int32_t option, int32_t removing);
// The shape converted to pixels in place, then RasterEdit(op, handle); a non-zero result is
// reported.  1 when the engine answered 0.
typedef void (*ShapeToPixels)(void* shape);
int RunRasterEditOp(ShapeToPixels convert, void* shape, int32_t op, reditRecordRef handle);

// ---- the trace loop ----

#endif
