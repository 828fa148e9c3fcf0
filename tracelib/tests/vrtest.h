/*
 * vrtest.h - fixtures for the vectoriser's tests.
 *
 * VrTest starts every case from the library state at load and brackets it as the raster edit
 * engine brackets a working call: the work heap entered and the pool created before, both gone
 * after, with no heap outliving the case.  VrLogTest also runs the case in a folder of its own
 * (its log folder and current folder, as test cases run in parallel), under a fixed clock
 * and time zone, with a hook that records reports and returns.
 */
#ifndef ZELRAST_TRACELIB_TESTS_VRTEST_H
#define ZELRAST_TRACELIB_TESTS_VRTEST_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rast.h"
#include "vrstate.h"

class VrTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vrResetState();
        heapFailAfter(0);
        rastClearError();
        baseHeaps = heapLiveHeaps();
        ASSERT_EQ(rastHeapEnter(), 1);
        ASSERT_EQ(ZEL_initOGMMPool(), 1);
    }
    void TearDown() override {
        heapFailAfter(0);
        ZEL_destroyOGMMPool();
        rastHeapLeave();
        vrResetState();
        EXPECT_EQ(heapLiveHeaps(), baseHeaps) << "a heap outlived the case";
    }
    long baseHeaps = 0;
};

/* One report as the hook saw it, with the last error code at the time of the call. */
struct VrSeenReport {
    int32_t level;
    std::string message;
    int32_t length;
    int32_t lastErrorCode;
};

inline std::vector<VrSeenReport>& vrSeenReports() {
    static std::vector<VrSeenReport> seen;
    return seen;
}

/* A hook that records the report and returns. */
inline void vrRecordingHook(int32_t level, const char* message, const void*, int32_t length) {
    vrSeenReports().push_back(
        {level, message ? message : "(null)", length, vrState.report.lastErrorCode});
}

class VrLogTest : public VrTest {
  protected:
    static time_t fixedClock(void) { return 1765543425; /* Fri Dec 12 12:43:45 2025 UTC */ }

    void SetUp() override {
        VrTest::SetUp();
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::path(testing::TempDir()) /
                 (std::string("tracelib_") + info->test_suite_name() + "_" + info->name() + "_" +
                  std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        ASSERT_EQ(VrSetLogFolder(folder.c_str()), 1);
        setenv("TZ", "UTC", 1);
        tzset();
        vrState.report.clock = fixedClock;
        vrSeenReports().clear();
        VrSetErrorHook(vrRecordingHook);
    }
    void TearDown() override {
        VrSetLogFolder(nullptr);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
        vrSeenReports().clear();
        VrTest::TearDown();
    }

    /* The log's text; empty when there is none. */
    static std::string logText() {
        std::ifstream in(VR_LOG_FILE);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        std::istringstream in(logText());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::filesystem::path folder, previous;
};

#endif
