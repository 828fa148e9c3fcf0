/*
 * interactstate.h - every mutable piece of the interaction layer's state, in one record.
 *
 * InteractResetState assigns a fresh record, so a reset can never miss a field and each test
 * starts from what a fresh load gives.  Only the host's thread touches it.
 */
#ifndef ZELRAST_INTERACT_INTERACTSTATE_H
#define ZELRAST_INTERACT_INTERACTSTATE_H

#include "interact/vectoroutput.h"

#include <cstdint>

constexpr int kInputBufferChars = 1024;
constexpr int kColorNameCount = 256;
constexpr int kColorNameChars = 10; // 9 characters and the terminator
constexpr int kDclTextChars = 512;

// What the vector clean-up commands keep from one run to the next.
struct CleanupSettings {
    double skewTolerance = 1.0;  // GVSKEW, degrees
    int32_t diameterMode = 0;    // GCALIKE asks the diameter instead of the radius
    double contourInterval = 0.; // GCELEV, drawing units; 0 is offered and kept as 5
    double baseElevation = 0.;   // GCELEV, drawing units
};

// The last samples the jigs keep across runs, shared by every jig of a class.
struct JigSamples {
    double arcPoint[3] = {0, 0, 0};    // the arc jig's last acquired point
    double circlePoint[3] = {0, 0, 0}; // the two-point circle jig's
    double circleRadius = -1;          // the radius-mode circle jig's
};

struct InteractState {
    int32_t lastInputStatus = 2;
    // Scratch for prompts with a default and for typed keywords read back; nothing keeps its
    // contents from one call to the next.
    wchar_t inputBuffer[kInputBufferChars] = {};
    // The dialog-definition file the dialogs load (set by the dialog layer when it loads it).
    int32_t dclFileId = 0;
    // The name of each colour number as the dialogs show it, filled when the file is loaded.
    wchar_t colorNames[kColorNameCount][kColorNameChars] = {};
    // The dialogs' one buffer for formatted tile values and messages (SetTileFormatted).
    wchar_t dclText[kDclTextChars] = {};
    VectorOutputSettings vectorOutput;
    CleanupSettings cleanup;
    JigSamples jigSamples;
};

// The interaction layer's one state record, the same object for the whole run.
InteractState& interact();

void InteractResetState();
// The interaction layer's installer (the plug-in's list): a fresh state record.
void InstallInteraction();

#endif
