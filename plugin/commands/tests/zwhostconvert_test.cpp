// Raster to vector conversion through the host program: zwhost runs GCONVRT by script on a
// generated line drawing at 400 dpi, in a millimetre and an inch drawing, in both conversion
// kinds.  The transcript is what the user reads: it must hold the questions and no line of the
// vectoriser's own (a heap address is the sure sign of one); the saved drawing, read with
// ezdxf, must hold the converted geometry.
#include "pagegen.h"
#include "testsupport/pluginhost.h"
#include "testsupport/runcommand.h"
#include "testsupport/testpaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

namespace {

#ifdef ZELRAST_ZWHOST
TEST(ZwhostConvert, TranscriptHoldsNoDiagnosticsAndTheDrawingTheVectors) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string scan = dir.path + "/drawing.tif";
    PgSpec spec;
    spec.kind = PG_KIND_DRAWING;
    spec.columns = 1600;
    spec.rows = 1200;
    spec.dpi = 400;
    spec.seed = 3;
    PgPage page;
    std::string error;
    ASSERT_TRUE(pgMakePage(spec, &page, &error)) << error;
    ASSERT_TRUE(pgWriteTiff(page.image, spec.dpi, scan, &error)) << error;
    int status = -1;
    struct Case {
        const char* name;
        const char* units; // INSUNITS: 4 millimetres, 1 inches
        const char* answers;
    } cases[] = {
        {"cad mm", "4", "\n\n\n\n\n\n\n\n\n\n"},
        {"contour mm", "4", "Contour\n\n\n\n\n\n"},
        {"cad inch", "1", "\n\n\n\n\n\n\n\n\n\n"},
        {"contour inch", "1", "Contour\n\n\n\n\n\n"},
    };
    const std::regex address("0x[0-9a-fA-F]{4,}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dxf = dir.path + "/out.dxf";
        std::remove(dxf.c_str());
        // The window covers the scan in either unit (4 x 3 inches).
        std::ofstream(dir.path + "/run.scr")
            << "setvar CMDDIA 0\nsetvar FILEDIA 0\nsetvar INSUNITS " << c.units << "\nGATTACH\n"
            << scan << "\nGACTIVE\nGCONVRT\n-1,-1\n200,200\n\n"
            << c.answers << "save " << dxf << "\nquit\n";
        std::string out =
            runCommand(std::string(ZELRAST_ZWHOST) + " --support " + ZELRAST_SUPPORT_DIR +
                           " --script " + dir.path + "/run.scr 2>&1",
                       &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("Keep the raster?"), std::string::npos) << out;
        EXPECT_FALSE(std::regex_search(out, address)) << out;
        EXPECT_EQ(out.find("Win64"), std::string::npos) << out;
        EXPECT_EQ(out.find("DBG"), std::string::npos) << out;
        std::string count =
            runCommand("/usr/bin/python3 -c 'import ezdxf, sys\n"
                       "doc = ezdxf.readfile(sys.argv[1])\n"
                       "print(len([e for e in doc.modelspace() if e.dxftype() != \"IMAGE\"]))' '" +
                       dxf + "' 2>&1");
        EXPECT_GT(std::atoi(count.c_str()), 20) << count;
    }
}
#endif

} // namespace
