// zwstate.h - the host state shared by the stand-in's sources (not installed for plug-ins).
// One ZwHost lives while a HostSession lives; every application function works on it.
#pragma once

#include "zwhost_session.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

// One answer waiting in the input queue.
struct ZwToken {
    enum Kind { kText, kPoint, kReal, kInt, kEname, kPicks, kEnter, kCancel } kind = kText;
    std::wstring text;
    double v[3] = {0, 0, 0};
    int64_t name = 0;
    bool fromCommandArgs = false; // an argument of zcedCommand
    bool fromTerminal = false;    // typed at the terminal (already on the screen)
    bool hasPoint = false;        // an entity picked at a point (v): zcedCommand's (ent pt) list
};

struct ZwSysvar;
struct ZwPlugin;

struct ZcDbSlot {
    uint64_t handle = 0;
    uint64_t seq = 0; // order of creation (file order for what a drawing file held)
    ZcDbDatabase* db = nullptr;
    ZcDbObject* obj = nullptr;
    bool erased = false;
    int readers = 0;
    bool writer = false;
    bool notify = false;
    bool wroteSinceOpen = false;
    // What cancel() undoes of the open for write: the object's state when it was opened, an
    // entity's groups before its first change, the dictionary entry an erase dropped.
    bool graphicsSinceOpen = false; // a change other than an erase
    bool erasedAtOpen = false;
    bool modifiedAtOpen = false;
    std::unique_ptr<ZwGroupList> undo;
    struct DroppedEntry {
        ZcDbObjectId dictionary;
        size_t index = 0;
        std::wstring key;
        int code = 350;
    };
    std::unique_ptr<DroppedEntry> dropped;
};

// A header variable as the drawing file gave it: its name without '$' and its groups.
struct ZwHeaderVar {
    std::wstring name;
    std::vector<ZwRawGroup> groups;
};

struct ZcDbDatabase::Impl {
    // Every slot by its handle. The slots live in blocks of slotStore (a drawing has hundreds
    // of thousands of them; none goes before the database); slotsFree is what the last block
    // has left.
    std::map<uint64_t, ZcDbSlot*> slots;
    static constexpr size_t kSlotBlock = 1024;
    std::vector<std::unique_ptr<ZcDbSlot[]>> slotStore;
    size_t slotsFree = 0;
    uint64_t nextHandle = 0x20; // 0: every handle is taken
    uint64_t nextSeq = 0;
    ZcDbObjectId nod, blockTable, layerTable, linetypeTable, styleTable, modelSpace, paperSpace;
    ZcDbObjectId dimStyleTable;
    std::wstring fileName;
    // Header values of the host's drawing variables by name (upper case).
    std::map<std::wstring, ZwGroup> header;
    ZcDbObjectId lastEntity;
    bool destroying = false;
    // What the drawing file held beyond the host's model, written back by the next save: the
    // header variables in file order, the CLASS records, the tables in file order (the
    // host's and raw ones) and sections the host does not know.
    int dxfVersion = 0;   // release number of the file read (1015 for AC1015), 0 for a new one
    std::wstring acadver; // the version the file named ($ACADVER), "" for none
    std::wstring codePage = L"ANSI_1252";
    std::vector<ZwHeaderVar> headerVars;
    std::vector<ZwRawRecord> classes;
    std::vector<ZcDbObjectId> tables;
    std::vector<std::pair<std::wstring, std::vector<ZwRawGroup>>> otherSections;
    std::vector<std::wstring> comments; // those before the first section
    long lowerEscapes = 0;              // above 0: \U+ escapes are written in lower case
    // What the file read could not give as written (a cut or damaged file), "" items none.
    std::vector<std::wstring> damage;
};

// An object of a kind the host does not model (in the OBJECTS section, or a table of a kind
// the host does not model and its records), kept as the raw record it was read from and
// written back unchanged. A raw table holds its records as children.
class ZwRawObject : public ZcDbObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZwRawObject);
    enum Place { kObject, kTable, kTableRecord };
    explicit ZwRawObject(Place place = kObject) : m_place(place) {}
    Place zwPlace() const { return m_place; }
    const wchar_t* zwType() const { return zwRaw() ? zwRaw()->type.c_str() : L""; }
    ZcDbObjectIdArray& zwChildren() { return m_children; }

  private:
    Place m_place;
    ZcDbObjectIdArray m_children;
};

// An entity of a kind the host does not model: the common properties (layer, colour, line
// type) are the host's, the rest stays the raw record it was read from. A complex one holds
// the entities that follow it in the file (attributes or vertices, and the end marker) as
// children; so do the begin and end markers of blocks (DXF BLOCK, ENDBLK) stand alone.
class ZwRawEntity : public ZcDbEntity {
  public:
    ZCRX_DECLARE_MEMBERS(ZwRawEntity);
    ZwRawEntity() = default;
    const wchar_t* zwDxfName() const override;
    void zwGroupsOut(ZwGroupList& out) const override;
    Zcad::ErrorStatus zwGroupsIn(const ZwGroupList& in) override;
    ZcDbObjectIdArray& zwChildren() { return m_children; }
    const ZcDbObjectIdArray& zwChildren() const { return m_children; }

  private:
    ZcDbObjectIdArray m_children;
};

struct ZcApDocument::Impl {
    ZcApDocument* doc = nullptr;
    std::unique_ptr<ZcDbDatabase> db;
    std::wstring path;  // full path, "" until saved or opened
    std::wstring title; // e.g. "Drawing1.dwg" or the file name
    ZcApDocument::SaveFormat format = ZcApDocument::k2000_dxf;
    ZcEdInputPointManager ipm;
    // Upper-case LISP name -> function code and the plug-in that defined it.
    std::map<std::wstring, std::pair<int, ZwPlugin*>> defuns;
    int lockCount = 0;
    bool modified = false;
    bool readOnly = false;    // the file is open in another document too
    bool damagedFile = false; // opened from a damaged file not yet replaced by a save
    // The DXF version the drawing was read from when the host does not write it ("" else): a
    // save asks which version to write until one was written.
    std::wstring unwrittenVersion;
    ZcGePoint3d ucsOrigin;
    double ucsAngle = 0;
    // After the database: the transactions left open end (aborted) before it goes.
    std::unique_ptr<ZcTransactionManager> transactions;
};

struct ZwPlugin {
    void* handle = nullptr; // dlopen handle, null for an attached entry
    ZcRxEntryPointFunc entry = nullptr;
    std::string path;
    std::map<int, int (*)()> regfuncs;
};

struct ZwSelectionSet {
    std::vector<ZcDbObjectId> ids;
};

struct ZwInputState {
    int flags = 0;
    std::wstring keywords;
    bool pending = false;
};

struct ZwHost {
    HostSession::Options options;
    std::wstring transcript;
    std::vector<ZwCommandRecord> commandLog;
    std::vector<ZwMessageBoxRecord> boxes;
    std::vector<std::wstring> events;
    std::vector<int> progress;
    std::vector<std::wstring> display;
    std::deque<ZwToken> queue;
    std::wstring typedLine;    // command-line text typed but not ended yet
    std::deque<ZwToken> typed; // typed answers, taken before the queue
    bool quitting = false, quit = false;
    bool inputExhausted = false;
    bool openFailed = false;       // a drawing could not be opened (the script run stops)
    bool replaceAgreed = false;    // a save through the API replaces another file unasked
    bool discardedUnsaved = false; // changes were dropped because no answer came
    bool atLineStart = true;       // the transcript's last character ended a line
    bool screenAtLineStart = true; // the same for standard output (the progress bar)

    std::vector<std::unique_ptr<ZcApDocument::Impl>> docs;
    std::vector<std::unique_ptr<ZcApDocument>> docObjects;
    int current = -1;
    int docCounter = 0;
    bool activationEnabled = true;
    std::vector<ZcApDocManagerReactor*> docReactors;
    std::vector<ZcEditorReactor*> editorReactors;

    std::map<std::wstring, std::unique_ptr<ZcEdCommand>> commands; // key: group + '\1' + global
    std::vector<std::unique_ptr<ZwPlugin>> plugins;
    std::vector<std::unique_ptr<ZwPlugin>> retired; // unloaded, mapped until the session ends
    int lispFunCode = -1;
    resbuf* lispArgs = nullptr; // arguments of the running LISP call
    std::wstring lispResult;
    bool lispReturned = false;

    ZwInputState initget;
    std::wstring lastKeyword; // what zcedGetInput answers
    ZcGePoint3d lastPoint;
    std::map<int64_t, ZwSelectionSet> selections;
    int64_t nextSelection = 1;
    std::vector<ZcDbObjectId> pickfirst;
    std::vector<ZcDbObjectId> previousSelection;
    std::map<std::wstring, ZwGroup> sessionVars;
    int commandDepth = 0;
    std::vector<size_t> recordStack; // log entries of the running commands, innermost last
    int lastInputStatus = RTNORM;    // of the last input call (cancelled commands)
    int lastFilerVersion = 0;
    std::wstring progressLabel;
    int progressMax = 100;
    int progressPos = 0;          // the meter's last position
    bool progressShown = false;   // a meter runs
    bool progressPrinted = false; // its final state was written (output not a terminal)

    ZcDbDatabase* workingDb = nullptr;
    std::unordered_set<const ZcDbSlot*> liveSlots; // for checking entity names
    int quiet = 0;                                 // > 0: output of zcedCommand with CMDECHO 0
    ZwPlugin* activePlugin = nullptr;              // the plug-in being called
    ZcDbEntity* pendingComplex = nullptr;   // zcdbEntMake of a POLYLINE or INSERT until its SEQEND
    std::map<std::wstring, size_t> tblNext; // zcdbTblNext position per table
};

ZwHost& zwHost(); // aborts when no session exists
ZwHost* zwHostOrNull();

// Output.
void zwOut(const std::wstring& text);
// Ends an unfinished line, so that what follows (the Command: prompt) starts one.
void zwStartLine();
// Echoes an answer: into the transcript, and on the screen unless the user typed it there.
void zwEcho(const ZwToken& t, const std::wstring& text);
void zwEvent(const std::wstring& text);
std::wstring zwFormatV(const wchar_t* format, va_list ap);
std::wstring zwFormat(const wchar_t* format, ...);
std::wstring zwUpper(const std::wstring& s);
// The same into a buffer the caller keeps (no allocation once it is large enough).
void zwUpperInto(std::wstring& out, std::wstring_view s);
// zwUnpackText into a text the caller keeps (no allocation once it is large enough).
void zwUnpackTextInto(std::wstring& out, std::string_view packed);
std::wstring zwTrim(const std::wstring& s); // without blanks and tabs around
// A file name as typed at a file question: without the blanks around it and without one pair
// of double quotes around it ("Plan 1.dxf").
std::wstring zwFileAnswer(const std::wstring& typed);
bool zwIEquals(const std::wstring& a, const std::wstring& b);
std::wstring zwNum(double v); // %.6g-like without exponent noise
std::string zwNarrow(const std::wstring& s);
std::wstring zwWiden(const std::string& s);

// Documents.
ZcApDocument::Impl* zwCurDoc();
ZcDbDatabase* zwCurDb();
void zwMakeCurrent(int index);

// Input: next answer (cancel when none left); prompt printing.
bool zwNextToken(ZwToken& t);
void zwPushFront(const ZwToken& t);
void zwRecordAnswer(const std::wstring& text);
bool zwParsePoint(const std::wstring& s, double out[3], bool* relative);
bool zwParseNumber(const std::wstring& s, double* out);
std::wstring zwTokenText(const ZwToken& t);
bool zwMatchKeyword(const std::wstring& list, const std::wstring& text, std::wstring& out);
// Runs a transparent command typed at a prompt ('NAME); answers false when it is not one.
bool zwTryTransparent(const ZwToken& t);
// One entity pick: RTNORM with the entity and the point (UCS) it was picked at (*atPoint false
// when an entity name came without one), RTNONE for Enter, RTERROR when nothing lies there,
// RTCAN, RTKWORD. The entity-name answers of zcedCommand are taken as they are.
int zwPickEntity(const wchar_t* prompt, ZcDbObjectId& id, double pt[3], bool* atPoint);

// The one-line summaries of the help files (".uva") on the support path and beside the
// loaded plug-ins, by upper-case command name (the first file to name a command wins).
std::map<std::wstring, std::wstring> zwHelpSummaries();

// Commands.
struct ZwHostCommand {
    const wchar_t* name;
    int (*run)();
    bool transparent;
};
const ZwHostCommand* zwFindHostCommand(const std::wstring& name);
const ZwHostCommand* zwHostCommands(); // ended by a null name
// "Select objects:" (the pick-first set when there is one): RTNORM, RTERROR (nothing), RTCAN.
int zwSelectObjects(std::vector<ZcDbObjectId>& ids);
// A new entity (in no database) with the properties and groups of a simple one; null for a
// kind that cannot be copied so. Appending one to the current model space as it is (deleted
// when that fails).
ZcDbEntity* zwCopyEntity(const ZcDbEntity* e);
bool zwAppendEntity(ZcDbEntity* e);
// The descent below its last baseline that an MTEXT's box holds, per unit of text height: the
// host's text fonts reach a third of the height below the baseline, and the CAD host puts the
// bottom of a text attached at the bottom on that line, not on the baseline.
inline constexpr double kZwMTextDescent = 1.0 / 3.0;
// The text of each line of MTEXT contents by the measure rule (zcdb.h), codes removed.
std::vector<std::wstring> zwMTextLines(const std::wstring& contents, double height,
                                       double definedWidth);
// The editing commands (editcmds.cpp, explode.cpp).
int zwCmdTrim();
int zwCmdExtend();
int zwCmdFillet();
int zwCmdMtedit();
int zwCmdExplode();
// Runs a command by name (host or registered) with notifications and the command log.
int zwRunCommand(const std::wstring& name, const wchar_t* source);
void zwNotifyEditor(const wchar_t* what, const std::wstring& arg, ZcDbDatabase* db = nullptr);
int zwSaveDocument(const std::wstring& path, int format, const wchar_t* command);
bool zwIsSaveFormat(int code);
// Whether the input holds an answer to a keyword question (Enter, or a keyword of the list or
// the start of one). A script whose next line is none is not asked: the question takes its
// default.
bool zwAnswerWaiting(const std::wstring& keywords);
// Why the drawing cannot be saved in that format ("" when it can).
std::wstring zwSaveFormatRefusal(int code, const ZcDbDatabase* db);
// Asks whether to save a modified current drawing before it closes: RTNORM go on, RTCAN stop.
int zwAskSaveChanges();
void zwSendAll(ZcRx::AppMsgCode msg);
void zwCloseCurrentDocument();

// Host variables.
int zwGetVar(const std::wstring& name, resbuf* out);
int zwSetVar(const std::wstring& name, const resbuf* in);
void zwInitHeader(ZcDbDatabase* db);
std::wstring zwVarText(const std::wstring& name);
bool zwVarKnown(const std::wstring& name);
// False with *why when the value is refused.
bool zwSetVarText(const std::wstring& name, const std::wstring& text, std::wstring* why = nullptr);
// Drawing variables in the DXF header: name and group code (-2 / -3: 2-D / 3-D point).
void zwHeaderVariables(std::vector<std::pair<std::wstring, int>>& out);

// Documents and plug-ins (session.cpp).
bool zwNewDocument();
bool zwOpenDocument(const std::wstring& path);
bool zwLoadModule(const std::wstring& path, std::string* error);
std::wstring zwCallLisp(const std::wstring& expr);
bool zwSetPickfirst(const std::vector<std::wstring>& handles);
void zwDeleteServices();

// DXF (dxf.cpp). Reading fills a database built without the default drawing; *error gets the
// reason of a failure, or what was repaired or dropped.
Zcad::ErrorStatus zwReadDxf(ZcDbDatabase* db, const std::wstring& path, std::wstring* error);
// The drawing as DXF text of a release (1015 for AC1015); "" with *error when it cannot be
// written. Replacements: objects written in place of others (decomposeForSave).
std::string zwDxfText(ZcDbDatabase* db, int release,
                      const std::map<ZcDbObject*, ZcDbObject*>& replacements, std::wstring* error);
bool zwDxfCanWrite(int release);
// Notes, once by kind, the records read whose groups no longer say what the drawing holds
// (other than those noted already), which a save writes as the host has them.
// objects: the dictionaries and draw-order tables read.
void zwDxfNoteMisfits(ZcDbDatabase* db, const std::vector<const ZcDbObject*>& objects,
                      const std::set<const ZcDbObject*>& noted, std::vector<std::wstring>& notes);
// The tables every drawing has and the begin and end markers of every block; false when no
// handle was left for them.
bool zwDxfEnsureStructure(ZcDbDatabase* db);
// Replaces a file so that a failure leaves the old one (see dxf_structure.cpp); false with *error.
bool zwWriteFileReplacing(const std::wstring& path, const std::string& bytes, std::wstring* error);
// The typed groups of a raw record (points joined, angles in radians, no extended data);
// part 1: the common part of an entity, 2: the rest, 0: all.
ZwGroupList zwTypedGroups(const ZwRawRecord& raw, int part);

// Entities and names.
ZcDbObjectId zwIdFromName(const zds_name n);
void zwNameFromId(ZcDbObjectId id, zds_name n);
ZcDbSlot* zwSlotOf(const ZcDbObject* o);
void zwEntityGroups(const ZcDbEntity* e, ZwGroupList& out); // full list incl. -1, 0, 5, 330
ZcDbObjectId zwPickAt(const double pt[3]);
std::vector<ZcDbObjectId> zwModelSpaceEntities(bool includeErased = false);
ZcDbEntity* zwCreateEntity(const std::wstring& type);
// The same with the entity's groups, which can choose the class (null: a kind the host does
// not model, or a POLYLINE mesh).
ZcDbEntity* zwCreateEntity(const std::wstring& type, const ZwGroupList& groups);
// Groups an entity list or a file must give for the type.
bool zwHasRequiredGroups(const std::wstring& type, const ZwGroupList& g);
// Every number of the entity (and of its vertices) finite, and so are its extents.
bool zwEntitySound(const ZcDbEntity* e);
// The entities that belong to a complex one (vertices or attributes, then the end marker).
std::vector<ZcDbObjectId> zwSubEntities(const ZcDbEntity* e);
// What a complex entity owns (entities.cpp): giving ids once it is in a database, appending,
// one read with it, deleting them with an owner that never joined a database, running a
// change on each (all or none), iterating them.
void zwAdoptSubs(ZcDbEntity* owner);
Zcad::ErrorStatus zwAppendSub(ZcDbEntity* owner, ZcDbEntity* sub, ZcDbObjectId& id);
void zwAdoptSub(ZcDbEntity* owner, ZcDbEntity* sub);
void zwReleaseSubs(ZcDbEntity* owner);
Zcad::ErrorStatus zwForEachSub(ZcDbEntity* owner,
                               const std::function<Zcad::ErrorStatus(ZcDbEntity*)>& f);
ZcDbObjectIterator* zwSubIterator(const ZcDbEntity* owner);
resbuf* zwGroupsToResbuf(const ZwGroupList& g);
bool zwResbufToGroups(const resbuf* rb, ZwGroupList& out);
bool zwMatchFilter(const ZwGroupList& groups, const resbuf* filter);
// The wild-card match of selection filters (case-insensitive; "," separates patterns, "~"
// negates one).
bool zwWildMatch(const std::wstring& pattern, const std::wstring& s);
// Whether the database registers an application name (APPID), and registering one; false
// when no handle is left.
bool zwAppRegistered(ZcDbDatabase* db, const std::wstring& name);
bool zwRegisterApp(ZcDbDatabase* db, const std::wstring& name);

// Units and coordinates.
void zwUcsToWcs(const double in[3], double out[3], bool disp = false);
void zwWcsToUcs(const double in[3], double out[3], bool disp = false);

// Database internals used by the DXF reader.
ZcDbSlot* zwDbAddWithHandle(ZcDbDatabase* db, ZcDbObject* obj, uint64_t handle);
void zwDbNotifyClosed(ZcDbObject* obj, bool wrote);
void zwDbSetDefaults(ZcDbDatabase* db, ZcDbObjectId nod, ZcDbObjectId bt, ZcDbObjectId lt,
                     ZcDbObjectId ltt, ZcDbObjectId st, ZcDbObjectId ms, ZcDbObjectId ps);
