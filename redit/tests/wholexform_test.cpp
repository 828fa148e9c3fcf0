/*
 * wholexform_test.cpp - REDIT_FLIP, REDIT_TURN, REDIT_RESIZE, REDIT_CENTER, REDIT_INVERT and
 * REDIT_CROP against the flat-bitmap model on seeded pictures of awkward sizes, their undo and
 * selection effects, and every allocation failing in turn: the picture is either transformed
 * or exactly as it was, never lost.
 */
#include <cmath>
#include <functional>
#include <numbers>

#include "picture_model.h"

namespace {

using editmodel::Bitmap;
using editmodel::enginePicture;

/* ---- the model ---- */

Bitmap mapped(const Bitmap& b, int rows, int columns, const std::function<void(int&, int&)>& to) {
    // The new picture starts white and only black pixels are carried over. Those that land outside
    // it are dropped, which gives clipping for free; places no pixel lands on stay white.
    Bitmap m(rows, columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++) {
            // Copies, because the callback changes its arguments in place and the loop counters
            // must not move.
            int u = x, v = y;
            to(u, v);
            if (b.get(x, y) && u >= 0 && u < columns && v >= 0 && v < rows) m.set(u, v, 1);
        }
    return m;
}

Bitmap upsideDown(const Bitmap& b) {
    return mapped(b, b.rows, b.columns, [&](int&, int& y) { y = b.rows - 1 - y; });
}
Bitmap leftRight(const Bitmap& b) {
    return mapped(b, b.rows, b.columns, [&](int& x, int&) { x = b.columns - 1 - x; });
}
/* A quarter turn counter-clockwise on the page (row 0 at the top). */
Bitmap quarter(const Bitmap& b) {
    return mapped(b, b.columns, b.rows, [&](int& x, int& y) {
        // Both results are computed before x and y are overwritten, since v needs the old x. In a
        // picture 200 columns wide the top right pixel (199, 0) goes to (0, 0) and the top left
        // one (0, 0) to (0, 199).
        int u = y, v = b.columns - 1 - x;
        x = u, y = v;
    });
}
Bitmap inverted(Bitmap b) {
    // b is a copy, so the caller's bitmap keeps its pixels for later comparisons.
    for (uint8_t& p : b.px)
        p = !p;
    return b;
}
/* Content moved by (dx, dy) inside a rows x columns picture anchored at the origin. */
Bitmap reframed(const Bitmap& b, int rows, int columns, int dx, int dy) {
    // Positive dx moves right and positive dy moves down; what leaves the new frame is lost in
    // mapped.
    return mapped(b, rows, columns, [&](int& x, int& y) { x += dx, y += dy; });
}

/* The pictures the property cases sweep: single pixel, word and tile edges, a few tiles. */
const refmodel::Size sizes[] = {{1, 1}, {31, 33}, {64, 64}, {100, 77}};

// Short forms of the operations: each fills the record its code expects and hands back the
// engine's result, 0 for success. They work on the current picture, so a test puts one in place
// first.
class WholeXform : public EngineTest {
  protected:
    static int32_t flip(int32_t type) {
        aHandleFlip h = {type};
        return RasterEdit(REDIT_FLIP, &h);
    }
    static int32_t turn(double angle) {
        aHandleTurn h = {angle};
        return RasterEdit(REDIT_TURN, &h);
    }
    static int32_t resize(double width, double height, GeoPoint origin = {0, 0}) {
        aHandleResize h = {width, height, origin};
        return RasterEdit(REDIT_RESIZE, &h);
    }
    static int32_t center(double x, double y) {
        aHandlePoint h = {{x, y}, 0};
        return RasterEdit(REDIT_CENTER, &h);
    }
    static int32_t crop(GeoExtents w) {
        aHandleCrop h = {w};
        return RasterEdit(REDIT_CROP, &h);
    }
};

TEST_F(WholeXform, EachOperationAgainstTheModel) {
    const double pi = std::numbers::pi;
    // run acts on the engine's picture, model on the bitmap it was loaded from; both must end in
    // the same pixels and size.
    struct Case {
        const char* name;
        std::function<int32_t()> run;
        std::function<Bitmap(const Bitmap&)> model;
    };
    // A turn of -pi/2 must equal one of 3pi/2, and flip 3 and turn 0 must succeed without changing
    // a pixel. The sizes are read inside the lambdas because the table is built once, before any
    // picture is loaded.
    const Case cases[] = {
        {"flip 1", [] { return flip(1); }, upsideDown},
        {"flip 2", [] { return flip(2); }, leftRight},
        {"flip 3", [] { return flip(3); }, [](const Bitmap& b) { return b; }},
        {"turn pi/2", [&] { return turn(pi / 2); }, quarter},
        {"turn pi", [&] { return turn(pi); }, [](const Bitmap& b) { return quarter(quarter(b)); }},
        {"turn 3pi/2", [&] { return turn(3 * pi / 2); },
         [](const Bitmap& b) { return quarter(quarter(quarter(b))); }},
        {"turn -pi/2", [&] { return turn(-pi / 2); },
         [](const Bitmap& b) { return quarter(quarter(quarter(b))); }},
        {"turn 0", [] { return turn(0); }, [](const Bitmap& b) { return b; }},
        {"invert", [] { return RasterEdit(REDIT_INVERT, nullptr); }, inverted},
        {"resize same",
         [] { return resize(reditState.curPicture->columns, reditState.curPicture->rows); },
         [](const Bitmap& b) { return b; }},
        {"resize grow, origin (3.9, -2.2)",
         [] {
             // The origin is cut toward zero, not rounded or floored: 3.9 moves by 3 and -2.2 by
             // -2.
             return resize(reditState.curPicture->columns + 40, reditState.curPicture->rows + 7,
                           {3.9, -2.2});
         },
         [](const Bitmap& b) { return reframed(b, b.rows + 7, b.columns + 40, 3, -2); }},
        {"resize cut, origin (-5, 6)",
         [] {
             // Converted to int before subtracting, as the unsigned count would wrap for a picture
             // of one row. There 1 - 3 = -2 is raised to a height of 1.
             const int rows = (int)reditState.curPicture->rows;
             return resize(std::max(1u, reditState.curPicture->columns / 2), std::max(1, rows - 3),
                           {-5, 6});
         },
         [](const Bitmap& b) {
             return reframed(b, std::max(1, b.rows - 3), std::max(1, b.columns / 2), -5, 6);
         }},
        {"crop inside, corners reversed",
         [] {
             // The 2.0 makes the subtraction a floating-point one, so a single column gives -1
             // instead of wrapping. Both pairs of corners are given the wrong way round for wide
             // pictures.
             return crop({reditState.curPicture->columns - 2.0, 20, 3, 1});
         },
         [](const Bitmap& b) {
             auto x = [&](int v) { return std::clamp(v, 0, b.columns - 1); };
             auto y = [&](int v) { return std::clamp(v, 0, b.rows - 1); };
             // Ordered first and clamped afterwards. With 77 columns the window runs from 3 to 75;
             // with one column the ends -1 and 3 both clamp to 0, which leaves that column.
             const int x0 = std::min(b.columns - 2, 3), x1 = std::max(b.columns - 2, 3);
             return editmodel::window(b, x(x0), y(1), x(x1), y(20));
         }},
        {"crop larger than the picture",
         [] {
             return crop({-10, -10, 1e6, 1e6});
         },
         [](const Bitmap& b) { return b; }},
    };
    for (const refmodel::Size& size : sizes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.name << " on " << size.rows << "x" << size.columns);
            // The seed is fixed and the picture is loaded anew for each case, so no case builds on
            // the result of another.
            const Bitmap original = refmodel::randomBitmap(size.rows, size.columns, 71);
            editmodel::putPicture(original);
            ASSERT_EQ(c.run(), 0);
            EXPECT_EQ(enginePicture(), c.model(original));
            aHandleStatus st;
            RasterEdit(REDIT_STATUS, &st);
            // The resolution has to survive, also where the operation builds a picture of a new
            // size.
            EXPECT_EQ(st.rowDpi, 300);
            ASSERT_NE(reditState.selPicture, nullptr);
            // The selection and the pick layer have to follow the picture's new size, or later
            // edits would address them with the wrong dimensions.
            EXPECT_EQ(reditState.selPicture->rows, reditState.curPicture->rows);
            EXPECT_EQ(reditState.pickDeltaB->columns, reditState.curPicture->columns);
            EXPECT_TRUE(rastImageIsAllWhite(reditState.selPicture)) << "the selection is dropped";
        }
    }
}

TEST_F(WholeXform, PartsExamples) {
    /* RESIZE of 100 x 200 to width 150, height 120, origin (10, 0) */
    const Bitmap original = refmodel::drawnBitmap(100, 200, 73);
    editmodel::putPicture(original);
    // The width shrinks from 200 to 150 while the content moves right by 10, so columns from 140
    // on are cut; the 20 added rows are white.
    ASSERT_EQ(resize(150, 120, {10, 0}), 0);
    EXPECT_EQ(enginePicture(), reframed(original, 120, 150, 10, 0));
    EXPECT_EQ(reditState.prevInSel, 1);

    /* CENTER at (20, 30) of 100 rows, 200 columns: 140 x 360, the point at (180, 70) */
    Bitmap dot(100, 200);
    dot.set(20, 30, 1);
    editmodel::putPicture(dot);
    // The point becomes the centre of a larger picture: 200 - 2 * 20 = 160 columns are added on
    // the left and 100 - 2 * 30 = 40 rows on top. The dot moves from (20, 30) to (180, 70), half
    // of 360 and 140.
    ASSERT_EQ(center(20, 30), 0);
    Bitmap after = enginePicture();
    ASSERT_EQ(after.rows, 140);
    ASSERT_EQ(after.columns, 360);
    EXPECT_EQ(after.get(180, 70), 1);
    EXPECT_EQ(after.count(), 1);

    /* CENTER at the exact centre changes nothing */
    editmodel::putPicture(original);
    // 100 and 50 are half of 200 and 100, so nothing has to be added on either side.
    ASSERT_EQ(center(100, 50), 0);
    EXPECT_EQ(enginePicture(), original);

    /* CENTER in the lower right quarter grows right and down without a shift */
    ASSERT_EQ(center(150, 80), 0);
    // The size is twice the point, 2 * 150 columns and 2 * 80 rows. The picture was still the
    // original, as the call before left it unchanged.
    EXPECT_EQ(enginePicture(), reframed(original, 160, 300, 0, 0));

    /* TURN by pi/2 of 100 x 200 gives 200 x 100 */
    editmodel::putPicture(original);
    ASSERT_EQ(turn(std::numbers::pi / 2), 0);
    EXPECT_EQ(reditState.curPicture->rows, 200u);
    EXPECT_EQ(reditState.curPicture->columns, 100u);
}

TEST_F(WholeXform, InvertAndCropAreUndone) {
    const Bitmap original = refmodel::drawnBitmap(70, 90, 79);
    editmodel::putPicture(original);
    ASSERT_EQ(RasterEdit(REDIT_INVERT, nullptr), 0);
    ASSERT_EQ(RasterEdit(REDIT_INVERT, nullptr), 0);
    EXPECT_EQ(enginePicture(), original) << "inverted twice";
    ASSERT_EQ(RasterEdit(REDIT_INVERT, nullptr), 0);
    // Undo takes back one step only: the third inversion goes, and the two before it already
    // cancel out.
    editmodel::undo();
    EXPECT_EQ(enginePicture(), original);

    // Uses its own record instead of the crop helper, because the engine writes the ordered window
    // back into it and the helper's record is gone on return.
    aHandleCrop h = {{80, 60, 10, 5}};
    ASSERT_EQ(RasterEdit(REDIT_CROP, &h), 0);
    EXPECT_EQ(h.window.xmin, 10) << "the window ordered in the record";
    EXPECT_EQ(h.window.ymax, 60);
    EXPECT_EQ(enginePicture(), editmodel::window(original, 10, 5, 80, 60));
    editmodel::undo();
    EXPECT_EQ(enginePicture(), original) << "the whitened area comes back";
}

TEST_F(WholeXform, Refusals) {
    editmodel::putPicture(refmodel::drawnBitmap(20, 30, 83));
    // Read back from the engine, so that the comparison after each refusal shows the refused call
    // itself left the pixels alone.
    const Bitmap original = enginePicture();
    struct Case {
        const char* name;
        std::function<int32_t()> run;
        int32_t result;
    };
    // A width of 0.4 is positive but less than one pixel. Centring at x = -2e9 would need 30 + 2 *
    // 2e9 columns, so a finite value can still be refused, for the size it leads to.
    const Case cases[] = {
        {"resize width 0", [] { return resize(0, 10); }, REDIT_RES_BAD_VALUE},
        {"resize height -1", [] { return resize(10, -1); }, REDIT_RES_BAD_VALUE},
        {"resize width 0.4", [] { return resize(0.4, 10); }, REDIT_RES_BAD_VALUE},
        {"resize NaN", [] { return resize(NAN, 10); }, REDIT_RES_BAD_VALUE},
        {"resize origin infinite",
         [] {
             return resize(10, 10, {INFINITY, 0});
         },
         REDIT_RES_BAD_VALUE},
        {"resize beyond the core", [] { return resize(3e9, 10); }, REDIT_RES_TOO_LARGE},
        {"turn NaN", [] { return turn(NAN); }, REDIT_RES_BAD_VALUE},
        {"center NaN", [] { return center(NAN, 3); }, REDIT_RES_BAD_VALUE},
        {"center far away", [] { return center(-2e9, 3); }, REDIT_RES_TOO_LARGE},
        {"crop NaN",
         [] {
             return crop({0, 0, NAN, 3});
         },
         REDIT_RES_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.result);
        EXPECT_EQ(enginePicture(), original);
    }
    // With the picture closed, the missing picture is reported even for arguments that are
    // otherwise valid.
    RasterEdit(REDIT_CLOSE, nullptr);
    EXPECT_EQ(flip(1), REDIT_RES_NO_PICTURE);
    EXPECT_EQ(turn(1), REDIT_RES_NO_PICTURE);
}

/* Runs op with every allocation failing in turn until it succeeds.  A failure gives 27, 9 or
 * 24 with the picture exactly as it was, or 1 with the safe state entered (the picture then
 * the result); the picture is never lost. */
void sweepFailures(const Bitmap& original, const std::function<int32_t()>& op,
                   const Bitmap& expected) {
    int failures = 0;
    // Unloaded before counting, so the base holds no heap of a picture.
    RasterEditUnload();
    const long base = heapLiveHeaps();
    for (long n = 1; n < 5000; n++) {
        SCOPED_TRACE(n);
        // Each attempt starts from a fresh engine; a safe state or half-used memory from the last
        // failure would otherwise shift which allocation fails.
        RasterEditUnload();
        ASSERT_EQ(heapLiveHeaps(), base) << "a picture outlived the engine";
        // A fatal assertion inside a helper only leaves the helper. The wrapper ends the sweep as
        // well, instead of running op on a picture that was not loaded.
        ASSERT_NO_FATAL_FAILURE(editmodel::putPicture(original));
        // Switched on only after the picture is loaded and off right after op, so neither the
        // setup nor the comparison can be hit.
        heapFailAfter(n);
        int32_t result = op();
        heapFailAfter(0);
        if (result == 0) {
            EXPECT_EQ(enginePicture(), expected);
            // Guards the sweep itself: if op succeeded almost at once, the injected failures were
            // not reaching its allocations and the checks below would have proved nothing.
            EXPECT_GT(failures, 2) << "the operation itself never failed";
            return;
        }
        failures++;
        // Counted as a failure, but the transform itself was completed, so the picture is compared
        // with the result and not with the original.
        if (result == REDIT_RES_SAFE_STATE) {
            EXPECT_EQ(reditState.safeState, 1);
            EXPECT_EQ(enginePicture(), expected) << "the safe state keeps the new picture";
            continue;
        }
        EXPECT_TRUE(result == REDIT_RES_MEMORY || result == REDIT_RES_TOO_LARGE ||
                    result == REDIT_RES_LIBRARY)
            << result;
        // Fatal, because once a picture is lost the further rounds would only repeat the report.
        ASSERT_EQ(enginePicture(), original) << "a failed transform keeps the picture";
        EXPECT_EQ(reditState.safeState, 0);
        EXPECT_NE(reditState.selPicture, nullptr);
    }
    // Reached only when all 4999 rounds failed, since a success returns from inside the loop.
    ADD_FAILURE() << "never succeeded";
}

TEST_F(WholeXform, FailuresKeepThePicture) {
    const Bitmap original = refmodel::drawnBitmap(90, 110, 89);
    {
        SCOPED_TRACE("turn");
        sweepFailures(
            original, [] { return turn(std::numbers::pi / 2); }, quarter(original));
    }
    {
        SCOPED_TRACE("resize");
        sweepFailures(
            original,
            [] {
                // resize takes width before height, reframed takes rows before columns: both mean
                // 80 columns and 140 rows. The content moves 12 right and 7 up, so the top 7 rows
                // are lost.
                return resize(80, 140, {12, -7});
            },
            reframed(original, 140, 80, 12, -7));
    }
    {
        SCOPED_TRACE("center");
        // 110 - 2 * 20 = 70 columns and 90 - 2 * 15 = 60 rows are added before the point, giving
        // 180 x 150 with the point at (90, 75).
        sweepFailures(
            original, [] { return center(20, 15); }, reframed(original, 150, 180, 70, 60));
    }
    {
        SCOPED_TRACE("invert");
        const Bitmap many = refmodel::randomBitmap(400, 400, 91); /* tiles of several pages */
        sweepFailures(
            many, [] { return RasterEdit(REDIT_INVERT, nullptr); }, inverted(many));
    }
}

TEST_F(WholeXform, AnyAngleTurnGrowsToHoldTheCorners) {
    editmodel::putPicture(refmodel::drawnBitmap(60, 100, 97));
    const long before = enginePicture().count();
    ASSERT_EQ(turn(0.5), 0);
    Bitmap after = enginePicture();
    // The bounding box of the turned rectangle: about 87.8 + 28.8 = 116.5 columns, and 52.7 + 47.9
    // = 100.6 rows below. Two pixels are allowed for rounding at the edges.
    EXPECT_NEAR(after.columns, 100 * std::cos(0.5) + 60 * std::sin(0.5), 2);
    EXPECT_NEAR(after.rows, 60 * std::cos(0.5) + 100 * std::sin(0.5), 2);
    // A turn keeps areas, but resampling gains or loses single pixels along outlines, so the black
    // count may differ by a tenth.
    EXPECT_NEAR((double)after.count(), (double)before, before * 0.1);
}

} // namespace

namespace {

TEST_F(WholeXform, OpenPicksAreMergedBackFirst) {
    const Bitmap original = refmodel::drawnBitmap(64, 96, 103);
    struct Case {
        const char* name;
        std::function<int32_t()> run;
        std::function<Bitmap(const Bitmap&)> model;
    };
    const Case cases[] = {
        {"flip", [] { return flip(2); }, leftRight},
        {"invert", [] { return RasterEdit(REDIT_INVERT, nullptr); }, inverted},
        {"turn", [] { return turn(std::numbers::pi); },
         [](const Bitmap& b) { return quarter(quarter(b)); }},
        {"resize",
         [] {
             return resize(100, 70, {2, 3});
         },
         [](const Bitmap& b) { return reframed(b, 70, 100, 2, 3); }},
        {"crop",
         [] {
             // The window cuts through the picked area, which reaches x = 60 and y = 50, so picked
             // pixels have to be both kept and dropped.
             return crop({0, 0, 50, 40});
         },
         [](const Bitmap& b) { return editmodel::window(b, 0, 0, 50, 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editmodel::putPicture(original);
        // Lifts part of the picture into a pick that is still open when the operation starts. The
        // model works on the whole original, so pixels left out of the merge would show up as a
        // difference.
        editmodel::pickWindow(10, 10, 60, 50);
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(enginePicture(), c.model(original)) << "the picked pixels took part";
        // The pick must be closed as well; one left open would hold pixels placed for the picture
        // before the transform.
        EXPECT_EQ(reditState.pickCount, 0);
    }
}

} // namespace
