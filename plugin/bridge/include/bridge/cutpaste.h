/*
 * cutpaste.h - the commands that move pictures between the active image, the engine's paste
 * buffer and raster files: GCUT, GPASTE, GCREATE and GSAVE, and SaveAndCloseImages.
 *
 * The bodies follow the image commands' pattern: an active image first (IsmEnsureActiveImage),
 * engine results reported by number, a pending selection cancelled when an input is refused.
 * Each body answers 1 (done) or 0 (failed or cancelled).
 */
#ifndef ZELRAST_BRIDGE_CUTPASTE_H
#define ZELRAST_BRIDGE_CUTPASTE_H

#include <cstdint>

// The main prompts these commands add: X(constant, number, use) as in promptids.h.
#define CUTPASTE_MAIN_PROMPTS(X)                                                                   \
    X(kPromptCreateDpiHigh, 60, "")                                                                \
    X(kPromptCreateDpiSlow, 61, "")                                                                \
    X(kPromptPasting, 81, "format s")                                                              \
    X(kPromptCutFirstCorner, 92, "")                                                               \
    X(kPromptFirstCornerAt, 93, "format ff")                                                       \
    X(kPromptOtherCorner, 94, "")                                                                  \
    X(kPromptCreateDpi, 98, "format d")                                                            \
    X(kPromptPasteTransform, 126, "")                                                              \
    X(kPromptCutModeCut, 127, "")                                                                  \
    X(kPromptCutModeCopy, 128, "")                                                                 \
    X(kPromptPasteInsertion, 131, "format ff")                                                     \
    X(kPromptPasteTransformKeywords, 143, "")                                                      \
    X(kPromptCutModeKeywords, 144, "")                                                             \
    X(kPromptFileOrBufferKeywords, 618, "")                                                        \
    X(kPromptCutToFile, 619, "")                                                                   \
    X(kPromptPasteFromFile, 620, "")                                                               \
    X(kPromptCreatedSaveName, 861, "")                                                             \
    X(kPromptCreatedFileBase, 870, "")                                                             \
    X(kPromptCutEmpty, 1032, "")

#define CUTPASTE_PROMPT_ENUMERATOR(constant, number, use) constant = number,
enum CutPastePrompt : int { CUTPASTE_MAIN_PROMPTS(CUTPASTE_PROMPT_ENUMERATOR) };
#undef CUTPASTE_PROMPT_ENUMERATOR

// What the commands keep between runs; part of the bridge's state record.
struct CutPasteState {
    // The last rotation inside GPASTE (radians), the default of the next.
    double pasteAngle = 0;
    // The resolution GCREATE offers; 0 until the first GCREATE takes the record's.
    int32_t createDpi = 0;
};
extern double& g_pasteAngle;
extern int32_t& g_createDpi;

// The highest resolution GCREATE takes without asking.
inline constexpr int32_t kCreateDpiUnasked = 1200;

// A window of the selection to the paste buffer or a raster file, the selection cut out of
// the picture or left in it.
int Cmd_GCUT(int32_t argument);
// The paste buffer or a raster file pasted at a point, then moved, turned or scaled until
// the user ends the loop.
int Cmd_GPASTE(int32_t argument);
// A new blank raster file over a window at a chosen resolution, attached, made the active
// image and saved under a numbered name.  Every failure leaves no definition and no file.
int Cmd_GCREATE(int32_t argument);
// The active image to a file: through the save dialog of the definition when an image was
// just activated (always so when typed), else the current record's raster.
int Cmd_GSAVE(int32_t argument);
// GSAVE first (when saveFirst and some record is open), then every record closed; the
// result of the closing.
int SaveAndCloseImages(int32_t saveFirst);
// SetCommandBody for the four commands (the bridge's installer).
void InstallCutPasteCommands();

#endif
