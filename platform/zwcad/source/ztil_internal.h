// ztil_internal.h - what the sources of the imaging library share: the failure helper, text
// and path conversion, bit copies of rows, and the codecs of the library's slots.
#pragma once

#include "ztil.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Ztil {

// Throws ZTILException with "<where>: <what>"; every failure of the library goes through it.
[[noreturn]] void ztilFail(const std::string& where, const std::string& what);

// UTF-8 for a wide path; throws for a null or empty path or one that is not valid text.
std::string ztilNativePath(const wchar_t* path);
// Wide text from UTF-8 (bytes that are not UTF-8 become U+FFFD).
std::wstring ztilWiden(const std::string& text);

// Largest picture this library holds in memory, in bytes.
constexpr uint64_t kZtilMaxImageBytes = uint64_t(1) << 32;

// Copies count bits, most significant bit first, from bit sx of src to bit dx of dst; the
// other bits of dst keep their values. Reads no byte of src beyond the last bit copied.
void ztilCopyBits(const uint8_t* src, int64_t sx, uint8_t* dst, int64_t dx, int64_t count);

// Zeroes the bits and bytes of a row beyond its last pixel, up to the stride.
void ztilClearPadding(uint8_t* row, int width, int bits, size_t stride);

// The codecs behind the library's slots; each lives in its own source file.
const FormatCodec& ztilJfifCodec();
const FormatCodec& ztilPngCodec();
const FormatCodec& ztilTiffCodec();
const FormatCodec& ztilBmpCodec();
const FormatCodec& ztilCalsCodec();
const FormatCodec& ztilTgaCodec();
const FormatCodec& ztilPcxCodec();

// The property of an id in a list; null when there is none.
const FormatCodecPropertyInterface* ztilFindProperty(const PropertyList& list, int id);
// The density property of a list; null when there is none.
const FormatCodecDensityProperty* ztilFindDensity(const PropertyList& list);

// Pixels per metre on one axis of a density (0 without a density or a unit), for the formats
// that store it so; false when it does not fit 32 bits.
bool ztilPixelsPerMetre(const FormatCodecDensityProperty* density, bool yAxis, uint32_t* out);
// A density property of pixels per metre, given per centimetre (exactly); unset when either
// axis is zero.
std::unique_ptr<FormatCodecDensityProperty> ztilDensityPerMetre(uint32_t x, uint32_t y);

// True when the two entries of a two-colour palette are black and white, in either order;
// *inkIsOne tells whether entry 1 is the black one.
bool ztilBlackAndWhite(const RgbColor& zero, const RgbColor& one, bool* inkIsOne);
// The model of an 8-bit file's palette: grey for the 256-entry ramp i -> (i, i, i) that grey
// pictures are stored with, else a palette of the entries (at most 256).
std::unique_ptr<DataModel> ztilModelOfPalette(const std::vector<RgbColor>& entries);
// The palette an 8-bit picture of the model is stored with: the grey ramp, or its entries.
std::vector<RgbColor> ztilPaletteOfModel(const DataModel& model);

// A row buffer long enough for every row of the provider.
DataBuffer ztilRowBuffer(const RowProviderInterface& rows);

// The whole file; throws "<format>: <path>: ..." when it cannot be read.
std::vector<uint8_t> ztilReadFile(const char* format, const std::string& path);

// A new file written through stdio; every failure throws naming the format. Dropped
// unfinished (after a failure), it is closed and the caller's temporary is removed by the
// write descriptor.
class ZtilOutFile {
  public:
    ZtilOutFile(const char* format, const std::string& path);
    ~ZtilOutFile();
    ZtilOutFile(const ZtilOutFile&) = delete;
    ZtilOutFile& operator=(const ZtilOutFile&) = delete;
    FILE* stream() const { return mFile; }
    void put(const void* bytes, size_t count);
    // Flushes and closes; a failure to do so fails the write.
    void finish();
    [[noreturn]] void fail(const std::string& what) const;

  private:
    const char* mFormat;
    std::string mPath;
    FILE* mFile;
};

// Little-endian fields of the headers our own codecs read and write.
inline uint16_t ztilLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t ztilLe32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void ztilPutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void ztilPutLe32(uint8_t* p, uint32_t v) {
    ztilPutLe16(p, v);
    ztilPutLe16(p + 2, v >> 16);
}

} // namespace Ztil
