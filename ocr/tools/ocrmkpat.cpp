/*
 * ocrmkpat.cpp - the pattern maker: renders the label set from the pattern fonts at the sizes
 * the text heights give at the resolutions, and writes the pattern file and its manifest.
 *
 *   ocrmkpat OUT.pat [--encoding utf-8|cp1252] [--heights MM,...] [--dpis DPI,...]
 *                    [--fonts NAME,...]
 */
#include "ocrdata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

// Empty items are dropped: "3,,5" gives 3 and 5, while "" or "," gives an empty list.
static std::vector<std::string> split(const char* s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

// Returns the exit status 2 for bad arguments, so that main can print and leave in one statement.
static int usage() {
    std::fprintf(stderr, "usage: ocrmkpat OUT.pat [--encoding utf-8|cp1252] [--heights MM,...] "
                         "[--dpis DPI,...] [--fonts NAME,...]\n");
    return 2;
}

int main(int argc, char** argv) {
    // The program name, OUT.pat and whole option-value pairs make argc even; "OUT.pat --heights"
    // gives 3 and is refused.
    if (argc < 2 || argc % 2 != 0) return usage();
    OdPatternOptions o;
    for (int i = 2; i + 1 < argc; i += 2) {
        const char* v = argv[i + 1];
        if (!std::strcmp(argv[i], "--encoding")) {
            if (!std::strcmp(v, "utf-8"))
                o.encoding = OD_UTF8;
            else if (!std::strcmp(v, "cp1252"))
                o.encoding = OD_CP1252;
            else
                return usage();
        } else if (!std::strcmp(argv[i], "--heights")) {
            // The given heights replace the defaults rather than add to them, so a repeated option
            // keeps its last list.
            o.heightsMm.clear();
            for (const std::string& s : split(v))
                o.heightsMm.push_back(std::atof(s.c_str()));
        } else if (!std::strcmp(argv[i], "--dpis")) {
            o.dpis.clear();
            for (const std::string& s : split(v))
                o.dpis.push_back(std::atoi(s.c_str()));
        } else if (!std::strcmp(argv[i], "--fonts")) {
            // Fonts add up over repeated options, in the order given; a list without names leaves
            // o.fonts as it was, and empty means all pattern fonts.
            for (const std::string& s : split(v)) {
                bool found = false;
                for (const OdFont& f : odPatternFonts())
                    if (s == f.name) o.fonts.push_back(f), found = true;
                if (!found) {
                    std::fprintf(stderr, "ocrmkpat: unknown font %s\n", s.c_str());
                    return 2;
                }
            }
        } else {
            return usage();
        }
    }
    // atof turns text without a number into 0, which fails here; the negated test also refuses
    // NaN, which h <= 0 || h > 100 would let through.
    for (double h : o.heightsMm)
        if (!(h > 0 && h <= 100)) return usage();
    for (int d : o.dpis)
        if (d < 50 || d > 1200) return usage();
    // An empty list passes both loops above unchecked, so "--dpis ," is caught only here.
    if (o.heightsMm.empty() || o.dpis.empty()) return usage();
    std::string error;
    std::vector<OdLabelReport> report;
    if (!odMakePatternFile(o, argv[1], &report, &error)) {
        std::fprintf(stderr, "ocrmkpat: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
