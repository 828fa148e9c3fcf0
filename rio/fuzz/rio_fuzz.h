/*
 * rio_fuzz.h - fuzz targets of the raster file library: one plain function per reader over a
 * buffer of bytes.
 *
 * A target reads the bytes as a file of its reader (or, for the CCITT target, as a coded body
 * behind four bytes that choose the width and the coding), takes every row the reader gives,
 * checks it, and releases everything.  It answers 0 when every row was a well-formed run list
 * inside the picture's columns and nothing was left behind on either heap, 1 when a check
 * failed; memory faults are the sanitizers' to find.  Any input is allowed, empty included.
 *
 * The same functions run under the seeded mutation test of the library's tests and, built with
 * clang, as libFuzzer programs (fuzz_main.cpp; the command is in the README).
 */
#ifndef ZELRAST_RIO_FUZZ_H
#define ZELRAST_RIO_FUZZ_H

#include <cstddef>
#include <cstdint>

int rioFuzzTiff(const uint8_t* data, size_t size);    /* TIFF reader, every page chosen in turn */
int rioFuzzCals(const uint8_t* data, size_t size);    /* CALS Type I */
int rioFuzzOwn(const uint8_t* data, size_t size);     /* own formats, detected; else run records */
int rioFuzzRlc(const uint8_t* data, size_t size);     /* RLC, OCE and Graphtec run-length files */
int rioFuzzPcx(const uint8_t* data, size_t size);     /* PCX */
int rioFuzzCcitt(const uint8_t* data, size_t size);   /* G3 and G4 bodies through the kernels */
int rioFuzzC4(const uint8_t* data, size_t size);      /* C4 and B4 tiled G4 files */
int rioFuzzMmr(const uint8_t* data, size_t size);     /* MMR record files */
int rioFuzzFilenet(const uint8_t* data, size_t size); /* FileNET IMG, both variants */
int rioFuzzDi(const uint8_t* data, size_t size);      /* DI G4 files */
int rioFuzzRawbitmap(const uint8_t* data, size_t size);  /* the fixed-size raw bitmap */
int rioFuzzIntergraph(const uint8_t* data, size_t size); /* Intergraph run-length and G4 */
int rioFuzzTagged(const uint8_t* data, size_t size);     /* the tagged tiled G4 container */

typedef int (*RioFuzzFunc)(const uint8_t* data, size_t size);

struct RioFuzzTarget {
    const char* name;
    RioFuzzFunc run;
};

/* Every target, by name. */
extern const RioFuzzTarget rioFuzzTargets[];
extern const int rioFuzzTargetCount;

#endif
