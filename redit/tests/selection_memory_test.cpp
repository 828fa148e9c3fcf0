/*
 * selection_memory_test.cpp - the edit cycle when memory runs out: every allocation of a
 * command is made to fail in turn (once, and from there on), and the command must then answer
 * its own failure number or 27, lose no pixel, and leave a cycle that REDIT_CANCEL or
 * REDIT_UNDO still ends in the picture there was.
 */
#include <functional>

#include "rastdraw.h"
#include "selection_fixture.h"

namespace {

using namespace seltest;

// Picks the checks that follow a failing command and how the cycle is then closed: Picking and
// Ended close with REDIT_CANCEL, while Erased needs REDIT_UNDO after a success and no closing call
// after a failure.
enum class After {
    Picking, /* picks stay open: no pixel made or lost; CANCEL gives the picture back */
    Ended,   /* the selection went back: the picture is whole */
    Erased,  /* 0: the selection is gone and UNDO brings it back; 27: the picture is whole */
};

// One row of the table. Both functions run again for each allocation number, so they must do the
// same work each time. Only what happens in command is counted and made to fail.
struct Failing {
    const char* name;
    // Returns void because the ASSERT_ macros leave the function with a plain return; the
    // fixture's prepare then stops on the recorded failure.
    std::function<void()> prepare; /* the cycle up to the command */
    std::function<int32_t()> command;
    After after;
    // Rows whose command has no such result put 0 here, which adds nothing to the accepted
    // answers.
    int32_t otherResult; /* a result the command may give besides 0 and 27 */
    bool noisy = false;  /* on a noisy page, whose changes outgrow the pictures' tile pools */
};

/* A page of noise over most of its tiles. */
const Bitmap& noisyPage() {
    // Built on the first call and then shared, so each restart loads, and each check compares
    // with, the same pixels.
    static const Bitmap page = refmodel::randomBitmap(200, 260, 33);
    return page;
}

// Columns 2..14 and rows 16..26 surround the box (8..12, 20..24) and reach no other feature.
int32_t memoryBoxPick() {
    return window(2, 16, 14, 26);
}
// Runs along the whole of h, row 10 from column 4 to 58.
int32_t linePick() {
    aHandleLine l = {{4, 10, 58, 10}, {}, 0};
    return RasterEdit(REDIT_LINE, &l);
}
// Two separate picks. The second window starts at row 12, below h, and at column 50, just right of
// the last speck (48..49), so it adds only v.
void pickBoxAndV() {
    startPicking();
    ASSERT_EQ(memoryBoxPick(), 0);
    ASSERT_EQ(window(50, 12, 63, 47), 0);
}
// Opens the speckle cycle by itself, without startPicking. The REDIT_VIEW or polygon that follows
// is the command that does the picking.
void speckles(int32_t black) {
    aHandleSpeckle h = {3, 3, black};
    ASSERT_EQ(RasterEdit(REDIT_SPECKLE, &h), 0);
}

// Each row becomes one test. Rows on the small drawing come first, then the noisy ones. Names must
// stay distinct after the name generator below has turned spaces into underscores.
const Failing kFailing[] = {
    {"window", [] { startPicking(); }, memoryBoxPick, After::Picking, 0},
    {"second window", [] { pickBoxAndV(); }, [] { return window(0, 0, 63, 8); }, After::Picking, 0},
    {"outside window", [] { startPicking(); },
     [] { return window(2, 16, 14, 26, REDIT_OUTSIDE_WINDOW); }, After::Picking, 0},
    {"removing window",
     [] {
         // The window covers the whole 64 x 48 page, so the box is already selected when the
         // command takes it out again in removing mode.
         startPicking();
         ASSERT_EQ(window(0, 0, 63, 47), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
     },
     memoryBoxPick, After::Picking, 0},
    {"polygon", [] { startPicking(); },
     [] {
         // Columns 35..53 and rows 22..41 hold all three specks and nothing else: the square ends
         // at column 29 and v stands at 60. The first point is repeated to close the outline.
         return polygon(REDIT_POLYGON, {{35, 22}, {53, 22}, {53, 41}, {35, 41}, {35, 22}});
     },
     After::Picking, 0},
    {"object", [] { startPicking(); },
     [] {
         // A black pixel of the square, clear of its three holes.
         aHandleObject o = {{22, 30}};
         return RasterEdit(REDIT_OBJECT, &o);
     },
     After::Picking, REDIT_RES_NOTHING},
    {"segment", [] { startPicking(); },
     [] {
         aHandlePoint p = {{60, 25}, 0};
         return RasterEdit(REDIT_POINT, &p);
     },
     After::Picking, REDIT_RES_NOTHING},
    {"fence", [] { startPicking(); },
     [] {
         // The fence falls two rows per column, so it meets h at row 10 near column 52.5 and v at
         // column 60 on row 25: one fence, two objects.
         GeoPoint fence[] = {{50, 5}, {62, 29}};
         aHandlePLine p = {{{0, 0, 0, 0}, 2, 0, fence}, 1};
         return RasterEdit(REDIT_PLINE, &p);
     },
     After::Picking, 0},
    {"crossing", [] { startPicking(); },
     [] {
         // The rectangle holds seg whole, while h enters on one side and leaves on the other. The
         // "polygon inside" row uses the same rectangle.
         aHandleCrossing c = {{30, 1, 50, 15}};
         return RasterEdit(REDIT_CROSSING, &c);
     },
     After::Picking, 0},
    {"polygon inside", [] { startPicking(); },
     [] {
         return polygon(REDIT_PINSIDE, {{30, 1}, {30, 15}, {50, 15}, {50, 1}, {30, 1}});
     },
     After::Picking, 0},
    {"line", [] { startPicking(); }, linePick, After::Picking, REDIT_RES_NOTHING},
    {"entity line", [] { startPicking(REDIT_PICK_ENT); }, linePick, After::Picking,
     REDIT_RES_NOTHING},
    {"black speckles", [] { speckles(1); }, [] { return call(REDIT_VIEW); }, After::Picking,
     REDIT_RES_NOTHING},
    {"black speckles in a polygon", [] { speckles(1); },
     [] {
         return polygon(REDIT_POLYGON, {{35, 22}, {53, 22}, {53, 41}, {35, 41}, {35, 22}});
     },
     After::Picking, REDIT_RES_NOTHING},
    {"all after picks", [] { pickBoxAndV(); }, [] { return call(REDIT_ALL); }, After::Picking, 0},
    {"pick after all",
     [] {
         startPicking();
         ASSERT_EQ(call(REDIT_ALL), 0);
     },
     memoryBoxPick, After::Picking, 0},
    {"unpick", [] { pickBoxAndV(); }, [] { return call(REDIT_UNPICK); }, After::Picking, 0},
    {"unpick after remove",
     [] {
         pickBoxAndV();
         ASSERT_EQ(call(REDIT_REMOVE), 0);
     },
     [] { return call(REDIT_UNPICK); }, After::Picking, 0},
    {"previous",
     [] {
         // REDIT_PREVIOUS needs an earlier selection, so one cycle is picked and cancelled before
         // a new one is opened, here in another pick mode.
         pickBoxAndV();
         ASSERT_EQ(call(REDIT_CANCEL), 0);
         startPicking(REDIT_PICK_CUT);
     },
     [] { return call(REDIT_PREVIOUS); }, After::Picking, 0},
    {"cancel", [] { pickBoxAndV(); }, [] { return call(REDIT_CANCEL); }, After::Ended, 0},
    {"cancel in removing mode",
     [] {
         // The box is picked and then taken out again, so the cancel starts in removing mode with
         // v still selected.
         pickBoxAndV();
         ASSERT_EQ(call(REDIT_REMOVE), 0);
         ASSERT_EQ(memoryBoxPick(), 0);
     },
     [] { return call(REDIT_CANCEL); }, After::Ended, 0},
    {"zoom selection", [] { pickBoxAndV(); },
     [] {
         aHandleZoomSelection z = {300, 300, recordSpan};
         return RasterEdit(REDIT_ZOOM_SELECTION, &z);
     },
     After::Ended, 0},
    {"apply", [] { pickBoxAndV(); }, [] { return call(REDIT_APPLY); }, After::Ended, 0},
    {"erase", [] { pickBoxAndV(); }, [] { return call(REDIT_ERASE); }, After::Erased, 0},
    {"erase all",
     [] {
         // With select-all as the last pick, prepare counts the whole page as selected, so a
         // successful erase must leave an empty picture.
         startPicking();
         ASSERT_EQ(call(REDIT_ALL), 0);
     },
     [] { return call(REDIT_ERASE); }, After::Erased, 0},
    {"speckle end",
     [] {
         // The view runs here so that only the closing command meets the failures.
         speckles(1);
         ASSERT_EQ(call(REDIT_VIEW), 0);
     },
     [] { return call(REDIT_SPECK_END); }, After::Erased, 0},
    {"noisy window", [] { startPicking(); }, [] { return window(20, 20, 240, 180); },
     After::Picking, 0, true},
    {"noisy crossing", [] { startPicking(); },
     [] {
         aHandleCrossing c = {{20, 20, 240, 180}};
         return RasterEdit(REDIT_CROSSING, &c);
     },
     After::Picking, 0, true},
    {"noisy inside", [] { startPicking(); },
     [] {
         aHandleInside c = {{20, 20, 240, 180}};
         return RasterEdit(REDIT_INSIDE, &c);
     },
     After::Picking, 0, true},
    {"noisy removing crossing",
     [] {
         // The first window takes the whole page, so the crossing has selected pixels to give back
         // throughout its rectangle.
         startPicking();
         ASSERT_EQ(window(0, 0, 259, 199), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
     },
     [] {
         aHandleCrossing c = {{20, 20, 240, 180}};
         return RasterEdit(REDIT_CROSSING, &c);
     },
     After::Picking, 0, true},
    {"noisy erase",
     [] {
         startPicking();
         ASSERT_EQ(window(20, 20, 240, 180), 0);
     },
     [] { return call(REDIT_ERASE); }, After::Erased, 0, true},
    {"noisy erase all",
     [] {
         startPicking();
         ASSERT_EQ(call(REDIT_ALL), 0);
     },
     [] { return call(REDIT_ERASE); }, After::Erased, 0, true},
    {"noisy cancel",
     [] {
         startPicking();
         ASSERT_EQ(window(20, 20, 240, 180), 0);
     },
     [] { return call(REDIT_CANCEL); }, After::Ended, 0, true},
    {"noisy cancel of all",
     [] {
         // Select-all followed by a removing window leaves a frame of selected noise around it for
         // the cancel to put back.
         startPicking();
         ASSERT_EQ(call(REDIT_ALL), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
         ASSERT_EQ(window(20, 20, 240, 180), 0);
     },
     [] { return call(REDIT_CANCEL); }, After::Ended, 0, true},
    {"noisy previous",
     [] {
         startPicking();
         ASSERT_EQ(window(20, 20, 240, 180), 0);
         ASSERT_EQ(call(REDIT_CANCEL), 0);
         startPicking();
     },
     [] { return call(REDIT_PREVIOUS); }, After::Picking, 0, true},
    {"noisy unpick",
     [] {
         startPicking();
         ASSERT_EQ(window(20, 20, 240, 180), 0);
     },
     [] { return call(REDIT_UNPICK); }, After::Picking, 0, true},
    {"noisy apply",
     [] {
         startPicking();
         ASSERT_EQ(window(20, 20, 240, 180), 0);
     },
     [] { return call(REDIT_APPLY); }, After::Ended, 0, true},
    {"noisy black speckles end",
     [] {
         aHandleSpeckle h = {2, 2, 1};
         ASSERT_EQ(RasterEdit(REDIT_SPECKLE, &h), 0);
         ASSERT_EQ(call(REDIT_VIEW), 0);
     },
     [] { return call(REDIT_SPECK_END); }, After::Erased, 0, true},
};

// GoogleTest finds this through the namespace of Failing, so it must stay beside the type;
// otherwise failures would show the parameter as raw bytes.
void PrintTo(const Failing& c, std::ostream* os) {
    *os << c.name;
}

class MemoryFailure : public SelectionTest, public ::testing::WithParamInterface<Failing> {
  protected:
    /* A fresh engine brought up to the command, with the selection it holds then. */
    void prepare(const Failing& c, Bitmap* selected) {
        // Failures are switched off before the restart, and the old engine is unloaded, so that
        // allocation n of the command is the same one as in the counting run.
        heapFailAfter(0);
        RasterEditUnload();
        ASSERT_NO_FATAL_FAILURE(startEngine(original(c)));
        ASSERT_NO_FATAL_FAILURE(c.prepare());
        /* a select-all moves its pixels only when the pick phase closes */
        bool all = reditState.lastPickCode == REDIT_ALL && !reditState.unpickToggle;
        *selected = all ? original(c) : selection();
    }
    const Bitmap& original(const Failing& c) const { return c.noisy ? noisyPage() : drawing.all; }
};

// A clean run counts the command's allocations, then the command is rerun from a fresh engine for
// each of them, in two passes. With 3 allocations that makes 6 reruns: 1, 2, 3 failing alone, then
// from 1, 2, 3 on.
TEST_P(MemoryFailure, AnswersItsFailureAndLosesNoPixel) {
    const Failing& c = GetParam();
    Bitmap selected;
    ASSERT_NO_FATAL_FAILURE(prepare(c, &selected));
    // Reset after prepare, so the setup's own allocations are left out of the count.
    heapResetAllocCount();
    int32_t clean = c.command();
    long allocations = heapAllocCount();
    ASSERT_TRUE(clean == 0 || clean == c.otherResult) << clean;
    // With a count of zero the loops below would run no case and the test would pass without
    // checking anything.
    ASSERT_GT(allocations, 0);

    for (int all = 0; all < 2; all++)
        for (long n = 1; n <= allocations; n++) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << (all ? " on" : " alone"));
            ASSERT_NO_FATAL_FAILURE(prepare(c, &selected));
            heapFailAfter(n, all);
            int32_t result = c.command();
            // Must come before the checks, which call the engine and build bitmaps themselves.
            heapFailAfter(0);
            EXPECT_TRUE(result == 0 || result == REDIT_RES_MEMORY || result == c.otherResult)
                << "result " << result;
            /* memory gone for good: even the consuming moves need tiles, so only the answer
             * and the engine's own bookkeeping can be held to */
            if (all) {
                heapFailAfter(0);
                // Its answer is not checked here; the next prepare unloads the engine anyway.
                call(REDIT_CANCEL);
                continue;
            }
            /* a command that failed before it began (the work heap) leaves the picks open */
            After after = c.after != After::Picking && result != 0 && reditState.pickCount != 0 &&
                                  reditState.pickMode
                              ? After::Picking
                              : c.after;
            // This may differ from the row's own value: an erase that fails with its picks still
            // open is checked as Picking, then ended by REDIT_CANCEL.
            switch (after) {
            case After::Picking: {
                Bitmap unselected = rest(), now = selection();
                // In this speckle mode the picture keeps its pixels and the selection only marks
                // them, so the picture alone must equal the original. Otherwise a picked pixel has
                // moved, and only both parts together give the original.
                bool marks = reditState.speckleMode && reditState.speckleKind == 0;
                EXPECT_TRUE(sameBitmap(marks ? unselected : Drawing::unite({&unselected, &now}),
                                       original(c)))
                    << "picking made or lost a pixel";
                break;
            }
            case After::Ended:
                // Holds whether the command succeeded or failed.
                EXPECT_TRUE(sameBitmap(readPicture(), original(c)));
                break;
            case After::Erased:
                // Success must have removed exactly the pixels prepare found selected, and the
                // undo must bring them back for the final check.
                if (result == 0) {
                    EXPECT_TRUE(sameBitmap(readPicture(), Drawing::minus(original(c), selected)))
                        << "erase reported success";
                    ASSERT_EQ(call(REDIT_UNDO), 0);
                } else {
                    EXPECT_TRUE(sameBitmap(readPicture(), original(c)));
                }
                break;
            }
            // A cycle that has already ended must also answer 0 to this cancel.
            if (after != After::Erased) {
                ASSERT_EQ(call(REDIT_CANCEL), 0);
            }
            EXPECT_TRUE(sameBitmap(readPicture(), original(c))) << "at the end of the cycle";
        }
}

INSTANTIATE_TEST_SUITE_P(Selection, MemoryFailure, ::testing::ValuesIn(kFailing),
                         [](const ::testing::TestParamInfo<Failing>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in test
                             // names, so "second window" becomes second_window. The cast keeps a
                             // negative char from reaching isalnum, where it is undefined.
                             for (const char* p = info.param.name; *p; p++)
                                 name += std::isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

/* White ink that cannot be taken out of the picture is reported, not passed as done.  A noisy
 * picture, so that the erase copies more tiles than the picture's pool holds. */
TEST_F(SelectionTest, WhiteInkThatCannotBeErasedAnswers27) {
    const Bitmap noisy = refmodel::randomBitmap(256, 320, 21);
    Bitmap erased = noisy;
    // The expected result covers the same corners as the shape drawn below, 10..300 by 10..240.
    erased.fillRect(10, 10, 300, 240, 0);
    int failures = 0;
    // The upper limit is only a stop for a runaway loop; the normal way out is the break at the
    // end.
    for (long n = 3; n < 100000; n++) {
        SCOPED_TRACE(n);
        heapFailAfter(0);
        RasterEditUnload();
        ASSERT_NO_FATAL_FAILURE(startEngine(noisy));
        aHandleRasterize ink = {0};
        ASSERT_EQ(RasterEdit(REDIT_BEGIN_RASTERIZE, &ink), 0);
        RastGC gc = {1, 0, 1};
        GeoExtents shape = {10, 10, 300, 240};
        // Drawn before failures are armed, so only REDIT_END_RASTERIZE can meet one. This call
        // reports success as 1, unlike RasterEdit's 0.
        ASSERT_EQ(rastDrawFilledRectangle(reditState.rasterTarget, &shape, &gc), 1);
        heapResetAllocCount();
        heapFailAfter(n);
        int32_t result = call(REDIT_END_RASTERIZE);
        heapFailAfter(0);
        // Read before the checks below can add allocations of their own. A count under n means
        // that the command finished without meeting the failure.
        bool reached = heapAllocCount() >= n;
        // The engine's own drawing colour must be 1 after a success and a failure alike.
        EXPECT_EQ(reditState.reditGC.color, 1);
        if (result == 0) {
            ASSERT_TRUE(sameBitmap(readPicture(), erased))
                << "success reported for an erase that was not made";
        } else {
            // The erase is all or nothing: a failure must answer 27 and leave no tile partly
            // erased.
            ASSERT_EQ(result, REDIT_RES_MEMORY);
            ASSERT_TRUE(sameBitmap(readPicture(), noisy)) << "a failed erase leaves the picture";
            failures++;
        }
        // Larger values of n would not be reached either, so this clean run, already checked, is
        // the last.
        if (!reached) break;
    }
    EXPECT_GT(failures, 0) << "no failure reached the erase";
}

} // namespace
