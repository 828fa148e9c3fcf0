/*
 * selectionprompts.h - the main prompts that the raster selection names.
 *
 * One row per prompt: X(constant, number, use), with use in the words of the signature
 * table beside the prompt source (kova.sig): "" a plain text, "format ARGS" a printf format
 * taking ARGS.  A test checks every row against the shipped source.
 */
#ifndef ZELRAST_BRIDGE_SELECTIONPROMPTS_H
#define ZELRAST_BRIDGE_SELECTIONPROMPTS_H

/* Keeps the selection's prompts in one table that is expanded by whatever macro is passed as X, so
   the names and numbers exist in a single place. Here the table is expanded once, into an enum
   that gives each constant its prompt number. Another expansion can pick other columns, such as
   the use text, without repeating the rows. The backslash at the end of each row but the last
   holds the table together: a row added at the end needs one on the row before it. */
#define SELECTION_MAIN_PROMPTS(X)                                                                  \
    X(kPromptRectangleSelectsNothing, 7, "")                                                       \
    X(kPromptPreviousSelected, 48, "")                                                             \
    X(kPromptAllSelected, 49, "")                                                                  \
    X(kPromptPointTooClose, 51, "")                                                                \
    X(kPromptTooManyVertices, 52, "")                                                              \
    X(kPromptEdgesCross, 53, "")                                                                   \
    X(kPromptLineFirst, 99, "")                                                                    \
    X(kPromptLineSecond, 100, "")                                                                  \
    X(kPromptArcFirst, 101, "")                                                                    \
    X(kPromptArcSecond, 102, "")                                                                   \
    X(kPromptArcEnd, 103, "")                                                                      \
    X(kPromptCircleFirst, 104, "")                                                                 \
    X(kPromptCircleSecond, 105, "")                                                                \
    X(kPromptCircleThird, 106, "")                                                                 \
    X(kPromptWindowFirst, 107, "")                                                                 \
    X(kPromptWindowOther, 108, "")                                                                 \
    X(kPromptSelectHeader, 112, "format s")                                                        \
    X(kPromptRemoveHeader, 113, "format s")                                                        \
    X(kPromptTraceKeywords, 139, "")                                                               \
    X(kPromptSelectionKeywords, 141, "")                                                           \
    X(kPromptFenceFirst, 529, "")                                                                  \
    X(kPromptNextVertex, 530, "")                                                                  \
    X(kPromptPolygonFirst, 534, "")                                                                \
    X(kPromptTextSelected, 1062, "")                                                               \
    X(kPromptRectangleFirst, 1182, "")                                                             \
    X(kPromptRectangleSecond, 1183, "")                                                            \
    X(kPromptRectangleWidth, 1184, "")                                                             \
    X(kPromptTraceNothing, 1285, "")

/* Turns a row into one enumerator and drops the use text: X(kPromptEdgesCross, 53, "") becomes
   kPromptEdgesCross = 53, with its comma. The comma left after the last row is allowed in an enum. */
#define SELECTION_PROMPT_ENUMERATOR(constant, number, use) constant = number,
/* The enum is unscoped with int as its fixed type, so a constant converts to a plain prompt number
   without a cast. The compiler refuses a repeated name but accepts a repeated number, so two rows
   with the same number would go unnoticed here. */
enum SelectionPrompt : int { SELECTION_MAIN_PROMPTS(SELECTION_PROMPT_ENUMERATOR) };
#undef SELECTION_PROMPT_ENUMERATOR

#endif
