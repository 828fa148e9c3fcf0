/*
 * entry.cpp - the host entry and the plug-in's life cycle.
 *
 *   zcrxGetApiVersion, zcrxEntryPoint, OnFirstDrawingLoad, hostEntry
 *
 * Start-up runs the layers' installers, registers the Saver class and the "SAVER" service,
 * lends the engine the host's progress meter for the conversions, loads the prompt tables
 * (which fills the keyword and command names and reads the configuration), loads the
 * companion module when the prompt file names one and creates the document reactor.  A prompt
 * table that fails to load leaves the plug-in in the failed state for the rest of its life.
 * Unloading with drawings open takes the commands and the LISP function away.
 */
#include "host/entry.h"
#include "bridge/bridge.h"
#include "frame/commands.h"
#include "frame/config.h"
#include "frame/framestate.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "host/savetrack.h"
#include "reditsvc.h"
#include "textrecog/textrecog.h"
#include "zwwin.h"

#include <new>

namespace {

void progressToMeter(int32_t position) {
    SetProgressMeterPos(position);
}

void startUp(HostEntryState& e) {
    InstallPluginLayers();
    RegisterSaverClass();
    zcrxBuildClassHierarchy();
    zcrxRegisterService(L"SAVER");
    reditLendProgress(progressToMeter);
    ClearSharedPath();
    if (!LoadPromptTables()) {
        e.promptFileFailed = 1;
        return;
    }
    TakeTextConfiguration(frame().textConfig);
    // An empty name means this build has no companion module: nothing to load or report.
    const wchar_t* companion = GetPrompt(kPromptCompanionModule);
    ZcRxDynamicLinker* linker = ZcRxDynamicLinker::cast(zcrxSysRegistry()->at(L"DynamicLinker"));
    if (linker && companion[0]) linker->loadModule(companion, true, false);
    IsmInitialize();
    ResetPixelConversion();
}

void createDocReactor(HostEntryState& e) {
    GCDocReactor* reactor = new (std::nothrow) GCDocReactor;
    e.docReactor = reactor;
    if (reactor && zcDocManagerPtr()) zcDocManagerPtr()->addReactor(reactor);
}

void removeDocReactor(HostEntryState& e) {
    if (!e.docReactor) return;
    if (zcDocManagerPtr()) zcDocManagerPtr()->removeReactor(e.docReactor);
    delete e.docReactor;
    e.docReactor = nullptr;
}

void initApp(HostEntryState& e, void* appId) {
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
    startUp(e);
    if (mdiAware) createDocReactor(e);
}

// What start-up registered with the host: the "SAVER" service and the Saver class.
void removeServiceAndClass(HostEntryState& e) {
    ZcRxDictionary* services = ZcRxDictionary::cast(zcrxSysRegistry()->at(L"ServiceDictionary"));
    if (services) delete services->remove(L"SAVER");
    if (e.saverClass) {
        deleteZcRxClass(e.saverClass);
        e.saverClass = nullptr;
    }
}

void unloadApp(HostEntryState& e) {
    IsmDeactivate();
    // Unloaded while drawings are open: what the drawings reach of the plug-in goes with it.
    UnregisterCommands();
    zcedUndef(L"lastsave", 0);
    removeDocReactor(e);
    if (e.saveWatch) {
        RemoveSaverObject();
        ZcEditor* editor = ZcEditor::cast(zcrxSysRegistry()->at(L"ZcEditor"));
        if (editor) editor->removeReactor(e.saveWatch);
        delete e.saveWatch;
        e.saveWatch = nullptr;
    }
    removeServiceAndClass(e);
    FreeScanLineBuffer();
    FreeExtensionList(&frame().imageTemplate);
}

void loadDrawing() {
    if (DocumentCount() == 1) {
        StartSaveWatch();
        SetRasterVariablesOption(1);
        OnFirstDrawingLoad(1);
    } else {
        SetRasterVariablesOption(1);
        IsmOnDrawingLoad();
    }
    IsmCheckImageFileAccess();
    ConvertNativeImagesOnLoad();
}

void unloadDrawing() {
    if (DocumentCount() == 1) {
        SaveTextRecognitionFiles(1);
        UnregisterCommands();
    }
    zcutPrintf(L"ZelRX Unloaded.\n");
}

void failedStartUpMessage(HostEntryState& e, ZcRx::AppMsgCode message) {
    zcedPrompt(L"Prompt file error, zelrx240 must be reloaded.\n");
    MessageBoxW(GetActiveWindow(),
                L"Support files could not be accessed.  Users must have poweruser privileges "
                L"to run this application.  Exiting.",
                L"ZELKovaline Alert", MB_ICONWARNING);
    if (message == ZcRx::kUnloadAppMsg) {
        removeDocReactor(e);
        removeServiceAndClass(e);
        FreeExtensionList(&frame().imageTemplate);
    }
}

void handleMessage(HostEntryState& e, ZcRx::AppMsgCode message, void* appId) {
    switch (message) {
    case ZcRx::kInitAppMsg:
        initApp(e, appId);
        break;
    case ZcRx::kUnloadAppMsg:
        unloadApp(e);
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
        if (e.saveWatch) {
            e.saveWatch->versionBeforeSave = e.saveWatch->lastSaveVersion;
            e.saveWatch->lastSaveVersion = 0;
        }
        break;
    case ZcRx::kPreQuitMsg:
        removeDocReactor(e);
        break;
    default:
        break;
    }
}

HostEntryState g_hostEntry;

} // namespace

HostEntryState& hostEntry() {
    return g_hostEntry;
}

extern "C" int zcrxGetApiVersion() {
    return 0x7E50000;
}

extern "C" ZcRx::AppRetCode zcrxEntryPoint(ZcRx::AppMsgCode message, void* appId) {
    GuardHostEntry(L"mesg: ", [=] {
        HostEntryState& e = hostEntry();
        if (e.promptFileFailed)
            failedStartUpMessage(e, message);
        else
            handleMessage(e, message, appId);
    });
    return ZcRx::kRetOK;
}

int OnFirstDrawingLoad(int runImageDuties) {
    ReadHostMajorVersion();
    bool registered =
        frame().commandsRegistered || RegisterCommands(frame().commands.rows, kCommandCount);
    if (runImageDuties) IsmOnDrawingLoad();
    if (!registered) return RTERROR; // said by RegisterCommands; the plug-in has no command
    zcutPrintf(L"ZelRX Loaded - MDE aware.\n");
    return RTNORM;
}
