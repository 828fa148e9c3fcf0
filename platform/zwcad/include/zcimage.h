// zcimage.h - raster images in the drawing of the stand-in CAD host: image definitions (the
// picture of a raster file, or one kept in memory), image entities that place a definition's
// picture in the drawing, the definition reactors that tie each entity to its definition, and
// the drawing's raster variables.
//
// What the host does:
// - A definition names its file twice: the source file name, as the drawing keeps it, and the
//   active file name, where the file was found. searchForActivePath looks for the source
//   file as given, then by its name (or its relative path) in the drawing's folder and the
//   support path. load() reads the active file (searching when there is none, or when it is
//   gone) through the host imaging library: the definition then holds the picture, its size,
//   organisation and colour depth, the file's resolution when the file gives one, and the
//   file type (the extension of the file, upper case). A file that is missing (eFileNotFound)
//   or that the library cannot read (eFileAccessErr: damaged, or of a format it does not
//   read) leaves the definition unloaded and unchanged.
// - openImage gives the definition's picture itself, loading it first when needed; closeImage
//   ends that and the picture stays with the definition. setImage gives the definition a
//   picture of the caller's (it owns it from then on). A picture that has no file lives only
//   in memory: the drawing file gets the definition without a file name, and it reads back
//   unloaded. Embedded pictures (a flag) and pictures in memory are never unloaded, as that
//   would lose them; neither is a picture while it is open.
// - Organisation codes: 0 bitonal, 1 palette, 2 grey, 3 RGB, 4 RGBA (-1 before a picture was
//   known); colour depth in bits a pixel (1, 8, 24, 32). Raster units: 0 none, 1 mm, 2 cm,
//   3 m, 4 km, 5 inch, 6 foot, 7 yard, 8 mile, 9 microinch, 10 mils; the millimetres per
//   pixel are measured in them (1 a unit for none), and a drawing file keeps them as the
//   definition's pixel size. Opening a drawing loads the definitions it records as loaded;
//   what a file says of its picture replaces what the drawing said.
// - An entity keeps its orientation as vectors of one pixel, as DXF does: getOrientation
//   answers them times the picture's size in pixels (its definition's, or the size the entity
//   was given while the definition is gone), setOrientation divides by it, so an entity grows
//   with its definition's picture. Pixel (x, y), row 0 at the top, has its centre at
//   origin + ((x + 0.5) / W) u + ((H - (y + 0.5)) / H) v, where getPixelToModelTransform maps
//   the point (x, y). scale() is the entity's size over the picture's natural size: width in
//   pixels times millimetres per pixel, in the drawing's insertion units (in the raster unit
//   when the drawing has none; a picture without a raster unit is one unit wide).
// - Erasing an image entity erases the definition reactor it owns, and unerasing brings it
//   back. A definition reactor hands a change of its definition on to its entity (the display
//   log records "update IMAGE <handle>") while the reactors are enabled (setEnable).
// - The drawing's raster variables hang in the named objects dictionary; openRasterVariables
//   for write makes them when the drawing has none.
#pragma once

#include "zcdb.h"

namespace Ztil {
class Image;
}

class ZcDbRasterImageDef : public ZcDbObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbRasterImageDef);
    enum Units {
        kNone = 0,
        kMillimeter = 1,
        kCentimeter = 2,
        kMeter = 3,
        kKilometer = 4,
        kInch = 5,
        kFoot = 6,
        kYard = 7,
        kMile = 8,
        kMicroinches = 9,
        kMils = 10
    };
    ZcDbRasterImageDef();
    ~ZcDbRasterImageDef() override;
    ZcDbRasterImageDef(const ZcDbRasterImageDef&) = delete;
    ZcDbRasterImageDef& operator=(const ZcDbRasterImageDef&) = delete;

    // Refused with eInvalidInput for an empty name and eFileNotFound when the file is not
    // found (nothing changes then); the found file becomes the active file name.
    Zcad::ErrorStatus setSourceFileName(const wchar_t* path);
    const wchar_t* sourceFileName() const;
    Zcad::ErrorStatus setActiveFileName(const wchar_t* path);
    const wchar_t* activeFileName() const;
    // The full path of the source file where it is found, "" when it is not (valid until the
    // next call).
    const wchar_t* searchForActivePath();

    // Open for write. Virtual, so that the host's own loading (openImage) runs a subclass's.
    virtual Zcad::ErrorStatus load();
    // modifyDatabase: the drawing records the definition as unloaded; otherwise only the
    // picture goes.
    virtual Zcad::ErrorStatus unload(bool modifyDatabase = true);
    bool isLoaded() const;
    bool isEmbedded() const;
    bool imageModified() const;
    Zcad::ErrorStatus setImageModified(bool modified);
    Zcad::ErrorStatus openImage(Ztil::Image*& image);
    Zcad::ErrorStatus closeImage();
    Zcad::ErrorStatus setImage(Ztil::Image* image, bool modifyDatabase = true);

    ZcGeVector2d size() const; // pixels
    ZcGeVector2d resolutionMMPerPixel() const;
    // Refused with eInvalidInput for values that are negative or not finite.
    Zcad::ErrorStatus setResolutionMMPerPixel(const ZcGeVector2d& mmPerPixel);
    Units resolutionUnits() const;
    Zcad::ErrorStatus setResolutionUnits(Units units);
    const wchar_t* fileType() const;
    int organization() const;
    int colorDepth() const;
    int undoStoreSize() const; // the stand-in keeps no undo copies of pictures: 0
    // The image entities that show the definition (not erased); *locked: one of them lies
    // on a locked layer.
    int entityCount(bool* locked = nullptr) const;
    // Tells the definition's entities to show its picture anew.
    Zcad::ErrorStatus updateEntities() const;

    // The drawing's image dictionary (null when it has none), and making it.
    static ZcDbObjectId imageDictionary(ZcDbDatabase* db);
    static Zcad::ErrorStatus createImageDictionary(ZcDbDatabase* db, ZcDbObjectId& dictId);
    // A dictionary name for a definition of the file: its name without the extension, or
    // "BADFILENAME" when that is empty or cannot be a name. eInvalidInput when the buffer is
    // too small.
    static Zcad::ErrorStatus suggestName(const ZcDbDictionary* imageDictionary, const wchar_t* path,
                                         wchar_t* name, size_t size);

    // Host side.
    void zwSetEmbedded(bool embedded);
    // The colour depth the host reports for a file whose pixels the stand-in reads into a
    // shallower picture (a 16-bit scan is read as 8-bit grey): colorDepth answers it while the
    // definition keeps its picture; 0, or a new picture, reports the picture's own depth again.
    void zwSetFileDepth(int depth);
    bool zwInMemory() const; // a picture without a file
    const Ztil::Image* zwPicture() const;
    bool zwLoadFlag() const; // the drawing records the definition as loaded
    void zwGroupsOut(ZwGroupList& out) const;
    void zwGroupsIn(const ZwGroupList& in);

  private:
    struct Impl;
    Impl* m_impl;
};

class ZcDbRasterImage : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbRasterImage);
    enum ImageDisplayOpt { kShow = 1, kShowUnAligned = 2, kClip = 4, kTransparent = 8 };
    enum ClipBoundaryType { kInvalid = 0, kRect = 1, kPoly = 2 };
    ZcDbRasterImage();

    ZcDbObjectId imageDefId() const { return m_def; }
    Zcad::ErrorStatus setImageDefId(ZcDbObjectId id);
    ZcDbObjectId reactorId() const { return m_reactor; }
    Zcad::ErrorStatus setReactorId(ZcDbObjectId id);
    // Refused (false) for vectors that are not finite, of no length or parallel, or while
    // the picture's size is not known.
    bool setOrientation(const ZcGePoint3d& origin, const ZcGeVector3d& u, const ZcGeVector3d& v);
    void getOrientation(ZcGePoint3d& origin, ZcGeVector3d& u, ZcGeVector3d& v) const;
    Zcad::ErrorStatus getPixelToModelTransform(ZcGeMatrix3d& m) const;
    ZcGeVector2d scale() const;
    ZcGeVector2d imageSize() const; // pixels (see the file comment)
    Zcad::ErrorStatus setDisplayOpt(ImageDisplayOpt option, bool value);
    bool isSetDisplayOpt(ImageDisplayOpt option) const;
    // In pixel coordinates: two corners (kRect) or at least three vertices (kPoly); clips.
    Zcad::ErrorStatus setClipBoundary(ClipBoundaryType type, const ZcGePoint2dArray& points);
    ClipBoundaryType clipBoundaryType() const;
    const ZcGePoint2dArray& clipBoundary() const { return m_clip; }
    bool isClipped() const { return m_clipped; }
    // Whether the image shows clipped by its boundary (the display option kClip).
    Zcad::ErrorStatus setShowClipped(bool show);
    bool isShownClipped() const { return isSetDisplayOpt(kClip); }
    ZW_ENTITY_HOST_MEMBERS;
    void zwOnErase(bool erasing) override;
    // Host side: the references a drawing file gave.
    void zwSetLinks(ZcDbObjectId def, ZcDbObjectId reactor) { m_def = def, m_reactor = reactor; }

  private:
    ZcGePoint3d m_origin;
    ZcGeVector3d m_u{1, 0, 0}, m_v{0, 1, 0}; // one pixel
    ZcGeVector2d m_size;                     // pixels, as given (DXF 13)
    ZcDbObjectId m_def, m_reactor;
    int m_display = kShow | kShowUnAligned;
    bool m_clipped = false;
    int m_clipType = kRect;
    ZcGePoint2dArray m_clip;
    int m_brightness = 50, m_contrast = 50, m_fade = 0;
};

class ZcDbRasterImageDefReactor : public ZcDbObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbRasterImageDefReactor);
    ZcDbRasterImageDefReactor() = default;
    // Switches the handing on of definition changes, for every reactor.
    static void setEnable(bool enable);
    static bool zwIsEnabled(); // host side
    void modified(const ZcDbObject* obj) override;
    // Host side.
    void zwGroupsOut(ZwGroupList& out) const;
};

class ZcDbRasterVariables : public ZcDbObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcDbRasterVariables);
    enum FrameSettings { kImageFrameInvalid = -1, kImageFrameOff = 0, kImageFrameAbove = 1 };
    enum ImageQuality { kImageQualityInvalid = -1, kImageQualityDraft = 0, kImageQualityHigh = 1 };
    ZcDbRasterVariables() = default;
    // The drawing's raster variables opened in that mode (db null: the working database); null
    // when it has none (read) or they cannot be opened.
    static ZcDbRasterVariables* openRasterVariables(ZcDb::OpenMode mode,
                                                    ZcDbDatabase* db = nullptr);
    FrameSettings imageFrame() const { return m_frame; }
    Zcad::ErrorStatus setImageFrame(FrameSettings frame);
    ImageQuality imageQuality() const { return m_quality; }
    Zcad::ErrorStatus setImageQuality(ImageQuality quality);
    // The raster unit of inserted images.
    ZcDbRasterImageDef::Units userScale() const { return m_units; }
    Zcad::ErrorStatus setUserScale(ZcDbRasterImageDef::Units units);
    // Host side.
    void zwGroupsOut(ZwGroupList& out) const;
    void zwGroupsIn(const ZwGroupList& in);

  private:
    FrameSettings m_frame = kImageFrameAbove;
    ImageQuality m_quality = kImageQualityHigh;
    ZcDbRasterImageDef::Units m_units = ZcDbRasterImageDef::kNone;
};
