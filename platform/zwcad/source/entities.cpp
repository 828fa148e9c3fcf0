// entities.cpp - the entity classes: common properties, the DXF group lists each entity
// gives and takes (entity lists and DXF files share them), geometric extents and transforms.
//
// Group lists hold angles in radians (as entity lists do); the DXF writer and reader convert
// the few angle groups that DXF stores in degrees.
#include "dxfnames.h"
#include "zcimage.h"
#include "zwgroups.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <unordered_set>

ZCRX_DEFINE_MEMBERS(ZcDbEntity, ZcDbObject)
ZCRX_DEFINE_MEMBERS(ZcDbCurve, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbLine, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDbCircle, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDbArc, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDbPoint, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbSolid, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbTrace, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbFace, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbPolyline, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZwRawEntity, ZcDbEntity)

// ---- Finite values ------------------------------------------------------------------------------
// No entity holds a number that is not finite: setters and transforms refuse them.

template <class T> static bool fin(const T& v) {
    return zwFinite(v);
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

const std::wstring* ZwName::intern(std::wstring_view s) {
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::wstring_view v) const { return std::hash<std::wstring_view>()(v); }
    };
    // Never freed, nor shrunk: entities destroyed at exit may still name theirs.
    static auto* names = new std::unordered_set<std::wstring, Hash, std::equal_to<>>;
    static auto* lock = new std::mutex;
    std::lock_guard<std::mutex> hold(*lock);
    auto it = names->find(s);
    if (it == names->end()) it = names->emplace(s).first;
    return &*it;
}

// A complex entity's vertices or attributes follow its common properties when doSubents.
Zcad::ErrorStatus ZcDbEntity::setColorIndex(int16_t index, bool doSubents) {
    if (index < 0 || index > 257) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_color = index;
    m_rgb = -1;
    m_colorName.clear();
    if (doSubents)
        zwForEachSub(this, [&](ZcDbEntity* k) { return k->setColorIndex(index, false); });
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

Zcad::ErrorStatus ZcDbEntity::setLayer(const wchar_t* name, bool doSubents) {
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
    if (doSubents) zwForEachSub(this, [&](ZcDbEntity* k) { return k->setLayer(name, false); });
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

Zcad::ErrorStatus ZcDbEntity::setLinetype(const wchar_t* name, bool doSubents) {
    if (!name || !*name) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_linetype = name;
    if (doSubents) zwForEachSub(this, [&](ZcDbEntity* k) { return k->setLinetype(name, false); });
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbEntity::setLinetypeScale(double s, bool) {
    if (!(s > 0) || !fin(s)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_ltScale = s;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbEntity::setVisibility(ZcDb::Visibility v, bool doSubents) {
    assertWriteEnabled();
    m_visibility = v;
    if (doSubents) zwForEachSub(this, [&](ZcDbEntity* k) { return k->setVisibility(v, false); });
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
    if (const ZwGroup* g = firstGroup(in, 8)) m_layer = g->text;
    if (const ZwGroup* g = firstGroup(in, 6)) m_linetype = g->text;
    int c = m_color, vis = m_visibility == ZcDb::kInvisible;
    takeInt(in, 62, c);
    takeInt(in, 60, vis);
    double lts = m_ltScale;
    takeReal(in, 48, lts);
    if (lts > 0 && fin(lts)) m_ltScale = lts;
    if (const ZwGroup* t = firstGroup(in, 420)) {
        m_rgb = t->integer & 0xFFFFFF;
        if (const ZwGroup* g = firstGroup(in, 430)) m_colorName = g->text;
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
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZcGePoint3d a = m_start, b = m_end;
    a.transformBy(m);
    b.transformBy(m);
    if (!fin(a) || !fin(b)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_start = a, m_end = b;
    return xDataTransformBy(m);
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
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZcGePoint3d c = m_center;
    c.transformBy(m);
    double r = m_radius * m.scale();
    if (!fin(c) || !fin(r) || !(r > 0)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_center = c, m_radius = r;
    return xDataTransformBy(m);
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
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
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
    return xDataTransformBy(m);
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
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZcGePoint3d p = m_pos;
    p.transformBy(m);
    if (!fin(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pos = p;
    return xDataTransformBy(m);
}

// SOLID and TRACE: four corners in the plane of the normal, a thickness along it.
static void quadOut(ZwGroupList& out, const wchar_t* marker, const ZcGePoint3d* pt, double th,
                    const ZcGeVector3d& n) {
    out.push_back(gText(100, marker));
    if (th != 0) out.push_back(gReal(39, th));
    for (int i = 0; i < 4; i++)
        out.push_back(gPoint(10 + i, pt[i]));
    normalOut(out, n);
}
static void quadIn(const ZwGroupList& in, ZcGePoint3d* pt, double& th, ZcGeVector3d& n) {
    for (int i = 0; i < 4; i++)
        takePoint(in, 10 + i, pt[i]);
    if (!firstGroup(in, 13)) pt[3] = pt[2];
    takeReal(in, 39, th);
    takeVector(in, 210, n);
    n = unitNormal(n);
}
static Zcad::ErrorStatus quadExtents(const ZcGePoint3d* pt, const ZcGeVector3d& n,
                                     ZcDbExtents& ext) {
    ext = ZcDbExtents();
    for (int i = 0; i < 4; i++)
        ext.addPoint(ocsToWcs(n, pt[i]));
    return Zcad::eOk;
}
static Zcad::ErrorStatus quadMove(const ZcGeMatrix3d& m, ZcGePoint3d* pt, double& th,
                                  ZcGeVector3d& n, ZcDbEntity* e) {
    if (!e->zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZwPlanarMove mv = zwPlanarMove(m, n);
    ZcGePoint3d moved[4];
    for (int i = 0; i < 4; i++) {
        moved[i] = zwMoveOcsPoint(m, n, mv.normal, pt[i]);
        if (!fin(moved[i])) return Zcad::eInvalidInput;
    }
    if (!fin(th * mv.scale) || !fin(mv.normal)) return Zcad::eInvalidInput;
    e->assertWriteEnabled();
    for (int i = 0; i < 4; i++)
        pt[i] = moved[i];
    th *= mv.scale, n = mv.normal;
    return e->xDataTransformBy(m);
}
static Zcad::ErrorStatus cornerAt(const ZcGePoint3d* pt, uint16_t i, ZcGePoint3d& p) {
    if (i > 3) return Zcad::eInvalidIndex;
    p = pt[i];
    return Zcad::eOk;
}
static Zcad::ErrorStatus setCornerAt(ZcGePoint3d* pt, uint16_t i, const ZcGePoint3d& p,
                                     ZcDbEntity* e) {
    if (i > 3) return Zcad::eInvalidIndex;
    if (!fin(p)) return Zcad::eInvalidInput;
    e->assertWriteEnabled();
    pt[i] = p;
    return Zcad::eOk;
}

const wchar_t* ZcDbSolid::zwDxfName() const {
    return L"SOLID";
}
Zcad::ErrorStatus ZcDbSolid::getPointAt(uint16_t i, ZcGePoint3d& p) const {
    return cornerAt(m_pt, i, p);
}
Zcad::ErrorStatus ZcDbSolid::setPointAt(uint16_t i, const ZcGePoint3d& p) {
    return setCornerAt(m_pt, i, p, this);
}
Zcad::ErrorStatus ZcDbSolid::setThickness(double t) {
    ZW_CHECKED_SET(m_thickness, t, fin(t));
}
Zcad::ErrorStatus ZcDbSolid::setNormal(const ZcGeVector3d& n) {
    ZW_CHECKED_SET(m_normal, n.normal(), fin(n) && !n.isZeroLength());
}
void ZcDbSolid::zwGroupsOut(ZwGroupList& out) const {
    quadOut(out, kDxfSubclassTrace, m_pt, m_thickness, m_normal);
}
Zcad::ErrorStatus ZcDbSolid::zwGroupsIn(const ZwGroupList& in) {
    quadIn(in, m_pt, m_thickness, m_normal);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbSolid::getGeomExtents(ZcDbExtents& ext) const {
    return quadExtents(m_pt, m_normal, ext);
}
Zcad::ErrorStatus ZcDbSolid::transformBy(const ZcGeMatrix3d& m) {
    return quadMove(m, m_pt, m_thickness, m_normal, this);
}

const wchar_t* ZcDbTrace::zwDxfName() const {
    return L"TRACE";
}
Zcad::ErrorStatus ZcDbTrace::getPointAt(uint16_t i, ZcGePoint3d& p) const {
    return cornerAt(m_pt, i, p);
}
Zcad::ErrorStatus ZcDbTrace::setPointAt(uint16_t i, const ZcGePoint3d& p) {
    return setCornerAt(m_pt, i, p, this);
}
Zcad::ErrorStatus ZcDbTrace::setThickness(double t) {
    ZW_CHECKED_SET(m_thickness, t, fin(t));
}
Zcad::ErrorStatus ZcDbTrace::setNormal(const ZcGeVector3d& n) {
    ZW_CHECKED_SET(m_normal, n.normal(), fin(n) && !n.isZeroLength());
}
void ZcDbTrace::zwGroupsOut(ZwGroupList& out) const {
    quadOut(out, kDxfSubclassTrace, m_pt, m_thickness, m_normal);
}
Zcad::ErrorStatus ZcDbTrace::zwGroupsIn(const ZwGroupList& in) {
    quadIn(in, m_pt, m_thickness, m_normal);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbTrace::getGeomExtents(ZcDbExtents& ext) const {
    return quadExtents(m_pt, m_normal, ext);
}
Zcad::ErrorStatus ZcDbTrace::transformBy(const ZcGeMatrix3d& m) {
    return quadMove(m, m_pt, m_thickness, m_normal, this);
}

// ---- 3DFACE -------------------------------------------------------------------------------------

const wchar_t* ZcDbFace::zwDxfName() const {
    return L"3DFACE";
}
Zcad::ErrorStatus ZcDbFace::getVertexAt(uint16_t i, ZcGePoint3d& p) const {
    return cornerAt(m_pt, i, p);
}
Zcad::ErrorStatus ZcDbFace::setVertexAt(uint16_t i, const ZcGePoint3d& p) {
    return setCornerAt(m_pt, i, p, this);
}
Zcad::ErrorStatus ZcDbFace::isEdgeVisibleAt(uint16_t i, bool& visible) const {
    if (i > 3) return Zcad::eInvalidIndex;
    visible = !(m_invisible & (1 << i));
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbFace::makeEdgeVisibleAt(uint16_t i) {
    if (i > 3) return Zcad::eInvalidIndex;
    assertWriteEnabled();
    m_invisible &= ~(1 << i);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbFace::makeEdgeInvisibleAt(uint16_t i) {
    if (i > 3) return Zcad::eInvalidIndex;
    assertWriteEnabled();
    m_invisible |= 1 << i;
    return Zcad::eOk;
}
void ZcDbFace::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassFace));
    for (int i = 0; i < 4; i++)
        out.push_back(gPoint(10 + i, m_pt[i]));
    if (m_invisible) out.push_back(gInt(70, m_invisible));
}
Zcad::ErrorStatus ZcDbFace::zwGroupsIn(const ZwGroupList& in) {
    for (int i = 0; i < 4; i++)
        takePoint(in, 10 + i, m_pt[i]);
    if (!firstGroup(in, 13)) m_pt[3] = m_pt[2];
    takeInt(in, 70, m_invisible);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbFace::getGeomExtents(ZcDbExtents& ext) const {
    return quadExtents(m_pt, ZcGeVector3d::kZAxis, ext);
}
Zcad::ErrorStatus ZcDbFace::transformBy(const ZcGeMatrix3d& m) {
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZcGePoint3d pt[4];
    for (int i = 0; i < 4; i++) {
        pt[i] = m_pt[i];
        pt[i].transformBy(m);
        if (!fin(pt[i])) return Zcad::eInvalidInput;
    }
    assertWriteEnabled();
    for (int i = 0; i < 4; i++)
        m_pt[i] = pt[i];
    return xDataTransformBy(m);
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
    if (m_thickness != 0) out.push_back(gReal(39, m_thickness));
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
    takeReal(in, 39, m_thickness);
    takeVector(in, 210, m_normal);
    m_normal = unitNormal(m_normal);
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
        ext.addPoint(ocsToWcs(m_normal, ZcGePoint3d(v.pt.x, v.pt.y, m_elevation)));
    return ext.isValid() ? Zcad::eOk : Zcad::eInvalidExtents;
}
// The vertices move in the polyline's plane; a mirror turns the bulges round.
Zcad::ErrorStatus ZcDbPolyline::transformBy(const ZcGeMatrix3d& m) {
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZwPlanarMove mv = zwPlanarMove(m, m_normal);
    std::vector<Vertex> verts = m_verts;
    double elevation = m_elevation;
    for (Vertex& v : verts) {
        ZcGePoint3d p =
            zwMoveOcsPoint(m, m_normal, mv.normal, ZcGePoint3d(v.pt.x, v.pt.y, m_elevation));
        v.pt = p.convert2d();
        elevation = p.z;
        if (mv.mirrors) v.bulge = -v.bulge;
        if (v.startWidth > 0) v.startWidth *= mv.scale;
        if (v.endWidth > 0) v.endWidth *= mv.scale;
        if (!fin(v.pt.x) || !fin(v.pt.y) || !fin(v.startWidth) || !fin(v.endWidth))
            return Zcad::eInvalidInput;
    }
    if (verts.empty())
        elevation = zwMoveOcsPoint(m, m_normal, mv.normal, ZcGePoint3d(0, 0, m_elevation)).z;
    double w = m_width * mv.scale, th = m_thickness * mv.scale;
    if (!fin(w) || !fin(th) || !fin(elevation) || !fin(mv.normal)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_verts.swap(verts);
    m_width = w, m_thickness = th, m_elevation = elevation, m_normal = mv.normal;
    return xDataTransformBy(m);
}
Zcad::ErrorStatus ZcDbPolyline::setThickness(double t) {
    ZW_CHECKED_SET(m_thickness, t, fin(t));
}

ZcDbPolyline::SegType ZcDbPolyline::segType(unsigned int index) const {
    size_t n = m_verts.size();
    if (n == 0) return kEmpty;
    if (index >= n) return kEmpty;
    if (n == 1 || (index == n - 1 && !isClosed())) return kPoint;
    const Vertex &a = m_verts[index], &b = m_verts[(index + 1) % n];
    if (a.pt.isEqualTo(b.pt)) return kCoincident;
    return a.bulge != 0 ? kArc : kLine;
}
Zcad::ErrorStatus ZcDbPolyline::getLineSegAt(unsigned int index, ZcGeLineSeg2d& seg) const {
    if (index >= m_verts.size()) return Zcad::eInvalidIndex;
    if (segType(index) != kLine) return Zcad::eNotApplicable;
    seg = ZcGeLineSeg2d(m_verts[index].pt, m_verts[(index + 1) % m_verts.size()].pt);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPolyline::getLineSegAt(unsigned int index, ZcGeLineSeg3d& seg) const {
    ZcGeLineSeg2d s2;
    if (Zcad::ErrorStatus es = getLineSegAt(index, s2); es != Zcad::eOk) return es;
    auto world = [&](ZcGePoint2d p) {
        return ocsToWcs(m_normal, ZcGePoint3d(p.x, p.y, m_elevation));
    };
    seg = ZcGeLineSeg3d(world(s2.startPoint()), world(s2.endPoint()));
    return Zcad::eOk;
}
// The arc of a bulge b from a to c: its angle is 4 atan |b|, counter-clockwise for b > 0.
Zcad::ErrorStatus ZcDbPolyline::getArcSegAt(unsigned int index, ZcGeCircArc2d& arc) const {
    if (index >= m_verts.size()) return Zcad::eInvalidIndex;
    if (segType(index) != kArc) return Zcad::eNotApplicable;
    const Vertex& v = m_verts[index];
    ZcGePoint2d a = v.pt, c = m_verts[(index + 1) % m_verts.size()].pt;
    double b = v.bulge, chord = a.distanceTo(c), sweep = 4 * std::atan(std::fabs(b));
    double r = chord / (2 * std::sin(sweep / 2));
    // The centre lies off the chord's middle by r cos(sweep / 2), to the left for b > 0.
    ZcGeVector2d d = (c - a) * (1 / chord), left(-d.y, d.x);
    double off = r * std::cos(sweep / 2) * (b > 0 ? 1 : -1);
    ZcGePoint2d mid(a.x + (c.x - a.x) / 2, a.y + (c.y - a.y) / 2), centre = mid + left * off;
    double sa = std::atan2(a.y - centre.y, a.x - centre.x);
    double ea = std::atan2(c.y - centre.y, c.x - centre.x);
    if (b < 0) std::swap(sa, ea); // clockwise: runs from the end angle back
    while (ea <= sa)
        ea += 2 * M_PI;
    arc = ZcGeCircArc2d(centre, r, sa, ea, b < 0);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPolyline::getArcSegAt(unsigned int index, ZcGeCircArc3d& arc) const {
    ZcGeCircArc2d a2;
    if (Zcad::ErrorStatus es = getArcSegAt(index, a2); es != Zcad::eOk) return es;
    ZcGePoint3d c = ocsToWcs(m_normal, ZcGePoint3d(a2.center().x, a2.center().y, m_elevation));
    // A clockwise arc is a counter-clockwise one about the opposite normal.
    ZcGeVector3d n = a2.isClockWise() ? -m_normal : m_normal;
    ZcGeVector3d ref = ocsVectorToWcs(m_normal, ZcGeVector3d(1, 0, 0));
    double sa = a2.startAng(), ea = a2.endAng();
    if (a2.isClockWise()) sa = -a2.endAng(), ea = -a2.startAng();
    arc = ZcGeCircArc3d(c, n, ref, a2.radius(), sa, ea);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPolyline::getWidthsAt(unsigned int index, double& startWidth,
                                            double& endWidth) const {
    if (index >= m_verts.size()) return Zcad::eInvalidIndex;
    const Vertex& v = m_verts[index];
    startWidth = v.startWidth >= 0 ? v.startWidth : m_width;
    endWidth = v.endWidth >= 0 ? v.endWidth : m_width;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbPolyline::setWidthsAt(unsigned int index, double startWidth,
                                            double endWidth) {
    if (index >= m_verts.size()) return Zcad::eInvalidIndex;
    if (!fin(startWidth) || !fin(endWidth) || startWidth < 0 || endWidth < 0)
        return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_verts[index].startWidth = startWidth;
    m_verts[index].endWidth = endWidth;
    return Zcad::eOk;
}

// ---- Factory ------------------------------------------------------------------------------------

ZcDbEntity* zwCreateEntity(const std::wstring& type) {
    return zwCreateEntity(type, ZwGroupList());
}

// The class can depend on the groups: a POLYLINE with flag 8 is a 3-D polyline, an INSERT with
// several columns or rows an array.
ZcDbEntity* zwCreateEntity(const std::wstring& type, const ZwGroupList& g) {
    thread_local std::wstring t; // kept between calls: a read makes every entity here
    zwUpperInto(t, type);
    if (t == L"LINE") return new ZcDbLine;
    if (t == L"CIRCLE") return new ZcDbCircle;
    if (t == L"ARC") return new ZcDbArc;
    if (t == L"POINT") return new ZcDbPoint;
    if (t == L"SOLID") return new ZcDbSolid;
    if (t == L"TRACE") return new ZcDbTrace;
    if (t == L"3DFACE") return new ZcDbFace;
    if (t == L"LWPOLYLINE") return new ZcDbPolyline;
    if (t == L"POLYLINE") {
        int flags = 0;
        takeInt(g, 70, flags);
        if (flags & (16 | 64)) return nullptr; // meshes stay as the drawing gave them
        return flags & 8 ? static_cast<ZcDbEntity*>(new ZcDb3dPolyline) : new ZcDb2dPolyline;
    }
    if (t == L"VERTEX") return new ZcDb2dVertex;
    if (t == L"SEQEND") return new ZcDbSequenceEnd;
    if (t == L"SPLINE") return new ZcDbSpline;
    if (t == L"TEXT") return new ZcDbText;
    if (t == L"MTEXT") return new ZcDbMText;
    if (t == L"ATTDEF") return new ZcDbAttributeDefinition;
    if (t == L"ATTRIB") return new ZcDbAttribute;
    if (t == L"INSERT") {
        int columns = 1, rows = 1;
        takeInt(g, 70, columns);
        takeInt(g, 71, rows);
        return columns > 1 || rows > 1 ? new ZcDbMInsertBlock : new ZcDbBlockReference;
    }
    if (t == L"ELLIPSE") return new ZcDbEllipse;
    if (t == L"RAY") return new ZcDbRay;
    if (t == L"XLINE") return new ZcDbXline;
    if (t == L"SHAPE") return new ZcDbShape;
    if (t == L"HATCH") return new ZcDbHatch;
    if (t == L"LEADER") return new ZcDbLeader;
    if (t == L"TOLERANCE") return new ZcDbFcf;
    if (t == L"DIMENSION") return new ZcDbDimension;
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

// ---- Complex entities -------------------------------------------------------------------------

std::vector<ZcDbObjectId> zwSubEntities(const ZcDbEntity* e) {
    std::vector<ZcDbObjectId> out;
    if (const ZwSubEntityList* l = e->zwSubList()) {
        for (ZcDbEntity* k : l->items)
            out.push_back(k->objectId());
        if (l->seqend && l->seqend->zwSlot()) out.push_back(l->seqend->objectId());
    } else if (auto* r = ZwRawEntity::cast(e)) {
        for (const ZcDbObjectId& id : r->zwChildren())
            out.push_back(id);
    }
    return out;
}

// Gives the sub-entities and the end marker ids once the owner is in a database; they stay
// closed (the owner's caller holds only the owner open) and take the owner's layer where they
// have the default one.
void zwAdoptSubs(ZcDbEntity* owner) {
    ZwSubEntityList* l = owner->zwSubList();
    ZcDbDatabase* db = owner->database();
    if (!l || !db) return;
    if (!l->seqend && (l->alwaysEnded || !l->items.empty())) l->seqend = new ZcDbSequenceEnd;
    std::vector<ZcDbEntity*> kids(l->items.begin(), l->items.end());
    if (l->seqend) kids.push_back(l->seqend);
    for (ZcDbEntity* k : kids) {
        if (k->zwSlot()) continue;
        ZcDbObjectId id;
        if (db->addZcDbObject(id, k) != Zcad::eOk) continue; // no handle left
        k->zwSetOwnerDirect(owner->objectId());
        if (k->layer() == std::wstring(L"0")) k->zwCommonIn({gText(8, owner->layer())});
        k->zwSlot()->writer = false;
    }
}

// Appends a sub-entity: owned by the owner from then on, added to its database (and left open
// for write there, as every object added is).
Zcad::ErrorStatus zwAppendSub(ZcDbEntity* owner, ZcDbEntity* sub, ZcDbObjectId& id) {
    ZwSubEntityList* l = owner->zwSubList();
    if (!sub) return Zcad::eNullEntityPointer;
    if (sub->zwSlot()) return Zcad::eAlreadyInDb;
    if (!l) return Zcad::eNotApplicable;
    owner->assertWriteEnabled();
    l->items.push_back(sub);
    if (ZcDbDatabase* db = owner->database()) {
        if (Zcad::ErrorStatus es = db->addZcDbObject(id, sub); es != Zcad::eOk) {
            l->items.pop_back();
            return es;
        }
        sub->zwSetOwnerDirect(owner->objectId());
        zwAdoptSubs(owner); // the end marker, when this is the first sub-entity
    }
    return Zcad::eOk;
}

// A sub-entity read with its owner from a drawing file.
void zwAdoptSub(ZcDbEntity* owner, ZcDbEntity* sub) {
    if (ZwSubEntityList* l = owner->zwSubList()) l->items.push_back(sub);
}

// An owner that never joined a database deletes what it owns; in a database the database
// deletes every object.
void zwReleaseSubs(ZcDbEntity* owner) {
    ZwSubEntityList* l = owner->zwSubList();
    if (!l || owner->zwSlot()) return;
    for (ZcDbEntity* k : l->items)
        delete k;
    delete l->seqend;
    l->items.clear();
    l->seqend = nullptr;
}

// Runs f on each sub-entity as if it were open for write (the owner, open for write, holds
// them); either every one succeeds or each gets its groups back.
Zcad::ErrorStatus zwForEachSub(ZcDbEntity* owner,
                               const std::function<Zcad::ErrorStatus(ZcDbEntity*)>& f) {
    ZwSubEntityList* l = owner->zwSubList();
    if (!l) return Zcad::eOk;
    std::vector<ZwGroupList> before;
    for (ZcDbEntity* k : l->items) {
        before.emplace_back();
        k->zwCommonOut(before.back());
        k->zwGroupsOut(before.back());
    }
    auto asWriter = [](ZcDbEntity* k, auto&& g) {
        ZcDbSlot* s = k->zwSlot();
        bool was = s && s->writer;
        if (s) s->writer = true;
        auto r = g();
        if (s) s->writer = was;
        return r;
    };
    Zcad::ErrorStatus es = Zcad::eOk;
    size_t done = 0;
    for (; done < l->items.size() && es == Zcad::eOk; done++)
        es = asWriter(l->items[done], [&] { return f(l->items[done]); });
    if (es != Zcad::eOk)
        for (size_t i = 0; i < done; i++)
            asWriter(l->items[i], [&] {
                l->items[i]->zwCommonIn(before[i]);
                return l->items[i]->zwGroupsIn(before[i]);
            });
    return es;
}

ZcDbObjectIterator* zwSubIterator(const ZcDbEntity* owner) {
    std::vector<ZcDbObjectId> ids;
    if (const ZwSubEntityList* l = owner->zwSubList())
        for (ZcDbEntity* k : l->items)
            ids.push_back(k->objectId());
    return new ZcDbObjectIterator(ids);
}

ZcDbObjectIterator::ZcDbObjectIterator(std::vector<ZcDbObjectId> ids) : m_ids(std::move(ids)) {}
void ZcDbObjectIterator::start(bool atEnd) {
    m_pos = atEnd ? static_cast<int>(m_ids.size()) - 1 : 0;
}
bool ZcDbObjectIterator::done() const {
    return m_pos < 0 || m_pos >= static_cast<int>(m_ids.size());
}
void ZcDbObjectIterator::step(bool backwards, bool skipErased) {
    do
        m_pos += backwards ? -1 : 1;
    while (skipErased && !done() && m_ids[static_cast<size_t>(m_pos)].isErased());
}
ZcDbObjectId ZcDbObjectIterator::objectId() const {
    return done() ? ZcDbObjectId() : m_ids[static_cast<size_t>(m_pos)];
}
ZcDbEntity* ZcDbObjectIterator::entity() {
    ZcDbSlot* s = objectId().slot();
    return s && s->obj ? ZcDbEntity::cast(s->obj) : nullptr;
}
bool ZcDbObjectIterator::seek(ZcDbObjectId id) {
    for (size_t i = 0; i < m_ids.size(); i++)
        if (m_ids[i] == id) {
            m_pos = static_cast<int>(i);
            return true;
        }
    return false;
}

bool zwEntitySound(const ZcDbEntity* e) {
    if (!fin(e->linetypeScale())) return false; // the one number of the common groups
    thread_local ZwGroupList g; // kept between calls: a read asks this of every entity
    g.clear();
    e->zwGroupsOut(g);
    for (const ZwGroup& x : g)
        if ((x.kind == ZwGroup::kReal && !fin(x.real)) ||
            (x.kind == ZwGroup::kPoint && !fin(x.point)))
            return false;
    ZcDbExtents ext;
    if (e->getGeomExtents(ext) == Zcad::eOk && ext.isValid() &&
        (!fin(ext.minPoint()) || !fin(ext.maxPoint())))
        return false;
    if (const ZwSubEntityList* l = e->zwSubList())
        for (ZcDbEntity* k : l->items)
            if (!zwEntitySound(k)) return false;
    return true;
}
