/*
 * vrmappoly_e2e_test.cpp - the map polyline and junction passes on map databases made from
 * drawn pictures: the conversion driver, the line passes in map mode, then junction
 * simplification and the polyline passes in the drivers' order.  After every pass the
 * database checker must pass and every polyline's ring must hold together: consecutive
 * members share a junction, and walking it backwards gives the same vertices reversed.
 */
#include <memory>
#include <string>

#include "cadtest.h"
#include "refmodel.h"
#include "tpicture.h"
#include "vrdbtest.h"
#include "vrdeseg.h"
#include "vrdshelp.h"
#include "vrmappoly.h"
#include "vrqtree.h"
#include "vrr2v.h"

namespace {

using Picture = refmodel::PicturePtr;
using Shape = std::function<double(double, double)>;

// Shifts bind tighter than |, so each term is a one-bit mask. The sum 18 is 2 + 16; adding 32 for
// VR_DESEGVEC and 512 for VR_POLYLINE gives 562, and adding 512 alone gives 530.
constexpr uint16_t kPieceTypes = 1u << VR_INTVEC | 1u << VR_CURVE;                    /* 18 */
constexpr uint16_t kLaterTypes = kPieceTypes | 1u << VR_DESEGVEC | 1u << VR_POLYLINE; /* 562 */
constexpr uint16_t kSpatialTypes = kPieceTypes | 1u << VR_POLYLINE;                   /* 530 */
constexpr uint8_t kPens[] = {2, 5, 255}; /* whole pixels */

/* The topological passes of the map drivers, in order. */
constexpr VrPolylinePass kTopoPasses[] = {{VR_CURVE, kPieceTypes},    {VR_INTVEC, kPieceTypes},
                                          {VR_POLYLINE, kLaterTypes}, {VR_CURVE, kLaterTypes},
                                          {VR_DESEGVEC, kLaterTypes}, {VR_INTVEC, kLaterTypes}};
// VR_DESEGVEC is absent both as a pass type and from the mask, unlike in the later topological
// passes.
constexpr VrPolylinePass kSpatialPasses[] = {
    {VR_POLYLINE, kSpatialTypes}, {VR_CURVE, kSpatialTypes}, {VR_INTVEC, kSpatialTypes}};

// The text lives in a function-local static so that the captureless output callback can reach it.
// The callback only appends, and check() empties it before each run.
std::string& checkerText() {
    static std::string text;
    return text;
}

/* What one picture's database holds after the passes. */
struct Outcome {
    // The field order matters: the case table fills this struct by position. members is the total
    // over all polylines, not a count for one.
    int polylines = 0, members = 0, crossovers = 0, joinvecs = 0;
};

class VrMapPolyE2eTest : public VrSkelTest {
  protected:
    void SetUp() override {
        VrSkelTest::SetUp();
        DBG_vr_keep_consistency_check(1);
        vrSetDebugOutput([](const char* t) { checkerText() += t; });
        // This assignment replaces the whole struct, so the map settings below have to come after
        // it.
        param = cad::cadParam();
        param.kind = VR_KIND_MAP;
        param.noiseMax = 4;
    }

    // Takes no database argument, so call it while the object or database to be checked is
    // entered. A failure is not fatal: the remaining passes still run, and each report holds only
    // the text of its own check.
    static std::string check(const char* after) {
        checkerText().clear();
        int32_t ok = DBG_vr_data_consistent(VR_CHECK_STAGE_MAP);
        std::string text = checkerText();
        EXPECT_EQ(ok, 1) << "after " << after << ":\n" << text;
        return text;
    }

    /* The vertices of a polyline walked forward, or backward (then reversed back). */
    static std::vector<std::pair<int32_t, int32_t>> vertices(const VrRecord* poly, bool backward) {
        // Each member adds both its ends, so n members give 2n points and an inner junction
        // appears twice, once from either side.
        std::vector<std::pair<int32_t, int32_t>> out;
        int32_t n = poly->line.members.memberCount;
        const VrListlink* l = poly->line.members.members;
        // The ring is circular, so the link before the head is the last member.
        if (backward) l = l->prev;
        for (int32_t i = 0; i < n; i++) {
            bool forward = (l->flags & VR_LISTLINK_FORWARD) != 0;
            VrPoint a = forward ? vrStartPoint(l->member) : vrEndPoint(l->member);
            VrPoint b = forward ? vrEndPoint(l->member) : vrStartPoint(l->member);
            // A backward walk enters each member at its far end. For members A-B and B-C it pushes
            // C, B, B, A, which the final reverse turns into A, B, B, C, the same list as the
            // forward walk.
            if (backward) std::swap(a, b);
            out.push_back({a.x, a.y});
            out.push_back({b.x, b.y});
            l = backward ? l->prev : l->next;
        }
        if (backward) std::reverse(out.begin(), out.end());
        return out;
    }

    /* The ring of every polyline: consecutive members share a junction, the members show the
     * polyline, the ends are the first entrance and the last exit, and the walk back agrees. */
    static void checkRings(Outcome* o) {
        V_Start_iterator(vrTypeBit(VR_POLYLINE), 0);
        while (VrRecord* poly = V_Next_record()) {
            o->polylines++;
            int32_t n = poly->line.members.memberCount;
            o->members += n;
            // A fatal assertion can only stand in a function returning void, so the counts go out
            // through the pointer. It ends this function alone; the caller still carries on to its
            // own clean-up.
            ASSERT_GE(n, 2);
            const VrListlink* l = poly->line.members.members;
            const VrRecord* firstEntrance = nullptr;
            const VrRecord* previousExit = nullptr;
            // The loop is bounded by the stored count and not by meeting the head again, so that l
            // can be compared with the head afterwards to prove that count and ring agree.
            for (int32_t i = 0; i < n; i++, l = l->next) {
                const VrRecord* m = l->member;
                bool forward = (l->flags & VR_LISTLINK_FORWARD) != 0;
                EXPECT_EQ(m->line.polyline, poly);
                EXPECT_EQ(m->line.listlink, l);
                EXPECT_NE(vrType(m), VR_POLYLINE) << "absorbed polylines leave no ring behind";
                // The link's direction flag decides which end comes first along the polyline.
                // Junctions are compared as records, not by coordinates, so two separate junctions
                // at one spot would not pass as shared.
                const VrRecord* entrance = forward ? m->line.start : m->line.end;
                if (i == 0) firstEntrance = entrance;
                EXPECT_TRUE(!previousExit || previousExit == entrance) << "member " << i;
                previousExit = forward ? m->line.end : m->line.start;
            }
            EXPECT_EQ(l, poly->line.members.members) << "the ring closes after n links";
            EXPECT_EQ(firstEntrance, poly->line.start);
            EXPECT_EQ(previousExit, poly->line.end);
            auto forwardWalk = vertices(poly, false);
            EXPECT_EQ(forwardWalk, vertices(poly, true));
            VrPoint s = vrStartPoint(poly), e = vrEndPoint(poly);
            EXPECT_EQ(forwardWalk.front(), std::make_pair(s.x, s.y));
            EXPECT_EQ(forwardWalk.back(), std::make_pair(e.x, e.y));
        }
        V_End_iterator();
    }

    // Both types are counted in one scan; the conditional yields the chosen counter itself, so the
    // increment lands on it.
    static void countOthers(Outcome* o) {
        V_Start_iterator(vrTypeBit(VR_CROSSOVER) | vrTypeBit(VR_JOINVEC), 0);
        while (VrRecord* r = V_Next_record())
            (vrType(r) == VR_CROSSOVER ? o->crossovers : o->joinvecs)++;
        V_End_iterator();
    }

    /* The map conversion of a picture of the shape, then the passes; every step checked. */
    Outcome convert(int rows, int columns, double width, const Shape& shape, bool spatial) {
        Picture p(refmodel::toPicture(cad::draw(rows, columns, width, shape)));
        VrDatabasePair* pair = vrMapR2v(p.get(), &param, nullptr);
        // Cleared before the null test, so neither way out leaves a pending result behind; the
        // pair is freed at the end of this function.
        vrState.driver.vrPendingResult = nullptr;
        Outcome o;
        // The empty Outcome also fails the caller's comparison, since every case expects at least
        // one polyline.
        if (!pair) {
            ADD_FAILURE() << "nothing converted";
            return o;
        }
        // The topological passes run object by object, each in a scope of its own. The spatial
        // passes and the counts come after this loop, with the whole database entered.
        for (VrRecord* object = pair->first->objects; object; object = object->next) {
            VrDatabaseScope scope;
            vrEnterObject(object, &scope);
            vrSetDesegFitLimit(VR_DESEG_FIT_ONE_PIXEL);
            vrDesegVectors(VR_INTVEC, 1u << VR_INTVEC, 0, 10, 3, 1);
            vrDesegVectors(VR_INTVEC, 1u << VR_INTVEC, 0, 2, 1, 1);
            V_Clear_work_bits(1u << VR_INTVEC);
            check("the line passes");
            vrSetSnapWidths(kPens);
            vrSimplifyJunctions(kPieceTypes, VR_ANGLE_30, VR_ANGLE_20);
            check("junction simplification");
            for (const VrPolylinePass& pass : kTopoPasses) {
                vrMapDesegPolylines(0, 3, VR_ANGLE_30, VR_ANGLE_20, &pass);
                check("a topological polyline pass");
            }
            vrLeaveDatabase(nullptr, &scope);
        }
        VrDatabaseScope scope;
        vrEnterDatabase(pair->first, &scope);
        if (spatial) {
            vrNormaliseDatabase(pair->first);
            // The tree is built after normalising and made current before the passes. Afterwards
            // it is unset before being freed, so the current pointer never refers to released
            // memory.
            QuadTree* tree = vrBuildMapQuadTree(0, 0, columns, rows);
            vrSetCurrentQuadTree(tree);
            for (const VrPolylinePass& pass : kSpatialPasses) {
                vrMapDesegPolylines(10, 50, VR_ANGLE_100, VR_ANGLE_20, &pass);
                check("a spatial polyline pass");
            }
            vrSetCurrentQuadTree(nullptr);
            QT_Free(tree);
        }
        // Must precede vrFreeMapDatabasePair, as the rings are read from the live records.
        checkRings(&o);
        countOthers(&o);
        vrLeaveDatabase(pair->first, &scope);
        vrFreeMapDatabasePair(pair);
        return o;
    }

    vrRecogParam param{};
};

/* A closed contour: an ellipse about (cx, cy) through 72 points. */
Shape ellipse(double cx, double cy, double rx, double ry) {
    std::vector<cad::P> pts;
    // Steps of pi / 36 are 5 degrees, and i = 72 comes round to 360, so a 73rd point repeats the
    // first and closes the outline.
    for (int i = 0; i <= 72; i++)
        pts.push_back({cx + rx * std::cos(i * cad::pi / 36), cy + ry * std::sin(i * cad::pi / 36)});
    return cad::polyline(pts);
}

/* Contour lines as the quality harness draws them: a sine band per pen width. */
Shape contour(double base, double amplitude, double phase, double x0, double x1) {
    std::vector<cad::P> pts;
    // The end is reached only when the span is a multiple of 10: 20 to 360 gives 35 points, but
    // 192 to 360 stops at 352.
    for (double x = x0; x <= x1; x += 10)
        pts.push_back({x, base + amplitude * std::sin(x / 90 + phase)});
    return cad::polyline(pts);
}

TEST_F(VrMapPolyE2eTest, ContourPicturesGiveConsistentPolylines) {
    struct Case {
        const char* name;
        int rows, columns;
        double width;
        Shape shape;
        bool spatial;
        Outcome want; /* polylines, members, crossovers, joinvecs */
    } cases[] = {
        {"contour crossed by a line",
         200,
         380,
         2,
         [](double x, double y) {
             // The smaller of two distances is the distance to the nearer shape, so fmin draws
             // both. At x = 200 the contour lies at about y = 123.2, inside the segment's 60 to
             // 190, hence a true crossing.
             return std::fmin(contour(100, 40, 0.3, 20, 360)(x, y),
                              cad::distToSegment(x, y, {200, 60}, {200, 190}));
         },
         false,
         {2, 6, 2, 0}},
        {"contour with a spur",
         200,
         380,
         2,
         [](double x, double y) {
             // The segment starts at y = 124, less than a pixel from the contour's 123.2, so it
             // meets the contour but does not pass through. Only the contour is a through-line,
             // giving one crossover.
             return std::fmin(contour(100, 40, 0.3, 20, 360)(x, y),
                              cad::distToSegment(x, y, {200, 124}, {200, 190}));
         },
         false,
         {1, 3, 1, 0}},
        {"crossing contours",
         300,
         380,
         3,
         [](double x, double y) {
             // The sines are equal where x / 90 = pi / 2 - 1 plus a multiple of pi, that is near x
             // = 51 and x = 334. Two crossings with two through-lines each make the 4 crossovers.
             return std::fmin(contour(150, 60, 0.0, 20, 360)(x, y),
                              contour(150, 60, 2.0, 20, 360)(x, y));
         },
         false,
         {2, 10, 4, 0}},
        {"closed contour crossed twice by a line",
         260,
         380,
         2,
         [](double x, double y) {
             // The ellipse spans y = 50 to 210 at x = 190, so the line from 20 to 240 sticks out
             // 30 at both ends.
             return std::fmin(ellipse(190, 130, 150, 80)(x, y),
                              cad::distToSegment(x, y, {190, 20}, {190, 240}));
         },
         false,
         {1, 3, 1, 0}}, /* the line is one desegvec; the ring closes through the first blob */
        {"contour with a gap",
         200,
         380,
         2,
         [](double x, double y) {
             // The left part ends at x = 190 and the right begins at 192. This is the one case
             // that runs the spatial passes, and the one that expects a joinvec.
             return std::fmin(contour(100, 40, 0.3, 20, 190)(x, y),
                              contour(100, 40, 0.3, 192, 360)(x, y));
         },
         true,
         {1, 3, 0, 1}},
    };
    for (const Case& c : cases) {
        // Names the picture in every failure raised inside convert(), whose own messages tell only
        // the pass.
        SCOPED_TRACE(c.name);
        Outcome o = convert(c.rows, c.columns, c.width, c.shape, c.spatial);
        EXPECT_EQ(o.polylines, c.want.polylines);
        EXPECT_EQ(o.members, c.want.members);
        EXPECT_EQ(o.crossovers, c.want.crossovers) << "one per through-line at each crossing";
        EXPECT_EQ(o.joinvecs, c.want.joinvecs);
    }
}

} // namespace
