/*
 * spread_test.cpp - the spread analysis: the content box and when the analysis gives up, which
 * objects become crease candidates, the tile strips and junctions found for hand-checked
 * shapes, and the page that must come back whole after FinishCreaseCandidates, also when
 * allocations fail on the way.
 */
#include <cstdlib>

#include "pagegen.h"
#include "spread.h"
#include "tidytest.h"

namespace tidy {
namespace {

constexpr int kDpi = 100; /* strips of 4 tiles at least; W = 15 */

/* A page context over a picture of the bitmap; releases everything it made. */
struct SpreadPage {
    refmodel::PicturePtr picture;
    ScPage* page = nullptr;
    SpreadPage(const Bitmap& b, float dpi) : picture(refmodel::toPicture(b)) {
        if (!picture) return;
        picture->columnDPI = picture->rowDPI = dpi;
        page = scMakePage(picture.get(), 0);
    }
    ~SpreadPage() {
        FreeSpreadPictures(page);
        scReleasePage(page);
    }
    int candidates() const {
        int n = 0;
        for (const CreaseCandidate* c = page && page->spread ? page->spread->candidates : nullptr;
             c; c = c->next)
            n++;
        return n;
    }
};

/* 896 x 640 at 100 dpi: under 9 inches, never turned. */
Bitmap blankPage() {
    return Bitmap(640, 896);
}

struct Rect {
    int x0, y0, x1, y1;
    bool operator==(const Rect& o) const {
        return std::tie(x0, y0, x1, y1) == std::tie(o.x0, o.y0, o.x1, o.y1);
    }
};
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x0 << "," << r.y0 << " - " << r.x1 << "," << r.y1 << ")";
}

std::vector<Rect> stripsOf(const CreaseCandidate* c) {
    std::vector<Rect> out;
    for (const CreaseStrip* s = c->strips; s; s = s->next)
        out.push_back({s->x0, s->y0, s->x1, s->y1});
    return out;
}

struct Junction {
    int h, v, hcode, vcode, sum;
    bool operator==(const Junction& o) const {
        return std::tie(h, v, hcode, vcode, sum) == std::tie(o.h, o.v, o.hcode, o.vcode, o.sum);
    }
};
inline void PrintTo(const Junction& j, std::ostream* os) {
    *os << "{H" << j.h << " V" << j.v << " " << j.hcode << "+" << j.vcode << "=" << j.sum << "}";
}

std::vector<Junction> junctionsOf(const CreaseCandidate* c) {
    std::vector<Junction> out;
    for (const StripJunction* j = c->junctions; j; j = j->next)
        out.push_back({j->horizontal, j->vertical, j->horizontalCode, j->verticalCode, j->sumCode});
    return out;
}

/* The invariant of the two steps: the page afterwards is the page before less pixels of crease
 * objects (class 4) that lie in their bands' rectangles, widened to the page's edge where a
 * band reaches into an outer third of the content box.  Returns the pixels erased. */
Bitmap expectOnlyBandsErased(const SpreadPage& sp, const Bitmap& before) {
    Bitmap after = refmodel::fromPicture(sp.picture.get());
    Bitmap allowed(before.rows, before.columns);
    const ScPage* page = sp.page;
    const double xt = (page->contentXmax - page->contentXmin) * 0.33333;
    const double yt = (page->contentYmax - page->contentYmin) * 0.33333;
    for (const CreaseCandidate* c = page->spread ? page->spread->candidates : nullptr; c;
         c = c->next) {
        if (c->object->cls != SC_CLASS_ROW) continue;
        for (const CreaseStrip* s = c->strips; s; s = s->next) {
            if (s->state != STRIP_CREASE && s->state != STRIP_STRAIGHT &&
                s->state != STRIP_REJECTED)
                continue;
            Rect r{s->x0, s->y0, s->x1, s->y1};
            if (r.x0 < page->contentXmin + xt) r.x0 = 0;
            if (r.x1 > page->contentXmax - xt) r.x1 = before.columns - 1;
            if (r.y0 < page->contentYmin + yt) r.y0 = 0;
            if (r.y1 > page->contentYmax - yt) r.y1 = before.rows - 1;
            allowed.fillRect(r.x0, r.y0, r.x1, r.y1, 1);
        }
    }
    Bitmap erased = minus(before, after);
    EXPECT_EQ(minus(after, before).count(), 0) << "pixels appeared";
    EXPECT_EQ(minus(erased, allowed).count(), 0) << "pixels lost outside the bands";
    return erased;
}

using SpreadTest = TidyTest;

TEST_F(SpreadTest, SwitchOffRunsNothing) {
    Bitmap b = blankPage();
    b.fillRect(0, 0, 895, 39, 1);
    SpreadPage sp(b, kDpi);
    ASSERT_TRUE(sp.page);
    tidyState.params.spreadDetection = 0;
    EXPECT_EQ(FindSpread(sp.page, 1), 1);
    EXPECT_EQ(sp.page->spread, nullptr);
    EXPECT_EQ(sp.page->contentXmax, 0.0);
    EXPECT_TRUE(refmodel::samePixels(sp.picture.get(), b));
}

/* Pages the analysis refuses: no spread record, nothing lifted. */
TEST_F(SpreadTest, UnusablePagesStayOnePage) {
    struct Case {
        const char* name;
        int rows, columns;
        float dpi;
        std::vector<Rect> black;
        int result;
    } cases[] = {
        /* dpi / 64 + 1 = 2: single pixels do not count, so no box at all */
        {"specks only", 640, 896, kDpi, {{10, 10, 10, 10}, {800, 600, 800, 600}}, 0},
        {"content under an inch wide", 640, 896, kDpi, {{100, 0, 198, 639}}, 0},
        {"content under an inch high", 640, 896, kDpi, {{0, 100, 895, 198}}, 0},
        {"empty page", 640, 896, kDpi, {}, 0},
        /* one inch exactly is enough: the box is the analysis' to judge */
        {"page two pixels high", 2, 896, kDpi, {{0, 0, 895, 1}}, 1},
        {"below 10 dpi", 64, 60, 9, {{0, 0, 59, 63}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(c.rows, c.columns);
        for (const Rect& r : c.black)
            b.fillRect(r.x0, r.y0, r.x1, r.y1, 1);
        SpreadPage sp(b, c.dpi);
        ASSERT_TRUE(sp.page);
        EXPECT_EQ(FindSpread(sp.page, 1), c.result);
        EXPECT_EQ(sp.page->spread, nullptr);
        EXPECT_TRUE(refmodel::samePixels(sp.picture.get(), b));
    }
}

TEST_F(SpreadTest, ContentBoxAndThresholds) {
    Bitmap b = blankPage();
    b.fillRect(50, 60, 52, 62, 1);     /* 3 x 3: counts */
    b.fillRect(700, 500, 700, 500, 1); /* a speck: does not */
    b.fillRect(400, 400, 400, 590, 1); /* 1 wide but tall: counts */
    SpreadPage sp(b, kDpi);
    ASSERT_TRUE(sp.page);
    double box[4];
    EXPECT_EQ(ContentBox(sp.page->ladder, 896, 640, 2, 2, box), 2);
    EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{50, 60, 400, 590}));
    EXPECT_EQ(FindSpread(sp.page, 1), 1);
    EXPECT_EQ(std::make_tuple(sp.page->contentXmin, sp.page->contentYmin, sp.page->contentXmax,
                              sp.page->contentYmax),
              std::make_tuple(50.0, 60.0, 400.0, 590.0));
    /* 350 / 2.5 and 530 / 2.5, truncated */
    EXPECT_EQ(sp.page->creaseThreshold[0], 140.0);
    EXPECT_EQ(sp.page->creaseThreshold[1], 212.0);
    EXPECT_EQ(FindSpread(sp.page, 0), 1); /* other modes halve */
    EXPECT_EQ(sp.page->creaseThreshold[0], 175.0);
    EXPECT_EQ(sp.page->creaseThreshold[1], 265.0);
    FinishCreaseCandidates(sp.page);
}

/* Which objects are lifted: long ones near the content box that are not solid blocks. */
TEST_F(SpreadTest, CandidatesAreLongObjectsNearTheBox) {
    Bitmap b = blankPage();
    b.fillRect(0, 0, 895, 9, 1);       /* long, at the box's top: candidate */
    b.fillRect(300, 200, 500, 300, 1); /* solid block 2 x 1 inches: never */
    b.fillRect(200, 400, 600, 401, 1); /* long rule, far from every side: skipped */
    b.fillRect(0, 630, 40, 639, 1);    /* near the box, short: skipped */
    b.fillRect(880, 100, 895, 500, 1); /* tall, at the right side: candidate */
    SpreadPage sp(b, kDpi);
    ASSERT_TRUE(sp.page);
    ASSERT_EQ(FindSpread(sp.page, 1), 1);
    ASSERT_TRUE(sp.page->spread);
    std::vector<Rect> lifted;
    for (const CreaseCandidate* c = sp.page->spread->candidates; c; c = c->next) {
        const ScObject* o = c->object;
        EXPECT_EQ(o->cls, SC_CLASS_CREASE);
        lifted.push_back({o->xmin, o->ymin, o->xmax, o->ymax});
        /* the candidate's picture holds exactly the object, the page none of it */
        Bitmap only(640, 896);
        only.fillRect(o->xmin, o->ymin, o->xmax, o->ymax, 1);
        EXPECT_TRUE(refmodel::samePixels(c->picture, only));
        ASSERT_TRUE(c->transposed);
        EXPECT_EQ(std::make_tuple(c->transposed->rows, c->transposed->columns),
                  std::make_tuple(896u, 640u));
        EXPECT_EQ(std::make_tuple(c->sampleStep, c->sampleCapacity), std::make_tuple(10, 89));
    }
    EXPECT_EQ(lifted, (std::vector<Rect>{{880, 100, 895, 500}, {0, 0, 895, 9}})); /* newest first */
    Bitmap rest = b;
    rest.fillRect(0, 0, 895, 9, 0);
    rest.fillRect(880, 100, 895, 500, 0);
    EXPECT_TRUE(refmodel::samePixels(sp.picture.get(), rest));
    /* the page rectangle until a gutter is found */
    const GeoPolyline* poly = sp.page->spread->polygons;
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(poly[i].vertcnt, 4);
        EXPECT_EQ(std::make_tuple(poly[i].vertlst[0].x, poly[i].vertlst[0].y, poly[i].vertlst[2].x,
                                  poly[i].vertlst[2].y),
                  std::make_tuple(0.0, 0.0, 895.0, 639.0));
    }
    EXPECT_EQ(sp.page->spread->splitType, SPREAD_ONE_PAGE);
    EXPECT_EQ(FinishCreaseCandidates(sp.page), 1);
    EXPECT_TRUE(refmodel::samePixels(sp.picture.get(), b));
}

/* Strips and junctions of one candidate, worked out by hand from the tile rules at 100 dpi
 * (runs of at least 4 tiles; K = 3 rows before a much wider run restarts the strip). */
TEST_F(SpreadTest, TileStripsAndJunctions) {
    struct Case {
        const char* name;
        std::vector<Rect> black; /* one object */
        int horizontal, vertical;
        std::vector<Rect> strips; /* list order */
        std::vector<Junction> junctions;
    } cases[] = {
        {"T: top band and a bar down the middle",
         {{0, 0, 895, 39}, {448, 0, 487, 639}},
         1,
         1,
         {{0, 0, 895, 63}, {448, 0, 511, 639}},
         {{0, 1, 12, 1, 13}}},
        /* the right bar's run ends at the last tile: it joins the left bar's strip at once */
        {"U: two bars joined at the bottom",
         {{0, 0, 127, 639}, {768, 0, 895, 639}, {0, 608, 895, 639}},
         1,
         2,
         {{0, 0, 895, 639}, {768, 0, 895, 639}, {0, 0, 127, 639}},
         {{0, 2, 8, 1, 9}, {0, 1, 16, 1, 17}}},
        /* the band is far wider than the bar after 10 rows: the strip restarts at the band, the
         * row after it is lost, and the bar opens a strip of its own */
        {"bar crossed by a band",
         {{0, 0, 127, 639}, {0, 320, 895, 351}},
         2,
         1,
         {{0, 384, 127, 639}, {0, 320, 895, 351}, {0, 0, 127, 639}},
         {{1, 2, 8, 2, 10}, {0, 2, 8, 3, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = blankPage();
        for (const Rect& r : c.black)
            b.fillRect(r.x0, r.y0, r.x1, r.y1, 1);
        SpreadPage sp(b, kDpi);
        ASSERT_TRUE(sp.page);
        ASSERT_EQ(FindSpread(sp.page, 1), 1);
        ASSERT_EQ(sp.candidates(), 1);
        const CreaseCandidate* cand = sp.page->spread->candidates;
        EXPECT_EQ(std::make_tuple(cand->horizontalCount, cand->verticalCount, cand->stripCount),
                  std::make_tuple(c.horizontal, c.vertical, c.horizontal + c.vertical));
        EXPECT_EQ(stripsOf(cand), c.strips);
        const CreaseStrip* v = cand->strips;
        for (int i = 0; i < c.horizontal; i++)
            v = v->next;
        EXPECT_EQ(cand->firstVertical, v);
        EXPECT_EQ(junctionsOf(cand), c.junctions);
        EXPECT_EQ(cand->junctionCount, int(c.junctions.size()));
        for (const CreaseStrip* s = cand->strips; s; s = s->next)
            EXPECT_TRUE(s->samples);
        EXPECT_EQ(FinishCreaseCandidates(sp.page), 1);
        expectOnlyBandsErased(sp, b);
        Bitmap once = refmodel::fromPicture(sp.picture.get());
        EXPECT_EQ(FinishCreaseCandidates(sp.page), 1); /* a second call has nothing to do */
        EXPECT_TRUE(refmodel::samePixels(sp.picture.get(), once));
    }
}

/* The samples of the T's bar: a tenth of an inch apart, centred, marked inside the top band's
 * strip; the band width is the histogram's peak. */
TEST_F(SpreadTest, CrossSectionProfile) {
    Bitmap b = blankPage();
    b.fillRect(0, 0, 895, 39, 1);
    b.fillRect(448, 0, 487, 639, 1);
    SpreadPage sp(b, kDpi);
    ASSERT_TRUE(sp.page);
    ASSERT_EQ(FindSpread(sp.page, 1), 1);
    ASSERT_EQ(sp.candidates(), 1);
    const CreaseCandidate* cand = sp.page->spread->candidates;
    const CreaseStrip* bar = cand->firstVertical;
    ASSERT_TRUE(bar);
    /* k = (639 - 10) / 10 = 62, made odd; g = 639 / 62; first = 319 - 10 * 30 */
    ASSERT_EQ(bar->sampleCount, 61);
    for (int i = 0; i < bar->sampleCount; i++) {
        SCOPED_TRACE(i);
        const StripSample& s = bar->samples[i];
        EXPECT_EQ(s.position, 19 + 10 * i);
        /* inside the band's strip: marked; inside the band itself: the band's width across */
        const int end = s.position <= 39 ? 511 : 488; /* read up to x1 - 1 */
        EXPECT_EQ(std::make_tuple(s.start, s.end, s.gaps), std::make_tuple(448, end, 0));
        EXPECT_EQ(s.width, (s.position <= 63 ? -1 : 1) * (end - 448 + 1));
    }
    EXPECT_EQ(std::make_tuple(bar->bandWidth, bar->length), std::make_tuple(41, 639));
    EXPECT_EQ(std::make_tuple(bar->peaks[0][0], bar->peaks[1][0]), std::make_tuple(41, 0));
    const CreaseStrip* band = cand->strips;
    ASSERT_EQ(band->sampleCount, 87);
    EXPECT_EQ(band->samples[0].position, 17);
    EXPECT_EQ(band->bandWidth, 41);
    std::vector<int> marked; /* the bar's strip is x 448 .. 511; the bar itself ends at 487 */
    for (int i = 0; i < band->sampleCount; i++)
        if (band->samples[i].width < 0) marked.push_back(band->samples[i].width);
    EXPECT_EQ(marked, (std::vector<int>{-64, -64, -64, -64, -41, -41}));
    EXPECT_EQ(tidyState.creaseWidthLimit, 30); /* 15, doubled: the page is under 7 inches */
    FinishCreaseCandidates(sp.page);
}

/* A spread drawn small: a top page-edge band and a gutter bar from it to the bottom; and the
 * same turned upright (left edge band, gutter across).  The gutter is found by the corner
 * search and the polygons sit at the band edges. */
TEST_F(SpreadTest, GutterAndPolygons) {
    struct Case {
        const char* name;
        bool upright;
        int split, gutterClass, edgeClass;
        std::vector<GeoPoint> poly1, poly2;
    } cases[] = {
        {"side by side",
         false,
         SPREAD_BESIDE,
         4,
         0,
         {{0, 43}, {468, 43}, {468, 639}, {0, 639}},
         {{468, 43}, {895, 43}, {895, 639}, {468, 639}}},
        {"one above the other",
         true,
         SPREAD_ABOVE,
         1,
         3,
         {{43, 0}, {639, 0}, {639, 468}, {43, 468}},
         {{43, 468}, {639, 468}, {639, 895}, {43, 895}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = blankPage();
        b.fillRect(0, 0, 895, 39, 1);
        b.fillRect(448, 0, 487, 639, 1);
        if (c.upright) { /* transposed by hand */
            Bitmap t(b.columns, b.rows);
            for (int y = 0; y < b.rows; y++)
                for (int x = 0; x < b.columns; x++)
                    t.set(y, x, b.get(x, y));
            b = t;
        }
        SpreadPage sp(b, kDpi);
        ASSERT_TRUE(sp.page);
        ASSERT_EQ(FindSpread(sp.page, 1), 1);
        ASSERT_EQ(sp.candidates(), 1);
        const CreaseCandidate* cand = sp.page->spread->candidates;
        std::vector<std::pair<int, int>> states;
        for (const CreaseStrip* s = cand->strips; s; s = s->next)
            states.push_back({s->state, s->positionClass});
        std::vector<std::pair<int, int>> expected = {{STRIP_CREASE, c.edgeClass},
                                                     {STRIP_CREASE, c.gutterClass}};
        if (c.upright) std::swap(expected[0], expected[1]);
        EXPECT_EQ(states, expected);
        EXPECT_EQ(sp.page->spread->splitType, c.split);
        for (int k = 0; k < 2; k++) {
            SCOPED_TRACE(k);
            const GeoPolyline& poly = sp.page->spread->polygons[k];
            const std::vector<GeoPoint>& want = k ? c.poly2 : c.poly1;
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(std::make_pair(poly.vertlst[i].x, poly.vertlst[i].y),
                          std::make_pair(want[i].x, want[i].y))
                    << "vertex " << i;
        }
        /* all band and touching nothing: erased whole */
        EXPECT_EQ(FinishCreaseCandidates(sp.page), 1);
        EXPECT_EQ(cand->object->cls, SC_CLASS_ROW);
        EXPECT_EQ(expectOnlyBandsErased(sp, b), b);
    }
}

/* A word touching the gutter bar inside the bar's strip goes back, cut at the bar's edge. */
TEST_F(SpreadTest, WordAtTheGutterIsKept) {
    Bitmap b = blankPage();
    b.fillRect(0, 0, 895, 39, 1);
    b.fillRect(448, 0, 487, 639, 1);
    Bitmap word(b.rows, b.columns);
    word.fillRect(488, 300, 650, 305, 1); /* touches the bar; 488 .. 511 lie in its strip */
    for (size_t i = 0; i < b.px.size(); i++)
        b.px[i] |= word.px[i];
    SpreadPage sp(b, kDpi);
    ASSERT_TRUE(sp.page);
    ASSERT_EQ(FindSpread(sp.page, 1), 1);
    ASSERT_EQ(sp.candidates(), 1);
    const CreaseCandidate* cand = sp.page->spread->candidates;
    /* the word's strip (plain) meets the bar at its left end */
    ASSERT_EQ(cand->horizontalCount, 2);
    EXPECT_EQ(stripsOf(cand)[0], (Rect{448, 288, 671, 319}));
    EXPECT_EQ(cand->strips->state, STRIP_PLAIN);
    EXPECT_EQ(junctionsOf(cand)[1], (Junction{0, 2, 8, 2, 10})); /* the older one */
    EXPECT_EQ(FinishCreaseCandidates(sp.page), 1);
    EXPECT_EQ(cand->object->cls, SC_CLASS_ROW);
    Bitmap bands = minus(b, word);
    EXPECT_EQ(expectOnlyBandsErased(sp, b), bands);
    EXPECT_TRUE(refmodel::samePixels(sp.picture.get(), word));
}

/* Single bands at the left edge: kept as a crease when they run the content's length, rejected
 * when they stop short, and never a band when they are a thin rule. */
TEST_F(SpreadTest, BandStatesAndRejection) {
    struct Case {
        const char* name;
        Rect band;
        int state, finalState, cls;
    } cases[] = {
        /* steady edges: a straight band, which goes back with its content (state 2) */
        {"edge band over the whole height",
         {0, 0, 39, 639},
         STRIP_STRAIGHT,
         STRIP_HOLLOW,
         SC_CLASS_BAND_BACK},
        {"starts below the content's top",
         {0, 100, 39, 639},
         STRIP_REJECTED,
         STRIP_REJECTED,
         SC_CLASS_NOT_TEXT},
        {"ends above the content's bottom",
         {0, 0, 39, 539},
         STRIP_REJECTED,
         STRIP_REJECTED,
         SC_CLASS_NOT_TEXT},
        {"short at both ends, narrow",
         {0, 150, 9, 490},
         STRIP_REJECTED,
         STRIP_REJECTED,
         SC_CLASS_NOT_TEXT},
        {"thin rule", {0, 0, 2, 639}, STRIP_PLAIN, STRIP_PLAIN, SC_CLASS_NOT_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = blankPage();
        b.fillRect(c.band.x0, c.band.y0, c.band.x1, c.band.y1, 1);
        b.fillRect(800, 0, 820, 5, 1);     /* content reaches the top ... */
        b.fillRect(800, 634, 820, 639, 1); /* ... and the bottom */
        b.fillRect(890, 300, 895, 310, 1); /* ... and the right */
        SpreadPage sp(b, kDpi);
        ASSERT_TRUE(sp.page);
        ASSERT_EQ(FindSpread(sp.page, 1), 1);
        ASSERT_EQ(sp.candidates(), 1);
        const CreaseCandidate* cand = sp.page->spread->candidates;
        ASSERT_EQ(cand->stripCount, 1);
        EXPECT_EQ(cand->strips->state, c.state);
        EXPECT_EQ(sp.page->spread->splitType, SPREAD_ONE_PAGE);
        FinishCreaseCandidates(sp.page);
        EXPECT_EQ(cand->object->cls, c.cls);
        EXPECT_EQ(cand->strips->state, c.finalState);
        EXPECT_TRUE(refmodel::samePixels(sp.picture.get(), b));
    }
}

/* A block glued to the inner side of an edge band, too narrow to make a strip of its own, is
 * a bulge: the part the samples span goes back, the band goes. */
TEST_F(SpreadTest, BulgeOfABandIsKept) {
    Bitmap b = blankPage();
    b.fillRect(0, 0, 39, 639, 1);
    b.fillRect(40, 200, 95, 319, 1); /* 56 beyond the band (e = 49), over 12 samples (n = 7) */
    b.fillRect(800, 0, 820, 5, 1);
    b.fillRect(800, 634, 820, 639, 1);
    b.fillRect(890, 300, 895, 310, 1);
    SpreadPage sp(b, kDpi);
    ASSERT_TRUE(sp.page);
    ASSERT_EQ(FindSpread(sp.page, 1), 1);
    ASSERT_EQ(sp.candidates(), 1);
    const CreaseCandidate* cand = sp.page->spread->candidates;
    ASSERT_EQ(cand->stripCount, 1);
    EXPECT_EQ(stripsOf(cand)[0], (Rect{0, 0, 95, 639}));
    EXPECT_EQ(cand->strips->state, STRIP_CREASE);
    EXPECT_EQ(FinishCreaseCandidates(sp.page), 1);
    EXPECT_EQ(cand->object->cls, SC_CLASS_ROW);
    /* samples at 209 .. 319, widened by half a step: the rows above 204 go with the band */
    Bitmap kept = b;
    kept.fillRect(0, 0, 39, 639, 0);
    kept.fillRect(40, 200, 95, 203, 0);
    expectOnlyBandsErased(sp, b);
    EXPECT_TRUE(refmodel::samePixels(sp.picture.get(), kept));
}

/* An uneven band along the top without any junction: a crease while it is wider than W, else
 * rejected by the propagation (nothing confirms a narrow crease). */
TEST_F(SpreadTest, LoneNarrowCreaseIsRejected) {
    struct Case {
        const char* name;
        int base, extra; /* rows of the band, and of every other 10-pixel piece */
        int bandWidth, state;
    } cases[] = {
        {"narrow", 20, 28, 29, STRIP_REJECTED},
        {"wide", 36, 40, 41, STRIP_CREASE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = blankPage();
        b.fillRect(0, 0, 895, c.base - 1, 1);
        for (int x = 10; x < 896; x += 20)
            b.fillRect(x, 0, x + 9, c.extra - 1, 1);
        b.fillRect(0, 600, 20, 639, 1); /* the content reaches down */
        SpreadPage sp(b, kDpi);
        ASSERT_TRUE(sp.page);
        ASSERT_EQ(FindSpread(sp.page, 1), 1);
        ASSERT_EQ(sp.candidates(), 1);
        const CreaseCandidate* cand = sp.page->spread->candidates;
        ASSERT_EQ(std::make_tuple(cand->stripCount, cand->junctionCount), std::make_tuple(1, 0));
        EXPECT_EQ(cand->strips->bandWidth, c.bandWidth);
        EXPECT_EQ(cand->strips->state, c.state);
        EXPECT_EQ(tidyState.creaseWidthLimit, 30);
        FinishCreaseCandidates(sp.page);
        expectOnlyBandsErased(sp, b);
    }
}

TEST_F(SpreadTest, FinishWithoutSpreadRecord) {
    EXPECT_EQ(FinishCreaseCandidates(nullptr), 0);
    Bitmap b = blankPage();
    SpreadPage sp(b, kDpi);
    ASSERT_TRUE(sp.page);
    EXPECT_EQ(FinishCreaseCandidates(sp.page), 0);
    FreeSpreadPictures(sp.page); /* no record: nothing to do */
}

/* Whatever allocation fails during the analysis and the finish, no pixel is lost beyond the
 * bands the clean run erases, and nothing leaks. */
TEST_F(SpreadTest, FailureSweepLosesNoPixel) {
    /* a small spread, with a word at the gutter and one apart */
    constexpr int dpi = kDpi;
    Bitmap b(320, 448);
    b.fillRect(0, 0, 447, 39, 1); /* bands wider than W = 30 */
    b.fillRect(224, 0, 263, 319, 1);
    b.fillRect(0, 280, 447, 319, 1);
    b.fillRect(264, 150, 330, 153, 1);
    b.fillRect(50, 50, 70, 60, 1);
    long total = 0;
    Bitmap clean;
    {
        SpreadPage sp(b, dpi);
        ASSERT_TRUE(sp.page);
        heapResetAllocCount();
        ASSERT_EQ(FindSpread(sp.page, 1), 1);
        ASSERT_EQ(FinishCreaseCandidates(sp.page), 1);
        total = heapAllocCount();
        clean = expectOnlyBandsErased(sp, b);
        ASSERT_GT(clean.count(), 0);
    }
    ASSERT_GT(total, 0);
    RecordProperty("allocations", int(total));
    /* every allocation with ZELRAST_FULL_SPREAD=1, else about sixty spread over the run */
    const long stride = std::getenv("ZELRAST_FULL_SPREAD") ? 1 : std::max(1L, total / 60);
    for (long n = 1; n <= total + 1; n += stride) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << total);
        SpreadPage sp(b, dpi);
        ASSERT_TRUE(sp.page);
        heapResetAllocCount();
        heapFailAfter(n);
        FindSpread(sp.page, 1);
        FinishCreaseCandidates(sp.page);
        heapFailAfter(0);
        /* at most what the clean run erased, and only band pixels */
        Bitmap erased = expectOnlyBandsErased(sp, b);
        EXPECT_EQ(minus(erased, clean).count(), 0);
        rastClearError();
    }
}

} // namespace
} // namespace tidy

namespace tidy {
namespace {

/* Book openings from the page tool's text pages: two pages side by side, a dark gutter wider
 * than W from the top to the bottom, dark page-edge bands along the top and the bottom.  A
 * landscape scan of size class 1 is turned upright by the page context, so its gutter runs
 * across.  The polygons must lie within dpi / 10 of the true pages (the gutter's middle, the
 * bands' inner edges), the bands go, the text stays. */
TEST_F(SpreadTest, SyntheticSpreads) {
    struct Case {
        const char* name;
        int dpi;
        double width, height; /* inches */
        int split;
    } cases[] = {
        {"size class 0 at 200 dpi", 200, 8.5, 5.5, SPREAD_BESIDE},
        {"size class 0 at 300 dpi", 300, 8.5, 5.5, SPREAD_BESIDE},
        {"size class 2 at 200 dpi", 200, 17, 11, SPREAD_BESIDE},
        {"size class 1 at 200 dpi, turned", 200, 11, 8.5, SPREAD_ABOVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = int(c.width * c.dpi), h = int(c.height * c.dpi);
        const int edge = c.dpi / 5, gutter = c.dpi * 3 / 10, gx = w / 2, margin = c.dpi / 4;
        Bitmap b(h, w), text(h, w);
        const int pw = gx - gutter / 2 - 2 * margin, ph = h - 2 * edge - 2 * margin;
        addTextPage(&text, margin, edge + margin, pw, ph, c.dpi, 7);
        addTextPage(&text, gx + gutter / 2 + margin, edge + margin, pw, ph, c.dpi, 8);
        b = text;
        b.fillRect(0, 0, w - 1, edge - 1, 1);
        b.fillRect(0, h - edge, w - 1, h - 1, 1);
        b.fillRect(gx - gutter / 2, 0, gx - gutter / 2 + gutter - 1, h - 1, 1);
        SpreadPage sp(b, float(c.dpi));
        ASSERT_TRUE(sp.page);
        const bool turned = sp.page->turned != 0;
        EXPECT_EQ(turned, c.split == SPREAD_ABOVE);
        ASSERT_EQ(FindSpread(sp.page, 1), 1);
        ASSERT_TRUE(sp.page->spread);
        EXPECT_EQ(sp.page->spread->splitType, c.split);
        /* the true pages, upright: left/top page 0, right/bottom page 1 */
        const double left[4][2] = {{0, double(edge)},
                                   {double(gx), double(edge)},
                                   {double(gx), double(h - edge)},
                                   {0, double(h - edge)}};
        const double right[4][2] = {{double(gx), double(edge)},
                                    {double(w - 1), double(edge)},
                                    {double(w - 1), double(h - edge)},
                                    {double(gx), double(h - edge)}};
        const int tolerance = c.dpi / 10;
        for (int k = 0; k < 2; k++) {
            const GeoPolyline& poly = sp.page->spread->polygons[k];
            for (int i = 0; i < 4; i++) {
                SCOPED_TRACE(testing::Message() << "polygon " << k << " vertex " << i);
                /* turned, the corners' order runs the other way round the page */
                const int order[4] = {0, 3, 2, 1};
                const double* want = (k ? right : left)[turned ? order[i] : i];
                double x = want[0], y = want[1];
                if (turned) std::swap(x, y);
                EXPECT_NEAR(poly.vertlst[i].x, x, tolerance);
                EXPECT_NEAR(poly.vertlst[i].y, y, tolerance);
            }
        }
        ASSERT_EQ(FinishCreaseCandidates(sp.page), 1);
        Bitmap before = turned ? transposed(b) : b;
        expectOnlyBandsErased(sp, before);
        EXPECT_TRUE(refmodel::samePixels(sp.picture.get(), turned ? transposed(text) : text));
    }
}

/* A single text page with a thin rule down its middle is one page, and nothing is erased. */
TEST_F(SpreadTest, SinglePageWithThinRule) {
    const int dpi = 200, w = 1700, h = 1100;
    Bitmap b(h, w);
    addTextPage(&b, 50, 50, w / 2 - 100, h - 100, dpi, 9);
    addTextPage(&b, w / 2 + 50, 50, w / 2 - 100, h - 100, dpi, 10);
    b.fillRect(w / 2 - 1, 0, w / 2 + 1, h - 1, 1);
    SpreadPage sp(b, dpi);
    ASSERT_TRUE(sp.page);
    ASSERT_EQ(FindSpread(sp.page, 1), 1);
    if (sp.page->spread) {
        EXPECT_EQ(sp.page->spread->splitType, SPREAD_ONE_PAGE);
        for (const CreaseCandidate* c = sp.page->spread->candidates; c; c = c->next)
            for (const CreaseStrip* s = c->strips; s; s = s->next)
                EXPECT_EQ(s->state & 1, 0);
        EXPECT_EQ(FinishCreaseCandidates(sp.page), 1);
    }
    EXPECT_TRUE(refmodel::samePixels(sp.picture.get(), b));
}

} // namespace
} // namespace tidy
