/*
 * fuzz_main.cpp - the libFuzzer program of one fuzz target; the build names the target
 * (ZELRAST_FUZZ_TARGET, a function over a byte buffer).  A target whose own check fails stops
 * the run like a crash, so that libFuzzer keeps the input.
 */
#include "testsupport/fuzztarget.h"

FuzzTarget ZELRAST_FUZZ_TARGET;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ZELRAST_FUZZ_TARGET(data, size)) __builtin_trap();
    return 0;
}
