/*
 * commandlist.h - the plug-in's 92 commands, declared once: one row per command with its
 * global name, the main prompt of its local name, its body and, where they differ from the
 * defaults of the frame's CommandRow, its host flags, guard and argument.
 *
 * Everything that names commands is made from this list: the row numbers (below), the table
 * the command layer hands to the frame (commandtable.cpp), and the frame's own tests, so a
 * command's name, prompt and body can never drift apart.  A row reads
 *
 *     ROW(NAME, prompt, body, row fields...)
 *
 * where the prompt is -1 for a command whose local name is its global name, and the fields are
 * designated initialisers of CommandRow (frame/commands.h) in member order.  The bodies are the
 * command layer's (commandtable.cpp declares and adapts them): only it expands that column.
 * Row order is the function code of a LISP call.
 */
#ifndef ZELRAST_COMMANDS_COMMANDLIST_H
#define ZELRAST_COMMANDS_COMMANDLIST_H

// clang-format off
#define ZEL_COMMAND_LIST(ROW) \
    ROW(GTRACE, 353, Cmd_GTRACE) \
    ROW(GPASTE, 355, Cmd_GPASTE) \
    ROW(GSAVE, 356, TypedGSAVE) \
    ROW(GCUT, 357, Cmd_GCUT) \
    ROW(GCROP, 358, Cmd_GCROP) \
    ROW(GRASTER, 359, activating<Cmd_GRASTER>, .flags = 2) \
    ROW(GERASE, 360, noArgument<Cmd_GERASE>) \
    ROW(GSPECKL, 361, Cmd_GSPECKL) \
    ROW(GCOPY, 362, noArgument<Cmd_GCOPY>) \
    ROW(GMOVE, 363, noArgument<Cmd_GMOVE>) \
    ROW(GSCALE, 364, noArgument<Cmd_GSCALE>) \
    ROW(GROTATE, 365, noArgument<Cmd_GROTATE>) \
    ROW(GMIRROR, 366, noArgument<Cmd_GMIRROR>) \
    ROW(GDESKEW, 367, Cmd_GDESKEW, .argument = 1) \
    ROW(GVECTOR, 368, Cmd_GVECTOR) \
    ROW(GINFO, 369, Cmd_GINFO) \
    ROW(GCHANGE, 371, noArgument<Cmd_GCHANGE>) \
    ROW(GCREATE, 373, Cmd_GCREATE) \
    ROW(TESTPLOT, -1, noArgument<Cmd_TESTPLOT>) \
    ROW(GSMOOTH, 376, Cmd_GSMOOTH) \
    ROW(GINVERT, 377, Cmd_GINVERT) \
    ROW(GRESIZE, 378, Cmd_GRESIZE, .argument = 1) \
    ROW(GTURN, 380, Cmd_GTURN) \
    ROW(GARRAY, 381, noArgument<Cmd_GARRAY>) \
    ROW(GHELP, 582, Cmd_GHELP) \
    ROW(GINACTIVE, 583, noArgument<IsmDeactivate>) \
    ROW(GREFLCT, 383, Cmd_GREFLCT) \
    ROW(GCONVRT, 386, Cmd_GCONVRT) \
    ROW(GRUB, 387, noArgument<Cmd_GRUB>) \
    ROW(GOSNAP, 388, Cmd_GOSNAP) \
    ROW(GTCONVRT, 614, Cmd_GTCONVRT, .argument = 1) \
    ROW(GEDGE, 616, Cmd_GEDGE) \
    ROW(GECONVRT, 684, Cmd_GECONVRT) \
    ROW(GTCONFIG, 617, Cmd_GTCONFIG, .argument = 1) \
    ROW(GTRAIN, 632, Cmd_GTRAIN, .argument = 1) \
    ROW(GARC, 1054, noArgument<Cmd_GARC>) \
    ROW(GCIRCLE, 1055, noArgument<Cmd_GCIRCLE>) \
    ROW(GLINE, 669, noArgument<Cmd_GLINE>) \
    ROW(GOFFSET, 672, noArgument<Cmd_GOFFSET>) \
    ROW(GADESKEW, 682, Cmd_GADESKEW) \
    ROW(GOSR, 727, Cmd_GOSR) \
    ROW(GBURN, 596, activating<Cmd_GBURN>) \
    ROW(GACTIVE, 780, Cmd_GACTIVE) \
    ROW(GATTACH, 781, Cmd_GATTACH) \
    ROW(RNONE, 844, RunRasterSnap, .flags = 1, .guarded = true) \
    ROW(REND, 834, RunRasterSnap, .flags = 1, .guarded = true, .argument = 1) \
    ROW(RINT, 835, RunRasterSnap, .flags = 1, .guarded = true, .argument = 2) \
    ROW(RNEA, 836, RunRasterSnap, .flags = 1, .guarded = true, .argument = 4) \
    ROW(REDGE, 843, RunRasterSnap, .flags = 1, .guarded = true, .argument = 8) \
    ROW(RMID, 839, RunRasterSnap, .flags = 1, .guarded = true, .argument = 16) \
    ROW(RPER, 837, RunRasterSnap, .flags = 1, .guarded = true, .argument = 32) \
    ROW(RCEN, 841, RunRasterSnap, .flags = 1, .guarded = true, .argument = 64) \
    ROW(RPERA, 838, RunRasterSnap, .flags = 1, .guarded = true, .argument = 128) \
    ROW(RTAN, 842, RunRasterSnap, .flags = 1, .guarded = true, .argument = 256) \
    ROW(RMIDA, 840, RunRasterSnap, .flags = 1, .guarded = true, .argument = 512) \
    ROW(GWARP, 905, noArgument<Cmd_GWARP>) \
    ROW(GVSCAN, 911, Cmd_GVSCAN, .guarded = true) \
    ROW(GSCAN, 925, Cmd_GSCAN, .guarded = true) \
    ROW(GCELEV, 940, Cmd_GCELEV, .guarded = true) \
    ROW(GRAHEAD, 941, Cmd_GRAHEAD, .flags = 2, .guarded = true) \
    ROW(GRELIMIT, 942, Cmd_GRELIMIT, .guarded = true) \
    ROW(GJOIN, 943, Cmd_GJOIN, .guarded = true) \
    ROW(GVSKEW, 944, Cmd_GVSKEW, .flags = 2, .guarded = true) \
    ROW(GCONCEN, 945, Cmd_GCONCEN, .flags = 2, .guarded = true) \
    ROW(GCALIKE, 946, Cmd_GCALIKE, .flags = 2, .guarded = true) \
    ROW(GAUTOSNAP, 1019, Cmd_GAUTOSNAP) \
    ROW(GACLEAN, 1058, noArgument<Cmd_GACLEAN>) \
    ROW(GCLEANIOP, 1059, noArgument<Cmd_GCLEANIOP>) \
    ROW(GFILTER, 1076, noArgument<Cmd_GFILTER>) \
    ROW(GSEPARATE, 1077, noArgument<Cmd_GSEPARATE>) \
    ROW(GREDUCE, 1078, noArgument<Cmd_GREDUCE>) \
    ROW(GBITONAL, 1095, noArgument<Cmd_GBITONAL>) \
    ROW(GSLICE, 1145, noArgument<Cmd_GSLICE>) \
    ROW(GRECTANGLE, 1146, noArgument<Cmd_GRECTANGLE>) \
    ROW(GLINE2, 1148, noArgument<Cmd_GLINE2>) \
    ROW(GCLINE, 1151, noArgument<Cmd_GCLINE>) \
    ROW(GCARC, 1152, noArgument<Cmd_GCARC>) \
    ROW(GCCIRCLE, 1153, noArgument<Cmd_GCCIRCLE>) \
    ROW(GCCIRCLE2P, 1154, noArgument<Cmd_GCCIRCLE2P>) \
    ROW(GDETACH, 1158, Cmd_GDETACH) \
    ROW(GTEXT, 1167, activating<Cmd_GTEXT>) \
    ROW(GCTEXT, 1168, activatingWithEntities<Cmd_GCTEXT>) \
    ROW(GHYBRIDMODE, 1174, noArgument<Cmd_GHYBRIDMODE>) \
    ROW(GHTEXT, 1179, activatingWithEntities<Cmd_GHTEXT>) \
    ROW(GROTRECTANGLE, 1181, noArgument<Cmd_GROTRECTANGLE>) \
    ROW(GMCOPY, 1196, noArgument<Cmd_GMCOPY>) \
    ROW(GCOORDS, 374, Cmd_GCOORDS) \
    ROW(GPDFATTACH, 1212, Cmd_GPDFATTACH) \
    ROW(GPDFSAVE, 1213, Cmd_GPDFSAVE) \
    ROW(GIMPORT, 1225, Cmd_GIMPORT) \
    ROW(GREFERENCE, 1231, Cmd_GREFERENCE) \
    ROW(GEXPORT, 1234, Cmd_GEXPORT)

// clang-format on

// A command's row number, ROW_NAME: the function code of a LISP call.
#define ZEL_COMMAND_ROW_NUMBER(name, ...) ROW_##name,
enum CommandListRow : int { ZEL_COMMAND_LIST(ZEL_COMMAND_ROW_NUMBER) kCommandListRows };
#undef ZEL_COMMAND_ROW_NUMBER

#endif
