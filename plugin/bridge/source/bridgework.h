/*
 * bridgework.h - the image bridge's own working state: what its parts keep between calls and
 * no layer above reads, in one record beside the session record (bridge/bridge.h), with the
 * records of those parts.
 *
 * BridgeResetState assigns both records afresh, so a reset can never miss a field and each
 * test starts from what a fresh load gives.  Only the host's thread touches them.
 */
#ifndef ZELRAST_BRIDGE_BRIDGEWORK_H
#define ZELRAST_BRIDGE_BRIDGEWORK_H

#include "bridge/bridge.h"
#include "georecords.h"
#include "redit.h"
#include "zcdb.h"

#include <cstdint>
#include <string>
#include <vector>

class CIsmRunTable;

// An image whose file a drawing save wrote from another image of it while this one was marked
// modified: its picture lacks the other's edits, so a drawing save never writes it back there.
struct StaleImage {
    ZcDbObjectId id;
    std::wstring file;
    uint64_t picture = 0; // the picture's fingerprint then
    bool edited = false;  // it held edits of its own then
};

// The user context handed to the engine with the drawing callbacks.
struct IsmRowContext {
    int32_t row = 0;
    sline* buffer = nullptr;
};

// Draw-back's part.
struct DrawBackState {
    CIsmRunTable* runTable = nullptr; // made by the first drawing pass
    IsmRowContext rowContext;
    sline* scanLineBuffer = nullptr; // capacity + 2 entries
    int32_t scanLineCapacity = 0;
    int32_t ink = 1;
    int32_t drawPending = 0;
};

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

// What the selection keeps between questions.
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

constexpr int kReferenceEntries = 20;
constexpr int kRectifyEntries = 128;

struct ReferenceList {
    GeoPoint entries[kReferenceEntries] = {};
    int32_t count = 0;
};

// The convert driver's state.
struct ConvertDriverState {
    ReferenceList refDirections; // rectify mode 2
    ReferenceList referenceLines;
    int32_t smoothRuns = 0; // GSMOOTH runs since the load, from 1 to 10 again
    GeoPoint rectify[kRectifyEntries] = {};
};

struct BridgeWork {
    /* the relays' receivers; no caller sets them, so the relays stay silent */
    void (*colorRelayTarget)(int32_t, int32_t) = nullptr;
    void (*spanRelayTarget)(int32_t, int32_t, int32_t) = nullptr;

    /* the traced run variant prints its first calls only */
    int32_t tracedRuns = 0;

    /* copy-in and draw-back: the run table, the scan-line buffer, the ink */
    DrawBackState drawBack;
    // The definition reactor of the shown pick entity.
    ZcDbObjectId pickReactorId;
    // The drawing's last entity at the start or end of the last command (null at load).
    ZcDbObjectId lastEntityId;

    /* raster selection: the outline of polygon input, the loop's header and polygons, the
       trace option */
    SelectionState selection;

    /* images a drawing save must not write back */
    std::vector<StaleImage> staleImages;

    /* the convert driver */
    ConvertDriverState convert;
    // The colour chooser's current colour.
    int chosenColour = 0;
};

// The bridge's working record, the same object for the whole run.
BridgeWork& bridgeWork();

#endif
