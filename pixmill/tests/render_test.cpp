/* Rendering onto a canvas: the order and count of the callbacks, what the rows hold in either
 * form, the line-draw spans, refusals and the run buffer's memory failure. */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "refmodel.h"
#include "tpxform.h"

using namespace refmodel;

namespace {

using Pic = refmodel::PicturePtr;

/* A canvas that logs every callback and keeps the rows it was given. */
struct Canvas {
    // One entry per callback in call order, so a test can check both the sequence and the count.
    std::vector<std::string> log;
    // The display leaves each row here as start and end pairs closed by -1. The widest row drawn
    // in this form is 250 pixels, so at most 125 runs, or 252 entries with the terminator.
    sline runs[600];
    // Room for 1280 pixels. It starts clear and onBitmap clears it again after each row, so a bit
    // left from one row cannot pass for output of the next.
    uint32_t words[40] = {};
    // stopAtRow counts rows from 1; -1 never matches, because onSline compares it after storing a
    // row.
    int initResult = 1, termResult = 1, stopAtRow = -1;
    // Runs of each row without the terminator, unlike what rowRuns returns.
    std::vector<std::vector<int32_t>> slineRows;
    std::vector<std::vector<uint32_t>> bitmapRows;
};

// The canvas arrives as the user pointer given to the display call. The arguments come y before x
// and height before width, the reverse of the display call: offsets 7, 9 and size 200 by 100 are
// logged as "init 9 7 100 200".
int onInit(void* u, int32_t y, int32_t x, int32_t h, int32_t w) {
    Canvas* c = static_cast<Canvas*>(u);
    c->log.push_back("init " + std::to_string(y) + " " + std::to_string(x) + " " +
                     std::to_string(h) + " " + std::to_string(w));
    return c->initResult;
}

int onTerm(void* u) {
    Canvas* c = static_cast<Canvas*>(u);
    c->log.push_back("term");
    return c->termResult;
}

// Copies the finished row out before handing the same buffer back for the next one. A null return
// asks the display to stop.
sline* onSline(void* u) {
    Canvas* c = static_cast<Canvas*>(u);
    c->log.push_back("sline");
    std::vector<int32_t> row;
    for (const sline* r = c->runs; r[0] != -1; r += 2)
        row.push_back(r[0]), row.push_back(r[1]);
    c->slineRows.push_back(row);
    // The row is already stored at this point, so the row that stops the display is counted too.
    return (int)c->slineRows.size() == c->stopAtRow ? nullptr : c->runs;
}

// Keeps all 40 words and not just those the row covers, which lets tests check that bits outside
// the row stay clear.
uint32_t* onBitmap(void* u) {
    Canvas* c = static_cast<Canvas*>(u);
    c->log.push_back("bitmap");
    c->bitmapRows.emplace_back(c->words, c->words + 40);
    std::fill(c->words, c->words + 40, 0u);
    return c->words;
}

// The fixture outlives the locals of a test body, so pictures held there are freed while rastHeap
// is still held.
class Render : public testing::Test {
  protected:
    RastHeapScope heap;
};

TEST_F(Render, CallbackOrderAndCounts) {
    Bitmap b = randomBitmap(50, 100, 1);
    Pic p(toPicture(b));
    // The window is first column, first row, end column, end row, with the ends exclusive: this
    // one covers all 100 columns and 50 rows.
    GeoExtents w{0, 0, 100, 50};
    {
        SCOPED_TRACE("enlarged twice: init, 100 rows, term");
        Canvas c;
        EXPECT_EQ(rastDisplayImage(p.get(), &c, onInit, onTerm, c.runs, onSline, nullptr, nullptr,
                                   7, 9, 200, 100, &w),
                  1);
        // One init, 100 rows and one term.
        ASSERT_EQ(c.log.size(), 102u);
        EXPECT_EQ(c.log.front(), "init 9 7 100 200");
        EXPECT_EQ(c.log.back(), "term");
        /* Canvas row j shows source row j / 2, stretched twice and moved by the x offset. */
        for (int j = 0; j < 100; j += 37) {
            std::vector<int32_t> rr = rowRuns(b, j / 2);
            // Drops the (-1, -1) terminator, which onSline does not store either.
            std::vector<int32_t> runs(rr.begin(), rr.end() - 2);
            // Run ends are exclusive, so starts and ends map alike: a source run 3..5 becomes
            // 13..17, four pixels for two.
            for (int32_t& v : runs)
                v = 2 * v + 7;
            EXPECT_EQ(c.slineRows[j], runs) << "row " << j;
        }
    }
    {
        SCOPED_TRACE("init answers 0: nothing else, no error");
        Canvas c;
        c.initResult = 0;
        // Clears any earlier error, so that RAST_OK below speaks for this call alone.
        rastClearError();
        EXPECT_EQ(rastDisplayImage(p.get(), &c, onInit, onTerm, c.runs, onSline, nullptr, nullptr,
                                   0, 0, 200, 100, &w),
                  0);
        EXPECT_EQ(c.log.size(), 1u);
        EXPECT_EQ(rastGetError(), RAST_OK);
    }
    {
        SCOPED_TRACE("the row function stops at the third row: three rows, then term");
        Canvas c;
        c.stopAtRow = 3;
        // Stopping early makes the result 0, yet term is still called to close what init opened.
        EXPECT_EQ(rastDisplayImage(p.get(), &c, onInit, onTerm, c.runs, onSline, nullptr, nullptr,
                                   0, 0, 200, 100, &w),
                  0);
        EXPECT_EQ(c.log, (std::vector<std::string>{"init 0 0 100 200", "sline", "sline", "sline",
                                                   "term"}));
    }
    {
        SCOPED_TRACE("term answers 0: the display fails");
        Canvas c;
        c.termResult = 0;
        // Init may be null. All 50 rows are delivered before term's answer turns the result to 0.
        EXPECT_EQ(rastDisplayImage(p.get(), &c, nullptr, onTerm, c.runs, onSline, nullptr, nullptr,
                                   0, 0, 100, 50, &w),
                  0);
        EXPECT_EQ(c.slineRows.size(), 50u);
    }
}

TEST_F(Render, OutputFormAndBitmapRows) {
    Bitmap b = randomBitmap(64, 300, 2);
    Pic p(toPicture(b));
    GeoExtents w{0, 0, 300, 64};
    {
        SCOPED_TRACE("reduced, x offset 5: words to the bitmap function");
        Canvas c;
        // Both row functions are given, so the display has to choose the form. This call and the
        // next differ only in the x offset.
        EXPECT_EQ(rastDisplayImage(p.get(), &c, nullptr, nullptr, c.runs, onSline, c.words,
                                   onBitmap, 5, 0, 150, 32, &w),
                  1);
        EXPECT_EQ(c.bitmapRows.size(), 32u);
        EXPECT_TRUE(c.slineRows.empty());
    }
    {
        SCOPED_TRACE("x offset 40: runs to the sline function");
        Canvas c;
        EXPECT_EQ(rastDisplayImage(p.get(), &c, nullptr, nullptr, c.runs, onSline, c.words,
                                   onBitmap, 40, 0, 150, 32, &w),
                  1);
        EXPECT_EQ(c.slineRows.size(), 32u);
        EXPECT_TRUE(c.bitmapRows.empty());
    }
    {
        SCOPED_TRACE("one to one at x offset 5: pixel k of the row is bit 5 + k");
        Canvas c;
        // Starts at column 3, so that an error in applying the window's left edge shows up
        // separately from the x offset.
        GeoExtents part{3, 0, 203, 64};
        EXPECT_EQ(rastDisplayImage(p.get(), &c, nullptr, nullptr, nullptr, nullptr, c.words,
                                   onBitmap, 5, 0, 200, 64, &part),
                  1);
        ASSERT_EQ(c.bitmapRows.size(), 64u);
        for (int y = 0; y < 64; y++)
            for (int k = 0; k < 320; k++) {
                int bit = (c.bitmapRows[y][k / 32] & wordBit(k % 32)) != 0;
                // Bit 5 shows column 3 and bit 204 shows column 202. Bits 0 to 4 and 205 to 319
                // lie outside the row and must be clear.
                int want = k >= 5 && k < 205 ? b.get(k - 5 + 3, y) : 0;
                ASSERT_EQ(bit, want) << "row " << y << " bit " << k;
            }
    }
}

/* The two output forms show the same pixels, whether the columns are enlarged, copied or
 * reduced and wherever the x offset puts them in the first word. */
TEST_F(Render, SlineAndBitmapFormsAgree) {
    // 400 columns leave room for windows that start and end off a word boundary, one of them at
    // half a pixel.
    Bitmap b = randomBitmap(60, 400, 3);
    Pic p(toPicture(b));
    struct Case {
        GeoExtents window;
        int width, height;
    } cases[] = {{{3.5, 2, 103.5, 50}, 250, 70},
                 {{7, 0, 207, 60}, 200, 60},
                 {{0, 0, 400, 60}, 170, 25},
                 {{13, 5, 390, 55}, 100, 40}};
    for (const Case& k : cases) {
        // Offset 31 leaves a single bit of the first word for the row, so almost every pixel lands
        // in later words.
        for (int x : {0, 5, 31}) {
            SCOPED_TRACE(testing::Message() << "width " << k.width << " x offset " << x);
            Canvas runs, bits;
            // Each call gets one row function only, which forces the form instead of leaving the
            // choice to the display.
            ASSERT_EQ(rastDisplayImage(p.get(), &runs, nullptr, nullptr, runs.runs, onSline,
                                       nullptr, nullptr, x, 0, k.width, k.height, &k.window),
                      1);
            ASSERT_EQ(rastDisplayImage(p.get(), &bits, nullptr, nullptr, nullptr, nullptr,
                                       bits.words, onBitmap, x, 0, k.width, k.height, &k.window),
                      1);
            ASSERT_EQ(runs.slineRows.size(), (size_t)k.height);
            ASSERT_EQ(bits.bitmapRows.size(), (size_t)k.height);
            for (int y = 0; y < k.height; y++) {
                // Both forms are spread over the full 1280 pixels of the word buffer, so stray
                // bits beside the row fail the comparison as well.
                std::vector<int> fromRuns(40 * 32, 0), fromBits(40 * 32, 0);
                const std::vector<int32_t>& r = runs.slineRows[y];
                for (size_t i = 0; i < r.size(); i += 2)
                    for (int c = r[i]; c < r[i + 1]; c++)
                        fromRuns[c] = 1;
                for (int c = 0; c < 40 * 32; c++)
                    fromBits[c] = (bits.bitmapRows[y][c / 32] & wordBit(c % 32)) != 0;
                ASSERT_EQ(fromRuns, fromBits) << "row " << y;
            }
        }
    }
}

TEST_F(Render, Refusals) {
    Pic p(toPicture(Bitmap(50, 100)));
    GeoExtents w{0, 0, 100, 50}, wide{0, 0, 101, 50};
    // Shared by all the cases, so the single check after the loop covers callbacks made by any of
    // them.
    Canvas c;
    struct Case {
        const char* name;
        std::function<int()> call;
        int code;
    } cases[] = {
        {"null picture",
         [&] {
             return rastDisplayImage(nullptr, &c, onInit, onTerm, c.runs, onSline, nullptr, nullptr,
                                     0, 0, 10, 10, &w);
         },
         7},
        {"null window",
         [&] {
             return rastDisplayImage(p.get(), &c, onInit, onTerm, c.runs, onSline, nullptr, nullptr,
                                     0, 0, 10, 10, nullptr);
         },
         6},
        {"no row callback",
         [&] {
             return rastDisplayImage(p.get(), &c, onInit, onTerm, c.runs, nullptr, c.words, nullptr,
                                     0, 0, 10, 10, &w);
         },
         6},
        {"sline function without buffer",
         [&] {
             return rastDisplayImage(p.get(), &c, onInit, onTerm, nullptr, onSline, nullptr,
                                     nullptr, 0, 0, 10, 10, &w);
         },
         6},
        {"bitmap function without buffer",
         [&] {
             return rastDisplayImage(p.get(), &c, onInit, onTerm, nullptr, nullptr, nullptr,
                                     onBitmap, 0, 0, 10, 10, &w);
         },
         6},
        {"window one beyond",
         [&] {
             return rastDisplayImage(p.get(), &c, onInit, onTerm, c.runs, onSline, nullptr, nullptr,
                                     0, 0, 10, 10, &wide);
         },
         8},
        {"width 0",
         [&] {
             return rastDisplayImage(p.get(), &c, onInit, onTerm, c.runs, onSline, nullptr, nullptr,
                                     0, 0, 0, 10, &w);
         },
         8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new log per case empties the collected items, so last() cannot return an error from
        // the case before.
        ErrorLog log;
        EXPECT_EQ(k.call(), 0);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().code, k.code);
        EXPECT_EQ(log.last().name, "rastDisplayImage");
    }
    EXPECT_TRUE(c.log.empty()) << "a refused display called back";
    // The logs in the loop removed the error trap when they were destroyed; this one installs it
    // again.
    ErrorLog log;
    EXPECT_EQ(rastDisplayImageAsBitmap(nullptr, 0, 0, 0, c.words), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
    EXPECT_EQ(rastDisplayImageAsBitmap(p.get(), 0, 0, 0, nullptr), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_NULL);
    // Even with valid arguments the call is refused as unsupported; the two calls above show that
    // a null picture or buffer is reported first.
    EXPECT_EQ(rastDisplayImageAsBitmap(p.get(), 0, 0, 0, c.words), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_UNSUPPORTED);
    EXPECT_EQ(log.last().name, "rastDisplayImageAsBitmap");
}

// The span callback has no user pointer, so results go through this global, and each test must
// clear it before drawing.
std::vector<std::array<int32_t, 3>> spans;
void onSpan(int32_t x0, int32_t x1, int32_t y) {
    spans.push_back({x0, x1, y});
}

TEST_F(Render, LineDrawSpans) {
    Bitmap b(20, 20);
    b.set(10, 7, 1);
    Pic p(toPicture(b));
    GeoExtents w{0, 0, 20, 20};
    spans.clear();
    EXPECT_EQ(rastDisplayImageAsLineDraw(p.get(), onSpan, 100, 200, 20, 20, &w), 1);
    // Both span ends are inclusive, so one pixel gives equal ends: column 100 + 10 and row 200 +
    // 7.
    EXPECT_EQ(spans, (std::vector<std::array<int32_t, 3>>{{110, 110, 207}}));

    Bitmap c(20, 20);
    c.fillRect(3, 5, 8, 5, 1);
    Pic q(toPicture(c));
    spans.clear();
    EXPECT_EQ(rastDisplayImageAsLineDraw(q.get(), onSpan, 0, 0, 40, 40, &w), 1);
    // Columns 3 to 8 doubled cover 6 to 17 inclusive, and source row 5 appears as rows 10 and 11.
    EXPECT_EQ(spans, (std::vector<std::array<int32_t, 3>>{{6, 17, 10}, {6, 17, 11}}));

    ErrorLog log;
    GeoExtents wide{0, 0, 21, 20};
    EXPECT_EQ(rastDisplayImageAsLineDraw(q.get(), onSpan, 0, 0, 40, 40, &wide), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_RANGE);
    EXPECT_EQ(log.last().name, "rastDisplayImageAsLineDraw");

    /* A run buffer that cannot be grown is forgotten; a later call works. */
    heapFailAfter(1);
    // Width 4000 is far beyond the 20 and 40 drawn so far, so the run buffer has to grow and meets
    // the failing heap.
    EXPECT_EQ(rastDisplayImageAsLineDraw(q.get(), onSpan, 0, 0, 4000, 40, &w), 0);
    heapFailAfter(0);
    EXPECT_EQ(log.last().code, RAST_ERR_MEMORY);
    spans.clear();
    // Repeats the first drawing, whose one black pixel must again give exactly one span.
    EXPECT_EQ(rastDisplayImageAsLineDraw(p.get(), onSpan, 100, 200, 20, 20, &w), 1);
    EXPECT_EQ(spans.size(), 1u);
}

/* A span function that draws another picture, wider and reduced, before it records: the outer
 * drawing keeps its own spans, offsets and buffers (each call works in its own records). */
Bitmap nestedPage() {
    return drawnBitmap(300, 700, 7);
}
// Kept apart from spans, so that the nested drawing does not mix its output with the outer one's.
std::vector<std::array<int32_t, 3>> innerSpans;
void onInnerSpan(int32_t x0, int32_t x1, int32_t y) {
    innerSpans.push_back({x0, x1, y});
}
void onSpanDrawingAgain(int32_t x0, int32_t x1, int32_t y) {
    // Built once, because this function runs for every outer span; the picture made from it is new
    // each time.
    static const Bitmap page = nestedPage();
    Pic inner(toPicture(page));
    GeoExtents all{0, 0, 700, 300};
    innerSpans.clear();
    EXPECT_EQ(rastDisplayImageAsLineDraw(inner.get(), onInnerSpan, 5, 9, 233, 100, &all), 1);
    EXPECT_FALSE(innerSpans.empty());
    // Recorded only after the nested drawing has finished, so any outer state it disturbed would
    // show in the spans that follow.
    spans.push_back({x0, x1, y});
}

TEST_F(Render, ASpanFunctionMayDrawAgain) {
    Bitmap b = drawnBitmap(120, 150, 3);
    Pic p(toPicture(b));
    GeoExtents w{0, 0, 150, 120};
    spans.clear();
    ASSERT_EQ(rastDisplayImageAsLineDraw(p.get(), onSpan, 40, 30, 75, 60, &w), 1);
    // A copy, since spans is cleared and filled again by the second drawing, which differs only in
    // its span function.
    const auto plain = spans;
    ASSERT_FALSE(plain.empty());
    spans.clear();
    EXPECT_EQ(rastDisplayImageAsLineDraw(p.get(), onSpanDrawingAgain, 40, 30, 75, 60, &w), 1);
    EXPECT_EQ(spans, plain);
}

} // namespace
