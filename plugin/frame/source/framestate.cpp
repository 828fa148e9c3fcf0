/*
 * framestate.cpp - the frame's state record, the names bound to its fields, and its reset.
 *
 *   g_frameState, FrameResetState
 *
 * The names are references bound to fields of one object with static storage, so they are
 * bound before any code runs and stay bound across every reset.
 */
#include "frame/framestate.h"

FrameState g_frameState{};

/* life cycle */
int32_t& g_promptFileFailed = g_frameState.promptFileFailed;
int32_t& g_hostMajorVersion = g_frameState.hostMajorVersion;
int32_t& g_dialogSwitches = g_frameState.dialogSwitches;
int32_t& g_commandsRegistered = g_frameState.commandsRegistered;
SaveWatch*& g_saveWatch = g_frameState.saveWatch;
GCDocReactor*& g_docReactor = g_frameState.docReactor;
FrameDuties& g_frameDuties = g_frameState.frameDuties;

/* prompt tables and keywords */
PromptTable*& g_promptTable = g_frameState.promptTable;
PromptTable*& g_dlgPromptTable = g_frameState.dlgPromptTable;
#define FRAME_KEYWORD_BINDING(member, name, rows)                                                  \
    decltype(PromptKeywordTables::member)& name = g_frameState.keywords.member;
FRAME_PROMPT_KEYWORD_TABLES(FRAME_KEYWORD_BINDING)
#undef FRAME_KEYWORD_BINDING

/* command table and run state */
CommandEntry (&g_commandTable)[kCommandCount] = g_frameState.commands.rows;
int32_t& g_modalCommandActive = g_frameState.modalCommandActive;
int32_t& g_guardedCommandActive = g_frameState.guardedCommandActive;
int32_t& g_guardRefused = g_frameState.guardRefused;
int32_t& g_activationLockState = g_frameState.activationLockState;
int32_t& g_activationLockDepth = g_frameState.activationLockDepth;

/* image template and view */
ImageRecord& g_imageTemplate = g_frameState.imageTemplate;
ImageRecord*& g_curImage = g_frameState.curImage;
double& g_viewScale = g_frameState.viewScale;
GeoPoint& g_viewOrigin = g_frameState.viewOrigin;

/* configuration values outside the image record */
int32_t& g_gapJump = g_frameState.gapJump;
int32_t& g_keepVectors = g_frameState.keepVectors;
wchar_t (&g_hatchLayerName)[256] = g_frameState.hatchLayerName;
wchar_t (&g_linestyleLayerName)[256] = g_frameState.linestyleLayerName;
TextConfigHooks& g_textConfigHooks = g_frameState.textConfigHooks;

/* save tracking */
ZcRxClass*& g_saverClass = g_frameState.saverClass;
int32_t& g_closingWithoutDialog = g_frameState.closingWithoutDialog;

void FrameResetState() {
    // What the record owns is freed; the reactors and the class were handed to the host,
    // which unload takes back, so a reset only forgets them.
    FreePromptTable(g_frameState.promptTable);
    FreePromptTable(g_frameState.dlgPromptTable);
    FreeExtensionList(&g_frameState.imageTemplate);
    g_frameState = FrameState{};
    InstallSubsystems();
}
