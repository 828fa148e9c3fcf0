/*
 * keywords.h - keyword tables: rows {name, value} ended by a row whose name is null.
 *
 * Most names are main prompts, filled in by SetKeywordNames once the main prompt table is
 * loaded, so keywords follow the language of the prompt file; a few tables hold fixed names
 * (file formats, sheet sizes, angles).  The end row's value answers a text that no row
 * holds: -1, except frame().keywords.selectionOptions (19) and g_kwRotations (0).  Lookups scan
 * from the first row, so where rows share a value KeywordName answers the first of them.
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

// Tables named by main prompts: X(member, rows), the table's field in PromptKeywordTables
// (reached as frame().keywords.member) and its rows before the end row.
// They are part of the frame's state (FrameState) because their names point into the main
// prompt table: a fresh load holds the values and end rows and null names.
#define FRAME_PROMPT_KEYWORD_TABLES(X)                                                             \
    X(colors, 16)                                                                                  \
    X(speckleOptions, 4)                                                                           \
    X(flipOptions, 4)                                                                              \
    X(snapModes, 10)                                                                               \
    X(convertChoiceA, 3)                                                                           \
    X(arrayTypes, 2)                                                                               \
    X(cutOptions, 4)                                                                               \
    X(fileOrBuffer, 4)                                                                             \
    X(pasteOptions, 3)                                                                             \
    X(entityKinds, 33)                                                                             \
    X(selectionOptions, 31)                                                                        \
    X(unusedChoice, 4)                                                                             \
    X(outputChoice1, 4)                                                                            \
    X(outputChoice2, 4)                                                                            \
    X(configKeys, 82)                                                                              \
    X(yesNo, 4)                                                                                    \
    X(exitChoice2, 2)                                                                              \
    X(exitChoice3, 3)                                                                              \
    X(exitChoice4, 4)                                                                              \
    X(convertChoiceB, 2)                                                                           \
    X(convertChoiceC, 2)                                                                           \
    X(convertChoiceD, 2)                                                                           \
    X(exitOnly, 1)                                                                                 \
    X(exitOnly2, 1)

#define FRAME_KEYWORD_MEMBER(member, rows) KeywordEntry member[rows + 1];
struct PromptKeywordTables {
    FRAME_PROMPT_KEYWORD_TABLES(FRAME_KEYWORD_MEMBER)
};
#undef FRAME_KEYWORD_MEMBER
// The tables of a fresh load: values and end rows in place, names null.
PromptKeywordTables LoadedKeywordTables();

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
