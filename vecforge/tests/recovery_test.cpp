/*
 * recovery_test.cpp - the front end's ways out: memory failures at every allocation, reports
 * and signals at every stage, and what a conversion leaves behind (hook, signal handlers,
 * pool blocks, the database chain).
 */
#include <csignal>
#include <memory>

#include "cadtest.h"
#include "refmodel.h"
#include "tpicture.h"
#include "vftest.h"

namespace {

using Picture = refmodel::PicturePtr;

/* A small page of three objects: a bar, a ring and a cross. */
Picture smallPage() {
    refmodel::Bitmap b(120, 160);
    auto bar = cad::polyline({{10, 20}, {150, 20}});
    auto ring = cad::ringShape({50, 75}, 25);
    auto cross = cad::polyline({{100, 50}, {150, 110}});
    auto cross2 = cad::polyline({{100, 110}, {150, 50}});
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++)
            if (bar(x, y) <= 1.5 || ring(x, y) <= 1.5 || cross(x, y) <= 2 || cross2(x, y) <= 2)
                b.set(x, y, 1);
    return Picture(refmodel::toPicture(b));
}

int seenSignal = 0;
void testHandler(int signal) {
    seenSignal = signal;
}

constexpr int kSignals[] = {SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM};

/* Installs the test's own handler for the six signals and puts the old ones back after. */
class RecoveryTest : public RastMapTest {
  protected:
    void SetUp() override {
        RastMapTest::SetUp();
        struct sigaction mine {};
        mine.sa_handler = testHandler;
        sigemptyset(&mine.sa_mask);
        for (int i = 0; i < 6; i++)
            sigaction(kSignals[i], &mine, &saved[i]);
        seenSignal = 0;
    }
    void TearDown() override {
        for (int i = 0; i < 6; i++)
            sigaction(kSignals[i], &saved[i], nullptr);
        RastMapTest::TearDown();
    }

    /* The conversion put back the hook and every handler, and left no record or frame. */
    void expectRestored(const char* where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(VrSetErrorHook(vrRecordingHook), vrRecordingHook);
        for (int s : kSignals) {
            struct sigaction now {};
            sigaction(s, nullptr, &now);
            EXPECT_EQ(now.sa_handler, testHandler) << "signal " << s;
        }
        EXPECT_EQ(heapLiveBlocks(vrState.pool.heap), 0) << "pool blocks left";
        EXPECT_EQ(vrState.db.root.next, nullptr);
        EXPECT_EQ(vrState.driver.vrPendingResult, nullptr);
        EXPECT_EQ(vrState.driver.vrPendingDatabase, nullptr);
        EXPECT_EQ(vrState.driver.vrPendingObjects, nullptr);
    }

    struct sigaction saved[6];
};

TEST_F(RecoveryTest, SuccessRestoresHookAndHandlers) {
    Picture p = smallPage();
    ASSERT_EQ(convert(p.get()), VR_RESULT_OK);
    EXPECT_FALSE(seenVectors().empty());
    ZEL_releaseOGMMPool(0);
    expectRestored("after success");
    raise(SIGTERM); /* the test's handler, not the front end's jump */
    EXPECT_EQ(seenSignal, SIGTERM);
}

TEST_F(RecoveryTest, EveryFailingAllocationGivesTheMemoryResult) {
    Picture p = smallPage();
    failEachAllocation([&] { return convert(p.get()); },
                       [&](int32_t result) {
                           EXPECT_EQ(result, VR_RESULT_MEMORY);
                           EXPECT_EQ(vrState.report.lastErrorCode, VR_ERR_MEMORY);
                           expectRestored("after the failure");
                       });
    /* and the process goes on converting */
    seenVectors().clear();
    EXPECT_EQ(convert(p.get()), VR_RESULT_OK);
    EXPECT_FALSE(seenVectors().empty());
}

/* What the progress function does at one percent: a report of some code, or a signal. */
struct Injection {
    int32_t percent;
    int32_t code;   /* a level-6 report of this code, or 0 */
    int32_t signal; /* a signal, or 0 */
};
Injection injection;

void injectingProgress(int32_t percent) {
    if (percent != injection.percent) return;
    if (injection.code)
        VrReportError("test", 1, VR_LEVEL_FATAL, injection.code, "injected", nullptr, 0);
    if (injection.signal) raise(injection.signal);
}

TEST_F(RecoveryTest, ReportsAndSignalsAtEveryStageEndTheConversion) {
    Picture p = smallPage();
    rastSetVectorizeProgress(recordPercent);
    ASSERT_EQ(convert(p.get()), VR_RESULT_OK);
    std::vector<int32_t> percents = seenPercents();
    ASSERT_FALSE(percents.empty());
    rastSetVectorizeProgress(injectingProgress);
    for (int32_t percent : percents) {
        struct Case {
            Injection injection;
            int32_t result;
        } cases[] = {{{percent, VR_ERR_INTERNAL, 0}, VR_RESULT_ERROR},
                     {{percent, VR_ERR_RASTER, 0}, VR_RESULT_ERROR},
                     {{percent, VR_ERR_MEMORY, 0}, VR_RESULT_MEMORY},
                     {{percent, 0, SIGTERM}, VR_RESULT_ERROR},
                     {{percent, 0, SIGSEGV}, VR_RESULT_ERROR}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "at " << percent << ", code " << c.injection.code
                                            << ", signal " << c.injection.signal);
            injection = c.injection;
            rastMapResetState(); /* each run reports the same driver percents */
            rastSetVectorizeProgress(injectingProgress);
            seenVectors().clear();
            EXPECT_EQ(convert(p.get()), c.result);
            ZEL_releaseOGMMPool(0);
            EXPECT_EQ(seenSignal, 0) << "the test's handler saw the signal";
            if (percent < 100) {
                EXPECT_TRUE(seenVectors().empty());
            }
            expectRestored("after the injection");
        }
    }
}

/* The output function raises a signal at its second record. */
int outputCalls = 0;
int signallingOutput(int32_t code, void* data) {
    recordVector(code, data);
    if (++outputCalls == 2) raise(SIGINT);
    return 0;
}

TEST_F(RecoveryTest, SignalFromTheOutputFunctionGivesError) {
    Picture p = smallPage();
    outputCalls = 0;
    EXPECT_EQ(convert(p.get(), signallingOutput), VR_RESULT_ERROR);
    EXPECT_EQ(seenVectors().size(), 2u);
    ZEL_releaseOGMMPool(0);
    expectRestored("after the signal");
    EXPECT_EQ(seenSignal, 0);
    /* the next conversion runs whole */
    seenVectors().clear();
    EXPECT_EQ(convert(p.get()), VR_RESULT_OK);
    EXPECT_GT(seenVectors().size(), 2u);
}

} // namespace
