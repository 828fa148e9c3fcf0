/*
 * selection_ops_test.cpp - REDIT_EDGE and REDIT_DESKEW on selections made by the real picks:
 * a window in adding and in removing mode and a pending select-all, with REDIT_UNDO after the
 * outline.
 */
#include <numbers>

#include "picture_fixture.h"

using refmodel::Bitmap;

namespace {

// Runs edits on selections built through real pick calls and compares the engine's two picture
// slots, pixel by pixel, with a bitmap model. Each round loads the same drawing, picks, copies the
// selected pixels before the edit changes the slots, then runs the edit. The edge and deskew
// results are checked against that copy. The last test makes the heap fail at successive points
// and checks that the two slots together still hold the drawing.
class SelectionOps : public PictureTest {
  protected:
    void SetUp() override {
        PictureTest::SetUp();
        picture = refmodel::drawnBitmap(90, 110, 21);
        // This block lies wholly inside the window from (20, 20) to (100, 60), while the next one
        // starts at y 10 and is cut by it.
        picture.fillRect(27, 27, 36, 36, 1);
        picture.fillRect(60, 10, 95, 50, 1);
        load(picture);
    }
    // Static, like window, so that the capture-free lambdas in the table of cases can call it
    // without a fixture object.
    static int32_t call(int32_t code) { return RasterEdit(code, nullptr); }
    static int32_t window(double x0, double y0, double x1, double y1, int32_t code = REDIT_WINDOW) {
        aHandleWindow w = {{x0, y0, x1, y1}};
        return RasterEdit(code, &w);
    }
    /* The selected pixels, wherever the selection mode keeps them. */
    static Bitmap selected() {
        // Removing mode swaps the roles of the slots: curPicture then holds the selection and
        // selPicture the rest.
        const RasterEditState& s = reditState;
        return pixels(s.selMode == REDIT_REMOVE ? s.curPicture : s.selPicture);
    }
    static Bitmap unite(const Bitmap& a, const Bitmap& b) {
        Bitmap out = a;
        for (size_t i = 0; i < out.px.size(); i++)
            out.px[i] |= b.px[i];
        return out;
    }
    static Bitmap minus(const Bitmap& a, const Bitmap& b) {
        Bitmap out = a;
        // Relies on pixels being 0 or 1, and on b being at least as large as a.
        for (size_t i = 0; i < out.px.size(); i++)
            out.px[i] &= !b.px[i];
        return out;
    }
    // Keeps a black pixel when one of its four direct neighbours is white; diagonals don't count,
    // nor does the area beyond the bitmap. A lone 10 by 10 block away from the border keeps 36
    // pixels and loses 64.
    static Bitmap outline(const Bitmap& b) {
        Bitmap e(b.rows, b.columns);
        for (int y = 0; y < b.rows; y++)
            for (int x = 0; x < b.columns; x++)
                e.set(x, y,
                      b.get(x, y) &&
                          ((x > 0 && !b.get(x - 1, y)) || (x + 1 < b.columns && !b.get(x + 1, y)) ||
                           (y > 0 && !b.get(x, y - 1)) || (y + 1 < b.rows && !b.get(x, y + 1))));
        return e;
    }
    Bitmap picture;
};

TEST_F(SelectionOps, EdgeOfPickedSelectionsAndUndo) {
    struct Case {
        const char* name;
        void (*pick)();
    };
    const Case cases[] = {
        {"a window",
         [] {
             ASSERT_EQ(call(REDIT_PICK_SELECT), 0);
             ASSERT_EQ(call(REDIT_ADD), 0);
             ASSERT_EQ(window(20, 20, 100, 60), 0);
         }},
        {"a window, then part of it taken back",
         [] {
             ASSERT_EQ(call(REDIT_PICK_SELECT), 0);
             ASSERT_EQ(call(REDIT_ADD), 0);
             ASSERT_EQ(window(20, 5, 100, 60), 0);
             ASSERT_EQ(call(REDIT_REMOVE), 0);
             // Takes back the block at x 60 to 95 and keeps the one at 27 to 36; the mode stays
             // removing when the edit starts.
             ASSERT_EQ(window(55, 5, 100, 60), 0);
         }},
        {"everything (a pending select-all)",
         [] {
             ASSERT_EQ(call(REDIT_PICK_SELECT), 0);
             ASSERT_EQ(call(REDIT_ADD), 0);
             ASSERT_EQ(call(REDIT_ALL), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterEditUnload();
        load(picture);
        c.pick();
        const bool all = reditState.lastPickCode == REDIT_ALL;
        const Bitmap picked = all ? picture : selected();
        // An empty selection would make the expected result equal the untouched picture, so an
        // edit that did nothing would pass.
        ASSERT_GT(picked.count(), 0);
        aHandleEdge h = {1, nullptr};
        ASSERT_EQ(RasterEdit(REDIT_EDGE, &h), 0);
        // The outline is taken from the picked pixels alone, so unselected black neighbours count
        // as white: with the first window, (70, 20) is kept because (70, 19) was not picked.
        EXPECT_TRUE(refmodel::samePixels(reditState.curPicture,
                                         unite(minus(picture, picked), outline(picked))));
        ASSERT_EQ(call(REDIT_UNDO), 0);
        EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, picture)) << "the shapes again";
    }
}

TEST_F(SelectionOps, DeskewOfPickedSelections) {
    const GeoPoint about = {55, 45};
    const double measured = 0.15;
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "everything" : "a window");
        RasterEditUnload();
        load(picture);
        ASSERT_EQ(call(REDIT_PICK_SELECT), 0);
        ASSERT_EQ(call(REDIT_ADD), 0);
        ASSERT_EQ(all ? call(REDIT_ALL) : window(20, 20, 100, 60), 0);
        const Bitmap picked = all ? picture : selected();
        aHandleDeskew h = {measured, about};
        ASSERT_EQ(RasterEdit(REDIT_DESKEW, &h), 0);
        // Unlike the edge, the deskew leaves its result in selPicture; after a select-all
        // curPicture must therefore be blank.
        EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, minus(picture, picked)));
        refmodel::RastHeapScope heap;
        TPicture* p = refmodel::toPicture(picked);
        rastSetImageDPI(p, 300, 300);
        // The expected turn is by the negated angle, -0.15 about (55, 45), which takes the
        // measured skew out.
        TPicture* turned = rastRotateImageData(p, &about, -measured, 0);
        ASSERT_TRUE(turned);
        EXPECT_TRUE(refmodel::samePixels(reditState.selPicture, refmodel::fromPicture(turned)));
        rastFreeImage(turned);
    }
}

TEST_F(SelectionOps, OutOfMemoryAfterASelectAllLosesNoPixel) {
    for (int32_t code : {REDIT_EDGE, REDIT_DESKEW}) {
        bool done = false;
        // Moves the failure one step further each round until the edit succeeds.
        for (long n = 1; n < 300 && !done; n++) {
            SCOPED_TRACE(testing::Message() << code << " failing " << n);
            RasterEditUnload();
            load(picture);
            ASSERT_EQ(call(REDIT_PICK_SELECT), 0);
            ASSERT_EQ(call(REDIT_ADD), 0);
            ASSERT_EQ(call(REDIT_ALL), 0);
            aHandleEdge edge = {1, nullptr};
            // A zero angle asks for no turn, so the pixels can still be compared with the original
            // drawing.
            aHandleDeskew deskew = {0.0, {55, 45}};
            heapFailAfter(n);
            const int32_t r =
                code == REDIT_EDGE ? RasterEdit(code, &edge) : RasterEdit(code, &deskew);
            // Ends the forced failures before the checks, which build bitmaps of their own.
            heapFailAfter(0);
            done = r == 0;
            if (r == 21 || r == 1 || done) continue; /* the safe state, or the work done */
            ASSERT_TRUE(r == 24 || r == 27) << r;
            const RasterEditState& s = reditState;
            EXPECT_TRUE(refmodel::samePixels(s.curPicture, picture) ||
                        refmodel::samePixels(s.selPicture, picture) ||
                        unite(pixels(s.curPicture), pixels(s.selPicture)) == picture)
                << "no pixel lost";
        }
        // Without a successful round the limit on n would have ended the loop with failure points
        // still untried.
        EXPECT_TRUE(done);
    }
}

} // namespace
