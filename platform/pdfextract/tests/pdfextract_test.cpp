// The PDF image-extraction stand-in against PDFs made by tiff2pdf and qpdf: the image count,
// sizes and flags against pdfimages, every written file against the source pixels (libtiff)
// or bytes, the option lists, and what fails and what throws.
#include "pdfextract.h"
#include "pdffixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

using namespace pdffixture;

namespace {

// Each byte becomes one wide character with no decoding, so this fits only ASCII text such as the
// /tmp paths and file names built here.
std::wstring widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// A missing file and an empty one both give an empty string, so callers assert the size before
// they look at single bytes.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lets unique_ptr end the handle with TET_delete instead of delete. unique_ptr does not call it
// for a null pointer, so a fixture whose SetUp stopped early still tears down.
struct Deleter {
    void operator()(TET* tet) const { TET_delete(tet); }
};

// gtest builds a new fixture for each test, so every test has its own folder and its own TET
// handle. That is why several tests can use the name mixed.pdf without meeting each other's files
// or documents.
class Extract : public ::testing::Test {
  protected:
    // mkdtemp writes the real name over the X's, so the pattern must be a writable array and is
    // copied to dir only afterwards. A failed assertion leaves before the handle is made, and
    // gtest then skips the test body but still runs TearDown.
    void SetUp() override {
        char pattern[] = "/tmp/pdfextract_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        tet.reset(TET_new2());
    }
    // The handle goes first, so the extraction is finished with its documents before their folder
    // is removed.
    void TearDown() override {
        tet.reset();
        run("rm -rf '" + dir + "'");
    }
    // The result is an absolute path, which the shell commands need because run changes to /
    // first. Some names contain spaces, so commands must keep the path in quotes.
    std::string file(const std::string& name) const { return dir + "/" + name; }
    // Two G4 pages, a colour page as JPEG, a 4 x 4 grey page; the sources in page order.
    std::vector<std::string> makeMixedPdf(const std::string& pdf) {
        // The order of the rows is the page order, and the tests use it as the image index: 2 is
        // the JPEG page and 3 the 4 x 4 one. A width of 203 leaves 3 used bits in the last byte of
        // a row, while 64 ends on a byte boundary.
        struct Page {
            const char* name;
            Kind kind;
            int width, height;
            const char* options;
        } pages[] = {
            {"g1", Kind::kG4, 203, 61, ""},
            {"g2", Kind::kG4, 64, 130, ""},
            {"rgb", Kind::kRgb, 40, 24, "-j"},
            {"tiny", Kind::kGrey, 4, 4, ""},
        };
        std::vector<std::string> sources, pdfs;
        for (const Page& p : pages) {
            std::string tiff = file(std::string(p.name) + ".tif");
            // The seed is the page number from 1, so the two G4 pages differ in pattern as well as
            // size. These checks are EXPECT because a gtest ASSERT returns without a value, which
            // a function returning a vector does not allow.
            EXPECT_TRUE(writeTiff(tiff, p.kind, p.width, p.height, (unsigned)sources.size() + 1));
            EXPECT_TRUE(tiffToPdf(tiff, tiff + ".pdf", p.options));
            sources.push_back(tiff);
            pdfs.push_back(tiff + ".pdf");
        }
        EXPECT_TRUE(joinPdfs(pdfs, pdf));
        return sources;
    }
    // Counts, sizes, flags and ids all come back as double, so callers cast to int before they
    // build text or an index from one. A bad path or document makes the call throw, and the misuse
    // checks rely on that passing through here.
    double number(int doc, const std::string& path) {
        return TET_pcos_get_number(tet.get(), doc, path.c_str());
    }
    std::string dir;
    std::unique_ptr<TET, Deleter> tet;
};

TEST_F(Extract, ImagesOfAJoinedPdfAgreeWithPdfimagesAndTheirSources) {
    std::vector<std::string> sources = makeMixedPdf(file("mixed.pdf"));
    int doc = TET_open_document(tet.get(), widen(file("mixed.pdf")).c_str(), L"");
    ASSERT_GE(doc, 0) << TET_get_errmsg(tet.get());
    EXPECT_EQ(number(doc, "length:pages"), 4);
    // An assertion, because the loop and the cases below address images 0 to 3 and a missing one
    // would throw.
    ASSERT_EQ(number(doc, "length:images"), 4);
    std::vector<std::string> sizes;
    for (int i = 0; i < 4; i++) {
        std::string p = "images[" + std::to_string(i) + "]/";
        // Without the cast to int, to_string would give 203.000000 where pdfimagesSizes gives 203.
        sizes.push_back(std::to_string((int)number(doc, p + "Width")) + " " +
                        std::to_string((int)number(doc, p + "Height")));
        EXPECT_EQ(number(doc, p + "mergetype"), 0);
        // Only the 4 x 4 image is expected to count as small; the next smallest here is 40 x 24.
        EXPECT_EQ(number(doc, p + "small"), i == 3 ? 1 : 0) << i;
        EXPECT_EQ(number(doc, p + "stencilmask"), 0);
        EXPECT_EQ(number(doc, p + "maskid"), -1);
    }
    // Comparing the whole lists checks count, order and sizes in one step: "203 61", "64 130", "40
    // 24", "4 4".
    EXPECT_EQ(sizes, pdfimagesSizes(file("mixed.pdf")));
    EXPECT_EQ(number(doc, "images[0]/bpc"), 1);
    // The image holds only an index into the colorspaces array, so the name and the component
    // count take a second lookup with that number.
    int rgbSpace = (int)number(doc, "images[2]/colorspaceid");
    EXPECT_STREQ(
        TET_pcos_get_string(tet.get(), doc,
                            ("colorspaces[" + std::to_string(rgbSpace) + "]/name").c_str()),
        "DeviceRGB");
    EXPECT_EQ(number(doc, "colorspaces[" + std::to_string(rgbSpace) + "]/components"), 3);

    // The return value of a successful write is the type of file made, and the extension follows
    // from it. The filename option is given without one, so the test must add the right extension
    // to find the file.
    struct Case {
        int image;
        int type;
        const char* extension;
    } cases[] = {{0, kPdfImageTiff, ".tif"},
                 {1, kPdfImageTiff, ".tif"},
                 {2, kPdfImageJpeg, ".jpg"},
                 {3, kPdfImageTiff, ".tif"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        std::string name = file("out_" + std::to_string(c.image));
        ASSERT_EQ(TET_write_image_file(tet.get(), doc, c.image,
                                       (L"filename={" + widen(name) + L"} dpi={300}").c_str()),
                  c.type)
            << TET_get_errmsg(tet.get());
        std::string written = name + c.extension;
        if (c.type == kPdfImageTiff) {
            std::vector<uint32_t> pixels = rgbaOf(written);
            // rgbaOf gives an empty list for an unreadable file, and two empty lists would compare
            // equal, so emptiness is ruled out first.
            ASSERT_FALSE(pixels.empty());
            EXPECT_EQ(pixels, rgbaOf(sources[(size_t)c.image]));
        } else {
            std::string jpeg = bytesOf(written);
            ASSERT_GT(jpeg.size(), 2u);
            // JPEG is lossy, so the pixels cannot be held against the source TIFF. The
            // start-of-image bytes and the decoded size are checked instead.
            EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
            EXPECT_EQ(run("identify -format '%w %h' '" + written + "' 2>&1"), "40 24");
        }
    }
    // The G4 pages stay G4.
    EXPECT_NE(run("tiffinfo '" + file("out_0.tif") + "' 2>&1").find("CCITT Group 4"),
              std::string::npos);
    TET_close_document(tet.get(), doc);
}

// Images decoded by qpdf: grey, RGB and palette pages compressed with zip by tiff2pdf come
// back as PackBits TIFFs with the source pixels.
TEST_F(Extract, DecodedImagesKeepTheirPixels) {
    struct Case {
        const char* name;
        Kind kind;
        const char* space;
    } cases[] = {
        {"grey", Kind::kGrey, "DeviceGray"},
        {"rgb", Kind::kRgb, "DeviceRGB"},
        {"palette", Kind::kPalette, "Indexed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tiff = file(std::string(c.name) + ".tif"), pdf = tiff + ".pdf";
        ASSERT_TRUE(writeTiff(tiff, c.kind, 37, 19, 5));
        // With -z the page data is zip compressed, which a TIFF reader cannot take over as it
        // stands in the PDF, so the writer has to decode and store it again.
        ASSERT_TRUE(tiffToPdf(tiff, pdf, "-z"));
        int doc = TET_open_document(tet.get(), widen(pdf).c_str(), L"");
        ASSERT_GE(doc, 0) << TET_get_errmsg(tet.get());
        int space = (int)number(doc, "images[0]/colorspaceid");
        std::string cs = "colorspaces[" + std::to_string(space) + "]/";
        EXPECT_STREQ(TET_pcos_get_string(tet.get(), doc, (cs + "name").c_str()), c.space);
        // An indexed space has a second space for its table entries. baseid is again an index into
        // colorspaces, so the same lookup is repeated with it.
        if (c.kind == Kind::kPalette) {
            int base = (int)number(doc, cs + "baseid");
            EXPECT_STREQ(
                TET_pcos_get_string(tet.get(), doc,
                                    ("colorspaces[" + std::to_string(base) + "]/name").c_str()),
                "DeviceRGB");
        }
        std::string name = file(std::string("out_") + c.name);
        ASSERT_EQ(
            TET_write_image_file(tet.get(), doc, 0, (L"filename={" + widen(name) + L"}").c_str()),
            kPdfImageTiff)
            << TET_get_errmsg(tet.get());
        // rgbaOf turns grey, palette and RGB files alike into RGBA, so this compares the colours
        // seen, not the way either file stores them.
        EXPECT_EQ(rgbaOf(name + ".tif"), rgbaOf(tiff));
        EXPECT_NE(run("tiffinfo '" + name + ".tif' 2>&1").find("PackBits"), std::string::npos);
        TET_close_document(tet.get(), doc);
    }
}

TEST(ExtractOptions, ParsedWithEscapes) {
    // An absent key and a broken list are told apart: the first is not found and not malformed,
    // the second not found but malformed. C++ doubles the backslashes, so the third row is the
    // list text {/a/b\}c}, whose escaped brace does not end the value and which reads as /a/b}c.
    // Only the outer braces are dropped, so {{.}} gives {.}.
    struct Case {
        const wchar_t* list;
        const wchar_t* key;
        bool found, malformed;
        const wchar_t* value;
    } cases[] = {
        {L"filename={/a/b} dpi={300}", L"filename", true, false, L"/a/b"},
        {L"filename={/a/b} dpi={300}", L"dpi", true, false, L"300"},
        {L"filename={/a/b\\}c} dpi={300}", L"filename", true, false, L"/a/b}c"},
        {L"filename={C:\\\\scans\\\\x} ", L"filename", true, false, L"C:\\scans\\x"},
        {L"filename={a\\{b}", L"filename", true, false, L"a{b"},
        {L"searchpath={{.}}", L"searchpath", true, false, L"{.}"},
        {L"dpi=300", L"dpi", true, false, L"300"},
        {L"", L"filename", false, false, L""},
        {L"dpi={300}", L"filename", false, false, L""},
        {L"filename={open", L"filename", false, true, L""},
        {L"filename", L"filename", false, true, L""},
    };
    for (const Case& c : cases) {
        std::wstring value;
        bool malformed = false;
        EXPECT_EQ(PdfExtractOption(c.list, c.key, &value, &malformed), c.found)
            << std::string(c.list, c.list + wcslen(c.list));
        EXPECT_EQ(malformed, c.malformed);
        // The value is compared only when the key was found; what it holds otherwise is left open.
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// Failures of the work answer -1 with a number and text; misuse throws.
TEST_F(Extract, FailuresAndMisuse) {
    struct Case {
        const char* what;
        std::string bytes; // empty: no file at all
        int errnum;
    } cases[] = {
        {"missing", "", kPdfErrorOpen},
        {"not a PDF", "this is not a PDF file\n", kPdfErrorDamaged},
        {"cut short", "%PDF-1.4\n1 0 obj << /Type /Catalog", kPdfErrorDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = file(std::string(c.what) + ".pdf");
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the open below. With empty bytes nothing is created, which makes the missing-file
        // case.
        if (!c.bytes.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(TET_open_document(tet.get(), widen(path).c_str(), L""), -1);
        EXPECT_EQ(TET_get_errnum(tet.get()), c.errnum);
        EXPECT_STRNE(TET_get_errmsg(tet.get()), "");
    }

    makeMixedPdf(file("mixed.pdf"));
    int doc = TET_open_document(tet.get(), widen(file("mixed.pdf")).c_str(), L"");
    ASSERT_GE(doc, 0);
    // The three opens before this one failed on the same handle, so a zero here shows that a
    // successful open clears the last error.
    EXPECT_EQ(TET_get_errnum(tet.get()), 0);
    // Pages count from 1, unlike images: of four pages, 0 and 5 are refused and 4 is the last.
    EXPECT_EQ(TET_open_page(tet.get(), doc, 0, L""), -1);
    EXPECT_EQ(TET_get_errnum(tet.get()), kPdfErrorPage);
    EXPECT_EQ(TET_open_page(tet.get(), doc, 5, L""), -1);
    int page = TET_open_page(tet.get(), doc, 4, L"");
    EXPECT_GE(page, 0);
    TET_close_page(tet.get(), page);
    EXPECT_THROW(TET_close_page(tet.get(), page), PdfExtractError);

    // A folder that does not exist: the write fails, nothing is left.
    EXPECT_EQ(TET_write_image_file(tet.get(), doc, 0,
                                   (L"filename={" + widen(file("none/x")) + L"}").c_str()),
              -1);
    EXPECT_EQ(TET_get_errnum(tet.get()), kPdfErrorWrite);
    // A list without a filename is reported by -1 like a failed write, not by an exception.
    EXPECT_EQ(TET_write_image_file(tet.get(), doc, 0, L"dpi={300}"), -1);
    EXPECT_EQ(TET_get_errnum(tet.get()), kPdfErrorOptions);

    // A try block instead of EXPECT_THROW, so that the number and text can be read. Images count
    // from 0, so 4 is the first index past the end.
    try {
        number(doc, "images[4]/Width");
        ADD_FAILURE() << "no exception";
    } catch (const PdfExtractError& e) {
        EXPECT_EQ(e.number(), kPdfErrorMisuse);
        EXPECT_NE(std::string(e.what()).find("image 4"), std::string::npos) << e.what();
    }
    for (const char* path : {"images[-1]/Width", "images[0]/Colour", "images[x]/Width",
                             "length:fonts", "colorspaces[99]/name"})
        EXPECT_THROW(number(doc, path), PdfExtractError) << path;
    // An image index out of range throws even in the call that answers -1 for an unwritable
    // folder.
    EXPECT_THROW(TET_write_image_file(tet.get(), doc, 4, L"filename={x}"), PdfExtractError);
    EXPECT_THROW(number(doc + 1, "length:pages"), PdfExtractError);
    EXPECT_THROW(TET_pcos_get_number(nullptr, doc, "length:pages"), PdfExtractError);
    TET_close_document(tet.get(), doc);
    EXPECT_THROW(TET_close_document(tet.get(), doc), PdfExtractError);
    EXPECT_THROW(number(doc, "length:pages"), PdfExtractError);
}

// Hostile image dictionaries: a depth outside 1/2/4/8/16 is refused before the palette or the
// row size use it, a size whose byte count wraps in 32 or 64 bits is refused against the
// stream's length, and numbers beyond an int read as missing.  Each failure names its cause
// and writes nothing.
TEST_F(Extract, HostileImageDictionariesFailCleanly) {
    // The table has two entries of three bytes: index 0 is black and index 1 is white.
    const std::string indexed = "/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] ";
    // In the CMYK row a line takes 2147352580 x 8 = 17178820640 bytes. Times 1073807362 rows, that
    // is exactly 64 modulo 2^32, the length of the data supplied, so a check in 32-bit arithmetic
    // would accept it. The RGB row needs about 2.77e19 bytes, which is more than 2^64.
    struct Case {
        const char* what;
        std::string entries;
        size_t dataBytes;
        int errnum;
        // Zero where the number does not fit an int. Cut to 32 bits, 2^32 + 8 would become 8, and
        // 8 x 8 grey bytes would match the 64 supplied, so the value has to read as missing.
        int width; // as the document reports it
    } cases[] = {
        {"indexed, depth -1", indexed + "/Width 8 /Height 8 /BitsPerComponent -1", 64,
         kPdfErrorUnsupported, 8},
        {"indexed, depth -64", indexed + "/Width 8 /Height 8 /BitsPerComponent -64", 64,
         kPdfErrorUnsupported, 8},
        {"indexed, depth 3", indexed + "/Width 8 /Height 8 /BitsPerComponent 3", 64,
         kPdfErrorUnsupported, 8},
        {"indexed, depth 2^31-1", indexed + "/Width 8 /Height 8 /BitsPerComponent 2147483647", 64,
         kPdfErrorUnsupported, 8},
        {"grey, depth 64", "/ColorSpace /DeviceGray /Width 8 /Height 8 /BitsPerComponent 64", 64,
         kPdfErrorUnsupported, 8},
        {"CMYK 16 bits, size wraps in 32 bits",
         "/ColorSpace /DeviceCMYK /Width 2147352580 /Height 1073807362 /BitsPerComponent 16", 64,
         kPdfErrorDecode, 2147352580},
        {"RGB 16 bits, size wraps in 64 bits",
         "/ColorSpace /DeviceRGB /Width 2147483647 /Height 2147483647 /BitsPerComponent 16", 64,
         kPdfErrorDecode, 2147483647},
        {"width beyond an int",
         "/ColorSpace /DeviceGray /Width 1e300 /Height 8 /BitsPerComponent 8", 64, kPdfErrorDecode,
         0},
        {"width 2^32 + 8",
         "/ColorSpace /DeviceGray /Width 4294967304 /Height 8 /BitsPerComponent 8", 64,
         kPdfErrorDecode, 0},
        {"fax data, no rows",
         "/ColorSpace /DeviceGray /Width 16 /Height 0 /BitsPerComponent 1 /Filter "
         "/CCITTFaxDecode /DecodeParms << /K -1 /Columns 16 >>",
         8, kPdfErrorDecode, 16},
        {"indexed without its table",
         "/ColorSpace [/Indexed /DeviceRGB 1] /Width 8 /Height 8 "
         "/BitsPerComponent 8",
         64, kPdfErrorUnsupported, 8},
        {"depth beyond an int", indexed + "/Width 8 /Height 8 /BitsPerComponent -1e12", 64,
         kPdfErrorUnsupported, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string pdf = file("hostile.pdf");
        std::ofstream(pdf, std::ios::binary) << imagePdf(c.entries, std::string(c.dataBytes, 'U'));
        int doc = TET_open_document(tet.get(), widen(pdf).c_str(), L"");
        // Opening must succeed even for these dictionaries: the image is listed and its width
        // reported, and the refusal comes only when it is written.
        ASSERT_GE(doc, 0) << TET_get_errmsg(tet.get());
        EXPECT_EQ(number(doc, "length:images"), 1);
        EXPECT_EQ(number(doc, "images[0]/Width"), c.width);
        std::string name = file("out");
        EXPECT_EQ(
            TET_write_image_file(tet.get(), doc, 0, (L"filename={" + widen(name) + L"}").c_str()),
            -1);
        EXPECT_EQ(TET_get_errnum(tet.get()), c.errnum) << TET_get_errmsg(tet.get());
        // The cases share one output name and nothing removes it in between, so a file left by one
        // case would fail the later ones too.
        EXPECT_NE(access((name + ".tif").c_str(), F_OK), 0) << "a file was left";
        TET_close_document(tet.get(), doc);
    }
    // The same dictionary with a sound depth and enough data is written.
    std::ofstream(file("sound.pdf"), std::ios::binary)
        << imagePdf(indexed + "/Width 8 /Height 8 /BitsPerComponent 8", std::string(64, '\1'));
    int doc = TET_open_document(tet.get(), widen(file("sound.pdf")).c_str(), L"");
    ASSERT_GE(doc, 0);
    EXPECT_EQ(TET_write_image_file(tet.get(), doc, 0,
                                   (L"filename={" + widen(file("sound")) + L"}").c_str()),
              kPdfImageTiff)
        << TET_get_errmsg(tet.get());
    std::vector<uint32_t> rgba = rgbaOf(file("sound.tif"));
    ASSERT_EQ(rgba.size(), 64u);
    // libtiff packs red in the lowest byte and alpha in the highest, so the mask keeps the three
    // colours. Every data byte is index 1, hence white.
    EXPECT_EQ(rgba[0] & 0xFFFFFF, 0xFFFFFFu);
    TET_close_document(tet.get(), doc);
}

} // namespace

namespace {

// The written files state the resolution the page gives the image: its pixels over the size it
// is drawn at (one inch square here), in the TIFF's tags and in the JPEG's JFIF marker, which
// a stream without one is given.
TEST_F(Extract, WrittenImagesStateTheResolutionOfTheirPlacement) {
    // The page is 72 points square, so 144 x 72 pixels give 144 dpi across and 72 down. The
    // unequal values would show swapped axes. The output of convert is not looked at; the
    // assertions below stop the test if it made no file.
    run("convert -size 144x72 xc:gray50 -colorspace Gray -type Grayscale -quality 80 '" +
        file("grey.jpg") + "'");
    std::string jfif = bytesOf(file("grey.jpg"));
    ASSERT_GT(jfif.size(), 20u);
    ASSERT_EQ(jfif.substr(2, 2), "\xFF\xE0");
    // The same stream without its JFIF marker, as many PDF writers embed it.
    size_t app0 = 2 + 2 + ((unsigned char)jfif[4] << 8 | (unsigned char)jfif[5]);
    // The two length bytes at offset 4 count themselves but not the marker. With the usual segment
    // of 16 bytes app0 is 2 + 2 + 16 = 20, so the start-of-image bytes are joined to what follows
    // offset 20.
    std::string bare = jfif.substr(0, 2) + jfif.substr(app0);
    struct Case {
        const char* name;
        // The grey data begins and ends with a zero byte, so its string is built with an explicit
        // length of 8; without it the text would stop at once.
        std::string entries, data;
        int type;
    } cases[] = {
        {"decoded", "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
         std::string("\x00\x40\x80\xff\xff\x80\x40\x00", 8), kPdfImageTiff},
        {"jpeg with JFIF",
         "/Width 144 /Height 72 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
         jfif, kPdfImageJpeg},
        {"jpeg without JFIF",
         "/Width 144 /Height 72 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
         bare, kPdfImageJpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf = file(std::string(c.name) + ".pdf");
        std::ofstream(pdf, std::ios::binary) << imagePdf(c.entries, c.data);
        int doc = TET_open_document(tet.get(), widen(pdf).c_str(), L"");
        ASSERT_GE(doc, 0) << TET_get_errmsg(tet.get());
        std::string name = file(std::string("out_") + c.name);
        ASSERT_EQ(
            TET_write_image_file(tet.get(), doc, 0, (L"filename={" + widen(name) + L"}").c_str()),
            c.type)
            << TET_get_errmsg(tet.get());
        TET_close_document(tet.get(), doc);
        std::string written = name + (c.type == kPdfImageTiff ? ".tif" : ".jpg");
        // Pixels over one inch: the 4 x 2 image gives 4 and 2, the JPEGs 144 and 72.
        std::string expected =
            c.type == kPdfImageTiff ? "4 2 PixelsPerInch" : "144 72 PixelsPerInch";
        EXPECT_EQ(run("identify -format '%x %y %U' '" + written + "' 2>&1"), expected);
        // compare prints the number of differing pixels on its error stream, hence the
        // redirection. Both JPEG cases are held against grey.jpg, because the bare stream was cut
        // from it.
        if (c.type == kPdfImageJpeg) {
            // The pixels are the stream's: only the marker differs.
            EXPECT_EQ(
                run("compare -metric AE '" + written + "' '" + file("grey.jpg") + "' null: 2>&1"),
                "0");
        }
    }
}

} // namespace
