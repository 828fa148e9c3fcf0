// The fuzz target of the PDF image extraction driven by the seeded mutation test: seeds are
// small PDFs of every image kind the extraction writes (grey, palette, RGB, CMYK, one bit,
// image masks, fax data, DCT) and tiff2pdf's compressed pages.  The README has a longer run.
#include "pdfextract_fuzz.h"
#include "pdffixture.h"
#include "testsupport/fuzzdriver.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace pdffixture;

namespace {

std::vector<fuzzdriver::Bytes> pdfSeeds() {
    using fuzzdriver::bytesOf;
    const std::string indexed = "/ColorSpace [/Indexed /DeviceRGB 3 <000000FF0000FFFFFF00FF00>] ";
    std::vector<fuzzdriver::Bytes> seeds = {
        bytesOf(imagePdf("/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                         std::string(8, 'a'))),
        bytesOf(imagePdf(indexed + "/Width 8 /Height 2 /BitsPerComponent 2", "ABCD")),
        bytesOf(imagePdf("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 16",
                         std::string(24, 'q'))),
        bytesOf(imagePdf("/Width 3 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
                         std::string(12, 'z'))),
        bytesOf(imagePdf("/Width 9 /Height 3 /ImageMask true /Decode [1 0]", "ABCDEF")),
        bytesOf(imagePdf("/Width 8 /Height 2 /ColorSpace [/ICCBased 6 0 R] /BitsPerComponent 1"
                         " /SMask 5 0 R",
                         "AB")),
        bytesOf(imagePdf("/Width 16 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1"
                         " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 16 >>",
                         "\x26\xA0\x00\x10")),
        bytesOf(imagePdf("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"
                         " /Filter /DCTDecode",
                         "\xFF\xD8\xFF\xD9")),
    };
    char pattern[] = "/tmp/pdffuzz_XXXXXX";
    if (!mkdtemp(pattern)) return seeds;
    const std::string dir = pattern;
    const Kind kinds[] = {Kind::kG4, Kind::kPalette, Kind::kRgb};
    for (size_t i = 0; i < std::size(kinds); i++) {
        std::string tiff = dir + "/p" + std::to_string(i) + ".tif", pdf = tiff + ".pdf";
        if (writeTiff(tiff, kinds[i], 21, 5, unsigned(i)) && tiffToPdf(tiff, pdf, "-z"))
            seeds.push_back(fuzzdriver::fileBytes(pdf));
    }
    run("rm -rf '" + dir + "'");
    return seeds;
}

TEST(PdfFuzz, MutatedPdfsAreExtractedOrRefusedCleanly) {
#ifdef ZELRAST_SANITIZED
    const long runs = 300;
#else
    const long runs = 1000;
#endif
    fuzzdriver::runMutations("pdf", pdfFuzzExtract, pdfSeeds(), runs);
}

} // namespace
