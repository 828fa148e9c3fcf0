/*
 * vqparams.cpp - the parameter file of the dump tool and the quality run, and PBM reading.
 *
 *   vqReadParams, vqParseParams, vqReadPbm
 */
#include "vqconvert.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Gives false in every case, so a parser can set the message and leave in one return statement;
// error may be null.
bool paramFail(std::string* error, int line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

/* Integer keys and where they go. */
struct IntKey {
    const char* name;
    // A pointer to member lets one loop fill whichever int field the key names, so a new integer
    // key needs only a row in the table below.
    int VqParams::*field;
};
const IntKey kIntKeys[] = {
    {"ortho_use_width", &VqParams::orthoUseWidth},
    {"grid_use_width", &VqParams::gridUseWidth},
    {"composed_segments", &VqParams::composedSegments},
    {"promote_alignments", &VqParams::promoteAlignments},
    {"arrowheads", &VqParams::arrowheads},
    {"estimate_spacing", &VqParams::estimateSpacing},
    {"dashed_lines", &VqParams::dashedLines},
    {"align_tolerance", &VqParams::alignTolerance},
    {"map", &VqParams::map},
};

} // namespace

// Values go straight into *params as each line is read: keys absent from the text keep what the
// caller had, a repeated key overwrites (rectify appends), and on failure the earlier lines stay
// applied.
bool vqParseParams(const std::string& text, VqParams* params, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); number++) {
        // Blank and comment-only lines are skipped below but still counted, so the number in an
        // error matches the file.
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::string key;
        if (!(in >> key)) continue;
        bool ok = false, known = false;
        if (key == "ortho_tolerance" || key == "grid_tolerance" || key == "dpi" ||
            key == "max_line_width" || key == "smoothing") {
            double v;
            known = true;
            ok = (bool)(in >> v) && std::isfinite(v) && v >= 0 && v <= 65535;
            // The last arm stands for grid_tolerance, the only key left of the five admitted
            // above; a key added to that test needs its own arm here.
            if (ok)
                (key == "dpi"               ? params->dpi
                 : key == "ortho_tolerance" ? params->orthoTolerance
                 : key == "max_line_width"  ? params->maxLineWidth
                 : key == "smoothing"       ? params->smoothing
                                            : params->gridTolerance) = v;
        } else if (key == "pens") {
            // The ninth slot exists to catch a list that is too long: nine values give n = 9,
            // which the n <= 8 test refuses.
            double v[9];
            int n = 0;
            known = ok = true;
            while (ok && n < 9 && in >> v[n])
                ok = std::isfinite(v[n]) && v[n] >= 0 && v[n] <= 65535, n++;
            // A malformed token also ends the loop and leaves the stream failed, so the
            // trailing-text check below could not see it; eof() tells "pens 3 5" from "pens 3 ?".
            ok = ok && n >= 1 && n <= 8 && in.eof();
            for (int i = 0; ok && i < 8; i++)
                params->pens[i] = i < n ? v[i] : 0;
        } else if (key == "units") {
            std::string u;
            known = true;
            ok = (bool)(in >> u) && (u == "I" || u == "M" || u == "P");
            if (ok) params->units = u[0];
        } else if (key == "rectify") {
            double v[4];
            known = true;
            ok = (bool)(in >> v[0] >> v[1] >> v[2] >> v[3]);
            for (int i = 0; ok && i < 4; i++)
                ok = std::isfinite(v[i]);
            // Each rectify line appends its four numbers, so several lines accumulate in file
            // order.
            if (ok) params->rectify.insert(params->rectify.end(), v, v + 4);
        } else {
            for (const IntKey& k : kIntKeys)
                if (key == k.name) {
                    long v;
                    known = true;
                    ok = (bool)(in >> v) && v >= 0 && v <= 65535;
                    if (ok) params->*k.field = (int)v;
                }
        }
        if (!known) return paramFail(error, number, "unknown key " + key);
        std::string rest;
        // Catches leftovers too: for an integer key, "1.5" reads as 1 and leaves ".5" behind,
        // which is refused.
        if (!ok || (in >> rest)) return paramFail(error, number, "bad value for " + key);
    }
    return true;
}

bool vqReadParams(const std::string& path, VqParams* params, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::stringstream s;
    s << in.rdbuf();
    if (!vqParseParams(s.str(), params, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

// Here error must not be null, as every failure writes to it. *page is replaced once the header
// passes, so a short raster returns false with the page already overwritten.
bool vqReadPbm(const std::string& path, PackedPage* page, std::string* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return *error = "cannot open " + path, false;
    int head[2] = {0, 0};
    bool ok = fgetc(f) == 'P' && fgetc(f) == '4';
    for (int i = 0; ok && i < 2; i++) {
        int c;
        // Leaves c on the first character that is neither space nor comment, which must be the
        // number's first digit.
        while ((c = fgetc(f)) == '#' || isspace(c))
            if (c == '#')
                while ((c = fgetc(f)) != EOF && c != '\n') {
                }
        ok = c != EOF && isdigit(c);
        for (; ok && isdigit(c); c = fgetc(f))
            head[i] = head[i] * 10 + (c - '0');
        // The one whitespace character that ends the number is already consumed, so after the rows
        // the next byte is the first of the raster.
        ok = ok && head[i] > 0 && head[i] <= 65535 && isspace(c);
    }
    if (ok) {
        *page = makeWhitePage(head[0], head[1]);
        ok = fread(page->bits.data(), 1, page->bits.size(), f) == page->bits.size();
        if (ok && (page->columns & 7)) { /* padding bits are not pixels */
            // With 10 columns, 10 & 7 = 2 and the mask is 0xc0, keeping the two leftmost pixels of
            // the row's last byte.
            uint8_t keep = (uint8_t)(0xff << (8 - (page->columns & 7)));
            for (int y = 0; y < page->rows; y++)
                page->row(y)[page->stride - 1] &= keep;
        }
    }
    fclose(f);
    if (!ok) return *error = path + ": not a binary PBM of at most 65535 x 65535", false;
    return true;
}
