/*
 * touchfile.cpp - the parameter file, the reference pattern file and the reference list.
 *
 *   refReadParams, refReadPatterns, refFreePatterns
 *
 * Both files are text.  The reference file is read twice: once to count the records (lines
 * beginning with '-', at most REF_MAX_PATTERNS), so that the list is allocated once, and once
 * to read them.  A line that ends a record's image rows is held back for the next record, so
 * every '-' line starts one.  Each record is drawn into a work image, moved to its top-left
 * ink and turned into features; the list is replaced only when the file could be read.
 */
#include "touchpriv.h"
#include "textline.h"

#include "heap/privheap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

enum { REF_LINE_BYTES = 1024 };

/* A line reader that can hold one line back. */
struct RefReader {
    FILE* file;
    bool held;
    char line[REF_LINE_BYTES];
};

bool refNextLine(RefReader* rd) {
    if (rd->held) {
        rd->held = false;
        return true;
    }
    return ocrReadLine(rd->file, rd->line, sizeof rd->line) != 0;
}

/* Reads lines up to one that begins with c; a line beginning with stop (when not 0) is held
 * back and ends the search.  false when none was found. */
bool refSkipTo(RefReader* rd, char c, char stop) {
    while (refNextLine(rd)) {
        if (rd->line[0] == c) return true;
        if (stop && rd->line[0] == stop) {
            rd->held = true;
            return false;
        }
    }
    return false;
}

enum RefRecord { REF_RECORD_READ, REF_RECORD_BLANK, REF_RECORD_END };

/* The class name from the first quote up to the next quote or the end of the line, cut to
 * REF_CLASS_BYTES - 1 characters; false without a quote. */
bool refReadClassName(const char* line, char* name) {
    const char* q = std::strchr(line, '\'');
    if (!q) return false;
    std::memset(name, 0, REF_CLASS_BYTES);
    for (int i = 0; i < REF_CLASS_BYTES - 1 && q[1 + i] && q[1 + i] != '\''; i++)
        name[i] = q[1 + i];
    return true;
}

/* Draws the rows of a record into raw, which must be white; rows and columns beyond the
 * image are read and dropped.  The line that ends the rows is held back. */
void refReadRows(RefReader* rd, uint8_t* raw) {
    for (int row = 0;; row++) {
        for (int p = 0; row < REF_IMAGE_ROWS && p < REF_IMAGE_COLS && rd->line[p]; p++)
            if (rd->line[p] == '*') raw[p * REF_IMAGE_ROWS + row] = 1;
        if (!refNextLine(rd)) return;
        if (rd->line[0] != '|') {
            rd->held = true;
            return;
        }
    }
}

/* Moves the ink of raw to the top-left corner of the image and sets its size; false when
 * raw holds no ink. */
bool refPlaceInk(const uint8_t* raw, CharImage* image) {
    int left = REF_IMAGE_COLS, right = -1, top = REF_IMAGE_ROWS, bottom = -1;
    for (int c = 0; c < REF_IMAGE_COLS; c++)
        for (int r = 0; r < REF_IMAGE_ROWS; r++)
            if (raw[c * REF_IMAGE_ROWS + r]) {
                left = c < left ? c : left;
                right = c;
                top = r < top ? r : top;
                bottom = r > bottom ? r : bottom;
            }
    if (right < 0) return false;
    std::memset(image->pixels, 0, sizeof image->pixels);
    image->width = right - left + 1;
    image->height = bottom - top + 1;
    for (int c = 0; c < image->width; c++)
        std::memcpy(image->pixels + c * REF_IMAGE_ROWS, raw + (c + left) * REF_IMAGE_ROWS + top,
                    (size_t)image->height);
    return true;
}

/* Reads the next record into image.  REF_RECORD_END at the end of the file or when a quote,
 * the ':' line or the image rows are missing; REF_RECORD_BLANK for a record without ink. */
RefRecord refReadRecord(RefReader* rd, CharImage* image) {
    if (!refSkipTo(rd, '-', 0)) return REF_RECORD_END;
    if (!refNextLine(rd) || !refReadClassName(rd->line, image->className)) return REF_RECORD_END;
    if (!refNextLine(rd) || !std::strchr(rd->line, ':')) return REF_RECORD_END;
    /* Rows end at the next record: a record without rows does not take the next one's. */
    if (!refSkipTo(rd, '|', '-')) return REF_RECORD_END;
    static_assert(REF_IMAGE_COLS * REF_IMAGE_ROWS <= 16 * 1024, "the raw image lives on the stack");
    uint8_t raw[REF_IMAGE_COLS * REF_IMAGE_ROWS] = {};
    refReadRows(rd, raw);
    return refPlaceInk(raw, image) ? REF_RECORD_READ : REF_RECORD_BLANK;
}

int refCountRecords(FILE* file) {
    char line[REF_LINE_BYTES];
    int n = 0;
    while (ocrReadLine(file, line, sizeof line) && n < REF_MAX_PATTERNS)
        if (line[0] == '-') n++;
    return n;
}

void refFreeList(RefPattern** list, int count) {
    for (int i = 0; i < count; i++)
        refFreeFeatures(list[i]);
    memFree(list);
}

/* Reads up to capacity records into list; the number read, or -1 when memory ran out. */
int refReadList(FILE* file, RefPattern** list, int capacity) {
    RefReader rd;
    rd.file = file;
    rd.held = false;
    CharImage image;
    int n = 0;
    while (n < capacity) {
        RefRecord status = refReadRecord(&rd, &image);
        if (status == REF_RECORD_END) break;
        if (status == REF_RECORD_BLANK) continue;
        if (!(list[n] = refMakeFeatures(&image))) {
            refFreeList(list, n);
            return -1;
        }
        n++;
    }
    return n;
}

/* A finite number at the start of a line. */
bool refReadNumber(FILE* file, double* v) {
    char line[REF_LINE_BYTES];
    if (!ocrReadLine(file, line, sizeof line)) return false;
    char* end;
    *v = std::strtod(line, &end);
    return end != line && std::isfinite(*v);
}

} // namespace

RefState refState = {REF_DEFAULT_PENALTY, REF_DEFAULT_WEIGHT, nullptr, 0};

int refReadParams(const char* path) {
    FILE* file = path && *path ? std::fopen(path, "r") : nullptr;
    if (!file) return 1;
    double penalty, weight;
    bool ok = refReadNumber(file, &penalty) && refReadNumber(file, &weight);
    std::fclose(file);
    if (!ok) return 1;
    refState.penalty = penalty;
    refState.weight = weight;
    return 0;
}

int refReadPatterns(const char* path) {
    FILE* file = path && *path ? std::fopen(path, "r") : nullptr;
    if (!file) return REF_READ_NO_FILE;
    int capacity = refCountRecords(file);
    if (capacity == 0) {
        std::fclose(file);
        return REF_READ_NO_FILE;
    }
    std::rewind(file);
    RefPattern** list = static_cast<RefPattern**>(memAlloc(sizeof(RefPattern*) * capacity));
    int n = list ? refReadList(file, list, capacity) : -1;
    std::fclose(file);
    refFreePatterns();
    if (n < 0) return REF_READ_NO_MEMORY;
    refState.list = list;
    refState.count = n;
    return REF_READ_OK;
}

void refFreePatterns(void) {
    if (refState.list) refFreeList(refState.list, refState.count);
    refState.list = nullptr;
    refState.count = 0;
}
