// hostcmd_test.cpp - the host commands the plug-in drives through zcedCommand (argument lists
// as the plug-in builds them), their command log, notifications and echo.
#include "testutil.h"
#include "zwhost_session.h"

#include <cmath>
#include <limits>

namespace {

// Fixture that drives host commands against one fresh drawing per test. SetUp makes the drawing,
// the helpers and tests then change it through the global zced and zcdb calls, which take no
// session argument, and the outcome is read back through the session: entities, system variables,
// command log, transcript and events. Log and events build up over a test, so a check of the
// newest command looks at the last record, and clearTranscript is called where only later text
// matters.
struct HostCommands : ::testing::Test {
    HostSession s;
    ScratchDir dir;
    void SetUp() override { s.newDrawing(); }
    // The index counts from 0: a null name asks for the first entity, and each further step passes
    // the name just found as the starting point and as the place for the next one. The return
    // codes are not looked at, so the index must be one that exists.
    void name(int index, zds_name out) { // the index-th entity of model space
        zcdbEntNext(nullptr, out);
        for (int i = 0; i < index; i++)
            zcdbEntNext(out, out);
    }
    // Draws one segment by command rather than through the database, so the command log and
    // notifications see it as well. A failing ASSERT leaves only this helper, not the calling
    // test.
    void line(double x1, double y1, double x2, double y2) {
        zds_point a = {x1, y1, 0}, b = {x2, y2, 0};
        ASSERT_EQ(zcedCommand(RTSTR, L"_LINE", RTPOINT, a, RTPOINT, b, RTSTR, L"", RTNONE), RTNORM);
    }
    // The group is dereferenced at once, so the entity must carry the code asked for, such as 11
    // for a line's end or 10 for a circle's centre.
    ZcGePoint3d point(const ZwEntityView& e, int code) { return e.group(code)->point; }
};

// The name is sent with a leading underscore but logged without it, and the points, sent as binary
// values, are logged as the text a user would type, with all three coordinates.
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
    // Command names are taken in either case and with the prefixes _ or _. alike. Three lines less
    // the one at index 0 leaves two.
    ASSERT_EQ(zcedCommand(RTSTR, L"_erase", RTENAME, e, RTSTR, L"", RTNONE), RTNORM);
    EXPECT_EQ(s.entities().size(), 2u);
    // X with no filter selects from the whole drawing, so the set holds the two lines left and the
    // second ERASE empties model space.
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
    // The base point is the origin, so the centre scales along with the radius: (5, 5) becomes
    // (10, 10) and 2.5 becomes 5.
    ASSERT_EQ(
        zcedCommand(RTSTR, L"_SCALE", RTENAME, ent, RTSTR, L"", RTPOINT, base, RTREAL, 2.0, RTNONE),
        RTNORM);
    circles = s.entities(L"CIRCLE");
    EXPECT_EQ(point(circles[0], 10), ZcGePoint3d(10, 10, 0));
    EXPECT_DOUBLE_EQ(circles[0].group(40)->real, 5);
    // ROTATE by reference: from the direction start->end (0 degrees) to 90 degrees.
    line(0, 0, 10, 0);
    // Index 1 is the line, since the circle was made first and is still in the drawing.
    name(1, ent);
    // After the base point and the reference option come the two points that give the old
    // direction, then the new angle. The turn is the difference, 90 - 0 degrees, which takes the
    // end (10, 0) to (0, 10). That result comes from a sine and cosine, so it is compared with a
    // tolerance.
    ASSERT_EQ(zcedCommand(RTSTR, L"_rotate", RTENAME, ent, RTSTR, L"", RTPOINT, mid, RTSTR, L"_R",
                          RTPOINT, base, RTPOINT, end, RTREAL, 90.0, RTNONE),
              RTNORM);
    auto lines = s.entities(L"LINE");
    EXPECT_TRUE(point(lines[0], 11).isEqualTo(ZcGePoint3d(0, 10, 0), ZcGeTol()))
        << point(lines[0], 11).x << "," << point(lines[0], 11).y;
    // CHANGE the elevation of a light-weight polyline.
    zds_point v[2] = {{0, 0, 0}, {3, 0, 0}};
    // Group 90 is the vertex count and has to agree with the number of 10 groups that follow. No
    // elevation is given here, so the 38 group checked below comes from CHANGE. The list stays the
    // caller's after zcdbEntMake and is released here.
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
    // The corners were given with a z of 0, but the variable's text has only x and y.
    EXPECT_EQ(s.sysvar(L"LIMMIN"), L"-10,-20");
    EXPECT_EQ(s.sysvar(L"LIMMAX"), L"300,200");
}

TEST_F(HostCommands, SeveralCommandsInOneCallAndNoOps) {
    zds_point a = {0, 0, 0}, b = {1, 1, 0}, c = {3, 3, 0};
    // Each command must have all its answers before the next string can count as a command name:
    // LINE is ended by its closing answer and CIRCLE by its radius, so _CIRCLE and _REDRAW are
    // read as commands. Each gets a log record of its own.
    ASSERT_EQ(zcedCommand(RTSTR, L"_LINE", RTPOINT, a, RTPOINT, b, RTSTR, L"", RTSTR, L"_CIRCLE",
                          RTPOINT, c, RTREAL, 1.0, RTSTR, L"_REDRAW", RTNONE),
              RTNORM);
    EXPECT_EQ(s.entities().size(), 2u);
    std::vector<std::wstring> names;
    for (const auto& r : s.commandLog())
        names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"LINE", L"CIRCLE", L"REDRAW"}));
    EXPECT_EQ(zcedCommand(RTSTR, L"_REGEN", RTNONE), RTNORM);
    // An unknown command fails the call but is still logged, with an outcome of its own.
    EXPECT_EQ(zcedCommand(RTSTR, L"NOSUCH", RTNONE), RTERROR);
    EXPECT_EQ(s.commandLog().back().outcome, L"unknown");
}

TEST_F(HostCommands, CommandEchoAndNotificationsSwitch) {
    zds_point a = {0, 0, 0}, b = {1, 0, 0};
    resbuf off;
    off.restype = RTSHORT, off.resval.rint = 0;
    zcedSetVar(L"CMDECHO", &off);
    // Cleared after CMDECHO is set, so that the transcript holds nothing but what the LINE command
    // writes.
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
    // The session takes its options when it is constructed, so this test builds its own instead of
    // using the fixture's default one.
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
    // The u takes back the segment to 10,10 and drawing goes on from 10,0, so the next point gives
    // 10,0-20,0; c then closes to the first point, 0,0.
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
// A command callback takes no arguments and returns nothing, so the count goes out through the
// global. It is 0 both when there is no set and when its length cannot be read; the initial -1
// means that the callback has not run.
void takePickfirst() {
    zds_name ss;
    int32_t n = 0;
    g_pickfirstSeen =
        zcedSSGet(L"_I", nullptr, nullptr, nullptr, ss) == RTNORM && zcedSSLength(ss, &n) == RTNORM
            ? n
            : 0;
}

TEST_F(HostCommands, PickFirstSetReachesOnlyPickFirstCommands) {
    // The command stack comes from the system registry and not from the session, so the group is
    // removed again at the end of the test.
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
    // The global still holds 2 from PFUSE, so a 0 here shows that PFMODAL ran and found no set.
    s.run(L"pickfirst handles " + a + L"\nPFMODAL\n");
    EXPECT_EQ(g_pickfirstSeen, 0);
    s.run(L"PFUSE\n"); // the set does not outlive the command that was given it
    EXPECT_EQ(g_pickfirstSeen, 0);
    cs->removeGroup(L"PF");
}

TEST_F(HostCommands, SetvarCommandIsTransparent) {
    // The apostrophe runs SETVAR inside LINE: it takes OSMODE and 513 as its own answers, then
    // LINE goes on with 0,0 and 1,1 as its points and still draws its one segment.
    s.run(L"LINE\n'SETVAR\nOSMODE\n513\n0,0\n1,1\n\n");
    EXPECT_EQ(s.sysvar(L"OSMODE"), L"513");
    EXPECT_EQ(s.entities(L"LINE").size(), 1u);
}

// No number that is not finite is stored: a transform whose result would overflow, a value
// that is not finite given through the database, an entity list or an answer is refused with
// a message, and the drawing stays as it was (and saves).
TEST_F(HostCommands, NumbersThatAreNotFiniteAreRefused) {
    line(1, 1, 2, 2); // scaled first, then put back when the second cannot be
    // 1e308 is finite, but ten times it is beyond the largest double, about 1.8e308.
    line(0, 0, 1e308, 1e308);
    std::vector<ZwEntityView> before = s.entities();
    s.clearTranscript();
    EXPECT_EQ(s.run(L"SCALE\nall\n\n0,0\n10\n"), 1);
    EXPECT_NE(s.transcript().find(L"SCALE: the result would not be a finite number; nothing was "
                                  L"changed."),
              std::wstring::npos)
        << narrow(s.transcript());
    std::vector<ZwEntityView> after = s.entities();
    ASSERT_EQ(after.size(), 2u);
    for (size_t i = 0; i < 2; i++) // neither line moved, not even the one that could
        EXPECT_EQ(point(after[i], 11), point(before[i], 11));
    EXPECT_EQ(s.commandLog().back().outcome, L"failed");
    // Through the database, entity lists and answers.
    double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    auto* l = new ZcDbLine(ZcGePoint3d(0, 0, 0), ZcGePoint3d(nan, 0, 0));
    ZcDbBlockTableRecord* ms = nullptr;
    ZcDbBlockTable* bt = nullptr;
    s.database()->getBlockTable(bt, ZcDb::kForRead);
    bt->getAt(ZCDB_MODEL_SPACE, ms, ZcDb::kForWrite);
    bt->close();
    // A refused append leaves the entity with the caller, so the test deletes it, as it does the
    // circle below.
    EXPECT_EQ(ms->appendZcDbEntity(l), Zcad::eInvalidInput);
    delete l;
    // A circle whose extents would overflow.
    auto* c = new ZcDbCircle(ZcGePoint3d(1e308, 0, 0), ZcGeVector3d::kZAxis, 1e308);
    EXPECT_EQ(ms->appendZcDbEntity(c), Zcad::eInvalidInput);
    delete c;
    ms->close();
    zds_point p = {0, 0, 0}, q = {inf, 0, 0};
    resbuf* list = zcutBuildList(RTDXF0, L"LINE", 10, p, 11, q, RTNONE);
    EXPECT_EQ(zcdbEntMake(list), RTERROR);
    zcutRelRb(list);
    zds_name e;
    // The last entity is the long line from the origin. Only its start point in the list is
    // changed, and the check after zcdbEntMod finds the stored start still at 0,0,0.
    zcdbEntLast(e);
    list = zcdbEntGet(e);
    for (resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == 10) rb->resval.rpoint[0] = nan;
    EXPECT_EQ(zcdbEntMod(list), RTERROR);
    zcutRelRb(list);
    EXPECT_EQ(point(s.entities().back(), 10), ZcGePoint3d(0, 0, 0)); // unchanged
    // A refused answer inside a command gives RTCAN, where the entity list calls above give
    // RTERROR.
    EXPECT_EQ(zcedCommand(RTSTR, L"_CIRCLE", RT3DPOINT, q, RTREAL, 1.0, RTNONE), RTCAN)
        << narrow(s.transcript());
    EXPECT_EQ(s.entities().size(), 2u);
    ASSERT_TRUE(s.save(dir.wfile("finite.dxf")));
    std::string text = readBytes(dir.file("finite.dxf"));
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
}

// Values are checked as the host checks them; a refused one says why and changes nothing.
TEST_F(HostCommands, ValuesAreCheckedAsTheHostDoes) {
    struct Setvar {
        const wchar_t* name;
        const wchar_t* value;
        const wchar_t* why; // "" when taken
    };
    // The rows sit at the edges of the ranges: INSUNITS takes 20 but neither 21 nor -1. PDMODE
    // takes 99, which is 3 + 32 + 64, and refuses 5, which is no sum of that kind.
    const Setvar sets[] = {
        {L"INSUNITS", L"21", L"Requires an integer between 0 and 20."},
        {L"INSUNITS", L"-1", L"Requires an integer between 0 and 20."},
        {L"INSUNITS", L"20", L""},
        {L"CELTSCALE", L"0", L"Value must be positive and nonzero."},
        {L"LTSCALE", L"-2", L"Value must be positive and nonzero."},
        {L"TEXTSIZE", L"0", L"Value must be positive and nonzero."},
        {L"FILLETRAD", L"-1", L"Value must be positive."},
        {L"PDMODE", L"5", L"Requires 0 to 4, plus 32 and/or 64."},
        {L"PDMODE", L"99", L""},
        {L"EXTMIN", L"1,2,3", L"Cannot set EXTMIN: it is read-only."},
        {L"CLAYER", L"NOSUCH", L"Layer \"NOSUCH\" not found."},
        {L"ORTHOMODE", L"1.5", L"Requires an integer value."},
        {L"NOSUCHVAR", L"1", L"Unknown variable name."},
    };
    for (const Setvar& v : sets) {
        SCOPED_TRACE(narrow(v.name) + " " + narrow(v.value));
        std::wstring was = s.sysvar(v.name);
        s.clearTranscript();
        bool taken = *v.why == 0;
        EXPECT_EQ(s.run(L"setvar " + std::wstring(v.name) + L" " + v.value + L"\n"), taken ? 0 : 1);
        if (taken) {
            EXPECT_EQ(s.sysvar(v.name), v.value);
            continue;
        }
        EXPECT_NE(s.transcript().find(v.why), std::wstring::npos) << narrow(s.transcript());
        EXPECT_EQ(s.sysvar(v.name), was);
    }
    resbuf rb;
    // The same range holds for a value set through the API, which answers with an error code.
    rb.restype = RTSHORT, rb.resval.rint = 25;
    EXPECT_EQ(zcedSetVar(L"INSUNITS", &rb), RTERROR);
    // Commands: colour numbers 0 to 256, positive line-type scales, an existing layer, and
    // limits whose corners are in order.
    line(0, 0, 1, 0);
    std::wstring h = s.entities()[0].handle;
    s.clearTranscript();
    // A refused answer does not end CHANGE, it is asked again: 300 is refused and 5 taken, 0 is
    // refused and 2 taken. The unknown layer gets no second name, so the entity stays on layer 0.
    s.run(L"CHANGE\nhandles " + h +
          L"\n\nProperties\nColor\n300\n5\nltScale\n0\n2\nLAyer\nNOSUCH\n\n");
    EXPECT_NE(s.transcript().find(L"Requires an integer between 0 and 256."), std::wstring::npos);
    EXPECT_NE(s.transcript().find(L"Value must be positive and nonzero."), std::wstring::npos);
    EXPECT_NE(s.transcript().find(L"Layer \"NOSUCH\" not found."), std::wstring::npos);
    ZwEntityView e = s.entities()[0];
    EXPECT_EQ(e.group(62)->integer, 5);
    EXPECT_DOUBLE_EQ(e.group(48)->real, 2);
    EXPECT_EQ(e.group(8)->text, L"0");
    s.clearTranscript();
    // The y values are in order but the upper x, 5, is less than the lower x, 10. The pair is
    // refused as a whole, and both variables keep the new drawing's limits.
    EXPECT_EQ(s.run(L"LIMITS\n10,10\n5,20\n"), 1);
    EXPECT_NE(s.transcript().find(L"Invalid limits."), std::wstring::npos);
    EXPECT_EQ(s.sysvar(L"LIMMIN"), L"0,0");
    EXPECT_EQ(s.sysvar(L"LIMMAX"), L"420,297");
}

} // namespace
