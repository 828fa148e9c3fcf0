/* Word lists: reading, writing back, adding, freeing, and running out of memory. */
#include "ocrtest.h"

#include <cstring>

namespace {

using LexListTest = OcrTest;

/* The words a list writes, one a line, and how many it reported. */
std::string written(const char* name, int* count = nullptr) {
    FILE* f = std::tmpfile();
    // Starts at -1, which is no possible count, so a writer that leaves the count unset shows up
    // in the callers' checks.
    int n = -1;
    EXPECT_EQ(lexWriteWordList(f, name, &n), 1);
    if (count) *count = n;
    // The text has to be fetched before the close, because a temporary file vanishes with its
    // stream.
    std::string s = fileText(f);
    std::fclose(f);
    return s;
}

TEST_F(LexListTest, MainListsAreSortedByLengthThenBytes) {
    // Only the first blank-separated word of a line counts, so "extra" is dropped, as are the
    // carriage return and the blank lines, leaving five words.
    ASSERT_EQ(readWords("zeta\n  alpha extra\n\n\t\\d\\d\nbeta\r\nalpha\n \t \n"), LEX_READ_OK);
    int n;
    // Length is counted in stored characters: \d\d is two class codes, not four letters, and so
    // comes before beta.
    EXPECT_EQ(written(nullptr, &n), "\\d\\d\nbeta\nzeta\nalpha\nalpha\n");
    EXPECT_EQ(n, 5);
    /* A second file joins the same slots, duplicates kept. */
    ASSERT_EQ(readWords("ab\nbeta\n"), LEX_READ_OK);
    // Both \d\d and ab have length 2; the class code 4 is a smaller byte than 'a', which decides
    // their order.
    EXPECT_EQ(written(nullptr, &n), "\\d\\d\nab\nbeta\nbeta\nzeta\nalpha\nalpha\n");
    EXPECT_EQ(n, 7);
}

/* Written lists read back to the same lists, class codes as escapes. */
TEST_F(LexListTest, WrittenListsReadBackUnchanged) {
    // The words cover class codes, an 8-bit letter, a backslash that starts no class escape and
    // the longest word kept, in an order that is not sorted, so the main and the named text
    // differ.
    const std::string words = "\\a\\d-\\c\nZ\xE9ro\nx\\y\n" + std::string(79, 'q') + "\nmid\n";
    ASSERT_EQ(readWords(words), LEX_READ_OK);
    ASSERT_EQ(readWords(words, "train"), LEX_READ_OK);
    std::string mainText = written(nullptr), namedText = written("train");
    EXPECT_EQ(namedText, words) << "a named list keeps file order";

    // Without emptying the lists first, the second read would add to the words already there
    // instead of rebuilding them from the written text.
    ocrResetState();
    ASSERT_EQ(readWords(mainText), LEX_READ_OK);
    ASSERT_EQ(readWords(namedText, "train"), LEX_READ_OK);
    EXPECT_EQ(written(nullptr), mainText);
    EXPECT_EQ(written("train"), namedText);
}

TEST_F(LexListTest, LongWordsAndLongLines) {
    // The last line puts "tail" far behind "word", so a reader that took the remainder of a long
    // line for a new one would load it as a word.
    std::string text = std::string(79, 'a') + "\n" + std::string(80, 'b') + "\n" +
                       std::string(600, 'c') + "\n" + "word" + std::string(600, ' ') + "tail\n";
    ASSERT_EQ(readWords(text), LEX_READ_OK);
    ASSERT_EQ(readWords(text, "train"), LEX_READ_OK);
    const std::string want = "word\n" + std::string(79, 'a') + "\n";
    EXPECT_EQ(written(nullptr), want) << "80 characters and more are skipped; the rest of a "
                                         "long line is not a line";
    // The same two words survive in a named list, but in file order, the 79-character one first.
    EXPECT_EQ(written("train"), std::string(79, 'a') + "\nword\n");
}

TEST_F(LexListTest, ReadResultsAndNamedListCreation) {
    EXPECT_EQ(lexReadWordList(nullptr, nullptr), LEX_READ_NOTHING);
    EXPECT_EQ(lexReadWordList(nullptr, ""), LEX_READ_NOTHING);
    // A name turns a null file into a request for an empty list. An empty list writes the same
    // text as a missing one, so the result code is what tells them apart.
    EXPECT_EQ(lexReadWordList(nullptr, "train"), LEX_READ_OK);
    int n = -1;
    EXPECT_EQ(written("train", &n), "");
    EXPECT_EQ(n, 0);
    ASSERT_EQ(readWords("one\n", "train"), LEX_READ_OK);
    ASSERT_EQ(readWords("two\n", "train"), LEX_READ_OK);
    EXPECT_EQ(written("train"), "one\ntwo\n") << "a named list grows at its tail";
    EXPECT_EQ(written("other", &n), "") << "a name without a list writes nothing";
    EXPECT_EQ(n, 0);
    // The words above all went to "train", so the main lists are empty and a null file has nothing
    // to receive: success with a count of 0.
    EXPECT_EQ(lexWriteWordList(nullptr, nullptr, &n), 1);
    EXPECT_EQ(n, 0);
}

TEST_F(LexListTest, FreeingByName) {
    // Null and the empty name both stand for the main lists, "*" for all lists, and an unknown
    // name frees nothing.
    struct Case {
        const char* name;
        const char *mainLeft, *trainLeft, *otherLeft;
    } cases[] = {
        {nullptr, "", "t\n", "o\n"},      {"", "", "t\n", "o\n"}, {"train", "m\n", "", "o\n"},
        {"missing", "m\n", "t\n", "o\n"}, {"*", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(none)");
        // Freeing destroys the lists, so each row starts from a reset and loads all three again.
        ocrResetState();
        ASSERT_EQ(readWords("m\n"), LEX_READ_OK);
        ASSERT_EQ(readWords("t\n", "train"), LEX_READ_OK);
        ASSERT_EQ(readWords("o\n", "other"), LEX_READ_OK);
        lexFreeWordLists(c.name);
        EXPECT_EQ(written(nullptr), c.mainLeft);
        EXPECT_EQ(written("train"), c.trainLeft);
        EXPECT_EQ(written("other"), c.otherLeft);
    }
}

TEST_F(LexListTest, AFailedWriteIsReported) {
    FILE* readOnly = std::fopen(textFile("").c_str(), "r");
    ASSERT_NE(readOnly, nullptr);
    // There must be words to write: an empty list would never touch the stream and the write could
    // not fail.
    ASSERT_EQ(readWords("alpha\nbeta\n"), LEX_READ_OK);
    int n;
    EXPECT_EQ(lexWriteWordList(readOnly, nullptr, &n), 0);
    EXPECT_EQ(n, 0);
    std::fclose(readOnly);
}

TEST_F(LexListTest, AddingWords) {
    // The rows build on one another: the list is not reset, so each expected text includes what
    // earlier rows added. A result of 1 also covers words that needed no adding, such as 42,
    // already matched by \d\d, or a lone dash, which is empty once its mark is removed.
    struct Case {
        const char* what;
        std::string word;
        int result;
        const char* buffer; /* the caller's word afterwards */
        const char* list;   /* the list afterwards */
    } cases[] = {
        {"trailing comma removed", "word,", 1, "word", "word\n"},
        {"added again: nothing", "word,", 1, "word", "word\n"},
        {"without punctuation: nothing", "word", 1, "word", "word\n"},
        {"only one mark removed", "end..", 1, "end.", "word\nend.\n"},
        {"empty word", "", 1, "", "word\nend.\n"},
        {"a lone dash", "-", 1, "", "word\nend.\n"},
        {"escapes converted", "\\d\\d", 1, "\\d\\d", "word\nend.\n\\d\\d\n"},
        {"a member of the classes is held", "42", 1, "42", "word\nend.\n\\d\\d\n"},
        {"the classes themselves are held", "\\d\\d-", 1, "\\d\\d", "word\nend.\n\\d\\d\n"},
        {"not a member", "4x", 1, "4x", "word\nend.\n\\d\\d\n4x\n"},
        {"80 characters", std::string(80, 'z'), 0, nullptr, "word\nend.\n\\d\\d\n4x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The word is passed in writable memory because lexAddWord cuts the trailing mark off in
        // place: "word," comes back as "word". 200 bytes hold the longest row, 80 characters and
        // the terminator.
        char buffer[200];
        std::strcpy(buffer, c.word.c_str());
        EXPECT_EQ(lexAddWord(buffer, "train"), c.result);
        if (c.buffer) {
            EXPECT_STREQ(buffer, c.buffer);
        }
        EXPECT_EQ(written("train"), c.list);
    }
    char word[] = "word";
    // A name is required here: null and "" mean the main lists elsewhere, but adding to them is
    // refused.
    EXPECT_EQ(lexAddWord(word, nullptr), 0);
    EXPECT_EQ(lexAddWord(word, ""), 0);
    EXPECT_EQ(lexAddWord(nullptr, "train"), 0);
    EXPECT_EQ(written(nullptr), "") << "nothing reaches the main lists";
}

/* Every allocation of a load fails in turn: the result says so, what was loaded before
 * stays, nothing leaks (the fixture counts the blocks). */
TEST_F(LexListTest, RunningOutOfMemory) {
    const std::string text = "one\ntwo\nthree\nfour\nfive\n";
    // Each round lets a later allocation fail. The loop has no upper limit and ends with the first
    // number that is beyond the allocations of all three operations.
    for (int fail = 1;; fail++) {
        SCOPED_TRACE(fail);
        ocrResetState();
        ASSERT_EQ(readWords("old\n"), LEX_READ_OK);
        ASSERT_EQ(readWords("old\n", "train"), LEX_READ_OK);
        std::string mainBefore = written(nullptr);

        heapFailAfter(fail);
        int mainResult = readWords(text);
        // Injection is switched off before the lists are written out, since a load with fewer
        // allocations than the number set would leave the failure waiting for later code.
        heapFailAfter(0);
        // A main load is all or nothing: after a failure the lists must read exactly as before it.
        if (mainResult == LEX_READ_NO_MEMORY)
            EXPECT_EQ(written(nullptr), mainBefore);
        else
            EXPECT_EQ(mainResult, LEX_READ_OK);

        heapFailAfter(fail);
        int namedResult = readWords(text, "train");
        heapFailAfter(0);
        std::string named = written("train");
        // A named list may keep the words read before the failure, but only as an unbroken start
        // of the file behind the old word.
        if (namedResult == LEX_READ_NO_MEMORY) {
            EXPECT_EQ(named.compare(0, 4, "old\n"), 0);
            // With "old", "one" and "two" in the list, named has 12 bytes; the 8 behind "old\n"
            // are compared with the first 8 of the text.
            EXPECT_EQ(text.compare(0, named.size() - 4, named, 4), 0) << "a prefix in order";
        } else {
            EXPECT_EQ(namedResult, LEX_READ_OK);
        }

        char word[] = "new";
        heapFailAfter(fail);
        // No list "fresh" exists after the reset, so this call has to create the list as well as
        // the word, and a failure at either step must leave no word behind.
        int added = lexAddWord(word, "fresh");
        heapFailAfter(0);
        EXPECT_EQ(written("fresh"), added ? "new\n" : "");
        if (mainResult == LEX_READ_OK && namedResult == LEX_READ_OK && added) break;
    }
}

} // namespace
