// Prompt files through the plug-in's loader: the byte format (complement, 0xE5, text mode,
// headers, bars, lengths, lead bytes), round trips with the build tool's encoder, lookups,
// and allocation failures.
#include "frametest.h"
#include "heap/privheap.h"
#include "frame/promptids.h"
#include "promptsrc.h"
#include "shippedprompts.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <iterator>
#include <map>
#include <span>
#include <sstream>

namespace {

// Stored bytes of a decoded text (header and records as the caller wrote them).
std::string stored(const std::string& plain) {
    std::string out;
    for (unsigned char c : plain)
        out += (char)encodePromptByte(c);
    return out;
}

class PromptFile : public FrameTest {
  protected:
    PromptTable* load(const std::string& bytes) {
        support.write("t.pmt", bytes);
        PromptTable* table = loadTableFile(support.path + "/t.pmt");
        tables.push_back(table);
        return table;
    }
    void TearDown() override {
        for (PromptTable* t : tables)
            FreePromptTable(t);
        zwSetUtf8CodePage();
        FrameTest::TearDown();
    }
    std::vector<PromptTable*> tables;
};

struct LayoutCase {
    const char* name;
    std::string bytes;               // stored bytes of the file
    std::vector<std::wstring> texts; // expected table; {L"<null>"} for a rejected file
};

TEST_F(PromptFile, LayoutRules) {
    const LayoutCase cases[] = {
        {"worked example", "\xdb\xf5\x83\x9e\x9d\x9c\x83", {L"abc"}},
        {"headers only", stored("$one\n$two\n"), {}},
        {"not starting with $", stored("|a|"), {L"<null>"}},
        {"empty file", "", {L"<null>"}},
        {"bar a two bars b bar", stored("$\n|a||b|"), {L"a", L"b"}},
        {"text between records ignored", stored("$\n|a|\n17|b|"), {L"a", L"b"}},
        {"two bars after a record", stored("$\n|a|||"), {L"a", L""}},
        {"line feeds kept", stored("$\n|one\ntwo|"), {L"one\ntwo"}},
        {"header lines skipped", stored("$h1\n$h2\n|x|"), {L"x"}},
        {"unfinished record dropped", stored("$\n|a||b"), {L"a"}},
        {"E5 stored plain", stored("$\n|\xe5\xa4\xa7|"), {L"\u5927"}},
        {"1A ends the file", stored("$\n|a|") + "\x1a" + stored("|b|"), {L"a"}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        PromptTable* table = load(c.bytes);
        if (!c.texts.empty() && c.texts[0] == L"<null>") {
            EXPECT_EQ(table, nullptr);
            continue;
        }
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->count, (int)c.texts.size());
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(GetPromptText(table, (int)i), c.texts[i]);
        EXPECT_EQ(table->items[table->count], nullptr);
        EXPECT_STREQ(GetPromptText(table, table->count), L"Prompt out of range of table!");
        EXPECT_STREQ(GetPromptText(table, -1), L"Prompt out of range of table!");
    }
    EXPECT_STREQ(GetPromptText(nullptr, 0), L"Prompt Table non-existent!");
}

TEST_F(PromptFile, RecordLengthLimit) {
    std::string exact(1024, 'x'), over(1025, 'y');
    PromptTable* table = load(stored("$\n|" + exact + "|"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, 1);
    EXPECT_EQ(wcslen(GetPromptText(table, 0)), 1024u);

    testing::internal::CaptureStdout();
    table = load(stored("$\n|a||" + over + "||c|"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Prompt error, prompt too many characters\n");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count, 1);
    EXPECT_STREQ(GetPromptText(table, 1), L"Prompt out of range of table!");
}

// Every storable byte value survives the encoder and the loader, under a single-byte view
// of a double-byte code page (0x81 alone is a lead byte; other bytes map one to one).
TEST_F(PromptFile, EveryByteRoundTrips) {
    const unsigned char lead[] = {0x81, 0x81, 0, 0};
    zwSetDoubleByteCodePage(932, lead);
    std::string text;
    for (int b = 1; b < 256; ++b)
        if (b != 0x1a && b != '|' && b != 0x81 && b != 0xf2) text += (char)b;
    text += "\xf2x";
    PromptTable* table = load(encodePromptFile({"first", text, ""}, "title"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, 3);
    std::wstring expected;
    for (unsigned char c : text)
        expected += (wchar_t)c;
    EXPECT_EQ(GetPromptText(table, 1), expected);
    EXPECT_STREQ(GetPromptText(table, 2), L"");
    // Text mode: the stored pair CR LF is one stored LF, which decodes to 0xF5.
    table = load(stored("$\n|a") + "\r\n" + stored("b|"));
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(GetPromptText(table, 0), L"a\u00f5b");
}

TEST_F(PromptFile, LeadByteTakesItsTrailUnexamined) {
    const unsigned char lead[] = {0x81, 0x9f, 0xe0, 0xfc, 0, 0};
    zwSetDoubleByteCodePage(932, lead);
    // 0x81 followed by '|': both stay in the text and the record goes on.
    PromptTable* table = load(stored("$\n|a\x81|b||c|"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, 2);
    EXPECT_EQ(GetPromptText(table, 0), std::wstring(L"a") + (wchar_t)(0xF0000 + 0x817c) + L"b");
    EXPECT_STREQ(GetPromptText(table, 1), L"c");
    EXPECT_EQ(IsSbcsOrLeadByte(0x81), 1);
    EXPECT_EQ(IsSbcsOrLeadByte(0x41), 0);
    EXPECT_EQ(IsSbcsOrLeadByte(0x181), 1); // low eight bits
    zwSetUtf8CodePage();
    FrameResetState();
    // The same bytes under UTF-8: the bar after 0x81 closes the record.
    table = load(stored("$\n|a\x81|b||c|"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, 2);
    EXPECT_STREQ(GetPromptText(table, 1), L"");
    EXPECT_EQ(IsSbcsOrLeadByte(0x81), 0);
}

TEST_F(PromptFile, BuiltTablesMatchTheirSources) {
    loadTables();
    EXPECT_GE(frame().promptTable->count, 1239);
    EXPECT_STREQ(GetPrompt(209), L"SAVEFORMAT");
    EXPECT_STREQ(GetPrompt(353), L"C:GTRACE");
    EXPECT_STREQ(GetPrompt(0), L"");
    EXPECT_STREQ(GetDlgPrompt(19), L"FILEDIA");
    EXPECT_STREQ(GetPrompt(100000), L"Prompt out of range of table!");
}

#define FRAME_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kMainPrompts[] = {FRAME_MAIN_PROMPTS(FRAME_PROMPT_ROW)};
const NamedPrompt kDialogPrompts[] = {FRAME_DIALOG_PROMPTS(FRAME_PROMPT_ROW)};
#undef FRAME_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptTheCodeNamesIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kMainPrompts, std::size(kMainPrompts));
    ExpectNamedPromptsShipped("kovadlg", kDialogPrompts, std::size(kDialogPrompts));
}

// The command rows name their commands: each local name is "C:" and the global name.
TEST_F(PromptFile, CommandRowsFindTheirLocalNames) {
    loadTables();
    for (const CommandEntry& row : frame().commands.rows) {
        SCOPED_TRACE(narrow(row.globalName));
        std::wstring global = row.globalName;
        EXPECT_EQ(row.localText, global == L"TESTPLOT" ? global : L"C:" + global);
    }
}

TEST_F(PromptFile, AllocationFailuresLeaveNothingBehind) {
    std::string bytes = stored("$\n");
    for (int i = 0; i < 45; ++i)
        bytes += stored("|text number " + std::to_string(i) + "|");
    support.write("t.pmt", bytes);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        long before = heapTotalLiveBlocks();
        heapFailAfter(n);
        PromptTable* table = loadTableFile(support.path + "/t.pmt");
        heapFailAfter(0);
        if (table) {
            EXPECT_EQ(table->count, 45);
            int converted = 0;
            for (int i = 0; i < table->count; ++i)
                converted += table->items[i] != nullptr;
            FreePromptTable(table);
            if (converted == 45) break;
        }
        EXPECT_EQ(heapTotalLiveBlocks(), before);
        ASSERT_LT(n, 200);
    }
}

TEST(NewlineEscapes, BecomeLineFeedAndBlank) {
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"a\\nb", L"a\n b"},   {L"\\n\\n", L"\n \n "},
        {L"end\\", L"end\\"},   // a backslash at the end stays
        {L"\\\\n", L"\\\n "},   // only the backslash right before the n counts
        {L"\\t\\N", L"\\t\\N"}, // other letters and the capital stay
        {L"\\nn", L"\n n"},     {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        std::wstring text = c.text;
        EXPECT_EQ(ConvertNewlineEscapes(text.data()), text.data());
        EXPECT_EQ(text, c.expected);
    }
    EXPECT_EQ(ConvertNewlineEscapes(nullptr), nullptr);
}

} // namespace
