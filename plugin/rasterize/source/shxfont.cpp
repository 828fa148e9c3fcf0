/*
 * shxfont.cpp - SHX font files and the font cache (shxfont.h).
 *
 *   ShxOpenFont, ShxFindFontFile, ShxFontFailures, ShxForgetReportedFonts, ShxReadFontFile,
 *   ShxFindShape, ShxShapeEnd, ShxInBigfontRange, ShxReleaseShape, ShxCloseFile, ShxFreeFont,
 *   ShxResetFontCache
 *
 * A file is read in three steps: the header (its text tells the kind and the version), the
 * body by kind, then the font information (shape 0).  Shapes files come into memory as they
 * are; a unifont's entries are compacted in place into the same layout (every shape's bytes
 * one after the other, an index of numbers, lengths and offsets).  A bigfont keeps only its
 * index, whose entries are read in blocks of 256 up to the first shape's bytes, and reads a
 * shape into a buffer when it is asked for.  Every length and offset is held against the
 * file's size before memory is taken for it or bytes are read.
 */
#include "rasterize/shxfont.h"

#include "frame/prompts.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "shxinternal.h"
#include "zced.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <strings.h>

static ShxFontCache g_shxFontCache = {{}, 0, nullptr, {127, 128, 129}};
ShxFontCache& shxFontCache() {
    return g_shxFontCache;
}

namespace {

// The host variable that names the font to take for a missing one, as the host spells it.
const wchar_t* const kFontAltVariable = L"FONTALT";
// The last resort for a missing font.
const char* const kFallbackFont = "simplex.shx";
// The host's failure report for an unknown version, as the host prints it.
const wchar_t* const kUnknownVersionText = L"\nFont file version not recognized.\n";
// A unifont is read whole; beyond this its bytes are taken for a hostile count.
constexpr int64_t kMaxUnifontBytes = 64L << 20;
// Entries of a bigfont index at most (the font's shape count is 16 bits).
constexpr int32_t kMaxBigfontEntries = 32767;

int le16(const uint8_t* p) {
    return p[0] | p[1] << 8;
}

uint32_t le32(const uint8_t* p) {
    return (uint32_t)le16(p) | (uint32_t)le16(p + 2) << 16;
}

bool readExact(FILE* f, void* to, size_t n) {
    return fread(to, 1, n, f) == n;
}

/* The file part of a path (after the last '/' or '\'). */
const char* filePart(const char* path) {
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') part = p + 1;
    return part;
}

// Fonts of the current run that could not be found at all, each reported once; and every
// failure the font layer has reported or passed over as reported.
std::set<std::string> g_reportedMissing;
uint32_t g_fontFailures = 0;

bool isTrueTypeName(const char* name) {
    const size_t n = strlen(name);
    if (n < 4) return false;
    const char* ext = name + n - 4;
    return strcasecmp(ext, ".ttf") == 0 || strcasecmp(ext, ".ttc") == 0 ||
           strcasecmp(ext, ".otf") == 0;
}

void appendShxExtension(char* name) {
    if (!strchr(name, '.')) strcat(name, ".shx");
}

/* The three sign numbers of version-1.0 fonts from prompts 569 to 571; a text that is not a
 * shape number keeps the number held. */
void readVersion10Signs() {
    for (int i = 0; i < 3; ++i) {
        const wchar_t* text = GetPrompt(kPromptShxDegreeNumber + i);
        wchar_t* end = nullptr;
        const long value = wcstol(text, &end, 10);
        while (end && (*end == L' ' || *end == L'\t'))
            ++end;
        if (end != text && end && *end == 0 && value >= 0 && value <= 65535)
            shxFontCache().version10Signs[i] = (int32_t)value;
    }
}

void freeFontRecord(ShxFont* font) {
    for (ShxShapeBuffer* b = font->inUse; b;) {
        ShxShapeBuffer* next = b->next;
        memFree(b);
        b = next;
    }
    memFree(font->bytes);
    memFree(font->ranges);
    memFree(font->index);
    if (font->file) fclose(font->file);
    memFree(font);
}

/* ---- reading ---- */

struct Reader {
    FILE* f;
    const char* name; // for the messages
    int64_t size;
    int64_t pos;
};

/* n bytes from the reader; false after message 451 when the file ends first. */
bool readBytes(Reader& r, void* to, int64_t n) {
    if (n < 0 || n > r.size - r.pos || !readExact(r.f, to, (size_t)n)) {
        ShxMessage(kPromptShxCutShort, r.name);
        return false;
    }
    r.pos += n;
    return true;
}

void* allocOrReport(const Reader& r, int64_t n) {
    void* block = n >= 0 ? memAlloc((size_t)(n ? n : 1)) : nullptr;
    if (!block) ShxMessage(kPromptShxNoMemory, r.name);
    return block;
}

/* The header: the kind (or -1 after a message), the version code and the three integers. */
int readHeader(Reader& r, int16_t& version, int counts[3]) {
    uint8_t text[kShxHeaderTextBytes + 1] = {};
    if (!readBytes(r, text, kShxHeaderTextBytes)) return -1;
    if (text[kShxHeaderTextBytes - 1] == '\n') {
        uint8_t endMark;
        if (!readBytes(r, &endMark, 1)) return -1;
    }
    uint8_t ints[6];
    if (!readBytes(r, ints, sizeof ints)) return -1;
    for (int i = 0; i < 3; ++i)
        counts[i] = le16(ints + 2 * i);
    text[23] = 0; // compared as a text of 23 characters at most
    for (const ShxHeaderWord& h : kShxHeaderWords) {
        if (strncmp((const char*)text, h.word, strlen(h.word)) != 0) continue;
        version = 0;
        if (h.kind != SHX_KIND_UNIFONT) {
            const char* v = (const char*)text + h.versionOffset;
            if (strncmp(v, "1.0", 3) == 0)
                version = 10;
            else if (strncmp(v, "1.1", 3) == 0)
                version = 11;
            else
                zcdbFail(kUnknownVersionText);
        }
        return h.kind;
    }
    ShxMessage(kPromptShxNotAFont, r.name);
    return -1;
}

/* Shapes file: N index entries {number, length}, then every shape's bytes. */
bool readShapesBody(Reader& r, ShxFont* font, int count) {
    const int32_t n = (int16_t)count;
    if (n < 0 || (int64_t)n * 4 > r.size - r.pos) {
        ShxMessage(kPromptShxCutShort, r.name);
        return false;
    }
    uint8_t* raw = (uint8_t*)allocOrReport(r, (int64_t)n * 4);
    if (!raw) return false;
    font->index = (ShxIndexEntry*)allocOrReport(r, (int64_t)n * (int64_t)sizeof(ShxIndexEntry));
    bool ok = font->index && readBytes(r, raw, (int64_t)n * 4);
    int64_t total = 0;
    for (int32_t i = 0; ok && i < n; ++i) {
        const int length = (int16_t)le16(raw + 4 * i + 2);
        if (length < 0) {
            ShxMessage(kPromptShxCutShort, r.name);
            ok = false;
            break;
        }
        font->index[i] = {le16(raw + 4 * i), length, (uint32_t)total};
        total += length;
    }
    memFree(raw);
    if (!ok) return false;
    font->shapeCount = n;
    if (total > r.size - r.pos) {
        ShxMessage(kPromptShxCutShort, r.name);
        return false;
    }
    font->bytes = (uint8_t*)allocOrReport(r, total);
    font->byteCount = (uint32_t)total;
    return font->bytes && readBytes(r, font->bytes, total);
}

/* Bigfont: the escape ranges, then the index in blocks of 256 entries until the file position
 * reaches the first shape's bytes.  Entries without bytes are dropped. */
bool readBigfontBody(Reader& r, ShxFont* font, int rangeCount) {
    const int32_t ranges = (int16_t)rangeCount;
    if (ranges < 0 || ranges > 255 || (int64_t)ranges * 4 > r.size - r.pos) {
        ShxMessage(kPromptShxCutShort, r.name);
        return false;
    }
    font->ranges = (uint8_t*)allocOrReport(r, 1 + 2 * ranges);
    if (!font->ranges) return false;
    font->ranges[0] = (uint8_t)ranges;
    for (int32_t i = 0; i < ranges; ++i) {
        uint8_t pair[4];
        if (!readBytes(r, pair, 4)) return false;
        font->ranges[1 + 2 * i] = pair[0];
        font->ranges[2 + 2 * i] = pair[2];
    }
    int64_t dataStart = r.size;
    int32_t kept = 0, capacity = 0, largest = 0;
    uint8_t block[8 * kShxBigfontIndexBlock];
    while (r.pos < dataStart && kept < kMaxBigfontEntries) {
        const int64_t entries = std::min<int64_t>(kShxBigfontIndexBlock, (r.size - r.pos) / 8);
        if (entries == 0) break;
        const int64_t blockStart = r.pos;
        if (!readBytes(r, block, entries * 8)) return false;
        for (int64_t e = 0; e < entries && blockStart + 8 * e < dataStart; ++e) {
            const uint8_t* p = block + 8 * e;
            const int length = (int16_t)le16(p + 2);
            if (length <= 0) continue;
            if (kept == capacity) {
                capacity = capacity ? 2 * capacity : 64;
                void* grown = allocOrReport(r, (int64_t)capacity * (int64_t)sizeof(ShxIndexEntry));
                if (!grown) return false;
                if (kept) memcpy(grown, font->index, (size_t)kept * sizeof(ShxIndexEntry));
                memFree(font->index);
                font->index = (ShxIndexEntry*)grown;
            }
            font->index[kept++] = {le16(p), length, le32(p + 4)};
            largest = std::max(largest, length);
            dataStart = std::min<int64_t>(dataStart, le32(p + 4));
            if (kept == kMaxBigfontEntries) break;
        }
    }
    font->shapeCount = kept;
    font->bufferSize = largest + 15;
    return true;
}

/* Unifont: L bytes of font information, then up to N entries {number, length, bytes}, all
 * compacted in place; entry 0 is the font information. */
bool readUnifontBody(Reader& r, ShxFont* font, const int counts[3]) {
    const int32_t n = counts[0];
    const int32_t infoLength = counts[2];
    const int64_t rest = r.size - r.pos;
    if (rest > kMaxUnifontBytes) {
        ShxMessage(kPromptShxNoMemory, r.name);
        return false;
    }
    if (infoLength > rest || infoLength > 32767) {
        ShxMessage(kPromptShxCutShort, r.name);
        return false;
    }
    font->bytes = (uint8_t*)allocOrReport(r, rest);
    font->index = (ShxIndexEntry*)allocOrReport(r, (int64_t)(n + 1) * sizeof(ShxIndexEntry));
    if (!font->bytes || !font->index || !readBytes(r, font->bytes, rest)) return false;
    font->index[0] = {0, infoLength, 0};
    int64_t from = infoLength, to = infoLength;
    int32_t kept = 1;
    while (kept <= n && from + 4 <= rest) {
        const int number = le16(font->bytes + from), length = le16(font->bytes + from + 2);
        if (length > rest - from - 4) break; // cut by the end of the file
        memmove(font->bytes + to, font->bytes + from + 4, (size_t)length);
        font->index[kept++] = {number, length, (uint32_t)to};
        from += 4 + length;
        to += length;
    }
    font->shapeCount = kept;
    font->byteCount = (uint32_t)to;
    return true;
}

/* The cache slot for a new font: the first empty one, else the one of the least recently
 * used font (the lowest slot on equal stamps), which is freed. */
int takeCacheSlot() {
    int victim = 0;
    for (int i = 0; i < kShxCacheSlots; ++i) {
        if (!shxFontCache().slots[i]) return i;
        if (shxFontCache().slots[i]->useStamp < shxFontCache().slots[victim]->useStamp) victim = i;
    }
    ShxFreeFont(shxFontCache().slots[victim]);
    return victim;
}

/* Above, below and modes from shape 0; zeros after message 453 when it is missing. */
void readFontInfo(ShxFont* font) {
    const uint8_t* info = ShxFindShape(font, 0, nullptr);
    if (!info) {
        ShxMessage(kPromptShxNoFontInfo, font->name);
    } else {
        const uint8_t* end = ShxShapeEnd(font, info);
        uint8_t bytes[3] = {};
        for (int i = 0; i < 3 && info + i < end; ++i)
            bytes[i] = info[i];
        font->above = bytes[0];
        font->below = bytes[1];
        font->modes = bytes[2];
        if (font->kind == SHX_KIND_BIGFONT && font->below == 0) font->below = font->above;
        ShxReleaseShape(font);
    }
    // A text font is scaled by its above: 0 would make every text infinite.
    if (font->above == 0) font->above = 1;
}

/* ---- shape lookup ---- */

bool numberMatches(const ShxIndexEntry& e, int32_t number) {
    return number >= -32768 && number <= 65535 && e.number == (number & 0xffff);
}

/* The bytes after a shape's name, or its end when the name is not ended within it. */
const uint8_t* afterName(const uint8_t* shape, int32_t length) {
    const void* zero = memchr(shape, 0, (size_t)length);
    return zero ? (const uint8_t*)zero + 1 : shape + length;
}

bool nameMatches(const uint8_t* shape, int32_t length, const char* name) {
    const size_t n = strlen(name);
    return (int64_t)n < length && memcmp(shape, name, n) == 0 && shape[n] == 0;
}

/* A buffer of at least `size` bytes from the free list or new, put at the head of the font's
 * in-use list; null after message 454. */
ShxShapeBuffer* takeShapeBuffer(ShxFont* font, int32_t size) {
    ShxShapeBuffer** link = &shxFontCache().freeBuffers;
    while (*link && (*link)->capacity < size)
        link = &(*link)->next;
    ShxShapeBuffer* buffer = *link;
    if (buffer) {
        *link = buffer->next;
    } else {
        buffer = (ShxShapeBuffer*)memAlloc(sizeof(ShxShapeBuffer) + (size_t)size);
        if (!buffer) {
            ShxMessage(kPromptShxNoMemory, font->name);
            return nullptr;
        }
        buffer->capacity = size;
        buffer->bytes = (uint8_t*)(buffer + 1);
    }
    buffer->remaining = 0;
    buffer->next = font->inUse;
    font->inUse = buffer;
    return buffer;
}

/* Reads a bigfont shape into the buffer; false after message 456 or 457. */
bool readShapeBytes(ShxFont* font, const ShxIndexEntry& e, ShxShapeBuffer* buffer,
                    const char* key) {
    if (!font->file || (int64_t)e.offset > font->fileSize ||
        fseek(font->file, (long)e.offset, SEEK_SET) != 0) {
        ShxMessage(kPromptShxSeekFailed, font->name, key);
        return false;
    }
    if (e.length > buffer->capacity || e.length > font->fileSize - (int64_t)e.offset ||
        !readExact(font->file, buffer->bytes, (size_t)e.length)) {
        ShxMessage(kPromptShxShortRead, font->name, key);
        return false;
    }
    buffer->remaining = e.length;
    return true;
}

const uint8_t* findBigfontShape(ShxFont* font, int32_t number, const char* name) {
    ShxShapeBuffer* buffer = takeShapeBuffer(font, font->bufferSize);
    if (!buffer) return nullptr;
    char key[16];
    for (int32_t i = 0; i < font->shapeCount; ++i) {
        const ShxIndexEntry& e = font->index[i];
        if (!name && !numberMatches(e, number)) continue;
        snprintf(key, sizeof key, "%d", (int)e.number);
        if (!readShapeBytes(font, e, buffer, name ? name : key)) break;
        if (name && !nameMatches(buffer->bytes, e.length, name)) continue;
        return afterName(buffer->bytes, e.length);
    }
    ShxReleaseShape(font);
    return nullptr;
}

const uint8_t* findInMemory(const ShxFont* font, int32_t number, const char* name) {
    for (int32_t i = 0; i < font->shapeCount; ++i) {
        const ShxIndexEntry& e = font->index[i];
        const uint8_t* shape = font->bytes + e.offset;
        if (name ? nameMatches(shape, e.length, name) : numberMatches(e, number))
            return afterName(shape, e.length);
    }
    return nullptr;
}

/* The shape number of a sign code for the font's version. */
int32_t mapSign(const ShxFont* font, int32_t number) {
    if (number < SHX_SIGN_DEGREE || number > SHX_SIGN_DIAMETER) return number;
    const int sign = number - SHX_SIGN_DEGREE;
    static const int32_t v11[3] = {256, 257, 258}, other[3] = {176, 177, 8709};
    if (font->version == 10) return shxFontCache().version10Signs[sign];
    return font->version == 11 ? v11[sign] : other[sign];
}

} // namespace

void ShxMessage(int prompt, const char* fontName, const char* key) {
    ++g_fontFailures;
    wchar_t wideName[1024], wideKey[1024];
    if (!fontName || !*fontName) fontName = "Unknown.shx";
    if (!AnsiToWide(fontName, wideName, 1024)) wcscpy(wideName, L"?");
    if (!key || !AnsiToWide(key, wideKey, 1024)) wcscpy(wideKey, L"");
    zcutPrintf(L"\n");
    zcutPrintf(GetPrompt(prompt), wideName, wideKey);
}

ShxFont* ShxReadFontFile(int noFontInfo, const char* path) {
    const char* name = filePart(path);
    FILE* f = fopen(path, "rb");
    if (!f) {
        ShxMessage(kPromptShxCannotOpen, name);
        return nullptr;
    }
    Reader r{f, name, 0, 0};
    if (fseek(f, 0, SEEK_END) == 0) r.size = ftell(f);
    rewind(f);
    ShxFont* font = (ShxFont*)memAlloc(sizeof(ShxFont));
    int counts[3] = {};
    int16_t version = 0;
    const int kind = font ? readHeader(r, version, counts) : -1;
    if (!font) ShxMessage(kPromptShxNoMemory, name);
    bool ok = kind >= 0;
    if (ok) {
        memset(font, 0, sizeof *font);
        font->kind = (ShxKind)kind;
        font->version = version;
        font->fileSize = r.size;
        snprintf(font->name, sizeof font->name, "%s", name);
        snprintf(font->path, sizeof font->path, "%s", path);
        if (kind == SHX_KIND_SHAPES)
            ok = readShapesBody(r, font, counts[2]);
        else if (kind == SHX_KIND_BIGFONT)
            ok = readBigfontBody(r, font, counts[2]);
        else
            ok = readUnifontBody(r, font, counts);
    }
    if (ok && kind == SHX_KIND_BIGFONT) {
        font->file = f;
    } else {
        fclose(f);
    }
    if (!ok) {
        if (font && kind >= 0) {
            font->file = nullptr;
            freeFontRecord(font);
        } else {
            memFree(font);
        }
        return nullptr;
    }
    shxFontCache().slots[takeCacheSlot()] = font;
    if (!noFontInfo) readFontInfo(font);
    return font;
}

int ShxFindFontFile(char* name, char* path) {
    appendShxExtension(name);
    // A TrueType file is no shape font: a style naming one that the font engine could not
    // draw takes the alternative, and the file is never read as shapes.
    if (!isTrueTypeName(name) && zel_FindFile(name, path) == RTNORM) return 1;
    char alternative[1024] = {};
    resbuf rb = {};
    if (zcedGetVar(kFontAltVariable, &rb) == RTNORM && rb.restype == RTSTR && rb.resval.rstring) {
        WideToAnsi(rb.resval.rstring, alternative, sizeof alternative - 4);
        delete[] rb.resval.rstring;
    }
    if (alternative[0]) {
        appendShxExtension(alternative);
        if (zel_FindFile(alternative, path) == RTNORM) return 1;
    }
    if (zel_FindFile(kFallbackFont, path) == RTNORM) return 1;
    if (g_reportedMissing.insert(name).second)
        ShxMessage(kPromptShxNotFound, name);
    else
        ++g_fontFailures; // said before in this run
    return 0;
}

uint32_t ShxFontFailures() {
    return g_fontFailures;
}

void ShxForgetReportedFonts() {
    g_reportedMissing.clear();
}

ShxFont* ShxOpenFont(char* name, int noFontInfo, ShxFontInfo* info) {
    readVersion10Signs();
    ShxFont* font = nullptr;
    for (ShxFont* cached : shxFontCache().slots)
        if (cached && strcmp(cached->name, name) == 0) {
            font = cached;
            break;
        }
    if (!font) {
        char path[1024];
        if (!ShxFindFontFile(name, path) || !(font = ShxReadFontFile(noFontInfo, path)))
            return nullptr;
        snprintf(font->name, sizeof font->name, "%s", name);
        char twin[1024], found[1024];
        snprintf(twin, sizeof twin, "%s", filePart(path));
        const size_t length = strlen(twin);
        if (length >= 3) {
            strcpy(twin + length - 3, "pfb");
            font->pfbTwin = zel_FindFile(twin, found) == RTNORM ? 1 : 0;
        }
    } else if (font->kind == SHX_KIND_BIGFONT && !font->file) {
        font->file = fopen(font->path, "rb");
        if (!font->file) {
            ShxMessage(kPromptShxCannotOpen, font->name);
            return nullptr;
        }
    }
    font->useStamp = shxFontCache().useCounter++;
    if (info) *info = {font->above, font->below, font->modes};
    return font;
}

const uint8_t* ShxFindShape(ShxFont* font, int32_t number, const char* name) {
    if (!font) {
        ShxMessage(kPromptShxNotFound, "unnamed .shx");
        return nullptr;
    }
    if (name && !*name) name = nullptr;
    if (font->kind == SHX_KIND_BIGFONT) return findBigfontShape(font, number, name);
    number = mapSign(font, number);
    const uint8_t* shape = findInMemory(font, number, name);
    if (!shape) shape = findInMemory(font, '?', name);
    if (!shape) ShxMessage(kPromptShxShapeMissing, font->name, "63");
    return shape;
}

const uint8_t* ShxShapeEnd(const ShxFont* font, const uint8_t* p) {
    if (!font || !p) return nullptr;
    if (font->kind == SHX_KIND_BIGFONT) {
        for (const ShxShapeBuffer* b = font->inUse; b; b = b->next)
            if (p >= b->bytes && p <= b->bytes + b->remaining) return b->bytes + b->remaining;
        return nullptr;
    }
    if (!font->bytes || p < font->bytes || p > font->bytes + font->byteCount) return nullptr;
    const uint32_t at = (uint32_t)(p - font->bytes);
    for (int32_t i = 0; i < font->shapeCount; ++i) {
        const ShxIndexEntry& e = font->index[i];
        if (at >= e.offset && at <= e.offset + (uint32_t)e.length)
            return font->bytes + e.offset + e.length;
    }
    return nullptr;
}

bool ShxInBigfontRange(const ShxFont* font, uint8_t byte) {
    if (!font || !font->ranges) return false;
    for (int i = 0; i < font->ranges[0]; ++i)
        if (font->ranges[1 + 2 * i] <= byte && byte <= font->ranges[2 + 2 * i]) return true;
    return false;
}

void ShxReleaseShape(ShxFont* font) {
    if (!font || !font->inUse) return;
    ShxShapeBuffer* buffer = font->inUse;
    font->inUse = buffer->next;
    buffer->next = shxFontCache().freeBuffers;
    shxFontCache().freeBuffers = buffer;
}

void ShxCloseFile(ShxFont* font) {
    if (font && font->file) {
        fclose(font->file);
        font->file = nullptr;
    }
}

void ShxFreeFont(ShxFont* font) {
    if (!font) return;
    for (ShxFont*& slot : shxFontCache().slots)
        if (slot == font) slot = nullptr;
    freeFontRecord(font);
}

void ShxResetFontCache() {
    for (ShxFont* font : shxFontCache().slots)
        ShxFreeFont(font);
    for (ShxShapeBuffer* b = shxFontCache().freeBuffers; b;) {
        ShxShapeBuffer* next = b->next;
        memFree(b);
        b = next;
    }
    shxFontCache() = {{}, 0, nullptr, {127, 128, 129}};
    g_reportedMissing.clear();
}
