/*
 * vrerror.cpp - the report path and its log.
 *
 *   VrReportError, VrSetErrorHook, VrSetLogFolder, VrDefaultErrorHook.
 *
 * A logged report is three parts appended to "zez.err" in the log folder: a time line
 * "<24-character local time> in <source>, line <n> (<level name> level)", the message line
 * indented by five spaces, and the dump as 32-bit words "%08lx ", eight to a line indented by
 * five spaces.  The time takes the fixed English form of the C library's asctime, so the log
 * reads the same whatever the locale.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vrstate.h"

/* Level names in the log, indexed by level; levels above the table log as its last entry. */
static constexpr const char* vrLevelNames[] = {
    "debug", "info", "advisory", "warning", "severe warning", "error", "fatal error",
};
static_assert(sizeof(vrLevelNames) / sizeof(vrLevelNames[0]) == VR_LEVEL_FATAL + 1);

static const char* vrLevelName(int32_t level) {
    return vrLevelNames[level > VR_LEVEL_FATAL ? VR_LEVEL_FATAL : level];
}

/* The 24 characters of asctime ("Fri Dec 12 12:43:45 2025") for the report's local time. */
static void vrFormatTime(char out[32]) {
    static constexpr const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = vrState.report.clock ? vrState.report.clock() : time(nullptr);
    struct tm t;
    if (!localtime_r(&now, &t)) {
        std::snprintf(out, 32, "%-24s", "(no time)");
        return;
    }
    std::snprintf(out, 32, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[t.tm_wday % 7],
                  months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_year + 1900);
}

/* The dump as words of four bytes, the last padded with zeros rather than read past the
 * caller's buffer. */
static void vrLogDump(FILE* log, const void* dump, int32_t length) {
    int32_t bytes = length < VR_LOG_DUMP_LIMIT ? length : VR_LOG_DUMP_LIMIT;
    if (bytes <= 0) return;
    const unsigned char* p = static_cast<const unsigned char*>(dump);
    int32_t words = (bytes + 3) / 4;
    for (int32_t i = 0; i < words; i++) {
        uint32_t word = 0;
        int32_t take = bytes - 4 * i < 4 ? bytes - 4 * i : 4;
        std::memcpy(&word, p + 4 * i, static_cast<size_t>(take));
        if (i % 8 == 0) std::fputs("     ", log);
        std::fprintf(log, "%08lx ", static_cast<unsigned long>(word));
        if (i % 8 == 7 || i == words - 1) std::fputc('\n', log);
    }
}

/* The log's path: the folder set, else $TMPDIR, else /tmp. */
static void vrLogPath(char* out, size_t size) {
    const char* folder = vrState.report.logFolder;
    if (!folder[0]) folder = std::getenv("TMPDIR");
    if (!folder || !folder[0]) folder = "/tmp";
    std::snprintf(out, size, "%s/%s", folder, VR_LOG_FILE);
}

static void vrLogReport(const char* source, long line, int32_t level, const char* message,
                        const void* dump, int32_t length) {
    char when[32];
    vrFormatTime(when);
    char path[VR_LOG_FOLDER_SIZE + sizeof VR_LOG_FILE + 1];
    vrLogPath(path, sizeof path);
    FILE* log = std::fopen(path, "a");
    if (!log) {
        if (!vrState.report.logAnnounced)
            std::fprintf(stderr, "%serror: Error log file %s cannot be opened.\n", VR_PROGRAM_NAME,
                         VR_LOG_FILE);
        vrState.report.logAnnounced = 1;
        return;
    }
    std::fprintf(log, "%.24s in %s, line %ld (%s level)\n", when, source ? source : "", line,
                 vrLevelName(level));
    std::fprintf(log, "     %s\n", message ? message : "Unspecified error");
    if (dump) vrLogDump(log, dump, length);
    std::fclose(log);
}

void VrReportError(const char* source, long line, int32_t level, int32_t code, const char* message,
                   const void* dump, int32_t length) {
    if (level < VR_LOG_THRESHOLD && level < VR_HOOK_THRESHOLD) return;
    if (level >= VR_LOG_THRESHOLD) vrLogReport(source, line, level, message, dump, length);
    if (level < VR_HOOK_THRESHOLD) return;
    VrReportState& r = vrState.report;
    r.lastErrorCode = code;
    /* A hook that reports again would call itself without end: the nested report unwinds. */
    if (r.inHook) throw VrFailure{level, code};
    r.inHook = 1;
    try {
        r.hook(level, message, dump, length);
    } catch (...) {
        r.inHook = 0;
        throw;
    }
    r.inHook = 0;
}

VrErrorHook VrSetErrorHook(VrErrorHook hook) {
    VrErrorHook previous = vrState.report.hook;
    vrState.report.hook = hook ? hook : VrDefaultErrorHook;
    return previous;
}

int32_t VrSetLogFolder(const char* folder) {
    if (!folder) folder = "";
    size_t length = std::strlen(folder);
    if (length >= sizeof vrState.report.logFolder) return 0;
    std::memcpy(vrState.report.logFolder, folder, length + 1);
    return 1;
}

void VrDefaultErrorHook(int32_t level, const char* message, const void* dump, int32_t length) {
    (void)message;
    (void)dump;
    (void)length;
    throw VrFailure{level, vrState.report.lastErrorCode};
}
