/*
 * peaks.cpp - smoothing a histogram and taking its peaks.
 *
 *   scSmoothMarkPeaks, scTakeTopPeak.
 *
 * The smoothed histogram is a moving sum of 2w + 1 entries.  Its peaks are plateaus that a rise
 * starts and a fall ends; each is marked once, at its middle (the right one of two middles),
 * with its smoothed value, and the top peak is then taken off one at a time.
 */
#include <algorithm>
#include <climits>

#include "scobject.h"

void scSmoothMarkPeaks(int32_t* h, int32_t* s, int32_t n, int32_t w) {
    if (!h || !s || n <= 0 || w < 0) return;
    std::fill(s, s + n, 0);
    if (int64_t{2} * w + 1 <= n) {
        int64_t sum = 0;
        for (int32_t i = 0; i <= 2 * w; i++)
            sum += h[i];
        for (int32_t c = w;; c++) {
            s[c] = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
            if (c + w + 1 >= n) break;
            sum += int64_t{h[c + w + 1]} - h[c - w];
        }
    }
    std::fill(h, h + n, 0);
    /* A rise opens a plateau with its counter at 2, each equal value adds 1, and the first
     * fall after a rise marks i - counter / 2: the middle of the plateau that ends at i - 1. */
    int64_t previous = -1;
    int32_t counter = 0;
    bool rising = false;
    for (int32_t i = 0; i < n; i++) {
        if (s[i] == previous) {
            counter++;
        } else if (s[i] > previous) {
            counter = 2;
            rising = true;
        } else {
            if (rising) h[i - counter / 2] = static_cast<int32_t>(previous);
            rising = false;
        }
        previous = s[i];
    }
}

int32_t scTakeTopPeak(int32_t* h, int32_t n, int32_t* value) {
    if (!h || n <= 0) {
        if (value) *value = 0;
        return 0;
    }
    int32_t best = 0;
    for (int32_t i = 1; i < n; i++)
        if (h[i] >= h[best]) best = i;
    int32_t v = h[best];
    h[best] = 0;
    if (value) *value = v;
    return v == 0 ? 0 : best;
}
