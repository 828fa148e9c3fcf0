/*
 * commandlist.h - the plug-in's 92 commands, declared once: one row per command with its
 * global name, the main prompt of its local name, what it needs, its body and, where they
 * differ from the defaults of the frame's CommandRow, its host flags, guard and argument.
 *
 * Everything that names commands is made from this list: the row numbers (below), the table
 * the command layer makes of it (commandtable.cpp), and the frame's own tests, so a
 * command's name, prompt and body can never drift apart.  A row reads
 *
 *     ROW(NAME, prompt, needs, body, row fields...)
 *
 * where the prompt is -1 for a command whose local name is its global name; needs is
 * ActiveImage for a command that works on the active image (the dispatcher makes sure there is
 * one, activating it if need be, before the body runs) and Any otherwise; and the fields are
 * designated initialisers of CommandRow (frame/commands.h) in member order.  The bodies are the
 * command layer's (commandtable.cpp hands each its context): only it expands that column.
 * Row order is the function code of a LISP call.
 */
#ifndef ZELRAST_COMMANDS_COMMANDLIST_H
#define ZELRAST_COMMANDS_COMMANDLIST_H

// clang-format off
#define ZEL_COMMAND_LIST(ROW) \
    ROW(GTRACE, 353, Any, Cmd_GTRACE) \
    ROW(GPASTE, 355, Any, Cmd_GPASTE) \
    ROW(GSAVE, 356, Any, TypedGSAVE) \
    ROW(GCUT, 357, ActiveImage, Cmd_GCUT) \
    ROW(GCROP, 358, ActiveImage, Cmd_GCROP) \
    ROW(GRASTER, 359, ActiveImage, withActivation<Cmd_GRASTER>, .flags = 2) \
    ROW(GERASE, 360, ActiveImage, Cmd_GERASE) \
    ROW(GSPECKL, 361, ActiveImage, Cmd_GSPECKL) \
    ROW(GCOPY, 362, ActiveImage, Cmd_GCOPY) \
    ROW(GMOVE, 363, ActiveImage, Cmd_GMOVE) \
    ROW(GSCALE, 364, ActiveImage, Cmd_GSCALE) \
    ROW(GROTATE, 365, ActiveImage, Cmd_GROTATE) \
    ROW(GMIRROR, 366, ActiveImage, Cmd_GMIRROR) \
    ROW(GDESKEW, 367, ActiveImage, Cmd_GDESKEW, .argument = 1) \
    ROW(GVECTOR, 368, Any, Cmd_GVECTOR) \
    ROW(GINFO, 369, Any, Cmd_GINFO) \
    ROW(GCHANGE, 371, ActiveImage, Cmd_GCHANGE) \
    ROW(GCREATE, 373, Any, Cmd_GCREATE) \
    ROW(TESTPLOT, -1, Any, Cmd_TESTPLOT) \
    ROW(GSMOOTH, 376, Any, Cmd_GSMOOTH) \
    ROW(GINVERT, 377, ActiveImage, Cmd_GINVERT) \
    ROW(GRESIZE, 378, ActiveImage, Cmd_GRESIZE, .argument = 1) \
    ROW(GTURN, 380, ActiveImage, Cmd_GTURN) \
    ROW(GARRAY, 381, ActiveImage, Cmd_GARRAY) \
    ROW(GHELP, 582, Any, Cmd_GHELP) \
    ROW(GINACTIVE, 583, Any, IsmDeactivate) \
    ROW(GREFLCT, 383, ActiveImage, Cmd_GREFLCT) \
    ROW(GCONVRT, 386, Any, Cmd_GCONVRT) \
    ROW(GRUB, 387, ActiveImage, Cmd_GRUB) \
    ROW(GOSNAP, 388, Any, Cmd_GOSNAP) \
    ROW(GTCONVRT, 614, Any, Cmd_GTCONVRT, .argument = 1) \
    ROW(GEDGE, 616, ActiveImage, Cmd_GEDGE) \
    ROW(GECONVRT, 684, Any, Cmd_GECONVRT) \
    ROW(GTCONFIG, 617, Any, Cmd_GTCONFIG, .argument = 1) \
    ROW(GTRAIN, 632, Any, Cmd_GTRAIN, .argument = 1) \
    ROW(GARC, 1054, ActiveImage, Cmd_GARC) \
    ROW(GCIRCLE, 1055, ActiveImage, Cmd_GCIRCLE) \
    ROW(GLINE, 669, ActiveImage, Cmd_GLINE) \
    ROW(GOFFSET, 672, ActiveImage, Cmd_GOFFSET) \
    ROW(GADESKEW, 682, ActiveImage, Cmd_GADESKEW) \
    ROW(GOSR, 727, Any, Cmd_GOSR) \
    ROW(GBURN, 596, ActiveImage, withActivation<Cmd_GBURN>) \
    ROW(GACTIVE, 780, Any, Cmd_GACTIVE) \
    ROW(GATTACH, 781, Any, Cmd_GATTACH) \
    ROW(RNONE, 844, Any, RunRasterSnap, .flags = 1, .guarded = true) \
    ROW(REND, 834, Any, RunRasterSnap, .flags = 1, .guarded = true, .argument = 1) \
    ROW(RINT, 835, Any, RunRasterSnap, .flags = 1, .guarded = true, .argument = 2) \
    ROW(RNEA, 836, Any, RunRasterSnap, .flags = 1, .guarded = true, .argument = 4) \
    ROW(REDGE, 843, Any, RunRasterSnap, .flags = 1, .guarded = true, .argument = 8) \
    ROW(RMID, 839, Any, RunRasterSnap, .flags = 1, .guarded = true, .argument = 16) \
    ROW(RPER, 837, Any, RunRasterSnap, .flags = 1, .guarded = true, .argument = 32) \
    ROW(RCEN, 841, Any, RunRasterSnap, .flags = 1, .guarded = true, .argument = 64) \
    ROW(RPERA, 838, Any, RunRasterSnap, .flags = 1, .guarded = true, .argument = 128) \
    ROW(RTAN, 842, Any, RunRasterSnap, .flags = 1, .guarded = true, .argument = 256) \
    ROW(RMIDA, 840, Any, RunRasterSnap, .flags = 1, .guarded = true, .argument = 512) \
    ROW(GWARP, 905, ActiveImage, Cmd_GWARP) \
    ROW(GVSCAN, 911, Any, Cmd_GVSCAN, .guarded = true) \
    ROW(GSCAN, 925, Any, Cmd_GSCAN, .guarded = true) \
    ROW(GCELEV, 940, Any, Cmd_GCELEV, .guarded = true) \
    ROW(GRAHEAD, 941, Any, Cmd_GRAHEAD, .flags = 2, .guarded = true) \
    ROW(GRELIMIT, 942, Any, Cmd_GRELIMIT, .guarded = true) \
    ROW(GJOIN, 943, Any, Cmd_GJOIN, .guarded = true) \
    ROW(GVSKEW, 944, Any, Cmd_GVSKEW, .flags = 2, .guarded = true) \
    ROW(GCONCEN, 945, Any, Cmd_GCONCEN, .flags = 2, .guarded = true) \
    ROW(GCALIKE, 946, Any, Cmd_GCALIKE, .flags = 2, .guarded = true) \
    ROW(GAUTOSNAP, 1019, Any, Cmd_GAUTOSNAP) \
    ROW(GACLEAN, 1058, ActiveImage, Cmd_GACLEAN) \
    ROW(GCLEANIOP, 1059, ActiveImage, Cmd_GCLEANIOP) \
    ROW(GFILTER, 1076, Any, Cmd_GFILTER) \
    ROW(GSEPARATE, 1077, Any, Cmd_GSEPARATE) \
    ROW(GREDUCE, 1078, Any, Cmd_GREDUCE) \
    ROW(GBITONAL, 1095, Any, Cmd_GBITONAL) \
    ROW(GSLICE, 1145, ActiveImage, Cmd_GSLICE) \
    ROW(GRECTANGLE, 1146, ActiveImage, Cmd_GRECTANGLE) \
    ROW(GLINE2, 1148, ActiveImage, Cmd_GLINE2) \
    ROW(GCLINE, 1151, ActiveImage, Cmd_GCLINE) \
    ROW(GCARC, 1152, ActiveImage, Cmd_GCARC) \
    ROW(GCCIRCLE, 1153, ActiveImage, Cmd_GCCIRCLE) \
    ROW(GCCIRCLE2P, 1154, ActiveImage, Cmd_GCCIRCLE2P) \
    ROW(GDETACH, 1158, Any, Cmd_GDETACH) \
    ROW(GTEXT, 1167, ActiveImage, Cmd_GTEXT) \
    ROW(GCTEXT, 1168, ActiveImage, withEntitiesOption<Cmd_GCTEXT>) \
    ROW(GHYBRIDMODE, 1174, Any, Cmd_GHYBRIDMODE) \
    ROW(GHTEXT, 1179, ActiveImage, withEntitiesOption<Cmd_GHTEXT>) \
    ROW(GROTRECTANGLE, 1181, ActiveImage, Cmd_GROTRECTANGLE) \
    ROW(GMCOPY, 1196, ActiveImage, Cmd_GMCOPY) \
    ROW(GCOORDS, 374, ActiveImage, Cmd_GCOORDS) \
    ROW(GPDFATTACH, 1212, Any, Cmd_GPDFATTACH) \
    ROW(GPDFSAVE, 1213, Any, Cmd_GPDFSAVE) \
    ROW(GIMPORT, 1225, Any, Cmd_GIMPORT) \
    ROW(GREFERENCE, 1231, Any, Cmd_GREFERENCE) \
    ROW(GEXPORT, 1234, Any, Cmd_GEXPORT)

// clang-format on

// What a command needs before its body runs (the list's third column).
enum class CommandNeeds : bool { Any, ActiveImage };

// A command's row number, ROW_NAME: the function code of a LISP call.
#define ZEL_COMMAND_ROW_NUMBER(name, ...) ROW_##name,
enum CommandListRow : int { ZEL_COMMAND_LIST(ZEL_COMMAND_ROW_NUMBER) kCommandListRows };
#undef ZEL_COMMAND_ROW_NUMBER

#endif
