// ztil_jfif.cpp - the JFIF codec of the imaging library, over libjpeg.
//
// Reading: one-component pictures become 8-bit grey, three-component ones (YCbCr or RGB)
// RGB; four-component (CMYK) pictures are refused. The density comes from the JFIF marker
// when it gives a unit. A corrupt-data warning counts as damage: the decoder warns and goes
// on with made-up pixels, which must not pass for the picture.
//
// Writing: grey and RGB pictures, with the quality of the writer's integer property
// (compression id, 1 to 100) and the density in the JFIF marker. Other models are refused.
//
// libjpeg reports failures by a long jump; each function that calls it sets its jump point
// and holds no object that needs destroying, so the jump leaves nothing behind.
#include "ztil_internal.h"

#include <cstddef>
#include <cstdio>
// libjpeg's header needs the standard C declarations before it.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

namespace Ztil {

namespace {

constexpr int kJfifQualityMax = 100;
constexpr int kJfifQualityDefault = 75;

[[noreturn]] void jfifFail(const std::string& path, const std::string& what) {
    ztilFail("JFIF", path + ": " + what);
}

// The cast in jfifOnError turns libjpeg's pointer to mgr back into a JfifError, so mgr must stay
// the first member.
struct JfifError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
};

// Must not return, since libjpeg cannot go on after error_exit. The text is formatted before the
// jump, while the library's state still describes the failure; the callers throw it after the jump
// has landed.
void jfifOnError(j_common_ptr c) {
    auto* e = reinterpret_cast<JfifError*>(c->err);
    c->err->format_message(c, e->message);
    longjmp(e->jump, 1);
}

// Level -1 is a warning about corrupt data; trace messages (0 and up) are dropped.
void jfifOnMessage(j_common_ptr c, int level) {
    if (level < 0) jfifOnError(c);
}

// libjpeg's state for reading one file.
struct JfifReader {
    jpeg_decompress_struct d;
    JfifError e;
    FILE* file = nullptr;
    // Set once the decompressor exists, so the destructor never destroys one that was not created.
    // It lives in the caller's object, not in a local of the function that calls setjmp, so its
    // value survives the jump.
    bool made = false;
    ~JfifReader() {
        if (made) jpeg_destroy_decompress(&d);
        if (file) fclose(file);
    }
};

// The density unit is 1 for dots per inch and 2 for dots per centimetre; with 0 the two densities
// give only a pixel aspect ratio.
struct JfifFacts {
    int width = 0, height = 0, components = 0;
    int densityUnit = 0, xDensity = 0, yDensity = 0;
};

bool jfifReadHeader(JfifReader& r, JfifFacts& f) {
    // The error manager has to be in place before jpeg_create_decompress, which can already fail.
    // jpeg_std_error fills in all handlers, so the two replacements must follow it.
    r.d.err = jpeg_std_error(&r.e.mgr);
    r.e.mgr.error_exit = jfifOnError;
    r.e.mgr.emit_message = jfifOnMessage;
    // A jump point is valid only while the function that set it is running, so every function here
    // that calls libjpeg sets its own before its first call that can fail.
    if (setjmp(r.e.jump)) return false;
    jpeg_create_decompress(&r.d);
    r.made = true;
    jpeg_stdio_src(&r.d, r.file);
    jpeg_read_header(&r.d, TRUE);
    f.width = static_cast<int>(r.d.image_width);
    f.height = static_cast<int>(r.d.image_height);
    f.components = r.d.num_components;
    if (r.d.saw_JFIF_marker) {
        f.densityUnit = r.d.density_unit;
        f.xDensity = r.d.X_density;
        f.yDensity = r.d.Y_density;
    }
    return true;
}

bool jfifReadRows(JfifReader& r, uint8_t* pixels, size_t stride) {
    if (setjmp(r.e.jump)) return false;
    // Colour is delivered as four bytes a pixel, matching the 32-bit rows of the RGB model;
    // libjpeg converts from YCbCr where the file needs it. This has to be chosen before
    // decompression starts.
    r.d.out_color_space = r.d.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_RGBX;
    jpeg_start_decompress(&r.d);
    // The output size is known only after the start. A colour row 100 pixels wide needs 400 bytes;
    // with a smaller stride ERREXIT jumps back to the setjmp above and the function returns false.
    if (static_cast<size_t>(r.d.output_width) * r.d.output_components > stride)
        ERREXIT(&r.d, JERR_BAD_LENGTH);
    // jpeg_read_scanlines advances output_scanline itself, so the row address follows the
    // library's count and no local counter has to survive a jump.
    while (r.d.output_scanline < r.d.output_height) {
        JSAMPROW row = pixels + stride * r.d.output_scanline;
        jpeg_read_scanlines(&r.d, &row, 1);
    }
    jpeg_finish_decompress(&r.d);
    return true;
}

// libjpeg's state for writing one file.
struct JfifWriter {
    jpeg_compress_struct c;
    JfifError e;
    bool made = false;
    ~JfifWriter() {
        if (made) jpeg_destroy_compress(&c);
    }
};

struct JfifWriteSpec {
    int width = 0, height = 0, quality = kJfifQualityDefault;
    bool grey = false;
    int densityUnit = 0, xDensity = 1, yDensity = 1;
};

// Leaves the compressor ready for rows. Then jfifWriteRow must be called once for each of the
// s.height rows before jfifWriteEnd, as libjpeg refuses to finish a picture with rows missing.
bool jfifWriteStart(JfifWriter& w, const JfifWriteSpec& s, FILE* file) {
    w.c.err = jpeg_std_error(&w.e.mgr);
    w.e.mgr.error_exit = jfifOnError;
    w.e.mgr.emit_message = jfifOnMessage;
    if (setjmp(w.e.jump)) return false;
    jpeg_create_compress(&w.c);
    w.made = true;
    jpeg_stdio_dest(&w.c, file);
    w.c.image_width = static_cast<JDIMENSION>(s.width);
    w.c.image_height = static_cast<JDIMENSION>(s.height);
    w.c.input_components = s.grey ? 1 : 4;
    w.c.in_color_space = s.grey ? JCS_GRAYSCALE : JCS_EXT_RGBX;
    // Derives the file's colour space from in_color_space, so that must be set first. It also
    // resets quality and density, so those must be set afterwards.
    jpeg_set_defaults(&w.c);
    jpeg_set_quality(&w.c, s.quality, TRUE);
    w.c.density_unit = static_cast<UINT8>(s.densityUnit);
    w.c.X_density = static_cast<UINT16>(s.xDensity);
    w.c.Y_density = static_cast<UINT16>(s.yDensity);
    jpeg_start_compress(&w.c, TRUE);
    return true;
}

bool jfifWriteRow(JfifWriter& w, uint8_t* row) {
    if (setjmp(w.e.jump)) return false;
    JSAMPROW r = row;
    jpeg_write_scanlines(&w.c, &r, 1);
    return true;
}

bool jfifWriteEnd(JfifWriter& w) {
    if (setjmp(w.e.jump)) return false;
    jpeg_finish_compress(&w.c);
    return true;
}

class JfifCodec final : public FormatCodec {
  public:
    JfifCodec()
        : FormatCodec(ZtilFormatCodecLibrary::kJfif, "JFIF", "JPEG File Interchange Format",
                      kCanRead | kCanWrite) {}

  protected:
    // Matches the start-of-image marker and the first byte of the next marker; a JFIF marker is
    // not required.
    bool recognizes(const uint8_t* p, size_t n) const override {
        return n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF;
    }

    // Opens the file into the caller's reader, which then owns it, so a throw from here still
    // closes the file and frees the decompressor.
    static JfifFacts facts(JfifReader& r, const std::string& path) {
        r.file = fopen(path.c_str(), "rb");
        if (!r.file) jfifFail(path, strerror(errno));
        JfifFacts f;
        if (!jfifReadHeader(r, f)) jfifFail(path, r.e.message);
        if (f.components != 1 && f.components != 3)
            jfifFail(path, "only grey and colour pictures are read, not " +
                               std::to_string(f.components) + " components");
        return f;
    }

    void readHeader(const std::string& path, FrameInfo& frame) const override {
        JfifReader r;
        JfifFacts f = facts(r, path);
        frame.size = Size(f.width, f.height);
        if (f.components == 1)
            frame.model = std::make_unique<GrayModel>();
        else
            frame.model = std::make_unique<RgbModel>();
        // The property is added in every case and stays unset when the file gives no usable unit.
        auto density = std::make_unique<FormatCodecDensityProperty>();
        if ((f.densityUnit == 1 || f.densityUnit == 2) && f.xDensity > 0 && f.yDensity > 0) {
            density->setDensity(f.xDensity, f.yDensity);
            density->setUnit(f.densityUnit == 1 ? FormatCodecDensityProperty::kInch
                                                : FormatCodecDensityProperty::kCentimeter);
        }
        frame.properties.emplace_back(std::move(density));
    }

    void readPixels(const std::string& path, const FrameInfo& frame, uint8_t* pixels,
                    size_t stride) const override {
        JfifReader r;
        JfifFacts f = facts(r, path);
        // The header is parsed afresh, and pixels was laid out for frame. jfifReadRows checks the
        // row length against the stride but not the number of rows, so this comparison is what
        // guards the height.
        if (frame.size != Size(f.width, f.height) ||
            frame.model->dataModelType() !=
                (f.components == 1 ? DataModel::kGray : DataModel::kRgb))
            jfifFail(path, "the file changed while it was read");
        if (!jfifReadRows(r, pixels, stride)) jfifFail(path, r.e.message);
    }

    bool canWrite(const DataModel& model, const Size& size) const override {
        DataModel::DataModelType t = model.dataModelType();
        return (t == DataModel::kGray || t == DataModel::kRgb) &&
               size.width <= JPEG_MAX_DIMENSION && size.height <= JPEG_MAX_DIMENSION;
    }

    PropertyList writeProperties(const DataModel&) const override {
        PropertyList out;
        out.emplace_back(std::make_unique<FormatCodecDensityProperty>());
        out.emplace_back(std::make_unique<FormatCodecIntProperty>(
            FormatCodecPropertyInterface::kCompression, "JfifQuality", 1, kJfifQualityMax,
            kJfifQualityDefault));
        return out;
    }

    void writeFrame(const std::string& path, RowProviderInterface& rows,
                    const PropertyList& properties) const override;
};

void JfifCodec::writeFrame(const std::string& path, RowProviderInterface& rows,
                           const PropertyList& properties) const {
    JfifWriteSpec s;
    s.width = rows.size().width;
    s.height = rows.size().height;
    // Eight bits can stand for grey because canWrite admits only grey and RGB models.
    s.grey = rows.dataModel().bitsPerPixel() == DataModel::k8;
    if (rows.dataModel().bitsPerPixel() == DataModel::k1)
        jfifFail(path, "bitonal pictures are not written");
    // Without the property the cast yields null and the default quality of 75 stays.
    if (auto* q = dynamic_cast<const FormatCodecIntProperty*>(
            ztilFindProperty(properties, FormatCodecPropertyInterface::kCompression)))
        s.quality = q->getValue();
    const FormatCodecDensityProperty* density = ztilFindDensity(properties);
    double dx = 0, dy = 0;
    if (density) density->getDensity(dx, dy);
    if (density && density->unit() != FormatCodecDensityProperty::kNone && dx > 0 && dy > 0) {
        // Whole numbers are stored: 299.72 becomes 300, and 0.4 rounds to 0 and is then raised to
        // 1, since a zero density is not valid. The limit is that of the 16-bit fields, tested
        // before the conversion to int.
        dx = std::round(dx);
        dy = std::round(dy);
        if (dx > 65535 || dy > 65535) jfifFail(path, "the density does not fit the format");
        s.densityUnit = density->unit() == FormatCodecDensityProperty::kInch ? 1 : 2;
        s.xDensity = std::max(1, static_cast<int>(dx));
        s.yDensity = std::max(1, static_cast<int>(dy));
    }

    // Opened only after the checks above, so a refused picture creates no file. Declared before
    // the writer, it is destroyed after it, and the stream outlives the compressor that points to
    // it.
    ZtilOutFile out("JFIF", path);
    JfifWriter w;
    if (!jfifWriteStart(w, s, out.stream())) jfifFail(path, w.e.message);
    DataBuffer row = ztilRowBuffer(rows);
    for (int y = 0; y < s.height; y++) {
        rows.getNextRow(row);
        if (!jfifWriteRow(w, row.data())) jfifFail(path, w.e.message);
    }
    // Writes out the data libjpeg still holds, so it must come before the stream is flushed and
    // closed by finish.
    if (!jfifWriteEnd(w)) jfifFail(path, w.e.message);
    out.finish();
}

} // namespace

// The codec is built on the first call and lives until the program ends, so the reference stays
// valid for callers that keep it.
const FormatCodec& ztilJfifCodec() {
    static const JfifCodec codec;
    return codec;
}

} // namespace Ztil
