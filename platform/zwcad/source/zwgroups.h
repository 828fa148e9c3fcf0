// zwgroups.h - what the host's sources share about DXF group lists (not installed for
// plug-ins): making groups, taking values out of a list, and the plane of planar entities
// (DXF's object coordinate system: the normal and its arbitrary axes).
#pragma once

#include "zwstate.h"

#include <cmath>

inline bool zwFinite(double v) {
    return std::isfinite(v);
}
inline bool zwFinite(const ZcGePoint3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
inline bool zwFinite(const ZcGeVector3d& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool zwFinite(const ZcGePoint2d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
inline bool zwFinite(const ZcGeVector2d& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

inline ZwGroup gText(int code, const std::wstring& s) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kText, g.text = s;
    return g;
}
inline ZwGroup gReal(int code, double v) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kReal, g.real = v;
    return g;
}
inline ZwGroup gInt(int code, int64_t v) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kInt, g.integer = v;
    return g;
}
inline ZwGroup gPoint(int code, const ZcGePoint3d& p) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kPoint, g.point = p;
    return g;
}
inline ZwGroup gPoint2d(int code, const ZcGePoint2d& p) {
    ZwGroup g = gPoint(code, ZcGePoint3d(p.x, p.y, 0));
    g.flat = true;
    return g;
}
inline ZwGroup gVector(int code, const ZcGeVector3d& v) {
    return gPoint(code, ZcGePoint3d(v.x, v.y, v.z));
}
inline ZwGroup gRef(int code, ZcDbObjectId id) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kHandle, g.id = id;
    return g;
}
// A reference the host knows by the handle a drawing file gave (id null).
inline ZwGroup gHandleText(int code, const std::wstring& handle) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kHandle, g.text = handle;
    return g;
}

inline const ZwGroup* firstGroup(const ZwGroupList& in, int code) {
    for (const ZwGroup& g : in)
        if (g.code == code) return &g;
    return nullptr;
}
// The value of a group as a number, whatever kind it came as.
inline double groupReal(const ZwGroup& g) {
    return g.kind == ZwGroup::kInt ? static_cast<double>(g.integer) : g.real;
}
inline int64_t groupInt(const ZwGroup& g) {
    return g.kind == ZwGroup::kReal ? static_cast<int64_t>(g.real) : g.integer;
}
inline void takeReal(const ZwGroupList& in, int code, double& v) {
    if (const ZwGroup* g = firstGroup(in, code)) v = groupReal(*g);
}
inline void takeInt(const ZwGroupList& in, int code, int& v) {
    if (const ZwGroup* g = firstGroup(in, code)) v = static_cast<int>(groupInt(*g));
}
inline void takePoint(const ZwGroupList& in, int code, ZcGePoint3d& p) {
    if (const ZwGroup* g = firstGroup(in, code)) p = g->point;
}
inline void takeVector(const ZwGroupList& in, int code, ZcGeVector3d& v) {
    if (const ZwGroup* g = firstGroup(in, code)) v = g->point.asVector();
}
inline void takeText(const ZwGroupList& in, int code, std::wstring& s) {
    if (const ZwGroup* g = firstGroup(in, code)) s = g->text;
}
// The normal (DXF 210) when the entity's is not the z axis.
inline void normalOut(ZwGroupList& out, const ZcGeVector3d& n) {
    if (!n.isEqualTo(ZcGeVector3d::kZAxis)) out.push_back(gVector(210, n));
}
// A usable normal: unit length, the z axis for one of zero length.
inline ZcGeVector3d unitNormal(const ZcGeVector3d& n) {
    return n.isZeroLength() || !zwFinite(n) ? ZcGeVector3d::kZAxis : n.normal();
}

// The x and y axes of a normal's plane (DXF's arbitrary axis rule).
inline ZcGeVector3d ocsXAxis(const ZcGeVector3d& n) {
    ZcGeVector3d u = unitNormal(n);
    return u.perpVector().normal();
}
inline ZcGeVector3d ocsYAxis(const ZcGeVector3d& n) {
    ZcGeVector3d u = unitNormal(n);
    return u.crossProduct(ocsXAxis(u)).normal();
}
inline ZcGePoint3d ocsToWcs(const ZcGeVector3d& n, const ZcGePoint3d& p) {
    if (unitNormal(n).isEqualTo(ZcGeVector3d::kZAxis)) return p;
    ZcGeVector3d z = unitNormal(n);
    return ZcGePoint3d::kOrigin + ocsXAxis(z) * p.x + ocsYAxis(z) * p.y + z * p.z;
}
inline ZcGePoint3d wcsToOcs(const ZcGeVector3d& n, const ZcGePoint3d& p) {
    if (unitNormal(n).isEqualTo(ZcGeVector3d::kZAxis)) return p;
    ZcGeVector3d z = unitNormal(n), v = p.asVector();
    return {v.dotProduct(ocsXAxis(z)), v.dotProduct(ocsYAxis(z)), v.dotProduct(z)};
}
inline ZcGeVector3d ocsVectorToWcs(const ZcGeVector3d& n, const ZcGeVector3d& v) {
    return ocsToWcs(n, ZcGePoint3d::kOrigin + v).asVector();
}
inline ZcGeVector3d wcsVectorToOcs(const ZcGeVector3d& n, const ZcGeVector3d& v) {
    return wcsToOcs(n, ZcGePoint3d::kOrigin + v).asVector();
}

// How a transform acts on a planar entity: the new normal, and the rotation (radians) and
// scale it gives within the plane, and whether it mirrors the plane's orientation.
struct ZwPlanarMove {
    ZcGeVector3d normal;
    double rotation = 0, scale = 1;
    bool mirrors = false;
};
inline ZwPlanarMove zwPlanarMove(const ZcGeMatrix3d& m, const ZcGeVector3d& n) {
    ZwPlanarMove mv;
    ZcGeVector3d z = unitNormal(n), x = ocsXAxis(z);
    ZcGeVector3d mz = z, mx = x;
    mz.transformBy(m);
    mx.transformBy(m);
    mv.normal = unitNormal(mz);
    mv.scale = mx.length();
    mv.mirrors = m.det() < 0;
    // The transformed x axis in the new plane, as an angle from the new plane's x axis.
    ZcGeVector3d nx = ocsXAxis(mv.normal), ny = ocsYAxis(mv.normal);
    mv.rotation = std::atan2(mx.dotProduct(ny), mx.dotProduct(nx));
    return mv;
}
// A point of a plane (in the plane's coordinates) carried by the transform into the plane of
// the new normal.
inline ZcGePoint3d zwMoveOcsPoint(const ZcGeMatrix3d& m, const ZcGeVector3d& from,
                                  const ZcGeVector3d& to, const ZcGePoint3d& p) {
    ZcGePoint3d w = ocsToWcs(from, p);
    w.transformBy(m);
    return wcsToOcs(to, w);
}
// An angle in a plane (from the plane's x axis) carried along.
inline double zwMoveOcsAngle(const ZcGeMatrix3d& m, const ZcGeVector3d& from,
                             const ZcGeVector3d& to, double a) {
    ZcGeVector3d d = ocsVectorToWcs(from, ZcGeVector3d(std::cos(a), std::sin(a), 0));
    d.transformBy(m);
    ZcGeVector3d o = wcsVectorToOcs(to, d);
    return std::atan2(o.y, o.x);
}

// Extended data: whether the code is one of an extended-data group.
inline bool zwXdataCode(int c) {
    return c >= 1000 && c <= 1071;
}

// A setter's body: refuses a value that fails the test, else changes the field.
#define ZW_CHECKED_SET(FIELD, VALUE, TEST)                                                         \
    do {                                                                                           \
        if (!(TEST)) return Zcad::eInvalidInput;                                                   \
        assertWriteEnabled();                                                                      \
        FIELD = (VALUE);                                                                           \
        return Zcad::eOk;                                                                          \
    } while (0)
