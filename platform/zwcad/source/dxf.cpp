// dxf.cpp - ASCII DXF in and out for the host's drawings (AC1015 layout): header variables,
// the tables LTYPE, LAYER, STYLE and BLOCK_RECORD (with empty VPORT, VIEW, UCS, APPID and
// DIMSTYLE tables so that other programs find what they expect), the model and paper space
// blocks, the entities of zcdb.h, and the objects DICTIONARY, SORTENTSTABLE and custom objects.
//
// Entities go through the same group lists as entity lists; only the angle groups that DXF
// keeps in degrees are converted. Reading keeps every handle. Objects of classes the host does
// not know are dropped on reading (and their dictionary entries with them); entities of
// unknown types are skipped and counted in the error text.
#include "dxfnames.h"
#include "zwstate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <set>

namespace {

// ---- Writing ---------------------------------------------------------------------------------

// Characters 0x80..0x9F of code page 1252 (0: unassigned there).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code page 1252 byte of a character, or 0 when it has none.
unsigned char cp1252Byte(uint32_t c) {
    if (c >= 0xA0 && c <= 0xFF) return static_cast<unsigned char>(c);
    for (int i = 0; i < 32; i++)
        if (kCp1252High[i] && kCp1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// Text of a DXF value in the drawing's code page (1252): ASCII and the page's characters as
// bytes, every other character as \U+XXXX (UTF-16 units), as drawings of this version do.
std::string dxfText(const std::wstring& v) {
    std::string out;
    char buf[16];
    auto unit = [&](unsigned u) {
        std::snprintf(buf, sizeof buf, "\\U+%04X", u);
        out += buf;
    };
    for (wchar_t wc : v) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c > 0xFFFF && c <= 0x10FFFF) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (c < 0x20 && c != 0) {
            unit(c); // a control character would break the line structure
        } else if (unsigned char b = cp1252Byte(c)) {
            out += static_cast<char>(b);
        } else if (c != 0) {
            unit(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    return out;
}

struct Writer {
    FILE* f = nullptr;
    uint64_t nextHandle = 0; // for BLOCK/ENDBLK and empty tables
    bool failed = false;

    void code(int c, const std::wstring& v) {
        if (std::fprintf(f, "%3d\n%s\n", c, dxfText(v).c_str()) < 0) failed = true;
    }
    void real(int c, double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v == 0 ? 0.0 : v);
        if (std::strchr(buf, 'e') == nullptr && std::strchr(buf, '.') == nullptr)
            std::strcat(buf, ".0");
        if (std::fprintf(f, "%3d\n%s\n", c, buf) < 0) failed = true;
    }
    void integer(int c, int64_t v) { code(c, std::to_wstring(v)); }
    void handle(int c, uint64_t h) {
        wchar_t buf[20];
        swprintf(buf, 20, L"%llX", static_cast<unsigned long long>(h));
        code(c, buf);
    }
    void handle(int c, ZcDbObjectId id) { handle(c, id.isNull() ? 0 : id.handle().value()); }
    void point(int c, const ZcGePoint3d& p, bool z = true) {
        real(c, p.x);
        real(c + 10, p.y);
        if (z) real(c + 20, p.z);
    }
    uint64_t fresh() { return nextHandle++; }
};

bool degreeGroup(const std::wstring& type, int code) {
    return ((type == L"ARC" || type == L"TEXT") && (code == 50 || code == 51));
}

// Extension dictionary and persistent reactors, written after the handle.
void writeOwnerGroups(Writer& w, const ZcDbObject* o) {
    const ZcDbObjectIdArray* rs = o->reactors();
    std::vector<ZcDbObjectId> live;
    for (const ZcDbObjectId& id : *rs)
        if (id.isValid() && !id.isErased()) live.push_back(id);
    if (!live.empty()) {
        w.code(102, kDxfReactorsGroup);
        for (ZcDbObjectId id : live)
            w.handle(330, id);
        w.code(102, L"}");
    }
    ZcDbObjectId x = o->extensionDictionary();
    if (!x.isNull() && x.isValid() && !x.isErased()) {
        w.code(102, kDxfXdictionaryGroup);
        w.handle(360, x);
        w.code(102, L"}");
    }
}

void writeGroups(Writer& w, const std::wstring& type, const ZwGroupList& g, bool paper) {
    for (const ZwGroup& x : g) {
        if (x.code < 0 || x.code == 0 || x.code == 5 || x.code == 330)
            continue; // written by the caller
        switch (x.kind) {
        case ZwGroup::kText:
            if (type == L"MTEXT" && x.code == 1) { // long contents: 3 groups, then the rest
                size_t pos = 0;
                for (; x.text.size() - pos > 250; pos += 250)
                    w.code(3, x.text.substr(pos, 250));
                w.code(1, x.text.substr(pos));
                break;
            }
            w.code(x.code, x.text);
            if (paper && x.code == 100 && x.text == kDxfSubclassEntity) w.integer(67, 1);
            break;
        case ZwGroup::kReal:
            w.real(x.code, degreeGroup(type, x.code) ? x.real * 180.0 / M_PI : x.real);
            break;
        case ZwGroup::kInt:
            w.integer(x.code, x.integer);
            break;
        case ZwGroup::kPoint:
            w.point(x.code, x.point, type != L"LWPOLYLINE");
            break;
        case ZwGroup::kHandle:
            w.handle(x.code, x.id);
            break;
        }
    }
}

void writeEntity(Writer& w, const ZcDbEntity* e, bool paper = false) {
    ZwGroupList g;
    zwEntityGroups(e, g);
    std::wstring type = e->zwDxfName();
    w.code(0, type);
    w.handle(5, e->objectId());
    writeOwnerGroups(w, e);
    w.handle(330, e->ownerId());
    writeGroups(w, type, g, paper);
    if (auto* pl = ZcDb2dPolyline::cast(e)) {
        for (int i = 0; i < pl->numVertices(); i++)
            writeEntity(w, pl->vertexAt(i), paper);
        if (pl->sequenceEnd()) writeEntity(w, pl->sequenceEnd(), paper);
    }
}

void writeHeader(Writer& w, ZcDbDatabase* db, uint64_t seed) {
    w.code(0, L"SECTION");
    w.code(2, L"HEADER");
    w.code(9, kDxfVersionVariable);
    w.code(1, L"AC1015");
    w.code(9, L"$DWGCODEPAGE");
    w.code(3, L"ANSI_1252");
    w.code(9, L"$HANDSEED");
    w.handle(5, seed);
    std::vector<std::pair<std::wstring, int>> vars;
    zwHeaderVariables(vars);
    auto& header = db->zwImpl()->header;
    for (auto& [name, code] : vars) {
        auto it = header.find(name);
        if (it == header.end()) continue;
        const ZwGroup& g = it->second;
        w.code(9, L"$" + name);
        if (code == -2)
            w.point(10, g.point, false);
        else if (code == -3)
            w.point(10, g.point, true);
        else if (g.kind == ZwGroup::kText)
            w.code(code, g.text);
        else if (g.kind == ZwGroup::kReal)
            w.real(code, g.real);
        else
            w.integer(code, g.integer);
    }
    w.code(0, L"ENDSEC");
}

void writeClasses(Writer& w, const std::set<ZcRxClass*>& classes) {
    w.code(0, L"SECTION");
    w.code(2, L"CLASSES");
    for (ZcRxClass* c : classes) {
        w.code(0, L"CLASS");
        w.code(1, c->dxfName());
        w.code(2, c->name());
        w.code(3, c->appName() ? c->appName() : L"");
        w.integer(90, c->proxyFlags());
        w.integer(91, 0);
        w.integer(280, 0);
        w.integer(281, 0);
    }
    w.code(0, L"ENDSEC");
}

void tableHead(Writer& w, const wchar_t* name, uint64_t handle, int count) {
    w.code(0, L"TABLE");
    w.code(2, name);
    w.handle(5, handle);
    w.handle(330, uint64_t{0});
    w.code(100, kDxfSubclassSymbolTable);
    w.integer(70, count);
}

void recordHead(Writer& w, const wchar_t* type, const wchar_t* sub, ZcDbSymbolTableRecord* r) {
    w.code(0, type);
    w.handle(5, r->objectId());
    writeOwnerGroups(w, r);
    w.handle(330, r->ownerId());
    w.code(100, kDxfSubclassSymbolTableRecord);
    w.code(100, sub);
    w.code(2, r->zwName());
}

template <class Fn> void forRecords(ZcDbObjectId table, Fn fn) {
    ZcDbSymbolTable* t = static_cast<ZcDbSymbolTable*>(table.slot()->obj);
    for (const ZcDbObjectId& id : t->zwRecords())
        if (!id.isErased() && id.slot()->obj)
            fn(static_cast<ZcDbSymbolTableRecord*>(id.slot()->obj));
}

int liveCount(ZcDbObjectId table) {
    int n = 0;
    forRecords(table, [&](ZcDbSymbolTableRecord*) { n++; });
    return n;
}

void emptyTable(Writer& w, const wchar_t* name) {
    tableHead(w, name, w.fresh(), 0);
    if (std::wstring(name) == L"APPID") {
        w.code(0, L"APPID");
        w.handle(5, w.fresh());
        w.handle(330, uint64_t{0});
        w.code(100, kDxfSubclassSymbolTableRecord);
        w.code(100, kDxfSubclassRegAppTableRecord);
        w.code(2, kDxfHostApplication);
        w.integer(70, 0);
    }
    w.code(0, L"ENDTAB");
}

void writeTables(Writer& w, ZcDbDatabase* db) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    w.code(0, L"SECTION");
    w.code(2, L"TABLES");
    emptyTable(w, L"VPORT");
    tableHead(w, L"LTYPE", d->linetypeTable.handle().value(), liveCount(d->linetypeTable));
    forRecords(d->linetypeTable, [&](ZcDbSymbolTableRecord* r) {
        auto* lt = static_cast<ZcDbLinetypeTableRecord*>(r);
        recordHead(w, L"LTYPE", kDxfSubclassLinetypeTableRecord, r);
        w.integer(70, 0);
        w.code(3, lt->comments());
        w.integer(72, 65);
        w.integer(73, lt->numDashes());
        w.real(40, lt->patternLength());
        for (int i = 0; i < lt->numDashes(); i++) {
            w.real(49, lt->dashLengthAt(i));
            w.integer(74, 0);
        }
    });
    w.code(0, L"ENDTAB");
    tableHead(w, L"LAYER", d->layerTable.handle().value(), liveCount(d->layerTable));
    forRecords(d->layerTable, [&](ZcDbSymbolTableRecord* r) {
        auto* l = static_cast<ZcDbLayerTableRecord*>(r);
        recordHead(w, L"LAYER", kDxfSubclassLayerTableRecord, r);
        w.integer(70, (l->isFrozen() ? 1 : 0) | (l->VPDFLT() ? 2 : 0) | (l->isLocked() ? 4 : 0));
        int c = l->color().colorIndex();
        w.integer(62, l->isOff() ? -c : c);
        std::wstring lt = L"Continuous";
        if (ZcDbSlot* s = l->linetypeObjectId().slot(); s && s->obj)
            lt = static_cast<ZcDbSymbolTableRecord*>(s->obj)->zwName();
        w.code(6, lt);
        w.integer(370, -3);
    });
    w.code(0, L"ENDTAB");
    tableHead(w, L"STYLE", d->styleTable.handle().value(), liveCount(d->styleTable));
    forRecords(d->styleTable, [&](ZcDbSymbolTableRecord* r) {
        auto* s = static_cast<ZcDbTextStyleTableRecord*>(r);
        recordHead(w, L"STYLE", kDxfSubclassTextStyleTableRecord, r);
        w.integer(70, 0);
        w.real(40, s->textSize());
        w.real(41, s->xScale());
        w.real(50, 0);
        w.integer(71, 0);
        w.real(42, s->textSize() > 0 ? s->textSize() : 2.5);
        w.code(3, s->fileName());
        w.code(4, L"");
    });
    w.code(0, L"ENDTAB");
    emptyTable(w, L"VIEW");
    emptyTable(w, L"UCS");
    emptyTable(w, L"APPID");
    emptyTable(w, L"DIMSTYLE");
    tableHead(w, L"BLOCK_RECORD", d->blockTable.handle().value(), liveCount(d->blockTable));
    forRecords(d->blockTable, [&](ZcDbSymbolTableRecord* r) {
        recordHead(w, L"BLOCK_RECORD", kDxfSubclassBlockTableRecord, r);
    });
    w.code(0, L"ENDTAB");
    w.code(0, L"ENDSEC");
}

void writeBlocks(Writer& w, ZcDbDatabase* db) {
    w.code(0, L"SECTION");
    w.code(2, L"BLOCKS");
    forRecords(db->zwImpl()->blockTable, [&](ZcDbSymbolTableRecord* r) {
        w.code(0, L"BLOCK");
        w.handle(5, w.fresh());
        w.handle(330, r->objectId());
        w.code(100, kDxfSubclassEntity);
        w.code(8, L"0");
        w.code(100, kDxfSubclassBlockBegin);
        w.code(2, r->zwName());
        w.integer(70, 0);
        w.point(10, ZcGePoint3d());
        w.code(3, r->zwName());
        w.code(1, L"");
        // Paper-space entities stay with their block here; model space goes to ENTITIES.
        auto* btr = static_cast<ZcDbBlockTableRecord*>(r);
        if (!zwIEquals(r->zwName(), ZCDB_MODEL_SPACE) && !zwIEquals(r->zwName(), ZCDB_PAPER_SPACE))
            for (const ZcDbObjectId& id : btr->zwEntities())
                if (!id.isErased() && id.slot()->obj)
                    writeEntity(w, static_cast<ZcDbEntity*>(id.slot()->obj));
        w.code(0, L"ENDBLK");
        w.handle(5, w.fresh());
        w.handle(330, r->objectId());
        w.code(100, kDxfSubclassEntity);
        w.code(8, L"0");
        w.code(100, kDxfSubclassBlockEnd);
    });
    w.code(0, L"ENDSEC");
}

void writeEntities(Writer& w, ZcDbDatabase* db) {
    w.code(0, L"SECTION");
    w.code(2, L"ENTITIES");
    for (ZcDbObjectId space : {db->zwImpl()->modelSpace, db->zwImpl()->paperSpace}) {
        ZcDbSlot* s = space.slot();
        if (!s || !s->obj) continue;
        for (const ZcDbObjectId& id : static_cast<ZcDbBlockTableRecord*>(s->obj)->zwEntities())
            if (!id.isErased() && id.slot()->obj) {
                writeEntity(w, static_cast<ZcDbEntity*>(id.slot()->obj),
                            space == db->zwImpl()->paperSpace);
            }
    }
    w.code(0, L"ENDSEC");
}

bool isCustom(const ZcDbObject* o) {
    return o->isA() && o->isA()->dxfName();
}

void writeObject(Writer& w, ZcDbObject* o, ZcDbObject* written) {
    if (auto* d = ZcDbDictionary::cast(o)) {
        w.code(0, L"DICTIONARY");
        w.handle(5, o->objectId());
        writeOwnerGroups(w, o);
        w.handle(330, o->ownerId());
        w.code(100, kDxfSubclassDictionary);
        w.integer(281, 1);
        for (auto& e : d->zwEntries()) {
            if (!e.id.isValid() || e.id.isErased()) continue;
            w.code(3, e.key);
            w.handle(350, e.id);
        }
    } else if (auto* st = ZcDbSortentsTable::cast(o)) {
        w.code(0, L"SORTENTSTABLE");
        w.handle(5, o->objectId());
        writeOwnerGroups(w, o);
        w.handle(330, o->ownerId());
        w.code(100, kDxfSubclassSortentsTable);
        w.handle(330, st->blockId());
        ZcDbObjectIdArray order;
        st->getFullDrawOrder(order);
        ZcDbSlot* bs = st->blockId().slot();
        std::vector<ZcDbObjectId> created;
        for (const ZcDbObjectId& e : static_cast<ZcDbBlockTableRecord*>(bs->obj)->zwEntities())
            if (!e.isErased()) created.push_back(e);
        // Entity i of the draw order takes the handle of entity i of the creation order as
        // its sort handle; those already in place need no entry.
        for (int i = 0; i < order.length(); i++) {
            if (order[i] == created[static_cast<size_t>(i)]) continue;
            w.handle(331, order[i]);
            w.handle(5, created[static_cast<size_t>(i)]);
        }
    } else if (isCustom(o) || (written && isCustom(written))) {
        ZcDbObject* out = written ? written : o;
        w.code(0, out->isA()->dxfName());
        w.handle(5, o->objectId());
        writeOwnerGroups(w, o);
        w.handle(330, o->ownerId());
        w.code(100, out->isA()->name());
    }
}

void writeObjects(Writer& w, ZcDbDatabase* db, const std::map<ZcDbObject*, ZcDbObject*>& repl) {
    w.code(0, L"SECTION");
    w.code(2, L"OBJECTS");
    ZcDbDatabase::Impl* d = db->zwImpl();
    if (ZcDbSlot* n = d->nod.slot(); n && n->obj) writeObject(w, n->obj, nullptr);
    for (auto& [h, s] : d->slots) {
        if (!s->obj || s->erased || s.get() == d->nod.slot()) continue;
        auto it = repl.find(s->obj);
        writeObject(w, s->obj, it == repl.end() ? nullptr : it->second);
    }
    w.code(0, L"ENDSEC");
}

} // namespace

Zcad::ErrorStatus zwWriteDxf(ZcDbDatabase* db, const std::wstring& path,
                             const std::map<ZcDbObject*, ZcDbObject*>& replacements) {
    if (!db || path.empty()) return Zcad::eInvalidInput;
    // Written to a temporary name and renamed, so a failed write leaves the old file.
    std::string target = zwNarrow(path), tmp = target + ".zwtmp";
    Writer w;
    w.f = std::fopen(tmp.c_str(), "wb");
    if (!w.f) return Zcad::eFileAccessErr;
    w.nextHandle = db->zwImpl()->nextHandle;
    std::set<ZcRxClass*> classes;
    for (auto& [h, s] : db->zwImpl()->slots)
        if (s->obj && !s->erased && isCustom(s->obj)) classes.insert(s->obj->isA());
    for (auto& [o, r] : replacements)
        if (r && isCustom(r)) classes.insert(r->isA());
    // Blocks and the empty tables take handles above every object's: six for the tables and
    // two for each block.
    uint64_t seed =
        w.nextHandle + 6 + 2 * static_cast<uint64_t>(liveCount(db->zwImpl()->blockTable)) + 1;
    writeHeader(w, db, seed);
    writeClasses(w, classes);
    writeTables(w, db);
    writeBlocks(w, db);
    writeEntities(w, db);
    writeObjects(w, db, replacements);
    w.code(0, L"EOF");
    bool ok = !w.failed && std::fclose(w.f) == 0;
    if (!ok || std::rename(tmp.c_str(), target.c_str()) != 0) {
        std::remove(tmp.c_str());
        return Zcad::eFileAccessErr;
    }
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbDatabase::dxfOut(const wchar_t* fileName, int, ZcDb::ZcDbDwgVersion) {
    return zwWriteDxf(this, fileName ? fileName : L"", {});
}

Zcad::ErrorStatus ZcDbDatabase::readDxfFile(const wchar_t* fileName) {
    std::wstring err;
    Zcad::ErrorStatus es = zwReadDxf(this, fileName ? fileName : L"", &err);
    if (es != Zcad::eOk && !err.empty() && zwHostOrNull()) zwOut(err + L"\n");
    return es;
}

// ---- Reading ------------------------------------------------------------------------------------

namespace {

struct Pair {
    int code;
    std::wstring value;
    size_t line;
};

struct Record {
    std::wstring type;
    std::vector<Pair> groups; // after the 0 group
    size_t line;
};

// One value line as text: bytes by the file's encoding, then \U+XXXX escapes (with UTF-16
// surrogate pairs joined).
std::wstring decodeText(const std::string& bytes, bool utf8) {
    std::wstring raw;
    if (utf8) {
        raw = zwWiden(bytes);
    } else {
        for (char ch : bytes) {
            unsigned char c = static_cast<unsigned char>(ch);
            uint16_t high = c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : 0;
            raw += static_cast<wchar_t>(high ? high : c);
        }
    }
    if (raw.find(L"\\U+") == std::wstring::npos) return raw;
    std::wstring out;
    for (size_t i = 0; i < raw.size(); i++) {
        unsigned u = 0;
        bool esc = raw.compare(i, 3, L"\\U+") == 0 && i + 7 <= raw.size() &&
                   std::swscanf(raw.c_str() + i + 3, L"%4x", &u) == 1 &&
                   std::iswxdigit(static_cast<wint_t>(raw[i + 6]));
        if (!esc) {
            out += raw[i];
            continue;
        }
        i += 6;
        if (u >= 0xD800 && u < 0xDC00 && raw.compare(i + 1, 3, L"\\U+") == 0 &&
            i + 8 <= raw.size()) {
            unsigned lo = 0;
            if (std::swscanf(raw.c_str() + i + 4, L"%4x", &lo) == 1 && lo >= 0xDC00 &&
                lo < 0xE000) {
                out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 7;
                continue;
            }
        }
        out += static_cast<wchar_t>(u);
    }
    return out;
}

bool readPairs(const std::wstring& path, std::vector<Pair>& out, std::wstring* err) {
    FILE* f = std::fopen(zwNarrow(path).c_str(), "rb");
    if (!f) {
        *err = L"Cannot open " + path;
        return false;
    }
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    std::fclose(f);
    if (data.compare(0, sizeof kDxfBinarySentinel - 1, kDxfBinarySentinel) == 0) {
        *err = L"DXF: binary DXF is not supported: " + path;
        return false;
    }
    // Drawings before AC1021 are in their code page (1252 taken here) with \U+XXXX for
    // other characters; later ones are UTF-8.
    size_t ver = data.find(kDxfVersionVariableBytes);
    size_t ac = ver == std::string::npos ? ver : data.find("AC10", ver);
    bool utf8 =
        ac != std::string::npos && ac + 6 <= data.size() && data.compare(ac, 6, "AC1021") >= 0;
    size_t pos = 0, line = 0;
    auto next = [&](std::string& s) {
        if (pos >= data.size()) return false;
        size_t e = data.find('\n', pos);
        s = data.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
        pos = e == std::string::npos ? data.size() : e + 1;
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
            s.pop_back();
        line++;
        return true;
    };
    std::string c, v;
    while (next(c)) {
        size_t a = c.find_first_not_of(' ');
        char* end = nullptr;
        long code = a == std::string::npos ? -99999 : std::strtol(c.c_str() + a, &end, 10);
        if (a == std::string::npos || !end || *end || code < -5 || code > 1071) {
            *err = L"DXF line " + std::to_wstring(line) + L": bad group code";
            return false;
        }
        if (!next(v)) {
            *err = L"DXF line " + std::to_wstring(line) + L": group without a value";
            return false;
        }
        out.push_back({static_cast<int>(code), decodeText(v, utf8), line});
    }
    return true;
}

// Splits the pairs into sections of records.
std::map<std::wstring, std::vector<Record>> sections(const std::vector<Pair>& pairs) {
    std::map<std::wstring, std::vector<Record>> out;
    std::vector<Record>* cur = nullptr;
    for (size_t i = 0; i < pairs.size(); i++) {
        const Pair& p = pairs[i];
        if (p.code == 0 && p.value == L"SECTION" && i + 1 < pairs.size() &&
            pairs[i + 1].code == 2) {
            cur = &out[pairs[i + 1].value];
            i++;
            continue;
        }
        if (p.code == 0 && (p.value == L"ENDSEC" || p.value == L"EOF")) {
            cur = nullptr;
            continue;
        }
        if (!cur) continue;
        if (p.code == 0)
            cur->push_back({p.value, {}, p.line});
        else if (!cur->empty())
            cur->back().groups.push_back(p);
        else if (p.code == 9) // header variables come before any 0 group
            cur->push_back({L"", {p}, p.line});
    }
    return out;
}

bool isPointCode(int c) {
    return (c >= 10 && c <= 18) || (c >= 110 && c <= 112) || c == 210 || (c >= 1010 && c <= 1013);
}
bool isHandleCode(int c) {
    return (c >= 320 && c <= 369) || (c >= 390 && c <= 399);
}
bool isRealCode(int c) {
    return (c >= 38 && c <= 59) || (c >= 140 && c <= 149) || (c >= 460 && c <= 469) ||
           (c >= 1040 && c <= 1042) || (c >= 20 && c <= 37);
}
bool isIntCode(int c) {
    return (c >= 60 && c <= 99) || (c >= 170 && c <= 179) || (c >= 270 && c <= 299) ||
           (c >= 370 && c <= 389) || (c >= 400 && c <= 409) || (c >= 420 && c <= 459) ||
           (c >= 1060 && c <= 1071);
}

double num(const std::wstring& s, bool* ok) {
    double v = 0;
    if (!zwParseNumber(s, &v)) *ok = false;
    return v;
}

uint64_t hexHandle(const std::wstring& s) {
    return ZcDbHandle(s.c_str()).value();
}

// What one object or entity record refers to, resolved once everything exists.
struct Links {
    uint64_t owner = 0, xdict = 0;
    std::vector<uint64_t> reactors;
};

struct Reader {
    ZcDbDatabase* db;
    std::map<uint64_t, ZcDbObject*> byHandle;
    std::map<ZcDbObject*, Links> links;
    std::vector<std::pair<ZcDbDictionary*, std::vector<std::pair<std::wstring, uint64_t>>>> dicts;
    struct Sort {
        ZcDbSortentsTable* table;
        uint64_t block;
        std::vector<std::pair<uint64_t, uint64_t>> order; // sort handle, entity
    };
    std::vector<Sort> sorts;
    std::vector<std::pair<ZcDbLayerTableRecord*, std::wstring>> layerLinetypes;
    std::map<std::wstring, int> skipped;
    bool bad = false;
    size_t badLine = 0;
    uint64_t nod = 0, blockTable = 0, layerTable = 0, ltypeTable = 0, styleTable = 0;

    void add(ZcDbObject* o, uint64_t handle, const Links& l) {
        ZcDbSlot* s = zwDbAddWithHandle(db, o, byHandle.count(handle) ? 0 : handle);
        s->writer = false;
        byHandle[s->handle] = o;
        links[o] = l;
    }
    ZcDbObject* find(uint64_t h) {
        auto it = byHandle.find(h);
        return it == byHandle.end() ? nullptr : it->second;
    }
};

// The groups of a record as the host holds them (points joined, angles in radians), with
// handle, owner, extension dictionary and reactors taken out into links.
ZwGroupList toGroups(Reader& r, const Record& rec, Links& l, uint64_t& handle) {
    ZwGroupList g;
    const auto& p = rec.groups;
    bool ok = true;
    for (size_t i = 0; i < p.size(); i++) {
        int c = p[i].code;
        if (c == 102 && p[i].value == kDxfXdictionaryGroup) {
            for (i++; i < p.size() && p[i].code != 102; i++)
                if (p[i].code == 360) l.xdict = hexHandle(p[i].value);
            continue;
        }
        if (c == 102 && p[i].value == kDxfReactorsGroup) {
            for (i++; i < p.size() && p[i].code != 102; i++)
                if (p[i].code == 330) l.reactors.push_back(hexHandle(p[i].value));
            continue;
        }
        if (c == 102) continue;
        if (c == 5 && handle == 0) {
            handle = hexHandle(p[i].value);
            continue;
        }
        if (c == 330 && l.owner == 0) {
            l.owner = hexHandle(p[i].value);
            continue;
        }
        ZwGroup x;
        x.code = c;
        if (isPointCode(c)) {
            x.kind = ZwGroup::kPoint;
            x.point.x = num(p[i].value, &ok);
            if (i + 1 < p.size() && p[i + 1].code == c + 10) x.point.y = num(p[++i].value, &ok);
            if (i + 1 < p.size() && p[i + 1].code == c + 20) x.point.z = num(p[++i].value, &ok);
        } else if (isHandleCode(c)) {
            x.kind = ZwGroup::kHandle;
            x.text = p[i].value;
        } else if (isRealCode(c)) {
            x.kind = ZwGroup::kReal;
            x.real = num(p[i].value, &ok);
            if (degreeGroup(rec.type, c)) x.real = x.real * M_PI / 180.0;
        } else if (isIntCode(c)) {
            x.kind = ZwGroup::kInt;
            x.integer = static_cast<int64_t>(num(p[i].value, &ok));
        } else {
            x.text = p[i].value;
        }
        if (!ok && !r.bad) {
            r.bad = true;
            r.badLine = p[i].line;
        }
        g.push_back(x);
    }
    return g;
}

const ZwGroup* groupOf(const ZwGroupList& g, int code) {
    for (const ZwGroup& x : g)
        if (x.code == code) return &x;
    return nullptr;
}

void readHeader(Reader& r, const std::vector<Record>& recs) {
    std::vector<std::pair<std::wstring, int>> vars;
    zwHeaderVariables(vars);
    for (const Record& rec : recs) {
        const auto& p = rec.groups;
        for (size_t i = 0; i < p.size(); i++) {
            if (p[i].code != 9) continue;
            std::wstring name = p[i].value.size() > 1 ? p[i].value.substr(1) : L"";
            if (name == L"HANDSEED" && i + 1 < p.size())
                r.db->zwImpl()->nextHandle =
                    std::max(r.db->zwImpl()->nextHandle, hexHandle(p[i + 1].value));
            for (auto& [vn, code] : vars) {
                if (vn != name || i + 1 >= p.size()) continue;
                ZwGroup g = r.db->zwImpl()->header[vn];
                bool ok = true;
                if (code == -2 || code == -3) {
                    g.point.x = num(p[i + 1].value, &ok);
                    if (i + 2 < p.size() && p[i + 2].code == 20)
                        g.point.y = num(p[i + 2].value, &ok);
                    if (code == -3 && i + 3 < p.size() && p[i + 3].code == 30)
                        g.point.z = num(p[i + 3].value, &ok);
                } else if (g.kind == ZwGroup::kText) {
                    g.text = p[i + 1].value;
                } else if (g.kind == ZwGroup::kReal) {
                    g.real = num(p[i + 1].value, &ok);
                } else {
                    g.integer = static_cast<int64_t>(num(p[i + 1].value, &ok));
                }
                if (ok) r.db->zwImpl()->header[vn] = g;
            }
        }
    }
}

ZcDbSymbolTable* newTable(const std::wstring& name) {
    if (name == L"LTYPE") return new ZcDbLinetypeTable;
    if (name == L"LAYER") return new ZcDbLayerTable;
    if (name == L"STYLE") return new ZcDbTextStyleTable;
    if (name == L"BLOCK_RECORD") return new ZcDbBlockTable;
    return nullptr;
}

// A record of one of the four tables, filled from its groups.
ZcDbSymbolTableRecord* newRecord(Reader& r, const std::wstring& type, const ZwGroupList& g) {
    const ZwGroup* name = groupOf(g, 2);
    if (!name || name->text.empty()) return nullptr;
    ZcDbSymbolTableRecord* rec = nullptr;
    int flags = 0;
    if (const ZwGroup* f = groupOf(g, 70)) flags = static_cast<int>(f->integer);
    if (type == L"LAYER") {
        auto* l = new ZcDbLayerTableRecord;
        l->setIsFrozen(flags & 1);
        l->setVPDFLT(flags & 2);
        l->setIsLocked(flags & 4);
        if (const ZwGroup* c = groupOf(g, 62)) {
            l->setIsOff(c->integer < 0);
            l->setColor(ZcCmColor(static_cast<int16_t>(std::abs(c->integer))));
        }
        if (const ZwGroup* lt = groupOf(g, 6)) r.layerLinetypes.emplace_back(l, lt->text);
        rec = l;
    } else if (type == L"LTYPE") {
        auto* l = new ZcDbLinetypeTableRecord;
        if (const ZwGroup* c = groupOf(g, 3)) l->setComments(c->text.c_str());
        std::vector<double> dashes;
        for (const ZwGroup& x : g)
            if (x.code == 49) dashes.push_back(x.real);
        l->setNumDashes(static_cast<int>(dashes.size()));
        for (size_t i = 0; i < dashes.size(); i++)
            l->setDashLengthAt(static_cast<int>(i), dashes[i]);
        rec = l;
    } else if (type == L"STYLE") {
        auto* s = new ZcDbTextStyleTableRecord;
        if (const ZwGroup* h = groupOf(g, 40)) s->setTextSize(h->real);
        if (const ZwGroup* x = groupOf(g, 41)) s->setXScale(x->real);
        if (const ZwGroup* f = groupOf(g, 3)) s->setFileName(f->text.c_str());
        rec = s;
    } else if (type == L"BLOCK_RECORD") {
        rec = new ZcDbBlockTableRecord;
    }
    if (rec && rec->setName(name->text.c_str()) != Zcad::eOk) {
        delete rec;
        return nullptr;
    }
    return rec;
}

void readTables(Reader& r, const std::vector<Record>& recs) {
    ZcDbSymbolTable* table = nullptr;
    std::wstring tname;
    for (const Record& rec : recs) {
        Links l;
        uint64_t h = 0;
        ZwGroupList g = toGroups(r, rec, l, h);
        if (rec.type == L"TABLE") {
            const ZwGroup* n = groupOf(g, 2);
            tname = n ? n->text : L"";
            table = newTable(tname);
            if (table) {
                r.add(table, h, l);
                uint64_t id = table->objectId().handle().value();
                (tname == L"LTYPE"   ? r.ltypeTable
                 : tname == L"LAYER" ? r.layerTable
                 : tname == L"STYLE" ? r.styleTable
                                     : r.blockTable) = id;
            }
        } else if (rec.type == L"ENDTAB") {
            table = nullptr;
        } else if (table && rec.type == tname) {
            ZcDbSymbolTableRecord* sr = newRecord(r, rec.type, g);
            if (!sr || table->has(sr->zwName())) {
                delete sr;
                continue;
            }
            l.owner = table->objectId().handle().value();
            r.add(sr, h, l);
            const_cast<ZcDbObjectIdArray&>(table->zwRecords()).append(sr->objectId());
        }
    }
}

// Entities of a section; those of unknown types are counted and skipped. owner: the block
// record the section's entities belong to when they do not say (0: model or paper space by
// group 67).
void readEntities(Reader& r, const std::vector<Record>& recs, bool inBlocks) {
    ZcDb2dPolyline* pl = nullptr;
    uint64_t plHandle = 0, blockOwner = 0;
    Links plLinks;
    std::vector<std::pair<ZcDbEntity*, std::pair<uint64_t, Links>>> parts;
    auto place = [&](ZcDbEntity* e, uint64_t h, Links l, bool paper) {
        if (l.owner == 0) l.owner = blockOwner;
        if (l.owner == 0) {
            ZcDbObjectId space = paper ? r.db->zwImpl()->paperSpace : r.db->zwImpl()->modelSpace;
            l.owner =
                space.isNull() ? (paper ? ~uint64_t{1} : ~uint64_t{0}) : space.handle().value();
        }
        r.add(e, h, l);
    };
    for (const Record& rec : recs) {
        Links l;
        uint64_t h = 0;
        if (inBlocks && rec.type == L"BLOCK") {
            ZwGroupList g = toGroups(r, rec, l, h);
            blockOwner = l.owner;
            continue;
        }
        if (inBlocks && rec.type == L"ENDBLK") {
            blockOwner = 0;
            continue;
        }
        ZwGroupList g = toGroups(r, rec, l, h);
        const ZwGroup* space = groupOf(g, 67);
        bool paper = space && space->integer == 1;
        if (pl && (rec.type == L"VERTEX" || rec.type == L"SEQEND")) {
            ZcDbEntity* part = zwCreateEntity(rec.type);
            part->zwCommonIn(g);
            part->zwGroupsIn(g);
            if (rec.type == L"VERTEX")
                pl->appendVertex(static_cast<ZcDb2dVertex*>(part));
            else
                pl->zwSetSequenceEnd(static_cast<ZcDbSequenceEnd*>(part));
            parts.push_back({part, {h, l}});
            if (rec.type == L"SEQEND") {
                place(pl, plHandle, plLinks, paper);
                for (auto& [e, hl] : parts) {
                    hl.second.owner = pl->objectId().handle().value();
                    r.add(e, hl.first, hl.second);
                }
                parts.clear();
                pl = nullptr;
            }
            continue;
        }
        ZcDbEntity* e = zwCreateEntity(rec.type);
        if (!e || rec.type == L"VERTEX" || rec.type == L"SEQEND") {
            delete e;
            r.skipped[rec.type]++;
            continue;
        }
        e->zwCommonIn(g);
        e->zwGroupsIn(g);
        if (auto* p = ZcDb2dPolyline::cast(e)) {
            pl = p, plHandle = h, plLinks = l;
            continue;
        }
        place(e, h, l, paper);
    }
    if (pl) { // a polyline without SEQEND: keep what came
        place(pl, plHandle, plLinks, false);
        for (auto& [e, hl] : parts) {
            hl.second.owner = pl->objectId().handle().value();
            r.add(e, hl.first, hl.second);
        }
    }
}

void readObjects(Reader& r, const std::vector<Record>& recs) {
    for (const Record& rec : recs) {
        Links l;
        uint64_t h = 0;
        ZwGroupList g = toGroups(r, rec, l, h);
        if (rec.type == L"DICTIONARY") {
            auto* d = new ZcDbDictionary;
            r.add(d, h, l);
            if (r.nod == 0 && l.owner == 0) r.nod = d->objectId().handle().value();
            std::vector<std::pair<std::wstring, uint64_t>> entries;
            for (size_t i = 0; i + 1 < g.size(); i++)
                if (g[i].code == 3 && (g[i + 1].code == 350 || g[i + 1].code == 360))
                    entries.emplace_back(g[i].text, hexHandle(g[i + 1].text));
            r.dicts.emplace_back(d, entries);
        } else if (rec.type == L"SORTENTSTABLE") {
            auto* t = new ZcDbSortentsTable;
            r.add(t, h, l);
            Reader::Sort s{t, 0, {}};
            for (size_t i = 0; i < g.size(); i++) {
                if (g[i].code == 330) s.block = hexHandle(g[i].text);
                if (g[i].code == 331 && i + 1 < g.size() && g[i + 1].code == 5)
                    s.order.emplace_back(hexHandle(g[i + 1].text), hexHandle(g[i].text));
            }
            r.sorts.push_back(s);
        }
        // Objects of other classes (layouts, styles of other programs) are not held.
    }
}

// Owners, extension dictionaries, reactors, dictionary entries, draw orders, layer line types.
void resolve(Reader& r) {
    for (auto& [o, l] : r.links) {
        if (ZcDbObject* owner = r.find(l.owner)) o->zwSetOwnerDirect(owner->objectId());
        if (ZcDbObject* x = r.find(l.xdict)) o->zwSetExtDict(x->objectId());
        for (uint64_t h : l.reactors)
            if (ZcDbObject* x = r.find(h)) o->zwPersistent().append(x->objectId());
    }
    for (auto& [d, entries] : r.dicts)
        for (auto& [key, h] : entries)
            if (ZcDbObject* x = r.find(h)) d->zwEntries().push_back({key, x->objectId()});
    ZcDbObject* ltt = r.find(r.ltypeTable);
    for (auto& [layer, name] : r.layerLinetypes) {
        ZcDbObjectId id;
        if (ltt && static_cast<ZcDbSymbolTable*>(ltt)->getAt(name.c_str(), id) == Zcad::eOk) {
            layer->zwSlot()->writer = true;
            layer->setLinetypeObjectId(id);
            layer->zwSlot()->writer = false;
        }
    }
}

template <class T> ZcDbObjectId ensureObject(Reader& r, uint64_t& h) {
    if (ZcDbObject* o = r.find(h); o && T::cast(o)) return o->objectId();
    auto* t = new T;
    ZcDbObjectId id;
    r.db->addZcDbObject(id, t);
    t->close();
    h = id.handle().value();
    r.byHandle[h] = t;
    return id;
}

ZcDbObjectId ensureRecord(ZcDbObjectId table, const wchar_t* name, ZcDbSymbolTableRecord* fresh) {
    ZcDbSymbolTable* t = static_cast<ZcDbSymbolTable*>(table.slot()->obj);
    ZcDbObjectId id;
    if (t->getAt(name, id) == Zcad::eOk) {
        delete fresh;
        return id;
    }
    t->zwSlot()->writer = true;
    fresh->setName(name);
    t->add(id, fresh);
    fresh->close();
    t->close();
    return id;
}

// What a drawing must have: the named objects dictionary, the four tables, the two layout
// blocks, layer "0", the standard line types and text style; and every layer named by an
// entity. Entities whose owner was not in the file join model space.
void complete(Reader& r) {
    ZcDbObjectId nod = ensureObject<ZcDbDictionary>(r, r.nod);
    ZcDbObjectId bt = ensureObject<ZcDbBlockTable>(r, r.blockTable);
    ZcDbObjectId lt = ensureObject<ZcDbLayerTable>(r, r.layerTable);
    ZcDbObjectId ltt = ensureObject<ZcDbLinetypeTable>(r, r.ltypeTable);
    ZcDbObjectId st = ensureObject<ZcDbTextStyleTable>(r, r.styleTable);
    ZcDbObjectId ms = ensureRecord(bt, ZCDB_MODEL_SPACE, new ZcDbBlockTableRecord);
    ZcDbObjectId ps = ensureRecord(bt, ZCDB_PAPER_SPACE, new ZcDbBlockTableRecord);
    for (const wchar_t* n : {L"ByBlock", L"ByLayer", L"Continuous"})
        ensureRecord(ltt, n, new ZcDbLinetypeTableRecord);
    ensureRecord(lt, L"0", new ZcDbLayerTableRecord);
    ensureRecord(st, L"Standard", new ZcDbTextStyleTableRecord);
    zwDbSetDefaults(r.db, nod, bt, lt, ltt, st, ms, ps);
    for (auto& [o, l] : r.links) {
        auto* e = ZcDbEntity::cast(o);
        if (!e || ZcDb2dVertex::cast(e) || ZcDbSequenceEnd::cast(e)) continue;
        ZcDbObject* owner = r.find(l.owner);
        auto* btr = owner ? ZcDbBlockTableRecord::cast(owner) : nullptr;
        if (!btr) {
            btr =
                static_cast<ZcDbBlockTableRecord*>((l.owner == ~uint64_t{1} ? ps : ms).slot()->obj);
            e->zwSetOwnerDirect(btr->objectId());
        }
        btr->zwEntitiesMutable().append(e->objectId());
        ensureRecord(lt, e->layer(), new ZcDbLayerTableRecord);
    }
}

// A block's entities draw in the order of their sort handles: the one the table gives, or
// their own handle.
void resolveDrawOrders(Reader& r) {
    for (auto& st : r.sorts) {
        ZcDbObject* b = r.find(st.block);
        auto* btr = b ? ZcDbBlockTableRecord::cast(b) : nullptr;
        if (!btr) continue;
        st.table->zwSlot()->writer = true;
        st.table->setBlockId(btr->objectId());
        st.table->zwSlot()->writer = false;
        std::map<uint64_t, uint64_t> sortHandle; // entity -> sort handle
        for (auto& [sh, eh] : st.order)
            sortHandle[eh] = sh;
        std::vector<std::pair<uint64_t, ZcDbObjectId>> keyed;
        for (const ZcDbObjectId& id : btr->zwEntities()) {
            uint64_t h = id.handle().value();
            auto it = sortHandle.find(h);
            keyed.emplace_back(it == sortHandle.end() ? h : it->second, id);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        ZcDbObjectIdArray order;
        for (auto& [k, id] : keyed)
            order.append(id);
        st.table->zwSetOrder(order);
    }
}

// Entities keep the order of their handles within their block (the order they were made).
void sortBlocks(Reader& r) {
    for (auto& [h, o] : r.byHandle)
        if (auto* b = ZcDbBlockTableRecord::cast(o)) {
            ZcDbObjectIdArray& ents = b->zwEntitiesMutable();
            std::sort(ents.begin(), ents.end(), [](const ZcDbObjectId& a, const ZcDbObjectId& b) {
                return a.handle().value() < b.handle().value();
            });
        }
}
} // namespace

Zcad::ErrorStatus zwReadDxf(ZcDbDatabase* db, const std::wstring& path, std::wstring* error) {
    std::wstring err;
    std::vector<Pair> pairs;
    if (!readPairs(path, pairs, &err)) {
        if (error) *error = err;
        return Zcad::eFileAccessErr;
    }
    auto secs = sections(pairs);
    if (!secs.count(L"ENTITIES") && !secs.count(L"HEADER")) {
        if (error) *error = L"DXF: no HEADER or ENTITIES section in " + path;
        return Zcad::eBadDxfSequence;
    }
    Reader r;
    r.db = db;
    readHeader(r, secs[L"HEADER"]);
    readTables(r, secs[L"TABLES"]);
    readEntities(r, secs[L"BLOCKS"], true);
    readEntities(r, secs[L"ENTITIES"], false);
    readObjects(r, secs[L"OBJECTS"]);
    if (r.bad) {
        if (error) *error = L"DXF line " + std::to_wstring(r.badLine) + L": bad number";
        return Zcad::eBadDxfSequence;
    }
    resolve(r);
    complete(r);
    sortBlocks(r);
    resolveDrawOrders(r);
    if (error && !r.skipped.empty()) {
        std::wstring s = L"DXF: skipped";
        for (auto& [t, n] : r.skipped)
            s += L" " + std::to_wstring(n) + L" " + t;
        *error = s;
    }
    return Zcad::eOk;
}
