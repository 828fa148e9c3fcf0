// ztil_tga.cpp - the TGA codec of the imaging library: it reads, our own code, and never
// writes (its "can write" flag is clear, so callers fall back to another format).
//
// Reading: plain and run-length pictures of 8 bits (grey, or indices into a colour map of
// 24- or 32-bit entries), 24 bits (RGB) and 32 bits (RGBA when the header counts alpha bits,
// else RGB with the fourth byte ignored). Rows run bottom first unless the descriptor says
// top first; right-to-left rows are turned round. Run-length packets may cross rows.
//
// The format has no mark of its own, so a file is taken for TGA only when every header field
// holds a value the format allows; the codecs with marks are asked first.
#include "ztil_internal.h"

#include <algorithm>
#include <cstring>

namespace Ztil {

namespace {

constexpr size_t kTgaHeader = 18;

[[noreturn]] void tgaFail(const std::string& path, const std::string& what) {
    ztilFail("TGA", path + ": " + what);
}

struct TgaLayout {
    int width = 0, height = 0;
    int type = 0;          // 1 mapped, 2 true colour, 3 grey; +8 run-length coded
    int pixelBytes = 0;    // bytes of one file pixel
    bool topFirst = false; // rows top first
    bool rightToLeft = false;
    size_t dataStart = 0;
    std::vector<RgbColor> map;
    DataModel::DataModelType model = DataModel::kGray;
};

bool tgaHeaderValid(const uint8_t* h) {
    int mapType = h[1], type = h[2], mapBits = h[7], depth = h[16];
    bool mapped = type == 1 || type == 9;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    if (mapType > 1 || (mapped && mapType != 1)) return false;
    if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
        return false;
    if (mapType == 0 && (ztilLe16(h + 5) != 0 || mapBits != 0)) return false;
    if (ztilLe16(h + 12) == 0 || ztilLe16(h + 14) == 0) return false;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
    return (h[17] & 0xC0) == 0; // interleaving, unused since the first version
}

TgaLayout tgaParse(const std::vector<uint8_t>& f, const std::string& path) {
    if (f.size() < kTgaHeader || !tgaHeaderValid(f.data()))
        tgaFail(path, "the header is not valid");
    const uint8_t* h = f.data();
    TgaLayout L;
    L.type = h[2];
    L.width = ztilLe16(h + 12);
    L.height = ztilLe16(h + 14);
    int depth = h[16], alphaBits = h[17] & 15;
    L.topFirst = (h[17] & 0x20) != 0;
    L.rightToLeft = (h[17] & 0x10) != 0;
    int base = L.type & 7;
    if (base == 1 && depth != 8) tgaFail(path, "only 8-bit colour-mapped pictures are read");
    if (base == 3 && depth != 8) tgaFail(path, "only 8-bit grey pictures are read");
    if (base == 2 && depth != 24 && depth != 32)
        tgaFail(path, "only 24- and 32-bit true-colour pictures are read");
    L.pixelBytes = depth / 8;
    L.model = base == 1                  ? DataModel::kPalette
              : base == 3                ? DataModel::kGray
              : depth == 32 && alphaBits ? DataModel::kRgba
                                         : DataModel::kRgb;

    size_t at = kTgaHeader + h[0];
    if (h[1] == 1) {
        int first = ztilLe16(h + 3), count = ztilLe16(h + 5), bits = h[7];
        size_t entry = (static_cast<size_t>(bits) + 7) / 8;
        if (at + entry * count > f.size()) tgaFail(path, "the colour map is cut short");
        if (base == 1) {
            if (bits != 24 && bits != 32) tgaFail(path, "only 24- and 32-bit colour maps are read");
            if (first + count > 256) tgaFail(path, "the colour map has more than 256 entries");
            L.map.assign(static_cast<size_t>(first + count), RgbColor(0, 0, 0));
            for (int i = 0; i < count; i++) {
                const uint8_t* e = f.data() + at + entry * i;
                L.map[first + i] = RgbColor(e[2], e[1], e[0], bits == 32 ? e[3] : 255);
            }
        }
        at += entry * count;
    }
    L.dataStart = at;
    // What the data can hold at most, so that a tiny file cannot claim a huge picture.
    uint64_t pixels = static_cast<uint64_t>(L.width) * L.height;
    uint64_t have = at <= f.size() ? f.size() - at : 0;
    uint64_t most =
        L.type >= 9 ? (have + L.pixelBytes) / (1 + L.pixelBytes) * 128 : have / L.pixelBytes;
    if (pixels > most) tgaFail(path, "the picture data is cut short");
    return L;
}

// File pixels of the whole picture in file order, run-length packets undone; packets may
// cross rows.
class TgaPixels {
  public:
    TgaPixels(const std::vector<uint8_t>& f, const TgaLayout& L)
        : mAt(f.data() + L.dataStart), mEnd(f.data() + f.size()), mBytes(L.pixelBytes),
          mCoded(L.type >= 9) {}
    // The next pixel's bytes; null when the data ends.
    const uint8_t* next() {
        if (!mCoded) {
            if (mEnd - mAt < mBytes) return nullptr;
            const uint8_t* p = mAt;
            mAt += mBytes;
            return p;
        }
        if (mLeft == 0) {
            if (mAt == mEnd) return nullptr;
            uint8_t packet = *mAt++;
            mLeft = (packet & 0x7F) + 1;
            mRepeat = (packet & 0x80) != 0;
            mFresh = true;
        }
        mLeft--;
        if (mRepeat && !mFresh) return mPixel;
        mFresh = false;
        if (mEnd - mAt < mBytes) return nullptr;
        mPixel = mAt;
        mAt += mBytes;
        return mPixel;
    }

  private:
    const uint8_t* mAt;
    const uint8_t* mEnd;
    int mBytes;
    bool mCoded;
    int mLeft = 0;
    bool mRepeat = false, mFresh = false;
    const uint8_t* mPixel = nullptr;
};

class TgaCodec final : public FormatCodec {
  public:
    TgaCodec() : FormatCodec(ZtilFormatCodecLibrary::kTga, "TGA", "Truevision TGA", kCanRead) {}

  protected:
    bool recognizes(const uint8_t* p, size_t n) const override {
        return n >= kTgaHeader && tgaHeaderValid(p);
    }

    void readHeader(const std::string& path, FrameInfo& frame) const override {
        TgaLayout L = tgaParse(ztilReadFile("TGA", path), path);
        frame.size = Size(L.width, L.height);
        switch (L.model) {
        case DataModel::kPalette: {
            auto palette = std::make_unique<PaletteModel>(static_cast<int>(L.map.size()));
            palette->setEntries(0, static_cast<int>(L.map.size()), L.map.data());
            frame.model = std::move(palette);
            break;
        }
        case DataModel::kGray:
            frame.model = std::make_unique<GrayModel>();
            break;
        case DataModel::kRgba:
            frame.model = std::make_unique<RgbaModel>();
            break;
        default:
            frame.model = std::make_unique<RgbModel>();
        }
        frame.properties.emplace_back(std::make_unique<FormatCodecDensityProperty>());
    }

    void readPixels(const std::string& path, const FrameInfo& frame, uint8_t* pixels,
                    size_t stride) const override {
        std::vector<uint8_t> f = ztilReadFile("TGA", path);
        TgaLayout L = tgaParse(f, path);
        if (frame.size != Size(L.width, L.height) || frame.model->dataModelType() != L.model)
            tgaFail(path, "the file changed while it was read");
        TgaPixels in(f, L);
        for (int r = 0; r < L.height; r++) {
            uint8_t* dst = pixels + stride * (L.topFirst ? r : L.height - 1 - r);
            for (int i = 0; i < L.width; i++) {
                const uint8_t* p = in.next();
                if (!p) tgaFail(path, "the picture data is cut short at row " + std::to_string(r));
                int x = L.rightToLeft ? L.width - 1 - i : i;
                if (L.pixelBytes == 1) {
                    dst[x] = p[0];
                } else {
                    uint8_t* d = dst + 4 * static_cast<size_t>(x);
                    d[0] = p[2];
                    d[1] = p[1];
                    d[2] = p[0];
                    d[3] = L.model == DataModel::kRgba ? p[3] : 255;
                }
            }
        }
    }
};

} // namespace

const FormatCodec& ztilTgaCodec() {
    static const TgaCodec codec;
    return codec;
}

} // namespace Ztil
