/*
 * cadservices.h - thin, stateless services over the host's drawing database and variables:
 * the working database, model space, erasing, extents, ownership, layers and line types,
 * draw order through the sort-entities tables, isolation and visibility, host variables,
 * unit names and conversion, files named by the drawing-name variable, host modules and the
 * dialog-definition file.
 *
 * Each routine opens what it needs and closes it before it returns, except the entity given
 * to AppendToModelSpace and the sort table that GetModelSpaceSortents and GetOwnerSortents
 * return, which the caller closes.  GetModelSpaceSortents locks the document for writing; the
 * lock is released when the returned table is closed.  Failures print a fixed English text
 * (with the host's status text where there is one) and answer the status, 0, false or null.
 */
#ifndef ZELRAST_INTERACT_CADSERVICES_H
#define ZELRAST_INTERACT_CADSERVICES_H

#include "zcdb.h"

#include <cstdint>

// Database and model space.
ZcDbDatabase* WorkingDatabase();
ZcDbBlockTableRecord* OpenModelSpace(ZcDb::OpenMode mode);
Zcad::ErrorStatus GetModelSpaceId(ZcDbObjectId* out);
Zcad::ErrorStatus AppendToModelSpace(ZcDbObjectId* out, ZcDbEntity* entity);
Zcad::ErrorStatus EraseObjectById(ZcDbObjectId id);
int GetEntityExtents(const ZcDbObjectId* id, ZcDbExtents* out);
bool IsOwnedBy(const ZcDbObjectId* owner, const ZcDbObjectId* object);
int DrawEntityById(ZcDbObjectId id);

// Layers and line types.
int CreateLayer(const wchar_t* name, int colour);
int GetLinetypeId(const wchar_t* name, ZcDbObjectId* out);

// Draw order.
bool GetModelSpaceSortents(ZcDbSortentsTable** out);
void SetRelativeDrawOrder(const ZcDbObjectId* a, const ZcDbObjectId* b);
void MoveToTopOfDrawOrder(const ZcDbObjectId* id);
int MoveToBottomOfDrawOrder(ZcDbObjectId id);
ZcDbSortentsTable* GetOwnerSortents(ZcDbEntity* entity);

// Visibility.  restore 0: every visible entity but keep is hidden and the ones that were
// hidden already are listed; restore 1: every entity not listed is shown again.
int IsolateModelSpaceEntity(const ZcDbObjectId* keep, ZcDbObjectIdArray* hidden, int restore);
int SetEntitiesVisible(const ZcDbObjectIdArray* ids, int show);

// Host variables.
bool IsDrawingWritable();
bool IsPaperSpaceCurrent();
// Sets the variable named by prompt 1074 to the low 16 bits of value and answers its old
// value; 0 and nothing written when it cannot be read.
int ExchangeHostVar1074(int value);
int GetShortVariable(const wchar_t* name, int* out);
// The value as the host gives it; a string value is the caller's to free (delete[]).
int GetVariableValue(const wchar_t* name, resbuf* out);
// With a buffer of length characters: the value cut to fit with its terminator, null for an
// empty value.  Without one: the host's own copy, which the caller frees with delete[].
wchar_t* GetStringVariable(const wchar_t* name, wchar_t* buffer, int length);

// Units.
const wchar_t* UnitName(int code);
int ConvertUnitFactor(int from, int to, double* out);
void PrintUnitConversions();
int RasterUnitsToDrawingUnits(int rasterUnits);

// Files and modules.
// path (1024 characters) gets the drawing-name variable and then the found file; extension
// (at least 32 characters) the found file's extension from its last '.'.
int FindFileFromVariable(wchar_t* path, wchar_t* extension, const wchar_t* const* extensions);
int LoadHostModule(const wchar_t* file);
int GetDclFileId();
// The dialog layer stores the identifier it got when it loaded the file.
void SetDclFileId(int id);
// Loads the plug-in's dialog file, reads the dialog switches and fills the colour names; 0,
// said through the host's failure report, when the file cannot be loaded.  It does not look
// whether it ran before: its caller runs it once.
int LoadDclFile();
// The colour's name in the dialogs ("" outside 0 to 255, or before the file was loaded).
const wchar_t* GetColorName(int color);

#endif
