/*
 * vrerrrtn.cpp - internal errors: a fixed-form report of the highest level that never returns.
 *
 *   Err_Rtn, VrInternalError.
 *
 * The text is formatted into a buffer of fixed size and cut there; the report goes out under
 * this module's name and a fixed line, so that internal errors read alike in the log whoever
 * found them.
 */
#include <cstdio>

#include "vrstate.h"

static constexpr const char vrErrRtnSource[] = "tracelib/source/vrerrrtn";
static constexpr long vrErrRtnLine = 51;
static constexpr size_t vrErrRtnBuffer = 208;

void Err_Rtn(const char* message, int32_t code) {
    char text[vrErrRtnBuffer];
    std::snprintf(text, sizeof text, "%s : Internal Error %d", message ? message : "",
                  static_cast<int>(static_cast<uint16_t>(code)));
    VrReportError(vrErrRtnSource, vrErrRtnLine, VR_LEVEL_FATAL, VR_ERR_INTERNAL, text, nullptr, 0);
    throw VrFailure{VR_LEVEL_FATAL, VR_ERR_INTERNAL};
}

void VrInternalError(const char* message) {
    Err_Rtn(message, VR_INTERNAL_GENERAL);
}
