/*
 * patternsets_test.cpp - the classifier's pattern-set commands through RasterEdit: how the
 * classifier's answers become engine results, and the record fields written back.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine_fixture.h"
#include "icr.h"

namespace {

/* A per-test folder for pattern files; every set is closed and the process heap checked at
 * the end. */
class PatternSets : public EngineTest {
  protected:
    std::string dir;
    long blocks = 0;
    void SetUp() override {
        EngineTest::SetUp();
        char name[] = "/tmp/reditpatXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        noAngles();
        blocks = heapLiveBlocks(heapProcess());
    }
    void TearDown() override {
        for (IcrPatternSet* s = icrPatternSets; s;) {
            aHandleICRClose c = {s->fileID};
            s = s->next;
            EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_CLOSE, &c), 0);
        }
        noAngles();
        EXPECT_EQ(heapLiveBlocks(heapProcess()), blocks) << "every set freed by its close";
        for (const char* f : {"a.pat", "b.pat", "new.pat"})
            std::remove((dir + "/" + f).c_str());
        rmdir(dir.c_str());
        EngineTest::TearDown();
    }
    /* The classifier's tables live for the process; the angles are the same empty list at
     * both ends of a test, so the process heap can be compared. */
    static void noAngles() {
        aHandleICRInit none = {nullptr, 0};
        EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_INIT, &none), 0);
    }
    /* A pattern file of the given type with n records. */
    std::string patternFile(const char* name, int type, int records) {
        std::string p = dir + "/" + name;
        FILE* f = std::fopen(p.c_str(), "wb");
        const unsigned char header[20] = {0x40, 0, 0, 2, 0, 0, 0, uint8_t(type), 0, 20, 0, 20};
        std::fwrite(header, 1, sizeof header, f);
        for (int r = 0; r < records; r++) {
            unsigned char rec[ICR_RECORD_BYTES] = {uint8_t('a' + r)};
            rec[11] = 9; /* size */
            rec[15] = 9; /* gsize */
            rec[16 + 21 * r] = 255;
            std::fwrite(rec, 1, sizeof rec, f);
        }
        std::fclose(f);
        return p;
    }
    static aHandleICROpen open(std::string& name, int loadAny) {
        aHandleICROpen h = {loadAny, name.data(), 77, 77, 77};
        return h;
    }
};

TEST_F(PatternSets, ResultsOfTheFiveCommands) {
    uint16_t angles[] = {0, uint16_t(-90)};
    aHandleICRInit init = {angles, 2};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_INIT, &init), 0);
    ASSERT_EQ(icrSearchAngleCount, 2);
    EXPECT_EQ(icrSearchAngles[1], -90) << "the record's words are signed degrees";
    init = {nullptr, 3};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_INIT, &init), 24);
    EXPECT_EQ(icrSearchAngleCount, 2);

    std::string a = patternFile("a.pat", 2, 3), b = patternFile("b.pat", 1, 2);
    std::string missing = dir + "/none.pat", empty;
    struct OpenCase {
        std::string* name;
        int loadAny;
        int32_t result, fileID, chars, error;
    } opens[] = {
        {&a, 0, 0, 1, 3, 0}, {&b, 0, 19, 0, 0, 16}, /* a written file needs loadAnyFile */
        {&b, 1, 0, 2, 2, 0}, {&missing, 1, 19, 0, 0, 16}, {&empty, 1, 19, 0, 0, 16},
    };
    for (const OpenCase& c : opens) {
        aHandleICROpen h = open(*c.name, c.loadAny);
        if (c.name == &empty) h.fileName = nullptr;
        EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_OPEN, &h), c.result) << *c.name;
        EXPECT_EQ(h.fileID, c.fileID);
        EXPECT_EQ(h.numOfChars, c.chars);
        EXPECT_EQ(h.errorCode, c.error);
    }

    aHandleICRTrain train = {1, 1};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_TRAIN, &train), 0);
    train = {42, 0};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_TRAIN, &train), 0) << "no such set is no failure";
    for (const IcrPatternSet* s = icrPatternSets; s; s = s->next)
        EXPECT_EQ(s->train, s->fileID == 1 ? 1 : 0);

    std::string target = dir + "/new.pat";
    aHandleICRSave save = {target.data(), 1, 77};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_SAVE, &save), 19) << "the target must exist";
    EXPECT_EQ(save.numOfChars, 0);
    std::fclose(std::fopen(target.c_str(), "wb"));
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_SAVE, &save), 0);
    EXPECT_EQ(save.numOfChars, 3);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 20 + 3 * ICR_RECORD_BYTES);

    aHandleICRClose close = {5};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_CLOSE, &close), 24);
    EXPECT_EQ(close.fileID, 5) << "an identifier not open stays";
    close = {2};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_CLOSE, &close), 0);
    EXPECT_EQ(close.fileID, -1);
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_CLOSE, &close), 24);

    /* The saved file opens again, in the order it was read, under the freed identifier. */
    aHandleICROpen again = open(target, 1);
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_OPEN, &again), 0);
    EXPECT_EQ(again.fileID, 2);
    EXPECT_EQ(again.numOfChars, 3);
    EXPECT_EQ(icrPatternSets->patterns->id[0], 'c');
}

TEST_F(PatternSets, OpenOutOfMemoryAnswers27) {
    std::string a = patternFile("a.pat", 2, 2);
    int saw27 = 0;
    for (long n = 1;; n++) {
        aHandleICROpen h = open(a, 0);
        heapFailAfter(n);
        int32_t r = RasterEdit(REDIT_TEXT_ICR_OPEN, &h);
        heapFailAfter(0);
        if (r == 0) break;
        saw27 += r == 27;
        EXPECT_EQ(r, 27) << n;
        EXPECT_EQ(icrPatternSets, nullptr);
    }
    EXPECT_GE(saw27, 3) << "the set and both patterns";
}

/* The review of the trainable set through the engine: every answer of the dialog gives 0, an
 * Ignore deletes the pattern from the open set, and the saved file holds what remains. */
int ignoreSecond(int, char* label, int, double*, double*, int, PreviewDrawFunc, PreviewDrawFunc,
                 int*) {
    return label[0] == 'b' ? -1 : 1;
}

TEST_F(PatternSets, TrainTextAnswersZeroAndActsOnTheTrainableSet) {
    std::string a = patternFile("a.pat", 2, 3);
    aHandleICROpen h = open(a, 0);
    ASSERT_EQ(RasterEdit(REDIT_TEXT_ICR_OPEN, &h), 0);
    aHandleTextTrain none = {0, nullptr, 0, nullptr, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_TRAIN_TEXT, &none), 0) << "nothing marked, no callback";
    aHandleICRTrain train = {h.fileID, 1};
    ASSERT_EQ(RasterEdit(REDIT_TEXT_ICR_TRAIN, &train), 0);
    aHandleTextTrain review = {0, nullptr, 0, nullptr, ignoreSecond};
    EXPECT_EQ(RasterEdit(REDIT_TRAIN_TEXT, &review), 0);
    std::string ids;
    for (const IcrPattern* p = icrPatternSets->patterns; p; p = p->next)
        ids += p->id[0];
    EXPECT_EQ(ids, "ca") << "read reversed, b deleted";
    aHandleICRSave save = {a.data(), h.fileID, 0};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_ICR_SAVE, &save), 0);
    EXPECT_EQ(save.numOfChars, 2);
}

} // namespace
