/*
 * noise_test.cpp - the noise layer against its truth: components counted on the layer alone
 * equal the recorded specks, size by size and box by box; every speck is isolated from all
 * other ink; noise changes nothing else on the page; patches are as dense as a noise finder
 * needs.
 */
#include "pagegen_testutil.h"

#include <algorithm>
#include <tuple>

namespace {

struct Component {
    PgBox box;
    int size = 0;
    bool operator<(const Component& o) const {
        return std::tie(box.y0, box.x0, box.y1, box.x1, size) <
               std::tie(o.box.y0, o.box.x0, o.box.y1, o.box.x1, o.size);
    }
    bool operator==(const Component& o) const { return !(*this < o) && !(o < *this); }
};

/* The 8-connected components of the page, by flood fill over a flat copy. */
std::vector<Component> components(const PackedPage& p) {
    std::vector<uint8_t> seen((size_t)p.columns * p.rows, 0);
    std::vector<Component> out;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < p.rows; y++)
        for (int x = 0; x < p.columns; x++) {
            if (!p.pixel(x, y) || seen[(size_t)y * p.columns + x]) continue;
            Component c;
            c.box = {x, y, x, y};
            seen[(size_t)y * p.columns + x] = 1;
            stack.push_back({x, y});
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                c.size++;
                c.box.x0 = std::min(c.box.x0, cx);
                c.box.x1 = std::max(c.box.x1, cx);
                c.box.y0 = std::min(c.box.y0, cy);
                c.box.y1 = std::max(c.box.y1, cy);
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= p.columns || ny >= p.rows) continue;
                        size_t i = (size_t)ny * p.columns + nx;
                        if (seen[i] || !p.pixel(nx, ny)) continue;
                        seen[i] = 1;
                        stack.push_back({nx, ny});
                    }
            }
            out.push_back(c);
        }
    std::sort(out.begin(), out.end());
    return out;
}

/* Black pixels of the image, not the speck's own, within two pixels of one of the speck's
 * pixels (the speck in the box on the noise layer); -1 when the ring leaves the page. */
int inkNear(const PackedPage& image, const PackedPage& noise, const PgBox& b) {
    std::vector<std::pair<int, int>> own;
    for (int y = b.y0; y <= b.y1; y++)
        for (int x = b.x0; x <= b.x1; x++)
            if (noise.pixel(x, y)) own.push_back({x, y});
    int n = 0;
    for (int y = b.y0 - 2; y <= b.y1 + 2; y++)
        for (int x = b.x0 - 2; x <= b.x1 + 2; x++) {
            if (x < 0 || y < 0 || x >= image.columns || y >= image.rows) return -1;
            if (!image.pixel(x, y) ||
                (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1 && noise.pixel(x, y)))
                continue;
            for (auto [ox, oy] : own)
                if (std::abs(ox - x) <= 2 && std::abs(oy - y) <= 2) {
                    n++;
                    break;
                }
        }
    return n;
}

class PagegenNoiseTruth : public ScratchTest {};

/* Salt noise and patches over a drawing and over a text page, the truth read back from its
 * file: counting components on the noise layer alone gives the recorded specks exactly, and
 * no other ink comes within two pixels of any of them. */
TEST_F(PagegenNoiseTruth, SpecksAreCountedAndIsolated) {
    for (int kind : {PG_KIND_DRAWING, PG_KIND_TEXT}) {
        SCOPED_TRACE(pgKindName(kind));
        PgSpec spec;
        spec.kind = kind;
        spec.dpi = 200;
        spec.angle = -2.5;
        spec.seed = 3;
        spec.speckDensity = PG_SALT_DENSITY;
        spec.noisePatches = 2;
        PgPage page;
        std::string err;
        ASSERT_TRUE(pgMakePage(spec, &page, &err)) << err;
        ASSERT_TRUE(pgWriteTruth(page.truth, path("t.txt"), &err)) << err;
        PgTruth truth;
        ASSERT_TRUE(pgReadTruth(path("t.txt"), &truth, &err)) << err;

        const PackedPage& noise = page.layers[PG_LAYER_NOISE];
        std::vector<Component> found = components(noise);
        ASSERT_GT(truth.specks.size(), 200u);
        EXPECT_EQ(found.size(), truth.specks.size());
        long long bySize[5] = {0, 0, 0, 0, 0}, sum = 0;
        std::vector<Component> recorded;
        for (const PgSpeck& s : truth.specks) {
            ASSERT_GE(s.size, 1);
            ASSERT_LE(s.size, 4);
            bySize[s.size]++;
            sum += s.size;
            recorded.push_back({s.box, s.size});
        }
        std::sort(recorded.begin(), recorded.end());
        EXPECT_TRUE(found == recorded);
        for (int k = 1; k <= 4; k++) {
            EXPECT_EQ(truth.specksBySize[k], bySize[k]) << "size " << k;
            EXPECT_GT(bySize[k], 0) << "size " << k;
        }
        EXPECT_EQ(truth.layerPixels[PG_LAYER_NOISE], sum);
        for (const Component& c : found)
            EXPECT_EQ(inkNear(page.image, noise, c.box), 0);
    }
}

/* The same seed with and without noise draws the same text and line work, so the page
 * without noise is the exact answer a cleaner is scored against. */
TEST(PagegenNoise, NoiseLeavesTheOtherLayersAlone) {
    PgSpec clean;
    clean.kind = PG_KIND_DRAWING;
    clean.dpi = 200;
    clean.angle = 1;
    PgSpec noisy = clean;
    noisy.speckDensity = 20;
    noisy.noisePatches = 3;
    PgPage a, b;
    std::string err;
    ASSERT_TRUE(pgMakePage(clean, &a, &err)) << err;
    ASSERT_TRUE(pgMakePage(noisy, &b, &err)) << err;
    EXPECT_EQ(a.layers[PG_LAYER_TEXT].bits, b.layers[PG_LAYER_TEXT].bits);
    EXPECT_EQ(a.layers[PG_LAYER_LINES].bits, b.layers[PG_LAYER_LINES].bits);
    EXPECT_EQ(countBlack(a.layers[PG_LAYER_NOISE]), 0);
    EXPECT_EQ(a.truth.inkPixels + b.truth.layerPixels[PG_LAYER_NOISE], b.truth.inkPixels);
}

/* A noisy patch on a blank page fills cells a fifth of an inch wide with thirty specks or
 * more, as a noise finder's seed cells need. */
TEST(PagegenNoise, PatchesAreDense) {
    PgSpec spec;
    spec.columns = 600;
    spec.rows = 600;
    spec.dpi = 300;
    spec.noisePatches = 1;
    spec.lines = {" "};
    PgPage page;
    std::string err;
    ASSERT_TRUE(pgMakePage(spec, &page, &err)) << err;
    EXPECT_EQ(page.truth.layerPixels[PG_LAYER_TEXT], 0);
    int cell = spec.dpi / 5, most = 0;
    std::vector<int> count((size_t)(spec.columns / cell + 1) * (spec.rows / cell + 1), 0);
    for (const PgSpeck& s : page.truth.specks)
        most = std::max(
            most, ++count[(size_t)(s.box.y0 / cell) * (spec.columns / cell + 1) + s.box.x0 / cell]);
    EXPECT_GE(most, 30);
}

} // namespace
