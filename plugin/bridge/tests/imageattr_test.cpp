// The engine raster of an image record and the operations on host image definitions, image
// entities and raster variables: the size limits, the resize to a window with the picture and
// the placement following, the turned-image mark, the raster variables, a blank raster file
// read back by libtiff, and the state questions of the active image.
#include "attachfixture.h"
#include "imageattach.h"
#include "imageattr.h"
#include "imageselect.h"
#include "ismstate.h"
#include "frame/framestate.h"
#include "bridge/bridge.h"

namespace {

// Fixture for the tests on one attached raster: attachPlan() gives a picture whose size in pixels
// and drawing units is known, so the expected numbers can be worked out by hand. The host's
// message boxes pile up over a test, so the tests compare boxes() before and after a call instead
// of expecting a fixed count.
class Attributes : public Attach {
  protected:
    // plan.tif, 200 x 100 pixels at 200 dpi (one unit by half a unit), attached.
    ZcDbObjectId attachPlan() {
        writeBitonalTiff(file("plan.tif"), 200, 100, 200);
        ZcDbObjectId entity = attach(file("plan.tif"));
        // Drops what the attach itself printed, so that later transcript checks see only the
        // output of the calls under test.
        host->clearTranscript();
        return entity;
    }
    int boxes() const { return (int)host->messageBoxes().size(); }
    // Needs at least one box shown before: back() on an empty list is undefined.
    std::wstring lastBox() const { return host->messageBoxes().back().text; }
};

TEST_F(Attributes, RasterSizeLimits) {
    // A refusal names the limit it met.
    struct Case {
        // Doubles let the table pass NAN and a product such as 131055 x 131055 = 17175413025,
        // which no 32-bit integer holds. A pixelLimit of 0 switches off the check of the product,
        // not the one of each side.
        double width, height, pixelLimit;
        int fits;
        const wchar_t* limit;
    } cases[] = {
        {131055, 1, 973440000, 1, L""},
        {131056, 1, 973440000, 0, L"at most 131055 pixels"},
        {1, 131056, 0, 0, L"at most 131055 pixels"},
        {131055, 131055, 0, 1, L""},       // no product limit
        {31200, 31200, 973440000, 1, L""}, // exactly the default limit
        {31200, 31201, 973440000, 0, L"hold at most 973440000 pixels"},
        {NAN, 10, 0, 0, L"at most 131055 pixels"},
    };
    // Read before the loop, which stores other limits in the current record.
    EXPECT_EQ(frame().imageTemplate.pixelLimit, 973440000); // the default of the configuration
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        frame().curImage->pixelLimit = c.pixelLimit;
        int before = boxes();
        EXPECT_EQ(CheckRasterLimits(c.width, c.height), c.fits);
        // A raster that fits shows no box and a refused one exactly one: 1 - fits is 0 or 1.
        EXPECT_EQ(boxes() - before, 1 - c.fits);
        // The text is looked at only after a refusal; the first case shows no box, so there would
        // be none to read.
        if (!c.fits) {
            EXPECT_NE(lastBox().find(c.limit), std::wstring::npos) << narrow(lastBox());
        }
    }
}

TEST_F(Attributes, EngineRasterOfARecord) {
    GeoPoint at{2, 3};
    // One pixel over the widest side allowed. The refusal comes after the record was made, which
    // is why the count below is 1 and not 0.
    EXPECT_EQ(IsmCreateEngineRaster(200.7, 999, 131056, 1, 0, at), 0);
    EXPECT_NE(lastBox().find(L"131056 x 1 pixels is too large"), std::wstring::npos);
    ASSERT_EQ(session().imageCount, 1); // the record it made stays, not open
    ImageRecord* refused = frame().curImage;
    EXPECT_EQ(refused->isOpen, 0);

    // The same call at the widest side allowed, 131055, now with a scale that has to arrive in the
    // record.
    EXPECT_EQ(IsmCreateEngineRaster(200.7, 999, 131055, 1, 2.5, at), 1);
    EXPECT_EQ(frame().curImage, refused);  // a record that is not open is used again
    EXPECT_EQ(frame().curImage->dpi, 200); // truncated; the second dpi is not used
    EXPECT_EQ(frame().curImage->scale, 2.5);
    EXPECT_EQ(frame().curImage->isOpen, 1);
    EXPECT_EQ(frame().curImage->hasFile, 0);
    EXPECT_EQ(frame().curImage->engineRasterCreated, 1);
    EXPECT_EQ(frame().curImage->pixelWidth, 131055);
    EXPECT_EQ(frame().curImage->insertionPoint.x, 2);
    // Without a file behind the raster, the record's file name is nothing but the extension used
    // for saving.
    EXPECT_STREQ(frame().curImage->fileName, frame().curImage->saveExtension);

    // The current record is open now, so it may not be reused as the refused one was: a second
    // record is added and becomes current, at index 1.
    EXPECT_EQ(IsmCreateEngineRaster(300, 300, 64, 32, 0, at), 1);
    EXPECT_EQ(session().imageCount, 2); // the open record is kept, a new one made
    EXPECT_EQ(session().curImageIndex, 1);
}

TEST_F(Attributes, BlankRasterFileReadByLibtiff) {
    std::string path = file("blank.tif");
    // The fractions of both resolutions are cut off, not rounded: 300.9 is stored as 300 and 150.2
    // as 150. Unlike the engine raster above, the file keeps a resolution of its own for each
    // axis.
    ASSERT_EQ(CreateRasterFile(widen(path).c_str(), RIO_FMT_TIFF, 0, 300.9, 150.2, 32, 32), 1);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    // Has to stop the test on failure, since the TIFFGetField calls below need a valid handle.
    ASSERT_NE(tif, nullptr);
    uint32_t width = 0, height = 0;
    float xres = 0, yres = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    TIFFClose(tif);
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 32u);
    EXPECT_EQ(xres, 300);
    EXPECT_EQ(yres, 150);

    // A file name of 300 characters before the extension: refused with a message on the command
    // line and the result 0.
    std::wstring tooLong = widen(support.path) + L"/" + std::wstring(300, L'n') + L".tif";
    host->clearTranscript();
    EXPECT_EQ(CreateRasterFile(tooLong.c_str(), RIO_FMT_TIFF, 0, 300, 300, 32, 32), 0);
    EXPECT_NE(transcript().find(" is too long."), std::string::npos);
    // The side limit of the engine raster holds for files too: 131056 is one pixel over it.
    EXPECT_EQ(CreateRasterFile(widen(path).c_str(), RIO_FMT_TIFF, 0, 300, 300, 131056, 32), 0);
}

// The active image cut to a window: the engine raster, the definition's picture and the
// entity's placement follow; a window under 20 pixels is refused.
TEST_F(Attributes, ResizeToAWindow) {
    ZcDbObjectId entity = attachPlan();
    ZcDbObjectId def;
    ASSERT_EQ(ImageDefIdOfEntity(entity, &def), 1);
    // The resize works on the active image, so the state gets the entity and its definition first,
    // then the coordinates are set up from the entity. The engine raster is made last, with the
    // resolution and size of plan.tif, so that its pixels match those of the host's picture.
    GetIsmState()->SetImageEntity(entity);
    GetIsmState()->SetImageDef(def);
    ASSERT_EQ(IsmSetupCoordinates(entity), 1);
    ASSERT_EQ(IsmCreateEngineRaster(200, 200, 200, 100, 0, GeoPoint{0, 0}), 1);

    // 19.4 pixels hold 19 pixel centres.
    GeoExtents low{0, 0, 0.5, 19.4 / 200};
    EXPECT_EQ(ResizeImageToWindow(&low), 0);
    EXPECT_EQ(lastBox(), GetPrompt(kPromptWindowTooSmall));
    // The same limit on the other axis: the width is 19.4 pixels while the height of 0.5 units is
    // 100, so the width alone causes the refusal.
    GeoExtents narrowWindow{0, 0, 19.4 / 200, 0.5};
    EXPECT_EQ(ResizeImageToWindow(&narrowWindow), 0);

    // Reversed bounds are put in order; the window reaches past the picture on the right.
    GeoExtents window{1.25, 0.25, 0.5, 0}; // pixels 100..250 by 50..100
    // In order, the window runs from x 0.5 to 1.25 and y 0 to 0.25. At 200 pixels a unit that is
    // 150 x 50 pixels. The picture ends at pixel 200, yet the new width is the full 150 and not
    // the 100 columns that overlap. Rows count from the top, so the lower half of the picture is
    // rows 50 to 100.
    ASSERT_EQ(ResizeImageToWindow(&window), 1) << transcript();
    EXPECT_EQ(frame().curImage->pixelWidth, 150);
    EXPECT_EQ(frame().curImage->pixelHeight, 50);
    std::vector<ZwImageDefView> defs = host->imageDefs();
    // The existing definition takes the new picture; no second one is made for it.
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].width, 150);
    EXPECT_EQ(defs[0].height, 50);
    EXPECT_TRUE(defs[0].modified);
    ZcDbRasterImage* image = nullptr;
    ASSERT_EQ(zcdbOpenObject(image, entity, ZcDb::kForRead), Zcad::eOk);
    ZcGePoint3d origin;
    ZcGeVector3d u, v;
    image->getOrientation(origin, u, v);
    image->close();
    // The entity moves to the window's lower-left corner, so what remains of the picture stays
    // where it was in the drawing.
    EXPECT_NEAR(origin.x, 0.5, 1e-9);
    EXPECT_NEAR(origin.y, 0, 1e-9);
    // 150 / 200 = 0.75 and 50 / 200 = 0.25 units.
    EXPECT_NEAR(u.x, 0.75, 1e-9); // the entity keeps 200 pixels an inch
    EXPECT_NEAR(v.y, 0.25, 1e-9);
}

TEST_F(Attributes, TurnedImagesAreLoadedAndMarkedModified) {
    ZcDbObjectId def;
    ASSERT_EQ(ImageDefIdOfEntity(attachPlan(), &def), 1);
    struct Case {
        double angle;
        bool marked;
    } cases[] = {{0, false},      {kPi / 4, false}, {2 * kPi, false}, {-kPi / 2, true},
                 {kPi / 2, true}, {kPi, true},      {1.5 * kPi, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // Cleared in each round, or the mark set by one angle would still be there for the next.
        ASSERT_EQ(SetImageDefModified(def, 0), 1);
        // The result is 1 whether or not a mark was set. Only turns by a quarter, a half or three
        // quarters mark the definition, in either direction; a full turn counts as none, and 45
        // degrees is left unmarked.
        EXPECT_EQ(MarkRotatedImageDefModified(def, c.angle), 1);
        int modified = -1;
        EXPECT_EQ(ImageDefIsModified(def, &modified), 1);
        EXPECT_EQ(modified, c.marked ? 1 : 0);
    }
    EXPECT_EQ(MarkRotatedImageDefModified(ZcDbObjectId(), kPi / 2), 0);
}

TEST_F(Attributes, RasterVariables) {
    // A new drawing without images stays unmodified by the duty of every drawing load.
    EXPECT_EQ(ZcDbRasterVariables::openRasterVariables(ZcDb::kForRead), nullptr);
    EXPECT_EQ(host->sysvar(L"DBMOD"), L"0");
    // Succeeds without doing anything: the drawing has no raster variables, and the call must not
    // create them just to set an option.
    EXPECT_EQ(SetRasterVariablesOption(1), 1);
    EXPECT_EQ(ZcDbRasterVariables::openRasterVariables(ZcDb::kForRead), nullptr);
    // With an image, images are drawn in the lower quality.
    attachPlan();
    struct Case {
        int option;
        ZcDbRasterVariables::ImageQuality quality;
    } cases[] = {{1, ZcDbRasterVariables::kImageQualityDraft},
                 {2, ZcDbRasterVariables::kImageQualityHigh},
                 {0, ZcDbRasterVariables::kImageQualityHigh},
                 {1, ZcDbRasterVariables::kImageQualityDraft}};
    // Option 0 gives the same quality as 2. The last case repeats 1 to show that the quality also
    // goes back down from high.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(SetRasterVariablesOption(c.option), 1);
        ZcDbRasterVariables* vars = ZcDbRasterVariables::openRasterVariables(ZcDb::kForRead);
        ASSERT_NE(vars, nullptr);
        EXPECT_EQ(vars->imageQuality(), c.quality);
        // Has to be closed before the next round, whose call opens the same object for writing.
        vars->close();
    }

    ASSERT_TRUE(host->closeDrawing());
    host->clearTranscript();
    // With no drawing there is no database to hold the variables, so the call fails and says so.
    // The whole transcript is compared, hence the clearing just before.
    EXPECT_EQ(SetRasterVariablesOption(1), 0);
    EXPECT_EQ(transcript(), "Can't access RasterVariables for write\nIs VUD.UZO loaded?\n");
    EXPECT_EQ(SetRasterUserScale(5), 0);
}

TEST_F(Attributes, DefinitionsAndEntities) {
    ZcDbObjectId entity = attachPlan();
    ZcDbObjectId def;
    ASSERT_EQ(ImageDefIdOfEntity(entity, &def), 1);
    EXPECT_STREQ(ImageDefDictionaryName(def), L"plan");
    EXPECT_STREQ(EntityImageDefDictionaryName(entity), L"plan");
    EXPECT_EQ(narrow(ImageDefFilePath(def)), file("plan.tif"));
    EXPECT_EQ(ImageDefDictionaryName(entity), nullptr); // no entry holds it
    double dpiX = 0, dpiY = 0, width = 0, height = 0;
    // Here 0 means success and 8 an object that is no image definition, the reverse of the helpers
    // around it, which return 1 on success.
    EXPECT_EQ(GetImageDefResolution(def, &dpiX, &dpiY, &width, &height), 0);
    EXPECT_DOUBLE_EQ(dpiX, 200);
    EXPECT_DOUBLE_EQ(dpiY, 200);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    EXPECT_EQ(GetImageDefResolution(entity, &dpiX, &dpiY, &width, &height), 8);
    EXPECT_TRUE(ZcDbRasterImageDefReactor::zwIsEnabled()); // on again on every path
    EXPECT_EQ(IsEntityOfClass(entity, ZcDbRasterImage::desc()), 1);
    EXPECT_EQ(IsEntityOfClass(def, ZcDbRasterImage::desc()), 0);

    // Placement: u and v scaled by component, then turned.
    const double scale[2] = {2, 3};
    // The attached image has u = (1, 0) and v = (0, 0.5). Scaled by 2 and 3 they become (2, 0) and
    // (0, 1.5), and the quarter turn makes them (0, 2) and (-1.5, 0). The z of 7 is dropped.
    EXPECT_EQ(SetImageEntityPlacement(entity, ZcGePoint3d(5, 6, 7), scale, kPi / 2), 1);
    ZcDbRasterImage* image = nullptr;
    ASSERT_EQ(zcdbOpenObject(image, entity, ZcDb::kForRead), Zcad::eOk);
    ZcGePoint3d origin;
    ZcGeVector3d u, v;
    image->getOrientation(origin, u, v);
    EXPECT_TRUE(image->isSetDisplayOpt(ZcDbRasterImage::kTransparent));
    image->close();
    EXPECT_EQ(origin.z, 0);
    EXPECT_NEAR(u.x, 0, 1e-12);
    EXPECT_NEAR(u.y, 2, 1e-12);
    EXPECT_NEAR(v.x, -1.5, 1e-12);
    EXPECT_NEAR(v.y, 0, 1e-12);
    const double flat[2] = {0, 0};
    EXPECT_EQ(SetImageEntityPlacement(entity, origin, flat, 0), 0); // refused by the host
    EXPECT_NE(transcript().find(" Can't modify image dimensions."), std::string::npos);

    // A copy laid over the image.
    ZcDbObjectId copy = addEntity(def);
    // The target comes first, the source second.
    EXPECT_EQ(IsmCopyImageOrientation(copy, entity), 1);
    ASSERT_EQ(zcdbOpenObject(image, copy, ZcDb::kForRead), Zcad::eOk);
    ZcGePoint3d copyOrigin;
    ZcGeVector3d cu, cv;
    image->getOrientation(copyOrigin, cu, cv);
    image->close();
    // origin, u and v were read before the refused flat placement and the copy was made after it,
    // so equality also shows that the refusal left the entity as it was.
    EXPECT_EQ(copyOrigin, origin);
    EXPECT_TRUE(cu == u && cv == v);
}

TEST_F(Attributes, StateOfTheActiveImage) {
    ZcDbObjectId entity = attachPlan();
    // Attaching alone does not make an image the active one, so each question about it is answered
    // with 0 until the state is given the entity.
    EXPECT_EQ(IsmHaveImage(), 0);
    EXPECT_NE(transcript().find(promptText(kPromptNoImageActive)), std::string::npos);
    EXPECT_EQ(IsmImageDefLoaded(), 0);
    EXPECT_EQ(IsmUpdateImageEntity(), 0);
    CIsmState* state = GetIsmState();
    state->SetImageEntity(entity);
    EXPECT_NE(state->GetImageEntityRef(), nullptr);
    EXPECT_EQ(state->ReadImageDef(), 1);
    EXPECT_EQ(IsmHaveImage(), 1);
    EXPECT_EQ(IsmImageDefLoaded(), 1);
    EXPECT_EQ(IsmUpdateImageEntity(), 1);
    int bitonal = -1;
    EXPECT_EQ(IsmImageIsBitonal(&bitonal, entity), 1);
    EXPECT_EQ(bitonal, 1);
    EXPECT_EQ(IsmImageIsBitonal(&bitonal, state->GetImageDef()), 0); // not an entity
    IsmResetState();
    EXPECT_TRUE(state->GetImageEntity().isNull());
    EXPECT_EQ(state->GetImageEntityRef(), nullptr);
    EXPECT_EQ(state->GetMode(), 1);
    // Asks for an open drawing, not for an image: still 1 after the reset and 0 only once the
    // drawing is closed.
    EXPECT_EQ(IsmHaveDrawing(), 1);
    ASSERT_TRUE(host->closeDrawing());
    EXPECT_EQ(IsmHaveDrawing(), 0);
}

TEST_F(Attributes, ErrorReports) {
    struct Case {
        int code;
        int prompt; // 0: nothing shown
    } cases[] = {{0, 0},
                 {1, kPromptNoUsableImage},
                 {3, kPromptNoUsableImage},
                 {4, kPromptImageNotRead},
                 {5, kPromptImageNotChanged},
                 {6, 0},
                 {9, kPromptImageNotChanged},
                 {10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        host->clearTranscript();
        int before = boxes();
        // The last argument picks the output: 0 prints on the command line, 1 shows a box.
        IsmReportError(c.code, L"context", 0);
        // Appended piece by piece: GCC 12 warns falsely about "\n" + a string.
        std::string expected;
        if (c.prompt) {
            expected += '\n';
            expected += promptText(c.prompt);
        }
        // The whole transcript is compared, so a code without a prompt must not print even an
        // empty line.
        EXPECT_EQ(transcript(), expected);
        IsmReportError(c.code, L"context", 1);
        EXPECT_EQ(boxes() - before, c.prompt ? 1 : 0);
    }
}

TEST_F(Attributes, RemovingDefinitions) {
    ZcDbObjectId entity = attachPlan();
    ZcDbObjectId def;
    ASSERT_EQ(ImageDefIdOfEntity(entity, &def), 1);
    EXPECT_EQ(IsmRemoveImageDef(def), 1);
    EXPECT_TRUE(host->imageDefs().empty());
    EXPECT_EQ(host->entities(L"IMAGE").size(), 1u); // the entity stays
    // A second removal finds nothing under this id and returns 0.
    EXPECT_EQ(IsmRemoveImageDef(def), 0);
    writeBitonalTiff(file("other.tif"), 20, 10, 200);
    attach(file("other.tif"));
    IsmRemoveImageDefByName(LastAttachedDefName());
    EXPECT_TRUE(host->imageDefs().empty());
}

TEST_F(Attributes, ClippedImageNotice) {
    // Answers the "press Enter" prompt that ends the notice, and so has to be queued before the
    // call.
    host->feed(L"\n");
    ShowClippedImageNotice();
    std::string said = transcript();
    size_t at = 0;
    for (int prompt :
         {kPromptClippedNotice1, kPromptClippedNotice2, kPromptClippedNotice3, kPromptPressEnter}) {
        size_t found = said.find(promptText(prompt), at);
        EXPECT_NE(found, std::string::npos) << prompt << "\n" << said;
        // Each search starts where the last prompt was found, which checks their order too. After
        // a miss the position stays, so the remaining prompts are still looked for.
        at = found == std::string::npos ? at : found;
    }
}

// The helpers no command calls yet, on one attached image.
TEST_F(Attributes, HelpersWithoutACaller) {
    ZcDbObjectId entity = attachPlan();
    ZcDbObjectId def;
    ASSERT_EQ(ImageDefIdOfEntity(entity, &def), 1);
    EXPECT_EQ(narrow(EntityImageDefFilePath(entity)), file("plan.tif"));
    ImageDefAttributes attributes = {};
    EXPECT_EQ(GetEntityImageDefAttributes(entity, &attributes), 1);
    // 25.4 mm an inch / 200 pixels an inch = 0.127.
    EXPECT_DOUBLE_EQ(attributes.mmPerPixel[0], 0.127);
    EXPECT_EQ(attributes.units, 5);
    EXPECT_EQ(attributes.size[0], 200);
    EXPECT_EQ(GetEntityImageDefAttributes(ZcDbObjectId(), &attributes), 0);
    double height = 0, width = 0;
    // The argument orders differ: this helper takes the height, then the width, then the
    // definition, while IsmImageDefSize takes the definition, the width and the height.
    EXPECT_EQ(GetImageDefPixelSize(&height, &width, def), 1);
    EXPECT_EQ(height, 100);
    EXPECT_EQ(IsmImageDefSize(def, &width, &height), 1);
    EXPECT_EQ(width, 200);
    char ansi[1024];
    EXPECT_EQ(EntityImageFileNameAnsi(entity, ansi), 1);
    EXPECT_EQ(std::string(ansi), file("plan.tif"));
    // This local hides frame() for the rest of the test. The start value -9 shows whether a result
    // was written at all.
    int32_t frame = -9, quality = -9, units = -9;
    EXPECT_EQ(GetRasterVariables(&frame, &quality, &units), 1);
    EXPECT_EQ(units, 5); // the attach set the inch for inserted images
    EXPECT_EQ(SetImageEntityColor(entity, 5), 1);
    EXPECT_TRUE(SetImageEntityTransparentColorLayer(entity, 0, 6, L"0"));
    ZcDbObjectId found;
    EXPECT_EQ(FindReactorEntityOfClass(def, ZcDbRasterImage::desc(), &found), 0);
    EXPECT_EQ(SetImageDefModifiedAndUpdate(def, 1), 1);
    int modified = 0;
    ImageDefIsModified(def, &modified);
    EXPECT_EQ(modified, 1);

    wchar_t key[2048];
    // The last argument adds the suffix when 1 and takes it off when 0. The buffer receives the
    // name without the suffix both ways, and adding a suffix that is already there must not double
    // it.
    EXPECT_EQ(SetImageDefKeySuffix(def, L"_old", key, 1), 1);
    EXPECT_STREQ(key, L"plan");
    EXPECT_STREQ(ImageDefDictionaryName(def), L"plan_old");
    EXPECT_EQ(SetImageDefKeySuffix(def, L"_old", key, 1), 1); // already there: unchanged
    EXPECT_STREQ(ImageDefDictionaryName(def), L"plan_old");
    EXPECT_EQ(SetImageDefKeySuffix(def, L"_old", key, 0), 1);
    EXPECT_STREQ(key, L"plan");
    EXPECT_STREQ(ImageDefDictionaryName(def), L"plan");

    EXPECT_EQ(ScaleImageEntityVerbose(entity, 2, ZcGePoint3d(0, 0, 0)), 1);
    EXPECT_NE(transcript().find(" new Scale: "), std::string::npos);
    EXPECT_EQ(VisitImageDefFileNames(), 1);
    EXPECT_EQ(CheckImagePipe(nullptr, L"pipe"), 0);
    PrintImageEntityCount(def);
    EXPECT_NE(transcript().find(" imageEnityCount:  1\n"), std::string::npos);

    ZcDbRasterImageDef* d = nullptr;
    ASSERT_EQ(zcdbOpenObject(d, def, ZcDb::kForRead), Zcad::eOk);
    // Works on a definition the caller has opened and leaves it open, so closing it stays with the
    // caller; that is done before EraseDef() removes the definition.
    EXPECT_EQ(IsmEraseEntitiesOfDef(d), 1);
    d->close();
    EXPECT_TRUE(host->entities(L"IMAGE").empty());
    EXPECT_EQ(EraseDef(), 1);
    EXPECT_TRUE(host->imageDefs().empty());
}

TEST_F(Attributes, ImageDictionaryMadeWhenMissing) {
    EXPECT_EQ(ZcDbRasterImageDef::imageDictionary(host->database()).isNull(), true);
    EXPECT_EQ(IsmEnsureImageDictionary(), 1);
    EXPECT_FALSE(ZcDbRasterImageDef::imageDictionary(host->database()).isNull());
    // With the dictionary in place the call still reports success, so it can be repeated freely.
    EXPECT_EQ(IsmEnsureImageDictionary(), 1);
}

} // namespace
