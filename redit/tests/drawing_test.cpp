/*
 * drawing_test.cpp - the drawing codes outside pick mode, REDIT_FONT's glyph outlines,
 * REDIT_SCALE_SELECTION with the mapping of later drawing records into the scaled target,
 * REDIT_SAVE_SELECTION read back by libtiff, and the cancel of a scaled target.
 */
#include <cmath>
#include <numbers>

#include "picture_model.h"
#include "rastdraw.h"

namespace {

using editmodel::Bitmap;
using editmodel::copyName;
using editmodel::enginePicture;

constexpr double pi = std::numbers::pi;

class Drawing : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(create(120, 160), 0);
    }
    // Passes the record back through out after the request, whatever its result, because the
    // engine may change it in place: with a scaled target pending the coordinates and the width
    // come back mapped.
    static int32_t line(double x1, double y1, double x2, double y2, int32_t width,
                        aHandleLine* out = nullptr) {
        aHandleLine h = {};
        h.source = {x1, y1, x2, y2};
        h.width = width;
        int32_t result = RasterEdit(REDIT_LINE, &h);
        if (out) *out = h;
        return result;
    }
    // Returns the result instead of asserting it, so the failure cases can use it too. The
    // scanline and pixel factors may stay 0 when fit is set; without fit a 0 is refused.
    static int32_t scaleSelection(GeoExtents window, int32_t nrows, int32_t ncols, int32_t fit,
                                  double angle = 0, double scanline = 0, double pixel = 0) {
        aHandleSSelection h = {};
        h.window = window;
        h.nrows = nrows;
        h.ncols = ncols;
        h.fit = fit;
        h.angle = angle;
        h.scanline = scanline;
        h.pixel = pixel;
        h.rowDpi = 400;
        h.colDpi = 400;
        return RasterEdit(REDIT_SCALE_SELECTION, &h);
    }
    static Bitmap selection() { return editmodel::of(reditState.selPicture); }
    // The scaled target lives in pickDeltaA, which otherwise is a white work picture of the
    // picture's size.
    static Bitmap target() { return editmodel::of(reditState.pickDeltaA); }
};

/* The outline of the letter O: an outer and an inner square, each closed on its first vertex
 * (the outer one only nearly, as a glyph's outline may be). */
std::vector<GeoPoint> letterO() {
    return {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10.4, 10.6},
            {20, 20}, {40, 20}, {40, 40}, {20, 40}, {20, 20}};
}

TEST_F(Drawing, ShapesGoIntoTheSelectionPictureOnly) {
    ASSERT_EQ(line(3, 4, 40, 4, 0), 0);
    Bitmap thin(120, 160);
    thin.drawLine(3, 4, 40, 4, 1);
    EXPECT_EQ(selection(), thin) << "width 0 draws one pixel wide";
    EXPECT_TRUE(rastImageIsAllWhite(reditState.curPicture));
    EXPECT_EQ(reditState.rasterTarget, reditState.selPicture);

    rastClearImage(reditState.selPicture);
    ASSERT_EQ(line(20, 60, 100, 60, 5), 0);
    Bitmap wide = selection();
    // Counts the black pixels across the line, column by column. A pen of 5 must give exactly 5
    // from end point to end point; the caps are checked apart, at x = 18, two pixels before the
    // start.
    for (int x = 20; x <= 100; x++) {
        int column = 0;
        for (int y = 50; y < 70; y++)
            column += wide.get(x, y);
        ASSERT_EQ(column, 5) << "column " << x;
    }
    EXPECT_EQ(wide.get(18, 60), 1) << "round ends reach past the end points";
    EXPECT_EQ(reditState.reditGC.color, 0) << "the drawing leaves the engine's ink alone";

    struct Case {
        const char* name;
        std::function<int32_t()> draw;
        int black;
    };
    // Three points cannot describe a closed triangle, which would repeat its first vertex as a
    // fourth. The request still returns 0, so only the empty selection shows the refusal.
    GeoPoint tri[] = {{5, 5}, {30, 5}, {5, 30}};
    // The fill includes both borders: 60 to 69 is ten pixels each way, hence 100.
    GeoPoint square[] = {{60, 60}, {69, 60}, {69, 69}, {60, 69}, {60, 60}};
    const Case cases[] = {
        {"polygon of 3 vertices: refused, nothing drawn",
         [&] {
             aHandlePolygon h = {{{}, 3, 1, tri}};
             return RasterEdit(REDIT_POLYGON, &h);
         },
         0},
        {"filled square",
         [&] {
             aHandlePolygon h = {{{}, 5, 1, square}};
             return RasterEdit(REDIT_POLYGON, &h);
         },
         100},
        {"point of width 1",
         [] {
             aHandlePoint h = {{7, 8}, 1};
             return RasterEdit(REDIT_POINT, &h);
         },
         1},
        {"circle outside the picture",
         [] {
             aHandleCircle h = {};
             h.source = {-500, -500, 10};
             return RasterEdit(REDIT_CIRCLE, &h);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below are totals of the selection picture, so what the case before drew has
        // to go first.
        rastClearImage(reditState.selPicture);
        EXPECT_EQ(c.draw(), 0);
        EXPECT_EQ(selection().count(), c.black);
    }
}

TEST_F(Drawing, LetterOKeepsItsHoleWhite) {
    std::vector<GeoPoint> o = letterO();
    aHandlePolygon h = {{{}, (int32_t)o.size(), 1, o.data()}};
    ASSERT_EQ(RasterEdit(REDIT_FONT, &h), 0);
    const Bitmap glyph = selection();
    EXPECT_EQ(glyph.get(30, 30), 0) << "the hole";
    EXPECT_EQ(glyph.get(25, 35), 0);
    // One point in each part of the ring between the outer square, 10 to 50, and the inner one, 20
    // to 40.
    for (auto [x, y] : {std::pair{12, 12}, {45, 30}, {30, 48}, {15, 45}})
        EXPECT_EQ(glyph.get(x, y), 1) << x << ", " << y;
    EXPECT_EQ(glyph.get(60, 30), 0);
    // The engine writes to the caller's points, so the list has to be writable: 10.4, 10.6 has
    // become 10, 10.
    EXPECT_EQ(o[4].x, 10) << "the contour is closed on its start in the caller's list";
    EXPECT_EQ(o[4].y, 10);
}

TEST_F(Drawing, OneContourFillsWithoutTheWorkPictures) {
    GeoPoint p = {100, 100};
    RastGC ink = {1, 0, 1};
    // Puts a single marker pixel into pickDeltaA. If a glyph of one contour went through that work
    // picture, the pixel would be lost or joined by others and the count at the end would not be
    // 1.
    ASSERT_EQ(rastPoint(reditState.pickDeltaA, &p, &ink), 1);
    GeoPoint square[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}};
    aHandlePolygon h = {{{}, 5, 1, square}};
    ASSERT_EQ(RasterEdit(REDIT_FONT, &h), 0);
    EXPECT_EQ(selection().get(20, 20), 1);
    EXPECT_EQ(target().count(), 1) << "pickDeltaA untouched";
}

TEST_F(Drawing, ScaleSelectionFitMapsTheLineAndSaveSelectionWritesTheTarget) {
    editmodel::TempDir dir;
    // FIT takes the smaller of the two ratios: 400 / 200 = 2 across and 400 / 100 = 4 down give a
    // scale of 2, so the whole window fits the target.
    ASSERT_EQ(scaleSelection({0, 0, 200, 100}, 400, 400, 1), 0);
    EXPECT_EQ(reditState.rasterScale, 2);
    EXPECT_EQ(reditState.rasterTarget, reditState.pickDeltaA);
    aHandleLine drawn;
    ASSERT_EQ(line(10, 10, 110, 10, 1, &drawn), 0);
    EXPECT_EQ(drawn.source.x1, 20) << "the record is mapped in place";
    EXPECT_EQ(drawn.source.y1, 20);
    EXPECT_EQ(drawn.source.x2, 220);
    EXPECT_EQ(drawn.source.y2, 20);
    EXPECT_EQ(drawn.width, 2);
    aHandleCircle circle = {};
    circle.source = {100, 50, 10.7};
    circle.width = 1;
    ASSERT_EQ(RasterEdit(REDIT_CIRCLE, &circle), 0);
    // 10.7 times 2 is 21.4, kept as 21.
    EXPECT_EQ(circle.source.radius, 21) << "radii truncated after scaling";

    // Taken before the save, which drops the target and puts a white work picture in its place;
    // the file is compared with this copy.
    const Bitmap drawnTarget = target();
    ASSERT_EQ(drawnTarget.rows, 400);
    ASSERT_EQ(drawnTarget.columns, 400);
    // A pen two pixels wide cannot be centred on row 20, so black in either row 20 or row 21 is
    // accepted.
    for (int x = 20; x <= 220; x++)
        ASSERT_TRUE(drawnTarget.get(x, 20) || drawnTarget.get(x, 21)) << x;
    EXPECT_TRUE(selection().count() == 0) << "nothing drawn into the selection";

    aHandleSaveSelection save = {};
    copyName(save.fileName, dir / "target.tif");
    save.format = RIO_FMT_TIFF;
    ASSERT_EQ(RasterEdit(REDIT_SAVE_SELECTION, &save), 0);
    EXPECT_EQ(editmodel::readTiff(dir / "target.tif"), drawnTarget);
    EXPECT_EQ(reditState.scaledRaster, 0);
    EXPECT_EQ(reditState.pickDeltaA->rows, 120u) << "a white work picture of the picture's size";
    EXPECT_TRUE(rastImageIsAllWhite(reditState.pickDeltaA));
    EXPECT_EQ(RasterEdit(REDIT_SAVE_SELECTION, &save), REDIT_RES_NOTHING)
        << "no scaled target pending";

    /* back in burning-in mode the shapes go into the selection again, unmapped */
    ASSERT_EQ(line(1, 1, 5, 1, 1, &drawn), 0);
    EXPECT_EQ(drawn.source.x2, 5);
    EXPECT_EQ(selection().count(), 5);
}

TEST_F(Drawing, QuarterTurnAngleExchangesTheTargetSize) {
    editmodel::TempDir dir;
    struct Case {
        double angle;
        uint32_t rows, columns;
    };
    // Only the exact quarter turns exchange rows and columns. The next double above pi / 2 already
    // keeps 300 x 500, so the angle is compared without a tolerance.
    const Case cases[] = {
        {pi / 2, 500, 300},
        {std::nextafter(pi / 2, 4.0), 300, 500},
        {3 * pi / 2, 500, 300},
        {0, 300, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ASSERT_EQ(scaleSelection({0, 0, 100, 100}, 300, 500, 1, c.angle), 0);
        EXPECT_EQ(reditState.pickDeltaA->rows, c.rows);
        EXPECT_EQ(reditState.pickDeltaA->columns, c.columns);
        ASSERT_EQ(line(5, 5, 50, 5, 1), 0);
        aHandleSaveSelection save = {};
        copyName(save.fileName, dir / "t.tif");
        save.format = RIO_FMT_TIFF;
        // Saving also ends the pending target, so the next angle starts from the normal state.
        ASSERT_EQ(RasterEdit(REDIT_SAVE_SELECTION, &save), 0);
        if (c.angle == pi / 2 || c.angle == 0) {
            const Bitmap saved = editmodel::readTiff(dir / "t.tif");
            EXPECT_EQ(saved.rows, 300) << "written at the size asked for";
            EXPECT_EQ(saved.columns, 500);
            EXPECT_GT(saved.count(), 0);
        }
    }
}

TEST_F(Drawing, SeveralContoursInTheScaledTargetKeepWhatWasDrawn) {
    ASSERT_EQ(scaleSelection({0, 0, 120, 120}, 240, 240, 1), 0);
    // At scale 2 the line runs from x = 0 to 220 in row 200, well below the scaled O, which ends
    // at 100. This makes it a witness for anything that clears the target while the glyph's
    // contours are combined.
    ASSERT_EQ(line(0, 100, 110, 100, 1), 0);
    const Bitmap before = target();
    ASSERT_GT(before.count(), 200);
    std::vector<GeoPoint> o = letterO();
    aHandlePolygon h = {{{}, (int32_t)o.size(), 1, o.data()}};
    ASSERT_EQ(RasterEdit(REDIT_FONT, &h), 0);
    const Bitmap after = target();
    // andNot leaves the pixels that were black before and are not any more; new black from the
    // glyph does not count against it.
    EXPECT_EQ(editmodel::andNot(before, after).count(), 0) << "the line is still there";
    EXPECT_EQ(after.get(60, 60), 0) << "the hole of the scaled O";
    EXPECT_EQ(after.get(30, 30), 1);
}

TEST_F(Drawing, ScaleSelectionWithPicksAndItsFailures) {
    const Bitmap original = refmodel::drawnBitmap(120, 160, 113);
    editmodel::putPicture(original);
    editmodel::pickWindow(10, 10, 69, 49);
    const Bitmap piece = editmodel::window(original, 10, 10, 69, 49);
    // The pick names its last pixel, 69 and 49, while the window ends one past it, at 70 and 50.
    // That is 60 x 40 pixels, and factors of 2 lower the 1000 x 1000 asked for to 120 columns and
    // 80 rows, each black pixel becoming four.
    ASSERT_EQ(scaleSelection({10, 10, 70, 50}, 1000, 1000, 0, 0, 2, 2), 0);
    EXPECT_EQ(enginePicture(), original) << "the selection goes back into the picture";
    EXPECT_EQ(selection(), piece) << "and stays in the selection";
    EXPECT_EQ(reditState.pickDeltaA->rows, 80u) << "the target lowered to the window's scale";
    EXPECT_EQ(reditState.pickDeltaA->columns, 120u);
    EXPECT_EQ(target().count(), 4 * piece.count());

    /* not FIT with a factor of 0: 29, the selection emptied into the picture */
    editmodel::pickWindow(10, 10, 69, 49);
    EXPECT_EQ(scaleSelection({10, 10, 70, 50}, 100, 100, 0, 0, 0, 2), REDIT_RES_SCALE_SEL);
    EXPECT_TRUE(rastImageIsAllWhite(reditState.selPicture));
    EXPECT_EQ(enginePicture(), original);
    EXPECT_EQ(reditState.scaledRaster, 0);

    /* FIT with an empty window: 29 */
    EXPECT_EQ(scaleSelection({10, 10, 10, 50}, 100, 100, 1), REDIT_RES_SCALE_SEL);
}

TEST_F(Drawing, OutOfMemoryIs22) {
    int drawFailures = 0;
    // Lets a later allocation fail on each pass until the line succeeds, which means n has gone
    // past the allocations it needs. The failure is switched off again before the result is looked
    // at.
    for (long n = 1; n < 200; n++) {
        rastClearImage(reditState.selPicture);
        heapFailAfter(n);
        int32_t result = line(0, 0, 159, 119, 9);
        heapFailAfter(0);
        if (result == 0) break;
        EXPECT_TRUE(result == REDIT_RES_DRAW_MEMORY || result == REDIT_RES_MEMORY) << result;
        drawFailures += result == REDIT_RES_DRAW_MEMORY;
    }
    // At least one failure must be reported as the drawing's own memory error, not only as the
    // general one.
    EXPECT_GT(drawFailures, 0);
}

} // namespace

namespace {

TEST_F(Drawing, BurningInAndUndoingIt) {
    const Bitmap original = refmodel::drawnBitmap(120, 160, 127);
    // Black ink adds the shapes to the picture and white ink removes them from it. In both cases
    // the selection holds them as black pixels until REDIT_END_RASTERIZE, which is why shapes is
    // copied before that request.
    for (int32_t ink : {1, 0}) {
        SCOPED_TRACE(ink ? "black ink" : "white ink");
        editmodel::putPicture(original);
        aHandleRasterize begin = {ink};
        ASSERT_EQ(RasterEdit(REDIT_BEGIN_RASTERIZE, &begin), 0);
        ASSERT_EQ(line(5, 5, 150, 100, 3), 0);
        std::vector<GeoPoint> o = letterO();
        aHandlePolygon glyph = {{{}, (int32_t)o.size(), 1, o.data()}};
        ASSERT_EQ(RasterEdit(REDIT_FONT, &glyph), 0);
        aHandleCircle circle = {};
        circle.source = {100, 60, 30};
        circle.width = 2;
        ASSERT_EQ(RasterEdit(REDIT_CIRCLE, &circle), 0);
        const Bitmap shapes = selection();
        ASSERT_GT(shapes.count(), 300);
        ASSERT_EQ(RasterEdit(REDIT_END_RASTERIZE, nullptr), 0);
        EXPECT_EQ(enginePicture(),
                  ink ? editmodel::orOf(original, shapes) : editmodel::andNot(original, shapes));
        ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), 0);
        EXPECT_EQ(enginePicture(), original) << "the burnt-in shapes are taken back";
    }
}

TEST_F(Drawing, CancelDropsThePendingTarget) {
    const Bitmap original = refmodel::drawnBitmap(120, 160, 131);
    editmodel::putPicture(original);
    // The picked pixels leave the picture, so the comparison with original after the cancel also
    // shows that they were put back.
    editmodel::pickWindow(0, 0, 80, 80);
    ASSERT_EQ(scaleSelection({0, 0, 80, 80}, 300, 300, 1), 0);
    ASSERT_EQ(reditState.pickDeltaA->rows, 300u);
    ASSERT_EQ(RasterEdit(REDIT_CANCEL, nullptr), 0);
    EXPECT_EQ(reditState.scaledRaster, 0);
    EXPECT_EQ(reditState.pickDeltaA->rows, 120u) << "the work picture has the picture's size";
    EXPECT_EQ(enginePicture(), original);

    /* the new work picture cannot be made: the safe state, and CANCEL says so */
    ASSERT_EQ(scaleSelection({0, 0, 80, 80}, 300, 300, 1), 0);
    heapFailAfter(3); /* the work heap and the pool are made, the picture is not */
    EXPECT_EQ(RasterEdit(REDIT_CANCEL, nullptr), REDIT_RES_SAFE_STATE);
    heapFailAfter(0);
    EXPECT_EQ(reditState.safeState, 1);
    // Even in the safe state the picture is whole; only the work picture could not be made.
    EXPECT_EQ(enginePicture(), original);
}

} // namespace
