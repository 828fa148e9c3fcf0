/*
 * state.cpp - the library state record, its reset, the failure report and the cleaning heap.
 *
 *   tidyState, tidyLoadedState, tidyResetState, scReportError, scReplaceCleanHeap,
 *   scDestroyCleanHeap.
 */
#include "scobject.h"
#include "tidystate.h"
#include "vrerror.h"

constexpr int32_t SC_REPORT_LEVEL = VR_LEVEL_FATAL;
constexpr int32_t SC_REPORT_CODE = VR_ERR_MEMORY;
static_assert(SC_REPORT_LEVEL == 6 && SC_REPORT_CODE == 6, "the library reports at 6 with 6");

TidyState tidyLoadedState(void) {
    TidyState s{};
    s.params = CLEAN_PARAMS_DEFAULT;
    s.gc.color = 1;
    s.gc.lineWidth = 1;
    return s;
}

TidyState tidyState = tidyLoadedState();

void tidyResetState(void) {
    scFreeMoveState();
    scDestroyCleanHeap();
    tidyState = tidyLoadedState();
}

/* The default hook's unwinding ends here: the steps that report go on with their own result. */
void scReportError(const char* source, long line, const char* message) {
    try {
        VrReportError(source, line, SC_REPORT_LEVEL, SC_REPORT_CODE, message, nullptr, 0);
    } catch (const VrFailure&) {
    }
}

HeapHandle scReplaceCleanHeap(void) {
    scDestroyCleanHeap();
    tidyState.cleanHeap = CreatePrivateHeap(0, "Despeckle");
    return tidyState.cleanHeap;
}

void scDestroyCleanHeap(void) {
    DestroyPrivateHeap(tidyState.cleanHeap);
    tidyState.cleanHeap = nullptr;
}
