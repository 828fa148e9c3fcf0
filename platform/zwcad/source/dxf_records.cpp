// dxf_records.cpp - the records of a DXF section and what the host makes of them: symbol
// tables and their records, entities (complex ones with their vertices or attributes) and
// objects. What the host does not model stays a raw object or raw entity.
#include "dxf_read.h"
#include "zcimage.h"

#include <algorithm>
#include <cmath>

namespace zwdxf {

// ---- Records ----------------------------------------------------------------------------------

std::vector<Parsed> records(std::span<Pair> pairs, Fail& fail, LoosePointers& loose,
                            TypeNames& types, std::vector<uint64_t>& reactors, size_t* kinds) {
    std::vector<Parsed> out;
    std::string packed; // the groups of one record, reused
    out.reserve(static_cast<size_t>(
        std::count_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.code == 0; })));
    for (size_t i = 0; i < pairs.size();) {
        if (pairs[i].code != 0) { // groups before the first record belong to no record
            i++;
            continue;
        }
        Parsed r;
        r.typeName = types.of(trimmed(pairs[i].value));
        r.line = pairs[i].line;
        r.raw = new ZwRawRecord;
        r.raw->type = r.type();
        packed.clear();
        auto group = [&](int code, std::string_view v) { ZwRawRecord::pack(packed, code, v); };
        bool marker = false, handle = false, owner = false, layer = false;
        for (i++; i < pairs.size() && pairs[i].code != 0; i++) {
            int c = pairs[i].code;
            // The text as given is kept aside only when blanks around it may be checked away.
            std::string v(pairs[i].value);
            bool blanks = typeOf(c) != kText && trimmed(v).size() != v.size();
            std::string given = blanks ? v : std::string();
            const wchar_t* bad = checkOrLoose(c, v, pairs[i].line, loose);
            if (*bad) fail.set(pairs[i].line, bad);
            bool react = c == 102 && isWord(v, kW.reactors);
            if (react || (c == 102 && isWord(v, kW.xdictionary))) {
                group(react ? kReactorSlot : kXdictSlot, "");
                for (i++; i < pairs.size() && pairs[i].code != 0 && pairs[i].code != 102; i++) {
                    std::string w(pairs[i].value);
                    if (*checkValue(pairs[i].code, w)) {
                        loose.add(pairs[i].line);
                        continue;
                    }
                    if (react && pairs[i].code == 330) {
                        if (!r.links.reactors)
                            r.links.reactorAt = static_cast<uint32_t>(reactors.size());
                        reactors.push_back(hexHandle(w)); // a record's run is unbroken
                        r.links.reactors++;
                    }
                    if (!react && pairs[i].code == 360) r.links.xdict = hexHandle(w);
                }
                if (i < pairs.size() && pairs[i].code == 0) i--;
                continue;
            }
            if ((c == 5 || c == 105) && !marker) { // a second one before the markers means nothing
                if (!handle) group(kHandleSlot, c == 5 ? "5" : "105");
                if (!handle) r.handle = hexHandle(v);
                handle = true;
                continue;
            }
            if (c == 330 && !owner && !marker) {
                owner = true;
                r.links.owner = hexHandle(v);
                group(kOwnerSlot, v); // what a record the host leaves alone writes
                continue;
            }
            if (c == 100 && !marker) // the entity's marker as it is nearly always written first
                r.kind = layer || v == "AcDbEntity" || isWord(v, kW.entity) ? Parsed::kEntity
                                                                            : Parsed::kObject;
            if (c == 100) marker = true;
            layer |= c == 8 && !marker;
            group(c, blanks ? asGiven(given, v) : v);
        }
        if (!marker && r.kind == Parsed::kUnsaid)
            r.kind = layer ? Parsed::kEntity : owner ? Parsed::kObject : Parsed::kUnsaid;
        if (kinds) kinds[r.kind]++;
        r.raw->setPacked(packed);
        out.push_back(std::move(r));
    }
    return out;
}

namespace {

// The extended data of a raw record as the host holds it (application by application).
ZwGroupList xdataGroups(const ZwRawRecord& raw) {
    ZwGroupList g;
    thread_local std::vector<ZwRawView> views;
    const auto& p = rawViews(raw, views);
    bool in = false;
    for (size_t i = 0; i < p.size(); i++) {
        int c = p[i].code;
        in |= c == 1001;
        if (!in || c < 1000) continue;
        ZwGroup x;
        x.code = c;
        if (isPointCode(c)) {
            x.kind = ZwGroup::kPoint;
            x.point.x = realOf(p[i].packed);
            if (i + 1 < p.size() && p[i + 1].code == c + 10) x.point.y = realOf(p[++i].packed);
            if (i + 1 < p.size() && p[i + 1].code == c + 20) x.point.z = realOf(p[++i].packed);
        } else if (typeOf(c) == kReal) {
            x.kind = ZwGroup::kReal;
            x.real = realOf(p[i].packed);
        } else if (typeOf(c) == kInt) {
            x.kind = ZwGroup::kInt;
            x.integer = std::strtoll(p[i].packed.data(), nullptr, 10);
        } else {
            x.text = zwUnpackText(typeOf(c) == kText ? std::string_view(p[i].packed)
                                                     : trimmed(p[i].packed));
        }
        g.push_back(x);
    }
    return g;
}

} // namespace

// Adds an object with its raw record (taken over) under the record's handle, or a new one
// when the file gave none, gave 0 or gave one twice.
ZcDbSlot* Reader::add(ZcDbObject* o, Parsed& p, const Links& l) {
    if (p.raw) o->zwLoadXdata(xdataGroups(*p.raw));
    o->zwSetRaw(p.raw);
    p.raw = nullptr;
    ZcDbSlot* s = zwDbAddWithHandle(db, o, p.handle); // a handle taken gets a new one
    if (!s) {
        fail.set(p.line, L"no handle left for the object");
        delete o;
        return nullptr;
    }
    s->writer = false;
    links.emplace_back(o, l);
    return s;
}

// second subclass marker), part 2: only what follows it, 0: everything.
ZwGroupList typedGroups(const ZwRawRecord& raw, int part, ZwGroupList* commonOut) {
    ZwGroupList g;
    typedGroupsInto(g, raw, part, commonOut);
    return g;
}

// The group a list holds at k, made ready for a new value: a list kept between records keeps
// its groups, whose texts keep their memory.
static ZwGroup& nextGroup(ZwGroupList& l, size_t& k, int code) {
    if (k == l.size()) l.emplace_back();
    ZwGroup& x = l[k++];
    x.code = code, x.kind = ZwGroup::kText, x.real = 0, x.integer = 0;
    x.point = ZcGePoint3d(), x.id = ZcDbObjectId(), x.flat = false;
    return x;
}

void typedGroupsInto(ZwGroupList& g, const ZwRawRecord& raw, int part, ZwGroupList* commonOut) {
    size_t n = 0, nc = 0;
    thread_local std::vector<ZwRawView> views;
    const auto& p = rawViews(raw, views);
    g.reserve(p.size()); // at most one typed group a raw one: grown once
    bool anyMarker = std::any_of(p.begin(), p.end(), [](auto& x) { return x.code == 100; });
    int markers = 0;
    for (size_t i = 0; i < p.size(); i++) {
        int c = p[i].code;
        if (c < 0) continue;
        if (c >= 1000) break;
        if (c == 102 && trimmed(p[i].packed).starts_with('{')) {
            while (i + 1 < p.size() && !(p[i + 1].code == 102 && isWord(p[i + 1].packed, L"}")))
                i++;
            i++;
            continue;
        }
        if (c == 100) markers++;
        bool common = anyMarker ? markers <= 1 : owned(L"*", true, L"", c, true);
        if ((part == 1 && !common) || (part == 2 && common)) continue;
        ZwGroup& x = nextGroup(g, n, c);
        switch (typeOf(c)) {
        case kReal:
            x.text.clear();
            if (isPointCode(c)) {
                x.kind = ZwGroup::kPoint;
                x.point.x = realOf(p[i].packed);
                if (i + 1 < p.size() && p[i + 1].code == c + 10) x.point.y = realOf(p[++i].packed);
                if (i + 1 < p.size() && p[i + 1].code == c + 20) x.point.z = realOf(p[++i].packed);
            } else {
                x.kind = ZwGroup::kReal;
                x.real = realOf(p[i].packed);
                if (degreeGroup(raw.type, c)) x.real = x.real * M_PI / 180.0;
            }
            break;
        case kInt:
            x.text.clear();
            x.kind = ZwGroup::kInt;
            x.integer = std::strtoll(p[i].packed.data(), nullptr, 10);
            break;
        case kRef:
            x.kind = ZwGroup::kHandle;
            zwUnpackTextInto(x.text, trimmed(p[i].packed));
            break;
        default:
            zwUnpackTextInto(x.text, p[i].packed);
        }
        if (commonOut && common) nextGroup(*commonOut, nc, c) = x;
    }
    g.resize(n);
    if (commonOut) commonOut->resize(nc);
}

namespace {

// ---- Tables ---------------------------------------------------------------------------------

ZcDbSymbolTable* newTable(const std::wstring& name) {
    if (name == L"LTYPE") return new ZcDbLinetypeTable;
    if (name == L"LAYER") return new ZcDbLayerTable;
    if (name == L"STYLE") return new ZcDbTextStyleTable;
    if (name == L"DIMSTYLE") return new ZcDbDimStyleTable;
    if (name == L"BLOCK_RECORD") return new ZcDbBlockTable;
    return nullptr;
}

// A text style that names a shape file (flag 1) has no name of its own; complex line types
// find their shapes through it.
bool shapeFileStyle(const std::wstring& type, const ZwGroupList& g) {
    const ZwGroup* flags = groupOf(g, 70);
    return type == L"STYLE" && flags && (flags->integer & 1) != 0;
}

// A record of one of the tables the host models, filled from its groups; null when it has no
// name and needs one.
ZcDbSymbolTableRecord* newRecord(Reader& r, const std::wstring& type, const ZwGroupList& g) {
    const ZwGroup* name = groupOf(g, 2);
    bool nameless = !name || trim(name->text).empty();
    if (nameless && !shapeFileStyle(type, g)) return nullptr;
    ZcDbSymbolTableRecord* rec = nullptr;
    if (type == L"LAYER") {
        auto* l = new ZcDbLayerTableRecord;
        if (const ZwGroup* lt = groupOf(g, 6)) r.layerLinetypes.emplace_back(l, lt->text);
        rec = l;
    } else if (type == L"LTYPE") {
        rec = new ZcDbLinetypeTableRecord;
    } else if (type == L"STYLE") {
        rec = new ZcDbTextStyleTableRecord;
    } else if (type == L"DIMSTYLE") {
        rec = new ZcDbDimStyleTableRecord;
    } else {
        rec = new ZcDbBlockTableRecord;
    }
    rec->zwGroupsIn(g);
    rec->zwSetNameDirect(name ? name->text : L"");
    return rec;
}

} // namespace

namespace {

// The tables of DXF: other readers refuse a file with a table of any other name.
bool knownTable(const std::wstring& name) {
    for (const wchar_t* t : {L"VPORT", L"LTYPE", L"LAYER", L"STYLE", L"VIEW", L"UCS", L"APPID",
                             L"DIMSTYLE", L"BLOCK_RECORD"})
        if (name == t) return true;
    return false;
}

// What becomes of each table of another name (by the index of its TABLE record): the name of
// the table its records are, when they are all of one known table the file lacks (it is read
// as that table), or "" (it is dropped, and notes say so).
std::map<size_t, std::wstring> unknownTables(Reader& r, const std::vector<Parsed>& recs) {
    std::set<std::wstring> present;
    std::vector<std::pair<size_t, std::wstring>> unknown;
    for (size_t i = 0; i < recs.size(); i++) {
        if (recs[i].type() != kW.table) continue;
        auto n = rawGroup(*recs[i].raw, 2);
        std::wstring name = n ? trim(n->text()) : L"";
        if (knownTable(name))
            present.insert(name);
        else
            unknown.emplace_back(i, name);
    }
    std::map<size_t, std::wstring> out;
    for (auto& [at, name] : unknown) {
        std::set<std::wstring> kinds;
        size_t count = 0;
        for (size_t k = at + 1;
             k < recs.size() && recs[k].type() != kW.table && recs[k].type() != kW.endtab;
             k++, count++)
            kinds.insert(recs[k].type());
        std::wstring as =
            kinds.size() == 1 && knownTable(*kinds.begin()) && !present.count(*kinds.begin())
                ? *kinds.begin()
                : L"";
        if (!as.empty()) {
            present.insert(as);
            r.notes.push_back(L"DXF: the table " + name + L" holds " + as +
                              L" records; it is read as the " + as + L" table");
        } else {
            r.notes.push_back(L"DXF: dropped the table " + name + L" (" + std::to_wstring(count) +
                              (count == 1 ? L" record" : L" records") +
                              L"): other readers refuse a table of a name DXF does not have");
        }
        out[at] = as;
    }
    return out;
}

} // namespace

void readTables(Reader& r, std::vector<Parsed>& recs) {
    ZcDbSymbolTable* table = nullptr;
    ZwRawObject* rawTable = nullptr;
    std::wstring tname;
    std::map<size_t, std::wstring> renamed = unknownTables(r, recs);
    bool dropping = false; // the records of a table that is dropped
    for (size_t i = 0; i < recs.size(); i++) {
        Parsed& p = recs[i];
        if (dropping && p.type() != kW.table) {
            dropping = p.type() != kW.endtab;
            continue;
        }
        dropping = false;
        if (p.type() == kW.table) {
            auto n = rawGroup(*p.raw, 2);
            tname = n ? trim(n->text()) : L"";
            if (auto it = renamed.find(i); it != renamed.end()) {
                if (it->second.empty()) {
                    dropping = true;
                    table = nullptr, rawTable = nullptr;
                    continue;
                }
                tname = it->second; // the raw record names it so too: a raw table is written so
                for (ZwRawGroup& g : p.raw->groups())
                    if (g.code == 2) {
                        g.packed = zwPackText(tname);
                        break;
                    }
            }
            table = newTable(tname);
            rawTable = nullptr;
            if (table && !tableSlot(r.d, tname).isNull()) { // a second table of that name
                delete table;
                table = nullptr;
            }
            ZcDbObject* o = table ? static_cast<ZcDbObject*>(table)
                                  : (rawTable = new ZwRawObject(ZwRawObject::kTable));
            ZcDbSlot* s = r.add(o, p, p.links);
            if (!s) return;
            r.d->tables.push_back(ZcDbObjectId(s));
            if (table) tableSlot(r.d, tname) = ZcDbObjectId(s);
        } else if (p.type() == kW.endtab) {
            // How many records the table held: while it holds as many, its count is written
            // as the file gave it.
            if (ZcDbObject* t = table ? static_cast<ZcDbObject*>(table) : rawTable)
                const_cast<ZwRawRecord*>(t->zwRaw())
                    ->groups()
                    .push_back(
                        {kCountSlot, std::to_string(table ? table->zwRecords().length()
                                                          : rawTable->zwChildren().length())});
            table = nullptr, rawTable = nullptr;
        } else if (rawTable) {
            Links l = p.links;
            l.owner = 0;
            auto* rec = new ZwRawObject(ZwRawObject::kTableRecord);
            ZcDbSlot* s = r.add(rec, p, l);
            if (!s) return;
            rec->zwSetOwnerDirect(rawTable->objectId());
            rawTable->zwChildren().append(ZcDbObjectId(s));
        } else if (table && p.type() == tname) {
            ZcDbSymbolTableRecord* sr = newRecord(r, p.type(), typedGroups(*p.raw, 0));
            if (!sr || (*sr->zwName() && table->has(sr->zwName()))) {
                r.drop(p.type() + (sr ? L" record named twice" : L" record without a name"));
                std::erase_if(r.layerLinetypes, [sr](const auto& e) { return e.first == sr; });
                delete sr;
                continue;
            }
            Links l = p.links;
            l.owner = 0;
            ZcDbSlot* s = r.add(sr, p, l);
            if (!s) return;
            sr->zwSetOwnerDirect(table->objectId());
            const_cast<ZcDbObjectIdArray&>(table->zwRecords()).append(sr->objectId());
        } else {
            r.drop(p.type() + L" outside its table");
        }
    }
}

namespace {

// ---- Entities -------------------------------------------------------------------------------

// An entity the host models, filled from its groups; null when the host does not model it or
// cannot hold what this one says.
// owner: the complex entity a sub-entity (vertex, attribute) belongs to, which makes it.
ZcDbEntity* modelledEntity(const Parsed& p, const ZcDbEntity* owner = nullptr) {
    bool sub = p.type() == kW.vertex || p.type() == kW.attrib;
    if ((sub && !owner) || p.type() == kW.seqend) return nullptr;
    thread_local ZwGroupList common, g; // kept between entities: only their values are new
    typedGroupsInto(g, *p.raw, 0, &common);
    ZcDbEntity* e = owner ? owner->zwNewSub(p.type()) : zwCreateEntity(p.type(), g);
    if (!e || !zwHasRequiredGroups(p.type(), g)) {
        delete e;
        return nullptr;
    }
    e->zwCommonIn(common);
    if (e->zwGroupsIn(g) != Zcad::eOk || !zwEntitySound(e)) {
        delete e;
        return nullptr;
    }
    return e;
}

ZwRawEntity* rawEntity(const Parsed& p) {
    auto* e = new ZwRawEntity;
    thread_local ZwGroupList common; // kept between entities, as in modelledEntity
    typedGroupsInto(common, *p.raw, 1, nullptr);
    e->zwCommonIn(common);
    return e;
}

} // namespace

void readEntities(Reader& r, std::vector<Parsed>& recs, bool inBlocks) {
    ZcDbBlockTableRecord* block = nullptr;
    ZcDbObjectId begin;
    // A BLOCK or ENDBLK record joins the drawing owned by the block being read.
    auto addToBlock = [&](Parsed& p) -> ZcDbSlot* {
        ZwRawEntity* e = rawEntity(p);
        Links l = p.links;
        l.owner = block->objectId().handle().value();
        ZcDbSlot* s = r.add(e, p, l);
        if (s) r.children.insert(e);
        return s;
    };
    for (size_t i = 0; i < recs.size() && !r.fail.failed(); i++) {
        Parsed& p = recs[i];
        if (inBlocks && p.type() == kW.block) {
            ZcDbObject* o = r.find(p.links.owner);
            block = o ? ZcDbBlockTableRecord::cast(o) : nullptr;
            auto n = rawGroup(*p.raw, 2);
            if (!block && n) block = ensureBlockRecord(r, trim(n->text()), p.links.owner);
            if (!block || !block->zwBlockBegin().isNull()) {
                r.drop(block ? L"BLOCK defined twice" : L"BLOCK without a name");
                for (; i + 1 < recs.size() && recs[i + 1].type() != kW.endblk; i++) {
                }
                i++;
                block = nullptr;
                continue;
            }
            // The block's base point, flags and description are its record's.
            ZwGroupList bg = typedGroups(*p.raw, 0);
            if (const ZwGroup* f = groupOf(bg, 70)) block->zwSetFlags(static_cast<int>(f->integer));
            if (const ZwGroup* o = groupOf(bg, 10)) block->zwSetOriginDirect(o->point);
            if (const ZwGroup* d = groupOf(bg, 4)) block->zwSetCommentsDirect(d->text);
            ZcDbSlot* s = addToBlock(p);
            if (!s) return;
            begin = ZcDbObjectId(s);
            block->zwSetBlockEnds(begin, ZcDbObjectId());
            continue;
        }
        if (inBlocks && p.type() == kW.endblk) {
            if (!block) {
                r.drop(L"ENDBLK without its BLOCK");
                continue;
            }
            ZcDbSlot* s = addToBlock(p);
            if (!s) return;
            block->zwSetBlockEnds(begin, ZcDbObjectId(s));
            block = nullptr;
            continue;
        }
        if (inBlocks && !block) {
            r.drop(p.type() + L" outside a block");
            continue;
        }
        if (p.type() == kW.vertex || p.type() == kW.attrib || p.type() == kW.seqend) {
            r.drop(L"stray " + p.type());
            continue;
        }
        // Complex entities: POLYLINE with its vertices, INSERT with attributes (66 = 1).
        const wchar_t* childType = nullptr;
        if (p.type() == kW.polyline) childType = kW.vertex;
        if (p.type() == kW.insert) {
            auto follow = rawGroup(*p.raw, 66);
            if (follow && realOf(follow->packed) == 1) childType = kW.attrib;
        }
        size_t last = i;
        while (childType && last + 1 < recs.size() && recs[last + 1].type() == childType)
            last++;
        bool hasEnd = childType && last + 1 < recs.size() && recs[last + 1].type() == kW.seqend;
        ZcDbEntity* e = modelledEntity(p);
        if (e && childType && !e->zwSubList()) {
            delete e;
            e = nullptr;
        }
        for (size_t k = i + 1; e && k <= last; k++) { // every sub-entity must be one it holds
            ZcDbEntity* v = modelledEntity(recs[k], e);
            if (!v) {
                delete e;
                e = nullptr;
            }
            delete v;
        }
        bool modelled = e != nullptr;
        if (!e) e = rawEntity(p);
        Links l = p.links;
        if (block) {
            l.owner = block->objectId().handle().value();
        } else {
            auto space = rawGroup(*p.raw, 67);
            l.space = space && realOf(space->packed) == 1 ? 2 : 1;
        }
        ZcDbSlot* s = r.add(e, p, l);
        if (!s) return;
        if (!childType) continue;
        ZwSubEntityList* subs = modelled ? e->zwSubList() : nullptr;
        auto* raw = modelled ? nullptr : static_cast<ZwRawEntity*>(e);
        auto child = [&](Parsed& c, ZcDbEntity* k) {
            Links kl = c.links;
            kl.owner = s->handle;
            kl.space = 0;
            ZcDbSlot* ks = r.add(k, c, kl);
            if (!ks) return false;
            r.children.insert(k);
            if (raw) raw->zwChildren().append(ZcDbObjectId(ks));
            return true;
        };
        for (size_t k = i + 1; k <= last; k++) {
            ZcDbEntity* v = subs ? modelledEntity(recs[k], e) : rawEntity(recs[k]);
            if (subs) zwAdoptSub(e, v);
            if (!child(recs[k], v)) return;
        }
        Parsed synth;
        if (!hasEnd) { // a complex entity must end with its marker
            static const std::wstring seqend = kW.seqend;
            synth.typeName = &seqend;
            synth.raw = new ZwRawRecord{kW.seqend, {{100, kW.entity}, {8, e->layer()}}};
            wchar_t h[20];
            ZcDbObjectId(s).handle().getIntoAsciiBuffer(h, 20);
            r.notes.push_back(L"DXF: made the missing end marker of " + p.type() + L" " + h);
        }
        Parsed& endRec = hasEnd ? recs[last + 1] : synth;
        ZcDbEntity* end = subs ? static_cast<ZcDbEntity*>(new ZcDbSequenceEnd) : rawEntity(endRec);
        if (subs) {
            end->zwCommonIn(typedGroups(*endRec.raw, 1));
            subs->seqend = static_cast<ZcDbSequenceEnd*>(end);
        }
        if (!child(endRec, end)) return;
        i = hasEnd ? last + 1 : last;
    }
}

// ---- Objects --------------------------------------------------------------------------------

void readObjects(Reader& r, std::vector<Parsed>& recs) {
    for (Parsed& p : recs) {
        if (r.fail.failed()) return;
        if (p.type() == kW.dictionary) {
            auto* dict = new ZcDbDictionary;
            ZwGroupList g = typedGroups(*p.raw, 0);
            uint64_t owner = p.links.owner;
            ZcDbSlot* s = r.add(dict, p, p.links);
            if (!s) return;
            if (r.nod == 0 && owner == 0) r.nod = s->handle;
            std::vector<Reader::DictEntry> entries;
            for (size_t i = 0; i + 1 < g.size(); i++)
                if (g[i].code == 3 && (g[i + 1].code == 350 || g[i + 1].code == 360))
                    entries.push_back({g[i].text, hexHandle(g[i + 1].text), g[i + 1].code});
            r.dicts.emplace_back(dict, entries);
        } else if (p.type() == kW.sortents) {
            auto* t = new ZcDbSortentsTable;
            if (!r.add(t, p, p.links)) return;
            r.sorts.push_back(t);
        } else if (p.type() == kW.imageDef || p.type() == kW.imageReactor ||
                   p.type() == kW.rasterVariables) {
            // A reactor's owner (its image) comes with the links.
            ZwGroupList g = typedGroups(*p.raw, 0);
            ZcDbObject* o = nullptr;
            if (p.type() == kW.imageDef) {
                auto* d = new ZcDbRasterImageDef;
                d->zwGroupsIn(g);
                o = d;
            } else if (p.type() == kW.rasterVariables) {
                auto* v = new ZcDbRasterVariables;
                v->zwGroupsIn(g);
                o = v;
            } else {
                o = new ZcDbRasterImageDefReactor;
            }
            if (!r.add(o, p, p.links)) return;
        } else {
            if (!r.add(new ZwRawObject(ZwRawObject::kObject), p, p.links)) return;
        }
    }
}

} // namespace zwdxf

ZwGroupList zwTypedGroups(const ZwRawRecord& raw, int part) {
    return zwdxf::typedGroups(raw, part);
}
