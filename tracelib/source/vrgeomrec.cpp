/*
 * vrgeomrec.cpp - the plane geometry applied to database records by their kind.
 *
 *   record_junction_point, junction_at_nearer_end, nearer_end_point, dist2_to_nearer_end,
 *   dist2_to_end_at_junction, point_within_line, point_within_arc, point_within_record,
 *   nearest_point_on_record, dist2_point_record, record_intersect_point,
 *   record_intersect_crossover, crossover_intersect_crossover, lines_overlap,
 *   regres_count_squared.
 *
 * A straight record is read as its middle point and direction, a curved one as its centre and
 * radius, the same fields in both forms; only the end points differ by form, and vrStartPoint
 * and vrEndPoint read them.  A record without end points answers as a record of no kind.
 */
#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "vrgeom.h"
#include "vrstate.h"

namespace {

/* A straight record's line or a curved record's circle. */
struct VrShape {
    int32_t x, y; /* middle point or centre */
    int16_t dx, dy;
    int32_t r;
};

/* Two candidate points of an intersection. */
struct VrPair {
    int32_t x1, y1, x2, y2;
};

} // namespace

static VrShape vrShape(const VrRecord* r) {
    const VrPiecePart& p = r->line.piece;
    if (vrIsStraight(r)) return VrShape{p.cx, p.cy, p.dir.dx, p.dir.dy, 0};
    if (vrIsCurved(r)) return VrShape{p.cx, p.cy, 0, 0, p.radius};
    return VrShape{};
}

static VrPoint vrJunctionPosition(const VrRecord* junction) {
    return VrPoint{junction->junction.cx, junction->junction.cy};
}

static double vrDist2To(int32_t px, int32_t py, VrPoint q) {
    return dist2_points(px, py, q.x, q.y);
}

int32_t record_junction_point(const VrRecord* a, const VrRecord* b, int32_t* x, int32_t* y,
                              int16_t* ux, int16_t* uy) {
    VrShape sa = vrShape(a), sb = vrShape(b);
    if (vrIsStraight(a) && vrIsStraight(b))
        return line_line_junction_point(sa.x, sa.y, sa.dx, sa.dy, sb.x, sb.y, sb.dx, sb.dy, x, y,
                                        ux, uy);
    if (vrIsStraight(a) && vrIsCurved(b))
        return line_circle_junction_point(sa.x, sa.y, sa.dx, sa.dy, sb.x, sb.y, sb.r, x, y, ux, uy);
    if (vrIsCurved(a) && vrIsStraight(b))
        return line_circle_junction_point(sb.x, sb.y, sb.dx, sb.dy, sa.x, sa.y, sa.r, x, y, ux, uy);
    if (vrIsCurved(a) && vrIsCurved(b))
        return circle_circle_junction_point(sa.x, sa.y, sa.r, sb.x, sb.y, sb.r, x, y, ux, uy);
    return 0;
}

/* ---- end points ---- */

VrRecord* junction_at_nearer_end(int32_t px, int32_t py, const VrRecord* record) {
    if (!vrHasLinePart(vrType(record))) return nullptr;
    bool second = vrDist2To(px, py, vrEndPoint(record)) <= vrDist2To(px, py, vrStartPoint(record));
    return second ? record->line.end : record->line.start;
}

void nearer_end_point(int32_t px, int32_t py, const VrRecord* record, int32_t* x, int32_t* y) {
    if (!vrHasLinePart(vrType(record))) return;
    VrPoint s = vrStartPoint(record), e = vrEndPoint(record);
    VrPoint p = vrDist2To(px, py, e) > vrDist2To(px, py, s) ? s : e;
    *x = p.x;
    *y = p.y;
}

double dist2_to_nearer_end(int32_t px, int32_t py, const VrRecord* record) {
    if (!vrHasLinePart(vrType(record))) return DBL_MAX;
    double s = vrDist2To(px, py, vrStartPoint(record)), e = vrDist2To(px, py, vrEndPoint(record));
    return s < e ? s : e;
}

double dist2_to_end_at_junction(int32_t px, int32_t py, const VrRecord* record,
                                const VrRecord* junction) {
    if (!vrHasLinePart(vrType(record))) return DBL_MAX;
    return vrDist2To(px, py,
                     junction == record->line.start ? vrStartPoint(record) : vrEndPoint(record));
}

/* ---- points within a record ---- */

int32_t point_within_line(int32_t px, int32_t py, const VrRecord* record) {
    if (!vrIsStraight(record)) return 0;
    VrShape s = vrShape(record);
    VrPoint a = vrStartPoint(record), b = vrEndPoint(record);
    int32_t ax, ay, bx, by;
    foot_on_line(a.x, a.y, s.x, s.y, s.dx, s.dy, &ax, &ay);
    foot_on_line(b.x, b.y, s.x, s.y, s.dx, s.dy, &bx, &by);
    return point_in_box(px, py, ax, ay, bx, by);
}

/* The side of c against the line through b with a - b, in doubles. */
static double vrSide(VrPoint c, VrPoint a, VrPoint b) {
    return (static_cast<double>(c.x) - b.x) * (static_cast<double>(a.y) - b.y) -
           (static_cast<double>(c.y) - b.y) * (static_cast<double>(a.x) - b.x);
}

int32_t point_within_arc(int32_t px, int32_t py, const VrRecord* record) {
    if (!vrIsCurved(record)) return 0;
    VrPoint c{record->line.piece.cx, record->line.piece.cy};
    VrPoint e1 = vrStartPoint(record), e2 = vrEndPoint(record), p{px, py};
    double x = vrSide(c, e1, e2), y = vrSide(c, e1, p), z = vrSide(c, p, e2);
    if (x > 0) return !(y > 0 && z > 0);
    return y <= 0 && z <= 0;
}

int32_t point_within_record(int32_t px, int32_t py, const VrRecord* record) {
    if (vrIsStraight(record)) return point_within_line(px, py, record);
    if (vrIsCircle(record)) return 1;
    if (vrIsCurved(record)) return point_within_arc(px, py, record);
    return 0;
}

/* ---- nearest points and distances ---- */

int32_t nearest_point_on_record(int32_t px, int32_t py, const VrRecord* record, int32_t* x,
                                int32_t* y) {
    VrShape s = vrShape(record);
    if (vrIsStraight(record)) return foot_on_line(px, py, s.x, s.y, s.dx, s.dy, x, y);
    if (vrIsCurved(record)) return nearest_point_on_circle(px, py, s.x, s.y, s.r, x, y);
    return VR_GEOM_NONE;
}

double dist2_point_record(int32_t px, int32_t py, const VrRecord* record) {
    VrShape s = vrShape(record);
    if (vrIsStraight(record)) return dist2_point_line(px, py, s.x, s.y, s.dx, s.dy);
    if (vrIsCurved(record)) return dist2_point_circle(px, py, s.x, s.y, s.r);
    return DBL_MAX;
}

/* ---- intersections ---- */

/* The intersection of two records by kind, with the result code of the helper that made it. */
static int32_t vrIntersectByKind(const VrRecord* a, const VrRecord* b, VrPair* p) {
    VrShape sa = vrShape(a), sb = vrShape(b);
    if (vrIsStraight(a) && vrIsStraight(b))
        return line_intersect_point_line(sa.x, sa.y, sa.dx, sa.dy, sb.x, sb.y, sb.dx, sb.dy, &p->x1,
                                         &p->y1);
    if (vrIsStraight(a) && vrIsCurved(b))
        return line_intersect_points_circle(sa.x, sa.y, sa.dx, sa.dy, sb.x, sb.y, sb.r, &p->x1,
                                            &p->y1, &p->x2, &p->y2);
    if (vrIsCurved(a) && vrIsStraight(b))
        return line_intersect_points_circle(sb.x, sb.y, sb.dx, sb.dy, sa.x, sa.y, sa.r, &p->x1,
                                            &p->y1, &p->x2, &p->y2);
    if (vrIsCurved(a) && vrIsCurved(b))
        return circle_intersect_points_circle(sa.x, sa.y, sa.r, sb.x, sb.y, sb.r, &p->x1, &p->y1,
                                              &p->x2, &p->y2);
    return VR_GEOM_NONE;
}

/* 1 for the first point, 2 for the second: the first only when the second is strictly farther
 * from q, so ties go to the second. */
static int32_t vrNearerOfPair(const VrPair& p, VrPoint q) {
    return is_farther_point(q.x, q.y, p.x1, p.y1, p.x2, p.y2) ? 1 : 2;
}

/* Which of two points belongs to junction j: near j for two circles, else by the end of the
 * reference record that j stands at. */
static int32_t vrPickOfPair(const VrRecord* j, const VrRecord* a, const VrRecord* b,
                            const VrPair& p) {
    VrPoint at = vrJunctionPosition(j);
    if (vrIsCircle(a) && vrIsCircle(b)) return vrNearerOfPair(p, at);
    const VrRecord* ref = vrIsCircle(a) ? b : a;
    bool atStart = j == ref->line.start, atEnd = j == ref->line.end;
    if (atStart && atEnd) {
        int32_t s = vrNearerOfPair(p, vrStartPoint(ref)), e = vrNearerOfPair(p, vrEndPoint(ref));
        return s == e ? s : vrNearerOfPair(p, at);
    }
    if (atStart) return vrNearerOfPair(p, vrStartPoint(ref));
    if (atEnd) return vrNearerOfPair(p, vrEndPoint(ref));
    return vrNearerOfPair(p, at);
}

/* A line that passes just inside a circle cuts it twice, well apart on either side of where it
 * nearly touches: a fillet's side, whose skeleton runs a pixel off the arc's, cuts it some
 * sqrt(2 × radius) pixels either side of the tangent point.  When the line's end at j lies in
 * the middle half between the two cuts and the line comes within three tolerances (and an
 * eighth of the radius) of touching, the two touch: they meet beside the line's point nearest
 * the centre, not at a cut several pixels along the side. */
static bool vrNearlyTouching(const VrRecord* j, const VrRecord* a, const VrRecord* b,
                             const VrPair& p, int32_t* x, int32_t* y) {
    if (vrIsStraight(a) == vrIsStraight(b) || vrIsCurved(a) == vrIsCurved(b)) return false;
    const VrRecord* line = vrIsStraight(a) ? a : b;
    const VrRecord* curve = line == a ? b : a;
    VrPoint e = j == line->line.start ? vrStartPoint(line)
                : j == line->line.end ? vrEndPoint(line)
                                      : vrJunctionPosition(j);
    double cx = double(p.x2) - p.x1, cy = double(p.y2) - p.y1, chord2 = cx * cx + cy * cy;
    if (chord2 <= 0) return false;
    double t = ((double(e.x) - p.x1) * cx + (double(e.y) - p.y1) * cy) / chord2;
    if (t < 0.25 || t > 0.75) return false;
    double fx = p.x1 + cx / 2, fy = p.y1 + cy / 2;
    const VrPiecePart& c = curve->line.piece;
    double r = c.radius, gap = r - std::sqrt((fx - c.cx) * (fx - c.cx) + (fy - c.cy) * (fy - c.cy));
    if (!(gap <= r / 8 && gap <= 3 * vrState.geom.vr_tolerance)) return false;
    /* halfway between the line and the circle: each keeps its own fit within half the gap */
    double d = r - gap, k = (d + gap / 2) / d;
    fx = c.cx + (fx - c.cx) * k, fy = c.cy + (fy - c.cy) * k;
    *x = static_cast<int32_t>(std::lround(fx));
    *y = static_cast<int32_t>(std::lround(fy));
    return true;
}

int32_t record_intersect_point(const VrRecord* j, const VrRecord* a, const VrRecord* b, int32_t* x,
                               int32_t* y) {
    VrPair p{};
    int32_t met = vrIntersectByKind(a, b, &p);
    if (met == VR_GEOM_NONE) return 0;
    if (met == VR_GEOM_IN || met == VR_GEOM_OUT) {
        *x = p.x1;
        *y = p.y1;
        return vrIsStraight(a) && vrIsStraight(b) ? 1 : 2;
    }
    if (vrNearlyTouching(j, a, b, p, x, y)) return 2;
    bool first = vrPickOfPair(j, a, b, p) == 1;
    *x = first ? p.x1 : p.x2;
    *y = first ? p.y1 : p.y2;
    return 1;
}

int32_t record_intersect_crossover(const VrRecord* j, const VrRecord* a, const VrRecord* crossover,
                                   int32_t* x, int32_t* y, VrRecord** record) {
    const VrCrossoverPart& c = crossover->crossover;
    for (VrRecord* r : {c.intvec, c.link1, c.link2}) {
        int32_t ix, iy;
        int32_t met = r ? record_intersect_point(j, a, r, &ix, &iy) : 0;
        if (met && point_within_record(ix, iy, r)) {
            *x = ix;
            *y = iy;
            *record = r;
            return met;
        }
    }
    return 0;
}

int32_t crossover_intersect_crossover(const VrRecord* j, const VrRecord* cx, const VrRecord* cy,
                                      int32_t* x, int32_t* y, VrRecord** recordX,
                                      VrRecord** recordY) {
    const VrCrossoverPart& p = cx->crossover;
    const VrCrossoverPart& q = cy->crossover;
    /* The intvecs stand for the crossings: they are tried first. */
    const struct {
        VrRecord* a;
        VrRecord* b;
    } pairs[] = {{p.intvec, q.intvec}, {p.intvec, q.link1}, {p.intvec, q.link2},
                 {p.link1, q.intvec},  {p.link2, q.intvec}, {p.link1, q.link1},
                 {p.link1, q.link2},   {p.link2, q.link1},  {p.link2, q.link2}};
    for (const auto& pair : pairs) {
        int32_t ix, iy;
        int32_t met = pair.a && pair.b ? record_intersect_point(j, pair.a, pair.b, &ix, &iy) : 0;
        if (met && point_within_record(ix, iy, pair.a) && point_within_record(ix, iy, pair.b)) {
            *x = ix;
            *y = iy;
            *recordX = pair.a;
            *recordY = pair.b;
            return met;
        }
    }
    return 0;
}

/* 1 when the nearest point of p on the record exists and lies in the box of its end points. */
static bool vrProjectsInto(VrPoint p, const VrRecord* onto) {
    int32_t x, y;
    if (!nearest_point_on_record(p.x, p.y, onto, &x, &y)) return false;
    VrPoint a = vrStartPoint(onto), b = vrEndPoint(onto);
    return point_in_box(x, y, a.x, a.y, b.x, b.y);
}

int32_t lines_overlap(const VrRecord* a, const VrRecord* b) {
    if (!vrHasLinePart(vrType(a)) || !vrHasLinePart(vrType(b))) return 0;
    return vrProjectsInto(vrStartPoint(a), b) || vrProjectsInto(vrEndPoint(a), b) ||
           vrProjectsInto(vrStartPoint(b), a) || vrProjectsInto(vrEndPoint(b), a);
}

double regres_count_squared(const VrRecord* record) {
    if (!vrHasPiecePart(vrType(record)) || !record->line.piece.acc) return 0;
    double n = record->line.piece.acc->n;
    return n * n;
}
