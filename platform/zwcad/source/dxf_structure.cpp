// dxf_structure.cpp - what every drawing must hold before it is saved (the standard tables,
// dictionaries and block records), the registered applications, and replacing a drawing file
// whole.
#include "dxf_internal.h"
#include "zcimage.h"
#include "files/replace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zwdxf;

// ---- Structure every drawing has -------------------------------------------------------------

namespace {

ZwRawRecord* rawOf(const std::wstring& type, std::vector<ZwRawGroup> groups) {
    return new ZwRawRecord{type, std::move(groups)};
}

// Adds an object with a raw record; null when no handle is left.
template <class T> T* addRaw(ZcDbDatabase* db, T* o, ZwRawRecord* raw, ZcDbObjectId owner) {
    o->zwSetRaw(raw);
    ZcDbSlot* s = zwDbAddWithHandle(db, o, 0);
    if (!s) {
        delete o;
        return nullptr;
    }
    s->writer = false;
    o->zwSetOwnerDirect(owner);
    return o;
}

// A record of the table of registered applications (APPID); false when no handle is left.
bool addAppRecord(ZcDbDatabase* db, ZwRawObject* table, const std::wstring& name) {
    auto* rec = addRaw(db, new ZwRawObject(ZwRawObject::kTableRecord),
                       rawOf(L"APPID", {{kHandleSlot, L"5"},
                                        {kOwnerSlot, L""},
                                        {100, kW.symbolRecord},
                                        {100, kW.regAppRecord},
                                        {2, name},
                                        {70, L"0"}}),
                       table->objectId());
    if (!rec) return false;
    table->zwChildren().append(rec->objectId());
    return true;
}

} // namespace

namespace zwdxf {

std::wstring tableName(const ZcDbObject* t) {
    if (ZcDbLinetypeTable::cast(t)) return L"LTYPE";
    if (ZcDbLayerTable::cast(t)) return L"LAYER";
    if (ZcDbTextStyleTable::cast(t)) return L"STYLE";
    if (ZcDbDimStyleTable::cast(t)) return L"DIMSTYLE";
    if (ZcDbBlockTable::cast(t)) return L"BLOCK_RECORD";
    std::optional<ZwRawGroup> n = t->zwRaw() ? rawGroup(*t->zwRaw(), 2) : std::nullopt;
    return n ? trim(n->text()) : L"";
}

} // namespace zwdxf

// The standard tables in their order (those the host does not model as raw tables: VPORT,
// VIEW, UCS, APPID with the record "ACAD", DIMSTYLE) and the begin and end markers of every
// block. False when no handle was left for them.
bool zwDxfEnsureStructure(ZcDbDatabase* db) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    auto& tables = d->tables;
    tables.erase(std::remove_if(tables.begin(), tables.end(),
                                [](const ZcDbObjectId& id) { return !id.isValid(); }),
                 tables.end());
    const wchar_t* order[] = {L"VPORT", L"LTYPE", L"LAYER",    L"STYLE",       L"VIEW",
                              L"UCS",   L"APPID", L"DIMSTYLE", L"BLOCK_RECORD"};
    size_t at = 0; // where the next missing table goes: after the last standard one found
    for (const wchar_t* name : order) {
        auto it = std::find_if(tables.begin(), tables.end(), [&](const ZcDbObjectId& id) {
            return tableName(id.slot()->obj) == name;
        });
        if (it != tables.end()) {
            at = static_cast<size_t>(it - tables.begin()) + 1;
            continue;
        }
        ZcDbObjectId id;
        std::wstring n = name;
        if (n == L"LTYPE" || n == L"LAYER" || n == L"STYLE" || n == L"BLOCK_RECORD" ||
            n == L"DIMSTYLE") {
            id = tableSlot(d, n);
        } else {
            std::vector<ZwRawGroup> g = {
                {kHandleSlot, L"5"}, {kOwnerSlot, L""}, {100, kW.symbolTable}, {70, L"0"}};
            auto* t = addRaw(db, new ZwRawObject(ZwRawObject::kTable), rawOf(kW.table, g),
                             ZcDbObjectId());
            if (!t) return false;
            if (n == L"APPID" && !addAppRecord(db, t, kDxfHostApplication)) return false;
            {
                auto& g = const_cast<ZwRawRecord*>(t->zwRaw())->groups();
                g.insert(g.begin(), {2, n});
            }
            id = t->objectId();
        }
        if (id.isNull()) continue;
        tables.insert(tables.begin() + static_cast<long>(at), id);
        at++;
    }
    ZcDbSlot* bts = d->blockTable.slot();
    if (!bts || !bts->obj) return true;
    for (const ZcDbObjectId& rid : static_cast<ZcDbSymbolTable*>(bts->obj)->zwRecords()) {
        if (!rid.isValid()) continue;
        auto* btr = static_cast<ZcDbBlockTableRecord*>(rid.slot()->obj);
        ZcDbObjectId begin = btr->zwBlockBegin(), end = btr->zwBlockEnd();
        if (begin.isNull() || !begin.isValid()) {
            std::wstring name = btr->zwName();
            auto* b = addRaw(db, new ZwRawEntity,
                             rawOf(kW.block, {{kHandleSlot, L"5"},
                                              {kOwnerSlot, L""},
                                              {100, kW.entity},
                                              {8, L"0"},
                                              {100, kW.blockBegin},
                                              {2, name},
                                              {70, L"0"},
                                              {10, L"0.0"},
                                              {20, L"0.0"},
                                              {30, L"0.0"},
                                              {3, name},
                                              {1, L""}}),
                             rid);
            if (!b) return false;
            begin = b->objectId();
        }
        if (end.isNull() || !end.isValid()) {
            auto* e = addRaw(db, new ZwRawEntity,
                             rawOf(kW.endblk, {{kHandleSlot, L"5"},
                                               {kOwnerSlot, L""},
                                               {100, kW.entity},
                                               {8, L"0"},
                                               {100, kW.blockEnd}}),
                             rid);
            if (!e) return false;
            end = e->objectId();
        }
        btr->zwSetBlockEnds(begin, end);
    }
    return true;
}

// ---- Registered applications ---------------------------------------------------------------

namespace {

ZwRawObject* appidTable(ZcDbDatabase* db) {
    for (const ZcDbObjectId& id : db->zwImpl()->tables)
        if (id.isValid() && !id.isErased() && tableName(id.slot()->obj) == L"APPID")
            return ZwRawObject::cast(id.slot()->obj);
    return nullptr;
}

} // namespace

bool zwAppRegistered(ZcDbDatabase* db, const std::wstring& name) {
    ZwRawObject* t = db ? appidTable(db) : nullptr;
    if (!t) return false;
    for (const ZcDbObjectId& id : t->zwChildren()) {
        if (!id.isValid() || id.isErased() || !id.slot()->obj->zwRaw()) continue;
        auto n = rawGroup(*id.slot()->obj->zwRaw(), 2);
        if (n && zwIEquals(trim(n->text()), name)) return true;
    }
    return false;
}

bool zwRegisterApp(ZcDbDatabase* db, const std::wstring& name) {
    if (zwAppRegistered(db, name)) return true;
    if (!zwDxfEnsureStructure(db)) return false;
    ZwRawObject* t = appidTable(db);
    if (!t) return false;
    if (!addAppRecord(db, t, name)) return false;
    t->zwSetModified(true);
    return true;
}

Zcad::ErrorStatus ZcDbDatabase::readDxfFile(const wchar_t* fileName) {
    std::wstring err;
    Zcad::ErrorStatus es = zwReadDxf(this, fileName ? fileName : L"", &err);
    if (!err.empty() && zwHostOrNull()) zwOut(err + L"\n");
    return es;
}

// ---- Replacing a file --------------------------------------------------------------------------

// Replaces the file at path by bytes so that a failure at any point leaves the old file as it
// was (the shared replacement: mode and owner kept, a link followed, a read-only or held file
// refused).
bool zwWriteFileReplacing(const std::wstring& path, const std::string& bytes, std::wstring* error) {
    ReplaceOutcome o = zelReplaceFileBytes(zwNarrow(path), bytes);
    if (!o.ok() && error) *error = zwWiden(zelReplaceFaultText(o, zwNarrow(path)));
    return o.ok();
}
