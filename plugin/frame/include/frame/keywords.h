/*
 * keywords.h - keyword tables: rows {name, value} ended by a row whose name is null.
 *
 * Most names are main prompts, filled in by SetKeywordNames once the main prompt table is
 * loaded, so keywords follow the language of the prompt file; a few tables hold fixed names
 * (file formats, sheet sizes, angles).  The end row's value answers a text that no row
 * holds: -1, except g_kwSelectionOptions (19) and g_kwRotations (0).  Lookups scan from the
 * first row, so where rows share a value KeywordName answers the first of them.
 */
#ifndef ZELRAST_FRAME_KEYWORDS_H
#define ZELRAST_FRAME_KEYWORDS_H

#include <cstdint>

struct KeywordEntry {
    const wchar_t* name;
    int32_t value;
};

extern KeywordEntry g_kwColors[];
extern KeywordEntry g_kwReadFormats[];
extern KeywordEntry g_kwSaveExtensions[];
extern KeywordEntry g_kwSpeckleOptions[];
extern KeywordEntry g_kwFlipOptions[];
extern KeywordEntry g_kwSnapModes[];
extern KeywordEntry g_kwConvertChoiceA[];
extern KeywordEntry g_kwArrayTypes[];
extern KeywordEntry g_kwQuarterTurns[];
extern KeywordEntry g_kwCutOptions[];
extern KeywordEntry g_kwFileOrBuffer[];
extern KeywordEntry g_kwPasteOptions[];
extern KeywordEntry g_kwEntityKinds[];
extern KeywordEntry g_kwSelectionOptions[];
extern KeywordEntry g_configKeys[];
extern KeywordEntry g_kwOutputFormats[];
extern KeywordEntry g_kwUnusedChoice[];
extern KeywordEntry g_kwSheetSizes[];
extern KeywordEntry g_kwOutputChoice1[];
extern KeywordEntry g_kwOutputChoice2[];
extern KeywordEntry g_kwYesNo[];
extern KeywordEntry g_kwRotations[];
extern KeywordEntry g_kwExitChoice2[];
extern KeywordEntry g_kwExitChoice3[];
extern KeywordEntry g_kwExitChoice4[];
extern KeywordEntry g_kwConvertChoiceB[];
extern KeywordEntry g_kwConvertChoiceC[];
extern KeywordEntry g_kwConvertChoiceD[];
extern KeywordEntry g_kwExitOnly[];
extern KeywordEntry g_kwExitOnly2[];

// Fills the prompt-named rows from the main prompt table, and "Obsolete" for key 59.
void SetKeywordNames();

// The value of the first row whose name equals text exactly, else the end row's value.
int FindKeyword(const KeywordEntry* table, const wchar_t* text);
// The same for an upper-cased copy of text.
int FindKeywordUpper(const KeywordEntry* table, const wchar_t* text);
// The name of the first row with that value; null when none has it.  Callers that format
// the name print the number instead when it is null.
const wchar_t* KeywordName(const KeywordEntry* table, int value);

#endif
