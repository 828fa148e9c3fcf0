// ztil_tiffio.h - libtiff handles for the TIFF and CALS codecs: each open keeps its own
// error and warning texts (nothing goes to the global handlers or to stderr), and a TIFF
// may live in memory, which is how the CALS codec reaches libtiff's group 4 coder.
#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ztil {

// A TIFF file held in memory; a write appends or overwrites at the position.
struct ZtilMemoryFile {
    std::vector<uint8_t> bytes;
    uint64_t pos = 0;
};

// One open TIFF. While strict is set, a libtiff warning counts as an error: decoders warn
// about damaged data (a premature end, a bad code word) and go on with made-up pixels.
class ZtilTiff {
  public:
    ~ZtilTiff();
    TIFF* tif = nullptr;
    bool strict = false;
    std::string error; // the first error (or strict warning); empty when none
    bool failed() const { return !error.empty(); }
    void note(const char* module, const char* fmt, va_list ap);
};

// Opens a file ("r" or "w"); the handle's tif is null and error says why when it fails.
std::unique_ptr<ZtilTiff> ztilTiffOpen(const std::string& path, const char* mode);
// The same over a memory file, which must outlive the handle.
std::unique_ptr<ZtilTiff> ztilTiffOpenMemory(ZtilMemoryFile& file, const char* mode);

} // namespace Ztil
