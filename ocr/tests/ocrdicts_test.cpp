/* The dictionaries of the word check: loading, re-loading, releasing, the training dictionary,
 * and saving it so that a failed write loses nothing. */
#include "enginetest.h"

#include <csignal>
#include <sys/resource.h>

namespace {

class Dicts : public OcrEngineTest {
  protected:
    std::vector<std::string> files;
    std::vector<char*> names;
    /* The names as the handle passes them. */
    char** list(std::vector<std::string> v) {
        files = std::move(v);
        names.clear();
        for (std::string& s : files)
            names.push_back(s.data());
        return names.data();
    }
    /* The words of the main lists, and of the named list. */
    static int mainWords() {
        FILE* f = std::tmpfile();
        int n = 0;
        lexWriteWordList(f, nullptr, &n);
        std::fclose(f);
        return n;
    }
    static std::string namedWords(const std::string& name) {
        FILE* f = std::tmpfile();
        lexWriteWordList(f, name.c_str(), nullptr);
        std::string s = fileText(f);
        std::fclose(f);
        return s;
    }
};

/* A name listed twice is read twice; a name loaded before is not read again; a name that is
 * dropped is released, and a count of 0 releases everything. */
TEST_F(Dicts, LoadedNamesAreReadOnce) {
    std::string a = textFile("ALPHA\nBETA\n"), b = textFile("GAMMA\n");
    int32_t flags[3] = {7, 7, 7};
    EXPECT_EQ(ocrWordInit(2, list({a, a}), flags, -1, nullptr), OCR_WORDS_OK);
    EXPECT_EQ(mainWords(), 4);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(ocrWordInit(2, list({a, b}), flags, -1, nullptr), OCR_WORDS_OK);
    EXPECT_EQ(mainWords(), 5);
    EXPECT_EQ(ocrState.dictCount, 2);
    EXPECT_EQ(ocrWordInit(0, nullptr, nullptr, -1, nullptr), OCR_WORDS_OK);
    EXPECT_EQ(mainWords(), 0);
    EXPECT_EQ(ocrState.dictCount, 0);
}

/* A dictionary that cannot be opened is flagged and answered 1, the others still load; a
 * missing file in a folder that exists is created empty. */
TEST_F(Dicts, UnreadableDictionariesAreFlagged) {
    std::string good = textFile("ALPHA\n"), created = path("new.dic");
    int32_t flags[3] = {7, 7, 7};
    EXPECT_EQ(ocrWordInit(3, list({good, path("no/such/folder.dic"), created}), flags, -1, nullptr),
              OCR_WORDS_UNREADABLE);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[2], 0);
    EXPECT_EQ(mainWords(), 1);
    EXPECT_TRUE(filesIn().count("new.dic"));
}

/* The training dictionary is a named list; it stops being one when it is no longer listed. */
TEST_F(Dicts, TheTrainingDictionaryFollowsTheIndex) {
    std::string main = textFile("ALPHA\n"), train = textFile("DELTA\n");
    ASSERT_EQ(ocrWordInit(2, list({main, train}), nullptr, 1, nullptr), OCR_WORDS_OK);
    ASSERT_NE(ocrState.trainName, nullptr);
    EXPECT_EQ(std::string(ocrState.trainName), train);
    EXPECT_EQ(namedWords(train), "DELTA\n");
    EXPECT_EQ(mainWords(), 1);
    ASSERT_EQ(ocrWordInit(1, list({main}), nullptr, -1, nullptr), OCR_WORDS_OK);
    EXPECT_EQ(ocrState.trainName, nullptr);
    EXPECT_EQ(namedWords(train), "");
}

/* Running out of memory while reading answers 2 at once, and the loaded list stays. */
TEST_F(Dicts, AReaderOutOfMemoryAnswers2) {
    std::string a = textFile("ALPHA\n"), b = textFile("BETA\nGAMMA\n");
    ASSERT_EQ(ocrWordInit(1, list({a}), nullptr, -1, nullptr), OCR_WORDS_OK);
    heapFailAfter(1, 1);
    int r = ocrWordInit(2, list({a, b}), nullptr, -1, nullptr);
    heapFailAfter(0);
    EXPECT_EQ(r, OCR_WORDS_PARSE);
    ASSERT_EQ(ocrState.dictCount, 1);
    EXPECT_EQ(std::string(ocrState.dictNames[0]), a);
}

/* Saving writes the training list over its file; without one nothing is written. */
TEST_F(Dicts, SaveWritesTheTrainingList) {
    int32_t n = -1;
    EXPECT_EQ(ocrWordSave(&n), 0);
    EXPECT_EQ(n, 0);
    std::string train = path("train.dic");
    ASSERT_EQ(ocrWordInit(1, list({train}), nullptr, 0, nullptr), OCR_WORDS_OK);
    char w1[] = "OMEGA", w2[] = "ZETA";
    ASSERT_EQ(lexAddWord(w1, train.c_str()), 1);
    ASSERT_EQ(lexAddWord(w2, train.c_str()), 1);
    EXPECT_EQ(ocrWordSave(&n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(bytesOf(train), "OMEGA\nZETA\n");
    EXPECT_EQ(filesIn(), std::set<std::string>{"train.dic"}) << "no temporary file is left";
}

/* A write that fails (the file size limit) answers 1 and leaves the old dictionary whole. */
TEST_F(Dicts, AFailedSaveKeepsTheOldDictionary) {
    std::string train = path("train.dic");
    std::string old;
    for (int i = 0; i < 200; i++)
        old += "WORD" + std::to_string(i) + "\n";
    writeBytes(train, old);
    ASSERT_EQ(ocrWordInit(1, list({train}), nullptr, 0, nullptr), OCR_WORDS_OK);
    char w[] = "EXTRA";
    ASSERT_EQ(lexAddWord(w, train.c_str()), 1);
    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t n = -1;
    int r = ocrWordSave(&n);
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(bytesOf(train), old);
    EXPECT_EQ(filesIn(), std::set<std::string>{"train.dic"});
}

} // namespace
