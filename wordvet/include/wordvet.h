// wordvet.h - the exports of the word verification dialog library ZELDLG24.
//
// RastStartDialog (ordinal 1; on Linux the name stands for the ordinal) shows one recognised
// word or character with its preview, drawn by the caller's preview functions, and lets the
// user confirm or correct the text, the size and the orientation, answer whether it is to be
// trained, and leave with OK, Ignore or Cancel. The library keeps nothing from one call to the
// next: its texts come from the caller's text callback, the colours and the preview from the
// arguments.
//
// Results: 1 OK, -1 Ignore, 0 Cancel, the dialog closed otherwise, an exception while it ran,
// or both preview functions null (nothing is shown then). Only result 1 writes through the
// pointers: size, orientation, done (always 1), train (1 when Yes is checked), unchanged (1
// when the word came back as it went in, within length units, else 0 and the edited word
// copied over word, the rest of the first length units zeros, word[length] ending it).
//
// length counts wchar_t units of word, at most 83: a longer length is taken as 83, a negative
// one as 0. word holds length + 1 units at least. A null word shows an empty field, and a null
// cell is neither read (0 is shown) nor written. The colours are red, green and blue, the low byte
// of each used: the first preview layer's pen, the preview's background, the second layer's pen.
//
// For headless runs: when the environment variable ZELDLG24_PREVIEW_DIR names a folder, the
// preview as first painted (528 x 201 pixels) is written there as "preview-N.png", N counting
// the previews the process wrote, from 1.
#ifndef ZELRAST_WORDVET_WORDVET_H
#define ZELRAST_WORDVET_WORDVET_H

#include "ocrcallbacks.h"
#include "zwwin.h"

#include <cstdint>

extern "C" {

int32_t RastStartDialog(HWND parent, int32_t kind, int32_t buttonMode, wchar_t* word,
                        int32_t length, double* size, double* orientation, int32_t confidence,
                        int32_t red1, int32_t green1, int32_t blue1, int32_t redBack,
                        int32_t greenBack, int32_t blueBack, int32_t red2, int32_t green2,
                        int32_t blue2, PreviewDrawFunc draw1, PreviewDrawFunc draw2, int32_t* done,
                        int32_t* train, int32_t* unchanged, TextIdFunc textId);

// Ordinal 2: answers 1.
int32_t dummyfunction(void);
}

// The export's type, for callers that bind it at run time.
typedef int32_t (*RastStartDialogFunc)(HWND, int32_t, int32_t, wchar_t*, int32_t, double*, double*,
                                       int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                       int32_t, int32_t, int32_t, int32_t, PreviewDrawFunc,
                                       PreviewDrawFunc, int32_t*, int32_t*, int32_t*, TextIdFunc);

#endif
