// editcmd_test.cpp - the host's editing commands driven as the plug-in drives them: TRIM and
// EXTEND with a boundary and a line picked at a point (the (entity point) list of zcedCommand),
// FILLET at radius 0, MTEDIT answered from the input. Results are read back from the saved
// drawing with ezdxf.
#include "testutil.h"
#include "zwhost_session.h"

#include <cmath>
#include <sstream>

namespace {

struct Seg {
    double x1, y1, x2, y2;
};

// The boundary kinds of the table; geometry fixed per kind (see makeBoundary).
enum Boundary { kLineA, kLineB, kLineShort, kLineFar, kLineLeft, kCircle, kArc, kLwpoly, kPoly };

// LINE ... and ARC/CIRCLE/polylines through entity lists, as the plug-in's drawings hold them.
void makeLine(const Seg& l) {
    zds_point a = {l.x1, l.y1, 0}, b = {l.x2, l.y2, 0};
    resbuf* rb = zcutBuildList(RTDXF0, L"LINE", 10, a, 11, b, RTNONE);
    ASSERT_EQ(zcdbEntMake(rb), RTNORM);
    zcutRelRb(rb);
}

// A polyline (2,-5) - (2,5) - bulge 1 - (8,5): the half circle about (5,5), radius 3, runs
// counter-clockwise from (2,5) through (5,2) to (8,5).
void makeBoundary(Boundary b) {
    zds_point c = {5, 0, 0}, o = {0, 0, 0};
    zds_point v[3] = {{2, -5, 0}, {2, 5, 0}, {8, 5, 0}};
    resbuf* rb = nullptr;
    switch (b) {
    case kLineA:
        return makeLine({5, -5, 5, 5});
    case kLineB:
        return makeLine({15, -5, 15, 5});
    case kLineShort:
        return makeLine({5, 1, 5, 5});
    case kLineFar:
        return makeLine({15, 1, 15, 5});
    case kLineLeft:
        return makeLine({-4, -5, -4, 5});
    case kCircle:
        rb = zcutBuildList(RTDXF0, L"CIRCLE", 10, c, 40, 2.0, RTNONE);
        break;
    case kArc: // radius 5 about the origin, 0 to 90 degrees
        rb = zcutBuildList(RTDXF0, L"ARC", 10, o, 40, 5.0, 50, 0.0, 51, 90.0, RTNONE);
        break;
    case kLwpoly:
        rb = zcutBuildList(RTDXF0, L"LWPOLYLINE", 90, 3, 10, v[0], 10, v[1], 42, 1.0, 10, v[2],
                           RTNONE);
        break;
    case kPoly: {
        rb = zcutBuildList(RTDXF0, L"POLYLINE", 66, 1, RTNONE);
        ASSERT_EQ(zcdbEntMake(rb), RTNORM);
        zcutRelRb(rb);
        for (int i = 0; i < 3; i++) {
            rb = i == 1 ? zcutBuildList(RTDXF0, L"VERTEX", 10, v[i], 42, 1.0, RTNONE)
                        : zcutBuildList(RTDXF0, L"VERTEX", 10, v[i], RTNONE);
            ASSERT_EQ(zcdbEntMake(rb), RTNORM);
            zcutRelRb(rb);
        }
        rb = zcutBuildList(RTDXF0, L"SEQEND", RTNONE);
        break;
    }
    }
    ASSERT_EQ(zcdbEntMake(rb), RTNORM);
    zcutRelRb(rb);
}

// The saved drawing's lines as ezdxf reads them, "x1,y1-x2,y2" rounded to 1e-9, in file order.
std::vector<std::string> savedLines(HostSession& s, const ScratchDir& dir) {
    std::string path = dir.file("edit.dxf");
    EXPECT_TRUE(s.save(std::wstring(path.begin(), path.end())));
    std::string out = ezdxf(path, "r = lambda v: round(v, 9) + 0.0\n"
                                  "for e in msp.query('LINE'):\n"
                                  "    a, b = e.dxf.start, e.dxf.end\n"
                                  "    print('%g,%g-%g,%g' % (r(a.x), r(a.y), r(b.x), r(b.y)))");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::wstring handleText(const ZwEntityView& e) {
    return L"<entity " + e.handle + L">";
}

struct Case {
    const char* name;
    const wchar_t* command; // as the plug-in passes it
    Boundary boundary;
    Seg line;
    double pickX, pickY;
    std::vector<std::string> expected; // the lines after the command, boundary lines first
    const wchar_t* message;            // said on the command line, or null
};

const Case kCases[] = {
    {"trim-crossing-pick-right",
     L"_trim",
     kLineA,
     {0, 0, 10, 0},
     8,
     0,
     {"5,-5-5,5", "0,0-5,0"},
     nullptr},
    {"trim-crossing-pick-left",
     L"_trim",
     kLineA,
     {0, 0, 10, 0},
     2,
     0,
     {"5,-5-5,5", "5,0-10,0"},
     nullptr},
    {"trim-not-crossing",
     L"_trim",
     kLineShort,
     {0, 0, 10, 0},
     8,
     0,
     {"5,1-5,5", "0,0-10,0"},
     L"Object does not intersect an edge."},
    {"extend-to-line-end",
     L"_extend",
     kLineB,
     {0, 0, 10, 0},
     8,
     0,
     {"15,-5-15,5", "0,0-15,0"},
     nullptr},
    {"extend-to-line-start",
     L"_extend",
     kLineLeft,
     {0, 0, 10, 0},
     1,
     0,
     {"-4,-5--4,5", "-4,0-10,0"},
     nullptr},
    {"extend-misses",
     L"_extend",
     kLineFar,
     {0, 0, 10, 0},
     8,
     0,
     {"15,1-15,5", "0,0-10,0"},
     L"Object does not intersect an edge."},
    {"extend-wrong-side",
     L"_extend",
     kLineB,
     {0, 0, 10, 0},
     2,
     0,
     {"15,-5-15,5", "0,0-10,0"},
     L"Object does not intersect an edge."},
    {"trim-circle-middle",
     L"_trim",
     kCircle,
     {0, 0, 10, 0},
     5,
     0,
     {"0,0-3,0", "7,0-10,0"},
     nullptr},
    {"trim-circle-end", L"_trim", kCircle, {0, 0, 10, 0}, 9, 0, {"0,0-7,0"}, nullptr},
    {"trim-arc", L"_trim", kArc, {3, -1, 3, 10}, 3, 8, {"3,-1-3,4"}, nullptr},
    {"trim-off-the-arc",
     L"_trim",
     kArc,
     {-3, -1, -3, 10},
     -3,
     8,
     {"-3,-1--3,10"},
     L"Object does not intersect an edge."},
    {"extend-to-arc", L"_extend", kArc, {3, 0, 3, 2}, 3, 1.8, {"3,0-3,4"}, nullptr},
    {"trim-lwpolyline-bulge", L"_trim", kLwpoly, {5, 0, 5, 10}, 5, 9, {"5,0-5,2"}, nullptr},
    {"extend-polyline-bulge", L"_extend", kPoly, {5, -3, 5, 0}, 5, -0.5, {"5,-3-5,2"}, nullptr},
};

struct TrimExtend : ::testing::TestWithParam<Case> {};

TEST_P(TrimExtend, AsThePlugInDrivesIt) {
    const Case& c = GetParam();
    HostSession s;
    ScratchDir dir;
    s.newDrawing();
    makeBoundary(c.boundary);
    makeLine(c.line);
    zds_name boundary, line;
    zcdbEntNext(nullptr, boundary);
    zcdbEntLast(line);
    auto before = s.entities();
    ASSERT_EQ(before.size(), 2u);
    zds_point pick = {c.pickX, c.pickY, 0};
    s.clearTranscript();
    ASSERT_EQ(zcedCommand(RTSTR, c.command, RTENAME, boundary, RTSTR, L"", RTLB, RTENAME, line,
                          RTPOINT, pick, RTLE, RTSTR, L"", RTNONE),
              RTNORM);
    const ZwCommandRecord& r = s.commandLog().back();
    EXPECT_EQ(r.name, c.command[1] == L't' ? L"TRIM" : L"EXTEND");
    std::wstring pickText = L"(" + handleText(before[1]) + L" " + std::to_wstring(int(c.pickX));
    EXPECT_EQ(r.answers.size(), 4u);
    if (r.answers.size() == 4) {
        EXPECT_EQ(r.answers[0], handleText(before[0]));
        EXPECT_EQ(r.answers[1], L"");
        EXPECT_EQ(r.answers[2].rfind(pickText, 0), 0u) << narrow(r.answers[2]);
        EXPECT_EQ(r.answers[3], L"");
    }
    EXPECT_EQ(r.outcome, L"ended");
    if (c.message)
        EXPECT_NE(s.transcript().find(c.message), std::wstring::npos) << narrow(s.transcript());
    else
        EXPECT_EQ(s.transcript().find(L"does not intersect"), std::wstring::npos);
    EXPECT_EQ(savedLines(s, dir), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimExtend, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == '-') ch = '_';
    return n;
});

struct FilletCase {
    const char* name;
    Seg a, b;
    std::vector<std::string> expected;
};

const FilletCase kFillets[] = {
    // Apart: both lines grow to the corner.
    {"extend-both", {0, 0, 8, 0}, {10, 2, 10, 10}, {"0,0-10,0", "10,0-10,10"}},
    // Crossing: each keeps its longer side (no pick point tells another).
    {"trim-both", {0, 0, 12, 0}, {10, -2, 10, 10}, {"0,0-10,0", "10,0-10,10"}},
    // One grows, one is cut; the corner lies before the first line's start.
    {"mixed", {4, 0, 12, 0}, {0, -3, 0, 9}, {"0,0-12,0", "0,0-0,9"}},
};

struct Fillet : ::testing::TestWithParam<FilletCase> {};

TEST_P(Fillet, RadiusZeroMeetsAtTheCorner) {
    const FilletCase& c = GetParam();
    HostSession s;
    ScratchDir dir;
    s.newDrawing();
    makeLine(c.a);
    makeLine(c.b);
    ASSERT_TRUE(s.setSysvar(L"FILLETRAD", L"0"));
    zds_name a, b;
    zcdbEntNext(nullptr, a);
    zcdbEntLast(b);
    auto before = s.entities();
    ASSERT_EQ(zcedCommand(RTSTR, L"_fillet", RTENAME, a, RTENAME, b, RTNONE), RTNORM);
    const ZwCommandRecord& r = s.commandLog().back();
    EXPECT_EQ(r.name, L"FILLET");
    EXPECT_EQ(r.answers, (std::vector<std::wstring>{handleText(before[0]), handleText(before[1])}));
    EXPECT_EQ(r.outcome, L"ended");
    EXPECT_EQ(savedLines(s, dir), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fillet, ::testing::ValuesIn(kFillets), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == '-') ch = '_';
    return n;
});

struct EditCommands : ::testing::Test {
    HostSession s;
    ScratchDir dir;
    void SetUp() override { s.newDrawing(); }
};

TEST_F(EditCommands, FilletOfParallelLinesOrWithARadiusChangesNothing) {
    makeLine({0, 0, 10, 0});
    makeLine({0, 5, 10, 5});
    makeLine({20, 0, 20, 10});
    zds_name a, b, c;
    zcdbEntNext(nullptr, a);
    zcdbEntNext(a, b);
    zcdbEntLast(c);
    ASSERT_EQ(zcedCommand(RTSTR, L"_fillet", RTENAME, a, RTENAME, b, RTNONE), RTNORM);
    EXPECT_NE(s.transcript().find(L"Lines are parallel."), std::wstring::npos);
    ASSERT_TRUE(s.setSysvar(L"FILLETRAD", L"2"));
    ASSERT_EQ(zcedCommand(RTSTR, L"_fillet", RTENAME, a, RTENAME, c, RTNONE), RTNORM);
    EXPECT_NE(s.transcript().find(L"radius of 0 only"), std::wstring::npos);
    // The Radius option sets FILLETRAD before the first pick.
    ASSERT_EQ(
        zcedCommand(RTSTR, L"_fillet", RTSTR, L"_R", RTREAL, 0.0, RTENAME, a, RTENAME, c, RTNONE),
        RTNORM);
    EXPECT_EQ(s.sysvar(L"FILLETRAD"), L"0");
    EXPECT_EQ(savedLines(s, dir), (std::vector<std::string>{"0,0-20,0", "0,5-10,5", "20,0-20,10"}));
}

TEST_F(EditCommands, PickListsOfAnotherShapeAreRefused) {
    makeLine({0, 0, 10, 0});
    zds_name e;
    zcdbEntLast(e);
    zds_point p = {1, 0, 0};
    size_t logged = s.commandLog().size();
    // An entity without its point, a point first, and a list left open.
    EXPECT_EQ(zcedCommand(RTSTR, L"_trim", RTENAME, e, RTSTR, L"", RTLB, RTENAME, e, RTLE, RTNONE),
              RTERROR);
    EXPECT_EQ(zcedCommand(RTSTR, L"_trim", RTENAME, e, RTSTR, L"", RTLB, RTPOINT, p, RTENAME, e,
                          RTLE, RTNONE),
              RTERROR);
    EXPECT_EQ(
        zcedCommand(RTSTR, L"_trim", RTENAME, e, RTSTR, L"", RTLB, RTENAME, e, RTPOINT, p, RTNONE),
        RTERROR);
    // A pick point that is not finite has no side.
    zds_point nan = {std::nan(""), 0, 0};
    EXPECT_EQ(zcedCommand(RTSTR, L"_trim", RTENAME, e, RTSTR, L"", RTLB, RTENAME, e, RTPOINT, nan,
                          RTLE, RTSTR, L"", RTNONE),
              RTERROR);
    EXPECT_EQ(s.commandLog().size(), logged); // nothing ran
}

TEST_F(EditCommands, TrimAndExtendFromAScriptAtPickedPoints) {
    makeBoundary(kLineA);
    makeLine({0, 0, 10, 0});
    makeLine({6, 2, 8, 2});
    std::wstring h = s.entities()[0].handle;
    // Trim the first line right of the boundary, then extend the second one leftwards.
    EXPECT_EQ(s.run(L"TRIM\nhandle " + h + L"\n\n8,0\n\nEXTEND\nhandle " + h + L"\n\n6.5,2\n\n"),
              0);
    EXPECT_EQ(savedLines(s, dir), (std::vector<std::string>{"5,-5-5,5", "0,0-5,0", "5,2-8,2"}));
}

// Only lines are cut, a pick needs its point, and the point is one of the current UCS.
TEST_F(EditCommands, WhatTrimCannotCutAndPicksInTheUcs) {
    makeBoundary(kLineA);
    zds_point c = {2, 0, 0};
    resbuf* rb = zcutBuildList(RTDXF0, L"ARC", 10, c, 40, 5.0, 50, 0.0, 51, 180.0, RTNONE);
    ASSERT_EQ(zcdbEntMake(rb), RTNORM);
    zcutRelRb(rb);
    makeLine({0, 0, 10, 0});
    zds_name boundary, arc, line;
    zcdbEntNext(nullptr, boundary);
    zcdbEntNext(boundary, arc);
    zcdbEntLast(line);
    zds_point onArc = {5, 4, 0}, ucsPick = {-2, 0, 0};
    s.clearTranscript();
    ASSERT_EQ(zcedCommand(RTSTR, L"_trim", RTENAME, boundary, RTSTR, L"", RTLB, RTENAME, arc,
                          RTPOINT, onArc, RTLE, RTENAME, line, RTSTR, L"", RTNONE),
              RTNORM);
    EXPECT_NE(s.transcript().find(L"Cannot trim that object."), std::wstring::npos);
    EXPECT_NE(s.transcript().find(L"Pick the object at a point."), std::wstring::npos);
    // The UCS moved 10 along x: (-2,0) there is (8,0) in the world, right of the boundary.
    s.setUcs(ZcGePoint3d(10, 0, 0), 0);
    ASSERT_EQ(zcedCommand(RTSTR, L"_trim", RTENAME, boundary, RTSTR, L"", RTLB, RTENAME, line,
                          RTPOINT, ucsPick, RTLE, RTSTR, L"", RTNONE),
              RTNORM);
    s.setUcs(ZcGePoint3d(0, 0, 0), 0);
    EXPECT_EQ(savedLines(s, dir), (std::vector<std::string>{"5,-5-5,5", "0,0-5,0"}));
}

TEST_F(EditCommands, MteditTakesTheEditorsAnswerOrIsCancelled) {
    zds_point at = {1, 2, 0};
    resbuf* rb = zcutBuildList(RTDXF0, L"MTEXT", 10, at, 40, 2.5, 1, L"old text", RTNONE);
    ASSERT_EQ(zcdbEntMake(rb), RTNORM);
    zcutRelRb(rb);
    zds_name m;
    zcdbEntLast(m);
    s.feed(L"mtext cancel\n");
    EXPECT_EQ(zcedCommand(RTSTR, L"_.MTEDIT", RTENAME, m, RTNONE), RTCAN);
    EXPECT_EQ(s.commandLog().back().outcome, L"cancelled");
    EXPECT_EQ(s.entities(L"MTEXT")[0].group(1)->text, L"old text");
    // No answer at all: the editor is cancelled too.
    EXPECT_EQ(zcedCommand(RTSTR, L"_.MTEDIT", RTENAME, m, RTNONE), RTCAN);
    s.feed(L"mtext new\\Ptext\n");
    EXPECT_EQ(zcedCommand(RTSTR, L"_.MTEDIT", RTENAME, m, RTNONE), RTNORM);
    const ZwCommandRecord& r = s.commandLog().back();
    EXPECT_EQ(r.name, L"MTEDIT");
    EXPECT_EQ(r.answers.back(), L"mtext new\\Ptext");
    EXPECT_EQ(r.outcome, L"ended");
    std::string path = dir.file("m.dxf");
    ASSERT_TRUE(s.save(std::wstring(path.begin(), path.end())));
    EXPECT_EQ(ezdxf(path, "print(msp.query('MTEXT')[0].text)"), "new\\Ptext\n");
    // From a script, the entity picked as "last".
    EXPECT_EQ(s.run(L"MTEDIT\nlast\nmtext from the script\n"), 0);
    EXPECT_EQ(s.entities(L"MTEXT")[0].group(1)->text, L"from the script");
    // An editor that ends with all its text removed erases the MText.
    EXPECT_EQ(s.run(L"MTEDIT\nlast\nmtext erase\n"), 0);
    EXPECT_TRUE(s.entities(L"MTEXT").empty());
    // A line is no multiline text: the command fails and the line stays.
    makeLine({0, 0, 1, 0});
    zcdbEntLast(m);
    s.feed(L"mtext x\n");
    EXPECT_EQ(zcedCommand(RTSTR, L"_.MTEDIT", RTENAME, m, RTNONE), RTERROR);
}

} // namespace
