// The command table in the host: names and flags, bodies, disabled and not-built commands,
// the nesting guard, the activation lock around commands that end, are cancelled or fail,
// registration that the host refuses, LISP function codes.
#include "frame/utils.h"
#include "frametest.h"
#include "frame/framestate.h"
#include "hosttest.h"

namespace {

class Commands : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        copyPluginSupport();
    }
    void start() {
        ASSERT_NO_FATAL_FAILURE(attachPrepared());
        useBodyDoubles();
        ASSERT_TRUE(newInchDrawing());
        host->clearTranscript();
    }
    bool activationOn() const { return zcDocManagerPtr()->isDocumentActivationEnabled(); }
    void install(CommandListRow row, BodyDouble body) { g_bodyDoubles[row] = body; }
};

TEST_F(Commands, TableRows) {
    loadTables();
    struct Expect {
        const wchar_t* name;
        int flags;
    };
    const Expect rows[] = {{L"GTRACE", 0},  {L"GRASTER", 2}, {L"TESTPLOT", 0},
                           {L"RNONE", 1},   {L"RMIDA", 1},   {L"GRAHEAD", 2},
                           {L"GCALIKE", 2}, {L"GCELEV", 0},  {L"GEXPORT", 0}};
    EXPECT_STREQ(frame().commands.rows[0].globalName, L"GTRACE");
    EXPECT_STREQ(frame().commands.rows[91].globalName, L"GEXPORT");
    EXPECT_STREQ(frame().commands.rows[18].localText, L"TESTPLOT");
    for (const Expect& e : rows) {
        SCOPED_TRACE(narrow(e.name));
        const CommandEntry* row = nullptr;
        for (const CommandEntry& r : frame().commands.rows)
            if (wcscmp(r.globalName, e.name) == 0) row = &r;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->flags, e.flags);
        EXPECT_STREQ(row->group, L"ZEL_");
        EXPECT_EQ(row->availability, 1);
    }
}

int g_bodyRow = -1;
int recordRow(int row) {
    g_bodyRow = row;
    return 1;
}

// Every handler runs its own row's body, standard, transparent and guarded rows alike.
TEST_F(Commands, HandlersRunTheirBodies) {
    start();
    struct Case {
        CommandListRow row;
        const wchar_t* command;
    };
    const Case cases[] = {{ROW_GTRACE, L"GTRACE"}, {ROW_GDESKEW, L"GDESKEW"}, {ROW_GCUT, L"GCUT"},
                          {ROW_REND, L"REND"},     {ROW_RMIDA, L"RMIDA"},     {ROW_RNONE, L"RNONE"},
                          {ROW_GSCAN, L"GSCAN"},   {ROW_GEXPORT, L"GEXPORT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.command));
        install(c.row, recordRow);
        g_bodyRow = -1;
        EXPECT_EQ(host->command(c.command), RTNORM);
        EXPECT_EQ(g_bodyRow, c.row);
        EXPECT_TRUE(activationOn());
        EXPECT_EQ(frame().activationLockDepth, 0);
    }
}

TEST_F(Commands, NotBuiltAndDisabledCommandsSaySo) {
    support.write("zelrast.cfg", "DISABLECOMMAND = gcut\n");
    start();
    host->command(L"GOSR"); // its listed body: a command this build does not hold
    EXPECT_NE(transcript().find("This command is not available yet."), std::string::npos);
    host->clearTranscript();
    install(ROW_GCUT, recordRow);
    g_bodyRow = -1;
    host->command(L"GCUT");
    EXPECT_EQ(g_bodyRow, -1);
    EXPECT_NE(transcript().find("This command is switched off in the configuration file."),
              std::string::npos)
        << transcript();
}

int g_lockDuringBody;
int askPoint(int) {
    g_lockDuringBody = !zcDocManagerPtr()->isDocumentActivationEnabled();
    zds_point p;
    zcedGetPoint(nullptr, L"Point: ", p);
    return 1;
}
int failingHostCommand() {
    throw 7;
}
// Runs a host command that fails inside the plug-in's command.
int runFailingCommand(int) {
    g_lockDuringBody = !zcDocManagerPtr()->isDocumentActivationEnabled();
    zcedCommand(RTSTR, L"TESTFAIL", RTNONE);
    return 1;
}

// Whether a command ends, is cancelled or fails, the lock it took is released.
TEST_F(Commands, ActivationLockReleasedAtEveryEnd) {
    start();
    ZcEdCommandStack* stack =
        ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
    ASSERT_EQ(stack->addCommand(L"TEST_", L"TESTFAIL", L"TESTFAIL", 0, failingHostCommand),
              Zcad::eOk);
    install(ROW_GCUT, askPoint);
    install(ROW_GCROP, runFailingCommand);
    struct Case {
        const char* name;
        const wchar_t* command;
        const wchar_t* answer;
    };
    const Case cases[] = {
        {"ended", L"GCUT", L"1,2\n"}, {"cancelled", L"GCUT", L"^C\n"}, {"failed", L"GCROP", L""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lockDuringBody = 0;
        host->feed(c.answer);
        host->command(c.command);
        EXPECT_EQ(g_lockDuringBody, 1);
        EXPECT_TRUE(activationOn());
        EXPECT_EQ(IsCommandActive(), 0);
        EXPECT_EQ(frame().activationLockDepth, 0);
    }
}

int throwingBody(int) {
    throw 7;
}
int g_invokeAnswer;
// Calls the plug-in's message-5 handling again while the LISP call that ran it is current.
int invokeOnce(int) {
    static bool inside = false;
    if (inside) return 1;
    inside = true;
    g_invokeAnswer = InvokeFunction();
    inside = false;
    return 1;
}
// The plug-in defines LISP functions while the host runs one of its commands.
int defineCodes(int) {
    zcedDefun(L"code5", 5);
    zcedDefun(L"code92", 92);
    return 1;
}

// A body that throws ends its command there: the exception goes to the debug log, the host sees
// the command end, the lock is released and the next command runs.
TEST_F(Commands, ExceptionInABodyStaysInThePlugIn) {
    SetDebugLogPath((support.path + "/debug.txt").c_str());
    start();
    install(ROW_GCROP, throwingBody);
    install(ROW_GCUT, recordRow);
    EXPECT_EQ(host->command(L"GCROP"), RTNORM);
    ASSERT_FALSE(host->commandLog().empty());
    EXPECT_EQ(host->commandLog().back().outcome, L"ended");
    EXPECT_TRUE(activationOn());
    EXPECT_EQ(IsCommandActive(), 0);
    std::ifstream log(support.path + "/debug.txt");
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "GCROP : Exception");
    g_bodyRow = -1;
    EXPECT_EQ(host->command(L"GCUT"), RTNORM);
    EXPECT_EQ(g_bodyRow, ROW_GCUT);
    SetDebugLogPath(nullptr);
}

// Message 5: a command code runs its handler and answers that the function ran; a code
// outside the table is refused.
TEST_F(Commands, InvokeFunctionAnswers) {
    start();
    install(ROW_GCUT, defineCodes);
    host->command(L"GCUT");
    install(ROW_GRASTER, invokeOnce);
    g_invokeAnswer = 0;
    host->lisp(L"(code5)");
    EXPECT_EQ(g_invokeAnswer, RSRSLT);
    EXPECT_EQ(InvokeFunction(), RTERROR); // no LISP call: code -1
}

// Lock and guard sequences, driven directly.
TEST_F(Commands, NestingGuardAndLockDepth) {
    start();
    ZcApDocManager* docs = zcDocManagerPtr();
    // A guarded command inside a modal one takes a second lock; the ends release in turn.
    CommandPrologue();
    EXPECT_EQ(IsCommandActive(), 1);
    EXPECT_EQ(CommandNestingGuard(), 1);
    EXPECT_EQ(frame().activationLockDepth, 2);
    CommandEpilogue();
    EXPECT_FALSE(docs->isDocumentActivationEnabled());
    EXPECT_EQ(IsCommandActive(), 1);
    CommandEpilogue();
    EXPECT_TRUE(docs->isDocumentActivationEnabled());
    EXPECT_EQ(IsCommandActive(), 0);

    // A nested guarded command is refused; its end only clears the refusal.
    EXPECT_EQ(CommandNestingGuard(), 1);
    host->clearTranscript();
    EXPECT_EQ(CommandNestingGuard(), 0);
    EXPECT_EQ(transcript(), "  " + narrow(GetPrompt(1031)) + "\n>>");
    CommandEpilogue();
    EXPECT_EQ(frame().guardedCommandActive, 1);
    EXPECT_FALSE(docs->isDocumentActivationEnabled());
    CommandEpilogue();
    EXPECT_EQ(frame().guardedCommandActive, 0);
    EXPECT_TRUE(docs->isDocumentActivationEnabled());

    // Activation switched off by someone else stays off after a guarded command...
    docs->disableDocumentActivation();
    EXPECT_EQ(CommandNestingGuard(), 1);
    EXPECT_EQ(frame().activationLockState, 2);
    CommandEpilogue();
    EXPECT_FALSE(docs->isDocumentActivationEnabled());
    // ...while a standard command switches it on first, so it is on at its end.
    CommandPrologue();
    EXPECT_EQ(frame().activationLockState, 1);
    CommandEpilogue();
    EXPECT_TRUE(docs->isDocumentActivationEnabled());
}

// A host command typed transparently inside a guarded command: the refusal path.
TEST_F(Commands, TransparentSnapInsideGuardedCommand) {
    start();
    install(ROW_GCELEV, askPoint);
    install(ROW_REND, recordRow);
    g_bodyRow = -1;
    host->feed(L"'REND\n1,1\n");
    host->command(L"GCELEV");
    EXPECT_EQ(g_bodyRow, -1);
    EXPECT_NE(transcript().find(narrow(GetPrompt(1031))), std::string::npos) << transcript();
    EXPECT_TRUE(activationOn());
    EXPECT_EQ(frame().guardedCommandActive, 0);
}

// A refused addition leaves no half-registered group; the next registration succeeds.
TEST_F(Commands, RefusedRegistrationRecovers) {
    loadTables();
    ZcEdCommandStack* stack =
        ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->addCommand(L"ZEL_", L"GLINE2", L"GLINE2", 0, CommandDisabledStub), Zcad::eOk);
    EXPECT_EQ(RegisterCommands(frame().commands.rows, kCommandCount), 0);
    EXPECT_EQ(frame().commandsRegistered, 0);
    EXPECT_NE(transcript().find("ERROR: the host refused the command GLINE2"), std::string::npos)
        << transcript();
    EXPECT_FALSE(host->commandRegistered(L"GTRACE"));
    EXPECT_FALSE(host->commandRegistered(L"GLINE2"));
    EXPECT_EQ(RegisterCommands(frame().commands.rows, kCommandCount), 1);
    EXPECT_EQ(frame().commandsRegistered, 1);
    EXPECT_TRUE(host->commandRegistered(L"GEXPORT"));
    UnregisterCommands();
    EXPECT_FALSE(host->commandRegistered(L"GEXPORT"));
}

TEST_F(Commands, LispFunctionCodes) {
    start();
    install(ROW_GCUT, defineCodes);
    host->command(L"GCUT");
    install(ROW_GRASTER, recordRow);
    g_bodyRow = -1;
    host->lisp(L"(code5)");
    EXPECT_EQ(g_bodyRow, ROW_GRASTER);
    g_bodyRow = -1;
    host->lisp(L"(code92)");
    EXPECT_EQ(g_bodyRow, -1);
}

} // namespace
