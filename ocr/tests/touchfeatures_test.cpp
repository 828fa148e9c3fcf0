/* Column features of character images. */
#include "touchtest.h"

namespace {

using TouchFeatureTest = OcrTest;

TEST_F(TouchFeatureTest, FrameCountAndStep) {
    struct Case {
        int width, height, count;
    } cases[] = {
        {10, 10, 18}, {70, 70, 18}, {1, 70, 2},  {200, 1, 100}, {35, 70, 10},
        {5, 8, 12},   {3, 32, 4},   {13, 32, 9}, {200, 70, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        CharImagePtr im = blankImage(c.width, c.height);
        fillBox(im.get(), 0, 0, c.width - 1, c.height - 1);
        FeaturesPtr p = features(*im);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->count, c.count);
        EXPECT_EQ(p->stepsize, double(c.width) / c.count);
    }
}

TEST_F(TouchFeatureTest, SizesOutsideTheImageAreRefused) {
    const int sizes[][2] = {{0, 10}, {10, 0}, {201, 10}, {10, 71}, {-1, 5}, {5, -70}};
    for (const auto& s : sizes) {
        CharImagePtr im = blankImage(s[0], s[1]);
        EXPECT_EQ(refMakeFeatures(im.get()), nullptr) << s[0] << " x " << s[1];
    }
    EXPECT_EQ(refMakeFeatures(nullptr), nullptr);
}

/* One column drawn in an image one column wide: its first frame describes it. */
TEST_F(TouchFeatureTest, OneColumn) {
    struct Case {
        const char* what;
        int height;
        std::vector<int> rows;
        double min, max, rho, md;
    } cases[] = {
        {"a solid stroke", 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 1, 1, 0},
        {"two strokes, white between", 11, {0, 1, 2, 8, 9, 10}, 0, 1, 6.0 / 11, 0.6},
        {"ink in the middle of the height", 20, {5, 6, 7, 8, 9}, 0, 0.5, 1, 0},
        {"one pixel", 20, {4}, 0, 0.2, 1, 0.5},
        {"the middle row rounds half away from zero", 20, {0, 1, 5}, 0, 1, 0.5, 0.8},
        {"an empty column", 20, {}, 1, 0, 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharImagePtr im = blankImage(1, c.height);
        for (int r : c.rows)
            setPixel(im.get(), 0, r);
        FeaturesPtr p = features(*im);
        ASSERT_TRUE(p);
        const RefFrame& f = p->frames[0];
        EXPECT_DOUBLE_EQ(f.min, c.min);
        EXPECT_DOUBLE_EQ(f.max, c.max);
        EXPECT_DOUBLE_EQ(f.rho, c.rho);
        EXPECT_DOUBLE_EQ(f.md, c.md);
    }
}

/* An empty column inside an image: its frame reads as no ink at all. */
TEST_F(TouchFeatureTest, EmptyColumnInsideAnImage) {
    CharImagePtr im = blankImage(30, 10);
    fillBox(im.get(), 0, 0, 2, 9);
    fillBox(im.get(), 27, 2, 29, 9);
    FeaturesPtr p = features(*im);
    ASSERT_EQ(p->count, 50);
    const RefFrame& gap = p->frames[25]; /* column 15 */
    EXPECT_EQ(gap.min, 1);
    EXPECT_EQ(gap.max, 0);
    EXPECT_EQ(gap.rho, 0);
    EXPECT_EQ(gap.md, 0.5);
    const RefFrame& right = p->frames[49]; /* column 29: ink below the top row */
    EXPECT_DOUBLE_EQ(right.max, 0.8);
    EXPECT_DOUBLE_EQ(right.min, 0);
}

/* With width 10 and height 20 every frame is one column.  The lower edge's slope is a
 * quarter per neighbour it rises or falls to, or all the way when the neighbours differ by
 * more than a quarter of the height; the upper edge of the image turned upside down has the
 * opposite slopes. */
TEST_F(TouchFeatureTest, EdgeSlopes) {
    const int bottom[10] = {10, 10, 11, 12, 12, 9, 3, 3, 3, 19};
    const double ls[10] = {0.5, 0.75, 1, 0.75, 0.25, 0, 0, 0.5, 1, 0.75};
    CharImagePtr im = blankImage(10, 20), flipped = blankImage(10, 20);
    for (int c = 0; c < 10; c++) {
        fillBox(im.get(), c, 0, c, bottom[c]);
        fillBox(flipped.get(), c, 19 - bottom[c], c, 19);
    }
    FeaturesPtr p = features(*im), q = features(*flipped);
    ASSERT_EQ(p->count, 10);
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p->frames[i].ls, ls[i]);
        EXPECT_EQ(p->frames[i].us, 0.5);
        EXPECT_EQ(q->frames[i].us, 1 - ls[i]);
        EXPECT_EQ(q->frames[i].ls, 0.5);
    }
}

/* Only the columns and rows in use are read: what lies beyond them in the buffer (another
 * character's pixels) changes nothing. */
TEST_F(TouchFeatureTest, PixelsBeyondTheSizeAreIgnored) {
    CharImagePtr clean = blankImage(1, 40), stale = blankImage(1, 40);
    fillBox(clean.get(), 0, 5, 0, 30);
    fillBox(stale.get(), 0, 5, 0, 30);
    fillBox(stale.get(), 1, 0, 199, 69);
    fillBox(stale.get(), 0, 40, 0, 69);
    FeaturesPtr a = features(*clean), b = features(*stale);
    ASSERT_EQ(a->count, 2);
    EXPECT_TRUE(sameFeatures(*a, *b));
}

TEST_F(TouchFeatureTest, ClassNameIsCutTo15Characters) {
    CharImagePtr im = blankImage(4, 4);
    std::memset(im->className, 'x', sizeof im->className); /* no closing zero */
    FeaturesPtr p = features(*im);
    EXPECT_STREQ(p->className, "xxxxxxxxxxxxxxx");
}

} // namespace
