/*
 * cleaning_test.cpp - REDIT_AUTODESKEW through RasterEdit: no picture, a skewed page coming
 * back straight with an empty selection of one pick (turned in place, or replaced from 14
 * inches on), open picks put back first, the empty selection erasing nothing, a page without a
 * usable DPI, the vectoriser lent the object mover, and every allocation failing in turn: 0
 * with a straight or untouched picture, 27 with the picture as it was, 21 with it dropped and
 * the safe state entered.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <climits>
#include <cmath>
#include <map>
#include <string>

#include "deskew.h"
#include "despeckle.h"
#include "pagegen.h"
#include "engine_fixture.h"
#include "reditsvc.h"
#include "scobject.h"
#include "vrstate.h"

namespace {

std::vector<std::string> checkpoints;
void seeCheckpoint(const char* label, int level) {
    if (level == 2) checkpoints.push_back(label);
}

constexpr int blockWidth = 14, blockHeight = 20, blockPitch = 24;

class AutoDeskew : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        checkpoints.clear();
        reditSvc.observeCheckpoint = seeCheckpoint;
    }
    void TearDown() override {
        reditSvc.observeCheckpoint = nullptr;
        EngineTest::TearDown();
    }

    /* A page of the size at dpi holding two rows of ten blocks that fall 4 pixels (one row
     * alone is not evidence enough to turn a page). */
    static int32_t skewedPage(int columns, int rows, double dpi) {
        int32_t r = create(rows, columns, dpi, dpi);
        if (r) return r;
        std::vector<std::string> lines(size_t(rows), std::string(size_t(columns), '.'));
        for (int row : {0, 3 * blockHeight})
            for (int k = 0; k < 10; k++) {
                int x = 60 + k * blockPitch, y = rows / 2 - blockHeight + row + k * 4 / 9;
                for (int j = y; j < y + blockHeight; j++)
                    std::fill_n(lines[size_t(j)].begin() + x, blockWidth, '#');
            }
        for (int y = 0; y < rows; y++)
            if (lines[size_t(y)].find('#') != std::string::npos) {
                r = writeRow(y, lines[size_t(y)].c_str());
                if (r) return r;
            }
        return 0;
    }

    /* The pixels of the current picture. */
    static std::vector<uint8_t> pixels() {
        const TPicture* p = reditState.curPicture;
        std::vector<uint8_t> out;
        int32_t n = BitmapStringLength(int32_t(p->columns));
        std::vector<uint32_t> words(static_cast<size_t>(n));
        for (uint32_t y = 0; y < p->rows; y++) {
            std::fill(words.begin(), words.end(), 0);
            ReadBitmapStringTPicture(p, y, 0, p->columns - 1, nullptr, words.data());
            const uint8_t* b = reinterpret_cast<const uint8_t*>(words.data());
            out.insert(out.end(), b, b + size_t(n) * 4);
        }
        return out;
    }

    /* How far apart the blocks' centres lie across their row, the larger of the two rows;
     * the rows lie more than a block height apart. */
    static int centreSpread() {
        WorkHeapScope heap;
        ScObjectSet* set = scGrabPicture(reditState.curPicture);
        EXPECT_TRUE(set);
        if (!set) return INT_MAX;
        std::vector<int> centres;
        for (const ScObject* o = set->objects; o; o = o->next)
            centres.push_back((o->ymin + o->ymax) / 2);
        EXPECT_EQ(set->count, 20);
        scFreeObjectSet(set);
        std::sort(centres.begin(), centres.end());
        int spread = 0;
        for (size_t i = 0, first = 0; i < centres.size(); i++) {
            if (i > 0 && centres[i] - centres[i - 1] > blockHeight) first = i;
            spread = std::max(spread, centres[i] - centres[first]);
        }
        return spread;
    }

    static void expectEmptySelectionOfOnePick() {
        const RasterEditState& s = reditState;
        EXPECT_EQ(s.pickCount, 1);
        EXPECT_EQ(s.selMode, 25);
        EXPECT_EQ(s.cutPick, 1);
        EXPECT_EQ(s.speckleMode, 0);
        EXPECT_EQ(s.unpickRedraw, s.selPicture);
        ASSERT_TRUE(s.selPicture);
        EXPECT_TRUE(rastImageIsAllWhite(s.selPicture));
    }
};

TEST_F(AutoDeskew, WithoutAPictureDoesNothing) {
    EXPECT_EQ(RasterEdit(REDIT_AUTODESKEW, nullptr), REDIT_OK);
    EXPECT_EQ(reditState.pickCount, 0);
    EXPECT_TRUE(checkpoints.empty());
}

TEST_F(AutoDeskew, ASkewedPageComesBackStraightWithAnEmptySelection) {
    for (int columns : {1399, 1400}) {
        SCOPED_TRACE(columns); /* 13 and 14 inches at 100 dpi */
        RasterEditUnload();
        checkpoints.clear();
        ASSERT_EQ(skewedPage(columns, 500, 100), 0);
        ASSERT_GT(centreSpread(), 2);
        TPicture* before = reditState.curPicture;
        checkpoints.clear();
        aHandleAutoDeskew record = {99};
        EXPECT_EQ(RasterEdit(REDIT_AUTODESKEW, &record), REDIT_OK);
        /* the rows' steps of a pixel are measured within a pixel over a row */
        EXPECT_NEAR(REDIT_AUTODESKEW_ANGLE(&record), std::atan(4.0 / (9 * blockPitch)),
                    1.0 / (9 * blockPitch))
            << "the turn, counter-clockwise";
        std::vector<std::string> labels = checkpoints;
        ASSERT_TRUE(reditState.curPicture);
        EXPECT_EQ(reditState.curPicture != before, columns == 1400)
            << "the core's turn gives a picture in place of the page";
        if (reditState.curLayer) {
            EXPECT_EQ(reditState.curLayer->picture, reditState.curPicture);
        }
        EXPECT_EQ(reditState.curPicture->rows, 500u);
        EXPECT_EQ(reditState.curPicture->columns, uint32_t(columns));
        EXPECT_LE(centreSpread(), 1);
        expectEmptySelectionOfOnePick();
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front(), "Before AutoDeskew");
        EXPECT_EQ(labels.back(), "After AutoDeskew");
        EXPECT_NE(std::find(labels.begin(), labels.end(), "Deskew, before freeing"), labels.end());
    }
}

/* The line estimate frames objects through the cleaning library's mover: the engine lends it
 * to the vectoriser when it starts, takes it back with its state, and lends it again. */
TEST_F(AutoDeskew, TheEngineLendsTheVectoriserTheObjectMover) {
    EXPECT_EQ(RasterEdit(REDIT_REDRAW, nullptr), REDIT_OK);
    RasterEditUnload();
    ASSERT_EQ(vrState.skeleton.objectMover, nullptr);
    EXPECT_EQ(RasterEdit(REDIT_AUTODESKEW, nullptr), REDIT_OK);
    EXPECT_EQ(vrState.skeleton.objectMover, &PickAndMoveObject);
    EXPECT_EQ(reditSvc.objectMover, &PickAndMoveObject);
    vrResetState();
    RasterEditUnload();
    EXPECT_EQ(reditSvc.objectMover, nullptr);
    EXPECT_EQ(RasterEdit(REDIT_REDRAW, nullptr), REDIT_OK);
    EXPECT_EQ(vrState.skeleton.objectMover, &PickAndMoveObject);
}

/* Blocks lifted by an open cut pick go back into the page before it is measured: the
 * cleaning step ends with a selection of its own and would otherwise drop them. */
TEST_F(AutoDeskew, OpenPicksGoBackIntoThePageFirst) {
    ASSERT_EQ(skewedPage(1200, 500, 100), 0);
    ASSERT_EQ(RasterEdit(REDIT_PICK_CUT, nullptr), 0);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
    aHandleWindow w = {{50, 225, 120, 255}}; /* the first three blocks */
    ASSERT_EQ(RasterEdit(REDIT_WINDOW, &w), 0);
    ASSERT_EQ(reditState.pickCount, 1);
    EXPECT_EQ(RasterEdit(REDIT_AUTODESKEW, nullptr), REDIT_OK);
    EXPECT_LE(centreSpread(), 1) << "all twenty blocks, straight";
    expectEmptySelectionOfOnePick();
}

/* The plug-in's next selection command acts on the empty selection the step leaves. */
TEST_F(AutoDeskew, TheEmptySelectionErasesNothing) {
    ASSERT_EQ(skewedPage(1200, 500, 100), 0);
    ASSERT_EQ(RasterEdit(REDIT_AUTODESKEW, nullptr), REDIT_OK);
    std::vector<uint8_t> straight = pixels();
    EXPECT_EQ(RasterEdit(REDIT_ERASE, nullptr), REDIT_OK);
    EXPECT_EQ(pixels(), straight);
}

TEST_F(AutoDeskew, APageWithoutAUsableDpiStaysAsItWas) {
    ASSERT_EQ(skewedPage(1200, 500, 0.5), 0);
    std::vector<uint8_t> before = pixels();
    aHandleAutoDeskew record = {99};
    EXPECT_EQ(RasterEdit(REDIT_AUTODESKEW, &record), REDIT_OK);
    EXPECT_EQ(REDIT_AUTODESKEW_ANGLE(&record), 0) << "nothing turned";
    EXPECT_EQ(pixels(), before);
    expectEmptySelectionOfOnePick();
}

/* Each allocation failing in turn: the answer and the picture agree every time, and no heap
 * or picture outlives the engine (fixture). */
TEST_F(AutoDeskew, EveryFailureAnswersWithTheRightPicture) {
    for (int columns : {1300, 1400}) {
        SCOPED_TRACE(columns);
        RasterEditUnload();
        ASSERT_EQ(skewedPage(columns, 400, 100), 0);
        std::vector<uint8_t> original = pixels();
        ASSERT_EQ(RasterEdit(REDIT_AUTODESKEW, nullptr), REDIT_OK);
        std::vector<uint8_t> straight = pixels();
        ASSERT_NE(straight, original);
        std::map<int32_t, int> seen;
        for (long n = 1;; n++) {
            SCOPED_TRACE(n);
            RasterEditUnload();
            ASSERT_EQ(skewedPage(columns, 400, 100), 0);
            heapFailAfter(n);
            int32_t result = RasterEdit(REDIT_AUTODESKEW, nullptr);
            heapFailAfter(0);
            seen[result]++;
            if (result == REDIT_RES_PICTURE_LOST) {
                EXPECT_EQ(reditState.curPicture, nullptr);
                EXPECT_EQ(reditState.safeState, 1);
                continue;
            }
            ASSERT_TRUE(reditState.curPicture);
            std::vector<uint8_t> now = pixels();
            if (result == REDIT_RES_MEMORY) {
                EXPECT_EQ(now, original);
                if (reditState.selPicture) {
                    EXPECT_TRUE(rastImageIsAllWhite(reditState.selPicture));
                }
                continue;
            }
            ASSERT_EQ(result, REDIT_OK);
            EXPECT_TRUE(now == straight || now == original)
                << "turned by half, or by another angle";
            expectEmptySelectionOfOnePick();
            if (now == straight && !rastGetError()) break;
            ASSERT_LT(n, 10000);
        }
        EXPECT_GT(seen[REDIT_RES_MEMORY], 0);
        EXPECT_GT(seen[REDIT_OK], 1) << "failures inside the measuring turn nothing";
        if (columns == 1400) {
            EXPECT_GT(seen[REDIT_RES_PICTURE_LOST], 0) << "the core's turn ran out of memory";
        }
    }
}

/* ---- the cleaning driver's commands ---- */

class AutoClean : public AutoDeskew {
  protected:
    /* A text page of the page tool with salt noise and a noisy patch as the current picture. */
    static void loadTextPage(int columns = 1200, int rows = 900, int dpi = 300) {
        PgSpec spec;
        spec.dpi = dpi, spec.columns = columns, spec.rows = rows, spec.seed = 9;
        spec.speckDensity = 30, spec.noisePatches = 1;
        PgPage pg;
        std::string error;
        ASSERT_TRUE(pgMakePage(spec, &pg, &error)) << error;
        ASSERT_EQ(create(rows, columns, dpi, dpi), 0);
        int32_t n = BitmapStringLength(columns);
        std::vector<uint32_t> words(size_t(n), 0);
        for (int y = 0; y < rows; y++) {
            std::fill(words.begin(), words.end(), 0);
            std::memcpy(words.data(), pg.image.row(y), size_t(pg.image.stride));
            ASSERT_TRUE(
                WriteBitmapStringTPicture(reditState.curPicture, uint32_t(y), 0, words.data(), n));
        }
    }
    static std::vector<uint8_t> pixelsOf(const TPicture* p) {
        std::vector<uint8_t> out;
        int32_t n = BitmapStringLength(int32_t(p->columns));
        std::vector<uint32_t> words(static_cast<size_t>(n));
        for (uint32_t y = 0; y < p->rows; y++) {
            std::fill(words.begin(), words.end(), 0);
            ReadBitmapStringTPicture(p, y, 0, p->columns - 1, nullptr, words.data());
            const uint8_t* b = reinterpret_cast<const uint8_t*>(words.data());
            out.insert(out.end(), b, b + size_t(n) * 4);
        }
        return out;
    }
    static long black(const std::vector<uint8_t>& v) {
        long n = 0;
        for (uint8_t b : v)
            n += __builtin_popcount(b);
        return n;
    }
    /* a | b == whole and a & b == 0 */
    static bool splits(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& a,
                       const std::vector<uint8_t>& b) {
        if (a.size() != whole.size() || b.size() != whole.size()) return false;
        for (size_t i = 0; i < whole.size(); i++)
            if ((a[i] | b[i]) != whole[i] || (a[i] & b[i]) != 0) return false;
        return true;
    }
};

/* Without a picture every cleaning code does nothing and answers 0. */
TEST_F(AutoClean, WithoutAPictureDoNothing) {
    reditClean h = {1};
    EXPECT_EQ(RasterEdit(REDIT_AUTOCLEAN, &h), REDIT_OK);
    EXPECT_EQ(RasterEdit(REDIT_AUTOCLEANIOP, &h), REDIT_OK);
    EXPECT_EQ(RasterEdit(REDIT_TEXT_EXTRACT, nullptr), REDIT_OK);
    EXPECT_EQ(reditState.pickCount, 0);
    EXPECT_TRUE(checkpoints.empty());
}

/* Kinds 1 and 4 leave what the driver removed selected, kind 2 drops it; the page and the
 * selection split the page as it went in, and the labels bracket the driver's own. */
TEST_F(AutoClean, TheRemovedPixelsAreTheSelection) {
    struct Case {
        int32_t code;
        bool shown;
        const char* before;
        const char* after;
    } cases[] = {
        {REDIT_AUTOCLEANIOP, true, "Before AutoCleanIOP", "After AutoCleanIOP"},
        {REDIT_TEXT_EXTRACT, true, "Before TextExtract", "After TextExtract"},
        {REDIT_AUTOCLEAN, false, "Before AutoDespeckle", "After AutoDespeckle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        RasterEditUnload();
        ASSERT_NO_FATAL_FAILURE(loadTextPage());
        std::vector<uint8_t> page = pixelsOf(reditState.curPicture);
        checkpoints.clear();
        reditClean h = {1};
        ASSERT_EQ(RasterEdit(c.code, c.code == REDIT_TEXT_EXTRACT ? nullptr : &h), REDIT_OK);
        std::vector<std::string> labels = checkpoints;
        std::vector<std::string> expected = {c.before, "After Despeckle, before freeing pools",
                                             c.after};
        std::vector<std::string> ours;
        for (const std::string& l : labels)
            if (l.rfind("Before ", 0) == 0 || l.rfind("After A", 0) == 0 ||
                l.rfind("After T", 0) == 0 || l.rfind("After Despeckle", 0) == 0)
                ours.push_back(l);
        EXPECT_EQ(ours, expected);
        const RasterEditState& s = reditState;
        ASSERT_TRUE(s.curPicture && s.selPicture);
        EXPECT_EQ(s.pickCount, 1);
        EXPECT_EQ(s.selMode, 25);
        EXPECT_EQ(s.cutPick, 1);
        std::vector<uint8_t> kept = pixelsOf(s.curPicture), removed = pixelsOf(s.selPicture);
        EXPECT_LT(black(kept), black(page)) << "the noise went";
        if (c.shown) {
            EXPECT_TRUE(splits(page, kept, removed)) << "the page is the picture and the selection";
        } else {
            EXPECT_EQ(black(removed), 0);
        }
    }
}

/* A clean picture: nothing removed, and still a selection of one pick. */
TEST_F(AutoClean, ACleanPictureLeavesAnEmptySelectionOfOnePick) {
    ASSERT_EQ(create(600, 800, 200, 200), 0);
    reditClean h = {1};
    EXPECT_EQ(RasterEdit(REDIT_AUTOCLEANIOP, &h), REDIT_OK);
    expectEmptySelectionOfOnePick();
    EXPECT_TRUE(rastImageIsAllWhite(reditState.curPicture));
}

/* REDIT_TEXTIOP is a pick: the text leaves the picture for the selection and counts. */
TEST_F(AutoClean, TheTextPickMovesTheTextIntoTheSelection) {
    ASSERT_NO_FATAL_FAILURE(loadTextPage());
    std::vector<uint8_t> page = pixelsOf(reditState.curPicture);
    ASSERT_EQ(RasterEdit(REDIT_PICK_CUT, nullptr), 0);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
    ASSERT_EQ(RasterEdit(REDIT_TEXTIOP, nullptr), REDIT_OK);
    const RasterEditState& s = reditState;
    EXPECT_EQ(s.pickCount, 1);
    EXPECT_EQ(s.lastPickCode, REDIT_TEXTIOP);
    std::vector<uint8_t> rest = pixelsOf(s.curPicture), text = pixelsOf(s.selPicture);
    EXPECT_TRUE(splits(page, rest, text));
    EXPECT_GT(black(text), black(page) / 2) << "mostly text";
    EXPECT_EQ(pixelsOf(s.pickDeltaA), text) << "the pick's delta holds what it moved";
    /* and it can be taken back */
    EXPECT_EQ(RasterEdit(REDIT_UNPICK, nullptr), REDIT_OK);
    EXPECT_EQ(black(pixelsOf(s.curPicture)), black(page));
}

/* The text pick with each allocation failing in turn: 0 or 27, and whatever it answers no pixel
 * is lost or doubled between the picture and the selection. */
TEST_F(AutoClean, TheTextPickLosesNothingWhenMemoryFails) {
    ASSERT_NO_FATAL_FAILURE(loadTextPage(600, 500, 150));
    std::vector<uint8_t> page = pixelsOf(reditState.curPicture);
    heapResetAllocCount();
    ASSERT_EQ(RasterEdit(REDIT_PICK_CUT, nullptr), 0);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
    ASSERT_EQ(RasterEdit(REDIT_TEXTIOP, nullptr), REDIT_OK);
    long total = heapAllocCount();
    long step = std::max(1L, total / 100);
    std::map<int32_t, int> seen;
    for (long n = 1; n <= total + 1; n += step) {
        SCOPED_TRACE(n);
        RasterEditUnload();
        ASSERT_NO_FATAL_FAILURE(loadTextPage(600, 500, 150));
        ASSERT_EQ(RasterEdit(REDIT_PICK_CUT, nullptr), 0);
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
        heapFailAfter(n);
        int32_t result = RasterEdit(REDIT_TEXTIOP, nullptr);
        heapFailAfter(0);
        seen[result]++;
        const RasterEditState& s = reditState;
        ASSERT_TRUE(s.curPicture && s.selPicture);
        EXPECT_TRUE(result == REDIT_OK || result == REDIT_RES_MEMORY) << result;
        EXPECT_TRUE(splits(page, pixelsOf(s.curPicture), pixelsOf(s.selPicture)));
    }
    EXPECT_GT(seen[REDIT_OK], 0);
    EXPECT_GT(seen[REDIT_RES_MEMORY], 0);
}

/* Each allocation failing in turn: 0 with the page and the selection splitting the page as it
 * went in, 27 with the picture as it was, or 21 with it dropped and the safe state entered. */
TEST_F(AutoClean, EveryFailureAnswersWithTheRightPicture) {
    ASSERT_NO_FATAL_FAILURE(loadTextPage(500, 400, 100));
    std::vector<uint8_t> page = pixelsOf(reditState.curPicture);
    reditClean h = {1};
    heapResetAllocCount();
    ASSERT_EQ(RasterEdit(REDIT_AUTOCLEANIOP, &h), REDIT_OK);
    long total = heapAllocCount();
    long step = std::max(1L, total / 100);
    std::map<int32_t, int> seen;
    for (long n = 1; n <= total + 1; n += step) {
        SCOPED_TRACE(n);
        RasterEditUnload();
        ASSERT_NO_FATAL_FAILURE(loadTextPage(500, 400, 100));
        heapFailAfter(n);
        int32_t result = RasterEdit(REDIT_AUTOCLEANIOP, &h);
        heapFailAfter(0);
        seen[result]++;
        const RasterEditState& s = reditState;
        if (result == REDIT_RES_PICTURE_LOST) {
            EXPECT_EQ(s.curPicture, nullptr);
            EXPECT_EQ(s.safeState, 1);
            continue;
        }
        ASSERT_TRUE(s.curPicture);
        std::vector<uint8_t> now = pixelsOf(s.curPicture);
        if (result == REDIT_RES_MEMORY) {
            EXPECT_EQ(now, page);
            continue;
        }
        ASSERT_EQ(result, REDIT_OK);
        /* the page may have been turned straight before it was cleaned: what was removed
         * and what stays never overlap */
        std::vector<uint8_t> removed = pixelsOf(s.selPicture);
        for (size_t i = 0; i < now.size(); i++)
            ASSERT_EQ(now[i] & removed[i], 0) << "byte " << i;
    }
    EXPECT_GT(seen[REDIT_OK], 0);
    EXPECT_GT(seen[REDIT_RES_MEMORY] + seen[REDIT_RES_PICTURE_LOST], 0);
    for (auto [r, count] : seen)
        std::printf("result %d: %d runs\n", r, count);
}

} // namespace
