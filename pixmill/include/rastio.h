/*
 * rastio.h - import and export of pictures through the raster file library.
 *
 * The caller opens the FILE* (binary) and closes it afterwards; these routines wrap it in a
 * library Stream, open a raster control block, move the rows and close both again on every
 * path.  Rows cross as run lists in the library's own row buffer.  Format numbers are
 * rioFormat values; 0 detects the format on reading.
 *
 * Errors go to the error cell (rast.h) under the operation's name; the library's statuses
 * are mapped by ReportRioStatus.  A read that ends early, fails in the data or is cancelled
 * returns the rows read so far with the error recorded; only running out of memory returns
 * no picture.  Export failures also append a line to "debug.out" in the current directory.
 *
 * Header info handed out by an import is a C-heap block (free it with memFree).  A block
 * handed to an export must be such a block (memAlloc), since its size travels with it; it
 * stays the caller's.
 *
 * A read costs what the file delivers: a picture whose announced size needs a large tile
 * table grows as its rows arrive and, when the file ends early, has the rows delivered.
 */
#ifndef ZELRAST_PIXMILL_RASTIO_H
#define ZELRAST_PIXMILL_RASTIO_H

#include <cstdint>
#include <cstdio>

#include "georecords.h"
#include "rio.h"
#include "tpicture.h"

/* Called after every row with the rows the operation handles and the rows done so far
 * (from 1); 0 cancels with RAST_ERR_CANCELLED. */
typedef int (*rastProgressFunc)(uint32_t total, uint32_t done);

TPicture* rastImportImage(FILE* file, int format, rastProgressFunc progress, int* inputFormat,
                          char** headerInfo, rioPageFunc pageFunc);
TPicture* rastImportScaleImage(FILE* file, int format, rastProgressFunc progress, int* inputFormat,
                               char** headerInfo, double rowDPI, double columnDPI,
                               rioPageFunc pageFunc);
int rastReadHeaderFromImageFile(FILE* file, int format, int* inputFormat, double* rows,
                                double* columns, double* columnDPI, double* rowDPI, int* code);
int rastExportImage(FILE* file, TPicture* picture, int format, char* headerInfo,
                    rastProgressFunc progress, rioAppendFunc appendFunc);
int rastExportImageWindow(FILE* file, TPicture* picture, int format, char* headerInfo,
                          rastProgressFunc progress, void* ignored, const GeoExtents* window,
                          int keepPosition);

TPicture* ImportTPicture(FILE* file, int format, rastProgressFunc progress, int* inputFormat,
                         char** headerInfo, rioPageFunc pageFunc);
TPicture* ImportScaleTPicture(FILE* file, int format, rastProgressFunc progress, int* inputFormat,
                              char** headerInfo, int refuse, double rowDPI, double columnDPI,
                              int ignoredA, int ignoredB, rioPageFunc pageFunc);
TPicture* ImportRotateTPicture(TPicture* picture, int angle);
int ExportTPicture(FILE* file, TPicture* picture, int format, char* headerInfo,
                   rastProgressFunc progress, rioAppendFunc appendFunc);
int ExportTPictureWindow(FILE* file, TPicture* picture, int format, char* headerInfo,
                         rastProgressFunc progress, rioAppendFunc appendFunc, int firstRow,
                         int firstColumn, int lastRow, int lastColumn, int keepPosition);

/* Records the error code for a library status under the name; 0 and RIO_EOP record nothing.
 * Returns the code (0 for none). */
int ReportRioStatus(int status, const char* name);

#endif
