/*
 * convertprompts.h - the main prompts that the convert driver names.
 *
 * One row per prompt: X(constant, number, use), with use in the words of the signature
 * table beside the prompt source (kova.sig).  A test checks every row against the shipped
 * source.
 */
#ifndef ZELRAST_BRIDGE_CONVERTPROMPTS_H
#define ZELRAST_BRIDGE_CONVERTPROMPTS_H

#define CONVERT_MAIN_PROMPTS(X)                                                                    \
    X(kPromptBoxFirst, 95, "")                                                                     \
    X(kPromptBoxOther, 96, "")                                                                     \
    X(kPromptConvertYesNoKeywords, 134, "")                                                        \
    X(kPromptConvertSelectKeywords, 141, "")                                                       \
    X(kPromptByWidthKeywords, 500, "")                                                             \
    X(kPromptConverting, 501, "")                                                                  \
    X(kPromptByWidthNone, 536, "")                                                                 \
    X(kPromptByWidthTable, 537, "")                                                                \
    X(kPromptWidthTable, 538, "format f")                                                          \
    X(kPromptWidthAverage, 539, "format f")                                                        \
    X(kPromptWidthFixed, 540, "format f")                                                          \
    X(kPromptRectifyKeywords, 541, "")                                                             \
    X(kPromptRectifyOrtho, 542, "")                                                                \
    X(kPromptRectifyNone, 543, "")                                                                 \
    X(kPromptRectifyRef, 544, "")                                                                  \
    X(kPromptWidthKeywords, 545, "")                                                               \
    X(kPromptReferenceFirst, 546, "")                                                              \
    X(kPromptReferenceSecond, 547, "")                                                             \
    X(kPromptReferenceAngle, 548, "format f")                                                      \
    X(kPromptReferenceDistance, 549, "")                                                           \
    X(kPromptAlignmentsYes, 550, "")                                                               \
    X(kPromptAlignmentsNo, 551, "")                                                                \
    X(kPromptKeepRasterYes, 552, "")                                                               \
    X(kPromptKeepRasterNo, 553, "")                                                                \
    X(kPromptKindCad, 649, "")                                                                     \
    X(kPromptKindContour, 650, "")                                                                 \
    X(kPromptKindKeywords, 651, "")                                                                \
    X(kPromptSmoothing, 652, "format d")                                                           \
    X(kPromptGapKeywords, 731, "keyword")                                                          \
    X(kPromptElevation, 737, "format f")                                                           \
    X(kPromptPickFirstVar, 757, "name")                                                            \
    X(kPromptRefLineAngle, 929, "format f")                                                        \
    X(kPromptGapDistance, 930, "")                                                                 \
    X(kPromptRefLinesYes, 931, "")                                                                 \
    X(kPromptRefLinesNo, 932, "")                                                                  \
    X(kPromptArrowheadsYes, 933, "")                                                               \
    X(kPromptArrowheadsNo, 934, "")                                                                \
    X(kPromptLinestyleYes, 935, "")                                                                \
    X(kPromptLinestyleNo, 936, "")                                                                 \
    X(kPromptPolylineKind, 937, "")                                                                \
    X(kPromptSplineKind, 938, "")                                                                  \
    X(kPromptCurveKeywords, 939, "")                                                               \
    X(kPromptRefLineKeywords, 968, "")                                                             \
    X(kPromptGapJump, 999, "format d")                                                             \
    X(kPromptConvertMeter, 1027, "")                                                               \
    X(kPromptNotAvailable, 1060, "format -")                                                       \
    X(kPromptConvertNothingSelected, 1283, "")

// The settings dialogs' texts, also used by the rasterize dialog above this library.
#define CONVERT_DIALOG_PROMPTS(X)                                                                  \
    X(kDlgPromptInvalidValue, 14, "")   /* a width, colour or smoothing refused */                 \
    X(kDlgPromptWidthsInInches, 21, "") /* the pen-size dialog's guide, leading blanks */          \
    X(kDlgPromptWidthsInMm, 22, "")                                                                \
    X(kDlgPromptPenLineFirst, 23, "format df") /* pens of colours 1 to 7: 23 to 29 */              \
    X(kDlgPromptPenLine2, 24, "format df")                                                         \
    X(kDlgPromptPenLine3, 25, "format df")                                                         \
    X(kDlgPromptPenLine4, 26, "format df")                                                         \
    X(kDlgPromptPenLine5, 27, "format df")                                                         \
    X(kDlgPromptPenLine6, 28, "format df")                                                         \
    X(kDlgPromptPenLine7, 29, "format df")                                                         \
    X(kDlgPromptInvalidColour, 53, "")          /* the colour chooser's text refused */            \
    X(kDlgPromptPenLineOther, 54, "format ddf") /* a pen of any other colour */

// Turns one row into one enumerator: X(kPromptSmoothing, 652, "format d") becomes
// "kPromptSmoothing = 652,". The use text is dropped, since an enum has no place for it. The comma
// belongs to the macro because the rows have no separators of their own; the one left after the
// last row is allowed in an enumerator list. The macro is needed just for the two enums below and
// is undefined after them, so that its name does not reach the files that include this header.
#define CONVERT_PROMPT_ENUMERATOR(constant, number, use) constant = number,
// The enum is unscoped with int as its underlying type, so a constant converts to a plain prompt
// number without a cast. The price is that its names land in the surrounding scope: a constant of
// the same name in another header included beside this one stops the build. Two rows with the same
// number, however, compile without a message. Each value is written out, so removing or moving a
// row shifts no other; the numbers have gaps (501 is followed by 536), so a loop must not run from
// one constant to the next.
enum ConvertPrompt : int { CONVERT_MAIN_PROMPTS(CONVERT_PROMPT_ENUMERATOR) };
// A type of its own for the dialog texts, whose kDlgPrompt names keep them apart from the main
// prompts. The pen lines must stay consecutive for a number to be derived from a colour: colour c
// from 1 to 7 has kDlgPromptPenLineFirst + c - 1, so colour 3 gives 23 + 2 = 25, which is
// kDlgPromptPenLine3. Colour 8 would give 30, which is no row of this list; such pens have prompt
// 54, whose format takes two integers before the width instead of one, so the two kinds of line
// need different arguments.
enum ConvertDialogPrompt : int { CONVERT_DIALOG_PROMPTS(CONVERT_PROMPT_ENUMERATOR) };
#undef CONVERT_PROMPT_ENUMERATOR

#endif
