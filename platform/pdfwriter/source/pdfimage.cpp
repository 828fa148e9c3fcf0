/*
 * pdfimage.cpp - image loading of the PDF writer stand-in: pdfwLoadImage.
 *
 * The type of a file is taken from its first bytes. TIFF goes through libtiff: its first page
 * only. A one-bit picture already coded as plain G4 in one strip (as the plug-in's copies are)
 * is taken as it is when its bytes lie inside the file and end with the end-of-block alone
 * (then its pages are mapped and go out without a copy), else decoded once to prove it; any
 * other one-bit picture (any compression) is decoded to rows and coded as CCITT G4 by libtiff
 * into a TIFF in memory, whose single strip becomes the image stream, the image's bits kept
 * exactly; eight-bit grey stays grey; everything else libtiff can read becomes RGB.
 * PNG is decoded by libpng (a broken PNG stops libharu's own loader with an abort), to grey or
 * RGB, transparency laid on white; JPEG goes through libharu as it is. Their resolution is read
 * from the pHYs chunk and the JFIF header here, since libharu does not keep it.
 */
#include "pdfw_internal.h"
#include "pdfwriter.h"
#include "zwsys.h"

#include <hpdf_doc.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>
#include <png.h>
#include <tiffio.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// File signatures, as the formats define them.
constexpr unsigned char kTiffLittle[4] = {'I', 'I', 42, 0};
constexpr unsigned char kTiffBig[4] = {'M', 'M', 0, 42};
constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char kJpeg[3] = {0xff, 0xd8, 0xff};

std::wstring widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

double sanePpi(double v) {
    return std::isfinite(v) && v > 0 && v < 1e6 ? v : 72.0;
}

// libtiff's messages of one open file: the last error kept for the caller's error text, the
// warnings counted (libtiff reads past damage in coded data with a warning only).
struct TiffLog {
    std::string error;
    int warnings = 0;
};

int tiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    char text[512];
    vsnprintf(text, sizeof text, fmt, ap);
    static_cast<TiffLog*>(user)->error = std::string(module ? module : "") + ": " + text;
    return 1;
}
int tiffWarning(TIFF*, void* user, const char*, const char*, va_list) {
    static_cast<TiffLog*>(user)->warnings++;
    return 1;
}

TIFF* tiffOpen(const char* name, const char* mode, TiffLog* log) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffError, log);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffWarning, log);
    TIFF* t = TIFFOpenExt(name, mode, opts);
    TIFFOpenOptionsFree(opts);
    return t;
}

// Rows of a one-bit picture, one bit a pixel, the most significant bit first, 1 = black.
struct BitRows {
    unsigned width = 0, height = 0;
    size_t stride = 0;
    std::vector<unsigned char> bits;
};

// A TIFF file in memory, for libtiff's client procedures: the G4 coder writes into it and
// its strip is read back from it.
struct MemTiff {
    std::vector<unsigned char> data;
    size_t pos = 0;
};

tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<MemTiff*>(h);
    size_t avail = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
    size_t k = std::min(avail, (size_t)n);
    memcpy(buf, m->data.data() + m->pos, k);
    m->pos += k;
    return (tmsize_t)k;
}
tmsize_t memWrite(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<MemTiff*>(h);
    if (m->pos + (size_t)n > m->data.size()) m->data.resize(m->pos + (size_t)n);
    memcpy(m->data.data() + m->pos, buf, (size_t)n);
    m->pos += (size_t)n;
    return n;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemTiff*>(h);
    size_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
    m->pos = base + (size_t)off;
    return m->pos;
}
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemTiff*>(h)->data.size();
}
int memMap(thandle_t, void**, toff_t*) {
    return 0;
}
void memUnmap(thandle_t, void*, toff_t) {}

TIFF* memOpen(MemTiff* m, const char* mode, TiffLog* log) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffError, log);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffWarning, log);
    TIFF* t = TIFFClientOpenExt("memory", mode, m, memRead, memWrite, memSeek, memClose, memSize,
                                memMap, memUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return t;
}

// Codes the rows as CCITT G4 (no options; a minimum-is-white picture, so 1 is black) through
// libtiff into a TIFF in memory and gives back its one strip.
int g4Encode(const BitRows& rows, PdfwBytes* g4, std::string* err) {
    MemTiff mem;
    TiffLog log;
    int rc = PDFW_ERR_MEMORY;
    TIFF* t = memOpen(&mem, "w", &log);
    if (t) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, rows.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows.height);
        bool ok = true;
        for (unsigned y = 0; y < rows.height && ok; ++y)
            ok = TIFFWriteScanline(t, (void*)&rows.bits[y * rows.stride], y, 0) == 1;
        ok = ok && TIFFWriteDirectory(t);
        TIFFClose(t);
        mem.pos = 0;
        if (ok && (t = memOpen(&mem, "r", &log))) {
            tmsize_t n = TIFFRawStripSize(t, 0);
            if (n > 0) {
                g4->resize((size_t)n);
                n = TIFFReadRawStrip(t, 0, g4->data(), n);
                if (n > 0) g4->resize((size_t)n), rc = 0;
            }
            TIFFClose(t);
        }
    }
    if (rc) *err = "the G4 coder failed: " + log.error;
    return rc;
}

// The stencil's stream reads its coded bytes in place (a read cursor over PdfwImage::coded).
struct CodedCursor {
    const PdfwCoded* bytes;
    size_t pos;
    PdfwPassage* passage;
};

// As libharu's own readers: the end is reported by the read that comes short of it. While the
// document is written the bytes are not copied but handed to the sink (PdfwPassage).
HPDF_STATUS codedRead(HPDF_Stream stream, HPDF_BYTE* ptr, HPDF_UINT* size) {
    auto* c = (CodedCursor*)stream->attr;
    size_t left = c->bytes->size - c->pos, n = std::min<size_t>(*size, left);
    // The read at the end (none left) is not written on: nothing to hand over.
    if (n > 0 && c->passage->armed)
        *c->passage = {true, ptr, c->bytes->data + c->pos, n};
    else
        memcpy(ptr, c->bytes->data + c->pos, n);
    c->pos += n;
    bool shortRead = n < *size;
    *size = (HPDF_UINT)n;
    return shortRead ? HPDF_STREAM_EOF : HPDF_OK;
}

HPDF_STATUS codedSeek(HPDF_Stream stream, HPDF_INT pos, HPDF_WhenceMode mode) {
    auto* c = (CodedCursor*)stream->attr;
    long long at = mode == HPDF_SEEK_SET   ? pos
                   : mode == HPDF_SEEK_CUR ? (long long)c->pos + pos
                                           : (long long)c->bytes->size + pos;
    if (at < 0 || at > (long long)c->bytes->size) return HPDF_STREAM_EOF;
    c->pos = (size_t)at;
    return HPDF_OK;
}

HPDF_INT32 codedTell(HPDF_Stream stream) {
    return (HPDF_INT32)((CodedCursor*)stream->attr)->pos;
}

HPDF_UINT32 codedSize(HPDF_Stream stream) {
    return (HPDF_UINT32)((CodedCursor*)stream->attr)->bytes->size;
}

void codedFree(HPDF_Stream stream) {
    delete (CodedCursor*)stream->attr;
    stream->attr = nullptr;
}

// Coded bytes of our own.
std::shared_ptr<PdfwCoded> ownBytes(PdfwBytes&& bytes) {
    auto c = std::make_shared<PdfwCoded>();
    c->own = std::move(bytes);
    c->data = c->own.data(), c->size = c->own.size();
    return c;
}

// An image XObject over a G4 stream, drawn as a stencil: its black pixels are painted. The
// stream reads the coded bytes from *out (which keeps them) when the document is saved.
HPDF_Image g4Stencil(HPDF_Doc doc, PdfwPassage* passage, const BitRows& rows,
                     std::shared_ptr<const PdfwCoded> coded, PdfwImage* out) {
    HPDF_Dict im = HPDF_DictStream_New(doc->mmgr, doc->xref);
    if (!im) return nullptr;
    im->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
    HPDF_Dict parms = HPDF_Dict_New(doc->mmgr);
    if (!parms) return nullptr;
    HPDF_STATUS s = HPDF_Dict_AddName(im, "Type", "XObject");
    s |= HPDF_Dict_AddName(im, "Subtype", "Image");
    s |= HPDF_Dict_AddNumber(im, "Width", (HPDF_INT32)rows.width);
    s |= HPDF_Dict_AddNumber(im, "Height", (HPDF_INT32)rows.height);
    s |= HPDF_Dict_AddBoolean(im, "ImageMask", HPDF_TRUE);
    s |= HPDF_Dict_AddNumber(parms, "K", -1);
    s |= HPDF_Dict_AddNumber(parms, "Columns", (HPDF_INT32)rows.width);
    s |= HPDF_Dict_AddNumber(parms, "Rows", (HPDF_INT32)rows.height);
    s |= HPDF_Dict_AddBoolean(parms, "BlackIs1", HPDF_FALSE);
    if (s != HPDF_OK) return HPDF_Dict_Free(parms), nullptr;
    auto* cursor = new CodedCursor{coded.get(), 0, passage};
    HPDF_Stream reader =
        HPDF_CallbackReader_New(doc->mmgr, codedRead, codedSeek, codedTell, codedSize, cursor);
    if (!reader) return delete cursor, HPDF_Dict_Free(parms), nullptr;
    reader->free_fn = codedFree;
    // The coded bytes go out as they are; libharu only names the filter and its parameters.
    im->filter = HPDF_STREAM_FILTER_CCITT_DECODE;
    im->filterParams = parms;
    HPDF_Stream_Free(im->stream);
    im->stream = reader;
    out->coded = std::move(coded);
    out->params = parms;
    return im;
}

bool sizeOk(unsigned w, unsigned h, unsigned bytesPerPixelTimes8) {
    if (w == 0 || h == 0) return false;
    unsigned long long bytes = ((unsigned long long)w * bytesPerPixelTimes8 + 7) / 8 * h;
    return bytes <= kPdfwMaxImageBytes;
}

// The first page's pixels through libtiff's RGBA reader, as 8-bit RGB rows.
int tiffRgb(TIFF* t, unsigned w, unsigned h, std::vector<unsigned char>* rgb, std::string* err) {
    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(t, emsg)) return *err = emsg, PDFW_ERR_IMAGEFORMAT;
    if (!sizeOk(w, h, 32)) return *err = "image too large", PDFW_ERR_MEMORY;
    std::vector<uint32_t> raster((size_t)w * h);
    if (!TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return PDFW_ERR_IMAGEFORMAT;
    rgb->resize((size_t)w * h * 3);
    for (size_t i = 0; i < raster.size(); ++i) {
        (*rgb)[3 * i] = (unsigned char)TIFFGetR(raster[i]);
        (*rgb)[3 * i + 1] = (unsigned char)TIFFGetG(raster[i]);
        (*rgb)[3 * i + 2] = (unsigned char)TIFFGetB(raster[i]);
    }
    return 0;
}

// Rows of a one-sample stripped picture, inverted where its photometric says 0 is white so
// that for a bitonal picture 1 is black and for grey 0 is black.
int tiffRows(TIFF* t, unsigned h, size_t stride, bool invert, std::vector<unsigned char>* out) {
    out->assign(stride * h, 0);
    for (unsigned y = 0; y < h; ++y) {
        unsigned char* row = &(*out)[y * stride];
        if (TIFFReadScanline(t, row, y, 0) != 1) return PDFW_ERR_IMAGEFORMAT;
        if (invert)
            for (size_t i = 0; i < stride; ++i)
                row[i] = (unsigned char)~row[i];
    }
    return 0;
}

// True when the file's one strip is already the G4 stream the PDF needs: plain G4 (no
// options), the first bit the leftmost pixel, 0 white. Its bytes then go out as they are,
// which spares coding an A0 drawing again.
bool g4PassThrough(TIFF* t, uint16_t photo) {
    uint16_t compression = 0, fill = FILLORDER_MSB2LSB;
    uint32_t options = 0;
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fill);
    if (compression == COMPRESSION_CCITTFAX4)
        TIFFGetFieldDefaulted(t, TIFFTAG_GROUP4OPTIONS, &options);
    return compression == COMPRESSION_CCITTFAX4 && !TIFFIsTiled(t) && TIFFNumberOfStrips(t) == 1 &&
           fill == FILLORDER_MSB2LSB && options == 0 && photo == PHOTOMETRIC_MINISWHITE;
}

// The strip of `size` bytes at `offset` of the file (its state *st) when it ends whole (above),
// mapped where it lies, so that it reaches the PDF without a copy; read into bytes of our own
// where it cannot be mapped. Null when it does not end whole.
std::shared_ptr<PdfwCoded> wholeStrip(TIFF* t, const std::string& path, uint64_t offset,
                                      size_t size, const struct stat& st) {
    auto c = std::make_shared<PdfwCoded>();
    uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE), start = offset / page * page;
    c->mapLength = (size_t)(offset - start) + size;
    void* map = mmap(nullptr, c->mapLength, PROT_READ, MAP_PRIVATE | MAP_POPULATE, TIFFFileno(t),
                     (off_t)start);
    c->map = map == MAP_FAILED ? nullptr : map;
    c->fd = c->map ? fcntl(TIFFFileno(t), F_DUPFD_CLOEXEC, 0) : -1;
    if (c->fd >= 0) {
        c->data = (const unsigned char*)map + (offset - start), c->size = size;
        c->fileSize = st.st_size, c->written = st.st_mtim, c->path = path;
    } else {
        c->own.resize(size);
        if (TIFFReadRawStrip(t, 0, c->own.data(), (tmsize_t)size) != (tmsize_t)size) return nullptr;
        c->data = c->own.data(), c->size = size;
    }
    return pdfwG4EndsWhole(c->data, c->size) ? c : nullptr;
}

// The one G4 strip's bytes when they lie inside the file and end whole (above): taken as
// they are, without decoding. Otherwise the strip is decoded to prove it: refused when libtiff
// cannot read it; when libtiff read past damage (a warning), the rows it decoded go to *rows
// instead, to be coded again, so the page shows what libtiff reads and not what another
// decoder makes of the damage. *coded is set when the raw bytes are taken.
int tiffRawG4(TIFF* t, const std::string& path, TiffLog* log, BitRows* rows,
              std::shared_ptr<PdfwCoded>* coded) {
    uint64_t *counts = nullptr, *offsets = nullptr;
    struct stat st;
    if (!TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts || counts[0] == 0 ||
        counts[0] > kPdfwMaxImageBytes)
        return log->error = "bad strip size", PDFW_ERR_IMAGEFORMAT;
    bool inside = TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) && offsets &&
                  fstat(TIFFFileno(t), &st) == 0 && offsets[0] <= (uint64_t)st.st_size &&
                  counts[0] <= (uint64_t)st.st_size - offsets[0];
    if (inside && (*coded = wholeStrip(t, path, offsets[0], (size_t)counts[0], st))) return 0;
    std::vector<unsigned char> pixels(rows->stride * rows->height);
    tmsize_t want = (tmsize_t)pixels.size();
    int warnings = log->warnings;
    if (TIFFReadEncodedStrip(t, 0, pixels.data(), want) != want) return PDFW_ERR_IMAGEFORMAT;
    if (log->warnings != warnings) {
        rows->bits = std::move(pixels);
        return 0;
    }
    PdfwBytes g4((size_t)counts[0]);
    tmsize_t n = TIFFReadRawStrip(t, 0, g4.data(), (tmsize_t)g4.size());
    if (n <= 0) return PDFW_ERR_IMAGEFORMAT;
    g4.resize((size_t)n);
    *coded = ownBytes(std::move(g4));
    return 0;
}

int loadTiff(HPDF_Doc doc, PdfwPassage* passage, const std::string& path, PdfwImage* out,
             std::string* err) {
    TiffLog log;
    // Not mapped by libtiff: a G4 strip that goes out as it is maps only its own pages.
    TIFF* t = tiffOpen(path.c_str(), "rm", &log);
    if (!t) return *err = log.error, PDFW_ERR_IMAGEFORMAT;
    uint32_t w = 0, h = 0;
    uint16_t bits = 1, spp = 1, photo = PHOTOMETRIC_MINISWHITE, unit = RESUNIT_INCH;
    float xres = 0, yres = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo);
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    bool haveRes = TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres) == 1;
    if (!TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres)) yres = xres;
    double scale = unit == RESUNIT_CENTIMETER ? 2.54 : unit == RESUNIT_INCH ? 1.0 : 0.0;
    out->dpiX = haveRes && scale > 0 ? sanePpi(xres * scale) : 72.0;
    out->dpiY = haveRes && scale > 0 ? sanePpi(yres * scale) : 72.0;
    out->width = w, out->height = h;

    int rc = 0;
    bool grey = spp == 1 && (photo == PHOTOMETRIC_MINISWHITE || photo == PHOTOMETRIC_MINISBLACK);
    bool stripped = !TIFFIsTiled(t);
    if (w == 0 || h == 0) {
        rc = PDFW_ERR_IMAGEFORMAT, *err = "image without pixels";
    } else if (grey && bits == 1) {
        BitRows rows;
        rows.width = w, rows.height = h, rows.stride = ((size_t)w + 7) / 8;
        std::shared_ptr<PdfwCoded> coded;
        if (!sizeOk(w, h, 1)) {
            rc = PDFW_ERR_MEMORY, *err = "image too large";
        } else if (g4PassThrough(t, photo)) {
            rc = tiffRawG4(t, path, &log, &rows, &coded);
        } else if (stripped) {
            rc = tiffRows(t, h, rows.stride, photo == PHOTOMETRIC_MINISBLACK, &rows.bits);
        } else {
            std::vector<unsigned char> rgb;
            rc = tiffRgb(t, w, h, &rgb, err);
            rows.bits.assign(rows.stride * h, 0);
            for (size_t y = 0; !rc && y < h; ++y)
                for (size_t x = 0; x < w; ++x)
                    if (rgb[3 * (y * w + x)] < 128)
                        rows.bits[y * rows.stride + x / 8] |= (unsigned char)(0x80 >> (x % 8));
        }
        PdfwBytes g4;
        if (!rc && !coded && !(rc = g4Encode(rows, &g4, err))) coded = ownBytes(std::move(g4));
        if (!rc && !(out->image = g4Stencil(doc, passage, rows, std::move(coded), out)))
            rc = PDFW_ERR_LIBRARY;
        out->stencil = true;
    } else if (grey && bits == 8 && stripped) {
        std::vector<unsigned char> px;
        rc = sizeOk(w, h, 8) ? tiffRows(t, h, w, photo == PHOTOMETRIC_MINISWHITE, &px)
                             : (*err = "image too large", PDFW_ERR_MEMORY);
        if (!rc &&
            !(out->image = HPDF_LoadRawImageFromMem(doc, px.data(), w, h, HPDF_CS_DEVICE_GRAY, 8)))
            rc = PDFW_ERR_LIBRARY;
    } else {
        std::vector<unsigned char> rgb;
        rc = tiffRgb(t, w, h, &rgb, err);
        if (!rc &&
            !(out->image = HPDF_LoadRawImageFromMem(doc, rgb.data(), w, h, HPDF_CS_DEVICE_RGB, 8)))
            rc = PDFW_ERR_LIBRARY;
    }
    TIFFClose(t);
    if (rc && err->empty()) *err = log.error;
    return rc;
}

// A PNG through libpng's whole-image reader: grey stays grey, everything else becomes RGB.
int loadPng(HPDF_Doc doc, const std::string& path, PdfwImage* out, std::string* err) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return *err = png.message, PDFW_ERR_IMAGEFORMAT;
    bool grey = !(png.format & PNG_FORMAT_FLAG_COLOR);
    png.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    if (!sizeOk(png.width, png.height, grey ? 8 : 24)) {
        png_image_free(&png);
        return *err = "image too large", PDFW_ERR_MEMORY;
    }
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(png));
    png_color white = {255, 255, 255};
    if (!png_image_finish_read(&png, &white, px.data(), 0, nullptr)) {
        *err = png.message;
        png_image_free(&png);
        return PDFW_ERR_IMAGEFORMAT;
    }
    out->image = HPDF_LoadRawImageFromMem(doc, px.data(), png.width, png.height,
                                          grey ? HPDF_CS_DEVICE_GRAY : HPDF_CS_DEVICE_RGB, 8);
    return out->image ? 0 : PDFW_ERR_LIBRARY;
}

uint32_t be32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Resolution from a PNG's pHYs chunk (pixels per metre), searched before the first IDAT.
void pngResolution(FILE* f, PdfwImage* out) {
    unsigned char head[8];
    if (fseek(f, 8, SEEK_SET) != 0) return;
    for (int chunk = 0; chunk < 1000 && fread(head, 1, 8, f) == 8; ++chunk) {
        uint32_t len = be32(head);
        if (!memcmp(head + 4, "IDAT", 4) || len > (1u << 30)) return;
        if (!memcmp(head + 4, "pHYs", 4) && len == 9) {
            unsigned char d[9];
            if (fread(d, 1, 9, f) != 9) return;
            if (d[8] == 1)
                out->dpiX = sanePpi(be32(d) * 0.0254), out->dpiY = sanePpi(be32(d + 4) * 0.0254);
            return;
        }
        if (fseek(f, (long)len + 4, SEEK_CUR) != 0) return;
    }
}

// Resolution from a JPEG's JFIF header (units 1: per inch, 2: per centimetre).
void jpegResolution(FILE* f, PdfwImage* out) {
    unsigned char d[18];
    if (fseek(f, 2, SEEK_SET) != 0 || fread(d, 1, sizeof d, f) != sizeof d) return;
    if (d[0] != 0xff || d[1] != 0xe0 || memcmp(d + 4, "JFIF", 5) != 0) return;
    double scale = d[11] == 1 ? 1.0 : d[11] == 2 ? 2.54 : 0.0;
    if (scale == 0) return;
    out->dpiX = sanePpi((d[12] << 8 | d[13]) * scale);
    out->dpiY = sanePpi((d[14] << 8 | d[15]) * scale);
}

} // namespace

PdfwCoded::~PdfwCoded() {
    if (map) munmap(map, mapLength);
    if (fd >= 0) close(fd);
}

bool PdfwCoded::changed() const {
    struct stat st;
    return fd >= 0 &&
           (fstat(fd, &st) != 0 || st.st_size != fileSize || st.st_mtim.tv_sec != written.tv_sec ||
            st.st_mtim.tv_nsec != written.tv_nsec);
}

int pdfwLoadImage(HPDF_Doc doc, PdfwPassage* passage, const std::string& path, PdfwImage* out,
                  std::wstring* message) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *message =
            L"Couldn't open image file '" + zwHostText(path) + L"': " + widen(strerror(errno));
        return PDFW_ERR_OPENIMAGE;
    }
    unsigned char magic[8] = {};
    size_t got = fread(magic, 1, sizeof magic, f);
    std::string err;
    int rc = PDFW_ERR_IMAGEFORMAT;
    if (got >= 4 && (!memcmp(magic, kTiffLittle, 4) || !memcmp(magic, kTiffBig, 4))) {
        fclose(f), f = nullptr;
        rc = loadTiff(doc, passage, path, out, &err);
    } else if (got >= 8 && !memcmp(magic, kPng, 8)) {
        pngResolution(f, out);
        rc = loadPng(doc, path, out, &err);
    } else if (got >= 3 && !memcmp(magic, kJpeg, 3)) {
        jpegResolution(f, out);
        out->image = HPDF_LoadJpegImageFromFile(doc, path.c_str());
        rc = out->image ? 0 : PDFW_ERR_IMAGEFORMAT;
    } else {
        err = "not a TIFF, PNG or JPEG file";
    }
    if (f) fclose(f);
    if (!rc && out->image) {
        out->width = HPDF_Image_GetWidth(out->image);
        out->height = HPDF_Image_GetHeight(out->image);
    }
    if (rc) {
        out->image = nullptr;
        *message = L"Couldn't load image file '" + zwHostText(path) + L"'" +
                   (err.empty() ? L"" : L": " + widen(err));
        HPDF_ResetError(doc);
    }
    return rc;
}
