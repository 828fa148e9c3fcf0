/*
 * vrerror.h - the one report path of the vectoriser and the cleaning library, and its log.
 *
 * VrReportError appends a report of level VR_LOG_THRESHOLD or above to the log "zez.err" in the
 * log folder: the one VrSetLogFolder named, else the temporary folder ($TMPDIR, else /tmp), so
 * that no run leaves a log in whatever folder it was started from.  The log is opened and
 * closed around each report; when it cannot be opened, one line on the standard error stream
 * per process says so.  From VR_HOOK_THRESHOLD on it stores the
 * code as the last error code and calls the error hook.
 *
 * Unwinding: no report ever ends the process.  The default hook throws a VrFailure carrying the
 * level and the code; every entry of the library (and of the cleaning library) catches it,
 * frees what it built and returns its failure result: VR_RESULT_MEMORY for VR_ERR_MEMORY,
 * VR_RESULT_ERROR otherwise (vrRunGuarded does the catching).  An installed hook may return,
 * and the reporting stage then goes on (the parameter getters return their fallback value);
 * Err_Rtn never goes on: it throws when its hook returns.  A report made while the hook runs
 * does not call the hook again: it throws.
 */
#ifndef ZELRAST_TRACELIB_VRERROR_H
#define ZELRAST_TRACELIB_VRERROR_H

#include <cstdint>
#include <ctime>

#include "vrdefs.h"

/* The error hook: (level, message or null, dump or null, dump length in bytes). */
typedef void (*VrErrorHook)(int32_t level, const char* message, const void* dump, int32_t length);

/* The clock of the log's time lines; null uses time().  Tests set a fixed clock. */
typedef time_t (*VrClockFunc)(void);

/* What the default hook and Err_Rtn throw to unwind to the nearest library entry. */
struct VrFailure {
    int32_t level;
    int32_t code;
};

constexpr int32_t VR_LOG_FOLDER_SIZE = 1024; /* bytes of the log folder's name, its end included */

/* The report's part of the library state (vrstate.h). */
struct VrReportState {
    VrErrorHook hook;                   /* never null */
    int32_t lastErrorCode;              /* code of the last report that reached the hook */
    int32_t logAnnounced;               /* 1 once the log's open failure went to standard error */
    int32_t inHook;                     /* 1 while the hook runs */
    VrClockFunc clock;                  /* null: time() */
    char logFolder[VR_LOG_FOLDER_SIZE]; /* empty: the temporary folder */
};

constexpr const char VR_LOG_FILE[] = "zez.err";
constexpr const char VR_PROGRAM_NAME[] = "ZEZ"; /* "zez", upper case, heads the stderr line */
constexpr int32_t VR_LOG_DUMP_LIMIT = 4096;     /* bytes of a dump written to the log */

/* Reports a failure from source (the module's name, written to the log unchanged) at line.
 * The dump, when given, is logged as 32-bit words in host byte order, eight per line, its last
 * word padded with zero bytes.  Returns only below VR_HOOK_THRESHOLD or when the hook returns. */
void VrReportError(const char* source, long line, int32_t level, int32_t code, const char* message,
                   const void* dump, int32_t length);

/* Names the folder the log is written in; null or empty goes back to the temporary folder.
 * 0, and the folder unchanged, for a name that does not fit VR_LOG_FOLDER_SIZE. */
int32_t VrSetLogFolder(const char* folder);

/* Installs a hook (null installs the default one) and returns the previous one. */
VrErrorHook VrSetErrorHook(VrErrorHook hook);

/* Throws VrFailure {level, last error code}. */
[[noreturn]] void VrDefaultErrorHook(int32_t level, const char* message, const void* dump,
                                     int32_t length);

/* Internal error: reports "<message> : Internal Error <code as unsigned 16-bit>" (cut to 207
 * characters) at VR_LEVEL_FATAL with VR_ERR_INTERNAL, and never returns. */
[[noreturn]] void Err_Rtn(const char* message, int32_t code);

/* Err_Rtn with VR_INTERNAL_GENERAL. */
[[noreturn]] void VrInternalError(const char* message);

/* The result an entry returns after a report unwound it. */
constexpr int32_t vrFailureResult(const VrFailure& failure) {
    return failure.code == VR_ERR_MEMORY ? VR_RESULT_MEMORY : VR_RESULT_ERROR;
}

/* Runs an entry's body (returning int32_t) and turns a report that unwinds it into the entry's
 * failure result.  The body frees what it built through destructors or its own clean-up before
 * the failure leaves it; nothing escapes. */
template <typename Body> int32_t vrRunGuarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const VrFailure& failure) {
        return vrFailureResult(failure);
    }
}

#endif
