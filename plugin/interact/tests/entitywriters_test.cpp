// The entity writers, the drawing refresh and the drawing limits against the stand-in host:
// each kind written and read back from the saved drawing by an independent reader (ezdxf),
// the colour by pen, the elevation, text heights snapped to the standard heights, refused
// entities, and the host commands the limits and the refresh run.
#include "frame/imagerecord.h"
#include "frame/promptids.h"
#include "frametest.h"
#include "interact/entitywriters.h"
#include "interact/interactstate.h"
#include "interact/promptids.h"
#include "interact/vectoroutput.h"
#include "zced.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "testsupport/runcommand.h"
#include "frame/framestate.h"

namespace {

// Stands for a coordinate, bound or factor that is no number, so the tests can show that such a
// value makes no entity and runs no host command.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shared ground of the writer tests. Results are read back in two ways: through the host's own
// entity views, which are quick and show single groups, and from the saved drawing, which shows
// what another program would find.
class EntityWriters : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The elevation the tests set lives in this shared state and not in the fixture, so it is
        // reset before each test.
        InteractResetState();
        loadTables();
        ASSERT_TRUE(newInchDrawing());
        // Colours start at 100 so that a colour can't be mistaken for its pen number: pen 3 gives
        // 103 and pen 15 gives 115. Pen 16 is the first one past the entries filled here.
        for (int i = 0; i < 16; i++)
            frame().curImage->penTable[i] = {100 + i, 0.01 * (i + 1)};
        // With units 1 the standard text heights are used as they stand; the millimetre case below
        // switches to 2 and gets them times 25.4.
        frame().curImage->units = 1;
    }
    // The saved drawing as the snippet prints it (ezdxf, the system python).
    std::string ezdxf(const std::string& snippet) {
        std::string path = support.path + "/written.dxf";
        EXPECT_TRUE(host->save(widen(path)));
        // The whole script travels inside single quotes for the shell, so a snippet must use
        // double quotes only. Error output is joined to the result, so a Python failure shows up
        // in the text a test prints.
        return runCommand(
            "/usr/bin/python3 -c 'import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n"
            "msp = doc.modelspace()\n" +
            snippet + "' '" + path + "' 2>&1");
    }
    // The raw DXF lines of the saved drawing's entity section, as code/value pairs.
    std::vector<std::pair<int, std::string>> entitySection() {
        std::string path = support.path + "/raw.dxf";
        EXPECT_TRUE(host->save(widen(path)));
        std::ifstream in(path);
        std::vector<std::pair<int, std::string>> pairs;
        std::string code, value;
        bool inside = false;
        // A DXF file alternates a line with the group code and a line with its value. Both are
        // read in one condition, so a code without a value at the end of the file stops the loop
        // instead of pairing with stale text.
        while (std::getline(in, code) && std::getline(in, value)) {
            // Only the value needs its carriage return removed, since it is compared as text; stoi
            // stops at the first character that is no digit.
            if (!value.empty() && value.back() == '\r') value.pop_back();
            int c = std::stoi(code);
            if (c == 2 && value == "ENTITIES") inside = true;
            // Tested before the pair is stored, so the end marker stays out of the result. The end
            // markers of earlier sections are passed over because the flag is not yet set.
            if (inside && c == 0 && value == "ENDSEC") break;
            if (inside) pairs.push_back({c, value});
        }
        return pairs;
    }
    // A group of the last text made; none when the text does not carry it.
    std::optional<ZwGroup> textGroup(int code) {
        std::vector<ZwEntityView> texts = host->entities(L"TEXT");
        EXPECT_FALSE(texts.empty());
        const ZwGroup* g = texts.empty() ? nullptr : texts.back().group(code);
        // Returns a copy, because the list of views the group was looked up in ends with this
        // function.
        return g ? std::optional<ZwGroup>(*g) : std::nullopt;
    }
};

// Covers each writer once with the same elevation of 2.5, which must appear as z everywhere except
// in the text. Pen -1 leaves the colour out, printed as "-", and a null layer name ends up on
// layer 0.
TEST_F(EntityWriters, EachKindReadsBackWithItsGroups) {
    interact().vectorOutput.elevation = 2.5;
    GeoLine line = {1, 2, 3, 4};
    EXPECT_EQ(EntMakeLine(&line, 9, -1, nullptr), 1);
    // The writer takes radians while the file holds degrees: an end of pi/2 reads back as 90.
    GeoArc arc = {10, 10, 5, 0, std::numbers::pi / 2};
    EXPECT_EQ(EntMakeArc(&arc, 9, 3, L"Arcs"), 1);
    GeoCircle circle = {-4, 6, 1.5};
    EXPECT_EQ(EntMakeCircle(&circle, 9, 15, nullptr), 1);
    // A solid has four corners in the file, so the third one given is expected twice.
    GeoPoint corners[3] = {{0, 0}, {2, 0}, {1, 3}};
    EXPECT_EQ(EntMakeSolid3(corners, 0, nullptr), 1);
    GeoPoint vertices[3] = {{0, 0}, {5, 1}, {6, 7}};
    EXPECT_EQ(EntMakePolyline(3, vertices, 9, -1, L"Outline"), 1);
    GeoPoint at = {7, 8};
    EXPECT_EQ(EntMakeText(0, &at, 0, L"A-1", 3, nullptr), 1);
    // The spline takes a colour number, not a pen: 5 is written as 5, where pen 5 would have given
    // 105.
    EXPECT_EQ(AddSplineEntity(3, vertices, 9, 5, L"Curves"), 1);
    // A return value of 1 does not prove that an entity exists, since a refused line also answers
    // 1; the transcript has to be checked as well.
    EXPECT_EQ(transcript().find("not created"), std::string::npos) << transcript();

    std::string said = ezdxf(
        "for e in msp:\n"
        "    c = e.dxf.color if e.dxf.hasattr(\"color\") else \"-\"\n"
        "    t = e.dxftype()\n"
        "    if t == \"LINE\": g = (e.dxf.start, e.dxf.end)\n"
        "    elif t == \"ARC\": g = (e.dxf.center, e.dxf.radius, round(e.dxf.start_angle, 6), "
        "round(e.dxf.end_angle, 6))\n"
        "    elif t == \"CIRCLE\": g = (e.dxf.center, e.dxf.radius)\n"
        "    elif t == \"SOLID\": g = (e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3)\n"
        "    elif t == \"POLYLINE\": g = (e.dxf.elevation, [v.dxf.location for v in e.vertices])\n"
        "    elif t == \"TEXT\": g = (e.dxf.insert, e.dxf.text)\n"
        "    elif t == \"SPLINE\": g = (list(e.fit_points),)\n"
        "    print(t, e.dxf.layer, c, *g)\n");
    // Each line is looked up together with its line end, so a longer number can't pass as a match:
    // "1.5" does not match "1.55". The order of the entities is left open here.
    const char* expected[] = {
        "LINE 0 - (1.0, 2.0, 2.5) (3.0, 4.0, 2.5)",
        "ARC Arcs 103 (10.0, 10.0, 2.5) 5.0 0.0 90.0",
        "CIRCLE 0 115 (-4.0, 6.0, 2.5) 1.5",
        "SOLID 0 100 (0.0, 0.0, 2.5) (2.0, 0.0, 2.5) (1.0, 3.0, 2.5) (1.0, 3.0, 2.5)",
        ("POLYLINE Outline - (0.0, 0.0, 2.5) [Vec3(0.0, 0.0, 2.5), Vec3(5.0, 1.0, 2.5), "
         "Vec3(6.0, 7.0, 2.5)]"),
        "TEXT 0 103 (7.0, 8.0, 0.0) A-1",
        "SPLINE Curves 5 [(0.0, 0.0, 2.5), (5.0, 1.0, 2.5), (6.0, 7.0, 2.5)]",
    };
    for (const char* line : expected)
        EXPECT_NE(said.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << said;

    // The vertices come between the polyline's header and its end record.
    std::vector<std::string> order;
    for (const auto& [code, value] : entitySection())
        if (code == 0) order.push_back(value);
    // The search wants these records directly one after another, so a foreign entity between the
    // vertices would fail the test.
    std::vector<std::string> polyline = {"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "SEQEND"};
    EXPECT_NE(std::search(order.begin(), order.end(), polyline.begin(), polyline.end()),
              order.end());
}

TEST_F(EntityWriters, PensOutsideTheTableAndSplineColoursOutOfRangeWriteNoColour) {
    GeoLine line = {0, 0, 1, 1};
    for (int pen : {-1, -2, 16, 1000})
        EntMakeLine(&line, 0, pen, nullptr);
    GeoPoint points[2] = {{0, 0}, {4, 4}};
    for (int colour : {0, 256, -3})
        EXPECT_EQ(AddSplineEntity(2, points, 0, colour, nullptr), 1);
    for (const ZwEntityView& e : host->entities()) {
        SCOPED_TRACE(narrow(e.type));
        const ZwGroup* colour = e.group(62);
        // Both forms of "no colour of its own" pass: a missing group 62 and the value 256, which
        // means by layer. The message reads the pointer only on failure, and then it is not null.
        EXPECT_TRUE(!colour || colour->integer == 256) << colour->integer;
    }
    // The counts show that the loop above had all seven entities to look at, and that a bad pen or
    // colour does not stop the entity itself.
    EXPECT_EQ(host->entities(L"LINE").size(), 4u);
    EXPECT_EQ(host->entities(L"SPLINE").size(), 3u);
}

TEST_F(EntityWriters, TextHeightSnapsToTheStandardHeights) {
    ASSERT_TRUE(host->setSysvar(GetPrompt(kPromptTextSizeVar), L"0.7"));
    // Heights not listed are zero and fill up the eight places. For a request of 0.1 against 0.5,
    // 0, 0.3 the distances are 0.4 and 0.2 with the zero skipped, so 0.3 wins. A zero in first
    // place does compete: for 1 against 0 and 5 it is nearer (1 against 4), and the requested 1 is
    // then written. In millimetres 6 is compared with 2.54 and 6.35 and becomes 6.35.
    struct Case {
        const char* name;
        int units;
        double heights[8];
        double requested, written;
    } cases[] = {
        {"nearest", 1, {0.1, 0.25}, 0.24, 0.25},
        {"all zero: the height asked for", 1, {}, 0.24, 0.24},
        {"all zero, no height asked for: the host's size", 1, {}, 0, 0.7},
        {"all zero, a height that is no length: the host's size", 1, {}, NAN, 0.7},
        {"zero after the first is passed over", 1, {0.5, 0, 0.3}, 0.1, 0.3},
        {"a first height of zero can win: the height asked for", 1, {0, 5}, 1, 1},
        {"the first of equal distances stays", 1, {1, 3}, 2, 1},
        {"millimetres", 2, {0.1, 0.25}, 6, 0.25 * 25.4},
    };
    GeoPoint at = {0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame().curImage->units = c.units;
        std::copy(std::begin(c.heights), std::end(c.heights), frame().curImage->textHeights);
        ASSERT_EQ(EntMakeText(c.requested, &at, 0, L"T", -1, nullptr), 1);
        // Reads the text made last, so the texts of the earlier cases can stay in the drawing.
        std::optional<ZwGroup> height = textGroup(40);
        ASSERT_TRUE(height);
        EXPECT_DOUBLE_EQ(height->real, c.written);
    }
}

TEST_F(EntityWriters, TextAngleInSinglePrecisionStyleAndNullText) {
    ASSERT_TRUE(host->setSysvar(GetPrompt(kPromptTextSizeVar), L"1"));
    // Not zero on purpose: only then does a z of 0 further down show that the text left the
    // elevation aside.
    interact().vectorOutput.elevation = 9;
    GeoPoint at = {3, 4};
    // The angle is in whole degrees and only its low 16 bits count, so 65536 + 90 turns the text
    // by 90. The radians pass through a float, which makes pi/2 about 1.57079637 instead of
    // 1.57079633; the comparison is exact and needs the same rounding.
    struct Case {
        int angle;
        double radians;
    } cases[] = {{90, (double)(float)(std::numbers::pi / 2)},
                 {65536 + 90, (double)(float)(std::numbers::pi / 2)},
                 {-180, (double)(float)-3.141592654},
                 {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ASSERT_EQ(EntMakeText(1, &at, c.angle, L"T", -1, nullptr), 1);
        std::optional<ZwGroup> rotation = textGroup(50); // the host leaves out a rotation of 0
        EXPECT_EQ(rotation ? rotation->real : 0.0, c.radians);
    }
    EXPECT_EQ(textGroup(10).value().point.z, 0); // a text ignores the elevation
    EXPECT_EQ(narrow(textGroup(7).value().text),
              narrow(host->sysvar(GetPrompt(kPromptTextStyleVar))));
    size_t texts = host->entities(L"TEXT").size();
    EXPECT_EQ(EntMakeText(1, &at, 0, nullptr, -1, nullptr), 0);
    EXPECT_EQ(host->entities(L"TEXT").size(), texts);
}

TEST_F(EntityWriters, RefusedEntitiesAreReportedAndNothingHalfMadeStays) {
    const std::string refused = narrow(GetPrompt(kPromptEntityRefused));
    const std::string notCreated =
        "Entity " + narrow(GetPrompt(kPromptEntityKind)) + " not created.";
    GeoLine bad = {0, 0, kNaN, 1};
    // The bell goes to standard output and not to the host's transcript, so it is captured
    // separately from the messages.
    testing::internal::CaptureStdout();
    EXPECT_EQ(EntMakeLine(&bad, 0, -1, nullptr), 1); // reported, not returned
    EXPECT_NE(testing::internal::GetCapturedStdout().find('\a'), std::string::npos);
    std::string t = transcript();
    size_t at = t.find(notCreated);
    ASSERT_NE(at, std::string::npos) << t;
    EXPECT_NE(t.find("\n" + refused, at), std::string::npos) << t;
    EXPECT_TRUE(host->entities(L"LINE").empty());

    // A vertex the drawing refuses ends the polyline there: no end record, no polyline, and
    // the next entity is made as usual.
    host->clearTranscript();
    // The header and the first vertex are accepted before the second vertex fails, so this checks
    // that an already started polyline is dropped as a whole.
    GeoPoint vertices[3] = {{0, 0}, {kNaN, 1}, {2, 2}};
    EXPECT_EQ(EntMakePolyline(3, vertices, 0, -1, nullptr), 1);
    EXPECT_NE(transcript().find(refused), std::string::npos);
    EXPECT_TRUE(host->entities(L"POLYLINE").empty());
    GeoLine good = {0, 0, 1, 1};
    host->clearTranscript();
    EntMakeLine(&good, 0, -1, nullptr);
    // Exactly one line: the refused one from the start of the test left nothing behind, and the
    // broken polyline does not swallow the entity that follows it.
    EXPECT_EQ(host->entities(L"LINE").size(), 1u);
    EXPECT_EQ(transcript().find(refused), std::string::npos);

    // No vertices: nothing at all, and nothing to report.
    EXPECT_EQ(EntMakePolyline(0, vertices, 0, -1, nullptr), 1);
    EXPECT_EQ(EntMakePolyline(-4, vertices, 0, -1, nullptr), 1);
    EXPECT_TRUE(host->entities(L"POLYLINE").empty());
    EXPECT_EQ(transcript().find(refused), std::string::npos);
    // Unlike the polyline, which answers 1 for an empty list, the spline answers 0.
    EXPECT_EQ(AddSplineEntity(0, vertices, 0, 1, nullptr), 0);
}

TEST_F(EntityWriters, EveryMadeEntityIsRedrawn) {
    GeoLine line = {0, 0, 1, 1};
    GeoPoint vertices[2] = {{0, 0}, {1, 1}};
    EntMakeLine(&line, 0, -1, nullptr);
    EntMakePolyline(2, vertices, 0, -1, nullptr);
    int redraws = 0;
    for (const std::wstring& d : host->displayLog())
        redraws += d == L"redraw 1";
    EXPECT_EQ(redraws, 2); // one for the line, one for the finished polyline
}

// Starts each test from limits of 0,0 to 12,9 and with the command echo on. The echo must be 1
// beforehand, or a writer that turns it off and forgets to put it back would go unnoticed.
class DrawingLimits : public EntityWriters {
  protected:
    void SetUp() override {
        EntityWriters::SetUp();
        ASSERT_TRUE(host->setSysvar(L"LIMMIN", L"0,0"));
        ASSERT_TRUE(host->setSysvar(L"LIMMAX", L"12,9"));
        ASSERT_TRUE(host->setSysvar(GetPrompt(kPromptCommandEchoVar), L"1"));
    }
    size_t commandsNamed(const std::wstring& name) {
        size_t n = 0;
        for (const ZwCommandRecord& c : host->commandLog())
            n += c.name == name;
        return n;
    }
    GeoExtents limits() {
        GeoExtents e = {};
        EXPECT_EQ(GetDrawingLimits(&e), 1);
        return e;
    }
};

// The cases share one drawing and build on each other: "above" starts from the -3,-2 to 20,9 left
// by the case before it and moves only the top to 30. Limits grow and never shrink here, and
// bounds that are not finite move nothing.
TEST_F(DrawingLimits, ExtendRunsTheLimitsCommandOnlyWhenABoundMoves) {
    struct Case {
        const char* name;
        GeoExtents rectangle;
        bool runs;
        GeoExtents after;
    } cases[] = {
        {"inside", {1, 1, 11, 8}, false, {0, 0, 12, 9}},
        {"on the limits", {0, 0, 12, 9}, false, {0, 0, 12, 9}},
        {"not finite", {kNaN, -INFINITY, INFINITY, kNaN}, false, {0, 0, 12, 9}},
        {"reversed inside", {11, 8, 1, 1}, false, {0, 0, 12, 9}},
        {"below and right", {-3, -2, 20, 5}, true, {-3, -2, 20, 9}},
        {"above", {1, 1, 2, 30}, true, {-3, -2, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps growing over the cases, so each one compares with the count taken just
        // before its call.
        size_t before = commandsNamed(L"LIMITS");
        ExtendDrawingLimits(c.rectangle.xmin, c.rectangle.ymin, c.rectangle.xmax, c.rectangle.ymax);
        EXPECT_EQ(commandsNamed(L"LIMITS"), before + (c.runs ? 1 : 0));
        GeoExtents e = limits();
        EXPECT_EQ(e.xmin, c.after.xmin);
        EXPECT_EQ(e.ymin, c.after.ymin);
        EXPECT_EQ(e.xmax, c.after.xmax);
        EXPECT_EQ(e.ymax, c.after.ymax);
        EXPECT_EQ(host->sysvar(GetPrompt(kPromptCommandEchoVar)), L"1");
    }
    const ZwCommandRecord& last = host->commandLog().back();
    EXPECT_EQ(last.name, L"LIMITS");
    // Checked before the answers are indexed. They are the lower left and the upper right corner,
    // each with a z of 0, and all four bounds are sent although the last case moved only one.
    ASSERT_EQ(last.answers.size(), 2u);
    EXPECT_EQ(last.answers[0], L"-3,-2,0");
    EXPECT_EQ(last.answers[1], L"20,30,0");
}

TEST_F(DrawingLimits, ScaleAndTheExtentVariables) {
    // Doubles the upper corner from 12,9 to 24,18.
    ScaleDrawingLimits(2);
    GeoExtents e = limits();
    EXPECT_EQ(e.xmax, 24);
    EXPECT_EQ(e.ymax, 18);
    // Counts the whole log and not just one command name, so a refused factor must not run any
    // host command at all.
    size_t before = host->commandLog().size();
    for (double factor : {0.0, -1.0, kNaN, (double)INFINITY})
        ScaleDrawingLimits(factor);
    EXPECT_EQ(host->commandLog().size(), before);
    EXPECT_EQ(host->sysvar(GetPrompt(kPromptCommandEchoVar)), L"1");

    // Reaches beyond the limits on every side, so the extents read below can't be confused with
    // the limits.
    GeoLine line = {-1, -2, 30, 40};
    EntMakeLine(&line, 0, -1, nullptr);
    host->database()->updateExt(); // as a save does
    GeoExtents x = {};
    EXPECT_EQ(GetExtentVariables(&x), 1);
    EXPECT_EQ(x.xmin, -1);
    EXPECT_EQ(x.ymin, -2);
    EXPECT_EQ(x.xmax, 30);
    EXPECT_EQ(x.ymax, 40);
}

TEST_F(DrawingLimits, RefreshRunsTheRedrawWithTheEchoPutBack) {
    host->clearTranscript();
    EXPECT_EQ(RefreshDrawing(), 1);
    ASSERT_FALSE(host->commandLog().empty());
    EXPECT_EQ(host->commandLog().back().name, L"REDRAW");
    // Tells that the redraw went through the host's command call; the echo, on before the call,
    // must be on again after it.
    EXPECT_EQ(host->commandLog().back().source, L"zcedCommand");
    EXPECT_EQ(host->sysvar(GetPrompt(kPromptCommandEchoVar)), L"1");
    EXPECT_EQ(host->displayLog().back(), L"graphscr");
}

} // namespace
