// The host program end to end: zwhost runs a script that activates the scan of a drawing,
// moves and rotates windows of it and saves the drawing, which writes the scan back; the
// file, read with libtiff, equals what the same engine operations give on the scan alone.
#include "testsupport/testpaths.h"
#include "editfixture.h"

#include "testsupport/runcommand.h"

#include <fstream>

namespace {

#ifdef ZELRAST_ZWHOST
TEST_F(EditSession, ZwhostScriptMovesRotatesAndSavesTheScan) {
    planScan();
    std::string file = support.path + "/plan.tif";
    writeScan(file, scan, width, 100);
    std::string dxf = support.path + "/plan.dxf";
    ASSERT_TRUE(
        zwWriteImageDrawing(widen(dxf), {{widen(file), ZcGePoint3d(2, 1, 0), 100, 0}}, false));

    // The drawing points of the script, from the placement as the plug-in reads it.
    ASSERT_TRUE(host->open(widen(dxf)));
    ASSERT_EQ(host->run(L"GACTIVE\n"), 0) << transcript();
    // zwhost starts in dialog mode: the keep question is a box.
    std::wstring script = L"GACTIVE\n" + moveAndRotateScript(L"msgbox no\n") + L"save\nquit\nNo\n";
    host.reset();
    BridgeResetState();
    RasterEditUnload();
    ASSERT_EQ(pictureDiff(readScan(file), scan, width), "");

    std::ofstream(support.path + "/run.scr") << narrow(script);
    int status = -1;
    std::string out = runCommand(std::string(ZELRAST_ZWHOST) + " --support " + ZELRAST_SUPPORT_DIR +
                                     " --script " + support.path + "/run.scr " + dxf + " 2>&1",
                                 &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;
    EXPECT_EQ(out.find("unanswered"), std::string::npos) << out;

    Rows reference = moveAndRotateAlone();
    EXPECT_NE(pictureDiff(reference, scan, width), "");
    EXPECT_EQ(pictureDiff(readScan(file), reference, width), "") << out;
}
#endif

} // namespace
