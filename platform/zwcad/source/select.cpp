// select.cpp - entity picks and selection sets: picking the entity under a point, zcedEntSel and
// zcedNEntSelP, zcedSSGet with its modes and entity-list filters, and the selection-set
// functions.
//
// The pick box is PICKBOX pixels of a 1000-pixel view of VIEWSIZE drawing units. Picks take the
// top-most (last drawn) entity within it. A selection set's name holds its number in [0] and
// the tag 0x5353 in [1]; entity names hold 0 there.
#include "zwstate.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

// Has to differ from 0, the value in [1] of an entity name: findSet relies on it to turn down an
// entity name passed where a set is expected.
static const int64_t kSetTag = 0x5353;

// ---- Distances for picks ----------------------------------------------------------------------

static double segDist(const ZcGePoint3d& a, const ZcGePoint3d& b, const ZcGePoint3d& p) {
    double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    // A segment without length would divide by zero; t = 0 measures to its start point instead.
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

static double pathDist(const std::vector<ZcGePoint3d>& pts, bool closed, const ZcGePoint3d& p) {
    // Larger than any sensible pick radius, so a path without points is not hit.
    double best = 1e300;
    for (size_t i = 0; i + 1 < pts.size(); i++)
        best = std::min(best, segDist(pts[i], pts[i + 1], p));
    // With two points the closing segment would only repeat the one already measured.
    if (closed && pts.size() > 2) best = std::min(best, segDist(pts.back(), pts.front(), p));
    if (pts.size() == 1) best = pts[0].distanceTo(p);
    return best;
}

// Distance in the xy plane from p to the entity's outline (0 inside filled shapes and texts).
static double entityDistance(const ZcDbEntity* e, const ZcGePoint3d& p) {
    if (auto* l = ZcDbLine::cast(e)) return segDist(l->startPoint(), l->endPoint(), p);
    // Measures to the rim, so a pick in the middle of a large circle does not hit it.
    if (auto* c = ZcDbCircle::cast(e))
        return std::fabs(std::hypot(p.x - c->center().x, p.y - c->center().y) - c->radius());
    if (auto* a = ZcDbArc::cast(e)) {
        double ang = std::atan2(p.y - a->center().y, p.x - a->center().x);
        // Adding two full turns keeps the argument of fmod positive, so the result lies in 0 to 2
        // pi even when the arc passes angle 0. An arc from 3/2 pi to 1/2 pi gives -pi + 4 pi = 3
        // pi, hence a sweep of pi.
        double sweep = std::fmod(a->endAngle() - a->startAngle() + 4 * M_PI, 2 * M_PI);
        // The angle of p counted from the start of the arc; up to the sweep, the nearest point
        // lies on the arc itself.
        double d = std::fmod(ang - a->startAngle() + 4 * M_PI, 2 * M_PI);
        if (d <= sweep)
            return std::fabs(std::hypot(p.x - a->center().x, p.y - a->center().y) - a->radius());
        auto at = [&](double t) {
            return a->center() +
                   ZcGeVector3d(a->radius() * std::cos(t), a->radius() * std::sin(t), 0);
        };
        // Outside the sweep the nearest point of the arc is one of its two ends.
        return std::min(at(a->startAngle()).distanceTo(p), at(a->endAngle()).distanceTo(p));
    }
    if (auto* pt = ZcDbPoint::cast(e))
        return std::hypot(p.x - pt->position().x, p.y - pt->position().y);
    if (auto* pl = ZcDbPolyline::cast(e)) {
        std::vector<ZcGePoint3d> pts;
        for (unsigned i = 0; i < pl->numVerts(); i++) {
            ZcGePoint3d q;
            pl->getPointAt(i, q);
            pts.push_back(q);
        }
        // The vertices are taken as joined by straight segments.
        return pathDist(pts, pl->isClosed(), p);
    }
    if (auto* p2 = ZcDb2dPolyline::cast(e)) {
        std::vector<ZcGePoint3d> pts;
        for (int i = 0; i < p2->numVertices(); i++)
            pts.push_back(p2->vertexAt(i)->position());
        return pathDist(pts, p2->isClosed(), p);
    }
    // The polygon through the fit points stands for the curve.
    if (auto* sp = ZcDbSpline::cast(e)) {
        std::vector<ZcGePoint3d> pts;
        for (int i = 0; i < sp->numFitPoints(); i++) {
            ZcGePoint3d q;
            sp->getFitPointAt(i, q);
            pts.push_back(q);
        }
        return pathDist(pts, false, p);
    }
    ZcDbExtents ext; // solids and texts: their box
    // An entity that cannot give its extents gets a distance that no pick box reaches.
    if (e->getGeomExtents(ext) != Zcad::eOk) return 1e300;
    // Zero while p.x lies between the sides, else the gap to the nearer side. For a box from 0 to
    // 10 and p.x = 12 the three values are -12, 0 and 2, so dx is 2.
    double dx = std::max({ext.minPoint().x - p.x, 0.0, p.x - ext.maxPoint().x});
    double dy = std::max({ext.minPoint().y - p.y, 0.0, p.y - ext.maxPoint().y});
    return std::hypot(dx, dy);
}

static double pickRadius() {
    resbuf rb;
    // These values hold when a variable cannot be read; they give a radius of 3 * 297 / 1000 =
    // 0.891 units.
    double box = 3, size = 297;
    if (zwGetVar(L"PICKBOX", &rb) == RTNORM) box = rb.resval.rint;
    if (zwGetVar(L"VIEWSIZE", &rb) == RTNORM) size = rb.resval.rreal;
    // At least one pixel, so a PICKBOX of 0 still leaves an area to hit.
    return std::max(box, 1.0) * size / 1000.0;
}

// The top-most visible entity within the pick box around pt (UCS), or null.
ZcDbObjectId zwPickAt(const double pt[3]) {
    double w[3];
    // Entity geometry is compared in world coordinates, so the point is converted once before the
    // loop.
    zwUcsToWcs(pt, w, false);
    ZcGePoint3d p(w[0], w[1], w[2]);
    std::vector<ZcDbObjectId> ids = zwModelSpaceEntities();
    double r = pickRadius();
    // Goes backwards through the drawing order, so the first hit is the entity on top and the
    // search can stop there.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        auto* e = static_cast<ZcDbEntity*>(it->slot()->obj);
        if (e && e->visibility() == ZcDb::kVisible && entityDistance(e, p) <= r) return *it;
    }
    return ZcDbObjectId();
}

// Answers a null id for an unknown handle, an erased object or an object that is not an entity, so
// callers need only one test.
static ZcDbObjectId byHandle(const std::wstring& hex) {
    ZcDbDatabase* db = zwCurDb();
    ZcDbObjectId id;
    if (!db || db->getZcDbObjectId(id, false, ZcDbHandle(hex.c_str())) != Zcad::eOk)
        return ZcDbObjectId();
    if (id.isErased() || !ZcDbEntity::cast(id.slot()->obj)) return ZcDbObjectId();
    return id;
}

// A run of blanks separates like a single one: "handle  2A" gives "handle" and "2A", and a blank
// string gives no words.
static std::vector<std::wstring> words(const std::wstring& s) {
    std::vector<std::wstring> out;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t a = s.find_first_not_of(L' ', pos);
        if (a == std::wstring::npos) break;
        size_t b = s.find(L' ', a);
        out.push_back(s.substr(a, b == std::wstring::npos ? b : b - a));
        pos = b == std::wstring::npos ? s.size() : b;
    }
    return out;
}

// ---- Entity picks -------------------------------------------------------------------------------

namespace {
// One pick answer: RTNORM with id and point, RTERROR (nothing there), RTNONE (Enter), RTCAN,
// RTKWORD.
int pickOnce(const wchar_t* prompt, ZcDbObjectId& id, double pt[3]) {
    ZwHost& h = zwHost();
    // The pending settings are taken over and cleared, as they count for one input only. The loop
    // sets them again before each try, so they survive an invalid answer.
    int flags = h.initget.pending ? h.initget.flags : 0;
    std::wstring kws = h.initget.pending ? h.initget.keywords : L"";
    h.initget = ZwInputState();
    pt[0] = pt[1] = pt[2] = 0;
    for (;;) {
        // flags itself stays as the caller gave it, so the tests below can tell whether the caller
        // asked for free text or only this function did.
        zcedInitGet(flags | RSG_OTHER, kws.c_str()); // "handle H" and "last" come as text
        double p[3];
        int rc = zcedGetPoint(nullptr, prompt ? prompt : L"Select object: ", p);
        if (rc == RTNORM) {
            id = zwPickAt(p);
            pt[0] = p[0], pt[1] = p[1], pt[2] = p[2];
            // A miss still leaves the picked point in pt.
            return id.isNull() ? RTERROR : RTNORM;
        }
        if (rc == RTKWORD) {
            std::vector<std::wstring> w = words(h.lastKeyword);
            if (w.size() == 2 && zwIEquals(w[0], L"handle")) {
                id = byHandle(w[1]);
                return id.isNull() ? RTERROR : RTNORM;
            }
            // When the caller asked for free text, "last" is not taken as a pick but goes on to
            // the keyword handling.
            if (w.size() == 1 && zwIEquals(w[0], L"last") && !(flags & RSG_OTHER)) {
                std::vector<ZcDbObjectId> ids = zwModelSpaceEntities();
                if (ids.empty()) return RTERROR;
                id = ids.back();
                return RTNORM;
            }
            std::wstring kw;
            // Replaces the typed text by the keyword it matched, so the caller compares against
            // its own spelling.
            if (zwMatchKeyword(kws, h.lastKeyword, kw)) {
                h.lastKeyword = kw;
                return RTKWORD;
            }
            // Unmatched text goes to a caller that wanted free text; for the others it is an
            // invalid answer and the prompt comes again.
            if (flags & RSG_OTHER) return RTKWORD;
            zwOut(L"*Invalid selection*\n");
            continue;
        }
        return rc; // RTNONE: Enter
    }
}
} // namespace

int zwPickEntity(const wchar_t* prompt, ZcDbObjectId& id, double pt[3], bool* atPoint) {
    ZwHost& h = zwHost();
    if (atPoint) *atPoint = false;
    pt[0] = pt[1] = pt[2] = 0;
    if (!h.typed.empty() || !h.queue.empty()) {
        // Only looks at the next token, with typed input before the queue. It is taken by
        // zwNextToken when it is an entity name; otherwise it stays for pickOnce to read.
        ZwToken t = !h.typed.empty() ? h.typed.front() : h.queue.front();
        if (t.kind == ZwToken::kEname) { // an entity handed over by zcedCommand
            zwNextToken(t);
            zwRecordAnswer(zwTokenText(t));
            zds_name n = {t.name, 0};
            id = zwIdFromName(n);
            // Without a point of its own the token leaves pt at zero, and atPoint tells the caller
            // which case it was.
            if (t.hasPoint) pt[0] = t.v[0], pt[1] = t.v[1], pt[2] = t.v[2];
            if (atPoint) *atPoint = t.hasPoint;
            // This path does not go through pickOnce, so the pending settings have to be cleared
            // here, or they would act on the next input.
            h.initget = ZwInputState();
            return id.isNull() ? RTERROR : RTNORM;
        }
    }
    int rc = pickOnce(prompt, id, pt);
    if (rc == RTNORM && atPoint) *atPoint = true;
    return rc;
}

int zcedEntSel(const wchar_t* prompt, zds_name ent, zds_point pickPoint) {
    ZcDbObjectId id;
    double pt[3];
    int rc = zwPickEntity(prompt, id, pt, nullptr);
    // Enter counts as selecting nothing, so callers get the same code as for a miss.
    if (rc == RTNONE) rc = RTERROR;
    // ent and pickPoint are written only on success; after a miss they keep their old contents.
    if (rc == RTNORM) {
        zwNameFromId(id, ent);
        if (pickPoint) pickPoint[0] = pt[0], pickPoint[1] = pt[1], pickPoint[2] = pt[2];
    }
    if (rc == RTERROR) zwOut(L"Nothing selected.\n");
    zwHost().lastInputStatus = rc;
    return rc;
}

// Nested pick: an old-style polyline answers its vertex nearest to the pick point.
int zcedNEntSelP(const wchar_t* prompt, zds_name ent, zds_point pickPoint, int pickFlag,
                 zds_matrix xform, resbuf** refstk) {
    // The outputs are set before any pick, so they are defined even when the function fails. The
    // matrix is the identity.
    if (refstk) *refstk = nullptr;
    if (xform)
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                xform[r][c] = r == c ? 1.0 : 0.0;
    ZcDbObjectId id;
    double pt[3] = {0, 0, 0};
    int rc;
    // With pickFlag set, the given point is used without a prompt, and neither the message nor
    // lastInputStatus of zcedEntSel comes into play.
    if (pickFlag && pickPoint) {
        pt[0] = pickPoint[0], pt[1] = pickPoint[1], pt[2] = pickPoint[2];
        id = zwPickAt(pt);
        rc = id.isNull() ? RTERROR : RTNORM;
    } else {
        rc = zcedEntSel(prompt, ent, pt);
        if (rc == RTNORM) id = zwIdFromName(ent);
    }
    if (rc != RTNORM) return rc;
    if (auto* pl = ZcDb2dPolyline::cast(id.slot()->obj); pl && pl->numVertices() > 0) {
        double w[3];
        zwUcsToWcs(pt, w, false);
        ZcGePoint3d p(w[0], w[1], w[2]);
        int best = 0;
        // The strict comparison keeps the earlier vertex when two are equally near.
        for (int i = 1; i < pl->numVertices(); i++)
            if (pl->vertexAt(i)->position().distanceTo(p) <
                pl->vertexAt(best)->position().distanceTo(p))
                best = i;
        id = pl->vertexIdAt(best);
    }
    // Overwrites the name that zcedEntSel may have stored, since id can be a vertex by now.
    zwNameFromId(id, ent);
    if (pickPoint) pickPoint[0] = pt[0], pickPoint[1] = pt[1], pickPoint[2] = pt[2];
    return RTNORM;
}

// ---- Filters -----------------------------------------------------------------------------------

// Wild-card match of one pattern (no commas): * any run, ? one character, # a digit,
// @ a letter, . a non-alphanumeric, ` escapes the next character.
static bool wildOne(const wchar_t* p, const wchar_t* s) {
    for (; *p; p++, s++) {
        if (*p == L'*') {
            // Tries the rest of the pattern at every remaining position, including the end, so a
            // star can stand for nothing. For "A*1" and "AB1", the rest "1" fails at "B1" and
            // matches at "1".
            for (const wchar_t* t = s;; t++) {
                if (wildOne(p + 1, t)) return true;
                if (!*t) return false;
            }
        }
        // The pattern still wants a character but the text has run out.
        if (!*s) return false;
        wchar_t c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(*s)));
        if (*p == L'?') continue;
        // When the class test fails, the character goes on to the literal comparison, so # also
        // matches a "#" in the text and @ an "@".
        if (*p == L'#' && std::iswdigit(static_cast<wint_t>(c))) continue;
        if (*p == L'@' && std::iswalpha(static_cast<wint_t>(c))) continue;
        if (*p == L'.' && !std::iswalnum(static_cast<wint_t>(c))) continue;
        // The escape moves p on to the next character and takes it literally; a ` at the very end
        // stands for itself.
        wchar_t want = *p == L'`' && p[1] ? *++p : *p;
        if (static_cast<wchar_t>(std::towupper(static_cast<wint_t>(want))) != c) return false;
    }
    return *s == 0;
}

// Commas separate alternatives, and one that holds is enough. A leading ~ negates only its own
// alternative: "~A*,AB" turns down "AC" but accepts "AB" through the second part.
bool zwWildMatch(const std::wstring& pattern, const std::wstring& s) {
    size_t pos = 0;
    for (;;) {
        size_t c = pattern.find(L',', pos);
        std::wstring one = pattern.substr(pos, c == std::wstring::npos ? c : c - pos);
        bool neg = !one.empty() && one[0] == L'~';
        if (neg) one.erase(0, 1);
        if (wildOne(one.c_str(), s.c_str()) != neg) return true;
        if (c == std::wstring::npos) return false;
        pos = c + 1;
    }
}

// Equality allows a difference of 1e-10 for rounding, and <= and >= are widened by the same
// amount, while < and > compare exactly. An unknown operator holds for nothing.
static bool compareNum(double a, double b, const std::wstring& op) {
    const double eps = 1e-10;
    if (op == L"*") return true;
    if (op == L"=") return std::fabs(a - b) <= eps;
    if (op == L"!=" || op == L"/=" || op == L"<>") return std::fabs(a - b) > eps;
    if (op == L"<") return a < b;
    if (op == L"<=") return a <= b + eps;
    if (op == L">") return a > b;
    if (op == L">=") return a >= b - eps;
    return false;
}

// Does one filter group hold for the entity, with the relational operator given?
static bool groupHolds(const ZwGroupList& ent, const ZwGroup& f, const std::wstring& op) {
    std::vector<ZwGroup> cands;
    for (const ZwGroup& g : ent)
        if (g.code == f.code) cands.push_back(g);
    if (cands.empty() && f.code == 62) { // colour BYLAYER is not listed
        ZwGroup g;
        // 256 is the colour number for BYLAYER, so a filter on 62 = 256 finds entities that list
        // no colour.
        g.code = 62, g.kind = ZwGroup::kInt, g.integer = 256;
        cands.push_back(g);
    }
    for (const ZwGroup& g : cands) {
        bool ok = false;
        switch (f.kind) {
        case ZwGroup::kText:
            ok = zwWildMatch(f.text, g.text);
            break;
        case ZwGroup::kReal:
            ok = compareNum(g.real, f.real, op);
            break;
        case ZwGroup::kInt:
            ok = compareNum(static_cast<double>(g.integer), static_cast<double>(f.integer), op);
            break;
        case ZwGroup::kPoint:
            // The operator has to hold for x, y and z alike.
            ok = compareNum(g.point.x, f.point.x, op) && compareNum(g.point.y, f.point.y, op) &&
                 compareNum(g.point.z, f.point.z, op);
            break;
        case ZwGroup::kHandle:
            ok = g.id == f.id;
            break;
        }
        if (ok) return true;
    }
    return false;
}

// Evaluates filter groups from i until a closing operator; answers the logical value.
static bool evalSeq(const ZwGroupList& ent, const ZwGroupList& f, size_t& i,
                    const std::wstring& mode, bool* bad) {
    // Collects one truth value per group or nested list and combines them at the end by mode. As i
    // is shared by reference, the caller goes on behind the nested list. For a circle, the groups
    // <OR, CIRCLE, ARC, OR> give true and false, so OR finds one true value and holds.
    std::vector<bool> vals;
    std::wstring op = L"=";
    while (i < f.size()) {
        const ZwGroup& g = f[i++];
        if (g.code == -4) {
            std::wstring o = zwUpper(g.text);
            // The length tells an opening such as "<OR" from the relational operators "<", "<="
            // and "<>", which have at most two characters.
            if (!o.empty() && o[0] == L'<' && o.size() > 2) {
                vals.push_back(evalSeq(ent, f, i, o.substr(1), bad));
                continue;
            }
            if (o.size() > 2 && o.back() == L'>') {
                // The closing word has to name the list it ends; "<OR" closed by "AND>" marks the
                // whole filter as bad, and zwMatchFilter then answers false.
                if (o.substr(0, o.size() - 1) != mode) *bad = true;
                break;
            }
            // Kept for the next group only; after that group the operator falls back to "=".
            op = o;
            continue;
        }
        vals.push_back(groupHolds(ent, g, op));
        op = L"=";
    }
    size_t trues = static_cast<size_t>(std::count(vals.begin(), vals.end(), true));
    if (mode == L"OR") return trues > 0;
    if (mode == L"XOR") return trues == 1;
    if (mode == L"NOT") return trues == 0;
    // For AND, an empty list holds, since none of its values is false.
    return trues == vals.size();
}

// No filter lets each entity through, while one that cannot be converted to groups lets none
// through. The top level counts as an AND list.
bool zwMatchFilter(const ZwGroupList& groups, const resbuf* filter) {
    if (!filter) return true;
    ZwGroupList f;
    if (!zwResbufToGroups(filter, f)) return false;
    size_t i = 0;
    bool bad = false;
    bool v = evalSeq(groups, f, i, L"AND", &bad);
    return v && !bad;
}

static bool passes(ZcDbObjectId id, const resbuf* filter) {
    ZcDbSlot* s = id.slot();
    // Erased or unloaded objects are turned down before their groups are read, so ids kept in an
    // old set can be tested too.
    if (!s || !s->obj || s->erased) return false;
    ZwGroupList g;
    zwEntityGroups(static_cast<ZcDbEntity*>(s->obj), g);
    return zwMatchFilter(g, filter);
}

// ---- Selection sets ----------------------------------------------------------------------------

static ZwSelectionSet* findSet(const zds_name ss) {
    if (!ss || ss[1] != kSetTag) return nullptr;
    auto& sets = zwHost().selections;
    auto it = sets.find(ss[0]);
    return it == sets.end() ? nullptr : &it->second;
}

static void newSet(const std::vector<ZcDbObjectId>& ids, zds_name ss) {
    ZwHost& h = zwHost();
    // Counting up gives each new set a fresh number, so the name of a freed set does not lead to a
    // later one.
    int64_t n = h.nextSelection++;
    h.selections[n].ids = ids;
    ss[0] = n, ss[1] = kSetTag;
}

// Null ids are dropped without a message, which lets callers pass the result of a failed pick or
// handle straight in. The order of selection is kept.
static void addUnique(std::vector<ZcDbObjectId>& v, ZcDbObjectId id) {
    if (!id.isNull() && std::find(v.begin(), v.end(), id) == v.end()) v.push_back(id);
}

// A crossing box needs only an overlap, touching edges included; a window needs the whole extents
// inside. With a box from 0 to 10, an entity from 8 to 12 in x is crossed but not inside.
static bool insideBox(ZcDbObjectId id, const ZcGePoint3d& lo, const ZcGePoint3d& hi,
                      bool crossing) {
    auto* e = static_cast<ZcDbEntity*>(id.slot()->obj);
    ZcDbExtents ext;
    if (e->getGeomExtents(ext) != Zcad::eOk) return false;
    ZcGePoint3d a = ext.minPoint(), b = ext.maxPoint();
    if (crossing) return a.x <= hi.x && b.x >= lo.x && a.y <= hi.y && b.y >= lo.y;
    return a.x >= lo.x && b.x <= hi.x && a.y >= lo.y && b.y <= hi.y;
}

static std::vector<ZcDbObjectId> inBox(const double* p1, const double* p2, bool crossing) {
    double w1[3], w2[3];
    zwUcsToWcs(p1, w1, false);
    zwUcsToWcs(p2, w2, false);
    // Sorting the coordinates lets the corners come in any order; z plays no part.
    ZcGePoint3d lo(std::min(w1[0], w2[0]), std::min(w1[1], w2[1]), 0);
    ZcGePoint3d hi(std::max(w1[0], w2[0]), std::max(w1[1], w2[1]), 0);
    std::vector<ZcDbObjectId> out;
    for (ZcDbObjectId id : zwModelSpaceEntities())
        if (insideBox(id, lo, hi, crossing)) out.push_back(id);
    return out;
}

// Interprets one "Select objects:" answer; false when it is not a selection answer.
static bool selectionAnswer(const std::wstring& text, std::vector<ZcDbObjectId>& found) {
    std::vector<std::wstring> w = words(text);
    // A leading "select" is optional: "select all" and "all" mean the same.
    if (!w.empty() && zwIEquals(w[0], L"select")) w.erase(w.begin());
    if (w.empty()) return false;
    std::wstring k = zwUpper(w[0]);
    if (k == L"ALL" && w.size() == 1) {
        found = zwModelSpaceEntities();
        return true;
    }
    if ((k == L"HANDLE" || k == L"HANDLES") && w.size() >= 2) {
        // Handles that do not lead to a live entity are left out, and the others still count.
        for (size_t i = 1; i < w.size(); i++)
            addUnique(found, byHandle(w[i]));
        return true;
    }
    // The text was split at blanks, so each corner has to be written without any.
    if ((k == L"WINDOW" || k == L"CROSSING") && w.size() == 3) {
        double a[3], b[3];
        if (!zwParsePoint(w[1], a, nullptr) || !zwParsePoint(w[2], b, nullptr)) return false;
        found = inBox(a, b, k == L"CROSSING");
        return true;
    }
    if (k == L"LAST" && w.size() == 1) {
        std::vector<ZcDbObjectId> ids = zwModelSpaceEntities();
        if (!ids.empty()) found.push_back(ids.back());
        return true;
    }
    if (k == L"PREVIOUS" && w.size() == 1) {
        found = zwHost().previousSelection;
        return true;
    }
    double p[3];
    if (w.size() == 1 && zwParsePoint(w[0], p, nullptr)) {
        addUnique(found, zwPickAt(p));
        return true;
    }
    return false;
}

// "Select objects:" until Enter. RTNORM with the set, RTCAN.
static int selectInteractively(const resbuf* filter, std::vector<ZcDbObjectId>& set) {
    ZwHost& h = zwHost();
    // Settings left from an earlier zcedInitGet must not act on this prompt.
    h.initget = ZwInputState();
    for (;;) {
        zwStartLine(); // after a message that did not end its line
        zwOut(L"Select objects: ");
        ZwToken t;
        // When the input runs out the selection is cancelled, so the loop cannot wait for ever.
        if (!zwNextToken(t)) {
            zwOut(L"*Cancel*\n");
            return RTCAN;
        }
        std::wstring text = zwTokenText(t);
        zwEcho(t, text + L"\n");
        zwRecordAnswer(text);
        std::vector<ZcDbObjectId> found;
        if (t.kind == ZwToken::kCancel || (t.kind == ZwToken::kText && text == L"^C")) {
            zwOut(L"*Cancel*\n");
            return RTCAN;
        }
        // Enter ends the selection with RTNORM even if nothing was chosen; zcedSSGet turns the
        // empty set into RTERROR.
        if (t.kind == ZwToken::kEnter || (t.kind == ZwToken::kText && text.empty())) return RTNORM;
        // A transparent command has been dealt with by now, so the prompt comes again and the set
        // stays as it was.
        if (t.kind == ZwToken::kText && zwTryTransparent(t)) continue;
        if (t.kind == ZwToken::kEname) {
            zds_name n = {t.name, 0};
            found.push_back(zwIdFromName(n));
        } else if (t.kind == ZwToken::kPicks) {
            // The token carries only the number of the set; the tag completes the name for
            // findSet. A set that is gone adds nothing.
            zds_name n = {t.name, kSetTag};
            if (ZwSelectionSet* s = findSet(n)) found = s->ids;
        } else if (t.kind == ZwToken::kPoint) {
            addUnique(found, zwPickAt(t.v));
        } else if (!selectionAnswer(text, found)) {
            zwOut(L"*Invalid selection*\n");
            continue;
        }
        // If the set grew by less than the number of matches, some were in it already. With A in
        // the set, an answer of A and B matches 2 but adds 1, so "2 found (duplicates ignored)" is
        // shown.
        size_t before = set.size(), matched = 0;
        for (ZcDbObjectId id : found)
            if (passes(id, filter)) {
                matched++;
                addUnique(set, id);
            }
        zwOut(std::to_wstring(matched) + L" found" +
              (set.size() - before < matched ? L" (duplicates ignored)" : L"") + L"\n");
    }
}

int zcedSSGet(const wchar_t* mode, const void* pt1, const void* pt2, const resbuf* filter,
              zds_name ss) {
    if (!ss) return RTERROR;
    ZwHost& h = zwHost();
    std::wstring m = mode ? zwUpper(mode) : L"";
    // Takes off the prefixes of command names, so "_X" and "._X" both mean "X".
    while (!m.empty() && (m[0] == L'_' || m[0] == L'.'))
        m.erase(0, 1);
    std::vector<ZcDbObjectId> set, cands;
    if (m.empty()) {
        int rc = selectInteractively(filter, set);
        if (rc != RTNORM) {
            h.lastInputStatus = rc;
            return rc;
        }
    } else {
        // The modes only collect candidates; the filter and the removal of duplicates follow below
        // for all of them.
        if (m == L"X")
            cands = zwModelSpaceEntities();
        else if (m == L"I")
            cands = h.pickfirst;
        else if (m == L"P")
            cands = h.previousSelection;
        else if (m == L"L") {
            std::vector<ZcDbObjectId> all = zwModelSpaceEntities();
            if (!all.empty()) cands.push_back(all.back());
        } else if ((m == L"W" || m == L"C") && pt1 && pt2)
            cands =
                inBox(static_cast<const double*>(pt1), static_cast<const double*>(pt2), m == L"C");
        else
            return RTERROR;
        for (ZcDbObjectId id : cands)
            if (passes(id, filter)) addUnique(set, id);
    }
    // Leaves before anything is stored, so the previous selection stays, ss is not written and the
    // caller has no set to free.
    if (set.empty()) return RTERROR;
    // Feeds mode "P" and the answer "previous" of later selections.
    h.previousSelection = set;
    newSet(set, ss);
    return RTNORM;
}

// Drops the host's list of ids; the entities are not touched. Freeing the same name twice gives
// RTERROR.
int zcedSSFree(const zds_name ss) {
    if (!findSet(ss)) return RTERROR;
    zwHost().selections.erase(ss[0]);
    return RTNORM;
}

int zcedSSLength(const zds_name ss, int32_t* len) {
    ZwSelectionSet* s = findSet(ss);
    if (!s || !len) return RTERROR;
    *len = static_cast<int32_t>(s->ids.size());
    return RTNORM;
}

int zcedSSName(const zds_name ss, int32_t i, zds_name ent) {
    ZwSelectionSet* s = findSet(ss);
    // The index counts from 0. Negative values are caught before the conversion to size_t, which
    // would make them huge.
    if (!s || !ent || i < 0 || static_cast<size_t>(i) >= s->ids.size()) return RTERROR;
    zwNameFromId(s->ids[static_cast<size_t>(i)], ent);
    return RTNORM;
}

// Without ss it makes a new set holding ent, or an empty one when ent is null too; with ss it adds
// ent to that set.
int zcedSSAdd(const zds_name ent, const zds_name ss, zds_name result) {
    ZcDbObjectId id;
    if (ent) {
        id = zwIdFromName(ent);
        if (id.isNull()) return RTERROR;
    }
    if (!ss) {
        // The name is the only way to reach the new set, so there must be somewhere to put it.
        if (!result) return RTERROR;
        newSet(id.isNull() ? std::vector<ZcDbObjectId>{} : std::vector<ZcDbObjectId>{id}, result);
        return RTNORM;
    }
    ZwSelectionSet* s = findSet(ss);
    if (!s) return RTERROR;
    // An entity already in the set is not added again, and the call still succeeds.
    addUnique(s->ids, id);
    if (result) result[0] = ss[0], result[1] = ss[1];
    return RTNORM;
}

int zcedSSDel(const zds_name ent, const zds_name ss) {
    ZwSelectionSet* s = findSet(ss);
    ZcDbObjectId id = zwIdFromName(ent);
    // Without a set the iterator is only a placeholder; the test of s in the next line comes
    // first, so it is not compared.
    auto it = s ? std::find(s->ids.begin(), s->ids.end(), id) : decltype(s->ids.end()){};
    if (!s || it == s->ids.end()) return RTERROR;
    s->ids.erase(it);
    return RTNORM;
}

// RTERROR means either that the entity is not a member or that the set does not exist.
int zcedSSMemb(const zds_name ent, const zds_name ss) {
    ZwSelectionSet* s = findSet(ss);
    ZcDbObjectId id = zwIdFromName(ent);
    if (!s || std::find(s->ids.begin(), s->ids.end(), id) == s->ids.end()) return RTERROR;
    return RTNORM;
}

int zcedSSSetFirst(const zds_name pset, const zds_name) {
    ZwHost& h = zwHost();
    if (!pset) {
        h.pickfirst.clear();
        return RTNORM;
    }
    ZwSelectionSet* s = findSet(pset);
    if (!s) return RTERROR;
    // A copy, so changing or freeing the caller's set later does not alter the pick-first set.
    h.pickfirst = s->ids;
    return RTNORM;
}

int zcedSSGetFirst(resbuf** gset, resbuf** pset) {
    if (gset) *gset = nullptr;
    if (!pset) return RTNORM;
    ZwHost& h = zwHost();
    // An empty pick-first set is answered as a nil buffer with RTNORM, not as an error.
    if (h.pickfirst.empty()) {
        *pset = zcutNewRb(RTNIL);
        return RTNORM;
    }
    *pset = zcutNewRb(RTPICKS);
    // Each call stores a new copy of the set under its own name, which stays with the host until
    // it is freed with zcedSSFree.
    newSet(h.pickfirst, (*pset)->resval.rlname);
    return RTNORM;
}

// Sets the pick-first set from handles (the script's "pickfirst handles H ..." line).
bool zwSetPickfirst(const std::vector<std::wstring>& handles) {
    ZwHost& h = zwHost();
    // Cleared first, so the handles replace the old set. An unknown handle ends the loop with
    // false and leaves those before it in the set.
    h.pickfirst.clear();
    for (const std::wstring& s : handles) {
        ZcDbObjectId id = byHandle(s);
        if (id.isNull()) return false;
        addUnique(h.pickfirst, id);
    }
    return true;
}
