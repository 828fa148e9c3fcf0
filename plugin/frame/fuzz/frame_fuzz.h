/*
 * frame_fuzz.h - fuzz targets of the plug-in frame's readers of outside files: the
 * configuration file and the prompt tables, one plain function each over a buffer of bytes,
 * run by the seeded mutation test of the frame's tests and, built with clang, as the
 * libFuzzer programs fuzz_config and fuzz_prompts (README, "Fuzz the file readers").
 *
 * Each answers 0 when the reader took or refused the bytes and its own checks held, 1 when a
 * check failed; memory faults are the sanitizers' to find.  Any input is allowed.
 */
#ifndef ZELRAST_FRAME_FUZZ_H
#define ZELRAST_FRAME_FUZZ_H

#include <cstddef>
#include <cstdint>

/* The bytes as "zelrast.cfg" on the support path of a host whose plug-in state holds the
 * built prompt tables: the read must finish (it stops only when memory runs out) and leave
 * finite lengths. */
int frameFuzzConfig(const uint8_t* data, size_t size);
/* The bytes as a prompt file: every text of a table within its 1024 bytes, the list closed
 * by a null, every number asked for answered. */
int frameFuzzPrompts(const uint8_t* data, size_t size);

#endif
