// The vector clean-up commands run by script through the stand-in host on drawings written by
// an independent writer (ezdxf), checked in the saved drawing (ezdxf again) and in the host's
// command log: which host commands ran with which answers, what each command leaves behind
// (command echo, OSMODE, FILLETRAD, the kept settings), and the contour elevation dialog.
#include "commands/cleanup.h"
#include "frame/promptids.h"
#include "frametest.h"
#include "interact/cadservices.h"
#include "interact/cinfodialog.h"
#include "interact/interactstate.h"
#include "interact/promptids.h"
#include "zced.h"
#include "zdsdlg.h"
#include "zwdialogs.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "testsupport/runcommand.h"

namespace {

// OSMODE as each input of a command found it, read by a transparent command typed at the
// prompt ("'PEEKOSMODE").
std::vector<std::wstring> g_osmodeSeen;
int PeekOsmode() {
    resbuf rb;
    if (zcedGetVar(L"OSMODE", &rb) == RTNORM)
        g_osmodeSeen.push_back(std::to_wstring(rb.resval.rint));
    return 0;
}

class Cleanup : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(attachPlugin({"kova.dcl"}));
        InstallInteraction();
        g_osmodeSeen.clear();
        int dcl = 0;
        ASSERT_EQ(zds_load_dialog(L"kova.dcl", &dcl), RTNORM);
        SetDclFileId(dcl);
        auto* stack = ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
        ASSERT_NE(stack, nullptr);
        ASSERT_EQ(stack->addCommand(L"TEST", L"PEEKOSMODE", L"PEEKOSMODE", ZCRX_CMD_TRANSPARENT,
                                    PeekOsmode),
                  Zcad::eOk);
    }
    // Writes a drawing with ezdxf (`body` adds entities to msp; `h(e)` prints a handle) and
    // opens it; the handles printed, in order.
    std::vector<std::string> draw(const std::string& body) {
        std::string path = support.path + "/in" + std::to_string(++drawings) + ".dxf";
        support.write("make.py", "import ezdxf, sys\ndoc = ezdxf.new('R2000')\n"
                                 "msp = doc.modelspace()\n"
                                 "def h(e):\n    print(e.dxf.handle)\n" +
                                     body + "\ndoc.saveas(sys.argv[1])\n");
        int status = -1;
        std::string out = runCommand(
            "/usr/bin/python3 '" + support.path + "/make.py' '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_TRUE(host->open(widen(path)));
        std::vector<std::string> handles;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            handles.push_back(line);
        host->clearTranscript();
        logStart = host->commandLog().size();
        return handles;
    }
    // The saved drawing as the snippet prints it.
    std::string saved(const std::string& snippet) {
        std::string path = support.path + "/out" + std::to_string(drawings) + ".dxf";
        EXPECT_TRUE(host->save(widen(path)));
        return runCommand("/usr/bin/python3 -c 'import ezdxf, sys\n"
                          "doc = ezdxf.readfile(sys.argv[1])\nmsp = doc.modelspace()\n" +
                          snippet + "' '" + path + "' 2>&1");
    }
    // The host commands the plug-in ran since the drawing was opened, oldest first: name,
    // then its answers.
    std::vector<std::vector<std::wstring>> hostCommands() const {
        std::vector<std::vector<std::wstring>> out;
        const std::vector<ZwCommandRecord>& log = host->commandLog();
        for (size_t i = logStart; i < log.size(); i++)
            if (const ZwCommandRecord& r = log[i]; r.source == L"zcedCommand") {
                out.push_back({r.name});
                out.back().insert(out.back().end(), r.answers.begin(), r.answers.end());
            }
        return out;
    }
    std::wstring osmode() const { return host->sysvar(L"OSMODE"); }
    std::wstring echo() const { return host->sysvar(L"CMDECHO"); }
    size_t count(const std::string& text) const {
        std::string t = transcript();
        size_t n = 0;
        for (size_t at = t.find(text); at != std::string::npos; at = t.find(text, at + 1))
            n++;
        return n;
    }
    size_t logStart = 0;
    int drawings = 0;
    static std::string prompt(int number, double value) {
        wchar_t text[256];
        swprintf(text, 256, GetPrompt(number), value);
        return narrow(text);
    }
};

TEST_F(Cleanup, TheInstallerGivesEveryCommandItsBody) {
    draw("");
    for (const wchar_t* name :
         {L"GCALIKE", L"GCELEV", L"GCONCEN", L"GJOIN", L"GRAHEAD", L"GRELIMIT", L"GVSKEW"}) {
        SCOPED_TRACE(narrow(name));
        host->clearTranscript();
        host->run(std::wstring(L"_") + name + L"\n^C\n");
        EXPECT_EQ(transcript().find("not available"), std::string::npos) << transcript();
        EXPECT_EQ(echo(), L"1");
    }
}

// Lines of length 10 at 1.5, 88.5, 359, 45 and 90 degrees, each from (0, 30 i).
const char* kSkewLines =
    "import math\n"
    "for i, a in enumerate([1.5, 88.5, 359, 45, 90]):\n"
    "    r = math.radians(a)\n"
    "    h(msp.add_line((0, 30 * i), (10 * math.cos(r), 30 * i + 10 * math.sin(r))))\n";

TEST_F(Cleanup, GvskewSquaresNearlyAxisParallelLinesOnly) {
    std::vector<std::string> handles = draw(kSkewLines);
    ASSERT_EQ(handles.size(), 5u);
    host->run(L"setvar CMDECHO 1\n_GVSKEW\nall\n\n0.5\n12\n2\n");
    // 0.5 and 12 are refused and asked again.
    EXPECT_EQ(count(prompt(kPromptSkewTolerance, 1)), 3u) << transcript();
    std::vector<std::vector<std::wstring>> log = hostCommands();
    ASSERT_EQ(log.size(), 4u);
    const double targets[] = {0, 90, 360, 45};
    for (size_t i = 0; i < log.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(log[i].size(), 8u);
        EXPECT_EQ(log[i][0], L"ROTATE");
        EXPECT_EQ(log[i][1], L"<entity " + widen(handles[i]) + L">");
        EXPECT_EQ(log[i][2], L"");
        EXPECT_EQ(log[i][4], L"_R");
        EXPECT_NEAR(std::stod(log[i][7]), targets[i], 1e-9);
    }
    EXPECT_EQ(log[0][5], L"0,0,0");
    EXPECT_EQ(log[1][3], L"0.1308847415,34.99828662,0"); // the line's midpoint
    // The drawing: squared lines run along the axes about their own midpoints; the line at
    // 45 degrees and the one at exactly 90 are where they were.
    std::string got = saved("for e in msp.query(\"LINE\"):\n"
                            "    s, t = e.dxf.start, e.dxf.end\n"
                            "    print(\"%.6f %.6f %.6f %.6f\" % (s.x, s.y, t.x, t.y))\n");
    EXPECT_EQ(got, "-0.001713 0.130885 9.998287 0.130885\n"
                   "0.130885 29.998287 0.130885 39.998287\n"
                   "-0.000762 59.912738 9.999238 59.912738\n"
                   "0.000000 90.000000 7.071068 97.071068\n"
                   "0.000000 120.000000 0.000000 130.000000\n");
    EXPECT_EQ(echo(), L"1");

    // The accepted tolerance is offered next time.
    host->clearTranscript();
    host->run(L"_GVSKEW\nall\n\n^C\n");
    EXPECT_EQ(count(prompt(kPromptSkewTolerance, 2)), 1u) << transcript();
    EXPECT_EQ(interact().cleanup.skewTolerance, 2);
}

TEST_F(Cleanup, GjoinDrawsOneLineOverTheFarthestEndsAndErasesThePicks) {
    struct Case {
        const char* second;
        const wchar_t* secondPick;
        const char* joined;
        const wchar_t* lineAnswers[2];
    } cases[] = {
        {"(12, 0), (20, 0)", L"15,0", "0 0 20 0", {L"0,0,0", L"20,0,0"}},
        {"(-10, 0), (-2, 0)", L"-5,0", "10 0 -10 0", {L"10,0,0", L"-10,0,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        draw(std::string("msp.add_line((0, 0), (10, 0))\nmsp.add_circle((5, 30), 2)\n"
                         "msp.add_line(") +
             c.second + ")\n");
        g_osmodeSeen.clear();
        // Enter with only the first line, the first line again and the circle are refused.
        host->run(std::wstring(L"setvar OSMODE 37\n_GJOIN\n'PEEKOSMODE\n5,0\n\n5,0\n5,32\n") +
                  c.secondPick + L"\n\n");
        EXPECT_EQ(count(narrow(GetPrompt(kPromptPickAnotherLine))), 2u) << transcript();
        EXPECT_EQ(count(narrow(GetPrompt(kPromptNotALine))), 1u);
        EXPECT_EQ(g_osmodeSeen, std::vector<std::wstring>{L"1"});
        EXPECT_EQ(osmode(), L"37");
        std::vector<std::vector<std::wstring>> log = hostCommands();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0],
                  (std::vector<std::wstring>{L"LINE", c.lineAnswers[0], c.lineAnswers[1], L""}));
        EXPECT_EQ(log[1], (std::vector<std::wstring>{L"ERASE", L"<selection set>", L""}));
        EXPECT_EQ(saved("for e in msp.query(\"LINE\"):\n"
                        "    s, t = e.dxf.start, e.dxf.end\n"
                        "    print(\"%g %g %g %g\" % (s.x, s.y, t.x, t.y))\n"),
                  std::string(c.joined) + "\n");
    }
}

// GJOIN joins only lines on one line: within 0.2 mm of it on the paper (0.2 / 25.4 in an inch
// drawing).  A corner, a parallel line beyond the tolerance and a line that turns away are
// refused with the reason and stay; three pieces give one line over all of them.
TEST_F(Cleanup, GjoinJoinsOnlyLinesOnOneLineInBothUnits) {
    struct Case {
        const char* name;
        const char* lines;  // the first line is picked at its start, the others at their middles
        const char* joined; // the lines the saved drawing holds
        int refused;
    } cases[] = {
        {"corner", "(0, 0), (40, 0); (40, 0), (40, 30)", "0 0 40 0|40 0 40 30", 1},
        {"collinear", "(0, 0), (40, 0); (50, 0), (70, 0)", "0 0 70 0", 0},
        {"within", "(0, 0), (40, 0); (50, 0.15), (70, 0.15)", "0 0 70 0.15", 0},
        {"beyond", "(0, 0), (40, 0); (50, 0.3), (70, 0.3)", "0 0 40 0|50 0.3 70 0.3", 1},
        {"slanted", "(0, 0), (40, 0); (40, 0), (80, 1)", "0 0 40 0|40 0 80 1", 1},
        {"three pieces", "(0, 0), (40, 0); (60, 0), (100, 0); (-100, 0), (-60, 0)", "-100 0 100 0",
         0},
    };
    for (bool inch : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inch ? " inch" : " mm"));
            // Lengths in millimetres, written in the drawing's units.
            const double unit = inch ? 25.4 : 1;
            std::vector<std::string> lines;
            std::string body = "import re\nu = " + std::to_string(unit) + "\n" +
                               "doc.header['$INSUNITS'] = " + (inch ? "1" : "4") + "\n";
            std::string rest = c.lines;
            std::wstring script = L"_GJOIN\n";
            for (size_t at = 0, n = 0; at != std::string::npos; n++) {
                size_t end = rest.find(';', at);
                std::string line = rest.substr(at, end == std::string::npos ? end : end - at);
                double x0, y0, x1, y1;
                ASSERT_EQ(sscanf(line.c_str(), " (%lf, %lf), (%lf, %lf)", &x0, &y0, &x1, &y1), 4);
                body += "msp.add_line((" + std::to_string(x0) + " / u, " + std::to_string(y0) +
                        " / u), (" + std::to_string(x1) + " / u, " + std::to_string(y1) +
                        " / u))\n";
                wchar_t pick[128];
                if (n == 0)
                    swprintf(pick, 128, L"%.9g,%.9g\n", x0 / unit, y0 / unit);
                else
                    swprintf(pick, 128, L"%.9g,%.9g\n", (x0 + x1) / 2 / unit, (y0 + y1) / 2 / unit);
                script += pick;
                at = end == std::string::npos ? end : end + 1;
            }
            draw(body);
            // A refused line leaves only the first to join: Enter asks again, and the user
            // cancels.
            host->run(L"setvar OSMODE 0\n" + script + L"\n^C\n");
            EXPECT_EQ(count(narrow(GetPrompt(kPromptJoinRefused)).substr(0, 30)),
                      static_cast<size_t>(c.refused))
                << transcript();
            EXPECT_EQ(count(" joined into one line from "), c.refused ? 0u : 1u) << transcript();
            std::string got = saved("u = " + std::to_string(unit) +
                                    "\nout = []\nfor e in msp.query(\"LINE\"):\n"
                                    "    s, t = e.dxf.start * u, e.dxf.end * u\n"
                                    "    out.append(\"%g %g %g %g\" % (round(s.x, 6), "
                                    "round(s.y, 6), round(t.x, 6), round(t.y, 6)))\n"
                                    "print(\"|\".join(sorted(out)))\n");
            std::vector<std::string> want;
            std::string joined = c.joined;
            for (size_t at = 0; at != std::string::npos;) {
                size_t end = joined.find('|', at);
                want.push_back(joined.substr(at, end == std::string::npos ? end : end - at));
                at = end == std::string::npos ? end : end + 1;
            }
            std::sort(want.begin(), want.end());
            std::string expected;
            for (const std::string& w : want)
                expected += (expected.empty() ? "" : "|") + w;
            EXPECT_EQ(got, expected + "\n");
        }
    }
}

TEST_F(Cleanup, GjoinCancelledPutsOsmodeBack) {
    draw("msp.add_line((0, 0), (10, 0))\n");
    for (const wchar_t* script : {L"_GJOIN\n^C\n", L"_GJOIN\n5,0\n^C\n"}) {
        host->run(std::wstring(L"setvar OSMODE 37\n") + script);
        EXPECT_EQ(osmode(), L"37");
        EXPECT_EQ(echo(), L"1");
        EXPECT_TRUE(hostCommands().empty());
    }
}

// Two arrow-head triangles (last two corners equal), a four-cornered SOLID and one whose
// first two corners coincide, and a line.
const char* kSolids = "msp.add_solid([(0, 0), (4, 1), (0, 2), (0, 2)])\n"
                      "msp.add_solid([(10, 0), (14, 1), (10, 2), (10, 2)])\n"
                      "msp.add_solid([(20, 0), (24, 0), (20, 4), (24, 4)])\n"
                      "msp.add_solid([(30, 0), (30, 0), (34, 0), (30, 4)])\n"
                      "msp.add_line((0, 20), (10, 20))\n";

TEST_F(Cleanup, GraheadErasesOnlyTriangleSolids) {
    const wchar_t* scripts[] = {L"_GRAHEAD\n\nall\n\n", L"_GRAHEAD\nInteractive\nall\n\n",
                                L"_GRAHEAD\nAll\n"};
    for (const wchar_t* script : scripts) {
        SCOPED_TRACE(narrow(script));
        draw(kSolids);
        host->run(script);
        std::vector<std::vector<std::wstring>> log = hostCommands();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], (std::vector<std::wstring>{L"ERASE", L"<selection set>", L""}));
        EXPECT_EQ(saved("for e in msp:\n    print(e.dxftype(), e.dxf.vtx0.x if e.dxftype() == "
                        "\"SOLID\" else \"\")\n"),
                  "SOLID 20.0\nSOLID 30.0\nLINE \n");
        EXPECT_EQ(count(narrow(GetPrompt(kPromptNoSolids))), 0u);
        EXPECT_EQ(echo(), L"1");
    }
}

TEST_F(Cleanup, GraheadWithoutSolidsSaysSo) {
    for (const wchar_t* script : {L"_GRAHEAD\nAll\n", L"_GRAHEAD\n\n\n"}) {
        SCOPED_TRACE(narrow(script));
        draw("msp.add_line((0, 20), (10, 20))\n");
        host->run(script);
        EXPECT_EQ(count(narrow(GetPrompt(kPromptNoSolids))), 1u) << transcript();
        EXPECT_TRUE(hostCommands().empty());
    }
    // Four-cornered SOLIDs only: nothing to erase, and no ERASE left asking for objects.
    draw("msp.add_solid([(20, 0), (24, 0), (20, 4), (24, 4)])\n");
    host->run(L"_GRAHEAD\nAll\n");
    EXPECT_TRUE(hostCommands().empty());
    EXPECT_EQ(host->entities(L"SOLID").size(), 1u);
}

// Two lightweight contour polylines, an old-style one between them and a line.
const char* kContours = "msp.add_lwpolyline([(0, 0), (10, 0)])\n"
                        "msp.add_lwpolyline([(0, 10), (10, 10)])\n"
                        "msp.add_polyline2d([(0, 20), (10, 20)])\n"
                        "msp.add_line((0, 30), (10, 30))\n";

TEST_F(Cleanup, GcelevGivesPickedContoursRisingElevations) {
    draw(kContours);
    host->run(L"_GCELEV\n"
              L"dialog cinfo set b_elev=100 press b_elev set c_int=0 press c_int press accept\n"
              L"5,0\n5,30\n5,20\n5,10\nExit\n");
    std::vector<std::vector<std::wstring>> log = hostCommands();
    ASSERT_EQ(log.size(), 2u) << transcript();
    for (size_t i = 0; i < 2; i++)
        EXPECT_EQ(log[i], (std::vector<std::wstring>{L"CHANGE", log[i][1], L"", L"_P", L"_E",
                                                     i ? L"110" : L"100", L""}));
    for (double z : {100., 105., 110.})
        EXPECT_EQ(count(prompt(kPromptElevationSet, z)), 1u) << transcript();
    EXPECT_EQ(count("Elevation "), 3u); // the line is passed over
    EXPECT_EQ(saved("for e in msp:\n"
                    "    z = e.dxf.elevation if e.dxftype() == \"LWPOLYLINE\" else "
                    "e.dxf.elevation.z if e.dxftype() == \"POLYLINE\" else e.dxf.start.z\n"
                    "    print(e.dxftype(), z)\n"),
              "LWPOLYLINE 100.0\nLWPOLYLINE 110.0\nPOLYLINE 105.0\nLINE 0.0\n");
    EXPECT_EQ(interact().cleanup.baseElevation, 100);
    EXPECT_EQ(interact().cleanup.contourInterval, 5); // 0 is kept as 5
    EXPECT_EQ(echo(), L"1");

    // Cancelled at the dialog or at a pick: nothing more changes.
    for (const wchar_t* script : {L"_GCELEV\ndialog cancel\n", L"_GCELEV\ndialog cinfo press "
                                                               L"accept\n^C\n"}) {
        host->clearTranscript();
        size_t before = host->commandLog().size();
        host->run(script);
        EXPECT_EQ(host->commandLog().size(), before + 1); // GCELEV itself
        EXPECT_EQ(count("Elevation "), 0u);
        EXPECT_EQ(interact().cleanup.baseElevation, 100);
        EXPECT_EQ(interact().cleanup.contourInterval, 5);
        EXPECT_EQ(echo(), L"1");
    }
}

TEST_F(Cleanup, CinfoDialogStoresItsValuesOnOkOnly) {
    struct Case {
        const wchar_t* answer;
        int result;
        double base, interval;
        const char* shown; // what the base elevation tile shows last
    } cases[] = {
        {L"dialog cinfo press accept", 1, 12.345, 2.5, "12.35"},
        {L"dialog cinfo set b_elev=-2.5 press b_elev set c_int=7.125 press c_int press accept", 1,
         -2.5, 7.125, "-2.50"},
        {L"dialog cinfo set b_elev=abc press b_elev press accept", 1, 12.345, 2.5, "12.35"},
        {L"dialog cinfo set b_elev=nan press b_elev set c_int=1e999 press c_int press accept", 1,
         12.345, 2.5, "12.35"},
        {L"dialog cinfo set b_elev=7 press b_elev cancel", 0, 12.345, 2.5, "7.00"},
        {L"dialog cancel", 0, 12.345, 2.5, "12.35"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.answer));
        interact().cleanup.baseElevation = 12.345;
        interact().cleanup.contourInterval = 2.5;
        host->feed(std::wstring(c.answer) + L"\n");
        EXPECT_EQ(RunCinfoDialog(), c.result);
        EXPECT_EQ(interact().cleanup.baseElevation, c.base);
        EXPECT_EQ(interact().cleanup.contourInterval, c.interval);
        const std::vector<ZwDclDialogRecord>& shown = zwDclDialogRecords();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(narrow(shown.back().values.at(L"b_elev")), c.shown);
    }
    // A dialog file without the dialog.
    SetDclFileId(-1);
    host->clearTranscript();
    EXPECT_EQ(RunCinfoDialog(), 0);
    EXPECT_NE(transcript().find(narrow(GetDlgPrompt(kDlgPromptDialogMissing)) + "\"cinfo\""),
              std::string::npos)
        << transcript();
}

// A circle of radius 2 about the origin, an arc of radius 3 about (20, 0) (0 to 180
// degrees), a circle of radius 5 about (40, 0) and a line.
const char* kRound = "h(msp.add_circle((0, 0), 2))\n"
                     "msp.add_arc((20, 0), 3, 0, 180)\n"
                     "msp.add_circle((40, 0), 5)\n"
                     "msp.add_line((0, 20), (10, 20))\n";
const char* kPrintRound = "for e in msp.query(\"ARC CIRCLE\"):\n"
                          "    c = e.dxf.center\n"
                          "    print(e.dxftype(), \"%g,%g\" % (c.x, c.y), \"%g\" % e.dxf.radius)\n";

TEST_F(Cleanup, GcalikeGivesEveryArcAndCircleTheRadius) {
    struct Case {
        const wchar_t* script;
        std::vector<std::vector<std::wstring>> commands;
        const char* after;
    } cases[] = {
        // The arc as reference; Enter keeps its radius.
        {L"_GCALIKE\nall\n\n23,0\n\n", {}, "CIRCLE 0,0 3\nARC 20,0 3\nCIRCLE 40,0 3\n"},
        // A line is no reference: asked again.
        {L"_GCALIKE\nall\n\n5,20\n23,0\n4.5\n",
         {},
         "CIRCLE 0,0 4.5\nARC 20,0 4.5\nCIRCLE 40,0 4.5\n"},
        // The circle as reference is drawn again.
        {L"_GCALIKE\nall\n\n2,0\n4\n",
         {{L"ERASE", L"<entity H>", L""}, {L"CIRCLE", L"0,0,0", L"4"}},
         "ARC 20,0 4\nCIRCLE 40,0 4\nCIRCLE 0,0 4\n"},
        // Only the selection changes: the circle left out keeps its radius.
        {L"_GCALIKE\nwindow 15,-5 25,5\n\n2,0\n\n",
         {{L"ERASE", L"<entity H>", L""}, {L"CIRCLE", L"0,0,0", L"2"}},
         "ARC 20,0 2\nCIRCLE 40,0 5\nCIRCLE 0,0 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.script));
        std::vector<std::string> handles = draw(kRound);
        host->run(c.script);
        std::vector<std::vector<std::wstring>> log = hostCommands();
        for (auto& command : log)
            for (auto& answer : command)
                if (answer == L"<entity " + widen(handles.empty() ? "" : handles[0]) + L">")
                    answer = L"<entity H>";
        EXPECT_EQ(log, c.commands);
        EXPECT_EQ(saved(kPrintRound), c.after);
        EXPECT_EQ(echo(), L"1");
    }
}

TEST_F(Cleanup, GcalikeKeepsTheDiameterModeForTheNextRun) {
    draw(kRound);
    host->run(L"_GCALIKE\nall\n\n23,0\nDiameter\n12\n");
    EXPECT_EQ(interact().cleanup.diameterMode, 1);
    EXPECT_EQ(count(prompt(kPromptRadius, 3)), 1u);
    EXPECT_EQ(count(prompt(kPromptDiameter, 6)), 1u) << transcript();
    EXPECT_EQ(saved(kPrintRound), "CIRCLE 0,0 6\nARC 20,0 6\nCIRCLE 40,0 6\n");

    // The next run asks the diameter first; the radius keyword turns the mode off again.
    host->clearTranscript();
    host->run(L"_GCALIKE\nall\n\n26,0\nRadius\n7\n");
    EXPECT_EQ(count(prompt(kPromptDiameter, 12)), 1u) << transcript();
    EXPECT_EQ(count(prompt(kPromptRadius, 6)), 1u);
    EXPECT_EQ(interact().cleanup.diameterMode, 0);
    EXPECT_EQ(saved(kPrintRound), "CIRCLE 0,0 7\nARC 20,0 7\nCIRCLE 40,0 7\n");

    // Cancelled at the radius: nothing changes.
    host->run(L"_GCALIKE\nall\n\n27,0\n^C\n");
    EXPECT_EQ(saved(kPrintRound), "CIRCLE 0,0 7\nARC 20,0 7\nCIRCLE 40,0 7\n");
    EXPECT_EQ(echo(), L"1");
}

TEST_F(Cleanup, GconcenMovesTheCentresToThePickedOrTypedCentre) {
    struct Case {
        const wchar_t* script;
        const char* after;
        size_t centreQuestions;
    } cases[] = {
        {L"_GCONCEN\nall\n\n23,0\n", "CIRCLE 20,0 2\nARC 20,0 3\nCIRCLE 20,0 5\n", 0},
        // Enter at the centre question asks it again.
        {L"_GCONCEN\nall\n\nPoint\n\n7,8\n", "CIRCLE 7,8 2\nARC 7,8 3\nCIRCLE 7,8 5\n", 2},
        {L"_GCONCEN\nall\n\nPoint\n^C\n", "CIRCLE 0,0 2\nARC 20,0 3\nCIRCLE 40,0 5\n", 1},
        {L"_GCONCEN\nall\n\n^C\n", "CIRCLE 0,0 2\nARC 20,0 3\nCIRCLE 40,0 5\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.script));
        draw(kRound);
        host->run(c.script);
        EXPECT_EQ(count(narrow(GetPrompt(kPromptCentrePoint))), c.centreQuestions);
        EXPECT_EQ(saved(kPrintRound), c.after);
        EXPECT_EQ(echo(), L"1");
    }
}

// A vertical boundary at x = 10 with a line across it and one short of it; a boundary at
// x = 30 with a line short of it, filleted at the boundary's end; a circle about (50, 0) of
// radius 5 with a line short of it and one across it; an old-style polyline at x = 70 with a
// line short of it.
const char* kLimits = "msp.add_line((10, -50), (10, 50))\n"
                      "msp.add_line((0, 0), (15, 0))\n"
                      "msp.add_line((0, 10), (8, 10))\n"
                      "msp.add_line((30, 0), (30, 50))\n"
                      "msp.add_line((20, 20), (28, 20))\n"
                      "msp.add_circle((50, 0), 5)\n"
                      "msp.add_line((40, 0), (44, 0))\n"
                      "msp.add_line((44, -3), (58, -3))\n"
                      "msp.add_polyline2d([(70, -10), (70, 10)])\n"
                      "msp.add_line((60, 0), (68, 0))\n";

TEST_F(Cleanup, GrelimitTrimsExtendsAndFilletsToTheBoundary) {
    draw(kLimits);
    host->run(L"setvar OSMODE 37\nsetvar FILLETRAD 2.5\n_GRELIMIT\n"
              L"'PEEKOSMODE\n13,0\n'PEEKOSMODE\n10,30\n" // across: trimmed
              L"'PEEKOSMODE\n7,10\n10,-30\n"             // short: extended
              L"22,20\n30,0\n"                           // at the end point: filleted
              L"43,0\n50,5\n"                            // short of the circle
              L"57,-3\n55,0\n"                           // across the circle
              L"67,0\n70,5\n"                            // short of an old-style polyline
              L"^C\n");
    EXPECT_EQ(g_osmodeSeen, (std::vector<std::wstring>{L"1", L"513", L"513"}));
    EXPECT_EQ(osmode(), L"37");
    EXPECT_EQ(host->sysvar(L"FILLETRAD"), L"2.5");
    EXPECT_EQ(echo(), L"1");
    std::vector<std::vector<std::wstring>> log = hostCommands();
    std::vector<std::wstring> names;
    for (const auto& command : log)
        names.push_back(command[0]);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"TRIM", L"EXTEND", L"FILLET", L"TRIM", L"EXTEND",
                                                L"TRIM", L"TRIM", L"EXTEND"}));
    ASSERT_EQ(log.size(), 8u);
    ASSERT_EQ(log[0].size(), 5u);
    EXPECT_EQ(log[0][2], L"");
    EXPECT_EQ(log[0][3].substr(0, 8), L"(<entity");
    EXPECT_EQ(log[0][3].substr(log[0][3].size() - 7), L"13,0,0)");
    EXPECT_EQ(log[0][4], L"");
    EXPECT_EQ(log[2].size(), 3u);
    EXPECT_EQ(count(narrow(GetPrompt(kPromptNextLimitLine))), 6u);
    EXPECT_EQ(saved("for e in msp.query(\"LINE\"):\n"
                    "    s, t = e.dxf.start, e.dxf.end\n"
                    "    print(\"%g,%g %g,%g\" % (s.x, s.y, t.x, t.y))\n"),
              "10,-50 10,50\n0,0 10,0\n0,10 10,10\n30,20 30,50\n20,20 30,20\n40,0 45,0\n"
              "44,-3 54,-3\n60,0 70,0\n");
}

TEST_F(Cleanup, GrelimitEndedAtAnyQuestionPutsOsmodeAndEchoBack) {
    draw(kLimits);
    const wchar_t* scripts[] = {L"_GRELIMIT\n^C\n", L"_GRELIMIT\n\n", L"_GRELIMIT\n13,0\n^C\n",
                                L"_GRELIMIT\n13,0\n10,30\n^C\n"};
    for (const wchar_t* script : scripts) {
        SCOPED_TRACE(narrow(script));
        host->run(std::wstring(L"setvar OSMODE 37\nsetvar CMDECHO 1\n") + script);
        EXPECT_EQ(osmode(), L"37");
        EXPECT_EQ(echo(), L"1");
    }
}

} // namespace
