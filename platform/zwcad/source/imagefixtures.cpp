// imagefixtures.cpp - the image definitions of a drawing as the tests see them
// (HostSession::imageDefs) and drawings of placed raster files (zwWriteImageDrawing).
#include "zcimage.h"
#include "ztil.h"
#include "zwstate.h"

#include <algorithm>
#include <cmath>

namespace {

// The picture's rows without their padding.
std::vector<std::vector<uint8_t>> packedRows(const Ztil::Image& picture) {
    // Stays empty when the picture gives no valid row reader; otherwise it gets one entry for each
    // row, in the order the reader delivers them.
    std::vector<std::vector<uint8_t>> rows;
    Ztil::Size size = picture.size();
    std::unique_ptr<Ztil::RowProviderInterface> p(picture.read(size, Ztil::Offset(0, 0)));
    if (!p || !p->isValid()) return rows;
    int bits = Ztil::DataModel::bitsPerPixel(picture.dataModel().bitsPerPixel());
    // The bits of a row rounded up to whole bytes: 10 pixels of 1 bit need 2 bytes, 5 pixels of 24
    // bits need 15. The reader's own row may be longer, which is why the buffer takes its size
    // from bytesPerRow and only this part is copied.
    size_t bytes = (static_cast<size_t>(size.width) * static_cast<size_t>(bits) + 7) / 8;
    Ztil::DataBuffer buf(static_cast<size_t>(p->bytesPerRow()));
    for (int y = 0; y < size.height; y++) {
        p->getNextRow(buf);
        rows.emplace_back(buf.data(), buf.data() + bytes);
    }
    return rows;
}

// The key under which the dictionary that owns the object holds it.
std::wstring keyInOwner(const ZcDbObject* o) {
    // Searches the owner's entries for the object's id. The result is empty when the owner is not
    // a dictionary or does not list the object.
    ZcDbSlot* s = o->ownerId().slot();
    auto* d = s && s->obj ? ZcDbDictionary::cast(s->obj) : nullptr;
    if (d)
        for (const ZcDbDictionary::Entry& e : d->zwEntries())
            if (e.id == o->objectId()) return e.key;
    return L"";
}

} // namespace

std::vector<ZwImageDefView> HostSession::imageDefs() const {
    std::vector<ZwImageDefView> out;
    ZcDbDatabase* db = zwCurDb();
    if (!db) return out;
    std::vector<ZcDbSlot*> slots;
    // Erased definitions still have slots, so they are left out here. The cast picks the raster
    // definitions, which makes the static_cast below valid.
    for (auto& [h, s] : db->zwImpl()->slots)
        if (s->obj && !s->erased && ZcDbRasterImageDef::cast(s->obj)) slots.push_back(s);
    // Sorting by seq gives the views an order that does not depend on how the slots are stored, so
    // tests can compare by position.
    std::sort(slots.begin(), slots.end(), [](ZcDbSlot* a, ZcDbSlot* b) { return a->seq < b->seq; });
    for (ZcDbSlot* s : slots) {
        auto* d = static_cast<ZcDbRasterImageDef*>(s->obj);
        ZwImageDefView v;
        v.name = keyInOwner(d);
        wchar_t h[20];
        d->objectId().handle().getIntoAsciiBuffer(h, 20);
        v.handle = h;
        v.sourceFile = d->sourceFileName();
        v.activeFile = d->activeFileName();
        v.fileType = d->fileType();
        v.loaded = d->isLoaded();
        v.embedded = d->isEmbedded();
        v.modified = d->imageModified();
        v.inMemory = d->zwInMemory();
        v.width = static_cast<int>(d->size().x);
        v.height = static_cast<int>(d->size().y);
        v.organization = d->organization();
        v.colorDepth = d->colorDepth();
        v.units = d->resolutionUnits();
        v.mmPerPixel[0] = d->resolutionMMPerPixel().x;
        v.mmPerPixel[1] = d->resolutionMMPerPixel().y;
        v.entityCount = d->entityCount();
        // Rows are filled only when the definition has a picture at hand; otherwise they stay
        // empty while the other fields are still given.
        if (const Ztil::Image* p = d->zwPicture()) v.rows = packedRows(*p);
        out.push_back(std::move(v));
    }
    return out;
}

// ---- Fixture drawings ---------------------------------------------------------------------------

namespace {

// Returns false so that a caller can report and leave in one statement. error may be null when the
// reason is not wanted.
bool fail(std::wstring* error, const std::wstring& why) {
    if (error) *error = why;
    return false;
}

// One placed image: definition in the image dictionary, entity in model space, reactor.
bool placeImage(ZcDbDatabase& db, ZcDbObjectId dictId, const ZwImagePlacement& p, bool millimetres,
                std::wstring* error) {
    // Owned here until the dictionary has accepted it, so the early returns below delete it.
    auto def = std::make_unique<ZcDbRasterImageDef>();
    if (def->setSourceFileName(p.file.c_str()) != Zcad::eOk)
        return fail(error, p.file + L": not found");
    if (Zcad::ErrorStatus es = def->load(); es != Zcad::eOk)
        return fail(error, p.file + L": cannot be loaded (" + zcadErrorStatusText(es) + L")");
    double dpi = p.dpi;
    ZcGeVector2d mm = def->resolutionMMPerPixel();
    // A dpi given by the caller wins. Otherwise it comes from the file's pixel size, if that has a
    // unit: 0.254 mm a pixel gives 25.4 / 0.254 = 100 dpi.
    if (dpi <= 0 && def->resolutionUnits() != ZcDbRasterImageDef::kNone && mm.x > 0)
        dpi = 25.4 / mm.x;
    // Written as a negation so that a value that is not a number is refused along with zero and
    // negatives; the size below divides by it.
    if (!(dpi > 0) || !std::isfinite(dpi))
        return fail(error, p.file + L": the file gives no resolution; give a dpi");
    ZcGeVector2d size = def->size();
    double unit = millimetres ? 25.4 : 1, a = p.rotation * M_PI / 180;
    // Pixels over dpi give inches, which unit turns into drawing units: 600 pixels at 300 dpi are
    // 2 inches, or 50.8 in a millimetre drawing.
    double w = size.x / dpi * unit, h = size.y / dpi * unit;
    // u runs along the image's width and v along its height, a quarter turn counterclockwise from
    // u. At a rotation of 90 degrees u points along y and v along negative x.
    ZcGeVector3d u(w * std::cos(a), w * std::sin(a), 0), v(-h * std::sin(a), h * std::cos(a), 0);

    ZcDbDictionary* dict = nullptr;
    if (zcdbOpenObject(dict, dictId, ZcDb::kForWrite) != Zcad::eOk)
        return fail(error, L"the image dictionary cannot be opened");
    wchar_t suggested[512];
    ZcDbRasterImageDef::suggestName(dict, p.file.c_str(), suggested, 512);
    std::wstring name = suggested;
    // A taken name gets a number, so the same file can be placed twice: after photo come photo_1
    // and photo_2. Without this an existing entry would be in the way.
    for (int n = 1; dict->has(name.c_str()); n++)
        name = std::wstring(suggested) + L"_" + std::to_wstring(n);
    ZcDbObjectId defId;
    Zcad::ErrorStatus es = dict->setAt(name.c_str(), def.get(), defId);
    // Closed before the result is tested, so a failure does not leave the dictionary open.
    dict->close();
    if (es != Zcad::eOk) return fail(error, L"the definition cannot be added");
    // The drawing owns the definition now, so the pointer gives it up without deleting it and only
    // closes it.
    def.release()->close();

    ZcDbBlockTableRecord* ms = nullptr;
    if (zcdbOpenObject(ms, db.zwImpl()->modelSpace, ZcDb::kForWrite) != Zcad::eOk)
        return fail(error, L"model space cannot be opened");
    auto* image = new ZcDbRasterImage;
    image->setDatabaseDefaults(&db);
    image->setImageDefId(defId);
    ZcDbObjectId imageId;
    es = ms->appendZcDbEntity(imageId, image);
    ms->close();
    if (es != Zcad::eOk) {
        // An image that was not added still belongs to this function. After a successful append it
        // is closed instead.
        delete image;
        return fail(error, L"the image cannot be added");
    }
    // The result is only kept here, so that the reactor is still linked and the objects are closed
    // before a refused placement is reported.
    bool placed = image->setOrientation(p.origin, u, v);
    // The reactor ties the entity and its definition together: the image owns it and holds its id,
    // and the definition lists it as a persistent reactor. Its id exists only after it is added to
    // the drawing, so that comes first.
    auto* reactor = new ZcDbRasterImageDefReactor;
    ZcDbObjectId reactorId;
    db.addZcDbObject(reactorId, reactor);
    reactor->setOwnerId(imageId);
    reactor->close();
    image->setReactorId(reactorId);
    image->close();
    ZcDbRasterImageDef* d = nullptr;
    // The definition was closed after it went into the dictionary, so it is opened again to take
    // the reactor.
    if (zcdbOpenObject(d, defId, ZcDb::kForWrite) == Zcad::eOk) {
        d->addPersistentReactor(reactorId);
        d->close();
    }
    return placed || fail(error, p.file + L": the placement is not one an image can have");
}

} // namespace

bool zwWriteImageDrawing(const std::wstring& dxfPath, const std::vector<ZwImagePlacement>& images,
                         bool millimetres, std::wstring* error) {
    // A drawing of its own, built in memory and gone when the function returns; the current
    // drawing is not involved.
    ZcDbDatabase db(true);
    db.zwSetFileName(dxfPath.c_str()); // image files named relative to the drawing
    // The drawing's units must agree with the scale placeImage uses for the same flag and with the
    // user scale set below, or the images would have the wrong size when inserted elsewhere.
    db.setInsunits(millimetres ? 4 : 1);
    ZcDbObjectId dictId;
    if (ZcDbRasterImageDef::createImageDictionary(&db, dictId) != Zcad::eOk)
        return fail(error, L"the image dictionary cannot be made");
    if (ZcDbRasterVariables* rv = ZcDbRasterVariables::openRasterVariables(ZcDb::kForWrite, &db)) {
        rv->setUserScale(millimetres ? ZcDbRasterImageDef::kMillimeter : ZcDbRasterImageDef::kInch);
        rv->close();
    }
    // Stops at the first image that fails. The file is written only after the loop, so a failure
    // here leaves a file already at that path as it was.
    for (const ZwImagePlacement& p : images)
        if (!placeImage(db, dictId, p, millimetres, error)) return false;
    std::wstring why;
    std::string text = zwDxfText(&db, 1015, {}, &why);
    // An empty text means the drawing could not be turned into DXF, and nothing is written then.
    // Both steps put their reason into why.
    if (text.empty() || !zwWriteFileReplacing(dxfPath, text, &why)) return fail(error, why);
    return true;
}
