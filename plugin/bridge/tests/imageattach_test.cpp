// Attaching raster files against the stand-in host with the plug-in attached: GATTACH on the
// command line and through the file dialog, the saved drawing read back by an independent
// reader (ezdxf), the placement, the viewer hand-over written by the registry tool as a second
// process, the automatic attach of the raster named like the drawing, attaching for editing,
// and what a drawing load does with them.
#include "testsupport/testpaths.h"
#include "attachfixture.h"
#include "imageattach.h"
#include "pickimage.h"
#include "activation.h"
#include "drawingload.h"
#include "commands/attachcommands.h"
#include "commands/commandtable.h"
#include "frame/framestate.h"
#include "bridge/bridge.h"

#include <fstream>
#include <iterator>

namespace {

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
        // image takes the configured resolution (200 when none is configured), not a
        // millimetre a pixel.
        {"no resolution", 0, 1, 1, 10, 5},
        {"no resolution, millimetre drawing", 0, 2, 25.4, 254, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = file(std::string("r") + std::to_string((int)(c.dpi * 100)) + ".tif");
        writeBitonalTiff(path, 2000, 1000, c.dpi);
        frame().curImage->units = c.units;
        frame().curImage->configuredScale = c.configuredScale;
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
    EXPECT_EQ(RunListedBody(ROW_GATTACH), 0);
    EXPECT_NE(transcript().find(promptText(kPromptNoDrawing)), std::string::npos);
}

// With activateOnAttach, GATTACH makes a new bitonal image the active one and leaves a colour
// image attached and inactive; the attach for editing activates at the insertion point and
// ends the activation before it.
TEST_F(Attach, AttachingForEditingActivates) {
    writeBitonalTiff(file("plan.tif"), 40, 20, 200);
    writeBitonalTiff(file("next.tif"), 24, 16, 200);
    writeGreyTiff(file("photo.tif"), 16, 8);
    frame().curImage->activateOnAttach = 1;
    EXPECT_EQ(host->run(L"GATTACH\n" + widen(file("photo.tif")) + L"\n"), 0) << transcript();
    EXPECT_TRUE(GetIsmState()->GetImageEntity().isNull());
    EXPECT_EQ(host->run(L"GATTACH\n" + widen(file("plan.tif")) + L"\n"), 0) << transcript();
    ZcDbObjectId first = GetIsmState()->GetImageEntity();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(transcript().find(promptText(kPromptNothingActivated)), std::string::npos);
    EXPECT_EQ(session().imageCount, 1);

    const double at[2] = {3, 4};
    ASSERT_EQ(IsmAttachAndActivate(widen(file("next.tif")).c_str(), at), 1) << transcript();
    ZcDbObjectId second = GetIsmState()->GetImageEntity();
    EXPECT_NE(second, first);
    EXPECT_EQ(session().imageCount, 1); // the first image's engine layer was closed
    EXPECT_EQ(frame().curImage->insertionPoint.x, 3);
    EXPECT_EQ(frame().curImage->insertionPoint.y, 4);
    EXPECT_EQ(frame().curImage->pixelWidth, 24);
    ASSERT_NE(session().imageReactor, nullptr);
    EXPECT_EQ(session().imageReactor->entity, second);

    // A file that cannot be attached activates nothing and keeps nothing half made.
    size_t defs = host->imageDefs().size();
    EXPECT_EQ(IsmAttachAndActivate(widen(file("missing.tif")).c_str(), at), 0);
    EXPECT_EQ(host->imageDefs().size(), defs);
    for (double bad : {NAN, INFINITY}) {
        const double nowhere[2] = {bad, 0};
        EXPECT_EQ(IsmAttachAndActivate(widen(file("next.tif")).c_str(), nowhere), 0);
        EXPECT_EQ(host->imageDefs().size(), defs);
        EXPECT_EQ(GetIsmState()->GetImageEntity(), second);
    }
    ASSERT_TRUE(host->closeDrawing());
    EXPECT_EQ(IsmAttachAndActivate(widen(file("next.tif")).c_str(), at), 0);
}

// After "_99" the name is taken: status 14, and neither a definition nor an entity stays.
TEST_F(Attach, NinetyNineSuffixesThenNoMore) {
    writeBitonalTiff(file("plan.tif"), 8, 8, 200);
    for (int i = 0; i <= 99; i++)
        attach(file("plan.tif"));
    EXPECT_STREQ(LastAttachedDefName(), L"plan_99");
    ASSERT_EQ(host->imageDefs().size(), 100u);
    wchar_t name[2048] = L"image";
    ZcDbObjectId def;
    double width = 0, height = 0, mm[2];
    int units = 0;
    EXPECT_EQ(
        IsmCreateImageDef(name, &def, widen(file("plan.tif")).c_str(), &width, &height, &units, mm),
        14);
    ZcDbObjectId entity;
    const double origin[2] = {0, 0};
    EXPECT_EQ(IsmAttachImageFile(widen(file("plan.tif")).c_str(), 0, &entity, origin, L"", 3), 0);
    EXPECT_EQ(host->imageDefs().size(), 100u);
    EXPECT_EQ(host->entities(L"IMAGE").size(), 100u);
}

class HandOver : public Attach {
  protected:
    void SetUp() override {
        Attach::SetUp();
        setenv("ZWHOST_REGISTRY", (support.path + "/registry").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZWHOST_REGISTRY");
        Attach::TearDown();
    }
    // The registry tool, a second process, on the viewer's key.
    std::string viewer(const std::string& verb, const std::string& name = "",
                       const std::string& text = "", int* status = nullptr) {
        std::string cmd =
            std::string(ZW_REGISTRY_TOOL) + " " + verb + " 'Software\\ZEL\\ZELFileViewer\\Images'";
        if (!name.empty()) cmd += " '" + name + "'";
        if (!text.empty()) cmd += " '" + text + "'";
        return runCommand(cmd + " 2>&1", status);
    }
};

// The viewer's values are consumed up to the first short one; a path longer than the 389
// characters a fixed buffer would hold is attached too.
TEST_F(HandOver, ImagesHandedOverAreAttachedAndConsumed) {
    std::string folder = support.path + "/" + std::string(200, 'a') + "/" + std::string(200, 'b');
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::string longPath = folder + "/plan.tif";
    ASSERT_GT(longPath.size(), 400u);
    writeBitonalTiff(longPath, 64, 32, 200);
    writeBitonalTiff(file("later.tif"), 64, 32, 200);
    int status = -1;
    viewer("set", "Image1", longPath, &status);
    ASSERT_EQ(status, 0);
    viewer("set", "Image2", "abc");
    viewer("set", "Image3", file("later.tif"));

    EXPECT_EQ(IsmAttachHandedOverImages(), 1);
    ASSERT_EQ(host->imageDefs().size(), 1u) << transcript();
    EXPECT_EQ(narrow(host->imageDefs()[0].activeFile), longPath);
    // Image1 and Image2 are gone; the loop ended before Image3.
    EXPECT_EQ(viewer("list"), "Image3=" + file("later.tif") + "\n");
}

TEST_F(HandOver, NothingWithoutTheKeyOrItsFirstValue) {
    EXPECT_EQ(IsmAttachHandedOverImages(), 0); // the plug-in never makes the key
    writeBitonalTiff(file("plan.tif"), 64, 32, 200);
    viewer("set", "Image2", file("plan.tif"));
    EXPECT_EQ(IsmAttachHandedOverImages(), 0);
    EXPECT_TRUE(host->imageDefs().empty());
    EXPECT_EQ(viewer("list"), "Image2=" + file("plan.tif") + "\n");
}

class AutoAttach : public Attach {
  protected:
    // Runs the automatic attach with the template's fields as the drawing load does.
    int run() {
        name[0] = extension[0] = 0;
        return IsmAutoAttachDrawingRaster(name, extension, extensions, nullptr);
    }
    wchar_t name[1024] = {};
    wchar_t extension[10] = {};
    wchar_t rnl[8] = L".rnl", tif[8] = L".tif";
    wchar_t* extensions[3] = {rnl, tif, nullptr};
};

TEST_F(AutoAttach, TheRasterNamedLikeTheDrawing) {
    ASSERT_EQ(system(("mkdir -p '" + support.path + "/dwg' '" + support.path + "/other'").c_str()),
              0);
    writeBitonalTiff(file("dwg/plan.tif"), 64, 32, 200);
    ASSERT_TRUE(host->save(widen(file("dwg/plan.dxf"))));
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(narrow(name), file("dwg/plan.tif"));
    EXPECT_STREQ(extension, L".tif");
    ASSERT_EQ(host->imageDefs().size(), 1u);
    EXPECT_EQ(narrow(host->imageDefs()[0].activeFile), file("dwg/plan.tif"));
    EXPECT_EQ(host->entities(L"IMAGE").size(), 1u);
}

TEST_F(AutoAttach, NotWhenAttachedFromAnotherFolderNorForANewDrawing) {
    EXPECT_EQ(run(), 0); // never saved
    EXPECT_TRUE(host->imageDefs().empty());

    ASSERT_EQ(system(("mkdir -p '" + support.path + "/dwg' '" + support.path + "/other'").c_str()),
              0);
    writeBitonalTiff(file("dwg/PLAN.tif"), 64, 32, 200);
    writeBitonalTiff(file("other/plan.TIF"), 64, 32, 200);
    ASSERT_TRUE(host->save(widen(file("dwg/PLAN.dxf"))));
    attach(file("other/plan.TIF"));
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(host->imageDefs().size(), 1u); // the same name and extension, ignoring case
}

TEST_F(AutoAttach, NoRasterBesideTheDrawing) {
    ASSERT_TRUE(host->save(widen(file("plan.dxf"))));
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(host->imageDefs().empty());
}

} // namespace

namespace {

// A drawing load while an image is active: the first load's template scale comes back, the
// records and callbacks of the previous drawing are gone and the bridge has forgotten its
// entities (the reactor stays on its entity: the drawing it belongs to may still be open).
TEST_F(HandOver, ADrawingLoadForgetsThePreviousDrawing) {
    const double firstScale = session().templateScale;
    EXPECT_EQ(session().firstDrawingLoaded, 1);
    writeBitonalTiff(file("plan.tif"), 40, 20, 200);
    attach(file("plan.tif"));
    ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
    frame().curImage->scale = firstScale * 3 + 1;
    frame().imageTemplate.scale = firstScale * 5 + 1;
    GcImageReactor* reactor = session().imageReactor;
    ASSERT_NE(reactor, nullptr);
    // The record goes back into the template; a drawing never saved has no raster of its own.
    frame().curImage->autoAttachDrawingRaster = 0;

    EXPECT_EQ(IsmOnDrawingLoad(), 1);
    EXPECT_EQ(session().imageCount, 0);
    EXPECT_EQ(frame().curImage, &frame().imageTemplate);
    EXPECT_EQ(frame().imageTemplate.scale, firstScale);
    EXPECT_EQ(session().templateScale, firstScale);
    EXPECT_TRUE(GetIsmState()->GetImageEntity().isNull());
    EXPECT_EQ(session().imageReactor, nullptr);
    EXPECT_FALSE(reactor->entity.isNull()); // forgotten, not detached
    EXPECT_EQ(reditState.slineFunc, nullptr);
    delete reactor; // what the host would still call; detaches from the entity
}

// Drawing load by script: handed-over images are attached and the raster named like the
// drawing is then not looked for; without them it is attached (and activated when the
// configuration asks).
TEST_F(HandOver, HandedOverImagesComeBeforeTheDrawingsOwnRaster) {
    ASSERT_EQ(system(("mkdir -p '" + support.path + "/dwg'").c_str()), 0);
    writeBitonalTiff(file("dwg/plan.tif"), 64, 32, 200);
    writeBitonalTiff(file("viewer.tif"), 48, 16, 200);
    ASSERT_TRUE(host->save(widen(file("dwg/plan.dxf"))));
    ASSERT_TRUE(host->closeDrawing());
    // The configuration is read again whenever a drawing becomes current.
    std::ifstream in(supportFile("zelrast.cfg"));
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = config.find("ACTIVATEONATTACH = NO");
    ASSERT_NE(at, std::string::npos);
    support.write("zelrast.cfg", config.replace(at, 21, "ACTIVATEONATTACH = YES"));
    for (bool handedOver : {true, false}) {
        SCOPED_TRACE(handedOver);
        if (handedOver) viewer("set", "Image1", file("viewer.tif"));
        ASSERT_TRUE(host->open(widen(file("dwg/plan.dxf")))) << transcript();
        std::vector<ZwImageDefView> defs;
        for (const ZwImageDefView& d : host->imageDefs())
            if (d.name != kPickDefKey) defs.push_back(d);
        ASSERT_EQ(defs.size(), 1u) << transcript();
        EXPECT_EQ(narrow(defs[0].activeFile), file(handedOver ? "viewer.tif" : "dwg/plan.tif"));
        // Handed-over images are attached, never activated; the drawing's own is.
        EXPECT_EQ(GetIsmState()->GetImageEntity().isNull(), handedOver) << transcript();
        if (!handedOver) {
            EXPECT_EQ(frame().curImage->autoAttachDrawingRaster, 1);
            EXPECT_STREQ(frame().imageTemplate.defaultExtension, L".tif");
        }
        ASSERT_TRUE(host->closeDrawing());
    }
}

// Closing the images for a new drawing asks first; agreed, "_.NEW" is typed into the command
// line and the next drawing load is a first one again.  "_.RECOVER" leaves that alone.
TEST_F(Attach, ClosingTheImagesTypesTheHostCommand) {
    writeBitonalTiff(file("plan.tif"), 40, 20, 200);
    attach(file("plan.tif"));
    ASSERT_EQ(Cmd_GACTIVE(0), 1);
    host->feed(L"no\n");
    EXPECT_EQ(CloseImagesAndNew(), 0);
    EXPECT_EQ(session().imageCount, 1);
    EXPECT_EQ(session().firstDrawingLoaded, 1);
    host->feed(L"yes\n");
    EXPECT_EQ(CloseImagesAndNew(), 1);
    EXPECT_EQ(session().imageCount, 0);
    EXPECT_EQ(session().firstDrawingLoaded, 0);
    int documents = host->documentCount();
    host->run(L"");
    EXPECT_EQ(host->documentCount(), documents + 1) << transcript();
    EXPECT_EQ(session().firstDrawingLoaded, 1);
    ASSERT_FALSE(host->commandLog().empty());
    EXPECT_EQ(host->commandLog().back().name, L"NEW");

    EXPECT_EQ(CloseImagesAndRecover(), 1); // nothing open: no question
    EXPECT_EQ(session().firstDrawingLoaded, 1);
    host->run(L"");
    EXPECT_EQ(host->commandLog().back().name, L"RECOVER") << transcript();
}

} // namespace
