// The font engine stand-in against FreeType and fontconfig read directly: typeface matching
// (a named face, a metric alias, nothing), the cell and extent rules, and the bitmap side
// (sizes refused, rows padded to 16 bits, the last column, the logical mapping).
#include "zelgdi.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/fontfile.h"

namespace {

struct Dc {
    HDC dc = CreateCompatibleDC(nullptr);
    ~Dc() { DeleteDC(dc); }
};

HFONT makeFont(int height, const wchar_t* face, int width = 0, int weight = FW_NORMAL) {
    return CreateFontW(height, width, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, face);
}

TEST(FontEngine, TypefacesMatchByFamilyOrMetricAliasOnly) {
    struct Case {
        const wchar_t* face;
        bool found;
    } cases[] = {
        {L"DejaVu Sans", true},          {L"dejavu  sans", true}, // fontconfig's comparison
        {L"Liberation Serif", true},     {L"Arial", true},        // a metric alias
        {L"No Such Typeface Zq", false}, {L"", false},
    };
    for (const Case& c : cases) {
        HFONT f = makeFont(20, c.face);
        EXPECT_EQ(f != nullptr, c.found) << std::string(c.face, c.face + wcslen(c.face));
        if (f) {
            EXPECT_TRUE(DeleteObject(f));
        }
    }
    EXPECT_EQ(makeFont(20000, L"DejaVu Sans"), nullptr); // beyond any sane cell
}

// A positive height is the cell: ascent + descent from the face's Windows metrics at the em
// that makes them the height; the extent is the sum of FreeType's own advances there.
TEST(FontEngine, CellAndExtentFollowTheFace) {
    Dc d;
    HFONT f = makeFont(40, L"DejaVu Sans");
    ASSERT_NE(f, nullptr);
    HGDIOBJ original = SelectObject(d.dc, f);
    ASSERT_NE(original, nullptr);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(d.dc, &tm));

    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, fontFile("DejaVu Sans").c_str(), 0, &face), 0);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    double em = 40.0 * face->units_per_EM / (os2->usWinAscent + os2->usWinDescent);
    EXPECT_EQ(tm.tmAscent, std::lround(os2->usWinAscent * em / face->units_per_EM));
    EXPECT_EQ(tm.tmDescent, std::lround(os2->usWinDescent * em / face->units_per_EM));
    EXPECT_NEAR(tm.tmHeight, 40, 1);

    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72);
    const wchar_t* text = L"Hxpg W";
    FT_Pos sum = 0;
    for (const wchar_t* c = text; *c; ++c) {
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(*c), FT_LOAD_TARGET_MONO), 0);
        sum += face->glyph->advance.x;
    }
    SIZE ext;
    ASSERT_TRUE(GetTextExtentPoint32W(d.dc, text, 6, &ext));
    EXPECT_EQ(ext.cx, std::lround(sum / 64.0));
    EXPECT_EQ(ext.cy, tm.tmHeight);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // A width doubles the stretch: the extent follows the asked average character width.
    HFONT wide = makeFont(40, L"DejaVu Sans", 2 * tm.tmAveCharWidth);
    ASSERT_NE(SelectObject(d.dc, wide), nullptr);
    SIZE wideExt;
    ASSERT_TRUE(GetTextExtentPoint32W(d.dc, text, 6, &wideExt));
    EXPECT_NEAR(wideExt.cx, 2 * ext.cx, 6);
    EXPECT_FALSE(DeleteObject(wide)); // still selected
    // Putting back what the new context held lets the font go, and leaves nothing to measure
    // with; a stretch beyond any bitmap fails the extent.
    EXPECT_EQ(SelectObject(d.dc, original), wide);
    EXPECT_FALSE(GetTextExtentPoint32W(d.dc, text, 6, &ext));
    HFONT huge = makeFont(1, L"DejaVu Sans", 16000);
    ASSERT_NE(SelectObject(d.dc, huge), nullptr);
    std::wstring longText(40000, L'W');
    EXPECT_FALSE(GetTextExtentPoint32W(d.dc, longText.c_str(), 40000, &ext));
    SelectObject(d.dc, original);
    EXPECT_TRUE(DeleteObject(huge));
    DeleteDC(d.dc);
    d.dc = nullptr;
    EXPECT_TRUE(DeleteObject(wide));
    EXPECT_TRUE(DeleteObject(f));
}

TEST(FontEngine, MonochromeBitmapRowsAndMapping) {
    Dc d;
    EXPECT_EQ(GetDeviceCaps(d.dc, LOGPIXELSY), 96);
    for (int bad : {0, -1, 40000})
        EXPECT_EQ(CreateCompatibleBitmap(d.dc, bad, 5), nullptr) << bad;
    HBITMAP b = CreateCompatibleBitmap(d.dc, 17, 3);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(SelectObject(d.dc, b), nullptr);
    BITMAP bm;
    ASSERT_EQ(GetObjectW(b, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidthBytes, 4); // 17 bits padded to 32
    RECT all{0, 0, 17, 3}, last{16, 1, 17, 2};
    FillRect(d.dc, &all, GetStockObject(WHITE_BRUSH));
    FillRect(d.dc, &last, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(GetPixel(d.dc, 16, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(d.dc, 15, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(d.dc, 17, 1), CLR_INVALID);
    std::vector<uint8_t> bits(12);
    EXPECT_EQ(GetBitmapBits(b, 12, bits.data()), 12);
    EXPECT_EQ(bits[4 + 2] & 0x80, 0); // row 1, bit 16: black
    EXPECT_EQ(bits[2] & 0x80, 0x80);

    // Two logical units a pixel across, three down.
    SetMapMode(d.dc, MM_ANISOTROPIC);
    SetWindowExtEx(d.dc, 2, 3, nullptr);
    SetViewportExtEx(d.dc, 1, 1, nullptr);
    POINT p{10, 9};
    ASSERT_TRUE(LPtoDP(d.dc, &p, 1));
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 3);
    EXPECT_EQ(GetPixel(d.dc, 32, 3), RGB(0, 0, 0)); // device (16, 1)
    DeleteDC(d.dc);
    d.dc = nullptr;
    EXPECT_TRUE(DeleteObject(b));
}

// Private fonts: a file's faces are added by the file (counted, so that each addition needs a
// removal), its family name is told before it is added, and what is no font adds nothing.
TEST(FontEngine, PrivateFontFilesAreAddedCountedAndNamed) {
    const std::string file = fontFile("DejaVu Sans");
    ASSERT_FALSE(file.empty());
    const std::wstring wide(file.begin(), file.end());
    uint32_t size = 0;
    ASSERT_TRUE(GetFontResourceInfoW(wide.c_str(), &size, nullptr, 1));
    EXPECT_EQ(size, (std::wcslen(L"DejaVu Sans") + 1) * sizeof(wchar_t));
    std::vector<wchar_t> name(size / sizeof(wchar_t));
    uint32_t small = size - 1;
    EXPECT_FALSE(GetFontResourceInfoW(wide.c_str(), &small, name.data(), 1));
    ASSERT_TRUE(GetFontResourceInfoW(wide.c_str(), &size, name.data(), 1));
    EXPECT_EQ(std::wstring(name.data()), L"DejaVu Sans");
    EXPECT_FALSE(GetFontResourceInfoW(wide.c_str(), &size, name.data(), 2)); // no other query

    EXPECT_EQ(AddFontResourceExW(wide.c_str(), 0, nullptr), 0); // only private additions
    EXPECT_EQ(AddFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(AddFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr), 1);
    HFONT f = makeFont(20, L"DejaVu Sans");
    EXPECT_NE(f, nullptr);
    DeleteObject(f);
    EXPECT_TRUE(RemoveFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr));
    EXPECT_TRUE(RemoveFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr));
    EXPECT_FALSE(RemoveFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr));

    const std::string text = ::testing::TempDir() + "notafont.ttf";
    std::ofstream(text) << "not a font\n";
    const std::wstring notAFont(text.begin(), text.end());
    EXPECT_EQ(AddFontResourceExW(notAFont.c_str(), FR_PRIVATE, nullptr), 0);
    EXPECT_FALSE(GetFontResourceInfoW(notAFont.c_str(), &size, nullptr, 1));
    EXPECT_FALSE(RemoveFontResourceExW(notAFont.c_str(), FR_PRIVATE, nullptr));
}

} // namespace
