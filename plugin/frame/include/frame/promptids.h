/*
 * promptids.h - the prompt numbers that the frame's code names.
 *
 * One row per prompt: X(constant, number, use), where use says how the code treats the text,
 * in the words of the signature table beside the prompt source (kova.sig, kovadlg.sig):
 * "" a plain text, "name" a host identifier or file name, "optname" the same or empty,
 * "keyword" a word compared upper-cased, "keyprefix" the pen-key prefix, "format ARGS" a
 * printf format taking ARGS.  A test checks every row against the shipped sources, so a
 * prompt the code uses can neither be missing nor be used other than its text allows.
 * Rows of the command and keyword tables carry their own prompt numbers.
 */
#ifndef ZELRAST_FRAME_PROMPTIDS_H
#define ZELRAST_FRAME_PROMPTIDS_H

#define FRAME_MAIN_PROMPTS(X)                                                                      \
    X(kPromptOutOfMemory, 1, "") /* the two engine results that mean memory ran out */             \
    X(kPromptOutOfMemoryRaster, 21, "")                                                            \
    X(kPromptLineIgnored, 37, "")      /* tail of a configuration error */                         \
    X(kPromptWordNone, 163, "keyword") /* "no offset" words of the configuration */                \
    X(kPromptWordNo, 164, "keyword")                                                               \
    X(kPromptCommandEchoVar, 262, "name")                                                          \
    X(kPromptWordDefaultDpi, 323, "keyword")                                                       \
    X(kPromptWordUserFolder, 324, "keyword")                                                       \
    X(kPromptDefaultCutFile, 328, "name")                                                          \
    X(kPromptDefaultOutputFile, 329, "name")                                                       \
    X(kPromptWordDefaultWidth, 331, "keyword")                                                     \
    X(kPromptVersionVar, 332, "name") /* host variable whose value starts with the version */      \
    X(kPromptWordTable, 398, "keyword")                                                            \
    X(kPromptUserSubfolder, 568, "name")                                                           \
    X(kPromptWarningCaption, 663, "")                                                              \
    X(kPromptPenKeyPrefix, 666, "keyprefix")                                                       \
    X(kPromptBadConfigLine, 740, "format ss")                                                      \
    X(kPromptProxyNoticeVar, 773, "name")                                                          \
    X(kPromptWordDefault, 799, "keyword") /* the three words of configuration key 49 */            \
    X(kPromptWordFast, 800, "keyword")                                                             \
    X(kPromptWordSmall, 801, "keyword")                                                            \
    X(kPromptMoveCommand, 849, "name") /* host commands after which images are checked */          \
    X(kPromptRotateCommand, 850, "name")                                                           \
    X(kPromptScaleCommand, 851, "name")                                                            \
    X(kPromptCommandSwitchedOff, 853, "format -")                                                  \
    X(kPromptSaving1997, 895, "") /* images saved for a drawing of that format */                  \
    X(kPromptSaving1994, 896, "")                                                                  \
    X(kPromptSaving1992, 897, "")                                                                  \
    X(kPromptSaving2000, 1026, "")                                                                 \
    X(kPromptNestedCommandRefused, 1031, "")                                                       \
    X(kPromptCommandNotBuilt, 1060, "format -")                                                    \
    X(kPromptPathTooLong, 1125, "format s")                                                        \
    X(kPromptCannotConvertText, 1130, "format s")                                                  \
    X(kPromptConversionFailedIn, 1131, "format s")                                                 \
    X(kPromptSaving2004, 1135, "")                                                                 \
    X(kPromptSaving2007, 1136, "")                                                                 \
    X(kPromptSaving2010, 1150, "")                                                                 \
    X(kPromptSavingImages, 1195, "") /* any other format */                                        \
    X(kPromptRasterSubfolder, 1200, "name")                                                        \
    X(kPromptCompanionModule, 1210, "optname") /* empty: no companion module */                    \
    X(kPromptSaving2013, 1219, "")                                                                 \
    X(kPromptExpertVar, 1238, "name")

#define FRAME_DIALOG_PROMPTS(X)                                                                    \
    X(kDlgPromptDialogFileMissing, 0, "") /* then the dialog file's name */                        \
    X(kDlgPromptDialogMissing, 1, "")     /* then the dialog's name in double quotes */            \
    X(kDlgPromptFirstColorName, 2, "")    /* colours 0 to 7: dialog prompts 2 to 9 */              \
    X(kDlgPromptSaveTitle, 16, "")        /* titles of the raster file dialogs */                  \
    X(kDlgPromptOpenTitle, 17, "")                                                                 \
    X(kDlgPromptDialogSwitchVar, 18, "name")                                                       \
    X(kDlgPromptFileDialogVar, 19, "name")                                                         \
    X(kDlgPromptQuestionCaption, 181, "")

#define FRAME_PROMPT_ENUMERATOR(constant, number, use) constant = number,
enum MainPrompt : int { FRAME_MAIN_PROMPTS(FRAME_PROMPT_ENUMERATOR) };
enum DialogPrompt : int { FRAME_DIALOG_PROMPTS(FRAME_PROMPT_ENUMERATOR) };
#undef FRAME_PROMPT_ENUMERATOR

#endif
