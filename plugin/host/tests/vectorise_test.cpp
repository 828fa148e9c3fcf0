// The conversions' progress in the stand-in host: start-up, and only start-up, lends the engine
// the status-bar meter.  The engine hands it to the vectoriser (redit's convert tests follow it
// there).
#include <vector>

#include "frametest.h"
#include "host/entry.h"
#include "reditsvc.h"

namespace {

class Vectorising : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        reditLendProgress(nullptr);
    }
    void TearDown() override {
        reditLendProgress(nullptr);
        FrameTest::TearDown();
    }
};

TEST_F(Vectorising, StartUpLendsTheStatusBarMeter) {
    EXPECT_EQ(reditSvc.progress, nullptr);
    attachPlugin();
    ASSERT_NE(reditSvc.progress, nullptr);
    EXPECT_EQ(reditSvc.started, 0) << "the engine hands it on at its next call";
    for (int percent : {90, 91, 100})
        reditSvc.progress(percent);
    EXPECT_EQ(host->progressPositions(), (std::vector<int>{90, 91, 100}));
}

TEST_F(Vectorising, OnlyStartUpLendsTheMeter) {
    PluginResetState();
    EXPECT_EQ(reditSvc.progress, nullptr) << "the installers lend nothing";
    attachPlugin();
    EXPECT_NE(reditSvc.progress, nullptr);
}

} // namespace
