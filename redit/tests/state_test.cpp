/*
 * state_test.cpp - the picture lifecycle: CREATE, STATUS, BOUNDS, CLOSE, the defaults and
 * RESET_DPI, the companions, memory exhaustion, and the shared window routines.
 */
#include <cmath>
#include <limits>
#include <string>

#include "engine_fixture.h"

namespace {

// Adds nothing to EngineTest; every test works on the one global reditState. A test that needs a
// clean engine part way through therefore calls RasterEditUnload itself.
class State : public EngineTest {};

TEST_F(State, CreateResults) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        aHandleCreate h; /* width, height, row DPI, column DPI */
        int32_t result;
    };
    // The range check and the picture core answer differently: a width of 4294967296 (2^32) is
    // already out of range and gives 23, while 3e9 still fits 32 bits, passes that check and gives
    // 9. The bound on the DPI is inclusive: REDIT_MAX_DPI itself is accepted, a millionth more is
    // not.
    const Case cases[] = {
        {"ordinary", {100, 50, 300, 200}, 0},
        {"one pixel", {1, 1, 1, 1}, 0},
        {"width below 1", {0.5, 10, 200, 200}, 23},
        {"height below 1", {10, 0.99, 200, 200}, 23},
        {"negative width", {-5, 10, 200, 200}, 23},
        {"width above 2^32-1", {4294967296.0, 10, 200, 200}, 23},
        {"row DPI 0", {10, 10, 0, 200}, 23},
        {"column DPI negative", {10, 10, 200, -1}, 23},
        {"NaN width", {nan, 10, 200, 200}, 23},
        {"NaN DPI", {10, 10, nan, 200}, 23},
        {"infinite DPI", {10, 10, inf, 200}, 23},
        {"DPI beyond any float", {10, 10, 200, 1e300}, 23},
        {"DPI above the engine's bound", {10, 10, REDIT_MAX_DPI * 1.000001, 200}, 23},
        {"DPI at the engine's bound", {10, 10, REDIT_MAX_DPI, REDIT_MAX_DPI}, 0},
        {"beyond the picture core", {3e9, 10, 200, 200}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the picture of an earlier successful case; otherwise a refused CREATE would be
        // judged against a picture it did not make.
        RasterEditUnload();
        aHandleCreate h = c.h;
        EXPECT_EQ(RasterEdit(REDIT_CREATE, &h), c.result);
        // Picture and selection exist together or not at all, so a failed CREATE may not leave one
        // of them behind.
        EXPECT_EQ(reditState.curPicture != nullptr, c.result == 0);
        EXPECT_EQ(reditState.selPicture != nullptr, c.result == 0);
    }
}

TEST_F(State, CreateMakesCompanionsAndStatusReportsIt) {
    aHandleStatus st;
    // A pattern that is not zero, so the zeros expected below must have been written by STATUS.
    memset(&st, 0x5a, sizeof st);
    ASSERT_EQ(RasterEdit(REDIT_STATUS, &st), 0);
    EXPECT_EQ(st.width, 0);
    EXPECT_EQ(st.height, 0);
    EXPECT_EQ(st.rowDpi, 0);
    EXPECT_EQ(st.columnDpi, 0);
    EXPECT_EQ(st.format, 0) << "all zero before any picture";
    // Asking for the status does not bring the raster heap into being.
    EXPECT_EQ(rastHeap, nullptr);

    ASSERT_EQ(setLayer(0), 0);
    // The arguments are rows, columns, row DPI, column DPI, so width is reported as 90 and height
    // as 70. Four different numbers show up any exchange of the two axes.
    ASSERT_EQ(create(70, 90, 300, 150), 0);
    ASSERT_EQ(RasterEdit(REDIT_STATUS, &st), 0);
    EXPECT_EQ(st.width, 90);
    EXPECT_EQ(st.height, 70);
    EXPECT_EQ(st.rowDpi, 300);
    EXPECT_EQ(st.columnDpi, 150);
    EXPECT_EQ(st.format, 0);
    const RasterEditState& s = reditState;
    for (TPicture* c : {s.selPicture, s.pickDeltaA, s.pickDeltaB}) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->rows, 70u);
        EXPECT_EQ(c->columns, 90u);
        EXPECT_EQ(rastGetImageRowDPI(c), 300);
        EXPECT_EQ(rastGetImageColumnDPI(c), 150);
    }
    EXPECT_NE(s.selPicture->undoList, nullptr);
    EXPECT_EQ(s.selPicture->undoOn, 0) << "selection records undo, paused";
    EXPECT_NE(s.curPicture->undoList, nullptr);
    EXPECT_EQ(s.curPicture->undoOn, 0);
    // The layer record holds the same picture pointer and resolutions as the global state. This
    // needs the setLayer above: without it CREATE makes a picture but there is no current layer to
    // store into.
    EXPECT_EQ(s.curLayer->picture, s.curPicture) << "exit store";
    EXPECT_EQ(s.curLayer->rowDpi, 300);
    EXPECT_EQ(s.curLayer->colDpi, 150);
}

TEST_F(State, CreateOutOfMemoryAnswers27WithNothingLeft) {
    // Each pass makes a later allocation of CREATE fail. The loop ends at the first n that lies
    // beyond the last allocation CREATE makes, which is when it succeeds.
    for (long n = 1;; n++) {
        SCOPED_TRACE(n);
        RasterEditUnload();
        // Counted after the unload, so the comparison below covers just what the failed CREATE
        // made.
        long heaps = heapLiveHeaps();
        heapFailAfter(n);
        int32_t result = create(100, 100);
        heapFailAfter(0);
        if (result == 0) break;
        EXPECT_EQ(result, REDIT_RES_MEMORY);
        EXPECT_EQ(reditState.curPicture, nullptr);
        EXPECT_EQ(reditState.selPicture, nullptr);
        EXPECT_EQ(reditState.pickDeltaA, nullptr);
        EXPECT_EQ(heapLiveHeaps(), heaps) << "no picture left behind";
    }
}

TEST_F(State, BoundsOfInkAndEmptyRecords) {
    aHandleBounds b;
    memset(&b, 0x5a, sizeof b);
    ASSERT_EQ(RasterEdit(REDIT_BOUNDS, &b), 0);
    EXPECT_EQ(b.picture.xmin, 0);
    EXPECT_EQ(b.picture.xmax, 0);
    EXPECT_EQ(b.selection.ymax, 0) << "zero-filled without a picture";
    ASSERT_EQ(create(100, 50), 0);
    // 42 dots and then the ink put one black pixel at column 42, row 40. Bounds are inclusive, so
    // a single pixel has equal minimum and maximum.
    ASSERT_EQ(writeRow(40, "..........................................#"), 0);
    ASSERT_EQ(RasterEdit(REDIT_BOUNDS, &b), 0);
    /* to the pixel: a cut of these bounds holds no white margin */
    EXPECT_EQ(b.picture.xmin, 42);
    EXPECT_EQ(b.picture.ymin, 40);
    EXPECT_EQ(b.picture.xmax, 42);
    EXPECT_EQ(b.picture.ymax, 40);
    EXPECT_EQ(b.selection.xmax, 0);
    /* the first column and the last column and row count to the pixel too */
    std::string last(50, '.'); /* 100 rows of 50 columns */
    last[49] = '#';
    ASSERT_EQ(writeRow(99, last.c_str()), 0);
    // Ink at column 0 of row 3 and column 49 of row 99 now spans the picture's full width, and the
    // earlier pixel at (42, 40) lies inside.
    ASSERT_EQ(writeRow(3, "#"), 0);
    ASSERT_EQ(RasterEdit(REDIT_BOUNDS, &b), 0);
    EXPECT_EQ(b.picture.xmin, 0);
    EXPECT_EQ(b.picture.ymin, 3);
    EXPECT_EQ(b.picture.xmax, 49);
    EXPECT_EQ(b.picture.ymax, 99);
}

TEST_F(State, CloseDropsPictureAndTrailingLayers) {
    // Taken before the first layer exists, so that the last check can demand that every block is
    // given back.
    long blocks = heapLiveBlocks(heapProcess());
    ASSERT_EQ(setLayer(0), 0);
    ASSERT_EQ(create(10, 10), 0);
    // Selecting slot 9 directly extends the table to 10 entries, with slots 1 to 8 empty.
    ASSERT_EQ(setLayer(9), 0);
    ASSERT_EQ(create(20, 20), 0);
    EXPECT_EQ(reditState.layerCount, 10);
    ASSERT_EQ(RasterEdit(REDIT_CLOSE, nullptr), 0);
    EXPECT_EQ(reditState.curPicture, nullptr);
    EXPECT_EQ(reditState.curLayer, nullptr);
    EXPECT_EQ(reditState.layerCount, 1) << "empty slots 1..9 removed";
    // CLOSE leaves no current layer, so layer 0 has to be selected again before it can be closed.
    ASSERT_EQ(setLayer(0), 0);
    ASSERT_EQ(RasterEdit(REDIT_CLOSE, nullptr), 0);
    EXPECT_EQ(reditState.layerCount, 0);
    EXPECT_EQ(reditState.layerTable, nullptr);
    EXPECT_EQ(heapLiveBlocks(heapProcess()), blocks) << "records and table freed";
}

TEST_F(State, DefaultsAndResetDpi) {
    aHandleDefaultsPacket d;
    ASSERT_EQ(RasterEdit(REDIT_GET_DEFAULTS, &d), 0);
    EXPECT_EQ(d.rowDpi, 200);
    EXPECT_EQ(d.columnDpi, 200);
    aHandleResetDPI r = {400, 300};
    EXPECT_EQ(RasterEdit(REDIT_RESET_DPI, &r), REDIT_RES_NO_LAYER) << "no picture";
    // CREATE without setLayer gives a picture that belongs to no layer; RESET_DPI needs both and
    // gives the same answer when either is absent.
    ASSERT_EQ(create(10, 10), 0);
    EXPECT_EQ(RasterEdit(REDIT_RESET_DPI, &r), REDIT_RES_NO_LAYER) << "no current layer";

    RasterEditUnload();
    ASSERT_EQ(setLayer(2), 0);
    aHandlereditDefaults set = {150, 120};
    // Setting the defaults also writes them into the current layer's record, even while that layer
    // has no picture.
    ASSERT_EQ(RasterEdit(REDIT_SET_DEFAULTS, &set), 0);
    EXPECT_EQ(reditState.curLayer->rowDpi, 150);
    ASSERT_EQ(create(40, 60, 100, 100), 0);
    ASSERT_EQ(RasterEdit(REDIT_RESET_DPI, &r), 0);
    EXPECT_EQ(rastGetImageRowDPI(reditState.curPicture), 400);
    EXPECT_EQ(rastGetImageColumnDPI(reditState.curPicture), 300);
    EXPECT_EQ(rastGetImageRowDPI(reditState.selPicture), 400) << "companions made anew";
    EXPECT_EQ(rastGetImageColumnDPI(reditState.pickDeltaB), 300);
    ASSERT_EQ(RasterEdit(REDIT_GET_DEFAULTS, &d), 0);
    // RESET_DPI replaces the defaults as well: 150 and 120 set above have become 400 and 300.
    EXPECT_EQ(d.rowDpi, 400);
    EXPECT_EQ(d.columnDpi, 300);
    EXPECT_EQ(reditState.curLayerIndex, 2);
}

/* Resolutions that are no numbers, infinite, not positive or beyond the engine's bound are
 * refused by every command that sets one, and nothing changes. */
TEST_F(State, ResolutionsOutsideTheBoundAreRefusedEverywhere) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ASSERT_EQ(setLayer(0), 0);
    ASSERT_EQ(create(40, 60, 300, 250), 0);
    aHandlereditDefaults same = {300, 250};
    // Makes the defaults equal to the picture's own resolutions, so one pair of numbers, 300 and
    // 250, serves for every check in the loop.
    ASSERT_EQ(RasterEdit(REDIT_SET_DEFAULTS, &same), 0);
    // A successful RESET_DPI makes the companions anew, so the pointer is kept to show that a
    // refused one stops before that step.
    TPicture* selection = reditState.selPicture;
    for (double bad : {nan, inf, -inf, 1e300, 0.0, -72.0, REDIT_MAX_DPI * 2}) {
        SCOPED_TRACE(bad);
        // The bad value goes into the row on the first pass and into the column on the second,
        // with a good value on the other side, so neither check can hide behind the other.
        for (int side = 0; side < 2; side++) {
            double row = side ? 300 : bad, column = side ? bad : 250;
            aHandleResetDPI r = {row, column};
            EXPECT_EQ(RasterEdit(REDIT_RESET_DPI, &r), REDIT_RES_BAD_VALUE);
            aHandlereditDefaults d = {row, column};
            EXPECT_EQ(RasterEdit(REDIT_SET_DEFAULTS, &d), REDIT_RES_BAD_VALUE);
            EXPECT_EQ(rastGetImageRowDPI(reditState.curPicture), 300);
            EXPECT_EQ(rastGetImageColumnDPI(reditState.curPicture), 250);
            EXPECT_EQ(reditState.defaultRowDpi, 300);
            EXPECT_EQ(reditState.defaultColDpi, 250);
            EXPECT_EQ(reditState.curLayer->rowDpi, 300);
            EXPECT_EQ(reditState.selPicture, selection) << "no reselection";
        }
    }
    // The bound itself is accepted, and so is a fraction below 1: a resolution only has to be
    // positive.
    aHandleResetDPI fine = {REDIT_MAX_DPI, 0.5};
    EXPECT_EQ(RasterEdit(REDIT_RESET_DPI, &fine), 0);
    EXPECT_EQ(rastGetImageRowDPI(reditState.curPicture), REDIT_MAX_DPI);
}

TEST_F(State, SafeStateFreesPasteBufferAndCompanions) {
    ASSERT_EQ(create(10, 10), 0);
    // Planted directly in the state instead of through a copy command; from here on the engine
    // owns the buffer and SAFE_STATE has to free it.
    reditState.pasteBuffer = rastAllocImage(5, 5);
    reditState.pasteUnits = 3.5;
    EXPECT_EQ(RasterEdit(REDIT_SAFE_STATE, nullptr), REDIT_RES_SAFE_STATE);
    EXPECT_EQ(reditState.pasteBuffer, nullptr);
    EXPECT_EQ(reditState.pasteUnits, 1.0);
    EXPECT_EQ(reditState.selPicture, nullptr);
    EXPECT_NE(reditState.curPicture, nullptr);
}

TEST_F(State, ClampWindowToPicture) {
    ASSERT_EQ(create(1000, 2000), 0);
    struct Case {
        GeoExtents in, out;
    };
    // With 1000 rows and 2000 columns the limits are x 1999 and y 999. In the first case the x
    // pair 10, -5 is put in order and -5 raised to 0, while y 3000 drops to 999. In the second
    // both x values lie past the last column, 1999.5 included, and the window shrinks to column
    // 1999.
    const Case cases[] = {
        {{10, 20, -5, 3000}, {0, 20, 10, 999}},
        {{2500, -7, 1999.5, 12}, {1999, 0, 1999, 12}},
        {{5, 6, 7, 8}, {5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        GeoExtents w = c.in;
        EXPECT_EQ(clampWindowToPicture(reditState.curPicture, &w), 1);
        EXPECT_EQ(w.xmin, c.out.xmin);
        EXPECT_EQ(w.ymin, c.out.ymin);
        EXPECT_EQ(w.xmax, c.out.xmax);
        EXPECT_EQ(w.ymax, c.out.ymax);
    }
}

TEST_F(State, UnionOfExtentsTreatsZeroAsEmpty) {
    // Four zeros mean no extents at all, not the point (0, 0): joined with a, the minimum stays 3
    // and is not pulled to 0.
    const GeoExtents zero = {0, 0, 0, 0}, a = {3, 4, 10, 12}, b = {-1, 6, 8, 20};
    GeoExtents c;
    unionExtents(&zero, &zero, &c);
    EXPECT_EQ(c.xmax, 0);
    unionExtents(&zero, &a, &c);
    EXPECT_EQ(c.xmin, 3);
    EXPECT_EQ(c.ymax, 12);
    unionExtents(&b, &zero, &c);
    EXPECT_EQ(c.xmin, -1);
    unionExtents(&a, &b, &c);
    EXPECT_EQ(c.xmin, -1);
    EXPECT_EQ(c.ymin, 4);
    EXPECT_EQ(c.xmax, 10);
    EXPECT_EQ(c.ymax, 20);
}

TEST_F(State, PlacePictureInFrameMovesByTheBottomLeftCorner) {
    struct Case {
        double dx, dy;
        GeoPoint from, to;
    };
    // The picture's bottom left corner goes to (dx, dy), so a pixel moves by dx across and by dy
    // less the picture's 10 rows down. With dy 20, row 0 lands on 10 and row 9 on 19; with dy 5,
    // row 9 lands on 4.
    const Case cases[] = {
        {5, 20, {0, 0}, {5, 10}}, /* both moves after the resize */
        {5, 20, {9, 9}, {14, 19}},
        {-3, 5, {9, 9}, {6, 4}}, /* both moves before the resize */
    };
    // The raster routines are called here directly, not through RasterEdit, so the test enters the
    // raster heap itself and leaves it at the end, after the last picture is freed.
    ASSERT_TRUE(rastHeapEnter());
    TPicture* frame = rastAllocImage(30, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        TPicture* p = rastAllocImage(10, 10);
        SetPixelTPicture(p, c.from.x, c.from.y, 1);
        // The test hands p over here: from now on it uses and frees only the returned picture. The
        // frame stays the test's own and serves all cases.
        TPicture* placed = placePictureInFrame(p, frame, c.dx, c.dy);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->rows, 30u);
        EXPECT_EQ(placed->columns, 40u);
        EXPECT_EQ(rastPixelIsBlack(placed, &c.to), 1);
        EXPECT_EQ(TPictureIsAllWhite(placed), 0);
        SetPixelTPicture(placed, c.to.x, c.to.y, 0);
        EXPECT_EQ(TPictureIsAllWhite(placed), 1) << "one pixel moved, nothing else";
        rastFreeImage(placed);
    }
    rastFreeImage(frame);
    rastHeapLeave();
}

} // namespace
