/*
 * selection_fixture.h - an engine with a small drawing made of named features, a view of the
 * whole picture drawn 1:1 through recording callbacks, and readers of the picture (through
 * REDIT_READ_ROW_BITS) and of the selection (in its adding place) as flat bitmaps.
 */
#ifndef ZELRAST_REDIT_TESTS_SELECTION_FIXTURE_H
#define ZELRAST_REDIT_TESTS_SELECTION_FIXTURE_H

#include <initializer_list>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "refmodel.h"

namespace seltest {

using refmodel::Bitmap;

constexpr int kRows = 48, kCols = 64;
constexpr int32_t kFg = 3, kBg = 7, kHl = 5;

/* The drawing, one bitmap per feature:
 *   h       a long horizontal line, row 10, columns 4..58
 *   seg     a short line inside the crossing rectangle, row 3, columns 38..42
 *   box     a 5 x 5 block, columns 8..12, rows 20..24
 *   square  a 10 x 10 block at columns 20..29, rows 28..37 with three white holes
 *   specks  two single pixels and a 2 x 2 block (speckles up to size 1)
 *   v       a vertical line, column 60, rows 18..40 */
struct Drawing {
    Bitmap h, seg, box, square, holes, specks, v, all;
    Drawing() {
        for (Bitmap* b : {&h, &seg, &box, &square, &holes, &specks, &v, &all})
            *b = Bitmap(kRows, kCols);
        h.fillRect(4, 10, 58, 10, 1);
        seg.fillRect(38, 3, 42, 3, 1);
        box.fillRect(8, 20, 12, 24, 1);
        square.fillRect(20, 28, 29, 37, 1);
        holes.set(24, 32, 1);
        holes.set(26, 34, 1);
        holes.set(27, 34, 1);
        for (size_t i = 0; i < square.px.size(); i++)
            square.px[i] &= !holes.px[i];
        specks.set(40, 26, 1);
        specks.set(44, 30, 1);
        specks.fillRect(48, 36, 49, 37, 1);
        v.fillRect(60, 18, 60, 40, 1);
        all = unite({&h, &seg, &box, &square, &specks, &v});
    }
    static Bitmap unite(std::initializer_list<const Bitmap*> parts) {
        Bitmap out((*parts.begin())->rows, (*parts.begin())->columns);
        for (const Bitmap* p : parts)
            for (size_t i = 0; i < out.px.size(); i++)
                out.px[i] |= p->px[i];
        return out;
    }
    static Bitmap minus(const Bitmap& a, const Bitmap& b) {
        Bitmap out = a;
        for (size_t i = 0; i < out.px.size(); i++)
            out.px[i] &= !b.px[i];
        return out;
    }
};

/* Equal bitmaps, or the pixels that differ (at most a few, with the counts). */
inline testing::AssertionResult sameBitmap(const Bitmap& got, const Bitmap& want) {
    if (got == want) return testing::AssertionSuccess();
    testing::AssertionResult r = testing::AssertionFailure();
    r << got.count() << " black pixels, expected " << want.count() << "; differ at";
    int shown = 0;
    for (int y = 0; y < want.rows && shown < 8; y++)
        for (int x = 0; x < want.columns && shown < 8; x++)
            if (got.get(x, y) != want.get(x, y)) {
                r << " (" << x << "," << y << ")=" << got.get(x, y);
                shown++;
            }
    return r;
}

/* Everything the plug-in's callbacks saw: "C a b" colour, "S x0 x1 y" span. */
inline std::vector<std::string> events;

inline int recordColour(int32_t a, int32_t b) {
    events.push_back("C " + std::to_string(a) + " " + std::to_string(b));
    return 0;
}

inline void recordSpan(int32_t x0, int32_t x1, int32_t y) {
    events.push_back("S " + std::to_string(x0) + " " + std::to_string(x1) + " " +
                     std::to_string(y));
}

/* The spans a 1:1 view shows of a bitmap, row by row. */
inline std::vector<std::string> spansOf(const Bitmap& b) {
    std::vector<std::string> out;
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns;) {
            if (!b.get(x, y)) {
                x++;
                continue;
            }
            int s = x;
            while (x < b.columns && b.get(x, y))
                x++;
            out.push_back("S " + std::to_string(s) + " " + std::to_string(x - 1) + " " +
                          std::to_string(y));
        }
    return out;
}

/* A new picture of the bitmap's size holding its pixels. */
inline void load(const Bitmap& b) {
    aHandleCreate c = {double(b.columns), double(b.rows), 300, 300};
    ASSERT_EQ(RasterEdit(REDIT_CREATE, &c), 0);
    std::vector<uint32_t> words((b.columns + 31) / 32);
    for (int y = 0; y < b.rows; y++) {
        words = refmodel::rowWords(b, y);
        aHandleRowBits h = {y, words.data()};
        ASSERT_EQ(RasterEdit(REDIT_WRITE_ROW_BITS, &h), 0);
    }
}

/* curPicture read back through REDIT_READ_ROW_BITS. */
inline Bitmap readPicture() {
    TPicture* p = reditState.curPicture;
    Bitmap b((int)rastGetImageHeight(p), (int)rastGetImageWidth(p));
    std::vector<uint32_t> words((b.columns + 31) / 32);
    for (int y = 0; y < b.rows; y++) {
        aHandleRowBits h = {y, words.data()};
        EXPECT_EQ(RasterEdit(REDIT_READ_ROW_BITS, &h), 0);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words.data());
        for (int x = 0; x < b.columns; x++)
            b.set(x, y, (bytes[x / 8] >> (7 - x % 8)) & 1);
    }
    return b;
}

/* Picking in removing mode keeps the two pictures in each other's places. */
inline bool exchanged() {
    return reditState.pickMode && reditState.selMode == REDIT_REMOVE;
}

/* The unselected pixels and the selection, each where it lives in adding mode. */
inline Bitmap rest() {
    return exchanged() ? refmodel::fromPicture(reditState.selPicture) : readPicture();
}
inline Bitmap selection() {
    return refmodel::fromPicture(exchanged() ? reditState.curPicture : reditState.selPicture);
}

inline void startPicking(int32_t mode = REDIT_PICK_SELECT) {
    ASSERT_EQ(RasterEdit(mode, nullptr), 0);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
}
inline int32_t window(double x0, double y0, double x1, double y1, int32_t code = REDIT_WINDOW) {
    aHandleWindow w = {{x0, y0, x1, y1}};
    return RasterEdit(code, &w);
}
inline int32_t polygon(int32_t code, std::vector<GeoPoint> points) {
    aHandlePolygon p = {{{0, 0, 0, 0}, (int32_t)points.size(), 1, points.data()}};
    return RasterEdit(code, &p);
}
inline int32_t call(int32_t code) {
    return RasterEdit(code, nullptr);
}

/* Layer 0, visible, holding the picture, with the recording callbacks, the colours
 * kFg, kBg, kHl and a 1:1 view of the whole picture. */
inline void startEngine(const Bitmap& picture) {
    aHandleCurRastLayer layer = {0};
    ASSERT_EQ(RasterEdit(REDIT_SET_CUR_RAST_LAYER, &layer), 0);
    aHandleLayerVisible visible = {1, 0};
    ASSERT_EQ(RasterEdit(REDIT_SET_LAYER_VISIBLE, &visible), 0);
    ASSERT_NO_FATAL_FAILURE(load(picture));
    aHandleFunction f = {};
    f.span = recordSpan;
    ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &f), 0);
    aHandleColor c = {kFg, kBg, kHl, recordColour};
    ASSERT_EQ(RasterEdit(REDIT_COLOR, &c), 0);
    const double w = picture.columns, h = picture.rows;
    aHandleZoom z = {{0, 0, w, h}, picture.rows, picture.columns, 0, 0};
    ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
    aHandleLayerZoom lz = {{0, 0, w, h}, picture.rows, picture.columns, 0, 0, 0};
    ASSERT_EQ(RasterEdit(REDIT_LAYER_ZOOM, &lz), 0);
    events.clear();
}

class SelectionTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startEngine(drawing.all));
    }

    Drawing drawing;
};

} // namespace seltest

#endif
