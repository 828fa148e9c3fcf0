// The prompt sources and the build tool: what it rejects (with the line named), what it
// writes, and the repository's own sources.
#include "testsupport/testpaths.h"
#include "promptsrc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the bytes as stored, which the comparisons with the encoder's output need. A
// file that cannot be opened reads as an empty string, so it shows up as a failed comparison or
// search and not as an error of its own.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The expected text includes the file name and line, as in "src:3: ", so a right message on the
// wrong line fails too. A null source stands for the overlong text, which the test builds itself.
struct BadSource {
    const char* name;
    const char* source;
    const char* signatures;
    const char* expected; // part of the message, after "file:line: "
};

const BadSource kBadSources[] = {
    {"number not rising", "1 A\n2 B\n2 C\n", "", "src:3: prompt 2 does not follow 2"},
    {"number falling", "5 A\n\n3 B\n", "", "src:3: prompt 3 does not follow 5"},
    {"no number", "1 A\nB\n", "", "src:2: a line must start"},
    {"no blank after number", "1 A\n2\tB\n", "", "src:2: a line must start"},
    {"bar in text", "# c\n7 a|b\n", "", "src:2: prompt 7: '|'"},
    {"unknown escape", "1 a\\tb\n", "", "src:1: only \\n and \\\\"},
    {"byte 1A", "1 a\x1a\n", "", "src:1: prompt 1: byte 0x1A"},
    {"bytes F2 F5", "1 a\xf2\xf5\n", "", "src:1: prompt 1: bytes F2 F5"},
    {"not UTF-8", "1 caf\xe9\n", "", "src:1: prompt 1: text is not UTF-8"},
    {"percent in plain text", "1 100%\n", "", "src:1: prompt 1: '%' in a text"},
    {"format with wrong arguments", "3 %s and %d\n", "3 format ss\n",
     "src:1: prompt 3: format takes \"sd\""},
    {"format with missing argument", "1 x\n2 %s\n", "2 format ss\n",
     "src:2: prompt 2: format takes \"s\""},
    {"format with bad conversion", "1 %q\n", "1 format s\n", "src:1: prompt 1: malformed"},
    {"lower-case keyword", "1 Yes\n", "1 keyword\n", "src:1: prompt 1: keyword must be"},
    {"keyword with blank", "1 A B\n", "1 keyword\n", "src:1: prompt 1: keyword must be"},
    {"command without C:", "1 GCUT\n", "1 command\n", "src:1: prompt 1: command name"},
    {"lower-case command", "1 C:gcut\n", "1 command\n", "src:1: prompt 1: command name"},
    {"key with blank", "1 SAVE FORMAT\n", "1 key\n", "src:1: prompt 1: configuration key"},
    {"duplicate command", "1 C:GA\n2 C:GA\n", "1 command\n2 command\n",
     "src:2: command C:GA is already prompt 1"},
    {"duplicate key", "1 K\n2 K\n", "1 key\n2 key\n", "src:2: key K is already prompt 1"},
    {"key caught by pen prefix", "1 PEN\n2 PENWIDTH\n", "1 keyprefix\n2 key\n",
     "src:2: key PENWIDTH starts with the pen prefix"},
    {"signature without text", "1 A\n", "1 keyword\n2 name\n",
     "sig:2: prompt 2 has a signature but no text"},
    {"unknown signature kind", "1 A\n", "1 word\n", "sig:1: unknown signature kind"},
    {"empty name", "1 \n", "1 name\n", "src:1: prompt 1: empty name"},
    {"optional name with blank", "1 a b\n", "1 optname\n", "src:1: prompt 1: name must not"},
    {"empty literal", "1 \n", "1 literal\n", "src:1: prompt 1: empty literal"},
    {"literal kind with arguments", "1 %%v\n", "1 literal s\n",
     "sig:1: only a format signature takes"},
    {"too long", nullptr, "", "src:1: prompt 1: text longer than 1024 bytes"},
};

TEST(PromptSource, RejectsBadSourcesNamingTheLine) {
    for (const BadSource& c : kBadSources) {
        SCOPED_TRACE(c.name);
        // 1025 is one byte over the limit; the next test takes a text of exactly 1024.
        std::string source = c.source ? c.source : "1 " + std::string(1025, 'x') + "\n";
        std::vector<std::string> records;
        std::string error;
        EXPECT_FALSE(parsePromptSource(source, "src", c.signatures, "sig", records, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(PromptSource, GapsBecomeEmptyRecordsAndEscapesExpand) {
    std::vector<std::string> records;
    std::string error;
    std::string text1024(1024, 'y');
    ASSERT_TRUE(parsePromptSource("# comment\n\n2 two\\nlines\n4 a\\\\b %s\n5 " + text1024 +
                                      "\n6 \xe5\xa4\xa7\n",
                                  "src", "4 format s\n", "sig", records, error))
        << error;
    // Records are indexed by prompt number, so a highest number of 6 makes seven records, and the
    // unused 0, 1 and 3 are empty. Stopping here on a wrong size keeps the indexing below in
    // range.
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0], "");
    EXPECT_EQ(records[2], "two\nlines");
    EXPECT_EQ(records[3], "");
    // The %s is accepted only because the signature "4 format s" announces it; the doubled
    // backslash of the source has become one.
    EXPECT_EQ(records[4], "a\\b %s");
    EXPECT_EQ(records[5], text1024);
    EXPECT_EQ(records[6], "\xe5\xa4\xa7");
}

// A literal is compared with stored text, never formatted: its '%' and backslash stand as given.
TEST(PromptSource, LiteralsKeepTheirPercentSigns) {
    std::vector<std::string> records;
    std::string error;
    ASSERT_TRUE(parsePromptSource("1 %%v\n2 {\\\\F;\n", "src", "1 literal\n2 literal\n", "sig",
                                  records, error))
        << error;
    // Both percent signs stay, since nothing formats this text later. The source's backslash
    // escape is still expanded: two backslashes in prompt 2 become one.
    EXPECT_EQ(records[1], "%%v");
    EXPECT_EQ(records[2], "{\\F;");
}

TEST(PromptSource, EncodingComplementsEveryByteButE5) {
    // The worked example: "$" on a header line, then the record abc.
    std::string bytes = encodePromptFile({"abc"}, "");
    // Byte by byte, DB is '$' (24 hex), F5 a line feed, 83 a bar, and 9E 9D 9C are a, b and c. The
    // empty title leaves '$' alone on its line, and a line feed follows the last record.
    EXPECT_EQ(bytes, std::string("\xdb\xf5\x83\x9e\x9d\x9c\x83\xf5"));
    for (int b = 0; b < 256; ++b) {
        unsigned char stored = encodePromptByte((unsigned char)b);
        // The complement of E5 would be 1A, which ends the file for the loader, so E5 is stored as
        // itself. That leaves 1A without a code of its own, as its complement is E5, and the
        // source parser refuses it.
        EXPECT_EQ(stored, b == 0xE5 ? 0xE5 : 255 - b) << b;
    }
}

// The repository's own sources pass and the built files are what the encoder makes of them.
TEST(PromptSource, RepositorySourcesBuild) {
    const char* const kTables[2][2] = {{"kova", "zelrast main prompt table"},
                                       {"kovadlg", "zelrast dialog prompt table"}};
    for (const auto& [name, title] : kTables) {
        SCOPED_TRACE(name);
        std::string base = std::string(ZELRAST_PROMPT_SOURCES) + "/" + name;
        std::vector<std::string> records;
        std::string error;
        ASSERT_TRUE(parsePromptSource(readFile(base + ".txt"), base + ".txt",
                                      readFile(base + ".sig"), base + ".sig", records, error))
            << error;
        // The built file is read, not made here, so a source edited without rebuilding its .pmt
        // fails this test. The title is part of the encoded bytes and has to match the one given
        // to the build.
        std::string built = readFile(std::string(ZELRAST_SUPPORT_DIR) + "/" + name + ".pmt");
        EXPECT_TRUE(built == encodePromptFile(records, title));
    }
}

TEST(PromptSource, ToolReportsTheLineAndWritesNothing) {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char dir[] = "/tmp/pmtbuildXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string d = dir;
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool starts.
    std::ofstream(d + "/bad.txt") << "1 ONE\n2 two|three\n";
    std::ofstream(d + "/bad.sig") << "";
    std::string cmd = std::string(ZELRAST_PMTBUILD) + " " + d + "/bad.txt " + d + "/bad.sig " + d +
                      "/out.pmt title 2>" + d + "/err.txt";
    EXPECT_NE(system(cmd.c_str()), 0);
    EXPECT_NE(readFile(d + "/err.txt").find("bad.txt:2: prompt 2: '|'"), std::string::npos);
    // This has to come before the second run, which writes the same output file.
    EXPECT_FALSE(std::ifstream(d + "/out.pmt").good());
    // Opening the file again empties it first; the empty signature file serves both runs.
    std::ofstream(d + "/bad.txt") << "1 ONE\n2 two\n";
    EXPECT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(readFile(d + "/out.pmt"), encodePromptFile({"", "ONE", "two"}, "title"));
    // The checks after the folder is made are EXPECTs, so a failed one still lets the test get
    // here and remove the folder.
    std::string clean = "rm -rf " + d;
    EXPECT_EQ(system(clean.c_str()), 0);
}

} // namespace
