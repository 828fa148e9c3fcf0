// zced.h - the editor side of the stand-in CAD host: the command stack, the editor and its
// reactors, documents and the document manager, the input point manager, jigs, and the
// application functions (output, input, selection, commands, LISP, variables, files).
//
// What the host does that callers may rely on:
// - Commands. Flags: ZCRX_CMD_MODAL (0), ZCRX_CMD_TRANSPARENT (1), ZCRX_CMD_USEPICKSET (2).
//   addCommand answers eOk, or eDuplicateKey when the group already holds the global or the
//   local name. A command runs inside commandWillStart(global name) and commandEnded; when
//   its input was cancelled commandCancelled comes instead of commandEnded, when it threw
//   commandFailed. A transparent command typed at a waiting prompt as 'NAME runs nested with
//   its own notifications, then the prompt asks again. Host commands run through zcedCommand
//   get the same notifications (HostSession can switch that off).
// - Input. zcedInitGet applies to the next input call only. Answers: RTNORM (5100),
//   RTNONE (5000) for Enter when RSG_NONULL is not set, RTCAN (-5002), RTKWORD (-5005) for a
//   keyword (point/distance/angle/real/int/entity input) or, with RSG_OTHER, arbitrary text;
//   zcedGetInput then gives the keyword as spelled in the list (its global form for "local_
//   global" lists) or the text. zcedGetKword answers RTNORM with the keyword. A keyword is
//   matched without regard to case when the typed text is a prefix of it at least as long as
//   its capitals (the whole word when it has none). Refused answers print a message and ask
//   again. zcedGetString answers RTNORM with "" on Enter.
// - Output. zcutPrintf and zcedPrompt take Windows-style wide formats: %s and %c are wide,
//   %S and %C narrow (%ls / %hs also work).
// - Variables. Unknown names and read-only variables (on set) answer RTERROR; a value of the
//   wrong type answers RTERROR. Strings returned by zcedGetVar are new[] copies the caller
//   frees (free(rb.resval.rstring) is wrong: use delete[] or zcutRelRb on a heap resbuf).
#pragma once

#include "zcdb.h"

#define ZCRX_CMD_MODAL 0x00000000
#define ZCRX_CMD_TRANSPARENT 0x00000001
#define ZCRX_CMD_USEPICKSET 0x00000002
#define ZCRX_CMD_REDRAW 0x00000004
#define ZCRX_CMD_NOINTERNALLOCK 0x00080000

typedef void (*ZcRxFunctionPtr)();
typedef int (*ZcRxIntFunctionPtr)();

class ZcEdCommand;

class ZcEdCommandStack : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcEdCommandStack);
    Zcad::ErrorStatus addCommand(const wchar_t* group, const wchar_t* globalName,
                                 const wchar_t* localName, int32_t flags, ZcRxFunctionPtr fn,
                                 void* uiContext = nullptr, int fcode = -1,
                                 void* hResource = nullptr, ZcEdCommand** cmd = nullptr);
    // The same for handlers that return int (the answer is not used).
    Zcad::ErrorStatus addCommand(const wchar_t* group, const wchar_t* globalName,
                                 const wchar_t* localName, int32_t flags, ZcRxIntFunctionPtr fn,
                                 void* uiContext = nullptr, int fcode = -1,
                                 void* hResource = nullptr, ZcEdCommand** cmd = nullptr);
    Zcad::ErrorStatus removeCmd(const wchar_t* group, const wchar_t* globalName);
    Zcad::ErrorStatus removeGroup(const wchar_t* group);
    // The command of that global or local name (a leading '_' or "_." asks for the global
    // name), or null.
    ZcEdCommand* lookupCmd(const wchar_t* name) const;
};

class ZcEdCommand {
  public:
    const wchar_t* globalName() const { return m_global.c_str(); }
    const wchar_t* localName() const { return m_local.c_str(); }
    const wchar_t* groupName() const { return m_group.c_str(); }
    int32_t commandFlags() const { return m_flags; }
    int functionCode() const { return m_fcode; }
    // Host side.
    std::wstring m_group, m_global, m_local;
    int32_t m_flags = 0;
    int m_fcode = -1;
    ZcRxFunctionPtr m_voidFn = nullptr;
    ZcRxIntFunctionPtr m_intFn = nullptr;
    void* m_owner = nullptr; // the plug-in that added it
};

class ZcDbDatabase;

class ZcRxEventReactor : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcRxEventReactor);
};

class ZcEditorReactor : public ZcRxEventReactor {
  public:
    ZCRX_DECLARE_MEMBERS(ZcEditorReactor);
    virtual void beginSave(ZcDbDatabase*, const wchar_t* intendedName) { (void)intendedName; }
    virtual void saveComplete(ZcDbDatabase*, const wchar_t* actualName) { (void)actualName; }
    // A save that began (beginSave) failed: nothing was written.
    virtual void abortSave(ZcDbDatabase*) {}
    virtual void commandWillStart(const wchar_t*) {}
    virtual void commandEnded(const wchar_t*) {}
    virtual void commandCancelled(const wchar_t*) {}
    virtual void commandFailed(const wchar_t*) {}
    virtual void unknownCommand(const wchar_t*) {}
    virtual void lispWillStart(const wchar_t*) {}
    virtual void lispEnded() {}
    virtual void beginClose(ZcDbDatabase*) {}
    virtual void beginDxfIn(ZcDbDatabase*) {}
    virtual void dxfInComplete(ZcDbDatabase*) {}
};

class ZcEditor : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcEditor);
    void addReactor(ZcEditorReactor* r);
    void removeReactor(ZcEditorReactor* r);
};

// ---- Input point manager ------------------------------------------------------------------

class ZcEdInputPoint {
  public:
    // The point the host computed for the input (the typed or picked point, in world
    // coordinates) and whether there is one.
    const ZcGePoint3d& computedPoint() const { return m_computed; }
    bool pointComputed() const { return m_hasComputed; }
    const ZcGePoint3d& rawPoint() const { return m_computed; }
    const ZcGePoint3d& lastPoint() const { return m_last; }
    bool zwHasLast = false;
    ZcGePoint3d m_computed, m_last;
    bool m_hasComputed = false;
};

class ZcEdInputPointFilterResult {
  public:
    void setNewPoint(const ZcGePoint3d& p) {
        m_newPoint = p;
        m_hasNew = true;
    }
    void setDisplayOsnapGlyph(bool d) { m_glyph = d; }
    void setNewTooltipString(const wchar_t* s) { m_tooltip = s ? s : L""; }
    void setRetry(bool r) { m_retry = r; }
    bool m_hasNew = false, m_glyph = false, m_retry = false;
    ZcGePoint3d m_newPoint;
    std::wstring m_tooltip;
};

class ZcEdInputPointFilter : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcEdInputPointFilter);
    // Called for every point answer while the filter is registered; the result may replace
    // the point.
    virtual Zcad::ErrorStatus processInputPoint(const ZcEdInputPoint& input,
                                                ZcEdInputPointFilterResult& output) {
        (void)input, (void)output;
        return Zcad::eOk;
    }
};

// Notified around every point-type input (getPoint, getCorner, and each drag of a jig).
class ZcEdInputContextReactor {
  public:
    virtual ~ZcEdInputContextReactor() = default;
    virtual void beginGetPoint(const ZcGePoint3d* base, const wchar_t* prompt, int initGetFlags,
                               const wchar_t* keywords) {
        (void)base, (void)prompt, (void)initGetFlags, (void)keywords;
    }
    virtual void endGetPoint(int status, const ZcGePoint3d& point, const wchar_t* keyword) {
        (void)status, (void)point, (void)keyword;
    }
};

class ZcEdInputPointManager {
  public:
    // eAlreadyActive when a filter is registered already; eInvalidInput for null.
    Zcad::ErrorStatus registerPointFilter(ZcEdInputPointFilter* f);
    // eNotRegistered when f is not the current filter.
    Zcad::ErrorStatus revokePointFilter();
    ZcEdInputPointFilter* currentPointFilter() const { return m_filter; }
    Zcad::ErrorStatus addInputContextReactor(ZcEdInputContextReactor* r);
    Zcad::ErrorStatus removeInputContextReactor(ZcEdInputContextReactor* r);
    // Host side.
    ZcEdInputPointFilter* m_filter = nullptr;
    std::vector<ZcEdInputContextReactor*> m_reactors;
};

// ---- Documents ----------------------------------------------------------------------------

class ZcApDocument {
  public:
    // Save formats (what formatForSave answers). The stand-in writes the DXF formats of 2000 to
    // 2013 (13, 25, 37, 49, 65) and refuses the others.
    enum SaveFormat {
        kUnknown = -1,
        kR12_dxf = 1,
        kR13_dwg = 4,
        kR14_dwg = 8,
        kR14_dxf = 9,
        k2000_dwg = 12,
        k2000_dxf = 13,
        k2004_dwg = 24,
        k2004_dxf = 25,
        k2007_dwg = 36,
        k2007_dxf = 37,
        k2010_dwg = 48,
        k2010_dxf = 49,
        kNative = 60,
        k2013_dwg = 64,
        k2013_dxf = 65,
    };
    enum LockMode {
        kNone = 0,
        kAutoWrite = 1,
        kNotLocked = 2,
        kWrite = 4,
        kProtectedAutoWrite = 8,
        kRead = 32,
        kXWrite = 64
    };
    ZcDbDatabase* database() const;
    const wchar_t* fileName() const;
    const wchar_t* docTitle() const;
    SaveFormat formatForSave() const;
    LockMode myLockMode() const;
    ZcEdInputPointManager* inputPointManager();
    // The document's transaction manager (zcdb.h says what transactions do).
    class ZcTransactionManager* transactionManager();
    struct Impl; // host side
    Impl* zwImpl() const { return m_impl; }
    explicit ZcApDocument(Impl* impl) : m_impl(impl) {}

  private:
    Impl* m_impl;
};

class ZcApDocManagerReactor : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcApDocManagerReactor);
    virtual void documentCreated(ZcApDocument*) {}
    virtual void documentToBeDestroyed(ZcApDocument*) {}
    virtual void documentLockModeChanged(ZcApDocument*, ZcApDocument::LockMode myPrevMode,
                                         ZcApDocument::LockMode myCurMode,
                                         ZcApDocument::LockMode curMode,
                                         const wchar_t* globalCmdName) {
        (void)myPrevMode, (void)myCurMode, (void)curMode, (void)globalCmdName;
    }
    virtual void documentBecameCurrent(ZcApDocument*) {}
    virtual void documentToBeActivated(ZcApDocument*) {}
    virtual void documentActivated(ZcApDocument*) {}
};

class ZcApDocumentIterator {
  public:
    bool done() const;
    void step();
    ZcApDocument* document();
    explicit ZcApDocumentIterator(int start = 0) : m_pos(start) {}

  private:
    int m_pos;
};

class ZcApDocManager : public ZcRxObject {
  public:
    ZCRX_DECLARE_MEMBERS(ZcApDocManager);
    int documentCount() const;
    ZcApDocument* curDocument() const;
    ZcApDocument* mdiActiveDocument() const { return curDocument(); }
    ZcApDocument* document(const ZcDbDatabase* db) const;
    ZcApDocumentIterator* newZcApDocumentIterator(); // caller deletes
    void addReactor(ZcApDocManagerReactor* r);
    void removeReactor(ZcApDocManagerReactor* r);
    bool isDocumentActivationEnabled() const;
    Zcad::ErrorStatus disableDocumentActivation();
    Zcad::ErrorStatus enableDocumentActivation();
    // Locks count per document; each lock and unlock tells documentLockModeChanged.
    Zcad::ErrorStatus lockDocument(ZcApDocument* doc,
                                   ZcApDocument::LockMode mode = ZcApDocument::kWrite,
                                   const wchar_t* globalCmd = nullptr,
                                   const wchar_t* localCmd = nullptr, bool prompt = true);
    Zcad::ErrorStatus unlockDocument(ZcApDocument* doc);
};
ZcApDocManager* zcDocManagerPtr();
#define zcDocManager zcDocManagerPtr()

// The transaction manager of a document; zcTransactionManagerPtr answers the current
// document's (null without a document).
class ZcTransactionManager : public ZcDbTransactionManager {
  public:
    ZCRX_DECLARE_MEMBERS(ZcTransactionManager);
    ZcTransactionManager() = default;
};
ZcTransactionManager* zcTransactionManagerPtr();
#define zctrTransactionManager zcTransactionManagerPtr()

// ---- Jigs ---------------------------------------------------------------------------------

// The host calls sampler() and, unless it answers kNoChange, update() for every cursor sample
// (a "drag X,Y" answer); a final point answer samples once more and ends the drag with
// kNormal. Enter ends it with kNull, cancel with kCancel, a keyword with kKW1 + its index.
class ZcEdJig {
  public:
    enum DragStatus {
        kModeless = -17,
        kNoChange = -6,
        kCancel = -4,
        kOther = -3,
        kNull = -1,
        kNormal = 0,
        kKW1 = 1,
        kKW2,
        kKW3,
        kKW4,
        kKW5,
        kKW6,
        kKW7,
        kKW8,
        kKW9,
    };
    enum UserInputControls {
        kGovernedByOrthoMode = 0x1,
        kNullResponseAccepted = 0x2,
        kDontEchoCancelForCtrlC = 0x4,
        kDontUpdateLastPoint = 0x8,
        kNoDwgLimitsChecking = 0x10,
        kNoZeroResponseAccepted = 0x20,
        kNoNegativeResponseAccepted = 0x40,
        kAccept3dCoordinates = 0x80,
    };
    enum CursorType { kNoSpecialCursor = -1, kCrosshair = 0 };
    ZcEdJig() = default;
    virtual ~ZcEdJig() = default;
    DragStatus drag();
    virtual DragStatus sampler() { return kNormal; }
    virtual bool update() { return true; }
    virtual ZcDbEntity* entity() const { return nullptr; }
    const wchar_t* dispPrompt() const { return m_prompt.c_str(); }
    void setDispPrompt(const wchar_t* fmt, ...);
    DragStatus acquirePoint(ZcGePoint3d& p);
    DragStatus acquirePoint(ZcGePoint3d& p, const ZcGePoint3d& base);
    DragStatus acquireDist(double& d);
    DragStatus acquireDist(double& d, const ZcGePoint3d& base);
    DragStatus acquireAngle(double& a);
    DragStatus acquireAngle(double& a, const ZcGePoint3d& base);
    Zcad::ErrorStatus setKeywordList(const wchar_t* kw);
    UserInputControls userInputControls() const { return m_controls; }
    void setUserInputControls(UserInputControls c) { m_controls = c; }
    void setUserInputControls(int c) { m_controls = static_cast<UserInputControls>(c); }
    CursorType specialCursorType() const { return m_cursor; }
    void setSpecialCursorType(CursorType c) { m_cursor = c; }
    void setSpecialCursorType(int c) { m_cursor = static_cast<CursorType>(c); }
    ZcDbObjectId append();

  private:
    DragStatus acquire(int kind, double* out, const ZcGePoint3d* base);
    std::wstring m_prompt, m_keywords;
    UserInputControls m_controls = static_cast<UserInputControls>(0);
    CursorType m_cursor = kCrosshair;
    // The sample being answered: set by drag() before it calls sampler().
    int m_state = 0; // 1 sample, 2 final
    ZcGePoint3d m_sample;
};

// ---- Application functions ----------------------------------------------------------------

int zcutPrintf(const wchar_t* format, ...);
int zcedPrompt(const wchar_t* text);
int zcedGraphScr();
int zcedTextScr();
int zcedTextPage();
int zcedRedraw(const zds_name ent, int mode);
// A temporary vector in UCS; colour -1 draws by inversion. Recorded in the display log.
int zcedGrDraw(const zds_point from, const zds_point to, int color, int hl);
int zcedGrText(int box, const wchar_t* text, int hl);
int zcedHelp(const wchar_t* file, const wchar_t* topic, int command);

int zcedInitGet(int flags, const wchar_t* keywords);
int zcedGetPoint(const zds_point base, const wchar_t* prompt, zds_point result);
int zcedGetCorner(const zds_point base, const wchar_t* prompt, zds_point result);
int zcedGetDist(const zds_point base, const wchar_t* prompt, double* result);
int zcedGetAngle(const zds_point base, const wchar_t* prompt, double* result);
int zcedGetOrient(const zds_point base, const wchar_t* prompt, double* result);
int zcedGetReal(const wchar_t* prompt, double* result);
int zcedGetInt(const wchar_t* prompt, int* result);
// cronly 0: the answer ends at the first blank. size counts characters with the terminator.
int zcedGetString(int cronly, const wchar_t* prompt, wchar_t* result, size_t size);
int zcedGetKword(const wchar_t* prompt, wchar_t* result, size_t size);
int zcedGetInput(wchar_t* result, size_t size);

// Entity picks: the point answer picks the top-most entity within the pick box (PICKBOX
// pixels of a view of VIEWSIZE on 1000 pixels), "handle H" picks by handle. RTERROR when
// nothing is there (the prompt is not repeated), RTCAN on cancel, RTKWORD for a keyword.
int zcedEntSel(const wchar_t* prompt, zds_name ent, zds_point pickPoint);
int zcedNEntSelP(const wchar_t* prompt, zds_name ent, zds_point pickPoint, int pickFlag,
                 zds_matrix xform, resbuf** refstk);

// Selection sets. mode null: interactive ("Select objects:" until Enter); "X": all entities
// of the drawing; "_I" / "I": the pick-first set; "L": the last entity; "_W"/"_C" with two
// points: window / crossing; "_P": the previous set. The filter is an entity-list pattern
// with -4 "<or"/"or>", "<and"/"and>", "<not"/"not>" and "*" / "," wild cards in strings.
int zcedSSGet(const wchar_t* mode, const void* pt1, const void* pt2, const resbuf* filter,
              zds_name ss);
int zcedSSFree(const zds_name ss);
int zcedSSLength(const zds_name ss, int32_t* len);
int zcedSSName(const zds_name ss, int32_t i, zds_name ent);
// With ss null, a new set holding ent (or empty when ent is null) is made in result.
int zcedSSAdd(const zds_name ent, const zds_name ss, zds_name result);
int zcedSSDel(const zds_name ent, const zds_name ss);
int zcedSSMemb(const zds_name ent, const zds_name ss);
int zcedSSSetFirst(const zds_name pset, const zds_name unused);
int zcedSSGetFirst(resbuf** gset, resbuf** pset);
// Drags a selection set: for every cursor sample (a "drag X,Y" answer) and for the final point
// the host calls the sampler with the point in UCS and an identity matrix it fills (the sampler
// answers RTNORM, or RTNONE to leave the display unchanged). The drawing is not changed: the
// caller applies the final move. RTNORM with the final point, RTNONE on Enter, RTCAN on cancel,
// RTERROR for a set that does not exist.
int zcedDragGen(const zds_name ss, const wchar_t* prompt, int cursor,
                int (*sampler)(zds_point point, zds_matrix matrix), zds_point result);

// Runs host commands: (RTSTR, "NAME", answers..., RTNONE). Answers: RTSTR text ("" = Enter),
// RTREAL, RTSHORT, RTPOINT/RT3DPOINT point, RTENAME entity, RTPICKS selection set, and an
// entity picked at a point as the list RTLB, RTENAME, RTPOINT, RTLE. RTNORM when
// the command ran, RTERROR for an unknown command or a host command that failed (a save that
// could not write), RTCAN when cancelled.
int zcedCommand(int type, ...);
int zcedCmdS(const resbuf* args);

// LISP functions of the current document.
int zcedDefun(const wchar_t* name, short funcNumber);
int zcedUndef(const wchar_t* name, short funcNumber);
int zcedRegFunc(int (*fn)(), int funcNumber);
int zcedGetFunCode();
// The arguments of the running LISP call: integers, reals and strings (the host owns them).
resbuf* zcedGetArgs();
int zcedRetVoid();
int zcedRetNil();
int zcedRetT();
int zcedRetInt(int value);
int zcedRetReal(double value);
int zcedRetStr(const wchar_t* s);
int zcedRetPoint(const zds_point p);

int zcedGetVar(const wchar_t* name, resbuf* result);
int zcedSetVar(const wchar_t* name, const resbuf* value);

// Searches the current folder, the drawing's folder, then the support path. RTNORM with the
// full path, RTERROR when not found or the result does not fit.
int zcedFindFile(const wchar_t* name, wchar_t* result, size_t size);
// Coordinate systems: RTSHORT 0 world, 1 UCS, 2 display (= UCS here), 3 paper display; an
// RTENAME is the entity's system (world here). disp non-zero: a displacement.
int zcedTrans(const zds_point pt, const resbuf* from, const resbuf* to, int disp, zds_point result);
// Unit conversion by unit names ("Inch", "Millimeter", ...); RTNORM or RTERROR.
int zcutCvUnit(double value, const wchar_t* oldUnit, const wchar_t* newUnit, double* result);
double zcutAngle(const zds_point p1, const zds_point p2); // [0, 2 pi)
double zcutDistance(const zds_point p1, const zds_point p2);
void zcutPolar(const zds_point p, double angle, double dist, zds_point result);

// Status-bar progress meter (label and range 0..max); positions are recorded.
int zcedSetStatusBarProgressMeter(const wchar_t* label, int minPos, int maxPos);
int zcedSetStatusBarProgressMeterPos(int pos);
void zcedRestoreStatusBar();

ZcEditor* zcedEditor();
