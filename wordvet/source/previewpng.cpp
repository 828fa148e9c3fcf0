// previewpng.cpp - the preview as first painted, written as a PNG file for headless runs
// (libpng), when the environment variable ZELDLG24_PREVIEW_DIR names a folder.
#include "wordvetdlg.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// RGB rows of the preview, read back through the paint's device context.
std::vector<png_byte> previewPixels(CDC& dc) {
    std::vector<png_byte> rgb(static_cast<size_t>(kPreviewWidth) * kPreviewHeight * 3);
    size_t i = 0;
    for (int y = 0; y < kPreviewHeight; y++)
        for (int x = 0; x < kPreviewWidth; x++) {
            COLORREF c = dc.GetPixel(kPreviewLeft + x, kPreviewTop + y);
            rgb[i++] = GetRValue(c);
            rgb[i++] = GetGValue(c);
            rgb[i++] = GetBValue(c);
        }
    return rgb;
}

// The rows through libpng; false when it gave up.  No local changes after the setjmp, so
// nothing is left undefined when libpng jumps back.
bool writeRows(png_structp png, png_infop info, FILE* file, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, kPreviewWidth, kPreviewHeight, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// 8-bit RGB without interlacing; false when the file cannot be written whole.
bool writePng(const std::string& path, std::vector<png_byte>& rgb) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::vector<png_bytep> rows(kPreviewHeight);
    for (int y = 0; y < kPreviewHeight; y++)
        rows[static_cast<size_t>(y)] = &rgb[static_cast<size_t>(y) * kPreviewWidth * 3];
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && writeRows(png, info, file, rows.data());
    png_destroy_write_struct(&png, &info);
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

} // namespace

void wordvetWritePreview(CDC& dc) {
    static int written = 0; // dialogs shown by the process
    const char* folder = std::getenv("ZELDLG24_PREVIEW_DIR");
    if (!folder || !*folder) return;
    std::string path = folder;
    path += "/preview-" + std::to_string(++written) + ".png";
    std::vector<png_byte> rgb = previewPixels(dc);
    writePng(path, rgb);
}
