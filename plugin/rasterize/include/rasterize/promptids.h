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
    X(kPromptBlockMissing, 322, "format s")      /* a block that cannot be counted */              \
    X(kPromptLinetypeByBlock, 340, "name")       /* the line type handed down */                   \
    X(kPromptLinetypeByLayer, 341, "name")       /* the layer's line type */                       \
    X(kPromptSolidFillVariable, 342, "name")     /* the host's fill switch for solids */           \
    X(kPromptLinetypeScaleVariable, 343, "name") /* the global line type scale */                  \
    X(kPromptLayerTable, 344, "name")                                                              \
    X(kPromptLinetypeTable, 345, "name")                                                           \
    X(kPromptStyleTable, 347, "name")                                                              \
    X(kPromptBlockTable, 348, "name")                                                              \
    X(kPromptDimStyleTable, 350, "name") /* where a tolerance's text style is looked up */         \
    X(kPromptNoMemoryFor, 454, "format s")                                                         \
    X(kPromptNeverRasterisedType, 724, "name") /* never burnt, never erased */                     \
    X(kPromptVertexType, 725, "name")          /* accepted without drawing */                      \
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
    X(kPromptTextEditorHint, 1173, "")       /* shown as the MText editor opens */                 \
    X(kPromptPickTextEntity, 1178, "")       /* GHTEXT: the TEXT or MTEXT to edit */               \
    X(kPromptTextHeightAt, 1188, "format f") /* GCTEXT: the height, with its default */            \
    X(kPromptTextImageRotated, 1189, "")     /* the text commands refuse a turned image */         \
    X(kPromptEntityOfOtherClass, 1201, "format s")

#define RASTERIZE_PROMPT_ENUMERATOR(constant, number, use) constant = number,
enum RasterizePrompt : int { RASTERIZE_MAIN_PROMPTS(RASTERIZE_PROMPT_ENUMERATOR) };
#undef RASTERIZE_PROMPT_ENUMERATOR

#endif
