// ztil_bmp.cpp - the BMP codec of the imaging library, our own code.
//
// Reading: uncompressed 1-, 8- and 24-bit pictures under any of the usual information
// headers (the 12-byte core header and the 40- to 124-byte ones), bottom-up or top-down. A
// two-colour black and white palette gives a bitonal picture, the 256-entry grey ramp a grey
// one, any other palette a palette picture; 24 bits give RGB.
//
// Writing: bitonal pictures as 1 bit with the palette (white, black), so the file's set bits
// are our ink; grey pictures as 8 bits with the grey ramp, palette pictures as 8 bits with
// their entries, RGB as 24 bits; always bottom-up under the 40-byte header. RGBA is refused:
// the format would drop its alpha.
#include "ztil_internal.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Ztil {

namespace {

// Turns BMP files into rows of pixels and back. Both read steps go through bmpParse, which checks
// header, palette and pixel range against the file's length; readHeader makes a picture size and
// colour model of the result, and readPixels parses the file again and copies the rows in page
// order. Writing starts from the colour model of the row source: writeFrame puts out header and
// palette, then seeks to the place of each row. BmpCodec has no fields, so nothing is carried from
// one call to the next except through the caller's FrameInfo.
constexpr size_t kBmpFileHeader = 14;
constexpr size_t kBmpInfoHeader = 40; // the header we write

[[noreturn]] void bmpFail(const std::string& path, const std::string& what) {
    ztilFail("BMP", path + ": " + what);
}

// The result of bmpParse. Offset and stride are in bytes, the palette stays empty at 24 bits, and
// inkIsOne matters only when the type is bitonal.
struct BmpLayout {
    int width = 0, height = 0;
    bool topDown = false;
    int bits = 0;
    uint64_t offset = 0, stride = 0;
    std::vector<RgbColor> palette;
    uint32_t xPerMetre = 0, yPerMetre = 0;
    DataModel::DataModelType type = DataModel::kRgb;
    bool inkIsOne = true;
};

// Bytes in a stored row, rounded up to a multiple of 4. Five pixels at 24 bits are 120 bits: (120
// + 31) / 32 gives 4 words, so 16 bytes. The 64-bit width keeps the product from overflowing for
// any positive int width.
uint64_t bmpStride(uint64_t width, int bits) {
    return (width * bits + 31) / 32 * 4;
}

// Returns only if the whole pixel area lies inside the file; every refusal leaves through bmpFail.
// readPixels relies on this and indexes the rows without further checks.
BmpLayout bmpParse(const std::vector<uint8_t>& f, const std::string& path) {
    // The 4 extra bytes are the information header's own length, which must be present before it
    // can be read.
    if (f.size() < kBmpFileHeader + 4) bmpFail(path, "the header is cut short");
    BmpLayout L;
    const uint8_t* info = f.data() + kBmpFileHeader;
    uint32_t infoSize = ztilLe32(info);
    static const uint32_t kKnown[] = {12, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(kKnown), std::end(kKnown), infoSize) == std::end(kKnown))
        bmpFail(path, "an information header of " + std::to_string(infoSize) +
                          " bytes is not one this library reads");
    if (f.size() < kBmpFileHeader + infoSize) bmpFail(path, "the header is cut short");
    // 64 bits wide, so that a height of -2147483648 can be negated; the result, 2147483648, then
    // fails the INT_MAX test.
    int64_t w, h;
    int planes, compression = 0;
    uint32_t used = 0;
    // The 12-byte header has unsigned 16-bit sizes and no compression, density or colour count.
    // Those stay 0, and such a picture is always bottom-up.
    if (infoSize == 12) {
        w = ztilLe16(info + 4);
        h = ztilLe16(info + 6);
        planes = ztilLe16(info + 8);
        L.bits = ztilLe16(info + 10);
    } else {
        w = static_cast<int32_t>(ztilLe32(info + 4));
        h = static_cast<int32_t>(ztilLe32(info + 8));
        planes = ztilLe16(info + 12);
        L.bits = ztilLe16(info + 14);
        compression = static_cast<int>(ztilLe32(info + 16));
        L.xPerMetre = ztilLe32(info + 24);
        L.yPerMetre = ztilLe32(info + 28);
        used = ztilLe32(info + 32);
    }
    L.topDown = h < 0;
    h = h < 0 ? -h : h;
    if (w < 1 || h < 1 || w > INT_MAX || h > INT_MAX)
        bmpFail(path, "the picture size is not valid");
    if (planes != 1) bmpFail(path, "the plane count is not 1");
    if (L.bits != 1 && L.bits != 8 && L.bits != 24)
        bmpFail(path, std::to_string(L.bits) + "-bit pictures are not read");
    if (compression != 0) bmpFail(path, "compressed pictures are not read");
    L.width = static_cast<int>(w);
    L.height = static_cast<int>(h);
    L.offset = ztilLe32(f.data() + 10);
    L.stride = bmpStride(static_cast<uint64_t>(w), L.bits);
    if (L.bits <= 8) {
        uint32_t most = 1u << L.bits;
        // A count of 0 means the full palette, and one too large is cut down to it: at 8 bits both
        // 0 and 300 give 256, while 16 stays 16.
        uint32_t count = used == 0 || used > most ? most : used;
        // Palette entries have a fourth, unused byte except under the 12-byte header.
        size_t entry = infoSize == 12 ? 3 : 4;
        size_t at = kBmpFileHeader + infoSize;
        // The palette has to end before the pixel data begins, not just before the end of the
        // file.
        if (at + count * entry > std::min<uint64_t>(f.size(), L.offset))
            bmpFail(path, "the palette is cut short");
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* e = f.data() + at + i * entry;
            // Entries are stored blue, green, red.
            L.palette.emplace_back(e[2], e[1], e[0]);
        }
    }
    // The last row may end without its padding.
    uint64_t need =
        L.offset + L.stride * (L.height - 1) + (static_cast<uint64_t>(w) * L.bits + 7) / 8;
    // With 5 pixels at 24 bits and 2 rows, need is offset + 16 + 15: only the first row counts in
    // full. The largest sizes let through stay below 2^64, so the sum cannot wrap.
    if (L.offset < kBmpFileHeader + infoSize || need > f.size())
        bmpFail(path, "the pixel data is cut short");

    if (L.bits == 24) {
        L.type = DataModel::kRgb;
    } else if (L.bits == 1 && L.palette.size() == 2 &&
               ztilBlackAndWhite(L.palette[0], L.palette[1], &L.inkIsOne)) {
        L.type = DataModel::kBitonal;
    } else {
        // Grey is considered at 8 bits only; a 1-bit picture that did not pass as black and white
        // above is a palette one, even if both its colours are grey.
        L.type = L.bits == 8 && ztilModelOfPalette(L.palette)->dataModelType() == DataModel::kGray
                     ? DataModel::kGray
                     : DataModel::kPalette;
    }
    return L;
}

class BmpCodec final : public FormatCodec {
  public:
    BmpCodec()
        : FormatCodec(ZtilFormatCodecLibrary::kBmp, "BMP", "Windows device-independent bitmap",
                      kCanRead | kCanWrite) {}

  protected:
    bool recognizes(const uint8_t* p, size_t n) const override {
        return n >= 2 && p[0] == 'B' && p[1] == 'M';
    }

    void readHeader(const std::string& path, FrameInfo& frame) const override {
        // The whole file is loaded although only the header is wanted, because bmpParse also
        // checks the pixel range.
        BmpLayout L = bmpParse(ztilReadFile("BMP", path), path);
        frame.size = Size(L.width, L.height);
        if (L.type == DataModel::kBitonal)
            frame.model = std::make_unique<BitonalModel>();
        else if (L.type == DataModel::kRgb)
            frame.model = std::make_unique<RgbModel>();
        else
            frame.model = ztilModelOfPalette(L.palette);
        frame.properties.emplace_back(ztilDensityPerMetre(L.xPerMetre, L.yPerMetre));
    }

    void readPixels(const std::string& path, const FrameInfo& frame, uint8_t* pixels,
                    size_t stride) const override {
        std::vector<uint8_t> f = ztilReadFile("BMP", path);
        BmpLayout L = bmpParse(f, path);
        // The caller's frame comes from an earlier read of the file. Rows of another size or type
        // would not match the buffer it passes.
        if (frame.size != Size(L.width, L.height) || frame.model->dataModelType() != L.type)
            bmpFail(path, "the file changed while it was read");
        for (int r = 0; r < L.height; r++) {
            const uint8_t* src = f.data() + L.offset + L.stride * r;
            // Rows go out top first: in a bottom-up file of 3 rows, stored row 0 lands on row 2.
            uint8_t* dst = pixels + stride * (L.topDown ? r : L.height - 1 - r);
            switch (L.type) {
            case DataModel::kBitonal: {
                size_t n = (static_cast<size_t>(L.width) + 7) / 8;
                // Whole bytes are copied, so the unused bits behind the last pixel come along, and
                // are inverted with the rest when ink is 0.
                for (size_t i = 0; i < n; i++)
                    dst[i] = L.inkIsOne ? src[i] : static_cast<uint8_t>(~src[i]);
                break;
            }
            case DataModel::kRgb:
                for (int x = 0; x < L.width; x++) {
                    const uint8_t* s = src + 3 * static_cast<size_t>(x);
                    uint8_t* d = dst + 4 * static_cast<size_t>(x);
                    // The file's blue, green, red becomes red, green, blue, with the fourth byte
                    // of our 4-byte pixel filled with 255.
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                    d[3] = 255;
                }
                break;
            default:
                // Values of 8 bits are copied as they are. At 1 bit each pixel is spread to a byte
                // holding 0 or 1, the leftmost pixel being the highest bit: pixel 10 is bit 5 of
                // byte 1.
                if (L.bits == 8)
                    memcpy(dst, src, static_cast<size_t>(L.width));
                else
                    for (int x = 0; x < L.width; x++)
                        dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
            }
        }
    }

    // The header stores the file size in 32 bits, which sets the limit. A full palette of 1024
    // bytes is counted whatever the model, so a picture just under the limit may be refused, but
    // none over it passes.
    bool canWrite(const DataModel& model, const Size& size) const override {
        if (model.dataModelType() == DataModel::kRgba) return false;
        int bits = model.dataModelType() == DataModel::kBitonal ? 1
                   : model.dataModelType() == DataModel::kRgb   ? 24
                                                                : 8;
        uint64_t bytes = kBmpFileHeader + kBmpInfoHeader + 4 * 256 +
                         bmpStride(static_cast<uint64_t>(size.width), bits) * size.height;
        return bytes <= UINT32_MAX;
    }

    PropertyList writeProperties(const DataModel&) const override {
        PropertyList out;
        out.emplace_back(std::make_unique<FormatCodecDensityProperty>());
        return out;
    }

    void writeFrame(const std::string& path, RowProviderInterface& rows,
                    const PropertyList& properties) const override;
};

void BmpCodec::writeFrame(const std::string& path, RowProviderInterface& rows,
                          const PropertyList& properties) const {
    const DataModel& model = rows.dataModel();
    DataModel::DataModelType type = model.dataModelType();
    Size size = rows.size();
    // RGB rows arrive with 32 bits a pixel and are stored with 24; whatever is neither bitonal nor
    // 32 bits wide is written at 8 bits with a palette.
    int bits = type == DataModel::kBitonal ? 1 : model.bitsPerPixel() == DataModel::k32 ? 24 : 8;
    std::vector<RgbColor> palette;
    if (type == DataModel::kBitonal)
        palette = {RgbColor(255, 255, 255), RgbColor(0, 0, 0)};
    else if (bits == 8)
        palette = ztilPaletteOfModel(model);
    uint32_t xpm, ypm;
    const FormatCodecDensityProperty* density = ztilFindDensity(properties);
    // Settled before the output is opened, so a refusal here leaves the path untouched.
    if (!ztilPixelsPerMetre(density, false, &xpm) || !ztilPixelsPerMetre(density, true, &ypm))
        bmpFail(path, "the density does not fit the format");

    uint64_t stride = bmpStride(static_cast<uint64_t>(size.width), bits);
    uint32_t offset = static_cast<uint32_t>(kBmpFileHeader + kBmpInfoHeader + 4 * palette.size());
    // Fields not set below stay zero, among them the compression, where 0 means plain rows.
    uint8_t head[kBmpFileHeader + kBmpInfoHeader] = {'B', 'M'};
    // The casts to 32 bits rely on the limit in canWrite. A 2 by 2 RGB picture has offset 54 and
    // stride 8, so the size is 54 + 16 = 70.
    ztilPutLe32(head + 2, static_cast<uint32_t>(offset + stride * size.height));
    ztilPutLe32(head + 10, offset);
    uint8_t* info = head + kBmpFileHeader;
    ztilPutLe32(info, kBmpInfoHeader);
    ztilPutLe32(info + 4, static_cast<uint32_t>(size.width));
    ztilPutLe32(info + 8, static_cast<uint32_t>(size.height));
    ztilPutLe16(info + 12, 1);
    ztilPutLe16(info + 14, static_cast<uint32_t>(bits));
    ztilPutLe32(info + 20, static_cast<uint32_t>(stride * size.height));
    ztilPutLe32(info + 24, xpm);
    ztilPutLe32(info + 28, ypm);
    ztilPutLe32(info + 32, static_cast<uint32_t>(palette.size()));

    ZtilOutFile out("BMP", path);
    out.put(head, sizeof head);
    for (const RgbColor& c : palette) {
        uint8_t e[4] = {c.blue, c.green, c.red, 0};
        out.put(e, 4);
    }
    DataBuffer row = ztilRowBuffer(rows);
    // One buffer serves all rows. The bytes behind the last pixel are not written to, so the
    // padding stays zero.
    std::vector<uint8_t> line(static_cast<size_t>(stride), 0);
    // Rows come top first and the file holds them bottom first: each goes to its place.
    for (int y = 0; y < size.height; y++) {
        rows.getNextRow(row);
        const uint8_t* src = row.data();
        if (bits == 24) {
            for (int x = 0; x < size.width; x++) {
                const uint8_t* s = src + 4 * static_cast<size_t>(x);
                uint8_t* d = line.data() + 3 * static_cast<size_t>(x);
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        } else {
            memcpy(line.data(), src, (static_cast<size_t>(size.width) * bits + 7) / 8);
        }
        // With 3 rows, y = 0 goes to offset + 2 * stride and y = 2 directly behind the palette, so
        // the gap left by the first seek is filled by the end of the loop.
        off_t at = static_cast<off_t>(offset + stride * (size.height - 1 - y));
        if (fseeko(out.stream(), at, SEEK_SET) != 0) out.fail("cannot be written");
        out.put(line.data(), line.size());
    }
    out.finish();
}

} // namespace

// One codec, built at the first call and shared by later ones.
const FormatCodec& ztilBmpCodec() {
    static const BmpCodec codec;
    return codec;
}

} // namespace Ztil
