/*
 * commands.h - the engine's one command table (commands.cpp): a row per code 0..113 that
 * carries how RasterEdit runs the code and how the trace journal writes it.
 *
 * The rows are made from the protocol list (reditprotocol.h): adding a command is one entry
 * there, naming its handler (a family file, declared in reditstate.h) and its journal writer
 * (journal.cpp, declared below).  A code without a handler answers the row's `pending`
 * number, so a command that is not built yet never looks like a success.
 */
#ifndef ZELRAST_REDIT_COMMANDS_H
#define ZELRAST_REDIT_COMMANDS_H

#include "reditstate.h"

typedef int32_t (*reditHandler)(void* handle);
/* Writes the field lines of one record into the journal; record is the row's record name. */
typedef void (*reditJournalWriter)(const void* handle, const char* record);

/* A row: the code's flags from the protocol list, its name, the record name the journal's call
 * names (null: NULL), its handler (null: answer `pending`) and its journal writer (null: the
 * call line alone). */
struct reditCommandRow : reditRowFlags {
    int32_t code = 0;
    const char* name = nullptr; /* the enumerator's name; null for unnamed codes */
    const char* record = nullptr;
    reditHandler handler = nullptr;
    reditJournalWriter journal = nullptr;
};

constexpr int32_t REDIT_CODE_COUNT = REDIT_RESET_DPI + 1;

/* The row of a code; null for values outside 0..113 (work codes that do nothing). */
const reditCommandRow* reditRow(int32_t command);

int32_t reditRunPickRow(const reditCommandRow* row, void* handle);
int32_t reditRunOnSelection(const reditCommandRow* row, void* handle);

/* ---- journal writers (journal.cpp), one per record form ---- */

void journalLoad(const void* handle, const char* record);
void journalWindow(const void* handle, const char* record);
void journalSave(const void* handle, const char* record);
void journalPolygon(const void* handle, const char* record);
void journalMove(const void* handle, const char* record);
void journalPaste(const void* handle, const char* record);
void journalLine(const void* handle, const char* record);
void journalCopy(const void* handle, const char* record);
void journalCut(const void* handle, const char* record);
void journalArc(const void* handle, const char* record);
void journalRotate(const void* handle, const char* record);
void journalCircle(const void* handle, const char* record);
void journalSpeckle(const void* handle, const char* record);
void journalScale(const void* handle, const char* record);
void journalCrop(const void* handle, const char* record);
void journalFlip(const void* handle, const char* record);
void journalCanvas(const void* handle, const char* record);
void journalFunction(const void* handle, const char* record);
void journalColor(const void* handle, const char* record);
void journalZoom(const void* handle, const char* record);
void journalPLine(const void* handle, const char* record);
void journalCreate(const void* handle, const char* record);
void journalDeskew(const void* handle, const char* record);
void journalSaveSelection(const void* handle, const char* record);
void journalScaleSelection(const void* handle, const char* record);
void journalZoomSelection(const void* handle, const char* record);
void journalDefaults(const void* handle, const char* record);
void journalCurRastLayer(const void* handle, const char* record);
void journalLayerVisible(const void* handle, const char* record);
void journalLayerColor(const void* handle, const char* record);
void journalLayerInsert(const void* handle, const char* record);
void journalRotateAll(const void* handle, const char* record);
void journalConvert(const void* handle, const char* record);
void journalResize(const void* handle, const char* record);
void journalTurn(const void* handle, const char* record);
void journalMirror(const void* handle, const char* record);
void journalPoint(const void* handle, const char* record);
void journalSnap(const void* handle, const char* record);
void journalRectArray(const void* handle, const char* record);
void journalPolarArray(const void* handle, const char* record);
void journalCrossing(const void* handle, const char* record);
void journalPCrossing(const void* handle, const char* record);
void journalInside(const void* handle, const char* record);
void journalPInside(const void* handle, const char* record);
void journalTextLine(const void* handle, const char* record);
void journalTextWindow(const void* handle, const char* record);
void journalTextConvert(const void* handle, const char* record);
void journalContour(const void* handle, const char* record);
void journalEdge(const void* handle, const char* record);
void journalLayerStatus(const void* handle, const char* record);
void journalLayerZoom(const void* handle, const char* record);
void journalTextTrain(const void* handle, const char* record);
void journalIcrInit(const void* handle, const char* record);
void journalIcrOpen(const void* handle, const char* record);
void journalIcrTrain(const void* handle, const char* record);
void journalIcrSave(const void* handle, const char* record);
void journalIcrClose(const void* handle, const char* record);
void journalTextWordInit(const void* handle, const char* record);
void journalTextWordSave(const void* handle, const char* record);
void journalTextTouchInit(const void* handle, const char* record);
void journalWarp(const void* handle, const char* record);
void journalClean(const void* handle, const char* record);
void journalResetDpi(const void* handle, const char* record);

#endif
