// The raster snaps against a double of the engine's snap operation: the linker hands every
// RasterEdit call of this program to the double, which answers REDIT_SNAP from a table of
// features and passes every other code to the real engine, so activation works as usual.
#include "attachfixture.h"
#include "pixelconv.h"
#include "rastersnap.h"
#include "snapreactor.h"
#include "commands/attachcommands.h"
#include "geom.h"
#include "interact/promptids.h"
#include "redit.h"
#include "frame/framestate.h"
#include "bridge/bridge.h"
#include "bridge/promptids.h"

#include <cmath>
#include <cwchar>

extern "C" int32_t __real__Z10RasterEditiPv(int32_t command, void* handle);

namespace {

// A raster feature the double finds: its kind (an engine MODE bit) and pixel point.
struct SnapFeature {
    uint32_t kind;
    GeoPoint at;
};

struct SnapDouble {
    std::vector<SnapFeature> features;
    std::vector<aHandleSnap> calls; // every snap handle, as it came in
} g_double;

} // namespace

// The nearest feature of a kind in MODE within the aperture square; TYPE 0 when none.
extern "C" int32_t __wrap__Z10RasterEditiPv(int32_t command, void* handle) {
    if (command != REDIT_SNAP) return __real__Z10RasterEditiPv(command, handle);
    auto* h = static_cast<aHandleSnap*>(handle);
    g_double.calls.push_back(*h);
    const SnapFeature* best = nullptr;
    double bestDistance = 0;
    for (const SnapFeature& f : g_double.features) {
        double dx = f.at.x - h->source.x, dy = f.at.y - h->source.y;
        if (!(f.kind & (uint32_t)h->mode) || std::fabs(dx) > h->aperture ||
            std::fabs(dy) > h->aperture)
            continue;
        double d = std::hypot(dx, dy);
        if (!best || d < bestDistance) best = &f, bestDistance = d;
    }
    h->type = best ? best->kind : 0;
    h->offset = best ? GeoPoint{best->at.x - h->source.x, best->at.y - h->source.y} : GeoPoint{};
    return 0;
}

namespace {

constexpr int kWidth = 200, kHeight = 100;
// A marker answer: the outer prompt gets it when the snap typed nothing.
constexpr double kMarker[2] = {-77, -66};

std::wstring ucsText(GeoPoint pixel) {
    PixelToUcs(&pixel);
    wchar_t text[128];
    swprintf(text, 128, L"%f,%f\n", pixel.x, pixel.y);
    return text;
}

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

class RasterSnaps : public Attach {
  protected:
    void SetUp() override {
        Attach::SetUp();
        // A one-pixel ring of radius 30 about (100, 50): RCEN fits its centre to this ink.
        writeBitonalTiff(file("scan.tif"),
                         bitRowsOf(kWidth, kHeight,
                                   [](int x, int y) {
                                       return std::fabs(std::hypot(x + 0.5 - 100, y + 0.5 - 50) -
                                                        30) <= 0.5;
                                   }),
                         kWidth, BitonalTiffFields{.dpi = 100});
        attach(file("scan.tif"));
        ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
        // A view of one drawing unit: the look-ups reach 10 pixels.
        ASSERT_TRUE(host->setSysvar(L"VIEWSIZE", L"1"));
        g_double = SnapDouble();
        host->clearTranscript();
    }
    void TearDown() override {
        g_double = SnapDouble();
        Attach::TearDown();
    }
    // Asks a point whose answers are the lines given, then the marker; the point it got in
    // pixels.
    GeoPoint askWaitingPoint(const std::wstring& lines) {
        wchar_t marker[64];
        swprintf(marker, 64, L"%f,%f\n", kMarker[0], kMarker[1]);
        host->feed(lines + marker);
        double point[3] = {};
        EXPECT_EQ(zcedGetPoint(nullptr, L"Waiting point: ", point), RTNORM) << transcript();
        GeoPoint got = UcsToPixel(GeoPoint{point[0], point[1]});
        if (!isMarker(got)) { // the marker is left over: take it
            double rest[3];
            EXPECT_EQ(zcedGetPoint(nullptr, L"Waiting point: ", rest), RTNORM);
            EXPECT_TRUE(isMarker(UcsToPixel(GeoPoint{rest[0], rest[1]})));
        }
        return got;
    }
    static bool isMarker(GeoPoint pixel) {
        GeoPoint ucs = pixel;
        PixelToUcs(&ucs);
        return std::fabs(ucs.x - kMarker[0]) < 1e-6 && std::fabs(ucs.y - kMarker[1]) < 1e-6;
    }
    // A filter's answer at a pixel point (converted to the world point the host hands it).
    ZcEdInputPointFilterResult filterAt(GeoPoint pixel) {
        GeoPoint world = PixelToWorld(pixel);
        ZcEdInputPoint in;
        in.m_computed = ZcGePoint3d(world.x, world.y, 0);
        in.m_hasComputed = true;
        ZcEdInputPointFilterResult out;
        EXPECT_EQ(RasterSnapFilter()->processInputPoint(in, out), Zcad::eOk);
        return out;
    }
};

// Each command snaps the points it asks with its MODE and the same aperture and types the
// point it builds from them: the snapped point, the midpoint, the centre of the circle or the
// middle of the arc through three.  The pixel points are within the double's reach of the
// features; the typed text carries six decimals.
TEST_F(RasterSnaps, CommandsTypeThePointTheyBuild) {
    struct Case {
        const wchar_t* command;
        std::vector<SnapFeature> features;
        std::vector<GeoPoint> clicks;
        int32_t mode;
        GeoPoint expected;
    };
    const Case cases[] = {
        {L"REND", {{1, {40, 30}}, {2, {41, 30}}}, {{43, 28}}, 1, {40, 30}},
        {L"RINT", {{1, {40, 30}}, {2, {44, 31}}}, {{43, 28}}, 2, {44, 31}},
        {L"RNEA", {{4, {12.5, 7.25}}}, {{10, 10}}, 4, {12.5, 7.25}},
        {L"REDGE", {{8, {150, 90}}, {1, {150, 91}}}, {{149, 88}}, 8, {150, 90}},
        {L"RMID", {{1, {20, 20}}, {4, {80, 61}}}, {{22, 21}, {79, 60}}, 7, {50, 40.5}},
        {L"RCEN",
         {{4, {130, 50}}, {4, {100, 80}}, {4, {70, 50}}},
         {{128, 51}, {101, 78}, {72, 49}},
         4,
         {100, 50}},
        {L"RMIDA",
         {{1, {130, 50}}, {2, {100, 80}}, {4, {70, 50}}},
         {{128, 51}, {101, 78}, {72, 49}},
         7,
         {100, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.command));
        g_double = SnapDouble();
        g_double.features = c.features;
        std::wstring lines = L"'" + std::wstring(c.command) + L"\n";
        for (GeoPoint p : c.clicks)
            lines += ucsText(p);
        GeoPoint got = askWaitingPoint(lines);
        // RCEN's centre is fitted to the ring's pixels, the others built from the snaps.
        const double within = std::wstring(c.command) == L"RCEN" ? 0.1 : 1e-3;
        EXPECT_NEAR(got.x, c.expected.x, within);
        EXPECT_NEAR(got.y, c.expected.y, within);
        ASSERT_EQ(g_double.calls.size(), c.clicks.size());
        for (size_t i = 0; i < c.clicks.size(); i++) {
            EXPECT_EQ(g_double.calls[i].mode, c.mode);
            EXPECT_EQ(g_double.calls[i].aperture, RasterSnapAperture());
            EXPECT_EQ(g_double.calls[i].tolerance, 0);
            EXPECT_NEAR(g_double.calls[i].source.x, c.clicks[i].x, 1e-6);
            EXPECT_NEAR(g_double.calls[i].source.y, c.clicks[i].y, 1e-6);
        }
        EXPECT_EQ(session().snap.snapCommandActive, 0);
    }
    EXPECT_EQ(narrow(host->sysvar(L"APBOX")), "1"); // set, and not given back
    // The command's own prompts, joined without separator.
    EXPECT_NE(transcript().find(promptText(kPromptSnapMidpoint) + promptText(kPromptSnapFirstEnd)),
              std::string::npos);
}

// Three collinear snapped points give no circle and no arc; the unfinished kinds only print
// their texts and ask nothing.  Either way nothing is typed and the waiting prompt takes the
// next answer.
TEST_F(RasterSnaps, CommandsThatBuildNothingTypeNothing) {
    struct Case {
        const wchar_t* command;
        int clicks;
        const char* says;
    };
    const Case cases[] = {
        {L"RCEN", 3, "The three points lie on one line."},
        {L"RMIDA", 3, ""},
        {L"RPER", 0, "Perpendicular Raster Snaps are not fully implemented."},
        {L"RPERA", 0, "Perpendicular Raster Snaps are not fully implemented."},
        {L"RTAN", 0, "Tangent Raster Snap not yet fully implemented,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.command));
        g_double = SnapDouble();
        g_double.features = {{7, {20, 20}}, {7, {50, 50}}, {7, {80, 80}}};
        host->clearTranscript();
        std::wstring lines = L"'" + std::wstring(c.command) + L"\n";
        const GeoPoint clicks[] = {{20, 21}, {51, 50}, {80, 79}};
        for (int i = 0; i < c.clicks; i++)
            lines += ucsText(clicks[i]);
        EXPECT_TRUE(isMarker(askWaitingPoint(lines)));
        EXPECT_EQ(g_double.calls.size(), (size_t)c.clicks);
        EXPECT_NE(transcript().find(c.says), std::string::npos) << transcript();
    }
}

// RCEN refuses three points that lie on no circle of the raster (off the ring, on its inside,
// or on a circle the ink does not follow) with its message, and types nothing.
TEST_F(RasterSnaps, CentreOfPointsOnNoRasterCircleIsRefused) {
    const std::vector<std::vector<GeoPoint>> cases = {
        {{160, 20}, {170, 90}, {190, 50}}, // white paper beside the ring
        {{90, 45}, {110, 45}, {100, 60}},  // inside the ring
        {{130, 50}, {100, 20}, {150, 90}}, // one on the ring, two off it
    };
    for (const std::vector<GeoPoint>& points : cases) {
        SCOPED_TRACE(points[0].x);
        g_double = SnapDouble();
        for (GeoPoint p : points)
            g_double.features.push_back({4, p});
        host->clearTranscript();
        std::wstring lines = L"'RCEN\n";
        for (GeoPoint p : points)
            lines += ucsText(p);
        EXPECT_TRUE(isMarker(askWaitingPoint(lines)));
        EXPECT_EQ(countOf(transcript(), narrow(GetPrompt(kPromptSnapNoCircle))), 1u)
            << transcript();
    }
}

// A failed look-up says so (prompt 812) and asks the same point again; a second failure in
// the same command ends it without typing.  RNONE's look-ups always fail: one message, two
// look-ups with MODE 0, nothing typed.
TEST_F(RasterSnaps, FailedLookUpsAskOnceMoreThenEnd) {
    struct Case {
        const wchar_t* command;
        std::vector<GeoPoint> clicks;
        size_t lookUps;
        bool typed;
    };
    // One end point at (40, 30); (190, 90) is far from it.
    const Case cases[] = {
        {L"REND", {{190, 90}, {41, 31}}, 2, true},
        {L"REND", {{190, 90}, {190, 10}}, 2, false},
        {L"RMID", {{41, 31}, {190, 90}, {39, 29}}, 3, true},
        {L"RMID", {{190, 90}, {41, 31}, {190, 10}}, 3, false},
        {L"RNONE", {{41, 31}, {41, 31}}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.command) + " " + std::to_string(c.clicks.size()));
        g_double = SnapDouble();
        g_double.features = {{1, {40, 30}}};
        host->clearTranscript();
        std::wstring lines = L"'" + std::wstring(c.command) + L"\n";
        for (GeoPoint p : c.clicks)
            lines += ucsText(p);
        GeoPoint got = askWaitingPoint(lines);
        EXPECT_EQ(isMarker(got), !c.typed);
        if (c.typed) {
            EXPECT_NEAR(got.x, 40, 1e-3);
            EXPECT_NEAR(got.y, 30, 1e-3);
        }
        EXPECT_EQ(g_double.calls.size(), c.lookUps);
        if (std::wstring(c.command) == L"RNONE") {
            for (const aHandleSnap& h : g_double.calls)
                EXPECT_EQ(h.mode, 0);
        }
        EXPECT_EQ(countOf(transcript(), narrow(GetPrompt(kPromptSnapNotFound))), 1u);
    }
}

// Cancel or Enter at any of a command's questions ends it without typing anything, also
// after points that snapped.
TEST_F(RasterSnaps, CancelOrEnterAtASnapQuestionTypesNothing) {
    struct Case {
        const wchar_t* command;
        int snappedFirst; // points answered before the refusal
        const wchar_t* refusal;
    };
    const Case cases[] = {
        {L"REND", 0, L"^C\n"}, {L"REND", 0, L"\n"},  {L"RMID", 1, L"\n"},
        {L"RCEN", 2, L"^C\n"}, {L"RMIDA", 1, L"\n"}, {L"RNONE", 0, L"\n"},
    };
    const GeoPoint clicks[] = {{130, 50}, {100, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.command) + " " + std::to_string(c.snappedFirst));
        g_double = SnapDouble();
        g_double.features = {{7, {130, 50}}, {7, {100, 80}}, {7, {70, 50}}};
        std::wstring lines = L"'" + std::wstring(c.command) + L"\n";
        for (int i = 0; i < c.snappedFirst; i++)
            lines += ucsText(clicks[i]);
        lines += c.refusal;
        EXPECT_TRUE(isMarker(askWaitingPoint(lines)));
        EXPECT_EQ(g_double.calls.size(), (size_t)c.snappedFirst);
    }
}

// The aperture is the aperture variable's share (in 1024ths) of the view height, in pixels,
// but never under 10 pixels.
TEST_F(RasterSnaps, ApertureFollowsTheViewWithTenPixelsAtLeast) {
    g_double.features = {{1, {40, 30}}};
    struct Case {
        const wchar_t* viewSize;
        const wchar_t* aperture;
        double expected; // pixels; the scan has 100 pixels a drawing unit
    };
    const double unitsPerPixel = PixelToDrawingLength(1);
    const Case cases[] = {
        {L"0.001", L"10", 10},
        {L"102.4", L"10", 1.0 / unitsPerPixel},
        {L"204.8", L"20", 4.0 / unitsPerPixel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.viewSize));
        ASSERT_TRUE(host->setSysvar(L"VIEWSIZE", c.viewSize));
        ASSERT_TRUE(host->setSysvar(L"APERTURE", c.aperture));
        g_double.calls.clear();
        askWaitingPoint(L"'REND\n" + ucsText({41, 31}));
        ASSERT_EQ(g_double.calls.size(), 1u);
        EXPECT_NEAR(g_double.calls[0].aperture, std::max(10.0, c.expected), 1e-9);
    }
}

// GAUTOSNAP: 1 and 0 switch, Enter keeps the state, another number is refused with prompt 44
// and the number; the question shows the current state as its default.
TEST_F(RasterSnaps, AutoSnapCommandSwitchesOnAndOff) {
    struct Case {
        int before;
        const wchar_t* answer;
        int after;
        const char* default_;
    };
    const Case cases[] = {
        {0, L"1\n", 1, "<0>,1"}, {1, L"0\n", 0, "0,<1>"}, {1, L"\n", 1, "0,<1>"},
        {0, L"\n", 0, "<0>,1"},  {0, L"5\n", 0, "<0>,1"}, {1, L"5\n", 1, "0,<1>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.answer) + std::to_string(c.before));
        session().snap.autoSnapOn = c.before;
        host->clearTranscript();
        host->run(std::wstring(L"_GAUTOSNAP\n") + c.answer);
        EXPECT_EQ(IsAutoSnapOn(), c.after);
        std::string said = transcript();
        EXPECT_NE(said.find(promptText(kPromptAutoSnapLabel) + ": " + c.default_),
                  std::string::npos)
            << said;
        bool refused = std::wstring(c.answer) == L"5\n";
        EXPECT_EQ(said.find(promptText(kPromptInvalidValue) + ": 5") != std::string::npos, refused)
            << said;
    }
}

// The filter tries the running snaps in the order intersection, end point, nearest, node:
// near a place where the double has both an intersection and an end point, running snaps of
// end point and intersection give the intersection, with the glyph and its tooltip.
TEST_F(RasterSnaps, FilterPrefersTheIntersection) {
    session().snap.autoSnapOn = 1;
    g_double.features = {{1, {60, 40}}, {2, {63, 42}}, {4, {61, 40}}, {8, {61, 41}}};
    struct Case {
        const wchar_t* osmode;
        GeoPoint expected;
        int tooltip;
    };
    const Case cases[] = {
        {L"33", {63, 42}, kPromptSnapTipIntersection},
        {L"1", {60, 40}, kPromptSnapTipEnd},
        {L"520", {61, 40}, kPromptSnapTipNearest},
        {L"8", {61, 41}, kPromptSnapTipEdge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.osmode));
        ASSERT_TRUE(host->setSysvar(L"OSMODE", c.osmode));
        ZcEdInputPointFilterResult r = filterAt({61, 41});
        ASSERT_TRUE(r.m_hasNew);
        EXPECT_TRUE(r.m_glyph);
        EXPECT_EQ(narrow(r.m_tooltip), promptText(c.tooltip));
        GeoPoint expected = PixelToWorld(c.expected);
        EXPECT_NEAR(r.m_newPoint.x, expected.x, 1e-9);
        EXPECT_NEAR(r.m_newPoint.y, expected.y, 1e-9);
        EXPECT_EQ(r.m_newPoint.z, 0);
    }
}

// The modes GOSNAP chose snap with no running snap of the host's (OSMODE 0): end, and edge
// through its own bit; with neither, nothing is snapped.
TEST_F(RasterSnaps, FilterSnapsToTheModesGosnapChose) {
    session().snap.autoSnapOn = 1;
    g_double.features = {{1, {60, 40}}, {8, {61, 41}}};
    ASSERT_TRUE(host->setSysvar(L"OSMODE", L"0"));
    struct Case {
        int32_t mask;
        bool snaps;
        GeoPoint expected;
    };
    const Case cases[] = {{1, true, {60, 40}}, {2048, true, {61, 41}}, {0, false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        session().rasterOsnapMask = c.mask;
        ZcEdInputPointFilterResult r = filterAt({61, 41});
        ASSERT_EQ(r.m_hasNew, c.snaps);
        if (!c.snaps) continue;
        GeoPoint expected = PixelToWorld(c.expected);
        EXPECT_NEAR(r.m_newPoint.x, expected.x, 1e-9);
        EXPECT_NEAR(r.m_newPoint.y, expected.y, 1e-9);
    }
    session().rasterOsnapMask = 0;
}

// No snap: a point outside the image (no look-up at all), running snaps the filter does not
// serve, automatic snapping off, a snap command asking its own points, no computed point.
TEST_F(RasterSnaps, FilterLeavesThePointAlone) {
    g_double.features = {{1, {0, 0}}, {1, {199, 99}}};
    ASSERT_TRUE(host->setSysvar(L"OSMODE", L"33"));
    session().snap.autoSnapOn = 1;
    const GeoPoint outside[] = {{-3, 2}, {2, -3}, {205, 50}, {50, 104}};
    for (GeoPoint p : outside) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_FALSE(filterAt(p).m_hasNew);
    }
    EXPECT_TRUE(g_double.calls.empty());
    ASSERT_TRUE(host->setSysvar(L"OSMODE", L"2")); // midpoint: not a raster kind
    EXPECT_FALSE(filterAt({1, 1}).m_hasNew);
    ASSERT_TRUE(host->setSysvar(L"OSMODE", L"33"));
    EXPECT_TRUE(filterAt({1, 1}).m_hasNew);
    session().snap.snapCommandActive = 1;
    EXPECT_FALSE(filterAt({1, 1}).m_hasNew);
    session().snap.snapCommandActive = 0;
    session().snap.autoSnapOn = 0;
    EXPECT_FALSE(filterAt({1, 1}).m_hasNew);
    session().snap.autoSnapOn = 1;
    // An image that is no longer ready: no hit, and no message or question inside the
    // host's point input.
    host->clearTranscript();
    frame().curImage->engineRasterCreated = 0;
    EXPECT_FALSE(filterAt({1, 1}).m_hasNew);
    frame().curImage->engineRasterCreated = 1;
    EXPECT_EQ(transcript(), "");
    ZcEdInputPoint none;
    ZcEdInputPointFilterResult r;
    RasterSnapFilter()->processInputPoint(none, r);
    EXPECT_FALSE(r.m_hasNew);
}

// Through the host, in a turned and shifted UCS (the filter gets and gives world points):
// with automatic snapping on, a plain point prompt snaps; after each prompt the filter
// installed before is back.  While a transparent snap command asks its own points nothing is
// snapped automatically, and the point it types is not snapped again.
TEST_F(RasterSnaps, PointPromptsSnapAndGiveTheFilterBack) {
    ASSERT_EQ(host->run(L"ucs origin 0.5,0.3 angle 30\n"), 0) << transcript();
    ZcEdInputPointManager* manager = host->document()->inputPointManager();
    ZcEdInputPointFilter before;
    ASSERT_EQ(manager->registerPointFilter(&before), Zcad::eOk);
    ASSERT_TRUE(host->setSysvar(L"OSMODE", L"33"));
    g_double.features = {{1, {40, 30}}, {2, {44, 30}}};
    host->run(L"_GAUTOSNAP\n1\n");
    ASSERT_EQ(IsAutoSnapOn(), 1);

    host->feed(ucsText({42, 29}));
    double point[3] = {};
    ASSERT_EQ(zcedGetPoint(nullptr, L"Point: ", point), RTNORM);
    GeoPoint got = UcsToPixel(GeoPoint{point[0], point[1]});
    EXPECT_NEAR(got.x, 44, 1e-9);
    EXPECT_NEAR(got.y, 30, 1e-9);
    EXPECT_EQ(manager->currentPointFilter(), &before);

    g_double.calls.clear();
    got = askWaitingPoint(L"'REND\n" + ucsText({42, 29}));
    EXPECT_NEAR(got.x, 40, 1e-3); // the end point REND asked for, not the intersection
    EXPECT_NEAR(got.y, 30, 1e-3);
    ASSERT_EQ(g_double.calls.size(), 1u);
    EXPECT_EQ(g_double.calls[0].mode, 1);
    EXPECT_EQ(manager->currentPointFilter(), &before);

    host->run(L"_GAUTOSNAP\n0\n");
    host->feed(ucsText({42, 29}));
    ASSERT_EQ(zcedGetPoint(nullptr, L"Point: ", point), RTNORM);
    got = UcsToPixel(GeoPoint{point[0], point[1]});
    EXPECT_NEAR(got.x, 42, 1e-3); // as typed, to six decimals
    EXPECT_EQ(manager->currentPointFilter(), &before);
    manager->revokePointFilter();
}

} // namespace
