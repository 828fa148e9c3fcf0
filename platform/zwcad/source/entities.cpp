// entities.cpp - the entity classes: common properties, the DXF group lists each entity
// gives and takes (entity lists and DXF files share them), geometric extents and transforms.
//
// Group lists hold angles in radians (as entity lists do); the DXF writer and reader convert
// the few angle groups that DXF stores in degrees.
#include "dxfnames.h"
#include "zcimage.h"
#include "zwstate.h"

#include <cmath>

ZCRX_DEFINE_MEMBERS(ZcDbEntity, ZcDbObject)
ZCRX_DEFINE_MEMBERS(ZcDbCurve, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbLine, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDbCircle, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDbArc, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDbPoint, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbSolid, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbPolyline, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDb2dPolyline, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDb2dVertex, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbSequenceEnd, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbSpline, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDbText, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbMText, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZwRawEntity, ZcDbEntity)

// ---- Finite values ------------------------------------------------------------------------------
// No entity holds a number that is not finite: setters and transforms refuse them.

static bool fin(double v) {
    return std::isfinite(v);
}
static bool fin(const ZcGePoint3d& p) {
    return fin(p.x) && fin(p.y) && fin(p.z);
}
static bool fin(const ZcGeVector3d& v) {
    return fin(v.x) && fin(v.y) && fin(v.z);
}
static bool fin(int) {
    return true;
}

// ---- Group helpers ------------------------------------------------------------------------------

static ZwGroup gText(int code, const std::wstring& s) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kText, g.text = s;
    return g;
}
static ZwGroup gReal(int code, double v) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kReal, g.real = v;
    return g;
}
static ZwGroup gInt(int code, int64_t v) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kInt, g.integer = v;
    return g;
}
static ZwGroup gPoint(int code, const ZcGePoint3d& p) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kPoint, g.point = p;
    return g;
}

static const ZwGroup* find(const ZwGroupList& in, int code) {
    for (const ZwGroup& g : in)
        if (g.code == code) return &g;
    return nullptr;
}
static void takeReal(const ZwGroupList& in, int code, double& v) {
    if (const ZwGroup* g = find(in, code))
        v = g->kind == ZwGroup::kInt ? static_cast<double>(g->integer) : g->real;
}
static void takeInt(const ZwGroupList& in, int code, int& v) {
    if (const ZwGroup* g = find(in, code))
        v = g->kind == ZwGroup::kReal ? static_cast<int>(g->real) : static_cast<int>(g->integer);
}
static void takePoint(const ZwGroupList& in, int code, ZcGePoint3d& p) {
    if (const ZwGroup* g = find(in, code)) p = g->point;
}
static void takeVector(const ZwGroupList& in, int code, ZcGeVector3d& v) {
    if (const ZwGroup* g = find(in, code)) v = g->point.asVector();
}
static void takeText(const ZwGroupList& in, int code, std::wstring& s) {
    if (const ZwGroup* g = find(in, code)) s = g->text;
}
static void normalOut(ZwGroupList& out, const ZcGeVector3d& n) {
    if (!n.isEqualTo(ZcGeVector3d::kZAxis)) out.push_back(gPoint(210, ZcGePoint3d(n.x, n.y, n.z)));
}

// Rotation of the x axis under m (radians) and whether m mirrors.
static double xAxisAngle(const ZcGeMatrix3d& m, bool* mirrors) {
    ZcGeVector3d x = ZcGeVector3d::kXAxis;
    x.transformBy(m);
    if (mirrors) *mirrors = m.det() < 0;
    return std::atan2(x.y, x.x);
}

// ---- Extents --------------------------------------------------------------------------------

void ZcDbExtents::addPoint(const ZcGePoint3d& p) {
    if (!m_set) {
        m_min = m_max = p;
        m_set = true;
        return;
    }
    m_min = {std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z)};
    m_max = {std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z)};
}
void ZcDbExtents::addExt(const ZcDbExtents& e) {
    if (e.isValid()) {
        addPoint(e.minPoint());
        addPoint(e.maxPoint());
    }
}

// ---- Entity ---------------------------------------------------------------------------------

ZcDbEntity::ZcDbEntity() = default;

Zcad::ErrorStatus ZcDbEntity::setColorIndex(int16_t index, bool) {
    if (index < 0 || index > 257) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_color = index;
    m_rgb = -1;
    m_colorName.clear();
    return Zcad::eOk;
}

ZcDbObjectId ZcDbEntity::layerId() const {
    ZcDbDatabase* db = database();
    ZcDbObjectId id;
    ZcDbLayerTable* t = nullptr;
    if (db && zcdbOpenObject(t, db->layerTableId(), ZcDb::kForRead) == Zcad::eOk) {
        t->getAt(m_layer.c_str(), id);
        t->close();
    }
    return id;
}

Zcad::ErrorStatus ZcDbEntity::setLayer(const wchar_t* name, bool) {
    if (!name || !*name) return Zcad::eInvalidInput;
    if (ZcDbDatabase* db = database()) {
        ZcDbLayerTable* t = nullptr;
        if (zcdbOpenObject(t, db->layerTableId(), ZcDb::kForRead) == Zcad::eOk) {
            bool has = t->has(name);
            t->close();
            if (!has) return Zcad::eKeyNotFound;
        }
    }
    assertWriteEnabled();
    m_layer = name;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbEntity::setLayer(ZcDbObjectId layerId, bool doSubents) {
    ZcDbLayerTableRecord* r = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(r, layerId, ZcDb::kForRead);
    if (es != Zcad::eOk) return es;
    std::wstring name = r->zwName();
    r->close();
    return setLayer(name.c_str(), doSubents);
}

Zcad::ErrorStatus ZcDbEntity::setLinetype(const wchar_t* name, bool) {
    if (!name || !*name) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_linetype = name;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbEntity::setLinetypeScale(double s, bool) {
    if (!(s > 0) || !fin(s)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_ltScale = s;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbEntity::setVisibility(ZcDb::Visibility v, bool) {
    assertWriteEnabled();
    m_visibility = v;
    return Zcad::eOk;
}

void ZcDbEntity::setDatabaseDefaults(ZcDbDatabase* db) {
    if (!db) db = zcdbHostApplicationServices()->workingDatabase();
    m_color = 256;
    m_layer = L"0";
    m_linetype = L"BYLAYER";
    m_ltScale = 1.0;
    if (!db) return;
    m_ltScale = db->celtscale();
    ZcDbLayerTableRecord* r = nullptr;
    if (zcdbOpenObject(r, db->clayer(), ZcDb::kForRead) == Zcad::eOk) {
        m_layer = r->zwName();
        r->close();
    }
}

Zcad::ErrorStatus ZcDbEntity::getGeomExtents(ZcDbExtents&) const {
    return Zcad::eInvalidExtents;
}
Zcad::ErrorStatus ZcDbEntity::transformBy(const ZcGeMatrix3d&) {
    return Zcad::eNotApplicable;
}

bool ZcDbEntity::draw() {
    if (ZwHost* h = zwHostOrNull()) h->display.push_back(L"draw " + std::wstring(zwDxfName()));
    return true;
}
Zcad::ErrorStatus ZcDbEntity::highlight() const {
    if (ZwHost* h = zwHostOrNull()) h->display.push_back(L"highlight " + std::wstring(zwDxfName()));
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbEntity::unhighlight() const {
    if (ZwHost* h = zwHostOrNull())
        h->display.push_back(L"unhighlight " + std::wstring(zwDxfName()));
    return Zcad::eOk;
}

void ZcDbEntity::zwCommonOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassEntity));
    out.push_back(gText(8, m_layer));
    if (!zwIEquals(m_linetype, L"BYLAYER")) out.push_back(gText(6, m_linetype));
    if (m_color != 256) out.push_back(gInt(62, m_color));
    if (m_rgb >= 0) out.push_back(gInt(420, m_rgb));
    if (m_rgb >= 0 && !m_colorName.empty()) out.push_back(gText(430, m_colorName));
    if (m_ltScale != 1.0) out.push_back(gReal(48, m_ltScale));
    if (m_visibility == ZcDb::kInvisible) out.push_back(gInt(60, 1));
}

void ZcDbEntity::zwCommonIn(const ZwGroupList& in) {
    takeText(in, 8, m_layer);
    takeText(in, 6, m_linetype);
    int c = m_color, vis = m_visibility == ZcDb::kInvisible;
    takeInt(in, 62, c);
    takeInt(in, 60, vis);
    double lts = m_ltScale;
    takeReal(in, 48, lts);
    if (lts > 0 && fin(lts)) m_ltScale = lts;
    if (const ZwGroup* t = find(in, 420)) {
        m_rgb = t->integer & 0xFFFFFF;
        takeText(in, 430, m_colorName);
    }
    m_color = static_cast<int16_t>(c < 0 || c > 257 ? 256 : c);
    m_visibility = vis ? ZcDb::kInvisible : ZcDb::kVisible;
    if (m_layer.empty()) m_layer = L"0";
}

void ZcDbEntity::zwGroupsOut(ZwGroupList&) const {}
Zcad::ErrorStatus ZcDbEntity::zwGroupsIn(const ZwGroupList&) {
    return Zcad::eOk;
}

// ---- LINE -------------------------------------------------------------------------------------

const wchar_t* ZcDbLine::zwDxfName() const {
    return L"LINE";
}
Zcad::ErrorStatus ZcDbLine::setStartPoint(const ZcGePoint3d& p) {
    if (!fin(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_start = p;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbLine::setEndPoint(const ZcGePoint3d& p) {
    if (!fin(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_end = p;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbLine::setNormal(const ZcGeVector3d& n) {
    assertWriteEnabled();
    m_normal = n.normal();
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbLine::setThickness(double t) {
    if (!fin(t)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_thickness = t;
    return Zcad::eOk;
}
void ZcDbLine::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassLine));
    if (m_thickness != 0) out.push_back(gReal(39, m_thickness));
    out.push_back(gPoint(10, m_start));
    out.push_back(gPoint(11, m_end));
    normalOut(out, m_normal);
}
Zcad::ErrorStatus ZcDbLine::zwGroupsIn(const ZwGroupList& in) {
    takePoint(in, 10, m_start);
    takePoint(in, 11, m_end);
    takeReal(in, 39, m_thickness);
    takeVector(in, 210, m_normal);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbLine::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    ext.addPoint(m_start);
    ext.addPoint(m_end);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbLine::transformBy(const ZcGeMatrix3d& m) {
    ZcGePoint3d a = m_start, b = m_end;
    a.transformBy(m);
    b.transformBy(m);
    if (!fin(a) || !fin(b)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_start = a, m_end = b;
    return Zcad::eOk;
}

// ---- CIRCLE and ARC -------------------------------------------------------------------------

const wchar_t* ZcDbCircle::zwDxfName() const {
    return L"CIRCLE";
}
Zcad::ErrorStatus ZcDbCircle::setCenter(const ZcGePoint3d& c) {
    if (!fin(c)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_center = c;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbCircle::setRadius(double r) {
    if (!(r > 0) || !fin(r)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_radius = r;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbCircle::setNormal(const ZcGeVector3d& n) {
    assertWriteEnabled();
    m_normal = n.normal();
    return Zcad::eOk;
}
void ZcDbCircle::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassCircle));
    out.push_back(gPoint(10, m_center));
    out.push_back(gReal(40, m_radius));
    normalOut(out, m_normal);
}
Zcad::ErrorStatus ZcDbCircle::zwGroupsIn(const ZwGroupList& in) {
    takePoint(in, 10, m_center);
    takeReal(in, 40, m_radius);
    takeVector(in, 210, m_normal);
    return m_radius > 0 ? Zcad::eOk : Zcad::eDegenerateGeometry;
}
Zcad::ErrorStatus ZcDbCircle::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents(m_center - ZcGeVector3d(m_radius, m_radius, 0),
                      m_center + ZcGeVector3d(m_radius, m_radius, 0));
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbCircle::transformBy(const ZcGeMatrix3d& m) {
    ZcGePoint3d c = m_center;
    c.transformBy(m);
    double r = m_radius * m.scale();
    if (!fin(c) || !fin(r) || !(r > 0)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_center = c, m_radius = r;
    return Zcad::eOk;
}

const wchar_t* ZcDbArc::zwDxfName() const {
    return L"ARC";
}
Zcad::ErrorStatus ZcDbArc::setCenter(const ZcGePoint3d& c) {
    if (!fin(c)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_center = c;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbArc::setRadius(double r) {
    if (!(r > 0) || !fin(r)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_radius = r;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbArc::setStartAngle(double a) {
    if (!fin(a)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_start = a;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbArc::setEndAngle(double a) {
    if (!fin(a)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_end = a;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbArc::setNormal(const ZcGeVector3d& n) {
    assertWriteEnabled();
    m_normal = n.normal();
    return Zcad::eOk;
}
void ZcDbArc::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassCircle));
    out.push_back(gPoint(10, m_center));
    out.push_back(gReal(40, m_radius));
    normalOut(out, m_normal);
    out.push_back(gText(100, kDxfSubclassArc));
    out.push_back(gReal(50, m_start));
    out.push_back(gReal(51, m_end));
}
Zcad::ErrorStatus ZcDbArc::zwGroupsIn(const ZwGroupList& in) {
    takePoint(in, 10, m_center);
    takeReal(in, 40, m_radius);
    takeReal(in, 50, m_start);
    takeReal(in, 51, m_end);
    takeVector(in, 210, m_normal);
    return m_radius > 0 ? Zcad::eOk : Zcad::eDegenerateGeometry;
}
// End points and every axis crossing inside the counter-clockwise sweep.
Zcad::ErrorStatus ZcDbArc::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    double sweep = std::fmod(m_end - m_start, 2 * M_PI);
    if (sweep <= 0) sweep += 2 * M_PI;
    auto at = [&](double a) {
        return m_center + ZcGeVector3d(m_radius * std::cos(a), m_radius * std::sin(a), 0);
    };
    ext.addPoint(at(m_start));
    ext.addPoint(at(m_start + sweep));
    for (int k = 0; k < 8; k++) {
        double a = k * M_PI / 2;
        double d = std::fmod(a - m_start, 2 * M_PI);
        if (d < 0) d += 2 * M_PI;
        if (d <= sweep) ext.addPoint(at(a));
    }
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbArc::transformBy(const ZcGeMatrix3d& m) {
    bool mirrors = false;
    double rot = xAxisAngle(m, &mirrors);
    ZcGePoint3d c = m_center;
    c.transformBy(m);
    double r = m_radius * m.scale(), start = m_start, end = m_end;
    if (mirrors) {
        start = rot - m_end;
        end = rot - m_start;
    } else {
        start += rot;
        end += rot;
    }
    start = std::fmod(start + 4 * M_PI, 2 * M_PI);
    end = std::fmod(end + 4 * M_PI, 2 * M_PI);
    if (!fin(c) || !fin(r) || !(r > 0) || !fin(start) || !fin(end)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_center = c, m_radius = r, m_start = start, m_end = end;
    return Zcad::eOk;
}

// ---- POINT and SOLID --------------------------------------------------------------------------

const wchar_t* ZcDbPoint::zwDxfName() const {
    return L"POINT";
}
Zcad::ErrorStatus ZcDbPoint::setPosition(const ZcGePoint3d& p) {
    if (!fin(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pos = p;
    return Zcad::eOk;
}
void ZcDbPoint::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassPoint));
    out.push_back(gPoint(10, m_pos));
}
Zcad::ErrorStatus ZcDbPoint::zwGroupsIn(const ZwGroupList& in) {
    takePoint(in, 10, m_pos);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPoint::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents(m_pos, m_pos);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPoint::transformBy(const ZcGeMatrix3d& m) {
    ZcGePoint3d p = m_pos;
    p.transformBy(m);
    if (!fin(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pos = p;
    return Zcad::eOk;
}

const wchar_t* ZcDbSolid::zwDxfName() const {
    return L"SOLID";
}
Zcad::ErrorStatus ZcDbSolid::getPointAt(uint16_t i, ZcGePoint3d& p) const {
    if (i > 3) return Zcad::eInvalidIndex;
    p = m_pt[i];
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbSolid::setPointAt(uint16_t i, const ZcGePoint3d& p) {
    if (i > 3) return Zcad::eInvalidIndex;
    if (!fin(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pt[i] = p;
    return Zcad::eOk;
}
void ZcDbSolid::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassTrace));
    for (int i = 0; i < 4; i++)
        out.push_back(gPoint(10 + i, m_pt[i]));
}
Zcad::ErrorStatus ZcDbSolid::zwGroupsIn(const ZwGroupList& in) {
    for (int i = 0; i < 4; i++)
        takePoint(in, 10 + i, m_pt[i]);
    if (!find(in, 13)) m_pt[3] = m_pt[2];
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbSolid::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    for (const auto& p : m_pt)
        ext.addPoint(p);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbSolid::transformBy(const ZcGeMatrix3d& m) {
    ZcGePoint3d pt[4];
    for (int i = 0; i < 4; i++) {
        pt[i] = m_pt[i];
        pt[i].transformBy(m);
        if (!fin(pt[i])) return Zcad::eInvalidInput;
    }
    assertWriteEnabled();
    for (int i = 0; i < 4; i++)
        m_pt[i] = pt[i];
    return Zcad::eOk;
}

// ---- LWPOLYLINE ---------------------------------------------------------------------------------

const wchar_t* ZcDbPolyline::zwDxfName() const {
    return L"LWPOLYLINE";
}

Zcad::ErrorStatus ZcDbPolyline::addVertexAt(unsigned int index, const ZcGePoint2d& pt, double bulge,
                                            double sw, double ew) {
    if (index > m_verts.size()) return Zcad::eInvalidIndex;
    if (!fin(pt.x) || !fin(pt.y) || !fin(bulge) || !fin(sw) || !fin(ew)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_verts.insert(m_verts.begin() + index, Vertex{pt, bulge, sw, ew});
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPolyline::removeVertexAt(unsigned int index) {
    if (index >= m_verts.size()) return Zcad::eInvalidIndex;
    assertWriteEnabled();
    m_verts.erase(m_verts.begin() + index);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPolyline::getPointAt(unsigned int index, ZcGePoint2d& pt) const {
    if (index >= m_verts.size()) return Zcad::eInvalidIndex;
    pt = m_verts[index].pt;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPolyline::getPointAt(unsigned int index, ZcGePoint3d& pt) const {
    if (index >= m_verts.size()) return Zcad::eInvalidIndex;
    pt = ZcGePoint3d(m_verts[index].pt.x, m_verts[index].pt.y, m_elevation);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPolyline::setPointAt(unsigned int index, const ZcGePoint2d& pt) {
    if (index >= m_verts.size()) return Zcad::eInvalidIndex;
    if (!fin(pt.x) || !fin(pt.y)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_verts[index].pt = pt;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPolyline::getBulgeAt(unsigned int index, double& b) const {
    if (index >= m_verts.size()) return Zcad::eInvalidIndex;
    b = m_verts[index].bulge;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPolyline::setBulgeAt(unsigned int index, double b) {
    if (index >= m_verts.size()) return Zcad::eInvalidIndex;
    if (!fin(b)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_verts[index].bulge = b;
    return Zcad::eOk;
}
void ZcDbPolyline::setClosed(bool c) {
    assertWriteEnabled();
    m_flags = c ? m_flags | 1 : m_flags & ~1;
}
void ZcDbPolyline::setNormal(const ZcGeVector3d& n) {
    assertWriteEnabled();
    m_normal = n.normal();
}
void ZcDbPolyline::setElevation(double e) {
    if (!fin(e)) return;
    assertWriteEnabled();
    m_elevation = e;
}
Zcad::ErrorStatus ZcDbPolyline::setConstantWidth(double w) {
    if (!(w >= 0) || !fin(w)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_width = w;
    for (auto& v : m_verts)
        v.startWidth = v.endWidth = -1;
    return Zcad::eOk;
}
void ZcDbPolyline::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassPolyline));
    out.push_back(gInt(90, static_cast<int64_t>(m_verts.size())));
    out.push_back(gInt(70, m_flags));
    out.push_back(gReal(43, m_width));
    if (m_elevation != 0) out.push_back(gReal(38, m_elevation));
    for (const Vertex& v : m_verts) {
        out.push_back(gPoint(10, ZcGePoint3d(v.pt.x, v.pt.y, 0)));
        if (v.startWidth >= 0 || v.endWidth >= 0) {
            out.push_back(gReal(40, v.startWidth >= 0 ? v.startWidth : m_width));
            out.push_back(gReal(41, v.endWidth >= 0 ? v.endWidth : m_width));
        }
        if (v.bulge != 0) out.push_back(gReal(42, v.bulge));
    }
    normalOut(out, m_normal);
}
// Vertices are the 10 groups in order; 40, 41 and 42 after a 10 belong to that vertex.
Zcad::ErrorStatus ZcDbPolyline::zwGroupsIn(const ZwGroupList& in) {
    m_verts.clear();
    takeInt(in, 70, m_flags);
    takeReal(in, 43, m_width);
    takeReal(in, 38, m_elevation);
    takeVector(in, 210, m_normal);
    for (const ZwGroup& g : in) {
        if (g.code == 10)
            m_verts.push_back(Vertex{g.point.convert2d(), 0, -1, -1});
        else if (!m_verts.empty() && g.code == 40)
            m_verts.back().startWidth = g.real;
        else if (!m_verts.empty() && g.code == 41)
            m_verts.back().endWidth = g.real;
        else if (!m_verts.empty() && g.code == 42)
            m_verts.back().bulge = g.real;
    }
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPolyline::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    for (const Vertex& v : m_verts)
        ext.addPoint(ZcGePoint3d(v.pt.x, v.pt.y, m_elevation));
    return ext.isValid() ? Zcad::eOk : Zcad::eInvalidExtents;
}
Zcad::ErrorStatus ZcDbPolyline::transformBy(const ZcGeMatrix3d& m) {
    bool mirrors = false;
    xAxisAngle(m, &mirrors);
    double s = m.scale();
    std::vector<Vertex> verts = m_verts;
    for (Vertex& v : verts) {
        ZcGePoint3d p(v.pt.x, v.pt.y, m_elevation);
        p.transformBy(m);
        v.pt = p.convert2d();
        if (mirrors) v.bulge = -v.bulge;
        if (v.startWidth > 0) v.startWidth *= s;
        if (v.endWidth > 0) v.endWidth *= s;
        if (!fin(v.pt.x) || !fin(v.pt.y) || !fin(v.startWidth) || !fin(v.endWidth))
            return Zcad::eInvalidInput;
    }
    if (!fin(m_width * s)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_verts.swap(verts);
    m_width *= s;
    return Zcad::eOk;
}

// ---- POLYLINE, VERTEX, SEQEND -----------------------------------------------------------------

const wchar_t* ZcDb2dPolyline::zwDxfName() const {
    return L"POLYLINE";
}

ZcDb2dPolyline::~ZcDb2dPolyline() {
    if (zwSlot()) return; // resident: the database deletes the vertices and the end marker
    for (ZcDb2dVertex* v : m_verts)
        delete v;
    delete m_seqend;
}

Zcad::ErrorStatus ZcDb2dPolyline::appendVertex(ZcDbObjectId& id, ZcDb2dVertex* v) {
    if (!v) return Zcad::eNullEntityPointer;
    if (v->zwSlot()) return Zcad::eAlreadyInDb;
    assertWriteEnabled();
    m_verts.push_back(v);
    if (ZcDbDatabase* db = database()) {
        db->addZcDbObject(id, v);
        v->zwSetOwnerDirect(objectId());
    }
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDb2dPolyline::appendVertex(ZcDb2dVertex* v) {
    ZcDbObjectId id;
    return appendVertex(id, v);
}
int ZcDb2dPolyline::numVertices() const {
    return static_cast<int>(m_verts.size());
}
ZcDb2dVertex* ZcDb2dPolyline::vertexAt(int i) const {
    return i >= 0 && i < numVertices() ? m_verts[static_cast<size_t>(i)] : nullptr;
}
ZcDbObjectId ZcDb2dPolyline::vertexIdAt(int i) const {
    ZcDb2dVertex* v = vertexAt(i);
    return v ? v->objectId() : ZcDbObjectId();
}
ZcDbObjectId ZcDb2dPolyline::sequenceEndId() const {
    return m_seqend ? m_seqend->objectId() : ZcDbObjectId();
}
void ZcDb2dPolyline::setElevation(double e) {
    if (!fin(e)) return;
    assertWriteEnabled();
    m_elevation = e;
}

// Gives the vertices and the end marker ids once the polyline is in a database; they stay
// closed (the polyline's caller holds only the polyline open).
void ZcDb2dPolyline::zwAdoptChildren() {
    if (!m_seqend) m_seqend = new ZcDbSequenceEnd;
    ZcDbDatabase* db = database();
    std::vector<ZcDbEntity*> kids(m_verts.begin(), m_verts.end());
    kids.push_back(m_seqend);
    for (ZcDbEntity* k : kids) {
        if (k->zwSlot()) continue;
        ZcDbObjectId id;
        if (db->addZcDbObject(id, k) != Zcad::eOk) continue; // no handle left
        k->zwSetOwnerDirect(objectId());
        if (k->layer() == std::wstring(L"0")) k->zwCommonIn({gText(8, layer())});
        k->zwSlot()->writer = false;
    }
}

void ZcDb2dPolyline::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclass2dPolyline));
    out.push_back(gInt(66, 1));
    out.push_back(gPoint(10, ZcGePoint3d(0, 0, m_elevation)));
    out.push_back(gInt(70, m_flags));
    if (m_startWidth != 0) out.push_back(gReal(40, m_startWidth));
    if (m_endWidth != 0) out.push_back(gReal(41, m_endWidth));
    normalOut(out, m_normal);
}
Zcad::ErrorStatus ZcDb2dPolyline::zwGroupsIn(const ZwGroupList& in) {
    ZcGePoint3d p(0, 0, m_elevation);
    takePoint(in, 10, p);
    m_elevation = p.z;
    takeReal(in, 38, m_elevation);
    takeInt(in, 70, m_flags);
    takeReal(in, 40, m_startWidth);
    takeReal(in, 41, m_endWidth);
    takeVector(in, 210, m_normal);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDb2dPolyline::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    for (ZcDb2dVertex* v : m_verts)
        ext.addPoint(v->position());
    return ext.isValid() ? Zcad::eOk : Zcad::eInvalidExtents;
}
// The vertices are separate objects: the polyline opens them for write itself. Either every
// vertex moves or none.
Zcad::ErrorStatus ZcDb2dPolyline::transformBy(const ZcGeMatrix3d& m) {
    for (ZcDb2dVertex* v : m_verts) {
        ZcGePoint3d p = v->position();
        p.transformBy(m);
        if (!fin(p)) return Zcad::eInvalidInput;
    }
    ZcGePoint3d e0(0, 0, m_elevation);
    e0.transformBy(m);
    if (!fin(e0)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    for (ZcDb2dVertex* v : m_verts) {
        ZcDbSlot* s = v->zwSlot();
        bool wasWriter = s && s->writer;
        if (s) s->writer = true;
        v->transformBy(m);
        if (s) s->writer = wasWriter;
    }
    ZcGePoint3d e(0, 0, m_elevation);
    e.transformBy(m);
    m_elevation = e.z;
    return Zcad::eOk;
}

const wchar_t* ZcDb2dVertex::zwDxfName() const {
    return L"VERTEX";
}
Zcad::ErrorStatus ZcDb2dVertex::setPosition(const ZcGePoint3d& p) {
    if (!fin(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pos = p;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDb2dVertex::setBulge(double b) {
    if (!fin(b)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_bulge = b;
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
}
Zcad::ErrorStatus ZcDb2dVertex::zwGroupsIn(const ZwGroupList& in) {
    takePoint(in, 10, m_pos);
    takeReal(in, 40, m_startWidth);
    takeReal(in, 41, m_endWidth);
    takeReal(in, 42, m_bulge);
    takeInt(in, 70, m_flags);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDb2dVertex::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents(m_pos, m_pos);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDb2dVertex::transformBy(const ZcGeMatrix3d& m) {
    ZcGePoint3d p = m_pos;
    p.transformBy(m);
    if (!fin(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pos = p;
    if (m.det() < 0) m_bulge = -m_bulge;
    return Zcad::eOk;
}

const wchar_t* ZcDbSequenceEnd::zwDxfName() const {
    return L"SEQEND";
}
void ZcDbSequenceEnd::zwGroupsOut(ZwGroupList&) const {}
Zcad::ErrorStatus ZcDbSequenceEnd::zwGroupsIn(const ZwGroupList&) {
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbSequenceEnd::getGeomExtents(ZcDbExtents&) const {
    return Zcad::eInvalidExtents;
}
Zcad::ErrorStatus ZcDbSequenceEnd::transformBy(const ZcGeMatrix3d&) {
    return Zcad::eOk;
}

// ---- SPLINE -----------------------------------------------------------------------------------

ZcDbSpline::ZcDbSpline(const ZcGePoint3dArray& fitPoints, int order, double fitTolerance)
    : m_degree(order > 1 ? order - 1 : 3), m_flags(8 | 1024), m_fitTol(fitTolerance) {
    for (const ZcGePoint3d& p : fitPoints)
        m_fit.push_back(p);
}
const wchar_t* ZcDbSpline::zwDxfName() const {
    return L"SPLINE";
}
Zcad::ErrorStatus ZcDbSpline::getFitPointAt(int i, ZcGePoint3d& p) const {
    if (i < 0 || i >= numFitPoints()) return Zcad::eInvalidIndex;
    p = m_fit[static_cast<size_t>(i)];
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbSpline::getControlPointAt(int i, ZcGePoint3d& p) const {
    if (i < 0 || i >= numControlPoints()) return Zcad::eInvalidIndex;
    p = m_ctrl[static_cast<size_t>(i)];
    return Zcad::eOk;
}
void ZcDbSpline::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassSpline));
    normalOut(out, m_normal);
    out.push_back(gInt(70, m_flags));
    out.push_back(gInt(71, m_degree));
    out.push_back(gInt(72, static_cast<int64_t>(m_knots.size())));
    out.push_back(gInt(73, static_cast<int64_t>(m_ctrl.size())));
    out.push_back(gInt(74, static_cast<int64_t>(m_fit.size())));
    if (!m_knots.empty()) out.push_back(gReal(42, m_knotTol));
    if (!m_ctrl.empty()) out.push_back(gReal(43, m_ctrlTol));
    if (!m_fit.empty()) out.push_back(gReal(44, m_fitTol));
    if (m_hasStartTangent) out.push_back(gPoint(12, ZcGePoint3d::kOrigin + m_startTangent));
    if (m_hasEndTangent) out.push_back(gPoint(13, ZcGePoint3d::kOrigin + m_endTangent));
    for (double k : m_knots)
        out.push_back(gReal(40, k));
    for (double w : m_weights)
        out.push_back(gReal(41, w));
    for (const ZcGePoint3d& p : m_ctrl)
        out.push_back(gPoint(10, p));
    for (const ZcGePoint3d& p : m_fit)
        out.push_back(gPoint(11, p));
}
// The control polygon (degree, knots, points, weights) must agree with itself; a spline is
// given by it or by fit points.
Zcad::ErrorStatus ZcDbSpline::zwGroupsIn(const ZwGroupList& in) {
    int degree = m_degree, flags = m_flags;
    takeInt(in, 71, degree);
    takeInt(in, 70, flags);
    std::vector<ZcGePoint3d> fit, ctrl;
    std::vector<double> knots, weights;
    for (const ZwGroup& g : in) {
        if (g.code == 10) ctrl.push_back(g.point);
        if (g.code == 11) fit.push_back(g.point);
        if (g.code == 40) knots.push_back(g.real);
        if (g.code == 41) weights.push_back(g.real);
    }
    if (degree < 1 || degree > 25 || (ctrl.empty() && fit.empty())) return Zcad::eInvalidInput;
    if (!ctrl.empty() && knots.size() != ctrl.size() + static_cast<size_t>(degree) + 1)
        return Zcad::eInvalidInput;
    if (!weights.empty() && weights.size() != ctrl.size()) return Zcad::eInvalidInput;
    m_degree = degree, m_flags = flags;
    m_fit.swap(fit), m_ctrl.swap(ctrl), m_knots.swap(knots), m_weights.swap(weights);
    takeReal(in, 42, m_knotTol);
    takeReal(in, 43, m_ctrlTol);
    takeReal(in, 44, m_fitTol);
    takeVector(in, 210, m_normal);
    m_hasStartTangent = find(in, 12) != nullptr;
    m_hasEndTangent = find(in, 13) != nullptr;
    takeVector(in, 12, m_startTangent);
    takeVector(in, 13, m_endTangent);
    return Zcad::eOk;
}
// The curve lies in the hull of its control points and passes through its fit points.
Zcad::ErrorStatus ZcDbSpline::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    for (const ZcGePoint3d& p : m_fit)
        ext.addPoint(p);
    for (const ZcGePoint3d& p : m_ctrl)
        ext.addPoint(p);
    return ext.isValid() ? Zcad::eOk : Zcad::eInvalidExtents;
}
Zcad::ErrorStatus ZcDbSpline::transformBy(const ZcGeMatrix3d& m) {
    std::vector<ZcGePoint3d> fit = m_fit, ctrl = m_ctrl;
    for (auto* list : {&fit, &ctrl})
        for (ZcGePoint3d& p : *list) {
            p.transformBy(m);
            if (!fin(p)) return Zcad::eInvalidInput;
        }
    ZcGeVector3d a = m_startTangent, b = m_endTangent;
    a.transformBy(m);
    b.transformBy(m);
    if (!fin(a) || !fin(b)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_fit.swap(fit), m_ctrl.swap(ctrl);
    m_startTangent = a, m_endTangent = b;
    return Zcad::eOk;
}

// ---- TEXT and MTEXT -----------------------------------------------------------------------------

ZcDbText::ZcDbText(const ZcGePoint3d& pos, const wchar_t* text, ZcDbObjectId style, double height,
                   double rotation)
    : m_pos(pos), m_text(text ? text : L""), m_height(height), m_rotation(rotation) {
    ZcDbTextStyleTableRecord* r = nullptr;
    if (!style.isNull() && zcdbOpenObject(r, style, ZcDb::kForRead) == Zcad::eOk) {
        m_style = r->zwName();
        r->close();
    }
}
const wchar_t* ZcDbText::zwDxfName() const {
    return L"TEXT";
}
#define ZW_SETTER(CLASS, NAME, TYPE, FIELD)                                                        \
    Zcad::ErrorStatus CLASS::NAME(TYPE v) {                                                        \
        if (!fin(v)) return Zcad::eInvalidInput;                                                   \
        assertWriteEnabled();                                                                      \
        FIELD = v;                                                                                 \
        return Zcad::eOk;                                                                          \
    }
ZW_SETTER(ZcDbText, setPosition, const ZcGePoint3d&, m_pos)
ZW_SETTER(ZcDbText, setAlignmentPoint, const ZcGePoint3d&, m_align)
ZW_SETTER(ZcDbText, setRotation, double, m_rotation)
ZW_SETTER(ZcDbText, setWidthFactor, double, m_width)
ZW_SETTER(ZcDbText, setOblique, double, m_oblique)
ZW_SETTER(ZcDbText, setHorizontalMode, int, m_hmode)
ZW_SETTER(ZcDbText, setVerticalMode, int, m_vmode)
ZW_SETTER(ZcDbMText, setLocation, const ZcGePoint3d&, m_pos)
ZW_SETTER(ZcDbMText, setWidth, double, m_width)
ZW_SETTER(ZcDbMText, setRotation, double, m_rotation)
ZW_SETTER(ZcDbMText, setAttachment, int, m_attach)

Zcad::ErrorStatus ZcDbText::setTextString(const wchar_t* s) {
    assertWriteEnabled();
    m_text = s ? s : L"";
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbText::setHeight(double h) {
    if (!(h > 0) || !fin(h)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_height = h;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbText::setTextStyle(const wchar_t* name) {
    if (!name || !*name) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_style = name;
    return Zcad::eOk;
}
void ZcDbText::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassText));
    out.push_back(gPoint(10, m_pos));
    out.push_back(gReal(40, m_height));
    out.push_back(gText(1, m_text));
    if (m_rotation != 0) out.push_back(gReal(50, m_rotation));
    if (m_width != 1) out.push_back(gReal(41, m_width));
    if (m_oblique != 0) out.push_back(gReal(51, m_oblique));
    out.push_back(gText(7, m_style));
    if (m_hmode != 0) out.push_back(gInt(72, m_hmode));
    if (m_hmode != 0 || m_vmode != 0) out.push_back(gPoint(11, m_align));
    out.push_back(gText(100, kDxfSubclassText));
    if (m_vmode != 0) out.push_back(gInt(73, m_vmode));
}
Zcad::ErrorStatus ZcDbText::zwGroupsIn(const ZwGroupList& in) {
    takePoint(in, 10, m_pos);
    takeReal(in, 40, m_height);
    takeText(in, 1, m_text);
    takeReal(in, 50, m_rotation);
    takeReal(in, 41, m_width);
    takeReal(in, 51, m_oblique);
    takeText(in, 7, m_style);
    takeInt(in, 72, m_hmode);
    takeInt(in, 73, m_vmode);
    takePoint(in, 11, m_align);
    return Zcad::eOk;
}
// The box is estimated from the character count (the stand-in has no fonts).
Zcad::ErrorStatus ZcDbText::getGeomExtents(ZcDbExtents& ext) const {
    double w = m_height * m_width * 0.8 * static_cast<double>(m_text.size());
    ZcGeVector3d u(std::cos(m_rotation), std::sin(m_rotation), 0);
    ZcGeVector3d v(-u.y, u.x, 0);
    ext = ZcDbExtents();
    ext.addPoint(m_pos);
    ext.addPoint(m_pos + u * w);
    ext.addPoint(m_pos + v * m_height);
    ext.addPoint(m_pos + u * w + v * m_height);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbText::transformBy(const ZcGeMatrix3d& m) {
    ZcGePoint3d pos = m_pos, align = m_align;
    pos.transformBy(m);
    align.transformBy(m);
    double rotation = m_rotation + xAxisAngle(m, nullptr), height = m_height * m.scale();
    if (!fin(pos) || !fin(align) || !fin(rotation) || !fin(height)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pos = pos, m_align = align, m_rotation = rotation, m_height = height;
    return Zcad::eOk;
}

const wchar_t* ZcDbMText::zwDxfName() const {
    return L"MTEXT";
}
Zcad::ErrorStatus ZcDbMText::setContents(const wchar_t* s) {
    assertWriteEnabled();
    m_text = s ? s : L"";
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbMText::setTextHeight(double h) {
    if (!(h > 0) || !fin(h)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_height = h;
    return Zcad::eOk;
}
void ZcDbMText::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassMText));
    out.push_back(gPoint(10, m_pos));
    out.push_back(gReal(40, m_height));
    out.push_back(gReal(41, m_width));
    out.push_back(gInt(71, m_attach));
    out.push_back(gText(1, m_text));
    out.push_back(gText(7, m_style));
    if (m_rotation != 0) out.push_back(gReal(50, m_rotation));
}
Zcad::ErrorStatus ZcDbMText::zwGroupsIn(const ZwGroupList& in) {
    takePoint(in, 10, m_pos);
    takeReal(in, 40, m_height);
    takeReal(in, 41, m_width);
    takeInt(in, 71, m_attach);
    takeText(in, 7, m_style);
    takeReal(in, 50, m_rotation);
    if (const ZwGroup* dir = find(in, 11); dir && (dir->point.x != 0 || dir->point.y != 0))
        m_rotation = std::atan2(dir->point.y, dir->point.x); // the x axis direction wins
    // Long contents come as 3 groups followed by the last piece in 1.
    std::wstring text;
    for (const ZwGroup& g : in)
        if (g.code == 3) text += g.text;
    if (const ZwGroup* g = find(in, 1)) text += g->text;
    m_text = text;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbMText::getGeomExtents(ZcDbExtents& ext) const {
    double w = m_width > 0 ? m_width : m_height * 0.8 * static_cast<double>(m_text.size());
    ext = ZcDbExtents(m_pos - ZcGeVector3d(0, m_height, 0), m_pos + ZcGeVector3d(w, 0, 0));
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbMText::transformBy(const ZcGeMatrix3d& m) {
    ZcGePoint3d pos = m_pos;
    pos.transformBy(m);
    double rotation = m_rotation + xAxisAngle(m, nullptr), height = m_height * m.scale(),
           width = m_width * m.scale();
    if (!fin(pos) || !fin(rotation) || !fin(height) || !fin(width)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pos = pos, m_rotation = rotation, m_height = height, m_width = width;
    return Zcad::eOk;
}

// ---- Factory ------------------------------------------------------------------------------------

ZcDbEntity* zwCreateEntity(const std::wstring& type) {
    std::wstring t = zwUpper(type);
    if (t == L"LINE") return new ZcDbLine;
    if (t == L"CIRCLE") return new ZcDbCircle;
    if (t == L"ARC") return new ZcDbArc;
    if (t == L"POINT") return new ZcDbPoint;
    if (t == L"SOLID") return new ZcDbSolid;
    if (t == L"LWPOLYLINE") return new ZcDbPolyline;
    if (t == L"POLYLINE") return new ZcDb2dPolyline;
    if (t == L"VERTEX") return new ZcDb2dVertex;
    if (t == L"SEQEND") return new ZcDbSequenceEnd;
    if (t == L"SPLINE") return new ZcDbSpline;
    if (t == L"TEXT") return new ZcDbText;
    if (t == L"MTEXT") return new ZcDbMText;
    if (t == L"IMAGE") return new ZcDbRasterImage;
    return nullptr;
}

// The full list: -1 name, 0 type, 5 handle, 330 owner, the common and the entity's groups.
void zwEntityGroups(const ZcDbEntity* e, ZwGroupList& out) {
    ZwGroup name;
    name.code = -1, name.kind = ZwGroup::kHandle, name.id = e->objectId();
    out.push_back(name);
    out.push_back(gText(0, e->zwDxfName()));
    wchar_t h[20];
    e->objectId().handle().getIntoAsciiBuffer(h, 20);
    out.push_back(gText(5, h));
    ZwGroup owner;
    owner.code = 330, owner.kind = ZwGroup::kHandle, owner.id = e->ownerId();
    out.push_back(owner);
    e->zwCommonOut(out);
    e->zwGroupsOut(out);
}

// ---- Entities the host does not model ---------------------------------------------------------

const wchar_t* ZwRawEntity::zwDxfName() const {
    return zwRaw() ? zwRaw()->type.c_str() : L"ENTITY";
}

// The groups after the common ones, with references as entity names where they resolve.
void ZwRawEntity::zwGroupsOut(ZwGroupList& out) const {
    if (!zwRaw()) return;
    ZcDbDatabase* db = database();
    for (ZwGroup g : zwTypedGroups(*zwRaw(), 2)) {
        if (g.kind == ZwGroup::kHandle && db)
            db->getZcDbObjectId(g.id, false, ZcDbHandle(g.text.c_str()));
        out.push_back(g);
    }
}

static bool sameGroup(const ZwGroup& a, const ZwGroup& b) {
    if (a.code != b.code || a.kind != b.kind) return false;
    switch (a.kind) {
    case ZwGroup::kText:
        return a.text == b.text;
    case ZwGroup::kReal:
        return a.real == b.real;
    case ZwGroup::kInt:
        return a.integer == b.integer;
    case ZwGroup::kPoint:
        return a.point == b.point;
    case ZwGroup::kHandle:
        return a.id == b.id;
    }
    return false;
}

// An entity list may give back what the entity's list showed; the host cannot change the
// rest of an entity it does not model.
Zcad::ErrorStatus ZwRawEntity::zwGroupsIn(const ZwGroupList& in) {
    ZwGroupList mine, theirs;
    zwGroupsOut(mine);
    int markers = 0;
    for (const ZwGroup& g : in) {
        if (g.code < 0 || g.code >= 1000) continue;
        markers += g.code == 100;
        if (markers >= 2) theirs.push_back(g);
    }
    if (theirs.empty()) return Zcad::eOk;
    if (theirs.size() != mine.size()) return Zcad::eNotApplicable;
    for (size_t i = 0; i < mine.size(); i++)
        if (!sameGroup(mine[i], theirs[i])) return Zcad::eNotApplicable;
    return Zcad::eOk;
}

void ZcDb2dPolyline::zwAdoptVertex(ZcDb2dVertex* v) {
    m_verts.push_back(v);
}

std::vector<ZcDbObjectId> zwSubEntities(const ZcDbEntity* e) {
    std::vector<ZcDbObjectId> out;
    if (auto* pl = ZcDb2dPolyline::cast(e)) {
        for (int i = 0; i < pl->numVertices(); i++)
            out.push_back(pl->vertexIdAt(i));
        if (!pl->sequenceEndId().isNull()) out.push_back(pl->sequenceEndId());
    } else if (auto* r = ZwRawEntity::cast(e)) {
        for (const ZcDbObjectId& id : r->zwChildren())
            out.push_back(id);
    }
    return out;
}

bool zwEntitySound(const ZcDbEntity* e) {
    ZwGroupList g;
    e->zwCommonOut(g);
    e->zwGroupsOut(g);
    for (const ZwGroup& x : g)
        if ((x.kind == ZwGroup::kReal && !fin(x.real)) ||
            (x.kind == ZwGroup::kPoint && !fin(x.point)))
            return false;
    ZcDbExtents ext;
    if (e->getGeomExtents(ext) == Zcad::eOk && ext.isValid() &&
        (!fin(ext.minPoint()) || !fin(ext.maxPoint())))
        return false;
    if (auto* pl = ZcDb2dPolyline::cast(e))
        for (int i = 0; i < pl->numVertices(); i++)
            if (!zwEntitySound(pl->vertexAt(i))) return false;
    return true;
}
