// dxf_write.cpp - writing a drawing as ASCII DXF: a record the host did not change as read, a
// changed one as the host's groups merged with the raw groups it does not hold (see dxf.cpp).
#include "dxf_internal.h"
#include "dxfnames.h"
#include "zcimage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

using namespace zwdxf;

// ---- Writing ----------------------------------------------------------------------------------

namespace {

struct Writer {
    std::string out;
    TextCodec codec;
    int release;
    std::wstring failure; // what could not be written

    Writer(int rel, const std::wstring& codePage) : codec(rel >= 1021, codePage), release(rel) {}

    void line(int c, const std::string& v) {
        char code[16];
        std::snprintf(code, sizeof code, "%3d\n", c);
        out += code;
        out += v;
        out += '\n';
    }
    void code(int c, const std::wstring& v) { line(c, codec.encode(v)); }
    void real(int c, double v, const ZcDbObject* o = nullptr, int digits = 17) {
        if (!std::isfinite(v)) {
            if (failure.empty()) {
                wchar_t h[20] = L"?";
                if (o) o->objectId().handle().getIntoAsciiBuffer(h, 20);
                failure = L"a value that is not a finite number (object " + std::wstring(h) + L")";
            }
            v = 0;
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*g", digits, v == 0 ? 0.0 : v);
        if (!std::strchr(buf, 'e') && !std::strchr(buf, '.')) std::strcat(buf, ".0");
        line(c, buf);
    }
    void integer(int c, int64_t v) { line(c, std::to_string(v)); }
    void handle(int c, uint64_t h) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
        line(c, buf);
    }
    void handle(int c, ZcDbObjectId id) {
        handle(c, id.isNull() || !id.isValid() || id.isErased() ? 0 : id.handle().value());
    }
    void point(int c, const ZcGePoint3d& p, bool z, const ZcDbObject* o = nullptr) {
        real(c, p.x, o);
        real(c + 10, p.y, o);
        if (z) real(c + 20, p.z, o);
    }
    void raw(const ZwRawGroup& g) {
        if (g.code >= 0) line(g.code, codec.encodePacked(g.packed));
    }
};

// One typed group of the host's; degrees for the angles DXF keeps in degrees.
void writeTyped(Writer& w, const std::wstring& type, const ZwGroup& x, const ZcDbObject* o) {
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
        break;
    case ZwGroup::kReal:
        if (degreeGroup(type, x.code)) // without the noise of the conversion
            w.real(x.code, x.real * 180.0 / M_PI, o, 15);
        else
            w.real(x.code, x.real, o);
        break;
    case ZwGroup::kInt:
        w.integer(x.code, x.integer);
        break;
    case ZwGroup::kPoint:
        w.point(x.code, x.point, !flatPoint(type, x.code) && !x.flat, o);
        break;
    case ZwGroup::kHandle:
        if (x.id.isNull() && !x.text.empty())
            w.code(x.code, x.text);
        else
            w.handle(x.code, x.id);
        break;
    }
}

// A raw record cut where the host writes its own parts: the groups before the first
// subclass marker (placeholders left out), one run per subclass, and the extended data.
// An object embedded in a subclass (from its 101 group on) stays whole with the subclass.
struct Cut {
    std::vector<ZwRawGroup> store; // the record's groups (its list is not made for a save)
    std::vector<const ZwRawGroup*> head;
    struct Seg {
        std::wstring marker;
        int occurrence;
        std::vector<const ZwRawGroup*> groups, embedded;
    };
    std::vector<Seg> segs;
    std::vector<const ZwRawGroup*> xdata;
    bool markers = false;
};

Cut cut(const ZwRawRecord* raw) {
    Cut c;
    if (!raw) return c;
    bool inXdata = false, embedded = false;
    size_t n = 0;
    raw->forEach([&](const ZwRawView&) { n++; });
    c.store.reserve(n); // the pointers below stay valid
    raw->forEach([&](const ZwRawView& v) { c.store.emplace_back(v.code, ZwPacked(v.packed)); });
    for (const ZwRawGroup& g : c.store) {
        if (g.code < 0) continue;
        if (g.code == 1001) inXdata = true;
        if (inXdata) {
            c.xdata.push_back(&g);
        } else if (g.code == 100) {
            int n = 0;
            for (const Cut::Seg& s : c.segs)
                n += isWord(g.packed, s.marker.c_str());
            c.segs.push_back({zwUnpackText(trimmed(g.packed)), n, {&g}, {}});
            c.markers = true;
            embedded = false;
        } else if (c.segs.empty()) {
            c.head.push_back(&g);
        } else {
            embedded |= g.code == 101;
            (embedded ? c.segs.back().embedded : c.segs.back().groups).push_back(&g);
        }
    }
    return c;
}

// The host's groups of a modelled object cut the same way (typed).
struct ModelCut {
    ZwGroupList head;
    struct Seg {
        std::wstring marker;
        int occurrence;
        ZwGroupList groups; // the marker first
    };
    std::vector<Seg> segs;
};

ModelCut cutModel(const ZwGroupList& g) {
    ModelCut m;
    for (const ZwGroup& x : g) {
        if (x.code == 100) {
            int n = 0;
            for (const ModelCut::Seg& s : m.segs)
                n += s.marker == x.text;
            m.segs.push_back({x.text, n, {x}});
        } else if (m.segs.empty()) {
            m.head.push_back(x);
        } else {
            m.segs.back().groups.push_back(x);
        }
    }
    return m;
}

const ZwGroupList* modelBody(ZcDbObject* o, const std::wstring& type, bool paper,
                             ZwGroupList& store);

// Whether g is what a new object of the kind holds (a default a file may leave out).
bool isDefault(const std::wstring& type, const ZwGroup& g) {
    static std::map<std::wstring, ZwGroupList> defaults;
    auto it = defaults.find(type);
    if (it == defaults.end()) {
        ZwGroupList d;
        if (ZcDbEntity* e = zwCreateEntity(type)) {
            e->zwCommonOut(d);
            e->zwGroupsOut(d);
            delete e;
        }
        it = defaults.emplace(type, d).first;
    }
    for (const ZwGroup& d : it->second)
        if (d.code == g.code) return sameTyped(d, g);
    return false;
}

// Writes one record: type, handle, the host's reactors, extension dictionary and owner,
// then the body: the raw one unchanged (model null) or the host's groups merged with the raw
// groups it does not hold; the extended data last.
void writeRecord(Writer& w, const ZcDbObject* o, const std::wstring& type, const ZwGroupList* model,
                 const wchar_t* tableName = nullptr) {
    const ZwRawRecord* raw = o->zwRaw();
    w.code(0, type);
    if (tableName) w.code(2, tableName);
    int handleCode = type == L"DIMSTYLE" ? 105 : 5;
    if (raw)
        raw->forEach([&](const ZwRawView& g) {
            if (g.code == kHandleSlot) handleCode = std::stoi(std::string(g.packed));
        });
    w.handle(handleCode, o->objectId());
    std::vector<ZcDbObjectId> live;
    for (const ZcDbObjectId& id : *o->reactors())
        if (id.isValid() && !id.isErased()) live.push_back(id);
    if (!live.empty()) {
        w.code(102, kW.reactors);
        for (ZcDbObjectId id : live)
            w.handle(330, id);
        w.code(102, L"}");
    }
    ZcDbObjectId x = o->extensionDictionary();
    if (x.isValid() && !x.isErased()) {
        w.code(102, kW.xdictionary);
        w.handle(360, x);
        w.code(102, L"}");
    }
    Cut c = cut(raw);
    bool entity = ZcDbEntity::cast(o) != nullptr;
    // Before the first marker: application groups (written before the owner), or the whole
    // body of a record without markers (after it).
    if (c.markers)
        for (const ZwRawGroup* g : c.head)
            if (!model || !owned(type, entity, L"", g->code, false)) w.raw(*g);
    // A record written as read names the owner it named (other writers' owners may differ
    // from the host's, and a record may name none).
    std::optional<ZwRawGroup> rawOwner = raw ? rawGroup(*raw, kOwnerSlot) : std::nullopt;
    bool noOwner = raw && !rawOwner && o->ownerId().isNull(); // none to name, as read
    if (noOwner) {
    } else if (model || !raw || (rawOwner && rawOwner->packed.empty()))
        w.handle(330, o->ownerId());
    else if (rawOwner)
        w.raw({330, rawOwner->packed});
    if (!c.markers)
        for (const ZwRawGroup* g : c.head)
            if (!model || !owned(type, entity, L"", g->code, true)) w.raw(*g);
    if (!model) {
        for (const Cut::Seg& s : c.segs) {
            for (const ZwRawGroup* g : s.groups)
                w.raw(*g);
            for (const ZwRawGroup* g : s.embedded)
                w.raw(*g);
        }
    } else {
        ModelCut m = cutModel(*model);
        for (const ZwGroup& g : m.head)
            writeTyped(w, type, g, o);
        std::vector<bool> done(c.segs.size(), false);
        auto rawSeg = [&](const std::wstring& marker, int occ) -> int {
            for (size_t i = 0; i < c.segs.size(); i++)
                if (sameSubclass(c.segs[i].marker, marker) && c.segs[i].occurrence == occ)
                    return static_cast<int>(i);
            // An entity's first subclass is the common one, whatever its marker says.
            if (entity && marker == kW.entity && !c.segs.empty() &&
                std::none_of(m.segs.begin(), m.segs.end(),
                             [&](auto& s) { return s.marker == c.segs[0].marker; }))
                return 0;
            return -1;
        };
        auto writeRawSeg = [&](size_t i) { // a subclass the host does not write
            for (const ZwRawGroup* g : c.segs[i].groups)
                w.raw(*g);
            for (const ZwRawGroup* g : c.segs[i].embedded)
                w.raw(*g);
            done[i] = true;
        };
        for (const ModelCut::Seg& ms : m.segs) {
            int ri = rawSeg(ms.marker, ms.occurrence);
            if (ri >= 0)
                for (int k = 0; k < ri; k++)
                    if (!done[static_cast<size_t>(k)] &&
                        std::none_of(m.segs.begin(), m.segs.end(), [&](auto& s) {
                            return s.marker == c.segs[static_cast<size_t>(k)].marker &&
                                   s.occurrence == c.segs[static_cast<size_t>(k)].occurrence;
                        }))
                        writeRawSeg(static_cast<size_t>(k));
            for (size_t k = 0; k < ms.groups.size(); k++) {
                const ZwGroup& g = ms.groups[k];
                bool mine = k == 0 || owned(type, entity, ms.marker, g.code, false);
                bool rawHas = false;
                const auto& where = ri >= 0 ? c.segs[static_cast<size_t>(ri)].groups : c.head;
                if (ri >= 0 || !c.markers)
                    for (const ZwRawGroup* rg : where)
                        rawHas |= rg->code == g.code ||
                                  (isPointCode(g.code) &&
                                   (rg->code == g.code + 10 || rg->code == g.code + 20));
                if (!rawHas && raw && k > 0 && isDefault(type, g))
                    continue; // the file left out what a new one holds anyway
                if (mine || !rawHas) writeTyped(w, type, g, o); // else a default the raw has
            }
            if (ri >= 0) {
                const Cut::Seg& rs = c.segs[static_cast<size_t>(ri)];
                for (const ZwRawGroup* rg : rs.groups)
                    if (rg->code != 100 && !owned(type, entity, ms.marker, rg->code, false))
                        w.raw(*rg);
                if (!owned(type, entity, ms.marker, 101, false)) // else the host writes it
                    for (const ZwRawGroup* rg : rs.embedded)
                        w.raw(*rg);
                done[static_cast<size_t>(ri)] = true;
            }
        }
        for (size_t k = 0; k < c.segs.size(); k++)
            if (!done[k]) writeRawSeg(k);
    }
    // Extended data: as the drawing gave it, or the host's once it changed it.
    if (raw && !o->zwXdataChanged()) {
        for (const ZwRawGroup* g : c.xdata)
            w.raw(*g);
    } else {
        for (const ZwGroup& g : o->zwXdata())
            writeTyped(w, L"", g, o);
    }
}

// ---- The host's groups of what it models ------------------------------------------------------

int liveRecords(const ZcDbObject* t) {
    int n = 0;
    if (auto* st = ZcDbSymbolTable::cast(t)) {
        for (const ZcDbObjectId& id : st->zwRecords())
            n += id.isValid() && !id.isErased();
    } else if (auto* rt = ZwRawObject::cast(t)) {
        for (const ZcDbObjectId& id : const_cast<ZwRawObject*>(rt)->zwChildren())
            n += id.isValid() && !id.isErased();
    }
    return n;
}

// Whether a draw-order table's raw record still fits: its block and every entity it names.
bool sortentsRawFits(const ZcDbSortentsTable* t) {
    ZcDbSlot* bs = t->blockId().slot();
    if (!bs || !bs->obj || bs->erased || !t->zwRaw()) return false;
    ZcDbDatabase* db = t->database();
    for (const ZwGroup& g : zwTypedGroups(*t->zwRaw(), 0)) {
        if (g.code != 331) continue;
        ZcDbObjectId id;
        if (db->getZcDbObjectId(id, false, ZcDbHandle(g.text.c_str())) != Zcad::eOk ||
            !id.isValid() || id.isErased())
            return false;
    }
    return true;
}

// An image whose definition was erased (detached) keeps its place in the drawing; the file
// names no definition and no reactor for it, so that it still loads.
bool imageDefErased(const ZcDbRasterImage* image) {
    ZcDbSlot* s = image->imageDefId().slot();
    return s && (s->erased || !s->obj);
}

// The reactor of such an image is not written.
bool reactorWritten(const ZcDbRasterImageDefReactor* r) {
    ZcDbSlot* os = r->ownerId().slot();
    auto* image = os && os->obj ? ZcDbRasterImage::cast(os->obj) : nullptr;
    return !image || (!os->erased && !imageDefErased(image));
}

// The DXF type of the objects the host models in the OBJECTS section ("" for others).
const wchar_t* objectDxfName(const ZcDbObject* o) {
    if (ZcDbDictionary::cast(o)) return kW.dictionary;
    if (ZcDbSortentsTable::cast(o)) return kW.sortents;
    if (ZcDbRasterImageDef::cast(o)) return kW.imageDef;
    if (ZcDbRasterImageDefReactor::cast(o)) return kW.imageReactor;
    if (ZcDbRasterVariables::cast(o)) return kW.rasterVariables;
    return L"";
}

// The host's groups of an object it models (null for raw objects): what a changed one
// writes. Also fills in the defaults of groups a new record must have.
const ZwGroupList* modelBody(ZcDbObject* o, const std::wstring& type, bool paper, ZwGroupList& g) {
    g.clear();
    if (auto* e = ZcDbEntity::cast(o)) {
        e->zwCommonOut(g);
        if (paper) g.insert(g.begin() + 1, gInt(67, 1));
        if (type == kW.block) {
            ZcDbSlot* os = e->ownerId().slot();
            auto* btr = os ? ZcDbBlockTableRecord::cast(os->obj) : nullptr;
            std::wstring name = btr ? btr->zwName() : L"";
            g.push_back(gText(100, kW.blockBegin));
            g.push_back(gText(2, name));
            g.push_back(gInt(70, btr ? btr->zwFlags() : 0));
            g.push_back(gPoint(10, btr ? btr->origin() : ZcGePoint3d()));
            g.push_back(gText(3, name));
            if (btr && *btr->comments()) g.push_back(gText(4, btr->comments()));
        } else if (!ZwRawEntity::cast(e)) {
            e->zwGroupsOut(g);
        }
        if (auto* image = ZcDbRasterImage::cast(e); image && imageDefErased(image))
            for (ZwGroup& x : g)
                if (x.code == 360) x.id = ZcDbObjectId();
        return &g;
    }
    if (type == kW.table) {
        // The count as the file gave it while the table holds as many records as it read.
        int live = liveRecords(o);
        std::optional<ZwRawGroup> held =
                                      o->zwRaw() ? rawGroup(*o->zwRaw(), kCountSlot) : std::nullopt,
                                  given = o->zwRaw() ? rawGroup(*o->zwRaw(), 70) : std::nullopt;
        bool asRead = held && given && std::to_string(live) == held->packed;
        g.push_back(gText(100, kW.symbolTable));
        g.push_back(asRead ? gText(70, given->text()) : gInt(70, live));
        if (ZcDbDimStyleTable::cast(o) && !o->zwRaw()) { // a new one's own subclass
            g.push_back(gText(100, kW.dimStyleTable));
            g.push_back(gInt(71, 0));
        }
        return &g;
    }
    if (auto* r = ZcDbSymbolTableRecord::cast(o)) {
        g.push_back(gText(100, kW.symbolRecord));
        r->zwGroupsOut(g);
        return &g;
    }
    if (auto* d = ZcDbDictionary::cast(o)) {
        g.push_back(gText(100, kW.dictionaryClass));
        g.push_back(gInt(281, 1));
        for (auto& e : d->zwEntries()) {
            if (!e.id.isValid() || e.id.isErased()) continue;
            g.push_back(gText(3, e.key));
            g.push_back(gRef(e.code == 360 ? 360 : 350, e.id));
        }
        return &g;
    }
    if (auto* d = ZcDbRasterImageDef::cast(o)) {
        d->zwGroupsOut(g);
        return &g;
    }
    if (auto* rr = ZcDbRasterImageDefReactor::cast(o)) {
        rr->zwGroupsOut(g);
        return &g;
    }
    if (auto* v = ZcDbRasterVariables::cast(o)) {
        v->zwGroupsOut(g);
        return &g;
    }
    if (auto* st = ZcDbSortentsTable::cast(o)) {
        g.push_back(gText(100, kW.sortentsClass));
        g.push_back(gRef(330, st->blockId()));
        ZcDbObjectIdArray order;
        st->getFullDrawOrder(order);
        auto* btr = ZcDbBlockTableRecord::cast(st->blockId().slot()->obj);
        std::vector<ZcDbObjectId> created;
        for (const ZcDbObjectId& e : btr->zwEntities())
            if (!e.isErased()) created.push_back(e);
        // Entity i of the draw order takes the handle of entity i of the creation order as
        // its sort handle; those already in place need no entry.
        for (int i = 0; i < order.length() && static_cast<size_t>(i) < created.size(); i++) {
            if (order[i] == created[static_cast<size_t>(i)]) continue;
            g.push_back(gRef(331, order[i]));
            g.push_back(gRef(5, created[static_cast<size_t>(i)]));
        }
        return &g;
    }
    return nullptr;
}

// ---- Sections ---------------------------------------------------------------------------------

// The DXF type an object is written as.
std::wstring typeWritten(const ZcDbObject* o, const wchar_t* tableName = nullptr) {
    const ZwRawRecord* raw = o->zwRaw();
    std::wstring type = raw ? raw->type : L"";
    if (auto* e = ZcDbEntity::cast(o); e && !ZwRawEntity::cast(e)) type = e->zwDxfName();
    if (!raw && ZcDbSymbolTableRecord::cast(o)) type = tableName ? tableName : L"";
    if (*objectDxfName(o)) type = objectDxfName(o);
    return type;
}

// Why the record an object was read from no longer says what the drawing holds, although the
// host did not change the object ("" when it does): the save writes such an object as the host
// has it. paper: an entity of paper space.
std::wstring rawMisfit(const ZcDbObject* o, std::wstring_view type, bool paper) {
    const ZwRawRecord* raw = o->zwRaw();
    if (!raw) return L"";
    if (auto* image = ZcDbRasterImage::cast(o); image && imageDefErased(image))
        return L"an image whose definition is gone";
    if (auto* st = ZcDbSortentsTable::cast(o); st && !sortentsRawFits(st))
        return L"a draw-order table that names entities the drawing does not hold";
    if (ZcDbDictionary::cast(o)) // every entry still names an object
        for (const ZwGroup& g : zwTypedGroups(*raw, 0))
            if (g.code == 350 || g.code == 360) {
                ZcDbObjectId id;
                if (o->database()->getZcDbObjectId(id, false, ZcDbHandle(g.text.c_str())) !=
                        Zcad::eOk ||
                    !id.isValid() || id.isErased())
                    return L"a dictionary that names objects the drawing does not hold";
            }
    if (type == kW.block) { // the block's name, flags and base point are its record's
        // The first of each of its groups, application groups and extended data aside.
        thread_local std::wstring name;
        name.clear();
        int64_t flags = 0;
        ZcGePoint3d at;
        bool app = false, done = false;
        uint8_t seen = 0; // of 2, 70, 10, 20 and 30
        raw->forEach([&](const ZwRawView& g) {
            done |= g.code >= 1000;
            if (g.code == 102) app = trimmed(g.packed).starts_with('{');
            int bit = g.code == 2    ? 1
                      : g.code == 70 ? 2
                      : g.code == 10 ? 4
                      : g.code == 20 ? 8
                      : g.code == 30 ? 16
                                     : 0;
            if (done || app || !bit || (seen & bit)) return;
            seen |= static_cast<uint8_t>(bit);
            if (g.code == 2) zwUnpackTextInto(name, trimmed(g.packed));
            if (g.code == 70) flags = std::strtoll(std::string(g.packed).c_str(), nullptr, 10);
            if (g.code == 10) at.x = realOf(g.packed);
            if (g.code == 20) at.y = realOf(g.packed);
            if (g.code == 30) at.z = realOf(g.packed);
        });
        ZcDbSlot* os = o->ownerId().slot();
        auto* btr = os ? ZcDbBlockTableRecord::cast(os->obj) : nullptr;
        if (!btr) return L"a BLOCK without its block record";
        if (name != btr->zwName())
            return L"the BLOCK " + name + L" of the block record " + btr->zwName() +
                   L", whose name it takes";
        if (flags != btr->zwFlags() || at != btr->origin())
            return L"the BLOCK " + name + L", whose flags or base point are not its record's";
    }
    if (paper) {
        auto space = rawGroup(*raw, 67);
        if (!space || realOf(space->packed) != 1)
            return L"an entity of paper space without its group 67 of paper space";
    }
    return L"";
}

// Writes an object as its raw record or merged (see writeRecord).
void writeObjectRecord(Writer& w, ZcDbObject* o, bool paper = false,
                       const wchar_t* tableName = nullptr) {
    const ZwRawRecord* raw = o->zwRaw();
    std::wstring type = typeWritten(o, tableName);
    ZwGroupList store;
    const ZwGroupList* model = modelBody(o, type, paper, store);
    bool rawFits = raw && !o->isModified() && rawMisfit(o, type, paper).empty();
    writeRecord(w, o, type, rawFits ? nullptr : model);
}

void writeEntity(Writer& w, ZcDbEntity* e, bool paper) {
    writeObjectRecord(w, e, paper);
    for (const ZcDbObjectId& id : zwSubEntities(e))
        if (id.isValid() && !id.isErased())
            writeObjectRecord(w, static_cast<ZcDbEntity*>(id.slot()->obj), paper);
}

// Whether a header variable as read says what the host's value g says (code: its group code,
// -2 or -3 for a point).
bool sameHeaderValue(const ZwHeaderVar& raw, const ZwGroup& g, int code) {
    const auto& rg = raw.groups;
    if (rg.empty()) return false;
    if (code == -2 || code == -3) {
        const ZwRawGroup *x = nullptr, *y = nullptr, *z = nullptr;
        for (const ZwRawGroup& r : rg) {
            if (r.code == 10) x = &r;
            if (r.code == 20) y = &r;
            if (r.code == 30) z = &r;
        }
        return x && y && realOf(x->packed) == g.point.x && realOf(y->packed) == g.point.y &&
               (code == -2 || (z ? realOf(z->packed) : 0.0) == g.point.z);
    }
    if (rg.size() != 1 || rg[0].code != code) return false;
    if (g.kind == ZwGroup::kText) return rg[0].text() == g.text;
    if (g.kind == ZwGroup::kReal) return realOf(rg[0].packed) == g.real;
    return realOf(rg[0].packed) == static_cast<double>(g.integer);
}

void writeHeader(Writer& w, ZcDbDatabase* db, uint64_t seed) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    w.code(0, kW.section);
    w.code(2, kW.header);
    w.code(9, std::wstring(L"$") + kW.acadver);
    w.code(1, acadverOf(w.release));
    std::vector<std::pair<std::wstring, int>> vars;
    zwHeaderVariables(vars);
    std::set<std::wstring> written = {kW.acadver};
    auto modelled = [&](const std::wstring& name, const ZwHeaderVar* raw) {
        for (auto& [vn, code] : vars) {
            if (vn != name) continue;
            auto it = d->header.find(vn);
            if (it == d->header.end()) return false;
            const ZwGroup& g = it->second;
            w.code(9, L"$" + name);
            if (raw && sameHeaderValue(*raw, g, code)) { // unchanged: as the file gave it
                for (const ZwRawGroup& x : raw->groups)
                    w.raw(x);
                return true;
            }
            if (code == -2 || code == -3) {
                bool hasZ = code == -3;
                if (raw) { // the shape the file gave
                    hasZ = false;
                    for (const ZwRawGroup& x : raw->groups)
                        hasZ |= x.code == 30;
                }
                w.point(10, g.point, hasZ);
            } else if (g.kind == ZwGroup::kText) {
                w.code(code, g.text);
            } else if (g.kind == ZwGroup::kReal) {
                w.real(code, g.real);
            } else {
                w.integer(code, g.integer);
            }
            return true;
        }
        return false;
    };
    auto special = [&](const std::wstring& name) {
        if (name == kW.handseed) {
            w.code(9, L"$" + name);
            w.handle(5, seed);
        } else if (name == kW.codepage) {
            w.code(9, L"$" + name);
            w.code(3, d->codePage);
        } else {
            return false;
        }
        return true;
    };
    for (const ZwHeaderVar& v : d->headerVars) {
        if (written.count(v.name)) continue;
        written.insert(v.name);
        if (special(v.name) || modelled(v.name, &v)) continue;
        w.code(9, L"$" + v.name);
        for (const ZwRawGroup& g : v.groups)
            w.raw(g);
    }
    for (const wchar_t* name : {kW.codepage, kW.handseed})
        if (!written.count(name)) special(name), written.insert(name);
    // The host's variables a drawing file did not have, where they say something.
    ZcDbDatabase fresh(false);
    for (auto& [name, code] : vars) {
        if (written.count(name)) continue;
        auto now = d->header.find(name), def = fresh.zwImpl()->header.find(name);
        bool same = now != d->header.end() && def != fresh.zwImpl()->header.end() &&
                    now->second.text == def->second.text && now->second.real == def->second.real &&
                    now->second.integer == def->second.integer &&
                    now->second.point == def->second.point;
        if (d->dxfVersion == 0 || !same) modelled(name, nullptr);
    }
    w.code(0, kW.endsec);
}

bool isCustom(const ZcDbObject* o) {
    return o->isA() && o->isA()->dxfName();
}

// The classes of the image kinds the drawing holds, which readers find in the CLASSES
// section: DXF name, class name, proxy flags, whether it is an entity.
struct ImageClass {
    const wchar_t *dxfName, *className;
    int proxyFlags, entity;
};
const ImageClass kImageClasses[] = {
    {L"IMAGE", kDxfSubclassRasterImage, 2175, 1},
    {L"IMAGEDEF", kDxfSubclassRasterImageDef, 0, 0},
    {L"IMAGEDEF_REACTOR", kDxfSubclassRasterImageDefReactor, 1, 0},
    {L"RASTERVARIABLES", kDxfSubclassRasterVariables, 0, 0},
};

// The image kinds a save writes.
std::set<std::wstring> imageKindsWritten(ZcDbDatabase* db) {
    std::set<std::wstring> kinds;
    for (auto& [h, s] : db->zwImpl()->slots) {
        ZcDbObject* o = s->obj;
        if (!o || s->erased) continue;
        if (ZcDbRasterImage::cast(o)) kinds.insert(kW.image);
        if (ZcDbRasterImageDef::cast(o) || ZcDbRasterVariables::cast(o))
            kinds.insert(objectDxfName(o));
        if (auto* r = ZcDbRasterImageDefReactor::cast(o); r && reactorWritten(r))
            kinds.insert(kW.imageReactor);
    }
    return kinds;
}

void writeClasses(Writer& w, ZcDbDatabase* db, const std::set<ZcRxClass*>& custom) {
    w.code(0, kW.section);
    w.code(2, kW.classes);
    std::set<std::wstring> listed;
    for (const ZwRawRecord& c : db->zwImpl()->classes) {
        w.code(0, kW.classRecord);
        for (const ZwRawGroup& g : c.groups())
            w.raw(g);
        if (auto n = rawGroup(c, 1)) listed.insert(trim(n->text()));
    }
    std::set<std::wstring> kinds = imageKindsWritten(db);
    for (const ImageClass& c : kImageClasses) {
        if (!kinds.count(c.dxfName) || listed.count(c.dxfName)) continue;
        w.code(0, kW.classRecord);
        w.code(1, c.dxfName);
        w.code(2, c.className);
        w.code(3, kDxfImageClassApplication);
        w.integer(90, c.proxyFlags);
        if (w.release >= 1018) w.integer(91, 0);
        w.integer(280, 0);
        w.integer(281, c.entity);
    }
    for (ZcRxClass* c : custom) {
        if (listed.count(c->dxfName())) continue;
        w.code(0, kW.classRecord);
        w.code(1, c->dxfName());
        w.code(2, c->name());
        w.code(3, c->appName() ? c->appName() : L"");
        w.integer(90, c->proxyFlags());
        w.integer(91, 0);
        w.integer(280, 0);
        w.integer(281, 0);
    }
    w.code(0, kW.endsec);
}

void writeTables(Writer& w, ZcDbDatabase* db) {
    w.code(0, kW.section);
    w.code(2, kW.tables);
    for (const ZcDbObjectId& tid : db->zwImpl()->tables) {
        if (!tid.isValid() || tid.isErased()) continue;
        ZcDbObject* t = tid.slot()->obj;
        std::wstring name = tableName(t);
        ZwGroupList store;
        writeRecord(w, t, kW.table, modelBody(t, kW.table, false, store), name.c_str());
        const ZcDbObjectIdArray* recs = nullptr;
        if (auto* st = ZcDbSymbolTable::cast(t)) recs = &st->zwRecords();
        if (auto* rt = ZwRawObject::cast(t)) recs = &rt->zwChildren();
        for (const ZcDbObjectId& id : *recs)
            if (id.isValid() && !id.isErased())
                writeObjectRecord(w, id.slot()->obj, false, name.c_str());
        w.code(0, kW.endtab);
    }
    w.code(0, kW.endsec);
}

void writeBlocks(Writer& w, ZcDbDatabase* db) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    w.code(0, kW.section);
    w.code(2, kW.blocks);
    auto* bt = static_cast<ZcDbSymbolTable*>(d->blockTable.slot()->obj);
    for (const ZcDbObjectId& rid : bt->zwRecords()) {
        if (!rid.isValid() || rid.isErased()) continue;
        auto* btr = static_cast<ZcDbBlockTableRecord*>(rid.slot()->obj);
        auto marker = [&](ZcDbObjectId id) {
            if (id.isValid() && !id.isErased())
                writeObjectRecord(w, static_cast<ZcDbEntity*>(id.slot()->obj));
        };
        marker(btr->zwBlockBegin());
        // Model and paper space entities go to the ENTITIES section.
        if (rid != d->modelSpace && rid != d->paperSpace)
            for (const ZcDbObjectId& id : btr->zwEntities())
                if (id.isValid() && !id.isErased())
                    writeEntity(w, static_cast<ZcDbEntity*>(id.slot()->obj), false);
        marker(btr->zwBlockEnd());
    }
    w.code(0, kW.endsec);
}

void writeEntities(Writer& w, ZcDbDatabase* db) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    w.code(0, kW.section);
    w.code(2, kW.entities);
    for (ZcDbObjectId space : {d->modelSpace, d->paperSpace}) {
        ZcDbSlot* s = space.slot();
        if (!s || !s->obj) continue;
        for (const ZcDbObjectId& id : static_cast<ZcDbBlockTableRecord*>(s->obj)->zwEntities())
            if (id.isValid() && !id.isErased())
                writeEntity(w, static_cast<ZcDbEntity*>(id.slot()->obj), space == d->paperSpace);
    }
    w.code(0, kW.endsec);
}

// Objects of the OBJECTS section, root dictionary first, then in the order they came.
void writeObjects(Writer& w, ZcDbDatabase* db, const std::map<ZcDbObject*, ZcDbObject*>& repl,
                  std::vector<std::wstring>& notes) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    w.code(0, kW.section);
    w.code(2, kW.objects);
    std::vector<ZcDbSlot*> objs;
    for (auto& [h, s] : d->slots) {
        if (!s->obj || s->erased) continue;
        ZcDbObject* o = s->obj;
        auto* raw = ZwRawObject::cast(o);
        bool object = *objectDxfName(o) || (raw && raw->zwPlace() == ZwRawObject::kObject) ||
                      isCustom(o) || repl.count(o);
        if (object) objs.push_back(s);
    }
    std::stable_sort(objs.begin(), objs.end(), [&](ZcDbSlot* a, ZcDbSlot* b) {
        bool an = a == d->nod.slot(), bn = b == d->nod.slot();
        return an != bn ? an : a->seq < b->seq;
    });
    for (ZcDbSlot* s : objs) {
        ZcDbObject* o = s->obj;
        auto it = repl.find(o);
        ZcDbObject* written = it == repl.end() ? nullptr : it->second;
        if (auto* st = ZcDbSortentsTable::cast(o)) {
            ZcDbSlot* bs = st->blockId().slot();
            if (!bs || !bs->obj || bs->erased || !ZcDbBlockTableRecord::cast(bs->obj)) {
                wchar_t h[20];
                o->objectId().handle().getIntoAsciiBuffer(h, 20);
                notes.push_back(L"Draw-order table " + std::wstring(h) +
                                L" left out: its block is gone.");
                continue;
            }
        }
        if (auto* rr = ZcDbRasterImageDefReactor::cast(o); rr && !reactorWritten(rr)) continue;
        if (isCustom(o) || (written && isCustom(written))) {
            ZcDbObject* out = written ? written : o;
            ZwGroupList g = {gText(100, out->isA()->name())};
            writeRecord(w, o, out->isA()->dxfName(), &g);
            continue;
        }
        writeObjectRecord(w, o);
    }
    w.code(0, kW.endsec);
}

void writeOtherSections(Writer& w, ZcDbDatabase* db) {
    for (auto& [name, groups] : db->zwImpl()->otherSections) {
        w.code(0, kW.section);
        w.code(2, name);
        for (const ZwRawGroup& g : groups)
            w.raw(g);
        w.code(0, kW.endsec);
    }
}

} // namespace

void zwDxfNoteMisfits(ZcDbDatabase* db, const std::vector<const ZcDbObject*>& objects,
                      const std::set<const ZcDbObject*>& noted, std::vector<std::wstring>& notes) {
    ZcDbDatabase::Impl* d = db->zwImpl();
    // Only these can be read otherwise than they are written: the objects given (dictionaries
    // and draw-order tables), the BLOCK of every block, the entities of paper space.
    std::vector<std::pair<const ZcDbObject*, bool>> look; // with whether of paper space
    for (const ZcDbObject* o : objects)
        look.emplace_back(o, false);
    if (ZcDbSlot* bt = d->blockTable.slot(); bt && bt->obj)
        for (const ZcDbObjectId& rid : static_cast<ZcDbSymbolTable*>(bt->obj)->zwRecords()) {
            if (!rid.isValid()) continue;
            ZcDbObjectId begin =
                static_cast<ZcDbBlockTableRecord*>(rid.slot()->obj)->zwBlockBegin();
            if (begin.isValid()) look.emplace_back(begin.slot()->obj, false);
        }
    if (ZcDbSlot* ps = d->paperSpace.slot(); ps && ps->obj)
        for (const ZcDbObjectId& id : static_cast<ZcDbBlockTableRecord*>(ps->obj)->zwEntities()) {
            if (!id.isValid()) continue;
            look.emplace_back(id.slot()->obj, true);
            for (const ZcDbObjectId& sub : zwSubEntities(static_cast<ZcDbEntity*>(id.slot()->obj)))
                if (sub.isValid()) look.emplace_back(sub.slot()->obj, true);
        }
    std::map<std::wstring, std::pair<int, uint64_t>> found; // what, with its count and first
    for (auto& [o, paper] : look) {
        if (!o || !o->zwRaw() || o->isErased() || noted.count(o)) continue;
        bool block = ZwRawEntity::cast(o) && o->zwRaw()->type == kW.block;
        std::wstring why =
            block ? rawMisfit(o, kW.block, paper) : rawMisfit(o, typeWritten(o), paper);
        if (why.empty()) continue;
        auto& f = found[why];
        if (!f.first++) f.second = o->objectId().handle().value();
    }
    for (auto& [why, f] : found) {
        wchar_t first[20];
        ZcDbHandle(f.second).getIntoAsciiBuffer(first, 20);
        notes.push_back(L"DXF: " + why +
                        (f.first == 1
                             ? L" (handle " + std::wstring(first)
                             : L" (" + std::to_wstring(f.first) + L" records, the first " + first) +
                        L"); the save writes it as the drawing holds it");
    }
}

bool zwDxfCanWrite(int release) {
    return release == 1015 || release == 1018 || release == 1021 || release == 1024 ||
           release == 1027;
}

std::string zwDxfText(ZcDbDatabase* db, int release,
                      const std::map<ZcDbObject*, ZcDbObject*>& replacements, std::wstring* error) {
    if (!zwDxfEnsureStructure(db)) {
        if (error) *error = L"no handle is left for the drawing's block markers";
        return "";
    }
    ZcDbDatabase::Impl* d = db->zwImpl();
    Writer w(release, d->codePage);
    w.codec.setLowerEscapes(d->lowerEscapes);
    std::set<ZcRxClass*> classes;
    for (auto& [h, s] : d->slots)
        if (s->obj && !s->erased && isCustom(s->obj)) classes.insert(s->obj->isA());
    for (auto& [o, r] : replacements)
        if (r && isCustom(r)) classes.insert(r->isA());
    uint64_t seed = d->nextHandle ? d->nextHandle : ~uint64_t{0};
    std::vector<std::wstring> notes;
    for (const std::wstring& c : d->comments)
        w.code(999, c);
    writeHeader(w, db, seed);
    writeClasses(w, db, classes);
    writeTables(w, db);
    writeBlocks(w, db);
    writeEntities(w, db);
    writeObjects(w, db, replacements, notes);
    writeOtherSections(w, db);
    w.code(0, kW.eof);
    for (const std::wstring& n : notes)
        if (zwHostOrNull()) zwOut(n + L"\n");
    if (!w.failure.empty()) {
        if (error) *error = w.failure;
        return "";
    }
    return w.out;
}

Zcad::ErrorStatus ZcDbDatabase::dxfOut(const wchar_t* fileName, int, ZcDb::ZcDbDwgVersion ver) {
    int release = ver == ZcDb::kDHL_Unknown ? 1015 : static_cast<int>(ver);
    if (!zwDxfCanWrite(release)) return Zcad::eInvalidDwgVersion;
    std::wstring error;
    std::string text = zwDxfText(this, release, {}, &error);
    if (text.empty()) return Zcad::eInvalidInput;
    return zwWriteFileReplacing(fileName ? fileName : L"", text, &error) ? Zcad::eOk
                                                                         : Zcad::eFileAccessErr;
}
