/*
 * scan.cpp - a page as a scanner or a fax machine makes it one bit deep: each pixel takes
 * the ink share of its area on a page drawn finer, blurred by the optics, with the sensor's
 * noise, against a threshold.
 *
 *   pgScanPage
 *
 * A threshold above one half thins strokes and breaks those about a pixel wide where they
 * fall between two pixels (a typewriter's hairlines at 200 dpi); below one half strokes
 * swell and counters close.  A fax at its standard resolution samples every other row and
 * prints each twice.
 */
#include "pagegen_internal.h"

#include <algorithm>
#include <cmath>

PackedPage pgScanPage(const PackedPage& fine, const PgScan& scan, uint64_t seed) {
    const int f = std::max(1, scan.fine), step = std::max(1, scan.rowStep);
    const int columns = fine.columns / f, rows = fine.rows / f;
    PackedPage out = makeWhitePage(columns, rows);
    if (columns == 0 || rows == 0) return out;
    // The ink share of each fine column band, per row of the result: a window of f fine
    // pixels widened by the blur on each side.
    const int spread = std::max(0, (int)std::lround(scan.blur * f));
    PgRandom rng(seed ^ 0x7363616e6e6572ull);
    std::vector<int> columnSums((size_t)fine.columns + 1);
    std::vector<uint8_t> sampled((size_t)columns);
    for (int y = 0; y < rows; y++) {
        if (y % step) { /* a fax prints the sampled row again */
            std::copy(out.row(y - 1), out.row(y - 1) + out.stride, out.row(y));
            continue;
        }
        const int fy0 = std::max(0, y * f - spread);
        const int fy1 = std::min(fine.rows, (y + step) * f + spread);
        std::fill(columnSums.begin(), columnSums.end(), 0);
        for (int fy = fy0; fy < fy1; fy++) {
            const uint8_t* r = fine.row(fy);
            for (int x = 0; x < fine.columns; x++)
                columnSums[(size_t)x + 1] += (r[x >> 3] >> (7 - (x & 7))) & 1;
        }
        for (int x = 0; x < fine.columns; x++)
            columnSums[(size_t)x + 1] += columnSums[(size_t)x];
        for (int x = 0; x < columns; x++) {
            const int fx0 = std::max(0, x * f - spread),
                      fx1 = std::min(fine.columns, (x + 1) * f + spread);
            const double area = double(fx1 - fx0) * (fy1 - fy0);
            double share = (columnSums[(size_t)fx1] - columnSums[(size_t)fx0]) / area;
            if (scan.noise > 0) share += scan.noise * (rng.unit() + rng.unit() + rng.unit() - 1.5);
            if (share > scan.threshold) out.row(y)[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
        }
    }
    for (long n = std::lround(scan.salt * double(columns) * rows / (scan.dpi * double(scan.dpi)));
         scan.dpi > 0 && n > 0; n--) {
        const int x = rng.range(0, columns - 1), y = rng.range(0, rows - 1);
        out.row(y)[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
    }
    return out;
}
