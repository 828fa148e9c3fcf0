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
    X(kPromptSolidFillVariable, 342, "name") /* the host's fill switch for solids */               \
    X(kPromptSplineTooManyPoints, 904, "format df")

#define RASTERIZE_PROMPT_ENUMERATOR(constant, number, use) constant = number,
enum RasterizePrompt : int { RASTERIZE_MAIN_PROMPTS(RASTERIZE_PROMPT_ENUMERATOR) };
#undef RASTERIZE_PROMPT_ENUMERATOR

#endif
