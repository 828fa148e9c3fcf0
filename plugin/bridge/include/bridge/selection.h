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

#include "bridge/imagetable.h"
#include "frame/keywords.h"
#include "georecords.h"
#include "reditclient.h"
#include "zcdb.h"

#include <cstdint>

// The selection options, as frame().keywords.selectionOptions maps the keywords to them.
enum SelectionOption : int32_t {
    kOptionWindow = 0,
    kOptionPolygon = 1,
    kOptionLine = 2,
    kOptionArc = 3,
    kOptionCircle3P = 4,
    kOptionPrevious = 5,
    kOptionUndo = 6,
    kOptionRemove = 7,
    kOptionAdd = 8,
    kOptionAll = 9,
    kOptionView = 10,
    kOptionObject = 11,
    kOptionCrossing = 12,
    kOptionCrossingPolygon = 13,
    kOptionFence = 14,
    kOptionInside = 15,
    kOptionInsidePolygon = 16,
    kOptionEntities = 17,
    kOptionPoint = 18,
    kOptionUnknownWord = 19, // the table's end row: a word it does not hold
    kOptionTextLine = 22,
    kOptionTextWindow = 23,
    kOptionPickPoint = 24,
    kOptionCircle2P = 25,
    kOptionText = 26,
    kOptionOutside = 27,
    kOptionRotatedInside = 28,
    kOptionRotatedCrossing = 29,
    kOptionRotatedWindow = 30,
};

// Vertex limits of polygon and fence input: an array handed to them holds kMaxShapeVertices.
constexpr int kMaxShapeVertices = 127;
constexpr int kOutlineSlots = 129;
constexpr int kSelectionVertices = 128;
constexpr int kSelectionHeaderChars = 256;

// What the selection keeps between questions; part of the bridge's state record.
struct SelectionState {
    // The temporary outline of polygon and fence input: slot k holds the line that ends at
    // outline point k (slot 0 unused); erasing resets the count and leaves the old ids.
    ZcDbObjectId outlineIds[kOutlineSlots];
    int32_t outlineCount = 0;
    GeoPoint outlineLastPoint = {0, 0};
    // The first prompt of the current option (prompt 112 or 113 with the option's word).
    wchar_t header[kSelectionHeaderChars] = {};
    // The vertices of the loop's polygons.
    GeoPoint vertices[kSelectionVertices] = {};
    // The option of the trace loop, kept from one trace command to the next.
    int32_t traceOption = kOptionLine;
};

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

// Burns a host selection of CAD entities into the raster in a mode of the rasteriser above
// (RasterizeEntities); the loop's entities option runs it in the selection's mode.  A body
// hands it in; without one the option says the command is not available and ends the loop
// as Enter would.
typedef int (*RasterizeEntitiesFn)(int mode);

// Shows the pick image in the current record's pick colour, runs the loop (starting the
// engine's pick, 37 cut when pickCut is 1, else 36), and removes the pick image when
// hidePickAfter is 1.
int SelectRasterArea(int32_t pickCut, int32_t* option, const wchar_t* keywords,
                     int32_t hidePickAfter, RasterizeEntitiesFn rasterize);
// As SelectRasterArea, with the highlight redrawn first and the pick mode left as the caller
// set it.
int SelectRasterAreaHighlighted(int32_t pickCut, int32_t* option, const wchar_t* keywords,
                                int32_t hidePickAfter, RasterizeEntitiesFn rasterize);
// Starts with a rotated rectangle, asked again while it holds no raster (prompt 7); corners
// receive it in drawing units.  The pick image is removed at the end; a failed start cancels
// the edit.
int SelectRasterAreaByRotatedRect(int32_t pickCut, int32_t* option, const wchar_t* keywords,
                                  GeoPoint corners[4], RasterizeEntitiesFn rasterize);
// Starts with the caller's polygon, given in pixels and sent unchanged.
int SelectRasterAreaFromPolygon(int32_t pickCut, int32_t* option, const wchar_t* keywords,
                                GeoPolyline* polygon, RasterizeEntitiesFn rasterize);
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

// Writers of the traced shapes: geometry in drawing units, the width the engine found in
// pixels, pen -1 and layer null.
typedef int (*TraceLineWriter)(GeoLine* line, double width, int pen, const wchar_t* layer);
typedef int (*TraceArcWriter)(const GeoArc* arc, double width, int pen, const wchar_t* layer);
typedef int (*TraceCircleWriter)(const GeoCircle* circle, double width, int pen,
                                 const wchar_t* layer);
// Picks single raster lines, arcs and circles (two- or three-point) and hands what the engine
// found to the writers; eraseAfter 1 erases the picked pixels, 0 leaves them.  0 without an
// active image (after activate, IsmEnsureActiveImage) or when cancelled, 1 otherwise.
int TraceRasterGeometry(int32_t eraseAfter, TraceLineWriter line, TraceArcWriter arc,
                        TraceCircleWriter circle, ActivateImageFn activate);

#endif
