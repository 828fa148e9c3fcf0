/*
 * scangen.h - scanned pages for tests and samples of the stand-in CAD host: the page
 * generator's pages (border, line work, circles, glyphs, skew, speckle noise) written as
 * bitonal files through the host's imaging library, with the truth file beside them.
 * Test and sample equipment: no library of the product links it.
 *
 * A page depends only on its PgSpec (pagegen.h), so the same description and format write the same
 * bytes every time; the truth lists the skew angle and every speck drawn.
 */
#ifndef ZELRAST_SCANGEN_H
#define ZELRAST_SCANGEN_H

#include "pagegen.h"
#include "zcgeom.h"
#include "ztil.h"

#include <string>
#include <vector>

/* How the page is stored: a codec slot of the host's library (TIFF or CALS) and, for TIFF,
 * the compression choice and data organisation of its write descriptor. */
struct ScanFormat {
    int codec = Ztil::ZtilFormatCodecLibrary::kTiff;
    int compression = Ztil::TiffCompression::kCcittG4;
    int organization = Ztil::FormatCodecDataOrganization::kOneStrip;
};

/* The page as a bitonal host image, ink set; not valid for an empty page. */
Ztil::Image scanImageOfPage(const PackedPage& page);

/* Writes the page at the dpi through the host's library.  True on success; false with
 * *error set (the library's message) and no file left behind. */
bool scanWritePage(const PackedPage& page, int dpi, const ScanFormat& format,
                   const std::string& path, std::string* error);

/* Makes the described page and writes it and its truth file; *truth (when given) receives
 * the truth.  Same return rule. */
bool scanGenerate(const PgSpec& spec, const ScanFormat& format, const std::string& path,
                  const std::string& truthPath, PgTruth* truth, std::string* error);

/* One generated scan of a drawing that scanWriteImageDrawing makes: the described page,
 * written to file (relative names lie beside the drawing), placed with its lower-left corner
 * at the origin at the description's dpi, turned by the rotation (degrees, counter-clockwise). */
struct ScanPlacement {
    PgSpec spec;
    ScanFormat format;
    std::string file;
    ZcGePoint3d origin;
    double rotation = 0;
};

/* Writes the scans and a DXF drawing in inches or millimetres that places them as images of
 * the stand-in host.  Same return rule. */
bool scanWriteImageDrawing(const std::string& dxfPath, const std::vector<ScanPlacement>& scans,
                           bool millimetres, std::string* error);

#endif
