/*
 * icrfile.cpp - reading and writing pattern files.
 *
 *   icrReadPatternFile, icrWritePatternFile
 *
 * The writer never leaves a moment without a pattern file: it writes a temporary file in the
 * target's folder (created exclusively, with the target's permissions), forces it to disk and
 * renames it over the target, which replaces the file in one step.  The temporary file is
 * removed on every failure, so an interrupted save leaves the target as it was.
 */
#include "icrpriv.h"

#include "heap/privheap.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

/* The fixed header words 0 to 5; word 3 is the file type. */
constexpr uint16_t ICR_MAGIC = 0x4000;
constexpr uint16_t ICR_VERSION = 2;
constexpr int ICR_TYPE_WORD = 3;
constexpr int ICR_FREE_WORDS = 4;
constexpr int ICR_FREE_RANGE = 40;

void icrPut16(uint8_t* at, int16_t v) {
    at[0] = uint8_t(uint16_t(v) >> 8);
    at[1] = uint8_t(uint16_t(v) & 0xff);
}

int16_t icrGet16(const uint8_t* at) {
    return int16_t(uint16_t(at[0] << 8 | at[1]));
}

/* The next free header word, 0 to 39, from a generator with a fixed start. */
uint16_t icrFreeWord() {
    icrHeaderSeed = icrHeaderSeed * 1103515245u + 12345u;
    return uint16_t((icrHeaderSeed >> 16) % ICR_FREE_RANGE);
}

/* Reads and checks the header words in order: ICR_FILE_HEADER for a missing or wrong word,
 * ICR_FILE_OPEN for a type not accepted. */
int icrReadHeader(FILE* f, int32_t loadAnyFile, uint8_t* header) {
    const uint16_t expected[ICR_HEADER_WORDS - ICR_FREE_WORDS] = {
        ICR_MAGIC, ICR_VERSION, 0, ICR_TYPE_REFERENCE, ICR_GRID, ICR_GRID};
    for (int w = 0; w < ICR_HEADER_WORDS; w++) {
        uint8_t b[2];
        if (std::fread(b, 1, 2, f) != 2) return ICR_FILE_HEADER;
        std::memcpy(header + 2 * w, b, 2);
        if (w >= ICR_HEADER_WORDS - ICR_FREE_WORDS) continue; /* read, never looked at */
        uint16_t v = uint16_t(icrGet16(b));
        if (w == ICR_TYPE_WORD) {
            if (!loadAnyFile && v != ICR_TYPE_REFERENCE) return ICR_FILE_OPEN;
        } else if (v != expected[w]) {
            return ICR_FILE_HEADER;
        }
    }
    return ICR_FILE_OK;
}

void icrDecodeRecord(const uint8_t* rec, IcrPattern* p) {
    std::memcpy(p->id, rec, ICR_ID_BYTES);
    p->orient = icrGet16(rec + 8);
    p->size = icrGet16(rec + 10);
    p->gorient = icrGet16(rec + 12);
    p->gsize = icrGet16(rec + 14);
    std::memcpy(p->cells, rec + 16, ICR_CELLS);
    icrSumSquares(p);
}

void icrEncodeRecord(const IcrPattern* p, uint8_t* rec) {
    std::memcpy(rec, p->id, ICR_ID_BYTES);
    icrPut16(rec + 8, p->orient);
    icrPut16(rec + 10, p->size);
    icrPut16(rec + 12, p->gorient);
    icrPut16(rec + 14, p->gsize);
    std::memcpy(rec + 16, p->cells, ICR_CELLS);
}

/* Reads the records after the header up to the end of the file. */
int icrReadRecords(FILE* f, IcrPatternSet* set, int32_t* count) {
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        std::ungetc(c, f);
        auto* p = static_cast<IcrPattern*>(memCalloc(sizeof(IcrPattern)));
        if (!p) return ICR_FILE_NO_MEMORY;
        uint8_t rec[ICR_RECORD_BYTES];
        if (std::fread(rec, 1, sizeof rec, f) != sizeof rec) {
            icrFreePattern(p);
            return ICR_FILE_SHORT;
        }
        icrDecodeRecord(rec, p);
        p->next = set->patterns;
        set->patterns = p;
        icrDropIndex(set);
        ++*count;
    }
    return std::ferror(f) ? ICR_FILE_SHORT : ICR_FILE_OK;
}

/* The header this classifier writes: the fixed words, then free words. */
void icrNewHeader(uint8_t* header) {
    const uint16_t fixed[] = {ICR_MAGIC, ICR_VERSION, 0, ICR_TYPE_WRITTEN, ICR_GRID, ICR_GRID};
    int w = 0;
    for (uint16_t v : fixed)
        icrPut16(header + 2 * w++, int16_t(v));
    for (int i = 0; i < ICR_FREE_WORDS; i++)
        icrPut16(header + 2 * w++, int16_t(icrFreeWord()));
}

/* Writes the header and the records through f, the list's last first (the reader puts each
 * record before the ones read earlier); false when a write failed. */
bool icrWriteAll(FILE* f, const uint8_t* header, const IcrPattern* first, int32_t* written) {
    if (std::fwrite(header, 1, 2 * ICR_HEADER_WORDS, f) != 2 * ICR_HEADER_WORDS) return false;
    std::vector<const IcrPattern*> order;
    for (const IcrPattern* p = first; p; p = p->next)
        order.push_back(p);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        uint8_t rec[ICR_RECORD_BYTES];
        icrEncodeRecord(*it, rec);
        if (std::fwrite(rec, 1, sizeof rec, f) != sizeof rec) return false;
        ++*written;
    }
    return std::fflush(f) == 0 && fsync(fileno(f)) == 0;
}

} // namespace

/* Writes the header and the list through a temporary file renamed over the target. */
static int icrWriteWithHeader(const char* path, int32_t* count, const uint8_t* header,
                              const IcrPattern* first);

int icrReadPatternFile(int32_t loadAnyFile, const char* path, IcrPatternSet* set, int32_t* count) {
    int32_t n = 0;
    if (count) *count = 0;
    if (!set) return ICR_FILE_NO_MEMORY;
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return ICR_FILE_OPEN;
    int r = ICR_FILE_OK;
    int c = std::fgetc(f);
    if (c == EOF) {
        /* An empty file is an empty set; a path that cannot be read (a folder) is not. */
        if (std::ferror(f)) r = ICR_FILE_OPEN;
    } else {
        std::ungetc(c, f);
        r = icrReadHeader(f, loadAnyFile, set->fileHeader);
        if (r == ICR_FILE_OK) {
            set->hasFileHeader = 1;
            r = icrReadRecords(f, set, &n);
        }
    }
    std::fclose(f);
    if (count) *count = n;
    return r;
}

int icrWritePatternFile(const char* path, int32_t* count, const IcrPattern* first) {
    uint8_t header[2 * ICR_HEADER_WORDS];
    icrNewHeader(header);
    return icrWriteWithHeader(path, count, header, first);
}

int icrWritePatternSet(const char* path, int32_t* count, IcrPatternSet* set) {
    uint8_t header[2 * ICR_HEADER_WORDS];
    if (set->hasFileHeader && !set->changed)
        std::memcpy(header, set->fileHeader, sizeof header);
    else
        icrNewHeader(header);
    const int r = icrWriteWithHeader(path, count, header, set->patterns);
    if (r == ICR_FILE_OK) {
        std::memcpy(set->fileHeader, header, sizeof header);
        set->hasFileHeader = 1;
        set->changed = 0;
    }
    return r;
}

static int icrWriteWithHeader(const char* path, int32_t* count, const uint8_t* header,
                              const IcrPattern* first) {
    int32_t written = 0;
    if (count) *count = 0;
    /* The file itself is replaced, never a link that names it. */
    char target[PATH_MAX];
    struct stat st;
    if (!path || !*path || access(path, R_OK | W_OK) != 0 || !realpath(path, target) ||
        stat(target, &st) != 0 || !S_ISREG(st.st_mode))
        return ICR_FILE_NAME;
    char temp[PATH_MAX];
    const char* slash = std::strrchr(target, '/');
    size_t folder = slash ? size_t(slash - target) + 1 : 0;
    if (folder + sizeof "XXXXXX" > sizeof temp) return ICR_FILE_NAME;
    std::memcpy(temp, target, folder);
    std::memcpy(temp + folder, "XXXXXX", sizeof "XXXXXX");

    int fd = mkstemp(temp);
    if (fd < 0) return ICR_FILE_NAME;
    if (fchmod(fd, st.st_mode & 07777) != 0) {
        /* The default owner-only permissions stay; the save itself is sound. */
    }
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temp);
        return ICR_FILE_NAME;
    }
    bool ok = icrWriteAll(f, header, first, &written);
    ok = std::fclose(f) == 0 && ok;
    if (count) *count = written;
    if (!ok || std::rename(temp, target) != 0) {
        unlink(temp);
        return ICR_FILE_WRITE;
    }
    return ICR_FILE_OK;
}
