/*
 * textconvert.cpp - the text recognition commands of the engine: REDIT_TEXT_WORD_INIT,
 * REDIT_TEXT_WORD_SAVE and REDIT_TEXT_TOUCH_INIT.
 *
 * The recognition engine keeps the word lists and the touching-character references; the
 * commands hand it the record's fields and turn its answers into engine results.  Built only
 * with the text recognition library; without it the rows answer their pending number.
 */
#include "ocr.h"
#include "reditstate.h"

namespace {

/* Result numbers of these commands that have no name of their own in the table of results. */
constexpr int32_t REDIT_RES_WORD_PARSE = 2;   /* a dictionary could not be read into the lists */
constexpr int32_t REDIT_RES_TOUCH_MEMORY = 1; /* the references ran out of memory */

} // namespace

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
