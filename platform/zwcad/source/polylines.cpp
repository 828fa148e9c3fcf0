// polylines.cpp - the old-style polylines: 2-D (vertices in the polyline's plane, widths,
// bulges, curve- and spline-fit vertices) and 3-D (vertices in world coordinates), their
// vertices and the end marker, with the DXF groups each gives and takes.
//
// DXF POLYLINE flags: 1 closed, 2 curve-fit, 4 spline-fit, 8 3-D, 128 line-type generation;
// curve type (75) 5 quadratic, 6 cubic. VERTEX flags: 1 made by curve fitting, 2 tangent
// given, 8 made by spline fitting, 16 a spline frame's control point, 32 a 3-D polyline's.
#include "dxfnames.h"
#include "zwgroups.h"

ZCRX_DEFINE_MEMBERS(ZcDb2dPolyline, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDb2dVertex, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbSequenceEnd, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDb3dPolyline, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDb3dPolylineVertex, ZcDbEntity)

// The extents of a run of world points.
static Zcad::ErrorStatus pointsExtents(const std::vector<ZcGePoint3d>& pts, ZcDbExtents& ext) {
    // Starts from a fresh box, so that whatever the caller left in ext does not widen the result.
    ext = ZcDbExtents();
    for (const ZcGePoint3d& p : pts)
        ext.addPoint(p);
    // Without points nothing was added to the box, so a polyline with no vertices answers
    // eInvalidExtents.
    return ext.isValid() ? Zcad::eOk : Zcad::eInvalidExtents;
}

// ---- 2-D polyline ------------------------------------------------------------------------------

const wchar_t* ZcDb2dPolyline::zwDxfName() const {
    return L"POLYLINE";
}
ZcDb2dPolyline::~ZcDb2dPolyline() {
    zwReleaseSubs(this);
}
// Makes an empty vertex for a record type name and hands it to the caller; any other name, SEQEND
// included, gives null. The class made here must stay ZcDb2dVertex, because vertexAt casts to it
// without a check.
ZcDbEntity* ZcDb2dPolyline::zwNewSub(const std::wstring& type) const {
    return type == L"VERTEX" ? new ZcDb2dVertex : nullptr;
}
Zcad::ErrorStatus ZcDb2dPolyline::appendVertex(ZcDbObjectId& id, ZcDb2dVertex* v) {
    return zwAppendSub(this, v, id);
}
Zcad::ErrorStatus ZcDb2dPolyline::appendVertex(ZcDb2dVertex* v) {
    ZcDbObjectId id;
    return appendVertex(id, v);
}
int ZcDb2dPolyline::numVertices() const {
    return static_cast<int>(m_subs.items.size());
}
// An index outside 0..numVertices()-1 gives null. The cast is unchecked and relies on the list
// holding nothing but 2-D vertices.
ZcDb2dVertex* ZcDb2dPolyline::vertexAt(int i) const {
    return i >= 0 && i < numVertices()
               ? static_cast<ZcDb2dVertex*>(m_subs.items[static_cast<size_t>(i)])
               : nullptr;
}
ZcDbObjectId ZcDb2dPolyline::vertexIdAt(int i) const {
    ZcDb2dVertex* v = vertexAt(i);
    return v ? v->objectId() : ZcDbObjectId();
}
ZcDbObjectIterator* ZcDb2dPolyline::vertexIterator() const {
    return zwSubIterator(this);
}
// A null id as long as the polyline has no end marker.
ZcDbObjectId ZcDb2dPolyline::sequenceEndId() const {
    return m_subs.seqend ? m_subs.seqend->objectId() : ZcDbObjectId();
}
// The vertex's own z is ignored in favour of the elevation: with normal (0,0,1) and elevation 5, a
// vertex stored as (1,2,9) lies at (1,2,5) in the world.
ZcGePoint3d ZcDb2dPolyline::vertexPosition(const ZcDb2dVertex& v) const {
    ZcGePoint3d p = v.position();
    return ocsToWcs(m_normal, ZcGePoint3d(p.x, p.y, m_elevation));
}
// The spline bit is tested first and wins over curve fitting: flags 6 with curve type 5 is a
// quadratic spline. Every curve type but 5 counts as cubic, 0 included.
ZcDb::Poly2dType ZcDb2dPolyline::polyType() const {
    if (m_flags & 4) return m_curveType == 5 ? ZcDb::k2dQuadSplinePoly : ZcDb::k2dCubicSplinePoly;
    return m_flags & 2 ? ZcDb::k2dFitCurvePoly : ZcDb::k2dSimplePoly;
}
// Only the flag bit changes, the others stay (4 becomes 5); no closing vertex is added.
void ZcDb2dPolyline::makeClosed() {
    assertWriteEnabled();
    m_flags |= 1;
}
void ZcDb2dPolyline::makeOpen() {
    assertWriteEnabled();
    m_flags &= ~1;
}
// There is no status to return, so a value that is not finite is dropped silently and the old
// elevation stays.
void ZcDb2dPolyline::setElevation(double e) {
    if (!zwFinite(e)) return;
    assertWriteEnabled();
    m_elevation = e;
}
// Stored at unit length, so (0,0,5) becomes (0,0,1); a zero vector has no direction and is
// refused.
Zcad::ErrorStatus ZcDb2dPolyline::setNormal(const ZcGeVector3d& n) {
    ZW_CHECKED_SET(m_normal, n.normal(), zwFinite(n) && !n.isZeroLength());
}
// Unlike a width, a thickness may be negative.
Zcad::ErrorStatus ZcDb2dPolyline::setThickness(double t) {
    ZW_CHECKED_SET(m_thickness, t, zwFinite(t));
}
Zcad::ErrorStatus ZcDb2dPolyline::setDefaultStartWidth(double w) {
    ZW_CHECKED_SET(m_startWidth, w, zwFinite(w) && w >= 0);
}
Zcad::ErrorStatus ZcDb2dPolyline::setDefaultEndWidth(double w) {
    ZW_CHECKED_SET(m_endWidth, w, zwFinite(w) && w >= 0);
}

void ZcDb2dPolyline::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclass2dPolyline));
    // The DXF mark that vertex records follow; it is written even when the list is empty.
    out.push_back(gInt(66, 1));
    // Only z means something here: it carries the elevation, and zwGroupsIn takes nothing but z
    // from this point.
    out.push_back(gPoint(10, ZcGePoint3d(0, 0, m_elevation)));
    if (m_thickness != 0) out.push_back(gReal(39, m_thickness));
    out.push_back(gInt(70, m_flags));
    if (m_startWidth != 0) out.push_back(gReal(40, m_startWidth));
    if (m_endWidth != 0) out.push_back(gReal(41, m_endWidth));
    if (m_curveType != 0) out.push_back(gInt(75, m_curveType));
    normalOut(out, m_normal);
}
Zcad::ErrorStatus ZcDb2dPolyline::zwGroupsIn(const ZwGroupList& in) {
    // Seeded with the present elevation, so that the assignment below keeps it if no point is
    // taken.
    ZcGePoint3d p(0, 0, m_elevation);
    takePoint(in, 10, p);
    m_elevation = p.z;
    // Read after group 10, so an elevation given by group 38 has the last word.
    takeReal(in, 38, m_elevation);
    takeReal(in, 39, m_thickness);
    takeInt(in, 70, m_flags);
    takeReal(in, 40, m_startWidth);
    takeReal(in, 41, m_endWidth);
    takeInt(in, 75, m_curveType);
    takeVector(in, 210, m_normal);
    // Must come after group 210 is taken, so that a normal from the input is normalised as well.
    m_normal = unitNormal(m_normal);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDb2dPolyline::getGeomExtents(ZcDbExtents& ext) const {
    std::vector<ZcGePoint3d> pts;
    for (int i = 0; i < numVertices(); i++)
        pts.push_back(vertexPosition(*vertexAt(i)));
    return pointsExtents(pts, ext);
}
// The vertices are separate objects: the polyline moves them itself (each in the polyline's
// plane, see ZcDb2dVertex::transformBy). Either every vertex moves or none.
Zcad::ErrorStatus ZcDb2dPolyline::transformBy(const ZcGeMatrix3d& m) {
    // Tested before anything moves, because the extended data is transformed last, when the
    // vertices have already changed.
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZwPlanarMove mv = zwPlanarMove(m, m_normal);
    // The plane's point at the elevation is moved and expressed in the new plane, and only its z
    // is used. With normal (0,0,1) and elevation 2, a shift by (10,0,3) gives 5; the shift of 10
    // reaches the vertices through their own transform.
    ZcGePoint3d e = zwMoveOcsPoint(m, m_normal, mv.normal, ZcGePoint3d(0, 0, m_elevation));
    double sw = m_startWidth * mv.scale, ew = m_endWidth * mv.scale, th = m_thickness * mv.scale;
    // All new values are worked out and tested before the first write, so a matrix that overflows
    // them leaves the polyline and its vertices as they were.
    if (!zwFinite(e) || !zwFinite(sw) || !zwFinite(ew) || !zwFinite(th) || !zwFinite(mv.normal))
        return Zcad::eInvalidInput;
    assertWriteEnabled();
    // Each vertex reads the normal and elevation of this polyline while it moves, so both must
    // still hold their old values here. Assigning them earlier would make the vertices start from
    // the wrong plane.
    Zcad::ErrorStatus es = zwForEachSub(this, [&](ZcDbEntity* v) { return v->transformBy(m); });
    if (es != Zcad::eOk) return es;
    m_elevation = e.z, m_normal = mv.normal;
    m_startWidth = sw, m_endWidth = ew, m_thickness = th;
    return xDataTransformBy(m);
}

// ---- 2-D vertex --------------------------------------------------------------------------------

const wchar_t* ZcDb2dVertex::zwDxfName() const {
    return L"VERTEX";
}
// The bits are tested in order of precedence: flags 17 give a control vertex, not a curve-fit one.
// The tangent bit plays no part.
ZcDb::Vertex2dType ZcDb2dVertex::vertexType() const {
    if (m_flags & 16) return ZcDb::k2dSplineCtlVertex;
    if (m_flags & 8) return ZcDb::k2dSplineFitVertex;
    if (m_flags & 1) return ZcDb::k2dCurveFitVertex;
    return ZcDb::k2dVertex;
}
// The z is stored as given, but within a polyline the polyline's elevation takes its place.
Zcad::ErrorStatus ZcDb2dVertex::setPosition(const ZcGePoint3d& p) {
    ZW_CHECKED_SET(m_pos, p, zwFinite(p));
}
// Any finite value will do, as the sign carries the direction of the arc: 1 is a counterclockwise
// half circle, -1 a clockwise one, 0 a straight segment.
Zcad::ErrorStatus ZcDb2dVertex::setBulge(double b) {
    ZW_CHECKED_SET(m_bulge, b, zwFinite(b));
}
Zcad::ErrorStatus ZcDb2dVertex::setStartWidth(double w) {
    ZW_CHECKED_SET(m_startWidth, w, zwFinite(w) && w >= 0);
}
Zcad::ErrorStatus ZcDb2dVertex::setEndWidth(double w) {
    ZW_CHECKED_SET(m_endWidth, w, zwFinite(w) && w >= 0);
}
// Sets the flag together with the angle, since zwGroupsOut and transformBy heed the angle only
// when bit 2 is set.
Zcad::ErrorStatus ZcDb2dVertex::setTangent(double t) {
    if (!zwFinite(t)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_tangent = t;
    m_flags |= 2;
    return Zcad::eOk;
}
void ZcDb2dVertex::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassVertex));
    out.push_back(gText(100, kDxfSubclass2dVertex));
    out.push_back(gPoint(10, m_pos));
    if (m_startWidth != 0) out.push_back(gReal(40, m_startWidth));
    if (m_endWidth != 0) out.push_back(gReal(41, m_endWidth));
    if (m_bulge != 0) out.push_back(gReal(42, m_bulge));
    out.push_back(gInt(70, m_flags));
    // Decided by the flag and not by the value, so a given tangent of 0 is still written.
    if (m_flags & 2) out.push_back(gReal(50, m_tangent));
}
Zcad::ErrorStatus ZcDb2dVertex::zwGroupsIn(const ZwGroupList& in) {
    takePoint(in, 10, m_pos);
    takeReal(in, 40, m_startWidth);
    takeReal(in, 41, m_endWidth);
    takeReal(in, 42, m_bulge);
    takeInt(in, 70, m_flags);
    takeReal(in, 50, m_tangent);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDb2dVertex::getGeomExtents(ZcDbExtents& ext) const {
    ZcDbSlot* os = ownerId().slot();
    // Null when there is no owner, its object is not there, or it is no 2-D polyline; the stored
    // position then serves as a world point.
    auto* pl = os && os->obj ? ZcDb2dPolyline::cast(os->obj) : nullptr;
    ZcGePoint3d p = pl ? pl->vertexPosition(*this) : m_pos;
    ext = ZcDbExtents(p, p);
    return Zcad::eOk;
}
// A vertex lies in its polyline's plane (the world's xy plane for one without a polyline):
// it moves with that plane, a mirror turns its bulge round and the widths scale.
Zcad::ErrorStatus ZcDb2dVertex::transformBy(const ZcGeMatrix3d& m) {
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZcDbSlot* os = ownerId().slot();
    auto* pl = os && os->obj ? ZcDb2dPolyline::cast(os->obj) : nullptr;
    ZcGeVector3d n = pl ? pl->normal() : ZcGeVector3d::kZAxis;
    // The same choice of height as in vertexPosition: the polyline's elevation if there is one,
    // else the vertex's own z.
    double elevation = pl ? pl->elevation() : m_pos.z;
    ZwPlanarMove mv = zwPlanarMove(m, n);
    ZcGePoint3d p = zwMoveOcsPoint(m, n, mv.normal, ZcGePoint3d(m_pos.x, m_pos.y, elevation));
    double sw = m_startWidth * mv.scale, ew = m_endWidth * mv.scale;
    // Computed for every vertex so that it can be tested with the rest, but stored below only when
    // the tangent flag is set.
    double tangent = zwMoveOcsAngle(m, n, mv.normal, m_tangent);
    if (!zwFinite(p) || !zwFinite(sw) || !zwFinite(ew) || !zwFinite(tangent))
        return Zcad::eInvalidInput;
    assertWriteEnabled();
    // An owned vertex keeps its stored z, since the polyline carries the height. For normal
    // (0,0,1) and elevation 5, a vertex (1,2,0) shifted by (3,0,4) becomes (4,2,0), and the
    // polyline's elevation then becomes 9.
    m_pos = ZcGePoint3d(p.x, p.y, pl ? m_pos.z : p.z);
    if (mv.mirrors) m_bulge = -m_bulge;
    m_startWidth = sw, m_endWidth = ew;
    if (m_flags & 2) m_tangent = tangent;
    return xDataTransformBy(m);
}

const wchar_t* ZcDbSequenceEnd::zwDxfName() const {
    return L"SEQEND";
}
// The marker has no groups of its own to give, and reading accepts any list without looking at it.
void ZcDbSequenceEnd::zwGroupsOut(ZwGroupList&) const {}
Zcad::ErrorStatus ZcDbSequenceEnd::zwGroupsIn(const ZwGroupList&) {
    return Zcad::eOk;
}
// A marker has no place in the drawing; ext is left untouched.
Zcad::ErrorStatus ZcDbSequenceEnd::getGeomExtents(ZcDbExtents&) const {
    return Zcad::eInvalidExtents;
}
// Only attached extended data can move, as the marker has no geometry.
Zcad::ErrorStatus ZcDbSequenceEnd::transformBy(const ZcGeMatrix3d& m) {
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    return xDataTransformBy(m);
}

// ---- 3-D polyline ------------------------------------------------------------------------------

const wchar_t* ZcDb3dPolyline::zwDxfName() const {
    return L"POLYLINE";
}
ZcDb3dPolyline::~ZcDb3dPolyline() {
    zwReleaseSubs(this);
}
// The record name is the same as for 2-D vertices; the owner's class decides which vertex class is
// made.
ZcDbEntity* ZcDb3dPolyline::zwNewSub(const std::wstring& type) const {
    return type == L"VERTEX" ? new ZcDb3dPolylineVertex : nullptr;
}
Zcad::ErrorStatus ZcDb3dPolyline::appendVertex(ZcDbObjectId& id, ZcDb3dPolylineVertex* v) {
    return zwAppendSub(this, v, id);
}
Zcad::ErrorStatus ZcDb3dPolyline::appendVertex(ZcDb3dPolylineVertex* v) {
    ZcDbObjectId id;
    return appendVertex(id, v);
}
int ZcDb3dPolyline::numVertices() const {
    return static_cast<int>(m_subs.items.size());
}
ZcDb3dPolylineVertex* ZcDb3dPolyline::vertexAt(int i) const {
    return i >= 0 && i < numVertices()
               ? static_cast<ZcDb3dPolylineVertex*>(m_subs.items[static_cast<size_t>(i)])
               : nullptr;
}
ZcDbObjectId ZcDb3dPolyline::vertexIdAt(int i) const {
    ZcDb3dPolylineVertex* v = vertexAt(i);
    return v ? v->objectId() : ZcDbObjectId();
}
ZcDbObjectIterator* ZcDb3dPolyline::vertexIterator() const {
    return zwSubIterator(this);
}
ZcDbObjectId ZcDb3dPolyline::sequenceEndId() const {
    return m_subs.seqend ? m_subs.seqend->objectId() : ZcDbObjectId();
}
// The curve type counts only when the spline bit is set; the curve-fit bit is not looked at here,
// unlike in the 2-D polyline.
ZcDb::Poly3dType ZcDb3dPolyline::polyType() const {
    if (!(m_flags & 4)) return ZcDb::k3dSimplePoly;
    return m_curveType == 5 ? ZcDb::k3dQuadSplinePoly : ZcDb::k3dCubicSplinePoly;
}
void ZcDb3dPolyline::makeClosed() {
    assertWriteEnabled();
    m_flags |= 1;
}
void ZcDb3dPolyline::makeOpen() {
    assertWriteEnabled();
    m_flags &= ~1;
}
void ZcDb3dPolyline::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclass3dPolyline));
    out.push_back(gInt(66, 1));
    // A fixed origin: each vertex brings its own z, so there is no elevation to pass on.
    out.push_back(gPoint(10, ZcGePoint3d::kOrigin));
    // Both kinds of polyline are named POLYLINE, so the 3-D bit is always put in: a closed one
    // with flags 1 is written as 9.
    out.push_back(gInt(70, m_flags | 8));
    if (m_curveType != 0) out.push_back(gInt(75, m_curveType));
}
Zcad::ErrorStatus ZcDb3dPolyline::zwGroupsIn(const ZwGroupList& in) {
    takeInt(in, 70, m_flags);
    takeInt(in, 75, m_curveType);
    // Set after group 70 is taken, which could otherwise clear it.
    m_flags |= 8;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDb3dPolyline::getGeomExtents(ZcDbExtents& ext) const {
    std::vector<ZcGePoint3d> pts;
    for (int i = 0; i < numVertices(); i++)
        pts.push_back(vertexAt(i)->position());
    return pointsExtents(pts, ext);
}
// The polyline has no geometry of its own, so just the vertices and its extended data move. The
// data follows only once all vertices have succeeded.
Zcad::ErrorStatus ZcDb3dPolyline::transformBy(const ZcGeMatrix3d& m) {
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    Zcad::ErrorStatus es = zwForEachSub(this, [&](ZcDbEntity* v) { return v->transformBy(m); });
    return es == Zcad::eOk ? xDataTransformBy(m) : es;
}

const wchar_t* ZcDb3dPolylineVertex::zwDxfName() const {
    return L"VERTEX";
}
// The control-point bit wins over the fit bit, and the 3-D mark 32 does not affect the type.
ZcDb::Vertex3dType ZcDb3dPolylineVertex::vertexType() const {
    if (m_flags & 16) return ZcDb::k3dControlVertex;
    return m_flags & 8 ? ZcDb::k3dFitVertex : ZcDb::k3dSimpleVertex;
}
Zcad::ErrorStatus ZcDb3dPolylineVertex::setPosition(const ZcGePoint3d& p) {
    ZW_CHECKED_SET(m_pos, p, zwFinite(p));
}
void ZcDb3dPolylineVertex::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassVertex));
    out.push_back(gText(100, kDxfSubclass3dPolylineVertex));
    out.push_back(gPoint(10, m_pos));
    // The 3-D mark is added on the way out whatever is stored: a spline-fit vertex with flags 8
    // gives 40.
    out.push_back(gInt(70, m_flags | 32));
}
Zcad::ErrorStatus ZcDb3dPolylineVertex::zwGroupsIn(const ZwGroupList& in) {
    takePoint(in, 10, m_pos);
    takeInt(in, 70, m_flags);
    m_flags |= 32;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDb3dPolylineVertex::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents(m_pos, m_pos);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDb3dPolylineVertex::transformBy(const ZcGeMatrix3d& m) {
    // Works on a copy, so that a refused matrix leaves the stored position unchanged.
    ZcGePoint3d p = m_pos;
    p.transformBy(m);
    if (!zwFinite(p) || !zwXdataMovable(m)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pos = p;
    return xDataTransformBy(m);
}
