// editcmds.cpp - the host's editing commands TRIM, EXTEND, FILLET (radius 0) and MTEDIT, and the
// copy and append helpers the editing commands share.
//
// TRIM and EXTEND take boundary edges (LINE, ARC, CIRCLE, LWPOLYLINE, POLYLINE; other kinds are
// passed over), then lines picked at a point, until Enter. The geometry is that of the xy
// plane: a picked line is P + t (Q - P), t in [0, 1]; its crossings with the edges are the t
// where it meets them within their own extent. TRIM removes the piece between the crossings
// nearest to the pick on either side (a piece between two crossings leaves two lines); EXTEND
// moves the end nearer to the pick to the nearest crossing beyond it. Nothing to do is said on
// the command line and is no error. FILLET with FILLETRAD 0 trims or extends two lines to
// their corner. MTEDIT takes the editor's answer from the input ("mtext CONTENTS", "mtext
// cancel", or "mtext erase": the text was removed in the editor, which erases the MText).
#include "zwstate.h"

#include <cmath>

namespace {
const double kEps = 1e-9; // on the lines' parameters and the edges' own ranges

// A boundary edge in the xy plane: a segment a-b, or an arc about c of radius r that runs
// counter-clockwise from angle `start` through `sweep` (2 pi for a circle).
struct Edge {
    bool arc = false;
    ZcGePoint2d a, b, c;
    double r = 0, start = 0, sweep = 0;
};

Edge segment(const ZcGePoint3d& a, const ZcGePoint3d& b) {
    Edge e;
    e.a = ZcGePoint2d(a.x, a.y), e.b = ZcGePoint2d(b.x, b.y);
    return e;
}

Edge arcEdge(double cx, double cy, double r, double start, double sweep) {
    Edge e;
    e.arc = true;
    e.c = ZcGePoint2d(cx, cy), e.r = r, e.start = start, e.sweep = sweep;
    return e;
}

// A polyline segment from p to q with a bulge (tan of a quarter of the included angle,
// positive counter-clockwise).
Edge bulgeEdge(const ZcGePoint3d& p, const ZcGePoint3d& q, double bulge) {
    if (bulge == 0 || p.isEqualTo(q)) return segment(p, q);
    double dx = q.x - p.x, dy = q.y - p.y, d = std::hypot(dx, dy);
    double h = d * (1 - bulge * bulge) / (4 * bulge); // mid-chord to centre, to the left
    double cx = (p.x + q.x) / 2 - dy / d * h, cy = (p.y + q.y) / 2 + dx / d * h;
    double r = std::hypot(p.x - cx, p.y - cy), theta = 4 * std::atan(bulge);
    const ZcGePoint3d& from = bulge > 0 ? p : q;
    return arcEdge(cx, cy, r, std::atan2(from.y - cy, from.x - cx), std::fabs(theta));
}

// The edges of a boundary entity in world xy; false for a kind that cannot be one. Planar
// kinds seen from below (normal z < 0) are mirrored in x, as their own coordinates are.
bool edgesOf(const ZcDbEntity* e, std::vector<Edge>& out) {
    if (auto* l = ZcDbLine::cast(e)) {
        out.push_back(segment(l->startPoint(), l->endPoint()));
    } else if (auto* a = ZcDbArc::cast(e)) {
        bool below = a->normal().z < 0;
        double s = below ? M_PI - a->endAngle() : a->startAngle();
        double sweep = std::fmod(a->endAngle() - a->startAngle(), 2 * M_PI);
        if (sweep <= 0) sweep += 2 * M_PI;
        out.push_back(
            arcEdge(below ? -a->center().x : a->center().x, a->center().y, a->radius(), s, sweep));
    } else if (auto* c = ZcDbCircle::cast(e)) {
        bool below = c->normal().z < 0;
        out.push_back(arcEdge(below ? -c->center().x : c->center().x, c->center().y, c->radius(), 0,
                              2 * M_PI));
    } else if (auto* pl = ZcDbPolyline::cast(e)) {
        unsigned n = pl->numVerts();
        double flip = pl->normal().z < 0 ? -1 : 1;
        for (unsigned i = 0; i + 1 < n || (pl->isClosed() && i < n && n > 1); i++) {
            ZcGePoint3d p, q;
            double b = 0;
            pl->getPointAt(i, p);
            pl->getPointAt((i + 1) % n, q);
            pl->getBulgeAt(i, b);
            out.push_back(bulgeEdge(p, q, flip * b));
        }
    } else if (auto* p2 = ZcDb2dPolyline::cast(e)) {
        std::vector<ZcGePoint3d> pts;
        std::vector<double> bulges;
        double flip = p2->normal().z < 0 ? -1 : 1;
        for (int i = 0; i < p2->numVertices(); i++) {
            const ZcDb2dVertex* v = p2->vertexAt(i);
            if (v->vertexType() == ZcDb::k2dSplineCtlVertex) continue; // the frame is not drawn
            pts.push_back(p2->vertexPosition(*v));
            bulges.push_back(flip * v->bulge());
        }
        size_t n = pts.size();
        for (size_t i = 0; i + 1 < n || (p2->isClosed() && i < n && n > 1); i++)
            out.push_back(bulgeEdge(pts[i], pts[(i + 1) % n], bulges[i]));
    } else {
        return false;
    }
    return true;
}

double cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

// Whether angle lies on the arc (within kEps of its ends).
bool onArc(const Edge& e, double angle) {
    if (e.sweep >= 2 * M_PI) return true;
    double d = std::fmod(angle - e.start, 2 * M_PI);
    if (d < 0) d += 2 * M_PI;
    return d <= e.sweep + kEps || d >= 2 * M_PI - kEps;
}

// The parameters t at which the line p + t d (xy) meets the edge.
void crossings(const ZcGePoint3d& p, const ZcGeVector3d& d, const Edge& e,
               std::vector<double>& ts) {
    if (!e.arc) {
        double ex = e.b.x - e.a.x, ey = e.b.y - e.a.y, den = cross(d.x, d.y, ex, ey);
        double scale = std::hypot(d.x, d.y) * std::hypot(ex, ey);
        if (scale == 0 || std::fabs(den) <= 1e-12 * scale) return; // parallel or no length
        double wx = e.a.x - p.x, wy = e.a.y - p.y;
        double t = cross(wx, wy, ex, ey) / den, u = cross(wx, wy, d.x, d.y) / den;
        if (u >= -kEps && u <= 1 + kEps) ts.push_back(t);
        return;
    }
    double fx = p.x - e.c.x, fy = p.y - e.c.y;
    double a = d.x * d.x + d.y * d.y, b = 2 * (fx * d.x + fy * d.y);
    double c = fx * fx + fy * fy - e.r * e.r, disc = b * b - 4 * a * c;
    if (a == 0 || disc < 0) return;
    double root = std::sqrt(disc), t1 = (-b - root) / (2 * a), t2 = (-b + root) / (2 * a);
    if (onArc(e, std::atan2(fy + t1 * d.y, fx + t1 * d.x))) ts.push_back(t1);
    if (root > 0 && onArc(e, std::atan2(fy + t2 * d.y, fx + t2 * d.x))) ts.push_back(t2);
}

std::vector<double> lineCrossings(const ZcGePoint3d& p, const ZcGePoint3d& q,
                                  const std::vector<Edge>& edges) {
    std::vector<double> ts;
    for (const Edge& e : edges)
        crossings(p, q - p, e, ts);
    return ts;
}

// The parameter of the point on the line p-q nearest to w (xy); 0.5 for a line of no length.
double paramOf(const ZcGePoint3d& p, const ZcGePoint3d& q, const ZcGePoint3d& w) {
    double dx = q.x - p.x, dy = q.y - p.y, l2 = dx * dx + dy * dy;
    return l2 > 0 ? ((w.x - p.x) * dx + (w.y - p.y) * dy) / l2 : 0.5;
}

ZcGePoint3d at(const ZcGePoint3d& p, const ZcGePoint3d& q, double t) {
    return p + (q - p) * t;
}

ZcGePoint3d pickToWorld(const double pt[3]) {
    double w[3];
    zwUcsToWcs(pt, w, false);
    return {w[0], w[1], w[2]};
}

// The edges of the selected boundary entities other than the one being cut.
std::vector<Edge> boundaryEdges(const std::vector<ZcDbObjectId>& ids, ZcDbObjectId except) {
    std::vector<Edge> edges;
    for (ZcDbObjectId id : ids) {
        if (id == except || id.isErased()) continue;
        ZcDbEntity* e = nullptr;
        if (zcdbOpenObject(e, id, ZcDb::kForRead) != Zcad::eOk) continue;
        edgesOf(e, edges);
        e->close();
    }
    return edges;
}

// Trims the line at the pick: the piece between the nearest crossings around it goes.
void trimLine(ZcDbLine* l, double tp, const std::vector<Edge>& edges) {
    ZcGePoint3d p = l->startPoint(), q = l->endPoint();
    double lo = -1, hi = 2;
    for (double t : lineCrossings(p, q, edges)) {
        if (t <= kEps || t >= 1 - kEps) continue; // at or beyond an end: nothing to cut there
        if (t < tp && t > lo) lo = t;
        if (t > tp && t < hi) hi = t;
    }
    if (lo < 0 && hi > 1) {
        zwOut(L"Object does not intersect an edge.\n");
        return;
    }
    if (lo >= 0 && hi <= 1) { // a middle piece: the far piece becomes a line of its own
        ZcDbEntity* rest = zwCopyEntity(l);
        if (auto* r = ZcDbLine::cast(rest)) {
            r->setStartPoint(at(p, q, hi));
            r->setEndPoint(q);
        }
        if (!rest || !zwAppendEntity(rest)) {
            zwOut(L"The line could not be split; nothing was changed.\n");
            return;
        }
    }
    if (lo >= 0)
        l->setEndPoint(at(p, q, lo));
    else
        l->setStartPoint(at(p, q, hi));
}

// Extends the end of the line nearer to the pick to the nearest crossing beyond it.
void extendLine(ZcDbLine* l, double tp, const std::vector<Edge>& edges) {
    ZcGePoint3d p = l->startPoint(), q = l->endPoint();
    bool atEnd = tp >= 0.5;
    double best = atEnd ? HUGE_VAL : -HUGE_VAL;
    for (double t : lineCrossings(p, q, edges)) {
        if (atEnd && t > 1 + kEps && t < best) best = t;
        if (!atEnd && t < -kEps && t > best) best = t;
    }
    if (!std::isfinite(best)) {
        zwOut(L"Object does not intersect an edge.\n");
        return;
    }
    if (atEnd)
        l->setEndPoint(at(p, q, best));
    else
        l->setStartPoint(at(p, q, best));
}

int trimOrExtend(bool trim) {
    zwOut(trim ? L"Select cutting edges ...\n" : L"Select boundary edges ...\n");
    std::vector<ZcDbObjectId> boundary;
    int rc = zwSelectObjects(boundary);
    if (rc != RTNORM) return rc;
    const wchar_t* prompt = trim ? L"Select object to trim: " : L"Select object to extend: ";
    for (;;) {
        ZcDbObjectId id;
        double pt[3];
        bool atPoint = false;
        rc = zwPickEntity(prompt, id, pt, &atPoint);
        if (rc == RTNONE) return RTNORM;
        if (rc == RTCAN) return RTCAN;
        if (rc != RTNORM) {
            zwOut(L"Nothing selected.\n");
            continue;
        }
        if (!atPoint) { // the side to cut is the side of the pick
            zwOut(L"Pick the object at a point.\n");
            continue;
        }
        std::vector<Edge> edges = boundaryEdges(boundary, id);
        ZcDbLine* l = nullptr;
        if (zcdbOpenObject(l, id, ZcDb::kForWrite) != Zcad::eOk) {
            zwOut(trim ? L"Cannot trim that object.\n" : L"Cannot extend that object.\n");
            continue;
        }
        double tp = paramOf(l->startPoint(), l->endPoint(), pickToWorld(pt));
        if (trim)
            trimLine(l, tp, edges);
        else
            extendLine(l, tp, edges);
        l->close();
    }
}

// One fillet pick; the Radius option sets FILLETRAD and asks again.
int filletPick(const wchar_t* prompt, bool first, ZcDbObjectId& id, double pt[3], bool& atPoint) {
    for (;;) {
        if (first) zcedInitGet(0, L"Radius _ Radius");
        int rc = zwPickEntity(prompt, id, pt, &atPoint);
        if (rc == RTKWORD) {
            resbuf rb;
            double r = zwGetVar(L"FILLETRAD", &rb) == RTNORM ? rb.resval.rreal : 0;
            zcedInitGet(RSG_NONEG, nullptr);
            rc = zcedGetDist(nullptr, (L"Specify fillet radius <" + zwNum(r) + L">: ").c_str(), &r);
            if (rc == RTCAN) return RTCAN;
            if (rc == RTNORM) {
                rb.restype = RTREAL, rb.resval.rreal = r;
                zwSetVar(L"FILLETRAD", &rb);
            }
            continue;
        }
        if (rc == RTERROR) {
            zwOut(L"Nothing selected.\n");
            continue;
        }
        return rc;
    }
}

// The line made to end at the corner (parameter tc): the side of the pick stays; without a
// pick point the side of the line's middle.
void toCorner(ZcDbLine* l, double tc, const double pt[3], bool atPoint) {
    ZcGePoint3d p = l->startPoint(), q = l->endPoint();
    double tp = atPoint ? paramOf(p, q, pickToWorld(pt)) : 0.5;
    ZcGePoint3d c = at(p, q, tc);
    if (tp < tc)
        l->setEndPoint(c);
    else
        l->setStartPoint(c);
}

int fillet() {
    ZcDbObjectId ids[2];
    double pts[2][3];
    bool atPoint[2] = {false, false};
    resbuf rb;
    double r = zwGetVar(L"FILLETRAD", &rb) == RTNORM ? rb.resval.rreal : 0;
    zwOut(L"Current settings: Mode = TRIM, Radius = " + zwNum(r) + L"\n");
    int rc = filletPick(L"Select first object or [Radius]: ", true, ids[0], pts[0], atPoint[0]);
    if (rc != RTNORM) return rc == RTCAN ? RTCAN : RTNORM;
    rc = filletPick(L"Select second object: ", false, ids[1], pts[1], atPoint[1]);
    if (rc != RTNORM) return rc == RTCAN ? RTCAN : RTNORM;
    if (zwGetVar(L"FILLETRAD", &rb) == RTNORM) r = rb.resval.rreal;
    ZcDbLine* l[2] = {nullptr, nullptr};
    if (ids[0] == ids[1] || zcdbOpenObject(l[0], ids[0], ZcDb::kForWrite) != Zcad::eOk ||
        zcdbOpenObject(l[1], ids[1], ZcDb::kForWrite) != Zcad::eOk) {
        if (l[0]) l[0]->close();
        zwOut(L"FILLET takes two different lines; nothing was changed.\n");
        return RTNORM;
    }
    ZcGePoint3d p0 = l[0]->startPoint(), p1 = l[1]->startPoint();
    ZcGeVector3d d0 = l[0]->endPoint() - p0, d1 = l[1]->endPoint() - p1;
    double den = cross(d0.x, d0.y, d1.x, d1.y);
    double scale = std::hypot(d0.x, d0.y) * std::hypot(d1.x, d1.y);
    if (r != 0) {
        zwOut(L"FILLET rounds corners with a radius of 0 only here; nothing was changed.\n");
    } else if (scale == 0 || std::fabs(den) <= 1e-12 * scale) {
        zwOut(L"Lines are parallel.\n");
    } else {
        double wx = p1.x - p0.x, wy = p1.y - p0.y;
        toCorner(l[0], cross(wx, wy, d1.x, d1.y) / den, pts[0], atPoint[0]);
        toCorner(l[1], cross(wx, wy, d0.x, d0.y) / den, pts[1], atPoint[1]);
    }
    l[0]->close();
    l[1]->close();
    return RTNORM;
}

// The editor's answer: the next input line "mtext CONTENTS" or "mtext cancel" (at the
// terminal the word may be left out). Another answer, or none, cancels the editor and stays
// for whatever asks next.
bool editorAnswer(std::wstring& contents) {
    ZwToken t;
    if (!zwNextToken(t)) return false;
    std::wstring s = zwTokenText(t);
    if (t.fromTerminal && s.rfind(L"mtext ", 0) != 0) s = L"mtext " + s;
    if (s.rfind(L"mtext ", 0) != 0) {
        zwPushFront(t);
        zwOut(L"(no editor answer; the editor was cancelled)\n");
        return false;
    }
    zwEcho(t, s + L"\n");
    zwRecordAnswer(s);
    contents = s.substr(6);
    return contents != L"cancel";
}

int mtedit() {
    ZcDbObjectId id;
    double pt[3];
    int rc = zwPickEntity(L"Select an MTEXT object: ", id, pt, nullptr);
    if (rc == RTCAN) return RTCAN;
    if (rc != RTNORM) return rc == RTNONE ? RTNORM : RTERROR;
    ZcDbMText* m = nullptr;
    if (zcdbOpenObject(m, id, ZcDb::kForWrite) != Zcad::eOk) {
        zwOut(L"The object is not multiline text.\n");
        return RTERROR;
    }
    zwOut(L"Text editor: " + std::wstring(m->contents()) + L"\n");
    std::wstring contents;
    bool done = editorAnswer(contents);
    // The editor ended with all its text removed: the host removes the MText too.
    if (done && contents == L"erase")
        m->erase();
    else if (done)
        m->setContents(contents.c_str());
    m->close();
    return done ? RTNORM : RTCAN;
}
} // namespace

int zwCmdTrim() {
    return trimOrExtend(true);
}

int zwCmdExtend() {
    return trimOrExtend(false);
}

int zwCmdFillet() {
    return fillet();
}

int zwCmdMtedit() {
    return mtedit();
}

ZcDbEntity* zwCopyEntity(const ZcDbEntity* e) {
    ZwGroupList g;
    e->zwCommonOut(g);
    e->zwGroupsOut(g);
    ZcDbEntity* copy = zwCreateEntity(e->zwDxfName(), g);
    if (!copy) return nullptr;
    copy->zwCommonIn(g);
    if (copy->zwGroupsIn(g) != Zcad::eOk) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool zwAppendEntity(ZcDbEntity* e) {
    ZcDbDatabase* db = zwCurDb();
    ZcDbBlockTableRecord* ms = nullptr;
    if (!db || zcdbOpenObject(ms, db->zwImpl()->modelSpace, ZcDb::kForWrite) != Zcad::eOk) {
        delete e;
        return false;
    }
    ZcDbObjectId id;
    bool ok = ms->appendZcDbEntity(id, e) == Zcad::eOk;
    ms->close();
    if (ok)
        e->close();
    else
        delete e;
    return ok;
}
