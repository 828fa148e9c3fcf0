/*
 * zw_fuzz.h - fuzz targets of the CAD host's readers of outside files: one plain function per
 * reader over a buffer of bytes, run by the seeded mutation tests of the host's tests and,
 * built with clang, as libFuzzer programs (README, "Fuzz the file readers").
 *
 * Each answers 0 when the reader accepted the bytes and its own checks held, or refused them
 * with its error; 1 when a check failed.  Memory faults are the sanitizers' to find.  Any
 * input is allowed, empty included.
 */
#ifndef ZELRAST_ZW_FUZZ_H
#define ZELRAST_ZW_FUZZ_H

#include <cstddef>
#include <cstdint>

/* A drawing opened as DXF and, where it opens, saved in its own format: the save must
 * succeed and the saved file reopen. */
int zwFuzzDxf(const uint8_t* data, size_t size);
/* A picture through the imaging library's codecs (PNG, JFIF, BMP, PCX, TGA, TIFF, CALS; found
 * from the content): the header, then every row of a picture of at most 64 MiB. */
int zwFuzzImage(const uint8_t* data, size_t size);
/* A dialog-definition file: every dialog's tile tree must hold together. */
int zwFuzzDcl(const uint8_t* data, size_t size);
/* The registry store file: listed, read value by value, then changed (which rewrites it); the
 * rewritten store must hold what the first held and the change. */
int zwFuzzRegistry(const uint8_t* data, size_t size);

#endif
