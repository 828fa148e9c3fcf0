/*
 * Line selection on synthetic strokes.
 */
#include "selref.h"

#include "rastdraw.h"
#include "selband.h"

using namespace refmodel;
using namespace selref;

namespace {

struct LinePick {
    int result;
    int32_t x1, y1, x2, y2;
    int16_t width;
    Bitmap selection;
};

LinePick pickLine(const Bitmap& b, int x1, int y1, int x2, int y2, int type = 0, int mode = 0,
                  int width = 0) {
    PicturePtr src(toPicture(b)), sel = whitePicture(b.rows, b.columns);
    LinePick p{};
    p.result = SelectLineTPicture(src.get(), sel.get(), x1, y1, x2, y2, type, mode, width, &p.x1,
                                  &p.y1, &p.x2, &p.y2, &p.width);
    p.selection = fromPicture(sel.get());
    EXPECT_TRUE(samePixels(src.get(), b));
    return p;
}

TEST(LineSelection, VerticalStroke) {
    RastHeapScope heap;
    Bitmap b(400, 300);
    b.fillRect(100, 100, 104, 300, 1);
    const LinePick p = pickLine(b, 102, 100, 102, 300);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.width, 6);
    EXPECT_EQ(p.y1, 103);
    EXPECT_EQ(p.y2, 297);
    EXPECT_EQ(p.x1, 102);
    EXPECT_TRUE(p.selection == b);
}

} // namespace
namespace {
long long countOutside(const Bitmap& sel, const Bitmap& ref) {
    long long n = 0;
    for (int y = 0; y < sel.rows; y++)
        for (int x = 0; x < sel.columns; x++)
            n += sel.get(x, y) && !ref.get(x, y);
    return n;
}
TEST(Explore, Scenarios) {
    RastHeapScope heap;
    {
        Bitmap b(300, 400);
        b.fillRect(100, 100, 300, 104, 1);
        LinePick p = pickLine(b, 100, 102, 300, 102);
        printf("horiz: r=%d (%d,%d)-(%d,%d) w=%d same=%d\n", p.result, p.x1, p.y1, p.x2, p.y2,
               p.width, p.selection == b);
    }
    {
        Bitmap b(400, 400), line(400, 400);
        line.fillRect(100, 50, 104, 350, 1);
        b = line;
        b.fillRect(20, 200, 380, 204, 1);
        LinePick p = pickLine(b, 102, 50, 102, 350);
        Bitmap miss = line;
        long long missing = 0;
        for (int y = 0; y < 400; y++)
            for (int x = 0; x < 400; x++)
                missing += line.get(x, y) && !p.selection.get(x, y);
        printf("cross: r=%d (%d,%d)-(%d,%d) w=%d outside=%lld missing=%lld\n", p.result, p.x1, p.y1,
               p.x2, p.y2, p.width, countOutside(p.selection, line), missing);
    }
    {
        Bitmap b(400, 400), line(400, 400);
        line.fillRect(100, 50, 104, 350, 1);
        b = line;
        b.fillRect(100, 200, 380, 204, 1);
        LinePick p = pickLine(b, 102, 50, 102, 350);
        long long missing = 0;
        for (int y = 0; y < 400; y++)
            for (int x = 0; x < 400; x++)
                missing += line.get(x, y) && !p.selection.get(x, y);
        printf("T: r=%d (%d,%d)-(%d,%d) w=%d outside=%lld missing=%lld\n", p.result, p.x1, p.y1,
               p.x2, p.y2, p.width, countOutside(p.selection, line), missing);
        for (int y = 196; y < 210; y++) {
            for (int x = 95; x < 112; x++)
                putchar(p.selection.get(x, y) ? '#' : b.get(x, y) ? '+' : '.');
            putchar('\n');
        }
    }
    {
        Bitmap b(400, 400), line(400, 400);
        for (int y = 40; y <= 360; y++)
            line.fillRect(100 + (y - 40) / 4, y, 104 + (y - 40) / 4, y, 1);
        b = line;
        b.drawLine(0, 150, 399, 250, 1);
        b.drawLine(0, 151, 399, 251, 1);
        b.drawLine(0, 152, 399, 252, 1);
        b.fillRect(0, 300, 399, 303, 1);
        b.drawLine(50, 100, 300, 300, 1);
        b.drawLine(51, 100, 301, 300, 1);
        LinePick p = pickLine(b, 102, 40, 182, 360);
        long long missing = 0;
        for (int y = 0; y < 400; y++)
            for (int x = 0; x < 400; x++)
                missing += line.get(x, y) && !p.selection.get(x, y);
        for (int y = 0; y < 400; y++)
            for (int x = 0; x < 400; x++)
                if (p.selection.get(x, y) && !line.get(x, y)) printf("out %d %d\n", x, y);
        for (int y = 140; y < 170; y++) {
            for (int x = 120; x < 160; x++)
                putchar(p.selection.get(x, y) ? (line.get(x, y) ? '#' : 'X')
                        : line.get(x, y)      ? 'o'
                        : b.get(x, y)         ? '+'
                                              : '.');
            putchar('\n');
        }
        printf("three: r=%d (%d,%d)-(%d,%d) w=%d outside=%lld missing=%lld\n", p.result, p.x1, p.y1,
               p.x2, p.y2, p.width, countOutside(p.selection, line), missing);
    }
    {
        Bitmap b(400, 400);
        PicturePtr pic = whitePicture(400, 400);
        DrawCircleTPicture(pic.get(), 200, 200, 100, 5, 1);
        b = fromPicture(pic.get());
        PicturePtr src(toPicture(b)), sel = whitePicture(400, 400);
        int32_t x, y;
        int16_t r, w;
        int res = SelectCircleTPicture(src.get(), sel.get(), 200, 200, 100, 0, 0, &x, &y, &r, &w);
        Bitmap s = fromPicture(sel.get());
        long long missing = 0;
        for (int yy = 0; yy < 400; yy++)
            for (int xx = 0; xx < 400; xx++)
                missing += b.get(xx, yy) && !s.get(xx, yy);
        printf("circle: r=%d (%d,%d) R=%d w=%d outside=%lld missing=%lld of %lld\n", res, x, y, r,
               w, countOutside(s, b), missing, b.count());
    }
    {
        PicturePtr pic = whitePicture(400, 400);
        DrawArcTPicture(pic.get(), 200, 200, 100, 5, 0.3, 2.5, 1);
        Bitmap b = fromPicture(pic.get());
        PicturePtr src(toPicture(b)), sel = whitePicture(400, 400);
        GeoArc arc = {200, 200, 100, 0.3, 2.5};
        int32_t pts[3][2];
        ArcThreePoints(&arc, &pts[0][0], &pts[0][1], &pts[1][0], &pts[1][1], &pts[2][0],
                       &pts[2][1]);
        int32_t cw[3][2] = {{pts[2][0], pts[2][1]}, {pts[1][0], pts[1][1]}, {pts[0][0], pts[0][1]}};
        int32_t f[3][2];
        int16_t w;
        int res = SelectArcTPicture(src.get(), sel.get(), cw, 0, 0, 0, f, &w);
        Bitmap s = fromPicture(sel.get());
        long long missing = 0;
        for (int yy = 0; yy < 400; yy++)
            for (int xx = 0; xx < 400; xx++)
                missing += b.get(xx, yy) && !s.get(xx, yy);
        printf("arc: r=%d (%d,%d) (%d,%d) (%d,%d) w=%d outside=%lld missing=%lld of %lld; given "
               "(%d,%d)..(%d,%d)\n",
               res, f[0][0], f[0][1], f[1][0], f[1][1], f[2][0], f[2][1], w, countOutside(s, b),
               missing, b.count(), pts[0][0], pts[0][1], pts[2][0], pts[2][1]);
    }
}
} // namespace
