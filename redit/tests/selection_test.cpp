/*
 * selection_test.cpp - the edit cycle as the plug-in drives it: a table of scenarios, each a
 * sequence of RasterEdit calls on a small drawing, checked pixel by pixel in the picture and in
 * the selection; then the pick tolerance, the modes' own rules and the burn-in commands.
 */
#include <cmath>
#include <functional>

#include "selection_fixture.h"

namespace {

using namespace seltest;

// One table row: steps drives the engine, then picture and selected work out the expected bitmaps
// from the untouched drawing. The two expectations are separate because a pixel can be missing
// from the picture without being in the selection, as after an erase.
struct Scenario {
    const char* name;
    // The callable returns void because googletest's ASSERT macros expand to a bare return. A
    // failed ASSERT therefore ends only the steps, and the test body has to notice that by itself.
    std::function<void(const Drawing&)> steps;
    /* the unselected pixels and the selection at the end, from the drawing */
    std::function<Bitmap(const Drawing&)> picture;
    std::function<Bitmap(const Drawing&)> selected;
};

// The drawing is ignored; the parameter is there so that the function fits both the picture and
// the selected column of the table.
Bitmap none(const Drawing&) {
    return Bitmap(kRows, kCols);
}
Bitmap everything(const Drawing& d) {
    return d.all;
}

/* The window around the box only, and the rectangle the long line crosses (seg inside). */
constexpr GeoExtents kBoxWindow = {2, 16, 14, 26};
constexpr GeoExtents kCrossRect = {30, 1, 50, 15};

// The code parameter lets the same rectangle be used for the opposite pick, REDIT_OUTSIDE_WINDOW,
// so both scenarios can be checked against d.box.
int32_t boxWindow(int32_t code = REDIT_WINDOW) {
    return window(kBoxWindow.xmin, kBoxWindow.ymin, kBoxWindow.xmax, kBoxWindow.ymax, code);
}

// The ring is closed by repeating its first corner as the fifth point. It has the outline of
// kCrossRect, so the polygon picks must give the same pixels as the rectangle picks.
std::vector<GeoPoint> crossPolygon() {
    const GeoExtents& r = kCrossRect;
    return {
        {r.xmin, r.ymin}, {r.xmin, r.ymax}, {r.xmax, r.ymax}, {r.xmax, r.ymin}, {r.xmin, r.ymin}};
}

// One size serves as both the height and the width limit. With black 1 the pick takes black specks
// out of the picture, with 0 it marks white holes to be filled.
int32_t speckle(double size, int32_t black) {
    aHandleSpeckle h = {size, size, black};
    return RasterEdit(REDIT_SPECKLE, &h);
}

// The fitted line and the width that the engine writes into the record are dropped here;
// RecordsComeBackWithWhatThePickUsed reads them from a record of its own.
int32_t line(GeoLine l) {
    aHandleLine h = {l, {}, 0};
    return RasterEdit(REDIT_LINE, &h);
}

/* The spans REDIT_ZOOM_SELECTION hands to its own callback. */
std::vector<std::string> zoomSpans;
// The text has to match the entries of spansOf character for character, since the two lists are
// compared as strings. The callback receives only the span, so the spans are collected in a
// variable of the file, which each zoom scenario must clear first.
void recordZoomSpan(int32_t x0, int32_t x1, int32_t y) {
    zoomSpans.push_back("S " + std::to_string(x0) + " " + std::to_string(x1) + " " +
                        std::to_string(y));
}

/* The bitmap with every row shown twice. */
Bitmap rowsDoubled(const Bitmap& b) {
    // Row y of the result shows row y / 2 of the source: rows 0 and 1 show row 0, rows 2 and 3
    // show row 1. This is what a zoom at twice the row resolution should draw.
    Bitmap out(2 * b.rows, b.columns);
    for (int y = 0; y < out.rows; y++)
        for (int x = 0; x < b.columns; x++)
            out.set(x, y, b.get(x, y / 2));
    return out;
}

// The steps of each row begin with the full drawing as the current picture, which the test body
// asserts. A row may not count on anything done by the one before it.
const Scenario kScenarios[] = {
    {"window then erase",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         ASSERT_EQ(call(REDIT_ERASE), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.box); }, none},
    {"window, erase, undo",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         ASSERT_EQ(call(REDIT_ERASE), 0);
         // The undo has to reach back over the pick as well as the erase: the box returns to the
         // picture, not to the selection, which is expected to be empty.
         ASSERT_EQ(call(REDIT_UNDO), 0);
     },
     everything, none},
    {"window corners reversed and beyond the picture",
     [](const Drawing&) {
         startPicking();
         // The corners arrive as x 14 to -100 and y 1e9 to 16. Put in order and held to the
         // picture they cover columns 0 to 14 from row 16 to the last row, where the box is the
         // only shape.
         ASSERT_EQ(window(14, 1e9, -100, 16), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.box); },
     [](const Drawing& d) { return d.box; }},
    {"outside window keeps the window's pixels",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(REDIT_OUTSIDE_WINDOW), 0);
     },
     [](const Drawing& d) { return d.box; },
     [](const Drawing& d) { return Drawing::minus(d.all, d.box); }},
    {"second pick adds, a new selection's first pick drops the old one",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         ASSERT_EQ(window(0, 0, 63, 8), 0); /* seg */
         // Cancel returns the box and seg to the picture but keeps a copy of them as the previous
         // selection. The next first pick must discard that copy, or the selection would end as
         // box, seg and v together.
         ASSERT_EQ(call(REDIT_CANCEL), 0);
         startPicking();
         ASSERT_EQ(window(50, 12, 63, 47), 0); /* v */
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.v); },
     [](const Drawing& d) { return d.v; }},
    {"remove mode takes pixels back out of the selection",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(window(0, 0, 63, 47), 0);
         // From here a window works the other way round: the pixels it covers leave the selection
         // and go back to the picture.
         ASSERT_EQ(call(REDIT_REMOVE), 0);
         ASSERT_EQ(boxWindow(), 0);
     },
     [](const Drawing& d) { return d.box; },
     [](const Drawing& d) { return Drawing::minus(d.all, d.box); }},
    {"add, remove, add puts the pictures back in their adding places",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
         ASSERT_EQ(call(REDIT_ADD), 0);
         // Entering the removing mode exchanges the two pictures and the first REDIT_ADD exchanges
         // them back. This second one must do nothing, because another exchange would leave the
         // box as the picture and the rest as the selection.
         ASSERT_EQ(call(REDIT_ADD), 0);
         ASSERT_EQ(reditState.selMode, REDIT_ADD);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.box); },
     [](const Drawing& d) { return d.box; }},
    {"unpick takes the window back",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(window(0, 0, 63, 8), 0);
         ASSERT_EQ(boxWindow(), 0);
         // Only the latest pick is taken back, so the box returns to the picture while seg from
         // the first window stays selected.
         ASSERT_EQ(call(REDIT_UNPICK), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.seg); },
     [](const Drawing& d) { return d.seg; }},
    {"unpick twice makes the pick again",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         ASSERT_EQ(call(REDIT_UNPICK), 0);
         // Unpick is a toggle, not a stack: a second call in a row repeats the pick that the first
         // one took back and does not go on to an earlier one.
         ASSERT_EQ(call(REDIT_UNPICK), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.box); },
     [](const Drawing& d) { return d.box; }},
    {"unpick after remove puts the adding pick's pixels back",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
         // The pick to take back was made before the pictures were exchanged, and no pick followed
         // in removing mode. The box must still go to the picture; applied to the exchanged
         // pictures without regard to that, its pixels would end on the wrong side.
         ASSERT_EQ(call(REDIT_UNPICK), 0);
     },
     everything, none},
    {"previous recalls the cancelled selection",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         ASSERT_EQ(window(50, 12, 63, 47), 0);
         ASSERT_EQ(call(REDIT_CANCEL), 0);
         startPicking();
         ASSERT_EQ(call(REDIT_PREVIOUS), 0);
         ASSERT_EQ(reditState.lastPickCode, REDIT_PREVIOUS);
         // The recalled selection came from two windows but counts as a single pick.
         ASSERT_EQ(reditState.pickCount, 1);
     },
     [](const Drawing& d) {
         return Drawing::minus(d.all, Drawing::unite({&d.box, &d.v}));
     },
     [](const Drawing& d) {
         return Drawing::unite({&d.box, &d.v});
     }},
    {"previous while picks exist answers 15",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         // The refusal must leave the open selection alone: the count stays 1 and the box stays
         // selected.
         ASSERT_EQ(call(REDIT_PREVIOUS), REDIT_RES_HAS_PICKS);
         ASSERT_EQ(reditState.pickCount, 1);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.box); },
     [](const Drawing& d) { return d.box; }},
    {"previous after erase answers 14",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         ASSERT_EQ(call(REDIT_ERASE), 0);
         startPicking();
         // Erase leaves nothing to recall, unlike cancel. The failed call isn't counted as a pick
         // either.
         ASSERT_EQ(call(REDIT_PREVIOUS), REDIT_RES_NO_PREVIOUS);
         ASSERT_EQ(reditState.pickCount, 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.box); }, none},
    {"all then erase erases everything",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(call(REDIT_ALL), 0);
         ASSERT_EQ(call(REDIT_ERASE), 0);
     },
     none, none},
    {"all, erase, undo",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(call(REDIT_ALL), 0);
         ASSERT_EQ(call(REDIT_ERASE), 0);
         ASSERT_EQ(call(REDIT_UNDO), 0);
     },
     everything, none},
    {"all, unpick, erase erases nothing",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(call(REDIT_ALL), 0);
         ASSERT_EQ(call(REDIT_UNPICK), 0);
         // After the unpick the selection is empty, and erasing an empty selection still answers 0
         // and changes nothing.
         ASSERT_EQ(call(REDIT_ERASE), 0);
     },
     everything, none},
    {"all, then a removing window",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(call(REDIT_ALL), 0);
         // Selecting everything must leave a selection that later picks can work on, so the window
         // can hand the box back to the picture.
         ASSERT_EQ(call(REDIT_REMOVE), 0);
         ASSERT_EQ(boxWindow(), 0);
     },
     [](const Drawing& d) { return d.box; },
     [](const Drawing& d) { return Drawing::minus(d.all, d.box); }},
    {"crossing takes the crossing line whole",
     [](const Drawing&) {
         startPicking();
         // The long line in row 10 cuts the sides at x = 30 and x = 50. Although most of it lies
         // outside the rectangle it is taken whole, along with seg, which lies inside.
         aHandleCrossing c = {kCrossRect};
         ASSERT_EQ(RasterEdit(REDIT_CROSSING, &c), 0);
     },
     [](const Drawing& d) {
         return Drawing::minus(d.all, Drawing::unite({&d.h, &d.seg}));
     },
     [](const Drawing& d) {
         return Drawing::unite({&d.h, &d.seg});
     }},
    {"inside takes only what does not touch the outline",
     [](const Drawing&) {
         startPicking();
         // The same rectangle as in the crossing scenario, but the long line touches its outline
         // and is left in the picture, so only seg is selected.
         aHandleInside c = {kCrossRect};
         ASSERT_EQ(RasterEdit(REDIT_INSIDE, &c), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.seg); },
     [](const Drawing& d) { return d.seg; }},
    {"polygon crossing",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(polygon(REDIT_PCROSSING, crossPolygon()), 0);
     },
     [](const Drawing& d) {
         return Drawing::minus(d.all, Drawing::unite({&d.h, &d.seg}));
     },
     [](const Drawing& d) {
         return Drawing::unite({&d.h, &d.seg});
     }},
    {"polygon inside",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(polygon(REDIT_PINSIDE, crossPolygon()), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.seg); },
     [](const Drawing& d) { return d.seg; }},
    {"filled polygon",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(polygon(REDIT_POLYGON, {{35, 22}, {53, 22}, {53, 41}, {35, 41}, {35, 22}}), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.specks); },
     [](const Drawing& d) { return d.specks; }},
    {"object pick takes the square with its holes",
     [](const Drawing&) {
         startPicking();
         aHandleObject o = {{22, 30}};
         ASSERT_EQ(RasterEdit(REDIT_OBJECT, &o), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.square); },
     [](const Drawing& d) { return d.square; }},
    {"object on white answers 7 and is not counted",
     [](const Drawing&) {
         startPicking();
         aHandleObject o = {{2, 2}};
         // A pick that finds nothing answers with its own code and leaves the pick mode open with
         // a count of 0, so nothing has been taken out of the picture.
         ASSERT_EQ(RasterEdit(REDIT_OBJECT, &o), REDIT_RES_NOTHING);
         ASSERT_EQ(reditState.pickCount, 0);
         ASSERT_EQ(reditState.lastPickCode, 1);
     },
     everything, none},
    {"fence takes every object it crosses",
     [](const Drawing&) {
         startPicking();
         // The fence meets row 10 at x = 50 + 12 * 5 / 24 = 52.5, on the long line, and column 60
         // at y = 5 + 24 * 10 / 12 = 25, on the vertical stroke. Both strokes are taken whole, not
         // just where they are crossed.
         GeoPoint fence[] = {{50, 5}, {62, 29}};
         // The record holds only a pointer to the points, so the fence array has to live until the
         // call returns.
         aHandlePLine p = {{{0, 0, 0, 0}, 2, 0, fence}, 1};
         ASSERT_EQ(RasterEdit(REDIT_PLINE, &p), 0);
     },
     [](const Drawing& d) {
         return Drawing::minus(d.all, Drawing::unite({&d.h, &d.v}));
     },
     [](const Drawing& d) {
         return Drawing::unite({&d.h, &d.v});
     }},
    {"segment pick follows the vertical stroke",
     [](const Drawing&) {
         startPicking();
         // Column 60 is where the vertical stroke runs; one point on it is enough for the pick to
         // follow the stroke to both ends.
         aHandlePoint p = {{60, 25}, 0};
         ASSERT_EQ(RasterEdit(REDIT_POINT, &p), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.v); },
     [](const Drawing& d) { return d.v; }},
    {"line pick takes the followed stroke",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(line({4, 10, 58, 10}), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.h); },
     [](const Drawing& d) { return d.h; }},
    {"entity line pick leaves the selection empty",
     [](const Drawing&) {
         // With an entity pick the stroke leaves the picture but doesn't show up in the selection.
         // The undo and cancel scenarios below prove that its pixels are still kept and can be
         // brought back.
         startPicking(REDIT_PICK_ENT);
         ASSERT_EQ(line({4, 10, 58, 10}), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.h); }, none},
    {"shown entity pick, erase",
     [](const Drawing&) {
         startPicking(REDIT_PICK_SHOW_ENT);
         ASSERT_EQ(line({4, 10, 58, 10}), 0);
         ASSERT_EQ(call(REDIT_ERASE), 0);
         // Erase must also leave the entity mode, otherwise the next selection would start in it.
         ASSERT_EQ(reditState.entityPick, 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.h); }, none},
    {"entity pick, erase, undo",
     [](const Drawing&) {
         startPicking(REDIT_PICK_ENT);
         ASSERT_EQ(line({4, 10, 58, 10}), 0);
         ASSERT_EQ(call(REDIT_ERASE), 0);
         ASSERT_EQ(call(REDIT_UNDO), 0);
     },
     everything, none},
    {"entity pick, cancel",
     [](const Drawing&) {
         startPicking(REDIT_PICK_SHOW_ENT);
         ASSERT_EQ(line({4, 10, 58, 10}), 0);
         ASSERT_EQ(call(REDIT_CANCEL), 0);
     },
     everything, none},
    {"black speckles end removed",
     [](const Drawing&) {
         // No startPicking here: the speckle command opens the pick mode itself, which the next
         // two checks confirm.
         ASSERT_EQ(speckle(3, 1), 0);
         ASSERT_EQ(reditState.pickMode, 1);
         ASSERT_EQ(reditState.cutPick, 1);
         // The view serves as the pick area, so no window is needed to collect the specks.
         ASSERT_EQ(call(REDIT_VIEW), 0);
         ASSERT_EQ(call(REDIT_SPECK_END), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.specks); }, none},
    {"black speckles, end, undo",
     [](const Drawing&) {
         ASSERT_EQ(speckle(3, 1), 0);
         ASSERT_EQ(call(REDIT_VIEW), 0);
         ASSERT_EQ(call(REDIT_SPECK_END), 0);
         ASSERT_EQ(call(REDIT_UNDO), 0);
     },
     everything, none},
    {"black speckles cancelled",
     [](const Drawing&) {
         ASSERT_EQ(speckle(3, 1), 0);
         ASSERT_EQ(call(REDIT_VIEW), 0);
         ASSERT_EQ(call(REDIT_CANCEL), 0);
         ASSERT_EQ(reditState.speckleMode, 0);
     },
     everything, none},
    {"white speckles fill the holes",
     [](const Drawing&) {
         ASSERT_EQ(speckle(3, 0), 0);
         // This window surrounds the square and its holes. For white specks the pick only collects
         // marks; the end command turns them into black pixels.
         ASSERT_EQ(window(16, 26, 33, 40), 0);
         ASSERT_EQ(call(REDIT_SPECK_END), 0);
     },
     [](const Drawing& d) {
         // This is an edit that adds pixels: the expected picture is larger than the original
         // drawing, and the marks don't remain as a selection.
         return Drawing::unite({&d.all, &d.holes});
     },
     [](const Drawing&) { return Bitmap(kRows, kCols); }},
    {"white speckles, end, undo opens the holes again",
     [](const Drawing&) {
         ASSERT_EQ(speckle(3, 0), 0);
         ASSERT_EQ(window(16, 26, 33, 40), 0);
         ASSERT_EQ(call(REDIT_SPECK_END), 0);
         ASSERT_EQ(call(REDIT_UNDO), 0);
     },
     everything, none},
    {"white speckle marks dropped in removing mode",
     [](const Drawing&) {
         ASSERT_EQ(speckle(3, 0), 0);
         ASSERT_EQ(window(16, 26, 33, 40), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
         // The removing window starts at column 25 and row 33, so it drops the marks inside it but
         // misses the hole at (24, 32). That single pixel is the only one filled at the end.
         ASSERT_EQ(window(25, 33, 33, 40), 0);
         ASSERT_EQ(call(REDIT_SPECK_END), 0);
     },
     [](const Drawing& d) {
         Bitmap filled = d.all;
         filled.set(24, 32, 1);
         return filled;
     },
     none},
    {"white speckles cancelled leave the picture",
     [](const Drawing&) {
         ASSERT_EQ(speckle(3, 0), 0);
         ASSERT_EQ(window(16, 26, 33, 40), 0);
         ASSERT_EQ(call(REDIT_CANCEL), 0);
     },
     everything, none},
    {"cancel in removing mode",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(window(0, 0, 63, 47), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
         ASSERT_EQ(boxWindow(), 0);
         // Cancel comes while the pictures are exchanged, so they have to change places again
         // before the merge. If not, the kept copy would be the box instead of everything but the
         // box.
         ASSERT_EQ(call(REDIT_CANCEL), 0);
         ASSERT_EQ(reditState.selMode, 1);
     },
     /* the previous selection stays in selPicture as a copy */
     everything, [](const Drawing& d) { return Drawing::minus(d.all, d.box); }},
    {"apply merges the selection",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         // Apply puts the box back into the picture and leaves a copy in the selection picture, so
         // the same pixels are expected on both sides.
         ASSERT_EQ(call(REDIT_APPLY), 0);
     },
     everything, [](const Drawing& d) { return d.box; }},
    {"zoom selection shows the selection scaled, then ends it",
     [](const Drawing& d) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         ASSERT_EQ(window(50, 12, 63, 47), 0);
         zoomSpans.clear();
         /* rows at twice the picture's row resolution, columns at its column resolution */
         aHandleZoomSelection z = {600, 300, recordZoomSpan};
         ASSERT_EQ(RasterEdit(REDIT_ZOOM_SELECTION, &z), 0);
         // The check uses EXPECT so that a wrong span list doesn't hide whether the pick mode was
         // ended and the pixels merged back.
         EXPECT_EQ(zoomSpans, spansOf(rowsDoubled(Drawing::unite({&d.box, &d.v}))));
         ASSERT_EQ(reditState.pickMode, 0);
     },
     everything,
     [](const Drawing& d) {
         return Drawing::unite({&d.box, &d.v});
     }},
    {"zoom selection in removing mode",
     [](const Drawing& d) {
         startPicking();
         ASSERT_EQ(window(0, 0, 63, 47), 0);
         ASSERT_EQ(call(REDIT_REMOVE), 0);
         ASSERT_EQ(boxWindow(), 0);
         zoomSpans.clear();
         aHandleZoomSelection z = {300, 300, recordZoomSpan};
         ASSERT_EQ(RasterEdit(REDIT_ZOOM_SELECTION, &z), 0);
         // Equal resolutions give a scale of one, so the spans are those of the selection itself.
         // In removing mode the two pictures are exchanged; reading the wrong one would draw the
         // box instead.
         EXPECT_EQ(zoomSpans, spansOf(Drawing::minus(d.all, d.box)));
     },
     everything, [](const Drawing& d) { return Drawing::minus(d.all, d.box); }},
    {"zoom selection without picks draws nothing",
     [](const Drawing&) {
         startPicking();
         zoomSpans.clear();
         aHandleZoomSelection z = {300, 300, recordZoomSpan};
         ASSERT_EQ(RasterEdit(REDIT_ZOOM_SELECTION, &z), 0);
         EXPECT_TRUE(zoomSpans.empty());
         ASSERT_EQ(reditState.pickMode, 0);
     },
     everything, none},
    {"zoom selection at resolutions the engine does not take",
     [](const Drawing&) {
         // Not a number, negative, zero, infinite and too large, in either of the two values. The
         // other value is valid each time, so both must be checked on their own.
         const double refused[][2] = {{NAN, 300}, {300, -1}, {0, 300}, {300, INFINITY}, {2e6, 300}};
         for (const auto& dpi : refused) {
             // A refused zoom still ends the selection: the box is back in the picture and only
             // its copy is left, as the expected bitmaps say. Each round therefore has to open a
             // new pick.
             startPicking();
             ASSERT_EQ(boxWindow(), 0);
             zoomSpans.clear();
             aHandleZoomSelection z = {dpi[0], dpi[1], recordZoomSpan};
             ASSERT_EQ(RasterEdit(REDIT_ZOOM_SELECTION, &z), REDIT_RES_BAD_VALUE);
             EXPECT_TRUE(zoomSpans.empty());
         }
     },
     everything, [](const Drawing& d) { return d.box; }},
    {"clear empties the selection",
     [](const Drawing&) {
         startPicking();
         ASSERT_EQ(boxWindow(), 0);
         // Unlike cancel, clear doesn't give the pixels back: the box is gone from the selection
         // and from the picture.
         ASSERT_EQ(call(REDIT_CLEAR), 0);
     },
     [](const Drawing& d) { return Drawing::minus(d.all, d.box); }, none},
};

// Googletest finds this overload through the namespace of Scenario. Without it a failing case
// would be shown as the raw bytes of the struct instead of its name.
void PrintTo(const Scenario& c, std::ostream* os) {
    *os << c.name;
}

class Scenarios : public SelectionTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(Scenarios, PictureAndSelectionPixelByPixel) {
    const Scenario& c = GetParam();
    ASSERT_TRUE(refmodel::samePixels(reditState.curPicture, drawing.all));
    // The wrapper stops the test when an ASSERT inside the steps has failed; otherwise the bitmaps
    // of a half-finished sequence would be compared and reported as further failures.
    ASSERT_NO_FATAL_FAILURE(c.steps(drawing));
    EXPECT_TRUE(sameBitmap(rest(), c.picture(drawing))) << "picture";
    EXPECT_TRUE(sameBitmap(selection(), c.selected(drawing))) << "selection";
}

INSTANTIATE_TEST_SUITE_P(EditCycle, Scenarios, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so
                             // "window, erase, undo" becomes "window__erase__undo". Names must
                             // stay unique after this change; two that differ only in punctuation
                             // would clash.
                             for (const char* p = info.param.name; *p; p++)
                                 name += std::isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

/* Five canvas pixels in picture pixels, held to 1 .. 20 and to a quarter of the shape. */
TEST_F(SelectionTest, PickToleranceFollowsTheViewScale) {
    struct Case {
        double viewWidth;
        int32_t canvasCols;
        double size;
        int32_t expected;
    };
    // 1000 picture pixels on 500 canvas columns make 5 * 1000 / 500 = 10. A size of 30 limits that
    // to 7, a quarter of it cut to a whole number, and a size of 3 gives 0, so the quarter wins
    // over the lower bound of 1. 999 gives 9.99, which is cut to 9, not rounded. A size of NaN
    // sets no limit.
    const Case cases[] = {
        {1000, 500, 1000, 10},     {1000, 500, 30, 7},   {1000, 500, 3, 0},     {1000, 0, 1000, 0},
        {10, 500, 1000, 1},        {1e6, 10, 1000, 20},  {1000, -500, 1000, 1}, {NAN, 500, 1000, 1},
        {INFINITY, 500, 1000, 20}, {1000, 500, NAN, 10}, {999, 500, 1000, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.viewWidth << " on " << c.canvasCols << ", size " << c.size);
        // The view begins at x = 7 so that its width differs from its right edge. With 999 the
        // right edge 1006 would give 10 instead of the expected 9.
        aHandleZoom z = {{7, 0, 7 + c.viewWidth, 100}, 100, c.canvasCols, 0, 0};
        ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
        EXPECT_EQ(reditPickTolerance(c.size), c.expected);
    }
}

TEST_F(SelectionTest, ModesChangeOnlyWhatTheyName) {
    ASSERT_EQ(call(REDIT_PICK_SELECT), 0);
    // With nothing selected there is nothing to remove from, so the mode change is refused and
    // both modes keep their values.
    EXPECT_EQ(call(REDIT_REMOVE), REDIT_RES_NO_PICKS) << "remove before the first pick";
    EXPECT_EQ(reditState.selMode, 1);
    EXPECT_EQ(reditState.pickMode, 0);
    // The exchange swaps pointers, so comparing them with this one shows directly which picture is
    // in which place, without looking at pixels.
    TPicture* cur = reditState.curPicture;
    ASSERT_EQ(call(REDIT_ADD), 0);
    ASSERT_EQ(call(REDIT_ADD), 0);
    EXPECT_EQ(reditState.curPicture, cur) << "adding twice exchanges nothing";
    EXPECT_EQ(events.back(), "C 5 3") << "adding is shown in the highlight colour";
    ASSERT_EQ(boxWindow(), 0);
    ASSERT_EQ(call(REDIT_REMOVE), 0);
    EXPECT_EQ(reditState.selPicture, cur);
    EXPECT_EQ(events.back(), "C 3 3");
    ASSERT_EQ(call(REDIT_ADD), 0);
    EXPECT_EQ(reditState.curPicture, cur);

    /* the speckle limits are held to the picture's size; a limit that is no number too */
    const double heights[] = {1e9, NAN, 5};
    const double expected[] = {kRows, kRows, 5};
    // The window above left one pick open and the modes have been switched back and forth. Each
    // speckle command must begin afresh, with no picks and in adding mode, whatever came before.
    for (int i = 0; i < 3; i++) {
        aHandleSpeckle h = {heights[i], 2, 1};
        ASSERT_EQ(RasterEdit(REDIT_SPECKLE, &h), 0);
        EXPECT_EQ(reditState.speckleHeight, expected[i]);
        EXPECT_EQ(reditState.speckleWidth, 2);
        EXPECT_EQ(reditState.pickCount, 0);
        EXPECT_EQ(reditState.selMode, REDIT_ADD);
        EXPECT_EQ(reditState.cutPick, 1);
    }
}

#if !ZELRAST_WITH_TIDYKIT
/* The cleaning library's text pick comes with that library: until then it answers its
 * failure, in pick mode too, and is no pick (with the library it has its own tests). */
TEST_F(SelectionTest, CleaningTextPickAnswersItsFailureAndIsNotCounted) {
    startPicking();
    ASSERT_EQ(boxWindow(), 0);
    // The call is made with one pick already open, so a failure that wrongly counted itself,
    // changed the last code or moved pixels would show in the checks below.
    EXPECT_EQ(call(REDIT_TEXTIOP), REDIT_RES_MEMORY);
    EXPECT_EQ(reditState.pickCount, 1);
    EXPECT_EQ(reditState.lastPickCode, REDIT_WINDOW);
    EXPECT_TRUE(sameBitmap(selection(), drawing.box));
    EXPECT_TRUE(sameBitmap(rest(), Drawing::minus(drawing.all, drawing.box)));
}
#endif

/* REDIT_BOUNDS reads the pick state: the selection's extents (to the pixel) while picking. */
TEST_F(SelectionTest, BoundsReportTheSelectionWhilePicking) {
    startPicking();
    ASSERT_EQ(window(50, 12, 63, 47), 0); /* v, in the second tile column */
    aHandleBounds b;
    ASSERT_EQ(RasterEdit(REDIT_BOUNDS, &b), 0);
    // The stroke is one pixel wide, so its smallest and largest column are the same. Extents taken
    // from whole tiles would be wider.
    EXPECT_EQ(b.selection.xmin, 60);
    EXPECT_EQ(b.selection.xmax, 60);
    EXPECT_EQ(b.picture.xmin, 4);
    ASSERT_EQ(call(REDIT_REMOVE), 0);
    ASSERT_EQ(RasterEdit(REDIT_BOUNDS, &b), 0);
    EXPECT_EQ(b.selection.xmin, 60) << "the exchanged pictures are read the right way round";
    ASSERT_EQ(call(REDIT_CANCEL), 0);
    // After a cancel the selection picture still holds a copy of the stroke. The bounds must go by
    // the pick state and report no selection all the same.
    ASSERT_EQ(RasterEdit(REDIT_BOUNDS, &b), 0);
    EXPECT_EQ(b.selection.xmax, 0) << "no selection after the cycle";
}

/* The caller finds the rectangle it gave ordered and clamped, and a shape pick's fitted shape
 * and stroke width, in its record. */
TEST_F(SelectionTest, RecordsComeBackWithWhatThePickUsed) {
    startPicking();
    for (int32_t code : {REDIT_WINDOW, REDIT_OUTSIDE_WINDOW, REDIT_CROSSING, REDIT_INSIDE}) {
        SCOPED_TRACE(code);
        // Both pairs are reversed and x also goes beyond the picture: 70.5 and -3 become 0 to
        // kCols - 1, while 30 and 12.25 are only put in order and keep their fraction.
        aHandleWindow w = {{70.5, 30, -3, 12.25}};
        ASSERT_EQ(RasterEdit(code, &w), 0);
        EXPECT_EQ(w.extents.xmin, 0);
        EXPECT_EQ(w.extents.ymin, 12.25);
        EXPECT_EQ(w.extents.xmax, kCols - 1);
        EXPECT_EQ(w.extents.ymax, 30);
        // One unpick for each pick gives the next code the full drawing again. A second one would
        // repeat the pick.
        ASSERT_EQ(call(REDIT_UNPICK), 0);
    }
    GeoExtents view = reditState.viewWindow;
    // The line given is a little shorter than the stroke in row 10; found and width start at zero,
    // so what is read back must have been written by the pick.
    aHandleLine l = {{5, 10, 57, 10}, {}, 0};
    ASSERT_EQ(RasterEdit(REDIT_LINE, &l), 0);
    EXPECT_NEAR(l.found.y1, 10, 0.5);
    EXPECT_NEAR(l.found.y2, 10, 0.5);
    // The absolute value is needed because the fitted line may run in either direction.
    EXPECT_GT(std::fabs(l.found.x2 - l.found.x1), 40);
    EXPECT_GE(l.width, 1) << "the measured width, truncated";
    EXPECT_EQ(reditState.viewWindow.xmax, view.xmax) << "a pick works on a copy of the view";
}

} // namespace
