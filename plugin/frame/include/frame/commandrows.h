/*
 * commandrows.h - the frame's 92 command rows: global name, main prompt of the local name,
 * host flags, guard and the argument the body is called with.
 *
 * The plug-in's command table above the frame names each row's body and is checked against
 * these rows when it compiles.
 */
#ifndef ZELRAST_FRAME_COMMANDROWS_H
#define ZELRAST_FRAME_COMMANDROWS_H

#include "frame/commands.h"

#include <cstdint>

// Holds the fixed part of every plug-in command as one constant array, so a command's position,
// name and calling rules come from a single row. Position is the identity: GTRACE is row 0 and
// GPASTE row 1, so inserting or reordering rows renumbers the LISP function codes behind them. The
// rows use designated initialisers, which must follow the field order here, and a field left out
// takes its default. A row beyond kCommandCount fails to compile, but a missing one leaves a last
// row with a null name, so count and list have to change together.
struct CommandRow {
    // Points at a string literal, so it stays valid for the whole run and is never freed. It is
    // written here without the group or a "C:" prefix, and it stays the same whatever language the
    // prompt file is in.
    const wchar_t* globalName;
    // Has no default, so a row that omits it would ask for prompt 0 and not for the global name;
    // TESTPLOT therefore writes -1 out. Values must fit 16 bits, and a constant above 32767 is
    // rejected as narrowing.
    int16_t prompt;       // main prompt of the local name; -1: the global name is the local name
    // 0 is modal, 1 transparent and 2 uses the pick-first set. The rows from RNONE to RMIDA carry
    // 1, so they can run inside another command, and GRASTER is the one row with 2 that still
    // takes the prologue.
    int32_t flags = 0;    // host command flags
    // Set apart from the flags because neither decides the other: each transparent row is guarded,
    // but GSCAN is guarded with flags 0. The guard may refuse a command, in which case its body
    // does not run.
    bool guarded = false; // nesting guard instead of the prologue
    // Lets several rows differ only by a number. From REND to RMIDA the values are separate bits,
    // 1, 2, 4 up to 512, and RNONE keeps 0, so a new row in that run needs a bit of its own.
    // Elsewhere, as in GDESKEW, it is a plain 1.
    int32_t argument = 0; // what the body is called with
};

// Row order is the function code of a LISP call.
inline constexpr CommandRow kCommandRows[kCommandCount] = {
    {.globalName = L"GTRACE", .prompt = 353},
    {.globalName = L"GPASTE", .prompt = 355},
    {.globalName = L"GSAVE", .prompt = 356},
    {.globalName = L"GCUT", .prompt = 357},
    {.globalName = L"GCROP", .prompt = 358},
    {.globalName = L"GRASTER", .prompt = 359, .flags = 2},
    {.globalName = L"GERASE", .prompt = 360},
    {.globalName = L"GSPECKL", .prompt = 361},
    {.globalName = L"GCOPY", .prompt = 362},
    {.globalName = L"GMOVE", .prompt = 363},
    {.globalName = L"GSCALE", .prompt = 364},
    {.globalName = L"GROTATE", .prompt = 365},
    {.globalName = L"GMIRROR", .prompt = 366},
    {.globalName = L"GDESKEW", .prompt = 367, .argument = 1},
    {.globalName = L"GVECTOR", .prompt = 368},
    {.globalName = L"GINFO", .prompt = 369},
    {.globalName = L"GCHANGE", .prompt = 371},
    {.globalName = L"GCREATE", .prompt = 373},
    {.globalName = L"TESTPLOT", .prompt = -1},
    {.globalName = L"GSMOOTH", .prompt = 376},
    {.globalName = L"GINVERT", .prompt = 377},
    {.globalName = L"GRESIZE", .prompt = 378, .argument = 1},
    {.globalName = L"GTURN", .prompt = 380},
    {.globalName = L"GARRAY", .prompt = 381},
    {.globalName = L"GHELP", .prompt = 582},
    {.globalName = L"GINACTIVE", .prompt = 583},
    {.globalName = L"GREFLCT", .prompt = 383},
    {.globalName = L"GCONVRT", .prompt = 386},
    {.globalName = L"GRUB", .prompt = 387},
    {.globalName = L"GOSNAP", .prompt = 388},
    {.globalName = L"GTCONVRT", .prompt = 614, .argument = 1},
    {.globalName = L"GEDGE", .prompt = 616},
    {.globalName = L"GECONVRT", .prompt = 684},
    {.globalName = L"GTCONFIG", .prompt = 617, .argument = 1},
    {.globalName = L"GTRAIN", .prompt = 632, .argument = 1},
    {.globalName = L"GARC", .prompt = 1054},
    {.globalName = L"GCIRCLE", .prompt = 1055},
    {.globalName = L"GLINE", .prompt = 669},
    {.globalName = L"GOFFSET", .prompt = 672},
    {.globalName = L"GADESKEW", .prompt = 682},
    {.globalName = L"GOSR", .prompt = 727},
    {.globalName = L"GBURN", .prompt = 596},
    {.globalName = L"GACTIVE", .prompt = 780},
    {.globalName = L"GATTACH", .prompt = 781},
    {.globalName = L"RNONE", .prompt = 844, .flags = 1, .guarded = true},
    {.globalName = L"REND", .prompt = 834, .flags = 1, .guarded = true, .argument = 1},
    {.globalName = L"RINT", .prompt = 835, .flags = 1, .guarded = true, .argument = 2},
    {.globalName = L"RNEA", .prompt = 836, .flags = 1, .guarded = true, .argument = 4},
    {.globalName = L"REDGE", .prompt = 843, .flags = 1, .guarded = true, .argument = 8},
    {.globalName = L"RMID", .prompt = 839, .flags = 1, .guarded = true, .argument = 16},
    {.globalName = L"RPER", .prompt = 837, .flags = 1, .guarded = true, .argument = 32},
    {.globalName = L"RCEN", .prompt = 841, .flags = 1, .guarded = true, .argument = 64},
    {.globalName = L"RPERA", .prompt = 838, .flags = 1, .guarded = true, .argument = 128},
    {.globalName = L"RTAN", .prompt = 842, .flags = 1, .guarded = true, .argument = 256},
    {.globalName = L"RMIDA", .prompt = 840, .flags = 1, .guarded = true, .argument = 512},
    {.globalName = L"GWARP", .prompt = 905},
    {.globalName = L"GVSCAN", .prompt = 911, .guarded = true},
    {.globalName = L"GSCAN", .prompt = 925, .guarded = true},
    {.globalName = L"GCELEV", .prompt = 940, .guarded = true},
    {.globalName = L"GRAHEAD", .prompt = 941, .flags = 2, .guarded = true},
    {.globalName = L"GRELIMIT", .prompt = 942, .guarded = true},
    {.globalName = L"GJOIN", .prompt = 943, .guarded = true},
    {.globalName = L"GVSKEW", .prompt = 944, .flags = 2, .guarded = true},
    {.globalName = L"GCONCEN", .prompt = 945, .flags = 2, .guarded = true},
    {.globalName = L"GCALIKE", .prompt = 946, .flags = 2, .guarded = true},
    {.globalName = L"GAUTOSNAP", .prompt = 1019},
    {.globalName = L"GACLEAN", .prompt = 1058},
    {.globalName = L"GCLEANIOP", .prompt = 1059},
    {.globalName = L"GFILTER", .prompt = 1076},
    {.globalName = L"GSEPARATE", .prompt = 1077},
    {.globalName = L"GREDUCE", .prompt = 1078},
    {.globalName = L"GBITONAL", .prompt = 1095},
    {.globalName = L"GSLICE", .prompt = 1145},
    {.globalName = L"GRECTANGLE", .prompt = 1146},
    {.globalName = L"GLINE2", .prompt = 1148},
    {.globalName = L"GCLINE", .prompt = 1151},
    {.globalName = L"GCARC", .prompt = 1152},
    {.globalName = L"GCCIRCLE", .prompt = 1153},
    {.globalName = L"GCCIRCLE2P", .prompt = 1154},
    {.globalName = L"GDETACH", .prompt = 1158},
    {.globalName = L"GTEXT", .prompt = 1167},
    {.globalName = L"GCTEXT", .prompt = 1168},
    {.globalName = L"GHYBRIDMODE", .prompt = 1174},
    {.globalName = L"GHTEXT", .prompt = 1179},
    {.globalName = L"GROTRECTANGLE", .prompt = 1181},
    {.globalName = L"GMCOPY", .prompt = 1196},
    {.globalName = L"GCOORDS", .prompt = 374},
    {.globalName = L"GPDFATTACH", .prompt = 1212},
    {.globalName = L"GPDFSAVE", .prompt = 1213},
    {.globalName = L"GIMPORT", .prompt = 1225},
    {.globalName = L"GREFERENCE", .prompt = 1231},
    {.globalName = L"GEXPORT", .prompt = 1234},
};

#endif
