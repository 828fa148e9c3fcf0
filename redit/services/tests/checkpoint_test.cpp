/*
 * checkpoint_test.cpp - the memory checkpoint hook answers 0 and hands every label and level,
 * in order, to the observer while one is set.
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
    reditObserveCheckpoint = observe;
    EXPECT_EQ(MemoryCheckpoint("first", 2), 0);
    EXPECT_EQ(MemoryCheckpoint(nullptr, 1), 0);
    reditObserveCheckpoint = nullptr;
    EXPECT_EQ(MemoryCheckpoint("after", 2), 0);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"first", 2}, {"(null)", 1}}));
}

} // namespace
