/*
 * shxfont_test.cpp - the SHX font reader and cache: every test font checked against its
 * description through the reader, the malformed fonts, the cache with its eviction and
 * fallbacks, the special signs by version and the '?' replacement.
 */
#include "shxinternal.h"
#include "shxtest.h"

#include "shippedprompts.h"
#include "frame/framestate.h"
#include "rasterize/shxfont.h"

#include <filesystem>

namespace {

const NamedPrompt kShxPrompts[] = {
#define SHX_PROMPT_ROW(name, number, use) {#name, number, use},
    SHX_MAIN_PROMPTS(SHX_PROMPT_ROW)
#undef SHX_PROMPT_ROW
};

TEST(ShxPrompts, EveryPromptOfTheFontCodeIsShippedForItsUse) {
    ExpectNamedPromptsShipped("kova", kShxPrompts, std::size(kShxPrompts));
}

using ShxReader = ShxTest;

// The compiler checked through the reader: every shape of every test font is found by
// number and by name with the name and command bytes its description spells out.
TEST_F(ShxReader, EveryShapeOfTheTestFontsReadsBackAsDescribed) {
    for (const char* relative :
         {"shxtext.shx", "shxuni.shx", "shxbig.shx", "shxshapes.shx", "fallback/simplex.shx"}) {
        SCOPED_TRACE(relative);
        const ShxSourceFont description = shxDescription(relative);
        ShxFont* font = ShxReadFontFile(0, shxFontPath(relative).c_str());
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->kind, description.kind);
        EXPECT_EQ(font->version, font->kind == SHX_KIND_UNIFONT ? 0
                                 : description.version == "1.0" ? 10
                                                                : 11);
        const std::vector<uint8_t>& info = description.shapes.front().commands;
        EXPECT_EQ(font->above, info[0]);
        EXPECT_EQ(font->below, font->kind == SHX_KIND_BIGFONT && !info[1] ? info[0] : info[1]);
        EXPECT_EQ(font->modes, info[2]);
        for (const ShxSourceShape& shape : description.shapes) {
            SCOPED_TRACE(shape.number);
            for (const char* name : {(const char*)nullptr, shape.name.c_str()}) {
                const uint8_t* commands = ShxFindShape(font, shape.number, name);
                ASSERT_NE(commands, nullptr);
                const std::string stored((const char*)commands - shape.name.size() - 1,
                                         shape.name.size());
                EXPECT_EQ(stored, shape.name);
                ASSERT_EQ(ShxShapeEnd(font, commands) - commands, (ptrdiff_t)shape.commands.size());
                EXPECT_EQ(std::vector<uint8_t>(commands, commands + shape.commands.size()),
                          shape.commands);
                ShxReleaseShape(font);
            }
        }
        ShxFreeFont(font);
    }
    EXPECT_EQ(transcript(), "");
}

// Every malformed font gives its message; those whose fault lies in the header or the index
// fail, the others open and fail only where the fault is met.
TEST_F(ShxReader, MalformedFontsGiveTheirMessageAndFailCleanly) {
    struct Case {
        const char* file;
        int message; // 0: none; -1: the host's version report
        bool opens;
        int32_t shape; // looked up after opening (-1: none)
        int lookupMessage;
    };
    const Case cases[] = {
        {"short_header", kPromptShxCutShort, false, -1, 0},
        {"header_without_counts", kPromptShxCutShort, false, -1, 0},
        {"unknown_kind", kPromptShxNotAFont, false, -1, 0},
        {"wrong_version", -1, true, 'A', 0},
        {"truncated_index", kPromptShxCutShort, false, -1, 0},
        {"truncated_bytes", kPromptShxCutShort, false, -1, 0},
        {"negative_length", kPromptShxCutShort, false, -1, 0},
        {"bigfont_ranges_cut", kPromptShxCutShort, false, -1, 0},
        {"unifont_info_past_end", kPromptShxCutShort, false, -1, 0},
        {"no_font_info", kPromptShxNoFontInfo, true, 'A', 0},
        {"bigfont_truncated_index", kPromptShxNoFontInfo, true, -1, 0},
        {"bigfont_offset_past_end", 0, true, 0x8140, kPromptShxSeekFailed},
        {"bigfont_length_past_end", 0, true, 0x8140, kPromptShxShortRead},
        {"unifont_cut_entry", 0, true, 'B', kPromptShxShapeMissing},
        {"unnamed_unterminated", 0, true, 'A', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        host->clearTranscript();
        const std::string name = std::string(c.file) + ".shx";
        ShxFont* font = open(name);
        EXPECT_EQ(font != nullptr, c.opens);
        if (c.message > 0) {
            EXPECT_NE(transcript().find(shxExpectedMessage(c.message, name.c_str())),
                      std::string::npos)
                << transcript();
        } else if (c.message < 0) {
            EXPECT_NE(transcript().find("Font file version not recognized."), std::string::npos);
        } else {
            EXPECT_EQ(transcript(), "");
        }
        if (font && c.shape >= 0) {
            host->clearTranscript();
            const uint8_t* shape = ShxFindShape(font, c.shape, nullptr);
            if (c.lookupMessage) {
                EXPECT_EQ(shape, nullptr);
                const char* key = c.lookupMessage == kPromptShxShapeMissing ? "63" : "33088";
                EXPECT_NE(transcript().find(shxExpectedMessage(c.lookupMessage, name.c_str(), key)),
                          std::string::npos)
                    << transcript();
            } else {
                ASSERT_NE(shape, nullptr);
                EXPECT_LE(shape, ShxShapeEnd(font, shape));
            }
            ShxReleaseShape(font);
        }
    }
    // A version the reader does not know leaves the code 0; reading goes on.
    EXPECT_EQ(open("wrong_version.shx")->version, 0);
    // A text font without font information keeps its zeros but is scaled as if above were 1.
    ShxFontInfo info{};
    ASSERT_NE(open("no_font_info.shx", 0, &info), nullptr);
    EXPECT_EQ(info.above, 1);
    EXPECT_EQ(info.below, 0);
}

TEST_F(ShxReader, KindsAndBigfontRanges) {
    ShxFont* big = open("shxbig.shx");
    ShxFont* text = open("shxtext.shx");
    ASSERT_NE(big, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(big->kind, SHX_KIND_BIGFONT);
    EXPECT_EQ(big->bufferSize, 31 + 15); // the largest shape ("crossbox") + 15
    EXPECT_EQ(big->shapeCount, 4);
    const struct {
        uint8_t byte;
        bool in;
    } bytes[] = {{0x00, false}, {0x80, false}, {0x81, true}, {0x84, true}, {0x85, false}};
    for (const auto& b : bytes) {
        EXPECT_EQ(ShxInBigfontRange(big, b.byte), b.in) << (int)b.byte;
        EXPECT_FALSE(ShxInBigfontRange(text, b.byte));
    }
    EXPECT_FALSE(ShxInBigfontRange(nullptr, 0x81));
}

// A bigfont reads a shape into a buffer that goes to the free list when released and is
// taken again by the next shape; a missing bigfont shape is no message.
TEST_F(ShxReader, BigfontShapeBuffersMoveBetweenTheFontAndTheFreeList) {
    ShxFont* big = open("shxbig.shx");
    ASSERT_NE(big, nullptr);
    const uint8_t* box = ShxFindShape(big, 0x8140, nullptr);
    ASSERT_NE(box, nullptr);
    ShxShapeBuffer* first = big->inUse;
    const uint8_t* ring = ShxFindShape(big, 0x8242, nullptr);
    ASSERT_NE(ring, nullptr);
    EXPECT_NE(big->inUse, first);
    EXPECT_EQ(big->inUse->next, first);
    EXPECT_EQ(ShxShapeEnd(big, box), first->bytes + first->remaining);
    ShxReleaseShape(big);
    ShxReleaseShape(big);
    EXPECT_EQ(big->inUse, nullptr);
    EXPECT_EQ(shxFontCache().freeBuffers, first);
    ASSERT_NE(ShxFindShape(big, 0, "ring"), nullptr);
    EXPECT_EQ(big->inUse, first);
    ShxReleaseShape(big);
    host->clearTranscript();
    EXPECT_EQ(ShxFindShape(big, 0x8199, nullptr), nullptr);
    EXPECT_EQ(big->inUse, nullptr);
    EXPECT_EQ(transcript(), "");
    // The text drivers close the file after every text; the next open reopens it.
    ShxCloseFile(big);
    EXPECT_EQ(big->file, nullptr);
    EXPECT_EQ(open("shxbig.shx"), big);
    ASSERT_NE(big->file, nullptr);
    EXPECT_NE(ShxFindShape(big, 0x8140, nullptr), nullptr);
    ShxReleaseShape(big);
}

TEST_F(ShxReader, MissingCharactersAreDrawnAsTheQuestionMark) {
    ShxFont* text = open("shxtext.shx");
    ShxFont* uni = open("shxuni.shx");
    ShxFont* shapes = open("shxshapes.shx", 1);
    ASSERT_TRUE(text && uni && shapes);
    EXPECT_EQ(ShxFindShape(text, 'a', nullptr), ShxFindShape(text, '?', nullptr));
    EXPECT_EQ(ShxFindShape(uni, 0x4E00, nullptr), ShxFindShape(uni, '?', nullptr));
    EXPECT_EQ(ShxFindShape(text, 0, "no such name"), nullptr);
    EXPECT_EQ(transcript(), "\n" + shxExpectedMessage(kPromptShxShapeMissing, "shxtext.shx", "63"));
    host->clearTranscript();
    EXPECT_EQ(ShxFindShape(shapes, 'Z', nullptr), nullptr);
    EXPECT_EQ(transcript(),
              "\n" + shxExpectedMessage(kPromptShxShapeMissing, "shxshapes.shx", "63"));
    host->clearTranscript();
    EXPECT_EQ(ShxFindShape(nullptr, 'A', nullptr), nullptr);
    EXPECT_EQ(transcript(), "\n" + shxExpectedMessage(kPromptShxNotFound, "unnamed .shx"));
}

// The sign codes become shape numbers by version: version 1.0 from prompts 569 to 571 (127
// to 129 until a prompt says otherwise), version 1.1 256 to 258, a unifont 176, 177, 8709.
TEST_F(ShxReader, SignCodesFollowTheFontVersion) {
    auto signName = [](ShxFont* font, int32_t code) {
        const uint8_t* commands = ShxFindShape(font, code, nullptr);
        if (!commands) return std::string("none");
        const char* name = (const char*)commands - 1;
        while (name > (const char*)font->bytes && name[-1])
            --name;
        return std::string(name);
    };
    startHost(shxFontPath("") + ";" + shxFontPath("fallback"), false);
    ShxFont* text = open("shxtext.shx"); // version 1.0, no prompt table yet
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(signName(text, SHX_SIGN_DEGREE), "degree");
    EXPECT_EQ(signName(text, SHX_SIGN_PLUSMINUS), "plusminus");
    EXPECT_EQ(signName(text, SHX_SIGN_DIAMETER), "diameter");
    ShxFont* simplex = open("simplex.shx"); // version 1.1
    ShxFont* uni = open("shxuni.shx");
    ASSERT_TRUE(simplex && uni);
    EXPECT_EQ(signName(simplex, SHX_SIGN_DIAMETER), "diameter");
    EXPECT_EQ(simplex->version, 11);
    EXPECT_EQ(signName(uni, SHX_SIGN_DEGREE), "degree");
    EXPECT_EQ(signName(uni, SHX_SIGN_DIAMETER), "diameter");
    EXPECT_EQ(signName(uni, 5003), "?");

    // The prompts are read at every open: the shipped table, then one that moves the degree.
    startHost(shxFontPath(""));
    ASSERT_EQ(open("shxtext.shx"), text);
    EXPECT_EQ(
        std::vector<int32_t>(shxFontCache().version10Signs, shxFontCache().version10Signs + 3),
        (std::vector<int32_t>{127, 128, 129}));
    wchar_t* shipped = frame().promptTable->items[kPromptShxDegreeNumber];
    wchar_t moved[] = L"65";
    frame().promptTable->items[kPromptShxDegreeNumber] = moved;
    open("shxtext.shx");
    EXPECT_EQ(signName(text, SHX_SIGN_DEGREE), "A");
    frame().promptTable->items[kPromptShxDegreeNumber] = shipped;
}

class ShxCache : public ShxTest {
  protected:
    void copyFont(const std::string& from, const std::string& to) {
        std::filesystem::copy_file(shxFontPath(from), scratch.path + "/" + to,
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

// Seven fonts: the seventh takes the slot of the one opened or hit least recently, and the
// evicted name is read from the file again.
TEST_F(ShxCache, TheSeventhFontEvictsTheLeastRecentlyUsed) {
    auto fontName = [](int i) { // built by snprintf: GCC 12 warns falsely on the literals
        char name[16];
        snprintf(name, sizeof name, "f%d.shx", i);
        return std::string(name);
    };
    ShxFont* fonts[8] = {};
    for (int i = 1; i <= 7; ++i)
        copyFont("shxtext.shx", fontName(i));
    for (int i = 1; i <= 6; ++i)
        fonts[i] = open(fontName(i));
    EXPECT_EQ(open("f1.shx"), fonts[1]); // a hit makes f2 the least recently used
    fonts[7] = open("f7.shx");
    ASSERT_NE(fonts[7], nullptr);
    int held = 0;
    for (ShxFont* slot : shxFontCache().slots) {
        ASSERT_NE(slot, nullptr);
        EXPECT_STRNE(slot->name, "f2.shx");
        held += slot == fonts[1];
    }
    EXPECT_EQ(held, 1);
    // The file changed on disk: a fresh read sees it.
    copyFont("shxuni.shx", "f2.shx");
    ShxFont* again = open("f2.shx");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->kind, SHX_KIND_UNIFONT);
    EXPECT_STREQ(again->name, "f2.shx");
    for (ShxFont* slot : shxFontCache().slots)
        EXPECT_STRNE(slot->name, "f3.shx");
}

TEST_F(ShxCache, ANameWithoutExtensionIsStoredWithShx) {
    char name[32] = "shxtext";
    ShxFont* font = ShxOpenFont(name, 0, nullptr);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(name, "shxtext.shx");
    EXPECT_STREQ(font->name, "shxtext.shx");
    EXPECT_EQ(ShxOpenFont(name, 0, nullptr), font); // the caller's buffer carries it now
    char bare[32] = "shxtext";
    ShxFont* reread = ShxOpenFont(bare, 0, nullptr);
    EXPECT_NE(reread, font);
    ASSERT_NE(reread, nullptr);
    EXPECT_STREQ(reread->name, "shxtext.shx");
    EXPECT_EQ(font->pfbTwin, 0);
}

TEST_F(ShxCache, APfbTwinOnTheSupportPathIsNoted) {
    copyFont("shxtext.shx", "twin.shx");
    copyFont("shxtext.shx", "twin.pfb");
    ShxFont* font = open("twin.shx");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->pfbTwin, 1);
}

// A missing font: the one "FONTALT" names, then "simplex.shx", cached under the name asked;
// without either, message 449.
TEST_F(ShxCache, AMissingFontIsReplacedByFontAltThenSimplex) {
    startHost(shxFontPath("") + ";" + shxFontPath("fallback"));
    resbuf value{};
    value.restype = RTSTR;
    value.resval.rstring = const_cast<wchar_t*>(L"shxuni");
    ASSERT_EQ(zcedSetVar(L"FONTALT", &value), RTNORM);
    ShxFontInfo info{};
    ShxFont* alt = open("nosuch", 0, &info);
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(alt->kind, SHX_KIND_UNIFONT);
    EXPECT_STREQ(alt->name, "nosuch.shx");
    EXPECT_EQ(info.above, 8);
    EXPECT_EQ(open("nosuch.shx"), alt);

    value.resval.rstring = const_cast<wchar_t*>(L"");
    ASSERT_EQ(zcedSetVar(L"FONTALT", &value), RTNORM);
    ShxFont* simplex = open("other.shx");
    ASSERT_NE(simplex, nullptr);
    EXPECT_EQ(simplex->version, 11);
    EXPECT_STREQ(simplex->name, "other.shx");
    EXPECT_NE(std::string(simplex->path).find("fallback/simplex.shx"), std::string::npos);

    startHost(shxFontPath(""));
    host->clearTranscript();
    EXPECT_EQ(open("third"), nullptr);
    EXPECT_EQ(transcript(), "\n" + shxExpectedMessage(kPromptShxNotFound, "third.shx"));
}

TEST_F(ShxCache, FreeingAFontClearsItsSlotAndEveryBlock) {
    ShxFont* big = open("shxbig.shx");
    ShxFont* text = open("shxtext.shx");
    ASSERT_TRUE(big && text);
    ASSERT_NE(ShxFindShape(big, 0x8140, nullptr), nullptr); // a buffer still in use
    ShxFreeFont(big);
    ShxFreeFont(nullptr);
    int held = 0;
    for (ShxFont* slot : shxFontCache().slots)
        held += slot != nullptr;
    EXPECT_EQ(held, 1);
    EXPECT_EQ(open("shxtext.shx"), text);
}

} // namespace

namespace {

// The compiler refuses what it cannot spell exactly, naming the line; what it accepts it
// spells byte for byte.
TEST(ShxCompiler, DescriptionsCompileExactlyOrNameTheFaultyLine) {
    struct Case {
        const char* text;
        const char* error; // empty: compiles to `bytes` (the last shape's commands)
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"font shapes\nshape 1\n vec 2 9 arc 3 1 2 cw farc 1 2 300 1 2 cw end",
         "",
         {0x29, 10, 3, 0x92, 11, 1, 2, 1, 44, (uint8_t)-0x12, 0}},
        {"font unifont\nshape 0\n info 1 2 3\nshape 2\n sub 0x1234 subx 300 -1 2 -3 4",
         "",
         {7, 0x12, 0x34, 7, 0, 1, 44, 0xFF, 2, 0xFD, 4}},
        {"font shapes\nshape 'x' \"x\"\n moves 1,-1 2,2 bulges 1,1,-127 div 3 mul 0",
         "",
         {9, 1, 0xFF, 2, 2, 0, 0, 13, 1, 1, 0x81, 0, 0, 3, 3, 4, 0}},
        {"shape 1\n end", "1: the first statement is 'font'", {}},
        {"font shapes\n end", "2: commands before the first shape", {}},
        {"font shapes\nshape 1\n vec 0 3", "3: a vector of length 0", {}},
        {"font shapes\nshape 1\n move 200,0", "3: 200 is outside -128..127", {}},
        {"font shapes\nshape 1\n move 1", "3: '1' needs 2 values joined by commas", {}},
        {"font shapes\nshape 1\n arc 3 8 1", "3: 8 is outside 0..7", {}},
        {"font shapes\nshape 1\n sub 0", "3: 0 is outside 1..255", {}},
        {"font shapes\nshape 1\n jump 3", "3: unknown command 'jump'", {}},
        {"font shapes\nshape 1 \"a", "2: unterminated text", {}},
        {"font strokes", "1: font KIND [VERSION]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ShxSourceFont font;
        std::string error;
        const bool ok = parseShxSource(c.text, "t", font, error);
        if (*c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, std::string("t:") + c.error);
        } else {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(font.shapes.back().commands, c.bytes);
        }
    }
    // A unifont needs its font information first.
    ShxSourceFont font;
    std::string error, bytes;
    ASSERT_TRUE(parseShxSource("font unifont\nshape 5\n end", "t", font, error));
    EXPECT_FALSE(encodeShxFont(font, bytes, error));
}

} // namespace
