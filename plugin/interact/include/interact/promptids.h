/*
 * promptids.h - the main prompts that the interaction layer names.
 *
 * One row per prompt: X(constant, number, use), with use in the words of the signature
 * table beside the prompt source (kova.sig): "" a plain text, "name" a host identifier,
 * "format ARGS" a printf format taking ARGS.  A test checks every row against the shipped
 * source.
 */
#ifndef ZELRAST_INTERACT_PROMPTIDS_H
#define ZELRAST_INTERACT_PROMPTIDS_H

/* The list takes the name of another macro as X and applies it once to each row, so constant,
   number and argument description stay together and each user picks the fields it needs. The rows
   form one logical line: each row but the last must end in a backslash, and a // comment inside
   would swallow the rows after it, because lines are joined before comments are removed. The
   letters after "format" give the arguments in order: 88 with "ff" takes two, 1282 with "dffff"
   takes five, the first an integer. The compiler does not compare this text with a call's
   arguments, so a changed prompt needs its row changed too. */
#define INTERACT_MAIN_PROMPTS(X)                                                                   \
    X(kPromptPointsCollinear, 8, "")                                                               \
    X(kPromptValueAboveMaximum, 9, "format f")                                                     \
    X(kPromptEntityNotCreated, 32, "format s")                                                     \
    X(kPromptEntityRefused, 42, "")                                                                \
    X(kPromptEntityListNotBuilt, 43, "")                                                           \
    X(kPromptInvalidValue, 44, "")                                                                 \
    X(kPromptFileNotFound, 57, "format s")                                                         \
    X(kPromptBasePoint, 82, "")                                                                    \
    X(kPromptRotationBase, 83, "")                                                                 \
    X(kPromptSecondPoint, 84, "")                                                                  \
    X(kPromptRotationAngle, 85, "format f")                                                        \
    X(kPromptReferenceAngle, 86, "format f")                                                       \
    X(kPromptNewAngle, 87, "")                                                                     \
    X(kPromptScaleFactors, 88, "format ff")                                                        \
    X(kPromptReferenceCorner, 90, "")                                                              \
    X(kPromptNewCorner, 91, "")                                                                    \
    X(kPromptBoxFirstCorner, 95, "")                                                               \
    X(kPromptBoxOtherCorner, 96, "")                                                               \
    X(kPromptSkewFirstPoint, 99, "")                                                               \
    X(kPromptSkewSecondPoint, 100, "")                                                             \
    X(kPromptReferenceKeywords, 159, "")                                                           \
    X(kPromptRedrawCommand, 165, "name")                                                           \
    X(kPromptLimitsCommand, 166, "name")                                                           \
    X(kPromptCurrentLayerVar, 169, "name")                                                         \
    X(kPromptEntityKind, 170, "")                                                                  \
    X(kPromptLimitsUpperVar, 171, "name")                                                          \
    X(kPromptLimitsLowerVar, 172, "name")                                                          \
    X(kPromptDrawingNameVar, 177, "name")                                                          \
    X(kPromptArcType, 185, "keyword")                                                              \
    X(kPromptCircleType, 186, "keyword")                                                           \
    X(kPromptLineType, 187, "keyword")                                                             \
    X(kPromptTextType, 191, "keyword")                                                             \
    X(kPromptSolidType, 194, "keyword")                                                            \
    X(kPromptPointForAngle, 465, "")                                                               \
    X(kPromptAngleFromPoint, 466, "")                                                              \
    X(kPromptScaleReferenceKeywords, 481, "")                                                      \
    X(kPromptUndoKeywords, 535, "")                                                                \
    X(kPromptExtentsUpperVar, 577, "name")                                                         \
    X(kPromptExtentsLowerVar, 578, "name")                                                         \
    X(kPromptTextSizeVar, 630, "name")                                                             \
    X(kPromptTextStyleVar, 631, "name")                                                            \
    X(kPromptVertexType, 725, "name")                                                              \
    X(kPromptPolylineType, 726, "keyword")                                                         \
    X(kPromptUnsavedDrawingName, 803, "name")                                                      \
    X(kPromptDirection, 879, "format f")                                                           \
    X(kPromptContourKeywords, 947, "")                                                             \
    X(kPromptPickContour, 948, "")                                                                 \
    X(kPromptElevationSet, 949, "format f")                                                        \
    X(kPromptArrowKeywords, 950, "")                                                               \
    X(kPromptArrowQuestion, 951, "")                                                               \
    X(kPromptWordInteractive, 952, "")                                                             \
    X(kPromptNoSolids, 953, "")                                                                    \
    X(kPromptWordAll, 954, "")                                                                     \
    X(kPromptPickLineToLimit, 955, "")                                                             \
    X(kPromptPickNextObject, 956, "")                                                              \
    X(kPromptPickFirstLine, 957, "")                                                               \
    X(kPromptPickAnotherLine, 958, "")                                                             \
    X(kPromptNotALine, 959, "")                                                                    \
    X(kPromptSkewTolerance, 960, "format f")                                                       \
    X(kPromptPickCentre, 961, "")                                                                  \
    X(kPromptCentrePoint, 962, "")                                                                 \
    X(kPromptPickReference, 963, "")                                                               \
    X(kPromptRadius, 964, "format f")                                                              \
    X(kPromptDiameter, 965, "format f")                                                            \
    X(kPromptRadiusKeywords, 966, "")                                                              \
    X(kPromptWordDiameter, 967, "")                                                                \
    X(kPromptCentreKeywords, 968, "")                                                              \
    X(kPromptExplodeVar, 1074, "name")                                                             \
    X(kPromptNextLimitLine, 1155, "")                                                              \
    X(kPromptPointForDistance, 1170, "")                                                           \
    X(kPromptDistanceFromPoint, 1171, "format f")                                                  \
    X(kPromptAngleAtPoint, 1172, "format f")                                                       \
    X(kPromptJoinRefused, 1281, "format fff")                                                      \
    X(kPromptJoined, 1282, "format dffff")

/* Turns one row into one enumerator: the row for 8 becomes "kPromptPointsCollinear = 8," and its
   use string is dropped, since an enum has no place for it. The comma belongs to the helper
   because the list puts nothing between its rows; the one left after the last row is allowed in an
   enum. The helper is needed for a single expansion and is undefined right after it, so its name
   does not reach the files that include this header, while the list itself stays defined for
   further expansions with another X. */
#define INTERACT_PROMPT_ENUMERATOR(constant, number, use) constant = number,
/* Every enumerator gets its number from its row, so adding, removing or moving a row never
   renumbers the others; without the explicit values, the constant after 9 would become 10 instead
   of 32. The numbers have gaps, so the constants cannot serve as a dense array index or be walked
   by counting up. A repeated constant name stops the compilation, but a repeated number compiles
   and gives two names for one prompt. The enum is unscoped: its constants are visible without a
   qualifier wherever this header is included and convert to int implicitly, and the fixed int type
   lets it hold prompt numbers that have no row. */
enum InteractPrompt : int { INTERACT_MAIN_PROMPTS(INTERACT_PROMPT_ENUMERATOR) };
#undef INTERACT_PROMPT_ENUMERATOR

#endif
