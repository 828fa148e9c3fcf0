// zcrx.h - the runtime layer of the stand-in CAD host: runtime objects and classes, the
// system registry and its dictionaries, the dynamic linker, services, the application
// messages and the exports a plug-in gives the host.
//
// What the host does (also where the plug-in does not depend on it):
// - zcrxSysRegistry() holds "DynamicLinker" (ZcRxDynamicLinker), "ZCAD_REGISTERED_COMMANDS"
//   (ZcEdCommandStack), "ZcEditor" (ZcEditor), "ServiceDictionary" (ZcRxDictionary of
//   services) and "ClassDictionary" (runtime classes by name).
// - A plug-in exports  extern "C" int zcrxGetApiVersion()  answering ZCRX_API_VERSION and
//   extern "C" ZcRx::AppRetCode zcrxEntryPoint(ZcRx::AppMsgCode msg, void* appId).
//   The host refuses a plug-in whose version differs. Messages: 1 once after loading;
//   3 for each open drawing (that document current); 4 when a drawing closes, sent after the
//   document reactors' documentToBeDestroyed and while the document still counts; 9 before
//   a save (before beginSave); 5 for a LISP call of a defined function that has no function
//   registered with zcedRegFunc; 13 then, after every drawing was closed, 2 at quit.
// - zcrx_abort prints its message and ends the process (tests may turn it into an exception,
//   see zwhost_session.h).
#pragma once

#include "zcbase.h"

#define ZCRX_API_VERSION 0x7E50000

class ZcRxClass;

// Root of the runtime classes. isA answers the object's class; desc the static class.
class ZcRxObject {
  public:
    virtual ~ZcRxObject() = default;
    static ZcRxClass* desc();
    static ZcRxObject* cast(const ZcRxObject* obj) { return const_cast<ZcRxObject*>(obj); }
    virtual ZcRxClass* isA() const;
    bool isKindOf(const ZcRxClass* cls) const;
};

typedef ZcRxObject* (*ZcRxPseudoConstructor)();
typedef void (*ZcRxAppNameChangeFunc)(const ZcRxClass* cls, wchar_t*& newAppName, int saveVer);

class ZcRxClass : public ZcRxObject {
  public:
    ZcRxClass(const wchar_t* name, ZcRxClass* parent, int dwgVer = 0, int maintVer = 0,
              int proxyFlags = 0, ZcRxPseudoConstructor ctor = nullptr,
              const wchar_t* dxfName = nullptr, const wchar_t* appName = nullptr,
              ZcRxAppNameChangeFunc cb = nullptr);
    ~ZcRxClass() override;
    static ZcRxClass* desc();
    ZcRxClass* isA() const override;
    const wchar_t* name() const { return m_name; }
    const wchar_t* dxfName() const { return m_dxfName; }
    const wchar_t* appName() const { return m_appName; }
    ZcRxClass* myParent() const { return m_parent; }
    const wchar_t* parentName() const { return m_parentName; }
    int dwgVersion() const { return m_dwgVer; }
    int maintenanceVersion() const { return m_maintVer; }
    int proxyFlags() const { return m_proxyFlags; }
    bool isDerivedFrom(const ZcRxClass* other) const;
    ZcRxObject* create() const { return m_ctor ? m_ctor() : nullptr; }
    ZcRxAppNameChangeFunc appNameCallbackPtr() const { return m_cb; }
    // Host side: resolves the parent by name once the hierarchy is built.
    void setParent(ZcRxClass* parent) { m_parent = parent; }
    void setParentName(const wchar_t* name);

  private:
    wchar_t* m_name = nullptr;
    wchar_t* m_parentName = nullptr;
    wchar_t* m_dxfName = nullptr;
    wchar_t* m_appName = nullptr;
    ZcRxClass* m_parent = nullptr;
    int m_dwgVer, m_maintVer, m_proxyFlags;
    ZcRxPseudoConstructor m_ctor;
    ZcRxAppNameChangeFunc m_cb;
};

// Declares desc/cast/isA of a runtime class. The matching definition in one source file:
// ZCRX_DEFINE_MEMBERS(Class, Parent) for classes the host defines itself.
#define ZCRX_DECLARE_MEMBERS(CLASS)                                                                \
    static ZcRxClass* desc();                                                                      \
    static CLASS* cast(const ZcRxObject* obj) {                                                    \
        return obj && obj->isKindOf(CLASS::desc()) ? (CLASS*)(obj) : nullptr;                      \
    }                                                                                              \
    ZcRxClass* isA() const override

#define ZCRX_DEFINE_MEMBERS(CLASS, PARENT)                                                         \
    ZcRxClass* CLASS::desc() {                                                                     \
        static ZcRxClass* s_cls = zcrxHostClass(L## #CLASS, PARENT::desc());                       \
        return s_cls;                                                                              \
    }                                                                                              \
    ZcRxClass* CLASS::isA() const {                                                                \
        return CLASS::desc();                                                                      \
    }

// The host's own classes are made once and live until the process ends.
ZcRxClass* zcrxHostClass(const wchar_t* name, ZcRxClass* parent);

// String-keyed dictionary of runtime objects. Keys compare exactly. The dictionary does not
// own its values: remove hands the value back to the caller.
class ZcRxDictionary : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcRxDictionary);
    ~ZcRxDictionary() override;
    ZcRxObject* at(const wchar_t* key) const;
    // Stores value under key and returns the value it replaced (or null).
    ZcRxObject* atPut(const wchar_t* key, ZcRxObject* value);
    ZcRxObject* remove(const wchar_t* key);
    bool has(const wchar_t* key) const { return at(key) != nullptr; }
    int numEntries() const;
    // Key of entry i in insertion order, or null.
    const wchar_t* keyAt(int i) const;

  private:
    struct Impl;
    Impl* m_impl = nullptr;
    Impl& impl() const;
};

class ZcRxDynamicLinker : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcRxDynamicLinker);
    bool unlockApplication(void* appId) const;
    bool lockApplication(void* appId) const;
    bool isApplicationLocked(const wchar_t* name) const;
    bool registerAppMDIAware(void* appId) const;
    bool registerAppNotMDIAware(void* appId) const;
    // Loads a host module (a shared library with zcrxEntryPoint) by path; 1/0.
    bool loadModule(const wchar_t* fileName, bool printit, bool asCmd = false);
    bool unloadModule(const wchar_t* fileName, bool asCmd = false);
};

namespace ZcRx {
enum AppMsgCode {
    kNullMsg = 0,
    kInitAppMsg = 1,
    kUnloadAppMsg = 2,
    kLoadDwgMsg = 3,
    kUnloadDwgMsg = 4,
    kInvkSubrMsg = 5,
    kCfgMsg = 6,
    kEndMsg = 7,
    kQuitMsg = 8,
    kSaveMsg = 9,
    kDependencyMsg = 10,
    kNoDependencyMsg = 11,
    kOleUnloadAppMsg = 12,
    kPreQuitMsg = 13,
    kInitDialogMsg = 14,
    kEndDialogMsg = 15,
    kSuspendMsg = 16,
};
enum AppRetCode { kRetOK = 0, kRetError = 3 };
} // namespace ZcRx

typedef ZcRx::AppRetCode (*ZcRxEntryPointFunc)(ZcRx::AppMsgCode msg, void* appId);
typedef int (*ZcRxGetApiVersionFunc)();

ZcRxDictionary* zcrxSysRegistry();
ZcRxDictionary* zcrxClassDictionary();

// Makes a runtime class deriving from the class named parentName (the host's name, such as
// "ZcDbObject", or the name files use, kDxfObjectClass of dxfnames.h) and enters it in the
// class dictionary.
// A second call with a name already known answers the class already registered.
ZcRxClass* newZcRxClass(const wchar_t* className, const wchar_t* parentName, int dwgVer = 0,
                        int maintVer = 0, int proxyFlags = 0, ZcRxPseudoConstructor ctor = nullptr,
                        const wchar_t* dxfName = nullptr, const wchar_t* appName = nullptr,
                        ZcRxAppNameChangeFunc cb = nullptr);
// Resolves the parents of the classes made since the last call.
void zcrxBuildClassHierarchy();
// Removes the class from the class dictionary and deletes it.
void deleteZcRxClass(ZcRxClass* cls);
// The class of that name, or null.
ZcRxClass* zcrxFindClass(const wchar_t* name);

// Services: plain runtime objects kept in "ServiceDictionary" under their name.
ZcRxObject* zcrxRegisterService(const wchar_t* serviceName);
bool zcrxServiceIsRegistered(const wchar_t* serviceName);

[[noreturn]] void zcrx_abort(const wchar_t* format, ...);
