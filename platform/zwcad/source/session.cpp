// session.cpp - the host session: its state, plug-in loading and life-cycle messages, documents
// (new, open, save, close, quit), the script runner and the terminal loop, and HostSession's
// inspection functions.
//
// Message order: 1 after loading, then 3 for every open drawing (each made current); opening
// a drawing later sends 3 for it. Closing sends documentToBeDestroyed and then 4 (switchable)
// while the drawing still counts, then removes it and makes the last remaining one current.
// A save sends 9, then beginSave, the custom objects' decomposeForSave and dwgOutFields, the
// DXF write and saveComplete. Quit sends 13, closes every drawing, then sends 2.
#include "zwstate.h"

#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

static ZwHost* g_host = nullptr;

ZwHost* zwHostOrNull() {
    return g_host;
}

ZwHost& zwHost() {
    if (!g_host) {
        std::fprintf(stderr, "zwhost: the host interface was called without a HostSession\n");
        std::abort();
    }
    return *g_host;
}

// ---- Plug-ins
// ------------------------------------------------------------------------------------

// Sends one message to one plug-in. Exceptions other than a host abort are reported and
// swallowed, as the host does not let a plug-in take it down.
static void sendTo(ZwPlugin* p, ZcRx::AppMsgCode msg) {
    ZwHost& h = zwHost();
    zwEvent(L"msg " + std::to_wstring(static_cast<int>(msg)));
    ZwPlugin* saved = h.activePlugin;
    h.activePlugin = p;
    try {
        p->entry(msg, p);
    } catch (const ZwHostAbort&) {
        h.activePlugin = saved;
        throw;
    } catch (...) {
        zwOut(L"Unhandled exception in zcrxEntryPoint (message " +
              std::to_wstring(static_cast<int>(msg)) + L")\n");
    }
    h.activePlugin = saved;
}

void zwSendAll(ZcRx::AppMsgCode msg) {
    std::vector<ZwPlugin*> ps;
    for (auto& p : zwHost().plugins)
        ps.push_back(p.get());
    for (ZwPlugin* p : ps)
        sendTo(p, msg);
}

static bool startPlugin(std::unique_ptr<ZwPlugin> p, std::string* error) {
    ZwHost& h = zwHost();
    ZwPlugin* raw = p.get();
    h.plugins.push_back(std::move(p));
    sendTo(raw, ZcRx::kInitAppMsg);
    int cur = h.current;
    for (size_t i = 0; i < h.docs.size(); i++) {
        h.current = static_cast<int>(i);
        sendTo(raw, ZcRx::kLoadDwgMsg);
    }
    h.current = cur;
    (void)error;
    return true;
}

static bool loadLibrary(const std::string& path, std::string* error) {
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (error) *error = dlerror();
        return false;
    }
    auto version = reinterpret_cast<ZcRxGetApiVersionFunc>(dlsym(lib, "zcrxGetApiVersion"));
    auto entry = reinterpret_cast<ZcRxEntryPointFunc>(dlsym(lib, "zcrxEntryPoint"));
    std::string why;
    if (!version || !entry)
        why = "not a host application (zcrxGetApiVersion or zcrxEntryPoint missing)";
    else if (version() != ZCRX_API_VERSION)
        why = "built for interface version " + std::to_string(version()) + ", host has " +
              std::to_string(ZCRX_API_VERSION);
    if (!why.empty()) {
        dlclose(lib);
        if (error) *error = why;
        return false;
    }
    auto p = std::make_unique<ZwPlugin>();
    p->handle = lib;
    p->entry = entry;
    p->path = path;
    return startPlugin(std::move(p), error);
}

bool zwLoadModule(const std::wstring& path, std::string* error) {
    wchar_t found[4096];
    std::wstring p = path;
    if (zcedFindFile(path.c_str(), found, 4096) == RTNORM) p = found;
    return loadLibrary(zwNarrow(p), error);
}

// ---- Documents
// -------------------------------------------------------------------------------------

static int addDocument(std::unique_ptr<ZcDbDatabase> db, const std::wstring& path,
                       const std::wstring& title) {
    ZwHost& h = zwHost();
    auto impl = std::make_unique<ZcApDocument::Impl>();
    auto doc = std::make_unique<ZcApDocument>(impl.get());
    impl->doc = doc.get();
    impl->db = std::move(db);
    impl->path = path;
    impl->title = title;
    h.docs.push_back(std::move(impl));
    h.docObjects.push_back(std::move(doc));
    ZcApDocument* d = h.docObjects.back().get();
    zwEvent(L"docCreated " + title);
    std::vector<ZcApDocManagerReactor*> rs = h.docReactors;
    for (ZcApDocManagerReactor* r : rs)
        r->documentCreated(d);
    zwMakeCurrent(static_cast<int>(h.docs.size()) - 1);
    zwSendAll(ZcRx::kLoadDwgMsg);
    return h.current;
}

bool zwNewDocument() {
    ZwHost& h = zwHost();
    std::wstring title = L"Drawing" + std::to_wstring(++h.docCounter) + L".dwg";
    addDocument(std::make_unique<ZcDbDatabase>(true), L"", title);
    return true;
}

static std::wstring absolutePath(const std::wstring& p) {
    if (!p.empty() && p[0] == L'/') return p;
    char buf[4096];
    return getcwd(buf, sizeof buf) ? zwWiden(buf) + L"/" + p : p;
}

bool zwOpenDocument(const std::wstring& path) {
    auto db = std::make_unique<ZcDbDatabase>(false);
    std::wstring err;
    std::wstring full = absolutePath(path);
    if (zwReadDxf(db.get(), full, &err) != Zcad::eOk) {
        zwOut(L"Cannot open drawing: " + err + L"\n");
        return false;
    }
    if (!err.empty()) zwOut(err + L"\n");
    db->zwSetFileName(full.c_str());
    size_t s = full.find_last_of(L'/');
    addDocument(std::move(db), full, s == std::wstring::npos ? full : full.substr(s + 1));
    return true;
}

static void forgetIds(ZcDbDatabase* db) {
    ZwHost& h = zwHost();
    auto drop = [db](std::vector<ZcDbObjectId>& v) {
        v.erase(std::remove_if(v.begin(), v.end(),
                               [db](const ZcDbObjectId& id) { return id.database() == db; }),
                v.end());
    };
    drop(h.pickfirst);
    drop(h.previousSelection);
    for (auto& [n, s] : h.selections)
        drop(s.ids);
    if (h.workingDb == db) h.workingDb = nullptr;
}

void zwCloseCurrentDocument() {
    ZwHost& h = zwHost();
    ZcApDocument::Impl* d = zwCurDoc();
    if (!d) return;
    zwNotifyEditor(L"beginClose", d->title, d->db.get());
    auto destroyed = [&] {
        zwEvent(L"toBeDestroyed " + d->title);
        std::vector<ZcApDocManagerReactor*> rs = h.docReactors;
        for (ZcApDocManagerReactor* r : rs)
            r->documentToBeDestroyed(d->doc);
    };
    if (h.options.destroyBeforeUnloadMessage) destroyed();
    zwSendAll(ZcRx::kUnloadDwgMsg);
    if (!h.options.destroyBeforeUnloadMessage) destroyed();
    forgetIds(d->db.get());
    size_t i = static_cast<size_t>(h.current);
    if (h.pendingPolyline && h.docs.size()) {
        delete h.pendingPolyline;
        h.pendingPolyline = nullptr;
    }
    std::unique_ptr<ZcApDocument::Impl> gone = std::move(h.docs[i]);
    std::unique_ptr<ZcApDocument> goneDoc = std::move(h.docObjects[i]);
    h.docs.erase(h.docs.begin() + static_cast<long>(i));
    h.docObjects.erase(h.docObjects.begin() + static_cast<long>(i));
    h.current = -1;
    gone.reset();
    if (!h.docs.empty()) zwMakeCurrent(static_cast<int>(h.docs.size()) - 1);
}

static ZcDb::ZcDbDwgVersion versionOf(int format) {
    switch (format) {
    case 1:
        return ZcDb::kDHL_R12;
    case 4:
        return ZcDb::kDHL_R13;
    case 8:
    case 9:
        return ZcDb::kDHL_R14;
    case 24:
    case 25:
        return ZcDb::kDHL_2004;
    case 36:
    case 37:
        return ZcDb::kDHL_2007;
    case 48:
    case 49:
        return ZcDb::kDHL_2010;
    case 64:
    case 65:
        return ZcDb::kDHL_2013;
    default:
        return ZcDb::kDHL_2000;
    }
}

// Runs the custom objects' save hooks; replacements collects what decomposeForSave handed back.
static void saveHooks(ZcDbDatabase* db, ZcDb::ZcDbDwgVersion ver,
                      std::map<ZcDbObject*, ZcDbObject*>& replacements) {
    std::vector<ZcDbObjectId> custom;
    for (auto& [hd, s] : db->zwImpl()->slots)
        if (s->obj && !s->erased && s->obj->isA() && s->obj->isA()->dxfName())
            custom.push_back(ZcDbObjectId(s.get()));
    for (ZcDbObjectId id : custom) {
        ZcDbObject* o = nullptr;
        ZcDbObject* repl = nullptr;
        if (zcdbOpenObject(o, id, ZcDb::kForWrite) == Zcad::eOk) {
            ZcDbObjectId replId;
            bool xdata = false;
            if (o->decomposeForSave(ver, repl, replId, xdata) == Zcad::eOk && repl)
                replacements[o] = repl;
            o->close();
        }
        ZcDbDwgFiler filer(ver);
        ZcDbObject* writer = repl;
        if (!writer && zcdbOpenObject(o, id, ZcDb::kForRead) == Zcad::eOk) writer = o;
        if (writer) {
            writer->dwgOutFields(&filer);
            zwHost().lastFilerVersion = ver;
            if (!repl) o->close();
        }
    }
}

int zwSaveDocument(const std::wstring& path, int format, const wchar_t* command) {
    ZwHost& h = zwHost();
    ZcApDocument::Impl* d = zwCurDoc();
    if (!d) return RTERROR;
    std::wstring full = absolutePath(path);
    zwSendAll(ZcRx::kSaveMsg);
    ZcDbDatabase* db = d->db.get();
    zwNotifyEditor(L"beginSave", full, db);
    std::map<ZcDbObject*, ZcDbObject*> repl;
    saveHooks(db, versionOf(format), repl);
    db->updateExt();
    Zcad::ErrorStatus es = zwWriteDxf(db, full, repl);
    for (auto& [o, r] : repl)
        delete r;
    if (es != Zcad::eOk) {
        zwOut(L"Unable to write " + full + L"\n");
        return RTERROR;
    }
    std::wstring cmd = command;
    if (cmd != L"QSAVE" || d->path.empty()) {
        d->path = full;
        size_t s = full.find_last_of(L'/');
        d->title = s == std::wstring::npos ? full : full.substr(s + 1);
        db->zwSetFileName(full.c_str());
    }
    d->format = static_cast<ZcApDocument::SaveFormat>(format);
    if (full.size() < 4 || zwUpper(full.substr(full.size() - 4)) != L".ZS$") d->modified = false;
    zwNotifyEditor(L"saveComplete", full, db);
    (void)h;
    return RTNORM;
}

static void quitSequence() {
    ZwHost& h = zwHost();
    if (h.quit) return;
    h.quit = true;
    zwSendAll(ZcRx::kPreQuitMsg);
    while (!h.docs.empty()) {
        h.current = static_cast<int>(h.docs.size()) - 1;
        zwCloseCurrentDocument();
    }
    zwSendAll(ZcRx::kUnloadAppMsg);
}

// ---- Script lines
// --------------------------------------------------------------------------------

static std::vector<std::wstring> words(const std::wstring& s) {
    std::vector<std::wstring> out;
    std::wistringstream in(s);
    std::wstring w;
    while (in >> w)
        out.push_back(w);
    return out;
}

static void feedLines(const std::wstring& text) {
    ZwHost& h = zwHost();
    std::wistringstream in(text);
    std::wstring line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        size_t a = line.find_first_not_of(L" \t");
        if (a != std::wstring::npos && line[a] == L'#') continue;
        ZwToken t;
        t.text = line;
        h.queue.push_back(t);
    }
}

static void afterCommand() {
    ZwHost& h = zwHost();
    if (h.quitting && !h.quit) quitSequence();
}

// Runs the save directive: "save" (QSAVE) or "save FILE [version N]" (SAVEAS with that format).
static int saveDirective(const std::vector<std::wstring>& w) {
    ZwHost& h = zwHost();
    if (w.size() == 1) return zwRunCommand(L"QSAVE", L"script");
    ZcApDocument::Impl* d = zwCurDoc();
    if (!d) return RTERROR;
    int format = d->format;
    if (w.size() == 4 && zwIEquals(w[2], L"version")) {
        double v = 0;
        if (!zwParseNumber(w[3], &v)) return RTERROR;
        format = static_cast<int>(v);
    } else if (w.size() != 2) {
        return RTERROR;
    }
    ZwToken enter, name;
    enter.kind = ZwToken::kEnter;
    name.text = w[1];
    h.typed.push_front(name);
    h.typed.push_front(enter);
    ZcApDocument::SaveFormat old = d->format;
    d->format = static_cast<ZcApDocument::SaveFormat>(format);
    int rc = zwRunCommand(L"SAVEAS", L"script");
    if (rc != RTNORM && zwCurDoc() == d) d->format = old;
    return rc;
}

// One line at the command prompt; answers false when it failed.
static bool topLevel(const std::wstring& raw, const wchar_t* source) {
    ZwHost& h = zwHost();
    std::wstring line = raw;
    size_t a = line.find_first_not_of(L" \t"), b = line.find_last_not_of(L" \t\r");
    line = a == std::wstring::npos ? L"" : line.substr(a, b - a + 1);
    if (line.empty()) return true;
    std::vector<std::wstring> w = words(line);
    std::wstring k = zwUpper(w[0]);
    if (line[0] == L'(') {
        zwCallLisp(line);
        return true;
    }
    if (k == L"OPEN" && w.size() >= 2) return zwOpenDocument(line.substr(line.find(w[1])));
    if (k == L"NEW" && w.size() == 1) return zwNewDocument();
    if (k == L"SAVE") return saveDirective(w) == RTNORM;
    if (k == L"SETVAR" && w.size() >= 3) {
        std::wstring value = line.substr(line.find(w[2], w[0].size() + w[1].size() + 1));
        if (!zwSetVarText(w[1], value)) {
            zwOut(L"setvar " + w[1] + L": refused\n");
            return false;
        }
        return true;
    }
    if (k == L"PICKFIRST" && w.size() >= 3 && zwIEquals(w[1], L"handles"))
        return zwSetPickfirst(std::vector<std::wstring>(w.begin() + 2, w.end()));
    if (k == L"UCS") {
        ZcApDocument::Impl* d = zwCurDoc();
        double o[3] = {0, 0, 0}, deg = 0;
        if (!d) return false;
        if (w.size() == 2 && zwIEquals(w[1], L"world")) {
            d->ucsOrigin = ZcGePoint3d(), d->ucsAngle = 0;
            return true;
        }
        if (w.size() == 5 && zwIEquals(w[1], L"origin") && zwParsePoint(w[2], o, nullptr) &&
            zwIEquals(w[3], L"angle") && zwParseNumber(w[4], &deg)) {
            d->ucsOrigin = ZcGePoint3d(o[0], o[1], o[2]);
            d->ucsAngle = deg * M_PI / 180.0;
            return true;
        }
        zwOut(L"ucs: expected \"ucs world\" or \"ucs origin X,Y angle DEG\"\n");
        return false;
    }
    if (k == L"MSGBOX") {
        zwOut(L"No message box is waiting for \"" + line + L"\".\n");
        return false;
    }
    if (k == L"QUIT" || k == L"EXIT") {
        zwRunCommand(k, source);
        afterCommand();
        return true;
    }
    int rc = zwRunCommand(line, source);
    afterCommand();
    (void)h;
    return rc != RTERROR;
}

// ---- HostSession
// ---------------------------------------------------------------------------------

HostSession::HostSession() : HostSession(Options()) {}

HostSession::HostSession(const Options& options) {
    if (g_host) throw std::logic_error("a HostSession exists already");
    g_host = new ZwHost;
    g_host->options = options;
}

HostSession::~HostSession() {
    ZwHost& h = *g_host;
    try {
        quitSequence();
    } catch (...) {
    }
    delete h.pendingPolyline;
    h.pendingPolyline = nullptr;
    h.docs.clear();
    h.docObjects.clear();
    std::vector<void*> libs;
    for (auto* list : {&h.plugins, &h.retired})
        for (auto& p : *list)
            if (p->handle) libs.push_back(p->handle);
    h.plugins.clear();
    h.retired.clear();
    zwDeleteServices();
    delete g_host;
    g_host = nullptr;
    for (void* lib : libs)
        dlclose(lib);
}

bool HostSession::loadPlugin(const std::string& path, std::string* error) {
    std::string err;
    bool ok = loadLibrary(path, &err);
    if (!ok) {
        zwOut(L"Cannot load " + zwWiden(path) + L": " + zwWiden(err) + L"\n");
        if (error) *error = err;
    }
    return ok;
}

bool HostSession::attachPlugin(ZcRxEntryPointFunc entry, int apiVersion, std::string* error) {
    if (!entry || apiVersion != ZCRX_API_VERSION) {
        if (error) *error = "wrong interface version";
        return false;
    }
    auto p = std::make_unique<ZwPlugin>();
    p->entry = entry;
    return startPlugin(std::move(p), error);
}

void HostSession::unloadPlugins() {
    zwSendAll(ZcRx::kPreQuitMsg);
    zwSendAll(ZcRx::kUnloadAppMsg);
    // The libraries stay mapped until the session ends: objects they made may still exist.
    for (auto& p : g_host->plugins)
        g_host->retired.push_back(std::move(p));
    g_host->plugins.clear();
}

int HostSession::sendAppMessage(ZcRx::AppMsgCode msg) {
    zwSendAll(msg);
    return 0;
}

bool HostSession::newDrawing() {
    return zwNewDocument();
}
bool HostSession::open(const std::wstring& dxfPath) {
    return zwOpenDocument(dxfPath);
}

bool HostSession::save(const std::wstring& path, int format) {
    std::vector<std::wstring> w = {L"save", path, L"version", std::to_wstring(format)};
    return saveDirective(w) == RTNORM;
}

bool HostSession::closeDrawing() {
    if (g_host->docs.empty()) return false;
    return zwRunCommand(L"CLOSE", L"api") == RTNORM;
}

void HostSession::quit() {
    zwRunCommand(L"QUIT", L"api");
    afterCommand();
}

bool HostSession::hasQuit() const {
    return g_host->quit;
}
int HostSession::documentCount() const {
    return static_cast<int>(g_host->docs.size());
}

bool HostSession::activateDocument(int index) {
    if (index < 0 || index >= documentCount() || !g_host->activationEnabled) return false;
    zwMakeCurrent(index);
    return true;
}

void HostSession::feed(const std::wstring& lines) {
    feedLines(lines);
    g_host->inputExhausted = false;
}

void HostSession::typeText(const std::wstring& text) {
    zwTypeCommandLineText(text.c_str());
}

int HostSession::command(const std::wstring& name) {
    int rc = zwRunCommand(name, L"api");
    afterCommand();
    return rc;
}

int HostSession::run(const std::wstring& script) {
    ZwHost& h = *g_host;
    feed(script);
    int failed = 0;
    while (!h.quit) {
        ZwToken t;
        if (!zwNextToken(t)) break;
        std::wstring text = zwTokenText(t);
        zwOut(L"Command: " + text + L"\n");
        if (!topLevel(text, L"script")) failed++;
    }
    return failed;
}

int HostSession::runFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        zwOut(L"Cannot read script " + zwWiden(path) + L"\n");
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return run(zwWiden(ss.str()));
}

void HostSession::runTerminal() {
    ZwHost& h = *g_host;
    h.options.interactive = true;
    while (!h.quit) {
        zwOut(L"Command: ");
        ZwToken t;
        if (!zwNextToken(t)) {
            zwOut(L"\n");
            quit();
            break;
        }
        zwEcho(t, zwTokenText(t) + L"\n");
        topLevel(zwTokenText(t), L"terminal");
    }
}

std::wstring HostSession::lisp(const std::wstring& expression) {
    return zwCallLisp(expression);
}

const std::wstring& HostSession::transcript() const {
    return g_host->transcript;
}
void HostSession::clearTranscript() {
    g_host->transcript.clear();
}
const std::vector<ZwCommandRecord>& HostSession::commandLog() const {
    return g_host->commandLog;
}
const std::vector<ZwMessageBoxRecord>& HostSession::messageBoxes() const {
    return g_host->boxes;
}
const std::vector<std::wstring>& HostSession::events() const {
    return g_host->events;
}
const std::vector<int>& HostSession::progressPositions() const {
    return g_host->progress;
}
const std::vector<std::wstring>& HostSession::displayLog() const {
    return g_host->display;
}
std::wstring HostSession::sysvar(const std::wstring& name) const {
    return zwVarText(name);
}
bool HostSession::setSysvar(const std::wstring& name, const std::wstring& value) {
    return zwSetVarText(name, value);
}

const ZwGroup* ZwEntityView::group(int code) const {
    for (const ZwGroup& g : groups)
        if (g.code == code) return &g;
    return nullptr;
}

std::vector<ZwEntityView> HostSession::entities(const std::wstring& type) const {
    std::vector<ZwEntityView> out;
    for (ZcDbObjectId id : zwModelSpaceEntities()) {
        auto* e = static_cast<ZcDbEntity*>(id.slot()->obj);
        if (!type.empty() && !zwIEquals(type, e->zwDxfName())) continue;
        ZwEntityView v;
        v.type = e->zwDxfName();
        wchar_t buf[20];
        id.handle().getIntoAsciiBuffer(buf, 20);
        v.handle = buf;
        zwEntityGroups(e, v.groups);
        out.push_back(v);
    }
    return out;
}

std::vector<std::wstring> HostSession::namedObjectKeys() const {
    std::vector<std::wstring> out;
    ZcDbDatabase* db = zwCurDb();
    ZcDbSlot* s = db ? db->namedObjectsDictionaryId().slot() : nullptr;
    if (s && s->obj)
        for (auto& e : static_cast<ZcDbDictionary*>(s->obj)->zwEntries())
            out.push_back(e.key);
    return out;
}

std::vector<std::wstring> HostSession::layerNames() const {
    std::vector<std::wstring> out;
    ZcDbDatabase* db = zwCurDb();
    ZcDbSlot* s = db ? db->layerTableId().slot() : nullptr;
    if (s && s->obj)
        for (const ZcDbObjectId& id : static_cast<ZcDbSymbolTable*>(s->obj)->zwRecords())
            if (!id.isErased())
                out.push_back(static_cast<ZcDbSymbolTableRecord*>(id.slot()->obj)->zwName());
    return out;
}

ZcDbDatabase* HostSession::database() const {
    return zwCurDb();
}
ZcApDocument* HostSession::document() const {
    ZcApDocument::Impl* d = zwCurDoc();
    return d ? d->doc : nullptr;
}
int HostSession::editorReactorCount() const {
    return static_cast<int>(g_host->editorReactors.size());
}
int HostSession::docReactorCount() const {
    return static_cast<int>(g_host->docReactors.size());
}
bool HostSession::commandRegistered(const std::wstring& name) const {
    auto* cs = ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
    return cs->lookupCmd(name.c_str()) != nullptr;
}
bool HostSession::lispDefined(const std::wstring& name) const {
    ZcApDocument::Impl* d = zwCurDoc();
    return d && d->defuns.count(zwUpper(name));
}
int HostSession::lastFilerVersion() const {
    return g_host->lastFilerVersion;
}

void HostSession::setUcs(const ZcGePoint3d& origin, double angle) {
    if (ZcApDocument::Impl* d = zwCurDoc()) {
        d->ucsOrigin = origin;
        d->ucsAngle = angle;
    }
}
