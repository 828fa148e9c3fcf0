// curves.cpp - ELLIPSE, RAY and XLINE: their DXF groups, extents and transforms.
#include "dxfnames.h"
#include "zwgroups.h"

#include <algorithm>

// Stores an ellipse as a centre, a unit normal, a major axis vector, a ratio and two parameters,
// and a ray or construction line as a base point and a unit direction. The minor axis is not
// stored: it is worked out from the normal, the major axis and the ratio. Angles given by callers
// become parameters on the way in, while the DXF groups carry the parameters themselves. New
// geometry is checked in locals before write access is asserted, so a refusal leaves the entity as
// it was. The two line kinds share one set of helpers.
ZCRX_DEFINE_MEMBERS(ZcDbEllipse, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDbRay, ZcDbCurve)
ZCRX_DEFINE_MEMBERS(ZcDbXline, ZcDbCurve)

// ---- ELLIPSE -----------------------------------------------------------------------------------

namespace {

// Folds an angle into one turn counted from 0. std::fmod keeps the sign of its argument, so a
// negative remainder needs a turn added: -90 degrees becomes 270.
double normalAngle(double a) {
    a = std::fmod(a, 2 * M_PI);
    return a < 0 ? a + 2 * M_PI : a;
}

// A usable ellipse: a normal and a major axis perpendicular to it, a ratio in (0, 1].
bool ellipseSound(const ZcGePoint3d& c, const ZcGeVector3d& n, const ZcGeVector3d& major,
                  double ratio) {
    // Finiteness comes first because the tests below divide by lengths. The ratio may exceed 1 by
    // rounding noise of 1e-12; the callers that store it clamp it to 1.
    if (!zwFinite(c) || !zwFinite(n) || !zwFinite(major) || !zwFinite(ratio)) return false;
    if (n.isZeroLength() || major.isZeroLength() || !(ratio > 0) || ratio > 1 + 1e-12) return false;
    // Both vectors are made unit length, so the product is the cosine of the angle between them
    // and the tolerance does not depend on the size of the ellipse.
    return std::fabs(n.normal().dotProduct(major.normal())) <= 1e-9;
}

} // namespace

ZcDbEllipse::ZcDbEllipse(const ZcGePoint3d& center, const ZcGeVector3d& normal,
                         const ZcGeVector3d& majorAxis, double radiusRatio, double startAngle,
                         double endAngle) {
    // A constructor has no status to return: with unsound arguments the members keep their
    // defaults.
    if (ellipseSound(center, normal, majorAxis, radiusRatio) && zwFinite(startAngle) &&
        zwFinite(endAngle)) {
        m_center = center, m_normal = normal.normal(), m_major = majorAxis;
        m_ratio = std::min(radiusRatio, 1.0);
        // The ratio must be stored before this line, because paramAtAngle() divides by it.
        m_start = paramAtAngle(startAngle), m_end = paramAtAngle(endAngle);
        // The end is kept after the start. From 270 to 90 degrees the end becomes 450; equal
        // angles give a full turn.
        if (m_end <= m_start) m_end += 2 * M_PI;
    }
}
const wchar_t* ZcDbEllipse::zwDxfName() const {
    return L"ELLIPSE";
}
ZcGeVector3d ZcDbEllipse::minorAxis() const {
    // Perpendicular to the major axis in the ellipse's plane, and ratio times as long. The sign
    // follows the normal, so the normal decides which way the parameters run.
    return unitNormal(m_normal).crossProduct(m_major) * m_ratio;
}
Zcad::ErrorStatus ZcDbEllipse::setCenter(const ZcGePoint3d& c) {
    ZW_CHECKED_SET(m_center, c, zwFinite(c));
}
Zcad::ErrorStatus ZcDbEllipse::setRadiusRatio(double r) {
    ZW_CHECKED_SET(m_ratio, r, zwFinite(r) && r > 0 && r <= 1);
}
Zcad::ErrorStatus ZcDbEllipse::set(const ZcGePoint3d& center, const ZcGeVector3d& normal,
                                   const ZcGeVector3d& majorAxis, double radiusRatio,
                                   double startAngle, double endAngle) {
    if (!ellipseSound(center, normal, majorAxis, radiusRatio) || !zwFinite(startAngle) ||
        !zwFinite(endAngle))
        return Zcad::eInvalidInput;
    // Asserted before the first assignment, since for an entity in a database this call records
    // the state that cancel() goes back to.
    assertWriteEnabled();
    m_center = center, m_normal = normal.normal(), m_major = majorAxis;
    m_ratio = std::min(radiusRatio, 1.0);
    m_start = paramAtAngle(startAngle), m_end = paramAtAngle(endAngle);
    if (m_end <= m_start) m_end += 2 * M_PI;
    return Zcad::eOk;
}
// Only finiteness is checked, so the start may come to lie after the end; getGeomExtents() allows
// for that.
Zcad::ErrorStatus ZcDbEllipse::setStartParam(double t) {
    ZW_CHECKED_SET(m_start, t, zwFinite(t));
}
Zcad::ErrorStatus ZcDbEllipse::setEndParam(double t) {
    ZW_CHECKED_SET(m_end, t, zwFinite(t));
}
Zcad::ErrorStatus ZcDbEllipse::setStartAngle(double a) {
    // Converted with the ratio in force now. A later setRadiusRatio() keeps the parameter, so the
    // angle it stands for changes.
    return zwFinite(a) ? setStartParam(paramAtAngle(a)) : Zcad::eInvalidInput;
}
Zcad::ErrorStatus ZcDbEllipse::setEndAngle(double a) {
    return zwFinite(a) ? setEndParam(paramAtAngle(a)) : Zcad::eInvalidInput;
}
// The point at parameter t lies at angle atan2(ratio sin t, cos t) from the major axis; a full
// turn stays a full turn.
double ZcDbEllipse::angleAtParam(double t) const {
    double a = normalAngle(std::atan2(m_ratio * std::sin(t), std::cos(t)));
    return t != 0 && a == 0 && normalAngle(t) == 0 ? 2 * M_PI : a;
}
// The inverse of angleAtParam(): the sine is divided by the ratio and atan2 keeps the quadrant.
// With ratio 0.5, 45 degrees gives atan2(1.414, 0.707), a parameter of about 63.4 degrees.
double ZcDbEllipse::paramAtAngle(double a) const {
    double t = normalAngle(std::atan2(std::sin(a) / m_ratio, std::cos(a)));
    return a != 0 && t == 0 && normalAngle(a) == 0 ? 2 * M_PI : t;
}
bool ZcDbEllipse::isClosed() const {
    return std::fabs(m_end - m_start) >= 2 * M_PI - 1e-10;
}
Zcad::ErrorStatus ZcDbEllipse::getPointAtParam(double t, ZcGePoint3d& p) const {
    if (!zwFinite(t)) return Zcad::eInvalidInput;
    // Parameter 0 is the tip of the major axis and a quarter turn the tip of the minor axis.
    p = m_center + m_major * std::cos(t) + minorAxis() * std::sin(t);
    return Zcad::eOk;
}
void ZcDbEllipse::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassEllipse));
    out.push_back(gPoint(10, m_center));
    out.push_back(gVector(11, m_major));
    normalOut(out, m_normal);
    out.push_back(gReal(40, m_ratio));
    out.push_back(gReal(41, m_start));
    out.push_back(gReal(42, m_end));
}
Zcad::ErrorStatus ZcDbEllipse::zwGroupsIn(const ZwGroupList& in) {
    // The locals start from the present values and are checked together, so a refused list changes
    // nothing. ZcDbObject::cancel() also comes through here with the groups zwGroupsOut() wrote.
    ZcGePoint3d c = m_center;
    ZcGeVector3d major = m_major, n = m_normal;
    double ratio = m_ratio, start = m_start, end = m_end;
    takePoint(in, 10, c);
    takeVector(in, 11, major);
    takeVector(in, 210, n);
    takeReal(in, 40, ratio);
    takeReal(in, 41, start);
    takeReal(in, 42, end);
    if (!ellipseSound(c, n, major, ratio) || !zwFinite(start) || !zwFinite(end))
        return Zcad::eInvalidInput;
    m_center = c, m_major = major, m_normal = n.normal();
    m_ratio = std::min(ratio, 1.0), m_start = start, m_end = end;
    return Zcad::eOk;
}
// Each coordinate is extreme where its derivative vanishes (two parameters) or at the ends.
Zcad::ErrorStatus ZcDbEllipse::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    ZcGeVector3d a = m_major, b = minorAxis();
    double lo = m_start, hi = m_end;
    // Brings the end past the start for the range test below: from 350 to 10 degrees is searched
    // as 350 to 370.
    while (hi < lo)
        hi += 2 * M_PI;
    auto add = [&](double t) {
        ZcGePoint3d p;
        getPointAtParam(t, p);
        ext.addPoint(p);
    };
    add(lo), add(hi);
    double ca[3] = {a.x, a.y, a.z}, cb[3] = {b.x, b.y, b.z};
    for (int k = 0; k < 3; k++) {
        // A coordinate runs as a cos t + b sin t about the centre, so its derivative vanishes at
        // atan2(b, a) and every half turn from there. The nine steps reach all such parameters
        // strictly between -4 pi and 4 pi; those outside the arc are passed over.
        double t0 = std::atan2(cb[k], ca[k]);
        for (int j = -4; j <= 4; j++) {
            double t = t0 + j * M_PI;
            if (t >= lo && t <= hi) add(t);
        }
    }
    return Zcad::eOk;
}
// The axes are carried as vectors; the parameters stay (a mirror turns the normal round). A
// transform that does not keep the axes perpendicular and their ratio is refused.
Zcad::ErrorStatus ZcDbEllipse::transformBy(const ZcGeMatrix3d& m) {
    // Asked before anything changes, so that the extended data cannot turn out to be unmovable
    // once the axes have been replaced.
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZcGePoint3d c = m_center;
    c.transformBy(m);
    ZcGeVector3d a = m_major, b = minorAxis();
    a.transformBy(m);
    b.transformBy(m);
    if (!zwFinite(c) || !zwFinite(a) || !zwFinite(b) || a.isZeroLength() || b.isZeroLength())
        return Zcad::eInvalidInput;
    // Both tolerances are relative, so size does not matter. Doubling everything passes, while
    // stretching along one axis alone changes the ratio and is refused.
    if (std::fabs(a.dotProduct(b)) > 1e-9 * a.length() * b.length() ||
        std::fabs(b.length() / a.length() - m_ratio) > 1e-9 * m_ratio)
        return Zcad::eNotApplicable;
    assertWriteEnabled();
    // Taking the normal from the moved axes makes minorAxis() give the moved minor axis again,
    // after a mirror too.
    m_center = c, m_major = a, m_normal = a.crossProduct(b).normal();
    return xDataTransformBy(m);
}

// ---- RAY and XLINE -----------------------------------------------------------------------------

namespace {

// Base point and unit direction of both kinds.
Zcad::ErrorStatus setLineDir(ZcDbEntity* e, ZcGeVector3d& dir, const ZcGeVector3d& d) {
    // dir is a member of e, passed by reference; it is stored at unit length whatever length the
    // caller gave.
    if (!zwFinite(d) || d.isZeroLength()) return Zcad::eInvalidInput;
    e->assertWriteEnabled();
    dir = d.normal();
    return Zcad::eOk;
}
void lineOut(ZwGroupList& out, const wchar_t* marker, const ZcGePoint3d& base,
             const ZcGeVector3d& dir) {
    out.push_back(gText(100, marker));
    out.push_back(gPoint(10, base));
    out.push_back(gVector(11, dir));
}
Zcad::ErrorStatus lineIn(const ZwGroupList& in, ZcGePoint3d& base, ZcGeVector3d& dir) {
    ZcGeVector3d d = dir;
    takeVector(in, 11, d);
    // The direction is judged before the base point is read, so a refused list leaves both as they
    // were.
    if (!zwFinite(d) || d.isZeroLength()) return Zcad::eInvalidInput;
    takePoint(in, 10, base);
    dir = d.normal();
    return Zcad::eOk;
}
Zcad::ErrorStatus lineMove(ZcDbEntity* e, const ZcGeMatrix3d& m, ZcGePoint3d& base,
                           ZcGeVector3d& dir) {
    if (!e->zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZcGePoint3d b = base;
    ZcGeVector3d d = dir;
    b.transformBy(m);
    d.transformBy(m);
    if (!zwFinite(b) || !zwFinite(d) || d.isZeroLength()) return Zcad::eInvalidInput;
    e->assertWriteEnabled();
    // Made unit length again, so a scale does not build up in the direction: (1,0,0) scaled by 3
    // is stored as (1,0,0).
    base = b, dir = d.normal();
    return e->xDataTransformBy(m);
}

} // namespace

const wchar_t* ZcDbRay::zwDxfName() const {
    return L"RAY";
}
Zcad::ErrorStatus ZcDbRay::setBasePoint(const ZcGePoint3d& p) {
    ZW_CHECKED_SET(m_base, p, zwFinite(p));
}
Zcad::ErrorStatus ZcDbRay::setUnitDir(const ZcGeVector3d& d) {
    return setLineDir(this, m_dir, d);
}
Zcad::ErrorStatus ZcDbRay::setSecondPoint(const ZcGePoint3d& p) {
    // The direction is taken from the present base point, so set that first; moving the base later
    // keeps the direction. A point equal to the base gives a zero vector, which setLineDir()
    // refuses.
    return zwFinite(p) ? setUnitDir(p - m_base) : Zcad::eInvalidInput;
}
void ZcDbRay::zwGroupsOut(ZwGroupList& out) const {
    lineOut(out, kDxfSubclassRay, m_base, m_dir);
}
Zcad::ErrorStatus ZcDbRay::zwGroupsIn(const ZwGroupList& in) {
    return lineIn(in, m_base, m_dir);
}
// Unbounded: no extents.
Zcad::ErrorStatus ZcDbRay::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    return Zcad::eInvalidExtents;
}
Zcad::ErrorStatus ZcDbRay::transformBy(const ZcGeMatrix3d& m) {
    return lineMove(this, m, m_base, m_dir);
}

const wchar_t* ZcDbXline::zwDxfName() const {
    return L"XLINE";
}
Zcad::ErrorStatus ZcDbXline::setBasePoint(const ZcGePoint3d& p) {
    ZW_CHECKED_SET(m_base, p, zwFinite(p));
}
Zcad::ErrorStatus ZcDbXline::setUnitDir(const ZcGeVector3d& d) {
    return setLineDir(this, m_dir, d);
}
Zcad::ErrorStatus ZcDbXline::setSecondPoint(const ZcGePoint3d& p) {
    return zwFinite(p) ? setUnitDir(p - m_base) : Zcad::eInvalidInput;
}
void ZcDbXline::zwGroupsOut(ZwGroupList& out) const {
    lineOut(out, kDxfSubclassXline, m_base, m_dir);
}
Zcad::ErrorStatus ZcDbXline::zwGroupsIn(const ZwGroupList& in) {
    return lineIn(in, m_base, m_dir);
}
Zcad::ErrorStatus ZcDbXline::getGeomExtents(ZcDbExtents& ext) const {
    // Emptied even though the call fails, so the caller is not left with the extents of an earlier
    // entity.
    ext = ZcDbExtents();
    return Zcad::eInvalidExtents;
}
Zcad::ErrorStatus ZcDbXline::transformBy(const ZcGeMatrix3d& m) {
    return lineMove(this, m, m_base, m_dir);
}
