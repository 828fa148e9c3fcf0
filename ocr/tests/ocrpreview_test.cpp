/* The two previews on a 528 x 201 canvas: the picture window clipped at each edge of the
 * picture, and the preview points as runs. */
#include "enginetest.h"

#include <cmath>
#include <limits>
#include <tuple>

namespace {

constexpr int32_t kCanvasW = 528, kCanvasH = 201;

class Preview : public OcrEngineTest {
  protected:
    void SetUp() override {
        OcrEngineTest::SetUp();
        runs().clear();
    }
    void TearDown() override {
        ocrSetPreviewPictures(nullptr, nullptr);
        runs().clear();
        OcrEngineTest::TearDown();
    }
};

/* An all-black picture of 200 rows and 300 columns, shown around centres near each edge with
 * size 10 (a window of 100 pixels): every canvas row of the clipped rectangle is one full run. */
TEST_F(Preview, ThePictureWindowIsClippedAtEachEdge) {
    struct Case {
        const char* name;
        int32_t cx, cy;
        int32_t x0, x1, y0, y1; /* the canvas rectangle drawn */
    };
    const Case cases[] = {
        {"inside", 150, 100, 0, 527, 0, 200},
        /* 30 pixels cut: 30 * 528 / 100 = 158 columns, 30 * 201 / 100 = 60 rows */
        {"left", 20, 100, 158, 527, 0, 200},
        {"top", 150, 20, 0, 527, 60, 200},
        {"right", 280, 100, 0, 369, 0, 200},
        {"bottom", 150, 180, 0, 527, 0, 140},
        {"top left", 20, 20, 158, 527, 60, 200},
        /* 60 columns: after the left cut the right one is taken of the narrower canvas */
        {"left and right", 20, 100, 158, 527, 0, 200},
    };
    PicturePtr black(refmodel::toPicture(Bitmap(200, 300, 1)));
    PicturePtr narrow(refmodel::toPicture(Bitmap(200, 60, 1)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool both = std::string(c.name) == "left and right";
        ocrSetPreviewPictures(both ? narrow.get() : black.get(), nullptr);
        ocrState.preview = {c.cx, c.cy, 10, 0, nullptr};
        runs().clear();
        EXPECT_EQ(ocrPreviewPicture(kCanvasW, kCanvasH, recordRun), 1);
        std::vector<Span> expected;
        int32_t x1 = both ? 158 + 370 - 10 * 370 / 100 - 1 : c.x1;
        for (int32_t y = c.y0; y <= c.y1; y++)
            expected.push_back({c.x0, x1, y});
        EXPECT_EQ(runs(), expected);
    }
}

/* The current picture is drawn first, then the selection picture, into the same rectangle. */
TEST_F(Preview, BothPicturesAreDrawnCurrentFirst) {
    Bitmap left(200, 300), right(200, 300);
    left.fillRect(100, 0, 149, 199, 1);
    right.fillRect(150, 0, 199, 199, 1);
    PicturePtr cur(refmodel::toPicture(left)), sel(refmodel::toPicture(right));
    ocrSetPreviewPictures(cur.get(), sel.get());
    ocrState.preview = {150, 100, 10, 0, nullptr};
    ocrPreviewPicture(kCanvasW, kCanvasH, recordRun);
    ASSERT_EQ(runs().size(), size_t(2 * kCanvasH));
    for (int32_t y = 0; y < kCanvasH; y++) {
        EXPECT_EQ(runs()[size_t(y)], Span(0, 263, y));
        EXPECT_EQ(runs()[size_t(kCanvasH + y)], Span(264, 527, y));
    }
}

/* Nothing is drawn without a picture or of a window wholly outside it. */
TEST_F(Preview, NothingOutsideThePicture) {
    ocrState.preview = {150, 100, 10, 0, nullptr};
    EXPECT_EQ(ocrPreviewPicture(kCanvasW, kCanvasH, recordRun), 1);
    PicturePtr black(refmodel::toPicture(Bitmap(200, 300, 1)));
    ocrSetPreviewPictures(black.get(), nullptr);
    ocrState.preview = {-200, 100, 10, 0, nullptr};
    EXPECT_EQ(ocrPreviewPicture(kCanvasW, kCanvasH, recordRun), 1);
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(rastErrorCode, 0);
}

/* Points sorted by row and column; neighbours (columns at most 1 apart) form runs drawn from one
 * column left of the first; canvas coordinates truncate toward zero. */
TEST_F(Preview, PointsAreDrawnAsRuns) {
    std::vector<OcrPoint> pts = {{53, 50}, {50, 50}, {52, 49}, {51, 50}, {40, 50}, {51, 50}};
    ocrState.preview = {50, 50, 10, int32_t(pts.size()), pts.data()};
    EXPECT_EQ(ocrPreviewPoints(kCanvasW, kCanvasH, recordRun), 1);
    /* X(x) = (x - 50) * 528 / 100 + 264, Y(y) = (y - 50) * 201 / 100 + 100 */
    EXPECT_EQ(runs(), (std::vector<Span>{
                          {273, 274, 98}, {211, 212, 100}, {263, 269, 100}, {278, 279, 100}}));
    runs().clear();
    ocrState.preview.size = 0; /* taken as 1: X(x) = (x - 50) * 528 / 10 + 264 */
    EXPECT_EQ(ocrPreviewPoints(kCanvasW, kCanvasH, recordRun), 1);
    ASSERT_EQ(runs().size(), 4u);
    EXPECT_EQ(runs()[0], Span(264 + 105 - 1, 264 + 105, 100 - 20));
    ocrState.preview = {};
}

/* Extreme centres and sizes, and points that are not numbers, draw without overflow. */
TEST_F(Preview, ExtremeStatesStayInRange) {
    PicturePtr black(refmodel::toPicture(Bitmap(40, 40, 1)));
    ocrSetPreviewPictures(black.get(), black.get());
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<OcrPoint> pts = {{std::nan(""), 3}, {inf, -inf}, {-1e300, 1e300}, {5, 5}};
    const int32_t values[] = {INT32_MIN, -1, 0, 1, INT32_MAX};
    for (int32_t cx : values)
        for (int32_t size : values) {
            SCOPED_TRACE(testing::Message() << cx << " " << size);
            ocrState.preview = {cx, cx == INT32_MIN ? INT32_MAX : -cx, size, int32_t(pts.size()),
                                pts.data()};
            EXPECT_EQ(ocrPreviewPicture(kCanvasW, kCanvasH, recordRun), 1);
            EXPECT_EQ(ocrPreviewPoints(kCanvasW, kCanvasH, recordRun), 1);
            EXPECT_EQ(ocrPreviewPoints(INT32_MAX, INT32_MAX, recordRun), 1);
        }
    ocrState.preview = {};
}

/* During a character's verification the preview holds its centre, size and points, and both
 * callbacks draw; afterwards the points are gone. */
TEST_F(Preview, TheVerificationShowsTheCharacter) {
    openGlyphSet();
    Bitmap b(64, 64);
    drawGlyphAt(b, GLYPH_T, 20, 10);
    PicturePtr shown(refmodel::toPicture(b));
    ocrSetPreviewPictures(shown.get(), nullptr);
    static std::vector<OcrPoint> seen;
    static OcrPreview state;
    seen.clear();
    ConvertArgs a;
    a.recogthresh = 100;
    a.verify = [](int, char*, int, double*, double*, int, PreviewDrawFunc d1, PreviewDrawFunc d2,
                  int*) {
        state = ocrState.preview;
        seen.assign(state.points, state.points + state.numPoints);
        d1(kCanvasW, kCanvasH, recordRun);
        d2(kCanvasW, kCanvasH, recordRun);
        return 1;
    };
    ASSERT_EQ(convert(b, a), 1);
    EXPECT_EQ(state.centreX, 20 + 5);
    EXPECT_EQ(state.centreY, 10 + 9);
    EXPECT_EQ(state.size, kGlyphHeight - 1);
    EXPECT_EQ(long(seen.size()), b.count());
    EXPECT_FALSE(runs().empty());
    EXPECT_EQ(ocrState.preview.points, nullptr);
}

} // namespace
