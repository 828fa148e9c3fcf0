/*
 * shxfuzz_test.cpp - the fuzz target of the SHX font code driven by a seeded mutation test:
 * every malformed font as it is, then a fixed number of mutated inputs grown from every test
 * font (bit flips, bytes and 16- or 32-bit fields set to edge values, insertions, deletions,
 * truncation, splices of two fonts).  Each must leave nothing behind and hand the engine only
 * finite numbers; the sanitizer build checks every access.
 *
 * ZELRAST_FUZZ_RUNS sets the mutated inputs per font (default 400), ZELRAST_FUZZ_SEED another
 * sequence, ZELRAST_FUZZ_SAVE a folder where each input is written before it runs
 * ("shx.last"), so that one that brings a crash is kept.
 */
#include "shx_fuzz.h"
#include "shxtest.h"

#include <filesystem>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

long envNumber(const char* name, long fallback) {
    const char* v = getenv(name);
    return v && *v ? strtol(v, nullptr, 0) : fallback;
}

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Every compiled font of a folder, in name order.
std::vector<Bytes> fontsIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".shx") names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    std::vector<Bytes> out;
    for (const std::string& n : names)
        out.push_back(fileBytes(n));
    return out;
}

void mutateOnce(std::mt19937& rng, Bytes& b, const std::vector<Bytes>& seeds) {
    static const uint32_t edges[] = {0,          1,      2,      0x7F,    0x80,       0xFF,
                                     0x7FFF,     0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000,
                                     0xFFFFFFFF, 7,      14,     15};
    auto at = [&]() { return b.empty() ? size_t(0) : size_t(rng() % b.size()); };
    const uint32_t edge = edges[rng() % (sizeof edges / sizeof edges[0])];
    switch (rng() % 8) {
    case 0:
        if (!b.empty()) b[at()] ^= uint8_t(1u << (rng() % 8));
        break;
    case 1:
        if (!b.empty()) b[at()] = uint8_t(edge);
        break;
    case 2: // a 16-bit field: counts, numbers, lengths
        if (b.size() >= 2) {
            const size_t i = at() % (b.size() - 1);
            b[i] = uint8_t(edge), b[i + 1] = uint8_t(edge >> 8);
        }
        break;
    case 3: // a 32-bit field: bigfont offsets, unifont counts
        if (b.size() >= 4) {
            const size_t i = at() % (b.size() - 3);
            for (int k = 0; k < 4; ++k)
                b[i + k] = uint8_t(edge >> (8 * k));
        }
        break;
    case 4:
        b.insert(b.begin() + (long)at(), 1 + rng() % 4, uint8_t(rng()));
        break;
    case 5:
        if (!b.empty()) {
            const size_t i = at(), n = std::min<size_t>(1 + rng() % 8, b.size() - i);
            b.erase(b.begin() + (long)i, b.begin() + (long)(i + n));
        }
        break;
    case 6:
        b.resize(at());
        break;
    default: { // the tail of another font
        const Bytes& other = seeds[rng() % seeds.size()];
        if (other.empty()) break;
        const size_t from = rng() % other.size();
        b.resize(at());
        b.insert(b.end(), other.begin() + (long)from, other.end());
    }
    }
}

void save(const Bytes& b) {
    if (const char* folder = getenv("ZELRAST_FUZZ_SAVE")) {
        std::ofstream out(std::string(folder) + "/shx.last", std::ios::binary);
        out.write((const char*)b.data(), (std::streamsize)b.size());
    }
}

using ShxFuzz = ShxTest;

TEST_F(ShxFuzz, TheMalformedFontsPassTheFuzzEntry) {
    const std::vector<Bytes> malformed = fontsIn(shxFontPath("malformed"));
    ASSERT_GE(malformed.size(), 20u);
    for (const Bytes& b : malformed) {
        save(b);
        EXPECT_EQ(shxFuzzFont(b.data(), b.size()), 0);
        EXPECT_EQ(LLVMFuzzerTestOneInput(b.data(), b.size()), 0);
    }
    EXPECT_EQ(shxFuzzFont(nullptr, 0), 0);
}

TEST_F(ShxFuzz, SeededMutationsOfEveryTestFont) {
    std::vector<Bytes> seeds = fontsIn(shxFontPath(""));
    const std::vector<Bytes> fallback = fontsIn(shxFontPath("fallback"));
    seeds.insert(seeds.end(), fallback.begin(), fallback.end());
    ASSERT_EQ(seeds.size(), 6u); // text, shapes, bigfont, unifont, outline, fallback
    const long runs = envNumber("ZELRAST_FUZZ_RUNS", 400);
    std::mt19937 rng((unsigned)envNumber("ZELRAST_FUZZ_SEED", 73));
    for (size_t s = 0; s < seeds.size(); ++s) {
        for (long run = 0; run < runs; ++run) {
            Bytes b = seeds[s];
            for (uint32_t steps = 1 + rng() % 4; steps > 0; --steps)
                mutateOnce(rng, b, seeds);
            save(b);
            ASSERT_EQ(shxFuzzFont(b.data(), b.size()), 0) << "font " << s << ", run " << run;
        }
    }
}

} // namespace
