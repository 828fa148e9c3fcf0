// The vectoriser's progress in the stand-in host: start-up points it at the status-bar meter,
// and a reset of the plug-in state keeps it so.
#include <vector>

#include "frame/framestate.h"
#include "frametest.h"
#include "rast.h"
#include "rastmap.h"
#include "tpicture.h"
#include "vrpool.h"

namespace {

class Vectorising : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        rastMapResetState();
    }
    void TearDown() override {
        rastMapResetState();
        FrameTest::TearDown();
    }
    void attach() { attachPlugin(); }
    // One bar, converted as a working engine call would: work heap and pool around it.
    static int32_t convertBar() {
        TPicture* p = AllocTPicture(40, 120);
        const sline runs[] = {10, 110, -1, -1};
        for (uint32_t row = 18; row < 22; row++)
            WriteSlineTPicture(p, row, runs, 1);
        rastHeapEnter();
        ZEL_initOGMMPool();
        int32_t result = rastCadVectorize(p, {.orthoTolerance = 10.0,
                                              .gridTolerance = 10.0,
                                              .composedSegments = 1,
                                              .output = nullptr});
        ZEL_destroyOGMMPool();
        rastHeapLeave();
        FreeTPicture(p);
        return result;
    }
};

TEST_F(Vectorising, ProgressReachesTheStatusBarMeter) {
    EXPECT_EQ(frame().frameDuties.setVectorizeProgress, rastSetVectorizeProgress);
    attach();
    ASSERT_EQ(convertBar(), 0);
    EXPECT_EQ(host->progressPositions(), (std::vector<int>{90, 91, 93, 94, 95, 97, 99, 100}));
}

TEST_F(Vectorising, ResetStateInstallsTheDutyAgain) {
    frame().frameDuties.setVectorizeProgress = nullptr;
    FrameResetState();
    EXPECT_EQ(frame().frameDuties.setVectorizeProgress, rastSetVectorizeProgress);
}

} // namespace
