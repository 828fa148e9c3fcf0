/*
 * mapvectorize_test.cpp - the MAP conversion front end: the pen widths, the settings it
 * refuses, the output of lines, curves and polylines from hand-made databases, drawn contours
 * of two pens converted whole, and its ways out under failing allocations.
 */
#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>

#include "cadtest.h"
#include "refmodel.h"
#include "tpicture.h"
#include "vftest.h"
#include "vrdbtest.h"
#include "vrdebug.h"
#include "vrlcread.h"
#include "vrmappoly.h"
#include "vrstate.h"

namespace {

/* A point in pixels, compared exactly. */
struct Pt {
    double x, y;
    bool operator==(const Pt&) const = default;
};

using Picture = refmodel::PicturePtr;

/* A code-5 record as it arrived: width (1/1024 pixel) and the points in pixels. */
struct SeenPoints {
    double width;
    std::vector<Pt> points;
};

std::vector<SeenPoints>& seenPoints() {
    static std::vector<SeenPoints> seen;
    return seen;
}

/* Records lines with the front end's recorder and point lists here. */
int recordMap(int32_t code, void* data) {
    if (code != RAST_VECTOR_POINTS) return recordVector(code, data);
    const double* d = static_cast<const double*>(data);
    SeenPoints s{d[0], {}};
    for (int32_t i = 0; i < static_cast<int32_t>(d[1]); i++)
        s.points.push_back({d[2 + 2 * i], d[3 + 2 * i]});
    seenPoints().push_back(s);
    seenVectors().push_back({code, {}});
    return 0;
}

constexpr double kPixelPens[8] = {3, 7, 0, 0, 0, 0, 0, 0};

/* rastMapVectorize in pixels with the given pens. */
int32_t convertMap(TPicture* picture, const double* pens = kPixelPens, char units = 'P',
                   reditVectorFunc output = recordMap) {
    return rastMapVectorize(picture, 20, pens, 2, 1, 0, 0, 0, units, output);
}

/* One drawn stroke: its centre-line distance and its width in pixels. */
struct DrawnStroke {
    std::function<double(double, double)> dist;
    double width;
};

/* Two contours of the pens 3 and 7 pixels wide and a thin straight line. */
std::vector<DrawnStroke> contourStrokes() {
    return {{cad::arcShape(cad::Arc{{60, 70}, 40, 0.3, 4.5}), 3},
            {cad::polyline({{110, 20}, {150, 40}, {170, 80}, {160, 120}}), 7},
            {cad::polyline({{10, 130}, {190, 130}}), 3}};
}

Picture drawn(int rows, int columns, const std::vector<DrawnStroke>& strokes) {
    refmodel::Bitmap b(rows, columns);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
            for (const DrawnStroke& s : strokes)
                if (s.dist(x, y) <= s.width / 2) b.set(x, y, 1);
    return Picture(refmodel::toPicture(b));
}

Picture contourPage() {
    return drawn(140, 200, contourStrokes());
}

class MapVectorizeTest : public RastMapTest {
  protected:
    void SetUp() override {
        RastMapTest::SetUp();
        seenPoints().clear();
        vrSetDebugOutput([](const char*) {}); /* the polyline repair's notes */
    }
    void TearDown() override {
        vrSetDebugOutput(nullptr);
        RastMapTest::TearDown();
    }
};

/* ---- pen widths ---- */

TEST_F(MapVectorizeTest, SortLineWidthsGivesDistinctPensAscendingThenTheEndMark) {
    struct Case {
        const char* name;
        int32_t in[8];
        int32_t out[8];
    } cases[] = {
        {"eight alike", {5, 5, 5, 5, 5, 5, 5, 5}, {5, -1, -1, -1, -1, -1, -1, -1}},
        {"ascending, last twice", {3, 6, 9, 12, 15, 18, 20, 20}, {3, 6, 9, 12, 15, 18, 20, -1}},
        {"eight distinct, no room for the mark",
         {8, 1, 7, 2, 6, 3, 5, 4},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"shuffled with repeats", {12, 2, 12, 4, 2, 8, 6, 4}, {2, 4, 6, 8, 12, -1, -1, -1}},
        {"a zero is no pen, not the end", {0, 9, 0, 3, 0, 0, 0, 0}, {3, 9, -1, -1, -1, -1, -1, -1}},
        {"no pen at all", {0, 0, 0, 0, 0, 0, 0, 0}, {-1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t w[8];
        std::copy(c.in, c.in + 8, w);
        rastSortLineWidths(w);
        EXPECT_EQ(std::vector<int32_t>(w, w + 8), std::vector<int32_t>(c.out, c.out + 8));
    }
    EXPECT_TRUE(vrSeenReports().empty());
}

TEST_F(MapVectorizeTest, NegativePenIsFatalAndEndsTheConversionWith24) {
    int32_t w[8] = {3, -1, 4, 4, 4, 4, 4, 4};
    rastSortLineWidths(w);
    ASSERT_EQ(vrSeenReports().size(), 1u);
    EXPECT_EQ(vrSeenReports()[0].level, VR_LEVEL_FATAL);
    EXPECT_EQ(vrSeenReports()[0].message, "vrMapR2v - Invalid Line Width");
    EXPECT_EQ(vrSeenReports()[0].lastErrorCode, VR_ERR_INTERNAL);

    Picture p = contourPage();
    const double pens[8] = {3, 7, -0.5, 0, 0, 0, 0, 0};
    EXPECT_EQ(convertMap(p.get(), pens), VR_RESULT_ERROR);
    EXPECT_TRUE(seenVectors().empty());
}

TEST_F(MapVectorizeTest, InchPensAtTwoHundredDpiBecomeTheStandardWidths) {
    Picture p = contourPage();
    rastSetImageDPI(p.get(), 200, 200);
    const double pens[8] = {0.005, 0.01, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06};
    ASSERT_EQ(rastMapVectorize(p.get(), 0.1, pens, 2, 0, 0, 0, 0, 'I', recordMap), VR_RESULT_OK);
    /* the polyline passes snapped to exactly these */
    const VrSnapState& snap = vrState.snap;
    EXPECT_EQ(std::vector<int32_t>(snap.widths, snap.widths + snap.count),
              (std::vector<int32_t>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(vrState.mapParams.flags[2], 0);
}

/* ---- refusals ---- */

TEST_F(MapVectorizeTest, BadSettingsAreRefusedWith24AndNothingOutput) {
    Picture p = contourPage();
    refmodel::Bitmap one(1, 1);
    Picture tiny(refmodel::toPicture(one));
    TPicture wide = *tiny;
    wide.columns = 65536;
    const double nan = std::nan("");
    struct Case {
        const char* name;
        TPicture* picture;
        double maxLineWidth, smoothing;
        const double* pens;
        char units;
        const char* logged; /* a message the log must hold, or null */
    } cases[] = {
        {"units X", p.get(), 20, 2, kPixelPens, 'X', "get_param - invalid Units"},
        {"no picture", nullptr, 20, 2, kPixelPens, 'P', "rastMapVectorize - not a picture"},
        {"wider than 65535", &wide, 20, 2, kPixelPens, 'P',
         "rastMapVectorize - picture wider or taller than 65535 pixels"},
        {"width not a number", p.get(), nan, 2, kPixelPens, 'P', nullptr},
        {"smoothing infinite", p.get(), 20, INFINITY, kPixelPens, 'P', nullptr},
        {"no pens", p.get(), 20, 2, nullptr, 'P', nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seenVectors().clear();
        EXPECT_EQ(rastMapVectorize(c.picture, c.maxLineWidth, c.pens, c.smoothing, 0, 0, 0, 0,
                                   c.units, recordMap),
                  VR_RESULT_ERROR);
        EXPECT_TRUE(seenVectors().empty());
        if (c.logged) {
            EXPECT_NE(logText().find(c.logged), std::string::npos) << logText();
        }
    }
    /* the units line is a severe warning of the parameter block */
    std::vector<std::string> log = logLines();
    bool found = false;
    for (size_t i = 0; i + 1 < log.size(); i++)
        if (log[i + 1].find("get_param - invalid Units") != std::string::npos) {
            EXPECT_NE(log[i].find("(severe warning level)"), std::string::npos) << log[i];
            found = true;
        }
    EXPECT_TRUE(found);
    /* and a good call goes through after them all */
    EXPECT_EQ(convertMap(p.get()), VR_RESULT_OK);
}

/* ---- output of hand-made databases ---- */

class MapOutputTest : public VrDbTest {
  protected:
    void SetUp() override {
        VrDbTest::SetUp();
        rastMapResetState();
        seenVectors().clear();
        seenPoints().clear();
        db = vrCreateVrDatabaseHandle();
        db->kind = VR_DATABASE_MAP;
        vrPushObject(object, db);
    }
    void TearDown() override {
        vrFreeMapDatabase(db);
        rastMapResetState();
        VrDbTest::TearDown();
    }

    /* A linked curve from a to b through the points (pixels). */
    static VrRecord* curve(VrRecord* a, VrRecord* b, const std::vector<Pt>& points) {
        VrRecord* c = bare(VR_CURVE, a, b);
        c->line.curve.count = static_cast<int16_t>(points.size());
        for (size_t i = 0; i < points.size(); i++)
            V_Set_lnpoints_pnt(c, static_cast<int32_t>(i), 1,
                               vrPackPoint(static_cast<uint16_t>(points[i].x),
                                           static_cast<uint16_t>(points[i].y)));
        V_Link_record(c);
        attach(a, c);
        attach(b, c);
        return c;
    }

    /* A new empty database for the next case of a table. */
    void fresh() {
        TearDown();
        SetUp();
    }

    VrDatabaseHandle* db = nullptr;
};

std::vector<Pt> pts(std::initializer_list<Pt> l) {
    return l;
}

TEST_F(MapOutputTest, CurvesGoOutWithEveryStoredPointAndEmptyOnesNot) {
    VrRecord* a = node(0, 0);
    VrRecord* b = node(40, 0);
    VrRecord* c = node(40, 40);
    VrRecord* d = node(0, 40);
    /* a real point at pixel (0, 0) in the middle of a curve does not end it */
    curve(d, a, pts({{0, 40}, {5, 20}, {0, 0}, {20, 3}, {40, 0}}))->width = 15;
    curve(b, c, {});
    VrRecord* line = link(VR_INTVEC, c, d);
    line->width = 7;
    rastMapEnumerate(db, recordMap);
    ASSERT_EQ(seenVectors().size(), 2u);
    EXPECT_EQ(seenVectors()[0].code, RAST_VECTOR_LINE);
    EXPECT_EQ(seenVectors()[0].values,
              (std::vector<int32_t>{40 * 1024, 40 * 1024, 0, 40 * 1024, 1433}));
    ASSERT_EQ(seenPoints().size(), 1u);
    EXPECT_EQ(seenPoints()[0].width, 15 * 1024 / 5);
    EXPECT_EQ(seenPoints()[0].points, pts({{0, 40}, {5, 20}, {0, 0}, {20, 3}, {40, 0}}));
}

TEST_F(MapOutputTest, PolylineVerticesFollowTheWalkWhateverWayMembersAreStored) {
    struct Case {
        const char* name;
        bool secondBackwards; /* the second member stored from (20, 30) to (20, 10) */
        bool staleFlags;      /* the forward flags set wrong before the output */
        bool extended;        /* coordinates in 1/1024 pixel, not whole ones */
    } cases[] = {
        {"forward", false, false, false},
        {"second stored backwards", true, false, false},
        {"flags stale", true, true, false},
        {"extended, second backwards", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seenPoints().clear();
        VrRecord* a = node(10, 10);
        VrRecord* b = node(20, 10);
        VrRecord* e = node(20, 30);
        VrRecord* m1 = link(VR_INTVEC, a, b);
        VrRecord* m2 = c.secondBackwards ? link(VR_INTVEC, e, b) : link(VR_INTVEC, b, e);
        VrRecord* members[] = {m1, m2};
        uint32_t forward[] = {1, c.secondBackwards ? 0u : 1u};
        VrRecord* poly = vrMakePolyline(members, 2, forward, a, e, 20, 0);
        poly->width = 5;
        if (c.extended) {
            /* an odd extended start point: divided exactly, not truncated */
            for (VrRecord* r : {m1, m2, poly}) {
                VrPixelEnds p = r->line.pix;
                r->line.ext = VrExtendedEnds{p.x1 * 1024, p.y1 * 1024, p.x2 * 1024, p.y2 * 1024};
                r->kind |= VR_KIND_EXTENDED;
            }
            poly->line.ext.x1 += 512;
            m1->line.ext.x1 += 512;
        }
        if (c.staleFlags) {
            poly->line.members.members->flags ^= VR_LISTLINK_FORWARD;
            poly->line.members.members->next->flags ^= VR_LISTLINK_FORWARD;
        }
        long before = liveBlocks();
        rastOutputMapPolyline(poly, recordMap);
        ASSERT_EQ(seenPoints().size(), 1u);
        EXPECT_EQ(seenPoints()[0].width, 1024);
        const double x0 = c.extended ? 10.5 : 10;
        EXPECT_EQ(seenPoints()[0].points, pts({{x0, 10}, {20, 10}, {20, 30}}));
        EXPECT_EQ(poly->line.members.members, nullptr);
        EXPECT_EQ(poly->line.members.memberCount, 0);
        EXPECT_LE(liveBlocks(), before - 2) << "both member links freed";
        fresh();
    }
}

TEST_F(MapOutputTest, CurveMembersAddTheirPointsButTheSharedOneInTheWalkDirection) {
    /* a straight member, then a curve stored from its far end, then a desegvec and a joinvec */
    VrRecord* a = node(0, 50);
    VrRecord* b = node(10, 50);
    VrRecord* c = node(30, 60);
    VrRecord* d = node(50, 60);
    VrRecord* e = node(50, 80);
    VrRecord* m1 = link(VR_INTVEC, a, b);
    VrRecord* m2 = curve(c, b, pts({{30, 60}, {25, 52}, {18, 50}, {10, 50}}));
    VrRecord* m3 = link(VR_DESEGVEC, c, d);
    VrRecord* m4 = link(VR_JOINVEC, d, e);
    VrRecord* members[] = {m1, m2, m3, m4};
    uint32_t forward[] = {1, 0, 1, 1};
    VrRecord* poly = vrMakePolyline(members, 4, forward, a, e, 40, 0);
    rastOutputMapPolyline(poly, recordMap);
    ASSERT_EQ(seenPoints().size(), 1u);
    EXPECT_EQ(seenPoints()[0].points,
              pts({{0, 50}, {10, 50}, {18, 50}, {25, 52}, {30, 60}, {50, 60}, {50, 80}}));
    EXPECT_TRUE(list(object, VR_JOINVEC).empty()) << "the joinvec goes with the output";
}

TEST_F(MapOutputTest, ConsumedRecordsAreLeftToTheirOwners) {
    VrRecord* a = node(0, 0);
    VrRecord* b = node(10, 0);
    VrRecord* c = node(20, 0);
    VrRecord* p1 = link(VR_INTVEC, a, b);
    VrRecord* p2 = link(VR_INTVEC, b, c);
    owner(VR_DESEGVEC, a, c, {p1, p2});
    rastSetVectorizeProgress(recordPercent);
    seenPercents().clear();
    rastMapEnumerate(db, recordMap);
    ASSERT_EQ(seenVectors().size(), 1u);
    EXPECT_EQ(seenVectors()[0].values[2], 20 * 1024);
    EXPECT_EQ(seenPercents(), (std::vector<int32_t>{98, 99, 100}));
}

/* ---- whole conversions ---- */

TEST_F(MapVectorizeTest, DrawnContoursOfTwoPensGiveLinesAndPointLists) {
    Picture p = contourPage();
    rastSetVectorizeProgress(recordPercent);
    ASSERT_EQ(convertMap(p.get()), VR_RESULT_OK);
    int lines = 0, lists = 0;
    for (const SeenVector& v : seenVectors()) {
        EXPECT_TRUE(v.code == RAST_VECTOR_LINE || v.code == RAST_VECTOR_POINTS) << v.code;
        lines += v.code == RAST_VECTOR_LINE;
        lists += v.code == RAST_VECTOR_POINTS;
    }
    EXPECT_GT(lines, 0) << "the straight stroke arrives as a line";
    EXPECT_GT(lists, 0) << "the contours arrive as point lists";
    /* every point of a list lies on the centre line of one stroke, in pixels, and the list's
     * width is that stroke's: no run crosses a change of pen */
    const std::vector<DrawnStroke> strokes = contourStrokes();
    for (const SeenPoints& s : seenPoints()) {
        ASSERT_GE(s.points.size(), 2u);
        const DrawnStroke* on = nullptr;
        for (const DrawnStroke& d : strokes)
            if (d.dist(s.points[1].x, s.points[1].y) <= 1.5) on = &d;
        ASSERT_NE(on, nullptr) << s.points[1].x << "," << s.points[1].y;
        EXPECT_NEAR(s.width / 1024, on->width, 1.5);
        for (Pt q : s.points) {
            EXPECT_LE(on->dist(q.x, q.y), 1.5) << q.x << "," << q.y;
        }
    }
    std::vector<int32_t> percents = seenPercents();
    ASSERT_GE(percents.size(), 8u);
    EXPECT_EQ(std::vector<int32_t>(percents.end() - 8, percents.end()),
              (std::vector<int32_t>{91, 93, 94, 95, 97, 98, 99, 100}));
    EXPECT_TRUE(vrSeenReports().empty());
}

/* A thin stroke continued by a thick one on one straight skeleton chain.  The analyser gives a
 * chain one line width, the mode of its half-widths, and keeps as line only what lies within
 * [mode - 2, mode + 1]; the rest is junction material, which becomes blobs, and the MAP output
 * has no blobs.  So a part whose pen lies outside the window of the part with more skeleton
 * pixels is lost whole, while pens within the window come out as one line over both parts. */
TEST_F(MapVectorizeTest, PenOutsideTheLongerPartsWidthWindowIsJunctionAndNotOutput) {
    struct Case {
        const char* name;
        double firstPen, secondPen;
        double left, right, width; /* the one line expected, pixels */
    } cases[] = {
        {"2 then 8: the thin part (value 1) is outside [2, 5]", 2, 8, 147, 288, 7.8},
        {"8 then 2: the same, drawn the other way", 8, 2, 10, 152, 7.8},
        {"3 then 8: value 2 is inside [2, 5], one line over both", 3, 8, 11, 288, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seenVectors().clear();
        seenPoints().clear();
        /* pixel centres within half a pen of the centre line: a pen of n pixels inks n rows */
        const auto stroke = [](cad::P a, cad::P b, double pen) {
            auto d = cad::polyline({a, b});
            return DrawnStroke{[d](double x, double y) { return d(x + 0.5, y + 0.5); }, pen};
        };
        Picture p = drawn(
            60, 300,
            {stroke({10, 30}, {150, 30}, c.firstPen), stroke({150, 30}, {290, 30}, c.secondPen)});
        ASSERT_EQ(convertMap(p.get()), VR_RESULT_OK);
        ASSERT_EQ(seenVectors().size(), 1u);
        const SeenVector& v = seenVectors()[0];
        ASSERT_EQ(v.code, RAST_VECTOR_LINE);
        EXPECT_NEAR(std::min(v.values[0], v.values[2]) / 1024.0, c.left, 2);
        EXPECT_NEAR(std::max(v.values[0], v.values[2]) / 1024.0, c.right, 2);
        EXPECT_NEAR(v.values[4] / 1024.0, c.width, 1);
    }
}

/* A ladder on a gentle curve: rails of radius 400 and 370, pen 3, with a rung of pen 2 every
 * 0.08 radian.  Each rail comes out as one point list whose every vertex lies on the rail's
 * centre line; a rail straightened across its rungs put vertices 2 to 3 pixels off it. */
TEST_F(MapVectorizeTest, LadderRailsFollowTheirCurveThroughTheRungs) {
    const cad::P centre{160, 440};
    const double top = 1.5 * cad::pi, half = 0.35;
    const double radii[] = {400, 370};
    std::vector<DrawnStroke> strokes;
    for (double r : radii)
        strokes.push_back({cad::arcShape(cad::Arc{centre, r, top - half, 2 * half}), 3});
    for (int k = -3; k <= 3; k++) {
        double a = top + 0.08 * k;
        cad::P in{centre.x + 370 * std::cos(a), centre.y + 370 * std::sin(a)};
        cad::P out{centre.x + 400 * std::cos(a), centre.y + 400 * std::sin(a)};
        strokes.push_back({cad::polyline({in, out}), 2});
    }
    Picture p = drawn(120, 320, strokes);
    const double pens[8] = {2, 3, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(convertMap(p.get(), pens), VR_RESULT_OK);
    int rails[2] = {0, 0};
    for (const SeenPoints& s : seenPoints()) {
        ASSERT_GE(s.points.size(), 2u);
        Pt mid = s.points[s.points.size() / 2];
        double r = std::hypot(mid.x - centre.x, mid.y - centre.y);
        int rail = std::fabs(r - radii[0]) < std::fabs(r - radii[1]) ? 0 : 1;
        rails[rail]++;
        for (Pt q : s.points)
            EXPECT_LE(std::fabs(std::hypot(q.x - centre.x, q.y - centre.y) - radii[rail]), 1)
                << "rail " << rail << " at " << q.x << "," << q.y;
    }
    EXPECT_EQ(rails[0], 1);
    EXPECT_EQ(rails[1], 1);
}

TEST_F(MapVectorizeTest, EmptyAndZeroSizedPicturesGiveNothing) {
    for (auto [rows, columns] : {std::pair<uint32_t, uint32_t>{30, 30}, {0, 40}, {40, 0}}) {
        SCOPED_TRACE(testing::Message() << rows << " x " << columns);
        Picture p(AllocTPicture(rows, columns));
        if (!p) continue; /* a size the picture core refuses */
        EXPECT_EQ(convertMap(p.get()), VR_RESULT_NOTHING);
    }
    EXPECT_TRUE(seenVectors().empty());
}

/* An output function that starts another conversion of both kinds at its first record. */
TPicture* nestedMapPicture = nullptr;
std::vector<int32_t> nestedMapResults;
int convertingOutput(int32_t code, void* data) {
    if (nestedMapResults.empty()) {
        nestedMapResults.push_back(convertMap(nestedMapPicture, kPixelPens, 'P', recordMap));
        nestedMapResults.push_back(rastCadVectorize(nestedMapPicture, {.orthoTolerance = 10.0,
                                                                       .gridTolerance = 10.0,
                                                                       .composedSegments = 1,
                                                                       .output = recordVector}));
    }
    return recordMap(code, data);
}

TEST_F(MapVectorizeTest, ConversionFromTheOutputIsRefusedAndTouchesNothing) {
    Picture p = contourPage();
    ASSERT_EQ(convertMap(p.get()), VR_RESULT_OK);
    const size_t once = seenVectors().size();
    seenVectors().clear();
    nestedMapPicture = p.get();
    nestedMapResults.clear();
    ASSERT_EQ(convertMap(p.get(), kPixelPens, 'P', convertingOutput), VR_RESULT_OK);
    EXPECT_EQ(nestedMapResults, (std::vector<int32_t>{VR_RESULT_ERROR, VR_RESULT_ERROR}));
    EXPECT_EQ(seenVectors().size(), once);
}

constexpr int kHandledSignals[] = {SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM};
void mapTestHandler(int) {}

TEST_F(MapVectorizeTest, EveryFailingAllocationEndsWith27AndPutsEverythingBack) {
    struct sigaction mine {
    }, saved[6];
    mine.sa_handler = mapTestHandler;
    sigemptyset(&mine.sa_mask);
    for (int i = 0; i < 6; i++)
        sigaction(kHandledSignals[i], &mine, &saved[i]);
    VrSetErrorHook(vrRecordingHook);
    Picture p = contourPage();
    failEachAllocation([&] { return convertMap(p.get()); },
                       [&](int32_t result) {
                           EXPECT_TRUE(result == VR_RESULT_MEMORY || result == VR_RESULT_OK)
                               << result;
                           EXPECT_EQ(VrSetErrorHook(vrRecordingHook), vrRecordingHook);
                           for (int s : kHandledSignals) {
                               struct sigaction now {};
                               sigaction(s, nullptr, &now);
                               EXPECT_EQ(now.sa_handler, mapTestHandler) << "signal " << s;
                           }
                           EXPECT_EQ(heapLiveBlocks(vrState.pool.heap), 0) << "pool blocks left";
                           EXPECT_EQ(vrState.db.root.next, nullptr);
                           EXPECT_EQ(vrState.driver.vrPendingResult, nullptr);
                       });
    for (int i = 0; i < 6; i++)
        sigaction(kHandledSignals[i], &saved[i], nullptr);
    seenVectors().clear();
    EXPECT_EQ(convertMap(p.get()), VR_RESULT_OK);
    EXPECT_FALSE(seenVectors().empty());
}

/* One object only: the driver reports 90 alone. */
Picture oneCurve() {
    refmodel::Bitmap b(80, 80);
    auto curve = cad::arcShape(cad::Arc{{40, 40}, 25, 0.5, 3.5});
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 80; x++)
            if (curve(x, y) <= 1.5) b.set(x, y, 1);
    return Picture(refmodel::toPicture(b));
}

TEST_F(MapVectorizeTest, TheMapEntryKeepsItsOwnLastPercentAcrossConversions) {
    Picture p = oneCurve();
    rastSetVectorizeProgress(recordPercent);
    const std::vector<int32_t> stages{91, 93, 94, 95, 97, 98, 99, 100};
    std::vector<int32_t> all = stages;
    all.insert(all.begin(), 90);
    ASSERT_EQ(convertMap(p.get()), VR_RESULT_OK);
    EXPECT_EQ(seenPercents(), all);
    /* the CAD entry's cell is its own: it reports 90 too */
    seenPercents().clear();
    ASSERT_EQ(convert(p.get()), VR_RESULT_OK);
    EXPECT_EQ(seenPercents().front(), 90);
    /* the MAP cell still holds 90 */
    seenPercents().clear();
    ASSERT_EQ(convertMap(p.get()), VR_RESULT_OK);
    EXPECT_EQ(seenPercents(), stages);
}

/* What the progress function does at one percent: a report of some code, or a signal. */
struct MapInjection {
    int32_t percent;
    int32_t code;
    int32_t signal;
};
MapInjection mapInjection;

void mapInjectingProgress(int32_t percent) {
    if (percent != mapInjection.percent) return;
    if (mapInjection.code)
        VrReportError("test", 1, VR_LEVEL_FATAL, mapInjection.code, "injected", nullptr, 0);
    if (mapInjection.signal) raise(mapInjection.signal);
}

TEST_F(MapVectorizeTest, ReportsAndSignalsAtEveryStageEndTheConversionAndPutEverythingBack) {
    struct sigaction mine {
    }, saved[6];
    mine.sa_handler = mapTestHandler;
    sigemptyset(&mine.sa_mask);
    for (int i = 0; i < 6; i++)
        sigaction(kHandledSignals[i], &mine, &saved[i]);
    Picture p = contourPage();
    VrSetErrorHook(vrRecordingHook);
    for (int32_t percent : {90, 91, 93, 94, 95, 97, 98, 99}) {
        struct Case {
            MapInjection injection;
            int32_t result;
        } cases[] = {{{percent, VR_ERR_INTERNAL, 0}, VR_RESULT_ERROR},
                     {{percent, VR_ERR_MEMORY, 0}, VR_RESULT_MEMORY},
                     {{percent, 0, SIGTERM}, VR_RESULT_ERROR},
                     {{percent, 0, SIGSEGV}, VR_RESULT_ERROR}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "at " << percent << ", code " << c.injection.code
                                            << ", signal " << c.injection.signal);
            mapInjection = c.injection;
            rastMapResetState();
            rastSetVectorizeProgress(mapInjectingProgress);
            EXPECT_EQ(convertMap(p.get()), c.result);
            ZEL_releaseOGMMPool(0);
            EXPECT_EQ(VrSetErrorHook(vrRecordingHook), vrRecordingHook);
            for (int s : kHandledSignals) {
                struct sigaction now {};
                sigaction(s, nullptr, &now);
                EXPECT_EQ(now.sa_handler, mapTestHandler) << "signal " << s;
            }
            EXPECT_EQ(heapLiveBlocks(vrState.pool.heap), 0) << "pool blocks left";
            EXPECT_EQ(vrState.db.root.next, nullptr);
            EXPECT_EQ(vrState.driver.vrPendingResult, nullptr);
        }
    }
    for (int i = 0; i < 6; i++)
        sigaction(kHandledSignals[i], &saved[i], nullptr);
}

/* Junctions: the polyline passes join the through lines and leave crossovers where their ends
 * met apart; junction processing must take those over. */
TEST_F(MapVectorizeTest, CrossingsAndBranchesConvertWithTheirLinesOnTheDrawing) {
    const auto line = [](std::vector<cad::P> p, double w = 3) {
        return DrawnStroke{cad::polyline(p), w};
    };
    const auto circle = [](double x, double y, double r) {
        return DrawnStroke{cad::arcShape(cad::Arc{{x, y}, r, 0, 2 * cad::pi}), 3};
    };
    /* a filled arrow head, its points within a pixel of its sides */
    const auto head = [](cad::P a, cad::P b, cad::P c) {
        auto inside = cad::polyline({a, b, c, a});
        return DrawnStroke{[=](double x, double y) {
                               auto side = [&](cad::P u, cad::P v) {
                                   return (v.x - u.x) * (y - u.y) - (v.y - u.y) * (x - u.x);
                               };
                               double s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
                               bool in = (s1 >= 0 && s2 >= 0 && s3 >= 0) ||
                                         (s1 <= 0 && s2 <= 0 && s3 <= 0);
                               return in ? 0.0 : inside(x, y);
                           },
                           0};
    };
    const std::vector<DrawnStroke> box = {
        line({{10, 10}, {110, 10}, {110, 110}, {10, 110}, {10, 10}})};
    struct Case {
        const char* name;
        std::vector<DrawnStroke> strokes;
    } cases[] = {
        {"four-way crossing", {line({{10, 10}, {110, 110}}), line({{10, 110}, {110, 10}})}},
        {"branch", {line({{10, 60}, {110, 60}}), line({{60, 60}, {60, 110}})}},
        {"ring crossed by a line", {circle(60, 60, 30), line({{10, 60}, {110, 60}})}},
        {"ladder rung",
         {line({{10, 40}, {110, 40}}), line({{10, 80}, {110, 80}}), line({{60, 40}, {60, 80}})}},
        {"box and diagonal", {box[0], line({{10, 10}, {110, 110}})}},
        {"hatched box",
         {box[0], line({{10, 30}, {30, 10}}), line({{10, 60}, {60, 10}}),
          line({{10, 90}, {90, 10}}), line({{30, 110}, {110, 30}}), line({{60, 110}, {110, 60}})}},
        {"centre lines of a circle",
         {circle(60, 60, 30), line({{20, 60}, {100, 60}}), line({{60, 20}, {60, 100}})}},
        {"concentric circles and a line",
         {circle(60, 60, 20), circle(60, 60, 40), line({{60, 10}, {60, 110}})}},
        {"two pens crossing", {line({{10, 60}, {110, 60}}, 7), line({{60, 10}, {60, 110}})}},
        {"five-way star",
         {line({{60, 60}, {10, 10}}), line({{60, 60}, {110, 10}}), line({{60, 60}, {10, 110}}),
          line({{60, 60}, {110, 110}}), line({{60, 60}, {60, 5}})}},
        {"grid",
         {line({{10, 30}, {110, 30}}), line({{10, 60}, {110, 60}}), line({{10, 90}, {110, 90}}),
          line({{30, 10}, {30, 110}}), line({{60, 10}, {60, 110}}), line({{90, 10}, {90, 110}})}},
        {"dimension with arrow heads",
         {line({{10, 60}, {110, 60}}), head({110, 60}, {90, 54}, {90, 66}),
          head({10, 60}, {30, 54}, {30, 66}), line({{10, 20}, {10, 100}}),
          line({{110, 20}, {110, 100}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seenVectors().clear();
        seenPoints().clear();
        Picture p = drawn(120, 120, c.strokes);
        ASSERT_EQ(convertMap(p.get()), VR_RESULT_OK) << logText();
        EXPECT_FALSE(seenVectors().empty());
        /* every vertex lies on the ink of a stroke: within its half width and half a pixel of
         * its centre line */
        for (const SeenPoints& s : seenPoints())
            for (Pt q : s.points) {
                double off = 1e300;
                for (const DrawnStroke& k : c.strokes)
                    off = std::min(off, k.dist(q.x, q.y) - std::max(k.width / 2, 1.0) - 0.5);
                EXPECT_LE(off, 0) << q.x << "," << q.y;
            }
    }
}

TEST_F(MapVectorizeTest, TheRecordsDoNotDependOnWhereTheVisitCountStands) {
    /* Separate drawings, one raster object each, side by side.  The visit count of the
     * locational reads lives for the process; wherever an earlier conversion left it, the
     * visits may start over inside a stage that works on one object alone, and the records of
     * the other objects must still be met by the stages after. */
    const auto line = [](std::vector<cad::P> p) { return DrawnStroke{cad::polyline(p), 3}; };
    std::vector<DrawnStroke> strokes;
    for (double dx : {0.0, 130.0, 260.0}) {
        auto at = [dx](double x, double y) { return cad::P{x + dx, y}; };
        strokes.push_back(line({at(10, 10), at(110, 10), at(110, 110), at(10, 110), at(10, 10)}));
        strokes.push_back(line({at(10, 10), at(110, 110)}));
        strokes.push_back(line({at(10, 60), at(110, 60)}));
        strokes.push_back(line({at(60, 10), at(60, 110)}));
    }
    Picture p = drawn(120, 390, strokes);
    using Outcome = std::pair<std::vector<std::vector<int32_t>>, std::vector<std::vector<Pt>>>;
    auto convert = [&](uint16_t visit) {
        seenVectors().clear();
        seenPoints().clear();
        vrState.locational.visit = visit;
        EXPECT_EQ(convertMap(p.get()), VR_RESULT_OK) << logText();
        Outcome o;
        for (const SeenVector& v : seenVectors()) {
            o.first.push_back(v.values);
            o.first.back().push_back(v.code);
        }
        for (const SeenPoints& s : seenPoints())
            o.second.push_back(s.points);
        return o;
    };
    Outcome fresh = convert(0);
    ASSERT_FALSE(fresh.first.empty());
    for (int32_t before : {1, 2, 5, 20, 60, 150, 400, 1000}) {
        SCOPED_TRACE(before); /* visits left before the count starts over */
        EXPECT_TRUE(convert(static_cast<uint16_t>(VR_LOC_LAST_VISIT - before)) == fresh);
    }
}

} // namespace
