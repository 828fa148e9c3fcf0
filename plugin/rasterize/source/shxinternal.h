/*
 * shxinternal.h - what the SHX font reader and the shape interpreter share and no caller
 * needs: the numbers of their messages and the message funnel.
 */
#ifndef ZELRAST_RASTERIZE_SHXINTERNAL_H
#define ZELRAST_RASTERIZE_SHXINTERNAL_H

// One row per main prompt: X(constant, number, use), use as the signature table beside the
// prompt source says it ("" plain text, "format ARGS"); a test checks the rows against it.
#define SHX_MAIN_PROMPTS(X)                                                                        \
    X(kPromptShxStackFull, 446, "")                                                                \
    X(kPromptShxStackEmpty, 447, "")                                                               \
    X(kPromptShxNotFound, 449, "format s")                                                         \
    X(kPromptShxCannotOpen, 450, "format s")                                                       \
    X(kPromptShxCutShort, 451, "format s")                                                         \
    X(kPromptShxNotAFont, 452, "format s")                                                         \
    X(kPromptShxNoFontInfo, 453, "format s")                                                       \
    X(kPromptShxNoMemory, 454, "format s")                                                         \
    X(kPromptShxShapeMissing, 455, "format ss")                                                    \
    X(kPromptShxSeekFailed, 456, "format ss")                                                      \
    X(kPromptShxShortRead, 457, "format ss")                                                       \
    X(kPromptShxDegreeNumber, 569, "") /* the sign numbers of version-1.0 fonts: 569 to 571 */     \
    X(kPromptShxPlusMinusNumber, 570, "")                                                          \
    X(kPromptShxDiameterNumber, 571, "")

enum ShxPrompt : int {
#define SHX_PROMPT_ENUM(name, number, use) name = number,
    SHX_MAIN_PROMPTS(SHX_PROMPT_ENUM)
#undef SHX_PROMPT_ENUM
};

// A new line, then main prompt `prompt` formatted with the font's name ("Unknown.shx" when
// empty) and, for the shape messages, the shape's key.
void ShxMessage(int prompt, const char* fontName, const char* key = nullptr);

struct ShxPenState;
struct TextPlacement;
struct XformChain;

// DrawShxString's work; with bars 0 the overline and underline switches draw nothing.  *pen
// receives the pen position after the last code, in the placement's unrotated text space.
int DrawShxCodes(const char* text, const char* fontName, const char* bigfontName,
                 const TextPlacement* placement, int vertical, const XformChain* chain,
                 double penWidth, int bars, ShxPenState* pen);

#endif
