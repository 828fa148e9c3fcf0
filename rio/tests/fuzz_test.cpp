/* The fuzz targets of the file readers driven by a seeded mutation test: every target starts
 * from the malformed corpus and from files our writers make, and runs a bounded number of
 * mutated inputs (bit flips, bytes set to edge values, 16- and 32-bit fields set to edge
 * values, insertions, deletions, repeats, truncation and splices of two seeds).  Each must
 * give well-formed rows and leave nothing behind; the sanitizer build checks every access.
 *
 * ZELRAST_FUZZ_RUNS sets the runs per target (default 3000); ZELRAST_FUZZ_SEED a different
 * sequence; ZELRAST_FUZZ_SAVE names a folder where every input is written just before it runs
 * ("<target>.last"), so that the one that brings a crash is kept.  The README has a longer
 * run and the libFuzzer programs. */
#include "older_fixture.h"
#include "rio_fuzz.h"
#include "rio_testutil.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

/* Targets print as their names in test names and messages. */
void PrintTo(const RioFuzzTarget& t, std::ostream* os) {
    *os << t.name;
}

namespace {

long envNumber(const char* name, long fallback) {
    const char* v = getenv(name);
    return v && *v ? strtol(v, nullptr, 0) : fallback;
}

/* Every corpus file whose name begins with one of the prefixes. */
std::vector<Bytes> corpus(std::initializer_list<const char*> prefixes) {
    std::vector<Bytes> out;
    std::string dir = dataPath("");
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        for (const char* p : prefixes)
            if (strncmp(e->d_name, p, strlen(p)) == 0) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end()); /* the same order everywhere */
    for (const std::string& n : names)
        out.push_back(readDataFile(n.c_str()));
    return out;
}

/* Files our writers make of two small pictures, with resolutions and texts. */
Bytes written(int format, int columns, int rows, unsigned seed,
              const std::function<void(RCB*)>& setup = {}) {
    WorkHeapScope heap;
    Rows r = randomRows(columns, rows, seed);
    FILE* f = tmpfile();
    Stream* s = rioOpenStream(f, "w");
    int status = 0;
    RCB* rcb = rioOpenWrite(s, columns, rows, format, &status, nullptr);
    if (rcb) {
        rioSetXResolution(rcb, 300);
        rioSetYResolution(rcb, 200);
        if (setup) setup(rcb);
        for (const Row& row : r) {
            setRow(rcb, row);
            rioWriteRasterSline(rcb);
            rioSwapRasterSlines(rcb);
        }
        rioClose(rcb);
    }
    rioCloseStream(s);
    Bytes b = fileBytes(f);
    fclose(f);
    return b;
}

std::vector<Bytes> writtenSeeds(std::initializer_list<int> formats) {
    std::vector<Bytes> out;
    for (int format : formats) {
        out.push_back(written(format, 77, 21, unsigned(format)));
        out.push_back(written(format, 1000, 6, unsigned(format) + 50));
    }
    return out;
}

/* A CCITT body behind the target's four control bytes: width, coding flags, refill size. */
Bytes body(int columns, int flags, int chunk, const Bytes& file, bool reversed) {
    Bytes b = {uint8_t(columns >> 8 & 0x1F), uint8_t(columns), uint8_t(flags), uint8_t(chunk)};
    for (size_t i = 128; i < file.size(); ++i) {
        uint8_t v = file[i];
        b.push_back(reversed ? rioReverseByte(v) : v);
    }
    return b;
}

/* The seeds of each target. */
std::vector<Bytes> seedsOf(const std::string& target) {
    std::vector<Bytes> seeds;
    auto add = [&seeds](std::vector<Bytes> more) {
        for (Bytes& b : more)
            if (!b.empty()) seeds.push_back(std::move(b));
    };
    if (target == "tiff") {
        add(corpus({"tiff-"}));
        add(writtenSeeds({RIO_FMT_TIFF, RIO_FMT_TIFF_STRIPS, RIO_FMT_TIFF_RAW, RIO_FMT_TIFF_G3,
                          RIO_FMT_TIFF_TILED}));
        static const char info[] = "Tiff\0Plan\0Sheet\0"
                                   "1\0"
                                   "2";
        char* block = static_cast<char*>(memAlloc(sizeof info));
        memcpy(block, info, sizeof info);
        add({written(RIO_FMT_TIFF, 40, 9, 3, [block](RCB* rcb) {
            rioSetHeaderInfo(rcb, block);
            rioSetHeaderInfoSize(rcb, sizeof info);
        })});
        memFree(block);
    } else if (target == "cals") {
        add(writtenSeeds({RIO_FMT_CALS}));
        add({written(RIO_FMT_CALS, 64, 5, 9, [](RCB* rcb) {
            rioSetSrcdocid(rcb, "DOC 1");
            rioSetNotes(rcb, "notes");
            rioSetCalsLineProgression(rcb, 270);
        })});
    } else if (target == "own") {
        add(corpus({"own-", "runs-"}));
        add(writtenSeeds({RIO_FMT_RNL, RIO_FMT_G3, RIO_FMT_G4, RIO_FMT_RUNS}));
    } else if (target == "rlc") {
        std::vector<Bytes> files = corpus({"rlc-"});
        std::vector<Bytes> more = writtenSeeds({RIO_FMT_RLC, RIO_FMT_OCE, RIO_FMT_GRAPHTEC});
        files.insert(files.end(), more.begin(), more.end());
        /* the target's last byte chooses the format: 7, 18 or 24 */
        for (size_t i = 0; i < files.size(); ++i)
            files[i].push_back(uint8_t(i % 3));
        add(files);
    } else if (target == "pcx") {
        add(corpus({"pcx-"}));
        add(writtenSeeds({RIO_FMT_PCX}));
    } else if (target == "c4") {
        std::vector<Bytes> files = corpus({"c4-", "b4-"});
        std::vector<Bytes> more = writtenSeeds({RIO_FMT_C4, RIO_FMT_B4});
        files.insert(files.end(), more.begin(), more.end());
        /* the target's last byte chooses the format: C4 or B4 */
        for (size_t i = 0; i < files.size(); ++i)
            files[i].push_back(uint8_t(i % 2));
        add(files);
    } else if (target == "mmr") {
        add(corpus({"mmr-"}));
        add(writtenSeeds({RIO_FMT_MMR}));
    } else if (target == "filenet") {
        add(corpus({"img-"}));
        add(writtenSeeds({RIO_FMT_FILENET_TILED}));
        add({older_test::filenetSimple(
            20, 9, 0x21,
            {{1, 2, Bytes(6, 0x5A)},
             {0, 1, {}},
             {2, 2, older_test::g3Rows(older_test::pictureOf(randomRows(20, 2, 3), 20))},
             {6, 4,
              ccitt_test::encodePicture(older_test::pictureOf(randomRows(20, 4, 4), 20), true)}})});
    } else if (target == "di") {
        add(corpus({"di-"}));
        add(writtenSeeds({RIO_FMT_DI}));
    } else if (target == "rawbitmap") {
        add(corpus({"raw-"}));
        Bytes large(869 + 3 * 872, 0x3C);
        large[0] = 0x12;
        large[839] = large[840] = 0xFF;
        add({large});
    } else if (target == "intergraph") {
        add(corpus({"ig-"}));
        add(writtenSeeds({RIO_FMT_INTERGRAPH}));
    } else if (target == "tagged") {
        add(corpus({"tagged-"}));
        const ccitt_test::Picture p = older_test::pictureOf(randomRows(40, 12, 6), 40);
        older_test::TaggedFile t;
        t.columns = 40;
        t.rows = 12;
        t.tileWidth = 16;
        t.tileHeight = 8;
        for (int top : {0, 8})
            for (int left : {0, 16, 32})
                t.tiles.push_back(older_test::g4Tile(p, left, top, 16, top ? 4 : 8));
        t.tiles[4].clear();
        add({older_test::build(t)});
    } else if (target == "ccitt") {
        const Bytes g4 = written(RIO_FMT_G4, 203, 30, 5), g3 = written(RIO_FMT_G3, 203, 30, 6);
        add({body(203, 1, 64, g4, false), body(203, 1, 3, g4, false), body(203, 4, 7, g3, true),
             body(203, 4, 1, g3, true)});
        add(corpus({"own-g3"}));
    }
    return seeds;
}

/* One mutation step. */
void mutateOnce(std::mt19937& rng, Bytes& b, const std::vector<Bytes>& seeds) {
    static const uint32_t edges[] = {0,          1,          2,          0x7F,       0x80,
                                     0xFF,       0x7FFF,     0x8000,     0xFFFF,     0x10000,
                                     0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 128};
    auto at = [&]() { return b.empty() ? size_t(0) : size_t(rng() % b.size()); };
    switch (rng() % 9) {
    case 0:
        if (!b.empty()) b[at()] ^= uint8_t(1u << (rng() % 8));
        break;
    case 1:
        if (!b.empty()) b[at()] = uint8_t(edges[rng() % 15]);
        break;
    case 2:
    case 3: { /* a 16- or 32-bit field, either byte order */
        size_t n = rng() % 2 ? 2 : 4, p = at();
        uint32_t v = edges[rng() % 15];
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

class RioFuzz : public testing::TestWithParam<RioFuzzTarget> {};

TEST_P(RioFuzz, MutatedInputsGiveSoundRowsAndLeaveNothing) {
    const RioFuzzTarget& t = GetParam();
    const std::vector<Bytes> seeds = seedsOf(t.name);
    ASSERT_GE(seeds.size(), 2u) << "seeds missing";
    const long runs = envNumber("ZELRAST_FUZZ_RUNS", 3000);
    const char* save = getenv("ZELRAST_FUZZ_SAVE");
    const std::string savePath = save ? std::string(save) + "/" + t.name + ".last" : "";
    std::mt19937 rng(uint32_t(envNumber("ZELRAST_FUZZ_SEED", 15)) * 1000 + uint32_t(t.name[0]));
    auto run = [&](const Bytes& input, long n) {
        if (save) {
            FILE* f = fopen(savePath.c_str(), "wb");
            if (f) fwrite(input.data(), 1, input.size(), f), fclose(f);
        }
        if (t.run(input.data(), input.size()) == 0) return true;
        std::string where = ::testing::TempDir() + "rio-fuzz-" + t.name + "-" + std::to_string(n);
        if (FILE* f = fopen(where.c_str(), "wb"))
            fwrite(input.data(), 1, input.size(), f), fclose(f);
        ADD_FAILURE() << "input " << n << " failed a check; kept as " << where;
        return false;
    };
    for (size_t i = 0; i < seeds.size(); ++i)
        ASSERT_TRUE(run(seeds[i], -long(i) - 1)) << "an unchanged seed";
    for (long n = 0; n < runs; ++n) {
        Bytes b = seeds[rng() % seeds.size()];
        for (int k = 1 + int(rng() % 4); k > 0; --k)
            mutateOnce(rng, b, seeds);
        if (!run(b, n)) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, RioFuzz,
                         testing::ValuesIn(rioFuzzTargets, rioFuzzTargets + rioFuzzTargetCount),
                         [](const testing::TestParamInfo<RioFuzzTarget>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
