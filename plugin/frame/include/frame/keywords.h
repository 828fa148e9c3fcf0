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

// Tables with fixed names (file formats, sheet sizes, angles).
extern const KeywordEntry g_kwReadFormats[];
extern const KeywordEntry g_kwSaveExtensions[];
extern const KeywordEntry g_kwQuarterTurns[];
extern const KeywordEntry g_kwOutputFormats[];
extern const KeywordEntry g_kwSheetSizes[];
extern const KeywordEntry g_kwRotations[];

// Tables named by main prompts, each with its end row.  They are part of the frame's state
// (FrameState) because their names point into the main prompt table: a fresh load holds the
// values and null names.
struct PromptKeywordTables {
    KeywordEntry colors[16 + 1];
    KeywordEntry speckleOptions[4 + 1];
    KeywordEntry flipOptions[4 + 1];
    KeywordEntry snapModes[10 + 1];
    KeywordEntry convertChoiceA[3 + 1];
    KeywordEntry arrayTypes[2 + 1];
    KeywordEntry cutOptions[4 + 1];
    KeywordEntry fileOrBuffer[4 + 1];
    KeywordEntry pasteOptions[3 + 1];
    KeywordEntry entityKinds[33 + 1];
    KeywordEntry selectionOptions[31 + 1];
    KeywordEntry unusedChoice[4 + 1];
    KeywordEntry outputChoice1[4 + 1];
    KeywordEntry outputChoice2[4 + 1];
    KeywordEntry configKeys[82 + 1];
    KeywordEntry yesNo[4 + 1];
    KeywordEntry exitChoice2[2 + 1];
    KeywordEntry exitChoice3[3 + 1];
    KeywordEntry exitChoice4[4 + 1];
    KeywordEntry convertChoiceB[2 + 1];
    KeywordEntry convertChoiceC[2 + 1];
    KeywordEntry convertChoiceD[2 + 1];
    KeywordEntry exitOnly[1 + 1];
    KeywordEntry exitOnly2[1 + 1];
};
// The tables of a fresh load: values and end rows in place, names null.
PromptKeywordTables LoadedKeywordTables();

// The prompt-named tables under the names the rest of the plug-in uses.
extern decltype(PromptKeywordTables::colors)& g_kwColors;
extern decltype(PromptKeywordTables::speckleOptions)& g_kwSpeckleOptions;
extern decltype(PromptKeywordTables::flipOptions)& g_kwFlipOptions;
extern decltype(PromptKeywordTables::snapModes)& g_kwSnapModes;
extern decltype(PromptKeywordTables::convertChoiceA)& g_kwConvertChoiceA;
extern decltype(PromptKeywordTables::arrayTypes)& g_kwArrayTypes;
extern decltype(PromptKeywordTables::cutOptions)& g_kwCutOptions;
extern decltype(PromptKeywordTables::fileOrBuffer)& g_kwFileOrBuffer;
extern decltype(PromptKeywordTables::pasteOptions)& g_kwPasteOptions;
extern decltype(PromptKeywordTables::entityKinds)& g_kwEntityKinds;
extern decltype(PromptKeywordTables::selectionOptions)& g_kwSelectionOptions;
extern decltype(PromptKeywordTables::unusedChoice)& g_kwUnusedChoice;
extern decltype(PromptKeywordTables::outputChoice1)& g_kwOutputChoice1;
extern decltype(PromptKeywordTables::outputChoice2)& g_kwOutputChoice2;
extern decltype(PromptKeywordTables::configKeys)& g_configKeys;
extern decltype(PromptKeywordTables::yesNo)& g_kwYesNo;
extern decltype(PromptKeywordTables::exitChoice2)& g_kwExitChoice2;
extern decltype(PromptKeywordTables::exitChoice3)& g_kwExitChoice3;
extern decltype(PromptKeywordTables::exitChoice4)& g_kwExitChoice4;
extern decltype(PromptKeywordTables::convertChoiceB)& g_kwConvertChoiceB;
extern decltype(PromptKeywordTables::convertChoiceC)& g_kwConvertChoiceC;
extern decltype(PromptKeywordTables::convertChoiceD)& g_kwConvertChoiceD;
extern decltype(PromptKeywordTables::exitOnly)& g_kwExitOnly;
extern decltype(PromptKeywordTables::exitOnly2)& g_kwExitOnly2;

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
