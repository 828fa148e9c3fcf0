// Keyword tables named from the built main prompt table: every prompt-named row gets a real
// name, the lookups and their end values, and the configuration key table.
#include "frametest.h"
#include "frame/framestate.h"

#include <set>

namespace {

class Keywords : public FrameTest {
  protected:
    // The base set-up resets the plug-in state, so it has to run before the tables are loaded into
    // that state. If a prompt file fails to load, the fatal failure in here keeps the test body
    // from running, and the bodies can rely on named rows.
    void SetUp() override {
        FrameTest::SetUp();
        loadTables();
    }
};

// The end value sits in the row whose name is null, and FindKeyword returns it for an unknown
// name. It is 19 for the selection options and 0 for the rotations, so callers cannot test for -1
// everywhere.
struct NamedTable {
    const char* name;
    const KeywordEntry* table;
    int endValue;
};

// These pointers are taken once, before a test has loaded any names. The rows must therefore stay
// where they are while resets and SetKeywordNames change their contents.
const NamedTable kTables[] = {
    {"colors", frame().keywords.colors, -1},
    {"readFormats", g_kwReadFormats, -1},
    {"saveExtensions", g_kwSaveExtensions, -1},
    {"speckle", frame().keywords.speckleOptions, -1},
    {"flip", frame().keywords.flipOptions, -1},
    {"snap", frame().keywords.snapModes, -1},
    {"convertA", frame().keywords.convertChoiceA, -1},
    {"array", frame().keywords.arrayTypes, -1},
    {"quarterTurns", g_kwQuarterTurns, -1},
    {"cut", frame().keywords.cutOptions, -1},
    {"fileOrBuffer", frame().keywords.fileOrBuffer, -1},
    {"paste", frame().keywords.pasteOptions, -1},
    {"entityKinds", frame().keywords.entityKinds, -1},
    {"selection", frame().keywords.selectionOptions, 19},
    {"configKeys", frame().keywords.configKeys, -1},
    {"outputFormats", g_kwOutputFormats, -1},
    {"unused", frame().keywords.unusedChoice, -1},
    {"sheets", g_kwSheetSizes, -1},
    {"output1", frame().keywords.outputChoice1, -1},
    {"output2", frame().keywords.outputChoice2, -1},
    {"yesNo", frame().keywords.yesNo, -1},
    {"rotations", g_kwRotations, 0},
    {"exit2", frame().keywords.exitChoice2, -1},
    {"exit3", frame().keywords.exitChoice3, -1},
    {"exit4", frame().keywords.exitChoice4, -1},
    {"convertB", frame().keywords.convertChoiceB, -1},
    {"convertC", frame().keywords.convertChoiceC, -1},
    {"convertD", frame().keywords.convertChoiceD, -1},
    {"exitOnly", frame().keywords.exitOnly, -1},
    {"exitOnly2", frame().keywords.exitOnly2, -1},
};

// Every row has a usable name: a text of the prompt file, upper case, no blank, and each
// name finds its own value (or a value of an earlier row of the same name).
TEST_F(Keywords, EveryRowHasAWorkingName) {
    static_assert(std::size(kTables) == 30);
    for (const NamedTable& t : kTables) {
        SCOPED_TRACE(t.name);
        int rows = 0;
        for (const KeywordEntry* row = t.table; row->name; ++row, ++rows) {
            SCOPED_TRACE(rows);
            ASSERT_NE(row->name[0], 0);
            // A prompt number beyond the table yields this text instead of null, so a null check
            // alone would accept a wrongly numbered row.
            EXPECT_STRNE(row->name, L"Prompt out of range of table!");
            EXPECT_EQ(wcschr(row->name, L' '), nullptr);
            int found = FindKeyword(t.table, row->name);
            const wchar_t* first = KeywordName(t.table, found);
            EXPECT_NE(first, nullptr);
            // FindKeyword stops at the first row of a name, so a later row with the same name is
            // never reached by it. With rows X=1 and X=4, looking up the second gives 1, which is
            // accepted because the earlier row has both that name and that value.
            bool ownOrEarlier = found == row->value;
            for (const KeywordEntry* e = t.table; e < row && !ownOrEarlier; ++e)
                ownOrEarlier = wcscmp(e->name, row->name) == 0 && e->value == found;
            EXPECT_TRUE(ownOrEarlier) << narrow(row->name);
        }
        EXPECT_GT(rows, 0);
        // After the loop, rows is the index of the end row.
        EXPECT_EQ(t.table[rows].value, t.endValue);
        EXPECT_EQ(FindKeyword(t.table, L"no such keyword"), t.endValue);
    }
}

TEST_F(Keywords, LookupRules) {
    EXPECT_EQ(FindKeyword(frame().keywords.yesNo, GetPrompt(136)), 1);
    EXPECT_EQ(FindKeyword(frame().keywords.yesNo, GetPrompt(138)), 0);
    EXPECT_EQ(FindKeyword(frame().keywords.yesNo, L""), -1);
    EXPECT_EQ(FindKeyword(frame().keywords.selectionOptions, L"unknown"), 19);
    EXPECT_EQ(FindKeyword(g_kwRotations, L"45"), 0);
    // FindKeyword compares case exactly, while FindKeywordUpper accepts mixed or lower case: "Tif"
    // gives -1 here and 10 below.
    EXPECT_EQ(FindKeyword(g_kwReadFormats, L"Tif"), -1);
    EXPECT_EQ(FindKeywordUpper(g_kwReadFormats, L"Tif"), 10);
    EXPECT_EQ(FindKeywordUpper(frame().keywords.yesNo, L"yes"), 1);
    EXPECT_STREQ(KeywordName(g_kwSaveExtensions, 6), L"cg4");
    // A value without a row gives null, not the table's end row.
    EXPECT_EQ(KeywordName(g_kwSaveExtensions, 13), nullptr);
    EXPECT_STREQ(KeywordName(frame().keywords.colors, 0), GetPrompt(243));
    EXPECT_STREQ(KeywordName(frame().keywords.configKeys, 59), L"Obsolete");
    // This name is stored in mixed case, so a key written in capitals does not match it.
    EXPECT_EQ(FindKeyword(frame().keywords.configKeys, L"OBSOLETE"), -1);
    EXPECT_EQ(KeywordName(frame().keywords.colors, 8), nullptr);
}

// 82 keys, indices 0..83 without 52 and 60, distinct names.
TEST_F(Keywords, ConfigurationKeyTable) {
    std::set<int> values;
    std::set<std::wstring> names;
    int rows = 0;
    for (const KeywordEntry* row = frame().keywords.configKeys; row->name; ++row, ++rows) {
        values.insert(row->value);
        names.insert(row->name);
    }
    // The sets drop duplicates, so three equal counts mean that no value and no name occurs twice.
    EXPECT_EQ(rows, 82);
    EXPECT_EQ(values.size(), 82u);
    EXPECT_EQ(names.size(), 82u);
    // The range 0 to 83 has 84 numbers, and 82 remain without the two gaps. As the table holds
    // exactly 82 values, finding them all in here also rules out a value outside the range.
    for (int v = 0; v <= 83; ++v)
        EXPECT_EQ(values.count(v), v == 52 || v == 60 ? 0u : 1u) << v;
}

} // namespace
