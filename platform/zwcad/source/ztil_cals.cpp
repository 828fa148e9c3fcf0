// ztil_cals.cpp - the CALS type I codec of the imaging library.
//
// A CALS type I file is a header of sixteen 128-byte text records ("keyword: value", padded
// with blanks) followed by the picture as one CCITT group 4 stream. The header is parsed
// here; the group 4 stream is coded by libtiff, reached through a one-strip TIFF held in
// memory. Pixels run along the pel path of "rorient" and lines follow its line progression
// (angles counter-clockwise from the right); "000,270" is the usual upright page, and every
// other pair of perpendicular directions is turned into it when read.
#include "ztil_internal.h"
#include "ztil_tiffio.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Ztil {

namespace {

constexpr size_t kCalsRecord = 128;
constexpr size_t kCalsHeader = 16 * kCalsRecord;

// Keywords of the header records, as the format names them.
const char* const kCalsKeywords[] = {"srcdocid", "dstdocid", "txtfilid", "figid",
                                     "srcgph",   "doccls",   "rtype",    "rorient",
                                     "rpelcnt",  "rdensty",  "notes"};

[[noreturn]] void calsFail(const std::string& path, const std::string& what) {
    ztilFail("CALS", path + ": " + what);
}

// The defaults stand in for records a file may leave out: upright orientation and 200 dots per
// inch. The two counts stay 0 until rpelcnt is read, and calsParseHeader refuses a header without
// it.
struct CalsHeader {
    int pelsPerLine = 0, lines = 0;
    int pelPath = 0, lineProgression = 270;
    int density = 200;
};

// A decimal count of at most 9 digits, blanks around it allowed; -1 when it is none.
int calsNumber(const std::string& text) {
    size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
    // At most 9 characters from first to last digit, so the largest value, 999999999, fits an int.
    // A blank between digits is refused in the loop.
    if (a == std::string::npos || b - a >= 9) return -1;
    int v = 0;
    for (size_t i = a; i <= b; i++) {
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// "a,b" as two numbers.
bool calsPair(const std::string& value, int* a, int* b) {
    size_t comma = value.find(',');
    if (comma == std::string::npos) return false;
    *a = calsNumber(value.substr(0, comma));
    *b = calsNumber(value.substr(comma + 1));
    // A half that is no number came back as -1 and fails the pair; both outputs have been written
    // even then.
    return *a >= 0 && *b >= 0;
}

// Records are found by keyword, so their order does not matter and unknown ones are skipped; a
// later rpelcnt or rorient replaces an earlier one. Only rtype and rpelcnt must be present.
CalsHeader calsParseHeader(const uint8_t* head, const std::string& path) {
    CalsHeader h;
    bool type = false, count = false;
    for (size_t r = 0; r < 16; r++) {
        std::string rec(reinterpret_cast<const char*>(head + r * kCalsRecord), kCalsRecord);
        size_t colon = rec.find(':');
        if (colon == std::string::npos) continue;
        std::string key = rec.substr(0, colon);
        std::string value = rec.substr(colon + 1);
        // The length 5 is passed because the set ends in a zero byte, which a plain C string would
        // lose. If the value holds nothing else, the search gives npos, npos + 1 is 0, and the
        // whole value is erased.
        value.erase(value.find_last_not_of(" \r\n\t\0", std::string::npos, 5) + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "rtype") {
            if (calsNumber(value) != 1) calsFail(path, "only raster type 1 is read");
            type = true;
        } else if (key == "rpelcnt") {
            if (!calsPair(value, &h.pelsPerLine, &h.lines) || h.pelsPerLine < 1 || h.lines < 1)
                calsFail(path, "the pixel count \"" + value + "\" is not valid");
            count = true;
        } else if (key == "rorient") {
            // Both angles must be 0, 90, 180 or 270 and perpendicular to each other: 0 and 270
            // leave -90 after % 180 and pass, 0 and 180 leave 0 and are refused.
            if (!calsPair(value, &h.pelPath, &h.lineProgression) || h.pelPath % 90 ||
                h.lineProgression % 90 || h.pelPath >= 360 || h.lineProgression >= 360 ||
                (h.pelPath - h.lineProgression) % 180 == 0)
                calsFail(path, "the orientation \"" + value + "\" is not valid");
        } else if (key == "rdensty") {
            int d = calsNumber(value);
            // An unreadable or zero density is no error; the value held so far stays.
            if (d > 0) h.density = d;
        }
    }
    if (!type) calsFail(path, "the raster type is missing");
    if (!count) calsFail(path, "the pixel count is missing");
    return h;
}

// The unit step on the page (x right, y down) of a direction in degrees counter-clockwise.
void calsStep(int angle, int* dx, int* dy) {
    // One entry per quarter turn, with up as -1 because y grows downward: 90 gives (0, -1). The
    // angle has to be one of the four that calsParseHeader lets through, as it is used as an index
    // unchecked.
    static const int kX[] = {1, 0, -1, 0}, kY[] = {0, -1, 0, 1};
    *dx = kX[angle / 90];
    *dy = kY[angle / 90];
}

bool calsUpright(const CalsHeader& h) {
    return h.pelPath == 0 && h.lineProgression == 270;
}

// A vertical pel path swaps the sides: 100 pels by 50 lines at path 90 make a page 50 wide and 100
// high.
Size calsPageSize(const CalsHeader& h) {
    return h.pelPath % 180 == 0 ? Size(h.pelsPerLine, h.lines) : Size(h.lines, h.pelsPerLine);
}

// A one-strip group 4 TIFF in memory for a page of the size; the strip is added by the
// caller, raw or encoded.
std::unique_ptr<ZtilTiff> calsMemoryTiff(ZtilMemoryFile& mem, int width, int height,
                                         const std::string& path) {
    auto h = ztilTiffOpenMemory(mem, "w");
    if (!h->tif) calsFail(path, h->error);
    TIFF* t = h->tif;
    // Min-is-white makes set bits black, and rows per strip equal to the height puts the page into
    // one strip. For a raw strip these fields are all the decoder has to go by, so they must
    // describe the stream exactly.
    if (!TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) ||
        !TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) ||
        !TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1) ||
        !TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) ||
        !TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) ||
        !TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) ||
        !TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height)))
        calsFail(path, h->failed() ? h->error : "the group 4 coder refused the page");
    return h;
}

// Decodes the group 4 stream a line at a time; each line, (pelsPerLine + 7) / 8 bytes, goes
// to put(line, bytes). Damage stops the decoding at the line where it shows.
template <class Put>
void calsDecode(const uint8_t* body, size_t length, const CalsHeader& hd, const std::string& path,
                Put put) {
    if (length == 0) calsFail(path, "the picture data is missing");
    ZtilMemoryFile mem;
    {
        // The size is that of the stored lines, before any turning. The inner block lets go of the
        // writing handle before mem is opened again for reading.
        auto w = calsMemoryTiff(mem, hd.pelsPerLine, hd.lines, path);
        // The stream is stored as it is, without being decoded; the const_cast is there because
        // libtiff takes a pointer to non-const data.
        if (TIFFWriteRawStrip(w->tif, 0, const_cast<uint8_t*>(body),
                              static_cast<tmsize_t>(length)) < 0 ||
            !TIFFFlush(w->tif) || w->failed())
            calsFail(path, w->failed() ? w->error : "the picture data cannot be staged");
    }
    auto r = ztilTiffOpenMemory(mem, "r");
    if (!r->tif) calsFail(path, r->error);
    r->strict = true;
    std::vector<uint8_t> line((static_cast<size_t>(hd.pelsPerLine) + 7) / 8);
    // Group 4 codes each line by its differences from the line above, so the lines are decoded
    // from 0 upward and put receives them in that order.
    for (int i = 0; i < hd.lines; i++) {
        if (TIFFReadScanline(r->tif, line.data(), static_cast<uint32_t>(i), 0) < 0 || r->failed())
            calsFail(path, "line " + std::to_string(i) + ": the picture data is damaged" +
                               (r->failed() ? ": " + r->error : std::string()));
        put(i, line.data());
    }
}

class CalsCodec final : public FormatCodec {
  public:
    CalsCodec()
        : FormatCodec(ZtilFormatCodecLibrary::kCals, "CALS1", "CALS type I raster",
                      kCanRead | kCanWrite) {}

  protected:
    bool recognizes(const uint8_t* head, size_t length) const override {
        for (const char* k : kCalsKeywords) {
            size_t n = strlen(k);
            // The length is tested first, so that head[n], the place of the colon, exists.
            if (length > n && memcmp(head, k, n) == 0 && head[n] == ':') return true;
        }
        return false;
    }

    void readHeader(const std::string& path, FrameInfo& frame) const override {
        std::vector<uint8_t> head(kCalsHeader);
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) calsFail(path, strerror(errno));
        // Only the header is fetched here; damage in the picture data does not show until
        // readPixels.
        size_t n = fread(head.data(), 1, kCalsHeader, f);
        fclose(f);
        if (n < kCalsHeader) calsFail(path, "the header is cut short");
        CalsHeader h = calsParseHeader(head.data(), path);
        frame.size = calsPageSize(h);
        frame.model = std::make_unique<BitonalModel>();
        auto density = std::make_unique<FormatCodecDensityProperty>();
        density->setDensity(h.density);
        density->setUnit(FormatCodecDensityProperty::kInch);
        frame.properties.emplace_back(std::move(density));
    }

    void readPixels(const std::string& path, const FrameInfo& frame, uint8_t* pixels,
                    size_t stride) const override {
        std::vector<uint8_t> file = ztilReadFile("CALS", path);
        if (file.size() < kCalsHeader) calsFail(path, "the header is cut short");
        CalsHeader h = calsParseHeader(file.data(), path);
        // The caller's buffer was laid out for frame.size, so a page that has changed its size
        // since readHeader must not be decoded into it.
        if (calsPageSize(h) != frame.size) calsFail(path, "the file changed while it was read");
        const uint8_t* body = file.data() + kCalsHeader;
        size_t length = file.size() - kCalsHeader;
        size_t rowBytes = (static_cast<size_t>(h.pelsPerLine) + 7) / 8;
        // Upright lines already have the layout of the picture's rows and need no work on single
        // pixels.
        if (calsUpright(h)) {
            calsDecode(body, length, h, path, [&](int i, const uint8_t* line) {
                memcpy(pixels + i * stride, line, rowBytes);
            });
            return;
        }
        // Stored pixel (j, i) lies at origin + j * pel + i * line on the page.
        int px, py, lx, ly;
        calsStep(h.pelPath, &px, &py);
        calsStep(h.lineProgression, &lx, &ly);
        // A direction running left or up has to start at the far edge. With path 90, progression
        // 0, 100 pels and 50 lines the origin is (0, 99): pixel (0, 0) lands at the lower left and
        // pixel (99, 49) at (49, 0), the upper right.
        int64_t ox =
            std::max(0, -px) * int64_t(h.pelsPerLine - 1) + std::max(0, -lx) * int64_t(h.lines - 1);
        int64_t oy =
            std::max(0, -py) * int64_t(h.pelsPerLine - 1) + std::max(0, -ly) * int64_t(h.lines - 1);
        calsDecode(body, length, h, path, [&](int i, const uint8_t* line) {
            for (int j = 0; j < h.pelsPerLine; j++) {
                // White pixels are skipped and black ones set by OR, so this branch needs the
                // buffer to be zero on entry.
                if (!((line[j >> 3] >> (7 - (j & 7))) & 1)) continue;
                int64_t x = ox + int64_t(j) * px + int64_t(i) * lx;
                int64_t y = oy + int64_t(j) * py + int64_t(i) * ly;
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of the row.
                pixels[y * stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        });
    }

    // The limit comes from rpelcnt, where calsHeaderText writes each count with six digits;
    // 1000000 would need a seventh.
    bool canWrite(const DataModel& model, const Size& size) const override {
        return model.dataModelType() == DataModel::kBitonal && size.width <= 999999 &&
               size.height <= 999999;
    }

    PropertyList writeProperties(const DataModel&) const override {
        PropertyList out;
        out.emplace_back(std::make_unique<FormatCodecDensityProperty>(true));
        return out;
    }

    void writeFrame(const std::string& path, RowProviderInterface& rows,
                    const PropertyList& properties) const override;
};

// The header's density in dots per inch: the property's, else the format's usual 200.
int calsDensity(const PropertyList& properties) {
    const FormatCodecDensityProperty* d = ztilFindDensity(properties);
    double x = 0, y = 0;
    if (d) d->getDensity(x, y);
    if (!d || x <= 0 || d->unit() == FormatCodecDensityProperty::kNone) return 200;
    // Only the horizontal density is used, as the record holds a single number. 80 dots per
    // centimetre become 203.2 and are written as 203.
    if (d->unit() == FormatCodecDensityProperty::kCentimeter) x *= 2.54;
    // The record has four digits, hence 9999. A very small density is raised to 1 instead of being
    // rounded to 0, which calsParseHeader would ignore.
    return static_cast<int>(std::clamp(std::lround(x), 1L, 9999L));
}

// Lays out eleven records of 128 bytes, 1408 in all, and fills up with blanks to 2048. A page of
// 1728 by 2200 gives the counts 001728,002200. Each text must stay within 128 characters, or the
// padding length would wrap.
std::string calsHeaderText(const Size& size, int density) {
    char pels[64], dens[32];
    snprintf(pels, sizeof pels, "rpelcnt: %06d,%06d", size.width, size.height);
    snprintf(dens, sizeof dens, "rdensty: %04d", density);
    const std::string records[] = {
        "srcdocid: NONE", "dstdocid: NONE", "txtfilid: NONE",   "figid: NONE", "srcgph: NONE",
        "doccls: NONE",   "rtype: 1",       "rorient: 000,270", pels,          dens,
        "notes: NONE"};
    std::string out;
    for (const std::string& r : records)
        out += r + std::string(kCalsRecord - r.size(), ' ');
    out.resize(kCalsHeader, ' ');
    return out;
}

// The page is coded completely in memory before the output is opened, so a failure of the coder
// leaves the path untouched. The price is that all packed rows are held at once.
void CalsCodec::writeFrame(const std::string& path, RowProviderInterface& rows,
                           const PropertyList& properties) const {
    Size size = rows.size();
    size_t rowBytes = (static_cast<size_t>(size.width) + 7) / 8;
    // The rows lie end to end with no padding beyond the full byte, which is how libtiff expects
    // the data of a strip.
    std::vector<uint8_t> packed(rowBytes * size.height);
    DataBuffer row = ztilRowBuffer(rows);
    for (int y = 0; y < size.height; y++) {
        rows.getNextRow(row);
        memcpy(packed.data() + y * rowBytes, row.data(), rowBytes);
    }
    ZtilMemoryFile mem;
    {
        auto w = calsMemoryTiff(mem, size.width, size.height, path);
        if (TIFFWriteEncodedStrip(w->tif, 0, packed.data(), static_cast<tmsize_t>(packed.size())) <
                0 ||
            !TIFFFlush(w->tif) || w->failed())
            calsFail(path, w->failed() ? w->error : "the group 4 coder failed");
    }
    auto r = ztilTiffOpenMemory(mem, "r");
    // The array belongs to the TIFF handle and is valid while r is open. There is one strip, so
    // counts[0] is the length of the whole stream.
    uint64_t* counts = nullptr;
    if (!r->tif || !TIFFGetField(r->tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts)
        calsFail(path, "the group 4 stream is lost");
    std::vector<uint8_t> body(static_cast<size_t>(counts[0]));
    // A raw read returns the coded bytes without decoding them, just what the file holds behind
    // its header. A short read counts as a failure.
    if (TIFFReadRawStrip(r->tif, 0, body.data(), static_cast<tmsize_t>(body.size())) !=
        static_cast<tmsize_t>(body.size()))
        calsFail(path, "the group 4 stream is lost");
    std::string header = calsHeaderText(size, calsDensity(properties));
    ZtilOutFile out("CALS", path);
    out.put(header.data(), header.size());
    out.put(body.data(), body.size());
    out.finish();
}

} // namespace

// Built at the first call; later calls return the same codec.
const FormatCodec& ztilCalsCodec() {
    static const CalsCodec codec;
    return codec;
}

} // namespace Ztil
