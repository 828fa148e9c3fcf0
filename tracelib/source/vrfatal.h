/*
 * vrfatal.h - the fatal report of the raster-to-skeleton stages.
 *
 * A stage that cannot go on reports at VR_LEVEL_FATAL and must never resume: an installed hook
 * may return, so the report is followed by the unwinding the default hook would have done.
 */
#ifndef ZELRAST_TRACELIB_VRFATAL_H
#define ZELRAST_TRACELIB_VRFATAL_H

#include "vrerror.h"

[[noreturn]] inline void vrFatalReport(const char* source, long line, int32_t code,
                                       const char* message) {
    VrReportError(source, line, VR_LEVEL_FATAL, code, message, nullptr, 0);
    throw VrFailure{VR_LEVEL_FATAL, code};
}

#endif
