/*
 * layers_test.cpp - the layer table: making layers current, the layer walk of
 * REDIT_LAYER_STATUS, commands on layers without a record, and the neighbourhood grab.
 */
#include <climits>

#include "engine_fixture.h"

namespace {

// Drives the layer table through RasterEdit and the engine's own helpers, and checks reditState
// after each stage. Making a layer current stores the state of the previous one in its record,
// frees the companion pictures and builds new ones for the layer entered. The tests follow that
// path when it works, when the number is refused, and when memory runs out before or after the
// switch. The Grab fixture further down covers copying the surroundings of a point from a layer
// into a target picture, which depends on the layer being visible and zoomed.
class Layers : public EngineTest {};

// The layer field goes in as the number to start from and comes back as the layer found. The
// result is 0 for none, 1 for a layer that is not current and 2 for the current one. Clearing the
// record first keeps values of an earlier call from passing as new ones.
int32_t status(int32_t first, aHandleLayerStatus* h) {
    *h = aHandleLayerStatus{};
    h->layer = first;
    return RasterEdit(REDIT_LAYER_STATUS, h);
}

TEST_F(Layers, LayerStatusWalksTheLayers) {
    aHandleLayerStatus h;
    EXPECT_EQ(status(0, &h), 0) << "no layers";
    /* layers 0 and 3 hold pictures, 1 none, 2 never asked for; 3 is current */
    ASSERT_EQ(setLayer(0), 0);
    ASSERT_EQ(create(10, 20, 100, 200), 0);
    ASSERT_EQ(setLayer(1), 0);
    ASSERT_EQ(setLayer(3), 0);
    ASSERT_EQ(create(30, 40, 300, 400), 0);
    // Scale and insertion point are stored with layer 3 here and read back through the layer
    // status below.
    aHandleLayerInsert ins = {3, 0.5, {12.5, -4}};
    ASSERT_EQ(RasterEdit(REDIT_SET_INSERT_BY_LAYER, &ins), 0);

    struct Step {
        int32_t first, result, layer;
        double width, height, rowDpi, colDpi;
    };
    // Layer 0 was created with 10 rows and 20 columns, hence width 20 and height 10.
    const Step walk[] = {
        {0, 1, 0, 20, 10, 100, 200},  /* another layer */
        {1, 2, 3, 40, 30, 300, 400},  /* the current one, skipping 1 and 2 */
        {4, 2, 3, 40, 30, 300, 400},  /* beyond every layer: the current one */
        {-7, 1, 0, 20, 10, 100, 200}, /* a negative start begins at 0 */
    };
    for (const Step& s : walk) {
        SCOPED_TRACE(s.first);
        EXPECT_EQ(status(s.first, &h), s.result);
        EXPECT_EQ(h.layer, s.layer);
        EXPECT_EQ(h.imageWidth, s.width);
        EXPECT_EQ(h.imageHeight, s.height);
        EXPECT_EQ(h.imageRowDpi, s.rowDpi);
        EXPECT_EQ(h.imageColumnDpi, s.colDpi);
    }
    EXPECT_EQ(status(3, &h), 2);
    EXPECT_EQ(h.worldInsertX, 12.5);
    EXPECT_EQ(h.worldInsertY, -4);
    EXPECT_EQ(h.inchesPerUserUnit, 0.5);

    /* a walk that ends when the current layer comes back */
    std::vector<int32_t> seen;
    // Starting at 0 finds layer 0, starting at 1 finds layer 3, and starting at 4 answers 2 with
    // layer 3 again. A start beyond the last layer keeps answering the current one, never 0, so
    // without the break on a layer already seen the loop would not end.
    for (int32_t n = 0, r; (r = status(n, &h)) != 0; n = h.layer + 1) {
        if (r == 2 && std::find(seen.begin(), seen.end(), h.layer) != seen.end()) break;
        seen.push_back(h.layer);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 3}));

    /* the current layer without a picture reports nothing */
    ASSERT_EQ(RasterEdit(REDIT_CLOSE, nullptr), 0);
    ASSERT_EQ(setLayer(1), 0);
    // Starting at 2 passes over layer 0, so only the current layer 1 could answer, and it has no
    // picture.
    EXPECT_EQ(status(2, &h), 0);
}

TEST_F(Layers, MakingALayerCurrentSavesAndRestoresItsState) {
    ASSERT_EQ(setLayer(0), 0);
    ASSERT_EQ(create(10, 10), 0);
    aHandlereditDefaults first = {150, 120};
    ASSERT_EQ(RasterEdit(REDIT_SET_DEFAULTS, &first), 0);
    // A line width of 7 is set directly so that it can be recognised: layer 1 must start with 0,
    // and 7 must return with layer 0.
    reditState.reditGC = RastGC{1, 0, 7};
    // The address is kept because the switch back has to restore this very picture, not a copy,
    // while its companions are made anew.
    TPicture* picture = reditState.curPicture;
    ASSERT_EQ(setLayer(1), 0);
    EXPECT_EQ(reditState.curPicture, nullptr);
    EXPECT_EQ(reditState.selPicture, nullptr) << "the previous companions are freed";
    EXPECT_EQ(reditState.reditGC.lineWidth, 0);
    EXPECT_EQ(reditState.defaultRowDpi, 150) << "a layer without DPIs keeps the defaults";
    ASSERT_EQ(create(5, 5), 0);
    aHandlereditDefaults second = {90, 80};
    ASSERT_EQ(RasterEdit(REDIT_SET_DEFAULTS, &second), 0);
    ASSERT_EQ(setLayer(0), 0);
    EXPECT_EQ(reditState.curPicture, picture);
    EXPECT_NE(reditState.selPicture, nullptr) << "new companions";
    EXPECT_EQ(reditState.reditGC.lineWidth, 7);
    EXPECT_EQ(reditState.defaultRowDpi, 150);
    EXPECT_EQ(reditState.defaultColDpi, 120);
    EXPECT_EQ(reditState.curLayerIndex, 0);
    ASSERT_EQ(setLayer(1), 0);
    // Layer 1 now has DPIs of its own, so entering it replaces the 150 and 120 of layer 0 instead
    // of keeping them.
    EXPECT_EQ(reditState.defaultRowDpi, 90);
    EXPECT_EQ(reditState.defaultColDpi, 80);
}

TEST_F(Layers, CommandsOnLayersWithoutRecordDoNothing) {
    ASSERT_EQ(setLayer(0), 0);
    aHandleLayerVisible v = {1, 5};
    aHandleLayerColor c = {4, 4, 5};
    aHandleLayerInsert i = {5, 2, {1, 1}};
    // Unlike the three records above, this one also carries a view for the engine as a whole, so
    // the canvas changes even though layer 5 has no record to store it in.
    aHandleLayerZoom z = {{0, 0, 9, 9}, 9, 9, 1, 1, 5};
    EXPECT_EQ(RasterEdit(REDIT_SET_LAYER_VISIBLE, &v), 0);
    EXPECT_EQ(RasterEdit(REDIT_SET_COLOR_BY_LAYER, &c), 0);
    EXPECT_EQ(RasterEdit(REDIT_SET_INSERT_BY_LAYER, &i), 0);
    EXPECT_EQ(RasterEdit(REDIT_LAYER_ZOOM, &z), 0);
    EXPECT_EQ(reditState.layerCount, 1) << "no record made";
    EXPECT_EQ(reditState.viewCanvas.cols, 9) << "the view itself changes";
}

/* Layer numbers run from 0 to REDIT_MAX_LAYER: any other is refused before anything changes,
 * and the highest one costs one table, not a slot-by-slot walk. */
TEST_F(Layers, NumbersOutsideTheBoundAreRefusedWithEverythingAsItWas) {
    ASSERT_EQ(setLayer(0), 0);
    ASSERT_EQ(create(20, 20), 0);
    TPicture* picture = reditState.curPicture;
    TPicture* selection = reditState.selPicture;
    // The list takes the nearest number outside each end of the range as well as the extremes of
    // the type.
    for (int32_t n : {-1, INT32_MIN, REDIT_MAX_LAYER + 1, 100000000, INT32_MAX}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(setLayer(n), REDIT_RES_BAD_VALUE) << "refused before any slot is made";
        EXPECT_EQ(reditState.curPicture, picture);
        EXPECT_EQ(reditState.selPicture, selection) << "the companions stay";
        EXPECT_EQ(reditState.curLayerIndex, 0);
        EXPECT_EQ(reditState.layerCount, 1);
        EXPECT_EQ(reditState.safeState, 0);
    }
    ASSERT_EQ(setLayer(REDIT_MAX_LAYER), 0);
    ASSERT_EQ(create(8, 8), 0);
    EXPECT_EQ(reditState.layerCount, REDIT_MAX_LAYER + 1);
    // The slots needed, REDIT_MAX_LAYER + 1, are rounded up to a multiple of eight.
    EXPECT_EQ(heapBlockSize(reditState.layerTable),
              sizeof(RasterLayer*) * ((REDIT_MAX_LAYER + 8) / 8 * 8));
    aHandleLayerStatus h;
    // The slots between 0 and the highest layer are empty, so the walk passes over them.
    EXPECT_EQ(status(1, &h), 2) << "the walk from 1 ends at the current layer";
    EXPECT_EQ(h.layer, REDIT_MAX_LAYER);
    EXPECT_EQ(status(0, &h), 1);
    EXPECT_EQ(h.layer, 0);
}

/* A layer record that cannot be made leaves the current layer current with its companions. */
TEST_F(Layers, RecordThatCannotBeMadeChangesNothing) {
    ASSERT_EQ(setLayer(0), 0);
    ASSERT_EQ(create(20, 20), 0);
    TPicture* selection = reditState.selPicture;
    heapFailAfter(1);
    // After layer 0 the table has eight slots, so layer 40 needs both a larger table and a record.
    // The failure comes before the switch, which is why the safe state is not entered.
    EXPECT_EQ(setLayer(40), REDIT_RES_MEMORY);
    heapFailAfter(0);
    EXPECT_EQ(reditState.curLayerIndex, 0);
    EXPECT_EQ(reditState.selPicture, selection);
    EXPECT_EQ(reditState.safeState, 0);
}

/* A picture made while no layer is current (after REDIT_CLOSE) belongs to no layer: making a
 * layer current gives it up with its companions instead of losing track of them. */
TEST_F(Layers, PictureWithoutALayerIsGivenUpWhenALayerBecomesCurrent) {
    ASSERT_EQ(setLayer(0), 0);
    ASSERT_EQ(create(20, 20), 0);
    ASSERT_EQ(RasterEdit(REDIT_CLOSE, nullptr), 0);
    const long heaps = heapLiveHeaps();
    ASSERT_EQ(create(30, 30), 0);
    // The companions share the picture's heap, so the count rises by one and falls back by one
    // when the layer change gives them all up.
    EXPECT_EQ(heapLiveHeaps(), heaps + 1) << "the picture and its three companions, in its heap";
    ASSERT_EQ(setLayer(1), 0);
    EXPECT_EQ(heapLiveHeaps(), heaps);
    EXPECT_EQ(reditState.curPicture, nullptr);
    EXPECT_EQ(reditState.selPicture, nullptr);
}

TEST_F(Layers, TableGrowsEightSlotsAtATime) {
    for (int32_t n : {0, 7, 8, 30}) {
        // The block size follows (n + 8) / 8 * 8 slots: 8 for layers 0 and 7, 16 for layer 8 and
        // 32 for layer 30.
        ASSERT_NE(getOrCreateLayer(n), nullptr);
        EXPECT_EQ(reditState.layerCount, n + 1);
        EXPECT_EQ(heapBlockSize(reditState.layerTable), sizeof(RasterLayer*) * ((n + 8) / 8 * 8));
    }
    EXPECT_EQ(getLayer(5), nullptr) << "slots between stay empty";
    // Slot 31 exists in the block of 32, but lies beyond the layer count of 31.
    EXPECT_EQ(getLayer(31), nullptr);
    EXPECT_EQ(getLayer(-1), nullptr);
    EXPECT_EQ(getOrCreateLayer(REDIT_MAX_LAYER + 1), nullptr);
    heapFailAfter(1, 1);
    // Layer 40 does not fit into the 32 slots, so the table would have to grow.
    EXPECT_EQ(getOrCreateLayer(40), nullptr) << "out of memory";
    heapFailAfter(0);
}

TEST_F(Layers, CompanionsThatCannotBeMadeEnterTheSafeState) {
    ASSERT_EQ(setLayer(0), 0);
    ASSERT_EQ(create(64, 64), 0);
    ASSERT_EQ(setLayer(1), 0);
    heapFailAfter(1);
    // Layer 0 already has its record and picture, so the failure hits the companions after the
    // switch. The layer therefore stays current and the safe state is entered, in contrast to a
    // record that cannot be made.
    EXPECT_EQ(setLayer(0), REDIT_RES_SAFE_STATE);
    heapFailAfter(0);
    EXPECT_EQ(reditState.safeState, 1);
    EXPECT_NE(reditState.curPicture, nullptr) << "the picture stays to be saved";
    EXPECT_EQ(reditState.selPicture, nullptr);
    EXPECT_EQ(reditState.curLayer->picture, reditState.curPicture);
}

TEST_F(Layers, ResetDpiAnswersTheSafeStateOfTheReselection) {
    ASSERT_EQ(setLayer(0), 0);
    ASSERT_EQ(create(64, 64), 0);
    aHandleResetDPI r = {600, 600};
    heapFailAfter(1);
    EXPECT_EQ(RasterEdit(REDIT_RESET_DPI, &r), REDIT_RES_SAFE_STATE);
    heapFailAfter(0);
    EXPECT_EQ(reditState.safeState, 1);
    // The new DPI is in place although the command answers the safe state: the result tells of the
    // companions, not of a reset that was undone.
    EXPECT_EQ(rastGetImageRowDPI(reditState.curPicture), 600);
}

// Layer 0 holds a 100 x 100 picture with one black pixel at (50, 50) and is visible, but has not
// been zoomed. The target belongs to the fixture and is made outside the work heap, so it can
// still be read after a grab.
class Grab : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(setLayer(0), 0);
        ASSERT_EQ(create(100, 100), 0);
        GeoPoint p = {50, 50};
        SetPixelTPicture(reditState.curPicture, p.x, p.y, 1);
        aHandleLayerVisible v = {1, 0};
        ASSERT_EQ(RasterEdit(REDIT_SET_LAYER_VISIBLE, &v), 0);
        target = rastAllocImage(20, 20);
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override {
        rastFreeImage(target);
        EngineTest::TearDown();
    }
    /* The grab inside a work heap of its own, as the snap runs it. */
    int grab(double x, double y, double halfSize) {
        // The result -1 sets a heap that cannot be entered apart from the grab's own answers 0 and
        // 1; the heap is left only where it was entered.
        if (!rastHeapEnter()) return -1;
        int r = grabLayerNeighbourhood(0, nullptr, target, x, y, halfSize, 0);
        rastHeapLeave();
        return r;
    }
    TPicture* target = nullptr;
};

TEST_F(Grab, LayerNeverZoomedAddsNothing) {
    EXPECT_EQ(grab(50, 50, 10), 0);
    EXPECT_EQ(rastImageIsAllWhite(target), 1);
}

TEST_F(Grab, NeighbourhoodOfAZoomedLayerIsOredIntoTheTarget) {
    // One canvas pixel per picture pixel. With half size 10 around (50, 50) the grab starts at 40,
    // so the black pixel lands at 50 - 40 = 10 in both directions of the 20 x 20 target.
    aHandleLayerZoom z = {{0, 0, 100, 100}, 100, 100, 0, 0, 0};
    ASSERT_EQ(RasterEdit(REDIT_LAYER_ZOOM, &z), 0);
    EXPECT_EQ(grab(50, 50, 10), 1);
    GeoPoint centre = {10, 10};
    EXPECT_EQ(rastPixelIsBlack(target, &centre), 1);
    EXPECT_EQ(grab(500, 50, 10), 0) << "outside";
    EXPECT_EQ(grab(50, 50, 0.5), 0) << "no size";
    aHandleLayerVisible hide = {0, 0};
    ASSERT_EQ(RasterEdit(REDIT_SET_LAYER_VISIBLE, &hide), 0);
    EXPECT_EQ(grab(50, 50, 10), 0) << "hidden";
}

} // namespace
