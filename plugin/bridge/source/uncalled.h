/*
 * uncalled.h - operations of the bridge's documented list that nothing in the plug-in calls.
 *
 * They are kept and built like the rest so that the list stays whole; they live here,
 * apart, so that what is unused can be seen at a glance.  An operation that gains a caller
 * moves back beside its kind; one that leaves the list is deleted.  (The TIF/JPG open dialog
 * of the PDF job, RunTifJpgOpenDialog in pdfjob.h, is one more of them.)
 */
#ifndef ZELRAST_BRIDGE_UNCALLED_H
#define ZELRAST_BRIDGE_UNCALLED_H

#include "bridge/bridge.h"
#include "zcdb.h"

#include <cstdint>

struct TET;

// SetImageEntityTransparent with a second argument it does not use.
int SetImageEntityTransparentUnused(ZcDbObjectId entity, int32_t unused);
// One line about image `image` of an open PDF document on standard wide output: its size,
// components, bits, colour space and how it is merged or masked.
void PrintPdfImageInfo(TET* tet, int document, int image);

#endif
