// The colour image handler on definitions of the stand-in host: what Init reads, its
// failures and messages, the definition's resolution after the image was opened, and colour
// counting against a first-appearance reference model on seeded pictures.
#include "commands/colorimage.h"
#include "commands/promptids.h"

#include "bridge/bridge.h"
#include "colorfixture.h"
#include "frametest.h"
#include "shippedprompts.h"
#include "zcimage.h"

#include <tiffio.h>

#include <cstring>
#include <map>
#include <random>

namespace {

// The colours of a picture in order of first appearance, with their counts up to the pixel
// that brought the limit's colour.
struct Reference {
    std::vector<uint32_t> colours;
    std::vector<int32_t> counts;
};

// With limit 2 the values 5, 5, 9, 5 give the colours 5 and 9 with counts 2 and 1: the walk ends
// at the 9, so the last 5 is not counted.
Reference firstAppearance(const std::vector<uint32_t>& values, size_t limit) {
    Reference r;
    std::map<uint32_t, size_t> slot;
    for (uint32_t v : values) {
        auto [it, added] = slot.emplace(v, r.colours.size());
        if (added) {
            r.colours.push_back(v);
            r.counts.push_back(0);
        }
        r.counts[it->second]++;
        if (r.colours.size() == limit) break;
    }
    return r;
}

// expectCounted hands the picture to Init and CountImageColors and compares the handler's parallel
// arrays with firstAppearance. The values must be those the picture was built from, in the form
// ValueRows takes: for grey that is the level itself, not a packed colour.
class ColorImage : public ColorImageTest {
  protected:
    // Counts the picture's colours and checks the answer against the reference.
    void expectCounted(Ztil::Image* picture, const std::vector<uint32_t>& values) {
        CIsmColorImage c;
        ASSERT_EQ(c.Init(attachPicture(picture)), 1);
        Reference r = firstAppearance(values, CIsmColorImage::kCountLimit);
        EXPECT_EQ(c.CountImageColors(), (int)r.colours.size());
        EXPECT_EQ(c.colourCount, (int)r.colours.size());
        EXPECT_EQ(c.paletteSize, (int)r.colours.size());
        for (size_t i = 0; i < r.colours.size(); i++) {
            EXPECT_EQ((uint32_t)c.colours[i], r.colours[i]) << i;
            EXPECT_EQ(c.counts[i], r.counts[i]) << i;
            // Without a palette there is no index to report, so each slot holds its own number.
            EXPECT_EQ(c.indices[i], (int)i);
        }
    }
};

// The prompt lists are macros that apply this row to their entries; # turns the constant's name
// into text beside its number and use.
#define COMMANDS_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kCommandsPrompts[] = {COMMANDS_MAIN_PROMPTS(COMMANDS_PROMPT_ROW)};
const NamedPrompt kCommandsDialogPrompts[] = {COMMANDS_DIALOG_PROMPTS(COMMANDS_PROMPT_ROW)};
#undef COMMANDS_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfTheCommandsIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kCommandsPrompts, std::size(kCommandsPrompts));
    ExpectNamedPromptsShipped("kovadlg", kCommandsDialogPrompts, std::size(kCommandsDialogPrompts));
}

TEST_F(ColorImage, InitReadsTheEntityTheDefinitionAndThePictureAndClosesThemAgain) {
    ZcDbObjectId entity =
        attachPicture(pictureOf(Ztil::RgbModel(), 5, 3, std::vector<uint32_t>(15, rgb(1, 2, 3))),
                      L"C:/scans/plan.tif");
    {
        ZcDbRasterImageDef* def = openDef();
        def->setResolutionUnits(ZcDbRasterImageDef::kInch);
        // 200 dpi across and 100 dpi down: the two differ so that a swap of x and y shows, and the
        // expected dpi of 200 is taken from x.
        def->setResolutionMMPerPixel(ZcGeVector2d(25.4 / 200, 25.4 / 100));
        def->close();
    }
    CIsmColorImage c;
    ASSERT_EQ(c.Init(entity), 1);
    EXPECT_EQ(c.entity, entity);
    EXPECT_EQ(c.definition, defId);
    EXPECT_EQ(c.width, 5);
    EXPECT_EQ(c.height, 3);
    EXPECT_EQ(c.size[0], 5);
    EXPECT_EQ(c.size[1], 3);
    // An RGB pixel occupies four bytes in memory but has 24 bits of colour, so the two depths
    // differ.
    EXPECT_EQ(c.bitsPerPixel, 32);
    EXPECT_EQ(c.colorDepth, 24);
    EXPECT_EQ(c.organization, 3);
    EXPECT_EQ(c.colourCount, 0);
    EXPECT_EQ(c.paletteSize, 0);
    EXPECT_EQ(c.resolutionUnits, 5);
    EXPECT_DOUBLE_EQ(c.mmPerPixel[1], 25.4 / 100);
    EXPECT_NEAR(c.dpi, 200, 1e-9);
    EXPECT_EQ(c.fileNames.folder, L"C:/scans/");
    EXPECT_EQ(c.fileNames.name, L"plan.tif");
    EXPECT_EQ(c.fileNames.sourcePath, L"");
    // The entity's pixel-to-model transform: ten drawing units over five pixels.
    EXPECT_NEAR(c.pixelToModel.entry[0][0], 2, 1e-9);
    EXPECT_EQ(c.image, nullptr);
    EXPECT_EQ(c.openDefinition, nullptr);
    ZcDbRasterImageDef* def = openDef(); // closed again: it opens for write
    ASSERT_NE(def, nullptr);
    def->close();
    EXPECT_EQ(transcript(), "");

    // Init again on a palette image starts afresh.
    Ztil::PaletteModel palette(12);
    // Four of the twelve entries are used, yet before counting colourCount is the palette's size.
    // No active name is given this time, so folder and name must lose the values of the first
    // Init.
    ASSERT_EQ(c.Init(attachPicture(pictureOf(palette, 2, 2, {0, 1, 2, 3}))), 1);
    EXPECT_EQ(c.colourCount, 12);
    EXPECT_EQ(c.paletteSize, 12);
    EXPECT_EQ(c.bitsPerPixel, 8);
    EXPECT_EQ(c.fileNames.folder, L"");
    EXPECT_EQ(c.fileNames.name, L"");
}

TEST_F(ColorImage, TheActiveFileNameSplitsAtItsLastSeparator) {
    // The last backslash decides when there is one, otherwise the last slash, and the separator
    // stays with the folder. So a name without a separator has an empty folder, and one that ends
    // in a separator has an empty name.
    const struct {
        const wchar_t *active, *folder, *name;
    } cases[] = {
        {L"C:/scans/plan.tif", L"C:/scans/", L"plan.tif"},
        {L"plan.tif", L"", L"plan.tif"},
        {L"C:\\scans\\plan.tif", L"C:\\scans\\", L"plan.tif"},
        {L"/srv/a\\b/plan.tif", L"/srv/a\\", L"b/plan.tif"}, // a backslash comes first
        {L"C:/scans/", L"C:/scans/", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.active));
        CIsmColorImage image;
        ASSERT_EQ(image.Init(attachPicture(pictureOf(Ztil::GrayModel(), 1, 1, {7}), c.active)), 1);
        EXPECT_EQ(image.fileNames.folder, c.folder);
        EXPECT_EQ(image.fileNames.name, c.name);
    }
}

TEST_F(ColorImage, InitAndOpenFailuresSayWhyAndLeaveNothingOpen) {
    std::string prefix = narrow(GetPrompt(kPromptErrorPrefix));
    CIsmColorImage c;
    EXPECT_EQ(c._openReadImage(), 0);
    EXPECT_EQ(transcript(), " _openReadImage - Init() not called\n");
    host->clearTranscript();

    EXPECT_EQ(c.Init(ZcDbObjectId()), 0);
    EXPECT_EQ(transcript(), prefix + " Can't open NULL image def\n");
    host->clearTranscript();

    // The definition's id is no image entity.
    attachPicture(pictureOf(Ztil::GrayModel(), 1, 1, {7}));
    EXPECT_EQ(c.Init(defId), 0);
    EXPECT_EQ(transcript(), prefix + " Can't open image def\n");
    host->clearTranscript();

    // A definition whose file went away before it was ever loaded.
    std::string path = support.path + "/gone.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    uint8_t px = 9;
    TIFFWriteScanline(t, &px, 0, 0);
    TIFFClose(t);
    ZcDbObjectId entity = attach(nullptr, L"", widen(path));
    {
        ZcDbRasterImageDef* def = openDef();
        // attach has already loaded the file, so it must be unloaded here for the next open to go
        // back to the disk.
        EXPECT_EQ(def->unload(), Zcad::eOk);
        def->close();
    }
    std::remove(path.c_str());
    EXPECT_EQ(c.Init(entity), 0);
    EXPECT_EQ(transcript(), narrow(zcadErrorStatusText(Zcad::eFileNotFound)) +
                                " _openReadImage - Can't open image (IeImg)\n");
    // The failure comes after the definition was opened, so Init has to close it on this way out
    // too; opening it for write below proves that.
    EXPECT_EQ(c.openDefinition, nullptr);
    ZcDbRasterImageDef* def = openDef();
    ASSERT_NE(def, nullptr);
    def->close();
}

TEST_F(ColorImage, ClosingPutsBackTheResolutionTheFileWouldHaveReplaced) {
    // An RGB TIFF at 300 dpi, shown at 0.5 mm a pixel and unloaded: opening it loads the file,
    // whose 300 dpi then stands in the definition.
    std::string path = support.path + "/plan.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Red, blue, red, green: with two such rows red counts four, blue two and green two.
    uint8_t row[12] = {255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0};
    TIFFWriteScanline(t, row, 0, 0);
    TIFFWriteScanline(t, row, 1, 0);
    TIFFClose(t);
    ZcDbObjectId entity = attach(nullptr, L"", widen(path));
    // The resolution is set first, while the file is loaded, and the unload leaves it in place.
    // The next open then loads the file again, which would overwrite the 0.5.
    auto setAndUnload = [&] {
        ZcDbRasterImageDef* def = openDef();
        EXPECT_EQ(def->setResolutionMMPerPixel(ZcGeVector2d(0.5, 0.5)), Zcad::eOk);
        EXPECT_EQ(def->unload(), Zcad::eOk);
        def->close();
    };
    auto mmNow = [&] {
        ZcDbRasterImageDef* def = openDef();
        ZcGeVector2d mm = def->resolutionMMPerPixel();
        // Read before the close; a definition not loaded would mean that no reload took place and
        // the resolution was never at risk.
        bool loaded = def->isLoaded();
        def->close();
        EXPECT_TRUE(loaded);
        return mm;
    };
    // What opening alone does to the definition.
    setAndUnload();
    {
        // The handler takes no part here: this shows that the reload really replaces the
        // resolution, without which the checks below would pass for nothing.
        ZcDbRasterImageDef* def = openDef();
        Ztil::Image* picture = nullptr;
        ASSERT_EQ(def->openImage(picture), Zcad::eOk);
        def->closeImage();
        def->close();
    }
    EXPECT_NEAR(mmNow().x, 25.4 / 300, 1e-12);

    setAndUnload();
    CIsmColorImage c;
    ASSERT_EQ(c.Init(entity), 1);
    // Compared exactly, because the saved number is written back as it was and not worked out from
    // the dpi.
    EXPECT_EQ(mmNow().x, 0.5);
    EXPECT_EQ(mmNow().y, 0.5);
    EXPECT_NEAR(c.dpi, 25.4 / 0.5, 1e-9);
    // Counting opens the picture on its own, so it has to put the resolution back as well as Init.
    setAndUnload();
    EXPECT_EQ(c.CountImageColors(), 3);
    EXPECT_EQ(mmNow().x, 0.5);
    EXPECT_EQ(c.colours[0], (int32_t)rgb(255, 0, 0));
    EXPECT_EQ(c.counts[2], 2);
}

TEST_F(ColorImage, APaletteImageCountsItsUsedIndicesInRisingOrder) {
    Ztil::PaletteModel palette(16);
    for (int i = 0; i < 16; i++) {
        // The four parts differ from entry to entry, alpha included: entry 3 is (48, 3, 252, 103),
        // so a wrong index shows up in the colour.
        Ztil::RgbColor e((uint8_t)(16 * i), (uint8_t)i, (uint8_t)(255 - i), (uint8_t)(100 + i));
        palette.setEntries(i, 1, &e);
    }
    const int used[] = {1, 3, 4, 7, 9, 12, 15};
    std::mt19937 rng(5);
    std::vector<uint32_t> values(23 * 17);
    int expected[16] = {};
    for (uint32_t& v : values) {
        v = (uint32_t)used[rng() % 7];
        expected[v]++;
    }
    CIsmColorImage c;
    ASSERT_EQ(c.Init(attachPicture(pictureOf(palette, 23, 17, values))), 1);
    EXPECT_EQ(c.CountImageColors(), 7);
    EXPECT_EQ(c.colourCount, 7);
    EXPECT_EQ(c.paletteSize, 16);
    // Slots are packed: slot 2 stands for palette index 4, so indices must be used to get back to
    // the palette.
    for (int s = 0; s < 7; s++) {
        SCOPED_TRACE(s);
        EXPECT_EQ(c.indices[s], used[s]);
        EXPECT_EQ(c.counts[s], expected[used[s]]);
        EXPECT_EQ(c.colours[s], PackedColor(palette.entry(used[s])));
    }

    // Every one of 256 entries used keeps the palette's count.
    std::vector<uint32_t> all(256);
    // Indices appear from 255 down to 0, so an order of first appearance would put 0 in the last
    // slot, where 255 is expected.
    for (uint32_t i = 0; i < 256; i++)
        all[i] = 255 - i;
    ASSERT_EQ(c.Init(attachPicture(pictureOf(Ztil::PaletteModel(256), 16, 16, all))), 1);
    EXPECT_EQ(c.CountImageColors(), 256);
    EXPECT_EQ(c.paletteSize, 256);
    EXPECT_EQ(c.indices[255], 255);
    EXPECT_EQ(c.counts[255], 1);
}

TEST_F(ColorImage, ColoursAreCountedInOrderOfFirstAppearanceUpTo260) {
    // Red first and blue second, then green everywhere: the order is not the frequency's.
    std::vector<uint32_t> values(40, rgb(0, 255, 0));
    // Red and blue occur once and green 38 times, so sorting by count would put green first.
    values[0] = rgb(255, 0, 0);
    values[1] = rgb(0, 0, 255);
    expectCounted(pictureOf(Ztil::RgbModel(), 8, 5, values), values);

    // A thousand colours: counting stops at the 260th.
    std::vector<uint32_t> many(1000);
    // The colours all differ: i / 4 fits a byte, and the four values that share it differ in i *
    // 7.
    for (uint32_t i = 0; i < 1000; i++)
        many[i] = rgb((uint8_t)(i * 7), (uint8_t)(i / 4), (uint8_t)(i % 13));
    expectCounted(pictureOf(Ztil::RgbaModel(), 40, 25, many), many);
    EXPECT_EQ(firstAppearance(many, 1000).colours.size(), 1000u);

    // Seeded pictures with runs, against the reference model: few and many colours, grey.
    struct Case {
        const char* name;
        std::unique_ptr<Ztil::DataModel> model;
        // The indices are drawn below this number: 259 stays under the limit of 260, while 5000
        // can pass it.
        uint32_t colours;
        int w, h;
    };
    const Case cases[] = {
        {"rgb, 40 colours", std::make_unique<Ztil::RgbModel>(), 40, 97, 31},
        {"rgba, 259 colours", std::make_unique<Ztil::RgbaModel>(), 259, 120, 60},
        {"rgb, 5000 colours", std::make_unique<Ztil::RgbModel>(), 5000, 61, 40},
        {"grey", std::make_unique<Ztil::GrayModel>(), 256, 33, 9},
    };
    std::mt19937 rng(17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool grey = c.model->dataModelType() == Ztil::DataModel::kGray;
        std::vector<uint32_t> pixels((size_t)c.w * (size_t)c.h);
        for (size_t i = 0; i < pixels.size();) {
            uint32_t k = rng() % c.colours;
            // A grey pixel has to fit a byte, so k is used as it is. For colours the low and high
            // byte of k go into red and green, so different k give different colours.
            uint32_t v = grey ? k : rgb((uint8_t)k, (uint8_t)(k >> 8), (uint8_t)(k * 37));
            // Runs last 1 to 9 pixels and are cut at the end of the picture; the inner loop moves
            // i, which is why the outer one has no step.
            for (uint32_t run = 1 + rng() % 9; run && i < pixels.size(); run--)
                pixels[i++] = v;
        }
        expectCounted(pictureOf(*c.model, c.w, c.h, pixels), pixels);
    }
}

TEST_F(ColorImage, BitonalAndUncountedDepthsHaveFixedAnswers) {
    CIsmColorImage c;
    ASSERT_EQ(
        c.Init(attachPicture(pictureOf(Ztil::BitonalModel(), 9, 2, std::vector<uint32_t>(18, 1)))),
        1);
    // One value in every pixel still answers 2: the count is fixed by the depth and not taken from
    // the pixels.
    EXPECT_EQ(c.CountImageColors(), 2);
    EXPECT_EQ(c.colourCount, 2);
    EXPECT_EQ(c.paletteSize, 2);

    ASSERT_EQ(c.Init(attachPicture(pictureOf(Ztil::RgbModel(), 3, 1, {1, 2, 3}))), 1);
    // The depth is overwritten by hand on the same picture; a depth that is not counted answers 0
    // silently and clears colourCount and paletteSize.
    for (int depth : {16, 0, 4, 64}) {
        SCOPED_TRACE(depth);
        c.colorDepth = depth;
        EXPECT_EQ(c.CountImageColors(), 0);
        EXPECT_EQ(c.colourCount, 0);
        EXPECT_EQ(c.paletteSize, 0);
    }
    c.colorDepth = 1;
    EXPECT_EQ(c.CountImageColors(), 2);
    EXPECT_EQ(transcript(), "");
}

TEST_F(ColorImage, ADepthWiderThanThePicturesRowsIsRefusedNotReadPastTheRow) {
    CIsmColorImage c;
    ASSERT_EQ(c.Init(attachPicture(pictureOf(Ztil::GrayModel(), 3, 2, {1, 2, 3, 4, 5, 6}))), 1);
    // Grey rows hold one byte a pixel, while 24-bit colour is read as four bytes a pixel, so the
    // depth must be checked against the row before the pixels are read.
    c.colorDepth = 24;
    EXPECT_EQ(c.CountImageColors(), 0);
    EXPECT_EQ(transcript(), "\n CountColors - Pipe is not valid\n");
}

TEST_F(ColorImage, ARowProviderIsCheckedWithTheStepsName) {
    Ztil::Image picture(Ztil::Size(4, 4), Ztil::RgbModel(), Ztil::ImagePixel(Ztil::DataModel::k32));
    std::unique_ptr<Ztil::RowProviderInterface> valid(
        picture.read(Ztil::Size(4, 4), Ztil::Offset(0, 0)));
    // Eight columns are asked of a picture four wide: read answers a provider, but one that is not
    // valid, which is a different failure from the null below.
    std::unique_ptr<Ztil::RowProviderInterface> outside(
        picture.read(Ztil::Size(8, 4), Ztil::Offset(0, 0)));
    EXPECT_EQ(CheckRowProvider(valid.get(), L" ColorReduction"), 1);
    EXPECT_EQ(transcript(), "");
    EXPECT_EQ(CheckRowProvider(nullptr, L" ColorReduction"), 0);
    EXPECT_EQ(transcript(), "\n  ColorReduction - Failed to create rowprovider\n");
    host->clearTranscript();
    EXPECT_EQ(CheckRowProvider(outside.get(), L" Reduce2Bitonal"), 0);
    EXPECT_EQ(transcript(), "\n  Reduce2Bitonal - Rowprovider is not valid\n");
}

} // namespace
