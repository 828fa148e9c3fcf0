// ztil_tiff.cpp - the TIFF codec of the imaging library, over libtiff.
//
// Reading: one-bit pages become bitonal pictures (ink set whatever the photometric), grey
// pages of 2 to 16 bits 8-bit grey, palettes of up to 8 bits 8-bit palette pictures, 8-bit
// RGB and RGB with unassociated alpha 4-byte pixels; anything else libtiff can turn into
// RGBA (YCbCr, CMYK, separate planes, other depths) goes through its RGBA interface. Strips
// and tiles are decoded a band at a time and converted row by row. A decoder warning counts
// as damage: libtiff's decoders warn and go on with made-up pixels.
//
// Writing: the compression choice, layout and density of the write descriptor's properties;
// one-bit pages are written MinIsWhite, so the file's set bits are our ink.
#include "ztil_internal.h"
#include "ztil_tiffio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Ztil {

namespace {

// How a page's rows are decoded. The first five kinds are converted by tiffConvertRow; ViaRgba
// leaves decoding to libtiff and never reaches that function.
enum class TiffKind { Bilevel, Grey, Palette, Rgb, Rgba, ViaRgba };

struct TiffLayout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TiffKind kind = TiffKind::Bilevel;
    // Set only for ViaRgba pages; it decides between the RGBA and RGB models and whether the
    // decoded alpha is used.
    bool alpha = false;
};

// Throws and never returns; the open TIFF is released by its owner while the stack unwinds.
[[noreturn]] void tiffFail(const std::string& path, const std::string& what) {
    ztilFail("TIFF", path + ": " + what);
}

// libtiff's text when it has one, else ours.
std::string tiffWhy(const ZtilTiff& h, const char* ours) {
    return h.failed() ? h.error : ours;
}

// Reads the tags that decide the decoding and picks the kind. Both readHeader and readPixels call
// it, so the model promised and the rows delivered follow the same rules. It throws for pages that
// cannot be read at all, before any pixel is touched.
TiffLayout tiffLayout(const ZtilTiff& h, const std::string& path) {
    TIFF* t = h.tif;
    TiffLayout L;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &L.width) ||
        !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &L.height) || L.width == 0 || L.height == 0)
        tiffFail(path, "the picture has no pixels");
    if (L.width > INT32_MAX || L.height > INT32_MAX) tiffFail(path, "the picture is too large");
    uint16_t format = SAMPLEFORMAT_UINT, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &L.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &L.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &L.planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    // When the tag is absent the count stays 0, and extra is looked at only after the count has
    // been checked. The array belongs to libtiff and must not be freed.
    TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    // Without a photometric tag the sample count decides: three or more are taken as RGB, fewer as
    // MinIsWhite.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &L.photometric))
        L.photometric = L.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    bool whole = format == SAMPLEFORMAT_UINT;
    bool contig = L.planar == PLANARCONFIG_CONTIG;
    uint16_t b = L.bits;
    switch (L.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (L.samples == 1 && whole && b == 1)
            L.kind = TiffKind::Bilevel;
        else if (L.samples == 1 && whole && (b == 2 || b == 4 || b == 8 || b == 16))
            L.kind = TiffKind::Grey;
        else
            L.kind = TiffKind::ViaRgba;
        break;
    case PHOTOMETRIC_PALETTE:
        // Palette pages that do not fit are refused outright and not passed to the RGBA interface
        // as other odd layouts are.
        if (L.samples != 1 || !whole || (b != 1 && b != 2 && b != 4 && b != 8))
            tiffFail(path, "only palettes of up to 256 colours are read");
        L.kind = TiffKind::Palette;
        break;
    case PHOTOMETRIC_RGB:
        // The direct path needs pixels stored together as 8-bit unsigned samples. A four-sample
        // page qualifies only with unassociated alpha; associated alpha goes through ViaRgba,
        // where the multiplication is undone.
        if (whole && b == 8 && contig && L.samples == 3)
            L.kind = TiffKind::Rgb;
        else if (whole && b == 8 && contig && L.samples == 4 && extraCount == 1 &&
                 extra[0] == EXTRASAMPLE_UNASSALPHA)
            L.kind = TiffKind::Rgba;
        else
            L.kind = TiffKind::ViaRgba;
        break;
    default:
        L.kind = TiffKind::ViaRgba;
    }
    if (L.kind == TiffKind::ViaRgba) {
        // TIFFRGBAImageOK writes its reason into the caller's buffer, for which libtiff expects
        // 1024 characters.
        char why[1024] = "";
        if (!TIFFRGBAImageOK(t, why)) tiffFail(path, why);
        L.alpha = extraCount > 0;
    }
    return L;
}

// The palette of a palette page; colour maps whose entries all fit a byte were written with
// 8-bit values, as several writers do, and are taken as such.
std::unique_ptr<DataModel> tiffPalette(TIFF* t, const TiffLayout& L, const std::string& path) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) tiffFail(path, "the palette is missing");
    // The colour map has one entry for each value a sample can take: 4 bits give 16.
    int n = 1 << L.bits;
    bool eightBit = true;
    // A single component of 256 or more marks the whole map as 16-bit. Then 0xFF00 >> 8 gives 255;
    // if all values are below 256, a 200 stays 200. An all-black map comes out the same either
    // way.
    for (int i = 0; i < n && eightBit; i++)
        eightBit = r[i] < 256 && g[i] < 256 && b[i] < 256;
    int shift = eightBit ? 0 : 8;
    auto model = std::make_unique<PaletteModel>(n);
    for (int i = 0; i < n; i++) {
        RgbColor c(static_cast<uint8_t>(r[i] >> shift), static_cast<uint8_t>(g[i] >> shift),
                   static_cast<uint8_t>(b[i] >> shift));
        model->setEntries(i, 1, &c);
    }
    return model;
}

// Builds the model that tells callers how the rows will be laid out; only palette pages need the
// file again, for their colours.
std::unique_ptr<DataModel> tiffModel(TIFF* t, const TiffLayout& L, const std::string& path) {
    switch (L.kind) {
    case TiffKind::Bilevel:
        return std::make_unique<BitonalModel>();
    case TiffKind::Grey:
        return std::make_unique<GrayModel>();
    case TiffKind::Palette:
        return tiffPalette(t, L, path);
    case TiffKind::Rgb:
        return std::make_unique<RgbModel>();
    case TiffKind::Rgba:
        return std::make_unique<RgbaModel>();
    case TiffKind::ViaRgba:
        break;
    }
    if (L.alpha) return std::make_unique<RgbaModel>();
    return std::make_unique<RgbModel>();
}

// The compression codes of the choices, by choice number.
constexpr uint16_t kTiffCompressionOfChoice[] = {
    COMPRESSION_NONE,          COMPRESSION_PACKBITS,  COMPRESSION_CCITTRLE,
    COMPRESSION_CCITTFAX3,     COMPRESSION_CCITTFAX4, COMPRESSION_LZW,
    COMPRESSION_ADOBE_DEFLATE, COMPRESSION_JPEG,      COMPRESSION_CCITTFAX3};
// tiffSetTags indexes the table directly with the choice, so table and choice numbers have to
// change together.
static_assert(sizeof kTiffCompressionOfChoice / sizeof kTiffCompressionOfChoice[0] == 9,
              "one code for each of the choices 0 to 8");

// The reverse of the table above, but not one to one: variants such as the two deflate codes share
// a choice, and both Group 3 forms have the same code and differ only in an option bit. Codes
// without a choice give kOther.
int tiffChoiceOfFile(TIFF* t) {
    uint16_t c = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &c);
    switch (c) {
    case COMPRESSION_NONE:
        return TiffCompression::kNone;
    case COMPRESSION_PACKBITS:
        return TiffCompression::kPackBits;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
        return TiffCompression::kCcittRle;
    case COMPRESSION_CCITTFAX3: {
        uint32_t options = 0;
        TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &options);
        return (options & GROUP3OPT_2DENCODING) ? TiffCompression::kCcittG3TwoD
                                                : TiffCompression::kCcittG3;
    }
    case COMPRESSION_CCITTFAX4:
        return TiffCompression::kCcittG4;
    case COMPRESSION_LZW:
        return TiffCompression::kLzw;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return TiffCompression::kDeflate;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return TiffCompression::kJpeg;
    }
    return TiffCompression::kOther;
}

std::vector<int> tiffAllChoices() {
    return {0, 1, 2, 3, 4, 5, 6, 7, 8};
}

// The choices a picture of the model can be written with.
std::vector<int> tiffChoicesFor(const DataModel& model) {
    DataModel::DataModelType type = model.dataModelType();
    std::vector<int> out = {TiffCompression::kNone, TiffCompression::kPackBits,
                            TiffCompression::kLzw, TiffCompression::kDeflate};
    if (type == DataModel::kBitonal)
        out.insert(out.end(), {TiffCompression::kCcittRle, TiffCompression::kCcittG3,
                               TiffCompression::kCcittG4, TiffCompression::kCcittG3TwoD});
    // JPEG is offered only when this build of libtiff contains the codec; it is left out for
    // palettes, whose indices lossy coding would change, and for RGBA.
    if ((type == DataModel::kGray || type == DataModel::kRgb) &&
        TIFFIsCODECConfigured(COMPRESSION_JPEG))
        out.push_back(TiffCompression::kJpeg);
    // Puts the choices in ascending order, since JPEG and the fax codes were appended behind the
    // general ones.
    std::sort(out.begin(), out.end());
    return out;
}

// Appends three properties in a fixed order: density, compression, organisation. Each is added
// even when the file lacks the tag, so a reader of the list finds all three.
void tiffReadProperties(TIFF* t, PropertyList& out) {
    auto density = std::make_unique<FormatCodecDensityProperty>();
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &x)) {
        // A file with only a horizontal resolution is taken to have square pixels.
        if (!TIFFGetField(t, TIFFTAG_YRESOLUTION, &y)) y = x;
        TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
        // The unit is set only when the density was accepted, so a refused value does not leave a
        // unit behind.
        if (density->setDensity(x, y))
            density->setUnit(unit == RESUNIT_CENTIMETER ? FormatCodecDensityProperty::kCentimeter
                             : unit == RESUNIT_INCH     ? FormatCodecDensityProperty::kInch
                                                        : FormatCodecDensityProperty::kNone);
    }
    out.emplace_back(std::move(density));
    out.emplace_back(std::make_unique<TiffCompression>(tiffAllChoices(), tiffChoiceOfFile(t)));
    int organisation = TIFFIsTiled(t)               ? FormatCodecDataOrganization::kTiles
                       : TIFFNumberOfStrips(t) == 1 ? FormatCodecDataOrganization::kOneStrip
                                                    : FormatCodecDataOrganization::kStrips;
    out.emplace_back(
        std::make_unique<FormatCodecDataOrganization>(std::vector<int>{0, 1, 2}, organisation));
}

// One file row into one picture row of the layout's model.
void tiffConvertRow(const TiffLayout& L, const uint8_t* src, uint8_t* dst) {
    uint32_t w = L.width;
    bool flip = L.photometric == PHOTOMETRIC_MINISWHITE;
    switch (L.kind) {
    case TiffKind::Bilevel: {
        size_t n = (w + 7) / 8;
        // Our ink is a set bit, as in MinIsWhite, so those rows are copied as they are, while
        // MinIsBlack rows are inverted, padding bits included.
        if (L.photometric == PHOTOMETRIC_MINISBLACK)
            for (size_t i = 0; i < n; i++)
                dst[i] = static_cast<uint8_t>(~src[i]);
        else
            memcpy(dst, src, n);
        return;
    }
    case TiffKind::Grey:
        for (uint32_t x = 0; x < w; x++) {
            unsigned v;
            if (L.bits == 16) {
                uint16_t s;
                // Copied with memcpy because the byte buffer need not be aligned for 16-bit
                // access. libtiff has already put the samples in the machine's order, so the shift
                // keeps the high byte: 0x80FF becomes 0x80.
                memcpy(&s, src + 2 * static_cast<size_t>(x), 2);
                v = s >> 8;
            } else if (L.bits == 8) {
                v = src[x];
            } else {
                uint64_t bit = static_cast<uint64_t>(x) * L.bits;
                unsigned max = (1u << L.bits) - 1;
                // Samples are packed from the high bit down. For 2-bit samples, x = 5 starts at
                // bit 10: byte 1, shifted right by 8 - 2 - 2 = 4. The value is then spread over 0
                // to 255, so 2 becomes 2 * 255 / 3 = 170.
                v = ((src[bit >> 3] >> (8 - L.bits - (bit & 7))) & max) * 255 / max;
            }
            // MinIsWhite counts darkness, while the grey model counts light, so those values are
            // turned over after scaling.
            dst[x] = static_cast<uint8_t>(flip ? 255 - v : v);
        }
        return;
    case TiffKind::Palette:
        if (L.bits == 8) {
            memcpy(dst, src, w);
            return;
        }
        // The same unpacking as for grey, but without scaling: the result is an index into the
        // palette.
        for (uint32_t x = 0; x < w; x++) {
            uint64_t bit = static_cast<uint64_t>(x) * L.bits;
            dst[x] = (src[bit >> 3] >> (8 - L.bits - (bit & 7))) & ((1u << L.bits) - 1);
        }
        return;
    case TiffKind::Rgb:
        for (uint32_t x = 0; x < w; x++) {
            // The file has three bytes a pixel and the picture four; this constructor call leaves
            // the fourth component to RgbColor's default.
            RgbColor c(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
            memcpy(dst + 4 * static_cast<size_t>(x), &c, 4);
        }
        return;
    case TiffKind::Rgba:
        memcpy(dst, src, 4 * static_cast<size_t>(w));
        return;
    case TiffKind::ViaRgba:
        break;
    }
}

// Strips row by row: damage shows at its row, and a single huge strip needs no buffer of its
// own.
void tiffReadStrips(ZtilTiff& h, const TiffLayout& L, const std::string& path, uint8_t* pixels,
                    size_t stride) {
    // The length of a decoded row as libtiff sees it, which can differ from the picture's stride:
    // RGB rows have 3 bytes a pixel here and 4 in the picture.
    tmsize_t scan = TIFFScanlineSize(h.tif);
    if (scan <= 0) tiffFail(path, tiffWhy(h, "the rows have no size"));
    std::vector<uint8_t> row(static_cast<size_t>(scan));
    for (uint32_t y = 0; y < L.height; y++) {
        // Rows are asked for in ascending order, which compressed strips need, as they can only be
        // decoded forwards. The failed() test also catches trouble that libtiff reported without
        // returning an error.
        if (TIFFReadScanline(h.tif, row.data(), y, 0) < 0 || h.failed())
            tiffFail(path, "row " + std::to_string(y) + ": " + tiffWhy(h, "cannot be read"));
        tiffConvertRow(L, row.data(), pixels + static_cast<size_t>(y) * stride);
    }
}

// Writers tile even small pictures in tiles of up to this side; a larger tile only rounds the
// picture up to a multiple of 16.  Anything more holds no pixels, and a hostile header uses it
// to ask for gigabytes of tile.
constexpr uint32_t kCommonTileSide = 4096;
static_assert(kCommonTileSide % 16 == 0);

// A picture 100 wide may have tiles up to 4096 wide; one 5000 wide allows (5000 + 15) / 16 * 16 =
// 5008. The sum is made in 64 bits so that it cannot wrap for very large pictures.
bool tileSideFits(uint32_t side, uint32_t pictureSide) {
    return side <= std::max<uint64_t>(kCommonTileSide, (uint64_t{pictureSide} + 15) / 16 * 16);
}

// Joins each row of tiles into a band of full picture rows and then converts these with
// tiffConvertRow, so tiles and strips share one conversion. All size checks come before the two
// buffers are allocated.
void tiffReadTiles(ZtilTiff& h, const TiffLayout& L, const std::string& path, uint8_t* pixels,
                   size_t stride) {
    TIFF* t = h.tif;
    uint32_t tw = 0, tl = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &tl);
    tmsize_t scan = TIFFScanlineSize(t);
    tmsize_t tileSize = TIFFTileSize(t);
    tmsize_t tileRow = TIFFTileRowSize(t);
    if (tw == 0 || tl == 0 || scan <= 0 || tileSize <= 0 || tileRow <= 0)
        tiffFail(path, tiffWhy(h, "the tiles have no size"));
    if (!tileSideFits(tw, L.width) || !tileSideFits(tl, L.height))
        tiffFail(path, "the tiles are larger than the picture");
    uint64_t pixelBits = static_cast<uint64_t>(L.bits) * L.samples;
    // Tiles are joined by copying bytes, so each must start on a byte boundary in the band.
    // One-bit tiles 12 pixels wide would begin in the middle of a byte and are refused.
    if (tw * pixelBits % 8) tiffFail(path, "the tiles do not hold whole bytes across");
    // Left uninitialised: hostile headers ask for huge tiles, and only decoded bytes are used.
    auto tile = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(tileSize));
    auto band = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(scan) * tl);
    for (uint32_t ty = 0; ty < L.height; ty += tl) {
        // The bottom tiles may reach below the picture; only the rows inside it are copied and
        // converted.
        uint32_t rows = std::min(tl, L.height - ty);
        for (uint32_t tx = 0; tx < L.width; tx += tw) {
            uint32_t index = TIFFComputeTile(t, tx, ty, 0, 0);
            // The whole tile is decoded even at the edges, because files store edge tiles at full
            // size, with padding.
            if (TIFFReadEncodedTile(t, index, tile.get(), tileSize) < 0 || h.failed())
                tiffFail(path, "tile " + std::to_string(index) + ": " + tiffWhy(h, "is damaged"));
            uint64_t cols = std::min(tw, L.width - tx);
            size_t at = static_cast<size_t>(tx * pixelBits / 8);
            // Clips the right edge as well. With 8-bit pixels, a width of 600 and tiles 256 wide,
            // the third tile has 88 columns, copied to byte 512 of the band row.
            size_t bytes = static_cast<size_t>((cols * pixelBits + 7) / 8);
            for (uint32_t r = 0; r < rows; r++)
                memcpy(band.get() + r * scan + at, tile.get() + r * tileRow, bytes);
        }
        for (uint32_t r = 0; r < rows; r++)
            tiffConvertRow(L, band.get() + r * scan,
                           pixels + (static_cast<size_t>(ty) + r) * stride);
    }
}

// Through libtiff's RGBA interface straight into the 4-byte rows, which are exactly w * 4
// bytes long; premultiplied alpha is undone, as the picture's RGBA is unassociated.
void tiffReadViaRgba(ZtilTiff& h, const TiffLayout& L, const std::string& path, uint8_t* pixels,
                     size_t stride) {
    // libtiff fills the raster without gaps between rows, so decoding straight into the picture
    // works only when its stride has none either.
    if (stride != 4 * static_cast<size_t>(L.width)) tiffFail(path, "unexpected row length");
    auto* raster = reinterpret_cast<uint32_t*>(pixels);
    // The last argument tells libtiff not to stop at the first error; failed() then turns any
    // recorded trouble into a failure of the whole read.
    if (!TIFFReadRGBAImageOriented(h.tif, L.width, L.height, raster, ORIENTATION_TOPLEFT, 0) ||
        h.failed())
        tiffFail(path, tiffWhy(h, "the picture cannot be decoded"));
    size_t n = static_cast<size_t>(L.width) * L.height;
    for (size_t i = 0; i < n; i++) {
        uint32_t v = raster[i];
        // Pages without extra samples are made fully opaque, whatever the raster holds.
        unsigned a = L.alpha ? TIFFGetA(v) : 255;
        auto un = [a](unsigned c) {
            // Divides the alpha out again, rounded to the nearest: colour 64 at alpha 128 gives
            // (64 * 255 + 64) / 128 = 128. The cap covers colours larger than their alpha, and
            // alpha 0 is kept apart to avoid a division by zero.
            return static_cast<uint8_t>(a == 255 || a == 0 ? c
                                                           : std::min(255u, (c * 255 + a / 2) / a));
        };
        RgbColor c(un(TIFFGetR(v)), un(TIFFGetG(v)), un(TIFFGetB(v)), static_cast<uint8_t>(a));
        // Rewrites the pixel in place. That works because both forms take four bytes and v was
        // read before; the packed word is replaced by RgbColor's own byte order.
        memcpy(raster + i, &c, 4);
    }
}

// Rows a strip of the strips layout holds: about 64 KB, and at least two strips when the
// picture has two rows; JPEG wants whole blocks of 8 rows.
uint32_t tiffRowsPerStrip(tmsize_t scan, uint32_t height, bool jpeg) {
    // The row size must be positive, as it divides. A row of 3000 bytes gives 21 rows a strip; a
    // row above 64 KB gives 0, which is raised to 1.
    uint64_t rps = std::max<uint64_t>(1, 65536 / static_cast<uint64_t>(scan));
    // At most half the height, rounded up: two rows of 10 bytes would all fit one strip, but the
    // limit becomes (2 + 1) / 2 = 1.
    rps = std::min<uint64_t>(rps, (height + 1) / 2);
    // Rounds up to whole blocks, so the 21 rows of the example become 24.
    if (jpeg) rps = (rps + 7) / 8 * 8;
    return static_cast<uint32_t>(std::max<uint64_t>(rps, 1));
}

// One picture row packed as the file holds it.
void tiffPackRow(DataModel::DataModelType type, int width, const uint8_t* src, uint8_t* dst) {
    size_t w = static_cast<size_t>(width);
    switch (type) {
    case DataModel::kBitonal:
        memcpy(dst, src, (w + 7) / 8);
        return;
    case DataModel::kGray:
    case DataModel::kPalette:
        memcpy(dst, src, w);
        return;
    case DataModel::kRgb:
        // Drops the picture's fourth byte, so 4-byte pixels become the 3 samples that tiffSetTags
        // declares for RGB.
        for (size_t x = 0; x < w; x++)
            memcpy(dst + 3 * x, src + 4 * x, 3);
        return;
    case DataModel::kRgba:
        memcpy(dst, src, 4 * w);
        return;
    }
}

class TiffCodec final : public FormatCodec {
  public:
    TiffCodec()
        : FormatCodec(ZtilFormatCodecLibrary::kTiff, "TIFF", "Tagged Image File Format",
                      kCanRead | kCanWrite) {}

  protected:
    bool recognizes(const uint8_t* p, size_t n) const override {
        // The byte order mark, then 42 (classic) or 43 (BigTIFF) in that order.
        static const uint8_t kMagic[][4] = {
            {'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}};
        for (const auto& m : kMagic)
            if (n >= 4 && memcmp(p, m, 4) == 0) return true;
        return false;
    }

    void readHeader(const std::string& path, FrameInfo& frame) const override {
        // Without strip chopping, so that the layout reported is the file's own.
        auto h = ztilTiffOpen(path, "rc");
        if (!h->tif) tiffFail(path, h->error);
        TiffLayout L = tiffLayout(*h, path);
        frame.size = Size(static_cast<int>(L.width), static_cast<int>(L.height));
        frame.model = tiffModel(h->tif, L, path);
        tiffReadProperties(h->tif, frame.properties);
    }

    // Opens the file afresh and works out its layout again, since nothing is kept from readHeader.
    // The size is compared first because the caller's buffer was made for the frame's size.
    void readPixels(const std::string& path, const FrameInfo& frame, uint8_t* pixels,
                    size_t stride) const override {
        auto h = ztilTiffOpen(path, "r");
        if (!h->tif) tiffFail(path, h->error);
        TiffLayout L = tiffLayout(*h, path);
        if (frame.size != Size(static_cast<int>(L.width), static_cast<int>(L.height)))
            tiffFail(path, "the file changed while it was read");
        // Switched on only after the tags have been read, just before the pixels are decoded.
        h->strict = true;
        // Tested before the tile check, because pages of this kind may be tiled too and libtiff's
        // RGBA interface handles both arrangements itself.
        if (L.kind == TiffKind::ViaRgba)
            tiffReadViaRgba(*h, L, path, pixels, stride);
        else if (TIFFIsTiled(h->tif))
            tiffReadTiles(*h, L, path, pixels, stride);
        else
            tiffReadStrips(*h, L, path, pixels, stride);
    }

    bool canWrite(const DataModel&, const Size&) const override { return true; }

    // The compression choices depend on the model, so a caller is not offered a fax code for a
    // colour picture. The defaults are no compression and a single strip.
    PropertyList writeProperties(const DataModel& model) const override {
        PropertyList out;
        out.emplace_back(std::make_unique<FormatCodecDensityProperty>(true));
        out.emplace_back(
            std::make_unique<TiffCompression>(tiffChoicesFor(model), TiffCompression::kNone, true));
        out.emplace_back(std::make_unique<FormatCodecDataOrganization>(
            std::vector<int>{0, 1, 2}, FormatCodecDataOrganization::kOneStrip));
        return out;
    }

    void writeFrame(const std::string& path, RowProviderInterface& rows,
                    const PropertyList& properties) const override;
};

// Sets the tags of a new file; the first refusal fails the write.
void tiffSetTags(ZtilTiff& h, const std::string& path, const DataModel& model, const Size& size,
                 int choice, int organisation, const FormatCodecDensityProperty* density,
                 uint32_t rowsPerStrip) {
    TIFF* t = h.tif;
    DataModel::DataModelType type = model.dataModelType();
    uint16_t samples = type == DataModel::kRgb ? 3 : type == DataModel::kRgba ? 4 : 1;
    uint16_t photometric = type == DataModel::kBitonal   ? PHOTOMETRIC_MINISWHITE
                           : type == DataModel::kGray    ? PHOTOMETRIC_MINISBLACK
                           : type == DataModel::kPalette ? PHOTOMETRIC_PALETTE
                                                         : PHOTOMETRIC_RGB;
    // The chain stops at the first tag libtiff refuses. All tags have to be set before the first
    // row or tile, as libtiff fixes the layout once data is written.
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(size.width)) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(size.height)) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, type == DataModel::kBitonal ? 1 : 8) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, kTiffCompressionOfChoice[choice]);
    // The option belongs to the Group 3 codec, and libtiff knows the tag only after that
    // compression has been set.
    if (ok && choice == TiffCompression::kCcittG3TwoD)
        ok = TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
    if (ok && type == DataModel::kRgba) {
        uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    if (ok && type == DataModel::kPalette) {
        const auto& palette = static_cast<const PaletteModel&>(model);
        // libtiff reads 256 values from each array for 8-bit samples, whatever the palette's
        // length, so unused places are filled with black.
        std::vector<uint16_t> r(256, 0), g(256, 0), b(256, 0);
        for (int i = 0; i < palette.numEntries(); i++) {
            RgbColor c = palette.entry(i);
            // Multiplying by 257 spreads a byte over 16 bits: 255 becomes 65535 and 128 becomes
            // 32896. Even 1 becomes 257, so tiffPalette sees a 16-bit map when it reads the file
            // and gets the same bytes back.
            r[i] = c.red * 257;
            g[i] = c.green * 257;
            b[i] = c.blue * 257;
        }
        ok = TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    double dx = 0, dy = 0;
    if (density) density->getDensity(dx, dy);
    // Without two positive values no resolution tag is written at all.
    if (ok && dx > 0 && dy > 0) {
        int unit = density->unit();
        ok = TIFFSetField(t, TIFFTAG_XRESOLUTION, dx) && TIFFSetField(t, TIFFTAG_YRESOLUTION, dy) &&
             TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT,
                          unit == FormatCodecDensityProperty::kInch         ? RESUNIT_INCH
                          : unit == FormatCodecDensityProperty::kCentimeter ? RESUNIT_CENTIMETER
                                                                            : RESUNIT_NONE);
    }
    // The side of 256 is also built into tiffWriteTileRow and into the band of writeFrame, so all
    // of them have to change together. It meets TIFF's rule that tile sides be multiples of 16.
    if (ok && organisation == FormatCodecDataOrganization::kTiles)
        ok = TIFFSetField(t, TIFFTAG_TILEWIDTH, 256) && TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
    else if (ok)
        ok = TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (!ok || h.failed()) tiffFail(path, tiffWhy(h, "a tag was refused"));
}

// Writes one band of packed rows as a row of tiles.
void tiffWriteTileRow(ZtilTiff& h, const std::string& path, const std::vector<uint8_t>& band,
                      size_t scan, uint32_t rows, uint32_t y, const Size& size, int pixelBits) {
    TIFF* t = h.tif;
    tmsize_t tileSize = TIFFTileSize(t);
    tmsize_t tileRow = TIFFTileRowSize(t);
    std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
    for (uint32_t x = 0; x < static_cast<uint32_t>(size.width); x += 256) {
        // The buffer is used again for each tile. Clearing it keeps the padding of right and
        // bottom tiles zero instead of leaving pixels of the tile before.
        std::fill(tile.begin(), tile.end(), 0);
        uint64_t cols = std::min<uint64_t>(256, size.width - x);
        // x is a multiple of 256, so the offset is a whole number of bytes even for one-bit
        // pixels: 256 of them take 32 bytes.
        size_t at = static_cast<size_t>(static_cast<uint64_t>(x) * pixelBits / 8);
        size_t bytes = static_cast<size_t>((cols * pixelBits + 7) / 8);
        for (uint32_t r = 0; r < rows; r++)
            memcpy(tile.data() + r * tileRow, band.data() + r * scan + at, bytes);
        // The full tile size is passed even for edge tiles, because the format stores all tiles at
        // the same size.
        if (TIFFWriteEncodedTile(t, TIFFComputeTile(t, x, y, 0, 0), tile.data(), tileSize) < 0)
            tiffFail(path, tiffWhy(h, "a tile cannot be written"));
    }
}

// Takes its settings from the properties, sets the tags, then pulls each row once from the
// provider, top to bottom, packs it and passes it on as a scanline or, for tiles, once a band is
// full. Missing properties leave no compression and one strip.
void TiffCodec::writeFrame(const std::string& path, RowProviderInterface& rows,
                           const PropertyList& properties) const {
    const DataModel& model = rows.dataModel();
    Size size = rows.size();
    DataModel::DataModelType type = model.dataModelType();
    int choice = TiffCompression::kNone;
    if (auto* c = dynamic_cast<const TiffCompression*>(
            ztilFindProperty(properties, FormatCodecPropertyInterface::kCompression)))
        choice = c->getCompressionType();
    // The choice indexes the table of nine codes, so anything outside 0 to 8 has to stop here,
    // before the file is opened.
    if (choice < 0 || choice > 8) tiffFail(path, "unknown compression choice");
    int organisation = FormatCodecDataOrganization::kOneStrip;
    if (auto* o = dynamic_cast<const FormatCodecDataOrganization*>(
            ztilFindProperty(properties, FormatCodecPropertyInterface::kDataOrganization)))
        organisation = o->getOrganization();
    const FormatCodecDensityProperty* density = ztilFindDensity(properties);

    int pixelBits = type == DataModel::kBitonal ? 1
                    : type == DataModel::kRgb   ? 24
                    : type == DataModel::kRgba  ? 32
                                                : 8;
    // Rounded up to whole bytes: 10 one-bit pixels take 2 bytes, 10 RGB pixels 30.
    size_t scan = static_cast<size_t>((static_cast<uint64_t>(size.width) * pixelBits + 7) / 8);
    uint64_t raw = static_cast<uint64_t>(scan) * size.height;
    // Classic TIFF uses 32-bit offsets and so ends at 4 GB. BigTIFF is chosen a little earlier, at
    // 0xF0000000 bytes, which leaves 256 MB for tags and overhead. The unpacked size decides, as
    // the packed one is not known yet.
    auto h = ztilTiffOpen(path, raw > 0xF0000000ull ? "w8" : "w");
    if (!h->tif) tiffFail(path, h->error);
    uint32_t rps = organisation == FormatCodecDataOrganization::kStrips
                       ? tiffRowsPerStrip(static_cast<tmsize_t>(scan), size.height,
                                          choice == TiffCompression::kJpeg)
                       : static_cast<uint32_t>(size.height);
    tiffSetTags(*h, path, model, size, choice, organisation, density, rps);

    DataBuffer row = ztilRowBuffer(rows);
    bool tiles = organisation == FormatCodecDataOrganization::kTiles;
    // Holds 256 packed rows for tiles and a single one otherwise; without tiles inBand stays 0, so
    // each row replaces the one before.
    std::vector<uint8_t> band(scan * (tiles ? 256 : 1));
    for (int y = 0; y < size.height; y++) {
        rows.getNextRow(row);
        uint32_t inBand = tiles ? static_cast<uint32_t>(y % 256) : 0;
        tiffPackRow(type, size.width, row.data(), band.data() + inBand * scan);
        if (!tiles) {
            if (TIFFWriteScanline(h->tif, band.data(), static_cast<uint32_t>(y), 0) < 0 ||
                h->failed())
                tiffFail(path,
                         "row " + std::to_string(y) + ": " + tiffWhy(*h, "cannot be written"));
        } else if (inBand == 255 || y == size.height - 1) {
            // Runs when the band is full or the picture ends. With 301 rows, the last call comes
            // at y = 300 with inBand 44: it passes 45 rows and the band's first row, 256.
            tiffWriteTileRow(*h, path, band, scan, inBand + 1, static_cast<uint32_t>(y - inBand),
                             size, pixelBits);
        }
    }
    // Buffered data and the directory are written here, so a full disk can show up only now;
    // skipping the test would report a broken file as written.
    if (!TIFFFlush(h->tif) || h->failed())
        tiffFail(path, tiffWhy(*h, "the file cannot be finished"));
    TIFFClose(h->tif);
    // TIFFClose has freed the object, so the pointer is cleared to keep it from being closed or
    // used again. TIFFClose returns nothing, and its errors show only through failed().
    h->tif = nullptr;
    if (h->failed()) tiffFail(path, h->error);
}

} // namespace

// Built on the first call and kept until the program ends; callers share the one constant object.
const FormatCodec& ztilTiffCodec() {
    static const TiffCodec codec;
    return codec;
}

} // namespace Ztil
