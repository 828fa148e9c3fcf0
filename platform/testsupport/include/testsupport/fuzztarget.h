/*
 * fuzztarget.h - what a fuzz target is: a plain function over a buffer of bytes that hands
 * them to one reader of outside files.  The same function runs under the seeded mutation test
 * of its library's tests (fuzzdriver.h) and, built with clang, as a libFuzzer program
 * (fuzz_main.cpp; README, "Fuzz the file readers").
 *
 * A target answers 0 when the reader took or refused the bytes and its own checks held, 1
 * when a check failed; memory faults are the sanitizers' to find.  Any input is allowed, empty
 * included.  A target leaves the reader's state as it found it.
 */
#ifndef ZELRAST_TESTSUPPORT_FUZZTARGET_H
#define ZELRAST_TESTSUPPORT_FUZZTARGET_H

#include <cstddef>
#include <cstdint>

// Declares a target: `FuzzTarget name;`.
using FuzzTarget = int(const uint8_t* data, size_t size);

#endif
