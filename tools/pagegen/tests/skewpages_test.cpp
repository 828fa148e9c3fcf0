/*
 * skewpages_test.cpp - the pages whose parts lie at different angles: every kind and scan is
 * made, the same description gives the same page, a part's ink lies at its own angle, the
 * scans degrade a page without losing it, and bad descriptions are refused.
 */
#include "skewpages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

PgSkewPage make(int kind, int dpi, double angle, double other, int scan, uint64_t seed = 1) {
    PgSkewSpec spec;
    spec.kind = kind;
    spec.dpi = dpi;
    spec.angle = angle;
    spec.other = other;
    spec.third = -other;
    spec.scan = scan;
    spec.seed = seed;
    PgSkewPage page;
    std::string error;
    EXPECT_TRUE(pgMakeSkewPage(spec, &page, &error)) << error;
    return page;
}

TEST(SkewPages, EveryKindListsItsPartsAtTheirAngles) {
    for (int kind = 0; kind < PG_SKEW_COUNT; kind++) {
        SCOPED_TRACE(pgSkewKindName(kind));
        PgSkewPage page = make(kind, 150, 0.5, -0.3, PG_SCAN_CLEAN);
        ASSERT_EQ(page.image.columns, 1241);
        ASSERT_EQ(page.image.rows, 1754);
        ASSERT_GE(page.parts.size(), 2u);
        EXPECT_EQ(page.parts[0].angle, 0.5);
        EXPECT_EQ(page.parts[1].angle, -0.3);
        for (const PgSkewPart& p : page.parts) {
            EXPECT_GT(p.ink, 1000) << p.what;
            EXPECT_EQ(p.printed, p.what != "fill-in") << p.what;
        }
    }
}

TEST(SkewPages, TheSameDescriptionGivesTheSamePageAndScansDegradeIt) {
    PgSkewPage a = make(PG_SKEW_FORM, 200, 0.3, -0.3, PG_SCAN_FAX, 4);
    PgSkewPage b = make(PG_SKEW_FORM, 200, 0.3, -0.3, PG_SCAN_FAX, 4);
    EXPECT_EQ(a.image.bits, b.image.bits);
    PgSkewPage clean = make(PG_SKEW_FORM, 200, 0.3, -0.3, PG_SCAN_CLEAN, 4);
    PgSkewPage scanner = make(PG_SKEW_FORM, 200, 0.3, -0.3, PG_SCAN_SCANNER, 4);
    long long ink = countBlack(clean.image);
    /* pixels flipped: a fax flips more of the edges than a scanner, neither loses the page */
    long long faxFlips = 0, scannerFlips = 0;
    for (size_t k = 0; k < clean.image.bits.size(); k++) {
        faxFlips += __builtin_popcount(unsigned(clean.image.bits[k] ^ a.image.bits[k]));
        scannerFlips += __builtin_popcount(unsigned(clean.image.bits[k] ^ scanner.image.bits[k]));
    }
    EXPECT_GT(scannerFlips, 0);
    EXPECT_GT(faxFlips, 2 * scannerFlips);
    EXPECT_LT(faxFlips, ink / 2);
}

/* The black block's top edge, read off the page column by column, falls as its angle says. */
TEST(SkewPages, ABlockLiesAtItsOwnAngle) {
    for (double degrees : {1.5, -0.7}) {
        SCOPED_TRACE(degrees);
        const int dpi = 300;
        PgSkewPage page = make(PG_SKEW_BLOCK, dpi, 0.2, degrees, PG_SCAN_CLEAN);
        const PgSkewPart& block = page.parts.back();
        ASSERT_EQ(block.what, "block");
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        int n = 0;
        for (int x = block.box.x0 + dpi / 4; x <= block.box.x1 - dpi / 4; x += 7) {
            int y = block.box.y0 - dpi / 5;
            while (y < block.box.y1 && !page.image.pixel(x, y))
                y++;
            sx += x, sy += y, sxx += double(x) * x, sxy += double(x) * y, n++;
        }
        double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        EXPECT_NEAR(std::atan(-slope) * 180 / M_PI, degrees, 0.02);
    }
}

TEST(SkewPages, BadDescriptionsAreRefused) {
    struct Bad {
        const char* name;
        PgSkewSpec spec;
    };
    PgSkewSpec kind, scan, dpi, angle, nan;
    kind.kind = PG_SKEW_COUNT;
    scan.scan = -1;
    dpi.dpi = 50;
    angle.other = 11;
    nan.third = std::nan("");
    for (const Bad& b : {Bad{"kind", kind}, Bad{"scan", scan}, Bad{"dpi", dpi}, Bad{"angle", angle},
                         Bad{"not a number", nan}}) {
        SCOPED_TRACE(b.name);
        PgSkewPage page;
        page.dpi = 7;
        std::string error;
        EXPECT_FALSE(pgMakeSkewPage(b.spec, &page, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(page.dpi, 0);
        EXPECT_TRUE(page.image.bits.empty());
    }
    EXPECT_EQ(pgSkewKindName(PG_SKEW_COUNT), nullptr);
    EXPECT_EQ(pgScanName(PG_SCAN_COUNT), nullptr);
}

} // namespace
