/*
 * ccitt_tables.h - the CCITT run-length and mode code tables, built at compile time.
 *
 * The only hand-written data are the code lists below (the modified Huffman codes of the
 * one-dimensional coding and the mode codes of the two-dimensional coding).  Every table the
 * coders use is generated from them by the constexpr builders in this file, which are the
 * generator: change a list and the tables follow.  static_asserts check the lists' order and
 * that every code list is prefix-free.
 *
 * Decoding tables (one-dimensional): per colour a first-level table indexed by the next 8 bits;
 * a code of 8 bits or less fills every entry that begins with it.  Longer codes go through a
 * second-level table per 8-bit prefix, as wide as its longest code needs (1 bit for the white
 * 9-bit make-up codes, 5 for the black codes beginning 0000001x, 4 for the others).  Eight zero
 * bits are marked as the start of an EOL (the decoder handles EOL and fill itself); a prefix
 * that begins no code is marked invalid.
 *
 * Mode table (two-dimensional): indexed by the next 8 bits, the mode whose code begins there
 * and its length; 0000001 needs three more bits (uncompressed-mode extension or invalid).
 */
#ifndef ZELRAST_RIO_CCITT_TABLES_H
#define ZELRAST_RIO_CCITT_TABLES_H

#include <cstdint>

struct CcittCode {
    uint16_t code; /* the code bits, right-aligned */
    uint8_t len;   /* 0 for "no code" */
};

struct CcittRunCode {
    uint16_t run;
    uint16_t code;
    uint8_t len;
};

/* White run codes: terminating 0-63, make-up 64-1728, then the extended make-up codes. */
constexpr CcittRunCode kCcittWhiteCodes[] = {
    {0, 0x35, 8},     {1, 0x07, 6},     {2, 0x07, 4},     {3, 0x08, 4},     {4, 0x0B, 4},
    {5, 0x0C, 4},     {6, 0x0E, 4},     {7, 0x0F, 4},     {8, 0x13, 5},     {9, 0x14, 5},
    {10, 0x07, 5},    {11, 0x08, 5},    {12, 0x08, 6},    {13, 0x03, 6},    {14, 0x34, 6},
    {15, 0x35, 6},    {16, 0x2A, 6},    {17, 0x2B, 6},    {18, 0x27, 7},    {19, 0x0C, 7},
    {20, 0x08, 7},    {21, 0x17, 7},    {22, 0x03, 7},    {23, 0x04, 7},    {24, 0x28, 7},
    {25, 0x2B, 7},    {26, 0x13, 7},    {27, 0x24, 7},    {28, 0x18, 7},    {29, 0x02, 8},
    {30, 0x03, 8},    {31, 0x1A, 8},    {32, 0x1B, 8},    {33, 0x12, 8},    {34, 0x13, 8},
    {35, 0x14, 8},    {36, 0x15, 8},    {37, 0x16, 8},    {38, 0x17, 8},    {39, 0x28, 8},
    {40, 0x29, 8},    {41, 0x2A, 8},    {42, 0x2B, 8},    {43, 0x2C, 8},    {44, 0x2D, 8},
    {45, 0x04, 8},    {46, 0x05, 8},    {47, 0x0A, 8},    {48, 0x0B, 8},    {49, 0x52, 8},
    {50, 0x53, 8},    {51, 0x54, 8},    {52, 0x55, 8},    {53, 0x24, 8},    {54, 0x25, 8},
    {55, 0x58, 8},    {56, 0x59, 8},    {57, 0x5A, 8},    {58, 0x5B, 8},    {59, 0x4A, 8},
    {60, 0x4B, 8},    {61, 0x32, 8},    {62, 0x33, 8},    {63, 0x34, 8},    {64, 0x1B, 5},
    {128, 0x12, 5},   {192, 0x17, 6},   {256, 0x37, 7},   {320, 0x36, 8},   {384, 0x37, 8},
    {448, 0x64, 8},   {512, 0x65, 8},   {576, 0x68, 8},   {640, 0x67, 8},   {704, 0xCC, 9},
    {768, 0xCD, 9},   {832, 0xD2, 9},   {896, 0xD3, 9},   {960, 0xD4, 9},   {1024, 0xD5, 9},
    {1088, 0xD6, 9},  {1152, 0xD7, 9},  {1216, 0xD8, 9},  {1280, 0xD9, 9},  {1344, 0xDA, 9},
    {1408, 0xDB, 9},  {1472, 0x98, 9},  {1536, 0x99, 9},  {1600, 0x9A, 9},  {1664, 0x18, 6},
    {1728, 0x9B, 9},  {1792, 0x08, 11}, {1856, 0x0C, 11}, {1920, 0x0D, 11}, {1984, 0x12, 12},
    {2048, 0x13, 12}, {2112, 0x14, 12}, {2176, 0x15, 12}, {2240, 0x16, 12}, {2304, 0x17, 12},
    {2368, 0x1C, 12}, {2432, 0x1D, 12}, {2496, 0x1E, 12}, {2560, 0x1F, 12},
};

/* Black run codes, in the same order. */
constexpr CcittRunCode kCcittBlackCodes[] = {
    {0, 0x37, 10},    {1, 0x02, 3},     {2, 0x03, 2},     {3, 0x02, 2},     {4, 0x03, 3},
    {5, 0x03, 4},     {6, 0x02, 4},     {7, 0x03, 5},     {8, 0x05, 6},     {9, 0x04, 6},
    {10, 0x04, 7},    {11, 0x05, 7},    {12, 0x07, 7},    {13, 0x04, 8},    {14, 0x07, 8},
    {15, 0x18, 9},    {16, 0x17, 10},   {17, 0x18, 10},   {18, 0x08, 10},   {19, 0x67, 11},
    {20, 0x68, 11},   {21, 0x6C, 11},   {22, 0x37, 11},   {23, 0x28, 11},   {24, 0x17, 11},
    {25, 0x18, 11},   {26, 0xCA, 12},   {27, 0xCB, 12},   {28, 0xCC, 12},   {29, 0xCD, 12},
    {30, 0x68, 12},   {31, 0x69, 12},   {32, 0x6A, 12},   {33, 0x6B, 12},   {34, 0xD2, 12},
    {35, 0xD3, 12},   {36, 0xD4, 12},   {37, 0xD5, 12},   {38, 0xD6, 12},   {39, 0xD7, 12},
    {40, 0x6C, 12},   {41, 0x6D, 12},   {42, 0xDA, 12},   {43, 0xDB, 12},   {44, 0x54, 12},
    {45, 0x55, 12},   {46, 0x56, 12},   {47, 0x57, 12},   {48, 0x64, 12},   {49, 0x65, 12},
    {50, 0x52, 12},   {51, 0x53, 12},   {52, 0x24, 12},   {53, 0x37, 12},   {54, 0x38, 12},
    {55, 0x27, 12},   {56, 0x28, 12},   {57, 0x58, 12},   {58, 0x59, 12},   {59, 0x2B, 12},
    {60, 0x2C, 12},   {61, 0x5A, 12},   {62, 0x66, 12},   {63, 0x67, 12},   {64, 0x0F, 10},
    {128, 0xC8, 12},  {192, 0xC9, 12},  {256, 0x5B, 12},  {320, 0x33, 12},  {384, 0x34, 12},
    {448, 0x35, 12},  {512, 0x6C, 13},  {576, 0x6D, 13},  {640, 0x4A, 13},  {704, 0x4B, 13},
    {768, 0x4C, 13},  {832, 0x4D, 13},  {896, 0x72, 13},  {960, 0x73, 13},  {1024, 0x74, 13},
    {1088, 0x75, 13}, {1152, 0x76, 13}, {1216, 0x77, 13}, {1280, 0x52, 13}, {1344, 0x53, 13},
    {1408, 0x54, 13}, {1472, 0x55, 13}, {1536, 0x5A, 13}, {1600, 0x5B, 13}, {1664, 0x64, 13},
    {1728, 0x65, 13}, {1792, 0x08, 11}, {1856, 0x0C, 11}, {1920, 0x0D, 11}, {1984, 0x12, 12},
    {2048, 0x13, 12}, {2112, 0x14, 12}, {2176, 0x15, 12}, {2240, 0x16, 12}, {2304, 0x17, 12},
    {2368, 0x1C, 12}, {2432, 0x1D, 12}, {2496, 0x1E, 12}, {2560, 0x1F, 12},
};

constexpr int kCcittRunCodeCount = 64 + 27 + 13;
static_assert(sizeof(kCcittWhiteCodes) / sizeof(kCcittWhiteCodes[0]) == kCcittRunCodeCount);
static_assert(sizeof(kCcittBlackCodes) / sizeof(kCcittBlackCodes[0]) == kCcittRunCodeCount);

/* The EOL code and the extended make-up code for 2560 that the coders write themselves. */
constexpr CcittCode kCcittEol = {0x001, 12};
constexpr CcittCode kCcitt2560 = {0x01F, 12};

/* Two-dimensional modes, in the order of their numbers. */
enum CcittMode : uint8_t {
    CCITT_MODE_FETCH = 0, /* not a code: more bits are needed */
    CCITT_MODE_PASS = 1,
    CCITT_MODE_HORIZONTAL = 2,
    CCITT_MODE_V0 = 3,
    CCITT_MODE_VR1 = 4,
    CCITT_MODE_VR2 = 5,
    CCITT_MODE_VR3 = 6,
    CCITT_MODE_VL1 = 7,
    CCITT_MODE_VL2 = 8,
    CCITT_MODE_VL3 = 9,
    CCITT_MODE_EXTENSION = 10, /* 0000001 111 */
    CCITT_MODE_INVALID = 11,   /* 0000001 followed by anything but 111 */
    CCITT_MODE_EOFB = 12       /* seven 0 bits */
};

/* Mode codes indexed by mode number; the extension prefix (0000001) stands for 10 and 11. */
constexpr CcittCode kCcittModeCodes[13] = {
    {0, 0},   {0x1, 4},  {0x1, 3},  {0x1, 1}, {0x3, 3}, {0x03, 6}, {0x03, 7},
    {0x2, 3}, {0x02, 6}, {0x02, 7}, {0x1, 7}, {0x1, 7}, {0x0, 7},
};

/* ---- generated tables ---- */

/* A one-dimensional decoding entry.  value: run length (>= 0), or one of the marks below;
 * len: bits of the code in this table; width/sub: the second-level table of a prefix. */
struct CcittDecode {
    int16_t value;
    uint8_t len;
    uint8_t width;
    uint16_t sub;
    uint16_t unused;
};

enum : int16_t {
    CCITT_DEC_PREFIX = -1,  /* continue in the second-level table */
    CCITT_DEC_EOL = -2,     /* eight zero bits: the start of an EOL or of fill */
    CCITT_DEC_INVALID = -3, /* no code begins with these bits */
};

constexpr int kCcittSubPoolSize = 256;

struct CcittDecodeTables {
    CcittDecode first[2][256]; /* [colour 0 white, 1 black][next 8 bits] */
    CcittDecode pool[kCcittSubPoolSize];
};

struct CcittModeEntry {
    uint8_t mode;
    uint8_t len;
};

struct CcittEncodeTables {
    CcittCode term[2][64];   /* [colour][run 0-63] */
    CcittCode makeup[2][41]; /* [colour][run / 64], 1..40 */
};

namespace ccitt_gen {

constexpr bool prefixFree(const CcittRunCode* codes, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j || codes[i].len > codes[j].len) continue;
            if ((codes[j].code >> (codes[j].len - codes[i].len)) == codes[i].code) return false;
        }
    return true;
}

constexpr bool ordered(const CcittRunCode* codes) {
    for (int i = 0; i < 64; ++i)
        if (codes[i].run != i) return false;
    for (int i = 64; i < kCcittRunCodeCount; ++i)
        if (codes[i].run != (i - 63) * 64) return false;
    return true;
}

constexpr void buildColour(CcittDecodeTables& t, int colour, const CcittRunCode* codes, int& pool) {
    for (int b = 0; b < 256; ++b)
        t.first[colour][b] = {CCITT_DEC_INVALID, 8, 0, 0, 0};
    t.first[colour][0] = {CCITT_DEC_EOL, 8, 0, 0, 0};
    /* second-level widths per 8-bit prefix */
    int width[256] = {};
    for (int i = 0; i < kCcittRunCodeCount; ++i) {
        const CcittRunCode& c = codes[i];
        if (c.len <= 8) continue;
        int prefix = c.code >> (c.len - 8);
        if (c.len - 8 > width[prefix]) width[prefix] = c.len - 8;
    }
    for (int p = 0; p < 256; ++p) {
        if (!width[p]) continue;
        t.first[colour][p] = {CCITT_DEC_PREFIX, 8, uint8_t(width[p]), uint16_t(pool), 0};
        for (int k = 0; k < (1 << width[p]); ++k)
            t.pool[pool + k] = {CCITT_DEC_INVALID, uint8_t(width[p]), 0, 0, 0};
        pool += 1 << width[p];
    }
    for (int i = 0; i < kCcittRunCodeCount; ++i) {
        const CcittRunCode& c = codes[i];
        if (c.len <= 8) {
            int shift = 8 - c.len;
            for (int k = 0; k < (1 << shift); ++k)
                t.first[colour][(c.code << shift) | k] = {int16_t(c.run), c.len, 0, 0, 0};
        } else {
            const CcittDecode& head = t.first[colour][c.code >> (c.len - 8)];
            int rest = c.len - 8;
            int shift = head.width - rest;
            int low = c.code & ((1 << rest) - 1);
            for (int k = 0; k < (1 << shift); ++k)
                t.pool[head.sub + ((low << shift) | k)] = {int16_t(c.run), uint8_t(rest), 0, 0, 0};
        }
    }
}

constexpr CcittDecodeTables buildDecode() {
    CcittDecodeTables t{};
    int pool = 0;
    buildColour(t, 0, kCcittWhiteCodes, pool);
    buildColour(t, 1, kCcittBlackCodes, pool);
    return t;
}

constexpr int poolUsed() {
    int n = 0;
    const CcittRunCode* lists[2] = {kCcittWhiteCodes, kCcittBlackCodes};
    for (const CcittRunCode* codes : lists) {
        int width[256] = {};
        for (int i = 0; i < kCcittRunCodeCount; ++i)
            if (codes[i].len > 8) {
                int p = codes[i].code >> (codes[i].len - 8);
                if (codes[i].len - 8 > width[p]) width[p] = codes[i].len - 8;
            }
        for (int p = 0; p < 256; ++p)
            if (width[p]) n += 1 << width[p];
    }
    return n;
}

constexpr CcittEncodeTables buildEncode() {
    CcittEncodeTables t{};
    const CcittRunCode* lists[2] = {kCcittWhiteCodes, kCcittBlackCodes};
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 64; ++i)
            t.term[c][i] = {lists[c][i].code, lists[c][i].len};
        for (int i = 64; i < kCcittRunCodeCount; ++i)
            t.makeup[c][lists[c][i].run / 64] = {lists[c][i].code, lists[c][i].len};
    }
    return t;
}

constexpr CcittModeEntry modeAt(int byte) {
    if ((byte >> 1) == 0) return {CCITT_MODE_EOFB, 7};
    if ((byte >> 1) == 1) return {CCITT_MODE_EXTENSION, 7}; /* needs three more bits */
    for (int m = CCITT_MODE_PASS; m <= CCITT_MODE_VL3; ++m) {
        const CcittCode& c = kCcittModeCodes[m];
        if ((byte >> (8 - c.len)) == c.code) return {uint8_t(m), c.len};
    }
    return {CCITT_MODE_INVALID, 8};
}

constexpr bool modesFit() {
    int hits = 0;
    for (int b = 0; b < 256; ++b)
        if (modeAt(b).mode != CCITT_MODE_INVALID) ++hits;
    return hits == 256; /* every 8-bit group begins some mode code */
}

struct ModeTable {
    CcittModeEntry e[256];
};

constexpr ModeTable buildModes() {
    ModeTable t{};
    for (int b = 0; b < 256; ++b)
        t.e[b] = modeAt(b);
    return t;
}

} // namespace ccitt_gen

static_assert(ccitt_gen::ordered(kCcittWhiteCodes) && ccitt_gen::ordered(kCcittBlackCodes),
              "run code lists are in run order");
static_assert(ccitt_gen::prefixFree(kCcittWhiteCodes, kCcittRunCodeCount) &&
                  ccitt_gen::prefixFree(kCcittBlackCodes, kCcittRunCodeCount),
              "run code lists are prefix-free");
static_assert(ccitt_gen::poolUsed() <= kCcittSubPoolSize, "second-level tables fit the pool");
static_assert(ccitt_gen::modesFit(), "the mode codes cover every 8-bit group");

inline constexpr CcittDecodeTables kCcittDecode = ccitt_gen::buildDecode();
inline constexpr CcittEncodeTables kCcittEncode = ccitt_gen::buildEncode();
inline constexpr ccitt_gen::ModeTable kCcittModes = ccitt_gen::buildModes();

#endif
