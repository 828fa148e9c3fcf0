// The engine facade against the engine with its trace journal on: every wrapper's operations
// and handle fields as a golden table, the chains that stop at the first failure, the relays,
// rows in and out, and the box fitted to the picture's ratio.
#include "testsupport/testpaths.h"
#include "bridge/bridge.h"
#include "facade.h"
#include "reditclient.h"
#include "reditstate.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The journal's clock is set to this constant while a test runs, so a time taken through that hook
// is the same on every run.
time_t fixedClock(void) {
    return 1765543425;
}

// Each test starts and ends with the engine unloaded, the bridge state reset and its own journal
// file gone. Engine and bridge state outlive a test, so a picture or selection left behind would
// otherwise show up in the next test of the same process.
class Facade : public ::testing::Test {
  protected:
    void SetUp() override {
        RasterEditUnload();
        BridgeResetState();
        // The name carries the test and the process id, so test processes running side by side do
        // not write into one journal.
        path = testing::TempDir() + "bridge_journal_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(getpid()) + ".txt";
        std::remove(path.c_str());
        // Set before the test body makes its first engine call; the last argument replaces a value
        // inherited from the shell.
        setenv("ZELTRACE", path.c_str(), 1);
        reditSvc.journalClock = fixedClock;
        // These two are globals of the journal, put back to the same values here and in TearDown
        // so that the state of one test's journal does not carry into the next.
        journalOff = 0;
        journalFirst = 1;
    }
    void TearDown() override {
        unsetenv("ZELTRACE");
        reditSvc.journalClock = nullptr;
        journalOff = 0;
        journalFirst = 1;
        std::remove(path.c_str());
        RasterEditUnload();
        BridgeResetState();
    }
    // The journal's statements since the last look, the header comment and blanks left out,
    // with runs of blanks inside a line reduced to one.
    std::string journal() {
        std::ifstream in(path);
        std::string line, out;
        int n = 0;
        while (std::getline(in, line)) {
            // The count takes in raw lines, comments and blanks included, because it has to match
            // positions in the file and not the statements returned.
            if (n++ < seen) continue;
            if (line.empty() || line.rfind("//", 0) == 0) continue;
            std::string squeezed;
            // Leading blanks are dropped, then a run of blanks keeps its first one: "  a   b"
            // becomes "a b". A run at the end of a line still leaves one blank, which the golden
            // text must then have too.
            for (char c : line.substr(line.find_first_not_of(' ')))
                if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
            out += squeezed + "\n";
        }
        // Moves the mark to the end of the file. Tests also call journal() and drop the result,
        // just to leave their preparation out of the next look.
        seen = n;
        return out;
    }
    std::string path;
    // Raw journal lines read so far in this test.
    int seen = 0;
};

// The golden journal, section by section: wrapper name -> its statements.
std::vector<std::pair<std::string, std::string>> goldenSections() {
    // A file that cannot be opened yields no sections, which the size check in the golden test
    // then reports.
    std::ifstream in(std::string(BRIDGE_TEST_DATA) + "/facade_journal.golden");
    std::vector<std::pair<std::string, std::string>> sections;
    for (std::string line; std::getline(in, line);) {
        // Applies inside a section as well, so a golden statement can never begin with "#".
        if (line.rfind("#", 0) == 0) continue;
        // The marker is five characters with its blank, so "==== ZoomWindow" opens the section
        // "ZoomWindow". The rest of the line is compared exactly, trailing blanks included. Lines
        // before the first marker are dropped.
        if (line.rfind("==== ", 0) == 0)
            sections.push_back({line.substr(5), ""});
        else if (!sections.empty())
            sections.back().second += line + "\n";
    }
    return sections;
}

constexpr int kAnyResult = -1000; // a code the engine does not build yet answers its pending number

// One row of the golden test: the name must equal its section's header, and result is the expected
// return value, or kAnyResult to leave that value unchecked.
struct Wrapper {
    const char* name;
    std::function<int()> call;
    int result;
};

// The rows share one engine session and depend on their order: the first makes the 64 by 32
// picture in layer 3 that later rows work on, and CloseRaster comes after them. A new row needs
// its golden section at the same position.
TEST_F(Facade, EveryWrapperFillsItsHandlesAsTheGoldenJournalSays) {
    const Wrapper wrappers[] = {
        {"CreateRasterCanvas", [] { return CreateRasterCanvas(3, 64, 32, 300, 200); }, 0},
        {"BeginRasterize", [] { return BeginRasterize(); }, kAnyResult},
        {"EndRasterize", [] { return EndRasterize(); }, kAnyResult},
        {"ClearRasterEditFunctions", [] { return ClearRasterEditFunctions(); }, 0},
        {"ForegroundRedraw", [] { return ForegroundRedraw(); }, 0},
        {"HighlightRedraw", [] { return HighlightRedraw(); }, 0},
        {"SetRasterLayerVisible", [] { return SetRasterLayerVisible(3, 1); }, 0},
        {"ResetRasterDpi", [] { return ResetRasterDpi(150, 120); }, 0},
        {"SaveRasterFile", [] { return SaveRasterFile("/nowhere/a.tif", 12, 1.5); }, kAnyResult},
        {"SaveRasterTiff", [] { return SaveRasterTiff("/nowhere/c.tif"); }, kAnyResult},
        {"SaveRasterCals", [] { return SaveRasterCals("/nowhere/d.cal"); }, kAnyResult},
        {"DrawRasterLine", [] { return DrawRasterLine(1, 2, 30, 4, 3); }, kAnyResult},
        {"CutImageToPasteBuffer", [] { return CutImageToPasteBuffer(); }, kAnyResult},
        {"SetRasterEditFunctions",
         [] {
             return SetRasterEditFunctions(3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         0},
        {"InstallSpanRelays", [] { return InstallSpanRelays(3); }, 0},
        {"ZoomRasterLayer", [] { return ZoomRasterLayer(3, 640, 320, 5, 6); }, 0},
        {"RedrawRasterLayer", [] { return RedrawRasterLayer(3); }, 0},
        {"RasterBoundsNotEmpty", [] { return RasterBoundsNotEmpty(); }, 0},
        {"ResetDpiIfUnset", [] { return ResetDpiIfUnset(); }, 0},
        {"DrawRasterRun", [] { return DrawRasterRun(7, 2, 9); }, 1},
        {"DrawRasterRunWidth", [] { return DrawRasterRunWidth(7, 2, 9, 4); }, 1},
        {"EraseWholePicture", [] { return EraseWholePicture(); }, kAnyResult},
        {"GetRasterLayerNumber",
         [] {
             // Success is REDIT_RES_CURRENT here and not 0, so the code and the layer number are
             // folded into one 0 or -1. Layer 3 is the one the first row created.
             int32_t layer = 0;
             int rc = GetRasterLayerNumber(&layer);
             return rc == REDIT_RES_CURRENT && layer == 3 ? 0 : -1;
         },
         0},
        {"ZoomWindow", [] { return ZoomWindow(3, -5, -6, 100, 20, 40, 50); }, 0},
        {"InstallSpanRelaysForConversion", [] { return InstallSpanRelaysForConversion(3); }, 0},
        {"InstallSpanRelaysAndRedraw", [] { return InstallSpanRelaysAndRedraw(3); }, 0},
        {"ZoomWindowRedraw", [] { return ZoomWindowRedraw(3, 1, 2, 30, 40, 8, 9, 0); }, 0},
        {"ZoomWindowHighlight", [] { return ZoomWindowHighlight(3, 0, 0, 64, 32, 32, 64); }, 0},
        {"ZoomWindowForeground", [] { return ZoomWindowForeground(3, 0, 0, 64, 32, 32, 64); }, 0},
        {"DrawRasterRunTraced", [] { return DrawRasterRunTraced(5, 10, 12); }, 1},
        {"PutRasterRow",
         [] {
             // Two 32-bit words hold exactly one row of the 64-column picture.
             uint32_t words[2] = {0, 0};
             return PutRasterRow(0, reinterpret_cast<uint8_t*>(words));
         },
         0},
        {"FitBoxToImageAspect",
         [] {
             // The picture is twice as wide as it is high, so a 300 by 300 box keeps its width and
             // becomes 150 high.
             int32_t w = 300, h = 300;
             FitBoxToImageAspect(0, &w, &h);
             return w == 300 && h == 150 ? 0 : -1;
         },
         0},
        {"CloseRaster", [] { return CloseRaster(); }, 0},
        // The load fails (no such file): the chain stops there.
        {"LoadRasterIntoLayer", [] { return LoadRasterIntoLayer("/nowhere/e.tif") != 0 ? 0 : -1; },
         0},
    };
    auto golden = goldenSections();
    // With this variable set, the sections are printed in the golden file's own layout and the
    // test returns without comparing anything, so a pass in this mode proves nothing.
    if (getenv("BRIDGE_PRINT_JOURNAL")) {
        for (const Wrapper& w : wrappers) {
            w.call();
            printf("==== %s\n%s", w.name, journal().c_str());
        }
        return;
    }
    // An assertion, because the loop below uses the golden index on the wrappers array and a
    // longer golden file would run past its end.
    ASSERT_EQ(golden.size(), std::size(wrappers));
    for (size_t i = 0; i < golden.size(); i++) {
        const Wrapper& w = wrappers[i];
        SCOPED_TRACE(w.name);
        // Stops at the first misplaced section; going on would compare every later wrapper with
        // the wrong text.
        ASSERT_EQ(golden[i].first, w.name);
        int rc = w.call();
        // An unchecked result frees just the return value; the journal of the call is still
        // compared.
        if (w.result != kAnyResult) {
            EXPECT_EQ(rc, w.result);
        }
        // Read once per wrapper, which also moves the mark, so the next section starts with its
        // own statements.
        EXPECT_EQ(journal(), golden[i].second);
    }
}

// A path longer than the record's name field is refused before the engine is called (cut, it
// would be written under another file's name); all the field holds is passed whole, and a
// null path is an empty name.
TEST_F(Facade, FileNamesTheRecordCannotHoldAreRefused) {
    ASSERT_EQ(CreateRasterCanvas(1, 64, 32, 300, 200), 0);
    std::string folder = testing::TempDir() + "facade_long_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string tooLong = folder + "/" + std::string(300, 'p') + ".tif";
    // What a plain truncation would leave: the field's size less one character for the terminating
    // null.
    std::string cut = tooLong.substr(0, REDIT_NAME_SIZE - 1);
    // Drops the statements of CreateRasterCanvas, so the next look holds the save alone.
    journal();
    EXPECT_EQ(SaveRasterFile(tooLong.c_str(), RIO_FMT_TIFF, 0), REDIT_RES_BAD_VALUE);
    EXPECT_EQ(journal().find("REDIT_SAVE"), std::string::npos);
    // Nothing may have reached the disk under the cut name, nor under that name with its last
    // character replaced by "$".
    EXPECT_NE(access(cut.c_str(), F_OK), 0);
    EXPECT_NE(access((cut.substr(0, cut.size() - 1) + "$").c_str(), F_OK), 0);

    // The 5 is the slash and ".tif", so folder, slash, letters and extension add up to
    // REDIT_NAME_SIZE - 1, the longest name that still leaves room for the terminator.
    std::string longest =
        folder + "/" + std::string(REDIT_NAME_SIZE - 1 - folder.size() - 5, 'q') + ".tif";
    ASSERT_EQ(longest.size(), size_t(REDIT_NAME_SIZE - 1));
    EXPECT_EQ(SaveRasterFile(longest.c_str(), RIO_FMT_TIFF, 0), 0);
    std::string expected = "strcpy(REDIT_SAVE_FN(&aHandleSave), \"" + longest + "\");\n";
    // Just the start is compared, since the journal goes on with further statements of the same
    // save.
    EXPECT_EQ(journal().substr(0, expected.size()), expected);
    EXPECT_EQ(access(longest.c_str(), F_OK), 0);
    // The file goes first because rmdir removes empty folders only.
    std::remove(longest.c_str());
    rmdir(folder.c_str());

    // The return value is left unchecked; the name field is the point. The 40 characters compared
    // are the full length of the expected strcpy statement.
    SaveRasterTiff(nullptr);
    EXPECT_EQ(journal().substr(0, 40), "strcpy(REDIT_SAVE_FN(&aHandleSave), \"\");");
}

TEST_F(Facade, ChainsStopAtTheFirstFailure) {
    // A side of 0 is refused by REDIT_CREATE (23): nothing after it runs.
    EXPECT_EQ(CreateRasterCanvas(1, 0, 10, 200, 200), REDIT_RES_BAD_VALUE);
    // Kept in a variable because a second journal() call would return only what came after the
    // first, and three searches need the same text.
    std::string j = journal();
    // The refused create call is itself in the journal; the steps that would follow it are not.
    EXPECT_NE(j.find("RasterEdit(REDIT_CREATE"), std::string::npos);
    EXPECT_EQ(j.find("REDIT_SET_LAYER_VISIBLE"), std::string::npos);
    EXPECT_EQ(j.find("REDIT_LAYER_ZOOM"), std::string::npos);
    // A layer number out of range stops it before the picture is made.
    EXPECT_EQ(CreateRasterCanvas(REDIT_MAX_LAYER + 1, 10, 10, 200, 200), REDIT_RES_BAD_VALUE);
    EXPECT_EQ(journal().find("REDIT_CREATE"), std::string::npos);
}

// Rows written through the facade read back bit for bit, the last column included.
TEST_F(Facade, RowsGoInAsPackedWords) {
    ASSERT_EQ(CreateRasterCanvas(0, 70, 3, 300, 300), 0);
    // 70 columns need three 32-bit words, the last of them with 6 columns in use.
    uint32_t in[3] = {0, 0, 0};
    auto* bytes = reinterpret_cast<uint8_t*>(in);
    // Columns on the edges: both sides of a byte boundary (7, 8) and of a word boundary (31, 32),
    // the end of the second word, and the first and last columns.
    const int set[] = {0, 7, 8, 31, 32, 63, 69};
    // The leftmost column is the high bit of its byte: column 8 is 0x80 in byte 1, and column 69
    // is 0x80 >> 5 = 0x04 in byte 8.
    for (int x : set)
        bytes[x / 8] |= (uint8_t)(0x80 >> (x % 8));
    ASSERT_EQ(PutRasterRow(1, bytes), 0);
    // Starts as all ones, so a word the read leaves untouched shows up as ink in columns that were
    // never set.
    uint32_t out[3] = {0xffffffffu, 0xffffffffu, 0xffffffffu};
    aHandleRowBits read = {1, out};
    ASSERT_EQ(reditCall<REDIT_READ_ROW_BITS>(read), 0);
    auto* got = reinterpret_cast<uint8_t*>(out);
    // Stops at the picture's width; the 26 spare bits of the third word are not compared.
    for (int x = 0; x < 70; x++) {
        bool expected = std::find(std::begin(set), std::end(set), x) != std::end(set);
        EXPECT_EQ((got[x / 8] & (0x80 >> (x % 8))) != 0, expected) << x;
    }
    EXPECT_NE(PutRasterRow(3, bytes), 0); // below the picture
}

// At file level because the relay targets are plain functions without a context argument, so they
// have nowhere else to put what they receive.
std::vector<std::array<int32_t, 3>> g_spans;
std::vector<std::array<int32_t, 2>> g_colours;
void collectSpan(int32_t a, int32_t b, int32_t row) {
    g_spans.push_back({a, b, row});
}
void collectColour(int32_t a, int32_t b) {
    g_colours.push_back({a, b});
}

// The relays hand the engine's spans and colours on, once targets are set, and do nothing
// without them.
TEST_F(Facade, SpanAndColourRelays) {
    // The lists outlive a test, for instance when tests are repeated in one process.
    g_spans.clear();
    g_colours.clear();
    ASSERT_EQ(CreateRasterCanvas(0, 40, 4, 300, 300), 0);
    uint32_t words[2] = {0, 0};
    auto* bytes = reinterpret_cast<uint8_t*>(words);
    bytes[0] = 0x3c; // columns 2..5
    bytes[4] = 0x01; // column 39, the last
    ASSERT_EQ(PutRasterRow(2, bytes), 0);
    EXPECT_EQ(InstallSpanRelays(0), 0);
    EXPECT_EQ(RedrawRasterLayer(0), 0); // no targets: nothing to receive, nothing breaks
    SetRelayTargets(collectColour, collectSpan);
    EXPECT_EQ(RedrawRasterLayer(0), 0);
    // Exactly two spans after two redraws: the one without targets delivered nothing. Both ends
    // are inclusive, so {2, 5, 2} is columns 2 to 5 of row 2, and a single pixel has equal ends.
    ASSERT_EQ(g_spans.size(), 2u);
    EXPECT_EQ(g_spans[0], (std::array<int32_t, 3>{2, 5, 2}));
    EXPECT_EQ(g_spans[1], (std::array<int32_t, 3>{39, 39, 2}));
    ASSERT_FALSE(g_colours.empty());
    EXPECT_EQ(g_colours[0][0], 0); // the foreground
    // Takes the collectors out again, so redraws in later tests do not add to these lists.
    SetRelayTargets(nullptr, nullptr);
}

int g_rows = 0, g_inits = 0, g_terms = 0;
sline g_rowBuffer[256];
// Counts the call even when it answers 0, which it does for a layer without rows or columns.
int countInit(void*, int32_t, int32_t, int32_t rows, int32_t columns) {
    g_inits++;
    return rows > 0 && columns > 0;
}
// Hands out the same buffer for each row; its contents do not matter, as the test counts calls.
sline* countRow(void*) {
    g_rows++;
    return g_rowBuffer;
}
int countTerm(void*) {
    g_terms++;
    return 0;
}

TEST_F(Facade, RowCallbacksDrawTheWholeLayer) {
    // 17 rows differ from the 33 columns, so a mix-up of the two would show in the row count.
    ASSERT_EQ(CreateRasterCanvas(2, 33, 17, 300, 300), 0);
    g_rows = g_inits = g_terms = 0;
    EXPECT_EQ(
        SetRasterEditFunctions(2, g_rowBuffer, nullptr, nullptr, countInit, countRow, countTerm),
        0);
    EXPECT_EQ(RedrawRasterLayer(2), 0);
    EXPECT_EQ(g_inits, 1);
    EXPECT_EQ(g_rows, 17);
    EXPECT_EQ(g_terms, 1);
    EXPECT_EQ(ClearRasterEditFunctions(), 0);
    // With the callbacks cleared the redraw still succeeds, and the row count stays at 17.
    EXPECT_EQ(RedrawRasterLayer(2), 0);
    EXPECT_EQ(g_rows, 17);
}

TEST_F(Facade, FitBoxToImageAspect) {
    // The box shrinks on one side to take the picture's ratio. A 1000 by 2000 picture at width 300
    // would need a height of 600, more than the box has, so the height stays and the width becomes
    // 150. At 3 to 1, width 10 gives 3.33, so 3, and width 11 gives 3.67, so 4. A box with a zero
    // side is left as it is.
    struct Case {
        double pictureWidth, pictureHeight;
        int32_t width, height, fittedWidth, fittedHeight;
    } cases[] = {
        {2000, 1000, 300, 300, 300, 150},
        {2000, 1000, 100, 300, 100, 50},
        {1000, 2000, 300, 300, 150, 300},
        {2000, 1000, 400, 200, 400, 200},
        {3, 1, 10, 10, 10, 3},
        {3, 1, 11, 10, 11, 4}, // rounded half up
        {2000, 1000, 300, 0, 300, 0},
        {2000, 1000, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_EQ(CreateRasterCanvas(0, c.pictureWidth, c.pictureHeight, 300, 300), 0);
        int32_t w = c.width, h = c.height;
        FitBoxToImageAspect(0, &w, &h);
        EXPECT_EQ(w, c.fittedWidth);
        EXPECT_EQ(h, c.fittedHeight);
    }
    // Without a picture the box stays.
    RasterEditUnload();
    int32_t w = 300, h = 300;
    FitBoxToImageAspect(0, &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 300);
}

TEST_F(Facade, BoundsOfAnEmptySelectionAreEmpty) {
    EXPECT_EQ(RasterBoundsNotEmpty(), 0); // no picture at all
    ASSERT_EQ(CreateRasterCanvas(0, 64, 64, 300, 300), 0);
    // The four values start out different, so xmin can equal xmax only if the call has written to
    // them.
    GeoExtents e = {1, 2, 3, 4};
    EXPECT_EQ(RasterBoundsNotEmptyExtents(&e), 0);
    EXPECT_EQ(e.xmin, e.xmax);
}

// The bounds of the selection: a whole-picture pick and a window over ink have width; a window
// over blank raster of an inked picture has none, whatever the picture's own bounds are.
TEST_F(Facade, BoundsOfTheSelection) {
    auto inkedPicture = [] {
        EXPECT_EQ(CreateRasterCanvas(0, 128, 96, 300, 300), 0);
        // Four words are one row of 128 columns.
        uint32_t words[4] = {0, 0, 0, 0};
        auto* bytes = reinterpret_cast<uint8_t*>(words);
        bytes[1] = 0xff; // columns 8..15 of rows 10..19
        for (int32_t row = 10; row < 20; row++)
            EXPECT_EQ(PutRasterRow(row, bytes), 0);
    };
    // Selects by window: the pick is opened and set to add before the window itself is given.
    auto window = [](GeoExtents e) {
        EXPECT_EQ(reditCall<REDIT_PICK_SELECT>(), 0);
        EXPECT_EQ(reditCall<REDIT_ADD>(), 0);
        aHandleWindow w = {e};
        EXPECT_EQ(reditCall<REDIT_WINDOW>(w), 0);
    };
    struct Case {
        const char* name;
        std::function<void()> pick;
        int expected;
    } cases[] = {
        {"select all",
         [] {
             EXPECT_EQ(reditCall<REDIT_PICK_SELECT>(), 0);
             EXPECT_EQ(reditCall<REDIT_ADD>(), 0);
             EXPECT_EQ(reditCall<REDIT_ALL>(), 0);
         },
         1},
        {"window over ink",
         [&] {
             // Covers the ink in columns 8 to 15.
             window(GeoExtents{0, 0, 40, 40});
         },
         1},
        {"window over blank raster",
         [&] {
             // Begins at column 60, well clear of the ink, though still inside the picture.
             window(GeoExtents{60, 50, 120, 90});
         },
         0},
        {"no pick: the picture is not a selection", [] {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's picture and selection; the last case depends on there being no
        // selection at all.
        RasterEditUnload();
        inkedPicture();
        c.pick();
        EXPECT_EQ(RasterBoundsNotEmpty(), c.expected);
        reditCall<REDIT_CANCEL>();
    }
}

// Layer 2 into layer 1: ink of both where the canvases agree; nothing where they differ; 20
// for a layer without a picture.
TEST_F(Facade, MergeRasterLayers) {
    // The read takes no layer number, so the layer is made current first and stays current
    // afterwards. Just the first byte, columns 0 to 7, is returned.
    auto rowOf = [](int32_t layer, int32_t row) {
        aHandleCurRastLayer current = {layer};
        EXPECT_EQ(reditCall<REDIT_SET_CUR_RAST_LAYER>(current), 0);
        uint32_t words[2] = {0, 0};
        aHandleRowBits read = {row, words};
        EXPECT_EQ(reditCall<REDIT_READ_ROW_BITS>(read), 0);
        return reinterpret_cast<uint8_t*>(words)[0];
    };
    // PutRasterRow takes no layer either and relies on the canvas just made being the current one.
    // A failed ASSERT leaves this lambda only; the test body goes on.
    auto inked = [](int32_t layer, double width, uint8_t byte) {
        ASSERT_EQ(CreateRasterCanvas(layer, width, 8, 300, 300), 0);
        uint32_t words[2] = {0, 0};
        reinterpret_cast<uint8_t*>(words)[0] = byte;
        ASSERT_EQ(PutRasterRow(3, reinterpret_cast<uint8_t*>(words)), 0);
    };
    // Each layer's resolutions made equal: making the next canvas stores its defaults (200)
    // in the layer that is current then.
    auto sameDpi = [](int32_t layer) {
        aHandleCurRastLayer current = {layer};
        EXPECT_EQ(reditCall<REDIT_SET_CUR_RAST_LAYER>(current), 0);
        EXPECT_EQ(ResetRasterDpi(300, 300), 0);
    };
    inked(1, 40, 0xf0);
    inked(2, 40, 0x0f);
    // Both calls wait until both canvases exist, because making layer 2 would overwrite a
    // resolution set on layer 1 earlier.
    sameDpi(1);
    sameDpi(2);
    EXPECT_EQ(MergeRasterLayers(1, 2), 0);
    // 0xf0 and 0x0f together give 0xff.
    EXPECT_EQ(rowOf(1, 3), 0xff);
    EXPECT_EQ(rowOf(2, 3), 0x0f); // the source stays
    inked(4, 48, 0x0f);           // another canvas width
    sameDpi(2);
    sameDpi(4);
    // Widths of 40 and 48 are not reported as an error: the call answers 0, as it does after a
    // merge, so the return value does not tell the two apart.
    EXPECT_EQ(MergeRasterLayers(2, 4), 0);
    EXPECT_EQ(rowOf(2, 3), 0x0f);
    EXPECT_EQ(MergeRasterLayers(1, 9), REDIT_RES_NO_PICTURE);
}

TEST_F(Facade, PackedRowsBecomeRunsWithInclusiveEnds) {
    ASSERT_EQ(CreateRasterCanvas(0, 20, 4, 300, 300), 0);
    journal();
    // 0xc1 sets columns 0, 1 and 7, and 0x80 sets column 8, so the run 7-8 crosses a byte
    // boundary. The last byte would reach column 23, but the width of 20 ends its run at 19.
    const uint8_t bits[3] = {0xc1, 0x80, 0xff}; // 0-1, 7-8, and 16-19 within the width
    EXPECT_EQ(DrawPackedRow(2, 20, bits), 1);
    std::string j = journal();
    // The three statements must stand next to each other in the journal, so a match ties both ends
    // to one line on row 2.
    auto lineOf = [](int x1, int x2) {
        return "G_LINE_X1(&REDIT_LINE_SOURCE(&aHandleLine)) = " + std::to_string(x1) +
               ".000000;\nG_LINE_Y1(&REDIT_LINE_SOURCE(&aHandleLine)) = 2.000000;\n"
               "G_LINE_X2(&REDIT_LINE_SOURCE(&aHandleLine)) = " +
               std::to_string(x2) + ".000000;\n";
    };
    EXPECT_NE(j.find(lineOf(0, 1)), std::string::npos) << j;
    EXPECT_NE(j.find(lineOf(7, 8)), std::string::npos) << j;
    EXPECT_NE(j.find(lineOf(16, 19)), std::string::npos) << j;
    // The searches above show that the three runs are there; the count shows there is no further
    // one, such as 7-8 drawn in two pieces.
    size_t calls = 0;
    for (size_t at = 0; (at = j.find("RasterEdit(REDIT_LINE", at)) != std::string::npos; at++)
        calls++;
    EXPECT_EQ(calls, 3u);
}

// The window as a corner and a size is the window of its two corners, clipped the same way,
// for each of the four variants.
TEST_F(Facade, ZoomWindowByCornerAndSize) {
    ASSERT_EQ(CreateRasterCanvas(3, 64, 32, 300, 200), 0);
    journal();
    struct Case {
        const char* name;
        std::function<int()> byCorners, bySize;
    } cases[] = {
        {"plain", [] { return ZoomWindow(3, -5, -6, 100, 20, 40, 50); },
         [] {
             // The size is the plain difference of the corners, with no 1 added: -5 + 105 = 100
             // and -6 + 26 = 20.
             return ZoomWindow(3, GeoPoint{-5, -6}, ZoomSize{105, 26}, 40, 50);
         }},
        {"redraw", [] { return ZoomWindowRedraw(3, 1, 2, 30, 40, 8, 9, 1); },
         [] {
             return ZoomWindowRedraw(3, GeoPoint{1, 2}, ZoomSize{29, 38}, 8, 9, 1);
         }},
        {"highlight", [] { return ZoomWindowHighlight(3, 0, 0, 64, 32, 32, 64); },
         [] {
             return ZoomWindowHighlight(3, GeoPoint{0, 0}, ZoomSize{64, 32}, 32, 64);
         }},
        {"foreground", [] { return ZoomWindowForeground(3, 10, 4, 74, 40, 32, 64); },
         [] {
             // 10 + 64 = 74 and 4 + 36 = 40, so this window reaches past the 64 by 32 picture on
             // both axes.
             return ZoomWindowForeground(3, GeoPoint{10, 4}, ZoomSize{64, 36}, 32, 64);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int expected = c.byCorners();
        // Taken between the two calls, so each journal holds one variant's statements.
        std::string expectedJournal = journal();
        // Without this, two empty journals would pass as equal.
        EXPECT_NE(expectedJournal.find("REDIT_LAYER_ZOOM"), std::string::npos);
        EXPECT_EQ(c.bySize(), expected);
        EXPECT_EQ(journal(), expectedJournal);
    }
}

} // namespace
