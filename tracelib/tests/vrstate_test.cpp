/*
 * vrstate_test.cpp - the test-only reset puts back every part of the library state and frees
 * the pool it finds.
 */
#include <cstring>

#include "vrtest.h"

namespace {

// The hook, the debug output and the clock only have to be functions that the library would not
// have installed by itself, so that a pointer left behind by the reset shows up in the comparison
// with the state at load.
void quietHook(int32_t, const char*, const void*, int32_t) {}
void quietOutput(const char*) {}
time_t zeroClock(void) {
    return 0;
}

using VrStateReset = VrTest;

TEST_F(VrStateReset, ResetRestoresTheStateAtLoadAndFreesThePool) {
    ZEL_mallocOGMM(64);
    ZEL_saveOGMMPool(3);
    ZEL_heapCallocOGMM(1, 32);
    VrSetErrorHook(quietHook);
    vrState.report.lastErrorCode = VR_ERR_MEMORY;
    vrState.report.logAnnounced = 1;
    vrState.report.clock = zeroClock;
    set_mapparam_units('I');
    set_mapparam_val(VR_MAP_MAX_LINE_WIDTH, 0.2);
    set_mapparam_bol(4, 1);
    // The value 0.2 read at 300 gives 0.2 * 300 = 60. This read comes before the reset, and the
    // converted field is expected to be 0 again after it.
    EXPECT_EQ(get_mapparam(VR_MAP_MAX_LINE_WIDTH, 300), 60);
    VrRecord* object = V_Create_object();
    V_Set_current_object(object);
    V_Link_record(V_Create_record(VR_NODE));
    V_Start_iterator(vrTypeBit(VR_NODE), 1);
    V_Next_record();
    vrState.db.sortBusy = 1;
    vrState.db.sortItems[5].key = 9;
    vrSetDebugOutput(quietOutput);
    DBG_vr_keep_consistency_check(1);
    // Counted while the pool still exists, so the reset has to bring the number down by exactly
    // one.
    long heaps = heapLiveHeaps();

    vrResetState();
    EXPECT_EQ(heapLiveHeaps(), heaps - 1); /* the pool's heap went with its blocks */
    VrState loaded = vrLoadedState();
    // Comparing the bytes of the whole structure also covers fields with no expectation of their
    // own, such as the clock, the sort items and the busy flag set above.
    EXPECT_EQ(std::memcmp(&vrState, &loaded, sizeof loaded), 0);
    EXPECT_EQ(vrState.report.hook, VrDefaultErrorHook);
    EXPECT_EQ(vrState.pool.heap, nullptr);
    EXPECT_EQ(vrState.mapParams.converted, 0);
    EXPECT_EQ(V_Get_database()->next, nullptr);
    EXPECT_EQ(V_Get_current_object(), nullptr);
    EXPECT_EQ(vrState.db.iter.active, 0);
    EXPECT_EQ(V_Next_record(), nullptr);
    EXPECT_EQ(vrState.debug.output, nullptr);
    EXPECT_EQ(DBG_vr_data_consistent(1), 1) << "the checker is off at load";

    EXPECT_EQ(ZEL_initOGMMPool(), 1); /* and the library starts again from there */
    EXPECT_NE(ZEL_mallocOGMM(8), nullptr);
}

} // namespace
