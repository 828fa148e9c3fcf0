/*
 * vrarrow_test.cpp - arrow heads: the triangle across the axis, the pair fit, the tip of a
 * polygon blob, the shaft walk, the whole pass on small hand-made databases, and the raster
 * check with its windows, row ranges and arc boxes.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vrarrow.h"
#include "vrblob.h"
#include "vrdbtest.h"

namespace {

class VrArrowTest : public VrDbTest {
  protected:
    /* A polygon or disc attribute appended to the blob, as the blob stage lays it out. */
    static void polygon(VrRecord* blob, std::initializer_list<int> xy, uint16_t cls = 512) {
        polygon(blob, std::vector<int>(xy), cls);
    }
    static void polygon(VrRecord* blob, const std::vector<int>& xy, uint16_t cls = 512) {
        auto n = static_cast<uint32_t>(xy.size() / 2);
        auto* a =
            static_cast<VrBlobAttr*>(ZEL_heapCallocOGMM(1, sizeof(VrBlobAttr) + (2 * n + 2) * 2));
        a->attrClass = cls;
        a->count = static_cast<uint16_t>(n);
        uint16_t* v = vrAttrValues(a);
        for (int k : xy)
            *v++ = static_cast<uint16_t>(k);
        *v = VR_ATTR_END_X;
        append(blob, a);
    }
    static void disc(VrRecord* blob, int x, int y, int r, uint16_t cls = 768) {
        auto* a = static_cast<VrBlobAttr*>(ZEL_heapCallocOGMM(1, sizeof(VrBlobAttr) + 8));
        a->attrClass = cls;
        uint16_t* v = vrAttrValues(a);
        v[0] = static_cast<uint16_t>(x), v[1] = static_cast<uint16_t>(y),
        v[2] = static_cast<uint16_t>(r);
        append(blob, a);
    }
    static void append(VrRecord* blob, VrBlobAttr* a) {
        VrBlobAttr** tail = &blob->junction.attrs;
        while (*tail)
            tail = &(*tail)->next;
        *tail = a;
    }
    static int attrCount(const VrRecord* blob) {
        int n = 0;
        for (const VrBlobAttr* a = blob->junction.attrs; a; a = a->next)
            n++;
        return n;
    }

    /* A straight piece with real sums: its line's points and its direction. */
    static VrRecord* straight(VrRecord* a, VrRecord* b, uint16_t width, uint16_t weight) {
        VrRecord* r = link(VR_INTVEC, a, b);
        r->width = width;
        r->weight = weight;
        setLine(r);
        return r;
    }
    static void setLine(VrRecord* r) {
        VrPoint s = vrStartPoint(r), e = vrEndPoint(r);
        int steps = std::max(std::abs(e.x - s.x), std::abs(e.y - s.y));
        vrRegresClear(r->line.piece.acc);
        for (int k = 0; k <= steps; k++)
            vrRegresAddPoint(r->line.piece.acc,
                             static_cast<uint16_t>(s.x + (e.x - s.x) * k / steps),
                             static_cast<uint16_t>(s.y + (e.y - s.y) * k / steps));
        VrLineFit fit{};
        vrRegresFitLine(r->line.piece.acc, 0, &fit);
        r->line.piece.cx = fit.x;
        r->line.piece.cy = fit.y;
        r->line.piece.dir.dx = fit.dx;
        r->line.piece.dir.dy = fit.dy;
    }

    /* A filled head 24 pixels across at x 60, its point at (100, 100), on a shaft from x 20
     * whose line ends at the head's base. */
    static VrRecord* headOnShaft(uint16_t shaftWidth) {
        VrRecord* b = blob(73, 100);
        b->width = 70;
        b->weight = 480;
        polygon(b, {60, 88, 60, 112, 100, 100});
        VrRecord* shaft = straight(node(20, 100), b, shaftWidth, 40);
        shaft->line.pix.x2 = 60;
        setLine(shaft);
        return b;
    }

    /* Whether the arrow pass put a head's triangle in place of headOnShaft's outline. */
    static bool headTriangleMade(const VrRecord* b) {
        const uint16_t* v = vrAttrValues(b->junction.attrs);
        const uint16_t outline[] = {60, 88, 60, 112, 100, 100};
        return !std::equal(v, v + 6, outline);
    }

    /* A horizontal axis record through y. */
    static VrRecord axisAt(int y) {
        VrRecord x{};
        x.kind = VR_INTVEC << VR_KIND_TYPE_SHIFT;
        x.line.piece.cx = 100;
        x.line.piece.cy = y;
        x.line.piece.dir.dx = 32767;
        x.line.piece.dir.dy = 0;
        return x;
    }
    static VrRecord circleAxis(int cx, int cy, int r) {
        VrRecord x{};
        x.kind = VR_ARC << VR_KIND_TYPE_SHIFT;
        x.line.piece.cx = cx;
        x.line.piece.cy = cy;
        x.line.piece.radius = r;
        return x;
    }

    /* Everything a window holds, as picture rows and runs. */
    static int32_t count(VrScratchWindow* w) { return vrWindowCount(w); }
};

/* ---- the triangle ---- */

TEST_F(VrArrowTest, TriangleAcceptsOnlyBaseToHeightRatiosFromAFifthToOneAndAHalf) {
    VrRecord* b = blob(100, 100);
    b->width = 50; /* Q at 6 pixels across the axis */
    VrRecord X = axisAt(100);
    struct Case {
        int ax, bx;
        bool ok;
        int c1y, c2y;
    } cases[] = {
        {90, 130, true, 92, 108}, /* base 16 over height 40 */
        {90, 200, false, 0, 0},   /* 0.12: a long thin head */
        {96, 104, false, 0, 0},   /* 3: a stub wider than long */
        {90, 90, false, 0, 0},    /* A = B */
        {90, 100, false, 0, 0},   /* B at P: the sides run parallel to the base line */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "A.x " << c.ax << " B.x " << c.bx);
        uint16_t c1[2] = {0, 0}, c2[2] = {0, 0};
        ASSERT_EQ(vrArrowTriangle(b, &X, static_cast<uint16_t>(c.ax), 100,
                                  static_cast<uint16_t>(c.bx), 100, c1, c2),
                  c.ok ? 1 : 0);
        if (!c.ok) continue;
        EXPECT_EQ(c1[0], c.ax);
        EXPECT_EQ(c2[0], c.ax);
        EXPECT_EQ(std::min(c1[1], c2[1]), c.c1y);
        EXPECT_EQ(std::max(c1[1], c2[1]), c.c2y);
    }
    /* the same head at the top edge: a corner falls above row 0 */
    VrRecord top = axisAt(5);
    b->junction.cy = 5;
    uint16_t c1[2], c2[2];
    EXPECT_EQ(vrArrowTriangle(b, &top, 90, 5, 130, 5, c1, c2), 0);
}

TEST_F(VrArrowTest, TriangleOnAnArcAxisRefusesBaseAndTipMoreThanFortyDegreesApart) {
    VrRecord* b = blob(0, 0);
    b->width = 100;
    VrRecord X = circleAxis(1000, 1000, 400);
    auto at = [](double deg, uint16_t* x, uint16_t* y) {
        *x = static_cast<uint16_t>(std::lround(1000 + 400 * std::cos(deg * M_PI / 180)));
        *y = static_cast<uint16_t>(std::lround(1000 + 400 * std::sin(deg * M_PI / 180)));
    };
    /* the blob's centre on the arc, A behind it and B ahead by the same angle */
    for (double apart : {6.0, 8.0, 39.0, 41.0, 60.0}) {
        SCOPED_TRACE(apart);
        uint16_t ax, ay, bx, by, mx, my, c1[2], c2[2];
        at(-apart / 2, &ax, &ay);
        at(apart / 2, &bx, &by);
        at(0, &mx, &my);
        b->junction.cx = mx;
        b->junction.cy = my;
        int32_t ok = vrArrowTriangle(b, &X, ax, ay, bx, by, c1, c2);
        if (apart > 40) {
            EXPECT_EQ(ok, 0);
        }
        if (apart < 10) {
            EXPECT_EQ(ok, 1);
        }
    }
}

/* ---- the pair fit and the tip ---- */

TEST_F(VrArrowTest, FitPairTakesALineForCollinearPiecesAndACircleForAnArc) {
    VrRecord* a = node(10, 50);
    VrRecord* m = node(60, 50);
    VrRecord* e = node(110, 50);
    VrRecord* l1 = straight(a, m, 10, 50);
    VrRecord* l2 = straight(m, e, 10, 50);
    VrRecord* corner = straight(node(60, 50), node(60, 120), 10, 70);
    regres sums{};
    VrRecord out{};
    out.line.piece.acc = &sums;
    int32_t error = -1;
    ASSERT_EQ(vrFitPair(l1, l2, &out, &error), 1);
    EXPECT_EQ(vrType(&out), VR_INTVEC);
    EXPECT_LT(error, 512);
    EXPECT_EQ(out.line.piece.cy, 50);
    EXPECT_EQ(sums.n, l1->line.piece.acc->n + l2->line.piece.acc->n);

    EXPECT_EQ(vrFitPair(l1, corner, &out, &error), 0);
    EXPECT_EQ(error, 32767);

    /* two quarter arcs of one circle of radius 60 about (300, 300) */
    VrRecord* q1 = link(VR_ARC, node(360, 300), node(300, 360));
    VrRecord* q2 = link(VR_ARC, node(300, 360), node(240, 300));
    for (auto [r, from] : {std::pair{q1, 0.0}, std::pair{q2, 90.0}}) {
        vrRegresClear(r->line.piece.acc);
        for (int k = 0; k <= 90; k++) {
            double t = (from + k) * M_PI / 180;
            vrRegresAddPoint(r->line.piece.acc,
                             static_cast<uint16_t>(std::lround(300 + 60 * std::cos(t))),
                             static_cast<uint16_t>(std::lround(300 + 60 * std::sin(t))));
        }
    }
    ASSERT_EQ(vrFitPair(q1, q2, &out, &error), 1);
    EXPECT_EQ(vrType(&out), VR_ARC);
    EXPECT_NEAR(out.line.piece.cx, 300, 1);
    EXPECT_NEAR(out.line.piece.radius, 60, 1);
}

TEST_F(VrArrowTest, TipIsTheVertexNearTheLineFarthestFromTheCentreBeyondTheSpread) {
    VrRecord* b = blob(73, 100);
    VrRecord X = axisAt(100);
    uint16_t tx = 0, ty = 0;
    int64_t spread = 0;
    EXPECT_EQ(vrFindArrowTip(b, &X, &tx, &ty, &spread), 0); /* no attributes */
    disc(b, 73, 100, 8);
    polygon(b, {60, 88, 60, 112, 100, 100});
    EXPECT_EQ(vrFindArrowTip(b, &X, &tx, &ty, &spread), 0) << "a disc first: no polygon";
    b->junction.attrs->attrClass = VR_ATTR_POLYGON; /* the disc's values are no vertices */
    b->junction.attrs->count = 0;
    ASSERT_EQ(vrFindArrowTip(b, &X, &tx, &ty, &spread), 1);
    EXPECT_EQ(tx, 100);
    EXPECT_EQ(ty, 100);
    EXPECT_EQ(spread, 144);
    /* a stub whose near vertex lies within the spread of the centre has no tip */
    VrRecord* stub = blob(70, 100);
    polygon(stub, {60, 80, 60, 120, 75, 100});
    EXPECT_EQ(vrFindArrowTip(stub, &X, &tx, &ty, &spread), 0);
}

/* ---- the whole pass ---- */

/* A filled polygon (with a small disc inside it) at the end of a shaft, as wide as the triangle
 * the method builds; an extension line may meet it at its base, on one side (a corner) or on
 * both (passing the blob by).  The triangle replaces the whole attribute chain. */
TEST_F(VrArrowTest, PolygonAtALineEndBecomesOneTriangle) {
    struct Case {
        const char* name;
        uint16_t weight;
        bool filled;
        int sides; /* extension pieces meeting the blob at x = 60 */
        uint16_t attrClass;
        bool triangle;
    } cases[] = {
        {"light", 480, true, 0, VR_ATTR_POLYGON, true},
        {"end class", 480, true, 0, VR_ATTR_END_POLYGON, true},
        {"just below the weight limit", 9999, true, 0, VR_ATTR_POLYGON, true},
        {"at the weight limit", 10000, true, 0, VR_ATTR_POLYGON, false},
        {"without attributes", 480, false, 0, VR_ATTR_POLYGON, false},
        {"at a corner", 480, true, 1, VR_ATTR_POLYGON, true},
        {"on a line passing by", 480, true, 2, VR_ATTR_POLYGON, true},
        /* an end polygon among three lines needs a head line narrower than the blob */
        {"end class on a line passing by", 480, true, 2, VR_ATTR_END_POLYGON, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* b = blob(73, 100);
        b->width = 70;
        b->weight = c.weight;
        if (c.filled) {
            polygon(b, {60, 88, 60, 112, 100, 100}, c.attrClass);
            disc(b, 75, 100, 3);
        }
        VrRecord* shaft = straight(node(20, 100), b, 10, 40);
        shaft->line.pix.x2 = 60; /* where the line enters the fill */
        setLine(shaft);
        if (c.sides >= 1) {
            VrRecord* up = straight(node(60, 40), b, 10, 48);
            up->line.pix.x2 = 60, up->line.pix.y2 = 88;
            setLine(up);
        }
        if (c.sides >= 2) {
            VrRecord* down = straight(b, node(60, 160), 10, 48);
            down->line.pix.x1 = 60, down->line.pix.y1 = 112;
            setLine(down);
        }
        VrFindArrowHeads();
        if (!c.triangle) {
            ASSERT_EQ(attrCount(b), c.filled ? 2 : 0) << "the outline as it was";
            if (c.filled) {
                EXPECT_EQ(b->junction.attrs->attrClass, c.attrClass);
            }
        } else {
            ASSERT_EQ(attrCount(b), 1);
            const VrBlobAttr* a = b->junction.attrs;
            EXPECT_EQ(a->attrClass, VR_ATTR_POLYGON);
            ASSERT_EQ(a->count, 3);
            const uint16_t* v = vrAttrValues(a);
            EXPECT_EQ(v[0], 60); /* the base where the line enters */
            EXPECT_EQ(v[2], 60);
            EXPECT_NEAR(std::min(v[1], v[3]), 88, 1);
            EXPECT_NEAR(std::max(v[1], v[3]), 112, 1);
            /* the tip on the line, half a pixel outside the outline's vertex: 0.5 / sin of the
             * half angle (1.7 pixels), at most 1.5 */
            EXPECT_EQ(v[4], 102);
            EXPECT_EQ(v[5], 100);
            EXPECT_EQ(v[6], VR_ATTR_END_X);
        }
        EXPECT_EQ(vrType(shaft), VR_INTVEC);
        EXPECT_EQ(check(VR_CHECK_STAGE_POSTPASS), "");
        V_Free_all_of_type(VR_INTVEC);
        V_Free_all_of_type(VR_BLOB);
        V_Free_all_of_type(VR_NODE);
    }
}

/* An unsteady scan bulges a thick line into a filled spot, and the stretch beyond it is as
 * close to a slim triangle as a head: a triangle under two and a half widths of its line across
 * is no head. */
TEST_F(VrArrowTest, TriangleNotClearlyWiderThanItsLineIsNoHead) {
    struct Case {
        uint16_t shaftWidth; /* fifths; the triangle's base is 24 pixels */
        bool triangle;
    } cases[] = {{10, true}, {45, true}, {55, false}, {70, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shaftWidth);
        VrRecord* b = headOnShaft(c.shaftWidth);
        VrFindArrowHeads();
        ASSERT_EQ(attrCount(b), 1);
        /* a triangle's tip lies past the outline's point by the rim of its pixels */
        EXPECT_EQ(vrAttrValues(b->junction.attrs)[4], c.triangle ? 102 : 100);
        V_Free_all_of_type(VR_INTVEC);
        V_Free_all_of_type(VR_BLOB);
        V_Free_all_of_type(VR_NODE);
    }
}

/* A head's point ends at its tip: a head line that is a stretch of a longer line running on
 * through the tip junction, no narrower than that line, is a stroke going on, no point. */
TEST_F(VrArrowTest, HeadLineOfALineRunningOnThroughTheTipAsWideIsNoPoint) {
    struct Case {
        const char* name;
        uint16_t headWidth, lineWidth; /* fifths */
        bool lineEndsAtTip, triangle;
    } cases[] = {
        {"the line runs on as wide", 20, 20, false, false},
        {"the line runs on wider", 20, 25, false, false},
        {"a ridge wider than its line", 30, 20, false, true},
        {"the line ends at the tip", 20, 20, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* b = headOnShaft(10);
        VrRecord *tip = node(100, 100), *far = node(160, 100);
        VrRecord* head = straight(b, tip, c.headWidth, 10);
        VrRecord* beyond = straight(tip, far, 20, 60);
        VrRecord* line = c.lineEndsAtTip ? owner(VR_DESEGVEC, b, tip, {head})
                                         : owner(VR_DESEGVEC, b, far, {head, beyond});
        line->width = c.lineWidth;
        setLine(line);
        VrFindArrowHeads();
        ASSERT_EQ(attrCount(b), 1);
        EXPECT_EQ(headTriangleMade(b), c.triangle);
        V_Free_all_of_type(VR_INTVEC);
        V_Free_all_of_type(VR_DESEGVEC);
        V_Free_all_of_type(VR_BLOB);
        V_Free_all_of_type(VR_NODE);
    }
}

/* A head line no wider than its shaft is a point for three blob widths at most (the reach of
 * the shaft walk); longer, it is the stroke going on through the blob. */
TEST_F(VrArrowTest, HeadLineAsWideAsItsShaftIsAPointForThreeBlobWidthsAtMost) {
    struct Case {
        uint16_t headWidth, headWeight; /* the blob is 14 pixels wide */
        bool triangle;
    } cases[] = {{10, 42, true}, {10, 56, false}, {15, 56, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.headWidth << " " << c.headWeight);
        VrRecord* b = headOnShaft(10);
        straight(b, node(100, 100), c.headWidth, c.headWeight);
        VrFindArrowHeads();
        ASSERT_EQ(attrCount(b), 1);
        EXPECT_EQ(headTriangleMade(b), c.triangle);
        V_Free_all_of_type(VR_INTVEC);
        V_Free_all_of_type(VR_BLOB);
        V_Free_all_of_type(VR_NODE);
    }
}

TEST_F(VrArrowTest, DiscOnALineNarrowerThanAThirdOfItIsLeftAlone) {
    VrRecord* b = blob(100, 100);
    b->width = 40;
    b->weight = 100;
    disc(b, 100, 100, 4, VR_ATTR_END_DISC);
    straight(node(20, 100), b, 13, 80); /* 13 <= 40 / 3 */
    VrFindArrowHeads();
    ASSERT_EQ(attrCount(b), 1);
    EXPECT_EQ(b->junction.attrs->attrClass, VR_ATTR_END_DISC);
    EXPECT_EQ(vrAttrValues(b->junction.attrs)[2], 4);
}

/* ---- the shaft walk ---- */

TEST_F(VrArrowTest, ShaftWalkStopsBeforeAWiderLineAndAtThreeBlobWidths) {
    struct Case {
        const char* name;
        uint16_t width, weight;
        bool taken;
    } cases[] = {
        {"same width", 20, 10, true},
        {"narrower", 12, 10, true},
        {"wider", 25, 10, false},
        {"three blob widths", 20, 29, true},
        {"beyond three blob widths", 20, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* b = blob(100, 100);
        b->width = 50; /* D = 10 */
        VrRecord* j = node(110, 100);
        VrRecord* k = node(120, 100);
        VrRecord* h = straight(b, j, 20, 10);
        VrRecord* n = straight(j, k, c.width, c.weight);
        vrArrowVisitedReset(b);
        vrArrowVisitedAppend(h);
        VrArrowWalker w{};
        w.blob = b;
        w.axis = h;
        w.headLine = h;
        w.tipJunction = j;
        w.ax = 90, w.ay = 100, w.bx = 110, w.by = 100;
        w.D = 10;
        w.headLength = 10;
        vrWalkShaft(&w);
        EXPECT_EQ(w.headLine, c.taken ? n : h);
        EXPECT_EQ(w.tipJunction, c.taken ? k : j);
        EXPECT_EQ(w.bx, c.taken ? 120 : 110);
        EXPECT_EQ(vrState.arrow.visitedCount, c.taken ? 3 : 2);
        V_Free_all_of_type(VR_INTVEC);
        V_Free_all_of_type(VR_BLOB);
        V_Free_all_of_type(VR_NODE);
    }
}

TEST_F(VrArrowTest, ShaftWalkNeverAddsAnEleventhVisitedRecord) {
    VrRecord* b = blob(100, 100);
    b->width = 50;
    VrRecord* j = node(130, 100);
    VrRecord* h = straight(b, j, 20, 1);
    VrRecord* prev = j;
    for (int k = 1; k <= 20; k++) { /* weightless pieces: the length rule never stops them */
        VrRecord* next = node(130 + 2 * k, 100);
        straight(prev, next, 20, 0);
        prev = next;
    }
    vrArrowVisitedReset(b);
    vrArrowVisitedAppend(h);
    VrArrowWalker w{};
    w.blob = b;
    w.axis = h;
    w.headLine = h;
    w.tipJunction = j;
    w.ax = 90, w.ay = 100, w.bx = 130, w.by = 100;
    w.D = 10;
    w.headLength = 1;
    vrWalkShaft(&w);
    EXPECT_EQ(vrState.arrow.visitedCount, VR_ARROW_VISITED_MAX);
    EXPECT_EQ(w.bx, 146); /* eight more pieces taken */
}

/* A walk that crosses a line at a blob (a fork) is kept only when the new tip sits on a crossing
 * line too and the shaft taken is half as wide again as the base line; otherwise the head line
 * and tip of the fork come back and the visited list is cut back. */
TEST_F(VrArrowTest, ShaftWalkAcrossAForkIsUndoneUnlessItEndsOnACrossingToo) {
    struct Case {
        const char* name;
        bool crossingAtTip, baseLine;
        bool kept;
    } cases[] = {
        {"free end beyond the fork", false, true, false},
        {"crossing at the new tip", true, true, true},
        {"crossing at the new tip, no base line", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* b = blob(100, 100);
        b->width = 50;
        VrRecord* j = blob(110, 100);
        VrRecord* k = c.crossingAtTip ? blob(120, 100) : node(120, 100);
        VrRecord* h = straight(b, j, 20, 5);
        VrRecord* n = straight(j, k, 20, 5);
        straight(j, node(110, 60), 10, 40); /* the line crossed at the fork */
        if (c.crossingAtTip) straight(k, node(120, 140), 30, 40);
        VrRecord* x = owner(VR_DESEGVEC, b, k, {h, n});
        setLine(x);
        VrRecord* base = c.baseLine ? straight(node(40, 100), b, 10, 60) : nullptr;
        vrArrowVisitedReset(b);
        vrArrowVisitedAppend(h);
        VrArrowWalker w{};
        w.blob = b;
        w.axis = x;
        w.baseLine = base;
        w.headLine = h;
        w.tipJunction = j;
        w.ax = 90, w.ay = 100, w.bx = 110, w.by = 100;
        w.D = 10;
        w.headLength = 5;
        vrWalkShaft(&w);
        EXPECT_EQ(w.headLine, c.kept ? n : h);
        EXPECT_EQ(w.tipJunction, c.kept ? k : j);
        EXPECT_EQ(w.bx, c.kept ? 120 : 110);
        EXPECT_EQ(vrState.arrow.visitedCount, c.kept ? 3 : 2);
        for (int32_t t : {VR_INTVEC, VR_DESEGVEC, VR_BLOB, VR_NODE})
            V_Free_all_of_type(t);
    }
}

/* ---- the raster check ---- */

TEST_F(VrArrowTest, RasterCheckPassesIdenticalPixelsAndRefusesTooSmallOrTooLargeTriangles) {
    struct Case {
        const char* name;
        int c1x, c1y, c2x, c2y, bx, by;
        bool pass;
    } cases[] = {
        {"identical", 60, 88, 60, 112, 100, 100, true},
        {"100 pixels or fewer", 60, 96, 60, 104, 80, 100, false},
        {"10000 pixels or more", 100, 10, 100, 190, 250, 100, false},
        {"low in a tall picture", 60, 40088, 60, 40112, 100, 40100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRecord* b = blob((c.c1x + c.bx) / 2, c.by);
        polygon(b, {c.c1x, c.c1y, c.c2x, c.c2y, c.bx, c.by});
        vrArrowVisitedReset(b);
        VrArrowWalker w{};
        w.blob = b;
        w.ax = static_cast<uint16_t>(c.c1x), w.ay = static_cast<uint16_t>(c.by);
        w.bx = static_cast<uint16_t>(c.bx), w.by = static_cast<uint16_t>(c.by);
        uint16_t c1[2] = {static_cast<uint16_t>(c.c1x), static_cast<uint16_t>(c.c1y)};
        uint16_t c2[2] = {static_cast<uint16_t>(c.c2x), static_cast<uint16_t>(c.c2y)};
        EXPECT_EQ(vrArrowRasterTest(&w, c1, c2, w.bx, w.by), c.pass ? 1 : 0);
        V_Free_all_of_type(VR_BLOB);
    }
}

/* An outline of more than 256 vertices is not painted: records that paint nothing are no
 * arrow (their count would otherwise divide by zero). */
TEST_F(VrArrowTest, RasterCheckRefusesRecordsThatPaintNothing) {
    VrRecord* b = blob(80, 100);
    std::vector<int> xy;
    for (int k = 0; k <= 256; k++) /* down the base, then the tip */
        xy.insert(xy.end(), {60, 88 + k * 24 / 256});
    xy.insert(xy.end(), {100, 100});
    polygon(b, xy);
    vrArrowVisitedReset(b);
    VrArrowWalker w{};
    w.blob = b;
    w.ax = 60, w.ay = 100, w.bx = 100, w.by = 100;
    uint16_t c1[2] = {60, 88}, c2[2] = {60, 112};
    EXPECT_EQ(vrArrowRasterTest(&w, c1, c2, 100, 100), 0);
}

TEST_F(VrArrowTest, RasterCheckRefusesATallTriangleBeforeMakingAWindow) {
    VrRecord* b = blob(100, 100);
    polygon(b, {60, 0, 60, 199, 100, 100});
    vrArrowVisitedReset(b);
    VrArrowWalker w{};
    w.blob = b;
    w.ax = 60, w.ay = 100, w.bx = 100, w.by = 100;
    char* next = vrState.pool.next;
    int32_t chunks = vrState.pool.chunkCount;
    uint16_t c1[2] = {60, 0}, c2[2] = {60, 200};
    EXPECT_EQ(vrArrowRasterTest(&w, c1, c2, 100, 100), 0);
    EXPECT_EQ(vrState.pool.next, next);
    EXPECT_EQ(vrState.pool.chunkCount, chunks);
}

TEST_F(VrArrowTest, DiscOfRadiusThreeIsDrawnWithDiameterSixAndSpansItsRows) {
    VrRecord* b = blob(50, 50);
    disc(b, 50, 50, 3);
    int32_t first = -1, last = -1;
    vrRecordRowRange(b, &first, &last);
    EXPECT_EQ(first, 47);
    EXPECT_EQ(last, 53);
    VrScratchWindow* w = vrWindowCreate(40, 60, 50, 10);
    VrScratchWindow* ref = vrWindowCreate(40, 60, 50, 10);
    vrDrawRecordInWindow(b, w);
    VrRasterDrawDisc(1, ref->raster, 50, 10, 6);
    EXPECT_GT(count(w), 0);
    EXPECT_EQ(count(w), count(ref));
    {
        /* the same pixels, not only the same count */
        uint16_t x, row, len, x2, row2, len2;
        VrRasterRewind(w->raster);
        VrRasterRewind(ref->raster);
        while (VrRasterNextRun(w->raster, &x, &row, &len)) {
            ASSERT_TRUE(VrRasterNextRun(ref->raster, &x2, &row2, &len2));
            EXPECT_EQ(x, x2);
            EXPECT_EQ(row, row2);
            EXPECT_EQ(len, len2);
        }
    }
    vrWindowFree(w);
    vrWindowFree(ref);
}

/* Arc records run counter-clockwise on the picture, the raster's arcs clockwise: a quarter arc
 * from the right of its centre to the top paints the top-right quarter only. */
TEST_F(VrArrowTest, ArcRecordPaintsItsOwnSweep) {
    VrRecord* arc = link(VR_ARC, node(130, 100), node(100, 70));
    arc->width = 10;
    arc->line.piece.cx = 100;
    arc->line.piece.cy = 100;
    arc->line.piece.radius = 30;
    VrScratchWindow* w = vrWindowCreate(50, 150, 100, 50);
    vrDrawRecordInWindow(arc, w);
    int32_t inside = 0, outside = 0;
    uint16_t x, row, len;
    VrRasterRewind(w->raster);
    while (VrRasterNextRun(w->raster, &x, &row, &len))
        for (int32_t k = 0; k < len; k++)
            (x + k >= 98 && row + 50 <= 102 ? inside : outside)++;
    EXPECT_GT(inside, 60); /* a quarter of 2 pi 30 pixels, two wide */
    EXPECT_EQ(outside, 0);
    vrWindowFree(w);
}

TEST_F(VrArrowTest, RowRangesOfLinesAndArcs) {
    VrRecord* a = node(100, 100);
    VrRecord* e = node(140, 60);
    VrRecord* line = link(VR_INTVEC, a, e);
    line->width = 10; /* pen 2 */
    int32_t first, last;
    vrRecordRowRange(line, &first, &last);
    EXPECT_EQ(first, 58);
    EXPECT_EQ(last, 102);
    /* an arc whose end comes before its start in the same quadrant goes all the way round */
    VrRecord* arc = link(VR_ARC, node(110, 95), node(105, 98));
    arc->width = 10;
    arc->line.piece.cx = 100;
    arc->line.piece.cy = 100;
    arc->line.piece.radius = 11;
    vrRecordRowRange(arc, &first, &last);
    EXPECT_EQ(first, 100 - 11 - 2);
    EXPECT_EQ(last, 100 + 11 + 2);
    /* near the top row it clamps at 0 */
    VrRecord* high = link(VR_INTVEC, node(5, 1), node(20, 1));
    high->width = 25;
    vrRecordRowRange(high, &first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 6);
}

TEST_F(VrArrowTest, ArcBoxWidensToTheExtremesTheArcPasses) {
    struct Case {
        const char* name;
        int sx, sy, ex, ey;
        int box[4];
    } cases[] = {
        /* centre (100, 100), radius 10; counter-clockwise on the picture: left, bottom, ... */
        {"same quadrant, end reached first", 106, 92, 108, 94, {90, 90, 110, 110}},
        {"same quadrant, end after start", 108, 94, 106, 92, {106, 92, 108, 94}},
        {"top-left to bottom-left passes the left", 94, 92, 94, 108, {90, 92, 94, 108}},
        {"top-left to bottom-right passes left and bottom", 94, 92, 108, 106, {90, 92, 108, 110}},
        {"top-right to top-left passes the top", 106, 92, 94, 92, {94, 90, 106, 92}},
        {"start at the end: the circle", 110, 100, 110, 100, {90, 90, 110, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t box[4];
        vrArcBox(c.sx, c.sy, c.ex, c.ey, 100, 100, 10, box);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(box[k], c.box[k]) << k;
    }
    int32_t box[4];
    vrArcBox(5, 5, 5, 5, 3, 3, 10, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
}

} // namespace
