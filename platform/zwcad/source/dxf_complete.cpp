// dxf_complete.cpp - completing a drawing read from DXF: links resolved once every object
// exists, the tables, records and layout blocks every drawing holds, draw orders checked,
// entities in the order they were made, images loaded, handles left for new objects.
#include "dxf_read.h"
#include "zcimage.h"

#include <algorithm>
#include <cwchar>

namespace zwdxf {

// Owners, extension dictionaries, reactors, dictionary entries, layer line types.
void resolve(Reader& r) {
    for (auto& [o, l] : r.links) {
        if (ZcDbObject* owner = r.find(l.owner); owner && owner != o)
            o->zwSetOwnerDirect(owner->objectId());
        if (ZcDbObject* x = r.find(l.xdict); x && ZcDbDictionary::cast(x))
            o->zwSetExtDict(x->objectId());
        for (uint32_t k = 0; k < l.reactors; k++)
            if (ZcDbObject* x = r.find(r.reactors[l.reactorAt + k]))
                o->zwPersistent().append(x->objectId());
    }
    for (auto& [dict, entries] : r.dicts)
        for (auto& e : entries)
            if (ZcDbObject* x = r.find(e.handle))
                dict->zwEntries().push_back({e.key, x->objectId(), e.code});
    // An image's definition and reactor, where the file has them.
    for (auto& [o, l] : r.links)
        if (auto* image = ZcDbRasterImage::cast(o)) {
            ZcDbObjectId def, reactor;
            for (const ZwGroup& g : typedGroups(*o->zwRaw(), 2)) {
                ZcDbObject* x = g.kind == ZwGroup::kHandle ? r.find(hexHandle(g.text)) : nullptr;
                if (g.code == 340 && ZcDbRasterImageDef::cast(x)) def = x->objectId();
                if (g.code == 360 && ZcDbRasterImageDefReactor::cast(x)) reactor = x->objectId();
            }
            image->zwSetLinks(def, reactor);
            if (!zwEntitySound(image)) // the definition's size would take it out of range
                image->zwSetLinks(ZcDbObjectId(), reactor);
        }
    ZcDbSlot* lts = r.d->linetypeTable.slot();
    for (auto& [layer, name] : r.layerLinetypes) {
        ZcDbObjectId id;
        if (lts && static_cast<ZcDbSymbolTable*>(lts->obj)->getAt(name.c_str(), id) == Zcad::eOk) {
            layer->zwSlot()->writer = true;
            layer->setLinetypeObjectId(id);
            layer->zwSlot()->writer = false;
        }
    }
}

namespace {

template <class T> ZcDbObjectId ensureTable(Reader& r, const std::wstring& name) {
    ZcDbObjectId& id = tableSlot(r.d, name);
    if (!id.isNull()) return id;
    auto* t = new T;
    ZcDbSlot* s = zwDbAddWithHandle(r.db, t, 0);
    if (!s) {
        delete t;
        r.fail.set(0, L"no handle left for the object");
        return id;
    }
    s->writer = false;
    id = ZcDbObjectId(s);
    r.d->tables.push_back(id);
    return id;
}

// Adds a record of type R under that name (unchecked: the file's names stand) when the table
// lacks one, under the handle given when that is free. The record is made only when it is
// missing: every entity of a drawing asks for its layer.
template <class R>
ZcDbObjectId ensureRecord(ZcDbObjectId table, const wchar_t* name, uint64_t handle = 0) {
    auto* t = static_cast<ZcDbSymbolTable*>(table.slot()->obj);
    ZcDbObjectId id;
    if (t->getAt(name, id) == Zcad::eOk) return id;
    auto* fresh = new R;
    ZcDbSlot* s = zwDbAddWithHandle(table.database(), fresh, handle);
    if (!s) {
        delete fresh;
        return id;
    }
    s->writer = false;
    fresh->zwSetNameDirect(name);
    fresh->zwSetOwnerDirect(table);
    const_cast<ZcDbObjectIdArray&>(t->zwRecords()).append(ZcDbObjectId(s));
    return ZcDbObjectId(s);
}

} // namespace

// The record of a block the file names only by its BLOCK entity: it takes the handle the
// entity names as its owner, which other objects (layouts) refer to.
ZcDbBlockTableRecord* ensureBlockRecord(Reader& r, const std::wstring& name, uint64_t handle) {
    if (name.empty()) return nullptr;
    ZcDbObjectId bt = ensureTable<ZcDbBlockTable>(r, L"BLOCK_RECORD");
    if (bt.isNull()) return nullptr;
    ZcDbObjectId id =
        ensureRecord<ZcDbBlockTableRecord>(bt, name.c_str(), r.find(handle) ? 0 : handle);
    if (id.isNull()) return nullptr;
    return static_cast<ZcDbBlockTableRecord*>(id.slot()->obj);
}

namespace {

// A layout (LAYOUT object) whose block pointer (330 of its own subclass) names no block record, as
// in a file without a BLOCK_RECORD table, takes its block by the rule layouts follow: "Model" the
// model space, the others in tab order *Paper_Space, *Paper_Space0, *Paper_Space1 and so on.
// Other readers refuse a layout whose block is missing.
// The first group of the code in the subclass of that marker; null when there is none.
ZwRawGroup* groupIn(ZwRawRecord& raw, const wchar_t* marker, int code) {
    bool in = false;
    for (ZwRawGroup& g : raw.groups()) {
        if (g.code == 100) in = isWord(g.packed, marker);
        if (in && g.code == code) return &g;
    }
    return nullptr;
}

void linkLayouts(Reader& r, ZcDbObjectId bt) {
    std::vector<std::pair<long long, ZwRawRecord*>> paper;
    auto* table = static_cast<ZcDbSymbolTable*>(bt.slot()->obj);
    auto link = [&](ZwRawRecord* raw, const std::wstring& block) {
        ZcDbObjectId id;
        if (table->getAt(block.c_str(), id) != Zcad::eOk) return;
        wchar_t h[20];
        id.handle().getIntoAsciiBuffer(h, 20);
        groupIn(*raw, kDxfSubclassLayout, 330)->packed = zwPackText(h);
        const ZwRawGroup* n = groupIn(*raw, kDxfSubclassLayout, 1);
        r.notes.push_back(L"DXF: the layout " + (n ? trim(n->text()) : L"") +
                          L" named no block; it takes " + block);
    };
    for (auto& [o, l] : r.links) {
        auto* raw = ZwRawObject::cast(o) ? const_cast<ZwRawRecord*>(o->zwRaw()) : nullptr;
        if (!raw || raw->type != L"LAYOUT") continue;
        const ZwRawGroup* block = groupIn(*raw, kDxfSubclassLayout, 330);
        if (!block || r.find(hexHandle(block->packed))) continue;
        const ZwRawGroup *name = groupIn(*raw, kDxfSubclassLayout, 1),
                         *tab = groupIn(*raw, kDxfSubclassLayout, 71);
        if (name && zwIEquals(trim(name->text()), L"Model"))
            link(raw, ZCDB_MODEL_SPACE);
        else
            paper.emplace_back(tab ? std::strtoll(tab->packed.c_str(), nullptr, 10) : 0, raw);
    }
    std::stable_sort(paper.begin(), paper.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < paper.size(); i++)
        link(paper[i].second, ZCDB_PAPER_SPACE + (i ? std::to_wstring(i - 1) : std::wstring()));
}

} // namespace

// What a drawing must have: the named objects dictionary, the four tables, the two layout
// blocks, layer "0", the standard line types and text style; every layer named by an
// entity. Entities join the block they were read in, those of the ENTITIES section model or
// paper space.
void complete(Reader& r) {
    ZcDbObject* nodObj = r.find(r.nod);
    ZcDbObjectId nod = nodObj ? nodObj->objectId() : ZcDbObjectId();
    if (nod.isNull()) {
        auto* dict = new ZcDbDictionary;
        ZcDbSlot* s = zwDbAddWithHandle(r.db, dict, 0);
        if (!s) {
            delete dict;
            r.fail.set(0, L"no handle left for the object");
            return;
        }
        s->writer = false;
        nod = ZcDbObjectId(s);
    }
    ZcDbObjectId bt = ensureTable<ZcDbBlockTable>(r, L"BLOCK_RECORD");
    ZcDbObjectId lt = ensureTable<ZcDbLayerTable>(r, L"LAYER");
    ZcDbObjectId ltt = ensureTable<ZcDbLinetypeTable>(r, L"LTYPE");
    ZcDbObjectId st = ensureTable<ZcDbTextStyleTable>(r, L"STYLE");
    ensureTable<ZcDbDimStyleTable>(r, L"DIMSTYLE");
    if (r.fail.failed()) return;
    ZcDbObjectId ms = ensureRecord<ZcDbBlockTableRecord>(bt, ZCDB_MODEL_SPACE);
    ZcDbObjectId ps = ensureRecord<ZcDbBlockTableRecord>(bt, ZCDB_PAPER_SPACE);
    for (const wchar_t* n : {L"ByBlock", L"ByLayer", L"Continuous"})
        ensureRecord<ZcDbLinetypeTableRecord>(ltt, n);
    ensureRecord<ZcDbLayerTableRecord>(lt, L"0");
    ensureRecord<ZcDbTextStyleTableRecord>(st, L"Standard");
    if (ms.isNull() || ps.isNull()) {
        r.fail.set(0, L"no handle left for the object");
        return;
    }
    zwDbSetDefaults(r.db, nod, bt, lt, ltt, st, ms, ps);
    linkLayouts(r, bt);
    // A block record made from its BLOCK entity gets back the extension dictionary that names
    // it as its owner.
    for (auto& [dict, entries] : r.dicts) {
        ZcDbSlot* os = dict->ownerId().slot();
        auto* btr = os && os->obj ? ZcDbBlockTableRecord::cast(os->obj) : nullptr;
        if (btr && btr->extensionDictionary().isNull()) btr->zwSetExtDict(dict->objectId());
    }
    for (auto& [o, l] : r.links) {
        auto* e = ZcDbEntity::cast(o);
        if (!e) continue;
        const wchar_t* layer = e->layer(); // the host looks layers up
        if (!ZwRawEntity::cast(e) && layer[std::wcsspn(layer, L" \t")])
            ensureRecord<ZcDbLayerTableRecord>(lt, layer);
        if (r.children.count(e)) continue;
        ZcDbBlockTableRecord* btr = nullptr;
        if (l.space) {
            btr = static_cast<ZcDbBlockTableRecord*>((l.space == 2 ? ps : ms).slot()->obj);
            e->zwSetOwnerDirect(btr->objectId());
        } else if (ZcDbObject* owner = r.find(l.owner)) {
            btr = ZcDbBlockTableRecord::cast(owner);
        }
        if (btr) btr->zwEntitiesMutable().append(e->objectId());
    }
}

// A draw-order table must name its block (group 330); one that does not is given the block
// whose extension dictionary holds it, or dropped.
void checkDrawOrders(Reader& r) {
    for (ZcDbSortentsTable* t : r.sorts) {
        const ZwRawRecord* raw = t->zwRaw();
        auto named = rawGroup(*raw, 330); // the owner's is a placeholder
        ZcDbObject* b = named ? r.find(hexHandle(named->packed)) : nullptr;
        auto* btr = b ? ZcDbBlockTableRecord::cast(b) : nullptr;
        bool repaired = false;
        if (!btr) { // the block whose extension dictionary holds the table
            ZcDbSlot* x = t->ownerId().slot();
            ZcDbSlot* xo = x && x->obj ? x->obj->ownerId().slot() : nullptr;
            btr = xo && xo->obj ? ZcDbBlockTableRecord::cast(xo->obj) : nullptr;
            repaired = btr != nullptr;
        }
        wchar_t h[20];
        t->objectId().handle().getIntoAsciiBuffer(h, 20);
        if (!btr) {
            r.notes.push_back(L"DXF: dropped the draw-order table " + std::wstring(h) +
                              L": its block is missing");
            t->zwSlot()->erased = true;
            for (auto& [dict, entries] : r.dicts) { // no dictionary names it any more
                auto& es = dict->zwEntries();
                size_t before = es.size();
                es.erase(std::remove_if(es.begin(), es.end(),
                                        [&](auto& e) { return e.id == t->objectId(); }),
                         es.end());
                if (es.size() != before) r.repaired.insert(dict);
            }
            continue;
        }
        if (repaired)
            r.notes.push_back(L"DXF: the draw-order table " + std::wstring(h) +
                              L" did not name its block; it takes the block that holds it");
        t->zwSlot()->writer = true;
        t->setBlockId(btr->objectId());
        t->zwSlot()->writer = false;
        if (repaired) r.repaired.insert(t);
        // The entities draw in the order of their sort handles: the table's, or their own.
        std::map<uint64_t, uint64_t> sortHandle; // entity -> sort handle
        ZwGroupList g = typedGroups(*raw, 0);
        for (size_t i = 0; i + 1 < g.size(); i++)
            if (g[i].code == 331 && g[i + 1].code == 5)
                sortHandle[hexHandle(g[i].text)] = hexHandle(g[i + 1].text);
        std::vector<std::pair<uint64_t, ZcDbObjectId>> keyed;
        for (const ZcDbObjectId& id : btr->zwEntities()) {
            uint64_t eh = id.handle().value();
            auto it = sortHandle.find(eh);
            keyed.emplace_back(it == sortHandle.end() ? eh : it->second, id);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        ZcDbObjectIdArray order;
        for (auto& [k, id] : keyed)
            order.append(id);
        t->zwSetOrder(order);
    }
}

// Entities keep the order of their handles within their block (the order they were made).
void sortBlocks(Reader& r) {
    for (auto& [h, s] : r.d->slots)
        if (auto* b = s->obj ? ZcDbBlockTableRecord::cast(s->obj) : nullptr) {
            ZcDbObjectIdArray& ents = b->zwEntitiesMutable();
            std::sort(ents.begin(), ents.end(), [](const ZcDbObjectId& a, const ZcDbObjectId& b) {
                return a.handle().value() < b.handle().value();
            });
        }
}

// The definitions the drawing records as loaded are loaded, as the host does when it opens a
// drawing (their files are looked for beside the drawing too); one whose file cannot be found
// or read stays unloaded, and a note says so. What the file says of the picture (its size and
// resolution) replaces what the drawing said, and the next save writes it.
void loadImages(Reader& r, const std::wstring& path) {
    if (!*r.db->zwFileName()) r.db->zwSetFileName(path.c_str());
    for (auto& [h, s] : r.d->slots) {
        auto* def = s->obj && !s->erased ? ZcDbRasterImageDef::cast(s->obj) : nullptr;
        if (!def || !def->zwLoadFlag() || !*def->sourceFileName()) continue;
        ZwGroupList before, after;
        def->zwGroupsOut(before);
        s->writer = true;
        Zcad::ErrorStatus es = def->load();
        s->writer = s->wroteSinceOpen = s->graphicsSinceOpen = false;
        def->zwGroupsOut(after);
        if (!std::equal(before.begin(), before.end(), after.begin(), after.end(), sameTyped))
            r.repaired.insert(def);
        if (es != Zcad::eOk)
            r.notes.push_back(std::wstring(L"DXF: the image ") + def->sourceFileName() +
                              (es == Zcad::eFileNotFound ? L" was not found" : L" cannot be read") +
                              L"; its definition stays unloaded");
    }
}

namespace {
const uint64_t kHandleRoom = 0x10000;
} // namespace

bool settleHandles(Reader& r, uint64_t seed) {
    uint64_t next = r.d->nextHandle;
    if (next == 0 || next > ~uint64_t{0} - kHandleRoom) {
        r.fail.set(0, L"its handles reach the end of the handle range; it has no room for new "
                      L"objects");
        return false;
    }
    if (seed > next) {
        if (seed <= ~uint64_t{0} - kHandleRoom)
            r.d->nextHandle = seed;
        else
            r.notes.push_back(L"DXF: the handle seed is near the end of the handle range; new "
                              L"handles follow the highest one in the file");
    }
    return true;
}

} // namespace zwdxf
