/*
 * fuzz_main.cpp - one libFuzzer program per fuzz target of the raster file library; the build
 * names the target (ZELRAST_FUZZ_TARGET).  A target that finds a malformed row or a leak
 * stops the run like a crash, so that libFuzzer keeps the input.
 */
#include "rio_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ZELRAST_FUZZ_TARGET(data, size)) __builtin_trap();
    return 0;
}
