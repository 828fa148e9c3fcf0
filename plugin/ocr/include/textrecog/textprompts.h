/*
 * textprompts.h - the main and dialog prompts that text recognition names (the selection
 * keywords and "Processing the raster..." are the image bridge's).
 *
 * One row per prompt: X(constant, number, use), with use in the words of the signature
 * tables beside the prompt sources (kova.sig, kovadlg.sig).  The texts of the controls that
 * the two dialog libraries ask for by id are listed in kTextIdPairs (textverify.h).
 */
#ifndef ZELRAST_TEXTRECOG_TEXTPROMPTS_H
#define ZELRAST_TEXTRECOG_TEXTPROMPTS_H

#define TEXT_MAIN_PROMPTS(X)                                                                       \
    X(kPromptTextNotConverted, 27, "") /* a text the dialog cannot show */                         \
    X(kPromptTextNoTrainableFile, 654, "")                                                         \
    X(kPromptTextNoPatternFiles, 736, "")

#define TEXT_DIALOG_PROMPTS(X)                                                                     \
    X(kDlgPromptTrainNoMemory, 12, "")                                                             \
    X(kDlgPromptIcrUnreadable, 33, "format s")                                                     \
    X(kDlgPromptIcrDamaged, 34, "format s")                                                        \
    X(kDlgPromptSaveTrained, 35, "format s")

#define TEXT_PROMPT_ENUMERATOR(constant, number, use) constant = number,
enum TextMainPrompt : int { TEXT_MAIN_PROMPTS(TEXT_PROMPT_ENUMERATOR) };
enum TextDialogPrompt : int { TEXT_DIALOG_PROMPTS(TEXT_PROMPT_ENUMERATOR) };
#undef TEXT_PROMPT_ENUMERATOR

#endif
