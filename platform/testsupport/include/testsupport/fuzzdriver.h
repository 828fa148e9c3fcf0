/*
 * fuzzdriver.h - the seeded mutation test that drives a fuzz target from its seed files, shared
 * by the tests of every library that has fuzz targets.
 *
 * Every seed runs unchanged, then a bounded number of mutated inputs (bit flips, bytes set to
 * edge values, 16- and 32-bit fields set to edge values, insertions, deletions, repeats,
 * truncation and splices of two seeds).  A target answers 0 when its own checks held; memory
 * faults are the sanitizers' to find.
 *
 * ZELRAST_FUZZ_RUNS sets the mutated inputs of a run (the caller's default otherwise),
 * ZELRAST_FUZZ_SEED another sequence, ZELRAST_FUZZ_SAVE a folder where each input is written
 * as "<target>.last" just before it runs, so that the one that brings a crash is kept, and
 * ZELRAST_FUZZ_SEEDS a folder where the seeds are written as "<target>-<n>" (the libFuzzer
 * programs' seeds, as many are made by our writers rather than kept as files).
 *
 * Test equipment only (the test targets have this folder on their include path).
 */
#ifndef ZELRAST_TESTSUPPORT_FUZZDRIVER_H
#define ZELRAST_TESTSUPPORT_FUZZDRIVER_H

#include "testsupport/fuzztarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fuzzdriver {

using Bytes = std::vector<uint8_t>;
using Target = FuzzTarget*;

inline long envNumber(const char* name, long fallback) {
    const char* v = getenv(name);
    return v && *v ? strtol(v, nullptr, 0) : fallback;
}

/* The bytes of a file; empty when it cannot be read. */
inline Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

/* One mutation step of b; a splice takes the tail of one of the seeds. */
inline void mutateOnce(std::mt19937& rng, Bytes& b, const std::vector<Bytes>& seeds) {
    static const uint32_t edges[] = {0,          1,          2,          0x7F,       0x80,
                                     0xFF,       0x7FFF,     0x8000,     0xFFFF,     0x10000,
                                     0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 128};
    constexpr size_t edgeCount = sizeof edges / sizeof edges[0];
    auto at = [&]() { return b.empty() ? size_t(0) : size_t(rng() % b.size()); };
    switch (rng() % 9) {
    case 0:
        if (!b.empty()) b[at()] ^= uint8_t(1u << (rng() % 8));
        break;
    case 1:
        if (!b.empty()) b[at()] = uint8_t(edges[rng() % edgeCount]);
        break;
    case 2:
    case 3: { /* a 16- or 32-bit field, either byte order */
        size_t n = rng() % 2 ? 2 : 4, p = at();
        uint32_t v = edges[rng() % edgeCount];
        bool big = rng() % 2;
        for (size_t k = 0; k < n && p + k < b.size(); ++k)
            b[p + k] = uint8_t(v >> (8 * (big ? n - 1 - k : k)));
        break;
    }
    case 4: { /* insert random bytes */
        size_t p = at(), n = 1 + rng() % 16;
        Bytes ins(n);
        for (uint8_t& v : ins)
            v = uint8_t(rng());
        b.insert(b.begin() + long(std::min(p, b.size())), ins.begin(), ins.end());
        break;
    }
    case 5: { /* delete a span */
        if (b.empty()) break;
        size_t p = at(), n = std::min(b.size() - p, size_t(1 + rng() % 64));
        b.erase(b.begin() + long(p), b.begin() + long(p + n));
        break;
    }
    case 6: { /* repeat a span */
        if (b.empty()) break;
        size_t p = at(), n = std::min(b.size() - p, size_t(1 + rng() % 32));
        Bytes span(b.begin() + long(p), b.begin() + long(p + n));
        b.insert(b.begin() + long(p), span.begin(), span.end());
        break;
    }
    case 7: /* truncate */
        b.resize(at());
        break;
    case 8: { /* splice: the tail of another seed from here on */
        const Bytes& o = seeds[rng() % seeds.size()];
        size_t p = at();
        if (o.size() > p) {
            b.resize(p);
            b.insert(b.end(), o.begin() + long(p), o.end());
        }
        break;
    }
    }
}

/* Runs the target over every seed unchanged, then over defaultRuns mutated inputs (or
 * ZELRAST_FUZZ_RUNS); each of one to four steps.  An input the target fails is kept in the
 * test's temporary folder and named in the failure, and the run stops there.  The sequence
 * is fixed by ZELRAST_FUZZ_SEED (default 15) and the name's first letter. */
inline void runMutations(const std::string& name, Target target, const std::vector<Bytes>& seeds,
                         long defaultRuns) {
    ASSERT_GE(seeds.size(), 2u) << name << ": seeds missing";
    const long runs = envNumber("ZELRAST_FUZZ_RUNS", defaultRuns);
    const char* save = getenv("ZELRAST_FUZZ_SAVE");
    const std::string savePath = save ? std::string(save) + "/" + name + ".last" : "";
    std::mt19937 rng(uint32_t(envNumber("ZELRAST_FUZZ_SEED", 15)) * 1000 + uint32_t(name[0]));
    auto keep = [](const std::string& path, const Bytes& input) {
        if (FILE* f = fopen(path.c_str(), "wb")) {
            if (!input.empty()) fwrite(input.data(), 1, input.size(), f);
            fclose(f);
        }
    };
    auto run = [&](const Bytes& input, long n) {
        if (save) keep(savePath, input);
        if (target(input.data(), input.size()) == 0) return true;
        std::string where = ::testing::TempDir() + "fuzz-" + name + "-" + std::to_string(n);
        keep(where, input);
        ADD_FAILURE() << name << ": input " << n << " failed a check; kept as " << where;
        return false;
    };
    if (const char* out = getenv("ZELRAST_FUZZ_SEEDS"))
        for (size_t i = 0; i < seeds.size(); ++i)
            keep(std::string(out) + "/" + name + "-" + std::to_string(i), seeds[i]);
    for (size_t i = 0; i < seeds.size(); ++i)
        ASSERT_TRUE(run(seeds[i], -long(i) - 1)) << "an unchanged seed";
    for (long n = 0; n < runs; ++n) {
        Bytes b = seeds[rng() % seeds.size()];
        for (int k = 1 + int(rng() % 4); k > 0; --k)
            mutateOnce(rng, b, seeds);
        if (!run(b, n)) break;
    }
}

} // namespace fuzzdriver

#endif
