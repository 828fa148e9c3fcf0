// The fuzz targets of the recognition data files driven by the seeded mutation test: pattern
// files, reference files (and their parameter files), word lists and cost files, grown from
// the test data and small files of every line shape.  The README has a longer run.
#include "ocr_fuzz.h"
#include "ocrtest.h"

#include "testsupport/fuzzdriver.h"

#include <dirent.h>

#include <algorithm>

namespace {

using fuzzdriver::Bytes;

// The test data files whose names begin with the prefix, in name order.
std::vector<Bytes> dataFiles(const std::string& prefix) {
    std::vector<std::string> names;
    const std::string folder = dataPath("");
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<Bytes> out;
    for (const std::string& n : names)
        out.push_back(fuzzdriver::fileBytes(folder + "/" + n));
    return out;
}

struct Case {
    const char* name;
    fuzzdriver::Target target;
    std::vector<Bytes> (*seeds)();
    long runs;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case cases[] = {
    {"patterns", ocrFuzzPatterns,
     [] {
         std::vector<Bytes> seeds = dataFiles("icr-reference.pat");
         if (!seeds.empty()) /* the first records alone */
             seeds.push_back(Bytes(seeds[0].begin(), seeds[0].begin() + long(seeds[0].size() / 2)));
         return seeds;
     },
     1500},
    {"references", ocrFuzzReferences,
     [] {
         std::vector<Bytes> seeds = dataFiles("srf-");
         for (Bytes& b : dataFiles("cfg-"))
             seeds.push_back(std::move(b));
         seeds.push_back(fuzzdriver::bytesOf("0.4\n1.4\n------\n'x'\n: 2\n|*.*\n|.*.\n|*.*\n"));
         return seeds;
     },
     1500},
    {"wordlist", ocrFuzzWordList,
     [] {
         return std::vector<Bytes>{
             fuzzdriver::bytesOf("zeta\n  alpha extra\n\n\t\\d\\d\nbeta\r\nalpha\n \t \n"),
             fuzzdriver::bytesOf("\\a\\d-\\c\nZ\xE9ro\nx\\y\n" + std::string(79, 'q') + "\nmid\n"),
             fuzzdriver::bytesOf(std::string(80, 'b') + "\nword" + std::string(600, ' ') +
                                 "tail\n"),
             // A word that is a line of two dashes, written after another word.
             fuzzdriver::bytesOf("(\n--\nalp\n")};
     },
     3000},
    {"costs", ocrFuzzCosts,
     [] {
         return std::vector<Bytes>{
             fuzzdriver::bytesOf("S(0,Q)=70\nS(l,1)=20\nD(x)=80\nI(x)=80\n"),
             fuzzdriver::bytesOf("S ( A , B ) = 40\nS(\\ ,A)=60\nD(\\ )=100\n"),
             fuzzdriver::bytesOf("S(\xC8,a)=100\nS(ab)==50\n\tS\t(A,\tB)=\t40\n")};
     },
     3000},
};

class OcrFuzz : public testing::TestWithParam<Case> {};

TEST_P(OcrFuzz, MutatedFilesReadOrAreRefused) {
    const Case& c = GetParam();
#ifdef ZELRAST_SANITIZED
    const long runs = c.runs / 3;
#else
    const long runs = c.runs;
#endif
    fuzzdriver::runMutations(c.name, c.target, c.seeds(), runs);
}

INSTANTIATE_TEST_SUITE_P(DataFiles, OcrFuzz, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
