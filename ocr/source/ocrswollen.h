/*
 * ocrswollen.h - the glyphs of a dark copy's typewritten rows read again thinned
 * (ocrswollen.cpp).
 */
#ifndef ZELRAST_OCR_OCRSWOLLEN_H
#define ZELRAST_OCR_OCRSWOLLEN_H

#include "ocrwordpriv.h"

#include <cstdint>

/* Peels a pixel from each end of every run of ink across and down the w x h mask (one byte a
 * pixel, nonzero ink) into out; a run of 2 pixels or less keeps its ends, so a stroke at its
 * thinnest stays.  Whether any pixel was peeled. */
bool ocrThinGlyph(const uint8_t* ink, int32_t w, int32_t h, uint8_t* out);

/* In a page's typewritten rows whose strokes swelled (their sure small letters' weight above
 * what the faces weigh scanned or by fax; a row too short to weigh, the page's weighed rows'),
 * reads a blob read as a period or comma, in the small letters' band and standing on the
 * baseline, again thinned among the small letters, and takes that reading where it is sure;
 * reads a glyph read S whose top is a 5's flat bar again as 5.  Upright rows only; false after
 * ocrFail. */
bool ocrThinSwollenRows(OcrPair* pairs, int32_t n, int32_t orientation, const OcrCells& page);

#endif
