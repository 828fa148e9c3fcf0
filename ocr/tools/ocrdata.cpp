/*
 * ocrdata.cpp - the recognition data the project makes: labels, fonts, rendering, cutting,
 * and the writers of the pattern file, the touching references and the word lists.
 *
 * Glyphs are drawn by the page generator's canvas (FreeType, one bit deep, unhinted), cut into
 * characters by the recognition engine's own extraction and made into patterns by its own
 * icrMakePattern, so the stored patterns are exactly what the engine makes of the same glyph.
 */
#include "ocrdata.h"

#include "lexicon.h"
#include "ocr.h"
#include "pagegen_internal.h"
#include "pagepicture.h"
#include "rast.h"
#include "../source/icrpriv.h"
#include "../source/ocrpriv.h"
#include "../source/touchpriv.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

/* ---- labels and fonts ---- */

const std::vector<uint32_t>& odLabelSet() {
    /* Equal patterns keep the candidate met first, and a set is searched in the reverse order
     * of its file: the labels drawings use most (capitals, then digits) come last, so they win
     * a tie such as I against l. */
    static const std::vector<uint32_t> set = [] {
        std::vector<uint32_t> s;
        for (const char* p = ".,-/():%+=#"; *p; p++)
            s.push_back((uint8_t)*p);
        for (uint32_t c : {0xb0u, 0xb1u, 0xd8u}) /* degree, plus-minus, diameter */
            s.push_back(c);
        for (char c = 'a'; c <= 'z'; c++)
            s.push_back((uint8_t)c);
        for (char c = '0'; c <= '9'; c++)
            s.push_back((uint8_t)c);
        for (char c = 'A'; c <= 'Z'; c++)
            s.push_back((uint8_t)c);
        return s;
    }();
    return set;
}

std::string odUtf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += (char)c;
    } else if (c < 0x800) {
        s += (char)(0xc0 | (c >> 6));
        s += (char)(0x80 | (c & 0x3f));
    } else {
        s += (char)(0xe0 | (c >> 12));
        s += (char)(0x80 | ((c >> 6) & 0x3f));
        s += (char)(0x80 | (c & 0x3f));
    }
    return s;
}

std::string odLabelBytes(uint32_t code, int encoding) {
    if (code < 0x80) return std::string(1, (char)code);
    if (encoding == OD_UTF8) return odUtf8(code);
    /* the western code page holds the three signs at their Latin-1 places */
    if (encoding == OD_CP1252 && code < 0x100) return std::string(1, (char)code);
    return "";
}

const std::vector<OdFont>& odPatternFonts() {
    static const std::vector<OdFont> fonts = [] {
        std::vector<OdFont> all = odLabelFonts();
        /* typed pages and notes: a serif body, a typewriter face, condensed and oblique sans */
        all.push_back({"NimbusRoman",
                       "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf",
                       "fonts-urw-base35"});
        all.push_back({"NimbusMonoPS",
                       "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf",
                       "fonts-urw-base35"});
        all.push_back({"DejaVuSansCondensed",
                       "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
                       "fonts-dejavu-extra"});
        all.push_back({"DejaVuSansOblique",
                       "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
                       "fonts-dejavu-extra"});
        for (const OdFont& f : odHeadingFonts())
            all.push_back(f);
        for (const OdFont& f : odScannedOnlyFonts())
            all.push_back(f);
        return all;
    }();
    return fonts;
}

const std::vector<OdFont>& odHeadingFonts() {
    /* Other designs than the faces the page harness sets its headings in, so that its figures
     * show what the patterns do for faces they were not made from. */
    static const std::vector<OdFont> fonts = {
        {"LiberationSansBold", "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
         "fonts-liberation2"},
        {"FreeSansBold", "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
         "fonts-freefont-ttf"},
        {"DejaVuSansCondensedBold", "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
         "fonts-dejavu-extra"},
        {"DejaVuSerifCondensedBold",
         "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-Bold.ttf", "fonts-dejavu-extra"},
        {"FreeSerifBold", "/usr/share/fonts/truetype/freefont/FreeSerifBold.ttf",
         "fonts-freefont-ttf"},
    };
    return fonts;
}

const std::vector<OdFont>& odScannedOnlyFonts() {
    /* a serif whose g has one storey and a flat ear, which no other face draws so; a serif of
     * book proportions whose n and e the fine fax breaks at their hairlines */
    static const std::vector<OdFont> fonts = {
        {"DejaVuSerifCondensed", "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed.ttf",
         "fonts-dejavu-extra"},
        {"FreeSerif", "/usr/share/fonts/truetype/freefont/FreeSerif.ttf", "fonts-freefont-ttf"},
    };
    return fonts;
}

const std::vector<OdCondensed>& odCondensedFaces() {
    /* The narrow sans of headings is its regular design drawn to 82 % of its width. */
    static const std::vector<OdCondensed> faces = {{"FreeSansBold", 0.82}};
    return faces;
}

const std::vector<OdFont>& odLabelFonts() {
    static const std::vector<OdFont> fonts = {
        {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
        {"LiberationSans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
         "fonts-liberation2"},
        {"FreeSans", "/usr/share/fonts/truetype/freefont/FreeSans.ttf", "fonts-freefont-ttf"},
    };
    return fonts;
}

const std::vector<OdFont>& odOtherFonts() {
    static const std::vector<OdFont> fonts = {
        {"DejaVuSansMono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
         "fonts-dejavu-core"},
        {"LiberationSerif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
         "fonts-liberation2"},
        {"FreeMono", "/usr/share/fonts/truetype/freefont/FreeMono.ttf", "fonts-freefont-ttf"},
    };
    return fonts;
}

std::string odPackageVersion(const std::string& package) {
    std::string cmd = "dpkg-query -W -f='${Version}' " + package + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "unknown";
    char buf[128] = {0};
    size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    std::string v(buf, n);
    return v.empty() ? "unknown" : v;
}

/* ---- rendering and cutting ---- */

static void setPixel(PackedPage& p, int x, int y) {
    p.row(y)[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
}

bool odRenderText(const std::string& font, double em, const std::string& utf8, double advanceScale,
                  int margin, PackedPage* page, std::string* error) {
    std::string why;
    PgFont face = pgOpenFont(font, &why);
    if (!face) {
        if (error) *error = why;
        return false;
    }
    if (!(em >= 1 && em <= 2000) || !(advanceScale > 0) || margin < 0) {
        if (error) *error = "bad size, advance scale or margin";
        return false;
    }
    PgPage pg;
    PgCanvas canvas;
    canvas.page = &pg;
    canvas.font = face.get();
    canvas.dpi = 72;
    std::vector<uint32_t> codes = pgDecodeUtf8(utf8);
    double wide = canvas.measure(utf8, em);
    int columns = (int)std::ceil(wide + 3 * em) + 8, rows = (int)std::ceil(3 * em) + 8;
    pg.layers[PG_LAYER_TEXT] = makeWhitePage(columns, rows);
    canvas.uColumns = columns;
    canvas.vRows = rows;
    canvas.frame = PgFrame(columns, rows, columns, rows, 0);
    double pen = em, baseline = 2 * em;
    for (uint32_t c : codes)
        pen += canvas.text(pen, baseline, odUtf8(c), em) * advanceScale;
    const PackedPage& layer = pg.layers[PG_LAYER_TEXT];
    int x0 = columns, x1 = -1, y0 = rows, y1 = -1;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
            if (layer.pixel(x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) {
        if (error) *error = "nothing drawn";
        return false;
    }
    *page = makeWhitePage(x1 - x0 + 1 + 2 * margin, y1 - y0 + 1 + 2 * margin);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (layer.pixel(x, y)) setPixel(*page, x - x0 + margin, y - y0 + margin);
    return true;
}

double odEmForCapHeight(const std::string& font, double heightPx) {
    constexpr double probe = 200;
    PackedPage h;
    if (!odRenderText(font, probe, "H", 1, 0, &h, nullptr)) return 0;
    return heightPx * probe / h.rows;
}

PackedPage odTurn(const PackedPage& page, int quarters) {
    int q = (quarters % 4 + 4) % 4;
    int w = page.columns, h = page.rows;
    PackedPage out = q % 2 ? makeWhitePage(h, w) : makeWhitePage(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (!page.pixel(x, y)) continue;
            /* counter-clockwise as seen: the top-right corner comes to the top-left */
            if (q == 0) setPixel(out, x, y);
            if (q == 1) setPixel(out, y, w - 1 - x);
            if (q == 2) setPixel(out, w - 1 - x, h - 1 - y);
            if (q == 3) setPixel(out, h - 1 - y, x);
        }
    return out;
}

TPicture* odPicture(const PackedPage& page) {
    return oursFromPage(page);
}

std::vector<std::vector<OcrPoint>> odCutCharacters(const PackedPage& page) {
    std::vector<std::vector<OcrPoint>> out;
    if (!rastHeapEnter()) return out;
    TPicture* picture = odPicture(page);
    OcrCharacter* list = nullptr;
    RastGC gc = {1, 0, 1};
    if (picture && ocrExtractCharacters(picture, &gc, &list))
        for (const OcrCharacter* c = list; c; c = c->next) {
            const OcrPoint* points = ocrCharacterPoints(c);
            if (!points) break;
            out.emplace_back(points, points + c->numPoints);
        }
    ocrFreeCharacters(list);
    if (picture) FreeTPicture(picture);
    rastHeapLeave();
    return out;
}

IcrPattern* odMakePattern(const std::vector<OcrPoint>& points, const std::string& label) {
    OcrCharacter c = {nullptr, 0, 0, (int32_t)points.size(), const_cast<OcrPoint*>(points.data())};
    IcrPattern* p = nullptr;
    int32_t x0, x1, y0, y1, cx, cy;
    if (icrMakePattern(&c, &p, label.empty() ? 0 : label[0], 0, 0, &x0, &x1, &y0, &y1, &cx, &cy,
                       ICR_BLUR_EXTENT, 0, 32767) != 1)
        return nullptr;
    std::memset(p->id, 0, sizeof p->id);
    std::memcpy(p->id, label.data(), std::min(label.size(), sizeof p->id));
    p->size = p->gsize; /* the size estimate then is the probe's own larger side */
    return p;
}

/* ---- scanned renderings ---- */

const std::vector<OdScanned>& odScannedFaces() {
    /* The typewriter at pica (12 pt) and elite (10 pt) by standard fax, where thin strokes
     * break, and by fine fax; the serif body by fine fax.  Two renderings each, at other
     * seeds and offsets from the pixel grid.  By fine fax the feet of an h join into a bar
     * that a clean b's bowl takes by a few points, so the h of the fine renderings is met at
     * full score; and a one-storey serif g, which the others lack (a clean sans q took it).
     * An n whose arch the fine fax parts from its stem at the hairline is two stems, the right
     * one hooked, which read as a clean u or a, and an e whose thin bar it breaks read as c: a
     * serif's n and e by fine fax at four seeds a size, drawn from a face the pages of the
     * harness are not set in.  Met at full score, the n also took the n-shaped half of a broken
     * m (the m stayed apart) and a turned label's touching glyphs, and the e typewritten c's;
     * for upright text alone they take only the broken n and e.  A dark copy fills the elite's
     * n between its stems into a ring that read as o: its n as a copier swells it, the n alone
     * (an a so drawn took a fax's e's, an s met at full score a copy's a's, and the c's and s's
     * so drawn mended none of theirs). */
    static const std::vector<OdScanned> faces = {
        {"NimbusMonoPS", 12, 200, 2, 0.45, 0.3, 2, false, 1, false, nullptr, "", true},
        {"NimbusMonoPS", 10, 200, 2, 0.45, 0.3, 2, false, 1, false, nullptr, "", true},
        {"NimbusMonoPS", 12, 200, 1, 0.5, 0.3, 2, false, 1, false, nullptr, "h", true},
        {"NimbusMonoPS", 10, 200, 1, 0.5, 0.3, 2, false, 1, false, nullptr, "h", true},
        {"NimbusRoman", 10, 200, 1, 0.5, 0.3, 2, false, 1, false, nullptr, "h"},
        {"NimbusRoman", 12, 200, 1, 0.5, 0.3, 2, false, 1, false, nullptr, "h"},
        {"NimbusMonoPS", 12, 200, 2, 0.6, 0.3, 2, true, 1, false, nullptr, "", true},
        {"NimbusMonoPS", 10, 200, 2, 0.6, 0.3, 2, true, 1, false, nullptr, "", true},
        {"NimbusMonoPS", 10, 200, 1, 0.3, 0.2, 2, true, 1, false, "n"},
        {"DejaVuSerifCondensed", 10, 200, 1, 0.5, 0.3, 2, false, 1, false, "g", "g"},
        {"DejaVuSerifCondensed", 12, 200, 1, 0.5, 0.3, 2, false, 1, false, "g", "g"},
        {"FreeSerif", 10, 200, 1, 0.5, 0.3, 4, false, 1, false, "ne", ""},
        {"FreeSerif", 12, 200, 1, 0.5, 0.3, 4, false, 1, false, "ne", ""},
    };
    return faces;
}

const std::vector<OdScanned>& odScannedHeadingFaces() {
    /* A fax at 100 lines loses a bold face's hairlines and thin crossbars and joins an i's dot
     * to its stem; renderings of a bold sans, a condensed bold serif and a bold serif of book
     * proportions (whose wide capitals a fax splits, and the halves joined read as such) at the
     * heading sizes, 12 and 16 pt, at the standard fax's threshold.  The narrow bold sans,
     * drawn narrower as its clean patterns are, only in capitals: its small letters by fax are
     * blots that take a worn typewriter's place, and its figures add nothing.  Whether a thin bar
     * survives the fax's rows depends on where it falls between them, so the smallest sizes of the
     * serif and the narrow sans, whose bars are a row or less, are drawn twice at other offsets,
     * and the two are drawn at 14 pt too, between the heading sizes. */
    static const std::vector<OdScanned> faces = {
        {"LiberationSansBold", 12, 200, 2, 0.42, 0.3, 1},
        {"LiberationSansBold", 16, 200, 2, 0.42, 0.3, 1},
        {"DejaVuSerifCondensedBold", 12, 200, 2, 0.42, 0.3, 1},
        {"DejaVuSerifCondensedBold", 16, 200, 2, 0.42, 0.3, 1},
        {"FreeSerifBold", 12, 200, 2, 0.42, 0.3, 2},
        {"FreeSerifBold", 16, 200, 2, 0.42, 0.3, 1},
        {"FreeSansBold", 12, 200, 2, 0.42, 0.3, 2, false, 0.82, true},
        {"FreeSansBold", 16, 200, 2, 0.42, 0.3, 1, false, 0.82, true},
        {"FreeSerifBold", 14, 200, 2, 0.42, 0.3, 1},
        {"FreeSansBold", 14, 200, 2, 0.42, 0.3, 1, false, 0.82, true},
    };
    return faces;
}

bool odRenderCondensed(const std::string& font, double em, const std::string& utf8, double width,
                       int margin, PackedPage* page, std::string* error) {
    constexpr int fine = 4;
    PackedPage drawn;
    if (!(width > 0 && width <= 1)) {
        if (error) *error = "bad width";
        return false;
    }
    if (!odRenderText(font, em * fine, utf8, 1, 0, &drawn, error)) return false;
    /* each pixel the ink share of fine / width columns by fine rows of the drawing */
    const double step = fine / width;
    const int columns = (int)std::ceil(drawn.columns / step), rows = (drawn.rows + fine - 1) / fine;
    *page = makeWhitePage(columns + 2 * margin, rows + 2 * margin);
    bool any = false;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++) {
            const int x0 = (int)std::lround(x * step),
                      x1 = std::min(drawn.columns, (int)std::lround((x + 1) * step));
            int ink = 0, all = 0;
            for (int fy = y * fine; fy < std::min(drawn.rows, (y + 1) * fine); fy++)
                for (int fx = x0; fx < x1; fx++)
                    ink += drawn.pixel(fx, fy), all++;
            if (all && 2 * ink >= all) setPixel(*page, x + margin, y + margin), any = true;
        }
    if (!any && error) *error = "nothing drawn";
    return any;
}

bool odRenderScanned(const std::string& font, const OdScanned& scan, const std::string& utf8,
                     int offset, uint64_t seed, PackedPage* page, std::string* error) {
    constexpr int fine = 4;
    const double em = scan.points / 72.0 * scan.dpi * fine;
    PackedPage drawn;
    if (!(scan.width > 0 && scan.width <= 1)) {
        if (error) *error = "bad width";
        return false;
    }
    if (!odRenderText(font, em, utf8, 1, 0, &drawn, error)) return false;
    if (scan.width < 1) {
        /* narrowed at the fine grid: each column black where half its span of the drawing is */
        const int columns = std::max(1, (int)std::ceil(drawn.columns * scan.width));
        PackedPage narrow = makeWhitePage(columns, drawn.rows);
        for (int x = 0; x < columns; x++) {
            const int x0 = std::min(drawn.columns - 1, (int)std::lround(x / scan.width)),
                      x1 = std::max(
                          x0 + 1, std::min(drawn.columns, (int)std::lround((x + 1) / scan.width)));
            for (int y = 0; y < drawn.rows; y++) {
                int ink = 0;
                for (int fx = x0; fx < x1; fx++)
                    ink += drawn.pixel(fx, y);
                if (2 * ink >= x1 - x0) setPixel(narrow, x, y);
            }
        }
        drawn = std::move(narrow);
    }
    /* a margin of two pixels of the result, and the glyph moved by the offset */
    const int dx = 2 * fine + offset % fine, dy = 2 * fine * scan.rowStep + offset / fine % fine;
    const int columns = (drawn.columns + dx + 2 * fine + fine - 1) / fine * fine;
    const int rows = (drawn.rows + dy + 2 * fine * scan.rowStep + fine * scan.rowStep - 1) /
                     (fine * scan.rowStep) * (fine * scan.rowStep);
    PackedPage big = makeWhitePage(columns, rows);
    for (int y = 0; y < drawn.rows; y++)
        for (int x = 0; x < drawn.columns; x++)
            if (drawn.pixel(x, y)) setPixel(big, x + dx, y + dy);
    PgScan s;
    s.fine = fine;
    s.rowStep = scan.rowStep;
    s.threshold = scan.threshold;
    s.blur = 0.25;
    s.noise = scan.noise;
    s.dpi = scan.dpi;
    *page = pgScanPage(big, s, seed);
    for (int y = 0; y < page->rows; y++)
        for (int b = 0; b < page->stride; b++)
            if (page->row(y)[b]) return true;
    if (error) *error = "nothing left";
    return false;
}

/* ---- the pattern maker ---- */

namespace {

struct Made {
    IcrPattern* pattern;
    size_t label; /* index into the label set */
};

/* Upright patterns, for every search or for upright text alone. */
bool upright(int16_t orient) {
    return orient == 0 || orient == ICR_UPRIGHT_ALONE;
}

bool sameCells(const IcrPattern* a, const IcrPattern* b) {
    return std::memcmp(a->cells, b->cells, sizeof a->cells) == 0;
}

std::string labelName(uint32_t code) {
    if (code > 0x20 && code < 0x7f) return std::string(1, (char)code);
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", (unsigned)code);
    return buf;
}

/* Sets the type word of a written pattern file to the reference type. */
bool markReference(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return false;
    const unsigned char type[2] = {0, ICR_TYPE_REFERENCE};
    bool ok = std::fseek(f, 6, SEEK_SET) == 0 && std::fwrite(type, 1, 2, f) == 2;
    return std::fclose(f) == 0 && ok;
}

} // namespace

std::vector<OdSize> odPatternSizes(const OdPatternOptions& options) {
    std::vector<OdSize> sizes;
    for (const OdFont& f : options.fonts.empty() ? odPatternFonts() : options.fonts) {
        bool scannedOnly = false;
        for (const OdFont& o : odScannedOnlyFonts())
            scannedOnly = scannedOnly || !std::strcmp(o.path, f.path);
        if (scannedOnly) continue;
        std::set<long> quarters;
        bool heading = false;
        for (const OdFont& h : odHeadingFonts())
            heading = heading || !std::strcmp(h.path, f.path);
        for (double mm : options.heightsMm)
            for (int dpi : options.dpis) {
                /* headings stand taller than the body (12 pt capitals at 200 dpi are 24
                 * pixels); the small bold glyphs, blots of the classifier's grid, lie near
                 * a thin glyph broken by a fax (a broken e read as a bold c) */
                if (heading && mm / 25.4 * dpi < 24) continue;
                double em = odEmForCapHeight(f.path, mm / 25.4 * dpi);
                if (em <= 0) return {};
                if (quarters.insert(std::lround(em * 4)).second)
                    sizes.push_back({f, std::lround(em * 4) / 4.0, mm, dpi});
            }
    }
    return sizes;
}

bool odMakePatternFile(const OdPatternOptions& options, const std::string& path,
                       std::vector<OdLabelReport>* report, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const std::vector<OdFont>& fonts = options.fonts.empty() ? odPatternFonts() : options.fonts;
    const std::vector<uint32_t>& labels = odLabelSet();
    std::vector<OdLabelReport> rep(labels.size());
    for (size_t i = 0; i < labels.size(); i++) {
        rep[i].code = labels[i];
        rep[i].bytes = odLabelBytes(labels[i], options.encoding);
    }
    int16_t zero = 0;
    if (!icrSearchAngles && !icrInit(&zero, 1)) return fail("out of memory");

    std::vector<OdSize> sizes = odPatternSizes(options);
    if (sizes.empty()) return fail("cannot load the pattern fonts");
    std::string sizeLines;
    for (const OdSize& s : sizes) {
        char line[160];
        std::snprintf(line, sizeof line, "size %s %.1f mm %d dpi em %.2f px\n", s.font.name, s.mm,
                      s.dpi, s.em);
        sizeLines += line;
    }

    /* the scanned renderings of the fonts made */
    std::vector<OdScanned> scanned;
    std::vector<OdScanned> scannedFaces = odScannedFaces();
    scannedFaces.insert(scannedFaces.end(), odScannedHeadingFaces().begin(),
                        odScannedHeadingFaces().end());
    size_t plainScanned = 0; /* the renderings before the heading faces' */
    if (options.scanned)
        for (const OdScanned& sc : scannedFaces)
            for (const OdFont& f : fonts)
                if (!std::strcmp(f.name, sc.font)) {
                    scanned.push_back(sc);
                    if (&sc - scannedFaces.data() < ptrdiff_t(odScannedFaces().size()))
                        plainScanned = scanned.size();
                    char line[256], width[32] = "", only[48] = "", full[48] = "";
                    if (sc.width < 1) std::snprintf(width, sizeof width, " width %.2f", sc.width);
                    if (sc.only) std::snprintf(only, sizeof only, " labels %s", sc.only);
                    if (*sc.fullScore)
                        std::snprintf(full, sizeof full, " full score %s", sc.fullScore);
                    std::snprintf(line, sizeof line,
                                  "scanned %s %.1f pt %d x %d dpi threshold %.2f noise %.2f "
                                  "copies %d%s%s%s%s%s%s\n",
                                  sc.font, sc.points, sc.dpi, sc.dpi / sc.rowStep, sc.threshold,
                                  sc.noise, sc.copies, sc.smallOnly ? " small letters" : "",
                                  sc.capitalsOnly ? " capitals" : "", width, only, full,
                                  sc.jBody ? " j body" : "");
                    sizeLines += line;
                }

    for (const OdCondensed& cd : odCondensedFaces())
        for (const OdFont& f : fonts)
            if (!std::strcmp(f.name, cd.font)) {
                char line[120];
                std::snprintf(line, sizeof line, "condensed %s width %.2f\n", cd.font, cd.width);
                sizeLines += line;
            }
    auto fontOf = [&](const OdScanned& sc) {
        const OdFont* font = nullptr;
        for (const OdFont& f : fonts)
            if (!std::strcmp(f.name, sc.font)) font = &f;
        return font;
    };
    /* whether the points span at least 0.8 of the clean glyph's width and height */
    auto wholeBox = [](const std::vector<OcrPoint>& points, std::pair<int, int> box) {
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const OcrPoint& p : points) {
            x0 = std::min(x0, double(p.x)), x1 = std::max(x1, double(p.x));
            y0 = std::min(y0, double(p.y)), y1 = std::max(y1, double(p.y));
        }
        return x1 - x0 + 1 >= 0.8 * box.first && y1 - y0 + 1 >= 0.8 * box.second;
    };

    std::vector<Made> made;
    auto freeMade = [&] {
        for (Made& m : made)
            icrFreePattern(m.pattern);
    };
    for (size_t li = 0; li < labels.size(); li++) {
        if (rep[li].bytes.empty()) continue;
        for (const OdSize& s : sizes) {
            PackedPage glyph;
            std::string why;
            if (!odRenderText(s.font.path, s.em, odUtf8(labels[li]), 1, 2, &glyph, &why)) {
                freeMade();
                return fail("cannot render " + labelName(labels[li]) + ": " + why);
            }
            std::vector<std::vector<OcrPoint>> pieces = odCutCharacters(glyph);
            if (pieces.size() != 1) {
                rep[li].pieces = true;
                continue;
            }
            /* turned text on drawings is set in the label faces; the faces of typed pages
             * stand upright, and their turned copies would only mislead a turned search */
            bool label = false, heading = false;
            for (const OdFont& f : odLabelFonts())
                label = label || std::string(f.path) == s.font.path;
            for (const OdFont& f : odHeadingFonts())
                heading = heading || std::string(f.path) == s.font.path;
            for (int q = 0; q < (label ? 4 : 1); q++) {
                std::vector<std::vector<OcrPoint>> turned =
                    q ? odCutCharacters(odTurn(glyph, q)) : pieces;
                IcrPattern* p =
                    turned.size() == 1 ? odMakePattern(turned[0], rep[li].bytes) : nullptr;
                if (!p) {
                    freeMade();
                    return fail("out of memory");
                }
                p->orient = (int16_t)(90 * q);
                if (heading) p->orient = ICR_UPRIGHT_ALONE;
                bool again = false;
                for (const Made& m : made) {
                    if (upright(m.pattern->orient) != upright(p->orient) ||
                        (!upright(p->orient) && m.pattern->orient != p->orient) ||
                        !sameCells(m.pattern, p))
                        continue;
                    if (m.label == li) {
                        again = true;
                        break;
                    }
                    std::vector<uint32_t>& a = rep[li].coincide;
                    std::vector<uint32_t>& b = rep[m.label].coincide;
                    if (std::find(a.begin(), a.end(), labels[m.label]) == a.end())
                        a.push_back(labels[m.label]);
                    if (std::find(b.begin(), b.end(), labels[li]) == b.end())
                        b.push_back(labels[li]);
                }
                if (again) {
                    icrFreePattern(p);
                    continue;
                }
                made.push_back({p, li});
                if (q == 0) rep[li].patterns++;
            }
        }
        /* A pattern for upright text alone (or, full, one every search meets), unless the label
         * has one of the same cells; false when out of memory. */
        auto keepUpright = [&](const std::vector<OcrPoint>& points, bool full) {
            IcrPattern* p = odMakePattern(points, rep[li].bytes);
            if (!p) return false;
            p->orient = full ? 0 : ICR_UPRIGHT_ALONE;
            for (const Made& m : made)
                if (upright(m.pattern->orient) && m.label == li && sameCells(m.pattern, p)) {
                    icrFreePattern(p);
                    return true;
                }
            made.push_back({p, li});
            rep[li].patterns++;
            return true;
        };
        /* The condensed drawings of heading faces, at the sizes of their face: letters and
         * figures only, since a mark drawn narrower takes another mark's shape (a shortened
         * hyphen read a bar broken off a slashed zero as one). */
        const bool alnum = labels[li] < 0x80 && std::isalnum((int)labels[li]);
        for (const OdCondensed& cd : odCondensedFaces())
            for (const OdSize& sz : sizes) {
                if (std::strcmp(sz.font.name, cd.font) || rep[li].pieces || !alnum) continue;
                PackedPage glyph;
                if (!odRenderCondensed(sz.font.path, sz.em, odUtf8(labels[li]), cd.width, 2, &glyph,
                                       nullptr))
                    continue;
                std::vector<std::vector<OcrPoint>> pieces = odCutCharacters(glyph);
                if (pieces.size() != 1) continue;
                if (!keepUpright(pieces[0], false)) {
                    freeMade();
                    return fail("out of memory");
                }
            }
        /* The scanned renderings: each glyph whole, as the engine joins the pieces of a
         * broken one into its cell before it reads it, and upright only, as typed pages
         * stand.  A rendering that lost a piece to the threshold still stands for its label. */
        /* the clean glyph's box at each scanned size: a rendering that lost a stroke whole
         * (the stem of a P, leaving a ring) stands for another glyph, and is left out */
        std::vector<std::pair<int, int>> clean;
        for (const OdScanned& sc : scanned) {
            PackedPage g;
            const double em = sc.points / 72.0 * sc.dpi;
            const bool drawn =
                odRenderText(fontOf(sc)->path, em, odUtf8(labels[li]), 1, 0, &g, nullptr);
            clean.push_back(drawn ? std::make_pair((int)std::lround(g.columns * sc.width), g.rows)
                                  : std::make_pair(0, 0));
        }
        for (const OdScanned& sc : scanned) {
            const size_t at = size_t(&sc - scanned.data());
            /* a mark of pieces is read from them (:, =); a worn i or j also whole, as the
             * fax's rows join its dot to the stem and the engine its pieces (a bold i is told
             * from an l by its waist instead) */
            if (rep[li].pieces &&
                (at >= plainScanned || !(labels[li] < 0x80 && std::isalpha((int)labels[li]))))
                continue;
            /* a bold w by fax fills in its vees and takes a typewriter's m at 300 dpi */
            if (labels[li] == 'w' && at >= plainScanned) continue;
            const OdFont* font = fontOf(sc);
            if (sc.smallOnly && !(labels[li] >= 'a' && labels[li] <= 'z')) continue;
            if (sc.capitalsOnly && !(labels[li] >= 'A' && labels[li] <= 'Z')) continue;
            if (sc.only && !(labels[li] < 0x80 && std::strchr(sc.only, (int)labels[li]))) continue;
            const bool full = labels[li] < 0x80 && std::strchr(sc.fullScore, (int)labels[li]);
            for (int k = 0; k < sc.copies; k++) {
                PackedPage glyph;
                std::string why;
                const uint64_t seed = (uint64_t)(li + 1) * 7919u + (uint64_t)k * 104729u +
                                      (uint64_t)(sc.points * 10) * 31u + (uint64_t)sc.rowStep;
                if (!odRenderScanned(font->path, sc, odUtf8(labels[li]), (k * 5 + 3) % 16, seed,
                                     &glyph, &why))
                    continue;
                std::vector<OcrPoint> points, body;
                const std::vector<std::vector<OcrPoint>> cut = odCutCharacters(glyph);
                for (const std::vector<OcrPoint>& piece : cut) {
                    points.insert(points.end(), piece.begin(), piece.end());
                    if (piece.size() > body.size()) body = piece;
                }
                if (sc.jBody && labels[li] == 'j' && cut.size() == 2 && body.size() >= 3 &&
                    !keepUpright(body, false)) {
                    freeMade();
                    return fail("out of memory");
                }
                if (points.size() < 3 || !wholeBox(points, clean[&sc - scanned.data()])) continue;
                if (!keepUpright(points, full)) {
                    freeMade();
                    return fail("out of memory");
                }
            }
        }
    }
    if (made.empty()) return fail("no pattern made");
    /* A glyph that a turn maps onto itself matches its upright pattern and a turned copy
     * equally; the candidate met first keeps a tie, and the set is searched in the reverse order
     * of the file: the upright patterns go last, so that such a glyph reads upright (most text
     * on a drawing is). */
    std::stable_partition(made.begin(), made.end(),
                          [](const Made& m) { return m.pattern->orient; });
    /* The writer puts the list's last record first, so that a set reads back in its order;
     * the list is linked back to front so that the file keeps the order the shipped data has
     * always had (the reader's order decides between patterns of equal scores). */
    for (size_t i = made.size() - 1; i > 0; i--)
        made[i].pattern->next = made[i - 1].pattern;
    made.front().pattern->next = nullptr;

    /* Both files are written under temporary names and renamed at the end, so that a failure
     * leaves neither; the engine's writer replaces an existing file only. */
    std::string patTmp = path + ".tmp", manifest = path + ".manifest", manTmp = manifest + ".tmp";
    auto failFiles = [&](const std::string& why) {
        std::remove(patTmp.c_str());
        std::remove(manTmp.c_str());
        return fail(why);
    };
    FILE* touch = std::fopen(patTmp.c_str(), "wb");
    if (!touch) {
        freeMade();
        return fail("cannot create " + path);
    }
    std::fclose(touch);
    int32_t count = 0;
    int w = icrWritePatternFile(patTmp.c_str(), &count, made.back().pattern);
    freeMade();
    if (w != ICR_FILE_OK || !markReference(patTmp)) return failFiles("cannot write " + path);

    FILE* m = std::fopen(manTmp.c_str(), "w");
    if (!m) return failFiles("cannot write " + manifest);
    std::fprintf(m,
                 "# zelrast pattern set: %d patterns, blur %d, file type %d; upright glyphs "
                 "orient 0, their quarter turns orient 90, 180 and 270\n",
                 (int)count, ICR_BLUR_EXTENT, ICR_TYPE_REFERENCE);
    std::fprintf(m, "encoding %s\n", options.encoding == OD_UTF8 ? "utf-8" : "cp1252");
    std::map<std::string, std::string> versions;
    for (const OdFont& f : fonts) {
        if (!versions.count(f.package)) versions[f.package] = odPackageVersion(f.package);
        std::fprintf(m, "font %s %s %s %s\n", f.name, f.path, f.package,
                     versions[f.package].c_str());
    }
    std::fputs(sizeLines.c_str(), m);
    for (const OdLabelReport& r : rep) {
        std::string hex;
        for (unsigned char b : r.bytes) {
            char h[4];
            std::snprintf(h, sizeof h, "%02x", b);
            hex += h;
        }
        std::fprintf(m, "label %s %s patterns %d\n", labelName(r.code).c_str(),
                     hex.empty() ? "-" : hex.c_str(), r.patterns);
    }
    for (const OdLabelReport& r : rep)
        if (r.pieces) std::fprintf(m, "pieces %s\n", labelName(r.code).c_str());
    for (size_t i = 0; i < rep.size(); i++)
        for (uint32_t other : rep[i].coincide)
            if (other > rep[i].code)
                std::fprintf(m, "coincide %s %s\n", labelName(rep[i].code).c_str(),
                             labelName(other).c_str());
    bool ok = !std::ferror(m);
    ok = std::fclose(m) == 0 && ok;
    if (!ok || std::rename(patTmp.c_str(), path.c_str()) != 0)
        return failFiles("cannot write " + manifest);
    if (std::rename(manTmp.c_str(), manifest.c_str()) != 0) {
        std::remove(path.c_str());
        return failFiles("cannot write " + manifest);
    }
    if (report) *report = rep;
    return true;
}

/* ---- the touching references ---- */

const std::vector<uint32_t>& odReferenceLabels() {
    static const std::vector<uint32_t> labels = [] {
        std::vector<uint32_t> l;
        for (char c = 'A'; c <= 'Z'; c++)
            l.push_back((uint8_t)c);
        for (char c = '0'; c <= '9'; c++)
            l.push_back((uint8_t)c);
        for (const char* p = "acdehmnorstux"; *p; p++)
            l.push_back((uint8_t)*p);
        return l;
    }();
    return labels;
}

bool odWriteReferences(const std::string& folder, const OdFont& font, double capPx,
                       std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    double em = odEmForCapHeight(font.path, capPx);
    if (em <= 0) return fail(std::string("cannot load the font ") + font.path);
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line,
                  "# zeltext.srf: touching-character references made by ocrmkref.\n"
                  "# font %s (%s, %s %s), capital height %.0f pixels, one bit deep.\n",
                  font.name, font.path, font.package, odPackageVersion(font.package).c_str(),
                  capPx);
    text += line;
    for (uint32_t code : odReferenceLabels()) {
        PackedPage g;
        std::string why;
        if (!odRenderText(font.path, em, odUtf8(code), 1, 0, &g, &why))
            return fail("cannot render a reference: " + why);
        if (g.columns >= REF_IMAGE_COLS || g.rows > REF_IMAGE_ROWS)
            return fail("a reference is larger than the matcher's image");
        std::snprintf(line, sizeof line, "-\n'%c'\n: %d\n", (char)code, g.rows);
        text += line;
        for (int y = 0; y < g.rows; y++) {
            std::string row = "|";
            for (int x = 0; x < g.columns; x++)
                row += g.pixel(x, y) ? '*' : ' ';
            row.erase(row.find_last_not_of(' ') + 1);
            text += row + "\n";
        }
    }
    auto put = [&](const std::string& name, const std::string& body) {
        std::string path = folder + "/" + name, tmp = path + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f) return false;
        bool ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
        ok = std::fclose(f) == 0 && ok;
        return (ok && std::rename(tmp.c_str(), path.c_str()) == 0) ||
               (std::remove(tmp.c_str()), false);
    };
    std::snprintf(line, sizeof line, "%g\n%g\n", REF_DEFAULT_PENALTY, REF_DEFAULT_WEIGHT);
    if (!put("zeltext.srf", text) || !put("zeltext.cfg", line))
        return fail("cannot write into " + folder);
    return true;
}

/* ---- the word lists ---- */

const std::vector<std::string>& odDrawingWords() {
    static const std::vector<std::string> words = {
        "SECTION",     "DETAIL", "SCALE",     "TYP",      "DIA",       "RAD",       "REV",
        "REVISION",    "DATE",   "DRAWN",     "CHECKED",  "APPROVED",  "TITLE",     "SHEET",
        "DWG",         "NO",     "QTY",       "ITEM",     "PART",      "ASSY",      "ASSEMBLY",
        "MATERIAL",    "FINISH", "TOLERANCE", "UNLESS",   "OTHERWISE", "SPECIFIED", "DIMENSIONS",
        "IN",          "MM",     "INCH",      "THK",      "THRU",      "HOLE",      "HOLES",
        "EQ",          "SP",     "CSK",       "CBORE",    "DEEP",      "CHAMFER",   "FILLET",
        "MAX",         "MIN",    "NOM",       "REF",      "VIEW",      "ELEVATION", "PLAN",
        "FRONT",       "SIDE",   "TOP",       "BOTTOM",   "LEFT",      "RIGHT",     "WELD",
        "GALV",        "PAINT",  "STEEL",     "NOTES",    "NOTE",      "GENERAL",   "SEE",
        "BOLT",        "NUT",    "WASHER",    "PLATE",    "FLANGE",    "SHAFT",     "BEARING",
        "KEYWAY",      "THREAD", "PITCH",     "DATUM",    "SURFACE",   "ROUGHNESS", "BREAK",
        "EDGES",       "SHARP",  "REMOVE",    "BURRS",    "CL",        "CTR",       "CTRS",
        "PCD",         "OD",     "ID",        "SQ",       "HEX",       "HEAD",      "SCREW",
        "GRADE",       "CLASS",  "WEIGHT",    "KG",       "SIZE",      "FULL",      "HALF",
        "PROJECTION",  "FIRST",  "THIRD",     "ANGLE",    "ISSUE",     "FOR",       "CONSTRUCTION",
        "PRELIMINARY", "AS",     "BUILT",     "EXISTING", "NEW",       "PROPOSED",  "CONCRETE",
    };
    return words;
}

const std::vector<std::string>& odClassWords() {
    /* "\d" a digit, "\a" a letter, as the dictionary files write the classes */
    static const std::vector<std::string> words = {
        "\\d",
        "\\d\\d",
        "\\d\\d\\d",
        "\\d\\d\\d\\d",
        "\\d.\\d",
        "\\d.\\d\\d",
        "\\d\\d.\\d",
        "\\d\\d.\\d\\d",
        "\\d\\d\\d.\\d",
        "\\d\\d\\d.\\d\\d",
        "R\\d",
        "R\\d\\d",
        "R\\d.\\d",
        "M\\d",
        "M\\d\\d",
        "\\dX",
        "\\d\\dX",
        "H\\d",
        "h\\d",
        "\\d:\\d",
        "\\d:\\d\\d",
        "\\a-\\d\\d\\d\\d-\\a",
        "\\a\\d",
        "\\a\\d\\d",
        "\\d\\d\\d\\d-\\d\\d-\\d\\d",
        "\\d\\d/\\d\\d/\\d\\d\\d\\d",
        "\\d\\d%",
        "\\d%",
    };
    return words;
}

bool odWriteWordLists(const std::string& wordsPath, const std::string& generalPath,
                      const std::string& drawingPath, long* general, long* drawing,
                      std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    FILE* in = std::fopen(wordsPath.c_str(), "r");
    if (!in) return fail("cannot read " + wordsPath);
    std::set<std::string> words;
    std::string line;
    while (pgReadLine(in, &line)) {
        /* letters only: possessives and accented words have no place in drawing text */
        bool letters = !line.empty() && line.size() <= LEX_MAX_WORD;
        for (char c : line)
            letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        if (!letters) continue;
        /* as written, in capitals (drawing text) and capitalised (the first word of a note) */
        words.insert(line);
        std::string upper = line;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        words.insert(upper);
        words.insert(upper.substr(0, 1) + line.substr(1));
    }
    std::fclose(in);
    if (words.empty()) return fail("no word in " + wordsPath);
    auto put = [](const std::string& path, const std::vector<std::string>& list) {
        std::string tmp = path + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f) return false;
        bool ok = true;
        for (const std::string& w : list)
            ok = ok && std::fprintf(f, "%s\n", w.c_str()) > 0;
        ok = std::fclose(f) == 0 && ok;
        return (ok && std::rename(tmp.c_str(), path.c_str()) == 0) ||
               (std::remove(tmp.c_str()), false);
    };
    std::vector<std::string> drawingList = odDrawingWords();
    drawingList.insert(drawingList.end(), odClassWords().begin(), odClassWords().end());
    if (!put(generalPath, std::vector<std::string>(words.begin(), words.end())))
        return fail("cannot write " + generalPath);
    if (!put(drawingPath, drawingList)) return fail("cannot write " + drawingPath);
    if (general) *general = (long)words.size();
    if (drawing) *drawing = (long)drawingList.size();
    return true;
}

/* Pairs the classifier reads for one another, with the similarity (0 to 100) that exchanging
 * them keeps: case pairs that differ mainly in size look alike once every character is scaled
 * to one grid, and the vertical strokes differ by serifs that a small scan loses. */
const struct {
    char a, b;
    int similarity;
} kLookAlikes[] = {
    {'c', 'C', 90}, {'k', 'K', 90}, {'o', 'O', 90}, {'o', '0', 90}, {'p', 'P', 90},
    {'s', 'S', 90}, {'u', 'U', 90}, {'v', 'V', 90}, {'w', 'W', 90}, {'x', 'X', 90},
    {'z', 'Z', 90}, {'l', 'I', 90}, {'l', '1', 90}, {'l', '|', 90}, {'I', '|', 90},
};

bool odWriteCostFile(const std::string& path, std::string* error) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    bool ok = f != nullptr;
    for (const auto& p : kLookAlikes)
        ok = ok && std::fprintf(f, "S(%c,%c)=%d\n", p.a, p.b, p.similarity) > 0;
    if (f) ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    std::remove(tmp.c_str());
    if (error) *error = "cannot write " + path;
    return false;
}
