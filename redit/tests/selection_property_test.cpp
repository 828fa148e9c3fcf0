/*
 * selection_property_test.cpp - random edit cycles on random drawings: any sequence of area,
 * object, fence, segment, crossing, shape and black-speckle picks in adding and removing mode,
 * with REDIT_UNPICK, REDIT_ALL and REDIT_PREVIOUS mixed in, never makes or loses a pixel while
 * it picks, and REDIT_CANCEL gives back exactly the picture there was.
 *
 * The sanitizer build runs a share of the seeds; ZELRAST_SELECTION_RUNS=n runs n there too
 * (ZELRAST_SELECTION_RUNS=400 ./redit_tests --gtest_filter='SelectionProperty*').
 */
#include <cmath>
#include <cstdlib>
#include <random>

#include "selection_fixture.h"

namespace {

using namespace seltest;

int runs() {
    if (const char* env = std::getenv("ZELRAST_SELECTION_RUNS")) return std::atoi(env);
#ifdef ZELRAST_SANITIZED
    return 150;
#else
    return 2000;
#endif
}

/* One random cycle's worth of calls on a picture of columns x rows. */
class RandomCycle {
  public:
    RandomCycle(uint32_t seed, int columns, int rows) : rng(seed), cols(columns), rows(rows) {}

    /* A coordinate mostly on the picture, now and then far off it or infinite. */
    double coord(int size) {
        switch (rng() % 16) {
        case 0:
            return -1e12;
        case 1:
            return 1e300;
        case 2:
            return rng() % 2 ? INFINITY : -INFINITY;
        default:
            return double(int(rng() % uint32_t(size + 20)) - 10) + (rng() % 4) * 0.25;
        }
    }
    /* A point up to a picture's size off it: fences are walked pixel by pixel, so a far vertex
     * costs time in proportion to its distance. */
    GeoPoint point() {
        return GeoPoint{double(int(rng() % uint32_t(3 * cols)) - cols),
                        double(int(rng() % uint32_t(3 * rows)) - rows)};
    }
    /* A point on the picture, for seeds and shapes. */
    GeoPoint onPicture() { return GeoPoint{double(rng() % cols), double(rng() % rows)}; }
    GeoExtents rect() { return GeoExtents{coord(cols), coord(rows), coord(cols), coord(rows)}; }

    /* Runs one random call; returns its result and appends what it was to the log. */
    int32_t step(std::string& log) {
        int kind = int(rng() % 20);
        switch (kind) {
        case 0:
        case 1: {
            static const int32_t codes[] = {REDIT_WINDOW, REDIT_OUTSIDE_WINDOW, REDIT_CROSSING,
                                            REDIT_INSIDE};
            int32_t code = codes[rng() % 4];
            aHandleWindow w = {rect()};
            log += " rect" + std::to_string(code);
            return RasterEdit(code, &w);
        }
        case 2:
        case 3: {
            static const int32_t codes[] = {REDIT_POLYGON, REDIT_FONT, REDIT_PCROSSING,
                                            REDIT_PINSIDE};
            int32_t code = codes[rng() % 4];
            std::vector<GeoPoint> v(3 + rng() % 5);
            for (GeoPoint& p : v)
                p = rng() % 8 ? onPicture() : point();
            v.push_back(v[0]);
            aHandlePolygon h = {{{0, 0, 0, 0}, int32_t(v.size()), 1, v.data()}};
            log += " poly" + std::to_string(code);
            return RasterEdit(code, &h);
        }
        case 4: {
            aHandleObject o = {onPicture()};
            log += " object";
            return RasterEdit(REDIT_OBJECT, &o);
        }
        case 5: {
            aHandlePoint p = {onPicture(), 0};
            int32_t code = rng() % 2 ? REDIT_POINT : REDIT_CONTOURIOP;
            log += " segment" + std::to_string(code);
            return RasterEdit(code, &p);
        }
        case 6: {
            std::vector<GeoPoint> v(2 + rng() % 3);
            for (GeoPoint& p : v)
                p = onPicture();
            aHandlePLine h = {{{0, 0, 0, 0}, int32_t(v.size()), 0, v.data()}, 1};
            log += " fence";
            return RasterEdit(REDIT_PLINE, &h);
        }
        case 7: {
            GeoPoint a = onPicture(), b = onPicture();
            aHandleLine h = {{a.x, a.y, b.x, b.y}, {}, 0};
            log += " line";
            return RasterEdit(REDIT_LINE, &h);
        }
        case 8: {
            GeoPoint c = onPicture();
            double r = 2 + rng() % 30;
            if (rng() % 2) {
                aHandleCircle h = {{c.x, c.y, r}, {}, 0};
                log += " circle";
                return RasterEdit(REDIT_CIRCLE, &h);
            }
            aHandleArc h = {{c.x, c.y, r, (rng() % 628) / 100.0, (rng() % 628) / 100.0}, {}, 0};
            log += " arc";
            return RasterEdit(REDIT_ARC, &h);
        }
        case 9:
            log += " view";
            return RasterEdit(REDIT_VIEW, nullptr);
        case 10:
        case 11:
            log += " unpick";
            return RasterEdit(REDIT_UNPICK, nullptr);
        case 12:
            log += " all";
            return RasterEdit(REDIT_ALL, nullptr);
        case 13:
            log += " previous";
            return RasterEdit(REDIT_PREVIOUS, nullptr);
        case 14:
        case 15:
            log += " remove";
            return RasterEdit(REDIT_REMOVE, nullptr);
        case 16:
        case 17:
            log += " add";
            return RasterEdit(REDIT_ADD, nullptr);
        default: {
            /* a new view: part of the picture or beyond it, any canvas, signed offsets */
            GeoExtents w = rng() % 2 ? GeoExtents{0, 0, double(cols), double(rows)} : rect();
            int32_t canvasCols = int32_t(rng() % 300) - 20, canvasRows = int32_t(rng() % 300);
            aHandleZoom z = {w, canvasRows, canvasCols, int32_t(rng() % 100) - 50,
                             int32_t(rng() % 100) - 50};
            log += " zoom";
            return RasterEdit(REDIT_ZOOM, &z);
        }
        }
    }

    std::mt19937 rng;
    int cols, rows;
};

bool allowed(int32_t result) {
    switch (result) {
    case REDIT_OK:
    case REDIT_RES_NOTHING:
    case REDIT_RES_NO_PREVIOUS:
    case REDIT_RES_HAS_PICKS:
    case REDIT_RES_NO_UNPICK:
    case REDIT_RES_NO_PICKS:
        return true;
    default:
        return false;
    }
}

class SelectionProperty : public SelectionTest {};

TEST_F(SelectionProperty, RandomCyclesCancelToTheSamePicture) {
    const int n = runs();
    for (int run = 0; run < n; run++) {
        uint32_t seed = 1000 + run;
        std::mt19937 shape(seed);
        int cols = 20 + int(shape() % 120), rows = 10 + int(shape() % 90);
        Bitmap original = refmodel::drawnBitmap(rows, cols, seed);
        ASSERT_NO_FATAL_FAILURE(load(original));
        aHandleZoom z = {{0, 0, double(cols), double(rows)}, rows, cols, 0, 0};
        ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
        RandomCycle cycle(seed, cols, rows);
        std::string log;
        /* two cycles, so that the second can recall the first */
        for (int c = 0; c < 2; c++) {
            if (cycle.rng() % 3 == 0) {
                aHandleSpeckle h = {double(1 + cycle.rng() % 6), double(1 + cycle.rng() % 6), 1};
                log += " | speckle";
                ASSERT_EQ(RasterEdit(REDIT_SPECKLE, &h), 0);
            } else {
                int32_t mode = cycle.rng() % 2 ? REDIT_PICK_SELECT : REDIT_PICK_CUT;
                log += " | new" + std::to_string(mode);
                ASSERT_EQ(RasterEdit(mode, nullptr), 0);
                ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
            }
            int steps = 4 + int(cycle.rng() % 12);
            for (int i = 0; i < steps; i++) {
                int32_t result = cycle.step(log);
                SCOPED_TRACE(testing::Message() << "seed " << seed << ":" << log);
                ASSERT_TRUE(allowed(result)) << "result " << result;
                Bitmap unselected = rest(), selected = selection();
                ASSERT_TRUE(sameBitmap(Drawing::unite({&unselected, &selected}), original))
                    << "picking made or lost a pixel";
            }
            ASSERT_EQ(RasterEdit(REDIT_CANCEL, nullptr), 0);
            SCOPED_TRACE(testing::Message() << "seed " << seed << ":" << log << " cancel");
            ASSERT_TRUE(sameBitmap(readPicture(), original));
        }
    }
}

/* The selection of window picks, modelled: adding takes the pixels in the clamped rectangle
 * (corners truncated, both inclusive), removing gives them back, REDIT_ALL selects everything
 * (nothing in removing mode) and REDIT_UNPICK takes the last pick back or makes it again.
 * The cycle ends with REDIT_ERASE, which must leave exactly the unselected pixels, and
 * REDIT_UNDO, which must bring the rest back. */
struct WindowModel {
    Bitmap picture, selected, before, after;
    bool adding = true, undone = false;
    int picks = 0;

    void pickWindow(GeoExtents w, bool outside) {
        Bitmap mask(picture.rows, picture.columns, outside ? 1 : 0);
        auto clamp = [](double v, int size) {
            return int(std::trunc(std::isnan(v) ? 0 : std::min(std::max(v, 0.0), size - 1.0)));
        };
        int x0 = clamp(std::min(w.xmin, w.xmax), picture.columns);
        int x1 = clamp(std::max(w.xmin, w.xmax), picture.columns);
        int y0 = clamp(std::min(w.ymin, w.ymax), picture.rows);
        int y1 = clamp(std::max(w.ymin, w.ymax), picture.rows);
        mask.fillRect(x0, y0, x1, y1, outside ? 0 : 1);
        Bitmap next = selected;
        for (size_t i = 0; i < next.px.size(); i++)
            next.px[i] =
                adding ? (next.px[i] | (picture.px[i] & mask.px[i])) : (next.px[i] & !mask.px[i]);
        counted(next);
    }
    void all() { counted(adding ? picture : Bitmap(picture.rows, picture.columns)); }
    void counted(const Bitmap& next) {
        before = selected;
        after = selected = next;
        undone = false;
        picks++;
    }
    void unpick() {
        if (picks == 0) return;
        selected = undone ? after : before;
        undone = !undone;
    }
};

TEST_F(SelectionProperty, ModelledWindowCyclesEraseExactlyTheSelection) {
    const int n = runs();
    for (int run = 0; run < n; run++) {
        uint32_t seed = 5000 + run;
        RandomCycle cycle(seed, 20 + int(seed % 97), 10 + int(seed % 61));
        Bitmap original = refmodel::drawnBitmap(cycle.rows, cycle.cols, seed);
        ASSERT_NO_FATAL_FAILURE(load(original));
        WindowModel model{original, Bitmap(cycle.rows, cycle.cols), {}, {}};
        int32_t mode = cycle.rng() % 2 ? REDIT_PICK_SELECT : REDIT_PICK_CUT;
        ASSERT_EQ(RasterEdit(mode, nullptr), 0);
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
        std::string log;
        int steps = 1 + int(cycle.rng() % 10);
        for (int i = 0; i < steps; i++) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ":" << log);
            switch (cycle.rng() % 6) {
            case 0:
            case 1: {
                bool outside = cycle.rng() % 4 == 0;
                aHandleWindow w = {cycle.rect()};
                GeoExtents given = w.extents;
                log += outside ? " outside" : " window";
                ASSERT_EQ(RasterEdit(outside ? REDIT_OUTSIDE_WINDOW : REDIT_WINDOW, &w), 0);
                model.pickWindow(given, outside);
                break;
            }
            case 2:
                log += " all";
                ASSERT_EQ(RasterEdit(REDIT_ALL, nullptr), 0);
                model.all();
                break;
            case 3:
                log += " unpick";
                ASSERT_EQ(RasterEdit(REDIT_UNPICK, nullptr), model.picks ? 0 : 0);
                model.unpick();
                break;
            case 4:
                log += " remove";
                ASSERT_EQ(RasterEdit(REDIT_REMOVE, nullptr), model.picks ? 0 : REDIT_RES_NO_PICKS);
                if (model.picks) model.adding = false;
                break;
            default:
                log += " add";
                ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
                model.adding = true;
                break;
            }
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << ":" << log << " erase");
        ASSERT_EQ(RasterEdit(REDIT_ERASE, nullptr), 0);
        ASSERT_TRUE(sameBitmap(readPicture(), Drawing::minus(original, model.selected)));
        ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), 0);
        ASSERT_TRUE(sameBitmap(readPicture(), original)) << "undo of the erase";
    }
}

} // namespace
