// readers_fuzz_test.cpp - the host's fuzz targets driven by the seeded mutation test: drawings
// (the DXF fixtures), pictures of every codec the imaging library reads (written by the
// library itself, TGA by hand), dialog-definition files (the test plug-in's and the product's)
// and registry stores.  The README has a longer run and the libFuzzer programs.
#include "testsupport/testpaths.h"
#include "testutil.h"
#include "ztil_testutil.h"
#include "zw_fuzz.h"

#include "testsupport/fuzzdriver.h"

namespace {

using fuzzdriver::Bytes;
using fuzzdriver::bytesOf;
using Ztil::ZtilFormatCodecLibrary;

// Pictures of every model the codec writes, of two sizes, through the imaging library.
std::vector<Bytes> writtenPictures(int slot, const WriteOptions& options = WriteOptions()) {
    // The folder is needed only while the pictures are written and read back; the result carries
    // bytes, not paths.
    ScratchDir dir;
    std::vector<Bytes> out;
    const Ztil::FormatCodec* codec = ZtilFormatCodecLibrary::getFormatCodec(slot);
    // Four models at two sizes give at most eight pictures. Neither width is a multiple of eight:
    // a one-bit row of 13 pixels takes two bytes with 3 bits spare, one of 70 takes nine with 2
    // spare.
    for (int type : {Ztil::DataModel::kBitonal, Ztil::DataModel::kGray, Ztil::DataModel::kPalette,
                     Ztil::DataModel::kRgb})
        for (auto [w, h] : {std::pair{13, 5}, std::pair{70, 3}}) {
            std::unique_ptr<Ztil::DataModel> model = newModel(type, 16);
            // A model or size the codec cannot store is passed over, not failed, so the number of
            // seeds differs from codec to codec.
            if (!Ztil::FileWriteDescriptor::isCompatibleFormatCodec(codec, model.get(),
                                                                    Ztil::Size(w, h)))
                continue;
            std::string path = dir.file("p" + std::to_string(out.size()));
            writeImage(imageOf(randomFlat(w, h, type, uint64_t(w + type), 16), *model), slot, path,
                       options);
            out.push_back(fuzzdriver::fileBytes(path));
        }
    return out;
}

// TGA files: uncompressed true colour, run-length grey and colour-mapped, bottom-up and top-down.
std::vector<Bytes> tgaPictures() {
    // Builds the 18-byte TGA header. Two-byte fields go low byte first, so a width of 300 becomes
    // 0x2C, 0x01. The identifier length is zero, so the colour map or the pixels must follow at
    // once.
    auto header = [](uint8_t mapType, uint8_t type, uint16_t mapLength, uint8_t mapBits, int w,
                     int h, uint8_t bits, uint8_t descriptor) {
        Bytes b = {0,
                   mapType,
                   type,
                   0,
                   0,
                   uint8_t(mapLength),
                   uint8_t(mapLength >> 8),
                   mapBits,
                   0,
                   0,
                   0,
                   0,
                   uint8_t(w),
                   uint8_t(w >> 8),
                   uint8_t(h),
                   uint8_t(h >> 8),
                   bits,
                   descriptor};
        return b;
    };
    // 3 x 2 pixels of 24 bits need exactly the 18 bytes appended below.
    Bytes rgb = header(0, 2, 0, 0, 3, 2, 24, 0);
    for (int i = 0; i < 18; i++)
        rgb.push_back(uint8_t(i * 13));
    // Descriptor 0x20 puts the top row first. The packets fill 5 x 2 pixels: 0x84 repeats 0x40
    // five times, 0x01 brings two literal pixels, 0x82 repeats 0xF0 three times.
    Bytes grey = header(0, 11, 0, 0, 5, 2, 8, 0x20);
    for (uint8_t b : {0x84, 0x40, 0x01, 0x10, 0x20, 0x82, 0xF0})
        grey.push_back(b);
    // The map's four 24-bit entries, 12 bytes, come before the four one-byte indices; each index
    // from 0 to 3 has its entry.
    Bytes mapped = header(1, 1, 4, 24, 4, 1, 8, 0);
    for (int i = 0; i < 12; i++)
        mapped.push_back(uint8_t(i * 20));
    for (uint8_t b : {0, 1, 2, 3})
        mapped.push_back(b);
    return {rgb, grey, mapped};
}

struct ImageCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must capture nothing. The pictures are
    // made when the test calls it, not when the table is built.
    std::vector<Bytes> (*seeds)();
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ImageCase; otherwise failures show the raw bytes of the pointers.
void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

const ImageCase imageCases[] = {
    {"png", [] { return writtenPictures(ZtilFormatCodecLibrary::kPng); }},
    {"jpeg", [] { return writtenPictures(ZtilFormatCodecLibrary::kJfif); }},
    {"bmp", [] { return writtenPictures(ZtilFormatCodecLibrary::kBmp); }},
    {"pcx", [] { return writtenPictures(ZtilFormatCodecLibrary::kPcx); }},
    {"tga", tgaPictures},
    {"tiff",
     [] {
         std::vector<Bytes> seeds = writtenPictures(ZtilFormatCodecLibrary::kTiff);
         WriteOptions strips;
         strips.organization = 0;
         // The returned vector lives until the loop ends, so its elements can be moved out.
         for (Bytes& b : writtenPictures(ZtilFormatCodecLibrary::kTiff, strips))
             seeds.push_back(std::move(b));
         // Tiles of 3,623,879,168 pixels across for a picture of 77.
         seeds.push_back(fuzzdriver::fileBytes(std::string(ZW_SOURCE_DIR) +
                                               "/platform/zwcad/fuzz/inputs/image/huge-tile.tif"));
         return seeds;
     }},
    {"cals", [] { return writtenPictures(ZtilFormatCodecLibrary::kCals); }},
};

class ImageFuzz : public testing::TestWithParam<ImageCase> {};

TEST_P(ImageFuzz, MutatedPicturesReadOrAreRefused) {
#ifdef ZELRAST_SANITIZED
    const long runs = 400;
#else
    const long runs = 1500;
#endif
    fuzzdriver::runMutations(GetParam().name, zwFuzzImage, GetParam().seeds(), runs);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ImageFuzz, testing::ValuesIn(imageCases),
                         [](const testing::TestParamInfo<ImageCase>& i) {
                             // The name becomes part of the test's name: letters, digits and
                             // underscores only, and no two cases alike.
                             return std::string(i.param.name);
                         });

TEST(ReaderFuzz, MutatedDrawingsOpenAndSaveOrAreRefused) {
    std::vector<Bytes> seeds;
    // The last: a layer named twice whose second record names a line type (once used after
    // it was dropped).
    for (const char* name :
         {"every_type.dxf", "true_colour.dxf", "host_kinds.dxf", "layer_named_twice.dxf"})
        seeds.push_back(bytesOf(readBytes(dataFile(name))));
    // A minimal drawing of group code and value pairs: millimetre units and one line from (1,2) to
    // (3,4) on layer 0, with no tables or blocks.
    seeds.push_back(
        bytesOf("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n"
                "$INSUNITS\n 70\n4\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\n"
                "LINE\n  8\n0\n 10\n1\n 20\n2\n 11\n3\n 21\n4\n  0\nENDSEC\n  0\nEOF\n"));
#ifdef ZELRAST_SANITIZED
    const long runs = 40;
#else
    const long runs = 150;
#endif
    fuzzdriver::runMutations("dxf", zwFuzzDxf, seeds, runs);
}

TEST(ReaderFuzz, MutatedDialogFilesReadOrAreRefused) {
    // The inline text adds a nested row, a reference without a body (ok_cancel) and a dialog
    // derived from another.
    std::vector<Bytes> seeds = {
        bytesOf(readBytes(dataFile("tptest.dcl"))),
        bytesOf(readBytes(std::string(ZW_SOURCE_DIR) + "/plugin/frame/support/kova.dcl")),
        bytesOf("a : dialog { label = \"A\"; : row { : button { key = \"b\"; } } ok_cancel; }\n"
                "b : a { }\n"),
    };
#ifdef ZELRAST_SANITIZED
    const long runs = 150;
#else
    const long runs = 600;
#endif
    fuzzdriver::runMutations("dcl", zwFuzzDcl, seeds, runs);
}

TEST(ReaderFuzz, MutatedRegistryStoresReadAndRewriteWhole) {
    std::vector<Bytes> seeds = {
        bytesOf("# zwhost registry store: keys of the current user and their values\n"
                "[Software\\Zel\\Raster]\n\"Path\"=\"/opt/x \\\"y\\\" \\\\z\"\n"
                "\"\"=\"default\"\n\"Name\\u{E9}\"=\"\\u{20AC} text\"\n[Software\\Zel\\Empty]\n"),
        bytesOf("[A]\n\"v\"=\"1\"\n\"V\"=\"2\"\n[a\\b]\r\n\"x\"=\"\"\r\n"),
    };
    fuzzdriver::runMutations("registry", zwFuzzRegistry, seeds, 1500);
}

} // namespace
