/*
 * journal_test.cpp - the trace journal: a golden text of a short session under a fixed clock
 * and time zone, the switch-off when "ZELTRACE" is absent, and the escape buffer.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_fixture.h"

namespace {

// Runs engine commands under different settings of ZELTRACE and checks the journal text, the
// command results and the flags that steer the journal. The Journal fixture puts fixedClock into
// the services record and sets UTC, so the date in the header is the same on any machine. It also
// resets the globals journalOff and journalFirst around a test, because they outlive a command and
// would carry one test's journal state into the next. A test that wants text sets ZELTRACE before
// its first command, since a command that finds it absent turns the journal off. The file is then
// read back through text().
time_t fixedClock(void) {
    return 1765543425; /* Fri Dec 12 12:43:45 2025 UTC */
}

class Journal : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The test name and the process number keep test processes that run at the same time from
        // writing to one file.
        path = testing::TempDir() + "redit_journal_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(getpid()) + ".txt";
        std::remove(path.c_str());
        setenv("TZ", "UTC", 1);
        // tzset makes the C library take up the new TZ; the golden header expects the clock's
        // value as UTC, 12:43:45.
        tzset();
        reditSvc.journalClock = fixedClock;
        journalOff = 0;
        // At 1 the next entry written is preceded by the "This trace created" header; a 0 left by
        // an earlier test would make the golden text lack it.
        journalFirst = 1;
    }
    void TearDown() override {
        unsetenv("ZELTRACE");
        reditSvc.journalClock = nullptr;
        journalOff = 0;
        journalFirst = 1;
        std::remove(path.c_str());
        EngineTest::TearDown();
    }
    // When no journal was written the stream does not open, nothing is inserted and the result is
    // "", which the test of the absent variable relies on.
    std::string text() const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path;
};

unsigned char colourSeen = 0;
int noteColour(int32_t, int32_t) {
    colourSeen = 1;
    return 0;
}

// The raw string starts with a line break, so the journal has to begin with an empty line. The
// whole file is compared, so spacing, order and the number of entries all count.
const char* const golden = R"(
// This trace created Fri Dec 12 12:43:45 2025

    REDIT_FUNCTION_ADDRESS(&aHandleFunction)     = zoomFunc;
    REDIT_FUNCTION_INIT_ADDRESS(&aHandleFunction) = DispInitFunc;
    REDIT_FUNCTION_TERM_ADDRESS(&aHandleFunction) = DispTermFunc;
    REDIT_FUNCTION_SLINE_ADDRESS(&aHandleFunction) = SlineFunc;
    REDIT_FUNCTION_BITMAP_ADDRESS(&aHandleFunction) = BitmapFunc;
    REDIT_FUNCTION_SLINE_BUFFER(&aHandleFunction) = SlineBuff;
    REDIT_FUNCTION_BITMAP_BUFFER(&aHandleFunction) = BitmapBuff;
    REDIT_FUNCTION_CONTEXT(&aHandleFunction)     = &userContext;
    RasterEdit(REDIT_FUNCTION, &aHandleFunction);
    REDIT_COLOR_FG(&aHandleColor)                = 0;
    REDIT_COLOR_BG(&aHandleColor)                = 2;
    REDIT_COLOR_HL(&aHandleColor)                = 1;
    REDIT_COLOR_FN(&aHandleColor)                = setColorFunc;
    RasterEdit(REDIT_COLOR, &aHandleColor);
    REDIT_CUR_RASTER_LAYER(&aHandleCurRastLayer) = 0;
    RasterEdit(REDIT_SET_CUR_RAST_LAYER, &aHandleCurRastLayer);
    REDIT_CREATE_WIDTH(&aHandleCreate)           = 100.000000;
    REDIT_CREATE_HEIGHT(&aHandleCreate)          = 50.000000;
    REDIT_CREATE_ROW_DPI(&aHandleCreate)         = 300.000000;
    REDIT_CREATE_COL_DPI(&aHandleCreate)         = 200.000000;
    RasterEdit(REDIT_CREATE, &aHandleCreate);
    G_EXTENTS_XMIN(&REDIT_ZOOM_VIEWPORT(&aHandleZoom)) = 0.000000;
    G_EXTENTS_YMIN(&REDIT_ZOOM_VIEWPORT(&aHandleZoom)) = 0.000000;
    G_EXTENTS_XMAX(&REDIT_ZOOM_VIEWPORT(&aHandleZoom)) = 100.000000;
    G_EXTENTS_YMAX(&REDIT_ZOOM_VIEWPORT(&aHandleZoom)) = 50.000000;
    REDIT_ZOOM_CANVAS_NROWS(&aHandleZoom)        = 25;
    REDIT_ZOOM_CANVAS_NCOLS(&aHandleZoom)        = 50;
    REDIT_ZOOM_CANVAS_OFFSX(&aHandleZoom)        = 3;
    REDIT_ZOOM_CANVAS_OFFSY(&aHandleZoom)        = 4;
    RasterEdit(REDIT_ZOOM, &aHandleZoom);
    RasterEdit(REDIT_REDRAW, NULL);
    RasterEdit(REDIT_STATUS, &aHandleStatus);
    strcpy(REDIT_LOAD_FN(&aHandleLoad), "C:\\scans\\plan.tif");
    REDIT_LOAD_ANGLE(&aHandleLoad)               = 1.5707963267948965579990;
    REDIT_LOAD_FMT(&aHandleLoad)                 = 10;
    REDIT_LOAD_COLUMN_DPI(&aHandleLoad)          = 0.000000;
    REDIT_LOAD_ROW_DPI(&aHandleLoad)             = 0.000000;
    REDIT_LOAD_CALLBACK(&aHandleLoad)            = 0;
    RasterEdit(REDIT_LOAD, &aHandleLoad);
    G_XPOINT(&aPoints[0])                        = 1.000000;
    G_YPOINT(&aPoints[0])                        = 2.000000;
    G_XPOINT(&aPoints[1])                        = 30.500000;
    G_YPOINT(&aPoints[1])                        = 2.000000;
    G_XPOINT(&aPoints[2])                        = 10.000000;
    G_YPOINT(&aPoints[2])                        = 40.250000;
    G_PGON_VERTCNT(&REDIT_POLYGON_POLY(&aHandlePolygon)) = 3;
    G_PGON_VERTLST(&REDIT_POLYGON_POLY(&aHandlePolygon)) = &aPoints[0];
    RasterEdit(REDIT_POLYGON, &aHandlePolygon);
    Unknown command = 53;
    Unknown command = 200;
    RasterEdit(REDIT_AUTODESKEW);
    RasterEdit(REDIT_CLOSE, NULL);
)";

TEST_F(Journal, GoldenTextOfAShortSession) {
    setenv("ZELTRACE", path.c_str(), 1);
    // The record is all zero, yet the golden text assigns zoomFunc, SlineBuff and the rest: the
    // entry prints fixed names, not the pointers it was given.
    aHandleFunction f = {};
    ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &f), 0);
    aHandleColor c = {0, 2, 1, noteColour};
    ASSERT_EQ(RasterEdit(REDIT_COLOR, &c), 0);
    ASSERT_EQ(setLayer(0), 0);
    // The helper takes rows before columns: 50 rows and 100 columns appear in the journal as width
    // 100.0 and height 50.0, with 300 as row DPI and 200 as column DPI.
    ASSERT_EQ(create(50, 100, 300, 200), 0);
    ASSERT_EQ(writeRow(0, "#.#"), 0);
    aHandleRowBits rb = {0, nullptr};
    // A row of 100 pixels at 32 per word needs 4 words. Neither the row written above nor this
    // read has an entry in the golden text, where the zoom follows the create directly.
    std::vector<uint32_t> words(4);
    rb.words = words.data();
    ASSERT_EQ(RasterEdit(REDIT_READ_ROW_BITS, &rb), 0);
    aHandleZoom z = {{0, 0, 100, 50}, 25, 50, 3, 4};
    ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), 0);
    aHandleStatus st;
    ASSERT_EQ(RasterEdit(REDIT_STATUS, &st), 0);
    aHandleLoad load = {};
    // The name itself holds single backslashes; the journal doubles them so that the strcpy it
    // prints is valid C.
    strcpy(load.fileName, "C:\\scans\\plan.tif");
    load.angle = 1.5707963267948966;
    load.format = RIO_FMT_TIFF;
    // The result is left unchecked, because the test is about the entry, which is expected
    // whatever the load answers.
    RasterEdit(REDIT_LOAD, &load);
    GeoPoint points[3] = {{1, 2}, {30.5, 2}, {10, 40.25}};
    aHandlePolygon poly = {};
    poly.poly.vertcnt = 3;
    poly.poly.vertlst = points;
    RasterEdit(REDIT_POLYGON, &poly);
    // This code and 200 have no entry of their own, so the journal gives just their numbers, 53
    // and 200, although the engine answers them differently.
    ASSERT_EQ(RasterEdit(REDIT_SAFE_STATE, nullptr), 1);
    ASSERT_EQ(RasterEdit(200, nullptr), 0);
    RasterEdit(REDIT_AUTODESKEW, nullptr);
    ASSERT_EQ(RasterEdit(REDIT_CLOSE, nullptr), 0);
    EXPECT_EQ(text(), golden);
}

/* Every code, with no record and with an all-zero one: each entry is whole, and no row makes
 * a writer print a record name it does not have. */
TEST_F(Journal, EveryCodeWritesItsEntryWithTheRecordItNames) {
    setenv("ZELTRACE", path.c_str(), 1);
    alignas(16) unsigned char record[512] = {};
    for (int32_t code = -2; code <= 115; code++) {
        // Calling the writer directly runs no command, so codes can be tried that would change the
        // engine or fail on an empty record.
        WriteEditJournal(code, nullptr);
        WriteEditJournal(code, record);
    }
    std::string t = text();
    // glibc prints "(null)" for a null string argument, so its absence shows that no entry was
    // formatted with a missing name.
    EXPECT_EQ(t.find("(null)"), std::string::npos);
    EXPECT_NE(t.find("    RasterEdit(REDIT_LAYER_ZOOM, &aHandleLayerZoom);\n"), std::string::npos);
    EXPECT_NE(t.find("    RasterEdit(REDIT_LAYER_ZOOM, NULL);\n"), std::string::npos);
    EXPECT_EQ(t.find("REDIT_READ_ROW_BITS"), std::string::npos)
        << "row transfers are not journalled";
}

TEST_F(Journal, AbsentVariableSwitchesTheJournalOffForGood) {
    unsetenv("ZELTRACE");
    aHandleStatus st;
    ASSERT_EQ(RasterEdit(REDIT_STATUS, &st), 0);
    // The flag is set by the first command that finds no variable, and later commands do not look
    // again; only the fixture's reset lifts it.
    EXPECT_EQ(journalOff, 1);
    setenv("ZELTRACE", path.c_str(), 1);
    ASSERT_EQ(RasterEdit(REDIT_STATUS, &st), 0);
    EXPECT_EQ(text(), "") << "setting the variable later has no effect";
}

TEST_F(Journal, UnopenableFileChangesNoResult) {
    setenv("ZELTRACE", "/nonexistent-dir/journal.txt", 1);
    // A width of 0.5 is refused and the 10 x 10 create below succeeds, so both a failing and a
    // working command are seen to keep their results.
    aHandleCreate c = {0.5, 10, 200, 200};
    EXPECT_EQ(RasterEdit(REDIT_CREATE, &c), REDIT_RES_BAD_VALUE);
    EXPECT_EQ(create(10, 10), 0);
    EXPECT_EQ(journalFirst, 1) << "the header waits for a file that opens";
}

TEST_F(Journal, HeaderOnlyOnceAndLongNamesStayInTheBuffer) {
    setenv("ZELTRACE", path.c_str(), 1);
    aHandleSave save = {};
    memset(save.fileName, '\\', sizeof save.fileName); /* 256 backslashes, no terminator */
    RasterEdit(REDIT_SAVE, &save);
    RasterEdit(REDIT_SAVE, &save);
    std::string t = text();
    // Equal first and last positions mean the header does not occur a second time after two saves.
    EXPECT_EQ(t.find("// This trace created"), t.rfind("// This trace created"));
    std::string line =
        "    strcpy(REDIT_SAVE_FN(&aHandleSave), \"" + std::string(254, '\\') + "\");";
    EXPECT_NE(t.find(line + "\n"), std::string::npos) << "127 backslashes doubled, no more";

    char buffer[REDIT_NAME_SIZE + 16];
    // The 16 extra bytes are filled with x so that a write past REDIT_NAME_SIZE can be seen.
    memset(buffer, 'x', sizeof buffer);
    const char* name = "a\\b\\\\c";
    // The name has 6 characters and its terminator is at index 6, so the result, name + 7, points
    // just past the terminator.
    EXPECT_EQ(EscapeBackslashes(name, buffer), name + 7);
    EXPECT_STREQ(buffer, "a\\\\b\\\\\\\\c");
    std::string longName(400, 'n');
    // The result is again one past the terminator (400 + 1), even though the stored text is cut to
    // REDIT_NAME_SIZE - 1 characters.
    EXPECT_EQ(EscapeBackslashes(longName.c_str(), buffer), longName.c_str() + 401);
    EXPECT_EQ(strlen(buffer), (size_t)REDIT_NAME_SIZE - 1);
    EXPECT_EQ(buffer[REDIT_NAME_SIZE], 'x') << "nothing written past the buffer";
}

} // namespace
