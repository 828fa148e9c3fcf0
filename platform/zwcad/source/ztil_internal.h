// ztil_internal.h - what the sources of the imaging library share: the failure helper, text
// and path conversion, bit copies of rows, and the codecs of the library's slots.
#pragma once

#include "ztil.h"

#include <cstdint>
#include <string>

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
const FormatCodec& ztilTiffCodec();
const FormatCodec& ztilCalsCodec();

// The property of an id in a list; null when there is none.
const FormatCodecPropertyInterface* ztilFindProperty(const PropertyList& list, int id);

} // namespace Ztil
