/*
 * ocr_fuzz.h - fuzz targets of the recognition data files: one plain function per reader over
 * a buffer of bytes, run by the seeded mutation test of the library's tests and, built with
 * clang, as libFuzzer programs (README, "Fuzz the file readers").
 *
 * Each answers 0 when the reader took or refused the bytes and its own checks held, 1 when a
 * check failed; memory faults are the sanitizers' to find.  Each leaves the reader's tables
 * as it found them empty or at their defaults.  Any input is allowed, empty included.
 */
#ifndef ZELRAST_OCR_FUZZ_H
#define ZELRAST_OCR_FUZZ_H

#include <cstddef>
#include <cstdint>

/* A pattern file opened as a set of any type, saved and reopened: the same count. */
int ocrFuzzPatterns(const uint8_t* data, size_t size);
/* A reference file read as the touching-character references and as their parameters; a
 * probe is then cut against what was read. */
int ocrFuzzReferences(const uint8_t* data, size_t size);
/* A word list read into the main lists and a named list, written and read again: the second
 * writing is the first. */
int ocrFuzzWordList(const uint8_t* data, size_t size);
/* A cost file applied, then a few distances taken: each in [0, LEX_NO_DISTANCE]. */
int ocrFuzzCosts(const uint8_t* data, size_t size);

#endif
