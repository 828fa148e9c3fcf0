// rx.cpp - runtime layer: runtime classes and their dictionary, the system registry, runtime
// dictionaries, services, the dynamic linker's application registration, zcrx_abort and the
// texts of the error statuses.
//
// Classes live in one process-wide class dictionary. The host's own classes are made on first
// use and never deleted; plug-in classes come and go with newZcRxClass / deleteZcRxClass.
// A class name with the prefix that files give runtime classes (kDxfClassPrefix) finds the
// host's class of the same name with "Zc" in its place.
#include "dxfnames.h"
#include "zwstate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// Returns a heap copy made with new[], so the owner must release it with delete[]. Null stays
// null, which lets the optional names of a class pass through the ZcRxClass constructor unchanged.
wchar_t* dupW(const wchar_t* s) {
    if (!s) return nullptr;
    // The extra element holds the terminating zero, so wmemcpy copies it with the text: L"Line"
    // gives n = 5.
    size_t n = wcslen(s) + 1;
    wchar_t* d = new wchar_t[n];
    wmemcpy(d, s, n);
    return d;
}

// items keeps the classes in order of creation. unresolved points at those of them whose parent
// was not known yet, so a class has to leave both vectors before it is deleted.
struct ClassTable {
    std::vector<std::pair<std::wstring, ZcRxClass*>> items;
    std::vector<ZcRxClass*> unresolved;
};

ClassTable& classTable() {
    // Being a local static, the table exists as soon as anyone asks, even from the initialiser of
    // a static object elsewhere. Holding it by pointer means that no destructor runs at exit, so
    // late look-ups still find it.
    static ClassTable* t = new ClassTable; // lives until the process ends
    return *t;
}

// Linear and case-sensitive; if a name was added twice, the class added first is the one found.
ZcRxClass* findClassExact(const std::wstring& name) {
    for (auto& [n, c] : classTable().items)
        if (n == name) return c;
    return nullptr;
}

// The table stores its own copy of the name. Nothing here looks for duplicates, so the caller must
// know that the name is new, as newZcRxClass does by looking it up first.
void addClass(ZcRxClass* c) {
    classTable().items.emplace_back(c->name(), c);
}

} // namespace

// ---- ZcRxObject / ZcRxClass ---------------------------------------------------------------

ZcRxClass* ZcRxObject::desc() {
    // The root has no parent, and that null is where the walk in isDerivedFrom ends.
    static ZcRxClass* s_cls = zcrxHostClass(L"ZcRxObject", nullptr);
    return s_cls;
}
ZcRxClass* ZcRxObject::isA() const {
    return ZcRxObject::desc();
}

bool ZcRxObject::isKindOf(const ZcRxClass* cls) const {
    const ZcRxClass* mine = isA();
    return mine && cls && mine->isDerivedFrom(cls);
}

// The strings are copied, so the caller's buffers may go away afterwards. The parent is only
// pointed at: it must outlive this class and is not deleted with it.
ZcRxClass::ZcRxClass(const wchar_t* name, ZcRxClass* parent, int dwgVer, int maintVer,
                     int proxyFlags, ZcRxPseudoConstructor ctor, const wchar_t* dxfName,
                     const wchar_t* appName, ZcRxAppNameChangeFunc cb)
    : m_name(dupW(name)), m_dxfName(dupW(dxfName)), m_appName(dupW(appName)), m_parent(parent),
      m_dwgVer(dwgVer), m_maintVer(maintVer), m_proxyFlags(proxyFlags), m_ctor(ctor), m_cb(cb) {
    if (parent) m_parentName = dupW(parent->name());
}

// Frees the copied strings only. Taking the class out of the class table is the work of
// deleteZcRxClass.
ZcRxClass::~ZcRxClass() {
    delete[] m_name;
    delete[] m_parentName;
    delete[] m_dxfName;
    delete[] m_appName;
}

ZcRxClass* ZcRxClass::desc() {
    // Asking for ZcRxObject::desc() as the argument makes the root class first, so the parent link
    // is complete from the start.
    static ZcRxClass* s_cls = zcrxHostClass(L"ZcRxClass", ZcRxObject::desc());
    return s_cls;
}
ZcRxClass* ZcRxClass::isA() const {
    return ZcRxClass::desc();
}

// The old name is freed before the new one is copied, so the argument must not point into this
// class's own parent name.
void ZcRxClass::setParentName(const wchar_t* name) {
    delete[] m_parentName;
    m_parentName = dupW(name);
}

// The walk starts at the class itself, so a class counts as derived from itself. A null argument
// gives false, and so does an ancestor beyond a parent link that is not resolved yet.
bool ZcRxClass::isDerivedFrom(const ZcRxClass* other) const {
    for (const ZcRxClass* c = this; c; c = c->m_parent)
        if (c == other) return true;
    return false;
}

// Makes the class and enters it in the table in one step. The desc() functions keep the returned
// pointer in a static, so it has to stay valid for as long as they can be called.
ZcRxClass* zcrxHostClass(const wchar_t* name, ZcRxClass* parent) {
    ZcRxClass* c = new ZcRxClass(name, parent);
    addClass(c);
    return c;
}

ZcRxClass* zcrxFindClass(const wchar_t* name) {
    if (!name) return nullptr;
    std::wstring n = name;
    if (ZcRxClass* c = findClassExact(n)) return c;
    // std::size counts the terminating zero of the array, which is not part of the prefix.
    const size_t prefix = std::size(kDxfClassPrefix) - 1;
    // The name must be longer than the prefix, so the bare prefix does not turn into a search for
    // "Zc".
    if (n.size() > prefix && n.compare(0, prefix, kDxfClassPrefix) == 0)
        return findClassExact(L"Zc" + n.substr(prefix));
    return nullptr;
}

// Makes a plug-in class; its parent is resolved now when known, else at the next
// zcrxBuildClassHierarchy.
ZcRxClass* newZcRxClass(const wchar_t* className, const wchar_t* parentName, int dwgVer,
                        int maintVer, int proxyFlags, ZcRxPseudoConstructor ctor,
                        const wchar_t* dxfName, const wchar_t* appName, ZcRxAppNameChangeFunc cb) {
    if (!className || !*className) return nullptr;
    // A known name answers the existing class and ignores the other arguments, so registering a
    // class twice gives the same pointer and no second entry.
    if (ZcRxClass* known = findClassExact(className)) return known;
    // The pseudo-constructors of the database classes need them to exist first.
    ZcDbObject::desc();
    ZcRxClass* parent = zcrxFindClass(parentName);
    ZcRxClass* c =
        new ZcRxClass(className, parent, dwgVer, maintVer, proxyFlags, ctor, dxfName, appName, cb);
    // The wanted name is kept in the class so that zcrxBuildClassHierarchy can look for it later.
    // Until then the class behaves like a root in isDerivedFrom.
    if (!parent) {
        c->setParentName(parentName);
        classTable().unresolved.push_back(c);
    }
    addClass(c);
    return c;
}

void zcrxBuildClassHierarchy() {
    auto& un = classTable().unresolved;
    // The index moves on only when an entry stays, because erase shifts the next entry into the
    // current place. The order of the entries does not matter: a parent is found by name even
    // while its own parent is still unresolved.
    for (size_t i = 0; i < un.size();) {
        ZcRxClass* p = zcrxFindClass(un[i]->parentName());
        if (p) {
            un[i]->setParent(p);
            un.erase(un.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
}

// Takes the class out of both vectors before freeing it, so that no later look-up meets a dangling
// pointer. Derived classes hold a plain pointer to their parent, so they have to be deleted before
// it.
void deleteZcRxClass(ZcRxClass* cls) {
    if (!cls) return;
    auto& items = classTable().items;
    for (size_t i = 0; i < items.size(); i++)
        if (items[i].second == cls) {
            items.erase(items.begin() + static_cast<long>(i));
            break;
        }
    auto& un = classTable().unresolved;
    for (size_t i = 0; i < un.size(); i++)
        if (un[i] == cls) {
            un.erase(un.begin() + static_cast<long>(i));
            break;
        }
    delete cls;
}

// ---- ZcRxDictionary -----------------------------------------------------------------------

struct ZcRxDictionary::Impl {
    // A vector keeps the order of insertion, which gives keyAt its index. The values are plain
    // pointers that the dictionary does not own.
    std::vector<std::pair<std::wstring, ZcRxObject*>> items;
};

ZCRX_DEFINE_MEMBERS(ZcRxDictionary, ZcRxObject)

ZcRxDictionary::~ZcRxDictionary() {
    // Frees the entries but not the objects they point at.
    delete m_impl;
}

ZcRxDictionary::Impl& ZcRxDictionary::impl() const {
    // Storage is made on first use, even by a reader such as at() or numEntries(), hence the
    // const_cast.
    if (!m_impl) const_cast<ZcRxDictionary*>(this)->m_impl = new Impl;
    return *m_impl;
}

// Null means either that the key is absent or that null was stored under it.
ZcRxObject* ZcRxDictionary::at(const wchar_t* key) const {
    if (!key) return nullptr;
    for (auto& [k, v] : impl().items)
        if (k == key) return v;
    return nullptr;
}

ZcRxObject* ZcRxDictionary::atPut(const wchar_t* key, ZcRxObject* value) {
    if (!key) return nullptr;
    // An existing key keeps its position, and the replaced object goes back to the caller, who now
    // has to look after it.
    for (auto& [k, v] : impl().items)
        if (k == key) return std::exchange(v, value);
    impl().items.emplace_back(key, value);
    return nullptr;
}

// Hands the object back without deleting it. The entries behind it move down by one index.
ZcRxObject* ZcRxDictionary::remove(const wchar_t* key) {
    if (!key) return nullptr;
    auto& items = impl().items;
    for (size_t i = 0; i < items.size(); i++)
        if (items[i].first == key) {
            ZcRxObject* v = items[i].second;
            items.erase(items.begin() + static_cast<long>(i));
            return v;
        }
    return nullptr;
}

int ZcRxDictionary::numEntries() const {
    return static_cast<int>(impl().items.size());
}

// The pointer leads into the stored key, so it is good only until the dictionary is next changed.
const wchar_t* ZcRxDictionary::keyAt(int i) const {
    if (i < 0 || i >= numEntries()) return nullptr;
    return impl().items[static_cast<size_t>(i)].first.c_str();
}

// The class dictionary is a view for callers that walk it; look-ups go to the class table.
class ZwClassDictionary final : public ZcRxDictionary {};

ZcRxDictionary* zcrxClassDictionary() {
    ZcRxDictionary* d = ZcRxDictionary::cast(zcrxSysRegistry()->at(L"ClassDictionary"));
    // Classes made since the last call are added by name; names already present are left as they
    // are.
    for (auto& [n, c] : classTable().items)
        if (!d->has(n.c_str())) d->atPut(n.c_str(), c);
    // Runs from the end because remove shifts the later entries down; going forwards would skip
    // the one after each removal.
    for (int i = d->numEntries() - 1; i >= 0; i--) {
        const wchar_t* k = d->keyAt(i);
        if (!findClassExact(k)) d->remove(k);
    }
    return d;
}

// ---- System registry, services, dynamic linker --------------------------------------------

ZCRX_DEFINE_MEMBERS(ZcRxDynamicLinker, ZcRxObject)

namespace {
// Carries no data: a service exists by having an object under its name.
class ZwService final : public ZcRxObject {};
} // namespace

ZcRxDictionary* zcrxSysRegistry() {
    // The lambda runs once, on the first call. The constructors called in it must not ask for the
    // registry themselves, since re-entering the initialisation of a local static is undefined.
    static ZcRxDictionary* reg = [] {
        auto* r = new ZcRxDictionary;
        r->atPut(L"DynamicLinker", new ZcRxDynamicLinker);
        r->atPut(L"ZCAD_REGISTERED_COMMANDS", new ZcEdCommandStack);
        r->atPut(L"ZcEditor", new ZcEditor);
        r->atPut(L"ServiceDictionary", new ZcRxDictionary);
        r->atPut(L"ClassDictionary", new ZwClassDictionary);
        r->atPut(L"ZcApDocManager", new ZcApDocManager);
        return r;
    }();
    return reg;
}

static ZcRxDictionary* services() {
    return ZcRxDictionary::cast(zcrxSysRegistry()->at(L"ServiceDictionary"));
}

ZcRxObject* zcrxRegisterService(const wchar_t* name) {
    if (!name || !*name) return nullptr;
    // Registering a name again answers the object already there, so callers share one object per
    // name.
    if (ZcRxObject* s = services()->at(name)) return s;
    ZcRxObject* s = new ZwService;
    services()->atPut(name, s);
    return s;
}

bool zcrxServiceIsRegistered(const wchar_t* name) {
    return name && services()->has(name);
}

// Services a plug-in left behind are deleted with the session.
void zwDeleteServices() {
    ZcRxDictionary* d = services();
    // remove finds the entry before erasing it, so the key from keyAt(0) lives long enough. The
    // emptied dictionary stays in the registry, ready for new services.
    while (d->numEntries() > 0)
        delete d->remove(d->keyAt(0));
}

// Logs the call and answers only whether an id was given. No lock state is kept, which fits
// isApplicationLocked answering false.
bool ZcRxDynamicLinker::unlockApplication(void* appId) const {
    zwEvent(L"unlockApplication");
    return appId != nullptr;
}
bool ZcRxDynamicLinker::lockApplication(void* appId) const {
    return appId != nullptr;
}
bool ZcRxDynamicLinker::isApplicationLocked(const wchar_t*) const {
    return false;
}

bool ZcRxDynamicLinker::registerAppMDIAware(void* appId) const {
    ZwHost* h = zwHostOrNull();
    // The host option makes the registration fail on purpose, and no event is logged then. Without
    // a host only the id counts.
    if (!appId || (h && h->options.mdiRegistrationFails)) return false;
    zwEvent(L"registerAppMDIAware");
    return true;
}

bool ZcRxDynamicLinker::registerAppNotMDIAware(void* appId) const {
    if (!appId) return false;
    zwEvent(L"registerAppNotMDIAware");
    return true;
}

bool zwLoadModule(const std::wstring& path, std::string* error); // session.cpp

bool ZcRxDynamicLinker::loadModule(const wchar_t* fileName, bool printit, bool asCmd) {
    (void)asCmd;
    std::string err;
    // A null file name skips the load and leaves the error text empty.
    bool ok = fileName && zwLoadModule(fileName, &err);
    if (!ok && printit)
        zwOut(zwFormat(L"Unable to load %ls: %hs\n", fileName ? fileName : L"", err.c_str()));
    return ok;
}

bool ZcRxDynamicLinker::unloadModule(const wchar_t*, bool) {
    return false;
}

// ---- Abort and status texts ----------------------------------------------------------------

void zcrx_abort(const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    // Formatted before the host is looked up, because both ways out below need the text.
    std::wstring msg = zwFormatV(format ? format : L"", ap);
    va_end(ap);
    ZwHost* h = zwHostOrNull();
    if (h) {
        zwOut(L"zcrx_abort: " + msg + L"\n");
        // With this option the abort becomes an exception that the caller's side can catch;
        // otherwise control goes on to the end of the process.
        if (h->options.abortThrows) throw ZwHostAbort(zwNarrow(msg));
    }
    std::fprintf(stderr, "zcrx_abort: %s\n", zwNarrow(msg).c_str());
    // _Exit runs no exit handlers or destructors and need not flush streams, so buffered output is
    // written out here first.
    std::fflush(nullptr);
    std::_Exit(70);
}

// Indexed by the numeric value of the status, so the order must follow the enum. The static_assert
// below checks only the number of entries; two swapped names would still compile.
static const wchar_t* const kStatusNames[] = {L"eOk",

                                              L"eNotApplicable",
                                              L"eInvalidInput",
                                              L"eAmbiguousInput",
                                              L"eKeyNotFound",
                                              L"eDuplicateKey",
                                              L"eInvalidKey",
                                              L"eNullObjectId",
                                              L"eNullObjectPointer",
                                              L"eNullEntityPointer",
                                              L"eNotInDatabase",
                                              L"eAlreadyInDb",
                                              L"eNoDatabase",
                                              L"eWasErased",
                                              L"eWasNotErased",
                                              L"ePermanentlyErased",
                                              L"eWasOpenedForRead",
                                              L"eWasOpenedForWrite",
                                              L"eWasOpenedForNotify",
                                              L"eNotOpenForRead",
                                              L"eNotOpenForWrite",
                                              L"eWasNotOpenedForWrite",
                                              L"eInvalidOpenState",
                                              L"eAtMaxReaders",
                                              L"eNotThatKindOfClass",
                                              L"eWrongObjectType",
                                              L"eIllegalReplacement",
                                              L"eOutOfMemory",
                                              L"eOutOfRange",
                                              L"eInvalidIndex",
                                              L"eLockViolation",
                                              L"eNoDocument",
                                              L"eFileAccessErr",
                                              L"eFileNotFound",
                                              L"eBadDxfSequence",
                                              L"eDegenerateGeometry",
                                              L"eInvalidExtents",
                                              L"eAlreadyActive",
                                              L"eNotRegistered",
                                              L"eDuplicateRecordName",
                                              L"eMissingSymbolTable",
                                              L"eInvalidDwgVersion",
                                              L"eCannotBeErasedByCaller"};
static_assert(sizeof kStatusNames / sizeof kStatusNames[0] == Zcad::eErrorStatusCount,
              "one text per status");

const wchar_t* zcadErrorStatusText(Zcad::ErrorStatus status) {
    int s = static_cast<int>(status);
    // Checked before indexing because a plug-in can cast any integer to the enum; -1, for example,
    // gives eUnknownStatus.
    if (s < 0 || s >= Zcad::eErrorStatusCount) return L"eUnknownStatus";
    return kStatusNames[s];
}
