/*
 * pageocr.cpp - typed blocks scanned as faxes and office scanners make them.
 */
#include "pageocr.h"

#include "labelocr.h"

#include <algorithm>

// Draws lines of typed text, degrades them like a fax or a scan, and turns the engine's reading
// into a string that can be compared or searched. poReadBlock is the main path: poRenderBlock
// draws the page finer than wanted, crops it and scans it with the settings poScanner picks, the
// LbOurs passed in reads the result, and poFlatten evens out the blanks. The single-line and
// phrase helpers go through that same path. Nothing here loads the engine, so the caller must do
// that first.
PgScan poScanner(int kind, int dpi) {
    PgScan s;
    s.fine = 4;
    s.dpi = dpi;
    switch (kind) {
    case PO_FAX_STANDARD:
        // The row step of 2 is why poRenderBlock aligns the crop's top edge to two result rows
        // instead of one.
        s.rowStep = 2, s.threshold = 0.42, s.blur = 0.25, s.noise = 0.3, s.salt = 2;
        break;
    case PO_FAX_FINE:
        s.threshold = 0.5, s.blur = 0.25, s.noise = 0.3, s.salt = 2;
        break;
    case PO_SCANNER:
        s.threshold = 0.5, s.blur = 0.25, s.noise = 0.15;
        break;
    // A kind not named above is not refused; it gets these values.
    default:
        s.threshold = 0.3, s.blur = 0.25, s.noise = 0.2, s.salt = 1;
        break;
    }
    return s;
}

// The one seed drives both the drawing and the scan. *page is assigned only at the end, so a
// failure leaves it as it was.
bool poRenderBlock(const std::vector<std::string>& lines, const std::string& font, double points,
                   int dpi, int kind, uint64_t seed, PackedPage* page, std::string* error) {
    const PgScan scan = poScanner(kind, dpi);
    PgSpec spec;
    spec.kind = PG_KIND_TEXT;
    spec.paper = PG_PAPER_LETTER;
    // Drawn at fine times the result's resolution: 300 dpi with fine 4 gives a 1200 dpi page.
    spec.dpi = dpi * scan.fine;
    spec.seed = seed;
    spec.pointSize = points;
    spec.font = font;
    spec.lines = lines;
    PgPage fine;
    if (!pgMakePage(spec, &fine, error)) return false;
    // Crop the fine page to its ink and a margin, on whole pixels of the result.
    const PackedPage& im = fine.image;
    // The box starts inside out, so the first ink pixel sets all four sides and x1 stays -1 on a
    // blank page.
    int x0 = im.columns, x1 = -1, y0 = im.rows, y1 = -1;
    for (int y = 0; y < im.rows; y++)
        for (int b = 0; b < im.stride; b++)
            if (im.row(y)[b])
                for (int k = 0; k < 8; k++)
                    if (im.row(y)[b] & (0x80 >> k)) {
                        const int x = 8 * b + k;
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
    if (x1 < 0) {
        if (error) *error = "nothing drawn";
        return false;
    }
    // The margin is a tenth of an inch in fine pixels: at 300 dpi, 4 * 300 / 10 = 120, which is 30
    // pixels of the result.
    const int f = scan.fine, margin = f * dpi / 10;
    // Left and top round down to whole result pixels, the top to a pair of them. With a margin of
    // 120, ink starting at 1007 in both directions gives 887, so x0 becomes 884 and y0 880. Ink
    // nearer the edge than the margin is clamped to 0.
    x0 = std::max(0, (x0 - margin) / f * f), y0 = std::max(0, (y0 - margin) / (2 * f) * 2 * f);
    // From here x1 and y1 are exclusive ends, no longer the last ink pixel.
    x1 = std::min(im.columns, x1 + margin), y1 = std::min(im.rows, y1 + margin);
    PackedPage crop = makeWhitePage(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (im.pixel(x, y)) crop.row(y - y0)[(x - x0) >> 3] |= uint8_t(0x80 >> ((x - x0) & 7));
    *page = pgScanPage(crop, scan, seed);
    return true;
}

const std::vector<std::string>& poLetter() {
    static const std::vector<std::string> lines = {
        "Dear Mr. Hartley,",
        "Permit me to introduce you to the facility of facsimile",
        "transmission, which our office installed in March 1987.",
        "The drawings of the pump house (sheets 12 to 15) will be",
        "sent to you by this means before the site meeting on 4 May.",
        "Please check the revised levels of the north wall and the",
        "position of the drainage channels, and return your comments",
        "to the project engineer at your earliest convenience.",
        "Reference: PH-2041/B, 6 pages including this cover sheet.",
        "The original prints follow by post in a sealed tube.",
        "Yours sincerely,",
        "J. R. Whitfield",
        "Chief Draughtsman, Civil Works Department",
        "Telephone 0443 281 700, extension 25",
    };
    return lines;
}

const std::vector<std::string>& poHeadings() {
    // The second and third lines are the same words in capitals and in mixed case.
    static const std::vector<std::string> lines = {
        "II - THE GEOGRAPHIC LAYOUT OF THE NETWORK",
        "SCANNING AND ARCHIVING OF ENGINEERING DRAWINGS",
        "Scanning and Archiving of Engineering Drawings",
        "SECTION 4 - PUMP HOUSE FOUNDATIONS",
        "General Notes and Specifications",
    };
    return lines;
}

const std::vector<std::string>& poTypedBody() {
    static const std::vector<std::string> lines = {
        "The service record of each drawing is kept in the register of the",
        "engineering office, together with the region and the date of issue.",
        "Every sheet is scanned at 300 dpi and checked against its original",
        "before the paper copy is sent to the archive; a damaged print is",
        "copied again from the film where one exists. Sizes up to A0 are",
        "handled by the wide scanner, and its files are named by the drawing",
        "number, such as 1204-B-17, followed by the sheet and the revision.",
    };
    return lines;
}

std::string poFlatten(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
        if (space) {
            // Nothing is added while out is empty, which drops leading blanks, and a run leaves
            // one space: "\n a \n b\f" becomes "a b" once the trailing space is removed below.
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string poFontPath(const std::string& file) {
    // rfind with position 0 matches only at the start, so this tests prefixes. The file must be a
    // bare name, since a folder is put before it in every case.
    const char* folder = file.rfind("DejaVu", 0) == 0 ? "/usr/share/fonts/truetype/dejavu/"
                         : file.rfind("Free", 0) == 0 ? "/usr/share/fonts/truetype/freefont/"
                         : file.rfind("Liberation", 0) == 0
                             ? "/usr/share/fonts/truetype/liberation2/"
                             : "/usr/share/fonts/opentype/urw-base35/";
    return folder + file;
}

bool poReadBlock(LbOurs& ours, const char* font, double points, int dpi, int scanner, uint64_t seed,
                 const std::vector<std::string>& lines, std::string* truth, std::string* read,
                 std::string* error) {
    PackedPage page;
    if (!poRenderBlock(lines, poFontPath(font), points, dpi, scanner, seed, &page, error))
        return false;
    // truth may be null, read may not. The lines are joined with single spaces because poFlatten
    // turns line breaks in the reading into the same.
    if (truth) {
        truth->clear();
        for (const std::string& l : lines)
            *truth += (truth->empty() ? "" : " ") + l;
    }
    *read = poFlatten(ours.readPage(page, dpi, false));
    return true;
}

std::string poMissing(const std::string& read, const std::vector<const char*>& held) {
    // The added blanks let a phrase held with its own spaces match at either end: " 12 " is found
    // in "Sheet 12" but not in "Sheet 120".
    const std::string padded = " " + read + " ";
    std::string missing;
    for (const char* h : held)
        if (padded.find(h) == std::string::npos) missing += std::string("[") + h + "] ";
    // Empty means everything was found; otherwise the result reads like "[ 12 ] not in [Sheet
    // 13]".
    return missing.empty() ? missing : missing + "not in [" + read + "]";
}

bool poReadLine(LbOurs& ours, const char* font, double points, int dpi, int scanner, uint64_t seed,
                const std::string& line, std::string* read, std::string* error) {
    return poReadBlock(ours, font, points, dpi, scanner, seed, {line}, nullptr, read, error);
}

std::string poMissingIn(LbOurs& ours, const char* font, double points, int dpi, int scanner,
                        uint64_t seed, const std::vector<std::string>& lines,
                        const std::vector<const char*>& held) {
    std::string read, error;
    // A failed render returns its error text in place of the missing phrases, so a caller
    // expecting an empty string sees that failure too.
    if (!poReadBlock(ours, font, points, dpi, scanner, seed, lines, nullptr, &read, &error))
        return error;
    return poMissing(read, held);
}
