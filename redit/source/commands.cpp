/*
 * commands.cpp - the engine's command table: one row per code 0..113, made from the redit.h
 * enumerators, with the handler, the answer of a command not built yet, and the journal's
 * record name and writer; reditRow, reditCommandName.
 *
 * A row's code and name come from one enumerator (CODE), so no name can drift from its code,
 * and row i holds code i (checked at compile time), so reditRow is an index.
 */
#include "commands.h"

namespace {

#define CODE(enumerator) .code = enumerator, .name = #enumerator

/* Handlers of commands that need the text recognition library; a build without it leaves
 * them to their pending answer. */
#if ZELRAST_WITH_OCR
#define WITH_OCR(handler) handler
#else
#define WITH_OCR(handler) nullptr
#endif

/* Handlers of the automatic cleaning commands, built with the cleaning library. */
#if ZELRAST_WITH_TIDYKIT
#define WITH_TIDYKIT(handler) handler
#else
#define WITH_TIDYKIT(handler) nullptr
#endif

/* The text pick is a pick of the cleaning library: a build without it answers the pending
 * number in pick mode too. */
#if ZELRAST_WITH_TIDYKIT
#define TEXT_PICK PICK_GROUP
#define TEXT_PICK_PENDING REDIT_OK
#else
#define TEXT_PICK PICK_NONE
#define TEXT_PICK_PENDING REDIT_RES_MEMORY
#endif

constexpr reditCommandRow reditCommands[] = {
    {.code = 0},
    {.code = 1},
    {CODE(REDIT_LOAD), .needsRecord = 1, .handler = reditLoad, .record = "aHandleLoad",
     .journal = journalLoad},
    {CODE(REDIT_WINDOW), .needsRecord = 1, .record = "aHandleWindow", .journal = journalWindow,
     .pick = PICK_GROUP},
    {CODE(REDIT_ERASE), .handler = reditErase, .prelude = PRELUDE_ERASE},
    {CODE(REDIT_SAVE), .safe = 1, .needsRecord = 1, .handler = reditSave, .record = "aHandleSave",
     .journal = journalSave},
    {CODE(REDIT_POLYGON), .needsRecord = 1, .handler = reditPolygon, .record = "aHandlePolygon",
     .journal = journalPolygon, .pick = PICK_GROUP},
    {CODE(REDIT_MOVE), .needsRecord = 1, .handler = reditMove, .record = "aHandleMove",
     .journal = journalMove},
    {CODE(REDIT_PASTE), .needsRecord = 1, .handler = reditPaste, .record = "aHandlePaste",
     .journal = journalPaste},
    {CODE(REDIT_LINE), .needsRecord = 1, .handler = reditLine, .record = "aHandleLine",
     .journal = journalLine, .pick = PICK_GROUP},
    {CODE(REDIT_COPY), .needsRecord = 1, .handler = reditCopy, .record = "aHandleCopy",
     .journal = journalCopy},
    {CODE(REDIT_CUT), .needsRecord = 1, .handler = reditCut, .record = "aHandleCut",
     .journal = journalCut},
    {CODE(REDIT_ARC), .needsRecord = 1, .handler = reditArc, .record = "aHandleArc",
     .journal = journalArc, .pick = PICK_GROUP},
    {CODE(REDIT_ROTATE), .needsRecord = 1, .handler = reditRotate, .record = "aHandleRotate",
     .journal = journalRotate},
    {CODE(REDIT_CIRCLE), .needsRecord = 1, .handler = reditCircle, .record = "aHandleCircle",
     .journal = journalCircle, .pick = PICK_GROUP},
    {CODE(REDIT_SPECKLE), .state = 1, .needsRecord = 1, .handler = reditSpeckle,
     .record = "aHandleSpeckle", .journal = journalSpeckle},
    {CODE(REDIT_PREVIOUS), .pick = PICK_RECALL},
    {CODE(REDIT_ALL), .pick = PICK_ALL},
    {.code = 18},
    {CODE(REDIT_OBJECT), .needsRecord = 1, .pick = PICK_GROUP},
    {.code = 20},
    {CODE(REDIT_SCALE), .needsRecord = 1, .handler = reditScale, .record = "aHandleScale",
     .journal = journalScale},
    {CODE(REDIT_CROP), .needsRecord = 1, .handler = reditCrop, .record = "aHandleCrop",
     .journal = journalCrop},
    {CODE(REDIT_FLIP), .needsRecord = 1, .handler = reditFlip, .record = "aHandleFlip",
     .journal = journalFlip},
    {CODE(REDIT_CANVAS), .record = "aHandleCanvas", .journal = journalCanvas},
    {CODE(REDIT_ADD), .state = 1, .handler = reditAdd},
    {CODE(REDIT_UNDO), .handler = reditUndo},
    {CODE(REDIT_REDRAW), .safe = 1, .handler = reditRedraw},
    {CODE(REDIT_UNPICK), .handler = reditUnpick},
    {CODE(REDIT_STATUS), .state = 1, .needsRecord = 1, .nested = 1, .handler = reditStatus,
     .record = "aHandleStatus"},
    {CODE(REDIT_FUNCTION), .state = 1, .needsRecord = 1, .nested = 1, .handler = reditFunction,
     .record = "aHandleFunction", .journal = journalFunction},
    {CODE(REDIT_REMOVE), .state = 1, .handler = reditRemove},
    {CODE(REDIT_CLEAR), .handler = reditClear},
    {CODE(REDIT_COLOR), .state = 1, .needsRecord = 1, .nested = 1, .handler = reditColor,
     .record = "aHandleColor", .journal = journalColor},
    {CODE(REDIT_CANCEL), .handler = reditCancel},
    {CODE(REDIT_ZOOM), .safe = 1, .needsRecord = 1, .nested = 1, .handler = reditZoom,
     .record = "aHandleZoom", .journal = journalZoom},
    {CODE(REDIT_PICK_SELECT), .state = 1, .handler = reditPickSelect},
    {CODE(REDIT_PICK_CUT), .state = 1, .handler = reditPickCut},
    {CODE(REDIT_PLINE), .needsRecord = 1, .handler = reditPline, .record = "aHandlePLine",
     .journal = journalPLine, .pick = PICK_GROUP},
    {CODE(REDIT_APPLY), .handler = reditApply},
    {.code = 40},
    {CODE(REDIT_CREATE), .needsRecord = 1, .handler = reditCreate, .record = "aHandleCreate",
     .journal = journalCreate},
    {CODE(REDIT_MERGE), .handler = reditMerge},
    {.code = 43},
    {CODE(REDIT_REPLACE)},
    {CODE(REDIT_SPECK_END), .handler = reditSpeckEnd},
    {CODE(REDIT_DESKEW), .needsRecord = 1, .handler = reditDeskew, .record = "aHandleDeskew",
     .journal = journalDeskew},
    {CODE(REDIT_CLOSE), .safe = 1, .handler = reditClose},
    {CODE(REDIT_SAVE_SELECTION), .needsRecord = 1, .handler = reditSaveSelection,
     .record = "aHandleSaveSelection", .journal = journalSaveSelection},
    {CODE(REDIT_SCALE_SELECTION), .needsRecord = 1, .handler = reditScaleSelection,
     .record = "aHandleSSelection", .journal = journalScaleSelection},
    {CODE(REDIT_ZOOM_SELECTION), .needsRecord = 1, .handler = reditZoomSelection,
     .record = "aHandleZoomSelection", .journal = journalZoomSelection,
     .prelude = PRELUDE_SELECTION},
    {CODE(REDIT_BEGIN_RASTERIZE), .needsRecord = 1, .handler = reditBeginRasterize},
    {CODE(REDIT_END_RASTERIZE), .handler = reditEndRasterize},
    {CODE(REDIT_SAFE_STATE), .state = 1, .handler = reditSafeState, .journalForm = JOURNAL_UNKNOWN},
    {CODE(REDIT_GET_DEFAULTS), .state = 1, .needsRecord = 1, .nested = 1,
     .handler = reditGetDefaults, .record = "aHandleDefaultsPacket"},
    {CODE(REDIT_SET_DEFAULTS), .state = 1, .needsRecord = 1, .nested = 1,
     .handler = reditSetDefaults, .record = "aHandlereditDefaults", .journal = journalDefaults},
    {CODE(REDIT_SET_CUR_RAST_LAYER), .state = 1, .needsRecord = 1, .handler = reditSetCurRastLayer,
     .record = "aHandleCurRastLayer", .journal = journalCurRastLayer},
    {CODE(REDIT_SET_LAYER_VISIBLE), .state = 1, .needsRecord = 1, .nested = 1,
     .handler = reditSetLayerVisible, .record = "aHandleLayerVisible",
     .journal = journalLayerVisible},
    {CODE(REDIT_SET_COLOR_BY_LAYER), .state = 1, .needsRecord = 1, .nested = 1,
     .handler = reditSetColorByLayer, .record = "aHandleLayerColor", .journal = journalLayerColor},
    {CODE(REDIT_SET_INSERT_BY_LAYER), .state = 1, .needsRecord = 1, .nested = 1,
     .handler = reditSetInsertByLayer, .record = "aHandleLayerInsert",
     .journal = journalLayerInsert},
    {CODE(REDIT_ROTATE_ALL), .record = "aHandleRotateAll", .journal = journalRotateAll},
    {CODE(REDIT_CONVERT), .needsRecord = 1, .handler = reditConvert, .record = "aHandleConvert",
     .journal = journalConvert, .prelude = PRELUDE_SELECTION},
    {CODE(REDIT_INVERT), .handler = reditInvert},
    {CODE(REDIT_RESIZE), .needsRecord = 1, .handler = reditResize, .record = "aHandleResize",
     .journal = journalResize},
    {CODE(REDIT_TURN), .needsRecord = 1, .handler = reditTurn, .record = "aHandleTurn",
     .journal = journalTurn},
    {.code = 65},
    {CODE(REDIT_MIRROR), .needsRecord = 1, .handler = reditMirror, .record = "aHandleMirror",
     .journal = journalMirror},
    {CODE(REDIT_PICK_ENT), .state = 1, .handler = reditPickEnt},
    {CODE(REDIT_PICK_SHOW_ENT), .state = 1, .handler = reditPickShowEnt},
    {CODE(REDIT_VIEW), .pick = PICK_GROUP},
    {CODE(REDIT_POINT), .needsRecord = 1, .handler = reditPoint, .record = "aHandlePoint",
     .journal = journalPoint, .pick = PICK_GROUP},
    {CODE(REDIT_SNAP), .needsRecord = 1, .handler = reditSnap, .record = "aHandleSnap",
     .journal = journalSnap},
    {CODE(REDIT_BOUNDS), .safe = 1, .needsRecord = 1, .nested = 1, .handler = reditBounds,
     .record = "aHandleBounds"},
    {CODE(REDIT_RECT_ARRAY), .needsRecord = 1, .handler = reditRectArray,
     .record = "aHandleRectArray", .journal = journalRectArray},
    {CODE(REDIT_POLAR_ARRAY), .needsRecord = 1, .handler = reditPolarArray,
     .record = "aHandlePolarArray", .journal = journalPolarArray},
    {CODE(REDIT_CROSSING), .needsRecord = 1, .record = "aHandleCrossing",
     .journal = journalCrossing, .pick = PICK_GROUP},
    {CODE(REDIT_PCROSSING), .needsRecord = 1, .record = "aHandlePCrossing",
     .journal = journalPCrossing, .pick = PICK_GROUP},
    {CODE(REDIT_INSIDE), .needsRecord = 1, .record = "aHandleInside", .journal = journalInside,
     .pick = PICK_GROUP},
    {CODE(REDIT_PINSIDE), .needsRecord = 1, .record = "aHandlePInside", .journal = journalPInside,
     .pick = PICK_GROUP},
    {CODE(REDIT_LAYER), .handler = reditLayerToggle},
    {CODE(REDIT_TEXTLINE), .needsRecord = 1, .record = "aHandleTextLine",
     .journal = journalTextLine, .pick = PICK_GROUP},
    {CODE(REDIT_TEXTWINDOW), .needsRecord = 1, .record = "aHandleTextWindow",
     .journal = journalTextWindow, .pick = PICK_GROUP},
    {CODE(REDIT_CONVERT_TEXT), .needsRecord = 1, .pending = REDIT_RES_LIBRARY,
     .handler = WITH_OCR(reditConvertText), .record = "aHandleTextConvert",
     .journal = journalTextConvert, .prelude = PRELUDE_SELECTION},
    {.code = 83},
    {CODE(REDIT_CONTOUR), .needsRecord = 1, .handler = reditContour, .record = "aHandleContour",
     .journal = journalContour, .prelude = PRELUDE_SELECTION},
    {CODE(REDIT_CONTOURIOP), .needsRecord = 1, .record = "aHandlePoint", .journal = journalPoint,
     .pick = PICK_GROUP},
    {CODE(REDIT_EDGE), .needsRecord = 1, .handler = reditEdge, .record = "aHandleEdge",
     .journal = journalEdge},
    {CODE(REDIT_LAYER_STATUS), .state = 1, .needsRecord = 1, .handler = reditLayerStatus,
     .record = "aHandleLayerStatus", .journal = journalLayerStatus},
    {CODE(REDIT_LAYER_ZOOM), .safe = 1, .needsRecord = 1, .nested = 1, .handler = reditLayerZoom,
     .record = "aHandleLayerZoom", .journal = journalLayerZoom},
    {CODE(REDIT_TRAIN_TEXT), .needsRecord = 1, .pending = REDIT_RES_LIBRARY,
     .handler = WITH_OCR(reditTrainText), .record = "aHandleTextTrain",
     .journal = journalTextTrain},
    {CODE(REDIT_TEXT_ICR_INIT), .needsRecord = 1, .pending = REDIT_RES_LIBRARY,
     .handler = WITH_OCR(reditIcrInit), .record = "aHandleICRInit", .journal = journalIcrInit},
    {CODE(REDIT_TEXT_ICR_OPEN), .needsRecord = 1, .pending = REDIT_RES_LIBRARY,
     .handler = WITH_OCR(reditIcrOpen), .record = "aHandleICROpen", .journal = journalIcrOpen},
    {CODE(REDIT_TEXT_ICR_TRAIN), .needsRecord = 1, .pending = REDIT_RES_LIBRARY,
     .handler = WITH_OCR(reditIcrTrain), .record = "aHandleICRTrain", .journal = journalIcrTrain},
    {CODE(REDIT_TEXT_ICR_SAVE), .needsRecord = 1, .pending = REDIT_RES_LIBRARY,
     .handler = WITH_OCR(reditIcrSave), .record = "aHandleICRSave", .journal = journalIcrSave},
    {CODE(REDIT_TEXT_ICR_CLOSE), .needsRecord = 1, .pending = REDIT_RES_LIBRARY,
     .handler = WITH_OCR(reditIcrClose), .record = "aHandleICRClose", .journal = journalIcrClose},
    {CODE(REDIT_WIDTH), .needsRecord = 1, .handler = reditWidth, .record = "aHandlePoint",
     .journal = journalPoint},
    {CODE(REDIT_SPECKLE_SIZE), .needsRecord = 1, .handler = reditSpeckleSize,
     .record = "aHandlePoint", .journal = journalPoint},
    {CODE(REDIT_FONT), .needsRecord = 1, .handler = reditFont, .record = "aHandlePolygon",
     .journal = journalPolygon, .pick = PICK_GROUP},
    {CODE(REDIT_TEXT_WORD_INIT), .needsRecord = 1, .pending = REDIT_RES_CURRENT,
     .handler = WITH_OCR(reditTextWordInit), .record = "aHandleTextWordInit",
     .journal = journalTextWordInit},
    {CODE(REDIT_TEXT_WORD_SAVE), .needsRecord = 1, .pending = REDIT_RES_WRITER,
     .handler = WITH_OCR(reditTextWordSave), .record = "aHandleTextWordSave",
     .journal = journalTextWordSave},
    {CODE(REDIT_TEXT_TOUCH_INIT), .needsRecord = 1, .pending = REDIT_RES_SAFE_STATE,
     .handler = WITH_OCR(reditTextTouchInit), .record = "aHandleTextTouchInit",
     .journal = journalTextTouchInit},
    {CODE(REDIT_READ_ROW_BITS), .state = 1, .needsRecord = 1, .nested = 1,
     .handler = reditReadRowBits, .journalForm = JOURNAL_NONE},
    {CODE(REDIT_WRITE_ROW_BITS), .state = 1, .needsRecord = 1, .handler = reditWriteRowBits,
     .journalForm = JOURNAL_NONE},
    {CODE(REDIT_WARP), .needsRecord = 1, .handler = reditWarpPicture, .journal = journalWarp,
     .journalForm = JOURNAL_FIELDS_ONLY},
    {CODE(REDIT_HIGHLIGHT_REDRAW), .handler = reditHighlightRedraw},
    {CODE(REDIT_FOREGROUND_REDRAW), .handler = reditForegroundRedraw},
    {CODE(REDIT_AUTODESKEW), .pending = REDIT_RES_MEMORY, .handler = WITH_TIDYKIT(reditAutoDeskew),
     .journalForm = JOURNAL_BARE_CALL},
    {CODE(REDIT_AUTOCLEAN), .needsRecord = 1, .pending = REDIT_RES_MEMORY,
     .handler = WITH_TIDYKIT(reditAutoClean), .record = "aHandleClean", .journal = journalClean},
    {CODE(REDIT_AUTOCLEANIOP), .needsRecord = 1, .pending = REDIT_RES_MEMORY,
     .handler = WITH_TIDYKIT(reditAutoCleanIop), .record = "aHandleClean", .journal = journalClean},
    {CODE(REDIT_CENTER), .needsRecord = 1, .handler = reditCenter},
    {CODE(REDIT_OUTSIDE_WINDOW), .needsRecord = 1, .record = "aHandleWindow",
     .journal = journalWindow, .pick = PICK_GROUP},
    {CODE(REDIT_TEXTIOP), .pending = TEXT_PICK_PENDING, .pick = TEXT_PICK},
    {CODE(REDIT_TEXT_EXTRACT), .pending = REDIT_RES_MEMORY,
     .handler = WITH_TIDYKIT(reditTextExtract)},
    {CODE(REDIT_RESET_DPI), .state = 1, .needsRecord = 1, .handler = reditResetDpi,
     .record = "aHandleResetDPI", .journal = journalResetDpi},
};

#undef CODE
#undef WITH_OCR
#undef WITH_TIDYKIT
#undef TEXT_PICK
#undef TEXT_PICK_PENDING

static_assert(sizeof(reditCommands) / sizeof(reditCommands[0]) == REDIT_CODE_COUNT);

constexpr bool reditTableInOrder() {
    for (int32_t i = 0; i < REDIT_CODE_COUNT; i++)
        if (reditCommands[i].code != i) return false;
    return true;
}
static_assert(reditTableInOrder(), "row i of the command table is code i");

} // namespace

const reditCommandRow* reditRow(int32_t command) {
    return command >= 0 && command < REDIT_CODE_COUNT ? &reditCommands[command] : nullptr;
}

const char* reditCommandName(int32_t command) {
    const reditCommandRow* row = reditRow(command);
    return row ? row->name : nullptr;
}
