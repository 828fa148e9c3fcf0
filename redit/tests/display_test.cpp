/*
 * display_test.cpp - redraws through recording callbacks: the rows and runs of a zoomed view
 * against a flat reference, the colour announcements, the layers under the current picture,
 * the display toggle, REDIT_COLOR and REDIT_FUNCTION.
 */
#include <array>
#include <climits>
#include <cstdio>
#include <random>
#include <string>

#include "engine_fixture.h"

namespace {

/* Everything the plug-in's callbacks saw, in order: "C a b" colour, "S x0 x1 y" span. */
std::vector<std::string> events;

// Keeps both arguments in the order the engine passes them, so a test can tell "C 7 3" from "C 3
// 7".
int recordColour(int32_t a, int32_t b) {
    events.push_back("C " + std::to_string(a) + " " + std::to_string(b));
    return 0;
}

void recordSpan(int32_t x0, int32_t x1, int32_t y) {
    events.push_back("S " + std::to_string(x0) + " " + std::to_string(x1) + " " +
                     std::to_string(y));
}

// Drops the spans but keeps the order of the announcements, so a test can count colour changes
// without knowing how many runs were drawn.
std::vector<std::string> colourEvents() {
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e[0] == 'C') out.push_back(e);
    return out;
}

class Display : public EngineTest {
  protected:
    // Installs a span callback alone, leaving the other members of the function record null, then
    // foreground 3, background 7 and highlight 5 together with the colour callback. REDIT_COLOR
    // announces the foreground at once, hence the second clear: without it each test would start
    // with a stray "C" event. The first clear drops what an earlier test left in the global list.
    void SetUp() override {
        EngineTest::SetUp();
        events.clear();
        aHandleFunction f = {};
        f.span = recordSpan;
        ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &f), 0);
        aHandleColor c = {3, 7, 5, recordColour};
        ASSERT_EQ(RasterEdit(REDIT_COLOR, &c), 0);
        events.clear();
    }
    // Static, so that lambdas without a capture can call it. A failed ASSERT in these helpers
    // returns from the helper only; the calling test is marked as failed but runs on.
    static void zoom(GeoExtents w, int32_t rows, int32_t cols, int32_t offsX, int32_t offsY) {
        aHandleZoom z = {w, rows, cols, offsX, offsY};
        ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
    }
    static void layerZoom(int32_t layer, GeoExtents w, int32_t rows, int32_t cols, int32_t offsX,
                          int32_t offsY) {
        aHandleLayerZoom z = {w, rows, cols, offsX, offsY, layer};
        ASSERT_EQ(RasterEdit(REDIT_LAYER_ZOOM, &z), 0);
    }
    // Visibility and colours travel in two separate requests, each naming its layer, so the layer
    // need not be the current one.
    static void layerLook(int32_t layer, int32_t visible, int32_t colour, int32_t hilite) {
        aHandleLayerVisible v = {visible, layer};
        ASSERT_EQ(RasterEdit(REDIT_SET_LAYER_VISIBLE, &v), 0);
        aHandleLayerColor c = {colour, hilite, layer};
        ASSERT_EQ(RasterEdit(REDIT_SET_COLOR_BY_LAYER, &c), 0);
    }
};

/* The spans of a run-length view of the reference rows: canvas row y shows picture row
 * y0 + (y - offsY) / 2, canvas column x picture column x0 + (x - offsX) / 2. */
std::vector<std::string> expectedDoubledSpans(const std::vector<std::string>& rows, int x0, int y0,
                                              int cols, int canvasRows, int offsX, int offsY) {
    // The two sizes are in different units: cols counts picture columns, while canvasRows counts
    // canvas rows, two of which share one picture row through y / 2.
    std::vector<std::string> out;
    for (int y = 0; y < canvasRows; y++) {
        const std::string& row = rows[y0 + y / 2];
        // The loop has no step of its own; a white pixel moves x by one and a run moves it past
        // its last pixel.
        for (int x = 0; x < cols;) {
            if (row[x0 + x] != '#') {
                x++;
                continue;
            }
            int s = x;
            // The bound is tested before the pixel is read, and it cuts a run at the window's
            // right edge even where the picture goes on black.
            while (x < cols && row[x0 + x] == '#')
                x++;
            // s is the first column of the run and x the one after it, while a span names its last
            // column. With offsX 5, a run over window columns 3 and 4 has s = 3 and x = 5 and
            // becomes 11 to 14, four canvas columns for two pixels.
            out.push_back("S " + std::to_string(offsX + 2 * s) + " " +
                          std::to_string(offsX + 2 * x - 1) + " " + std::to_string(offsY + y));
        }
    }
    return out;
}

TEST_F(Display, RedrawOfAZoomedViewShowsTheRightRowsRunsAndColours) {
    const int rows = 40, columns = 64;
    // The fixed seed gives the same picture on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<std::string> picture(rows, std::string(columns, '.'));
    ASSERT_EQ(create(rows, columns), 0);
    for (int y = 0; y < rows; y++) {
        for (char& c : picture[y])
            c = rng() % 3 == 0 ? '#' : '.';
        ASSERT_EQ(writeRow(y, picture[y].c_str()), 0);
    }
    /* picture window 32 x 16 at (16, 8) onto a 64 x 32 canvas at (5, 7): twice the size */
    zoom({16, 8, 48, 24}, 32, 64, 5, 7);
    events.clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
    std::vector<std::string> spans;
    for (const std::string& e : events)
        if (e[0] == 'S') spans.push_back(e);
    // Comparing whole lists also fixes the order: rows from the top down, and the runs of a row
    // from left to right.
    EXPECT_EQ(spans, expectedDoubledSpans(picture, 16, 8, 32, 32, 5, 7));
    /* announced foreground, drawn in it, then the colours of the selection mode */
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "C 3 3");
    EXPECT_EQ(events[1], "C 3 3");
    EXPECT_EQ(events.back(), "C 3 3");
    // With the first two events and the last one already known to be colours, a total of three
    // means that no colour is announced between the spans.
    EXPECT_EQ(colourEvents().size(), 3u);
}

/* The canvas offsets of REDIT_ZOOM are signed: a view drawn at any offset gives the spans it
 * gives at offset 0, moved by the offset. */
TEST_F(Display, ViewAtAnyOffsetDrawsTheSameSpansMoved) {
    std::mt19937 rng(11);
    ASSERT_EQ(create(40, 64), 0);
    for (int y = 0; y < 40; y++) {
        std::string row(64, '.');
        for (char& c : row)
            c = rng() % 3 ? '.' : '#';
        ASSERT_EQ(writeRow(y, row.c_str()), 0);
    }
    struct Offset {
        int32_t x, y;
    };
    // Draws the view at the offset and takes the offset off again, so that results from different
    // offsets can be compared directly. The subtraction is done in 64 bits, because a wrongly
    // placed span minus INT32_MIN could leave the 32-bit range. The window of 55 x 35 pixels fills
    // 110 x 70 canvas pixels, twice its size.
    auto spansAt = [](Offset o) {
        zoom({5, 3, 60, 38}, 70, 110, o.x, o.y);
        events.clear();
        EXPECT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
        std::vector<std::array<int64_t, 3>> out;
        for (const std::string& e : events) {
            if (e[0] != 'S') continue;
            std::array<int64_t, 3> s{};
            sscanf(e.c_str(), "S %ld %ld %ld", &s[0], &s[1], &s[2]);
            out.push_back({s[0] - o.x, s[1] - o.x, s[2] - o.y});
        }
        return out;
    };
    const auto home = spansAt({0, 0});
    // Guards the comparisons below: two empty lists would be equal and prove nothing.
    ASSERT_GT(home.size(), 200u);
    // The offsets cover negative values just short of and at a multiple of 32, a view wholly left
    // of and above the origin, and both ends of the range. INT32_MAX - 110 is the largest kind of
    // case: the last of 110 columns lands on INT32_MAX - 1, so no coordinate overflows.
    const Offset offsets[] = {{-1, 0},
                              {-31, -5},
                              {-32, 0},
                              {-100, -100},
                              {INT32_MIN, INT32_MIN},
                              {INT32_MAX - 110, INT32_MAX - 70},
                              {77, 1 << 20}};
    for (Offset o : offsets) {
        SCOPED_TRACE(testing::Message() << o.x << ", " << o.y);
        EXPECT_EQ(spansAt(o), home);
    }
}

TEST_F(Display, OtherVisibleLayersAreDrawnFirstInTheirOwnColoursAndViews) {
    // Layer n gets colours 10n + 1 and 10n + 2 and canvas offset 100n, so each event tells which
    // layer it came from: "C 21 22" and column 200 can only be layer 2.
    for (int n = 0; n < 3; n++) {
        ASSERT_EQ(setLayer(n), 0);
        ASSERT_EQ(create(32, 32), 0);
        ASSERT_EQ(writeRow(0, "#"), 0);
        layerLook(n, 1, 10 * n + 1, 10 * n + 2);
        /* one pixel each, 1:1, at a canvas offset that names the layer */
        layerZoom(n, {0, 0, 32, 32}, 32, 32, 100 * n, 0);
    }
    // The middle layer is made current, so that drawing it last (0, 2, 1) differs from plain index
    // order.
    ASSERT_EQ(setLayer(1), 0);
    aHandleColor keep = {-1, -1, -1, nullptr};
    ASSERT_EQ(RasterEdit(REDIT_COLOR, &keep), 0);
    events.clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
    const std::vector<std::string> expected = {
        "C 11 11",                /* setDrawColours with the current layer's colour */
        "C 1 2",   "S 0 0 0",     /* layer 0 */
        "C 21 22", "S 200 200 0", /* layer 2 */
        "C 11 11", "S 100 100 0", /* the current picture */
        "C 11 11"};               /* mode colours */
    EXPECT_EQ(events, expected);

    /* a hidden current layer is not drawn; the others still are */
    layerLook(1, 0, 11, 12);
    events.clear();
    ASSERT_EQ(RasterEdit(REDIT_FOREGROUND_REDRAW, nullptr), 0);
    const std::vector<std::string> hidden = {"C 11 11", "C 1 2",       "S 0 0 0",
                                             "C 21 22", "S 200 200 0", "C 11 11"};
    EXPECT_EQ(events, hidden);
}

TEST_F(Display, CurrentPictureWithoutLayerRecordUsesTheGlobalView) {
    ASSERT_EQ(setLayer(0), 0);
    ASSERT_EQ(create(32, 32), 0);
    ASSERT_EQ(writeRow(0, "#"), 0);
    layerLook(0, 1, 1, 2);
    layerZoom(0, {0, 0, 32, 32}, 32, 32, 500, 0);
    /* layer 3 current without a record: simulate a picture held without one */
    TPicture* held = reditState.curPicture;
    // Layer 0 keeps its own picture and view, while the current picture becomes a separate copy
    // with no layer behind it. Layer 0 is then drawn as one of the other layers, at 500, and the
    // copy at 40, where the zoom call below puts the global view.
    reditState.curLayer = nullptr;
    reditState.curLayerIndex = 3;
    reditState.curPicture = rastCopyImage(held);
    zoom({0, 0, 32, 32}, 32, 32, 40, 0);
    events.clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
    const std::vector<std::string> expected = {"C 1 1", "C 1 2",     "S 500 500 0",
                                               "C 1 1", "S 40 40 0", "C 1 1"};
    EXPECT_EQ(events, expected);
    // The test made this copy, so it frees it, and clears the pointer so that the engine state
    // does not refer to freed memory.
    rastFreeImage(reditState.curPicture);
    reditState.curPicture = nullptr;
}

TEST_F(Display, LayerToggleTakesThePictureOffAndBack) {
    ASSERT_EQ(create(32, 32), 0);
    ASSERT_EQ(writeRow(2, ".#"), 0);
    zoom({0, 0, 32, 32}, 32, 32, 0, 0);
    events.clear();
    ASSERT_EQ(RasterEdit(REDIT_LAYER, nullptr), 0);
    EXPECT_EQ(reditState.displayOn, 0);
    // Taking the picture off repaints its one pixel, column 1 of row 2, with the colours
    // exchanged: background 7 first, foreground 3 second.
    const std::vector<std::string> off = {"C 7 3", "C 7 3", "S 1 1 2"};
    EXPECT_EQ(events, off) << "painted in the background colour";
    events.clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
    // The new foreground is stored although nothing is announced; it shows up as "C 4 4" once the
    // second toggle below turns the display on.
    aHandleColor c = {4, -1, -1, nullptr};
    ASSERT_EQ(RasterEdit(REDIT_COLOR, &c), 0);
    EXPECT_TRUE(events.empty()) << "nothing drawn or announced while off";
    ASSERT_EQ(RasterEdit(REDIT_LAYER, nullptr), 0);
    const std::vector<std::string> on = {"C 4 4", "C 4 4", "S 1 1 2"};
    EXPECT_EQ(events, on);
    EXPECT_EQ(reditState.displayOn, 1);
}

TEST_F(Display, ColourRecordKeepsWhatIsMinusOne) {
    ASSERT_EQ(setLayer(0), 0);
    // Highlight 9 differs from the 5 of SetUp, so the check of hlColour below shows that the
    // current layer's colours reach the global ones. The background stays at SetUp's 7, as this
    // request carries none.
    layerLook(0, 1, 3, 9);
    events.clear();
    aHandleColor c = {-1, -1, -1, nullptr};
    ASSERT_EQ(RasterEdit(REDIT_COLOR, &c), 0);
    EXPECT_EQ(events, std::vector<std::string>{"C 3 3"}) << "still announces the foreground";
    EXPECT_EQ(reditState.fgColour, 3);
    EXPECT_EQ(reditState.bgColour, 7);
    EXPECT_EQ(reditState.hlColour, 9);
    EXPECT_EQ(reditState.colourFunc, recordColour);
    // Each of the next two records changes only the members that are not -1, and the change goes
    // into the current layer's record as well: first the highlight alone, then foreground and
    // background with the highlight left at 5.
    aHandleColor h = {-1, -1, 5, nullptr};
    ASSERT_EQ(RasterEdit(REDIT_COLOR, &h), 0);
    EXPECT_EQ(reditState.curLayer->colour, 3);
    EXPECT_EQ(reditState.curLayer->hilite, 5);
    aHandleColor f = {6, 8, -1, nullptr};
    ASSERT_EQ(RasterEdit(REDIT_COLOR, &f), 0);
    EXPECT_EQ(reditState.curLayer->colour, 6);
    EXPECT_EQ(reditState.bgColour, 8);
    EXPECT_EQ(reditState.curLayer->hilite, 5);
}

TEST_F(Display, NullFunctionRecordRemovesEveryCallback) {
    ASSERT_EQ(create(32, 32), 0);
    ASSERT_EQ(writeRow(0, "###"), 0);
    zoom({0, 0, 32, 32}, 32, 32, 0, 0);
    // The zeroed record clears the span callback of SetUp. The colour callback was installed
    // through REDIT_COLOR and is not part of this record, so "C" events are still allowed below.
    aHandleFunction none = {};
    ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &none), 0);
    events.clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
    for (const std::string& e : events)
        EXPECT_EQ(e[0], 'C') << "no row reached the plug-in";
}

/* The row callbacks: begin, one run list per canvas row, end. */
struct RowLog {
    int inits = 0, terms = 0, rows = 0;
    int32_t init[4] = {};
    // Holds one row as start and end pairs closed by -1. A row of 40 columns has at most 20
    // separate runs, so 41 entries are the most this test can need.
    sline buffer[64];
    std::vector<std::vector<int32_t>> runs;
};

int rowInit(void* user, int32_t yOffset, int32_t xOffset, int32_t height, int32_t width) {
    RowLog* log = static_cast<RowLog*>(user);
    log->inits++;
    int32_t v[4] = {yOffset, xOffset, height, width};
    std::copy(v, v + 4, log->init);
    return 1;
}
int rowTerm(void* user) {
    static_cast<RowLog*>(user)->terms++;
    return 1;
}
// Copies the pairs out before returning, because the same buffer is handed back for the next row,
// whose runs overwrite these. A row without black starts with -1 and is logged as an empty list.
sline* rowLine(void* user) {
    RowLog* log = static_cast<RowLog*>(user);
    std::vector<int32_t> r;
    for (const sline* p = log->buffer; p[0] != -1; p += 2) {
        r.push_back(p[0]);
        r.push_back(p[1]);
    }
    log->runs.push_back(r);
    return log->buffer;
}

TEST_F(Display, RowCallbacksReceiveEveryCanvasRowAsRuns) {
    ASSERT_EQ(create(16, 40), 0);
    ASSERT_EQ(writeRow(3, "...####..........................#"), 0);
    RowLog log;
    // log.buffer is where the first row's runs go, before rowLine has returned a buffer for the
    // next; &log comes back to the callbacks as their user argument.
    aHandleFunction f = {nullptr, rowInit, rowTerm, rowLine, nullptr, log.buffer, nullptr, &log};
    ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &f), 0);
    zoom({0, 0, 40, 16}, 16, 40, 0, 0);
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
    EXPECT_EQ(log.inits, 1);
    EXPECT_EQ(log.terms, 1);
    EXPECT_EQ(log.init[2], 16);
    EXPECT_EQ(log.init[3], 40);
    ASSERT_EQ(log.runs.size(), 16u);
    // Run ends are exclusive here, unlike those of the span callback: the black columns 3 to 6
    // arrive as 3, 7 and the single pixel at 33 as 33, 34.
    EXPECT_EQ(log.runs[3], (std::vector<int32_t>{3, 7, 33, 34}));
    EXPECT_TRUE(log.runs[2].empty());
}

} // namespace
