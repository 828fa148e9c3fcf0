/*
 * configread.h - what the configuration reader shares with the rules of its keys.
 */
#ifndef ZELRAST_FRAME_CONFIGREAD_H
#define ZELRAST_FRAME_CONFIGREAD_H

#include "frame/config.h"

// The state of one read of the file.
struct CfgRead {
    ImageRecord* rec;
    const KeywordEntry* colors;
    const KeywordEntry* saveExtensions;
    const KeywordEntry* readFormats;
    const KeywordEntry* keys;
    const KeywordEntry* sheetSizes;
    const KeywordEntry* outputChoice1;
    const KeywordEntry* outputChoice2;
    const KeywordEntry* outputFormats;
    const KeywordEntry* yesNo;
    const KeywordEntry* rotations;
    TextConfiguration* text; // the text-recognition keys
    int penCounter;          // next penTable entry that a pen line fills
    int outOfMemory;         // set when an allocation failed; the read stops
};

// Applies configuration key `index` (0..83) with its value (trimmed, not empty; rules that
// upper-case it do so in place).  key is the normalised key of the line.  1 when the value
// was good; 0 when it was bad (the key's fallback is stored and the caller reports the line)
// or memory ran out (outOfMemory is set).
int cfgApplyKey(CfgRead* c, int index, const wchar_t* key, wchar_t* value);

#endif
