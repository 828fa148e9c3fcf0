/*
 * promptids.h - the main prompts that the CAD-to-raster conversion names.
 *
 * One row per prompt: X(constant, number, use), with use in the words of the signature
 * table beside the prompt source (kova.sig): "" a plain text, "name" a host identifier,
 * "format ARGS" a printf format taking ARGS.  A test checks every row against the shipped
 * source.
 */
#ifndef ZELRAST_RASTERIZE_PROMPTIDS_H
#define ZELRAST_RASTERIZE_PROMPTIDS_H

#define RASTERIZE_MAIN_PROMPTS(X)                                                                  \
    X(kPromptDrawMemory, 22, "") /* a run that could not draw everything */                        \
    X(kPromptSelectionUnreadable, 46, "")                                                          \
    X(kPromptNothingSelected, 47, "")                                                              \
    X(kPromptSelectionStateVariable, 173, "name") /* 4: a set without a length is no error */      \
    X(kPromptPenEditorName, 261, "")              /* names the pen editor in its error line */     \
    X(kPromptPenLine1, 300, "format f")           /* pens 1 to 7 of the editor: 300 + index */     \
    X(kPromptPenLine2, 301, "format f")                                                            \
    X(kPromptPenLine3, 302, "format f")                                                            \
    X(kPromptPenLine4, 303, "format f")                                                            \
    X(kPromptPenLine5, 304, "format f")                                                            \
    X(kPromptPenLine6, 305, "format f")                                                            \
    X(kPromptPenLine7, 306, "format f")                                                            \
    X(kPromptPenNumber, 307, "")                                                                   \
    X(kPromptPenWidth, 308, "")                                                                    \
    X(kPromptWidthFixedDefault, 310, "format f")                                                   \
    X(kPromptWidthTableDefault, 311, "format f")                                                   \
    X(kPromptWidthKeywordList, 313, "")                                                            \
    X(kPromptPenColumns, 315, "")                                                                  \
    X(kPromptPenHelpFirst, 316, "")                                                                \
    X(kPromptPenHelpSecond, 317, "")                                                               \
    X(kPromptPenUnitsInches, 318, "")                                                              \
    X(kPromptPenUnitsMillimetres, 320, "")                                                         \
    X(kPromptBlockMissing, 322, "format s") /* a block that cannot be counted */                   \
    X(kPromptBurning, 325, "")                                                                     \
    X(kPromptEntitiesToBurn, 326, "")            /* after the count */                             \
    X(kPromptBurnDone, 327, "")                  /* before the final percentage */                 \
    X(kPromptLinetypeByBlock, 340, "name")       /* the line type handed down */                   \
    X(kPromptLinetypeByLayer, 341, "name")       /* the layer's line type */                       \
    X(kPromptSolidFillVariable, 342, "name")     /* the host's fill switch for solids */           \
    X(kPromptLinetypeScaleVariable, 343, "name") /* the global line type scale */                  \
    X(kPromptLayerTable, 344, "name")                                                              \
    X(kPromptLinetypeTable, 345, "name")                                                           \
    X(kPromptStyleTable, 347, "name")                                                              \
    X(kPromptBlockTable, 348, "name")                                                              \
    X(kPromptDimStyleTable, 350, "name") /* where a tolerance's text style is looked up */         \
    X(kPromptPenInvalid, 423, "")                                                                  \
    X(kPromptPenErrorGoOn, 424, "")                                                                \
    X(kPromptNoMemoryFor, 454, "format s")                                                         \
    X(kPromptPenTableTitle, 499, "")                                                               \
    X(kPromptProcessingRaster, 501, "")        /* also the cleaning commands' */                   \
    X(kPromptNeverRasterisedType, 724, "name") /* never burnt, never erased */                     \
    X(kPromptBadEntityName, 745, "format s")                                                       \
    X(kPromptEntityNotOpened, 746, "")                                                             \
    X(kPromptUnexpectedClass, 747, "format s")                                                     \
    X(kPromptSplineNotFaceted, 748, "")                                                            \
    X(kPromptSplineNoPoints, 749, "")                                                              \
    X(kPromptTextFillVariable, 753, "name") /* fills outline fonts' strokes */                     \
    X(kPromptUnknownEntityClass, 778, "format s")                                                  \
    X(kPromptToleranceDimStyleTable, 760, "name") /* where a tolerance's sizes are looked up */    \
    X(kPromptDimOverrideMarker, 767, "name") /* extended data overriding the dimension style */    \
    X(kPromptSymbolLetters, 768, "")         /* the 19 tolerance symbol letters in code order */   \
    X(kPromptSymbolMarker, 769, "literal")   /* before a symbol letter in a tolerance text */      \
    X(kPromptCellSeparator, 770, "literal")  /* between the cells of a tolerance row */            \
    X(kPromptDefaultTextStyle, 775, "name")                                                        \
    X(kPromptNeverRasterisedType2, 852, "name")                                                    \
    X(kPromptSplineTooManyPoints, 904, "format df")                                                \
    X(kPromptBurnMeter, 1028, "")                                                                  \
    X(kPromptKeepBurntEntities, 1053, "")                                                          \
    X(kPromptTextEditorHint, 1173, "")       /* shown as the MText editor opens */                 \
    X(kPromptPickTextEntity, 1178, "")       /* GHTEXT: the TEXT or MTEXT to edit */               \
    X(kPromptTextHeightAt, 1188, "format f") /* GCTEXT: the height, with its default */            \
    X(kPromptTextImageRotated, 1189, "")     /* the text commands refuse a turned image */         \
    X(kPromptEntityOfOtherClass, 1201, "format s")                                                 \
    X(kPromptTextErased, 1383, "") /* the editor removed the text: the old raster text erased */

#define RASTERIZE_PROMPT_ENUMERATOR(constant, number, use) constant = number,
enum RasterizePrompt : int { RASTERIZE_MAIN_PROMPTS(RASTERIZE_PROMPT_ENUMERATOR) };
#undef RASTERIZE_PROMPT_ENUMERATOR

#endif
