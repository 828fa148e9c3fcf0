// gdi.cpp - the font engine stand-in: device contexts, logical fonts over FreeType faces that
// fontconfig finds, monochrome bitmaps, text output and pixel reads.
//
// A font keeps its logical request; SelectObject realises it for the context's mapping (an
// FT_Size of its own on a face shared by every font of the same file).  Text is laid out
// without kerning from the untransformed, x-stretched advances; each glyph is loaded under
// the font's matrix (stretch, synthetic slant, escapement) with its pen position as the
// delta, rendered in FreeType's monochrome mode and blitted with the device's y downwards.
#include "zelgdi.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

struct ZelGdiObject {
    int type;
    bool stock = false;
    ZelGdiDC* selectedIn = nullptr;
    explicit ZelGdiObject(int t) : type(t) {}
    virtual ~ZelGdiObject() = default;
};

namespace {

constexpr int kResolution = 96;
constexpr int kMaxBitmapSide = 32767;
constexpr int64_t kMaxBitmapBytes = int64_t(256) << 20;
constexpr int kMaxFontSize = 16384;    // pixels, either dimension
constexpr double kMaxExtent = 1 << 28; // pixels: sums of it stay inside int
constexpr int kDefaultCellHeight = 16;
constexpr double kSyntheticSlant = 0.2126; // FreeType's own oblique shear

struct Bitmap final : ZelGdiObject {
    int width, height, stride; // stride in bytes, a multiple of 2
    std::vector<uint8_t> bits; // 1 white, 0 black; most significant bit first
    Bitmap(int w, int h)
        : ZelGdiObject(OBJ_BITMAP), width(w), height(h), stride((w + 15) / 16 * 2) {
        bits.assign(size_t(stride) * size_t(h), 0);
    }
    void put(int x, int y, bool white) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t& b = bits[size_t(y) * stride + x / 8];
        uint8_t m = uint8_t(0x80 >> (x % 8));
        b = white ? uint8_t(b | m) : uint8_t(b & ~m);
    }
    bool white(int x, int y) const { return bits[size_t(y) * stride + x / 8] & (0x80 >> (x % 8)); }
    // Pixels x0 .. x1 - 1 of row y, clipped; whole bytes at once.
    void span(int y, int x0, int x1, bool white) {
        if (y < 0 || y >= height) return;
        x0 = std::max(x0, 0), x1 = std::min(x1, width);
        uint8_t* row = bits.data() + size_t(y) * stride;
        while (x0 < x1 && (x0 & 7))
            put(x0++, y, white);
        while (x0 < x1 && (x1 & 7))
            put(--x1, y, white);
        if (x0 < x1) std::memset(row + x0 / 8, white ? 0xFF : 0x00, size_t(x1 - x0) / 8);
    }
};

struct Brush final : ZelGdiObject {
    COLORREF color;
    explicit Brush(COLORREF c) : ZelGdiObject(OBJ_BRUSH), color(c) {}
};

struct Pen final : ZelGdiObject {
    Pen() : ZelGdiObject(OBJ_PEN) {}
};

// One face a font file holds, shared by the fonts that use it; sizes are per font.
struct FaceEntry {
    FT_Face face = nullptr;
};

struct Font final : ZelGdiObject {
    FT_Face face = nullptr; // shared, owned by the engine
    FT_Size size = nullptr; // own, made when selected
    int height, width, escapement, weight;
    bool italic, underline, boldSynth, slantSynth;
    BYTE charSet, pitchAndFamily;
    // Realised metrics, device pixels.
    double em = 0, xscale = 1;
    LONG ascent = 0, descent = 0, aveWidth = 0, maxWidth = 0;
    std::map<FT_UInt, FT_Pos> advances; // x-stretched, 26.6
    Font() : ZelGdiObject(OBJ_FONT) {}
    ~Font() override {
        if (size) FT_Done_Size(size);
    }
};

struct Engine {
    FT_Library library = nullptr;
    std::map<std::pair<std::string, int>, FaceEntry> faces;
    // Answers of the font configuration: (family, bold, italic) -> file, index, face's own
    // bold and italic; an empty file for a typeface that matched nothing.
    struct Match {
        std::string file;
        int index;
        bool bold, italic;
    };
    std::map<std::tuple<std::string, bool, bool>, Match> matches;
    // Faces of the files added privately, by file: each face's family key and style, and how
    // often the file was added.
    struct PrivateFace {
        std::string familyKey;
        int index;
        bool bold, italic;
    };
    struct PrivateFile {
        std::vector<PrivateFace> faces;
        int added = 0;
    };
    std::map<std::string, PrivateFile> privateFiles;
    bool ready = false, failed = false;
    Brush white{RGB(255, 255, 255)}, black{RGB(0, 0, 0)};
    Pen blackPen;
    // What a new context has selected in the font's place: it draws and measures nothing.
    ZelGdiObject systemFont{OBJ_FONT};
    Engine() { white.stock = black.stock = blackPen.stock = systemFont.stock = true; }
    bool start() {
        if (ready || failed) return ready;
        failed = FT_Init_FreeType(&library) != 0;
        ready = !failed;
        return ready;
    }
};

Engine& engine() {
    static Engine e;
    return e;
}

} // namespace

struct ZelGdiDC {
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0}, viewportOrg{0, 0};
    SIZE windowExt{1, 1}, viewportExt{1, 1};
    COLORREF textColor = RGB(0, 0, 0), bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    Bitmap defaultBitmap{1, 1};
    Bitmap* bitmap = &defaultBitmap;
    Font* font = nullptr;
    ZelGdiObject* pen = &engine().blackPen;
    ZelGdiObject* brush = &engine().white;
};

namespace {

bool monoWhite(COLORREF c) {
    return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) >= 384;
}

// Logical to device, in double; MM_TEXT is one to one.
void toDevice(const ZelGdiDC* dc, double lx, double ly, double* dx, double* dy) {
    if (dc->mapMode != MM_ANISOTROPIC) {
        *dx = lx - dc->windowOrg.x + dc->viewportOrg.x;
        *dy = ly - dc->windowOrg.y + dc->viewportOrg.y;
        return;
    }
    *dx = (lx - dc->windowOrg.x) * dc->viewportExt.cx / dc->windowExt.cx + dc->viewportOrg.x;
    *dy = (ly - dc->windowOrg.y) * dc->viewportExt.cy / dc->windowExt.cy + dc->viewportOrg.y;
}

double yRatio(const ZelGdiDC* dc) {
    if (dc->mapMode != MM_ANISOTROPIC) return 1;
    return std::fabs(double(dc->viewportExt.cy) / dc->windowExt.cy);
}
double xRatio(const ZelGdiDC* dc) {
    if (dc->mapMode != MM_ANISOTROPIC) return 1;
    return std::fabs(double(dc->viewportExt.cx) / dc->windowExt.cx);
}

std::string toUtf8(const wchar_t* s) {
    std::string out;
    for (; *s; ++s) {
        uint32_t c = uint32_t(*s);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Family names compare as fontconfig compares them: without case and blanks.
std::string familyKey(const char* s) {
    std::string k;
    for (; *s; ++s)
        if (*s != ' ') k += char(std::tolower((unsigned char)*s));
    return k;
}

// The file fontconfig matches to the request, when its family is the typeface asked for or
// one the configuration binds to it strongly (a metric alias); weak bindings are the generic
// fallbacks, which the platform's mapper would not offer for a named typeface.  A
// configuration of its own for each request, released after it (the caller keeps the
// answer), so the stand-in holds no fontconfig state.
bool matchFace(const std::string& family, int weight, bool italic, std::string* file, int* index,
               bool* isBold, bool* isItalic) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return false;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, weight >= FW_SEMIBOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pat, FcMatchPattern);
    std::vector<std::string> allowed;
    FcValue v;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(pat, FC_FAMILY, i, &v, &binding) == FcResultMatch; ++i)
        if (v.type == FcTypeString && binding != FcValueBindingWeak)
            allowed.push_back(familyKey(reinterpret_cast<const char*>(v.u.s)));
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return FcConfigDestroy(config), false;
    bool ok = false;
    FcChar8* name = nullptr;
    for (int i = 0; !ok && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        ok = std::find(allowed.begin(), allowed.end(),
                       familyKey(reinterpret_cast<const char*>(name))) != allowed.end();
    FcChar8* path = nullptr;
    int w = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    ok = ok && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (ok) {
        *file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &w);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        *isBold = w >= FC_WEIGHT_DEMIBOLD;
        *isItalic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    FcConfigDestroy(config);
    return ok;
}

// The private face of that family closest to the style asked (a style that differs in both
// bold and italic comes last); false when no private file holds the family.
bool matchPrivateFace(const std::string& family, bool bold, bool italic, Engine::Match* m) {
    const std::string key = familyKey(family.c_str());
    int best = 3;
    for (const auto& [file, entry] : engine().privateFiles)
        for (const Engine::PrivateFace& face : entry.faces) {
            const int distance = (face.bold != bold) + (face.italic != italic);
            if (face.familyKey != key || distance >= best) continue;
            best = distance;
            *m = {file, face.index, face.bold, face.italic};
        }
    return best < 3;
}

// The family and style of every scalable face of a font file; empty when it is none.
std::vector<std::pair<std::string, Engine::PrivateFace>> facesOfFile(const std::string& file) {
    std::vector<std::pair<std::string, Engine::PrivateFace>> out;
    FT_Face face = nullptr;
    if (FT_New_Face(engine().library, file.c_str(), -1, &face) != 0) return out;
    const FT_Long count = face->num_faces;
    FT_Done_Face(face);
    for (FT_Long i = 0; i < count && i < 256; ++i) {
        if (FT_New_Face(engine().library, file.c_str(), i, &face) != 0) continue;
        if (FT_IS_SCALABLE(face) && face->family_name)
            out.push_back({face->family_name,
                           {familyKey(face->family_name), int(i),
                            (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                            (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0}});
        FT_Done_Face(face);
    }
    return out;
}

FT_Face openFace(const std::string& file, int index) {
    Engine& e = engine();
    FaceEntry& entry = e.faces[{file, index}];
    if (!entry.face && FT_New_Face(e.library, file.c_str(), index, &entry.face) != 0)
        entry.face = nullptr;
    if (entry.face && !FT_IS_SCALABLE(entry.face)) return nullptr;
    return entry.face;
}

// Ascent and descent of the face in font units, as the platform measures the cell.
void cellUnits(FT_Face face, double* ascent, double* descent) {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        *ascent = os2->usWinAscent;
        *descent = os2->usWinDescent;
    } else {
        *ascent = face->ascender;
        *descent = -face->descender;
    }
    if (*ascent + *descent <= 0) *ascent = face->units_per_EM, *descent = 0;
}

// Sizes the font for the context's mapping: the em from the cell or character height, the
// cell in whole pixels, and the stretch that gives the asked average character width.
bool realise(Font* f, const ZelGdiDC* dc) {
    FT_Face face = f->face;
    double a, d, upem = face->units_per_EM;
    cellUnits(face, &a, &d);
    double h = (f->height == 0 ? kDefaultCellHeight : std::abs(f->height)) * yRatio(dc);
    f->em = f->height < 0 ? h : h * upem / (a + d);
    if (!(f->em >= 1)) f->em = 1;
    if (!f->size && FT_New_Size(face, &f->size) != 0) return f->size = nullptr, false;
    FT_Activate_Size(f->size);
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(f->em * 64)), 72, 72) != 0) return false;
    double px = f->em / upem;
    f->ascent = LONG(std::lround(a * px));
    f->descent = LONG(std::lround(d * px));
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double natural = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth * px : f->em / 2;
    f->xscale = f->width == 0 ? 1 : std::abs(f->width) * xRatio(dc) / natural;
    f->aveWidth = LONG(std::lround(natural * f->xscale));
    f->maxWidth = LONG(std::lround((face->bbox.xMax - face->bbox.xMin) * px * f->xscale));
    f->advances.clear();
    return true;
}

FT_UInt glyphIndex(FT_Face face, wchar_t c) {
    return FT_Get_Char_Index(face, FT_ULong(uint32_t(c)));
}

FT_Int32 loadFlags() {
    return FT_LOAD_TARGET_MONO;
}

// The x-stretched advance of a glyph, 26.6, measured without the escapement.
FT_Pos advanceOf(Font* f, FT_UInt glyph) {
    auto it = f->advances.find(glyph);
    if (it != f->advances.end()) return it->second;
    FT_Set_Transform(f->face, nullptr, nullptr);
    FT_Pos adv = 0;
    if (FT_Load_Glyph(f->face, glyph, loadFlags()) == 0)
        adv = FT_Pos(std::lround(double(f->face->glyph->advance.x) * f->xscale));
    f->advances.emplace(glyph, adv);
    return adv;
}

FT_Pos textWidth(Font* f, const wchar_t* text, int count) {
    FT_Pos w = 0;
    for (int i = 0; i < count; ++i)
        w += advanceOf(f, glyphIndex(f->face, text[i]));
    return w;
}

// The range of d with lo <= k d + c < hi, as [*d0, *d1]; false when empty.
bool slab(double k, double c, double lo, double hi, double* d0, double* d1) {
    if (std::fabs(k) < 1e-12) {
        if (c < lo || c >= hi) return false;
        *d0 = -1e18, *d1 = 1e18;
        return true;
    }
    double a = (lo - c) / k, b = (hi - c) / k;
    *d0 = std::min(a, b), *d1 = std::max(a, b);
    return true;
}

// Sets the pixels whose centres lie in the text-space band u in [u0, u1), w in [w0, w1) of a
// text whose baseline starts at device (ox, oy) and runs along (cos a, -sin a); w grows
// downwards from the baseline.  Each row's pixels form one span: the two slabs meet in an
// interval, whose end pixels are then settled by the exact test.
void fillBand(Bitmap* b, double ox, double oy, double ca, double sa, double u0, double u1,
              double w0, double w1, bool white) {
    if (!(u1 > u0) || !(w1 > w0)) return;
    double ys[4];
    double us[2] = {u0, u1}, ws[2] = {w0, w1};
    for (int i = 0; i < 4; ++i)
        ys[i] = oy - us[i & 1] * sa + ws[i >> 1] * ca;
    int y0 = std::max(0, int(std::floor(*std::min_element(ys, ys + 4))) - 1);
    int y1 = std::min(b->height - 1, int(std::ceil(*std::max_element(ys, ys + 4))) + 1);
    auto inside = [&](int x, double dy) {
        double dx = x + 0.5 - ox, u = dx * ca - dy * sa, w = dx * sa + dy * ca;
        return u >= u0 && u < u1 && w >= w0 && w < w1;
    };
    for (int y = y0; y <= y1; ++y) {
        double dy = y + 0.5 - oy, a0, a1, b0, b1;
        if (!slab(ca, -dy * sa, u0, u1, &a0, &a1) || !slab(sa, dy * ca, w0, w1, &b0, &b1)) continue;
        double lo = std::max(a0, b0), hi = std::min(a1, b1);
        if (lo > hi + 1) continue;
        int x0 = std::max(0, int(std::floor(std::max(lo + ox - 0.5, -1.0))) - 1);
        int x1 = std::min(b->width - 1, int(std::ceil(std::min(hi + ox - 0.5, 1e9))) + 1);
        while (x0 <= x1 && !inside(x0, dy))
            ++x0;
        while (x1 >= x0 && !inside(x1, dy))
            --x1;
        if (x0 <= x1) b->span(y, x0, x1 + 1, white);
    }
}

// A monochrome glyph onto the bitmap, its top-left pixel at (left, top); ink bits only.
// Rows that lie wholly inside go a byte at a time, shifted into place.
void blitGlyph(Bitmap* b, const FT_Bitmap& g, int left, int top, bool white) {
    int bytes = int(g.width + 7) / 8, shift = left & 7;
    bool inside = left >= 0 && left + int(g.width) <= b->width;
    for (unsigned r = 0; r < g.rows; ++r) {
        int y = top + int(r);
        if (y < 0 || y >= b->height) continue;
        const uint8_t* src = g.buffer + ptrdiff_t(r) * g.pitch;
        if (!inside) {
            for (unsigned c = 0; c < g.width; ++c)
                if (src[c / 8] & (0x80 >> (c % 8))) b->put(left + int(c), y, white);
            continue;
        }
        uint8_t* dst = b->bits.data() + size_t(y) * b->stride + left / 8;
        for (int k = 0; k < bytes; ++k) {
            unsigned v = src[k];
            if (k == bytes - 1 && (g.width & 7)) v &= 0xFFu << (8 - (g.width & 7));
            uint8_t hi = uint8_t(v >> shift), lo = uint8_t(v << (8 - shift));
            dst[k] = white ? uint8_t(dst[k] | hi) : uint8_t(dst[k] & ~hi);
            if (shift && lo)
                dst[k + 1] = white ? uint8_t(dst[k + 1] | lo) : uint8_t(dst[k + 1] & ~lo);
        }
    }
}

bool validDC(HDC dc) {
    return dc != nullptr;
}

} // namespace

HDC CreateCompatibleDC(HDC) {
    return new ZelGdiDC;
}

BOOL DeleteDC(HDC dc) {
    if (!validDC(dc)) return 0;
    if (dc->bitmap != &dc->defaultBitmap) dc->bitmap->selectedIn = nullptr;
    if (dc->font) dc->font->selectedIn = nullptr;
    delete dc;
    return 1;
}

int GetDeviceCaps(HDC dc, int index) {
    if (!validDC(dc)) return 0;
    return index == LOGPIXELSX || index == LOGPIXELSY ? kResolution : 0;
}

int SetMapMode(HDC dc, int mode) {
    if (!validDC(dc) || (mode != MM_TEXT && mode != MM_ANISOTROPIC)) return 0;
    int old = dc->mapMode;
    dc->mapMode = mode;
    if (mode == MM_TEXT) dc->windowExt = dc->viewportExt = SIZE{1, 1};
    return old;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
    if (!validDC(dc)) return 0;
    if (old) *old = dc->windowOrg;
    dc->windowOrg = POINT{x, y};
    return 1;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
    if (!validDC(dc)) return 0;
    if (old) *old = dc->viewportOrg;
    dc->viewportOrg = POINT{x, y};
    return 1;
}

// Extents count only under MM_ANISOTROPIC, and never 0.
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old) {
    if (!validDC(dc)) return 0;
    if (old) *old = dc->windowExt;
    if (dc->mapMode != MM_ANISOTROPIC) return 1;
    if (x == 0 || y == 0) return 0;
    dc->windowExt = SIZE{x, y};
    return 1;
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old) {
    if (!validDC(dc)) return 0;
    if (old) *old = dc->viewportExt;
    if (dc->mapMode != MM_ANISOTROPIC) return 1;
    if (x == 0 || y == 0) return 0;
    dc->viewportExt = SIZE{x, y};
    return 1;
}

BOOL LPtoDP(HDC dc, POINT* points, int count) {
    if (!validDC(dc) || (!points && count > 0)) return 0;
    for (int i = 0; i < count; ++i) {
        double x, y;
        toDevice(dc, points[i].x, points[i].y, &x, &y);
        points[i] = POINT{LONG(std::lround(x)), LONG(std::lround(y))};
    }
    return 1;
}

int SelectClipRgn(HDC dc, HRGN region) {
    if (!validDC(dc) || region) return ERROR;
    return SIMPLEREGION;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    if (!validDC(dc)) return CLR_INVALID;
    COLORREF old = dc->textColor;
    dc->textColor = color;
    return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    if (!validDC(dc)) return CLR_INVALID;
    COLORREF old = dc->bkColor;
    dc->bkColor = color;
    return old;
}

int SetBkMode(HDC dc, int mode) {
    if (!validDC(dc) || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

HGDIOBJ GetStockObject(int index) {
    Engine& e = engine();
    switch (index) {
    case WHITE_BRUSH:
        return &e.white;
    case BLACK_BRUSH:
        return &e.black;
    case BLACK_PEN:
        return &e.blackPen;
    default:
        return nullptr;
    }
}

HPEN CreatePen(int style, int width, COLORREF) {
    if (style != PS_SOLID || width < 0) return nullptr;
    return new Pen;
}

HFONT CreateFontW(int height, int width, int escapement, int, int weight, uint32_t italic,
                  uint32_t underline, uint32_t, uint32_t charSet, uint32_t, uint32_t, uint32_t,
                  uint32_t pitchAndFamily, const wchar_t* faceName) {
    if (!faceName || !*faceName || height < -kMaxFontSize || height > kMaxFontSize ||
        width < -kMaxFontSize || width > kMaxFontSize || weight < 0 || weight > 1000)
        return nullptr;
    if (!engine().start()) return nullptr;
    auto key = std::make_tuple(toUtf8(faceName), weight >= FW_SEMIBOLD, italic != 0);
    auto found = engine().matches.find(key);
    if (found == engine().matches.end()) {
        Engine::Match m{"", 0, false, false};
        if (!matchPrivateFace(std::get<0>(key), weight >= FW_SEMIBOLD, italic != 0, &m) &&
            !matchFace(std::get<0>(key), weight, italic != 0, &m.file, &m.index, &m.bold,
                       &m.italic))
            m.file.clear();
        found = engine().matches.emplace(key, m).first;
    }
    const Engine::Match& match = found->second;
    if (match.file.empty()) return nullptr;
    bool isBold = match.bold, isItalic = match.italic;
    FT_Face face = openFace(match.file, match.index);
    if (!face) return nullptr;
    auto* f = new Font;
    f->face = face;
    f->height = height, f->width = width, f->weight = weight == 0 ? FW_NORMAL : weight;
    f->escapement = escapement % 3600;
    f->italic = italic != 0, f->underline = underline != 0;
    f->boldSynth = f->weight >= FW_SEMIBOLD && !isBold;
    f->slantSynth = f->italic && !isItalic;
    f->charSet = BYTE(charSet), f->pitchAndFamily = BYTE(pitchAndFamily);
    return f;
}

int AddFontResourceExW(const wchar_t* file, uint32_t flags, void*) {
    if (!file || !*file || !(flags & FR_PRIVATE) || !engine().start()) return 0;
    const std::string path = toUtf8(file);
    Engine::PrivateFile& entry = engine().privateFiles[path];
    if (entry.added == 0) {
        for (auto& found : facesOfFile(path))
            entry.faces.push_back(found.second);
        if (entry.faces.empty()) {
            engine().privateFiles.erase(path);
            return 0;
        }
        engine().matches.clear(); // a typeface may now answer differently
    }
    ++entry.added;
    return int(entry.faces.size());
}

BOOL RemoveFontResourceExW(const wchar_t* file, uint32_t flags, void*) {
    if (!file || !(flags & FR_PRIVATE)) return 0;
    auto it = engine().privateFiles.find(toUtf8(file));
    if (it == engine().privateFiles.end()) return 0;
    if (--it->second.added == 0) {
        engine().privateFiles.erase(it);
        engine().matches.clear();
    }
    return 1;
}

BOOL GetFontResourceInfoW(const wchar_t* file, uint32_t* size, void* buffer, uint32_t type) {
    if (!file || !size || type != 1 || !engine().start()) return 0;
    const auto faces = facesOfFile(toUtf8(file));
    if (faces.empty()) return 0;
    const std::string& family = faces.front().first;
    const uint32_t need = uint32_t((family.size() + 1) * sizeof(wchar_t));
    const uint32_t room = *size;
    *size = need;
    if (!buffer) return 1;
    if (room < need) return 0;
    auto* out = static_cast<wchar_t*>(buffer);
    for (size_t i = 0; i < family.size(); ++i)
        out[i] = wchar_t(static_cast<unsigned char>(family[i]));
    out[family.size()] = 0;
    return 1;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (!validDC(dc) || width < 1 || height < 1 || width > kMaxBitmapSide ||
        height > kMaxBitmapSide || int64_t((width + 15) / 16 * 2) * height > kMaxBitmapBytes)
        return nullptr;
    return new Bitmap(width, height);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!validDC(dc) || !object) return nullptr;
    if (object->selectedIn && object->selectedIn != dc) return nullptr;
    switch (object->type) {
    case OBJ_BITMAP: {
        auto* b = static_cast<Bitmap*>(object);
        Bitmap* old = dc->bitmap;
        if (old != &dc->defaultBitmap) old->selectedIn = nullptr;
        if (b != &dc->defaultBitmap) b->selectedIn = dc;
        dc->bitmap = b;
        return old;
    }
    case OBJ_FONT: {
        bool system = object == &engine().systemFont;
        auto* f = system ? nullptr : static_cast<Font*>(object);
        if (f && !realise(f, dc)) return nullptr;
        Font* old = dc->font;
        if (old) old->selectedIn = nullptr;
        if (f) f->selectedIn = dc;
        dc->font = f;
        return old ? static_cast<HGDIOBJ>(old) : &engine().systemFont;
    }
    case OBJ_PEN: {
        ZelGdiObject* old = dc->pen;
        dc->pen = object;
        return old;
    }
    case OBJ_BRUSH: {
        ZelGdiObject* old = dc->brush;
        dc->brush = object;
        return old;
    }
    default:
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, unsigned type) {
    if (!validDC(dc)) return nullptr;
    switch (type) {
    case OBJ_BITMAP:
        return dc->bitmap;
    case OBJ_FONT:
        return dc->font ? static_cast<HGDIOBJ>(dc->font) : &engine().systemFont;
    case OBJ_PEN:
        return dc->pen;
    case OBJ_BRUSH:
        return dc->brush;
    default:
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object || object->selectedIn) return 0;
    if (!object->stock) delete object;
    return 1;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
    if (!bitmap || bitmap->type != OBJ_BITMAP || size < 0 || !bits) return 0;
    const auto* b = static_cast<const Bitmap*>(bitmap);
    LONG n = LONG(std::min<size_t>(size_t(size), b->bits.size()));
    std::memcpy(bits, b->bits.data(), size_t(n));
    return n;
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
    if (!object || object->type != OBJ_BITMAP || !out || size < int(sizeof(BITMAP))) return 0;
    const auto* b = static_cast<const Bitmap*>(object);
    *static_cast<BITMAP*>(out) = BITMAP{0, b->width, b->height, b->stride, 1, 1, nullptr};
    return int(sizeof(BITMAP));
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* m) {
    if (!validDC(dc) || !dc->font || !m) return 0;
    const Font* f = dc->font;
    *m = TEXTMETRICW{};
    m->tmAscent = f->ascent, m->tmDescent = f->descent, m->tmHeight = f->ascent + f->descent;
    m->tmInternalLeading = LONG(std::max<double>(0, std::lround(m->tmHeight - f->em)));
    m->tmAveCharWidth = f->aveWidth, m->tmMaxCharWidth = f->maxWidth;
    m->tmWeight = f->weight;
    m->tmItalic = f->italic, m->tmUnderlined = f->underline;
    m->tmCharSet = f->charSet, m->tmPitchAndFamily = f->pitchAndFamily;
    return 1;
}

// The extent is measured in logical units; under the stand-in's mappings that is device
// pixels divided by the ratios.
BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size) {
    if (!validDC(dc) || !dc->font || !size || count < 0 || (!text && count > 0)) return 0;
    Font* f = dc->font;
    FT_Activate_Size(f->size);
    double w = double(textWidth(f, text, count)) / 64 / xRatio(dc);
    if (w > kMaxExtent) return 0; // a text no bitmap could hold
    size->cx = LONG(std::lround(w));
    size->cy = LONG(std::lround((f->ascent + f->descent) / yRatio(dc)));
    return 1;
}

// The cell's top-left corner at (x, y): the background band first when opaque, then the
// glyphs along the escapement, then the underline at the face's underline position.
BOOL TextOutW(HDC dc, int x, int y, const wchar_t* text, int count) {
    if (!validDC(dc) || !dc->font || count < 0 || (!text && count > 0)) return 0;
    Font* f = dc->font;
    Bitmap* b = dc->bitmap;
    FT_Face face = f->face;
    FT_Activate_Size(f->size);
    double a = f->escapement / 10.0 * std::numbers::pi / 180.0;
    double ca = std::cos(a), sa = std::sin(a);
    double rx, ry;
    toDevice(dc, x, y, &rx, &ry);
    double ox = rx + f->ascent * sa, oy = ry + f->ascent * ca; // baseline origin
    double width = double(textWidth(f, text, count)) / 64;
    bool inkWhite = monoWhite(dc->textColor);
    if (dc->bkMode == OPAQUE)
        fillBand(b, ox, oy, ca, sa, 0, width, -f->ascent, f->descent, monoWhite(dc->bkColor));
    double bx = std::floor(ox), by = std::floor(oy);
    FT_Matrix m;
    double slant = f->slantSynth ? kSyntheticSlant : 0;
    m.xx = FT_Fixed(std::lround(ca * f->xscale * 65536));
    m.xy = FT_Fixed(std::lround((ca * slant - sa) * 65536));
    m.yx = FT_Fixed(std::lround(sa * f->xscale * 65536));
    m.yy = FT_Fixed(std::lround((sa * slant + ca) * 65536));
    FT_Pos pen = 0;
    for (int i = 0; i < count; ++i) {
        FT_UInt g = glyphIndex(face, text[i]);
        FT_Pos adv = advanceOf(f, g);
        double px = double(pen) / 64;
        FT_Vector delta{FT_Pos(std::lround((ox - bx + px * ca) * 64)),
                        FT_Pos(std::lround((by - oy + px * sa) * 64))};
        pen += adv;
        FT_Set_Transform(face, &m, &delta);
        if (FT_Load_Glyph(face, g, loadFlags()) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        if (f->boldSynth && slot->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Embolden(&slot->outline, FT_Pos(std::lround(f->em * 64 / 24)));
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) continue;
        blitGlyph(b, slot->bitmap, int(bx) + slot->bitmap_left, int(by) - slot->bitmap_top,
                  inkWhite);
    }
    FT_Set_Transform(face, nullptr, nullptr);
    if (f->underline) {
        double px = f->em / face->units_per_EM;
        double thick = std::max(1.0, double(std::lround(face->underline_thickness * px)));
        double top = std::lround(-face->underline_position * px - thick / 2);
        fillBand(b, ox, oy, ca, sa, 0, width, top, top + thick, inkWhite);
    }
    return 1;
}

int FillRect(HDC dc, const RECT* r, HGDIOBJ brush) {
    if (!validDC(dc) || !r || !brush || brush->type != OBJ_BRUSH) return 0;
    double x0, y0, x1, y1;
    toDevice(dc, r->left, r->top, &x0, &y0);
    toDevice(dc, r->right, r->bottom, &x1, &y1);
    Bitmap* b = dc->bitmap;
    int l = std::max(0, int(std::lround(std::min(x0, x1))));
    int t = std::max(0, int(std::lround(std::min(y0, y1))));
    int rr = std::min(b->width, int(std::lround(std::max(x0, x1))));
    int bb = std::min(b->height, int(std::lround(std::max(y0, y1))));
    bool white = monoWhite(static_cast<Brush*>(brush)->color);
    for (int y = t; y < bb; ++y)
        b->span(y, l, rr, white);
    return 1;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    if (!validDC(dc)) return CLR_INVALID;
    double dx, dy;
    toDevice(dc, x, y, &dx, &dy);
    long px = std::lround(dx), py = std::lround(dy);
    const Bitmap* b = dc->bitmap;
    if (px < 0 || py < 0 || px >= b->width || py >= b->height) return CLR_INVALID;
    return b->white(int(px), int(py)) ? RGB(255, 255, 255) : RGB(0, 0, 0);
}
