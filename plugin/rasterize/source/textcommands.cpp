/*
 * textcommands.cpp - GTEXT, GCTEXT and GHTEXT, and their installer.
 *
 * Each command refuses a rotated image before it asks anything, since the editor's text is
 * burnt along the drawing's axes.  GTEXT burns a temporary MText typed at a point inside a
 * transaction; GCTEXT and GHTEXT first select the raster to replace, have the text typed or
 * edited, erase the selection and burn the text.  The raster selection ends with the command
 * on every way out once it was made.
 */
#include "rasterize/textcommands.h"

#include "bridge/drawback.h"
#include "bridge/drawingload.h"
#include "bridge/facade.h"
#include "bridge/imagetable.h"
#include "bridge/pixelconv.h"
#include "bridge/selection.h"
#include "bridge/selectionprompts.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "geom.h"
#include "interact/cadservices.h"
#include "interact/input.h"
#include "rasterize/gtext.h"
#include "rasterize/promptids.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "zwwin.h"
#include "rasterize/burncommands.h"
#include "frame/framestate.h"

#include <cwchar>

namespace {

// The checks every text command starts with: an active image that is not rotated.
bool imageReady(ActivateImageFn activate) {
    if (!IsmEnsureActiveImage(frame().curImage, activate)) return false;
    if (IsmImageIsRotated()) {
        ShowMessageBox(GetPrompt(kPromptTextImageRotated), MB_OK);
        return false;
    }
    return true;
}

double currentTextSize() {
    ZcDbDatabase* db = WorkingDatabase();
    return db ? db->textsize() : 0;
}

// The current document's transaction, aborted unless ended (an exception included).
class TextTransaction final {
  public:
    TextTransaction() : m_manager(zcTransactionManagerPtr()) {
        if (m_manager) m_manager->startTransaction();
    }
    ~TextTransaction() {
        if (m_manager) m_manager->abortTransaction();
    }
    void end() {
        if (m_manager) m_manager->endTransaction();
        m_manager = nullptr;
    }
    TextTransaction(const TextTransaction&) = delete;
    TextTransaction& operator=(const TextTransaction&) = delete;

  private:
    ZcTransactionManager* m_manager;
};

} // namespace

int Cmd_GTEXT(ActivateImageFn activate) {
    if (!imageReady(activate)) return 0;
    double height = currentTextSize(), angle = 0;
    GeoPoint point{0, 0};
    if (!GetPointDistanceAngle(&angle, &height, &point)) return 0;
    CGtext text;
    text.SetPlacement(point, angle, height);
    TextTransaction transaction;
    if (!text.CreateAndEditMText()) return 0; // the transaction aborts
    text.Rasterize();
    if (frame().curImage->hybridMode == 0) text.EraseEntity();
    transaction.end();
    return 1;
}

int Cmd_GCTEXT(ActivateImageFn activate, RasterizeEntitiesFn rasterize) {
    if (!imageReady(activate)) return 0;
    zcutPrintf(L"\n");
    GeoPoint corners[4] = {};
    if (!SelectRasterAreaByRotatedRect(1, &frame().curImage->selectionOption,
                                       GetPrompt(kPromptSelectionKeywords), corners, rasterize)) {
        IsmCancelEdit();
        return 0;
    }
    if (!RasterBoundsNotEmpty()) {
        PromptText(GetPrompt(kPromptRectangleSelectsNothing));
        IsmCancelEdit();
        return 0;
    }
    double height = currentTextSize();
    const double angle = SnapAngleTo5Degrees(geoVectorAngle(&corners[0], &corners[1]));
    wchar_t prompt[256];
    swprintf(prompt, sizeof prompt / sizeof prompt[0], GetPrompt(kPromptTextHeightAt), height);
    // The selection is ended on this way out too: it lives only as long as the command.
    if (!GetDistance(prompt, &corners[0], &height)) {
        IsmCancelEdit();
        return 0;
    }
    CGtext text;
    text.SetPlacement(corners[0], angle, height);
    if (!text.CreateAndEditMText()) {
        IsmCancelEdit();
        return 0;
    }
    if (const int r = reditCall<REDIT_ERASE>(); r != 0) {
        ReportRasterEditError(r);
        text.EraseEntity();
        IsmCancelEdit();
        return 0;
    }
    try {
        text.Rasterize();
    } catch (...) {
        UndoRasterEdit(); // takes the erase back
    }
    text.EraseEntity();
    IsmCancelEdit();
    return 1;
}

int Cmd_GHTEXT(ActivateImageFn activate, RasterizeEntitiesFn rasterize) {
    if (!imageReady(activate)) return 0;
    GraphScreen();
    PromptText(L"");
    ZcDbObjectId picked;
    if (!PickTextEntity(GetPrompt(kPromptPickTextEntity), &picked)) return 0;
    CGtext text;
    if (!text.OpenText(picked)) return 0;
    GeoPoint vertices[5];
    GeoPolyline polygon{{0, 0, 0, 0}, 0, 0, vertices};
    BoxToPolygon(&text, &polygon);
    UcsToPixelPolyline(&polygon);
    if (!SelectRasterAreaFromPolygon(1, &frame().curImage->selectionOption,
                                     GetPrompt(kPromptSelectionKeywords), &polygon, rasterize)) {
        IsmCancelEdit();
        return 0;
    }
    const bool edited = text.m_kind == GTEXT_KIND_TEXT    ? text.EditTextThroughMText()
                        : text.m_kind == GTEXT_KIND_MTEXT ? text.EditMText()
                                                          : false;
    if (!edited) {
        IsmCancelEdit();
        return 0;
    }
    if (const int r = reditCall<REDIT_ERASE>(); r != 0) ReportRasterEditError(r);
    text.Rasterize();
    IsmCancelEdit();
    return 1;
}
