// The configuration file: every key with good and bad values, comments, line shapes, the
// running unit system, lists, the default file, a missing file, allocation failures.
#include "testsupport/testpaths.h"
#include "frame/config.h"
#include "frametest.h"
#include "heap/privheap.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The file gives angles in degrees and the record keeps radians, so SAVEANGLE = -180 is checked
// against -kPi.
const double kPi = 3.14159265358979323846;

// Runs the real reader on configuration text given by each test. The text goes to a file in the
// support folder, the result lands in rec, and refused lines are counted from what the reader
// prints.
class Config : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        loadTables();
        // The raster folder defaults are expected below the home folder, for instance support.path
        // + "/Documents", so HOME has to be redirected before a read.
        setenv("HOME", support.path.c_str(), 1);
        // Starts with an empty record, its list pointer included, so that TearDown can release the
        // extension list even if a test stops before reading anything.
        rec = {};
    }
    void TearDown() override {
        // The list belongs to the test's record, so it is released here, while the state set up by
        // FrameTest still stands.
        FreeExtensionList(&rec);
        FrameTest::TearDown();
    }
    // Replaces the whole configuration file and clears the transcript first, so reports() counts
    // refusals of this read alone. Returns the reader's own result. The caller must release an
    // earlier extension list before clearing rec.
    int read(const std::string& text) {
        support.write("zelrast.cfg", text);
        host->clearTranscript();
        // The reader works on the current record, as it does at start-up.
        struct Current {
            // Initialised when current is constructed, which is before the assignment below
            // changes the pointer. The destructor puts it back once the reader has returned, so no
            // later code sees rec as the current image.
            ImageRecord* saved = frame().curImage;
            ~Current() { frame().curImage = saved; }
        } current;
        frame().curImage = &rec;
        // The tables go in the same order as in ReadPluginConfiguration. Several are of like kind,
        // so a change to the parameter list has to be followed there, here and in the two tests
        // that call the reader directly.
        return ReadConfigurationFile(&rec, frame().keywords.colors, g_kwSaveExtensions,
                                     g_kwReadFormats, frame().keywords.configKeys,
                                     frame().keywords.unusedChoice, g_kwSheetSizes,
                                     frame().keywords.outputChoice1, frame().keywords.outputChoice2,
                                     g_kwOutputFormats, frame().keywords.yesNo, g_kwRotations);
    }
    // Counts refused lines by the sentence that closes each report. Stepping at by one past a
    // match keeps the same sentence from being found again; a message without that sentence, such
    // as the one for a missing file, does not count.
    int reports() const {
        int n = 0;
        std::string t = transcript();
        for (size_t at = 0; (at = t.find("The line is ignored.", at)) != std::string::npos; ++at)
            ++n;
        return n;
    }
    ImageRecord rec;
};

// One configuration text and what must follow from it. The number of reports matters as much as
// the values, since some unsuitable values are replaced silently and others must be reported.
struct KeyCase {
    const char* name;
    std::string text;
    int reports;
    // Runs after the read. It receives the record, but may also look at the frame, where keys such
    // as GAPJUMP and TEXTNAMES leave their values.
    std::function<void(const ImageRecord&)> check;
};

// Wraps statements in a lambda. The macro has one parameter, so statements are separated by
// semicolons and a comma must stand inside parentheses, as it does within an EXPECT call. CHECK()
// gives an empty body, for which the (void)r avoids an unused-parameter warning. Capturing by
// reference lets a body use locals such as existing, so the lambda must not outlive the test.
#define CHECK(body)                                                                                \
    [&](const ImageRecord& r) {                                                                    \
        (void)r;                                                                                   \
        body;                                                                                      \
    }

// A refused value does not simply leave the field alone. RASTERIZEWIDTH = 3 followed by -1 ends at
// 0.02, neither the 3 nor the 0.01 of the default word, whereas a bad TEXTMINSIZE keeps 0.04. Some
// values are replaced without a report: OUTPUTMODE = 7 gives 0, and OUTPUTROTATION = 45 gives 0.
TEST_F(Config, EveryKeyGoodAndBad) {
    // A file that really exists, for the keys that take file names. TEXTICRFILE = /none is dropped
    // without a report, so only a real file can show that a name was accepted.
    std::string existing = support.path + "/words.txt";
    support.write("words.txt", "word\n");
    // Line order matters in several cases. METRICSCALE = 2 gives scale 2 * 25.4 = 50.8 and refills
    // the pen table, so the LINEWIDTH1 = 0.5 written before it is lost and pen 1 has 0.25 / 25.4.
    // Pens written afterwards fill the table from the front in file order: LINEWIDTH3 then
    // LINEWIDTH1 give pens 3 and 1 in the first two rows, while row three keeps its default pen 3.
    // PostScript output holds the resolution at 300, whichever of the two keys comes first.
    const KeyCase cases[] = {
        {"comments and blank lines", "REM a = b\nrem c\n\n \t \n", 0,
         CHECK(EXPECT_EQ(r.saveFormat, 10))},
        {"Rem in mixed case is a line", "Rem x = 1\n", 1, CHECK()},
        {"REM needs its blank", "REMARK = 1\n", 1, CHECK()},
        {"line without =", "SAVEFORMAT TIF\n", 1, CHECK(EXPECT_EQ(r.saveFormat, 10))},
        {"key of one character", "X = 1\n =2\n", 2, CHECK()},
        {"unknown key", "NOSUCHKEY = 1\n", 1, CHECK()},
        {"known key, empty value", "SAVEFORMAT =   \nIMAGECOLOR=\n", 0,
         CHECK(EXPECT_EQ(r.imageColor, 1))},
        {"blanks and case in key", "  save Format = g4  \n", 0,
         CHECK(EXPECT_EQ(r.saveFormat, 5); EXPECT_STREQ(r.saveExtension, L".g4"))},
        {"0 save format", "SAVEFORMAT = calsg4\n", 0,
         CHECK(EXPECT_EQ(r.saveFormat, 6); EXPECT_STREQ(r.saveExtension, L".cg4"))},
        {"0 bad", "SAVEFORMAT = bmp\n", 1,
         CHECK(EXPECT_EQ(r.saveFormat, 10); EXPECT_STREQ(r.saveExtension, L".tif"))},
        {"1 folder", "RASTERFOLDER = " + support.path + "\n", 0,
         CHECK(EXPECT_EQ(narrow(r.rasterFolder), support.path + "/"))},
        {"1 missing folder", "RASTERFOLDER = /no/such/dir/x\n", 1,
         CHECK(EXPECT_EQ(narrow(r.rasterFolder), support.path + "/Documents"))},
        {"1 user folder", "RASTERFOLDER = userfolder\n", 0,
         CHECK(EXPECT_EQ(narrow(r.rasterFolder), support.path + "/Documents/ZEL/KOVA24/Rasters"))},
        {"2 output mode", "OUTPUTMODE = 2\n", 0, CHECK(EXPECT_EQ(r.outputMode, 2))},
        {"2 anything else", "OUTPUTMODE = 7\n", 0, CHECK(EXPECT_EQ(r.outputMode, 0))},
        {"3 save angle", "SAVEANGLE = -180\n", 0, CHECK(EXPECT_DOUBLE_EQ(r.saveAngle, -kPi))},
        {"3 bad", "SAVEANGLE = 90\n", 1, CHECK(EXPECT_DOUBLE_EQ(r.saveAngle, -kPi / 2))},
        {"4 number", "IMAGECOLOR = 7\n", 0, CHECK(EXPECT_EQ(r.imageColor, 7))},
        {"4 name", "IMAGECOLOR = blue\n", 0, CHECK(EXPECT_EQ(r.imageColor, 5))},
        {"4 short text", "IMAGECOLOR = ab\n", 0, CHECK(EXPECT_EQ(r.imageColor, 0))},
        {"4 out of range", "IMAGECOLOR = 300\n", 1, CHECK(EXPECT_EQ(r.imageColor, 1))},
        {"4 long text", "IMAGECOLOR = abc\n", 1, CHECK(EXPECT_EQ(r.imageColor, 1))},
        {"5 pick colour", "PICKCOLOR = wht\n", 0, CHECK(EXPECT_EQ(r.pickColor, 7))},
        {"5 bad", "PICKCOLOR = 256\n", 1, CHECK(EXPECT_EQ(r.pickColor, 3))},
        {"6 width", "RASTERIZEWIDTH = 0.5\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.rasterizeWidth, 0.5); EXPECT_EQ(r.rasterizeWidthIsDefault, 0))},
        {"6 default word", "RASTERIZEWIDTH = 3\nRASTERIZEWIDTH = table\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.rasterizeWidth, 0.01); EXPECT_EQ(r.rasterizeWidthIsDefault, 1))},
        {"6 bad", "RASTERIZEWIDTH = 3\nRASTERIZEWIDTH = -1\n", 1,
         CHECK(EXPECT_DOUBLE_EQ(r.rasterizeWidth, 0.02); EXPECT_EQ(r.rasterizeWidthIsDefault, 0))},
        {"6 in millimetres", "METRICSCALE = 1\nRASTERIZEWIDTH = DEFAULT\nRUBWIDTH = 0\n", 1,
         CHECK(EXPECT_DOUBLE_EQ(r.rasterizeWidth, 0.25); EXPECT_DOUBLE_EQ(r.rubWidth, 0.5 / 25.4))},
        {"7 scale", "METRICSCALE = 1\nSCALE = 2\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.scale, 2); EXPECT_DOUBLE_EQ(r.configuredScale, 2);
               EXPECT_EQ(r.units, 1))},
        {"7 bad", "SCALE = 0\n", 1,
         CHECK(EXPECT_DOUBLE_EQ(r.scale, 1); EXPECT_DOUBLE_EQ(r.configuredScale, 1))},
        {"8 backup", "BACKUP = y\n", 0, CHECK(EXPECT_EQ(r.makeBackup, 1))},
        {"8 bad", "BACKUP = maybe\n", 1, CHECK(EXPECT_EQ(r.makeBackup, 1))},
        {"9 dpi", "DPI = 300\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.configuredDpi, 300); EXPECT_DOUBLE_EQ(r.dpi, 300))},
        {"9 default word", "DPI = 300\nDPI = default\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.configuredDpi, 0); EXPECT_DOUBLE_EQ(r.dpi, 300))},
        {"9 bad", "DPI = 0.5\n", 1,
         CHECK(EXPECT_DOUBLE_EQ(r.configuredDpi, 200); EXPECT_DOUBLE_EQ(r.dpi, 200))},
        {"10 option", "OUTPUTOPTION1 = inverse\n", 0, CHECK(EXPECT_EQ(r.outputOption1, 1))},
        {"10 bad", "OUTPUTOPTION1 = x\n", 1, CHECK(EXPECT_EQ(r.outputOption1, 0))},
        {"11 postscript", "OUTPUTDPI = 600\nOUTPUTFORMAT = ps\n", 0,
         CHECK(EXPECT_EQ(r.outputFormat, 9); EXPECT_DOUBLE_EQ(r.outputDpi, 300))},
        {"11 bad", "OUTPUTFORMAT = doc\n", 1, CHECK(EXPECT_EQ(r.outputFormat, 12))},
        {"12 option", "OUTPUTOPTION2 = actual\n", 0, CHECK(EXPECT_EQ(r.outputOption2, 2))},
        {"12 bad", "OUTPUTOPTION2 = x\n", 1, CHECK(EXPECT_EQ(r.outputOption2, 1))},
        {"13 A4 under inches", "SHEETSIZE = a4\n", 0, CHECK(EXPECT_EQ(r.sheetSize, 0))},
        {"13 A under millimetres", "METRICSCALE = 1\nSHEETSIZE = A\n", 0,
         CHECK(EXPECT_EQ(r.sheetSize, 5))},
        {"13 custom in millimetres", "METRICSCALE = 1\nSHEETSIZE = 17,22\n", 0,
         CHECK(EXPECT_EQ(r.sheetSize, -1); EXPECT_DOUBLE_EQ(r.sheetWidth, 17 / 25.4);
               EXPECT_DOUBLE_EQ(r.sheetHeight, 22 / 25.4))},
        {"13 bad", "SHEETSIZE = huge\n", 1, CHECK(EXPECT_EQ(r.sheetSize, 0))},
        {"14 dpi", "OUTPUTDPI = 600.7\n", 0, CHECK(EXPECT_DOUBLE_EQ(r.outputDpi, 600))},
        {"14 after postscript", "OUTPUTFORMAT = PS\nOUTPUTDPI = 600\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.outputDpi, 300))},
        {"14 bad", "OUTPUTDPI = 0\n", 1, CHECK(EXPECT_DOUBLE_EQ(r.outputDpi, 200))},
        {"15 rotation", "OUTPUTROTATION = 270\n", 0, CHECK(EXPECT_EQ(r.outputRotation, 3))},
        {"15 other silently 0", "OUTPUTROTATION = 45\n", 0, CHECK(EXPECT_EQ(r.outputRotation, 0))},
        {"16 device cut to its field", "OUTPUTDEVICE = " + std::string(200, 'd') + "\n", 0,
         CHECK(EXPECT_EQ(wcslen(r.outputDevice), 155u))},
        {"17 output file", "OUTPUTFILE = /x/Plot.out\n", 0,
         CHECK(EXPECT_STREQ(r.outputFile, L"/x/Plot.out"))},
        {"always bad keys",
         "OUTPUTQUEUE = 1\nDRAWMODE = 1\nCOLORMODE = 1\nMEMORYLIMIT = 1\n"
         "VECTORMODE = 1\nPDFLIBRARY = 1\n",
         6, CHECK()},
        {"19 offset", "OUTPUTOFFSET = 2:3.5\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.outputOffsetX, 2); EXPECT_DOUBLE_EQ(r.outputOffsetY, 3.5))},
        {"19 none", "OUTPUTOFFSET = 2=3\nOUTPUTOFFSET = none\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.outputOffsetX, 0); EXPECT_DOUBLE_EQ(r.outputOffsetY, 0))},
        {"19 bad", "OUTPUTOFFSET = 2\n", 1, CHECK(EXPECT_DOUBLE_EQ(r.outputOffsetX, 0))},
        {"20 list", "OPENEXTENSIONS = tif, cg4,\trle\n", 0,
         CHECK(EXPECT_STREQ(r.extensionList[0], L".tif"); EXPECT_STREQ(r.extensionList[1], L".cg4");
               EXPECT_STREQ(r.extensionList[2], L".rle"); EXPECT_EQ(r.extensionList[3], nullptr);
               EXPECT_STREQ(r.defaultExtension, L".tif"))},
        {"20 longer list", "OPENEXTENSIONS = a,b,c,d,e,f,g,h*\n", 0,
         CHECK(EXPECT_STREQ(r.extensionList[6], L".g"); EXPECT_STREQ(r.extensionList[7], L".h*");
               EXPECT_EQ(r.extensionList[8], nullptr))},
        {"20 name too long", "OPENEXTENSIONS = a, " + std::string(22, 'x') + ", b\n", 1,
         CHECK(EXPECT_STREQ(r.extensionList[0], L".a"); EXPECT_EQ(r.extensionList[1], nullptr))},
        {"21 save extension", "SAVEEXTENSION = tiffy\n", 0,
         CHECK(EXPECT_STREQ(r.saveExtension, L".tif"))},
        {"22 metric", "LINEWIDTH1 = 0.5\nMETRICSCALE = 2\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.scale, 2 * 25.4); EXPECT_EQ(r.units, 2);
               EXPECT_EQ(r.penTable[0].pen, 1); EXPECT_DOUBLE_EQ(r.penTable[0].width, 0.25 / 25.4);
               EXPECT_DOUBLE_EQ(r.penTable[15].width, 4 / 25.4))},
        {"22 bad", "METRICSCALE = x\n", 1, CHECK(EXPECT_DOUBLE_EQ(r.scale, 25.4))},
        {"24-30 pens in order", "LINEWIDTH3 = 0.5\nLINEWIDTH1 = 0.25\n", 0,
         CHECK(EXPECT_EQ(r.penTable[0].pen, 3); EXPECT_DOUBLE_EQ(r.penTable[0].width, 0.5);
               EXPECT_EQ(r.penTable[1].pen, 1); EXPECT_EQ(r.penTable[2].pen, 3))},
        {"24 bad width", "LINEWIDTH1 = 0\n", 1, CHECK(EXPECT_DOUBLE_EQ(r.penTable[0].width, 0.01))},
        {"42 pen with blank", "METRICSCALE = 1\nPEN 12 = 0.5\n", 0,
         CHECK(EXPECT_EQ(r.penTable[0].pen, 12);
               EXPECT_DOUBLE_EQ(r.penTable[0].width, 0.5 / 25.4))},
        {"42 bad pen", "PEN300 = 1\nPEN2 = -1\n", 2, CHECK(EXPECT_EQ(r.penTable[0].pen, 1))},
        {"31 rub width", "RUBWIDTH = 3\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.rubWidth, 3); EXPECT_EQ(r.rubWidthIsDefault, 0))},
        {"32 threshold", "TEXTTHRESHOLD = 50\n", 0, CHECK(EXPECT_EQ(r.textRecogThreshold, 50))},
        {"32 bad", "TEXTTHRESHOLD = 101\n", 1, CHECK(EXPECT_EQ(r.textRecogThreshold, 100))},
        {"33 34 sizes", "TEXTMINSIZE = 0.1\nTEXTMAXSIZE = 2\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.textMinCharSize, 0.1); EXPECT_DOUBLE_EQ(r.textMaxCharSize, 2))},
        {"33 bad keeps", "TEXTMINSIZE = -1\n", 1, CHECK(EXPECT_DOUBLE_EQ(r.textMinCharSize, 0.04))},
        {"35 space", "TEXTSPACESIZE = 2.5\n", 0, CHECK(EXPECT_DOUBLE_EQ(r.textSpaceSize, 2.5))},
        {"35 bad", "TEXTSPACESIZE = 11\n", 1, CHECK(EXPECT_DOUBLE_EQ(r.textSpaceSize, 1))},
        {"36 alignment", "TEXTALIGNMENT = 1.5\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.textCharAlignment, 1.5))},
        {"36 bad", "TEXTALIGNMENT = 3\n", 1, CHECK(EXPECT_DOUBLE_EQ(r.textCharAlignment, 0))},
        {"37 names", "TEXTNAMES = a1,b2\n", 0,
         CHECK(EXPECT_EQ(frame().textConfig.names, (std::vector<std::wstring>{L"a1", L"b2"})))},
        {"38 heights", "TEXTHEIGHTS = 0.1, 0.2, 0, 0.3\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.textHeights[1], 0.2); EXPECT_DOUBLE_EQ(r.textHeights[2], 0.3);
               EXPECT_DOUBLE_EQ(r.textHeights[3], 0))},
        {"39 spaces", "TEXTMAXSPACES = 5\n", 0, CHECK(EXPECT_EQ(r.textMaxSpaces, 5))},
        {"39 bad", "TEXTMAXSPACES = -1\n", 1, CHECK(EXPECT_EQ(r.textMaxSpaces, 1))},
        {"40 41 69 text files",
         "TEXTAMBIGUOUS = o0\nTEXTICRFILE = " + existing +
             "\nTEXTICRFILE = /none\nDICTIONARYFILE = " + existing + "\n",
         0,
         CHECK(const TextConfiguration& t = frame().textConfig;
               EXPECT_EQ(t.ambiguousGroups, std::vector<std::wstring>{L"o0"});
               ASSERT_EQ(t.icrFiles.size(), 1u); EXPECT_EQ(narrow(t.icrFiles[0]), existing);
               EXPECT_EQ(t.dictionaryFiles, t.icrFiles);
               EXPECT_TRUE(t.names.empty()))}, // each read starts the record empty
        {"43 switch", "SWITCH43 = Y\n", 0, CHECK(EXPECT_EQ(r.key43Switch, 1))},
        {"44 unknown command", "DISABLECOMMAND = nosuch\n", 1, CHECK()},
        {"46 compression", "TIFFCOMPRESSION = 4\n", 0, CHECK(EXPECT_EQ(r.tiffCompression, 4))},
        {"46 bad", "TIFFCOMPRESSION = 6\n", 1, CHECK(EXPECT_EQ(r.tiffCompression, 2))},
        {"47 backup extension", "BACKUPEXTENSION = .bak\n", 0,
         CHECK(EXPECT_STREQ(r.backupExtension, L".bak"))},
        {"47 too long is cut and reported", "BACKUPEXTENSION = .VERYLONGEXT\n", 1,
         CHECK(EXPECT_STREQ(r.backupExtension, L".VERYLONG"))},
        {"48 load option", "LOADOPTION = 7\n", 0, CHECK(EXPECT_EQ(r.loadOption, 7))},
        {"48 bad", "LOADOPTION = 8\n", 1, CHECK(EXPECT_EQ(r.loadOption, 3))},
        {"49 word", "WORD49 = fast\n", 0, CHECK(EXPECT_STREQ(r.key49Word, L"FAST"))},
        {"49 bad keeps", "WORD49 = slow\n", 1, CHECK(EXPECT_STREQ(r.key49Word, L"DEFAULT"))},
        {"50 value", "VALUE50 = 80\n", 0, CHECK(EXPECT_EQ(r.key50Value, 80))},
        {"50 bad", "VALUE50 = 10\n", 1, CHECK(EXPECT_EQ(r.key50Value, 60))},
        {"51 mode", "RASTERIZEMODE = 1\n", 0, CHECK(EXPECT_EQ(r.rasterizeModeSwitch, 1))},
        {"51 bad", "RASTERIZEMODE = 2\n", 1, CHECK(EXPECT_EQ(r.rasterizeModeSwitch, 0))},
        {"53 angle", "ANGLE53 = 180\n", 0, CHECK(EXPECT_DOUBLE_EQ(r.key53Angle, kPi))},
        {"53 bad", "ANGLE53 = 45\n", 1, CHECK(EXPECT_DOUBLE_EQ(r.key53Angle, 0))},
        {"54 55 switches", "SCALEBYFACTOR = 0\nSWITCH55 = 0\n", 0,
         CHECK(EXPECT_EQ(r.scaleByFactor, 0); EXPECT_EQ(r.key55Switch, 0))},
        {"54 55 bad", "SCALEBYFACTOR = 2\nSWITCH55 = 5\n", 2,
         CHECK(EXPECT_EQ(r.scaleByFactor, 1); EXPECT_EQ(r.key55Switch, 1))},
        {"57 pixel limit", "PIXELLIMIT = 0\n", 0, CHECK(EXPECT_DOUBLE_EQ(r.pixelLimit, 0))},
        {"57 bad", "PIXELLIMIT = -5\n", 1, CHECK(EXPECT_DOUBLE_EQ(r.pixelLimit, 973440000))},
        {"58 layer", "IMAGELAYER = Scans 1\n", 0, CHECK(EXPECT_STREQ(r.layerName, L"Scans 1"))},
        {"61 62 63 switches",
         "DEACTIVATEONCHANGE = yes\nKEEPIMAGESONSAVE = Y\nACTIVATEONATTACH = yes\n", 0,
         CHECK(EXPECT_EQ(r.deactivateOnImageChange, 1); EXPECT_EQ(r.keepImagesOnSave, 1);
               EXPECT_EQ(r.activateOnAttach, 1))},
        {"62 bad", "KEEPIMAGESONSAVE = 1\n", 1, CHECK(EXPECT_EQ(r.keepImagesOnSave, 0))},
        {"64-67 word check",
         "WORDHIGHSIMILARITY = 90\nWORDLOWSIMILARITY = 10\n"
         "TOUCHINGCHARS = 1\nSKIPWORDCHECK = 0\n",
         0,
         CHECK(EXPECT_EQ(r.textWordHighSimilarity, 90); EXPECT_EQ(r.textWordLowSimilarity, 10);
               EXPECT_EQ(r.textTouchingChars, 1); EXPECT_EQ(r.textSkipWordCheck, 0))},
        {"64-67 bad",
         "WORDHIGHSIMILARITY = x\nWORDLOWSIMILARITY = 200\nTOUCHINGCHARS = 2\n"
         "SKIPWORDCHECK = 2\n",
         4,
         CHECK(EXPECT_EQ(r.textWordHighSimilarity, 100); EXPECT_EQ(r.textWordLowSimilarity, 0);
               EXPECT_EQ(r.textTouchingChars, 0); EXPECT_EQ(r.textSkipWordCheck, 1))},
        {"68 word file", "WORDFILE = " + existing + "\nWORDFILE = /missing\n", 0,
         CHECK(EXPECT_EQ(narrow(r.textWordFile), existing))},
        {"70 77 ignored", "LEGACYOPTION1 = what\nLEGACYOPTION2 = ever\n", 0, CHECK()},
        {"71 72 switches", "SWITCH71 = no\nSWITCH72 = yes\n", 0,
         CHECK(EXPECT_EQ(r.key71Switch, 0); EXPECT_EQ(r.key72Switch, 1))},
        {"73-75 globals", "GAPJUMP = 25\nHATCHLAYER = H\nLINESTYLELAYER = L S\n", 0,
         CHECK(EXPECT_EQ(frame().gapJump, 25); EXPECT_STREQ(frame().hatchLayerName, L"H");
               EXPECT_STREQ(frame().linestyleLayerName, L"L S"))},
        {"78 79 81 82 switches",
         "WARPTYPE = YES\nKEEPVECTORS = NO\nAUTOATTACH = N\nHYBRIDMODE = Y\n", 0,
         CHECK(EXPECT_EQ(r.warpType, 1); EXPECT_EQ(frame().keepVectors, 0);
               EXPECT_EQ(r.autoAttachDrawingRaster, 0); EXPECT_EQ(r.hybridMode, 1))},
        {"81 bad", "AUTOATTACH = 2\nKEEPVECTORS = yes\n", 1,
         CHECK(EXPECT_EQ(r.autoAttachDrawingRaster, 1); EXPECT_EQ(frame().keepVectors, 1))},
        {"83 author", "PDFAUTHOR = Jane Doe\n", 0, CHECK(EXPECT_STREQ(r.pdfAuthor, L"Jane Doe"))},
        {"units return to inches", "METRICSCALE = 1\nSCALE = 1\nTEXTMINSIZE = 0.1\n", 0,
         CHECK(EXPECT_DOUBLE_EQ(r.textMinCharSize, 0.1))},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before rec is cleared: the assignment below drops the pointer, and the list
        // of the previous case would be lost.
        FreeExtensionList(&rec);
        rec = {};
        // The reader returns 1 even for a text full of refused lines; a bad line is reported and
        // the read goes on. Any other result means the read was cut short, so the checks after it
        // would mean nothing.
        ASSERT_EQ(read(c.text), 1);
        EXPECT_EQ(reports(), c.reports) << transcript();
        c.check(rec);
    }
}

// The report shows the line as the reader understood it. With an equals sign, blanks leave the key
// and both sides are capitalised, so "Save Format = bmp" is quoted as "SAVEFORMAT = BMP". Without
// one, the text is quoted as written and the value is empty.
TEST_F(Config, ReportNamesKeyAndValue) {
    read("  Save Format = bmp  \nno equals here\n");
    EXPECT_NE(transcript().find("Bad configuration line: SAVEFORMAT = BMP. The line is ignored.\n"),
              std::string::npos)
        << transcript();
    EXPECT_NE(transcript().find("Bad configuration line: no equals here = . The line is ignored."),
              std::string::npos);
}

// The pen table has 16 rows and each pen line takes the next one. Pens 1 to 16 fill it, and PEN17
// finds no row left, so it is the single line reported.
TEST_F(Config, SeventeenthPenIsRefused) {
    std::string text;
    for (int i = 1; i <= 17; ++i)
        text += "PEN" + std::to_string(i) + " = 0.5\n";
    read(text);
    EXPECT_EQ(reports(), 1);
    // The last row still holds pen 16: the refused line must not overwrite it.
    EXPECT_EQ(rec.penTable[15].pen, 16);
}

// The name is written in small letters and has to match the global name GCUT all the same. No
// report means the command was found, since an unknown name such as "nosuch" gives one.
TEST_F(Config, DisablingACommandMarksItsRow) {
    read("DISABLECOMMAND = gcut\n");
    EXPECT_EQ(reports(), 0);
    // Goes through the whole command table, so a read that disabled a neighbouring row as well
    // would fail: 2 marks the disabled command and 1 the rest.
    for (const CommandEntry& row : frame().commands.rows)
        EXPECT_EQ(row.availability, wcscmp(row.globalName, L"GCUT") == 0 ? 2 : 1);
}

// The drawing's units put a record read in either system into its own: the scale keeps its
// ratio of drawing to paper, written widths keep their size on the paper, the width words
// take the system's default, lengths held in inches stay.
TEST_F(Config, TheDrawingsUnitsDecideTheSystem) {
    struct Case {
        const char* name;
        std::string text;
        // The argument of ApplyUnitSystem: 1 for a drawing in inches, 2 for millimetres, 0 for
        // other units, which leaves the record in the system its file chose.
        int system;
        // Going from inches to millimetres multiplies by 25.4, so SCALE = 1 becomes 25.4. The
        // other way divides: METRICSCALE = 2 is held as 50.8 and comes back to 2.
        double scale;
        int units;
        // An unwritten width takes the new system's default, 0.25 in millimetres or 0.01 in
        // inches. A written one is converted: 0.5 from a millimetre file becomes 0.5 / 25.4 in an
        // inch drawing.
        double width;
        // The sheet index follows the system too: sheet A of an inch file becomes 5 when the
        // drawing is in millimetres, the same index that SHEETSIZE = A gives in a millimetre file.
        int sheet;
    } cases[] = {
        {"inch file, millimetre drawing", "SCALE = 1\nSHEETSIZE = A\n", 2, 25.4, 2, 0.25, 5},
        {"millimetre file, inch drawing", "METRICSCALE = 1\n", 1, 1, 1, 0.01, 0},
        {"a written width keeps its paper size", "METRICSCALE = 2\nRASTERIZEWIDTH = 0.5\n", 1, 2, 1,
         0.5 / 25.4, 0},
        {"the same system changes nothing", "SCALE = 3\nRASTERIZEWIDTH = 0.5\n", 1, 3, 1, 0.5, 0},
        {"other units keep the file's system", "SCALE = 1\n", 0, 1, 1, 0.01, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text size is added to each case so that there is a written length, not just a
        // default, whose value must survive the change of system.
        ASSERT_EQ(read(c.text + "TEXTMINSIZE = 0.05\n"), 1);
        // Both values are taken after the read and before the change of system. They are held in
        // inches whichever system the file uses, so ApplyUnitSystem must leave them exactly as
        // they are.
        const double minSize = rec.textMinCharSize;
        const double pen7 = rec.penTable[6].width;
        ApplyUnitSystem(&rec, c.system);
        EXPECT_DOUBLE_EQ(rec.scale, c.scale);
        // The configured scale has to move together with the working one; left behind, it would
        // still be in the file's units.
        EXPECT_DOUBLE_EQ(rec.configuredScale, c.scale);
        EXPECT_EQ(rec.units, c.units);
        EXPECT_DOUBLE_EQ(rec.rasterizeWidth, c.width);
        EXPECT_EQ(rec.sheetSize, c.sheet);
        EXPECT_DOUBLE_EQ(rec.textMinCharSize, minSize);
        EXPECT_DOUBLE_EQ(rec.penTable[6].width, pen7);
    }
}

// Calls the reader directly, because read() would first write the very file that has to be absent.
// A missing file is not a failure: the result is still 1, with a notice and the defaults in place.
TEST_F(Config, MissingFileKeepsDefaults) {
    EXPECT_EQ(ReadConfigurationFile(&rec, frame().keywords.colors, g_kwSaveExtensions,
                                    g_kwReadFormats, frame().keywords.configKeys,
                                    frame().keywords.unusedChoice, g_kwSheetSizes,
                                    frame().keywords.outputChoice1, frame().keywords.outputChoice2,
                                    g_kwOutputFormats, frame().keywords.yesNo, g_kwRotations),
              1);
    EXPECT_NE(transcript().find("Configuration file zelrast.cfg not found, using default values."),
              std::string::npos);
    EXPECT_EQ(rec.saveFormat, 10);
    // This default is a text of the main prompt table, so the tables must be loaded before the
    // reader runs, as SetUp does.
    EXPECT_STREQ(rec.cutFileName, GetPrompt(328));
}

// The shipped file names every key but the seven that are always refused, and reading it
// gives exactly the defaults, but for the text recognition values it ships (every character
// read without a dialog, periods of small type kept, the harness's spacing, and the word
// check's limits for when it is switched on) and its pen table: the usual plotter pens of
// 0.13 to 2.0 mm, colour 7 (most drawings' colour) the fine 0.25 mm pen that keeps 2.5 mm
// lettering legible at 200 dpi, where 0.07 inch blotted it.
TEST_F(Config, DefaultFileGivesTheDefaults) {
    // Holds what the reader starts from. The test first checks the fields where the shipped file
    // differs on purpose, then copies the defaults over those fields in rec, and at the end
    // compares the two records byte by byte. A new field is thus covered without a line of its
    // own.
    ImageRecord defaults = {};
    ASSERT_EQ(SetConfigurationDefaults(&defaults, g_kwSaveExtensions), 1);
    std::ifstream in(std::string(ZELRAST_SUPPORT_DIR) + "/zelrast.cfg");
    // If the file could not be opened the text would be empty and the read would give plain
    // defaults; the pen checks below would then fail, so the test cannot pass by mistake.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(read(text), 1);
    EXPECT_EQ(reports(), 0) << transcript();
    // The lists are compared by content because each record has its own copy. Order counts, and
    // the null after the sixth name shows that the shipped list is no longer than the default one.
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(rec.extensionList[i], defaults.extensionList[i]);
    EXPECT_EQ(rec.extensionList[6], nullptr);
    // 0.25 mm is 0.25 / 25.4 = 0.00984 inch, which at 200 dots per inch is 1.97 and rounds to 2
    // pixels. A width of 0.07 inch would be 14.
    EXPECT_EQ(std::lround(rec.penTable[6].width * 200), 2); // colour 7 at 200 dpi, in pixels
    const double series[] = {0.13, 0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0};
    // Indexed by row, so pen 7 is entry 6, the 0.25. Change this table together with the shipped
    // file.
    const double shippedMm[16] = {0.18, 0.35, 0.5,  0.7, 1.0, 1.4, 0.25, 0.13,
                                  0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4,  2.0};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(rec.penTable[i].pen, defaults.penTable[i].pen);
        const double mm = rec.penTable[i].width * 25.4;
        EXPECT_NEAR(mm, shippedMm[i], 1e-4) << "pen " << i + 1;
        // Tests the width against the pen series as well as the table above, so a width outside
        // the series fails even if the file and shippedMm were both changed to it.
        EXPECT_TRUE(std::any_of(std::begin(series), std::end(series),
                                [mm](double w) { return std::fabs(w - mm) < 1e-4; }))
            << "pen " << i + 1 << ": " << mm << " mm";
        // The row has been checked, so its intended difference is removed before the byte
        // comparison.
        rec.penTable[i] = defaults.penTable[i];
    }
    // These six values are meant to differ from the defaults. Each is checked here and overwritten
    // below; a value newly shipped with a difference needs both steps, or the byte comparison
    // reports it.
    EXPECT_EQ(rec.textRecogThreshold, 0);
    EXPECT_DOUBLE_EQ(rec.textMinCharSize, 0.008);
    EXPECT_DOUBLE_EQ(rec.textSpaceSize, 0.55);
    EXPECT_EQ(rec.textMaxSpaces, 3);
    EXPECT_EQ(rec.textWordHighSimilarity, 90);
    EXPECT_EQ(rec.textWordLowSimilarity, 80);
    rec.textRecogThreshold = defaults.textRecogThreshold;
    rec.textMinCharSize = defaults.textMinCharSize;
    rec.textSpaceSize = defaults.textSpaceSize;
    rec.textMaxSpaces = defaults.textMaxSpaces;
    rec.textWordHighSimilarity = defaults.textWordHighSimilarity;
    rec.textWordLowSimilarity = defaults.textWordLowSimilarity;
    // Copies the whole array rather than the string, because the byte comparison also sees what
    // lies behind the terminator.
    std::memcpy(rec.textWordFile, defaults.textWordFile, sizeof rec.textWordFile);
    // The list names cg4 first, so the first extension becomes the default one.
    EXPECT_STREQ(rec.defaultExtension, L".cg4");
    wcscpy(rec.defaultExtension, defaults.defaultExtension);
    // The two lists have equal content but different addresses, which the byte comparison would
    // report. rec borrows the other pointer for the comparison, and own keeps its list from being
    // lost.
    wchar_t** own = rec.extensionList;
    rec.extensionList = defaults.extensionList;
    const unsigned char* a = (const unsigned char*)&rec;
    const unsigned char* b = (const unsigned char*)&defaults;
    // The record's size stands for "no difference", as it is one past the last valid offset. The
    // loop stops at the first unequal byte, and that offset leads to the field at fault.
    size_t differs = sizeof rec;
    for (size_t i = 0; i < sizeof rec && differs == sizeof rec; ++i)
        if (a[i] != b[i]) differs = i;
    EXPECT_EQ(differs, sizeof rec) << "first difference at byte " << differs;
    // Must come before the defaults are freed. Otherwise rec would keep a pointer to the freed
    // list, TearDown would release it a second time, and the list rec owns would leak.
    rec.extensionList = own;
    FreeExtensionList(&defaults);
}

// Makes the first allocation fail, then the second, and so on, until the read gets through without
// reaching the failing one. Each point where the reader can run out of memory is thereby tried
// once.
TEST_F(Config, AllocationFailureStopsTheRead) {
    // IMAGECOLOR stands after the list on purpose. Its default is 1, so a 5 in the record shows
    // that the reader went on past the list.
    const std::string text = "OPENEXTENSIONS = a,b,c,d,e,f,g,h,i\nIMAGECOLOR = 5\n";
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        FreeExtensionList(&rec);
        rec = {};
        // Counted after the record has been emptied, so that blocks left from the previous round
        // do not raise the figure the leak check uses.
        long before = heapTotalLiveBlocks();
        support.write("zelrast.cfg", text);
        heapFailAfter(n);
        // Called directly rather than through read(), so that nothing but the reader runs while
        // allocations are made to fail.
        int result = ReadConfigurationFile(
            &rec, frame().keywords.colors, g_kwSaveExtensions, g_kwReadFormats,
            frame().keywords.configKeys, frame().keywords.unusedChoice, g_kwSheetSizes,
            frame().keywords.outputChoice1, frame().keywords.outputChoice2, g_kwOutputFormats,
            frame().keywords.yesNo, g_kwRotations);
        // Ends the forced failure before the result is examined, so the checks and the clean-up
        // run with a working heap.
        heapFailAfter(0);
        // Success means that the read needed fewer than n allocations. The whole file must then
        // have taken effect, up to the ninth name and the colour after it, and the search is
        // complete.
        if (result == 1) {
            EXPECT_EQ(rec.imageColor, 5);
            EXPECT_STREQ(rec.extensionList[8], L".i");
            break;
        }
        EXPECT_NE(rec.imageColor, 5); // the read stopped at the failure
        FreeExtensionList(&rec);
        // Whatever part of the list had been built hangs on the record and goes with it; a higher
        // count here means that the reader lost a block on its way out.
        EXPECT_EQ(heapTotalLiveBlocks(), before);
        // Bounds the loop in case the read never succeeds. The limit has to stay above the number
        // of allocations this text needs.
        ASSERT_LT(n, 100);
    }
}

} // namespace
