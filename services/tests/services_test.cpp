/*
 * services_test.cpp - the memory checkpoint hook answers 0 and hands every label and level,
 * in order, to the observer while one is set; the CALS relay answers 0 while nothing is lent;
 * clearing what the engine lent leaves the observers and the host's progress.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "reditsvc.h"

namespace {

std::vector<std::pair<std::string, int>> seen;

void observe(const char* label, int level) {
    seen.emplace_back(label ? label : "(null)", level);
}

TEST(MemoryCheckpoint, AnswersZeroAndTellsTheObserver) {
    seen.clear();
    EXPECT_EQ(MemoryCheckpoint("before", 2), 0) << "no observer";
    reditSvc.observeCheckpoint = observe;
    EXPECT_EQ(MemoryCheckpoint("first", 2), 0);
    EXPECT_EQ(MemoryCheckpoint(nullptr, 1), 0);
    reditSvc.observeCheckpoint = nullptr;
    EXPECT_EQ(MemoryCheckpoint("after", 2), 0);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"first", 2}, {"(null)", 1}}));
}

int32_t lentWriter(TPicture*, const char*) {
    return 1;
}

time_t fixedClock(void) {
    return 7;
}

TEST(Services, ClearingTheLentHooksKeepsTheObservers) {
    EXPECT_EQ(ServiceWriteCalsImage(nullptr, "x"), 0) << "nothing lent";
    reditSvc.started = 1;
    reditSvc.calsWriter = lentWriter;
    reditSvc.observeCheckpoint = observe;
    reditSvc.journalClock = fixedClock;
    EXPECT_EQ(ServiceWriteCalsImage(nullptr, "x"), 1);
    reditClearLentServices();
    EXPECT_EQ(reditSvc.started, 0);
    EXPECT_EQ(reditSvc.calsWriter, nullptr);
    EXPECT_EQ(ServiceWriteCalsImage(nullptr, "x"), 0);
    EXPECT_EQ(reditSvc.observeCheckpoint, &observe);
    EXPECT_EQ(reditSvc.journalClock, &fixedClock);
    reditSvc = reditServices{};
}

void meter(int32_t) {}
int textSeen(int, char**, double*, double*, int, int) {
    return 1;
}

/* The host's meter outlives a reset of the engine and makes the engine lend everything again
 * on its next call; the callbacks of a call under way go with the reset. */
TEST(Services, TheHostsProgressOutlivesTheLentHooks) {
    reditSvc.started = 1;
    reditSvc.text.text = textSeen;
    reditLendProgress(meter);
    EXPECT_EQ(reditSvc.started, 0) << "the next engine call hands the meter on";
    EXPECT_EQ(reditSvc.progress, &meter);
    reditSvc.started = 1;
    reditClearLentServices();
    EXPECT_EQ(reditSvc.progress, &meter);
    EXPECT_EQ(reditSvc.text.text, nullptr);
    reditSvc = reditServices{};
}

} // namespace
