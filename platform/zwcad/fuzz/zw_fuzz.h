/*
 * zw_fuzz.h - fuzz targets of the CAD host's readers of outside files (testsupport/
 * fuzztarget.h), one per reader; a reader that refuses the bytes does so with its error.
 */
#ifndef ZELRAST_ZW_FUZZ_H
#define ZELRAST_ZW_FUZZ_H

#include "testsupport/fuzztarget.h"

/* A drawing opened as DXF and, where it opens, saved in its own format: the save must
 * succeed and the saved file reopen. */
FuzzTarget zwFuzzDxf;
/* A picture through the imaging library's codecs (PNG, JFIF, BMP, PCX, TGA, TIFF, CALS; found
 * from the content): the header, then every row of a picture of at most 64 MiB. */
FuzzTarget zwFuzzImage;
/* A dialog-definition file: every dialog's tile tree must hold together. */
FuzzTarget zwFuzzDcl;
/* The registry store file: listed, read value by value, then changed (which rewrites it); the
 * rewritten store must hold what the first held and the change. */
FuzzTarget zwFuzzRegistry;

#endif
