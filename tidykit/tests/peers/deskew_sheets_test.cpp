/*
 * deskew_sheets_test.cpp - Deskew on pages where a wrong turn is easy: line drawings at many
 * angles, ruled forms (rules and text turned alike or apart), square glyphs set in columns
 * and handwriting-like rows, beside Leptonica's pixFindSkew on the same page.
 *
 * A page it cannot measure with confidence must come back as it was: a straight page of any
 * kind is turned by 0.02 degree at most, and a form whose rules and text rows disagree is not
 * turned at all.  A page whose evidence agrees (rules and text turned alike, a drawing's frame
 * and rules) is still straightened.
 *
 * Beside them, the page generator's pages whose parts lie at different angles (a form typed in
 * at another angle than its print, columns and pasted clippings askew to each other, black
 * blocks, photographs and half-tone areas), as a fax machine sends them at 200 dpi and as an
 * office scanner scans them at 300 and 400: a page whose evidence disagrees is left, one whose
 * parts agree is straightened, one whose minority disagrees is turned by its majority's angle,
 * and none comes out more skewed than it went in, measured on its printed parts.
 *
 * The optimised build runs every page at 300 dpi (the mixed ones by fax at 200 and scanned at
 * 300); the sanitizer build one page a kind at 200 dpi; every page at 200, 300 and 400 dpi is
 *   ZELRAST_FULL_DESKEW=1 build/release/tidykit/tidykit_peer_tests --gtest_filter='DeskewSheets.*'
 */
#include <allheaders.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "deskew.h"
#include "pagepix.h"
#include "sheets.h"
#include "skewpages.h"
#include "tidytest.h"

namespace tidy {
namespace {

constexpr double kDeg = 3.141592653589793 / 180;
constexpr double kStraight = 0.02; /* degrees: most a straight page may be turned */
constexpr double kAccurate = 0.1;  /* degrees: the error on a page whose evidence agrees */

enum SheetKind { MANY_ANGLES, FORM, SQUARE_GLYPHS, HANDWRITING };
const char* const kSheetNames[] = {"many angles", "ruled form", "square glyphs", "handwriting"};

/* One page: its kind, the skew of its rules (or of the page) and of its text, in degrees, and
 * what Deskew must do: measure -theta, or leave the page (0). */
struct SheetCase {
    int kind;
    double theta, textTheta;
    bool leave;
};

const SheetCase kCases[] = {
    {MANY_ANGLES, 0, 0, true},   {MANY_ANGLES, 1.5, 1.5, false}, {FORM, 0, 0, true},
    {FORM, -0.26, 0.2, true},    {FORM, 0.26, -0.3, true},       {FORM, 1.2, 1.2, false},
    {SQUARE_GLYPHS, 0, 0, true}, {HANDWRITING, 0, 0, true},
};

bool makeSheet(const SheetCase& c, int dpi, uint64_t seed, PackedPage* page, std::string* error) {
    switch (c.kind) {
    case MANY_ANGLES:
        *page = sheets::manyAngles(dpi, c.theta, seed);
        return true;
    case FORM:
        return sheets::ruledForm(dpi, c.theta, c.textTheta, seed, page, error);
    case SQUARE_GLYPHS:
        *page = sheets::squareGlyphs(dpi, c.theta, seed);
        return true;
    default:
        *page = sheets::handwriting(dpi, c.theta, seed);
        return true;
    }
}

/* pixFindSkew's reading in degrees (its sign as ours), NaN when it gives none. */
double leptReading(const PackedPage& page) {
    PIX* pix = leptFromPage(page);
    l_float32 angle = 0, conf = 0;
    bool ok = pixFindSkew(pix, &angle, &conf) == 0 && conf > 0;
    pixDestroy(&pix);
    return ok ? -angle : std::nan("");
}

class DeskewSheets : public TidyTest {
  protected:
    void SetUp() override {
        TidyTest::SetUp();
        setMsgSeverity(L_SEVERITY_ERROR);
        VrSetObjectMover(PickAndMoveObject);
    }
};

TEST_F(DeskewSheets, UncertainPagesAreLeftAndAgreeingOnesStraightened) {
    std::vector<int> dpis = {300};
    std::vector<uint64_t> seeds = {1, 2};
    bool full = std::getenv("ZELRAST_FULL_DESKEW") != nullptr;
    if (full) dpis = {200, 300, 400}, seeds = {1, 2, 3};
#ifdef ZELRAST_SANITIZED
    dpis = {200}, seeds = {1};
#endif
    std::printf("%-13s %4s %6s %6s %4s | %8s | %8s\n", "kind", "dpi", "rules", "text", "seed",
                "ours", "lept");
    for (const SheetCase& c : kCases)
        for (int dpi : dpis)
            for (uint64_t seed : seeds) {
                SCOPED_TRACE(testing::Message()
                             << kSheetNames[c.kind] << " " << dpi << " dpi " << c.theta << "/"
                             << c.textTheta << " seed " << seed);
                PackedPage page;
                std::string error;
                ASSERT_TRUE(makeSheet(c, dpi, seed, &page, &error)) << error;
                TPicture* p = pictureOf(page, dpi);
                ASSERT_TRUE(p);
                double angle = 0;
                TPicture* q = Deskew(p, &angle);
                ASSERT_TRUE(q);
                FreeTPicture(q);
                double ours = angle / kDeg;
                std::printf("%-13s %4d %6.2f %6.2f %4d | %8.3f | %8.3f\n", kSheetNames[c.kind], dpi,
                            c.theta, c.textTheta, int(seed), ours, leptReading(page));
                if (c.leave && c.theta == 0 && c.textTheta == 0)
                    EXPECT_LE(std::fabs(ours), kStraight) << "a straight page was turned";
                else if (c.leave)
                    EXPECT_EQ(ours, 0) << "rules and text disagree: the page stays";
                else
                    EXPECT_NEAR(ours, -c.theta, kAccurate);
            }
}

/* ---- pages whose parts lie at different angles ---- */

enum MixedExpect {
    LEAVE,    /* the evidence disagrees: not turned */
    AGREE,    /* every part at the first angle: straightened to within kAgree */
    MAJORITY, /* the first angle holds most of the rows: turned by it within kAgree, or left
               * when other evidence (the clipping's cut edge, a long rule) disagrees too */
};
constexpr double kAgree = 0.05;   /* degrees */
constexpr double kNoWorse = 0.05; /* degrees: how much more skewed a page may come out */

struct MixedCase {
    int kind;
    double angle, other, third;
    int expect;
};

const MixedCase kMixed[] = {
    {PG_SKEW_FORM, -0.35, 0.35, 0, LEAVE},
    {PG_SKEW_FORM, 0.4, -0.3, 0, LEAVE},
    {PG_SKEW_FORM, 0, 0.5, 0, LEAVE},
    {PG_SKEW_FORM, 0.8, 0.8, 0, AGREE},
    {PG_SKEW_COLUMNS, 0.18, 0.42, -0.12, LEAVE},
    {PG_SKEW_COLUMNS, -1.0, -1.0, -1.0, AGREE},
    {PG_SKEW_PASTED, 0.6, -0.4, 0, MAJORITY},
    {PG_SKEW_PASTED, 1.2, 1.2, 0, AGREE},
    {PG_SKEW_BLOCK, 0.06, 0.25, 0, LEAVE},
    {PG_SKEW_BLOCK, -0.3, 0.2, 0, LEAVE},
    {PG_SKEW_BLOCK, 0.7, 0.7, 0, AGREE},
    {PG_SKEW_PHOTO, 0.5, -0.3, 0, LEAVE},
    {PG_SKEW_PHOTO, -0.9, -0.9, 0, AGREE},
    {PG_SKEW_HALFTONE, 0.4, 0.4, 0, AGREE},
    {PG_SKEW_HALFTONE, 0, 0, 0, AGREE},
    {PG_SKEW_HALFTONE, 0.5, -0.2, 0, LEAVE},
};

/* The skew of the printed parts after a turn by ours (degrees, Deskew's sign): the mean of
 * their residual angles' sizes, weighted by their ink. */
double printedSkew(const PgSkewPage& page, double ours) {
    double sum = 0, weight = 0;
    for (const PgSkewPart& p : page.parts)
        if (p.printed) {
            sum += double(p.ink) * std::fabs(p.angle + ours);
            weight += double(p.ink);
        }
    return weight > 0 ? sum / weight : 0;
}

struct MixedScan {
    int dpi, scan;
};

TEST_F(DeskewSheets, MixedPagesAreLeftOrTurnedByTheirMajorityAndNoneComesOutWorse) {
    std::vector<MixedScan> scans = {{200, PG_SCAN_FAX}, {300, PG_SCAN_SCANNER}};
    std::vector<uint64_t> seeds = {1};
    if (std::getenv("ZELRAST_FULL_DESKEW"))
        scans = {{200, PG_SCAN_FAX},
                 {200, PG_SCAN_CLEAN},
                 {300, PG_SCAN_SCANNER},
                 {400, PG_SCAN_SCANNER}},
        seeds = {1, 2};
#ifdef ZELRAST_SANITIZED
    scans = {{200, PG_SCAN_FAX}};
#endif
    std::printf("%-9s %4s %-7s %6s %6s %6s %4s | %8s | %8s | %6s %6s\n", "kind", "dpi", "scan",
                "angle", "other", "third", "seed", "ours", "lept", "before", "after");
    for (const MixedCase& c : kMixed)
        for (const MixedScan& sc : scans)
            for (uint64_t seed : seeds) {
#ifdef ZELRAST_SANITIZED
                if (c.expect == AGREE && c.kind != PG_SKEW_FORM) continue;
#endif
                SCOPED_TRACE(testing::Message()
                             << pgSkewKindName(c.kind) << " " << sc.dpi << " dpi "
                             << pgScanName(sc.scan) << " " << c.angle << "/" << c.other << "/"
                             << c.third << " seed " << seed);
                PgSkewSpec spec;
                spec.kind = c.kind;
                spec.dpi = sc.dpi;
                spec.scan = sc.scan;
                spec.angle = c.angle, spec.other = c.other, spec.third = c.third;
                spec.seed = seed;
                PgSkewPage page;
                std::string error;
                ASSERT_TRUE(pgMakeSkewPage(spec, &page, &error)) << error;
                TPicture* p = pictureOf(page.image, sc.dpi);
                ASSERT_TRUE(p);
                double angle = 0;
                TPicture* q = Deskew(p, &angle);
                ASSERT_TRUE(q);
                FreeTPicture(q);
                double ours = angle / kDeg;
                double before = printedSkew(page, 0), after = printedSkew(page, ours);
                std::printf("%-9s %4d %-7s %6.2f %6.2f %6.2f %4d | %8.3f | %8.3f | %6.3f %6.3f\n",
                            pgSkewKindName(c.kind), sc.dpi, pgScanName(sc.scan), c.angle, c.other,
                            c.third, int(seed), ours, leptReading(page.image), before, after);
                EXPECT_LE(after, before + kNoWorse) << "the page came out more skewed";
                if (c.expect == LEAVE)
                    EXPECT_EQ(ours, 0) << "its evidence disagrees: the page stays";
                else if (c.angle == 0)
                    EXPECT_LE(std::fabs(ours), kStraight) << "a straight page was turned";
                else if (c.expect == MAJORITY && ours == 0)
                    continue;
                else
                    EXPECT_NEAR(ours, -c.angle, kAgree);
            }
}

} // namespace
} // namespace tidy
