// Small PDFs made by independent tools for the tests of the PDF image extraction: TIFFs
// written with libtiff, turned into PDF pages by tiff2pdf and joined by qpdf; the pixels of
// any TIFF as libtiff decodes them.
#ifndef ZELRAST_PDFEXTRACT_TESTS_PDFFIXTURE_H
#define ZELRAST_PDFEXTRACT_TESTS_PDFFIXTURE_H

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace pdffixture {

inline std::string run(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(("cd / && " + cmd).c_str(), "r");
    if (!pipe) return out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    int rc = pclose(pipe);
    if (status) *status = WEXITSTATUS(rc);
    return out;
}

enum class Kind { kG4, kRgb, kGrey, kPalette };

// A TIFF of the kind with a seeded pattern; false when libtiff failed.
inline bool writeTiff(const std::string& path, Kind kind, int width, int height, unsigned seed) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    int samples = kind == Kind::kRgb ? 3 : 1;
    int bits = kind == Kind::kG4 ? 1 : 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 100.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 100.0f);
    switch (kind) {
    case Kind::kG4:
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        break;
    case Kind::kRgb:
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        break;
    case Kind::kGrey:
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case Kind::kPalette: {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        std::vector<uint16_t> map(3 * 256);
        for (int i = 0; i < 256; i++) {
            map[i] = (uint16_t)(((i * 37) & 255) * 257);
            map[256 + i] = (uint16_t)(((i * 91) & 255) * 257);
            map[512 + i] = (uint16_t)((255 - i) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
        break;
    }
    }
    std::vector<uint8_t> row(TIFFScanlineSize(tif));
    uint32_t state = seed * 2654435761u + 7;
    bool ok = true;
    for (int y = 0; y < height && ok; y++) {
        for (auto& b : row) {
            state = state * 1103515245u + 12345u;
            b = (uint8_t)(state >> 16);
        }
        if (kind == Kind::kG4 && width % 8) row.back() &= (uint8_t)(0xFF << (8 - width % 8));
        ok = TIFFWriteScanline(tif, row.data(), (uint32_t)y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// tiff2pdf with its options (for example "-j" for a JPEG page); true when it made the PDF.
inline bool tiffToPdf(const std::string& tiff, const std::string& pdf,
                      const std::string& options = "") {
    int status = -1;
    run("tiff2pdf " + options + " -o '" + pdf + "' '" + tiff + "' 2>&1", &status);
    return status == 0;
}

// The pages of the PDFs joined in order by qpdf.
inline bool joinPdfs(const std::vector<std::string>& pdfs, const std::string& out) {
    std::string cmd = "qpdf --empty --pages";
    for (const std::string& pdf : pdfs)
        cmd += " '" + pdf + "'";
    int status = -1;
    run(cmd + " -- '" + out + "' 2>&1", &status);
    return status == 0 || status == 3; // 3: done with warnings
}

// The file's pixels as libtiff decodes them (RGBA, top row first); empty when unreadable.
inline std::vector<uint32_t> rgbaOf(const std::string& path) {
    std::vector<uint32_t> pixels;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pixels;
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    pixels.resize((size_t)width * height);
    if (!TIFFReadRGBAImageOriented(tif, width, height, pixels.data(), ORIENTATION_TOPLEFT, 0))
        pixels.clear();
    TIFFClose(tif);
    return pixels;
}

// "width height" of every image that pdfimages lists, in its order.
inline std::vector<std::string> pdfimagesSizes(const std::string& pdf) {
    std::vector<std::string> sizes;
    std::string list = run("pdfimages -list '" + pdf + "' 2>&1");
    size_t at = list.find("-----");
    at = at == std::string::npos ? at : list.find('\n', at);
    while (at != std::string::npos && at + 1 < list.size()) {
        size_t end = list.find('\n', at + 1);
        std::string line = list.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        int page = 0, num = 0, width = 0, height = 0;
        char type[32];
        if (std::sscanf(line.c_str(), "%d %d %31s %d %d", &page, &num, type, &width, &height) == 5)
            sizes.push_back(std::to_string(width) + " " + std::to_string(height));
        at = end;
    }
    return sizes;
}

// A one-page PDF with one image XObject: its dictionary entries (for example
// "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8") and its unfiltered data,
// with a correct cross-reference table.
inline std::string imagePdf(const std::string& imageEntries, const std::string& data) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources << /XObject << /Im0 5 "
        "0 R >> >> /Contents 4 0 R >>",
        "<< /Length 23 >>\nstream\nq 72 0 0 72 0 0 cm /Im0 Do Q\nendstream",
        "<< /Type /XObject /Subtype /Image " + imageEntries + " /Length " +
            std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); i++) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t at : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace pdffixture

#endif
