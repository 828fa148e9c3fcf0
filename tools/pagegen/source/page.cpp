/*
 * page.cpp - the entry: checks a page description, sizes the page, runs the kind's page maker and
 * the noise, and totals the truth.
 *
 *   pgMakePage, pgLayerStream, pgKindName, pgKindFromName, pgPaperName, pgPaperFromName,
 *   pgLayerName
 *
 * Every argument is checked before anything is drawn, so a bad description costs nothing and leaves
 * the caller's page empty.  The text kinds stand upright on their paper; the upward kind
 * composes on the paper turned a quarter and stands it up, so its rows run bottom to top.
 */
#include "pagegen_internal.h"
#include "paint.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

struct Paper {
    const char* name;
    double wideMm, highMm; /* as the kinds draw on it */
};

constexpr Paper kPapers[] = {
    {"default", 0, 0}, {"a4", 210, 297}, {"letter", 215.9, 279.4},
    {"a3", 420, 297},  {"a1", 841, 594},
};
static_assert(sizeof kPapers / sizeof kPapers[0] == PG_PAPER_COUNT, "one row per paper");

struct KindRow {
    const char* name;
    int paper;        /* the default paper */
    const char* font; /* the default font file */
};

/* The default fonts come with the Debian font packages the build installs. */
constexpr KindRow kKinds[] = {
    {"text", PG_PAPER_A4, "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
    {"drawing", PG_PAPER_A3, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"lines", PG_PAPER_A3, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"vertical", PG_PAPER_A4, "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
};
static_assert(sizeof kKinds / sizeof kKinds[0] == PG_KIND_COUNT, "one row per kind");

constexpr const char* kLayerNames[] = {"text", "lines", "noise"};
static_assert(sizeof kLayerNames / sizeof kLayerNames[0] == PG_LAYER_COUNT, "one per layer");

/* Limits that keep a page to what a scan can be and its arithmetic to int. */
constexpr int kMinDpi = 50, kMaxDpi = 1200, kMaxSide = 100000;
constexpr double kMaxPixels = 1.2e9, kMaxDensity = 1000, kMaxPatches = 1000;

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

bool badText(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

/* The description's errors in the order they are checked; empty when the description is sound. */
std::string checkSpec(const PgSpec& s) {
    if (s.kind < 0 || s.kind >= PG_KIND_COUNT) return "unknown page kind";
    if (s.paper < 0 || s.paper >= PG_PAPER_COUNT) return "unknown paper";
    if (s.dpi < kMinDpi || s.dpi > kMaxDpi) return "dpi must lie in 50 to 1200";
    if (!std::isfinite(s.angle) || std::fabs(s.angle) > 45)
        return "angle must be a number of degrees in -45 to 45";
    if ((s.columns == 0) != (s.rows == 0) || s.columns < 0 || s.rows < 0 || s.columns > kMaxSide ||
        s.rows > kMaxSide)
        return "size must be two sides of 1 to 100000 pixels, or none";
    if (!(s.speckDensity >= 0 && s.speckDensity <= kMaxDensity))
        return "speck density must lie in 0 to 1000 a square inch";
    if (s.noisePatches < 0 || s.noisePatches > kMaxPatches)
        return "noise patches must lie in 0 to 1000";
    if (!(s.pointSize == 0 || (s.pointSize >= 2 && s.pointSize <= 200)))
        return "point size must lie in 2 to 200";
    if (s.textColumns != 1 && s.textColumns != 2) return "text columns must be 1 or 2";
    for (const std::string& l : s.lines)
        if (badText(l)) return "a text line holds a line break";
    for (const std::string& w : s.words)
        if (w.empty() || badText(w)) return "a word is empty or holds a line break";
    return "";
}

} // namespace

PgRandom pgLayerStream(uint64_t seed, int layer) {
    /* odd constants apart, so the streams never run in step */
    static const uint64_t kSalt[PG_LAYER_COUNT] = {0x7465787400000001ull, 0x6c696e6500000003ull,
                                                   0x6e6f697365000005ull};
    PgRandom r(seed ^ kSalt[layer]);
    r.next();
    return r;
}

/* The page maker behind pgMakePage, which catches a failed allocation. */
static bool makePage(const PgSpec& spec, PgPage* page, std::string* error) {
    int columns = spec.columns, rows = spec.rows;
    if (!columns) {
        const Paper& p = kPapers[spec.paper ? spec.paper : kKinds[spec.kind].paper];
        columns = (int)std::lround(p.wideMm / 25.4 * spec.dpi);
        rows = (int)std::lround(p.highMm / 25.4 * spec.dpi);
    }
    if ((double)columns * rows > kMaxPixels) return fail(error, "page too large");
    std::string why;
    PgFont font = pgOpenFont(spec.font.empty() ? kKinds[spec.kind].font : spec.font, &why);
    if (!font) return fail(error, why);

    PgPage& pg = *page;
    for (PackedPage& l : pg.layers)
        l = makeWhitePage(columns, rows);
    PgTruth& t = pg.truth;
    t.kind = spec.kind;
    t.seed = spec.seed;
    t.dpi = spec.dpi;
    t.columns = columns;
    t.rows = rows;
    t.angle = spec.angle;
    t.turn = spec.kind == PG_KIND_VERTICAL ? 90 : 0;

    PgCanvas canvas;
    canvas.page = &pg;
    canvas.dpi = spec.dpi;
    canvas.font = font.get();
    canvas.uColumns = t.turn ? rows : columns;
    canvas.vRows = t.turn ? columns : rows;
    canvas.frame = PgFrame(canvas.uColumns, canvas.vRows, columns, rows, spec.angle + t.turn);
    PgRandom textRng = pgLayerStream(spec.seed, PG_LAYER_TEXT);
    PgRandom lineRng = pgLayerStream(spec.seed, PG_LAYER_LINES);
    PgRandom noiseRng = pgLayerStream(spec.seed, PG_LAYER_NOISE);
    if (spec.kind == PG_KIND_TEXT || spec.kind == PG_KIND_VERTICAL)
        pgComposeText(canvas, spec, textRng);
    else
        pgComposeSheet(canvas, spec, lineRng, textRng);
    pgScatterSpecks(pg, spec, noiseRng);

    pg.image = makeWhitePage(columns, rows);
    for (int i = 0; i < PG_LAYER_COUNT; i++) {
        clearPadding(pg.layers[i]);
        t.layerPixels[i] = countBlack(pg.layers[i]);
        for (size_t k = 0; k < pg.image.bits.size(); k++)
            pg.image.bits[k] |= pg.layers[i].bits[k];
    }
    t.inkPixels = countBlack(pg.image);
    return true;
}

bool pgMakePage(const PgSpec& spec, PgPage* page, std::string* error) {
    if (!page) return fail(error, "no page to fill");
    *page = PgPage();
    std::string bad = checkSpec(spec);
    if (!bad.empty()) return fail(error, bad);
    try {
        if (makePage(spec, page, error)) return true;
    } catch (const std::bad_alloc&) {
        fail(error, "out of memory");
    }
    *page = PgPage();
    return false;
}

const char* pgKindName(int kind) {
    return kind >= 0 && kind < PG_KIND_COUNT ? kKinds[kind].name : nullptr;
}

int pgKindFromName(const std::string& name) {
    for (int i = 0; i < PG_KIND_COUNT; i++)
        if (name == kKinds[i].name) return i;
    return -1;
}

const char* pgPaperName(int paper) {
    return paper >= 0 && paper < PG_PAPER_COUNT ? kPapers[paper].name : nullptr;
}

int pgPaperFromName(const std::string& name) {
    for (int i = 0; i < PG_PAPER_COUNT; i++)
        if (name == kPapers[i].name) return i;
    return -1;
}

const char* pgLayerName(int layer) {
    return layer >= 0 && layer < PG_LAYER_COUNT ? kLayerNames[layer] : nullptr;
}
