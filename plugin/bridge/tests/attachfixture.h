// Shared by the tests of attaching and finding images: raster files written with libtiff,
// ezdxf over a saved drawing, and a host session with the plug-in attached and the current
// image record set for attaching.
#ifndef ZELRAST_BRIDGE_ATTACHFIXTURE_H
#define ZELRAST_BRIDGE_ATTACHFIXTURE_H

#include "bridge/bridge.h"
#include "bridge/promptids.h"
#include "frame/promptids.h"
#include "frametest.h"
#include "testsupport/bitonaltiff.h"
#include "interact/cadservices.h"
#include "interact/interactstate.h"
#include "reditstate.h"
#include "zcdbtables.h"
#include "zced.h"
#include "zelcolor24.h"

#include <tiffio.h>

#include "testsupport/runcommand.h"
#include "frame/framestate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline constexpr double kPi = 3.14159265358979323846;

// A bitonal G4 TIFF of width x height with a diagonal of ink; resolution in pixels an inch
// (none when dpi is 0).
inline void writeBitonalTiff(const std::string& path, int width, int height, double dpi) {
    BitRows rows = bitRowsOf(
        width, height, [&](int x, int y) { return x == (int)((long long)y * width / height); });
    writeBitonalTiff(path, rows, width, BitonalTiffFields{.dpi = (float)dpi});
}

// An 8-bit grey TIFF (a colour image to the chooser and the counts) at 100 dpi.
inline void writeGreyTiff(const std::string& path, int width, int height) {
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
        ASSERT_NO_FATAL_FAILURE(attachPluginToInchDrawing());
        ImageRecord& r = *frame().curImage;
        r.units = 1;
        r.configuredScale = 1;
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
        frame().hostMajorVersion = on ? 24 : 11;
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
        // Tied as the attach ties its own entities: a reactor owned by the entity, persistent on
        // the definition, made while the reactors are switched off.
        ZcDbRasterImageDefReactor::setEnable(false);
        auto* reactor = new ZcDbRasterImageDefReactor;
        ZcDbObjectId reactorId;
        EXPECT_EQ(image->database()->addZcDbObject(reactorId, reactor), Zcad::eOk);
        reactor->setOwnerId(id);
        reactor->close();
        EXPECT_EQ(image->setReactorId(reactorId), Zcad::eOk);
        image->close();
        ZcDbRasterImageDef* definition = nullptr;
        EXPECT_EQ(zcdbOpenObject(definition, def, ZcDb::kForWrite), Zcad::eOk);
        if (definition) {
            EXPECT_EQ(definition->addPersistentReactor(reactorId), Zcad::eOk);
            definition->close();
        }
        ZcDbRasterImageDefReactor::setEnable(true);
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

inline std::string promptText(int number) {
    return narrow(GetPrompt(number));
}

#endif
