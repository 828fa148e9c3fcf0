/*
 * vrerror_test.cpp - the report path: log lines under a fixed clock, thresholds, the hook and
 * the last error code, the dump, the one-time standard-error line, Err_Rtn, and unwinding to a
 * library entry without ending the process.
 */
#include <cstring>
#include <memory>

#include "vrtest.h"

namespace {

constexpr const char timeLine[] = "Fri Dec 12 12:43:45 2025 in tracelib/tests/report, line 12";

void report(int32_t level, int32_t code, const char* message, const void* dump = nullptr,
            int32_t length = 0) {
    VrReportError("tracelib/tests/report", 12, level, code, message, dump, length);
}

/* The dump words a reader of the log expects: host byte order, last word zero-padded. */
std::vector<std::string> dumpLines(const unsigned char* bytes, int32_t length) {
    std::vector<std::string> lines;
    int32_t words = (length + 3) / 4;
    std::string line;
    for (int32_t i = 0; i < words; i++) {
        unsigned char padded[4] = {0, 0, 0, 0};
        std::memcpy(padded, bytes + 4 * i, std::min<int32_t>(4, length - 4 * i));
        uint32_t word;
        std::memcpy(&word, padded, 4);
        char text[16];
        std::snprintf(text, sizeof text, "%08lx ", static_cast<unsigned long>(word));
        if (i % 8 == 0) line = "     ";
        line += text;
        if (i % 8 == 7 || i == words - 1) lines.push_back(line);
    }
    return lines;
}

using VrReport = VrLogTest;

TEST_F(VrReport, LevelsBelowTheLogWriteNothingAndCallNothing) {
    vrState.report.lastErrorCode = VR_ERR_RASTER;
    for (int32_t level : {-5, 0, 1})
        report(level, VR_ERR_MEMORY, "quiet");
    EXPECT_FALSE(std::filesystem::exists(VR_LOG_FILE));
    EXPECT_TRUE(vrSeenReports().empty());
    EXPECT_EQ(vrState.report.lastErrorCode, VR_ERR_RASTER);
}

TEST_F(VrReport, EachLevelLogsItsNameAndOnlySevereOnesReachTheHook) {
    struct Case {
        int32_t level;
        const char* name;
        int hook;
    } cases[] = {
        {VR_LEVEL_ADVISORY, "advisory", 0},     {VR_LEVEL_WARNING, "warning", 0},
        {VR_LEVEL_SEVERE, "severe warning", 1}, {VR_LEVEL_ERROR, "error", 1},
        {VR_LEVEL_FATAL, "fatal error", 1},     {9, "fatal error", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        std::filesystem::remove(VR_LOG_FILE);
        vrSeenReports().clear();
        vrState.report.lastErrorCode = VR_ERR_RASTER;
        report(c.level, VR_ERR_INTERNAL, "something happened");
        std::vector<std::string> expected = {std::string(timeLine) + " (" + c.name + " level)",
                                             "     something happened"};
        EXPECT_EQ(logLines(), expected);
        EXPECT_EQ(vrSeenReports().size(), static_cast<size_t>(c.hook));
        EXPECT_EQ(vrState.report.lastErrorCode, c.hook ? VR_ERR_INTERNAL : VR_ERR_RASTER);
        if (c.hook) {
            EXPECT_EQ(vrSeenReports()[0].level, c.level);
            EXPECT_EQ(vrSeenReports()[0].lastErrorCode, VR_ERR_INTERNAL); /* stored first */
        }
    }
}

TEST_F(VrReport, ReportsAppendAndANullMessageIsUnspecified) {
    report(VR_LEVEL_WARNING, VR_ERR_INTERNAL, "first");
    report(VR_LEVEL_WARNING, VR_ERR_INTERNAL, nullptr);
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "     first");
    EXPECT_EQ(lines[3], "     Unspecified error");
}

TEST_F(VrReport, DumpWordsEightToALineCutAt4096Bytes) {
    struct Case {
        int32_t length;
        size_t dumpLines;
    } cases[] = {{10, 1}, {32, 1}, {33, 2}, {4, 1}, {0, 0}, {-3, 0}, {5000, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::filesystem::remove(VR_LOG_FILE);
        vrSeenReports().clear();
        /* Exactly length bytes on the heap, so a read past the end shows under ASan. */
        std::unique_ptr<unsigned char[]> dump(new unsigned char[c.length > 0 ? c.length : 1]);
        for (int32_t i = 0; i < c.length; i++)
            dump[i] = static_cast<unsigned char>(i * 37 + 1);
        report(VR_LEVEL_FATAL, VR_ERR_MEMORY, "with a dump", dump.get(), c.length);
        std::vector<std::string> lines = logLines();
        ASSERT_EQ(lines.size(), 2 + c.dumpLines);
        std::vector<std::string> expected =
            dumpLines(dump.get(), std::min<int32_t>(std::max<int32_t>(c.length, 0), 4096));
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
        ASSERT_EQ(vrSeenReports().size(), 1u);
        EXPECT_EQ(vrSeenReports()[0].length, c.length);
        EXPECT_EQ(vrSeenReports()[0].lastErrorCode, VR_ERR_MEMORY);
    }
    /* The ten-byte dump in full: three words, the last holding two bytes. */
    std::filesystem::remove(VR_LOG_FILE);
    const unsigned char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    report(VR_LEVEL_FATAL, VR_ERR_MEMORY, "ten", ten, 10);
    uint32_t words[3] = {0, 0, 0};
    std::memcpy(words, ten, 10);
    char line[64];
    std::snprintf(line, sizeof line, "     %08lx %08lx %08lx ",
                  static_cast<unsigned long>(words[0]), static_cast<unsigned long>(words[1]),
                  static_cast<unsigned long>(words[2]));
    EXPECT_EQ(logLines().back(), line);
}

TEST_F(VrReport, UncreatableLogIsAnnouncedOncePerProcess) {
    std::filesystem::create_directory(VR_LOG_FILE); /* even root cannot open a folder to append */
    testing::internal::CaptureStderr();
    report(VR_LEVEL_WARNING, VR_ERR_INTERNAL, "one");
    report(VR_LEVEL_FATAL, VR_ERR_MEMORY, "two");
    report(VR_LEVEL_ADVISORY, VR_ERR_INTERNAL, "three");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ZEZerror: Error log file zez.err cannot be opened.\n");
    ASSERT_EQ(vrSeenReports().size(), 1u); /* the hook is still reached */
    EXPECT_EQ(vrSeenReports()[0].message, "two");
    EXPECT_EQ(vrState.report.lastErrorCode, VR_ERR_MEMORY);
}

/* The log goes to the folder set, else to the temporary folder; never to the current folder
 * unless that is the one named.  A name too long for the record changes nothing. */
TEST_F(VrReport, TheLogIsWrittenInTheLogFolderOrTheTemporaryFolder) {
    std::filesystem::path temp = folder / "temp", named = folder / "named";
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(named);
    const char* saved = std::getenv("TMPDIR");
    std::string previousTemp = saved ? saved : "";
    setenv("TMPDIR", temp.c_str(), 1);
    ASSERT_EQ(VrSetLogFolder(nullptr), 1);
    report(VR_LEVEL_WARNING, VR_ERR_INTERNAL, "to the temporary folder");
    ASSERT_EQ(VrSetLogFolder(named.c_str()), 1);
    std::string tooLong(VR_LOG_FOLDER_SIZE, 'x');
    EXPECT_EQ(VrSetLogFolder(tooLong.c_str()), 0);
    report(VR_LEVEL_WARNING, VR_ERR_INTERNAL, "to the named folder");
    if (saved)
        setenv("TMPDIR", previousTemp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_FALSE(std::filesystem::exists(VR_LOG_FILE));
    auto text = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    EXPECT_NE(text(temp / VR_LOG_FILE).find("     to the temporary folder\n"), std::string::npos);
    EXPECT_EQ(text(temp / VR_LOG_FILE).find("named"), std::string::npos);
    EXPECT_NE(text(named / VR_LOG_FILE).find("     to the named folder\n"), std::string::npos);
}

TEST_F(VrReport, ErrRtnFormatsBoundedAndNeverReturns) {
    std::string longMessage(300, 'm');
    struct Case {
        const char* message;
        int32_t code;
        std::string line;
    } cases[] = {
        {"juncproc in replace_junction", VR_INTERNAL_JUNCTION,
         "juncproc in replace_junction : Internal Error 59"},
        {"wrapped", -1, "wrapped : Internal Error 65535"},
        {"high bits dropped", 65536 + 58, "high bits dropped : Internal Error 58"},
        {longMessage.c_str(), 62, longMessage.substr(0, 207)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::filesystem::remove(VR_LOG_FILE);
        vrSeenReports().clear();
        /* The recording hook returns: Err_Rtn must still not come back. */
        EXPECT_THROW(Err_Rtn(c.message, c.code), VrFailure);
        std::vector<std::string> expected = {
            "Fri Dec 12 12:43:45 2025 in tracelib/source/vrerrrtn, line 51 (fatal error level)",
            "     " + c.line};
        EXPECT_EQ(logLines(), expected);
        ASSERT_EQ(vrSeenReports().size(), 1u);
        EXPECT_EQ(vrSeenReports()[0].level, VR_LEVEL_FATAL);
        EXPECT_EQ(vrSeenReports()[0].lastErrorCode, VR_ERR_INTERNAL);
    }
    vrSeenReports().clear();
    EXPECT_THROW(VrInternalError("checker"), VrFailure);
    ASSERT_EQ(vrSeenReports().size(), 1u);
    EXPECT_EQ(vrSeenReports()[0].message, "checker : Internal Error 57");
}

/* A library entry as the conversions are built: it builds in the pool and on the C++ heap,
 * a stage reports, and the entry frees what it built on the way out. */
int32_t sampleEntry(int32_t level, int32_t code, int internal) {
    int32_t result = vrRunGuarded([&]() -> int32_t {
        std::unique_ptr<int[]> scratch(new int[64]()); /* released while unwinding */
        if (!ZEL_heapCallocOGMM(1, 64) || !ZEL_mallocOGMM(64)) return VR_RESULT_MEMORY;
        if (internal) Err_Rtn("sample", VR_INTERNAL_ARC);
        report(level, code, "sample failure");
        return VR_RESULT_OK + scratch[0];
    });
    ZEL_releaseOGMMPool(0);
    return result;
}

TEST_F(VrReport, DefaultHookUnwindsToTheEntryWithItsResult) {
    EXPECT_EQ(VrSetErrorHook(nullptr), vrRecordingHook); /* null installs the default */
    EXPECT_EQ(vrState.report.hook, VrDefaultErrorHook);
    struct Case {
        int32_t level, code;
        int internal;
        int32_t result;
    } cases[] = {
        {VR_LEVEL_FATAL, VR_ERR_MEMORY, 0, VR_RESULT_MEMORY},
        {VR_LEVEL_SEVERE, VR_ERR_INTERNAL, 0, VR_RESULT_ERROR},
        {VR_LEVEL_ERROR, VR_ERR_RASTER, 0, VR_RESULT_ERROR},
        {VR_LEVEL_WARNING, VR_ERR_MEMORY, 0, VR_RESULT_OK}, /* below the hook: goes on */
        {VR_LEVEL_WARNING, VR_ERR_MEMORY, 1, VR_RESULT_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level * 100 + c.code * 10 + c.internal);
        EXPECT_EQ(sampleEntry(c.level, c.code, c.internal), c.result);
        EXPECT_EQ(vrState.report.inHook, 0);
    }
}

/* A hook that reports again: the nested report unwinds instead of calling the hook again. */
void reenteringHook(int32_t, const char*, const void*, int32_t) {
    vrSeenReports().push_back({0, "re-entered", 0, vrState.report.lastErrorCode});
    report(VR_LEVEL_FATAL, VR_ERR_MEMORY, "from the hook");
}

TEST_F(VrReport, HookThatReportsAgainUnwinds) {
    VrSetErrorHook(reenteringHook);
    EXPECT_EQ(sampleEntry(VR_LEVEL_SEVERE, VR_ERR_INTERNAL, 0), VR_RESULT_MEMORY);
    EXPECT_EQ(vrSeenReports().size(), 1u);
    EXPECT_EQ(vrState.report.inHook, 0);
    EXPECT_EQ(logLines().size(), 4u); /* both reports are logged */
    VrSetErrorHook(vrRecordingHook);
    report(VR_LEVEL_SEVERE, VR_ERR_INTERNAL, "later");
    EXPECT_EQ(vrSeenReports().size(), 2u); /* the hook is reached again afterwards */
}

} // namespace
