// hatch.cpp - HATCH: boundary loops (polylines or edges: lines, arcs, elliptical arcs,
// splines), solid or pattern fill with its pattern lines, seed points; the DXF groups in the
// order the format fixes them, extents and transforms.
#include "dxfnames.h"
#include "zwgroups.h"

#include <algorithm>

// Holds a hatch as boundary loops, a fill and seed points in the plane given by m_normal and
// m_elevation, and converts it to and from an ordered list of DXF groups. The kPolyline bit of a
// loop's type decides whether its vertices and bulges or its edges are in use. The editing
// functions check their input before they change anything. Reading and transforming work on
// separate copies and swap them in after the checks. zwGroupsOut and zwGroupsIn mirror each other,
// so a change to the group order in one needs the same change in the other.
ZCRX_DEFINE_MEMBERS(ZcDbHatch, ZcDbEntity)

namespace {

// Reads a hatch's groups in order; a group that is not where the format puts it fails.
struct Cursor {
    // A reference, so the list has to outlive the cursor.
    const ZwGroupList& g;
    size_t i;
    // Once false it stays false: next() then returns null and the readers built on it return
    // zeros. Long runs of reads can thus go unchecked until one test at the end, as long as loops
    // also stop on it.
    bool ok = true;
    // Steps forward only on a match; a wrong code leaves the position where it was and marks the
    // whole read as failed.
    const ZwGroup* next(int code) {
        if (!ok || i >= g.size() || g[i].code != code) {
            ok = false;
            return nullptr;
        }
        return &g[i++];
    }
    // A look ahead for optional groups: it neither moves the cursor nor fails the read.
    bool at(int code) const { return ok && i < g.size() && g[i].code == code; }
    double real(int code) {
        const ZwGroup* x = next(code);
        return x ? groupReal(*x) : 0;
    }
    int64_t integer(int code) {
        const ZwGroup* x = next(code);
        return x ? groupInt(*x) : 0;
    }
    ZcGePoint2d point(int code) {
        const ZwGroup* x = next(code);
        return x ? x->point.convert2d() : ZcGePoint2d();
    }
    // A count no larger than what is left, so that a bad file cannot ask for more.
    size_t count(int code) {
        int64_t n = integer(code);
        // The bound is the length of the whole list. A count that passes but exceeds the groups
        // still to come fails later, when next() runs out.
        if (n < 0 || static_cast<size_t>(n) > g.size()) ok = false;
        return ok ? static_cast<size_t>(n) : 0;
    }
};

ZwGroup flat(int code, const ZcGePoint2d& p) {
    return gPoint2d(code, p);
}
ZwGroup flatVector(int code, const ZcGeVector2d& v) {
    // The components travel as coordinates, since a direction is stored in the same kind of group
    // as a point.
    return gPoint2d(code, ZcGePoint2d(v.x, v.y));
}

} // namespace

const wchar_t* ZcDbHatch::zwDxfName() const {
    return L"HATCH";
}

Zcad::ErrorStatus ZcDbHatch::setPattern(HatchPatternType type, const wchar_t* name) {
    if (!name || !*name || type < kUserDefined || type > kCustomDefined) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pattern = name, m_patternType = type;
    // The fill kind follows from the name, whatever the letter case. Turning solid drops the
    // pattern lines; another name leaves the present lines in place until setPatternDefinitions
    // replaces them.
    m_solid = zwIEquals(name, L"SOLID");
    if (m_solid) m_lines.clear();
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbHatch::setPatternAngle(double a) {
    ZW_CHECKED_SET(m_angle, a, zwFinite(a));
}
Zcad::ErrorStatus ZcDbHatch::setPatternScale(double s) {
    // Zero is refused along with negative and non-finite values, as a pattern scaled by zero would
    // collapse.
    ZW_CHECKED_SET(m_scale, s, zwFinite(s) && s > 0);
}
Zcad::ErrorStatus ZcDbHatch::setPatternSpace(double s) {
    ZW_CHECKED_SET(m_space, s, zwFinite(s) && s > 0);
}
Zcad::ErrorStatus ZcDbHatch::setPatternDouble(bool b) {
    ZW_CHECKED_SET(m_double, b, true);
}
Zcad::ErrorStatus ZcDbHatch::getPatternDefinitionAt(int i, double& angle, double& baseX,
                                                    double& baseY, double& offsetX, double& offsetY,
                                                    ZcGeDoubleArray& dashes) const {
    // A bad index returns before any output is written, so the caller's variables keep their
    // values.
    if (i < 0 || i >= numPatternDefinitions()) return Zcad::eInvalidIndex;
    const PatternLine& l = m_lines[static_cast<size_t>(i)];
    angle = l.angle, baseX = l.base.x, baseY = l.base.y, offsetX = l.offset.x;
    offsetY = l.offset.y;
    // Emptied first, or dashes from an earlier call would run into this line's.
    dashes.removeAll();
    for (double d : l.dashes)
        dashes.append(d);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbHatch::setPatternDefinitions(const std::vector<PatternLine>& lines) {
    // All lines are checked before the list is replaced, so one bad number rejects the whole set.
    // An empty list passes.
    for (const PatternLine& l : lines) {
        if (!zwFinite(l.angle) || !zwFinite(l.base) || !zwFinite(l.offset))
            return Zcad::eInvalidInput;
        for (double d : l.dashes)
            if (!zwFinite(d)) return Zcad::eInvalidInput;
    }
    ZW_CHECKED_SET(m_lines, lines, true);
}
Zcad::ErrorStatus ZcDbHatch::setHatchStyle(HatchStyle s) {
    ZW_CHECKED_SET(m_style, static_cast<int>(s), s >= kNormal && s <= kIgnore);
}
Zcad::ErrorStatus ZcDbHatch::setElevation(double e) {
    ZW_CHECKED_SET(m_elevation, e, zwFinite(e));
}
Zcad::ErrorStatus ZcDbHatch::setNormal(const ZcGeVector3d& n) {
    // Stored at unit length; a zero vector is refused because it gives no plane.
    ZW_CHECKED_SET(m_normal, n.normal(), zwFinite(n) && !n.isZeroLength());
}
int ZcDbHatch::loopTypeAt(int i) const {
    // A bad index gives 0, which an edge loop may also have as its type, so 0 by itself does not
    // prove that the loop is missing.
    return i >= 0 && i < numLoops() ? m_loops[static_cast<size_t>(i)].type : 0;
}
Zcad::ErrorStatus ZcDbHatch::getLoopAt(int i, int& loopType, ZcGePoint2dArray& vertices,
                                       ZcGeDoubleArray& bulges) const {
    if (i < 0 || i >= numLoops()) return Zcad::eInvalidIndex;
    const Loop& l = m_loops[static_cast<size_t>(i)];
    // Edge loops have no vertex list to return; they are read through getLoopEdgesAt.
    if (!(l.type & kPolyline)) return Zcad::eNotApplicable;
    loopType = l.type;
    vertices.removeAll(), bulges.removeAll();
    for (size_t k = 0; k < l.vertices.size(); k++) {
        vertices.append(l.vertices[k]);
        // The caller gets one bulge per vertex in either case. Indexing by k relies on appendLoop
        // and zwGroupsIn storing a bulge for each vertex, zeros included.
        bulges.append(l.hasBulge ? l.bulges[k] : 0.0);
    }
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbHatch::getLoopEdgesAt(int i, int& loopType, std::vector<Edge>& edges) const {
    if (i < 0 || i >= numLoops()) return Zcad::eInvalidIndex;
    const Loop& l = m_loops[static_cast<size_t>(i)];
    if (l.type & kPolyline) return Zcad::eNotApplicable;
    loopType = l.type, edges = l.edges;
    return Zcad::eOk;
}

// Whether an edge is what the format can hold: known type, finite numbers, a spline whose
// control data agree.
static bool edgeSound(const ZcDbHatch::Edge& e) {
    // Generic so that one helper serves lists of numbers and lists of points.
    auto finiteAll = [](const auto& v) {
        return std::all_of(v.begin(), v.end(), [](const auto& x) { return zwFinite(x); });
    };
    // Fields the edge's type does not use are checked too, because transformBy moves them all and
    // rejects the hatch if one result is not finite.
    if (!zwFinite(e.start) || !zwFinite(e.end) || !zwFinite(e.center) || !zwFinite(e.radius) ||
        !zwFinite(e.majorAxis) || !zwFinite(e.ratio) || !zwFinite(e.startAngle) ||
        !zwFinite(e.endAngle) || !finiteAll(e.knots) || !finiteAll(e.weights) ||
        !finiteAll(e.controlPoints) || !finiteAll(e.fitPoints) || !zwFinite(e.startTangent) ||
        !zwFinite(e.endTangent))
        return false;
    // A spline needs degree + 1 control points at least, and as many knots as control points plus
    // degree plus 1: a cubic with 4 control points has 8 knots. Testing the degree first keeps a
    // negative one from wrapping in the casts. Weights are absent or one per control point.
    if (e.type == ZcDbHatch::kSpline)
        return e.degree >= 1 && e.controlPoints.size() >= static_cast<size_t>(e.degree) + 1 &&
               e.knots.size() == e.controlPoints.size() + static_cast<size_t>(e.degree) + 1 &&
               (e.weights.empty() || e.weights.size() == e.controlPoints.size());
    // Splines have returned above, so this accepts the range from kLine to kEllArc and refuses
    // unknown types.
    return e.type >= ZcDbHatch::kLine && e.type <= ZcDbHatch::kEllArc;
}

Zcad::ErrorStatus ZcDbHatch::appendLoop(int loopType, const ZcGePoint2dArray& vertices,
                                        const ZcGeDoubleArray& bulges) {
    // No bulges at all means straight segments; otherwise there has to be one for each vertex.
    if (vertices.isEmpty() || (!bulges.isEmpty() && bulges.length() != vertices.length()))
        return Zcad::eInvalidInput;
    // Filled on the side, so a non-finite number halfway through leaves the hatch without a
    // partial loop.
    Loop l;
    // The bit is set here even if the caller left it out, because the other functions use it to
    // choose between vertices and edges.
    l.type = loopType | kPolyline;
    for (int k = 0; k < vertices.length(); k++) {
        if (!zwFinite(vertices[k])) return Zcad::eInvalidInput;
        l.vertices.push_back(vertices[k]);
        double b = bulges.isEmpty() ? 0 : bulges[k];
        if (!zwFinite(b)) return Zcad::eInvalidInput;
        l.bulges.push_back(b);
        // One nonzero bulge marks the loop; if all are zero, zwGroupsOut leaves out the 42 groups.
        l.hasBulge |= b != 0;
    }
    assertWriteEnabled();
    m_loops.push_back(l);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbHatch::appendLoopEdges(int loopType, const std::vector<Edge>& edges) {
    // A type with the polyline bit would make later readers look for vertices and miss these
    // edges, so it is refused.
    if (edges.empty() || (loopType & kPolyline)) return Zcad::eInvalidInput;
    for (const Edge& e : edges)
        if (!edgeSound(e)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    Loop l;
    l.type = loopType, l.edges = edges;
    m_loops.push_back(l);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbHatch::removeLoopAt(int i) {
    if (i < 0 || i >= numLoops()) return Zcad::eInvalidIndex;
    assertWriteEnabled();
    // Later loops move down by one, so a caller removing several by index should go from the
    // highest to the lowest.
    m_loops.erase(m_loops.begin() + i);
    return Zcad::eOk;
}
ZcGePoint2d ZcDbHatch::getSeedPointAt(int i) const {
    // A bad index gives a default point and no error; compare with numSeedPoints() to tell the two
    // apart.
    return i >= 0 && i < numSeedPoints() ? m_seeds[static_cast<size_t>(i)] : ZcGePoint2d();
}

// ---- Groups
// --------------------------------------------------------------------------------------

void ZcDbHatch::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassHatch));
    // Only z carries information here: it is the elevation, and x and y are zero.
    out.push_back(gPoint(10, ZcGePoint3d(0, 0, m_elevation)));
    out.push_back(gVector(210, m_normal));
    out.push_back(gText(2, m_pattern));
    out.push_back(gInt(70, m_solid ? 1 : 0));
    out.push_back(gInt(71, m_associative ? 1 : 0));
    out.push_back(gInt(91, numLoops()));
    for (const Loop& l : m_loops) {
        // Comes first in the loop because the reader picks the polyline or the edge layout from
        // it.
        out.push_back(gInt(92, l.type));
        if (l.type & kPolyline) {
            // The meaning of a code depends on its place: 72 is the bulge flag here and the edge
            // type in an edge loop, and 73 is the closed flag here but the direction of an arc
            // further down.
            out.push_back(gInt(72, l.hasBulge));
            out.push_back(gInt(73, l.closed));
            out.push_back(gInt(93, static_cast<int64_t>(l.vertices.size())));
            for (size_t k = 0; k < l.vertices.size(); k++) {
                out.push_back(flat(10, l.vertices[k]));
                if (l.hasBulge) out.push_back(gReal(42, l.bulges[k]));
            }
        } else {
            out.push_back(gInt(93, static_cast<int64_t>(l.edges.size())));
            for (const Edge& e : l.edges) {
                out.push_back(gInt(72, e.type));
                switch (e.type) {
                case kLine:
                    out.push_back(flat(10, e.start));
                    out.push_back(flat(11, e.end));
                    break;
                case kCirArc:
                case kEllArc:
                    out.push_back(flat(10, e.center));
                    if (e.type == kEllArc) out.push_back(flatVector(11, e.majorAxis));
                    // One code with two meanings: the axis ratio for an elliptical arc, the radius
                    // for a circular one.
                    out.push_back(gReal(40, e.type == kEllArc ? e.ratio : e.radius));
                    out.push_back(gReal(50, e.startAngle));
                    out.push_back(gReal(51, e.endAngle));
                    out.push_back(gInt(73, e.ccw));
                    break;
                // Splines end up here, since appendLoopEdges and zwGroupsIn let edges in only
                // through edgeSound.
                default:
                    out.push_back(gInt(94, e.degree));
                    out.push_back(gInt(73, e.rational));
                    out.push_back(gInt(74, e.periodic));
                    // Both counts go ahead of both lists, so the reader has to take 95 and 96
                    // together before the first knot.
                    out.push_back(gInt(95, static_cast<int64_t>(e.knots.size())));
                    out.push_back(gInt(96, static_cast<int64_t>(e.controlPoints.size())));
                    for (double k : e.knots)
                        out.push_back(gReal(40, k));
                    for (size_t k = 0; k < e.controlPoints.size(); k++) {
                        out.push_back(flat(10, e.controlPoints[k]));
                        // Depends on the weights being present, not on the rational flag; the
                        // reader likewise goes by the group it finds.
                        if (!e.weights.empty()) out.push_back(gReal(42, e.weights[k]));
                    }
                    // Left out entirely when empty, not written as a zero count. The reader knows
                    // fit data by a 97 with an 11 right after it.
                    if (!e.fitPoints.empty()) {
                        out.push_back(gInt(97, static_cast<int64_t>(e.fitPoints.size())));
                        for (const ZcGePoint2d& p : e.fitPoints)
                            out.push_back(flat(11, p));
                        out.push_back(flatVector(12, e.startTangent));
                        out.push_back(flatVector(13, e.endTangent));
                    }
                }
            }
        }
        // Written even when zero, because the reader demands this count at the end of each loop.
        out.push_back(gInt(97, static_cast<int64_t>(l.sources.size())));
        for (const std::wstring& h : l.sources)
            out.push_back(gHandleText(330, h));
    }
    out.push_back(gInt(75, m_style));
    out.push_back(gInt(76, m_patternType));
    // A solid fill has no angle, scale or lines to write, so the reader treats this whole block as
    // optional.
    if (!m_solid) {
        out.push_back(gReal(52, m_angle));
        out.push_back(gReal(41, m_scale));
        out.push_back(gInt(77, m_double));
        out.push_back(gInt(78, numPatternDefinitions()));
        for (const PatternLine& p : m_lines) {
            out.push_back(gReal(53, p.angle));
            out.push_back(gReal(43, p.base.x));
            out.push_back(gReal(44, p.base.y));
            out.push_back(gReal(45, p.offset.x));
            out.push_back(gReal(46, p.offset.y));
            out.push_back(gInt(79, static_cast<int64_t>(p.dashes.size())));
            for (double d : p.dashes)
                out.push_back(gReal(49, d));
        }
    }
    if (m_hasPixel) out.push_back(gReal(47, m_pixel));
    out.push_back(gInt(98, numSeedPoints()));
    for (const ZcGePoint2d& s : m_seeds)
        out.push_back(flat(10, s));
}

// In the format's order: the head (to the loop count), the loops, the fill, the seeds.
Zcad::ErrorStatus ZcDbHatch::zwGroupsIn(const ZwGroupList& in) {
    size_t start = 0;
    // The search runs to the end, so the last matching marker wins; without one, reading starts at
    // the first group.
    for (size_t k = 0; k < in.size(); k++)
        if (in[k].code == 100 && in[k].text == kDxfSubclassHatch) start = k + 1;
    Cursor c{in, start};
    // Everything is read into a fresh hatch, so failure leaves this one untouched and optional
    // groups that are absent keep the fresh hatch's values.
    ZcDbHatch h;
    // Cleared so that a list without a pattern name is noticed by the test at the end.
    h.m_pattern.clear();
    // The head is the one part read in free order: codes it does not know are skipped until 91. If
    // there is no 91, the count after this loop fails.
    for (; c.i < in.size() && in[c.i].code != 91; c.i++) { // head, an entity list's too
        const ZwGroup& x = in[c.i];
        if (x.code == 10) h.m_elevation = x.point.z;
        if (x.code == 210) h.m_normal = unitNormal(x.point.asVector());
        if (x.code == 2) h.m_pattern = x.text;
        if (x.code == 70) h.m_solid = groupInt(x) != 0;
        if (x.code == 71) h.m_associative = groupInt(x) != 0;
    }
    size_t loops = c.count(91);
    for (size_t n = 0; n < loops && c.ok; n++) {
        Loop l;
        l.type = static_cast<int>(c.integer(92));
        if (l.type & kPolyline) {
            l.hasBulge = c.integer(72) != 0;
            l.closed = c.integer(73) != 0;
            size_t count = c.count(93);
            for (size_t k = 0; k < count && c.ok; k++) {
                l.vertices.push_back(c.point(10));
                // A vertex without a 42 gets a zero, which keeps the bulges in step with the
                // vertices for getLoopAt.
                l.bulges.push_back(c.at(42) ? c.real(42) : 0.0);
            }
        } else {
            size_t count = c.count(93);
            for (size_t k = 0; k < count && c.ok; k++) {
                Edge e;
                e.type = static_cast<int>(c.integer(72));
                if (e.type == kLine) {
                    e.start = c.point(10), e.end = c.point(11);
                } else if (e.type == kCirArc || e.type == kEllArc) {
                    e.center = c.point(10);
                    if (e.type == kEllArc) {
                        ZcGePoint2d a = c.point(11);
                        e.majorAxis = ZcGeVector2d(a.x, a.y);
                        e.ratio = c.real(40);
                    } else {
                        e.radius = c.real(40);
                    }
                    e.startAngle = c.real(50), e.endAngle = c.real(51);
                    e.ccw = c.integer(73) != 0;
                } else if (e.type == kSpline) {
                    e.degree = static_cast<int>(c.integer(94));
                    e.rational = c.integer(73) != 0;
                    e.periodic = c.integer(74) != 0;
                    // The comma runs the reads from left to right, so 95 is consumed before 96, as
                    // written.
                    size_t knots = c.count(95), points = c.count(96);
                    for (size_t j = 0; j < knots && c.ok; j++)
                        e.knots.push_back(c.real(40));
                    for (size_t j = 0; j < points && c.ok; j++) {
                        e.controlPoints.push_back(c.point(10));
                        // Weights missing for some of the control points leave the two lists
                        // unequal, and edgeSound then rejects the edge.
                        if (c.at(42)) e.weights.push_back(c.real(42));
                    }
                    // Fit data: a count, then the points and both tangents.
                    if (c.at(97) && c.i + 1 < in.size() && in[c.i + 1].code == 11) {
                        // A 97 here is ambiguous, and the group after it decides. In 97, 11, 11,
                        // 12, 13, 97 the first opens two fit points and their tangents, while the
                        // second is the loop's source count and is left for the code after the
                        // edges.
                        size_t fit = c.count(97);
                        for (size_t j = 0; j < fit && c.ok; j++)
                            e.fitPoints.push_back(c.point(11));
                        ZcGePoint2d s = c.point(12), t = c.point(13);
                        e.startTangent = ZcGeVector2d(s.x, s.y);
                        e.endTangent = ZcGeVector2d(t.x, t.y);
                        e.hasTangents = true;
                    }
                } else {
                    // The groups of an unknown edge type cannot be counted, so there is no way to
                    // find the next edge and the read fails.
                    c.ok = false;
                }
                // Also catches values that are in the right order but cannot be used, such as a
                // knot count that does not fit the degree.
                if (c.ok && !edgeSound(e)) c.ok = false;
                l.edges.push_back(e);
            }
        }
        size_t sources = c.count(97);
        for (size_t k = 0; k < sources && c.ok; k++) {
            const ZwGroup* s = c.next(330);
            if (!s) break;
            std::wstring handle = s->text;
            // A resolved id takes precedence over the text, so the stored handle is that of the
            // object the id refers to.
            if (!s->id.isNull()) {
                wchar_t buf[20];
                s->id.handle().getIntoAsciiBuffer(buf, 20);
                handle = buf;
            }
            l.sources.push_back(handle);
        }
        h.m_loops.push_back(l);
    }
    // Style and pattern type are required, even for a solid fill. The groups after them are
    // optional and are taken just where they are next in line.
    h.m_style = static_cast<int>(c.integer(75));
    h.m_patternType = static_cast<int>(c.integer(76));
    if (c.at(52)) h.m_angle = c.real(52);
    if (c.at(41)) h.m_scale = c.real(41);
    if (c.at(77)) h.m_double = c.integer(77) != 0;
    if (c.at(78)) {
        size_t lines = c.count(78);
        for (size_t k = 0; k < lines && c.ok; k++) {
            PatternLine p;
            p.angle = c.real(53);
            p.base.x = c.real(43), p.base.y = c.real(44);
            p.offset.x = c.real(45), p.offset.y = c.real(46);
            size_t dashes = c.count(79);
            for (size_t j = 0; j < dashes && c.ok; j++)
                p.dashes.push_back(c.real(49));
            h.m_lines.push_back(p);
        }
    }
    if (c.at(47)) h.m_pixel = c.real(47), h.m_hasPixel = true;
    if (c.at(98)) {
        size_t seeds = c.count(98);
        for (size_t k = 0; k < seeds && c.ok; k++)
            h.m_seeds.push_back(c.point(10));
    }
    // The single verdict on all the reads above; up to here nothing of this hatch has changed.
    if (!c.ok || h.m_pattern.empty()) return Zcad::eInvalidInput;
    // Swapping hands over the lists without copying them; the old contents go away with h.
    m_pattern.swap(h.m_pattern);
    m_solid = h.m_solid, m_associative = h.m_associative, m_double = h.m_double;
    m_patternType = h.m_patternType, m_style = h.m_style;
    m_angle = h.m_angle, m_scale = h.m_scale, m_elevation = h.m_elevation;
    m_pixel = h.m_pixel, m_hasPixel = h.m_hasPixel, m_normal = h.m_normal;
    m_loops.swap(h.m_loops), m_lines.swap(h.m_lines), m_seeds.swap(h.m_seeds);
    return Zcad::eOk;
}

// ---- Extents and transforms ------------------------------------------------------------------

// Every vertex and edge end, arcs and ellipses by their whole circle or ellipse box, spline
// edges by their control points (which hold the curve).
Zcad::ErrorStatus ZcDbHatch::getGeomExtents(ZcDbExtents& ext) const {
    // Starts from empty extents, so whatever the caller had in ext does not widen the result.
    ext = ZcDbExtents();
    auto add = [&](double x, double y) {
        // Loop coordinates are flat, so the elevation is put back as z before the point is turned
        // into world coordinates.
        ext.addPoint(ocsToWcs(m_normal, ZcGePoint3d(x, y, m_elevation)));
    };
    for (const Loop& l : m_loops) {
        for (const ZcGePoint2d& p : l.vertices)
            add(p.x, p.y);
        for (const Edge& e : l.edges) {
            if (e.type == kLine) add(e.start.x, e.start.y), add(e.end.x, e.end.y);
            if (e.type == kCirArc)
                add(e.center.x - e.radius, e.center.y - e.radius),
                    add(e.center.x + e.radius, e.center.y + e.radius);
            if (e.type == kEllArc) {
                double a = e.majorAxis.length();
                add(e.center.x - a, e.center.y - a), add(e.center.x + a, e.center.y + a);
            }
            for (const ZcGePoint2d& p : e.controlPoints)
                add(p.x, p.y);
        }
    }
    // Without a single point added, as in a hatch with no loops, there is no box to report.
    return ext.isValid() ? Zcad::eOk : Zcad::eInvalidExtents;
}

// Everything moves in the hatch's plane: points and angles, lengths scale, a mirror turns
// bulges and arcs round.
Zcad::ErrorStatus ZcDbHatch::transformBy(const ZcGeMatrix3d& m) {
    // Asked first because the extended data is transformed last, after the new geometry is already
    // in place.
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZwPlanarMove mv = zwPlanarMove(m, m_normal);
    ZcGeVector3d from = m_normal, to = mv.normal;
    // A point at the plane's origin carries the elevation through the move, and its z in the new
    // plane is the new elevation.
    double elevation = zwMoveOcsPoint(m, from, to, ZcGePoint3d(0, 0, m_elevation)).z;
    // Gathers the outcome of all the moves below, so one test before the swap covers them.
    bool finite = zwFinite(elevation) && zwFinite(to);
    // Reads m_elevation at the time of the call, so the member has to keep its old value until the
    // last point has moved.
    auto point = [&](ZcGePoint2d& p) {
        ZcGePoint3d q = zwMoveOcsPoint(m, from, to, ZcGePoint3d(p.x, p.y, m_elevation));
        p = q.convert2d();
        finite &= zwFinite(p);
    };
    auto vector = [&](ZcGeVector2d& v) {
        // Goes through world coordinates as a vector, so the translation in m does not affect it.
        ZcGeVector3d w = ocsVectorToWcs(from, ZcGeVector3d(v.x, v.y, 0));
        w.transformBy(m);
        ZcGeVector3d o = wcsVectorToOcs(to, w);
        v = ZcGeVector2d(o.x, o.y);
        finite &= zwFinite(v);
    };
    auto angle = [&](double& a) {
        a = zwMoveOcsAngle(m, from, to, a);
        finite &= zwFinite(a);
    };
    std::vector<Loop> loops = m_loops;
    for (Loop& l : loops) {
        for (ZcGePoint2d& p : l.vertices)
            point(p);
        // The sign of a bulge tells to which side the arc bends, and a mirror swaps the sides: 0.5
        // becomes -0.5.
        if (mv.mirrors)
            for (double& b : l.bulges)
                b = -b;
        for (Edge& e : l.edges) {
            point(e.start), point(e.end), point(e.center);
            // As a vector the major axis takes on both the turn and the scale, so the ratio can
            // stay as it is.
            vector(e.majorAxis);
            e.radius *= mv.scale;
            if (e.type == kCirArc) angle(e.startAngle), angle(e.endAngle);
            if (mv.mirrors && (e.type == kCirArc || e.type == kEllArc)) e.ccw = !e.ccw;
            for (ZcGePoint2d& p : e.controlPoints)
                point(p);
            for (ZcGePoint2d& p : e.fitPoints)
                point(p);
            vector(e.startTangent), vector(e.endTangent);
        }
    }
    std::vector<PatternLine> lines = m_lines;
    // The lines hold their own angles, offsets and dash lengths, so they are moved themselves;
    // changing m_angle and m_scale alone would leave them behind.
    for (PatternLine& p : lines) {
        angle(p.angle);
        point(p.base);
        vector(p.offset);
        for (double& d : p.dashes)
            d *= mv.scale;
    }
    std::vector<ZcGePoint2d> seeds = m_seeds;
    for (ZcGePoint2d& s : seeds)
        point(s);
    double patternAngle = m_angle;
    angle(patternAngle);
    // The factors multiply: a pattern at scale 2 in a hatch enlarged 3 times ends at scale 6.
    double scale = m_scale * mv.scale;
    // The last point at which the move can be refused with the hatch still unchanged.
    if (!finite || !zwFinite(scale)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    // The members change together only now, after the copies have been worked out from the old
    // normal and elevation.
    m_loops.swap(loops), m_lines.swap(lines), m_seeds.swap(seeds);
    m_angle = patternAngle, m_scale = scale, m_elevation = elevation, m_normal = to;
    // The status returned is that of the extended data; the geometry has already moved by then.
    return xDataTransformBy(m);
}
