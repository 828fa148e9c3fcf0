// splines.cpp - SPLINE: the NURBS curve by its control polygon or by fit points, its DXF groups,
// the interpolation that turns fit points into the cubic through them, and exact evaluation
// of points and first derivatives (zcdb.h says which rules apply).
#include "dxfnames.h"
#include "zwgroups.h"

#include <algorithm>

// Stores a spline either as a control polygon with knots and weights or as fit points, and answers
// every geometric query from one NURBS form. Queries pass through getNurbsData, which copies the
// stored polygon if there is one and otherwise solves for the cubic through the fit points on each
// call, so nothing derived is cached. Evaluation then finds the knot span, builds the basis
// functions there and combines the control points of that span. The setters and the group reader
// check their input before they replace the stored lists, and the evaluation code relies on those
// checks for its indexing and divisions.
ZCRX_DEFINE_MEMBERS(ZcDbSpline, ZcDbCurve)

namespace {

// A NURBS curve: degree, control points, knots and weights (empty: all 1).
struct Nurbs {
    int degree = 3;
    std::vector<ZcGePoint3d> ctrl;
    std::vector<double> knots, weights;
};

// The span s with knots[s] <= t < knots[s + 1] in [degree, n] (the last span for the end).
int findSpan(const Nurbs& c, double t) {
    // n is the index of the last control point, so knots[p] to knots[n + 1] is the range on which
    // the curve is defined.
    int n = static_cast<int>(c.ctrl.size()) - 1, p = c.degree;
    // At the end of the range no span has t strictly below its right knot, so the search would
    // fail there. With degree 3 and knots 0 0 0 0 0.5 1 1 1 1, n is 4 and t = 1 gives span 4, from
    // 0.5 to 1.
    if (t >= c.knots[static_cast<size_t>(n) + 1]) {
        int s = n;
        // Steps back over spans of zero length, which occur when the end knot is repeated more
        // than degree + 1 times; the basis functions need a span with some width.
        while (s > p && c.knots[static_cast<size_t>(s)] >= c.knots[static_cast<size_t>(s) + 1])
            s--;
        return s;
    }
    auto first = c.knots.begin() + p, last = c.knots.begin() + n + 1;
    // upper_bound gives the first knot greater than t, so the one before it starts the span, and
    // at a repeated interior knot the last copy is chosen. With the knots 0 0 0 0 0.5 1 1 1 1, t =
    // 0.5 gives span 4 and t = 0.25 gives span 3.
    int s = static_cast<int>(std::upper_bound(first, last, t) - c.knots.begin()) - 1;
    // A t below the start would give p - 1, and basis() would then read knots outside the span's
    // neighbourhood.
    return std::clamp(s, p, n);
}

// The basis functions of the span and their first derivatives (The NURBS Book, A2.3, n = 1).
void basis(const Nurbs& c, int s, double t, std::vector<double>& N, std::vector<double>& dN) {
    int p = c.degree;
    const std::vector<double>& U = c.knots;
    // One square table serves two uses: on and above the diagonal ndu[r][j] is the value of the
    // r-th nonzero function of degree j, and below it ndu[j][r] is the knot difference that
    // function was divided by. The derivative step needs both.
    std::vector<std::vector<double>> ndu(static_cast<size_t>(p) + 1,
                                         std::vector<double>(static_cast<size_t>(p) + 1));
    std::vector<double> left(static_cast<size_t>(p) + 1), right(static_cast<size_t>(p) + 1);
    ndu[0][0] = 1;
    // Raises the degree by one per pass, each pass using only the column before it. For p = 1,
    // knots 0 0 1 1, s = 1 and t = 0.25, left[1] is 0.25 and right[1] is 0.75, so N becomes 0.75,
    // 0.25.
    for (int j = 1; j <= p; j++) {
        left[static_cast<size_t>(j)] = t - U[static_cast<size_t>(s + 1 - j)];
        right[static_cast<size_t>(j)] = U[static_cast<size_t>(s + j)] - t;
        double saved = 0;
        for (int r = 0; r < j; r++) {
            double den = right[static_cast<size_t>(r) + 1] + left[static_cast<size_t>(j - r)];
            ndu[static_cast<size_t>(j)][static_cast<size_t>(r)] = den;
            // A zero knot difference comes from repeated knots; by convention such a quotient
            // counts as 0, which keeps NaN out of the table.
            double temp =
                den != 0 ? ndu[static_cast<size_t>(r)][static_cast<size_t>(j) - 1] / den : 0.0;
            ndu[static_cast<size_t>(r)][static_cast<size_t>(j)] =
                saved + right[static_cast<size_t>(r) + 1] * temp;
            // The remainder of this quotient belongs to the next function, so each quotient is
            // computed once and shared by two neighbours.
            saved = left[static_cast<size_t>(j - r)] * temp;
        }
        ndu[static_cast<size_t>(j)][static_cast<size_t>(j)] = saved;
    }
    N.assign(static_cast<size_t>(p) + 1, 0);
    dN.assign(static_cast<size_t>(p) + 1, 0);
    for (int j = 0; j <= p; j++)
        N[static_cast<size_t>(j)] = ndu[static_cast<size_t>(j)][static_cast<size_t>(p)];
    if (p == 0) return;
    // Each derivative is p times the difference of two neighbouring functions of degree p - 1,
    // each over its knot difference. The first and last function have just one such neighbour,
    // hence the two range tests. In the example with p = 1 this gives -1 and 1, which sum to 0 as
    // derivatives of a partition of unity must.
    for (int r = 0; r <= p; r++) {
        double d = 0;
        if (r >= 1) {
            double den = ndu[static_cast<size_t>(p)][static_cast<size_t>(r) - 1];
            if (den != 0) d += ndu[static_cast<size_t>(r) - 1][static_cast<size_t>(p) - 1] / den;
        }
        if (r <= p - 1) {
            double den = ndu[static_cast<size_t>(p)][static_cast<size_t>(r)];
            if (den != 0) d -= ndu[static_cast<size_t>(r)][static_cast<size_t>(p) - 1] / den;
        }
        dN[static_cast<size_t>(r)] = d * p;
    }
}

// The point and the first derivative at t (rational by the quotient rule).
void evaluate(const Nurbs& c, double t, ZcGePoint3d& point, ZcGeVector3d& deriv) {
    // Needs a t inside the curve's range and data that passed controlSound or came from
    // interpolate; the indexing below is unchecked.
    int s = findSpan(c, t), p = c.degree;
    std::vector<double> N, dN;
    basis(c, s, t, N, dN);
    ZcGeVector3d A, dA;
    double w = 0, dw = 0;
    for (int j = 0; j <= p; j++) {
        // Only the p + 1 control points from s - p to s influence the curve on span s.
        size_t i = static_cast<size_t>(s - p + j);
        double wi = c.weights.empty() ? 1.0 : c.weights[i];
        ZcGeVector3d P = c.ctrl[i].asVector();
        A = A + P * (N[static_cast<size_t>(j)] * wi);
        dA = dA + P * (dN[static_cast<size_t>(j)] * wi);
        w += N[static_cast<size_t>(j)] * wi;
        dw += dN[static_cast<size_t>(j)] * wi;
    }
    // w is a sum of nonnegative basis values times positive weights, and the basis values add up
    // to 1, so the division is defined. Without weights w is 1 and dw is 0 up to rounding, and the
    // quotient rule leaves the plain derivative.
    ZcGeVector3d C = A / w;
    point = ZcGePoint3d::kOrigin + C;
    deriv = (dA - C * dw) / w;
}

// Solves a banded system by elimination with partial pivoting; each row holds its values from
// column lo on (the rows' lo do not decrease). False when it is singular.
struct BandRow {
    int lo;
    std::vector<double> v;
    ZcGeVector3d rhs;
    // Columns outside the stored stretch read as zero, so callers can ask for any column without
    // knowing how wide the row is.
    double at(int c) const {
        int k = c - lo;
        return k >= 0 && k < static_cast<int>(v.size()) ? v[static_cast<size_t>(k)] : 0.0;
    }
};

// Reorders and overwrites the rows; x receives one vector per row. The three coordinates are
// solved together, since they share the same matrix and differ only in the right side.
bool solveBand(std::vector<BandRow>& rows, std::vector<ZcGeVector3d>& x) {
    int n = static_cast<int>(rows.size());
    for (int k = 0; k < n; k++) {
        int best = k;
        // The rows are ordered by first column, so the first row that starts beyond k ends the
        // search: it and the ones after it hold zero in column k.
        for (int i = k + 1; i < n && rows[static_cast<size_t>(i)].lo <= k; i++)
            if (std::fabs(rows[static_cast<size_t>(i)].at(k)) >
                std::fabs(rows[static_cast<size_t>(best)].at(k)))
                best = i;
        std::swap(rows[static_cast<size_t>(k)], rows[static_cast<size_t>(best)]);
        BandRow& pivot = rows[static_cast<size_t>(k)];
        double a = pivot.at(k);
        // Only a pivot that is practically zero counts as singular; the limit is absolute and not
        // scaled to the matrix.
        if (std::fabs(a) < 1e-300) return false;
        int hi = pivot.lo + static_cast<int>(pivot.v.size());
        for (int i = k + 1; i < n && rows[static_cast<size_t>(i)].lo <= k; i++) {
            BandRow& r = rows[static_cast<size_t>(i)];
            double f = r.at(k) / a;
            if (f == 0) continue;
            // Swapping rows can bring up a pivot that reaches further right than the row being
            // reduced, so the reduced row must grow to the wider of the two. A fixed width would
            // lose those values.
            int end = std::max(hi, r.lo + static_cast<int>(r.v.size()));
            std::vector<double> v(static_cast<size_t>(end - k));
            for (int c = k; c < end; c++)
                v[static_cast<size_t>(c - k)] = r.at(c) - f * pivot.at(c);
            // The row now starts at k, where its value is zero up to rounding; later passes read
            // from k + 1 on. The swap comes after the loop because r.at() still needs the old
            // values and the old lo.
            r.lo = k, r.v.swap(v);
            r.rhs = r.rhs - pivot.rhs * f;
        }
    }
    x.assign(static_cast<size_t>(n), ZcGeVector3d());
    // Back substitution from the last unknown up: each row refers only to unknowns to its right,
    // which are already known.
    for (int k = n - 1; k >= 0; k--) {
        const BandRow& r = rows[static_cast<size_t>(k)];
        ZcGeVector3d s = r.rhs;
        for (int c = k + 1; c < r.lo + static_cast<int>(r.v.size()); c++)
            s = s - x[static_cast<size_t>(c)] * r.at(c);
        x[static_cast<size_t>(k)] = s / r.at(k);
    }
    return true;
}

// The five-point estimate of the tangent directions at every fit point (The NURBS Book, 9.3:
// the chord directions q, two more mirrored beyond each end, weighted by the cross products of
// the neighbouring chords; an equal weight where those vanish).
std::vector<ZcGeVector3d> fivePointTangents(const std::vector<ZcGePoint3d>& pts) {
    size_t n = pts.size();
    // The true chords sit at q[2] to q[n], which leaves two places free at each end for the
    // mirrored ones. The function needs at least two points.
    std::vector<ZcGeVector3d> q(n + 3);
    for (size_t k = 1; k < n; k++)
        q[k + 1] = pts[k] - pts[k - 1];
    // With only two points there is no second chord to mirror against, so the single chord is
    // repeated; every tangent then follows the straight line.
    q[1] = q[2] * 2.0 - q[3 < n + 1 ? 3 : 2];
    q[0] = q[1] * 2.0 - q[2];
    q[n + 1] = q[n] * 2.0 - q[n - 1 >= 2 ? n - 1 : n];
    q[n + 2] = q[n + 1] * 2.0 - q[n];
    std::vector<ZcGeVector3d> t(n);
    for (size_t k = 0; k < n; k++) {
        const ZcGeVector3d &a = q[k], &b = q[k + 1], &c = q[k + 2], &d = q[k + 3];
        double ab = a.crossProduct(b).length(), cd = c.crossProduct(d).length();
        // alpha moves the tangent towards the side where the chords do not bend. If the two chords
        // before the point are parallel, ab is 0 and alpha is 0, so the tangent is the incoming
        // chord; if the two after it are parallel, alpha is 1 and the outgoing chord is taken.
        double alpha = ab + cd > 0 ? ab / (ab + cd) : 0.5;
        t[k] = (b * (1 - alpha) + c * alpha).normal();
    }
    return t;
}

} // namespace

// ---- Interpolation -------------------------------------------------------------------------

// The cubic through the fit points (see zcdb.h); false when they do not make a curve.
static bool interpolate(std::vector<ZcGePoint3d> pts, bool tangents, ZcGeVector3d start,
                        ZcGeVector3d end, Nurbs& out) {
    // Only neighbouring equal points are merged, so a curve may return to its start. Two equal
    // neighbours would get the same parameter and two rows for the same condition, which makes the
    // system singular.
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](const ZcGePoint3d& a, const ZcGePoint3d& b) { return a == b; }),
              pts.end());
    if (pts.size() < 2) return false;
    size_t n = pts.size() - 1;
    std::vector<double> t(n + 1, 0.0);
    double total = 0;
    // Each point's parameter is its distance along the chords divided by the total. For (0,0),
    // (3,4), (3,9) the chords are 5 and 5, the total is 10 and the parameters are 0, 0.5 and 1.
    for (size_t k = 1; k <= n; k++)
        t[k] = total += pts[k].distanceTo(pts[k - 1]);
    if (!(total > 0) || !std::isfinite(total)) return false;
    for (double& v : t)
        v /= total;
    t[n] = 1.0;
    // Given tangents are used only as a pair; if one is missing or zero, both ends are estimated.
    if (!tangents || start.isZeroLength() || end.isZeroLength()) {
        std::vector<ZcGeVector3d> est = fivePointTangents(pts);
        start = est.front(), end = est.back();
    }
    // Only the direction of a tangent counts. The parameter runs from 0 to 1 over a chord length
    // of total, so a derivative of that length fits the spacing of the points.
    ZcGeVector3d d0 = start.normal() * total, dn = end.normal() * total;
    const int p = 3;
    out.degree = p;
    // Four equal knots at each end make the curve start and end on its outer control points, and
    // each inner fit point adds one knot. With n + 1 distinct points that gives n + 3 control
    // points and n + 7 knots: 3 points give 5 and 9.
    out.knots.assign(p + 1, 0.0);
    for (size_t k = 1; k < n; k++)
        out.knots.push_back(t[k]);
    out.knots.insert(out.knots.end(), p + 1, 1.0);
    Nurbs shape; // knots only, for the basis functions
    shape.degree = p, shape.knots = out.knots;
    // findSpan reads the number of control points, so the list must have its final size even
    // though its values are not used.
    shape.ctrl.resize(n + 3);
    std::vector<BandRow> rows;
    auto basisRow = [&](double u, const ZcGePoint3d& q) {
        int s = findSpan(shape, u);
        std::vector<double> N, dN;
        basis(shape, s, u, N, dN);
        rows.push_back({s - p, N, q.asVector()});
    };
    // The first and last knots inside the clamped ends. With two points there are no inner knots,
    // so u1 is 1 and um is 0.
    double u1 = out.knots[static_cast<size_t>(p) + 1], um = out.knots[out.knots.size() - p - 2];
    basisRow(t[0], pts[0]);
    // The end derivative of a clamped cubic is 3 (P1 - P0) / u1, solved here for P1 - P0. With
    // total 10 and u1 = 0.5, P1 lies 10 * 0.5 / 3, about 1.67, from P0 along the tangent. The
    // other end works the same way with 1 - um.
    rows.push_back({0, {-1.0, 1.0}, d0 * (u1 / p)});
    for (size_t k = 1; k < n; k++)
        basisRow(t[k], pts[k]);
    rows.push_back({static_cast<int>(n) + 1, {-1.0, 1.0}, dn * ((1.0 - um) / p)});
    // The row of the last point starts at column n - 1, before the end tangent's n + 1, so the
    // sort below has to move it ahead of that row.
    basisRow(t[n], pts[n]);
    // The elimination takes the rows in the order of their first column.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const BandRow& a, const BandRow& b) { return a.lo < b.lo; });
    std::vector<ZcGeVector3d> x;
    if (!solveBand(rows, x)) return false;
    out.ctrl.clear();
    for (const ZcGeVector3d& v : x)
        out.ctrl.push_back(ZcGePoint3d::kOrigin + v);
    out.weights.clear();
    return std::all_of(out.ctrl.begin(), out.ctrl.end(), [](auto& c) { return zwFinite(c); });
}

// ---- The entity ------------------------------------------------------------------------------

// Whether control data agree with themselves: a degree of 1 to 25, at least degree + 1 points,
// points + degree + 1 knots that do not decrease, no weight or one positive weight a point.
static bool controlSound(int degree, const std::vector<ZcGePoint3d>& ctrl,
                         const std::vector<double>& knots, const std::vector<double>& weights) {
    // degree + 1 points is the least that fills one span; evaluate() reads that many at once.
    if (degree < 1 || degree > 25 || ctrl.size() < static_cast<size_t>(degree) + 1) return false;
    if (knots.size() != ctrl.size() + static_cast<size_t>(degree) + 1) return false;
    if (!weights.empty() && weights.size() != ctrl.size()) return false;
    for (size_t i = 0; i < knots.size(); i++)
        if (!std::isfinite(knots[i]) || (i && knots[i] < knots[i - 1])) return false;
    // The curve's range must have some length, otherwise findSpan could not settle on a span of
    // nonzero width. Equal knots elsewhere are allowed.
    if (!(knots[static_cast<size_t>(degree)] < knots[ctrl.size()])) return false;
    for (double w : weights)
        if (!(w > 0) || !std::isfinite(w)) return false;
    return std::all_of(ctrl.begin(), ctrl.end(), [](auto& c) { return zwFinite(c); });
}

ZcDbSpline::ZcDbSpline(const ZcGePoint3dArray& fitPoints, int order, double fitTolerance)
    : m_degree(order > 1 ? order - 1 : 3), m_flags(8 | 1024), m_fitTol(fitTolerance) {
    for (const ZcGePoint3d& p : fitPoints)
        m_fit.push_back(p);
}

ZcDbSpline::ZcDbSpline(int degree, bool rational, bool closed, bool periodic,
                       const ZcGePoint3dArray& controlPoints, const ZcGeDoubleArray& knots,
                       const ZcGeDoubleArray& weights, double controlPtTol, double knotTol) {
    setNurbsData(degree, rational, closed, periodic, controlPoints, knots, weights, controlPtTol,
                 knotTol);
}

const wchar_t* ZcDbSpline::zwDxfName() const {
    return L"SPLINE";
}

int ZcDbSpline::numControlPoints() const {
    // Fit points alone imply a polygon that has to be solved for: 4 distinct points give 6 control
    // points. Points that make no curve give 0, not an error.
    if (!m_ctrl.empty() || m_fit.empty()) return static_cast<int>(m_ctrl.size());
    Nurbs c;
    bool made =
        interpolate(m_fit, m_hasStartTangent && m_hasEndTangent, m_startTangent, m_endTangent, c);
    return made ? static_cast<int>(c.ctrl.size()) : 0;
}

Zcad::ErrorStatus ZcDbSpline::getFitPointAt(int i, ZcGePoint3d& p) const {
    if (i < 0 || i >= numFitPoints()) return Zcad::eInvalidIndex;
    p = m_fit[static_cast<size_t>(i)];
    return Zcad::eOk;
}

// The NURBS form the curve has (computed from the fit points when it holds only those).
static bool nurbsOf(const ZcDbSpline* s, Nurbs& c) {
    int degree = 0;
    bool rational = false, closed = false, periodic = false;
    ZcGePoint3dArray ctrl;
    ZcGeDoubleArray knots, weights;
    double ct = 0, kt = 0;
    // Goes through the public getter, so each call on a spline held by fit points solves the
    // system again; code that needs many points pays for that every time.
    if (s->getNurbsData(degree, rational, closed, periodic, ctrl, knots, weights, ct, kt) !=
        Zcad::eOk)
        return false;
    c.degree = degree;
    c.ctrl.assign(ctrl.begin(), ctrl.end());
    c.knots.assign(knots.begin(), knots.end());
    if (rational) c.weights.assign(weights.begin(), weights.end());
    return true;
}

Zcad::ErrorStatus ZcDbSpline::getControlPointAt(int i, ZcGePoint3d& p) const {
    Nurbs c;
    // A curve that cannot be built is reported as an invalid index too, the same answer as for an
    // index out of range.
    if (!nurbsOf(this, c) || i < 0 || i >= static_cast<int>(c.ctrl.size()))
        return Zcad::eInvalidIndex;
    p = c.ctrl[static_cast<size_t>(i)];
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSpline::getWeightAt(int i, double& w) const {
    if (i < 0 || i >= numControlPoints()) return Zcad::eInvalidIndex;
    // Without stored weights, or with only fit points, the curve is not rational and each point
    // counts with weight 1.
    w = m_weights.empty() || m_ctrl.empty() ? 1.0 : m_weights[static_cast<size_t>(i)];
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSpline::getNurbsData(int& degree, bool& rational, bool& closed,
                                           bool& periodic, ZcGePoint3dArray& controlPoints,
                                           ZcGeDoubleArray& knots, ZcGeDoubleArray& weights,
                                           double& controlPtTol, double& knotTol) const {
    Nurbs c;
    // Stored control points take precedence over fit points when both are held, as they can be
    // after zwGroupsIn.
    if (!m_ctrl.empty()) {
        c.degree = m_degree, c.ctrl = m_ctrl, c.knots = m_knots, c.weights = m_weights;
    } else if (!interpolate(m_fit, m_hasStartTangent && m_hasEndTangent, m_startTangent,
                            m_endTangent, c)) {
        return Zcad::eDegenerateGeometry;
    }
    // For a curve made from fit points this is 3, whatever m_degree says, because the
    // interpolation is always cubic.
    degree = c.degree;
    rational = isRational() && !m_ctrl.empty();
    closed = isClosed();
    periodic = isPeriodic() && !m_ctrl.empty();
    // The caller's arrays are emptied only after success; on an error they keep their contents.
    controlPoints.removeAll(), knots.removeAll(), weights.removeAll();
    for (const ZcGePoint3d& p : c.ctrl)
        controlPoints.append(p);
    for (double k : c.knots)
        knots.append(k);
    if (rational)
        for (double w : c.weights)
            weights.append(w);
    controlPtTol = m_ctrlTol, knotTol = m_knotTol;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSpline::setNurbsData(int degree, bool rational, bool closed, bool periodic,
                                           const ZcGePoint3dArray& controlPoints,
                                           const ZcGeDoubleArray& knots,
                                           const ZcGeDoubleArray& weights, double controlPtTol,
                                           double knotTol) {
    // Works on copies, so refused input leaves the spline as it was and the swaps below cannot
    // fail halfway.
    std::vector<ZcGePoint3d> ctrl(controlPoints.begin(), controlPoints.end());
    std::vector<double> k(knots.begin(), knots.end()), w;
    if (rational) w.assign(weights.begin(), weights.end());
    if (!controlSound(degree, ctrl, k, w) || (rational && w.empty()) ||
        !std::isfinite(controlPtTol) || !std::isfinite(knotTol))
        return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_degree = degree;
    m_ctrl.swap(ctrl), m_knots.swap(k), m_weights.swap(w);
    // The spline is now defined by its polygon alone; fit points left behind would still be
    // written out and widen the extents.
    m_fit.clear();
    m_hasStartTangent = m_hasEndTangent = false;
    // Of the old flags only bit 8 survives, and the others follow from the arguments. Flags of 8 +
    // 1024 with closed and rational set become 8 + 1 + 4 = 13.
    m_flags = (m_flags & 8) | (closed ? 1 : 0) | (periodic ? 2 : 0) | (rational ? 4 : 0);
    // A tolerance of zero or less means keep the present one.
    if (controlPtTol > 0) m_ctrlTol = controlPtTol;
    if (knotTol > 0) m_knotTol = knotTol;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSpline::getFitData(ZcGePoint3dArray& fitPoints, int& degree,
                                         double& fitTolerance, bool& tangentsExist,
                                         ZcGeVector3d& startTangent,
                                         ZcGeVector3d& endTangent) const {
    if (m_fit.empty()) return Zcad::eNotApplicable;
    fitPoints.removeAll();
    for (const ZcGePoint3d& p : m_fit)
        fitPoints.append(p);
    degree = m_degree;
    fitTolerance = m_fitTol;
    tangentsExist = m_hasStartTangent && m_hasEndTangent;
    startTangent = m_startTangent, endTangent = m_endTangent;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSpline::setFitData(const ZcGePoint3dArray& fitPoints, int degree,
                                         double fitTolerance, const ZcGeVector3d& startTangent,
                                         const ZcGeVector3d& endTangent) {
    // Only the count is checked here. Points that all coincide are accepted, and the queries that
    // need a curve then return eDegenerateGeometry.
    if (fitPoints.length() < 2 || degree < 1 || degree > 25 || !zwFinite(fitTolerance) ||
        !zwFinite(startTangent) || !zwFinite(endTangent))
        return Zcad::eInvalidInput;
    for (const ZcGePoint3d& p : fitPoints)
        if (!zwFinite(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_fit.assign(fitPoints.begin(), fitPoints.end());
    // The old polygon has to go, since getNurbsData would prefer it to the new fit points.
    m_ctrl.clear(), m_knots.clear(), m_weights.clear();
    m_degree = degree, m_fitTol = fitTolerance;
    // A zero vector stands for no tangent at that end.
    m_hasStartTangent = !startTangent.isZeroLength();
    m_hasEndTangent = !endTangent.isZeroLength();
    m_startTangent = startTangent, m_endTangent = endTangent;
    // Keeps bits 8 and 1 and drops the periodic and rational bits, which described the polygon
    // just removed. Flags of 13 become 8 + 1 + 1024 = 1033.
    m_flags = (m_flags & (8 | 1)) | 1024;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSpline::getStartParam(double& t) const {
    Nurbs c;
    if (!nurbsOf(this, c)) return Zcad::eDegenerateGeometry;
    // The range starts at knots[degree], not at the first knot; the two differ when the end knots
    // are not repeated.
    t = c.knots[static_cast<size_t>(c.degree)];
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSpline::getEndParam(double& t) const {
    Nurbs c;
    if (!nurbsOf(this, c)) return Zcad::eDegenerateGeometry;
    // With degree 3 and 5 points there are 9 knots, and the range ends at knots[5].
    t = c.knots[c.ctrl.size()];
    return Zcad::eOk;
}

static Zcad::ErrorStatus evaluateAt(const ZcDbSpline* s, double t, ZcGePoint3d& p,
                                    ZcGeVector3d& d) {
    Nurbs c;
    if (!nurbsOf(s, c)) return Zcad::eDegenerateGeometry;
    double lo = c.knots[static_cast<size_t>(c.degree)], hi = c.knots[c.ctrl.size()];
    // Allows for rounding in a parameter the caller computed, growing with ranges longer than 1.
    // The clamp below then brings t back, so evaluate() never sees a value outside the range.
    double tol = 1e-12 * std::max(1.0, std::fabs(hi - lo));
    if (!std::isfinite(t) || t < lo - tol || t > hi + tol) return Zcad::eInvalidInput;
    evaluate(c, std::clamp(t, lo, hi), p, d);
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbSpline::getPointAtParam(double t, ZcGePoint3d& p) const {
    ZcGeVector3d d;
    return evaluateAt(this, t, p, d);
}

Zcad::ErrorStatus ZcDbSpline::getFirstDeriv(double t, ZcGeVector3d& d) const {
    ZcGePoint3d p;
    return evaluateAt(this, t, p, d);
}

Zcad::ErrorStatus ZcDbSpline::getStartPoint(ZcGePoint3d& p) const {
    double t = 0;
    Zcad::ErrorStatus es = getStartParam(t);
    return es == Zcad::eOk ? getPointAtParam(t, p) : es;
}

Zcad::ErrorStatus ZcDbSpline::getEndPoint(ZcGePoint3d& p) const {
    double t = 0;
    Zcad::ErrorStatus es = getEndParam(t);
    return es == Zcad::eOk ? getPointAtParam(t, p) : es;
}

void ZcDbSpline::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassSpline));
    normalOut(out, m_normal);
    out.push_back(gInt(70, m_flags));
    out.push_back(gInt(71, m_degree));
    // The three counts must match the lists written further down. A spline held by fit points
    // writes 0 knots and 0 control points, not the computed ones.
    out.push_back(gInt(72, static_cast<int64_t>(m_knots.size())));
    out.push_back(gInt(73, static_cast<int64_t>(m_ctrl.size())));
    out.push_back(gInt(74, static_cast<int64_t>(m_fit.size())));
    if (!m_knots.empty()) out.push_back(gReal(42, m_knotTol));
    if (!m_ctrl.empty()) out.push_back(gReal(43, m_ctrlTol));
    if (!m_fit.empty()) out.push_back(gReal(44, m_fitTol));
    if (m_hasStartTangent) out.push_back(gVector(12, m_startTangent));
    if (m_hasEndTangent) out.push_back(gVector(13, m_endTangent));
    // Repeated groups carry no index, so their order is the order of the knots, weights and
    // points.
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
    // The present values serve as defaults for groups that are absent.
    int degree = m_degree, flags = m_flags;
    takeInt(in, 71, degree);
    takeInt(in, 70, flags);
    std::vector<ZcGePoint3d> fit, ctrl;
    std::vector<double> knots, weights;
    // The lists are gathered by group code alone; the counts in 72 to 74 are not consulted, and
    // controlSound compares the real sizes.
    for (const ZwGroup& g : in) {
        if (g.code == 10) ctrl.push_back(g.point);
        if (g.code == 11) fit.push_back(g.point);
        if (g.code == 40) knots.push_back(groupReal(g));
        if (g.code == 41) weights.push_back(groupReal(g));
    }
    if (degree < 1 || degree > 25 || (ctrl.empty() && fit.empty())) return Zcad::eInvalidInput;
    // Checked before any member changes, so refused groups leave the spline untouched. Knots and
    // weights are not checked when there are only fit points.
    if (!ctrl.empty() && !controlSound(degree, ctrl, knots, weights)) return Zcad::eInvalidInput;
    m_degree = degree, m_flags = flags;
    m_fit.swap(fit), m_ctrl.swap(ctrl), m_knots.swap(knots), m_weights.swap(weights);
    takeReal(in, 42, m_knotTol);
    takeReal(in, 43, m_ctrlTol);
    takeReal(in, 44, m_fitTol);
    takeVector(in, 210, m_normal);
    // The presence of the group decides, not its value; a zero vector counts as present here, and
    // interpolate() then estimates both ends.
    m_hasStartTangent = firstGroup(in, 12) != nullptr;
    m_hasEndTangent = firstGroup(in, 13) != nullptr;
    takeVector(in, 12, m_startTangent);
    takeVector(in, 13, m_endTangent);
    return Zcad::eOk;
}

// The curve lies in the hull of its control points and passes through its fit points.
Zcad::ErrorStatus ZcDbSpline::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    for (const ZcGePoint3d& p : m_fit)
        ext.addPoint(p);
    Nurbs c;
    // Positive weights keep the curve inside the hull, so the box encloses it but may be larger
    // than the curve. If the fit points make no curve, the box of the points themselves still
    // stands.
    if (nurbsOf(this, c))
        for (const ZcGePoint3d& p : c.ctrl)
            ext.addPoint(p);
    return ext.isValid() ? Zcad::eOk : Zcad::eInvalidExtents;
}

Zcad::ErrorStatus ZcDbSpline::transformBy(const ZcGeMatrix3d& m) {
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    // Everything is moved on copies and checked for overflow first, so a refused matrix leaves the
    // geometry unchanged.
    std::vector<ZcGePoint3d> fit = m_fit, ctrl = m_ctrl;
    for (auto* list : {&fit, &ctrl})
        for (ZcGePoint3d& p : *list) {
            p.transformBy(m);
            if (!zwFinite(p)) return Zcad::eInvalidInput;
        }
    ZcGeVector3d a = m_startTangent, b = m_endTangent, n = m_normal;
    a.transformBy(m);
    b.transformBy(m);
    n.transformBy(m);
    if (!zwFinite(a) || !zwFinite(b) || !zwFinite(n)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_fit.swap(fit), m_ctrl.swap(ctrl);
    // The normal is brought back to unit length because scaling changes it; the tangents may keep
    // their new length, since the interpolation uses only their direction.
    m_startTangent = a, m_endTangent = b, m_normal = unitNormal(n);
    return xDataTransformBy(m);
}
