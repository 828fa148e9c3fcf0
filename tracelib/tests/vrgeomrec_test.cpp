/*
 * Tests of the plane geometry applied to database records: dispatch by kind, the choice between
 * two intersection points at a junction, crossovers, overlaps, and random records of both
 * coordinate forms against a long-double reference.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <deque>
#include <random>

#include "vrtest.h"

namespace {

constexpr int32_t kUnset = -77777;

/* Records built by hand, zeroed whole (the unions are wider than their first members). */
class VrGeomRecord : public VrTest {
  protected:
    VrRecord* record(int32_t type, bool extended) {
        VrRecord& r = records.emplace_back();
        std::memset(&r, 0, sizeof r);
        r.kind =
            static_cast<uint16_t>(type << VR_KIND_TYPE_SHIFT | (extended ? VR_KIND_EXTENDED : 0));
        return &r;
    }

    static void setEnds(VrRecord* r, VrPoint a, VrPoint b) {
        if (vrIsExtended(r)) {
            r->line.ext = VrExtendedEnds{a.x, a.y, b.x, b.y};
        } else {
            r->line.pix = VrPixelEnds{static_cast<uint16_t>(a.x), static_cast<uint16_t>(a.y),
                                      static_cast<uint16_t>(b.x), static_cast<uint16_t>(b.y)};
        }
    }

    /* A straight record from a to b, as junction processing makes them: the middle point of
     * its ends and the direction of a - b. */
    VrRecord* straight(VrPoint a, VrPoint b, bool extended = false, int32_t type = VR_INTVEC) {
        VrRecord* r = record(type, extended);
        setEnds(r, a, b);
        r->line.piece.cx = static_cast<int32_t>((static_cast<int64_t>(a.x) + b.x) / 2);
        r->line.piece.cy = static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) / 2);
        unit_direction_vector(a.x - b.x, a.y - b.y, &r->line.piece.dir.dx, &r->line.piece.dir.dy);
        return r;
    }

    VrRecord* curved(int32_t type, VrPoint c, int32_t radius, VrPoint s, VrPoint e,
                     bool extended = false) {
        VrRecord* r = record(type, extended);
        setEnds(r, s, e);
        r->line.piece.cx = c.x;
        r->line.piece.cy = c.y;
        r->line.piece.radius = radius;
        return r;
    }

    VrRecord* junction(VrPoint at) {
        VrRecord* j = record(VR_BLOB, false);
        j->junction.cx = at.x;
        j->junction.cy = at.y;
        return j;
    }

    VrRecord* crossover(VrRecord* link1, VrRecord* intvec, VrRecord* link2) {
        VrRecord* x = record(VR_CROSSOVER, false);
        x->crossover.link1 = link1;
        x->crossover.intvec = intvec;
        x->crossover.link2 = link2;
        return x;
    }

    std::deque<VrRecord> records;
};

/* ---- the choice at a junction ---- */

TEST_F(VrGeomRecord, RecordIntersectPointOfCrossingCircles) {
    /* crossing at (105, 91) and (105, 109) */
    VrRecord* a = curved(VR_CIRCLE, {100, 100}, 10, {110, 100}, {110, 100});
    VrRecord* b = curved(VR_DESEGCIRCLE, {110, 100}, 10, {100, 100}, {100, 100});
    const struct {
        VrPoint at;
        VrPoint want;
    } cases[] = {
        {{105, 80}, {105, 91}},
        {{90, 108}, {105, 109}},
        {{105, 100}, {105, 109}}, /* equally near both: the second point */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        VrRecord* j = junction(c.at);
        /* a circle's own junction does not matter: two circles always go by distance */
        a->line.start = a->line.end = j;
        int32_t x = kUnset, y = kUnset;
        EXPECT_EQ(record_intersect_point(j, a, b, &x, &y), 1);
        EXPECT_EQ(x, c.want.x);
        EXPECT_EQ(y, c.want.y);
    }
}

TEST_F(VrGeomRecord, RecordIntersectPointGoesByTheReferenceRecordsEnd) {
    /* the line y = 100 against the circle of radius 50 about (100, 100): along the line's
     * direction (leftwards) the points come as (150, 100), then (50, 100) */
    VrRecord* line = straight({0, 100}, {200, 100});
    VrRecord* arc = curved(VR_ARC, {100, 100}, 50, {140, 70}, {60, 130});
    VrRecord* circle = curved(VR_CIRCLE, {100, 100}, 50, {100, 50}, {100, 50});
    VrRecord* j = junction({150, 200});
    VrRecord* other = junction({0, 0});
    const struct {
        const char* name;
        VrRecord* a;
        VrRecord* b;
        VrRecord* start; /* the reference record's junctions */
        VrRecord* end;
        int32_t wantX;
    } cases[] = {
        {"at the arc's start: near its first end", arc, line, j, other, 150},
        {"at the arc's end: near its second end", arc, line, other, j, 50},
        {"at neither: near the junction", arc, line, other, other, 150},
        {"a circle first: the line is the reference", circle, line, j, other, 50},
        {"at both ends, split: near the junction", arc, line, j, j, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* ref = vrIsCircle(c.a) ? c.b : c.a;
        ref->line.start = c.start;
        ref->line.end = c.end;
        int32_t x = kUnset, y = kUnset;
        EXPECT_EQ(record_intersect_point(j, c.a, c.b, &x, &y), 1);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, 100);
    }
    /* a closed record whose ends both lie nearer one point takes it, wherever the junction */
    arc->line.start = arc->line.end = j;
    setEnds(arc, {60, 80}, {60, 120});
    int32_t x = kUnset, y = kUnset;
    EXPECT_EQ(record_intersect_point(j, arc, line, &x, &y), 1);
    EXPECT_EQ(x, 50);
}

TEST_F(VrGeomRecord, RecordIntersectPointOfALineThatNearlyTouchesAnArc) {
    /* A fillet's side 1.4 pixels short of touching its arc (radius 40 about (100, 100), the
     * side the line y = 138.6) cuts it 10.5 pixels either side of the tangent point: a side
     * ending at the tangent point touches the arc there, halfway between line and circle, not
     * at a cut along the side.  A side ending at a cut, or a line well inside the circle, still
     * takes the cut. */
    constexpr int32_t k = VR_EXT_ONE;
    vr_set_tolerance(VR_TOLERANCE_EXTENDED);
    VrRecord* j = junction({0, 0});
    const struct {
        const char* name;
        double lineY, endX; /* pixels */
        VrPoint arcEnd;     /* the arc's end at the junction, pixels */
        double wantX, wantY;
    } cases[] = {
        {"ending at the tangent point", 138.6, 100, {100, 140}, 100, 139.3},
        {"ending a little past it", 138.6, 103, {100, 140}, 100, 139.3},
        {"ending at the near cut", 138.6, 89.6, {90, 139}, 89.51, 138.6},
        {"well inside the circle", 120, 110, {135, 120}, 134.64, 120}, /* cuts 34.6 aside */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t ly = int32_t(std::lround(c.lineY * k)), ex = int32_t(std::lround(c.endX * k));
        VrRecord* side = straight({ex, ly}, {300 * k, ly}, true);
        side->line.start = j;
        VrRecord* arc = curved(VR_ARC, {100 * k, 100 * k}, 40 * k, {140 * k, 100 * k},
                               {c.arcEnd.x * k, c.arcEnd.y * k}, true);
        arc->line.end = j;
        for (bool swapped : {false, true}) {
            int32_t x = kUnset, y = kUnset;
            int32_t met = swapped ? record_intersect_point(j, arc, side, &x, &y)
                                  : record_intersect_point(j, side, arc, &x, &y);
            EXPECT_EQ(met, c.wantY == c.lineY ? 1 : 2) << "a cut, or touching";
            EXPECT_NEAR(x / double(k), c.wantX, 0.02);
            EXPECT_NEAR(y / double(k), c.wantY, 0.02);
        }
    }
}

TEST_F(VrGeomRecord, RecordIntersectPointOfOnePoint) {
    VrRecord* j = junction({0, 0});
    VrRecord* h = straight({0, 10}, {100, 10});
    VrRecord* v = straight({-20, 0}, {-20, 50}); /* meets h out of range */
    VrRecord* c = curved(VR_ARC, {50, 20}, 10, {40, 20}, {60, 20});
    VrRecord* b = junction({5, 5});
    int32_t x = kUnset, y = kUnset;
    EXPECT_EQ(record_intersect_point(j, h, v, &x, &y), 1) << "two straight records: 1";
    EXPECT_EQ(x, -20);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(record_intersect_point(j, c, h, &x, &y), 2) << "touching a curve: 2";
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 10);
    x = y = kUnset;
    EXPECT_EQ(record_intersect_point(j, h, straight({0, 20}, {100, 20}), &x, &y), 0);
    EXPECT_EQ(record_intersect_point(j, h, b, &x, &y), 0) << "a junction has no geometry";
    EXPECT_EQ(x, kUnset);
}

/* ---- crossovers ---- */

TEST_F(VrGeomRecord, RecordIntersectCrossoverTakesTheFirstRecordHoldingThePoint) {
    VrRecord* j = junction({50, 50});
    VrRecord* link1 = straight({0, 50}, {100, 50});
    VrRecord* link2 = straight({50, 0}, {50, 100});
    VrRecord* intvec = straight({48, 50}, {52, 50});
    VrRecord* x = crossover(link1, intvec, link2);
    const struct {
        const char* name;
        int32_t column; /* of a vertical line from row 0 to 100 */
        int32_t result;
        VrRecord* record;
        int32_t wantX, wantY;
    } cases[] = {
        {"within the intvec", 51, 1, intvec, 51, 50},
        {"beyond the intvec, within link1", 80, 1, link1, 80, 50},
        {"within none", 200, 0, nullptr, kUnset, kUnset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* a = straight({c.column, 0}, {c.column, 100});
        int32_t px = kUnset, py = kUnset;
        VrRecord* got = nullptr;
        EXPECT_EQ(record_intersect_crossover(j, a, x, &px, &py, &got), c.result);
        EXPECT_EQ(got, c.record);
        EXPECT_EQ(px, c.wantX);
        EXPECT_EQ(py, c.wantY);
    }
}

TEST_F(VrGeomRecord, CrossoverIntersectCrossoverTriesPairsInOrder) {
    VrRecord* j = junction({50, 50});
    VrRecord* xIntvec = straight({48, 50}, {52, 50});
    VrRecord* xLink1 = straight({0, 50}, {100, 50});
    VrRecord* xLink2 = straight({0, 60}, {100, 60});
    VrRecord* yIntvec = straight({90, 45}, {90, 55}); /* meets the x intvec's line off it */
    VrRecord* yLink1 = straight({50, 0}, {50, 100});
    VrRecord* yLink2 = straight({10, 0}, {10, 100});
    VrRecord* cx = crossover(xLink1, xIntvec, xLink2);
    VrRecord* cy = crossover(yLink1, yIntvec, yLink2);
    int32_t px = kUnset, py = kUnset;
    VrRecord *rx = nullptr, *ry = nullptr;
    EXPECT_EQ(crossover_intersect_crossover(j, cx, cy, &px, &py, &rx, &ry), 1);
    EXPECT_EQ(rx, xIntvec);
    EXPECT_EQ(ry, yLink1);
    EXPECT_EQ(px, 50);
    EXPECT_EQ(py, 50);
    /* the second crossover's lines moved away: nothing lies within both */
    yIntvec->line.piece.cx = yLink1->line.piece.cx = yLink2->line.piece.cx = 500;
    rx = ry = nullptr;
    EXPECT_EQ(crossover_intersect_crossover(j, cx, cy, &px, &py, &rx, &ry), 0);
    EXPECT_EQ(rx, nullptr);
}

/* ---- points, distances and overlaps ---- */

TEST_F(VrGeomRecord, PointWithinRecord) {
    VrRecord* circle = curved(VR_DESEGCIRCLE, {0, 0}, 10, {10, 0}, {10, 0});
    /* from the right end round the top to the bottom end: three quarters, counter-clockwise on
     * the screen */
    VrRecord* major = curved(VR_ARC, {100, 100}, 10, {110, 100}, {100, 110});
    VrRecord* minor = curved(VR_DESEGARC, {100, 100}, 10, {100, 110}, {110, 100});
    VrRecord* line = straight({0, 0}, {100, 0}, true);
    VrRecord* blob = junction({0, 0});
    const struct {
        const char* name;
        const VrRecord* r;
        int32_t px, py;
        int32_t within;
    } cases[] = {
        {"circle, anywhere", circle, 5000, -300, 1},
        {"major arc, the open quarter", major, 107, 107, 0},
        {"major arc, opposite", major, 93, 93, 1},
        {"major arc, on an end ray", major, 120, 100, 1},
        {"minor arc, its quarter", minor, 107, 107, 1},
        {"minor arc, opposite", minor, 93, 93, 0},
        {"line, over its middle", line, 50, 0, 1},
        {"line, at an end", line, 100, 0, 1},
        {"line, beside it", line, 50, 3, 0},
        {"line, beyond an end", line, 101, 0, 0},
        {"a junction", blob, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(point_within_record(c.px, c.py, c.r), c.within);
    }
}

TEST_F(VrGeomRecord, NearestPointsAndDistancesByKind) {
    VrRecord* line = straight({0, 10}, {100, 10});
    VrRecord* arc = curved(VR_ARC, {100, 100}, 10, {110, 100}, {100, 110});
    VrRecord* circle = curved(VR_CIRCLE, {100, 100}, 10, {110, 100}, {110, 100});
    VrRecord* blob = junction({0, 0});
    int32_t x = kUnset, y = kUnset;
    EXPECT_EQ(nearest_point_on_record(40, 0, line, &x, &y), VR_GEOM_IN);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(dist2_point_record(40, 0, line), 100.0);
    /* an arc counts as its whole circle: (107, 107) lies in the quarter the arc leaves open */
    EXPECT_EQ(nearest_point_on_record(114, 114, arc, &x, &y), VR_GEOM_IN);
    EXPECT_EQ(x, 107);
    EXPECT_EQ(y, 107);
    EXPECT_EQ(dist2_point_record(100, 130, arc), 400.0);
    EXPECT_EQ(dist2_point_record(100, 100, circle), 100.0) << "from the centre: r squared";
    x = y = kUnset;
    EXPECT_EQ(nearest_point_on_record(100, 100, circle, &x, &y), VR_GEOM_NONE);
    EXPECT_EQ(nearest_point_on_record(1, 1, blob, &x, &y), VR_GEOM_NONE);
    EXPECT_EQ(x, kUnset);
    EXPECT_EQ(dist2_point_record(1, 1, blob), DBL_MAX);
}

TEST_F(VrGeomRecord, EndPointHelpersInBothForms) {
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended" : "pixels");
        VrRecord* r = straight({10, 0}, {30, 0}, extended);
        VrRecord* s = junction({10, 0});
        VrRecord* e = junction({30, 0});
        r->line.start = s;
        r->line.end = e;
        EXPECT_EQ(junction_at_nearer_end(12, 5, r), s);
        EXPECT_EQ(junction_at_nearer_end(20, 5, r), e) << "equally near: the end junction";
        int32_t x = kUnset, y = kUnset;
        nearer_end_point(20, 9, r, &x, &y);
        EXPECT_EQ(x, 30) << "equally near: the second end point";
        nearer_end_point(19, 9, r, &x, &y);
        EXPECT_EQ(x, 10);
        EXPECT_EQ(dist2_to_nearer_end(27, 4, r), 25.0);
        EXPECT_EQ(dist2_to_end_at_junction(27, 4, r, s), 17.0 * 17 + 16);
        EXPECT_EQ(dist2_to_end_at_junction(27, 4, r, e), 25.0);
    }
}

TEST_F(VrGeomRecord, LinesOverlap) {
    const struct {
        const char* name;
        VrPoint a1, a2, b1, b2;
        int32_t overlap;
    } cases[] = {
        {"collinear, overlapping", {0, 0}, {100, 0}, {80, 0}, {150, 0}, 1},
        {"collinear, touching at an end", {0, 0}, {100, 0}, {100, 0}, {150, 0}, 1},
        {"collinear, apart", {0, 0}, {100, 0}, {120, 0}, {150, 0}, 0},
        {"parallel, side by side", {0, 0}, {100, 0}, {150, 7}, {50, 7}, 1},
        {"b within a", {0, 0}, {100, 0}, {40, 7}, {60, 7}, 1},
        {"a crossing bar, only b's end projects into a", {0, 0}, {100, 0}, {50, 10}, {50, 60}, 1},
        {"a bar off the end", {0, 0}, {100, 0}, {150, 10}, {150, 60}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int32_t k = VR_EXT_ONE;
        VrRecord* a = straight({c.a1.x * k, c.a1.y * k}, {c.a2.x * k, c.a2.y * k}, true);
        VrRecord* b = straight({c.b1.x * k, c.b1.y * k}, {c.b2.x * k, c.b2.y * k}, true);
        EXPECT_EQ(lines_overlap(a, b), c.overlap);
        EXPECT_EQ(lines_overlap(b, a), c.overlap);
    }
    EXPECT_EQ(lines_overlap(straight({0, 0}, {9, 0}), junction({3, 0})), 0);
}

TEST_F(VrGeomRecord, RecordJunctionPointByKind) {
    VrRecord* line = straight({0, 114}, {200, 114});
    VrRecord* circle = curved(VR_CIRCLE, {100, 100}, 10, {110, 100}, {110, 100});
    VrRecord* far = curved(VR_DESEGARC, {100, 140}, 10, {110, 140}, {90, 140});
    for (auto [a, b] : {std::pair{line, circle}, std::pair{circle, line}}) {
        int32_t x = kUnset, y = kUnset;
        int16_t ux = 0, uy = 0;
        EXPECT_EQ(record_junction_point(a, b, &x, &y, &ux, &uy), 1);
        EXPECT_EQ(x, 100);
        EXPECT_EQ(y, 112);
        EXPECT_EQ(ux, -32767) << "the line's own direction";
    }
    int32_t x = kUnset, y = kUnset;
    int16_t ux = 0, uy = 0;
    EXPECT_EQ(record_junction_point(circle, far, &x, &y, &ux, &uy), 1);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 120);
    EXPECT_EQ(record_junction_point(circle, junction({1, 1}), &x, &y, &ux, &uy), 0);
}

TEST_F(VrGeomRecord, RegresCountSquared) {
    VrRecord* r = straight({0, 0}, {10, 0});
    EXPECT_EQ(regres_count_squared(r), 0.0) << "no accumulators";
    regres acc{};
    acc.n = 65535;
    r->line.piece.acc = &acc;
    EXPECT_EQ(regres_count_squared(r), 65535.0 * 65535.0);
}

/* Random records of both forms: every intersection point lies on both records (within rounding
 * for crossings, within one and a half tolerances for touching), and distances agree with the
 * reference. */
TEST_F(VrGeomRecord, IntersectionsLieOnBothRecords) {
    std::mt19937 rng(4237);
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended" : "pixels");
        int32_t range = extended ? VR_EXT_MAX : 65535;
        int32_t tolerance = extended ? VR_TOLERANCE_EXTENDED : VR_TOLERANCE_PIXEL;
        vr_set_tolerance(tolerance);
        std::uniform_int_distribution<int32_t> coord(0, range), radius(1, range / 3);
        auto point = [&] { return VrPoint{coord(rng), coord(rng)}; };
        auto randomRecord = [&]() -> VrRecord* {
            if (rng() % 2) return straight(point(), point(), extended);
            VrPoint c = point();
            return curved(rng() % 2 ? VR_CIRCLE : VR_ARC, c, radius(rng), c, c, extended);
        };
        /* distance of (x, y) from the record's line or circle */
        auto off = [](const VrRecord* r, int32_t x, int32_t y) -> long double {
            const VrPiecePart& p = r->line.piece;
            if (vrIsStraight(r))
                return std::fabs(((long double)x - p.cx) * p.dir.dy -
                                 ((long double)y - p.cy) * p.dir.dx) /
                       std::hypot((long double)p.dir.dx, (long double)p.dir.dy);
            return std::fabs(std::hypot((long double)x - p.cx, (long double)y - p.cy) - p.radius);
        };
        int crossings = 0, touchings = 0;
        for (int i = 0; i < 4000; i++) {
            records.clear();
            VrRecord* a = randomRecord();
            VrRecord* b = randomRecord();
            VrRecord* j = junction(point());
            VrPoint q = point();
            /* the truncated foot or the rounded nearest point stands within 1.5 of the exact */
            ASSERT_NEAR(std::sqrt((long double)dist2_point_record(q.x, q.y, a)), off(a, q.x, q.y),
                        1.5L);
            int32_t x, y;
            int32_t met = record_intersect_point(j, a, b, &x, &y);
            if (met == 0 || !vrInRange(x, y)) continue;
            /* a line that nearly touches a curve meets it halfway across the gap, up to three
             * tolerances wide */
            long double slack = met == 1 ? 0.75L : 1.5L * tolerance + 1.5L;
            ASSERT_LE(off(a, x, y), slack) << i;
            ASSERT_LE(off(b, x, y), slack) << i;
            (met == 1 ? crossings : touchings)++;
        }
        EXPECT_GT(crossings, 400);
        (void)touchings; /* touching is rare on random input; the examples cover it */
    }
}

} // namespace
