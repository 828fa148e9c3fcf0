/*
 * truth.cpp - the truth file: one record a line, a keyword first, so a harness in any
 * language can read it with a split.
 *
 *   pgWriteTruth, pgReadTruth
 *
 * The file begins "pagegen-truth 1"; lines starting with '#' are comments.  The header
 * records (kind, seed, dpi, size, angle, turn, layer, ink, specks) come first, then every
 * text row followed by its glyphs, every shape and every speck:
 *
 *   textline box X0 Y0 X1 Y1 baseline X0 Y0 X1 Y1 angle A em E glyphs N text STRING
 *   glyph U+XXXX box X0 Y0 X1 Y1
 *   line X0 Y0 X1 Y1 width W
 *   circle CX CY R width W
 *   arrow X0 Y0 X1 Y1 X2 Y2          (X0 Y0 the tip)
 *   speck box X0 Y0 X1 Y1 size N
 *
 * The text runs to the end of its line, spaces and all.  Numbers are written in the C
 * locale, coordinates to 1/10000 pixel.
 */
#include "pagegen_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kMagic = "pagegen-truth 1";

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

void writeBox(FILE* f, const PgBox& b) {
    fprintf(f, "box %d %d %d %d", b.x0, b.y0, b.x1, b.y1);
}

void writeBody(FILE* f, const PgTruth& t) {
    fprintf(f, "%s\n", kMagic);
    fprintf(f, "# angles in degrees counter-clockwise as seen; x to the right, y downward;\n"
               "# boxes are inclusive pixel ranges, points continuous (pixel x covers [x, x+1))\n");
    fprintf(f, "kind %s\nseed %llu\ndpi %d\nsize %d %d\nangle %.10g\nturn %d\n",
            pgKindName(t.kind) ? pgKindName(t.kind) : "unknown", (unsigned long long)t.seed, t.dpi,
            t.columns, t.rows, t.angle, t.turn);
    for (int i = 0; i < PG_LAYER_COUNT; i++)
        fprintf(f, "layer %s %lld\n", pgLayerName(i), t.layerPixels[i]);
    fprintf(f, "ink %lld\nspecks %lld %lld %lld %lld\n", t.inkPixels, t.specksBySize[1],
            t.specksBySize[2], t.specksBySize[3], t.specksBySize[4]);
    for (const PgTextLine& l : t.lines) {
        fprintf(f, "textline ");
        writeBox(f, l.box);
        fprintf(f, " baseline %.4f %.4f %.4f %.4f angle %.10g em %.4f glyphs %zu text %s\n",
                l.baseline[0], l.baseline[1], l.baseline[2], l.baseline[3], l.angle, l.emPixels,
                l.glyphs.size(), l.text.c_str());
        for (const PgGlyph& g : l.glyphs) {
            fprintf(f, "glyph U+%04X ", (unsigned)g.code);
            writeBox(f, g.box);
            fprintf(f, "\n");
        }
    }
    for (const PgShape& s : t.shapes) {
        if (s.kind == PG_SHAPE_LINE)
            fprintf(f, "line %.4f %.4f %.4f %.4f width %.4f\n", s.p[0], s.p[1], s.p[2], s.p[3],
                    s.width);
        else if (s.kind == PG_SHAPE_CIRCLE)
            fprintf(f, "circle %.4f %.4f %.4f width %.4f\n", s.p[0], s.p[1], s.p[2], s.width);
        else
            fprintf(f, "arrow %.4f %.4f %.4f %.4f %.4f %.4f\n", s.p[0], s.p[1], s.p[2], s.p[3],
                    s.p[4], s.p[5]);
    }
    for (const PgSpeck& s : t.specks) {
        fprintf(f, "speck ");
        writeBox(f, s.box);
        fprintf(f, " size %d\n", s.size);
    }
}

/* One record into the truth; false when the line is not a record this file can hold. */
bool readRecord(const char* line, PgTruth* t, size_t* glyphsLeft) {
    char word[16] = "";
    int n = 0;
    if (sscanf(line, "%15s %n", word, &n) != 1) return false;
    const char* rest = line + n;
    std::string key = word;
    int end = -1;
    if (*glyphsLeft && key != "glyph") return false;
    if (key == "kind") {
        t->kind = pgKindFromName(rest);
        return t->kind >= 0;
    }
    if (key == "seed") {
        char* e = nullptr;
        t->seed = strtoull(rest, &e, 10);
        return e != rest && *e == 0;
    }
    if (key == "dpi") return sscanf(rest, "%d %n", &t->dpi, &end) == 1 && !rest[end];
    if (key == "size")
        return sscanf(rest, "%d %d %n", &t->columns, &t->rows, &end) == 2 && !rest[end];
    if (key == "angle") return sscanf(rest, "%lf %n", &t->angle, &end) == 1 && !rest[end];
    if (key == "turn") return sscanf(rest, "%d %n", &t->turn, &end) == 1 && !rest[end];
    if (key == "ink") return sscanf(rest, "%lld %n", &t->inkPixels, &end) == 1 && !rest[end];
    if (key == "layer") {
        char name[16];
        long long count;
        if (sscanf(rest, "%15s %lld %n", name, &count, &end) != 2 || rest[end]) return false;
        for (int i = 0; i < PG_LAYER_COUNT; i++)
            if (!strcmp(name, pgLayerName(i))) return t->layerPixels[i] = count, true;
        return false;
    }
    if (key == "specks") {
        long long* c = t->specksBySize;
        return sscanf(rest, "%lld %lld %lld %lld %n", c + 1, c + 2, c + 3, c + 4, &end) == 4 &&
               !rest[end];
    }
    if (key == "textline") {
        PgTextLine l;
        PgBox& b = l.box;
        double* p = l.baseline;
        size_t glyphs = 0;
        if (sscanf(rest,
                   "box %d %d %d %d baseline %lf %lf %lf %lf angle %lf em %lf glyphs %zu text%n",
                   &b.x0, &b.y0, &b.x1, &b.y1, p, p + 1, p + 2, p + 3, &l.angle, &l.emPixels,
                   &glyphs, &end) != 11 ||
            end < 0 || (rest[end] != ' ' && rest[end] != 0))
            return false;
        l.text = rest[end] ? rest + end + 1 : "";
        *glyphsLeft = glyphs;
        t->lines.push_back(std::move(l));
        return true;
    }
    if (key == "glyph") {
        PgGlyph g;
        unsigned code;
        if (!*glyphsLeft ||
            sscanf(rest, "U+%x box %d %d %d %d %n", &code, &g.box.x0, &g.box.y0, &g.box.x1,
                   &g.box.y1, &end) != 5 ||
            rest[end])
            return false;
        g.code = code;
        t->lines.back().glyphs.push_back(g);
        --*glyphsLeft;
        return true;
    }
    PgShape s;
    double* p = s.p;
    if (key == "line") {
        s.kind = PG_SHAPE_LINE;
        if (sscanf(rest, "%lf %lf %lf %lf width %lf %n", p, p + 1, p + 2, p + 3, &s.width, &end) !=
                5 ||
            rest[end])
            return false;
    } else if (key == "circle") {
        s.kind = PG_SHAPE_CIRCLE;
        if (sscanf(rest, "%lf %lf %lf width %lf %n", p, p + 1, p + 2, &s.width, &end) != 4 ||
            rest[end])
            return false;
    } else if (key == "arrow") {
        s.kind = PG_SHAPE_ARROW;
        if (sscanf(rest, "%lf %lf %lf %lf %lf %lf %n", p, p + 1, p + 2, p + 3, p + 4, p + 5,
                   &end) != 6 ||
            rest[end])
            return false;
    } else if (key == "speck") {
        PgSpeck k;
        if (sscanf(rest, "box %d %d %d %d size %d %n", &k.box.x0, &k.box.y0, &k.box.x1, &k.box.y1,
                   &k.size, &end) != 5 ||
            rest[end])
            return false;
        t->specks.push_back(k);
        return true;
    } else {
        return false;
    }
    t->shapes.push_back(s);
    return true;
}

} // namespace

bool pgReadLine(FILE* f, std::string* line) {
    line->clear();
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n')
        *line += (char)c;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return c != EOF || !line->empty();
}

bool pgWriteTruth(const PgTruth& truth, const std::string& path, std::string* error) {
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return fail(error, "cannot create " + path);
    writeBody(f, truth);
    bool ok = !ferror(f);
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        remove(path.c_str());
        return fail(error, "cannot write " + path);
    }
    return true;
}

bool pgReadTruth(const std::string& path, PgTruth* truth, std::string* error) {
    if (!truth) return fail(error, "no truth to fill");
    *truth = PgTruth();
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return fail(error, "cannot open " + path);
    std::string line;
    size_t number = 0, glyphsLeft = 0;
    bool ok = true;
    while (ok && pgReadLine(f, &line)) {
        number++;
        if (number == 1)
            ok = line == kMagic;
        else if (!line.empty() && line[0] != '#')
            ok = line.find('\0') == std::string::npos &&
                 readRecord(line.c_str(), truth, &glyphsLeft);
    }
    bool readError = ferror(f);
    fclose(f);
    if (readError) return fail(error, "cannot read " + path);
    if (!ok) {
        *truth = PgTruth();
        return fail(error, path + ":" + std::to_string(number) + ": not a truth record");
    }
    if (number == 0 || glyphsLeft) {
        *truth = PgTruth();
        return fail(error, path + ": truth ends early");
    }
    return true;
}
