/*
 * shxtext_test.cpp - text as SHX vectors: the control-code decoder under the host's UTF-8 and
 * double-byte code pages, the four-digit hex reader, the character matrix, and whole strings
 * drawn with the project's test fonts against the engine calls they cause.
 *
 * A string's calls are compared with the calls of its shapes drawn one after the other
 * straight through the interpreter, so each case only names which font draws which shape.
 */
#include "shxinternal.h"
#include "shxtest.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "rasterize/rasterstate.h"
#include "rasterize/shxtext.h"
#include "zcdb.h"
#include "zcdbtables.h"
#include "zced.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cmath>

namespace {

using Call = RecordedCall;

std::vector<int32_t> decode(const char* text) {
    std::vector<int32_t> codes(strlen(text) + 1, -7);
    codes.resize(DecodeShxText(codes.data(), text));
    return codes;
}

constexpr double kX = 100, kY = 200;

class ShxText : public ShxTest {
  protected:
    void SetUp() override {
        ShxTest::SetUp();
        RasterizeResetState();
        BridgeResetState();
        session().halfPixel = 0; // drawing units are pixels
        ImageRecord& r = *frame().curImage;
        r.pixelWidth = r.pixelHeight = 10000;
        rasterize().engine = RecordEngine;
        g_recorded.clear();
    }
    void TearDown() override {
        zwSetUtf8CodePage();
        RasterizeResetState();
        BridgeResetState();
        ShxTest::TearDown();
    }
    TextPlacement at(double height) const {
        TextPlacement p{};
        p.x = kX, p.y = kY, p.widthFactor = 1, p.height = height;
        return p;
    }
    // The calls of shapes drawn one after the other from (0, 0), each at height / above.
    std::vector<Call> reference(const std::vector<std::pair<const char*, int32_t>>& shapes,
                                double height) {
        g_recorded.clear();
        ShxPenState pen{0, 0, 0, 0};
        const GeoPoint origin{kX, kY};
        const CharMatrix identity{1, 0, 0, 1};
        for (const auto& [name, number] : shapes) {
            ShxFont* font = open(name);
            EXPECT_NE(font, nullptr);
            if (!font) return {};
            const uint8_t* commands = ShxFindShape(font, number, nullptr);
            EXPECT_NE(commands, nullptr) << name << " " << number;
            if (!commands) return {};
            double scale = height / font->above;
            EXPECT_EQ(ShxDrawShape(font, commands, &origin, &identity, &pen, &scale, 0, 0, nullptr,
                                   1.0, 1),
                      0);
        }
        lastPen = pen;
        std::vector<Call> calls = g_recorded;
        g_recorded.clear();
        return calls;
    }
    ShxPenState lastPen{};
};

// The decoder's table, under the host's default UTF-8 code page.
TEST_F(ShxText, DecodesTheControlCodes) {
    struct Case {
        const char* text;
        std::vector<int32_t> codes;
    } cases[] = {
        {"%%%", {'%'}},
        {"%%d%%D%%p%%c", {5000, 5000, 5001, 5002}},
        {"%%o%%U", {2001, 2002}},
        {"%%45A", {45, 'A'}},
        {"%%1234", {123, '4'}},
        {"a%%xb", {'a', 'b'}},
        {"AB%%45", {'A', 'B'}},
        {"AB%%", {'A', 'B'}},
        {"%A", {'%', 'A'}},
        {"%\\U+0041", {'%', 0x41}},
        {"\\U+0041B", {0x41, 'B'}},
        {"\\U+00G1", {0}}, // the number ends at the first non-hex character
        {"\\U+004", {}},   // cut short inside the sequence
        {"\\X", {'\\', 'X'}},
        {"\\UX", {'\\', 'U', 'X'}},
        {"\xC2\xB0", {0xB0}},             // a typed degree sign is one character
        {"\xE2\x88\x85x", {0x2205, 'x'}}, // three bytes, one code point
        {"%%\xC2\xB0", {}},               // dropped with the "%%" like any other byte
        {"\xC2", {0xC2}},                 // a broken sequence stays bytes
        {"\xC0\x80", {0xC0, 0x80}},       // an overlong form is no character
        {"\xFF", {0xFF}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.text), c.codes) << c.text;
}

// Under a double-byte code page whose lead bytes exclude the backslash, "\U+" stays as it is
// written and bytes are never combined into code points; the percent codes are unchanged.
TEST_F(ShxText, DecodesUnderADoubleByteCodePage) {
    const unsigned char lead[] = {0x81, 0x9F, 0, 0};
    zwSetDoubleByteCodePage(932, lead);
    EXPECT_EQ(decode("\\U+0041"), (std::vector<int32_t>{'\\', 'U', '+', '0', '0', '4', '1'}));
    EXPECT_EQ(decode("\xC2\xB0%%d"), (std::vector<int32_t>{0xC2, 0xB0, 5000}));
}

TEST_F(ShxText, ReadsFourHexDigits) {
    struct Case {
        const char* digits;
        int32_t value;
    } cases[] = {{"0041", 0x41}, {"ffff", 0xFFFF}, {"aB9c", 0xAB9C}, {"004G", 0},
                 {"-001", 0},    {" 041", 0},      {"0000", 0}};
    for (const Case& c : cases) {
        int32_t codes[4];
        for (int i = 0; i < 4; ++i)
            codes[i] = c.digits[i];
        EXPECT_EQ(HexCode4(codes), c.value) << c.digits;
    }
    const int32_t wide[4] = {'0', '0', '4', 0x141}; // a code above a byte is no digit
    EXPECT_EQ(HexCode4(wide), 0);
}

TEST_F(ShxText, CountsWideBytes) {
    EXPECT_EQ(WideByteLength(nullptr), 0);
    EXPECT_EQ(WideByteLength(L""), 0);
    EXPECT_EQ(WideByteLength(L"ab\u00e9"), 6);
}

// The matrix maps shape points as W x O x B x U x R in that order: checked on points.
TEST_F(ShxText, BuildsTheCharacterMatrixInOrder) {
    auto map = [](const CharMatrix& m, double x, double y) {
        return std::pair{x * m.a + y * m.c, x * m.b + y * m.d};
    };
    TextPlacement p{};
    p.widthFactor = 2, p.oblique = std::atan(0.5), p.rotation = M_PI / 2;
    CharMatrix m;
    BuildCharMatrix(&m, &p);
    // (1, 2): width -> (2, 2); shear -> (3, 2); rotate a quarter turn -> (-2, 3).
    auto [x, y] = map(m, 1, 2);
    EXPECT_NEAR(x, -2, 1e-12);
    EXPECT_NEAR(y, 3, 1e-12);
    p.backward = 1, p.upsideDown = 1;
    BuildCharMatrix(&m, &p);
    // (3, 2) mirrored both ways -> (-3, -2); rotated -> (2, -3).
    std::tie(x, y) = map(m, 1, 2);
    EXPECT_NEAR(x, 2, 1e-12);
    EXPECT_NEAR(y, -3, 1e-12);
}

// Which font draws which shape: main font, bigfont escapes, ranges and the '?' stand-in.
TEST_F(ShxText, DrawsEachCodeWithTheRightFont) {
    struct Case {
        const char* text;
        const char* font;
        const char* bigfont;
        std::vector<std::pair<const char*, int32_t>> shapes;
    } cases[] = {
        {"AB", "shxtext", "", {{"shxtext", 'A'}, {"shxtext", 'B'}}},
        {"A\x81\x40"
         "B",
         "shxtext",
         "shxbig",
         {{"shxtext", 'A'}, {"shxbig", 0x8140}, {"shxtext", 'B'}}},
        {"\x82\x42", "shxtext", "shxbig", {{"shxbig", 0x8242}}},
        // a range pair the bigfont lacks: the main font draws the trail byte ('?' here)
        {"\x81\x99", "shxtext", "shxbig", {{"shxtext", '?'}}},
        // a lead byte at the very end has no partner: drawn by the main font (its sign 129)
        {"A\x81", "shxtext", "shxbig", {{"shxtext", 'A'}, {"shxtext", 0x81}}},
        {"\\M+18141", "shxtext", "shxbig", {{"shxbig", 0x8141}}},
        // the escape without a bigfont is seven characters of the main font
        {"\\M+18141",
         "shxtext",
         "",
         {{"shxtext", '?'},
          {"shxtext", 'M'},
          {"shxtext", '?'},
          {"shxtext", '1'},
          {"shxtext", '8'},
          {"shxtext", '1'},
          {"shxtext", '4'},
          {"shxtext", '1'}}},
        {"A B", "shxtext", "shxbig", {{"shxtext", 'A'}, {"shxtext", ' '}, {"shxtext", 'B'}}},
        {"%%d", "shxtext", "", {{"shxtext", 127}}},
        {"%%d", "shxuni", "", {{"shxuni", 176}}},
        {"\xC2\xB0", "shxuni", "", {{"shxuni", 176}}},
        {"\\U+0041", "shxuni", "", {{"shxuni", 'A'}}},
        {"%%%", "shxtext", "", {{"shxtext", '?'}}},
        {"", "shxtext", "shxbig", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<Call> want = reference(c.shapes, 8);
        const TextPlacement p = at(8);
        EXPECT_EQ(DrawShxString(c.text, c.font, c.bigfont, &p, 0, nullptr, 1.0), 0) << c.text;
        ExpectSameCalls(g_recorded, want);
        g_recorded.clear();
    }
}

// Under a double-byte code page "\U+0041" reaches the drawing step as seven codes: a unifont
// draws its shape 0x41 from them, any other font the seven characters.
TEST_F(ShxText, UnicodeEscapeReachesTheUnifont) {
    const unsigned char lead[] = {0x81, 0x84, 0, 0};
    zwSetDoubleByteCodePage(932, lead);
    const TextPlacement p = at(8);
    std::vector<Call> want = reference({{"shxuni", 'A'}}, 8);
    EXPECT_EQ(DrawShxString("\\U+0041", "shxuni", "", &p, 0, nullptr, 1.0), 0);
    ExpectSameCalls(g_recorded, want);
    want = reference({{"shxtext", '?'},
                      {"shxtext", 'U'},
                      {"shxtext", '?'},
                      {"shxtext", '0'},
                      {"shxtext", '0'},
                      {"shxtext", '4'},
                      {"shxtext", '1'}},
                     8);
    g_recorded.clear();
    EXPECT_EQ(DrawShxString("\\U+0041", "shxtext", "", &p, 0, nullptr, 1.0), 0);
    ExpectSameCalls(g_recorded, want);
}

// Bars start 0.15 h left of the pen, 1.2 h above or h / 5 below the baseline; one left on
// runs to the end, the overline drawn before the underline.
TEST_F(ShxText, DrawsOverlineAndUnderlineBars) {
    const double h = 16; // twice the font's above: the pen moves 16 per character
    auto bar = [&](double x1, double x2, double y) {
        return Call{REDIT_LINE, {kX + x1 - 0.15 * h, kY + y, kX + x2 - 0.15 * h, kY + y, 1}};
    };
    struct Case {
        const char* text;
        std::vector<std::pair<const char*, int32_t>> shapes;
        std::vector<std::pair<size_t, Call>> bars; // inserted after that many shape calls
    };
    const TextPlacement p = at(h);
    const std::vector<Call> a = reference({{"shxtext", 'A'}}, h);
    const std::vector<Call> ab = reference({{"shxtext", 'A'}, {"shxtext", 'B'}}, h);
    const std::vector<Call> abc =
        reference({{"shxtext", 'A'}, {"shxtext", 'B'}, {"shxtext", 'C'}}, h);
    ASSERT_NEAR(lastPen.x, 3 * h, 1e-9);

    struct Run {
        const char* text;
        std::vector<Call> want;
    } runs[] = {
        {"%%uABC%%u",
         [&] {
             auto w = abc;
             w.push_back(bar(0, 3 * h, -h / 5));
             return w;
         }()},
        {"A%%oB",
         [&] {
             auto w = ab;
             w.push_back(bar(h, 2 * h, 1.2 * h));
             return w;
         }()},
        {"%%u%%oA",
         [&] {
             auto w = a;
             w.push_back(bar(0, h, 1.2 * h));
             w.push_back(bar(0, h, -h / 5));
             return w;
         }()},
        {"%%oA%%oB%%o",
         [&] { // switched on again after B, at the end: a bar of no length
             auto w = a;
             w.push_back(bar(0, h, 1.2 * h));
             auto b = std::vector<Call>(ab.begin() + a.size(), ab.end());
             w.insert(w.end(), b.begin(), b.end());
             w.push_back(bar(2 * h, 2 * h, 1.2 * h));
             return w;
         }()},
    };
    for (const Run& r : runs) {
        g_recorded.clear();
        EXPECT_EQ(DrawShxString(r.text, "shxtext", "", &p, 0, nullptr, 1.0), 0) << r.text;
        SCOPED_TRACE(r.text);
        ExpectSameCalls(g_recorded, r.want);
    }
}

// A shape missing with its '?' ends the string with 2 after the reader's message; a string
// without a main font fails at the first character the main font would draw.
TEST_F(ShxText, FailsWhenNoShapeCanStandIn) {
    const TextPlacement p = at(8);
    EXPECT_EQ(DrawShxString("Z", "shxshapes", "", &p, 0, nullptr, 1.0), 2);
    EXPECT_NE(transcript().find(shxExpectedMessage(455, "shxshapes.shx", "63")), std::string::npos)
        << transcript();
    g_recorded.clear();
    EXPECT_EQ(DrawShxString("\x81\x40"
                            "A",
                            "", "shxbig", &p, 0, nullptr, 1.0),
              2);
    EXPECT_FALSE(g_recorded.empty()); // the bigfont's box was drawn before the failure
    EXPECT_NE(transcript().find(shxExpectedMessage(449, "Unknown.shx")), std::string::npos);
    EXPECT_EQ(DrawShxString("A", "nosuchfont", "", &p, 0, nullptr, 1.0), 2);
    EXPECT_EQ(DrawShxString("A", "shxtext", "nosuchbig", &p, 0, nullptr, 1.0), 2);
}

// With text fill on, a font with a "pfb" twin sends each shape's outline to the engine as one
// filled glyph; without the twin, or with fill off, its strokes are lines.
TEST_F(ShxText, TextFillBatchesFontsWithATwin) {
    const TextPlacement p = at(8);
    resbuf on{};
    on.restype = RTSHORT;
    on.resval.rint = 1;
    ASSERT_EQ(zcedSetVar(L"TEXTFILL", &on), RTNORM);
    ASSERT_EQ(DrawShxString("O", "shxtext", "", &p, 0, nullptr, 1.0), 0);
    ASSERT_FALSE(g_recorded.empty());
    for (const Call& c : g_recorded)
        EXPECT_EQ(c.code, REDIT_LINE);

    ShxResetFontCache(); // the twin is looked for when the font is read
    FILE* twin = fopen((scratch.path + "/shxtext.pfb").c_str(), "wb");
    ASSERT_NE(twin, nullptr);
    fclose(twin);
    g_recorded.clear();
    ASSERT_EQ(DrawShxString("OO", "shxtext", "", &p, 0, nullptr, 1.0), 0);
    ASSERT_EQ(g_recorded.size(), 2u);
    EXPECT_EQ(g_recorded[0].code, REDIT_FONT);
    EXPECT_EQ(g_recorded[0].v.size(), 2u * 16); // the octagon's eight strokes, two points each
    EXPECT_EQ(rasterize().strokeBatch.mode, 0);

    on.resval.rint = 0;
    ASSERT_EQ(zcedSetVar(L"TEXTFILL", &on), RTNORM);
    g_recorded.clear();
    ASSERT_EQ(DrawShxString("O", "shxtext", "", &p, 0, nullptr, 1.0), 0);
    for (const Call& c : g_recorded)
        EXPECT_EQ(c.code, REDIT_LINE);
}

// A SHAPE is drawn by name from the first shape file that opens, scaled by its size; a file
// that cannot be read is passed over, but a name missing from the first readable file fails
// even when a later file holds it.
TEST_F(ShxText, ShapeEntitiesComeFromTheFirstShapeFile) {
    ASSERT_TRUE(host->newDrawing());
    zds_point at{kX, kY, 0};
    resbuf* box = zcutBuildList(RTDXF0, L"SHAPE", 2, L"BOX", 10, at, 40, 3.0, RTNONE);
    resbuf* track = zcutBuildList(RTDXF0, L"SHAPE", 2, L"TRACK", 10, at, 40, 3.0, RTNONE);
    resbuf* none = zcutBuildList(RTDXF0, L"SHAPE", 2, L"A", /* only in the later file */ 10, at, 40,
                                 3.0, RTNONE);
    EXPECT_EQ(RasterizeShapeEntity(box, nullptr, 1.0), 0); // no shape file: nothing to draw
    EXPECT_TRUE(g_recorded.empty());

    AddTextStyle(L"Text", L"shxtext.shx", false);
    AddTextStyle(L"Gone", L"nosuchshapes.shx", true);
    AddTextStyle(L"Shapes", L"shxshapes.shx", true);
    AddTextStyle(L"Later", L"shxtext.shx", true);
    ShxFont* font = open("shxshapes", 1);
    ASSERT_NE(font, nullptr);
    for (auto [list, name] : {std::pair{box, "BOX"}, std::pair{track, "TRACK"}}) {
        SCOPED_TRACE(name);
        g_recorded.clear();
        const uint8_t* commands = ShxFindShape(font, 0, name);
        ASSERT_NE(commands, nullptr);
        ShxPenState pen{0, 0, 0, 0};
        const GeoPoint origin{kX, kY};
        const CharMatrix identity{1, 0, 0, 1};
        double scale = 3;
        ASSERT_EQ(
            ShxDrawShape(font, commands, &origin, &identity, &pen, &scale, 0, 0, nullptr, 1.0, 1),
            0);
        const std::vector<Call> want = g_recorded;
        ASSERT_FALSE(want.empty());
        g_recorded.clear();
        EXPECT_EQ(RasterizeShapeEntity(list, nullptr, 1.0), 0);
        ExpectSameCalls(g_recorded, want);
    }
    g_recorded.clear();
    EXPECT_EQ(RasterizeShapeEntity(none, nullptr, 1.0), 2);
    EXPECT_TRUE(g_recorded.empty());
    zcutRelRb(box);
    zcutRelRb(track);
    zcutRelRb(none);
}

// A TEXT entity is drawn as DrawShxString draws its text with the style's fonts, its flags
// mirroring it; with the pen table in use the width follows the entity's colour, else the
// parent's, else its layer's.  No group 1 fails; an empty text draws nothing.
TEST_F(ShxText, TextEntitiesOnTheShxPath) {
    ASSERT_TRUE(host->newDrawing());
    AddTextStyle(L"T", L"shxtext.shx", false);
    zds_point insertion{kX, kY, 0};
    TextPlacement p = at(8);
    p.backward = 1;
    ASSERT_EQ(DrawShxString("AB", "shxtext", "", &p, 0, nullptr, 1.0), 0);
    const std::vector<Call> want = g_recorded;
    g_recorded.clear();
    resbuf* text = zcutBuildList(RTDXF0, L"TEXT", 1, L"AB", 7, L"T", 8, L"0", 10, insertion, 40,
                                 8.0, 71, 2, RTNONE);
    EXPECT_EQ(RasterizeShxText(0, 7, text, nullptr, 1.0, 0, 0, 1), 0);
    ExpectSameCalls(g_recorded, want);

    ImageRecord& r = *frame().curImage;
    r.units = 1, r.dpi = 100, r.scale = 1;
    r.penTable[0] = {3, 0.05}; // 5 pixels
    r.penTable[1] = {5, 0.07}; // 7 pixels
    r.penTable[2] = {7, 0.09}; // 9 pixels: the layer "0" is white
    struct Case {
        int colour, parent;
        double width;
    } cases[] = {{3, 5, 5}, {0, 5, 7}, {0, 0, 9}};
    for (const Case& c : cases) {
        resbuf* coloured = zcutBuildList(RTDXF0, L"TEXT", 1, L"A", 7, L"T", 8, L"0", 10, insertion,
                                         40, 8.0, 62, c.colour, RTNONE);
        g_recorded.clear();
        EXPECT_EQ(RasterizeShxText(0, 7, coloured, nullptr, 1.0, 1, c.parent, 1), 0);
        ASSERT_FALSE(g_recorded.empty());
        EXPECT_EQ(g_recorded[0].v[4], c.width) << c.colour << " " << c.parent;
        zcutRelRb(coloured);
    }

    resbuf* empty = zcutBuildList(RTDXF0, L"TEXT", 1, L"", 7, L"T", 10, insertion, RTNONE);
    resbuf* missing = zcutBuildList(RTDXF0, L"TEXT", 7, L"T", 10, insertion, 40, 8.0, RTNONE);
    g_recorded.clear();
    EXPECT_EQ(RasterizeShxText(0, 7, empty, nullptr, 1.0, 0, 0, 1), 0);
    EXPECT_EQ(RasterizeShxText(0, 7, missing, nullptr, 1.0, 0, 0, 1), 2);
    EXPECT_TRUE(g_recorded.empty());
    zcutRelRb(text);
    zcutRelRb(empty);
    zcutRelRb(missing);
}

// The walker's text row: TrueType first, and the SHX fonts of the style when that answers 2.
// This engine has no layer, so the font engine cannot draw: a style naming a TrueType typeface
// and one naming none are both stroked with the style's SHX font, as DrawShxString strokes
// the text.
TEST_F(ShxText, TextFallsBackToTheShxPath) {
    ASSERT_TRUE(host->newDrawing());
    for (const wchar_t* typeface : {L"DejaVu Sans", L""}) {
        SCOPED_TRACE(narrow(typeface));
        ZcDbTextStyleTable* table = nullptr;
        ASSERT_EQ(zcdbHostApplicationServices()->workingDatabase()->getTextStyleTable(
                      table, ZcDb::kForWrite),
                  Zcad::eOk);
        auto* record = new ZcDbTextStyleTableRecord;
        const std::wstring styleName = std::wstring(L"S") + typeface;
        record->setName(styleName.c_str());
        record->setFileName(L"shxtext.shx");
        ASSERT_EQ(record->setFont(typeface, false, false, 0, 0x22), Zcad::eOk);
        ASSERT_EQ(table->add(record), Zcad::eOk);
        record->close();
        table->close();

        const zds_point insertion{kX, kY, 0};
        resbuf* list = zcutBuildList(RTDXF0, L"TEXT", 1, L"AB", 7, styleName.c_str(), 10, insertion,
                                     40, 8.0, RTNONE);
        ASSERT_EQ(zcdbEntMake(list), RTNORM);
        zcutRelRb(list);
        zds_name text;
        ASSERT_EQ(zcdbEntLast(text), RTNORM);

        TextPlacement p = at(8);
        g_recorded.clear();
        ASSERT_EQ(DrawShxString("AB", "shxtext", "", &p, 0, nullptr, 1.0), 0);
        const std::vector<Call> want = g_recorded;
        ASSERT_FALSE(want.empty());

        g_recorded.clear();
        EXPECT_EQ(RasterizeTrueTypeText(text, 0, nullptr), 2);
        for (const Call& c : g_recorded)
            EXPECT_EQ(c.code, REDIT_LAYER_STATUS); // asked, nothing drawn
        g_recorded.clear();
        resbuf* entity = zcdbEntGet(text);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(RasterizeShxText(0, 7, entity, nullptr, 1.0, 0, 0, 1), 0);
        zcutRelRb(entity);
        ExpectSameCalls(g_recorded, want);
    }
}

} // namespace
