/*
 * command.cpp - the pagegen program's command line: options into a PgSpec, and the run that
 * writes one page and its truth file.
 *
 *   pgParseCommand, pgRunCommand, pgUsage
 *
 * Numbers must be whole: "3oo", "1e999" or "nan" are refused, not read as far as they go.
 */
#include "pagegen_command.h"
#include "pagegen_internal.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Turns the argument list into a PgCommand and then carries it out. pgParseCommand walks the
// arguments once, passes values to the small converters in the unnamed namespace and stops at the
// first failure with a message. Limits such as the dpi range are left to pgMakePage, which checks
// the finished spec. pgRunCommand relies on a successful parse, because the file format and the
// truth file's name are settled only in its last steps.
const char pgUsage[] =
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
    "  --text-columns 1|2                  running text in one or two columns (1)\n"
    "  --font FILE                         a TrueType or OpenType font file\n"
    "  --words FILE                        vocabulary of the running text, a word a line\n"
    "  --lines FILE                        rows of text to set in order, a row a line\n"
    "  --truth FILE                        the truth file (OUT's name with .truth.txt)\n";

namespace {

// Ignores case, so "PAGE.TIF" ends with ".tif". The length test must come first, or the pointer
// would start before a short string.
bool endsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

bool parseDouble(const char* s, double* v) {
    char* e = nullptr;
    // strtod sets errno on failure but does not clear it on success, so an old error would refuse
    // a good number.
    errno = 0;
    *v = strtod(s, &e);
    // In turn: no digits at all, trailing characters, out of range as in "1e999", and "inf" or
    // "nan", which strtod accepts without an error.
    return e != s && *e == 0 && errno == 0 && std::isfinite(*v);
}

bool parseInt(const char* s, int* v) {
    char* e = nullptr;
    errno = 0;
    long n = strtol(s, &e, 10);
    *v = (int)n;
    // Where long is wider than int, *v has already been cut to int, so it means nothing when this
    // returns false.
    return e != s && *e == 0 && errno == 0 && n >= -2147483647L && n <= 2147483647L;
}

// Base 0 accepts hexadecimal and octal too: "0x10" is 16 and "010" is 8. A leading minus is
// refused because strtoull would wrap "-1" to 18446744073709551615.
bool parseSeed(const char* s, uint64_t* v) {
    char* e = nullptr;
    errno = 0;
    if (*s == '-') return false;
    *v = strtoull(s, &e, 0);
    return e != s && *e == 0 && errno == 0;
}

/* COLUMNSxROWS, both positive. */
bool parseSize(const char* s, int* columns, int* rows) {
    // Splits at the first x, so "800x600x2" leaves "600x2", which parseInt refuses.
    const char* x = strchr(s, 'x');
    if (!x) return false;
    std::string left(s, x);
    return parseInt(left.c_str(), columns) && parseInt(x + 1, rows) && *columns > 0 && *rows > 0;
}

/* The lines of a text file, without their line ends; false when it cannot be read. */
bool readLines(const char* path, bool skipEmpty, std::vector<std::string>* out) {
    FILE* f = fopen(path, "r");
    if (!f) return false;
    std::string line;
    while (pgReadLine(f, &line))
        if (!(skipEmpty && line.empty())) out->push_back(line);
    // pgReadLine's false ends the loop; ferror tells a failed read from the end of the file, and
    // must be asked before fclose.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

} // namespace

bool pgParseCommand(int argc, const char* const* argv, PgCommand* cmd, std::string* error) {
    *cmd = PgCommand();
    PgSpec& spec = cmd->spec;
    auto fail = [error](const std::string& why) {
        *error = why;
        return false;
    };
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--noise") {
            // Shares its field with --speck-density, so whichever comes later wins.
            spec.speckDensity = PG_SALT_DENSITY;
            continue;
        }
        if (a.rfind("--", 0) != 0) {
            if (!cmd->out.empty()) return fail("one output file only");
            cmd->out = a;
            continue;
        }
        // Tested before the name is looked up, so an unknown option in last place is reported as
        // missing its value.
        if (i + 1 >= argc) return fail("missing value of " + a);
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--kind") {
            ok = (spec.kind = pgKindFromName(v)) >= 0;
        } else if (a == "--paper") {
            // Refuses -1 for an unknown name and also 0, the "default" row of the paper table.
            ok = (spec.paper = pgPaperFromName(v)) > 0;
        } else if (a == "--size") {
            ok = parseSize(v, &spec.columns, &spec.rows);
        } else if (a == "--dpi") {
            ok = parseInt(v, &spec.dpi);
        } else if (a == "--angle") {
            ok = parseDouble(v, &spec.angle);
        } else if (a == "--seed") {
            ok = parseSeed(v, &spec.seed);
        } else if (a == "--speck-density") {
            ok = parseDouble(v, &spec.speckDensity);
        } else if (a == "--noise-patches") {
            ok = parseInt(v, &spec.noisePatches);
        } else if (a == "--point-size") {
            ok = parseDouble(v, &spec.pointSize);
        } else if (a == "--text-columns") {
            ok = parseInt(v, &spec.textColumns);
        } else if (a == "--font") {
            spec.font = v;
        } else if (a == "--words") {
            // Blank lines are dropped because checkSpec refuses an empty word; --lines keeps them.
            // A repeated option adds to the list.
            ok = readLines(v, true, &spec.words) && !spec.words.empty();
        } else if (a == "--lines") {
            ok = readLines(v, false, &spec.lines) && !spec.lines.empty();
        } else if (a == "--truth") {
            cmd->truth = v;
        } else {
            return fail("unknown option " + a);
        }
        if (!ok) return fail("bad value of " + a + ": " + v);
    }
    if (cmd->out.empty()) return fail("no output file");
    cmd->tiff = endsWith(cmd->out, ".tif") || endsWith(cmd->out, ".tiff");
    if (!cmd->tiff && !endsWith(cmd->out, ".pbm"))
        return fail("the output must end in .tif, .tiff or .pbm");
    // The extension check above guarantees a dot: "out/page.tif" gives "out/page.truth.txt".
    if (cmd->truth.empty()) cmd->truth = cmd->out.substr(0, cmd->out.rfind('.')) + ".truth.txt";
    return true;
}

bool pgRunCommand(const PgCommand& cmd, std::string* error) {
    PgPage page;
    // The chain stops at the first failure, so the truth is written only after the page file has
    // succeeded.
    return pgMakePage(cmd.spec, &page, error) &&
           (cmd.tiff ? pgWriteTiff(page.image, cmd.spec.dpi, cmd.out, error)
                     : pgWritePbm(page.image, cmd.out, error)) &&
           pgWriteTruth(page.truth, cmd.truth, error);
}
