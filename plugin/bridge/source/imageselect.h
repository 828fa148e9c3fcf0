/*
 * imageselect.h - finding the raster images of the drawing: the usable image entities of each
 * definition, the choice of one image, picking an image entity on the screen, and the image
 * report with the command GINFO.
 *
 * A usable image entity reaches its definition through a definition reactor, is not erased,
 * lies on a layer that is not locked and belongs to model space (one in paper space is said
 * so with prompt 1169 while counting and never counts).
 */
#ifndef ZELRAST_BRIDGE_IMAGESELECT_H
#define ZELRAST_BRIDGE_IMAGESELECT_H

#include "bridge/bridge.h"
#include "zcimage.h"

#include <cstdint>

// Distinct usable entities of the definition; *last the last one found.
int CountUsableImageEntities(const ZcDbRasterImageDef* def, ZcDbObjectId* last);
// The usable entities of the definition counted on the command line.
void PrintImageEntityCount(ZcDbObjectId def);
// The count, with the entity when exactly one of the kind asked first (bitonal first: a
// bitonal one; otherwise a colour one) exists; 0 only when the count failed.
int FindUniqueImage(ZcDbObjectId* entity, int bitonalFirst, int* bitonalCount, int* colourCount);
// The single entity of the pick-first set when it holds one image; otherwise the user picks
// until an entity of the class (an image of the organisation) is picked or cancels.  1 with
// the id, 0 on cancel.
int PickEntityOfClass(ZcDbObjectId* entity, const wchar_t* prompt, ZcRxClass* hostClass,
                      int highlight);
int PickImageEntity(ZcDbObjectId* entity, const wchar_t* prompt, int wantBitonal);
ZcDbLayerTableRecord* AsLayerTableRecord(ZcDbObject* object);

#endif
