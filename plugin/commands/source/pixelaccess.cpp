/*
 * pixelaccess.cpp - pixel accessors over raw row buffers, the nearest palette colour and the
 * row provider check.
 *
 *   PixelAccessor          Get / GetColor / Put for 1, 8 and 32 bits, with or without palette
 *   NearestPaletteIndex    nearest entry of a blue-green-red-alpha palette
 *   CheckRowProvider       validity of a host row provider, with its message
 *
 * A 1-bit pixel stands for a colour: ink when its bit is set, paper when clear, whether it is
 * read as a value or as a colour.  4-byte pixels are copied in and out with memcpy, as a
 * row buffer promises no alignment.
 */
#include "commands/colorimage.h"

#include "bridge/bridge.h"
#include "zced.h"

#include <cstring>

namespace {

int32_t pixGet1(const uint8_t* row, int x) {
    bool ink = row[x >> 3] & (0x80u >> (x & 7));
    return PackedColor(ink ? g_inkColor : g_paperColor);
}
int32_t pixGetColor1(const uint8_t* row, int x, const Ztil::RgbColor*) {
    return pixGet1(row, x);
}
void pixPut1(uint8_t* row, int x, int32_t value) {
    auto mask = static_cast<uint8_t>(0x80u >> (x & 7));
    if (value == PackedColor(g_inkColor))
        row[x >> 3] |= mask;
    else
        row[x >> 3] &= static_cast<uint8_t>(~mask);
}

int32_t pixGet8(const uint8_t* row, int x) {
    return row[x];
}
int32_t pixGetColor8(const uint8_t* row, int x, const Ztil::RgbColor*) {
    return row[x];
}
int32_t pixGetColor8Palette(const uint8_t* row, int x, const Ztil::RgbColor* palette) {
    return PackedColor(palette[row[x]]);
}
void pixPut8(uint8_t* row, int x, int32_t value) {
    row[x] = static_cast<uint8_t>(value);
}

int32_t pixGet32(const uint8_t* row, int x) {
    int32_t value;
    std::memcpy(&value, row + 4 * static_cast<size_t>(x), 4);
    return value;
}
int32_t pixGetColor32(const uint8_t* row, int x, const Ztil::RgbColor*) {
    return pixGet32(row, x);
}
int32_t pixGetColor32Palette(const uint8_t* row, int x, const Ztil::RgbColor* palette) {
    return PackedColor(palette[static_cast<uint32_t>(pixGet32(row, x))]);
}
void pixPut32(uint8_t* row, int x, int32_t value) {
    std::memcpy(row + 4 * static_cast<size_t>(x), &value, 4);
}

} // namespace

PixelAccessor::PixelAccessor(int32_t bitCount, bool withPalette)
    : bits(bitCount), palette(withPalette) {
    switch (bits) {
    case 1:
        get = pixGet1, getColor = pixGetColor1, put = pixPut1;
        break;
    case 8:
        get = pixGet8, getColor = palette ? pixGetColor8Palette : pixGetColor8, put = pixPut8;
        break;
    default:
        get = pixGet32, getColor = palette ? pixGetColor32Palette : pixGetColor32, put = pixPut32;
        break;
    }
}

PixelAccessor::PixelAccessor(const Ztil::DataModel& model)
    : PixelAccessor(Ztil::DataModel::bitsPerPixel(model.bitsPerPixel()),
                    model.dataModelType() == Ztil::DataModel::kPalette) {}

void PixelAccessor::PutColor1(uint8_t* row, int x) const {
    put(row, x, PackedColor(g_inkColor));
}

void PixelAccessor::PutColor2(uint8_t* row, int x) const {
    put(row, x, PackedColor(g_paperColor));
}

int NearestPaletteIndex(Ztil::RgbColor& colour, const PaletteEntry* palette, int count) {
    if (count <= 0) return -1;
    // Above the largest squared distance, 3 x 255^2, so the first entry is always taken.
    int best = 200000, chosen = 0;
    for (int i = 0; i < count; i++) {
        int db = palette[i].blue - colour.blue, dg = palette[i].green - colour.green,
            dr = palette[i].red - colour.red;
        int d = db * db + dg * dg + dr * dr;
        if (d == 0) {
            chosen = i;
            break;
        }
        if (d < best) {
            best = d;
            chosen = i;
        }
    }
    colour.red = palette[chosen].red;
    colour.green = palette[chosen].green;
    colour.blue = palette[chosen].blue;
    return chosen;
}

int CheckRowProvider(const Ztil::RowProviderInterface* provider, const wchar_t* stepName) {
    if (!provider) {
        zcutPrintf(L"\n %s - Failed to create rowprovider\n", stepName);
        return 0;
    }
    if (!provider->isValid()) {
        zcutPrintf(L"\n %s - Rowprovider is not valid\n", stepName);
        return 0;
    }
    return 1;
}
