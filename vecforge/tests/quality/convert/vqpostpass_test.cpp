/*
 * vqpostpass_test.cpp - the post-pass on the harness's drawings: lines snapped to the preferred
 * directions exactly where the snapping rule lets them (read on the database), hatches found
 * and their spacing estimated, fillets re-centred between axis-parallel lines.
 */
#include "vqconvert.h"

#include "r2vsnap.h"
#include "rast.h"
#include "rastmap.h"
#include "tpicture.h"
#include "vrcadvtr.h"
#include "vrdebug.h"
#include "vrpool.h"
#include "vrstate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct PictureDeleter {
    void operator()(TPicture* p) const { FreeTPicture(p); }
};
using Picture = std::unique_ptr<TPicture, PictureDeleter>;

/* The work heap and the vectoriser's pool around each case, as the engine makes them. */
class PostPassTargets : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(rastHeapEnter(), 1);
        ASSERT_NE(ZEL_initOGMMPool(), 0);
    }
    void TearDown() override {
        ZEL_destroyOGMMPool();
        rastHeapLeave();
    }

    static Picture picture(const VqDrawing& d) {
        Picture p(vqMakePicture(vqRender(d)));
        EXPECT_TRUE(p && rastSetImageDPI(p.get(), 300, 300));
        return p;
    }

    /* Preferred directions 0 and pi/2 without grids. */
    static std::vector<GeoPoint> axes() { return {{0, 0}, {0, 0}, {0, 0}, {kPi / 2, 0}}; }
};

std::vector<VqRecord>& kept() {
    static std::vector<VqRecord> records;
    return records;
}

int keep(int32_t code, void* data) {
    VqRecord r;
    r.code = code;
    for (int i = 0; i < vqRecordValues(code); i++)
        r.v[i] = static_cast<const int32_t*>(data)[i];
    kept().push_back(r);
    return 0;
}

/* The drawing's ink and entities that lie in the columns [x0, x1). */
VqDrawing columns(const VqDrawing& d, double x0, double x1) {
    VqDrawing out = d;
    auto inside = [&](const VqShape& s) { return s.p[0] >= x0 && s.p[0] < x1; };
    out.ink.clear();
    out.entities.clear();
    for (const VqShape& s : d.ink)
        if (inside(s)) out.ink.push_back(s);
    for (const VqEntity& e : d.entities)
        if (inside(e.shape)) out.entities.push_back(e);
    return out;
}

TEST_F(PostPassTargets, LinesSnapExactlyWhereTheRuleLetsThem) {
    /* the conversion's stages before the post-pass, then the pass, with an ortho tolerance of
     * 3 pixels; every line of the suite's drawings is judged on its own record */
    const double tolerance = 3;
    long snapped = 0, kept = 0;
    double worst = 0;
    for (const VqDrawing& d : vqMakeSuite("lines", 1)) {
        SCOPED_TRACE(d.name);
        Picture p = picture(d);
        vrRecogParam* param = vrCreateVrRecogParam(VR_KIND_CAD);
        param->dpi = 300;
        param->noiseMax = 4;
        param->maxLineWidth = 64;
        vr_set_tolerance(VR_TOLERANCE_PIXEL);
        VrDatabasePair* pair = vrCadR2vPicture(p.get(), param, nullptr);
        ASSERT_NE(pair, nullptr);
        VrDatabaseHandle* db = pair->first;
        vrShortLoopPass(db);
        VrDatabaseScope scope;
        vrEnterDatabase(db, &scope);
        VrPromoteCornerFlatArcs();
        struct Before {
            int16_t dx, dy;
            bool snaps;
        };
        std::map<const VrRecord*, Before> before;
        V_Start_iterator(vrTypeBit(VR_INTVEC), 0);
        while (VrRecord* r = V_Next_record()) {
            if (!r->line.piece.acc) continue;
            double n = r->line.piece.acc->n;
            double alpha = std::atan2(r->line.piece.dir.dy, r->line.piece.dir.dx);
            /* the angle to the nearer axis, and the deviation it makes over n points */
            double off = std::fabs(std::remainder(alpha, kPi / 2));
            double limit = std::min(std::floor(tolerance), std::floor(n / 3));
            bool snaps = off < 0.125 && std::trunc(std::sin(off) * n) <= limit;
            before[r] = {r->line.piece.dir.dx, r->line.piece.dir.dy, snaps};
        }
        vrLeaveDatabase(db, &scope);
        std::vector<GeoPoint> directions = axes();
        GeoPolyline rectify{{}, 4, 0, directions.data()};
        rastCadPostPass(db, tolerance, 0, 0, 0, 1, 0, 1, &rectify, 0, 0);
        vrEnterDatabase(db, &scope);
        V_Start_iterator(vrTypeBit(VR_INTVEC), 0);
        while (VrRecord* r = V_Next_record()) {
            auto b = before.find(r);
            if (b == before.end()) continue;
            int16_t dx = r->line.piece.dir.dx, dy = r->line.piece.dir.dy;
            const VrExtendedEnds& e = r->line.ext;
            if (b->second.snaps) {
                snapped++;
                /* on its axis, and ending exactly on it */
                bool across = std::abs(dx) == VR_DIRECTION_LENGTH && dy == 0;
                EXPECT_TRUE(across || (dx == 0 && std::abs(dy) == VR_DIRECTION_LENGTH))
                    << dx << " " << dy;
                EXPECT_EQ(across ? e.y1 : e.x1, across ? e.y2 : e.x2);
                EXPECT_NE(r->kind & VR_SNAPPED_MARK, 0);
            } else {
                kept++;
                /* the junction work refits the line through its ends: its direction, either
                 * way along it, stays within a tenth of a degree */
                double turn = std::atan2(static_cast<double>(dx) * b->second.dy -
                                             static_cast<double>(dy) * b->second.dx,
                                         static_cast<double>(dx) * b->second.dx +
                                             static_cast<double>(dy) * b->second.dy);
                double off = std::fabs(std::remainder(turn, kPi));
                EXPECT_LT(off, 0.1 * kPi / 180) << dx << " " << dy;
                worst = std::max(worst, off);
                EXPECT_EQ(r->kind & VR_SNAPPED_MARK, 0);
            }
        }
        vrLeaveDatabase(db, &scope);
        vrFreeVrDatabasePair(pair);
        vrFreeVrRecogParam(param);
    }
    /* both sides of the rule are met: the suite holds lines off the axes by 0.5 to 7 degrees */
    EXPECT_GT(snapped, 50);
    EXPECT_GT(kept, 50);
    printf("lines snapped %ld, left %ld, worst turn %.4f deg\n", snapped, kept, worst * 180 / kPi);
}

TEST_F(PostPassTargets, HatchesAreFoundWithTheirSpacing) {
    /* the suite's three hatches (10, 15 and 30 px apart, at 45 degrees), each converted on its
     * own with one direction entry whose spacing is to be estimated */
    const VqDrawing all = vqMakeSuite("hatching", 1)[0];
    const double truth[] = {10, 15, 30};
    for (int j = 0; j < 3; j++) {
        SCOPED_TRACE(truth[j]);
        VqDrawing d = columns(all, 360.0 * j, 360.0 * (j + 1));
        Picture p = picture(d);
        std::vector<GeoPoint> entry{{-1, 0}, {kPi / 4, 0}};
        GeoPolyline rectify{{}, 2, 0, entry.data()};
        kept().clear();
        ASSERT_EQ(rastCadVectorize(p.get(), {.orthoTolerance = 2,
                                             .composedSegments = 1,
                                             .output = keep,
                                             .rectifyInfo = &rectify,
                                             .estimateSpacing = 1}),
                  0);
        VqSums sums;
        vqScore(d, vqRender(d), kept(), &sums);
        VqFigures f = vqFinish(sums);
        printf("hatch %g: spacing %g, recall %.4f (%lld of %lld)\n", truth[j], entry[1].y,
               f.hatchRecall, sums.hatchFound, sums.hatch);
        EXPECT_NEAR(entry[1].y, truth[j], 1);
        EXPECT_GE(f.hatchRecall, 0.95);
    }
}

/* The first straight line at the junction that runs along an axis, vertical or horizontal. */
const VrRecord* axisLine(const VrRecord* j, bool vertical) {
    int32_t n = vrType(j) == VR_NODE ? 2 : j->junction.count;
    for (int32_t k = 0; k < n; k++) {
        const VrRecord* r = V_Get_topo_ref(j, k);
        if (r && vrType(r) == VR_INTVEC &&
            (vertical ? r->line.piece.dir.dx : r->line.piece.dir.dy) == 0)
            return r;
    }
    return nullptr;
}

TEST_F(PostPassTargets, FilletArcsTouchTheAxisLinesAtTheirEnds) {
    /* quarter fillets between a horizontal and a vertical leg: after the pass the arc's circle
     * touches both snapped legs, its radius away from each */
    const VqDrawing d = vqMakeSuite("fillets", 1)[0];
    Picture p = picture(d);
    vrRecogParam* param = vrCreateVrRecogParam(VR_KIND_CAD);
    param->dpi = 300;
    param->noiseMax = 4;
    param->maxLineWidth = 64;
    vr_set_tolerance(VR_TOLERANCE_PIXEL);
    VrDatabasePair* pair = vrCadR2vPicture(p.get(), param, nullptr);
    ASSERT_NE(pair, nullptr);
    VrDatabaseHandle* db = pair->first;
    vrShortLoopPass(db);
    VrDatabaseScope scope;
    vrEnterDatabase(db, &scope);
    VrPromoteCornerFlatArcs();
    vrLeaveDatabase(db, &scope);
    std::vector<GeoPoint> directions = axes();
    GeoPolyline rectify{{}, 4, 0, directions.data()};
    rastCadPostPass(db, 2, 0, 0, 0, 1, 0, 1, &rectify, 0, 0);
    vrEnterDatabase(db, &scope);
    int touching = 0;
    V_Start_iterator(vrTypeBit(VR_ARC), 0);
    while (VrRecord* r = V_Next_record()) {
        const VrRecord* ends[] = {r->line.start, r->line.end};
        const VrRecord* v = nullptr;
        const VrRecord* h = nullptr;
        for (const VrRecord* j : ends) {
            if (!j) continue;
            if (!v) v = axisLine(j, true);
            if (!h) h = axisLine(j, false);
        }
        if (!v || !h || axisLine(r->line.start, true) == axisLine(r->line.end, true)) continue;
        const VrPiecePart& c = r->line.piece;
        touching++;
        EXPECT_EQ(std::llabs(int64_t(c.cx) - v->line.piece.cx), c.radius);
        EXPECT_EQ(std::llabs(int64_t(c.cy) - h->line.piece.cy), c.radius);
        printf("fillet arc about (%.2f, %.2f), radius %.2f\n", c.cx / 1024.0 + 0.5,
               c.cy / 1024.0 + 0.5, c.radius / 1024.0);
    }
    vrLeaveDatabase(db, &scope);
    vrFreeVrDatabasePair(pair);
    vrFreeVrRecogParam(param);
    EXPECT_GE(touching, 3);
}

std::string& checkerText() {
    static std::string text;
    return text;
}

void captureChecker(const char* text) {
    checkerText() += text;
}

TEST(JunctionWork, TheCorpusPassesTheCheckerAfterEveryPass) {
    /* every drawing of every suite the quality run converts, clean and jittered, with the
     * checker kept on: it runs after each junction pass and after the promotion; a split line
     * whose junction lost it would end the conversion with internal error 59 */
    VqParams params;
    params.orthoTolerance = 2;
    params.gridTolerance = 0;
    params.estimateSpacing = 1;
    params.dashedLines = 1;
#ifdef ZELRAST_SANITIZED
    const std::vector<bool> variants{false}; /* the jittered pages in the optimised build */
#else
    const std::vector<bool> variants{false, true};
#endif
    VrDebugOutputFunc saved = vrSetDebugOutput(captureChecker);
    DBG_vr_keep_consistency_check(1);
    int conversions = 0;
    for (const std::string& suite : vqSuiteNames()) {
        if (vqMapSuite(suite)) continue; /* curves are converted in MAP mode */
        std::vector<VqDrawing> drawings = vqMakeSuite(suite, 55);
        for (size_t k = 0; k < drawings.size(); k++)
            for (bool jitter : variants)
                for (int promote = 0; promote < 2; promote++) {
                    SCOPED_TRACE(testing::Message() << drawings[k].name << (jitter ? " jitter" : "")
                                                    << " promote " << promote);
                    PackedPage page = vqRender(drawings[k]);
                    if (jitter) page = vqJitter(page, 55 + k);
                    params.promoteAlignments = promote;
                    params.alignTolerance = promote ? 20 : 0;
                    checkerText().clear();
                    std::vector<VqRecord> out;
                    int result = vqConvert(page, params, &out);
                    EXPECT_TRUE(result == 0 || result == 20) << result;
                    EXPECT_EQ(checkerText(), "");
                    conversions++;
                }
    }
    DBG_vr_keep_consistency_check(0);
    vrSetDebugOutput(saved);
    EXPECT_GT(conversions, 20);
}

} // namespace
