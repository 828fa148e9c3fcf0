// zcgeom.h - geometry classes of the stand-in CAD host: tolerances, 2-D and 3-D points and
// vectors, the 4x4 matrix, 2-D and 3-D lines. Header-only; points compare with a tolerance
// (ZcGeContext::gTol by default, 1e-10 on points and vectors as in the host).
#pragma once

#include "zcbase.h"

#include <cmath>

class ZcGeTol {
  public:
    ZcGeTol() = default;
    double equalPoint() const { return m_point; }
    double equalVector() const { return m_vector; }
    void setEqualPoint(double v) { m_point = v; }
    void setEqualVector(double v) { m_vector = v; }

  private:
    double m_point = 1e-10;
    double m_vector = 1e-10;
};

struct ZcGeContext {
    static ZcGeTol gTol; // the host's global tolerance
};

class ZcGeMatrix3d;
class ZcGeLine2d;

class ZcGeVector2d {
  public:
    double x = 0, y = 0;
    ZcGeVector2d() = default;
    ZcGeVector2d(double ax, double ay) : x(ax), y(ay) {}
    double length() const { return std::hypot(x, y); }
    double angle() const {
        double a = std::atan2(y, x);
        return a < 0 ? a + 2 * M_PI : a;
    }
    ZcGeVector2d operator*(double s) const { return {x * s, y * s}; }
    ZcGeVector2d operator+(const ZcGeVector2d& v) const { return {x + v.x, y + v.y}; }
    ZcGeVector2d operator-(const ZcGeVector2d& v) const { return {x - v.x, y - v.y}; }
    double dotProduct(const ZcGeVector2d& v) const { return x * v.x + y * v.y; }
};

class ZcGePoint2d {
  public:
    double x = 0, y = 0;
    ZcGePoint2d() = default;
    ZcGePoint2d(double ax, double ay) : x(ax), y(ay) {}
    static const ZcGePoint2d kOrigin;
    ZcGePoint2d operator+(const ZcGeVector2d& v) const { return {x + v.x, y + v.y}; }
    ZcGePoint2d operator-(const ZcGeVector2d& v) const { return {x - v.x, y - v.y}; }
    ZcGeVector2d operator-(const ZcGePoint2d& p) const { return {x - p.x, y - p.y}; }
    double distanceTo(const ZcGePoint2d& p) const { return std::hypot(x - p.x, y - p.y); }
    bool isEqualTo(const ZcGePoint2d& p, const ZcGeTol& tol = ZcGeContext::gTol) const {
        return distanceTo(p) <= tol.equalPoint();
    }
    bool operator==(const ZcGePoint2d& p) const { return isEqualTo(p); }
    ZcGePoint2d& mirror(const ZcGeLine2d& line); // reflect about the line
};

class ZcGeVector3d {
  public:
    double x = 0, y = 0, z = 0;
    ZcGeVector3d() = default;
    ZcGeVector3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    static const ZcGeVector3d kXAxis, kYAxis, kZAxis, kIdentity;
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    bool isZeroLength(const ZcGeTol& tol = ZcGeContext::gTol) const {
        return length() <= tol.equalVector();
    }
    ZcGeVector3d normal(const ZcGeTol& tol = ZcGeContext::gTol) const {
        double l = length();
        return l <= tol.equalVector() ? *this : ZcGeVector3d(x / l, y / l, z / l);
    }
    ZcGeVector3d& normalize(const ZcGeTol& tol = ZcGeContext::gTol) {
        *this = normal(tol);
        return *this;
    }
    double dotProduct(const ZcGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    ZcGeVector3d crossProduct(const ZcGeVector3d& v) const {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    // A vector perpendicular to this one (the host's arbitrary-axis choice).
    ZcGeVector3d perpVector() const {
        if (std::fabs(x) < 1.0 / 64 && std::fabs(y) < 1.0 / 64) return kYAxis.crossProduct(*this);
        return kZAxis.crossProduct(*this);
    }
    // Rotation by angle (radians, counter-clockwise) about the axis.
    ZcGeVector3d& rotateBy(double angle, const ZcGeVector3d& axis);
    ZcGeVector3d& transformBy(const ZcGeMatrix3d& m);
    double angleTo(const ZcGeVector3d& v) const {
        return std::atan2(crossProduct(v).length(), dotProduct(v));
    }
    bool isEqualTo(const ZcGeVector3d& v, const ZcGeTol& tol = ZcGeContext::gTol) const {
        return (*this - v).length() <= tol.equalVector();
    }
    bool operator==(const ZcGeVector3d& v) const { return isEqualTo(v); }
    ZcGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    ZcGeVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    ZcGeVector3d operator+(const ZcGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    ZcGeVector3d operator-(const ZcGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    ZcGeVector3d operator-() const { return {-x, -y, -z}; }
};

class ZcGePoint3d {
  public:
    double x = 0, y = 0, z = 0;
    ZcGePoint3d() = default;
    ZcGePoint3d(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    static const ZcGePoint3d kOrigin;
    ZcGePoint3d operator+(const ZcGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    ZcGePoint3d operator-(const ZcGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    ZcGeVector3d operator-(const ZcGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    ZcGePoint3d& operator+=(const ZcGeVector3d& v) {
        x += v.x, y += v.y, z += v.z;
        return *this;
    }
    double distanceTo(const ZcGePoint3d& p) const { return (*this - p).length(); }
    bool isEqualTo(const ZcGePoint3d& p, const ZcGeTol& tol = ZcGeContext::gTol) const {
        return distanceTo(p) <= tol.equalPoint();
    }
    bool operator==(const ZcGePoint3d& p) const { return isEqualTo(p); }
    bool operator!=(const ZcGePoint3d& p) const { return !isEqualTo(p); }
    ZcGePoint3d& transformBy(const ZcGeMatrix3d& m);
    ZcGePoint2d convert2d() const { return {x, y}; }
    ZcGeVector3d asVector() const { return {x, y, z}; }
};

ZcGePoint3d operator*(const ZcGeMatrix3d& m, const ZcGePoint3d& p);

// Affine 4x4 matrix acting on column vectors (p' = M p).
class ZcGeMatrix3d {
  public:
    double entry[4][4];
    ZcGeMatrix3d() { setToIdentity(); }
    static const ZcGeMatrix3d kIdentity;
    ZcGeMatrix3d& setToIdentity() {
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                entry[r][c] = r == c ? 1.0 : 0.0;
        return *this;
    }
    ZcGeMatrix3d& setToTranslation(const ZcGeVector3d& v) {
        setToIdentity();
        entry[0][3] = v.x, entry[1][3] = v.y, entry[2][3] = v.z;
        return *this;
    }
    ZcGeMatrix3d& setToScaling(double s, const ZcGePoint3d& center = ZcGePoint3d::kOrigin);
    ZcGeMatrix3d& setToRotation(double angle, const ZcGeVector3d& axis,
                                const ZcGePoint3d& center = ZcGePoint3d::kOrigin);
    // Maps the world coordinate system onto the one given by origin and axes.
    ZcGeMatrix3d& setCoordSystem(const ZcGePoint3d& origin, const ZcGeVector3d& xAxis,
                                 const ZcGeVector3d& yAxis, const ZcGeVector3d& zAxis);
    static ZcGeMatrix3d translation(const ZcGeVector3d& v) {
        return ZcGeMatrix3d().setToTranslation(v);
    }
    static ZcGeMatrix3d scaling(double s, const ZcGePoint3d& c = ZcGePoint3d::kOrigin) {
        return ZcGeMatrix3d().setToScaling(s, c);
    }
    static ZcGeMatrix3d rotation(double a, const ZcGeVector3d& axis,
                                 const ZcGePoint3d& c = ZcGePoint3d::kOrigin) {
        return ZcGeMatrix3d().setToRotation(a, axis, c);
    }
    ZcGeMatrix3d operator*(const ZcGeMatrix3d& m) const;
    ZcGeMatrix3d& preMultBy(const ZcGeMatrix3d& m) { return *this = m * *this; }
    ZcGeMatrix3d& postMultBy(const ZcGeMatrix3d& m) { return *this = *this * m; }
    // Inverse of the affine matrix; a singular matrix is returned unchanged.
    ZcGeMatrix3d inverse() const;
    ZcGeMatrix3d& invert() { return *this = inverse(); }
    double det() const;
    // Largest scale factor of the linear part (the host's uniform-scale answer).
    double scale() const;
    bool isEqualTo(const ZcGeMatrix3d& m, const ZcGeTol& tol = ZcGeContext::gTol) const;
    bool operator==(const ZcGeMatrix3d& m) const { return isEqualTo(m); }
};

class ZcGeLine3d {
  public:
    ZcGeLine3d() = default;
    ZcGeLine3d(const ZcGePoint3d& p, const ZcGeVector3d& dir) : m_point(p), m_dir(dir) {}
    ZcGeLine3d(const ZcGePoint3d& a, const ZcGePoint3d& b) : m_point(a), m_dir(b - a) {}
    ZcGeLine3d& set(const ZcGePoint3d& p, const ZcGeVector3d& dir) {
        m_point = p, m_dir = dir;
        return *this;
    }
    ZcGePoint3d pointOnLine() const { return m_point; }
    ZcGeVector3d direction() const { return m_dir.normal(); }
    // Intersection of two lines; false when they are parallel or skew (beyond tol).
    bool intersectWith(const ZcGeLine3d& other, ZcGePoint3d& out,
                       const ZcGeTol& tol = ZcGeContext::gTol) const;
    ZcGePoint3d closestPointTo(const ZcGePoint3d& p) const;
    // The point of this line closest to the other line, and in onOther the matching point of
    // the other; for parallel lines (within tol) this line's point and its foot on the other.
    ZcGePoint3d closestPointTo(const ZcGeLine3d& other, ZcGePoint3d& onOther,
                               const ZcGeTol& tol = ZcGeContext::gTol) const;
    double distanceTo(const ZcGePoint3d& p) const { return closestPointTo(p).distanceTo(p); }
    bool isOn(const ZcGePoint3d& p, const ZcGeTol& tol = ZcGeContext::gTol) const {
        return closestPointTo(p).isEqualTo(p, tol);
    }

  private:
    ZcGePoint3d m_point;
    ZcGeVector3d m_dir{1, 0, 0};
};

class ZcGeLine2d {
  public:
    ZcGeLine2d() = default;
    ZcGeLine2d(const ZcGePoint2d& p, const ZcGeVector2d& dir) : m_point(p), m_dir(dir) {}
    ZcGeLine2d(const ZcGePoint2d& a, const ZcGePoint2d& b) : m_point(a), m_dir(b - a) {}
    ZcGePoint2d pointOnLine() const { return m_point; }
    ZcGeVector2d direction() const {
        double l = m_dir.length();
        return l > 0 ? ZcGeVector2d(m_dir.x / l, m_dir.y / l) : m_dir;
    }

  private:
    ZcGePoint2d m_point;
    ZcGeVector2d m_dir{1, 0};
};

typedef ZcArray<ZcGePoint3d> ZcGePoint3dArray;
typedef ZcArray<ZcGePoint2d> ZcGePoint2dArray;
typedef ZcArray<double> ZcGeDoubleArray;

// Scale factors along x, y and z (a block reference's).
class ZcGeScale3d {
  public:
    double sx = 1, sy = 1, sz = 1;
    ZcGeScale3d() = default;
    explicit ZcGeScale3d(double s) : sx(s), sy(s), sz(s) {}
    ZcGeScale3d(double x, double y, double z) : sx(x), sy(y), sz(z) {}
};

// Bounded segments and circular arcs, as a polyline gives its pieces. An arc runs
// counter-clockwise from startAng to endAng (radians, endAng > startAng) about its centre; a
// clockwise one (isClockWise) runs from the point at endAng back to the point at startAng.
class ZcGeLineSeg2d {
  public:
    ZcGeLineSeg2d() = default;
    ZcGeLineSeg2d(const ZcGePoint2d& a, const ZcGePoint2d& b) : m_start(a), m_end(b) {}
    ZcGePoint2d startPoint() const { return m_start; }
    ZcGePoint2d endPoint() const { return m_end; }
    double length() const { return m_start.distanceTo(m_end); }

  private:
    ZcGePoint2d m_start, m_end;
};

class ZcGeLineSeg3d {
  public:
    ZcGeLineSeg3d() = default;
    ZcGeLineSeg3d(const ZcGePoint3d& a, const ZcGePoint3d& b) : m_start(a), m_end(b) {}
    ZcGePoint3d startPoint() const { return m_start; }
    ZcGePoint3d endPoint() const { return m_end; }
    double length() const { return m_start.distanceTo(m_end); }

  private:
    ZcGePoint3d m_start, m_end;
};

class ZcGeCircArc2d {
  public:
    ZcGeCircArc2d() = default;
    ZcGeCircArc2d(const ZcGePoint2d& c, double r, double startAng, double endAng, bool cw)
        : m_center(c), m_radius(r), m_start(startAng), m_end(endAng), m_cw(cw) {}
    ZcGePoint2d center() const { return m_center; }
    double radius() const { return m_radius; }
    double startAng() const { return m_start; }
    double endAng() const { return m_end; }
    bool isClockWise() const { return m_cw; }
    // The points where the arc begins and ends in its own direction.
    ZcGePoint2d startPoint() const { return at(m_cw ? m_end : m_start); }
    ZcGePoint2d endPoint() const { return at(m_cw ? m_start : m_end); }

  private:
    ZcGePoint2d at(double a) const {
        return {m_center.x + m_radius * std::cos(a), m_center.y + m_radius * std::sin(a)};
    }
    ZcGePoint2d m_center;
    double m_radius = 0, m_start = 0, m_end = 0;
    bool m_cw = false;
};

// A circular arc in space: centre, the normal of its plane, the radius and the angles from
// the reference vector (counter-clockwise about the normal).
class ZcGeCircArc3d {
  public:
    ZcGeCircArc3d() = default;
    ZcGeCircArc3d(const ZcGePoint3d& c, const ZcGeVector3d& n, const ZcGeVector3d& ref, double r,
                  double startAng, double endAng)
        : m_center(c), m_normal(n), m_ref(ref), m_radius(r), m_start(startAng), m_end(endAng) {}
    ZcGePoint3d center() const { return m_center; }
    ZcGeVector3d normal() const { return m_normal; }
    ZcGeVector3d refVec() const { return m_ref; }
    double radius() const { return m_radius; }
    double startAng() const { return m_start; }
    double endAng() const { return m_end; }
    ZcGePoint3d startPoint() const { return at(m_start); }
    ZcGePoint3d endPoint() const { return at(m_end); }

  private:
    ZcGePoint3d at(double a) const {
        ZcGeVector3d y = m_normal.crossProduct(m_ref);
        return m_center + m_ref * (m_radius * std::cos(a)) + y * (m_radius * std::sin(a));
    }
    ZcGePoint3d m_center;
    ZcGeVector3d m_normal{0, 0, 1}, m_ref{1, 0, 0};
    double m_radius = 0, m_start = 0, m_end = 0;
};
