/*
 * textpage.cpp - pages of running text: a heading and paragraphs of rows filled word by word
 * to the measure, or the caller's lines one per row.
 *
 *   pgComposeText, pgPickWord
 *
 * The upward kind is the same page composed on a landscape sheet that the canvas stands up, so
 * both share every rule here.  Margins, size and leading vary with the seed within what
 * printed pages use, so the text-size and row estimates meet more than one page.
 */
#include "pagegen_internal.h"

#include <algorithm>

/* The built-in vocabulary: common words of running text and of drawing notes. */
static const char* const kWords[] = {
    "the",        "of",          "and",      "to",        "in",        "is",        "for",
    "that",       "with",        "as",       "on",        "be",        "by",        "this",
    "are",        "from",        "at",       "or",        "an",        "which",     "it",
    "all",        "each",        "shall",    "must",      "may",       "not",       "where",
    "when",       "before",      "after",    "between",   "under",     "over",      "within",
    "drawing",    "sheet",       "scale",    "section",   "detail",    "elevation", "plan",
    "view",       "revision",    "approved", "checked",   "drawn",     "date",      "title",
    "number",     "material",    "finish",   "surface",   "tolerance", "diameter",  "radius",
    "thickness",  "length",      "width",    "height",    "depth",     "angle",     "centre",
    "line",       "edge",        "hole",     "bolt",      "nut",       "washer",    "plate",
    "bracket",    "flange",      "shaft",    "bearing",   "housing",   "cover",     "frame",
    "beam",       "column",      "wall",     "floor",     "roof",      "door",      "window",
    "stair",      "steel",       "concrete", "timber",    "aluminium", "copper",    "brass",
    "weld",       "joint",       "seam",     "thread",    "pitch",     "grade",     "class",
    "type",       "part",        "assembly", "unit",      "system",    "supply",    "return",
    "pipe",       "valve",       "pump",     "tank",      "duct",      "cable",     "tray",
    "panel",      "board",       "switch",   "socket",    "lamp",      "earth",     "ground",
    "level",      "datum",       "grid",     "axis",      "point",     "mark",      "note",
    "notes",      "general",     "specific", "standard",  "unless",    "otherwise", "stated",
    "dimensions", "millimetres", "metres",   "inches",    "remove",    "burrs",     "sharp",
    "edges",      "break",       "corners",  "paint",     "prime",     "coat",      "galvanise",
    "install",    "fix",         "secure",   "check",     "verify",    "site",      "contractor",
    "engineer",   "client",      "project",  "contract",  "issue",     "record",    "copy",
    "original",   "scan",        "archive",  "file",      "page",      "report",    "table",
    "figure",     "schedule",    "list",     "item",      "quantity",  "weight",    "load",
    "force",      "pressure",    "flow",     "rate",      "speed",     "power",     "voltage",
    "current",    "phase",       "circuit",  "control",   "signal",    "sensor",    "motor",
    "drive",      "gear",        "chain",    "belt",      "spring",    "pin",       "key",
    "slot",       "groove",      "chamfer",  "fillet",    "boss",      "rib",       "web",
    "clear",      "open",        "closed",   "upper",     "lower",     "left",      "right",
    "front",      "rear",        "side",     "top",       "bottom",    "inner",     "outer",
    "new",        "existing",    "proposed", "temporary", "permanent", "typical",   "similar",
    "opposite",   "hand",        "full",     "half",      "size",      "first",     "second",
    "third",      "final",       "minimum",  "maximum",   "nominal",   "actual",    "required",
};

const std::string& pgPickWord(const PgSpec& spec, PgRandom& rng) {
    static const std::vector<std::string> builtIn(std::begin(kWords), std::end(kWords));
    const std::vector<std::string>& w = spec.words.empty() ? builtIn : spec.words;
    return w[(size_t)rng.range(0, (int)w.size() - 1)];
}

std::string pgFillRow(PgCanvas& canvas, const PgSpec& spec, PgRandom& rng, double em, double room) {
    std::string row = pgPickWord(spec, rng);
    double used = canvas.measure(row, em), space = canvas.measure(" ", em);
    for (int n = 0; n < 1000; n++) { /* bounded even for a font without advances */
        const std::string& w = pgPickWord(spec, rng);
        double wide = canvas.measure(w, em);
        if (used + space + wide > room) return row;
        row += " " + w;
        used += space + wide;
    }
    return row;
}

/* A heading: two to five words, the first capitalised. */
static std::string pgHeading(const PgSpec& spec, PgRandom& rng) {
    std::string h;
    for (int n = rng.range(2, 5); n > 0; n--)
        h += (h.empty() ? "" : " ") + pgPickWord(spec, rng);
    if (!h.empty() && h[0] >= 'a' && h[0] <= 'z') h[0] = (char)(h[0] - 'a' + 'A');
    return h;
}

static void pgParagraphs(PgCanvas& canvas, const PgSpec& spec, PgRandom& rng, double em,
                         double lead, double left, double right, double v, double bottom);

void pgComposeText(PgCanvas& canvas, const PgSpec& spec, PgRandom& rng) {
    double small = std::min(canvas.uColumns, canvas.vRows);
    double margin = std::min(canvas.dpi * rng.between(0.75, 1.1), small / 8);
    double em = canvas.points(spec.pointSize > 0 ? spec.pointSize : rng.range(9, 12));
    double lead = em * rng.between(1.25, 1.5);
    double left = margin, right = canvas.uColumns - margin, bottom = canvas.vRows - margin;
    double v = margin + em;
    if (!spec.lines.empty()) {
        for (const std::string& line : spec.lines) {
            canvas.text(left, v, line, em);
            v += lead;
        }
        return;
    }
    if (spec.textColumns == 2) {
        /* two columns of paragraphs, a gutter of a third of an inch or three em apart */
        double gutter = std::max(canvas.dpi / 3.0, 3 * em), half = (right - left - gutter) / 2;
        pgParagraphs(canvas, spec, rng, em, lead, left, left + half, margin + em, bottom);
        pgParagraphs(canvas, spec, rng, em, lead, right - half, right, margin + em, bottom);
        return;
    }
    double big = em * 1.6;
    canvas.text(left, margin + big, pgHeading(spec, rng), big);
    pgParagraphs(canvas, spec, rng, em, lead, left, right, margin + big + 2 * lead, bottom);
}

/* Paragraphs of three to nine rows between left and right, from the baseline v down to
 * bottom: the first row indented, the last one short. */
static void pgParagraphs(PgCanvas& canvas, const PgSpec& spec, PgRandom& rng, double em,
                         double lead, double left, double right, double v, double bottom) {
    while (v <= bottom) {
        int rows = rng.range(3, 9);
        for (int i = 0; i < rows && v <= bottom; i++) {
            double indent = i == 0 ? 2 * em : 0;
            double room = right - left - indent;
            if (i + 1 == rows) room *= rng.between(0.3, 0.9); /* a paragraph's last row */
            canvas.text(left + indent, v, pgFillRow(canvas, spec, rng, em, room), em);
            v += lead;
        }
        v += lead * rng.between(0.4, 1.0);
    }
}
