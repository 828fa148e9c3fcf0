/*
 * ocrmkref.cpp - the reference maker: writes "zeltext.srf" (the touching-character references,
 * rendered from the first pattern font) and "zeltext.cfg" (the default matching parameters).
 *
 *   ocrmkref FOLDER [CAPITAL-HEIGHT-PIXELS]
 */
#include "ocrdata.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: ocrmkref FOLDER [CAPITAL-HEIGHT-PIXELS]\n");
        return 2;
    }
    /* a capital of 40 pixels leaves room below the matcher's 70 rows for the tallest glyphs */
    double cap = argc == 3 ? std::atof(argv[2]) : 40;
    if (!(cap >= 8 && cap <= 48)) {
        std::fprintf(stderr, "ocrmkref: the capital height must lie in 8 to 48 pixels\n");
        return 2;
    }
    std::string error;
    if (!odWriteReferences(argv[1], odPatternFonts().front(), cap, &error)) {
        std::fprintf(stderr, "ocrmkref: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
