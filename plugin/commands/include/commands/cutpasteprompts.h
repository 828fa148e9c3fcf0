/*
 * cutpasteprompts.h - the main prompts that GCUT, GPASTE, GCREATE and GSAVE add.
 *
 * One row per prompt: X(constant, number, use), with use in the words of the signature table
 * beside the prompt source (kova.sig).  A test checks every row against the shipped source.
 */
#ifndef ZELRAST_COMMANDS_CUTPASTEPROMPTS_H
#define ZELRAST_COMMANDS_CUTPASTEPROMPTS_H

/* Holds the prompt numbers as one list that takes a macro X and applies it to each row, so whoever
   expands it decides what a row turns into. The enum below is one such expansion and reads only
   the constant and the number; the use text stays available to other expansions. Numbers are
   written out, so moving a row changes no value. Each row but the last must end in a backslash, or
   the list stops there. */
#define CUTPASTE_MAIN_PROMPTS(X)                                                                   \
    X(kPromptCreateDpiHigh, 60, "")                                                                \
    X(kPromptCreateDpiSlow, 61, "")                                                                \
    X(kPromptPasting, 81, "format s")                                                              \
    X(kPromptCutFirstCorner, 92, "")                                                               \
    X(kPromptFirstCornerAt, 93, "format ff")                                                       \
    X(kPromptWindowOtherCorner, 94, "")                                                            \
    X(kPromptCreateDpi, 98, "format d")                                                            \
    X(kPromptPasteTransform, 126, "")                                                              \
    X(kPromptCutModeCut, 127, "")                                                                  \
    X(kPromptCutModeCopy, 128, "")                                                                 \
    X(kPromptPasteInsertion, 131, "format ff")                                                     \
    X(kPromptPasteTransformKeywords, 143, "")                                                      \
    X(kPromptCutModeKeywords, 144, "")                                                             \
    X(kPromptFileOrBufferKeywords, 618, "")                                                        \
    X(kPromptCutToFile, 619, "")                                                                   \
    X(kPromptPasteFromFile, 620, "")                                                               \
    X(kPromptCreatedSaveName, 861, "")                                                             \
    X(kPromptCreatedFileBase, 870, "")                                                             \
    X(kPromptCutEmpty, 1032, "")

/* Drops the use column and ends in a comma, which an enumerator list allows after its last entry:
   the row for 81 becomes "kPromptPasting = 81,". */
#define CUTPASTE_PROMPT_ENUMERATOR(constant, number, use) constant = number,
/* Being unscoped with int beneath, the constants convert to int without a cast, but their names
   land in the including scope and must be unique there. A repeated name fails to compile; a
   repeated number does not. */
enum CutPastePrompt : int { CUTPASTE_MAIN_PROMPTS(CUTPASTE_PROMPT_ENUMERATOR) };
#undef CUTPASTE_PROMPT_ENUMERATOR

#endif
