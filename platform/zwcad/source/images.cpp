// images.cpp - image definitions, image entities, definition reactors and raster variables
// (zcimage.h): the files behind definitions, their pictures through the host imaging library,
// the placement of entities, and the DXF groups each kind gives and takes.
#include "zcimage.h"

#include "dxfnames.h"
#include "ztil.h"
#include "zwstate.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <new>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

// Keeps raster images in a drawing as definitions, which name a file and hold its decoded picture,
// and entities, which place that picture by an origin and the vectors of one pixel. An entity asks
// its live definition for the size in pixels and falls back to its own copy. In the other
// direction a definition finds its entities through its reactors: an entity must own the reactor
// and also name the definition. A picture is loaded, opened, changed and closed in that order, and
// closing spreads a changed size. Group lists carry the stored state out and in.
ZCRX_DEFINE_MEMBERS(ZcDbRasterImageDef, ZcDbObject)
ZCRX_DEFINE_MEMBERS(ZcDbRasterImage, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbRasterImageDefReactor, ZcDbObject)
ZCRX_DEFINE_MEMBERS(ZcDbRasterVariables, ZcDbObject)

namespace {

// A point or vector passes only when all three coordinates are finite, so one NaN or infinity is
// enough for the setters below to refuse the input.
bool fin(double v) {
    return std::isfinite(v);
}
bool fin(const ZcGePoint3d& p) {
    return fin(p.x) && fin(p.y) && fin(p.z);
}
bool fin(const ZcGeVector3d& v) {
    return fin(v.x) && fin(v.y) && fin(v.z);
}

// The builders set the code, the kind and the one member that the kind selects. The order in which
// the zwGroupsOut methods call them is the order of the groups in the output.
ZwGroup gText(int code, const std::wstring& s) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kText, g.text = s;
    return g;
}
ZwGroup gInt(int code, int64_t v) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kInt, g.integer = v;
    return g;
}
ZwGroup gPoint(int code, const ZcGePoint3d& p) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kPoint, g.point = p;
    return g;
}
ZwGroup gRef(int code, ZcDbObjectId id) {
    ZwGroup g;
    g.code = code, g.kind = ZwGroup::kHandle, g.id = id;
    return g;
}
// Gives the first group with the code, or null. A code that repeats, such as the clip points under
// 14, needs a loop of its own. The pointer goes into the caller's list and lives no longer than
// that.
const ZwGroup* find(const ZwGroupList& in, int code) {
    for (const ZwGroup& g : in)
        if (g.code == code) return &g;
    return nullptr;
}
// Leaves v as it was when the code is absent, so callers can reuse one variable as long as they
// test the result. A real is cut toward zero: 2.9 is taken as 2.
bool takeInt(const ZwGroupList& in, int code, int64_t& v) {
    const ZwGroup* g = find(in, code);
    if (!g) return false;
    v = g->kind == ZwGroup::kReal ? static_cast<int64_t>(g->real) : g->integer;
    return true;
}

// Millimetres in one raster unit (0 none counts as one millimetre, as the resolution is then
// a bare number).
double mmPerRasterUnit(int units) {
    // Indexed by the unit code itself, so the order of the table must follow the Units values: 5
    // gives 25.4, and 10 gives 0.0254.
    static const double kMm[] = {1, 1, 10, 1000, 1e6, 25.4, 304.8, 914.4, 1609344, 25.4e-6, 0.0254};
    return units >= 0 && units <= 10 ? kMm[units] : 1;
}

// Millimetres in one drawing unit of the insertion-units codes; 0 for none or unknown.
double mmPerDrawingUnit(int insunits) {
    static const double kMm[] = {0,
                                 25.4,
                                 304.8,
                                 1609344,
                                 1,
                                 10,
                                 1000,
                                 1e6,
                                 25.4e-6,
                                 0.0254,
                                 914.4,
                                 1e-7,
                                 1e-6,
                                 1e-3,
                                 100,
                                 1e4,
                                 1e5,
                                 1e12,
                                 1.495978707e14,
                                 9.4607304725808e18,
                                 3.0856775814913673e19};
    // Code 4 gives 1 and code 1 gives 25.4. The 0 for other codes is a signal to scale(), which
    // then falls back to the definition's own resolution unit.
    return insunits > 0 && insunits <= 20 ? kMm[insunits] : 0;
}

// A size in pixels a picture can have.
bool pixelCount(double v) {
    // NaN fails both comparisons and is refused. The upper limit is the largest 32-bit signed
    // integer.
    return v >= 0 && v <= 2147483647.0;
}

std::wstring handleText(ZcDbObjectId id) {
    // Room for the sixteen hexadecimal digits of a 64-bit handle and the terminator.
    wchar_t h[20];
    id.handle().getIntoAsciiBuffer(h, 20);
    return h;
}

// The object of the id when it is live (not erased), without opening it.
template <class T> T* live(ZcDbObjectId id) {
    // Nothing is opened, so there is no open mode to conflict with and nothing to close, but
    // nothing guards the object either. Use the pointer for a short look, and open the object by
    // its id where it is to be changed. An object of another class gives null.
    ZcDbSlot* s = id.slot();
    return s && s->obj && !s->erased ? T::cast(s->obj) : nullptr;
}

// ---- Finding image files --------------------------------------------------------------------

bool isFile(const std::wstring& p) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts, while a folder does not.
    return !p.empty() && stat(zwNarrow(p).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::wstring absolutePath(const std::wstring& p) {
    // The current directory is only put in front, with no tidying of dots: "a/../b.png" in "/work"
    // becomes "/work/a/../b.png". If the directory cannot be had, the path comes back unchanged.
    if (!p.empty() && p[0] == L'/') return p;
    char buf[4096];
    return getcwd(buf, sizeof buf) ? zwWiden(buf) + L"/" + p : p;
}

// The file as given, then by its relative path (a path from another machine by its name) in
// the drawing's folder and the folders of the support path.
std::wstring findImageFile(ZcDbDatabase* db, const std::wstring& name) {
    std::wstring n = name;
    for (wchar_t& c : n)
        if (c == L'\\') c = L'/';
    if (n.empty()) return L"";
    // A relative name that exists under the current directory wins here, before the drawing's
    // folder is looked at.
    if (isFile(n)) return absolutePath(n);
    bool absolute = n[0] == L'/' || (n.size() > 1 && n[1] == L':');
    // "C:\pics\a.png" has become "C:/pics/a.png" by now and is searched as "a.png", while the
    // relative "pics/a.png" keeps its folder. With a drive letter but no slash, npos + 1 wraps to
    // 0 and the whole name stays.
    std::wstring rel = absolute ? n.substr(n.find_last_of(L'/') + 1) : n;
    if (rel.empty()) return L"";
    std::vector<std::wstring> dirs;
    if (!db) db = zcdbHostApplicationServices()->workingDatabase();
    std::wstring drawing = db ? db->zwFileName() : L"";
    // The slash is kept because the names are simply joined below. A drawing name without a folder
    // adds nothing to the search.
    if (size_t s = drawing.find_last_of(L'/'); s != std::wstring::npos)
        dirs.push_back(drawing.substr(0, s + 1));
    if (ZwHost* h = zwHostOrNull()) {
        const std::wstring& sp = h->options.supportPath;
        // Splits at semicolons and skips empty parts: "a;;b/" gives "a/" and "b/". For the last
        // part e is npos, which makes substr take the rest.
        for (size_t pos = 0; pos <= sp.size();) {
            size_t e = sp.find(L';', pos);
            std::wstring dir = sp.substr(pos, e == std::wstring::npos ? e : e - pos);
            if (!dir.empty()) dirs.push_back(dir.back() == L'/' ? dir : dir + L"/");
            if (e == std::wstring::npos) break;
            pos = e + 1;
        }
    }
    // The order of the list decides between files of the same name: the drawing's folder comes
    // first, then the support folders as they are listed.
    for (const std::wstring& dir : dirs)
        if (isFile(dir + rel)) return absolutePath(dir + rel);
    return L"";
}

// The extension of a file name, upper case ("" without one).
std::wstring upperExtension(const std::wstring& path) {
    // The last slash is needed to tell a dot in a folder from one in the name: "dir.v2/plan" has
    // no extension, "dir.v2/plan.png" gives "PNG". A dot at the very end gives none either.
    size_t slash = path.find_last_of(L"/\\");
    size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || dot < start || dot + 1 >= path.size()) return L"";
    return zwUpper(path.substr(dot + 1));
}

// One switch for the whole process, not for one drawing or definition. It is read when a reactor
// is notified.
bool reactorsEnabled = true;

} // namespace

// ---- Image definitions ------------------------------------------------------------------------

struct ZcDbRasterImageDef::Impl {
    // source is the name as it was given and the one that is stored; active is the path load()
    // tries first. found only keeps the text alive behind the pointer that searchForActivePath
    // returns.
    std::wstring source, active, found, fileType;
    std::unique_ptr<Ztil::Image> picture;
    bool fromCaller = false; // the picture came by setImage
    // open is set while a caller may hold the raw picture pointer, and blocks unload and setImage.
    // loadFlag is the stored wish to have the picture loaded, not proof of one: after
    // unload(false) it can be true with no picture in memory.
    bool embedded = false, modified = false, open = false, loadFlag = false;
    // The last remembered size. It answers while no picture is held, and closeImage compares it
    // with the picture to notice a change.
    ZcGeVector2d size, mmPerPixel{1, 1};
    Units units = kNone;
    int organization = -1, depth = 0;
    int fileDepth = 0; // reported in place of the picture's depth (zwSetFileDepth)

    // The picture cannot be had again once it is dropped.
    bool onlyInMemory() const { return picture && (embedded || (fromCaller && source.empty())); }

    // What the picture is now (a caller may give the opened picture another size or model),
    // or what it was when the definition held one last.
    ZcGeVector2d currentSize() const {
        return picture ? ZcGeVector2d(picture->size().width, picture->size().height) : size;
    }
    // The override replaces the colour depth alone; the organisation still comes from the
    // picture's data model.
    std::pair<int, int> currentOrganization() const { // organisation, colour depth
        if (!picture) return {organization, depth};
        std::pair<int, int> own = pictureOrganization();
        if (fileDepth > 0) own.second = fileDepth;
        return own;
    }
    std::pair<int, int> pictureOrganization() const {
        switch (picture->dataModel().dataModelType()) {
        case Ztil::DataModel::kBitonal:
            return {0, 1};
        case Ztil::DataModel::kPalette:
            return {1, 8};
        case Ztil::DataModel::kGray:
            return {2, 8};
        case Ztil::DataModel::kRgb:
            return {3, 24};
        default:
            return {4, 32};
        }
    }
    // Takes ownership and destroys the picture held before, so pointers to that one die here. The
    // depth override belonged to the old picture and is dropped, which means zwSetFileDepth has to
    // come after the picture is set.
    void adopt(std::unique_ptr<Ztil::Image> image) {
        picture = std::move(image);
        fileDepth = 0;
        remember();
    }
    // Has to run while the picture is still held. Without one it only copies the remembered values
    // onto themselves.
    void remember() {
        size = currentSize();
        std::tie(organization, depth) = currentOrganization();
    }
};

ZcDbRasterImageDef::ZcDbRasterImageDef() : m_impl(new Impl) {}
ZcDbRasterImageDef::~ZcDbRasterImageDef() {
    delete m_impl;
}

// The file must be found now, or both names stay as they were. A picture already loaded is not
// replaced: load() returns at once while one is held, so showing the new file takes an unload
// first.
Zcad::ErrorStatus ZcDbRasterImageDef::setSourceFileName(const wchar_t* path) {
    if (!path || !*path) return Zcad::eInvalidInput;
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    std::wstring found = findImageFile(database(), path);
    if (found.empty()) return Zcad::eFileNotFound;
    assertWriteEnabled();
    m_impl->source = path;
    m_impl->active = found;
    return Zcad::eOk;
}

const wchar_t* ZcDbRasterImageDef::sourceFileName() const {
    return m_impl->source.c_str();
}

// The path is not checked here. An empty one is accepted and sends load() back to the search by
// the source name.
Zcad::ErrorStatus ZcDbRasterImageDef::setActiveFileName(const wchar_t* path) {
    if (!path) return Zcad::eInvalidInput;
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    assertWriteEnabled();
    m_impl->active = path;
    return Zcad::eOk;
}

const wchar_t* ZcDbRasterImageDef::activeFileName() const {
    return m_impl->active.c_str();
}

const wchar_t* ZcDbRasterImageDef::searchForActivePath() {
    // Only the buffer for the result changes; the active name stays. The pointer holds until the
    // next search, and an empty string means that no file was found.
    m_impl->found = findImageFile(database(), m_impl->source);
    return m_impl->found.c_str();
}

Zcad::ErrorStatus ZcDbRasterImageDef::load() {
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    if (m_impl->picture) return Zcad::eOk;
    // The active path is used while it is still a file. Otherwise the source name is searched
    // again, which finds a picture that has moved along with its drawing.
    std::wstring file = isFile(m_impl->active) ? absolutePath(m_impl->active)
                                               : findImageFile(database(), m_impl->source);
    if (file.empty()) return Zcad::eFileNotFound;
    // Reading goes into locals, so a file that fails to decode leaves the definition with its old
    // names, size and flags. The object is marked as changed only after the picture has proved
    // valid.
    std::unique_ptr<Ztil::Image> image;
    std::unique_ptr<Ztil::FormatCodecPropertyInterface> density;
    try {
        Ztil::FileReadDescriptor d(file.c_str());
        image = std::make_unique<Ztil::Image>(d);
        density = d.getProperty(Ztil::FormatCodecPropertyInterface::kDensity);
    } catch (const Ztil::ZTILException&) {
        return Zcad::eFileAccessErr;
    } catch (const std::bad_alloc&) {
        return Zcad::eOutOfMemory;
    }
    if (!image->isValid()) return Zcad::eOutOfMemory;
    assertWriteEnabled();
    m_impl->adopt(std::move(image));
    m_impl->fromCaller = false;
    m_impl->active = file;
    m_impl->fileType = upperExtension(file);
    m_impl->loadFlag = true;
    // The file's resolution, where it gives one.
    if (auto* dp = dynamic_cast<Ztil::FormatCodecDensityProperty*>(density.get())) {
        double x = 0, y = 0;
        dp->getDensity(x, y);
        // A density of zero or less cannot be turned into a pixel size, so the resolution held
        // before stays.
        if (x > 0 && y > 0 && fin(x) && fin(y)) {
            // Density counts pixels per unit, so the size of one pixel is its inverse: 300 per
            // inch gives 25.4 / 300, about 0.0847 mm. With neither inch nor centimetre the result
            // is a bare ratio and the units become kNone.
            double perUnit = dp->unit() == Ztil::FormatCodecDensityProperty::kInch         ? 25.4
                             : dp->unit() == Ztil::FormatCodecDensityProperty::kCentimeter ? 10
                                                                                           : 1;
            m_impl->units = dp->unit() == Ztil::FormatCodecDensityProperty::kInch ? kInch
                            : dp->unit() == Ztil::FormatCodecDensityProperty::kCentimeter
                                ? kCentimeter
                                : kNone;
            m_impl->mmPerPixel = ZcGeVector2d(perUnit / x, perUnit / y);
        }
    }
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbRasterImageDef::unload(bool modifyDatabase) {
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    // Dropping the picture now would leave the caller of openImage with a dangling pointer.
    if (m_impl->open) return Zcad::eWasOpenedForWrite;
    if (m_impl->onlyInMemory()) return Zcad::eNotApplicable;
    // With false the picture leaves memory but the load flag stays, so the definition is still
    // written as loaded when it has a source name.
    if (modifyDatabase) {
        assertWriteEnabled();
        m_impl->loadFlag = false;
    }
    // Must come before the reset, so that the size, organisation and depth can still be asked for
    // afterwards.
    m_impl->remember();
    m_impl->picture.reset();
    m_impl->fromCaller = false;
    return Zcad::eOk;
}

bool ZcDbRasterImageDef::isLoaded() const {
    return m_impl->picture != nullptr;
}
bool ZcDbRasterImageDef::isEmbedded() const {
    return m_impl->embedded;
}
bool ZcDbRasterImageDef::imageModified() const {
    return m_impl->modified;
}

// A mark for the plug-in's saving; not a change of the drawing.
Zcad::ErrorStatus ZcDbRasterImageDef::setImageModified(bool modified) {
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    m_impl->modified = modified;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbRasterImageDef::openImage(Ztil::Image*& image) {
    // Cleared first, so the caller holds null on every failure. On success the definition still
    // owns the picture, and the pointer is good until closeImage, after which unload or setImage
    // may destroy it.
    image = nullptr;
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    if (!m_impl->picture) {
        Zcad::ErrorStatus es = load(); // virtual: a subclass's loading runs too
        if (es != Zcad::eOk) return es;
        // An overriding load() may report success without leaving a picture here.
        if (!m_impl->picture) return Zcad::eFileAccessErr;
    }
    m_impl->open = true;
    image = m_impl->picture.get();
    return Zcad::eOk;
}

static std::vector<ZcDbRasterImage*> imagesOf(const ZcDbRasterImageDef* def);

Zcad::ErrorStatus ZcDbRasterImageDef::closeImage() {
    m_impl->open = false;
    // A picture given a new size changes the drawing: the definition and the images that show
    // it are written with the new size, not as the file they were read from had them.
    ZcGeVector2d now = m_impl->currentSize(), was = m_impl->size;
    if (m_impl->picture && isWriteEnabled() && (now.x != was.x || now.y != was.y)) {
        assertWriteEnabled();
        m_impl->remember();
        for (ZcDbRasterImage* image : imagesOf(this))
            image->zwSetModified(true);
    }
    return Zcad::eOk;
}

// Ownership passes to the definition only when the picture is adopted; after an error the caller
// still has to free it. The source name stays, so a definition that has one can drop this picture
// later and load the file again.
Zcad::ErrorStatus ZcDbRasterImageDef::setImage(Ztil::Image* image, bool modifyDatabase) {
    if (!image) return Zcad::eNullObjectPointer;
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    // Not just a shortcut: adopting the picture already held would delete it and keep the dead
    // pointer.
    if (image == m_impl->picture.get()) return Zcad::eOk;
    if (m_impl->open) return Zcad::eWasOpenedForWrite; // the caller holds the old picture
    if (!image->isValid()) return Zcad::eInvalidInput;
    if (modifyDatabase) assertWriteEnabled();
    m_impl->adopt(std::unique_ptr<Ztil::Image>(image));
    m_impl->fromCaller = true;
    m_impl->fileType.clear();
    m_impl->loadFlag = true;
    return Zcad::eOk;
}

ZcGeVector2d ZcDbRasterImageDef::size() const {
    return m_impl->currentSize();
}
ZcGeVector2d ZcDbRasterImageDef::resolutionMMPerPixel() const {
    return m_impl->mmPerPixel;
}

Zcad::ErrorStatus ZcDbRasterImageDef::setResolutionMMPerPixel(const ZcGeVector2d& mm) {
    // Zero is allowed and means no usable resolution to scale().
    if (!fin(mm.x) || !fin(mm.y) || mm.x < 0 || mm.y < 0) return Zcad::eInvalidInput;
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    assertWriteEnabled();
    m_impl->mmPerPixel = mm;
    return Zcad::eOk;
}

ZcDbRasterImageDef::Units ZcDbRasterImageDef::resolutionUnits() const {
    return m_impl->units;
}

Zcad::ErrorStatus ZcDbRasterImageDef::setResolutionUnits(Units units) {
    if (units < kNone || units > kMils) return Zcad::eInvalidInput;
    if (!isWriteEnabled()) return Zcad::eNotOpenForWrite;
    assertWriteEnabled();
    m_impl->units = units;
    return Zcad::eOk;
}

const wchar_t* ZcDbRasterImageDef::fileType() const {
    return m_impl->fileType.c_str();
}
int ZcDbRasterImageDef::organization() const {
    return m_impl->currentOrganization().first;
}
int ZcDbRasterImageDef::colorDepth() const {
    return m_impl->currentOrganization().second;
}
int ZcDbRasterImageDef::undoStoreSize() const {
    return 0;
}

// The live image entities of the definition: those that own one of its live reactors and
// name it as their definition.
static std::vector<ZcDbRasterImage*> imagesOf(const ZcDbRasterImageDef* def) {
    std::vector<ZcDbRasterImage*> out;
    // The list may name erased objects or reactors of other kinds; live() gives null for those and
    // they are skipped.
    for (const ZcDbObjectId& rid : *def->reactors()) {
        auto* r = live<ZcDbRasterImageDefReactor>(rid);
        auto* image = r ? live<ZcDbRasterImage>(r->ownerId()) : nullptr;
        // Both links must agree, since an entity may have moved to another definition while its
        // old reactor is still listed. The search in out keeps an entity with two reactors from
        // being counted twice.
        if (image && image->imageDefId() == def->objectId() &&
            std::find(out.begin(), out.end(), image) == out.end())
            out.push_back(image);
    }
    return out;
}

// The count covers all live images whatever their layers. The layers are looked up, by name, only
// when locked is given, and one image on a locked layer is enough to set it.
int ZcDbRasterImageDef::entityCount(bool* locked) const {
    std::vector<ZcDbRasterImage*> images = imagesOf(this);
    if (locked) {
        *locked = false;
        ZcDbDatabase* db = database();
        auto* table = db ? live<ZcDbLayerTable>(db->layerTableId()) : nullptr;
        for (ZcDbRasterImage* image : images) {
            ZcDbObjectId lid;
            if (table && table->getAt(image->layer(), lid) == Zcad::eOk)
                if (auto* layer = live<ZcDbLayerTableRecord>(lid); layer && layer->isLocked())
                    *locked = true;
        }
    }
    return static_cast<int>(images.size());
}

Zcad::ErrorStatus ZcDbRasterImageDef::updateEntities() const {
    // Each image gets one entry in the host's display queue, such as "update IMAGE 2F". Without a
    // host there is nothing to refresh, and that still counts as success.
    if (ZwHost* h = zwHostOrNull())
        for (ZcDbRasterImage* image : imagesOf(this))
            h->display.push_back(L"update IMAGE " + handleText(image->objectId()));
    return Zcad::eOk;
}

ZcDbObjectId ZcDbRasterImageDef::imageDictionary(ZcDbDatabase* db) {
    auto* nod = db ? live<ZcDbDictionary>(db->namedObjectsDictionaryId()) : nullptr;
    if (!nod) return ZcDbObjectId();
    // Reads the entries directly, so it works without opening the dictionary. Keys match whatever
    // their case, and an entry whose dictionary is erased is passed over.
    for (const ZcDbDictionary::Entry& e : nod->zwEntries())
        if (zwIEquals(e.key, kDxfImageDictionaryKey) && live<ZcDbDictionary>(e.id)) return e.id;
    return ZcDbObjectId();
}

Zcad::ErrorStatus ZcDbRasterImageDef::createImageDictionary(ZcDbDatabase* db,
                                                            ZcDbObjectId& dictId) {
    if (!db) return Zcad::eNoDatabase;
    // An existing dictionary is a success, so the call can be repeated.
    dictId = imageDictionary(db);
    if (!dictId.isNull()) return Zcad::eOk;
    ZcDbDictionary* nod = nullptr;
    Zcad::ErrorStatus es = db->getNamedObjectsDictionary(nod, ZcDb::kForWrite);
    if (es != Zcad::eOk) return es;
    auto* dict = new ZcDbDictionary;
    es = nod->setAt(kDxfImageDictionaryKey, dict, dictId);
    // Once setAt has taken the dictionary, the database owns it and it only needs closing. If
    // setAt fails, it still belongs to this method and must be deleted.
    if (es == Zcad::eOk)
        dict->close();
    else
        delete dict;
    nod->close();
    return es;
}

Zcad::ErrorStatus ZcDbRasterImageDef::suggestName(const ZcDbDictionary*, const wchar_t* path,
                                                  wchar_t* name, size_t size) {
    if (!name || size == 0) return Zcad::eInvalidInput;
    std::wstring p = path ? path : L"";
    size_t slash = p.find_last_of(L"/\\");
    std::wstring base = slash == std::wstring::npos ? p : p.substr(slash + 1);
    // Only the last extension goes: "/maps/site.v2.png" gives "site.v2". ".png" leaves nothing and
    // "a,b.tif" holds a forbidden comma, so both give BADFILENAME.
    if (size_t dot = base.find_last_of(L'.'); dot != std::wstring::npos) base.erase(dot);
    bool usable = !base.empty();
    for (wchar_t c : base) // what a dictionary name cannot hold
        usable = usable && c >= 0x20 && !std::wcschr(L"<>/\\\":;?*|,=`", c);
    std::wstring out = usable ? base : L"BADFILENAME";
    // size counts the terminator, so a name of four letters needs five. A name that does not fit
    // is refused, not cut short.
    if (out.size() + 1 > size) return Zcad::eInvalidInput;
    wcscpy(name, out.c_str());
    return Zcad::eOk;
}

void ZcDbRasterImageDef::zwSetEmbedded(bool embedded) {
    m_impl->embedded = embedded;
}
// Counts only while a picture is held and the value is above 0.
void ZcDbRasterImageDef::zwSetFileDepth(int depth) {
    m_impl->fileDepth = depth;
}
bool ZcDbRasterImageDef::zwInMemory() const {
    // Unlike onlyInMemory, this goes by the missing source name alone and takes no account of the
    // embedded mark.
    return m_impl->picture && m_impl->source.empty();
}
const Ztil::Image* ZcDbRasterImageDef::zwPicture() const {
    return m_impl->picture.get();
}
bool ZcDbRasterImageDef::zwLoadFlag() const {
    return m_impl->loadFlag;
}

// A picture without a file is written without a file name and as not loaded, so that it
// reads back as an unloaded definition.
void ZcDbRasterImageDef::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassRasterImageDef));
    out.push_back(gInt(90, 0));
    out.push_back(gText(1, m_impl->source));
    // The picture's size, or the remembered one when it is unloaded, so an unloaded definition
    // keeps its size through saving.
    ZcGeVector2d size = m_impl->currentSize();
    out.push_back(gPoint(10, ZcGePoint3d(size.x, size.y, 0)));
    out.push_back(gPoint(11, ZcGePoint3d(m_impl->mmPerPixel.x, m_impl->mmPerPixel.y, 0)));
    out.push_back(gInt(280, m_impl->loadFlag && !m_impl->source.empty() ? 1 : 0));
    out.push_back(gInt(281, m_impl->units));
}

// Values a definition cannot hold (sizes that are no pixel counts, resolution units out of
// range) keep the defaults.
void ZcDbRasterImageDef::zwGroupsIn(const ZwGroupList& in) {
    // The name is taken without looking for the file, so a drawing can be read where its images
    // are missing. The search waits until load().
    if (const ZwGroup* g = find(in, 1)) m_impl->source = g->text;
    if (const ZwGroup* g = find(in, 10); g && pixelCount(g->point.x) && pixelCount(g->point.y))
        m_impl->size = ZcGeVector2d(g->point.x, g->point.y);
    if (const ZwGroup* g = find(in, 11); g && g->point.x >= 0 && g->point.y >= 0)
        m_impl->mmPerPixel = ZcGeVector2d(g->point.x, g->point.y);
    int64_t v = 0;
    if (takeInt(in, 280, v)) m_impl->loadFlag = v != 0;
    // The range is tested before the cast, so the field never takes a value outside the
    // enumeration.
    if (takeInt(in, 281, v) && v >= kNone && v <= kMils) m_impl->units = static_cast<Units>(v);
}

// ---- Image entities -----------------------------------------------------------------------------

ZcDbRasterImage::ZcDbRasterImage() = default;

Zcad::ErrorStatus ZcDbRasterImage::setImageDefId(ZcDbObjectId id) {
    if (id.isNull()) return Zcad::eNullObjectId;
    ZcDbSlot* s = id.slot();
    if (!s->obj || !ZcDbRasterImageDef::cast(s->obj)) return Zcad::eWrongObjectType;
    assertWriteEnabled();
    m_def = id;
    // The entity keeps a copy of the size to live on when the definition is erased. A definition
    // that knows no size yet, with less than one pixel either way, leaves the old copy alone.
    ZcGeVector2d size = static_cast<ZcDbRasterImageDef*>(s->obj)->size();
    if (size.x >= 1 && size.y >= 1) m_size = size;
    return Zcad::eOk;
}

// The id is taken as it stands. It serves erasing and the 360 group; imagesOf goes by the owner of
// the reactor instead, so the reactor must also be owned by this entity to be counted.
Zcad::ErrorStatus ZcDbRasterImage::setReactorId(ZcDbObjectId id) {
    assertWriteEnabled();
    m_reactor = id;
    return Zcad::eOk;
}

ZcGeVector2d ZcDbRasterImage::imageSize() const {
    if (auto* def = live<ZcDbRasterImageDef>(m_def)) {
        ZcGeVector2d s = def->size();
        // Below one pixel the definition has no size to offer, as before its first load, and the
        // entity's own copy serves.
        if (s.x >= 1 && s.y >= 1) return s;
    }
    return m_size;
}

// u and v are the full edges of the picture, but they are stored per pixel: an edge of 1280 units
// over 640 pixels is kept as 2. Everything is checked before the entity changes.
bool ZcDbRasterImage::setOrientation(const ZcGePoint3d& origin, const ZcGeVector3d& u,
                                     const ZcGeVector3d& v) {
    ZcGeVector2d size = imageSize();
    if (!(size.x >= 1 && size.y >= 1) || !fin(origin) || !fin(u) || !fin(v)) return false;
    double lu = u.length(), lv = v.length();
    // The cross product's length is lu * lv times the sine of the angle, so the limit is relative
    // and refuses nearly parallel edges at any scale. The negated comparisons also catch NaN.
    if (!(lu > 0) || !(lv > 0) || !fin(lu * lv) || !(u.crossProduct(v).length() > 1e-12 * lu * lv))
        return false;
    ZcGeVector3d pu = u / size.x, pv = v / size.y;
    if (!fin(pu) || !fin(pv)) return false;
    assertWriteEnabled();
    m_origin = origin, m_u = pu, m_v = pv, m_size = size;
    return true;
}

void ZcDbRasterImage::getOrientation(ZcGePoint3d& origin, ZcGeVector3d& u, ZcGeVector3d& v) const {
    // The edges are rebuilt with the size of the moment. If the picture goes from 640 to 320
    // pixels, the pixel vectors stay and the edge becomes half as long.
    ZcGeVector2d size = imageSize();
    origin = m_origin;
    u = m_u * size.x;
    v = m_v * size.y;
}

// Pixel (x, y) to model: origin + (x + 0.5) pu + (H - (y + 0.5)) pv with pu, pv the vectors of
// one pixel.
Zcad::ErrorStatus ZcDbRasterImage::getPixelToModelTransform(ZcGeMatrix3d& m) const {
    // Set before the size is checked, so the caller has a usable matrix even when the call fails.
    m.setToIdentity();
    ZcGeVector2d size = imageSize();
    if (!(size.x >= 1 && size.y >= 1)) return Zcad::eDegenerateGeometry;
    ZcGeVector3d n = m_u.crossProduct(m_v);
    // A unit normal completes the matrix. When the pixel vectors are parallel or zero there is no
    // normal, and the Z axis stands in to avoid dividing by zero.
    n = n.length() > 0 ? n / n.length() : ZcGeVector3d::kZAxis;
    // The place of pixel (0, 0): its centre lies half a pixel in from the left and, with 480 rows,
    // 479.5 pixel heights above the origin. Rows count downward while m_v points up, hence the
    // minus on the second column.
    ZcGePoint3d t = m_origin + m_u * 0.5 + m_v * (size.y - 0.5);
    const ZcGeVector3d cols[3] = {m_u, -m_v, n};
    for (int c = 0; c < 3; c++) {
        m.entry[0][c] = cols[c].x;
        m.entry[1][c] = cols[c].y;
        m.entry[2][c] = cols[c].z;
    }
    m.entry[0][3] = t.x, m.entry[1][3] = t.y, m.entry[2][3] = t.z;
    return Zcad::eOk;
}

ZcGeVector2d ZcDbRasterImage::scale() const {
    ZcGeVector2d size = imageSize();
    double w = m_u.length() * size.x, h = m_v.length() * size.y;
    auto* def = live<ZcDbRasterImageDef>(m_def);
    ZcGeVector2d mm = def ? def->resolutionMMPerPixel() : ZcGeVector2d();
    if (!def || def->resolutionUnits() == ZcDbRasterImageDef::kNone || !(mm.x > 0) || !(mm.y > 0))
        return ZcGeVector2d(w, h); // one unit wide at scale 1
    ZcDbDatabase* db = database();
    double unit = db ? mmPerDrawingUnit(db->insunits()) : 0;
    // Without a drawing unit the natural size is measured in the raster's own unit.
    if (unit <= 0) unit = mmPerRasterUnit(def->resolutionUnits());
    // The natural size in drawing units, against which the placed size is measured. 600 pixels of
    // 25.4 / 300 mm are 50.8 mm, or 2 in a drawing in inches, so an image placed 4 wide has scale
    // 2.
    double nw = size.x * mm.x / unit, nh = size.y * mm.y / unit;
    return ZcGeVector2d(nw > 0 ? w / nw : 0, nh > 0 ? h / nh : 0);
}

Zcad::ErrorStatus ZcDbRasterImage::setDisplayOpt(ImageDisplayOpt option, bool value) {
    if (option != kShow && option != kShowUnAligned && option != kClip && option != kTransparent)
        return Zcad::eInvalidInput;
    assertWriteEnabled();
    // Only the bits of this option change; the other display flags stay.
    m_display = value ? m_display | option : m_display & ~option;
    return Zcad::eOk;
}

bool ZcDbRasterImage::isSetDisplayOpt(ImageDisplayOpt option) const {
    return (m_display & option) != 0;
}

Zcad::ErrorStatus ZcDbRasterImage::setClipBoundary(ClipBoundaryType type,
                                                   const ZcGePoint2dArray& points) {
    // A rectangle is given by two corners and a polygon by three points or more. Nothing is stored
    // until every point has proved finite, so a refused boundary leaves the old one whole.
    if ((type == kRect && points.length() != 2) || (type == kPoly && points.length() < 3) ||
        (type != kRect && type != kPoly))
        return Zcad::eInvalidInput;
    for (const ZcGePoint2d& p : points)
        if (!fin(p.x) || !fin(p.y)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_clipType = type;
    m_clip = points;
    m_clipped = true;
    // A new boundary also turns clipping on. A caller who wants it stored but not shown calls
    // setShowClipped(false) afterwards.
    m_display |= kClip;
    return Zcad::eOk;
}

ZcDbRasterImage::ClipBoundaryType ZcDbRasterImage::clipBoundaryType() const {
    // Without points the stored type means nothing, so kInvalid tells that no boundary was set.
    return m_clip.isEmpty() ? kInvalid : static_cast<ClipBoundaryType>(m_clipType);
}

Zcad::ErrorStatus ZcDbRasterImage::setShowClipped(bool show) {
    // Only the display flag changes; the boundary stays and can be shown again.
    return setDisplayOpt(kClip, show);
}

const wchar_t* ZcDbRasterImage::zwDxfName() const {
    return L"IMAGE";
}

// The groups of the image's subclass in the order DXF has them; a boundary the image never
// had is written as the whole picture.
void ZcDbRasterImage::zwGroupsOut(ZwGroupList& out) const {
    ZcGeVector2d size = imageSize();
    out.push_back(gText(100, kDxfSubclassRasterImage));
    out.push_back(gInt(90, 0));
    out.push_back(gPoint(10, m_origin));
    out.push_back(gPoint(11, ZcGePoint3d(m_u.x, m_u.y, m_u.z)));
    out.push_back(gPoint(12, ZcGePoint3d(m_v.x, m_v.y, m_v.z)));
    out.push_back(gPoint(13, ZcGePoint3d(size.x, size.y, 0)));
    out.push_back(gRef(340, m_def));
    out.push_back(gInt(70, m_display));
    out.push_back(gInt(280, m_clipped ? 1 : 0));
    out.push_back(gInt(281, m_brightness));
    out.push_back(gInt(282, m_contrast));
    out.push_back(gInt(283, m_fade));
    out.push_back(gRef(360, m_reactor));
    ZcGePoint2dArray clip = m_clip;
    if (clip.isEmpty()) {
        // Pixel centres lie on whole numbers, so the picture reaches half a pixel beyond them: 640
        // x 480 runs from (-0.5, -0.5) to (639.5, 479.5).
        clip.append(ZcGePoint2d(-0.5, -0.5));
        clip.append(ZcGePoint2d(size.x - 0.5, size.y - 0.5));
    }
    // This asks m_clip and not the local copy, which is never empty by now. The two corners just
    // filled in must go out as a rectangle.
    out.push_back(gInt(71, m_clip.isEmpty() ? kRect : m_clipType));
    out.push_back(gInt(91, clip.length()));
    for (const ZcGePoint2d& p : clip)
        out.push_back(gPoint(14, ZcGePoint3d(p.x, p.y, 0)));
}

// References come as entity names (entity lists, a null one for none); a drawing file's
// handles are resolved by the reader. A size that is no pixel count refuses the groups.
Zcad::ErrorStatus ZcDbRasterImage::zwGroupsIn(const ZwGroupList& in) {
    const ZwGroup* size = find(in, 13);
    // Checked before any member is assigned, so a refused list leaves the entity unchanged.
    if (size && !(pixelCount(size->point.x) && pixelCount(size->point.y)))
        return Zcad::eInvalidInput;
    if (const ZwGroup* g = find(in, 10)) m_origin = g->point;
    if (const ZwGroup* g = find(in, 11)) m_u = g->point.asVector();
    if (const ZwGroup* g = find(in, 12)) m_v = g->point.asVector();
    if (size) m_size = ZcGeVector2d(size->point.x, size->point.y);
    auto reference = [&](int code, ZcDbObjectId& id) {
        // A null id with text is a name that was not resolved, and the present reference stays. A
        // null id without text means no object and clears the reference.
        if (const ZwGroup* g = find(in, code); g && (!g->id.isNull() || g->text.empty()))
            id = g->id;
    };
    reference(340, m_def);
    reference(360, m_reactor);
    int64_t v = 0;
    // Keeps the low 16 bits, the width of the group's value.
    if (takeInt(in, 70, v)) m_display = static_cast<int>(v & 0xFFFF);
    if (takeInt(in, 280, v)) m_clipped = v != 0;
    if (takeInt(in, 281, v)) m_brightness = static_cast<int>(v);
    if (takeInt(in, 282, v)) m_contrast = static_cast<int>(v);
    if (takeInt(in, 283, v)) m_fade = static_cast<int>(v);
    if (takeInt(in, 71, v) && (v == kRect || v == kPoly)) m_clipType = static_cast<int>(v);
    // A list without points keeps the present boundary. The points found replace all old ones, and
    // their number is what counts, as group 91 is not read.
    if (find(in, 14)) {
        m_clip.removeAll();
        for (const ZwGroup& g : in)
            if (g.code == 14) m_clip.append(ZcGePoint2d(g.point.x, g.point.y));
    }
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbRasterImage::getGeomExtents(ZcDbExtents& ext) const {
    ZcGePoint3d o;
    ZcGeVector3d u, v;
    getOrientation(o, u, v);
    ext = ZcDbExtents();
    // The frame is a parallelogram, so its four corners bound it however it is turned or skewed.
    // They belong to the whole picture, and a clip boundary does not make the extents smaller.
    for (const ZcGePoint3d& p : {o, o + u, o + v, o + u + v})
        ext.addPoint(p);
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbRasterImage::transformBy(const ZcGeMatrix3d& m) {
    // Asked first because the extended data is moved last, when the entity has already changed.
    // The geometry is worked out in copies for the same reason.
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZcGePoint3d o = m_origin;
    ZcGeVector3d u = m_u, v = m_v;
    o.transformBy(m);
    u.transformBy(m);
    v.transformBy(m);
    if (!fin(o) || !fin(u) || !fin(v)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    // Only the vectors of one pixel are transformed and the pixel count stays: scaling by 2
    // doubles m_u and m_v, and with them the edges.
    m_origin = o, m_u = u, m_v = v;
    return xDataTransformBy(m);
}

// The reactor goes and comes back with the entity that owns it.
void ZcDbRasterImage::zwOnErase(bool erasing) {
    ZcDbObject* r = nullptr;
    // The last argument lets an erased reactor be opened, without which it could not be brought
    // back. An image with no reactor ends here.
    if (zcdbOpenObject(r, m_reactor, ZcDb::kForWrite, true) != Zcad::eOk) return;
    // A reactor that belongs to another object is left alone, and one already in the wanted state
    // is not erased or restored again.
    if (r->ownerId() == objectId() && r->isErased() != erasing) r->erase(erasing);
    r->close();
}

// ---- Definition reactors ----------------------------------------------------------------------

void ZcDbRasterImageDefReactor::setEnable(bool enable) {
    reactorsEnabled = enable;
}
bool ZcDbRasterImageDefReactor::zwIsEnabled() {
    return reactorsEnabled;
}

void ZcDbRasterImageDefReactor::modified(const ZcDbObject* obj) {
    // A reactor may hear of objects other than definitions; those are ignored.
    if (!reactorsEnabled || !ZcDbRasterImageDef::cast(obj)) return;
    auto* image = live<ZcDbRasterImage>(ownerId());
    // The owner may have been given another definition since, and then this change does not
    // concern it. Otherwise the image joins the same display queue that updateEntities fills.
    if (image && image->imageDefId() == obj->objectId())
        if (ZwHost* h = zwHostOrNull())
            h->display.push_back(L"update IMAGE " + handleText(image->objectId()));
}

void ZcDbRasterImageDefReactor::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassRasterImageDefReactor));
    out.push_back(gInt(90, 2));
    out.push_back(gRef(330, ownerId()));
}

// ---- Raster variables ---------------------------------------------------------------------------

ZcDbRasterVariables* ZcDbRasterVariables::openRasterVariables(ZcDb::OpenMode mode,
                                                              ZcDbDatabase* db) {
    if (!db) db = zcdbHostApplicationServices()->workingDatabase();
    auto* nod = db ? live<ZcDbDictionary>(db->namedObjectsDictionaryId()) : nullptr;
    if (!nod) return nullptr;
    ZcDbRasterVariables* rv = nullptr;
    // An existing object is returned in the mode asked for, and the caller must close it. If it
    // cannot be opened the result is null, and no second one is made under the same key.
    for (const ZcDbDictionary::Entry& e : nod->zwEntries())
        if (zwIEquals(e.key, kDxfImageVariablesKey) && live<ZcDbRasterVariables>(e.id))
            return zcdbOpenObject(rv, e.id, mode) == Zcad::eOk ? rv : nullptr;
    // Only a call for writing creates the object; reading must not change the drawing.
    if (mode != ZcDb::kForWrite) return nullptr;
    ZcDbDictionary* writable = nullptr;
    // nod was only looked at, so adding an entry needs a real open for write. It fails if the
    // dictionary is in conflicting use.
    if (zcdbOpenObject(writable, nod->objectId(), ZcDb::kForWrite) != Zcad::eOk) return nullptr;
    rv = new ZcDbRasterVariables;
    ZcDbObjectId id;
    // If the dictionary does not take the new object, it is still owned here and has to be
    // deleted. The dictionary is closed either way.
    if (writable->setAt(kDxfImageVariablesKey, rv, id) != Zcad::eOk) {
        delete rv;
        rv = nullptr;
    }
    writable->close();
    return rv; // open for write, as a new object is
}

Zcad::ErrorStatus ZcDbRasterVariables::setImageFrame(FrameSettings frame) {
    if (frame != kImageFrameOff && frame != kImageFrameAbove) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_frame = frame;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbRasterVariables::setImageQuality(ImageQuality quality) {
    if (quality != kImageQualityDraft && quality != kImageQualityHigh) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_quality = quality;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcDbRasterVariables::setUserScale(ZcDbRasterImageDef::Units units) {
    if (units < ZcDbRasterImageDef::kNone || units > ZcDbRasterImageDef::kMils)
        return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_units = units;
    return Zcad::eOk;
}

void ZcDbRasterVariables::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassRasterVariables));
    out.push_back(gInt(90, 0));
    out.push_back(gInt(70, m_frame));
    out.push_back(gInt(71, m_quality));
    out.push_back(gInt(72, m_units));
}

// Each value is tested before its cast, so the settings hold only values their enumerations know.
// A missing or unknown one leaves the setting as it was.
void ZcDbRasterVariables::zwGroupsIn(const ZwGroupList& in) {
    int64_t v = 0;
    if (takeInt(in, 70, v) && (v == 0 || v == 1)) m_frame = static_cast<FrameSettings>(v);
    if (takeInt(in, 71, v) && (v == 0 || v == 1)) m_quality = static_cast<ImageQuality>(v);
    if (takeInt(in, 72, v) && v >= 0 && v <= 10)
        m_units = static_cast<ZcDbRasterImageDef::Units>(v);
}
