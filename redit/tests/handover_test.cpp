/*
 * The edit cycle on companions that share the picture's heap (picks hand tiles over) against
 * the same cycle on companions of their own heaps (picks copy): after every command the same
 * answer and, in the picture, the selection and both deltas, the same pixels, slot classes and
 * saved marks; undo and unpick included.
 */
#include <functional>

#include "selection_fixture.h"

namespace {

using namespace seltest;

/* Pixels and per-slot class (white, black, stored; with its saved mark) of a picture. */
struct CycleShape {
    Bitmap pixels;
    std::vector<int> classes;
    bool operator==(const CycleShape& o) const {
        return pixels == o.pixels && classes == o.classes;
    }
};

CycleShape cycleShapeOf(const TPicture* p) {
    CycleShape s{refmodel::fromPicture(p), {}};
    for (uint32_t i = 0; i < p->tileCount; i++) {
        TileSlot v = TPictureSlots(p)[i];
        int kind = SlotIsWhite(v) ? 0 : SlotIsBlack(v) ? 1 : 2;
        s.classes.push_back(2 * kind + (int)SlotIsSaved(v));
    }
    return s;
}

struct CycleStep {
    const char* name;
    std::function<int32_t()> run;
};

const std::vector<CycleStep>& cycleSteps() {
    static const std::vector<CycleStep> steps = {
        {"pick select", [] { return call(REDIT_PICK_SELECT); }},
        {"add", [] { return call(REDIT_ADD); }},
        {"window with cut edges", [] { return window(13.5, 9, 140.2, 77); }},
        {"second window over the first", [] { return window(60, 40, 190, 140); }},
        {"unpick", [] { return call(REDIT_UNPICK); }},
        {"unpick again (redo)", [] { return call(REDIT_UNPICK); }},
        {"remove", [] { return call(REDIT_REMOVE); }},
        {"window taken out of the selection", [] { return window(20, 20, 90, 60); }},
        {"add again", [] { return call(REDIT_ADD); }},
        {"polygon",
         [] {
             return polygon(REDIT_POLYGON, {{5, 100}, {120, 140}, {60, 149}});
         }},
        {"outside window", [] { return window(30, 30, 170, 120, REDIT_OUTSIDE_WINDOW); }},
        {"cancel", [] { return call(REDIT_CANCEL); }},
        {"previous", [] { return call(REDIT_PREVIOUS); }},
        {"erase", [] { return call(REDIT_ERASE); }},
        {"undo", [] { return call(REDIT_UNDO); }},
        {"cut pick", [] { return call(REDIT_PICK_CUT); }},
        {"add for the cut", [] { return call(REDIT_ADD); }},
        {"window on the tile grid", [] { return window(32, 32, 127, 95); }},
        {"cancel the cut", [] { return call(REDIT_CANCEL); }},
    };
    return steps;
}

/* The four pictures after every step of the cycle, with the steps' answers. */
struct CycleRecord {
    std::vector<int32_t> results;
    std::vector<CycleShape> shapes;
};

/* Companions of their own heaps in place of the shared ones, as made before sharing. */
void ownHeapCompanions() {
    RasterEditState& s = reditState;
    for (TPicture** p : {&s.pickDeltaA, &s.pickDeltaB, &s.selPicture}) {
        TPicture* own = AllocRegisterTPicture(s.curPicture);
        ASSERT_NE(own, nullptr);
        FreeTPicture(*p);
        *p = own;
    }
    ASSERT_EQ(UndoProtectTPicture(s.selPicture), 1);
    UndoDisableTPicture(s.selPicture);
}

class HandOverCycle : public EngineTest {
  protected:
    CycleRecord runCycle(const Bitmap& page, bool shared) {
        CycleRecord out;
        load(page);
        if (!shared) ownHeapCompanions();
        const RasterEditState& s = reditState;
        EXPECT_EQ(TPicturesShareTiles(s.curPicture, s.pickDeltaA), shared);
        for (const CycleStep& step : cycleSteps()) {
            out.results.push_back(step.run());
            for (const TPicture* p : {s.curPicture, s.selPicture, s.pickDeltaA, s.pickDeltaB})
                out.shapes.push_back(cycleShapeOf(p));
        }
        RasterEditUnload();
        return out;
    }
};

TEST_F(HandOverCycle, SharedCompanionsGiveWhatCopyingOnesGive) {
    const Bitmap page = refmodel::randomBitmap(150, 200, 41);
    const CycleRecord copied = runCycle(page, false);
    const CycleRecord handed = runCycle(page, true);
    const char* names[] = {"picture", "selection", "delta A", "delta B"};
    for (size_t k = 0; k < cycleSteps().size(); k++) {
        SCOPED_TRACE(cycleSteps()[k].name);
        EXPECT_EQ(handed.results[k], copied.results[k]);
        for (int p = 0; p < 4; p++)
            EXPECT_TRUE(handed.shapes[4 * k + p] == copied.shapes[4 * k + p]) << names[p];
    }
    EXPECT_EQ(copied.results[2], 0) << "the window was picked";
    EXPECT_GT(copied.shapes[4 * 2 + 2].pixels.count(), 1000) << "delta A holds the window";
}

/* Window picks and cancels one after another, as a user repeats them: the picture comes back
 * whole every time, the selection keeps the last window, and the shared heap holds as much
 * after every round as after the first (the cancel takes the first delta's tiles back into
 * the picture, the pick copies into the selection and the second delta). */
TEST_F(HandOverCycle, RepeatedPickAndCancelKeepsThePageAndTheHeap) {
    const Bitmap page = refmodel::randomBitmap(400, 600, 43);
    load(page);
    const RasterEditState& s = reditState;
    ASSERT_TRUE(TPicturesShareTiles(s.curPicture, s.selPicture));
    long long bytes = 0;
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_EQ(call(REDIT_PICK_SELECT), 0);
        ASSERT_EQ(call(REDIT_ADD), 0);
        ASSERT_EQ(window(35.5, 20, 500, 330), 0);
        const Bitmap picked = refmodel::fromPicture(s.selPicture);
        EXPECT_TRUE(refmodel::samePixels(s.pickDeltaA, picked));
        EXPECT_TRUE(refmodel::samePixels(s.pickDeltaB, picked));
        ASSERT_EQ(call(REDIT_CANCEL), 0);
        EXPECT_TRUE(refmodel::samePixels(s.curPicture, page));
        EXPECT_GT(refmodel::fromPicture(s.selPicture).count(), 1000) << "the previous selection";
        EXPECT_TRUE(TPictureHoldsOnly(s.pickDeltaA, 0));
        if (round == 1) bytes = heapLiveBytes(s.curPicture->tilePool.heap);
        if (round > 1) {
            EXPECT_EQ(heapLiveBytes(s.curPicture->tilePool.heap), bytes);
        }
    }
    RasterEditUnload();
}

} // namespace
