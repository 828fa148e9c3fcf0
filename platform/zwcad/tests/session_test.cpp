// session_test.cpp - the host session with the test plug-in: loading and the life-cycle
// messages, commands from a script (also nested transparent ones), saves with the custom
// object's filer calls, LISP calls, message boxes, closing and quitting, and the zwhost program.
#include "testsupport/testpaths.h"
#include "testutil.h"
#include "zwhost_session.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// Position of the first event equal to text at or after from; -1 when missing.
int eventAt(const HostSession& s, const std::wstring& text, int from = 0) {
    const auto& ev = s.events();
    for (size_t i = static_cast<size_t>(from); i < ev.size(); i++)
        if (ev[i] == text) return static_cast<int>(i);
    return -1;
}

bool contains(const std::wstring& hay, const std::wstring& needle) {
    return hay.find(needle) != std::wstring::npos;
}

struct PluginSession : ::testing::Test {
    std::unique_ptr<HostSession> s;
    ScratchDir dir;
    void start(HostSession::Options o = {}) {
        s = std::make_unique<HostSession>(o);
        ASSERT_TRUE(s->newDrawing());
        std::string err;
        ASSERT_TRUE(s->loadPlugin(ZW_TEST_PLUGIN, &err)) << err;
    }
    void SetUp() override { start(); }
};

TEST_F(PluginSession, LoadSendsInitThenLoadDrawingAndRegistersWhatThePluginAsks) {
    int init = eventAt(*s, L"msg 1"), load = eventAt(*s, L"msg 3");
    ASSERT_GE(init, 0);
    EXPECT_GT(load, init);
    EXPECT_GE(eventAt(*s, L"registerAppMDIAware"), 0);
    EXPECT_TRUE(s->commandRegistered(L"ZWTLINE"));
    EXPECT_TRUE(s->commandRegistered(L"TLINE")); // local name
    EXPECT_TRUE(s->lispDefined(L"lastsave"));
    EXPECT_EQ(s->editorReactorCount(), 1);
    EXPECT_EQ(s->docReactorCount(), 1);
    EXPECT_TRUE(zcrxServiceIsRegistered(L"TPSERVICE"));
    ZcRxClass* c = zcrxFindClass(L"TestSaver");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isDerivedFrom(ZcDbObject::desc())); // parent named as files name it
}

// A scripted command end to end: it asks a point and a keyword from the script and makes
// a LINE through zcdbEntMake; the saved DXF holds that line for ezdxf and for the session.
TEST_F(PluginSession, ScriptedCommandMakesALineThatTheSavedDxfHolds) {
    std::wstring out = dir.wfile("line.dxf");
    int failed = s->run(L"ZWTLINE\n1,2\nVertical\nsave " + out + L"\n");
    EXPECT_EQ(failed, 0) << narrow(s->transcript());
    auto lines = s->entities(L"LINE");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].group(8)->text, L"TESTLAYER");
    EXPECT_EQ(lines[0].group(10)->point, ZcGePoint3d(1, 2, 0));
    EXPECT_EQ(lines[0].group(11)->point, ZcGePoint3d(1, 12, 0));
    int status = -1;
    std::string py =
        ezdxf(dir.file("line.dxf"),
              "for e in msp.query('LINE'):\n"
              "    print(e.dxf.handle, e.dxf.layer, tuple(e.dxf.start), tuple(e.dxf.end))",
              &status);
    EXPECT_EQ(status, 0) << py;
    EXPECT_EQ(py, narrow(lines[0].handle) + " TESTLAYER (1.0, 2.0, 0.0) (1.0, 12.0, 0.0)\n");
    // The log holds the answers the command took.
    const auto& log = s->commandLog();
    auto it = std::find_if(log.begin(), log.end(), [](auto& r) { return r.name == L"ZWTLINE"; });
    ASSERT_NE(it, log.end());
    EXPECT_EQ(it->answers, (std::vector<std::wstring>{L"1,2", L"Vertical"}));
    EXPECT_EQ(it->outcome, L"ended");
}

TEST_F(PluginSession, EnterAtTheKeywordTakesTheDefaultAndCancelEndsTheCommandCancelled) {
    s->run(L"TLINE\n5,5\n\nZWTLINE\n^C\n");
    auto lines = s->entities(L"LINE");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].group(11)->point, ZcGePoint3d(15, 5, 0));
    int started = eventAt(*s, L"willStart ZWTLINE");
    int second = eventAt(*s, L"willStart ZWTLINE", started + 1);
    ASSERT_GE(second, 0);
    EXPECT_GT(eventAt(*s, L"cancelled ZWTLINE", second), second);
    EXPECT_EQ(s->commandLog().back().outcome, L"cancelled");
}

// 'ZWTNOTE typed at the waiting point prompt runs nested with its own notifications; the point
// it types into the command line answers the outer prompt.
TEST_F(PluginSession, TransparentCommandRunsNestedAtAWaitingPrompt) {
    s->run(L"ZWTLINE\n'ZWTNOTE\nHorizontal\n");
    int outer = eventAt(*s, L"willStart ZWTLINE");
    int inner = eventAt(*s, L"willStart ZWTNOTE", outer);
    int innerEnd = eventAt(*s, L"ended ZWTNOTE", inner);
    int outerEnd = eventAt(*s, L"ended ZWTLINE", innerEnd);
    EXPECT_TRUE(outer >= 0 && inner > outer && innerEnd > inner && outerEnd > innerEnd);
    auto lines = s->entities(L"LINE");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].group(10)->point, ZcGePoint3d(7, 8, 0));
    auto& log = s->commandLog();
    auto note = std::find_if(log.begin(), log.end(), [](auto& r) { return r.name == L"ZWTNOTE"; });
    ASSERT_NE(note, log.end());
    EXPECT_EQ(note->depth, 1);
    EXPECT_EQ(note->source, L"transparent");
}

TEST_F(PluginSession, ModalCommandTypedTransparentlyIsRefused) {
    s->run(L"ZWTLINE\n'LINE\n3,3\nHorizontal\n");
    EXPECT_TRUE(contains(s->transcript(), L"may not be invoked transparently"));
    EXPECT_EQ(eventAt(*s, L"willStart LINE"), -1);
    ASSERT_EQ(s->entities(L"LINE").size(), 1u);
}

// Message 9 first, then beginSave, the filer calls, the file, saveComplete; the plug-in's
// custom object leaves the named objects dictionary again and the version it saw is the
// release of the format.
TEST_F(PluginSession, SaveOrderAndTheVersionTheFilerReports) {
    struct Case {
        int format;
        const wchar_t* version;
    };
    const Case cases[] = {
        {13, L"1015"}, {25, L"1018"}, {37, L"1021"}, {49, L"1024"}, {65, L"1027"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        size_t before = s->events().size();
        std::wstring path = dir.wfile("v.dxf");
        ASSERT_TRUE(s->save(path, c.format));
        int msg9 = eventAt(*s, L"msg 9", static_cast<int>(before));
        int begin = eventAt(*s, L"beginSave " + path, msg9);
        int done = eventAt(*s, L"saveComplete " + path, begin);
        EXPECT_TRUE(msg9 >= 0 && begin > msg9 && done > begin);
        EXPECT_EQ(s->lisp(L"(lastsave)"), c.version);
        EXPECT_EQ(s->document()->formatForSave(), c.format);
        auto keys = s->namedObjectKeys();
        EXPECT_EQ(std::count(keys.begin(), keys.end(), L"TPSAVER"), 0);
    }
    // The file written while the object was planted lists it and its class.
    int status = -1;
    std::string py = ezdxf(dir.file("v.dxf"),
                           "print([e.dxftype() for e in doc.objects if e.dxftype()=='TPSAVER'])\n"
                           "print('TPSAVER' in doc.classes.classes)",
                           &status);
    EXPECT_EQ(status, 0) << py;
    EXPECT_NE(py.find("['TPSAVER']"), std::string::npos) << py;
}

TEST_F(PluginSession, LispCallsGoDirectlyOrThroughMessageFive) {
    EXPECT_EQ(s->lisp(L"(lastsave)"), L"0");
    EXPECT_EQ(eventAt(*s, L"msg 5"), -1); // registered with zcedRegFunc: called directly
    EXPECT_EQ(s->lisp(L"(tpcode)"), L"41");
    EXPECT_EQ(s->lisp(L"(tpcode 6 \"x y\" 2.5)"), L"7"); // arguments reach zcedGetArgs
    EXPECT_GE(eventAt(*s, L"msg 5"), 0);
    EXPECT_EQ(s->lisp(L"(nosuch)"), L"");
    EXPECT_TRUE(contains(s->transcript(), L"no function definition: NOSUCH"));
}

// A second drawing gets message 3 with the count at 2; closing it keeps the commands, closing
// the last removes them. documentToBeDestroyed comes before message 4, which still counts the
// closing drawing.
TEST_F(PluginSession, CloseOrderAndDocumentCounts) {
    ASSERT_TRUE(s->newDrawing());
    EXPECT_TRUE(contains(s->transcript(), L"tp: load Drawing2.dxf count 2"));
    s->clearTranscript();
    ASSERT_TRUE(s->closeDrawing());
    EXPECT_TRUE(contains(s->transcript(), L"tp: toBeDestroyed Drawing2.dxf count 2\n"
                                          L"tp: unload dwg count 2"));
    EXPECT_TRUE(s->commandRegistered(L"ZWTLINE"));
    EXPECT_EQ(s->document()->docTitle(), std::wstring(L"Drawing1.dxf"));
    ASSERT_TRUE(s->closeDrawing());
    EXPECT_FALSE(s->commandRegistered(L"ZWTLINE"));
    EXPECT_EQ(s->documentCount(), 0);
}

TEST(PluginOptions, UnloadMessageBeforeDestroyedWhenSwitched) {
    HostSession::Options o;
    o.destroyBeforeUnloadMessage = false;
    HostSession s(o);
    s.newDrawing();
    ASSERT_TRUE(s.loadPlugin(ZW_TEST_PLUGIN));
    s.clearTranscript();
    s.closeDrawing();
    EXPECT_TRUE(contains(s.transcript(), L"tp: unload dwg count 1\ntp: toBeDestroyed"));
}

TEST(PluginOptions, FailedMdiRegistrationLeavesNoDocumentReactor) {
    HostSession::Options o;
    o.mdiRegistrationFails = true;
    HostSession s(o);
    s.newDrawing();
    ASSERT_TRUE(s.loadPlugin(ZW_TEST_PLUGIN));
    EXPECT_TRUE(contains(s.transcript(), L"tp: init mdi 0"));
    EXPECT_EQ(s.docReactorCount(), 0);
}

TEST_F(PluginSession, QuitSendsPreQuitClosesDrawingsThenUnloads) {
    s->newDrawing();
    s->run(L"quit\n");
    EXPECT_TRUE(s->hasQuit());
    int pre = eventAt(*s, L"msg 13");
    int firstClose = eventAt(*s, L"msg 4", pre);
    int secondClose = eventAt(*s, L"msg 4", firstClose + 1);
    int unload = eventAt(*s, L"msg 2", secondClose);
    EXPECT_TRUE(pre >= 0 && firstClose > pre && secondClose > firstClose && unload > secondClose);
    EXPECT_GT(pre, eventAt(*s, L"ended QUIT"));
    // The plug-in took away what it had registered.
    EXPECT_EQ(s->editorReactorCount(), 0);
    EXPECT_EQ(s->docReactorCount(), 0);
    EXPECT_FALSE(zcrxServiceIsRegistered(L"TPSERVICE"));
    EXPECT_EQ(zcrxFindClass(L"TestSaver"), nullptr);
    // Lines after quit are not run.
    EXPECT_EQ(s->run(L"LINE\n"), 0);
    EXPECT_EQ(s->commandLog().back().name, L"QUIT");
}

// The dynamic linker loads a module the way the host loads a plug-in.
TEST(PluginLoad, DynamicLinkerLoadsModules) {
    HostSession s;
    s.newDrawing();
    auto* linker = ZcRxDynamicLinker::cast(zcrxSysRegistry()->at(L"DynamicLinker"));
    ASSERT_NE(linker, nullptr);
    std::string path = ZW_TEST_PLUGIN;
    EXPECT_TRUE(linker->loadModule(std::wstring(path.begin(), path.end()).c_str(), true));
    EXPECT_TRUE(contains(s.transcript(), L"tp: init mdi 1\ntp: load Drawing1.dxf count 1"));
    EXPECT_FALSE(linker->loadModule(L"/nonexistent/module.so", true));
    EXPECT_TRUE(contains(s.transcript(), L"Unable to load /nonexistent/module.so: "
                                         L"/nonexistent/module.so: cannot open shared object"));
    EXPECT_FALSE(linker->loadModule(L"/nonexistent/quiet.so", false));
    EXPECT_FALSE(contains(s.transcript(), L"quiet.so"));
}

TEST(PluginLoad, WrongInterfaceVersionOrMissingFileIsRefused) {
    HostSession s;
    s.newDrawing();
    std::string err;
    EXPECT_FALSE(s.loadPlugin(ZW_BAD_PLUGIN, &err));
    EXPECT_NE(err.find("interface version"), std::string::npos) << err;
    EXPECT_EQ(std::find(s.events().begin(), s.events().end(), L"msg 1"), s.events().end());
    EXPECT_FALSE(s.loadPlugin("/nonexistent/plugin.so", &err));
    EXPECT_FALSE(err.empty());
}

TEST(Session, OnlyOneAtATime) {
    HostSession s;
    EXPECT_THROW(HostSession second, std::logic_error);
}

TEST(Session, AbortThrowsForTestsAndNamesTheReason) {
    HostSession s;
    try {
        zcrx_abort(L"Class %s", L"mismatch");
        FAIL() << "zcrx_abort returned";
    } catch (const ZwHostAbort& e) {
        EXPECT_STREQ(e.what(), "Class mismatch");
    }
}

TEST(Session, MessageBoxesAreAnsweredFromTheScript) {
    HostSession s;
    s.newDrawing();
    s.feed(L"msgbox no\nmsgbox cancel\n");
    EXPECT_EQ(MessageBoxW(GetActiveWindow(), L"Save?", L"Alert", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, L"Go on?", L"Alert", MB_OKCANCEL), IDCANCEL);
    // No answer waiting: the default button, recorded as unanswered; the next line stays.
    s.feed(L"LINE\n");
    EXPECT_EQ(MessageBoxW(nullptr, L"Sure?", L"Alert", MB_YESNO | MB_DEFBUTTON2), IDNO);
    const auto& boxes = s.messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(boxes[0].answered && boxes[1].answered);
    EXPECT_FALSE(boxes[2].answered);
    EXPECT_EQ(boxes[0].caption, L"Alert");
    EXPECT_TRUE(contains(s.transcript(), L"[Alert] Save? (yes/no)"));
    EXPECT_EQ(s.run(L""), 0); // the LINE line is still there and runs (and is cancelled)
    EXPECT_EQ(s.commandLog().back().name, L"LINE");
    EXPECT_EQ(s.commandLog().back().outcome, L"cancelled");
}

TEST(Session, ScriptDirectivesAndUnknownLines) {
    HostSession s;
    s.newDrawing();
    int failed = s.run(L"# a comment\nsetvar OSMODE 513\nsetvar NOSUCHVAR 1\nFROBNICATE\n"
                       L"ucs origin 10,0 angle 90\n");
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(s.sysvar(L"OSMODE"), L"513");
    EXPECT_TRUE(contains(s.transcript(), L"Unknown command \"FROBNICATE\""));
    EXPECT_EQ(s.sysvar(L"UCSORG"), L"10,0,0");
}

// The program itself: a script run with the test plug-in writes a DXF ezdxf can read.
TEST(Program, RunsAScriptWithThePlugin) {
    ScratchDir dir;
    dir.write("run.scr", "ZWTLINE\n2,3\nHorizontal\nsave " + dir.file("prog.dxf") + "\nquit\n");
    int status = -1;
    std::string out = runCommand(std::string(ZW_HOST_PROGRAM) + " --plugin " + ZW_TEST_PLUGIN +
                                     " --script " + dir.file("run.scr"),
                                 &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("tp: line made"), std::string::npos) << out;
    EXPECT_NE(out.find("tp: unloaded"), std::string::npos) << out;
    std::string py =
        ezdxf(dir.file("prog.dxf"), "print([(tuple(e.dxf.start), tuple(e.dxf.end)) for e in msp])");
    EXPECT_EQ(py, "[((2.0, 3.0, 0.0), (12.0, 3.0, 0.0))]\n");
    // Reopening the saved drawing with the program and listing it through a script.
    dir.write("list.scr", "(lastsave)\nquit\n");
    out = runCommand(std::string(ZW_HOST_PROGRAM) + " --plugin " + ZW_TEST_PLUGIN + " --script " +
                         dir.file("list.scr") + " " + dir.file("prog.dxf"),
                     &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("tp: load prog.dxf count 1"), std::string::npos) << out;
}

// Without a script the program reads the terminal: prompts on the screen, answers typed there,
// the end of input quits.
TEST(Program, TerminalMode) {
    ScratchDir dir;
    dir.write("typed.txt",
              "NEW\nLINE\n0,0\n5,0\n\nCLOSE\nNo\nCLOSE\nOPEN\n" + dir.file("nosuch.dxf") + "\n");
    int status = -1;
    std::string out = runCommand(std::string(ZW_HOST_PROGRAM) + " --plugin " + ZW_TEST_PLUGIN +
                                     " < " + dir.file("typed.txt"),
                                 &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Command: "), std::string::npos);
    EXPECT_NE(out.find("Specify first point: Specify next point or [Undo]: "), std::string::npos)
        << out; // typed answers are not echoed a second time
    EXPECT_NE(out.find("tp: ended LINE"), std::string::npos) << out;
    EXPECT_NE(out.find("tp: unload dwg count 2"), std::string::npos) << out;
    EXPECT_NE(out.find("Cannot open drawing"), std::string::npos) << out;
    EXPECT_NE(out.find("tp: unloaded"), std::string::npos) << out;
}

TEST(Program, BadArgumentsAndUnreadableDrawing) {
    int status = -1;
    runCommand(std::string(ZW_HOST_PROGRAM) + " --bogus 2>/dev/null", &status);
    EXPECT_EQ(status, 2);
    runCommand(std::string(ZW_HOST_PROGRAM) + " /nonexistent/x.dxf >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 2);
    runCommand(std::string(ZW_HOST_PROGRAM) + " --plugin " + ZW_BAD_PLUGIN + " >/dev/null 2>&1",
               &status);
    EXPECT_EQ(status, 3);
}

// ---- Leaving, saving, failing -------------------------------------------------------------------

// A save respects the file system: a file that may not be written stays, a replaced file
// keeps its mode and owner and a link its target; a file open twice is read-only the second
// time. Nothing half-written is left beside the drawing.
TEST(FileSystem, ASaveRespectsTheFileSystem) {
    ScratchDir dir;
    HostSession s;
    s.newDrawing();
    s.run(L"LINE\n0,0\n1,1\n\n");
    dir.write("ro.dxf", "old");
    chmod(dir.file("ro.dxf").c_str(), 0444);
    EXPECT_FALSE(s.save(dir.wfile("ro.dxf")));
    EXPECT_TRUE(contains(s.transcript(), L"the file is read-only")) << narrow(s.transcript());
    EXPECT_EQ(readBytes(dir.file("ro.dxf")), "old");
    EXPECT_EQ(s.commandLog().back().outcome, L"failed");
    dir.write("kept.dxf", "old");
    chmod(dir.file("kept.dxf").c_str(), 0640);
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(dir.file("kept.dxf").c_str(), 4321, 4322), 0);
    }
    ASSERT_TRUE(s.save(dir.wfile("kept.dxf"))) << narrow(s.transcript());
    struct stat st;
    ASSERT_EQ(stat(dir.file("kept.dxf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_TRUE(st.st_uid == 4321 && st.st_gid == 4322);
    }
    ASSERT_EQ(symlink("kept.dxf", dir.file("link.dxf").c_str()), 0);
    ASSERT_TRUE(s.save(dir.wfile("link.dxf")));
    ASSERT_EQ(lstat(dir.file("link.dxf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The same file a second time: read-only, so that one drawing cannot overwrite the other.
    s.clearTranscript();
    ASSERT_TRUE(s.open(dir.wfile("kept.dxf")));
    EXPECT_TRUE(contains(s.transcript(), L"is open already: this copy is read-only"));
    EXPECT_EQ(s.sysvar(L"WRITESTAT"), L"0");
    EXPECT_EQ(s.run(L"save\n"), 1);
    EXPECT_TRUE(contains(s.transcript(), L"open read-only; save it under another name"));
    EXPECT_FALSE(s.save(dir.wfile("kept.dxf")));
    ASSERT_TRUE(s.save(dir.wfile("other.dxf")));
    EXPECT_EQ(s.sysvar(L"WRITESTAT"), L"1");
    s.activateDocument(0); // the first copy may save over its file, but not over another's
    EXPECT_FALSE(s.save(dir.wfile("other.dxf")));
    EXPECT_TRUE(contains(s.transcript(), L"another drawing has that file open"));
    EXPECT_EQ(s.run(L"save\n"), 0);
    std::string files = runCommand("ls -A '" + dir.path + "'");
    EXPECT_EQ(files, "kept.dxf\nlink.dxf\nother.dxf\nro.dxf\n");
}

struct LeaveCase {
    const char* name;
    std::wstring script;
    bool quit;
    int lines;      // lines of the drawing left open (-1: none open)
    int savedLines; // lines in the saved file (-1: not saved)
    const wchar_t* said;
};

// Leaving asks about unsaved changes: Yes saves, No drops, Cancel keeps the drawing open;
// an unchanged drawing is not asked about.
TEST(Leaving, CloseAndQuitAskAboutUnsavedChanges) {
    ScratchDir dir;
    std::wstring file = dir.wfile("a.dxf");
    const std::wstring line = L"LINE\n0,0\n1,1\n\n";
    const LeaveCase cases[] = {
        {"quit, No", line + L"quit\nNo\n", true, -1, -1, L"Save changes to Drawing1.dxf?"},
        {"quit, Yes", L"save " + file + L"\n" + line + L"quit\nYes\n", true, -1, 1,
         L"Save changes to a.dxf?"},
        {"quit, Enter", L"save " + file + L"\n" + line + L"quit\n\n", true, -1, 1, L""},
        {"quit, Cancel", line + L"quit\nCancel\n" + line, false, 2, -1, L""},
        {"quit, ^C", line + L"quit\n^C\n", false, 1, -1, L""},
        {"close, No", line + L"close\nNo\n", false, -1, -1, L"Save changes"},
        {"close, Cancel", line + L"close\nC\n", false, 1, -1, L""},
        {"unchanged", L"quit\n", true, -1, -1, L""},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(dir.file("a.dxf").c_str());
        HostSession s;
        s.newDrawing();
        s.run(c.script);
        EXPECT_EQ(s.hasQuit(), c.quit) << narrow(s.transcript());
        EXPECT_TRUE(contains(s.transcript(), c.said));
        EXPECT_EQ(contains(s.transcript(), L"Save changes"), std::string(c.name) != "unchanged");
        EXPECT_FALSE(s.unsavedDiscarded());
        EXPECT_EQ(s.documentCount() ? static_cast<int>(s.entities(L"LINE").size()) : -1, c.lines);
        if (c.savedLines < 0) {
            EXPECT_EQ(access(dir.file("a.dxf").c_str(), F_OK), -1);
        } else {
            EXPECT_EQ(ezdxf(dir.file("a.dxf"), "print(len(msp))"), "1\n");
        }
    }
}

// A plug-in that changes the drawing once its save ended (as the image plug-in marks a scan it
// could not write): Yes saves the drawing but does not close it, and says so; once the change
// was kept by another save, Yes closes it.
TEST(Leaving, ADrawingChangedAgainByItsSaveIsNotClosed) {
    struct Marker final : ZcEditorReactor {
        int left = 1; // the saves after which the drawing is changed
        void commandEnded(const wchar_t* name) override {
            if (std::wstring(name) != L"QSAVE" || left-- <= 0) return;
            ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
            ZcDbBlockTable* bt = nullptr;
            ZcDbBlockTableRecord* ms = nullptr;
            if (db->getBlockTable(bt, ZcDb::kForRead) != Zcad::eOk) return;
            bt->getAt(ZCDB_MODEL_SPACE, ms, ZcDb::kForWrite);
            bt->close();
            if (!ms) return;
            ZcDbObjectId id;
            auto* l = new ZcDbLine(ZcGePoint3d(0, 0, 0), ZcGePoint3d(2, 2, 0));
            if (ms->appendZcDbEntity(id, l) == Zcad::eOk)
                l->close();
            else
                delete l;
            ms->close();
        }
    };
    for (const wchar_t* leave : {L"quit", L"close"}) {
        SCOPED_TRACE(narrow(leave));
        ScratchDir dir;
        HostSession s;
        s.newDrawing();
        Marker marker;
        zcedEditor()->addReactor(&marker);
        s.run(L"save " + dir.wfile("a.dxf") + L"\nLINE\n0,0\n1,1\n\n" + leave + L"\nYes\n");
        EXPECT_FALSE(s.hasQuit());
        EXPECT_EQ(s.documentCount(), 1);
        EXPECT_TRUE(contains(s.transcript(),
                             L"a.dxf was not closed: some of its changes could not be saved"))
            << narrow(s.transcript());
        s.run(L"save\n" + std::wstring(leave) + L"\n");
        EXPECT_EQ(s.documentCount(), 0) << narrow(s.transcript());
        EXPECT_EQ(s.hasQuit(), std::wstring(leave) == L"quit");
        EXPECT_FALSE(s.unsavedDiscarded());
        EXPECT_EQ(ezdxf(dir.file("a.dxf"), "print(len(msp))"), "2\n");
        zcedEditor()->removeReactor(&marker);
    }
}

// The end of the input with unsaved changes: no answer can come, so the changes are
// dropped, said so, and the program's status tells.
TEST(Leaving, EndOfTheInputSaysWhatItDropped) {
    ScratchDir dir;
    dir.write("edit.scr", "ZWTLINE\n2,3\nHorizontal\n");
    int status = -1;
    std::string out = runCommand(std::string(ZW_HOST_PROGRAM) + " --plugin " + ZW_TEST_PLUGIN +
                                     " --script " + dir.file("edit.scr"),
                                 &status);
    EXPECT_EQ(status, 4) << out;
    EXPECT_NE(out.find("Save changes to Drawing1.dxf? [Yes/No/Cancel] <Yes>: *Cancel*\n"
                       "No answer: the changes to Drawing1.dxf are discarded."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("tp: unloaded"), std::string::npos) << out;
}

// At the terminal Ctrl-C cancels what waits for input, not the host; a request to stop ends
// the session in order, so the plug-in is unloaded.
TEST(Leaving, InterruptAtTheTerminalAndStopRequest) {
    Child host({ZW_HOST_PROGRAM, "--plugin", ZW_TEST_PLUGIN});
    ASSERT_TRUE(host.waitFor("Command: "));
    host.type("LINE\n0,0\n");
    ASSERT_TRUE(host.waitFor("Specify next point or [Undo]: "));
    host.signal(SIGINT);
    ASSERT_TRUE(host.waitFor("*Cancel*\n")) << host.output;
    ASSERT_TRUE(host.waitFor("tp: cancelled LINE")) << host.output;
    host.signal(SIGINT); // at the Command: prompt
    ASSERT_TRUE(host.waitFor("Command: *Cancel*\nCommand: ")) << host.output;
    host.signal(SIGTERM);
    EXPECT_EQ(host.finish(), 0) << host.output;
    EXPECT_NE(host.output.find("tp: prequit\n"), std::string::npos) << host.output;
    EXPECT_NE(host.output.find("tp: unload dwg count 1\n"), std::string::npos) << host.output;
    EXPECT_NE(host.output.find("tp: unloaded"), std::string::npos) << host.output;
}

// A save that fails ends its command as failed, tells the reactors (abortSave) and leaves
// the plug-in's last save as it was.
TEST_F(PluginSession, AFailedSaveIsAFailure) {
    ASSERT_EQ(s->run(L"save " + dir.wfile("a.dxf") + L" version 25\n"), 0);
    EXPECT_EQ(s->lisp(L"(lastsave)"), L"1018");
    std::wstring bad = dir.wfile("nosuch/b.dxf");
    EXPECT_EQ(s->run(L"save " + bad + L" version 37\n"), 1);
    EXPECT_EQ(s->commandLog().back().name, L"SAVEAS");
    EXPECT_EQ(s->commandLog().back().outcome, L"failed");
    int abort = eventAt(*s, L"abortSave " + bad);
    EXPECT_GT(abort, eventAt(*s, L"beginSave " + bad));
    EXPECT_GT(eventAt(*s, L"failed SAVEAS", abort), abort);
    EXPECT_TRUE(contains(s->transcript(), L"tp: abortSave\n"));
    EXPECT_TRUE(contains(s->transcript(), L"tp: failed SAVEAS\n"));
    EXPECT_EQ(s->lisp(L"(lastsave)"), L"1018");
    auto keys = s->namedObjectKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), L"TPSAVER"), 0);
    EXPECT_EQ(s->sysvar(L"DBMOD"), L"0"); // the save's own bookkeeping is no change
    EXPECT_EQ(s->document()->docTitle(), std::wstring(L"a.dxf"));
}

// A new drawing is named for what the host writes.
TEST_F(PluginSession, ANewDrawingIsADxfFile) {
    EXPECT_EQ(s->document()->docTitle(), std::wstring(L"Drawing1.dxf"));
    EXPECT_EQ(s->sysvar(L"DWGNAME"), L"Drawing1.dxf");
    s->feed(L"^C\n");
    s->command(L"QSAVE");
    EXPECT_TRUE(contains(s->transcript(), L"Save drawing as <Drawing1.dxf>: "));
}

// Unloading a plug-in takes its commands and LISP functions away from the open drawings; a
// module cannot be loaded twice.
TEST_F(PluginSession, UnloadingAndLoadingTwice) {
    std::string err;
    EXPECT_FALSE(s->loadPlugin(ZW_TEST_PLUGIN, &err));
    EXPECT_EQ(err, "it is already loaded");
    EXPECT_TRUE(contains(s->transcript(), L": it is already loaded"));
    auto* linker = ZcRxDynamicLinker::cast(zcrxSysRegistry()->at(L"DynamicLinker"));
    std::string path = ZW_TEST_PLUGIN;
    EXPECT_FALSE(linker->loadModule(std::wstring(path.begin(), path.end()).c_str(), true));
    EXPECT_EQ(std::count(s->events().begin(), s->events().end(), L"msg 1"), 1);
    ASSERT_TRUE(s->commandRegistered(L"ZWTLINE"));
    s->unloadPlugins();
    EXPECT_FALSE(s->commandRegistered(L"ZWTLINE"));
    EXPECT_FALSE(s->lispDefined(L"lastsave"));
    EXPECT_FALSE(s->lispDefined(L"tpcode"));
    EXPECT_EQ(s->run(L"ZWTLINE\n"), 1);
    EXPECT_EQ(s->documentCount(), 1);
}

// ---- Finding one's way -------------------------------------------------------------------------

TEST(Program, HelpAndErrors) {
    int status = -1;
    std::string help = runCommand(std::string(ZW_HOST_PROGRAM) + " --help 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    for (const char* part : {"usage: zwhost", "open FILE", "save FILE [version N]", "setvar NAME",
                             "pickfirst handles", "msgbox ok|cancel", "Save-format codes",
                             "13 2000 DXF", "Exit status", "4  changes were discarded"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    std::string out =
        runCommand(std::string(ZW_HOST_PROGRAM) + " --bogus 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out.find("zwhost: unknown option --bogus"), 0u) << out;
    out = runCommand(std::string(ZW_HOST_PROGRAM) + " /nonexistent/x.dxf 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("Cannot open drawing"), std::string::npos) << out;
    out = runCommand(std::string(ZW_HOST_PROGRAM) + " --script /nonexistent.scr 2>&1 >/dev/null",
                     &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("cannot read the script"), std::string::npos) << out;
}

// The transcript reads as a session: every Command: prompt starts a line, every answer
// follows its prompt, unknown commands point at HELP, which lists what there is.
TEST(Session, TheTranscriptReadsAsASession) {
    HostSession s;
    s.newDrawing();
    s.run(L"LINE\n0,0\n5,0\n\nFROB\nHELP\n");
    s.feed(L"msgbox yes\n");
    MessageBoxW(nullptr, L"Go on?", L"Alert", MB_YESNO);
    zcutPrintf(L"no line end");
    s.run(L"(nosuch)\n");
    const std::wstring& t = s.transcript();
    EXPECT_TRUE(contains(t, L"Command: LINE\nSpecify first point: 0,0\n"
                            L"Specify next point or [Undo]: 5,0\nSpecify next point or [Undo]: \n"))
        << narrow(t);
    EXPECT_TRUE(contains(t, L"Unknown command \"FROB\".  Type HELP for the commands.\n"));
    EXPECT_TRUE(contains(t, L"Host commands: CHANGE CIRCLE CLOSE"));
    EXPECT_TRUE(contains(t, zwScriptHelp()));
    EXPECT_TRUE(contains(t, L"[Alert] Go on? (yes/no): yes\n"));
    EXPECT_TRUE(contains(t, L"no line end\nCommand: (nosuch)\n")) << narrow(t);
    EXPECT_FALSE(contains(t, L"F1"));
}

// File names that are not UTF-8 open and save, as arguments and in scripts.
TEST(Program, FileNamesThatAreNotUtf8) {
    ScratchDir dir;
    std::string name = dir.file("pl\xE9n.dxf"), out = dir.file("s\xE9\xFF.dxf");
    dir.write("pl\xE9n.dxf", readBytes(dataFile("every_type.dxf")));
    dir.write("run.scr", "save " + out + "\nopen " + name + "\nquit\n");
    int status = -1;
    std::string log = runCommand(std::string(ZW_HOST_PROGRAM) + " --script '" +
                                     dir.file("run.scr") + "' '" + name + "'",
                                 &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(ezdxf(out, "print(len(msp))"), "11\n");
}

// scripts/run takes SCRIPT and DRAWING from the folder it is called in.
TEST(Program, RunScriptResolvesNamesFromTheCallersFolder) {
    ScratchDir tree, caller;
    std::string top = ZW_SOURCE_DIR;
    // A tree with the real scripts and stand-ins for the packages, the build and the host.
    runCommand("mkdir -p '" + tree.path + "/scripts' '" + tree.path +
               "/build/release/platform/zwcad' '" + tree.path + "/samples' '" + tree.path +
               "/bin'");
    runCommand("cp '" + top + "/scripts/run' '" + tree.path + "/scripts/'");
    tree.write("scripts/packages.sh", "install_missing_packages() { :; }\n");
    tree.write("bin/cmake", "#!/bin/sh\nexit 0\n");
    tree.write("build/release/platform/zwcad/zwhost", "#!/bin/sh\nprintf '%s\\n' \"$@\"\n");
    tree.write("samples/drawing.dxf", "sample");
    runCommand("chmod +x '" + tree.path + "/bin/cmake' '" + tree.path +
               "/build/release/platform/zwcad/zwhost'");
    caller.write("mine.scr", "quit\n");
    caller.write("mine.dxf", "mine");
    int status = -1;
    std::string out =
        runCommand("cd '" + caller.path + "' && PATH='" + tree.path + "/bin':$PATH '" + tree.path +
                       "/scripts/run' mine.scr mine.dxf",
                   &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("--script\n" + caller.file("mine.scr") + "\n"), std::string::npos) << out;
    EXPECT_EQ(readBytes(tree.path + "/build/run/drawing.dxf"), "mine");
}

// The README lists the script directives, the save-format codes and the exit status as
// zwhost --help gives them.
TEST(Program, ReadmeListsWhatHelpSays) {
    std::string readme = readBytes(std::string(ZW_SOURCE_DIR) + "/README.md");
    std::string help = zwHostBytes(zwScriptHelp());
    for (size_t pos = 0; pos < help.size();) {
        size_t e = help.find('\n', pos);
        std::string line = help.substr(pos, e - pos);
        pos = e + 1;
        if (!line.empty()) {
            EXPECT_NE(readme.find(line), std::string::npos) << line;
        }
    }
}

} // namespace
