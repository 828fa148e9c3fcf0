// The verify callbacks over the word verification dialog (answered from the script), and the
// texts the dialog libraries ask for by id.
#include "textfixture.h"
#include "zwdialogs.h"
#include "textrecog/textrecog.h"

#include <climits>
#include <set>

namespace {

class TextVerify : public TextSession {
  protected:
    void SetUp() override {
        TextSession::SetUp();
        planScan();
        activate(scan, width, 200); // a pixel is 0.005 drawing units
        zwClearDialogRecords();
    }
    std::wstring field(int id) const {
        const ZwControlView* c = zwResourceDialogRecords().back().control(id);
        return c ? c->text : L"(none)";
    }
};

// Every pair gives its dialog prompt, the first match wins (no id twice), the shared prompts
// are shared, and an id of no pair gives null.
TEST_F(TextVerify, TextIdTable) {
    std::set<int> ids;
    for (const TextIdPair& p : kTextIdPairs) {
        SCOPED_TRACE(p.id);
        EXPECT_TRUE(ids.insert(p.id).second);
        EXPECT_EQ(PluginTextId(p.id), GetDlgPrompt(p.prompt));
        EXPECT_NE(PluginTextId(p.id)[0], 0) << "prompt " << p.prompt << " has a text";
    }
    const std::pair<int, int> shared[] = {{3022, 3003}, {3023, 3004}, {3028, 3006},
                                          {3029, 3007}, {3030, 3008}, {3031, 3009}};
    for (auto [id, same] : shared)
        EXPECT_EQ(PluginTextId(id), PluginTextId(same)) << id;
    const std::pair<int, int> spots[] = {{102, 37},   {1, 51},     {2, 52},    {3008, 64},
                                         {3007, 65},  {3032, 84},  {3038, 92}, {3042, 90},
                                         {3067, 118}, {3068, 178}, {3070, 180}};
    for (auto [id, prompt] : spots)
        EXPECT_EQ(PluginTextId(id), GetDlgPrompt(prompt)) << id;
    for (int id : {0, 3, 101, 103, 1010, 1017, 1074, 3000, 3071, -1, INT_MAX, INT_MIN})
        EXPECT_EQ(PluginTextId(id), nullptr) << id;
}

// A doubtful character: the label's 8 bytes (no closing zero needed), the size in drawing units
// in the dialog and back in pixels, the dialog's answer and what comes back in the label.
TEST_F(TextVerify, CharacterDialog) {
    struct Case {
        const char* name;
        const char* label; // 8 bytes
        const wchar_t* answer;
        int result;
        const char* after; // 8 bytes
        double sizeAfter;
        const wchar_t* field; // the text field as the dialog ended
        const wchar_t* sizeField;
    };
    const Case cases[] = {
        {"ok unchanged", "A\0\0\0\0\0\0\0", L"mfc 102 ok\n", 1, "A\0\0\0\0\0\0\0", 20, L"A",
         L"0.100000"},
        {"ok changed", "A\0\0\0\0\0\0\0", L"mfc 102 set 1000 Bc ok\n", 1, "Bc\0\0\0\0\0\0", 20,
         L"Bc", L"0.100000"},
        {"full label", "ABCDEFGH", L"mfc 102 ok\n", 1, "ABCDEFGH", 20, L"ABCDEFGH", L"0.100000"},
        {"size changed", "A\0\0\0\0\0\0\0", L"mfc 102 set 1001 0.2 ok\n", 1, "A\0\0\0\0\0\0\0", 40,
         L"A", L"0.2"},
        {"ignore", "A\0\0\0\0\0\0\0", L"mfc 102 click 1009\n", -1, "A\0\0\0\0\0\0\0", 20, L"A",
         L"0.100000"},
        {"cancel", "A\0\0\0\0\0\0\0", L"mfc 102 cancel\n", 0, "A\0\0\0\0\0\0\0", 20, L"A",
         L"0.100000"},
        {"too long to go back", "A\0\0\0\0\0\0\0",
         L"mfc 102 set 1000 \u00c4\u00c4\u00c4\u00c4\u00c4 ok\n", 0, "A\0\0\0\0\0\0\0", 20,
         L"\u00c4\u00c4\u00c4\u00c4\u00c4", L"0.100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->clearTranscript();
        char label[8];
        std::memcpy(label, c.label, 8);
        double size = 20, orientation = 90;
        int train = 0;
        host->feed(c.answer);
        int result = PluginTextVerify(0, label, 8, &size, &orientation, 77, ocrPreviewPoints,
                                      ocrPreviewPoints, &train);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(label, 8), std::string(c.after, 8));
        EXPECT_NEAR(size, c.sizeAfter, 1e-9);
        ASSERT_FALSE(zwResourceDialogRecords().empty());
        EXPECT_EQ(field(1000), c.field);
        EXPECT_EQ(field(1001), c.sizeField) << "drawing units";
        bool refused = c.result == 0 && std::string(c.name) != "cancel";
        EXPECT_EQ(host->transcript().find(L"Cannot convert the text") != std::wstring::npos,
                  refused);
    }
}

// The button mode goes to the dialog: training shows "Store" on OK.
TEST_F(TextVerify, ButtonModeOfTheCharacterDialog) {
    for (int mode : {0, 1}) {
        textRecog().buttonMode = mode;
        char label[8] = {'x'};
        double size = 10, orientation = 0;
        int train = 1;
        host->feed(L"mfc 102 ok\n");
        PluginTextVerify(0, label, 8, &size, &orientation, 50, ocrPreviewPoints, nullptr, &train);
        EXPECT_EQ(field(1), GetDlgPrompt(mode ? 46 : 51)) << mode;
    }
}

// A doubtful word: the proposal shown with its length as the size, Ignore handing the proposal
// back untrained, an unedited OK copying the dialog's text, kind 2 (no training question) when
// there is no training dictionary.
TEST_F(TextVerify, WordDialog) {
    struct Case {
        const char* name;
        int trainIn;
        const wchar_t* answer;
        int result;
        const char* out;
        int trainOut;
        bool questionShown;
    };
    const Case cases[] = {
        {"ignore", 1, L"mfc 102 click 1009\n", -1, "VALVE", 0, true},
        {"ok unedited", 1, L"mfc 102 ok\n", 1, "VALVE", 1, true},
        {"ok edited", 1, L"mfc 102 set 1000 VALUE ok\n", 1, "VALUE", 1, true},
        {"cancel", 1, L"mfc 102 cancel\n", 0, "VALVE", 0, true},
        {"no training dictionary", 0, L"mfc 102 ok\n", 1, "VALVE", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char proposal[80] = "VALVE", out[80];
        std::memset(out, '#', sizeof out);
        double orientation = 0;
        int train = c.trainIn;
        host->feed(c.answer);
        int result = PluginWordVerify("VALV3", "VALVE", proposal, out, 80, &orientation, 64,
                                      ocrPreviewPoints, ocrPreviewPoints, &train);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(out), c.out);
        EXPECT_EQ(train, c.trainOut);
        EXPECT_EQ(field(1001).substr(0, 8), L"5.000000");
        EXPECT_EQ(field(1011), L"64");
        EXPECT_EQ(zwResourceDialogRecords().back().control(1022)->visible, c.questionShown);
    }
}

// The size field counts characters, not bytes; null cells are left to the dialog.
TEST_F(TextVerify, WordSizeInCharactersAndNullCells) {
    char proposal[80] = "\xc3\x98"
                        "10",
         out[80] = "";
    int train = 1;
    host->feed(L"mfc 102 ok\n");
    EXPECT_EQ(
        PluginWordVerify("", "", proposal, out, 80, nullptr, 50, ocrPreviewPoints, nullptr, &train),
        1);
    EXPECT_EQ(field(1000), L"\u00d810");
    EXPECT_EQ(field(1001), L"3.000000");
    EXPECT_EQ(std::string(out), proposal);
    char label[8] = {'A'};
    host->feed(L"mfc 102 ok\nmfc 102 ok\n");
    EXPECT_EQ(
        PluginTextVerify(0, label, 8, nullptr, nullptr, 50, ocrPreviewPoints, nullptr, nullptr), 1);
    EXPECT_EQ(PluginWordVerify("", "", proposal, nullptr, 80, nullptr, 50, ocrPreviewPoints,
                               nullptr, nullptr),
              1);
}

// A text that cannot be made into the dialog's text (here: no memory for it): engine message
// 27, and Cancel without a dialog.
TEST_F(TextVerify, TextThatCannotBeShownCancels) {
    char label[8] = {'A'}, proposal[80] = "WORD", out[80] = "";
    double size = 20, orientation = 0;
    int train = 1;
    heapFailAfter(1);
    EXPECT_EQ(PluginTextVerify(0, label, 8, &size, &orientation, 50, nullptr, nullptr, &train), 0);
    EXPECT_DOUBLE_EQ(size, 20);
    heapFailAfter(1);
    EXPECT_EQ(
        PluginWordVerify("", "", proposal, out, 80, &orientation, 50, nullptr, nullptr, &train), 0);
    heapFailAfter(0);
    EXPECT_TRUE(zwResourceDialogRecords().empty());
    std::wstring t = host->transcript();
    size_t first = t.find(GetPrompt(27));
    ASSERT_NE(first, std::wstring::npos) << narrow(t);
    EXPECT_NE(t.find(GetPrompt(27), first + 1), std::wstring::npos) << narrow(t);
}

} // namespace
