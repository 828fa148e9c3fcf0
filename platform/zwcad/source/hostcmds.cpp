// hostcmds.cpp - the host's own commands (ERASE, LINE, CIRCLE, MOVE, SCALE, ROTATE, CHANGE, LIMITS,
// SETVAR, SAVE, QSAVE, SAVEAS, NEW, OPEN, CLOSE, QUIT/EXIT, REDRAW/REGEN as no-ops; the table
// also holds TRIM, EXTEND, FILLET, MTEDIT of editcmds.cpp and EXPLODE of explode.cpp) and
// zcedCommand / zcedCmdS, which run them with typed answers.
//
// The commands ask through the same input functions the plug-in uses, so answers come from
// zcedCommand's arguments, the script or the terminal alike; they work in the current UCS.
#include "zwstate.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <map>

namespace {
// Opens the current drawing's model space, or gives null when there is no current drawing. The
// caller checks for null and closes the record when done.
ZcDbBlockTableRecord* openModelSpace(ZcDb::OpenMode mode) {
    ZcDbDatabase* db = zwCurDb();
    ZcDbBlockTableRecord* ms = nullptr;
    if (db) zcdbOpenObject(ms, db->zwImpl()->modelSpace, mode);
    return ms;
}

// Takes ownership of e. On success the drawing owns the entity and it is closed; on failure it is
// deleted, so a caller must not touch the pointer after false.
bool append(ZcDbEntity* e) {
    ZcDbBlockTableRecord* ms = openModelSpace(ZcDb::kForWrite);
    if (!ms) {
        delete e;
        return false;
    }
    // The defaults are set before the entity joins model space, so it arrives there with the
    // drawing's current properties.
    e->setDatabaseDefaults(zwCurDb());
    bool ok = ms->appendZcDbEntity(e) == Zcad::eOk;
    // Model space is closed before the result is looked at, so that both outcomes leave it closed.
    ms->close();
    if (ok)
        e->close();
    else
        delete e;
    return ok;
}

ZcGePoint3d toWorld(const double p[3]) {
    double w[3];
    // The last argument tells points from displacements: false here, so the origin of the UCS
    // counts. cmdMove passes true for a displacement.
    zwUcsToWcs(p, w, false);
    return {w[0], w[1], w[2]};
}

// "Select objects:" with the pick-first set taken when there is one.
int selectObjects(std::vector<ZcDbObjectId>& ids) {
    ZwHost& h = zwHost();
    zds_name ss;
    if (!h.pickfirst.empty()) {
        ids = h.pickfirst;
        // The pick-first set serves one command only. Left in place, it would also be taken by the
        // next command that selects, without asking.
        h.pickfirst.clear();
        return RTNORM;
    }
    int rc = zcedSSGet(nullptr, nullptr, nullptr, nullptr, ss);
    // A cancel is passed on silently, while an empty or failed selection prints a message and
    // gives RTERROR. Callers return both codes unchanged.
    if (rc == RTCAN) return RTCAN;
    if (rc != RTNORM) {
        zwOut(L"Nothing selected.\n");
        return RTERROR;
    }
    int32_t n = 0;
    zcedSSLength(ss, &n);
    for (int32_t i = 0; i < n; i++) {
        zds_name e;
        zcedSSName(ss, i, e);
        // The names are turned into object ids because those stay usable after the selection set
        // is freed below.
        ids.push_back(zwIdFromName(e));
    }
    zcedSSFree(ss);
    return RTNORM;
}

// The groups and extended data of an entity and of the entities that belong to it, to undo a
// change.
struct Held {
    // One list holds both the common and the class's own groups, since restore hands the same list
    // to both readers. Extended data is kept apart because it has a loader of its own.
    ZcDbObjectId id;
    ZwGroupList groups, xdata;
};
typedef std::vector<Held> Snapshot;

// Adds the entity first and then, by recursion, the entities that belong to it, so out is a flat
// list that restore can walk without knowing the nesting. Entries already in out are kept.
void snapshot(ZcDbEntity* e, Snapshot& out) {
    ZwGroupList g;
    e->zwCommonOut(g);
    e->zwGroupsOut(g);
    out.push_back({e->objectId(), g, e->zwXdata()});
    for (ZcDbObjectId id : zwSubEntities(e))
        if (ZcDbSlot* s = id.slot(); s && s->obj) snapshot(static_cast<ZcDbEntity*>(s->obj), out);
}

void restore(const Snapshot& snap) {
    for (const Held& h : snap) {
        ZcDbSlot* s = h.id.slot();
        // An object that is no longer in memory is passed over, and the rest are still restored.
        if (!s || !s->obj) continue;
        auto* e = static_cast<ZcDbEntity*>(s->obj);
        bool wasWriter = s->writer;
        // The object is reached through its slot and not opened, so the writer flag is raised by
        // hand while the groups are read in. The old value is put back afterwards, because the
        // object may have been open for writing already.
        s->writer = true;
        e->zwCommonIn(h.groups);
        e->zwGroupsIn(h.groups);
        e->zwLoadXdata(h.xdata);
        s->writer = wasWriter;
    }
}

// Moves every selected entity or none: kinds the host does not model cannot be moved, and a
// result that would not be finite undoes what was done. what: the command's name.
int transformAll(const std::vector<ZcDbObjectId>& ids, const ZcGeMatrix3d& m, const wchar_t* what) {
    // Counts the entities that cannot be transformed by type name, before anything is opened for
    // writing, so a refusal has nothing to undo. Two of type A and one of type B are reported as
    // "2 A, 1 B", sorted by name because a map is walked in key order.
    std::map<std::wstring, int> fixed;
    for (ZcDbObjectId id : ids)
        if (ZcDbSlot* s = id.slot(); s && s->obj && ZwRawEntity::cast(s->obj))
            fixed[static_cast<ZcDbEntity*>(s->obj)->zwDxfName()]++;
    if (!fixed.empty()) {
        std::wstring list;
        for (auto& [type, n] : fixed)
            list += (list.empty() ? L"" : L", ") + std::to_wstring(n) + L" " + type;
        zwOut(std::wstring(what) + L": the host cannot transform " + list +
              L"; nothing was changed.\n");
        return RTERROR;
    }
    // Holds the earlier state of the entities already transformed. It grows by one entity's
    // snapshot after each success.
    Snapshot done;
    for (ZcDbObjectId id : ids) {
        ZcDbEntity* e = nullptr;
        // An object that cannot be opened is skipped and does not make the command fail.
        if (zcdbOpenObject(e, id, ZcDb::kForWrite) != Zcad::eOk) continue;
        Snapshot before;
        // The state has to be taken before transformBy, and it includes the sub-entities, which a
        // transformation of the owner may change too.
        snapshot(e, before);
        Zcad::ErrorStatus es = e->transformBy(m);
        // The entity is closed before the result is tested, so it is no longer open when restore
        // runs or the function returns.
        e->close();
        if (es != Zcad::eOk) {
            restore(done);
            zwOut(std::wstring(what) + L": the result would not be a finite number; nothing was "
                                       L"changed.\n");
            return RTERROR;
        }
        done.insert(done.end(), before.begin(), before.end());
    }
    return RTNORM;
}

int cmdErase() {
    std::vector<ZcDbObjectId> ids;
    int rc = selectObjects(ids);
    if (rc != RTNORM) return rc;
    for (ZcDbObjectId id : ids) {
        ZcDbObject* o = nullptr;
        // Objects that cannot be opened for writing are left as they are, and the others are still
        // erased.
        if (zcdbOpenObject(o, id, ZcDb::kForWrite) == Zcad::eOk) {
            o->erase();
            o->close();
        }
    }
    return RTNORM;
}

int cmdLine() {
    // These points are kept in the current UCS, as the input functions give and expect them. They
    // are turned into world points only when a line is made.
    double first[3], prev[3], p[3];
    int rc = zcedGetPoint(nullptr, L"Specify first point: ", first);
    // Enter at the first prompt ends the command normally with nothing drawn; only a cancel is
    // reported as one.
    if (rc != RTNORM) return rc == RTCAN ? RTCAN : RTNORM;
    for (int i = 0; i < 3; i++)
        prev[i] = first[i];
    // The segments drawn so far, oldest first. Undo takes from the back, and the count decides
    // whether Close is offered.
    std::vector<ZcDbObjectId> made;
    for (;;) {
        // Close needs two segments, because closing after one would only draw the same line back.
        // The keywords are set on each pass since zcedInitGet holds for the next input call only.
        zcedInitGet(0, made.size() >= 2 ? L"Close Undo" : L"Undo");
        rc = zcedGetPoint(prev,
                          made.size() >= 2 ? L"Specify next point or [Close/Undo]: "
                                           : L"Specify next point or [Undo]: ",
                          p);
        // A cancel ends the command, but the segments already appended stay in the drawing.
        if (rc == RTCAN) return RTCAN;
        if (rc != RTNORM && rc != RTKWORD) return RTNORM;
        bool close = false;
        if (rc == RTKWORD) {
            wchar_t kw[32];
            zcedGetInput(kw, 32);
            if (std::wstring(kw) == L"Undo") {
                // With nothing left to undo, the prompt simply comes again from the same point.
                if (made.empty()) continue;
                ZcDbLine* l = nullptr;
                if (zcdbOpenObject(l, made.back(), ZcDb::kForWrite) == Zcad::eOk) {
                    // The start of the removed line becomes the point to go on from. After A, B,
                    // C, an Undo removes B-C and the next segment starts at B. The line stores
                    // world coordinates, so the point is converted back to the UCS for prev.
                    ZcGePoint3d s = l->startPoint();
                    double w[3] = {s.x, s.y, s.z};
                    zwWcsToUcs(w, prev, false);
                    l->erase();
                    l->close();
                }
                made.pop_back();
                continue;
            }
            // Undo has been dealt with above, so the keyword left is Close: the segment runs to
            // the first point and the command ends once it is drawn.
            close = true;
            for (int i = 0; i < 3; i++)
                p[i] = first[i];
        }
        auto* l = new ZcDbLine(toWorld(prev), toWorld(p));
        if (!append(l)) return RTERROR;
        made.push_back(l->objectId());
        if (close) return RTNORM;
        for (int i = 0; i < 3; i++)
            prev[i] = p[i];
    }
}

int cmdCircle() {
    double c[3], r = 0;
    int rc = zcedGetPoint(nullptr, L"Specify center point for circle: ", c);
    if (rc != RTNORM) return rc == RTCAN ? RTCAN : RTNORM;
    // The flags refuse Enter, zero and negative values, so r is positive when the call returns
    // RTNORM.
    zcedInitGet(RSG_NONULL | RSG_NOZERO | RSG_NONEG, L"Diameter");
    rc = zcedGetDist(c, L"Specify radius of circle or [Diameter]: ", &r);
    if (rc == RTKWORD) {
        // The flags must be given again, as the first zcedGetDist used them up. No keyword is
        // offered this time.
        zcedInitGet(RSG_NONULL | RSG_NOZERO | RSG_NONEG, nullptr);
        rc = zcedGetDist(c, L"Specify diameter of circle: ", &r);
        // A typed diameter of 10 gives a radius of 5. The halving also runs after a failed input,
        // but the check below returns before r is used.
        r /= 2;
    }
    if (rc != RTNORM) return rc == RTCAN ? RTCAN : RTNORM;
    return append(new ZcDbCircle(toWorld(c), ZcGeVector3d::kZAxis, r)) ? RTNORM : RTERROR;
}

int cmdScale() {
    std::vector<ZcDbObjectId> ids;
    int rc = selectObjects(ids);
    if (rc != RTNORM) return rc;
    double base[3], f = 1;
    zcedInitGet(RSG_NONULL, nullptr);
    // Unlike cmdLine, a result other than RTNORM is returned as it is, since there is nothing to
    // scale about without a base point.
    if ((rc = zcedGetPoint(nullptr, L"Specify base point: ", base)) != RTNORM) return rc;
    zcedInitGet(RSG_NONULL | RSG_NOZERO | RSG_NONEG, L"Reference");
    rc = zcedGetDist(base, L"Specify scale factor or [Reference]: ", &f);
    // Reference derives the factor from two lengths: a reference of 4 and a new length of 10 give
    // 2.5. Both are kept from being zero or negative, so the division is defined and the factor
    // positive.
    if (rc == RTKWORD) {
        double ref = 1, now = 1;
        // Enter is allowed here, unlike at the other prompts, and leaves ref at its preset 1, the
        // default the prompt shows. That is why only RTCAN is tested afterwards.
        zcedInitGet(RSG_NOZERO | RSG_NONEG, nullptr);
        rc = zcedGetDist(nullptr, L"Specify reference length <1>: ", &ref);
        if (rc == RTCAN) return RTCAN;
        zcedInitGet(RSG_NONULL | RSG_NOZERO | RSG_NONEG, nullptr);
        if ((rc = zcedGetDist(nullptr, L"Specify new length: ", &now)) != RTNORM) return rc;
        f = now / ref;
    } else if (rc != RTNORM) {
        return rc;
    }
    return transformAll(ids, ZcGeMatrix3d::scaling(f, toWorld(base)), L"SCALE");
}

// Two points give the displacement; Enter at the second takes the first as the displacement.
int cmdMove() {
    std::vector<ZcDbObjectId> ids;
    int rc = selectObjects(ids);
    if (rc != RTNORM) return rc;
    double base[3], to[3];
    zcedInitGet(RSG_NONULL, nullptr);
    if ((rc = zcedGetPoint(nullptr, L"Specify base point: ", base)) != RTNORM) return rc;
    rc = zcedGetPoint(base, L"Specify second point or <use first point as displacement>: ", to);
    ZcGeVector3d d;
    if (rc == RTNONE) {
        double w[3];
        // Here the typed point is itself the displacement, so it is converted as a vector: the UCS
        // axes turn it, but the UCS origin is not added. With an origin of (100,0) and unturned
        // axes, 5,0 still moves by 5.
        zwUcsToWcs(base, w, true);
        d = ZcGeVector3d(w[0], w[1], w[2]);
    } else if (rc == RTNORM) {
        // Both points are converted to the world first, so the UCS origin cancels out in the
        // difference.
        d = toWorld(to) - toWorld(base);
    } else {
        return rc;
    }
    return transformAll(ids, ZcGeMatrix3d::translation(d), L"MOVE");
}

int cmdRotate() {
    std::vector<ZcDbObjectId> ids;
    int rc = selectObjects(ids);
    if (rc != RTNORM) return rc;
    double base[3], a = 0;
    zcedInitGet(RSG_NONULL, nullptr);
    if ((rc = zcedGetPoint(nullptr, L"Specify base point: ", base)) != RTNORM) return rc;
    // Enter is refused, but zero and negative angles are let through, since both are valid
    // rotations.
    zcedInitGet(RSG_NONULL, L"Reference");
    rc = zcedGetAngle(base, L"Specify rotation angle or [Reference]: ", &a);
    if (rc == RTKWORD) {
        double ref = 0, now = 0;
        // Enter keeps the preset reference of 0, so the new angle is then used unchanged.
        rc = zcedGetAngle(nullptr, L"Specify the reference angle <0>: ", &ref);
        if (rc == RTCAN) return RTCAN;
        zcedInitGet(RSG_NONULL, nullptr);
        if ((rc = zcedGetAngle(base, L"Specify the new angle: ", &now)) != RTNORM) return rc;
        // The angles are in radians, as zcedGetAngle gives them. A reference of 30 degrees and a
        // new angle of 90 turn the selection by 60.
        a = now - ref;
    } else if (rc != RTNORM) {
        return rc;
    }
    return transformAll(ids, ZcGeMatrix3d::rotation(a, ZcGeVector3d::kZAxis, toWorld(base)),
                        L"ROTATE");
}

// Sets the elevation of what CHANGE selected (polylines keep their own elevation group).
void setElevation(ZcDbObjectId id, double z) {
    ZcDbEntity* e = nullptr;
    if (zcdbOpenObject(e, id, ZcDb::kForWrite) != Zcad::eOk) return;
    if (auto* pl = ZcDbPolyline::cast(e)) {
        pl->setElevation(z);
    } else if (auto* p2 = ZcDb2dPolyline::cast(e)) {
        // The polyline's own elevation and the positions of its vertices are stored separately, so
        // both are set, or they would disagree.
        p2->setElevation(z);
        for (int i = 0; i < p2->numVertices(); i++) {
            ZcDb2dVertex* v = nullptr;
            if (zcdbOpenObject(v, p2->vertexIdAt(i), ZcDb::kForWrite) == Zcad::eOk) {
                ZcGePoint3d p = v->position();
                v->setPosition(ZcGePoint3d(p.x, p.y, z));
                v->close();
            }
        }
    } else if (auto* l = ZcDbLine::cast(e)) {
        ZcGePoint3d a = l->startPoint(), b = l->endPoint();
        l->setStartPoint(ZcGePoint3d(a.x, a.y, z));
        l->setEndPoint(ZcGePoint3d(b.x, b.y, z));
    } else if (auto* c = ZcDbCircle::cast(e)) {
        ZcGePoint3d p = c->center();
        c->setCenter(ZcGePoint3d(p.x, p.y, z));
    } else if (auto* ar = ZcDbArc::cast(e)) {
        ZcGePoint3d p = ar->center();
        ar->setCenter(ZcGePoint3d(p.x, p.y, z));
    }
    e->close();
}

// Tells whether the current drawing has the layer. A layer table that cannot be opened counts as
// not having it, so the change is refused.
bool layerExists(const wchar_t* name) {
    ZcDbLayerTable* t = nullptr;
    if (zcdbOpenObject(t, zwCurDb()->layerTableId(), ZcDb::kForRead) != Zcad::eOk) return false;
    bool has = t->has(name);
    t->close();
    return has;
}

int changeProperties(const std::vector<ZcDbObjectId>& ids) {
    // The names before the underscore are what the user may type, with the capitals as the
    // abbreviation. Those after it are what zcedGetKword returns, so the comparisons below must
    // use exactly these spellings.
    const wchar_t* kws = L"Color Elev LAyer ltScale _ Color Elev LAyer ltScale";
    // Asks for one property after another until Enter, which ends the command normally. Changes
    // made in earlier rounds stay, also when a later prompt is cancelled.
    for (;;) {
        wchar_t kw[32];
        zcedInitGet(0, kws);
        int rc = zcedGetKword(L"Enter property to change [Color/Elev/LAyer/ltScale]: ", kw, 32);
        if (rc != RTNORM) return rc == RTCAN ? RTCAN : RTNORM;
        std::wstring k = kw;
        if (k == L"Elev") {
            double z = 0;
            // Enter leaves z at 0, the default shown, so only a cancel stops the change.
            if ((rc = zcedGetDist(nullptr, L"Specify new elevation <0>: ", &z)) == RTCAN)
                return RTCAN;
            for (ZcDbObjectId id : ids)
                setElevation(id, z);
            continue;
        }
        // One of these three receives the value, depending on the property. All input is finished
        // before the first entity is opened, so a cancelled prompt leaves the selection as it was
        // in this round.
        double v = 0;
        int color = 0;
        wchar_t text[256];
        if (k == L"LAyer") {
            if ((rc = zcedGetString(0, L"Enter new layer name: ", text, 256)) != RTNORM)
                return rc == RTCAN ? RTCAN : RTNORM;
            if (!layerExists(text)) { // as the host: refused, nothing changes
                zwOut(L"Layer \"" + std::wstring(text) + L"\" not found.\n");
                continue;
            }
        } else if (k == L"Color") {
            for (;;) { // colour numbers 0 (by block) to 256 (by layer)
                // Set inside the loop, because a number above 256 asks again and the flags hold
                // for one call only. RSG_NONEG covers the lower bound, and the test below the
                // upper one.
                zcedInitGet(RSG_NONULL | RSG_NONEG, nullptr);
                if ((rc = zcedGetInt(L"Enter new color: ", &color)) != RTNORM)
                    return rc == RTCAN ? RTCAN : RTNORM;
                if (color <= 256) break;
                zwOut(L"Requires an integer between 0 and 256.\n");
            }
        } else {
            zcedInitGet(RSG_NONULL | RSG_NOZERO | RSG_NONEG, nullptr);
            if ((rc = zcedGetReal(L"Specify new scale: ", &v)) != RTNORM)
                return rc == RTCAN ? RTCAN : RTNORM;
        }
        for (ZcDbObjectId id : ids) {
            ZcDbEntity* e = nullptr;
            if (zcdbOpenObject(e, id, ZcDb::kForWrite) != Zcad::eOk) continue;
            if (k == L"Color")
                e->setColorIndex(static_cast<int16_t>(color));
            else if (k == L"LAyer")
                e->setLayer(text);
            else if (k == L"ltScale")
                e->setLinetypeScale(v);
            e->close();
        }
    }
}

// CHANGE: properties, or a change point that moves the nearer end of lines and sets the
// radius of circles.
int cmdChange() {
    std::vector<ZcDbObjectId> ids;
    int rc = selectObjects(ids);
    if (rc != RTNORM) return rc;
    double p[3];
    // Offers Properties as a keyword beside a point, so one prompt chooses between the two forms
    // of the command.
    zcedInitGet(0, L"Properties _ Properties");
    rc = zcedGetPoint(nullptr, L"Specify change point or [Properties]: ", p);
    if (rc == RTKWORD) return changeProperties(ids);
    if (rc != RTNORM) return rc == RTCAN ? RTCAN : RTNORM;
    ZcGePoint3d w = toWorld(p);
    int refused = 0;
    for (ZcDbObjectId id : ids) {
        ZcDbEntity* e = nullptr;
        if (zcdbOpenObject(e, id, ZcDb::kForWrite) != Zcad::eOk) continue;
        Zcad::ErrorStatus es = Zcad::eOk;
        if (auto* l = ZcDbLine::cast(e)) {
            // The distances are measured in world coordinates. For a line from 0,0 to 10,0 and the
            // point 2,5 they are about 5.4 and 9.4, so the start moves. At equal distances the end
            // point moves.
            if (l->startPoint().distanceTo(w) < l->endPoint().distanceTo(w))
                es = l->setStartPoint(w);
            else
                es = l->setEndPoint(w);
        } else if (auto* c = ZcDbCircle::cast(e)) {
            // The circle keeps its center and is resized to pass at the point's distance. The
            // result is kept because a radius can be refused, for instance when the point lies on
            // the center.
            es = c->setRadius(c->center().distanceTo(w));
        }
        // Adds one for each failure. Kinds that are neither line nor circle keep eOk, so they are
        // passed over without being counted.
        refused += es != Zcad::eOk;
        e->close();
    }
    if (refused) zwOut(std::to_wstring(refused) + L" object(s) could not take that point.\n");
    return RTNORM;
}

int cmdLimits() {
    ZcDbDatabase* db = zwCurDb();
    // Starts from the present limits, so Enter at either prompt keeps that corner.
    ZcGePoint2d lo = db->limmin(), hi = db->limmax();
    double p[3], q[3];
    zcedInitGet(0, L"ON OFF");
    int rc = zcedGetPoint(
        nullptr,
        (L"Specify lower left corner or [ON/OFF] <" + zwNum(lo.x) + L"," + zwNum(lo.y) + L">: ")
            .c_str(),
        p);
    if (rc == RTKWORD) {
        resbuf rb;
        rb.restype = RTSHORT;
        // The call that returned RTKWORD leaves the chosen word in lastKeyword. ON and OFF set
        // LIMCHECK and end the command without asking for corners.
        rb.resval.rint = zwHost().lastKeyword == L"ON" ? 1 : 0;
        zwSetVar(L"LIMCHECK", &rb);
        return RTNORM;
    }
    if (rc == RTCAN) return RTCAN;
    if (rc == RTNORM) lo = ZcGePoint2d(p[0], p[1]);
    // The lower left corner just given, or the old one after Enter, is the fixed corner for the
    // second input.
    double base[3] = {lo.x, lo.y, 0};
    rc = zcedGetCorner(
        base, (L"Specify upper right corner <" + zwNum(hi.x) + L"," + zwNum(hi.y) + L">: ").c_str(),
        q);
    if (rc == RTCAN) return RTCAN;
    if (rc == RTNORM) hi = ZcGePoint2d(q[0], q[1]);
    // Both corners are tested together before either is stored, so a refusal leaves the old limits
    // whole. With an upper corner of 12,9 kept by Enter, a new lower corner of 12,0 is refused, as
    // the width would be zero. The negated form also refuses values that are not numbers.
    if (!(hi.x > lo.x && hi.y > lo.y)) { // the corners must be in order
        zwOut(L"Invalid limits.\n");
        return RTERROR;
    }
    db->setLimmin(lo);
    db->setLimmax(hi);
    if (ZcApDocument::Impl* d = zwCurDoc()) d->modified = true;
    return RTNORM;
}

int cmdNothing() {
    return RTNORM;
}

int cmdSetvar() {
    wchar_t name[64], value[256];
    int rc = zcedGetString(0, L"Enter variable name: ", name, 64);
    if (rc != RTNORM || !*name) return rc == RTCAN ? RTCAN : RTNORM;
    std::wstring cur = zwVarText(name);
    // An empty text alone does not mean an unknown name, since a known variable may hold an empty
    // string; hence the second test.
    if (cur.empty() && !zwVarKnown(name)) {
        zwOut(L"Unknown variable name.\n");
        return RTNORM;
    }
    // The 1 lets the answer contain spaces, which string values may need; the name above is read
    // with 0.
    rc = zcedGetString(1, (L"Enter new value for " + zwUpper(name) + L" <" + cur + L">: ").c_str(),
                       value, 256);
    if (rc != RTNORM) return rc == RTCAN ? RTCAN : RTNORM;
    std::wstring why;
    // Enter gives an empty value and keeps the present one. So an empty answer cannot be used to
    // clear a string variable.
    if (*value && !zwSetVarText(name, value, &why)) {
        zwOut(why + L"\n");
        return RTERROR;
    }
    return RTNORM;
}

// Asks the file name (Enter keeps the drawing's own) and saves.
int saveAsked(int format, const wchar_t* command) {
    ZcApDocument::Impl* d = zwCurDoc();
    // A drawing without a path is offered its title as the file name.
    std::wstring def = d->path.empty() ? d->title : d->path;
    wchar_t name[1024];
    int rc = zcedGetString(1, (L"Save drawing as <" + def + L">: ").c_str(), name, 1024);
    // A failed input other than a cancel is an error here, because the drawing has not been saved.
    if (rc != RTNORM) return rc == RTCAN ? RTCAN : RTERROR;
    std::wstring typed = zwFileAnswer(name);
    return zwSaveDocument(typed.empty() ? def : typed, format, command);
}

int cmdSave() {
    return saveAsked(zwCurDoc()->format, L"SAVE");
}

// Asks the format to write (Enter keeps the drawing's); RTCAN when cancelled. A drawing read
// from a version the host does not write hears so first; its format is the nearest written.
int askFormat(int& format, bool always) {
    struct Fmt {
        const wchar_t* kw;
        int code;
    };
    // The DXF formats the host writes.
    static const Fmt kFormats[] = {
        {L"2000", 13}, {L"2004", 25}, {L"2007", 37}, {L"2010", 49}, {L"2013", 65}};
    ZcApDocument::Impl* d = zwCurDoc();
    // Set before the first return, so callers have a usable format also when nothing is asked.
    // With always false the question comes only for a drawing whose own version is not written.
    format = d->format;
    if (!always && d->unwrittenVersion.empty()) return RTNORM;
    // The prompt shows the keyword for the code, so 25 appears as 2004. A code outside the table
    // is shown as the bare number.
    std::wstring current = std::to_wstring(format);
    for (const Fmt& f : kFormats)
        if (f.code == format) current = f.kw;
    if (!d->unwrittenVersion.empty())
        zwOut(L"The drawing was read from DXF " + d->unwrittenVersion +
              L", which the host does not write.\n");
    std::wstring prompt = L"Enter file format [2000/2004/2007/2010/2013] <" + current + L">: ";
    // Without a fitting answer the prompt is printed but no input is read, so the next script line
    // is not used up as a wrong answer.
    if (!zwAnswerWaiting(L"2000 2004 2007 2010 2013")) { // a script that does not answer
        zwOut(prompt + L"\nNo answer: " + current + L".\n");
        return RTNORM;
    }
    wchar_t kw[16];
    zcedInitGet(0, L"2000 2004 2007 2010 2013");
    int rc = zcedGetKword(prompt.c_str(), kw, 16);
    if (rc == RTCAN) return RTCAN;
    // Enter and other results without a keyword leave the format as it was.
    for (const Fmt& f : kFormats)
        if (rc == RTNORM && std::wstring(kw) == f.kw) format = f.code;
    return RTNORM;
}

int cmdQsave() {
    ZcApDocument::Impl* d = zwCurDoc();
    int format = d->format;
    if (askFormat(format, false) == RTCAN) return RTCAN;
    // A drawing that has no file yet needs a name, so it goes through the prompt of saveAsked,
    // with the format chosen above.
    if (d->path.empty()) return saveAsked(format, L"QSAVE");
    return zwSaveDocument(d->path, format, L"QSAVE");
}

int cmdSaveas() {
    int format = 0;
    if (askFormat(format, true) == RTCAN) return RTCAN;
    return saveAsked(format, L"SAVEAS");
}

int cmdClose() {
    // A result other than RTNORM counts as a cancel, and the drawing stays open.
    if (zwAskSaveChanges() != RTNORM) return RTCAN;
    zwCloseCurrentDocument();
    return RTNORM;
}

// Asks about every modified drawing first; Cancel keeps them all.
int cmdQuit() {
    ZwHost& h = zwHost();
    // Remembered because the loop switches drawings to ask about them; a cancel returns to the one
    // the user was in.
    int current = h.current;
    for (int i = static_cast<int>(h.docs.size()) - 1; i >= 0; i--) {
        if (!h.docs[static_cast<size_t>(i)]->modified) continue;
        // zwAskSaveChanges takes no drawing, so the one it is to ask about has to be made current
        // first.
        if (i != h.current) zwMakeCurrent(i);
        if (zwAskSaveChanges() != RTNORM) {
            // The index is checked against the list again before it is used to switch back.
            if (current >= 0 && current < static_cast<int>(h.docs.size()) && current != h.current)
                zwMakeCurrent(current);
            return RTCAN;
        }
    }
    h.quitting = true; // the session runs the quit sequence after the command ended
    return RTNORM;
}

// Lists the host's commands, the plug-ins' and the script directives.
// The host's commands on a line, then each plug-in command on a line of its own with the
// summary its help file gives it.
int cmdHelp() {
    std::wstring host, plugin;
    for (const ZwHostCommand* c = zwHostCommands(); c->name; c++)
        host += (host.empty() ? L"" : L" ") + std::wstring(c->name);
    const std::map<std::wstring, std::wstring> summaries = zwHelpSummaries();
    for (auto& [key, c] : zwHost().commands) {
        auto found = summaries.find(zwUpper(c->m_global));
        std::wstring name = c->m_global;
        // Pads short names to 14 characters so that the summaries line up; longer names are kept
        // whole, not cut.
        name.resize(std::max<size_t>(name.size(), 14), L' ');
        plugin += L"  " + name + (found == summaries.end() ? L"" : L" " + found->second) + L"\n";
    }
    // Without a plug-in the list would only look empty: say why, and how to load one.
    const wchar_t* none = zwHost().plugins.empty()
                              ? L" (none: no plug-in is loaded; start zwhost with --support "
                                L"FOLDER of libzelrx240.so, or --plugin FILE)\n"
                              : L" (none)\n";
    zwOut(L"Host commands: " + host + L"\nPlug-in commands:" +
          (plugin.empty() ? std::wstring(none) : L"\n" + plugin) + zwScriptHelp());
    return RTNORM;
}

int cmdNew() {
    return zwNewDocument() ? RTNORM : RTERROR;
}

int cmdOpen() {
    wchar_t name[1024];
    int rc = zcedGetString(1, L"Enter name of drawing to open: ", name, 1024);
    // A failed input and an empty answer both lead to an empty string, so one test below covers
    // them. Of these only a cancel is reported as one.
    std::wstring typed = rc == RTNORM ? zwFileAnswer(name) : L"";
    if (typed.empty()) return rc == RTCAN ? RTCAN : RTNORM;
    return zwOpenDocument(typed) ? RTNORM : RTERROR;
}

// The row with the null name ends the table, and the loops over it stop there, so it must stay
// last. Names have to be in capitals, because zwFindHostCommand compares them with an upper-case
// copy of what was typed.
const ZwHostCommand kHostCommands[] = {
    {L"CHANGE", cmdChange, false},    {L"CIRCLE", cmdCircle, false},
    {L"CLOSE", cmdClose, false},      {L"ERASE", cmdErase, false},
    {L"EXIT", cmdQuit, false},        {L"EXPLODE", zwCmdExplode, false},
    {L"EXTEND", zwCmdExtend, false},  {L"FILLET", zwCmdFillet, false},
    {L"HELP", cmdHelp, true},         {L"LIMITS", cmdLimits, true},
    {L"LINE", cmdLine, false},        {L"MOVE", cmdMove, false},
    {L"MTEDIT", zwCmdMtedit, false},  {L"NEW", cmdNew, false},
    {L"OPEN", cmdOpen, false},        {L"QSAVE", cmdQsave, false},
    {L"QUIT", cmdQuit, false},        {L"REDRAW", cmdNothing, true},
    {L"REDRAWALL", cmdNothing, true}, {L"REGEN", cmdNothing, false},
    {L"REGENALL", cmdNothing, false}, {L"ROTATE", cmdRotate, false},
    {L"SAVE", cmdSave, false},        {L"SAVEAS", cmdSaveas, false},
    {L"SCALE", cmdScale, false},      {L"SETVAR", cmdSetvar, true},
    {L"TRIM", zwCmdTrim, false},      {nullptr, nullptr, false},
};
} // namespace

int zwSelectObjects(std::vector<ZcDbObjectId>& ids) {
    return selectObjects(ids);
}

const ZwHostCommand* zwHostCommands() {
    return kHostCommands;
}

const ZwHostCommand* zwFindHostCommand(const std::wstring& name) {
    std::wstring n = zwUpper(name);
    // Strips leading prefix characters in whatever order and number they come, so '_.line finds
    // LINE. A name made of prefixes alone becomes empty and matches nothing.
    while (!n.empty() && (n[0] == L'_' || n[0] == L'.' || n[0] == L'\''))
        n.erase(0, 1);
    for (const ZwHostCommand* c = kHostCommands; c->name; c++)
        if (n == c->name) return c;
    return nullptr;
}

// ---- zcedCommand
// -----------------------------------------------------------------------------------

// Converts one argument to an answer token; false for a type zcedCommand does not take.
static bool argToken(const resbuf* rb, ZwToken& t) {
    t = ZwToken();
    t.fromCommandArgs = true;
    switch (rb->restype) {
    case RTSTR:
        t.text = rb->resval.rstring ? rb->resval.rstring : L"";
        // An empty or null string stands for pressing Enter, as is usual with zcedCommand.
        if (t.text.empty()) t.kind = ZwToken::kEnter;
        return true;
    case RTREAL:
    case RTANG:
        t.kind = ZwToken::kReal;
        t.v[0] = rb->resval.rreal;
        return true;
    case RTSHORT:
        t.kind = ZwToken::kInt;
        t.v[0] = rb->resval.rint;
        return true;
    case RTLONG:
        t.kind = ZwToken::kInt;
        t.v[0] = rb->resval.rlong;
        return true;
    case RTPOINT:
    case RT3DPOINT:
        t.kind = ZwToken::kPoint;
        t.v[0] = rb->resval.rpoint[0], t.v[1] = rb->resval.rpoint[1];
        // RTPOINT is a 2D point, so its third number is not read and z is 0.
        t.v[2] = rb->restype == RT3DPOINT ? rb->resval.rpoint[2] : 0;
        return true;
    case RTENAME:
        t.kind = ZwToken::kEname;
        t.name = rb->resval.rlname[0];
        return true;
    case RTPICKS:
        t.kind = ZwToken::kPicks;
        t.name = rb->resval.rlname[0];
        return true;
    default:
        return false;
    }
}

// A pick as a list, (entity point): RTLB, RTENAME, RTPOINT or RT3DPOINT, RTLE, one answer.
// *rb is left on the RTLE; false for a list of any other shape or a point that is not finite.
static bool pickListToken(const resbuf*& rb, ZwToken& t) {
    // Each step is taken only if the one before exists, so a list cut short ends in null and is
    // refused by the shape test.
    const resbuf* e = rb->rbnext;
    const resbuf* p = e ? e->rbnext : nullptr;
    const resbuf* end = p ? p->rbnext : nullptr;
    if (!e || e->restype != RTENAME || !p || (p->restype != RTPOINT && p->restype != RT3DPOINT) ||
        !end || end->restype != RTLE)
        return false;
    for (int i = 0; i < 3; i++)
        if (!std::isfinite(p->resval.rpoint[i])) return false; // no side to pick by
    if (!argToken(e, t)) return false;
    // The token keeps the entity kind that argToken gave it and carries the point as well, so one
    // answer says both what was picked and where.
    t.hasPoint = true;
    t.v[0] = p->resval.rpoint[0], t.v[1] = p->resval.rpoint[1];
    t.v[2] = p->restype == RT3DPOINT ? p->resval.rpoint[2] : 0;
    // Moved only on success, to the closing bracket; the loop in zcedCmdS then steps past it to
    // the next argument.
    rb = end;
    return true;
}

// Runs the commands of an argument list: the first string names a command, the answers
// follow; a string left over after a command ended starts the next one.
int zcedCmdS(const resbuf* args) {
    ZwHost& h = zwHost();
    // The whole list is converted before anything is queued, so an argument of a wrong type
    // returns RTERROR with the typed input untouched and no command run.
    std::vector<ZwToken> toks;
    for (const resbuf* rb = args; rb && rb->restype != RTNONE; rb = rb->rbnext) {
        ZwToken t;
        if (rb->restype == RTLB ? !pickListToken(rb, t) : !argToken(rb, t)) return RTERROR;
        toks.push_back(t);
    }
    // An empty list is accepted and does nothing, but a list that starts with something other than
    // a non-empty string has no command to run.
    if (toks.empty() || toks[0].kind != ZwToken::kText) return toks.empty() ? RTNORM : RTERROR;
    // Pushed from last to first, so the first answer ends up at the front, ahead of input already
    // waiting. For LINE, p1, p2 and Enter, the pushes are Enter, p2, p1. Index 0 is the command
    // name and stays out.
    for (size_t i = toks.size(); i-- > 1;)
        h.typed.push_front(toks[i]);
    resbuf echo;
    // CMDECHO is read once, before the first command. A command that changes it therefore does not
    // alter the echo of the others in the same call.
    bool quiet = zwGetVar(L"CMDECHO", &echo) == RTNORM && echo.resval.rint == 0;
    int rc = RTNORM;
    std::wstring name = toks[0].text;
    for (;;) {
        // A counter and not a flag, so that a call made from within a quiet command does not turn
        // the echo back on when it ends. It has to come down on each way out, which is why the
        // exception is caught and thrown on.
        if (quiet) h.quiet++;
        try {
            rc = zwRunCommand(name, L"zcedCommand");
        } catch (...) {
            if (quiet) h.quiet--;
            throw;
        }
        if (quiet) h.quiet--;
        // Arguments the command did not take: a string starts the next command.
        if (h.typed.empty() || !h.typed.front().fromCommandArgs || rc != RTNORM) break;
        ZwToken next = h.typed.front();
        h.typed.pop_front();
        if (next.kind != ZwToken::kText) continue;
        name = next.text;
    }
    // Arguments left after an error must not become answers to later prompts. The mark stops the
    // clearing at the first token that came from the script or the terminal.
    while (!h.typed.empty() && h.typed.front().fromCommandArgs)
        h.typed.pop_front();
    return rc;
}

// Packs the variable arguments into a result buffer chain and runs it through zcedCmdS. The list
// must end with 0 or RTNONE, as nothing else tells where it stops.
int zcedCommand(int type, ...) {
    va_list ap;
    va_start(ap, type);
    resbuf *head = nullptr, *tail = nullptr;
    bool bad = false;
    for (int t = type; t != RTNONE && t != 0; t = va_arg(ap, int)) {
        resbuf* rb = zcutNewRb(t);
        switch (t) {
        case RTSTR: {
            const wchar_t* s = va_arg(ap, const wchar_t*);
            // The string is copied into the chain, which is released at the end, so the caller's
            // own text is left alone. Null becomes an empty string and thus an Enter.
            rb->resval.rstring = new wchar_t[wcslen(s ? s : L"") + 1];
            wcscpy(rb->resval.rstring, s ? s : L"");
            break;
        }
        case RTREAL:
        case RTANG:
            rb->resval.rreal = va_arg(ap, double);
            break;
        case RTSHORT:
            // A short is widened to int when passed through an ellipsis, so it has to be fetched
            // as int.
            rb->resval.rint = static_cast<short>(va_arg(ap, int));
            break;
        case RTLONG:
            rb->resval.rlong = va_arg(ap, int32_t);
            break;
        case RTPOINT:
        case RT3DPOINT: {
            const double* p = va_arg(ap, const double*);
            for (int i = 0; i < 3; i++)
                rb->resval.rpoint[i] = (i < 2 || t == RT3DPOINT) ? p[i] : 0;
            break;
        }
        case RTENAME:
        case RTPICKS: {
            const int64_t* n = va_arg(ap, const int64_t*);
            rb->resval.rlname[0] = n[0], rb->resval.rlname[1] = n[1];
            break;
        }
        case RTLB: // a list's brackets carry no value
        case RTLE:
            break;
        default:
            // The size of the value behind an unknown type is not known, so reading on would
            // misplace the arguments after it. The loop stops and no command is run.
            bad = true;
        }
        (tail ? tail->rbnext : head) = rb;
        // The buffer is linked in even when its type was bad, so releasing head frees it too.
        tail = rb;
        if (bad) break;
    }
    va_end(ap);
    int rc = bad ? RTERROR : zcedCmdS(head);
    zcutRelRb(head);
    return rc;
}
