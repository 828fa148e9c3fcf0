// session_test.cpp - the host session with the test plug-in: loading and the life-cycle
// messages, commands from a script (also nested transparent ones), saves with the custom
// object's filer calls, LISP calls, message boxes, closing and quitting, and the zwhost program.
#include "testutil.h"
#include "zwhost_session.h"

#include <algorithm>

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
    EXPECT_TRUE(c->isDerivedFrom(ZcDbObject::desc())); // "AcDbObject" named the parent
}

// The acceptance path: a command asks a point and a keyword from the script and makes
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

} // namespace
