// session.cpp - the host session: its state, plug-in loading and life-cycle messages, documents
// (new, open, save, close, quit), the script runner and the terminal loop, and HostSession's
// inspection functions.
//
// Message order: 1 after loading, then 3 for every open drawing (each made current); opening
// a drawing later sends 3 for it. Closing sends documentToBeDestroyed and then 4 (switchable)
// while the drawing still counts, then removes it and makes the last remaining one current.
// A save sends 9, then beginSave, the custom objects' decomposeForSave and dwgOutFields, the
// DXF write and saveComplete. Quit sends 13, closes every drawing, then sends 2.
#include "zwdialogs.h"
#include "zwstate.h"

#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <set>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// The state of the one session, set by HostSession's constructor and cleared at the end of its
// destructor. The free functions here and the interface that plug-ins call reach the session
// through it, which is why two sessions cannot exist at once.
static ZwHost* g_host = nullptr;

// For callers that may run with no session alive: they get null and decide for themselves, where
// zwHost() ends the process.
ZwHost* zwHostOrNull() {
    return g_host;
}

// Aborts instead of throwing when there is no session, so callers may use the reference without a
// test.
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
    // Messages nest: a handler that opens a drawing causes another sendTo inside this one. The
    // previous plug-in is therefore put back afterwards, not null.
    ZwPlugin* saved = h.activePlugin;
    h.activePlugin = p;
    try {
        p->entry(msg, p);
    } catch (const ZwHostAbort&) {
        // The rethrow skips the restore at the end of the function, so the active plug-in is put
        // back here as well.
        h.activePlugin = saved;
        throw;
    } catch (...) {
        zwOut(L"Unhandled exception in zcrxEntryPoint (message " +
              std::to_wstring(static_cast<int>(msg)) + L")\n");
    }
    h.activePlugin = saved;
}

// Sends to the plug-ins that were loaded when the call began. The pointers are copied first
// because a handler may load another plug-in, which would grow the vector under a running loop.
// The copied pointers stay good then, since growth moves the owning unique_ptrs and not the
// plug-ins.
void zwSendAll(ZcRx::AppMsgCode msg) {
    std::vector<ZwPlugin*> ps;
    for (auto& p : zwHost().plugins)
        ps.push_back(p.get());
    for (ZwPlugin* p : ps)
        sendTo(p, msg);
}

// Shared last step of loadLibrary and attachPlugin. The plug-in joins the list before its first
// message, so it already counts as loaded while it initializes; the raw pointer is taken first
// because p is empty after the move.
static bool startPlugin(std::unique_ptr<ZwPlugin> p, std::string* error) {
    ZwHost& h = zwHost();
    ZwPlugin* raw = p.get();
    h.plugins.push_back(std::move(p));
    sendTo(raw, ZcRx::kInitAppMsg);
    // Catches the plug-in up with the drawings opened before it: each is made current for the
    // length of its load message. With three drawings open and the second current, the index runs
    // 0, 1, 2 and goes back to 1.
    int cur = h.current;
    for (size_t i = 0; i < h.docs.size(); i++) {
        h.current = static_cast<int>(i);
        sendTo(raw, ZcRx::kLoadDwgMsg);
    }
    h.current = cur;
    (void)error;
    return true;
}

// Loads a library, checks it and starts it. Each refusal after dlopen gives back the reference
// taken here, and nothing is added to the plug-in list until all the checks have passed.
static bool loadLibrary(const std::string& path, std::string* error) {
    // RTLD_NOW makes a missing symbol fail here, with a text for the user, and not in the middle
    // of a later command. RTLD_LOCAL keeps the symbols of one plug-in out of the others, which all
    // export the same two entry names.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (error) *error = dlerror();
        return false;
    }
    // dlopen answers the same handle for a module that is mapped already and only counts one more
    // reference, so comparing handles finds a second load under another path. The dlclose drops
    // just that extra reference; the running plug-in is not affected. Retired plug-ins are not
    // compared, so a module may be loaded again after unloadPlugins.
    for (auto& p : zwHost().plugins)
        if (p->handle == lib) { // the same module (by any name) is running already
            dlclose(lib);
            if (error) *error = "it is already loaded";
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
    // The reason is complete before the library is closed, because building it calls the library's
    // own version function.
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

// Looks for the module with the host's file search first. When that finds nothing the path goes to
// dlopen unchanged, which then applies its own search rules to a name without a slash.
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
    // Adds a drawing and makes it current. The order is fixed: documentCreated to the reactors,
    // then the switch, then the load message, so that plug-ins handling the load message find the
    // new drawing as the current one.
    ZwHost& h = zwHost();
    auto impl = std::make_unique<ZcApDocument::Impl>();
    // The document and its Impl point at each other, so the document is built on the Impl and the
    // Impl gets its back pointer afterwards.
    auto doc = std::make_unique<ZcApDocument>(impl.get());
    impl->doc = doc.get();
    impl->db = std::move(db);
    impl->path = path;
    impl->title = title;
    // docs and docObjects run in parallel: index i in both means the same drawing, and h.current
    // indexes both. Whatever adds to or erases from one must do the same to the other.
    h.docs.push_back(std::move(impl));
    h.docObjects.push_back(std::move(doc));
    ZcApDocument* d = h.docObjects.back().get();
    zwEvent(L"docCreated " + title);
    // The loop runs over a copy, because a reactor may add or remove reactors while it is being
    // called.
    std::vector<ZcApDocManagerReactor*> rs = h.docReactors;
    for (ZcApDocManagerReactor* r : rs)
        r->documentCreated(d);
    zwMakeCurrent(static_cast<int>(h.docs.size()) - 1);
    zwSendAll(ZcRx::kLoadDwgMsg);
    return h.current;
}

bool zwNewDocument() {
    ZwHost& h = zwHost();
    // The counter is raised for each new drawing and closing one does not lower it, so the title
    // of a closed drawing is not handed out again.
    std::wstring title = L"Drawing" + std::to_wstring(++h.docCounter) + L".dxf";
    // The empty path marks a drawing that has never been saved. sameFile matches it with nothing,
    // and zwSaveDocument adopts the first name it is saved under.
    addDocument(std::make_unique<ZcDbDatabase>(true), L"", title);
    return true;
}

// Puts the working directory in front of a relative path and resolves nothing else: "../a.dxf"
// keeps its dots, and links stay links. sameFile makes up for that by comparing the files
// themselves. If the directory cannot be read, the path comes back as given.
static std::wstring absolutePath(const std::wstring& p) {
    if (!p.empty() && p[0] == L'/') return p;
    char buf[4096];
    return getcwd(buf, sizeof buf) ? zwWiden(buf) + L"/" + p : p;
}

// Whether two paths name the same file.
static bool sameFile(const std::wstring& a, const std::wstring& b) {
    struct stat sa, sb;
    // An empty path is an unsaved drawing. Without this test two new drawings would count as the
    // same file through the text comparison below.
    if (a.empty() || b.empty()) return false;
    // A file that does not exist yet, such as the target of a first save, has no identity to
    // compare, so the texts of the paths decide.
    if (stat(zwNarrow(a).c_str(), &sa) != 0 || stat(zwNarrow(b).c_str(), &sb) != 0) return a == b;
    // Device and inode together identify a file, so a symbolic link, a hard link or a path with
    // dots in it is recognized as the same file.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The document (other than except) that has the file open, or null.
static ZcApDocument::Impl* openElsewhere(const std::wstring& path,
                                         const ZcApDocument::Impl* except) {
    for (auto& d : zwHost().docs)
        if (d.get() != except && sameFile(d->path, path)) return d.get();
    return nullptr;
}

// ---- Save formats
// ---------------------------------------------------------------------------------

namespace {
// One row for each save-format code a script or plug-in may name. Codes the host cannot write are
// listed too, so that they are refused by name and not as unknown numbers.
struct SaveFormat {
    int code;
    int release; // of the version written
    bool dxf;
    const wchar_t* name;
};
// Each DXF release occurs once, so formatOfRelease finds one row whatever the order. Code 60
// shares release 1015 with the 2000 formats, but its dxf flag is false, which keeps it out of
// every search for a version to write.
const SaveFormat kSaveFormats[] = {{1, 1009, true, L"R12 DXF"},      {4, 1012, false, L"R13 DWG"},
                                   {8, 1014, false, L"R14 DWG"},     {9, 1014, true, L"R14 DXF"},
                                   {12, 1015, false, L"2000 DWG"},   {13, 1015, true, L"2000 DXF"},
                                   {24, 1018, false, L"2004 DWG"},   {25, 1018, true, L"2004 DXF"},
                                   {36, 1021, false, L"2007 DWG"},   {37, 1021, true, L"2007 DXF"},
                                   {48, 1024, false, L"2010 DWG"},   {49, 1024, true, L"2010 DXF"},
                                   {60, 1015, false, L"native DWG"}, {64, 1027, false, L"2013 DWG"},
                                   {65, 1027, true, L"2013 DXF"}};

// Answers a pointer into the constant table, good for the whole run, or null for a code that is
// not listed.
const SaveFormat* saveFormat(int code) {
    for (const SaveFormat& f : kSaveFormats)
        if (f.code == code) return &f;
    return nullptr;
}

// The DXF versions the host reads by name (it writes 2000 to 2013).
struct ReadVersion {
    int release;
    const wchar_t* name;
};
// Used for names in messages only; what can be written is decided by kSaveFormats and
// zwDxfCanWrite. It therefore also holds 1032, which has no save format.
const ReadVersion kReadVersions[] = {{1009, L"R12"},  {1012, L"R13"},  {1014, L"R14"},
                                     {1015, L"2000"}, {1018, L"2004"}, {1021, L"2007"},
                                     {1024, L"2010"}, {1027, L"2013"}, {1032, L"2018"}};

// The release of a drawing as read: the version it named, also one the host does not know
// ("AC" and its number); R12 for a file that names none, as DXF has it; 0 for a new drawing.
int releaseRead(const ZcDbDatabase* db) {
    const ZcDbDatabase::Impl* d = db ? const_cast<ZcDbDatabase*>(db)->zwImpl() : nullptr;
    // A version number the database already carries wins over the text of the version variable. No
    // database at all counts as a new drawing, 0.
    if (!d || d->dxfVersion) return d ? d->dxfVersion : 0;
    const std::wstring& v = d->acadver;
    // Exactly "AC" and four digits is accepted, so "AC1032" gives 1032. The digit test also keeps
    // std::stoi from throwing on other text.
    if (v.size() == 6 && v.compare(0, 2, L"AC") == 0 &&
        std::all_of(v.begin() + 2, v.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return std::stoi(v.substr(2));
    // Only the file name tells a file without a version from a new drawing. A caller that has just
    // read a file must set the name before asking, as zwOpenDocument does.
    return *db->zwFileName() ? 1009 : 0;
}

// The release the host writes nearest to one: itself, the newest below it, else 2000.
int nearestWritten(int release) {
    // With 2000 to 2013 writable, 1032 gives 1027 and 1018 gives itself. For 1014, or 0 for a new
    // drawing, no row is low enough, best stays 0 and the answer is 1015.
    int best = 0;
    for (const SaveFormat& f : kSaveFormats)
        if (f.dxf && zwDxfCanWrite(f.release) && f.release <= release)
            best = std::max(best, f.release);
    return best ? best : 1015;
}

// A release's name ("2018"), "" for one not known.
std::wstring releaseName(int release) {
    for (const ReadVersion& v : kReadVersions)
        if (v.release == release) return v.name;
    return L"";
}

// A version read, as the user knows it: "2018 (AC1032)".
std::wstring versionName(int release, const std::wstring& acadver) {
    // An empty version text is reported as R12, in line with releaseRead. A version without a
    // known name is shown as the file has it.
    if (acadver.empty()) return L"R12 (the file names no version)";
    std::wstring name = releaseName(release);
    return name.empty() ? acadver : name + L" (" + acadver + L")";
}
} // namespace

// True for every listed code, also for those the host refuses to write. Whether a drawing can be
// saved in the format is answered by zwSaveFormatRefusal.
bool zwIsSaveFormat(int code) {
    return saveFormat(code) != nullptr;
}

// Why the host cannot write the drawing in that format ("" when it can).
std::wstring zwSaveFormatRefusal(int code, const ZcDbDatabase* db) {
    const SaveFormat* f = saveFormat(code);
    // Tested before the null row, so that an unknown format gets its own explanation and not the
    // message about a wrong code.
    if (code == ZcApDocument::kUnknown)
        return L"the drawing was read from a DXF version the host cannot write.";
    if (!f) return std::to_wstring(code) + L" is not a save-format code.";
    if (!f->dxf || !zwDxfCanWrite(f->release))
        return L"The host cannot write " + std::wstring(f->name) + L" (format " +
               std::to_wstring(code) +
               L"); it writes DXF only: 13 (2000), 25 (2004), 37 (2007), 49 (2010), 65 (2013).";
    // Compares with the nearest version the host writes and not with the one read. A 2018 drawing
    // (1032) counts as 1027: it may be saved as 2013, but 2010 (1024) is refused. A new or an R12
    // drawing counts as 1015, so every DXF version the host writes is open to it.
    int read = nearestWritten(releaseRead(db));
    if (read > f->release)
        return L"The drawing was read from a newer DXF version than " + std::wstring(f->name) +
               L"; the host cannot write it as an older one.";
    return L"";
}

// The save format of a drawing read from a file of that release: its own, or the nearest
// the host writes.
static ZcApDocument::SaveFormat formatOfRelease(int release) {
    // The release is first brought to one the host writes, so a 2018 drawing gets the code of 2013
    // DXF, 65, and an R12 one that of 2000 DXF, 13.
    int written = nearestWritten(release);
    for (const SaveFormat& f : kSaveFormats)
        if (f.dxf && f.release == written) return static_cast<ZcApDocument::SaveFormat>(f.code);
    return ZcApDocument::k2000_dxf;
}

// Says text on the command line and on standard error, where a script's caller sees it.
static void zwOutAndError(const std::wstring& text) {
    zwOut(text + L"\n");
    std::string bytes = zwHostBytes(text);
    // Each line of the text gets its own prefix on standard error: "a\nb" prints two prefixed
    // lines. A newline at the very end adds no empty third one, because the loop stops once at
    // reaches the size.
    for (size_t at = 0, end; at < bytes.size(); at = end + 1) {
        end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::fprintf(stderr, "zwhost: %s\n", bytes.substr(at, end - at).c_str());
    }
}

// Opens a drawing as the current one. A file that cannot be read is said on the command line
// and standard error, the drawing that was current stays so, and a script run stops
// (openFailed). A damaged file opens with what could be read and its report; the first save
// over it asks first.
bool zwOpenDocument(const std::wstring& path) {
    auto db = std::make_unique<ZcDbDatabase>(false);
    std::wstring err;
    std::wstring full = absolutePath(path);
    // The database belongs to this function until addDocument takes it. A failed read just drops
    // it: no document, reactor or message has been touched, and that is why the current drawing
    // stays.
    if (zwReadDxf(db.get(), full, &err) != Zcad::eOk) {
        ZcApDocument::Impl* cur = zwCurDoc();
        zwOutAndError(L"Cannot open drawing: " + err +
                      (cur ? L"\n" + cur->title + L" stays the current drawing." : L""));
        // HostSession::run clears this flag before each line and looks at it afterwards, so a
        // drawing that fails to open inside a command stops the script too.
        zwHost().openFailed = true;
        return false;
    }
    // Read now, because the database is moved away into the document further down. The same goes
    // for the release and the version text.
    bool damaged = !db->zwImpl()->damage.empty();
    // The reader may fill err although it succeeded; then it holds notes about the file and not a
    // failure.
    if (!err.empty()) zwOutAndError(err); // the open's report
    // Asked before the document is added: afterwards the search would find the new drawing itself,
    // and every drawing would open read-only.
    bool readOnly = openElsewhere(full, nullptr) != nullptr;
    if (readOnly) zwOut(full + L" is open already: this copy is read-only.\n");
    // Must come before releaseRead, which takes a drawing without version and without file name
    // for a new one (0) and not for R12 (1009).
    db->zwSetFileName(full.c_str());
    int release = releaseRead(db.get());
    std::wstring unwritten;
    // For a 2018 file the text becomes "2018 (AC1032)", with 2013 named as the nearest. It is kept
    // in unwrittenVersion until a save succeeds.
    if (!zwDxfCanWrite(release)) { // said once, asked at the save
        unwritten = versionName(release, db->zwImpl()->acadver);
        zwOutAndError(L"The drawing is DXF " + unwritten +
                      L", which the host reads but does not write: its first save asks which "
                      L"version to write, " +
                      releaseName(nearestWritten(release)) + L" the nearest.");
    }
    size_t s = full.find_last_of(L'/');
    addDocument(std::move(db), full, s == std::wstring::npos ? full : full.substr(s + 1));
    // addDocument has made the new drawing current, so this is the place to reach its Impl and set
    // what only the opening knows.
    ZcApDocument::Impl* d = zwCurDoc();
    d->readOnly = readOnly;
    d->damagedFile = damaged;
    d->format = formatOfRelease(release);
    d->unwrittenVersion = unwritten;
    return true;
}

// Takes every object id of a database out of the session's lists before that database is
// destroyed; an id left behind would lead into freed memory. Named selection sets themselves
// remain, with fewer ids or none.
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
    // A drawing that closes must not stay the working database. Another database set there by a
    // plug-in is left alone.
    if (h.workingDb == db) h.workingDb = nullptr;
}

// Closes without a question: callers settle unsaved changes with zwAskSaveChanges beforehand.
// While plug-ins and reactors are told, the drawing is still listed and current; only then are its
// ids dropped and the drawing removed and destroyed. With no drawing open it does nothing.
void zwCloseCurrentDocument() {
    ZwHost& h = zwHost();
    ZcApDocument::Impl* d = zwCurDoc();
    if (!d) return;
    zwNotifyEditor(L"beginClose", d->title, d->db.get());
    // Kept as a lambda because an option decides whether the reactors hear of the closing before
    // or after the plug-ins get the unload message. It runs exactly once either way.
    auto destroyed = [&] {
        zwEvent(L"toBeDestroyed " + d->title);
        std::vector<ZcApDocManagerReactor*> rs = h.docReactors;
        for (ZcApDocManagerReactor* r : rs)
            r->documentToBeDestroyed(d->doc);
    };
    if (h.options.destroyBeforeUnloadMessage) destroyed();
    zwSendAll(ZcRx::kUnloadDwgMsg);
    if (!h.options.destroyBeforeUnloadMessage) destroyed();
    // Done while the database still exists, since finding its ids means asking each id for its
    // database.
    forgetIds(d->db.get());
    size_t i = static_cast<size_t>(h.current);
    // The unfinished complex entity is deleted before the drawing's database goes.
    if (h.pendingComplex && h.docs.size()) {
        delete h.pendingComplex;
        h.pendingComplex = nullptr;
    }
    // Both owners are moved out and their entries erased before anything is destroyed. Whatever
    // the destructors call then sees lists of equal length without this drawing, and no current
    // index that points past them.
    std::unique_ptr<ZcApDocument::Impl> gone = std::move(h.docs[i]);
    std::unique_ptr<ZcApDocument> goneDoc = std::move(h.docObjects[i]);
    h.docs.erase(h.docs.begin() + static_cast<long>(i));
    h.docObjects.erase(h.docObjects.begin() + static_cast<long>(i));
    h.current = -1;
    // The Impl, and the database with it, goes before another drawing becomes current. The
    // document object lives until the function returns, so it outlasts the Impl it was built on.
    gone.reset();
    if (!h.docs.empty()) zwMakeCurrent(static_cast<int>(h.docs.size()) - 1);
}

// Runs the custom objects' save hooks; replacements collects what decomposeForSave handed back.
static void saveHooks(ZcDbDatabase* db, ZcDb::ZcDbDwgVersion ver,
                      std::map<ZcDbObject*, ZcDbObject*>& replacements) {
    // The ids are collected first because the hooks below may add objects to the database, which
    // would change the map during the loop. Custom means here that the object's class has a DXF
    // name of its own.
    std::vector<ZcDbObjectId> custom;
    for (auto& [hd, s] : db->zwImpl()->slots)
        if (s->obj && !s->erased && s->obj->isA() && s->obj->isA()->dxfName())
            custom.push_back(ZcDbObjectId(s));
    for (ZcDbObjectId id : custom) {
        ZcDbObject* o = nullptr;
        ZcDbObject* repl = nullptr;
        // Opened for write, as decomposeForSave may change the object. It is closed again before
        // the writing pass opens it for read.
        if (zcdbOpenObject(o, id, ZcDb::kForWrite) == Zcad::eOk) {
            ZcDbObjectId replId;
            bool xdata = false;
            if (o->decomposeForSave(ver, repl, replId, xdata) == Zcad::eOk && repl)
                replacements[o] = repl;
            o->close();
        }
        // The filer lives for one object and its contents are dropped. The pass is there to run
        // the plug-ins' dwgOutFields with the version being saved; the file itself comes from
        // zwDxfText.
        ZcDbDwgFiler filer(ver);
        ZcDbObject* writer = repl;
        // With a replacement, that object writes in place of the original. Otherwise the original
        // is opened for read, and if that fails nothing is written for it.
        if (!writer && zcdbOpenObject(o, id, ZcDb::kForRead) == Zcad::eOk) writer = o;
        if (writer) {
            writer->dwgOutFields(&filer);
            zwHost().lastFilerVersion = ver;
            // Only an object opened above is closed. A replacement was handed over directly and
            // never opened here.
            if (!repl) o->close();
        }
    }
}

// A Yes/No question (Enter: No). A script answers with its next line; one whose next line
// is no answer (or that has ended) answers No, and that line stays for the command prompt.
bool zwAnswerWaiting(const std::wstring& keywords) {
    // Looks at the next input without taking it, so a line that is no answer is still there for
    // whoever reads next.
    ZwHost& h = zwHost();
    // At a terminal the user can always be asked.
    if (h.options.interactive) return true;
    const ZwToken* next = !h.typed.empty()   ? &h.typed.front()
                          : !h.queue.empty() ? &h.queue.front()
                                             : nullptr;
    if (!next) return false;
    // Enter counts as an answer: it takes the question's default.
    if (next->kind == ZwToken::kEnter) return true;
    std::wstring a = next->kind == ZwToken::kText ? zwUpper(zwTrim(next->text)) : L"";
    std::wistringstream in(zwUpper(keywords));
    std::wstring k;
    // An abbreviation is enough: "y" becomes Y, which starts YES, while "yep" starts neither YES
    // nor NO and so is no answer.
    while (!a.empty() && in >> k)
        if (k.rfind(a, 0) == 0) return true;
    return false;
}

static bool askYesNo(const std::wstring& prompt) {
    if (!zwAnswerWaiting(L"Yes No")) {
        zwOut(prompt + L"\nNo answer: No.\n");
        return false;
    }
    wchar_t kw[16] = L"";
    zcedInitGet(0, L"Yes No");
    int rc = zcedGetKword(prompt.c_str(), kw, 16);
    // Only a clear Yes agrees. Enter, a cancel and an input error all count as No, which keeps the
    // existing file.
    return rc == RTNORM && std::wstring(kw) == L"Yes";
}

// Saves the current drawing. What the host can tell before the save begins (a format it
// cannot write, a read-only file or drawing, a file another drawing has open) refuses it with
// nothing sent; a save that fails once begun sends abortSave. Either way the file stays.
int zwSaveDocument(const std::wstring& path, int format, const wchar_t* command) {
    // Works in two halves. Up to the save message every check may refuse with nothing changed and
    // nobody told; after it, beginSave is always followed by either abortSave or saveComplete.
    // Answers RTNORM or RTERROR.
    ZcApDocument::Impl* d = zwCurDoc();
    if (!d) return RTERROR;
    std::wstring full = absolutePath(path);
    ZcDbDatabase* db = d->db.get();
    auto refuse = [&](const std::wstring& why) {
        zwOut(L"Unable to save " + full + L": " + why + L"\n");
        return RTERROR;
    };
    // Passing this test also means the code is in the table and names a DXF version, so the row
    // looked up later is never null.
    if (std::wstring why = zwSaveFormatRefusal(format, db); !why.empty()) return refuse(why);
    // Only the drawing's own file is barred. Saving under another name is allowed and ends the
    // read-only state further down.
    if (d->readOnly && sameFile(full, d->path))
        return refuse(L"this drawing is open read-only; save it under another name.");
    if (openElsewhere(full, d)) return refuse(L"another drawing has that file open.");
    struct stat st;
    bool exists = stat(zwNarrow(full).c_str(), &st) == 0;
    // access() lets a superuser write to any file, so the permission bits are tested as well: a
    // file with no write bit set counts as read-only for everyone.
    if (exists && (access(zwNarrow(full).c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
        return refuse(L"the file is read-only.");
    bool own = !d->path.empty() && sameFile(full, d->path);
    // The order of the conditions matters: the question is asked, and a script line used up, only
    // if the save would overwrite the drawing's own damaged file.
    if (own && d->damagedFile &&
        !askYesNo(L"The drawing file " + d->title +
                  L" was damaged when it was opened; saving replaces it with what could be "
                  L"read. Replace it? [Yes/No] <No>: "))
        return refuse(L"the damaged file was kept as it is.");
    // Not asked for the drawing's own file, for QSAVE, or when HostSession::save has set
    // replaceAgreed because its caller named the file.
    if (exists && !own && std::wstring(command) != L"QSAVE" && !zwHost().replaceAgreed &&
        !askYesNo(full + L" already exists. Replace it? [Yes/No] <No>: "))
        return refuse(L"the file that exists was kept.");
    const SaveFormat* f = saveFormat(format);
    // Remembered before the message and the hooks, which may mark the drawing as modified; a
    // failed save puts this value back.
    bool wasModified = d->modified;
    zwSendAll(ZcRx::kSaveMsg);
    zwNotifyEditor(L"beginSave", full, db);
    std::map<ZcDbObject*, ZcDbObject*> repl;
    saveHooks(db, static_cast<ZcDb::ZcDbDwgVersion>(f->release), repl);
    // The flag is read after the hooks have run, so changes they made are included in the extents.
    if (d->modified || d->path.empty()) db->updateExt();
    std::wstring error;
    // The complete text is built in memory before the file is touched, so a drawing that cannot be
    // converted leaves the old file as it was.
    std::string text = zwDxfText(db, f->release, repl, &error);
    // The replacements are needed for the text only. They are deleted here, ahead of the write, so
    // that the failing path frees them too.
    for (auto& [o, r] : repl)
        delete r;
    if (text.empty() || !zwWriteFileReplacing(full, text, &error)) {
        zwOut(L"Unable to write " + full + L": " + error + L"\n");
        zwNotifyEditor(L"abortSave", full, db);
        // A reactor may close or switch drawings during abortSave, so d is used only if it is
        // still the current one.
        if (zwCurDoc() == d) d->modified = wasModified; // the save's own bookkeeping undone
        return RTERROR;
    }
    if (own) d->damagedFile = false; // replaced by what the host holds
    d->unwrittenVersion.clear();     // a version was chosen and written
    std::wstring cmd = command;
    // QSAVE leaves the drawing's name as it is unless there is none yet. Any other save command
    // makes the drawing continue under the new file, which is writable since it has just been
    // written.
    if (cmd != L"QSAVE" || d->path.empty()) {
        d->path = full;
        size_t s = full.find_last_of(L'/');
        d->title = s == std::wstring::npos ? full : full.substr(s + 1);
        db->zwSetFileName(full.c_str());
        d->readOnly = false;
    }
    d->format = static_cast<ZcApDocument::SaveFormat>(format);
    zwNotifyEditor(L"saveComplete", full, db);
    // What reactors tidy up at saveComplete (a marker object removed) is no change of the
    // drawing; an automatic save leaves the drawing as modified as it was.
    if (full.size() < 4 || zwUpper(full.substr(full.size() - 4)) != L".ZS$") d->modified = false;
    return RTNORM;
}

// Closes the session for good, without questions. The flag is set first, so a second call, from a
// handler during the sequence or from the destructor after QUIT, returns at once.
static void quitSequence() {
    ZwHost& h = zwHost();
    if (h.quit) return;
    h.quit = true;
    zwSendAll(ZcRx::kPreQuitMsg);
    while (!h.docs.empty()) {
        // Set anew on each round so that the last drawing is the one closed, until the list is
        // empty.
        h.current = static_cast<int>(h.docs.size()) - 1;
        zwCloseCurrentDocument();
    }
    zwSendAll(ZcRx::kUnloadAppMsg);
}

// ---- Script lines
// --------------------------------------------------------------------------------

static std::vector<std::wstring> words(const std::wstring& s) {
    // Runs of blanks count as one separator, and a blank line gives an empty list.
    std::vector<std::wstring> out;
    std::wistringstream in(s);
    std::wstring w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Queues text as input, one token to a line. Comment lines are dropped, also indented ones, but
// empty lines are kept, as they stand for Enter. Leading blanks stay in the text; only the
// carriage return of a CR LF ending is removed.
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

// Quitting waits until the command has returned, so that its drawing is not destroyed while the
// command still runs. To be called after every command started from outside.
static void afterCommand() {
    ZwHost& h = zwHost();
    if (h.quitting && !h.quit) quitSequence();
}

// Runs the save directive: "save" (QSAVE) or "save FILE [version N]" (SAVEAS with that format,
// N a save-format code). rest: the line after "save".
static int saveDirective(const std::wstring& rest) {
    // Saving under a name goes through the SAVEAS command itself: the answers are placed ahead of
    // all other input and the command is run, so plug-ins see an ordinary command.
    ZwHost& h = zwHost();
    std::vector<std::wstring> w = words(rest);
    if (w.empty()) return zwRunCommand(L"QSAVE", L"script");
    ZcApDocument::Impl* d = zwCurDoc();
    if (!d) {
        zwOut(L"save: no drawing is open.\n");
        return RTERROR;
    }
    // Starts from the raw text and not from the words, so blanks inside a file name survive.
    std::wstring file = rest;
    int format = d->format;
    // Needs a file name, the word and a number: "a b.dxf version 37" has four words, the last but
    // one being the keyword. "version 37" alone has only two and is taken as a file name.
    if (w.size() >= 3 && zwIEquals(w[w.size() - 2], L"version")) {
        double v = 0;
        // A fraction such as 13.5 is refused and not cut down to 13.
        if (!zwParseNumber(w.back(), &v) || v != std::floor(v) ||
            !zwIsSaveFormat(static_cast<int>(v))) {
            zwOut(
                L"save: \"" + w.back() +
                L"\" is not a save-format code; the codes are 1, 4, 8, "
                L"9, 12, 13, 24, 25, 36, 37, 48, 49, 60, 64 and 65 (the host writes 13, 25, 37, 49 "
                L"and 65).\n");
            return RTERROR;
        }
        format = static_cast<int>(v);
        // Cuts at the last occurrence, so "version 2.dxf version 37" keeps "version 2.dxf " as the
        // file.
        file = file.substr(0, file.rfind(w[w.size() - 2]));
    } else if (w.size() >= 2 && zwIEquals(w[w.size() - 1], L"version")) {
        zwOut(L"save: expected \"save FILE version N\" with a save-format code N.\n");
        return RTERROR;
    }
    // At least one word of the name is left here, so both searches succeed and the length is at
    // least one.
    size_t a = file.find_first_not_of(L" \t"), b = file.find_last_not_of(L" \t");
    file = file.substr(a, b - a + 1);
    ZwToken enter, name;
    enter.kind = ZwToken::kEnter;
    name.text = file;
    // Pushed to the front in reverse: the command reads Enter first and then the name.
    h.typed.push_front(name);
    h.typed.push_front(enter);
    ZcApDocument::SaveFormat old = d->format;
    // The wanted format reaches the command through the drawing's own setting. If the command
    // fails, the old value is put back, provided the same drawing is still current.
    d->format = static_cast<ZcApDocument::SaveFormat>(format);
    int rc = zwRunCommand(L"SAVEAS", L"script");
    if (rc != RTNORM && zwCurDoc() == d) d->format = old;
    return rc;
}

// "Save changes to NAME?" for a modified drawing, as the host asks before closing it: Yes
// saves it (QSAVE), No drops the changes, Cancel (or ^C) keeps the drawing open. When the
// input has ended no answer can come: the changes are dropped, said so, and remembered for
// the program's exit status. A drawing that is changed again once its save ended (a plug-in
// marks what it could not write with the save) stays open too: closing it would lose that.
// Answers RTNORM to go on, RTCAN to stop.
int zwAskSaveChanges() {
    ZwHost& h = zwHost();
    ZcApDocument::Impl* d = zwCurDoc();
    if (!d || !d->modified) return RTNORM;
    wchar_t kw[16] = L"";
    zcedInitGet(0, L"Yes No Cancel");
    zwStartLine(); // after a message that did not end its line
    // RTNORM brings the keyword in kw, RTNONE means Enter, and RTCAN is either a real cancel or
    // the end of the input; the flag tested next tells those two apart.
    int rc = zcedGetKword((L"Save changes to " + d->title + L"? [Yes/No/Cancel] <Yes>: ").c_str(),
                          kw, 16);
    if (rc == RTCAN && h.inputExhausted) {
        zwOut(L"No answer: the changes to " + d->title + L" are discarded.\n");
        // Read back through HostSession::unsavedDiscarded.
        h.discardedUnsaved = true;
        return RTNORM;
    }
    // Enter takes the default shown in the prompt, Yes.
    std::wstring answer = rc == RTNONE ? L"Yes" : kw;
    if (rc == RTCAN || answer == L"Cancel") return RTCAN;
    if (answer == L"No") return RTNORM;
    // A save that was refused or failed stops the closing, so the changes are still there in the
    // open drawing.
    if (zwRunCommand(L"QSAVE", L"host") != RTNORM) return RTCAN;
    if (zwCurDoc() == d && d->modified) {
        zwStartLine();
        zwOut(d->title + L" was not closed: some of its changes could not be saved (see above).\n");
        return RTCAN;
    }
    return RTNORM;
}

static void directiveError(const std::wstring& text) {
    zwOut(text + L"\n");
}

// One line at the command prompt; answers false when it failed.
static bool topLevel(const std::wstring& raw, const wchar_t* source) {
    // Directives are tried first, without regard to letter case; whatever is none of them runs as
    // a command. Answers to questions do not normally arrive here, since the command that asks
    // takes them from the same input.
    std::wstring line = raw;
    size_t a = line.find_first_not_of(L" \t"), b = line.find_last_not_of(L" \t\r");
    line = a == std::wstring::npos ? L"" : line.substr(a, b - a + 1);
    if (line.empty()) return true;
    std::vector<std::wstring> w = words(line);
    std::wstring k = zwUpper(w[0]);
    std::wstring rest = line.substr(w[0].size());
    // The printed value is the whole result, so a LISP line is not counted as failed.
    if (line[0] == L'(') {
        zwCallLisp(line);
        return true;
    }
    // The file is everything from the second word to the end of the line, blanks included. The
    // search starts behind the keyword, so "open o.dxf" does not match the first letter of "open".
    if (k == L"OPEN" && w.size() >= 2) // alone, OPEN is the command that asks for the file
        return zwOpenDocument(zwFileAnswer(line.substr(line.find(w[1], w[0].size()))));
    if (k == L"NEW") {
        if (w.size() != 1) {
            directiveError(L"new: takes nothing after it.");
            return false;
        }
        return zwNewDocument();
    }
    // Only RTNORM counts as success here, so a cancelled save is a failed line, unlike a cancelled
    // command below.
    if (k == L"SAVE") return saveDirective(rest) == RTNORM;
    if (k == L"SETVAR") {
        if (w.size() < 3) {
            directiveError(L"setvar: expected \"setvar NAME VALUE\".");
            return false;
        }
        // The value runs to the end of the line. In "setvar A A" the search starts at position 8,
        // behind the name at 7, and finds the value at 9 and not the name.
        std::wstring value = line.substr(line.find(w[2], w[0].size() + w[1].size() + 1));
        std::wstring why;
        if (!zwSetVarText(w[1], value, &why)) {
            directiveError(L"setvar " + w[1] + L": " + why);
            return false;
        }
        return true;
    }
    if (k == L"PICKFIRST") {
        if (w.size() < 3 || !zwIEquals(w[1], L"handles")) {
            directiveError(L"pickfirst: expected \"pickfirst handles H ...\".");
            return false;
        }
        if (!zwSetPickfirst(std::vector<std::wstring>(w.begin() + 2, w.end()))) {
            directiveError(L"pickfirst: no entity has one of those handles.");
            return false;
        }
        return true;
    }
    if (k == L"UCS") {
        ZcApDocument::Impl* d = zwCurDoc();
        double o[3] = {0, 0, 0}, deg = 0;
        if (!d) {
            directiveError(L"ucs: no drawing is open.");
            return false;
        }
        if (w.size() == 2 && zwIEquals(w[1], L"world")) {
            d->ucsOrigin = ZcGePoint3d(), d->ucsAngle = 0;
            return true;
        }
        if (w.size() == 5 && zwIEquals(w[1], L"origin") && zwParsePoint(w[2], o, nullptr) &&
            zwIEquals(w[3], L"angle") && zwParseNumber(w[4], &deg)) {
            d->ucsOrigin = ZcGePoint3d(o[0], o[1], o[2]);
            // The script gives degrees, the document keeps radians: 90 becomes about 1.5708.
            d->ucsAngle = deg * M_PI / 180.0;
            return true;
        }
        directiveError(L"ucs: expected \"ucs world\" or \"ucs origin X,Y angle DEG\".");
        return false;
    }
    // An answer meant for a message box that reaches the prompt was not used. It is reported as a
    // failed line, and not tried as a command name; the dialog answers below are treated alike.
    if (k == L"MSGBOX") {
        directiveError(L"No message box is waiting for \"" + line + L"\".");
        return false;
    }
    if (k == L"FILE" || k == L"DIALOG" || k == L"MFC" || k == L"CHOOSER") {
        directiveError(L"No dialog is waiting for \"" + line + L"\".");
        return false;
    }
    int rc = zwRunCommand(line, source);
    afterCommand();
    // A cancelled command is no failure; only RTERROR counts.
    return rc != RTERROR;
}

// ---- HostSession
// ---------------------------------------------------------------------------------

HostSession::HostSession() : HostSession(Options()) {}

// Throws before anything is changed, so the session that exists is not disturbed.
HostSession::HostSession(const Options& options) {
    if (g_host) throw std::logic_error("a HostSession exists already");
    g_host = new ZwHost;
    g_host->options = options;
}

// Takes the session down in a fixed order: the quit sequence, then drawings, plug-ins, services
// and dialogs, then the state, and the libraries last. Objects made by a plug-in have their
// destructors inside its library, so closing one earlier would make them jump into unmapped code.
HostSession::~HostSession() {
    ZwHost& h = *g_host;
    // An exception leaving a destructor would end the program, so whatever a handler throws is
    // dropped and the clearing goes on.
    try {
        quitSequence();
    } catch (...) {
    }
    delete h.pendingComplex;
    h.pendingComplex = nullptr;
    h.docs.clear();
    h.docObjects.clear();
    std::vector<void*> libs;
    // The handles are copied out before the plug-in records are destroyed. Retired plug-ins are
    // included, as their libraries were kept mapped; one attached by its entry point has no
    // library to close.
    for (auto* list : {&h.plugins, &h.retired})
        for (auto& p : *list)
            if (p->handle) libs.push_back(p->handle);
    h.plugins.clear();
    h.retired.clear();
    zwDeleteServices();
    zwResetDialogs();
    delete g_host;
    g_host = nullptr;
    for (void* lib : libs)
        dlclose(lib);
}

bool HostSession::loadPlugin(const std::string& path, std::string* error) {
    // A local string receives the reason, so the command line gets it even if the caller passes no
    // error.
    std::string err;
    bool ok = loadLibrary(path, &err);
    if (!ok) {
        zwOut(L"Cannot load " + zwWiden(path) + L": " + zwWiden(err) + L"\n");
        if (error) *error = err;
    }
    return ok;
}

// Starts a plug-in that is part of the running program. There is no library to ask, so the caller
// states the interface version.
bool HostSession::attachPlugin(ZcRxEntryPointFunc entry, int apiVersion, std::string* error) {
    if (!entry || apiVersion != ZCRX_API_VERSION) {
        if (error) *error = "wrong interface version";
        return false;
    }
    auto p = std::make_unique<ZwPlugin>();
    p->entry = entry;
    return startPlugin(std::move(p), error);
}

// Ends the plug-ins but not the session: they get the quit and unload messages, while the drawings
// stay open and no closing messages are sent.
void HostSession::unloadPlugins() {
    ZwHost& h = *g_host;
    zwSendAll(ZcRx::kPreQuitMsg);
    zwSendAll(ZcRx::kUnloadAppMsg);
    // What a plug-in left registered would call into a module that is gone: its commands
    // and LISP functions go with it.
    std::set<void*> gone;
    for (auto& p : h.plugins)
        gone.insert(p.get());
    // Commands are matched by their owner, so those of other owners stay. erase answers the next
    // iterator, which keeps the loop valid.
    for (auto it = h.commands.begin(); it != h.commands.end();)
        it = gone.count(it->second->m_owner) ? h.commands.erase(it) : std::next(it);
    for (auto& d : h.docs)
        for (auto it = d->defuns.begin(); it != d->defuns.end();)
            it = gone.count(it->second.second) ? d->defuns.erase(it) : std::next(it);
    // The libraries stay mapped until the session ends: objects they made may still exist.
    for (auto& p : h.plugins)
        h.retired.push_back(std::move(p));
    h.plugins.clear();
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
    // An unknown format adds no version words, and saveDirective then keeps the drawing's present
    // format.
    std::wstring version =
        format == ZcApDocument::kUnknown ? L"" : L" version " + std::to_wstring(format);
    // Holds for this one call only. It answers the question about an existing file, not the one
    // about a damaged file.
    g_host->replaceAgreed = true; // the caller names the file to write
    bool ok = saveDirective(L" " + path + version) == RTNORM;
    g_host->replaceAgreed = false;
    return ok;
}

bool HostSession::closeDrawing() {
    if (g_host->docs.empty()) return false;
    return zwRunCommand(L"CLOSE", L"api") == RTNORM;
}

// QUIT may be cancelled, for instance at the question about unsaved changes; afterCommand then
// finds nothing to do and hasQuit stays false.
void HostSession::quit() {
    zwRunCommand(L"QUIT", L"api");
    afterCommand();
}

bool HostSession::hasQuit() const {
    return g_host->quit;
}
void HostSession::setEcho(bool echo) {
    g_host->options.echo = echo;
}
int HostSession::documentCount() const {
    return static_cast<int>(g_host->docs.size());
}

// Refuses a wrong index, and any switch while activation is turned off.
bool HostSession::activateDocument(int index) {
    if (index < 0 || index >= documentCount() || !g_host->activationEnabled) return false;
    zwMakeCurrent(index);
    return true;
}

void HostSession::feed(const std::wstring& lines) {
    feedLines(lines);
    // There is input again, so a later cancel must not be taken for the end of the input.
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

// Answers the number of failed lines. Commands take their answers from the same queue, so the loop
// sees only the lines no command has used.
int HostSession::run(const std::wstring& script) {
    ZwHost& h = *g_host;
    feed(script);
    int failed = 0;
    while (!h.quit && !zwStopRequested()) {
        ZwToken t;
        if (!zwNextToken(t)) break;
        std::wstring text = zwTokenText(t);
        zwStartLine();
        zwOut(L"Command: " + text + L"\n");
        // Cleared for each line, so the test below speaks about this line alone.
        h.openFailed = false;
        if (!topLevel(text, L"script")) failed++;
        if (h.openFailed) { // what follows was meant for that drawing
            zwOutAndError(L"The script stops: the drawing could not be opened.");
            // Makes sure a script that stopped counts at least one failure, also when the command
            // that tried to open the drawing did not report an error; an existing count is left as
            // it is.
            failed += !failed;
            // Nor does it answer what the host asks next (whether to save at the end).
            h.queue.clear();
            break;
        }
    }
    return failed;
}

int HostSession::runFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // -1 sets an unreadable script apart from the number of failed lines, which starts at 0.
        zwOut(L"Cannot read script " + zwHostText(path) + L"\n");
        return -1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return run(zwHostText(ss.str()));
}

// The end of the input quits as QUIT does (asking about unsaved changes).
void HostSession::runTerminal() {
    ZwHost& h = *g_host;
    // From here on questions are always put to the user, where a script without a fitting answer
    // gets No.
    h.options.interactive = true;
    while (!h.quit) {
        zwStartLine();
        zwOut(L"Command: ");
        ZwToken t;
        if (!zwNextToken(t)) {
            zwOut(L"\n");
            quit();
            break;
        }
        if (t.kind == ZwToken::kCancel) { // Ctrl-C at the prompt
            zwOut(L"*Cancel*\n");
            continue;
        }
        zwEcho(t, zwTokenText(t) + L"\n");
        // The result is not used: at a terminal the user sees the message, and no failures are
        // counted.
        topLevel(zwTokenText(t), L"terminal");
    }
}

bool HostSession::unsavedDiscarded() const {
    return g_host->discardedUnsaved;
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

// The first group with the code, or null. The pointer leads into this view's own list and is good
// only as long as that list is unchanged.
const ZwGroup* ZwEntityView::group(int code) const {
    for (const ZwGroup& g : groups)
        if (g.code == code) return &g;
    return nullptr;
}

// Copies what it reports, so the views do not follow later changes to the drawing. An empty type
// takes every entity in model space; otherwise the DXF name is compared without regard to case.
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

// Gives an empty list when no drawing is open, as layerNames does.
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
// Looks the command up through the registry's command stack, the interface a plug-in would use
// itself.
bool HostSession::commandRegistered(const std::wstring& name) const {
    auto* cs = ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
    return cs->lookupCmd(name.c_str()) != nullptr;
}
bool HostSession::lispDefined(const std::wstring& name) const {
    ZcApDocument::Impl* d = zwCurDoc();
    // The names are kept in upper case and belong to one drawing, so the answer may change with
    // the current one.
    return d && d->defuns.count(zwUpper(name));
}
int HostSession::lastFilerVersion() const {
    return g_host->lastFilerVersion;
}

// The angle is in radians, unlike in the ucs directive. Without a drawing the call does nothing.
void HostSession::setUcs(const ZcGePoint3d& origin, double angle) {
    if (ZcApDocument::Impl* d = zwCurDoc()) {
        d->ucsOrigin = origin;
        d->ucsAngle = angle;
    }
}

// What zwhost --help and HELP print about scripts, save formats and the exit status.
std::wstring zwScriptHelp() {
    // This text repeats what the code decides elsewhere. A change to the directives in topLevel,
    // to kSaveFormats or to the versions the host writes must be carried over here, and to the
    // messages in saveDirective and zwSaveFormatRefusal, which list the codes as well.
    return LR"(Script lines (one answer per line; a line starting with # is a comment):
  at the Command: prompt
    NAME                    a host command (HELP lists them) or a plug-in's, by its local
                            or global name (_NAME, _.NAME)
    open FILE               opens a drawing (ASCII DXF)
    new                     starts a new drawing
    save                    saves the drawing under its name (QSAVE)
    save FILE [version N]   saves it as FILE (SAVEAS); N is a save-format code
    close                   closes the drawing
    quit                    ends the session
    setvar NAME VALUE       sets a host variable
    (NAME ARG ...)          calls a LISP function and prints its value
    pickfirst handles H ... selects entities for the next command
    ucs world               the world coordinate system
    ucs origin X,Y angle DEG
  at an input prompt
    X,Y[,Z]  @DX,DY         a point (@: from the last point)
    a number, a keyword or a text; an empty line for Enter; ^C cancels
    "A NAME"                a file name with blanks, quoted or not, at a file question
    ^E                      an answer the host fails to take (the input answers an error)
    'NAME                   a transparent command
    handle H  last          an entity
    all  handles H ...  window X1,Y1 X2,Y2  crossing X1,Y1 X2,Y2  previous  X,Y
                            at "Select objects:" (an empty line ends the selection)
    drag X,Y                a drag sample of a jig (a point ends the drag)
    msgbox ok|cancel|yes|no|abort|retry|ignore
                            the button a message box answers
    mtext CONTENTS          what the text editor of MTEDIT ends with (the new contents)
    mtext cancel            cancels the text editor of MTEDIT
    mtext erase             ends the text editor with all text removed: the MText is erased
  at a dialog (several items may follow one another on a line)
    file PATH [filter N]    a file dialog: the name typed (in the dialog's folder unless it
                            has one) and the file type chosen (N from 1)
    file cancel             cancels a file dialog
    dialog NAME ITEM ...    a dialog of a dialog file, item by item:
                              set KEY=VALUE ...   changes tiles (no actions run)
                              press KEY [X,Y]     clicks a tile (X,Y in an image button)
                              slide KEY=VALUE     drags a slider
                              move X,Y            moves the dialog
                              cancel              cancels it
    dialog cancel           cancels the dialog
    mfc ID ITEM ...         a resource dialog (ID its template's number), item by item:
                              set CONTROL VALUE   types into an edit, ticks a check box (1/0),
                                                  moves a slider ("a b" for a text with blanks)
                              select CONTROL N    picks row N (from 0) of a list
                              click CONTROL       clicks a button
                              ok  cancel  help    Enter, Escape, the help key
                              close               the system menu's Close (as Escape)
                              lclick X,Y  rclick X,Y  dblclick X,Y  ldrag X1,Y1 X2,Y2
                                                  the mouse, in the dialog's pixels
    chooser row N           the image chooser: row N (from 1)
    chooser none            the image chooser: no image
    chooser cancel          cancels the image chooser
    morph24 add             the control-point window asks for pairs at the command line
    morph24 delete [N]      ... to delete the selected pair (N from 0 selects it first; -1 none)
    morph24 move [N]        ... to give the selected pair new points
    morph24 clear           ... to delete every pair
    morph24 grid            ... for pairs from a grid over a window
    morph24 warp            ... to warp with the pairs
    morph24 cancel          cancels the control-point window
    morph24 throw           the control-point window fails (throws)
    textsettings ITEM ... press ok|cancel
                            the text settings dialog (runecv24.h): items KEY=VALUE
                              min= max= space= align= maxspaces= thresh= touch= high=
                              low= wordcheckoff= keep= heights=R,R orient=D,D
                              icr=+FILE[:train] icr=-FILE icrtrain=FILE|none
                              dict=+FILE[:train] dict=-FILE dicttrain=FILE|none
                              ambig=+GROUP ambig=-GROUP cost=FILE savetrain=1 savedict=1
    textsettings cancel     cancels the text settings dialog
    action reduce|separate|bitonal|N|cancel
                            the colour library's choice of what to do with a colour image
    colours N|bitonal|cancel  the colour library's number of colours of a reduction (N
                            within the range shown; "colours" alone takes the proposed one)
    array [FIELD VALUE ...] ok|measure|cancel [error N]
                            the colour library's array dialog: fields type rectangular|polar,
                            rows, columns, rowspacing, columnspacing, items, angle, rotate 0|1;
                            measure asks to show the spacing in the drawing
  close, quit and the end of the input ask "Save changes to NAME?" about a modified
  drawing: Yes (or an empty line), No or Cancel. A drawing still changed after that save
  (what a plug-in could not write with it) is not closed.

Save-format codes (save FILE version N):
  written:  13 2000 DXF, 25 2004 DXF, 37 2007 DXF, 49 2010 DXF, 65 2013 DXF
  refused:  1 R12 DXF, 9 R14 DXF, 4 R13 DWG, 8 R14 DWG, 12 2000 DWG, 24 2004 DWG,
            36 2007 DWG, 48 2010 DWG, 60 native DWG, 64 2013 DWG

Drawing versions (ASCII DXF):
  read:     R12, R13, R14, 2000, 2004, 2007, 2010, 2013 and 2018 (a file that names no
            version is R12; one of a version not known counts by its number)
  written:  2000, 2004, 2007, 2010 and 2013; a drawing of another version is written as
            the one its save asks for, the nearest the default (R12 to R14 as 2000, 2018 as
            2013), never as one older than that nearest

Exit status of zwhost:
  0  the session ended
  1  script lines failed (an unknown command, a bad directive, a failed command)
  2  bad arguments, or the drawing or the script cannot be read
  3  a plug-in cannot be loaded
  4  changes were discarded: the input ended before "Save changes to NAME?" was answered
)";
}
