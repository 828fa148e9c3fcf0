/*
 * textverify.h - the verify callbacks of text recognition and the word verification dialog
 * library ZELDLG24 bound to them.
 *
 * The engine asks about doubtful characters (PluginTextVerify) and words (PluginWordVerify);
 * both show the dialog's export RastStartDialog, translating the engine's 8-bit texts and
 * pixel sizes into the dialog's wide texts and drawing units and back.  PluginTextId gives the
 * dialog library and the text settings library the texts of their controls from the dialog
 * prompt table.  The plug-in links ZELDLG24 at load time: without it the plug-in does not load.
 */
#ifndef ZELRAST_TEXTRECOG_TEXTVERIFY_H
#define ZELRAST_TEXTRECOG_TEXTVERIFY_H

#include "ocrcallbacks.h"

#include <cstdint>

// The dialog's three colours, red, green, blue: the first preview layer's runs, the
// background, the second layer's runs.
struct VerifyColour {
    int32_t red, green, blue;
};
extern const VerifyColour kVerifyColours[3];

// A control or message id and the dialog prompt that gives its text.
struct TextIdPair {
    int32_t id, prompt;
};
extern const TextIdPair kTextIdPairs[88];

// The dialog prompt of the first pair with the id; null when no pair has it.  The text
// belongs to the prompt table.
const wchar_t* PluginTextId(int id);

// A doubtful character: size in pixels on entry and on return.  The dialog's result: 1 OK,
// below 0 Ignore, 0 Cancel (also for a text that cannot be converted either way).
int PluginTextVerify(int kind, char* text, int len, double* size, double* orientation,
                     int confidence, PreviewDrawFunc draw1, PreviewDrawFunc draw2, int* train);

// A doubtful word: the proposal is shown; out receives the dialog's text (the proposal on
// Ignore, with train 0).  The dialog's result, or 0 when a text cannot be converted.
int PluginWordVerify(const char* recognised, const char* best, const char* proposal, char* out,
                     int len, double* orientation, int similarity, PreviewDrawFunc draw1,
                     PreviewDrawFunc draw2, int* train);

// RastStartDialog of ZELDLG24, its 23 arguments passed on unchanged.
int32_t StartVerifyDialog(void* parent, int32_t kind, int32_t buttonMode, wchar_t* text,
                          int32_t len, double* size, double* orientation, int32_t confidence,
                          int32_t red1, int32_t green1, int32_t blue1, int32_t redBack,
                          int32_t greenBack, int32_t blueBack, int32_t red2, int32_t green2,
                          int32_t blue2, PreviewDrawFunc draw1, PreviewDrawFunc draw2,
                          int32_t* done, int32_t* train, int32_t* unchanged, TextIdFunc textId);

#endif
