/*
 * r2vsnap_test.cpp - the CAD post-pass on hand-built databases: arc closure, nodes to blobs,
 * junctions handed to owners, dashed lines, angle and grid snapping, hatch spacing, fillet
 * re-centring, list overflows and missing work tables.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "r2vsnap.h"
#include "rast.h"
#include "vrdbtest.h"
#include "vrjunc.h"
#include "vftest.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class PostPassTest : public VrDbTest {
  protected:
    void SetUp() override {
        VrDbTest::SetUp();
        seenVectors().clear();
        handle = vrCreateVrDatabaseHandle();
        vrPushObject(object, handle);
    }
    void TearDown() override {
        vrFreeVrDatabaseHandle(handle);
        VrDbTest::TearDown();
    }

    /* A straight link with its middle point, its direction (start - end) and n points. */
    static VrRecord* line(int32_t type, VrRecord* a, VrRecord* b, uint32_t n = 30) {
        VrRecord* r = link(type, a, b);
        VrPiecePart& p = r->line.piece;
        p.cx = (a->junction.cx + b->junction.cx) / 2;
        p.cy = (a->junction.cy + b->junction.cy) / 2;
        unit_direction_vector(a->junction.cx - b->junction.cx, a->junction.cy - b->junction.cy,
                              &p.dir.dx, &p.dir.dy);
        p.acc->n = n;
        return r;
    }
    static VrRecord* line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t n = 30) {
        return line(VR_INTVEC, node(x1, y1), node(x2, y2), n);
    }

    /* A circular link about (cx, cy). */
    static VrRecord* arc(int32_t type, VrRecord* a, VrRecord* b, int32_t cx, int32_t cy,
                         int32_t r) {
        VrRecord* c = link(type, a, b);
        c->line.piece.cx = cx;
        c->line.piece.cy = cy;
        c->line.piece.radius = r;
        return c;
    }

    /* Pieces along x at row y, [x1, x2) each, owned by one desegvec from the first to the last
     * end; the pieces are met at nodes of their own, as the vectoriser leaves dashes. */
    VrRecord* dashedOwner(int32_t y, std::vector<std::pair<int32_t, int32_t>> spans) {
        std::vector<VrRecord*> pieces;
        VrRecord* first = nullptr;
        VrRecord* last = nullptr;
        for (auto [x1, x2] : spans) {
            VrRecord* a = node(x1, y);
            VrRecord* b = node(x2, y);
            pieces.push_back(line(VR_INTVEC, a, b));
            if (!first) first = a;
            last = b;
        }
        VrRecord* o = owner(VR_DESEGVEC, first, last, {});
        for (VrRecord* p : pieces) {
            p->line.piece.owners[0] = o;
            p->kind |= VR_KIND_PART;
        }
        o->line.piece.cy = y;
        o->line.piece.dir.dx = VR_DIRECTION_LENGTH;
        return o;
    }

    /* Preferred directions: {origin x, origin y, angle, spacing} per entry. */
    struct Rectify {
        explicit Rectify(std::vector<std::array<double, 4>> entries) {
            for (const auto& e : entries) {
                vertices.push_back({e[0], e[1]});
                vertices.push_back({e[2], e[3]});
            }
            poly.vertcnt = static_cast<int32_t>(vertices.size());
            poly.vertlst = vertices.data();
        }
        std::vector<GeoPoint> vertices;
        GeoPolyline poly{};
    };

    static std::vector<int32_t> codes() {
        std::vector<int32_t> out;
        for (const SeenVector& v : seenVectors())
            out.push_back(v.code);
        return out;
    }

    /* Every record of the object, after whatever a failure left. */
    void clearObject() {
        V_End_iterator();
        for (int32_t t = 0; t < VR_LIST_COUNT; t++)
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }

    VrDatabaseHandle* handle = nullptr;
};

/* ---- promotion ---- */

TEST_F(PostPassTest, DesegmentedArcsCloseWhenTheyRunRound) {
    /* The arc runs counter-clockwise on the screen from its start to its end, so the gap is the
     * turn from the start angle up to the end angle in picture angles.  It closes when its ends
     * lie within its width (1 pixel here) and 4 pixels, as a thin circle's jitter break leaves
     * them: a wider gap of up to 100 pixels is the drawing's own, as in a three-quarter arc of
     * radius 40. */
    struct Case {
        const char* name;
        int32_t cx, cy, r, sx, sy, ex, ey;
        bool closes;
    } cases[] = {
        {"gap 1 px", 2000, 2000, 1000, 3000, 2000, 3000, 2001, true},
        {"gap 3 px", 2000, 2000, 1000, 3000, 2000, 3000, 2003, true},
        {"gap 5 px", 2000, 2000, 1000, 3000, 2000, 3000, 2005, true},
        {"gap 6 px", 2000, 2000, 1000, 3000, 2000, 3000, 2006, false},
        {"gap 99.97 px", 2000, 2000, 1000, 3000, 2000, 2997, 2100, false},
        {"gap 101.06 px", 2000, 2000, 1000, 3000, 2000, 2996, 2101, false},
        /* a 10 degree arc of radius 500 (87 px long) is a short arc: it stays */
        {"10 degrees, r 500", 1000, 1000, 500, 1500, 1000, 1492, 913, false},
        /* neither a 350 degree arc of radius 50 (a 9 px gap) nor a 250 degree one closes */
        {"350 degrees, r 50", 1000, 1000, 50, 1050, 1000, 1049, 1009, false},
        {"250 degrees, r 50", 1000, 1000, 50, 1050, 1000, 983, 1047, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* s = node(c.sx, c.sy);
        VrRecord* e = node(c.ex, c.ey);
        VrRecord* a = arc(VR_DESEGARC, s, e, c.cx, c.cy, c.r);
        a->width = 5;
        vrPromoteAlignments(0);
        if (c.closes) {
            ASSERT_EQ(vrType(a), VR_CIRCLE);
            EXPECT_EQ(a->line.end, a->line.start);
            EXPECT_EQ(a->line.pix.x2, c.sx);
            EXPECT_EQ(a->line.pix.y2, c.sy);
            EXPECT_EQ(refs(s), (std::vector<VrRecord*>{a, a}));
        } else {
            ASSERT_EQ(vrType(a), VR_ARC);
            EXPECT_EQ(a->line.end, e);
            EXPECT_EQ(refs(s), std::vector<VrRecord*>{a});
            EXPECT_EQ(refs(e), std::vector<VrRecord*>{a});
        }
        V_Delete_record(a);
        V_Delete_record(s);
        V_Delete_record(e);
    }
}

TEST_F(PostPassTest, NodesBecomeBlobsHoldingTheirTwoReferences) {
    VrRecord* a = node(10, 10);
    VrRecord* m = node(50, 10);
    VrRecord* b = node(50, 60);
    VrRecord* l1 = line(VR_INTVEC, a, m);
    VrRecord* l2 = line(VR_INTVEC, m, b);
    vrPromoteAlignments(0);
    EXPECT_TRUE(list(object, VR_NODE).empty());
    ASSERT_EQ(vrType(m), VR_BLOB);
    EXPECT_EQ(m->junction.count, 2);
    EXPECT_EQ(refs(m), (std::vector<VrRecord*>{l1, l2}));
    EXPECT_EQ(m->junction.attrs, nullptr);
    /* a free end keeps its one reference; its empty slot is no reference */
    EXPECT_EQ(refs(a), std::vector<VrRecord*>{l1});
    EXPECT_EQ(check(), "");
}

TEST_F(PostPassTest, OwnersTakeTheJunctionsOfTheirPiecesAndBecomeOrdinaryRecords) {
    /* a - p1 - m - p2 - b owned by one desegvec; m also holds an unowned branch */
    VrRecord* a = node(10, 10);
    VrRecord* m = blob(50, 10);
    VrRecord* b = node(90, 10);
    VrRecord* c = node(50, 60);
    VrRecord* p1 = line(VR_INTVEC, a, m);
    VrRecord* p2 = line(VR_INTVEC, m, b);
    VrRecord* branch = line(VR_INTVEC, m, c);
    VrRecord* o = owner(VR_DESEGVEC, a, b, {p1, p2});
    o->kind |= VR_KIND_CONSUMED | 0x40; /* marks the promotion clears */
    o->marker = 7;
    /* a loop owned by a desegcircle, both its ends at one junction referenced only once */
    VrRecord* j = blob(200, 200);
    VrRecord* k = node(240, 200);
    VrRecord* q1 = arc(VR_ARC, j, k, 220, 200, 20);
    VrRecord* q2 = arc(VR_ARC, k, j, 220, 200, 20);
    VrRecord* loop = owner(VR_DESEGCIRCLE, j, j, {q1, q2});
    V_Add_topo_ref(j, loop);

    vrPromoteAlignments(0);
    EXPECT_EQ(list(object, VR_INTVEC), (std::vector<VrRecord*>{o, branch}));
    EXPECT_EQ(list(object, VR_CIRCLE), std::vector<VrRecord*>{loop});
    EXPECT_TRUE(list(object, VR_ARC).empty()); /* the owned pieces are gone */
    EXPECT_EQ(refs(a), std::vector<VrRecord*>{o});
    EXPECT_EQ(refs(b), std::vector<VrRecord*>{o});
    /* the owner passes through m: two references, after the branch that stays */
    EXPECT_EQ(refs(m), (std::vector<VrRecord*>{branch, o, o}));
    EXPECT_EQ(refs(j), (std::vector<VrRecord*>{loop, loop})); /* repaired to two */
    EXPECT_EQ(refs(k), (std::vector<VrRecord*>{loop, loop}));
    EXPECT_EQ(o->marker, 0);
    EXPECT_EQ(o->kind & (VR_KIND_WORK | VR_KIND_CONSUMED_MARKS), 0);
}

TEST_F(PostPassTest, PromotionListsOverflowAfterAThousandAndTwentyFourEntries) {
    struct Case {
        int32_t lines;
        bool sharedOwner;
        const char* message;
    } cases[] = {
        {1024, false, nullptr},
        {1025, true, "promote alignments line list overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        vrSeenReports().clear();
        VrRecord* hub = blob(1000, 1000);
        VrRecord* shared = nullptr;
        for (int32_t i = 0; i < c.lines; i++) {
            VrRecord* end = node(i % 1000, 10 + i / 1000);
            VrRecord* piece = line(VR_INTVEC, hub, end);
            if (!c.sharedOwner || !shared) shared = owner(VR_DESEGVEC, hub, end, {});
            piece->line.piece.owners[0] = shared;
            piece->kind |= VR_KIND_PART;
        }
        if (c.message) {
            EXPECT_VR_FAILURE(vrPromoteAlignments(0), VR_ERR_INTERNAL);
            ASSERT_EQ(vrSeenReports().size(), 1u);
            EXPECT_EQ(vrSeenReports()[0].level, VR_LEVEL_FATAL);
            EXPECT_EQ(vrSeenReports()[0].message, c.message);
        } else {
            vrPromoteAlignments(0);
            EXPECT_TRUE(vrSeenReports().empty());
            EXPECT_EQ(hub->junction.count, 1024); /* each owner starts at the hub */
        }
        clearObject();
    }
}

TEST_F(PostPassTest, TheOwnerListOverflowsToo) {
    /* 1024 lines with two owners each: 2048 owners */
    VrRecord* hub = blob(1000, 1000);
    for (int32_t i = 0; i < 600; i++) {
        VrRecord* end = node(i, 10);
        VrRecord* piece = line(VR_INTVEC, hub, end);
        piece->line.piece.owners[0] = owner(VR_DESEGVEC, hub, end, {});
        piece->line.piece.owners[1] = owner(VR_DESEGFLATARC, hub, end, {});
        piece->kind |= VR_KIND_PART;
    }
    EXPECT_VR_FAILURE(vrPromoteAlignments(0), VR_ERR_INTERNAL);
    ASSERT_EQ(vrSeenReports().size(), 1u);
    EXPECT_EQ(vrSeenReports()[0].level, VR_LEVEL_FATAL);
    EXPECT_EQ(vrSeenReports()[0].message, "promote alignments owner list overflow");
}

/* ---- dashed lines ---- */

TEST_F(PostPassTest, DashPatternsDecideBetweenOneDashedRecordAndNone) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> spans;
        int32_t dashed; /* the flag of vrRebuildDashedLines */
        uint8_t style;
    } cases[] = {
        {"five 20/10 dashes", {{10, 30}, {40, 60}, {70, 90}, {100, 120}, {130, 150}}, 1, 1},
        {"the same, collected in any order",
         {{100, 120}, {10, 30}, {130, 150}, {70, 90}, {40, 60}},
         1,
         1},
        {"the same with dashed lines off",
         {{10, 30}, {40, 60}, {70, 90}, {100, 120}, {130, 150}},
         0,
         0},
        /* the centre lines of a hidden line's short dashes at 300 dpi */
        {"9-pixel dashes", {{10, 19}, {29, 38}, {48, 57}, {67, 76}, {86, 95}}, 1, 1},
        {"4-pixel dashes are specks", {{10, 14}, {24, 28}, {38, 42}, {52, 56}, {66, 70}}, 1, 0},
        {"two dashes between solid stretches",
         {{0, 100}, {110, 130}, {140, 160}, {170, 270}},
         1,
         0},
        /* L = 25: T = round(16.5) = 17, so a piece of 42 is still a dash and one of 43 solid */
        {"a long last dash",
         {{0, 25}, {35, 60}, {70, 95}, {105, 130}, {140, 165}, {175, 217}},
         1,
         1},
        {"a solid last piece",
         {{0, 25}, {35, 60}, {70, 95}, {105, 130}, {140, 165}, {175, 218}},
         1,
         255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* o = dashedOwner(50, c.spans);
        vrPromoteAlignments(c.dashed);
        EXPECT_EQ(o->style, c.style);
        if (c.style != 255) {
            EXPECT_EQ(list(object, VR_INTVEC), std::vector<VrRecord*>{o});
        }
        clearObject();
    }
}

TEST_F(PostPassTest, OnlyFirstOwnersAreAnalysed) {
    /* the same five dashes belong to two owners; only the first of each piece is analysed */
    VrRecord* first = dashedOwner(50, {{10, 30}, {40, 60}, {70, 90}, {100, 120}, {130, 150}});
    /* the second runs on past the first's end: no repeat of it, which promotion would drop */
    VrRecord* second = owner(VR_DESEGVEC, first->line.start, node(170, 50), {});
    for (VrRecord* p : list(object, VR_INTVEC))
        if (p->line.piece.owners[0] == first) p->line.piece.owners[1] = second;
    vrPromoteAlignments(1);
    EXPECT_EQ(first->style, 1);
    EXPECT_EQ(second->style, 0);
}

/* Two long records with the same ends over the same pieces are one line drawn twice: the one
 * whose pieces all belong to the other goes, whichever comes first.  Records that each have a
 * piece of their own both stay. */
TEST_F(PostPassTest, AnOwnerRepeatingAnEqualOneGoes) {
    for (bool nested : {true, false}) {
        SCOPED_TRACE(nested ? "nested" : "each with a piece of its own");
        VrRecord* a = node(10, 50);
        VrRecord* b = node(40, 50);
        VrRecord* c = node(70, 50);
        VrRecord* d = node(100, 50);
        VrRecord* p1 = line(VR_INTVEC, a, b);
        VrRecord* p2 = line(VR_INTVEC, b, c);
        VrRecord* p3 = line(VR_INTVEC, c, d);
        VrRecord* spur = line(40, 53, 44, 60);
        VrRecord* part = owner(VR_DESEGVEC, a, d, {p1, p2, p3});
        VrRecord* whole = owner(VR_DESEGVEC, d, a, {p1, p2, p3, spur}); /* the other way round */
        if (!nested) {
            VrRecord* own = line(20, 47, 30, 47);
            own->line.piece.owners[0] = part;
            own->kind |= VR_KIND_PART;
        }
        vrPromoteAlignments(0);
        EXPECT_EQ(list(object, VR_INTVEC),
                  nested ? std::vector<VrRecord*>{whole} : (std::vector<VrRecord*>{whole, part}));
        clearObject();
    }
}

TEST_F(PostPassTest, MixedStretchesReplaceTheOwner) {
    /* solid 100, five 20/10 dashes, solid 100: L = 20, G = 10, T = 13 */
    VrRecord* o = dashedOwner(
        50, {{0, 100}, {110, 130}, {140, 160}, {170, 190}, {200, 220}, {230, 250}, {260, 360}});
    o->width = 15;
    vrPromoteAlignments(1);
    EXPECT_EQ(o->style, 255);
    struct Stretch {
        int32_t x1, x2, style;
    };
    /* the dashed stretch reaches back and forward by L + G from its first and last dash */
    std::vector<Stretch> want{{0, 80, 0}, {80, 280, 1}, {280, 360, 0}};
    std::vector<Stretch> got;
    for (VrRecord* r : list(object, VR_INTVEC)) {
        if (r == o) continue;
        EXPECT_EQ(r->line.pix.y1, 50);
        EXPECT_EQ(r->line.pix.y2, 50);
        EXPECT_EQ(r->width, 15);
        EXPECT_EQ(r->line.piece.cx, (r->line.pix.x1 + r->line.pix.x2) / 2);
        EXPECT_EQ(r->line.piece.dir.dx, -VR_DIRECTION_LENGTH);
        EXPECT_EQ(r->line.piece.dir.dy, 0);
        got.insert(got.begin(), {r->line.pix.x1, r->line.pix.x2, r->style});
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].x1, want[i].x1) << i;
        EXPECT_EQ(got[i].x2, want[i].x2) << i;
        EXPECT_EQ(got[i].style, want[i].style) << i;
    }
    /* the output skips the replaced owner and marks the dashed stretch */
    convert_to_extended();
    rastCadEnumerate(handle, recordVector);
    EXPECT_EQ(codes(), (std::vector<int32_t>{1, 17, 1}));
}

TEST_F(PostPassTest, DashesAlongAnArcMakeOneDashedArc) {
    /* five dashes of 20 px on a circle of radius 100 about (500, 500), gaps of 10 px, from the
     * owner's start at picture angle 0 counter-clockwise on the screen */
    const int32_t cx = 500, cy = 500, r = 100;
    auto at = [&](double s) { /* the point s pixels along the arc */
                              double a = s / r;
                              return node(static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
                                          static_cast<int32_t>(std::lround(cy - r * std::sin(a))));
    };
    std::vector<VrRecord*> pieces;
    VrRecord* first = nullptr;
    VrRecord* last = nullptr;
    for (int32_t k = 4; k >= 0; k--) { /* collected last dash first */
        VrRecord* a = at(30.0 * k);
        VrRecord* b = at(30.0 * k + 20);
        pieces.push_back(arc(VR_ARC, a, b, cx, cy, r));
        if (k == 0) first = a;
        if (k == 4) last = b;
    }
    VrRecord* o = arc(VR_DESEGARC, first, last, cx, cy, r);
    for (VrRecord* p : pieces) {
        p->line.piece.owners[0] = o;
        p->kind |= VR_KIND_PART;
    }
    vrPromoteAlignments(1);
    EXPECT_EQ(list(object, VR_ARC), std::vector<VrRecord*>{o});
    EXPECT_EQ(o->style, 1);
}

TEST_F(PostPassTest, WithoutAWorkHeapNoPieceIsCollected) {
    VrRecord* o = dashedOwner(50, {{10, 30}, {40, 60}, {70, 90}, {100, 120}, {130, 150}});
    rastHeapLeave(); /* the fixture's level: no work heap now */
    ASSERT_EQ(rastHeap, nullptr);
    vrPromoteAlignments(1);
    EXPECT_EQ(o->style, 0);
    EXPECT_EQ(list(object, VR_INTVEC), std::vector<VrRecord*>{o});
    ASSERT_EQ(rastHeapEnter(), 1);
}

/* ---- angle snapping ---- */

TEST_F(PostPassTest, LinesSnapWithinTheirToleranceAndUnderAnEighthOfARadian) {
    /* preferred directions 0 and pi/2, no grid */
    struct Case {
        const char* name;
        double degrees;
        uint32_t points;
        double tolerance;
        int32_t useWidth;
        uint16_t width;
        bool snapped;
    } cases[] = {
        /* 1.5 degrees over 200 points: a deviation of sin(1.5 deg) * 200 = 5 pixels */
        {"tolerance 5", 1.5, 200, 5, 0, 10, true},
        {"tolerance 5.9 truncated", 1.5, 200, 5.9, 0, 10, true},
        {"tolerance 4", 1.5, 200, 4, 0, 10, false},
        {"width 25 (5 px)", 1.5, 200, 0, 1, 25, true},
        {"width 24 (4 px)", 1.5, 200, 50, 1, 24, false},
        {"7.0 degrees", 7.0, 200, 100, 0, 10, true},
        /* 0.125 radian is 7.16 degrees: never, whatever the tolerance */
        {"7.2 degrees", 7.2, 200, 100, 0, 10, false},
        {"vertical, 1.5 degrees off", 91.5, 200, 5, 0, 10, true},
        {"vertical, 1.5 degrees off the other way", 268.5, 200, 5, 0, 10, true},
        {"45 degrees", 45, 200, 1000, 0, 10, false},
    };
    Rectify rectify({{0, 0, 0, 0}, {0, 0, kPi / 2, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double a = c.degrees * kPi / 180;
        int32_t x1 = 5000, y1 = 5000;
        int32_t x2 = x1 + static_cast<int32_t>(std::lround(4000 * std::cos(a)));
        int32_t y2 = y1 + static_cast<int32_t>(std::lround(4000 * std::sin(a)));
        VrRecord* r = line(x1, y1, x2, y2, c.points);
        r->width = c.width;
        convert_to_extended();
        int16_t dx = r->line.piece.dir.dx, dy = r->line.piece.dir.dy;
        vrSnapAngles(c.tolerance, c.useWidth, 0, 0, &rectify.poly, 0);
        EXPECT_EQ((r->kind & VR_SNAPPED_MARK) != 0, c.snapped);
        if (!c.snapped) {
            EXPECT_EQ(r->line.piece.dir.dx, dx);
            EXPECT_EQ(r->line.piece.dir.dy, dy);
        } else if (std::fabs(std::cos(a)) > 0.5) {
            /* the line keeps its sense */
            EXPECT_EQ(r->line.piece.dir.dx, dx > 0 ? VR_DIRECTION_LENGTH : -VR_DIRECTION_LENGTH);
            EXPECT_EQ(r->line.piece.dir.dy, 0);
        } else {
            EXPECT_EQ(r->line.piece.dir.dx, 0);
            EXPECT_EQ(r->line.piece.dir.dy, dy > 0 ? VR_DIRECTION_LENGTH : -VR_DIRECTION_LENGTH);
        }
        EXPECT_EQ(r->line.piece.cx, (x1 + x2) / 2 * 1024); /* no grid: not moved */
        for (int32_t t : {VR_INTVEC, VR_NODE})
            while (VrRecord* x = object->object.lists[t])
                V_Delete_record(x);
    }
}

TEST_F(PostPassTest, OnlyFreeFittedAndShownLinesSnap) {
    Rectify rectify({{0, 0, 0, 0}});
    VrRecord* plain = line(100, 100, 300, 102);
    VrRecord* owned = line(100, 200, 300, 202);
    VrRecord* bare = line(100, 300, 300, 302);
    VrRecord* replaced = line(100, 400, 300, 402);
    VrRecord* deseg = line(VR_DESEGVEC, node(100, 500), node(300, 502));
    owned->line.piece.owners[0] = deseg;
    V_Free_block(bare->line.piece.acc);
    bare->line.piece.acc = nullptr;
    replaced->style = 255;
    convert_to_extended();
    vrSnapAngles(10, 0, 0, 0, &rectify.poly, 0);
    EXPECT_NE(plain->kind & VR_SNAPPED_MARK, 0);
    EXPECT_NE(deseg->kind & VR_SNAPPED_MARK, 0);
    for (VrRecord* r : {owned, bare, replaced})
        EXPECT_EQ(r->kind & VR_SNAPPED_MARK, 0);
    /* no directions, or no vertices: nothing */
    plain->kind &= ~VR_SNAPPED_MARK;
    GeoPolyline none{};
    vrSnapAngles(10, 0, 0, 0, &none, 1);
    vrSnapAngles(10, 0, 0, 0, nullptr, 1);
    EXPECT_EQ(plain->kind & VR_SNAPPED_MARK, 0);
}

TEST_F(PostPassTest, HostileDirectionsNeverMisbehave) {
    const double nan = std::nan(""), inf = INFINITY;
    struct Case {
        const char* name;
        std::array<double, 4> entry;
        bool snapped;
        int32_t y; /* where the line's middle ends, in pixels */
    } cases[] = {
        {"an angle of two whole turns is horizontal", {0, 0, 4 * kPi, 0}, true, 123},
        {"a negative turn and a half is vertical, so no", {0, 0, -1.5 * kPi, 0}, false, 123},
        {"no angle", {0, 0, nan, 10}, false, 123},
        {"no spacing", {0, 100, 0, nan}, true, 123},
        {"a negative spacing is no grid", {0, 100, 0, -10}, true, 123},
        {"an endless spacing moves nothing", {0, 121, 0, inf}, true, 123},
        {"no origin: no grid", {nan, nan, 0, 10}, true, 123},
        {"an origin beyond every coordinate: no grid", {0, 1e300, 0, 10}, true, 123},
        {"no origin, spacing estimated", {-1, nan, 0, 0}, true, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rectify rectify({c.entry});
        VrRecord* r = line(100, 123, 300, 123);
        convert_to_extended();
        vrSnapAngles(2, 0, 4, 0, &rectify.poly, 1);
        EXPECT_EQ((r->kind & VR_SNAPPED_MARK) != 0, c.snapped);
        EXPECT_EQ(r->line.piece.cy, c.y * 1024);
        EXPECT_EQ(r->line.piece.cx, 200 * 1024);
        for (int32_t t : {VR_INTVEC, VR_NODE})
            while (VrRecord* x = object->object.lists[t])
                V_Delete_record(x);
    }
}

TEST_F(PostPassTest, SnappingNeedsTheExtendedForm) {
    Rectify rectify({{0, 0, 0, 0}});
    line(100, 100, 300, 102);
    EXPECT_VR_FAILURE(vrSnapAngles(10, 0, 0, 0, &rectify.poly, 0), VR_ERR_INTERNAL);
    V_End_iterator(); /* as the front end's recovery does */
    convert_to_extended();
    handle->extended = 1;
    EXPECT_VR_FAILURE(rastCadPostPass(handle, 10, 0, 0, 0, 1, 0, 1, &rectify.poly, 0, 0),
                      VR_ERR_INTERNAL);
}

/* ---- grids ---- */

TEST_F(PostPassTest, SnappedLinesMoveOntoTheNearestGridLine) {
    /* horizontal grid every 10 px through (0, 100); n = 30, so the limit is min(10, tolerance) */
    struct Case {
        int32_t y;
        double tolerance;
        int32_t movedTo; /* -1: stays */
        uint32_t points = 30;
    } cases[] = {
        {123, 4, 120},
        {126, 4, -1},
        {127, 4, 130},
        {100, 4, 100},
        {77, 4, 80},
        {74, 4, -1},
        {73, 4, 70},
        {125, 6, 120},
        {121, 0, -1},
        /* a third of the points limits the tolerance too */
        {122, 4, 120, 9},
        {123, 4, -1, 9},
        {123, 4, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Rectify rectify({{0, 100, 0, 10}});
        VrRecord* r = line(100, c.y, 300, c.y, c.points);
        convert_to_extended();
        vrSnapAngles(10, 0, c.tolerance, 0, &rectify.poly, 1); /* origin x 0: never deferred */
        EXPECT_EQ(r->line.piece.cy, (c.movedTo < 0 ? c.y : c.movedTo) * 1024);
        EXPECT_EQ(r->line.piece.cx, 200 * 1024); /* still the middle of the line */
        EXPECT_EQ(r->flag, 0);
        for (int32_t t : {VR_INTVEC, VR_NODE})
            while (VrRecord* x = object->object.lists[t])
                V_Delete_record(x);
    }
}

TEST_F(PostPassTest, GridToleranceCanComeFromTheWidth) {
    /* a vertical grid every 20 px through x = 0, and lines 3 px off it */
    VrRecord* wide = line(63, 100, 63, 300);
    wide->width = 20; /* 4 px */
    VrRecord* thin = line(163, 100, 163, 300);
    thin->width = 15; /* 3 px: 3 is not below 3 */
    convert_to_extended();
    vrSnapToGrid(wide, 20, 0, 1, 0, 0, 0, -VR_DIRECTION_LENGTH);
    vrSnapToGrid(thin, 20, 0, 1, 0, 0, 0, -VR_DIRECTION_LENGTH);
    EXPECT_EQ(wide->line.piece.cx, 60 * 1024);
    EXPECT_EQ(wide->line.piece.cy, 200 * 1024);
    EXPECT_EQ(thin->line.piece.cx, 163 * 1024);
}

/* ---- hatch spacing ---- */

TEST_F(PostPassTest, AHatchPairEstimatesItsSpacingAndIsMarkedNotMoved) {
    /* deferred newest first: b estimates from a (10 px), then from far (200 px); apart
     * overlaps neither */
    Rectify rectify({{-1, 0, 0, 0}});
    VrRecord* apart = line(600, 120, 800, 120);
    VrRecord* far = line(100, 300, 300, 300);
    VrRecord* a = line(100, 100, 300, 100);
    VrRecord* b = line(120, 110, 320, 110);
    rastCadPostPass(handle, 2, 0, 0, 0, 1, 0, 1, &rectify.poly, 1, 0);
    EXPECT_EQ(rectify.vertices[1].y, 10.0); /* written back into the caller's entry */
    EXPECT_EQ(a->flag, 1);
    EXPECT_EQ(b->flag, 1);
    EXPECT_EQ(far->flag, 0);
    EXPECT_EQ(apart->flag, 0);
    EXPECT_EQ(a->line.piece.cy, 100 * 1024);
    EXPECT_EQ(b->line.piece.cy, 110 * 1024);
    rastCadEnumerate(handle, recordVector);
    std::vector<int32_t> got = codes();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32_t>{1, 1, 257, 257}));
}

TEST_F(PostPassTest, HatchLinesMatchAtMostTwiceAtTheCommonSpacing) {
    /* five lines, 10 px apart but one gap of 30 px; the lines are deferred newest first */
    Rectify rectify({{-5, 0, 0, 0}});
    std::vector<VrRecord*> lines;
    for (int32_t y : {100, 110, 120, 150, 160})
        lines.insert(lines.begin(), line(100, y, 300, y));
    convert_to_extended();
    vrSnapAngles(2, 0, 0, 0, &rectify.poly, 1);
    EXPECT_EQ(rectify.vertices[1].y, 10.0);
    std::vector<int32_t> flags;
    for (VrRecord* r : lines)
        flags.push_back(r->flag);
    /* 160-150, 120-110 and 110-100; 150-120 is 30 px, 120-100 is 20 px off by the window */
    EXPECT_EQ(flags, (std::vector<int32_t>{1, 1, 1, 2, 1}));
    /* a spacing already known is used as it is: 30 px matches 150 with 120 only */
    Rectify known({{-5, 0, 0, 30}});
    for (VrRecord* r : lines)
        r->flag = 0;
    vrSnapAngles(2, 0, 0, 0, &known.poly, 1);
    EXPECT_EQ(known.vertices[1].y, 30.0);
    flags.clear();
    for (VrRecord* r : lines)
        flags.push_back(r->flag);
    EXPECT_EQ(flags, (std::vector<int32_t>{0, 1, 1, 0, 0}));
}

TEST_F(PostPassTest, MatchingFindsWhatWalkingEveryLaterLineFinds) {
    /* Seeded random hatches on two entries, matched once with the work heap (lines looked for
     * near their spacing) and once without it (every later line walked): the same flags. */
    std::mt19937 random(56);
    for (int32_t round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        std::vector<VrDeferredSnap> deferred;
        for (int32_t i = 0; i < 400; i++) {
            int32_t entry = random() % 2;
            int32_t along = 100 + random() % 1500, across = 100 + random() % 600;
            int32_t length = 20 + random() % 300;
            if (round % 2) across -= across % 12; /* many lines right on a 12 px grid */
            VrRecord* r = entry == 0
                              ? line(along, across, along + length, across, 10 + random() % 60)
                              : line(across, along, across, along + length, 10 + random() % 60);
            r->width = static_cast<uint16_t>(5 + random() % 40);
            deferred.push_back({r, entry});
        }
        std::shuffle(deferred.begin(), deferred.end(), random);
        convert_to_extended();
        Rectify rectify(
            {{-1, 0, 0, round < 2 ? 0.0 : 12.0}, {-1, 0, kPi / 2, round < 2 ? 0.0 : 12.0}});
        auto run = [&](bool heap) {
            std::vector<GeoPoint> vertices = rectify.vertices;
            GeoPolyline poly{{}, 4, 0, vertices.data()};
            for (const VrDeferredSnap& d : deferred)
                d.record->flag = 0;
            if (!heap) rastHeapLeave();
            vrEstimateSpacing(deferred.data(), static_cast<int32_t>(deferred.size()), &poly, 4,
                              round % 2);
            if (!heap) {
                EXPECT_EQ(rastHeapEnter(), 1);
            }
            std::vector<double> out{vertices[1].y, vertices[3].y};
            for (const VrDeferredSnap& d : deferred)
                out.push_back(d.record->flag);
            return out;
        };
        std::vector<double> indexed = run(true), walked = run(false);
        EXPECT_EQ(indexed, walked);
        int32_t matched = 0;
        for (size_t i = 2; i < indexed.size(); i++)
            matched += indexed[i] > 0;
        EXPECT_GT(matched, 50); /* the comparison saw matches */
        clearObject();
    }
}

TEST_F(PostPassTest, WithoutAWorkHeapNothingIsDeferred) {
    Rectify rectify({{-1, 0, 0, 0}});
    VrRecord* a = line(100, 100, 300, 100);
    VrRecord* b = line(100, 110, 300, 110);
    convert_to_extended();
    rastHeapLeave();
    vrSnapAngles(2, 0, 0, 0, &rectify.poly, 1);
    ASSERT_EQ(rastHeapEnter(), 1);
    EXPECT_NE(a->kind & VR_SNAPPED_MARK, 0); /* snapped all the same */
    EXPECT_EQ(a->flag, 0);
    EXPECT_EQ(b->flag, 0);
    EXPECT_EQ(rectify.vertices[1].y, 0.0);
}

/* ---- fillets ---- */

TEST_F(PostPassTest, FilletArcsAreRecentredOnTheirLines) {
    /* the truth: centre (200, 200), radius 30; the arc comes in off centre by (3, -3), its
     * ends east E, west W, above A or below B of the truth */
    struct Pt {
        int32_t x, y;
    };
    const Pt E{230, 200}, W{170, 200}, A{200, 170}, B{200, 230};
    struct Case {
        int32_t code;
        Pt start, end, startFar, endFar; /* the far ends of the lines at the arc's ends */
    } cases[] = {
        {18, W, E, {170, 120}, {230, 120}}, {33, E, W, {230, 280}, {170, 280}},
        {72, B, A, {120, 230}, {120, 170}}, {132, A, B, {280, 170}, {280, 230}},
        {24, B, E, {120, 230}, {230, 120}}, {36, A, W, {280, 170}, {170, 280}},
        {65, E, A, {230, 280}, {120, 170}}, {130, W, B, {170, 120}, {280, 230}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        VrRecord* s = node(c.start.x, c.start.y);
        VrRecord* e = node(c.end.x, c.end.y);
        VrRecord* r = arc(VR_ARC, s, e, 203, 197, 30);
        line(VR_INTVEC, node(c.startFar.x, c.startFar.y), s);
        line(VR_INTVEC, e, node(c.endFar.x, c.endFar.y));
        if (c.code == 18 || c.code == 33 || c.code == 72 || c.code == 132)
            r->line.piece.radius = 33; /* recomputed from the lines */
        convert_to_extended();
        vrRecentreArcs();
        /* a half turn between two lines moves the centre across them only */
        bool across = c.code == 72 || c.code == 132, along = c.code == 18 || c.code == 33;
        EXPECT_EQ(r->line.piece.cx, (across ? 203 : 200) * 1024);
        EXPECT_EQ(r->line.piece.cy, (along ? 197 : 200) * 1024);
        EXPECT_EQ(r->line.piece.radius, 30 * 1024);
        /* the accumulator: 32767 points on the circle, whose fit is the new circle */
        ASSERT_NE(r->line.piece.acc, nullptr);
        EXPECT_EQ(r->line.piece.acc->n, 32767u);
        VrCircleFit fit{};
        EXPECT_GE(vrRegresFitCircle(r->line.piece.acc, 0, &fit), 0);
        EXPECT_EQ(fit.r, 30);
        for (int32_t t : {VR_INTVEC, VR_ARC, VR_NODE})
            while (VrRecord* x = object->object.lists[t])
                V_Delete_record(x);
    }
}

TEST_F(PostPassTest, ArcsWithoutTheirLinesStayAsTheyAre) {
    struct Case {
        const char* name;
        bool vertical; /* the line at the start end */
        int32_t ex, ey;
    } cases[] = {
        {"code 65 with a horizontal line at the start", false, 200, 170},
        {"ends east and north-west: code 1 + 0", true, 180, 175},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* s = node(230, 200);
        VrRecord* e = node(c.ex, c.ey);
        VrRecord* r = arc(VR_ARC, s, e, 203, 197, 30);
        line(VR_INTVEC, node(c.vertical ? 230 : 300, c.vertical ? 280 : 200), s);
        line(VR_INTVEC, e, node(120, c.ey));
        convert_to_extended();
        vrRecentreArcs();
        EXPECT_EQ(r->line.piece.cx, 203 * 1024);
        EXPECT_EQ(r->line.piece.cy, 197 * 1024);
        EXPECT_EQ(r->line.piece.acc->n, 2u);
        for (int32_t t : {VR_INTVEC, VR_ARC, VR_NODE})
            while (VrRecord* x = object->object.lists[t])
                V_Delete_record(x);
    }
}

/* ---- the whole pass ---- */

TEST_F(PostPassTest, PromotionThenSnappingLeavesOrdinaryRecordsInTheExtendedForm) {
    VrRecord* a = node(10, 10);
    VrRecord* m = node(50, 11);
    VrRecord* b = node(90, 10);
    VrRecord* p1 = line(VR_INTVEC, a, m);
    VrRecord* p2 = line(VR_INTVEC, m, b);
    VrRecord* o = owner(VR_DESEGVEC, a, b, {p1, p2});
    o->line.piece.acc->n = 80;
    o->line.piece.cx = 50;
    o->line.piece.cy = 10;
    o->line.piece.dir.dx = -VR_DIRECTION_LENGTH;
    Rectify rectify({{0, 0, 0, 0}});
    rastCadPostPass(handle, 2, 0, 0, 0, 1, 1, 1, &rectify.poly, 0, 0);
    EXPECT_EQ(handle->extended, 1u);
    EXPECT_EQ(list(object, VR_INTVEC), std::vector<VrRecord*>{o});
    EXPECT_TRUE(vrIsExtended(o));
    EXPECT_EQ(o->line.ext.x2, 90 * 1024);
    EXPECT_NE(o->kind & VR_SNAPPED_MARK, 0);
    /* the junction work drops the middle node o only passes through; its ends hold it once */
    std::vector<VrRecord*> blobs = list(object, VR_BLOB);
    ASSERT_EQ(blobs.size(), 2u);
    for (VrRecord* j : blobs)
        EXPECT_EQ(refs(j), std::vector<VrRecord*>{o});
    EXPECT_TRUE(list(object, VR_NODE).empty());
}

TEST_F(PostPassTest, WithoutPromotionThePiecesComeBackInPlaceOfTheLongRecord) {
    /* the junction work restores the pieces with their owner's line and frees the owner */
    VrRecord* a = node(10, 10);
    VrRecord* m = node(50, 11);
    VrRecord* b = node(90, 10);
    VrRecord* p1 = line(VR_INTVEC, a, m);
    VrRecord* p2 = line(VR_INTVEC, m, b);
    VrRecord* o = owner(VR_DESEGVEC, a, b, {p1, p2});
    o->line.piece.acc->n = 80;
    o->line.piece.cx = 50;
    o->line.piece.cy = 10;
    o->line.piece.dir.dx = -VR_DIRECTION_LENGTH;
    Rectify rectify({{0, 0, 0, 0}});
    rastCadPostPass(handle, 2, 0, 0, 0, 1, 0, 1, &rectify.poly, 0, 0);
    EXPECT_EQ(handle->junctionsDone, 1u);
    std::vector<VrRecord*> out = list(object, VR_INTVEC);
    std::sort(out.begin(), out.end());
    std::vector<VrRecord*> pieces{p1, p2};
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(out, pieces);
    for (VrRecord* p : {p1, p2}) {
        EXPECT_FALSE(vrIsConsumed(p));
        EXPECT_EQ(p->line.piece.cy, 10 * 1024);
        EXPECT_EQ(p->line.piece.dir.dy, 0);
    }
    EXPECT_EQ(refs(m), (std::vector<VrRecord*>{p1, p2}));
}

TEST_F(PostPassTest, AFailedCheckAfterPromotionLeavesTheJunctionsUnprocessed) {
    VrRecord* a = blob(10, 10);
    VrRecord* l = line(VR_INTVEC, a, node(90, 10));
    V_Remove_topo_references(a, l); /* the start junction no longer holds its line */
    Rectify rectify({{0, 0, 0, 0}});
    rastCadPostPass(handle, 2, 0, 0, 0, 1, 1, 1, &rectify.poly, 0, 0);
    EXPECT_EQ(handle->extended, 1u);
    EXPECT_EQ(handle->junctionsDone, 0u);
    EXPECT_NE(vrCapturedDebug().find("does not point back"), std::string::npos);
}

} // namespace
