/* Column reductions against a per-pixel model of their rule, through every way a reduction is
 * reached: whole pictures, windows into new pictures and windows shown through either display
 * callback.  The rule: the source row is taken a byte (8 pixels) at a time; byte i covers the
 * target span from floor(8 i M / N) to floor(8 (i + 1) M / N) (N source columns onto M target
 * columns, in exact arithmetic), at least one pixel wide and then ending where it would have
 * ended; its pixel j goes to target pixel ceil((j + 1) w / 8) - 1 of that span of w pixels, and
 * a span that would begin before pixel 0 counts in pixel 0.  A target pixel is black exactly
 * when a black source pixel maps to it. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "refmodel.h"
#include "tpxform.h"

using namespace refmodel;

namespace {

using Pic = refmodel::PicturePtr;

class Reduction : public testing::Test {
  protected:
    RastHeapScope heap;
};

/* The target pixel of source pixel x (0-based, from the row's first column) when n columns are
 * reduced onto m (m <= n). */
int64_t reducedColumn(int64_t x, int64_t n, int64_t m) {
    const int64_t i = x / 8, j = x % 8;
    const int64_t start = 8 * i * m / n, end = 8 * (i + 1) * m / n;
    const int64_t w = std::max<int64_t>(1, end - start);
    const int64_t t = end - w + ((j + 1) * w + 7) / 8 - 1;
    return std::max<int64_t>(t, 0);
}

/* Sparse random content with a few solid rows and columns, so that spans meet both. */
Bitmap sparseBitmap(int rows, int columns, std::mt19937& rng) {
    Bitmap b(rows, columns);
    const int density = 2 + (int)(rng() % 30);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
            if ((int)(rng() % 100) < density) b.set(x, y, 1);
    if (rng() % 2) b.fillRect(0, (int)(rng() % rows), columns - 1, -1, 1);
    const int x = (int)(rng() % columns);
    b.fillRect(x, 0, x, rows - 1, 1);
    return b;
}

/* Row sets of a whole-picture scaling by ir = 1 / sr onto `rows` target rows: the source rows
 * each target row ORs (enlarged rows repeat a source row). */
std::vector<std::pair<int, int>> pictureRowSpans(int sourceRows, int rows, double ir) {
    std::vector<std::pair<int, int>> spans(rows, {-1, -2});
    if (ir <= 1) {
        double a = 0.0;
        int j = 0;
        for (int k = 0; k < sourceRows; k++) {
            if (ir == 1) {
                if (j < rows) spans[j] = {k, k};
                j++;
                continue;
            }
            for (; a < 1 && j < rows; j++, a += ir)
                spans[j] = {k, k};
            a -= 1;
        }
        return spans;
    }
    int i = 0;
    for (double h = 0.0; h < sourceRows && i < rows; h += ir, i++)
        spans[i] = {(int)h, std::min((int)(h + ir), sourceRows - 1)};
    return spans;
}

/* Row sets of a window rendering from ymin to ymax onto `height` rows; rows that are not
 * delivered have an empty set. */
std::vector<std::pair<int, int>> windowRowSpans(int sourceRows, double ymin, double ymax,
                                                int height) {
    std::vector<std::pair<int, int>> spans;
    const double gy = (ymax - ymin) / height;
    if (gy <= 1) {
        /* output row j shows the source row that holds ymin + j gy, a row edge counting exactly */
        for (int i = (int)ymin; i < (int)std::ceil(ymax) && (int)spans.size() < height; i++) {
            if (gy == 1) {
                spans.push_back({i, i});
                continue;
            }
            const double v = (i + 1 - ymin) / gy;
            while ((int)spans.size() < height &&
                   (int)spans.size() < std::ceil(v - 1e-9 * std::max(1.0, v)))
                spans.push_back({i, i});
        }
        spans.resize(height, {-1, -2});
        return spans;
    }
    if (std::trunc(ymax) >= sourceRows) ymax = sourceRows - 1;
    for (double y = ymin; y <= ymax && (int)spans.size() < height;) {
        const int r0 = (int)y;
        y += gy;
        spans.push_back({r0, std::min((int)y, sourceRows - 1)});
    }
    spans.resize(height, {-1, -2});
    return spans;
}

/* The reduced rows: row k of the result ORs the source rows of spans[k], each source column x
 * (from first to last) going to target column reducedColumn(x - first, n, m); target columns
 * at or beyond `columns` are cut. */
Bitmap reducedModel(const Bitmap& b, const std::vector<std::pair<int, int>>& spans, int first,
                    int last, int64_t m, int columns) {
    Bitmap r((int)spans.size(), columns);
    const int64_t n = last - first + 1;
    for (int k = 0; k < r.rows; k++)
        for (int y = spans[k].first; y <= spans[k].second; y++)
            for (int x = first; x <= last; x++) {
                const int64_t t = reducedColumn(x - first, n, m);
                if (b.get(x, y) && t < columns) r.set((int)t, k, 1);
            }
    return r;
}

/* A display canvas keeping every row it is handed, as pixels of a row `span` wide. */
struct RowCanvas {
    static constexpr int span = 32 * 24;
    sline runs[span + 8];
    uint32_t words[span / 32] = {};
    std::vector<std::vector<uint8_t>> rows;
};

sline* keepRuns(void* u) {
    RowCanvas* c = static_cast<RowCanvas*>(u);
    std::vector<uint8_t> row(RowCanvas::span, 0);
    for (const sline* r = c->runs; r[0] != -1; r += 2)
        for (int x = r[0]; x < r[1]; x++)
            row.at(x) = 1;
    c->rows.push_back(row);
    return c->runs;
}

uint32_t* keepWords(void* u) {
    RowCanvas* c = static_cast<RowCanvas*>(u);
    std::vector<uint8_t> row(RowCanvas::span, 0);
    for (int x = 0; x < RowCanvas::span; x++)
        row[x] = (c->words[x / 32] & wordBit(x % 32)) != 0;
    c->rows.push_back(row);
    std::fill(std::begin(c->words), std::end(c->words), 0u);
    return c->words;
}

/* The canvas rows as a bitmap of `height` rows (rows not delivered are white) and `width`
 * columns from column xOffset.  Anything drawn outside them, or more rows than `height`, gives
 * a bitmap one column wider, which fails every comparison. */
Bitmap canvasPixels(const RowCanvas& c, int xOffset, int width, int height) {
    Bitmap b(height, width);
    if ((int)c.rows.size() > height) return Bitmap(height, width + 1);
    for (int y = 0; y < (int)c.rows.size(); y++)
        for (int x = 0; x < RowCanvas::span; x++) {
            if (!c.rows[y][x]) continue;
            if (x < xOffset || x >= xOffset + width) return Bitmap(height, width + 1);
            b.set(x - xOffset, y, 1);
        }
    return b;
}

} // namespace

/* An all-black row reduced onto any smaller width stays all black, at every pair of sizes up
 * to 200 columns through the window entries and up to 100 through the whole-picture one. */
TEST_F(Reduction, AllBlackStaysBlackAtEverySizePair) {
    sline runs[260], got[8];
    for (int n = 2; n <= 200; n++) {
        Pic p(toPicture(Bitmap(1, n, 1)));
        const GeoExtents all{0, 0, (double)n, 1};
        for (int m = 1; m < n; m++) {
            /* The window, shown as runs: one run over all m columns. */
            ASSERT_EQ(rastDisplayImage(
                          p.get(), runs, nullptr, nullptr, runs,
                          [](void* u) { return static_cast<sline*>(u); }, nullptr, nullptr, 0, 0, m,
                          1, &all),
                      1);
            ASSERT_TRUE(runs[0] == 0 && runs[1] == m && runs[2] == -1) << n << " onto " << m;
            /* The whole picture (up to 100 columns, the sanitizers' time is short): the same
             * run, and one white column and row beyond it. */
            if (n > 100) continue;
            Pic q(rastScaleImage(p.get(), 1.0, (double)m / n, 1));
            ASSERT_TRUE(q && q->columns == uint32_t(m + 1) && q->rows == 2u) << n << " at " << m;
            ReadSlineTPicture(q.get(), 0, got, 0, uint32_t(m), nullptr);
            ASSERT_TRUE(got[0] == 0 && got[1] == m && got[2] == -1) << n << " at " << m;
            ReadSlineTPicture(q.get(), 1, got, 0, uint32_t(m), nullptr);
            ASSERT_EQ(got[0], -1) << n << " at " << m;
        }
    }
}

/* Whole pictures at factors k / d: the result has floor(size k / d) + 1 pixels on each axis and
 * its columns follow the rule for the source columns onto floor((C - 1) k / d) + 1. */
TEST_F(Reduction, WholePicturesFollowTheRule) {
    std::mt19937 rng(160401);
    for (int round = 0; round < 300; round++) {
        const int rows = 1 + (int)(rng() % 40), columns = 2 + (int)(rng() % 300);
        const int dc = 2 + (int)(rng() % 400), kc = 1 + (int)(rng() % (dc - 1));
        const int dr = 1 + (int)(rng() % 20), kr = 1 + (int)(rng() % 40);
        const double sr = (double)kr / dr, sc = (double)kc / dc;
        SCOPED_TRACE(testing::Message() << rows << " x " << columns << " at " << kr << "/" << dr
                                        << ", " << kc << "/" << dc);
        const Bitmap b = sparseBitmap(rows, columns, rng);
        Pic p(toPicture(b));
        Pic q(rastScaleImage(p.get(), sr, sc, 1));
        const int64_t outRows = (int64_t)rows * kr / dr + 1,
                      outColumns = (int64_t)columns * kc / dc;
        if (outColumns < 1 || (int64_t)rows * kr < dr) {
            /* A target of no pixel on an axis is refused. */
            ASSERT_FALSE(q);
            continue;
        }
        ASSERT_TRUE(q);
        const int64_t m = (int64_t)(columns - 1) * kc / dc + 1;
        const Bitmap expected = reducedModel(b, pictureRowSpans(rows, (int)outRows, 1.0 / sr), 0,
                                             columns - 1, m, (int)outColumns + 1);
        ASSERT_TRUE(samePixels(q.get(), expected));
    }
}

/* A narrow row reduced after a wide one: the bytes past the narrow row's last pixel must not
 * reach target bytes through what the wide row left in the byte tables (caught by the
 * sanitizers as a write past the target row). */
TEST_F(Reduction, ANarrowRowAfterAWideOneFollowsTheRule) {
    struct Step {
        int columns, kc, dc;
    };
    for (Step step : {Step{4000, 9, 10}, Step{289, 1, 9}, Step{4000, 31, 32}, Step{33, 1, 3}}) {
        SCOPED_TRACE(step.columns);
        const int rows = 3;
        Bitmap b = randomBitmap(rows, step.columns, (uint32_t)step.columns);
        for (int y = 0; y < rows; y++)
            b.set(step.columns - 1, y, 1);
        Pic p(toPicture(b));
        Pic q(rastScaleImage(p.get(), 1.0, (double)step.kc / step.dc, 1));
        ASSERT_TRUE(q);
        const int outColumns = step.columns * step.kc / step.dc;
        const int m = (step.columns - 1) * step.kc / step.dc + 1;
        const Bitmap expected = reducedModel(b, pictureRowSpans(rows, rows + 1, 1.0), 0,
                                             step.columns - 1, m, outColumns + 1);
        ASSERT_TRUE(samePixels(q.get(), expected));
    }
}

/* Windows with whole and half-pixel bounds reduced onto fewer columns: the new picture and both
 * display callbacks (at any x offset) show the rule for the window's own columns onto the
 * output width. */
TEST_F(Reduction, WindowsFollowTheRuleThroughEveryEntry) {
    std::mt19937 rng(160402);
    for (int round = 0; round < 300; round++) {
        const int rows = 1 + (int)(rng() % 40), columns = 3 + (int)(rng() % 600);
        const Bitmap b = sparseBitmap(rows, columns, rng);
        Pic p(toPicture(b));
        /* Bounds in half pixels. */
        const int a2 = (int)(rng() % (2 * columns - 4));
        const int b2 = a2 + 4 + (int)(rng() % (2 * columns - a2 - 3));
        const int c2 = (int)(rng() % (2 * rows - 1)), d2 = c2 + 1 + (int)(rng() % (2 * rows - c2));
        const GeoExtents window{a2 / 2.0, c2 / 2.0, b2 / 2.0, d2 / 2.0};
        const int width = 1 + (int)(rng() % ((b2 - a2) / 2 - 1)); /* fewer than the window's */
        const int height = 1 + (int)(rng() % (2 * rows));
        const int xOffset = (int)(rng() % 32);
        SCOPED_TRACE(testing::Message()
                     << rows << " x " << columns << ", window " << window.xmin << ".."
                     << window.xmax << " x " << window.ymin << ".." << window.ymax << " onto "
                     << width << " x " << height << " at " << xOffset);
        const int first = a2 / 2, last = b2 % 2 ? b2 / 2 : b2 / 2 - 1;
        /* floor((n - 1) width / (xmax - xmin)) + 1, in half pixels */
        const int64_t m = (int64_t)(last - first) * width * 2 / (b2 - a2) + 1;
        const Bitmap expected = reducedModel(
            b, windowRowSpans(rows, window.ymin, window.ymax, height), first, last, m, width);

        Pic q(rastScaleImageWindow(p.get(), width, height, &window));
        ASSERT_TRUE(q);
        ASSERT_TRUE(samePixels(q.get(), expected)) << "new picture";
        RowCanvas runs, words;
        ASSERT_EQ(rastDisplayImage(p.get(), &runs, nullptr, nullptr, runs.runs, keepRuns, nullptr,
                                   nullptr, xOffset, 0, width, height, &window),
                  1);
        ASSERT_EQ(canvasPixels(runs, xOffset, width, height), expected) << "row callback";
        ASSERT_EQ(rastDisplayImage(p.get(), &words, nullptr, nullptr, nullptr, nullptr, words.words,
                                   keepWords, xOffset, 0, width, height, &window),
                  1);
        ASSERT_EQ(canvasPixels(words, xOffset, width, height), expected) << "bitmap callback";
    }
}

/* Any window, enlarged, copied or reduced on either axis, with whole or half-pixel bounds: both
 * display callbacks and the new picture of the window entry show the same pixels, all of them
 * inside the output's width. */
TEST_F(Reduction, EveryOutputFormShowsTheSamePixels) {
    std::mt19937 rng(160403);
    for (int round = 0; round < 300; round++) {
        const int rows = 1 + (int)(rng() % 30), columns = 2 + (int)(rng() % 300);
        const Bitmap b = sparseBitmap(rows, columns, rng);
        Pic p(toPicture(b));
        const int a2 = (int)(rng() % (2 * columns - 1));
        const int b2 = a2 + 1 + (int)(rng() % (2 * columns - a2));
        const int c2 = (int)(rng() % (2 * rows - 1)), d2 = c2 + 1 + (int)(rng() % (2 * rows - c2));
        const GeoExtents window{a2 / 2.0, c2 / 2.0, b2 / 2.0, d2 / 2.0};
        const int span = (b2 - a2 + 1) / 2;
        const int pick = (int)(rng() % 3);
        const int width = pick == 0 ? std::max(1, span) : 1 + (int)(rng() % (2 * span + 8));
        const int height = 1 + (int)(rng() % (2 * rows + 4));
        const int xOffset = (int)(rng() % 32);
        SCOPED_TRACE(testing::Message()
                     << rows << " x " << columns << ", window " << window.xmin << ".."
                     << window.xmax << " x " << window.ymin << ".." << window.ymax << " onto "
                     << width << " x " << height << " at " << xOffset);
        Pic q(rastScaleImageWindow(p.get(), width, height, &window));
        ASSERT_TRUE(q);
        const Bitmap picture = fromPicture(q.get());
        RowCanvas runs, words;
        ASSERT_EQ(rastDisplayImage(p.get(), &runs, nullptr, nullptr, runs.runs, keepRuns, nullptr,
                                   nullptr, xOffset, 0, width, height, &window),
                  1);
        ASSERT_EQ(canvasPixels(runs, xOffset, width, height), picture) << "row callback";
        ASSERT_EQ(rastDisplayImage(p.get(), &words, nullptr, nullptr, nullptr, nullptr, words.words,
                                   keepWords, xOffset, 0, width, height, &window),
                  1);
        ASSERT_EQ(canvasPixels(words, xOffset, width, height), picture) << "bitmap callback";
    }
}

namespace {

/* Whether every stored tile of p holds a black pixel inside the picture and no slot is a
 * black code, as a picture written row by row from white is left. */
bool rowWrittenSlots(const TPicture* p) {
    for (uint32_t r = 0; r < p->tileRows; r++)
        for (uint32_t c = 0; c < p->tileColumns; c++) {
            TileSlot s = p->rowTable[r][c];
            if (SlotIsBlack(s)) return false;
            if (!SlotIsTile(s)) continue;
            bool black = false;
            for (uint32_t y = 32 * r; y < std::min(32 * r + 32, p->rows); y++)
                for (uint32_t x = 32 * c; x < std::min(32 * c + 32, p->columns); x++)
                    black |= pixelOf(p, (int)x, (int)y) != 0;
            if (!black) return false;
        }
    return true;
}

} // namespace

/* Halving whole pictures at the edge widths and at row counts around the tile rows and the
 * 65-row bands a target tile row reads (even widths take the halving by tiles, odd ones the row
 * loop): random blocks and drawings with black tiles, dirty margins and marks give the rule's
 * pixels, and the target's slots are those that row writes would leave. */
TEST_F(Reduction, HalvingAtEdgeWidthsFollowsTheRule) {
    for (int columns : {1, 31, 32, 33, 65, 1000, 2, 64, 66, 998})
        for (int rows : {1, 2, 31, 32, 33, 63, 64, 65, 66, 97, 130}) {
            uint32_t seed = (uint32_t)(columns * 131 + rows);
            SCOPED_TRACE(testing::Message() << rows << " x " << columns);
            const Bitmap b =
                seed % 2 ? drawnBitmap(rows, columns, seed) : randomBitmap(rows, columns, seed);
            Pic p(markedPicture(b, seed));
            Pic q(rastScaleImage(p.get(), 0.5, 0.5, 1));
            if (rows < 2 || columns < 2) { /* half a pixel is refused */
                ASSERT_FALSE(q);
                continue;
            }
            ASSERT_TRUE(q);
            const Bitmap expected =
                reducedModel(b, pictureRowSpans(rows, rows / 2 + 1, 2.0), 0, columns - 1,
                             (columns - 1) / 2 + 1, columns / 2 + 1);
            ASSERT_TRUE(samePixels(q.get(), expected));
            ASSERT_TRUE(rowWrittenSlots(q.get()));
        }
}

/* Halving while memory runs out at every point: null with the source as it was (consumed
 * only on success) and the allocator's error, which a consuming call turns into a rollback
 * once tiles of the result were written; or the full result. */
TEST_F(Reduction, HalvingSurvivesEveryOutOfMemoryPoint) {
    const Bitmap b = drawnBitmap(130, 300, 8);
    for (int keep = 0; keep <= 1; keep++) {
        bool rolledBack = false;
        for (long n = 1;; n++) {
            SCOPED_TRACE(testing::Message() << "keep " << keep << ", failing allocation " << n);
            TPicture* p = markedPicture(b, 8);
            ErrorLog log;
            heapFailAfter(n);
            TPicture* q = rastScaleImage(p, 0.5, 0.5, keep);
            heapFailAfter(0);
            EXPECT_EQ(heapLiveBlocks(rastHeap), 0);
            if (q) {
                EXPECT_TRUE(samePixels(
                    q, reducedModel(b, pictureRowSpans(130, 66, 2.0), 0, 299, 150, 151)));
                FreeTPicture(q);
                if (keep) FreeTPicture(p);
                break;
            }
            EXPECT_TRUE(samePixels(p, b));
            rolledBack |= rastGetError() == RAST_ERR_ROLLBACK;
            if (keep || rastGetError() != RAST_ERR_ROLLBACK) {
                EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
            }
            FreeTPicture(p);
        }
        EXPECT_EQ(rolledBack, keep == 0);
    }
}

/* Windows of pictures at the edge widths, whole or starting inside a word, reduced strongly
 * (each source byte onto one pixel), moderately and slightly, shown through both callbacks:
 * the rule's pixels over drawings and random blocks with dirty margins and marks. */
TEST_F(Reduction, WindowsAtEdgeWidthsFollowTheRule) {
    std::mt19937 rng(160404);
    for (int columns : kEdgeWidths)
        for (double step : {1.5, 3.0, 8.0, 11.7, 40.0}) {
            const int rows = 97;
            uint32_t seed = (uint32_t)(columns + 10 * step);
            const Bitmap b =
                seed % 2 ? drawnBitmap(rows, columns, seed) : randomBitmap(rows, columns, seed);
            Pic p(markedPicture(b, seed));
            for (int whole = 0; whole <= 1; whole++) {
                const int a2 = whole ? 0 : (int)(rng() % (uint32_t)columns);
                const int b2 =
                    2 * columns - (whole ? 0 : (int)(rng() % (uint32_t)(columns - a2 / 2)));
                if (b2 - a2 < 2) continue;
                const GeoExtents window{a2 / 2.0, 0, b2 / 2.0, (double)rows};
                const int width = std::max(1, (int)((b2 - a2) / 2 / step));
                const int height = std::max(1, (int)(rows / step));
                const int xOffset = (int)(rng() % 32);
                SCOPED_TRACE(testing::Message()
                             << columns << " columns, window " << window.xmin << ".." << window.xmax
                             << " onto " << width << " x " << height << " at " << xOffset);
                const int first = a2 / 2, last = b2 % 2 ? b2 / 2 : b2 / 2 - 1;
                const int64_t m = (int64_t)(last - first) * width * 2 / (b2 - a2) + 1;
                const Bitmap expected =
                    reducedModel(b, windowRowSpans(rows, window.ymin, window.ymax, height), first,
                                 last, m, width);
                RowCanvas runs, words;
                ASSERT_EQ(rastDisplayImage(p.get(), &runs, nullptr, nullptr, runs.runs, keepRuns,
                                           nullptr, nullptr, xOffset, 0, width, height, &window),
                          1);
                ASSERT_EQ(canvasPixels(runs, xOffset, width, height), expected) << "row callback";
                ASSERT_EQ(rastDisplayImage(p.get(), &words, nullptr, nullptr, nullptr, nullptr,
                                           words.words, keepWords, xOffset, 0, width, height,
                                           &window),
                          1);
                ASSERT_EQ(canvasPixels(words, xOffset, width, height), expected)
                    << "bitmap callback";
            }
        }
}

namespace {

/* A canvas whose bitmap callback changes the picture on show once row `after` is delivered. */
struct ChangingCanvas : RowCanvas {
    TPicture* picture = nullptr;
    int after = 0;
    std::function<void(TPicture*)> change;
};

uint32_t* keepWordsAndChange(void* u) {
    ChangingCanvas* c = static_cast<ChangingCanvas*>(u);
    uint32_t* next = keepWords(u);
    if ((int)c->rows.size() == c->after + 1) c->change(c->picture);
    return next;
}

} // namespace

/* A bitmap callback that changes the picture while it is shown: every row delivered after the
 * change shows the changed picture, whether the change gave white slots tiles, changed the
 * words of stored tiles or cleared everything, also inside the tile row just read. */
TEST_F(Reduction, RowsAfterACallbackChangeShowTheChange) {
    const int rows = 96, columns = 1000, width = 80, height = 8; /* 12.5 x 12 */
    const Bitmap b = drawnBitmap(rows, columns, 77);
    struct {
        const char* what;
        int after;
        std::function<void(Bitmap&)> model;
    } cases[] = {
        {"white slots get tiles", 0, [](Bitmap& m) { m.fillRect(100, 20, 400, 30, 1); }},
        {"stored tiles change", 1,
         [&](Bitmap& m) {
             for (int y = 30; y < rows; y += 3)
                 for (int x = 0; x < columns; x += 5)
                     m.set(x, y, !m.get(x, y));
         }},
        {"all cleared", 2, [](Bitmap& m) { m = Bitmap(m.rows, m.columns); }},
    };
    const GeoExtents window{0, 0, (double)columns, (double)rows};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap changed = b;
        c.model(changed);
        Pic p(toPicture(b));
        ChangingCanvas canvas;
        canvas.picture = p.get();
        canvas.after = c.after;
        canvas.change = [&](TPicture* q) {
            for (int y = 0; y < rows; y++) {
                std::vector<int32_t> runs = rowRuns(changed, y);
                WriteSliceTPicture(q, (uint32_t)y, 0, (uint32_t)columns - 1, 0);
                ASSERT_EQ(WriteSlineTPicture(q, (uint32_t)y, runs.data(), 1), 1);
            }
            if (changed.count() == 0) ClearTPicture(q);
        };
        ASSERT_EQ(rastDisplayImage(p.get(), &canvas, nullptr, nullptr, nullptr, nullptr,
                                   canvas.words, keepWordsAndChange, 0, 0, width, height, &window),
                  1);
        const int64_t m = (int64_t)(columns - 1) * width / columns + 1;
        const auto spans = windowRowSpans(rows, 0, rows, height);
        const Bitmap before = reducedModel(b, spans, 0, columns - 1, m, width);
        const Bitmap after = reducedModel(changed, spans, 0, columns - 1, m, width);
        const Bitmap got = canvasPixels(canvas, 0, width, height);
        ASSERT_EQ(got.columns, width);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                ASSERT_EQ(got.get(x, y), (y <= c.after ? before : after).get(x, y))
                    << "(" << x << ", " << y << ")";
    }
}
