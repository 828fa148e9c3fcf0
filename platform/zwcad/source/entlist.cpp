// entlist.cpp - entity lists: result buffers (zcutNewRb, zcutRelRb, zcutBuildList), the
// conversion between resbuf chains and the host's group lists, zcdbEntMake / EntGet / EntMod /
// EntLast / EntNext / EntDel / EntUpd, entity names, symbol-table look-ups and zcdbInters.
//
// An entity name is the address of the object's slot in [0] and 0 in [1]; it stays valid while
// the session lives. The type of a group's value follows from its code as in DXF.
#include "zwstate.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

// Value kind of a DXF group code.
static ZwGroup::Kind kindOfCode(int code) {
    if ((code >= 10 && code <= 18) || code == 210 || (code >= 110 && code <= 112) ||
        (code >= 1010 && code <= 1013))
        return ZwGroup::kPoint;
    if ((code >= 38 && code <= 59) || (code >= 140 && code <= 149) ||
        (code >= 460 && code <= 469) || (code >= 1040 && code <= 1042))
        return ZwGroup::kReal;
    if ((code >= 60 && code <= 99) || (code >= 170 && code <= 179) ||
        (code >= 270 && code <= 299) || (code >= 370 && code <= 389) ||
        (code >= 400 && code <= 409) || (code >= 420 && code <= 459) ||
        (code >= 1060 && code <= 1071))
        return ZwGroup::kInt;
    if (code == -1 || code == -2 || (code >= 330 && code <= 369) || (code >= 390 && code <= 399))
        return ZwGroup::kHandle;
    return ZwGroup::kText;
}

static bool isShortCode(int code) {
    return (code >= 60 && code <= 79) || (code >= 170 && code <= 179) ||
           (code >= 270 && code <= 289) || (code >= 370 && code <= 389) ||
           (code >= 400 && code <= 409);
}

static wchar_t* dupW(const std::wstring& s) {
    wchar_t* d = new wchar_t[s.size() + 1];
    wcscpy(d, s.c_str());
    return d;
}

resbuf* zcutNewRb(int type) {
    resbuf* rb = new resbuf;
    rb->rbnext = nullptr;
    rb->restype = static_cast<short>(type);
    rb->resval.mnInt64 = 0;
    rb->resval.rpoint[1] = rb->resval.rpoint[2] = 0;
    return rb;
}

// The union member holding a string, by result type or group code.
static bool holdsString(int t) {
    if (t == RTSTR || t == RTDXF0) return true;
    if (t >= 5000 || t < -5 || t == -3) return false;
    return kindOfCode(t) == ZwGroup::kText;
}

int zcutRelRb(resbuf* rb) {
    while (rb) {
        resbuf* next = rb->rbnext;
        if (holdsString(rb->restype)) delete[] rb->resval.rstring;
        delete rb;
        rb = next;
    }
    return RTNORM;
}

ZcDbObjectId zwIdFromName(const zds_name n) {
    if (!n || n[0] == 0 || n[1] != 0) return ZcDbObjectId();
    auto* s = reinterpret_cast<ZcDbSlot*>(static_cast<intptr_t>(n[0]));
    ZwHost* h = zwHostOrNull();
    if (!h || !h->liveSlots.count(s)) // only names of live objects are taken
        return ZcDbObjectId();
    return ZcDbObjectId(s);
}

void zwNameFromId(ZcDbObjectId id, zds_name n) {
    n[0] = static_cast<int64_t>(reinterpret_cast<intptr_t>(id.slot()));
    n[1] = 0;
}

Zcad::ErrorStatus zcdbGetZdsName(zds_name result, ZcDbObjectId id) {
    if (id.isNull()) return Zcad::eNullObjectId;
    zwNameFromId(id, result);
    return Zcad::eOk;
}

Zcad::ErrorStatus zcdbGetObjectId(ZcDbObjectId& id, const zds_name ent) {
    id = zwIdFromName(ent);
    return id.isNull() ? Zcad::eInvalidInput : Zcad::eOk;
}

// ---- resbuf <-> groups -----------------------------------------------------------------------

resbuf* zwGroupsToResbuf(const ZwGroupList& groups) {
    resbuf *head = nullptr, *tail = nullptr;
    for (const ZwGroup& g : groups) {
        resbuf* rb = zcutNewRb(g.code);
        switch (g.kind) {
        case ZwGroup::kText:
            rb->resval.rstring = dupW(g.text);
            break;
        case ZwGroup::kReal:
            rb->resval.rreal = g.real;
            break;
        case ZwGroup::kInt:
            if (isShortCode(g.code))
                rb->resval.rint = static_cast<short>(g.integer);
            else
                rb->resval.rlong = static_cast<int32_t>(g.integer);
            break;
        case ZwGroup::kPoint:
            rb->resval.rpoint[0] = g.point.x;
            rb->resval.rpoint[1] = g.point.y;
            rb->resval.rpoint[2] = g.point.z;
            break;
        case ZwGroup::kHandle:
            zwNameFromId(g.id, rb->resval.rlname);
            break;
        }
        (tail ? tail->rbnext : head) = rb;
        tail = rb;
    }
    return head;
}

// Reads an entity list; false on a value that cannot be read (null string).
bool zwResbufToGroups(const resbuf* rb, ZwGroupList& out) {
    for (; rb; rb = rb->rbnext) {
        ZwGroup g;
        g.code = rb->restype == RTDXF0 ? 0 : rb->restype;
        g.kind = kindOfCode(g.code);
        switch (g.kind) {
        case ZwGroup::kText:
            if (!rb->resval.rstring) return false;
            g.text = rb->resval.rstring;
            break;
        case ZwGroup::kReal:
            g.real = rb->resval.rreal;
            break;
        case ZwGroup::kInt:
            g.integer = isShortCode(g.code) ? rb->resval.rint : rb->resval.rlong;
            break;
        case ZwGroup::kPoint:
            g.point = ZcGePoint3d(rb->resval.rpoint[0], rb->resval.rpoint[1], rb->resval.rpoint[2]);
            break;
        case ZwGroup::kHandle:
            g.id = zwIdFromName(rb->resval.rlname);
            break;
        }
        out.push_back(g);
    }
    return true;
}

// (type, value, ...) lists; see zcdb.h.
resbuf* zcutBuildList(int type, ...) {
    va_list ap;
    va_start(ap, type);
    resbuf *head = nullptr, *tail = nullptr;
    bool bad = false;
    for (int t = type; t != RTNONE && t != 0 + RTNONE; t = va_arg(ap, int)) {
        resbuf* rb = zcutNewRb(t);
        if (t == RTDXF0 || t == RTSTR) {
            const wchar_t* s = va_arg(ap, const wchar_t*);
            rb->resval.rstring = dupW(s ? s : L"");
        } else if (t == RTREAL || t == RTANG || t == RTORINT) {
            rb->resval.rreal = va_arg(ap, double);
        } else if (t == RTSHORT) {
            rb->resval.rint = static_cast<short>(va_arg(ap, int));
        } else if (t == RTLONG) {
            rb->resval.rlong = va_arg(ap, int32_t);
        } else if (t == RTPOINT || t == RT3DPOINT) {
            const double* p = va_arg(ap, const double*);
            for (int i = 0; i < 3; i++)
                rb->resval.rpoint[i] = (i < 2 || t == RT3DPOINT) ? p[i] : 0;
        } else if (t == RTENAME || t == RTPICKS) {
            const int64_t* n = va_arg(ap, const int64_t*);
            rb->resval.rlname[0] = n[0], rb->resval.rlname[1] = n[1];
        } else if (t == RTLB || t == RTLE || t == RTDOTE || t == RTNIL || t == RTT || t == RTVOID) {
        } else if (t > -5 && t < 5000) {
            switch (kindOfCode(t)) {
            case ZwGroup::kText: {
                const wchar_t* s = va_arg(ap, const wchar_t*);
                rb->resval.rstring = dupW(s ? s : L"");
                break;
            }
            case ZwGroup::kReal:
                rb->resval.rreal = va_arg(ap, double);
                break;
            case ZwGroup::kInt:
                if (isShortCode(t))
                    rb->resval.rint = static_cast<short>(va_arg(ap, int));
                else
                    rb->resval.rlong = va_arg(ap, int32_t);
                break;
            case ZwGroup::kPoint: {
                const double* p = va_arg(ap, const double*);
                for (int i = 0; i < 3; i++)
                    rb->resval.rpoint[i] = p[i];
                break;
            }
            case ZwGroup::kHandle: {
                const int64_t* n = va_arg(ap, const int64_t*);
                rb->resval.rlname[0] = n[0], rb->resval.rlname[1] = n[1];
                break;
            }
            }
        } else {
            bad = true;
        }
        (tail ? tail->rbnext : head) = rb;
        tail = rb;
        if (bad) break;
    }
    va_end(ap);
    if (bad) {
        zcutRelRb(head);
        return nullptr;
    }
    return head;
}

// ---- Model space helpers ----------------------------------------------------------------------

static ZcDbBlockTableRecord* modelSpace(ZcDbDatabase* db) {
    if (!db) return nullptr;
    ZcDbSlot* s = db->zwImpl()->modelSpace.slot();
    return s ? ZcDbBlockTableRecord::cast(s->obj) : nullptr;
}

std::vector<ZcDbObjectId> zwModelSpaceEntities(bool includeErased) {
    std::vector<ZcDbObjectId> out;
    ZcDbBlockTableRecord* ms = modelSpace(zwCurDb());
    if (!ms) return out;
    for (const ZcDbObjectId& id : ms->zwEntities())
        if (includeErased || !id.isErased()) out.push_back(id);
    return out;
}

// Creates the layer when the entity names one the drawing lacks (as entity lists do).
static void ensureLayer(ZcDbDatabase* db, const std::wstring& name) {
    ZcDbLayerTable* t = nullptr;
    if (name.empty() || zcdbOpenObject(t, db->layerTableId(), ZcDb::kForWrite) != Zcad::eOk) return;
    if (!t->has(name.c_str())) {
        auto* r = new ZcDbLayerTableRecord;
        if (r->setName(name.c_str()) == Zcad::eOk && t->add(r) == Zcad::eOk)
            r->close();
        else
            delete r;
    }
    t->close();
}

static const ZwGroup* groupOf(const ZwGroupList& g, int code) {
    for (const ZwGroup& x : g)
        if (x.code == code) return &x;
    return nullptr;
}

// Groups an entity list must give, by type.
bool zwHasRequiredGroups(const std::wstring& type, const ZwGroupList& g) {
    struct Need {
        const wchar_t* type;
        int codes[4];
    };
    static const Need kNeeds[] = {
        {L"LINE", {10, 11, 0, 0}},    {L"CIRCLE", {10, 40, 0, 0}}, {L"ARC", {10, 40, 50, 51}},
        {L"POINT", {10, 0, 0, 0}},    {L"SOLID", {10, 11, 12, 0}}, {L"TEXT", {10, 40, 1, 0}},
        {L"MTEXT", {10, 1, 0, 0}},    {L"VERTEX", {10, 0, 0, 0}},  {L"LWPOLYLINE", {10, 0, 0, 0}},
        {L"SPLINE", {0, 0, 0, 0}},    {L"POLYLINE", {0, 0, 0, 0}}, {L"SEQEND", {0, 0, 0, 0}},
        {L"IMAGE", {10, 11, 12, 13}},
    };
    for (const Need& n : kNeeds)
        if (type == n.type) {
            for (int c : n.codes)
                if (c && !groupOf(g, c)) return false;
            return true;
        }
    return false;
}

static int appendToModelSpace(ZcDbDatabase* db, ZcDbEntity* e) {
    ZcDbBlockTableRecord* ms = nullptr;
    if (zcdbOpenObject(ms, db->zwImpl()->modelSpace, ZcDb::kForWrite) != Zcad::eOk) {
        delete e;
        return RTERROR;
    }
    ZcDbObjectId id;
    Zcad::ErrorStatus es = ms->appendZcDbEntity(id, e);
    ms->close();
    if (es != Zcad::eOk) {
        delete e;
        return RTERROR;
    }
    e->close();
    return RTNORM;
}

static void discardPending(ZwHost& h) {
    delete h.pendingPolyline;
    h.pendingPolyline = nullptr;
}

int zcdbEntMake(const resbuf* list) {
    ZwHost& h = zwHost();
    ZcDbDatabase* db = zwCurDb();
    ZwGroupList g;
    if (!db || !zwResbufToGroups(list, g)) return RTERROR;
    const ZwGroup* type = groupOf(g, 0);
    if (!type) return RTERROR;
    std::wstring t = zwUpper(type->text);
    if (!zwHasRequiredGroups(t, g)) {
        discardPending(h);
        return RTERROR;
    }
    if (const ZwGroup* layer = groupOf(g, 8)) ensureLayer(db, layer->text);
    bool complexPart = t == L"VERTEX" || t == L"SEQEND";
    if (complexPart != (h.pendingPolyline != nullptr)) {
        discardPending(h);
        return RTERROR;
    }
    ZcDbEntity* e = zwCreateEntity(t);
    e->setDatabaseDefaults(db);
    e->zwCommonIn(g);
    if (e->zwGroupsIn(g) != Zcad::eOk) {
        delete e;
        discardPending(h);
        return RTERROR;
    }
    if (t == L"VERTEX") {
        h.pendingPolyline->appendVertex(static_cast<ZcDb2dVertex*>(e));
        return RTNORM;
    }
    if (t == L"SEQEND") {
        delete e;
        ZcDb2dPolyline* pl = h.pendingPolyline;
        h.pendingPolyline = nullptr;
        return appendToModelSpace(db, pl);
    }
    if (t == L"POLYLINE") {
        const ZwGroup* follow = groupOf(g, 66);
        if (!follow || follow->integer != 1) {
            delete e;
            return RTERROR;
        }
        h.pendingPolyline = static_cast<ZcDb2dPolyline*>(e);
        return RTNORM;
    }
    return appendToModelSpace(db, e);
}

int zcdbEntMakeX(const resbuf* list, zds_name result) {
    int rc = zcdbEntMake(list);
    if (rc == RTNORM && result) zcdbEntLast(result);
    return rc;
}

resbuf* zcdbEntGet(const zds_name ent) {
    ZcDbEntity* e = nullptr;
    if (zcdbOpenObject(e, zwIdFromName(ent), ZcDb::kForRead) != Zcad::eOk) return nullptr;
    ZwGroupList g;
    zwEntityGroups(e, g);
    e->close();
    return zwGroupsToResbuf(g);
}

resbuf* zcdbEntGetX(const zds_name ent, const resbuf*) {
    return zcdbEntGet(ent);
}

int zcdbEntMod(const resbuf* list) {
    ZwGroupList g;
    if (!zwResbufToGroups(list, g)) return RTERROR;
    const ZwGroup* name = groupOf(g, -1);
    if (!name) return RTERROR;
    ZcDbEntity* e = nullptr;
    if (zcdbOpenObject(e, name->id, ZcDb::kForWrite) != Zcad::eOk) return RTERROR;
    const ZwGroup* type = groupOf(g, 0);
    if (type && !zwIEquals(type->text, e->zwDxfName())) {
        e->close();
        return RTERROR;
    }
    // Either the whole list is taken or nothing changes.
    ZwGroupList before;
    e->zwCommonOut(before);
    e->zwGroupsOut(before);
    e->assertWriteEnabled();
    e->zwCommonIn(g);
    Zcad::ErrorStatus es = e->zwGroupsIn(g);
    if (es != Zcad::eOk || !zwEntitySound(e)) {
        e->zwCommonIn(before);
        e->zwGroupsIn(before);
        e->close();
        return RTERROR;
    }
    if (const ZwGroup* layer = groupOf(g, 8)) ensureLayer(e->database(), layer->text);
    e->close();
    return RTNORM;
}

int zcdbEntUpd(const zds_name ent) {
    ZcDbObjectId id = zwIdFromName(ent);
    if (id.isNull()) return RTERROR;
    zwHost().display.push_back(L"entupd");
    return RTNORM;
}

int zcdbEntDel(const zds_name ent) {
    ZcDbObjectId id = zwIdFromName(ent);
    ZcDbObject* o = nullptr;
    if (zcdbOpenObject(o, id, ZcDb::kForWrite, true) != Zcad::eOk) return RTERROR;
    Zcad::ErrorStatus es = o->erase(!o->isErased());
    o->close();
    return es == Zcad::eOk ? RTNORM : RTERROR;
}

int zcdbEntLast(zds_name result) {
    std::vector<ZcDbObjectId> ids = zwModelSpaceEntities();
    if (ids.empty()) return RTERROR;
    zwNameFromId(ids.back(), result);
    return RTNORM;
}

// Walks model space, stepping into the vertices and end marker of old-style polylines.
int zcdbEntNext(const zds_name ent, zds_name result) {
    std::vector<ZcDbObjectId> ids = zwModelSpaceEntities();
    if (!ent || ent[0] == 0) {
        if (ids.empty()) return RTERROR;
        zwNameFromId(ids.front(), result);
        return RTNORM;
    }
    ZcDbObjectId id = zwIdFromName(ent);
    ZcDbSlot* s = id.slot();
    if (!s || !s->obj) return RTERROR;
    auto* e = ZcDbEntity::cast(s->obj);
    if (!e) return RTERROR;
    std::vector<ZcDbObjectId> subs = zwSubEntities(e);
    if (!subs.empty()) {
        zwNameFromId(subs.front(), result);
        return RTNORM;
    }
    ZcDbObjectId main = id;
    ZcDbSlot* os = e->ownerId().slot();
    auto* owner = os && os->obj ? ZcDbEntity::cast(os->obj) : nullptr;
    if (owner) { // a vertex, attribute or end marker: the next one, then after its owner
        subs = zwSubEntities(owner);
        auto it = std::find(subs.begin(), subs.end(), id);
        if (it == subs.end()) return RTERROR;
        if (it + 1 != subs.end()) {
            zwNameFromId(*(it + 1), result);
            return RTNORM;
        }
        main = owner->objectId();
    }
    for (size_t i = 0; i < ids.size(); i++)
        if (ids[i] == main) {
            if (i + 1 >= ids.size()) return RTERROR;
            zwNameFromId(ids[i + 1], result);
            return RTNORM;
        }
    // An erased entity: continue after it in the full list.
    std::vector<ZcDbObjectId> all = zwModelSpaceEntities(true);
    for (size_t i = 0; i < all.size(); i++)
        if (all[i] == main)
            for (size_t j = i + 1; j < all.size(); j++)
                if (!all[j].isErased()) {
                    zwNameFromId(all[j], result);
                    return RTNORM;
                }
    return RTERROR;
}

// ---- Symbol tables
// -------------------------------------------------------------------------------

static ZcDbObjectId tableId(const std::wstring& table) {
    ZcDbDatabase* db = zwCurDb();
    if (!db) return ZcDbObjectId();
    std::wstring t = zwUpper(table);
    if (t == L"LAYER") return db->layerTableId();
    if (t == L"LTYPE") return db->linetypeTableId();
    if (t == L"STYLE") return db->textStyleTableId();
    if (t == L"BLOCK") return db->blockTableId();
    return ZcDbObjectId();
}

static ZwGroup txt(int code, const std::wstring& s) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kText, g.text = s;
    return g;
}
static ZwGroup num(int code, int64_t v) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kInt, g.integer = v;
    return g;
}

// The look-up list of one record: type, name, flags and the table's main values.
static resbuf* recordList(const std::wstring& table, ZcDbObjectId id) {
    ZcDbSymbolTableRecord* r = nullptr;
    if (zcdbOpenObject(r, id, ZcDb::kForRead) != Zcad::eOk) return nullptr;
    ZwGroupList g;
    std::wstring t = zwUpper(table);
    g.push_back(txt(0, t));
    g.push_back(txt(2, r->zwName()));
    if (auto* l = ZcDbLayerTableRecord::cast(r)) {
        g.push_back(num(70, (l->isFrozen() ? 1 : 0) | (l->isLocked() ? 4 : 0)));
        int c = l->color().colorIndex();
        g.push_back(num(62, l->isOff() ? -c : c));
        std::wstring lt = L"Continuous";
        ZcDbLinetypeTableRecord* ltr = nullptr;
        if (zcdbOpenObject(ltr, l->linetypeObjectId(), ZcDb::kForRead) == Zcad::eOk) {
            lt = ltr->zwName();
            ltr->close();
        }
        g.push_back(txt(6, lt));
    } else if (auto* s = ZcDbTextStyleTableRecord::cast(r)) {
        g.push_back(num(70, 0));
        ZwGroup h;
        h.code = 40, h.kind = ZwGroup::kReal, h.real = s->textSize();
        g.push_back(h);
        g.push_back(txt(3, s->fileName()));
    } else if (auto* l2 = ZcDbLinetypeTableRecord::cast(r)) {
        g.push_back(num(70, 0));
        g.push_back(txt(3, l2->comments()));
    } else {
        g.push_back(num(70, 0));
    }
    r->close();
    return zwGroupsToResbuf(g);
}

resbuf* zcdbTblSearch(const wchar_t* table, const wchar_t* name, int setnext) {
    ZcDbSymbolTable* t = nullptr;
    if (!table || !name || zcdbOpenObject(t, tableId(table), ZcDb::kForRead) != Zcad::eOk)
        return nullptr;
    ZcDbObjectId id;
    Zcad::ErrorStatus es = t->getAt(name, id);
    if (es == Zcad::eOk && setnext) {
        const ZcDbObjectIdArray& recs = t->zwRecords();
        int i = 0;
        recs.find(id, i);
        zwHost().tblNext[zwUpper(table)] = static_cast<size_t>(i) + 1;
    }
    t->close();
    return es == Zcad::eOk ? recordList(table, id) : nullptr;
}

resbuf* zcdbTblNext(const wchar_t* table, int rewind) {
    ZcDbSymbolTable* t = nullptr;
    if (!table || zcdbOpenObject(t, tableId(table), ZcDb::kForRead) != Zcad::eOk) return nullptr;
    size_t& pos = zwHost().tblNext[zwUpper(table)];
    if (rewind) pos = 0;
    const ZcDbObjectIdArray& recs = t->zwRecords();
    while (pos < static_cast<size_t>(recs.length()) && recs[static_cast<int>(pos)].isErased())
        pos++;
    ZcDbObjectId id;
    if (pos < static_cast<size_t>(recs.length())) id = recs[static_cast<int>(pos++)];
    t->close();
    return id.isNull() ? nullptr : recordList(table, id);
}

int zcdbTblObjName(const wchar_t* table, const wchar_t* name, zds_name result) {
    ZcDbSymbolTable* t = nullptr;
    if (!table || !name || zcdbOpenObject(t, tableId(table), ZcDb::kForRead) != Zcad::eOk)
        return RTERROR;
    ZcDbObjectId id;
    Zcad::ErrorStatus es = t->getAt(name, id);
    t->close();
    if (es != Zcad::eOk) return RTERROR;
    zwNameFromId(id, result);
    return RTNORM;
}

// ---- Geometry utilities -------------------------------------------------------------------------

int zcdbInters(const zds_point p1, const zds_point p2, const zds_point p3, const zds_point p4,
               int teston, zds_point result) {
    double d1x = p2[0] - p1[0], d1y = p2[1] - p1[1];
    double d2x = p4[0] - p3[0], d2y = p4[1] - p3[1];
    double den = d1x * d2y - d1y * d2x;
    if (std::fabs(den) <
            1e-12 * (std::fabs(d1x) + std::fabs(d1y)) * (std::fabs(d2x) + std::fabs(d2y)) ||
        den == 0)
        return RTERROR;
    double s = ((p3[0] - p1[0]) * d2y - (p3[1] - p1[1]) * d2x) / den;
    double t = ((p3[0] - p1[0]) * d1y - (p3[1] - p1[1]) * d1x) / den;
    const double eps = 1e-10;
    if (teston && (s < -eps || s > 1 + eps || t < -eps || t > 1 + eps)) return RTERROR;
    result[0] = p1[0] + s * d1x;
    result[1] = p1[1] + s * d1y;
    result[2] = p1[2] + s * (p2[2] - p1[2]);
    return RTNORM;
}

void zcdbFail(const wchar_t* text) {
    zwOut(L"\n" + std::wstring(text ? text : L"") + L"\n");
}
