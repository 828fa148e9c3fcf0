/*
 * selection_repeat_test.cpp - two operations in a row on one selection, the selection made in
 * removing mode and, as the control, the same picks brought back to adding mode.  The first
 * operation's prelude puts the two picture slots back in their adding places; the second must
 * find them there, or it works on the unselected part (pixels lost, the wrong part moved).
 * Both modes must end alike, and both as the flat-bitmap model says.
 */
#include <functional>
#include <string>

#include "picture_model.h"

namespace {

using editmodel::andNot;
using editmodel::Bitmap;
using editmodel::enginePicture;
using editmodel::moved;
using editmodel::orOf;

const GeoPoint mirrorAt = {70.4, 50.7};
constexpr double mirrorAngle = 0.6;

Bitmap mirrored(const Bitmap& b) {
    refmodel::RastHeapScope heap;
    TPicture* p = refmodel::toPicture(b);
    TPicture* q = rastMirrorImageData(p, &mirrorAt, mirrorAngle, 1);
    Bitmap out = editmodel::of(q);
    if (q != p) FreeTPicture(q);
    FreeTPicture(p);
    return out;
}

bool blank(const Bitmap& b) {
    return b.count() == 0;
}

/* Every black pixel of a is black in b. */
bool within(const Bitmap& a, const Bitmap& b) {
    return blank(andNot(a, b));
}

int32_t call(int32_t code, void* handle = nullptr) {
    return RasterEdit(code, handle);
}

int32_t pickWindow(int x0, int y0, int x1, int y1) {
    aHandleWindow w = {{(double)x0, (double)y0, (double)x1, (double)y1}};
    return RasterEdit(REDIT_WINDOW, &w);
}

int32_t move(int dx, int dy) {
    aHandleMove h = {{0, 0}, {(double)dx, (double)dy}, 0};
    return RasterEdit(REDIT_MOVE, &h);
}

/* What the two operations left behind, to hold one mode against the other. */
struct Outcome {
    Bitmap picture, selection, pasted;
};

class RepeatedOps : public EngineTest {
  protected:
    const Bitmap original = refmodel::drawnBitmap(120, 160, 37);
};

TEST_F(RepeatedOps, SecondOperationFindsTheSelectionWhereTheFirstLeftIt) {
    const Bitmap O = original;
    const Bitmap w1 = editmodel::window(O, 10, 10, 89, 69);
    const Bitmap w2 = editmodel::window(O, 100, 40, 149, 99);
    const Bitmap w3 = editmodel::window(O, 30, 20, 59, 49);

    /* Picks that end in removing mode, and the selection they make. */
    struct Selection {
        const char* name;
        std::function<void()> pick;
        Bitmap selected;
    };
    const Selection selections[] = {
        {"all, then remove",
         [] {
             ASSERT_EQ(call(REDIT_ALL), 0);
             ASSERT_EQ(call(REDIT_REMOVE), 0);
         },
         O},
        {"all, then a window removed",
         [] {
             ASSERT_EQ(call(REDIT_ALL), 0);
             ASSERT_EQ(call(REDIT_REMOVE), 0);
             ASSERT_EQ(pickWindow(30, 20, 59, 49), 0);
         },
         andNot(O, w3)},
        {"two windows, then one removed",
         [] {
             ASSERT_EQ(pickWindow(10, 10, 89, 69), 0);
             ASSERT_EQ(pickWindow(100, 40, 149, 99), 0);
             ASSERT_EQ(call(REDIT_REMOVE), 0);
             ASSERT_EQ(pickWindow(30, 20, 59, 49), 0);
         },
         andNot(orOf(w1, w2), w3)},
    };

    /* Two operations; each checks the picture against the model for the selection S. */
    struct Pair {
        const char* name;
        std::function<void(const Bitmap& S, Outcome& out)> run;
    };
    const Pair pairs[] = {
        {"move, move",
         [&](const Bitmap& S, Outcome&) {
             const bool whole = S == O;
             ASSERT_EQ(move(7, -5), 0);
             const Bitmap first = moved(S, 7, -5);
             const Bitmap P1 = orOf(andNot(O, S), first);
             ASSERT_EQ(enginePicture(), P1);
             ASSERT_EQ(move(-12, 9), 0);
             if (whole) {
                 /* the select-all still stands: everything moves again */
                 EXPECT_EQ(enginePicture(), moved(P1, -12, 9));
             } else {
                 /* the first move merged its result back; the second takes its copy (the
                  * previous selection), whose pixels are black in the picture as well and so
                  * stay where they are */
                 EXPECT_EQ(editmodel::of(reditState.selPicture), moved(first, -12, 9));
                 EXPECT_EQ(enginePicture(), orOf(P1, moved(first, -12, 9)));
             }
         }},
        {"move, erase",
         [&](const Bitmap& S, Outcome&) {
             const bool whole = S == O;
             ASSERT_EQ(move(3, 4), 0);
             const Bitmap P1 = orOf(andNot(O, S), moved(S, 3, 4));
             ASSERT_EQ(enginePicture(), P1);
             ASSERT_EQ(call(REDIT_ERASE), 0);
             /* everything selected is erased; a merged copy takes nothing from the picture */
             EXPECT_EQ(enginePicture(), whole ? Bitmap(O.rows, O.columns) : P1);
             EXPECT_TRUE(blank(editmodel::of(reditState.selPicture)));
         }},
        {"mirror, cut",
         [&](const Bitmap& S, Outcome& out) {
             aHandleMirror m = {mirrorAngle, mirrorAt, 0};
             ASSERT_EQ(call(REDIT_MIRROR, &m), 0);
             const Bitmap P1 = orOf(andNot(O, S), mirrored(S));
             ASSERT_EQ(enginePicture(), P1);
             aHandleCut c = {};
             editmodel::copyName(c.fileName, "PasteBuffer");
             c.window = {0, 0, double(O.columns - 1), double(O.rows - 1)};
             ASSERT_EQ(call(REDIT_CUT, &c), 0);
             ASSERT_NE(reditState.pasteBuffer, nullptr);
             out.pasted = editmodel::of(reditState.pasteBuffer);
             EXPECT_EQ(out.pasted, mirrored(S)) << "the buffer holds the mirrored selection";
             EXPECT_EQ(enginePicture(), P1) << "a selecting pick stays in the picture";
         }},
        {"deskew, edge",
         [&](const Bitmap& S, Outcome&) {
             aHandleDeskew d = {0.1, {80, 60}};
             ASSERT_EQ(call(REDIT_DESKEW, &d), 0);
             const Bitmap rest = andNot(O, S);
             ASSERT_EQ(editmodel::of(reditState.curPicture), rest);
             const Bitmap turned = editmodel::of(reditState.selPicture);
             ASSERT_FALSE(blank(turned));
             aHandleEdge e = {1, nullptr};
             ASSERT_EQ(call(REDIT_EDGE, &e), 0);
             const Bitmap P2 = enginePicture();
             EXPECT_TRUE(within(rest, P2)) << "the unselected pixels are untouched";
             const Bitmap outline = andNot(P2, rest);
             EXPECT_FALSE(blank(outline));
             EXPECT_TRUE(within(outline, turned)) << "the outline is of the turned selection";
             EXPECT_LT(outline.count(), turned.count());
         }},
    };

    for (const Selection& sel : selections) {
        for (const Pair& pair : pairs) {
            Outcome outcomes[2];
            for (int m = 0; m < 2; m++) {
                const bool removing = m == 0;
                SCOPED_TRACE(testing::Message() << sel.name << "; " << pair.name << "; "
                                                << (removing ? "removing" : "adding"));
                RasterEditUnload();
                ASSERT_NO_FATAL_FAILURE(editmodel::putPicture(O));
                ASSERT_EQ(call(REDIT_PICK_SELECT), 0);
                ASSERT_EQ(call(REDIT_ADD), 0);
                ASSERT_NO_FATAL_FAILURE(sel.pick());
                ASSERT_EQ(reditState.selMode, REDIT_REMOVE);
                if (!removing) {
                    ASSERT_EQ(call(REDIT_ADD), 0);
                }
                Outcome& out = outcomes[m];
                ASSERT_NO_FATAL_FAILURE(pair.run(sel.selected, out));
                out.picture = enginePicture();
                out.selection = editmodel::of(reditState.selPicture);
            }
            SCOPED_TRACE(testing::Message() << sel.name << "; " << pair.name);
            EXPECT_EQ(outcomes[0].picture, outcomes[1].picture) << "removing as adding";
            EXPECT_EQ(outcomes[0].selection, outcomes[1].selection);
            EXPECT_EQ(outcomes[0].pasted, outcomes[1].pasted);
        }
    }
}

} // namespace
