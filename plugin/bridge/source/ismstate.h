/*
 * ismstate.h - which image entity the bridge edits, and the small questions every image
 * command asks first: is there a drawing, is an image active, is its definition loaded, is an
 * image bitonal.
 *
 * One CIsmState lives in the bridge's state record (BridgeResetState gives a fresh one).
 * Results are 1 (yes, done) or 0 unless a line says otherwise.
 */
#ifndef ZELRAST_BRIDGE_ISMSTATE_H
#define ZELRAST_BRIDGE_ISMSTATE_H

#include "bridge/bridge.h"
#include "zcdb.h"

#include <cstdint>

// Both the active entity and its definition are set; otherwise prompt 858.
int IsmHaveImage();
int IsmImageDefLoaded();
// Prompt 783 (codes 1-3), 784 (4) or 785 (5, 7-9), in a box or on the command line.
void IsmReportError(int code, const wchar_t* context, int inBox);

// Of the save definition (the one a save writes): *bitonal 1 for organisation 0,
// *oneBytePerPixel 1 for organisation 1; 0 without a save definition or when it cannot be
// opened.
int IsmGetSaveDefOrganization(int* bitonal, int* oneBytePerPixel);

#endif
