/*
 * vrjuncjoin_test.cpp - joining the lines at a junction, crossings and new junctions.
 *
 * Pictures are built straight in the extended form (1/1024 pixel), each line with its end at
 * the junction a little off the junction's centre, as the vectoriser leaves them.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "vrdbtest.h"
#include "vrgeom.h"
#include "vrjuncwork.h"
#include "vrpool.h"

namespace {

constexpr int32_t K = 1024;

int32_t ext(double px) {
    return static_cast<int32_t>(std::lround(px * K));
}

class VrJuncJoinTest : public VrDbTest {
  protected:
    void SetUp() override {
        VrDbTest::SetUp();
        vr_set_tolerance(VR_TOLERANCE_EXTENDED);
    }

    static VrJunctionWorkState& work() { return vrState.junctionWork; }

    /* A linked extended junction at a pixel point. */
    static VrRecord* at(int32_t type, double x, double y, uint16_t width = 10) {
        VrRecord* j = V_Create_record(type);
        j->kind |= VR_KIND_EXTENDED;
        j->width = width;
        j->junction.cx = ext(x);
        j->junction.cy = ext(y);
        V_Link_record(j);
        return j;
    }

    /* A linked extended record from junction a to b, ends at the pixel points, referenced by
     * both junctions. */
    static VrRecord* record(int32_t type, VrRecord* a, VrRecord* b, double x1, double y1, double x2,
                            double y2, uint16_t width, int32_t length) {
        VrRecord* r = V_Create_record(type);
        r->kind |= VR_KIND_EXTENDED;
        r->width = width;
        r->weight = static_cast<uint16_t>(length);
        r->line.start = a;
        r->line.end = b;
        r->line.ext = VrExtendedEnds{ext(x1), ext(y1), ext(x2), ext(y2)};
        r->line.piece.acc = V_Create_regres();
        r->line.piece.acc->n = static_cast<uint32_t>(length);
        V_Link_record(r);
        attach(a, r);
        attach(b, r);
        return r;
    }

    /* A straight line with its middle and direction taken from its ends. */
    static VrRecord* straight(VrRecord* a, VrRecord* b, double x1, double y1, double x2, double y2,
                              uint16_t width = 10, int32_t length = 60, int32_t type = VR_INTVEC) {
        VrRecord* r = record(type, a, b, x1, y1, x2, y2, width, length);
        const VrExtendedEnds& e = r->line.ext;
        r->line.piece.cx = static_cast<int32_t>((static_cast<int64_t>(e.x1) + e.x2) / 2);
        r->line.piece.cy = static_cast<int32_t>((static_cast<int64_t>(e.y1) + e.y2) / 2);
        unit_direction_vector(e.x1 - e.x2, e.y1 - e.y2, &r->line.piece.dir.dx,
                              &r->line.piece.dir.dy);
        return r;
    }

    /* A straight line from a far node of its own to the junction j. */
    static VrRecord* into(VrRecord* j, double x1, double y1, double x2, double y2,
                          uint16_t width = 10, int32_t length = 60) {
        return straight(at(VR_NODE, x1, y1), j, x1, y1, x2, y2, width, length);
    }

    /* A straight line between two far nodes that the junction j also references. */
    static VrRecord* passing(VrRecord* j, double x1, double y1, double x2, double y2,
                             int32_t length = 120) {
        VrRecord* r = straight(at(VR_NODE, x1, y1), at(VR_NODE, x2, y2), x1, y1, x2, y2, 10, length,
                               VR_DESEGVEC);
        attach(j, r);
        return r;
    }

    static void gather(VrRecord* j) {
        vr_clear_junction_moves();
        vr_clear_new_junctions();
        ASSERT_EQ(gather_junction_lines(j), 1);
    }

    static VrPoint endAt(const VrRecord* r, const VrRecord* j) { return vrEndAtJunction(r, j); }

    /* The junction at the line's end that is not its start node. */
    static VrRecord* endJunction(const VrRecord* r) { return r->line.end; }

    static std::vector<VrRecord*> chain() {
        std::vector<VrRecord*> out;
        for (VrRecord* n = work().newFirst; n; n = n->next)
            out.push_back(n);
        return out;
    }

    static bool contains(const std::vector<VrRecord*>& v, const VrRecord* r) {
        return std::find(v.begin(), v.end(), r) != v.end();
    }
};

/* Two lines at a node: they meet at their intersection (unmoved when it lies at the node, as
 * the exact point of both), or at a point on their common direction (moved); two parallel
 * lines too far apart go back on their own lines.  The settling rule then keeps the node at a
 * meeting point, or gives each end a junction of its own. */
TEST_F(VrJuncJoinTest, TwoLinesMeetOrSeparate) {
    struct Case {
        const char* name;
        double a[4], b[4];
        bool met;
        double px, py;
        bool moved;
    } cases[] = {
        {"crossing inside the node, ends half a width apart",
         {40, 100, 99.5, 100},
         {100, 160, 100, 100.5},
         true,
         100,
         100,
         false},
        {"collinear, end to end", {40, 100, 99, 100}, {160, 100, 101, 100}, true, 100, 100, true},
        {"parallel, ten pixels apart",
         {40, 100, 99, 100},
         {160, 110, 101, 110},
         false,
         0,
         0,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* j = at(VR_NODE, 100, 100);
        VrRecord* a = into(j, k.a[0], k.a[1], k.a[2], k.a[3]);
        VrRecord* b = into(j, k.b[0], k.b[1], k.b[2], k.b[3]);
        gather(j);
        join_two_lines(j, a, b);
        uint16_t settled = VR_JW_END_SETTLED, moved = VR_JW_END_MOVED;
        for (VrRecord* r : {a, b}) {
            if (k.met) {
                EXPECT_EQ(endAt(r, j).x, ext(k.px));
                EXPECT_EQ(endAt(r, j).y, ext(k.py));
                EXPECT_EQ(r->kind & settled, settled);
                EXPECT_EQ((r->kind & moved) != 0, k.moved);
            } else {
                EXPECT_EQ(r->kind & settled, 0); /* back on its own line, free again */
            }
        }
        VrPoint ea = endAt(a, j), eb = endAt(b, j);
        settle_junction(j);
        if (k.met) {
            EXPECT_EQ(a->line.end, j); /* the node stays, centred at the meeting point */
            EXPECT_EQ(b->line.end, j);
            EXPECT_EQ(j->junction.cx, ext(k.px));
            EXPECT_EQ(j->junction.cy, ext(k.py));
            EXPECT_EQ(j->width, 10);
        } else {
            EXPECT_FALSE(contains(list(object, VR_NODE), j)); /* replaced */
            for (auto [r, e] : {std::pair{a, ea}, std::pair{b, eb}}) {
                VrRecord* n = r->line.end;
                ASSERT_EQ(vrType(n), VR_BLOB);
                EXPECT_EQ(refs(n), std::vector<VrRecord*>{r});
                EXPECT_EQ(n->junction.cx, e.x);
                EXPECT_EQ(n->junction.cy, e.y);
                EXPECT_EQ(n->kind & (VR_KIND_EXTENDED | VR_JW_JUNCTION_MADE),
                          VR_KIND_EXTENDED | VR_JW_JUNCTION_MADE);
                EXPECT_EQ(n->width, 10);
            }
        }
        EXPECT_EQ(check(), "");
        for (int32_t t : {VR_INTVEC, VR_NODE, VR_BLOB})
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

/* An intersection beyond the coordinate range never becomes an end point. */
TEST_F(VrJuncJoinTest, OutOfRangeIntersectionsAreRefused) {
    VrRecord* j = at(VR_NODE, 1, 1);
    VrRecord* a = into(j, 30, 1, 1, 1);
    VrRecord* b = into(j, 29.5, 31, 1.5, 3); /* meets a at x = -0.5 px */
    gather(j);
    int32_t x = 7, y = 7;
    EXPECT_EQ(two_line_meeting(j, a, b, &x, &y), 0);
    EXPECT_EQ(x, 7);
    join_two_lines(j, a, b);
    for (const VrRecord* r : {a, b})
        for (VrPoint e : {vrStartPoint(r), vrEndPoint(r)})
            EXPECT_TRUE(vrInRange(e.x, e.y)) << e.x << " " << e.y;
}

/* Three unmarked lines meet at the mean of their three pairwise intersections (all lines
 * equally long: equal weights); a fourth, too far off the lines, keeps its end and gets a
 * junction of its own when the junction is settled. */
TEST_F(VrJuncJoinTest, SeveralLinesMeetAtTheWeightedMeanOfTheirIntersections) {
    VrRecord* j = at(VR_BLOB, 100, 100, 20);
    VrRecord* a = into(j, 40, 100, 99, 100);
    VrRecord* b = into(j, 100, 160, 100, 101);
    VrRecord* c = into(j, 50, 51, 100, 101); /* y = x + 1: meets a at 99, b at 101 */
    VrRecord* d = into(j, 103, 40, 103, 90); /* meets the others nowhere near */
    VrPoint dEnd = endAt(d, j);
    gather(j);
    join_several_lines(j);
    /* (100, 100), (99, 100) and (100, 101), truncated */
    VrPoint mean{(3 * 100 * K - K) / 3, (3 * 100 * K + K) / 3};
    for (const VrRecord* r : {a, b, c}) {
        EXPECT_EQ(endAt(r, j).x, mean.x);
        EXPECT_EQ(endAt(r, j).y, mean.y);
        EXPECT_EQ(r->kind & (VR_JW_END_SETTLED | VR_JW_END_MOVED),
                  VR_JW_END_SETTLED | VR_JW_END_MOVED);
    }
    EXPECT_EQ(d->kind & VR_KIND_WORK, 0); /* left out, and the mark cleared */
    EXPECT_EQ(endAt(d, j).x, dEnd.x);

    settle_junction(j);
    VrRecord* common = a->line.end;
    ASSERT_NE(common, j);
    EXPECT_EQ(b->line.end, common);
    EXPECT_EQ(c->line.end, common);
    EXPECT_EQ(refs(common), (std::vector<VrRecord*>{a, b, c}));
    EXPECT_EQ(common->junction.cx, mean.x);
    EXPECT_EQ(common->junction.cy, mean.y);
    VrRecord* own = d->line.end;
    EXPECT_EQ(refs(own), std::vector<VrRecord*>{d});
    EXPECT_EQ(own->junction.cx, dEnd.x);
    EXPECT_EQ(own->junction.cy, dEnd.y);
    EXPECT_EQ(list(object, VR_BLOB), (std::vector<VrRecord*>{own, common})); /* j is gone */
}

/* Marked lines lead: one marked line keeps its line and the others meet it at the mean of
 * their intersections with it; two marked lines meet at their own intersection, which takes
 * the unmarked lines within their tolerance; three marked lines are left alone. */
TEST_F(VrJuncJoinTest, MarkedLinesLeadTheCommonPoint) {
    struct Case {
        const char* name;
        bool marked[3];
        bool settled;
        int32_t x, y;
    } cases[] = {
        {"none marked", {false, false, false}, true, (300 * K - K) / 3, (300 * K + K) / 3},
        {"one marked", {true, false, false}, true, 99 * K + K / 2, 100 * K},
        {"two marked", {true, true, false}, true, 100 * K, 100 * K},
        {"three marked", {true, true, true}, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* j = at(VR_BLOB, 100, 100, 20);
        VrRecord* lines[3] = {into(j, 40, 100, 99, 100), into(j, 100, 160, 100, 101),
                              into(j, 50, 51, 100, 101)};
        for (int32_t i = 0; i < 3; i++)
            if (k.marked[i]) lines[i]->kind |= VR_JW_RESTORED;
        gather(j);
        join_several_lines(j);
        for (int32_t i = 0; i < 3; i++) {
            const VrRecord* r = lines[i];
            EXPECT_EQ((r->kind & VR_JW_END_SETTLED) != 0, k.settled) << i;
            if (!k.settled) continue;
            EXPECT_EQ(endAt(r, j).x, k.x) << i;
            EXPECT_EQ(endAt(r, j).y, k.y) << i;
            EXPECT_EQ((r->kind & VR_JW_END_MOVED) != 0, !k.marked[i]) << i;
        }
        for (int32_t t : {VR_INTVEC, VR_NODE, VR_BLOB})
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

/* Lines at a junction that a record passes end on that record: within it where they meet it
 * (unmoved), or on its end when they meet it just beyond (moved); a marked line first, and a
 * free line then on the point already chosen; lines aimed at one record meet there at one
 * point. */
TEST_F(VrJuncJoinTest, LinesEndOnTheRecordsPassingTheJunction) {
    struct Line {
        double x1, y1, x2, y2;
        bool marked;
    };
    struct Case {
        const char* name;
        double other[4];
        std::vector<Line> lines;
        double x, y;
    } cases[] = {
        {"a line onto the middle", {40, 100, 160, 100}, {{100, 160, 100, 103, false}}, 100, 100},
        {"a marked line onto the middle",
         {40, 100, 160, 100},
         {{100, 160, 100, 103, true}},
         100,
         100},
        {"a line onto the end just short of it",
         {40, 100, 98.5, 100},
         {{100, 160, 100, 101, false}},
         98.5,
         100},
        {"two lines onto one point",
         {40, 100, 160, 100},
         {{100, 160, 100, 102, false}, {101.5, 160, 101.5, 102, false}},
         100.75,
         100},
        {"a free line onto the point of a marked one",
         {40, 100, 160, 100},
         {{100, 160, 100, 103, true}, {160, 130, 101, 100.5, false}},
         100,
         100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* j = at(VR_BLOB, 100, 100);
        VrRecord* o = passing(j, k.other[0], k.other[1], k.other[2], k.other[3]);
        std::vector<VrRecord*> lines;
        for (const Line& l : k.lines) {
            lines.push_back(into(j, l.x1, l.y1, l.x2, l.y2));
            if (l.marked) lines.back()->kind |= VR_JW_RESTORED;
        }
        gather(j);
        join_lines_to_others(j);
        for (VrRecord* r : lines) {
            EXPECT_EQ(endAt(r, j).x, ext(k.x));
            EXPECT_EQ(endAt(r, j).y, ext(k.y));
            EXPECT_EQ(r->kind & (VR_JW_END_SETTLED | VR_JW_MOVED | VR_JW_JOINED | VR_JW_PLACED),
                      VR_JW_END_SETTLED); /* refitted, work marks cleared */
            EXPECT_EQ(move_target_of(r, o), o);
        }
        EXPECT_TRUE(chain().empty());
        for (int32_t t : {VR_INTVEC, VR_DESEGVEC, VR_NODE, VR_BLOB})
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
        vrState.junctionWork = VrJunctionWorkState{};
    }
}

/* A marked line at a junction holding a crossover ends on the crossover's record it meets
 * first (its short vector here), found again through the crossover. */
TEST_F(VrJuncJoinTest, AMarkedLineEndsOnTheRecordOfACrossover) {
    VrRecord* j = at(VR_BLOB, 100, 100);
    VrRecord* q = into(j, 100, 160, 100, 103);
    q->kind |= VR_JW_RESTORED;
    VrRecord* left = at(VR_NODE, 98, 100);
    VrRecord* right = at(VR_NODE, 102, 100);
    VrRecord* crossover = V_Create_record(VR_CROSSOVER);
    crossover->crossover.link1 = straight(at(VR_NODE, 40, 100), left, 40, 100, 98, 100);
    crossover->crossover.intvec = straight(left, right, 98, 100, 102, 100);
    crossover->crossover.link2 = straight(right, at(VR_NODE, 160, 100), 102, 100, 160, 100);
    V_Link_record(crossover);
    attach(j, crossover);
    gather(j);
    ASSERT_EQ(work().otherCount, 1);
    end_on_crossover_lines(j);
    EXPECT_EQ(endAt(q, j).x, ext(100));
    EXPECT_EQ(endAt(q, j).y, ext(100));
    EXPECT_EQ(q->kind & (VR_JW_END_SETTLED | VR_JW_END_MOVED), VR_JW_END_SETTLED);
    EXPECT_EQ(move_target_of(q, crossover), crossover->crossover.intvec);
}

/* A line's move aimed at a crossover's line is found through the crossover. */
TEST_F(VrJuncJoinTest, MoveTargetsAreFoundThroughACrossover) {
    VrRecord* j = at(VR_BLOB, 100, 100);
    VrRecord* q = into(j, 100, 160, 100, 103);
    VrRecord* link1 = passing(j, 40, 100, 99, 100);
    VrRecord* link2 = passing(j, 101, 100, 160, 100);
    VrRecord* crossover = V_Create_record(VR_CROSSOVER);
    crossover->crossover.link1 = link1;
    crossover->crossover.link2 = link2;
    vr_clear_junction_moves();
    EXPECT_EQ(move_target_of(q, crossover), nullptr);
    set_line_end(j, q, ext(100), ext(100), 0, link2);
    EXPECT_EQ(move_target_of(q, crossover), link2);
    EXPECT_EQ(move_target_of(q, link2), link2);
    EXPECT_EQ(move_target_of(q, link1), nullptr);
    set_line_end(j, q, ext(100), ext(101), 1, nullptr); /* no target: the move keeps none */
    EXPECT_EQ(work().moveCount, 1);
    EXPECT_EQ(move_target_of(q, link2), nullptr);
    EXPECT_EQ(q->kind & (VR_JW_END_SETTLED | VR_JW_END_MOVED), VR_JW_END_SETTLED | VR_JW_END_MOVED);
    V_Free_record(crossover);
}

/* A junction whose gathering fails keeps everything but its crossovers. */
TEST_F(VrJuncJoinTest, SettlingAnOverfullJunctionDropsOnlyItsCrossovers) {
    VrRecord* j = at(VR_BLOB, 100, 100);
    VrRecord* crossover = V_Create_record(VR_CROSSOVER);
    V_Link_record(crossover);
    attach(j, crossover);
    std::vector<VrRecord*> lines;
    for (int32_t i = 0; i < VR_JW_MAX_LINES + 1; i++) {
        lines.push_back(into(j, 40, 40 + i, 99, 100));
        if (i == 5) attach(j, crossover);
    }
    settle_junction(j);
    EXPECT_EQ(refs(j), lines);
    for (const VrRecord* r : lines)
        EXPECT_EQ(r->kind & VR_KIND_WORK, 0);
}

/* Free ends at a junction the work did not reach: the first pair meets at its intersection.
 * A third line whose own line runs through that point, within its tolerance, ends there too:
 * one junction holds the three (it once ended by a T on the joined line's very end, a second
 * junction at the same point).  A third line that passes farther off ends on the joined line by
 * a T. */
TEST_F(VrJuncJoinTest, FreeEndsMeetPairwiseAndAThirdLineThroughTheirPointJoinsThem) {
    struct Case {
        double y; /* of the third line, from the right */
        bool joins;
    } cases[] = {{100, true}, {103, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.y);
        VrRecord* j = at(VR_BLOB, 100, 100);
        VrRecord* a = into(j, 40, 100, 99, 100);
        VrRecord* b = into(j, 100, 160, 100, 101);
        VrRecord* c = into(j, 160, k.y, 101, k.y);
        settle_junction(j);
        for (const VrRecord* r : {a, b, c}) {
            EXPECT_EQ(vrEndPoint(r).x, ext(100));
            EXPECT_EQ(vrEndPoint(r).y, ext(r == c ? k.y : 100));
            EXPECT_NE(r->line.end, j);
        }
        EXPECT_EQ(b->line.end, a->line.end);
        if (k.joins) {
            EXPECT_EQ(refs(a->line.end), (std::vector<VrRecord*>{a, b, c}));
            EXPECT_EQ(c->line.end, a->line.end);
        } else {
            EXPECT_EQ(refs(a->line.end), (std::vector<VrRecord*>{a, b}));
            EXPECT_EQ(refs(c->line.end), (std::vector<VrRecord*>{b, b, c}));
        }
        EXPECT_FALSE(contains(list(object, VR_BLOB), j));
    }
}

/* More lines than meet at one point never meet: each end keeps a junction of its own. */
TEST_F(VrJuncJoinTest, NineLinesEachKeepAJunctionOfTheirOwn) {
    VrRecord* j = at(VR_BLOB, 100, 100);
    std::vector<VrRecord*> lines;
    for (int32_t k = 0; k < VR_JW_MAX_MEETING + 1; k++) {
        double a = 2 * M_PI * k / (VR_JW_MAX_MEETING + 1), c = std::cos(a), s = std::sin(a);
        lines.push_back(into(j, 100 + 60 * c, 100 + 60 * s, 100 + 2 * c, 100 + 2 * s));
    }
    std::vector<VrPoint> ends;
    for (const VrRecord* r : lines)
        ends.push_back(vrEndPoint(r));
    settle_junction(j);
    for (size_t k = 0; k < lines.size(); k++) {
        VrRecord* n = lines[k]->line.end;
        EXPECT_EQ(refs(n), std::vector<VrRecord*>{lines[k]});
        EXPECT_EQ(n->junction.cx, ends[k].x);
        EXPECT_EQ(n->junction.cy, ends[k].y);
    }
    EXPECT_EQ(list(object, VR_BLOB).size(), size_t{VR_JW_MAX_MEETING + 1});
}

/* A line ending near the middle of a line that passes the node is attached to it by a T,
 * within ten widths (twenty half widths) of its end; farther off it keeps a junction of its
 * own. */
TEST_F(VrJuncJoinTest, ALineEndingOnAPassingLineIsAttachedByAT) {
    struct Case {
        double gap;
        bool attached;
    } cases[] = {{3, true}, {19.5, true}, {20.5, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.gap);
        VrRecord* j = at(VR_NODE, 100, 100);
        VrRecord* h = passing(j, 40, 100, 160, 100);
        VrRecord* q = into(j, 100, 160, 100, 100 + k.gap);
        gather(j);
        ASSERT_EQ(work().lineCount, 1);
        ASSERT_EQ(work().otherCount, 1);
        settle_junction(j);
        VrRecord* n = q->line.end;
        EXPECT_NE(n, j);
        if (k.attached) {
            EXPECT_EQ(refs(n), (std::vector<VrRecord*>{h, h, q}));
            EXPECT_EQ(n->junction.cx, ext(100));
            EXPECT_EQ(n->junction.cy, ext(100));
            EXPECT_EQ(endAt(q, n).y, ext(100));
            EXPECT_TRUE(h->kind & VR_JW_RESTORED);
            /* a split point of h where q meets it, above the one at h's first end */
            VrRecord* piece = h->line.piece.owners[0];
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(piece->line.start, n);
            EXPECT_EQ(piece->line.ext.x1, ext(100));
        } else {
            EXPECT_EQ(refs(n), std::vector<VrRecord*>{q});
            EXPECT_EQ(n->junction.cy, ext(100 + k.gap));
            EXPECT_EQ(h->line.piece.owners[0], nullptr);
        }
        EXPECT_FALSE(contains(list(object, VR_NODE), j));
        for (int32_t t : {VR_INTVEC, VR_DESEGVEC, VR_NODE, VR_BLOB})
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
        vrState.junctionWork = VrJunctionWorkState{};
    }
}

/* meet_near_point from the node's centre: with neither marked the mean of the two nearest
 * points, with one marked its own nearest point, with both marked nothing. */
TEST_F(VrJuncJoinTest, MeetingNearAPointFollowsTheMarks) {
    struct Case {
        bool markA, markB;
        int32_t result;
        double x, y;
    } cases[] = {{false, false, 1, 100.5, 100},
                 {true, false, 1, 100, 100},
                 {false, true, 1, 101, 100},
                 {true, true, 0, 0, 0}};
    VrRecord* j = at(VR_NODE, 100, 100);
    VrRecord* a = into(j, 40, 100, 99, 100);
    VrRecord* b = into(j, 101, 160, 101, 102);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.markA << k.markB);
        a->kind =
            static_cast<uint16_t>(k.markA ? a->kind | VR_JW_RESTORED : a->kind & ~VR_JW_RESTORED);
        b->kind =
            static_cast<uint16_t>(k.markB ? b->kind | VR_JW_RESTORED : b->kind & ~VR_JW_RESTORED);
        int32_t x = -1, y = -1;
        ASSERT_EQ(meet_near_point(a, b, j->junction.cx, j->junction.cy, &x, &y), k.result);
        if (k.result) {
            EXPECT_EQ(x, ext(k.x));
            EXPECT_EQ(y, ext(k.y));
        }
    }
}

/* record_meeting leans on the marked line: a marked arc gives its point nearest the junction
 * point of the two, a marked straight line the foot of the junction's centre on it; two marked
 * lines give nothing. */
TEST_F(VrJuncJoinTest, RecordMeetingFollowsTheMarkedLine) {
    struct Case {
        const char* name;
        bool arc, markOther;
        int32_t result;
    } cases[] = {{"marked arc, free line", true, false, 1},
                 {"marked line, free line", false, false, 1},
                 {"both marked", false, true, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* j = at(VR_NODE, 100, 100);
        VrRecord* m;
        VrRecord* n;
        if (k.arc) {
            m = record(VR_ARC, at(VR_NODE, 150, 150), j, 150, 150, 100, 100, 10, 80);
            m->line.piece.cx = ext(100);
            m->line.piece.cy = ext(150);
            m->line.piece.radius = ext(50);
            n = into(j, 40, 99.5, 99, 99.5);
        } else {
            m = into(j, 40, 100, 99, 100);
            n = into(j, 101, 160, 101, 101);
        }
        m->kind |= VR_JW_RESTORED;
        if (k.markOther) n->kind |= VR_JW_RESTORED;
        int32_t x = -1, y = -1;
        ASSERT_EQ(record_meeting(j, m, n, &x, &y), k.result);
        ASSERT_EQ(record_meeting(j, n, m, &x, &y), k.result); /* either order */
        if (k.result) {
            EXPECT_EQ(x, ext(100));
            EXPECT_EQ(y, ext(100));
        }
        for (int32_t t : {VR_INTVEC, VR_ARC, VR_NODE})
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

/* The decision table of the pairwise intersections: two free lines crossing within both meet
 * there at a junction of the pair; a short free line that reaches a long settled one ends on
 * it (a T, left to the new junctions); a free line crossing a short settled one takes it
 * along to the crossing. */
TEST_F(VrJuncJoinTest, PairsMeetOrEndOnEachOther) {
    enum Outcome { BOTH_MEET, Q_ON_S };
    struct Case {
        const char* name;
        double q[4];
        int32_t qLength;
        double s[4];
        int32_t sLength;
        bool sSettled;
        Outcome outcome;
    } cases[] = {
        {"free lines crossing", {40, 100, 103, 100}, 60, {100, 160, 100, 97}, 60, false, BOTH_MEET},
        {"free line onto a long settled one",
         {100, 130, 100, 103},
         30,
         {40, 100, 103, 100},
         400,
         true,
         Q_ON_S},
        {"free line across a short settled one",
         {100, 130, 100, 97},
         30,
         {70, 100, 103, 100},
         30,
         true,
         BOTH_MEET},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* j = at(VR_BLOB, 100, 100);
        VrRecord* q = into(j, k.q[0], k.q[1], k.q[2], k.q[3], 10, k.qLength);
        VrRecord* s = into(j, k.s[0], k.s[1], k.s[2], k.s[3], 10, k.sLength);
        if (k.sSettled) s->kind |= VR_JW_END_SETTLED;
        gather(j);
        intersect_pairs(j);
        EXPECT_EQ(endAt(q, j).x, ext(100));
        EXPECT_EQ(endAt(q, j).y, ext(100));
        EXPECT_EQ(q->kind & VR_JW_END_SETTLED, VR_JW_END_SETTLED);
        EXPECT_EQ(q->kind & s->kind & (VR_JW_JOINED | VR_JW_PLACED | VR_JW_TEMP), 0);
        if (k.outcome == BOTH_MEET) {
            EXPECT_EQ(endAt(s, j).x, ext(100));
            EXPECT_EQ(endAt(s, j).y, ext(100));
            ASSERT_EQ(chain().size(), 1u);
            EXPECT_EQ(refs(chain()[0]), (std::vector<VrRecord*>{q, s}));
            EXPECT_EQ(work().moveCount, 0);
        } else {
            EXPECT_EQ(endAt(s, j).x, ext(103)); /* s stays */
            EXPECT_TRUE(chain().empty());
            ASSERT_EQ(work().moveCount, 1);
            EXPECT_EQ(work().moves[0].line, q);
            EXPECT_EQ(work().moves[0].from, s);
        }
        for (VrRecord* n : chain())
            V_Free_record(n);
        vrState.junctionWork = VrJunctionWorkState{};
    }
}

/* A line first joined with a second one where they cross goes on to a long line settled
 * before the rule began, and ends on it: it passes through the pair's junction (a second
 * reference there, and a split point) and its end becomes a T on the long line. */
TEST_F(VrJuncJoinTest, AJoinedLinePassesOnToALongSettledLine) {
    VrRecord* j = at(VR_BLOB, 100, 100);
    VrRecord* q = into(j, 100, 160, 100, 103);
    VrRecord* r = into(j, 160, 105, 99, 105);
    VrRecord* s = into(j, 40, 100, 101, 100, 10, 400);
    s->kind |= VR_JW_END_SETTLED;
    gather(j);
    intersect_pairs(j);
    ASSERT_EQ(chain().size(), 1u);
    VrRecord* n = chain()[0];
    EXPECT_EQ(n->junction.cx, ext(100));
    EXPECT_EQ(n->junction.cy, ext(105));
    EXPECT_EQ(refs(n), (std::vector<VrRecord*>{q, r, q}));
    EXPECT_EQ(endAt(r, j).y, ext(105));
    EXPECT_EQ(endAt(q, j).x, ext(100));
    EXPECT_EQ(endAt(q, j).y, ext(100));
    EXPECT_EQ(endAt(s, j).x, ext(101)); /* the long line stays */
    ASSERT_EQ(work().moveCount, 1);
    EXPECT_EQ(work().moves[0].line, q);
    EXPECT_EQ(work().moves[0].from, s);
    ASSERT_NE(q->line.piece.owners[0], nullptr);
    EXPECT_EQ(q->line.piece.owners[0]->line.start, n);
    for (const VrRecord* l : {q, r, s})
        EXPECT_EQ(l->kind & (VR_JW_JOINED | VR_JW_PLACED | VR_JW_TEMP), 0);
}

/* Two lines passing a junction cross at one new junction that holds each of them twice, with
 * a split point on each there; the old junction, which holds nothing else, is replaced. */
TEST_F(VrJuncJoinTest, CrossingOthersGetOneJunctionHoldingEachTwice) {
    VrRecord* j = at(VR_BLOB, 100, 100);
    VrRecord* h = passing(j, 40, 100.25, 160, 100.25);
    VrRecord* v = passing(j, 100.5, 40, 100.5, 160);
    gather(j);
    ASSERT_EQ(work().otherCount, 2);
    create_crossing_junctions(j);
    ASSERT_EQ(chain().size(), 1u);
    VrRecord* n = chain()[0];
    EXPECT_EQ(refs(n), (std::vector<VrRecord*>{h, h, v, v}));
    EXPECT_EQ(n->junction.cx, ext(100.5));
    EXPECT_EQ(n->junction.cy, ext(100.25));
    for (VrRecord* r : {h, v}) {
        EXPECT_TRUE(r->kind & VR_JW_RESTORED);
        VrRecord* piece = r->line.piece.owners[0];
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->line.start, n);
        EXPECT_EQ(piece->line.ext.x1, n->junction.cx);
        EXPECT_EQ(piece->line.ext.y1, n->junction.cy);
    }
    install_new_junctions(j);
    EXPECT_TRUE(chain().empty());
    EXPECT_EQ(list(object, VR_BLOB), std::vector<VrRecord*>{n});
    EXPECT_EQ(n->width, 10);
}

/* The links of a crossover that end at the junction get a junction each at their end points
 * when the junction is settled; the crossover itself stays out of the new junctions. */
TEST_F(VrJuncJoinTest, CrossoverLinksEndingAtAJunctionGetJunctionsOfTheirOwn) {
    VrRecord* j = at(VR_BLOB, 100, 100);
    VrRecord* link1 = into(j, 40, 100, 99, 100);
    VrRecord* link2 = straight(j, at(VR_NODE, 160, 101), 101, 101, 160, 101);
    VrRecord* crossover = V_Create_record(VR_CROSSOVER);
    crossover->crossover.link1 = link1;
    crossover->crossover.link2 = link2;
    V_Link_record(crossover);
    attach(j, crossover);
    gather(j);
    EXPECT_EQ(work().lineCount, 0);
    ASSERT_EQ(work().otherCount, 1);
    settle_junction(j);
    EXPECT_TRUE(crossover->kind & VR_JW_RESTORED);
    VrRecord* n1 = link1->line.end;
    VrRecord* n2 = link2->line.start;
    ASSERT_NE(n1, j);
    ASSERT_NE(n2, j);
    EXPECT_EQ(refs(n1), std::vector<VrRecord*>{link1});
    EXPECT_EQ(refs(n2), std::vector<VrRecord*>{link2});
    EXPECT_EQ(n1->junction.cx, ext(99));
    EXPECT_EQ(n2->junction.cx, ext(101));
    EXPECT_EQ(n2->junction.cy, ext(101));
    EXPECT_FALSE(contains(list(object, VR_BLOB), j));
}

/* A closed circle among a junction's others is opened at a junction of its own, where it
 * comes nearest its former end, straight into the database. */
TEST_F(VrJuncJoinTest, AClosedCircleOpensNearestItsFormerEnd) {
    VrRecord* j = at(VR_BLOB, 100, 98);
    VrRecord* circle = record(VR_CIRCLE, j, j, 100, 98, 100, 98, 7, 300);
    circle->line.piece.cx = ext(100);
    circle->line.piece.cy = ext(150);
    circle->line.piece.radius = ext(50);
    gather(j);
    ASSERT_EQ(work().otherCount, 1);
    create_crossing_junctions(j);
    EXPECT_TRUE(chain().empty());
    VrRecord* n = circle->line.start;
    ASSERT_NE(n, j);
    EXPECT_EQ(circle->line.end, n);
    EXPECT_EQ(n->home, object);
    EXPECT_EQ(n->kind & VR_KIND_WORK, VR_JW_JUNCTION_MADE);
    EXPECT_TRUE(vrIsExtended(n));
    EXPECT_EQ(n->width, 7);
    EXPECT_EQ(refs(n), (std::vector<VrRecord*>{circle, circle}));
    EXPECT_EQ(n->junction.cx, ext(100));
    EXPECT_EQ(n->junction.cy, ext(100));
    EXPECT_EQ(vrStartPoint(circle).y, ext(100));
    EXPECT_EQ(vrEndPoint(circle).y, ext(100));
    EXPECT_TRUE(circle->kind & VR_JW_RESTORED);
    EXPECT_EQ(circle->line.piece.opened, 1);
}

/* With no new junction, a blob with an attribute chain stays, without its crossovers and the
 * records passing it; a node, or a blob without attributes, is deleted. */
TEST_F(VrJuncJoinTest, AJunctionWithoutNewJunctionsKeepsItsAttributesOrGoes) {
    struct Case {
        const char* name;
        int32_t type;
        bool attributes;
    } cases[] = {{"blob with attributes", VR_BLOB, true},
                 {"blob without attributes", VR_BLOB, false},
                 {"node", VR_NODE, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* j = at(k.type, 100, 100);
        VrRecord* h = passing(j, 40, 100, 160, 100);
        VrRecord* crossover = V_Create_record(VR_CROSSOVER);
        V_Link_record(crossover);
        attach(j, crossover);
        VrRecord* q = nullptr;
        if (k.attributes) {
            q = into(j, 100, 160, 100, 101);
            auto* a = static_cast<VrBlobAttr*>(ZEL_heapCallocOGMM(1, sizeof(VrBlobAttr) + 20));
            a->attrClass = VR_ATTR_DISC;
            j->junction.attrs = a;
        }
        gather(j);
        replace_junction(j);
        if (k.attributes) {
            EXPECT_EQ(refs(j), std::vector<VrRecord*>{q});
            EXPECT_NE(j->junction.attrs, nullptr);
        } else {
            EXPECT_FALSE(contains(list(object, k.type), j));
        }
        EXPECT_TRUE(contains(list(object, VR_DESEGVEC), h));
        for (int32_t t : {VR_INTVEC, VR_DESEGVEC, VR_CROSSOVER, VR_NODE, VR_BLOB})
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

/* New junctions enter the object the pass stands in, whichever object is current. */
TEST_F(VrJuncJoinTest, NewJunctionsEnterTheObjectThePassStandsIn) {
    VrRecord* j = at(VR_NODE, 100, 100);
    VrRecord* a = into(j, 40, 100, 99, 100);
    VrRecord* b = into(j, 160, 110, 101, 110);
    VrRecord* other = V_Create_object();
    V_Start_iterator(vrTypeBit(VR_NODE), 0);
    VrRecord* r = V_Next_record();
    while (r && r != j)
        r = V_Next_record();
    ASSERT_EQ(r, j);
    V_Set_current_object(other);
    gather(j);
    separate_two_ends(j, a, b);
    V_End_iterator();
    EXPECT_EQ(V_Get_current_object(), other);
    EXPECT_TRUE(list(other, VR_BLOB).empty());
    EXPECT_EQ(list(object, VR_BLOB),
              (std::vector<VrRecord*>{b->line.end, a->line.end})); /* newest first */
    EXPECT_FALSE(contains(list(object, VR_NODE), j));
}

/* A closed record at the junction that a new junction holds once keeps one end at the old
 * junction: an internal error, raised after the new junctions entered the database. */
TEST_F(VrJuncJoinTest, AReferenceLeftAtTheOldJunctionIsAnInternalError) {
    VrRecord* j = at(VR_BLOB, 100, 100);
    VrRecord* loop = record(VR_ARC, j, j, 120, 100, 120, 100, 10, 60);
    gather(j);
    VrRecord* n = new_junction_with_refs(ext(120), ext(100), 1);
    V_Set_topo_ref(n, 0, loop);
    EXPECT_VR_FAILURE(replace_junction(j), VR_ERR_INTERNAL);
    EXPECT_NE(logText().find("juncproc in replace_junction"), std::string::npos);
    EXPECT_NE(logText().find("59"), std::string::npos);
    EXPECT_EQ(loop->line.start, n);
    EXPECT_EQ(loop->line.end, j);
    EXPECT_TRUE(contains(list(object, VR_BLOB), n));
    EXPECT_TRUE(chain().empty());
}

/* The T a map polyline leaves: the through line's two members end at their own nodes, the
 * crossover's intvec between them, and the blob holds the crossover twice beside the branch.
 * When the branch gets a new junction, the crossover moves to it: no reference is left at the
 * old blob and no crossover names it once it is deleted. */
TEST_F(VrJuncJoinTest, ACrossoverStandingOnAReplacedBlobMovesToTheNewJunction) {
    VrRecord* j = at(VR_BLOB, 100, 100);
    VrRecord* branch = into(j, 100, 160, 100, 101);
    VrRecord* n1 = at(VR_NODE, 99, 100);
    VrRecord* n2 = at(VR_NODE, 101, 100);
    VrRecord* left = straight(at(VR_NODE, 40, 100), n1, 40, 100, 99, 100, 10, 60);
    VrRecord* right = straight(n2, at(VR_NODE, 160, 100), 101, 100, 160, 100, 10, 60);
    VrRecord* bridge = straight(n1, n2, 99, 100, 101, 100, 10, 2);
    VrRecord* crossover = V_Create_record(VR_CROSSOVER);
    crossover->crossover = VrCrossoverPart{left, bridge, right, j};
    V_Link_record(crossover);
    attach(j, crossover);
    attach(j, crossover);
    gather(j);
    VrRecord* n = new_junction_for_line_end(j, branch);
    replace_junction(j);
    EXPECT_EQ(refs(n), (std::vector<VrRecord*>{branch, crossover, crossover}));
    EXPECT_EQ(crossover->crossover.blob, n);
    EXPECT_EQ(branch->line.end, n);
    EXPECT_FALSE(contains(list(object, VR_BLOB), j));
    EXPECT_TRUE(contains(list(object, VR_BLOB), n));
    EXPECT_EQ(check(), "");
}

/* A blob of junction material holding an arc's end alone is where the arc ends: a fork of a
 * jittered round end made the stroke's last pixels junction material (an r100 half circle ended
 * 3.5 pixels short).  The end runs on along the arc's own circle to the blob centre's foot, on
 * past the start (angles growing, rows downwards) or past the end, and the circle stays.  A
 * centre beside the circle by a pixel or more is an arm's tip on the round end's edge: the end
 * stops that tip's depth short of it.  A centre behind the end, well off the circle or at a node
 * moves nothing: the end stays on the circle where it was. */
TEST_F(VrJuncJoinTest, AnArcRunsOnAlongItsCircleOverItsEndBlob) {
    struct Case {
        const char* name;
        bool atStart, node;
        double blobAngle, blobRadius; /* degrees, pixels from the arc's centre */
        uint16_t width;
        double endAngle; /* where the end at the blob comes to rest */
    } cases[] = {
        {"past the start", true, false, 212, 100, 14, 212},
        {"past the end", false, false, 28, 100, 14, 28},
        {"arm's tip beside the circle", true, false, 213, 101.2, 20,
         210 + (3 * M_PI / 180 * 100 - 1.6) / 100 * 180 / M_PI},
        {"behind the end", true, false, 208, 100, 14, 210},
        {"off the circle", true, false, 212, 104, 14, 210},
        {"a node", true, true, 212, 100, 14, 210},
    };
    const double cx = 200, cy = 200, radius = 100, start = 210, end = 30;
    auto on = [&](double degrees, double r) {
        return std::pair{cx + r * std::cos(degrees * M_PI / 180),
                         cy + r * std::sin(degrees * M_PI / 180)};
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto [bx, by] = on(k.blobAngle, k.blobRadius);
        VrRecord* j = at(k.node ? VR_NODE : VR_BLOB, bx, by, k.width);
        if (!k.node) j->junction.tally = 3;
        auto [sx, sy] = on(start, radius);
        auto [ex, ey] = on(end, radius);
        VrRecord* arc = k.atStart
                            ? record(VR_ARC, j, at(VR_NODE, ex, ey), sx, sy, ex, ey, k.width, 300)
                            : record(VR_ARC, at(VR_NODE, sx, sy), j, sx, sy, ex, ey, k.width, 300);
        arc->line.piece.cx = ext(cx);
        arc->line.piece.cy = ext(cy);
        arc->line.piece.radius = ext(radius);
        junction_passes();
        EXPECT_EQ(arc->line.piece.cx, ext(cx));
        EXPECT_EQ(arc->line.piece.cy, ext(cy));
        EXPECT_EQ(arc->line.piece.radius, ext(radius));
        auto [wx, wy] = on(k.endAngle, radius);
        const VrExtendedEnds& e = arc->line.ext;
        EXPECT_NEAR((k.atStart ? e.x1 : e.x2) / double(K), wx, 0.01);
        EXPECT_NEAR((k.atStart ? e.y1 : e.y2) / double(K), wy, 0.01);
        EXPECT_NEAR((k.atStart ? e.x2 : e.x1) / double(K), k.atStart ? ex : sx, 0.01);
        for (int32_t t : {VR_ARC, VR_NODE, VR_BLOB})
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

/* A new junction with more references than a blob holds gets continuation records, its
 * positions cleared for the caller to fill. */
TEST_F(VrJuncJoinTest, NewJunctionsReserveTheirReferences) {
    struct Case {
        int32_t n, continuations;
    } cases[] = {{1, 0}, {11, 0}, {12, 1}, {30, 1}, {31, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        VrRecord* b = new_junction_with_refs(5 * K, 6 * K, k.n);
        EXPECT_EQ(chain().front(), b);
        EXPECT_EQ(b->junction.count, k.n);
        EXPECT_EQ(continuations(b), k.continuations);
        for (int32_t p = 0; p < k.n; p++)
            EXPECT_EQ(V_Get_topo_ref(b, p), nullptr);
        V_Set_topo_ref(b, k.n - 1, b);
        EXPECT_EQ(V_Get_topo_ref(b, k.n - 1), b);
    }
    std::vector<VrRecord*> all = chain();
    vr_clear_new_junctions();
    for (VrRecord* b : all)
        V_Free_record(b);
}

} // namespace
