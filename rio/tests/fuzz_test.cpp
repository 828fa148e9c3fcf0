/* The fuzz targets of the file readers driven by the shared seeded mutation test
 * (testsupport/fuzzdriver.h, which names its variables): every target starts from the
 * malformed corpus and from files our writers make, and runs 3000 mutated inputs.  Each must
 * give well-formed rows and leave nothing behind; the sanitizer build checks every access.
 * The README has a longer run and the libFuzzer programs. */
#include "older_fixture.h"
#include "rio_fuzz.h"
#include "rio_testutil.h"
#include "testsupport/fuzzdriver.h"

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

class RioFuzz : public testing::TestWithParam<RioFuzzTarget> {};

TEST_P(RioFuzz, MutatedInputsGiveSoundRowsAndLeaveNothing) {
    const RioFuzzTarget& t = GetParam();
    fuzzdriver::runMutations(t.name, t.run, seedsOf(t.name), 3000);
}

INSTANTIATE_TEST_SUITE_P(Targets, RioFuzz,
                         testing::ValuesIn(rioFuzzTargets, rioFuzzTargets + rioFuzzTargetCount),
                         [](const testing::TestParamInfo<RioFuzzTarget>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
