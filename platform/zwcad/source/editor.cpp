// editor.cpp - the editor side: the command stack and the running of commands with their
// notifications and log, the editor and document-manager reactors, documents, output and
// display records, the progress meter, LISP functions, file search, coordinate and unit
// conversion.
#include "zwstate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

ZCRX_DEFINE_MEMBERS(ZcEdCommandStack, ZcRxObject)
ZCRX_DEFINE_MEMBERS(ZcRxEventReactor, ZcRxObject)
ZCRX_DEFINE_MEMBERS(ZcEditorReactor, ZcRxEventReactor)
ZCRX_DEFINE_MEMBERS(ZcEditor, ZcRxObject)
ZCRX_DEFINE_MEMBERS(ZcApDocManagerReactor, ZcRxObject)
ZCRX_DEFINE_MEMBERS(ZcApDocManager, ZcRxObject)
ZCRX_DEFINE_MEMBERS(ZcEdInputPointFilter, ZcRxObject)

// ---- Command stack ----------------------------------------------------------------------------

static std::wstring commandKey(const std::wstring& group, const std::wstring& global) {
    return zwUpper(group) + L'\1' + zwUpper(global);
}

static Zcad::ErrorStatus addCmd(const wchar_t* group, const wchar_t* global, const wchar_t* local,
                                int32_t flags, ZcRxFunctionPtr vfn, ZcRxIntFunctionPtr ifn,
                                int fcode, ZcEdCommand** out) {
    ZwHost& h = zwHost();
    if (!group || !global || !*global || (!vfn && !ifn)) return Zcad::eInvalidInput;
    std::wstring loc = local && *local ? local : global;
    for (auto& [k, c] : h.commands)
        if (zwIEquals(c->m_group, group) &&
            (zwIEquals(c->m_global, global) || zwIEquals(c->m_local, loc)))
            return Zcad::eDuplicateKey;
    auto cmd = std::make_unique<ZcEdCommand>();
    cmd->m_group = group, cmd->m_global = global, cmd->m_local = loc;
    cmd->m_flags = flags, cmd->m_fcode = fcode, cmd->m_voidFn = vfn, cmd->m_intFn = ifn;
    cmd->m_owner = h.activePlugin;
    if (out) *out = cmd.get();
    h.commands[commandKey(group, global)] = std::move(cmd);
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcEdCommandStack::addCommand(const wchar_t* group, const wchar_t* global,
                                               const wchar_t* local, int32_t flags,
                                               ZcRxFunctionPtr fn, void*, int fcode, void*,
                                               ZcEdCommand** cmd) {
    return addCmd(group, global, local, flags, fn, nullptr, fcode, cmd);
}

Zcad::ErrorStatus ZcEdCommandStack::addCommand(const wchar_t* group, const wchar_t* global,
                                               const wchar_t* local, int32_t flags,
                                               ZcRxIntFunctionPtr fn, void*, int fcode, void*,
                                               ZcEdCommand** cmd) {
    return addCmd(group, global, local, flags, nullptr, fn, fcode, cmd);
}

Zcad::ErrorStatus ZcEdCommandStack::removeCmd(const wchar_t* group, const wchar_t* global) {
    if (!group || !global) return Zcad::eInvalidInput;
    return zwHost().commands.erase(commandKey(group, global)) ? Zcad::eOk : Zcad::eKeyNotFound;
}

Zcad::ErrorStatus ZcEdCommandStack::removeGroup(const wchar_t* group) {
    if (!group) return Zcad::eInvalidInput;
    ZwHost& h = zwHost();
    bool any = false;
    for (auto it = h.commands.begin(); it != h.commands.end();) {
        if (zwIEquals(it->second->m_group, group)) {
            it = h.commands.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any ? Zcad::eOk : Zcad::eKeyNotFound;
}

ZcEdCommand* ZcEdCommandStack::lookupCmd(const wchar_t* name) const {
    if (!name) return nullptr;
    std::wstring n = name;
    bool global = false;
    while (!n.empty() && (n[0] == L'_' || n[0] == L'.' || n[0] == L'\'')) {
        global |= n[0] == L'_';
        n.erase(0, 1);
    }
    for (auto& [k, c] : zwHost().commands)
        if (zwIEquals(c->m_global, n) || (!global && zwIEquals(c->m_local, n))) return c.get();
    return nullptr;
}

static ZcEdCommandStack* commandStack() {
    return ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
}

// ---- Editor reactors
// ------------------------------------------------------------------------------

void ZcEditor::addReactor(ZcEditorReactor* r) {
    auto& v = zwHost().editorReactors;
    if (r && std::find(v.begin(), v.end(), r) == v.end()) v.push_back(r);
}
void ZcEditor::removeReactor(ZcEditorReactor* r) {
    auto& v = zwHost().editorReactors;
    v.erase(std::remove(v.begin(), v.end(), r), v.end());
}
ZcEditor* zcedEditor() {
    return ZcEditor::cast(zcrxSysRegistry()->at(L"ZcEditor"));
}

// Tells every editor reactor (in the order they were added) and records the event.
void zwNotifyEditor(const wchar_t* what, const std::wstring& arg, ZcDbDatabase* db) {
    ZwHost& h = zwHost();
    std::wstring w = what;
    zwEvent(w + L" " + arg);
    std::vector<ZcEditorReactor*> rs = h.editorReactors;
    for (ZcEditorReactor* r : rs) {
        if (std::find(h.editorReactors.begin(), h.editorReactors.end(), r) ==
            h.editorReactors.end())
            continue; // removed by an earlier notification
        if (w == L"willStart")
            r->commandWillStart(arg.c_str());
        else if (w == L"ended")
            r->commandEnded(arg.c_str());
        else if (w == L"cancelled")
            r->commandCancelled(arg.c_str());
        else if (w == L"failed")
            r->commandFailed(arg.c_str());
        else if (w == L"unknown")
            r->unknownCommand(arg.c_str());
        else if (w == L"beginSave")
            r->beginSave(db, arg.c_str());
        else if (w == L"saveComplete")
            r->saveComplete(db, arg.c_str());
        else if (w == L"abortSave")
            r->abortSave(db);
        else if (w == L"lispWillStart")
            r->lispWillStart(arg.c_str());
        else if (w == L"lispEnded")
            r->lispEnded();
        else if (w == L"beginClose")
            r->beginClose(db);
    }
}

// ---- Running commands
// -------------------------------------------------------------------------------

static std::wstring bareName(const std::wstring& name) {
    std::wstring n = name;
    while (!n.empty() && (n[0] == L'_' || n[0] == L'.' || n[0] == L'\''))
        n.erase(0, 1);
    return zwUpper(n);
}

// Runs the body of a registered command (as its plug-in); exceptions other than a host abort
// mark it failed.
static bool callRegistered(ZcEdCommand* c) {
    ZwHost& h = zwHost();
    ZwPlugin* saved = h.activePlugin;
    if (c->m_owner) h.activePlugin = static_cast<ZwPlugin*>(c->m_owner);
    bool ok = true;
    try {
        if (c->m_intFn)
            c->m_intFn();
        else
            c->m_voidFn();
    } catch (const ZwHostAbort&) {
        h.activePlugin = saved;
        throw;
    } catch (...) {
        ok = false;
    }
    h.activePlugin = saved;
    return ok;
}

int zwRunCommand(const std::wstring& typed, const wchar_t* source) {
    ZwHost& h = zwHost();
    std::wstring name = bareName(typed);
    ZcEdCommand* reg = commandStack()->lookupCmd(typed.c_str());
    const ZwHostCommand* host = reg ? nullptr : zwFindHostCommand(name);
    ZwCommandRecord rec;
    rec.source = source;
    rec.depth = h.commandDepth;
    // A meter nobody started (the engine's) is written once a top-level command.
    if (h.commandDepth == 0) h.progressShown = h.progressPrinted = false;
    if (!reg && !host) {
        rec.name = name;
        rec.outcome = L"unknown";
        h.commandLog.push_back(rec);
        zwOut(L"Unknown command \"" + name + L"\".  Type HELP for the commands.\n");
        zwNotifyEditor(L"unknown", name);
        return RTERROR;
    }
    rec.name = reg ? zwUpper(reg->m_global) : std::wstring(host->name);
    rec.hostCommand = host != nullptr;
    bool noDocument = host && (rec.name == L"QUIT" || rec.name == L"EXIT" || rec.name == L"NEW" ||
                               rec.name == L"OPEN");
    if (h.docs.empty() && !noDocument) {
        zwOut(L"No drawing is open.\n");
        return RTERROR;
    }
    bool fromCmd = std::wstring(source) == L"zcedCommand";
    bool notify = !fromCmd || h.options.notifyCommandsFromZcedCommand;
    if (!(reg && (reg->m_flags & ZCRX_CMD_USEPICKSET)) && h.commandDepth == 0 && host == nullptr)
        h.pickfirst.clear();
    h.commandLog.push_back(rec);
    h.recordStack.push_back(h.commandLog.size() - 1);
    h.commandDepth++;
    h.lastInputStatus = RTNORM;
    if (notify) zwNotifyEditor(L"willStart", rec.name);
    int rc = RTNORM;
    bool ok = true;
    try {
        if (reg)
            ok = callRegistered(reg);
        else
            rc = host->run();
    } catch (...) {
        h.commandDepth--;
        h.recordStack.pop_back();
        throw;
    }
    bool cancelled = reg ? h.lastInputStatus == RTCAN : rc == RTCAN;
    ok = ok && rc != RTERROR; // a host command that failed (e.g. a save) ends as failed
    const wchar_t* outcome = !ok ? L"failed" : cancelled ? L"cancelled" : L"ended";
    h.commandDepth--;
    h.commandLog[h.recordStack.back()].outcome = outcome;
    h.recordStack.pop_back();
    if (notify) zwNotifyEditor(outcome, rec.name);
    if (h.commandDepth == 0) h.pickfirst.clear();
    if (!ok) return RTERROR;
    if (cancelled) return RTCAN;
    return RTNORM;
}

// ---- Documents
// --------------------------------------------------------------------------------------

ZcApDocManager* zcDocManagerPtr() {
    return zwHostOrNull() ? ZcApDocManager::cast(zcrxSysRegistry()->at(L"ZcApDocManager"))
                          : nullptr;
}

ZcApDocument::Impl* zwCurDoc() {
    ZwHost* h = zwHostOrNull();
    if (!h || h->current < 0 || h->current >= static_cast<int>(h->docs.size())) return nullptr;
    return h->docs[static_cast<size_t>(h->current)].get();
}

ZcDbDatabase* zwCurDb() {
    ZcApDocument::Impl* d = zwCurDoc();
    return d ? d->db.get() : nullptr;
}

int ZcApDocManager::documentCount() const {
    return static_cast<int>(zwHost().docs.size());
}
ZcApDocument* ZcApDocManager::curDocument() const {
    ZcApDocument::Impl* d = zwCurDoc();
    return d ? d->doc : nullptr;
}
ZcApDocument* ZcApDocManager::document(const ZcDbDatabase* db) const {
    for (auto& d : zwHost().docs)
        if (d->db.get() == db) return d->doc;
    return nullptr;
}
ZcApDocumentIterator* ZcApDocManager::newZcApDocumentIterator() {
    return new ZcApDocumentIterator(0);
}
bool ZcApDocumentIterator::done() const {
    return m_pos >= static_cast<int>(zwHost().docs.size());
}
void ZcApDocumentIterator::step() {
    m_pos++;
}
ZcApDocument* ZcApDocumentIterator::document() {
    return done() ? nullptr : zwHost().docs[static_cast<size_t>(m_pos)]->doc;
}

void ZcApDocManager::addReactor(ZcApDocManagerReactor* r) {
    auto& v = zwHost().docReactors;
    if (r && std::find(v.begin(), v.end(), r) == v.end()) v.push_back(r);
}
void ZcApDocManager::removeReactor(ZcApDocManagerReactor* r) {
    auto& v = zwHost().docReactors;
    v.erase(std::remove(v.begin(), v.end(), r), v.end());
}
bool ZcApDocManager::isDocumentActivationEnabled() const {
    return zwHost().activationEnabled;
}
Zcad::ErrorStatus ZcApDocManager::disableDocumentActivation() {
    zwHost().activationEnabled = false;
    zwEvent(L"activation off");
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcApDocManager::enableDocumentActivation() {
    zwHost().activationEnabled = true;
    zwEvent(L"activation on");
    return Zcad::eOk;
}

static void tellLockChanged(ZcApDocument* doc, ZcApDocument::LockMode prev,
                            ZcApDocument::LockMode cur, const wchar_t* cmd) {
    zwEvent(L"lockModeChanged " + std::wstring(doc->docTitle()));
    std::vector<ZcApDocManagerReactor*> rs = zwHost().docReactors;
    for (ZcApDocManagerReactor* r : rs)
        r->documentLockModeChanged(doc, prev, cur, cur, cmd ? cmd : L"");
}

Zcad::ErrorStatus ZcApDocManager::lockDocument(ZcApDocument* doc, ZcApDocument::LockMode mode,
                                               const wchar_t* globalCmd, const wchar_t*, bool) {
    if (!doc) return Zcad::eNoDocument;
    ZcApDocument::LockMode prev = doc->myLockMode();
    doc->zwImpl()->lockCount++;
    tellLockChanged(doc, prev, mode, globalCmd);
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcApDocManager::unlockDocument(ZcApDocument* doc) {
    if (!doc) return Zcad::eNoDocument;
    if (doc->zwImpl()->lockCount == 0) return Zcad::eNotApplicable;
    ZcApDocument::LockMode prev = doc->myLockMode();
    doc->zwImpl()->lockCount--;
    tellLockChanged(doc, prev, doc->myLockMode(), nullptr);
    return Zcad::eOk;
}

ZcDbDatabase* ZcApDocument::database() const {
    return m_impl->db.get();
}
const wchar_t* ZcApDocument::fileName() const {
    return m_impl->path.empty() ? m_impl->title.c_str() : m_impl->path.c_str();
}
const wchar_t* ZcApDocument::docTitle() const {
    return m_impl->title.c_str();
}
ZcApDocument::SaveFormat ZcApDocument::formatForSave() const {
    return m_impl->format;
}
ZcApDocument::LockMode ZcApDocument::myLockMode() const {
    return m_impl->lockCount > 0 ? kWrite : kNotLocked;
}
ZcEdInputPointManager* ZcApDocument::inputPointManager() {
    return &m_impl->ipm;
}

// Makes a document current and tells the document reactors.
void zwMakeCurrent(int index) {
    ZwHost& h = zwHost();
    h.current = index;
    ZcApDocument::Impl* d = zwCurDoc();
    if (!d) return;
    zwEvent(L"becameCurrent " + d->title);
    std::vector<ZcApDocManagerReactor*> rs = h.docReactors;
    for (ZcApDocManagerReactor* r : rs)
        r->documentBecameCurrent(d->doc);
}

// ---- Output and display ------------------------------------------------------------------------

int zcutPrintf(const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::wstring s = zwFormatV(format, ap);
    va_end(ap);
    zwOut(s);
    return static_cast<int>(s.size());
}

int zcedPrompt(const wchar_t* text) {
    zwOut(text ? text : L"");
    return RTNORM;
}

static int display(const std::wstring& what) {
    if (ZwHost* h = zwHostOrNull()) h->display.push_back(what);
    return RTNORM;
}

int zcedGraphScr() {
    return display(L"graphscr");
}
int zcedTextScr() {
    return display(L"textscr");
}
int zcedTextPage() {
    return display(L"textpage");
}
int zcedRedraw(const zds_name, int mode) {
    return display(L"redraw " + std::to_wstring(mode));
}
int zcedGrDraw(const zds_point from, const zds_point to, int color, int hl) {
    if (!from || !to) return RTERROR;
    return display(L"grdraw " + zwNum(from[0]) + L"," + zwNum(from[1]) + L" " + zwNum(to[0]) +
                   L"," + zwNum(to[1]) + L" " + std::to_wstring(color) + L" " +
                   std::to_wstring(hl));
}
int zcedGrText(int box, const wchar_t* text, int) {
    return display(L"grtext " + std::to_wstring(box) + L" " + (text ? text : L""));
}

// ---- Progress meter ----------------------------------------------------------------------------

// At a terminal the bar is redrawn in place; into a file or a pipe (a script's transcript)
// only its final state is written, once, when the meter ends.
static bool progressToTerminal() {
    static const bool terminal = isatty(STDOUT_FILENO) != 0;
    return terminal;
}

static void printBar(int pos, const char* lead) {
    ZwHost& h = zwHost();
    int span = h.progressMax > 0 ? h.progressMax : 100;
    int filled = std::max(0, std::min(30, pos * 30 / span));
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(30, ' ');
    std::printf("%s%s [%s] %3d%%", lead, zwNarrow(h.progressLabel).c_str(), bar.c_str(),
                std::max(0, std::min(100, pos * 100 / span)));
    std::fflush(stdout);
    h.screenAtLineStart = false;
}

static void drawBar(int pos) {
    ZwHost& h = zwHost();
    h.progressPos = pos;
    h.progressShown = true;
    if (!h.options.echo) return;
    if (progressToTerminal()) return printBar(pos, "\r");
    // Not at a terminal: the meter's end is written once (a meter the plug-in never ends,
    // such as the engine's own, ends at its last position).
    int span = h.progressMax > 0 ? h.progressMax : 100;
    if (pos >= span && !h.progressPrinted) {
        if (!h.screenAtLineStart) std::printf("\n");
        printBar(pos, "");
        h.progressPrinted = true;
    }
}

int zcedSetStatusBarProgressMeter(const wchar_t* label, int minPos, int maxPos) {
    ZwHost& h = zwHost();
    h.progressLabel = label ? label : L"";
    h.progressMax = maxPos - minPos;
    h.progressPrinted = false;
    zwEvent(L"progress start " + h.progressLabel);
    drawBar(0);
    return 0;
}

int zcedSetStatusBarProgressMeterPos(int pos) {
    zwHost().progress.push_back(pos);
    drawBar(pos);
    return 0;
}

void zcedRestoreStatusBar() {
    ZwHost& h = zwHost();
    zwEvent(L"progress end");
    if (h.options.echo && h.progressShown && !h.progressPrinted && !progressToTerminal()) {
        if (!h.screenAtLineStart) std::printf("\n");
        printBar(h.progressPos, "");
    }
    h.progressShown = h.progressPrinted = false;
    h.progressLabel.clear();
    h.progressMax = 100;
    if (h.options.echo && !h.screenAtLineStart) {
        std::printf("\n");
        std::fflush(stdout);
        h.screenAtLineStart = true;
    }
}

// ---- LISP functions
// --------------------------------------------------------------------------------

int zcedDefun(const wchar_t* name, short funcNumber) {
    ZcApDocument::Impl* d = zwCurDoc();
    if (!name || !*name || !d || funcNumber < 0) return RTERROR;
    std::wstring n = zwUpper(name);
    if (n.rfind(L"C:", 0) == 0 && n.size() == 2) return RTERROR;
    d->defuns[n] = {funcNumber, zwHost().activePlugin};
    return RTNORM;
}

int zcedUndef(const wchar_t* name, short) {
    ZcApDocument::Impl* d = zwCurDoc();
    if (!name || !d) return RTERROR;
    return d->defuns.erase(zwUpper(name)) ? RTNORM : RTERROR;
}

int zcedRegFunc(int (*fn)(), int funcNumber) {
    ZwHost& h = zwHost();
    if (!h.activePlugin) return RTERROR;
    if (fn)
        h.activePlugin->regfuncs[funcNumber] = fn;
    else
        h.activePlugin->regfuncs.erase(funcNumber);
    return RTNORM;
}

int zcedGetFunCode() {
    return zwHost().lispFunCode;
}
// The arguments of the running LISP call (owned by the host until the call returns).
resbuf* zcedGetArgs() {
    return zwHost().lispArgs;
}

// Arguments of "(name a b ...)": integers (RTSHORT when they fit, else RTLONG), reals and
// double-quoted strings; anything else is passed as a string.
static resbuf* parseLispArgs(const std::wstring& text) {
    resbuf *head = nullptr, *tail = nullptr;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == L' ' || text[i] == L')') {
            i++;
            continue;
        }
        std::wstring tok;
        bool quoted = text[i] == L'"';
        if (quoted) {
            size_t e = text.find(L'"', i + 1);
            tok = text.substr(i + 1, e == std::wstring::npos ? std::wstring::npos : e - i - 1);
            i = e == std::wstring::npos ? text.size() : e + 1;
        } else {
            size_t e = text.find_first_of(L" )", i);
            tok = text.substr(i, e == std::wstring::npos ? std::wstring::npos : e - i);
            i = e == std::wstring::npos ? text.size() : e;
        }
        double v = 0;
        resbuf* rb;
        if (!quoted && zwParseNumber(tok, &v) && tok.find_first_of(L".eE") == std::wstring::npos &&
            std::fabs(v) <= 2147483647.0) {
            rb = zcutNewRb(std::fabs(v) <= 32767 ? RTSHORT : RTLONG);
            if (rb->restype == RTSHORT)
                rb->resval.rint = static_cast<short>(v);
            else
                rb->resval.rlong = static_cast<int32_t>(v);
        } else if (!quoted && zwParseNumber(tok, &v)) {
            rb = zcutNewRb(RTREAL);
            rb->resval.rreal = v;
        } else {
            rb = zcutNewRb(RTSTR);
            rb->resval.rstring = new wchar_t[tok.size() + 1];
            wcscpy(rb->resval.rstring, tok.c_str());
        }
        (tail ? tail->rbnext : head) = rb;
        tail = rb;
    }
    return head;
}

static int setResult(const std::wstring& s) {
    ZwHost& h = zwHost();
    h.lispResult = s;
    h.lispReturned = true;
    return RTNORM;
}
int zcedRetVoid() {
    ZwHost& h = zwHost();
    h.lispResult.clear();
    h.lispReturned = false;
    return RTNORM;
}
int zcedRetNil() {
    return setResult(L"nil");
}
int zcedRetT() {
    return setResult(L"T");
}
int zcedRetInt(int v) {
    return setResult(std::to_wstring(v));
}
int zcedRetReal(double v) {
    return setResult(zwNum(v));
}
int zcedRetStr(const wchar_t* s) {
    return setResult(L"\"" + std::wstring(s ? s : L"") + L"\"");
}
int zcedRetPoint(const zds_point p) {
    return setResult(L"(" + zwNum(p[0]) + L" " + zwNum(p[1]) + L" " + zwNum(p[2]) + L")");
}

// Calls "(name ...)": a function registered with zcedRegFunc directly, otherwise through
// message 5 to the plug-in that defined it. Answers the printed value ("" for none).
std::wstring zwCallLisp(const std::wstring& expr) {
    ZwHost& h = zwHost();
    std::wstring e = expr;
    size_t a = e.find('('), b = e.find_first_of(L" )", a + 1);
    std::wstring name = a == std::wstring::npos ? e : e.substr(a + 1, b - a - 1);
    name = zwUpper(name);
    ZcApDocument::Impl* d = zwCurDoc();
    auto it = d ? d->defuns.find(name) : decltype(d->defuns.end()){};
    if (!d || it == d->defuns.end()) {
        zwOut(L"; error: no function definition: " + name + L"\n");
        return L"";
    }
    auto [code, plugin] = it->second;
    resbuf* args = b == std::wstring::npos ? nullptr : parseLispArgs(e.substr(b));
    resbuf* savedArgs = h.lispArgs;
    h.lispArgs = args;
    zwNotifyEditor(L"lispWillStart", expr);
    h.lispFunCode = code;
    h.lispResult = L"nil";
    h.lispReturned = true;
    ZwPlugin* saved = h.activePlugin;
    h.activePlugin = plugin;
    if (plugin && plugin->regfuncs.count(code)) {
        plugin->regfuncs[code]();
    } else if (plugin && plugin->entry) {
        zwEvent(L"msg 5");
        plugin->entry(ZcRx::kInvkSubrMsg, plugin);
    }
    h.activePlugin = saved;
    h.lispFunCode = -1;
    h.lispArgs = savedArgs;
    zcutRelRb(args);
    zwNotifyEditor(L"lispEnded", L"");
    std::wstring result = h.lispReturned ? h.lispResult : L"";
    if (!result.empty()) zwOut(result + L"\n");
    return result;
}

// ---- Files
// ------------------------------------------------------------------------------------------

static bool isFile(const std::wstring& p) {
    struct stat st;
    return stat(zwNarrow(p).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static std::wstring absolute(const std::wstring& p) {
    if (!p.empty() && p[0] == L'/') return p;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return p;
    return zwWiden(buf) + L"/" + p;
}

int zcedFindFile(const wchar_t* name, wchar_t* result, size_t size) {
    if (!name || !*name || !result || size == 0) return RTERROR;
    std::wstring n = name;
    for (auto& c : n)
        if (c == L'\\') c = L'/';
    std::vector<std::wstring> dirs;
    if (n[0] != L'/') {
        dirs.push_back(L"");
        if (ZcApDocument::Impl* d = zwCurDoc(); d && !d->path.empty()) {
            size_t s = d->path.find_last_of(L'/');
            if (s != std::wstring::npos) dirs.push_back(d->path.substr(0, s + 1));
        }
        std::wstring sp = zwHost().options.supportPath;
        for (size_t pos = 0; pos <= sp.size();) {
            size_t e = sp.find(L';', pos);
            std::wstring dir = sp.substr(pos, e == std::wstring::npos ? e : e - pos);
            if (!dir.empty()) dirs.push_back(dir.back() == L'/' ? dir : dir + L"/");
            if (e == std::wstring::npos) break;
            pos = e + 1;
        }
    } else {
        dirs.push_back(L"");
    }
    for (const std::wstring& dir : dirs) {
        std::wstring p = dir + n;
        if (isFile(p)) {
            p = absolute(p);
            if (p.size() + 1 > size) return RTERROR;
            wcscpy(result, p.c_str());
            return RTNORM;
        }
    }
    return RTERROR;
}

// ---- Coordinates and units ----------------------------------------------------------------------

void zwUcsToWcs(const double in[3], double out[3], bool disp) {
    ZcApDocument::Impl* d = zwCurDoc();
    double a = d ? d->ucsAngle : 0, c = std::cos(a), s = std::sin(a);
    double x = in[0] * c - in[1] * s, y = in[0] * s + in[1] * c, z = in[2];
    if (!disp && d) x += d->ucsOrigin.x, y += d->ucsOrigin.y, z += d->ucsOrigin.z;
    out[0] = x, out[1] = y, out[2] = z;
}

void zwWcsToUcs(const double in[3], double out[3], bool disp) {
    ZcApDocument::Impl* d = zwCurDoc();
    double a = d ? d->ucsAngle : 0, c = std::cos(a), s = std::sin(a);
    double x = in[0], y = in[1], z = in[2];
    if (!disp && d) x -= d->ucsOrigin.x, y -= d->ucsOrigin.y, z -= d->ucsOrigin.z;
    out[0] = x * c + y * s, out[1] = -x * s + y * c, out[2] = z;
}

// System code of a zcedTrans argument: 0 world, 1 UCS (display systems are the UCS here).
static int systemOf(const resbuf* rb, bool* ok) {
    *ok = true;
    if (!rb) {
        *ok = false;
        return 0;
    }
    if (rb->restype == RTSHORT) {
        if (rb->resval.rint < 0 || rb->resval.rint > 3) *ok = false;
        return rb->resval.rint == 0 ? 0 : 1;
    }
    if (rb->restype == RTENAME || rb->restype == RT3DPOINT) return 0;
    *ok = false;
    return 0;
}

int zcedTrans(const zds_point pt, const resbuf* from, const resbuf* to, int disp,
              zds_point result) {
    bool ok1 = false, ok2 = false;
    int f = systemOf(from, &ok1), t = systemOf(to, &ok2);
    if (!ok1 || !ok2 || !pt || !result) return RTERROR;
    double w[3];
    if (f == 1)
        zwUcsToWcs(pt, w, disp != 0);
    else
        w[0] = pt[0], w[1] = pt[1], w[2] = pt[2];
    if (t == 1)
        zwWcsToUcs(w, result, disp != 0);
    else
        result[0] = w[0], result[1] = w[1], result[2] = w[2];
    return RTNORM;
}

namespace {
struct Unit {
    const wchar_t* names[4];
    double metres;
};
const Unit kUnits[] = {
    {{L"Inch", L"Inches", L"in", nullptr}, 0.0254},
    {{L"Foot", L"Feet", L"ft", nullptr}, 0.3048},
    {{L"Mile", L"Miles", nullptr, nullptr}, 1609.344},
    {{L"Millimeter", L"Millimeters", L"mm", L"Millimetre"}, 0.001},
    {{L"Centimeter", L"Centimeters", L"cm", L"Centimetre"}, 0.01},
    {{L"Meter", L"Meters", L"m", L"Metre"}, 1.0},
    {{L"Kilometer", L"Kilometers", L"km", L"Kilometre"}, 1000.0},
    {{L"Microinch", L"Microinches", nullptr, nullptr}, 2.54e-8},
    {{L"Mils", L"Mil", nullptr, nullptr}, 2.54e-5},
    {{L"Yard", L"Yards", L"yd", nullptr}, 0.9144},
    {{L"Angstrom", L"Angstroms", nullptr, nullptr}, 1e-10},
    {{L"Nanometer", L"Nanometers", L"nm", nullptr}, 1e-9},
    {{L"Micron", L"Microns", nullptr, nullptr}, 1e-6},
    {{L"Decimeter", L"Decimeters", L"dm", nullptr}, 0.1},
    {{L"Dekameter", L"Dekameters", nullptr, nullptr}, 10.0},
    {{L"Hectometer", L"Hectometers", nullptr, nullptr}, 100.0},
    {{L"Gigameter", L"Gigameters", nullptr, nullptr}, 1e9},
    {{L"Astronomical", L"AU", nullptr, nullptr}, 1.495978707e11},
    {{L"LightYear", L"Light_year", nullptr, nullptr}, 9.4607304725808e15},
    {{L"Parsec", L"Parsecs", nullptr, nullptr}, 3.0856775814913673e16},
};

const Unit* findUnit(const wchar_t* name) {
    if (!name) return nullptr;
    for (const Unit& u : kUnits)
        for (const wchar_t* n : u.names)
            if (n && zwIEquals(n, name)) return &u;
    return nullptr;
}
} // namespace

int zcutCvUnit(double value, const wchar_t* oldUnit, const wchar_t* newUnit, double* result) {
    const Unit *a = findUnit(oldUnit), *b = findUnit(newUnit);
    if (!a || !b || !result) return RTERROR;
    *result = value * (a->metres / b->metres);
    return RTNORM;
}

double zcutAngle(const zds_point p1, const zds_point p2) {
    double a = std::atan2(p2[1] - p1[1], p2[0] - p1[0]);
    return a < 0 ? a + 2 * M_PI : a;
}

double zcutDistance(const zds_point p1, const zds_point p2) {
    return std::hypot(p2[0] - p1[0], p2[1] - p1[1]);
}

void zcutPolar(const zds_point p, double angle, double dist, zds_point result) {
    result[0] = p[0] + dist * std::cos(angle);
    result[1] = p[1] + dist * std::sin(angle);
    result[2] = p[2];
}
