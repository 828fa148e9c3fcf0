/*
 * shxhershey_test.cpp - the fonts the host ships: Hershey records read, glyphs turned into
 * shapes that draw their points exactly, the built fonts read back through the reader; and
 * the look-up rules around them (a TrueType name never read as shapes, a font found nowhere
 * named once a run).
 */
#include "testsupport/testpaths.h"
#include "shxhershey.h"
#include "shxinternal.h"
#include "shxtest.h"

#include <filesystem>

namespace {

// The points a shape's pen draws, stroke by stroke, for the commands the converter writes
// (pen up and down, runs of moves, the end).
std::vector<std::vector<std::pair<int, int>>> strokesOf(const std::vector<uint8_t>& c,
                                                        std::pair<int, int>* end) {
    std::vector<std::vector<std::pair<int, int>>> strokes;
    int x = 0, y = 0;
    bool down = true;
    for (size_t i = 0; i < c.size() && c[i] != SHX_END;) {
        const uint8_t command = c[i++];
        if (command == SHX_PEN_UP || command == SHX_PEN_DOWN) {
            down = command == SHX_PEN_DOWN;
            if (down) strokes.push_back({{x, y}});
            continue;
        }
        EXPECT_EQ(command, SHX_MOVES);
        for (; i + 1 < c.size() && (c[i] || c[i + 1]); i += 2) {
            x += (int8_t)c[i], y += (int8_t)c[i + 1];
            if (down) strokes.back().push_back({x, y});
        }
        i += 2;
    }
    *end = {x, y};
    return strokes;
}

// A record over two lines (the file's own wrapping), a dot, and a pen lift.
const char kTwoGlyphs[] = "  501  9I[RFJ[ RRFZ[ R\nMTWT\n  502  3MWRYRY\n";

TEST(ShxHershey, GlyphsBecomeShapesThatDrawTheirPointsExactly) {
    std::vector<HersheyGlyph> glyphs;
    std::string error;
    ASSERT_TRUE(parseHersheyGlyphs(kTwoGlyphs, "two.jhf", glyphs, error)) << error;
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].left, -9);
    EXPECT_EQ(glyphs[0].right, 9);
    ASSERT_EQ(glyphs[0].strokes.size(), 3u);
    EXPECT_EQ(glyphs[0].strokes[2], (std::vector<std::pair<int, int>>{{-5, 2}, {5, 2}}));

    ShxSourceFont font;
    ASSERT_TRUE(hersheyTextFont(glyphs, nullptr, "two", font, error)) << error;
    // 'A' from (left, baseline 9), y up: the apex (0, -12) lies at (9, 21).
    const auto a = std::find_if(font.shapes.begin(), font.shapes.end(),
                                [](const ShxSourceShape& s) { return s.number == ' '; });
    ASSERT_NE(a, font.shapes.end());
    std::pair<int, int> end;
    const auto strokes = strokesOf(a->commands, &end);
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(strokes[0], (std::vector<std::pair<int, int>>{{9, 21}, {1, 0}}));
    EXPECT_EQ(strokes[2], (std::vector<std::pair<int, int>>{{4, 7}, {14, 7}}));
    EXPECT_EQ(end, std::make_pair(18, 0)); // the advance, pen up on the baseline
    // The dot is a stroke of one point; the shape still ends at its advance.
    const auto dot = std::find_if(font.shapes.begin(), font.shapes.end(),
                                  [](const ShxSourceShape& s) { return s.number == '!'; });
    ASSERT_NE(dot, font.shapes.end());
    const auto dotStrokes = strokesOf(dot->commands, &end);
    ASSERT_EQ(dotStrokes.size(), 1u);
    EXPECT_EQ(dotStrokes[0].size(), 1u);
    EXPECT_EQ(end, std::make_pair(10, 0));
}

using Points = std::vector<std::pair<int, int>>;

// The strokes of a font's shape (y up from the baseline, x from the glyph's left); none when
// the font has no such shape.
std::vector<Points> shapeStrokes(const ShxSourceFont& font, int number) {
    const auto s = std::find_if(font.shapes.begin(), font.shapes.end(),
                                [&](const ShxSourceShape& x) { return x.number == number; });
    std::pair<int, int> end;
    return s == font.shapes.end() ? std::vector<Points>() : strokesOf(s->commands, &end);
}

// Thorn and eth are made of the set's own letters (here the simplex set's P, b, p, o and l,
// their curves shortened; left -10, baseline 9 in the set's units): the capital thorn keeps
// the P's stem and lowers its bowl by a quarter of the capitals, the small thorn is the b
// with its stem carried down to the p's descender, the eth the o with a back rising to the
// top of the l.  A P of one stroke (the script sets) gives no thorn rather than a P.
TEST(ShxHershey, ThornAndEthAreMadeOfTheSetsOwnLetters) {
    for (bool script : {false, true}) {
        SCOPED_TRACE(script ? "script P" : "roman P");
        std::vector<HersheyGlyph> set(95);
        auto put = [&](char c, std::vector<Points> strokes) {
            HersheyGlyph& g = set[size_t(c - 32)];
            g.left = -10, g.right = 10, g.strokes = std::move(strokes);
        };
        if (script)
            put('P', {{{1, -10}, {-1, 3}, {-9, 8}, {0, -11}, {8, -12}, {12, -8}, {5, -1}}});
        else
            put('P', {{{-7, -12}, {-7, 9}}, {{-7, -12}, {2, -12}, {7, -8}, {2, -1}, {-7, -1}}});
        put('b', {{{-6, -12}, {-6, 9}}, {{-6, -2}, {1, -5}, {6, 1}, {1, 9}, {-6, 6}}});
        put('p', {{{-6, -5}, {-6, 16}}, {{-6, -2}, {1, -5}, {6, 1}, {1, 9}, {-6, 6}}});
        put('o', {{{-1, -5}, {-6, 2}, {-1, 9}, {7, 2}, {-1, -5}}});
        put('l', {{{0, -12}, {0, 9}}});
        ShxSourceFont font;
        std::string error;
        ASSERT_TRUE(hersheyTextFont(set, nullptr, "t", font, error)) << error;

        const auto capital = shapeStrokes(font, 0xDE);
        if (script) {
            EXPECT_TRUE(capital.empty());
        } else {
            ASSERT_EQ(capital.size(), 2u);
            EXPECT_EQ(capital[0], (Points{{3, 21}, {3, 0}})); // the P's stem
            EXPECT_EQ(capital[1], (Points{{3, 16}, {12, 16}, {17, 12}, {12, 5}, {3, 5}}));
        }
        const auto small = shapeStrokes(font, 0xFE);
        ASSERT_EQ(small.size(), 2u);
        EXPECT_EQ(small[0], (Points{{4, 21}, {4, -7}})); // from the b's top to the p's foot
        EXPECT_EQ(small[1], shapeStrokes(font, 'b')[1]);

        const auto eth = shapeStrokes(font, 0xF0);
        ASSERT_EQ(eth.size(), 3u);
        EXPECT_EQ(eth[0], shapeStrokes(font, 'o')[0]);
        int top = 0, right = 0;
        for (const Points& stroke : eth)
            for (const auto& [x, y] : stroke)
                top = std::max(top, y), right = std::max(right, x);
        EXPECT_EQ(top, 21);   // the l's top
        EXPECT_EQ(right, 17); // the o's right side: the back leans over the bowl
        EXPECT_EQ(eth[1].front(), std::make_pair(17, 7));
    }
}

TEST(ShxHershey, DamagedRecordsAreRefusedByNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"  501  9I[RFJ[", "bad.jhf:1: record cut short"},
        {"  501  9I[RFJ[ RRFZ[ RMTWT\n  502 x3MWRY", "bad.jhf:2: bad count of pairs"},
        {"  501  0", "bad.jhf:1: no bounds"},
        {"  501  2I[R\x01", "bad.jhf:1: coordinate outside the letters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<HersheyGlyph> glyphs;
        std::string error;
        EXPECT_FALSE(parseHersheyGlyphs(c.text, "bad.jhf", glyphs, error));
        EXPECT_EQ(error, c.error);
    }
}

using ShxHostFonts = ShxTest;

// The built fonts through the reader: text fonts with their line height, the signs, the
// Cyrillic letters by Unicode number, the accented letters and signs of Latin-1; the bigfont with
// the lead bytes of code page 932 and kana by their double-byte codes.
TEST_F(ShxHostFonts, TheShippedFontsReadBackWithTheirShapes) {
    for (const char* name : {"txt.shx", "simplex.shx", "romans.shx", "romand.shx"}) {
        SCOPED_TRACE(name);
        ShxFont* font = ShxReadFontFile(0, (std::string(HOST_FONT_DIR) + "/" + name).c_str());
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->kind, SHX_KIND_SHAPES);
        EXPECT_EQ(font->version, 10);
        EXPECT_EQ(font->above, 21);
        EXPECT_EQ(font->below, 7);
        for (int32_t number : std::initializer_list<int32_t>{'A',
                                                             'z',
                                                             '~',
                                                             SHX_SIGN_DEGREE,
                                                             SHX_SIGN_PLUSMINUS,
                                                             SHX_SIGN_DIAMETER,
                                                             0x0401,
                                                             0x041B,
                                                             0x044F,
                                                             0xB0,
                                                             0xB1,
                                                             0xC5,
                                                             0xD0,
                                                             0xD7,
                                                             0xD8,
                                                             0xDE,
                                                             0xDF,
                                                             0xE9,
                                                             0xEF,
                                                             0xF0,
                                                             0xFE,
                                                             0xFF,
                                                             0x2205}) {
            SCOPED_TRACE(number);
            const uint8_t* shape = ShxFindShape(font, number, nullptr);
            ASSERT_NE(shape, nullptr);
            EXPECT_NE(shape, ShxFindShape(font, '?', nullptr)) << "not the '?' replacement";
        }
        ShxFreeFont(font);
    }
    ShxFont* big = ShxReadFontFile(0, (std::string(HOST_FONT_DIR) + "/bigfont.shx").c_str());
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->kind, SHX_KIND_BIGFONT);
    EXPECT_TRUE(ShxInBigfontRange(big, 0x82));
    EXPECT_TRUE(ShxInBigfontRange(big, 0xE0));
    EXPECT_FALSE(ShxInBigfontRange(big, 'A'));
    for (int32_t code : {0x82A0, 0x8341, 0x93FA /* sun */, 0x8142 /* full stop */}) {
        SCOPED_TRACE(code);
        EXPECT_NE(ShxFindShape(big, code, nullptr), nullptr);
        ShxReleaseShape(big);
    }
    ShxFreeFont(big);
    EXPECT_EQ(transcript(), "");
}

// A TrueType file on the path is never read as shapes: its name goes to the alternative.  A
// font found nowhere is named once until the next run, and every failure is counted.
TEST_F(ShxHostFonts, TrueTypeNamesTakeTheAlternativeAndAMissingFontIsNamedOnceARun) {
    std::filesystem::copy_file(shxFontPath("shxtext.shx"), scratch.path + "/face.ttf");
    startHost(shxFontPath("fallback") + ";" + scratch.path);
    ShxFont* font = open("face.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_NE(std::string(font->path).find("fallback/simplex.shx"), std::string::npos);
    EXPECT_EQ(transcript(), "");

    ShxResetFontCache(); // the alternative stays cached under the name asked
    startHost(scratch.path);
    host->clearTranscript();
    const uint32_t failures = ShxFontFailures();
    EXPECT_EQ(open("nosuch"), nullptr);
    EXPECT_EQ(open("nosuch.shx"), nullptr);
    EXPECT_EQ(open("face.ttf"), nullptr);
    EXPECT_EQ(ShxFontFailures() - failures, 3u);
    EXPECT_EQ(transcript(), "\n" + shxExpectedMessage(kPromptShxNotFound, "nosuch.shx") + "\n" +
                                shxExpectedMessage(kPromptShxNotFound, "face.ttf"));
    ShxForgetReportedFonts();
    host->clearTranscript();
    EXPECT_EQ(open("nosuch"), nullptr);
    EXPECT_EQ(transcript(), "\n" + shxExpectedMessage(kPromptShxNotFound, "nosuch.shx"));
}

} // namespace
