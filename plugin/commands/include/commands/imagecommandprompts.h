/*
 * imagecommandprompts.h - the main prompts that the image command bodies name and no header
 * below them defines (the window corners and the selection keywords come from the image
 * bridge's selectionprompts.h, the working message from its convertprompts.h, the
 * not-available text from the frame).
 *
 * One row per prompt: X(constant, number, use), with use in the words of the signature
 * table beside the prompt source (kova.sig).  A test checks every row against the shipped
 * source.
 */
#ifndef ZELRAST_COMMANDS_IMAGECOMMANDPROMPTS_H
#define ZELRAST_COMMANDS_IMAGECOMMANDPROMPTS_H

#define IMAGECOMMAND_MAIN_PROMPTS(X)                                                               \
    X(kPromptReflectDefault, 111, "")                                                              \
    X(kPromptSkewAngle, 114, "format f")                                                           \
    X(kPromptSpeckleSize, 115, "format f")                                                         \
    X(kPromptFirstDistance, 116, "format f")                                                       \
    X(kPromptSecondDistance, 117, "format f")                                                      \
    X(kPromptImageColour, 118, "format s")                                                         \
    X(kPromptPickColour, 119, "format s")                                                          \
    X(kPromptSpeckleDefaultSelect, 129, "")                                                        \
    X(kPromptSpeckleDefaultAll, 130, "")                                                           \
    X(kPromptSpeckleSelectKeywords, 142, "")                                                       \
    X(kPromptSpeckleOption, 149, "")                                                               \
    X(kPromptReflectQuestion, 154, "")                                                             \
    X(kPromptColourKeywords, 161, "")                                                              \
    X(kPromptTurnQuestion, 460, "")                                                                \
    X(kPromptTurnDefault, 461, "")                                                                 \
    X(kPromptRangeValue, 502, "format d")                                                          \
    X(kPromptSkewLeft, 683, "")                                                                    \
    X(kPromptTurnedClockwise, 686, "format f")                                                     \
    X(kPromptTurnedCounterClockwise, 687, "format f")                                              \
    X(kPromptSnapModesQuestion, 507, "")                                                           \
    X(kPromptSnapModeInvalid, 508, "")                                                             \
    X(kPromptSnapMaskValue, 509, "format d")                                                       \
    X(kPromptSpeckleSizeKeywords, 732, "")                                                         \
    X(kPromptSpeckleMeasurePoint, 733, "")                                                         \
    X(kPromptScaleBasePoint, 1198, "")                                                             \
    X(kPromptWindowNoArea, 1340, "format ffff")                                                    \
    X(kPromptWindowOutside, 1341, "format ffffdd")                                                 \
    X(kPromptResizeOutside, 1342, "format ffffdd")                                                 \
    X(kPromptCoordsScaled, 1384, "format fffff")                                                   \
    X(kPromptCoordsUnchanged, 1385, "")

#define IMAGECOMMAND_PROMPT_ENUMERATOR(constant, number, use) constant = number,
enum ImageCommandPrompt : int { IMAGECOMMAND_MAIN_PROMPTS(IMAGECOMMAND_PROMPT_ENUMERATOR) };
#undef IMAGECOMMAND_PROMPT_ENUMERATOR

#endif
