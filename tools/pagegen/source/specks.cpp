/*
 * specks.cpp - salt noise: isolated specks of one to four pixels on the noise layer.
 *
 *   pgScatterSpecks
 *
 * A speck is one of a fixed set of 8-connected shapes.  It is placed only where the box two
 * pixels around it is white on every layer, so each speck stays its own component with a
 * white ring, at least two pixels from any other ink, and cleaning can be scored speck by
 * speck.  Specks fall uniformly over the page at the description's density, and densely inside the
 * noisy patches, as a dirty scanner glass leaves them.  A spot that is not clear is drawn
 * again, a bounded number of times, so a crowded page gets fewer specks rather than a hang;
 * the truth counts what was placed.
 */
#include "pagegen_internal.h"

#include <algorithm>
#include <cmath>

namespace {

struct SpeckShape {
    int size;
    int8_t dx[4], dy[4];
};

/* Every shape is 8-connected; sizes 1 to 4 in order. */
constexpr SpeckShape kShapes[] = {
    {1, {0}, {0}},
    {2, {0, 1}, {0, 0}},
    {2, {0, 0}, {0, 1}},
    {2, {0, 1}, {0, 1}},
    {2, {1, 0}, {0, 1}},
    {3, {0, 1, 2}, {0, 0, 0}},
    {3, {0, 0, 0}, {0, 1, 2}},
    {3, {0, 1, 0}, {0, 0, 1}},
    {3, {0, 1, 1}, {0, 0, 1}},
    {3, {0, 1, 2}, {0, 1, 2}},
    {4, {0, 1, 0, 1}, {0, 0, 1, 1}},
    {4, {0, 1, 2, 3}, {0, 0, 0, 0}},
    {4, {0, 0, 0, 0}, {0, 1, 2, 3}},
    {4, {0, 1, 2, 1}, {0, 0, 0, 1}},
    {4, {0, 1, 1, 2}, {0, 0, 1, 1}},
    {4, {0, 0, 0, 1}, {0, 1, 2, 2}},
};
constexpr int kShapeCount = (int)(sizeof kShapes / sizeof kShapes[0]);
static_assert(kShapes[0].size == 1 && kShapes[kShapeCount - 1].size == 4, "sizes 1 to 4");

/* A speck has this many white pixels at least between it and any other ink. */
constexpr int kClearance = 2;

/* True when the box [x0, x1] x [y0, y1] is white on every layer. */
bool speckClear(const PgPage& page, int x0, int y0, int x1, int y1) {
    for (const PackedPage& l : page.layers)
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (l.pixel(x, y)) return false;
    return true;
}

/* Places one speck of a random shape with its top-left near (x, y); false when the spot is
 * not clear or leaves no ring inside the page. */
bool speckPlace(PgPage& page, PgRandom& rng, int x, int y) {
    int size = rng.range(1, 4), first = 0, count = 0;
    for (int i = 0; i < kShapeCount; i++) {
        if (kShapes[i].size != size) continue;
        if (!count) first = i;
        count++;
    }
    const SpeckShape& sh = kShapes[first + rng.range(0, count - 1)];
    PgBox b{x, y, x, y};
    for (int k = 0; k < sh.size; k++) {
        b.x1 = std::max(b.x1, x + sh.dx[k]);
        b.y1 = std::max(b.y1, y + sh.dy[k]);
    }
    PackedPage& noise = page.layers[PG_LAYER_NOISE];
    if (b.x0 < kClearance || b.y0 < kClearance || b.x1 >= noise.columns - kClearance ||
        b.y1 >= noise.rows - kClearance)
        return false;
    if (!speckClear(page, b.x0 - kClearance, b.y0 - kClearance, b.x1 + kClearance,
                    b.y1 + kClearance))
        return false;
    for (int k = 0; k < sh.size; k++) {
        int px = x + sh.dx[k];
        noise.row(y + sh.dy[k])[px >> 3] |= (uint8_t)(0x80 >> (px & 7));
    }
    page.truth.specks.push_back({b, sh.size});
    page.truth.specksBySize[sh.size]++;
    return true;
}

/* Up to `want` specks at spots drawn by `spot`, at most 20 tries each. */
template <class Spot> void speckScatter(PgPage& page, PgRandom& rng, long long want, Spot spot) {
    for (long long tries = 20 * want, placed = 0; placed < want && tries > 0; tries--) {
        int x, y;
        spot(&x, &y);
        placed += speckPlace(page, rng, x, y);
    }
}

} // namespace

void pgScatterSpecks(PgPage& page, const PgSpec& spec, PgRandom& rng) {
    int w = page.truth.columns, h = page.truth.rows;
    double inch2 = (double)w * h / ((double)spec.dpi * spec.dpi);
    speckScatter(page, rng, std::llround(spec.speckDensity * inch2), [&](int* x, int* y) {
        *x = rng.range(0, w - 1);
        *y = rng.range(0, h - 1);
    });
    /* A patch is dense enough that every cell a fifth of an inch wide inside it holds some
     * thirty specks or more: what a noise finder looks for. */
    constexpr double kPatchDensity = 1250;
    for (int n = 0; n < spec.noisePatches; n++) {
        double r = spec.dpi * rng.between(0.3, 0.7);
        double cx = rng.between(0, w), cy = rng.between(0, h);
        long long want = std::llround(kPatchDensity * M_PI * r * r / ((double)spec.dpi * spec.dpi));
        speckScatter(page, rng, want, [&](int* x, int* y) {
            double a = rng.between(0, 2 * M_PI), d = r * std::sqrt(rng.unit());
            *x = (int)std::floor(cx + d * std::cos(a));
            *y = (int)std::floor(cy + d * std::sin(a));
        });
    }
}
