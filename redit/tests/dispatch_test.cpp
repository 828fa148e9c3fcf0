/*
 * dispatch_test.cpp - RasterEdit over every code: the work heap around work codes only, the
 * nesting count, levels of the work heap opened by other code around or inside a call, the
 * safe-state gate, result numbers, and the answer of the commands that later families provide.
 */
#include <cstdlib>
#include <map>

#include "engine_fixture.h"
#include "vrstate.h"

namespace {

struct Seen {
    int calls = 0;
    bool heapAlive = false;
    bool poolAlive = false;
    int32_t depth = 0;
};
Seen seen;

void observe(int32_t) {
    seen.calls++;
    seen.heapAlive = rastHeap != nullptr;
    seen.poolAlive = vrState.pool.heap != nullptr;
    seen.depth = reditState.reditDepth;
}

const int32_t stateCodes[] = {15, 25, 29, 30, 31, 33, 36, 37,  53,  54, 55,
                              56, 57, 58, 59, 67, 68, 87, 101, 102, 113};

bool isStateCode(int32_t code) {
    for (int32_t c : stateCodes)
        if (c == code) return true;
    return false;
}

/* The answer of every code run on an engine without a picture, with an all-zero record.
 * Codes not listed answer 0. */
const std::map<int32_t, int32_t> expectedResult = {
    /* built here */
    {41, 23},
    {71, 7}, /* the snap finds nothing on a white work picture */
    {55, 23},
    {101, 20},
    {102, 20},
    {113, 31},
#if ZELRAST_WITH_OCR
    /* the pattern-set commands: no name to open, no set with identifier 0 to close */
    {91, 19},
    {94, 24},
#endif
    /* files, cut and paste, transforms and drawing: no name, no picture, no scaled target;
     * the drawing codes draw nothing and the selection transforms find no picks (0) */
    {2, 19},
    {5, 20},
    {8, 19},
    {21, 23}, /* factors of 0 are refused before the selection is looked at */
    {22, 20},
    {23, 20},
    {48, 7},
    {49, 20},
    {62, 20},
    {63, 20},
    {64, 20},
    {109, 20},
    /* provided by later families: the failure number of their command */
    {16, 14},
    {31, 18},
    {86, 23},
#if !ZELRAST_WITH_OCR
    {89, 24},
    {90, 24},
    {91, 24},
    {92, 24},
    {93, 24},
    {94, 24},
#endif
    {95, 20},
    {96, 7},
#if ZELRAST_WITH_OCR
    /* no dictionaries to set up or save; the references dropped */
    {100, 19},
#else
    {98, 2},
    {99, 6},
    {100, 1},
#endif
#if !ZELRAST_WITH_TIDYKIT
    {106, 27},
    {107, 27},
    {108, 27},
    {111, 27},
    {112, 27},
#endif
};

class Dispatch : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        unsetenv("ZELTRACE");
        seen = Seen{};
        reditSvc.observeWork = observe;
    }
    /* A picture with a row of ink, zoomed onto a 64 x 64 canvas drawn through span, so that
     * a redraw calls span while the call holds the work heap. */
    void showInkThrough(rastSpanFunc span) {
        ASSERT_EQ(create(64, 64), 0);
        ASSERT_EQ(writeRow(3, "########"), 0);
        aHandleFunction f = {};
        f.span = span;
        ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &f), 0);
        aHandleZoom z = {{0, 0, 64, 64}, 64, 64, 0, 0};
        ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
    }
    alignas(16) unsigned char record[512] = {};
};

TEST_F(Dispatch, EveryCodeHeapDepthAndResult) {
    for (int32_t code = -5; code <= 114; code++) {
        if (code == REDIT_SAFE_STATE) continue; /* permanent; its own test */
        SCOPED_TRACE(code);
        seen = Seen{};
        memset(record, 0, sizeof record);
        int32_t result = RasterEdit(code, record);
        auto e = expectedResult.find(code);
        EXPECT_EQ(result, e == expectedResult.end() ? 0 : e->second);
        if (isStateCode(code)) {
            EXPECT_EQ(seen.calls, 0) << "a state code ran inside a work heap";
        } else {
            EXPECT_EQ(seen.calls, 1);
            EXPECT_TRUE(seen.heapAlive);
            EXPECT_TRUE(seen.poolAlive) << "the vectoriser's pool belongs to every work call";
            EXPECT_EQ(seen.depth, 1);
        }
        EXPECT_EQ(rastHeap, nullptr);
        EXPECT_EQ(vrState.pool.heap, nullptr);
        EXPECT_EQ(reditState.reditDepth, 0);
    }
}

TEST_F(Dispatch, NullRecordIsRefusedByCommandsThatReadOne) {
    const int32_t codes[] = {29, 30, 33, 35, 41, 54, 55, 56, 57, 58, 59, 72, 87, 88, 101, 102, 113};
    for (int32_t code : codes)
        EXPECT_EQ(RasterEdit(code, nullptr), REDIT_RES_BAD_VALUE) << code;
    EXPECT_EQ(reditState.reditDepth, 0);
    EXPECT_EQ(rastHeap, nullptr);
}

TEST_F(Dispatch, WorkHeapFailureAnswers27AndRestoresDepth) {
    heapFailAfter(1);
    EXPECT_EQ(RasterEdit(REDIT_REDRAW, nullptr), REDIT_RES_MEMORY);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(reditState.reditDepth, 0);
    EXPECT_EQ(rastHeap, nullptr);
    heapFailAfter(1);
    aHandleStatus status;
    EXPECT_EQ(RasterEdit(REDIT_STATUS, &status), REDIT_OK) << "state codes need no heap";
    heapFailAfter(0);
}

TEST_F(Dispatch, PoolFailureAnswers27WithTheWorkHeapGone) {
    heapFailAfter(2); /* the work heap is made, the pool's heap is not */
    EXPECT_EQ(RasterEdit(REDIT_REDRAW, nullptr), REDIT_RES_MEMORY);
    heapFailAfter(0);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(rastHeap, nullptr);
    EXPECT_EQ(vrState.pool.heap, nullptr);
    EXPECT_EQ(reditState.reditDepth, 0);
}

/* A display callback that calls the engine again while a redraw holds the work heap. */
HeapHandle outerHeap = nullptr;
int32_t innerDepth = -1;
int32_t innerResult = -1;
bool innerKeptHeap = false;

void nestingSpan(int32_t, int32_t, int32_t) {
    if (innerResult != -1) return;
    outerHeap = rastHeap;
    aHandleBounds bounds;
    innerResult = RasterEdit(REDIT_BOUNDS, &bounds);
    innerKeptHeap = rastHeap == outerHeap && rastHeap != nullptr && vrState.pool.heap != nullptr;
    innerDepth = reditState.reditDepth;
}

TEST_F(Dispatch, NestedCallFromCallbackKeepsTheHeapOfTheOuterCall) {
    ASSERT_NO_FATAL_FAILURE(showInkThrough(nestingSpan));
    innerResult = -1;
    EXPECT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
    EXPECT_EQ(innerResult, 0);
    EXPECT_TRUE(innerKeptHeap);
    EXPECT_EQ(innerDepth, 1);
    EXPECT_EQ(reditState.reditDepth, 0);
    EXPECT_EQ(rastHeap, nullptr);
    EXPECT_EQ(vrState.pool.heap, nullptr) << "the outermost call ends the pool";
}

/* Code that brackets its own work with a level of the work heap, run inside an engine call
 * (by the work observer) and, later in the call, a display callback that needs the heap. */
struct Bracket {
    HeapHandle before = nullptr, afterLeave = nullptr, inSpan = nullptr;
    int entered = 0;
    bool spanAllocated = false;
};
Bracket bracket;

void bracketOwnWork(int32_t) {
    bracket.before = rastHeap;
    bracket.entered = rastHeapEnter();
    rastHeapLeave();
    bracket.afterLeave = rastHeap;
}

void spanNeedsHeap(int32_t, int32_t, int32_t) {
    if (bracket.inSpan) return;
    bracket.inSpan = rastHeap;
    bracket.spanAllocated = AllocRastMemory(64) != nullptr;
}

TEST_F(Dispatch, LevelsOpenedAroundOrInsideACallNeverEndItsHeap) {
    ASSERT_NO_FATAL_FAILURE(showInkThrough(spanNeedsHeap));

    /* inside: enter then leave in the observer, before the redraw runs */
    reditSvc.observeWork = bracketOwnWork;
    bracket = Bracket{};
    EXPECT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
    EXPECT_EQ(bracket.entered, 1);
    ASSERT_NE(bracket.before, nullptr);
    EXPECT_EQ(bracket.afterLeave, bracket.before) << "the inner leave ended the engine's heap";
    EXPECT_EQ(bracket.inSpan, bracket.before);
    EXPECT_TRUE(bracket.spanAllocated);
    EXPECT_EQ(rastHeap, nullptr) << "the outermost call still ends its heap";

    /* around: a caller holding a level keeps its heap (and its blocks) across the call */
    reditSvc.observeWork = observe;
    ASSERT_EQ(rastHeapEnter(), 1);
    HeapHandle held = rastHeap;
    void* block = AllocRastMemory(32);
    ASSERT_NE(block, nullptr);
    aHandleBounds b;
    EXPECT_EQ(RasterEdit(REDIT_BOUNDS, &b), 0);
    EXPECT_TRUE(seen.heapAlive);
    EXPECT_EQ(rastHeap, held);
    EXPECT_EQ(heapFree(rastHeap, block), 1) << "the caller's block survived the call";
    rastHeapLeave();
    EXPECT_EQ(rastHeap, nullptr);
}

TEST_F(Dispatch, SafeStateRunsOnlyStateCodesAndSixWorkCodes) {
    ASSERT_EQ(create(40, 70), 0);
    ASSERT_EQ(writeRow(5, "..##"), 0);
    ASSERT_EQ(RasterEdit(REDIT_SAFE_STATE, nullptr), REDIT_RES_SAFE_STATE);
    EXPECT_EQ(reditState.safeState, 1);
    EXPECT_NE(reditState.curPicture, nullptr) << "the picture is kept";
    EXPECT_EQ(reditState.selPicture, nullptr);
    EXPECT_EQ(reditState.pickDeltaA, nullptr);
    EXPECT_EQ(reditState.pickDeltaB, nullptr);
    EXPECT_EQ(reditState.curPicture->undoList, nullptr) << "undo records dropped";

    /* every work code still takes the heap; only the six safe ones act */
    for (int32_t code = -5; code <= 114; code++) {
        if (isStateCode(code) || code == REDIT_CLOSE) continue;
        SCOPED_TRACE(code);
        seen = Seen{};
        memset(record, 0, sizeof record);
        int32_t result = RasterEdit(code, record);
        EXPECT_EQ(seen.calls, 1);
        int32_t expected = code == REDIT_SAVE ? REDIT_RES_FILE : 0;
        EXPECT_EQ(result, expected);
        EXPECT_EQ(reditState.reditDepth, 0);
    }
    /* a safe work code acts: the bounds of the ink */
    aHandleBounds b;
    EXPECT_EQ(RasterEdit(REDIT_BOUNDS, &b), 0);
    EXPECT_EQ(b.picture.ymin, 5);
    EXPECT_EQ(b.picture.ymax, 5);
    /* a creation does nothing any more, the state codes still act */
    aHandleCreate c = {10, 10, 200, 200};
    EXPECT_EQ(RasterEdit(REDIT_CREATE, &c), 0);
    aHandleStatus st;
    EXPECT_EQ(RasterEdit(REDIT_STATUS, &st), 0);
    EXPECT_EQ(st.width, 70);
    EXPECT_EQ(writeRow(6, "#"), 0);
    /* and the picture can still be closed */
    EXPECT_EQ(RasterEdit(REDIT_CLOSE, nullptr), 0);
    EXPECT_EQ(reditState.curPicture, nullptr);
    EXPECT_EQ(RasterEdit(REDIT_SAFE_STATE, nullptr), REDIT_RES_SAFE_STATE);
}

TEST_F(Dispatch, ErrorCellIsClearedOnEveryCall) {
    rastErrorCode = RAST_ERR_DATA;
    aHandleStatus st;
    RasterEdit(REDIT_STATUS, &st);
    EXPECT_EQ(rastGetError(), 0);
}

TEST_F(Dispatch, CommandNamesFollowTheCodes) {
    EXPECT_STREQ(reditCommandName(REDIT_LOAD), "REDIT_LOAD");
    EXPECT_STREQ(reditCommandName(REDIT_WRITE_ROW_BITS), "REDIT_WRITE_ROW_BITS");
    EXPECT_STREQ(reditCommandName(REDIT_RESET_DPI), "REDIT_RESET_DPI");
    EXPECT_EQ(reditCommandName(18), nullptr);
    EXPECT_EQ(reditCommandName(-1), nullptr);
    EXPECT_EQ(reditCommandName(114), nullptr);
}

} // namespace
