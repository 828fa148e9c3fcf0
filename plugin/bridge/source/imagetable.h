/*
 * imagetable.h - the image record table: one ImageRecord per engine raster layer, the
 * record's index being the layer's number, and the small operations on the current record
 * and its layer.
 *
 * The table (session().imageRecords, session().imageCount, session().curImageIndex) lives in the
 * bridge's state record; frame().curImage points at the current record, or at the template
 * frame().imageTemplate while the table is empty.  Records are made from the template and freed
 * only all together, when the table is closed.  Results are 1 (done) or 0 (not done) unless a line
 * says otherwise; the layer wrappers and UpdateImagePlacement answer the engine's result (0 or a
 * message number) and report nothing.
 */
#ifndef ZELRAST_BRIDGE_IMAGETABLE_H
#define ZELRAST_BRIDGE_IMAGETABLE_H

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "georecords.h"

#include <cstdint>

// Asks (a box in dialog mode, else yes/no on the command line, Enter meaning no) whether all
// images may be closed, then closes them; 1 when closed or the table is empty, 0 when
// declined, cancelled or when a record ran out of memory.
int ConfirmCloseImageRecords();
// The twin with the texts of prompts 89 and 662.
int AskCloseAllImageRecords();
// Empties the table (its records are freed) and gives the engine its default colours and
// resolutions (200 dpi); the engine's result of REDIT_SET_DEFAULTS.
int ResetImageTable();

int32_t GetCurImageIndex();
// Fields of the record at an index of the table; 0 for an index outside it.
int32_t ImageRecordColor(int32_t index);
int32_t ImageRecordEngineRasterCreated(int32_t index);

// The number of open records with an engine raster; out the extents that enclose theirs and
// the dpi and drawing units a pixel of the one with the fewest units a pixel (starting at
// (INT32_MAX, INT32_MAX, 0, 0), 0 and 10000).
int GetOpenImagesExtents(GeoExtents* extents, int32_t* dpi, double* unitsPerPixel);
void ExtendLimitsToOpenImages();

// Layer wrappers: one engine call each (SetCurRastLayer is the public one).
int SetRastLayerColors(int32_t layer, int32_t color, int32_t hilite);
int SetRastLayerInsert(int32_t layer, double units, GeoPoint origin);

void SetImageScaleFactor(double factor);

// The guard's test alone, without its messages and without activation: 1 when the record is
// open with its engine raster and the active image's definition is loaded, else 0.
int IsmActiveImageReady(const ImageRecord* record);

// Saves engine layer `index` to `path` in the record's format and angle; the engine then stays
// on that layer.  A path whose ANSI form needs more than 255 bytes is refused with prompt
// 1125 before the engine is called.
int SaveImageRecordLayer(const wchar_t* path, int32_t index);
// The raster's extents in the UCS as prompt 75, when the record has a resolution.
void PrintImageExtents();
// Every entity of the drawing into the burn selection, then, when there is one and the user
// answers Yes, the burn body its caller hands it (the GBURN body); its result, else 0.
int ConfirmBurnAllEntities(int (*burn)());

#endif
