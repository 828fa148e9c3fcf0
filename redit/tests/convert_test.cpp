/*
 * convert_test.cpp - REDIT_CONVERT through RasterEdit: a page written row by row, a window
 * picked, the selection converted to recorded vectors, erased or ended.
 */
#include <vector>

#include "selection_fixture.h"
#include "vrstate.h"

namespace {

using namespace seltest;

struct Seen {
    int32_t code;
    std::vector<int32_t> values;
};
std::vector<Seen> seen;

int recordVector(int32_t code, void* data) {
    const int32_t* v = static_cast<const int32_t*>(data);
    size_t n = (code & 15) == 1 ? 5 : (code & 15) == 2 ? 8 : (code & 15) == 3 ? 4 : 6;
    seen.push_back({code, std::vector<int32_t>(v, v + n)});
    return 0;
}

/* An output function that tries to erase from inside the conversion. */
std::vector<int32_t> reentryResults;
int reenteringVector(int32_t code, void* data) {
    reentryResults.push_back(RasterEdit(REDIT_ERASE, nullptr));
    return recordVector(code, data);
}

aHandleConvert convertRecord(int32_t erase, reditVectorFunc output = recordVector) {
    aHandleConvert h = {};
    h.orthoTolerance = 10.0;
    h.gridTolerance = 10.0;
    h.composedSegments = 1;
    h.function = output;
    h.erase = erase;
    return h;
}

class ConvertTest : public SelectionTest {
  protected:
    void SetUp() override {
        SelectionTest::SetUp();
        seen.clear();
        reentryResults.clear();
    }
    /* The long line h alone: the window rows 6..14 hold nothing else. */
    void pickLine() {
        ASSERT_NO_FATAL_FAILURE(startPicking());
        ASSERT_EQ(window(0, 6, 63, 14), 0);
    }
};

TEST_F(ConvertTest, WithoutEraseThePictureStaysAndTheSelectionEnds) {
    pickLine();
    aHandleConvert h = convertRecord(0);
    EXPECT_EQ(RasterEdit(REDIT_CONVERT, &h), 0);
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
        EXPECT_EQ(s.code, 1);
        EXPECT_EQ(s.values[1], 10 * 1024);
        EXPECT_EQ(s.values[3], 10 * 1024);
    }
    EXPECT_EQ(reditState.pickMode, 0);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
    /* ended, the selection is the previous one: recalled, it holds the line again */
    ASSERT_NO_FATAL_FAILURE(startPicking());
    EXPECT_EQ(call(REDIT_PREVIOUS), 0);
    EXPECT_TRUE(sameBitmap(selection(), drawing.h));
}

TEST_F(ConvertTest, WithEraseTheWindowsInkGoesAndUndoBringsItBack) {
    pickLine();
    aHandleConvert h = convertRecord(1);
    EXPECT_EQ(RasterEdit(REDIT_CONVERT, &h), 0);
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(sameBitmap(readPicture(), Drawing::minus(drawing.all, drawing.h)));
    EXPECT_EQ(call(REDIT_UNDO), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
}

TEST_F(ConvertTest, EmptyWindowConvertsNothing) {
    ASSERT_NO_FATAL_FAILURE(startPicking());
    ASSERT_EQ(window(30, 12, 36, 18), 0);
    aHandleConvert h = convertRecord(1);
    EXPECT_EQ(RasterEdit(REDIT_CONVERT, &h), 20);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(reditState.pickMode, 0);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.all)) << "nothing is erased after 20";
}

TEST_F(ConvertTest, WithoutPicksNothingRuns) {
    aHandleConvert h = convertRecord(1);
    EXPECT_EQ(RasterEdit(REDIT_CONVERT, &h), 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
    EXPECT_EQ(RasterEdit(REDIT_CONVERT, nullptr), REDIT_RES_BAD_VALUE);
}

TEST_F(ConvertTest, TheOutputFunctionCannotEditTheSelection) {
    pickLine();
    aHandleConvert h = convertRecord(0, reenteringVector);
    EXPECT_EQ(RasterEdit(REDIT_CONVERT, &h), 0);
    ASSERT_FALSE(reentryResults.empty());
    for (int32_t r : reentryResults)
        EXPECT_EQ(r, REDIT_RES_LIBRARY);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
}

TEST_F(ConvertTest, RemovingModeConvertsTheSelectedPixels) {
    /* everything in the window is picked, then the vertical line taken out again */
    ASSERT_NO_FATAL_FAILURE(startPicking());
    ASSERT_EQ(window(0, 0, 63, 47), 0);
    ASSERT_EQ(call(REDIT_REMOVE), 0);
    ASSERT_EQ(window(58, 16, 63, 42), 0);
    aHandleConvert h = convertRecord(1);
    EXPECT_EQ(RasterEdit(REDIT_CONVERT, &h), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.v));
}

std::vector<int32_t> percents;
void recordPercent(int32_t percent) {
    percents.push_back(percent);
}

/* The host lends its meter to the services record; the engine hands it to the vectoriser. */
TEST_F(ConvertTest, ProgressReachesTheLentFunction) {
    percents.clear();
    reditLendProgress(recordPercent);
    pickLine();
    aHandleConvert h = convertRecord(0);
    int32_t result = RasterEdit(REDIT_CONVERT, &h);
    reditLendProgress(nullptr);
    EXPECT_EQ(result, 0);
    ASSERT_GE(percents.size(), 7u);
    EXPECT_EQ(std::vector<int32_t>(percents.end() - 7, percents.end()),
              (std::vector<int32_t>{91, 93, 94, 95, 97, 99, 100}));
    /* the vectoriser's pool went with the call */
    EXPECT_EQ(vrState.pool.heap, nullptr);
}

} // namespace
