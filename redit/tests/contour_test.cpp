/*
 * contour_test.cpp - REDIT_CONTOUR and the contour mode of REDIT_EDGE through RasterEdit: a
 * window picked on a page of a straight bar and a curve, its contours converted into line and
 * point-list records, erased or ended; the outline of a filled disc converted; and memory
 * failures injected into the conversion, after which the error hook and the signal handlers
 * are the caller's again.
 */
#include <csignal>
#include <cmath>
#include <vector>

#include "rastmap.h"
#include "selection_fixture.h"
#include "vrerror.h"

namespace {

using namespace seltest;

/* What the output function saw: the record's code and its geometry in pixels (a line's two
 * ends, a point list's vertices) with its width. */
struct Seen {
    int32_t code;
    std::vector<double> xy;
    double width;
};
std::vector<Seen> seen;

int recordVector(int32_t code, void* data) {
    if ((code & RAST_VECTOR_PRIMITIVE) == RAST_VECTOR_LINE) {
        const RastVectorLine* l = static_cast<const RastVectorLine*>(data);
        seen.push_back({code,
                        {l->x1 / 1024.0, l->y1 / 1024.0, l->x2 / 1024.0, l->y2 / 1024.0},
                        l->width / 1024.0});
    } else if ((code & RAST_VECTOR_PRIMITIVE) == RAST_VECTOR_POINTS) {
        const double* d = static_cast<const double*>(data);
        int n = (int)d[1];
        seen.push_back({code, std::vector<double>(d + 2, d + 2 + 2 * n), d[0] / 1024.0});
    } else {
        seen.push_back({code, {}, 0});
    }
    return 0;
}

/* Pen widths in pixels: the plug-in passes its sixteen, the conversion reads eight. */
double pens[16] = {2, 3, 4, 5, 6, 8, 10, 12, 99, 99, 99, 99, 99, 99, 99, 99};

aHandleContour contourRecord(int32_t erase) {
    aHandleContour h = {};
    h.lineWidthMax = 20;
    h.settings = pens;
    h.smoothing = 2;
    h.composeSegments = 1;
    h.function = recordVector;
    h.erase = erase;
    h.target = 'P';
    return h;
}

/* A 240 x 160 page: a straight bar 3 wide along row 30 and a half sine wave 3 wide below it,
 * both inside the window (0, 10)..(239, 120); a short bar at row 140 outside it. */
struct Page {
    Bitmap all, picked, outside;
    Page() : all(160, 240), picked(160, 240), outside(160, 240) {
        picked.fillRect(20, 29, 200, 31, 1);
        for (int y = 0; y < 160; y++)
            for (int x = 0; x < 240; x++) {
                double cx = std::clamp(x + 0.5, 30.0, 210.0);
                if (std::fabs(y + 0.5 - (80 + 30 * std::sin((cx - 30) / 180 * M_PI))) <= 1.5 &&
                    std::fabs(x + 0.5 - cx) < 1)
                    picked.set(x, y, 1);
            }
        outside.fillRect(40, 139, 120, 141, 1);
        all = Drawing::unite({&picked, &outside});
    }
};

class ContourTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        seen.clear();
        ASSERT_NO_FATAL_FAILURE(startEngine(page.all));
    }
    void pickWindow() {
        ASSERT_NO_FATAL_FAILURE(startPicking());
        ASSERT_EQ(window(0, 10, 239, 120), 0);
    }
    int count(int32_t primitive) const {
        int n = 0;
        for (const Seen& s : seen)
            n += (s.code & RAST_VECTOR_PRIMITIVE) == primitive;
        return n;
    }
    Page page;
};

TEST_F(ContourTest, WindowGivesLinesAndPointListsAndEndsTheSelection) {
    ASSERT_NO_FATAL_FAILURE(pickWindow());
    aHandleContour h = contourRecord(0);
    EXPECT_EQ(RasterEdit(REDIT_CONTOUR, &h), 0);
    EXPECT_GE(count(RAST_VECTOR_LINE), 1) << "the bar comes as a line";
    EXPECT_GE(count(RAST_VECTOR_POINTS), 1) << "the curve comes as a point list";
    for (const Seen& s : seen) {
        int primitive = s.code & RAST_VECTOR_PRIMITIVE;
        EXPECT_TRUE(primitive == RAST_VECTOR_LINE || primitive == RAST_VECTOR_POINTS) << s.code;
        /* everything converted lies in the window, nothing of the bar outside it */
        for (size_t i = 1; i < s.xy.size(); i += 2)
            EXPECT_TRUE(s.xy[i] >= 10 && s.xy[i] <= 120) << s.code << " y " << s.xy[i];
    }
    EXPECT_EQ(reditState.pickMode, 0);
    EXPECT_TRUE(sameBitmap(readPicture(), page.all));
    /* ended: the selection is the previous one */
    ASSERT_NO_FATAL_FAILURE(startPicking());
    EXPECT_EQ(call(REDIT_PREVIOUS), 0);
    EXPECT_TRUE(sameBitmap(selection(), page.picked));
}

TEST_F(ContourTest, WithEraseTheWindowsInkGoesAndUndoBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(pickWindow());
    aHandleContour h = contourRecord(1);
    EXPECT_EQ(RasterEdit(REDIT_CONTOUR, &h), 0);
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(sameBitmap(readPicture(), page.outside));
    EXPECT_EQ(call(REDIT_UNDO), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), page.all));
}

/* An output function that tries to erase the selection and to convert again from inside the
 * conversion: the engine refuses both while the callback runs. */
std::vector<int32_t> reentryResults;
int reenteringVector(int32_t code, void* data) {
    aHandleContour again = {};
    again.settings = pens;
    again.function = recordVector;
    again.target = 'P';
    reentryResults.push_back(RasterEdit(REDIT_ERASE, nullptr));
    reentryResults.push_back(RasterEdit(REDIT_CONTOUR, &again));
    return recordVector(code, data);
}

TEST_F(ContourTest, TheOutputFunctionCannotEditOrConvert) {
    reentryResults.clear();
    ASSERT_NO_FATAL_FAILURE(pickWindow());
    aHandleContour h = contourRecord(1);
    h.function = reenteringVector;
    EXPECT_EQ(RasterEdit(REDIT_CONTOUR, &h), 0);
    ASSERT_FALSE(reentryResults.empty());
    for (int32_t r : reentryResults)
        EXPECT_EQ(r, REDIT_RES_LIBRARY);
    EXPECT_TRUE(sameBitmap(readPicture(), page.outside)) << "the outer conversion erased";
    EXPECT_EQ(call(REDIT_UNDO), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), page.all));
}

/* Answers that leave the picture whole: without picks nothing runs; an empty window converts
 * nothing (20); the conversion refuses a record without pen widths and units it does not
 * know (24). */
TEST_F(ContourTest, RefusalsLeaveThePictureWhole) {
    struct Case {
        const char* name;
        double window[4]; /* no picks when x1 < x0 */
        double* pens;
        char target;
        int32_t result;
    } cases[] = {
        {"no picks", {1, 0, 0, 0}, pens, 'P', 0}, /* first: an ended selection stays picked */
        {"empty window", {220, 140, 239, 159}, pens, 'P', 20},
        {"no pen widths", {0, 10, 239, 120}, nullptr, 'P', 24},
        {"unknown units", {0, 10, 239, 120}, pens, 'X', 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        if (c.window[2] >= c.window[0]) {
            ASSERT_NO_FATAL_FAILURE(startPicking());
            ASSERT_EQ(window(c.window[0], c.window[1], c.window[2], c.window[3]), 0);
        }
        aHandleContour h = contourRecord(1);
        h.settings = c.pens;
        h.target = c.target;
        EXPECT_EQ(RasterEdit(REDIT_CONTOUR, &h), c.result);
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(reditState.pickMode, 0);
        EXPECT_TRUE(sameBitmap(readPicture(), page.all));
    }
    EXPECT_EQ(RasterEdit(REDIT_CONTOUR, nullptr), REDIT_RES_BAD_VALUE);
}

/* Mode 3 on a filled disc of radius 30: the records (their vertices and the chords between
 * them, at smoothing 1) follow its outline (the black pixels with a white four-neighbour)
 * within a pixel of its centre line, every outline pixel has a record near it, and with
 * erase 0 the raster stays. */
TEST_F(ContourTest, EdgeModeThreeFollowsTheOutlineOfADisc) {
    Bitmap disc(100, 100), outline(100, 100);
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++)
            disc.set(x, y, std::hypot(x - 50, y - 50) <= 30);
    for (int y = 1; y < 99; y++)
        for (int x = 1; x < 99; x++)
            outline.set(x, y,
                        disc.get(x, y) && !(disc.get(x - 1, y) && disc.get(x + 1, y) &&
                                            disc.get(x, y - 1) && disc.get(x, y + 1)));
    ASSERT_NO_FATAL_FAILURE(startEngine(disc));
    ASSERT_NO_FATAL_FAILURE(startPicking());
    ASSERT_EQ(window(0, 0, 99, 99), 0);
    aHandleContour c = contourRecord(0);
    c.smoothing = 1;
    aHandleEdge h = {3, &c};
    ASSERT_EQ(RasterEdit(REDIT_EDGE, &h), 0);
    ASSERT_FALSE(seen.empty());

    std::vector<double> samples; /* along every record, a point a pixel */
    for (const Seen& s : seen)
        for (size_t i = 2; i + 1 < s.xy.size(); i += 2) {
            double x0 = s.xy[i - 2], y0 = s.xy[i - 1], x1 = s.xy[i], y1 = s.xy[i + 1];
            int steps = std::max(1, (int)std::ceil(std::hypot(x1 - x0, y1 - y0)));
            for (int k = 0; k <= steps; k++)
                samples.insert(samples.end(),
                               {x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps});
        }
    ASSERT_FALSE(samples.empty());
    /* the outline's centre line: the mean radius of its pixels */
    double radius = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++)
            if (outline.get(x, y)) radius += std::hypot(x - 50, y - 50) / (double)outline.count();
    for (size_t i = 0; i < samples.size(); i += 2)
        EXPECT_LE(std::fabs(std::hypot(samples[i] - 50, samples[i + 1] - 50) - radius), 1.0)
            << samples[i] << "," << samples[i + 1];
    int far = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) {
            if (!outline.get(x, y)) continue;
            double best = INFINITY;
            for (size_t i = 0; i < samples.size(); i += 2)
                best = std::min(best, std::hypot(samples[i] - x, samples[i + 1] - y));
            far += best > 1.5;
        }
    EXPECT_EQ(far, 0) << "outline pixels without a record near them";
    EXPECT_TRUE(sameBitmap(readPicture(), disc)) << "raster kept";
}

TEST_F(ContourTest, EdgeModeThreeWithEraseAndWithoutRecord) {
    ASSERT_NO_FATAL_FAILURE(pickWindow());
    aHandleContour c = contourRecord(1);
    aHandleEdge h = {3, &c};
    ASSERT_EQ(RasterEdit(REDIT_EDGE, &h), 0);
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(sameBitmap(readPicture(), page.outside)) << "raster erased";
    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), 0);
    EXPECT_TRUE(sameBitmap(readPicture(), page.all)) << "undone";

    ASSERT_NO_FATAL_FAILURE(pickWindow());
    aHandleEdge bare = {3, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_EDGE, &bare), REDIT_RES_BAD_VALUE);
}

int seenSignal = 0;
void testHandler(int signal) {
    seenSignal = signal;
}
void testHook(int32_t, const char*, const void*, int32_t) {}

constexpr int kSignals[] = {SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM};

/* Memory fails at each allocation of a whole conversion in turn: the conversion
 * answers 27 somewhere, the picture is whole after every failure, and the error hook and the
 * six signal handlers are the caller's again. */
TEST_F(ContourTest, MemoryFailureGives27AndPutsHookAndHandlersBack) {
    struct sigaction mine {
    }, saved[6];
    mine.sa_handler = testHandler;
    sigemptyset(&mine.sa_mask);
    for (int i = 0; i < 6; i++)
        sigaction(kSignals[i], &mine, &saved[i]);
    VrErrorHook before = VrSetErrorHook(testHook);
    aHandleContour h = contourRecord(0);
    ASSERT_NO_FATAL_FAILURE(pickWindow());
    heapResetAllocCount();
    ASSERT_EQ(RasterEdit(REDIT_CONTOUR, &h), 0);
    const long total = heapAllocCount();
    int failures = 0;
    for (long n = 1; n <= total; n++) {
        SCOPED_TRACE(n);
        ASSERT_NO_FATAL_FAILURE(pickWindow());
        heapFailAfter(n);
        int32_t r = RasterEdit(REDIT_CONTOUR, &h);
        heapFailAfter(0);
        ASSERT_TRUE(r == 0 || r == 24 || r == 27) << r;
        /* 27 with pick mode still on: the selection could not be closed, picking goes on
         * and the conversion never ran; the picks go back */
        bool picking = reditState.pickMode != 0;
        EXPECT_TRUE(!picking || r == 27);
        if (picking) {
            EXPECT_EQ(call(REDIT_CANCEL), 0);
        }
        failures += r == 27 && !picking;
        EXPECT_EQ(VrSetErrorHook(testHook), testHook) << "hook back";
        for (int s : kSignals) {
            struct sigaction now {};
            sigaction(s, nullptr, &now);
            EXPECT_EQ(now.sa_handler, testHandler) << "signal " << s;
        }
        EXPECT_TRUE(sameBitmap(readPicture(), page.all));
        if (HasFailure()) break;
    }
    VrSetErrorHook(before);
    for (int i = 0; i < 6; i++)
        sigaction(kSignals[i], &saved[i], nullptr);
    EXPECT_GT(failures, 0) << "no failure reached the conversion";
    EXPECT_EQ(seenSignal, 0);
}

} // namespace
