/*
 * picture_fixture.h - an engine fixture with pictures from the flat-bitmap model: a current
 * picture written row by row through REDIT_WRITE_ROW_BITS, a view over the whole picture, and
 * a selection set up directly in the engine state (as a pick would leave it).
 */
#ifndef ZELRAST_REDIT_TESTS_PICTURE_FIXTURE_H
#define ZELRAST_REDIT_TESTS_PICTURE_FIXTURE_H

#include <utility>

#include "engine_fixture.h"
#include "refmodel.h"

class PictureTest : public EngineTest {
  protected:
    /* The bitmap as the current picture, with a view over all of it. */
    static void load(const refmodel::Bitmap& b, double dpi = 300) {
        ASSERT_EQ(create(b.rows, b.columns, dpi, dpi), 0);
        for (int y = 0; y < b.rows; y++) {
            std::vector<uint32_t> words = refmodel::rowWords(b, y);
            aHandleRowBits h = {y, words.data()};
            ASSERT_EQ(RasterEdit(REDIT_WRITE_ROW_BITS, &h), 0);
        }
        aHandleZoom z = {{0, 0, (double)b.columns, (double)b.rows}, b.rows, b.columns, 0, 0};
        ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
    }

    /* Moves the black pixels of `picked` out of the current picture into the selection, as a
     * pick in the given mode leaves them (REMOVE keeps the two pictures exchanged). */
    static void select(const refmodel::Bitmap& picked, int32_t mode = REDIT_ADD) {
        RasterEditState& s = reditState;
        refmodel::PicturePtr p(refmodel::toPicture(picked));
        ASSERT_TRUE(p);
        ASSERT_EQ(rastAndNotImage(s.curPicture, p.get(), 0), 1);
        ASSERT_EQ(rastOrImage(s.selPicture, p.get(), 0), 1);
        if (mode == REDIT_REMOVE) std::swap(s.curPicture, s.selPicture);
        s.pickMode = 1;
        s.pickCount = 1;
        s.selMode = s.lastPickMode = mode;
        s.lastPickCode = REDIT_WINDOW;
    }

    static refmodel::Bitmap pixels(const TPicture* p) { return refmodel::fromPicture(p); }
};

#endif
