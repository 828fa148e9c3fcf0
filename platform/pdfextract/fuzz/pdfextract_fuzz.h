/*
 * pdfextract_fuzz.h - the fuzz target of the PDF image extraction: a plain function over a
 * buffer of bytes, run by the seeded mutation test of the library's tests and, built with
 * clang, as the libFuzzer program fuzz_pdf (README, "Fuzz the file readers").
 *
 * The bytes are opened as a PDF; every page is opened, every image and colour space is asked
 * for what the plug-in asks, and every image is written and its file removed again.  0 when
 * the answers held together (a refused file included); 1 when a call threw for a question
 * that is in range or a write claimed a file it did not leave.  Any input is allowed.
 */
#ifndef ZELRAST_PDFEXTRACT_FUZZ_H
#define ZELRAST_PDFEXTRACT_FUZZ_H

#include <cstddef>
#include <cstdint>

int pdfFuzzExtract(const uint8_t* data, size_t size);

#endif
