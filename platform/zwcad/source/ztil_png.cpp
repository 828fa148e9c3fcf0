// ztil_png.cpp - the PNG codec of the imaging library, over libpng.
//
// Reading: 1-bit grey pictures become bitonal (black is ink), other grey pictures 8-bit grey,
// palettes of any depth 8-bit palettes (transparency kept in the entries' alpha), RGB
// pictures RGB and anything with transparency (an alpha channel or a transparent colour)
// RGBA. Sixteen-bit samples are rounded to eight bits (v / 257, to the nearest); interlaced
// files are read whole.
//
// Writing: bitonal pictures as 1-bit grey, grey as 8-bit grey, palettes as palettes (with a
// transparency chunk when an entry is not opaque), RGB and RGBA as 8-bit colour without and
// with alpha. The density goes to the physical-size chunk.
//
// libpng reports failures by a long jump; each function that calls it sets its jump point
// and holds no object that needs destroying, so the jump leaves nothing behind. The C++ side
// turns the recorded message into ZTILException.
#include "ztil_internal.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ztil {

namespace {

// Does not return, so callers can use it as the last step of a failed branch. The functions
// guarded by setjmp return false instead of throwing, and their callers then pass PngFile::error
// here as the reason.
[[noreturn]] void pngFail(const std::string& path, const std::string& what) {
    ztilFail("PNG", path + ": " + what);
}

// libpng's state for one file (the file itself only when reading); the message of the
// failure that stopped it.
struct PngFile {
    png_structp png = nullptr;
    // May still be null when the destructor runs, if only the first of the two libpng allocations
    // succeeded; both destroy calls accept a null info.
    png_infop info = nullptr;
    // Stays null while writing, because the stream then belongs to the ZtilOutFile in writeFrame
    // and must not be closed from here.
    FILE* file = nullptr;
    // Selects the matching destroy call, so it has to be set before the png struct is created;
    // otherwise an early failure would release a write struct as a read struct.
    bool writing = false;
    // Fixed storage, so the error handler can fill it and jump without holding an allocation; a
    // message is cut at 255 characters.
    char error[256] = "";
    ~PngFile() {
        if (png && writing)
            png_destroy_write_struct(&png, &info);
        else if (png)
            png_destroy_read_struct(&png, &info, nullptr);
        if (file) fclose(file);
    }
};

// libpng requires that its error handler never return, hence the long jump. It lands at the setjmp
// set last on this png struct, whose function must still be running; that is why each guarded
// function sets its own point instead of relying on an earlier one.
void pngOnError(png_structp png, png_const_charp message) {
    auto* p = static_cast<PngFile*>(png_get_error_ptr(png));
    snprintf(p->error, sizeof p->error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are about ancillary chunks, which this library does not use.
void pngOnWarning(png_structp, png_const_charp) {}

// What the header says, in plain fields.
struct PngFacts {
    uint32_t width = 0, height = 0;
    int colourType = 0, depth = 0, interlace = 0;
    bool transparent = false;
    int entries = 0;
    RgbColor palette[256];
    bool hasDensity = false;
    uint32_t xDensity = 0, yDensity = 0;
    int densityUnit = 0;
};

// Fills p step by step and throws on failure; whatever was opened or created up to then is
// released by the destructor of the caller's PngFile. No pixel or header data is read yet.
void pngOpenRead(PngFile& p, const std::string& path) {
    p.file = fopen(path.c_str(), "rb");
    if (!p.file) pngFail(path, strerror(errno));
    p.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &p, pngOnError, pngOnWarning);
    if (p.png) p.info = png_create_info_struct(p.png);
    if (!p.png || !p.info) pngFail(path, "out of memory");
}

// Reads the chunks ahead of the pixel data and copies what is needed into facts, so nothing in
// facts points into libpng's memory. On a libpng failure it returns false, with the message in
// p.error and facts only partly filled.
bool pngReadFacts(PngFile& p, PngFacts& facts) {
    if (setjmp(png_jmpbuf(p.png))) return false;
    png_init_io(p.png, p.file);
    png_read_info(p.png, p.info);
    facts.width = png_get_image_width(p.png, p.info);
    facts.height = png_get_image_height(p.png, p.info);
    facts.colourType = png_get_color_type(p.png, p.info);
    facts.depth = png_get_bit_depth(p.png, p.info);
    facts.interlace = png_get_interlace_type(p.png, p.info);
    facts.transparent = png_get_valid(p.png, p.info, PNG_INFO_tRNS) != 0;
    png_colorp plte = nullptr;
    int n = 0;
    if (png_get_PLTE(p.png, p.info, &plte, &n) && plte) {
        png_bytep alpha = nullptr;
        int alphas = 0;
        png_color_16p unused = nullptr;
        // The alpha list may be shorter than the palette. With 16 colours and 3 alphas, entries 0
        // to 2 take the listed values and entries 3 to 15 become 255, opaque.
        if (facts.transparent) png_get_tRNS(p.png, p.info, &alpha, &alphas, &unused);
        facts.entries = std::clamp(n, 0, 256);
        for (int i = 0; i < facts.entries; i++)
            facts.palette[i] = RgbColor(plte[i].red, plte[i].green, plte[i].blue,
                                        alpha && i < alphas ? alpha[i] : 255);
    }
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    // The numbers are kept raw together with their unit; readHeader decides whether they are a
    // real density or only a ratio.
    if (png_get_pHYs(p.png, p.info, &x, &y, &unit)) {
        facts.hasDensity = true;
        facts.xDensity = x;
        facts.yDensity = y;
        facts.densityUnit = unit;
    }
    return true;
}

// The order of the tests matters. Palettes come first, so a transparent one keeps its indices;
// transparency comes before grey, so a 1-bit grey picture with a transparent colour becomes RGBA
// and not bitonal. readHeader and readPixels both use this choice and so agree on the row layout.
DataModel::DataModelType pngModelType(const PngFacts& f) {
    if (f.colourType == PNG_COLOR_TYPE_PALETTE) return DataModel::kPalette;
    if (f.transparent || (f.colourType & PNG_COLOR_MASK_ALPHA)) return DataModel::kRgba;
    if (f.colourType == PNG_COLOR_TYPE_GRAY)
        return f.depth == 1 ? DataModel::kBitonal : DataModel::kGray;
    return DataModel::kRgb;
}

// Sets the transforms that give rows of the model (16-bit samples stay 16 bits, in the
// machine's order) and reads every row into place.
bool pngReadRows(PngFile& p, const PngFacts& f, DataModel::DataModelType type, png_bytepp rows,
                 size_t stride) {
    if (setjmp(png_jmpbuf(p.png))) return false;
    // The filler has to match the sample width: 0xFFFF becomes 255 when readPixels later rounds
    // the samples to eight bits.
    unsigned opaque = f.depth == 16 ? 0xFFFF : 0xFF;
    if (f.depth == 16) png_set_swap(p.png);
    // Spreads indices of 1, 2 or 4 bits to one byte each without scaling them, as they are palette
    // positions and not brightness.
    if (type == DataModel::kPalette) png_set_packing(p.png);
    // Here the values are scaled to the full range: a 2-bit sample of 2 becomes 170, which is 2 *
    // 255 / 3.
    if (type == DataModel::kGray) png_set_expand_gray_1_2_4_to_8(p.png);
    if (type == DataModel::kRgb) png_set_filler(p.png, opaque, PNG_FILLER_AFTER);
    if (type == DataModel::kRgba) {
        png_set_expand(p.png);
        if (f.transparent) png_set_tRNS_to_alpha(p.png);
        // Grey with transparency has one colour channel, while the RGBA model needs three, so the
        // grey value is repeated.
        if (!(f.colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(p.png);
        if (!(f.colourType & PNG_COLOR_MASK_ALPHA) && !f.transparent)
            png_set_filler(p.png, opaque, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(p.png);
    // Must follow the transforms: only then does png_get_rowbytes give the length of the converted
    // row and not that of the file's row.
    png_read_update_info(p.png, p.info);
    // The rows point into buffers laid out with this stride, so a longer row would run into the
    // next one or past the last. The png_error jumps back to the setjmp above and the function
    // returns false.
    if (png_get_rowbytes(p.png, p.info) > stride) png_error(p.png, "unexpected row length");
    png_read_image(p.png, rows);
    // Reads on to the end chunk, so a file that breaks off after its last row fails too.
    png_read_end(p.png, nullptr);
    return true;
}

class PngCodec final : public FormatCodec {
  public:
    PngCodec()
        : FormatCodec(ZtilFormatCodecLibrary::kPng, "PNG", "Portable Network Graphics",
                      kCanRead | kCanWrite) {}

  protected:
    bool recognizes(const uint8_t* p, size_t n) const override {
        return n >= 8 && png_sig_cmp(p, 0, 8) == 0;
    }

    // The common start of both read methods: opens the file, reads the header and throws on any
    // failure. The size check keeps the later casts to int from going negative. The file stays
    // open in p, placed at the pixel data.
    static PngFacts facts(PngFile& p, const std::string& path) {
        pngOpenRead(p, path);
        PngFacts f;
        if (!pngReadFacts(p, f)) pngFail(path, p.error);
        if (f.width > INT32_MAX || f.height > INT32_MAX) pngFail(path, "the picture is too large");
        return f;
    }

    // Builds the description of the frame without decoding pixels. The PngFile is local, so the
    // file is closed again on return and readPixels has to open it anew.
    void readHeader(const std::string& path, FrameInfo& frame) const override {
        PngFile p;
        PngFacts f = facts(p, path);
        frame.size = Size(static_cast<int>(f.width), static_cast<int>(f.height));
        switch (pngModelType(f)) {
        case DataModel::kBitonal:
            frame.model = std::make_unique<BitonalModel>();
            break;
        case DataModel::kGray:
            frame.model = std::make_unique<GrayModel>();
            break;
        case DataModel::kPalette: {
            // Keeps the model at one entry or more even when the count is 0; setEntries then
            // copies just the entries the file has.
            auto palette = std::make_unique<PaletteModel>(std::max(f.entries, 1));
            palette->setEntries(0, f.entries, f.palette);
            frame.model = std::move(palette);
            break;
        }
        case DataModel::kRgb:
            frame.model = std::make_unique<RgbModel>();
            break;
        default:
            frame.model = std::make_unique<RgbaModel>();
        }
        // Only densities per metre can be converted. With an unknown unit the two numbers give
        // just the pixel's aspect ratio and are stored as they stand; without the chunk the
        // property is still added, with no density set.
        if (f.hasDensity && f.densityUnit == PNG_RESOLUTION_METER) {
            frame.properties.emplace_back(ztilDensityPerMetre(f.xDensity, f.yDensity));
        } else {
            auto density = std::make_unique<FormatCodecDensityProperty>();
            if (f.hasDensity) density->setDensity(f.xDensity, f.yDensity);
            frame.properties.emplace_back(std::move(density));
        }
    }

    void readPixels(const std::string& path, const FrameInfo& frame, uint8_t* pixels,
                    size_t stride) const override {
        PngFile p;
        PngFacts f = facts(p, path);
        DataModel::DataModelType type = pngModelType(f);
        // The caller's buffer belongs to the frame described earlier, so a file whose size or
        // model differs now must be refused before any row pointer is made.
        if (frame.size != Size(static_cast<int>(f.width), static_cast<int>(f.height)) ||
            frame.model->dataModelType() != type)
            pngFail(path, "the file changed while it was read");
        std::vector<png_bytep> rows(f.height);
        if (f.depth == 16) {
            // Sixteen-bit samples are read whole, then rounded to eight bits as v / 257.
            size_t wide = stride * 2;
            // One 16-bit sample for each byte of the final picture, so a sample and its result
            // share the same index. For example, a stride of 400 bytes needs 400 samples, or 800
            // bytes, per row.
            std::vector<uint16_t> samples(wide / 2 * f.height);
            for (uint32_t y = 0; y < f.height; y++)
                rows[y] = reinterpret_cast<png_bytep>(samples.data() + wide / 2 * y);
            if (!pngReadRows(p, f, type, rows.data(), wide)) pngFail(path, p.error);
            // Adding 128 before dividing rounds to the nearest: 128 gives 256 / 257 = 0, 129 gives
            // 257 / 257 = 1, and 65535 gives 255, so the result always fits a byte.
            for (uint32_t y = 0; y < f.height; y++)
                for (size_t i = 0; i < stride; i++)
                    pixels[stride * y + i] =
                        static_cast<uint8_t>((samples[wide / 2 * y + i] + 128u) / 257u);
            return;
        }
        for (uint32_t y = 0; y < f.height; y++)
            rows[y] = pixels + stride * y;
        if (!pngReadRows(p, f, type, rows.data(), stride)) pngFail(path, p.error);
        // Only the bytes that hold pixels are inverted: a row 10 pixels wide has 2 of them, and
        // the rest of the stride is left alone.
        if (type == DataModel::kBitonal) // PNG's 0 is black, our ink is 1
            for (uint32_t y = 0; y < f.height; y++)
                for (size_t i = 0; i < (f.width + 7) / 8; i++)
                    rows[y][i] = static_cast<uint8_t>(~rows[y][i]);
    }

    // The bounds are libpng's default user limits, beyond which it refuses a header.
    bool canWrite(const DataModel&, const Size& size) const override {
        return size.width <= PNG_USER_WIDTH_MAX && size.height <= PNG_USER_HEIGHT_MAX;
    }

    // Offers compression choices 0, 1 and 2 with 1 as the default; writeFrame turns them into zlib
    // levels.
    PropertyList writeProperties(const DataModel&) const override {
        PropertyList out;
        out.emplace_back(std::make_unique<FormatCodecDensityProperty>());
        out.emplace_back(std::make_unique<PngCompression>(std::vector<int>{0, 1, 2}, 1));
        return out;
    }

    void writeFrame(const std::string& path, RowProviderInterface& rows,
                    const PropertyList& properties) const override;
};

// The settings of one write, in plain fields.
struct PngWriteSpec {
    uint32_t width = 0, height = 0;
    int colourType = 0, depth = 8, level = 6;
    bool filler = false; // rows carry a fourth byte the file drops
    // alphas counts the leading palette entries that get an alpha value in the file; 0 means that
    // no transparency chunk is written.
    int entries = 0, alphas = 0;
    png_color palette[256];
    png_byte alpha[256];
    bool hasDensity = false;
    uint32_t xDensity = 0, yDensity = 0;
    int densityUnit = PNG_RESOLUTION_UNKNOWN;
};

// Writes everything that comes before the pixels. It must run once, before the first pngWriteRow,
// and the stream stays the property of the caller.
bool pngWriteHeader(PngFile& p, const PngWriteSpec& s, FILE* file) {
    if (setjmp(png_jmpbuf(p.png))) return false;
    png_init_io(p.png, file);
    png_set_compression_level(p.png, s.level);
    png_set_IHDR(p.png, p.info, s.width, s.height, s.depth, s.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(p.png, p.info, s.palette, s.entries);
        if (s.alphas > 0) png_set_tRNS(p.png, p.info, s.alpha, s.alphas, nullptr);
    }
    if (s.hasDensity) png_set_pHYs(p.png, p.info, s.xDensity, s.yDensity, s.densityUnit);
    png_write_info(p.png, p.info);
    // Set after the header is written, because libpng checks the filler against the colour type
    // and depth recorded at that point. From then on it drops the fourth byte of each pixel.
    if (s.filler) png_set_filler(p.png, 0, PNG_FILLER_AFTER);
    return true;
}

// Guards one row at a time, so that the provider's getNextRow, which may throw or hold objects, is
// never called between a setjmp and its jump.
bool pngWriteRow(PngFile& p, png_bytep row) {
    if (setjmp(png_jmpbuf(p.png))) return false;
    png_write_row(p.png, row);
    return true;
}

bool pngWriteEnd(PngFile& p) {
    if (setjmp(png_jmpbuf(p.png))) return false;
    png_write_end(p.png, p.info);
    return true;
}

void PngCodec::writeFrame(const std::string& path, RowProviderInterface& rows,
                          const PropertyList& properties) const {
    const DataModel& model = rows.dataModel();
    DataModel::DataModelType type = model.dataModelType();
    PngWriteSpec s;
    s.width = static_cast<uint32_t>(rows.size().width);
    s.height = static_cast<uint32_t>(rows.size().height);
    switch (type) {
    case DataModel::kBitonal:
        s.colourType = PNG_COLOR_TYPE_GRAY;
        s.depth = 1;
        break;
    case DataModel::kGray:
        s.colourType = PNG_COLOR_TYPE_GRAY;
        break;
    case DataModel::kPalette: {
        s.colourType = PNG_COLOR_TYPE_PALETTE;
        std::vector<RgbColor> entries = ztilPaletteOfModel(model);
        s.entries = std::max(1, static_cast<int>(entries.size()));
        for (size_t i = 0; i < entries.size(); i++) {
            s.palette[i] = {entries[i].red, entries[i].green, entries[i].blue};
            s.alpha[i] = entries[i].alpha;
            // Ends up as the last entry that is not opaque, plus one. Alphas 255, 0, 255, 128, 255
            // give 4: the final entry is left out, and PNG takes missing alphas as opaque.
            if (entries[i].alpha != 255) s.alphas = static_cast<int>(i) + 1;
        }
        // PNG does not allow an empty palette, so a model without entries gets a single black one,
        // matching the count of 1 set above.
        if (entries.empty()) s.palette[0] = {0, 0, 0};
        break;
    }
    case DataModel::kRgb:
        s.colourType = PNG_COLOR_TYPE_RGB;
        s.filler = true;
        break;
    default:
        s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    }
    // Choice 0 stores without compression, 2 is zlib's level 9, and any other value gives level 6.
    if (auto* c = dynamic_cast<const PngCompression*>(
            ztilFindProperty(properties, FormatCodecPropertyInterface::kCompression)))
        s.level = c->getCompressionType() == 0 ? 0 : c->getCompressionType() == 2 ? 9 : 6;
    const FormatCodecDensityProperty* density = ztilFindDensity(properties);
    double dx = 0, dy = 0;
    if (density) density->getDensity(dx, dy);
    // A density counts only when both directions are positive; otherwise the chunk is left out.
    if (dx > 0 && dy > 0) {
        s.hasDensity = true;
        if (density->unit() == FormatCodecDensityProperty::kNone) {
            // Without a unit the values are written as a ratio, rounded to whole numbers. The cap
            // of a million is applied before rounding so that the result fits 32 bits.
            s.xDensity = static_cast<uint32_t>(std::lround(std::min(dx, 1e6)));
            s.yDensity = static_cast<uint32_t>(std::lround(std::min(dy, 1e6)));
        } else if (!ztilPixelsPerMetre(density, false, &s.xDensity) ||
                   !ztilPixelsPerMetre(density, true, &s.yDensity) ||
                   s.xDensity > PNG_UINT_31_MAX || s.yDensity > PNG_UINT_31_MAX) {
            pngFail(path, "the density does not fit the format");
        } else {
            s.densityUnit = PNG_RESOLUTION_METER;
        }
    }

    // Declared before the PngFile, so on every way out the libpng struct is destroyed first, while
    // the stream it points to still exists.
    ZtilOutFile out("PNG", path);
    PngFile p;
    p.writing = true;
    p.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &p, pngOnError, pngOnWarning);
    if (p.png) p.info = png_create_info_struct(p.png);
    if (!p.png || !p.info) pngFail(path, "out of memory");
    if (!pngWriteHeader(p, s, out.stream())) pngFail(path, p.error);
    DataBuffer row = ztilRowBuffer(rows);
    size_t bitonalBytes = (s.width + 7) / 8;
    for (uint32_t y = 0; y < s.height; y++) {
        rows.getNextRow(row);
        if (type == DataModel::kBitonal)
            for (size_t i = 0; i < bitonalBytes; i++)
                row.data()[i] = static_cast<uint8_t>(~row.data()[i]);
        if (!pngWriteRow(p, row.data())) pngFail(path, p.error);
    }
    if (!pngWriteEnd(p)) pngFail(path, p.error);
    // Reached only when the header, all rows and the end chunk were written; every failure above
    // throws before it.
    out.finish();
}

} // namespace

// The codec is built on the first call and lives until the program ends, so callers may keep the
// reference.
const FormatCodec& ztilPngCodec() {
    static const PngCodec codec;
    return codec;
}

} // namespace Ztil
