/*
 * textline.h - the line reader the text files of the recognition share.
 */
#ifndef ZELRAST_OCR_TEXTLINE_H
#define ZELRAST_OCR_TEXTLINE_H

#include <cstdio>

/* Reads one line of at most size - 1 characters without its end of line ("\n" or "\r\n").
 * The rest of a longer line is dropped, so it cannot pose as a line of its own.  0 at the
 * end of the file. */
int ocrReadLine(FILE* f, char* line, int size);

#endif
