// pdfwriter_test.cpp - the PDF writer stand-in, read back by independent tools: image kinds
// through pdfimages and pdftoppm against the pictures written, page sizes through pdfinfo,
// and the refusals the program relies on (option strings, unwritable files, broken images,
// calls out of place, bad numbers, a failing final write).
#include "pdftools.h"
#include "pdfw_internal.h"
#include "pdfwriter.h"

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/resource.h>
#include <limits>

using namespace pdftest;

namespace {

std::wstring W(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Runs fn and answers the error number of the writer's exception (0 when none came).
template <class F> int thrownError(F fn) {
    try {
        fn();
    } catch (const PdfWriter::Exception& e) {
        EXPECT_FALSE(e.get_errmsg().empty());
        return e.get_errnum();
    }
    return 0;
}

TEST(PdfWriter, OnlyTheReturnErrorPolicyIsAccepted) {
    const wchar_t* refused[] = {L"", L"errorpolicy=exception", L"errorpolicy=return ",
                                L"ERRORPOLICY=return", L"errorpolicy=return compress=9"};
    PdfWriter pdf;
    for (const wchar_t* o : refused) {
        SCOPED_TRACE(testing::Message() << W("") << o);
        EXPECT_EQ(thrownError([&] { pdf.set_option(o); }), PDFW_ERR_OPTION);
    }
    EXPECT_EQ(thrownError([&] { pdf.set_option(L"errorpolicy=return"); }), 0);
}

TEST(PdfWriter, AnUncreatableFileIsKnownAtBeginAndNothingIsLeft) {
    Scratch dir;
    std::string bad = dir.file("no/such/folder/out.pdf");
    {
        PdfWriter pdf;
        EXPECT_EQ(thrownError([&] { pdf.begin_document(W(bad), L""); }), PDFW_ERR_CREATE);
        pdf.set_option(L"errorpolicy=return");
        EXPECT_EQ(pdf.begin_document(W(bad), L""), -1);
        EXPECT_EQ(pdf.get_errnum(), PDFW_ERR_CREATE);
        EXPECT_NE(pdf.get_errmsg().find(W(bad)), std::wstring::npos);
        EXPECT_EQ(pdf.begin_document(L"", L""), -1);
    }
    // Begun but never ended: no half-written file stays (and, with the sanitizers, nothing of
    // the image loaded into it is left allocated).
    std::string unfinished = dir.file("unfinished.pdf");
    TiffKind oneStrip;
    oneStrip.rowsPerStrip = 0;
    ASSERT_TRUE(writeBitonalTiff(dir.file("a.tif"), randomBitmap(64, 64, 2), oneStrip));
    {
        PdfWriter pdf;
        ASSERT_NE(pdf.begin_document(W(unfinished), L""), -1);
        EXPECT_TRUE(exists(unfinished)) << "the file is made at once";
        EXPECT_EQ(pdf.load_image(L"auto", W(dir.file("a.tif")), L""), 0);
        pdf.begin_page_ext(100, 100, L"");
    }
    EXPECT_FALSE(exists(unfinished));
}

// Writes the pages of the images into one PDF; the writer's handles in order.
std::vector<int> writeImages(const std::string& pdfPath, const std::vector<std::string>& images) {
    PdfWriter pdf;
    pdf.set_option(L"errorpolicy=return");
    EXPECT_EQ(pdf.begin_document(W(pdfPath), L""), 1);
    std::vector<int> handles;
    for (const std::string& path : images) {
        int h = pdf.load_image(L"auto", W(path), L"");
        handles.push_back(h);
        if (h < 0) continue;
        pdf.begin_page_ext(10, 10, L"");
        pdf.fit_image(h, 0, 0, L"adjustpage");
        pdf.close_image(h);
        pdf.end_page_ext(L"");
    }
    pdf.end_document(L"");
    return handles;
}

TEST(PdfWriter, BitonalTiffsOfEveryCodingBecomeG4PagesThatRenderPixelForPixel) {
    struct Case {
        const char* name;
        int width, height;
        TiffKind kind;
        double ppiX, ppiY; // expected
    } cases[] = {
        {"G4, 200 dpi", 1001, 300, {}, 200, 200},
        {"G4 in one strip", 1001, 300, {.rowsPerStrip = 0}, 200, 200},
        {"G4 in one strip, zero is black",
         95,
         61,
         {.photometric = PHOTOMETRIC_MINISBLACK, .rowsPerStrip = 0},
         200,
         200},
        {"G4 in one strip, bits reversed",
         95,
         61,
         {.fillorder = FILLORDER_LSB2MSB, .rowsPerStrip = 0},
         200,
         200},
        {"G3, bits reversed",
         333,
         91,
         {COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB, 300, 300},
         300,
         300},
        {"PackBits, zero is black",
         65,
         40,
         {COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB, 150, 75},
         150,
         75},
        {"uncompressed, per centimetre",
         96,
         33,
         {COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 100, 100,
          RESUNIT_CENTIMETER},
         254,
         254},
        {"no resolution",
         31,
         17,
         {COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 0, 0},
         72,
         72},
        {"resolution without unit",
         33,
         5,
         {COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 300, 300, RESUNIT_NONE},
         72,
         72},
        {"three pages, the first taken",
         120,
         64,
         {COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 200, 200, RESUNIT_INCH,
          3},
         200,
         200},
        {"one column", 1, 40, {}, 200, 200},
        {"one row", 77, 1, {}, 200, 200},
    };
    Scratch dir;
    std::vector<std::string> files;
    std::vector<Bitmap> truth;
    for (size_t i = 0; i < std::size(cases); ++i) {
        truth.push_back(randomBitmap(cases[i].width, cases[i].height, 7 + (unsigned)i));
        files.push_back(dir.file(std::string("b").append(std::to_string(i)) + ".tif"));
        ASSERT_TRUE(writeBitonalTiff(files.back(), truth.back(), cases[i].kind)) << cases[i].name;
    }
    std::string pdf = dir.file("bitonal.pdf");
    writeImages(pdf, files);
    std::string report;
    EXPECT_TRUE(qpdfClean(pdf, &report)) << report;
    ASSERT_EQ(pageCount(pdf), (int)std::size(cases));
    std::vector<ListedImage> list = pdfimagesList(pdf);
    ASSERT_EQ(list.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list[i].page, (int)i + 1);
        EXPECT_EQ(list[i].width, c.width);
        EXPECT_EQ(list[i].height, c.height);
        EXPECT_EQ(list[i].bpc, 1);
        EXPECT_EQ(list[i].enc, "ccitt");
        EXPECT_NEAR(list[i].xppi, c.ppiX, 1);
        EXPECT_NEAR(list[i].yppi, c.ppiY, 1);
        // The page is the image's size in points.
        double pw = 0, ph = 0;
        std::string got = pdfinfo(pdf, "size", (int)i + 1);
        ASSERT_EQ(std::sscanf(got.c_str(), "%lf x %lf", &pw, &ph), 2) << got;
        EXPECT_NEAR(pw, std::max(3.0, c.width * 72.0 / c.ppiX), 0.01);
        EXPECT_NEAR(ph, std::max(3.0, c.height * 72.0 / c.ppiY), 0.01);
        Bitmap seen = renderMono(pdf, (int)i + 1, c.width, c.height, dir.path);
        EXPECT_TRUE(seen == truth[i]) << "the rendered page differs from the source";
    }
}

TEST(PdfWriter, GreyColourPngAndJpegKeepTheirSizeAndResolution) {
    Scratch dir;
    struct Case {
        const char* name;
        std::string file, magick;
        int width, height, ppi;
        const char* color;
    } cases[] = {
        {"8-bit grey TIFF", "g.tif",
         "-size 40x30 gradient: -depth 8 -density 120 -units PixelsPerInch", 40, 30, 120, "gray"},
        {"RGB TIFF", "c.tif",
         "-size 50x20 gradient:red-blue -depth 8 -density 100 -units PixelsPerInch", 50, 20, 100,
         "rgb"},
        {"palette TIFF", "p.tif",
         "-size 25x25 plasma:fractal -colors 8 -type Palette -density 90 -units PixelsPerInch", 25,
         25, 90, "rgb"},
        {"PNG", "c.png", "-size 60x20 gradient:green-white -density 150 -units PixelsPerInch", 60,
         20, 150, "rgb"},
        {"PNG without resolution", "n.png", "-size 16x16 xc:gray50 -strip", 16, 16, 72, "gray"},
        {"JPEG", "c.jpg", "-size 64x48 gradient:red-yellow -density 200 -units PixelsPerInch", 64,
         48, 200, "rgb"},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        files.push_back(dir.file(c.file));
        int status = -1;
        run("convert " + c.magick + " " + quote(files.back()) + " 2>&1", &status);
        ASSERT_EQ(status, 0) << c.name;
    }
    std::string pdf = dir.file("colour.pdf");
    std::vector<int> handles = writeImages(pdf, files);
    std::vector<ListedImage> list = pdfimagesList(pdf);
    ASSERT_EQ(list.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_GE(handles[i], 0);
        EXPECT_EQ(list[i].width, cases[i].width);
        EXPECT_EQ(list[i].height, cases[i].height);
        EXPECT_EQ(list[i].color, cases[i].color);
        EXPECT_NEAR(list[i].xppi, cases[i].ppi, 1);
    }
    std::string report;
    EXPECT_TRUE(qpdfClean(pdf, &report)) << report;
}

TEST(PdfWriter, FilesThatAreNoImageGiveMinusOneWithNumberAndText) {
    Scratch dir;
    Bitmap b = randomBitmap(64, 64, 3);
    ASSERT_TRUE(writeBitonalTiff(dir.file("whole.tif"), b, {}));
    std::string whole = readFile(dir.file("whole.tif"));
    std::ofstream(dir.file("cut.tif"), std::ios::binary) << whole.substr(0, 40);
    std::ofstream(dir.file("text.tif")) << "just some text, not a picture\n";
    std::ofstream(dir.file("empty.png"));
    std::ofstream(dir.file("png_head.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n";
    run("convert -size 8x8 xc:white " + quote(dir.file("a.bmp")));
    struct Case {
        const char* file;
        int errnum;
    } cases[] = {{"missing.tif", PDFW_ERR_OPENIMAGE},    {"cut.tif", PDFW_ERR_IMAGEFORMAT},
                 {"text.tif", PDFW_ERR_IMAGEFORMAT},     {"empty.png", PDFW_ERR_IMAGEFORMAT},
                 {"png_head.png", PDFW_ERR_IMAGEFORMAT}, {"a.bmp", PDFW_ERR_IMAGEFORMAT}};
    PdfWriter pdf;
    pdf.set_option(L"errorpolicy=return");
    ASSERT_EQ(pdf.begin_document(W(dir.file("x.pdf")), L""), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(pdf.load_image(L"auto", W(dir.file(c.file)), L""), -1);
        EXPECT_EQ(pdf.get_errnum(), c.errnum);
        EXPECT_NE(pdf.get_errmsg().find(W(c.file)), std::wstring::npos) << "names the file";
    }
    // After every refusal the document still works.
    int h = pdf.load_image(L"auto", W(dir.file("whole.tif")), L"");
    ASSERT_GE(h, 0);
    pdf.begin_page_ext(10, 10, L"");
    pdf.fit_image(h, 0, 0, L"adjustpage");
    pdf.end_page_ext(L"");
    pdf.end_document(L"");
    EXPECT_EQ(pageCount(dir.file("x.pdf")), 1);
}

// The rows libtiff decodes from a one-bit minimum-is-white TIFF in one strip (1 black); an
// empty bitmap when libtiff cannot read the strip.
Bitmap libtiffDecode(const std::string& path) {
    Bitmap b;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return b;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    size_t stride = ((size_t)w + 7) / 8;
    std::vector<uint8_t> rows(stride * h);
    bool read =
        TIFFReadEncodedStrip(t, 0, rows.data(), (tmsize_t)rows.size()) == (tmsize_t)rows.size();
    TIFFClose(t);
    if (!read) return b;
    b = Bitmap{(int)w, (int)h, std::vector<uint8_t>((size_t)w * h)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            b.px[(size_t)y * w + x] = (rows[y * stride + x / 8] >> (7 - x % 8)) & 1;
    return b;
}

// The coded bytes of the first strip of a TIFF, as they are in the file.
std::string rawStrip(const std::string& path) {
    std::string bytes;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return bytes;
    bytes.resize((size_t)TIFFRawStripSize(t, 0));
    tmsize_t n = TIFFReadRawStrip(t, 0, bytes.data(), (tmsize_t)bytes.size());
    bytes.resize(n > 0 ? (size_t)n : 0);
    TIFFClose(t);
    return bytes;
}

// A plain G4 minimum-is-white TIFF of one strip that holds exactly the given bytes.
bool writeRawG4Tiff(const std::string& path, int width, int height, const std::string& strip) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    bool ok = TIFFWriteRawStrip(t, 0, (void*)strip.data(), (tmsize_t)strip.size()) ==
              (tmsize_t)strip.size();
    TIFFClose(t);
    return ok;
}

// Sets the strip byte count of a little-endian TIFF's first directory (one strip, so the
// count is held in the entry itself).
bool patchStripByteCount(const std::string& path, uint32_t count) {
    std::string f = readFile(path);
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        memcpy(&v, f.data() + at, 4);
        return v;
    };
    size_t ifd = u32(4);
    uint16_t entries = 0;
    memcpy(&entries, f.data() + ifd, 2);
    for (size_t e = ifd + 2; e < ifd + 2 + 12u * entries; e += 12) {
        uint16_t tag = 0, type = 0;
        memcpy(&tag, f.data() + e, 2);
        memcpy(&type, f.data() + e + 2, 2);
        if (tag != TIFFTAG_STRIPBYTECOUNTS) continue;
        if (type == TIFF_SHORT) f[e + 8] = char(0xff), f[e + 9] = char(0xff), count = 0;
        if (count) memcpy(f.data() + e + 8, &count, 4);
        std::ofstream(path, std::ios::binary) << f;
        return true;
    }
    return false;
}

TEST(PdfWriter, OneG4StripGoesOutAsItIsUnlessDamagedAndDamageIsShownAsLibtiffReadsIt) {
    // A whole strip reaches the PDF byte for byte. Damage must not reach it raw, where another
    // decoder would make other pixels of it: a strip libtiff cannot read is refused, one it
    // reads past with a warning shows what libtiff reads.
    Scratch dir;
    const int w = 64, h = 64;
    Bitmap truth = randomBitmap(w, h, 3);
    TiffKind oneStrip;
    oneStrip.rowsPerStrip = 0;
    ASSERT_TRUE(writeBitonalTiff(dir.file("g4.tif"), truth, oneStrip));
    const std::string whole = rawStrip(dir.file("g4.tif"));
    ASSERT_GT(whole.size(), 200u);
    auto zeroed = [&](size_t from, size_t to) {
        std::string s = whole;
        std::fill(s.begin() + from, s.begin() + to, '\0');
        return s;
    };
    std::string eolInside = whole;
    eolInside.insert(whole.size() / 2, std::string("\0\x01", 2));
    // Eleven zeros with no zero byte among them (four ending one byte, seven starting the
    // next), at every place within an eight-byte word, where the scan takes words whole.
    auto eolAcross = [&](size_t k) {
        std::string s = whole;
        s.insert(whole.size() / 2 + k, "\xF0\x01");
        return s;
    };
    struct Case {
        const char* name;
        std::string strip;
        bool raw;               // the strip's bytes go out as they are
        uint32_t byteCount = 0; // written over the strip's byte count when not 0
    } cases[] = {
        {"whole", whole, true},
        {"zero bytes after the end-of-block", whole + std::string(5, '\0'), true},
        // libharu reads a stream in 4 KB pieces: one that ends on a piece's end.
        {"zero bytes after the end-of-block to 8 KB",
         whole + std::string(8192 - whole.size(), '\0'), true},
        {"zero-filled inside", zeroed(50, 150), false},
        {"zero-filled to the end", zeroed(whole.size() / 2, whole.size()), false},
        {"end-of-block cut off", whole.substr(0, whole.size() - 3), false},
        {"cut in half", whole.substr(0, whole.size() / 2), false},
        {"an end-of-line inside", eolInside, false},
        {"an end-of-line across bytes, +0", eolAcross(0), false},
        {"an end-of-line across bytes, +1", eolAcross(1), false},
        {"an end-of-line across bytes, +2", eolAcross(2), false},
        {"an end-of-line across bytes, +3", eolAcross(3), false},
        {"an end-of-line across bytes, +4", eolAcross(4), false},
        {"an end-of-line across bytes, +5", eolAcross(5), false},
        {"an end-of-line across bytes, +6", eolAcross(6), false},
        {"an end-of-line across bytes, +7", eolAcross(7), false},
        {"byte count past the end of the file", whole, false, 1u << 20},
    };
    TIFFSetWarningHandler(nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::string tif = dir.file("s" + std::to_string(i) + ".tif");
        ASSERT_TRUE(writeRawG4Tiff(tif, w, h, c.strip));
        if (c.byteCount) {
            ASSERT_TRUE(patchStripByteCount(tif, c.byteCount));
        }
        Bitmap libtiff = libtiffDecode(tif);
        std::string pdf = dir.file("s" + std::to_string(i) + ".pdf");
        if (libtiff.width == 0) {
            PdfWriter writer;
            writer.set_option(L"errorpolicy=return");
            ASSERT_EQ(writer.begin_document(W(pdf), L""), 1);
            EXPECT_EQ(writer.load_image(L"auto", W(tif), L""), -1) << "libtiff cannot read it";
            EXPECT_EQ(writer.get_errnum(), PDFW_ERR_IMAGEFORMAT);
            EXPECT_NE(writer.get_errmsg().find(W(tif)), std::wstring::npos);
            continue;
        }
        ASSERT_EQ(writeImages(pdf, {tif}), std::vector<int>{0});
        EXPECT_TRUE(renderMono(pdf, 1, w, h, dir.path) == libtiff);
        if (c.raw) {
            EXPECT_TRUE(libtiff == truth);
            run("pdfimages -ccitt " + quote(pdf) + " " + quote(dir.file("im")));
            EXPECT_TRUE(readFile(dir.file("im-000.ccitt")) == c.strip) << "copied byte for byte";
        }
    }
}

// The end-of-block check by its definition, bit for bit: an end-of-line is eleven or more zero
// bits ended by a one bit; a whole strip has two, back to back, and no one bit after them.
bool endsWholeByDefinition(const std::string& s) {
    std::vector<size_t> eols;
    size_t zeros = 0, lastOne = SIZE_MAX;
    for (size_t i = 0; i < s.size() * 8; ++i) {
        if ((((uint8_t)s[i / 8] >> (7 - i % 8)) & 1) == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= 11) eols.push_back(i);
        zeros = 0, lastOne = i;
    }
    return eols.size() == 2 && eols[1] == eols[0] + 12 && lastOne == eols[1];
}

TEST(PdfWriter, TheEndOfBlockCheckFindsElevenZerosWhereverTheyLie) {
    // The check takes a page's bytes in overlapping words or vectors of them, and an exact scan
    // of the last bytes: ten and eleven zero bits are written over every place of a real strip
    // (with and without zero bytes after its end-of-block), and each answer is held against
    // the definition.
    Scratch dir;
    TiffKind oneStrip;
    oneStrip.rowsPerStrip = 0;
    ASSERT_TRUE(writeBitonalTiff(dir.file("g4.tif"), randomBitmap(150, 40, 5), oneStrip));
    const std::string strip = rawStrip(dir.file("g4.tif"));
    ASSERT_GT(strip.size(), 300u);
    // Each width of the quick pass this processor has, which must all answer alike.
    auto check = [](const std::string& s) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
        bool whole = pdfwG4EndsWhole(bytes, s.size(), 0);
        for (int bits : {256, 512}) {
            if (bits <= pdfwG4VectorBits()) {
                EXPECT_EQ(pdfwG4EndsWhole(bytes, s.size(), bits), whole) << bits;
            }
        }
        return whole;
    };
    ASSERT_TRUE(check(strip));
    ASSERT_TRUE(endsWholeByDefinition(strip));
    for (size_t pad : {0, 3, 40}) {
        const std::string padded = strip + std::string(pad, '\0');
        for (size_t run : {10, 11}) {
            int wrong = 0, broken = 0;
            for (size_t at = 0; at + run <= padded.size() * 8; ++at) {
                std::string s = padded;
                for (size_t b = at; b < at + run; ++b)
                    s[b / 8] = (char)((uint8_t)s[b / 8] & ~(0x80 >> (b % 8)));
                bool truth = endsWholeByDefinition(s);
                broken += !truth;
                if (check(s) != truth && wrong++ == 0)
                    ADD_FAILURE() << run << " zeros from bit " << at << " of " << padded.size() * 8
                                  << " (" << pad << " zero bytes after): the check says " << !truth;
            }
            EXPECT_EQ(wrong, 0) << run << " zeros, " << pad << " zero bytes after";
            if (run == 11) {
                EXPECT_GT(broken, (int)strip.size() * 7) << "most places are damage";
            }
        }
    }
}

// An 8-bit RGB TIFF of seeded noise (which no coder shrinks); its pixels.
std::string writeNoiseRgbTiff(const std::string& path, int width, int height, unsigned seed) {
    std::string px((size_t)width * height * 3, '\0');
    std::mt19937 rng(seed);
    for (char& c : px)
        c = (char)(rng() & 0xff);
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return "";
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(t, &px[(size_t)y * width * 3], (uint32_t)y, 0) == 1;
    TIFFClose(t);
    return ok ? px : "";
}

TEST(PdfWriter, StreamsOfMegabytesKeepTheirPlaceAndBytes) {
    // The document goes out in large writes: G4 strips from where they lie, everything else
    // gathered. A colour page of noise larger than the gathering between G4 pages, and G4 pages
    // back to back, must each land whole in its place (qpdf checks every offset and length).
    Scratch dir;
    TiffKind oneStrip;
    oneStrip.rowsPerStrip = 0;
    std::vector<std::string> files, strips;
    for (int i = 0; i < 4; ++i) {
        files.push_back(dir.file("g" + std::to_string(i) + ".tif"));
        ASSERT_TRUE(writeBitonalTiff(files.back(), randomBitmap(1200 + i, 900, 20 + i), oneStrip));
        strips.push_back(rawStrip(files.back()));
    }
    const int w = 700, h = 600;
    std::string noise = writeNoiseRgbTiff(dir.file("noise.tif"), w, h, 4);
    ASSERT_EQ(noise.size(), (size_t)w * h * 3);
    files.insert(files.begin() + 1, dir.file("noise.tif"));
    std::string pdf = dir.file("big.pdf");
    ASSERT_EQ(writeImages(pdf, files), (std::vector<int>{0, 1, 2, 3, 4}));
    std::string report;
    EXPECT_TRUE(qpdfClean(pdf, &report)) << report;
    run("pdfimages -ccitt " + quote(pdf) + " " + quote(dir.file("im")));
    const char* g4Names[] = {"im-000.ccitt", "im-002.ccitt", "im-003.ccitt", "im-004.ccitt"};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(readFile(dir.file(g4Names[i])) == strips[(size_t)i]) << g4Names[i];
    std::string ppm = readFile(dir.file("im-001.ppm"));
    std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ASSERT_EQ(ppm.substr(0, head.size()), head);
    EXPECT_TRUE(ppm.substr(head.size()) == noise) << "the colour page's pixels differ";
}

TEST(PdfWriter, AG4FileWrittenBeforeTheDocumentEndsIsNoticed) {
    // A whole G4 strip reaches the PDF from its file's pages at the end of the document. The
    // program deletes its copies once they are loaded, and a file replaced under its name
    // keeps the pages read; a file written in place or cut since it was read must not put
    // other bytes in the page than those checked.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        bool written; // the document is written, with the strip as it was read
    } cases[] = {
        {"deleted", [](const std::string& f) { std::remove(f.c_str()); }, true},
        {"replaced under its name",
         [](const std::string& f) {
             ASSERT_TRUE(writeBitonalTiff(f + ".new", randomBitmap(90, 40, 8), {}));
             ASSERT_EQ(std::rename((f + ".new").c_str(), f.c_str()), 0);
         },
         true},
        {"written in place",
         [](const std::string& f) {
             std::string d = readFile(f);
             for (size_t i = 8; i < 40; ++i)
                 d[i] = (char)~d[i];
             std::ofstream(f, std::ios::binary | std::ios::in) << d;
         },
         false},
        {"cut short", [](const std::string& f) { ASSERT_EQ(truncate(f.c_str(), 100), 0); }, false},
    };
    Scratch dir;
    TiffKind oneStrip;
    oneStrip.rowsPerStrip = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::string tif = dir.file("c" + std::to_string(i) + ".tif");
        std::string pdf = dir.file("c" + std::to_string(i) + ".pdf");
        ASSERT_TRUE(writeBitonalTiff(tif, randomBitmap(300, 200, 30 + (unsigned)i), oneStrip));
        // Last written long ago, so that a change shows however coarse the file times are.
        timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, tif.c_str(), old, 0), 0);
        const std::string strip = rawStrip(tif);
        PdfWriter writer;
        ASSERT_EQ(writer.begin_document(W(pdf), L""), 1);
        int h = writer.load_image(L"auto", W(tif), L"");
        ASSERT_EQ(h, 0);
        writer.begin_page_ext(10, 10, L"");
        writer.fit_image(h, 0, 0, L"adjustpage");
        writer.end_page_ext(L"");
        c.change(tif);
        int err = thrownError([&] { writer.end_document(L""); });
        if (!c.written) {
            EXPECT_EQ(err, PDFW_ERR_WRITE);
            EXPECT_NE(writer.get_errmsg().find(W(tif)), std::wstring::npos);
            EXPECT_FALSE(exists(pdf));
            continue;
        }
        EXPECT_EQ(err, 0);
        run("pdfimages -ccitt " + quote(pdf) + " " + quote(dir.file("im")));
        EXPECT_TRUE(readFile(dir.file("im-000.ccitt")) == strip);
    }
}

TEST(PdfWriter, CallsOutOfPlaceAndBadNumbersAreRefused) {
    Scratch dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(writeBitonalTiff(dir.file("a.tif"), randomBitmap(20, 20, 1), {}));
    PdfWriter pdf;
    EXPECT_EQ(thrownError([&] { pdf.begin_page_ext(10, 10, L""); }), PDFW_ERR_SCOPE);
    EXPECT_EQ(thrownError([&] { pdf.end_document(L""); }), PDFW_ERR_SCOPE);
    EXPECT_EQ(thrownError([&] { pdf.load_image(L"auto", W(dir.file("a.tif")), L""); }),
              PDFW_ERR_SCOPE);
    ASSERT_EQ(pdf.begin_document(W(dir.file("o.pdf")), L""), 1);
    EXPECT_EQ(thrownError([&] { pdf.end_document(L""); }), PDFW_ERR_SCOPE) << "no pages";
    EXPECT_EQ(thrownError([&] { pdf.set_info(L"Producer", L"x"); }), PDFW_ERR_ARGUMENT);
    EXPECT_EQ(thrownError([&] { pdf.load_image(L"tiff", W(dir.file("a.tif")), L""); }),
              PDFW_ERR_ARGUMENT);
    int h = pdf.load_image(L"auto", W(dir.file("a.tif")), L"");
    EXPECT_EQ(thrownError([&] { pdf.fit_image(h, 0, 0, L"adjustpage"); }), PDFW_ERR_SCOPE);
    const double sizes[][2] = {{nan, 10}, {10, inf}, {0, 10}, {10, -1}};
    for (const auto& s : sizes)
        EXPECT_EQ(thrownError([&] { pdf.begin_page_ext(s[0], s[1], L""); }), PDFW_ERR_ARGUMENT);
    pdf.begin_page_ext(10, 10, L"");
    EXPECT_EQ(thrownError([&] { pdf.begin_page_ext(10, 10, L""); }), PDFW_ERR_SCOPE);
    EXPECT_EQ(thrownError([&] { pdf.fit_image(h + 1, 0, 0, L""); }), PDFW_ERR_ARGUMENT);
    EXPECT_EQ(thrownError([&] { pdf.fit_image(-1, 0, 0, L""); }), PDFW_ERR_ARGUMENT);
    EXPECT_EQ(thrownError([&] { pdf.fit_image(h, nan, 0, L"adjustpage"); }), PDFW_ERR_ARGUMENT);
    EXPECT_EQ(thrownError([&] { pdf.fit_image(h, 0, 0, L"adjustpage=true"); }), PDFW_ERR_OPTION);
    const wchar_t* badText[] = {L"", L"fontname={Helvetica} encoding=unicode fontsize=24 x=1",
                                L"fontname={Helvetica} encoding=unicode fontsize=-3",
                                L"fontname={Helvetica encoding=unicode fontsize=24",
                                L"fontname={Helvetica} encoding=unicode fontsize=nan"};
    for (const wchar_t* o : badText)
        EXPECT_EQ(thrownError([&] { pdf.fit_textline(L"x", 1, 1, o); }), PDFW_ERR_OPTION);
    EXPECT_EQ(thrownError([&] {
                  pdf.fit_textline(L"\u65e5", 1, 1,
                                   L"fontname={Helvetica} encoding=unicode fontsize=9");
              }),
              PDFW_ERR_ARGUMENT);
    pdf.close_image(h);
    EXPECT_EQ(thrownError([&] { pdf.close_image(h); }), PDFW_ERR_ARGUMENT);
    EXPECT_EQ(thrownError([&] { pdf.fit_image(h, 0, 0, L""); }), PDFW_ERR_ARGUMENT);
    EXPECT_EQ(thrownError([&] { pdf.end_document(L""); }), PDFW_ERR_SCOPE) << "page open";
    pdf.end_page_ext(L"");
    EXPECT_EQ(thrownError([&] { pdf.end_page_ext(L""); }), PDFW_ERR_SCOPE);
    pdf.end_document(L"");
    EXPECT_EQ(pageCount(dir.file("o.pdf")), 1);
}

TEST(PdfWriter, PagesBeyond200InchesAreScaledIntoTheLimit) {
    Scratch dir;
    // 20000 x 100 pixels at 72 dpi: 20000 points wide, beyond the 14400-point limit.
    Bitmap b = randomBitmap(20000, 100, 5);
    TiffKind k;
    k.xdpi = k.ydpi = 72;
    ASSERT_TRUE(writeBitonalTiff(dir.file("long.tif"), b, k));
    std::string pdf = dir.file("long.pdf");
    writeImages(pdf, {dir.file("long.tif")});
    EXPECT_EQ(pdfinfo(pdf, "Page size").substr(0, 15), "14400 x 72 pts");
    std::vector<ListedImage> list = pdfimagesList(pdf);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].width, 20000);
    EXPECT_EQ(list[0].xppi, 100); // 20000 pixels on 200 inches
}

TEST(PdfWriter, InfoAndTextAreReadBackWithTheFontEmbedded) {
    Scratch dir;
    std::string path = dir.file("text.pdf");
    {
        PdfWriter pdf;
        ASSERT_EQ(pdf.begin_document(W(path), L""), 1);
        pdf.set_info(L"Creator", L"ZELKovaline Series Application");
        pdf.set_info(L"Author", L"J\u00fcrgen \u65e5\u672c");
        pdf.begin_page_ext(500, 800, L"");
        pdf.fit_textline(L"No images were written to this file.", 30, 20,
                         L"fontname={Helvetica} encoding=unicode embedding fontsize=24");
        pdf.end_page_ext(L"");
        pdf.end_document(L"");
    }
    EXPECT_EQ(pdfinfo(path, "Author"), "J\xc3\xbcrgen \xe6\x97\xa5\xe6\x9c\xac");
    EXPECT_EQ(pdfinfo(path, "Page size").substr(0, 13), "500 x 800 pts");
    EXPECT_EQ(run("pdftotext " + quote(path) + " - | head -1"),
              "No images were written to this file.\n");
    std::string fonts = run("pdffonts " + quote(path));
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << "embedded: " << fonts;
}

TEST(PdfWriter, AFailedFinalWriteIsTheExceptionAndLeavesNoFile) {
    // A file size limit below the document's size makes the final write fail (EFBIG).
    Scratch dir;
    std::string path = dir.file("big.pdf");
    ASSERT_TRUE(writeBitonalTiff(dir.file("a.tif"), randomBitmap(600, 600, 9), {}));
    PdfWriter pdf;
    ASSERT_EQ(pdf.begin_document(W(path), L""), 1);
    int h = pdf.load_image(L"auto", W(dir.file("a.tif")), L"");
    pdf.begin_page_ext(10, 10, L"");
    pdf.fit_image(h, 0, 0, L"adjustpage");
    pdf.end_page_ext(L"");
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 2048;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int err = thrownError([&] { pdf.end_document(L""); });
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(err, PDFW_ERR_WRITE);
    EXPECT_EQ(pdf.get_errnum(), PDFW_ERR_WRITE);
    EXPECT_FALSE(exists(path)) << "a cut PDF stays behind";
}

} // namespace
