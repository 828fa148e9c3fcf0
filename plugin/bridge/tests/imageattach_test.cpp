// Attaching raster files and finding the images of the drawing, against the stand-in host
// with the plug-in attached: GATTACH on the command line and through the file dialog, the
// saved drawing read back by an independent reader (ezdxf), the viewer hand-over written by
// the registry tool as a second process, the automatic attach, the chooser, the counts, the
// picking, the report of GINFO, and the engine raster and image attribute operations.
#include "bridge/bridgestate.h"
#include "bridge/imageattach.h"
#include "bridge/imageattr.h"
#include "bridge/imagechooser.h"
#include "bridge/imageselect.h"
#include "bridge/imagetable.h"
#include "bridge/ismstate.h"
#include "bridge/pixelconv.h"
#include "bridge/promptids.h"
#include "frame/promptids.h"
#include "frametest.h"
#include "interact/cadservices.h"
#include "interact/interactstate.h"
#include "reditstate.h"
#include "zcdbtables.h"
#include "zced.h"
#include "zelcolor24.h"

#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string runCommand(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    int rc = pclose(pipe);
    if (status) *status = WEXITSTATUS(rc);
    return out;
}

// A bitonal G4 TIFF of width x height with a diagonal of ink; resolution in pixels an inch
// (none when dpi is 0).
void writeBitonalTiff(const std::string& path, int width, int height, double dpi) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr) << path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    if (dpi > 0) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, (float)dpi);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, (float)dpi);
    }
    std::vector<uint8_t> row((width + 7) / 8);
    for (int y = 0; y < height; y++) {
        std::fill(row.begin(), row.end(), 0);
        int x = (int)((long long)y * width / height);
        row[x / 8] = (uint8_t)(0x80 >> (x % 8));
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
}

[[maybe_unused]] // used by the chooser tests
// An 8-bit grey TIFF (a colour image to the chooser and the counts) at 100 dpi.
void writeGreyTiff(const std::string& path, int width, int height) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr) << path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
    std::vector<uint8_t> row(width, 128);
    for (int y = 0; y < height; y++)
        TIFFWriteScanline(tif, row.data(), y, 0);
    TIFFClose(tif);
}

class Attach : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        RasterEditUnload();
        support.copySupport("kova.pmt");
        support.copySupport("kovadlg.pmt");
        support.copySupport("zelrast.cfg");
        std::string error;
        ASSERT_TRUE(host->attachPlugin(zcrxEntryPoint, zcrxGetApiVersion(), &error)) << error;
        ASSERT_TRUE(host->newDrawing());
        ImageRecord& r = *g_curImage;
        r.units = 1;
        r.configuredScale = 1;
        r.activateOnAttach = 0;
        r.layerName[0] = 0;
        r.imageColor = 3;
        wcscpy(r.defaultExtension, L".tif");
        wcscpy(r.rasterFolder, (widen(support.path) + L"/").c_str());
        useDialogs(false);
        ZelColorClearRecords();
        host->clearTranscript();
    }
    void TearDown() override {
        host.reset();
        BridgeResetState();
        RasterEditUnload();
        FrameTest::TearDown();
    }
    void useDialogs(bool on) {
        g_hostMajorVersion = on ? 24 : 11;
        ASSERT_TRUE(host->setSysvar(GetDlgPrompt(kDlgPromptDialogSwitchVar), on ? L"1" : L"0"));
        ASSERT_TRUE(host->setSysvar(L"FILEDIA", on ? L"1" : L"0"));
    }
    std::string file(const std::string& name) const { return support.path + "/" + name; }
    // What ezdxf prints for the snippet over the saved drawing.
    std::string ezdxfSays(const std::string& dxf, const std::string& snippet) {
        return runCommand(
            "/usr/bin/python3 -c 'import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n" +
            snippet + "' '" + dxf + "' 2>&1");
    }
    // Attaches the file as GATTACH does without asking; the entity.
    ZcDbObjectId attach(const std::string& path) {
        ZcDbObjectId id;
        const double origin[2] = {0, 0};
        EXPECT_EQ(IsmAttachImageFile(widen(path).c_str(), 0, &id, origin, L"", 3), 1) << path;
        return id;
    }
    ZcDbObjectId definitionOf(ZcDbObjectId entity) {
        ZcDbObjectId def;
        EXPECT_EQ(ImageDefIdOfEntity(entity, &def), 1);
        return def;
    }
    // A further entity of the definition, tied by its own reactor, in model or paper space.
    ZcDbObjectId addEntity(ZcDbObjectId def, int paperSpace = 0, const wchar_t* layer = L"") {
        auto* image = new ZcDbRasterImage;
        EXPECT_EQ(image->setImageDefId(def), Zcad::eOk);
        ZcDbObjectId id;
        EXPECT_EQ(AppendEntityToSpace(image, paperSpace, &id), 0);
        image->setOrientation(ZcGePoint3d(0, 0, 0), ZcGeVector3d(1, 0, 0), ZcGeVector3d(0, 1, 0));
        if (layer[0]) image->setLayer(layer);
        image->close();
        ZcDbObjectId reactor;
        EXPECT_EQ(IsmAttachDefReactor(&reactor, def, id), 0);
        return id;
    }
    void lockLayer(const wchar_t* name) {
        CreateLayer(name, 1);
        ZcDbLayerTable* table = nullptr;
        ASSERT_EQ(host->database()->getLayerTable(table, ZcDb::kForRead), Zcad::eOk);
        ZcDbObjectId id;
        ASSERT_EQ(table->getAt(name, id), Zcad::eOk);
        table->close();
        ZcDbLayerTableRecord* layer = nullptr;
        ASSERT_EQ(zcdbOpenObject(layer, id, ZcDb::kForWrite), Zcad::eOk);
        layer->setIsLocked(true);
        layer->close();
    }
    std::string handleOf(ZcDbObjectId id) {
        wchar_t hex[17];
        id.handle().getIntoAsciiBuffer(hex);
        return narrow(hex);
    }
};

std::string promptText(int number) {
    return narrow(GetPrompt(number));
}

TEST(ImageDefNames, FromThePathAlone) {
    struct Case {
        const wchar_t* path;
        int result;
        const wchar_t* name;
    } cases[] = {
        {L"/scans/plan.rev.tif", 1, L"plan_rev"},
        {L"C:\\scans\\plan.tif", 1, L"plan"},
        {L"C:\\scans/mixed\\sheet-1.tif", 1, L"sheet_1"}, // '\' is looked for first
        {L"/scans/abcdefghijklmnopqrstuvwxyz0123.tif", 1, L"abcdefghijklmnopqr"},
        {L"/scans/abcdefghijklmnop.q.tif", 1, L"abcdefghijklmnop"}, // cut to 18, then at '.'
        {L"/scans/", 0, L"unchanged"},
        {L"/scans/.tif", 0, L"unchanged"},
        {L"plan", 1, L"plan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.path));
        wchar_t name[64] = L"unchanged";
        EXPECT_EQ(MakeImageDefName(name, c.path), c.result);
        EXPECT_STREQ(name, c.name);
    }
}

// GATTACH answered on the command line: the definitions' names and the placement, read back
// from the saved drawing by ezdxf.
TEST_F(Attach, GattachNamesAndPlacesWhatEzdxfReadsBack) {
    writeBitonalTiff(file("plan.tif"), 2000, 1000, 200);
    // The host cannot suggest a name for this file (',' is no name character).
    writeBitonalTiff(file("ground,floor,plan,sheet,000001.tif"), 64, 32, 200);
    std::wstring script = L"GATTACH\n" + widen(file("plan.tif")) + L"\nGATTACH\n" +
                          widen(file("plan")) + L"\n" + // the default extension completes it
                          L"GATTACH\n" + widen(file("ground,floor,plan,sheet,000001.tif")) + L"\n";
    EXPECT_EQ(host->run(script), 0) << transcript();
    EXPECT_NE(transcript().find("Image plan_1 attached:\n" + file("plan.tif")), std::string::npos)
        << transcript();
    EXPECT_STREQ(LastAttachedDefName(), L"ground_floor_plan_");
    std::string dxf = file("out.dxf");
    ASSERT_TRUE(host->save(widen(dxf)));
    EXPECT_EQ(ezdxfSays(dxf, "print(sorted(doc.rootdict[\"ACAD_IMAGE_DICT\"].keys()))"),
              "['ground_floor_plan_', 'plan', 'plan_1']\n");
    std::string placed = ezdxfSays(
        dxf, "for e in doc.modelspace().query(\"IMAGE\"):\n"
             " w, h = e.dxf.image_size.x, e.dxf.image_size.y\n"
             " print(round(e.dxf.u_pixel.x * w, 6), round(e.dxf.u_pixel.y * w, 6), "
             "round(e.dxf.v_pixel.x * h, 6), round(e.dxf.v_pixel.y * h, 6), e.dxf.layer, "
             "e.dxf.flags & 8, e.image_def.dxf.filename == sys.argv[1].replace(\"out.dxf\", "
             "\"plan.tif\"))");
    EXPECT_EQ(
        placed,
        "10.0 0.0 0.0 5.0 0 8 True\n10.0 0.0 0.0 5.0 0 8 True\n0.32 0.0 0.0 0.16 0 8 False\n");
}

// The placement from the file's resolution and the record's units and scale.
TEST_F(Attach, PlacementFromResolutionUnitsAndScale) {
    struct Case {
        const char* what;
        double dpi; // of the file; 0: none
        int units;
        double configuredScale;
        double u, v;
    } cases[] = {
        {"inch drawing", 200, 1, 1, 10, 5},
        {"millimetre drawing", 200, 2, 25.4, 254, 127},
        {"twice the scale", 200, 1, 2, 20, 10},
        {"2.54 dpi: 300 dots a unit", 2.54, 1, 1, 2000 / 300.0, 1000 / 300.0},
        // The host gives a file without resolution one millimetre a pixel and no unit; the
        // unit becomes inch, so 25.4 dots a unit.
        {"no resolution", 0, 1, 1, 2000 / 25.4, 1000 / 25.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = file(std::string("r") + std::to_string((int)(c.dpi * 100)) + ".tif");
        writeBitonalTiff(path, 2000, 1000, c.dpi);
        g_curImage->units = c.units;
        g_curImage->configuredScale = c.configuredScale;
        ZcDbObjectId id = attach(path);
        ZcDbRasterImage* image = nullptr;
        ASSERT_EQ(zcdbOpenObject(image, id, ZcDb::kForRead), Zcad::eOk);
        ZcGePoint3d origin;
        ZcGeVector3d u, v;
        image->getOrientation(origin, u, v);
        image->close();
        EXPECT_NEAR(u.x, c.u, 1e-9);
        EXPECT_NEAR(v.y, c.v, 1e-9);
        EXPECT_EQ(u.y, 0);
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(origin.x, 0);
    }
}

// A definition without millimetres a pixel is placed at 300 dots a unit; a turned entity keeps
// the given point as the lower-left corner of its box.
TEST_F(Attach, EntitiesOfADefinitionWithoutResolutionAndTurned) {
    writeBitonalTiff(file("plan.tif"), 600, 300, 200);
    ZcDbObjectId def = definitionOf(attach(file("plan.tif")));
    struct Case {
        double angle;
        double ux, uy, vx, vy, x, y; // the box's corner stays at (0, 0)
    } cases[] = {
        {0, 2, 0, 0, 1, 0, 0},
        {kPi / 2, 0, 2, -1, 0, 1, 0},
        {kPi, -2, 0, 0, -1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const double mm[2] = {0, 0}, scale[2] = {1, 1};
        double insertion[2] = {0, 0};
        ZcDbObjectId id;
        ASSERT_EQ(IsmCreateImageEntity(&id, def, 600, 300, 5, mm, insertion, scale, c.angle, 3, 1,
                                       1, L""),
                  0);
        EXPECT_NEAR(insertion[0], c.x, 1e-12);
        EXPECT_NEAR(insertion[1], c.y, 1e-12);
        ZcDbRasterImage* image = nullptr;
        ASSERT_EQ(zcdbOpenObject(image, id, ZcDb::kForRead), Zcad::eOk);
        ZcGePoint3d origin;
        ZcGeVector3d u, v;
        image->getOrientation(origin, u, v);
        image->close();
        EXPECT_NEAR(u.x, c.ux, 1e-12);
        EXPECT_NEAR(u.y, c.uy, 1e-12);
        EXPECT_NEAR(v.x, c.vx, 1e-12);
        EXPECT_NEAR(v.y, c.vy, 1e-12);
        EXPECT_NEAR(origin.x, c.x, 1e-12);
        EXPECT_NEAR(origin.y, c.y, 1e-12);
    }
}

TEST_F(Attach, AnUnreadableFileLeavesNoDefinition) {
    support.write("broken.tif", "II*\0garbage");
    EXPECT_EQ(host->run(L"GATTACH\n" + widen(file("broken.tif")) + L"\n"), 0);
    EXPECT_NE(transcript().find(promptText(kPromptCannotLoadRaster).substr(1)), std::string::npos)
        << transcript();
    EXPECT_NE(transcript().find("Could not attach " + file("broken.tif")), std::string::npos);
    EXPECT_TRUE(host->imageDefs().empty());
    EXPECT_TRUE(host->entities(L"IMAGE").empty());
    EXPECT_TRUE(host->messageBoxes().empty()); // no box on the command line
}

// Dialog mode: the file comes from the scripted file dialog, and a failure is also shown in a
// box.
TEST_F(Attach, GattachThroughTheFileDialog) {
    useDialogs(true);
    writeBitonalTiff(file("plan.tif"), 200, 100, 200);
    support.write("broken.tif", "II*\0garbage");
    std::wstring script = L"GATTACH\nfile " + widen(file("plan.tif")) + L"\nGATTACH\nfile " +
                          widen(file("broken.tif")) + L"\nmsgbox ok\nGATTACH\nfile cancel\n";
    host->run(script);
    ASSERT_EQ(host->imageDefs().size(), 1u) << transcript();
    EXPECT_EQ(host->imageDefs()[0].name, L"plan");
    ASSERT_EQ(host->messageBoxes().size(), 1u);
    EXPECT_EQ(host->messageBoxes()[0].text, GetPrompt(kPromptAttachFailedBox));
    EXPECT_EQ(host->entities(L"IMAGE").size(), 1u);
}

TEST_F(Attach, GattachWithoutADrawing) {
    ASSERT_TRUE(host->closeDrawing());
    host->clearTranscript();
    EXPECT_EQ(Cmd_GATTACH(0), 0);
    EXPECT_NE(transcript().find(promptText(kPromptNoDrawing)), std::string::npos);
}

} // namespace
