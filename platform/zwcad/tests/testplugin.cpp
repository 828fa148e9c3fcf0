// testplugin.cpp - a tiny plug-in for the host tests. It behaves like a plug-in frame in
// miniature: registers itself and a custom object class at load, a command group, a LISP
// function and reactors at the first drawing, plants a custom object around saves to learn the
// version written, and removes everything again at unload. Every step prints a "tp:" line.
// Its dialog commands are in testplugin_dialogs.cpp.
#include "dxfnames.h"
#include "zced.h"
#include "zwhost_session.h"

#include <cmath>

// Acts as a plug-in driven by messages: the exported entry point passes the load, drawing, save,
// LISP and unload messages to the functions above it. The save version travels through shared
// globals: the save message clears it, a planted object records it while being written, and the
// editor reactor prints it and removes the object. An aborted save puts the earlier value back.
// Unloading relies on what loading left behind, since the reactor and class pointers tell it what
// to take down.
void tpAddDialogCommands(ZcEdCommandStack* stack);
void tpResetDialogs();

namespace {

// g_lastVersion is 0 until a TestSaver is written or decomposed; g_versionBeforeSave keeps its
// previous value so that an aborted save can bring it back.
int g_lastVersion = 0, g_versionBeforeSave = 0;
ZcRxClass* g_class = nullptr;

class TestSaver final : public ZcDbObject {
  public:
    // Gives the class registered at run time, so it is null before onInit and again after
    // onUnload; no TestSaver should be in use outside that span.
    ZcRxClass* isA() const override { return g_class; }
    // The filer knows the version being written, so it is asked here and the answer kept for
    // saveComplete and lastsave. The base class writes its part first and its status is returned
    // unchanged.
    Zcad::ErrorStatus dwgOutFields(ZcDbDwgFiler* filer) const override {
        assertReadEnabled();
        Zcad::ErrorStatus es = ZcDbObject::dwgOutFields(filer);
        ZcDb::ZcDbDwgVersion v;
        ZcDb::MaintenanceReleaseVersion m;
        filer->dwgVersion(v, m);
        g_lastVersion = v;
        return es;
    }
    // Used when the object must be replaced for the target version. The replacement goes to the
    // caller through repl, and the version is recorded here as well, in case this is the only call
    // that sees it.
    Zcad::ErrorStatus decomposeForSave(ZcDb::ZcDbDwgVersion ver, ZcDbObject*& repl, ZcDbObjectId&,
                                       bool&) override {
        assertWriteEnabled();
        repl = new TestSaver;
        g_lastVersion = ver;
        return Zcad::eOk;
    }
};

ZcRxObject* makeSaver() {
    return new TestSaver;
}

// Shared by both ends of a save. With no TPSAVER entry only the dictionary is closed; otherwise
// the object is erased and closed before it, as an object left open for write would block later
// opens.
void removeSaver() {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbDictionary* nod = nullptr;
    if (!db || db->getNamedObjectsDictionary(nod, ZcDb::kForWrite) != Zcad::eOk) return;
    ZcDbObject* o = nullptr;
    if (nod->getAt(L"TPSAVER", o, ZcDb::kForWrite) == Zcad::eOk) {
        o->erase();
        o->close();
    }
    nod->close();
}

class Watch final : public ZcEditorReactor {
  public:
    void beginSave(ZcDbDatabase* db, const wchar_t* name) override {
        zcutPrintf(L"tp: beginSave %s\n", name);
        ZcDbDictionary* nod = nullptr;
        if (db->getNamedObjectsDictionary(nod, ZcDb::kForWrite) != Zcad::eOk) return;
        auto* s = new TestSaver;
        ZcDbObjectId id;
        // Once setAt succeeds the database owns the object and it is only closed; after a failure
        // it still belongs to this function and must be deleted.
        if (nod->setAt(L"TPSAVER", s, id) == Zcad::eOk)
            s->close();
        else
            delete s;
        nod->close();
    }
    void saveComplete(ZcDbDatabase*, const wchar_t* name) override {
        zcutPrintf(L"tp: saveComplete %s version %d\n", name, g_lastVersion);
        removeSaver();
    }
    void abortSave(ZcDbDatabase*) override { // nothing was saved: the last save stands
        zcutPrintf(L"tp: abortSave\n");
        g_lastVersion = g_versionBeforeSave;
        removeSaver();
    }
    void commandFailed(const wchar_t* n) override { zcutPrintf(L"tp: failed %s\n", n); }
    void commandWillStart(const wchar_t* n) override { zcutPrintf(L"tp: willStart %s\n", n); }
    void commandEnded(const wchar_t* n) override { zcutPrintf(L"tp: ended %s\n", n); }
    void commandCancelled(const wchar_t* n) override { zcutPrintf(L"tp: cancelled %s\n", n); }
};

class DocWatch final : public ZcApDocManagerReactor {
  public:
    void documentToBeDestroyed(ZcApDocument* d) override {
        zcutPrintf(L"tp: toBeDestroyed %s count %d\n", d->docTitle(),
                   zcDocManagerPtr()->documentCount());
    }
    void documentBecameCurrent(ZcApDocument* d) override {
        zcutPrintf(L"tp: becameCurrent %s\n", d->docTitle());
    }
};

Watch* g_watch = nullptr;
DocWatch* g_docWatch = nullptr;

// ZWTLINE: a start point and a direction keyword; a LINE of length 10 that way.
void cmdLine() {
    zds_point p;
    zcedInitGet(RSG_NONULL, nullptr);
    // RSG_NONULL refuses a bare Enter, so anything but a point ends the command here.
    if (zcedGetPoint(nullptr, L"\nStart point: ", p) != RTNORM) return;
    wchar_t kw[32];
    zcedInitGet(0, L"Horizontal Vertical");
    int rc = zcedGetKword(L"\nDirection [Horizontal/Vertical] <Horizontal>: ", kw, 32);
    if (rc == RTCAN) return;
    // A bare Enter fills in no keyword, so kw is read only after RTNORM and every other answer
    // except a cancel means horizontal. From 1,2,0 the end is 11,2,0, or 1,12,0 for Vertical.
    bool vertical = rc == RTNORM && kw[0] == L'V';
    zds_point q = {p[0] + (vertical ? 0 : 10), p[1] + (vertical ? 10 : 0), p[2]};
    resbuf* list = zcutBuildList(RTDXF0, L"LINE", 8, L"TESTLAYER", 10, p, 11, q, RTNONE);
    rc = zcdbEntMake(list);
    zcutRelRb(list);
    zcutPrintf(L"tp: line %s\n", rc == RTNORM ? L"made" : L"refused");
}

// ZWTNOTE (transparent): prints and types a point for the waiting prompt.
void cmdNote() {
    zcutPrintf(L"tp: note\n");
    // The trailing space ends the input as Enter would; without it the point would stay unfinished
    // on the command line.
    zwTypeCommandLineText(L"7,8 ");
}

// Runs directly through zcedRegFunc, not through the invoke message. Values from 32767 up give
// nil, so 32766 is the largest number returned.
int lastsave() {
    if (g_lastVersion >= 32767) return zcedRetNil();
    return zcedRetInt(g_lastVersion);
}

ZcEdCommandStack* stack() {
    return ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
}

void onInit(void* appId) {
    g_lastVersion = 0; // a plug-in loaded again in the same process starts afresh
    tpResetDialogs();
    auto* linker = static_cast<ZcRxDynamicLinker*>(zcrxSysRegistry()->at(L"DynamicLinker"));
    // An application is locked in memory by default; without this call it could not be unloaded on
    // request.
    linker->unlockApplication(appId);
    bool mdi = linker->registerAppMDIAware(appId);
    if (!mdi) linker->registerAppNotMDIAware(appId);
    g_class =
        newZcRxClass(L"TestSaver", kDxfObjectClass, 1, 1, 1024, makeSaver, L"TPSAVER", L"\"\"");
    // The new class has to be linked into the class tree before casts and isKindOf checks can work
    // with it, so this follows newZcRxClass.
    zcrxBuildClassHierarchy();
    zcrxRegisterService(L"TPSERVICE");
    if (mdi) {
        g_docWatch = new DocWatch;
        zcDocManagerPtr()->addReactor(g_docWatch);
    }
    zcutPrintf(L"tp: init mdi %d\n", mdi ? 1 : 0);
}

void onLoadDwg() {
    int n = zcDocManagerPtr()->documentCount();
    zcutPrintf(L"tp: load %s count %d\n", zcDocManagerPtr()->curDocument()->docTitle(), n);
    // Commands and functions are set up only when this is the sole drawing. That can happen more
    // than once in a session, since the group is removed with the last drawing, so g_watch is
    // tested to avoid a second reactor.
    if (n != 1) return;
    if (!g_watch) {
        g_watch = new Watch;
        zcedEditor()->addReactor(g_watch);
    }
    zcedDefun(L"lastsave", 0);
    zcedRegFunc(lastsave, 0);
    zcedDefun(L"tpcode", 1); // answered through message 5
    stack()->addCommand(L"ZWT_", L"ZWTLINE", L"TLINE", ZCRX_CMD_MODAL, cmdLine);
    stack()->addCommand(L"ZWT_", L"ZWTNOTE", L"TNOTE", ZCRX_CMD_TRANSPARENT, cmdNote);
    tpAddDialogCommands(stack());
}

void onUnload() {
    if (g_docWatch) {
        // Each reactor is detached before it is deleted, otherwise the host would call into freed
        // memory. g_docWatch is null when the plug-in was not accepted as MDI aware.
        zcDocManagerPtr()->removeReactor(g_docWatch);
        delete g_docWatch;
        g_docWatch = nullptr;
    }
    if (g_watch) {
        zcedEditor()->removeReactor(g_watch);
        delete g_watch;
        g_watch = nullptr;
    }
    auto* services = ZcRxDictionary::cast(zcrxSysRegistry()->at(L"ServiceDictionary"));
    // remove hands back the entry that zcrxRegisterService added, and the caller has to delete it.
    delete services->remove(L"TPSERVICE");
    deleteZcRxClass(g_class);
    g_class = nullptr;
    zcutPrintf(L"tp: unloaded\n");
}
} // namespace

#ifdef ZW_TEST_WRONG_VERSION
extern "C" int zcrxGetApiVersion() {
    // Reports a number 0x10000 above the one compiled against, giving the host a version mismatch
    // to deal with.
    return ZCRX_API_VERSION + 0x10000;
}
#else
extern "C" int zcrxGetApiVersion() {
    return ZCRX_API_VERSION;
}
#endif

extern "C" ZcRx::AppRetCode zcrxEntryPoint(ZcRx::AppMsgCode msg, void* appId) {
    switch (msg) {
    case ZcRx::kInitAppMsg:
        onInit(appId);
        break;
    case ZcRx::kLoadDwgMsg:
        onLoadDwg();
        break;
    case ZcRx::kUnloadDwgMsg:
        zcutPrintf(L"tp: unload dwg count %d\n", zcDocManagerPtr()->documentCount());
        // The closing drawing is still counted, so 1 means the last one. The group also holds the
        // dialog commands, which go with it.
        if (zcDocManagerPtr()->documentCount() == 1) stack()->removeGroup(L"ZWT_");
        break;
    case ZcRx::kInvkSubrMsg:
        zcutPrintf(L"tp: invoke %d\n", zcedGetFunCode());
        if (zcedGetFunCode() == 1) { // (tpcode [n]): 41, or n + 1
            const resbuf* args = zcedGetArgs();
            // (tpcode 5) gives 6. No argument, or a first one that is not a short integer, gives
            // 41.
            zcedRetInt(args && args->restype == RTSHORT ? args->resval.rint + 1 : 41);
        }
        break;
    case ZcRx::kSaveMsg:
        zcutPrintf(L"tp: save message\n");
        // The copy must come before the reset. If the last value was 29, an aborted save returns
        // to 29; in the other order it would return to 0.
        g_versionBeforeSave = g_lastVersion;
        g_lastVersion = 0;
        break;
    case ZcRx::kPreQuitMsg:
        zcutPrintf(L"tp: prequit\n");
        break;
    case ZcRx::kUnloadAppMsg:
        onUnload();
        break;
    default:
        break;
    }
    return ZcRx::kRetOK;
}
