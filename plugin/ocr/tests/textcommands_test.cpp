// GTCONFIG and GTCONVRT against the real engine (what they asked of it read back from its
// journal), the pattern files the build makes, and the scripted settings library.
#include "commands/commandtable.h"
#include "commands/convertcommands.h"
#include "textfixture.h"
#include "frame/framestate.h"
#include "bridge/bridge.h"
#include "textrecog/textrecog.h"

#include <climits>

namespace {

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

class TextCommands : public TextSession {
  protected:
    void SetUp() override {
        TextSession::SetUp();
        std::ifstream in(supportFile("zeltext.pat"), std::ios::binary);
        std::ofstream(file("base.pat"), std::ios::binary) << in.rdbuf();
    }
    int config(const std::wstring& items) {
        host->feed(L"textsettings " + items + L" press ok\n");
        journal();
        int r = Cmd_GTCONFIG(*frame().curImage, 1);
        journal();
        return r;
    }
    std::wstring path(const std::wstring& items) const {
        std::wstring out = items;
        for (size_t at; (at = out.find(L"%D")) != std::wstring::npos;)
            out.replace(at, 2, widen(support.path));
        return out;
    }
};

// The first GTCONFIG: the configured files and the library's new trainable file opened, the
// unreadable one dropped with its message, training marks set, the orientations and the two
// listings of one dictionary handed to the engine; the second closes a removed file.
TEST_F(TextCommands, ConfigBringsTheEngineInLineWithTheList) {
    std::wstring words = widen(supportFile("zelwords.dic"));
    AddIcrFile(wfile("base.pat").c_str());
    AddIcrFile(makeFile("bad.pat", "not a pattern file").c_str());
    AddDictionaryFile(words.c_str());
    AddDictionaryFile(words.c_str());
    ASSERT_EQ(config(path(L"icr=+%D/train.pat:train wordcheckoff=0 orient=0,90")), 1)
        << narrow(host->transcript());
    EXPECT_EQ(values("aHandleICRInit.numOfOrients"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(values("orientations[1]"), (std::vector<std::string>{"90"}));
    EXPECT_EQ(values("aHandleICROpen.fileName"),
              (std::vector<std::string>{quoted(file("base.pat")), quoted(file("bad.pat")),
                                        quoted(file("train.pat"))}));
    EXPECT_EQ(values("aHandleICROpen.loadAnyFile"), std::vector<std::string>(3, "TRUE"));
    EXPECT_EQ(values("aHandleICRTrain.trainOn"), (std::vector<std::string>{"FALSE", "TRUE"}));
    EXPECT_EQ(countOp("REDIT_TEXT_ICR_CLOSE"), 0u);
    EXPECT_EQ(values("aHandleTextWordInit.dictCount"), (std::vector<std::string>{"2"}));
    std::string dic = quoted(supportFile("zelwords.dic"));
    EXPECT_EQ(values("aHandleTextWordInit.dictNameList[0]"), (std::vector<std::string>{dic}));
    EXPECT_EQ(values("aHandleTextWordInit.dictNameList[1]"), (std::vector<std::string>{dic}));
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_NE(boxTexts()[0].find(wfile("bad.pat")), std::wstring::npos);
    EXPECT_EQ(activeFlags(),
              (std::map<std::wstring, int>{{wfile("base.pat"), 0}, {wfile("train.pat"), 4}}));
    for (const IcrFileEntry& e : textRecog().activeIcr)
        EXPECT_GT(e.fileID, 0);
    EXPECT_TRUE(textRecog().configured);

    ASSERT_EQ(config(path(L"icr=-%D/base.pat savedict=1")), 1);
    EXPECT_EQ(values("aHandleICRTrain.trainOn"), (std::vector<std::string>{"FALSE", "TRUE"}));
    EXPECT_EQ(countOp("REDIT_TEXT_ICR_CLOSE"), 1u);
    EXPECT_EQ(countOp("REDIT_TEXT_ICR_OPEN"), 0u);
    EXPECT_EQ(countOp("REDIT_TEXT_WORD_SAVE"), 1u);
    EXPECT_EQ(activeFlags(), (std::map<std::wstring, int>{{wfile("train.pat"), 4}}));
}

// The ways GTCONFIG gives 0, and what GTCONVRT does then: an old host, a cancelled dialog (the
// record copied back all the same, nothing asked of the engine), no pattern file at all.  A
// dialog cancelled before any settings were made stops GTCONVRT with "The command is
// cancelled." (it once went on to read with no pattern file open: no text, no word).
TEST_F(TextCommands, ConfigRefusalsAndWhatConvertDoesThen) {
    struct Case {
        const char* name;
        int version;
        bool configuredFile;
        const wchar_t* answer;
        size_t dialogs;    // settings dialogs shown by GTCONFIG
        bool convertStops; // GTCONVRT stops with prompt 736
    };
    const Case cases[] = {
        {"host 11", 11, true, L"", 0, true},
        {"cancelled without files", 24, false, L"textsettings thresh=5 press cancel\n", 1, true},
        {"accepted without files", 24, false, L"textsettings press ok\n", 1, true},
        {"cancelled with a file", 24, true, L"textsettings cancel\n", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallTextRecognition(); // this subsystem's state afresh, the host's kept
        RunecvClearRecords();
        host->clearTranscript();
        frame().hostMajorVersion = c.version;
        ImageRecord& r = *frame().curImage;
        r.textRecogThreshold = 50;
        const double heights[8] = {0, 0.1, 0, 0.2, 0, 0, 0, 0};
        std::copy(heights, heights + 8, r.textHeights);
        if (c.configuredFile) AddIcrFile(wfile("base.pat").c_str());
        size_t boxes = host->messageBoxes().size();
        host->feed(c.answer);
        journal();
        EXPECT_EQ(Cmd_GTCONFIG(*frame().curImage, 1), 0);
        EXPECT_EQ(operations(), std::vector<std::string>{}) << "no engine call";
        EXPECT_EQ(RunecvRecords().size(), c.dialogs);
        if (c.dialogs) {
            // Copied back: the threshold as it went, the heights packed from the first.
            EXPECT_EQ(r.textRecogThreshold, 50);
            EXPECT_EQ(r.textHeights[0], 0.1);
            EXPECT_EQ(r.textHeights[1], 0.2);
            EXPECT_EQ(r.textHeights[3], 0);
        }
        // GTCONVRT configures again (the script has no answer now: Cancel).
        RunecvClearRecords();
        EXPECT_EQ(RunListedBody(ROW_GTCONVRT), 0);
        bool stopped = host->messageBoxes().size() == boxes + 1 &&
                       host->messageBoxes().back().text == GetPrompt(736);
        EXPECT_EQ(stopped, c.convertStops);
        EXPECT_EQ(RunecvRecords().size(), c.version > 11 ? 1u : 0u);
        if (!c.convertStops) { // an active list without a completed configuration stops
            EXPECT_EQ(host->transcript().find(GetPrompt(786)), std::wstring::npos)
                << narrow(host->transcript());
            EXPECT_NE(host->transcript().find(GetPrompt(1239)), std::wstring::npos)
                << narrow(host->transcript());
        }
    }
}

// All orientations off: the engine searches 0, the list stays empty, and GTCONVRT configures
// again (offering 0) before it selects anything.
TEST_F(TextCommands, AllOrientationsOff) {
    AddIcrFile(wfile("base.pat").c_str());
    ASSERT_EQ(config(L"orient="), 1);
    EXPECT_EQ(values("aHandleICRInit.numOfOrients"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(values("orientations[0]"), (std::vector<std::string>{"0"}));
    EXPECT_TRUE(textRecog().orientations.empty());

    planScan();
    activate(scan, width);
    host->feed(L"textsettings press ok\n^C\n");
    EXPECT_EQ(RunListedBody(ROW_GTCONVRT), 0); // the selection was cancelled
    ASSERT_EQ(RunecvRecords().size(), 2u);
    EXPECT_EQ(RunecvRecords()[1].shown[112], 1);
    EXPECT_EQ(textRecog().orientations, (std::vector<int16_t>{0}));
    journal();
    EXPECT_EQ(countOp("REDIT_TEXT_ICR_INIT"), 1u);
    EXPECT_EQ(countOp("REDIT_CONVERT_TEXT"), 0u);
    EXPECT_EQ(countOp("REDIT_CANCEL"), 1u);
}

// The touching references: loaded once a load, from the current folder at that moment.
TEST_F(TextCommands, TouchReferencesLoadedOnceFromTheCurrentFolder) {
    support.copySupport("zeltext.cfg");
    support.copySupport("zeltext.srf");
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(support.path.c_str()), 0);
    AddIcrFile(wfile("base.pat").c_str());
    EXPECT_EQ(config(L"touch=1"), 1);
    EXPECT_EQ(values("aHandleTextTouchInit.cfgFileName"),
              (std::vector<std::string>{"\"NULL\"", quoted(file("zeltext.cfg"))}));
    EXPECT_EQ(values("aHandleTextTouchInit.refFileName"),
              (std::vector<std::string>{"\"NULL\"", quoted(file("zeltext.srf"))}));
    ASSERT_EQ(chdir(before), 0);
    EXPECT_EQ(config(L"touch=1"), 1);
    EXPECT_EQ(countOp("REDIT_TEXT_TOUCH_INIT"), 0u);
}

// The text callback: one TEXT entity per non-empty string, on the current layer, its height
// snapped to the configured heights, its insertion point the pixel position in drawing units.
TEST_F(TextCommands, TextCallbackWritesTextEntities) {
    planScan();
    activate(scan, width); // 100 dpi, one drawing unit an inch
    ImageRecord& r = *frame().curImage;
    const double heights[8] = {0.1, 0.25, 0, 0, 0, 0, 0, 0};
    std::copy(heights, heights + 8, r.textHeights);
    char ab[] = "AB", empty[] = "", c[] = "C";
    char* strings[] = {ab, empty, c};
    double px[] = {11, 30, 22};
    double positions[] = {10, 80, 0, 0, 50, 20};
    session().vectorRun.outputLayer = L"NotThisOne";
    host->feed(L"^C\n"); // GTCONVRT stops at the selection, having cleared the layer
    RunListedBody(ROW_GTCONVRT);
    EXPECT_EQ(textrecog::callbackTextString(3, strings, px, positions, 90, 1), 1);
    std::vector<ZwEntityView> texts = host->entities(L"TEXT");
    ASSERT_EQ(texts.size(), 2u);
    struct Want {
        const wchar_t* text;
        double height, x, y;
    } want[] = {{L"AB", 0.1, 10, 80}, {L"C", 0.25, 50, 20}};
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const ZwEntityView& t = texts[i];
        EXPECT_EQ(t.group(1)->text, want[i].text);
        EXPECT_DOUBLE_EQ(t.group(40)->real, want[i].height);
        EXPECT_EQ(t.group(8)->text, L"0");
        GeoPoint p = {want[i].x, want[i].y};
        PixelToUcs(&p);
        ZcGePoint3d insertion = t.group(10)->point;
        EXPECT_NEAR(insertion.x, p.x, 1e-9);
        EXPECT_NEAR(insertion.y, p.y, 1e-9);
    }
}

} // namespace
