/*
 * selxform_test.cpp - REDIT_MOVE, REDIT_ROTATE, REDIT_SCALE, REDIT_MIRROR, REDIT_COPY and the
 * two arrays on a window selection of a seeded drawing: the picture and the new selection
 * against the model (the transformed window computed on its own), one REDIT_UNDO taking the
 * whole operation back and a second repeating it, the whole-picture path, the Parts' examples,
 * refusals, and every allocation failing in turn without a pixel lost.
 */
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "picture_model.h"

namespace {

using editmodel::andNot;
using editmodel::Bitmap;
using editmodel::enginePicture;
using editmodel::moved;
using editmodel::orOf;

constexpr double pi = std::numbers::pi;

/* A picture core transform applied to a copy of the model bitmap. */
Bitmap transformed(const Bitmap& b, const std::function<TPicture*(TPicture*)>& f) {
    // The heap scope is declared first so that it is destroyed last, after the pictures have been
    // freed and the result copied into an ordinary bitmap.
    refmodel::RastHeapScope heap;
    TPicture* p = refmodel::toPicture(b);
    TPicture* q = f(p);
    Bitmap out = editmodel::of(q);
    // The transform may hand back its argument or a new picture. Freeing both without this test
    // would free the same picture twice in the first case.
    if (q != p) FreeTPicture(q);
    FreeTPicture(p);
    return out;
}

/* The content turned a quarter counter-clockwise on the page about pixel (cx, cy). */
Bitmap quarterAbout(const Bitmap& b, int cx, int cy) {
    Bitmap t(b.rows, b.columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++) {
            // Rows count downwards, so counter-clockwise takes a pixel on the right to one above:
            // about (80, 60), pixel (90, 60) goes to u = 80, v = 60 - 10 = 50. Pixels that leave
            // the bitmap are dropped.
            int u = cx + (y - cy), v = cy - (x - cx);
            if (b.get(x, y) && u >= 0 && u < b.columns && v >= 0 && v < b.rows) t.set(u, v, 1);
        }
    return t;
}

// Holds the drawing before the operation and the piece cut out by the window, both as plain
// bitmaps independent of the engine. A test that puts another picture must replace both, since
// expectUndoable compares with original.
class SelXform : public EngineTest {
  protected:
    // Tests call this again between cases to get the full drawing and a fresh window pick, so it
    // has to work on an engine that is already in use, not just at the start of a test.
    void SetUp() override {
        EngineTest::SetUp();
        original = refmodel::drawnBitmap(160, 240, 101);
        ASSERT_NO_FATAL_FAILURE(editmodel::putPicture(original));
        editmodel::pickWindow(40, 30, 119, 89);
        piece = editmodel::window(original, 40, 30, 119, 89);
    }
    /* After the operation: the picture and selection as expected, undone by one REDIT_UNDO,
     * repeated by a second. */
    void expectUndoable(const Bitmap& picture, const Bitmap& selection) {
        EXPECT_EQ(enginePicture(), picture);
        EXPECT_EQ(editmodel::of(reditState.selPicture), selection);
        EXPECT_EQ(reditState.pickMode, 0);
        // Undo is a toggle: this call goes back to the drawing before the pick, and the next one
        // goes forward again. The order of the checks depends on that.
        editmodel::undo();
        EXPECT_EQ(enginePicture(), original) << "one undo takes the whole operation back";
        editmodel::undo();
        EXPECT_EQ(enginePicture(), picture) << "a second undo repeats it";
        // The repeated operation must bring back its selection too, not only the picture.
        EXPECT_EQ(editmodel::of(reditState.selPicture), selection);
    }
    Bitmap original, piece;
};

TEST_F(SelXform, EachTransformWithAndWithoutPreserve) {
    // The fractions show that the point is cut down to a pixel: the quarter turn is compared with
    // a model turned about (80, 60), although 80.6 would round to 81.
    const GeoPoint at = {80.6, 60.2};
    struct Case {
        const char* name;
        std::function<int32_t(int32_t preserve)> run;
        std::function<Bitmap(const Bitmap&)> model;
    };
    const Case cases[] = {
        {"move",
         [](int32_t keep) {
             // Each point is cut to whole pixels before the subtraction: 12 - 10 = 2 and 8 - 5 =
             // 3. Cutting the difference instead would give 1 for 12.1 - 10.9.
             aHandleMove h = {{10.9, 5.2}, {12.1, 8.8}, keep};
             return RasterEdit(REDIT_MOVE, &h);
         },
         [](const Bitmap& b) { return moved(b, 2, 3); }},
        {"move off the edge",
         [](int32_t keep) {
             // The window's rows 30 to 89 land on 160 to 219, just past the last row 159, so the
             // result is empty. The undo must still bring the piece back.
             aHandleMove h = {{0, 0}, {-100, 130}, keep};
             return RasterEdit(REDIT_MOVE, &h);
         },
         [](const Bitmap& b) { return moved(b, -100, 130); }},
        {"rotate a quarter",
         [&](int32_t keep) {
             aHandleRotate h = {pi / 2, at, keep};
             return RasterEdit(REDIT_ROTATE, &h);
         },
         [](const Bitmap& b) { return quarterAbout(b, 80, 60); }},
        {"rotate 0.3",
         [&](int32_t keep) {
             // For this angle the model calls the core rotation itself. The case therefore checks
             // how the command cuts, merges and selects, not the rotation's own pixels.
             aHandleRotate h = {0.3, at, keep};
             return RasterEdit(REDIT_ROTATE, &h);
         },
         [&](const Bitmap& b) {
             return transformed(b,
                                [&](TPicture* p) { return rastRotateImageData(p, &at, 0.3, 1); });
         }},
        {"scale 2 x 0.5",
         [&](int32_t keep) {
             aHandleScale h = {2, 0.5, at, keep};
             return RasterEdit(REDIT_SCALE, &h);
         },
         [&](const Bitmap& b) {
             return transformed(b,
                                [&](TPicture* p) { return rastScaleImageData(p, &at, 2, 0.5, 1); });
         }},
        {"mirror at 0.7",
         [&](int32_t keep) {
             aHandleMirror h = {0.7, at, keep};
             return RasterEdit(REDIT_MIRROR, &h);
         },
         [&](const Bitmap& b) {
             return transformed(b,
                                [&](TPicture* p) { return rastMirrorImageData(p, &at, 0.7, 1); });
         }},
    };
    for (const Case& c : cases) {
        for (int32_t keep : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << (keep ? ", preserved" : ""));
            // The previous case has changed the picture, ended the pick and filled the undo state,
            // so each combination starts from a new one.
            SetUp();
            ASSERT_EQ(c.run(keep), 0);
            const Bitmap result = c.model(piece);
            // Without preserve the original pixels are taken out first, and the result is then
            // merged over what remains. Where the two overlap, the result's pixels must survive.
            const Bitmap rest = keep ? original : andNot(original, piece);
            expectUndoable(orOf(rest, result), result);
            EXPECT_EQ(reditState.prevInSel, 0);
        }
    }
}

TEST_F(SelXform, CopyKeepsTheOriginalAndAddsTheMovedCopy) {
    // The cut is towards zero: -10.2 becomes -10, and -10 - 3 = -13; rounding down would give -14.
    // In y it is 90 - 100 = -10.
    aHandleCopy h = {{3.7, 100.1}, {-10.2, 90.9}};
    ASSERT_EQ(RasterEdit(REDIT_COPY, &h), 0);
    const Bitmap copy = moved(piece, -13, -10);
    expectUndoable(orOf(original, copy), copy);
}

TEST_F(SelXform, RectangularArrays) {
    struct Case {
        int32_t ncols, nrows;
        double xtran, ytran;
        std::vector<std::pair<int, int>> offsets;
    };
    // The step is cut once and then multiplied: 100.7 gives copies at 100 and 200, while cutting 2
    // * 100.7 would put the last at 201. Counts below one act as one, so 0 by -3 leaves just the
    // selection itself.
    const Case cases[] = {
        {3, 2, 100.7, -50, {{0, 0}, {100, 0}, {200, 0}, {0, -50}, {100, -50}, {200, -50}}},
        {1, 1, 100.7, -50, {{0, 0}}},
        {2, 3, 0, 40.9, {{0, 0}, {0, 40}, {0, 80}}},
        {4, 1, 5000, 0, {{0, 0}}}, /* steps past the picture add nothing */
        {0, -3, 10, 10, {{0, 0}}},
        {2000000000, 2, 31, 17, {}}, /* stops once the copies have left the picture */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ncols << " x " << c.nrows);
        SetUp();
        aHandleRectArray h = {c.ncols, c.nrows, c.xtran, c.ytran};
        ASSERT_EQ(RasterEdit(REDIT_RECT_ARRAY, &h), 0);
        Bitmap array(original.rows, original.columns);
        // An empty list marks the case whose copies are too many to write down; they are computed
        // here.
        if (c.offsets.empty()) {
            // A shift of 240 columns or more carries everything off the picture, so the columns 0
            // to 7 are enough (8 * 31 = 248), however large the count is. An engine that went
            // through two billion columns would make this test hang.
            for (int m = 0; m * 31 < original.columns; m++)
                for (int k = 0; k < 2; k++)
                    array = orOf(array, moved(piece, m * 31, k * 17));
        }
        for (auto [dx, dy] : c.offsets)
            array = orOf(array, moved(piece, dx, dy));
        // The copy at offset (0, 0) is the piece itself, so the new selection holds the original
        // pixels along with the copies.
        expectUndoable(orOf(original, array), array);
    }
}

TEST_F(SelXform, PolarArrays) {
    const GeoPoint base = {120, 80};
    /* turned about the base point: the selection and its turns by pi/2, pi, 3 pi/2 */
    aHandlePolarArray turned = {4, base, {150, 80}, pi / 2, 1};
    ASSERT_EQ(RasterEdit(REDIT_POLAR_ARRAY, &turned), 0);
    Bitmap array = piece;
    // The loop starts at 1 because the copy at angle 0 is the piece itself and needs no rotation.
    for (int i = 1; i < 4; i++)
        array = orOf(array, transformed(piece, [&](TPicture* p) {
                         return rastRotateImageData(p, &base, i * pi / 2, 1);
                     }));
    expectUndoable(orOf(original, array), array);

    /* carried upright: the data point goes round the base point */
    SetUp();
    aHandlePolarArray upright = {3, base, {150, 80}, pi / 2, 0};
    ASSERT_EQ(RasterEdit(REDIT_POLAR_ARRAY, &upright), 0);
    // The radius runs from the base point (120, 80) to the data point (150, 80), which gives r =
    // 30. The sign of y is turned for atan2 because rows count downwards.
    const double dx = -30, dy = 0, r = 30, a0 = std::atan2(-dy, dx);
    array = piece;
    for (int i = 1; i < 3; i++) {
        // At a quarter turn the data point goes from (150, 80) to (120, 50), an offset of (-30,
        // -30); at a half turn it reaches (90, 80), an offset of (-60, 0). The piece is shifted by
        // that offset and not turned.
        const double d = i * pi / 2;
        array = orOf(array, moved(piece, (int)std::trunc(dx - r * std::cos(a0 + d)),
                                  (int)std::trunc(dy + r * std::sin(a0 + d))));
    }
    expectUndoable(orOf(original, array), array);

    /* the data point on the base point: every copy falls on the selection itself */
    SetUp();
    // With a radius of zero each of the five offsets is zero whatever the angle, so merging the
    // copies must leave the picture as it was.
    aHandlePolarArray still = {5, base, base, 1.1, 0};
    ASSERT_EQ(RasterEdit(REDIT_POLAR_ARRAY, &still), 0);
    EXPECT_EQ(enginePicture(), original);
    EXPECT_EQ(editmodel::of(reditState.selPicture), piece);
}

TEST_F(SelXform, EverythingSelectedTurnsTheContentInPlace) {
    // The fixture has already picked a window. Putting the picture anew gives the window over
    // everything a full drawing to take.
    editmodel::putPicture(original);
    editmodel::pickWindow(0, 0, original.columns - 1, original.rows - 1);
    const GeoPoint mid = {120, 80};
    aHandleRotate h = {pi / 2, mid, 0};
    ASSERT_EQ(RasterEdit(REDIT_ROTATE, &h), 0);
    EXPECT_EQ(reditState.curPicture->rows, 160u) << "the picture keeps its size";
    EXPECT_EQ(reditState.prevInSel, 1) << "REDIT_PREVIOUS selects everything again";
    /* about the corner (120, 80): pixel (x, y) to (120 + (y - 80), 79 - (x - 120)), a pixel
     * higher than about the pixel (120, 80) */
    Bitmap turned(original.rows, original.columns);
    for (int y = 0; y < original.rows; y++)
        for (int x = 0; x < original.columns; x++) {
            // With these numbers u = 40 + y and v = 199 - x. The 160 rows fill columns 40 to 199,
            // and of the 240 columns only 40 to 199 stay inside the picture; the rest is cut off.
            int u = 120 + (y - 80), v = 79 - (x - 120);
            if (original.get(x, y) && u >= 0 && u < original.columns && v >= 0 && v < original.rows)
                turned.set(u, v, 1);
        }
    // The whole-picture path leaves no selection picture behind, so the expected selection is
    // empty; prevInSel is what lets the selection be recalled.
    expectUndoable(turned, Bitmap(160, 240));
}

TEST_F(SelXform, NoPicksNothingHappensAndBadNumbersAreRefused) {
    // The pick state is reset by hand while the piece stays in the selection picture. The move
    // then has no picks to work on, so it answers 0 and the picture still lacks the piece.
    reditState.pickCount = 0;
    reditState.pickMode = 0;
    aHandleMove move = {{0, 0}, {5, 5}, 0};
    EXPECT_EQ(RasterEdit(REDIT_MOVE, &move), 0);
    EXPECT_EQ(enginePicture(), andNot(original, piece));
    SetUp();
    struct Case {
        const char* name;
        std::function<int32_t()> run;
    };
    // Each case has one bad value among good ones. A scale of 0 or -1 is an ordinary number, so
    // testing for NaN and infinity alone would let it through.
    const Case cases[] = {
        {"move NaN",
         [] {
             aHandleMove h = {{NAN, 0}, {5, 5}, 0};
             return RasterEdit(REDIT_MOVE, &h);
         }},
        {"rotate infinite",
         [] {
             aHandleRotate h = {INFINITY, {1, 1}, 0};
             return RasterEdit(REDIT_ROTATE, &h);
         }},
        {"scale 0",
         [] {
             aHandleScale h = {0, 1, {1, 1}, 0};
             return RasterEdit(REDIT_SCALE, &h);
         }},
        {"scale -1",
         [] {
             aHandleScale h = {1, -1, {1, 1}, 0};
             return RasterEdit(REDIT_SCALE, &h);
         }},
        {"mirror NaN point",
         [] {
             aHandleMirror h = {0, {NAN, 1}, 0};
             return RasterEdit(REDIT_MIRROR, &h);
         }},
        {"array NaN step",
         [] {
             aHandleRectArray h = {2, 2, NAN, 1};
             return RasterEdit(REDIT_RECT_ARRAY, &h);
         }},
        {"polar NaN angle",
         [] {
             aHandlePolarArray h = {2, {0, 0}, {1, 1}, NAN, 1};
             return RasterEdit(REDIT_POLAR_ARRAY, &h);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal must come before any pixel is moved or the pick is ended; the two checks
        // after it prove that the selection can still be used.
        EXPECT_EQ(c.run(), REDIT_RES_BAD_VALUE);
        EXPECT_EQ(reditState.pickCount, 1) << "the selection is left as it was";
        EXPECT_EQ(editmodel::of(reditState.selPicture), piece);
    }
}

TEST_F(SelXform, FailuresGiveEveryPixelBack) {
    const GeoPoint at = {80, 60};
    struct Case {
        const char* name;
        std::function<int32_t()> run;
        bool allocates = true; /* moves may find every tile they need in the pools */
    };
    const Case cases[] = {
        {"move",
         [] {
             aHandleMove h = {{0, 0}, {7, -3}, 0};
             return RasterEdit(REDIT_MOVE, &h);
         },
         false},
        {"move preserved",
         [] {
             aHandleMove h = {{0, 0}, {7, -3}, 1};
             return RasterEdit(REDIT_MOVE, &h);
         },
         false},
        {"rotate",
         [&] {
             aHandleRotate h = {0.4, at, 0};
             return RasterEdit(REDIT_ROTATE, &h);
         }},
        {"scale",
         [&] {
             aHandleScale h = {1.5, 1.5, at, 0};
             return RasterEdit(REDIT_SCALE, &h);
         }},
        {"copy",
         [] {
             aHandleCopy h = {{0, 0}, {20, 20}};
             return RasterEdit(REDIT_COPY, &h);
         },
         false},
        {"rect array",
         [] {
             aHandleRectArray h = {3, 2, 60, 40};
             return RasterEdit(REDIT_RECT_ARRAY, &h);
         }},
        {"polar array",
         [&] {
             aHandlePolarArray h = {3, at, {100, 60}, 0.5, 1};
             return RasterEdit(REDIT_POLAR_ARRAY, &h);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int failures = 0;
        // Each round lets the failure strike one allocation later. The loop ends at the first
        // success, when the operation needs fewer allocations than n; the bound only guards
        // against a loop without end.
        for (long n = 1; n < 20000; n++) {
            SCOPED_TRACE(n);
            // Unloading first empties what earlier rounds left behind, so each n strikes at a
            // comparable place. With the engine gone, the count of live heaps must be back at its
            // starting value.
            RasterEditUnload();
            ASSERT_EQ(heapLiveHeaps(), baseHeaps) << "a picture outlived the engine";
            // The setup runs before the failure is armed, so only the operation's own allocations
            // are counted.
            SetUp();
            heapFailAfter(n);
            int32_t result = c.run();
            // Switched off before the checks, which need memory themselves and would otherwise
            // fail for the wrong reason.
            heapFailAfter(0);
            if (result == 0) break;
            failures++;
            ASSERT_TRUE(result == REDIT_RES_MEMORY || result == REDIT_RES_SAFE_STATE) << result;
            /* the pixels are back in the picture, or (when the call failed before the
             * operation) still in the open selection */
            ASSERT_EQ(orOf(enginePicture(), editmodel::of(reditState.selPicture)), original)
                << "no pixel lost";
            // After a plain memory failure the pick's delta must still be there. The check is left
            // out for REDIT_RES_SAFE_STATE, which is accepted as the other possible answer.
            if (result == REDIT_RES_MEMORY) {
                ASSERT_NE(reditState.pickDeltaA, nullptr);
            }
        }
        // Guards the test itself: if the operation succeeded at once, the loop would pass without
        // having tried a single failure. Moves and copies are excused because they may need no new
        // memory.
        if (c.allocates) {
            EXPECT_GT(failures, 2) << "the operation itself never failed";
        }
    }
}

} // namespace

namespace {

TEST_F(SelXform, CentresBeyondThePixelRangeAreRefused) {
    // 3e9 is finite but larger than a 32-bit pixel coordinate can be (2147483647), so a test for
    // NaN and infinity is not enough here.
    aHandleRotate rotate = {1, {3e9, 5}, 0};
    EXPECT_EQ(RasterEdit(REDIT_ROTATE, &rotate), REDIT_RES_BAD_VALUE);
    aHandleMirror mirror = {1, {5, -1e300}, 0};
    EXPECT_EQ(RasterEdit(REDIT_MIRROR, &mirror), REDIT_RES_BAD_VALUE);
    aHandleScale scale = {2, 2, {NAN, 5}, 0};
    EXPECT_EQ(RasterEdit(REDIT_SCALE, &scale), REDIT_RES_BAD_VALUE);
    EXPECT_EQ(editmodel::of(reditState.selPicture), piece) << "the selection is left as it was";
    /* a move as far as a double goes carries everything off the picture */
    aHandleMove far = {{0, 0}, {1e300, -1e300}, 0};
    // Unlike a centre, a distance this large is accepted. Converting 1e300 straight to int is
    // undefined in C++, so the engine must limit the value; the result is an empty piece, and undo
    // brings it back.
    ASSERT_EQ(RasterEdit(REDIT_MOVE, &far), 0);
    EXPECT_EQ(enginePicture(), andNot(original, piece));
    editmodel::undo();
    EXPECT_EQ(enginePicture(), original);
}

} // namespace

namespace {

/* Seeded random pictures, windows and displacements: moves, copies and rectangular arrays
 * against the model, each undone and repeated. */
TEST_F(SelXform, RandomDisplacementsAgainstTheModel) {
    // A fixed seed makes a failing round repeat exactly. The generator's output is used directly
    // because the standard fixes its sequence, while that of the distributions may differ between
    // libraries.
    std::mt19937 rng(20261212);
    // Both ends are included: any(1, 4) gives 1 + rng() % 4, so 1 to 4. lo may not be greater than
    // hi.
    auto any = [&](int lo, int hi) { return lo + (int)(rng() % (uint32_t)(hi - lo + 1)); };
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        const int rows = any(1, 90), columns = any(1, 140);
        // Replaces the fixture's drawing, because expectUndoable compares the undone picture with
        // original.
        original = refmodel::randomBitmap(rows, columns, (uint32_t)round);
        ASSERT_NO_FATAL_FAILURE(editmodel::putPicture(original));
        // The window may start up to five pixels before the picture or just past its end, and
        // reach five beyond it, so clamping and empty picks occur as well. The second corner
        // starts from the first, which keeps them in order.
        const int x0 = any(-5, columns), y0 = any(-5, rows);
        const int x1 = any(x0, columns + 5), y1 = any(y0, rows + 5);
        ASSERT_NO_FATAL_FAILURE(editmodel::pickWindow(x0, y0, x1, y1));
        piece = editmodel::window(original, x0, y0, x1, y1);
        if (piece.count() == 0) continue; /* an empty pick is not counted */
        const double dx = any(-200, 200) + (rng() % 2 ? 0.75 : 0.0);
        const double dy = any(-120, 120) - (rng() % 2 ? 0.5 : 0.0);
        // The fractions test the cut towards zero on both sides of it: -3 + 0.75 = -2.25 gives -2,
        // and 3 - 0.5 = 2.5 gives 2.
        const int mx = (int)std::trunc(dx), my = (int)std::trunc(dy);
        Bitmap result, rest = andNot(original, piece);
        const uint32_t op = rng() % 4;
        switch (op) {
        case 0: {
            aHandleMove h = {{0, 0}, {dx, dy}, 0};
            ASSERT_EQ(RasterEdit(REDIT_MOVE, &h), 0);
            result = moved(piece, mx, my);
            break;
        }
        case 1: {
            aHandleMove h = {{0, 0}, {dx, dy}, 1};
            ASSERT_EQ(RasterEdit(REDIT_MOVE, &h), 0);
            result = moved(piece, mx, my);
            rest = original;
            break;
        }
        case 2: {
            // The start at 0.5 is cut to 0, so the offset is the same as for the moves from the
            // origin.
            aHandleCopy h = {{0.5, 0.5}, {dx, dy}};
            ASSERT_EQ(RasterEdit(REDIT_COPY, &h), 0);
            result = moved(piece, mx, my);
            rest = original;
            break;
        }
        default: {
            const int ncols = any(1, 4), nrows = any(1, 3);
            // The step is cut before it is multiplied, here and in the model: a dx of 7.75 gives a
            // step of 3, so the third copy is at 6, not at 7.
            aHandleRectArray h = {ncols, nrows, dx / 2, dy / 3};
            ASSERT_EQ(RasterEdit(REDIT_RECT_ARRAY, &h), 0);
            result = Bitmap(rows, columns);
            for (int m = 0; m < ncols; m++)
                for (int k = 0; k < nrows; k++)
                    result = orOf(result, moved(piece, m * (int)std::trunc(dx / 2),
                                                k * (int)std::trunc(dy / 3)));
            rest = original;
            break;
        }
        }
        // A preserving move or a copy that lands wholly outside changes nothing, so there is no
        // new picture for the undo checks. A plain move can't come here, since its rest lacks the
        // piece, nor can an array, whose first copy is the piece itself.
        if (rest == original && result.count() == 0) continue;
        /* a move or an array of everything takes the whole-picture path: no copy stays
         * selected */
        const bool whole = piece == original && (op == 0 || op == 3);
        // When everything was picked, a preserving move or a copy still leaves its result
        // selected; only the plain move and the array expect an empty selection.
        ASSERT_NO_FATAL_FAILURE(
            expectUndoable(orOf(rest, result), whole ? Bitmap(rows, columns) : result));
    }
}

} // namespace
