/*
 * shx_fuzz.h - the fuzz target of the SHX font code: a byte buffer read as a font file, every
 * shape of it looked up and drawn.
 *
 * The bytes are written to a scratch file and read with ShxReadFontFile; each shape found in
 * its index (at most kShxFuzzShapes) is drawn horizontally and vertically (the second time
 * through a placement that stretches arcs) into a checking stand-in of the engine, then looked
 * up by name, and the sign codes and '?' are asked for.
 * The target answers 0 when every coordinate the engine was handed was finite and nothing was
 * left behind on the heap once the cache was emptied, 1 otherwise; memory faults are the
 * sanitizers' to find.  Any input is allowed, empty included.
 *
 * The seeded mutation test of the SHX tests runs it over the test fonts; with clang it is also
 * a libFuzzer program (LLVMFuzzerTestOneInput; README, "Fuzz the file readers").
 */
#ifndef ZELRAST_RASTERIZE_SHX_FUZZ_H
#define ZELRAST_RASTERIZE_SHX_FUZZ_H

#include <cstddef>
#include <cstdint>

inline constexpr int kShxFuzzShapes = 64;

int shxFuzzFont(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#endif
