// ztil_testutil.h - helpers of the imaging library tests: a flat reference picture (one value
// a pixel), seeded random pictures, pictures to and from images and providers, and the
// independent readers (libtiff's RGBA interface, ImageMagick, netpbm files).
#pragma once

#include "testsupport/bitonaltiff.h"
#include "testutil.h"
#include "ztil.h"

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The reference model: pixel values in a flat array; a bit, a byte or a packed RgbColor.
struct Flat {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    Flat() = default;
    Flat(int width, int height, uint32_t v = 0)
        : w(width), h(height), px(static_cast<size_t>(width) * height, v) {}
    uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    bool operator==(const Flat& o) const { return w == o.w && h == o.h && px == o.px; }
};

inline std::unique_ptr<Ztil::DataModel> newModel(int type, int paletteEntries = 256) {
    switch (type) {
    case Ztil::DataModel::kGray:
        return std::make_unique<Ztil::GrayModel>();
    case Ztil::DataModel::kPalette: {
        auto p = std::make_unique<Ztil::PaletteModel>(paletteEntries);
        std::mt19937 rng(77);
        for (int i = 0; i < paletteEntries; i++) {
            Ztil::RgbColor c(rng() & 255, rng() & 255, rng() & 255);
            p->setEntries(i, 1, &c);
        }
        return p;
    }
    case Ztil::DataModel::kRgb:
        return std::make_unique<Ztil::RgbModel>();
    case Ztil::DataModel::kRgba:
        return std::make_unique<Ztil::RgbaModel>();
    default:
        return std::make_unique<Ztil::BitonalModel>();
    }
}

inline const char* modelName(int type) {
    static const char* const names[] = {"bitonal", "grey", "palette", "rgb", "rgba"};
    return type >= 0 && type <= 4 ? names[type] : "?";
}

// Random pixels valid for the model type (palette indices below entries, RGB opaque).
inline Flat randomFlat(int w, int h, int type, uint64_t seed, int paletteEntries = 256) {
    std::mt19937_64 rng(seed);
    Flat f(w, h);
    for (auto& v : f.px) {
        uint64_t r = rng();
        switch (type) {
        case Ztil::DataModel::kBitonal:
            v = (r >> 7) % 3 == 0; // about a third ink
            break;
        case Ztil::DataModel::kGray:
            v = r & 255;
            break;
        case Ztil::DataModel::kPalette:
            v = static_cast<uint32_t>(r % paletteEntries);
            break;
        case Ztil::DataModel::kRgb:
            v = Ztil::RgbColor(r & 255, (r >> 8) & 255, (r >> 16) & 255).packed();
            break;
        default:
            v = Ztil::RgbColor(r & 255, (r >> 8) & 255, (r >> 16) & 255, (r >> 24) & 255).packed();
        }
    }
    return f;
}

inline int bitsOf(const Ztil::DataModel& m) {
    return Ztil::DataModel::bitsPerPixel(m.bitsPerPixel());
}

// Packs one flat row into a row buffer of the model's layout (padding stays zero).
inline void packRow(const Flat& f, int y, int bits, uint8_t* out) {
    for (int x = 0; x < f.w; x++) {
        uint32_t v = f.at(x, y);
        if (bits == 1) {
            if (v) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else if (bits == 8) {
            out[x] = static_cast<uint8_t>(v);
        } else {
            memcpy(out + 4 * static_cast<size_t>(x), &v, 4);
        }
    }
}

// Rows of a flat picture; counts how often it is pulled.
class FlatRows : public Ztil::RowProviderInterface {
  public:
    FlatRows(Flat f, const Ztil::DataModel& m) : mFlat(std::move(f)), mModel(m.clone()) {
        mSize = Ztil::Size(mFlat.w, mFlat.h);
    }
    void getNextRow(Ztil::DataBuffer& row) override {
        if (mNext >= mFlat.h) throw Ztil::ZTILException("FlatRows: no row left");
        memset(row.data(), 0, row.size());
        packRow(mFlat, mNext++, bitsOf(*mModel), row.data());
    }
    int numRowsRemaining() const override { return mFlat.h - mNext; }
    const Ztil::Size& size() const override { return mSize; }
    const Ztil::DataModel& dataModel() const override { return *mModel; }
    bool isValid() const override { return mFlat.w > 0 && mFlat.h > 0; }
    int pulled() const { return mNext; }

  private:
    Flat mFlat;
    std::unique_ptr<Ztil::DataModel> mModel;
    Ztil::Size mSize;
    int mNext = 0;
};

// A flat picture as an image of the model.
inline Ztil::Image imageOf(const Flat& f, const Ztil::DataModel& m) {
    Ztil::Image img(Ztil::Size(f.w, f.h), m, Ztil::ImagePixel(m.bitsPerPixel(), 0));
    img.paste(new FlatRows(f, m), Ztil::Offset(0, 0));
    return img;
}

// Every row of a provider as a flat picture; *paddingZero tells whether all padding was 0.
inline Flat flatOfRows(Ztil::RowProviderInterface& rows, bool* paddingZero = nullptr) {
    Ztil::Size s = rows.size();
    int bits = bitsOf(rows.dataModel());
    Flat f(s.width, s.height);
    Ztil::DataBuffer buf(static_cast<size_t>(rows.bytesPerRow()));
    bool zero = true;
    for (int y = 0; y < s.height; y++) {
        memset(buf.data(), 0xA5, buf.size()); // stale bytes must not survive
        rows.getNextRow(buf);
        const uint8_t* r = buf.data();
        for (int x = 0; x < s.width; x++)
            f.at(x, y) = bits == 1   ? (r[x >> 3] >> (7 - (x & 7))) & 1
                         : bits == 8 ? r[x]
                                     : [&] {
                                           uint32_t v;
                                           memcpy(&v, r + 4 * static_cast<size_t>(x), 4);
                                           return v;
                                       }();
        uint64_t usedBits = static_cast<uint64_t>(s.width) * bits;
        for (uint64_t b = usedBits; b < buf.size() * 8; b++)
            if ((r[b >> 3] >> (7 - (b & 7))) & 1) zero = false;
    }
    if (paddingZero) *paddingZero = zero;
    return f;
}

inline Flat flatOf(const Ztil::Image& img, bool* paddingZero = nullptr) {
    std::unique_ptr<Ztil::RowProviderInterface> rows(img.read(img.size(), Ztil::Offset(0, 0)));
    return flatOfRows(*rows, paddingZero);
}

// Pixels as packed RGBA colours, through the model's palette or grey ramp.
inline Flat rgbaOf(const Flat& f, const Ztil::DataModel& m) {
    Flat out(f.w, f.h);
    for (size_t i = 0; i < f.px.size(); i++) {
        uint32_t v = f.px[i];
        Ztil::RgbColor c;
        switch (m.dataModelType()) {
        case Ztil::DataModel::kBitonal:
            c = v ? Ztil::RgbColor(0, 0, 0) : Ztil::RgbColor(255, 255, 255);
            break;
        case Ztil::DataModel::kGray:
            c = Ztil::RgbColor(v, v, v);
            break;
        case Ztil::DataModel::kPalette:
            c = static_cast<const Ztil::PaletteModel&>(m).entry(static_cast<int>(v));
            break;
        default:
            c = Ztil::RgbColor::fromPacked(v);
        }
        out.px[i] = c.packed();
    }
    return out;
}

// A file as libtiff's RGBA interface decodes it, as packed RgbColor; w = -1 when it cannot.
inline Flat libtiffRgba(const std::string& path) {
    Flat f;
    f.w = -1;
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return f;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    if (TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        f = Flat(static_cast<int>(w), static_cast<int>(h));
        for (size_t i = 0; i < raster.size(); i++) {
            uint32_t v = raster[i];
            f.px[i] = Ztil::RgbColor(TIFFGetR(v), TIFFGetG(v), TIFFGetB(v), TIFFGetA(v)).packed();
        }
    }
    TIFFClose(t);
    return f;
}

// A one-bit uncompressed TIFF written with libtiff itself (our code stays out of the matrix's
// source); MinIsBlack pages store the inverted bits.
inline void writeBaseTiff(const std::string& path, const Flat& f, bool minIsBlack) {
    BitRows rows(f.h, std::vector<uint8_t>((f.w + 7) / 8, 0));
    for (int y = 0; y < f.h; y++)
        packRow(f, y, 1, rows[y].data());
    writeBitonalTiff(
        path, rows, f.w,
        BitonalTiffFields{.compression = COMPRESSION_NONE, .dpi = 0, .minIsBlack = minIsBlack});
}

// Colours with alpha multiplied in, as libtiff's RGBA interface hands them out.
inline Flat premultiplied(Flat f) {
    for (auto& v : f.px) {
        Ztil::RgbColor c = Ztil::RgbColor::fromPacked(v);
        auto mul = [&c](uint8_t x) { return static_cast<uint8_t>((x * c.alpha + 127) / 255); };
        v = Ztil::RgbColor(mul(c.red), mul(c.green), mul(c.blue), c.alpha).packed();
    }
    return f;
}

// Binary PBM (1 black) of a bitonal flat picture.
inline void writePbm(const std::string& path, const Flat& f) {
    std::string out = "P4\n" + std::to_string(f.w) + " " + std::to_string(f.h) + "\n";
    size_t row = (static_cast<size_t>(f.w) + 7) / 8;
    std::vector<uint8_t> bytes(row);
    for (int y = 0; y < f.h; y++) {
        std::fill(bytes.begin(), bytes.end(), 0);
        packRow(f, y, 1, bytes.data());
        out.append(reinterpret_cast<const char*>(bytes.data()), row);
    }
    std::ofstream(path, std::ios::binary) << out;
}

// Binary PPM of packed colours (alpha dropped), or PAM with alpha.
inline void writePnm(const std::string& path, const Flat& f, bool alpha) {
    std::string out = alpha
                          ? "P7\nWIDTH " + std::to_string(f.w) + "\nHEIGHT " + std::to_string(f.h) +
                                "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                          : "P6\n" + std::to_string(f.w) + " " + std::to_string(f.h) + "\n255\n";
    for (uint32_t v : f.px) {
        Ztil::RgbColor c = Ztil::RgbColor::fromPacked(v);
        out += static_cast<char>(c.red);
        out += static_cast<char>(c.green);
        out += static_cast<char>(c.blue);
        if (alpha) out += static_cast<char>(c.alpha);
    }
    std::ofstream(path, std::ios::binary) << out;
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file of the given size as ImageMagick decodes it: bitonal (1 ink) through one-bit grey,
// else packed RGBA colours; w = -1 when it cannot or the size differs.
inline Flat imageMagick(const std::string& path, bool bitonal, const ScratchDir& dir, int w,
                        int h) {
    Flat f;
    f.w = -1;
    int status = 0;
    std::string raw = dir.file("im.raw");
    std::string cmd = bitonal ? "convert '" + path + "' -depth 1 gray:'" + raw + "'"
                              : "convert '" + path + "' -depth 8 rgba:'" + raw + "'";
    runCommand(cmd + " 2>/dev/null", &status);
    if (status != 0) return f;
    std::string bytes = slurp(raw);
    size_t row = bitonal ? (static_cast<size_t>(w) + 7) / 8 : static_cast<size_t>(w) * 4;
    if (bytes.size() != row * h) return f;
    f = Flat(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const auto* r = reinterpret_cast<const uint8_t*>(bytes.data()) + row * y;
            if (bitonal) {
                f.at(x, y) = ((r[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 1; // grey 1 is white
            } else {
                uint32_t v;
                memcpy(&v, r + 4 * static_cast<size_t>(x), 4);
                f.at(x, y) = v;
            }
        }
    return f;
}

inline std::wstring wide(const std::string& s) {
    return Ztil::ZTILException(s).getMessage(); // the library's own UTF-8 to wide conversion
}

// Writes an image through the codec of the slot with the given properties; throws as the
// write descriptor does.
struct WriteOptions {
    int compression = -1;  // -1 leaves the writer's default (for JFIF: the quality)
    int organization = -1; // -1 leaves it unset
    double density = 300;
    int unit = Ztil::FormatCodecDensityProperty::kInch;
};

inline void writeImage(const Ztil::Image& img, int slot, const std::string& path,
                       const WriteOptions& o = WriteOptions()) {
    const Ztil::FormatCodec* codec = Ztil::ZtilFormatCodecLibrary::getFormatCodec(slot);
    Ztil::FileWriteDescriptor w(codec);
    if (!w.setFileSpecifier(wide(path).c_str()))
        throw Ztil::ZTILException("test: file specifier refused");
    w.createImageFrame(img.dataModel(), img.size());
    auto d = w.getProperty(Ztil::FormatCodecPropertyInterface::kDensity);
    if (d) {
        auto* dp = static_cast<Ztil::FormatCodecDensityProperty*>(d.get());
        dp->setDensity(o.density);
        dp->setUnit(o.unit);
        w.setProperty(*dp);
    }
    // A compression choice, or for JFIF the quality.
    auto c = w.getProperty(Ztil::FormatCodecPropertyInterface::kCompression);
    if (auto* tc = dynamic_cast<Ztil::FormatCodecCompressionProperty*>(c.get())) {
        if (o.compression >= 0 && !tc->selectCompression(o.compression))
            throw Ztil::ZTILException("test: compression refused");
        w.setProperty(*tc);
    } else if (auto* q = dynamic_cast<Ztil::FormatCodecIntProperty*>(c.get())) {
        if (o.compression >= 0 && (!q->setValue(o.compression) || !w.setProperty(*q)))
            throw Ztil::ZTILException("test: quality refused");
    }
    if (o.organization >= 0) {
        auto g = w.getProperty(Ztil::FormatCodecPropertyInterface::kDataOrganization);
        auto* org = dynamic_cast<Ztil::FormatCodecDataOrganization*>(g.get());
        if (!org || !org->setOrganization(o.organization) || !w.setProperty(*org))
            throw Ztil::ZTILException("test: organisation refused");
    }
    std::unique_ptr<Ztil::RowProviderInterface> rows(img.read(img.size(), Ztil::Offset(0, 0)));
    w.writeImageFrame(*rows);
}

// A file read through the library.
inline Ztil::Image readImage(const std::string& path) {
    Ztil::FileReadDescriptor d(wide(path).c_str());
    return Ztil::Image(d);
}

inline int readProperty(const Ztil::FileReadDescriptor& d, int id) {
    auto p = d.getProperty(id);
    if (auto* c = dynamic_cast<Ztil::FormatCodecCompressionProperty*>(p.get()))
        return c->getCompressionType();
    if (auto* o = dynamic_cast<Ztil::FormatCodecDataOrganization*>(p.get()))
        return o->getOrganization();
    return -100;
}
