// The image record table against the engine (its trace journal on) and the stand-in host:
// names, growth and the template copy rules, allocation failures injected through the heap
// layer, placement, saving read back with libtiff, the guard and the questions answered from
// the script, the turn, the open images' extents and the drawing limits, and the reset that
// the plug-in's installers run.
#include "commands/attachcommands.h"
#include "bridge/bridge.h"
#include "imagetable.h"
#include "bridge/promptids.h"
#include "frame/promptids.h"
#include "frame/report.h"
#include "frametest.h"
#include "heap/privheap.h"
#include "interact/interactstate.h"
#include "interact/vectoroutput.h"
#include "reditclient.h"
#include "reditstate.h"
#include "shippedprompts.h"
#include "zced.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <tiffio.h>

#include <numbers>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFormatTiffG4 = RIO_FMT_TIFF;

// Answers the same second on each call, so anything the journal writes from this clock stays equal
// from run to run.
time_t tableClock(void) {
    return 1765543425;
}

// Fixture for the tests that need the host and the engine. They read what the engine was told
// through journal() and what the host printed through transcript(). While the table is empty,
// frame().curImage points at frame().imageTemplate, so a test that adds no record works on the
// template itself.
class ImageTable : public FrameTest {
  protected:
    // FrameTest::SetUp comes first because the host and the support folder used below belong to
    // it. The engine is then unloaded and both layers are reset before the journal is set up, so
    // no record or raster of an earlier test is carried into this one.
    void SetUp() override {
        FrameTest::SetUp();
        RasterEditUnload();
        BridgeResetState();
        InteractResetState();
        journalPath = support.path + "/journal.txt";
        setenv("ZELTRACE", journalPath.c_str(), 1);
        reditSvc.journalClock = tableClock;
        // The journal settings are globals that outlive the fixture, so the same start values are
        // written here and again in TearDown.
        journalOff = 0;
        journalFirst = 1;
        loadTables();
        ASSERT_TRUE(newInchDrawing());
        // Later expectations rest on these template values, because the first record of a table
        // copies them. Scale 1 makes 1000 pixels at 200 dpi measure 5 units, and colour 3 is what
        // ImageRecordColor(0) must answer.
        frame().imageTemplate.scale = 1;
        frame().imageTemplate.imageColor = 3;
        frame().imageTemplate.saveFormat = kFormatTiffG4;
        // With the switch at 0 questions go to the command line; a test that wants message boxes
        // calls useDialogs(true).
        ASSERT_TRUE(host->setSysvar(GetDlgPrompt(kDlgPromptDialogSwitchVar), L"0"));
        host->clearTranscript();
    }
    void TearDown() override {
        // Disarmed before anything else: a test that leaves through an ASSERT between arming and
        // disarming would otherwise let the injected failure hit the cleanup below.
        heapFailAfter(0);
        unsetenv("ZELTRACE");
        reditSvc.journalClock = nullptr;
        journalOff = 0;
        journalFirst = 1;
        BridgeResetState();
        RasterEditUnload();
        FrameTest::TearDown();
    }
    // The journal's statements since the last look, blanks squeezed.
    std::string journal() {
        // The file is read from its start on each call and the lines already handed out are
        // skipped by count. Tests therefore also call this for its side effect alone: a bare
        // journal() forgets everything up to now, so the next call returns only what the step
        // under test wrote.
        std::ifstream in(journalPath);
        std::string line, out;
        int n = 0;
        while (std::getline(in, line)) {
            if (n++ < seen) continue;
            // Empty and comment lines are left out of the result but have been counted already, so
            // seen stays a line number of the file. The empty line must go before the substr
            // below, where find_first_not_of would give npos and substr would throw.
            if (line.empty() || line.rfind("//", 0) == 0) continue;
            std::string squeezed;
            // Leading blanks are cut and each run of blanks becomes one, so "  a  =   1;" is
            // returned as "a = 1;". The expected strings in the tests are written with single
            // blanks and line feeds between statements, and depend on this form.
            for (char c : line.substr(line.find_first_not_of(' ')))
                if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
            out += squeezed + "\n";
        }
        seen = n;
        return out;
    }
    // n records, each marked open with an engine raster.
    void addOpenRecords(int n) {
        for (int i = 0; i < n; i++) {
            // AddImageRecord makes the new record the current one, so the two flags below land on
            // the record just added. Only the flags are set and no raster is made; a test that
            // needs a real raster uses addRasterRecord.
            ASSERT_NE(AddImageRecord(), nullptr);
            frame().curImage->isOpen = 1;
            frame().curImage->engineRasterCreated = 1;
        }
    }
    // A record on an engine raster of that size (layer 0).
    void addRasterRecord(double width, double height, double dpi) {
        // The raster goes on layer 0 because the record added next is the first of the table,
        // index 0, and a record's index is also its engine layer.
        ASSERT_EQ(CreateRasterCanvas(0, width, height, dpi, dpi), 0);
        addOpenRecords(1);
        // Drops the statements of the setup, so the test's first look at the journal starts with
        // its own calls.
        journal();
    }
    // Moves the host version and the switch variable together, 24 with 1 or 11 with 0, so that the
    // two agree on whether a question is a box or a command line prompt.
    void useDialogs(bool on) {
        frame().hostMajorVersion = on ? 24 : 11;
        ASSERT_TRUE(host->setSysvar(GetDlgPrompt(kDlgPromptDialogSwitchVar), on ? L"1" : L"0"));
    }
    std::string journalPath;
    // Lines of the journal file already read, blank and comment lines included. It starts at 0 in
    // each test, since googletest builds a new fixture object for each one.
    int seen = 0;
};

// Turns one entry of the prompt list into a table row. The # operator makes the constant's own
// name a string, so a failure can name the prompt and not just its number.
#define BRIDGE_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kBridgePrompts[] = {BRIDGE_MAIN_PROMPTS(BRIDGE_PROMPT_ROW)};
#undef BRIDGE_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfTheImageBridgeIsThereForItsUse) {
    // The table is generated from BRIDGE_MAIN_PROMPTS, so a prompt added to that list is checked
    // here without an edit to this test.
    ExpectNamedPromptsShipped("kova", kBridgePrompts, std::size(kBridgePrompts));
}

TEST_F(ImageTable, NamesGrowthAndTheTemplateCopy) {
    ASSERT_NE(AddImageRecord(), nullptr);
    // The pointer array is allocated for 8 records at once and doubles when full: the ninth record
    // further down takes it to 16.
    EXPECT_EQ(heapBlockSize(session().imageRecords), 8 * sizeof(ImageRecord*));
    EXPECT_STREQ(frame().curImage->engineLayerName, L"L1");
    EXPECT_STREQ(frame().curImage->fileName, L"UNNAMED");
    EXPECT_EQ(frame().curImage->imageColor, 3); // from the template
    // The record is a copy with its own storage, so a change to it must not reach the template.
    EXPECT_NE(frame().curImage, &frame().imageTemplate);
    frame().curImage->scale = 5;
    frame().imageTemplate.scale = 2;
    // The two possible sources now differ, 5 in the current record and 2 in the template, which
    // lets the check below tell which one was copied.
    ASSERT_NE(AddImageRecord(), nullptr);
    EXPECT_STREQ(frame().curImage->engineLayerName, L"L2");
    EXPECT_EQ(frame().curImage->scale, 5); // the record before, not the template
    EXPECT_EQ(session().curImageIndex, 1);
    // A name already held is passed over.
    wcscpy(session().imageRecords[0]->engineLayerName, L"L3");
    // The table holds L3 and L2 at this point. The third record would be named L3 by its position,
    // finds that name in record 0 and moves on to L4.
    ASSERT_NE(AddImageRecord(), nullptr);
    EXPECT_STREQ(frame().curImage->engineLayerName, L"L4");
    // Six more records make nine, one more than the first array holds, so this loop crosses the
    // growth. The scale check that follows shows that the pointers survived the move and that 5
    // was passed on from record to record.
    for (int i = 3; i < 9; i++)
        ASSERT_NE(AddImageRecord(), nullptr);
    EXPECT_EQ(session().imageCount, 9);
    EXPECT_EQ(heapBlockSize(session().imageRecords), 16 * sizeof(ImageRecord*));
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(session().imageRecords[i]->scale, 5) << i;

    // Closing: the current record becomes the template, with the saved scale back.
    session().templateScale = 0.5;
    // A setting and two properties of the image itself: hybridMode has to live on in the template,
    // while dpi and hasFile have to come back as 0, because the template describes no image.
    frame().curImage->hybridMode = 7;
    frame().curImage->dpi = 300;
    frame().curImage->hasFile = 1;
    // Answers 1 when there were records to close; an empty table answers 0, as the next test
    // shows.
    EXPECT_EQ(CloseAllImageRecords(), 1);
    EXPECT_EQ(session().imageCount, 0);
    EXPECT_EQ(session().imageRecords, nullptr);
    EXPECT_EQ(frame().curImage, &frame().imageTemplate);
    EXPECT_EQ(frame().imageTemplate.hybridMode, 7);
    EXPECT_EQ(frame().imageTemplate.scale, 0.5);
    EXPECT_EQ(frame().imageTemplate.dpi, 0);
    EXPECT_EQ(frame().imageTemplate.isOpen, 0);
    EXPECT_EQ(frame().imageTemplate.hasFile, 0);
    EXPECT_EQ(frame().imageTemplate.engineRasterCreated, 1);
    std::string closed = journal();
    // REDIT_CLOSE is sent with NULL and so names no layer; it acts on the current one. Each close
    // therefore has to follow directly on the statement pair that selects its layer, and the
    // search string spans all of them with nothing allowed in between.
    for (int layer = 0; layer < 9; layer++)
        EXPECT_NE(
            closed.find("REDIT_CUR_RASTER_LAYER(&aHandleCurRastLayer) = " + std::to_string(layer) +
                        ";\nRasterEdit(REDIT_SET_CUR_RAST_LAYER, "
                        "&aHandleCurRastLayer);\nRasterEdit(REDIT_"
                        "CLOSE, NULL);"),
            std::string::npos)
            << layer << "\n"
            << closed;
    EXPECT_NE(closed.find("RasterEdit(REDIT_SET_DEFAULTS"), std::string::npos);

    // With the table empty the copy is taken from the template again, so the scale is the 0.5
    // restored on closing and not the 5 of the closed records.
    ASSERT_NE(AddImageRecord(), nullptr);
    EXPECT_STREQ(frame().curImage->engineLayerName, L"L1"); // the names start again
    EXPECT_EQ(frame().curImage->scale, 0.5);
}

TEST_F(ImageTable, ClosingAnEmptyTableChangesNothing) {
    // A closing that went ahead would set this to 0, as the test above shows, so 123 reveals
    // whether the template was touched. memcmp then covers the remaining fields as well.
    frame().imageTemplate.dpi = 123;
    ImageRecord before = frame().imageTemplate;
    EXPECT_EQ(CloseAllImageRecords(), 0);
    EXPECT_EQ(memcmp(&before, &frame().imageTemplate, sizeof before), 0);
    EXPECT_EQ(journal(), "");
}

// Every allocation of the table failing in turn: engine error 1 is reported, the current
// record is marked out of memory (so no record counts as open), and the table keeps what it
// held.
TEST_F(ImageTable, AllocationFailuresLeaveTheTableAsItWas) {
    // failAt counts allocations from the moment of arming. With 3 records the array has room, so
    // the first allocation is the record; with 0 or 8 records the array comes first and the record
    // second.
    struct Case {
        const char* name;
        int recordsBefore;
        long failAt;
    } cases[] = {
        {"first array", 0, 1},  {"first record", 0, 2},        {"a record without growth", 3, 1},
        {"growth to 16", 8, 1}, {"record after growth", 8, 2},
    };
    const std::string outOfMemory = narrow(GetPrompt(kPromptOutOfMemory));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty table: the names are checked from L1 up, and the number of
        // records decides whether the next one makes the array grow.
        BridgeResetState();
        // In the first two cases the current record is the template itself, so the out-of-memory
        // mark lands there. It is cleared by hand so that no case starts with the mark of the one
        // before.
        frame().imageTemplate.outOfMemory = 0;
        addOpenRecords(c.recordsBefore);
        ImageRecord* current = frame().curImage;
        ImageRecord** array = session().imageRecords;
        // An empty table has no array, and so no block whose size could be asked.
        size_t capacity = array ? heapBlockSize(array) : 0;
        host->clearTranscript();
        // The failure is armed for this single call and disarmed before the checks, which may
        // allocate themselves.
        heapFailAfter(c.failAt);
        EXPECT_EQ(AddImageRecord(), nullptr);
        heapFailAfter(0);
        EXPECT_EQ(session().imageCount, c.recordsBefore);
        EXPECT_EQ(session().curImageIndex, c.recordsBefore > 0 ? c.recordsBefore - 1 : 0);
        EXPECT_EQ(frame().curImage, current);
        EXPECT_EQ(current->outOfMemory, 1);
        EXPECT_NE(transcript().find(outOfMemory), std::string::npos);
        // Only when the very first allocation fails must the array be the same block as before. In
        // the case that fails at the second allocation the array has already grown, so its address
        // and size are left out of the comparison.
        if (c.recordsBefore > 0 && c.failAt == 1) {
            EXPECT_EQ(session().imageRecords, array);
            EXPECT_EQ(heapBlockSize(session().imageRecords), capacity);
        }
        for (int i = 0; i < c.recordsBefore; i++)
            EXPECT_STREQ(session().imageRecords[i]->engineLayerName,
                         (L"L" + std::to_wstring(i + 1)).c_str());
        // The mark sits on the current record, the last one, yet record 0 also reads as not open
        // although its isOpen is 1: the out-of-memory state of the current record speaks for the
        // whole table. Without records there is no record 0 to ask.
        if (c.recordsBefore > 0) {
            EXPECT_EQ(ImageTableOutOfMemory(), 1);
            EXPECT_EQ(ImageRecordIsOpen(session().imageRecords[0]), 0);
            EXPECT_EQ(AnyImageRecordOpen(), 0);
        }
    }
}

TEST_F(ImageTable, PlacementFollowsTheEngineRaster) {
    // 1000 by 500 pixels at 200 dpi and scale 1 give 5 by 2.5 drawing units. From the insertion
    // point 10,20 the extents therefore reach 15,22.5.
    addRasterRecord(1000, 500, 200);
    EXPECT_EQ(UpdateImagePlacement(10, 20), 0);
    // A reference to the record, not a copy, so the checks below see each later placement without
    // fetching it again.
    const ImageRecord& r = *frame().curImage;
    EXPECT_EQ(r.pixelWidth, 1000);
    EXPECT_EQ(r.pixelHeight, 500);
    EXPECT_EQ(r.dpi, 200);
    EXPECT_EQ(r.insertionPoint.x, 10);
    EXPECT_EQ(r.insertionPoint.y, 20);
    EXPECT_EQ(r.extents.xmin, 10);
    EXPECT_EQ(r.extents.ymin, 20);
    EXPECT_EQ(r.extents.xmax, 15);
    EXPECT_EQ(r.extents.ymax, 22.5);
    // The view scale is in pixels per drawing unit, 200 here, and the view origin is the upper
    // left corner of the extents: xmin 10 with ymax 22.5.
    EXPECT_EQ(frame().viewScale, 200);
    EXPECT_EQ(frame().viewOrigin.x, 10);
    EXPECT_EQ(frame().viewOrigin.y, 22.5);
    std::string j = journal();
    EXPECT_NE(j.find("REDIT_LAYER_INSERT_LAYER(&aHandleLayerInsert) = 0;\n"
                     "REDIT_LAYER_INSERT_UNITS(&aHandleLayerInsert) = 1.000000;\n"
                     "G_XPOINT(&REDIT_LAYER_INSERT_ORIGIN(&aHandleLayerInsert)) = 10.000000;\n"
                     "G_YPOINT(&REDIT_LAYER_INSERT_ORIGIN(&aHandleLayerInsert)) = 20.000000;\n"
                     "RasterEdit(REDIT_SET_INSERT_BY_LAYER, &aHandleLayerInsert);"),
              std::string::npos)
        << j;

    // Scale multiplies the size: 1000 * 4 / 200 = 20 and 500 * 4 / 200 = 10. The engine is given
    // the inverse, 1 / 4 = 0.25.
    frame().curImage->scale = 4;
    EXPECT_EQ(UpdateImagePlacement(0, 0), 0);
    EXPECT_EQ(r.extents.xmax, 20);
    EXPECT_EQ(r.extents.ymax, 10);
    EXPECT_NE(journal().find("REDIT_LAYER_INSERT_UNITS(&aHandleLayerInsert) = 0.250000;"),
              std::string::npos);

    // No size or place in drawing units: nothing changes and the engine is not told.
    struct Refused {
        double scale, x;
    } refused[] = {{0, 3}, {-1, 3}, {NAN, 3}, {1, NAN}, {1, INFINITY}};
    // Each call passes y 3 and, in the scale cases, x 3, while the last good placement was at 0,0
    // with a width of 20. Finding 0 and 20 afterwards shows that the record was not written before
    // the value was refused.
    for (const Refused& c : refused) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.x);
        frame().curImage->scale = c.scale;
        EXPECT_EQ(UpdateImagePlacement(c.x, 3), REDIT_RES_BAD_VALUE);
        EXPECT_EQ(r.insertionPoint.x, 0);
        EXPECT_EQ(r.extents.xmax, 20);
        EXPECT_EQ(journal().find("REDIT_SET_INSERT_BY_LAYER"), std::string::npos);
    }
}

TEST_F(ImageTable, RecordFieldsByIndexOnlyInsideTheTable) {
    addOpenRecords(2);
    session().imageRecords[1]->imageColor = 6;
    session().imageRecords[1]->engineRasterCreated = 0;
    struct Case {
        int32_t index, colour, created;
    } cases[] = {{0, 3, 1}, {1, 6, 0}, {2, 0, 0}, {-1, 0, 0}, {INT32_MIN, 0, 0}};
    // Index 2 is one past the end and the negative ones lie before the start; all of them answer 0
    // rather than reading outside the array. Record 0 keeps the template's colour 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ImageRecordColor(c.index), c.colour);
        EXPECT_EQ(ImageRecordEngineRasterCreated(c.index), c.created);
    }
    // Asking by index leaves the current record alone; it is still the one added last.
    EXPECT_EQ(GetCurImageIndex(), 1);
}

TEST_F(ImageTable, ScaleFactorOnlyWhenTheRecordSaysSo) {
    // The table is empty, so this is the template. The factor applies to configuredScale and not
    // to the scale in force: 2 * 3 = 6. With the flag off the second call returns to the plain 2
    // and ignores the factor, so repeated calls do not build up.
    frame().curImage->configuredScale = 2;
    frame().curImage->scaleByFactor = 1;
    SetImageScaleFactor(3);
    EXPECT_EQ(frame().curImage->scale, 6);
    frame().curImage->scaleByFactor = 0;
    SetImageScaleFactor(3);
    EXPECT_EQ(frame().curImage->scale, 2);
}

// Reads a one-bit TIFF: width, height and the number of black pixels.
bool readTiff(const std::string& path, uint32_t* width, uint32_t* height, long* black) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return false;
    // TIFFGetField leaves its target alone when the tag is missing, so this value is then the one
    // used.
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    std::vector<uint8_t> row(TIFFScanlineSize(t));
    *black = 0;
    for (uint32_t y = 0; y < *height; y++) {
        if (TIFFReadScanline(t, row.data(), y, 0) < 0) {
            TIFFClose(t);
            return false;
        }
        for (uint32_t x = 0; x < *width; x++) {
            // Pixels are packed with the leftmost in the highest bit: x = 10 is byte 1, mask 0x20.
            // A set bit is black under MINISWHITE and white otherwise, so the pixel counts as
            // black when the bit agrees with the photometric.
            bool set = row[x / 8] & (0x80 >> (x % 8));
            *black += set == (photometric == PHOTOMETRIC_MINISWHITE);
        }
    }
    TIFFClose(t);
    return true;
}

TEST_F(ImageTable, SavingALayerReadsBackAndTooLongPathsNeverReachTheEngine) {
    addRasterRecord(100, 40, 200);
    // A row of 100 pixels takes four 32-bit words, hence 16 bytes. Bytes 4 to 7 are full, which is
    // 32 black pixels, the number read back below.
    uint8_t words[16] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}; // x 32..63 of the row
    ASSERT_EQ(PutRasterRow(20, words), 0);
    journal();
    std::string path = support.path + "/saved.tif";
    EXPECT_EQ(SaveCurrentImageRecord(widen(path).c_str()), 1);
    EXPECT_EQ(frame().curImage->hasFile, 1);
    EXPECT_STREQ(frame().curImage->fileName, widen(path).c_str());
    EXPECT_STREQ(frame().curImage->saveExtension, L".tif");
    EXPECT_NE(transcript().find("Image saved to " + path + "."), std::string::npos);
    uint32_t w = 0, h = 0;
    long black = 0;
    ASSERT_TRUE(readTiff(path, &w, &h, &black));
    EXPECT_EQ(w, 100u);
    EXPECT_EQ(h, 40u);
    EXPECT_EQ(black, 32);

    // Both paths come to 256 bytes, the second with only 128 characters, since each takes two
    // bytes in UTF-8. The limit is therefore on the bytes and not on the characters.
    struct Case {
        const char* name;
        std::wstring path;
    } refused[] = {
        {"256 bytes and the terminator", std::wstring(256, L'a')},
        {"128 two-byte characters", std::wstring(128, L'\u00e9')},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        host->clearTranscript();
        journal();
        EXPECT_EQ(SaveImageRecordLayer(c.path.c_str(), 0), 0);
        EXPECT_NE(transcript().find("The path " + narrow(c.path) + " is too long."),
                  std::string::npos);
        // The refusal comes before any engine call, so not even a change of layer is in the
        // journal.
        EXPECT_EQ(journal(), "");
    }
    // 255 one-byte characters, all the record holds, fit.
    host->clearTranscript();
    // The filler takes what is left after the folder, the slash and the four characters of ".tif".
    // The assertion below guards this sum, which holds only while the folder's path has one
    // character per byte.
    std::wstring longest = widen(support.path) + L"/" +
                           std::wstring(255 - support.path.size() - 1 - 4, L'b') + L".tif";
    ASSERT_EQ(longest.size(), 255u);
    EXPECT_EQ(SaveImageRecordLayer(longest.c_str(), 0), 1);
    EXPECT_EQ(transcript().find("too long"), std::string::npos);
    journal();

    // A record that is not open is not saved.
    frame().curImage->isOpen = 0;
    // Index 0 exists but is not open, and index 5 lies outside the table; both are refused without
    // a word to the engine.
    EXPECT_EQ(SaveImageRecordLayer(widen(path).c_str(), 0), 0);
    EXPECT_EQ(SaveImageRecordLayer(widen(path).c_str(), 5), 0);
    EXPECT_EQ(journal(), "");
}

// A TIFF of one bitonal page of width x height with the given rows (packed, ink set).
void writeOnePageTiff(const std::string& path, uint32_t width, uint32_t height, uint8_t ink) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // One strip holds the whole page, so codedPage, which reads strip 0 only, gets all of its
    // coded data.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<uint8_t> row((width + 7) / 8, ink);
    for (uint32_t y = 0; y < height; y++) {
        // libtiff may change the buffer it is given while writing, so each row is written from a
        // fresh copy and the pattern stays intact.
        std::vector<uint8_t> copy = row;
        TIFFWriteScanline(t, copy.data(), y, 0);
    }
    TIFFClose(t);
}

// The pages of a TIFF and the coded bytes of page `index`.
std::string codedPage(const std::string& path, int index, int* pages) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    *pages = 0;
    if (!t) return "";
    *pages = TIFFNumberOfDirectories(t);
    std::string bytes;
    // Pages count from 0. A page that is not there gives an empty string, with the page count
    // still filled in. The strip is read undecoded, so a page that was coded anew with the same
    // pixels but other bytes would also be noticed.
    if (TIFFSetDirectory(t, (tdir_t)index)) {
        bytes.resize((size_t)TIFFRawStripSize(t, 0));
        TIFFReadRawStrip(t, 0, bytes.data(), (tmsize_t)bytes.size());
    }
    TIFFClose(t);
    return bytes;
}

// The engine's save of a raster back into its own file of several pages replaces the first
// page and keeps the others; a save over another file of several pages is refused.
TEST_F(ImageTable, SavingALayerIntoAMultiPageFileKeepsTheOtherPages) {
    addRasterRecord(100, 40, 200);
    frame().curImage->saveFormat = 10; // TIFF, group 4
    std::string own = support.path + "/pages.tif", other = support.path + "/other.tif";
    ASSERT_EQ(SaveCurrentImageRecord(widen(own).c_str()), 1);
    writeOnePageTiff(support.path + "/second.tif", 64, 16, 0x5a);
    // tiffcp reads pages.tif, so its result goes to other.tif first and is copied back afterwards.
    // Both files then hold the same two pages, and only pages.tif is the record's own file. The
    // tool has to be on the PATH.
    ASSERT_EQ(std::system(("tiffcp " + own + " " + support.path + "/second.tif " + other +
                           " && cp " + other + " " + own)
                              .c_str()),
              0);
    int pages = 0;
    // The second page as it stands before the save, for the comparison afterwards.
    std::string second = codedPage(own, 1, &pages);
    ASSERT_EQ(pages, 2);
    // Four full bytes are 32 black pixels on a raster that was blank. readTiff looks at the first
    // page, so its count of 32 shows that the new picture replaced that page.
    uint8_t words[16] = {0xff, 0xff, 0xff, 0xff};
    ASSERT_EQ(PutRasterRow(5, words), 0);
    EXPECT_EQ(SaveCurrentImageRecord(widen(own).c_str()), 1) << transcript();
    EXPECT_EQ(codedPage(own, 1, &pages), second);
    EXPECT_EQ(pages, 2);
    uint32_t w = 0, h = 0;
    long black = 0;
    ASSERT_TRUE(readTiff(own, &w, &h, &black));
    EXPECT_EQ(black, 32);

    // The whole file is kept in memory, so the refusal is checked byte for byte and not only by
    // its message.
    std::ifstream before(other, std::ios::binary);
    std::string otherBytes((std::istreambuf_iterator<char>(before)), {});
    host->clearTranscript();
    EXPECT_EQ(SaveCurrentImageRecord(widen(other).c_str()), 0);
    EXPECT_NE(transcript().find("other.tif holds 2 pages"), std::string::npos) << transcript();
    std::ifstream after(other, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), otherBytes);
}

TEST_F(ImageTable, AFailedSaveIsReportedAndTheEngineGoesBackToTheCurrentLayer) {
    addRasterRecord(64, 32, 200);
    addOpenRecords(1);
    // The current index and the current pointer describe the same record, so they are moved
    // together. Record 0 is now current while the save below asks for layer 1.
    session().curImageIndex = 0;
    frame().curImage = session().imageRecords[0];
    journal();
    EXPECT_EQ(SaveImageRecordLayer(L"/no/such/folder/x.tif", 1), 0);
    std::string j = journal();
    // Three positions in the journal: layer 1 selected, the save tried, layer 0 selected again.
    // The return to layer 0 has to happen although the save failed, or later engine calls would
    // act on a layer other than the current record's.
    size_t to1 = j.find("REDIT_CUR_RASTER_LAYER(&aHandleCurRastLayer) = 1;");
    size_t save = j.find("RasterEdit(REDIT_SAVE,");
    size_t back = j.find("REDIT_CUR_RASTER_LAYER(&aHandleCurRastLayer) = 0;");
    ASSERT_NE(to1, std::string::npos) << j;
    ASSERT_NE(save, std::string::npos) << j;
    ASSERT_NE(back, std::string::npos) << j;
    EXPECT_TRUE(to1 < save && save < back);
    // The name is taken over only after a save that worked, so the record still has its first one.
    EXPECT_STREQ(session().imageRecords[1]->fileName, L"UNNAMED");
    EXPECT_EQ(transcript().find("Image saved"), std::string::npos);
}

int g_activationAnswer = 0;
int g_activations = 0;
int countedActivation(int32_t) {
    g_activations++;
    return g_activationAnswer;
}

TEST_F(ImageTable, TheGuardSendsACommandWithoutAnImageThroughActivation) {
    const std::string noImage = "\n" + narrow(GetPrompt(kPromptNoActiveImage)) + "\n";
    const std::string notBuilt = "This command is not available yet.";
    // The plug-in's own activation: a drawing without images is offered a new raster (GCREATE,
    // cancelled here at its first question), and the command does not go on.
    EXPECT_EQ(IsmEnsureActiveImage(frame().curImage, Cmd_GACTIVE), 0);
    EXPECT_NE(transcript().find(noImage), std::string::npos) << transcript();
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptNoImageCreating))), std::string::npos)
        << transcript();
    EXPECT_EQ(transcript().find(notBuilt), std::string::npos) << transcript();

    // The guard passes on what the activation answers, so both answers are tried, each with
    // exactly one call.
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        host->clearTranscript();
        g_activationAnswer = answer;
        g_activations = 0;
        EXPECT_EQ(IsmEnsureActiveImage(frame().curImage, countedActivation), answer);
        EXPECT_EQ(g_activations, 1);
        EXPECT_NE(transcript().find(noImage), std::string::npos);
        EXPECT_EQ(transcript().find(notBuilt), std::string::npos);
    }
    // An open record out of memory counts as no image.
    addOpenRecords(1);
    // g_activationAnswer is still 0 from the last turn of the loop above, which is the 0 expected
    // here.
    frame().curImage->outOfMemory = 1;
    g_activations = 0;
    EXPECT_EQ(IsmEnsureActiveImage(frame().curImage, countedActivation), 0);
    EXPECT_EQ(g_activations, 1);
    // An open record without an active image whose definition is loaded: activation again.
    frame().curImage->outOfMemory = 0;
    host->clearTranscript();
    g_activations = 0;
    g_activationAnswer = 1;
    EXPECT_EQ(IsmEnsureActiveImage(frame().curImage, countedActivation), 1);
    EXPECT_EQ(g_activations, 1);
    EXPECT_EQ(transcript().find(notBuilt), std::string::npos);
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptNoActiveImage))),
              std::string::npos); // Without a body handed in the guard says so and answers 0.
    host->clearTranscript();
    g_activations = 0;
    EXPECT_EQ(IsmEnsureActiveImage(nullptr, nullptr), 0);
    EXPECT_EQ(g_activations, 0);
    EXPECT_NE(transcript().find(notBuilt), std::string::npos) << transcript();
}

// The guard's test alone says no, silently and without activation, for every way of missing an
// active image.
TEST_F(ImageTable, ActiveImageReadyAsksNothing) {
    // Reset because the counter is a global that other tests also move.
    g_activations = 0;
    host->clearTranscript();
    EXPECT_EQ(IsmActiveImageReady(nullptr), 0);
    EXPECT_EQ(IsmActiveImageReady(frame().curImage), 0); // an empty table
    addOpenRecords(1);
    EXPECT_EQ(IsmActiveImageReady(frame().curImage), 0); // no definition loaded
    frame().curImage->outOfMemory = 1;
    EXPECT_EQ(IsmActiveImageReady(frame().curImage), 0);
    frame().curImage->outOfMemory = 0;
    EXPECT_EQ(g_activations, 0);
    EXPECT_EQ(transcript(), "");
}

TEST_F(ImageTable, CloseQuestionsAnsweredFromTheScript) {
    // result and closed are separate because the two questions differ on No:
    // ConfirmCloseImageRecords answers 0, while AskCloseAllImageRecords answers 1 and keeps the
    // images. Its 0 is left for cancel, so a caller of that one cannot take 1 to mean that the
    // table is empty.
    struct Case {
        const char* name;
        bool dialog;
        const wchar_t* script;
        int (*ask)();
        int result;
        bool closed;
    } cases[] = {
        {"box OK", true, L"msgbox ok\n", ConfirmCloseImageRecords, 1, true},
        {"box Cancel", true, L"msgbox cancel\n", ConfirmCloseImageRecords, 0, false},
        {"yes", false, L"yes\n", ConfirmCloseImageRecords, 1, true},
        {"y", false, L"y\n", ConfirmCloseImageRecords, 1, true},
        {"no", false, L"no\n", ConfirmCloseImageRecords, 0, false},
        {"Enter keeps no", false, L"\n", ConfirmCloseImageRecords, 0, false},
        {"cancel", false, L"^C\n", ConfirmCloseImageRecords, 0, false},
        {"twin: Yes", true, L"msgbox yes\n", AskCloseAllImageRecords, 1, true},
        {"twin: No", true, L"msgbox no\n", AskCloseAllImageRecords, 1, false},
        {"twin: Cancel", true, L"msgbox cancel\n", AskCloseAllImageRecords, 0, false},
        {"twin: yes", false, L"yes\n", AskCloseAllImageRecords, 1, true},
        {"twin: Enter", false, L"\n", AskCloseAllImageRecords, 1, false},
        {"twin: cancel", false, L"^C\n", AskCloseAllImageRecords, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeResetState();
        useDialogs(c.dialog);
        addOpenRecords(2);
        // The host keeps its list of boxes through the whole loop, so each case counts from here:
        // one more box with dialogs, none on the command line.
        size_t boxes = host->messageBoxes().size();
        host->clearTranscript();
        // The answer is queued before the question, since ask() runs to its end within the call
        // and reads it from there.
        host->feed(c.script);
        EXPECT_EQ(c.ask(), c.result);
        EXPECT_EQ(session().imageCount, c.closed ? 0 : 2);
        EXPECT_EQ(host->messageBoxes().size(), boxes + (c.dialog ? 1 : 0));
        if (c.dialog) {
            const ZwMessageBoxRecord& box = host->messageBoxes().back();
            bool confirm = c.ask == ConfirmCloseImageRecords;
            EXPECT_EQ(box.text,
                      GetPrompt(confirm ? kPromptCloseAllImages : kPromptImagesMustClose));
            EXPECT_EQ(box.caption, confirm ? GetPrompt(kPromptWarningCaption)
                                           : GetDlgPrompt(kDlgPromptQuestionCaption));
            EXPECT_EQ(box.type, confirm ? (unsigned)(MB_OKCANCEL | MB_ICONWARNING)
                                        : (unsigned)(MB_YESNOCANCEL | MB_ICONQUESTION));
        } else if (c.ask == ConfirmCloseImageRecords) {
            EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptCloseAllImages))),
                      std::string::npos);
            EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptGoOn))), std::string::npos);
        } else {
            // This question prints its notice and the request to go on as one line joined by a
            // blank, so they are searched for as one string; the other question's two texts are
            // looked for separately.
            EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptImagesMustClose)) + " " +
                                        narrow(GetPrompt(kPromptGoOn))),
                      std::string::npos)
                << transcript();
        }
    }
    // Nothing to ask: an empty table is closed already, a table out of memory is refused.
    for (int (*ask)() : {ConfirmCloseImageRecords, AskCloseAllImageRecords}) {
        BridgeResetState();
        size_t boxes = host->messageBoxes().size();
        useDialogs(true);
        // No answer is fed in this loop. An empty table answers 1, and with the out-of-memory mark
        // set the answer is 0 with the record kept, both without a box.
        EXPECT_EQ(ask(), 1);
        addOpenRecords(1);
        frame().curImage->outOfMemory = 1;
        EXPECT_EQ(ask(), 0);
        EXPECT_EQ(session().imageCount, 1);
        EXPECT_EQ(host->messageBoxes().size(), boxes);
    }
}

TEST_F(ImageTable, OpenImagesExtentsAndTheLimitsTheyWiden) {
    int32_t dpi = -1;
    double ratio = -1;
    GeoExtents e = {};
    // With no image to count, the outputs are the start values of the search: a very large
    // minimum, a maximum of 0 and a ratio of 10000. A caller has to look at the returned count
    // before using them.
    EXPECT_EQ(GetOpenImagesExtents(&e, &dpi, &ratio), 0);
    EXPECT_EQ(e.xmin, 2147483647.0);
    EXPECT_EQ(e.ymin, 2147483647.0);
    EXPECT_EQ(e.xmax, 0);
    EXPECT_EQ(e.ymax, 0);
    EXPECT_EQ(dpi, 0);
    EXPECT_EQ(ratio, 10000);

    // The last two records each lack one of the two flags and carry the widest extents and the
    // highest dpi, so counting either by mistake would change the results below.
    struct Rec {
        int open, created;
        double scale, dpi;
        GeoExtents extents;
    } recs[] = {{1, 1, 1, 200, {0, 0, 5, 2.5}},
                {1, 1, 2, 600.5, {-1, 3, 2, 40}},
                {0, 1, 1, 1000, {-100, -100, 100, 100}},
                {1, 0, 1, 1000, {-100, -100, 100, 100}}};
    for (const Rec& r : recs) {
        ASSERT_NE(AddImageRecord(), nullptr);
        // Both flags are written for each record, since a new one starts as a copy of the record
        // before it.
        frame().curImage->isOpen = r.open;
        frame().curImage->engineRasterCreated = r.created;
        frame().curImage->scale = r.scale;
        frame().curImage->dpi = r.dpi;
        frame().curImage->extents = r.extents;
    }
    // Two records count. Their units per pixel are 1 / 200 = 0.005 and 2 / 600.5, about 0.0033;
    // the smaller one decides both the ratio and the dpi, and 600.5 is cut to 600.
    EXPECT_EQ(GetOpenImagesExtents(&e, &dpi, &ratio), 2);
    EXPECT_EQ(e.xmin, -1);
    EXPECT_EQ(e.ymin, 0);
    EXPECT_EQ(e.xmax, 5);
    EXPECT_EQ(e.ymax, 40);
    EXPECT_EQ(dpi, 600); // of the record with the fewest units a pixel, truncated
    EXPECT_EQ(ratio, 2 / 600.5);

    ASSERT_TRUE(host->setSysvar(L"LIMMIN", L"0,0"));
    ASSERT_TRUE(host->setSysvar(L"LIMMAX", L"12,9"));
    // The limits only ever grow here: the lower corner becomes -1,0 from 0,0, and the upper one
    // keeps its 12, which is beyond the images' 5, while 9 rises to 40. The change goes through
    // the host's LIMITS command.
    ExtendLimitsToOpenImages();
    EXPECT_EQ(host->sysvar(L"LIMMIN"), L"-1,0");
    EXPECT_EQ(host->sysvar(L"LIMMAX"), L"12,40");
    EXPECT_EQ(host->commandLog().back().name, L"LIMITS");
}

// Without an active image the turn stops after the engine step (the activation tests turn an
// active one).
TEST_F(ImageTable, TurnWithoutAnActiveImageStopsAfterTheEngineStep) {
    addRasterRecord(100, 40, 200);
    ASSERT_EQ(UpdateImagePlacement(1, 2), 0);
    host->clearTranscript();
    // Answers 0 although the engine has turned the raster, so the record has to show it: width and
    // height change places and the insertion point 1,2 stays, which gives 40 / 200 = 0.2 units of
    // width from x = 1.
    EXPECT_EQ(TurnCurrentImage(std::numbers::pi / 2), 0);
    EXPECT_EQ(frame().curImage->pixelWidth, 40);
    EXPECT_EQ(frame().curImage->pixelHeight, 100);
    EXPECT_EQ(frame().curImage->extents.xmin, 1);
    EXPECT_EQ(frame().curImage->extents.xmax, 1 + 40 / 200.0);
    EXPECT_EQ(transcript().find("This command is not available yet."), std::string::npos);
    std::string j = journal();
    EXPECT_NE(j.find("REDIT_TURN_ANGLE(&aHandleTurn) = 1.57079"), std::string::npos) << j;

    // The engine refuses: reported, and nothing placed.
    RasterEditUnload();
    host->clearTranscript();
    // The answer is 0 again, so the width tells the two cases apart: a second turn that went
    // through would have made it 100.
    EXPECT_EQ(TurnCurrentImage(std::numbers::pi / 2), 0);
    EXPECT_EQ(frame().curImage->pixelWidth, 40);
    EXPECT_EQ(transcript().find("This command is not available yet."), std::string::npos);
}

TEST_F(ImageTable, AutoDeskewRunsItsFourStepsInOrder) {
    addRasterRecord(64, 32, 200);
    int rc = AutoDeskewCurrentImage();
    std::string j = journal();
    const char* steps[] = {"RasterEdit(REDIT_PICK_CUT, NULL);", "RasterEdit(REDIT_ADD, NULL);",
                           "RasterEdit(REDIT_CLEAR, NULL);", "RasterEdit(REDIT_AUTODESKEW"};
    size_t at = 0;
    for (const char* s : steps) {
        // Each search starts where the last step was found, so a step that ran too early is not
        // accepted.
        size_t found = j.find(s, at);
        ASSERT_NE(found, std::string::npos) << s << "\n" << j;
        at = found;
    }
    EXPECT_EQ(rc, reditCall<REDIT_AUTODESKEW>()); // the answer of the last step
}

// A refused step ends the chain with its answer: no measure on a pick never cleared, and no
// angle from it.
TEST_F(ImageTable, AutoDeskewStopsAtTheFirstRefusedStep) {
    addRasterRecord(64, 32, 200);
    journal();
    heapFailAfter(1); // the clear, the first step with a work heap, cannot have it
    // Starts at 1 so that the 0 expected below must have been written by the call.
    double angle = 1;
    int rc = AutoDeskewCurrentImage(&angle);
    heapFailAfter(0);
    EXPECT_EQ(rc, REDIT_RES_MEMORY);
    EXPECT_EQ(angle, 0);
    std::string j = journal();
    EXPECT_NE(j.find("RasterEdit(REDIT_CLEAR"), std::string::npos) << j;
    EXPECT_EQ(j.find("REDIT_AUTODESKEW"), std::string::npos) << j;
}

TEST_F(ImageTable, ExtentsPrintedOnlyForARecordWithAResolution) {
    addRasterRecord(200, 100, 100);
    // Adding the record does not take the resolution over from the raster, so it is set by hand;
    // this way the missing ink is the only reason for printing nothing.
    frame().curImage->dpi = 100;
    PrintImageExtents(); // no ink: the extents are a point
    EXPECT_EQ(transcript().find("Raster extents"), std::string::npos);
    // 200 pixels need seven 32-bit words, so the row is 28 bytes long. With ink now present, the
    // first call below is silent only because of the dpi of 0.
    uint8_t words[28] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    ASSERT_EQ(PutRasterRow(20, words), 0);
    frame().curImage->dpi = 0;
    PrintImageExtents();
    EXPECT_EQ(transcript().find("Raster extents"), std::string::npos);
    frame().curImage->dpi = 100;
    PrintImageExtents();
    // The expected text is worked out from the engine's own bounds and the same conversion to
    // drawing units. The assertion below makes sure that the ink has a width, as a point would not
    // be printed.
    aHandleBounds bounds = {};
    ASSERT_EQ(reditCall<REDIT_BOUNDS>(bounds), 0);
    GeoExtents ink = bounds.picture;
    PixelToUcsExtents(&ink);
    ASSERT_NE(ink.xmin, ink.xmax);
    char expected[256];
    snprintf(expected, sizeof expected, "Raster extents: %f,%f to %f,%f\n", ink.xmin, ink.ymin,
             ink.xmax, ink.ymax);
    EXPECT_NE(transcript().find(expected), std::string::npos) << transcript();
}

TEST(ImageTableCodes, PasteKeywordsAndSnapModeBits) {
    // The closing row with the null keyword holds the value for a text that is not in the table,
    // which is why Z gives 7. The value 5 under C is not passed on: the answer is 0.
    const KeywordEntry table[] = {{L"A", 7}, {L"B", 32}, {L"C", 5}, {nullptr, 7}};
    struct Paste {
        const wchar_t* text;
        int value;
    } pastes[] = {{L"A", 7}, {L"B", 32}, {L"C", 0}, {L"a", 7}, {L"Z", 7}};
    for (const Paste& p : pastes)
        EXPECT_EQ(FindPasteKeyword(table, p.text), p.value) << narrow(p.text);
    // Four bits count and are packed together: 1 to 1, 32 to 2, 512 to 4 and 2048 to 8. Their sum
    // 2593 gives 15, and so does -1 with every bit set; other bits, the sign bit among them, add
    // nothing.
    struct Snap {
        int32_t mask, kinds;
    } snaps[] = {{0, 0},     {1, 1}, {32, 2},  {512, 4},  {2048, 8},
                 {2593, 15}, {2, 0}, {-1, 15}, {1024, 0}, {INT32_MIN, 0}};
    for (const Snap& s : snaps)
        EXPECT_EQ(MapSnapModeBits(s.mask), s.kinds) << s.mask;
}

int g_burns = 0;
// The first call after a reset of the counter returns 3, a value that a plain yes or no could not
// produce, so the test can see that the burn's own answer is passed on.
int countedBurn() {
    return ++g_burns + 2;
}

TEST_F(ImageTable, BurningEverythingAsksFirst) {
    EXPECT_EQ(ConfirmBurnAllEntities(countedBurn), 0); // an empty drawing: no question
    EXPECT_TRUE(host->messageBoxes().empty());
    // Puts a single entity into the drawing, since an empty one is never asked about. The blank
    // line ends the LINE command.
    host->feed(L"LINE\n0,0\n5,5\n\n");
    ASSERT_EQ(host->run(L""), 0);
    struct Case {
        const wchar_t* answer;
        int result, burns;
    } cases[] = {{L"msgbox no\n", 0, 0}, {L"msgbox cancel\n", 0, 0}, {L"msgbox yes\n", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.answer));
        g_burns = 0;
        host->feed(c.answer);
        EXPECT_EQ(ConfirmBurnAllEntities(countedBurn), c.result);
        EXPECT_EQ(g_burns, c.burns);
        EXPECT_EQ(host->messageBoxes().back().text, GetPrompt(kPromptBurnAllQuestion));
        // The selection is filled whatever the answer, so it holds the one line after No and
        // Cancel too.
        int32_t length = 0;
        EXPECT_EQ(zcedSSLength(session().burnSelection, &length), RTNORM);
        EXPECT_EQ(length, 1);
    }
}

// The plug-in's reset runs its list of installers, which resets the bridge and the interaction
// layer with the frame, so a reset leaves no record of an earlier session behind.
TEST_F(ImageTable, TheInstallersResetTheTableWithTheFrame) {
    // An ASSERT inside the helper ends only the helper, so its failure is caught here to stop the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(attachPlugin());
    addOpenRecords(3);
    interact().vectorOutput.elevation = 5;
    host->unloadPlugins(); // the unload ends the activation, which closes the records
    EXPECT_EQ(session().imageCount, 0);
    // The unload has emptied the table already, so new records are added to give the reset
    // something to clear.
    addOpenRecords(3);
    PluginResetState();
    EXPECT_EQ(session().imageCount, 0);
    EXPECT_EQ(session().imageRecords, nullptr);
    EXPECT_EQ(frame().curImage, &frame().imageTemplate);
    EXPECT_EQ(interact().vectorOutput.elevation, 0);
}

} // namespace
