/*
 * g4scan.cpp - the end-of-block check of a CCITT G4 strip that goes into a PDF as it is:
 * pdfwG4EndsWhole.
 *
 * The codes are made so that only an end-of-line holds eleven zero bits in a row, and a G4
 * strip holds no end-of-line but the two of its end-of-block. The zero-filled or cut strips
 * that damage leaves show as an end-of-line too many or a missing end-of-block. Bit errors that
 * still read as valid codes pass, as they do with tiff2pdf.
 *
 * A page's codes are megabytes and the check runs on every page, so it has two passes: a quick
 * one over all but the last bytes, that only asks whether eleven zeros in a row start anywhere
 * (vector code where the processor has it: a page passes near memory speed), and an exact one,
 * bit for bit, over the end, or over everything when the quick pass finds such zeros.
 */
#include "pdfw_internal.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kEolZeros = 11;

uint64_t bigEndian64(const unsigned char* p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return __builtin_bswap64(w);
}

// The places where eleven zero bits in a row start in a word (first byte on top); 0 when none.
uint64_t elevenZeros(uint64_t w) {
    uint64_t r = ~w;
    r &= r >> 1; // a zero with the next one
    r &= r >> 2; // four
    r &= r >> 4; // eight
    return r & (r >> 3);
}

// Where the exact scan stands at a byte: the end-of-lines met (the one bit after their zeros),
// the last one bit, and the zero bits that run up to the byte (counted to eleven at least).
struct Scan {
    size_t eol[2] = {0, 0}, lastOne = 0;
    int eols = 0, zeros = 0;
};

// Scans bytes [from, size) bit for bit; false at a third end-of-line.
bool scanExact(const unsigned char* p, size_t size, size_t from, Scan* s) {
    size_t i = from;
    while (i < size) {
        // Eight bytes at a time where no end-of-line can lie.
        if (i + 8 <= size) {
            uint64_t w = bigEndian64(p + i);
            if (w != 0 && s->zeros + std::countl_zero(w) < kEolZeros && !elevenZeros(w)) {
                s->lastOne = i * 8 + 63 - (size_t)std::countr_zero(w);
                s->zeros = std::countr_zero(w);
                i += 8;
                continue;
            }
        }
        unsigned b = p[i];
        if (b == 0) {
            s->zeros += s->zeros < kEolZeros ? 8 : 0;
            ++i;
            continue;
        }
        int lead = std::countl_zero((unsigned char)b);
        if (s->zeros + lead >= kEolZeros) {
            if (s->eols == 2) return false;
            s->eol[s->eols++] = i * 8 + (size_t)lead;
        }
        s->lastOne = i * 8 + 7 - (size_t)std::countr_zero((unsigned char)b);
        s->zeros = std::countr_zero((unsigned char)b);
        ++i;
    }
    return true;
}

// The quick pass: whether eleven zeros in a row start in a byte of [from, n). It reads the
// eight bytes at every fourth byte, up to p[n + 6]: eleven bits that start in a byte end
// within the next two, so each start lies whole in the word that begins at most five bytes
// before it.
bool startsEleven(const unsigned char* p, size_t from, size_t n) {
    uint64_t found = 0;
    for (size_t i = from; i < n; i += 4)
        found |= elevenZeros(bigEndian64(p + i));
    return found != 0;
}

// The same, 32 bytes a step (two loads four bytes apart give the eight words), over [0, end)
// for the largest `end` of whole steps not past n, which it answers; *found is set when the
// words it took hold such zeros.
__attribute__((target("avx2"))) size_t quickAvx2(const unsigned char* p, size_t n, bool* found) {
    const __m256i swap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7,
                                          6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    const __m256i ones = _mm256_set1_epi8(-1);
    __m256i runs = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        // A strip's pages come from the file's cache, and a hardware prefetcher stops at each
        // page's end.
        _mm_prefetch(reinterpret_cast<const char*>(p + i) + 2048, _MM_HINT_T0);
        for (size_t off : {0, 4}) {
            __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + off));
            __m256i r = _mm256_xor_si256(_mm256_shuffle_epi8(w, swap), ones);
            r = _mm256_and_si256(r, _mm256_srli_epi64(r, 1));
            r = _mm256_and_si256(r, _mm256_srli_epi64(r, 2));
            r = _mm256_and_si256(r, _mm256_srli_epi64(r, 4));
            r = _mm256_and_si256(r, _mm256_srli_epi64(r, 3));
            runs = _mm256_or_si256(runs, r);
        }
    }
    *found = !_mm256_testz_si256(runs, runs);
    return i;
}

// The same, 64 bytes a step.
__attribute__((target("avx512bw"))) size_t quickAvx512(const unsigned char* p, size_t n,
                                                       bool* found) {
    const __m512i swap = _mm512_set4_epi64(0x08090a0b0c0d0e0f, 0x0001020304050607,
                                           0x08090a0b0c0d0e0f, 0x0001020304050607);
    __m512i runs = _mm512_setzero_si512();
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(p + i) + 2048, _MM_HINT_T0);
        for (size_t off : {0, 4}) {
            __m512i w = _mm512_shuffle_epi8(_mm512_loadu_si512(p + i + off), swap);
            __m512i r = _mm512_ternarylogic_epi64(w, w, w, 0x55); // not
            r = _mm512_and_si512(r, _mm512_maskz_srli_epi64(0xff, r, 1));
            r = _mm512_and_si512(r, _mm512_maskz_srli_epi64(0xff, r, 2));
            r = _mm512_and_si512(r, _mm512_maskz_srli_epi64(0xff, r, 4));
            // runs | r & r >> 3
            runs = _mm512_ternarylogic_epi64(runs, r, _mm512_maskz_srli_epi64(0xff, r, 3), 0xf8);
        }
    }
    *found = _mm512_test_epi64_mask(runs, runs) != 0;
    return i;
}

} // namespace

int pdfwG4VectorBits() {
    static const int bits = __builtin_cpu_supports("avx512bw") ? 512
                            : __builtin_cpu_supports("avx2")   ? 256
                                                               : 0;
    return bits;
}

bool pdfwG4EndsWhole(const unsigned char* p, size_t size, int vectorBits) {
    // The end-of-block's 24 bits end in the last byte that is not zero: the quick pass stops
    // well short of it, and the exact scan takes the rest.
    constexpr size_t kTail = 16;
    size_t last = size;
    while (last > 0 && p[last - 1] == 0)
        --last;
    size_t quick = last >= 4 * kTail ? last - kTail : 0, done = 0;
    bool found = false;
    if (quick > 0 && vectorBits == 512)
        done = quickAvx512(p, quick, &found);
    else if (quick > 0 && vectorBits == 256)
        done = quickAvx2(p, quick, &found);
    found = found || startsEleven(p, done, quick);
    // Where no eleven zeros start before the tail, the zeros that run up to it cannot make an
    // end-of-line, and the exact scan may start there afresh.
    Scan s;
    return scanExact(p, size, found ? 0 : quick, &s) && s.eols == 2 &&
           s.eol[1] == s.eol[0] + kEolZeros + 1 && s.lastOne == s.eol[1];
}
