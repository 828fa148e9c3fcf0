/*
 * imagechooser.h - the image chooser of the colour library: the request the plug-in hands it,
 * the callback that lists the images of the drawing, and the prompt callbacks every call into
 * that library takes.
 */
#ifndef ZELRAST_BRIDGE_IMAGECHOOSER_H
#define ZELRAST_BRIDGE_IMAGECHOOSER_H

#include "bridge/bridge.h"
#include "zelcolor24.h"

// The chooser over the images of the filter (1 bitonal, 2 not bitonal, else all), listing
// every usable entity or only the first of each definition.  0 when cancelled (the entity is
// left alone); otherwise 1, with the chosen entity unless the user chose none.
int ChooseImageEntity(ZcDbObjectId* entity, int organisationFilter, int allEntities);
// One row per usable image entity (on a layer that is not locked, not erased) of each loaded
// definition that passes the filter; 0 when there is no image dictionary or it is empty.
int FillImageChooserList(ImageChooserRequest* request, CListCtrl* list);

#endif
