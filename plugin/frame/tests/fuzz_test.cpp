// The fuzz targets of the configuration file and the prompt tables driven by the seeded
// mutation test: the shipped configuration, one in millimetres with comments and bad lines,
// and the built prompt tables.  The README has a longer run.
#include "frame_fuzz.h"
#include "frametest.h"

#include "testsupport/fuzzdriver.h"

namespace {

using fuzzdriver::Bytes;
using fuzzdriver::bytesOf;

TEST(FrameFuzz, MutatedConfigurationFilesAreRead) {
    FrameResetState();
    const std::vector<Bytes> seeds = {
        fuzzdriver::fileBytes(supportFile("zelrast.cfg")),
        bytesOf("rem in millimetres\nMETRICSCALE = 25.4\nLINEWIDTH1 = 0.35\nPEN9=\n"
                "SHEETSIZE = 420 x 297\nNOSUCHKEY = 1\n = 3\nSCALE = -1e999\r\nPIXELLIMIT = nan\n"
                "METRICSCALE = 1e308\nSCALE = 1e999\n"),
        // An extension name of the longest length taken.
        bytesOf("OPENEXTENSIONS = abcdefghijklmnopqrstu, tif\n"),
    };
#ifdef ZELRAST_SANITIZED
    const long runs = 600;
#else
    const long runs = 1500;
#endif
    fuzzdriver::runMutations("config", frameFuzzConfig, seeds, runs);
    FrameResetState();
}

TEST(FrameFuzz, MutatedPromptTablesLoadOrAreRefused) {
    const Bytes main = fuzzdriver::fileBytes(supportFile("kova.pmt"));
    const std::vector<Bytes> seeds = {
        fuzzdriver::fileBytes(supportFile("kovadlg.pmt")),
        Bytes(main.begin(), main.begin() + long(std::min<size_t>(main.size(), 3000))),
    };
#ifdef ZELRAST_SANITIZED
    const long runs = 250;
#else
    const long runs = 1000;
#endif
    fuzzdriver::runMutations("prompts", frameFuzzPrompts, seeds, runs);
}

} // namespace
