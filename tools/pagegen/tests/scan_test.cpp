/*
 * scan_test.cpp - the scanner model: a page drawn finer, made one bit deep by the ink share of
 * each pixel's area against a threshold, with a fax's doubled rows, noise and salt.
 */
#include "pagegen_testutil.h"

namespace {

/* A fine page of columns x rows with a vertical bar of the given fine columns. */
PackedPage bar(int columns, int rows, int x0, int x1) {
    PackedPage p = makeWhitePage(columns, rows);
    for (int y = 0; y < rows; y++)
        for (int x = x0; x < x1; x++)
            p.row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
    return p;
}

int inkOfColumn(const PackedPage& p, int x) {
    int n = 0;
    for (int y = 0; y < p.rows; y++)
        n += p.pixel(x, y);
    return n;
}

/* A stroke one pixel wide survives where it covers a pixel, and breaks into neither half
 * where it falls across two (each holds half its ink): above one half the threshold thins,
 * below it swells. */
TEST(ScanPage, TheThresholdThinsOrSwellsAStroke) {
    struct Case {
        int x0, x1;        /* fine columns of the stroke (4 a pixel) */
        double threshold;  /* of the scan */
        int first, second; /* black rows in pixel columns 2 and 3 */
    } cases[] = {
        {8, 12, 0.5, 16, 0},   /* on pixel 2 */
        {10, 14, 0.6, 0, 0},   /* across pixels 2 and 3: half each, gone */
        {10, 14, 0.4, 16, 16}, /* swollen to both */
    };
    for (const Case& c : cases) {
        PgScan scan;
        scan.fine = 4;
        scan.threshold = c.threshold;
        PackedPage out = pgScanPage(bar(32, 64, c.x0, c.x1), scan, 1);
        ASSERT_EQ(out.columns, 8);
        ASSERT_EQ(out.rows, 16);
        EXPECT_EQ(inkOfColumn(out, 2), c.first) << c.x0 << " " << c.threshold;
        EXPECT_EQ(inkOfColumn(out, 3), c.second) << c.x0 << " " << c.threshold;
    }
}

/* A fax at its standard resolution samples every other row and prints it twice; noise and
 * salt come from the seed alone. */
TEST(ScanPage, FaxRowsAreDoubledAndTheSeedFixesTheNoise) {
    PackedPage fine = makeWhitePage(64, 64);
    for (int x = 0; x < 64; x++) /* a bar of one row of the result, on an odd row */
        for (int y = 12; y < 16; y++)
            fine.row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
    PgScan fax;
    fax.fine = 4;
    fax.rowStep = 2;
    fax.threshold = 0.2;
    PackedPage out = pgScanPage(fine, fax, 1);
    for (int y = 0; y < out.rows; y += 2)
        for (int x = 0; x < out.columns; x++)
            ASSERT_EQ(out.pixel(x, y), out.pixel(x, y + 1)) << x << "," << y;
    EXPECT_EQ(inkOfColumn(out, 5), 2) << "the odd row's bar falls into the sampled pair";

    PgScan noisy;
    noisy.noise = 0.3;
    noisy.salt = 500;
    noisy.dpi = 100;
    PackedPage a = pgScanPage(bar(256, 256, 64, 80), noisy, 7);
    PackedPage b = pgScanPage(bar(256, 256, 64, 80), noisy, 7);
    PackedPage c = pgScanPage(bar(256, 256, 64, 80), noisy, 8);
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_NE(a.bits, c.bits);
    EXPECT_GT(countBlack(a), 4 * 64 + 100) << "salt beside the bar";
}

} // namespace
