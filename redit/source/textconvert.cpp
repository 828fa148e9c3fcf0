/*
 * textconvert.cpp - the text recognition commands of the engine: REDIT_CONVERT_TEXT,
 * REDIT_TEXT_WORD_INIT, REDIT_TEXT_WORD_SAVE and REDIT_TEXT_TOUCH_INIT.
 *
 * The recognition engine keeps the word lists and the touching-character references; the
 * commands hand it the record's fields and turn its answers into engine results.  The
 * conversion runs behind the selection prelude on a copy of the selection, with the caller's
 * callbacks wrapped so that the re-entry rule holds while they run, and the engine's two
 * pictures lent to the preview.  Built only with the text recognition library; without it the
 * rows answer their pending number.
 */
#include <cmath>

#include "ocr.h"
#include "reditstate.h"

namespace {

/* Result numbers of these commands that have no name of their own in the table of results. */
constexpr int32_t REDIT_RES_WORD_PARSE = 2;   /* a dictionary could not be read into the lists */
constexpr int32_t REDIT_RES_TOUCH_MEMORY = 1; /* the references ran out of memory */

/* The caller's callbacks (lent for the call, reditSvc.text), called through brackets that
 * apply the engine's re-entry rule: while one runs, RasterEdit refuses every code that could
 * free or change what the recognition holds. */
int reditTextThrough(int count, char** words, double* heights, double* positions, int orientation,
                     int first) {
    reditEnterCallback();
    int r = reditSvc.text.text(count, words, heights, positions, orientation, first);
    reditLeaveCallback();
    return r;
}

int reditVerifyThrough(int kind, char* label, int len, double* size, double* orientation,
                       int confidence, PreviewDrawFunc draw1, PreviewDrawFunc draw2, int* train) {
    reditEnterCallback();
    int r =
        reditSvc.text.verify(kind, label, len, size, orientation, confidence, draw1, draw2, train);
    reditLeaveCallback();
    return r;
}

int reditWordVerifyThrough(const char* recognised, const char* best, const char* proposal,
                           char* out, int len, double* orientation, int similarity,
                           PreviewDrawFunc draw1, PreviewDrawFunc draw2, int* train) {
    reditEnterCallback();
    int r = reditSvc.text.wordVerify(recognised, best, proposal, out, len, orientation, similarity,
                                     draw1, draw2, train);
    reditLeaveCallback();
    return r;
}

/* A percentage or threshold the recogniser takes as a whole number: finite and inside 32 bits. */
bool reditWholeAccepted(double v) {
    return v > -2147483649.0 && v < 2147483648.0;
}

/* The selection back into the picture, kept as the selection; when copying its tiles needs
 * memory that is not there, they are moved instead, so no pixel is lost. */
void reditPutSelectionBack(void) {
    RasterEditState& s = reditState;
    reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    if (!rastOrImage(s.curPicture, s.selPicture, 0)) rastOrImage(s.curPicture, s.selPicture, 1);
}

} // namespace

/* REDIT_CONVERT_TEXT (after the prelude): the glyphs the selection window cut go back into
 * the picture; the recogniser reads a copy of the rest of the selection and reports its
 * strings through the caller's callback.  A recognition that converted nothing,
 * failed or was cancelled puts the selection back (0); a selection that cannot be copied too
 * (27).  Otherwise the selection is erased (delraster, the erase's result) or ended (0). */
int32_t reditConvertText(void* handle) {
    const aHandleTextConvert* h = static_cast<const aHandleTextConvert*>(handle);
    RasterEditState& s = reditState;
    if (!reditWholeAccepted(h->char_alignment) || !reditWholeAccepted(h->recogthresh) ||
        !std::isfinite(h->spacesize)) {
        reditPutSelectionBack();
        return REDIT_RES_BAD_VALUE;
    }
    // A glyph the selection window cut is no text: it goes back into the picture unread (the
    // tops of letters under the window's edge once became hyphens).
    if (ocrReturnCutGlyphs(s.selPicture, s.curPicture) < 0) {
        reditPutSelectionBack();
        return REDIT_RES_MEMORY;
    }
    TPicture* copy = rastCopyImage(s.selPicture);
    if (!copy) {
        reditPutSelectionBack();
        return REDIT_RES_MEMORY;
    }
    reditSvc.text = {h->callback, h->ptrVerifyFunction, h->ptrWordVerifyFunction};
    ocrSetPreviewPictures(s.curPicture, s.selPicture);
    int converted = ocrConvertText(
        copy, int32_t(h->char_alignment), h->spacesize, h->callback ? reditTextThrough : nullptr,
        icrOrientationMaps, int32_t(h->recogthresh), h->icrflag, h->maxSpaces, h->minCharSize,
        h->maxCharSize, h->ambiguous, h->numAmbiguous,
        h->ptrVerifyFunction ? reditVerifyThrough : nullptr, h->wordflag, h->wordlowsim,
        h->wordhighsim, h->ptrWordVerifyFunction ? reditWordVerifyThrough : nullptr, h->touchflag);
    ocrSetPreviewPictures(nullptr, nullptr);
    reditSvc.text = {};
    rastFreeImage(copy);
    if (!converted) {
        reditPutSelectionBack();
        return REDIT_OK;
    }
    if (h->delraster) return reditErase(nullptr);
    reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    endSelection();
    return REDIT_OK;
}

int32_t reditTextWordInit(void* handle) {
    aHandleTextWordInit* h = static_cast<aHandleTextWordInit*>(handle);
    switch (ocrWordInit(h->dictCount, h->dictNameList, h->errorFlagList, h->trainIndex,
                        h->simFileName)) {
    case OCR_WORDS_OK:
        return REDIT_OK;
    case OCR_WORDS_UNREADABLE:
        return REDIT_RES_FILE;
    default:
        return REDIT_RES_WORD_PARSE;
    }
}

int32_t reditTextWordSave(void* handle) {
    aHandleTextWordSave* h = static_cast<aHandleTextWordSave*>(handle);
    return ocrWordSave(&h->numOfWords) ? REDIT_RES_WRITER : REDIT_OK;
}

int32_t reditTextTouchInit(void* handle) {
    const aHandleTextTouchInit* h = static_cast<const aHandleTextTouchInit*>(handle);
    switch (ocrTouchInit(h->cfgFileName, h->refFileName)) {
    case 1:
        return REDIT_RES_FILE;
    case 2:
        return REDIT_RES_TOUCH_MEMORY;
    default:
        return REDIT_OK;
    }
}
