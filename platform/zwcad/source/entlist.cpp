// entlist.cpp - entity lists: result buffers (zcutNewRb, zcutRelRb, zcutBuildList), the
// conversion between resbuf chains and the host's group lists, zcdbEntMake / EntGet / EntMod /
// EntLast / EntNext / EntDel / EntUpd, entity names, symbol-table look-ups and zcdbInters.
//
// An entity name is the address of the object's slot in [0] and 0 in [1]; it stays valid while
// the session lives. The type of a group's value follows from its code as in DXF.
#include "dxfnames.h"
#include "zwstate.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

// Value kind of a DXF group code.
static ZwGroup::Kind kindOfCode(int code) {
    // These ranges decide which field of ZwGroup and which member of the result buffer's union
    // carry a value, so the conversions, zcutBuildList and zcutRelRb all depend on them. Moving a
    // code to another kind changes how memory is read and freed, not just how a value is shown.
    if ((code >= 10 && code <= 18) || code == 210 || (code >= 110 && code <= 112) ||
        (code >= 1010 && code <= 1013))
        return ZwGroup::kPoint;
    if ((code >= 38 && code <= 59) || (code >= 140 && code <= 149) ||
        (code >= 460 && code <= 469) || (code >= 1040 && code <= 1042))
        return ZwGroup::kReal;
    // For instance 62 and 70 land here, while 48 was taken as a real by the test above and 1071 is
    // the last of the extended data integers.
    if ((code >= 60 && code <= 99) || (code >= 170 && code <= 179) ||
        (code >= 270 && code <= 299) || (code >= 370 && code <= 389) ||
        (code >= 400 && code <= 409) || (code >= 420 && code <= 459) ||
        (code >= 1060 && code <= 1071))
        return ZwGroup::kInt;
    if (code == -1 || code == -2 || (code >= 330 && code <= 369) || (code >= 390 && code <= 399))
        return ZwGroup::kHandle;
    // Whatever no range claims is text, including 0, 8, 100 and the mark -3. The mark has no
    // string, so callers must test for it before they trust this answer.
    return ZwGroup::kText;
}

// Splits the integer codes between the 16-bit member rint and the 32-bit member rlong. Writers and
// readers must both ask here: 70 and 1070 are short, 90 and 1071 are long, and mixing them would
// read bytes the other side never set.
static bool isShortCode(int code) {
    return (code >= 60 && code <= 79) || (code >= 170 && code <= 179) ||
           (code >= 270 && code <= 289) || (code >= 370 && code <= 389) ||
           (code >= 400 && code <= 409) || (code >= 1060 && code <= 1070);
}

// The mark of the extended data in an entity list (-3) holds no value.
static const int kXdataMark = -3;

// The copy comes from new[], to match the delete[] in zcutRelRb. A string put into a buffer by
// other means must be allocated the same way.
static wchar_t* dupW(const std::wstring& s) {
    wchar_t* d = new wchar_t[s.size() + 1];
    wcscpy(d, s.c_str());
    return d;
}

// The value is zeroed in full, so a node whose type calls for a string starts with a null pointer
// and can be released before a string is set.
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
    // The string result types are tested first, because the next line turns away everything from
    // 5000 up.
    if (t == RTSTR || t == RTDXF0) return true;
    // The mark -3 must be refused here, since kindOfCode would call it text and zcutRelRb would
    // then delete a pointer that was never set.
    if (t >= 5000 || t < -5 || t == kXdataMark) return false;
    return kindOfCode(t) == ZwGroup::kText;
}

// Frees the whole chain from rb on, so a caller who wants to keep the tail must unlink it first. A
// null list is accepted. The node's type alone decides whether a string is deleted, so a changed
// restype would leak the string or free something that is not one.
int zcutRelRb(resbuf* rb) {
    while (rb) {
        // The link is read before the node that holds it is deleted.
        resbuf* next = rb->rbnext;
        if (holdsString(rb->restype)) delete[] rb->resval.rstring;
        delete rb;
        rb = next;
    }
    return RTNORM;
}

// Turns a name back into an id, or into the null id when the name is null, zero, has something in
// its second half or belongs to no live object.
ZcDbObjectId zwIdFromName(const zds_name n) {
    if (!n || n[0] == 0 || n[1] != 0) return ZcDbObjectId();
    // The number is only a candidate address here. It must be found in liveSlots before it is used
    // as a slot, since names arrive from callers and may be stale.
    auto* s = reinterpret_cast<ZcDbSlot*>(static_cast<intptr_t>(n[0]));
    ZwHost* h = zwHostOrNull();
    if (!h || !h->liveSlots.count(s)) // only names of live objects are taken
        return ZcDbObjectId();
    return ZcDbObjectId(s);
}

// The inverse of zwIdFromName. A null slot gives the name 0, 0, which reads back as the null id.
void zwNameFromId(ZcDbObjectId id, zds_name n) {
    n[0] = static_cast<int64_t>(reinterpret_cast<intptr_t>(id.slot()));
    n[1] = 0;
}

// On a null id the result is left as it was.
Zcad::ErrorStatus zcdbGetZdsName(zds_name result, ZcDbObjectId id) {
    if (id.isNull()) return Zcad::eNullObjectId;
    zwNameFromId(id, result);
    return Zcad::eOk;
}

// The id is written in either case; on failure it is the null id.
Zcad::ErrorStatus zcdbGetObjectId(ZcDbObjectId& id, const zds_name ent) {
    id = zwIdFromName(ent);
    return id.isNull() ? Zcad::eInvalidInput : Zcad::eOk;
}

// ---- resbuf <-> groups -----------------------------------------------------------------------

resbuf* zwGroupsToResbuf(const ZwGroupList& groups) {
    // tail stays null until the first node is linked, which is how the link step knows to set head
    // instead of a previous node's rbnext. An empty group list therefore gives a null chain.
    resbuf *head = nullptr, *tail = nullptr;
    for (const ZwGroup& g : groups) {
        resbuf* rb = zcutNewRb(g.code);
        // The mark is sent down the integer branch whatever kind its group has, as
        // zwResbufToGroups leaves it with kind text. A string copied into it would leak, because
        // holdsString says the mark has none. For the other groups, kind must agree with
        // kindOfCode, since the release goes by code.
        switch (g.code == kXdataMark ? ZwGroup::kInt : g.kind) {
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
    // Groups are appended to out, so after a failure it still holds the ones read before the bad
    // value. A null list is read as an empty one and succeeds.
    for (; rb; rb = rb->rbnext) {
        ZwGroup g;
        // Both spellings of the type group become code 0, so later look-ups need to test for one
        // code only.
        g.code = rb->restype == RTDXF0 ? 0 : rb->restype;
        g.kind = kindOfCode(g.code);
        // The mark is kept as a group without a value, because splitXdata needs it to find where
        // the extended data begin.
        if (g.code == kXdataMark) {
            out.push_back(g);
            continue;
        }
        switch (g.kind) {
        case ZwGroup::kText:
            if (!rb->resval.rstring) return false;
            g.text = rb->resval.rstring;
            break;
        case ZwGroup::kReal:
            g.real = rb->resval.rreal;
            break;
        case ZwGroup::kInt:
            // Only the member that belongs to the code is read; for a short code the caller may
            // have set no more than rint.
            g.integer = isShortCode(g.code) ? rb->resval.rint : rb->resval.rlong;
            break;
        case ZwGroup::kPoint:
            g.point = ZcGePoint3d(rb->resval.rpoint[0], rb->resval.rpoint[1], rb->resval.rpoint[2]);
            break;
        case ZwGroup::kHandle:
            // A name that is no longer valid becomes the null id and does not fail the list here.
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
    // Each turn reads one type and then the value that type implies, until RTNONE. The caller's
    // argument types must match exactly: in (0, L"CIRCLE", 10, centre, 40, 2.5, RTNONE) the 40
    // must be followed by a double, as the integer 2 would be read wrongly and shift what follows.
    // RTLB, RTNIL, the mark -3 and their like take no value, so the next argument is again a type.
    for (int t = type; t != RTNONE && t != 0 + RTNONE; t = va_arg(ap, int)) {
        resbuf* rb = zcutNewRb(t);
        if (t == RTDXF0 || t == RTSTR) {
            const wchar_t* s = va_arg(ap, const wchar_t*);
            // A null string is stored as an empty one, so that the list can later be read by
            // zwResbufToGroups, which refuses null strings.
            rb->resval.rstring = dupW(s ? s : L"");
        } else if (t == RTREAL || t == RTANG || t == RTORINT) {
            rb->resval.rreal = va_arg(ap, double);
        } else if (t == RTSHORT) {
            rb->resval.rint = static_cast<short>(va_arg(ap, int));
        } else if (t == RTLONG) {
            rb->resval.rlong = va_arg(ap, int32_t);
        } else if (t == RTPOINT || t == RT3DPOINT) {
            const double* p = va_arg(ap, const double*);
            // For RTPOINT the third coordinate is set to 0 without reading p[2], so an array of
            // two numbers is enough.
            for (int i = 0; i < 3; i++)
                rb->resval.rpoint[i] = (i < 2 || t == RT3DPOINT) ? p[i] : 0;
        } else if (t == RTENAME || t == RTPICKS) {
            // A name is an array and reaches the variable arguments as a pointer to its two
            // halves, which are copied into the node.
            const int64_t* n = va_arg(ap, const int64_t*);
            rb->resval.rlname[0] = n[0], rb->resval.rlname[1] = n[1];
        } else if (t == RTLB || t == RTLE || t == RTDOTE || t == RTNIL || t == RTT || t == RTVOID ||
                   t == kXdataMark) {
        } else if (t > -5 && t < 5000) {
            // Group codes take their value as kindOfCode says, the same rule by which zcutRelRb
            // later decides what to free.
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
                // Unlike RTPOINT, a point under a group code needs three coordinates in the
                // caller's array, even for flat entities.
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
            // Nothing tells how wide the argument of an unknown type is, so the rest of the
            // arguments cannot be read. The node is still linked below so that it is freed with
            // the others.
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
    // Reaches the record through its slot without opening it, so there is nothing to close. Adding
    // entities goes through appendToModelSpace, which opens the record for writing.
    if (!db) return nullptr;
    ZcDbSlot* s = db->zwImpl()->modelSpace.slot();
    return s ? ZcDbBlockTableRecord::cast(s->obj) : nullptr;
}

// Gives the ids in the order the block keeps them, which zcdbEntLast and zcdbEntNext rely on when
// they take the back or the front. Without a drawing the result is empty.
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
    // An empty name or a table that cannot be opened is passed over in silence; the caller is not
    // told.
    if (name.empty() || zcdbOpenObject(t, db->layerTableId(), ZcDb::kForWrite) != Zcad::eOk) return;
    if (!t->has(name.c_str())) {
        auto* r = new ZcDbLayerTableRecord;
        // Until add succeeds the new record belongs to this function and must be deleted;
        // afterwards it is in the table and may only be closed.
        if (r->setName(name.c_str()) == Zcad::eOk && t->add(r) == Zcad::eOk)
            r->close();
        else
            delete r;
    }
    t->close();
}

// Finds the first group of that code, so later repeats, such as the further 10 groups of an
// LWPOLYLINE, are not seen. The pointer leads into the list and is lost when the list changes.
static const ZwGroup* groupOf(const ZwGroupList& g, int code) {
    for (const ZwGroup& x : g)
        if (x.code == code) return &x;
    return nullptr;
}

// Groups an entity list must give, by type.
bool zwHasRequiredGroups(const std::wstring& type, const ZwGroupList& g) {
    // A 0 among the codes marks an unused place. Only the presence of a group is tested, not its
    // value.
    struct Need {
        const wchar_t* type;
        int codes[4];
    };
    // A type without a row is refused, so zcdbEntMake cannot create a new kind of entity until it
    // is listed here. A row of zeros, as for SEQEND, accepts the type with no further groups. The
    // names are compared as they stand, so the type must come in upper case.
    static const Need kNeeds[] = {
        {L"LINE", {10, 11, 0, 0}},      {L"CIRCLE", {10, 40, 0, 0}},
        {L"ARC", {10, 40, 50, 51}},     {L"POINT", {10, 0, 0, 0}},
        {L"SOLID", {10, 11, 12, 0}},    {L"TEXT", {10, 40, 1, 0}},
        {L"MTEXT", {10, 1, 0, 0}},      {L"VERTEX", {10, 0, 0, 0}},
        {L"LWPOLYLINE", {10, 0, 0, 0}}, {L"SPLINE", {0, 0, 0, 0}},
        {L"POLYLINE", {0, 0, 0, 0}},    {L"SEQEND", {0, 0, 0, 0}},
        {L"IMAGE", {10, 11, 12, 13}},   {L"TRACE", {10, 11, 12, 0}},
        {L"3DFACE", {10, 11, 12, 0}},   {L"ELLIPSE", {10, 11, 40, 0}},
        {L"RAY", {10, 11, 0, 0}},       {L"XLINE", {10, 11, 0, 0}},
        {L"SHAPE", {10, 40, 2, 0}},     {L"INSERT", {2, 0, 0, 0}},
        {L"ATTDEF", {10, 40, 1, 2}},    {L"ATTRIB", {10, 40, 1, 2}},
        {L"HATCH", {2, 0, 0, 0}},       {L"LEADER", {10, 0, 0, 0}},
        {L"TOLERANCE", {10, 0, 0, 0}},  {L"DIMENSION", {10, 0, 0, 0}},
    };
    for (const Need& n : kNeeds)
        if (type == n.type) {
            // A TEXT list with 10 and 40 but no 1 fails at the third code.
            for (int c : n.codes)
                if (c && !groupOf(g, c)) return false;
            return true;
        }
    return false;
}

// Takes over the entity in every case: it is deleted on failure and closed on success, so the
// caller must not touch it afterwards.
static int appendToModelSpace(ZcDbDatabase* db, ZcDbEntity* e) {
    ZcDbBlockTableRecord* ms = nullptr;
    if (zcdbOpenObject(ms, db->zwImpl()->modelSpace, ZcDb::kForWrite) != Zcad::eOk) {
        delete e;
        return RTERROR;
    }
    ZcDbObjectId id;
    Zcad::ErrorStatus es = ms->appendZcDbEntity(id, e);
    // Model space is closed before the status is looked at, so that neither outcome leaves it open
    // for writing.
    ms->close();
    if (es != Zcad::eOk) {
        delete e;
        return RTERROR;
    }
    e->close();
    return RTNORM;
}

// An unfinished complex entity is not yet in the drawing, so it has to be deleted here. With
// nothing pending the call does no harm, and clearing the pointer lets the next list start afresh.
static void discardPending(ZwHost& h) {
    delete h.pendingComplex;
    h.pendingComplex = nullptr;
}

// An entity list's own groups and its extended data (the groups after the -3 mark).
static void splitXdata(const ZwGroupList& all, ZwGroupList& own, ZwGroupList& xdata) {
    // Once the mark is seen the switch stays on to the end of the list. The mark itself goes into
    // neither part, so a list with a mark but nothing behind it has empty extended data.
    bool x = false;
    for (const ZwGroup& g : all) {
        if (g.code == kXdataMark) {
            x = true;
            continue;
        }
        (x ? xdata : own).push_back(g);
    }
}

// Whether every application the extended data names is registered.
static bool appsRegistered(ZcDbDatabase* db, const ZwGroupList& xdata) {
    // Group 1001 names the application that the groups after it belong to. Empty extended data
    // pass.
    for (const ZwGroup& g : xdata)
        if (g.code == 1001 && !zwAppRegistered(db, g.text)) return false;
    return true;
}

// A block reference must name a block the drawing has.
static bool blockKnown(const ZcDbEntity* e) {
    // Entities other than block references pass; a reference fails when its block id is null.
    auto* ref = ZcDbBlockReference::cast(e);
    return !ref || !ref->blockTableRecord().isNull();
}

// Complex entities come as their list, one list per vertex or attribute and an end marker:
// the entity joins the drawing with its end marker.
int zcdbEntMake(const resbuf* list) {
    // The calls form a sequence held together by h.pendingComplex. A POLYLINE list with 66 set to
    // 1 is kept there, each VERTEX list is attached to it, and the SEQEND list moves the whole
    // into model space. A plain LINE passes straight through in one call.
    ZwHost& h = zwHost();
    ZcDbDatabase* db = zwCurDb();
    ZwGroupList all, g, xdata;
    if (!db || !zwResbufToGroups(list, all)) return RTERROR;
    splitXdata(all, g, xdata);
    const ZwGroup* type = groupOf(g, 0);
    if (!type) return RTERROR;
    std::wstring t = zwUpper(type->text);
    bool sub = t == L"VERTEX" || t == L"ATTRIB", end = t == L"SEQEND";
    // Parts and end markers need a pending entity, and every other type needs that there is none.
    // A LINE given between a POLYLINE and its SEQEND is therefore refused, and the pending
    // polyline is dropped with it.
    if (!zwHasRequiredGroups(t, g) || (sub || end) != (h.pendingComplex != nullptr) ||
        !appsRegistered(db, xdata)) {
        discardPending(h);
        return RTERROR;
    }
    // Placed after the checks, so that a list they refuse adds no layer to the drawing.
    if (const ZwGroup* layer = groupOf(g, 8)) ensureLayer(db, layer->text);
    if (end) {
        ZcDbEntity* e = h.pendingComplex;
        // The pointer is cleared before the append, since appendToModelSpace may delete the entity
        // and would leave the host with a dangling pointer.
        h.pendingComplex = nullptr;
        return appendToModelSpace(db, e);
    }
    // A part is created by the pending entity itself, which can refuse a type by returning null.
    ZcDbEntity* e = sub ? h.pendingComplex->zwNewSub(t) : zwCreateEntity(t, g);
    if (!e) {
        discardPending(h);
        return RTERROR;
    }
    // Defaults come first so that the groups of the list override them.
    e->setDatabaseDefaults(db);
    e->zwCommonIn(g);
    // The tests run from left to right and stop at the first failure. The new entity has no owner
    // yet, so it is deleted here, and a bad part also ends the entity it was meant for.
    if (e->zwGroupsIn(g) != Zcad::eOk || !zwEntitySound(e) || !blockKnown(e) ||
        (!xdata.empty() && e->zwSetXdata(xdata) != Zcad::eOk)) {
        delete e;
        discardPending(h);
        return RTERROR;
    }
    if (sub) {
        ZcDbObjectId id;
        zwAppendSub(h.pendingComplex, e, id);
        return RTNORM;
    }
    // Group 66 with value 1 announces that further lists follow. An INSERT with it waits for its
    // ATTRIB lists; without it the INSERT is appended at once.
    const ZwGroup* follow = groupOf(g, 66);
    bool complex = follow && follow->integer == 1;
    if (t == L"POLYLINE" && !complex) { // a polyline's vertices always follow
        // There is nothing pending to discard here, as the check at the top lets a POLYLINE
        // through only when no complex entity is open.
        delete e;
        return RTERROR;
    }
    // An entity that keeps no list of parts is appended at once, whatever its group 66 says.
    if (complex && e->zwSubList()) {
        h.pendingComplex = e;
        return RTNORM;
    }
    return appendToModelSpace(db, e);
}

int zcdbEntMakeX(const resbuf* list, zds_name result) {
    int rc = zcdbEntMake(list);
    // An entity just completed stands last in model space, so its name is taken from there. The
    // result may be null when the caller does not want it.
    if (rc == RTNORM && result) zcdbEntLast(result);
    return rc;
}

// References a drawing file gave as handles become entity names where they resolve.
static void resolveHandles(ZcDbDatabase* db, ZwGroupList& g) {
    // Only handle groups that still have text but no id are tried. The false asks that no new id
    // be created, and a handle that does not resolve is no error for the list.
    for (ZwGroup& x : g)
        if (x.kind == ZwGroup::kHandle && x.id.isNull() && !x.text.empty() && db)
            db->getZcDbObjectId(x.id, false, ZcDbHandle(x.text.c_str()));
}

static ZwGroup txt(int code, const std::wstring& s) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kText, g.text = s;
    return g;
}

// The list of any object: -1 name, 0 type, 5 handle, 330 owner and its groups.
static bool objectGroups(ZcDbObject* o, ZwGroupList& g) {
    if (auto* e = ZcDbEntity::cast(o)) {
        zwEntityGroups(e, g);
    } else {
        ZwGroup name;
        name.code = -1, name.kind = ZwGroup::kHandle, name.id = o->objectId();
        g.push_back(name);
        auto* r = ZcDbSymbolTableRecord::cast(o);
        std::wstring type = r ? r->zwDxfName() : o->zwRaw() ? o->zwRaw()->type : L"";
        // A false answer leaves g half filled, and callers then drop it. The test also guards the
        // raw branch below: an object that is no symbol table record gets past it only if zwRaw()
        // gave it a type.
        if (type.empty()) return false;
        g.push_back(txt(0, type));
        // A handle has 64 bits, at most 16 hexadecimal digits, so 20 characters leave room for the
        // closing zero.
        wchar_t h[20];
        o->objectId().handle().getIntoAsciiBuffer(h, 20);
        g.push_back(txt(5, h));
        ZwGroup owner;
        owner.code = 330, owner.kind = ZwGroup::kHandle, owner.id = o->ownerId();
        g.push_back(owner);
        if (r) {
            g.push_back(txt(100, kDxfSubclassSymbolTableRecord));
            r->zwGroupsOut(g);
        } else {
            ZwGroupList raw = zwTypedGroups(*o->zwRaw(), 0);
            g.insert(g.end(), raw.begin(), raw.end());
        }
    }
    // Comes last so that it covers the groups of all the branches above.
    resolveHandles(o->database(), g);
    return true;
}

// The chain belongs to the caller, who frees it with zcutRelRb. Null is returned when the object
// cannot be opened or has no type to report.
resbuf* zcdbEntGet(const zds_name ent) {
    ZcDbObject* o = nullptr;
    if (zcdbOpenObject(o, zwIdFromName(ent), ZcDb::kForRead) != Zcad::eOk) return nullptr;
    ZwGroupList g;
    bool ok = objectGroups(o, g);
    o->close();
    return ok ? zwGroupsToResbuf(g) : nullptr;
}

// apps is a chain of RTSTR patterns. With a null chain no application matches and the list equals
// that of zcdbEntGet.
resbuf* zcdbEntGetX(const zds_name ent, const resbuf* apps) {
    ZcDbObject* o = nullptr;
    if (zcdbOpenObject(o, zwIdFromName(ent), ZcDb::kForRead) != Zcad::eOk) return nullptr;
    ZwGroupList g, x;
    bool ok = objectGroups(o, g);
    bool app = false;
    // Each 1001 group decides anew whether it and the groups behind it are wanted. With the
    // pattern APP1 and the data 1001 APP1, 1070 5, 1001 APP2, 1070 6, the first two groups are
    // kept and the last two skipped.
    for (const ZwGroup& d : o->zwXdata()) {
        if (d.code == 1001) {
            app = false;
            for (const resbuf* a = apps; a && !app; a = a->rbnext)
                app = a->restype == RTSTR && a->resval.rstring &&
                      zwWildMatch(a->resval.rstring, d.text);
        }
        if (app) x.push_back(d);
    }
    o->close();
    if (!ok) return nullptr;
    // The mark is written only when some data were chosen. It lets zcdbEntMod split a list
    // obtained here in the same place.
    if (!x.empty()) {
        ZwGroup mark;
        mark.code = kXdataMark, mark.kind = ZwGroup::kInt;
        g.push_back(mark);
        g.insert(g.end(), x.begin(), x.end());
    }
    return zwGroupsToResbuf(g);
}

// Either the whole list is taken or nothing changes; extended data after the -3 mark replace
// those of the applications they name.
int zcdbEntMod(const resbuf* list) {
    ZwGroupList all, g, xdata;
    if (!zwResbufToGroups(list, all)) return RTERROR;
    splitXdata(all, g, xdata);
    const ZwGroup* name = groupOf(g, -1);
    if (!name) return RTERROR;
    ZcDbEntity* e = nullptr;
    if (zcdbOpenObject(e, name->id, ZcDb::kForWrite) != Zcad::eOk) return RTERROR;
    const ZwGroup* type = groupOf(g, 0);
    // The type may be left out, but if given it must be the entity's own, as a modification cannot
    // turn one kind of entity into another.
    if ((type && !zwIEquals(type->text, e->zwDxfName())) || !appsRegistered(e->database(), xdata)) {
        e->close();
        return RTERROR;
    }
    // The present state is saved in group form before the first change, so that a refused list can
    // be undone by reading it back in.
    ZwGroupList before;
    e->zwCommonOut(before);
    e->zwGroupsOut(before);
    e->assertWriteEnabled();
    e->zwCommonIn(g);
    Zcad::ErrorStatus es = e->zwGroupsIn(g);
    // The extended data are set last because the saved state does not include them: a failure in
    // an earlier test finds them still unchanged.
    if (es != Zcad::eOk || !zwEntitySound(e) || !blockKnown(e) ||
        (!xdata.empty() && e->zwSetXdata(xdata) != Zcad::eOk)) {
        e->zwCommonIn(before);
        e->zwGroupsIn(before);
        e->close();
        return RTERROR;
    }
    // Only an accepted list gets this far, so a refused one leaves the layer table alone.
    if (const ZwGroup* layer = groupOf(g, 8)) ensureLayer(e->database(), layer->text);
    e->close();
    return RTNORM;
}

// Checks the name and notes the request in the host's display record; the entity itself is neither
// opened nor changed.
int zcdbEntUpd(const zds_name ent) {
    ZcDbObjectId id = zwIdFromName(ent);
    if (id.isNull()) return RTERROR;
    zwHost().display.push_back(L"entupd");
    return RTNORM;
}

// Works as a switch: the first call erases the entity, the next one on the same name brings it
// back. That is why the object is opened with erased ones allowed.
int zcdbEntDel(const zds_name ent) {
    ZcDbObjectId id = zwIdFromName(ent);
    ZcDbObject* o = nullptr;
    if (zcdbOpenObject(o, id, ZcDb::kForWrite, true) != Zcad::eOk) return RTERROR;
    Zcad::ErrorStatus es = o->erase(!o->isErased());
    o->close();
    return es == Zcad::eOk ? RTNORM : RTERROR;
}

// Erased entities are skipped, so after zcdbEntDel on the last entity the one before it is named.
// In an empty model space the result is left as it was.
int zcdbEntLast(zds_name result) {
    std::vector<ZcDbObjectId> ids = zwModelSpaceEntities();
    if (ids.empty()) return RTERROR;
    zwNameFromId(ids.back(), result);
    return RTNORM;
}

// The shared ending of the look-ups: a null id becomes RTERROR and leaves the result untouched.
static int answer(ZcDbObjectId id, zds_name result) {
    if (id.isNull()) return RTERROR;
    zwNameFromId(id, result);
    return RTNORM;
}

// The entity after `main` in its block: model space ends after its last entity, a block's
// definition with its end marker.
static int nextInBlock(ZcDbObjectId main, zds_name result) {
    ZcDbSlot* ms = main.slot();
    // The owner is read through the slots without opening anything, so each step has to be tested
    // for null.
    ZcDbSlot* os = ms && ms->obj ? ms->obj->ownerId().slot() : nullptr;
    auto* btr = os && os->obj ? ZcDbBlockTableRecord::cast(os->obj) : nullptr;
    if (!btr) return RTERROR;
    if (main == btr->zwBlockEnd()) return RTERROR;
    bool layout = btr->isLayout();
    const ZcDbObjectIdArray& ents = btr->zwEntities();
    // Starting from the block's begin marker, at stays -1 and the scan begins with the first
    // entity. Otherwise find sets it to the place of main.
    int at = -1;
    if (main != btr->zwBlockBegin() && !ents.find(main, at)) return RTERROR;
    // With the entities A, B (erased) and C, the step from A passes over B and gives C. From C the
    // loop finds nothing and the last line decides.
    for (int i = at + 1; i < ents.length(); i++)
        if (!ents[i].isErased()) return answer(ents[i], result);
    return layout ? RTERROR : answer(btr->zwBlockEnd(), result);
}

// Steps into the vertices or attributes and end marker of complex entities.
int zcdbEntNext(const zds_name ent, zds_name result) {
    // A null or zero name asks for the start of the walk, the first entity of model space that is
    // not erased.
    if (!ent || ent[0] == 0) {
        std::vector<ZcDbObjectId> ids = zwModelSpaceEntities();
        return ids.empty() ? RTERROR : answer(ids.front(), result);
    }
    ZcDbObjectId id = zwIdFromName(ent);
    ZcDbSlot* s = id.slot();
    auto* e = s && s->obj ? ZcDbEntity::cast(s->obj) : nullptr;
    if (!e) return RTERROR;
    std::vector<ZcDbObjectId> subs = zwSubEntities(e);
    // For a polyline P with vertices V1 and V2, followed by a line L, repeated calls give V1, V2,
    // the end marker and then L. This line makes the step from P to V1.
    if (!subs.empty()) return answer(subs.front(), result);
    ZcDbObjectId main = id;
    ZcDbSlot* os = e->ownerId().slot();
    auto* owner = os && os->obj ? ZcDbEntity::cast(os->obj) : nullptr;
    // Being owned by another entity, and not by a block, is what tells a part from a main entity.
    if (owner) { // a vertex, attribute or end marker: the next one, then after its owner
        subs = zwSubEntities(owner);
        auto it = std::find(subs.begin(), subs.end(), id);
        if (it == subs.end()) return RTERROR;
        if (it + 1 != subs.end()) return answer(*(it + 1), result);
        // After the last part the walk goes on from the owner; its parts are not entered again,
        // because nextInBlock looks only at the block's own entities.
        main = owner->objectId();
    }
    return nextInBlock(main, result);
}

// ---- Symbol tables ------------------------------------------------------------------------------

static std::wstring recordName(ZcDbObject* r) {
    // Modelled records know their name; for raw ones the first group 2 is taken, trimmed. A record
    // without either gives an empty name.
    if (auto* sr = ZcDbSymbolTableRecord::cast(r)) return sr->zwName();
    if (r->zwRaw())
        for (const ZwRawGroup& g : r->zwRaw()->groups())
            if (g.code == 2) return zwTrim(g.text());
    return L"";
}

// The table of a look-up's name: the ones the host models and those it keeps as the drawing
// gave them.
static ZcDbObject* tableOf(const std::wstring& table) {
    ZcDbDatabase* db = zwCurDb();
    if (!db) return nullptr;
    std::wstring t = zwUpper(table);
    ZcDbObjectId id = t == L"LAYER"      ? db->layerTableId()
                      : t == L"LTYPE"    ? db->linetypeTableId()
                      : t == L"STYLE"    ? db->textStyleTableId()
                      : t == L"DIMSTYLE" ? db->dimStyleTableId()
                      : t == L"BLOCK"    ? db->blockTableId()
                                         : ZcDbObjectId();
    // Tables the host does not model are looked for among the raw ones by their own group 2.
    // BLOCK_RECORD is kept out, so asking for it gives null; blocks are reached as BLOCK.
    if (id.isNull() && t != L"BLOCK_RECORD")
        for (const ZcDbObjectId& tid : db->zwImpl()->tables) {
            ZcDbSlot* ts = tid.slot();
            auto* raw = ts && ts->obj && !ts->erased ? ZwRawObject::cast(ts->obj) : nullptr;
            if (raw && raw->zwRaw() && zwIEquals(recordName(raw), t)) id = tid;
        }
    ZcDbSlot* s = id.slot();
    return s && s->obj && !s->erased ? s->obj : nullptr;
}

// The records of a table in order (a raw table's children).
static std::vector<ZcDbObjectId> recordsOf(ZcDbObject* table) {
    // Returns a copy that still includes erased records. Callers filter them with recordObject,
    // and so the positions kept in tblNext count erased records too.
    std::vector<ZcDbObjectId> out;
    if (auto* st = ZcDbSymbolTable::cast(table))
        out.assign(st->zwRecords().begin(), st->zwRecords().end());
    else if (auto* rt = ZwRawObject::cast(table))
        out.assign(rt->zwChildren().begin(), rt->zwChildren().end());
    return out;
}

static ZcDbObject* recordObject(ZcDbObjectId id) {
    ZcDbSlot* s = id.slot();
    return s && s->obj && !s->erased ? s->obj : nullptr;
}

// The look-up list of one record (see zcdb.h).
static resbuf* recordList(ZcDbObject* r) {
    // The record's own groups are gathered apart so that the subclass markers, code 100, can be
    // left out of the look-up list.
    ZwGroupList g, own;
    auto* sr = ZcDbSymbolTableRecord::cast(r);
    auto* btr = ZcDbBlockTableRecord::cast(r);
    if (sr)
        sr->zwGroupsOut(own);
    else if (r->zwRaw())
        own = zwTypedGroups(*r->zwRaw(), 0);
    // A block table record is reported as BLOCK, whatever its own DXF name, and it is tested first
    // since it is a symbol table record as well.
    std::wstring type = btr ? L"BLOCK" : sr ? sr->zwDxfName() : r->zwRaw() ? r->zwRaw()->type : L"";
    g.push_back(txt(0, type));
    for (const ZwGroup& x : own)
        if (x.code != 100) g.push_back(x);
    if (btr) {
        ZwGroup f;
        f.code = 70, f.kind = ZwGroup::kInt, f.integer = btr->zwFlags();
        g.push_back(f);
        ZwGroup o;
        o.code = 10, o.kind = ZwGroup::kPoint, o.point = btr->origin();
        g.push_back(o);
        if (*btr->comments()) g.push_back(txt(4, btr->comments()));
        // Only the first entity that is not erased is given, under -2, as the starting point for a
        // walk with zcdbEntNext. A block without entities has no such group.
        for (const ZcDbObjectId& e : btr->zwEntities())
            if (!e.isErased()) {
                ZwGroup first;
                first.code = -2, first.kind = ZwGroup::kHandle, first.id = e;
                g.push_back(first);
                break;
            }
    }
    resolveHandles(r->database(), g);
    return zwGroupsToResbuf(g);
}

// A table walk skips erased records and the layout blocks.
static bool walked(ZcDbObject* r) {
    auto* btr = ZcDbBlockTableRecord::cast(r);
    return r && !(btr && btr->isLayout());
}

// A record without a name (the style of a shape file) is walked but never found by name.
resbuf* zcdbTblSearch(const wchar_t* table, const wchar_t* name, int setnext) {
    // An empty name is refused here, since it would otherwise match the records that have none.
    ZcDbObject* t = table && name && *name ? tableOf(table) : nullptr;
    if (!t) return nullptr;
    std::vector<ZcDbObjectId> recs = recordsOf(t);
    for (size_t i = 0; i < recs.size(); i++) {
        ZcDbObject* r = recordObject(recs[i]);
        if (!r || !zwIEquals(recordName(r), name)) continue;
        // Places the walk just behind the record found: a match at index 2 stores 3, and the next
        // zcdbTblNext goes on from there. The key is in upper case so that "layer" and "LAYER"
        // share one position.
        if (setnext) zwHost().tblNext[zwUpper(table)] = i + 1;
        return recordList(r);
    }
    return nullptr;
}

resbuf* zcdbTblNext(const wchar_t* table, int rewind) {
    ZcDbObject* t = table ? tableOf(table) : nullptr;
    if (!t) return nullptr;
    // A reference, so the loop below moves the stored position itself and the next call goes on
    // from it. Each table has its own position.
    size_t& pos = zwHost().tblNext[zwUpper(table)];
    if (rewind) pos = 0;
    std::vector<ZcDbObjectId> recs = recordsOf(t);
    for (; pos < recs.size(); pos++)
        if (ZcDbObject* r = recordObject(recs[pos]); walked(r)) {
            // Steps past the record before returning, or the next call would give the same one
            // again. At the end the position stays behind the last record and calls give null
            // until a rewind.
            pos++;
            return recordList(r);
        }
    return nullptr;
}

int zcdbTblObjName(const wchar_t* table, const wchar_t* name, zds_name result) {
    // Finds a record as zcdbTblSearch does, but gives its name in place of its list and does not
    // move the walk.
    ZcDbObject* t = table && name && *name ? tableOf(table) : nullptr;
    if (!t) return RTERROR;
    for (const ZcDbObjectId& id : recordsOf(t))
        if (ZcDbObject* r = recordObject(id); r && zwIEquals(recordName(r), name))
            return answer(id, result);
    return RTERROR;
}

int zcdbRegApp(const wchar_t* appName) {
    ZcDbDatabase* db = zwCurDb();
    // An empty name, or one with a space or any of the listed characters, is refused before the
    // drawing is touched.
    if (!db || !appName || !*appName || wcspbrk(appName, L"<>/\\\":;?*|,=` ")) return RTERROR;
    return zwRegisterApp(db, appName) ? RTNORM : RTERROR;
}

// ---- Geometry utilities -------------------------------------------------------------------------

int zcdbInters(const zds_point p1, const zds_point p2, const zds_point p3, const zds_point p4,
               int teston, zds_point result) {
    // Works in the XY plane. den is the cross product of the two directions and becomes zero when
    // they are parallel.
    double d1x = p2[0] - p1[0], d1y = p2[1] - p1[1];
    double d2x = p4[0] - p3[0], d2y = p4[1] - p3[1];
    double den = d1x * d2y - d1y * d2x;
    // The limit grows with the length of both lines, so the test means the same for tiny and for
    // huge coordinates. The separate test for 0 is needed when a line has no length: the limit is
    // then 0 too and the comparison is false.
    if (std::fabs(den) <
            1e-12 * (std::fabs(d1x) + std::fabs(d1y)) * (std::fabs(d2x) + std::fabs(d2y)) ||
        den == 0)
        return RTERROR;
    // s and t are the places of the crossing along the first and second line, 0 at the start and 1
    // at the end. For (0,0)-(4,0) and (2,-1)-(2,1), den is 8, s is 4/8 and t is 4/8, which gives
    // the point (2,0).
    double s = ((p3[0] - p1[0]) * d2y - (p3[1] - p1[1]) * d2x) / den;
    double t = ((p3[0] - p1[0]) * d1y - (p3[1] - p1[1]) * d1x) / den;
    const double eps = 1e-10;
    // With teston set the crossing must lie on both segments; the small margin lets lines that
    // just touch at an end count. With teston 0 both lines are taken as endless.
    if (teston && (s < -eps || s > 1 + eps || t < -eps || t > 1 + eps)) return RTERROR;
    result[0] = p1[0] + s * d1x;
    result[1] = p1[1] + s * d1y;
    // The height is taken along the first line alone; those of p3 and p4 play no part.
    result[2] = p1[2] + s * (p2[2] - p1[2]);
    return RTNORM;
}

// Only prints the text on a line of its own, with null printed as empty; control returns to the
// caller as usual.
void zcdbFail(const wchar_t* text) {
    zwOut(L"\n" + std::wstring(text ? text : L"") + L"\n");
}
