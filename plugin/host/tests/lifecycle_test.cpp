// The plug-in in the stand-in host: start-up, drawings loaded and closed, the failed
// start-up, save tracking and "lastsave", unload, exceptions at the entry.
#include "dxfnames.h"
#include "frame/framestate.h"
#include "frame/promptids.h"
#include "frame/utils.h"
#include "frametest.h"
#include "heap/privheap.h"
#include "hosttest.h"
#include "host/entry.h"
#include "host/savetrack.h"
#include "promptsrc.h"
#include "textrecog/textrecog.h"

namespace {

class Lifecycle : public FrameTest {
  protected:
    void attach() { attachPrepared(); }
    void supportFiles() { copyPluginSupport(); }
    // Nothing of the plug-in is left with the host.
    void expectNothingRegistered() {
        EXPECT_EQ(zcrxFindClass(L"Saver"), nullptr);
        EXPECT_FALSE(zcrxServiceIsRegistered(L"SAVER"));
        EXPECT_EQ(host->docReactorCount(), 0);
        EXPECT_EQ(host->editorReactorCount(), 0);
        EXPECT_FALSE(host->commandRegistered(L"GCUT"));
    }
    // How often the images were saved for a drawing save: each time the format's message says
    // so first.
    int imageSaves() const {
        const std::string t = transcript(), said = "Saving the modified images";
        int n = 0;
        for (size_t at = 0; (at = t.find(said, at)) != std::string::npos; at += said.size())
            ++n;
        return n;
    }
};

TEST_F(Lifecycle, ApiVersion) {
    EXPECT_EQ(zcrxGetApiVersion(), 0x7E50000);
}

TEST_F(Lifecycle, StartUpRegistersCommandsAndReactors) {
    supportFiles();
    attach();
    // The shipped prompt file names no companion module: nothing is loaded or reported.
    EXPECT_EQ(transcript().find("Unable to load"), std::string::npos) << transcript();
    EXPECT_NE(zcrxFindClass(L"Saver"), nullptr);
    EXPECT_TRUE(zcrxServiceIsRegistered(L"SAVER"));
    EXPECT_EQ(host->docReactorCount(), 1);
    EXPECT_FALSE(host->commandRegistered(L"GCUT"));
    ASSERT_TRUE(newInchDrawing());
    EXPECT_NE(transcript().find("ZelRX Loaded - MDE aware.\n"), std::string::npos);
    EXPECT_EQ(frame().hostMajorVersion, 24);
    EXPECT_EQ(host->editorReactorCount(), 1);
    EXPECT_TRUE(host->lispDefined(L"lastsave"));
    for (const CommandEntry& row : frame().commands.rows) {
        SCOPED_TRACE(narrow(row.globalName));
        EXPECT_TRUE(host->commandRegistered(row.globalName));
        std::wstring local = row.localText;
        if (local.compare(0, 2, L"C:") == 0) local = local.substr(2);
        EXPECT_TRUE(host->commandRegistered(local));
    }
    EXPECT_EQ(frame().commandsRegistered, 1);
    host->quit();
    expectNothingRegistered();
}

TEST_F(Lifecycle, SecondDrawingAndClosingTheLast) {
    supportFiles();
    attach();
    ASSERT_TRUE(newInchDrawing());
    ASSERT_TRUE(newInchDrawing());
    EXPECT_EQ(host->documentCount(), 2);
    EXPECT_FALSE(host->lispDefined(L"lastsave")); // only the drawing opened alone has it
    host->clearTranscript();
    ASSERT_TRUE(host->closeDrawing());
    EXPECT_NE(transcript().find("ZelRX Unloaded.\n"), std::string::npos);
    EXPECT_TRUE(host->commandRegistered(L"GCUT"));
    ASSERT_TRUE(host->closeDrawing());
    EXPECT_FALSE(host->commandRegistered(L"GCUT"));
    EXPECT_EQ(frame().commandsRegistered, 0);
    ASSERT_TRUE(newInchDrawing());
    EXPECT_TRUE(host->commandRegistered(L"GCUT"));
    EXPECT_TRUE(host->lispDefined(L"lastsave"));
}

struct FailedCase {
    const char* name;
    const char* corrupt; // file to break
    std::string bytes;   // its new content ("" = remove it)
    const char* message; // what start-up printed
    const char* notMessage;
};

TEST_F(Lifecycle, FailedStartUp) {
    const FailedCase cases[] = {
        {"dialog table missing", "kovadlg.pmt", "", "zel_FindFile() cannot find kovadlg.pmt.\n",
         "kova.pmt."},
        {"main table missing", "kova.pmt", "", "zel_FindFile() cannot find kova.pmt.\n", nullptr},
        {"main table corrupt", "kova.pmt", "|not a prompt file|",
         "ERROR: kova.pmt: Initialization of prompt table failed.\n", nullptr},
        // Tables that load but lack texts the frame reads (command names, keywords).
        {"main table short", "kova.pmt", encodePromptFile({"a", "b", "c"}, "short"),
         "ERROR: kova.pmt: the prompt table has 3 texts; the plug-in needs 1239.\n", nullptr},
        {"dialog table short", "kovadlg.pmt", encodePromptFile({"a"}, "short"),
         "ERROR: kovadlg.pmt: the prompt table has 1 texts; the plug-in needs 20.\n", nullptr},
    };
    for (const FailedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        supportFiles();
        std::string path = support.path + "/" + c.corrupt;
        if (c.bytes.empty())
            remove(path.c_str());
        else
            support.write(c.corrupt, c.bytes);
        testing::internal::CaptureStdout();
        attach();
        testing::internal::GetCapturedStdout();
        EXPECT_NE(transcript().find(c.message), std::string::npos) << transcript();
        if (c.notMessage) {
            EXPECT_EQ(transcript().find(c.notMessage), std::string::npos);
        }
        EXPECT_EQ(hostEntry().promptFileFailed, 1);
        host->clearTranscript();
        ASSERT_TRUE(newInchDrawing());
        EXPECT_NE(transcript().find("Prompt file error, zelrx240 must be reloaded.\n"),
                  std::string::npos);
        ASSERT_FALSE(host->messageBoxes().empty());
        EXPECT_EQ(host->messageBoxes().back().caption, L"ZELKovaline Alert");
        EXPECT_NE(host->messageBoxes().back().text.find(L"poweruser"), std::wstring::npos);
        EXPECT_FALSE(host->commandRegistered(L"GCUT"));
        EXPECT_FALSE(host->lispDefined(L"lastsave"));
        host->quit();
        expectNothingRegistered();
    }
}

TEST_F(Lifecycle, LastSaveAnswersTheVersionOfTheLastSave) {
    supportFiles();
    attach();
    ASSERT_TRUE(newInchDrawing());
    EXPECT_EQ(host->lisp(L"(lastsave)"), L"0");
    ASSERT_TRUE(host->save(widen(support.path + "/a.dxf"), ZcApDocument::k2004_dxf));
    EXPECT_EQ(host->lisp(L"(lastsave)"), L"1018");
    for (const std::wstring& key : host->namedObjectKeys())
        EXPECT_NE(key, L"SAVER");
    ASSERT_TRUE(host->save(widen(support.path + "/b.dxf"), ZcApDocument::k2010_dxf));
    EXPECT_EQ(host->lisp(L"(lastsave)"), L"1024");
    host->sendAppMessage(ZcRx::kSaveMsg);
    EXPECT_EQ(host->lisp(L"(lastsave)"), L"0");
}

// A save that fails saves no images, leaves "lastsave" as the last save left it and no
// marker object behind.
TEST_F(Lifecycle, AFailedSaveSavesNoImagesAndKeepsTheLastSave) {
    supportFiles();
    attach();
    ASSERT_TRUE(newInchDrawing());
    ASSERT_TRUE(host->save(widen(support.path + "/a.dxf"), ZcApDocument::k2004_dxf));
    host->clearTranscript();
    std::wstring bad = widen(support.path + "/nosuch/b.dxf");
    EXPECT_EQ(host->run(L"save " + bad + L" version 49\n"), 1);
    EXPECT_EQ(host->commandLog().back().outcome, L"failed");
    EXPECT_EQ(imageSaves(), 0) << transcript();
    EXPECT_EQ(host->lisp(L"(lastsave)"), L"1018");
    for (const std::wstring& key : host->namedObjectKeys())
        EXPECT_NE(key, L"SAVER");
    // The same for a save inside another command, which saves images only once it completed.
    host->command(L"GTRACE");
    hostEntry().saveWatch->beginSave(host->database(), bad.c_str());
    hostEntry().saveWatch->abortSave(host->database());
    EXPECT_EQ(imageSaves(), 0);
}

// A registration the host refuses in part is said, and the plug-in does not claim to be
// loaded; the next first drawing tries again.
TEST_F(Lifecycle, RefusedRegistrationIsReported) {
    supportFiles();
    attach();
    auto* stack = ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
    ASSERT_EQ(stack->addCommand(L"ZEL_", L"GCUT", L"TAKEN", 0, CommandDisabledStub), Zcad::eOk);
    ASSERT_TRUE(newInchDrawing());
    EXPECT_NE(transcript().find("ERROR: the host refused the command GCUT"), std::string::npos)
        << transcript();
    EXPECT_EQ(transcript().find("ZelRX Loaded"), std::string::npos);
    EXPECT_FALSE(host->commandRegistered(L"GTRACE"));
    ASSERT_TRUE(host->closeDrawing());
    ASSERT_TRUE(newInchDrawing());
    EXPECT_NE(transcript().find("ZelRX Loaded - MDE aware."), std::string::npos);
    EXPECT_TRUE(host->commandRegistered(L"GTRACE"));
}

// Unloaded while a drawing is open, the plug-in takes its commands and "lastsave" away.
TEST_F(Lifecycle, UnloadWithADrawingOpen) {
    supportFiles();
    attach();
    ASSERT_TRUE(newInchDrawing());
    ASSERT_TRUE(host->commandRegistered(L"GCUT"));
    host->unloadPlugins();
    EXPECT_FALSE(host->commandRegistered(L"GCUT"));
    EXPECT_FALSE(host->lispDefined(L"lastsave"));
    expectNothingRegistered();
}

TEST_F(Lifecycle, ImagesAreSavedOnceAfterAnExplicitSave) {
    supportFiles();
    attach();
    ASSERT_TRUE(newInchDrawing());
    host->clearTranscript();
    host->run(L"save " + widen(support.path) + L"/c.dxf version 13\n");
    EXPECT_EQ(imageSaves(), 1);
    EXPECT_NE(transcript().find(narrow(GetPrompt(1026))), std::string::npos) << transcript();
    // Automatic saves save no images but still plant and remove the marker.
    host->command(L"GTRACE"); // any command other than a save
    hostEntry().saveWatch->beginSave(host->database(), L"/tmp/auto.ZS$");
    bool planted = false;
    for (const std::wstring& key : host->namedObjectKeys())
        planted |= key == L"SAVER";
    EXPECT_TRUE(planted);
    hostEntry().saveWatch->saveComplete(host->database(), L"/tmp/auto.zs$");
    EXPECT_EQ(imageSaves(), 1);
    for (const std::wstring& key : host->namedObjectKeys())
        EXPECT_NE(key, L"SAVER");
    // A save inside another command saves them once it completed; none without an extension.
    hostEntry().saveWatch->beginSave(host->database(), L"/tmp/inner.dxf");
    EXPECT_EQ(imageSaves(), 1);
    hostEntry().saveWatch->saveComplete(host->database(), L"/tmp/inner.dxf");
    EXPECT_EQ(imageSaves(), 2);
    hostEntry().saveWatch->beginSave(host->database(), L"/tmp/noextension");
    hostEntry().saveWatch->saveComplete(host->database(), L"/tmp/noextension");
    EXPECT_EQ(imageSaves(), 2);
}

int defineCode5(int) {
    zcedDefun(L"code5", 5);
    return 1;
}
int throwingHandler() {
    throw 1;
}

// What the handling of a message throws (here message 5, a LISP call whose handler throws
// past the command's own guard) goes to the debug log; the entry answers and later messages
// are handled.
TEST_F(Lifecycle, ExceptionAtTheEntryIsLoggedAndLaterMessagesWork) {
    supportFiles();
    SetDebugLogPath((support.path + "/debug.txt").c_str());
    attach();
    useBodyDoubles();
    ASSERT_TRUE(newInchDrawing());
    g_bodyDoubles[ROW_GCUT] = defineCode5;
    host->command(L"GCUT");
    frame().commands.rows[5].handler = throwingHandler;
    host->lisp(L"(code5)");
    std::ifstream log(support.path + "/debug.txt");
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "mesg:  : Exception");
    EXPECT_TRUE(host->commandRegistered(L"GCUT"));
    host->clearTranscript();
    ASSERT_TRUE(host->closeDrawing());
    EXPECT_NE(transcript().find("ZelRX Unloaded."), std::string::npos);
    SetDebugLogPath(nullptr);
}

// The configuration's text keys reach text recognition at start-up, and again with every read
// when another document becomes current.
TEST_F(Lifecycle, TextKeysOfTheConfigurationReachRecognition) {
    supportFiles();
    support.write("a.pat", "x");
    support.write("zelrast.cfg", "TEXTAMBIGUOUS = o0\nTEXTICRFILE = a.pat\nDICTIONARYFILE = "
                                 "a.pat\nTEXTICRFILE = missing.pat\n");
    attach();
    EXPECT_EQ(std::wstring(textRecog().ambiguous[0]), L"o0");
    ASSERT_EQ(textRecog().configuredIcr.size(), 1u);
    EXPECT_EQ(narrow(textRecog().configuredIcr[0].name), support.path + "/a.pat");
    ASSERT_EQ(textRecog().dictionaries.size(), 1u);
    ASSERT_TRUE(newInchDrawing());
    ASSERT_TRUE(newInchDrawing());
    const size_t dictionaries = textRecog().dictionaries.size();
    ASSERT_TRUE(host->activateDocument(0));
    EXPECT_EQ(textRecog().dictionaries.size(), dictionaries + 1);
    EXPECT_EQ(textRecog().configuredIcr.size(), 1u); // listed once however often it is read
}

TEST_F(Lifecycle, DialogModeNeedsVersionAndSwitch) {
    supportFiles();
    attach();
    EXPECT_EQ(IsDialogMode(), 0); // version not read yet
    ASSERT_TRUE(newInchDrawing());
    host->setSysvar(L"CMDDIA", L"1");
    EXPECT_EQ(IsDialogMode(), 1);
    host->setSysvar(L"CMDDIA", L"0");
    host->setSysvar(L"FILEDIA", L"1");
    EXPECT_EQ(IsDialogMode(), 0);
    EXPECT_EQ(frame().dialogSwitches, 2);
}

void appNameChanged(const ZcRxClass*, wchar_t*&, int) {}

TEST_F(Lifecycle, SaverClassCarriesTheGivenCallback) {
    RegisterSaverClassWithCallback(appNameChanged);
    ZcRxClass* cls = zcrxFindClass(L"Saver");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls, hostEntry().saverClass);
    EXPECT_EQ(cls->appNameCallbackPtr(), &appNameChanged);
    EXPECT_EQ(cls->dwgVersion(), 1);
    EXPECT_EQ(cls->maintenanceVersion(), 1);
    EXPECT_STREQ(cls->dxfName(), L"SAVER");
    EXPECT_STREQ(cls->appName(), L"\"\"");
    EXPECT_EQ(cls->proxyFlags(), 1024);
    RegisterSaverClass(); // the same class is already known: nothing changes
    EXPECT_EQ(zcrxFindClass(L"Saver"), cls);
    EXPECT_EQ(cls->appNameCallbackPtr(), &appNameChanged);
    deleteZcRxClass(cls);
    hostEntry().saverClass = nullptr;

    RegisterSaverClass();
    ASSERT_NE(hostEntry().saverClass, nullptr);
    EXPECT_EQ(hostEntry().saverClass->appNameCallbackPtr(), nullptr);
    deleteZcRxClass(hostEntry().saverClass);
    hostEntry().saverClass = nullptr;
}

TEST_F(Lifecycle, SaverClassOfAnotherModuleEndsTheHost) {
    ZcRxClass* foreign = newZcRxClass(L"Saver", kDxfObjectClass);
    ZcRxClass* ours = newZcRxClass(L"OtherSaver", kDxfObjectClass);
    hostEntry().saverClass = ours;
    EXPECT_THROW(RegisterSaverClassWithCallback(appNameChanged), ZwHostAbort);
    EXPECT_EQ(zcrxFindClass(L"Saver"), foreign);
    deleteZcRxClass(foreign);
    deleteZcRxClass(ours);
    hostEntry().saverClass = nullptr;
}

// A main table whose only text is entry `index`.
PromptTable* tableWith(int index, const wchar_t* text) {
    PromptTable* table = (PromptTable*)memCalloc(sizeof(PromptTable));
    table->count = index + 1;
    table->items = (wchar_t**)memCalloc(((size_t)index + 2) * sizeof(wchar_t*));
    table->items[index] = (wchar_t*)memAlloc((wcslen(text) + 1) * sizeof(wchar_t));
    wcscpy(table->items[index], text);
    return table;
}

// The switches named by the shipped prompt file, set through the host.
TEST_F(Lifecycle, HostSwitchesNamedByTheShippedPrompts) {
    loadTables();
    EXPECT_EQ(host->sysvar(L"PROXYNOTICE"), L"1");
    TurnOffProxyNotice();
    EXPECT_EQ(host->sysvar(L"PROXYNOTICE"), L"0");
    host->setSysvar(L"EXPERT", L"2");
    EXPECT_EQ(ExchangeExpertLevel(5), 2);
    EXPECT_EQ(ExchangeExpertLevel(0), 5);
    EXPECT_EQ(host->sysvar(L"EXPERT"), L"0");

    // An unknown name changes nothing and fails quietly.
    host->setSysvar(L"PROXYNOTICE", L"1");
    FreePromptTable(frame().promptTable);
    frame().promptTable = tableWith(kPromptProxyNoticeVar, L"NOSUCHVAR");
    TurnOffProxyNotice();
    EXPECT_EQ(host->sysvar(L"PROXYNOTICE"), L"1");
    EXPECT_EQ(host->sysvar(L"NOSUCHVAR"), L"");
}

// A reset gives what a fresh load gives, also for the state that no start-up step sets, and
// runs the installers again.
TEST_F(Lifecycle, ResetGivesAFreshLoadAndInstallsAgain) {
    supportFiles();
    attach();
    ASSERT_TRUE(newInchDrawing());
    frame().gapJump = 3;
    frame().keepVectors = 0;
    wcscpy(frame().hatchLayerName, L"H");
    wcscpy(frame().linestyleLayerName, L"L");
    frame().textConfig.icrFiles = {L"/nowhere/a.pat"};
    hostEntry().closingWithoutDialog = 1;
    SetViewScaleOrigin(2, GeoPoint{3, 4});
    frame().tempImageCounter = 77;
    SetDebugLogPath("/nowhere/debug.txt");
    ImageRecord other = frame().imageTemplate;
    other.extensionList = nullptr;
    frame().curImage = &other;
    useBodyDoubles();
    ASSERT_NE(frame().keywords.colors[0].name, nullptr);
    host->quit();
    PluginResetState();

    EXPECT_EQ(frame().gapJump, 18);
    EXPECT_EQ(frame().keepVectors, 1);
    EXPECT_STREQ(frame().hatchLayerName, L"ZelHatches");
    EXPECT_STREQ(frame().linestyleLayerName, L"ZelLinestyles");
    EXPECT_TRUE(frame().textConfig.icrFiles.empty());
    EXPECT_EQ(frame().viewScale, 0);
    EXPECT_EQ(frame().viewOrigin.x, 0);
    EXPECT_EQ(frame().tempImageCounter, 1);
    EXPECT_STREQ(frame().debugLogPath, "");
    EXPECT_EQ(frame().curImage, &frame().imageTemplate);
    EXPECT_EQ(frame().imageTemplate.dpi, 0);
    EXPECT_EQ(frame().imageTemplate.extensionList, nullptr);
    EXPECT_EQ(frame().promptTable, nullptr);
    EXPECT_EQ(frame().keywords.colors[0].name, nullptr); // never left pointing into a freed table
    EXPECT_EQ(frame().keywords.selectionOptions[31].value, 19);
    EXPECT_EQ(frame().commands.rows[0].localText, nullptr);
    EXPECT_EQ(frame().commandsRegistered, 0);
    EXPECT_EQ(hostEntry().saveWatch, nullptr);
    EXPECT_EQ(hostEntry().closingWithoutDialog, 0);
    // The installers put the plug-in's own handlers back in every row.
    for (int row = 0; row < kCommandCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_NE(frame().commands.rows[row].handler, nullptr);
        EXPECT_NE(frame().commands.rows[row].handler,
                  CommandHandlers<runDoubleOrListed>::rows[row]);
    }
}

} // namespace
