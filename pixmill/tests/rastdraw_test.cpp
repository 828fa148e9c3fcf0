/*
 * Drawing entries of the rast interface: argument tests, conversions, widths, round ends.
 */
#include "rastdraw.h"
#include "refmodel.h"

#include <numbers>
#include <cmath>
#include <functional>
#include <memory>

using refmodel::Bitmap;
using refmodel::ErrorLog;
using refmodel::PicturePtr;
using refmodel::RastHeapScope;
using refmodel::whitePicture;

namespace {

Bitmap pixels(const PicturePtr& p) {
    return refmodel::fromPicture(p.get());
}

/* The pixels a rasteriser call alone draws on a fresh white picture of the given size. */
Bitmap drawn(int rows, int columns, const std::function<int(TPicture*)>& draw) {
    PicturePtr p = whitePicture(rows, columns);
    EXPECT_EQ(draw(p.get()), 1);
    return pixels(p);
}

} // namespace

TEST(RastDrawEntries, ArgumentsAreTestedPictureRecordContext) {
    RastHeapScope heap;
    PicturePtr pic = whitePicture(40, 40);
    TPicture* p = pic.get();
    // The first member is the drawing colour and the last the line width, here a thin black pen.
    const RastGC gc = {1, 0, 1};
    GeoPoint pts[4] = {{1, 1}, {9, 1}, {9, 9}, {1, 1}};
    GeoPolyline pl = {{0, 0, 0, 0}, 4, 0, pts};
    const GeoPoint pt = {3, 3};
    const GeoLine ln = {1, 1, 8, 8};
    const GeoCircle ci = {10, 10, 4};
    const GeoArc ar = {10, 10, 4, 0, 1};
    const GeoExtents ex = {1, 1, 8, 8};
    // Left zeroed, because no step in this test gets past the argument checks.
    const GeoEllipse el = {};
    using Entry = std::function<int(TPicture*, bool record, const RastGC*)>;
    // Each call turns record = false into a null pointer, so one table of steps can drive entries
    // with different record types.
    struct {
        const char* name;
        Entry call;
    } entries[] = {
        {"rastPoint",
         [&](TPicture* q, bool r, const RastGC* g) { return rastPoint(q, r ? &pt : nullptr, g); }},
        {"rastLine",
         [&](TPicture* q, bool r, const RastGC* g) { return rastLine(q, r ? &ln : nullptr, g); }},
        {"rastDrawPline", [&](TPicture* q, bool r,
                              const RastGC* g) { return rastDrawPline(q, r ? &pl : nullptr, g); }},
        {"rastDrawPolygon",
         [&](TPicture* q, bool r, const RastGC* g) {
             return rastDrawPolygon(q, r ? &pl : nullptr, g);
         }},
        {"rastDrawMline", [&](TPicture* q, bool r,
                              const RastGC* g) { return rastDrawMline(q, r ? &pl : nullptr, g); }},
        {"rastDrawArc", [&](TPicture* q, bool r,
                            const RastGC* g) { return rastDrawArc(q, r ? &ar : nullptr, g); }},
        {"rastDrawCircle",
         [&](TPicture* q, bool r, const RastGC* g) {
             return rastDrawCircle(q, r ? &ci : nullptr, g);
         }},
        {"rastDrawFilledCircle",
         [&](TPicture* q, bool r, const RastGC* g) {
             return rastDrawFilledCircle(q, r ? &ci : nullptr, g);
         }},
        {"rastDrawRectangle",
         [&](TPicture* q, bool r, const RastGC* g) {
             return rastDrawRectangle(q, r ? &ex : nullptr, g);
         }},
        {"rastDrawFilledRectangle",
         [&](TPicture* q, bool r, const RastGC* g) {
             return rastDrawFilledRectangle(q, r ? &ex : nullptr, g);
         }},
        {"rastDrawFilledPolygon",
         [&](TPicture* q, bool r, const RastGC* g) {
             return rastDrawFilledPolygon(q, r ? &pl : nullptr, g);
         }},
        {"rastDrawFilledPolygon",
         [&](TPicture* q, bool r, const RastGC* g) {
             // The double variant reports itself under the integer variant's name, so the log does
             // not tell which of the two was called.
             return rastDrawFilledPolygonDbl(q, r ? &pl : nullptr, g);
         }},
        {"rastDrawEllipse",
         [&](TPicture* q, bool r, const RastGC* g) {
             return rastDrawEllipse(q, r ? &el : nullptr, g);
         }},
        {"rastDrawFilledEllipse",
         [&](TPicture* q, bool r, const RastGC* g) {
             return rastDrawFilledEllipse(q, r ? &el : nullptr, g);
         }},
        {"rastDrawEllipticatArc",
         [&](TPicture* q, bool r, const RastGC* g) {
             return rastDrawEllipticalArc(q, r ? &el : nullptr, g);
         }},
    };
    for (auto& e : entries) {
        SCOPED_TRACE(e.name);
        // Each step supplies one argument more, and the first one missing decides the code:
        // picture, then record, then graphics context. The first step has all three missing and
        // must report the picture.
        struct {
            TPicture* picture;
            bool record;
            const RastGC* gc;
            int32_t code;
        } steps[] = {{nullptr, false, nullptr, RAST_ERR_IMAGE},
                     {p, false, nullptr, RAST_ERR_NULL},
                     {p, true, nullptr, RAST_ERR_GC}};
        for (auto& s : steps) {
            ErrorLog log;
            EXPECT_EQ(e.call(s.picture, s.record, s.gc), 0);
            EXPECT_EQ(rastGetError(), s.code);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.last().name, e.name);
        }
    }
    EXPECT_EQ(pixels(pic).count(), 0);

    ErrorLog log;
    // Takes its centre as plain numbers, so there is no record to test and only the picture and
    // the context can be missing.
    EXPECT_EQ(DrawRoundEnds(nullptr, 1, 1, &gc), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_IMAGE);
    EXPECT_EQ(DrawRoundEnds(p, 1, 1, nullptr), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_GC);
    EXPECT_EQ(log.last().name, "DrawRoundEnds");
}

TEST(RastDrawEntries, EllipsesAreNotProvided) {
    PicturePtr p = whitePicture(20, 20);
    const RastGC gc = {1, 0, 1};
    // A complete record, so that the argument tests pass and the refusal really comes from the
    // missing support.
    const GeoEllipse el = {10, 10, 5, 3, 0, {}, 0, 1, {}, {}};
    struct {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"rastDrawEllipse", [&] { return rastDrawEllipse(p.get(), &el, &gc); }},
        {"rastDrawFilledEllipse", [&] { return rastDrawFilledEllipse(p.get(), &el, &gc); }},
        {"rastDrawEllipticalArc", [&] { return rastDrawEllipticalArc(p.get(), &el, &gc); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog log;
        // Refused with its own error code and under its own name, while the picture stays white. A
        // caller can tell this from a bad argument by the code.
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(rastGetError(), RAST_ERR_UNSUPPORTED);
        EXPECT_EQ(log.last().name, c.name);
    }
    EXPECT_EQ(pixels(p).count(), 0);
}

TEST(RastDrawEntries, WidthDecidesThinOrWideAndIsCappedAtTheSmallerSide) {
    const GeoLine diagonal = {2.0, 3.0, 30.0, 17.0};
    // Width 0 draws the same as width 1, the thin line.
    for (int32_t width : {0, 1}) {
        SCOPED_TRACE(width);
        const RastGC gc = {1, 0, width};
        PicturePtr p = whitePicture(40, 50);
        ASSERT_EQ(rastLine(p.get(), &diagonal, &gc), 1);
        EXPECT_EQ(pixels(p), drawn(40, 50, [](TPicture* q) {
                      return DrawThinLineTPicture(q, 2, 3, 30, 17, 1);
                  }));
    }
    // Width 100 on a 30 x 60 picture draws as width 30; -3 reads as a huge unsigned width.
    for (int32_t width : {100, 30, -3}) {
        SCOPED_TRACE(width);
        const RastGC gc = {1, 0, width};
        // A level line, whose wide form is a flat body with a disc at each end. The discs have
        // radius (30 - 1) / 2 = 14, from the capped width and not from the 100 that was asked for.
        const GeoLine across = {5.0, 15.0, 50.0, 15.0};
        PicturePtr p = whitePicture(30, 60);
        ASSERT_EQ(rastLine(p.get(), &across, &gc), 1);
        EXPECT_EQ(pixels(p), drawn(30, 60, [](TPicture* q) {
                      return DrawFilledCircleTPicture(q, 5, 15, 14, 1) &&
                             DrawFatLineTPicture(q, 5, 15, 50, 15, 30, 1) &&
                             DrawFilledCircleTPicture(q, 50, 15, 14, 1);
                  }));
    }
}

TEST(RastDrawEntries, LineCoordinatesTruncateThinAndRoundWide) {
    // The thin line cuts the fractions off and covers columns 2..8 of row 3. The wide one rounds
    // 2.7 to 3 and 8.9 to 9, and with width 3 covers columns 3..9 of rows 2..4. Both expectations
    // are plain rectangles because width 3 has no round ends.
    const GeoLine line = {2.7, 3.2, 8.9, 3.2};
    const RastGC thin = {1, 0, 1}, wide = {1, 0, 3};
    PicturePtr p = whitePicture(12, 12);
    ASSERT_EQ(rastLine(p.get(), &line, &thin), 1);
    EXPECT_EQ(pixels(p),
              drawn(12, 12, [](TPicture* q) { return FillRectangleTPicture(q, 2, 3, 8, 3, 1); }));
    p = whitePicture(12, 12);
    ASSERT_EQ(rastLine(p.get(), &line, &wide), 1);
    EXPECT_EQ(pixels(p),
              drawn(12, 12, [](TPicture* q) { return FillRectangleTPicture(q, 3, 2, 9, 4, 1); }));

    // Both ends on one pixel: a dot, which is a disc of radius w/2 when wide.
    const GeoLine dot = {6.2, 6.4, 6.3, 6.1};
    const RastGC w4 = {1, 0, 4};
    p = whitePicture(12, 12);
    ASSERT_EQ(rastLine(p.get(), &dot, &w4), 1);
    // Width 4 gives radius 2, which is 21 pixels. A longer line of this width would have no discs
    // at its ends, so the dot needs its own rule.
    EXPECT_EQ(pixels(p).count(), 21);
    p = whitePicture(12, 12);
    ASSERT_EQ(rastLine(p.get(), &dot, &thin), 1);
    EXPECT_EQ(pixels(p).count(), 1);
}

TEST(RastDrawEntries, RoundEndRadiusFollowsTheWidth) {
    // Discs start at width 5, with radius (width - 1) / 2 in whole numbers: 5 and 6 give 2, 7 and
    // 8 give 3. A negative count marks the cases that are compared with disc3.
    struct {
        int32_t width;
        long long pixels; /* 0: no disc; 21: radius 2; radius 3 otherwise */
    } cases[] = {{1, 0}, {4, 0}, {5, 21}, {6, 21}, {7, -3}, {8, -3}};
    // Counted from the rasteriser, so that the table needs no pixel total for radius 3.
    const long long disc3 = drawn(20, 20, [](TPicture* q) {
                                return DrawFilledCircleTPicture(q, 10, 10, 3, 1);
                            }).count();
    for (auto& c : cases) {
        SCOPED_TRACE(c.width);
        const RastGC gc = {1, 0, c.width};
        PicturePtr p = whitePicture(20, 20);
        ASSERT_EQ(DrawRoundEnds(p.get(), 10, 10, &gc), 1);
        EXPECT_EQ(pixels(p).count(), c.pixels < 0 ? disc3 : c.pixels);
    }
    // A negative width is an effective width of the picture's smaller side, not a huge disc.
    const RastGC negative = {1, 0, -3};
    PicturePtr p = whitePicture(20, 24);
    // The smaller side is 20, so the width becomes 20 and the radius (20 - 1) / 2 = 9.
    ASSERT_EQ(DrawRoundEnds(p.get(), 10, 10, &negative), 1);
    EXPECT_EQ(pixels(p),
              drawn(20, 24, [](TPicture* q) { return DrawFilledCircleTPicture(q, 10, 10, 9, 1); }));
}

TEST(RastDrawEntries, PointIsAPixelOrADisc) {
    const RastGC thin = {1, 0, 1}, wide = {1, 0, 6};
    // The first point truncates to pixel (4, 7). The second has x = -1.5 and stays outside the
    // picture after truncation.
    const GeoPoint inside = {4.9, 7.99}, outside = {-0.5 - 1, 3.0};
    PicturePtr p = whitePicture(20, 20);
    ASSERT_EQ(rastPoint(p.get(), &inside, &thin), 1);
    // A point outside is no error: the call answers 1, and the count below shows that it added no
    // pixel.
    ASSERT_EQ(rastPoint(p.get(), &outside, &thin), 1);
    Bitmap b = pixels(p);
    EXPECT_EQ(b.count(), 1);
    EXPECT_EQ(b.get(4, 7), 1);
    p = whitePicture(20, 20);
    // The centre is truncated even when wide, unlike the ends of a wide line: 4.9 becomes 4, not
    // 5. The radius is 6 / 2 = 3.
    ASSERT_EQ(rastPoint(p.get(), &inside, &wide), 1);
    EXPECT_EQ(pixels(p),
              drawn(20, 20, [](TPicture* q) { return DrawFilledCircleTPicture(q, 4, 7, 3, 1); }));
}

TEST(RastDrawEntries, PolylinesPolygonsAndSegmentPairs) {
    GeoPoint v[] = {{2, 2}, {30, 2}, {30, 20}, {2, 20}};
    const RastGC thin = {1, 0, 1};
    // Builds the expected outline: three sides for the open path, and a fourth between the first
    // and the last vertex when it is closed.
    auto thinPath = [](TPicture* q, bool closed) {
        return DrawThinLineTPicture(q, 2, 2, 30, 2, 1) &&
               DrawThinLineTPicture(q, 30, 2, 30, 20, 1) &&
               DrawThinLineTPicture(q, 30, 20, 2, 20, 1) &&
               (!closed || DrawThinLineTPicture(q, 2, 2, 2, 20, 1));
    };
    // The flag in the record is 0, so no side joins the last vertex to the first.
    GeoPolyline open = {{0, 0, 0, 0}, 4, 0, v};
    PicturePtr p = whitePicture(24, 34);
    ASSERT_EQ(rastDrawPline(p.get(), &open, &thin), 1);
    EXPECT_EQ(pixels(p), drawn(24, 34, [&](TPicture* q) { return thinPath(q, false); }));

    p = whitePicture(24, 34);
    // Has to come after the open polyline above, because this call sets the closed flag in the
    // caller's own record.
    ASSERT_EQ(rastDrawPolygon(p.get(), &open, &thin), 1);
    EXPECT_EQ(open.closed, 1) << "the caller's flag stays set";
    EXPECT_EQ(pixels(p), drawn(24, 34, [&](TPicture* q) { return thinPath(q, true); }));

    // Wide: a disc at every vertex, flat wide segments between them.
    const RastGC wide = {1, 0, 7};
    // Uses the first three vertices only, which gives two wide segments meeting at (30, 2).
    GeoPolyline corner = {{0, 0, 0, 0}, 3, 0, v};
    p = whitePicture(24, 34);
    ASSERT_EQ(rastDrawPline(p.get(), &corner, &wide), 1);
    // Width 7 gives discs of radius 3. The shared vertex gets one as well, which fills the outer
    // corner between the two flat segments.
    EXPECT_EQ(pixels(p), drawn(24, 34, [](TPicture* q) {
                  return DrawFilledCircleTPicture(q, 2, 2, 3, 1) &&
                         DrawFatLineTPicture(q, 2, 2, 30, 2, 7, 1) &&
                         DrawFilledCircleTPicture(q, 30, 2, 3, 1) &&
                         DrawFatLineTPicture(q, 30, 2, 30, 20, 7, 1) &&
                         DrawFilledCircleTPicture(q, 30, 20, 3, 1);
              }));

    // Pairs 0-1 and 2-3; a fifth vertex alone is ignored.
    GeoPoint m[] = {{1, 1}, {10, 1}, {1, 5}, {10, 9}, {20, 20}};
    GeoPolyline pairs = {{0, 0, 0, 0}, 5, 0, m};
    p = whitePicture(24, 34);
    ASSERT_EQ(rastDrawMline(p.get(), &pairs, &thin), 1);
    EXPECT_EQ(pixels(p), drawn(24, 34, [](TPicture* q) {
                  return DrawThinLineTPicture(q, 1, 1, 10, 1, 1) &&
                         DrawThinLineTPicture(q, 1, 5, 10, 9, 1);
              }));

    // No vertices: nothing drawn, refused as a vertex error.
    for (int32_t count : {0, -4}) {
        SCOPED_TRACE(count);
        // The closed flag is set here, but without vertices there is nothing to close, and a
        // negative count is treated like 0.
        GeoPolyline none = {{0, 0, 0, 0}, count, 1, v};
        ErrorLog log;
        p = whitePicture(24, 34);
        EXPECT_EQ(rastDrawPline(p.get(), &none, &wide), 0);
        EXPECT_EQ(rastGetError(), RAST_ERR_VERTICES);
        EXPECT_EQ(rastDrawPolygon(p.get(), &none, &wide), 0);
        // This is the polygon call's entry in the log: it reports under the polyline's name.
        EXPECT_EQ(log.last().name, "rastDrawPline");
        EXPECT_EQ(pixels(p).count(), 0);
    }
    // One vertex: only its disc.
    GeoPolyline single = {{0, 0, 0, 0}, 1, 0, v + 2};
    p = whitePicture(24, 34);
    ASSERT_EQ(rastDrawPline(p.get(), &single, &wide), 1);
    EXPECT_EQ(pixels(p),
              drawn(24, 34, [](TPicture* q) { return DrawFilledCircleTPicture(q, 30, 20, 3, 1); }));
}

TEST(RastDrawEntries, RectanglesMustLieInsideThePicture) {
    const RastGC gc = {1, 0, 1};
    PicturePtr p = whitePicture(20, 30);
    // The limits are the last pixel, not the size: 29 and 19 fit on 20 rows and 30 columns, 30 and
    // 20 do not. -0.1 is refused although it would truncate to 0, so the window is tested before
    // it is converted.
    struct {
        GeoExtents window;
        int result;
    } cases[] = {{{0, 0, 30, 19}, 0},
                 {{0, 0, 29, 20}, 0},
                 {{-0.1, 0, 5, 5}, 0},
                 {{0, 0, 29, 19}, 1},
                 {{3.7, 2.2, 12.9, 9.5}, 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.window.xmax);
        ErrorLog log;
        EXPECT_EQ(rastDrawRectangle(p.get(), &c.window, &gc), c.result);
        // The outline and the filled form accept and refuse the same windows; the name checked
        // below is that of the call made last.
        EXPECT_EQ(rastDrawFilledRectangle(p.get(), &c.window, &gc), c.result);
        if (!c.result) {
            EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
            EXPECT_EQ(log.last().name, "rastDrawFilledRectangle");
        }
    }
    const GeoExtents box = {3.7, 2.2, 12.9, 9.5};
    p = whitePicture(20, 30);
    ASSERT_EQ(rastDrawRectangle(p.get(), &box, &gc), 1);
    // The corners truncate to columns 3..12 and rows 2..9. The expected outline is that block with
    // its inside, columns 4..11 and rows 3..8, set back to white.
    EXPECT_EQ(pixels(p), drawn(20, 30, [](TPicture* q) {
                  return FillRectangleTPicture(q, 3, 2, 12, 9, 1) &&
                         FillRectangleTPicture(q, 4, 3, 11, 8, 0);
              }));
    // Reversed corners fill the same rectangle.
    const GeoExtents reversed = {12.9, 9.5, 3.7, 2.2};
    p = whitePicture(20, 30);
    ASSERT_EQ(rastDrawFilledRectangle(p.get(), &reversed, &gc), 1);
    EXPECT_EQ(pixels(p),
              drawn(20, 30, [](TPicture* q) { return FillRectangleTPicture(q, 3, 2, 12, 9, 1); }));
}

TEST(RastDrawEntries, FilledPolygonsNeedAClosedOutline) {
    RastHeapScope heap;
    const RastGC gc = {1, 0, 1};
    // The first and last vertices differ. The closed flag is 0 in both records below, so the
    // outline must be closed by repeating the first vertex at the end.
    GeoPoint open[] = {{5.5, 1.2}, {1.9, 8.0}, {12.1, 8.7}};
    GeoPoint closed[] = {{5.5, 1.2}, {1.9, 8.0}, {12.1, 8.7}, {12.1, 8.7}, {5.5, 1.2}};
    const Bitmap triangle = drawn(20, 20, [](TPicture* q) {
        // The rasteriser takes (row, column) pairs, so (5.5, 1.2) becomes {1, 5} after truncation,
        // and it closes the outline by itself.
        const int32_t v[][2] = {{1, 5}, {8, 1}, {8, 12}};
        return FillPolygonTPicture(q, v, 3, 1);
    });
    GeoPolyline three = {{0, 0, 0, 0}, 3, 0, open};
    GeoPolyline five = {{0, 0, 0, 0}, 5, 0, closed};
    PicturePtr p = whitePicture(20, 20);
    ErrorLog log;
    EXPECT_EQ(rastDrawFilledPolygon(p.get(), &three, &gc), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_VERTICES);
    // The double variant refuses the open outline in the same way, and neither call has drawn
    // anything.
    EXPECT_EQ(rastDrawFilledPolygonDbl(p.get(), &three, &gc), 0);
    EXPECT_EQ(log.last().name, "rastDrawFilledPolygon");
    EXPECT_EQ(pixels(p).count(), 0);
    ASSERT_EQ(rastDrawFilledPolygon(p.get(), &five, &gc), 1) << "repeated vertex squeezed out";
    EXPECT_EQ(pixels(p), triangle);

    // The double scan reads the caller's vertices and leaves them as they were.
    GeoPoint copy[5];
    // The originals are kept so that the loop below can show that a call which squeezes or
    // converts vertices does so in memory of its own.
    std::copy(closed, closed + 5, copy);
    p = whitePicture(20, 20);
    ASSERT_EQ(rastDrawFilledPolygonDbl(p.get(), &five, &gc), 1);
    EXPECT_EQ(five.vertcnt, 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(closed[i].x, copy[i].x);
        EXPECT_EQ(closed[i].y, copy[i].y);
    }
    // Only asks that something was drawn: the double scan keeps the fractions, so its pixels are
    // not compared with the triangle from truncated vertices.
    EXPECT_GT(pixels(p).count(), 0);
    // The working copy must be gone again once the call returns, while the picture itself is still
    // alive.
    EXPECT_EQ(heapLiveBlocks(rastHeap), 0);

    // Out of memory for the working copy is reported as memory.
    heapFailAfter(1, 1);
    EXPECT_EQ(rastDrawFilledPolygonDbl(p.get(), &five, &gc), 0);
    // Switched off before anything else allocates; the error code read below stays from the failed
    // call.
    heapFailAfter(0);
    EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
}

TEST(RastDrawEntries, ArcsNormaliseAnglesAndDrawWholeTurns) {
    const RastGC gc = {1, 0, 3};
    // Draws one arc of width 3 on a fresh picture and returns its pixels, so that different ways
    // of writing an angle can be compared directly.
    auto arcPixels = [&](double s, double e) {
        const GeoArc arc = {40.0, 40.0, 20.0, s, e};
        PicturePtr p = whitePicture(81, 81);
        EXPECT_EQ(rastDrawArc(p.get(), &arc, &gc), 1);
        return pixels(p);
    };
    // Both angles are brought into one turn: -90 degrees becomes 270, and 450 becomes 90, which
    // gives the half circle on the right.
    EXPECT_EQ(arcPixels(-std::numbers::pi / 2, 5 * std::numbers::pi / 2),
              arcPixels(3 * std::numbers::pi / 2, std::numbers::pi / 2));
    // Equal angles mean an empty arc and not a whole turn.
    EXPECT_EQ(arcPixels(1.0, 1.0).count(), 0);
    const Bitmap ring =
        drawn(81, 81, [](TPicture* q) { return DrawCircleTPicture(q, 40, 40, 20, 3, 1); });
    // The two angles are the same direction, yet the full ring is expected. The difference of a
    // whole turn must therefore be noticed before the angles are normalised, or this case would
    // look like the empty arc above.
    EXPECT_EQ(arcPixels(0.0, 2 * std::numbers::pi), ring);
    EXPECT_EQ(arcPixels(-std::numbers::pi / 2, 3 * std::numbers::pi / 2), ring);
    // A difference of minus one turn counts as a whole turn as well.
    EXPECT_EQ(arcPixels(std::numbers::pi, -std::numbers::pi), ring);
    // A quarter from the entry is the band plus nothing at its ends (width 3 has no discs).
    EXPECT_EQ(arcPixels(0.0, std::numbers::pi / 2), drawn(81, 81, [](TPicture* q) {
                  return DrawArcTPicture(q, 40, 40, 20, 3, 0.0, std::numbers::pi / 2, 1);
              }));
}

TEST(RastDrawEntries, CirclesThinOrRing) {
    // The fractions show which conversion is used: truncation gives centre (20, 20) and radius 9,
    // rounding gives centre (21, 20) and radius 10.
    const GeoCircle circle = {20.6, 20.4, 9.6};
    const RastGC thin = {1, 0, 1}, wide = {0, 0, 4};
    PicturePtr p = whitePicture(41, 41);
    ASSERT_EQ(rastDrawCircle(p.get(), &circle, &thin), 1);
    EXPECT_EQ(pixels(p),
              drawn(41, 41, [](TPicture* q) { return DrawThinCircleTPicture(q, 20, 20, 9, 1); }));

    // White ring on black: rounded centre and radius.
    ASSERT_EQ(FillRectangleTPicture(p.get(), 0, 0, 40, 40, 1), 1);
    // Colour 0 on a black picture, which shows that the colour comes from the context and is not
    // fixed to black.
    ASSERT_EQ(rastDrawCircle(p.get(), &circle, &wide), 1);
    Bitmap ring =
        drawn(41, 41, [](TPicture* q) { return DrawCircleTPicture(q, 21, 20, 10, 4, 1); });
    Bitmap b = pixels(p);
    // The reference ring is black on white and the picture white on black, so every pixel must
    // differ: those on the ring and those off it.
    for (int y = 0; y < 41; y++)
        for (int x = 0; x < 41; x++)
            ASSERT_NE(b.get(x, y), ring.get(x, y));

    PicturePtr f = whitePicture(41, 41);
    // The line width has no meaning for a filled circle, so an odd value like 17 must leave the
    // disc at radius 10.
    const RastGC any = {1, 0, 17};
    ASSERT_EQ(rastDrawFilledCircle(f.get(), &circle, &any), 1);
    EXPECT_EQ(pixels(f), drawn(41, 41, [](TPicture* q) {
                  return DrawFilledCircleTPicture(q, 21, 20, 10, 1);
              }));
}

TEST(RastDrawEntries, RecordingPicturesRefuseEveryDrawing) {
    RastHeapScope heap;
    const RastGC thin = {1, 0, 1};
    const GeoPoint pt = {3, 3};
    const GeoLine ln = {1, 1, 8, 8};
    PicturePtr p = whitePicture(20, 20);
    // From here on the picture records for undo, and the drawing calls below must be turned away
    // with their own error code.
    ASSERT_EQ(UndoProtectTPicture(p.get()), 1);
    ErrorLog log;
    EXPECT_EQ(rastPoint(p.get(), &pt, &thin), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_UNDO_ACTIVE);
    EXPECT_EQ(rastLine(p.get(), &ln, &thin), 0);
    // The log names the rasteriser and not rastLine: the refusal happens in the routine that does
    // the drawing, and the entry passes the 0 on.
    EXPECT_EQ(log.last().name, "DrawThinLineTPicture");
    EXPECT_EQ(pixels(p).count(), 0);
}

TEST(RastDrawEntries, OutOfMemoryStopsTheDrawing) {
    const RastGC gc = {1, 0, 9};
    const GeoLine ln = {3, 3, 150, 90};
    // Created before the failure is armed, so that only the drawing itself runs short of memory.
    PicturePtr p = whitePicture(100, 160);
    ErrorLog log;
    heapFailAfter(1, 1);
    // The wide line needs black pixels in a picture that is still white; the failed allocation
    // must end the whole call with 0.
    EXPECT_EQ(rastLine(p.get(), &ln, &gc), 0);
    heapFailAfter(0);
    EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
}

TEST(RastDrawEntries, WildCoordinatesEndQuickly) {
    RastHeapScope heap;
    const RastGC thin = {1, 0, 1}, wide = {1, 0, 7};
    PicturePtr p = whitePicture(40, 40);
    // Coordinates of this size fit no integer type, so they must be limited before they are
    // converted. Both widths have to answer 1.
    const GeoLine across = {-1e300, 5, 1e300, 9};
    EXPECT_EQ(rastLine(p.get(), &across, &thin), 1);
    EXPECT_EQ(rastLine(p.get(), &across, &wide), 1);
    // A polygon reaching far below the picture fills the rows inside and stops there.
    GeoPoint far[] = {{5, 5}, {5, 1e12}, {30, 1e12}, {5, 5}};
    GeoPolyline pl = {{0, 0, 0, 0}, 4, 1, far};
    PicturePtr q = whitePicture(40, 40);
    EXPECT_EQ(rastDrawFilledPolygon(q.get(), &pl, &thin), 1);
    EXPECT_EQ(rastDrawFilledPolygonDbl(q.get(), &pl, &thin), 1);
    Bitmap b = pixels(q);
    // Row 39 is the last row and column 5 the left side of the shape, so the fill reaches the
    // bottom and still starts at the proper column.
    EXPECT_EQ(b.get(5, 39), 1);
    EXPECT_EQ(b.get(4, 39), 0);
}

/* Pictures with rows but no columns, columns but no rows, and one pixel: every drawing entry
 * and every rasteriser draws there exactly the part of its shape that the same call draws in
 * the corner of a larger picture (nothing at all on the empty ones), with shapes that reach
 * over the corner so that every clipping writer clamps a span to the empty column range. */
TEST(RastDrawEntries, EmptyAndOnePixelPicturesDrawTheirCornerOfTheShape) {
    RastHeapScope heap;
    const RastGC thin = {1, 0, 1}, wide = {1, 0, 7};
    // The fifth vertex repeats the first, which the filled polygons need. The record named closed
    // below uses only four of them and has its flag set instead.
    GeoPoint pts[] = {{-3, -2}, {2, -3}, {3, 2}, {-2, 3}, {-3, -2}};
    GeoPolyline pl = {{0, 0, 0, 0}, 5, 0, pts};
    GeoPolyline closed = {{0, 0, 0, 0}, 4, 1, pts};
    // The same four corners as (row, column) pairs: point (-3, -2) becomes {-2, -3}.
    const int32_t ipoly[][2] = {{-2, -3}, {-3, 2}, {2, 3}, {3, -2}};
    const double dpoly[][2] = {{-2.5, -3.5}, {-3.5, 2.5}, {2.5, 3.5}, {3.5, -2.5}};
    const GeoPoint dot = {0.5, 0.5};
    const GeoLine line = {-4, -1, 4, 1};
    const GeoCircle circle = {1, 1, 3};
    const GeoArc arc = {1, 1, 3, 0.5, 5.0};
    // A window of the single pixel (0, 0), the only one that fits inside a 1 x 1 picture.
    const GeoExtents corner = {0, 0, 0, 0};
    // The rasterisers ignore the context they are given and draw with fixed arguments, so both pen
    // widths run the same call for them.
    struct {
        const char* name;
        std::function<int(TPicture*, const RastGC*)> draw;
        bool insideOnly; /* refused (8) unless the window lies inside the picture */
    } entries[] = {
        {"rastPoint", [&](TPicture* q, const RastGC* g) { return rastPoint(q, &dot, g); }, false},
        {"rastLine", [&](TPicture* q, const RastGC* g) { return rastLine(q, &line, g); }, false},
        {"rastDrawPline", [&](TPicture* q, const RastGC* g) { return rastDrawPline(q, &pl, g); },
         false},
        {"rastDrawPolygon",
         [&](TPicture* q, const RastGC* g) { return rastDrawPolygon(q, &closed, g); }, false},
        {"rastDrawMline", [&](TPicture* q, const RastGC* g) { return rastDrawMline(q, &pl, g); },
         false},
        {"rastDrawArc", [&](TPicture* q, const RastGC* g) { return rastDrawArc(q, &arc, g); },
         false},
        {"rastDrawCircle",
         [&](TPicture* q, const RastGC* g) { return rastDrawCircle(q, &circle, g); }, false},
        {"rastDrawFilledCircle",
         [&](TPicture* q, const RastGC* g) { return rastDrawFilledCircle(q, &circle, g); }, false},
        {"rastDrawRectangle",
         [&](TPicture* q, const RastGC* g) { return rastDrawRectangle(q, &corner, g); }, true},
        {"rastDrawFilledRectangle",
         [&](TPicture* q, const RastGC* g) { return rastDrawFilledRectangle(q, &corner, g); },
         true},
        {"rastDrawFilledPolygon",
         [&](TPicture* q, const RastGC* g) { return rastDrawFilledPolygon(q, &pl, g); }, false},
        {"rastDrawFilledPolygonDbl",
         [&](TPicture* q, const RastGC* g) { return rastDrawFilledPolygonDbl(q, &pl, g); }, false},
        {"DrawRoundEnds", [&](TPicture* q, const RastGC* g) { return DrawRoundEnds(q, 0, 0, g); },
         false},
        {"FillRectangleTPicture",
         [](TPicture* q, const RastGC*) { return FillRectangleTPicture(q, 0, 0, 3, 3, 1); }, false},
        {"FillPolygonTPicture",
         [&](TPicture* q, const RastGC*) { return FillPolygonTPicture(q, ipoly, 4, 1); }, false},
        {"dblFillPolygonTPicture",
         [&](TPicture* q, const RastGC*) { return dblFillPolygonTPicture(q, dpoly, 4, 1); }, false},
        {"DrawThinLineTPicture",
         [](TPicture* q, const RastGC*) { return DrawThinLineTPicture(q, -4, -1, 4, 1, 1); },
         false},
        {"DrawFatLineTPicture sloped",
         [](TPicture* q, const RastGC*) { return DrawFatLineTPicture(q, -4, -1, 4, 2, 5, 1); },
         false},
        {"DrawFatLineTPicture level",
         [](TPicture* q, const RastGC*) { return DrawFatLineTPicture(q, -4, 0, 4, 0, 5, 1); },
         false},
        {"DrawFatLineTPicture upright",
         [](TPicture* q, const RastGC*) { return DrawFatLineTPicture(q, 0, -4, 0, 4, 5, 1); },
         false},
        {"DrawFilledCircleTPicture",
         [](TPicture* q, const RastGC*) { return DrawFilledCircleTPicture(q, 1, 1, 3, 1); }, false},
        {"DrawThinCircleTPicture",
         [](TPicture* q, const RastGC*) { return DrawThinCircleTPicture(q, 1, 1, 3, 1); }, false},
        {"DrawCircleTPicture",
         [](TPicture* q, const RastGC*) { return DrawCircleTPicture(q, 1, 1, 3, 3, 1); }, false},
        {"DrawArcTPicture",
         [](TPicture* q, const RastGC*) { return DrawArcTPicture(q, 1, 1, 3, 3, 0.5, 5.0, 1); },
         false},
    };
    const struct { int rows, columns; } sizes[] = {{0, 5}, {5, 0}, {1, 1}};
    for (const auto& e : entries) {
        for (const auto& s : sizes) {
            for (const RastGC* gc : {&thin, &wide}) {
                SCOPED_TRACE(testing::Message() << e.name << " on " << s.rows << " x " << s.columns
                                                << " width " << gc->lineWidth);
                ErrorLog log;
                PicturePtr p = whitePicture(s.rows, s.columns);
                ASSERT_TRUE(p);
                const bool empty = s.rows == 0 || s.columns == 0;
                // A picture without rows or columns has no pixel (0, 0), so even the smallest
                // window lies outside and is refused.
                if (e.insideOnly && empty) {
                    EXPECT_EQ(e.draw(p.get(), gc), 0);
                    EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
                    continue;
                }
                // All other shapes count as drawn even when no part of them falls on the picture.
                EXPECT_EQ(e.draw(p.get(), gc), 1);
                if (empty) {
                    // Shows that clipping to an empty column range ends before a tile is
                    // requested, not merely that no pixel can be seen.
                    EXPECT_EQ(p->tilePool.firstPage, nullptr) << "a tile was allocated";
                }
                // The larger picture caps the width at the same effective width as this one.
                PicturePtr big = whitePicture(12, 12);
                // On a 1 x 1 picture width 7 is capped to 1, while the 12 x 12 one would allow all
                // of it. The reference therefore always uses width 1.
                const RastGC capped = {1, 0, 1};
                ASSERT_EQ(e.draw(big.get(), &capped), 1);
                Bitmap expected(s.rows, s.columns);
                // Only the corner pixel is taken over. For the empty sizes the expected bitmap has
                // no pixels to set.
                if (!empty) expected.set(0, 0, refmodel::pixelOf(big.get(), 0, 0));
                EXPECT_TRUE(refmodel::samePixels(p.get(), expected));
            }
        }
    }
}

/* The rectangle entries put the corners in order before they test the window: reversed
 * corners are the same rectangle, refused or drawn exactly as it is given in order. */
TEST(RastDrawEntries, ReversedRectangleCornersAreOrderedBeforeTheWindowTest) {
    const RastGC gc = {1, 0, 1};
    const struct {
        GeoExtents reversed;
        bool inside;
    } cases[] = {
        {{20, 3, -5, 9}, false},   // ordered: xmin -5, left of the picture
        {{1000, 3, 10, 9}, false}, // ordered: xmax 1000, right of it
        {{20, 30, 5, -1}, false},  // ordered: ymin -1
        {{20, 45, 5, 3}, false},   // ordered: ymax 45 on 40 rows
        {{60.9, 30.2, 7.5, 2.8}, true},
    };
    for (const auto& c : cases) {
        const GeoExtents& r = c.reversed;
        // The test orders the corners itself, which gives the record that the entry should arrive
        // at: {20, 3, -5, 9} becomes {-5, 3, 20, 9}.
        const GeoExtents ordered = {std::min(r.xmin, r.xmax), std::min(r.ymin, r.ymax),
                                    std::max(r.xmin, r.xmax), std::max(r.ymin, r.ymax)};
        struct {
            const char* name;
            // Both entries share one signature, so plain function pointers are enough here.
            int (*draw)(TPicture*, const GeoExtents*, const RastGC*);
        } entries[] = {{"rastDrawRectangle", rastDrawRectangle},
                       {"rastDrawFilledRectangle", rastDrawFilledRectangle}};
        for (const auto& e : entries) {
            SCOPED_TRACE(testing::Message() << e.name << " " << r.xmin << ", " << r.ymin << ", "
                                            << r.xmax << ", " << r.ymax);
            // Two fresh pictures, one for each order of the corners, so that neither call can hide
            // a difference in the other.
            PicturePtr a = whitePicture(40, 100), b = whitePicture(40, 100);
            ErrorLog log;
            EXPECT_EQ(e.draw(a.get(), &r, &gc), int(c.inside));
            if (!c.inside) {
                EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
                ASSERT_FALSE(log.empty());
                EXPECT_EQ(log.last().name, e.name);
            }
            EXPECT_EQ(e.draw(b.get(), &ordered, &gc), int(c.inside));
            EXPECT_EQ(pixels(a), pixels(b));
            // Equal pictures alone would also be met by two blank ones, so an accepted window must
            // have drawn something and a refused one nothing.
            EXPECT_EQ(pixels(a).count() > 0, c.inside);
        }
    }
}

/* Not-a-number and infinite coordinates, radii and angles are refused with 8 before anything
 * is drawn, whatever the width; huge finite values stay drawable. */
TEST(RastDrawEntries, NonFiniteValuesAreRefusedAndDrawNothing) {
    RastHeapScope heap;
    const double nan = NAN, inf = INFINITY;
    const RastGC thin = {1, 0, 1}, wide = {1, 0, 7};
    struct Case {
        const char* name;
        std::function<int(TPicture*, const RastGC*)> draw;
    };
    // The closures run only after the loop that builds them has ended. They therefore capture
    // their records by value, and a reference such as l is copied with the record it refers to.
    std::vector<Case> cases;
    for (double bad : {nan, inf, -inf}) {
        const GeoPoint point = {bad, 5};
        // The bad value stands once in the first coordinate and once in the last, so a test that
        // looked only at the start of a record would be caught. The other shapes are varied in the
        // same way.
        const GeoLine lines[] = {{bad, 5, 20, 20}, {3, 4, 20, bad}};
        const GeoCircle circles[] = {{bad, 10, 5}, {10, 10, bad}};
        const GeoArc arcs[] = {{10, bad, 5, 0, 1}, {10, 10, 5, bad, 1}, {10, 10, 5, 0, bad}};
        const GeoExtents boxes[] = {{bad, 2, 10, 10}, {2, 2, 10, bad}};
        /* The polyline's bad vertex comes last, after segments that would draw. */
        auto vertices = std::make_shared<std::vector<GeoPoint>>(
            std::vector<GeoPoint>{{2, 2}, {30, 2}, {30, 20}, {2, 20}, {bad, 9}});
        // The record holds a bare pointer into the vertex vector, so that vector has to live as
        // long as any closure that uses the record.
        auto polyline =
            std::make_shared<GeoPolyline>(GeoPolyline{{0, 0, 0, 0}, 5, 0, vertices->data()});
        cases.push_back(
            {"rastPoint", [=](TPicture* q, const RastGC* g) { return rastPoint(q, &point, g); }});
        for (const GeoLine& l : lines)
            cases.push_back(
                {"rastLine", [=](TPicture* q, const RastGC* g) { return rastLine(q, &l, g); }});
        for (const GeoCircle& c : circles) {
            cases.push_back({"rastDrawCircle", [=](TPicture* q, const RastGC* g) {
                                 return rastDrawCircle(q, &c, g);
                             }});
            cases.push_back({"rastDrawFilledCircle", [=](TPicture* q, const RastGC* g) {
                                 return rastDrawFilledCircle(q, &c, g);
                             }});
        }
        for (const GeoArc& a : arcs)
            cases.push_back({"rastDrawArc",
                             [=](TPicture* q, const RastGC* g) { return rastDrawArc(q, &a, g); }});
        for (const GeoExtents& b : boxes) {
            cases.push_back({"rastDrawRectangle", [=](TPicture* q, const RastGC* g) {
                                 return rastDrawRectangle(q, &b, g);
                             }});
            cases.push_back({"rastDrawFilledRectangle", [=](TPicture* q, const RastGC* g) {
                                 return rastDrawFilledRectangle(q, &b, g);
                             }});
        }
        cases.push_back({"rastDrawPline", [=](TPicture* q, const RastGC* g) {
                             return rastDrawPline(q, polyline.get(), g);
                         }});
        cases.push_back({"rastDrawPline", [=](TPicture* q, const RastGC* g) {
                             // Works on a copy because the polygon call sets the closed flag in
                             // the record it gets, and the shared polyline must stay open for the
                             // other closures.
                             GeoPolyline copy = *polyline;
                             return rastDrawPolygon(q, &copy, g);
                         }});
        // This closure captures the vertices as well as the polyline. While it sits in cases it
        // keeps alive the array that the other polyline closures reach only through the record's
        // pointer.
        cases.push_back({"rastDrawMline", [=](TPicture* q, const RastGC* g) {
                             GeoPolyline copy = *polyline;
                             copy.vertcnt = 6; /* the bad vertex is the start of the last pair */
                             std::vector<GeoPoint> v = *vertices;
                             // Gives the bad vertex a partner. With five vertices it would stand
                             // alone after the pairs 0-1 and 2-3 and would be ignored.
                             v.push_back({40, 40});
                             copy.vertlst = v.data();
                             return rastDrawMline(q, &copy, g);
                         }});
        // The outline is also not closed, since its last vertex differs from the first. The range
        // error is expected all the same, so the coordinates are tested before the closing vertex.
        cases.push_back({"rastDrawFilledPolygon", [=](TPicture* q, const RastGC* g) {
                             return rastDrawFilledPolygon(q, polyline.get(), g);
                         }});
        cases.push_back({"rastDrawFilledPolygon", [=](TPicture* q, const RastGC* g) {
                             return rastDrawFilledPolygonDbl(q, polyline.get(), g);
                         }});
    }
    for (const Case& c : cases) {
        for (const RastGC* gc : {&thin, &wide}) {
            SCOPED_TRACE(testing::Message() << c.name << " width " << gc->lineWidth);
            PicturePtr p = whitePicture(40, 40);
            ErrorLog log;
            EXPECT_EQ(c.draw(p.get(), gc), 0);
            // The same code that a window outside the picture gets, for every kind of record.
            EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.last().name, c.name);
            // Matters most for the polylines: three good segments come before the bad vertex, so
            // all vertices must be tested before the first segment is drawn.
            EXPECT_EQ(pixels(p).count(), 0);
        }
    }
}
