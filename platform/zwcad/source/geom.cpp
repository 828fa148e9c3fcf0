// geom.cpp - the out-of-line parts of the geometry classes: rotations, matrix products and
// inverse, line intersection and reflection.
#include "zcgeom.h"

// Does the arithmetic behind points, vectors, 4x4 matrices and unbounded 3D lines. Matrices act on
// column vectors: the upper-left 3x3 turns and scales, and the fourth column moves. Points take
// both parts, vectors just the first. The set functions start from the identity, overwrite what
// they need and return the matrix itself for chaining. Both two-line functions solve the same pair
// of equations for the closest approach and differ in how they treat parallel lines.
ZcGeTol ZcGeContext::gTol;
const ZcGePoint2d ZcGePoint2d::kOrigin(0, 0);
const ZcGePoint3d ZcGePoint3d::kOrigin(0, 0, 0);
const ZcGeVector3d ZcGeVector3d::kXAxis(1, 0, 0);
const ZcGeVector3d ZcGeVector3d::kYAxis(0, 1, 0);
const ZcGeVector3d ZcGeVector3d::kZAxis(0, 0, 1);
// The identity of vector addition, hence zero length; it has no direction to normalize.
const ZcGeVector3d ZcGeVector3d::kIdentity(0, 0, 0);
const ZcGeMatrix3d ZcGeMatrix3d::kIdentity;

// Reflects through the foot of the perpendicular, so the result is twice the foot minus the point.
// The projection is not divided by the direction's squared length, so direction() has to be of
// unit length. With the x axis as line, (3, 4) has its foot at (3, 0) and becomes (3, -4).
ZcGePoint2d& ZcGePoint2d::mirror(const ZcGeLine2d& line) {
    ZcGePoint2d o = line.pointOnLine();
    ZcGeVector2d d = line.direction();
    ZcGeVector2d v = *this - o;
    double t = v.dotProduct(d);
    ZcGePoint2d foot = o + d * t;
    x = 2 * foot.x - x;
    y = 2 * foot.y - y;
    return *this;
}

ZcGeVector3d& ZcGeVector3d::rotateBy(double angle, const ZcGeVector3d& axis) {
    return transformBy(ZcGeMatrix3d::rotation(angle, axis));
}

ZcGeVector3d& ZcGeVector3d::transformBy(const ZcGeMatrix3d& m) {
    const double(*e)[4] = m.entry;
    // Built in full before the assignment, because each component needs the old x, y and z. The
    // fourth column is left out: moving a direction does not change it.
    ZcGeVector3d r(e[0][0] * x + e[0][1] * y + e[0][2] * z, e[1][0] * x + e[1][1] * y + e[1][2] * z,
                   e[2][0] * x + e[2][1] * y + e[2][2] * z);
    return *this = r;
}

ZcGePoint3d& ZcGePoint3d::transformBy(const ZcGeMatrix3d& m) {
    return *this = m * *this;
}

ZcGePoint3d operator*(const ZcGeMatrix3d& m, const ZcGePoint3d& p) {
    const double(*e)[4] = m.entry;
    // The bottom row is ignored and nothing is divided by a fourth coordinate, so this holds for
    // affine matrices, not perspective ones.
    return {e[0][0] * p.x + e[0][1] * p.y + e[0][2] * p.z + e[0][3],
            e[1][0] * p.x + e[1][1] * p.y + e[1][2] * p.z + e[1][3],
            e[2][0] * p.x + e[2][1] * p.y + e[2][2] * p.z + e[2][3]};
}

ZcGeMatrix3d& ZcGeMatrix3d::setToScaling(double s, const ZcGePoint3d& c) {
    setToIdentity();
    for (int i = 0; i < 3; i++)
        entry[i][i] = s;
    // Keeps c fixed: for c.x = 5 and s = 2 the entry is -5, and 2 * 5 - 5 is 5 again.
    entry[0][3] = c.x * (1 - s);
    entry[1][3] = c.y * (1 - s);
    entry[2][3] = c.z * (1 - s);
    return *this;
}

// Rodrigues' rotation about an axis through center.
ZcGeMatrix3d& ZcGeMatrix3d::setToRotation(double angle, const ZcGeVector3d& axis,
                                          const ZcGePoint3d& c) {
    setToIdentity();
    // The formula below needs a unit axis; normalizing here lets callers pass one of another
    // length.
    ZcGeVector3d u = axis.normal();
    double cs = std::cos(angle), sn = std::sin(angle), t = 1 - cs;
    double r[3][3] = {{t * u.x * u.x + cs, t * u.x * u.y - sn * u.z, t * u.x * u.z + sn * u.y},
                      {t * u.x * u.y + sn * u.z, t * u.y * u.y + cs, t * u.y * u.z - sn * u.x},
                      {t * u.x * u.z - sn * u.y, t * u.y * u.z + sn * u.x, t * u.z * u.z + cs}};
    double cv[3] = {c.x, c.y, c.z};
    for (int i = 0; i < 3; i++) {
        // The shift is c minus the rotated c, which leaves the center in place. A quarter turn
        // about z through (1, 0, 0) sends c to (0, 1, 0), so the shift is (1, -1, 0).
        double shift = cv[i];
        for (int j = 0; j < 3; j++) {
            entry[i][j] = r[i][j];
            shift -= r[i][j] * cv[j];
        }
        entry[i][3] = shift;
    }
    return *this;
}

ZcGeMatrix3d& ZcGeMatrix3d::setCoordSystem(const ZcGePoint3d& o, const ZcGeVector3d& xa,
                                           const ZcGeVector3d& ya, const ZcGeVector3d& za) {
    setToIdentity();
    // The axes become the columns, so (1, 0, 0) maps to o + xa. They are taken as given, neither
    // normalized nor checked for being perpendicular.
    const ZcGeVector3d* ax[3] = {&xa, &ya, &za};
    for (int j = 0; j < 3; j++) {
        entry[0][j] = ax[j]->x;
        entry[1][j] = ax[j]->y;
        entry[2][j] = ax[j]->z;
    }
    entry[0][3] = o.x, entry[1][3] = o.y, entry[2][3] = o.z;
    return *this;
}

// The product applied to a point does m first and this matrix second, so the order of the operands
// matters.
ZcGeMatrix3d ZcGeMatrix3d::operator*(const ZcGeMatrix3d& m) const {
    ZcGeMatrix3d r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0;
            for (int k = 0; k < 4; k++)
                s += entry[i][k] * m.entry[k][j];
            r.entry[i][j] = s;
        }
    return r;
}

// Covers the 3x3 part alone, as the translation has no effect on volume; a negative result means
// the matrix mirrors.
double ZcGeMatrix3d::det() const {
    const double(*a)[4] = entry;
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

ZcGeMatrix3d ZcGeMatrix3d::inverse() const {
    double d = det();
    // A singular matrix comes back unchanged, with no error, so a caller that must know tests
    // det() first.
    if (std::fabs(d) < 1e-300) return *this;
    const double(*a)[4] = entry;
    // The bottom row is not written below and stays as the default constructor sets it.
    ZcGeMatrix3d r;
    r.entry[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / d;
    r.entry[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / d;
    r.entry[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / d;
    r.entry[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / d;
    r.entry[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / d;
    r.entry[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / d;
    r.entry[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / d;
    r.entry[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / d;
    r.entry[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / d;
    // Undoes the translation through the inverted 3x3 part, which therefore has to be filled
    // first. Scaling by 2 with a shift of 6 inverts to 0.5 and -3.
    for (int i = 0; i < 3; i++)
        r.entry[i][3] =
            -(r.entry[i][0] * a[0][3] + r.entry[i][1] * a[1][3] + r.entry[i][2] * a[2][3]);
    return r;
}

double ZcGeMatrix3d::scale() const {
    // Takes the longest column, so uneven scaling yields the largest stretch of an axis and a
    // mirror still yields a positive factor.
    double best = 0;
    for (int j = 0; j < 3; j++) {
        double l = std::sqrt(entry[0][j] * entry[0][j] + entry[1][j] * entry[1][j] +
                             entry[2][j] * entry[2][j]);
        if (l > best) best = l;
    }
    return best;
}

bool ZcGeMatrix3d::isEqualTo(const ZcGeMatrix3d& m, const ZcGeTol& tol) const {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (std::fabs(entry[i][j] - m.entry[i][j]) > tol.equalVector()) return false;
    return true;
}

// Closest points of the two lines; they intersect when those coincide within tol.
bool ZcGeLine3d::intersectWith(const ZcGeLine3d& other, ZcGePoint3d& out,
                               const ZcGeTol& tol) const {
    ZcGeVector3d d1 = m_dir, d2 = other.m_dir;
    ZcGeVector3d w = m_point - other.m_point;
    double a = d1.dotProduct(d1), b = d1.dotProduct(d2), c = d2.dotProduct(d2);
    double d = d1.dotProduct(w), e = d2.dotProduct(w);
    // Equals a * c times the squared sine of the angle between the lines, so the test below does
    // not depend on the lengths of the directions. Parallel lines are refused even when they
    // coincide.
    double den = a * c - b * b;
    if (a == 0 || c == 0 || std::fabs(den) <= 1e-12 * a * c) return false;
    double s = (b * e - c * d) / den, t = (a * e - b * d) / den;
    ZcGePoint3d p1 = m_point + d1 * s, p2 = other.m_point + d2 * t;
    // Skew lines have a closest approach too, but with a gap; out is written only once the gap
    // passes.
    if (!p1.isEqualTo(p2, tol)) return false;
    out = p1;
    return true;
}

ZcGePoint3d ZcGeLine3d::closestPointTo(const ZcGeLine3d& other, ZcGePoint3d& onOther,
                                       const ZcGeTol& tol) const {
    ZcGeVector3d d1 = m_dir, d2 = other.m_dir;
    ZcGeVector3d w = m_point - other.m_point;
    double a = d1.dotProduct(d1), b = d1.dotProduct(d2), c = d2.dotProduct(d2);
    double d = d1.dotProduct(w), e = d2.dotProduct(w);
    double den = a * c - b * b;
    // Parallel within the tolerance's angle (sin^2 of the angle below its square).
    double parallel = tol.equalVector() * tol.equalVector() * a * c;
    if (a == 0 || c == 0 || !(den > parallel)) {
        // No unique closest pair exists here, so m_point is projected onto the other line and
        // back. A zero direction reduces its line to its base point.
        onOther = other.closestPointTo(m_point);
        return a == 0 ? m_point : closestPointTo(onOther);
    }
    double s = (b * e - c * d) / den, t = (a * e - b * d) / den;
    onOther = other.m_point + d2 * t;
    return m_point + d1 * s;
}

ZcGePoint3d ZcGeLine3d::closestPointTo(const ZcGePoint3d& p) const {
    double l2 = m_dir.dotProduct(m_dir);
    if (l2 == 0) return m_point;
    // Dividing by the squared length makes the result independent of how long m_dir is.
    return m_point + m_dir * ((p - m_point).dotProduct(m_dir) / l2);
}
