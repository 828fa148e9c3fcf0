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

#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "georecords.h"

#include <cstdint>

// The engine's default resolution, given at every reset of the table: a raster's while it
// has none of its own.
constexpr double kImageDefaultDpi = 200.0;

// Appends a copy of the template as the current record, named "L<n>" with the lowest n from
// the new count up that no other record holds; a record made into a table that held records
// takes the scale of the one before it.  Out of memory: engine error 1 reported, 0, the table
// as it was.
int AddImageRecord();
// 0 for an empty table.  Otherwise the current record becomes the template, every layer is
// closed in the engine, the records and the array are freed, the table is reset and the
// template takes back session().templateScale; 1.
int CloseAllImageRecords();
// Asks (a box in dialog mode, else yes/no on the command line, Enter meaning no) whether all
// images may be closed, then closes them; 1 when closed or the table is empty, 0 when
// declined, cancelled or when a record ran out of memory.
int ConfirmCloseImageRecords();
// The twin with the texts of prompts 89 and 662.
int AskCloseAllImageRecords();
// Empties the table (its records are freed) and gives the engine its default colours and
// resolutions (200 dpi); the engine's result of REDIT_SET_DEFAULTS.
int ResetImageTable();

int ImageRecordIsOpen(const ImageRecord* record);
int ImageTableOutOfMemory();
int AnyImageRecordOpen();
int32_t GetCurImageIndex();
// Fields of the record at an index of the table; 0 for an index outside it.
int32_t ImageRecordColor(int32_t index);
int32_t ImageRecordEngineRasterCreated(int32_t index);

// The number of open records with an engine raster; out the extents that enclose theirs and
// the dpi and drawing units a pixel of the one with the fewest units a pixel (starting at
// (INT32_MAX, INT32_MAX, 0, 0), 0 and 10000).
int GetOpenImagesExtents(GeoExtents* extents, int32_t* dpi, double* unitsPerPixel);
void ExtendLimitsToOpenImages();
void UpdatePlacementAndLimits(double x, double y);

// Layer wrappers: one engine call each.
int SetCurRastLayer(int32_t layer);
int SetRastLayerColors(int32_t layer, int32_t color, int32_t hilite);
int SetRastLayerInsert(int32_t layer, double units, GeoPoint origin);

// Brings the current record in step with its engine raster (size and resolution) and places
// it with its lower-left corner at (x, y) in drawing units.  A raster whose resolution or
// scale gives no finite size in drawing units changes nothing and answers REDIT_RES_BAD_VALUE.
int UpdateImagePlacement(double x, double y);
void SetImageScaleFactor(double factor);

// The GACTIVE body: it sits above the bridge, and the body that runs a guard hands it in.
using ActivateImageFn = int (*)(int32_t argument);
// The guard every editing command calls with frame().curImage first: 1 when the record is open
// with its engine raster and the image is loaded; otherwise prompt 786 and what activate answers
// (run with argument 0; prompt 1060 and 0 when it is null).
int IsmEnsureActiveImage(const ImageRecord* record, ActivateImageFn activate);
// The guard's test alone, without its messages and without activation: 1 when the record is
// open with its engine raster and the active image's definition is loaded, else 0.
int IsmActiveImageReady(const ImageRecord* record);

// Saves engine layer `index` to `path` in the record's format and angle; the engine then stays
// on that layer.  A path whose ANSI form needs more than 255 bytes is refused with prompt
// 1125 before the engine is called.
int SaveImageRecordLayer(const wchar_t* path, int32_t index);
int SaveCurrentImageRecord(const wchar_t* path);
// Turns the current raster by angle (radians, a multiple of pi/2).
int TurnCurrentImage(double angle);
// The engine's automatic deskew of the whole current raster; the result of its last step, the
// angle the raster was turned by (radians, counter-clockwise; 0 when left) to *angle if given.
int AutoDeskewCurrentImage(double* angle = nullptr);
// The raster's extents in the UCS as prompt 75, when the record has a resolution.
void PrintImageExtents();
// The value of the text in the table when it is 7 or 32, else 0.
int FindPasteKeyword(const KeywordEntry* table, const wchar_t* text);
// Raster snap mode bits to engine snap kinds: 1 -> 1, 32 -> 2, 512 -> 4, 2048 -> 8.
int32_t MapSnapModeBits(int32_t mask);
// Every entity of the drawing into the burn selection, then, when there is one and the user
// answers Yes, the burn body its caller hands it (the GBURN body); its result, else 0.
int ConfirmBurnAllEntities(int (*burn)());

#endif
