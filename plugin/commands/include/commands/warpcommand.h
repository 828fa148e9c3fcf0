/*
 * warpcommand.h - GWARP: the image rubber-sheeted by pairs of control points, given in the
 * warp library's control-point window or at the command line, shown as marker entities while
 * they are collected.
 *
 * Results are 1 (done) or 0 unless a line says otherwise.  Points are in drawing units of the
 * current UCS until the warp converts them to pixels.
 */
#ifndef ZELRAST_COMMANDS_WARPCOMMAND_H
#define ZELRAST_COMMANDS_WARPCOMMAND_H

#include "commands/commandcontext.h"
#include "zcdb.h"

#include <cstdint>

// The main and dialog prompts of GWARP: X(constant, number, use) as in promptids.h.
#define WARP_MAIN_PROMPTS(X)                                                                       \
    X(kPromptWarpSource, 1006, "format d") /* then a format of the default x and y */              \
    X(kPromptWarpTarget, 1007, "format ff")                                                        \
    X(kPromptWarpNoSelection, 1008, "")                                                            \
    X(kPromptWarpNewSource, 1009, "format ff")                                                     \
    X(kPromptWarpAreaFirst, 1010, "")                                                              \
    X(kPromptWarpAreaOther, 1011, "")                                                              \
    X(kPromptWarpCellFirst, 1012, "")                                                              \
    X(kPromptWarpCellOther, 1013, "")                                                              \
    X(kPromptWarpCellTooLarge, 1014, "")                                                           \
    X(kPromptWarpPairCount, 1015, "")                                                              \
    X(kPromptWarpTooFewPairs, 1016, "")                                                            \
    X(kPromptWarping, 1017, "")                                                                    \
    X(kPromptWarpFailed, 1018, "")                                                                 \
    X(kPromptWarpAllPinned, 1381, "")                                                              \
    X(kPromptWarpSplitSource, 1382, "format dd")

#define WARP_PROMPT_ENUMERATOR(constant, number, use) constant = number,
enum WarpPrompt : int { WARP_MAIN_PROMPTS(WARP_PROMPT_ENUMERATOR) };
#undef WARP_PROMPT_ENUMERATOR

// The warp library's texts: keys 5001..5017, 5100..5118 and 5200..5222 name dialog prompts
// 119 to 177, in order.
inline constexpr int kWarpTextFirstPrompt = 119;
inline constexpr int kWarpTextLastPrompt = 177;

// The window's actions, asked for with state 1.
enum WarpAction : int16_t {
    kWarpAddPairs = 1,
    kWarpDeletePair = 2,
    kWarpMovePair = 3,
    kWarpDeleteAll = 4,
    kWarpGrid = 5,
};

// What GWARP keeps for the process: the marker entities of pair i at index i of the three
// lists (emptied at the start of every run), and the words it shares with the window.
struct WarpState {
    ZcDbObjectIdArray markerLines;
    ZcDbObjectIdArray sourceMarkers;
    ZcDbObjectIdArray targetMarkers;
    int16_t action = 0;
    int32_t selectedPair = 0; // -1: none
};
// GWARP's one state record, the same object for the whole run.
WarpState& warp();

int Cmd_GWARP(const CommandContext& context);
// Erases the three markers of pair i; the result of the last erase (EraseDbObject).
int EraseWarpMarker(int index);
// Erases the markers of pairs 0 to count - 1; count.
int EraseWarpMarkers(int count);
// A line (pick colour of the current record) and a point (colour index) in model space; 1
// with the new entity's id.
int AddModelSpaceLine(ZcDbObjectId* id, const ZcGePoint3d& start, const ZcGePoint3d& end);
int AddModelSpacePoint(ZcDbObjectId* id, const ZcGePoint3d& point, int colour);
// The text of a key of the warp library's window; null for a key the table does not hold.
const wchar_t* WarpDialogText(int key);
// A fresh state and the GWARP body (the edit commands' installer).
void InstallWarpCommand();

#endif
