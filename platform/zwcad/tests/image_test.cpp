// image_test.cpp - raster images in the drawing: definitions and their files, entities and
// their placement, definition reactors, raster variables, the notifications an image entity
// sends, and their DXF, read from and checked by ezdxf (an independent reader and writer),
// with the pixels checked against libtiff's decode.
#include "dxfnames.h"
#include "scangen.h"
#include "zcimage.h"
#include "ztil_testutil.h"
#include "zwhost_session.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <sys/stat.h>

namespace {

using Ztil::DataModel;

// A small scan of line work (bitonal), written as a G4 TIFF at the dpi.
void writeScan(const std::string& path, int w, int h, int dpi, uint64_t seed = 3) {
    // The dpi goes both into the making of the page and into the file, where the definition tests
    // read it back as 25.4 / dpi millimetres a pixel. A failing ASSERT leaves only this helper, so
    // the calling test goes on without the file.
    PgSpec spec;
    spec.kind = PG_KIND_LINES;
    spec.columns = w;
    spec.rows = h;
    spec.dpi = dpi;
    spec.seed = seed;
    PgPage page;
    std::string error;
    ASSERT_TRUE(pgMakePage(spec, &page, &error)) << error;
    ASSERT_TRUE(scanWritePage(page.image, dpi, ScanFormat(), path, &error)) << error;
}

// The picture as libtiff decodes it, 1 for ink (black).
Flat libtiffInk(const std::string& path) {
    // The packed colours are overwritten in place by 0 or 1, the form flatOfPacked gives, so the
    // two can be compared directly. In a black and white picture one channel is enough to tell ink
    // from paper.
    Flat f = libtiffRgba(path);
    for (auto& v : f.px)
        v = Ztil::RgbColor::fromPacked(v).red == 0 ? 1 : 0;
    return f;
}

Flat flatOfPacked(const std::vector<std::vector<uint8_t>>& rows, int w) {
    // Rows hold eight pixels a byte with the leftmost in the highest bit: x = 10 is in byte 10 >>
    // 3 = 1, shifted down by 7 - (10 & 7) = 5. The height is the number of rows given, and each
    // row needs at least (w + 7) / 8 bytes.
    Flat f(w, static_cast<int>(rows.size()));
    for (int y = 0; y < f.h; y++)
        for (int x = 0; x < w; x++)
            f.at(x, y) =
                (rows[static_cast<size_t>(y)][static_cast<size_t>(x) >> 3] >> (7 - (x & 7))) & 1;
    return f;
}

std::string fmt(double v) {
    // Anything that would round to zero is printed as 0.0, so a tiny negative number does not come
    // out as -0.000000. The Python listing uses the same limit and the same six decimals, which
    // lets the two texts be compared as they are.
    char b[40];
    std::snprintf(b, sizeof b, "%.6f", std::fabs(v) < 5e-7 ? 0.0 : v);
    return b;
}
std::string fmt(const ZcGePoint3d& p) {
    return fmt(p.x) + " " + fmt(p.y) + " " + fmt(p.z);
}
std::string fmt(const ZcGeVector3d& v) {
    return fmt(ZcGePoint3d(v.x, v.y, v.z));
}

// Opens the drawing's first image entity (or the given one) for read; null when none.
ZcDbRasterImage* openImage(HostSession& s, const std::wstring& handle = L"",
                           ZcDb::OpenMode mode = ZcDb::kForRead) {
    // Without an IMAGE entity the answer is null even when a handle is given. The open's status is
    // not returned: a pointer that stays null is the sign of failure, so callers test it. A caller
    // that gets an image has to close it, with cancel or close if it was opened for write.
    std::vector<ZwEntityView> images = s.entities(L"IMAGE");
    if (images.empty()) return nullptr;
    ZcDbObjectId id;
    s.database()->getZcDbObjectId(id, false,
                                  ZcDbHandle((handle.empty() ? images[0].handle : handle).c_str()));
    ZcDbRasterImage* image = nullptr;
    zcdbOpenObject(image, id, mode, true);
    return image;
}

// Attaches a definition (added under the name to the dictionary, by default the image
// dictionary) with an image entity in model space and the reactor between them, as the
// plug-in does; answers the entity.
ZcDbObjectId attach(ZcDbDatabase* db, ZcDbRasterImageDef* def, const std::wstring& name,
                    const ZcGePoint3d& origin, const ZcGeVector3d& u, const ZcGeVector3d& v,
                    ZcDbObjectId* defIdOut = nullptr, ZcDbObjectId dictId = ZcDbObjectId()) {
    // The order of steps matters. The definition needs an id before the image can refer to it, the
    // image needs its definition before an orientation in full width and height can be turned into
    // vectors of one pixel, and the reactor needs its own id before image and definition can name
    // it.
    ZcDbObjectId defId, imageId, reactorId;
    if (dictId.isNull()) {
        EXPECT_EQ(ZcDbRasterImageDef::createImageDictionary(db, dictId), Zcad::eOk);
    }
    ZcDbDictionary* dict = nullptr;
    EXPECT_EQ(zcdbOpenObject(dict, dictId, ZcDb::kForWrite), Zcad::eOk);
    EXPECT_EQ(dict->setAt(name.c_str(), def, defId), Zcad::eOk);
    dict->close();
    // The definition is closed here, so the caller must not go on using its pointer as an open
    // object; tests that need it again ask for defIdOut and open it by id.
    def->close();
    ZcDbBlockTable* bt = nullptr;
    ZcDbBlockTableRecord* ms = nullptr;
    EXPECT_EQ(db->getBlockTable(bt, ZcDb::kForRead), Zcad::eOk);
    EXPECT_EQ(bt->getAt(ZCDB_MODEL_SPACE, ms, ZcDb::kForWrite), Zcad::eOk);
    bt->close();
    auto* image = new ZcDbRasterImage;
    image->setDatabaseDefaults(db);
    EXPECT_EQ(image->setImageDefId(defId), Zcad::eOk);
    EXPECT_EQ(ms->appendZcDbEntity(imageId, image), Zcad::eOk);
    ms->close();
    // The vectors span the whole picture, not one pixel: u is its full width in the drawing and v
    // its full height.
    EXPECT_TRUE(image->setOrientation(origin, u, v));
    auto* reactor = new ZcDbRasterImageDefReactor;
    EXPECT_EQ(db->addZcDbObject(reactorId, reactor), Zcad::eOk);
    // The links run both ways: the reactor is owned by the image, the image keeps the reactor's
    // id, and the definition lists the reactor as a persistent one. The ezdxf listing further down
    // checks each of these links in the saved file.
    reactor->setOwnerId(imageId);
    reactor->close();
    image->setReactorId(reactorId);
    image->close();
    ZcDbRasterImageDef* d = nullptr;
    EXPECT_EQ(zcdbOpenObject(d, defId, ZcDb::kForWrite), Zcad::eOk);
    EXPECT_EQ(d->addPersistentReactor(reactorId), Zcad::eOk);
    d->close();
    if (defIdOut) *defIdOut = defId;
    return imageId;
}

// A bitonal picture in memory of random pixels.
Ztil::Image* memoryPicture(int w, int h, uint64_t seed) {
    // The tests hand the picture on to a definition with setImage and do not free it themselves.
    return new Ztil::Image(
        imageOf(randomFlat(w, h, DataModel::kBitonal, seed), Ztil::BitonalModel()));
}

// Only the scratch folder is shared by a test's steps. Sessions are made in the tests, because
// many of them save in one session and reopen the file in another.
struct Images : ::testing::Test {
    ScratchDir dir;
};

// ---- Drawings ezdxf writes ----------------------------------------------------------------------

// ezdxf writes a drawing with an image of a G4 scan; it prints where the centres of the four
// corner pixels lie by its insert, u and v vectors.
const char* const kEzdxfImage = R"PY(
import sys, ezdxf
tif, out, W, H, units, x, y, w, h, rot = sys.argv[1:]
W, H = int(W), int(H)
doc = ezdxf.new('R2000')
doc.header['$INSUNITS'] = int(units)
d = doc.add_image_def(filename=tif, size_in_pixel=(W, H), name='scan')
img = doc.modelspace().add_image(d, insert=(float(x), float(y)), size_in_units=(float(w), float(h)),
                                 rotation=float(rot))
doc.saveas(out)
i, u, v = img.dxf.insert, img.dxf.u_pixel, img.dxf.v_pixel
for px, py in ((0, 0), (W - 1, 0), (0, H - 1), (W - 1, H - 1)):
    p = i + u * (px + 0.5) + v * (H - (py + 0.5))
    print('%.9f %.9f' % (p.x, p.y))
)PY";

// The size is the whole picture's in drawing units and the rotation is in degrees. Units 1 are
// inches and 4 are millimetres, as in the drawing's $INSUNITS.
struct Placement {
    const char* name;
    int insunits;
    double x, y, w, h, rotation;
};

// Inch and millimetre drawings, turned and not: the definition loads with the file's size,
// resolution and units, its rows are libtiff's, and the pixel-to-model transform maps the
// corner pixel centres where ezdxf's placement says they lie.
TEST_F(Images, AnEzdxfDrawingOfAScanOpens) {
    const int W = 240, H = 160, dpi = 200;
    writeScan(dir.file("scan.tif"), W, H, dpi);
    Flat truth = libtiffInk(dir.file("scan.tif"));
    ASSERT_EQ(truth.w, W);
    // At 200 dpi the scan of 240 by 160 pixels measures 1.2 by 0.8 inches, or 30.48 by 20.32 mm.
    // The first three rows place it at that size; the last stretches it to 50 by 10, so its two
    // directions have different scales.
    const Placement placements[] = {
        {"inch", 1, 2, 3, W / 200.0, H / 200.0, 0},
        {"inch_turned", 1, -5, 7.5, W / 200.0, H / 200.0, 30},
        {"mm_turned", 4, 100, -20, W / 200.0 * 25.4, H / 200.0 * 25.4, 250},
        {"mm_stretched", 4, 0, 0, 50, 10, 90},
    };
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.name);
        std::string dxf = dir.file(std::string(p.name) + ".dxf");
        int status = -1;
        // The numbers go to the script as text with six decimals, which is enough to hold every
        // placement in the table without loss.
        std::string corners =
            python(kEzdxfImage,
                   {dir.file("scan.tif"), dxf, std::to_string(W), std::to_string(H),
                    std::to_string(p.insunits), std::to_string(p.x), std::to_string(p.y),
                    std::to_string(p.w), std::to_string(p.h), std::to_string(p.rotation)},
                   &status);
        ASSERT_EQ(status, 0) << corners;
        HostSession s;
        ASSERT_TRUE(s.open(wide(dxf))) << narrow(s.transcript());
        std::vector<ZwImageDefView> defs = s.imageDefs();
        ASSERT_EQ(defs.size(), 1u);
        const ZwImageDefView& d = defs[0];
        EXPECT_EQ(d.name, L"scan");
        EXPECT_TRUE(d.loaded);
        EXPECT_EQ(d.width, W);
        EXPECT_EQ(d.height, H);
        // Units and resolution are those of the file and do not follow the drawing: a millimetre
        // drawing also reports inches here, and 25.4 / 200 = 0.127 mm a pixel.
        EXPECT_EQ(d.units, ZcDbRasterImageDef::kInch);
        EXPECT_NEAR(d.mmPerPixel[0], 25.4 / dpi, 1e-12);
        EXPECT_NEAR(d.mmPerPixel[1], 25.4 / dpi, 1e-12);
        EXPECT_EQ(d.fileType, L"TIF");
        EXPECT_EQ(d.organization, 0);
        EXPECT_EQ(d.colorDepth, 1);
        EXPECT_EQ(d.entityCount, 1);
        EXPECT_TRUE(flatOfPacked(d.rows, W) == truth);
        ZcDbRasterImage* image = openImage(s);
        ASSERT_NE(image, nullptr);
        ZcGeMatrix3d m;
        ASSERT_EQ(image->getPixelToModelTransform(m), Zcad::eOk);
        std::istringstream want(corners);
        const int pixels[4][2] = {{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}};
        for (const auto& px : pixels) {
            double x = 0, y = 0;
            want >> x >> y;
            // Whole pixel numbers stand for pixel centres in this transform, and row 0 is the top
            // one. That is why the script adds 0.5 to both and counts y down from H before it uses
            // the insertion point, which is the lower left corner.
            ZcGePoint3d at = m * ZcGePoint3d(px[0], px[1], 0);
            // The tolerance grows with the coordinate, and the script prints nine decimals, so the
            // comparison is not held to more digits than the text carries.
            EXPECT_NEAR(at.x, x, 1e-9 * (1 + std::fabs(x))) << px[0] << "," << px[1];
            EXPECT_NEAR(at.y, y, 1e-9 * (1 + std::fabs(y))) << px[0] << "," << px[1];
        }
        // The orientation is the image's full width and height.
        ZcGePoint3d o;
        ZcGeVector3d u, v;
        image->getOrientation(o, u, v);
        EXPECT_NEAR(u.length(), p.w, 1e-9);
        EXPECT_NEAR(v.length(), p.h, 1e-9);
        // The scale is the drawn width over the natural width in drawing units. It is 1 for the
        // first three placements and 50 / 30.48, about 1.64, for the stretched one.
        EXPECT_NEAR(image->scale().x, p.w / (W / 200.0 * (p.insunits == 4 ? 25.4 : 1)), 1e-9);
        image->close();
    }
}

// What ezdxf reads of a drawing's first image: placement, definition, the links between
// image, definition, reactor and dictionary, and the count of what its audit reports.
const std::string kEzdxfImageListing = "dictionary = '" + narrow(kDxfImageDictionaryKey) + "'" +
                                       R"PY(
def f(v): return ' '.join('%.6f' % (0.0 if abs(c) < 5e-7 else c) for c in v)
img = msp.query('IMAGE')[0]
d = img.image_def
r = doc.entitydb.get(img.dxf.image_def_reactor_handle)
print(f(img.dxf.insert), '|', f(img.dxf.u_pixel), '|', f(img.dxf.v_pixel), '|',
      f(tuple(img.dxf.image_size)[:2]))
print(d.dxf.filename, '|', f(tuple(d.dxf.image_size)[:2]), '|', f(tuple(d.dxf.pixel_size)[:2]),
      d.dxf.resolution_units, d.dxf.loaded)
images = doc.rootdict[dictionary]
print(r.dxf.image_handle == img.dxf.handle, r.dxf.owner == img.dxf.handle,
      r.dxf.handle in d.get_reactors(), [k for k, e in images.items() if e is d])
a = doc.audit()
print('audit', len(a.errors), len(a.fixes))
)PY";

// The same listing from the host's objects.
std::string hostListing(HostSession& s) {
    // The text has to match what kEzdxfImageListing prints, character for character, so a change
    // of layout in one must be made in the other.
    ZcDbRasterImage* image = openImage(s);
    if (!image) return "no image";
    ZcGePoint3d o;
    ZcGeVector3d u, v;
    image->getOrientation(o, u, v);
    ZcGeVector2d size = image->imageSize();
    ZcDbRasterImageDef* d = nullptr;
    EXPECT_EQ(zcdbOpenObject(d, image->imageDefId(), ZcDb::kForRead), Zcad::eOk);
    image->close();
    // The host gives u and v for the whole picture while the file has them for one pixel, hence
    // the division by the pixel counts.
    std::string out = fmt(o) + " | " + fmt(u / size.x) + " | " + fmt(v / size.y) + " | " +
                      fmt(size.x) + " " + fmt(size.y) + "\n";
    std::string name;
    wchar_t h[20];
    // The definition object is matched to its dictionary name by handle, since the name comes from
    // the list of definition views.
    d->objectId().handle().getIntoAsciiBuffer(h, 20);
    for (const ZwImageDefView& view : s.imageDefs())
        if (view.handle == h) name = narrow(view.name);
    // The last number is 1 only when the load flag is set and there is a source file name, so a
    // picture held only in memory counts as not loaded in the file.
    out += narrow(d->sourceFileName()) + " | " + fmt(d->size().x) + " " + fmt(d->size().y) + " | " +
           fmt(d->resolutionMMPerPixel().x) + " " + fmt(d->resolutionMMPerPixel().y) + " " +
           std::to_string(d->resolutionUnits()) + " " +
           (d->zwLoadFlag() && *d->sourceFileName() ? "1" : "0") + "\n";
    // This part is not computed from the host's objects. It is what ezdxf must find: three links
    // that hold, the definition under its name in the dictionary, and an audit without errors or
    // fixes.
    out += "True True True ['" + name + "']\naudit 0 0\n";
    d->close();
    return out;
}

// Open, move, scale and rotate the image by script, save, reopen: ezdxf reads the values the
// host holds, with the reactor and dictionary links, and its audit finds nothing.
TEST_F(Images, MovedScaledAndRotatedImagesRoundTrip) {
    writeScan(dir.file("scan.tif"), 120, 90, 300);
    int status = -1;
    // The scan of 120 by 90 pixels at 300 dpi is placed at its natural size, 0.4 by 0.3 inches.
    std::string out = python(
        kEzdxfImage,
        {dir.file("scan.tif"), dir.file("in.dxf"), "120", "90", "1", "1", "2", "0.4", "0.3", "15"},
        &status);
    ASSERT_EQ(status, 0) << out;
    std::string expected;
    ZcGeMatrix3d before;
    {
        HostSession s;
        ASSERT_TRUE(s.open(dir.wfile("in.dxf")));
        std::wstring h = s.entities(L"IMAGE")[0].handle;
        // All three commands and the save go through one script, each picking the image by its
        // handle, so the file holds the combined result and a return of 0 covers every step.
        EXPECT_EQ(s.run(L"MOVE\nhandles " + h + L"\n\n1,2\n4,6\nSCALE\nhandles " + h +
                        L"\n\n0,0\n2\nROTATE\nhandles " + h + L"\n\n3,3\n90\nsave " +
                        dir.wfile("out.dxf") + L"\n"),
                  0)
            << narrow(s.transcript());
        expected = hostListing(s);
        ZcDbRasterImage* image = openImage(s);
        ASSERT_NE(image, nullptr);
        image->getPixelToModelTransform(before);
        // (1, 2) moved by (3, 4), scaled about the origin by 2, turned about (3, 3).
        ZcGePoint3d o;
        ZcGeVector3d u, v;
        image->getOrientation(o, u, v);
        // The insertion point goes from (1, 2) to (4, 6), then to (8, 12), and the quarter turn
        // about (3, 3) takes it to (-6, 8). The width doubles once, from 0.4 to 0.8.
        EXPECT_NEAR(o.x, 3 - (12 - 3), 1e-9);
        EXPECT_NEAR(o.y, 3 + (8 - 3), 1e-9);
        EXPECT_NEAR(u.length(), 0.8, 1e-9);
        image->close();
    }
    std::string py = ezdxf(dir.file("out.dxf"), kEzdxfImageListing, &status);
    ASSERT_EQ(status, 0) << py;
    EXPECT_EQ(py, expected);
    HostSession again;
    ASSERT_TRUE(again.open(dir.wfile("out.dxf")));
    ZcDbRasterImage* image = openImage(again);
    ASSERT_NE(image, nullptr);
    ZcGeMatrix3d after;
    image->getPixelToModelTransform(after);
    image->close();
    // The whole matrix is compared and not just the origin, so a loss of digits in either pixel
    // vector on the way through the file would show too.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(after.entry[r][c], before.entry[r][c], 1e-12) << r << c;
    EXPECT_EQ(again.imageDefs().at(0).entityCount, 1);
}

// A definition whose picture lives only in memory is written without a file name and reads
// back unloaded, with its size and resolution; ezdxf reads it and audits it clean.
TEST_F(Images, ADefinitionInMemoryIsWrittenWithoutAFile) {
    std::string expected;
    {
        HostSession s;
        s.newDrawing();
        // The picture is 64 by 32 pixels at 0.25 mm, so the orientation of 16 by 8 given below is
        // its natural size in millimetres.
        auto* def = new ZcDbRasterImageDef;
        ASSERT_EQ(def->setImage(memoryPicture(64, 32, 9)), Zcad::eOk);
        ASSERT_EQ(def->setResolutionMMPerPixel(ZcGeVector2d(0.25, 0.25)), Zcad::eOk);
        ASSERT_EQ(def->setResolutionUnits(ZcDbRasterImageDef::kMillimeter), Zcad::eOk);
        EXPECT_TRUE(def->zwInMemory());
        attach(s.database(), def, L"memory", ZcGePoint3d(1, 1, 0), ZcGeVector3d(16, 0, 0),
               ZcGeVector3d(0, 8, 0));
        // A second one in a plain dictionary of the drawing's own.
        ZcDbDictionary* nod = nullptr;
        ASSERT_EQ(s.database()->getNamedObjectsDictionary(nod, ZcDb::kForWrite), Zcad::eOk);
        auto* plain = new ZcDbDictionary;
        ZcDbObjectId plainId;
        ASSERT_EQ(nod->setAt(L"GcImageDef_DICT", plain, plainId), Zcad::eOk);
        // Both dictionaries are closed before attach is called, because attach opens the plain one
        // again for write by its id.
        plain->close();
        nod->close();
        auto* pick = new ZcDbRasterImageDef;
        ASSERT_EQ(pick->setImage(memoryPicture(64, 32, 10)), Zcad::eOk);
        attach(s.database(), pick, L"GcImage_KEY", ZcGePoint3d(1, 1, 0), ZcGeVector3d(16, 0, 0),
               ZcGeVector3d(0, 8, 0), nullptr, plainId);
        // The definition in the image dictionary is listed first, with a row for each of its 32
        // pixel lines, and the one in the plain dictionary is listed too, under its own key.
        ASSERT_EQ(s.imageDefs().at(0).rows.size(), 32u);
        EXPECT_EQ(s.imageDefs().at(1).name, L"GcImage_KEY");
        ASSERT_TRUE(s.save(dir.wfile("mem.dxf")));
        expected = hostListing(s);
    }
    int status = -1;
    std::string py = ezdxf(dir.file("mem.dxf"), kEzdxfImageListing, &status);
    ASSERT_EQ(status, 0) << py;
    EXPECT_EQ(py, expected);
    // This pins the definition's line itself: nothing before the bar where the file name goes,
    // then the size, the resolution, units 1 for millimetres, and 0 for not loaded.
    EXPECT_NE(py.find("\n | 64.000000 32.000000 | 0.250000 0.250000 1 0\n"), std::string::npos);
    // The second image's definition must be owned by the plain dictionary, under its key, and that
    // dictionary must in turn be found in the root dictionary; otherwise the definition would have
    // moved on saving.
    py = ezdxf(dir.file("mem.dxf"), R"PY(
img = msp.query('IMAGE')[1]
d = img.image_def
owner = doc.entitydb[d.dxf.owner]
print([k for k, e in owner.items() if e is d], [k for k, e in doc.rootdict.items() if e is owner])
)PY",
               &status);
    EXPECT_EQ(py, "['GcImage_KEY'] ['GcImageDef_DICT']\n");
    HostSession s;
    ASSERT_TRUE(s.open(dir.wfile("mem.dxf")));
    EXPECT_EQ(s.imageDefs().size(), 2u);
    // There is no file to load from, so the rows are gone, but size, resolution and units are in
    // the record itself and come back as they were set.
    ZwImageDefView d = s.imageDefs().at(0);
    EXPECT_FALSE(d.loaded);
    EXPECT_TRUE(d.rows.empty());
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.mmPerPixel[0], 0.25);
    EXPECT_EQ(d.units, ZcDbRasterImageDef::kMillimeter);
}

// An image whose definition was erased stays: the drawing saves, reopens in the host with an
// image without a definition, and ezdxf loads it with nothing to report but that image.
TEST_F(Images, AnImageWhoseDefinitionWasErasedStillLoads) {
    writeScan(dir.file("scan.tif"), 100, 80, 200);
    int status = -1;
    std::string out = python(
        kEzdxfImage,
        {dir.file("scan.tif"), dir.file("in.dxf"), "100", "80", "1", "0", "0", "0.5", "0.4", "0"},
        &status);
    ASSERT_EQ(status, 0) << out;
    std::wstring handle;
    {
        HostSession s;
        ASSERT_TRUE(s.open(dir.wfile("in.dxf")));
        ZcDbRasterImage* image = openImage(s);
        ASSERT_NE(image, nullptr);
        handle = s.entities(L"IMAGE")[0].handle;
        // The definition's id is taken while the image is open, and the image is closed before the
        // definition is erased.
        ZcDbObjectId defId = image->imageDefId();
        image->close();
        ZcDbObject* def = nullptr;
        ASSERT_EQ(zcdbOpenObject(def, defId, ZcDb::kForWrite), Zcad::eOk);
        ASSERT_EQ(def->erase(), Zcad::eOk);
        def->close();
        // An erased definition drops out of the list at once, while the image that refers to it
        // remains an entity of the drawing.
        EXPECT_TRUE(s.imageDefs().empty());
        EXPECT_EQ(s.entities(L"IMAGE").size(), 1u);
        ASSERT_TRUE(s.save(dir.wfile("detached.dxf")));
    }
    {
        HostSession s;
        ASSERT_TRUE(s.open(dir.wfile("detached.dxf"))) << narrow(s.transcript());
        ZcDbRasterImage* image = openImage(s);
        ASSERT_NE(image, nullptr);
        // The reopened image has a null definition id, not a reference to something that is
        // missing. Its pixel size comes from its own record, so it survives without the
        // definition.
        EXPECT_TRUE(image->imageDefId().isNull());
        EXPECT_EQ(image->imageSize().x, 100); // the size it was given
        image->close();
        // Saving once more writes an image that never had a definition in this session, a
        // different path from the first save, where the definition was erased in the same session.
        ASSERT_TRUE(s.save(dir.wfile("again.dxf")));
    }
    std::string py = ezdxf(dir.file("detached.dxf"), R"PY(
a = doc.audit()
print(len(msp.query('IMAGE')), len(doc.objects.query('IMAGEDEF')),
      len(doc.objects.query('IMAGEDEF_REACTOR')))
for e in a.errors + a.fixes: print(e.message)
)PY",
                           &status);
    ASSERT_EQ(status, 0) << py;
    std::istringstream lines(py);
    std::string first, line;
    std::getline(lines, first);
    EXPECT_EQ(first, "0 0 0"); // ezdxf drops an image without a definition as it loads
    // What the audit still reports must name this image's handle, so a message about any other
    // object fails the test.
    while (std::getline(lines, line))
        EXPECT_NE(line.find(narrow(handle)), std::string::npos) << line;
    EXPECT_EQ(ezdxf(dir.file("again.dxf"), "print(len(doc.audit().errors))", &status), "0\n");
}

// Drawings of generated scans (the scan generator's fixture writer): ezdxf reads them with
// every image in place and nothing to audit; the host loads every definition.
TEST_F(Images, FixtureDrawingsOfGeneratedScans) {
    // The same two scans are written once in inches and once in millimetres; only the drawing's
    // units and the factor k differ.
    for (bool mm : {false, true}) {
        SCOPED_TRACE(mm ? "mm" : "inch");
        std::vector<ScanPlacement> scans(2);
        scans[0].spec.kind = PG_KIND_LINES;
        scans[0].spec.columns = 200, scans[0].spec.rows = 150, scans[0].spec.dpi = 100;
        scans[0].file = "a.tif";
        scans[0].origin = ZcGePoint3d(10, 20, 0);
        // The second scan starts as a copy of the first, so the size in pixels and the origin are
        // shared, and only seed, resolution, file and rotation differ.
        scans[1] = scans[0];
        scans[1].spec.seed = 5;
        scans[1].spec.dpi = 300;
        scans[1].file = "b.tif";
        scans[1].rotation = 90;
        std::string dxf = dir.file(mm ? "mm.dxf" : "in.dxf"), error;
        ASSERT_TRUE(scanWriteImageDrawing(dxf, scans, mm, &error)) << error;
        int status = -1;
        std::string py = ezdxf(dxf, R"PY(
a = doc.audit()
print(doc.header['$INSUNITS'], len(a.errors), len(a.fixes))
for img in msp.query('IMAGE'):
    u = img.dxf.u_pixel * img.dxf.image_size.x
    print(img.image_def.dxf.filename.split('/')[-1], '%.6f %.6f %.6f %.6f' % (img.dxf.insert.x,
          img.dxf.insert.y, u.x, u.y))
)PY",
                               &status);
        ASSERT_EQ(status, 0) << py;
        double k = mm ? 25.4 : 1;
        char want[200];
        // The width vector is 200 pixels long: 2 inches at 100 dpi, and 200 / 300 of an inch at
        // 300 dpi, which lies along y because that scan is turned by 90 degrees. In millimetres
        // these are 50.8 and 16.933333. The first number is the drawing's unit code.
        std::snprintf(want, sizeof want,
                      "%d 0 0\na.tif 10.000000 20.000000 %.6f 0.000000\n"
                      "b.tif 10.000000 20.000000 0.000000 %.6f\n",
                      mm ? 4 : 1, 2 * k, 200 / 300.0 * k);
        EXPECT_EQ(py, want);
        HostSession s;
        ASSERT_TRUE(s.open(wide(dxf)));
        std::vector<ZwImageDefView> defs = s.imageDefs();
        ASSERT_EQ(defs.size(), 2u);
        EXPECT_TRUE(defs[0].loaded && defs[1].loaded);
        // The definition is named after its file without the extension.
        EXPECT_EQ(defs[1].name, L"b");
    }
}

// ---- Definitions
// ---------------------------------------------------------------------------------

// A definition subclass whose loading hook counts (the plug-in's kind of subclass).
struct CountingDef : ZcDbRasterImageDef {
    // Both overrides count the call and pass it on to the base class. The counts show whether the
    // base class goes through the virtual methods when it loads a picture on its own account.
    int loads = 0, unloads = 0;
    Zcad::ErrorStatus load() override {
        loads++;
        return ZcDbRasterImageDef::load();
    }
    Zcad::ErrorStatus unload(bool modifyDatabase = true) override {
        unloads++;
        return ZcDbRasterImageDef::unload(modifyDatabase);
    }
};

// Files of every organisation, a CALS file, a file in centimetres, and files that cannot be
// loaded (missing, damaged, of the system's own formats): the definition's members after
// load, and after unload.
TEST_F(Images, DefinitionMembersAfterLoad) {
    HostSession s;
    s.newDrawing();
    // Each row holds how to make the file and what the definition must say afterwards. Slot and
    // unit are handed to the writer, and the fields from load on are expected results.
    struct File {
        const char* name;
        int model;       // a data model written through the library, -1: the bytes below
        const char* raw; // the file's bytes when model is -1 (null: no file)
        size_t rawSize;
        int slot, unit;
        Zcad::ErrorStatus load;
        int organization, depth, units;
        double mmPerPixel;
        const wchar_t* type;
    };
    // Files written in inches carry 300 pixels an inch. The one in centimetres carries 300 a
    // centimetre, which gives 10 / 300 mm a pixel.
    const double inch = 25.4 / 300;
    // The type is the extension in capitals as the file has it, so grey.Tiff gives TIFF and not
    // TIF. All files that fail leave the same state: organization -1, depth 0, units 0, 1 mm a
    // pixel and no type. A file of no bytes exists and so fails with eFileAccessErr, where a
    // missing one gives eFileNotFound.
    const File files[] = {
        {"bitonal.tif", DataModel::kBitonal, nullptr, 0, 2, 2, Zcad::eOk, 0, 1, 5, inch, L"TIF"},
        {"palette.tif", DataModel::kPalette, nullptr, 0, 2, 2, Zcad::eOk, 1, 8, 5, inch, L"TIF"},
        {"grey.Tiff", DataModel::kGray, nullptr, 0, 2, 2, Zcad::eOk, 2, 8, 5, inch, L"TIFF"},
        {"rgb.tif", DataModel::kRgb, nullptr, 0, 2, 2, Zcad::eOk, 3, 24, 5, inch, L"TIF"},
        {"cm.tif", DataModel::kBitonal, nullptr, 0, 2, 1, Zcad::eOk, 0, 1, 2, 10.0 / 300, L"TIF"},
        {"sheet.cg4", DataModel::kBitonal, nullptr, 0, 4, 2, Zcad::eOk, 0, 1, 5, inch, L"CG4"},
        {"missing.tif", -1, nullptr, 0, 0, 0, Zcad::eFileNotFound, -1, 0, 0, 1, L""},
        {"damaged.tif", -1, "II*\0\x08\0\0\0\xff\xff", 10, 0, 0, Zcad::eFileAccessErr, -1, 0, 0, 1,
         L""},
        {"native.g4", -1, "ZEL raster\x01\x02\x03", 13, 0, 0, Zcad::eFileAccessErr, -1, 0, 0, 1,
         L""},
        {"empty.tif", -1, "", 0, 0, 0, Zcad::eFileAccessErr, -1, 0, 0, 1, L""},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        std::string path = dir.file(f.name);
        if (f.model >= 0) {
            auto model = newModel(f.model, 16);
            WriteOptions o;
            o.unit = f.unit;
            // A width of 37 is not a multiple of 8, so a bitonal row ends inside its fifth byte.
            writeImage(imageOf(randomFlat(37, 21, f.model, 4, 16), *model), f.slot, path, o);
        } else if (f.raw) {
            dir.write(f.name, std::string(f.raw, f.rawSize));
        }
        // This definition is not added to a drawing, so the test owns it and deletes it at the end
        // of each round.
        auto* def = new CountingDef;
        EXPECT_EQ(def->setActiveFileName(wide(path).c_str()), Zcad::eOk);
        EXPECT_EQ(def->load(), f.load);
        EXPECT_EQ(def->loads, 1);
        EXPECT_EQ(def->isLoaded(), f.load == Zcad::eOk);
        EXPECT_EQ(def->organization(), f.organization);
        EXPECT_EQ(def->colorDepth(), f.depth);
        EXPECT_EQ(def->resolutionUnits(), f.units);
        EXPECT_NEAR(def->resolutionMMPerPixel().x, f.mmPerPixel, 1e-12);
        EXPECT_EQ(std::wstring(def->fileType()), f.type);
        EXPECT_EQ(def->size().x, f.load == Zcad::eOk ? 37 : 0);
        if (def->isLoaded()) {
            EXPECT_EQ(def->unload(), Zcad::eOk);
            EXPECT_FALSE(def->isLoaded());
            // Unloading drops the pixels but not what was learnt from the file.
            EXPECT_EQ(def->organization(), f.organization); // what it had stays known
        }
        Ztil::Image* picture = nullptr;
        // By now the picture is unloaded or did not load at all, so openImage has to load again.
        // The count of 2 shows that it calls the subclass's load, and a failure comes back with
        // the same status as before.
        EXPECT_EQ(def->openImage(picture), f.load); // loads through the subclass
        EXPECT_EQ(def->loads, 2);
        if (picture) {
            EXPECT_EQ(picture->size().height, 21);
            // While the picture is handed out it cannot be unloaded. After closeImage it can, and
            // the count of 3 takes in the unload further up, this refused one and the last.
            EXPECT_EQ(def->unload(), Zcad::eWasOpenedForWrite); // the caller holds it
            EXPECT_EQ(def->closeImage(), Zcad::eOk);
            EXPECT_EQ(def->unload(false), Zcad::eOk);
            EXPECT_EQ(def->unloads, 3);
        }
        delete def;
    }
}

// File names: the source file is found as given, beside the drawing by its name, or on the
// support path; setSourceFileName refuses names it cannot find and changes nothing.
TEST_F(Images, FileNamesAndTheSearchForTheActivePath) {
    mkdir(dir.file("drawing").c_str(), 0755);
    mkdir(dir.file("support").c_str(), 0755);
    writeScan(dir.file("drawing/beside.tif"), 16, 16, 100);
    writeScan(dir.file("support/far.tif"), 16, 16, 100);
    HostSession::Options o;
    // The support path has two folders parted by a semicolon. The first does not exist, so a name
    // is found only if the search goes on past it.
    o.supportPath = wide(dir.file("nowhere")) + L";" + wide(dir.file("support"));
    HostSession s(o);
    s.newDrawing();
    // Saving gives the drawing a folder of its own, the one that holds beside.tif.
    ASSERT_TRUE(s.save(dir.wfile("drawing/plan.dxf")));
    struct Case {
        std::wstring source;
        std::wstring found;
    };
    // Names that do not exist as given are looked up by their last part only. A backslash counts
    // as a separator there, which is how the C: path leads to beside.tif next to the drawing.
    const Case cases[] = {
        {dir.wfile("drawing/beside.tif"), dir.wfile("drawing/beside.tif")},
        {L"C:\\scans\\beside.tif", dir.wfile("drawing/beside.tif")}, // another machine's path
        {L"/elsewhere/far.tif", dir.wfile("support/far.tif")},
        {L"far.tif", dir.wfile("support/far.tif")},
        {L"gone.tif", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.source));
        auto* def = new ZcDbRasterImageDef;
        ZcDbObjectId id;
        ASSERT_EQ(s.database()->addZcDbObject(id, def), Zcad::eOk);
        EXPECT_EQ(def->setSourceFileName(c.source.c_str()), c.source.empty()  ? Zcad::eInvalidInput
                                                            : c.found.empty() ? Zcad::eFileNotFound
                                                                              : Zcad::eOk);
        // The source name is kept exactly as it was given and the path that was found goes into
        // the active name, so the two differ for a file found elsewhere. After a refusal both are
        // empty, as they were before.
        EXPECT_EQ(std::wstring(def->sourceFileName()), c.found.empty() ? L"" : c.source);
        EXPECT_EQ(std::wstring(def->activeFileName()), c.found);
        EXPECT_EQ(std::wstring(def->searchForActivePath()), c.found);
        // The load uses the path that was found. After a refused name there is none, so it fails
        // with eFileNotFound, the empty name included.
        EXPECT_EQ(def->load(), c.found.empty() ? Zcad::eFileNotFound : Zcad::eOk);
        def->close();
    }
}

TEST_F(Images, SuggestedNames) {
    struct Case {
        const wchar_t* path;
        size_t size;
        Zcad::ErrorStatus status;
        const wchar_t* name;
    };
    // The folder and the last extension are taken off, so plan.rev.tif gives plan.rev. When
    // nothing is left, or a character such as : or | remains, the answer is BADFILENAME. The size
    // counts the terminating null: plan needs 5, and BADFILENAME has 11 letters and so does not
    // fit in 11.
    const Case cases[] = {
        {L"/scans/plan.tif", 64, Zcad::eOk, L"plan"},
        {L"C:\\scans\\plan.rev.tif", 64, Zcad::eOk, L"plan.rev"},
        {L"plan", 64, Zcad::eOk, L"plan"},
        {L"a b (1).cg4", 64, Zcad::eOk, L"a b (1)"},
        {L"", 64, Zcad::eOk, L"BADFILENAME"},
        {nullptr, 64, Zcad::eOk, L"BADFILENAME"},
        {L"/scans/", 64, Zcad::eOk, L"BADFILENAME"},
        {L".tif", 64, Zcad::eOk, L"BADFILENAME"},
        {L"x:y.tif", 64, Zcad::eOk, L"BADFILENAME"},
        {L"a|b.tif", 64, Zcad::eOk, L"BADFILENAME"},
        {L"plan.tif", 5, Zcad::eOk, L"plan"},
        {L"plan.tif", 4, Zcad::eInvalidInput, L"?"}, // no room: the buffer stays
        {L"", 11, Zcad::eInvalidInput, L"?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? narrow(c.path) : "null");
        // The buffer starts as a question mark so that a refused call can be seen to have left it
        // alone.
        wchar_t buf[64] = L"?";
        EXPECT_EQ(ZcDbRasterImageDef::suggestName(nullptr, c.path, buf, c.size), c.status);
        EXPECT_EQ(std::wstring(buf), c.name);
    }
}

// Units, resolution, the modified mark and pictures that must not be dropped.
TEST_F(Images, DefinitionSettersAndRefusals) {
    HostSession s;
    s.newDrawing();
    auto* def = new ZcDbRasterImageDef;
    ZcDbObjectId id;
    // An object just added is open for write, and the setters below rely on that until the close
    // further down.
    ASSERT_EQ(s.database()->addZcDbObject(id, def), Zcad::eOk);
    struct Units {
        int units;
        Zcad::ErrorStatus status;
    };
    for (Units u : {Units{0, Zcad::eOk}, Units{10, Zcad::eOk}, Units{11, Zcad::eInvalidInput},
                    Units{-1, Zcad::eInvalidInput}})
        EXPECT_EQ(def->setResolutionUnits(static_cast<ZcDbRasterImageDef::Units>(u.units)),
                  u.status)
            << u.units;
    // The values 0 and 10 are the ends of the range. The two refused after them left the last
    // accepted one, 10, in place.
    EXPECT_EQ(def->resolutionUnits(), ZcDbRasterImageDef::kMils);
    // Only the second number is bad, yet the pair is refused. Zero is allowed in the next check,
    // as a resolution that is not known.
    for (double bad : {-0.1, std::nan(""), HUGE_VAL})
        EXPECT_EQ(def->setResolutionMMPerPixel(ZcGeVector2d(0.1, bad)), Zcad::eInvalidInput);
    EXPECT_EQ(def->setResolutionMMPerPixel(ZcGeVector2d(0, 0)), Zcad::eOk); // unknown
    EXPECT_EQ(def->setImage(nullptr), Zcad::eNullObjectPointer);
    Ztil::Image invalid;
    // The refused picture is a local variable, so the definition must neither keep nor free it.
    EXPECT_EQ(def->setImage(&invalid), Zcad::eInvalidInput);
    Ztil::Image* picture = memoryPicture(10, 10, 1);
    ASSERT_EQ(def->setImage(picture), Zcad::eOk);
    EXPECT_EQ(def->setImage(picture), Zcad::eOk);   // the same picture again: kept, not freed
    EXPECT_EQ(def->unload(), Zcad::eNotApplicable); // only in memory
    def->zwSetEmbedded(true);
    EXPECT_TRUE(def->isEmbedded());
    EXPECT_EQ(def->setImageModified(true), Zcad::eOk);
    // After the close the pointer is used on purpose: the questions are still answered, while each
    // call that would change the definition, openImage and load among them, is refused with
    // eNotOpenForWrite.
    def->close();
    EXPECT_TRUE(def->isLoaded());
    EXPECT_TRUE(def->imageModified());
    EXPECT_EQ(def->setImageModified(false), Zcad::eNotOpenForWrite);
    EXPECT_EQ(def->openImage(picture), Zcad::eNotOpenForWrite);
    EXPECT_EQ(def->load(), Zcad::eNotOpenForWrite);
}

// ---- Entities
// ------------------------------------------------------------------------------------

struct Recorder : ZcDbEntityReactor {
    // Each notification adds one word, in the order of arrival, so a whole sequence can be
    // compared at once. The image holds a plain pointer to the recorder, which is why the test
    // takes it off again before it ends.
    std::vector<std::wstring> log;
    void openedForModify(const ZcDbObject*) override { log.push_back(L"open"); }
    void modified(const ZcDbObject*) override { log.push_back(L"modified"); }
    void modifiedGraphics(const ZcDbEntity*) override { log.push_back(L"graphics"); }
    void erased(const ZcDbObject*, bool e) override { log.push_back(e ? L"erased" : L"unerased"); }
    void cancelled(const ZcDbObject*) override { log.push_back(L"cancelled"); }
    void objectClosed(const ZcDbObjectId) override { log.push_back(L"closed"); }
};

// What a transient reactor hears of an image moved, erased, unerased and opened then
// cancelled; a cancel gives back what the open changed, the reactor of the image goes and
// comes back with it, and the definition's reactor hands its changes on while enabled.
TEST_F(Images, NotificationsOfAnImage) {
    HostSession s;
    s.newDrawing();
    auto* def = new ZcDbRasterImageDef;
    ASSERT_EQ(def->setImage(memoryPicture(40, 20, 2)), Zcad::eOk);
    ZcDbObjectId defId;
    ZcDbObjectId id = attach(s.database(), def, L"pic", ZcGePoint3d(0, 0, 0), ZcGeVector3d(4, 0, 0),
                             ZcGeVector3d(0, 2, 0), &defId);
    Recorder rec;
    ZcDbRasterImage* image = nullptr;
    ASSERT_EQ(zcdbOpenObject(image, id, ZcDb::kForRead), Zcad::eOk);
    image->addReactor(&rec);
    ZcDbObjectId reactorId = image->reactorId();
    image->close();
    // Cleared so that nothing heard while the reactor was being attached is counted.
    rec.log.clear();
    auto step = [&](const std::function<void(ZcDbRasterImage*)>& change, bool cancel) {
        ZcDbRasterImage* e = nullptr;
        // The open accepts erased objects, since the unerase step has to open the image while it
        // is erased.
        ASSERT_EQ(zcdbOpenObject(e, id, ZcDb::kForWrite, true), Zcad::eOk);
        change(e);
        cancel ? e->cancel() : e->close();
    };
    typedef std::vector<std::wstring> Log;
    struct Step {
        const char* name;
        std::function<void(ZcDbRasterImage*)> change;
        bool cancel;
        Log log;
        bool erased;
        double originX;
    };
    // The steps build on each other: the move leaves the origin at x = 5 and all later rows expect
    // it there. The move that is cancelled would give 6. Its log has neither modified nor
    // graphics, so those are sent at the close, whereas an erase is told at once and stays in the
    // log even when it is cancelled.
    const Step steps[] = {
        {"move",
         [](ZcDbRasterImage* e) {
             e->transformBy(ZcGeMatrix3d::translation({5, 0, 0}));
         },
         false, Log{L"open", L"modified", L"graphics", L"closed"}, false, 5},
        {"erase", [](ZcDbRasterImage* e) { e->erase(); }, false,
         Log{L"open", L"erased", L"modified", L"closed"}, true, 5},
        {"unerase", [](ZcDbRasterImage* e) { e->erase(false); }, false,
         Log{L"open", L"unerased", L"modified", L"closed"}, false, 5},
        {"cancel", [](ZcDbRasterImage*) {}, true, Log{L"open", L"cancelled", L"closed"}, false, 5},
        {"move, cancel",
         [](ZcDbRasterImage* e) {
             e->transformBy(ZcGeMatrix3d::translation({1, 0, 0}));
         },
         true, Log{L"open", L"cancelled", L"closed"}, false, 5},
        {"erase, cancel", [](ZcDbRasterImage* e) { e->erase(); }, true,
         Log{L"open", L"erased", L"cancelled", L"closed"}, false, 5},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        rec.log.clear();
        step(st.change, st.cancel);
        EXPECT_EQ(rec.log, st.log);
        EXPECT_EQ(id.isErased(), st.erased);
        // The image's own definition reactor has to follow it in every step, and it must be back
        // again after an erase that was cancelled.
        EXPECT_EQ(reactorId.isErased(), st.erased);
        ZcDbRasterImage* e = nullptr;
        ASSERT_EQ(zcdbOpenObject(e, id, ZcDb::kForRead, true), Zcad::eOk);
        ZcGePoint3d o;
        ZcGeVector3d u, v;
        e->getOrientation(o, u, v);
        EXPECT_EQ(o.x, st.originX);
        e->close();
    }
    // The definition reactor hands on a change of the definition while enabled.
    for (bool enabled : {true, false}) {
        // The switch is static and so holds for all definition reactors, which is why it is turned
        // on again after the loop.
        ZcDbRasterImageDefReactor::setEnable(enabled);
        size_t before = s.displayLog().size();
        ZcDbRasterImageDef* d = nullptr;
        ASSERT_EQ(zcdbOpenObject(d, defId, ZcDb::kForWrite), Zcad::eOk);
        d->setResolutionUnits(ZcDbRasterImageDef::kInch);
        d->close();
        // The flag counts as 0 or 1, so exactly one line is added when enabled and none when not.
        // The rfind from position 0 tests that the line begins with the given words.
        EXPECT_EQ(s.displayLog().size(), before + enabled);
        if (enabled) {
            EXPECT_EQ(s.displayLog().back().rfind(L"update IMAGE ", 0), 0u);
        }
    }
    ZcDbRasterImageDefReactor::setEnable(true);
    ASSERT_EQ(zcdbOpenObject(image, id, ZcDb::kForRead), Zcad::eOk);
    image->removeReactor(&rec);
    image->close();
}

// The orientation is kept as vectors of one pixel: the image grows with its definition's
// picture; placements that are not a plane are refused.
TEST_F(Images, OrientationFollowsTheDefinitionsPicture) {
    HostSession s;
    s.newDrawing();
    auto* def = new ZcDbRasterImageDef;
    ASSERT_EQ(def->setImage(memoryPicture(100, 50, 3)), Zcad::eOk);
    ZcDbObjectId defId;
    // The picture of 100 by 50 pixels is placed at 10 by 5 units, so the image keeps vectors of
    // 0.1 unit a pixel in both directions.
    ZcDbObjectId id = attach(s.database(), def, L"pic", ZcGePoint3d(1, 1, 0),
                             ZcGeVector3d(10, 0, 0), ZcGeVector3d(0, 5, 0), &defId);
    // A turned picture: given anew, or assigned to the opened picture (as a resize does).
    ZcDbRasterImageDef* d = nullptr;
    ASSERT_EQ(zcdbOpenObject(d, defId, ZcDb::kForWrite), Zcad::eOk);
    ASSERT_EQ(d->setImage(memoryPicture(40, 40, 4)), Zcad::eOk);
    Ztil::Image* picture = nullptr;
    // The pointer leads to the definition's own picture, so an assignment through it replaces the
    // contents in place. The definition must then report the new size and the grey organization
    // although setImage was not called again.
    ASSERT_EQ(d->openImage(picture), Zcad::eOk);
    *picture = imageOf(randomFlat(50, 100, DataModel::kGray, 5), Ztil::GrayModel());
    d->closeImage();
    EXPECT_EQ(d->size().x, 50);
    EXPECT_EQ(d->organization(), 2);
    d->close();
    EXPECT_EQ(s.imageDefs().at(0).height, 100);
    ZcDbRasterImage* image = nullptr;
    ASSERT_EQ(zcdbOpenObject(image, id, ZcDb::kForWrite), Zcad::eOk);
    ZcGePoint3d o;
    ZcGeVector3d u, v;
    image->getOrientation(o, u, v);
    // The new picture has 50 by 100 pixels at 0.1 unit each, which gives 5 by 10. From the origin
    // at (1, 1) the far corner of the extents is then (6, 11).
    EXPECT_EQ(fmt(u) + " / " + fmt(v), "5.000000 0.000000 0.000000 / 0.000000 10.000000 0.000000");
    ZcDbExtents ext;
    ASSERT_EQ(image->getGeomExtents(ext), Zcad::eOk);
    EXPECT_EQ(fmt(ext.maxPoint()), "6.000000 11.000000 0.000000");
    struct Bad {
        const char* name;
        ZcGeVector3d u, v;
    };
    // Parallel or zero vectors span no area. In the row named huge each number is finite, but the
    // product of the two lengths, 1e616, is not.
    for (const Bad& b :
         {Bad{"parallel", {1, 0, 0}, {2, 0, 0}}, Bad{"zero", {0, 0, 0}, {0, 1, 0}},
          Bad{"nan", {NAN, 0, 0}, {0, 1, 0}}, Bad{"inf", {1, 0, 0}, {0, INFINITY, 0}},
          Bad{"huge", {1e308, 0, 0}, {0, 1e308, 0}}}) {
        EXPECT_FALSE(image->setOrientation(o, b.u, b.v)) << b.name;
    }
    // The first scaling takes the width from 5 to 5e300, which still fits in a double; a second
    // one would need 5e600 and is refused. The cancel then undoes the first one as well.
    EXPECT_EQ(image->transformBy(ZcGeMatrix3d::scaling(1e300)), Zcad::eOk);
    EXPECT_EQ(image->transformBy(ZcGeMatrix3d::scaling(1e300)), Zcad::eInvalidInput);
    image->cancel();
    image = nullptr;
    ASSERT_EQ(zcdbOpenObject(image, id, ZcDb::kForRead), Zcad::eOk);
    image->getOrientation(o, u, v);
    EXPECT_EQ(fmt(u), "5.000000 0.000000 0.000000"); // the cancel gave the scaling back
    // A null id and the id of another kind of object are refused with different errors, and
    // neither replaces the definition.
    EXPECT_EQ(image->setImageDefId(ZcDbObjectId()), Zcad::eNullObjectId);
    EXPECT_EQ(image->setImageDefId(id), Zcad::eWrongObjectType); // an image is no definition
    image->close();
}

// Clipping, display options and the entity list of an image.
TEST_F(Images, ClippingDisplayOptionsAndEntityLists) {
    HostSession s;
    s.newDrawing();
    auto* def = new ZcDbRasterImageDef;
    ASSERT_EQ(def->setImage(memoryPicture(8, 4, 3)), Zcad::eOk);
    ZcDbObjectId defId;
    ZcDbObjectId id = attach(s.database(), def, L"pic", ZcGePoint3d(0, 0, 0), ZcGeVector3d(8, 0, 0),
                             ZcGeVector3d(0, 4, 0), &defId);
    ZcDbRasterImage* image = nullptr;
    ASSERT_EQ(zcdbOpenObject(image, id, ZcDb::kForWrite), Zcad::eOk);
    EXPECT_FALSE(image->isClipped());
    ZcGePoint2dArray pts;
    // A rectangle is given by two opposite corners, so one point is too few for it, and two are
    // too few for a polygon. Both refusals come before the valid call, which then works on the
    // same array.
    pts.append(ZcGePoint2d(1, 1));
    EXPECT_EQ(image->setClipBoundary(ZcDbRasterImage::kRect, pts), Zcad::eInvalidInput);
    pts.append(ZcGePoint2d(5, 3));
    EXPECT_EQ(image->setClipBoundary(ZcDbRasterImage::kPoly, pts), Zcad::eInvalidInput);
    ASSERT_EQ(image->setClipBoundary(ZcDbRasterImage::kRect, pts), Zcad::eOk);
    EXPECT_TRUE(image->isClipped() && image->isShownClipped());
    // Turning the display of the clipping off keeps the boundary, so the image still counts as
    // clipped and the two corners still go into the entity list and the file.
    EXPECT_EQ(image->setShowClipped(false), Zcad::eOk);
    EXPECT_TRUE(image->isClipped() && !image->isShownClipped());
    EXPECT_EQ(image->setDisplayOpt(ZcDbRasterImage::kTransparent, true), Zcad::eOk);
    EXPECT_EQ(image->setDisplayOpt(static_cast<ZcDbRasterImage::ImageDisplayOpt>(3), true),
              Zcad::eInvalidInput);
    image->close();
    zds_name e;
    ASSERT_EQ(zcdbGetZdsName(e, id), Zcad::eOk);
    resbuf* list = zcdbEntGet(e);
    ASSERT_NE(list, nullptr);
    int clipVertices = 0;
    for (resbuf* rb = list; rb; rb = rb->rbnext) {
        // The list names the definition as an entity name, which has to be turned into an id
        // before it can be compared.
        if (rb->restype == 340) {
            ZcDbObjectId named;
            zcdbGetObjectId(named, rb->resval.rlname);
            EXPECT_EQ(named, defId);
        }
        if (rb->restype == 70) {
            // The flags add up to 11: 8 is the transparency set above, and 4, the use of the
            // clipping boundary, is missing because its display was turned off. ezdxf reads the
            // same 11 from the saved file.
            EXPECT_EQ(rb->resval.rint, 1 | 2 | 8);
        }
        if (rb->restype == 14) clipVertices++;
        // The insertion point is changed in the list while it is being read, and zcdbEntMod then
        // applies it. The list is still the caller's afterwards and is released here.
        if (rb->restype == 10) rb->resval.rpoint[0] = 7;
    }
    EXPECT_EQ(clipVertices, 2);
    EXPECT_EQ(zcdbEntMod(list), RTNORM);
    zcutRelRb(list);
    EXPECT_EQ(s.entities(L"IMAGE")[0].group(10)->point.x, 7);
    ASSERT_TRUE(s.save(dir.wfile("clip.dxf")));
    int status = -1;
    EXPECT_EQ(ezdxf(dir.file("clip.dxf"),
                    "i = msp.query('IMAGE')[0]\n"
                    "print(i.dxf.clipping, i.dxf.flags, i.dxf.clipping_boundary_type,\n"
                    "      [tuple(v) for v in i.boundary_path], len(doc.audit().errors))",
                    &status),
              "1 11 1 [(1.0, 1.0), (5.0, 3.0)] 0\n");
}

// The drawing's raster variables: none to read in a new drawing, made by an open for write,
// written to the file and read back.
TEST_F(Images, RasterVariables) {
    {
        HostSession s;
        s.newDrawing();
        EXPECT_EQ(ZcDbRasterVariables::openRasterVariables(ZcDb::kForRead), nullptr);
        // Only an open for write creates the object, and it must be closed before it is opened
        // again below.
        ZcDbRasterVariables* rv = ZcDbRasterVariables::openRasterVariables(ZcDb::kForWrite);
        ASSERT_NE(rv, nullptr);
        EXPECT_EQ(rv->setImageQuality(ZcDbRasterVariables::kImageQualityDraft), Zcad::eOk);
        EXPECT_EQ(rv->setImageFrame(ZcDbRasterVariables::kImageFrameOff), Zcad::eOk);
        // The valid unit is set first and the invalid one after it, so the 5 for inches read back
        // from the file also shows that a refused value changes nothing.
        EXPECT_EQ(rv->setUserScale(ZcDbRasterImageDef::kInch), Zcad::eOk);
        EXPECT_EQ(rv->setUserScale(static_cast<ZcDbRasterImageDef::Units>(11)),
                  Zcad::eInvalidInput);
        EXPECT_EQ(rv->setImageQuality(ZcDbRasterVariables::kImageQualityInvalid),
                  Zcad::eInvalidInput);
        rv->close();
        EXPECT_EQ(ZcDbRasterVariables::openRasterVariables(ZcDb::kForWrite, nullptr)->close(),
                  Zcad::eOk); // the same object again
        ASSERT_TRUE(s.save(dir.wfile("rv.dxf")));
    }
    int status = -1;
    EXPECT_EQ(ezdxf(dir.file("rv.dxf"),
                    "v = doc.rootdict['" + narrow(kDxfImageVariablesKey) +
                        "']\n"
                        "print(v.dxftype(), v.dxf.frame, v.dxf.quality, v.dxf.units,\n"
                        "      len(doc.audit().errors))",
                    &status),
              "RASTERVARIABLES 0 0 5 0\n");
    HostSession s;
    ASSERT_TRUE(s.open(dir.wfile("rv.dxf")));
    ZcDbRasterVariables* rv = ZcDbRasterVariables::openRasterVariables(ZcDb::kForRead);
    ASSERT_NE(rv, nullptr);
    EXPECT_EQ(rv->imageQuality(), ZcDbRasterVariables::kImageQualityDraft);
    EXPECT_EQ(rv->userScale(), ZcDbRasterImageDef::kInch);
    rv->close();
}

// Image records that cannot be held as images (a size that is no pixel count, references
// to objects of other kinds) are kept as the file has them; nothing crashes.
TEST_F(Images, HostileImageRecordsAreKept) {
    // The length is given explicitly because the bytes contain zeros, at which a plain string
    // would end.
    dir.write("damaged.tif", std::string("II*\0\x08\0\0\0\xff\xff\xff\xff", 12));
    dir.write("native.g4", "a scan in one of the system's own formats");
    int status = -1;
    std::string out = python(R"PY(
import sys, ezdxf
doc = ezdxf.new('R2000')
msp = doc.modelspace()
for name in ('damaged.tif', 'native.g4'):
    msp.add_image(doc.add_image_def(filename=name, size_in_pixel=(10, 10)), insert=(0, 0),
                  size_in_units=(1, 1))
d = doc.add_image_def(filename='/nonexistent/x.tif', size_in_pixel=(10, 10))
a = msp.add_image(d, insert=(0, 0), size_in_units=(1, 1))
b = msp.add_image(d, insert=(0, 0), size_in_units=(1, 1))
b.dxf.image_size = (-4, 1e300)
c = msp.add_image(d, insert=(0, 0), size_in_units=(1, 1))
c.dxf.image_def_handle = doc.layers.get('0').dxf.handle
doc.saveas(sys.argv[1])
print(b.dxf.handle, c.dxf.handle)
)PY",
                             {dir.file("hostile.dxf")}, &status);
    ASSERT_EQ(status, 0) << out;
    HostSession s;
    ASSERT_TRUE(s.open(dir.wfile("hostile.dxf"))) << narrow(s.transcript());
    // The open itself succeeds although no picture can be loaded; a missing file and an unreadable
    // one are reported in different words.
    EXPECT_NE(s.transcript().find(L"x.tif was not found"), std::wstring::npos);
    EXPECT_NE(s.transcript().find(L"damaged.tif cannot be read"), std::wstring::npos);
    EXPECT_NE(s.transcript().find(L"native.g4 cannot be read"), std::wstring::npos);
    for (const ZwImageDefView& d : s.imageDefs())
        EXPECT_FALSE(d.loaded) << narrow(d.sourceFile);
    std::vector<ZwEntityView> images = s.entities(L"IMAGE");
    ASSERT_EQ(images.size(), 5u);
    // The five images come in the order in which they were made. Without the first two, which
    // belong to the unreadable files, indexes 0, 1 and 2 are the script's a, b and c.
    images.erase(images.begin(), images.begin() + 2);
    ZcDbRasterImage* c = openImage(s, images[2].handle);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->imageDefId().isNull()); // a layer is no definition
    c->close();
    // This one is opened as a general entity, because it is not held as a raster image: the cast
    // gives null although its type is still listed as IMAGE.
    ZcDbEntity* b = nullptr;
    ZcDbObjectId bid;
    s.database()->getZcDbObjectId(bid, false, ZcDbHandle(images[1].handle.c_str()));
    ASSERT_EQ(zcdbOpenObject(b, bid, ZcDb::kForRead), Zcad::eOk);
    EXPECT_EQ(ZcDbRasterImage::cast(b), nullptr); // kept raw
    b->close();
    // With one entity in the selection that cannot be moved the command fails, and the comparison
    // below shows that the others stayed where they were.
    EXPECT_EQ(s.run(L"MOVE\nall\n\n0,0\n1,1\n"), 1); // the raw image cannot move
    // The move by (0, 0) goes through the normal path of a change but alters no value, so the
    // comparison can still ask for no differences at all.
    EXPECT_EQ(s.run(L"MOVE\nhandles " + images[0].handle + L"\n\n0,0\n\n"), 0); // Enter: (0,0)
    ASSERT_TRUE(s.save(dir.wfile("out.dxf")));
    // The drawing as saved is compared with the one that was read, so the odd size and the wrong
    // reference must both have been written back as they came.
    EXPECT_NE(ezdxfCompare(dir.file("hostile.dxf"), dir.file("out.dxf")).find("differences 0"),
              std::string::npos)
        << ezdxfCompare(dir.file("hostile.dxf"), dir.file("out.dxf"));
}

} // namespace
