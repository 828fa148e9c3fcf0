/*
 * client_test.cpp - the typed entrance: a record that does not match its code does not
 * compile, the optional records take both forms, a code chosen at run time with the wrong
 * record is refused before the engine sees it (nothing journalled), and a typed call reaches
 * the engine exactly as the bare entry does.
 */
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_fixture.h"
#include "reditclient.h"

namespace {

// A requires-expression turns a call that would not compile into false, so a refusal can itself be
// asserted. This holds only while reditCall refuses through its signature or constraints; a
// static_assert inside its body would go unnoticed here.
template <reditCommand C, class R> constexpr bool takesRecord = requires(R& r) {
    reditCall<C>(r);
};
// Kept apart from takesRecord because both can hold for one code, as REDIT_AUTODESKEW shows below.
template <reditCommand C> constexpr bool takesNothing = requires {
    reditCall<C>();
};

static_assert(takesRecord<REDIT_LOAD, aHandleLoad>);
static_assert(!takesRecord<REDIT_LOAD, aHandleSave>, "a record of another code");
static_assert(!takesRecord<REDIT_WINDOW, aHandleInside>, "same layout, other code");
static_assert(!takesNothing<REDIT_LOAD>, "a code that needs its record");
static_assert(takesNothing<REDIT_ERASE>);
static_assert(!takesRecord<REDIT_ERASE, aHandleWindow>, "a code without a record");
static_assert(takesRecord<REDIT_GET_DEFAULTS, aHandlereditDefaults>, "the packet's other name");
static_assert(takesRecord<REDIT_AUTOCLEAN, reditClean>);
/* the records a caller may leave out */
static_assert(takesNothing<REDIT_AUTODESKEW> && takesRecord<REDIT_AUTODESKEW, aHandleAutoDeskew>);
static_assert(takesNothing<REDIT_CANVAS> && takesRecord<REDIT_CANVAS, aHandleCanvas>);
static_assert(std::is_same_v<decltype(reditCall<REDIT_ERASE>()), reditResult>);

template <reditCommand C, class R> constexpr bool bindsRecord = requires(R& r) {
    reditBind<C>(r);
};
static_assert(bindsRecord<REDIT_LINE, aHandleLine> && !bindsRecord<REDIT_LINE, aHandleArc>);
// False when the constructor is missing and also when it is inaccessible from here.
template <class T> constexpr bool madeFromCodeAndPointer = requires(reditCommand c, void* p) {
    T(c, p);
};
static_assert(!madeFromCodeAndPointer<reditRequest>, "only reditBind makes a request");

// The code is a function argument here, not a template argument, so the same check can serve codes
// known only at run time.
static_assert(reditRecordFits<aHandlePoint>(REDIT_WIDTH));
static_assert(reditRecordFits<aHandlePoint>(REDIT_CENTER));
static_assert(!reditRecordFits<aHandleLine>(REDIT_POINT));
static_assert(reditRecordFits<aHandlePolygon>(REDIT_PINSIDE), "one layout for the polygon picks");
// The run-time check is the looser one: it accepts a window record for REDIT_CROSSING, which the
// typed call refuses.
static_assert(reditRecordFits<aHandleWindow>(REDIT_CROSSING) &&
              !takesRecord<REDIT_CROSSING, aHandleWindow>);
// A record type of void stands for passing no record.
static_assert(reditRecordFits<void>(REDIT_ALL) && !reditRecordFits<void>(REDIT_WINDOW));
static_assert(!reditRecordFits<void>(18) && !reditRecordFits<void>(114), "codes without a row");

class Client : public EngineTest {
  protected:
    // The process id keeps test processes running side by side out of each other's journal. The
    // file is removed first because the tests of one process share the path, and leftover lines
    // would satisfy a later search.
    void SetUp() override {
        EngineTest::SetUp();
        path = testing::TempDir() + "redit_client_" + std::to_string(getpid()) + ".txt";
        std::remove(path.c_str());
        setenv("ZELTRACE", path.c_str(), 1);
        journalOff = 0;
        journalFirst = 0;
    }
    void TearDown() override {
        unsetenv("ZELTRACE");
        journalOff = 0;
        journalFirst = 1;
        std::remove(path.c_str());
        EngineTest::TearDown();
    }
    // Reads the file afresh on each call, so lines written since the last call are included. A
    // file that does not exist gives an empty string.
    std::string journal() const {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string path;
};

TEST_F(Client, TypedCallsReachTheEngineAsTheBareEntry) {
    aHandleCreate create = {40, 30, 300, 300};
    EXPECT_EQ(reditCall<REDIT_CREATE>(create), REDIT_OK);
    aHandleStatus status = {};
    EXPECT_EQ(reditCall<REDIT_STATUS>(status), REDIT_OK);
    EXPECT_EQ(status.width, 40);
    EXPECT_EQ(status.height, 30);
    EXPECT_EQ(reditCall<REDIT_REMOVE>(), REDIT_RES_NO_PICKS);
    // The status is cleared after binding, so the 40 found after run() must have been written into
    // the caller's own record, not into a copy.
    const reditRequest bound = reditBind<REDIT_STATUS>(status);
    status = {};
    EXPECT_EQ(bound.code(), REDIT_STATUS);
    EXPECT_EQ(bound.run(), REDIT_OK);
    EXPECT_EQ(status.width, 40);
    EXPECT_EQ(reditCall<REDIT_AUTODESKEW>(), reditCall<REDIT_AUTODESKEW>());
    EXPECT_NE(journal().find("    RasterEdit(REDIT_CREATE, &aHandleCreate);\n"), std::string::npos);
    EXPECT_NE(journal().find("    RasterEdit(REDIT_REMOVE, NULL);\n"), std::string::npos);
}

TEST_F(Client, RunTimeCodesWithTheWrongRecordNeverReachTheEngine) {
    aHandleLine line = {};
    aHandlePoint point = {};
    // The five calls run in order while this array is initialised, so all are over before the loop
    // starts and the journal is read.
    struct Case {
        const char* what;
        reditResult result;
        bool journalled;
    } cases[] = {
        {"line record for a point", reditCallCode(REDIT_POINT, &line), false},
        {"no record for a window", reditCallCode(REDIT_WINDOW), false},
        {"a code without a row", reditCallCode(static_cast<reditCommand>(18)), false},
        {"point record for the width", reditCallCode(REDIT_WIDTH, &point), true},
        {"no record for select-all", reditCallCode(REDIT_ALL), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only refused calls have a fixed result; for the other two the journal shows that they
        // arrived.
        if (!c.journalled) {
            EXPECT_EQ(c.result, REDIT_RES_BAD_VALUE);
        }
    }
    const std::string text = journal();
    EXPECT_EQ(text.find("RasterEdit(REDIT_POINT"), std::string::npos);
    EXPECT_EQ(text.find("RasterEdit(REDIT_WINDOW"), std::string::npos);
    EXPECT_EQ(text.find("Unknown command = 18"), std::string::npos);
    // These two matches also prove that the journal was being written, without which the absences
    // above would mean nothing.
    EXPECT_NE(text.find("RasterEdit(REDIT_WIDTH, &aHandlePoint);"), std::string::npos);
    EXPECT_NE(text.find("RasterEdit(REDIT_ALL, NULL);"), std::string::npos);
}

} // namespace
