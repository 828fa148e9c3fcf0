#ifndef ZELRAST_TESTSUPPORT_TESTPATHS_H
#define ZELRAST_TESTSUPPORT_TESTPATHS_H

/*
 * The paths a test program reads (its data, the support folder, the programs it runs), as the
 * macros its CMake file names with zelrast_test_paths: ZELRAST_SUPPORT_DIR expands to
 * zelrastTestPath("ZELRAST_SUPPORT_DIR").  They are absolute paths of one checkout, defined in
 * one generated file of the program, so that every other file of it compiles the same in any
 * checkout and is found in the compiler cache.  An unknown name stops the program.
 */
const char* zelrastTestPath(const char* name);

#endif
