// annotations.cpp - SHAPE, LEADER, TOLERANCE and DIMENSION: their DXF groups, extents and
// transforms. A dimension holds every group of its subclasses as the drawing gives them; its
// anonymous block of graphics moves with it.
#include "dxfnames.h"
#include "zwgroups.h"

#include <algorithm>

// Implements four annotation entities on one pattern: zwGroupsOut and zwGroupsIn carry their state
// to and from lists of coded groups, and transformBy works on copies that are committed once the
// new values have proved finite. Shapes, leaders and tolerance frames unpack the groups into
// members, while a dimension keeps the list itself and looks values up by code. Dimension styles
// and the dimension's block are held by name and looked up in the database tables on request. Each
// transformBy asks zwXdataMovable before changing anything and moves the extended data last.
ZCRX_DEFINE_MEMBERS(ZcDbShape, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbLeader, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDbFcf, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbDimension, ZcDbEntity)

namespace {

// A dimension style's record by name, or by id its name.
ZcDbObjectId dimStyleByName(const ZcDbEntity* e, const std::wstring& name) {
    // An entity that is not yet in a database is resolved against the working one.
    ZcDbDatabase* db =
        e->database() ? e->database() : zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId id;
    ZcDbDimStyleTable* t = nullptr;
    if (db && zcdbOpenObject(t, db->dimStyleTableId(), ZcDb::kForRead) == Zcad::eOk) {
        t->getAt(name.c_str(), id);
        // The table is closed before returning, since it was opened for read here. If there is no
        // database or the open fails, the id is returned as constructed.
        t->close();
    }
    return id;
}
bool dimStyleName(ZcDbObjectId id, std::wstring& name) {
    ZcDbSlot* s = id.slot();
    // The record is read through its slot without opening it, so erased objects and other types
    // must be ruled out here. The name is written on success only, and the style setters use the
    // result to refuse an id.
    auto* r = s && s->obj && !s->erased ? ZcDbDimStyleTableRecord::cast(s->obj) : nullptr;
    if (!r) return false;
    name = r->zwName();
    return true;
}

// An object of the entity's database by the handle a drawing file gave.
ZcDbObjectId byHandle(const ZcDbEntity* e, const std::wstring& handle) {
    ZcDbObjectId id;
    // There is no fallback to the working database here: a handle has a meaning only within the
    // database it belongs to.
    if (!handle.empty() && e->database())
        e->database()->getZcDbObjectId(id, false, ZcDbHandle(handle.c_str()));
    return id;
}

} // namespace

// ---- SHAPE -------------------------------------------------------------------------------------

const wchar_t* ZcDbShape::zwDxfName() const {
    return L"SHAPE";
}
Zcad::ErrorStatus ZcDbShape::setPosition(const ZcGePoint3d& p) {
    ZW_CHECKED_SET(m_pos, p, zwFinite(p));
}
Zcad::ErrorStatus ZcDbShape::setSize(double s) {
    // A size of zero or less is refused, as the extents and the transform build on a positive
    // size.
    ZW_CHECKED_SET(m_size, s, zwFinite(s) && s > 0);
}
Zcad::ErrorStatus ZcDbShape::setName(const wchar_t* n) {
    // The null test comes first, so a null name is refused without being read.
    ZW_CHECKED_SET(m_name, n, n && *n);
}
Zcad::ErrorStatus ZcDbShape::setRotation(double r) {
    ZW_CHECKED_SET(m_rotation, r, zwFinite(r));
}
Zcad::ErrorStatus ZcDbShape::setWidthFactor(double w) {
    ZW_CHECKED_SET(m_width, w, zwFinite(w) && w > 0);
}
Zcad::ErrorStatus ZcDbShape::setOblique(double o) {
    ZW_CHECKED_SET(m_oblique, o, zwFinite(o));
}
Zcad::ErrorStatus ZcDbShape::setThickness(double t) {
    ZW_CHECKED_SET(m_thickness, t, zwFinite(t));
}
Zcad::ErrorStatus ZcDbShape::setNormal(const ZcGeVector3d& n) {
    // The normal is stored at unit length. A zero vector has no direction to keep and is refused.
    ZW_CHECKED_SET(m_normal, n.normal(), zwFinite(n) && !n.isZeroLength());
}
void ZcDbShape::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassShape));
    // Values equal to their defaults are left out: 0 for thickness, rotation and oblique angle, 1
    // for the width factor.
    if (m_thickness != 0) out.push_back(gReal(39, m_thickness));
    out.push_back(gPoint(10, m_pos));
    out.push_back(gReal(40, m_size));
    out.push_back(gText(2, m_name));
    if (m_rotation != 0) out.push_back(gReal(50, m_rotation));
    if (m_width != 1) out.push_back(gReal(41, m_width));
    if (m_oblique != 0) out.push_back(gReal(51, m_oblique));
    normalOut(out, m_normal);
}
Zcad::ErrorStatus ZcDbShape::zwGroupsIn(const ZwGroupList& in) {
    takePoint(in, 10, m_pos);
    takeReal(in, 40, m_size);
    takeText(in, 2, m_name);
    takeReal(in, 50, m_rotation);
    takeReal(in, 41, m_width);
    takeReal(in, 51, m_oblique);
    takeReal(in, 39, m_thickness);
    takeVector(in, 210, m_normal);
    // The list may give a normal of any length, while the members keep it at unit length, as
    // setNormal does.
    m_normal = unitNormal(m_normal);
    return Zcad::eOk;
}
// Without the shape file the host takes the square of the shape's size at its position.
Zcad::ErrorStatus ZcDbShape::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    // Each corner is turned about the position in the shape's plane and then taken to world
    // coordinates. With size 2, width factor 1, a quarter turn and position (5, 5), the corner (2,
    // 0) lands on (5, 7), and the box spans x 3 to 5 and y 5 to 7.
    double c = std::cos(m_rotation), s = std::sin(m_rotation), w = m_size * m_width;
    const double box[4][2] = {{0, 0}, {w, 0}, {w, m_size}, {0, m_size}};
    for (auto& b : box)
        ext.addPoint(ocsToWcs(m_normal, ZcGePoint3d(m_pos.x + b[0] * c - b[1] * s,
                                                    m_pos.y + b[0] * s + b[1] * c, m_pos.z)));
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbShape::transformBy(const ZcGeMatrix3d& m) {
    // This is asked first because the extended data is moved last, when the members have already
    // changed.
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZwPlanarMove mv = zwPlanarMove(m, m_normal);
    // The position and rotation are given in the plane of the old normal and must be expressed in
    // that of the new one, so both calls take the two normals.
    ZcGePoint3d pos = zwMoveOcsPoint(m, m_normal, mv.normal, m_pos);
    double rotation = zwMoveOcsAngle(m, m_normal, mv.normal, m_rotation);
    double size = m_size * mv.scale, thickness = m_thickness * mv.scale;
    // The test on size also refuses a transform that would shrink the shape to nothing.
    if (!zwFinite(pos) || !zwFinite(rotation) || !zwFinite(size) || !(size > 0) ||
        !zwFinite(thickness))
        return Zcad::eInvalidInput;
    // Write access is claimed after the checks, so a refused transform leaves the shape untouched.
    assertWriteEnabled();
    m_pos = pos, m_rotation = rotation, m_size = size, m_thickness = thickness;
    m_normal = mv.normal;
    return xDataTransformBy(m);
}

// ---- LEADER ------------------------------------------------------------------------------------

const wchar_t* ZcDbLeader::zwDxfName() const {
    return L"LEADER";
}
ZcGePoint3d ZcDbLeader::vertexAt(int i) const {
    // An index out of range gives a default point and no error; callers that must tell the
    // difference compare with numVertices first.
    return i >= 0 && i < numVertices() ? m_vertices[static_cast<size_t>(i)] : ZcGePoint3d();
}
Zcad::ErrorStatus ZcDbLeader::setVertexAt(int i, const ZcGePoint3d& p) {
    if (i < 0 || i >= numVertices()) return Zcad::eInvalidIndex;
    ZW_CHECKED_SET(m_vertices[static_cast<size_t>(i)], p, zwFinite(p));
}
Zcad::ErrorStatus ZcDbLeader::appendVertex(const ZcGePoint3d& p) {
    if (!zwFinite(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_vertices.push_back(p);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbLeader::removeLastVertex() {
    if (m_vertices.size() <= 2) return Zcad::eNotApplicable; // a leader keeps two vertices
    assertWriteEnabled();
    m_vertices.pop_back();
    return Zcad::eOk;
}
void ZcDbLeader::enableArrowHead() {
    assertWriteEnabled();
    m_arrow = 1;
}
void ZcDbLeader::disableArrowHead() {
    assertWriteEnabled();
    m_arrow = 0;
}
void ZcDbLeader::setToSplineLeader() {
    assertWriteEnabled();
    m_pathType = 1;
}
void ZcDbLeader::setToStraightLeader() {
    assertWriteEnabled();
    m_pathType = 0;
}
ZcDbObjectId ZcDbLeader::dimensionStyle() const {
    return dimStyleByName(this, m_style);
}
Zcad::ErrorStatus ZcDbLeader::setDimensionStyle(ZcDbObjectId style) {
    std::wstring name;
    // An id that is not a live dimension style is refused, and the leader keeps its old style
    // name.
    if (!dimStyleName(style, name)) return Zcad::eInvalidInput;
    ZW_CHECKED_SET(m_style, name, true);
}
ZcDbObjectId ZcDbLeader::annotationObjId() const {
    return byHandle(this, m_annotation);
}
void ZcDbLeader::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassLeader));
    out.push_back(gText(3, m_style));
    out.push_back(gInt(71, m_arrow));
    out.push_back(gInt(72, m_pathType));
    out.push_back(gInt(73, m_creation));
    out.push_back(gInt(74, m_hookDir));
    out.push_back(gInt(75, m_hook));
    // The text size is written if it was read from a list, so a leader without it does not gain
    // one.
    if (m_hasTextSize) {
        out.push_back(gReal(40, m_textHeight));
        out.push_back(gReal(41, m_textWidth));
    }
    // The vertex count comes before the points, one group 10 for each vertex in order.
    out.push_back(gInt(76, numVertices()));
    for (const ZcGePoint3d& p : m_vertices)
        out.push_back(gPoint(10, p));
    // A negative value means that no colour was given.
    if (m_color >= 0) out.push_back(gInt(77, m_color));
    if (!m_annotation.empty()) out.push_back(gHandleText(340, m_annotation));
    normalOut(out, m_normal);
    if (!m_horizontal.isEqualTo(ZcGeVector3d::kXAxis)) out.push_back(gVector(211, m_horizontal));
    if (!m_blockOffset.isZeroLength()) out.push_back(gVector(212, m_blockOffset));
    if (!m_annotationOffset.isZeroLength()) out.push_back(gVector(213, m_annotationOffset));
}
Zcad::ErrorStatus ZcDbLeader::zwGroupsIn(const ZwGroupList& in) {
    std::vector<ZcGePoint3d> vertices;
    // Group 10 repeats once per vertex, so the whole list is walked and the order of the groups
    // becomes the order of the path.
    for (const ZwGroup& g : in)
        if (g.code == 10) vertices.push_back(g.point);
    // A list without vertices is refused before any member changes. A single vertex is enough
    // here, although removeLastVertex does not go below two.
    if (vertices.empty()) return Zcad::eInvalidInput;
    m_vertices.swap(vertices);
    takeText(in, 3, m_style);
    takeInt(in, 71, m_arrow);
    takeInt(in, 72, m_pathType);
    takeInt(in, 73, m_creation);
    takeInt(in, 74, m_hookDir);
    takeInt(in, 75, m_hook);
    // Either of the two groups turns the flag on, and zwGroupsOut then writes both.
    m_hasTextSize = firstGroup(in, 40) || firstGroup(in, 41);
    takeReal(in, 40, m_textHeight);
    takeReal(in, 41, m_textWidth);
    takeInt(in, 77, m_color);
    // The annotation arrives either as handle text or as an object id. The text is used when the
    // id is null; otherwise the member is emptied and filled from the id's handle below.
    if (const ZwGroup* a = firstGroup(in, 340))
        m_annotation = a->id.isNull() ? a->text : std::wstring(L"");
    if (const ZwGroup* a = firstGroup(in, 340); a && !a->id.isNull()) {
        wchar_t h[20];
        a->id.handle().getIntoAsciiBuffer(h, 20);
        m_annotation = h;
    }
    takeVector(in, 210, m_normal);
    m_normal = unitNormal(m_normal);
    takeVector(in, 211, m_horizontal);
    takeVector(in, 212, m_blockOffset);
    takeVector(in, 213, m_annotationOffset);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbLeader::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    // The path's vertices alone make up the extents; the annotation is a separate object and is
    // not included.
    for (const ZcGePoint3d& p : m_vertices)
        ext.addPoint(p);
    return ext.isValid() ? Zcad::eOk : Zcad::eInvalidExtents;
}
Zcad::ErrorStatus ZcDbLeader::transformBy(const ZcGeMatrix3d& m) {
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    // The vertices are moved in a copy, so a bad point halfway along leaves the leader as it was.
    std::vector<ZcGePoint3d> v = m_vertices;
    for (ZcGePoint3d& p : v) {
        p.transformBy(m);
        if (!zwFinite(p)) return Zcad::eInvalidInput;
    }
    ZcGeVector3d n = m_normal, h = m_horizontal, bo = m_blockOffset, ao = m_annotationOffset;
    // The list holds pointers, so the four local vectors themselves are changed and not copies of
    // them.
    for (ZcGeVector3d* x : {&n, &h, &bo, &ao})
        x->transformBy(m);
    double s = m.scale();
    // The scaled text sizes are tested here because they are multiplied in place after the commit
    // has begun.
    if (!zwFinite(n) || !zwFinite(h) || !zwFinite(bo) || !zwFinite(ao) ||
        !zwFinite(m_textHeight * s) || !zwFinite(m_textWidth * s))
        return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_vertices.swap(v);
    // If the transform flattens the horizontal direction to zero length, the old direction is
    // kept, since a zero vector cannot be normalised.
    m_normal = unitNormal(n), m_horizontal = h.isZeroLength() ? m_horizontal : h.normal();
    m_blockOffset = bo, m_annotationOffset = ao;
    m_textHeight *= s, m_textWidth *= s;
    return xDataTransformBy(m);
}

// ---- TOLERANCE ---------------------------------------------------------------------------------

const wchar_t* ZcDbFcf::zwDxfName() const {
    return L"TOLERANCE";
}
Zcad::ErrorStatus ZcDbFcf::setText(const wchar_t* text) {
    // A null text is stored as empty, so there is no input this setter rejects.
    ZW_CHECKED_SET(m_text, text ? text : L"", true);
}
Zcad::ErrorStatus ZcDbFcf::setLocation(const ZcGePoint3d& p) {
    ZW_CHECKED_SET(m_pos, p, zwFinite(p));
}
Zcad::ErrorStatus ZcDbFcf::setDirection(const ZcGeVector3d& d) {
    ZW_CHECKED_SET(m_dir, d.normal(), zwFinite(d) && !d.isZeroLength());
}
ZcDbObjectId ZcDbFcf::dimensionStyle() const {
    return dimStyleByName(this, m_style);
}
Zcad::ErrorStatus ZcDbFcf::setDimensionStyle(ZcDbObjectId style) {
    std::wstring name;
    if (!dimStyleName(style, name)) return Zcad::eInvalidInput;
    ZW_CHECKED_SET(m_style, name, true);
}
void ZcDbFcf::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassFcf));
    out.push_back(gText(3, m_style));
    out.push_back(gPoint(10, m_pos));
    out.push_back(gText(1, m_text));
    normalOut(out, m_normal);
    out.push_back(gVector(11, m_dir));
}
Zcad::ErrorStatus ZcDbFcf::zwGroupsIn(const ZwGroupList& in) {
    // The direction is read into a copy and checked before the other members are touched, so a
    // refused list leaves the frame unchanged.
    ZcGeVector3d d = m_dir;
    takeVector(in, 11, d);
    if (!zwFinite(d) || d.isZeroLength()) return Zcad::eInvalidInput;
    m_dir = d.normal();
    takeText(in, 3, m_style);
    takePoint(in, 10, m_pos);
    takeText(in, 1, m_text);
    takeVector(in, 210, m_normal);
    m_normal = unitNormal(m_normal);
    return Zcad::eOk;
}
// The frame's size depends on the style's fonts: the host knows its location only.
Zcad::ErrorStatus ZcDbFcf::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents(m_pos, m_pos);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbFcf::transformBy(const ZcGeMatrix3d& m) {
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZcGePoint3d p = m_pos;
    ZcGeVector3d d = m_dir, n = m_normal;
    p.transformBy(m), d.transformBy(m), n.transformBy(m);
    // A direction flattened to zero length is refused here, whereas a leader keeps its old
    // horizontal direction in that case.
    if (!zwFinite(p) || !zwFinite(d) || !zwFinite(n) || d.isZeroLength())
        return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pos = p, m_dir = d.normal(), m_normal = unitNormal(n);
    return xDataTransformBy(m);
}

// ---- DIMENSION ---------------------------------------------------------------------------------

const wchar_t* ZcDbDimension::zwDxfName() const {
    return L"DIMENSION";
}
const ZwGroup* ZcDbDimension::find(int code) const {
    // The first group with the code wins, whichever subclass it belongs to.
    return firstGroup(m_groups, code);
}
ZwGroup* ZcDbDimension::findForWrite(int code) {
    for (ZwGroup& g : m_groups)
        if (g.code == code) return &g;
    return nullptr;
}
const wchar_t* ZcDbDimension::zwBlockName() const {
    const ZwGroup* g = find(2);
    // The pointer leads into the text of the stored group and is valid only until the group list
    // changes. The style name and the dimension text are returned the same way.
    return g ? g->text.c_str() : L"";
}
ZcDbObjectId ZcDbDimension::dimBlockId() const {
    ZcDbDatabase* db = database() ? database() : zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId id;
    ZcDbBlockTable* t = nullptr;
    // A dimension without a block name is not looked up, and the id is returned as constructed.
    if (db && *zwBlockName() &&
        zcdbOpenObject(t, db->blockTableId(), ZcDb::kForRead) == Zcad::eOk) {
        t->getAt(zwBlockName(), id);
        t->close();
    }
    return id;
}
const wchar_t* ZcDbDimension::zwDimStyleName() const {
    const ZwGroup* g = find(3);
    return g ? g->text.c_str() : L"Standard";
}
ZcDbObjectId ZcDbDimension::dimensionStyle() const {
    return dimStyleByName(this, zwDimStyleName());
}
// Sets a group of the dimension's own subclass (added at its end when missing).
static void setOwn(ZwGroupList& groups, const ZwGroup& g) {
    // For codes 100 (the dimension's marker), 10, 70, 100 (another marker), 13, a missing group 1
    // goes in at index 3, before the second marker. Without that second marker it goes at the end
    // of the list.
    size_t end = groups.size();
    bool own = false;
    for (size_t i = 0; i < groups.size(); i++) {
        if (groups[i].code == 100) {
            // The next marker after the dimension's own ends the search, so a group with the same
            // code in a later subclass is not overwritten.
            if (own) {
                end = i;
                break;
            }
            own = groups[i].text == kDxfSubclassDimension;
            continue;
        }
        if (groups[i].code == g.code) {
            groups[i] = g;
            return;
        }
    }
    groups.insert(groups.begin() + static_cast<long>(end), g);
}
Zcad::ErrorStatus ZcDbDimension::setDimensionStyle(ZcDbObjectId style) {
    std::wstring name;
    // The style is checked before write access is claimed, so a bad id changes nothing.
    if (!dimStyleName(style, name)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    setOwn(m_groups, gText(3, name));
    return Zcad::eOk;
}
const wchar_t* ZcDbDimension::dimensionText() const {
    const ZwGroup* g = find(1);
    return g ? g->text.c_str() : L"";
}
Zcad::ErrorStatus ZcDbDimension::setDimensionText(const wchar_t* text) {
    assertWriteEnabled();
    setOwn(m_groups, gText(1, text ? text : L""));
    return Zcad::eOk;
}
ZcGePoint3d ZcDbDimension::textPosition() const {
    const ZwGroup* g = find(11);
    return g ? g->point : ZcGePoint3d();
}
Zcad::ErrorStatus ZcDbDimension::setTextPosition(const ZcGePoint3d& p) {
    if (!zwFinite(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    // The group is added when missing, whereas setDefiningPoint changes existing points only.
    setOwn(m_groups, gPoint(11, p));
    return Zcad::eOk;
}
double ZcDbDimension::textRotation() const {
    const ZwGroup* g = find(53);
    return g ? groupReal(*g) : 0;
}
double ZcDbDimension::measurement() const {
    const ZwGroup* g = find(42);
    // A negative result tells the caller that no measurement is stored, since 0 could be a real
    // one.
    return g ? groupReal(*g) : -1;
}
int ZcDbDimension::dimType() const {
    const ZwGroup* g = find(70);
    // The low four bits hold the kind and the higher ones are flags: a stored 33 gives kind 1.
    return g ? static_cast<int>(groupInt(*g) & 0x0F) : 0;
}
ZcGeVector3d ZcDbDimension::normal() const {
    const ZwGroup* g = find(210);
    return g ? unitNormal(g->point.asVector()) : ZcGeVector3d::kZAxis;
}
Zcad::ErrorStatus ZcDbDimension::getDefiningPoint(int code, ZcGePoint3d& p) const {
    // Only 10 and 13 to 16 count as defining points. Code 11 is reached through textPosition, and
    // other codes give eKeyNotFound even if the group exists.
    const ZwGroup* g = (code == 10 || (code >= 13 && code <= 16)) ? find(code) : nullptr;
    if (!g) return Zcad::eKeyNotFound;
    p = g->point;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbDimension::setDefiningPoint(int code, const ZcGePoint3d& p) {
    // A point cannot be added here, as the set of points depends on the kind of dimension. A
    // missing code is reported before the new point is checked.
    ZwGroup* g = (code == 10 || (code >= 13 && code <= 16)) ? findForWrite(code) : nullptr;
    if (!g) return Zcad::eKeyNotFound;
    if (!zwFinite(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    g->point = p;
    return Zcad::eOk;
}
void ZcDbDimension::zwGroupsOut(ZwGroupList& out) const {
    // A list read without markers has none at its start, so the dimension's marker is written
    // ahead of it.
    if (m_groups.empty() || m_groups[0].code != 100)
        out.push_back(gText(100, kDxfSubclassDimension));
    out.insert(out.end(), m_groups.begin(), m_groups.end());
}
// Everything after the common groups (an entity list without markers: everything that is not
// common).
Zcad::ErrorStatus ZcDbDimension::zwGroupsIn(const ZwGroupList& in) {
    static const int kCommon[] = {-1, 0, 5, 6, 8, 48, 60, 62, 67, 330, 370, 420, 430, 440};
    ZwGroupList g;
    // With markers, nothing is kept until the first one that is not the entity's; without them,
    // keeping starts at once and the common codes are filtered out one by one.
    bool markers = firstGroup(in, 100) != nullptr, own = !markers;
    for (const ZwGroup& x : in) {
        // The marker itself is kept too, which is what zwGroupsOut looks for at the start of the
        // list.
        if (x.code == 100 && x.text != kDxfSubclassEntity) own = true;
        if (!own) continue;
        if (!markers &&
            std::find(std::begin(kCommon), std::end(kCommon), x.code) != std::end(kCommon))
            continue;
        if (x.code == 101 || x.code >= 1000) break; // nothing embedded, no extended data
        g.push_back(x);
    }
    // A dimension needs at least a defining point or a block name. The swap follows the check, so
    // a refused list leaves the old groups in place.
    if (!firstGroup(g, 10) && !firstGroup(g, 2)) return Zcad::eInvalidInput;
    m_groups.swap(g);
    return Zcad::eOk;
}
// The defining points and the block's graphics.
Zcad::ErrorStatus ZcDbDimension::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    // The kind is tested as well as the code, because only groups of the point kind carry a usable
    // point. Group 12 is left out.
    for (const ZwGroup& g : m_groups)
        if (g.kind == ZwGroup::kPoint &&
            ((g.code >= 10 && g.code <= 11) || (g.code >= 13 && g.code <= 16)))
            ext.addPoint(g.point);
    // The block's entities are added at their stored coordinates, with no insertion offset.
    if (ZcDbSlot* bs = dimBlockId().slot(); bs && bs->obj)
        for (const ZcDbObjectId& id : static_cast<ZcDbBlockTableRecord*>(bs->obj)->zwEntities()) {
            // Dimensions inside the block are skipped, so a block that leads back to this
            // dimension cannot cause endless recursion.
            ZcDbSlot* s = id.slot();
            ZcDbExtents e;
            if (s && s->obj && !s->erased && !ZcDbDimension::cast(s->obj) &&
                static_cast<ZcDbEntity*>(s->obj)->getGeomExtents(e) == Zcad::eOk)
                ext.addExt(e);
        }
    return ext.isValid() ? Zcad::eOk : Zcad::eInvalidExtents;
}
// Points move, angles turn in the dimension's plane, lengths scale (measured lengths of linear
// kinds too); the graphics of its anonymous block follow, each or none.
Zcad::ErrorStatus ZcDbDimension::transformBy(const ZcGeMatrix3d& m) {
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZwGroupList g = m_groups;
    ZcGeVector3d n = normal();
    ZwPlanarMove mv = zwPlanarMove(m, n);
    int kind = dimType();
    // Kinds 2 and 5 measure angles, which scaling does not change. With a scale of 2, a stored
    // measurement of 40 becomes 80 for kind 0 and stays 40 for kind 2.
    bool linear = kind == 0 || kind == 1 || kind == 3 || kind == 4 || kind == 6;
    for (ZwGroup& x : g) {
        if (x.kind == ZwGroup::kPoint && x.code >= 10 && x.code <= 16 && x.code != 12) {
            x.point.transformBy(m);
        } else if (x.code == 210) {
            // The normal is kept in the point field of its group, hence the origin plus the
            // vector.
            x.point = ZcGePoint3d::kOrigin + mv.normal;
        } else if (x.kind == ZwGroup::kReal && (x.code == 50 || x.code == 51 || x.code == 53)) {
            // The angle is turned from the plane of the old normal to that of the new one, so n
            // must still be the normal from before the move.
            x.real = zwMoveOcsAngle(m, n, mv.normal, x.real);
        } else if (x.kind == ZwGroup::kReal && (x.code == 40 || (x.code == 42 && linear))) {
            x.real *= mv.scale;
        }
        // All groups of the copy are checked before the block is touched, so nothing needs undoing
        // for a value that is not finite.
        if ((x.kind == ZwGroup::kPoint && !zwFinite(x.point)) ||
            (x.kind == ZwGroup::kReal && !zwFinite(x.real)))
            return Zcad::eInvalidInput;
    }
    // Each entity moved is kept here with its groups from before the move, so that undo can read
    // them back in.
    std::vector<std::pair<ZcDbEntity*, ZwGroupList>> moved;
    auto undo = [&] {
        for (auto& [e, before] : moved) {
            ZcDbSlot* s = e->zwSlot();
            bool was = s->writer;
            s->writer = true;
            e->zwCommonIn(before);
            e->zwGroupsIn(before);
            s->writer = was;
        }
    };
    if (ZcDbSlot* bs = dimBlockId().slot(); bs && bs->obj)
        for (const ZcDbObjectId& id : static_cast<ZcDbBlockTableRecord*>(bs->obj)->zwEntities()) {
            ZcDbSlot* s = id.slot();
            // An entity that someone has open for reading is passed over and not changed under
            // them.
            if (!s || !s->obj || s->erased || s->readers > 0) continue;
            auto* e = static_cast<ZcDbEntity*>(s->obj);
            ZwGroupList before;
            e->zwCommonOut(before);
            e->zwGroupsOut(before);
            // The writer flag is raised for the call and then put back to its former value, so an
            // entity already open for writing stays so.
            bool was = s->writer;
            s->writer = true;
            // A ZwRawEntity is not transformed and counts as a success, so it does not stop the
            // others.
            Zcad::ErrorStatus es = ZwRawEntity::cast(e) ? Zcad::eOk : e->transformBy(m);
            s->writer = was;
            if (es != Zcad::eOk) {
                // The failing entity is not yet on the list. If the fourth of five fails, the
                // first three are restored and the fifth has not been reached.
                undo();
                return es;
            }
            moved.emplace_back(e, before);
        }
    // The dimension's own groups change last, once the block has been moved, so an error in the
    // block leaves them as they were.
    assertWriteEnabled();
    m_groups.swap(g);
    return xDataTransformBy(m);
}
