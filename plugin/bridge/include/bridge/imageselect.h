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

#include "zcimage.h"

#include <cstdint>

// The choice of one image entity of the drawing.
class CIsmSelectObject {
  public:
    enum Kind { kBitonal = 1, kColour = 2, kAny = 3 };
    CIsmSelectObject() = default;
    virtual ~CIsmSelectObject() = default;
    // Counts the usable entities by their definition's organisation; one of the kind is taken
    // at once, several are offered in the chooser and then picked on the screen, where only a
    // bitonal image is accepted.  1 when an image was chosen.
    int Select();
    ZcDbObjectId ChosenDefinitionId() const;
    ZcDbObjectId Chosen() const { return chosen; }

    int32_t kind = kBitonal;
    int32_t onlyLoaded = 1;
    int32_t definitionFilter = 3;
    int32_t unused = 3;
    int32_t useChooser = 1;
    int32_t bitonalCount = 0;
    int32_t colourCount = 0;
    ZcDbObjectId chosen;
    // The entity ids found, by organisation: one for each definition with a usable entity.
    ZcDbObjectIdArray bitonalList, colourList;

  private:
    int CollectCandidates();
};

// Distinct usable entities of the definition; *last the last one found.
int CountUsableImageEntities(const ZcDbRasterImageDef* def, ZcDbObjectId* last);
// Over every loaded definition; 1 when any usable entity exists.
int CountDrawingImages(ZcDbObjectId* bitonalEntity, ZcDbObjectId* colourEntity, int* bitonalCount,
                       int* colourCount);
// The count, with the entity when exactly one of the kind asked first (bitonal first: a
// bitonal one; otherwise a colour one) exists; 0 only when the count failed.
int FindUniqueImage(ZcDbObjectId* entity, int bitonalFirst, int* bitonalCount, int* colourCount);
// 1 with the total (0 without an image dictionary); 0 when the dictionary cannot be opened.
int CountAllUsableImageEntities(int* total);
// The single entity of the pick-first set when it holds one image; otherwise the user picks
// until an entity of the class (an image of the organisation) is picked or cancels.  1 with
// the id, 0 on cancel.
int PickEntityOfClass(ZcDbObjectId* entity, const wchar_t* prompt, ZcRxClass* hostClass,
                      int highlight);
int PickImageEntity(ZcDbObjectId* entity, const wchar_t* prompt, int wantBitonal);
ZcDbLayerTableRecord* AsLayerTableRecord(ZcDbObject* object);
// The report of every image definition of the drawing; 1 after a report.
int IsmReportImages();
// The report's separator: a line of dashes, without a line end.
void PrintSeparatorLine();

#endif
