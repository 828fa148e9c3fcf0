// GARRAY through the stand-in host with the real engine: per path a table of scripted
// answers with the handle fields the engine's trace journal shows, the colour library's
// array dialog answered by script lines, and arrays compared pixel for pixel with the same
// arrays made through RasterEdit alone.
#include "testsupport/testpaths.h"
#include "commands/editcommands.h"
#include "commands/promptids.h"

#include "editfixture.h"
#include "testsupport/runcommand.h"
#include "zelcolor24.h"
#include "zwwin.h"

#include <cmath>
#include <fstream>

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180;

using Ops = std::vector<std::string>;

// Scattered ink in the top-left corner of a larger page, so that copies land on paper.
Rows corner(int width, int height) {
    Rows rows(height, std::vector<uint8_t>((width + 7) / 8, 0));
    for (int y = 2; y < 14; y++)
        for (int x = 2; x < 16; x++)
            if ((x * 5 + y * 3) % 7 < 2 || x == 2 || y == 13) setInk(rows, x, y);
    return rows;
}

class ArrayCommands : public EditSession {
  protected:
    void SetUp() override {
        EditSession::SetUp();
        RememberedAnswers().edit = EditCommandsState();
        activate(corner(120, 90), 120);
        ZelColorClearRecords();
    }
    // A length of pixels as typed in drawing units.
    static std::wstring length(double pixels) {
        wchar_t text[64];
        swprintf(text, 64, L"%.9g", PixelToUcsLength(pixels));
        return text;
    }
    // The selection of the corner, ended with Enter.
    std::wstring selection() { return window(0, 0, 20, 20); }
    std::string said() const { return transcript(); }
    // The last engine operations of the body, the array's among them.
    bool did(const std::string& op) const {
        Ops ops = operations();
        return std::find(ops.begin(), ops.end(), op) != ops.end();
    }
};

/* ---- the command line ---- */

// Rows, columns and spacings: a cell by two corners and the same cell typed (row spacing
// first) give the same translation; one row or one column asks only its own spacing; one
// row and one column is refused.
TEST_F(ArrayCommands, RectangularArraysAtTheCommandLine) {
    const std::wstring cellByCorners = at(10, 20) + L"\n" + at(40, 35) + L"\n";
    const std::wstring cellTyped = length(-15) + L"\n" + length(30) + L"\n";
    struct Case {
        const char* name;
        std::wstring answers; // after the selection
        int result;
        int columns, rows;
        double xtran, ytran;
    } cases[] = {
        {"two corners", L"\n3\n2\n" + cellByCorners, 1, 2, 3, 30, 15},
        {"typed, row spacing first", L"R\n3\n2\n" + cellTyped, 1, 2, 3, 30, 15},
        {"one row", L"\n1\n4\n" + length(25) + L"\n", 1, 4, 1, 25, 0},
        {"one column", L"\n4\n\n" + length(12) + L"\n", 1, 1, 4, 0, -12},
        {"one row and one column", L"\n\n\n", 0, 0, 0, 0, 0},
        {"cancelled at the type", L"^C\n", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(ROW_GARRAY, selection() + c.answers), c.result) << said();
        EXPECT_EQ(drainAnswers(), 0);
        journal();
        EXPECT_EQ(did("REDIT_RECT_ARRAY"), c.result == 1) << said();
        EXPECT_EQ(did("REDIT_CANCEL"), c.result == 0);
        EXPECT_EQ(said().find(narrow(GetPrompt(kPromptArrayOneItem))) != std::string::npos,
                  std::string(c.name) == "one row and one column");
        if (c.result) {
            EXPECT_EQ(number("REDIT_RECT_ARRAY_NCOLS(aHandleRectArray)"), c.columns);
            EXPECT_EQ(number("REDIT_RECT_ARRAY_NROWS(aHandleRectArray)"), c.rows);
            EXPECT_NEAR(number("REDIT_RECT_ARRAY_XTRAN(aHandleRectArray)"), c.xtran, 1e-6);
            EXPECT_NEAR(number("REDIT_RECT_ARRAY_YTRAN(aHandleRectArray)"), c.ytran, 1e-6);
        }
        EXPECT_EQ(RememberedAnswers().edit.lastArrayType, 0);
    }
}

// Polar arrays: the angle between items from the count and the angle to fill, or the count
// from the angle to fill and the angle between items; the rotate question and its reference
// point.  A polar array made becomes the type proposed next.
TEST_F(ArrayCommands, PolarArraysAtTheCommandLine) {
    const std::wstring centre = at(60, 45) + L"\n";
    struct Case {
        const char* name;
        std::wstring answers; // after the centre
        int result;
        int items;
        double degrees;
        int rotate;
    } cases[] = {
        {"four over a turn", L"4\n\n\n", 1, 4, 90, 1},
        {"four over 180", L"4\n180\nYes\n", 1, 4, 60, 1},
        {"four over -180", L"4\n-180\n\n", 1, 4, -60, 1},
        {"360 by 90", L"\n\n90\n\n", 1, 4, 90, 1},
        {"180 by 90", L"\n180\n90\n\n", 1, 3, 90, 1},
        {"-180 by 90", L"\n-180\n90\n\n", 1, 3, -90, 1},
        {"100 by 30", L"\n100\n30\n\n", 1, 3, 30, 1},
        {"three, no angle to fill", L"3\n0\n45\n\n", 1, 3, 45, 1},
        {"not rotated", L"4\n\nNo\n" + at(8, 8) + L"\n", 1, 4, 90, 0},
        {"one item over 180", L"1\n180\n", 0, 0, 0, 0},
        {"no angle between items", L"\n180\n\n", 0, 0, 0, 0},
        {"cancelled at the rotate question", L"4\n\n^C\n", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RememberedAnswers().edit.lastArrayType = 0;
        EXPECT_EQ(run(ROW_GARRAY, selection() + L"P\n" + centre + c.answers), c.result) << said();
        EXPECT_EQ(drainAnswers(), 0);
        journal();
        EXPECT_EQ(did("REDIT_POLAR_ARRAY"), c.result == 1) << said();
        EXPECT_EQ(RememberedAnswers().edit.lastArrayType, c.result);
        if (!c.result) continue;
        EXPECT_EQ(number("REDIT_POLAR_ARRAY_NITEMS(aHandlePolarArray)"), c.items);
        EXPECT_NEAR(number("REDIT_POLAR_ARRAY_ANGLE(aHandlePolarArray)"), c.degrees * kDegree,
                    1e-6);
        EXPECT_EQ(number("REDIT_POLAR_ARRAY_ROTATE(aHandlePolarArray)"), c.rotate);
        EXPECT_EQ(point("aHandlePolarArray", "REDIT_POLAR_ARRAY_BASE_POINT"),
                  "60.000000,45.000000");
        EXPECT_EQ(point("aHandlePolarArray", "REDIT_POLAR_ARRAY_DATA_POINT"),
                  c.rotate ? "0.000000,0.000000" : "8.000000,8.000000");
    }
    // The type question proposes the type made last.
    EXPECT_EQ(run(ROW_GARRAY, selection() + L"P\n" + centre + L"4\n\n\n"), 1) << said();
    EXPECT_EQ(run(ROW_GARRAY, selection() + L"^C\n"), 0);
    wchar_t question[256];
    zwSnwprintf(question, 256, GetPrompt(kPromptArrayTypeQuestion),
                GetPrompt(kPromptArrayPolarName));
    EXPECT_NE(said().find(narrow(question)), std::string::npos) << said();
}

/* ---- the dialog ---- */

// The array dialog: its first-use values, the spacing shown in the drawing (stored as column
// and row spacing as at the command line), the dialog's values kept for next time, a
// cancelled dialog's error text, a polar array of one item over part of a turn refused.  The
// command line's last type does not change.
TEST_F(ArrayCommands, TheArrayDialog) {
    useDialogs(true);
    const std::wstring cell = at(10, 20) + L"\n" + at(40, 35) + L"\n";
    struct Case {
        const char* name;
        std::wstring answers; // after the selection
        int result;
        const char* op;
        const char* says;
    } cases[] = {
        {"first use", L"array ok\n", 1, "REDIT_RECT_ARRAY", nullptr},
        {"spacing shown in the drawing", L"array rows 2 columns 5 measure\n" + cell + L"array ok\n",
         1, "REDIT_RECT_ARRAY", nullptr},
        {"cancelled with an error", L"array cancel error 2\n", 0, nullptr,
         "No such file or directory"},
        {"cancelled", L"array cancel\n", 0, nullptr, nullptr},
        {"one item over 180", L"array type polar items 1 angle 180 ok\n", 0, nullptr, nullptr},
        {"polar, not rotated",
         L"array items 4 rotate 0 ok\n" + at(60, 45) + L"\n" + at(8, 8) + L"\n", 1,
         "REDIT_POLAR_ARRAY", nullptr},
    };
    const std::string oneItem = narrow(GetPrompt(kPromptArrayOneItem));
    cases[4].says = oneItem.c_str();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZelColorClearRecords();
        EXPECT_EQ(run(ROW_GARRAY, selection() + c.answers), c.result) << said();
        EXPECT_EQ(drainAnswers(), 0);
        journal();
        EXPECT_EQ(did("REDIT_RECT_ARRAY"), c.op && std::string(c.op) == "REDIT_RECT_ARRAY");
        EXPECT_EQ(did("REDIT_POLAR_ARRAY"), c.op && std::string(c.op) == "REDIT_POLAR_ARRAY");
        EXPECT_EQ(did("REDIT_CANCEL"), c.result == 0);
        if (c.says) {
            EXPECT_NE(said().find(c.says), std::string::npos) << said();
        }
        EXPECT_EQ(RememberedAnswers().edit.lastArrayType, 0);
        ASSERT_FALSE(ZelColorCallRecords().empty());
        EXPECT_EQ(ZelColorCallRecords().front().ordinal, 7);
        std::string name = c.name;
        const ArrayDialogRecord& shown = ZelColorCallRecords().front().array;
        if (name == "first use") {
            EXPECT_EQ(shown.arrayType, 1);
            EXPECT_EQ(shown.rows, 3);
            EXPECT_EQ(shown.columns, 2);
            EXPECT_EQ(shown.secondSpacing, 1.0);
            EXPECT_EQ(shown.firstSpacing, 1.0);
            EXPECT_EQ(shown.items, 4);
            EXPECT_EQ(shown.fillAngle, 360.0);
            EXPECT_EQ(shown.rotate, 1);
            EXPECT_EQ(number("REDIT_RECT_ARRAY_NCOLS(aHandleRectArray)"), 2);
            EXPECT_EQ(number("REDIT_RECT_ARRAY_NROWS(aHandleRectArray)"), 3);
            EXPECT_NEAR(number("REDIT_RECT_ARRAY_XTRAN(aHandleRectArray)"), UcsToPixelLength(1.0),
                        1e-6);
            EXPECT_NEAR(number("REDIT_RECT_ARRAY_YTRAN(aHandleRectArray)"), -UcsToPixelLength(1.0),
                        1e-6);
        } else if (name == "spacing shown in the drawing") {
            // The dialog opened again showing the measured spacings.
            ASSERT_EQ(ZelColorCallRecords().size(), 2u);
            const ArrayDialogRecord& again = ZelColorCallRecords()[1].array;
            EXPECT_EQ(again.rows, 2);
            EXPECT_EQ(again.columns, 5);
            EXPECT_NEAR(UcsToPixelLength(again.firstSpacing), 30, 1e-6);
            EXPECT_NEAR(UcsToPixelLength(again.secondSpacing), -15, 1e-6);
            EXPECT_EQ(number("REDIT_RECT_ARRAY_NCOLS(aHandleRectArray)"), 5);
            EXPECT_EQ(number("REDIT_RECT_ARRAY_NROWS(aHandleRectArray)"), 2);
            EXPECT_NEAR(number("REDIT_RECT_ARRAY_XTRAN(aHandleRectArray)"), 30, 1e-6);
            EXPECT_NEAR(number("REDIT_RECT_ARRAY_YTRAN(aHandleRectArray)"), 15, 1e-6);
        } else if (name == "cancelled") {
            EXPECT_EQ(said().find("No such file"), std::string::npos);
        } else if (name == "polar, not rotated") {
            // The type and the angle to fill are still those of the refused case before.
            EXPECT_EQ(number("REDIT_POLAR_ARRAY_NITEMS(aHandlePolarArray)"), 4);
            EXPECT_NEAR(number("REDIT_POLAR_ARRAY_ANGLE(aHandlePolarArray)"), 60 * kDegree, 1e-6);
            EXPECT_EQ(number("REDIT_POLAR_ARRAY_ROTATE(aHandlePolarArray)"), 0);
            EXPECT_EQ(point("aHandlePolarArray", "REDIT_POLAR_ARRAY_BASE_POINT"),
                      "60.000000,45.000000");
            EXPECT_EQ(point("aHandlePolarArray", "REDIT_POLAR_ARRAY_DATA_POINT"),
                      "8.000000,8.000000");
        }
    }
}

/* ---- against the engine alone ---- */

class ArrayAgainstEngine : public ArrayCommands {
  protected:
    // The command's array, then the same through RasterEdit on the scan alone in a fresh
    // engine: the same picture.
    void expectSameAsEngineAlone(const std::wstring& answers, reditRequest array) {
        ASSERT_EQ(run(ROW_GARRAY, selection() + answers), 1) << said();
        Rows made = engineRows();
        EXPECT_EQ(pictureDiff(hostRows(), made, width), "") << "host against engine";
        EXPECT_NE(pictureDiff(made, scan, width), "");
        RasterEditUnload();
        ASSERT_EQ(CreateRasterCanvas(0, width, height, 100, 100), 0);
        for (int y = 0; y < height; y++) {
            std::vector<uint8_t> bytes(((width + 31) / 32 + 1) * 4, 0);
            std::copy(scan[y].begin(), scan[y].end(), bytes.begin());
            ASSERT_EQ(PutRasterRow(y, bytes.data()), 0);
        }
        aHandleWindow w = {{0, 0, 20, 20}};
        const reditRequest calls[] = {reditBind<REDIT_PICK_CUT>(), reditBind<REDIT_ADD>(),
                                      reditBind<REDIT_WINDOW>(w), array};
        for (const reditRequest& call : calls)
            ASSERT_EQ(call.run(), 0) << call.code();
        EXPECT_EQ(pictureDiff(engineRows(), made, width), "");
    }
};

TEST_F(ArrayAgainstEngine, Rectangular) {
    aHandleRectArray h = {4, 3, 25, 20};
    expectSameAsEngineAlone(L"\n3\n4\n" + at(0, 0) + L"\n" + at(25, 20) + L"\n",
                            reditBind<REDIT_RECT_ARRAY>(h));
}

TEST_F(ArrayAgainstEngine, Polar) {
    aHandlePolarArray h = {5, {60, 45}, {0, 0}, 72 * kDegree, 1};
    expectSameAsEngineAlone(L"P\n" + at(60, 45) + L"\n5\n\n\n", reditBind<REDIT_POLAR_ARRAY>(h));
}

#ifdef ZELRAST_ZWHOST
// The zwhost program: GARRAY in dialog mode with the array dialog answered by a script line;
// the saved scan, read with libtiff, equals the same array made through the engine alone.
TEST_F(ArrayAgainstEngine, ZwhostScriptMakesTheArrayOfTheDialog) {
    planScan();
    std::string file = support.path + "/plan.tif", dxf = support.path + "/plan.dxf";
    writeScan(file, scan, width, 100);
    ASSERT_TRUE(
        zwWriteImageDrawing(widen(dxf), {{widen(file), ZcGePoint3d(2, 1, 0), 100, 0}}, false));
    // The drawing points of the script, from the placement as the plug-in reads it.
    ASSERT_TRUE(host->open(widen(dxf)));
    ASSERT_EQ(host->run(L"GACTIVE\n"), 0) << said();
    std::wstring script = L"GACTIVE\nGARRAY\n" + window(20, 10, 70, 40) +
                          L"array rows 2 columns 3 rowspacing -0.3 columnspacing 0.45 ok\n"
                          L"save\nquit\nYes\n";
    host.reset();
    BridgeResetState();
    RasterEditUnload();

    std::ofstream(support.path + "/run.scr") << narrow(script);
    int status = -1;
    std::string out = runCommand(std::string(ZELRAST_ZWHOST) + " --support " + ZELRAST_SUPPORT_DIR +
                                     " --script " + support.path + "/run.scr " + dxf + " 2>&1",
                                 &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[array]"), std::string::npos) << out;

    ASSERT_EQ(CreateRasterCanvas(0, width, height, 100, 100), 0);
    for (int y = 0; y < height; y++) {
        std::vector<uint8_t> bytes(((width + 31) / 32 + 1) * 4, 0);
        std::copy(scan[y].begin(), scan[y].end(), bytes.begin());
        ASSERT_EQ(PutRasterRow(y, bytes.data()), 0);
    }
    aHandleWindow w = {{20, 10, 69, 39}}; // the pixels whose centres the corners enclose
    aHandleRectArray rect = {3, 2, 45, 30};
    const reditRequest calls[] = {reditBind<REDIT_PICK_CUT>(), reditBind<REDIT_ADD>(),
                                  reditBind<REDIT_WINDOW>(w), reditBind<REDIT_RECT_ARRAY>(rect)};
    for (const reditRequest& call : calls)
        ASSERT_EQ(call.run(), 0) << call.code();
    Rows reference = engineRows();
    EXPECT_NE(pictureDiff(reference, scan, width), "");

    Rows saved;
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    for (int y = 0; y < height; y++) {
        std::vector<uint8_t> row(TIFFScanlineSize(tif));
        TIFFReadScanline(tif, row.data(), (uint32_t)y, 0);
        if (photometric == PHOTOMETRIC_MINISBLACK)
            for (auto& b : row)
                b = (uint8_t)~b;
        saved.push_back(row);
    }
    TIFFClose(tif);
    EXPECT_EQ(pictureDiff(saved, reference, width), "") << out;
}
#endif

} // namespace
