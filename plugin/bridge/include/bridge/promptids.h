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
    X(kPromptEmptyFileName, 40, "")                                                                \
    X(kPromptFolderMissing, 55, "format s")                                                        \
    X(kPromptTiffCopyExists, 58, "")                                                               \
    X(kPromptCloseAllImages, 59, "")                                                               \
    X(kPromptGoOn, 64, "")                                                                         \
    X(kPromptImageStatus, 65, "")                                                                  \
    X(kPromptFormatRnl, 68, "")                                                                    \
    X(kPromptFormatG4, 69, "")                                                                     \
    X(kPromptFormatCals, 70, "")                                                                   \
    X(kPromptFormatRlc, 71, "")                                                                    \
    X(kPromptResolutionDpi, 73, "format s")                                                        \
    X(kPromptEntityExtents, 74, "format ffff")                                                     \
    X(kPromptRasterExtents, 75, "format ffff")                                                     \
    X(kPromptDrawingLimits, 76, "format ffff")                                                     \
    X(kPromptPressEnter, 77, "")                                                                   \
    X(kPromptImageSaved, 78, "format s")                                                           \
    X(kPromptRasterFileQuestion, 79, "format s")                                                   \
    X(kPromptNoImageCreating, 80, "")                                                              \
    X(kPromptImagesMustClose, 89, "")                                                              \
    X(kPromptYesNoKeywords, 134, "")                                                               \
    X(kPromptYesWord, 136, "keyword")                                                              \
    X(kPromptNoWord, 138, "keyword")                                                               \
    X(kPromptFormatTiff, 492, "")                                                                  \
    X(kPromptFormatDi, 493, "")                                                                    \
    X(kPromptFormatG3, 494, "")                                                                    \
    X(kPromptSnapTipEdge, 505, "keyword")                                                          \
    X(kPromptSnapTipEnd, 557, "keyword")                                                           \
    X(kPromptSnapTipNearest, 558, "keyword")                                                       \
    X(kPromptSnapTipIntersection, 559, "keyword")                                                  \
    X(kPromptFormatPcx, 573, "")                                                                   \
    X(kPromptBurnAllQuestion, 597, "")                                                             \
    X(kPromptQuestionSuffix, 662, "format ss")                                                     \
    X(kPromptOverwriteFile, 664, "format s")                                                       \
    X(kPromptFormatC4, 665, "")                                                                    \
    X(kPromptSnapApertureVar, 667, "name")                                                         \
    X(kPromptRunningSnapsVar, 668, "name")                                                         \
    X(kPromptRasterTooLarge, 756, "")                                                              \
    X(kPromptPickLinePoint, 734, "")                                                               \
    X(kPromptFallbackLineWidth, 739, "format f")                                                   \
    X(kPromptNoDrawing, 782, "")                                                                   \
    X(kPromptNoUsableImage, 783, "")                                                               \
    X(kPromptImageNotRead, 784, "")                                                                \
    X(kPromptImageNotChanged, 785, "")                                                             \
    X(kPromptNoActiveImage, 786, "")                                                               \
    X(kPromptAttachFailedBox, 787, "")                                                             \
    X(kPromptAttachFailed, 788, "format s")                                                        \
    X(kPromptAttached, 789, "format ss")                                                           \
    X(kPromptSnapNotFound, 812, "")                                                                \
    X(kPromptSnapFirstEnd, 813, "")                                                                \
    X(kPromptSnapSecondEnd, 814, "")                                                               \
    X(kPromptSnapCircle1, 817, "")                                                                 \
    X(kPromptSnapCircle2, 818, "")                                                                 \
    X(kPromptSnapCircle3, 819, "")                                                                 \
    X(kPromptSnapArcStart, 820, "")                                                                \
    X(kPromptSnapArcThrough, 821, "")                                                              \
    X(kPromptSnapArcEnd, 822, "")                                                                  \
    X(kPromptSnapEndPoint, 823, "")                                                                \
    X(kPromptSnapIntersection, 824, "")                                                            \
    X(kPromptSnapNearest, 825, "")                                                                 \
    X(kPromptSnapMidpoint, 828, "")                                                                \
    X(kPromptSnapArcMiddle, 829, "")                                                               \
    X(kPromptSnapCentre, 830, "")                                                                  \
    X(kPromptSnapEdge, 832, "")                                                                    \
    X(kPromptPickBitonalImage, 846, "")                                                            \
    X(kPromptNoImageActive, 858, "")                                                               \
    X(kPromptClippedNotice1, 866, "")                                                              \
    X(kPromptClippedNotice2, 867, "")                                                              \
    X(kPromptClippedNotice3, 868, "")                                                              \
    X(kPromptOverwriteTail, 871, "")                                                               \
    X(kPromptNoImageDictionary, 872, "")                                                           \
    X(kPromptNoImages, 873, "")                                                                    \
    X(kPromptSourceFile, 874, "format s")                                                          \
    X(kPromptImageFile, 875, "format s")                                                           \
    X(kPromptFileType, 876, "format s")                                                            \
    X(kPromptUnitsAndScale, 877, "format sf")                                                      \
    X(kPromptImageName, 878, "format s")                                                           \
    X(kPromptImageDirection, 879, "format f")                                                      \
    X(kPromptUndoStore, 880, "format d")                                                           \
    X(kPromptModified, 881, "format s")                                                            \
    X(kPromptPixelSize, 882, "format dd")                                                          \
    X(kPromptBridgeErrorPrefix, 884, "")                                                           \
    X(kPromptObjectNotUsable, 886, "")                                                             \
    X(kPromptImageNotSaved, 887, "format s")                                                       \
    X(kPromptImageNotLoaded, 888, "")                                                              \
    X(kPromptImageWritten, 889, "format s")                                                        \
    X(kPromptImageUnchanged, 890, "format s")                                                      \
    X(kPromptColourImageNotSaved, 891, "format d")                                                 \
    X(kPromptCannotLoadRaster, 892, "")                                                            \
    X(kPromptNoDatabase, 893, "")                                                                  \
    X(kPromptNotPlaced, 894, "")                                                                   \
    X(kPromptWordYes, 901, "")                                                                     \
    X(kPromptWordNoText, 902, "")                                                                  \
    X(kPromptSaveImageQuestion, 913, "format s")                                                   \
    X(kPromptConvertColourImage, 915, "")                                                          \
    X(kPromptNothingActivated, 916, "")                                                            \
    X(kPromptImageModified, 1003, "format s")                                                      \
    X(kPromptSaveBeforeDetach, 1004, "")                                                           \
    X(kPromptAutoSnapLabel, 1020, "")                                                              \
    X(kPromptWindowTooSmall, 1029, "")                                                             \
    X(kPromptAutoSnapUnavailable, 1030, "")                                                        \
    X(kPromptFormatUnsuitable, 1070, "")                                                           \
    X(kPromptCommandIncomplete, 1073, "")                                                          \
    X(kPromptColourDepth, 1080, "format d")                                                        \
    X(kPromptOrganisation, 1081, "format s")                                                       \
    X(kPromptOrgBitonal, 1082, "")                                                                 \
    X(kPromptOrgPalette, 1083, "")                                                                 \
    X(kPromptOrgAlpha, 1084, "")                                                                   \
    X(kPromptOrgOther, 1085, "")                                                                   \
    X(kPromptOrgGrey, 1086, "")                                                                    \
    X(kPromptActiveMark, 1087, "")                                                                 \
    X(kPromptPickColourImage, 1093, "")                                                            \
    X(kPromptSeveralColourImages, 1097, "")                                                        \
    X(kPromptNoColourImage, 1098, "")                                                              \
    X(kPromptNoDrawingImages, 1102, "")                                                            \
    X(kPromptPageOfPages, 1104, "format dd")                                                       \
    X(kPromptManyPagesAttached, 1105, "format sd")                                                 \
    X(kPromptOnePageWritten, 1106, "format dss")                                                   \
    X(kPromptPagesWouldBeLost, 1107, "format sd")                                                  \
    X(kPromptKeepEditsHint, 1108, "")                                                              \
    X(kPromptPagesNotKept, 1109, "format s")                                                       \
    X(kPromptOnePageOverMany, 1110, "format sd")                                                   \
    X(kPromptPdfFirstPageOnly, 1111, "format sd")                                                  \
    X(kPromptSavedUnderTempName, 1127, "")                                                         \
    X(kPromptPickAnyImage, 1159, "")                                                               \
    X(kPromptImageFilesNotWritable, 1165, "")                                                      \
    X(kPromptFileNotWritable, 1166, "format s")                                                    \
    X(kPromptPaperSpaceImage, 1169, "")                                                            \
    X(kPromptEmbeddedNotSaved, 1190, "")                                                           \
    X(kPromptCopiesFailed, 1214, "format d")                                                       \
    X(kPromptPdfWithoutImages, 1216, "")                                                           \
    X(kPromptNoPdfImageWritten, 1217, "")                                                          \
    X(kPromptRasterFileFailed, 1226, "")                                                           \
    X(kPromptImported, 1227, "")                                                                   \
    X(kPromptConvertNativeQuestion, 1230, "")                                                      \
    X(kPromptNoNativeImages, 1232, "")                                                             \
    X(kPromptProductLine, 1236, "format ss")                                                       \
    X(kPromptFileCommandCancelled, 1239, "")                                                       \
    X(kPromptSnapNoCircle, 1284, "")                                                               \
    X(kPromptRasterSideLimit, 1345, "format fff")                                                  \
    X(kPromptRasterPixelLimit, 1346, "format fff")                                                 \
    X(kPromptFormatNotWritten, 1351, "format s")                                                   \
    X(kPromptNoSpeckleInWindow, 1352, "")                                                          \
    X(kPromptSpecklesRemoved, 1353, "format d")                                                    \
    X(kPromptDefaultResolutionDpi, 1360, "format s")                                               \
    X(kPromptPdfFileQuestion, 1364, "format s")                                                    \
    X(kPromptPdfNotFound, 1365, "format s")                                                        \
    X(kPromptOtherKindNotWritten, 1366, "format s")

/* Turns a row into an enumerator and drops its third column: X(kPromptGoOn, 64, "") becomes
   kPromptGoOn = 64 and a comma. The use text therefore never reaches the enum, and the compiler
   cannot tell from a constant that, say, 1106 ("format dss") takes an integer and then two
   strings; whoever formats the prompt has to match the row. The comma left after the last row is
   allowed in a C++ enumerator list. The macro is undefined right after the enum, so it doesn't
   leak into files that include this header. */
#define BRIDGE_PROMPT_ENUMERATOR(constant, number, use) constant = number,
/* Every enumerator gets its number from its row, not from its position, so rows can be added or
   moved without renumbering others; the table is in fact not fully sorted, with 756 standing
   before 734 and 739. A constant name used twice stops the build, but two names with the same
   number compile without complaint. The enum is unscoped: its constants are visible without a
   qualifier and convert to int where a plain prompt number is expected. The way back from int
   needs a cast, and with the underlying type fixed as int, a number that has no row is still a
   valid value, so a switch over this type can meet one. */
enum BridgePrompt : int { BRIDGE_MAIN_PROMPTS(BRIDGE_PROMPT_ENUMERATOR) };
#undef BRIDGE_PROMPT_ENUMERATOR

#endif
