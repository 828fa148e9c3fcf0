/*
 * cadservices.cpp - the CAD database services: model space, entities, layers, line types,
 * draw order, visibility, host variables, units, files and host modules.
 *
 *   WorkingDatabase, OpenModelSpace, GetModelSpaceId, AppendToModelSpace, EraseObjectById,
 *   GetEntityExtents, IsOwnedBy, DrawEntityById, CreateLayer, GetLinetypeId,
 *   GetModelSpaceSortents, SetRelativeDrawOrder, MoveToTopOfDrawOrder,
 *   MoveToBottomOfDrawOrder, GetOwnerSortents, IsolateModelSpaceEntity, SetEntitiesVisible,
 *   IsDrawingWritable, IsPaperSpaceCurrent, ExchangeHostVar1074, GetShortVariable,
 *   GetVariableValue, GetStringVariable, UnitName, ConvertUnitFactor, PrintUnitConversions,
 *   RasterUnitsToDrawingUnits, FindFileFromVariable, LoadHostModule, GetDclFileId,
 *   SetDclFileId, LoadDclFile, GetColorName
 *
 * A block's draw order lives in a sort-entities table in the block's extension dictionary;
 * both are made when missing.  The document lock that GetModelSpaceSortents takes is held by
 * a reactor on the returned table that unlocks when the table is closed (also when the caller
 * cancels it), so no path leaves the document locked.
 */
#include "dxfnames.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/cadservices.h"
#include "interact/interactstate.h"
#include "interact/promptids.h"
#include "zcdb.h"
#include "zced.h"
#include "zdsdlg.h"
#include "frame/framestate.h"

#include <cwchar>
#include <cwctype>
#include <string>

namespace {

// Names the host defines (its own tables and variables).
constexpr const wchar_t* kContinuousLinetype = L"CONTINUOUS";
constexpr const wchar_t* kSortentsVar = L"SORTENTS";
constexpr const wchar_t* kWriteStatVar = L"WRITESTAT";
constexpr const wchar_t* kTileModeVar = L"tilemode";
constexpr const wchar_t* kViewportVar = L"cvport";
// The seven low bits. MoveToBottomOfDrawOrder tests the host variable against this mask and ORs in
// the bits that are missing, so higher bits already set are kept.
constexpr int kSortentsAllBits = 0x7F;

// Unit names by the host's drawing-units code, as its unit conversion spells them.
constexpr const wchar_t* kUnitNames[] = {
    L"Undefined",    L"Inch",      L"Foot",      L"Mile",      L"Millimeter", L"Centimeter",
    L"Meter",        L"Kilometer", L"Microinch", L"Mils",      L"Yard",       L"Angstrom",
    L"Nanometer",    L"Micron",    L"Decimeter", L"Dekameter", L"Hectometer", L"Gigameter",
    L"Astronomical", L"LightYear", L"Parsec"};
// UnitName indexes the table with codes up to 20, so an entry dropped from the list has to stop
// the build rather than become a read past the end.
static_assert(sizeof(kUnitNames) / sizeof(kUnitNames[0]) == 21, "units 0 to 20");

// Drawing-units codes of the raster-definition units 1 to 10.
constexpr int kRasterToDrawingUnits[] = {0, 4, 5, 6, 7, 1, 2, 10, 3, 8, 9};

/* Unlocks the document when the table it watches is closed, then goes away. */
class SortentsLockRelease final : public ZcDbObjectReactor {
  public:
    // Has to be created with new, since objectClosed deletes the object. It keeps plain pointers
    // to the document and the table and is attached only after lockDocument has succeeded, so one
    // lock is matched by one unlock.
    SortentsLockRelease(ZcApDocument* document, ZcDbObject* table)
        : m_document(document), m_table(table) {}
    void objectClosed(const ZcDbObjectId) override {
        // The reactor detaches first, so that the table holds no pointer to it once it is deleted.
        // No member may be touched after the delete.
        m_table->removeReactor(this);
        zcDocManagerPtr()->unlockDocument(m_document);
        delete this;
    }

  private:
    ZcApDocument* m_document;
    ZcDbObject* m_table;
};

/* The block's sort-entities table open for write: the entry of the block's extension
 * dictionary (both made when missing), or null when it is not a sort-entities table. */
ZcDbSortentsTable* sortentsOfBlock(ZcDbObject* block) {
    // Both callers pass the block open for read, and creating the dictionary needs write access,
    // hence the upgrade. A block that already has its dictionary is never upgraded, so in the
    // common case read access is enough.
    if (block->extensionDictionary().isNull()) {
        if (!block->isWriteEnabled() && block->upgradeOpen() != Zcad::eOk) return nullptr;
        if (block->createExtensionDictionary() != Zcad::eOk) return nullptr;
    }
    ZcDbDictionary* dictionary = nullptr;
    if (zcdbOpenObject(dictionary, block->extensionDictionary(), ZcDb::kForWrite) != Zcad::eOk)
        return nullptr;
    ZcDbObject* entry = nullptr;
    // Opening the entry for write here means the caller gets a table it can change at once, and
    // has to close.
    if (dictionary->getAt(kDxfSortentsKey, entry, ZcDb::kForWrite) != Zcad::eOk) {
        auto* table = new ZcDbSortentsTable();
        ZcDbObjectId id;
        // Until setAt succeeds the new table belongs to this function and is freed with delete.
        // Afterwards it belongs to the database, stays open, and may only be closed.
        if (dictionary->setAt(kDxfSortentsKey, table, id) != Zcad::eOk) {
            delete table;
            dictionary->close();
            return nullptr;
        }
        // Ties the table to the block whose entities it sorts; a newly made table knows no block
        // yet.
        table->setBlockId(block->objectId());
        entry = table;
    }
    dictionary->close();
    ZcDbSortentsTable* table = ZcDbSortentsTable::cast(entry);
    // The entry under this key can be an object of another class. It was opened for write above,
    // so it is closed here before null goes back; otherwise it would stay open with nobody holding
    // a pointer to it.
    if (!table) entry->close();
    return table;
}

ZcDbObjectIdArray idList(const ZcDbObjectId& a) {
    ZcDbObjectIdArray ids;
    ids.append(a);
    return ids;
}

// Reads a 16-bit host variable. The result is the host's own code when the read fails and RTERROR
// when the variable has another type; out is written only on RTNORM, so the caller's initial value
// survives a failure.
int readShort(const wchar_t* name, short* out) {
    resbuf rb = {};
    int rc = zcedGetVar(name, &rb);
    if (rc != RTNORM) return rc;
    if (rb.restype == RTSTR) {
        // zcedGetVar allocates the string for a text variable and leaves it to the caller, so it
        // is released even though the value is of no use here.
        delete[] rb.resval.rstring;
        return RTERROR;
    }
    if (rb.restype != RTSHORT) return RTERROR;
    *out = rb.resval.rint;
    return RTNORM;
}

int writeShort(const wchar_t* name, short value) {
    resbuf rb = {};
    rb.restype = RTSHORT;
    rb.resval.rint = value;
    return zcedSetVar(name, &rb);
}

} // namespace

ZcDbDatabase* WorkingDatabase() {
    return zcdbHostApplicationServices()->workingDatabase();
}

// The record comes back open in the requested mode and the caller must close it; null means that
// nothing was left open. Failures of the two table lookups are printed, a missing working database
// is not.
ZcDbBlockTableRecord* OpenModelSpace(ZcDb::OpenMode mode) {
    ZcDbDatabase* db = WorkingDatabase();
    if (!db) return nullptr;
    ZcDbBlockTable* blocks = nullptr;
    Zcad::ErrorStatus es = db->getBlockTable(blocks, ZcDb::kForRead);
    if (es != Zcad::eOk) {
        zcutPrintf(L"\nError cannot access block table: %s", zcadErrorStatusText(es));
        return nullptr;
    }
    ZcDbBlockTableRecord* space = nullptr;
    es = blocks->getAt(ZCDB_MODEL_SPACE, space, mode);
    // The record stays open independently of its table, so the table can be closed before the
    // result is tested, which covers both outcomes with one call.
    blocks->close();
    if (es != Zcad::eOk) {
        zcutPrintf(L"\nError - Cannot access blocktable record: %s", zcadErrorStatusText(es));
        return nullptr;
    }
    return space;
}

// Any failure of OpenModelSpace is reported as eNotOpenForRead, whatever the real cause; the
// detail is only in the text printed there. out is then untouched.
Zcad::ErrorStatus GetModelSpaceId(ZcDbObjectId* out) {
    ZcDbBlockTableRecord* space = OpenModelSpace(ZcDb::kForRead);
    if (!space) return Zcad::eNotOpenForRead;
    *out = space->objectId();
    space->close();
    return Zcad::eOk;
}

// On success the database owns the entity, which is still open, so the caller closes it and must
// not delete it. On any error the entity was not added and remains the caller's to free. out may
// be null when the id is not wanted.
Zcad::ErrorStatus AppendToModelSpace(ZcDbObjectId* out, ZcDbEntity* entity) {
    ZcDbDatabase* db = WorkingDatabase();
    if (!db) return Zcad::eNoDatabase;
    ZcDbBlockTable* blocks = nullptr;
    Zcad::ErrorStatus es = db->getBlockTable(blocks, ZcDb::kForRead);
    if (es != Zcad::eOk) {
        zcutPrintf(L"\nError cannot access block table: %s", zcadErrorStatusText(es));
        return es;
    }
    ZcDbBlockTableRecord* space = nullptr;
    es = blocks->getAt(ZCDB_MODEL_SPACE, space, ZcDb::kForWrite);
    if (es != Zcad::eOk) {
        zcutPrintf(L"\nError - Cannot access blocktable record: %s", zcadErrorStatusText(es));
        blocks->close();
        return es;
    }
    ZcDbObjectId id;
    es = space->appendZcDbEntity(id, entity);
    if (es != Zcad::eOk)
        zcutPrintf(L"\nError - Cannot add to entity to model space: %s", zcadErrorStatusText(es));
    else if (out)
        *out = id;
    space->close();
    blocks->close();
    return es;
}

Zcad::ErrorStatus EraseObjectById(ZcDbObjectId id) {
    ZcDbObject* object = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(object, id, ZcDb::kForWrite);
    if (es != Zcad::eOk) return es;
    es = object->erase();
    // The object is closed even when erase refuses, or it would stay open for write. The erase
    // error takes precedence; the close status is returned only when the erase itself went well.
    Zcad::ErrorStatus closed = object->close();
    return es != Zcad::eOk ? es : closed;
}

int GetEntityExtents(const ZcDbObjectId* id, ZcDbExtents* out) {
    ZcDbEntity* entity = nullptr;
    if (!id || !out || zcdbOpenObject(entity, *id, ZcDb::kForRead) != Zcad::eOk) return 0;
    ZcDbExtents extents;
    Zcad::ErrorStatus es = entity->getGeomExtents(extents);
    entity->close();
    // An entity can report success and still have an empty box, so validity is checked as well.
    // out is written only when 1 is returned.
    if (es != Zcad::eOk || !extents.isValid()) return 0;
    *out = extents;
    return 1;
}

// Compares the direct owner only: an entity inside a block is owned by that block's record, not by
// the space in which the block is inserted. An object that can't be opened counts as not owned.
bool IsOwnedBy(const ZcDbObjectId* owner, const ZcDbObjectId* object) {
    ZcDbObject* o = nullptr;
    if (!owner || !object || zcdbOpenObject(o, *object, ZcDb::kForRead) != Zcad::eOk) return false;
    bool owned = o->ownerId() == *owner;
    o->close();
    return owned;
}

int DrawEntityById(ZcDbObjectId id) {
    ZcDbEntity* entity = nullptr;
    if (zcdbOpenObject(entity, id, ZcDb::kForRead) != Zcad::eOk) return 0;
    entity->draw();
    entity->close();
    return 1;
}

/* A new layer thawed, on, unlocked, in the colour, with the continuous line type; a layer of
 * that name that exists already is left as it is. */
int CreateLayer(const wchar_t* name, int colour) {
    ZcDbDatabase* db = WorkingDatabase();
    if (!name || !*name || !db) return 0;
    ZcDbLayerTable* layers = nullptr;
    if (db->getLayerTable(layers, ZcDb::kForWrite) != Zcad::eOk) return 0;
    // Returns 1 for an existing layer without applying colour, so success means that the layer
    // exists, not that it has the requested colour.
    if (layers->has(name)) {
        layers->close();
        return 1;
    }
    auto* record = new ZcDbLayerTableRecord();
    int ok = 0;
    ZcDbObjectId linetype;
    if (record->setName(name) != Zcad::eOk) {
        zcutPrintf(L"Unable to set layer name: %s\n", name);
    } else if (!GetLinetypeId(kContinuousLinetype, &linetype)) {
        zcutPrintf(L"Can't access line type: CONTINUOUS\n");
    } else {
        record->setIsFrozen(false);
        record->setIsOff(false);
        // VPDFLT is the setting for new viewports: false means that the layer does not start out
        // frozen in them.
        record->setVPDFLT(false);
        record->setIsLocked(false);
        record->setColor(ZcCmColor((int16_t)colour));
        record->setLinetypeObjectId(linetype);
        if (layers->add(record) != Zcad::eOk)
            zcutPrintf(L"Unable to add layer: %s\n", name);
        else
            ok = 1;
    }
    // After a successful add the layer table owns the record, so it is closed. In each failing
    // branch it never reached the database and has to be deleted instead.
    if (ok)
        record->close();
    else
        delete record;
    layers->close();
    return ok;
}

// Prints the reason itself on failure and leaves out unchanged. CreateLayer calls it with the
// layer table open for write, which is no conflict because a different table is opened here.
int GetLinetypeId(const wchar_t* name, ZcDbObjectId* out) {
    ZcDbDatabase* db = WorkingDatabase();
    ZcDbLinetypeTable* linetypes = nullptr;
    if (!db || db->getLinetypeTable(linetypes, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L"Can't access line type table\n");
        return 0;
    }
    ZcDbObjectId id;
    Zcad::ErrorStatus es = linetypes->getAt(name, id);
    linetypes->close();
    if (es != Zcad::eOk) {
        zcutPrintf(L"Can't access line type: %s\n", name ? name : L"");
        return 0;
    }
    *out = id;
    return 1;
}

// On true the table is open for write and the caller must close it. That close also releases the
// document lock through SortentsLockRelease, so a caller that keeps the table open keeps the
// document locked too. On false *out is null and no lock remains.
bool GetModelSpaceSortents(ZcDbSortentsTable** out) {
    if (!out) return false;
    *out = nullptr;
    ZcDbDatabase* db = WorkingDatabase();
    if (!db) return false;
    ZcDbBlockTable* blocks = nullptr;
    if (db->getBlockTable(blocks, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L"\nCouldn't get the block table");
        return false;
    }
    ZcApDocument* document = zcDocManagerPtr()->document(db);
    // The lock comes before sortentsOfBlock because that may create the dictionary and the table,
    // which are changes to the drawing. With no document for the database, or a refused lock, the
    // work goes on unlocked and locked records that there is nothing to undo.
    bool locked = document && zcDocManagerPtr()->lockDocument(document) == Zcad::eOk;
    ZcDbBlockTableRecord* space = nullptr;
    Zcad::ErrorStatus es = blocks->getAt(ZCDB_MODEL_SPACE, space, ZcDb::kForRead);
    blocks->close();
    ZcDbSortentsTable* table = nullptr;
    if (es != Zcad::eOk) {
        zcutPrintf(L"\nCouldn't get the MODEL_SPACE block record opened");
    } else {
        table = sortentsOfBlock(space);
        space->close();
        if (!table) zcutPrintf(L"\nCouldn't get or create AcDbSortEntsTable of Model Space");
    }
    if (!table) {
        // No table means no reactor to do the unlocking, so this path does it by hand.
        if (locked) zcDocManagerPtr()->unlockDocument(document);
        return false;
    }
    // Attached last, once no failure can follow. From here the reactor alone is responsible for
    // the unlock; a second unlock in this function would release the document twice.
    if (locked) table->addReactor(new SortentsLockRelease(document, table));
    *out = table;
    return true;
}

// Passes the two ids in the order a, b, and the host arranges them in that order, the first one
// lowest: b ends up drawn over a. Other entities are not named in the list.
void SetRelativeDrawOrder(const ZcDbObjectId* a, const ZcDbObjectId* b) {
    ZcDbSortentsTable* table = nullptr;
    if (!a || !b || !GetModelSpaceSortents(&table)) return;
    ZcDbObjectIdArray ids;
    ids.append(*a);
    ids.append(*b);
    Zcad::ErrorStatus es = table->setRelativeDrawOrder(ids);
    if (es != Zcad::eOk)
        zcutPrintf(L" Cannot set relative draw order: %s\n", zcadErrorStatusText(es));
    table->close();
}

void MoveToTopOfDrawOrder(const ZcDbObjectId* id) {
    ZcDbSortentsTable* table = nullptr;
    if (!id || !GetModelSpaceSortents(&table)) return;
    Zcad::ErrorStatus es = table->moveToTop(idList(*id));
    if (es != Zcad::eOk)
        zcutPrintf(L" Cannot move entity to top of draw order: %s\n", zcadErrorStatusText(es));
    table->close();
}

int MoveToBottomOfDrawOrder(ZcDbObjectId id) {
    short sortents = 0;
    // The variable is written only when one of the bits is missing. For example 0x60 gives 0x60 |
    // 0x7F = 0x7F, while a value that already holds all seven bits causes no write. If the
    // variable can't be read as a short, the move is still tried.
    if (readShort(kSortentsVar, &sortents) == RTNORM &&
        (sortents & kSortentsAllBits) != kSortentsAllBits)
        writeShort(kSortentsVar, (short)(sortents | kSortentsAllBits));
    ZcDbEntity* entity = nullptr;
    if (zcdbOpenObject(entity, id, ZcDb::kForWrite) != Zcad::eOk) return 0;
    // Goes through the entity's owner instead of model space, so an entity in a paper space layout
    // or in a block is moved within its own block's order. Unlike GetModelSpaceSortents, this
    // route takes no document lock.
    ZcDbSortentsTable* table = GetOwnerSortents(entity);
    if (!table) {
        entity->close();
        return 0;
    }
    table->moveToBottom(idList(id));
    table->close();
    entity->close();
    return 1;
}

// The table is returned open for write and the caller closes it. The entity must be open, since
// its owner id is read from it; null comes back for an entity that has no owner yet.
ZcDbSortentsTable* GetOwnerSortents(ZcDbEntity* entity) {
    if (!entity || entity->ownerId().isNull()) return nullptr;
    ZcDbBlockTableRecord* owner = nullptr;
    if (zcdbOpenObject(owner, entity->ownerId(), ZcDb::kForRead) != Zcad::eOk) return nullptr;
    ZcDbSortentsTable* table = sortentsOfBlock(owner);
    owner->close();
    return table;
}

// Used as a pair with the same list. With restore 0 the list is emptied, everything except keep is
// hidden, and the entities that were invisible already are noted. With restore set, all entities
// not in the list are shown. Example: A visible, B invisible, keep C. The first call hides A and
// notes B; the second shows A and C and leaves B invisible. With keep null everything is hidden.
int IsolateModelSpaceEntity(const ZcDbObjectId* keep, ZcDbObjectIdArray* hidden, int restore) {
    if (!hidden) return 0;
    ZcDbBlockTableRecord* space = OpenModelSpace(ZcDb::kForWrite);
    if (!space) return 0;
    ZcDbBlockTableRecordIterator* it = nullptr;
    if (space->newIterator(it) != Zcad::eOk || !it) {
        space->close();
        return 0;
    }
    if (!restore) hidden->removeAll();
    for (; !it->done(); it->step()) {
        ZcDbEntity* entity = nullptr;
        // An entity that can't be opened for write, for instance because it is open elsewhere or
        // on a locked layer, is passed over, and the walk goes on.
        if (it->getEntity(entity, ZcDb::kForWrite) != Zcad::eOk) continue;
        ZcDbObjectId id = entity->objectId();
        if (restore) {
            // contains searches the list from the start for each entity, so the cost of restoring
            // grows with the number of entities that were invisible beforehand.
            if (!hidden->contains(id)) entity->setVisibility(ZcDb::kVisible);
        } else if (!keep || id != *keep) {
            if (entity->visibility() == ZcDb::kInvisible)
                hidden->append(id);
            else
                entity->setVisibility(ZcDb::kInvisible);
        }
        entity->close();
    }
    // newIterator hands over an allocated iterator. It is deleted before the block record it walks
    // is closed.
    delete it;
    space->close();
    return 1;
}

// Ids that can't be opened, such as erased ones, are skipped, and the result is 1 in every case, a
// null list included.
int SetEntitiesVisible(const ZcDbObjectIdArray* ids, int show) {
    if (!ids) return 1;
    for (const ZcDbObjectId& id : *ids) {
        ZcDbEntity* entity = nullptr;
        if (zcdbOpenObject(entity, id, ZcDb::kForWrite) != Zcad::eOk) continue;
        entity->setVisibility(show ? ZcDb::kVisible : ZcDb::kInvisible);
        entity->close();
    }
    return 1;
}

bool IsDrawingWritable() {
    short value = 0;
    return readShort(kWriteStatVar, &value) == RTNORM && value != 0;
}

// Paper space needs both conditions: tilemode 0 means a layout is current, and cvport 1 is the
// layout's own viewport. Working in model space through a floating viewport gives tilemode 0 with
// cvport above 1, hence false.
bool IsPaperSpaceCurrent() {
    short tile = 1, viewport = 0;
    return readShort(kTileModeVar, &tile) == RTNORM && tile == 0 &&
           readShort(kViewportVar, &viewport) == RTNORM && viewport == 1;
}

// Returns the former value so that the caller can pass it back later to restore it. 0 stands both
// for a former value of 0 and for a variable that could not be exchanged. The name comes from the
// prompt table.
int ExchangeHostVar1074(int value) {
    const wchar_t* name = GetPrompt(kPromptExplodeVar);
    resbuf rb = {};
    if (zcedGetVar(name, &rb) != RTNORM) return 0;
    if (rb.restype == RTSTR) delete[] rb.resval.rstring;
    if (rb.restype != RTSHORT) return 0; // a 16-bit switch, or nothing to exchange
    short previous = rb.resval.rint;
    rb.resval.rint = (short)value; // the variable keeps its own type
    zcedSetVar(name, &rb);
    return previous;
}

// out must not be null; it is written only when the result is RTNORM.
int GetShortVariable(const wchar_t* name, int* out) {
    short value = 0;
    int rc = readShort(name, &value);
    if (rc == RTNORM) *out = value;
    return rc;
}

// For a text variable the string in out is allocated by the host and becomes the caller's to free.
int GetVariableValue(const wchar_t* name, resbuf* out) {
    return zcedGetVar(name, out);
}

// Two modes. With a null buffer the host's own string is returned, even when empty, and the caller
// frees it with delete[]. With a buffer the text is copied, cut to length - 1 characters, and the
// host's string is freed here; an empty value or a length below 1 then gives null.
wchar_t* GetStringVariable(const wchar_t* name, wchar_t* buffer, int length) {
    resbuf rb = {};
    if (zcedGetVar(name, &rb) != RTNORM || rb.restype != RTSTR || !rb.resval.rstring) {
        return nullptr;
    }
    wchar_t* text = rb.resval.rstring;
    if (!buffer) return text;
    if (!*text || length <= 0) {
        delete[] text;
        return nullptr;
    }
    wcsncpy(buffer, text, (size_t)length - 1);
    // wcsncpy writes no terminator when the text fills the space, so it is set here. With length
    // 5, "ABCDEFG" becomes "ABCD".
    buffer[length - 1] = 0;
    delete[] text;
    return buffer;
}

const wchar_t* UnitName(int code) {
    // Codes outside 1 to 20, and 0 (undefined) as well, are treated as inches, so the conversion
    // always gets a real unit name.
    return code >= 1 && code <= 20 ? kUnitNames[code] : kUnitNames[1];
}

// The factor is what one unit of from measures in to: 1 to 4 (inch to millimetre) gives 25.4. When
// the host can't convert, out is 1.0, so a caller that ignores the result carries on unscaled.
int ConvertUnitFactor(int from, int to, double* out) {
    if (zcutCvUnit(1.0, UnitName(from), UnitName(to), out) == RTNORM) return 1;
    *out = 1.0;
    return 0;
}

void PrintUnitConversions() {
    static const int pairs[][2] = {{1, 5}, {5, 1}, {1, 4},  {4, 1}, {4, 5}, {5, 4}, {1, 2},
                                   {1, 3}, {1, 1}, {1, 10}, {5, 6}, {5, 7}, {5, 8}};
    for (const auto& p : pairs) {
        double factor = 1.0;
        ConvertUnitFactor(p[0], p[1], &factor);
        zcutPrintf(L"\t%s\t->\t%f\t->\t%s\n", UnitName(p[0]), factor, UnitName(p[1]));
    }
}

// Codes 1 to 10 are mapped through the table, 11 to 20 are the same in both numberings, and the
// rest becomes 0, undefined. For example 1 gives 4 (millimetre) and 5 gives 1 (inch), but 12 stays
// 12.
int RasterUnitsToDrawingUnits(int rasterUnits) {
    if (rasterUnits >= 1 && rasterUnits <= 10) return kRasterToDrawingUnits[rasterUnits];
    if (rasterUnits >= 11 && rasterUnits <= 20) return rasterUnits;
    return 0;
}

namespace {

bool equalsIgnoringCase(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; a++, b++)
        if (towupper(*a) != towupper(*b)) return false;
    // The loop stops at the end of the shorter text, so the two are equal only if both have
    // reached their terminator here.
    return *a == *b;
}

// The host's search for name; 1 with the found path in found (1024 characters).
int findFile(const wchar_t* name, wchar_t* found) {
    return zcedFindFile(name, found, 1024) == RTNORM ? 1 : 0;
}

} // namespace

/* The file named by the drawing-name variable: looked up as it is when it has a folder and
 * an extension, else with each extension of the list appended in turn. */
int FindFileFromVariable(wchar_t* path, wchar_t* extension, const wchar_t* const* extensions) {
    // path must hold 1024 characters and extension 32; both are written only on success.
    // extensions is a list ended by a null pointer, and may itself be null.
    wchar_t name[1024] = {};
    if (!GetStringVariable(GetPrompt(kPromptDrawingNameVar), name, 1024)) return 0;
    // A drawing that has never been saved carries only the host's placeholder name, so there is no
    // file to look for.
    if (equalsIgnoringCase(name, GetPrompt(kPromptUnsavedDrawingName))) return 0;
    wchar_t drive[1024], folder[1024], base[1024], ext[1024], found[1024] = {};
    SplitPath(name, drive, folder, base, ext);
    int ok = 0;
    if (folder[0] && ext[0]) {
        ok = findFile(name, found);
    } else {
        // The extension is added to the whole name, not put in place of an existing one: a name
        // "plan.a" without a folder is tried as "plan.a.b" for the entry ".b". The first entry
        // that is found wins, so the order of the list is the order of preference.
        for (int i = 0; !ok && extensions && extensions[i]; i++) {
            wchar_t candidate[1024];
            swprintf(candidate, 1024, L"%ls%ls", name, extensions[i]);
            ok = findFile(candidate, found);
        }
    }
    if (!ok) {
        zcutPrintf(GetPrompt(kPromptFileNotFound), name);
        return 0;
    }
    // The extension is taken from the file actually found, with its dot, so the caller learns
    // which entry of the list matched.
    const wchar_t* dot = wcsrchr(found, L'.');
    wcsncpy(extension, dot ? dot : L"", 31);
    extension[31] = 0;
    wcsncpy(path, found, 1023);
    path[1023] = 0;
    return 1;
}

int LoadHostModule(const wchar_t* file) {
    wchar_t found[1024] = {};
    // The search runs first so that the linker gets a full path, and so that a missing file and a
    // module that fails to load give different messages.
    if (!file || !findFile(file, found)) {
        zcutPrintf(L"\nCouldn't find path for ZEL module: %s", file ? file : L"");
        return 0;
    }
    auto* linker = ZcRxDynamicLinker::cast(zcrxSysRegistry()->at(L"DynamicLinker"));
    if (!linker || !linker->loadModule(found, false)) {
        zcutPrintf(L"\nCould not load ZEL module: %s ", found);
        return 0;
    }
    return 1;
}

int GetDclFileId() {
    return interact().dclFileId;
}

void SetDclFileId(int id) {
    interact().dclFileId = id;
}

int LoadDclFile() {
    // The host's dialog service finds the file on the support path by this name.
    static const wchar_t kDialogFile[] = L"kova.dcl";
    int id = 0;
    if (zds_load_dialog(kDialogFile, &id) != RTNORM) {
        std::wstring text = GetDlgPrompt(kDlgPromptDialogFileMissing);
        text += kDialogFile;
        zcdbFail(text.c_str());
        return 0;
    }
    // The id is stored only after a successful load, so a failed attempt leaves the earlier one in
    // place.
    SetDclFileId(id);
    RefreshDialogSwitches();
    auto& names = interact().colorNames;
    for (int i = 0; i < kColorNameCount; i++) {
        // Colours 0 to 7 take consecutive prompts starting at kDlgPromptFirstColorName, so those
        // prompts must stay together and in order. From 8 on the name is the number itself, "8",
        // "9" and so on.
        if (i < 8) {
            wcsncpy(names[i], GetDlgPrompt(kDlgPromptFirstColorName + i), kColorNameChars - 1);
            names[i][kColorNameChars - 1] = 0;
        } else {
            swprintf(names[i], kColorNameChars, L"%d", i);
        }
    }
    return 1;
}

// The pointer refers to the shared table filled by LoadDclFile, so it must not be freed, and
// loading the dialog file again rewrites the text behind it. An index out of range gives an empty
// string, never null.
const wchar_t* GetColorName(int color) {
    if (color < 0 || color >= kColorNameCount) return L"";
    return interact().colorNames[color];
}
