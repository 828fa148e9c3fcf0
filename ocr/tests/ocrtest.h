/*
 * ocrtest.h - fixture and helpers of the text recognition tests.
 *
 * OcrTest starts every test from the default costs, empty word lists, no references, the
 * default matching parameters and a classifier without tables, maps or open sets, and fails the
 * test when a block of the process heap is left behind, so every test is also a leak test.  Files
 * are anonymous temporary files, or named ones in a per-test folder where a reader takes a path.
 */
#ifndef ZELRAST_OCR_TESTS_OCRTEST_H
#define ZELRAST_OCR_TESTS_OCRTEST_H

#include "lexicon.h"
#include "touchref.h"
#include "../source/icrpriv.h"
#include "../source/touchpriv.h"

#include "heap/privheap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline void ocrResetState() {
    lexFreeWordLists("*");
    lexReadCostFile(nullptr);
    refFreePatterns();
    refState.penalty = REF_DEFAULT_PENALTY;
    refState.weight = REF_DEFAULT_WEIGHT;
    icrResetState();
}

class OcrTest : public ::testing::Test {
  protected:
    long blocks = 0;
    std::vector<std::string> paths;
    void SetUp() override {
        ocrResetState();
        blocks = heapLiveBlocks(heapProcess());
    }
    void TearDown() override {
        heapFailAfter(0);
        ocrResetState();
        EXPECT_EQ(heapLiveBlocks(heapProcess()), blocks) << "process heap blocks left behind";
        for (const std::string& p : paths)
            std::remove(p.c_str());
    }

  public:
    /* A named temporary file holding text; removed after the test. */
    std::string textFile(const std::string& text) {
        char name[] = "/tmp/ocrtestXXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        FILE* f = fdopen(fd, "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        paths.push_back(name);
        return name;
    }
};

/* An anonymous temporary file holding text, positioned at 0. */
inline FILE* fileWith(const std::string& text) {
    FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    return f;
}

/* Everything in the file from offset 0. */
inline std::string fileText(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        s += char(c);
    return s;
}

inline void readCosts(const std::string& text) {
    FILE* f = fileWith(text);
    lexReadCostFile(f);
    std::fclose(f);
}

inline int readWords(const std::string& text, const char* name = nullptr) {
    FILE* f = fileWith(text);
    int r = lexReadWordList(f, name);
    std::fclose(f);
    return r;
}

inline std::string dataPath(const char* name) {
    const char* dir = std::getenv("ZELRAST_TEST_DATA");
    return std::string(dir ? dir : "ocr/tests/data") + "/" + name;
}

#endif
