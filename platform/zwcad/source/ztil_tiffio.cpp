// ztil_tiffio.cpp - libtiff opened per handle with its own error capture, over files and over
// memory.
#include "ztil_tiffio.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Ztil {

// No single libtiff allocation may exceed this: hostile headers ask for any amount.
constexpr tmsize_t kZtilTiffMaxAlloc = tmsize_t(1) << 31;

// The body runs before the members are destroyed, so a message raised while TIFFClose flushes a
// written file can still reach note() and error.
ZtilTiff::~ZtilTiff() {
    if (tif) TIFFClose(tif);
}

void ZtilTiff::note(const char* module, const char* fmt, va_list ap) {
    if (!error.empty()) return;
    char text[512];
    // A message longer than 511 characters is cut; vsnprintf still ends it with a zero.
    vsnprintf(text, sizeof text, fmt, ap);
    error = module && *module ? std::string(module) + ": " + text : text;
}

static int ztilTiffOnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    static_cast<ZtilTiff*>(user)->note(module, fmt, ap);
    // Nonzero tells libtiff the message is handled, which keeps it from the global handler.
    return 1;
}

static int ztilTiffOnWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* h = static_cast<ZtilTiff*>(user);
    // A new handle has strict false, so warnings raised during the open itself are dropped.
    if (h->strict) h->note(module, fmt, ap);
    return 1;
}

// The options carry h as a raw pointer for the callbacks, so the handle must stay at one address;
// the caller frees the options once the open returns.
static TIFFOpenOptions* ztilTiffOptions(ZtilTiff* h) {
    TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(o, ztilTiffOnError, h);
    TIFFOpenOptionsSetWarningHandlerExtR(o, ztilTiffOnWarning, h);
    TIFFOpenOptionsSetMaxSingleMemAlloc(o, kZtilTiffMaxAlloc);
    return o;
}

std::unique_ptr<ZtilTiff> ztilTiffOpen(const std::string& path, const char* mode) {
    auto h = std::make_unique<ZtilTiff>();
    TIFFOpenOptions* o = ztilTiffOptions(h.get());
    h->tif = TIFFOpenExt(path.c_str(), mode, o);
    TIFFOpenOptionsFree(o);
    // Guarantees that failed() is true whenever tif is null, even if libtiff gave no message.
    if (!h->tif && h->error.empty()) h->error = "cannot open the file";
    return h;
}

// Client procedures of a memory file.
static tmsize_t ztilMemRead(thandle_t fd, void* buf, tmsize_t size) {
    auto* m = static_cast<ZtilMemoryFile*>(fd);
    // A seek may leave pos beyond the end; returning here keeps the unsigned subtraction below
    // from wrapping. With 10 bytes and pos 8, a request for 4 gives 2.
    if (size < 0 || m->pos >= m->bytes.size()) return 0;
    uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), m->bytes.size() - m->pos);
    memcpy(buf, m->bytes.data() + m->pos, n);
    m->pos += n;
    return static_cast<tmsize_t>(n);
}

static tmsize_t ztilMemWrite(thandle_t fd, void* buf, tmsize_t size) {
    auto* m = static_cast<ZtilMemoryFile*>(fd);
    if (size < 0) return -1;
    uint64_t end = m->pos + static_cast<uint64_t>(size);
    // Growing zero-fills any gap: 10 bytes, pos 14 and size 4 give 18 bytes, with 10 to 13 zero.
    if (end > m->bytes.size()) m->bytes.resize(end);
    memcpy(m->bytes.data() + m->pos, buf, static_cast<size_t>(size));
    m->pos = end;
    return size;
}

static toff_t ztilMemSeek(thandle_t fd, toff_t off, int whence) {
    auto* m = static_cast<ZtilMemoryFile*>(fd);
    // Offsets are unsigned, so a negative one arrives wrapped and the addition wraps back: pos 10
    // with -4 gives 6.
    uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->bytes.size() : 0;
    m->pos = base + off;
    return m->pos;
}

// The caller owns the buffer, so its bytes stay readable after TIFFClose.
static int ztilMemClose(thandle_t) {
    return 0;
}

static toff_t ztilMemSize(thandle_t fd) {
    return static_cast<ZtilMemoryFile*>(fd)->bytes.size();
}

// Zero means no mapping, so libtiff uses ztilMemRead instead.
static int ztilMemMap(thandle_t, void**, toff_t*) {
    return 0;
}

static void ztilMemUnmap(thandle_t, void*, toff_t) {}

std::unique_ptr<ZtilTiff> ztilTiffOpenMemory(ZtilMemoryFile& file, const char* mode) {
    auto h = std::make_unique<ZtilTiff>();
    // Rewinds a buffer that an earlier handle left at another position.
    file.pos = 0;
    TIFFOpenOptions* o = ztilTiffOptions(h.get());
    h->tif = TIFFClientOpenExt("memory", mode, &file, ztilMemRead, ztilMemWrite, ztilMemSeek,
                               ztilMemClose, ztilMemSize, ztilMemMap, ztilMemUnmap, o);
    TIFFOpenOptionsFree(o);
    if (!h->tif && h->error.empty()) h->error = "cannot open the memory file";
    return h;
}

} // namespace Ztil
