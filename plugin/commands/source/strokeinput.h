/*
 * strokeinput.h - a raster stroke given roughly at the command line, shared by the bodies
 * that pick a stroke and change or offset it (changecommands.cpp, offsetcommand.cpp).
 */
#ifndef ZELRAST_COMMANDS_STROKEINPUT_H
#define ZELRAST_COMMANDS_STROKEINPUT_H

#include "commands/commandmemory.h"
#include "frame/keywords.h"
#include "georecords.h"

#include <cstdint>

// A stroke as the user gave it, in drawing units; `first` the first point typed.  `kind` is
// line, arc or circle (a two-point circle is a circle).
struct Stroke {
    int32_t kind;
    GeoLine line;
    GeoArc arc;
    GeoCircle circle;
    GeoPoint first;
};

// The stroke of shape option `kind` with the first prompt given, the keywords of the
// selection options offered when `table` is set; 1 with *stroke filled.
int askStroke(int32_t kind, const KeywordEntry* table, const wchar_t* keywords,
              const wchar_t* firstPrompt, Stroke* stroke);
// The shape's own first prompt number.
int firstPromptOf(int32_t kind);

#endif
