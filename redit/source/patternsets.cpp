/*
 * patternsets.cpp - the pattern-set commands of the character classifier:
 * REDIT_TEXT_ICR_INIT, REDIT_TEXT_ICR_OPEN, REDIT_TEXT_ICR_TRAIN, REDIT_TEXT_ICR_SAVE and
 * REDIT_TEXT_ICR_CLOSE, and the review of the trainable sets, REDIT_TRAIN_TEXT.
 *
 * The classifier owns the list of open sets and the search orientations; the commands hand it
 * the record's fields and turn its answers into engine results.  Built only with the text
 * recognition library; without it the rows answer their pending number.
 */
#include "icr.h"
#include "ocr.h"
#include "reditstate.h"

int32_t reditIcrInit(void* handle) {
    const aHandleICRInit* h = static_cast<const aHandleICRInit*>(handle);
    /* The record carries the angles as unsigned words; the classifier reads them as the
     * signed degrees they are. */
    const int16_t* angles = reinterpret_cast<const int16_t*>(h->orientations);
    return icrInit(angles, h->numOfOrients) ? REDIT_OK : REDIT_RES_LIBRARY;
}

int32_t reditIcrOpen(void* handle) {
    aHandleICROpen* h = static_cast<aHandleICROpen*>(handle);
    return icrOpen(h->loadAnyFile, h->fileName, &h->fileID, &h->numOfChars, &h->errorCode,
                   &icrPatternSets);
}

int32_t reditIcrTrain(void* handle) {
    const aHandleICRTrain* h = static_cast<const aHandleICRTrain*>(handle);
    return icrTrain(h->fileID, h->trainOn, icrPatternSets) ? REDIT_OK : REDIT_RES_LIBRARY;
}

int32_t reditIcrSave(void* handle) {
    aHandleICRSave* h = static_cast<aHandleICRSave*>(handle);
    return icrSave(h->fileName, h->fileID, &h->numOfChars, icrPatternSets);
}

int32_t reditIcrClose(void* handle) {
    aHandleICRClose* h = static_cast<aHandleICRClose*>(handle);
    return icrClose(&h->fileID, &icrPatternSets) ? REDIT_OK : REDIT_RES_LIBRARY;
}

int32_t reditTrainText(void* handle) {
    const aHandleTextTrain* h = static_cast<const aHandleTextTrain*>(handle);
    /* The review's only failure (a pattern that cannot be released) is reported by the
     * recognition engine itself; the command answers 0 whatever happens. */
    ocrTrainText(h->numOrients, h->SearchOrientations, h->numChars, h->SearchChars,
                 h->ptrVerifyFunction);
    return REDIT_OK;
}
