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

// Tables named by main prompts: X(member, name, rows), the table's field in
// PromptKeywordTables, the name the plug-in uses for it and its rows before the end row.
// They are part of the frame's state (FrameState) because their names point into the main
// prompt table: a fresh load holds the values and end rows and null names.
#define FRAME_PROMPT_KEYWORD_TABLES(X)                                                             \
    X(colors, g_kwColors, 16)                                                                      \
    X(speckleOptions, g_kwSpeckleOptions, 4)                                                       \
    X(flipOptions, g_kwFlipOptions, 4)                                                             \
    X(snapModes, g_kwSnapModes, 10)                                                                \
    X(convertChoiceA, g_kwConvertChoiceA, 3)                                                       \
    X(arrayTypes, g_kwArrayTypes, 2)                                                               \
    X(cutOptions, g_kwCutOptions, 4)                                                               \
    X(fileOrBuffer, g_kwFileOrBuffer, 4)                                                           \
    X(pasteOptions, g_kwPasteOptions, 3)                                                           \
    X(entityKinds, g_kwEntityKinds, 33)                                                            \
    X(selectionOptions, g_kwSelectionOptions, 31)                                                  \
    X(unusedChoice, g_kwUnusedChoice, 4)                                                           \
    X(outputChoice1, g_kwOutputChoice1, 4)                                                         \
    X(outputChoice2, g_kwOutputChoice2, 4)                                                         \
    X(configKeys, g_configKeys, 82)                                                                \
    X(yesNo, g_kwYesNo, 4)                                                                         \
    X(exitChoice2, g_kwExitChoice2, 2)                                                             \
    X(exitChoice3, g_kwExitChoice3, 3)                                                             \
    X(exitChoice4, g_kwExitChoice4, 4)                                                             \
    X(convertChoiceB, g_kwConvertChoiceB, 2)                                                       \
    X(convertChoiceC, g_kwConvertChoiceC, 2)                                                       \
    X(convertChoiceD, g_kwConvertChoiceD, 2)                                                       \
    X(exitOnly, g_kwExitOnly, 1)                                                                   \
    X(exitOnly2, g_kwExitOnly2, 1)

#define FRAME_KEYWORD_MEMBER(member, name, rows) KeywordEntry member[rows + 1];
struct PromptKeywordTables {
    FRAME_PROMPT_KEYWORD_TABLES(FRAME_KEYWORD_MEMBER)
};
#undef FRAME_KEYWORD_MEMBER
// The tables of a fresh load: values and end rows in place, names null.
PromptKeywordTables LoadedKeywordTables();

#define FRAME_KEYWORD_ALIAS(member, name, rows) extern decltype(PromptKeywordTables::member)& name;
FRAME_PROMPT_KEYWORD_TABLES(FRAME_KEYWORD_ALIAS)
#undef FRAME_KEYWORD_ALIAS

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
