// zwhost_session.h - the stand-in host seen from outside: HostSession, the C++ API with which
// the zwhost program and the tests create a host, load a plug-in, open and save drawings, feed
// answers, run commands and look at what happened (transcript, command log, message boxes,
// events, variables, entities, dictionaries, image definitions, progress positions), and the
// writer of drawings with placed raster files that tests use as fixtures.
//
// One host per process: a HostSession owns the whole host state while it lives; making a
// second one at the same time is refused with std::logic_error.
//
// Script lines (one answer per line; '#' starts a comment line; zwScriptHelp says the same):
//   at the command prompt: a command name (global "_NAME", local, "_.NAME"), "open FILE",
//     "new", "save" (QSAVE), "save FILE [version N]" (SAVEAS; N a save format code),
//     "close", "quit", "setvar NAME VALUE", a LISP call "(name)", "pickfirst handles H ...",
//     "ucs world" / "ucs origin X,Y angle DEG"; a directive that is wrong prints why;
//   at an input prompt: "X,Y[,Z]" (or "@DX,DY" relative to the last point), a number, a
//     keyword or text, an empty line for Enter, "^C" to cancel, "^E" for an answer the host
//     fails to take (the input answers RTERROR), "'NAME" for a transparent command,
//     "handle H" / "last" for entity picks, "all" / "handles H ..." / "window P1 P2"
//     / "crossing P1 P2" / "previous" / X,Y for selections, "drag X,Y" for jig samples;
//   at a message box: "msgbox ok|cancel|yes|no|abort|retry|ignore";
//   at the text editor of MTEDIT: "mtext CONTENTS" (the editor ends with those contents),
//     "mtext cancel" (the editor is cancelled and MTEDIT answers RTCAN) or "mtext erase" (the
//     editor ends with all text removed, which erases the MText); without such a line
//     the editor is cancelled;
//   at a file dialog: "file PATH [filter N]", "file cancel" (zwcommdlg.h);
//   at a dialog of a dialog file: "dialog NAME set KEY=VALUE ... press KEY [X,Y] ...",
//     "dialog cancel" (zdsdlg.h);
//   at a resource dialog: "mfc ID set CONTROL VALUE ... click CONTROL ... ok|cancel" (zwafx.h);
//   at the colour library's image chooser: "chooser row N|none|cancel"; at its action
//     choice "action reduce|separate|bitonal|N|cancel"; at its number of colours
//     "colours [N|bitonal|cancel]"; at its array dialog "array [FIELD VALUE ...]
//     ok|measure|cancel [error N]" (zelcolor24.h).
//   at the warp library's control-point window: "morph24 add|delete [N]|move [N]|clear|grid|
//     warp|cancel|throw" (morph24.h).
//   at the text settings library's dialog: "textsettings ITEM ... press ok|cancel" or
//     "textsettings cancel" (runecv24.h; without such a line the dialog is cancelled).
// What the dialogs showed and answered: zwdialogs.h.
// When the answers run out during an input, the input is cancelled. Closing or quitting with
// a modified drawing asks "Save changes to NAME?" (Yes, No, Cancel); with no answer left the
// changes are dropped and said so (unsavedDiscarded).

//
// Event order (events()): "msg N" for every message sent to a plug-in, "docCreated NAME",
// "becameCurrent NAME", "toBeDestroyed NAME", "lockModeChanged NAME", "willStart CMD",
// "ended CMD", "cancelled CMD", "failed CMD", "beginSave PATH", "saveComplete PATH",
// "abortSave PATH".
#pragma once

#include "zced.h"
#include "zwsys.h"
#include "zwwin.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// One command run: its global name, the answers it took (as text), where it came from
// ("script", "terminal", "zcedCommand", "api", "transparent") and how it ended ("ended",
// "cancelled", "failed", "unknown").
struct ZwCommandRecord {
    std::wstring name;
    std::vector<std::wstring> answers;
    std::wstring source;
    std::wstring outcome;
    int depth = 0;
    bool hostCommand = false;
};

struct ZwMessageBoxRecord {
    std::wstring caption, text;
    unsigned type = 0;
    int answer = 0;
    bool answered = false;
};

// An entity as its entity list shows it (group 0 type, 5 handle, 8 layer, ...).
struct ZwEntityView {
    std::wstring type;
    std::wstring handle;
    ZwGroupList groups;
    // First group of that code, or null.
    const ZwGroup* group(int code) const;
};

// An image definition of the drawing as the host holds it.
struct ZwImageDefView {
    std::wstring name; // its key in the dictionary that holds it ("" when none does)
    std::wstring handle;
    std::wstring sourceFile, activeFile, fileType;
    bool loaded = false, embedded = false, modified = false;
    bool inMemory = false; // a picture without a file
    int width = 0, height = 0, organization = -1, colorDepth = 0, units = 0;
    double mmPerPixel[2] = {0, 0};
    int entityCount = 0;
    // The picture's rows, top first, each of ceil(width * bits a pixel / 8) bytes in the
    // host imaging library's layout (bitonal: pixel x under 0x80 >> (x % 8) of byte x / 8, a
    // set bit is ink); none while the definition is not loaded.
    std::vector<std::vector<uint8_t>> rows;
};

// One image of a drawing that zwWriteImageDrawing makes: a raster file placed with its
// lower-left corner at the origin, dpi pixels a inch (0: the file's resolution), turned by the
// rotation (degrees, counter-clockwise) about the origin.
struct ZwImagePlacement {
    std::wstring file;
    ZcGePoint3d origin;
    double dpi = 0;
    double rotation = 0;
};

// Writes a DXF 2000 drawing in inches (millimetres false) or millimetres with an image
// definition, an image entity and the reactor between them for every file (test fixtures;
// no session needed). False with *error when a file cannot be loaded, a placement cannot be
// made or the file cannot be written.
bool zwWriteImageDrawing(const std::wstring& dxfPath, const std::vector<ZwImagePlacement>& images,
                         bool millimetres, std::wstring* error = nullptr);

// zcrx_abort with abortThrows set.
struct ZwHostAbort : std::runtime_error {
    explicit ZwHostAbort(const std::string& m) : std::runtime_error(m) {}
};

class HostSession {
  public:
    struct Options {
        std::wstring supportPath; // folders separated by ';' searched by zcedFindFile
        bool echo = false;        // also write the transcript to standard output
        bool interactive = false; // answers come from standard input when the queue is empty
        // documentToBeDestroyed before message 4 (true) or after it.
        bool destroyBeforeUnloadMessage = true;
        // commandWillStart/Ended around host commands run by zcedCommand.
        bool notifyCommandsFromZcedCommand = true;
        bool mdiRegistrationFails = false; // registerAppMDIAware answers false
        bool abortThrows = true;           // zcrx_abort throws ZwHostAbort instead of exiting
        std::wstring hostVersion = L"24.8 (zwhost stand-in)";
    };

    HostSession();
    explicit HostSession(const Options& options);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Loads a plug-in shared library (dlopen), checks zcrxGetApiVersion, sends message 1 and
    // message 3 for every open drawing. On failure answers false with the reason in *error.
    bool loadPlugin(const std::string& path, std::string* error = nullptr);
    // The same for an entry point linked into the test itself.
    bool attachPlugin(ZcRxEntryPointFunc entry, int apiVersion, std::string* error = nullptr);
    // Unloads the plug-ins (13, closing drawings as at quit is not done: only 13 then 2).
    void unloadPlugins();
    int sendAppMessage(ZcRx::AppMsgCode msg);

    // Drawings. newDrawing/open make the drawing current and send message 3.
    bool newDrawing();
    bool open(const std::wstring& dxfPath);
    // Saves the current drawing through the SAVEAS machinery (message 9, beginSave, custom
    // objects' filer calls, DXF, saveComplete). format: a ZcApDocument::SaveFormat code;
    // kUnknown keeps the drawing's own (that of the file it was read from, 13 when new).
    // Another file of that name is replaced without asking (the caller named it); the first
    // save over a damaged drawing file still asks.
    bool save(const std::wstring& path, int format = ZcApDocument::kUnknown);
    bool closeDrawing();
    // QUIT: message 13, every drawing closed (toBeDestroyed, 4), message 2, plug-ins closed.
    void quit();
    bool hasQuit() const;
    // Switches echoing the transcript to standard output on or off.
    void setEcho(bool echo);
    int documentCount() const;
    bool activateDocument(int index);

    // Answers and commands.
    void feed(const std::wstring& lines);    // appended to the answer queue
    void typeText(const std::wstring& text); // typed at the front (command-line text)
    int command(const std::wstring& name);   // runs one command now; RTNORM/RTCAN/RTERROR
    // Runs script lines until they run out or the host quits; answers the number of
    // top-level lines that failed (unknown command, bad directive, failed command).
    int run(const std::wstring& script);
    // The same for a script file; -1 when it cannot be read.
    int runFile(const std::string& path);
    // Interactive loop on standard input (the terminal mode of zwhost). The end of the input
    // quits as QUIT does.
    void runTerminal();
    // Whether leaving dropped changes of a drawing because no answer to "Save changes to
    // ...?" came (the input had ended).
    bool unsavedDiscarded() const;
    // Calls a LISP function as "(name)" does and answers the printed value ("" for void).
    std::wstring lisp(const std::wstring& expression);

    // Inspection.
    const std::wstring& transcript() const;
    void clearTranscript();
    const std::vector<ZwCommandRecord>& commandLog() const;
    const std::vector<ZwMessageBoxRecord>& messageBoxes() const;
    const std::vector<std::wstring>& events() const;
    const std::vector<int>& progressPositions() const;
    const std::vector<std::wstring>& displayLog() const; // grdraw / redraw / highlight records
    // The variable's value as text ("" when unknown): reals with %.6g, points "x,y[,z]".
    std::wstring sysvar(const std::wstring& name) const;
    bool setSysvar(const std::wstring& name, const std::wstring& value);
    std::vector<ZwEntityView> entities(const std::wstring& type = L"") const;
    std::vector<std::wstring> namedObjectKeys() const;
    // The image definitions of the current drawing (not erased), in the order they were made.
    std::vector<ZwImageDefView> imageDefs() const;
    std::vector<std::wstring> layerNames() const;
    ZcDbDatabase* database() const;
    ZcApDocument* document() const;
    int editorReactorCount() const;
    int docReactorCount() const;
    bool commandRegistered(const std::wstring& name) const;
    bool lispDefined(const std::wstring& name) const;
    // The last version a save filer reported, for checks of custom objects.
    int lastFilerVersion() const;
    // Sets the current UCS (origin, rotation about z in radians).
    void setUcs(const ZcGePoint3d& origin, double angle);
    // The requests to start a program or open a document (ShellExecuteExW) of this process,
    // oldest first (zwProgramStarts).
    std::vector<ZwProgramStart> programStarts() const;
};

// The command-line text service of the host window (what WM_COPYDATA to the main window does):
// the text is typed at the front of the input; a blank or newline ends one answer.
void zwTypeCommandLineText(const wchar_t* text);

// Text from the system (zwHostText, zwHostBytes) is converted as zwsys.h says.

// The program's signal handling: Ctrl-C at the terminal (terminal) cancels the input that
// waits; SIGTERM and SIGHUP end the input, so that the session quits in order.
void zwCatchSignals(bool terminal);
bool zwStopRequested();

// The help on script lines, save-format codes and exit codes (zwhost --help, HELP).
std::wstring zwScriptHelp();
