/* Translation, sub-tile shifts and the crop: moves against the flat reference model (white
 * enters, the margin never shows), the slot-level vectors, refusals and out-of-memory paths. */
#include <gtest/gtest.h>

#include <functional>

#include "refmodel.h"
#include "tpxform.h"

using namespace refmodel;

namespace {

using Pic = refmodel::PicturePtr;

/* Pixels start .. start + len - 1 of a tile word. */
uint32_t runWord(int start, int len) {
    uint32_t m = 0;
    // runWord(5, 27) sets pixels 5 to 31, and runWord(0, 5) sets pixels 0 to 4.
    for (int c = start; c < start + len; c++)
        m |= wordBit(c);
    return m;
}

// The result has the size of b and starts out white. Pixels pushed over an edge are lost, so
// moving there and back does not in general give b again.
Bitmap moved(const Bitmap& b, int dx, int dy) {
    Bitmap out(b.rows, b.columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++) {
            int u = x + dx, v = y + dy;
            if (u >= 0 && u < b.columns && v >= 0 && v < b.rows) out.set(u, v, b.get(x, y));
        }
    return out;
}

/* Moves against the model on pictures with scribbled margins: what enters is white. */
TEST(Translate, MatchesReferenceAndThereAndBackKeepsWhatStayedInside) {
    // Sizes below, at and off multiples of 32, so that pictures with and without a margin in their
    // last tiles are moved.
    const Size sizes[] = {{1, 1}, {31, 33}, {40, 40}, {64, 64}, {100, 170}, {257, 95}};
    std::mt19937 rng(17);
    for (const Size& s : sizes) {
        for (int round = 0; round < 12; round++) {
            Bitmap b = randomBitmap(s.rows, s.columns, rng());
            // The remainder runs from 0 to 2 * columns + 2, so dx lies between -(columns + 1) and
            // columns + 1. With 40 columns that is -41 to 41, which includes moves by the full
            // width and one beyond. dy is drawn the same way.
            int dx = (int)(rng() % (2 * s.columns + 3)) - s.columns - 1;
            int dy = (int)(rng() % (2 * s.rows + 3)) - s.rows - 1;
            // Whole tiles along both axes, with no shift inside a tile.
            if (round == 0) dx = 32, dy = -64;
            // Moves by just the cut part of the last tile: a width of 170 gives dx = -10. A size
            // that is a multiple of 32 gives 0.
            if (round == 1) dx = -(s.columns % 32), dy = s.rows % 32;
            SCOPED_TRACE(testing::Message()
                         << s.rows << "x" << s.columns << " by " << dx << "," << dy);
            Pic p(toPicture(b));
            // Puts noise into the tile pixels beyond the picture's edge. If a move carried them
            // inside, they would differ from the white of the model.
            scribbleMargin(p.get(), rng());
            ASSERT_EQ(TranslateTPicture(p.get(), dx, dy), 1);
            ASSERT_TRUE(samePixels(p.get(), moved(b, dx, dy)));
            ASSERT_EQ(TranslateTPicture(p.get(), -dx, -dy), 1);
            // Compared with the model moved twice, not with b, since what left the picture on the
            // way out comes back white.
            EXPECT_TRUE(samePixels(p.get(), moved(moved(b, dx, dy), -dx, -dy)));
        }
    }
}

/* Slot-level results of the shifts (content and which slots stay uniform). */
TEST(Translate, ShiftVectors) {
    {
        SCOPED_TRACE("two black slots, left by 5");
        Bitmap b(32, 64, 1);
        Pic p(toPicture(b));
        ASSERT_EQ(ShiftLeftTPicture(p.get(), 5), 1);
        // Slot 0 takes its own pixels 5 to 31 and pixels 0 to 4 of slot 1. All are black, so it
        // stays a uniform slot and needs no tile. Slot 1 gets five white pixels at its right end
        // and has to become a tile.
        EXPECT_EQ(p->rowTable[0][0], TILE_BLACK);
        EXPECT_TRUE(SlotIsTile(p->rowTable[0][1]));
        EXPECT_TRUE(samePixels(p.get(), moved(b, -5, 0)));
    }
    {
        SCOPED_TRACE("two black slots, right by 5");
        Bitmap b(32, 64, 1);
        Pic p(toPicture(b));
        ASSERT_EQ(ShiftRightTPicture(p.get(), 5), 1);
        // The mirror case: white enters at pixels 0 to 4 of slot 0, while slot 1 is filled with
        // black from both slots.
        EXPECT_TRUE(SlotIsTile(p->rowTable[0][0]));
        EXPECT_EQ(p->rowTable[0][1], TILE_BLACK);
        EXPECT_TRUE(samePixels(p.get(), moved(b, 5, 0)));
    }
    {
        SCOPED_TRACE("black then white, right by 5");
        Bitmap b(32, 64);
        b.fillRect(0, 0, 31, 31, 1);
        Pic p(toPicture(b));
        ASSERT_EQ(ShiftRightTPicture(p.get(), 5), 1);
        // Black columns 0 to 31 move to 5 to 36. Slot 0 keeps 27 of them from pixel 5 on, and the
        // other 5 land at pixels 0 to 4 of slot 1, so both become tiles.
        ASSERT_TRUE(SlotIsTile(p->rowTable[0][0]) && SlotIsTile(p->rowTable[0][1]));
        for (int r = 0; r < 32; r++) {
            EXPECT_EQ(SlotTile(p->rowTable[0][0])->words[r], runWord(5, 27));
            EXPECT_EQ(SlotTile(p->rowTable[0][1])->words[r], runWord(0, 5));
        }
    }
    {
        SCOPED_TRACE("one tile row, up by 3");
        // With a single tile row there is no row below to take pixels from; the last three pixel
        // rows must be filled with white.
        Bitmap b = randomBitmap(32, 100, 4);
        Pic p(toPicture(b));
        ASSERT_EQ(ShiftUpTPicture(p.get(), 3), 1);
        EXPECT_TRUE(samePixels(p.get(), moved(b, 0, -3)));
    }
    {
        SCOPED_TRACE("(40, 0) on 64 columns, (0, 0)");
        Bitmap b = randomBitmap(50, 64, 5);
        Pic p(toPicture(b));
        // A move by nothing is a success, not a refusal.
        ASSERT_EQ(TranslateTPicture(p.get(), 0, 0), 1);
        EXPECT_TRUE(samePixels(p.get(), b));
        // 40 is one whole tile and 8 pixels more, so a slot move and a shift inside the tile are
        // both needed on a picture two slots wide.
        ASSERT_EQ(TranslateTPicture(p.get(), 40, 0), 1);
        EXPECT_TRUE(samePixels(p.get(), moved(b, 40, 0)));
    }
    {
        SCOPED_TRACE("left by the width clears");
        Bitmap b = randomBitmap(50, 64, 6);
        Pic p(toPicture(b));
        // 64 is the full width, so no pixel stays inside and the result is plain white.
        ASSERT_EQ(TranslateLeftTPicture(p.get(), 64), 1);
        EXPECT_TRUE(samePixels(p.get(), Bitmap(50, 64)));
    }
}

/* A black right border whose width is not a multiple of 32 moved left: white enters where the
 * margin of the black edge slots would have shown. */
TEST(Translate, MoveTowardOriginBringsInWhite) {
    // With 40 columns the second slot holds columns 32 to 39 of the picture; its other 24 pixels,
    // 40 to 63, are margin.
    Bitmap b(40, 40);
    b.fillRect(32, 0, 39, 39, 1);
    Pic p(toPicture(b));
    p->rowTable[0][1] = TILE_BLACK; /* black in its margin too */
    // Columns 40 to 49, black in the slot, would arrive at 30 to 39. They must enter as white
    // instead.
    ASSERT_EQ(TranslateTPicture(p.get(), -10, 0), 1);
    EXPECT_TRUE(samePixels(p.get(), moved(b, -10, 0)));
    Pic q(toPicture(b));
    // The black columns 32 to 39 go to 42 to 49, outside the picture but still within the slot.
    // The move back must not fetch them from there.
    ASSERT_EQ(TranslateRightTPicture(q.get(), 10), 1);
    ASSERT_EQ(TranslateLeftTPicture(q.get(), 10), 1);
    EXPECT_TRUE(samePixels(q.get(), moved(moved(b, 10, 0), -10, 0)));
}

TEST(Translate, RefusalsNameTheirRoutine) {
    // The name is the one the refusal is expected to carry, which is not always the routine
    // called: TranslateTPicture reports as TranslateLeftTPicture, and ShiftRightTPicture as
    // ShiftLeftTPicture.
    struct Case {
        const char* name;
        std::function<int(TPicture*)> op;
    } cases[] = {
        {"TranslateLeftTPicture", [](TPicture* p) { return TranslateTPicture(p, 3, 4); }},
        {"TranslateLeftTPicture", [](TPicture* p) { return TranslateLeftTPicture(p, 3); }},
        {"TranslateRightTPicture", [](TPicture* p) { return TranslateRightTPicture(p, 3); }},
        {"TranslateUpTPicture", [](TPicture* p) { return TranslateUpTPicture(p, 3); }},
        {"TranslateDownTPicture", [](TPicture* p) { return TranslateDownTPicture(p, 3); }},
        {"ShiftLeftTPicture", [](TPicture* p) { return ShiftLeftTPicture(p, 3); }},
        {"ShiftLeftTPicture", [](TPicture* p) { return ShiftRightTPicture(p, 3); }},
        {"ShiftUpTPicture", [](TPicture* p) { return ShiftUpTPicture(p, 3); }},
        {"ShiftDownTPicture", [](TPicture* p) { return ShiftDownTPicture(p, 3); }},
    };
    Bitmap b = randomBitmap(50, 70, 9);
    for (const Case& c : cases)
        expectRefusedWhileRecording(b, c.name, c.op);
}

TEST(Translate, RastEntries) {
    Bitmap b = randomBitmap(50, 70, 10);
    {
        SCOPED_TRACE("recording, copy 0: refused, unchanged; copy 1: the copy moves");
        Pic p(toPicture(b));
        ASSERT_EQ(UndoProtectTPicture(p.get()), 1);
        ErrorLog log;
        // While undo is recording, a move in place is refused with null and the pixels stay. The
        // copy made further down is allowed, since it leaves the source alone.
        EXPECT_EQ(rastTranslateImageData(p.get(), 5.9, -3.9, 0), nullptr);
        EXPECT_EQ(rastGetError(), RAST_ERR_UNDO_ACTIVE);
        EXPECT_TRUE(samePixels(p.get(), b));
        Pic q(rastTranslateImageData(p.get(), 5.9, -3.9, 1));
        ASSERT_TRUE(q);
        // Fractions are cut toward zero: 5.9 becomes 5 and -3.9 becomes -3, where rounding down
        // would give -4.
        EXPECT_TRUE(samePixels(q.get(), moved(b, 5, -3)));
        EXPECT_TRUE(samePixels(p.get(), b));
    }
    {
        SCOPED_TRACE("beyond the size: cleared in place, or a new white picture");
        Pic p(toPicture(b));
        p->rowDPI = 150.0f;
        // 70.5 is cut to 70, the full width, so nothing stays inside. The new white picture still
        // takes over the resolution set above.
        Pic q(rastTranslateImageData(p.get(), 70.5, 0, 1));
        ASSERT_TRUE(q);
        EXPECT_TRUE(samePixels(q.get(), Bitmap(50, 70)));
        EXPECT_EQ(q->rowDPI, 150.0f);
        EXPECT_TRUE(samePixels(p.get(), b));
        // In place, the return value is p itself. It is only compared here, because a second Pic
        // around it would free the picture twice.
        EXPECT_EQ(rastTranslateImageData(p.get(), 0, -51, 0), p.get());
        EXPECT_TRUE(samePixels(p.get(), Bitmap(50, 70)));
    }
    ErrorLog log;
    EXPECT_EQ(rastTranslateImageData(nullptr, 1, 1, 0), nullptr);
    EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
    Pic p(toPicture(b));
    // A sound picture gets RAST_ERR_UNSUPPORTED, a null one RAST_ERR_IMAGE, so the argument is
    // checked before the refusal.
    EXPECT_EQ(rastTranslateImage(p.get(), 1, 1, 0), nullptr);
    EXPECT_EQ(log.last().code, RAST_ERR_UNSUPPORTED);
    EXPECT_EQ(log.last().name, "rastTranslateImage");
    EXPECT_EQ(rastTranslateImage(nullptr, 1, 1, 0), nullptr);
    EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
}

/* Every failure point of a move that needs tiles leaves the picture as it was. */
TEST(Translate, OutOfMemoryLeavesPictureUnchanged) {
    Bitmap b(1000, 200);
    // The bands are 32 rows high and start at multiples of 64, so they fill whole tile rows. A
    // vertical move by 37, one tile and 5 pixels, mixes black and white in the slots, which then
    // need tiles.
    for (int y = 0; y < 1000; y += 64)
        b.fillRect(0, y, 199, y + 31, 1); /* alternating bands */
    int failed = 0;
    for (long n = 1; n < 8; n++) {
        for (int dir = 0; dir < 4; dir++) {
            int dx = dir == 0 ? -37 : dir == 1 ? 37 : 0, dy = dir == 2 ? -37 : dir == 3 ? 37 : 0;
            SCOPED_TRACE(testing::Message() << "fail at " << n << " move " << dx << "," << dy);
            // A fresh picture for each attempt, since a move that succeeds changes it.
            Pic p(toPicture(b));
            ErrorLog log;
            heapFailAfter(n, 1);
            int ok = TranslateTPicture(p.get(), dx, dy);
            heapFailAfter(0);
            if (ok) {
                EXPECT_TRUE(samePixels(p.get(), moved(b, dx, dy)));
            } else {
                failed++;
                EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
                // The error carries the name of the tile allocator, not of the translate routine
                // that called it.
                EXPECT_EQ(log.last().name, "AllocTPictureTile");
                EXPECT_TRUE(samePixels(p.get(), b));
            }
        }
    }
    // Both outcomes are accepted above, so without this check the loop would also pass if no
    // allocation had failed.
    EXPECT_GT(failed, 0);
}

/* A move along both axes happens completely or not at all: at every failure point of its tile
 * reserve the picture keeps every pixel, through TranslateTPicture and through
 * rastTranslateImageData with copy 0, whichever axis comes first. */
TEST(Translate, TwoAxisMoveIsAtomicUnderEveryFailure) {
    std::mt19937 rng(77);
    // The longer distance decides the first axis: (37, -45) goes vertically first and (-70, 13)
    // horizontally. (-5, -5) is a tie, which counts as vertical.
    const int moves[][2] = {{37, -45}, {-70, 13}, {-5, -5}, {97, -1}};
    for (const auto& m : moves) {
        /* Stripes of black and white tiles along the axis that moves first, over random
         * content: the first move needs few tiles, the second one a tile for nearly every slot,
         * so that most failure points fall between the two. */
        const bool verticalFirst = std::abs(m[1]) >= std::abs(m[0]);
        Bitmap b = randomBitmap(416, 390, rng());
        // 13 tiles cover both the 416 rows and the 390 columns. With vertical stripes the last one
        // runs to column 415, past the edge at 389, so fillRect has to clip it.
        for (int t = 0; t < 13; t += 2) {
            if (verticalFirst)
                b.fillRect(32 * t, 0, 32 * t + 31, 415, 1);
            else
                b.fillRect(0, 32 * t, 389, 32 * t + 31, 1);
        }
        for (int entry = 0; entry < 2; entry++) {
            int failed = 0;
            // n rises until the move gets through, so the failure falls on a later allocation each
            // time. The first success ends the loop, as larger n would only repeat it.
            for (long n = 1; n < 200; n++) {
                SCOPED_TRACE(testing::Message()
                             << (entry ? "rastTranslateImageData" : "TranslateTPicture") << " by "
                             << m[0] << "," << m[1] << " failing at " << n);
                Pic p(toPicture(b));
                ErrorLog log;
                heapFailAfter(n, 1);
                // The entries report success differently: rastTranslateImageData with copy 0
                // returns the picture it was given, TranslateTPicture returns 1.
                const bool ok = entry ? rastTranslateImageData(p.get(), m[0], m[1], 0) == p.get()
                                      : TranslateTPicture(p.get(), m[0], m[1]) == 1;
                heapFailAfter(0);
                if (ok) {
                    ASSERT_TRUE(samePixels(p.get(), moved(b, m[0], m[1])));
                    break;
                }
                failed++;
                EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
                ASSERT_TRUE(samePixels(p.get(), b));
                /* Nothing was left half done: the same move now succeeds. */
                ASSERT_EQ(TranslateTPicture(p.get(), m[0], m[1]), 1);
                ASSERT_TRUE(samePixels(p.get(), moved(b, m[0], m[1])));
            }
            // More than one failure point must have been met; a single one would say little about
            // failures late in the reserve.
            EXPECT_GT(failed, 1);
        }
    }
}

TEST(Crop, VectorsAndFailures) {
    // Start values the crop does not give in these cases, so the zeros checked first must have
    // been written by it.
    int32_t x = -1, y = -1;
    {
        SCOPED_TRACE("all white gives 32 x 32 at (0, 0)");
        TPicture* p = toPicture(Bitmap(200, 300));
        // On success the crop takes over p and returns another picture, so only q is freed. That
        // is why p is a plain pointer here, while the cases that get p back hold it in a Pic.
        TPicture* q = CropTPictureToContent(p, &x, &y);
        ASSERT_NE(q, p);
        EXPECT_TRUE(samePixels(q, Bitmap(32, 32)));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        FreeTPicture(q);
    }
    Bitmap b(200, 80);
    b.set(70, 100, 1);
    {
        SCOPED_TRACE("one pixel at (70, 100)");
        TPicture* p = toPicture(b);
        TPicture* q = CropTPictureToContent(p, &x, &y);
        ASSERT_NE(q, p);
        // The crop starts at a tile corner, not at the pixel: 70 lies in the tile from 64 and 100
        // in the one from 96, which leaves the pixel at (6, 4) of a 32 x 32 picture.
        Bitmap e(32, 32);
        e.set(6, 4, 1);
        EXPECT_TRUE(samePixels(q, e));
        EXPECT_EQ(x, 64);
        EXPECT_EQ(y, 96);
        FreeTPicture(q);
    }
    {
        SCOPED_TRACE("an undo list is refused silently");
        Pic p(toPicture(b));
        ASSERT_EQ(UndoProtectTPicture(p.get()), 1);
        // Recording is switched off again, but the crop is still refused. It returns p without
        // raising an error and sets x to 0, where the case before had left 64.
        UndoDisableTPicture(p.get());
        ErrorLog log;
        EXPECT_EQ(CropTPictureToContent(p.get(), &x, &y), p.get());
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(x, 0);
    }
    {
        SCOPED_TRACE("a failed resize leaves the content where it was");
        Pic p(toPicture(b));
        heapFailAfter(1);
        TPicture* q = CropTPictureToContent(p.get(), &x, &y);
        heapFailAfter(0);
        // The caller gets its own picture back with the offset (0, 0), so adding x and y to
        // positions in the result is right whether or not the crop took place.
        EXPECT_EQ(q, p.get());
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_TRUE(samePixels(p.get(), b));
    }
}

} // namespace
