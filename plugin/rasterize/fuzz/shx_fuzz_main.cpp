/*
 * shx_fuzz_main.cpp - what the libFuzzer program of the SHX font code adds to the target: a
 * host session for the messages the reader prints, opened once before the first input.
 */
#include "shx_fuzz.h"
#include "zwhost_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static HostSession host;
    return 0;
}
