/*
 * touchtest.h - character images for the matcher tests: drawing, glyphs and the reference
 * file text that describes them.
 */
#ifndef ZELRAST_OCR_TESTS_TOUCHTEST_H
#define ZELRAST_OCR_TESTS_TOUCHTEST_H

#include "ocrtest.h"

#include <cstring>
#include <memory>

using CharImagePtr = std::unique_ptr<CharImage>;

inline CharImagePtr blankImage(int width, int height, const char* name = "") {
    CharImagePtr im(new CharImage);
    std::memset(im.get(), 0, sizeof(CharImage));
    std::strncpy(im->className, name, sizeof im->className - 1);
    im->width = width;
    im->height = height;
    return im;
}

inline void setPixel(CharImage* im, int col, int row) {
    im->pixels[col * REF_IMAGE_ROWS + row] = 1;
}

inline void fillBox(CharImage* im, int c0, int r0, int c1, int r1) {
    for (int c = c0; c <= c1; c++)
        for (int r = r0; r <= r1; r++)
            setPixel(im, c, r);
}

/* Glyphs of a blocky font, 12 wide and 20 high with strokes 3 thick. */
enum Glyph { GLYPH_O, GLYPH_T, GLYPH_L, GLYPH_V, GLYPH_COUNT };
constexpr int kGlyphWidth = 12, kGlyphHeight = 20;

inline void drawGlyph(CharImage* im, Glyph g, int x) {
    const int w = kGlyphWidth, h = kGlyphHeight;
    switch (g) {
    case GLYPH_O:
        fillBox(im, x, 0, x + w - 1, 2);
        fillBox(im, x, h - 3, x + w - 1, h - 1);
        fillBox(im, x, 0, x + 2, h - 1);
        fillBox(im, x + w - 3, 0, x + w - 1, h - 1);
        break;
    case GLYPH_T:
        fillBox(im, x, 0, x + w - 1, 2);
        fillBox(im, x + w / 2 - 1, 0, x + w / 2 + 1, h - 1);
        break;
    case GLYPH_L:
        fillBox(im, x, 0, x + 2, h - 1);
        fillBox(im, x, h - 3, x + w - 1, h - 1);
        break;
    case GLYPH_V:
        for (int r = 0; r < h; r++) {
            int off = r * (w / 2 - 1) / (h - 1);
            fillBox(im, x + off, r, x + off + 1, r);
            fillBox(im, x + w - 2 - off, r, x + w - 1 - off, r);
        }
        break;
    default:
        break;
    }
}

inline const char* glyphName(Glyph g) {
    static const char* names[] = {"O", "T", "L", "V"};
    return names[g];
}

inline CharImagePtr glyphImage(Glyph g) {
    CharImagePtr im = blankImage(kGlyphWidth, kGlyphHeight, glyphName(g));
    drawGlyph(im.get(), g, 0);
    return im;
}

/* The record of an image in the reference file: '*' for black, ' ' for white, a column c of
 * the image at position c + 1 (after the '|'). */
inline std::string srfRecord(const CharImage& im, const char* name) {
    std::string s = "------\n'" + std::string(name) + "'\n: 1\n";
    for (int r = 0; r < im.height; r++) {
        s += '|';
        for (int c = 0; c < im.width; c++)
            s += im.pixels[c * REF_IMAGE_ROWS + r] ? '*' : ' ';
        s += '\n';
    }
    return s;
}

inline bool sameFeatures(const RefPattern& a, const RefPattern& b) {
    if (a.count != b.count || a.stepsize != b.stepsize) return false;
    return std::memcmp(a.frames, b.frames, sizeof(RefFrame) * a.count) == 0;
}

struct FeaturesDeleter {
    void operator()(RefPattern* p) const { refFreeFeatures(p); }
};
using FeaturesPtr = std::unique_ptr<RefPattern, FeaturesDeleter>;

inline FeaturesPtr features(const CharImage& im) {
    return FeaturesPtr(refMakeFeatures(&im));
}

#endif
