// Clipping by a rectangle: outcodes, lines, circles, arcs, ellipses, elliptical arcs and the
// boundary path; the pieces of a clipped curve cover it exactly.
#include "geomtest.h"

#include "heap/privheap.h"

#include <cfloat>
#include <functional>
#include <utility>
#include <random>
#include <vector>

namespace {

// Counter-clockwise sweep from st to en, with a turn added when the piece passes angle 0: 5 pi / 3
// to 0 gives pi / 3. Equal angles give 0, not a full turn, so the tests supply 2 pi themselves for
// a whole circle or ellipse.
double Sweep(double st, double en) {
    double s = en - st;
    return s < 0 ? s + k2Pi : s;
}

// Common form for both kinds of piece. The end points sp and ep are filled for elliptical arcs and
// stay (0, 0) for circular ones.
struct Piece {
    double st, en;
    GeoPoint sp, ep;
};

// Reads and frees a list the clipper handed over.
std::vector<Piece> Take(GeoEntityList* list) {
    std::vector<Piece> out;
    // A null list reads as no pieces, so a side that received nothing can be taken without a
    // check.
    if (!list) return out;
    int count = 0;
    for (GeoEntityNode* n = list->first; n; n = n->next, count++) {
        if (n->type == GEO_ENT_ARC) {
            const GeoArc* a = static_cast<const GeoArc*>(n->data);
            out.push_back({a->stangle, a->endangle, {}, {}});
        } else {
            EXPECT_EQ(n->type, GEO_ENT_ELLIPSE_ARC);
            const GeoEllipse* e = static_cast<const GeoEllipse*>(n->data);
            out.push_back({e->stangle, e->endangle, e->stpoint, e->endpoint});
        }
    }
    // The stored count has to agree with the number of linked nodes. It is read here because the
    // header is freed just below.
    EXPECT_EQ(count, list->count);
    // Nodes and header are released separately: the first call gets the chain, the second the
    // header block. The vector holds copies of the values and outlives both.
    geoFreeEntityList(list->first);
    memFree(list);
    return out;
}

// The code adds 1 for left, 2 for right, 4 for below and 8 for above, so (5, 5) gives 2 + 8 = 10.
// Points on an edge, or beyond it by less than the tolerance, get 0, and the inside test agrees by
// answering 1 for code 0 and 2 otherwise.
TEST(GeoClip, Outcodes) {
    GeoExtents r{0, 0, 4, 4};
    struct Case {
        GeoPoint p;
        int code;
    } cases[] = {{{5, 5}, 10}, {{4 + 5e-9, 2}, 0}, {{-1, 2}, 1}, {{2, -1}, 4},
                 {{-1, 9}, 9}, {{2, 2}, 0},        {{4, 4}, 0},  {{5, -3}, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(geoRectOutcode(&c.p, &r), c.code) << c.p.x << "," << c.p.y;
        EXPECT_EQ(geoPointInRect(&c.p, &r), c.code ? 2 : 1);
    }
}

// An absent piece is marked by DBL_MAX in all four coordinates. The exact comparison is right
// because the mark is stored, not computed.
bool Missing(const GeoLine& l) {
    return l.x1 == DBL_MAX && l.y1 == DBL_MAX && l.x2 == DBL_MAX && l.y2 == DBL_MAX;
}

// Compares end points in order, so a reversed segment differs. With tol 0 the comparison is exact.
bool Same(const GeoLine& a, const GeoLine& b, double tol = 1e-12) {
    return std::fabs(a.x1 - b.x1) <= tol && std::fabs(a.y1 - b.y1) <= tol &&
           std::fabs(a.x2 - b.x2) <= tol && std::fabs(a.y2 - b.y2) <= tol;
}

TEST(GeoClip, Lines) {
    const GeoExtents r{0, 0, 4, 4};
    // In the table M means that the piece must be marked absent. Results are 1 for inside, 2 for
    // outside and 3 for cut. They cannot be deduced from which pieces are present: a segment
    // ending on the edge gives 2 with a zero-length inside piece, and one from edge to edge gives
    // 1 with zero-length pieces before and after.
    const GeoLine M{DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX};
    struct Case {
        const char* name;
        GeoLine seg;
        int result;
        GeoLine inside, before, after;
    } cases[] = {
        {"across", {-1, 1, 5, 1}, 3, {0, 1, 4, 1}, {-1, 1, 0, 1}, {4, 1, 5, 1}},
        {"across backwards", {5, 1, -1, 1}, 3, {4, 1, 0, 1}, {5, 1, 4, 1}, {0, 1, -1, 1}},
        {"inside", {1, 1, 2, 3}, 1, {1, 1, 2, 3}, M, M},
        {"rejected", {-3, 1, -1, 3}, 2, M, {-3, 1, -1, 3}, M},
        {"ends on the left edge", {-1, 1, 0, 1}, 2, {0, 1, 0, 1}, {-1, 1, 0, 1}, M},
        {"through the corner", {-1, -1, 2, 2}, 3, {0, 0, 2, 2}, {-1, -1, 0, 0}, M},
        {"leaves by the top", {2, 2, 3, 6}, 3, {2, 2, 2.5, 4}, M, {2.5, 4, 3, 6}},
        {"edge to edge", {0, 1, 4, 3}, 1, {0, 1, 4, 3}, {0, 1, 0, 1}, {4, 3, 4, 3}},
        {"a point inside", {2, 2, 2, 2}, 2, {2, 2, 2, 2}, M, M},
        // Only touches the corner (0, 0) from outside: no inside part.
        {"corner touch", {-1, 1, 1, -1}, 2, M, {-1, 1, 1, -1}, M},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoLine in, be, af;
        // Worked example for leaving by the top: from (2, 2) to (3, 6) y reaches 4 a quarter turn
        // of neither axis but halfway along, at x = 2.5, so inside ends and after begins at (2.5,
        // 4).
        EXPECT_EQ(geoClipLineToRect(&c.seg, &r, &in, &be, &af), c.result);
        EXPECT_TRUE(Missing(c.inside) ? Missing(in) : Same(in, c.inside));
        EXPECT_TRUE(Missing(c.before) ? Missing(be) : Same(be, c.before));
        EXPECT_TRUE(Missing(c.after) ? Missing(af) : Same(af, c.after));
    }
}

// An absent piece counts as length 0, which lets the three lengths be added without checking which
// exist.
double Len(const GeoLine& l) {
    return Missing(l) ? 0 : std::hypot(l.x2 - l.x1, l.y2 - l.y1);
}

// Seeded random segments: before + inside + after is the segment, in order, and the inside
// part lies in the rectangle while the others lie outside it.
TEST(GeoClip, LinePiecesCoverTheSegment) {
    std::mt19937 rng(42);
    // The range reaches well past the rectangle on every side, so the draws include segments that
    // miss it, cross it and end in it.
    std::uniform_real_distribution<double> u(-6, 10);
    const GeoExtents r{0, 0, 4, 3};
    int cuts = 0;
    for (int i = 0; i < 5000; i++) {
        GeoLine s{u(rng), u(rng), u(rng), u(rng)};
        GeoLine in, be, af;
        int res = geoClipLineToRect(&s, &r, &in, &be, &af);
        double whole = Len(s);
        if (res == 2) { // no point of it inside; a rejection puts it in before
            // The quarter points are sampled instead of the ends, since a segment with result 2
            // may still end on an edge, which counts as inside.
            for (double t : {0.25, 0.5, 0.75}) {
                GeoPoint q{s.x1 + t * (s.x2 - s.x1), s.y1 + t * (s.y2 - s.y1)};
                EXPECT_EQ(geoPointInRect(&q, &r), 2);
            }
            EXPECT_TRUE(Missing(be) || Same(be, s, 0));
            continue;
        }
        if (res == 1) {
            // An uncut segment must come back bit for bit, hence the tolerance of 0.
            EXPECT_TRUE(Same(in, s, 0));
            continue;
        }
        ASSERT_EQ(res, 3);
        cuts++;
        EXPECT_NEAR(Len(be) + Len(in) + Len(af), whole, 1e-9);
        GeoPoint mid{(in.x1 + in.x2) / 2, (in.y1 + in.y2) / 2};
        // The rectangle is convex, so with both cuts on its boundary the middle of the inside
        // piece has to be in it.
        EXPECT_EQ(geoPointInRect(&mid, &r), 1);
        for (const GeoLine* o : {&be, &af}) {
            if (Missing(*o)) continue;
            GeoPoint m{(o->x1 + o->x2) / 2, (o->y1 + o->y2) / 2};
            EXPECT_EQ(geoPointInRect(&m, &r), 2);
        }
        if (!Missing(be)) {
            EXPECT_EQ(be.x1, s.x1);
            // Neighbouring pieces must share the very same cut coordinate; an exact match means no
            // gap opens between them through rounding.
            EXPECT_EQ(be.x2, in.x1);
        }
        if (!Missing(af)) {
            EXPECT_EQ(af.x2, s.x2);
            EXPECT_EQ(af.x1, in.x2);
        }
    }
    // Makes sure that enough of the segments were really cut for the checks above to mean
    // something.
    EXPECT_GT(cuts, 1000);
}

// The strip is taller than the circle, so just its sides x = +-0.5 cut, where the cosine is +-0.5:
// at pi / 3, 2 pi / 3, 4 pi / 3 and 5 pi / 3. The outside has three pieces, not two, because the
// right-hand part is split at angle 0, the seam where a full circle starts and ends.
TEST(GeoClip, CircleAgainstAStrip) {
    GeoCircle c{0, 0, 1};
    GeoExtents r{-0.5, -2, 0.5, 2};
    GeoEntityList *in = nullptr, *out = nullptr;
    ASSERT_EQ(geoClipCircleToRect(&c, &r, 1, &in, &out), 3);
    std::vector<Piece> ip = Take(in), op = Take(out);
    const double wantIn[2][2] = {{kPi / 3, 2 * kPi / 3}, {4 * kPi / 3, 5 * kPi / 3}};
    const double wantOut[3][2] = {{0, kPi / 3}, {2 * kPi / 3, 4 * kPi / 3}, {5 * kPi / 3, 0}};
    ASSERT_EQ(ip.size(), 2u);
    ASSERT_EQ(op.size(), 3u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_NEAR(ip[i].st, wantIn[i][0], kRound);
        EXPECT_NEAR(ip[i].en, wantIn[i][1], kRound);
    }
    for (size_t i = 0; i < 3; i++) {
        EXPECT_NEAR(op[i].st, wantOut[i][0], kRound);
        EXPECT_NEAR(op[i].en, wantOut[i][1], kRound);
    }
    EXPECT_EQ(op[0].st, 0.0); // the seam, exactly
    EXPECT_EQ(op[2].en, 0.0);
    // Without wantOutside exactly 1 no outside list is built.
    GeoEntityList *in2 = nullptr, *untouched = reinterpret_cast<GeoEntityList*>(&c);
    // The second list pointer is a marker that is compared and never followed. It must come back
    // unchanged, since with 2 as the flag the caller gets just the inside list.
    ASSERT_EQ(geoClipCircleToRect(&c, &r, 2, &in2, &untouched), 3);
    EXPECT_EQ(untouched, reinterpret_cast<GeoEntityList*>(&c));
    EXPECT_EQ(Take(in2).size(), 2u);
}

TEST(GeoClip, CurvesWithoutCrossings) {
    // The number of live heap blocks is compared at the end: a curve without a cut hands over no
    // list, so a block left behind could not be freed by the caller.
    long before = heapLiveBlocks(heapProcess());
    const GeoExtents box{-10, -10, 10, 10};
    struct Case {
        const char* name;
        GeoCircle c;
        GeoExtents r;
        int result;
    } cases[] = {
        {"small circle inside", {0, 0, 1}, box, 1},
        {"circle around the rectangle", {0, 0, 30}, box, 2},
        {"circle far away", {50, 50, 1}, box, 2},
        // The centre is inside and the radius below the width, yet the circle lies around a
        // thin rectangle: outside.
        {"circle around a thin strip", {5, 0.5, 6}, {0, 0, 10, 1}, 2},
        {"circle touching an edge from inside", {9, 0, 1}, box, 1},
        {"circle touching an edge from outside", {-11, 0, 1}, box, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GeoEntityList* in = nullptr;
        // Both list arguments may share one variable here, because without a cut neither is
        // written. The result alone tells the caller that the whole curve is on one side.
        EXPECT_EQ(geoClipCircleToRect(&k.c, &k.r, 1, &in, &in), k.result);
        EXPECT_EQ(in, nullptr);
    }
    // The second arc stays at x = 25 or more, clear of the box. The third runs from 5.5 through 0
    // to 0.5 and reaches x = -10 at angle 0.
    GeoArc inside{0, 0, 5, 1, 2}, outside{30, 0, 5, 0, 3}, touching{-15, 0, 5, 5.5, 0.5};
    GeoEntityList* none = nullptr;
    EXPECT_EQ(geoClipArcToRect(&inside, &box, 1, &none, &none), 1);
    EXPECT_EQ(geoClipArcToRect(&outside, &box, 1, &none, &none), 2);
    // Touches the left edge at its middle (angle 0): the touch is no crossing.
    EXPECT_EQ(geoClipArcToRect(&touching, &box, 1, &none, &none), 2);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(heapLiveBlocks(heapProcess()), before);
}

TEST(GeoClip, ArcAgainstARectangle) {
    GeoArc arc{0, 0, 1, 0, kPi};
    GeoExtents r{-2, -2, 0.5, 2};
    GeoEntityList *in = nullptr, *out = nullptr;
    // The right edge x = 0.5 cuts the upper half once, at pi / 3. The part before it is outside,
    // and the part after it runs on to the arc's own end at pi.
    ASSERT_EQ(geoClipArcToRect(&arc, &r, 1, &in, &out), 3);
    std::vector<Piece> ip = Take(in), op = Take(out);
    ASSERT_EQ(ip.size(), 1u);
    ASSERT_EQ(op.size(), 1u);
    EXPECT_NEAR(ip[0].st, kPi / 3, kRound);
    EXPECT_NEAR(ip[0].en, kPi, kRound);
    EXPECT_NEAR(op[0].st, 0, kRound);
    EXPECT_NEAR(op[0].en, kPi / 3, kRound);

    // Through angle 0: the last piece ends exactly on the stored end angle.
    GeoArc wrap{0, 0, 1, 4.0, 1.5};
    GeoExtents strip{-0.5, -2, 0.5, 2};
    in = out = nullptr;
    ASSERT_EQ(geoClipArcToRect(&wrap, &strip, 1, &in, &out), 3);
    ip = Take(in);
    op = Take(out);
    ASSERT_EQ(ip.size(), 2u);
    ASSERT_EQ(op.size(), 2u);
    EXPECT_EQ(op[0].st, 4.0);
    EXPECT_NEAR(op[0].en, 4 * kPi / 3, kRound);
    EXPECT_NEAR(ip[0].en, 5 * kPi / 3, kRound);
    EXPECT_NEAR(ip[1].st, kPi / 3, kRound);
    EXPECT_EQ(ip[1].en, 1.5);
}

// A crossing on the circle's seam (angle 0) is one boundary, not a zero-length piece.
TEST(GeoClip, CircleCutAtItsSeam) {
    GeoCircle c{0, 0, 1};
    // The lower edge y = 0 passes through the centre and cuts at 0 and pi, so one cut falls where
    // the circle is split anyway. Each side must then hold a single piece.
    GeoExtents upper{-2, 0, 2, 2};
    GeoEntityList *in = nullptr, *out = nullptr;
    ASSERT_EQ(geoClipCircleToRect(&c, &upper, 1, &in, &out), 3);
    std::vector<Piece> ip = Take(in), op = Take(out);
    ASSERT_EQ(ip.size(), 1u);
    ASSERT_EQ(op.size(), 1u);
    EXPECT_NEAR(ip[0].st, 0, kRound);
    EXPECT_NEAR(ip[0].en, kPi, kRound);
    EXPECT_NEAR(op[0].st, kPi, kRound);
    EXPECT_NEAR(op[0].en, 0, kRound);
}

// Corners: a crossing found on two edges counts once, and a corner only touched is no cut.
TEST(GeoClip, CirclesAtCorners) {
    const GeoExtents unit{0, 0, 1, 1};
    GeoEntityList *in = nullptr, *out = nullptr;
    GeoCircle through{0, 0, 1}; // passes the corners (1, 0) and (0, 1)
    // Both cuts are corners, and each lies on two edges of the square. Counting them twice would
    // add pieces of no length to the lists.
    ASSERT_EQ(geoClipCircleToRect(&through, &unit, 1, &in, &out), 3);
    std::vector<Piece> ip = Take(in), op = Take(out);
    ASSERT_EQ(ip.size(), 1u);
    ASSERT_EQ(op.size(), 1u);
    EXPECT_NEAR(ip[0].st, 0, kRound);
    EXPECT_NEAR(ip[0].en, kPi / 2, kRound);
    EXPECT_NEAR(op[0].st, kPi / 2, kRound);
    EXPECT_NEAR(op[0].en, 0, kRound);

    GeoCircle touch{2, 2, std::sqrt(2.0)}; // meets the square only at its corner (1, 1)
    in = out = nullptr;
    EXPECT_EQ(geoClipCircleToRect(&touch, &unit, 1, &in, &out), 2);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);

    // The corner is at angle 5 pi / 4 from the centre (2, 2), the middle of this arc, so the touch
    // is away from the arc's ends.
    GeoArc across{2, 2, std::sqrt(2.0), kPi, 3 * kPi / 2}; // the arc through that corner
    EXPECT_EQ(geoClipArcToRect(&across, &unit, 1, &in, &out), 2);
    EXPECT_EQ(in, nullptr);
}

TEST(GeoClip, EllipseAndEllipticalArc) {
    GeoEllipse e = Ellipse(0, 0, 2, 1, 0, 0, 0);
    GeoExtents r{-1, -2, 1, 2};
    GeoEntityList *in = nullptr, *out = nullptr;
    ASSERT_EQ(geoClipEllipseToRect(&e, &r, 1, &in, &out), 3);
    std::vector<Piece> ip = Take(in), op = Take(out);
    ASSERT_EQ(ip.size(), 2u);
    ASSERT_EQ(op.size(), 3u);
    const double y = std::sqrt(0.75); // x = +-1 meets the ellipse at y = +-sqrt(3)/2
    // Piece angles are polar angles seen from the centre, not the ellipse's parameter. At x = 1
    // the parameter would be pi / 3, about 1.047, while the polar angle is about 0.714.
    const double phi = std::atan2(y, 1.0);
    EXPECT_NEAR(ip[0].st, phi, kRound);
    EXPECT_NEAR(ip[0].en, kPi - phi, kRound);
    EXPECT_TRUE(PointNear(ip[0].sp, 1, y));
    EXPECT_TRUE(PointNear(ip[0].ep, -1, y));
    EXPECT_NEAR(op[0].st, 0, kRound);
    EXPECT_TRUE(PointNear(op[0].sp, 2, 0)); // the seam vertex
    EXPECT_TRUE(PointNear(op[2].ep, 2, 0));
    EXPECT_EQ(op[2].en, 0.0);

    // The upper half as an arc, with its exact end points carried into the pieces.
    GeoEllipse half = Ellipse(0, 0, 2, 1, 0, 0, kPi);
    // An elliptical arc carries its end points as well as its angles, so they are set before
    // clipping. The outer pieces take them over exactly, which the comparisons without tolerance
    // below rely on.
    half.stpoint = {2, 0};
    half.endpoint = {-2, 0};
    in = out = nullptr;
    ASSERT_EQ(geoClipEllipseArcToRect(&half, &r, 1, &in, &out), 3);
    ip = Take(in);
    op = Take(out);
    ASSERT_EQ(ip.size(), 1u);
    ASSERT_EQ(op.size(), 2u);
    EXPECT_EQ(op[0].sp.x, 2);
    EXPECT_EQ(op[1].ep.x, -2);
    EXPECT_NEAR(op[1].en, kPi, kRound);
    EXPECT_TRUE(PointNear(ip[0].sp, 1, y));

    // Rotated by a quarter turn the polar angles count from the rotation.
    GeoEllipse turned = Ellipse(0, 0, 2, 1, kPi / 2, 0, 0);
    GeoExtents wide{-2, -1.5, 2, 1.5};
    in = out = nullptr;
    // The long axis is now vertical, so y = +-1.5 cuts off a cap at each end. The seam is at the
    // top vertex (0, 2) and splits that cap, giving three outside pieces beside the two inside
    // flanks.
    ASSERT_EQ(geoClipEllipseToRect(&turned, &wide, 1, &in, &out), 3);
    op = Take(out);
    ip = Take(in);
    ASSERT_EQ(op.size(), 3u);
    EXPECT_NEAR(op[0].st, 0, kRound);
    EXPECT_TRUE(PointNear(op[0].sp, 0, 2));
    EXPECT_EQ(ip.size(), 2u);

    GeoEllipse flat = Ellipse(0, 0, 2, 0, 0, 0, 0);
    // With one radius 0 there is no ellipse to cut, and the answer is the refusal code, distinct
    // from inside, outside and cut.
    EXPECT_EQ(geoClipEllipseToRect(&flat, &r, 1, &in, &out), GEO_CLIP_REFUSED);
    // Touching two edges at its vertices from inside: no crossing, wholly inside.
    in = out = nullptr;
    EXPECT_EQ(geoClipEllipseToRect(&e, &wide, 1, &in, &out), 1);
    EXPECT_EQ(in, nullptr);
}

// One curve of each kind and its pieces: sweeps add up to the whole, each piece is on its
// side, and neighbouring pieces alternate.
void CheckCover(const std::vector<Piece>& ip, const std::vector<Piece>& op, double whole,
                const std::function<int(double)>& sideAt) {
    double total = 0;
    for (const Piece& p : ip) {
        double s = Sweep(p.st, p.en);
        total += s;
        // The middle of a piece is tested because its ends lie on the boundary, where a point
        // counts as inside. The angle may pass 2 pi, which the sine and cosine in sideAt absorb.
        EXPECT_EQ(sideAt(p.st + s / 2), 1);
    }
    for (const Piece& p : op) {
        double s = Sweep(p.st, p.en);
        total += s;
        EXPECT_EQ(sideAt(p.st + s / 2), 2);
    }
    // Pieces that overlap or leave a gap would change the sum of the sweeps, so it has to match
    // the whole.
    EXPECT_NEAR(total, whole, 1e-9);
}

TEST(GeoClip, CurvePiecesCoverTheCurve) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(-4, 4), rad(0.3, 5), ang(0, k2Pi);
    const GeoExtents r{-2, -1.5, 2.5, 1};
    int cuts = 0;
    for (int i = 0; i < 3000; i++) {
        GeoArc arc{u(rng), u(rng), rad(rng), ang(rng), ang(rng)};
        bool full = i % 2 == 0;
        GeoEntityList *in = nullptr, *out = nullptr;
        // Even rounds treat the arc as a full circle through the cast, which needs GeoArc to begin
        // with the same centre and radius fields as GeoCircle. Changing either layout breaks this.
        int res =
            full ? geoClipCircleToRect(reinterpret_cast<const GeoCircle*>(&arc), &r, 1, &in, &out)
                 : geoClipArcToRect(&arc, &r, 1, &in, &out);
        auto side = [&](double a) {
            GeoPoint p{arc.xcenter + arc.radius * std::cos(a),
                       arc.ycenter + arc.radius * std::sin(a)};
            return geoPointInRect(&p, &r);
        };
        double whole = full ? k2Pi : Sweep(arc.stangle, arc.endangle);
        if (res != 3) {
            EXPECT_EQ(in, nullptr);
            // The samples leave out both ends of the curve, k = 0 and k = 64.
            for (int k = 1; k < 64; k++) // every sampled point is on the reported side
                EXPECT_EQ(side((full ? 0 : arc.stangle) + whole * k / 64), res);
            continue;
        }
        cuts++;
        CheckCover(Take(in), Take(out), whole, side);
    }
    for (int i = 0; i < 3000; i++) {
        GeoEllipse e = Ellipse(u(rng), u(rng), rad(rng), rad(rng), ang(rng), ang(rng), ang(rng));
        bool full = i % 2 == 0;
        auto side = [&](double polar) {
            double c = std::cos(polar), s = std::sin(polar);
            // Radius of the ellipse in a given polar direction, measured from its own axis: at
            // angle 0 it gives xradius, at pi / 2 yradius. The rotation is added afterwards when
            // the point is placed.
            double rho = e.xradius * e.yradius / std::hypot(e.yradius * c, e.xradius * s);
            GeoPoint p{e.xcenter + rho * std::cos(polar + e.rotation),
                       e.ycenter + rho * std::sin(polar + e.rotation)};
            return geoPointInRect(&p, &r);
        };
        if (!full) {
            // The random ellipse has angles but no matching end points. An elliptical arc needs
            // both, so they are computed from the angles first and stored for the clipper to carry
            // into the outer pieces.
            GeoPoint s, t;
            ASSERT_EQ(geoEllipseArcRayEndPoints(&e, &s, &t), 1);
            e.stpoint = s;
            e.endpoint = t;
        }
        GeoEntityList *in = nullptr, *out = nullptr;
        int res = full ? geoClipEllipseToRect(&e, &r, 1, &in, &out)
                       : geoClipEllipseArcToRect(&e, &r, 1, &in, &out);
        double whole = full ? k2Pi : Sweep(e.stangle, e.endangle);
        if (res != 3) {
            EXPECT_EQ(in, nullptr);
            for (int k = 1; k < 64; k++)
                EXPECT_EQ(side((full ? 0 : e.stangle) + whole * k / 64), res);
            continue;
        }
        cuts++;
        std::vector<Piece> ip = Take(in), op = Take(out);
        for (const std::vector<Piece>* v : {&ip, &op}) {
            for (const Piece& p : *v) { // end points on the curve at the piece's angles
                GeoPoint c{e.xcenter, e.ycenter};
                for (const auto& [pt, a] : {std::pair{p.sp, p.st}, std::pair{p.ep, p.en}}) {
                    // An allowance of 0 makes this an exact test for 1, the code for a point on
                    // the ellipse.
                    EXPECT_NEAR(geoPointVsEllipse(&e, &pt), 1, 0);
                    // The angle of the end point is measured from the x axis, so the rotation is
                    // taken off before comparing with the piece's angle. The remainder then folds
                    // whole turns away, so that 0 and 2 pi agree.
                    double d = geoVectorAngle(&c, &pt) - e.rotation - a;
                    EXPECT_NEAR(std::remainder(d, k2Pi), 0, 1e-9);
                }
            }
        }
        CheckCover(ip, op, whole, side);
    }
    // The count covers both loops, 6000 curves in all.
    EXPECT_GT(cuts, 1500);
}

// Every allocation of a cut failing in turn: refused, nothing leaked, lists untouched.
TEST(GeoClip, OutOfMemoryRefusesCleanly) {
    GeoCircle c{0, 0, 1};
    GeoEllipse e = Ellipse(0, 0, 2, 1, 0.2, 0, 0);
    GeoExtents r{-0.5, -2, 0.5, 2};
    long before = heapLiveBlocks(heapProcess());
    for (int kind = 0; kind < 2; kind++) {
        // The failing allocation moves one further on each round until the cut needs fewer than
        // that and succeeds with 3, which ends the loop. Each earlier round must leave both list
        // pointers null and the heap as it was, whatever had been built by then.
        for (long fail = 1;; fail++) {
            GeoEntityList *in = nullptr, *out = nullptr;
            heapFailAfter(fail);
            int res = kind == 0 ? geoClipCircleToRect(&c, &r, 1, &in, &out)
                                : geoClipEllipseToRect(&e, &r, 1, &in, &out);
            // The fault is switched off straight after the call, so that it cannot strike the
            // checks or the next round's setup.
            heapFailAfter(0);
            if (res == 3) {
                EXPECT_GT(fail, 10); // five pieces: five nodes, five blocks, two headers
                // The successful round owns two real lists, which have to be freed here for the
                // final block count to match.
                Take(in);
                Take(out);
                break;
            }
            EXPECT_EQ(res, GEO_CLIP_REFUSED);
            EXPECT_EQ(in, nullptr);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(heapLiveBlocks(heapProcess()), before);
        }
    }
    EXPECT_EQ(heapLiveBlocks(heapProcess()), before);
}

// Direction 0 goes up the left edge, right along the top, down the right edge and back along the
// bottom; 1 goes the other way. From (0, 3) to (0, 1) with 0 the target lies behind the start, so
// the path goes round all four corners and has six points, the longest in the table.
TEST(GeoClip, BoundaryPath) {
    const GeoExtents r{0, 0, 4, 4};
    struct Case {
        const char* name;
        GeoLine ends;
        int direction;
        std::vector<GeoPoint> want;
    } cases[] = {
        {"same edge, behind", {0, 3, 0, 1}, 0, {{0, 3}, {0, 4}, {4, 4}, {4, 0}, {0, 0}, {0, 1}}},
        {"same edge, ahead", {0, 1, 0, 3}, 0, {{0, 1}, {0, 3}}},
        {"same edge, ahead backwards", {0, 3, 0, 1}, 1, {{0, 3}, {0, 1}}},
        {"top to left", {2, 4, 0, 2}, 0, {{2, 4}, {4, 4}, {4, 0}, {0, 0}, {0, 2}}},
        {"top to left backwards", {2, 4, 0, 2}, 1, {{2, 4}, {0, 4}, {0, 2}}},
        {"right to bottom", {4, 2, 1, 0}, 0, {{4, 2}, {4, 0}, {1, 0}}},
        {"bottom to right backwards", {1, 0, 4, 2}, 1, {{1, 0}, {4, 0}, {4, 2}}},
        {"same place", {0, 2, 0, 2}, 1, {{0, 2}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The array is filled with -1, which lies outside the rectangle and so cannot be part of a
        // path; the first entry after the expected points must still hold it.
        GeoPoint out[8];
        for (GeoPoint& p : out)
            p = {-1, -1};
        EXPECT_EQ(geoRectBoundaryPath(&c.ends, &r, c.direction, 0, out), 1);
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_TRUE(PointNear(out[i], c.want[i].x, c.want[i].y)) << i;
        EXPECT_EQ(out[c.want.size()].x, -1); // nothing beyond the path
    }
}

} // namespace
