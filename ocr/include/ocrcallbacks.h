/*
 * ocrcallbacks.h - the callback types of the text recognition, shared by the recognition
 * engine, the raster edit engine's text-conversion records and the word verification dialog.
 *
 * Types only: a caller includes this header without linking the recognition library.
 */
#ifndef ZELRAST_OCR_OCRCALLBACKS_H
#define ZELRAST_OCR_OCRCALLBACKS_H

#include <cstdint>

/* One horizontal run x0..x1 inclusive on row y of a preview canvas. */
typedef void (*DrawRunFunc)(int32_t x0, int32_t x1, int32_t y);
/* Draws one layer of a character preview of width x height through the run function. */
typedef int32_t (*PreviewDrawFunc)(int32_t width, int32_t height, DrawRunFunc run);
/* Recognised words of one search orientation. */
typedef int (*callbackTextString)(int count, char** words, double* heights, double* positions,
                                  int orientation, int first);
/* Verification of a doubtful character. */
typedef int (*TextVerifyFunc)(int kind, char* label, int len, double* size, double* orientation,
                              int confidence, PreviewDrawFunc draw1, PreviewDrawFunc draw2,
                              int* train);
/* Verification of a doubtful word. */
typedef int (*WordVerifyFunc)(const char* recognised, const char* best, const char* proposal,
                              char* out, int len, double* orientation, int similarity,
                              PreviewDrawFunc draw1, PreviewDrawFunc draw2, int* train);
/* The text of a dialog control or message by its id; null when there is none. The text
   belongs to the caller. */
typedef const wchar_t* (*TextIdFunc)(int id);

#endif
