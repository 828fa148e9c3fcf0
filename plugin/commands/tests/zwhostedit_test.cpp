// The host program end to end: zwhost runs a script that activates the scan of a drawing,
// moves and rotates windows of it and saves the drawing, which writes the scan back; the
// file, read with libtiff, equals what the same engine operations give on the scan alone.
#include "testsupport/testpaths.h"
#include "editfixture.h"

#include "testsupport/runcommand.h"

#include <fstream>

namespace {

#ifdef ZELRAST_ZWHOST
// Runs the script in the host program on the drawing dxf (the script written into folder); what
// the host printed. Every run must end well with no question left unanswered.
std::string runHostScript(const std::string& folder, const std::string& dxf,
                          const std::wstring& script) {
    std::ofstream(folder + "/run.scr") << narrow(script);
    int status = -1;
    std::string out = runCommand(std::string(ZELRAST_ZWHOST) + " --support " + ZELRAST_SUPPORT_DIR +
                                     " --script " + folder + "/run.scr " + dxf + " 2>&1",
                                 &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("unanswered"), std::string::npos) << out;
    return out;
}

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

    std::string out = runHostScript(support.path, dxf, script);
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;

    Rows reference = moveAndRotateAlone();
    EXPECT_NE(pictureDiff(reference, scan, width), "");
    EXPECT_EQ(pictureDiff(readScan(file), reference, width), "") << out;
}

// GMCOPY and GCOPY of the same window with the same points in a millimetre and an inch drawing
// at 300 dpi: the saved scans (read with libtiff) are equal, and equal the window copied by
// whole pixels from the pixel under the base point to the pixel under the second, although the
// points lie inside pixels and millimetres do not divide into them.
TEST_F(EditSession, ZwhostMultipleCopyLandsWhereCopyDoes) {
    planScan();
    const double dpi = 300;
    for (bool millimetres : {true, false}) {
        SCOPED_TRACE(millimetres ? "millimetres" : "inches");
        const double unit = millimetres ? 25.4 : 1.0;
        // A pixel position (column, row) as a drawing point of the image at the origin.
        auto point = [&](double column, double row) {
            wchar_t text[96];
            swprintf(text, 96, L"%.9g,%.9g\n", column / dpi * unit, (height - row) / dpi * unit);
            return std::wstring(text);
        };
        const std::wstring window = point(20.2, 10.2) + point(80.2, 40.2) + L"\n";
        const std::wstring base = point(10.3, 12.7), second = point(71.9, 49.2);
        auto run = [&](const std::wstring& edit) {
            std::string file = support.path + "/plan.tif";
            writeScan(file, scan, width, float(dpi));
            std::string dxf = support.path + "/plan.dxf";
            EXPECT_TRUE(zwWriteImageDrawing(
                widen(dxf), {{widen(file), ZcGePoint3d(0, 0, 0), dpi, 0}}, millimetres));
            runHostScript(support.path, dxf, L"GACTIVE\n" + edit + L"save\nquit\nNo\n");
            return readScan(file);
        };
        const Rows copied = run(L"GCOPY\n" + window + base + second);
        const Rows multiple = run(L"GMCOPY\n" + window + base + second + L"\n");
        // Rows count from the top: the pixel under (10.3, 12.7) is (10, 12), under the second
        // (71, 49); the window takes the pixel centres inside it, columns 20..79, rows 10..39.
        Rows expected = scan;
        for (int y = 10; y <= 39; y++)
            for (int x = 20; x <= 79; x++)
                if (inkAt(scan, x, y) && x + 61 < width && y + 37 < height)
                    setInk(expected, x + 61, y + 37);
        EXPECT_EQ(pictureDiff(copied, expected, width), "");
        EXPECT_EQ(pictureDiff(multiple, expected, width), "");
    }
}

// GTEXT with the offered height, then GCTEXT over it with the offered height, in a millimetre
// and an inch drawing at 300 dpi with pens of 0.01 inch: the text is as high in both (the new
// drawing's TEXTSIZE is 2.5 millimetres, kept as such in inches, not 2.5 inches), tesseract
// reads what was typed from the saved scan, and the replacement stands where the text it
// replaced stood, as high.
TEST_F(EditSession, ZwhostTextHeightsFollowTheDrawingsUnits) {
    const int w = 900, h = 300;
    const double dpi = 300;
    const Rows blank(h, std::vector<uint8_t>((w + 7) / 8, 0));
    struct Box {
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
    };
    auto boxOf = [&](const Rows& rows) {
        Box b;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (inkAt(rows, x, y))
                    b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y),
                    b.y1 = std::max(b.y1, y);
        return b;
    };
    // What tesseract reads on the page, one line.
    auto tesseract = [](const std::string& path) {
        int status = -1;
        std::string out =
            runCommand("tesseract '" + path + "' stdout --psm 7 2>/dev/null", &status);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    };
    std::vector<int> heights;
    for (bool millimetres : {true, false}) {
        SCOPED_TRACE(millimetres ? "millimetres" : "inches");
        const double unit = millimetres ? 25.4 : 1.0;
        auto point = [&](double column, double row) {
            wchar_t text[96];
            swprintf(text, 96, L"%.9g,%.9g\n", column / dpi * unit, (h - row) / dpi * unit);
            return std::wstring(text);
        };
        std::string file = support.path + "/page.tif";
        auto run = [&](const std::wstring& edit) {
            std::string dxf = support.path + "/page.dxf";
            EXPECT_TRUE(zwWriteImageDrawing(
                widen(dxf), {{widen(file), ZcGePoint3d(0, 0, 0), dpi, 0}}, millimetres));
            std::string out =
                runHostScript(support.path, dxf, L"GACTIVE\n" + edit + L"save\nquit\nNo\n");
            return out;
        };
        // Settings beside the drawing, found before the shipped ones: every pen 0.01 inch.
        {
            std::ifstream in(std::string(ZELRAST_SUPPORT_DIR) + "/zelrast.cfg");
            std::ofstream cfg(support.path + "/zelrast.cfg");
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("LINEWIDTH", 0) == 0 || line.rfind("PEN", 0) == 0)
                    line = line.substr(0, line.find('=')) + "= 0.01";
                cfg << line << "\n";
            }
        }
        writeScan(file, blank, w, float(dpi));
        run(L"GTEXT\n" + point(100, 200) + L"\n\nmtext HELLO\n");
        const Box a = boxOf(readScan(file));
        ASSERT_GE(a.x1, 0);
        // 2.5 mm at 300 dpi is 29.5 pixels, and a stroke of 0.01 inch adds 3; 2.5 inches
        // would be 750.
        EXPECT_NEAR(a.y1 - a.y0 + 1, 29.5 + 3, 2) << a.y0 << ".." << a.y1;
        EXPECT_EQ(tesseract(file), "HELLO");
        heights.push_back(a.y1 - a.y0 + 1);

        run(L"GCTEXT\n" + point(60, 240) + point(800, 240) + point(800, 120) +
            L"\n\nmtext WORLD\n");
        const Box b = boxOf(readScan(file));
        EXPECT_NEAR(b.y1 - b.y0, a.y1 - a.y0, 1) << "at the old text's height";
        EXPECT_NEAR(b.y1, a.y1, 2) << "on the old text's baseline";
        EXPECT_NEAR(b.x0, a.x0, 3) << "from the old text's first glyph";
        EXPECT_EQ(tesseract(file), "WORLD");
    }
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_EQ(heights[0], heights[1]);
}
#endif

} // namespace
