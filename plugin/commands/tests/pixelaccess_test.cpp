// Pixel accessors over row buffers of exactly the row's size, per depth with the palette flag
// on and off, and the nearest palette colour.
#include "commands/colorimage.h"

#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Colours are compared in packed 32-bit form, the form Get returns and Put takes.
const int32_t kInk = PackedColor(g_inkColor), kPaper = PackedColor(g_paperColor);

// Alpha defaults to opaque, so a test that wants a small integer or a near-ink colour must pass
// alpha itself.
int32_t packed(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return PackedColor(Ztil::RgbColor(r, g, b, a));
}

// 13 pixels in two bytes: ink at 0, 2 and 12, the last pixel of the row.
TEST(PixelAccessor, OneBitReadsAndWritesBitXAsInkOrPaper) {
    // Neither entry is ink or paper, so a palette lookup at this depth would show up as a wrong
    // colour. The flag must make no difference here.
    const Ztil::RgbColor palette[2] = {{1, 2, 3}, {4, 5, 6}};
    for (bool withPalette : {false, true}) {
        SCOPED_TRACE(withPalette);
        PixelAccessor a(1, withPalette);
        // The leftmost pixel is the highest bit: 0xA0 is 1010 0000, giving x = 0 and 2, and x = 12
        // is bit 0x08 of the second byte.
        std::vector<uint8_t> row = {0xA0, 0x08};
        const struct {
            int x;
            int32_t colour;
        } pixels[] = {{0, kInk}, {1, kPaper}, {2, kInk}, {7, kPaper}, {11, kPaper}, {12, kInk}};
        for (const auto& p : pixels) {
            EXPECT_EQ(a.Get(row.data(), p.x), p.colour) << p.x;
            EXPECT_EQ(a.GetColor(row.data(), p.x, palette), p.colour) << p.x;
        }
        // Writing x = 11 turns 0x08 into 0x18. Clearing x = 0 and then x = 2 takes 0xA0 through
        // 0x20 to 0x00, and the neighbouring bits must survive each write.
        a.Put(row.data(), 11, kInk);
        a.Put(row.data(), 0, kPaper);
        a.Put(row.data(), 2, packed(0, 0, 0, 254)); // black but not the ink colour: paper
        EXPECT_EQ(row, (std::vector<uint8_t>{0x00, 0x18}));
        // PutColor2 writes paper and PutColor1 writes ink: clearing x = 12 leaves 0x10, setting x
        // = 7 gives 0x01.
        a.PutColor2(row.data(), 12);
        a.PutColor1(row.data(), 7);
        EXPECT_EQ(row, (std::vector<uint8_t>{0x01, 0x10}));
    }
}

TEST(PixelAccessor, EightBitsAreBytesLookedUpOnlyWithThePalette) {
    Ztil::RgbColor palette[256];
    // Red equals the index, so each entry is different and a lookup at the wrong index cannot
    // pass.
    for (int i = 0; i < 256; i++)
        palette[i] = Ztil::RgbColor((uint8_t)i, (uint8_t)(255 - i), 7, 200);
    std::vector<uint8_t> row = {0, 5, 200, 255};
    PixelAccessor plain(8, false), indexed(8, true);
    for (int x = 0; x < 4; x++) {
        EXPECT_EQ(plain.Get(row.data(), x), row[x]);
        EXPECT_EQ(indexed.Get(row.data(), x), row[x]);
        EXPECT_EQ(plain.GetColor(row.data(), x, palette), row[x]);
        EXPECT_EQ(indexed.GetColor(row.data(), x, palette), PackedColor(palette[row[x]]));
    }
    // Put stores the low byte only, so 0x12345678 becomes 0x78. The palette flag does not turn the
    // value into a search for a matching entry.
    plain.Put(row.data(), 1, 0x12345678);
    indexed.Put(row.data(), 3, 0x0000009A);
    EXPECT_EQ(row, (std::vector<uint8_t>{0, 0x78, 200, 0x9A}));
    // At this depth the first colour is byte 0 and the second is byte 255.
    plain.PutColor1(row.data(), 2);
    plain.PutColor2(row.data(), 0);
    EXPECT_EQ(row, (std::vector<uint8_t>{255, 0x78, 0, 0x9A}));
}

TEST(PixelAccessor, OtherDepthsAreFourByteColoursLookedUpOnlyWithThePalette) {
    const Ztil::RgbColor palette[3] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}};
    // 24 and 16 go through the same four-byte layout as 32, so a row here needs four bytes a pixel
    // whatever the bit count says.
    for (int bits : {32, 24, 16}) {
        SCOPED_TRACE(bits);
        // Three pixels, the buffer one byte off an aligned address.
        std::vector<uint8_t> storage(13);
        uint8_t* row = storage.data() + 1;
        // These colours double as palette indices 2, 0 and 1: red is the low byte of the packed
        // value, and the explicit zero alpha keeps the number within the three entries.
        const int32_t values[3] = {packed(2, 0, 0, 0), packed(0, 0, 0, 0), packed(1, 0, 0, 0)};
        // Copied bytewise because the row is not aligned for int32_t. The twelve bytes end exactly
        // at the end of the storage.
        std::memcpy(row, values, 12);
        PixelAccessor plain(bits, false), indexed(bits, true);
        for (int x = 0; x < 3; x++) {
            EXPECT_EQ(plain.Get(row, x), values[x]);
            EXPECT_EQ(plain.GetColor(row, x, palette), values[x]);
            EXPECT_EQ(indexed.Get(row, x), values[x]);
            EXPECT_EQ(indexed.GetColor(row, x, palette), PackedColor(palette[values[x]]));
        }
        // Each write goes to its own pixel, so one read back checks all three. PutColor1 stores
        // the packed ink colour itself even with the palette flag on, not an index.
        plain.Put(row, 2, packed(9, 8, 7, 6));
        indexed.PutColor1(row, 0);
        plain.PutColor2(row, 1);
        int32_t now[3];
        std::memcpy(now, row, 12);
        EXPECT_EQ(now[0], kInk);
        EXPECT_EQ(now[1], kPaper);
        EXPECT_EQ(now[2], packed(9, 8, 7, 6));
    }
}

// The accessor takes both settings from the model: RGB without alpha still counts as 32 bits, and
// a palette built with 16 still as 8.
TEST(PixelAccessor, ADataModelGivesItsBitsAndThePaletteFlagForThePaletteTypeOnly) {
    const struct {
        const char* name;
        std::unique_ptr<Ztil::DataModel> model;
        int bits;
        bool palette;
    } rows[] = {
        {"bitonal", std::make_unique<Ztil::BitonalModel>(), 1, false},
        {"grey", std::make_unique<Ztil::GrayModel>(), 8, false},
        {"palette", std::make_unique<Ztil::PaletteModel>(16), 8, true},
        {"rgb", std::make_unique<Ztil::RgbModel>(), 32, false},
        {"rgba", std::make_unique<Ztil::RgbaModel>(), 32, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PixelAccessor a(*r.model);
        EXPECT_EQ(a.bits, r.bits);
        EXPECT_EQ(a.palette, r.palette);
    }
}

TEST(NearestPaletteIndex, FirstOfEqualsExactMatchAtOnceAlphaIgnoredAndKept) {
    struct Case {
        const char* name;
        std::vector<PaletteEntry> palette; // blue, green, red, alpha
        Ztil::RgbColor colour;
        int index;
    };
    // Palette entries list blue first while the colour lists red first. In the first case red 20
    // is 10 away from both 10 and 30, so index 0 wins; in the third, 48, 101, 199 is off by 2, 1
    // and 1 from the later entry.
    const Case cases[] = {
        {"equal distance: the first", {{0, 0, 10, 255}, {0, 0, 30, 255}}, {20, 0, 0, 77}, 0},
        {"exact match beats an earlier close entry",
         {{1, 0, 20, 255}, {0, 0, 20, 0}, {0, 0, 20, 255}},
         {20, 0, 0, 77},
         1},
        {"a closer later entry", {{0, 0, 0, 0}, {200, 100, 50, 0}}, {48, 101, 199, 5}, 1},
        {"the farthest colour still takes the only entry", {{255, 255, 255, 255}}, {0, 0, 0, 0}, 0},
        {"alpha does not count", {{0, 0, 0, 255}, {9, 0, 0, 0}}, {0, 0, 8, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call overwrites its colour argument, so it gets a copy and c.colour keeps the alpha
        // to compare with.
        Ztil::RgbColor colour = c.colour;
        EXPECT_EQ(NearestPaletteIndex(colour, c.palette.data(), (int)c.palette.size()), c.index);
        // Red, green and blue come from the chosen entry but alpha stays the caller's: the first
        // case ends as 10, 0, 0 with alpha 77.
        const PaletteEntry& e = c.palette[(size_t)c.index];
        EXPECT_EQ(colour, Ztil::RgbColor(e.red, e.green, e.blue, c.colour.alpha));
    }
    // With no entries the result is -1, the null palette is accepted and the colour is left
    // unchanged, so callers must check the index before using it.
    Ztil::RgbColor colour(1, 2, 3, 4);
    EXPECT_EQ(NearestPaletteIndex(colour, nullptr, 0), -1);
    EXPECT_EQ(colour, Ztil::RgbColor(1, 2, 3, 4));
}

} // namespace
