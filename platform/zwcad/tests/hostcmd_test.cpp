// hostcmd_test.cpp - the host commands the plug-in drives through zcedCommand (argument lists
// as the plug-in builds them), their command log, notifications and echo.
#include "testutil.h"
#include "zwhost_session.h"

#include <cmath>

namespace {

struct HostCommands : ::testing::Test {
    HostSession s;
    void SetUp() override { s.newDrawing(); }
    void name(int index, zds_name out) { // the index-th entity of model space
        zcdbEntNext(nullptr, out);
        for (int i = 0; i < index; i++)
            zcdbEntNext(out, out);
    }
    void line(double x1, double y1, double x2, double y2) {
        zds_point a = {x1, y1, 0}, b = {x2, y2, 0};
        ASSERT_EQ(zcedCommand(RTSTR, L"_LINE", RTPOINT, a, RTPOINT, b, RTSTR, L"", RTNONE), RTNORM);
    }
    ZcGePoint3d point(const ZwEntityView& e, int code) { return e.group(code)->point; }
};

TEST_F(HostCommands, LineFromPointsAndTheLogOfItsAnswers) {
    line(0, 0, 5, 0);
    auto lines = s.entities(L"LINE");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(point(lines[0], 11), ZcGePoint3d(5, 0, 0));
    const ZwCommandRecord& r = s.commandLog().back();
    EXPECT_EQ(r.name, L"LINE");
    EXPECT_EQ(r.source, L"zcedCommand");
    EXPECT_TRUE(r.hostCommand);
    EXPECT_EQ(r.answers, (std::vector<std::wstring>{L"0,0,0", L"5,0,0", L""}));
    EXPECT_EQ(r.outcome, L"ended");
}

TEST_F(HostCommands, EraseByEntityNameAndBySelectionSet) {
    line(0, 0, 1, 0);
    line(0, 1, 1, 1);
    line(0, 2, 1, 2);
    zds_name e, ss;
    name(0, e);
    ASSERT_EQ(zcedCommand(RTSTR, L"_erase", RTENAME, e, RTSTR, L"", RTNONE), RTNORM);
    EXPECT_EQ(s.entities().size(), 2u);
    ASSERT_EQ(zcedSSGet(L"X", nullptr, nullptr, nullptr, ss), RTNORM);
    ASSERT_EQ(zcedCommand(RTSTR, L"_.ERASE", RTPICKS, ss, RTSTR, L"", RTNONE), RTNORM);
    EXPECT_TRUE(s.entities().empty());
}

TEST_F(HostCommands, CircleScaleRotateChangeAndLimits) {
    zds_point c = {5, 5, 0}, base = {0, 0, 0}, mid = {0, 0, 0}, end = {10, 0, 0};
    ASSERT_EQ(zcedCommand(RTSTR, L"_circle", RT3DPOINT, c, RTREAL, 2.5, RTNONE), RTNORM);
    auto circles = s.entities(L"CIRCLE");
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_DOUBLE_EQ(circles[0].group(40)->real, 2.5);
    // SCALE by 2 about the origin.
    zds_name ent;
    name(0, ent);
    ASSERT_EQ(
        zcedCommand(RTSTR, L"_SCALE", RTENAME, ent, RTSTR, L"", RTPOINT, base, RTREAL, 2.0, RTNONE),
        RTNORM);
    circles = s.entities(L"CIRCLE");
    EXPECT_EQ(point(circles[0], 10), ZcGePoint3d(10, 10, 0));
    EXPECT_DOUBLE_EQ(circles[0].group(40)->real, 5);
    // ROTATE by reference: from the direction start->end (0 degrees) to 90 degrees.
    line(0, 0, 10, 0);
    name(1, ent);
    ASSERT_EQ(zcedCommand(RTSTR, L"_rotate", RTENAME, ent, RTSTR, L"", RTPOINT, mid, RTSTR, L"_R",
                          RTPOINT, base, RTPOINT, end, RTREAL, 90.0, RTNONE),
              RTNORM);
    auto lines = s.entities(L"LINE");
    EXPECT_TRUE(point(lines[0], 11).isEqualTo(ZcGePoint3d(0, 10, 0), ZcGeTol()))
        << point(lines[0], 11).x << "," << point(lines[0], 11).y;
    // CHANGE the elevation of a light-weight polyline.
    zds_point v[2] = {{0, 0, 0}, {3, 0, 0}};
    resbuf* pl = zcutBuildList(RTDXF0, L"LWPOLYLINE", 90, 2, 10, v[0], 10, v[1], RTNONE);
    ASSERT_EQ(zcdbEntMake(pl), RTNORM);
    zcutRelRb(pl);
    zcdbEntLast(ent);
    ASSERT_EQ(zcedCommand(RTSTR, L"_.change", RTENAME, ent, RTSTR, L"", RTSTR, L"_P", RTSTR, L"_E",
                          RTREAL, 5.0, RTSTR, L"", RTNONE),
              RTNORM);
    EXPECT_DOUBLE_EQ(s.entities(L"LWPOLYLINE")[0].group(38)->real, 5);
    // LIMITS lower and upper corners.
    zds_point lo = {-10, -20, 0}, hi = {300, 200, 0};
    ASSERT_EQ(zcedCommand(RTSTR, L"_LIMITS", RTPOINT, lo, RTPOINT, hi, RTNONE), RTNORM);
    EXPECT_EQ(s.sysvar(L"LIMMIN"), L"-10,-20");
    EXPECT_EQ(s.sysvar(L"LIMMAX"), L"300,200");
}

TEST_F(HostCommands, SeveralCommandsInOneCallAndNoOps) {
    zds_point a = {0, 0, 0}, b = {1, 1, 0}, c = {3, 3, 0};
    ASSERT_EQ(zcedCommand(RTSTR, L"_LINE", RTPOINT, a, RTPOINT, b, RTSTR, L"", RTSTR, L"_CIRCLE",
                          RTPOINT, c, RTREAL, 1.0, RTSTR, L"_REDRAW", RTNONE),
              RTNORM);
    EXPECT_EQ(s.entities().size(), 2u);
    std::vector<std::wstring> names;
    for (const auto& r : s.commandLog())
        names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"LINE", L"CIRCLE", L"REDRAW"}));
    EXPECT_EQ(zcedCommand(RTSTR, L"_REGEN", RTNONE), RTNORM);
    EXPECT_EQ(zcedCommand(RTSTR, L"NOSUCH", RTNONE), RTERROR);
    EXPECT_EQ(s.commandLog().back().outcome, L"unknown");
}

TEST_F(HostCommands, CommandEchoAndNotificationsSwitch) {
    zds_point a = {0, 0, 0}, b = {1, 0, 0};
    resbuf off;
    off.restype = RTSHORT, off.resval.rint = 0;
    zcedSetVar(L"CMDECHO", &off);
    s.clearTranscript();
    ASSERT_EQ(zcedCommand(RTSTR, L"_LINE", RTPOINT, a, RTPOINT, b, RTSTR, L"", RTNONE), RTNORM);
    EXPECT_EQ(s.transcript(), L""); // echo off: the command's prompts are not shown
    off.resval.rint = 1;
    zcedSetVar(L"CMDECHO", &off);
    ASSERT_EQ(zcedCommand(RTSTR, L"_LINE", RTPOINT, a, RTPOINT, b, RTSTR, L"", RTNONE), RTNORM);
    EXPECT_NE(s.transcript().find(L"Specify first point: "), std::wstring::npos);
    EXPECT_NE(std::find(s.events().begin(), s.events().end(), L"willStart LINE"), s.events().end());
}

TEST(HostCommandsOptions, NoNotificationsForZcedCommandWhenSwitchedOff) {
    HostSession::Options o;
    o.notifyCommandsFromZcedCommand = false;
    HostSession s(o);
    s.newDrawing();
    zds_point a = {0, 0, 0}, b = {1, 0, 0};
    ASSERT_EQ(zcedCommand(RTSTR, L"_LINE", RTPOINT, a, RTPOINT, b, RTSTR, L"", RTNONE), RTNORM);
    EXPECT_EQ(std::find(s.events().begin(), s.events().end(), L"willStart LINE"), s.events().end());
    s.run(L"LINE\n0,0\n2,0\n\n"); // typed commands always notify
    EXPECT_NE(std::find(s.events().begin(), s.events().end(), L"willStart LINE"), s.events().end());
}

TEST_F(HostCommands, ScriptedHostCommandsWithUndoCloseAndPickFirst) {
    s.run(L"LINE\n0,0\n10,0\n10,10\nu\n20,0\nc\n");
    auto lines = s.entities(L"LINE");
    ASSERT_EQ(lines.size(), 3u); // 0,0-10,0, 10,0-20,0, closing 20,0-0,0
    EXPECT_EQ(point(lines[1], 11), ZcGePoint3d(20, 0, 0));
    EXPECT_EQ(point(lines[2], 11), ZcGePoint3d(0, 0, 0));
    std::wstring h = lines[0].handle;
    s.run(L"pickfirst handles " + h + L"\nERASE\n");
    EXPECT_EQ(s.entities(L"LINE").size(), 2u);
    EXPECT_EQ(s.run(L"pickfirst handles FFFFF\n"), 1);
}

// Only commands registered with the pick-first flag see the pick-first set; others clear it.
int g_pickfirstSeen = -1;
void takePickfirst() {
    zds_name ss;
    int32_t n = 0;
    g_pickfirstSeen =
        zcedSSGet(L"_I", nullptr, nullptr, nullptr, ss) == RTNORM && zcedSSLength(ss, &n) == RTNORM
            ? n
            : 0;
}

TEST_F(HostCommands, PickFirstSetReachesOnlyPickFirstCommands) {
    auto* cs = ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
    ASSERT_EQ(cs->addCommand(L"PF", L"PFUSE", L"PFUSE", ZCRX_CMD_USEPICKSET, takePickfirst),
              Zcad::eOk);
    ASSERT_EQ(cs->addCommand(L"PF", L"PFMODAL", L"PFMODAL", ZCRX_CMD_MODAL, takePickfirst),
              Zcad::eOk);
    line(0, 0, 1, 0);
    line(0, 1, 1, 1);
    std::wstring a = s.entities()[0].handle, b = s.entities()[1].handle;
    s.run(L"pickfirst handles " + a + L" " + b + L"\nPFUSE\n");
    EXPECT_EQ(g_pickfirstSeen, 2);
    s.run(L"pickfirst handles " + a + L"\nPFMODAL\n");
    EXPECT_EQ(g_pickfirstSeen, 0);
    s.run(L"PFUSE\n"); // the set does not outlive the command that was given it
    EXPECT_EQ(g_pickfirstSeen, 0);
    cs->removeGroup(L"PF");
}

TEST_F(HostCommands, SetvarCommandIsTransparent) {
    s.run(L"LINE\n'SETVAR\nOSMODE\n513\n0,0\n1,1\n\n");
    EXPECT_EQ(s.sysvar(L"OSMODE"), L"513");
    EXPECT_EQ(s.entities(L"LINE").size(), 1u);
}

} // namespace
