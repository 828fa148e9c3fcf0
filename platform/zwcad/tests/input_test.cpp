// input_test.cpp - the input functions against scripted answers: every zcedInitGet flag and
// keyword rule with the result codes callers rely on, then points, distances, angles, strings,
// jigs and the input point manager.
#include "testutil.h"
#include "zwhost_session.h"

#include <array>
#include <cmath>

namespace {

// Scripts the user's side of a command line and checks what the host's input calls make of it.
// Each test queues answer lines on its own HostSession with feed, calls an input function that
// consumes them, and compares the result code, the value and the transcript of prompts and
// refusals. Plain questions run as rows of one table through a single parameterized body; tests
// needing several calls or callbacks use the shared fixture. An answer that is refused leaves the
// question open, so the next queued line answers it again. zcedInitGet has to come right before
// the question it is meant for.
enum Fn { kPoint, kReal, kInt, kDist, kAngle, kKword };

// One row is one question. All answer lines but the last are normally the refused ones: with
// RSG_NONULL, "\n4,5\n" means Enter is turned down with the message and 4,5 then gives RTNORM with
// x = 4.
struct InputCase {
    const char* name;
    Fn fn;
    int flags;
    const wchar_t* keywords; // null: no keywords
    const wchar_t* answers;  // script lines
    int rc;
    // Compared just when rc is RTNORM and the function is not kKword; in other rows the 0 is
    // filler.
    double value;           // RTNORM of numbers; x of points
    // Null skips the check, while L"" is a real expectation: the keyword buffer must come back
    // empty.
    const wchar_t* text;    // zcedGetInput after RTKWORD, the keyword of zcedGetKword
    const wchar_t* message; // expected in the transcript (refusal), or null
};

// Names must stay unique, since they become test names. Some rows pin a conversion as well as a
// code: "angle-deg" answers -90 and expects 1.5 pi, the same direction counted as a positive
// angle, and "int-range" refuses 2.5 and 40000 before accepting -32768, the lowest value allowed.
const InputCase kCases[] = {
    // Empty answers and RSG_NONULL.
    {"point-enter", kPoint, 0, nullptr, L"\n", RTNONE, 0, nullptr, nullptr},
    {"point-nonull", kPoint, RSG_NONULL, nullptr, L"\n4,5\n", RTNORM, 4, nullptr,
     L"Point or option keyword required."},
    {"real-enter", kReal, 0, nullptr, L"\n", RTNONE, 0, nullptr, nullptr},
    {"real-nonull", kReal, RSG_NONULL, nullptr, L"\n2\n", RTNORM, 2, nullptr,
     L"Requires numeric value."},
    {"int-enter", kInt, 0, nullptr, L"\n", RTNONE, 0, nullptr, nullptr},
    {"kword-enter", kKword, 0, L"Yes No", L"\n", RTNONE, 0, L"", nullptr},
    {"kword-nonull", kKword, RSG_NONULL, L"Yes No", L"\nn\n", RTNORM, 0, L"No",
     L"Invalid option keyword."},
    // Zero and negative.
    {"real-nozero", kReal, RSG_NOZERO, nullptr, L"0\n-3\n", RTNORM, -3, nullptr,
     L"Value must be nonzero."},
    {"real-noneg", kReal, RSG_NONEG, nullptr, L"-1\n0\n", RTNORM, 0, nullptr,
     L"Value must be positive."},
    {"real-nozero-noneg", kReal, RSG_NOZERO | RSG_NONEG, nullptr, L"0\n-1\n7.5\n", RTNORM, 7.5,
     nullptr, L"Value must be positive and nonzero."},
    {"dist-noneg-typed", kDist, RSG_NONEG, nullptr, L"-2\n2\n", RTNORM, 2, nullptr,
     L"Value must be positive."},
    {"int-nozero", kInt, RSG_NOZERO, nullptr, L"0\n12\n", RTNORM, 12, nullptr,
     L"Value must be nonzero."},
    // Keywords: leading capitals are the shortest abbreviation, no capitals means whole word,
    // inner capitals may be typed alone, "_" picks the global list.
    {"kw-abbrev", kPoint, 0, L"Undo Close", L"u\n", RTKWORD, 0, L"Undo", nullptr},
    {"kw-two-caps", kPoint, 0, L"LType", L"l\nlty\n", RTKWORD, 0, L"LType", L"Invalid point."},
    {"kw-lower-whole", kPoint, 0, L"none", L"non\nnone\n", RTKWORD, 0, L"none", L"Invalid point."},
    {"kw-inner-caps", kKword, 0, L"eXit", L"ex\nx\n", RTNORM, 0, L"eXit",
     L"Invalid option keyword."},
    {"kw-local-global", kKword, 0, L"Ja Nein _ Yes No", L"n\n", RTNORM, 0, L"No", nullptr},
    {"kw-global-typed", kReal, 0, L"Ja Nein _ Yes No", L"_yes\n", RTKWORD, 0, L"Yes", nullptr},
    {"kw-real", kReal, 0, L"Box", L"b\n", RTKWORD, 0, L"Box", nullptr},
    {"kw-int", kInt, 0, L"All", L"a\n", RTKWORD, 0, L"All", nullptr},
    {"kw-dist", kDist, RSG_NONEG | RSG_NOZERO, L"Reference", L"R\n", RTKWORD, 0, L"Reference",
     nullptr},
    // Arbitrary text with RSG_OTHER, refused without it.
    {"other-point", kPoint, RSG_OTHER, L"Undo", L"250\n", RTKWORD, 0, L"250", nullptr},
    {"other-kword", kKword, RSG_OTHER, L"Yes No", L"perhaps\n", RTNORM, 0, L"perhaps", nullptr},
    {"no-other", kReal, 0, nullptr, L"abc\n1\n", RTNORM, 1, nullptr, L"Requires numeric value."},
    // Cancel, and answers running out.
    {"cancel-point", kPoint, 0, nullptr, L"^C\n", RTCAN, 0, nullptr, L"*Cancel*"},
    {"cancel-kword", kKword, 0, L"Yes", L"^C\n", RTCAN, 0, nullptr, nullptr},
    {"exhausted", kReal, 0, nullptr, L"", RTCAN, 0, nullptr, nullptr},
    // An answer the host fails to take: every kind of input answers RTERROR.
    {"error-point", kPoint, 0, nullptr, L"^E\n", RTERROR, 0, nullptr, L"*Error*"},
    {"error-real", kReal, 0, nullptr, L"^E\n", RTERROR, 0, nullptr, nullptr},
    {"error-int", kInt, 0, nullptr, L"^E\n", RTERROR, 0, nullptr, nullptr},
    {"error-dist", kDist, 0, nullptr, L"^E\n", RTERROR, 0, nullptr, nullptr},
    {"error-dist-second", kDist, 0, nullptr, L"0,0\n^E\n", RTERROR, 0, nullptr, nullptr},
    {"error-angle", kAngle, 0, nullptr, L"^E\n", RTERROR, 0, nullptr, nullptr},
    {"error-kword", kKword, 0, L"Yes", L"^E\n", RTERROR, 0, nullptr, nullptr},
    // Plain values.
    {"point-3d", kPoint, 0, nullptr, L"1.5,-2,3\n", RTNORM, 1.5, nullptr, nullptr},
    {"int-range", kInt, 0, nullptr, L"2.5\n40000\n-32768\n", RTNORM, -32768, nullptr,
     L"Requires an integer between -32768 and 32767."},
    {"angle-deg", kAngle, 0, nullptr, L"-90\n", RTNORM, 1.5 * M_PI, nullptr, nullptr},
    {"dist-two-points", kDist, 0, nullptr, L"0,0\n3,4\n", RTNORM, 5, nullptr, L"Second point: "},
};

class InputFunctions : public ::testing::TestWithParam<InputCase> {};

// The switch reduces point, real, integer, distance and angle answers to one double, so a single
// comparison serves them; keywords go through text instead.
TEST_P(InputFunctions, ResultCodeValueAndRefusals) {
    const InputCase& c = GetParam();
    HostSession s;
    s.newDrawing();
    s.feed(c.answers);
    zcedInitGet(c.flags, c.keywords);
    double value = 0;
    int rc = RTERROR;
    // Starts as a marker no row expects, so "kword-enter" passes only if zcedGetKword itself
    // emptied the buffer.
    wchar_t text[64] = L"?";
    switch (c.fn) {
    case kPoint: {
        zds_point p = {0, 0, 0};
        rc = zcedGetPoint(nullptr, L"Point: ", p);
        value = p[0];
        break;
    }
    case kReal:
        rc = zcedGetReal(L"Real: ", &value);
        break;
    case kInt: {
        int i = 0;
        rc = zcedGetInt(L"Int: ", &i);
        value = i;
        break;
    }
    case kDist:
        rc = zcedGetDist(nullptr, L"Dist: ", &value);
        break;
    case kAngle:
        rc = zcedGetAngle(nullptr, L"Angle: ", &value);
        break;
    case kKword:
        rc = zcedGetKword(L"Kword: ", text, 64);
        break;
    }
    EXPECT_EQ(rc, c.rc) << narrow(s.transcript());
    // zcedGetKword reports a keyword as RTNORM, not RTKWORD, and leaves value unused, hence the
    // exclusion.
    if (rc == RTNORM && c.fn != kKword) {
        EXPECT_NEAR(value, c.value, 1e-12);
    }
    // The point and number functions only signal that a keyword came; its text has to be fetched
    // with zcedGetInput afterwards.
    if (c.text && rc == RTKWORD) {
        wchar_t got[64];
        ASSERT_EQ(zcedGetInput(got, 64), RTNORM);
        EXPECT_EQ(std::wstring(got), c.text);
    }
    // Also covers RTNONE, where the text is expected to be empty.
    if (c.text && c.fn == kKword && rc != RTCAN) {
        EXPECT_EQ(std::wstring(text), c.text);
    }
    if (c.message) {
        EXPECT_NE(s.transcript().find(c.message), std::wstring::npos) << narrow(s.transcript());
    }
}

// GoogleTest parameter names may hold only letters, digits and underscores, so "point-enter" is
// turned into "point_enter".
INSTANTIATE_TEST_SUITE_P(Table, InputFunctions, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == '-') ch = '_';
    return n;
});

// GoogleTest builds a new fixture object for each test, so queued answers, the UCS and the
// transcript never carry over from one test to the next.
struct Fixture : ::testing::Test {
    HostSession s;
    void SetUp() override { s.newDrawing(); }
};

using Input = Fixture;

TEST_F(Input, InitGetAppliesToTheNextCallOnly) {
    s.feed(L"\n3\n\n");
    double v = 0;
    zcedInitGet(RSG_NONULL, nullptr);
    // First call: Enter refused, then 3. Second call: Enter accepted.
    EXPECT_EQ(zcedGetReal(L"A: ", &v), RTNORM);
    EXPECT_EQ(v, 3);
    // Had RSG_NONULL stayed in force, this Enter would be refused and the script would run out,
    // giving RTCAN instead of RTNONE.
    EXPECT_EQ(zcedGetReal(L"B: ", &v), RTNONE);
}

TEST_F(Input, PointsRelativeToTheLastPointAndThroughTheUcs) {
    s.feed(L"2,2\n@1,1\n");
    zds_point p, q;
    ASSERT_EQ(zcedGetPoint(nullptr, L"P: ", p), RTNORM);
    // "@1,1" is an offset from the last point: (2,2) + (1,1) = (3,3).
    ASSERT_EQ(zcedGetPoint(p, L"Q: ", q), RTNORM);
    EXPECT_EQ(ZcGePoint3d(q[0], q[1], q[2]), ZcGePoint3d(3, 3, 0));
    // In a UCS turned by 90 degrees at (10,0), UCS (1,0) is world (10,1).
    s.setUcs(ZcGePoint3d(10, 0, 0), M_PI / 2);
    resbuf ucs, wcs;
    // The coordinate systems are passed as short integers in result buffers: 1 for the UCS, 0 for
    // the world.
    ucs.restype = wcs.restype = RTSHORT;
    ucs.resval.rint = 1, wcs.resval.rint = 0;
    zds_point in = {1, 0, 0}, out;
    ASSERT_EQ(zcedTrans(in, &ucs, &wcs, 0, out), RTNORM);
    EXPECT_NEAR(out[0], 10, 1e-12);
    EXPECT_NEAR(out[1], 1, 1e-12);
    ASSERT_EQ(zcedTrans(in, &ucs, &wcs, 1, out), RTNORM); // a displacement is only turned
    EXPECT_NEAR(out[0], 0, 1e-12);
    EXPECT_NEAR(out[1], 1, 1e-12);
    resbuf bad;
    // 7 names no coordinate system, so the call must fail rather than fall back to one.
    bad.restype = RTSHORT, bad.resval.rint = 7;
    EXPECT_EQ(zcedTrans(in, &bad, &wcs, 0, out), RTERROR);
}

// With a base given, one answer point is enough. From (1,1) to (4,5) is (3,4), length 5; from
// (1,1) to (1,3) is straight up, pi/2.
TEST_F(Input, DistanceAndAngleFromABasePoint) {
    zds_point base = {1, 1, 0};
    double d = 0, a = 0;
    s.feed(L"4,5\n1,3\n");
    ASSERT_EQ(zcedGetDist(base, L"D: ", &d), RTNORM);
    EXPECT_DOUBLE_EQ(d, 5);
    ASSERT_EQ(zcedGetAngle(base, L"A: ", &a), RTNORM);
    EXPECT_DOUBLE_EQ(a, M_PI / 2);
}

// The first argument decides whether a blank ends the answer (0) or belongs to it (1). The first
// fed line therefore serves two calls, the second line one.
TEST_F(Input, StringsEndAtABlankUnlessCrOnly) {
    wchar_t buf[32];
    s.feed(L"abc def\nabc def\n\n");
    ASSERT_EQ(zcedGetString(0, L"S: ", buf, 32), RTNORM);
    EXPECT_STREQ(buf, L"abc");
    ASSERT_EQ(zcedGetString(0, L"S: ", buf, 32), RTNORM); // the rest of the line
    EXPECT_STREQ(buf, L"def");
    ASSERT_EQ(zcedGetString(1, L"S: ", buf, 32), RTNORM);
    EXPECT_STREQ(buf, L"abc def");
    ASSERT_EQ(zcedGetString(1, L"S: ", buf, 32), RTNORM); // Enter: the empty string
    EXPECT_STREQ(buf, L"");
    wchar_t small[4];
    s.feed(L"toolong\n");
    // Four characters of room hold three and the terminator, so "toolong" is cut to "too", and the
    // code tells the caller so.
    EXPECT_EQ(zcedGetString(1, L"S: ", small, 4), RTINPUTTRUNCATED);
    EXPECT_STREQ(small, L"too");
}

// The script line is queued first yet answered second: typed text goes ahead of it, and the script
// line stays queued for the next question.
TEST_F(Input, CommandLineTextIsTakenBeforeTheScript) {
    s.feed(L"1,1\n");
    zwTypeCommandLineText(L"5,6");
    zwTypeCommandLineText(L" "); // the blank ends the typed answer
    zds_point p;
    ASSERT_EQ(zcedGetPoint(nullptr, L"P: ", p), RTNORM);
    EXPECT_EQ(ZcGePoint3d(p[0], p[1], p[2]), ZcGePoint3d(5, 6, 0));
    ASSERT_EQ(zcedGetPoint(nullptr, L"P: ", p), RTNORM);
    EXPECT_EQ(ZcGePoint3d(p[0], p[1], p[2]), ZcGePoint3d(1, 1, 0));
}

// The point filter may move every point answer; context reactors see each point input begin
// and end, with the flags and keywords of the question.
struct MoveFilter : ZcEdInputPointFilter {
    // Counts point answers only; a keyword answer must leave it alone.
    int calls = 0;
    Zcad::ErrorStatus processInputPoint(const ZcEdInputPoint& in,
                                        ZcEdInputPointFilterResult& out) override {
        calls++;
        EXPECT_TRUE(in.pointComputed());
        // Shifts x by 0.5, so an answer of 1,1 reaches the caller as 1.5,1 and shows that the
        // filter's result was used.
        out.setNewPoint(in.computedPoint() + ZcGeVector3d(0.5, 0, 0));
        return Zcad::eOk;
    }
};
struct Context : ZcEdInputContextReactor {
    // Two entries per question, begin then end: 0 and 1 belong to the first question, 2 and 3 to
    // the second.
    std::vector<std::wstring> log;
    void beginGetPoint(const ZcGePoint3d*, const wchar_t* prompt, int flags,
                       const wchar_t* kw) override {
        log.push_back(L"begin " + std::wstring(prompt) + L" " + std::to_wstring(flags) + L" " + kw);
    }
    void endGetPoint(int status, const ZcGePoint3d& p, const wchar_t*) override {
        log.push_back(L"end " + std::to_wstring(status) + L" " + std::to_wstring(p.x));
    }
};

TEST_F(Input, PointFilterAndContextReactors) {
    ZcEdInputPointManager* ipm = s.document()->inputPointManager();
    MoveFilter f1, f2;
    Context ctx;
    ASSERT_EQ(ipm->registerPointFilter(&f1), Zcad::eOk);
    // There is one filter slot; a second registration is refused and the first filter stays
    // current.
    EXPECT_EQ(ipm->registerPointFilter(&f2), Zcad::eAlreadyActive);
    EXPECT_EQ(ipm->currentPointFilter(), &f1);
    ASSERT_EQ(ipm->addInputContextReactor(&ctx), Zcad::eOk);
    s.feed(L"1,1\nU\n");
    zds_point p;
    zcedInitGet(RSG_NONULL, L"Undo");
    ASSERT_EQ(zcedGetPoint(nullptr, L"P: ", p), RTNORM);
    EXPECT_DOUBLE_EQ(p[0], 1.5);
    zcedInitGet(0, L"Undo");
    // The filtered point serves as the base and also as the result buffer. "U" is a keyword here,
    // so the filter is not called again.
    EXPECT_EQ(zcedGetCorner(p, L"C: ", p), RTKWORD);
    EXPECT_EQ(f1.calls, 1);
    ASSERT_EQ(ctx.log.size(), 4u);
    // The prompt ends in a blank and the log adds another, hence two; the 1 is RSG_NONULL.
    EXPECT_EQ(ctx.log[0], L"begin P:  1 Undo");
    // 5100 is RTNORM. The x of 1.5 shows that reactors are told the point after filtering.
    EXPECT_EQ(ctx.log[1], L"end 5100 1.500000");
    // -5005 is RTKWORD. Only the start is compared, as the point that goes with a keyword is not
    // part of what is tested.
    EXPECT_EQ(ctx.log[3].substr(0, 10), L"end -5005 ");
    // The filter and the reactor are locals known to the manager by address, so both must be taken
    // off before the test returns.
    EXPECT_EQ(ipm->revokePointFilter(), Zcad::eOk);
    EXPECT_EQ(ipm->revokePointFilter(), Zcad::eNotRegistered);
    EXPECT_EQ(ipm->removeInputContextReactor(&ctx), Zcad::eOk);
}

// A jig that follows the cursor and reports no change when a sample repeats.
struct LineJig : ZcEdJig {
    ZcDbLine line;
    // Starts far from any scripted point, so the first sample is never mistaken for a repeat.
    ZcGePoint3d last{-1e9, 0, 0};
    int samples = 0, updates = 0;
    DragStatus sampler() override {
        samples++;
        ZcGePoint3d p;
        DragStatus st = acquirePoint(p, ZcGePoint3d::kOrigin);
        // Compared before the status is passed on, and last is left as it was, so update has
        // nothing new to apply.
        if (p.isEqualTo(last)) return kNoChange;
        last = p;
        return st;
    }
    bool update() override {
        updates++;
        line.setEndPoint(last);
        return true;
    }
    // The jig keeps ownership: the pointer leads to its own member and is good only while the jig
    // lives. The cast is needed because the method is const.
    ZcDbEntity* entity() const override { return const_cast<ZcDbLine*>(&line); }
};

TEST_F(Input, JigSamplesThenEndsOnAPoint) {
    LineJig jig;
    jig.setDispPrompt(L"End %s: ", L"point");
    // "drag" lines are cursor samples and the bare point is the pick. Of the four samples the
    // second repeats, leaving updates for (1,1), (2,2) and (3,4).
    s.feed(L"drag 1,1\ndrag 1,1\ndrag 2,2\n3,4\n");
    EXPECT_EQ(jig.drag(), ZcEdJig::kNormal);
    EXPECT_EQ(jig.samples, 4);
    EXPECT_EQ(jig.updates, 3); // the repeated sample answered kNoChange
    EXPECT_EQ(jig.line.endPoint(), ZcGePoint3d(3, 4, 0));
    EXPECT_NE(s.transcript().find(L"End point: "), std::wstring::npos);
    struct Case {
        const wchar_t* answers;
        ZcEdJig::DragStatus status;
    };
    // Ways to end without a point. "w" abbreviates Width, the second keyword of the list, hence
    // kKW2; a script that runs out counts as a cancel.
    const Case ends[] = {{L"\n", ZcEdJig::kNull},
                         {L"^C\n", ZcEdJig::kCancel},
                         {L"drag 5,5\nw\n", ZcEdJig::kKW2},
                         {L"", ZcEdJig::kCancel}};
    for (const Case& c : ends) {
        // A new jig each time, so last and the keyword list start afresh.
        LineJig j;
        j.setKeywordList(L"Arc Width");
        s.feed(c.answers);
        EXPECT_EQ(j.drag(), c.status) << narrow(c.answers);
    }
}

// Global because the sampler is a plain function pointer with no argument for caller data; a test
// has to clear it before dragging.
std::vector<std::array<double, 3>> g_dragSamples;
int recordDragSample(zds_point point, zds_matrix matrix) {
    g_dragSamples.push_back({point[0], point[1], point[2]});
    EXPECT_EQ(matrix[0][0], 1); // handed over as the identity
    EXPECT_EQ(matrix[0][3], 0);
    return RTNORM;
}

// A set is dragged: every cursor sample and the final point reach the sampler, the final
// point is the answer, and the drawing is not changed.
TEST_F(Input, DragGenSamplesThenAnswersThePoint) {
    zds_name ss;
    // Two null names make a new, empty selection set.
    ASSERT_EQ(zcedSSAdd(nullptr, nullptr, ss), RTNORM);
    g_dragSamples.clear();
    s.feed(L"drag 1,2\n3,4\n");
    zds_point at = {0, 0, 0};
    EXPECT_EQ(zcedDragGen(ss, L"Drag: ", 0, recordDragSample, at), RTNORM);
    // Checked before the further drags below, which append to the same vector.
    EXPECT_EQ(g_dragSamples, (std::vector<std::array<double, 3>>{{1, 2, 0}, {3, 4, 0}}));
    EXPECT_EQ(at[0], 3);
    EXPECT_EQ(at[1], 4);
    EXPECT_NE(s.transcript().find(L"Drag: "), std::wstring::npos);
    s.feed(L"\n");
    EXPECT_EQ(zcedDragGen(ss, L"Drag: ", 0, recordDragSample, at), RTNONE);
    s.feed(L"^C\n");
    EXPECT_EQ(zcedDragGen(ss, L"Drag: ", 0, recordDragSample, at), RTCAN);
    zcedSSFree(ss);
    EXPECT_EQ(zcedDragGen(ss, L"Drag: ", 0, recordDragSample, at), RTERROR); // freed
    EXPECT_EQ(zcedDragGen(nullptr, L"Drag: ", 0, recordDragSample, at), RTERROR);
}

TEST_F(Input, ProgressPositionsAreRecorded) {
    zcedSetStatusBarProgressMeter(L"Converting", 0, 100);
    for (int p : {0, 50, 100})
        EXPECT_EQ(zcedSetStatusBarProgressMeterPos(p), 0);
    zcedRestoreStatusBar();
    // Exactly the three positions set: neither setting up the meter at 0 nor restoring the status
    // bar adds an entry or clears the record.
    EXPECT_EQ(s.progressPositions(), (std::vector<int>{0, 50, 100}));
}

} // namespace
