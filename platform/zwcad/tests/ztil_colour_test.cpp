// ztil_colour_test.cpp - the colour codecs of the host's imaging library (JFIF, PNG, BMP, PCX,
// TGA): files made by ImageMagick or netpbm read to the pixels ImageMagick decodes, our files
// read by ImageMagick to ours and back through the library, the writers' properties and
// refusals, and damaged files.
//
// The damage sweep runs a short seeded series by default; the full run, from the top folder:
//   ZTIL_FUZZ_COUNT=5000 build/release/platform/zwcad/ztil_tests
//   --gtest_filter='ZtilColourDamage.*'
#include "ztil_testutil.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <utility>
#include <unistd.h>

using namespace Ztil;

namespace {

constexpr int kW = 61, kH = 17; // neither a whole byte nor a whole word wide

const char* identityOf(int slot) {
    return ZtilFormatCodecLibrary::getFormatCodec(slot)->identity();
}

// The largest difference of any channel between two pictures of packed colours.
int colourDistance(const Flat& a, const Flat& b) {
    if (a.w != b.w || a.h != b.h) return 1000;
    int most = 0;
    for (size_t i = 0; i < a.px.size(); i++) {
        RgbColor p = RgbColor::fromPacked(a.px[i]), q = RgbColor::fromPacked(b.px[i]);
        most = std::max({most, std::abs(p.red - q.red), std::abs(p.green - q.green),
                         std::abs(p.blue - q.blue), std::abs(p.alpha - q.alpha)});
    }
    return most;
}

// A smooth picture of the model type (JPEG's loss stays small on it).
Flat smoothFlat(int w, int h, int type) {
    Flat f(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t a = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
            uint8_t b = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
            f.at(x, y) = type == DataModel::kGray ? a : RgbColor(a, b, 255 - a).packed();
        }
    return f;
}

// A binary PNM file (P4, P5 or P6) as packed colours; w = -1 when it is none.
Flat parsePnm(const std::string& bytes) {
    Flat f;
    f.w = -1;
    size_t at = 0;
    auto number = [&]() {
        while (at < bytes.size() &&
               (isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n')
                    at++;
            else
                at++;
        }
        int v = 0;
        while (at < bytes.size() && isdigit(static_cast<unsigned char>(bytes[at])))
            v = v * 10 + (bytes[at++] - '0');
        return v;
    };
    if (bytes.size() < 3 || bytes[0] != 'P') return f;
    char kind = bytes[1];
    at = 2;
    int w = number(), h = number(), maxval = kind == '4' ? 1 : number();
    at++; // the single blank before the samples
    size_t row = kind == '4' ? (w + 7) / 8 : static_cast<size_t>(w) * (kind == '5' ? 1 : 3);
    if (maxval != 255 && kind != '4') return f;
    if (bytes.size() < at + row * h) return f;
    f = Flat(w, h);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t* r = p + row * y;
            RgbColor c;
            if (kind == '4') {
                uint8_t v = ((r[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 255;
                c = RgbColor(v, v, v);
            } else if (kind == '5') {
                c = RgbColor(r[x], r[x], r[x]);
            } else {
                c = RgbColor(r[3 * x], r[3 * x + 1], r[3 * x + 2]);
            }
            f.at(x, y) = c.packed();
        }
    return f;
}

// A file as netpbm decodes it, as packed colours (with alpha, the tool's alpha output);
// w = -1 when it cannot.
Flat netpbm(const std::string& path, int slot, bool alpha, const ScratchDir& dir) {
    std::string out = dir.file("np.pnm"), alphaOut = dir.file("np-alpha.pgm");
    std::string q = "'" + path + "'";
    std::string cmd = slot == ZtilFormatCodecLibrary::kPcx ? "pcxtoppm " + q
                      : slot == ZtilFormatCodecLibrary::kPng
                          ? "pngtopam " + q + " | pamdepth 255"
                          : "tgatoppm -alphaout='" + alphaOut + "' " + q;
    unlink(alphaOut.c_str());
    int status = 0;
    runCommand(cmd + " > '" + out + "' 2>/dev/null", &status);
    Flat f = status == 0 ? parsePnm(slurp(out)) : Flat();
    if (status != 0) f.w = -1;
    Flat a = parsePnm(slurp(alphaOut));
    if (alpha && f.w > 0 && a.w == f.w && a.h == f.h)
        for (size_t i = 0; i < f.px.size(); i++) {
            RgbColor c = RgbColor::fromPacked(f.px[i]);
            c.alpha = RgbColor::fromPacked(a.px[i]).red;
            f.px[i] = c.packed();
        }
    return f;
}

// The independent decoder of a format: netpbm for PCX (ImageMagick takes a one-bit PCX's
// 0 for white, against its header palette), TGA (ImageMagick stores rows in the file's order
// whatever the origin the header gives) and 16-bit PNG (ImageMagick cuts 16-bit samples to 8
// bits where netpbm rounds them), ImageMagick for the others.
Flat reference(const std::string& path, int slot, int model, const ScratchDir& dir, int w, int h,
               bool sixteen = false) {
    if (slot == ZtilFormatCodecLibrary::kPcx || slot == ZtilFormatCodecLibrary::kTga || sixteen)
        return netpbm(path, slot, model == DataModel::kRgba, dir);
    return imageMagick(path, false, dir, w, h);
}

// The sources the tools start from, written once per test.
struct Sources {
    ScratchDir dir;
    Flat ink = randomFlat(kW, kH, DataModel::kBitonal, 11);
    Flat colour = randomFlat(kW, kH, DataModel::kRgb, 12);
    Flat alpha = randomFlat(kW, kH, DataModel::kRgba, 13);
    Sources() {
        writePbm(dir.file("in.pbm"), ink);
        writePnm(dir.file("in.ppm"), colour, false);
        writePnm(dir.file("in.pam"), alpha, true);
    }
};

// ---------------------------------------------------------------------------------------
// Reading files made by other programs

struct MadeFile {
    const char* name;
    const char* command; // IN and OUT stand for the source and the made file
    int slot;
    int model;
};

const MadeFile kMadeFiles[] = {
    {"png-1bit.png", "convert IN.pbm -type bilevel OUT", ZtilFormatCodecLibrary::kPng,
     DataModel::kBitonal},
    {"png-grey4.png",
     "convert IN -colorspace gray -depth 8 -define png:color-type=0 -define png:bit-depth=4 OUT",
     ZtilFormatCodecLibrary::kPng, DataModel::kGray},
    {"png-grey8.png", "convert IN -colorspace gray -depth 8 -define png:color-type=0 OUT",
     ZtilFormatCodecLibrary::kPng, DataModel::kGray},
    {"png-grey16.png", "convert IN -colorspace gray -depth 16 -define png:color-type=0 OUT",
     ZtilFormatCodecLibrary::kPng, DataModel::kGray},
    {"png-palette.png", "convert IN -colors 20 png8:OUT", ZtilFormatCodecLibrary::kPng,
     DataModel::kPalette},
    {"png-rgb.png", "convert IN png24:OUT", ZtilFormatCodecLibrary::kPng, DataModel::kRgb},
    {"png-rgb16.png", "convert IN png48:OUT", ZtilFormatCodecLibrary::kPng, DataModel::kRgb},
    {"png-interlaced.png", "convert IN -interlace PNG png24:OUT", ZtilFormatCodecLibrary::kPng,
     DataModel::kRgb},
    {"png-rgba.png", "convert IN.pam png32:OUT", ZtilFormatCodecLibrary::kPng, DataModel::kRgba},
    {"jfif-grey.jpg", "convert IN -colorspace gray -type grayscale OUT",
     ZtilFormatCodecLibrary::kJfif, DataModel::kGray},
    {"jfif-rgb.jpg", "convert IN OUT", ZtilFormatCodecLibrary::kJfif, DataModel::kRgb},
    {"jfif-progressive.jpg", "convert IN -interlace JPEG OUT", ZtilFormatCodecLibrary::kJfif,
     DataModel::kRgb},
    {"bmp-1bit.bmp", "convert IN.pbm -type bilevel -compress none BMP3:OUT",
     ZtilFormatCodecLibrary::kBmp, DataModel::kBitonal},
    {"bmp-1bit-v5.bmp", "convert IN.pbm -type bilevel -compress none BMP:OUT",
     ZtilFormatCodecLibrary::kBmp, DataModel::kBitonal},
    {"bmp-palette.bmp", "convert IN -colors 20 -type palette -compress none BMP3:OUT",
     ZtilFormatCodecLibrary::kBmp, DataModel::kPalette},
    {"bmp-rgb.bmp", "convert IN -type truecolor BMP3:OUT", ZtilFormatCodecLibrary::kBmp,
     DataModel::kRgb},
    {"bmp-rgb-v5.bmp", "convert IN -type truecolor BMP:OUT", ZtilFormatCodecLibrary::kBmp,
     DataModel::kRgb},
    // ImageMagick writes one-bit PCX only as three planes; netpbm writes the single plane.
    {"pcx-1bit.pcx", "ppmtopcx IN.pbm > OUT", ZtilFormatCodecLibrary::kPcx, DataModel::kBitonal},
    {"pcx-palette.pcx", "convert IN -colors 20 -type palette OUT", ZtilFormatCodecLibrary::kPcx,
     DataModel::kPalette},
    {"tga-grey.tga", "convert IN -colorspace gray -type grayscale OUT",
     ZtilFormatCodecLibrary::kTga, DataModel::kGray},
    {"tga-grey-rle.tga", "convert IN -colorspace gray -type grayscale -compress RLE OUT",
     ZtilFormatCodecLibrary::kTga, DataModel::kGray},
    {"tga-mapped.tga", "convert IN -colors 20 -type palette OUT", ZtilFormatCodecLibrary::kTga,
     DataModel::kPalette},
    {"tga-mapped-rle.tga", "convert IN -colors 20 -type palette -compress RLE OUT",
     ZtilFormatCodecLibrary::kTga, DataModel::kPalette},
    {"tga-rgb.tga", "convert IN OUT", ZtilFormatCodecLibrary::kTga, DataModel::kRgb},
    {"tga-rgb-rle.tga", "convert IN -compress RLE OUT", ZtilFormatCodecLibrary::kTga,
     DataModel::kRgb},
    {"tga-rgba.tga", "convert IN.pam OUT", ZtilFormatCodecLibrary::kTga, DataModel::kRgba},
    {"tga-rgba-rle.tga", "convert IN.pam -compress RLE OUT", ZtilFormatCodecLibrary::kTga,
     DataModel::kRgba},
};

// Makes the file with its tool; the source is the colour picture unless the command names
// another (IN.pbm, IN.pam).  The words are put in one pass over the command, so that a word
// inside a path put before (a temporary folder named .../zwhost_test_INx...) stays as it is.
std::string makeFile(const Sources& src, const MadeFile& m) {
    const std::string out = src.dir.file(m.name);
    const std::pair<const char*, std::string> words[] = {
        {"IN.pbm", src.dir.file("in.pbm")},
        {"IN.pam", src.dir.file("in.pam")},
        {"IN", src.dir.file("in.ppm")},
        {"OUT", out},
    };
    const std::string command = m.command;
    std::string cmd;
    for (size_t at = 0; at < command.size();) {
        bool put = false;
        for (const auto& [word, path] : words)
            if (command.compare(at, std::strlen(word), word) == 0) {
                cmd += "'" + path + "'";
                at += std::strlen(word);
                put = true;
                break;
            }
        if (!put) cmd += command[at++];
    }
    int status = 0;
    runCommand(cmd + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << cmd;
    return out;
}

TEST(ZtilColourRead, FilesOfOtherProgramsGiveTheirPixels) {
    Sources src;
    for (const MadeFile& m : kMadeFiles) {
        SCOPED_TRACE(m.name);
        std::string path = makeFile(src, m);
        FileReadDescriptor d(wide(path).c_str());
        ASSERT_EQ(d.getFormatCodec()->formatIndex(), m.slot);
        EXPECT_EQ(d.dataModel().dataModelType(), m.model);
        EXPECT_EQ(d.size(), Size(kW, kH));
        Image img(d);
        bool padding = false;
        Flat ours = flatOf(img, &padding);
        EXPECT_TRUE(padding) << "padding bits are zero";
        Flat theirs =
            reference(path, m.slot, m.model, src.dir, kW, kH, strstr(m.name, "16") != nullptr);
        ASSERT_EQ(theirs.w, kW);
        if (m.model == DataModel::kBitonal) {
            EXPECT_TRUE(ours == src.ink) << "ink is set, whatever the file's colours";
        }
        if (m.slot == ZtilFormatCodecLibrary::kJfif) {
            EXPECT_LE(colourDistance(rgbaOf(ours, img.dataModel()), theirs), 1);
        } else {
            EXPECT_EQ(colourDistance(rgbaOf(ours, img.dataModel()), theirs), 0);
        }
    }
}

// Layouts the tools above do not make: top-down BMP, top-first and right-to-left TGA, PCX
// runs running on into the next line, and a one-bit PCX whose header has no palette.
TEST(ZtilColourRead, HandMadeLayouts) {
    ScratchDir dir;
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    };
    // 3 x 2 RGB pictures whose top row is red, green, blue and bottom row white, grey, black.
    const Flat expect = [] {
        Flat f(3, 2);
        const RgbColor c[6] = {{255, 0, 0},     {0, 255, 0},     {0, 0, 255},
                               {255, 255, 255}, {128, 128, 128}, {0, 0, 0}};
        for (int i = 0; i < 6; i++)
            f.px[i] = c[i].packed();
        return f;
    }();
    std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0,    0,    0,    54,   0, 0, 0,  40,
                                0,   0,   0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0};
    bmp.resize(54, 0);
    for (uint8_t b :
         {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 128, 128, 128, 0, 0, 0, 0, 0, 0})
        bmp.push_back(b);
    Image topDown = readImage(write("topdown.bmp", bmp));
    EXPECT_TRUE(rgbaOf(flatOf(topDown), topDown.dataModel()) == expect);

    // Top first (descriptor 0x20) and right to left (0x10): each row stored mirrored.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x30};
    for (uint8_t b : {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 128, 128, 128, 255, 255, 255})
        tga.push_back(b);
    Image mirrored = readImage(write("mirrored.tga", tga));
    EXPECT_TRUE(rgbaOf(flatOf(mirrored), mirrored.dataModel()) == expect);
    // A 32-bit picture without alpha bits: the fourth byte is not alpha.
    std::vector<uint8_t> noAlpha = {0, 0, 2, 0, 0, 0,  0,    0, 0, 0, 0,
                                    0, 1, 0, 1, 0, 32, 0x20, 1, 2, 3, 0};
    Image opaque = readImage(write("noalpha.tga", noAlpha));
    EXPECT_EQ(opaque.dataModel().dataModelType(), DataModel::kRgb);
    EXPECT_EQ(RgbColor::fromPacked(flatOf(opaque).px[0]), RgbColor(3, 2, 1, 255));

    // 8-bit PCX, 4 x 2 with lines of 4 bytes, one run of 6 crossing the line end; version 2
    // has no palette at the end, so the indices are grey levels.
    std::vector<uint8_t> pcx(128, 0);
    pcx[0] = 0x0A, pcx[1] = 2, pcx[2] = 1, pcx[3] = 8, pcx[8] = 3, pcx[10] = 1, pcx[65] = 1,
    pcx[66] = 4;
    for (uint8_t b : {0xC6, 7, 0xC1, 0xC8, 9})
        pcx.push_back(b);
    Image runs = readImage(write("runs.pcx", pcx));
    ASSERT_EQ(runs.dataModel().dataModelType(), DataModel::kGray);
    Flat got = flatOf(runs);
    EXPECT_EQ(got.px, (std::vector<uint32_t>{7, 7, 7, 7, 7, 7, 0xC8, 9}));

    // A one-bit PCX whose header palette is all zero: 0 is black, 1 white.
    std::vector<uint8_t> bw(128, 0);
    bw[0] = 0x0A, bw[1] = 5, bw[2] = 1, bw[3] = 1, bw[8] = 7, bw[65] = 1, bw[66] = 2;
    for (uint8_t b : {0x0F, 0xC1, 0xFF})
        bw.push_back(b);
    Image ink = readImage(write("bw.pcx", bw));
    ASSERT_EQ(ink.dataModel().dataModelType(), DataModel::kBitonal);
    EXPECT_EQ(flatOf(ink).px, (std::vector<uint32_t>{1, 1, 1, 1, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------------------
// Writing

struct WriteCase {
    int slot;
    int model;
    int readsAs; // the model our reader gives back
};

const WriteCase kWriteCases[] = {
    {ZtilFormatCodecLibrary::kPng, DataModel::kBitonal, DataModel::kBitonal},
    {ZtilFormatCodecLibrary::kPng, DataModel::kGray, DataModel::kGray},
    {ZtilFormatCodecLibrary::kPng, DataModel::kPalette, DataModel::kPalette},
    {ZtilFormatCodecLibrary::kPng, DataModel::kRgb, DataModel::kRgb},
    {ZtilFormatCodecLibrary::kPng, DataModel::kRgba, DataModel::kRgba},
    {ZtilFormatCodecLibrary::kBmp, DataModel::kBitonal, DataModel::kBitonal},
    {ZtilFormatCodecLibrary::kBmp, DataModel::kGray, DataModel::kGray},
    {ZtilFormatCodecLibrary::kBmp, DataModel::kPalette, DataModel::kPalette},
    {ZtilFormatCodecLibrary::kBmp, DataModel::kRgb, DataModel::kRgb},
    {ZtilFormatCodecLibrary::kPcx, DataModel::kBitonal, DataModel::kBitonal},
    {ZtilFormatCodecLibrary::kPcx, DataModel::kGray, DataModel::kGray},
    {ZtilFormatCodecLibrary::kPcx, DataModel::kPalette, DataModel::kPalette},
};

TEST(ZtilColourWrite, OtherProgramsAndWeReadWhatWeWrite) {
    ScratchDir dir;
    for (const WriteCase& c : kWriteCases) {
        for (Size size : {Size(kW, kH), Size(1, 1), Size(33, 2)}) {
            SCOPED_TRACE(std::string(identityOf(c.slot)) + " " + modelName(c.model) + " " +
                         std::to_string(size.width));
            auto model = newModel(c.model, c.model == DataModel::kPalette ? 40 : 256);
            if (c.slot == ZtilFormatCodecLibrary::kPng && c.model == DataModel::kPalette) {
                auto* p = static_cast<PaletteModel*>(model.get());
                for (int i = 0; i < 4; i++) { // transparent entries go to the tRNS chunk
                    RgbColor e = p->entry(i);
                    e.alpha = static_cast<uint8_t>(i * 60);
                    p->setEntries(i, 1, &e);
                }
            }
            Flat f = randomFlat(size.width, size.height, c.model, 40 + c.slot * 5 + c.model, 40);
            std::string path = dir.file("out");
            writeImage(imageOf(f, *model), c.slot, path);

            Flat theirs = reference(path, c.slot, c.model, dir, size.width, size.height);
            ASSERT_EQ(theirs.w, size.width);
            EXPECT_EQ(colourDistance(theirs, rgbaOf(f, *model)), 0);

            FileReadDescriptor d(wide(path).c_str());
            EXPECT_EQ(d.getFormatCodec()->formatIndex(), c.slot);
            EXPECT_EQ(d.dataModel().dataModelType(), c.readsAs);
            Image back(d);
            bool padding = false;
            Flat again = flatOf(back, &padding);
            EXPECT_TRUE(padding);
            if (c.readsAs == c.model) {
                EXPECT_TRUE(again == f);
            }
            EXPECT_EQ(colourDistance(rgbaOf(again, back.dataModel()), rgbaOf(f, *model)), 0);
        }
    }
}

TEST(ZtilColourWrite, JfifWithinRoundingAndQualityCounts) {
    ScratchDir dir;
    for (int type : {DataModel::kGray, DataModel::kRgb}) {
        SCOPED_TRACE(modelName(type));
        auto model = newModel(type);
        Flat f = smoothFlat(kW, kH, type);
        Image img = imageOf(f, *model);
        std::string fine = dir.file("fine.jpg"), coarse = dir.file("coarse.jpg");
        WriteOptions o;
        o.compression = 95;
        writeImage(img, ZtilFormatCodecLibrary::kJfif, fine, o);
        o.compression = 5;
        writeImage(img, ZtilFormatCodecLibrary::kJfif, coarse, o);

        Image back = readImage(fine);
        EXPECT_EQ(back.dataModel().dataModelType(), type);
        EXPECT_EQ(back.fileReadDescriptor()->getFormatCodec()->formatIndex(),
                  ZtilFormatCodecLibrary::kJfif);
        Flat ours = rgbaOf(flatOf(back), back.dataModel());
        EXPECT_LE(colourDistance(ours, imageMagick(fine, false, dir, kW, kH)), 1);
        int fineError = colourDistance(ours, rgbaOf(f, *model));
        int coarseError =
            colourDistance(rgbaOf(flatOf(readImage(coarse)), back.dataModel()), rgbaOf(f, *model));
        EXPECT_LE(fineError, 12);
        EXPECT_GT(coarseError, fineError);
        EXPECT_GT(slurp(fine).size(), slurp(coarse).size());
    }
}

// The properties the plug-in sets: JFIF's quality is the integer compression property, of
// which 9/10 of the maximum is accepted; PNG's compression offers the choice 1.
TEST(ZtilColourWrite, WriterProperties) {
    FileWriteDescriptor jfif(ZtilFormatCodecLibrary::getFormatCodec(ZtilFormatCodecLibrary::kJfif));
    jfif.createImageFrame(RgbModel(), Size(8, 8));
    auto q = jfif.getProperty(FormatCodecPropertyInterface::kCompression);
    auto* quality = dynamic_cast<FormatCodecIntProperty*>(q.get());
    ASSERT_NE(quality, nullptr);
    int lo = 0, hi = 0;
    quality->getValueRange(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 100);
    EXPECT_TRUE(quality->setValue(static_cast<int>(hi * 0.9)));
    EXPECT_TRUE(jfif.setProperty(*quality));
    EXPECT_FALSE(quality->setValue(hi + 1));
    EXPECT_NE(jfif.getProperty(FormatCodecPropertyInterface::kDensity), nullptr);

    FileWriteDescriptor png(ZtilFormatCodecLibrary::getFormatCodec(ZtilFormatCodecLibrary::kPng));
    png.createImageFrame(BitonalModel(), Size(8, 8));
    auto c = png.getProperty(FormatCodecPropertyInterface::kCompression);
    auto* choice = dynamic_cast<PngCompression*>(c.get());
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(choice->selectCompression(1));
    EXPECT_TRUE(png.setProperty(*choice));
    EXPECT_FALSE(choice->selectCompression(3));
    // A TIFF compression is not the PNG writer's kind of property.
    TiffCompression tiff({0, 1}, 0);
    EXPECT_FALSE(png.setProperty(tiff));

    // No choice 0 to 2 changes the pixels; 0 stores, 2 packs tightest.
    ScratchDir dir;
    Flat f(300, 200);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 300; x++)
            f.at(x, y) = (x / 10 + y / 10) % 2;
    Image img = imageOf(f, BitonalModel());
    size_t sizes[3];
    for (int k = 0; k < 3; k++) {
        WriteOptions o;
        o.compression = k;
        std::string path = dir.file("c" + std::to_string(k) + ".png");
        writeImage(img, ZtilFormatCodecLibrary::kPng, path, o);
        EXPECT_TRUE(flatOf(readImage(path)) == f);
        sizes[k] = slurp(path).size();
    }
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GE(sizes[1], sizes[2]);
}

// The density goes into each format's own fields and comes back as the same density.
TEST(ZtilColourWrite, DensityRoundTrip) {
    ScratchDir dir;
    struct Case {
        int slot, model;
        double density;
        int unit;
    } cases[] = {
        {ZtilFormatCodecLibrary::kPng, DataModel::kBitonal, 300, FormatCodecDensityProperty::kInch},
        {ZtilFormatCodecLibrary::kPng, DataModel::kGray, 80,
         FormatCodecDensityProperty::kCentimeter},
        {ZtilFormatCodecLibrary::kBmp, DataModel::kRgb, 400, FormatCodecDensityProperty::kInch},
        {ZtilFormatCodecLibrary::kJfif, DataModel::kGray, 200, FormatCodecDensityProperty::kInch},
        {ZtilFormatCodecLibrary::kJfif, DataModel::kRgb, 40,
         FormatCodecDensityProperty::kCentimeter},
        {ZtilFormatCodecLibrary::kPcx, DataModel::kBitonal, 300, FormatCodecDensityProperty::kInch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(identityOf(c.slot)) + " " + std::to_string(c.density));
        auto model = newModel(c.model);
        std::string path = dir.file("d");
        WriteOptions o;
        o.density = c.density;
        o.unit = c.unit;
        writeImage(imageOf(randomFlat(9, 9, c.model, 5), *model), c.slot, path, o);
        FileReadDescriptor d(wide(path).c_str());
        auto p = d.getProperty(FormatCodecPropertyInterface::kDensity);
        auto* density = dynamic_cast<FormatCodecDensityProperty*>(p.get());
        ASSERT_NE(density, nullptr);
        double x = 0, y = 0;
        density->getDensity(x, y);
        double perInch = density->unit() == FormatCodecDensityProperty::kCentimeter ? x * 2.54 : x;
        double want =
            c.unit == FormatCodecDensityProperty::kCentimeter ? c.density * 2.54 : c.density;
        EXPECT_NEAR(perInch, want, 0.02);
        EXPECT_EQ(x, y);
    }
    // What a 16-bit field cannot hold is refused, not cut.
    WriteOptions o;
    o.density = 70000;
    EXPECT_THROW(writeImage(imageOf(Flat(4, 4), BitonalModel()), ZtilFormatCodecLibrary::kPcx,
                            dir.file("big.pcx"), o),
                 ZTILException);
    EXPECT_NE(access(dir.file("big.pcx").c_str(), F_OK), 0) << "no file is left behind";
}

// Which codec writes which pictures: JFIF neither bitonal nor palette nor alpha pictures, BMP
// and PCX no alpha, PCX no colour, TGA nothing; and the formats' size limits.
TEST(ZtilColourWrite, CompatibleModelsAndSizes) {
    struct Case {
        int slot;
        bool writes[5]; // bitonal, grey, palette, RGB, RGBA
    } cases[] = {
        {ZtilFormatCodecLibrary::kJfif, {false, true, false, true, false}},
        {ZtilFormatCodecLibrary::kPng, {true, true, true, true, true}},
        {ZtilFormatCodecLibrary::kBmp, {true, true, true, true, false}},
        {ZtilFormatCodecLibrary::kPcx, {true, true, true, false, false}},
        {ZtilFormatCodecLibrary::kTga, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        const FormatCodec* codec = ZtilFormatCodecLibrary::getFormatCodec(c.slot);
        for (int type = 0; type <= 4; type++) {
            auto m = newModel(type);
            EXPECT_EQ(FileWriteDescriptor::isCompatibleFormatCodec(codec, m.get(), Size(10, 10)),
                      c.writes[type])
                << codec->identity() << " " << modelName(type);
        }
    }
    const FormatCodec* tga = ZtilFormatCodecLibrary::getFormatCodec(ZtilFormatCodecLibrary::kTga);
    EXPECT_EQ(tga->flags(), FormatCodec::kCanRead);
    EXPECT_EQ(tga->flags() & 2, 0) << "no can-write bit, so callers fall back to TIFF";

    auto fits = [](int slot, int type, Size size) {
        auto m = newModel(type);
        return FileWriteDescriptor::isCompatibleFormatCodec(
            ZtilFormatCodecLibrary::getFormatCodec(slot), m.get(), size);
    };
    EXPECT_TRUE(fits(ZtilFormatCodecLibrary::kPcx, DataModel::kBitonal, Size(65536, 65536)));
    EXPECT_FALSE(fits(ZtilFormatCodecLibrary::kPcx, DataModel::kBitonal, Size(65537, 1)));
    EXPECT_FALSE(fits(ZtilFormatCodecLibrary::kPcx, DataModel::kGray, Size(65535, 1)));
    EXPECT_TRUE(fits(ZtilFormatCodecLibrary::kJfif, DataModel::kRgb, Size(65500, 1)));
    EXPECT_FALSE(fits(ZtilFormatCodecLibrary::kJfif, DataModel::kRgb, Size(65501, 1)));
    EXPECT_FALSE(fits(ZtilFormatCodecLibrary::kBmp, DataModel::kRgb, Size(40000, 40000)));
    EXPECT_TRUE(fits(ZtilFormatCodecLibrary::kBmp, DataModel::kBitonal, Size(40000, 40000)));
}

// ---------------------------------------------------------------------------------------
// Damaged files

// Our own file of each codec and pixel kind, plus the other programs' TGA files; made once
// for all the damage tests.
const std::vector<std::pair<int, std::string>>& sampleFiles() {
    static const ScratchDir dir;
    static const std::vector<std::pair<int, std::string>> files = [] {
        std::vector<std::pair<int, std::string>> out;
        for (const WriteCase& c : kWriteCases) {
            auto model = newModel(c.model, 16);
            std::string path =
                dir.file(std::string("s-") + identityOf(c.slot) + "-" + modelName(c.model));
            writeImage(imageOf(randomFlat(kW, kH, c.model, 3, 16), *model), c.slot, path);
            out.emplace_back(c.slot, path);
        }
        for (int type : {DataModel::kGray, DataModel::kRgb}) {
            auto model = newModel(type);
            std::string path = dir.file(std::string("s-JFIF-") + modelName(type));
            writeImage(imageOf(smoothFlat(kW, kH, type), *model), ZtilFormatCodecLibrary::kJfif,
                       path);
            out.emplace_back(ZtilFormatCodecLibrary::kJfif, path);
        }
        Sources src;
        for (const MadeFile& m : kMadeFiles)
            if (m.slot == ZtilFormatCodecLibrary::kTga) {
                std::string path = makeFile(src, m);
                std::string keep = dir.file(m.name);
                std::ofstream(keep, std::ios::binary) << slurp(path);
                out.emplace_back(m.slot, keep);
            }
        return out;
    }();
    return files;
}

// Reads a file through the library. Returns "" when it reads, else the exception's text.
std::string tryRead(const std::string& path) {
    try {
        FileReadDescriptor d(wide(path).c_str());
        Image img(d);
        flatOf(img);
        return "";
    } catch (const ZTILException& e) {
        return e.what();
    }
}

// Cut short anywhere past its mark, every file fails with a message naming its format.
TEST(ZtilColourDamage, TruncatedFilesFailByName) {
    ScratchDir dir;
    for (const auto& [slot, path] : sampleFiles()) {
        std::string bytes = slurp(path);
        SCOPED_TRACE(path);
        // BMP's last row may lack its padding; cut into its pixels instead.
        size_t last = slot == ZtilFormatCodecLibrary::kBmp ? bytes.size() - 8 : bytes.size() - 1;
        for (size_t cut : {size_t(20), bytes.size() / 3, bytes.size() / 2, last}) {
            std::string cutPath = dir.file("cut");
            std::ofstream(cutPath, std::ios::binary) << bytes.substr(0, cut);
            std::string why = tryRead(cutPath);
            EXPECT_NE(why.find(identityOf(slot)), std::string::npos)
                << "cut at " << cut << " of " << bytes.size() << ": \"" << why << "\"";
        }
    }
}

// Header fields set to values the readers refuse, each with the text the failure gives.
TEST(ZtilColourDamage, MalformedHeaders) {
    ScratchDir dir;
    std::map<std::string, std::string> files;
    for (const auto& [slot, path] : sampleFiles())
        files[path.substr(path.rfind('/') + 1)] = slurp(path);
    struct Case {
        const char* file;
        size_t at;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"s-BMP-rgb", 28, {16, 0}, "16-bit pictures are not read"},
        {"s-BMP-rgb", 30, {1}, "compressed pictures are not read"},
        {"s-BMP-rgb", 14, {99}, "information header of 99 bytes"},
        {"s-BMP-rgb", 18, {0, 0, 0, 0}, "the picture size is not valid"},
        {"s-BMP-rgb", 22, {0xFF, 0xFF, 0xFF, 0x7F}, "the pixel data is cut short"},
        {"s-BMP-palette", 46, {0, 1}, "the palette is cut short"},
        {"s-PCX-palette", 65, {3}, "one plane of 1 or 8 bits"},
        {"s-PCX-palette", 4, {0xFF, 0xFF}, "the picture window is not valid"},
        {"s-PCX-palette", 66, {2, 0}, "the line length is shorter"},
        {"s-PCX-palette", 10, {0xFF, 0xFF}, "the picture data is cut short"},
        {"tga-rgb.tga", 12, {0xFF, 0xFF, 0xFF, 0xFF}, "the picture data is cut short"},
        {"tga-rgb.tga", 16, {16}, "only 24- and 32-bit true-colour pictures"},
        {"tga-mapped.tga", 5, {0x20, 1}, "more than 256 entries"},
        {"s-PNG-rgb", 19, {0x99}, "PNG"},        // IHDR no longer matches its check sum
        {"s-PNG-rgb", 60, {1, 2, 3}, "PNG"},     // nor the picture data
        {"s-JFIF-rgb", 2, {0xFF, 0xC9}, "JFIF"}, // an arithmetic-coded frame in place of JFIF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.at));
        ASSERT_TRUE(files.count(c.file));
        std::string bytes = files[c.file];
        ASSERT_LE(c.at + c.bytes.size(), bytes.size());
        for (size_t i = 0; i < c.bytes.size(); i++)
            bytes[c.at + i] = static_cast<char>(c.bytes[i]);
        std::string path = dir.file("bad");
        std::ofstream(path, std::ios::binary) << bytes;
        std::string why = tryRead(path);
        EXPECT_NE(why.find(c.message), std::string::npos) << "\"" << why << "\"";
    }
}

// Seeded random damage: every variant reads or fails with the library's exception, never
// worse (the sanitizer build checks the "never worse").
TEST(ZtilColourDamage, RandomDamage) {
    const char* env = getenv("ZTIL_FUZZ_COUNT");
    int count = env ? atoi(env) : 60;
    ScratchDir dir;
    std::mt19937_64 rng(2026);
    for (const auto& [slot, path] : sampleFiles()) {
        std::string clean = slurp(path);
        for (int i = 0; i < count; i++) {
            std::string bytes = clean;
            int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; e++) {
                // Mostly the header, where the sizes and counts are.
                size_t span = rng() % 2 ? std::min<size_t>(bytes.size(), 160) : bytes.size();
                bytes[rng() % span] = static_cast<char>(rng());
            }
            if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
            std::string bad = dir.file("fuzz");
            std::ofstream(bad, std::ios::binary) << bytes;
            tryRead(bad);
        }
    }
}

} // namespace
