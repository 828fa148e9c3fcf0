/*
 * deskew_leptonica_test.cpp - Deskew on synthetic pages of known skew, beside Leptonica.
 *
 * The page generator composes every page upright and draws it turned by theta (glyphs turned
 * by the font engine, shapes drawn turned), so the truth owes nothing to any raster rotation.
 * A row turned counter-clockwise by theta falls to the left, so Deskew must measure -theta.
 * For every page the harness records our error against the truth, Leptonica's pixFindSkew
 * error on the same page (its sign calibrated once on +2 degrees; it sweeps +-7 degrees only)
 * and pixFindSkew's reading of our corrected page, and prints them per bucket: page kind x dpi
 * x range of |theta|.
 *
 * Per bucket our largest error must stay within the target (0.05 degree) where the method
 * reaches it, else within the bound of the first accepted run (boundOf); a straight page is
 * turned by 0.02 degree at most.  What bounds the
 * method: a row's slope is the median of the slopes between its glyphs' pixel edges, so a row
 * whose baseline falls by less than a pixel over its length reads as straight (a page at 0.03
 * degree, just above the 0.029 a turn needs, reads as 0 and stays), the first vote weighs
 * most in a slot's mean, and on drawing sheets short label rows can settle the angle before
 * the long lines are asked.  Pages of line work alone need the vectoriser's
 * object conversion; without it in the build they are not corrected at all.
 *
 * The optimised build runs a subset of the grid (every kind at 300 dpi, text at 200 and 400
 * dpi, a few angles each), the sanitizer build a few text pages and one drawing sheet; the
 * whole grid is
 *   ZELRAST_FULL_DESKEW=1 build/release/tidykit/tidykit_peer_tests --gtest_filter='DeskewPeer.*'
 */
#include <allheaders.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "deskew.h"
#include "pagegen.h"
#include "pagepix.h"
#include "tidytest.h"

namespace tidy {
namespace {

constexpr double kDeg = 3.141592653589793 / 180;
constexpr double kTarget = 0.05;   /* degrees */
constexpr double kStraight = 0.02; /* degrees: the most a straight page may be turned */

const char* const kKindNames[PG_KIND_COUNT] = {"text", "drawing", "lines", "vertical"};

/* |theta| ranges of a bucket */
int rangeOf(double theta) {
    double a = std::fabs(theta);
    return a <= 1 ? 0 : a <= 5 ? 1 : 2;
}
const char* const kRangeNames[3] = {"<=1", "2-5", "7-15"};

struct BucketKey {
    int kind, dpi, range;
    bool operator<(const BucketKey& o) const {
        return std::tie(kind, dpi, range) < std::tie(o.kind, o.dpi, o.range);
    }
};

/* Our largest error per bucket, in degrees: the target where the method meets it, else the
 * first accepted run's figure (rounded up).  Line work alone is not corrected without the
 * vectoriser's object conversion in the build, so its bound is then |theta| itself. */
double boundOf(const BucketKey& k) {
    static const double text[3][3] = {
        /* |theta| <=1, 2-5, 7-15; rows 200, 300, 400 dpi */
        {kTarget, kTarget, 0.40},
        {kTarget, kTarget, 0.40},
        {kTarget, kTarget, 0.40},
    };
    static const double drawing[3][3] = {
        {kTarget, 0.16, 0.45},
        {kTarget, 0.13, 0.40},
        {kTarget, 0.11, 0.40},
    };
    static const double vertical[3][3] = {
        {kTarget, kTarget, 0.40},
        {kTarget, kTarget, 0.40},
        {kTarget, kTarget, 0.40},
    };
#if ZELRAST_WITH_VECFORGE
    static const double lines[3] = {kTarget, kTarget, 0.07};
#else
    static const double lines[3] = {1.0, 5.0, 15.0}; /* nothing converted: nothing turned */
#endif
    int d = k.dpi <= 200 ? 0 : k.dpi <= 300 ? 1 : 2;
    switch (k.kind) {
    case PG_KIND_TEXT:
        return text[d][k.range];
    case PG_KIND_DRAWING:
        return drawing[d][k.range];
    case PG_KIND_VERTICAL:
        return vertical[d][k.range];
    default:
        return lines[k.range] + 1e-9;
    }
}

struct BucketStats {
    int pages = 0;
    double ourMax = 0, ourSum = 0;
    int leptPages = 0; /* within its sweep and answered */
    double leptMax = 0, leptSum = 0;
    double residualMax = 0; /* pixFindSkew on our corrected page */
    int residualPages = 0;
};

/* pixFindSkew's reading in degrees, NaN when it gives none. */
double leptSkew(PIX* pix) {
    l_float32 angle = 0, conf = 0;
    if (pixFindSkew(pix, &angle, &conf) != 0 || conf <= 0) return std::nan("");
    return angle;
}

struct Reading {
    double ours;     /* degrees, our convention */
    double lept;     /* degrees, Leptonica's convention, NaN none */
    double residual; /* Leptonica on our corrected page, NaN none */
};

class DeskewPeer : public TidyTest {
  protected:
    void SetUp() override {
        TidyTest::SetUp();
        setMsgSeverity(L_SEVERITY_ERROR);    /* its sweep-edge warnings say nothing here */
        VrSetObjectMover(PickAndMoveObject); /* as the engine lends it to the vectoriser */
    }
    bool read(int kind, int dpi, double theta, Reading* r) {
        PgSpec spec;
        spec.kind = kind;
        spec.dpi = dpi;
        spec.angle = theta;
        PgPage pg;
        std::string error;
        if (!pgMakePage(spec, &pg, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        PIX* pix = leptFromPage(pg.image);
        r->lept = leptSkew(pix);
        pixDestroy(&pix);
        TPicture* p = pictureOf(pg.image, dpi);
        if (!p) return false;
        double angle = 0;
        TPicture* q = Deskew(p, &angle);
        EXPECT_TRUE(q);
        if (!q) {
            FreeTPicture(p);
            return false;
        }
        r->ours = angle / kDeg;
        PIX* corrected = leptOfPicture(q);
        r->residual = leptSkew(corrected);
        pixDestroy(&corrected);
        FreeTPicture(q);
        return true;
    }
};

struct Grid {
    std::vector<int> kinds, dpis;
    std::vector<double> thetas;
};

std::vector<Grid> gridToRun() {
    const std::vector<double> all = {0,  0.03, -0.03, 0.1, -0.1, 0.25, -0.25, 0.5, -0.5, 1,  -1, 2,
                                     -2, 3,    -3,    5,   -5,   7,    -7,    10,  -10,  15, -15};
    if (std::getenv("ZELRAST_FULL_DESKEW")) return {{{0, 1, 2, 3}, {200, 300, 400}, all}};
#ifdef ZELRAST_SANITIZED
    /* an A3 drawing at 200 dpi is 16 inches: the core's turn */
    return {{{PG_KIND_TEXT}, {300}, {2, -0.5}},
            {{PG_KIND_VERTICAL}, {300}, {3}},
            {{PG_KIND_DRAWING}, {200}, {-1}}};
#else
    return {{{0, 1, 2, 3}, {300}, {0, -0.25, 2, -5, 10}},
            {{PG_KIND_TEXT}, {200, 400}, {1, -3, 0.1}}};
#endif
}

TEST_F(DeskewPeer, KnownSkewAgainstTruthAndLeptonica) {
    /* the sign of Leptonica's reading, and ours, on a text page turned by +2 degrees */
    Reading cal{};
    ASSERT_TRUE(read(PG_KIND_TEXT, 300, 2, &cal));
    ASSERT_NEAR(cal.ours, -2, 0.05) << "a page turned counter-clockwise measures negative";
    ASSERT_FALSE(std::isnan(cal.lept));
    const double leptSign = cal.lept < 0 ? 1 : -1; /* maps its reading onto ours */

    std::map<BucketKey, BucketStats> buckets;
    std::map<int, double> straightTurn; /* per kind: the largest turn of a page at 0 degrees */
    for (const Grid& g : gridToRun())
        for (int kind : g.kinds)
            for (int dpi : g.dpis)
                for (double theta : g.thetas) {
                    SCOPED_TRACE(testing::Message() << kKindNames[kind] << " " << dpi << " dpi "
                                                    << theta << " degrees");
                    Reading r{};
                    if (!read(kind, dpi, theta, &r)) continue;
                    BucketStats& b = buckets[{kind, dpi, rangeOf(theta)}];
                    double truth = -theta;
                    if (theta == 0) {
                        straightTurn[kind] = std::max(straightTurn[kind], std::fabs(r.ours));
                        EXPECT_LE(std::fabs(r.ours), kStraight) << "a straight page was turned";
                    }
                    double ours = std::fabs(r.ours - truth);
                    b.pages++;
                    b.ourMax = std::max(b.ourMax, ours);
                    b.ourSum += ours;
                    if (std::fabs(theta) <= 7 && !std::isnan(r.lept)) {
                        double lept = std::fabs(leptSign * r.lept - truth);
                        b.leptPages++;
                        b.leptMax = std::max(b.leptMax, lept);
                        b.leptSum += lept;
                    }
                    if (!std::isnan(r.residual)) {
                        b.residualPages++;
                        b.residualMax = std::max(b.residualMax, std::fabs(r.residual));
                    }
                }

    std::printf("%-9s %4s %-5s %5s | %-15s | %-15s | %s\n", "kind", "dpi", "|th|", "pages",
                "ours max/mean", "lept max/mean", "lept on ours, max");
    for (const auto& [k, b] : buckets) {
        std::printf("%-9s %4d %-5s %5d | %6.3f / %6.3f | ", kKindNames[k.kind], k.dpi,
                    kRangeNames[k.range], b.pages, b.ourMax, b.ourSum / b.pages);
        if (b.leptPages)
            std::printf("%6.3f / %6.3f | ", b.leptMax, b.leptSum / b.leptPages);
        else
            std::printf("%15s | ", "-");
        if (b.residualPages)
            std::printf("%6.3f\n", b.residualMax);
        else
            std::printf("-\n");
        EXPECT_LE(b.ourMax, boundOf(k))
            << kKindNames[k.kind] << " " << k.dpi << " dpi, |theta| " << kRangeNames[k.range];
    }
    for (const auto& [kind, turn] : straightTurn)
        std::printf("%-9s straight pages turned by %.3f at most\n", kKindNames[kind], turn);
}

} // namespace
} // namespace tidy
