/*
 * truetype_bench.cpp - burning the TrueType texts of a drawing into a picture, ours beside a
 * plain FreeType rendering of the same strings.
 *
 *   BM_TrueTypeText/ours      RenderTrueTypeString for each of 1,000 texts into an A3 picture
 *                             at 400 dpi through the raster edit engine: the font engine
 *                             stand-in draws each text into a memory bitmap (a square canvas
 *                             for rotated ones), whose black runs go to the engine one by one
 *   BM_TrueTypeText/freetype  the same strings at the same cell heights and angles, each glyph
 *                             rendered in FreeType's monochrome mode and ORed straight into a
 *                             packed page bitmap of the same size
 *
 * The fixture is deterministic: texts of 2.5 to 8 mm (cells of 64 to 205 pixels), one in five
 * turned, strings from a list of drawing labels with percent codes.  Texts per second.
 */
#include "rasterize/truetype.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "redit.h"

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "testsupport/fontfile.h"
#include "frame/framestate.h"
#include <vector>

namespace {

constexpr int kColumns = 6614, kRows = 4677, kTexts = 1000; // A3 at 400 dpi
constexpr int kDpi = 400;
constexpr const wchar_t* kFace = L"DejaVu Sans";

struct FixtureText {
    std::wstring text;
    int32_t x, y;
    double height; // inches: the drawing's units, scale 1
    int32_t escapement;
};

const std::vector<FixtureText>& fixture() {
    static std::vector<FixtureText> texts = [] {
        const wchar_t* labels[] = {L"SECTION A-A", L"%%c25 H7",    L"DETAIL 4",
                                   L"R12.5",       L"45%%d",       L"M8x1.25 - 6H",
                                   L"%%p0.05",     L"SEE SHEET 3", L"DN 150 PN 16",
                                   L"%%uNOTES:",   L"Scale 1:20",  L"Drawing No. 4711-03"};
        std::mt19937 rng(74);
        std::vector<FixtureText> out;
        for (int i = 0; i < kTexts; i++) {
            FixtureText t;
            t.text = labels[rng() % 12];
            t.x = int32_t(rng() % (kColumns - 800));
            t.y = 300 + int32_t(rng() % (kRows - 400));
            t.height = (2.5 + (rng() % 56) / 10.0) / 25.4;
            t.escapement = rng() % 5 == 0 ? int32_t(rng() % 3600) : 0;
            out.push_back(t);
        }
        return out;
    }();
    return texts;
}

void BM_TrueTypeText_ours(benchmark::State& state) {
    RasterEditUnload();
    if (CreateRasterCanvas(0, kColumns, kRows, kDpi, kDpi) != 0) {
        state.SkipWithError("no canvas");
        return;
    }
    frame().curImage->scaleByFactor = 1;
    frame().curImage->scale = 1;
    const auto& texts = fixture();
    for (auto _ : state) {
        BeginRasterize();
        for (const FixtureText& t : texts)
            benchmark::DoNotOptimize(RenderTrueTypeString(0, t.x, t.y, kDpi, 0, 0, t.text.c_str(),
                                                          kFace, t.height, 1, 0, 0, 0x22,
                                                          t.escapement));
        EndRasterize();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
    RasterEditUnload();
}

// The percent codes as the text code replaces them, so both sides draw the same characters.
std::wstring decoded(const std::wstring& s) {
    std::vector<wchar_t> buf(s.begin(), s.end());
    buf.push_back(0);
    int u = 0, o = 0;
    ParseTrueTypeCodes(buf.data(), &u, &o);
    return buf.data();
}

void BM_TrueTypeText_freetype(benchmark::State& state) {
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 ||
        FT_New_Face(lib, fontFile("DejaVu Sans").c_str(), 0, &face) != 0) {
        state.SkipWithError("no face");
        return;
    }
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double cellUnits = os2->usWinAscent + os2->usWinDescent;
    int stride = (kColumns + 7) / 8;
    std::vector<uint8_t> page(size_t(stride) * kRows, 0);
    std::vector<std::wstring> strings;
    for (const FixtureText& t : fixture())
        strings.push_back(decoded(t.text));
    for (auto _ : state) {
        for (size_t k = 0; k < strings.size(); k++) {
            const FixtureText& t = fixture()[k];
            int cell = int(kDpi * t.height * 1.625);
            double em = cell * face->units_per_EM / cellUnits;
            FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72);
            double a = t.escapement / 10.0 * std::numbers::pi / 180;
            FT_Matrix m{FT_Fixed(std::cos(a) * 65536), FT_Fixed(-std::sin(a) * 65536),
                        FT_Fixed(std::sin(a) * 65536), FT_Fixed(std::cos(a) * 65536)};
            FT_Vector pen{0, 0};
            for (wchar_t c : strings[k]) {
                FT_Set_Transform(face, &m, &pen);
                if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
                    continue;
                const FT_GlyphSlot g = face->glyph;
                for (unsigned r = 0; r < g->bitmap.rows; r++) {
                    int y = t.y - g->bitmap_top + int(r);
                    if (y < 0 || y >= kRows) continue;
                    const uint8_t* src = g->bitmap.buffer + ptrdiff_t(r) * g->bitmap.pitch;
                    for (unsigned col = 0; col < g->bitmap.width; col++) {
                        int x = t.x + g->bitmap_left + int(col);
                        if (x >= 0 && x < kColumns && (src[col / 8] & (0x80 >> (col % 8))))
                            page[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
                    }
                }
                pen.x += g->advance.x;
                pen.y += g->advance.y;
            }
        }
        benchmark::DoNotOptimize(page.data());
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

BENCHMARK(BM_TrueTypeText_ours)->Name("BM_TrueTypeText/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrueTypeText_freetype)
    ->Name("BM_TrueTypeText/freetype")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
