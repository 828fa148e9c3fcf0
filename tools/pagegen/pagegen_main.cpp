/*
 * pagegen_main.cpp - the command line over the page generator: one page and its truth file.
 *
 *   pagegen [options] OUT.tif|OUT.pbm
 *
 * Exit status 0 when both files are written, 1 when the page or a file fails, 2 for a bad
 * command line.  The same arguments write the same bytes on every run.
 */
#include "pagegen.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "usage: pagegen [options] OUT.tif|OUT.pbm\n"
    "  --kind text|drawing|lines|vertical  what the page holds (text)\n"
    "  --paper a4|letter|a3|a1             paper (a4 for text kinds, a3 for drawings)\n"
    "  --size COLUMNSxROWS                 this size in pixels instead of the paper's\n"
    "  --dpi N                             resolution, 50 to 1200 (300)\n"
    "  --angle DEGREES                     skew, counter-clockwise as seen, -45 to 45 (0)\n"
    "  --seed N                            picks the page among all of its kind (1)\n"
    "  --noise                             salt noise, 4 specks a square inch\n"
    "  --speck-density D                   salt noise, D specks a square inch\n"
    "  --noise-patches N                   N dense patches of specks\n"
    "  --point-size PT                     body text size (9 to 12 by the seed)\n"
    "  --font FILE                         a TrueType or OpenType font file\n"
    "  --words FILE                        vocabulary of the running text, a word a line\n"
    "  --lines FILE                        rows of text to set in order, a row a line\n"
    "  --truth FILE                        the truth file (OUT's name with .truth.txt)\n";

int usage(const char* why) {
    fprintf(stderr, "pagegen: %s\n%s", why, kUsage);
    return 2;
}

bool endsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

bool parseDouble(const char* s, double* v) {
    char* e = nullptr;
    errno = 0;
    *v = strtod(s, &e);
    return e != s && *e == 0 && errno == 0 && std::isfinite(*v);
}

bool parseInt(const char* s, int* v) {
    char* e = nullptr;
    errno = 0;
    long n = strtol(s, &e, 10);
    *v = (int)n;
    return e != s && *e == 0 && errno == 0 && n >= -2147483647L && n <= 2147483647L;
}

bool parseSeed(const char* s, uint64_t* v) {
    char* e = nullptr;
    errno = 0;
    if (*s == '-') return false;
    *v = strtoull(s, &e, 0);
    return e != s && *e == 0 && errno == 0;
}

/* The lines of a text file, without their line ends; false when it cannot be read. */
bool readLines(const char* path, bool skipEmpty, std::vector<std::string>* out) {
    FILE* f = fopen(path, "r");
    if (!f) return false;
    std::string line;
    for (int c = 0; c != EOF;) {
        line.clear();
        while ((c = fgetc(f)) != EOF && c != '\n')
            line += (char)c;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (c == EOF && line.empty()) break;
        if (!(skipEmpty && line.empty())) out->push_back(line);
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    PgSpec spec;
    std::string out, truthPath;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--noise") {
            spec.speckDensity = PG_SALT_DENSITY;
            continue;
        }
        if (a.rfind("--", 0) != 0) {
            if (!out.empty()) return usage("one output file only");
            out = a;
            continue;
        }
        if (i + 1 >= argc) return usage(("missing value of " + a).c_str());
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--kind")
            ok = (spec.kind = pgKindFromName(v)) >= 0;
        else if (a == "--paper")
            ok = (spec.paper = pgPaperFromName(v)) > 0;
        else if (a == "--size") {
            int end = 0;
            ok = sscanf(v, "%dx%d%n", &spec.columns, &spec.rows, &end) == 2 && !v[end] &&
                 spec.columns > 0 && spec.rows > 0;
        } else if (a == "--dpi")
            ok = parseInt(v, &spec.dpi);
        else if (a == "--angle")
            ok = parseDouble(v, &spec.angle);
        else if (a == "--seed")
            ok = parseSeed(v, &spec.seed);
        else if (a == "--speck-density")
            ok = parseDouble(v, &spec.speckDensity);
        else if (a == "--noise-patches")
            ok = parseInt(v, &spec.noisePatches);
        else if (a == "--point-size")
            ok = parseDouble(v, &spec.pointSize);
        else if (a == "--font")
            spec.font = v;
        else if (a == "--words")
            ok = readLines(v, true, &spec.words) && !spec.words.empty();
        else if (a == "--lines")
            ok = readLines(v, false, &spec.lines) && !spec.lines.empty();
        else if (a == "--truth")
            truthPath = v;
        else
            return usage(("unknown option " + a).c_str());
        if (!ok) return usage(("bad value of " + a + ": " + v).c_str());
    }
    if (out.empty()) return usage("no output file");
    bool tiff = endsWith(out, ".tif") || endsWith(out, ".tiff");
    if (!tiff && !endsWith(out, ".pbm")) return usage("the output must end in .tif, .tiff or .pbm");
    if (truthPath.empty()) truthPath = out.substr(0, out.rfind('.')) + ".truth.txt";

    PgPage page;
    std::string error;
    bool ok = pgMakePage(spec, &page, &error) &&
              (tiff ? pgWriteTiff(page.image, spec.dpi, out, &error)
                    : pgWritePbm(page.image, out, &error)) &&
              pgWriteTruth(page.truth, truthPath, &error);
    if (!ok) {
        fprintf(stderr, "pagegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
