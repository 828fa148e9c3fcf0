// The training review: GTRAIN's options dialog and its list editors (answered from the
// script), its refusals, and the review of a trainable pattern file through the engine and the
// character verification dialog, read back from the saved file.
#include "textfixture.h"
#include "zwdialogs.h"

#include "bridge/bridge.h"
#include "icr.h"
#include "interact/cadservices.h"
#include "frame/framestate.h"
#include "textrecog/textrecog.h"

#include <fstream>

namespace {

struct Pattern {
    std::string id;
    int16_t orient, size;
    bool operator==(const Pattern&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pattern& p) {
    return os << p.id << "/" << p.orient << "/" << p.size;
}

void putWord(std::string& s, int v) {
    s += char((v >> 8) & 0xff);
    s += char(v & 0xff);
}

int wordAt(const std::string& s, size_t at) {
    return int16_t((uint8_t(s[at]) << 8) | uint8_t(s[at + 1]));
}

// A pattern file of the records in file order (the engine holds them reversed).
std::string patternFileBytes(const std::vector<Pattern>& patterns) {
    std::string s;
    for (int w : {0x4000, 2, 0, 1, 20, 20, 0, 0, 0, 0})
        putWord(s, w);
    int n = 0;
    for (const Pattern& p : patterns) {
        std::string id = p.id;
        id.resize(ICR_ID_BYTES, '\0');
        s += id;
        for (int w : {int(p.orient), int(p.size), 0, int(p.size)})
            putWord(s, w);
        std::string cells(ICR_CELLS, '\0');
        cells[size_t(21 * n++)] = char(255);
        s += cells;
    }
    return s;
}

std::vector<Pattern> patternsIn(const std::string& bytes) {
    std::vector<Pattern> out;
    for (size_t at = 20; at + ICR_RECORD_BYTES <= bytes.size(); at += ICR_RECORD_BYTES)
        out.push_back({std::string(bytes.c_str() + at, strnlen(bytes.c_str() + at, 8)),
                       int16_t(wordAt(bytes, at + 8)), int16_t(wordAt(bytes, at + 10))});
    return out;
}

std::vector<std::wstring> wideList(wchar_t** list, int count) {
    std::vector<std::wstring> out;
    for (int i = 0; list && i < count; i++)
        out.push_back(list[i]);
    return out;
}

class TextTrain : public TextSession {
  protected:
    void SetUp() override {
        TextSession::SetUp();
        zwClearDialogRecords();
    }
    // The options dialog with the script's answers.
    int runOptions(const std::wstring& script) {
        host->feed(script);
        return RunTextTrainDialog(GetDclFileId(), &ok, &numOrients, &orients, &numChars, &chars);
    }
    const ZwDclDialogRecord* lastDcl(const wchar_t* name) const {
        const ZwDclDialogRecord* found = nullptr;
        for (const ZwDclDialogRecord& r : zwDclDialogRecords())
            if (r.name == name) found = &r;
        return found;
    }
    // A trainable pattern file of the patterns, configured through GTCONFIG.
    void configureTrainable(const std::vector<Pattern>& patterns) {
        support.write("train.pat", patternFileBytes(patterns));
        host->feed(L"textsettings icr=+" + wfile("train.pat") +
                   L":train orient=0,90,180,270 press ok\n");
        ASSERT_EQ(Cmd_GTCONFIG(*frame().curImage, 1), 1) << narrow(host->transcript());
    }
    int ok = -1, numOrients = -1, numChars = -1;
    short* orients = nullptr;
    wchar_t** chars = nullptr;
};

// The options dialog and its list editors: what each script hands out, and what the lists
// then hold.
TEST_F(TextTrain, OptionsDialogListsAndToggles) {
    struct Case {
        const char* name;
        const wchar_t* script;
        int result;
        std::vector<short> orients;
        std::vector<std::wstring> chars;
        std::vector<std::wstring> orientList, charList; // "listSearchOrient", "listSearchChars"
    };
    const Case cases[] = {
        {"both toggles off", L"dialog textTrain press accept\n", 1, {}, {}, {}, {}},
        {"cancel", L"dialog cancel\n", 0, {}, {}, {}, {}},
        {"orientations, a duplicate after formatting",
         L"dialog textTrain press toggleOrient press buttonEditOrientList press accept\n"
         L"dialog TextTrainOrient set editSearchOrient=-90 press buttonAddOrient "
         L"set editSearchOrient=450 press editSearchOrient set editSearchOrient=0 "
         L"press buttonAddOrient set editSearchOrient=-90.001 press buttonAddOrient "
         L"set editSearchOrient=-720 press buttonAddOrient press accept\n",
         1,
         {270, 90, 0, 0},
         {},
         {L"-90.00", L"450.00", L"0.00", L"-720.00"},
         {}},
        {"an 11th orientation and a text that is no number",
         L"dialog textTrain press toggleOrient press buttonEditOrientList press accept\n"
         L"dialog TextTrainOrient "
         L"set editSearchOrient=1 press buttonAddOrient set editSearchOrient=2 press "
         L"buttonAddOrient "
         L"set editSearchOrient=3 press buttonAddOrient set editSearchOrient=4 press "
         L"buttonAddOrient "
         L"set editSearchOrient=5 press buttonAddOrient set editSearchOrient=6 press "
         L"buttonAddOrient "
         L"set editSearchOrient=7 press buttonAddOrient set editSearchOrient=8 press "
         L"buttonAddOrient "
         L"set editSearchOrient=nan press buttonAddOrient "
         L"set editSearchOrient=9 press buttonAddOrient set editSearchOrient=10 press "
         L"buttonAddOrient "
         L"set editSearchOrient=11 press buttonAddOrient press accept\n",
         1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {},
         {L"1.00", L"2.00", L"3.00", L"4.00", L"5.00", L"6.00", L"7.00", L"8.00", L"9.00",
          L"10.00"},
         {}},
        {"labels cut to 8, a duplicate, delete one",
         L"dialog textTrain press toggleCharacters press buttonEditCharList press accept\n"
         L"dialog TextTrainChars set editSearchChar=ABCDEFGHIJ press buttonAddChar "
         L"set editSearchChar=x press buttonAddChar set editSearchChar=ABCDEFGHZ "
         L"press editSearchChar set editSearchChar=y press buttonAddChar "
         L"set listChars=1 press buttonDeleteChar press accept\n",
         1,
         {},
         {L"ABCDEFGH", L"y"},
         {},
         {L"ABCDEFGH", L"y"}},
        {"a 16th label",
         L"dialog textTrain press toggleCharacters press buttonEditCharList press accept\n"
         L"dialog TextTrainChars "
         L"set editSearchChar=a press buttonAddChar set editSearchChar=b press buttonAddChar "
         L"set editSearchChar=c press buttonAddChar set editSearchChar=d press buttonAddChar "
         L"set editSearchChar=e press buttonAddChar set editSearchChar=f press buttonAddChar "
         L"set editSearchChar=g press buttonAddChar set editSearchChar=h press buttonAddChar "
         L"set editSearchChar=i press buttonAddChar set editSearchChar=j press buttonAddChar "
         L"set editSearchChar=k press buttonAddChar set editSearchChar=l press buttonAddChar "
         L"set editSearchChar=m press buttonAddChar set editSearchChar=n press buttonAddChar "
         L"set editSearchChar=o press buttonAddChar set editSearchChar=p press buttonAddChar "
         L"press accept\n",
         1,
         {},
         {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j", L"k", L"l", L"m", L"n", L"o"},
         {},
         {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j", L"k", L"l", L"m", L"n",
          L"o"}},
        {"a listed label with its toggle off",
         L"dialog textTrain press toggleCharacters press buttonEditCharList press "
         L"toggleCharacters press accept\n"
         L"dialog TextTrainChars set editSearchChar=q press buttonAddChar press accept\n",
         1,
         {},
         {},
         {},
         {L"q"}},
        {"delete all, toggle on with an empty list",
         L"dialog textTrain press toggleCharacters press buttonEditCharList press accept\n"
         L"dialog TextTrainChars set editSearchChar=q press buttonAddChar "
         L"press buttonDeleteAllChar press accept\n",
         1,
         {},
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallTextRecognition(); // the options as a fresh load has them
        zwClearDialogRecords();
        EXPECT_EQ(runOptions(c.script), c.result) << narrow(host->transcript());
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ(std::vector<short>(orients, orients + numOrients), c.orients);
        EXPECT_EQ(wideList(chars, numChars), c.chars);
        EXPECT_EQ(orients == nullptr, c.orients.empty());
        EXPECT_EQ(zwDialogErrors(), std::vector<std::wstring>{});
        if (c.result) {
            const ZwDclDialogRecord* r = lastDcl(L"textTrain");
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->lists.at(L"listSearchOrient"), c.orientList);
            EXPECT_EQ(r->lists.at(L"listSearchChars"), c.charList);
        }
    }
}

// The editors' modes: the delete buttons disabled on an empty list, each list and its edit
// button following its toggle; and the three dialogs open where OK last closed them.
TEST_F(TextTrain, ModesAndRememberedPositions) {
    EXPECT_EQ(runOptions(L"dialog textTrain press toggleOrient press buttonEditOrientList "
                         L"move 30,40 press accept\n"
                         L"dialog TextTrainOrient move 50,60 press accept\n"),
              1);
    const ZwDclDialogRecord* editor = lastDcl(L"TextTrainOrient");
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->enabled.at(L"buttonDeleteOrient"));
    EXPECT_FALSE(editor->enabled.at(L"buttonDeleteAllOrient"));
    const ZwDclDialogRecord* options = lastDcl(L"textTrain");
    EXPECT_TRUE(options->enabled.at(L"listSearchOrient"));
    EXPECT_TRUE(options->enabled.at(L"buttonEditOrientList"));
    EXPECT_FALSE(options->enabled.at(L"listSearchChars"));
    EXPECT_FALSE(options->enabled.at(L"buttonEditCharList"));
    EXPECT_EQ(options->values.at(L"toggleOrient"), L"1");

    zwClearDialogRecords();
    EXPECT_EQ(runOptions(L"dialog textTrain press buttonEditOrientList move 70,80 cancel\n"
                         L"dialog TextTrainOrient press accept\n"),
              0);
    EXPECT_EQ(lastDcl(L"TextTrainOrient")->x, 50) << "opened where OK closed it";
    EXPECT_EQ(lastDcl(L"TextTrainOrient")->y, 60);
    EXPECT_EQ(lastDcl(L"textTrain")->values.at(L"toggleOrient"), L"1") << "kept";

    zwClearDialogRecords();
    EXPECT_EQ(runOptions(L"dialog cancel\n"), 0);
    EXPECT_EQ(lastDcl(L"textTrain")->x, 30) << "a cancelled move is not kept";
    EXPECT_EQ(lastDcl(L"textTrain")->y, 40);
}

// GTRAIN refuses without a trainable file (prompt 654 in a warning box) and on an old host,
// before any dialog or engine call.
TEST_F(TextTrain, RefusalsOfTheCommand) {
    struct Case {
        const char* name;
        std::vector<IcrFileEntry> active;
        bool orientations;
        int version;
        bool box;
    };
    const Case cases[] = {
        {"no active list", {}, true, 24, true},
        {"no trainable entry", {entry(L"a.pat", 0, 1)}, true, 24, true},
        {"no orientations", {entry(L"a.pat", ICR_ENTRY_TRAINABLE, 1)}, false, 24, true},
        {"host 11", {entry(L"a.pat", ICR_ENTRY_TRAINABLE, 1)}, true, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallTextRecognition();
        textRecog().activeIcr = c.active;
        if (c.orientations) textRecog().orientations = {0};
        frame().hostMajorVersion = c.version;
        zwClearDialogRecords();
        size_t boxes = host->messageBoxes().size();
        journal();
        EXPECT_EQ(Cmd_GTRAIN(1), 0);
        EXPECT_EQ(host->messageBoxes().size(), boxes + (c.box ? 1 : 0));
        if (c.box) {
            EXPECT_EQ(host->messageBoxes().back().text, GetPrompt(654));
        }
        EXPECT_TRUE(zwDclDialogRecords().empty());
        EXPECT_EQ(operations(), std::vector<std::string>{});
    }
    // The command's row runs this body, not the frame's "not built" answer.
    InstallTextRecognition();
    frame().hostMajorVersion = 24;
    host->clearTranscript();
    size_t boxes = host->messageBoxes().size();
    host->command(L"GTRAIN");
    ASSERT_EQ(host->messageBoxes().size(), boxes + 1) << narrow(host->transcript());
    EXPECT_EQ(host->messageBoxes().back().text, GetPrompt(654));
    EXPECT_EQ(host->transcript().find(GetPrompt(1060)), std::wstring::npos);
}

// The review through the command: with both toggles off every pattern is shown in the set's
// order; a corrected label, size and orientation, an Ignore and a Cancel; the file written at
// the unload holds exactly what the review left.
TEST_F(TextTrain, ReviewOfTheTrainableFile) {
    // The engine holds the file's records in reverse: D, C, B, A, E.
    configureTrainable({{"E", 0, 12}, {"A", 90, 14}, {"B", 270, 16}, {"C", 0, 18}, {"D", 0, 20}});
    host->feed(L"dialog textTrain press accept\n"
               L"mfc 102 set 1000 Q set 1001 0.1 set 1002 180 ok\n" // D corrected
               L"mfc 102 click 1009\n"                              // C deleted
               L"mfc 102 ok\n"                                      // B confirmed
               L"mfc 102 cancel\n");                                // A: the review ends
    journal();
    EXPECT_EQ(Cmd_GTRAIN(1), 1) << narrow(host->transcript());
    journal();
    EXPECT_EQ(countOp("REDIT_TRAIN_TEXT"), 1u);
    EXPECT_EQ(textRecog().buttonMode, 1);
    ASSERT_EQ(zwResourceDialogRecords().size(), 4u);
    std::vector<std::wstring> shown;
    for (const ZwResourceDialogRecord& r : zwResourceDialogRecords())
        shown.push_back(r.control(1000)->text);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Q", L"C", L"B", L"A"})) << "as they ended";

    // Only the patterns trained at 270 (entered as -90).
    zwClearDialogRecords();
    host->feed(L"dialog textTrain press toggleOrient press buttonEditOrientList press accept\n"
               L"dialog TextTrainOrient set editSearchOrient=-90 press buttonAddOrient "
               L"press accept\n"
               L"mfc 102 ok\n");
    EXPECT_EQ(Cmd_GTRAIN(1), 1) << narrow(host->transcript());
    ASSERT_EQ(zwResourceDialogRecords().size(), 1u);
    EXPECT_EQ(zwResourceDialogRecords()[0].control(1000)->text, L"B");

    host->feed(L"msgbox yes\n");
    ASSERT_TRUE(host->closeDrawing());
    std::ifstream in(file("train.pat"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Written in the file's order (the set's last first), so that it reads back as the set.
    EXPECT_EQ(patternsIn(bytes),
              (std::vector<Pattern>{{"E", 0, 12}, {"A", 90, 14}, {"B", 270, 16}, {"Q", 180, 20}}));
}

// A review that changes nothing (confirmed as shown, then cancelled; or the options dialog
// cancelled) asks nothing at the unload and leaves the pattern file byte for byte as it was.
TEST_F(TextTrain, AnUnchangedReviewLeavesTheFileAndAsksNothing) {
    const char* const scripts[] = {
        "dialog textTrain press accept\nmfc 102 ok\nmfc 102 cancel\n",
        "dialog cancel\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        configureTrainable({{"E", 0, 12}, {"A", 90, 14}, {"B", 270, 16}});
        const std::string before = patternFileBytes({{"E", 0, 12}, {"A", 90, 14}, {"B", 270, 16}});
        host->feed(widen(script));
        Cmd_GTRAIN(1);
        size_t boxes = host->messageBoxes().size();
        ASSERT_TRUE(host->closeDrawing());
        EXPECT_EQ(host->messageBoxes().size(), boxes) << "no question at the unload";
        std::ifstream in(file("train.pat"), std::ios::binary);
        EXPECT_EQ(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            before);
        ASSERT_TRUE(host->newDrawing());
    }
}

// Sizes reach the dialog in drawing units: before any image was active with the template's
// resolution over its scale (the configuration's DPI = DEFAULT is the engine's 200 dpi, its
// SCALE = 1 one unit an inch), afterwards with the active image's.  A size confirmed as shown
// keeps its pixels even where six decimals cannot carry them (4 pixels at 300 a unit show as
// 0.013333, 3.9999 pixels back), and a typed size a rounding error below a whole pixel is
// that pixel.
TEST_F(TextTrain, SizesConvertWithTheTemplateUntilAnImageIsActive) {
    // Held as B, A.
    configureTrainable({{"A", 0, 20}, {"B", 0, 4}});
    // The size fields as each dialog ended.
    auto review = [&](const std::wstring& answers) {
        zwClearDialogRecords();
        host->feed(L"dialog textTrain press accept\n" + answers);
        EXPECT_EQ(Cmd_GTRAIN(1), 1) << narrow(host->transcript());
        std::vector<std::wstring> sizes;
        for (const ZwResourceDialogRecord& r : zwResourceDialogRecords())
            sizes.push_back(r.control(1001)->text);
        return sizes;
    };
    auto held = [] {
        std::vector<Pattern> out;
        for (const IcrPatternSet* set = icrPatternSets; set; set = set->next)
            for (const IcrPattern* p = set->train ? set->patterns : nullptr; p; p = p->next)
                out.push_back(
                    {std::string(p->id, strnlen(p->id, ICR_ID_BYTES)), p->orient, p->size});
        return out;
    };
    ASSERT_EQ(frame().imageTemplate.dpi, 0) << "the configuration's DPI = DEFAULT";
    ASSERT_EQ(frame().imageTemplate.scale, 1);
    EXPECT_EQ(review(L"mfc 102 ok\nmfc 102 ok\n"),
              (std::vector<std::wstring>{L"0.020000", L"0.100000"}));
    EXPECT_EQ(held(), (std::vector<Pattern>{{"B", 0, 4}, {"A", 0, 20}}));
    // 0.145 units are 28.999999999999996 pixels as computed: 29 kept.
    EXPECT_EQ(review(L"mfc 102 ok\nmfc 102 set 1001 0.145 ok\n"),
              (std::vector<std::wstring>{L"0.020000", L"0.145"}));
    EXPECT_EQ(held(), (std::vector<Pattern>{{"B", 0, 4}, {"A", 0, 29}}));
    // A resolution in the template is the one a new image would get.
    frame().imageTemplate.dpi = 400;
    frame().imageTemplate.scale = 25.4;
    EXPECT_EQ(review(L"mfc 102 ok\nmfc 102 set 1001 2.54 ok\n"),
              (std::vector<std::wstring>{L"0.254000", L"2.54"}));
    EXPECT_EQ(held(), (std::vector<Pattern>{{"B", 0, 4}, {"A", 0, 40}}));
    frame().imageTemplate.dpi = 0;
    frame().imageTemplate.scale = 1;

    // A 300 dpi scan active: 300 pixels a unit, kept after its table is closed.
    activate(Rows(40, std::vector<uint8_t>(5, 0)), 40, 300);
    frame().hostMajorVersion = 24;
    EXPECT_EQ(review(L"mfc 102 ok\nmfc 102 set 1001 0.1 ok\n"),
              (std::vector<std::wstring>{L"0.013333", L"0.1"}));
    EXPECT_EQ(held(), (std::vector<Pattern>{{"B", 0, 4}, {"A", 0, 30}}));
    ASSERT_EQ(CloseAllImageRecords(), 1);
    EXPECT_EQ(review(L"mfc 102 ok\nmfc 102 ok\n"),
              (std::vector<std::wstring>{L"0.013333", L"0.100000"}));
    EXPECT_EQ(held(), (std::vector<Pattern>{{"B", 0, 4}, {"A", 0, 30}}));
}

} // namespace
