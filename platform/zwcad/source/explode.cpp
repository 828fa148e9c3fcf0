// explode.cpp - the host's EXPLODE command: an entity's pieces become entities of their own
// after the drawing's last one, and the entity is erased. What each kind gives:
//   LWPOLYLINE, POLYLINE  a LINE per straight segment and an ARC per bulged one, in the
//                         polyline's plane; widths are dropped (3-D polylines: LINEs)
//   MTEXT                 a TEXT per line of the measure rule (zcdb.h), placed as the line is
//   INSERT                the block's entities carried by the block transform, cell by cell
//                         of an array (row by row); attribute definitions stay behind and the
//                         reference's visible attributes become TEXT; under a scale that is
//                         not uniform circles and arcs become ellipses, bulged polylines
//                         their pieces and texts take the stretch into their height, width
//                         factor and slant; nested references stay references
//   DIMENSION             its block's entities
//   LEADER                a LINE per segment and a SOLID closed arrow head of DIMASZ x
//                         DIMSCALE of its style
//   HATCH (pattern)       the pattern's lines (and dashes) within the boundary (even-odd);
//                         boundaries with elliptical or spline edges are refused
// Any other kind, a solid hatch among them, is reported and left as it is. An entity is
// exploded whole or not at all.
#include "zwgroups.h"
#include "zwstate.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
typedef std::vector<std::unique_ptr<ZcDbEntity>> Pieces;

void takeProperties(ZcDbEntity* piece, const ZcDbEntity* from) {
    ZwGroupList g;
    from->zwCommonOut(g);
    piece->zwCommonIn(g);
}

// ---- Polylines --------------------------------------------------------------------------------

struct PolyVertex {
    ZcGePoint2d pt;
    double bulge;
};

// The arc of a bulged segment p-q (bulge: tan of a quarter of the included angle, positive
// counter-clockwise): centre, radius and the angles it runs counter-clockwise between.
void bulgeArc(const ZcGePoint2d& p, const ZcGePoint2d& q, double bulge, ZcGePoint2d& c, double& r,
              double& start, double& end) {
    double dx = q.x - p.x, dy = q.y - p.y, d = std::hypot(dx, dy);
    double h = d * (1 - bulge * bulge) / (4 * bulge); // mid-chord to centre, to the left
    c = ZcGePoint2d((p.x + q.x) / 2 - dy / d * h, (p.y + q.y) / 2 + dx / d * h);
    r = std::hypot(p.x - c.x, p.y - c.y);
    const ZcGePoint2d& from = bulge > 0 ? p : q;
    const ZcGePoint2d& to = bulge > 0 ? q : p;
    start = std::atan2(from.y - c.y, from.x - c.x);
    end = std::atan2(to.y - c.y, to.x - c.x);
}

// Lines and arcs of a polyline in the plane of normal at the elevation.
void polylinePieces(const std::vector<PolyVertex>& v, bool closed, double elevation,
                    const ZcGeVector3d& normal, const ZcDbEntity* from, Pieces& out) {
    size_t n = v.size();
    if (n < 2) return;
    for (size_t i = 0; i + 1 < n || (closed && i < n); i++) {
        const ZcGePoint2d &p = v[i].pt, &q = v[(i + 1) % n].pt;
        ZcDbEntity* e = nullptr;
        if (v[i].bulge != 0) {
            if (p.isEqualTo(q)) continue; // an arc of no size
            ZcGePoint2d c;
            double r, a, b;
            bulgeArc(p, q, v[i].bulge, c, r, a, b);
            e = new ZcDbArc(ZcGePoint3d(c.x, c.y, elevation), unitNormal(normal), r,
                            std::fmod(a + 2 * M_PI, 2 * M_PI), std::fmod(b + 2 * M_PI, 2 * M_PI));
        } else {
            e = new ZcDbLine(ocsToWcs(normal, ZcGePoint3d(p.x, p.y, elevation)),
                             ocsToWcs(normal, ZcGePoint3d(q.x, q.y, elevation)));
        }
        takeProperties(e, from);
        out.emplace_back(e);
    }
}

bool lwpolylinePieces(const ZcDbPolyline* pl, Pieces& out) {
    std::vector<PolyVertex> v(pl->numVerts());
    for (unsigned i = 0; i < pl->numVerts(); i++) {
        pl->getPointAt(i, v[i].pt);
        pl->getBulgeAt(i, v[i].bulge);
    }
    polylinePieces(v, pl->isClosed(), pl->elevation(), pl->normal(), pl, out);
    return true;
}

bool polyline2dPieces(const ZcDb2dPolyline* pl, Pieces& out) {
    std::vector<PolyVertex> v;
    for (int i = 0; i < pl->numVertices(); i++) {
        const ZcDb2dVertex* x = pl->vertexAt(i);
        if (x->vertexType() == ZcDb::k2dSplineCtlVertex) continue; // the frame is not drawn
        v.push_back({x->position().convert2d(), x->bulge()});
    }
    polylinePieces(v, pl->isClosed(), pl->elevation(), pl->normal(), pl, out);
    return true;
}

bool polyline3dPieces(const ZcDb3dPolyline* pl, Pieces& out) {
    std::vector<ZcGePoint3d> v;
    for (int i = 0; i < pl->numVertices(); i++)
        if (pl->vertexAt(i)->vertexType() != ZcDb::k3dControlVertex)
            v.push_back(pl->vertexAt(i)->position());
    size_t n = v.size();
    for (size_t i = 0; n > 1 && (i + 1 < n || (pl->isClosed() && i < n)); i++) {
        auto* l = new ZcDbLine(v[i], v[(i + 1) % n]);
        takeProperties(l, pl);
        out.emplace_back(l);
    }
    return true;
}

// ---- MTEXT ------------------------------------------------------------------------------------

// Line i's baseline lies h + i x the line pitch below the box's top; the attachment's column
// gives the TEXT's alignment (left, centre, right at the location) and its row where the top
// lies. The box holds the last line's descent, so that the descenders of a text attached at
// the bottom stay above the location, as the CAD host draws them.
bool mtextPieces(const ZcDbMText* m, Pieces& out) {
    double h = m->textHeight(), pitch = h * 5.0 / 3.0 * m->lineSpacingFactor();
    int col = (m->attachment() - 1) % 3, row = (m->attachment() - 1) / 3;
    double box = m->actualHeight() + h * kZwMTextDescent;
    double top = row == 0 ? 0 : row == 1 ? box / 2 : box;
    ZcGeVector3d n = unitNormal(m->normal());
    ZcGeVector3d x =
        ocsVectorToWcs(n, ZcGeVector3d(std::cos(m->rotation()), std::sin(m->rotation()), 0));
    ZcGeVector3d y = n.crossProduct(x);
    std::vector<std::wstring> lines = zwMTextLines(m->contents(), h, m->width());
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].empty()) continue;
        ZcGePoint3d at =
            wcsToOcs(n, m->location() + y * (top - h - static_cast<double>(i) * pitch));
        auto* t = new ZcDbText(at, lines[i].c_str(), ZcDbObjectId(), h, m->rotation());
        takeProperties(t, m);
        t->setNormal(n);
        t->setTextStyle(m->textStyleName());
        if (col > 0) {
            t->setHorizontalMode(col);
            t->setAlignmentPoint(at);
        }
        out.emplace_back(t);
    }
    return true;
}

// ---- Block references -------------------------------------------------------------------------

// An array of a drawing file can ask for 32767 x 32767 cells: more pieces than this are refused.
const size_t kMaxPieces = 1000000;

// A copy of an entity with what it owns (vertices, attributes), in no database.
ZcDbEntity* copyWithSubs(const ZcDbEntity* e) {
    ZcDbEntity* copy = zwCopyEntity(e);
    if (!copy || !e->zwSubList()) return copy;
    for (const ZcDbEntity* k : e->zwSubList()->items) {
        ZwGroupList g;
        k->zwCommonOut(g);
        k->zwGroupsOut(g);
        ZcDbEntity* sub = copy->zwNewSub(k->zwDxfName());
        if (!sub) continue;
        sub->zwCommonIn(g);
        if (sub->zwGroupsIn(g) != Zcad::eOk) {
            delete sub;
            continue;
        }
        zwAdoptSub(copy, sub);
    }
    return copy;
}

// Whether m scales the plane alike in every direction (x and y axes of equal length and
// square to each other).
bool uniform(const ZcGeMatrix3d& m) {
    ZcGeVector3d u(m.entry[0][0], m.entry[1][0], m.entry[2][0]);
    ZcGeVector3d v(m.entry[0][1], m.entry[1][1], m.entry[2][1]);
    double a = u.length(), b = v.length();
    return std::fabs(a - b) <= 1e-12 * std::max(a, b) &&
           std::fabs(u.dotProduct(v)) <= 1e-12 * a * b;
}

// The arc about c (OCS of normal n) from angle a0 counter-clockwise to a1 carried by m: an
// ellipse whose major axis is the longer image of the arc's axes.
ZcDbEntity* arcToEllipse(const ZcGePoint3d& c, const ZcGeVector3d& n, double r, double a0,
                         double a1, const ZcGeMatrix3d& m) {
    ZcGePoint3d wc = ocsToWcs(n, c);
    ZcGeVector3d u = ocsXAxis(n) * r, v = ocsYAxis(n) * r;
    wc.transformBy(m);
    u.transformBy(m);
    v.transformBy(m);
    ZcGeVector3d normal = u.crossProduct(v).normal();
    bool full = a1 - a0 >= 2 * M_PI - 1e-12;
    double t0 = a0, t1 = a1;
    ZcGeVector3d major = u;
    double ratio = v.length() / u.length();
    if (v.length() > u.length()) { // then the point at angle a is at parameter a - pi / 2
        major = v, ratio = u.length() / v.length();
        t0 -= M_PI / 2, t1 -= M_PI / 2;
    }
    if (full) t0 = 0, t1 = 2 * M_PI;
    auto* e = new ZcDbEllipse(wc, normal, major, ratio);
    e->setStartParam(std::fmod(t0 + 4 * M_PI, 2 * M_PI));
    double end = std::fmod(t1 + 4 * M_PI, 2 * M_PI);
    e->setEndParam(full ? 2 * M_PI : end);
    return e;
}

// A text's frame carried by a transform that is not uniform: the baseline follows the image of
// its direction, the height is the image of the glyphs' up vector across the new baseline, the
// width factor takes the stretch along it and the oblique angle the slant of that up vector.
struct TextFrame {
    ZcGePoint3d position, alignment; // in the new plane
    ZcGeVector3d normal;
    double height, rotation, widthFactor, oblique;
};

TextFrame carryTextFrame(const ZcGeMatrix3d& m, const ZcGeVector3d& normal, const ZcGePoint3d& pos,
                         const ZcGePoint3d& align, double height, double rotation, double width,
                         double oblique) {
    ZcGeVector3d n = unitNormal(normal);
    ZcGeVector3d dir = ocsVectorToWcs(n, ZcGeVector3d(std::cos(rotation), std::sin(rotation), 0));
    ZcGeVector3d up = n.crossProduct(dir) + dir * std::tan(oblique);
    ZcGeVector3d mdir = dir, mup = up;
    mdir.transformBy(m);
    mup.transformBy(m);
    TextFrame f;
    f.normal = unitNormal(mdir.crossProduct(mup));
    ZcGeVector3d u = mdir.normal(), across = f.normal.crossProduct(u);
    double stretch = across.dotProduct(mup); // the new height over the old one
    f.height = height * stretch;
    f.widthFactor = width * mdir.length() / stretch;
    f.oblique = std::atan2(u.dotProduct(mup), stretch);
    ZcGeVector3d o = wcsVectorToOcs(f.normal, u);
    f.rotation = std::atan2(o.y, o.x);
    f.position = zwMoveOcsPoint(m, n, f.normal, pos);
    f.alignment = zwMoveOcsPoint(m, n, f.normal, align);
    return f;
}

// TEXT and MTEXT under a transform that is not uniform or mirrors (the text is then seen from
// below: mirrored, not turned upside down); null for other kinds.
ZcDbEntity* carryText(const ZcDbEntity* e, const ZcGeMatrix3d& m) {
    if (auto* t = ZcDbText::cast(e)) {
        TextFrame f = carryTextFrame(m, t->normal(), t->position(), t->alignmentPoint(),
                                     t->height(), t->rotation(), t->widthFactor(), t->oblique());
        std::unique_ptr<ZcDbEntity> copy(zwCopyEntity(t));
        auto* c = ZcDbText::cast(copy.get());
        if (!c || c->setNormal(f.normal) != Zcad::eOk || c->setPosition(f.position) != Zcad::eOk ||
            c->setHeight(f.height) != Zcad::eOk || c->setRotation(f.rotation) != Zcad::eOk ||
            c->setWidthFactor(f.widthFactor) != Zcad::eOk || c->setOblique(f.oblique) != Zcad::eOk)
            return nullptr;
        if (t->horizontalMode() != 0 || t->verticalMode() != 0) c->setAlignmentPoint(f.alignment);
        return copy.release();
    }
    if (auto* t = ZcDbMText::cast(e)) {
        ZcGePoint3d at = wcsToOcs(t->normal(), t->location());
        TextFrame f = carryTextFrame(m, t->normal(), at, at, t->textHeight(), t->rotation(), 1, 0);
        std::unique_ptr<ZcDbEntity> copy(zwCopyEntity(t));
        auto* c = ZcDbMText::cast(copy.get());
        if (!c || c->setNormal(f.normal) != Zcad::eOk ||
            c->setLocation(ocsToWcs(f.normal, f.position)) != Zcad::eOk ||
            c->setTextHeight(f.height) != Zcad::eOk || c->setRotation(f.rotation) != Zcad::eOk ||
            c->setWidth(t->width() * f.widthFactor * f.height / t->textHeight()) != Zcad::eOk)
            return nullptr;
        return copy.release();
    }
    return nullptr;
}

// A block entity carried into the drawing; false when the transform cannot be applied.
bool carry(const ZcDbEntity* e, const ZcGeMatrix3d& m, Pieces& out) {
    if (m.det() < 0 && (ZcDbText::cast(e) || ZcDbMText::cast(e))) { // mirrored, not turned over
        ZcDbEntity* made = carryText(e, m);
        if (!made) return false;
        out.emplace_back(made);
        return true;
    }
    if (!uniform(m)) {
        ZcDbEntity* made = nullptr;
        if (auto* c = ZcDbCircle::cast(e)) {
            made = arcToEllipse(c->center(), unitNormal(c->normal()), c->radius(), 0, 2 * M_PI,
                                m); // the centre as DXF has it, in the circle's plane
        } else if (auto* a = ZcDbArc::cast(e)) {
            double sweep = std::fmod(a->endAngle() - a->startAngle() + 4 * M_PI, 2 * M_PI);
            made = arcToEllipse(a->center(), unitNormal(a->normal()), a->radius(), a->startAngle(),
                                a->startAngle() + sweep, m);
        } else if (ZcDbPolyline::cast(e) || ZcDb2dPolyline::cast(e)) {
            Pieces parts;
            if (auto* pl = ZcDbPolyline::cast(e))
                lwpolylinePieces(pl, parts);
            else
                polyline2dPieces(ZcDb2dPolyline::cast(e), parts);
            bool bulged = std::any_of(parts.begin(), parts.end(),
                                      [](const auto& p) { return ZcDbArc::cast(p.get()); });
            if (bulged) { // its pieces, each carried
                for (const auto& p : parts)
                    if (!carry(p.get(), m, out)) return false;
                return true;
            }
        }
        if (ZcDbText::cast(e) || ZcDbMText::cast(e)) {
            made = carryText(e, m);
            if (!made) return false;
            out.emplace_back(made);
            return true;
        }
        if (made) {
            takeProperties(made, e);
            out.emplace_back(made);
            return true;
        }
    }
    std::unique_ptr<ZcDbEntity> copy(copyWithSubs(e));
    if (!copy || copy->transformBy(m) != Zcad::eOk) return false;
    out.push_back(std::move(copy));
    return true;
}

// The entities of a block (attribute definitions left out) carried by m.
bool blockPieces(ZcDbObjectId block, const ZcGeMatrix3d& m, Pieces& out) {
    ZcDbSlot* s = block.slot();
    auto* btr = s && s->obj ? ZcDbBlockTableRecord::cast(s->obj) : nullptr;
    if (!btr) return false;
    for (const ZcDbObjectId& id : btr->zwEntities()) {
        ZcDbSlot* es = id.slot();
        if (!es || !es->obj || es->erased) continue;
        auto* e = static_cast<ZcDbEntity*>(es->obj);
        if (ZcDbAttributeDefinition::cast(e)) continue;
        if (!carry(e, m, out)) return false;
    }
    return true;
}

// An attribute as a TEXT of the same placement.
ZcDbText* attributeText(const ZcDbAttribute* a) {
    auto* t = new ZcDbText(a->position(), a->textStringConst(), ZcDbObjectId(), a->height(),
                           a->rotation());
    takeProperties(t, a);
    t->setTextStyle(a->textStyleName());
    t->setWidthFactor(a->widthFactor());
    t->setOblique(a->oblique());
    t->setNormal(a->normal());
    t->setThickness(a->thickness());
    t->mirrorInX(a->isMirroredInX());
    t->mirrorInY(a->isMirroredInY());
    t->setHorizontalMode(a->horizontalMode());
    t->setVerticalMode(a->verticalMode());
    if (a->horizontalMode() != 0 || a->verticalMode() != 0)
        t->setAlignmentPoint(a->alignmentPoint());
    return t;
}

bool insertPieces(const ZcDbBlockReference* ref, Pieces& out) {
    ZcGeMatrix3d m = ref->blockTransform();
    int cols = 1, rows = 1;
    double colSpacing = 0, rowSpacing = 0;
    if (auto* mi = ZcDbMInsertBlock::cast(ref)) {
        cols = std::max<int>(1, mi->columns()), rows = std::max<int>(1, mi->rows());
        colSpacing = mi->columnSpacing(), rowSpacing = mi->rowSpacing();
    }
    ZcGeVector3d x = ocsXAxis(ref->normal()), y = ocsYAxis(ref->normal());
    double c = std::cos(ref->rotation()), s = std::sin(ref->rotation());
    ZcGeVector3d col = (x * c + y * s) * colSpacing, row = (y * c - x * s) * rowSpacing;
    for (int r = 0; r < rows; r++)
        for (int k = 0; k < cols; k++) {
            ZcGeMatrix3d cell = ZcGeMatrix3d::translation(col * static_cast<double>(k) +
                                                          row * static_cast<double>(r)) *
                                m;
            if (!blockPieces(ref->blockTableRecord(), cell, out) || out.size() > kMaxPieces)
                return false;
        }
    if (const ZwSubEntityList* l = static_cast<const ZcDbEntity*>(ref)->zwSubList())
        for (const ZcDbEntity* k : l->items)
            if (auto* a = ZcDbAttribute::cast(k); a && !a->isInvisible())
                out.emplace_back(attributeText(a));
    return true;
}

// ---- Leaders ----------------------------------------------------------------------------------

// The closed arrow head's corners lie its size back along the leader and size x sin of this
// to either side (the half angle atan(1/6), to six places as the drawing readers have it).
const double kArrowHalfAngle = 9.462322 * M_PI / 180;

bool leaderPieces(const ZcDbLeader* ld, Pieces& out) {
    int n = ld->numVertices();
    for (int i = 0; i + 1 < n; i++) {
        auto* l = new ZcDbLine(ld->vertexAt(i), ld->vertexAt(i + 1));
        takeProperties(l, ld);
        out.emplace_back(l);
    }
    if (n < 2 || !ld->hasArrowHead()) return true;
    double size = 0.18, scale = 1;
    ZcDbDimStyleTableRecord* st = nullptr;
    if (zcdbOpenObject(st, ld->dimensionStyle(), ZcDb::kForRead) == Zcad::eOk) {
        size = st->dimasz(), scale = st->dimscale();
        st->close();
    }
    size *= scale == 0 ? 1 : scale;
    ZcGePoint3d tip = ld->vertexAt(0);
    ZcGeVector3d u = ld->vertexAt(1) - tip;
    if (size <= 0 || u.isZeroLength()) return true;
    ZcGeVector3d nrm = unitNormal(ld->normal());
    u = u.normal();
    ZcGeVector3d side = nrm.crossProduct(u) * (size * std::sin(kArrowHalfAngle));
    ZcGePoint3d base = tip + u * size;
    // The solid's corners lie in its plane.
    auto* s = new ZcDbSolid(wcsToOcs(nrm, base - side), wcsToOcs(nrm, tip),
                            wcsToOcs(nrm, base + side), wcsToOcs(nrm, base + side));
    s->setNormal(nrm);
    takeProperties(s, ld);
    out.emplace_back(s);
    return true;
}

// ---- Hatch patterns ---------------------------------------------------------------------------

// The parameters t where the line p + t d (hatch plane) crosses the boundary loops.
void loopCrossings(const ZcDbHatch* h, const ZcGePoint2d& p, const ZcGeVector2d& d,
                   std::vector<double>& ts) {
    // An edge crosses when its ends lie on either side, a point on the line counting as
    // below: a vertex the line passes through counts once, one it only touches twice or never.
    auto segment = [&](const ZcGePoint2d& a, const ZcGePoint2d& b) {
        double sa = d.x * (a.y - p.y) - d.y * (a.x - p.x);
        double sb = d.x * (b.y - p.y) - d.y * (b.x - p.x);
        if ((sa > 0) == (sb > 0)) return;
        ZcGePoint2d x = a + (b - a) * (sa / (sa - sb));
        ts.push_back((x - p).dotProduct(d));
    };
    auto arc = [&](const ZcGePoint2d& c, double r, double a0, double sweep) {
        double fx = p.x - c.x, fy = p.y - c.y, a = d.dotProduct(d);
        double b = 2 * (fx * d.x + fy * d.y), cc = fx * fx + fy * fy - r * r;
        double disc = b * b - 4 * a * cc;
        if (disc <= 0) return; // missed, or touched without crossing
        for (double t : {(-b - std::sqrt(disc)) / (2 * a), (-b + std::sqrt(disc)) / (2 * a)}) {
            double k = std::fmod(std::atan2(fy + t * d.y, fx + t * d.x) - a0 + 4 * M_PI, 2 * M_PI);
            if (k < sweep || sweep >= 2 * M_PI) ts.push_back(t);
        }
    };
    for (int i = 0; i < h->numLoops(); i++) {
        int type = 0;
        ZcGePoint2dArray verts;
        ZcGeDoubleArray bulges;
        std::vector<ZcDbHatch::Edge> edges;
        if (h->getLoopAt(i, type, verts, bulges) == Zcad::eOk) {
            int n = verts.length();
            for (int k = 0; k < n; k++) {
                ZcGePoint2d a = verts[k], b = verts[(k + 1) % n];
                double bulge = k < bulges.length() ? bulges[k] : 0;
                if (bulge == 0 || a.isEqualTo(b)) {
                    segment(a, b);
                    continue;
                }
                ZcGePoint2d c;
                double r, s, e;
                bulgeArc(a, b, bulge, c, r, s, e);
                arc(c, r, s, std::fmod(e - s + 4 * M_PI, 2 * M_PI));
            }
        } else if (h->getLoopEdgesAt(i, type, edges) == Zcad::eOk) {
            for (const ZcDbHatch::Edge& e : edges) {
                if (e.type == ZcDbHatch::kLine) {
                    segment(e.start, e.end);
                } else if (e.type == ZcDbHatch::kCirArc) {
                    double a0 = e.ccw ? e.startAngle : -e.endAngle;
                    double a1 = e.ccw ? e.endAngle : -e.startAngle;
                    double sweep = std::fmod(a1 - a0 + 4 * M_PI, 2 * M_PI);
                    if (sweep == 0 && a1 != a0) sweep = 2 * M_PI;
                    arc(e.center, e.radius, a0, sweep);
                }
            }
        }
    }
}

// The boundary's extent along a direction (the dot products of its vertices and arc boxes).
void boundaryRange(const ZcDbHatch* h, const ZcGeVector2d& n, double& lo, double& hi) {
    lo = HUGE_VAL, hi = -HUGE_VAL;
    auto add = [&](const ZcGePoint2d& p, double r) {
        double v = p.x * n.x + p.y * n.y;
        lo = std::min(lo, v - r), hi = std::max(hi, v + r);
    };
    for (int i = 0; i < h->numLoops(); i++) {
        int type = 0;
        ZcGePoint2dArray verts;
        ZcGeDoubleArray bulges;
        std::vector<ZcDbHatch::Edge> edges;
        if (h->getLoopAt(i, type, verts, bulges) == Zcad::eOk) {
            for (int k = 0; k < verts.length(); k++) {
                double b = k < bulges.length() ? bulges[k] : 0;
                ZcGePoint2d q = verts[(k + 1) % verts.length()];
                add(verts[k], b == 0 ? 0 : verts[k].distanceTo(q) * (1 + std::fabs(b)));
            }
        } else if (h->getLoopEdgesAt(i, type, edges) == Zcad::eOk) {
            for (const ZcDbHatch::Edge& e : edges)
                e.type == ZcDbHatch::kLine ? (add(e.start, 0), add(e.end, 0))
                                           : add(e.center, e.radius + e.majorAxis.length());
        }
    }
}

const int kMaxHatchLines = 100000; // a pattern too fine for its boundary is refused

// One family of pattern lines: base + k offset + t (cos a, sin a), dashed when it has dashes.
bool patternFamily(const ZcDbHatch* h, int i, Pieces& out, int& made) {
    double a, bx, by, ox, oy;
    ZcGeDoubleArray dashes;
    h->getPatternDefinitionAt(i, a, bx, by, ox, oy, dashes);
    ZcGeVector2d d(std::cos(a), std::sin(a)), n(-d.y, d.x), off(ox, oy);
    double step = off.dotProduct(n);
    if (std::fabs(step) < 1e-12) return true; // the lines lie on one another
    double lo, hi, base = bx * n.x + by * n.y;
    boundaryRange(h, n, lo, hi);
    if (!(lo <= hi)) return true;
    double k0 = std::ceil((std::min((lo - base) / step, (hi - base) / step)) - 1e-9);
    double k1 = std::floor((std::max((lo - base) / step, (hi - base) / step)) + 1e-9);
    if (!(k1 - k0 <= kMaxHatchLines)) return false;
    double period = 0;
    for (int k = 0; k < dashes.length(); k++)
        period += std::fabs(dashes[k]);
    ZcGeVector3d normal = h->normal();
    auto emit = [&](const ZcGePoint2d& o, double t0, double t1) {
        if (t1 - t0 <= 1e-12) return;
        if (++made > kMaxHatchLines) return;
        ZcGePoint2d p = o + d * t0, q = o + d * t1;
        auto* l = new ZcDbLine(ocsToWcs(normal, ZcGePoint3d(p.x, p.y, h->elevation())),
                               ocsToWcs(normal, ZcGePoint3d(q.x, q.y, h->elevation())));
        takeProperties(l, h);
        out.emplace_back(l);
    };
    for (long i = 0; i <= static_cast<long>(k1 - k0); i++) {
        double k = k0 + static_cast<double>(i);
        ZcGePoint2d o(bx + k * ox, by + k * oy);
        std::vector<double> ts;
        loopCrossings(h, o, d, ts);
        std::sort(ts.begin(), ts.end());
        for (size_t j = 0; j + 1 < ts.size(); j += 2) {
            if (period <= 0) {
                emit(o, ts[j], ts[j + 1]);
                continue;
            }
            // Dashes from the line's origin: positive drawn, negative gaps, 0 a dot (none).
            if (!((ts[j + 1] - ts[j]) / period < kMaxHatchLines)) return false;
            double t = std::floor(ts[j] / period) * period;
            for (long round = 0; t < ts[j + 1]; round++) {
                if (round > kMaxHatchLines) return false; // the dashes no longer advance
                for (int q = 0; q < dashes.length(); q++) {
                    double len = std::fabs(dashes[q]);
                    if (dashes[q] > 0) emit(o, std::max(t, ts[j]), std::min(t + len, ts[j + 1]));
                    t += len;
                }
            }
        }
        if (made > kMaxHatchLines) return false;
    }
    return made <= kMaxHatchLines;
}

bool hatchPieces(const ZcDbHatch* h, Pieces& out) {
    for (int i = 0; i < h->numLoops(); i++) { // crossings of these are not worked out
        int type = 0;
        std::vector<ZcDbHatch::Edge> edges;
        if (h->getLoopEdgesAt(i, type, edges) == Zcad::eOk)
            for (const ZcDbHatch::Edge& e : edges)
                if (e.type == ZcDbHatch::kEllArc || e.type == ZcDbHatch::kSpline) return false;
    }
    int made = 0;
    for (int i = 0; i < h->numPatternDefinitions(); i++)
        if (!patternFamily(h, i, out, made)) return false;
    return true;
}

// ---- The command ----------------------------------------------------------------------------

// The pieces of one entity; false with *why when it cannot be exploded.
bool pieces(const ZcDbEntity* e, Pieces& out, std::wstring& why) {
    bool ok = false;
    if (auto* pl = ZcDbPolyline::cast(e))
        ok = lwpolylinePieces(pl, out);
    else if (auto* p2 = ZcDb2dPolyline::cast(e))
        ok = polyline2dPieces(p2, out);
    else if (auto* p3 = ZcDb3dPolyline::cast(e))
        ok = polyline3dPieces(p3, out);
    else if (auto* m = ZcDbMText::cast(e))
        ok = mtextPieces(m, out);
    else if (auto* r = ZcDbBlockReference::cast(e))
        ok = insertPieces(r, out);
    else if (auto* d = ZcDbDimension::cast(e))
        ok = blockPieces(d->dimBlockId(), ZcGeMatrix3d(), out);
    else if (auto* l = ZcDbLeader::cast(e))
        ok = leaderPieces(l, out);
    else if (auto* h = ZcDbHatch::cast(e); h && !h->isSolidFill())
        ok = hatchPieces(h, out);
    else {
        why = ZcDbHatch::cast(e) ? L"a solid-filled hatch cannot be exploded"
                                 : std::wstring(e->zwDxfName()) + L" cannot be exploded";
        return false;
    }
    if (!ok) why = std::wstring(e->zwDxfName()) + L" could not be taken apart";
    if (ok && out.empty()) { // erasing it would lose it
        why = std::wstring(e->zwDxfName()) + L" has nothing to explode";
        ok = false;
    }
    for (auto& p : out)
        if (ok && !zwEntitySound(p.get())) {
            why = std::wstring(e->zwDxfName()) + L" gives pieces that are not finite";
            ok = false;
        }
    return ok;
}

// Explodes one entity: its pieces join the drawing, then it is erased; all or nothing.
bool explodeOne(ZcDbObjectId id) {
    ZcDbEntity* e = nullptr;
    if (zcdbOpenObject(e, id, ZcDb::kForWrite) != Zcad::eOk) {
        zwOut(L"Cannot explode: the object cannot be opened.\n");
        return false;
    }
    Pieces out;
    std::wstring why;
    bool ok = pieces(e, out, why);
    std::vector<ZcDbObjectId> added;
    for (auto& p : out) {
        if (!ok) break;
        ZcDbEntity* piece = p.release();
        ok = zwAppendEntity(piece);
        if (ok) added.push_back(piece->objectId());
    }
    if (ok) {
        e->erase();
    } else {
        for (ZcDbObjectId a : added) {
            ZcDbObject* o = nullptr;
            if (zcdbOpenObject(o, a, ZcDb::kForWrite) == Zcad::eOk) {
                o->erase();
                o->close();
            }
        }
        if (why.empty()) why = L"its pieces could not be added to the drawing";
        zwOut(L"Cannot explode: " + why + L".\n");
    }
    e->close();
    return ok;
}

// The entities to explode: the pick-first set, entity names handed over by zcedCommand (a
// program's EXPLODE takes them without an end of the selection), or "Select objects:".
int gather(std::vector<ZcDbObjectId>& ids) {
    ZwHost& h = zwHost();
    bool handed = false;
    while (h.pickfirst.empty() && !h.typed.empty() && h.typed.front().fromCommandArgs &&
           h.typed.front().kind == ZwToken::kEname) {
        ZwToken t = h.typed.front();
        h.typed.pop_front();
        handed = true;
        zwRecordAnswer(zwTokenText(t));
        zds_name n = {t.name, 0};
        if (ZcDbObjectId id = zwIdFromName(n); !id.isNull() && !id.isErased()) ids.push_back(id);
    }
    if (handed) {
        if (!h.typed.empty() && h.typed.front().fromCommandArgs &&
            h.typed.front().kind == ZwToken::kEnter) {
            h.typed.pop_front();
            zwRecordAnswer(L"");
        }
        if (ids.empty()) zwOut(L"Nothing selected.\n");
        return ids.empty() ? RTERROR : RTNORM;
    }
    return zwSelectObjects(ids);
}
} // namespace

int zwCmdExplode() {
    std::vector<ZcDbObjectId> ids;
    int rc = gather(ids);
    if (rc != RTNORM) return rc;
    int failed = 0;
    for (ZcDbObjectId id : ids)
        failed += !explodeOne(id);
    if (failed && ids.size() > 1)
        zwOut(std::to_wstring(failed) + L" of " + std::to_wstring(ids.size()) +
              L" objects were not exploded.\n");
    return RTNORM;
}
