/*
 * textconvert_test.cpp - the text recognition commands through RasterEdit: the results of the
 * word lists' set-up and save and of loading the touching-character references.
 */
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "engine_fixture.h"
#include "lexicon.h"
#include "ocr.h"

namespace {

class TextCommands : public EngineTest {
  protected:
    std::string dir;
    std::vector<std::string> made;
    void SetUp() override {
        EngineTest::SetUp();
        char name[] = "/tmp/redittextXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        heapFailAfter(0);
        aHandleTextWordInit none = {};
        RasterEdit(REDIT_TEXT_WORD_INIT, &none);
        aHandleTextTouchInit drop = {};
        RasterEdit(REDIT_TEXT_TOUCH_INIT, &drop);
        for (const std::string& f : made)
            std::remove(f.c_str());
        rmdir(dir.c_str());
        EngineTest::TearDown();
    }
    std::string file(const char* name, const std::string& text) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        made.push_back(path);
        return path;
    }
    static std::string contents(const std::string& path) {
        std::string s;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            for (int c; (c = std::fgetc(f)) != EOF;)
                s += char(c);
            std::fclose(f);
        }
        return s;
    }
    /* The first result other than 27 (the work heap itself) while every allocation from the
     * n-th on fails. */
    static int32_t underFailure(int32_t command, void* handle) {
        for (long n = 1; n < 50; n++) {
            heapFailAfter(n, 1);
            int32_t r = RasterEdit(command, handle);
            heapFailAfter(0);
            if (r != REDIT_RES_MEMORY) return r;
        }
        return -1;
    }
};

TEST_F(TextCommands, WordInitMapsItsResults) {
    std::string good = file("main.dic", "ALPHA\nBETA\n");
    std::string missing = dir + "/no/such.dic";
    char* names[] = {good.data(), missing.data()};
    int32_t flags[2] = {5, 5};
    aHandleTextWordInit h = {2, names, flags, -1, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_WORD_INIT, &h), 19) << "an unreadable dictionary";
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 1);
    aHandleTextWordInit one = {1, names, flags, -1, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_WORD_INIT, &one), 0);
    std::string other = file("other.dic", "GAMMA\n");
    char* more[] = {other.data()};
    aHandleTextWordInit parse = {1, more, flags, -1, nullptr};
    EXPECT_EQ(underFailure(REDIT_TEXT_WORD_INIT, &parse), 2) << "a dictionary not read";
}

TEST_F(TextCommands, WordSaveWritesOrAnswers6KeepingTheOldFile) {
    aHandleTextWordSave save = {-1};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_WORD_SAVE, &save), 0) << "no training dictionary";
    std::string old;
    for (int i = 0; i < 100; i++)
        old += "WORD" + std::to_string(i) + "\n";
    std::string train = file("train.dic", old);
    char* names[] = {train.data()};
    aHandleTextWordInit h = {1, names, nullptr, 0, nullptr};
    ASSERT_EQ(RasterEdit(REDIT_TEXT_WORD_INIT, &h), 0);
    char word[] = "EXTRA";
    ASSERT_EQ(lexAddWord(word, train.c_str()), 1);

    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t r = RasterEdit(REDIT_TEXT_WORD_SAVE, &save);
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(contents(train), old) << "the old dictionary is whole";

    EXPECT_EQ(RasterEdit(REDIT_TEXT_WORD_SAVE, &save), 0);
    EXPECT_EQ(save.numOfWords, 101);
    EXPECT_EQ(contents(train), old + "EXTRA\n");
}

TEST_F(TextCommands, TouchInitMapsItsResults) {
    aHandleTextTouchInit drop = {};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_TOUCH_INIT, &drop), 19) << "dropping answers 1";
    std::string missing = dir + "/missing.srf";
    aHandleTextTouchInit none = {nullptr, missing.data()};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_TOUCH_INIT, &none), 19);
    std::string refs = file("refs.srf", "------\n'I'\n: 1\n|***\n|***\n|***\n");
    aHandleTextTouchInit load = {nullptr, refs.data()};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_TOUCH_INIT, &load), 0);
    EXPECT_EQ(underFailure(REDIT_TEXT_TOUCH_INIT, &load), 1) << "the references out of memory";
}

} // namespace
