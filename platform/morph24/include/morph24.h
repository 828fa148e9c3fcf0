// morph24.h - the stand-in of the maker's warp library: the control-point window of GWARP, in
// a shared library of its own that the plug-in links (without it the plug-in does not load).
// The original is bound by ordinal; here every ordinal is one exported function:
//   ordinal 2   Morph24ControlPoints     the modal control-point window
//   ordinal 3   Morph24SetTextCallback   the callback that gives the window's texts by key
// Both take 0 (no owner window) first.
#pragma once

#include "zcgeom.h"

#include <cstdint>
#include <string>
#include <vector>

// The window's texts by key (5001 its title); null for a key without a text.
typedef const wchar_t* (*Morph24TextFunc)(int key);

// Ordinal 3: keeps the callback for the window; 1.
extern "C" int Morph24SetTextCallback(void* owner, Morph24TextFunc text);

// Ordinal 2: shows the pairs (source and target point i are pair i) in the transcript, under
// the title the text callback gives, and takes the user's answer from the script:
//   morph24 add          state 1, action 1 (the command adds pairs)
//   morph24 delete [N]   state 1, action 2 on the selected pair (N, from 0, or -1 for none,
//                        selects first; without N the selection is kept)
//   morph24 move [N]     state 1, action 3, selection as for delete
//   morph24 clear        state 1, action 4 (all pairs go)
//   morph24 grid         state 1, action 5 (pairs from a grid over a window)
//   morph24 warp         state 0: the command warps
//   morph24 cancel       answers 0 (so does a script without an answer)
//   morph24 throw        throws std::runtime_error, as a failing window would
// Answers 1 otherwise.  The arrays are not edited here; a selection that names no pair is
// passed on as given, so the command has to check it.
extern "C" int Morph24ControlPoints(void* owner, int16_t* action, int16_t* state,
                                    ZcGePoint2dArray* sources, ZcGePoint2dArray* targets,
                                    int32_t* selected);

// What the window showed and answered, oldest first, for tests.
struct Morph24Record {
    std::wstring title;
    std::vector<ZcGePoint2d> sources, targets;
    std::wstring answer; // as typed after "morph24", "" when none came
    int result = 0;
};
const std::vector<Morph24Record>& Morph24Records();
void Morph24ClearRecords();
