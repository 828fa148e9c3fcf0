/*
 * promptids.h - the main prompts that the image bridge names.
 *
 * One row per prompt: X(constant, number, use), with use in the words of the signature
 * table beside the prompt source (kova.sig): "" a plain text, "name" a host identifier,
 * "format ARGS" a printf format taking ARGS.  A test checks every row against the shipped
 * source.
 */
#ifndef ZELRAST_BRIDGE_PROMPTIDS_H
#define ZELRAST_BRIDGE_PROMPTIDS_H

#define BRIDGE_MAIN_PROMPTS(X)                                                                     \
    X(kPromptCloseAllImages, 59, "")                                                               \
    X(kPromptCloseAllQuestion, 64, "")                                                             \
    X(kPromptRasterExtents, 75, "format ffff")                                                     \
    X(kPromptImageSaved, 78, "format s")                                                           \
    X(kPromptImagesMustClose, 89, "")                                                              \
    X(kPromptYesNoKeywords, 134, "")                                                               \
    X(kPromptBurnAllQuestion, 597, "")                                                             \
    X(kPromptQuestionSuffix, 662, "format ss")                                                     \
    X(kPromptNoActiveImage, 786, "")

#define BRIDGE_PROMPT_ENUMERATOR(constant, number, use) constant = number,
enum BridgePrompt : int { BRIDGE_MAIN_PROMPTS(BRIDGE_PROMPT_ENUMERATOR) };
#undef BRIDGE_PROMPT_ENUMERATOR

#endif
