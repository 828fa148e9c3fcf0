// ztil_pcx.cpp - the PCX codec of the imaging library, our own code.
//
// Reading: one plane of 1 or 8 bits, run-length coded (runs may run on into the next line, as
// some writers let them) or plain. One bit takes its two colours from the header's palette;
// a header whose two first entries are alike carries no palette, and then 0 is black and 1
// white. Black and white give a bitonal picture, other pairs a palette. Eight bits take the
// 256 colours after the 0x0C mark at the end of the file, which version 5 files must have
// (older ones without it are grey); the grey ramp gives a grey picture, other palettes a
// palette picture.
//
// Writing: bitonal pictures as 1 bit with the palette (black, white), grey and palette
// pictures as 8 bits with their palette at the end; runs never cross a line. RGB is refused.
#include "ztil_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ztil {

namespace {

constexpr size_t kPcxHeader = 128;
constexpr uint8_t kPcxMaker = 0x0A;
constexpr uint8_t kPcxPaletteMark = 0x0C;
constexpr size_t kPcxTail = 1 + 768; // the mark and 256 colours

[[noreturn]] void pcxFail(const std::string& path, const std::string& what) {
    ztilFail("PCX", path + ": " + what);
}

struct PcxLayout {
    int width = 0, height = 0, bits = 0;
    size_t lineBytes = 0;
    bool coded = true;
    size_t dataEnd = 0;
    std::vector<RgbColor> palette;
    int xDpi = 0, yDpi = 0;
    DataModel::DataModelType type = DataModel::kPalette;
    bool inkIsOne = true;
};

PcxLayout pcxParse(const std::vector<uint8_t>& f, const std::string& path) {
    if (f.size() < kPcxHeader) pcxFail(path, "the header is cut short");
    const uint8_t* h = f.data();
    PcxLayout L;
    L.coded = h[2] == 1;
    L.bits = h[3];
    int planes = h[65];
    int xmin = ztilLe16(h + 4), ymin = ztilLe16(h + 6), xmax = ztilLe16(h + 8),
        ymax = ztilLe16(h + 10);
    if (xmax < xmin || ymax < ymin) pcxFail(path, "the picture window is not valid");
    L.width = xmax - xmin + 1;
    L.height = ymax - ymin + 1;
    if (planes != 1 || (L.bits != 1 && L.bits != 8))
        pcxFail(path, "only pictures of one plane of 1 or 8 bits are read");
    L.lineBytes = ztilLe16(h + 66);
    if (L.lineBytes < (static_cast<size_t>(L.width) * L.bits + 7) / 8)
        pcxFail(path, "the line length is shorter than the picture");
    L.xDpi = ztilLe16(h + 12);
    L.yDpi = ztilLe16(h + 14);
    L.dataEnd = f.size();

    if (L.bits == 1) {
        RgbColor zero(h[16], h[17], h[18]), one(h[19], h[20], h[21]);
        if (zero == one) zero = RgbColor(0, 0, 0), one = RgbColor(255, 255, 255);
        L.palette = {zero, one};
        L.type =
            ztilBlackAndWhite(zero, one, &L.inkIsOne) ? DataModel::kBitonal : DataModel::kPalette;
    } else {
        if (f.size() >= kPcxHeader + kPcxTail && f[f.size() - kPcxTail] == kPcxPaletteMark) {
            L.dataEnd = f.size() - kPcxTail;
            for (size_t i = 0; i < 256; i++) {
                const uint8_t* e = f.data() + L.dataEnd + 1 + 3 * i;
                L.palette.emplace_back(e[0], e[1], e[2]);
            }
        } else if (h[1] >= 5) {
            pcxFail(path, "the palette at the end of the file is missing");
        } else {
            for (int i = 0; i < 256; i++)
                L.palette.emplace_back(i, i, i);
        }
        L.type = ztilModelOfPalette(L.palette)->dataModelType();
    }
    // What the data can hold at most, so that a tiny file cannot claim a huge picture.
    uint64_t want = static_cast<uint64_t>(L.lineBytes) * L.height;
    uint64_t have = L.dataEnd - kPcxHeader;
    uint64_t most = L.coded ? have / 2 * 63 + have % 2 : have;
    if (want > most) pcxFail(path, "the picture data is cut short");
    return L;
}

// Run-length decoding of the data as one stream; a run may continue into the next line.
class PcxDecoder {
  public:
    PcxDecoder(const uint8_t* data, size_t length, bool coded)
        : mAt(data), mEnd(data + length), mCoded(coded) {}
    // False when the data ends before the line is full.
    bool line(uint8_t* out, size_t count) {
        while (count > 0) {
            if (mRun == 0) {
                if (mAt == mEnd) return false;
                uint8_t b = *mAt++;
                if (mCoded && b >= 0xC0) {
                    if (mAt == mEnd) return false;
                    mRun = b & 0x3F;
                    mValue = *mAt++;
                } else {
                    mRun = 1;
                    mValue = b;
                }
            }
            size_t n = std::min(count, mRun);
            memset(out, mValue, n);
            out += n;
            count -= n;
            mRun -= n;
        }
        return true;
    }

  private:
    const uint8_t* mAt;
    const uint8_t* mEnd;
    bool mCoded;
    size_t mRun = 0;
    uint8_t mValue = 0;
};

// Appends one line, coded; a single byte that looks like a count goes as a run of one.
void pcxEncodeLine(const uint8_t* line, size_t count, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < count) {
        uint8_t v = line[i];
        size_t n = 1;
        while (i + n < count && n < 63 && line[i + n] == v)
            n++;
        if (n > 1 || v >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
        out.push_back(v);
        i += n;
    }
}

class PcxCodec final : public FormatCodec {
  public:
    PcxCodec()
        : FormatCodec(ZtilFormatCodecLibrary::kPcx, "PCX", "PC Paintbrush", kCanRead | kCanWrite) {}

  protected:
    bool recognizes(const uint8_t* p, size_t n) const override {
        static const uint8_t kVersions[] = {0, 2, 3, 4, 5};
        return n >= 4 && p[0] == kPcxMaker &&
               std::find(std::begin(kVersions), std::end(kVersions), p[1]) != std::end(kVersions) &&
               p[2] <= 1 && (p[3] == 1 || p[3] == 2 || p[3] == 4 || p[3] == 8);
    }

    void readHeader(const std::string& path, FrameInfo& frame) const override {
        PcxLayout L = pcxParse(ztilReadFile("PCX", path), path);
        frame.size = Size(L.width, L.height);
        if (L.type == DataModel::kBitonal)
            frame.model = std::make_unique<BitonalModel>();
        else
            frame.model = ztilModelOfPalette(L.palette);
        auto density = std::make_unique<FormatCodecDensityProperty>();
        if (L.xDpi > 0 && L.yDpi > 0 && density->setDensity(L.xDpi, L.yDpi))
            density->setUnit(FormatCodecDensityProperty::kInch);
        frame.properties.emplace_back(std::move(density));
    }

    void readPixels(const std::string& path, const FrameInfo& frame, uint8_t* pixels,
                    size_t stride) const override {
        std::vector<uint8_t> f = ztilReadFile("PCX", path);
        PcxLayout L = pcxParse(f, path);
        if (frame.size != Size(L.width, L.height) || frame.model->dataModelType() != L.type)
            pcxFail(path, "the file changed while it was read");
        PcxDecoder dec(f.data() + kPcxHeader, L.dataEnd - kPcxHeader, L.coded);
        std::vector<uint8_t> line(L.lineBytes);
        for (int y = 0; y < L.height; y++) {
            if (!dec.line(line.data(), line.size()))
                pcxFail(path, "the picture data is cut short at line " + std::to_string(y));
            uint8_t* dst = pixels + stride * y;
            if (L.bits == 8) {
                memcpy(dst, line.data(), static_cast<size_t>(L.width));
            } else if (L.type == DataModel::kBitonal) {
                size_t n = (static_cast<size_t>(L.width) + 7) / 8;
                for (size_t i = 0; i < n; i++)
                    dst[i] = L.inkIsOne ? line[i] : static_cast<uint8_t>(~line[i]);
            } else {
                for (int x = 0; x < L.width; x++)
                    dst[x] = (line[x >> 3] >> (7 - (x & 7))) & 1;
            }
        }
    }

    bool canWrite(const DataModel& model, const Size& size) const override {
        if (model.bitsPerPixel() == DataModel::k32) return false;
        size_t bytes = model.dataModelType() == DataModel::kBitonal
                           ? (static_cast<size_t>(size.width) + 7) / 8
                           : static_cast<size_t>(size.width);
        // The window's last column and row are 16-bit numbers, the line length an even one.
        return size.width <= 65536 && size.height <= 65536 && bytes + (bytes & 1) <= 65535;
    }

    PropertyList writeProperties(const DataModel&) const override {
        PropertyList out;
        out.emplace_back(std::make_unique<FormatCodecDensityProperty>());
        return out;
    }

    void writeFrame(const std::string& path, RowProviderInterface& rows,
                    const PropertyList& properties) const override;
};

// Dots per inch of a density for the 16-bit header fields; 0 without one.
int pcxDpi(const FormatCodecDensityProperty* density, bool yAxis, const std::string& path) {
    if (!density || density->unit() == FormatCodecDensityProperty::kNone) return 0;
    double x = 0, y = 0;
    density->getDensity(x, y);
    double d =
        (yAxis ? y : x) * (density->unit() == FormatCodecDensityProperty::kCentimeter ? 2.54 : 1.0);
    d = std::round(d);
    if (d > 65535) pcxFail(path, "the density does not fit the format");
    return static_cast<int>(d);
}

void PcxCodec::writeFrame(const std::string& path, RowProviderInterface& rows,
                          const PropertyList& properties) const {
    const DataModel& model = rows.dataModel();
    bool bitonal = model.dataModelType() == DataModel::kBitonal;
    Size size = rows.size();
    size_t bytes = bitonal ? (static_cast<size_t>(size.width) + 7) / 8 : size.width;
    size_t lineBytes = bytes + (bytes & 1);
    const FormatCodecDensityProperty* density = ztilFindDensity(properties);

    uint8_t head[kPcxHeader] = {kPcxMaker, 5, 1, static_cast<uint8_t>(bitonal ? 1 : 8)};
    ztilPutLe16(head + 8, static_cast<uint32_t>(size.width - 1));
    ztilPutLe16(head + 10, static_cast<uint32_t>(size.height - 1));
    ztilPutLe16(head + 12, static_cast<uint32_t>(pcxDpi(density, false, path)));
    ztilPutLe16(head + 14, static_cast<uint32_t>(pcxDpi(density, true, path)));
    if (bitonal) memset(head + 19, 255, 3); // entry 0 black, entry 1 white
    head[65] = 1;
    ztilPutLe16(head + 66, static_cast<uint32_t>(lineBytes));
    ztilPutLe16(head + 68, model.dataModelType() == DataModel::kGray ? 2 : 1);

    ZtilOutFile out("PCX", path);
    out.put(head, sizeof head);
    DataBuffer row = ztilRowBuffer(rows);
    std::vector<uint8_t> line(lineBytes, 0), coded;
    for (int y = 0; y < size.height; y++) {
        rows.getNextRow(row);
        if (bitonal) // the file's set bits are white; the bits beyond the picture too
            for (size_t i = 0; i < lineBytes; i++)
                line[i] = static_cast<uint8_t>(i < bytes ? ~row.data()[i] : 0xFF);
        else
            memcpy(line.data(), row.data(), bytes);
        coded.clear();
        pcxEncodeLine(line.data(), line.size(), coded);
        out.put(coded.data(), coded.size());
    }
    if (!bitonal) {
        std::vector<RgbColor> palette = ztilPaletteOfModel(model);
        uint8_t tail[kPcxTail] = {kPcxPaletteMark};
        for (size_t i = 0; i < palette.size() && i < 256; i++) {
            tail[1 + 3 * i] = palette[i].red;
            tail[2 + 3 * i] = palette[i].green;
            tail[3 + 3 * i] = palette[i].blue;
        }
        out.put(tail, sizeof tail);
    }
    out.finish();
}

} // namespace

const FormatCodec& ztilPcxCodec() {
    static const PcxCodec codec;
    return codec;
}

} // namespace Ztil
