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

#include "zcdb.h"

#include <cstdint>

class CIsmState {
  public:
    CIsmState() { Reset(); }
    virtual ~CIsmState() = default;

    ZcDbObjectId GetImageEntity() const { return mainEntity; }
    ZcDbObjectId GetImageDef() const { return mainDef; }
    ZcDbObjectId GetPickEntity() const { return pickEntity; }
    ZcDbObjectId GetPickDef() const { return pickDef; }
    ZcDbObjectId GetDrawTarget() const { return drawTarget; }
    ZcDbObjectId GetSaveDef() const { return saveDef; }
    int32_t GetMode() const { return mode; }
    const void* GetImageEntityRef() const { return mainEntityRef; }
    const void* GetPickEntityRef() const { return pickEntityRef; }

    void SetImageEntity(ZcDbObjectId id);
    void SetPickEntity(ZcDbObjectId id);
    void SetImageDef(ZcDbObjectId id) { mainDef = id; }
    void SetPickDef(ZcDbObjectId id) { pickDef = id; }
    void SetDrawTarget(ZcDbObjectId id) { drawTarget = id; }
    void SetSaveDef(ZcDbObjectId id) { saveDef = id; }
    void SetMode(int32_t value) { mode = value; }
    void Reset();
    // Stores the definition of mainEntity in mainDef; 0 with a line of text when there is no
    // entity or it cannot be read.
    int ReadImageDef();

  private:
    ZcDbObjectId mainEntity, mainDef;
    const void* mainEntityRef;
    ZcDbObjectId pickEntity, pickDef;
    const void* pickEntityRef;
    ZcDbObjectId drawTarget, saveDef;
    int32_t mode;
    int32_t spare;
};

CIsmState* GetIsmState();
void IsmResetState();
// A working database whose named objects dictionary opens.
int IsmHaveDrawing();
// Both the active entity and its definition are set; otherwise prompt 858.
int IsmHaveImage();
int IsmImageDefLoaded();
// *bitonal 1 when the entity's definition is bitonal (organisation 0); 1 when both opened.
int IsmImageIsBitonal(int* bitonal, ZcDbObjectId entity);
// Prompt 783 (codes 1-3), 784 (4) or 785 (5, 7-9), in a box or on the command line.
void IsmReportError(int code, const wchar_t* context, int inBox);
// Gives the active definition (and the pick definition) a picture of width x height pixels,
// then has the engine draw the picture back.
int IsmImageChangedSize(double height, double width);
int IsmModifyImageEntity(ZcGePoint3d origin, const double scale[2], double angle);
int IsmUpdateImageEntity();

#endif
