/*
 * fontfile.h - the font file the platform's font configuration gives for a family.
 *
 * Test and benchmark equipment only: the peers render with FreeType straight from the file the
 * font engine stand-in matches, so both sides draw with the same face.
 */
#ifndef ZELRAST_TESTSUPPORT_FONTFILE_H
#define ZELRAST_TESTSUPPORT_FONTFILE_H

#include <fontconfig/fontconfig.h>

#include <string>

// The path of the best match for the family ("" when none); the configuration loaded for the
// look-up is released again, so no state is left behind.
inline std::string fontFile(const char* family) {
    FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r;
    FcPattern* m = FcFontMatch(config, p, &r);
    FcChar8* file = nullptr;
    std::string out;
    if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch)
        out = reinterpret_cast<const char*>(file);
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(p);
    FcConfigDestroy(config);
    return out;
}

#endif
