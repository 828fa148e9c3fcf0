/*
 * bridge.h - the image bridge as the layers above it see it: the session record; choosing
 * and activating the image an edit works on, with the guard every editing command runs
 * first; the image record table; raster selection; the engine requests; redraw; the image
 * files; the conversion between the active image's pixels and drawing units; and what the
 * host entry calls at a drawing's load and save.  The rest of the bridge is its own.
 *
 * Results are 1 (done) or 0 unless a line or a section says otherwise.
 */
#ifndef ZELRAST_BRIDGE_BRIDGE_H
#define ZELRAST_BRIDGE_BRIDGE_H

#include "frame/filetypes.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "georecords.h"
#include "redit.h"
#include "rio.h"
#include "zcbase.h"
#include "zcdb.h"
#include "zced.h"
#include "zcgeom.h"
#include "zcimage.h"
#include "zdsdlg.h"
#include "ztil.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PromptCallbacks;

// A raster file's path and extension buffers, in characters.
inline constexpr int kRasterPathChars = 1024;
inline constexpr int kRasterExtChars = 16;

// ---- Choosing and activating the image an edit works on ----

void IsmMarkImageJustActivated();

// The image to activate: 1 with a bitonal image in *entity; kColourImageChosen when the user
// came to a colour image (in *entity; null when none was picked), whose conversion the
// caller offers; 0 when the drawing has none usable (prompt 1096), several colour images and
// no bitonal one, or the choice was cancelled.
inline constexpr int kColourImageChosen = 2;
int IsmChooseBitonalImage(int dialogMode, ZcDbObjectId* entity);

// A colour image to work on: 1 with it in *entity, and *colourCount the number of colour
// image entities in the drawing (the only one is taken; several are offered in the chooser,
// in dialog mode, else picked).  0 with prompt 1098 when there is none, or cancelled.
int IsmChooseColorImage(int dialogMode, ZcDbObjectId* entity, int* colourCount);
int IsmActivateImage(ZcDbObjectId entity);
int IsmLoadImage(int dialogMode);

// Ends the activation and activates the image when it is bitonal (a colour image is not
// converted here); prompt 916 and 0 when it is not, or the activation failed.
int IsmActivateChosenImage(int dialogMode, ZcDbObjectId entity);
int IsmClearImage();
int IsmDeactivate();

// The width of the raster line at a picked point, else the configured line width in pixels,
// in session().pickedLineWidth; 0 when the point was cancelled.
int PickRasterLineWidth();

// The GACTIVE body: it sits above the bridge, and the body that runs a guard hands it in.
using ActivateImageFn = int (*)(int32_t argument);

// The guard every editing command calls with frame().curImage first: 1 when the record is open
// with its engine raster and the image is loaded; otherwise prompt 786 and what activate answers
// (run with argument 0; prompt 1060 and 0 when it is null).
int IsmEnsureActiveImage(const ImageRecord* record, ActivateImageFn activate);
// The guard, answering the record that is active once it passed (the record itself, or the
// one the activation made current); null when no image could be made active.
ImageRecord* IsmActiveImageRecord(const ImageRecord* record, ActivateImageFn activate);

// Which image entity the bridge edits, with its definition, the pick image's and the draw
// target; one lives in the session record (a reset gives a fresh one).
class CIsmState {
  public:
    CIsmState() { Reset(); }
    virtual ~CIsmState() = default;

    ZcDbObjectId GetImageEntity() const { return mainEntity; }
    ZcDbObjectId GetImageDef() const { return mainDef; }
    ZcDbObjectId GetPickEntity() const { return pickEntity; }
    ZcDbObjectId GetPickDef() const { return pickDef; }
    ZcDbObjectId GetDrawTarget() const { return drawTarget; }
    ZcDbObjectId GetSaveDef() const { return saveDef; }
    int32_t GetMode() const { return mode; }
    const void* GetImageEntityRef() const { return mainEntityRef; }
    const void* GetPickEntityRef() const { return pickEntityRef; }

    void SetImageEntity(ZcDbObjectId id);
    void SetPickEntity(ZcDbObjectId id);
    void SetImageDef(ZcDbObjectId id) { mainDef = id; }
    void SetPickDef(ZcDbObjectId id) { pickDef = id; }
    void SetDrawTarget(ZcDbObjectId id) { drawTarget = id; }
    void SetSaveDef(ZcDbObjectId id) { saveDef = id; }
    void SetMode(int32_t value) { mode = value; }
    void Reset();
    // Stores the definition of mainEntity in mainDef; 0 with a line of text when there is no
    // entity or it cannot be read.
    int ReadImageDef();

  private:
    ZcDbObjectId mainEntity, mainDef;
    const void* mainEntityRef;
    ZcDbObjectId pickEntity, pickDef;
    const void* pickEntityRef;
    ZcDbObjectId drawTarget, saveDef;
    int32_t mode;
    int32_t spare;
};

CIsmState* GetIsmState();

void IsmResetState();

// A working database whose named objects dictionary opens.
int IsmHaveDrawing();

// *bitonal 1 when the entity's definition is bitonal (organisation 0); 1 when both opened.
int IsmImageIsBitonal(int* bitonal, ZcDbObjectId entity);

// Gives the active definition (and the pick definition) a picture of width x height pixels,
// then has the engine draw the picture back.
int IsmImageChangedSize(double height, double width);
int IsmUpdateImageEntity();

// The choice of one image entity of the drawing.
class CIsmSelectObject {
  public:
    enum Kind { kBitonal = 1, kColour = 2, kAny = 3 };
    CIsmSelectObject() = default;
    virtual ~CIsmSelectObject() = default;
    // Counts the usable entities by their definition's organisation; one of the kind is taken
    // at once, several are offered in the chooser and then picked on the screen, where only a
    // bitonal image is accepted.  1 when an image was chosen.
    int Select();
    ZcDbObjectId ChosenDefinitionId() const;
    ZcDbObjectId Chosen() const { return chosen; }

    int32_t kind = kBitonal;
    int32_t onlyLoaded = 1;
    int32_t definitionFilter = 3;
    int32_t unused = 3;
    int32_t useChooser = 1;
    int32_t bitonalCount = 0;
    int32_t colourCount = 0;
    ZcDbObjectId chosen;
    // The entity ids found, by organisation: one for each definition with a usable entity.
    ZcDbObjectIdArray bitonalList, colourList;

  private:
    int CollectCandidates();
};

// Over every loaded definition; 1 when any usable entity exists.
int CountDrawingImages(ZcDbObjectId* bitonalEntity, ZcDbObjectId* colourEntity, int* bitonalCount,
                       int* colourCount);

// 1 with the total (0 without an image dictionary); 0 when the dictionary cannot be opened.
int CountAllUsableImageEntities(int* total);

// The report of every image definition of the drawing; 1 after a report.
int IsmReportImages();

// The report's separator: a line of dashes, without a line end.
void PrintSeparatorLine();

// ---- The session record ----

// The watch on the active image entity (the bridge's own).
class GcImageReactor;

// The point-input reactor of the automatic raster snap.
class ZelContextReactor : public ZcEdInputContextReactor {
  public:
    ~ZelContextReactor() override = default;
    void beginGetPoint(const ZcGePoint3d* base, const wchar_t* prompt, int initGetFlags,
                       const wchar_t* keywords) override;
    void endGetPoint(int status, const ZcGePoint3d& point, const wchar_t* keyword) override;
};

// The automatic snap's filter (rastersnap.cpp): one stateless object for the whole load.
ZcEdInputPointFilter* RasterSnapFilter();

// The automatic raster snap: the reactor, the filter it puts in place at each point prompt and
// the one it gives back after.
struct RasterSnapContext {
    int32_t snapCommandActive = 0; // 1 while a snap command asks its own points
    ZelContextReactor reactor;
    int32_t reactorAdded = 0;
    ZcEdInputPointManager* reactorManager = nullptr; // only compared, never used once stale
    ZcEdInputPointFilter* filter = RasterSnapFilter();
    ZcEdInputPointFilter* previousFilter = nullptr;
    int32_t filterInstalled = 0;
    int32_t autoSnapOn = 0;
};

// The run state of the vector output.
struct VectorRunState {
    int32_t smoothMode = 0;   // 1 during and after a GSMOOTH conversion: draw back, no entities
    int32_t outputFailed = 0; // a draw-back failed: every later primitive is passed over
    // The layer of plain primitives; null is the drawing's current layer.  The text
    // recognition writes its texts to the same layer.
    const wchar_t* outputLayer = nullptr;
    // Primitives handled: lines, arcs, circles, triangles, polylines.  Nothing reads them.
    int32_t counters[5] = {};
    // The smooth-mode store: per primitive its code, then its values sign-extended; per
    // polyline its header {width, n} and its n vertex pairs.
    std::vector<int64_t> primitives;
    std::vector<double> polylines;
};

// What the raster file dialogs keep between calls.
struct RasterDialogState {
    // The folder any raster dialog used last; empty at load, never reset.
    wchar_t lastRasterFolder[kRasterPathChars] = {};
    // The table the save dialogs' hook consults; each save dialog sets it before it opens.
    const CFileTypeTable* dialogFileTypes = nullptr;
    wchar_t colorSaveFilter[256] = L"TIFF Uncomp.(*.TIF)|*.TIF|Bitmap Uncompressed(*.BMP)|*.BMP||";
    // 1 while GCREATE saves the raster it has just made: no backup copy then.
    int32_t suppressBackup = 0;
    // The name ChooseImageToSave answers.
    wchar_t saveName[kRasterPathChars] = {};
    // Backups made for a write that has not ended yet: the file's real path, the backup's
    // name.  A write that fails removes its backup, so nothing is left when nothing was written.
    std::map<std::string, std::wstring> freshBackups;
};

// The working copies of the conversion settings (VectorOutputSettings), as the tiles show
// them.
struct ConvertCopies {
    int32_t contour;
    int32_t rectifyMode;
    int32_t byWidth;
    int32_t linear;
    int32_t arrowheads;
    int32_t linestyle;
    int32_t gapJump; // pixels
    int32_t spline;
    int32_t widthSource; // 0 box, 1 pen table, 2 average, 3 fixed, 4 picked
    int32_t widthSourceKept;
    int32_t smoothing; // as shown: 10 - the stored smoothing
    double elevation;
    int32_t saveRaster;
    double fixedWidth; // mode 1, the caller's
};

// The conversion settings dialogs' working state.
struct ConvertDialogState {
    int32_t mode = 0;
    ConvertCopies copies = {};
    // The main working pen table: loaded from the image record at a first opening of a
    // runner, edited by the pen-size dialog, written to the record on the runner's OK.
    PenWidthEntry pens[16] = {};
    // The pen-size dialog's default width, kept from one of its OKs to its next opening.
    double penDefaultWidth = 0;
};

// What the bridge keeps for the whole run and the layers above read and set: the placement
// of the active image, the image record table, the activation, the dialogs' and the vector
// output's state, the raster snap modes.  What only the bridge's own parts keep lies in a
// record of their own beside it; BridgeResetState assigns both afresh, so a reset can never
// miss a field and each test starts from what a fresh load gives.  Only the host's thread
// touches them.
struct BridgeState {
    /* placement of the active image entity (IsmSetupCoordinates) */
    ZcGeMatrix3d pixelToModel;
    ZcGeMatrix3d modelToPixel;
    ZcGePoint3d imageOrigin;
    double imageScale[2] = {0, 0};
    double imageRotation = 0; // radians in [0, 2 pi)
    double halfPixel = 0.5;   // between a pixel's index and its centre
    // 1 once a placement was captured since the plug-in was loaded; until then lengths are
    // converted with the image record template's resolution and scale.
    int32_t placementCaptured = 0;

    /* the image record table: record i belongs to engine layer i; the array (memAlloc) grows
       by 8 entries, each record is a block of its own */
    ImageRecord** imageRecords = nullptr;
    int32_t imageCount = 0;
    int32_t curImageIndex = 0;
    // The template's scale as the first drawing load found it; a close of the table puts it
    // back.  A fresh load holds the configuration's default.
    double templateScale = 1.0;
    // Set by the first drawing load since the plug-in was loaded.
    int32_t firstDrawingLoaded = 0;
    // The entities chosen to be burnt into the raster, for the rasterising code (a selection
    // set of the host; 0 0 when none).
    zds_name burnSelection = {0, 0};

    /* the activation */
    GcImageReactor* imageReactor = nullptr; // the watch on the active entity
    // 1: the host changed the active entity; the activation ends with certain host commands.
    int32_t pendingDeactivate = 0;
    int32_t imageJustActivated = 0;
    // The line width in pixels PickRasterLineWidth measured or derived last.
    int32_t pickedLineWidth = 0;
    // The point-input reactor of the automatic raster snap, added while an image is active.
    RasterSnapContext snap;

    /* the image being edited */
    CIsmState ismState;
    // The dictionary name of the definition the last attach made.
    wchar_t lastAttachedDefName[2048] = {};

    /* the raster file dialogs */
    RasterDialogState rasterDialogs;

    /* vector output */
    VectorRunState vectorRun;
    // The working copies of the conversion settings dialogs.
    ConvertDialogState convertDialog;

    /* the raster snap modes GOSNAP chose, which join the host's running snaps */
    int32_t rasterOsnapMask = 0;
    /* 1 while a selection looks for speckles: finding nothing is then no speckle */
    int32_t selectingSpeckles = 0;
};

// The image session: the bridge's state record, the same object for the whole run.
BridgeState& session();

// A fresh state record.  The records of the table are freed first (without closing their
// engine layers: the engine is reset on its own), and the current record becomes the
// template again when it was one of them.
void BridgeResetState();
// The image bridge's installer (the plug-in's list): a fresh state record, the raster
// variables duty and the bodies of GATTACH and GINFO.
void InstallImageBridge();

// ---- The image record table ----

// Appends a copy of the template as the current record, named "L<n>" with the lowest n from
// the new count up that no other record holds; a record made into a table that held records
// takes the scale of the one before it; the new record.  Out of memory: engine error 1
// reported, null, the table as it was.
ImageRecord* AddImageRecord();

// 0 for an empty table.  Otherwise the current record becomes the template, every layer is
// closed in the engine, the records and the array are freed, the table is reset and the
// template takes back session().templateScale; 1.
int CloseAllImageRecords();
int ImageRecordIsOpen(const ImageRecord* record);
int ImageTableOutOfMemory();
int AnyImageRecordOpen();
void UpdatePlacementAndLimits(double x, double y);

// Layer wrappers: one engine call each.
int SetCurRastLayer(int32_t layer);

// Brings the current record in step with its engine raster (size and resolution) and places
// it with its lower-left corner at (x, y) in drawing units.  A raster whose resolution or
// scale gives no finite size in drawing units changes nothing and answers REDIT_RES_BAD_VALUE.
int UpdateImagePlacement(double x, double y);
int SaveCurrentImageRecord(const wchar_t* path);

// Turns the current raster by angle (radians, a multiple of pi/2).
int TurnCurrentImage(double angle);

// The engine's automatic deskew of the whole current raster; the result of its last step, the
// angle the raster was turned by (radians, counter-clockwise; 0 when left) to *angle if given.
int AutoDeskewCurrentImage(double* angle = nullptr);

// The value of the text in the table when it is 7 or 32, else 0.
int FindPasteKeyword(const KeywordEntry* table, const wchar_t* text);

// Raster snap mode bits to engine snap kinds: 1 -> 1, 32 -> 2, 512 -> 4, 2048 -> 8.
int32_t MapSnapModeBits(int32_t mask);

// ---- Selecting raster, tracing and snapping ----

// Burns a host selection of CAD entities into the raster in a mode of the rasteriser above
// (RasterizeEntities); the loop's entities option runs it in the selection's mode.  A body
// hands it in; without one the option says the command is not available and ends the loop
// as Enter would.
typedef int (*RasterizeEntitiesFn)(int mode);

// Shows the pick image in the pick colour of the image's record (the active one), runs the
// loop (starting the engine's pick, 37 cut when pickCut is 1, else 36), and removes the pick
// image when hidePickAfter is 1.
int SelectRasterArea(const ImageRecord& image, int32_t pickCut, int32_t* option,
                     const wchar_t* keywords, int32_t hidePickAfter, RasterizeEntitiesFn rasterize);

// As SelectRasterArea, with the highlight redrawn first and the pick mode left as the caller
// set it.
int SelectRasterAreaHighlighted(const ImageRecord& image, int32_t pickCut, int32_t* option,
                                const wchar_t* keywords, int32_t hidePickAfter,
                                RasterizeEntitiesFn rasterize);

// Starts with a rotated rectangle, asked again while it holds no raster (prompt 7); corners
// receive it in drawing units.  The pick image is removed at the end; a failed start cancels
// the edit.
int SelectRasterAreaByRotatedRect(const ImageRecord& image, int32_t pickCut, int32_t* option,
                                  const wchar_t* keywords, GeoPoint corners[4],
                                  RasterizeEntitiesFn rasterize);

// Starts with the caller's polygon, given in pixels and sent unchanged.
int SelectRasterAreaFromPolygon(const ImageRecord& image, int32_t pickCut, int32_t* option,
                                const wchar_t* keywords, GeoPolyline* polygon,
                                RasterizeEntitiesFn rasterize);

// Writers of the traced shapes: geometry in drawing units, the width the engine found in
// pixels, pen -1 and layer null.
typedef int (*TraceLineWriter)(GeoLine* line, double width, int pen, const wchar_t* layer);
typedef int (*TraceArcWriter)(const GeoArc* arc, double width, int pen, const wchar_t* layer);
typedef int (*TraceCircleWriter)(const GeoCircle* circle, double width, int pen,
                                 const wchar_t* layer);

// Picks single raster lines, arcs and circles (two- or three-point) and hands what the engine
// found to the writers; eraseAfter 1 erases the picked pixels, 0 leaves them.  0 without an
// active image (the current record, after activate, IsmEnsureActiveImage) or when cancelled,
// 1 otherwise.
int TraceRasterGeometry(const ImageRecord& current, int32_t eraseAfter, TraceLineWriter line,
                        TraceArcWriter arc, TraceCircleWriter circle, ActivateImageFn activate);

// A traced line (drawing units) that runs within 1 in 20 of an axis and is thinner than its
// stroke (width in pixels of the active image) is made exactly parallel to that axis about
// its middle; then it is written on the current layer (the layer argument is not used).  1.
int EntMakeOrthoLine(GeoLine* line, double width, int pen, const wchar_t* layer);

// Asks the command's points, snaps each to the raster and types the constructed point into
// the waiting prompt as "%f,%f".  A cancelled or empty answer, a second failed look-up or
// collinear points end it without typing anything.  Without an active image, activate runs
// first (IsmEnsureActiveImage).
void RasterSnap(const ImageRecord& current, int32_t mask, ActivateImageFn activate);

// ---- Engine requests: the picture, its layers and the draw-back ----

// The engine facade's wrappers: each answers the engine's result, 0 or the number of a
// message that ReportRasterEditError says.
int BeginRasterize();
int EndRasterize();
int ClearRasterEditFunctions();

// Stores row `row` of the current picture from its ceil(width / 32) packed words (pixel x in
// byte x / 8 under 0x80 >> (x % 8), a set bit black).
int PutRasterRow(int32_t row, uint8_t* words);
int CloseRaster();
int SetRasterLayerVisible(int32_t layer, int32_t value);

// The whole current picture to the in-memory paste picture ("PasteBuffer"), never a file.
int CutImageToPasteBuffer();

// Layer b's picture ORed into layer a's when their canvases and resolutions agree (0, nothing
// changes when they differ); 20 for a layer without a picture.
int MergeRasterLayers(int32_t a, int32_t b);

// Chained: stops at the first non-zero result, except SetRasterEditFunctions, which runs its
// three steps and answers the last.
int SetRasterEditFunctions(int32_t layer, sline* buffer, void* context, setColorFunc colour,
                           DispInitFunc init, SlineFunc rows, DispTermFunc term);

int ZoomRasterLayer(int32_t layer, int32_t columns, int32_t rows, int32_t offsetX, int32_t offsetY);

// 1 when the selection (the picture when no pick holds one) has width, else 0.
int RasterBoundsNotEmpty();
int CreateRasterCanvas(int32_t layer, double width, double height, double rowDpi, double columnDpi);
int DrawRasterRun(int32_t row, int32_t x1, int32_t x2);
int IsmSetDrawCallbacks();
int IsmClearDrawCallbacks();

// Cancels the engine's edit without writing its cancel redraw back.
int IsmCancelEdit();

// Undoes the engine's last edit, draws the active image back and refreshes the drawing; 1.
int UndoRasterEdit();

// Pixels a unit of a definition with that resolution unit code and millimetres a pixel:
// 300 when the millimetres are 0 or less or not a number; codes 2 and 3: 25.4 / mm; 4:
// 1 / mm / 1e6; 5: 25.4 / mm, but 300 below 5; 6: 25.4 / mm / 12; 7: 25.4 / mm / 36; 8:
// 25.4 / mm / 12 / 5280; every other code 1 / mm.  Any result below 1, or too large to be a
// number, gives 300.
double ImageResolutionDpi(int units, double mmPerPixel);

// The colours that bitonal pixels stand for in colour code: opaque black ink on opaque
// white paper.
inline constexpr Ztil::RgbColor g_inkColor{0, 0, 0, 255};
inline constexpr Ztil::RgbColor g_paperColor{255, 255, 255, 255};

// ---- Conversion to vectors and the settings dialogs ----

// The text-screen editor of the pen widths: 1 when the edited widths were stored, 0 when
// cancelled.
typedef int (*PenWidthEditorFn)();

// What a conversion takes from above, handed in by the body that runs it: the selection
// loop's entities option, the settings' pen width editor and the activation its guard runs
// without an active image.  A null one says that it is not available.
struct ConvertTools {
    RasterizeEntitiesFn rasterizeEntities;
    PenWidthEditorFn editPenWidths;
    ActivateImageFn activate;
};

// The conversion of a selection of the active image (the current record, after the guard
// with tools.activate), its vector run kept in the session: 1 when the conversion ran and the
// engine answered 0; 0 when cancelled or failed (a failure is reported first).
int ConvertRaster(BridgeState& session, const ImageRecord& current, int type,
                  const ConvertTools& tools);

// The reditVectorFunc of normal mode and of the smooth replay.  0 at once once a draw-back
// has failed; otherwise the primitive is handled (a code of no kind is passed over) and 1.
int convertCallBack(int32_t code, void* record);

// replay 1 draws everything stored back through convertCallBack (primitives in their order,
// then the polylines); any other value discards it.  The store is emptied either way; 1.
int FlushSmoothPrimitives(int replay);
void ResetVectorCounters();

// The client data of the "size_table" tile: whether the pen-size dialog lets the default
// width be edited.
inline void* PenSizeClientData(int defaultEditable) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(defaultEditable ? 1 : 0));
}

// The action of "size_table": runs "pensize_table" over the main working pen table.
void RunPenSizeDialog(zds_callback_packet* packet);

// which 0 opens "Rcolordialog", else "Hcolordialog".  *result is always written (0 when the
// dialog is missing from the dialog file); *chosen only on a non-zero result.  The result.
int RunColorDialog(int initial, int* chosen, int* result, const int* which);

// ---- Redraw and the pick image ----

int IsmRedrawImage();
int ForegroundRedraw();
int HighlightRedraw();
int IsmShowPickImage(int colourIndex);

// 1 when erasing the reactor failed, else 0.
int IsmHidePickImage();
int EraseDbObject(ZcDbObjectId id);

// ---- Image files: attach, definitions, save, export ----

int AppendEntityToSpace(ZcDbEntity* entity, int paperSpace, ZcDbObjectId* id);

// Attaches with the current record's scale and units, on the layer (made when missing), the
// entity taking its layer's colour; says what was attached (or why not: a box with showBox 1).
int IsmAttachImageFile(const wchar_t* path, int showBox, ZcDbObjectId* entity,
                       const double insertion[2], const wchar_t* layer, int colour);

// Attaches a newly made raster file at the insertion point and makes it the active image (the
// insertion point becomes the current record's); 0 when either fails, and without attaching
// anything for a point that is not finite (prompt 894).
int IsmAttachAndActivate(const wchar_t* path, const double insertion[2]);
int IsmRemoveImageDef(ZcDbObjectId def);

// Erases the image entities the definition's reactors belong to; how many.
int IsmEraseEntitiesOfDef(const ZcDbRasterImageDef* def);

// The dictionary name of the definition the last attach made.
const wchar_t* LastAttachedDefName();

// A blank raster of width x height saved to path in the engine format.
int CreateRasterFile(const wchar_t* path, int32_t format, double angle, double columnDpi,
                     double rowDpi, double width, double height);

// Cuts or extends the current raster to a window in the UCS, then follows with the
// definition's picture and the entity's placement.
int ResizeImageToWindow(const GeoExtents* window);

// Definitions.
const wchar_t* ImageDefFilePath(ZcDbObjectId def);
int ImageDefIsModified(ZcDbObjectId def, int* modified);

// Entities.
int ImageDefIdOfEntity(ZcDbObjectId entity, ZcDbObjectId* def);
int IsmCopyImageOrientation(ZcDbObjectId clone, ZcDbObjectId main);

// For a write of one page to a file the user named that is not the image's own (a cut, an
// export): true, with the file and its page count on the command line, when the file there
// holds more than one page (or pages that cannot be counted); nothing may be written then.
bool RefuseOnePageOverMany(const wchar_t* path);

// The plug-in's two prompt tables, as the colour library reads them.
const PromptCallbacks* PluginPromptCallbacks();

// The PDF open dialog, then the import with the base name "<raster folder><title>".
void RunPdfAttachDialog();

// REDIT_SAVE of the current picture; path is ANSI.  REDIT_RES_BAD_VALUE, with nothing written,
// for a path the record cannot hold.
int SaveRasterFile(const char* path, int32_t format, double angle);

// The same before a PDF is written, without the note that colour images are not written.
int IsmSaveModifiedImagesForPdf();

// The save dialog for the definition, proposing the current path, then the write; 0 when
// cancelled, failed (prompt 887) or the path is null.
int IsmSaveImageAs(const wchar_t* currentPath, ZcDbObjectId def);

// GSAVE's save of a host image definition (the one GCREATE just made, or one the user picks).
int IsmSaveSessionImage();

// An existing raster file: the prompt is a format with one %s (the proposed name) for the
// command line; path proposes the file and receives the full path found; defaultExtension
// (dot first) completes a name without extension, then each of the null-terminated list;
// extension receives the file's extension.  bitonal chooses the bitonal types.  A file that
// is not found is reported (prompt 57) and the question is asked again.  The keyword table
// is not consulted.
int GetRasterFileToOpen(const KeywordEntry* formats, const wchar_t* prompt, wchar_t* path,
                        wchar_t* defaultExtension, wchar_t* const* extensions, wchar_t* extension,
                        int bitonal);

// A raster file to write: path proposes it and receives the choice; an empty folder becomes
// the record's raster folder before the dialog and defaultFolder after it.  dialogKind 1: the
// active image's own raster; 0: the host image of the save definition (its organisation
// chooses the bitonal or the colour dialog; 0 without one).  *writerCode receives what the
// dialog chose and is kept otherwise.  After the choice, with makeBackup (and no suppression)
// an existing target is first copied to its name with the record's backup extension.
int GetRasterFileToSave(const KeywordEntry* formats, const wchar_t* prompt, wchar_t* path,
                        const wchar_t* defaultFolder, const wchar_t* defaultExtension,
                        int makeBackup, wchar_t* extension, int dialogKind, int32_t* writerCode);

// The end of a write that BackupBeforeOverwrite prepared: when nothing was written, a backup
// made for it is removed again.
void SettleBackup(const wchar_t* path, int written);

// The export dialog's rows: description, extension, engine format code.
const CFileTypeTable* GetExportFileTypes();

// The proposal for exporting the file: its extension cut off when the part from the last '.'
// is shorter than 6 characters.  Into out (outChars with the terminator).
void ExportProposal(const wchar_t* path, wchar_t* out, size_t outChars);

// Paths handed to the engine stay below its record's 256 bytes.
inline constexpr size_t kEnginePathChars = 256;

// What an export writes when the dialog's filter names no format: CALS G4.
inline constexpr int32_t kDefaultExportFormat = RIO_FMT_CALS;

// "Filename too long (n): path" on the command line.
void PrintPathTooLong(const wchar_t* path);

// The engine's conversion of one file into its TIFF copy (path + ".TIF"), the copy's name in
// *written; reports a failure (in a box too with report).
bool ConvertRasterFileCopy(const wchar_t* path, int report, std::wstring* written);

// Asks about and converts every native definition of the drawing; how many there were.
int IsmConvertAllNativeDefs();

// Writes "Author", "PDF" and Image1 to ImageN, then deletes Image(N+1) to Image99 so that an
// earlier, unconsumed job adds nothing to this one.  A registry failure shows its message box;
// a failed image write deletes "Author" and "PDF" again.  True when the whole job is written.
bool WritePdfJob(const wchar_t* author, const wchar_t* pdfPath,
                 const std::vector<std::wstring>& images);

// Writes a TIFF copy of every definition of the image dictionary under a temporary name;
// count receives the number written and list their paths in dictionary order.  Failures are
// reported (prompt 887 each, then 1214 with their number).  False without a dictionary or
// when it is empty or cannot be opened.
bool ExportTiffCopies(int* count, std::vector<std::wstring>* list);

// Starts "ZelImageDoc.exe" from the support path; 1 when started, 0 when not found (reported
// on the command line) or refused (the system error printed).
int StartPdfProgram();

// The name of the PDF to write, proposed from the drawing's images (bitonal first) and asked
// in the save dialog; ".pdf" appended when the name has another extension.  false when the
// dialog was cancelled or the name is longer than a job's path (prompt 'path too long').
bool AskPdfJobName(ZcDbObjectId bitonal, ZcDbObjectId colour, std::wstring* pdf);

// ---- Pixel conversion: the active image's pixels and drawing units ----

// Captures the placement of the image entity; 1 when the host delivered its transform, 0
// for a null id, an entity that cannot be read or a transform the host refused.
int IsmSetupCoordinates(ZcDbObjectId entity);
double IsmGetImageRotation();
int IsmImageIsRotated();
double IsmGetImageScaleX();
GeoPoint PixelToWorld(GeoPoint p);
GeoPoint WorldToPixel(GeoPoint p);

// Pixels and the current UCS.
void PixelToUcs(GeoPoint* p);
GeoPoint UcsToPixel(GeoPoint p);
void PixelToUcsLine(GeoLine* line);
void UcsToPixelLine(GeoLine* line);
void PixelToUcsCircle(GeoCircle* circle);
void UcsToPixelCircle(GeoCircle* circle);

// The angles follow the image's rotation into the UCS; back into pixels they stay.
void PixelToUcsArc(GeoArc* arc);
void UcsToPixelArc(GeoArc* arc);
void UcsToPixelPolyline(GeoPolyline* poly);

// Corners as points, then ymin and ymax exchanged: pixel rows run downwards.
void PixelToUcsExtents(GeoExtents* e);
void UcsToPixelExtents(GeoExtents* e);
double PixelToUcsLength(double length);
double DrawingToPixelLength(double length);
double UcsToPixelLength(double length);

/*
 * The pixels that drawing units stand for: the one rule every edit command measures by, so
 * that a command takes the same pixels in a millimetre and an inch drawing at any resolution.
 * Pixel (x, y) covers [x, x + 1) x [y, y + 1) of the pixel coordinates above, its centre at
 * (x + 0.5, y + 0.5).  A coordinate within kPixelSnap of a whole or a half pixel is taken as
 * lying on it, so that the rounding of a unit conversion never tips a pixel in or out.
 * - A window stands for the pixels whose centres lie inside it; an edge through a row of
 *   centres takes them on its left or top side and leaves them on its right or bottom side.
 * - A point stands for the pixel that contains it; a point on an edge between pixels, for
 *   the pixel to its right and below it.
 * - A length stands for round(length x pixels a unit) pixels.
 */
inline constexpr double kPixelSnap = 1e-6;

// Whole pixels: columns x0 .. x1 and rows y0 .. y1, both ends included; empty when x1 < x0 or
// y1 < y0.
struct PixelRect {
    int64_t x0, y0, x1, y1;
};

struct PixelIndex {
    int64_t x, y;
};

// UcsToPixel, then both coordinates snapped: the exact place of a point on the picture.
GeoPoint UcsToPixelExact(GeoPoint p);

// The pixel that contains the point of the current UCS.
PixelIndex UcsPointToPixel(GeoPoint p);

// The pixels of a window given by two corners in the current UCS (either order; on an image
// turned against the UCS, the pixels inside the box around the window's four corners).  1
// when the window holds at least one pixel centre, else 0 with *rect empty; the rectangle is
// not limited to the picture (ClipPixelRect).  Corners that are not finite give 0.
int UcsWindowToPixelRect(const GeoExtents* window, PixelRect* rect);

// The rectangle limited to a picture of width x height pixels; 1 when a pixel is left.
int ClipPixelRect(PixelRect* rect, int64_t width, int64_t height);

// What a window holds of the active picture (the engine's current picture, REDIT_STATUS).
enum PixelWindowResult {
    kWindowMissesPicture = -1, // pixels, but none of the picture
    kWindowHasNoArea = 0,      // no pixel centre at all (or a corner that is not finite)
    kWindowHoldsPixels = 1,
};

// The window's pixels by the rule above, limited to the active picture: the entry every
// command that takes pixels by a window uses.  *rect is the limited rectangle when the result
// is kWindowHoldsPixels, else as UcsWindowToPixelRect left it.
int UcsWindowToPicturePixels(const GeoExtents* window, PixelRect* rect);

// The window the engine takes for the rectangle: its first and last column and row.
GeoExtents PixelRectToEngineWindow(const PixelRect& rect);

// ---- What the host entry calls: drawing load and save, the end of a command ----

// The drawing-load duty.  At the first load of a run: the template's scale is kept, the table
// and the engine's defaults reset and the dialog file loaded.  At every load: the previous
// drawing's records and callbacks go, the bridge forgets its entities, and the images a viewer
// handed over are attached, or else (when the record asks) the raster named like the drawing.
// 0 only when that automatic attach failed.
int IsmOnDrawingLoad();
void IsmClearPendingDeactivate();
int IsmDeactivateIfPending();

// The drawing is being saved: every modified bitonal image goes back to its own file,
// without asking.  0 without an image dictionary or when a write failed.
int IsmSaveModifiedImages();

// A document closes: asks image by image (a box in dialog mode, the command line otherwise)
// and writes the ones confirmed.  1 when the loop ended or was cancelled.
int IsmQuerySaveModifiedImages(int dialogMode);

// At drawing load: prompt 1165 once when an image file of the drawing may not be written.
int IsmCheckImageFileAccess();

// The pick definition erased while a save writes the drawing (saving 1) and back after it
// (0): it is a working picture without a file, and a saved drawing must not carry it as a
// second image definition with an empty name.  Nothing without a pick definition.
void IsmKeepPickDefOutOfSave(int saving);

// Scans in the system's own formats: TIFF copies at drawing load; the drawing's last entity
// remembered at a command's start, and a native image the command attached converted at its
// end.
int ConvertNativeImagesOnLoad();
void RememberLastEntity();
void ConvertNewNativeImage();

// Raster variables: option 1 draws images in the lower quality, any other the higher.  A
// drawing without images and without raster variables is left as it is (1).
int SetRasterVariablesOption(int option);
void FreeScanLineBuffer();

#endif
