// Bitonal conversion through the host session with the plug-in attached: an RGB TIFF made by
// ImageMagick, attached to the drawing, converted and saved under the name the script
// answers; libtiff reads the file, ezdxf the saved drawing.
#include "commands/colorreduce.h"
#include "commands/promptids.h"

#include "attachfixture.h"
#include "bridge/bridge.h"

#include <algorithm>

namespace {

class BitonalConvert : public Attach {};

// The file's pixels, true for ink, whatever its photometric convention; empty when it is no
// 1-bit picture.
std::vector<bool> readBitonal(const std::string& path, int* width, int* height) {
    std::vector<bool> ink;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return ink;
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (bits == 1) {
        std::vector<uint8_t> row(TIFFScanlineSize(tif));
        for (uint32_t y = 0; y < h; y++) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0) return {};
            for (uint32_t x = 0; x < w; x++) {
                bool set = row[x / 8] & (0x80 >> (x % 8));
                ink.push_back(photometric == PHOTOMETRIC_MINISBLACK ? !set : set);
            }
        }
    }
    TIFFClose(tif);
    *width = (int)w;
    *height = (int)h;
    return ink;
}

TEST_F(BitonalConvert, AnRgbScanIsConvertedSavedAndTheDefinitionFollowsTheFile) {
    // A dark blue frame and a dark red block on off-white paper, 37 x 9 pixels.
    const std::string scan = file("scan.tif");
    std::string said = runCommand(
        "convert -size 37x9 xc:'rgb(250,248,240)' -fill 'rgb(20,30,90)' -draw 'rectangle 0,0 36,1' "
        "-fill 'rgb(150,10,10)' -draw 'rectangle 30,4 36,8' -depth 8 -type TrueColor "
        "-compress none '" +
        scan + "' 2>&1");
    ASSERT_EQ(said, "");
    ASSERT_EQ(runCommand("identify -format '%[tiff:photometric] %z' '" + scan + "' 2>&1"), "RGB 8");
    auto expectedInk = [](int x, int y) { return y <= 1 || (x >= 30 && y >= 4); };

    ZcDbObjectId entity = attach(scan);
    CIsmColorImage c;
    ASSERT_EQ(c.Init(entity), 1) << transcript();
    ASSERT_EQ(c.organization, 3);
    host->clearTranscript();
    size_t commandsBefore = host->commandLog().size();
    host->feed(widen(file("bw")) + L"\n");
    ASSERT_EQ(c.ConvertToBitonal(), 1) << transcript();

    // The drawing was regenerated through the host command.
    const auto& log = host->commandLog();
    EXPECT_TRUE(std::any_of(log.begin() + (long)commandsBefore, log.end(), [](const auto& r) {
        return r.name.find(L"REGENALL") != std::wstring::npos;
    })) << transcript();

    int w = 0, h = 0;
    std::vector<bool> ink = readBitonal(file("bw.tif"), &w, &h);
    ASSERT_EQ(w, 37);
    ASSERT_EQ(h, 9);
    ASSERT_EQ(ink.size(), 37u * 9u);
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 37; x++)
            ASSERT_EQ(ink[(size_t)y * 37 + x], expectedInk(x, y)) << x << "," << y;
    // The source scan is untouched.
    EXPECT_EQ(runCommand("identify -format '%[tiff:photometric] %z' '" + scan + "' 2>&1"), "RGB 8");

    // The definition's picture is the 1-bit result, and the definition names the new file.
    ZcDbObjectId defId;
    ASSERT_TRUE(ImageDefIdOfEntity(entity, &defId));
    ZcDbRasterImageDef* def = nullptr;
    ASSERT_EQ(zcdbOpenObject(def, defId, ZcDb::kForWrite), Zcad::eOk);
    EXPECT_EQ(def->organization(), 0);
    EXPECT_EQ(def->colorDepth(), 1);
    Ztil::Image* picture = nullptr;
    ASSERT_EQ(def->openImage(picture), Zcad::eOk);
    std::unique_ptr<Ztil::RowProviderInterface> rows(picture->read(picture->size(), {}));
    Ztil::DataBuffer row((size_t)rows->bytesPerRow());
    for (int y = 0; y < 9; y++) {
        rows->getNextRow(row);
        for (int x = 0; x < 37; x++)
            ASSERT_EQ((row.data()[x / 8] >> (7 - x % 8)) & 1, expectedInk(x, y) ? 1 : 0);
    }
    def->closeImage();
    def->close();

    const std::string dxf = file("plan.dxf");
    ASSERT_TRUE(host->save(widen(dxf)));
    EXPECT_EQ(ezdxfSays(dxf, "print([d.dxf.filename for d in doc.objects.query(\"IMAGEDEF\")])"),
              "['" + file("bw.tif") + "']\n");
}

} // namespace
