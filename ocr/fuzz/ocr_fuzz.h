/*
 * ocr_fuzz.h - fuzz targets of the recognition data files (testsupport/fuzztarget.h), one per
 * reader.  Each leaves the reader's tables as it found them empty or at their defaults.
 */
#ifndef ZELRAST_OCR_FUZZ_H
#define ZELRAST_OCR_FUZZ_H

#include "testsupport/fuzztarget.h"

/* A pattern file opened as a set of any type, saved and reopened: the same count. */
FuzzTarget ocrFuzzPatterns;
/* A reference file read as the touching-character references and as their parameters; a
 * probe is then cut against what was read. */
FuzzTarget ocrFuzzReferences;
/* A word list read into the main lists and a named list, written and read again: the second
 * writing is the first. */
FuzzTarget ocrFuzzWordList;
/* A cost file applied, then a few distances taken: each in [0, LEX_NO_DISTANCE]. */
FuzzTarget ocrFuzzCosts;

#endif
