/*
 * entry.cpp - the host entry and the plug-in's life cycle.
 *
 *   zcrxGetApiVersion, zcrxEntryPoint, IsDialogMode, SetProgressMeterPos, TurnOffProxyNotice,
 *   OnFirstDrawingLoad
 *
 * Start-up runs the subsystems' installers, registers the Saver class and the "SAVER"
 * service, lends the engine the host's progress meter for the conversions, loads the dialog prompt
 * table and then the main one (which fills the keyword and command names and reads the
 * configuration), loads the companion module when the prompt file names one and creates the
 * document reactor.  A prompt table that fails to load, or lacks texts the frame reads, leaves the
 * plug-in in the failed state for the rest of its life.  Unloading with drawings open takes the
 * commands and the LISP function away.
 */
#include "frame/commands.h"
#include "frame/config.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/savetrack.h"
#include "frame/utils.h"
#include "reditsvc.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cstdio>
#include <cwchar>
#include <new>

namespace {

// The frame reads main texts up to 1238 and dialog texts up to 19: a table with fewer
// records lacks texts it needs (command names, keywords) and is not the plug-in's.
const int kMainTextsNeeded = 1239;
const int kDialogTextsNeeded = 20;

// Finds, opens and reads one prompt table; null after printing why it failed.  The main
// table's keyword and command names are filled before the file is closed.
PromptTable* loadTable(const char* fileName, bool main, int needed) {
    char path[1024];
    if (zel_FindFile(fileName, path) != RTNORM) {
        zcutPrintf(L"zel_FindFile() cannot find %S.\n", fileName);
        return nullptr;
    }
    FILE* file = fopen(path, "r");
    if (!file) {
        zcutPrintf(L"ERROR: Unable to open prompts file %S.\n", fileName);
        fflush(stdout);
        return nullptr;
    }
    PromptTable* table = LoadPromptTable(file);
    if (!table) {
        printf("ERROR: %s: Initialization of prompt table failed.\n", fileName);
        zcutPrintf(L"ERROR: %S: Initialization of prompt table failed.\n", fileName);
        fflush(stdout);
        fclose(file);
        return nullptr;
    }
    if (table->count < needed) {
        zcutPrintf(L"ERROR: %S: the prompt table has %d texts; the plug-in needs %d.\n", fileName,
                   table->count, needed);
        FreePromptTable(table);
        fclose(file);
        return nullptr;
    }
    if (main) {
        FreePromptTable(frame().promptTable);
        frame().promptTable = table;
        SetKeywordNames();
        SetCommandNames();
    }
    fclose(file);
    return table;
}

int loadDialogPromptTable() {
    PromptTable* table = loadTable("kovadlg.pmt", false, kDialogTextsNeeded);
    if (!table) return 0;
    FreePromptTable(frame().dlgPromptTable);
    frame().dlgPromptTable = table;
    return 1;
}

int loadMainPromptTable() {
    if (!loadTable("kova.pmt", true, kMainTextsNeeded)) return 0;
    ClearExtensionList(&frame().imageTemplate);
    ReadConfigurationFile(&frame().imageTemplate, frame().keywords.colors, g_kwSaveExtensions,
                          g_kwReadFormats, frame().keywords.configKeys,
                          frame().keywords.unusedChoice, g_kwSheetSizes,
                          frame().keywords.outputChoice1, frame().keywords.outputChoice2,
                          g_kwOutputFormats, frame().keywords.yesNo, g_kwRotations);
    return 1;
}

void progressToMeter(int32_t position) {
    SetProgressMeterPos(position);
}

void startUp() {
    InstallSubsystems();
    RegisterSaverClass();
    zcrxBuildClassHierarchy();
    zcrxRegisterService(L"SAVER");
    reditLendProgress(progressToMeter);
    ClearSharedPath();
    if (!loadDialogPromptTable() || !loadMainPromptTable()) {
        frame().promptFileFailed = 1;
        return;
    }
    // An empty name means this build has no companion module: nothing to load or report.
    const wchar_t* companion = GetPrompt(kPromptCompanionModule);
    ZcRxDynamicLinker* linker = ZcRxDynamicLinker::cast(zcrxSysRegistry()->at(L"DynamicLinker"));
    if (linker && companion[0]) linker->loadModule(companion, true, false);
    IsmInitialize();
    ResetPixelConversion();
}

void createDocReactor() {
    GCDocReactor* reactor = new (std::nothrow) GCDocReactor;
    frame().docReactor = reactor;
    if (reactor && zcDocManagerPtr()) zcDocManagerPtr()->addReactor(reactor);
}

void removeDocReactor() {
    if (!frame().docReactor) return;
    if (zcDocManagerPtr()) zcDocManagerPtr()->removeReactor(frame().docReactor);
    delete frame().docReactor;
    frame().docReactor = nullptr;
}

void initApp(void* appId) {
    ZcRxDynamicLinker* linker = ZcRxDynamicLinker::cast(zcrxSysRegistry()->at(L"DynamicLinker"));
    bool mdiAware = false;
    if (linker) {
        linker->unlockApplication(appId);
        mdiAware = linker->registerAppMDIAware(appId);
        if (!mdiAware) {
            zcutPrintf(L"Error can't register app as MDI\n");
            if (!linker->registerAppNotMDIAware(appId))
                zcutPrintf(L"Error can't register app as SDI\n");
        }
    }
    startUp();
    if (mdiAware) createDocReactor();
}

// What start-up registered with the host: the "SAVER" service and the Saver class.
void removeServiceAndClass() {
    ZcRxDictionary* services = ZcRxDictionary::cast(zcrxSysRegistry()->at(L"ServiceDictionary"));
    if (services) delete services->remove(L"SAVER");
    if (frame().saverClass) {
        deleteZcRxClass(frame().saverClass);
        frame().saverClass = nullptr;
    }
}

void unloadApp() {
    if (frame().frameDuties.deactivate) frame().frameDuties.deactivate();
    // Unloaded while drawings are open: what the drawings reach of the plug-in goes with it.
    UnregisterCommands();
    zcedUndef(L"lastsave", 0);
    removeDocReactor();
    if (frame().saveWatch) {
        RemoveSaverObject();
        ZcEditor* editor = ZcEditor::cast(zcrxSysRegistry()->at(L"ZcEditor"));
        if (editor) editor->removeReactor(frame().saveWatch);
        delete frame().saveWatch;
        frame().saveWatch = nullptr;
    }
    removeServiceAndClass();
    if (frame().frameDuties.freeScanLineBuffer) frame().frameDuties.freeScanLineBuffer();
    FreeExtensionList(&frame().imageTemplate);
}

void loadDrawing() {
    if (DocumentCount() == 1) {
        StartSaveWatch();
        if (frame().frameDuties.setRasterVariablesOption)
            frame().frameDuties.setRasterVariablesOption(1);
        OnFirstDrawingLoad(1);
    } else {
        if (frame().frameDuties.setRasterVariablesOption)
            frame().frameDuties.setRasterVariablesOption(1);
        if (frame().frameDuties.onDrawingLoad) frame().frameDuties.onDrawingLoad();
    }
    if (frame().frameDuties.checkImageFileAccess) frame().frameDuties.checkImageFileAccess();
    if (frame().frameDuties.convertNativeImagesOnLoad)
        frame().frameDuties.convertNativeImagesOnLoad();
}

void unloadDrawing() {
    if (DocumentCount() == 1) {
        if (frame().frameDuties.saveTextRecognitionFiles)
            frame().frameDuties.saveTextRecognitionFiles(1);
        UnregisterCommands();
    }
    zcutPrintf(L"ZelRX Unloaded.\n");
}

void failedStartUpMessage(ZcRx::AppMsgCode message) {
    zcedPrompt(L"Prompt file error, zelrx240 must be reloaded.\n");
    MessageBoxW(GetActiveWindow(),
                L"Support files could not be accessed.  Users must have poweruser privileges "
                L"to run this application.  Exiting.",
                L"ZELKovaline Alert", MB_ICONWARNING);
    if (message == ZcRx::kUnloadAppMsg) {
        removeDocReactor();
        removeServiceAndClass();
        FreeExtensionList(&frame().imageTemplate);
    }
}

void handleMessage(ZcRx::AppMsgCode message, void* appId) {
    switch (message) {
    case ZcRx::kInitAppMsg:
        initApp(appId);
        break;
    case ZcRx::kUnloadAppMsg:
        unloadApp();
        break;
    case ZcRx::kLoadDwgMsg:
        loadDrawing();
        break;
    case ZcRx::kUnloadDwgMsg:
        unloadDrawing();
        break;
    case ZcRx::kInvkSubrMsg:
        InvokeFunction();
        break;
    case ZcRx::kSaveMsg:
        if (frame().saveWatch) {
            frame().saveWatch->versionBeforeSave = frame().saveWatch->lastSaveVersion;
            frame().saveWatch->lastSaveVersion = 0;
        }
        break;
    case ZcRx::kPreQuitMsg:
        removeDocReactor();
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int zcrxGetApiVersion() {
    return 0x7E50000;
}

extern "C" ZcRx::AppRetCode zcrxEntryPoint(ZcRx::AppMsgCode message, void* appId) {
    GuardHostEntry(L"mesg: ", [=] {
        if (frame().promptFileFailed)
            failedStartUpMessage(message);
        else
            handleMessage(message, appId);
    });
    return ZcRx::kRetOK;
}

int IsDialogMode() {
    frame().dialogSwitches = GetDialogSwitches();
    return frame().hostMajorVersion > 11 && (frame().dialogSwitches & 1) ? 1 : 0;
}

int SetProgressMeterPos(int position) {
    return zcedSetStatusBarProgressMeterPos(position);
}

void TurnOffProxyNotice() {
    resbuf rb = {};
    zcedGetVar(GetPrompt(kPromptProxyNoticeVar), &rb);
    rb.restype = RTSHORT;
    rb.resval.rint = 0;
    zcedSetVar(GetPrompt(kPromptProxyNoticeVar), &rb);
}

int OnFirstDrawingLoad(int runImageDuties) {
    resbuf rb = {};
    if (zcedGetVar(GetPrompt(kPromptVersionVar), &rb) == RTNORM) {
        if (rb.restype == RTSTR && rb.resval.rstring) {
            wchar_t digits[3] = {0, 0, 0};
            wcsncpy(digits, rb.resval.rstring, 2);
            frame().hostMajorVersion = (int32_t)wcstol(digits, nullptr, 10);
            delete[] rb.resval.rstring;
        }
    }
    bool registered =
        frame().commandsRegistered || RegisterCommands(frame().commands.rows, kCommandCount);
    if (runImageDuties && frame().frameDuties.onDrawingLoad) frame().frameDuties.onDrawingLoad();
    if (!registered) return RTERROR; // said by RegisterCommands; the plug-in has no command
    zcutPrintf(L"ZelRX Loaded - MDE aware.\n");
    return RTNORM;
}
