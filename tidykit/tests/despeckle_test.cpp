/*
 * despeckle_test.cpp - the cleaning driver end to end on pages of the page tool: what the
 * selection keeps against what comes back (whole objects of the selection removed, nothing
 * added), the modes against each other, the text kept and the noisy areas cleaned, the
 * spreads split and put back, the work heap replaced, and every allocation failing in turn.
 */
#include <cstdio>
#include <map>
#include <random>

#include "despeckle.h"
#include "pagegen.h"
#include "paint.h"
#include "reditsvc.h"
#include "spread.h"
#include "steptest.h"
#include "tidytest.h"
#include "vrpool.h"

namespace tidy {
namespace {

/* A text page of the page tool: the page, its text layer and its noise layer. */
struct LayeredPage {
    Bitmap image, text, noise;
    int dpi = 0;
};

LayeredPage toolPage(int columns, int rows, int dpi, double specks, int patches, uint64_t seed) {
    PgSpec spec;
    spec.kind = PG_KIND_TEXT;
    spec.dpi = dpi;
    spec.columns = columns;
    spec.rows = rows;
    spec.seed = seed;
    spec.speckDensity = specks;
    spec.noisePatches = patches;
    PgPage pg;
    std::string error;
    LayeredPage out;
    EXPECT_TRUE(pgMakePage(spec, &pg, &error)) << error;
    out.image = bitmapOf(pg.image);
    out.text = bitmapOf(pg.layers[PG_LAYER_TEXT]);
    out.noise = bitmapOf(pg.layers[PG_LAYER_NOISE]);
    out.dpi = dpi;
    return out;
}

/* One call of the driver over a copy of the bitmap, with a selection of its size. */
struct Cleaned {
    Bitmap selection, result;
    int rows = 0, columns = 0;
    bool replaced = false; /* another handle came back */
};

std::vector<std::string> checkpoints;
void seeCheckpoint(const char* label, int level) {
    if (level == 2) checkpoints.push_back(label);
}

class DespeckleTest : public TidyLogTest {
  protected:
    void SetUp() override {
        TidyLogTest::SetUp();
        checkpoints.clear();
        reditSvc.observeCheckpoint = seeCheckpoint;
    }
    void TearDown() override {
        reditSvc.observeCheckpoint = nullptr;
        TidyLogTest::TearDown();
    }

    static Cleaned despeckle(const Bitmap& page, float dpi, int32_t flags) {
        Cleaned run;
        refmodel::PicturePtr picture(refmodel::toPicture(page));
        refmodel::PicturePtr selection(refmodel::toPicture(Bitmap(page.rows, page.columns)));
        EXPECT_TRUE(picture && selection);
        if (!picture || !selection) return run;
        picture->columnDPI = picture->rowDPI = dpi;
        TPicture* given = picture.get();
        TPicture* back = Despeckle(given, selection.get(), flags);
        EXPECT_TRUE(back);
        if (back != given) {
            (void)picture.release(); /* freed by the driver */
            picture.reset(back);
            run.replaced = true;
        }
        run.rows = int(back->rows);
        run.columns = int(back->columns);
        run.selection = refmodel::fromPicture(selection.get());
        run.result = refmodel::fromPicture(back);
        return run;
    }
};

/* The engine's invariant: the returned picture lies inside the selection, and what the
 * selection holds beyond it is a set of whole 8-connected objects of the selection, but for
 * the scanner's border peeled within edge pixels of the picture's sides off what touched it. */
void expectWholeObjectsRemoved(const Cleaned& run, int edge = 0) {
    ASSERT_EQ(run.result.rows, run.selection.rows);
    ASSERT_EQ(run.result.columns, run.selection.columns);
    EXPECT_EQ(minus(run.result, run.selection).count(), 0) << "pixels the selection lacks";
    Labels l = labelWindow(run.selection, wholeOf(run.selection));
    std::vector<long> kept(l.objects.size()), inside(l.objects.size());
    const int w = run.result.columns, h = run.result.rows;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int k = l.at(x, y, w);
            if (k < 0) continue;
            if (run.result.get(x, y))
                kept[size_t(k)]++;
            else if (x >= edge && y >= edge && x < w - edge && y < h - edge)
                inside[size_t(k)]++;
        }
    int cut = 0;
    for (size_t i = 0; i < kept.size(); i++)
        cut += kept[i] != 0 && kept[i] != l.objects[i].mass && inside[i] != 0;
    EXPECT_EQ(cut, 0) << "objects erased in part";
}

Bitmap unionOf(const Bitmap& a, const Bitmap& b) {
    Bitmap out = a;
    for (size_t i = 0; i < out.px.size(); i++)
        out.px[i] = a.px[i] || b.px[i];
    return out;
}

TEST_F(DespeckleTest, NullPictureGivesNull) {
    EXPECT_EQ(Despeckle(nullptr, nullptr, 1), nullptr);
}

/* Every mode on a noisy text page: whole objects removed, the selection holding the page as it
 * went in, the picture back in its size, the checkpoint once. */
TEST_F(DespeckleTest, EveryModeRemovesWholeObjects) {
    LayeredPage page = toolPage(1000, 800, 200, 40, 1, 3);
    for (int32_t flags : {0, 1, 2, 4, 8, 16, 3}) {
        SCOPED_TRACE(flags);
        checkpoints.clear();
        Cleaned run = despeckle(page.image, float(page.dpi), flags);
        EXPECT_EQ(run.rows, 800);
        EXPECT_EQ(run.columns, 1000);
        EXPECT_EQ(run.selection, page.image) << "a straight page: the selection is the page";
        expectWholeObjectsRemoved(run);
        ASSERT_FALSE(checkpoints.empty());
        EXPECT_EQ(checkpoints.back(), "After Despeckle, before freeing pools");
        long removed = minus(run.selection, run.result).count();
        if (flags == 4) {
            EXPECT_EQ(removed, 0) << "border only: everything lies inside the page area";
        } else if (flags & (DESPECKLE_SELECT_TEXT | DESPECKLE_TEXT_EXTRACT)) {
            EXPECT_GT(removed, 0);
        }
    }
}

/* Select text takes out exactly what text extraction keeps: the text rows' objects. */
TEST_F(DespeckleTest, SelectTextAndExtractionSplitThePage) {
    LayeredPage page = toolPage(1000, 800, 200, 40, 1, 5);
    Cleaned extracted = despeckle(page.image, float(page.dpi), DESPECKLE_TEXT_EXTRACT);
    Cleaned lifted = despeckle(page.image, float(page.dpi), DESPECKLE_SELECT_TEXT);
    EXPECT_EQ(unionOf(extracted.result, lifted.result), page.image);
    EXPECT_EQ(minus(extracted.result, minus(extracted.result, lifted.result)).count(), 0)
        << "an object both kept and lifted";
    long textLost = minus(page.text, extracted.result).count();
    EXPECT_LT(textLost * 50, page.text.count()) << "the text rows hold the text";
    EXPECT_LT(minus(extracted.result, page.text).count() * 4, page.noise.count())
        << "the noise does not pass for text";
}

/* Flag 8 leaves a skewed page as it is; without it the selection receives the page deskewed. */
TEST_F(DespeckleTest, OnlySelectTextSkipsTheDeskew) {
    PgSpec spec;
    spec.dpi = 200, spec.columns = 1000, spec.rows = 800, spec.seed = 4, spec.angle = 1.5;
    PgPage pg;
    std::string error;
    ASSERT_TRUE(pgMakePage(spec, &pg, &error)) << error;
    Bitmap skewed = bitmapOf(pg.image);
    Cleaned lifted = despeckle(skewed, 200, DESPECKLE_SELECT_TEXT);
    EXPECT_EQ(lifted.selection, skewed);
    expectWholeObjectsRemoved(lifted);
    Cleaned cleaned = despeckle(skewed, 200, DESPECKLE_IOP);
    EXPECT_NE(cleaned.selection, skewed) << "deskewed before the selection was filled";
    expectWholeObjectsRemoved(cleaned);
}

/* The commands' mode on the page tool's text: with salt noise the glyphs all stay (i and j
 * dots, periods and commas with them); a noisy patch mostly goes (text inside it may go with
 * it: a noisy cell's small objects are noise before rows exist). */
TEST_F(DespeckleTest, TextStaysAndTheNoisyPatchGoes) {
    struct Case {
        uint64_t seed;
        int patches;
    } cases[] = {{8, 0}, {9, 0}, {10, 0}, {8, 2}, {9, 2}, {10, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " patches " << c.patches);
        LayeredPage page = toolPage(1200, 900, 300, 20, c.patches, c.seed);
        Cleaned run = despeckle(page.image, float(page.dpi), DESPECKLE_IOP);
        ASSERT_EQ(run.selection, page.image) << "the page was turned";
        expectWholeObjectsRemoved(run);
        long textLost = minus(page.text, run.result).count();
        if (c.patches == 0) {
            EXPECT_EQ(textLost, 0);
        } else {
            EXPECT_LT(textLost * 20, page.text.count());
        }
        long noiseLeft = minus(page.noise, minus(page.noise, run.result)).count();
        EXPECT_LT(noiseLeft * 2, page.noise.count()) << "most of the noise goes";
    }
}

/* Dotted and dashed rules in the margin of a text page stay whole (horizontal and vertical,
 * dots as small as specks), while specks of the same sizes that lie in no even row go, four
 * of them on one line at uneven gaps included. */
TEST_F(DespeckleTest, DottedAndDashedRulesStaySpecksGo) {
    const int dpi = 200;
    Bitmap page(1400, 1000), rules(1400, 1000), specks(1400, 1000);
    addTextPage(&page, 150, 150, 700, 600, dpi, 4);
    auto put = [&](Bitmap& layer, int x0, int y0, int x1, int y1) {
        page.fillRect(x0, y0, x1, y1, 1);
        layer.fillRect(x0, y0, x1, y1, 1);
    };
    for (int k = 0; k < 40; k++) {
        put(rules, 150 + 6 * k, 900, 151 + 6 * k, 902);   /* dots 2 x 3, pitch 6 */
        put(rules, 150 + 24 * k, 960, 167 + 24 * k, 962); /* dashes 18 x 3 */
        put(rules, 920, 150 + 6 * k, 922, 151 + 6 * k);   /* dots down the page */
    }
    const int gaps[] = {0, 9, 23, 31, 55};
    for (int x : gaps)
        put(specks, 300 + x, 1100, 301 + x, 1102); /* alike, one line, uneven gaps */
    put(specks, 700, 1200, 701, 1201);
    put(specks, 640, 1250, 642, 1252);
    Cleaned run = despeckle(page, float(dpi), DESPECKLE_IOP);
    ASSERT_EQ(run.selection, page) << "the page was turned";
    expectWholeObjectsRemoved(run);
    EXPECT_EQ(minus(rules, run.result).count(), 0) << "rule marks erased";
    EXPECT_EQ(minus(specks, run.result).count(), specks.count()) << "specks kept";
}

/* Every component of the picture touching the layer's pixels grown by reach, as a bitmap. */
Bitmap componentsTouching(const Bitmap& picture, const Bitmap& layer, int reach) {
    Bitmap grown(layer.rows, layer.columns);
    for (int y = 0; y < layer.rows; y++)
        for (int x = 0; x < layer.columns; x++)
            if (layer.get(x, y))
                for (int v = std::max(0, y - reach); v <= std::min(layer.rows - 1, y + reach); v++)
                    for (int u = std::max(0, x - reach);
                         u <= std::min(layer.columns - 1, x + reach); u++)
                        grown.set(u, v, 1);
    Labels l = labelWindow(picture, wholeOf(picture));
    std::vector<char> hit(l.objects.size(), 0);
    for (int y = 0; y < picture.rows; y++)
        for (int x = 0; x < picture.columns; x++) {
            int k = l.at(x, y, picture.columns);
            if (k >= 0 && grown.get(x, y)) hit[size_t(k)] = 1;
        }
    Bitmap out(picture.rows, picture.columns);
    for (int y = 0; y < picture.rows; y++)
        for (int x = 0; x < picture.columns; x++) {
            int k = l.at(x, y, picture.columns);
            if (k >= 0 && hit[size_t(k)]) out.set(x, y, 1);
        }
    return out;
}

/* Dotted leaders and dashed rules (the cleaning harness' marks: dots dot x (dot + 1) every
 * pitch, dashes of three pitches) under a few rows of text on a page large enough for its
 * margins to be found, which the border step clears of small objects: two rules that start
 * under the text and run on past its edge (the dotted one cut a pixel into its last dot), and
 * a short leader wholly in the margin between two rows, with salt specks of the dots' sizes
 * strewn a few pixels beside them.  Every dot and dash stays and every speck goes, at 200 to
 * 400 dpi, on a straight page and on a page scanned turned by 1 to 3 degrees (the driver
 * straightens it first, and its resampling moves a dot's edge by a pixel).  Rules turned by 1
 * to 3 degrees on a straight page stay too, and so do the specks beside them go: the table
 * step judges a mark by the level centre line of its cell, which a turned rule leaves by
 * several pixels within the cell's reach, so a speck lying on that line a dozen pixels off the
 * rule (4 x 4 specks above a 3-degree dotted rule, a 3 x 3 one under a dashed rule, at 300
 * dpi) passed for a mark. */
TEST_F(DespeckleTest, RulesIntoTheMarginStayWholeSpecksBesideGo) {
    enum Turn { STRAIGHT, PAGE, RULES };
    struct Case {
        int dpi;
        double degrees;
        Turn turn;
    } cases[] = {{200, 0, STRAIGHT}, {300, 0, STRAIGHT}, {200, 2.5, PAGE}, {300, -1, PAGE},
                 {400, 3, PAGE},     {200, 2, RULES},    {300, -3, RULES}};
    for (const Case& c : cases) {
#ifdef ZELRAST_SANITIZED
        if (c.dpi > 200) continue; /* the sanitizers are slow on the larger pages */
#endif
        SCOPED_TRACE(testing::Message()
                     << c.dpi << " dpi, " << c.degrees << " degrees, turn " << c.turn);
        const int dpi = c.dpi, columns = dpi * 15 / 2, rows = dpi * 19 / 2; /* margins found */
        PgSpec spec;
        spec.kind = PG_KIND_TEXT;
        spec.dpi = dpi;
        spec.columns = columns;
        spec.rows = rows;
        spec.seed = 7;
        spec.pointSize = 10;
        spec.angle = c.turn == PAGE ? c.degrees : 0;
        const std::string rowsOfText[2] = {
            "Sections and details drawn to scale 1:50, see note 4.",
            "Hatched joints: 37.5 mm wide; i.e. kit 9.81 kN, type B"};
        for (int k = 0; k < 12; k++)
            spec.lines.push_back(rowsOfText[k % 2]);
        PgPage pg, upright;
        std::string error;
        ASSERT_TRUE(pgMakePage(spec, &pg, &error)) << error;
        spec.angle = 0;
        ASSERT_TRUE(pgMakePage(spec, &upright, &error)) << error;
        PackedPage page = pg.image, rules = makeWhitePage(columns, rows), specks = rules;
        /* drawn turned about the page's centre on a turned page; the layers stay upright */
        const double th = c.turn == PAGE ? c.degrees * M_PI / 180 : 0;
        auto turned = [&](double x, double y, double* u, double* v) {
            double dx = x - columns / 2.0, dy = y - rows / 2.0;
            *u = columns / 2.0 + dx * std::cos(th) + dy * std::sin(th);
            *v = rows / 2.0 - dx * std::sin(th) + dy * std::cos(th);
        };
        auto box = [&](PackedPage& layer, double x0, double y0, double x1, double y1) {
            double xs[4], ys[4], cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
            for (int k = 0; k < 4; k++)
                turned(cx[k], cy[k], &xs[k], &ys[k]);
            paintPolygon(page, xs, ys, 4, true);
            paintRect(layer, int(x0), int(y0), int(x1) - 1, int(y1) - 1);
        };
        const int dot = std::max(2, dpi * 4 / 300), pitch = dpi * 10 / 300;
        const double a = c.turn == RULES ? c.degrees * M_PI / 180 : 0;
        const double ux = std::cos(a), uy = -std::sin(a);
        const double x0 = dpi, length = dpi * 18 / 5; /* from an inch in to 4.6 inches */
        uint64_t seed = uint64_t(dpi) * 977 + uint64_t(c.degrees + 10) + c.turn;
        auto next = [&](int n) {
            seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
            return int(seed % uint64_t(n));
        };
        for (int k = 0; k < 2; k++) {
            const double y0 = dpi * (5.2 + 0.5 * k);
            /* the dotted rule ends a pixel into a dot, which its end cuts */
            const double end = k ? length : std::floor(length / pitch) * pitch + 1;
            for (double t = 0; t < end && (k == 0 || t + dot <= end); t += k ? 4 * pitch : pitch) {
                double xs = std::round(x0 + t * ux), ys = std::round(y0 + t * uy);
                if (k == 0) {
                    box(rules, xs, ys, xs + std::min<double>(dot, end - t), ys + dot + 1);
                } else if (c.turn == RULES) { /* a turned dash is a band */
                    double run = std::min(3.0 * pitch, length - t), h = 0.5 * (dot + 1);
                    paintBand(page, xs, ys + h, xs + run * ux, ys + run * uy + h, dot + 1);
                    paintBand(rules, xs, ys + h, xs + run * ux, ys + run * uy + h, dot + 1);
                } else {
                    box(rules, xs, ys, xs + std::min(3.0 * pitch, length - t), ys + dot + 1);
                }
                /* now and then a speck of a dot's size beside the mark */
                if (next(8) != 0) continue;
                int size = 1 + next(dot), off = 4 + dot + next(6);
                double sx = xs + next(pitch), sy = next(2) ? ys + off : ys - off - size + 1;
                box(specks, sx, sy, sx + size, sy + size);
            }
        }
        /* a short leader wholly in the margin, too few dots for the table step */
        int right = 0;
        for (const PgTextLine& line : upright.truth.lines)
            right = std::max(right, line.box.x1);
        const int level = (upright.truth.lines[3].box.y1 + upright.truth.lines[4].box.y0) / 2;
        ASSERT_LT(right + dpi / 4 + 8 * pitch, columns - dpi / 8) << "no margin for the leader";
        for (int k = 0; k < 8; k++) {
            double xs = right + dpi / 4 + k * pitch, ys = level - dot / 2;
            box(rules, xs, ys, xs + dot, ys + dot + 1);
        }
        Cleaned run = despeckle(bitmapOf(page), float(dpi), DESPECKLE_IOP);
        if (c.turn == PAGE) {
            ASSERT_NE(run.selection, bitmapOf(page)) << "the turned page was left turned";
        } else {
            ASSERT_EQ(run.selection, bitmapOf(page)) << "the straight page was turned";
        }
        expectWholeObjectsRemoved(run);
        /* what lies at the upright marks, specks and text in the page the driver cleaned */
        const int reach = c.turn == PAGE ? 1 : 0;
        Bitmap marks = componentsTouching(run.selection, bitmapOf(rules), reach);
        Bitmap dirt = componentsTouching(run.selection, bitmapOf(specks), reach);
        Bitmap text = componentsTouching(run.selection, bitmapOf(upright.image), reach);
        EXPECT_GT(marks.count(), bitmapOf(rules).count() * 9 / 10);
        EXPECT_EQ(minus(marks, run.result).count(), 0) << "rule marks erased";
        EXPECT_EQ(minus(dirt, run.result).count(), dirt.count()) << "specks kept";
        EXPECT_EQ(minus(text, run.result).count(), 0) << "text erased";
    }
}

/* The short end of a dashed line stays with the line: cut anywhere down to a pixel or two,
 * at any angle and width, beyond dashes that crossing rules took (the last whole one, the two
 * before it, all but the last whole one, or the one or two after the only whole one left),
 * beside the sheet's frame and beside a line drawn close along the dashes.  When every whole
 * dash ran into crossing lines nothing of the line is left to show where its next dash falls,
 * and the end goes as a speck of its size would (the limit, seen on the A0 line sheets).  Specks of
 * the end's size beside the line, or on its axis but off its pitch, go, and so does a speck thinner
 * than the line where its end would fall.  Each case again in a noisy patch (one-pixel specks
 * strewn along one side of the line, clear of where anything of it falls): the line keeps the
 * same. */
TEST_F(DespeckleTest, ShortEndsOfDashedLinesStay) {
    struct Case {
        const char* name;
        double degrees, width, last; /* the end dash's length, of dashes 30 long; 0: a speck */
        unsigned crossed;            /* bit k: a rule crosses the k-th whole dash before the end */
        bool framed;                 /* the line ends 3 pixels short of the frame */
        int whole;                   /* whole dashes */
        double beside;               /* a line along the dashes this far from their axis */
        bool limit = false;  /* every whole dash crossed: nothing shows the end is the line's */
        double late = 0;     /* the end this much past where its gap would put it */
        double endWidth = 0; /* of the end, when it is thinner than the line */
    } cases[] = {
        {"flat hairline", 0, 1, 6, 0, false, 12, 0},
        {"flat, a dot left", 0, 1, 1.5, 0, false, 12, 0},
        {"diagonal", 40, 2, 9, 0, false, 12, 0},
        {"steep thick", 75, 3, 4, 0, false, 12, 0},
        {"nearly flat", 2.5, 1, 12, 0, false, 12, 0},
        {"past a crossing", 0, 2, 8, 1u << 1, false, 12, 0},
        {"turned, crossed", 30, 1, 10, 1u << 1, false, 12, 0},
        /* the same turned the other ways: the partner dashes lie in each quarter round the last */
        {"turned down, crossed", -30, 1, 10, 1u << 1, false, 12, 0},
        {"turned leftwards, crossed", 150, 1, 10, 1u << 1, false, 12, 0},
        {"turned leftwards and down, crossed", 210, 1, 10, 1u << 1, false, 12, 0},
        {"beside the frame", 0, 2, 7, 0, true, 12, 0},
        {"up to the frame", 90, 1, 5, 0, true, 12, 0},
        {"two crossed before the last", -2.3, 2, 10, 1u << 2 | 1u << 3, false, 12, 0},
        {"one whole dash left", 45, 4, 8, 1u << 2, false, 2, 0},
        {"a speck after one whole dash", 45, 4, 0, 1u << 2, false, 2, 0},
        {"a thin dot left after one whole dash", 0, 3, 2, 1u << 2, false, 2, 0, false, 0, 2},
        {"one crossed after the one whole dash", 20, 3, 8, 1u << 1, false, 2, 0},
        {"two crossed after the one whole dash", -25, 4, 7, 1u << 1 | 1u << 2, false, 3, 0},
        {"a speck past two crossed", -25, 4, 0, 1u << 1 | 1u << 2, false, 3, 0},
        {"the limit: every whole dash crossed", -30, 4, 8, 1u << 1 | 1u << 2, false, 2, 0, true},
        {"a line close beside", -30, 3, 9, 0, false, 12, 5},
        /* the gap before the end off the line's by nearly as much as it may be (a fifth of the
         * gap and a pixel and a half), after few dashes (few pieces near); a thin end is the
         * line's only by the pitch of two whole dashes */
        {"four pixels late", 0, 2, 8, 0, false, 3, 0, false, 4},
        {"four pixels early", 35, 2, 8, 0, false, 3, 0, false, -4},
        {"thin, four pixels late", 0, 4, 4, 0, false, 3, 0, false, 4, 2},
        {"thin, four pixels early", -40, 4, 4, 0, false, 3, 0, false, -4, 2},
        {"thin, late past a crossed dash", 15, 4, 4, 1u << 2, false, 4, 0, false, 4, 2},
    };
    const int dpi = 200, columns = 1400, rows = 1000, frame = 100;
    const double dash = 30, gap = 16, x0 = 300, y0 = 500;
    for (size_t turn = 0; turn < 2 * std::size(cases); turn++) {
        const Case& c = cases[turn / 2];
        const bool noisy = turn % 2 == 1;
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(noisy ? "in a noisy patch" : "on a clean sheet");
        PackedPage page = makeWhitePage(columns, rows), line = page, specks = page;
        auto both = [&](PackedPage& layer, auto paint) {
            paint(page);
            paint(layer);
        };
        double a = c.degrees * M_PI / 180, ux = std::cos(a), uy = -std::sin(a);
        double len = c.whole * (dash + gap) + c.last;
        double xs = ux < 0 ? columns - x0 : x0, ys = y0; /* a line drawn leftwards from the right */
        if (c.framed) { /* the end 3 pixels clear of the frame's inner edge */
            double reach = std::fabs(ux) > 0.5 ? columns - frame - 1 - 3 - x0 : y0 - frame - 3;
            xs = x0 + (std::fabs(ux) > 0.5 ? reach - len : 0);
            ys = std::fabs(ux) > 0.5 ? y0 : y0 - (reach - len);
        }
        for (int k = 0; k <= c.whole; k++) {
            double d0 = k * (dash + gap) + (k == c.whole ? c.late : 0);
            double d1 = k < c.whole ? d0 + dash : len + c.late;
            if (k == c.whole && c.last == 0) { /* a speck where the end would fall */
                int x = int(std::lround(xs + (d0 + 1) * ux)),
                    y = int(std::lround(ys + (d0 + 1) * uy));
                both(specks, [&](PackedPage& p) { paintRect(p, x, y, x, y); });
                continue;
            }
            const double width = k == c.whole && c.endWidth > 0 ? c.endWidth : c.width;
            both(line, [&](PackedPage& p) {
                paintBand(p, xs + d0 * ux, ys + d0 * uy, xs + d1 * ux, ys + d1 * uy, width);
            });
        }
        /* the frame, the crossing rules and the line beside are drawn ink, no check on them */
        paintBand(page, frame, frame, columns - frame, frame, 2);
        paintBand(page, columns - frame, frame, columns - frame, rows - frame, 2);
        paintBand(page, columns - frame, rows - frame, frame, rows - frame, 2);
        paintBand(page, frame, rows - frame, frame, frame, 2);
        for (int k = 1; k <= c.whole; k++) {
            if (!(c.crossed >> k & 1)) continue;
            double t = len - c.last - k * (dash + gap) + dash / 2;
            double mx = xs + t * ux, my = ys + t * uy;
            paintBand(page, mx - 200 * uy, my + 200 * ux, mx + 200 * uy, my - 200 * ux, 2);
        }
        if (c.beside > 0)
            paintBand(page, xs + c.beside * uy, ys - c.beside * ux, xs + len * ux + c.beside * uy,
                      ys + len * uy - c.beside * ux, 2);
        /* specks like the end: beside it, and on the axis where no dash falls */
        double ex = xs + (len - c.last / 2) * ux, ey = ys + (len - c.last / 2) * uy;
        both(specks, [&](PackedPage& p) {
            paintRect(p, int(ex - 12 * uy), int(ey + 12 * ux), int(ex - 12 * uy) + 2,
                      int(ey + 12 * ux) + 1);
        });
        if (!c.framed) {
            double past = len + gap + dash + gap / 2;
            double sx = xs + past * ux, sy = ys + past * uy;
            both(specks, [&](PackedPage& p) {
                paintRect(p, int(sx) - 1, int(sy) - 1, int(sx) + 1, int(sy) + 1);
            });
        }
        /* strewn 40 to 80 pixels off the axis, one to every 32 square pixels or so */
        uint64_t seed = 0x9e3779b97f4a7c15u * (turn + 1);
        auto next = [&seed](double span) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            return double(seed >> 11) / double(uint64_t{1} << 53) * span;
        };
        for (int k = 0; noisy && k < int((len + 3 * gap) * 40 / 32); k++) {
            const double t = next(len + 3 * gap) - gap, off = 40 + next(40);
            const int x = int(std::lround(xs + t * ux + off * uy)),
                      y = int(std::lround(ys + t * uy - off * ux));
            if (x > frame + 4 && y > frame + 4 && x < columns - frame - 4 && y < rows - frame - 4)
                paintRect(page, x, y, x, y);
        }
        Cleaned run = despeckle(bitmapOf(page), float(dpi), DESPECKLE_IOP);
        ASSERT_EQ(run.selection, bitmapOf(page)) << "the page was turned";
        if (c.limit) {
            EXPECT_GT(minus(bitmapOf(line), run.result).count(), 0) << "the limit was passed";
            continue;
        }
        EXPECT_EQ(minus(bitmapOf(line), run.result).count(), 0) << "dashes erased";
        EXPECT_EQ(minus(bitmapOf(specks), run.result).count(), bitmapOf(specks).count())
            << "specks kept";
    }
}

/* A DPI that truncates to 0: nothing can be measured; the page comes back as it went in and
 * the selection holds it. */
TEST_F(DespeckleTest, UnusableDpiLeavesThePage) {
    LayeredPage page = toolPage(600, 400, 200, 40, 1, 2);
    for (float dpi : {0.5f, 0.0f, -300.0f, NAN}) {
        SCOPED_TRACE(dpi);
        Cleaned run = despeckle(page.image, dpi, DESPECKLE_IOP);
        EXPECT_EQ(run.result, page.image);
        EXPECT_EQ(run.selection, page.image);
    }
}

/* Pictures of one pixel, one row or one column: their size kept, only whole objects gone. */
TEST_F(DespeckleTest, DegeneratePicturesComeBackAsTheyWere) {
    for (auto [rows, columns] : {std::pair{1, 1}, {1, 700}, {700, 1}, {2, 2}}) {
        SCOPED_TRACE(testing::Message() << rows << " x " << columns);
        Bitmap b(rows, columns);
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < columns; x += 3)
                b.set(x, y, 1);
        Cleaned run = despeckle(b, 300, DESPECKLE_IOP);
        EXPECT_EQ(run.rows, rows);
        EXPECT_EQ(run.columns, columns);
        EXPECT_EQ(run.selection, b);
        expectWholeObjectsRemoved(run);
    }
}

/* A landscape page of size class 1 is analysed upright and comes back as it was given. */
TEST_F(DespeckleTest, LandscapeClassOneComesBackUntransposed) {
    LayeredPage page = toolPage(2200, 1500, 200, 20, 1, 6);
    Cleaned run = despeckle(page.image, float(page.dpi), DESPECKLE_IOP);
    EXPECT_EQ(run.rows, 1500);
    EXPECT_EQ(run.columns, 2200);
    EXPECT_EQ(run.selection, page.image);
    expectWholeObjectsRemoved(run);
    EXPECT_LT(minus(page.text, run.result).count() * 20, page.text.count());
}

/* Whatever rastHeap held before the call is gone with it; the heap left behind is new. */
TEST_F(DespeckleTest, TheWorkHeapIsReplaced) {
    constexpr size_t big = size_t(16) << 20;
    ASSERT_TRUE(heapAlloc(rastHeap, big, 0));
    LayeredPage page = toolPage(600, 400, 200, 40, 1, 2);
    despeckle(page.image, float(page.dpi), DESPECKLE_IOP);
    ASSERT_TRUE(rastHeap);
    EXPECT_LT(heapLiveBytes(rastHeap), (long long)big) << "the old heap's block survived";
    EXPECT_EQ(tidyState.cleanHeap, nullptr);
}

/* ---- spreads ---- */

/* A book opening drawn from two text pages of the page tool: a gutter band between them and
 * page-edge bands along the top and the bottom.  The true page boxes go to *boxes. */
Bitmap spreadOf(int dpi, double widthInches, double heightInches, Bitmap* text) {
    const int w = int(widthInches * dpi), h = int(heightInches * dpi);
    const int edge = dpi / 5, gutter = dpi * 3 / 10, gx = w / 2, margin = dpi / 4;
    Bitmap b(h, w);
    const int pw = gx - gutter / 2 - 2 * margin, ph = h - 2 * edge - 2 * margin;
    addTextPage(&b, margin, edge + margin, pw, ph, dpi, 7);
    addTextPage(&b, gx + gutter / 2 + margin, edge + margin, pw, ph, dpi, 8);
    if (text) *text = b;
    b.fillRect(0, 0, w - 1, edge - 1, 1);
    b.fillRect(0, h - edge, w - 1, h - 1, 1);
    b.fillRect(gx - gutter / 2, 0, gx - gutter / 2 + gutter - 1, h - 1, 1);
    return b;
}

/* Pages that may be split are cut, cleaned and put back (a new picture, white outside the
 * pages, the text kept); size class 3 and more, and class 1 from 13 inches, never are. */
TEST_F(DespeckleTest, SpreadsSplitOnlyWhereThePageMayBeOne) {
    struct Case {
        const char* name;
        int dpi;
        double width, height;
        bool split;
    } cases[] = {
        {"class 0 side by side", 200, 8.5, 5.5, true},
        {"class 1 turned, one above the other", 200, 11, 8.5, true},
        {"class 1 from 13 inches", 200, 13.5, 8.5, false},
        {"class 3", 50, 24, 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap text;
        Bitmap spread = spreadOf(c.dpi, c.width, c.height, &text);
        Cleaned run = despeckle(spread, float(c.dpi), DESPECKLE_IOP);
        EXPECT_EQ(run.replaced, c.split);
        EXPECT_EQ(run.rows, spread.rows);
        EXPECT_EQ(run.columns, spread.columns);
        expectWholeObjectsRemoved(run, c.dpi / 2);
        if (!c.split) continue;
        /* a page's own deskew may turn its text by a hair: count, and look at the bands */
        Bitmap bands = minus(spread, text);
        EXPECT_EQ(minus(run.result, minus(run.result, bands)).count(), 0) << "bands left";
        EXPECT_NEAR(double(run.result.count()), double(text.count()), text.count() * 0.001)
            << "text lost";
    }
}

/* ---- every allocation failing in turn ---- */

/* One run of the driver with the n-th allocation failing: the picture back in its size and
 * orientation, nothing of the call's heaps left but rastHeap, and the engine's invariant on
 * every path: a failing run erases nothing the finished one keeps, and a failing spread leaves
 * the selection holding the page, never the moved pages beside the uncut picture. */
struct SweepCase {
    const char* name;
    Bitmap page;
    int dpi;
    bool spread;
};

TEST_F(DespeckleTest, EveryAllocationFailingInTurn) {
    Bitmap smallText(400, 600);
    addTextPage(&smallText, 20, 20, 560, 360, 100, 5);
    Bitmap pages;
    Bitmap spread = spreadOf(100, 8.5, 5.5, &pages);
    std::vector<SweepCase> cases = {{"one page", smallText, 100, false},
                                    {"two pages", spread, 100, true}};
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        heapResetAllocCount();
        Cleaned clean = despeckle(c.page, float(c.dpi), DESPECKLE_IOP);
        long total = heapAllocCount();
        EXPECT_EQ(clean.replaced, c.spread);
        /* a few hundred runs at most (a few dozen under the sanitizers, which are slow) */
#ifdef ZELRAST_SANITIZED
        long step = std::max(1L, total / 40);
#else
        long step = std::max(1L, total / 400);
#endif
        std::map<std::string, int> seen;
        for (long n = 1; n <= total + 1; n += step) {
            SCOPED_TRACE(n);
            refmodel::PicturePtr picture(refmodel::toPicture(c.page));
            refmodel::PicturePtr selection(
                refmodel::toPicture(Bitmap(c.page.rows, c.page.columns)));
            ASSERT_TRUE(picture && selection);
            long heaps = heapLiveHeaps();
            picture->columnDPI = picture->rowDPI = float(c.dpi);
            TPicture* given = picture.get();
            heapFailAfter(n);
            TPicture* back = Despeckle(given, selection.get(), DESPECKLE_IOP);
            heapFailAfter(0);
            ASSERT_TRUE(back);
            if (back != given) {
                (void)picture.release();
                picture.reset(back);
            }
            ASSERT_EQ(back->rows, uint32_t(c.page.rows)) << "turned";
            ASSERT_EQ(back->columns, uint32_t(c.page.columns));
            EXPECT_EQ(tidyState.cleanHeap, nullptr);
            EXPECT_EQ(heapLiveHeaps(), heaps) << "a heap of the call outlived it";
            Cleaned run;
            run.selection = refmodel::fromPicture(selection.get());
            run.result = refmodel::fromPicture(back);
            bool uncut = run.result == c.page;
            bool cleaned = run.result == clean.result;
            seen[cleaned ? "cleaned" : uncut ? "as given" : "other"]++;
            if (run.selection.count() == 0) {
                /* the selection could not be filled: cleared, and nothing erased */
                if (!c.spread) {
                    EXPECT_TRUE(uncut || run.result == clean.selection);
                }
            } else if (!c.spread) {
                expectWholeObjectsRemoved(run);
                /* a row that cannot be made fails the row building: nothing is erased then */
                if (run.selection == c.page) {
                    EXPECT_EQ(minus(clean.result, run.result).count(), 0)
                        << "a failing run erased what the finished one keeps";
                }
            } else if (run.selection == c.page) {
                /* a failed spread analysis cleans the page as one, peeling its page edges; a
                 * failure after the cut returns the uncut picture with the selection still
                 * holding the page */
                expectWholeObjectsRemoved(run, c.dpi / 2);
            } else {
                /* the selection holds the moved pages only when both pages were cleaned */
                EXPECT_EQ(minus(run.result, run.selection).count(), 0)
                    << "the uncut picture beside the moved pages";
                seen["finished"]++;
            }
        }
        EXPECT_GT(seen["cleaned"], 0);
        EXPECT_GT(seen["as given"] + seen["other"], 0);
        for (const auto& [what, count] : seen)
            std::printf("%s: %s %d of %ld runs\n", c.name, what.c_str(), count, total / step + 1);
    }
}

/* ---- the erase stage on objects classified by hand ---- */

/* Eight objects side by side, two of them one pixel thin, one U-shaped around another's box. */
Bitmap eraseFixture() {
    return art({
        "................................................",
        ".##..###..#..####..##...#.#....######...........",
        ".##..###..#..####..##...#.#....#....#...........",
        ".##.......#..####.......###....#.##.#...........",
        "..........#.............#......#.##.#....###....",
        "...............................#....#...........",
        "................................................",
    });
}

class EraseStage : public StepTest {};

/* Classes 0, 2 and 64 go; 4, 7, 8, 16, 32 and any other value stay.  Thin objects go by rows,
 * the others pixel by pixel, so an object inside another's box is not touched. */
TEST_F(EraseStage, ClassesDecideWhatGoes) {
    const Bitmap b = eraseFixture();
    struct Case {
        uint8_t cls[8];
    } cases[] = {
        {{0, 2, 64, 4, 7, 8, 16, 32}},
        {{4, 0, 0, 2, 64, 128, 1, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(makePage(b, 100));
        ASSERT_EQ(page->objectCount, 9);
        Bitmap expected = b;
        std::vector<ScObject*> sorted(page->objectArray, page->objectArray + page->objectCount);
        std::sort(sorted.begin(), sorted.end(), [](const ScObject* l, const ScObject* r) {
            return std::tie(l->xmin, l->ymin) < std::tie(r->xmin, r->ymin);
        });
        for (int i = 0; i < 9; i++) {
            /* the U (index 7) and the block inside it (8) share the eighth class */
            uint8_t cls = c.cls[std::min(i, 7)];
            if (i == 8) cls = 4;
            sorted[size_t(i)]->cls = cls;
            bool gone = cls == 0 || cls == 2 || cls == 64;
            if (gone) {
                const ScObject* o = sorted[size_t(i)];
                Bitmap one = componentsAt(b, wholeOf(b), {{o->topRunStart, o->ymin}});
                expected = minus(expected, one);
            }
        }
        scEraseStage(page);
        EXPECT_TRUE(refmodel::samePixels(picture.get(), expected));
        scReleasePage(page);
        page = nullptr;
    }
}

/* Objects whose boxes are two pixels thin, in many shapes (a diagonal pair either way, an L, a
 * square, zigzags two wide and two high), go whole when erased, and what lies round their boxes
 * stays, as does a pixel inside the box of an L three wide that goes; kept, they stay. */
TEST_F(EraseStage, TwoPixelThinObjectsGoWholeInEveryShape) {
    const Bitmap b = art({
        "...#..........#.......#...#.#",
        ".#...#..#..##....#........#..",
        "..#.#...##.##...#...#.#.#.#..",
        ".................#...#.#..###",
        "................#............",
        ".######..#####...............",
    });
    for (bool small : {true, false}) {
        ASSERT_NO_FATAL_FAILURE(makePage(b, 100));
        Bitmap expected = b;
        int thinErased = 0;
        for (int32_t i = 0; i < page->objectCount; i++) {
            ScObject* o = page->objectArray[i];
            const bool mark = o->mass > 1 && o->ymin < 5;
            o->cls = mark == small ? 0 : 4;
            if (o->cls == 0) {
                expected =
                    minus(expected, componentsAt(b, wholeOf(b), {{o->topRunStart, o->ymin}}));
                thinErased += mark && std::min(o->width, o->height) <= 2;
            }
        }
        EXPECT_EQ(thinErased, small ? 6 : 0);
        scEraseStage(page);
        EXPECT_TRUE(refmodel::samePixels(picture.get(), expected)) << "marks erased: " << small;
        scReleasePage(page);
        page = nullptr;
    }
}

/* Thin objects cleared row by row wherever their rows lie in the tiles: within a word at its
 * first or last pixels, filling a word, across a word's edge, down across a tile row.  Single
 * pixels two past each end stay. */
TEST_F(EraseStage, ThinObjectsGoWholeAcrossWordsAndTileRows) {
    Bitmap b(48, 80);
    struct Bar {
        int x0, x1, y0, y1;
    } const bars[] = {
        {28, 36, 3, 3},   /* across the first word's edge */
        {33, 40, 6, 6},   /* one word, from its second pixel */
        {0, 31, 10, 10},  /* a whole word */
        {62, 63, 20, 45}, /* a word's last two pixels, down across a tile row */
        {66, 66, 25, 40}, /* one pixel wide across a tile row */
        {40, 79, 14, 15}, /* two high, to the last column across two words */
    };
    for (const Bar& r : bars)
        for (int y = r.y0; y <= r.y1; y++)
            for (int x = r.x0; x <= r.x1; x++)
                b.set(x, y, 1);
    const Bitmap barsOnly = b;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {26, 3}, {38, 3}, {31, 6}, {42, 6}, {33, 10}, {60, 30}, {68, 30}, {64, 18}, {38, 14}})
        b.set(x, y, 1);
    ASSERT_NO_FATAL_FAILURE(makePage(b, 100));
    ASSERT_EQ(page->objectCount, 15);
    for (int32_t i = 0; i < page->objectCount; i++) {
        ScObject* o = page->objectArray[i];
        o->cls = o->mass > 1 ? 0 : 4;
    }
    scEraseStage(page);
    EXPECT_TRUE(refmodel::samePixels(picture.get(), minus(b, barsOnly)));
}

/* Specks of one to four pixels in every shape, thin boxes three to five rows high, and the
 * diagonals three by three. */
const std::vector<std::vector<std::string>>& speckShapes() {
    static const std::vector<std::vector<std::string>> shapes = {
        {"#"},
        {"##"},
        {"#", "#"},
        {"#.", ".#"},
        {".#", "#."},
        {"###"},
        {"#", "#", "#"},
        {"##", "#."},
        {"##", ".#"},
        {"##", "##"},
        {"####"},
        {"#", "#", "#", "#"},
        {"###", ".#."},
        {"##.", ".##"},
        {"#.", "#.", "##"},
        {".#", "#.", "#.", ".#"},
        {"#", "#", "#", "#", "#"},
        {"#..", ".#.", "..#"},
        {"..#", ".#.", "#.."},
    };
    return shapes;
}

void putShape(Bitmap& b, const std::vector<std::string>& shape, int x0, int y0) {
    for (size_t y = 0; y < shape.size(); y++)
        for (size_t x = 0; x < shape[y].size(); x++)
            if (shape[y][x] == '#') b.set(x0 + int(x), y0 + int(y), 1);
}

/* Specks go whole wherever their boxes lie in the tiles: on the picture's first row and column,
 * across a word's edge after their first column or two, ending at a word's last pixel, down
 * across a tile row after each of their first three rows, on the last row and column.  Single
 * pixels two columns beside them stay, as does one inside a box, and one on the first row above
 * a box that crosses the tile row below it. */
TEST_F(EraseStage, SpecksGoWholeWhereverTheirBoxesLie) {
    constexpr int side = 70;
    /* and a U of four rows round a pixel that stays ('o'), and a three by three round a white
     * centre with a pixel that stays in its corner */
    std::vector<std::vector<std::string>> shapes = speckShapes();
    shapes.push_back({"#...#", "#.o.#", "#...#", "#####"});
    shapes.push_back({"##.", "..#", "o.#"});
    for (const std::vector<std::string>& shape : shapes) {
        const int w = int(shape[0].size()), h = int(shape.size());
        const std::pair<int, int> places[] = {
            {0, 0},       {40, 0}, {31, 5},  {30, 12},
            {32 - w, 31}, {5, 29}, {12, 30}, {side - w, side - h}};
        for (const auto& [x, y] : places) {
            Bitmap dots(side, side);
            if (x >= 2) dots.set(x - 2, y + h - 1, 1);
            if (x + w + 1 < side) dots.set(x + w + 1, y, 1);
            /* where a row past the tile row would lie in the tile above */
            if (y == 31) dots.set(x + w / 2, 0, 1);
            for (size_t r = 0; r < shape.size(); r++)
                for (size_t c = 0; c < shape[r].size(); c++)
                    if (shape[r][c] == 'o') dots.set(x + int(c), y + int(r), 1);
            Bitmap b = dots;
            putShape(b, shape, x, y);
            ASSERT_NO_FATAL_FAILURE(makePage(b, 100));
            for (int32_t i = 0; i < page->objectCount; i++) {
                ScObject* o = page->objectArray[i];
                o->cls = o->xmin == x && o->ymin == y ? 0 : 4;
            }
            scEraseStage(page);
            EXPECT_TRUE(refmodel::samePixels(picture.get(), dots))
                << "shape " << &shape - &shapes[0] << " at " << x << ", " << y;
            scReleasePage(page);
            page = nullptr;
        }
    }
}

/* A diagonal speck whose top pixel, the seed of its fill, was cleared after the grab is left as
 * the fill leaves it: the fill finds no ink to start from. */
TEST_F(EraseStage, ASpeckWhoseSeedIsGoneStaysAsTheFillLeavesIt) {
    Bitmap b(40, 40);
    putShape(b, {"#..", ".#.", "..#"}, 10, 10);
    ASSERT_NO_FATAL_FAILURE(makePage(b, 100));
    ASSERT_EQ(page->objectCount, 1);
    page->objectArray[0]->cls = 0;
    ASSERT_TRUE(WriteSliceTPicture(picture.get(), 10, 10, 10, 0));
    b.set(10, 10, 0);
    scEraseStage(page);
    EXPECT_TRUE(refmodel::samePixels(picture.get(), b));
}

/* A crowd of specks of every shape, many more than the erase lists at a time, the kept ones
 * among them in no pattern: the others go, and the kept ones stay. */
TEST_F(EraseStage, ACrowdOfSpecksGoesButTheKeptOnes) {
    constexpr int across = 40, pitch = 7;
    Bitmap all(across * pitch, across * pitch), kept(across * pitch, across * pitch);
    std::mt19937 random(143);
    std::map<std::pair<int, int>, bool> keep;
    for (int i = 0; i < across * across; i++) {
        const int x = i % across * pitch + 1, y = i / across * pitch + 1;
        const auto& shape = speckShapes()[size_t(random()) % speckShapes().size()];
        const bool stays = random() % 5 == 0;
        putShape(all, shape, x, y);
        if (stays) putShape(kept, shape, x, y);
        keep[{x + int(shape[0].find('#')), y}] = stays;
    }
    ASSERT_NO_FATAL_FAILURE(makePage(all, 300));
    ASSERT_EQ(page->objectCount, across * across);
    for (int32_t i = 0; i < page->objectCount; i++) {
        ScObject* o = page->objectArray[i];
        o->cls = keep.at({o->topRunStart, o->ymin}) ? 4 : 2;
    }
    scEraseStage(page);
    EXPECT_TRUE(refmodel::samePixels(picture.get(), kept));
}

/* Objects up to a tile a side go whole, however they wind, wherever their boxes lie in the
 * tiles, and leave what lies inside their boxes: a hook reached only down, up and down again
 * round a dot inside it, across a word's edge and a tile row; a staircase joined only at its
 * corners, across a word's edge; a bar a tile wide across the next word's edge; a U round a
 * block whose box overlaps its own. */
TEST_F(EraseStage, SmallObjectsGoWholeHoweverTheyWind) {
    const std::vector<std::string> hook = {
        "#..........", "#...#####..", "#...#...#..", "#...#.#.#..",
        "#...#...#..", "#.......#..", "#.......#..", "#########..",
    };
    const std::vector<std::string> stairs = {"##......", "..##....", "....##..", "......##"};
    const std::vector<std::string> cup = {
        "#......#", "#......#", "#.####.#", "#.####.#", "#......#", "########",
    };
    Bitmap b(64, 80);
    putShape(b, hook, 26, 27);
    putShape(b, stairs, 29, 5);
    putShape(b, cup, 50, 20);
    for (int y = 50; y < 53; y++)
        for (int x = 40; x < 72; x++)
            b.set(x, y, 1);
    b.set(10, 40, 1);
    ASSERT_NO_FATAL_FAILURE(makePage(b, 100));
    ASSERT_EQ(page->objectCount, 7);
    Bitmap expected = b;
    for (int32_t i = 0; i < page->objectCount; i++) {
        ScObject* o = page->objectArray[i];
        /* the dot in the hook and the lone pixel stay, the block in the cup too */
        const bool stays = o->mass == 1 || (o->xmin == 52 && o->ymin == 22);
        o->cls = stays ? 4 : 0;
        if (!stays)
            expected = minus(expected, componentsAt(b, wholeOf(b), {{o->topRunStart, o->ymin}}));
    }
    scEraseStage(page);
    EXPECT_TRUE(refmodel::samePixels(picture.get(), expected));
}

/* Skipping row cleaning keeps what lies wholly inside the page area; turned objects are turned
 * back before they are judged and erased. */
TEST_F(EraseStage, InsideThePageAreaStaysWhenRowCleaningIsSkipped) {
    const Bitmap b = eraseFixture();
    ASSERT_NO_FATAL_FAILURE(makePage(b, 100));
    page->xmin = 9, page->xmax = 30, page->ymin = 0, page->ymax = 6;
    tidyState.skipRowCleaning = 1;
    for (int32_t i = 0; i < page->objectCount; i++) {
        page->objectArray[i]->cls = 0;
        scTurnObject(page->objectArray[i]);
    }
    scEraseStage(page);
    Bitmap expected = b;
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            if (x < 9 || x > 30) expected.set(x, y, 0);
    EXPECT_TRUE(refmodel::samePixels(picture.get(), expected));
}

} // namespace
} // namespace tidy
