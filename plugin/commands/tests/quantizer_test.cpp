// The octree quantiser on colour streams: the leaf bound after every insertion, merged
// palettes against hand-worked means, tree order against an independent key, leaves shared
// below the tree's depth, the depth cap, node allocation failures and sums past 32 bits.
#include "commands/quantizer.h"

#include "heap/privheap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <vector>

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

PaletteEntry bgra(Rgba c) {
    return PaletteEntry{c.b, c.g, c.r, c.a};
}

// The leaves in tree order with their pixel counts.
struct Leaves {
    std::vector<PaletteEntry> entries;
    std::vector<uint64_t> counts;
    bool operator==(const Leaves&) const = default;
};

Leaves leavesOf(const CQuantizer& q) {
    Leaves l;
    l.entries.resize(q.LeafCount() + 1);
    l.counts.resize(q.LeafCount() + 1);
    uint32_t n = 0;
    CQuantizer::CollectLeaves(q.Tree(), l.entries.data(), n, l.counts.data());
    EXPECT_EQ(n, q.LeafCount());
    l.entries.resize(n);
    l.counts.resize(n);
    return l;
}

// A colour's place in tree order at full depth: the branch indices of levels 0..7 as octal
// digits, most significant first.
uint32_t treeKey(Rgba c) {
    uint32_t key = 0;
    for (int bit = 7; bit >= 0; bit--)
        key = key * 8 + (((c.r >> bit) & 1u) << 2 | ((c.g >> bit) & 1u) << 1 | ((c.b >> bit) & 1u));
    return key;
}

std::vector<Rgba> randomColours(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Rgba> out(n);
    for (Rgba& c : out)
        c = Rgba{(uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng()};
    return out;
}

TEST(Quantizer, SeventeenColoursForTwoFoldIntoSixteenLeavesAndTwoWeightedHalves) {
    // Sixteen reds that part in the top four bits, then a colour that parts from the first
    // only in the last bit: folding runs up the level-7 list from its newest node until the
    // node holding both has been folded.
    CQuantizer q(2, 8);
    EXPECT_EQ(q.MaxColors(), 16u);
    std::vector<Rgba> stream;
    for (int i = 0; i < 16; i++)
        stream.push_back(Rgba{(uint8_t)(16 * i), 0, 0, 255});
    stream.push_back(Rgba{0, 0, 1, 255});
    for (const Rgba& c : stream) {
        q.InsertColor(c.r, c.g, c.b, c.a);
        EXPECT_LE(q.LeafCount(), 16u);
    }
    Leaves l = leavesOf(q);
    ASSERT_EQ(l.entries.size(), 16u);
    EXPECT_EQ(l.entries[0], (PaletteEntry{0, 0, 0, 255})); // (0,0,0) and (0,0,1): blue 1/2
    EXPECT_EQ(l.counts[0], 2u);
    for (int i = 1; i < 16; i++) {
        EXPECT_EQ(l.entries[i], (PaletteEntry{0, 0, (uint8_t)(16 * i), 255}));
        EXPECT_EQ(l.counts[i], 1u);
    }
    std::array<PaletteEntry, 16> out;
    out.fill(PaletteEntry{9, 9, 9, 9});
    EXPECT_EQ(q.BuildPalette(out.data()), 2u);
    // Leaves 0..7: red (0 x 2 + 16 + 32 + ... + 112) / 9; leaves 8..15: (128 + ... + 240) / 8.
    EXPECT_EQ(out[0], (PaletteEntry{0, 0, 49, 255}));
    EXPECT_EQ(out[1], (PaletteEntry{0, 0, 184, 255}));
    EXPECT_EQ(out[2], (PaletteEntry{9, 9, 9, 9}));
}

TEST(Quantizer, LongStreamsKeepTheLeafBoundAndEveryPixel) {
    const uint32_t wanted[] = {0, 1, 2, 5, 15, 16, 17, 64, 256};
    std::vector<Rgba> stream = randomColours(3000, 7);
    for (uint32_t w : wanted) {
        SCOPED_TRACE(w);
        CQuantizer q(w, 8);
        uint32_t bound = std::max(w, 16u);
        for (const Rgba& c : stream) {
            q.InsertColor(c.r, c.g, c.b, c.a);
            ASSERT_LE(q.LeafCount(), bound);
        }
        Leaves l = leavesOf(q);
        uint64_t pixels = 0;
        for (uint64_t n : l.counts)
            pixels += n;
        EXPECT_EQ(pixels, stream.size());

        // Below 16 wanted colours, group j is leaves [j n / w, (j + 1) n / w), weighted.
        std::vector<PaletteEntry> out(std::max(w, 16u));
        uint32_t written = q.BuildPalette(out.data());
        uint32_t n = (uint32_t)l.entries.size();
        if (w >= 16) {
            ASSERT_EQ(written, n);
            EXPECT_TRUE(std::equal(l.entries.begin(), l.entries.end(), out.begin()));
            continue;
        }
        ASSERT_EQ(written, w);
        for (uint32_t j = 0; j < w; j++) {
            uint64_t sum[4] = {}, count = 0;
            for (uint32_t i = j * n / w; i < (j + 1) * n / w; i++) {
                const PaletteEntry& e = l.entries[i];
                sum[0] += e.blue * l.counts[i], sum[1] += e.green * l.counts[i];
                sum[2] += e.red * l.counts[i], sum[3] += e.alpha * l.counts[i];
                count += l.counts[i];
            }
            EXPECT_EQ(out[j], (PaletteEntry{(uint8_t)(sum[0] / count), (uint8_t)(sum[1] / count),
                                            (uint8_t)(sum[2] / count), (uint8_t)(sum[3] / count)}));
        }
    }
}

TEST(Quantizer, FewerLeavesThanWantedWriteTheLeavesAndLeaveTheRestAlone) {
    CQuantizer q(4, 8);
    const Rgba colours[] = {{200, 10, 10, 255}, {10, 200, 10, 128}, {10, 10, 200, 0}};
    for (int repeat = 0; repeat < 3; repeat++)
        for (const Rgba& c : colours)
            q.InsertColor(c.r, c.g, c.b, c.a);
    std::array<PaletteEntry, 16> out;
    out.fill(PaletteEntry{1, 2, 3, 4});
    EXPECT_EQ(q.BuildPalette(out.data()), 3u);
    // Tree order: blue-high (0 0 1), green-high (0 1 0), red-high (1 0 0).
    EXPECT_EQ(out[0], bgra(colours[2]));
    EXPECT_EQ(out[1], bgra(colours[1]));
    EXPECT_EQ(out[2], bgra(colours[0]));
    for (size_t i = 3; i < out.size(); i++)
        EXPECT_EQ(out[i], (PaletteEntry{1, 2, 3, 4})) << i;

    CQuantizer empty(4, 8);
    EXPECT_EQ(empty.BuildPalette(out.data()), 0u);
    EXPECT_EQ(out[0], bgra(colours[2]));
}

TEST(Quantizer, TwoHundredColoursForTwoHundredFiftySixNeverMergeAndListInTreeOrder) {
    std::vector<Rgba> distinct;
    std::set<uint32_t> seen;
    for (const Rgba& c : randomColours(400, 11))
        if (distinct.size() < 200 && seen.insert(treeKey(c)).second) distinct.push_back(c);
    ASSERT_EQ(distinct.size(), 200u);
    CQuantizer q(256, 8);
    uint32_t leaves = 0;
    for (int round = 0; round < 2; round++)
        for (const Rgba& c : distinct) {
            q.InsertColor(c.r, c.g, c.b, c.a);
            leaves = std::min<uint32_t>(leaves + (round == 0), 200);
            ASSERT_EQ(q.LeafCount(), leaves); // a new colour, a new leaf: nothing folded
        }
    std::sort(distinct.begin(), distinct.end(),
              [](Rgba x, Rgba y) { return treeKey(x) < treeKey(y); });
    std::vector<PaletteEntry> out(256);
    ASSERT_EQ(q.BuildPalette(out.data()), 200u);
    for (size_t i = 0; i < 200; i++)
        EXPECT_EQ(out[i], bgra(distinct[i])) << i;
}

TEST(Quantizer, DepthDecidesWhichColoursShareALeaf) {
    struct Case {
        const char* name;
        uint32_t bits, depth;
        Rgba a, b;
        std::vector<PaletteEntry> palette;
    };
    const Case cases[] = {
        // 67/70, 130/135 and 9/14 agree in their top five bits.
        {"apart only below depth 5",
         5,
         5,
         {67, 130, 9, 255},
         {70, 135, 14, 101},
         {{11, 132, 68, 178}}},
        {"depth 10 is depth 8",
         10,
         8,
         {0, 0, 0, 255},
         {0, 0, 1, 255},
         {{0, 0, 0, 255}, {1, 0, 0, 255}}},
        {"depth 0 is one leaf", 0, 0, {0, 0, 0, 0}, {255, 255, 255, 255}, {{127, 127, 127, 127}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQuantizer q(256, c.bits);
        EXPECT_EQ(q.ColorBits(), c.depth);
        q.InsertColor(c.a.r, c.a.g, c.a.b, c.a.a);
        q.InsertColor(c.b.r, c.b.g, c.b.b, c.b.a);
        std::vector<PaletteEntry> out(256);
        out.resize(q.BuildPalette(out.data()));
        EXPECT_EQ(out, c.palette);
    }
}

TEST(Quantizer, SumsOfALeafGoPastThirtyTwoBits) {
    // 2^32 / 255 whites overflow a 32-bit sum; depth 0 keeps the stream cheap.
    CQuantizer q(1, 0);
    const uint32_t pixels = 16843010;
    for (uint32_t i = 0; i < pixels; i++)
        q.InsertColor(255, 255, 255, 255);
    PaletteEntry out[16];
    ASSERT_EQ(q.BuildPalette(out), 1u);
    EXPECT_EQ(out[0], (PaletteEntry{255, 255, 255, 255}));
}

TEST(Quantizer, ANodeThatCannotBeHadThrowsFourteenAndLeavesTheTreeAsItWas) {
    // A fresh tree needs nine nodes for its first colour; a colour parting below level 3 needs
    // five more.  Every one of them is failed in turn.
    struct Step {
        Rgba colour;
        int nodes;
    };
    const Step steps[] = {{{0, 0, 0, 255}, 9}, {{16, 0, 0, 255}, 5}, {{0, 0, 1, 255}, 1}};
    CQuantizer q(256, 8);
    long before = heapLiveBlocks(heapProcess());
    for (const Step& s : steps) {
        for (int failAt = 1; failAt <= s.nodes; failAt++) {
            SCOPED_TRACE(failAt);
            Leaves was = leavesOf(q);
            heapFailAfter(failAt);
            int thrown = 0;
            try {
                q.InsertColor(s.colour.r, s.colour.g, s.colour.b, s.colour.a);
            } catch (int code) {
                thrown = code;
            }
            heapFailAfter(0);
            EXPECT_EQ(thrown, 14);
            EXPECT_EQ(leavesOf(q), was);
        }
        heapFailAfter(s.nodes + 1);
        q.InsertColor(s.colour.r, s.colour.g, s.colour.b, s.colour.a);
        heapFailAfter(0);
    }
    EXPECT_EQ(q.LeafCount(), 3u);
    EXPECT_EQ(heapLiveBlocks(heapProcess()) - before, 9 + 5 + 1);
    Leaves l = leavesOf(q);
    EXPECT_EQ(l.counts, (std::vector<uint64_t>{1, 1, 1}));
}

} // namespace
