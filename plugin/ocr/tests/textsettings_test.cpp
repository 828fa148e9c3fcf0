// The settings exchange with the text settings library: every field of the shared record at
// its offset on the way out and back (inches and millimetres), the ICR list reconciliation,
// the configuration hooks and the purge messages.
#include "textfixture.h"
#include "frame/framestate.h"
#include "textrecog/textrecog.h"

namespace {

struct UnitCase {
    const char* name;
    int32_t units;
    double factor; // record lengths per inch
};

class ExchangeUnits : public TextSession, public ::testing::WithParamInterface<UnitCase> {};

// Every field filled from the image record and the state lands at its offset; every field the
// library answers comes back into the image record and the state.
TEST_P(ExchangeUnits, EveryFieldOutAndBack) {
    const UnitCase& c = GetParam();
    ImageRecord& r = *frame().curImage;
    r.units = c.units;
    r.textMinCharSize = 0.05;
    r.textMaxCharSize = 0.5;
    r.textSpaceSize = 1.5;
    r.textMaxSpaces = 3;
    r.textCharAlignment = 1.25;
    r.textRecogThreshold = 77;
    r.textTouchingChars = 1;
    const double heights[8] = {0.1, 0, 0.2, 0, 0, 0, 0, 0};
    std::copy(heights, heights + 8, r.textHeights);
    r.textWordHighSimilarity = 90;
    r.textWordLowSimilarity = 10;
    r.textSkipWordCheck = 0;
    std::wcscpy(r.textWordFile, L"/x/costs.txt");
    AddTextAmbiguous(L"0Oo");
    AddTextAmbiguous(L"1lI|");
    std::wstring a = makeFile("a.pat"), b = makeFile("b.pat");
    AddIcrFile(a.c_str());
    AddIcrFile(b.c_str());
    AddDictionaryFile(L"/d/A.dic");
    AddDictionaryFile(L"/d/B.dic");
    textRecog().trainingDictIndex = 1;
    textRecog().deleteRaster = 1;
    textRecog().orientations = {90, 270};

    ASSERT_EQ(exchange(L"textsettings press ok\n"), 1);
    const std::array<uint8_t, 512>& out = lastShown().shown;
    EXPECT_DOUBLE_EQ(recordAt<double>(out, 0), 0.05 * c.factor);
    EXPECT_DOUBLE_EQ(recordAt<double>(out, 8), 0.5 * c.factor);
    EXPECT_DOUBLE_EQ(recordAt<double>(out, 16), 1.5);
    EXPECT_EQ(recordAt<int32_t>(out, 24), 3);
    EXPECT_DOUBLE_EQ(recordAt<double>(out, 32), 1.25);
    EXPECT_EQ(recordAt<int32_t>(out, 40), 77);
    EXPECT_EQ(recordAt<int32_t>(out, 44), 1);
    EXPECT_EQ(recordAt<int32_t>(out, 48), 2);
    EXPECT_EQ(recordAt<int32_t>(out, 56), -1);
    EXPECT_NE(recordAt<void*>(out, 64), nullptr);
    EXPECT_EQ(recordAt<int32_t>(out, 72), 90);
    EXPECT_EQ(recordAt<int32_t>(out, 76), 10);
    EXPECT_EQ(recordAt<int32_t>(out, 80), 2);
    EXPECT_NE(recordAt<void*>(out, 88), nullptr);
    EXPECT_NE(recordAt<void*>(out, 96), nullptr);
    EXPECT_EQ(recordAt<int32_t>(out, 108), 1);
    for (int d = 0; d < 360; d++)
        EXPECT_EQ(out[112 + d], d == 90 || d == 270 ? 1 : 0) << d;
    EXPECT_EQ(recordAt<int32_t>(out, 472), 90);
    EXPECT_EQ(recordAt<int32_t>(out, 476), 2);
    EXPECT_NE(recordAt<void*>(out, 480), nullptr);
    EXPECT_EQ(recordAt<int32_t>(out, 488), 2);
    EXPECT_NE(recordAt<void*>(out, 496), nullptr);
    EXPECT_EQ(recordAt<int32_t>(out, 504), 0);
    EXPECT_EQ(recordAt<int32_t>(out, 508), 0);
    // What the pointers pointed at, as the library read it.
    const RunecvRecord& seen = lastShown();
    EXPECT_EQ(seen.icrNames, (std::vector<std::u16string>{u"" + std::u16string(a.begin(), a.end()),
                                                          std::u16string(b.begin(), b.end())}));
    EXPECT_EQ(seen.dictNames, (std::vector<std::u16string>{u"/d/A.dic", u"/d/B.dic"}));
    EXPECT_EQ(seen.ambiguous, (std::vector<std::u16string>{u"0Oo", u"1lI|"}));
    EXPECT_EQ(seen.heights, (std::vector<double>{0.1 * c.factor, 0.2 * c.factor}));
    EXPECT_EQ(seen.costFile, u"/x/costs.txt");

    // The way back: every control changed.
    ASSERT_EQ(exchange(L"textsettings min=1 max=9 space=2 align=0.5 maxspaces=4 thresh=60 touch=0 "
                       L"high=80 low=20 wordcheckoff=1 keep=1 heights=2.5,3.5,4 orient=180,45 "
                       L"ambig=-0Oo ambig=+xy dict=-/d/A.dic dicttrain=none cost=/y/c.txt "
                       L"press ok\n"),
              1);
    EXPECT_DOUBLE_EQ(r.textMinCharSize, 1 / c.factor);
    EXPECT_DOUBLE_EQ(r.textMaxCharSize, 9 / c.factor);
    EXPECT_DOUBLE_EQ(r.textSpaceSize, 2);
    EXPECT_DOUBLE_EQ(r.textCharAlignment, 0.5);
    EXPECT_EQ(r.textMaxSpaces, 4);
    EXPECT_EQ(r.textRecogThreshold, 60);
    EXPECT_EQ(r.textTouchingChars, 0);
    EXPECT_EQ(r.textWordHighSimilarity, 80);
    EXPECT_EQ(r.textWordLowSimilarity, 20);
    EXPECT_EQ(r.textSkipWordCheck, 1);
    EXPECT_EQ(textRecog().deleteRaster, 0);
    const double wanted[8] = {2.5 / c.factor, 3.5 / c.factor, 4 / c.factor, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_DOUBLE_EQ(r.textHeights[i], wanted[i]) << i;
    EXPECT_EQ(std::wstring(textRecog().ambiguous[0]), L"1lI|");
    EXPECT_EQ(std::wstring(textRecog().ambiguous[1]), L"xy");
    EXPECT_EQ(textRecog().ambiguous[2][0], 0);
    EXPECT_EQ(textRecog().dictionaries, (std::vector<std::wstring>{L"/d/B.dic"}));
    EXPECT_EQ(textRecog().trainingDictIndex, -1);
    EXPECT_EQ(std::wstring(r.textWordFile), L"/y/c.txt");
    EXPECT_EQ(textRecog().orientations, (std::vector<int16_t>{45, 180}));
    // The next exchange offers what came back.
    ASSERT_EQ(exchange(L"textsettings press cancel\n"), 0);
    EXPECT_EQ(recordAt<int32_t>(lastShown().shown, 472), 45);
    EXPECT_EQ(recordAt<int32_t>(lastShown().shown, 508), 1);
    ASSERT_EQ(lastShown().heights.size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(lastShown().heights[i], wanted[i] * c.factor, 1e-12) << i;
}

INSTANTIATE_TEST_SUITE_P(Units, ExchangeUnits,
                         ::testing::Values(UnitCase{"inches", 1, 1},
                                           UnitCase{"millimetres", 2, 25.4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The library's answer against the active list: kept, added (1, or 5 for the trainable file,
// created empty), removed (2), trainable moved (4) and the trainable file marked for saving (8).
TEST_F(TextSession, ReconcilesTheActiveListWithTheLibrarysAnswer) {
    struct Case {
        const char* name;
        const wchar_t* items;
        std::map<std::string, int> flags; // by file name in the scratch folder
        bool createsNew;
    };
    const Case cases[] = {
        {"kept", L"", {{"A", 0}, {"B", 4}}, false},
        {"cancelled", L"cancel", {{"A", 0}, {"B", 4}}, false},
        {"removed", L"icr=-%D/A", {{"A", 2}, {"B", 4}}, false},
        {"added", L"icr=+%D/C", {{"A", 0}, {"B", 4}, {"C", 1}}, false},
        {"added trainable", L"icr=+%D/new.pat:train", {{"A", 0}, {"B", 0}, {"new.pat", 5}}, true},
        {"trainable moved", L"icrtrain=%D/A", {{"A", 4}, {"B", 0}}, false},
        {"no trainable", L"icrtrain=none", {{"A", 0}, {"B", 0}}, false},
        {"save now", L"savetrain=1", {{"A", 0}, {"B", 4 | 8}}, false},
        {"save now, trainable removed",
         L"savetrain=1 icr=-%D/B",
         {{"A", 0}, {"B", 2 | 4 | 8}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(file("new.pat").c_str());
        textRecog().activeIcr = {entry(wfile("A"), 0, 1),
                                 entry(wfile("B"), ICR_ENTRY_TRAINABLE, 2)};
        // "%D" stands for the scratch folder.
        std::wstring answer = c.items;
        for (size_t at; (at = answer.find(L"%D")) != std::wstring::npos;)
            answer.replace(at, 2, widen(support.path));
        answer = answer == L"cancel" ? L"textsettings cancel\n"
                                     : L"textsettings " + answer + L" press ok\n";
        exchange(answer);
        std::map<std::wstring, int> want;
        for (const auto& [n, f] : c.flags)
            want[wfile(n)] = f;
        EXPECT_EQ(activeFlags(), want);
        EXPECT_EQ(FileExists(wfile("new.pat").c_str()), c.createsNew ? 1 : 0);
        RunecvClearRecords();
    }
}

// The configured list becomes the active list at the first exchange that finds it, once.
TEST_F(TextSession, ConfiguredListTakenOverOnce) {
    std::wstring a = makeFile("a.pat"), b = makeFile("b.pat");
    AddIcrFile(a.c_str());
    AddIcrFile(a.c_str());                    // listed twice: one entry
    AddIcrFile(wfile("missing.pat").c_str()); // cannot be read: reported, not listed
    EXPECT_NE(host->transcript().find(GetPrompt(1)), std::wstring::npos);
    ASSERT_EQ(textRecog().configuredIcr.size(), 1u);
    textRecog().activeIcr = {entry(wfile("old.pat"), ICR_ENTRY_TRAINABLE)};
    exchange(L"textsettings press ok\n");
    EXPECT_EQ(activeFlags(), (std::map<std::wstring, int>{{a, ICR_ENTRY_OPEN}}));
    EXPECT_TRUE(textRecog().configuredIcr.empty());
    AddIcrFile(b.c_str());
    exchange(L"textsettings press ok\n");
    EXPECT_EQ(activeFlags(), (std::map<std::wstring, int>{{a, ICR_ENTRY_OPEN}}));
}

// Key 40's groups: 8 characters kept, duplicates (on 8 characters) and the 21st dropped; key
// 69's names kept as often as listed; key 37's list kept by nobody.  A read of the file is taken
// over the same way, in the file's order.
TEST_F(TextSession, ConfigurationKeys) {
    AddTextAmbiguous(L"abcdefghij");
    AddTextAmbiguous(L"abcdefghXX");
    for (int i = 0; i < 25; i++)
        AddTextAmbiguous(std::to_wstring(i).c_str());
    EXPECT_EQ(std::wstring(textRecog().ambiguous[0]), L"abcdefgh");
    EXPECT_EQ(std::wstring(textRecog().ambiguous[1]), L"0");
    EXPECT_EQ(std::wstring(textRecog().ambiguous[19]), L"18");
    AddDictionaryFile(L"/w.dic");
    AddDictionaryFile(L"/w.dic");
    EXPECT_EQ(textRecog().dictionaries.size(), 2u);
    wchar_t name[] = L"ROMAN";
    wchar_t* names[] = {name, nullptr};
    SetTextNameList(names);

    textRecog() = TextRecogState();
    std::wstring a = makeFile("a.pat"), b = makeFile("b.pat");
    TextConfiguration read;
    read.names = {L"ROMAN"};
    read.ambiguousGroups = {L"o0", L"1l", L"o0"};
    read.icrFiles = {b, a};
    read.dictionaryFiles = {L"/w.dic"};
    TakeTextConfiguration(read);
    EXPECT_EQ(std::wstring(textRecog().ambiguous[0]), L"o0");
    EXPECT_EQ(std::wstring(textRecog().ambiguous[1]), L"1l");
    EXPECT_EQ(textRecog().ambiguous[2][0], 0);
    ASSERT_EQ(textRecog().configuredIcr.size(), 2u);
    EXPECT_EQ(std::wstring(textRecog().configuredIcr[0].name), b);
    EXPECT_EQ(std::wstring(textRecog().configuredIcr[1].name), a);
    EXPECT_EQ(textRecog().dictionaries, std::vector<std::wstring>{L"/w.dic"});
}

// Failed entries go with a box (dialog prompt 33 for flag 16, 34 for 32 and 64); closed ones go
// silently; the rest stay in order.
TEST_F(TextSession, PurgeDropsClosedAndFailedEntriesWithTheirMessages) {
    textRecog().activeIcr = {entry(L"/p/keep1", 0),   entry(L"/p/bad", 16),
                             entry(L"/p/short", 32),  entry(L"/p/closed", 2 | 4),
                             entry(L"/p/header", 64), entry(L"/p/keep2", 4 | 8)};
    PurgeActiveIcrList(textRecog());
    EXPECT_EQ(activeFlags(), (std::map<std::wstring, int>{{L"/p/keep1", 0}, {L"/p/keep2", 12}}));
    EXPECT_EQ(boxTexts(),
              (std::vector<std::wstring>{dlgPrompt(33, L"/p/bad"), dlgPrompt(34, L"/p/short"),
                                         dlgPrompt(34, L"/p/header")}));
}

} // namespace
