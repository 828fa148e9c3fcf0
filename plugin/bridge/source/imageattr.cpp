/*
 * imageattr.cpp - engine rasters of image records and the operations on host image
 * definitions, image entities and raster variables.
 */
#include "imageattr.h"
#include "bridge/bridge.h"
#include "facade.h"
#include "imagetable.h"
#include "ismstate.h"
#include "bridge/promptids.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/input.h"
#include "redit.h"
#include "reditclient.h"
#include "zcdbtables.h"
#include "zced.h"
#include "zwwin.h"
#include "ztil.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <memory>
#include <string>

namespace {

// Dividing an angle by this step and dropping the fraction sorts it into turns: 90 degrees gives
// 1.2 and so 1, 180 gives 2.4 and so 2, 270 gives 3.6 and so 3. The step is below 90 so that a
// right angle that falls a little short still counts.
constexpr double kQuarterTurnStep = 5 * 3.14159265358979323846 / 12; // 75 degrees

// The host's definition reactors stay off while the object is held, and come back on every
// path out.
struct DefReactorsOff {
    DefReactorsOff() { ZcDbRasterImageDefReactor::setEnable(false); }
    // This sets true and not a remembered state, so two of these objects must not overlap: the end
    // of the inner one would turn the reactors on while the outer one is still held.
    ~DefReactorsOff() { ZcDbRasterImageDefReactor::setEnable(true); }
};

// A layer that cannot be opened counts as unlocked, so its entities stay in the caller's
// selection.
bool layerLocked(const ZcDbEntity* entity) {
    ZcDbLayerTableRecord* layer = nullptr;
    if (zcdbOpenObject(layer, entity->layerId(), ZcDb::kForRead) != Zcad::eOk) return false;
    bool locked = layer->isLocked();
    layer->close();
    return locked;
}

// Loading a picture may replace the definition's resolution with the file's; the caller's
// stays.
void restoreResolution(ZcDbRasterImageDef* d, const ZcGeVector2d& resolution) {
    // The definition must be open for write here. The setter runs only on a real difference, so an
    // unchanged resolution causes no write.
    ZcGeVector2d now = d->resolutionMMPerPixel();
    if (now.x != resolution.x || now.y != resolution.y) d->setResolutionMMPerPixel(resolution);
}

} // namespace

// Checks a size in pixels against the fixed side limit and then against the current image's own
// limit on the area, where 0 means no area limit. With an area limit of 1000000, an area of 1000 x
// 1000 still passes and 1000 x 1001 does not. A refusal is shown to the user here, so callers just
// return.
int CheckRasterLimits(double width, double height) {
    double limit = frame().curImage->pixelLimit;
    // Written so that a NaN side is refused as well.
    bool fits = width < kRasterSideLimit && height < kRasterSideLimit &&
                (limit == 0 || width * height <= limit);
    if (fits) return 1;
    wchar_t text[512];
    // The same negated form as in the test above sends a NaN side to this message. The side limit
    // itself is already refused, which is why the text names the limit less one as the largest
    // side.
    if (!(width < kRasterSideLimit && height < kRasterSideLimit))
        zwSnwprintf(text, 512, GetPrompt(kPromptRasterSideLimit), width, height,
                    kRasterSideLimit - 1);
    else
        zwSnwprintf(text, 512, GetPrompt(kPromptRasterPixelLimit), width, height, limit);
    ShowWarningBox(text);
    return 0;
}

// Makes a blank raster in the engine and ties it to an image record. The second resolution is
// ignored: rows and columns both get the first one, cut to a whole number, so 299.9 becomes 299.
// The record is marked open only once the engine has succeeded; a failure before that returns 0
// with the name, resolution and scale already written to the record.
int IsmCreateEngineRaster(double dpi, double /*secondDpi*/, double width, double height,
                          double scale, GeoPoint insertion) {
    ImageRecord* record = frame().curImage;
    // The current record is reused only if it is a real one that holds no open raster. With no
    // images counted, with the template current, or with an open raster in it, a new record is
    // added, so that neither the template nor a picture in use is overwritten.
    if (session().imageCount == 0 || record == &frame().imageTemplate || record->isOpen)
        if (!(record = AddImageRecord())) return 0;
    // There is no file yet, so the name consists of the save extension alone; hasFile is cleared
    // further down to match.
    wcscpy(record->fileName, record->saveExtension);
    SetCurRastLayer(session().curImageIndex);
    record->dpi = std::trunc(dpi);
    // A scale of 0 means "not given" and leaves the record's own scale.
    if (scale != 0) record->scale = scale;
    if (!CheckRasterLimits(width, height)) return 0;
    aHandleCreate create = {};
    REDIT_CREATE_WIDTH(&create) = width;
    REDIT_CREATE_HEIGHT(&create) = height;
    REDIT_CREATE_ROW_DPI(&create) = record->dpi;
    REDIT_CREATE_COL_DPI(&create) = record->dpi;
    int rc = reditCall<REDIT_CREATE>(create);
    if (rc != 0) {
        ReportRasterEditError(rc);
        return 0;
    }
    // The count must cover the current index: index 0 with a count of 0 raises the count to 1.
    // Without this the next call would still see no images and add another record.
    if (session().curImageIndex >= session().imageCount)
        session().imageCount = session().curImageIndex + 1;
    record->isOpen = 1;
    record->hasFile = 0;
    record->engineRasterCreated = 1;
    SetCurRastLayer(session().curImageIndex);
    SetRasterLayerVisible(session().curImageIndex, 1);
    SetRastLayerColors(session().curImageIndex, record->imageColor, record->pickColor);
    UpdateImagePlacement(insertion.x, insertion.y);
    return 1;
}

// Creates a blank raster in the engine and saves it to the path at once, without touching an image
// record. The size is still held to the current image's limits, and both resolutions lose their
// fraction.
int CreateRasterFile(const wchar_t* path, int32_t format, double angle, double columnDpi,
                     double rowDpi, double width, double height) {
    if (!CheckRasterLimits(width, height)) return 0;
    aHandleCreate create = {};
    REDIT_CREATE_WIDTH(&create) = width;
    REDIT_CREATE_HEIGHT(&create) = height;
    REDIT_CREATE_ROW_DPI(&create) = std::trunc(rowDpi);
    REDIT_CREATE_COL_DPI(&create) = std::trunc(columnDpi);
    int rc = reditCall<REDIT_CREATE>(create);
    if (rc != 0) {
        ReportRasterEditError(rc);
        return 0;
    }
    aHandleSave save;
    // When the save record cannot be filled, the function ends with 0 before the engine is asked
    // to write.
    if (!FillSaveRecord(save, path, format, angle)) return 0;
    rc = reditCall<REDIT_SAVE>(save);
    if (rc != 0) {
        ReportRasterEditError(rc);
        return 0;
    }
    return 1;
}

// Crops or extends the current raster to the window, then brings the host side in step: first the
// engine raster, then the image record, then the picture of the definition, and last the entity's
// position. Each stage reads what the one before it left, so the order matters. A failure after
// the engine's resize returns 0 without taking that resize back.
int ResizeImageToWindow(const GeoExtents* window) {
    // The window's pixels by the edit commands' rule, so that its size is the same in every
    // unit; the box around all four corners on a turned image.
    PixelRect rect;
    UcsWindowToPixelRect(window, &rect);
    // The rectangle includes its last pixel, so 1 is added to get the outer edge: columns 10 to
    // 109 become 10 to 110, a width of 100.
    GeoExtents px = {double(rect.x0), double(rect.y0), double(rect.x1 + 1), double(rect.y1 + 1)};
    double w = px.xmax - px.xmin, h = px.ymax - px.ymin;
    // Written as a negated test so that a NaN side is refused too.
    if (!(w >= kMinResizeSide && h >= kMinResizeSide)) {
        ShowWarningBox(GetPrompt(kPromptWindowTooSmall));
        return 0;
    }
    if (!CheckRasterLimits(w, h)) return 0;
    // The window's corner at the smallest x and largest y is converted to drawing units now, while
    // the conversion still describes the old raster. It becomes the entity's origin at the end.
    GeoPoint corner{px.xmin, px.ymax};
    PixelToUcs(&corner);
    aHandleResize resize = {};
    REDIT_RESIZE_WIDTH(&resize) = w;
    REDIT_RESIZE_HEIGHT(&resize) = h;
    // The origin is the window's corner negated, that is, where the old pixel 0,0 lies when
    // counted from the new corner. A window starting at column 30 gives -30; one starting at
    // column -20 gives 20.
    REDIT_RESIZE_ORIGIN(&resize) = GeoPoint{-px.xmin, -px.ymin};
    int rc;
    try {
        rc = reditCall<REDIT_RESIZE>(resize);
    } catch (...) {
        // An exception out of the engine call is turned into the memory result, so that it is
        // reported and returned like an ordinary engine failure.
        rc = REDIT_RES_MEMORY;
    }
    if (rc != 0) {
        ReportRasterEditError(rc);
        return 0;
    }
    // The placement brings the record in step with the resized raster: its size is read after.
    const ImageRecord& image = *frame().curImage;
    UpdateImagePlacement(image.insertionPoint.x, image.insertionPoint.y);
    // The height comes first in this call. Both arguments are doubles, so the compiler would not
    // notice a swap.
    if (!IsmImageChangedSize(image.pixelHeight, image.pixelWidth)) return 0;
    // Factors of 1 and an angle of 0 keep the entity's side vectors in the plane as they are; only
    // the origin moves to the window's corner.
    const double unit[2] = {1, 1};
    return IsmModifyImageEntity(ZcGePoint3d(corner.x, corner.y, 0), unit, 0);
}

void ShowClippedImageNotice() {
    ShowTextPage();
    for (int prompt : {kPromptClippedNotice1, kPromptClippedNotice2, kPromptClippedNotice3}) {
        zcutPrintf(L"\n\n");
        // The prompt goes through "%s" so that a percent sign in its text is printed and not read
        // as a format.
        zcutPrintf(L"%s", GetPrompt(prompt));
    }
    zcutPrintf(L"\n");
    // The pause has to come before the switch back to the graphics screen, or the notice would
    // vanish unread.
    PausePrompt(GetPrompt(kPromptPressEnter));
    GraphScreen();
}

// Searches the image dictionary of the working database for the entry with this id and returns its
// key. The result is nullptr without a database, without a dictionary or without a matching entry.
// The text belongs to the dictionary: do not free it, and copy it before the entry is renamed or
// removed.
const wchar_t* ImageDefDictionaryName(ZcDbObjectId def) {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    if (!db) return nullptr;
    ZcDbObjectId dictId = ZcDbRasterImageDef::imageDictionary(db);
    ZcDbDictionary* dict = nullptr;
    if (dictId.isNull() || zcdbOpenObject(dict, dictId, ZcDb::kForRead) != Zcad::eOk)
        return nullptr;
    // The key stays valid with the dictionary's entry, as the host's own name would.
    const wchar_t* name = nullptr;
    for (const ZcDbDictionary::Entry& e : dict->zwEntries())
        if (e.id == def) {
            name = e.key.c_str();
            break;
        }
    dict->close();
    return name;
}

// Gives the definition's active file name, or the dictionary key for an embedded picture. An
// embedded definition without a key falls back to the active file name. The caller gets a borrowed
// pointer and must not free it.
const wchar_t* ImageDefFilePath(ZcDbObjectId def) {
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, def, ZcDb::kForRead) != Zcad::eOk) return nullptr;
    const wchar_t* path = nullptr;
    if (d->isEmbedded()) path = ImageDefDictionaryName(def);
    if (!path) path = d->activeFileName();
    d->close();
    return path;
}

// The return value tells whether the definition could be read; the answer itself is in the output,
// which is 0 after a failed open.
int ImageDefIsModified(ZcDbObjectId def, int* modified) {
    *modified = 0;
    ZcDbRasterImageDef* d = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(d, def, ZcDb::kForRead);
    if (es != Zcad::eOk) {
        zcutPrintf(L" Can't open image def: %d\n", (int)es);
        return 0;
    }
    *modified = d->imageModified() ? 1 : 0;
    d->close();
    return 1;
}

int SetImageDefModified(ZcDbObjectId def, int flag) {
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, def, ZcDb::kForWrite) != Zcad::eOk) return 0;
    // Only the value 1 sets the mark; other values, such as 2 or -1, clear it.
    d->setImageModified(flag == 1);
    d->close();
    return 1;
}

// The results run opposite to most functions here: 0 is success and 8 is a definition that cannot
// be opened, in which case the outputs are left alone.
int GetImageDefResolution(ZcDbObjectId def, double* dpiX, double* dpiY, double* width,
                          double* height) {
    // Declared before the definition is opened, so it is destroyed after the close: the reactors
    // are still off when the write-opened object is closed.
    DefReactorsOff off;
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, def, ZcDb::kForWrite) != Zcad::eOk) {
        zcutPrintf(L" Can't open image def\n");
        return 8;
    }
    ZcGeVector2d size = d->size(), mm = d->resolutionMMPerPixel();
    *width = size.x;
    *height = size.y;
    *dpiX = ImageResolutionDpi(d->resolutionUnits(), mm.x);
    *dpiY = ImageResolutionDpi(d->resolutionUnits(), mm.y);
    d->close();
    return 0;
}

// Brings the definition's picture to the given size as a blank one: the old pixels are not carried
// over. The height comes before the width. Once the picture is open, every outcome runs through
// the same ending, which closes the picture, restores the resolution, marks the definition
// modified and updates its entities, even if the result is 0.
int ResizeImageDefPicture(double height, double width, ZcDbObjectId def) {
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, def, ZcDb::kForWrite) != Zcad::eOk) return 0;
    // Read before the picture is opened, since loading may change it.
    ZcGeVector2d resolution = d->resolutionMMPerPixel();
    Ztil::Image* picture = nullptr;
    if (d->openImage(picture) != Zcad::eOk || !picture) {
        d->close();
        return 0;
    }
    int result = 0;
    // At an equal size the picture is cleared in place and no second one is allocated. The
    // picture's sides are whole numbers, so a fractional size such as 640.5 does not match and
    // leads to a new picture 640 wide.
    if (picture->size().width == width && picture->size().height == height) {
        picture->clear();
        result = 1;
    } else {
        try {
            Ztil::BitonalModel model;
            Ztil::ImagePixel paper(model.bitsPerPixel(), 0);
            Ztil::Image blank(Ztil::Size((int)width, (int)height), model, paper, 5);
            // The new picture is checked before it is assigned, so the definition's picture is not
            // replaced by an invalid one.
            if (blank.isValid()) {
                blank.clear();
                *picture = blank;
                result = 1;
            } else {
                zcutPrintf(L"Resize error: New image is not valid.\n");
                ReportRasterEditError(REDIT_RES_PICTURE_LOST);
            }
        } catch (...) {
            zcutPrintf(L"Resize exception error: .\n");
        }
    }
    d->closeImage();
    restoreResolution(d, resolution);
    d->setImageModified(true);
    d->updateEntities();
    d->close();
    return result;
}

// Marks the definition modified when the angle, in radians, amounts to turn 1, 2 or 3, and loads
// its picture once while keeping the resolution. Smaller angles such as 60 degrees (turn 0) and a
// nearly full circle such as 350 degrees (turn 4) need nothing and return 1.
int MarkRotatedImageDefModified(ZcDbObjectId def, double angle) {
    double q = std::trunc(angle / kQuarterTurnStep);
    if (angle == 0 || !(q != 0 && q <= 3)) return 1;
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, def, ZcDb::kForWrite) != Zcad::eOk) return 0;
    ZcGeVector2d resolution = d->resolutionMMPerPixel();
    d->setImageModified(true);
    Ztil::Image* picture = nullptr;
    if (d->openImage(picture) != Zcad::eOk) {
        d->close();
        zcutPrintf(L" Can't open image (IeImg)\n");
        return 0;
    }
    d->closeImage();
    restoreResolution(d, resolution);
    d->close();
    return 1;
}

// The definition must be open for write. Units that are already set are kept; only "none" becomes
// inches.
void EnsureImageDefUnits(ZcDbRasterImageDef* def) {
    if (def->resolutionUnits() == ZcDbRasterImageDef::kNone)
        def->setResolutionUnits(ZcDbRasterImageDef::kInch);
}

// Walks from the definition to its images through the definition reactors, each of which is owned
// by its image entity. Ids are appended to the list, which is not emptied first. True means that
// there were reactors, not that something was added: with all the images on locked layers the list
// stays as it was.
bool CollectEditableImageEntities(ZcDbObjectId def, ZcDbObjectIdArray* list) {
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, def, ZcDb::kForRead) != Zcad::eOk) return false;
    // The array is copied because the definition is closed before the loop uses it.
    ZcDbObjectIdArray reactors = *d->reactors();
    d->close();
    if (reactors.isEmpty()) return false;
    for (int i = 0; i < reactors.length(); i++) {
        ZcDbRasterImageDefReactor* r = nullptr;
        // Other kinds of reactors may hang on the definition as well; those that do not open as
        // this class are passed over.
        if (zcdbOpenObject(r, reactors[i], ZcDb::kForNotify) != Zcad::eOk) continue;
        ZcDbObjectId owner = r->ownerId();
        r->close();
        ZcDbEntity* e = nullptr;
        if (zcdbOpenObject(e, owner, ZcDb::kForNotify, true) != Zcad::eOk) continue;
        if (!layerLocked(e) && !e->isErased()) list->append(owner);
        e->close();
    }
    return true;
}

// Success only means that the entity was read. The id may still be null, so callers test it before
// opening the definition.
int ImageDefIdOfEntity(ZcDbObjectId entity, ZcDbObjectId* def) {
    ZcDbRasterImage* e = nullptr;
    if (zcdbOpenObject(e, entity, ZcDb::kForRead) != Zcad::eOk) return 0;
    *def = e->imageDefId();
    e->close();
    return 1;
}

const wchar_t* EntityImageDefDictionaryName(ZcDbObjectId entity) {
    ZcDbObjectId def;
    if (!ImageDefIdOfEntity(entity, &def) || def.isNull()) return nullptr;
    return ImageDefDictionaryName(def);
}

// Lays the clone exactly over the main image and makes it transparent with clipping display off.
// The main image is closed before the clone is opened. An orientation the host refuses is only
// printed, and the result is still 1.
int IsmCopyImageOrientation(ZcDbObjectId clone, ZcDbObjectId main) {
    ZcDbRasterImage* m = nullptr;
    if (zcdbOpenObject(m, main, ZcDb::kForRead, true) != Zcad::eOk) {
        zcutPrintf(L" Can't open main image to read attributes\n");
        return 0;
    }
    ZcGePoint3d origin;
    ZcGeVector3d u, v;
    m->getOrientation(origin, u, v);
    m->close();
    ZcDbRasterImage* c = nullptr;
    if (zcdbOpenObject(c, clone, ZcDb::kForWrite, true) != Zcad::eOk) {
        zcutPrintf(L" Can't open clone image to change attributes\n");
        return 0;
    }
    c->setDisplayOpt(ZcDbRasterImage::kTransparent, true);
    c->setShowClipped(false);
    if (!c->setOrientation(origin, u, v)) zcutPrintf(L" Can't set pick image attributes.  \n");
    c->close();
    return 1;
}

int SetImageEntityTransparent(ZcDbObjectId entity) {
    ZcDbRasterImage* e = nullptr;
    if (zcdbOpenObject(e, entity, ZcDb::kForWrite, true) != Zcad::eOk) {
        zcutPrintf(L" Can't open main image to change attributes\n");
        return 0;
    }
    e->setDisplayOpt(ZcDbRasterImage::kTransparent, true);
    e->setShowClipped(false);
    e->close();
    return 1;
}

// Moves the entity to an absolute origin at height 0, while scale and angle act on its present
// side vectors: factors of 1 keep the size and an angle of 0 keeps the turn. The angle is in
// radians.
int SetImageEntityPlacement(ZcDbObjectId entity, ZcGePoint3d origin, const double scale[2],
                            double angle) {
    ZcDbRasterImage* e = nullptr;
    if (zcdbOpenObject(e, entity, ZcDb::kForWrite, true) != Zcad::eOk) {
        zcutPrintf(L" Can't open image to change attributes\n");
        return 0;
    }
    ZcGePoint3d o;
    ZcGeVector3d u, v;
    e->getOrientation(o, u, v);
    // The factors apply to the drawing's x and y components and not along the picture's own sides.
    // The turn follows: u = (100, 0) with factors 2 and 1 becomes (200, 0), and a quarter turn
    // then makes it (0, 200).
    double ux = u.x * scale[0], uy = u.y * scale[1], vx = v.x * scale[0], vy = v.y * scale[1];
    if (angle != 0) {
        double c = std::cos(angle), s = std::sin(angle);
        double rux = ux * c - uy * s, ruy = ux * s + uy * c;
        double rvx = vx * c - vy * s, rvy = vx * s + vy * c;
        ux = rux, uy = ruy, vx = rvx, vy = rvy;
    }
    bool ok = e->setOrientation(ZcGePoint3d(origin.x, origin.y, 0), ZcGeVector3d(ux, uy, 0),
                                ZcGeVector3d(vx, vy, 0));
    if (!ok) zcutPrintf(L" Can't modify image dimensions.  \n");
    e->close();
    return ok ? 1 : 0;
}

// Derived classes count as a match. Erased objects can be opened here but give 0, the same as
// objects that cannot be opened.
int IsEntityOfClass(ZcDbObjectId entity, ZcRxClass* hostClass) {
    ZcDbObject* o = nullptr;
    if (zcdbOpenObject(o, entity, ZcDb::kForNotify, true) != Zcad::eOk) return 0;
    int result = o->isKindOf(hostClass) && !o->isErased() ? 1 : 0;
    o->close();
    return result;
}

// Option 1 asks for draft quality, and any other value for high quality.
int SetRasterVariablesOption(int option) {
    ZcDbRasterVariables::ImageQuality wanted = option == 1 ? ZcDbRasterVariables::kImageQualityDraft
                                                           : ZcDbRasterVariables::kImageQualityHigh;
    // Every drawing load runs this: a drawing that already draws images so, or that holds no
    // image at all, is left untouched, so that opening a drawing never marks it modified.
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    if (ZcDbRasterVariables* vars = ZcDbRasterVariables::openRasterVariables(ZcDb::kForRead)) {
        bool same = vars->imageQuality() == wanted;
        // Closed before the variables are opened a second time for write further down.
        vars->close();
        if (same) return 1;
    } else if (db && ZcDbRasterImageDef::imageDictionary(db).isNull()) {
        return 1;
    }
    ZcDbRasterVariables* vars = ZcDbRasterVariables::openRasterVariables(ZcDb::kForWrite);
    if (!vars) {
        zcutPrintf(L"Can't access RasterVariables for write\n");
        zcutPrintf(L"Is VUD.UZO loaded?\n");
        return 0;
    }
    vars->setImageQuality(wanted);
    vars->close();
    return 1;
}

const wchar_t* EntityImageDefFilePath(ZcDbObjectId entity) {
    ZcDbObjectId def;
    if (!ImageDefIdOfEntity(entity, &def) || def.isNull()) return nullptr;
    return ImageDefFilePath(def);
}

// The outputs are written only after both the entity and its definition could be opened.
int GetEntityImageDefAttributes(ZcDbObjectId entity, ImageDefAttributes* out) {
    if (entity.isNull()) return 0;
    ZcDbObjectId defId;
    ZcDbRasterImageDef* def = nullptr;
    if (!ImageDefIdOfEntity(entity, &defId) ||
        zcdbOpenObject(def, defId, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    out->mmPerPixel[0] = def->resolutionMMPerPixel().x;
    out->mmPerPixel[1] = def->resolutionMMPerPixel().y;
    out->units = def->resolutionUnits();
    out->size[0] = def->size().x;
    out->size[1] = def->size().y;
    def->close();
    return 1;
}

// The height comes first in the parameter list, although it is the y part of the size.
int GetImageDefPixelSize(double* height, double* width, ZcDbObjectId def) {
    ZcDbRasterImageDef* d = nullptr;
    if (def.isNull() || zcdbOpenObject(d, def, ZcDb::kForRead) != Zcad::eOk) return 0;
    *height = d->size().y;
    *width = d->size().x;
    d->close();
    return 1;
}

int SetImageDefModifiedAndUpdate(ZcDbObjectId def, int flag) {
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, def, ZcDb::kForWrite) != Zcad::eOk) return 0;
    d->setImageModified(flag == 1);
    // Called while the definition is still open and after the flag is set, so the entities are
    // updated with the new state in place.
    d->updateEntities();
    d->close();
    return 1;
}

// Asks each definition for its file names and drops the answers. The result is 1 once the
// dictionary is open, even if it is empty or some definitions could not be opened.
int VisitImageDefFileNames() {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId dictId = db ? ZcDbRasterImageDef::imageDictionary(db) : ZcDbObjectId();
    ZcDbDictionary* dict = nullptr;
    if (dictId.isNull() || zcdbOpenObject(dict, dictId, ZcDb::kForRead) != Zcad::eOk) return 0;
    std::unique_ptr<ZcDbDictionaryIterator> it(dict->newIterator());
    for (; it && !it->done(); it->next()) {
        ZcDbRasterImageDef* d = nullptr;
        if (zcdbOpenObject(d, it->objectId(), ZcDb::kForWrite) != Zcad::eOk) continue;
        (void)d->activeFileName();
        (void)d->sourceFileName();
        d->close();
    }
    dict->close();
    return 1;
}

int GetRasterVariables(int32_t* frame, int32_t* quality, int32_t* units) {
    ZcDbRasterVariables* vars = ZcDbRasterVariables::openRasterVariables(ZcDb::kForRead);
    if (!vars) {
        zcutPrintf(L"Can't access RasterVariables\n");
        return 0;
    }
    *frame = vars->imageFrame();
    *quality = vars->imageQuality();
    *units = vars->userScale();
    vars->close();
    return 1;
}

int EntityImageFileNameAnsi(ZcDbObjectId entity, char* buffer) {
    ZcDbRasterImage* e = nullptr;
    if (zcdbOpenObject(e, entity, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L" Can't open image\n");
        return 0;
    }
    ZcDbObjectId defId = e->imageDefId();
    e->close();
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, defId, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    // The buffer must hold at least 1024 characters.
    WideToAnsi(d->activeFileName(), buffer, 1024);
    d->close();
    return 1;
}

int ScaleImageEntityVerbose(ZcDbObjectId entity, double factor, ZcGePoint3d base) {
    ZcDbRasterImage* e = nullptr;
    if (zcdbOpenObject(e, entity, ZcDb::kForWrite) != Zcad::eOk) {
        zcutPrintf(L" Can't open image to change attributes\n");
        return 0;
    }
    ZcGePoint3d origin;
    ZcGeVector3d u, v;
    e->getOrientation(origin, u, v);
    zcutPrintf(L" Old Scale: %f, %f\n", e->scale().x, e->scale().y);
    zcutPrintf(L" Old Origin: %f, %f, %f\n", origin.x, origin.y, origin.z);
    zcutPrintf(L" Base Point: %f, %f, %f\n", base.x, base.y, base.z);
    ZcGeVector3d move(origin.x - base.x, origin.y - base.y, origin.z - base.z);
    zcutPrintf(L" vector: %f, %f, %f\n", move.x, move.y, move.z);
    Zcad::ErrorStatus es = e->transformBy(ZcGeMatrix3d::translation(move));
    if (es == Zcad::eOk) {
        ZcGeMatrix3d scaling;
        scaling.setToIdentity();
        scaling.entry[0][0] = factor;
        scaling.entry[1][1] = factor;
        es = e->transformBy(scaling);
    }
    if (es != Zcad::eOk) {
        zcutPrintf(L" Can't transform image: %s  \n", zcadErrorStatusText(es));
        e->close();
        return 0;
    }
    zcutPrintf(L" new Scale: %f, %f\n", e->scale().x, e->scale().y);
    e->close();
    return 1;
}

// The colour is set only when keepColor is 0, and a null or empty layer name leaves the entity's
// layer. Refusals of the colour or layer are not reported: true means that the entity could be
// opened.
bool SetImageEntityTransparentColorLayer(ZcDbObjectId entity, int32_t keepColor,
                                         int32_t colourIndex, const wchar_t* layer) {
    ZcDbRasterImage* e = nullptr;
    if (zcdbOpenObject(e, entity, ZcDb::kForWrite, true) != Zcad::eOk) {
        zcutPrintf(L" Can't open main image to change attributes\n");
        return false;
    }
    e->setDisplayOpt(ZcDbRasterImage::kTransparent, true);
    e->setShowClipped(false);
    if (keepColor == 0) e->setColorIndex((int16_t)colourIndex);
    if (layer && layer[0]) e->setLayer(layer);
    e->close();
    return true;
}

// Here a colour the host refuses is reported and gives 0.
int SetImageEntityColor(ZcDbObjectId entity, int32_t colourIndex) {
    ZcDbRasterImage* e = nullptr;
    if (zcdbOpenObject(e, entity, ZcDb::kForWrite, true) != Zcad::eOk) {
        zcutPrintf(L" Can't open main image to change attributes\n");
        return 0;
    }
    Zcad::ErrorStatus es = e->setColorIndex((int16_t)colourIndex);
    e->close();
    if (es != Zcad::eOk) {
        zcutPrintf(L" Can't set entity color\n");
        return 0;
    }
    return 1;
}

// Adds the suffix to the definition's dictionary key or takes it off. The output receives the name
// before an addition but the name after a removal: with "_p", adding turns "plan" into "plan_p"
// and outputs "plan", and removing turns "plan_p" back and outputs "plan" again.
int SetImageDefKeySuffix(ZcDbObjectId def, const wchar_t* suffix, wchar_t* out, int32_t add) {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId dictId = db ? ZcDbRasterImageDef::imageDictionary(db) : ZcDbObjectId();
    if (dictId.isNull()) return 0;
    ZcDbDictionary* dict = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(dict, dictId, ZcDb::kForWrite);
    if (es != Zcad::eOk) {
        zcutPrintf(L"%s\n", zcadErrorStatusText(es));
        return 0;
    }
    wchar_t* key = nullptr;
    // An empty dictionary ends quietly with 0; a failed lookup in a filled one is printed.
    if (dict->numEntries() == 0 || (es = dict->nameAt(def, key)) != Zcad::eOk) {
        if (dict->numEntries() != 0) zcutPrintf(L"%s\n", zcadErrorStatusText(es));
        dict->close();
        return 0;
    }
    std::wstring old = key, renamed = old;
    // The lookup hands over an allocated string, so it is copied and freed here, ahead of the
    // later return.
    delete[] key;
    size_t n = wcslen(suffix);
    if (add) {
        // A key that already ends in the suffix is left alone, so adding twice does not double it.
        bool ends = old.size() >= n && old.compare(old.size() - n, n, suffix) == 0;
        if (!ends) renamed = old + suffix;
    } else {
        // The ending is cut by length without a comparison, so the caller must know that the
        // suffix is there.
        renamed = old.substr(0, old.size() >= n ? old.size() - n : 0);
    }
    if (renamed != old) dict->setName(old.c_str(), renamed.c_str());
    dict->close();
    wcsncpy(out, (add ? old : renamed).c_str(), 2047);
    // The output must hold 2048 characters. wcsncpy writes no terminator when the name fills the
    // whole count, hence this one.
    out[2047] = 0;
    return 1;
}

int CheckImagePipe(const Ztil::Image* image, const wchar_t* name) {
    if (!image) {
        zcutPrintf(L"\n %s - Failed to create image pipe\n", name);
        return 0;
    }
    if (!image->isValid()) {
        zcutPrintf(L"\n %s - Image pipe is not valid\n", name);
        return 0;
    }
    return 1;
}

// The search does not stop at a match, so with several the last one is returned. Without a match
// the output is untouched.
int FindReactorEntityOfClass(ZcDbObjectId object, ZcRxClass* hostClass, ZcDbObjectId* out) {
    ZcDbObject* o = nullptr;
    if (zcdbOpenObject(o, object, ZcDb::kForRead) != Zcad::eOk) return 0;
    ZcDbObjectIdArray reactors = *o->reactors();
    o->close();
    int found = 0;
    for (int i = 0; i < reactors.length(); i++)
        if (IsEntityOfClass(reactors[i], hostClass)) {
            *out = reactors[i];
            found = 1;
        }
    return found;
}

// Resizes the pictures of the current image's definition and, if there is one, of the pick
// definition, so that both keep the same size. Without a current entity or definition the result
// is a silent 0; a failed resize is reported. If only the second resize fails, the first picture
// already has the new size.
int IsmImageChangedSize(double height, double width) {
    const CIsmState* s = GetIsmState();
    if (s->GetImageEntity().isNull() || s->GetImageDef().isNull()) return 0;
    int ok = ResizeImageDefPicture(height, width, s->GetImageDef());
    if (ok && !s->GetPickDef().isNull()) ok = ResizeImageDefPicture(height, width, s->GetPickDef());
    if (!ok) {
        IsmReportError(5, L"IsmImageChangedSize", 0);
        return 0;
    }
    RedrawRasterLayer(0);
    return 1;
}

// Places the current image entity by the rules of SetImageEntityPlacement. A missing entity or
// definition gives 0 without a message, while a failed placement is reported.
int IsmModifyImageEntity(ZcGePoint3d origin, const double scale[2], double angle) {
    const CIsmState* s = GetIsmState();
    if (s->GetImageEntity().isNull() || s->GetImageDef().isNull()) return 0;
    if (SetImageEntityPlacement(s->GetImageEntity(), origin, scale, angle)) return 1;
    IsmReportError(5, L"IsmModifyImageEntity", 0);
    return 0;
}
