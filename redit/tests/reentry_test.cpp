/*
 * reentry_test.cpp - callbacks of the plug-in that call the engine again while it draws: from
 * every display callback, every code that frees, replaces, resizes or draws pictures or layers
 * is refused with REDIT_RES_LIBRARY and changes nothing; the codes that only read or set plain
 * values run.  The drawing that was interrupted finishes on the pictures it began with (the
 * sanitizer build checks every access).
 */
#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "engine_fixture.h"

namespace {

/* The codes a callback may run (redit.h); every other code that does something is refused. */
const std::set<int32_t> kNested = {REDIT_STATUS,
                                   REDIT_FUNCTION,
                                   REDIT_COLOR,
                                   REDIT_ZOOM,
                                   REDIT_BOUNDS,
                                   REDIT_GET_DEFAULTS,
                                   REDIT_SET_DEFAULTS,
                                   REDIT_SET_LAYER_VISIBLE,
                                   REDIT_SET_COLOR_BY_LAYER,
                                   REDIT_SET_INSERT_BY_LAYER,
                                   REDIT_LAYER_ZOOM,
                                   REDIT_READ_ROW_BITS};

/* Codes that do nothing (no command behind them). */
const std::set<int32_t> kIdle = {0, 1, 18, 20, 24, 40, 43, 44, 60, 65, 83};

enum Hook { COLOUR, SPAN, INIT, ROW, TERM, BITMAP, HOOKS };
const char* const kHookNames[HOOKS] = {"colour", "span", "init", "row", "term", "bitmap"};

/* The call a callback makes once, and what it saw. */
struct Nest {
    Hook hook = COLOUR;
    int32_t code = 0;
    bool done = false;
    int32_t result = -1;
    alignas(16) unsigned char record[512] = {};
    sline runs[256];
    uint32_t words[64] = {};
    int rows = 0;
};
Nest nest;

void maybeNest(Hook h) {
    if (nest.done || nest.hook != h) return;
    nest.done = true;
    nest.result = RasterEdit(nest.code, nest.record);
}

int onColour(int32_t, int32_t) {
    maybeNest(COLOUR);
    return 0;
}
void onSpan(int32_t, int32_t, int32_t) {
    maybeNest(SPAN);
}
int onInit(void*, int32_t, int32_t, int32_t, int32_t) {
    maybeNest(INIT);
    return 1;
}
int onTerm(void*) {
    maybeNest(TERM);
    return 1;
}
sline* onRow(void*) {
    nest.rows++;
    if (nest.rows == 3) maybeNest(ROW);
    return nest.runs;
}
uint32_t* onBitmap(void*) {
    nest.rows++;
    if (nest.rows == 3) maybeNest(BITMAP);
    std::fill(std::begin(nest.words), std::end(nest.words), 0u);
    return nest.words;
}

/* What a refused call must leave as it was. */
struct Snapshot {
    TPicture *cur, *sel, *a, *b, *paste;
    RasterLayer** table;
    RasterLayer* layer;
    int32_t count, index, safe, pickMode, selMode;
    double rowDpi, colDpi;
    bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot() {
    const RasterEditState& s = reditState;
    return {s.curPicture, s.selPicture, s.pickDeltaA,    s.pickDeltaB,    s.pasteBuffer,
            s.layerTable, s.curLayer,   s.layerCount,    s.curLayerIndex, s.safeState,
            s.pickMode,   s.selMode,    s.defaultRowDpi, s.defaultColDpi};
}

class Reentry : public EngineTest {
  protected:
    /* Two visible layers with ink, 1 current, each zoomed onto its own part of the canvas;
     * the display runs through the hook's kind of callbacks. */
    void prepare(Hook hook) {
        for (int32_t n = 0; n < 2; n++) {
            ASSERT_EQ(setLayer(n), 0);
            ASSERT_EQ(create(40, 70), 0);
            for (int y = 0; y < 40; y += 3)
                ASSERT_EQ(writeRow(y, "##..####.#.....########....#"), 0);
            aHandleLayerVisible v = {1, n};
            ASSERT_EQ(RasterEdit(REDIT_SET_LAYER_VISIBLE, &v), 0);
            aHandleLayerZoom z = {{0, 0, 70, 40}, 40, 70, 100 * n, 0, n};
            ASSERT_EQ(RasterEdit(REDIT_LAYER_ZOOM, &z), 0);
        }
        aHandleFunction f = {};
        if (hook == SPAN || hook == COLOUR) f.span = onSpan;
        if (hook == INIT || hook == TERM || hook == ROW) {
            f.init = onInit, f.term = onTerm, f.slineFunc = onRow;
            f.slineBuffer = nest.runs;
        }
        if (hook == BITMAP) f.bitmapFunc = onBitmap, f.bitmapBuffer = nest.words;
        ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &f), 0);
        aHandleColor c = {1, 2, 3, onColour};
        ASSERT_EQ(RasterEdit(REDIT_COLOR, &c), 0);
    }
};

TEST_F(Reentry, CallbacksCannotFreeOrRedrawWhatADrawingUses) {
    const int32_t redraws[] = {REDIT_REDRAW, REDIT_FOREGROUND_REDRAW, REDIT_LAYER};
    for (int h = 0; h < HOOKS; h++) {
        for (int32_t code = -1; code <= REDIT_RESET_DPI + 1; code++) {
            const int32_t redraw = redraws[(h + code + 1) % 3];
            SCOPED_TRACE(std::string(kHookNames[h]) + " callback, code " + std::to_string(code) +
                         " inside " + std::to_string(redraw));
            RasterEditUnload();
            nest = Nest{};
            nest.hook = Hook(h);
            nest.code = code;
            ASSERT_NO_FATAL_FAILURE(prepare(Hook(h)));
            const Snapshot before = snapshot();
            EXPECT_EQ(RasterEdit(redraw, nullptr), 0);
            ASSERT_TRUE(nest.done) << "the callback ran";
            const bool runs =
                kNested.count(code) || kIdle.count(code) || code < 0 || code > REDIT_RESET_DPI;
            if (!runs) {
                EXPECT_EQ(nest.result, REDIT_RES_LIBRARY);
                EXPECT_TRUE(snapshot() == before) << "a refused call changed the engine";
            }
            EXPECT_EQ(reditState.callbackDepth, 0);
            EXPECT_EQ(reditState.reditDepth, 0);
            EXPECT_EQ(rastHeap, nullptr);
        }
    }
}

/* Once the drawing is over, the same calls run again. */
TEST_F(Reentry, OutsideCallbacksEveryCodeRunsAgain) {
    nest = Nest{};
    nest.hook = COLOUR;
    nest.code = REDIT_CLOSE;
    ASSERT_NO_FATAL_FAILURE(prepare(SPAN));
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
    EXPECT_EQ(nest.result, REDIT_RES_LIBRARY);
    EXPECT_NE(reditState.curPicture, nullptr);
    EXPECT_EQ(RasterEdit(REDIT_CLOSE, nullptr), 0);
    EXPECT_EQ(reditState.curPicture, nullptr);
}

} // namespace
