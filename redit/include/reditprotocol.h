/*
 * reditprotocol.h - the engine's protocol, declared once: one row per RasterEdit code with its
 * number, its record type, its handler, its journal writer and how the dispatcher runs it.
 *
 * Everything that names codes is made from this list: the code enumeration (redit.h), the
 * engine's command table and journal (commands.cpp), and the typed client (reditclient.h), so
 * a code, its record and its row can never drift apart.  A row reads
 *
 *     OP(NAME, code, record type or void, handler, journal writer, row flags...)
 *
 * where the flags are designated initialisers of reditRowFlags (below) in member order.  The
 * handlers and journal writers are the engine's own (reditstate.h, commands.h): only the
 * engine's table expands them, so a caller of the client never needs their declarations.
 * Codes without a row (0, 1, 18, 20, 40, 43, 65, 83) are work codes that do nothing.
 */
#ifndef ZELRAST_REDIT_REDITPROTOCOL_H
#define ZELRAST_REDIT_REDITPROTOCOL_H

#include <cstdint>

/* How the journal writes a call of the code. */
enum reditJournalForm : uint8_t {
    JOURNAL_CALL = 0,    /* the record's field lines (when one is passed), then the call */
    JOURNAL_UNKNOWN,     /* "Unknown command = N;", as for a code without a name */
    JOURNAL_BARE_CALL,   /* the call without any record argument */
    JOURNAL_FIELDS_ONLY, /* the field lines (when a record is passed) and no call */
    JOURNAL_NONE,        /* nothing (the row-bit transfers, which come once per picture row) */
    JOURNAL_NULL_CALL,   /* the call line with NULL, whatever record is passed */
};

/* How a selection row runs (picks.cpp): the pick group is a pick step in pick mode and the
 * row's handler (drawing) or pending answer outside it; REDIT_ALL picks only in pick mode;
 * REDIT_PREVIOUS only before the first pick.  A step that answers 0 is counted as a pick. */
enum reditPickRule : uint8_t {
    PICK_NONE = 0,
    PICK_GROUP,
    PICK_ALL,
    PICK_RECALL,
};

/* The dispatcher's prelude of an operation on the selection (recall.cpp): pick mode ends; with
 * picks the pick phase is closed and the slots put back before the handler runs, without picks
 * the handler does not run.  PRELUDE_ERASE also ends an entity pick in every case. */
enum reditPrelude : uint8_t {
    PRELUDE_NONE = 0,
    PRELUDE_SELECTION,
    PRELUDE_ERASE,
};

/* How the dispatcher runs a code.  Rows name only what differs from these defaults: a work
 * code that does nothing and answers 0, journalled as its call line. */
struct reditRowFlags {
    uint8_t state = 0;       /* a state code: runs at once, without the work heap, also in the
                                safe state */
    uint8_t safe = 0;        /* a work code that still runs in the safe state */
    uint8_t needsRecord = 0; /* a null record is refused with REDIT_RES_BAD_VALUE */
    uint8_t nested = 0;      /* runs while a plug-in callback runs (it frees, replaces,
                                resizes and draws nothing) */
    int32_t pending = 0;     /* the answer while the command has no handler */
    reditJournalForm journalForm = JOURNAL_CALL;
    reditPickRule pick = PICK_NONE;
    reditPrelude prelude = PRELUDE_NONE;
};

/* Handlers that need the text recognition library or the cleaning library; a build without
 * it leaves them to their pending answer. */
#if ZELRAST_WITH_OCR
#define REDIT_WITH_OCR(handler) handler
#else
#define REDIT_WITH_OCR(handler) nullptr
#endif
#if ZELRAST_WITH_TIDYKIT
#define REDIT_WITH_TIDYKIT(handler) handler
/* The text pick is a pick of the cleaning library. */
#define REDIT_TEXT_PICK .pending = REDIT_OK, .pick = PICK_GROUP
#else
#define REDIT_WITH_TIDYKIT(handler) nullptr
#define REDIT_TEXT_PICK .pending = REDIT_RES_MEMORY, .pick = PICK_NONE
#endif

// clang-format off
#define REDIT_PROTOCOL(OP)                                                                         \
    OP(REDIT_LOAD, 2, aHandleLoad, reditLoad, journalLoad, .needsRecord = 1)                       \
    OP(REDIT_WINDOW, 3, aHandleWindow, nullptr, journalWindow, .needsRecord = 1,                   \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_ERASE, 4, void, reditErase, nullptr, .prelude = PRELUDE_ERASE)                        \
    OP(REDIT_SAVE, 5, aHandleSave, reditSave, journalSave, .safe = 1, .needsRecord = 1)            \
    OP(REDIT_POLYGON, 6, aHandlePolygon, reditPolygon, journalPolygon, .needsRecord = 1,           \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_MOVE, 7, aHandleMove, reditMove, journalMove, .needsRecord = 1)                       \
    OP(REDIT_PASTE, 8, aHandlePaste, reditPaste, journalPaste, .needsRecord = 1)                   \
    OP(REDIT_LINE, 9, aHandleLine, reditLine, journalLine, .needsRecord = 1, .pick = PICK_GROUP)   \
    OP(REDIT_COPY, 10, aHandleCopy, reditCopy, journalCopy, .needsRecord = 1)                      \
    OP(REDIT_CUT, 11, aHandleCut, reditCut, journalCut, .needsRecord = 1)                          \
    OP(REDIT_ARC, 12, aHandleArc, reditArc, journalArc, .needsRecord = 1, .pick = PICK_GROUP)      \
    OP(REDIT_ROTATE, 13, aHandleRotate, reditRotate, journalRotate, .needsRecord = 1)              \
    OP(REDIT_CIRCLE, 14, aHandleCircle, reditCircle, journalCircle, .needsRecord = 1,              \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_SPECKLE, 15, aHandleSpeckle, reditSpeckle, journalSpeckle, .state = 1,                \
       .needsRecord = 1)                                                                           \
    OP(REDIT_PREVIOUS, 16, void, nullptr, nullptr, .pick = PICK_RECALL)                            \
    OP(REDIT_ALL, 17, void, nullptr, nullptr, .pick = PICK_ALL)                                    \
    OP(REDIT_OBJECT, 19, aHandleObject, nullptr, nullptr, .needsRecord = 1,                        \
       .journalForm = JOURNAL_NULL_CALL, .pick = PICK_GROUP)                                       \
    OP(REDIT_SCALE, 21, aHandleScale, reditScale, journalScale, .needsRecord = 1)                  \
    OP(REDIT_CROP, 22, aHandleCrop, reditCrop, journalCrop, .needsRecord = 1)                      \
    OP(REDIT_FLIP, 23, aHandleFlip, reditFlip, journalFlip, .needsRecord = 1)                      \
    OP(REDIT_CANVAS, 24, aHandleCanvas, nullptr, journalCanvas)                                    \
    OP(REDIT_ADD, 25, void, reditAdd, nullptr, .state = 1)                                         \
    OP(REDIT_UNDO, 26, void, reditUndo, nullptr)                                                   \
    OP(REDIT_REDRAW, 27, void, reditRedraw, nullptr, .safe = 1)                                    \
    OP(REDIT_UNPICK, 28, void, reditUnpick, nullptr)                                               \
    OP(REDIT_STATUS, 29, aHandleStatus, reditStatus, nullptr, .state = 1, .needsRecord = 1,        \
       .nested = 1)                                                                                \
    OP(REDIT_FUNCTION, 30, aHandleFunction, reditFunction, journalFunction, .state = 1,            \
       .needsRecord = 1, .nested = 1)                                                              \
    OP(REDIT_REMOVE, 31, void, reditRemove, nullptr, .state = 1)                                   \
    OP(REDIT_CLEAR, 32, void, reditClear, nullptr)                                                 \
    OP(REDIT_COLOR, 33, aHandleColor, reditColor, journalColor, .state = 1, .needsRecord = 1,      \
       .nested = 1)                                                                                \
    OP(REDIT_CANCEL, 34, void, reditCancel, nullptr)                                               \
    OP(REDIT_ZOOM, 35, aHandleZoom, reditZoom, journalZoom, .safe = 1, .needsRecord = 1,           \
       .nested = 1)                                                                                \
    OP(REDIT_PICK_SELECT, 36, void, reditPickSelect, nullptr, .state = 1)                          \
    OP(REDIT_PICK_CUT, 37, void, reditPickCut, nullptr, .state = 1)                                \
    OP(REDIT_PLINE, 38, aHandlePLine, reditPline, journalPLine, .needsRecord = 1,                  \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_APPLY, 39, void, reditApply, nullptr)                                                 \
    OP(REDIT_CREATE, 41, aHandleCreate, reditCreate, journalCreate, .needsRecord = 1)              \
    OP(REDIT_MERGE, 42, void, reditMerge, nullptr)                                                 \
    OP(REDIT_REPLACE, 44, void, nullptr, nullptr)                                                  \
    OP(REDIT_SPECK_END, 45, void, reditSpeckEnd, nullptr)                                          \
    OP(REDIT_DESKEW, 46, aHandleDeskew, reditDeskew, journalDeskew, .needsRecord = 1)              \
    OP(REDIT_CLOSE, 47, void, reditClose, nullptr, .safe = 1)                                      \
    OP(REDIT_SAVE_SELECTION, 48, aHandleSaveSelection, reditSaveSelection, journalSaveSelection,   \
       .needsRecord = 1)                                                                           \
    OP(REDIT_SCALE_SELECTION, 49, aHandleSSelection, reditScaleSelection, journalScaleSelection,   \
       .needsRecord = 1)                                                                           \
    OP(REDIT_ZOOM_SELECTION, 50, aHandleZoomSelection, reditZoomSelection, journalZoomSelection,   \
       .needsRecord = 1, .prelude = PRELUDE_SELECTION)                                             \
    OP(REDIT_BEGIN_RASTERIZE, 51, aHandleRasterize, reditBeginRasterize, nullptr,                  \
       .needsRecord = 1, .journalForm = JOURNAL_NULL_CALL)                                         \
    OP(REDIT_END_RASTERIZE, 52, void, reditEndRasterize, nullptr)                                  \
    OP(REDIT_SAFE_STATE, 53, void, reditSafeState, nullptr, .state = 1,                            \
       .journalForm = JOURNAL_UNKNOWN)                                                             \
    OP(REDIT_GET_DEFAULTS, 54, aHandleDefaultsPacket, reditGetDefaults, nullptr, .state = 1,       \
       .needsRecord = 1, .nested = 1)                                                              \
    OP(REDIT_SET_DEFAULTS, 55, aHandlereditDefaults, reditSetDefaults, journalDefaults,            \
       .state = 1, .needsRecord = 1, .nested = 1)                                                  \
    OP(REDIT_SET_CUR_RAST_LAYER, 56, aHandleCurRastLayer, reditSetCurRastLayer,                    \
       journalCurRastLayer, .state = 1, .needsRecord = 1)                                          \
    OP(REDIT_SET_LAYER_VISIBLE, 57, aHandleLayerVisible, reditSetLayerVisible,                     \
       journalLayerVisible, .state = 1, .needsRecord = 1, .nested = 1)                             \
    OP(REDIT_SET_COLOR_BY_LAYER, 58, aHandleLayerColor, reditSetColorByLayer, journalLayerColor,   \
       .state = 1, .needsRecord = 1, .nested = 1)                                                  \
    OP(REDIT_SET_INSERT_BY_LAYER, 59, aHandleLayerInsert, reditSetInsertByLayer,                   \
       journalLayerInsert, .state = 1, .needsRecord = 1, .nested = 1)                              \
    OP(REDIT_ROTATE_ALL, 60, aHandleRotateAll, nullptr, journalRotateAll)                          \
    OP(REDIT_CONVERT, 61, aHandleConvert, reditConvert, journalConvert, .needsRecord = 1,          \
       .prelude = PRELUDE_SELECTION)                                                               \
    OP(REDIT_INVERT, 62, void, reditInvert, nullptr)                                               \
    OP(REDIT_RESIZE, 63, aHandleResize, reditResize, journalResize, .needsRecord = 1)              \
    OP(REDIT_TURN, 64, aHandleTurn, reditTurn, journalTurn, .needsRecord = 1)                      \
    OP(REDIT_MIRROR, 66, aHandleMirror, reditMirror, journalMirror, .needsRecord = 1)              \
    OP(REDIT_PICK_ENT, 67, void, reditPickEnt, nullptr, .state = 1)                                \
    OP(REDIT_PICK_SHOW_ENT, 68, void, reditPickShowEnt, nullptr, .state = 1)                       \
    OP(REDIT_VIEW, 69, void, nullptr, nullptr, .pick = PICK_GROUP)                                 \
    OP(REDIT_POINT, 70, aHandlePoint, reditPoint, journalPoint, .needsRecord = 1,                  \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_SNAP, 71, aHandleSnap, reditSnap, journalSnap, .needsRecord = 1)                      \
    OP(REDIT_BOUNDS, 72, aHandleBounds, reditBounds, nullptr, .safe = 1, .needsRecord = 1,         \
       .nested = 1)                                                                                \
    OP(REDIT_RECT_ARRAY, 73, aHandleRectArray, reditRectArray, journalRectArray,                   \
       .needsRecord = 1)                                                                           \
    OP(REDIT_POLAR_ARRAY, 74, aHandlePolarArray, reditPolarArray, journalPolarArray,               \
       .needsRecord = 1)                                                                           \
    OP(REDIT_CROSSING, 75, aHandleCrossing, nullptr, journalCrossing, .needsRecord = 1,            \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_PCROSSING, 76, aHandlePCrossing, nullptr, journalPCrossing, .needsRecord = 1,         \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_INSIDE, 77, aHandleInside, nullptr, journalInside, .needsRecord = 1,                  \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_PINSIDE, 78, aHandlePInside, nullptr, journalPInside, .needsRecord = 1,               \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_LAYER, 79, void, reditLayerToggle, nullptr)                                           \
    OP(REDIT_TEXTLINE, 80, aHandleTextLine, nullptr, journalTextLine, .needsRecord = 1,            \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_TEXTWINDOW, 81, aHandleTextWindow, nullptr, journalTextWindow, .needsRecord = 1,      \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_CONVERT_TEXT, 82, aHandleTextConvert, REDIT_WITH_OCR(reditConvertText),               \
       journalTextConvert, .needsRecord = 1, .pending = REDIT_RES_LIBRARY,                         \
       .prelude = PRELUDE_SELECTION)                                                               \
    OP(REDIT_CONTOUR, 84, aHandleContour, reditContour, journalContour, .needsRecord = 1,          \
       .prelude = PRELUDE_SELECTION)                                                               \
    OP(REDIT_CONTOURIOP, 85, aHandlePoint, nullptr, journalPoint, .needsRecord = 1,                \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_EDGE, 86, aHandleEdge, reditEdge, journalEdge, .needsRecord = 1)                      \
    OP(REDIT_LAYER_STATUS, 87, aHandleLayerStatus, reditLayerStatus, journalLayerStatus,           \
       .state = 1, .needsRecord = 1)                                                               \
    OP(REDIT_LAYER_ZOOM, 88, aHandleLayerZoom, reditLayerZoom, journalLayerZoom, .safe = 1,        \
       .needsRecord = 1, .nested = 1)                                                              \
    OP(REDIT_TRAIN_TEXT, 89, aHandleTextTrain, REDIT_WITH_OCR(reditTrainText), journalTextTrain,   \
       .needsRecord = 1, .pending = REDIT_RES_LIBRARY)                                             \
    OP(REDIT_TEXT_ICR_INIT, 90, aHandleICRInit, REDIT_WITH_OCR(reditIcrInit), journalIcrInit,      \
       .needsRecord = 1, .pending = REDIT_RES_LIBRARY)                                             \
    OP(REDIT_TEXT_ICR_OPEN, 91, aHandleICROpen, REDIT_WITH_OCR(reditIcrOpen), journalIcrOpen,      \
       .needsRecord = 1, .pending = REDIT_RES_LIBRARY)                                             \
    OP(REDIT_TEXT_ICR_TRAIN, 92, aHandleICRTrain, REDIT_WITH_OCR(reditIcrTrain), journalIcrTrain,  \
       .needsRecord = 1, .pending = REDIT_RES_LIBRARY)                                             \
    OP(REDIT_TEXT_ICR_SAVE, 93, aHandleICRSave, REDIT_WITH_OCR(reditIcrSave), journalIcrSave,      \
       .needsRecord = 1, .pending = REDIT_RES_LIBRARY)                                             \
    OP(REDIT_TEXT_ICR_CLOSE, 94, aHandleICRClose, REDIT_WITH_OCR(reditIcrClose), journalIcrClose,  \
       .needsRecord = 1, .pending = REDIT_RES_LIBRARY)                                             \
    OP(REDIT_WIDTH, 95, aHandlePoint, reditWidth, journalPoint, .needsRecord = 1)                  \
    OP(REDIT_SPECKLE_SIZE, 96, aHandlePoint, reditSpeckleSize, journalPoint, .needsRecord = 1)     \
    OP(REDIT_FONT, 97, aHandlePolygon, reditFont, journalPolygon, .needsRecord = 1,                \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_TEXT_WORD_INIT, 98, aHandleTextWordInit, REDIT_WITH_OCR(reditTextWordInit),           \
       journalTextWordInit, .needsRecord = 1, .pending = REDIT_RES_CURRENT)                        \
    OP(REDIT_TEXT_WORD_SAVE, 99, aHandleTextWordSave, REDIT_WITH_OCR(reditTextWordSave),           \
       journalTextWordSave, .needsRecord = 1, .pending = REDIT_RES_WRITER)                         \
    OP(REDIT_TEXT_TOUCH_INIT, 100, aHandleTextTouchInit, REDIT_WITH_OCR(reditTextTouchInit),       \
       journalTextTouchInit, .needsRecord = 1, .pending = REDIT_RES_SAFE_STATE)                    \
    OP(REDIT_READ_ROW_BITS, 101, aHandleRowBits, reditReadRowBits, nullptr, .state = 1,            \
       .needsRecord = 1, .nested = 1, .journalForm = JOURNAL_NONE)                                 \
    OP(REDIT_WRITE_ROW_BITS, 102, aHandleRowBits, reditWriteRowBits, nullptr, .state = 1,          \
       .needsRecord = 1, .journalForm = JOURNAL_NONE)                                              \
    OP(REDIT_WARP, 103, reditWarp, reditWarpPicture, journalWarp, .needsRecord = 1,                \
       .journalForm = JOURNAL_FIELDS_ONLY)                                                         \
    OP(REDIT_HIGHLIGHT_REDRAW, 104, void, reditHighlightRedraw, nullptr)                           \
    OP(REDIT_FOREGROUND_REDRAW, 105, void, reditForegroundRedraw, nullptr)                         \
    OP(REDIT_AUTODESKEW, 106, aHandleAutoDeskew, REDIT_WITH_TIDYKIT(reditAutoDeskew), nullptr,     \
       .pending = REDIT_RES_MEMORY, .journalForm = JOURNAL_BARE_CALL)                              \
    OP(REDIT_AUTOCLEAN, 107, aHandleClean, REDIT_WITH_TIDYKIT(reditAutoClean), journalClean,       \
       .needsRecord = 1, .pending = REDIT_RES_MEMORY)                                              \
    OP(REDIT_AUTOCLEANIOP, 108, aHandleClean, REDIT_WITH_TIDYKIT(reditAutoCleanIop), journalClean, \
       .needsRecord = 1, .pending = REDIT_RES_MEMORY)                                              \
    OP(REDIT_CENTER, 109, aHandlePoint, reditCenter, nullptr, .needsRecord = 1,                    \
       .journalForm = JOURNAL_NULL_CALL)                                                           \
    OP(REDIT_OUTSIDE_WINDOW, 110, aHandleWindow, nullptr, journalWindow, .needsRecord = 1,         \
       .pick = PICK_GROUP)                                                                         \
    OP(REDIT_TEXTIOP, 111, void, nullptr, nullptr, REDIT_TEXT_PICK)                                \
    OP(REDIT_TEXT_EXTRACT, 112, void, REDIT_WITH_TIDYKIT(reditTextExtract), nullptr,               \
       .pending = REDIT_RES_MEMORY)                                                                \
    OP(REDIT_RESET_DPI, 113, aHandleResetDPI, reditResetDpi, journalResetDpi, .state = 1,          \
       .needsRecord = 1)
// clang-format on

#endif
