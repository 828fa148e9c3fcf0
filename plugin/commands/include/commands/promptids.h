/*
 * promptids.h - the main and dialog prompts that the edit command bodies, the dialogs and
 * colour images name.
 *
 * One row per prompt: X(constant, number, use), with use in the words of the signature
 * table beside the prompt source (kova.sig): "" a plain text, "name" a host identifier,
 * "format ARGS" a printf format taking ARGS.  A test checks every row against the shipped
 * source.
 */
#ifndef ZELRAST_COMMANDS_PROMPTIDS_H
#define ZELRAST_COMMANDS_PROMPTIDS_H

// Names prompt numbers so that command code can ask for a text by constant instead of by literal.
// Two row lists, one for the main prompts and one for the dialog prompts, are each expanded
// through the same row macro into an unscoped enum, so a constant converts to the plain int that a
// prompt helper takes: askPixelPoint(kPromptArrayCentre, ...) receives 522. The two lists number
// different prompt sources and may use the same number for different texts, so a constant belongs
// only with the lookup of its own source. Notes inside the rows must stay in block form, because a
// line comment would run on through the backslash and swallow the following rows.
#define COMMANDS_MAIN_PROMPTS(X)                                                                   \
    X(kPromptEngineNoPicture, 20, "") /* engine results the bodies report */                       \
    X(kPromptEngineBadValue, 23, "")                                                               \
    X(kPromptEngineLibrary, 24, "")                                                                \
    X(kPromptEngineMemory, 27, "")                                                                 \
    X(kPromptEditBadNumber, 44, "") /* "%s: %d" with the number */                                 \
    X(kPromptLineFirst, 99, "")                                                                    \
    X(kPromptLineSecond, 100, "")                                                                  \
    X(kPromptArcFirst, 101, "")                                                                    \
    X(kPromptArcSecond, 102, "")                                                                   \
    X(kPromptArcEnd, 103, "")                                                                      \
    X(kPromptCircleFirst, 104, "")                                                                 \
    X(kPromptCircleSecond, 105, "")                                                                \
    X(kPromptCircleThird, 106, "")                                                                 \
    X(kPromptDrawWindowFirst, 107, "")                                                             \
    X(kPromptDrawWindowOther, 108, "")                                                             \
    X(kPromptChangeSelectBy, 112, "format s")                                                      \
    X(kPromptChangeRadius, 133, "")                                                                \
    X(kPromptEditYesNoKeywords, 134, "")                                                           \
    X(kPromptChangeShapeKeywords, 139, "")                                                         \
    X(kPromptEditSelect, 141, "") /* the selection keywords */                                     \
    X(kPromptEditKeepSource, 459, "")                                                              \
    X(kPromptChangeFittedRadius, 462, "format f")                                                  \
    X(kPromptChangeSecondPoint, 479, "")                                                           \
    X(kPromptChangeEndPoint, 480, "")                                                              \
    X(kPromptArrayTypeKeywords, 516, "")                                                           \
    X(kPromptArrayTypeQuestion, 517, "format s") /* the last type's name */                        \
    X(kPromptArrayRows, 518, "")                                                                   \
    X(kPromptArrayColumns, 519, "")                                                                \
    X(kPromptArrayRowSpacing, 520, "")                                                             \
    X(kPromptArrayColumnSpacing, 521, "")                                                          \
    X(kPromptArrayCentre, 522, "format ff") /* the default point */                                \
    X(kPromptArrayItems, 523, "")                                                                  \
    X(kPromptArrayFillAngle, 524, "")                                                              \
    X(kPromptArrayStep, 525, "")                                                                   \
    X(kPromptArraySignedStep, 526, "")                                                             \
    X(kPromptArrayRotate, 527, "")                                                                 \
    X(kPromptArrayReference, 528, "format ff")                                                     \
    X(kPromptArrayRectangularName, 588, "")                                                        \
    X(kPromptArrayPolarName, 589, "")                                                              \
    X(kPromptArrayOneItem, 590, "")                                                                \
    X(kPromptArrayOtherCorner, 622, "")                                                            \
    X(kPromptEditSliceStart, 670, "")                                                              \
    X(kPromptEditSliceEnd, 671, "")                                                                \
    X(kPromptOffsetDistanceKept, 673, "format f") /* the kept distance */                          \
    X(kPromptOffsetDistance, 674, "")                                                              \
    X(kPromptOffsetSide, 675, "")                                                                  \
    X(kPromptOffsetThrough, 676, "")                                                               \
    X(kPromptOffsetKeywords, 677, "")                                                              \
    X(kPromptOffsetInsideOut, 678, "")                                                             \
    X(kPromptDrawWidthKeywords, 732, "")                                                           \
    X(kPromptDrawWidthQuestion, 735, "format f")                                                   \
    X(kPromptDrawWidthAbove100, 743, "")                                                           \
    X(kPromptDrawArcFirst, 817, "")                                                                \
    X(kPromptDrawArcSecond, 818, "")                                                               \
    X(kPromptDrawArcEnd, 819, "")                                                                  \
    X(kPromptErrorPrefix, 884, "") /* before a failure's detail */                                 \
    X(kPromptDrawCircleCentre, 1056, "")                                                           \
    X(kPromptDrawCircleRadius, 1057, "")                                                           \
    X(kPromptDepthNotReducible, 1088, "")                                                          \
    X(kPromptTooFewColours, 1089, "format d")                                                      \
    X(kPromptColourRange, 1090, "format dd")      /* after 1092: the smallest and largest */       \
    X(kPromptColourOutOfRange, 1091, "format dd") /* before the question of prompt 64 */           \
    X(kPromptColourDefault, 1092, "format d")     /* the number Enter keeps */                     \
    X(kPromptReducingColours, 1094, "") /* printed, and the label of the reduction's meter */      \
    X(kPromptTooManyColours, 1099, "")                                                             \
    X(kPromptSeparatingColours, 1101, "")                                                          \
    X(kPromptSepForbiddenName, 1103, "") /* an output image name with a forbidden character */     \
    X(kPromptEditHybridMode, 1175, "")   /* the name in the hybrid mode question */                \
    X(kPromptDrawRectFirst, 1182, "")                                                              \
    X(kPromptDrawRectSecond, 1183, "")                                                             \
    X(kPromptDrawRectWidth, 1184, "")                                                              \
    X(kPromptColourCommandNotice, 1235, "")                                                        \
    X(kPromptScaleOutside, 1343, "format ff")                                                      \
    X(kPromptScaleUnderPixel, 1344, "format ffdd")                                                 \
    X(kPromptEditOutside, 1347, "format dd")                                                       \
    X(kPromptNothingSeparated, 1361, "")                                                           \
    X(kPromptColourActionKeywords, 1362, "")                                                       \
    X(kPromptColourActionQuestion, 1363, "")                                                       \
    X(kPromptEditNothingSelected, 1380, "")

// Turns a row into one enumerator and drops its use text: X(kPromptArrayRows, 518, "") becomes
// "kPromptArrayRows = 518,". The comma after the last row is allowed in an enumerator list, so no
// row needs special treatment. The use text never reaches the enum, so a wrong argument list in a
// row still compiles; it has to agree with the arguments at the call, as with
// kPromptArrayTypeQuestion ("format s"), which arrayAtCommandLine formats with one wide string.
// The macro stays defined past the first enum because the dialog enum is built with it too.
#define COMMANDS_PROMPT_ENUMERATOR(constant, number, use) constant = number,
// Each enumerator takes its value from its row, so rows can be moved or inserted without
// renumbering the others. The language rejects a repeated name but accepts a repeated number, so a
// mistyped number that matches another row compiles and selects the other text. Being unscoped,
// the names also share the surrounding scope with the other prompt enums, and a new name must
// differ from those in any prompt header included beside this one.
enum CommandsPrompt : int { COMMANDS_MAIN_PROMPTS(COMMANDS_PROMPT_ENUMERATOR) };

// Dialog prompts, in the same form (kovadlg.sig).
#define COMMANDS_DIALOG_PROMPTS(X)                                                                 \
    X(kDlgPromptEditKeepSource, 20, "")                                                            \
    X(kDlgPromptSeparating, 201, "")       /* progress meter label */                              \
    X(kDlgPromptSepAssignCaption, 192, "") /* the count dialog */                                  \
    X(kDlgPromptSepColourCount, 193, "")                                                           \
    X(kDlgPromptSepImageCount, 194, "")                                                            \
    X(kDlgPromptSepLayerGroup, 195, "")                                                            \
    X(kDlgPromptSepFormatGroup, 196, "")                                                           \
    X(kDlgPromptSepChosenLayers, 197, "")                                                          \
    X(kDlgPromptSepNamedLayers, 198, "")                                                           \
    X(kDlgPromptSepCurrentLayer, 199, "")                                                          \
    X(kDlgPromptSepNext, 200, "")                                                                  \
    X(kDlgPromptSepColourCaption, 202, "") /* the colour dialog */                                 \
    X(kDlgPromptSepAvailable, 203, "")                                                             \
    X(kDlgPromptSepNameLabel, 204, "")                                                             \
    X(kDlgPromptSepAssigned, 205, "")                                                              \
    X(kDlgPromptSepProperties, 206, "")                                                            \
    X(kDlgPromptSepOwner, 207, "")                                                                 \
    X(kDlgPromptSepLayerLabel, 208, "")                                                            \
    X(kDlgPromptSepRename, 209, "")                                                                \
    X(kDlgPromptSepNew, 210, "")                                                                   \
    X(kDlgPromptSepApply, 211, "")                                                                 \
    X(kDlgPromptSepInstructions, 213, "")                                                          \
    X(kDlgPromptSepFirstInstruction, 214, "") /* lines 1 to 9: 214 to 222 */                       \
    X(kDlgPromptSepNoLayer, 223, "")                                                               \
    X(kDlgPromptSepNameTaken, 224, "")                                                             \
    X(kDlgPromptSepNoMoreImages, 225, "")                                                          \
    X(kDlgPromptSepColourHint, 242, "")                                                            \
    X(kDlgPromptSepImageHint, 243, "")                                                             \
    X(kDlgPromptSepFileExists, 244, "format s") /* the output file's path */                       \
    X(kDlgPromptSepOverwrite, 245, "")          /* then the existing files */                      \
    X(kDlgPromptSepLastInstruction, 246, "")                                                       \
    X(kDlgPromptSepHelp, 239, "")                                                                  \
    X(kDlgPromptSepCancel, 240, "")

enum CommandsDialogPrompt : int { COMMANDS_DIALOG_PROMPTS(COMMANDS_PROMPT_ENUMERATOR) };
#undef COMMANDS_PROMPT_ENUMERATOR

#endif
