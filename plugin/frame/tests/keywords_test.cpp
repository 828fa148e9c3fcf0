// Keyword tables named from the built main prompt table: every prompt-named row gets a real
// name, the lookups and their end values, and the configuration key table.
#include "frametest.h"

#include <set>

namespace {

class Keywords : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        loadTables();
    }
};

struct NamedTable {
    const char* name;
    const KeywordEntry* table;
    int endValue;
};

const NamedTable kTables[] = {
    {"colors", g_kwColors, -1},
    {"readFormats", g_kwReadFormats, -1},
    {"saveExtensions", g_kwSaveExtensions, -1},
    {"speckle", g_kwSpeckleOptions, -1},
    {"flip", g_kwFlipOptions, -1},
    {"snap", g_kwSnapModes, -1},
    {"convertA", g_kwConvertChoiceA, -1},
    {"array", g_kwArrayTypes, -1},
    {"quarterTurns", g_kwQuarterTurns, -1},
    {"cut", g_kwCutOptions, -1},
    {"fileOrBuffer", g_kwFileOrBuffer, -1},
    {"paste", g_kwPasteOptions, -1},
    {"entityKinds", g_kwEntityKinds, -1},
    {"selection", g_kwSelectionOptions, 19},
    {"configKeys", g_configKeys, -1},
    {"outputFormats", g_kwOutputFormats, -1},
    {"unused", g_kwUnusedChoice, -1},
    {"sheets", g_kwSheetSizes, -1},
    {"output1", g_kwOutputChoice1, -1},
    {"output2", g_kwOutputChoice2, -1},
    {"yesNo", g_kwYesNo, -1},
    {"rotations", g_kwRotations, 0},
    {"exit2", g_kwExitChoice2, -1},
    {"exit3", g_kwExitChoice3, -1},
    {"exit4", g_kwExitChoice4, -1},
    {"convertB", g_kwConvertChoiceB, -1},
    {"convertC", g_kwConvertChoiceC, -1},
    {"convertD", g_kwConvertChoiceD, -1},
    {"exitOnly", g_kwExitOnly, -1},
    {"exitOnly2", g_kwExitOnly2, -1},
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
            EXPECT_STRNE(row->name, L"Prompt out of range of table!");
            EXPECT_EQ(wcschr(row->name, L' '), nullptr);
            int found = FindKeyword(t.table, row->name);
            const wchar_t* first = KeywordName(t.table, found);
            EXPECT_NE(first, nullptr);
            bool ownOrEarlier = found == row->value;
            for (const KeywordEntry* e = t.table; e < row && !ownOrEarlier; ++e)
                ownOrEarlier = wcscmp(e->name, row->name) == 0 && e->value == found;
            EXPECT_TRUE(ownOrEarlier) << narrow(row->name);
        }
        EXPECT_GT(rows, 0);
        EXPECT_EQ(t.table[rows].value, t.endValue);
        EXPECT_EQ(FindKeyword(t.table, L"no such keyword"), t.endValue);
    }
}

TEST_F(Keywords, LookupRules) {
    EXPECT_EQ(FindKeyword(g_kwYesNo, GetPrompt(136)), 1);
    EXPECT_EQ(FindKeyword(g_kwYesNo, GetPrompt(138)), 0);
    EXPECT_EQ(FindKeyword(g_kwYesNo, L""), -1);
    EXPECT_EQ(FindKeyword(g_kwSelectionOptions, L"unknown"), 19);
    EXPECT_EQ(FindKeyword(g_kwRotations, L"45"), 0);
    EXPECT_EQ(FindKeyword(g_kwReadFormats, L"Tif"), -1);
    EXPECT_EQ(FindKeywordUpper(g_kwReadFormats, L"Tif"), 10);
    EXPECT_EQ(FindKeywordUpper(g_kwYesNo, L"yes"), 1);
    EXPECT_STREQ(KeywordName(g_kwSaveExtensions, 6), L"cg4");
    EXPECT_EQ(KeywordName(g_kwSaveExtensions, 13), nullptr);
    EXPECT_STREQ(KeywordName(g_kwColors, 0), GetPrompt(243));
    EXPECT_STREQ(KeywordName(g_configKeys, 59), L"Obsolete");
    EXPECT_EQ(FindKeyword(g_configKeys, L"OBSOLETE"), -1);
    EXPECT_EQ(KeywordName(g_kwColors, 8), nullptr);
}

// 82 keys, indices 0..83 without 52 and 60, distinct names.
TEST_F(Keywords, ConfigurationKeyTable) {
    std::set<int> values;
    std::set<std::wstring> names;
    int rows = 0;
    for (const KeywordEntry* row = g_configKeys; row->name; ++row, ++rows) {
        values.insert(row->value);
        names.insert(row->name);
    }
    EXPECT_EQ(rows, 82);
    EXPECT_EQ(values.size(), 82u);
    EXPECT_EQ(names.size(), 82u);
    for (int v = 0; v <= 83; ++v)
        EXPECT_EQ(values.count(v), v == 52 || v == 60 ? 0u : 1u) << v;
}

} // namespace
