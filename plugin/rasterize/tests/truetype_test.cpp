// TrueType texts burnt through the real engine into a blank picture placed by an image entity
// (10 pixels a drawing unit, resolution 10): placement against FreeType's own rendering of the
// string, the rotated canvas against the placement formulas, justification, blocks and the
// drawing scale, the percent codes, the run copy against a pixel-by-pixel scan, failures,
// and committed hashes of the decoded pixels.
#include "rasterfixture.h"
#include "rasterize/shxtext.h"
#include "rasterize/truetype.h"

#include "bridge/bridge.h"
#include "zcdb.h"
#include "zcdbtables.h"
#include "zced.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>

#include "testsupport/fontfile.h"
#include "frame/framestate.h"
#include "rasterize/rasterstate.h"

namespace {

using Picture = std::vector<std::string>; // rows of '#' (ink) and '.'
constexpr const wchar_t* kFace = L"DejaVu Sans";

class TrueType : public RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        rasterize().engine = RunEngineRequest;
        RasterEditUnload();
        placeImage();
        ASSERT_EQ(CreateRasterCanvas(0, kImageWidth, kImageHeight, 10, 10), 0);
        ImageRecord& r = *frame().curImage;
        r.scaleByFactor = 1;
        r.scale = 1;
        style.setXScale(1);
    }
    void TearDown() override {
        RasterEditUnload();
        RasterTest::TearDown();
    }
    void clear() { ASSERT_EQ(CreateRasterCanvas(0, kImageWidth, kImageHeight, 10, 10), 0); }
    static Picture blank() { return Picture(kImageHeight, std::string(kImageWidth, '.')); }
    // A TEXT of the style at `pos`; the picture it burns (cleared first).
    Picture burn(const wchar_t* s, GeoPoint pos, double height, double degrees = 0,
                 const XformChain* chain = nullptr, int* result = nullptr, int hmode = 0,
                 int vmode = 0, GeoPoint align = {0, 0}, uint8_t bold = 0, uint8_t italic = 0) {
        clear();
        ZcDbText text(ZcGePoint3d(pos.x, pos.y, 0), s, ZcDbObjectId(), height,
                      degrees * std::numbers::pi / 180);
        text.setHorizontalMode(hmode);
        text.setVerticalMode(vmode);
        text.setAlignmentPoint(ZcGePoint3d(align.x, align.y, 0));
        TrueTypeTextDesc desc{&text, &style, kFace, bold, italic, 0, 0x22};
        EXPECT_EQ(BeginRasterize(), 0);
        int rc = DrawTrueTypeText(&desc, chain != nullptr, chain);
        EXPECT_EQ(EndRasterize(), 0);
        if (result) *result = rc;
        return picture();
    }
    // The pixel point of a drawing point, as the text code truncates it.
    static void pixelOf(GeoPoint p, int* px, int* py) {
        GeoPoint q = UcsToPixel(p);
        *px = static_cast<int>(q.x);
        *py = static_cast<int>(q.y);
    }
    ZcDbTextStyleTableRecord style;
};

// With a width factor of 0 the font keeps the face's proportions, so FreeType rendering the
// string at the em of the cell height is the exact expected picture: every glyph at the pen
// position from the reference column + 1, its rows counted up from the reference row.
TEST_F(TrueType, UnrotatedTextSitsOnTheReferenceRowOneColumnRight) {
    const wchar_t* s = L"Hxp|j";
    const int px = 32, py = 54;
    ASSERT_EQ(BeginRasterize(), 0);
    EXPECT_EQ(RenderTrueTypeString(0, px, py, 10, 0, 0, s, kFace, 2.5, 0, 0, 0, 0x22, 0), 1);
    ASSERT_EQ(EndRasterize(), 0);
    Picture got = picture();

    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, fontFile("DejaVu Sans").c_str(), 0, &face), 0);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    int cell = static_cast<int>(10 * 2.5 * 1.625); // R h 1.625 / s
    double em = double(cell) * face->units_per_EM / (os2->usWinAscent + os2->usWinDescent);
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72);
    Picture want = blank();
    int pen = 0, bottomOfH = -1;
    for (const wchar_t* c = s; *c; ++c) {
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(*c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        const FT_GlyphSlot g = face->glyph;
        if (*c == L'H') bottomOfH = py - g->bitmap_top + int(g->bitmap.rows) - 1;
        for (unsigned r = 0; r < g->bitmap.rows; r++)
            for (unsigned k = 0; k < g->bitmap.width; k++)
                if (g->bitmap.buffer[r * g->bitmap.pitch + k / 8] & (0x80 >> (k % 8)))
                    want[py - g->bitmap_top + r][px + 1 + pen + g->bitmap_left + k] = '#';
        pen += int(g->advance.x >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    EXPECT_EQ(bottomOfH, py - 1); // the ink stands on the reference row
    EXPECT_GT(inked(want), 100);
    EXPECT_TRUE(got == want);
}

// The ink box of a string as FreeType draws it at the em the cell height gives (mono, hinted,
// pen moved by each glyph's advance): left, right, top and bottom relative to the pen start and
// the baseline (y up), and the face's average character width at that em.
struct InkBox {
    double left = 1e9, right = -1e9, top = -1e9, bottom = 1e9, average = 0;
};
InkBox freeTypeBox(const char* family, const wchar_t* s, int cell) {
    InkBox box;
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return box;
    FT_Face face;
    if (FT_New_Face(lib, fontFile(family).c_str(), 0, &face) == 0) {
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        double em = double(cell) * face->units_per_EM / (os2->usWinAscent + os2->usWinDescent);
        FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72);
        box.average = os2->xAvgCharWidth * em / face->units_per_EM;
        double pen = 0;
        for (const wchar_t* c = s; *c; ++c) {
            if (FT_Load_Char(face, FT_ULong(*c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) break;
            const FT_GlyphSlot g = face->glyph;
            if (g->bitmap.width > 0) {
                box.left = std::min(box.left, pen + g->bitmap_left);
                box.right = std::max(box.right, pen + g->bitmap_left + g->bitmap.width);
                box.top = std::max(box.top, double(g->bitmap_top));
                box.bottom = std::min(box.bottom, double(g->bitmap_top) - g->bitmap.rows);
            }
            pen += g->advance.x / 64.0;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return box;
}

// Texts take the width their face gives at their height, stretched by the width factor: the
// burnt ink box held against FreeType's (within a pixel and 2 %), in millimetre and inch
// drawings at 200 to 400 dpi, for faces whose average character width differs (Arial's
// metric equal counts every glyph in its average and came out at 73 % of its width).  A
// stretched font takes a whole-pixel average character width, so a factor other than 1 may
// be off by half a pixel a character more.
TEST_F(TrueType, TextsTakeTheWidthTheirFaceGives) {
    constexpr int kWide = 1400, kHigh = 200;
    struct Case {
        const char* family;
        const wchar_t* text;
        double dpi, height, scale, factor; // scale: drawing units per inch of paper
    } cases[] = {
        {"Arial", L"Arial ttf 456", 200, 5, 25.4, 1},
        {"DejaVu Sans", L"DejaVu ttf 789", 200, 5, 25.4, 1},
        {"Arial", L"Title 2.5 mm", 200, 2.5, 25.4, 1},
        {"Liberation Serif", L"Serif 0123", 300, 3.5, 25.4, 1},
        {"Arial", L"Arial ttf 456", 400, 0.1, 1, 1},
        {"DejaVu Sans", L"Inch Hxp", 300, 0.2, 1, 1},
        {"Arial", L"Narrow 0.75", 300, 4, 25.4, 0.75},
        {"DejaVu Sans", L"Wide 1.5", 200, 0.15, 1, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.dpi) + " dpi");
        ASSERT_EQ(CreateRasterCanvas(0, kWide, kHigh, c.dpi, c.dpi), 0);
        frame().curImage->scale = c.scale;
        style.setXScale(c.factor);
        const wchar_t* face = c.family[0] == 'A'   ? L"Arial"
                              : c.family[0] == 'D' ? L"DejaVu Sans"
                                                   : L"Liberation Serif";
        const int px = 20, py = 150;
        ASSERT_EQ(BeginRasterize(), 0);
        ASSERT_EQ(RenderTrueTypeString(0, px, py, int32_t(c.dpi), 0, 0, c.text, face, c.height,
                                       c.factor, 0, 0, 0x22, 0),
                  1);
        ASSERT_EQ(EndRasterize(), 0);
        int x0 = kWide, x1 = -1, y0 = kHigh, y1 = -1;
        for (int y = 0; y < kHigh; y++) {
            std::vector<uint32_t> words((kWide + 31) / 32, 0);
            aHandleRowBits read = {y, words.data()};
            ASSERT_EQ(reditCall<REDIT_READ_ROW_BITS>(read), 0);
            auto* bytes = reinterpret_cast<uint8_t*>(words.data());
            for (int x = 0; x < kWide; x++)
                if (bytes[x / 8] & (0x80 >> (x % 8))) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        }
        ASSERT_GE(x1, x0);
        const int cell = static_cast<int>(c.dpi * c.height * 1.625 / c.scale);
        const InkBox want = freeTypeBox(c.family, c.text, cell);
        const double wantWidth = (want.right - want.left) * c.factor;
        const double wantHeight = want.top - want.bottom;
        // Half a pixel for every average character the stretched string is wide.
        const double slack = c.factor == 1 ? 0 : 0.5 * wantWidth / (want.average * c.factor);
        EXPECT_NEAR(x1 - x0 + 1, wantWidth, 1 + 0.02 * wantWidth + slack)
            << (x1 - x0 + 1) / double(y1 - y0 + 1) << " : 1 against " << wantWidth / wantHeight
            << " : 1";
        EXPECT_NEAR(y1 - y0 + 1, wantHeight, 1 + 0.02 * wantHeight);
    }
}

// Rotated texts: escapement 300 for 30 degrees, a square canvas of twice the larger extent with
// the text at its centre, placed by the formulas; drawn here through the font engine directly.
TEST_F(TrueType, RotatedTextIsTheSquareCanvasPlacedByTheFormulas) {
    for (double degrees : {30.0, 135.0, 200.0, 300.0}) {
        SCOPED_TRACE(degrees);
        GeoPoint pos{9, 4};
        int px, py;
        pixelOf(pos, &px, &py);
        Picture got = burn(L"Hg 2", pos, 1.5, degrees);
        int e = static_cast<int>(std::lround(degrees * 10));
        EXPECT_EQ(TrueTypeEscapement(degrees * std::numbers::pi / 180), e);

        HDC dc = CreateCompatibleDC(nullptr);
        int cell = static_cast<int>(10 * 1.5 * 1.625); // the face's own width (factor 1)
        HFONT font = CreateFontW(cell, 0, e, 0, FW_NORMAL, 0, 0, 0, 0, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0x22, kFace);
        ASSERT_NE(font, nullptr);
        SelectObject(dc, font);
        TEXTMETRICW tm;
        SIZE ext;
        GetTextMetricsW(dc, &tm);
        GetTextExtentPoint32W(dc, L"Hg 2", 4, &ext);
        int d = tm.tmDescent, m = std::max(ext.cx + 2 * d, ext.cy), side = 2 * m;
        HBITMAP bm = CreateCompatibleBitmap(dc, side, side);
        SelectObject(dc, bm);
        RECT all{0, 0, side, side};
        FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
        TextOutW(dc, m, m, L"Hg 2", 4);
        double a = e / 10.0 * std::numbers::pi / 180;
        double sh = (ext.cy - d) * std::sin(a) + (std::cos(a) >= 0 ? -1 : 1);
        int x0 = px - m - static_cast<int>(sh);
        int yTop = py + m - static_cast<int>(ext.cy * std::cos(a)) - side +
                   static_cast<int>(d * std::cos(a));
        Picture want = blank();
        for (int i = 0; i < side; i++)
            for (int j = 0; j < side; j++) {
                int x = x0 + j, y = yTop + i;
                if (GetPixel(dc, j, i) == RGB(0, 0, 0) && x >= 0 && y >= 0 && x < kImageWidth &&
                    y < kImageHeight)
                    want[y][x] = '#';
            }
        DeleteDC(dc);
        DeleteObject(bm);
        DeleteObject(font);
        EXPECT_GT(inked(want), 40);
        EXPECT_TRUE(got == want);
    }
}

TEST(TrueTypeEscapement, TenthsOfADegreeTruncated) {
    const double deg = std::numbers::pi / 180;
    struct Case {
        double radians;
        int32_t tenths;
    } cases[] = {
        {30 * deg, 300},
        {60 * deg, 600},
        {-30 * deg, -300},
        {30.05 * deg, 300},
        {30.09 * deg, 300},
        {359.99 * deg, 3599},
        {0, 0},
        {NAN, 0},
        {INFINITY, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrueTypeEscapement(c.radians), c.tenths) << c.radians;
}

// Right, centre-top and top-left justified texts burn exactly what the left-justified text at
// the same position burns: their alignment points play no part.
TEST_F(TrueType, EveryJustificationIsLaidOutFromThePosition) {
    GeoPoint pos{2, 3};
    Picture left = burn(L"Ajg", pos, 2);
    ASSERT_GT(inked(left), 50);
    struct Case {
        int h, v;
    } cases[] = {{2, 0}, {0, 3}, {1, 3}, {4, 0}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
        EXPECT_TRUE(burn(L"Ajg", pos, 2, 0, nullptr, nullptr, c.h, c.v, GeoPoint{12, 7}) == left);
    }
}

// Inside a block the position goes through the whole chain, the rotation through it and the
// height takes the innermost y scale only.
TEST_F(TrueType, BlockPlacementMapsPointAngleAndInnermostHeight) {
    XformChain outer{1, 3, 0, 1, 0, 0, 0, nullptr};
    XformChain inner{1, 1.5, std::numbers::pi / 6, 2, 1, 0, 0, &outer};
    GeoPoint local{1, 1};
    GeoPoint mapped = local;
    ASSERT_TRUE(XformPoint(&mapped, &inner));
    int rc = 0;
    Picture inBlock = burn(L"Fy", local, 1, 0, &inner, &rc);
    EXPECT_EQ(rc, 1);
    Picture plain = burn(L"Fy", mapped, 1.5, 30);
    EXPECT_GT(inked(plain), 20);
    EXPECT_TRUE(inBlock == plain);
}

// Without the scale-by-factor switch the scale is the image's x scale times the configured
// scale: the same text as with the switch on and that product as the record's scale.
TEST_F(TrueType, DrawingScaleFollowsTheSwitch) {
    ImageRecord& r = *frame().curImage;
    r.scaleByFactor = 0;
    r.configuredScale = 0.5 / IsmGetImageScaleX();
    r.scale = 7; // not read
    Picture byFactor = burn(L"Mw", {2, 2}, 1);
    r.scaleByFactor = 1;
    r.scale = 0.5;
    Picture byScale = burn(L"Mw", {2, 2}, 1);
    EXPECT_GT(inked(byScale), 50);
    EXPECT_TRUE(byFactor == byScale);
    r.scale = 1;
    EXPECT_FALSE(burn(L"Mw", {2, 2}, 1) == byScale);
}

TEST(TrueTypeCodes, PercentCodesAndFlags) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
        int underline, overline;
    } cases[] = {
        {L"%%c25", L"\u00D825", 0, 0},
        {L"%%C25", L"\u00D825", 0, 0},
        {L"90%%d", L"90\u00B0", 0, 0},
        {L"%%p0.5", L"\u00B10.5", 0, 0},
        {L"100%%%", L"100%", 0, 0},
        {L"%%%%c", L"\u00D8", 0, 0}, // the percent sign left starts a code again
        {L"a%%ub%%Uc", L"abc", 1, 0},
        {L"%%oTop", L"Top", 0, 1},
        {L"%%O%%u", L"", 1, 1},
        {L"%%123", L"%%123", 0, 0},
        {L"%%x%%d", L"%%x\u00B0", 0, 0},
        {L"50%%", L"50%%", 0, 0},
        {L"%", L"%", 0, 0},
        {L"", L"", 0, 0},
    };
    for (const Case& c : cases) {
        std::wstring buf = c.in;
        int u = 0, o = 0;
        ParseTrueTypeCodes(buf.data(), &u, &o);
        buf.resize(wcslen(buf.c_str()));
        EXPECT_EQ(buf, c.out) << std::string(c.in, c.in + wcslen(c.in));
        EXPECT_EQ(u, c.underline);
        EXPECT_EQ(o, c.overline);
    }
}

// The percent codes in the picture: "%%c25" is the diameter sign and 25, an underline runs
// below the whole string, "%%o" draws nothing, and a string of codes only draws nothing.
TEST_F(TrueType, CodesInThePicture) {
    Picture typed = burn(L"\u00D825", {2, 3}, 2);
    EXPECT_TRUE(burn(L"%%c25", {2, 3}, 2) == typed);
    EXPECT_TRUE(burn(L"%%o\u00D825", {2, 3}, 2) == typed);
    Picture underlined = burn(L"\u00D8%%u25", {2, 3}, 2);
    int px, py;
    pixelOf({2, 3}, &px, &py);
    int extra = 0, lowest = 0;
    for (int y = 0; y < kImageHeight; y++)
        for (int x = 0; x < kImageWidth; x++) {
            EXPECT_FALSE(typed[y][x] == '#' && underlined[y][x] != '#') << x << "," << y;
            if (underlined[y][x] == '#' && typed[y][x] != '#')
                extra++, lowest = std::max(lowest, y);
        }
    EXPECT_GT(extra, 20);
    EXPECT_GT(lowest, py); // below the baseline
    int rc = 0;
    EXPECT_TRUE(burn(L"%%u%%o", {2, 3}, 2, 0, nullptr, &rc) == blank());
    EXPECT_EQ(rc, 1);
}

// Random canvases copied at an offset: the picture holds exactly the canvas's black pixels,
// found here pixel by pixel, runs that reach the last column included.
TEST_F(TrueType, RunsEqualAPixelScan) {
    std::mt19937 rng(74);
    for (int width : {1, 7, 8, 9, 15, 16, 17, 31, 33, 64, 150}) {
        SCOPED_TRACE(width);
        int height = 1 + int(rng() % 40);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bm = CreateCompatibleBitmap(dc, width + 2, height + 2);
        SelectObject(dc, bm);
        RECT all{0, 0, width + 2, height + 2};
        FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
        for (int n = 0; n < 3 * height; n++) {
            int x = int(rng() % width), y = int(rng() % height);
            int w = 1 + int(rng() % 12);
            RECT r{x, y, std::min(width, x + w), y + 1};
            FillRect(dc, &r, GetStockObject(BLACK_BRUSH));
        }
        RECT edge{width - 1, 0, width, 1}; // the last column, first row
        FillRect(dc, &edge, GetStockObject(BLACK_BRUSH));
        RECT beyond{width, 0, width + 2, height + 2}; // outside the canvas: never copied
        FillRect(dc, &beyond, GetStockObject(BLACK_BRUSH));
        const int ox = 20, oy = 30;
        Picture want = blank();
        for (int i = 0; i < height; i++)
            for (int j = 0; j < width; j++)
                if (GetPixel(dc, j, i) == RGB(0, 0, 0) && oy + i < kImageHeight)
                    want[oy + i][ox + j] = '#';
        clear();
        ASSERT_EQ(BeginRasterize(), 0);
        EXPECT_EQ(BitmapRowsToRuns(dc, height, width, ox, oy), 1);
        ASSERT_EQ(EndRasterize(), 0);
        EXPECT_TRUE(picture() == want);
        // Offsets at the ends of int: nothing reaches the picture, nothing overflows.
        clear();
        ASSERT_EQ(BeginRasterize(), 0);
        EXPECT_EQ(BitmapRowsToRuns(dc, height, width, INT32_MAX - 3, 0), 1);
        EXPECT_EQ(BitmapRowsToRuns(dc, height, width, 0, INT32_MIN + 1), 1);
        ASSERT_EQ(EndRasterize(), 0);
        EXPECT_TRUE(picture() == blank());
        DeleteDC(dc);
        DeleteObject(bm);
    }
}

// What cannot be rendered: 0 and nothing drawn where the font engine fails (the text code
// then strokes the text); 1 and nothing drawn where there is nothing to draw.
TEST_F(TrueType, FailuresDrawNothing) {
    struct Case {
        const char* name;
        const wchar_t* face;
        double height, scale;
        int32_t px;
        int result;
    } cases[] = {
        {"no such typeface", L"No Such Typeface Zq", 2, 1, 50, 0},
        {"cell beyond the font engine", kFace, 2000, 1, 50, 0},
        {"cell beyond int", kFace, 1e300, 1, 50, 0},
        {"height not a number", kFace, NAN, 1, 50, 0},
        {"scale 0", kFace, 2, 0, 50, 0},
        {"under a pixel high", kFace, 0.05, 1, 50, 1},
        {"far outside any picture", kFace, 2, 1, 2000000000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        frame().curImage->scale = c.scale;
        ASSERT_EQ(BeginRasterize(), 0);
        EXPECT_EQ(
            RenderTrueTypeString(0, c.px, 50, 10, 0, 0, L"Hx", c.face, c.height, 1, 0, 0, 0x22, 0),
            c.result);
        ASSERT_EQ(EndRasterize(), 0);
        EXPECT_TRUE(picture() == blank());
    }
    frame().curImage->scale = 1;
    int rc = -1;
    burn(L"Hx", {2, 3}, std::nan(""), 0, nullptr, &rc);
    EXPECT_EQ(rc, 0);
    RasterEditUnload(); // no layer: the layer status answers 0
    ZcDbText text(ZcGePoint3d(2, 3, 0), L"Hx", ZcDbObjectId(), 2, 0);
    TrueTypeTextDesc desc{&text, &style, kFace, 0, 0, 0, 0x22};
    EXPECT_EQ(DrawTrueTypeText(&desc, 0, nullptr), 0);
}

// A text style of the drawing with a TrueType font description (none for an empty typeface).
ZcDbObjectId addTrueTypeStyle(const wchar_t* name, const wchar_t* typeface, bool bold) {
    ZcDbTextStyleTable* table = nullptr;
    ZcDbObjectId id;
    EXPECT_EQ(
        zcdbHostApplicationServices()->workingDatabase()->getTextStyleTable(table, ZcDb::kForWrite),
        Zcad::eOk);
    if (!table) return id;
    auto* record = new ZcDbTextStyleTableRecord;
    record->setName(name);
    record->setFileName(L"txt");
    record->setXScale(0.8);
    EXPECT_EQ(record->setFont(typeface, bold, false, 0, 0x22), Zcad::eOk);
    EXPECT_EQ(table->add(id, record), Zcad::eOk);
    record->close();
    table->close();
    return id;
}

// Whether the object is closed again: only then can it be opened for write.
bool closedAgain(ZcDbObjectId id) {
    ZcDbObject* object = nullptr;
    if (zcdbOpenObject(object, id, ZcDb::kForWrite) != Zcad::eOk) return false;
    object->close();
    return true;
}

// A TEXT entity whose style names a TrueType typeface burns what the font engine draws for
// the same text, style and placement (inside a block too); every other outcome answers 2,
// draws nothing and leaves the entity and its style closed, for the SHX path to take over.
TEST_F(TrueType, TextEntitiesOfTrueTypeStyles) {
    const ZcDbObjectId ttStyle = addTrueTypeStyle(L"TT", kFace, true);
    const ZcDbObjectId missing = addTrueTypeStyle(L"Missing", L"No Such Typeface Zq", false);
    const ZcDbObjectId shxOnly = addTrueTypeStyle(L"Strokes", L"", false);
    const zds_point at{1, 1, 0};
    auto make = [&](const wchar_t* type, const wchar_t* styleName, zds_name name) {
        resbuf* list = type[0] == L'T'
                           ? zcutBuildList(RTDXF0, type, 1, L"Hg 2", 7, styleName, 10, at, 40, 1.5,
                                           50, std::numbers::pi / 6, RTNONE)
                           : zcutBuildList(RTDXF0, type, 10, at, 11, at, RTNONE);
        ASSERT_EQ(zcdbEntMake(list), RTNORM);
        zcutRelRb(list);
        ASSERT_EQ(zcdbEntLast(name), RTNORM);
    };
    zds_name tt, unknownFace, noFace, line;
    make(L"TEXT", L"TT", tt);
    make(L"TEXT", L"Missing", unknownFace);
    make(L"TEXT", L"Strokes", noFace);
    make(L"LINE", L"", line);
    ZcDbObjectId ttId;
    ASSERT_EQ(zcdbGetObjectId(ttId, tt), Zcad::eOk);

    XformChain outer{1, 3, 0, 1, 0, 0, 0, nullptr};
    XformChain inner{1, 1.5, std::numbers::pi / 6, 2, 1, 0, 0, &outer};
    struct Placement {
        int32_t depth;
        const XformChain* chain;
    } placements[] = {{0, nullptr}, {2, &inner}};
    for (const Placement& pl : placements) {
        SCOPED_TRACE(pl.depth);
        clear();
        ASSERT_EQ(BeginRasterize(), 0);
        EXPECT_EQ(RasterizeTrueTypeText(tt, pl.depth, pl.chain), 0);
        ASSERT_EQ(EndRasterize(), 0);
        Picture got = picture();
        EXPECT_TRUE(closedAgain(ttId));
        EXPECT_TRUE(closedAgain(ttStyle));

        clear();
        ZcDbText* text = nullptr;
        ZcDbTextStyleTableRecord* record = nullptr;
        ASSERT_EQ(zcdbOpenObject(text, ttId, ZcDb::kForRead), Zcad::eOk);
        ASSERT_EQ(zcdbOpenObject(record, ttStyle, ZcDb::kForRead), Zcad::eOk);
        TrueTypeTextDesc desc{text, record, kFace, 1, 0, 0, 0x22};
        ASSERT_EQ(BeginRasterize(), 0);
        EXPECT_EQ(DrawTrueTypeText(&desc, pl.chain != nullptr, pl.chain), 1);
        ASSERT_EQ(EndRasterize(), 0);
        text->close();
        record->close();
        Picture want = picture();
        EXPECT_GT(inked(want), 20);
        EXPECT_TRUE(got == want);
    }

    zds_name bogus = {0, 0};
    struct Case {
        const char* name;
        const int64_t* entity;
        ZcDbObjectId style;
    } cases[] = {{"typeface the font engine lacks", unknownFace, missing},
                 {"style without a typeface", noFace, shxOnly},
                 {"not a TEXT", line, ZcDbObjectId()},
                 {"no entity", bogus, ZcDbObjectId()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        ASSERT_EQ(BeginRasterize(), 0);
        EXPECT_EQ(RasterizeTrueTypeText(c.entity, 0, nullptr), 2);
        ASSERT_EQ(EndRasterize(), 0);
        EXPECT_TRUE(picture() == blank());
        ZcDbObjectId id;
        if (zcdbGetObjectId(id, c.entity) == Zcad::eOk) {
            EXPECT_TRUE(closedAgain(id));
        }
        if (!c.style.isNull()) {
            EXPECT_TRUE(closedAgain(c.style));
        }
    }
}

// Hashes of the decoded pixels with the fonts of fonts-dejavu-core: regenerate only after
// checking the picture by eye (ZELRAST_DUMP_TRUETYPE=dir writes them as PBM files).
TEST_F(TrueType, GoldenPictures) {
    struct Case {
        const char* name;
        const wchar_t* text;
        GeoPoint pos;
        double height, degrees, xscale;
        uint8_t bold, italic;
        uint64_t hash;
    } cases[] = {
        {"plain", L"Hxp 25", {4, 4}, 2, 0, 1, 0, 0, 0x33bee91c5904d8d6ull},
        {"narrow", L"Hxp 25", {4, 4}, 2, 0, 0.5, 0, 0, 0xaf7a6ed996d541bdull},
        {"bold italic", L"Hxp 25", {4, 4}, 2, 0, 1, 1, 1, 0x7cd3dadaab576cfull},
        {"rotated 30", L"Hxp 25", {4, 4}, 2, 30, 1, 0, 0, 0xa3c9b29c557f751aull},
        {"rotated 200 italic", L"Hxp", {16, 6}, 2, 200, 1, 0, 1, 0x7e06ff226acfdd12ull},
        {"underlined codes", L"%%u%%c25%%d", {4, 4}, 2, 0, 1, 0, 0, 0xd42d97dec23ac948ull},
    };
    const char* dump = std::getenv("ZELRAST_DUMP_TRUETYPE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        style.setXScale(c.xscale);
        Picture p = burn(c.text, c.pos, c.height, c.degrees, nullptr, nullptr, 0, 0, {0, 0}, c.bold,
                         c.italic);
        EXPECT_GT(inked(p), 50);
        EXPECT_EQ(pictureHash(p), c.hash) << std::hex << "0x" << pictureHash(p) << "ull";
        if (dump) {
            std::string path = std::string(dump) + "/" + c.name + ".pbm";
            FILE* f = std::fopen(path.c_str(), "w");
            std::fprintf(f, "P1\n%d %d\n", kImageWidth, kImageHeight);
            for (const auto& row : p) {
                for (char c : row)
                    std::fputc(c == '#' ? '1' : '0', f);
                std::fputc('\n', f);
            }
            std::fclose(f);
        }
    }
}

} // namespace
