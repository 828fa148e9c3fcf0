/*
 * r2vsnap.cpp - the CAD post-pass.
 *
 *   vrKeepComposedSegments.
 */
#include "r2vsnap.h"

#include "vrstate.h"

void vrKeepComposedSegments(int32_t composedSegments) {
    constexpr uint16_t mask = vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC) | vrTypeBit(VR_ARC) |
                              vrTypeBit(VR_DESEGVEC) | vrTypeBit(VR_CIRCLE) |
                              vrTypeBit(VR_DESEGFLATARC) | vrTypeBit(VR_DESEGARC) |
                              vrTypeBit(VR_DESEGCIRCLE);
    V_Start_iterator(mask, 0);
    while (VrRecord* r = V_Next_record())
        if (vrIsConsumed(r) == (composedSegments != 0)) V_Delete_record(r);
    V_End_iterator();
    V_Retype_all(VR_FLATARC, VR_INTVEC);
    V_Retype_all(VR_DESEGVEC, VR_INTVEC);
    V_Retype_all(VR_DESEGFLATARC, VR_INTVEC);
    V_Retype_all(VR_DESEGARC, VR_ARC);
    V_Retype_all(VR_DESEGCIRCLE, VR_CIRCLE);
}
