// Colour reduction and bitonal conversion of definitions of the stand-in host: the bitonal
// rule, palette and RGB reductions against a brute-force nearest-colour model on seeded
// pictures, pictures with fewer colours than wanted, the resolution and modified mark after
// the run, and the status-bar meter on every way out.
#include "commands/colorreduce.h"
#include "commands/promptids.h"

#include "bridge/bridge.h"
#include "colorfixture.h"
#include "frametest.h"
#include "heap/privheap.h"
#include "zcimage.h"

#include <tiffio.h>

#include <cstring>
#include <random>
#include <set>

namespace {

int bitsOf(const Ztil::DataModel& model) {
    return Ztil::DataModel::bitsPerPixel(model.bitsPerPixel());
}

// A picture read back: its model and one value a pixel, as ValueRows takes them.
struct Picture {
    std::unique_ptr<Ztil::DataModel> model;
    int width = 0, height = 0;
    std::vector<uint32_t> values;
};

Picture readBack(const Ztil::Image& image) {
    Picture p;
    // The model is cloned and the pixels copied, so the result outlives closeImage in current().
    p.model.reset(image.dataModel().clone());
    p.width = image.size().width;
    p.height = image.size().height;
    std::unique_ptr<Ztil::RowProviderInterface> rows(image.read(image.size(), Ztil::Offset()));
    Ztil::DataBuffer buffer(static_cast<size_t>(rows->bytesPerRow()));
    int bits = bitsOf(*p.model);
    for (int y = 0; y < p.height; y++) {
        rows->getNextRow(buffer);
        for (int x = 0; x < p.width; x++) {
            uint32_t v;
            // The reverse of ValueRows: pixel 10 is read from byte 1, shifted right by 5.
            if (bits == 1)
                v = (buffer.data()[x >> 3] >> (7 - (x & 7))) & 1;
            else if (bits == 8)
                v = buffer.data()[x];
            else
                std::memcpy(&v, buffer.data() + 4 * x, 4);
            p.values.push_back(v);
        }
    }
    return p;
}

// The palette the quantiser makes of these colours, cut to the entries it produced.
std::vector<PaletteEntry> quantiserPalette(const std::vector<uint32_t>& colours, int wanted) {
    // The expected palettes come from the same quantiser as the reduction's, fed in pixel order.
    // The tests therefore check which entry a pixel takes and how results are written, not the
    // choice of the colours.
    CQuantizer q(static_cast<uint32_t>(wanted), 8);
    for (uint32_t v : colours) {
        auto c = Ztil::RgbColor::fromPacked(v);
        q.InsertColor(c.red, c.green, c.blue, c.alpha);
    }
    // The buffer has room for at least 16 entries even when two are wanted; the resize then keeps
    // no more than were built and no more than wanted.
    std::vector<PaletteEntry> palette(std::max(wanted, 16));
    palette.resize(std::min<uint32_t>(q.BuildPalette(palette.data()), (uint32_t)wanted));
    return palette;
}

// The nearest entry by the plain search: the first of the smallest squared distances.
size_t nearestEntry(uint32_t packed, const std::vector<PaletteEntry>& palette) {
    auto c = Ztil::RgbColor::fromPacked(packed);
    size_t best = 0;
    // -1 marks that nothing was compared yet, so entry 0 is taken whatever its distance; after
    // that only a strictly smaller distance wins, which keeps the lower index on a tie. Alpha does
    // not count.
    long bestD = -1;
    for (size_t i = 0; i < palette.size(); i++) {
        long dr = palette[i].red - c.red, dg = palette[i].green - c.green,
             db = palette[i].blue - c.blue;
        long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) best = i, bestD = d;
    }
    return best;
}

// handlerOf gives a handler with the modified mark, transcript and event count at a known start. A
// test then runs the reduction, looks at the result with current() and checks the meter with
// expectMeterClosed.
class ColorReduce : public ColorImageTest {
  protected:
    // A test that stops at an ASSERT may leave an injected failure armed; both switches go back
    // before the base class cleans up, and so cannot reach the next test.
    void TearDown() override {
        Ztil::zwFailImageReads(0);
        heapFailAfter(0);
        ColorImageTest::TearDown();
    }

    // The handler of a definition made for the picture, ready to reduce.
    std::unique_ptr<CIsmColorImage> handlerOf(Ztil::Image* picture) {
        auto c = std::make_unique<CIsmColorImage>();
        EXPECT_EQ(c->Init(attachPicture(picture)), 1);
        // The mark is cleared after Init, so a mark found later comes from the reduction.
        setModified(false);
        host->clearTranscript();
        // Events of the setup and of earlier handlers lie before this index and are not counted.
        mEventsBefore = host->events().size();
        return c;
    }

    void setModified(bool modified) {
        ZcDbRasterImageDef* def = openDef();
        def->setImageModified(modified);
        def->close();
    }
    // The definition's picture now, and whether it is marked modified.
    Picture current(bool* modified = nullptr, int* organization = nullptr) {
        // Opening for write succeeds only once the handler has closed the definition, so each use
        // of this also checks that.
        ZcDbRasterImageDef* def = openDef();
        Ztil::Image* picture = nullptr;
        EXPECT_EQ(def->openImage(picture), Zcad::eOk);
        Picture p = readBack(*picture);
        def->closeImage();
        if (modified) *modified = def->imageModified();
        if (organization) *organization = def->organization();
        def->close();
        return p;
    }
    // The meter's starts and ends since handlerOf, with the label every start carried.
    void expectMeterClosed(int starts) {
        std::string label = "progress start " + narrow(GetPrompt(kPromptReducingColours));
        int started = 0, ended = 0, open = 0;
        const auto& events = host->events();
        for (size_t i = mEventsBefore; i < events.size(); i++) {
            std::string e = narrow(events[i]);
            // rfind with position 0 can match only at the start, so this tests for a prefix; the
            // whole event must then equal the label.
            if (e.rfind("progress start", 0) == 0) {
                EXPECT_EQ(e, label);
                EXPECT_EQ(open, 0) << "a meter shown over another";
                started++, open++;
            } else if (e == "progress end") {
                EXPECT_EQ(open, 1) << "a meter removed twice";
                // Set to 0 and not lowered, so one surplus end is reported once and does not upset
                // the later checks.
                ended++, open = 0;
            }
        }
        EXPECT_EQ(started, starts);
        EXPECT_EQ(ended, started);
    }

    size_t mEventsBefore = 0;
};

TEST_F(ColorReduce, ABlackAndWhiteScanBecomesExactlyInkAndPaper) {
    // 37 columns: the last byte of each row is partly padding.
    const int w = 37, h = 11;
    std::mt19937 random(90);
    std::vector<uint32_t> values(w * h);
    for (auto& v : values)
        v = random() & 1 ? rgb(0, 0, 0) : rgb(255, 255, 255);
    auto c = handlerOf(pictureOf(Ztil::RgbModel(), w, h, values));
    ASSERT_EQ(c->ReduceColors(2), 1) << transcript();
    bool modified = false;
    int organization = -1;
    Picture p = current(&modified, &organization);
    EXPECT_EQ(p.model->dataModelType(), Ztil::DataModel::kBitonal);
    EXPECT_EQ(organization, 0);
    ASSERT_EQ(p.width, w);
    ASSERT_EQ(p.height, h);
    // In the bitonal result a set bit is ink, so black must read 1 and white 0.
    for (size_t i = 0; i < values.size(); i++)
        ASSERT_EQ(p.values[i], values[i] == rgb(0, 0, 0) ? 1u : 0u) << i;
    EXPECT_TRUE(modified);
    EXPECT_EQ(transcript(), "");
    // The colours are gathered in a first pass and the pixels mapped in a second, each under its
    // own meter.
    expectMeterClosed(2);
}

TEST_F(ColorReduce, TheDarkerOfTheTwoEntriesIsInkAndEntryZeroWinsATie) {
    // In the last two rows dark blue has luminance 22 against 159 for light red, and light green
    // 159 against 40 for dark grey, so the darker colour comes first in one and second in the
    // other.
    const struct {
        const char* what;
        uint32_t a, b;
    } cases[] = {
        // Luminance (30 R + 59 G + 11 B) / 100: both 30.
        {"equal luminance", rgb(100, 0, 0), rgb(0, 51, 0)},
        {"equal luminance, other order of appearance", rgb(0, 51, 0), rgb(100, 0, 0)},
        {"dark blue and light red", rgb(0, 0, 200), rgb(250, 120, 120)},
        {"light green and dark grey", rgb(30, 250, 30), rgb(40, 40, 40)},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        std::vector<uint32_t> values = {t.a, t.b, t.b, t.a, t.a, t.b};
        // The quantiser decides which of the two colours becomes entry 0, so the test asks it
        // instead of assuming the order of appearance.
        std::vector<PaletteEntry> palette = quantiserPalette(values, 2);
        ASSERT_EQ(palette.size(), 2u);
        auto lum = [](const PaletteEntry& e) {
            return (30 * e.red + 59 * e.green + 11 * e.blue) / 100;
        };
        size_t dark = lum(palette[0]) > lum(palette[1]) ? 1 : 0;
        auto c = handlerOf(pictureOf(Ztil::RgbModel(), 3, 2, values));
        ASSERT_EQ(c->ReduceColors(2), 1);
        Picture p = current();
        for (size_t i = 0; i < values.size(); i++)
            EXPECT_EQ(p.values[i], nearestEntry(values[i], palette) == dark ? 1u : 0u) << i;
        // Pixel 0 has colour a and pixel 1 colour b, so the one nearest to entry 0 is looked up
        // and must be ink.
        if (lum(palette[0]) == lum(palette[1])) {
            // Entry 0's pixels are the ink.
            EXPECT_EQ(p.values[nearestEntry(t.a, palette) == 0 ? 0 : 1], 1u);
        }
    }
}

TEST_F(ColorReduce, APictureOfOneColourIsInkWhenDarkAndPaperOtherwise) {
    // With one colour there is no other entry to compare with, so a fixed limit decides: luminance
    // 127 is still ink and 128 is paper. Yellow has 30 * 255 + 59 * 255 over 100, which is 226.
    const struct {
        uint32_t colour;
        uint32_t bit;
    } cases[] = {
        {rgb(255, 0, 0), 1}, // luminance 76
        {rgb(127, 127, 127), 1}, {rgb(128, 128, 128), 0},
        {rgb(255, 255, 0), 0},   {rgb(255, 255, 255), 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.colour);
        auto c = handlerOf(pictureOf(Ztil::RgbModel(), 9, 2, std::vector<uint32_t>(18, t.colour)));
        ASSERT_EQ(c->ReduceColors(2), 1);
        Picture p = current();
        EXPECT_EQ(p.values, std::vector<uint32_t>(18, t.bit));
    }
}

TEST_F(ColorReduce, GreyLevelsAreReducedAsGreys) {
    // One level: white paper stays paper, a dark level is ink.
    for (uint32_t level : {255u, 200u, 60u}) {
        SCOPED_TRACE(level);
        auto c = handlerOf(pictureOf(Ztil::GrayModel(), 5, 1, std::vector<uint32_t>(5, level)));
        ASSERT_EQ(c->ReduceColors(2), 1);
        EXPECT_EQ(current().values, std::vector<uint32_t>(5, level < 128 ? 1 : 0));
    }
    // Two levels: the darker is ink.
    auto c = handlerOf(pictureOf(Ztil::GrayModel(), 4, 1, {230, 90, 90, 230}));
    ASSERT_EQ(c->ReduceColors(2), 1);
    EXPECT_EQ(current().values, (std::vector<uint32_t>{0, 1, 1, 0}));

    // A ramp reduced to four levels stays grey; every pixel takes its nearest level.
    std::vector<uint32_t> ramp(256), asColours(256);
    // Grey level v becomes a colour with three equal parts, the form in which the quantiser can
    // take it; pixel v has level v.
    for (uint32_t v = 0; v < 256; v++)
        ramp[v] = v, asColours[v] = rgb(uint8_t(v), uint8_t(v), uint8_t(v));
    std::vector<PaletteEntry> palette = quantiserPalette(asColours, 4);
    c = handlerOf(pictureOf(Ztil::GrayModel(), 32, 8, ramp));
    ASSERT_EQ(c->ReduceColors(4), 1);
    Picture p = current();
    EXPECT_EQ(p.model->dataModelType(), Ztil::DataModel::kGray);
    for (uint32_t v = 0; v < 256; v++) {
        const PaletteEntry& e = palette[nearestEntry(asColours[v], palette)];
        // An entry for grey has equal parts, which is why its red alone can be compared with the
        // pixel.
        ASSERT_EQ(e.red, e.blue);
        ASSERT_EQ(p.values[v], e.red) << v;
    }
    EXPECT_LE(std::set<uint32_t>(p.values.begin(), p.values.end()).size(), 4u);
}

TEST_F(ColorReduce, APaletteImageKeepsItsPaletteSizeAndLaterEntries) {
    // 40 entries, 30 of them used, each a different colour.
    Ztil::PaletteModel model(40);
    std::mt19937 random(16);
    std::vector<Ztil::RgbColor> entries(40);
    for (int i = 0; i < 40; i++)
        entries[i] = Ztil::RgbColor(random() & 255, random() & 255, random() & 255);
    model.setEntries(0, 40, entries.data());
    const int w = 31, h = 13;
    std::vector<uint32_t> indices(w * h), colours(w * h);
    for (size_t i = 0; i < indices.size(); i++) {
        // The first 30 pixels use the indices 0 to 29 once each, so that every one of them occurs
        // for certain; the other 373 are random. Entries 30 to 39 stay unused.
        indices[i] = i < 30 ? i : random() % 30;
        colours[i] = entries[indices[i]].packed();
    }
    std::vector<PaletteEntry> palette = quantiserPalette(colours, 16);
    ASSERT_EQ(palette.size(), 16u);

    auto c = handlerOf(pictureOf(model, w, h, indices));
    ASSERT_EQ(c->ReduceColors(16), 1) << transcript();
    Picture p = current();
    ASSERT_EQ(p.model->dataModelType(), Ztil::DataModel::kPalette);
    const auto& after = static_cast<const Ztil::PaletteModel&>(*p.model);
    ASSERT_EQ(after.numEntries(), 40);
    // Entries 0 to 15 now hold the reduced colours, while 16 to 39 keep theirs, even 16 to 29,
    // which pixels pointed to before. The palette is thus overwritten in part and not shortened.
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        Ztil::RgbColor e = after.entry(i);
        EXPECT_EQ(
            e, Ztil::RgbColor(palette[i].red, palette[i].green, palette[i].blue, palette[i].alpha));
    }
    for (int i = 16; i < 40; i++)
        EXPECT_EQ(after.entry(i), entries[i]) << i;
    for (size_t i = 0; i < p.values.size(); i++)
        ASSERT_EQ(p.values[i], nearestEntry(colours[i], palette)) << i;
    expectMeterClosed(2);
}

TEST_F(ColorReduce, AnRgbImageKeepsItsFormatWithAtMostTheWantedColours) {
    for (int wanted : {3, 8, 16, 256}) {
        SCOPED_TRACE(wanted);
        const int w = 61, h = 23;
        std::mt19937 random(wanted);
        // A new colour is drawn at pixel 0 and every seventh after it, 201 of the 1403 pixels, and
        // the others repeat their neighbour. With 256 wanted the picture therefore has fewer
        // colours than were asked for.
        std::vector<uint32_t> values(w * h);
        // Runs of one colour, as in scans, between random pixels.
        for (size_t i = 0; i < values.size(); i++)
            values[i] =
                i % 7 && i ? values[i - 1] : rgb(random() & 255, random() & 255, random() & 255);
        std::vector<PaletteEntry> palette = quantiserPalette(values, wanted);
        auto c = handlerOf(pictureOf(Ztil::RgbModel(), w, h, values));
        ASSERT_EQ(c->ReduceColors(wanted), 1) << transcript();
        Picture p = current();
        EXPECT_EQ(p.model->dataModelType(), Ztil::DataModel::kRgb);
        std::set<uint32_t> distinct(p.values.begin(), p.values.end());
        EXPECT_LE(distinct.size(), (size_t)wanted);
        for (size_t i = 0; i < values.size(); i++) {
            // The pixel takes the colour of its entry, as this format has no palette to point
            // into; alpha is whatever rgb gives and is not taken from the entry.
            const PaletteEntry& e = palette[nearestEntry(values[i], palette)];
            ASSERT_EQ(p.values[i], rgb(e.red, e.green, e.blue)) << i;
        }
    }
}

TEST_F(ColorReduce, FewerColoursThanWantedAreKeptAsTheyAre) {
    // Three colours wanted as sixteen: every colour is its own leaf, so nothing changes, and
    // no entry beyond the three is searched or copied.
    std::vector<uint32_t> values = {rgb(10, 20, 30), rgb(200, 0, 0),  rgb(0, 0, 250),
                                    rgb(200, 0, 0),  rgb(10, 20, 30), rgb(0, 0, 250)};
    auto c = handlerOf(pictureOf(Ztil::RgbModel(), 3, 2, values));
    ASSERT_EQ(c->ReduceColors(16), 1);
    EXPECT_EQ(current().values, values);

    Ztil::PaletteModel model(20);
    std::vector<Ztil::RgbColor> entries(20);
    for (int i = 0; i < 20; i++)
        entries[i] = Ztil::RgbColor(uint8_t(i * 12), uint8_t(255 - i * 12), uint8_t(i * 3));
    model.setEntries(0, 20, entries.data());
    // Indices 5, 9 and 17 are in use and 5 twice, so the picture has three colours in a palette of
    // 20.
    c = handlerOf(pictureOf(model, 4, 1, {5, 9, 5, 17}));
    ASSERT_EQ(c->ReduceColors(16), 1);
    Picture p = current();
    const auto& after = static_cast<const Ztil::PaletteModel&>(*p.model);
    // The three colours in tree order take entries 0 to 2; every other entry stays.
    std::vector<PaletteEntry> palette =
        quantiserPalette({entries[5].packed(), entries[9].packed(), entries[17].packed()}, 16);
    ASSERT_EQ(palette.size(), 3u);
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        if (i < 3)
            EXPECT_EQ(after.entry(i), Ztil::RgbColor(palette[i].red, palette[i].green,
                                                     palette[i].blue, palette[i].alpha));
        else
            EXPECT_EQ(after.entry(i), entries[i]);
    }
    const int used[] = {5, 9, 5, 17};
    // The indices may have changed, so the comparison goes through the palettes: pixel 1 pointed
    // to entry 9, and wherever it points now must hold entry 9's colour.
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(after.entry((int)p.values[x]), entries[used[x]]) << x;
}

TEST_F(ColorReduce, TheResolutionChangedByOpeningIsWrittenBack) {
    // An RGB TIFF at 300 dpi shown at 0.5 mm a pixel and unloaded: opening loads the file,
    // whose resolution then stands in the definition until the reduction puts it back.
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
    uint8_t row[12] = {255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0};
    TIFFWriteScanline(t, row, 0, 0);
    TIFFWriteScanline(t, row, 1, 0);
    TIFFClose(t);
    CIsmColorImage c;
    ASSERT_EQ(c.Init(attach(nullptr, L"", widen(path))), 1);
    {
        ZcDbRasterImageDef* def = openDef();
        // Set after Init, so the reduction has to read the values itself and cannot use those Init
        // noted. x and y differ so that each must return to its own place.
        EXPECT_EQ(def->setResolutionMMPerPixel(ZcGeVector2d(0.5, 0.25)), Zcad::eOk);
        EXPECT_EQ(def->unload(), Zcad::eOk);
        def->close();
    }
    ASSERT_EQ(c.ReduceColors(8), 1) << transcript();
    ZcDbRasterImageDef* def = openDef();
    // Loaded again shows that the reduction did open the file, so the values below were really put
    // back.
    EXPECT_TRUE(def->isLoaded());
    EXPECT_EQ(def->resolutionMMPerPixel().x, 0.5);
    EXPECT_EQ(def->resolutionMMPerPixel().y, 0.25);
    EXPECT_TRUE(def->imageModified());
    def->close();
}

TEST_F(ColorReduce, ADefinitionOrPictureThatCannotBeOpenedSaysWhy) {
    std::string prefix = narrow(GetPrompt(kPromptErrorPrefix));
    CIsmColorImage none;
    EXPECT_EQ(none.ReduceColors(8), 0);
    EXPECT_EQ(transcript(), prefix + " Can't open image def\n");

    // A file that went away after Init: opening the picture fails.
    std::string path = support.path + "/gone.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    uint8_t px[2] = {9, 200};
    TIFFWriteScanline(t, px, 0, 0);
    TIFFClose(t);
    CIsmColorImage c;
    ASSERT_EQ(c.Init(attach(nullptr, L"", widen(path))), 1);
    {
        ZcDbRasterImageDef* def = openDef();
        // attach and Init worked with the loaded file; unloading before the removal makes
        // ReduceColors go back to the disk.
        EXPECT_EQ(def->unload(), Zcad::eOk);
        def->close();
    }
    std::remove(path.c_str());
    host->clearTranscript();
    // handlerOf is not used here, so the starting point for the meter check is set by hand.
    mEventsBefore = host->events().size();
    EXPECT_EQ(c.ReduceColors(8), 0);
    EXPECT_EQ(transcript(), narrow(zcadErrorStatusText(Zcad::eFileNotFound)) + prefix +
                                " Can't open image (IeImg)\n");
    // The picture failed to open before any pass began, so no meter was shown.
    expectMeterClosed(0);
    ZcDbRasterImageDef* def = openDef(); // closed again
    ASSERT_NE(def, nullptr);
    def->close();
}

TEST_F(ColorReduce, AFailedRunLeavesThePictureMarkedModifiedAndRemovesTheMeter) {
    // The two pictures hold the same colours, one as packed pixels and one through a palette whose
    // fourth entry no pixel uses.
    std::vector<uint32_t> values = {rgb(1, 2, 3), rgb(200, 100, 0), rgb(9, 9, 200), rgb(1, 2, 3)};
    Ztil::PaletteModel model(4);
    std::vector<Ztil::RgbColor> entries = {{1, 2, 3}, {200, 100, 0}, {9, 9, 200}, {50, 50, 50}};
    model.setEntries(0, 4, entries.data());
    // The numbers follow the run: a failed first read shows no meter, a failed second one has had
    // the first pass's meter, and a two-colour run reads a third time for the new bitonal picture
    // after both. A wish for 257 is refused before any meter.
    const struct {
        const char* what;
        bool palette;
        int wanted;
        int readsBefore; // reads of pictures that succeed before one gives no provider
        int meters;
        const char* message;
    } cases[] = {
        {"first pass", false, 8, 0, 0, "\n  ColorReduction - Failed to create rowprovider\n"},
        {"second pass", false, 8, 1, 1, "\n  ColorReduction - Failed to create rowprovider\n"},
        {"second pass, palette", true, 3, 1, 1,
         "\n  ColorReduction - Failed to create rowprovider\n"},
        {"blank picture", false, 2, 2, 2, "\n  Reduce2Bitonal - Failed to create rowprovider\n"},
        {"too many colours wanted", false, 257, -1, 0, "\n ColorReduction - Cannot reduce image\n"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        auto c = t.palette ? handlerOf(pictureOf(model, 2, 2, {0, 1, 2, 0}))
                           : handlerOf(pictureOf(Ztil::RgbModel(), 2, 2, values));
        // -1 arms nothing; otherwise one read fails after the given number of good ones.
        if (t.readsBefore >= 0) Ztil::zwFailImageReads(1, t.readsBefore);
        EXPECT_EQ(c->ReduceColors(t.wanted), 0);
        // Disarmed before current(), which reads the picture itself.
        Ztil::zwFailImageReads(0);
        EXPECT_EQ(transcript(), t.message);
        expectMeterClosed(t.meters);
        bool modified = false;
        Picture after = current(&modified);
        // The mark is set although pixels, model and palette are all as before: a failed run must
        // leave it set, not only a finished one.
        EXPECT_TRUE(modified);
        const std::vector<uint32_t> indices = {0, 1, 2, 0};
        EXPECT_EQ(after.values, t.palette ? indices : values);
        EXPECT_EQ(after.model->dataModelType(),
                  t.palette ? Ztil::DataModel::kPalette : Ztil::DataModel::kRgb);
        // The palette case got past the first pass, so the new entries were known; they must not
        // reach the picture unless the second pass succeeds.
        if (t.palette) {
            const auto& kept = static_cast<const Ztil::PaletteModel&>(*after.model);
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(kept.entry(i), entries[i]) << i;
        }
    }
}

TEST_F(ColorReduce, AQuantiserOutOfMemoryClosesEverythingAndConversionReportsIt) {
    std::vector<uint32_t> values = {rgb(1, 2, 3), rgb(200, 100, 0)};
    auto c = handlerOf(pictureOf(Ztil::RgbModel(), 2, 1, values));
    // The heap is made to fail so that the quantiser runs out of memory in the first pass.
    heapFailAfter(1);
    int thrown = 0;
    // ReduceColors lets the quantiser's int code through, so a caller has to be ready for it; it
    // must still close the meter and the definition first.
    try {
        c->ReduceColors(8);
    } catch (int code) {
        thrown = code;
    }
    heapFailAfter(0);
    EXPECT_EQ(thrown, kQuantizerOutOfMemory);
    expectMeterClosed(1);
    bool modified = false;
    EXPECT_EQ(current(&modified).values, values); // the definition was closed again
    EXPECT_TRUE(modified);

    c = handlerOf(pictureOf(Ztil::RgbModel(), 2, 1, values));
    heapFailAfter(1);
    // ConvertToBitonal catches that same failure and answers 0 with messages instead.
    EXPECT_EQ(c->ConvertToBitonal(), 0);
    heapFailAfter(0);
    expectMeterClosed(1);
    std::string said = transcript();
    EXPECT_EQ(said.rfind(narrow(GetPrompt(kPromptReducingColours)), 0), 0u) << said;
    EXPECT_NE(said.find(narrow(GetPrompt(27))), std::string::npos) << said;
    EXPECT_EQ(current().values, values);
}

} // namespace
