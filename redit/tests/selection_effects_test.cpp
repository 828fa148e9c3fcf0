/*
 * selection_effects_test.cpp - what the edit cycle shows and keeps: the rows a pick sends to the
 * plug-in's row callbacks, open picks across a layer switch, new DPIs and the safe state, and
 * burning shapes in with black and white ink.
 */
#include <functional>

#include "rastdraw.h"
#include "selection_fixture.h"

namespace {

using namespace seltest;

/* ---- the rows of a pick ---- */

/* Every display through the row callbacks: the colours announced before it and its rows. */
struct Shown {
    // A copy of the log's last announcement, taken when the display starts, written as two numbers
    // with a space between, such as "5 3".
    std::string colours;
    std::vector<std::vector<int32_t>> rows;
};
// The log the row callbacks share. logColours notes the colours, logInit opens an entry with them,
// and logRow fills that entry row by row.
struct RowLog {
    std::string lastColours;
    std::vector<Shown> shown;
    // Room to spare: a row alternating black and white has at most (kCols + 1) / 2 runs of two
    // values, and the end mark -1 follows them.
    sline buffer[2 * kCols + 2];
};
// At file scope because the callbacks are plain functions. The engine is given the address of the
// buffer inside it, so the object has to stay in place while the callbacks are set.
RowLog rowLog;

// Overwrites the earlier announcement, so a display that is announced twice keeps the later one.
int logColours(int32_t a, int32_t b) {
    rowLog.lastColours = std::to_string(a) + " " + std::to_string(b);
    return 0;
}
// Starts a new entry for each display. logRow writes to the last entry, so it needs this call
// first, and the number of entries is the number of displays begun.
int logInit(void*, int32_t, int32_t, int32_t, int32_t) {
    rowLog.shown.push_back(Shown{rowLog.lastColours, {}});
    return 1;
}
int logTerm(void*) {
    return 1;
}
// The runs of a row lie in the shared buffer as start, end pairs up to -1. They are copied out
// because the same buffer goes back for further rows. A white row has -1 in front and still adds
// an empty list, which keeps the index in rows equal to the picture row.
sline* logRow(void*) {
    std::vector<int32_t> runs;
    for (const sline* p = rowLog.buffer; p[0] != -1; p += 2) {
        runs.push_back(p[0]);
        runs.push_back(p[1]);
    }
    rowLog.shown.back().rows.push_back(runs);
    return rowLog.buffer;
}

/* A row's runs as [start, end) pairs, as the row callback receives them. */
std::vector<int32_t> runsOf(const Bitmap& b, int y) {
    // With pixels 2, 3, 4 and 7 black the result is 2, 5, 7, 8. A white row gives an empty list,
    // just as logRow records it.
    std::vector<int32_t> runs;
    for (int x = 0; x < b.columns;) {
        if (!b.get(x, y)) {
            x++;
            continue;
        }
        int s = x;
        // The width is tested before the pixel is read, so a run touching the right edge ends at
        // b.columns.
        while (x < b.columns && b.get(x, y))
            x++;
        runs.push_back(s);
        runs.push_back(x);
    }
    return runs;
}

struct PickShown {
    const char* name;
    // Runs before the row callbacks are installed, so nothing it displays reaches the log. Its
    // assertions only leave the lambda, which is why the test wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    std::function<void()> start; /* the cycle up to the pick */
    std::function<int32_t()> pick;
    /* the pixels drawn: true those that left the pick's source, false those its destination
     * gained */
    bool leaving;
    const char* colours;
};

// Out of a fresh adding cycle this window selects exactly drawing.box, which later tests compare
// with. It returns the engine's result so that it serves both as a pick in the table and inside an
// assertion.
int32_t boxPick() {
    return window(2, 16, 14, 26);
}

const PickShown kPickShown[] = {
    {"copied pick in adding mode", [] { startPicking(REDIT_PICK_SELECT); }, boxPick, false, "5 3"},
    {"cut pick in adding mode", [] { startPicking(REDIT_PICK_CUT); }, boxPick, true, "5 3"},
    {"copied pick in removing mode",
     [] {
         // Removing takes pixels out of the selection, so the whole 64 by 48 picture is selected
         // first. Without this the box pick would find nothing to move.
         startPicking(REDIT_PICK_SELECT);
         ASSERT_EQ(window(0, 0, 63, 47), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
     },
     boxPick, true, "3 3"},
    {"cut pick in removing mode",
     [] {
         startPicking(REDIT_PICK_CUT);
         ASSERT_EQ(window(0, 0, 63, 47), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
     },
     boxPick, false, "3 3"},
    {"black speckles",
     [] {
         // This call belongs to the preparation. The pick that is measured is the REDIT_VIEW after
         // it, which applies the speckle search to the view.
         aHandleSpeckle h = {3, 3, 1};
         ASSERT_EQ(RasterEdit(REDIT_SPECKLE, &h), 0);
     },
     [] { return call(REDIT_VIEW); }, true, "5 3"},
    {"copied line pick", [] { startPicking(REDIT_PICK_SELECT); },
     [] {
         aHandleLine l = {{4, 10, 58, 10}, {}, 0};
         return RasterEdit(REDIT_LINE, &l);
     },
     false, "5 3"},
};

class PickRows : public SelectionTest, public ::testing::WithParamInterface<PickShown> {};

// GoogleTest finds this overload by argument lookup and prints the case's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const PickShown& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(PickRows, OnlyTheMovedPixelsArriveInTheModesColours) {
    const PickShown& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.start());
    // Assigning a fresh value replaces the contents but not the object, so rowLog.buffer keeps the
    // address passed to the engine just below.
    rowLog = RowLog{};
    aHandleFunction f = {nullptr, logInit,       logTerm, logRow,
                         nullptr, rowLog.buffer, nullptr, nullptr};
    ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &f), 0);
    aHandleColor colours = {-1, -1, -1, logColours};
    ASSERT_EQ(RasterEdit(REDIT_COLOR, &colours), 0);
    // Sends the mode already in force once more, now with the callbacks in place. Sending the
    // other mode here would turn the removing cases into adding ones.
    ASSERT_EQ(call(reditState.selMode == REDIT_REMOVE ? REDIT_REMOVE : REDIT_ADD), 0);

    /* source and destination as the pick sees them, before and after */
    bool removing = exchanged();
    // In removing mode the roles turn round: the selection is the source and the rest of the
    // picture the destination. The role is fixed before the pick and used again after it, so both
    // pairs of bitmaps compare like with like.
    Bitmap sourceBefore = removing ? selection() : rest();
    Bitmap destBefore = removing ? rest() : selection();
    // Drops the displays logged so far, so that the count below covers the pick alone. lastColours
    // stays, as it may have been announced before the pick.
    rowLog.shown.clear();
    ASSERT_EQ(c.pick(), 0);
    Bitmap sourceAfter = removing ? selection() : rest();
    Bitmap destAfter = removing ? rest() : selection();
    // The expected drawing is a difference of two states: source before without source after for
    // pixels that left, destination after without destination before for pixels gained.
    Bitmap drawn = c.leaving ? Drawing::minus(sourceBefore, sourceAfter)
                             : Drawing::minus(destAfter, destBefore);
    // A pick that moved nothing would make every expected row empty, and the row comparison would
    // then prove nothing.
    ASSERT_GT(drawn.count(), 0);

    ASSERT_EQ(rowLog.shown.size(), 1u) << "one display: the delta alone";
    const Shown& s = rowLog.shown[0];
    EXPECT_EQ(s.colours, c.colours);
    // White rows must arrive as well. If they were skipped, s.rows[y] would no longer belong to
    // picture row y.
    ASSERT_EQ(s.rows.size(), size_t(kRows));
    for (int y = 0; y < kRows; y++)
        EXPECT_EQ(s.rows[y], runsOf(drawn, y)) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Picks, PickRows, ::testing::ValuesIn(kPickShown),
                         [](const ::testing::TestParamInfo<PickShown>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so "cut pick in adding mode" becomes
                             // "cut_pick_in_adding_mode". Two cases must not become equal this
                             // way, since names have to be unique within the suite.
                             for (const char* p = info.param.name; *p; p++)
                                 name += std::isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

TEST_F(SelectionTest, EntityPickDrawsOnlyWhenShown) {
    for (int32_t mode : {REDIT_PICK_ENT, REDIT_PICK_SHOW_ENT}) {
        SCOPED_TRACE(mode);
        startPicking(mode);
        // Forgets what starting the cycle logged, so the comparison sees the line pick's events
        // only. For REDIT_PICK_ENT the expected list stays empty.
        events.clear();
        aHandleLine l = {{4, 10, 58, 10}, {}, 0};
        ASSERT_EQ(RasterEdit(REDIT_LINE, &l), 0);
        std::vector<std::string> expected;
        if (mode == REDIT_PICK_SHOW_ENT) {
            expected = {"C 5 3", "C 5 3"}; /* announced, then drawn in it */
            for (const std::string& span : spansOf(drawing.h))
                expected.push_back(span);
        }
        EXPECT_EQ(events, expected);
        ASSERT_EQ(call(REDIT_CANCEL), 0);
        EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
    }
}

/* ---- open picks when the companions go ---- */

struct OpenPicks {
    const char* name;
    // Leaves the edit cycle open on purpose. The tests then do something that has to end it and
    // look for lost or added pixels.
    std::function<void()> picks;
};

const OpenPicks kOpenPicks[] = {
    {"adding",
     [] {
         startPicking();
         ASSERT_EQ(boxPick(), 0);
         ASSERT_EQ(window(50, 12, 63, 47), 0);
     }},
    {"removing",
     [] {
         startPicking();
         ASSERT_EQ(window(0, 0, 63, 47), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
         ASSERT_EQ(boxPick(), 0);
     }},
    {"select all pending",
     [] {
         startPicking();
         ASSERT_EQ(call(REDIT_ALL), 0);
     }},
    {"select all then removing",
     [] {
         startPicking();
         ASSERT_EQ(call(REDIT_ALL), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
     }},
    {"entity",
     [] {
         startPicking(REDIT_PICK_ENT);
         aHandleLine l = {{4, 10, 58, 10}, {}, 0};
         ASSERT_EQ(RasterEdit(REDIT_LINE, &l), 0);
     }},
    {"line",
     [] {
         startPicking();
         aHandleLine l = {{4, 10, 58, 10}, {}, 0};
         ASSERT_EQ(RasterEdit(REDIT_LINE, &l), 0);
     }},
    {"black speckles",
     [] {
         aHandleSpeckle h = {3, 3, 1};
         ASSERT_EQ(RasterEdit(REDIT_SPECKLE, &h), 0);
         ASSERT_EQ(call(REDIT_VIEW), 0);
     }},
    {"white speckles",
     [] {
         aHandleSpeckle h = {3, 3, 0};
         ASSERT_EQ(RasterEdit(REDIT_SPECKLE, &h), 0);
         ASSERT_EQ(window(16, 26, 33, 40), 0);
     }},
    {"previous recalled",
     [] {
         // A first cycle is picked and cancelled so that REDIT_PREVIOUS in the second one has a
         // selection to recall.
         startPicking();
         ASSERT_EQ(boxPick(), 0);
         ASSERT_EQ(call(REDIT_CANCEL), 0);
         startPicking();
         ASSERT_EQ(call(REDIT_PREVIOUS), 0);
     }},
};

class OpenPicksKept : public SelectionTest, public ::testing::WithParamInterface<OpenPicks> {};

void PrintTo(const OpenPicks& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(OpenPicksKept, LayerSwitchKeepsEveryPixel) {
    ASSERT_NO_FATAL_FAILURE(GetParam().picks());
    // The drawing is on layer 0. Leaving it with picks open must first return the picked pixels to
    // its picture, which the reading after the switch back confirms.
    ASSERT_EQ(setLayer(1), 0);
    EXPECT_EQ(reditState.pickCount, 0);
    EXPECT_EQ(reditState.pickMode, 0);
    ASSERT_EQ(setLayer(0), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
    /* and the engine picks on as before */
    startPicking();
    // Shows that the cycle works again after the switch: a fresh pick gives the box alone, with
    // nothing left over from the earlier picks.
    ASSERT_EQ(boxPick(), 0);
    EXPECT_TRUE(sameBitmap(selection(), drawing.box));
}

TEST_P(OpenPicksKept, SameLayerAgainKeepsEveryPixel) {
    ASSERT_NO_FATAL_FAILURE(GetParam().picks());
    // Layer 0 is already current, so this switch goes nowhere, yet the open picks must survive it
    // too.
    ASSERT_EQ(setLayer(0), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
}

TEST_P(OpenPicksKept, NewDpisGoToThePictureWithEveryPixel) {
    ASSERT_NO_FATAL_FAILURE(GetParam().picks());
    // Rows and columns get different values, so that an exchange of the two would show in the
    // status.
    aHandleResetDPI r = {150, 400};
    ASSERT_EQ(RasterEdit(REDIT_RESET_DPI, &r), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
    aHandleStatus st;
    ASSERT_EQ(RasterEdit(REDIT_STATUS, &st), 0);
    EXPECT_EQ(st.rowDpi, 150);
    EXPECT_EQ(st.columnDpi, 400);
}

TEST_P(OpenPicksKept, SafeStateKeepsEveryPixel) {
    ASSERT_NO_FATAL_FAILURE(GetParam().picks());
    // Success is answered with REDIT_RES_SAFE_STATE here, not 0. The selection picture is gone
    // afterwards, so pixels still held in it would be missing from the picture read below.
    ASSERT_EQ(call(REDIT_SAFE_STATE), REDIT_RES_SAFE_STATE);
    EXPECT_EQ(reditState.selPicture, nullptr);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
}

INSTANTIATE_TEST_SUITE_P(Picks, OpenPicksKept, ::testing::ValuesIn(kOpenPicks),
                         [](const ::testing::TestParamInfo<OpenPicks>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++)
                                 name += std::isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

/* ---- burning shapes in ---- */

/* A shape drawn into the burn-in target, as the drawing commands do. */
void drawIntoTarget(const GeoLine& line) {
    // The same gc serves black and white ink. The target only collects the shape; the ink given to
    // REDIT_BEGIN_RASTERIZE decides at the end whether it is merged or erased.
    RastGC gc = {1, 0, 1};
    ASSERT_NE(reditState.rasterTarget, nullptr);
    ASSERT_EQ(rastLine(reditState.rasterTarget, &line, &gc), 1);
}

TEST_F(SelectionTest, WhiteInkErasesTheShapeAndLeavesTheInkBlack) {
    aHandleRasterize ink = {0};
    ASSERT_EQ(RasterEdit(REDIT_BEGIN_RASTERIZE, &ink), 0);
    EXPECT_EQ(reditState.rasterTarget, reditState.selPicture);
    EXPECT_EQ(reditState.reditGC.color, 0);
    // The line spans all 64 columns, although only drawing.h disappears: white ink over white
    // pixels changes nothing.
    ASSERT_NO_FATAL_FAILURE(drawIntoTarget({0, 10, 63, 10}));
    events.clear();
    ASSERT_EQ(call(REDIT_END_RASTERIZE), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), Drawing::minus(drawing.all, drawing.h)));
    // The white ink lasts only until the end of the burn-in; the engine's own colour is black
    // again afterwards.
    EXPECT_EQ(reditState.reditGC.color, 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], "C 7 3") << "the erased shape is painted in the background colour";
    ASSERT_EQ(call(REDIT_UNDO), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
}

TEST_F(SelectionTest, BlackInkMergesTheShapeAndUndoTakesItBack) {
    aHandleRasterize ink = {1};
    ASSERT_EQ(RasterEdit(REDIT_BEGIN_RASTERIZE, &ink), 0);
    ASSERT_NO_FATAL_FAILURE(drawIntoTarget({2, 44, 40, 44}));
    // Two shapes go into one target before the end call, so they form a single change and one undo
    // takes back both.
    ASSERT_NO_FATAL_FAILURE(drawIntoTarget({4, 4, 4, 40}));
    ASSERT_EQ(call(REDIT_END_RASTERIZE), 0);
    Bitmap burnt = drawing.all;
    burnt.fillRect(2, 44, 40, 44, 1);
    burnt.fillRect(4, 4, 4, 40, 1);
    EXPECT_TRUE(sameBitmap(readPicture(), burnt));
    ASSERT_EQ(call(REDIT_UNDO), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
    ASSERT_EQ(call(REDIT_UNDO), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), burnt)) << "a second undo makes the change again";
}

TEST_F(SelectionTest, BlackInkOnAnEmptyPictureAndUndo) {
    ASSERT_NO_FATAL_FAILURE(load(Bitmap(kRows, kCols)));
    aHandleRasterize ink = {1};
    ASSERT_EQ(RasterEdit(REDIT_BEGIN_RASTERIZE, &ink), 0);
    ASSERT_NO_FATAL_FAILURE(drawIntoTarget({2, 44, 40, 44}));
    ASSERT_EQ(call(REDIT_END_RASTERIZE), 0);
    Bitmap burnt(kRows, kCols);
    burnt.fillRect(2, 44, 40, 44, 1);
    EXPECT_TRUE(sameBitmap(readPicture(), burnt));
    ASSERT_EQ(call(REDIT_UNDO), 0);
    EXPECT_EQ(readPicture().count(), 0);
}

/* ---- callbacks that call the engine again ---- */

/* A span callback that tries, once per display, to change the selection under the drawing. */
std::vector<int32_t> nestedResults;
// The code for the next nested call; 0 means that none is wanted.
int32_t nestedCode = 0;
void meddlingSpan(int32_t, int32_t, int32_t) {
    if (nestedCode == 0) return;
    aHandleWindow w = {{0, 0, 63, 47}};
    nestedResults.push_back(RasterEdit(nestedCode, &w));
    // Disarmed after one attempt, because a display calls the span callback many times and the
    // test counts one result for each display.
    nestedCode = 0;
}

TEST_F(SelectionTest, CallbacksCannotChangeTheSelectionTheyShow) {
    aHandleFunction f = {};
    f.span = meddlingSpan;
    ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &f), 0);
    const int32_t meddling[] = {
        REDIT_CANCEL, REDIT_ERASE,    REDIT_WINDOW, REDIT_ALL,
        REDIT_UNPICK, REDIT_PREVIOUS, REDIT_CLOSE,  REDIT_SET_CUR_RAST_LAYER};
    for (int32_t code : meddling) {
        SCOPED_TRACE(code);
        nestedResults.clear();
        startPicking();
        nestedCode = code;
        ASSERT_EQ(boxPick(), 0); /* the pick's redraw calls back */
        // Armed again for the second display, the selection zoom, which brings its own span
        // callback in the handle.
        nestedCode = code;
        aHandleZoomSelection z = {300, 300, meddlingSpan};
        ASSERT_EQ(RasterEdit(REDIT_ZOOM_SELECTION, &z), 0);
        // Two entries prove that both displays really called back, and that both attempts were
        // refused.
        EXPECT_EQ(nestedResults, (std::vector<int32_t>{REDIT_RES_LIBRARY, REDIT_RES_LIBRARY}));
        // The picture reads complete while the box is still selected, so readPicture includes the
        // picked pixels.
        EXPECT_TRUE(sameBitmap(readPicture(), drawing.all));
        EXPECT_TRUE(sameBitmap(selection(), drawing.box));
    }
}

/* ---- the smallest picture ---- */

TEST_F(SelectionTest, OnePixelPicture) {
    Bitmap dot(1, 1, 1);
    ASSERT_NO_FATAL_FAILURE(load(dot));
    aHandleZoom z = {{0, 0, 1, 1}, 1, 1, 0, 0};
    ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
    startPicking();
    // The window reaches past the picture on all four sides and has to be clipped to its one
    // pixel.
    ASSERT_EQ(window(-5, -5, 5, 5), 0);
    EXPECT_TRUE(sameBitmap(selection(), dot));
    // Puts the pixel back, so that the object pick at (0, 0) has something to find.
    ASSERT_EQ(call(REDIT_UNPICK), 0);
    aHandleObject o = {{0, 0}};
    ASSERT_EQ(RasterEdit(REDIT_OBJECT, &o), 0);
    EXPECT_TRUE(sameBitmap(selection(), dot));
    // Removing over the whole view empties the selection again; after that, adding mode and
    // REDIT_ALL fetch the pixel back for the erase.
    ASSERT_EQ(call(REDIT_REMOVE), 0);
    ASSERT_EQ(call(REDIT_VIEW), 0);
    EXPECT_EQ(selection().count(), 0);
    ASSERT_EQ(call(REDIT_ADD), 0);
    ASSERT_EQ(call(REDIT_ALL), 0);
    ASSERT_EQ(call(REDIT_ERASE), 0);
    EXPECT_EQ(readPicture().count(), 0);
    ASSERT_EQ(call(REDIT_UNDO), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), dot));
}

TEST_F(SelectionTest, ViewThatIsNoNumberIsRefusedBeforeAnythingChanges) {
    startPicking();
    ASSERT_EQ(boxPick(), 0);
    aHandleZoom z = {{0, NAN, 64, 48}, 48, 64, 0, 0};
    // The zoom itself is accepted with the NaN in it. The refusal comes from REDIT_VIEW, which
    // picks by that view.
    ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
    EXPECT_EQ(call(REDIT_VIEW), REDIT_RES_BAD_VALUE);
    aHandleWindow w = {{NAN, 0, 10, 10}};
    EXPECT_EQ(RasterEdit(REDIT_WINDOW, &w), REDIT_RES_BAD_VALUE);
    // Count and code still describe the box pick. Had a refused call altered them, the unpick
    // below would not take back the right pick.
    EXPECT_EQ(reditState.pickCount, 1);
    EXPECT_EQ(reditState.lastPickCode, REDIT_WINDOW);
    EXPECT_TRUE(sameBitmap(selection(), drawing.box));
    ASSERT_EQ(call(REDIT_UNPICK), 0) << "the last pick can still be taken back";
    EXPECT_EQ(selection().count(), 0);
}

} // namespace
