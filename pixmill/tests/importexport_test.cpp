/* Picture import and export through the raster file library: round trips bit for bit, partial
 * reads, resampling, windows, diagnostics, status mapping and out-of-memory paths. */
#include "rio_testutil.h"

#include "rastio.h"
#include "refmodel.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using refmodel::Bitmap;
using refmodel::ErrorLog;
using refmodel::samePixels;

/* Runs in a directory of its own so that "debug.out" can be read and starts absent. */
class ImportExportTest : public RioTest {
  protected:
    // The working directory is process-wide, so the old one is kept in home. TearDown has to leave
    // dir before it can be removed, and later tests must start where this one did.
    std::string dir, home;
    // The old directory is recorded before chdir, since afterwards it could not be found. mkdtemp
    // writes the chosen name over the X's, which is why name is a writable array and not a pointer
    // to a literal. Clearing the error cell last lets a test compare it with 0 without regard to
    // what ran before.
    void SetUp() override {
        RioTest::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
        char name[] = "/tmp/rioieXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        rastClearError();
    }
    // The order matters: debug.out is named relative to the test's directory, so it goes before
    // the chdir back, and rmdir takes only an empty directory. A test that leaves another file
    // there would leave the directory behind too.
    void TearDown() override {
        remove("debug.out");
        EXPECT_EQ(chdir(home.c_str()), 0);
        rmdir(dir.c_str());
        RioTest::TearDown();
    }
    // A missing file and an empty one both give "", so comparing with "" asks that nothing was
    // logged, not that the file is absent.
    std::string debugOut() {
        FILE* f = fopen("debug.out", "r");
        if (!f) return "";
        Bytes b = fileBytes(f);
        fclose(f);
        return std::string(b.begin(), b.end());
    }
};

// Inks columns 0 and 31 and row 31 of each 32 x 32 block, and the whole of the blocks whose block
// column and block row add up to an odd number. Pixel (5, 3) is white, (5, 31) is black for its
// row, and (40, 3) is black because its block is (1, 0). A row or column shifted by one at a block
// border therefore shows up.
Bitmap tileEdgePattern(int rows, int columns) {
    Bitmap b(rows, columns);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            b.set(x, y, x % 32 == 31 || x % 32 == 0 || y % 32 == 31 || (x / 32 + y / 32) % 2);
    return b;
}

// One picture to send through the formats. Besides the values listed at fill, 4 selects
// refmodel::drawnBitmap.
struct Shape {
    const char* name;
    int rows, columns;
    int fill; /* 0 random, 1 white, 2 black, 3 tile edges */
};

// The widths 31, 32, 33 and 65 lie on and beside multiples of 32, where the last word or block of
// a row is almost full, full, or holds a single column. One row and one pixel are the smallest
// sizes.
const Shape shapes[] = {
    {"1x1", 1, 1, 0},
    {"width 31", 9, 31, 0},
    {"width 32", 9, 32, 0},
    {"width 33", 9, 33, 0},
    {"width 65", 40, 65, 0},
    {"height 1", 1, 200, 0},
    {"all white", 37, 70, 1},
    {"all black", 37, 70, 2},
    {"tile edges", 70, 97, 3},
    {"random 100x77", 100, 77, 0},
    {"drawing 1000 wide", 70, 1000, 4},
};

// Ink is 1 and white is 0, so fill 1 builds a bitmap of zeros and fill 2 one of ones. Fill 0 has
// no case of its own and reaches the random bitmap through default, as would any unlisted value.
// The seed matters only to the random and the drawn pictures.
Bitmap shapeBitmap(const Shape& s, uint32_t seed) {
    switch (s.fill) {
    case 1:
        return Bitmap(s.rows, s.columns, 0);
    case 2:
        return Bitmap(s.rows, s.columns, 1);
    case 3:
        return tileEdgePattern(s.rows, s.columns);
    case 4:
        return refmodel::drawnBitmap(s.rows, s.columns, seed);
    default:
        return refmodel::randomBitmap(s.rows, s.columns, seed);
    }
}

TEST_F(ImportExportTest, PicturesRoundTripBitForBitThroughEveryHeaderFormat) {
    for (int format : {RIO_FMT_PCX, RIO_FMT_RLC, RIO_FMT_OCE, RIO_FMT_GRAPHTEC, RIO_FMT_TIFF}) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << s.name);
            // The seed comes from the format and the height, so a failing combination gives the
            // same picture on every run.
            Bitmap b = shapeBitmap(s, uint32_t(format * 100 + s.rows));
            TPicture* p = refmodel::toPicture(b);
            ASSERT_NE(p, nullptr);
            p->columnDPI = 300;
            p->rowDPI = 200;
            FILE* f = tmpfile();
            ASSERT_EQ(ExportTPicture(f, p, format, nullptr, nullptr, nullptr), 1);
            rewind(f);
            int inFormat = -1;
            // A non-null start value makes the later comparison with nullptr prove that the import
            // stored something, rather than leaving the variable alone.
            char* info = reinterpret_cast<char*>(1);
            // PCX is read with format 0, so the reader has to recognise it from the file; the
            // other formats are named by the caller. In both cases inFormat must come back as the
            // real format, never as the 0 passed in.
            TPicture* q = ImportTPicture(f, format == RIO_FMT_PCX ? 0 : format, nullptr, &inFormat,
                                         &info, nullptr);
            EXPECT_EQ(rastGetError(), 0);
            EXPECT_TRUE(samePixels(q, b));
            EXPECT_EQ(inFormat, format);
            EXPECT_EQ(info, nullptr);
            // The two resolutions differ (300 across, 200 down), so a swap of the axes would be
            // noticed. They are compared for PCX only.
            if (q && format == RIO_FMT_PCX) {
                EXPECT_EQ(q->columnDPI, 300.0f);
                EXPECT_EQ(q->rowDPI, 200.0f);
            }
            FreeTPicture(q);
            FreeTPicture(p);
            fclose(f);
        }
    }
    EXPECT_EQ(debugOut(), "");
}

/* Writes the bitmap as a file of the format and returns the file, rewound. */
FILE* fileOf(const Bitmap& b, int format, float dpi = 0) {
    TPicture* p = refmodel::toPicture(b);
    // With the default of 0 the picture has no resolution to hand on, which the scaled import of a
    // file without resolution relies on. Tests that scale pass a real value here.
    p->columnDPI = p->rowDPI = dpi;
    FILE* f = tmpfile();
    EXPECT_EQ(ExportTPicture(f, p, format, nullptr, nullptr, nullptr), 1);
    FreeTPicture(p);
    rewind(f);
    return f;
}

TEST_F(ImportExportTest, ImportFromAPipe) {
    Bitmap b = refmodel::randomBitmap(50, 90, 5);
    FILE* f = fileOf(b, RIO_FMT_PCX, 100);
    // The bytes go through a named file because popen needs a command that can produce them again.
    Bytes bytes = fileBytes(f);
    fclose(f);
    char name[] = "/tmp/riopipeXXXXXX";
    int fd = mkstemp(name);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    // A pipe cannot be rewound or sought in. With format 0 the import must both recognise the file
    // and read it in a single forward pass.
    FILE* p = popen((std::string("cat ") + name).c_str(), "r");
    TPicture* q = rastImportImage(p, 0, nullptr, nullptr, nullptr, nullptr);
    pclose(p);
    remove(name);
    EXPECT_TRUE(samePixels(q, b));
    FreeTPicture(q);
}

// A progress callback goes on while it returns nonzero. Here done = 9 still gives 1 and done = 10
// gives 0, so the import stops with ten rows read. The total is the picture's full 40 rows on
// every call.
int cancelAfterTen(uint32_t total, uint32_t done) {
    EXPECT_EQ(total, 40u);
    return done < 10;
}

TEST_F(ImportExportTest, CancelledImportKeepsTheRowsReadSoFar) {
    Bitmap b(40, 50, 1);
    FILE* f = fileOf(b, RIO_FMT_RLC);
    ErrorLog log;
    TPicture* q = rastImportImage(f, RIO_FMT_RLC, cancelAfterTen, nullptr, nullptr, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(rastGetError(), RAST_ERR_CANCELLED);
    EXPECT_EQ(log.last().name, "ImportTPicture");
    // The source is black throughout, so ink marks exactly the rows that were read. fillRect
    // includes its end coordinates: 0 to 9 is ten rows. The picture keeps its 40 rows, and the 30
    // unread ones are white.
    Bitmap expected(40, 50, 0);
    expected.fillRect(0, 0, 49, 9, 1);
    EXPECT_TRUE(samePixels(q, expected));
    FreeTPicture(q);
    fclose(f);
}

TEST_F(ImportExportTest, ShortFileGivesItsRowsAndASizeError) {
    /* run records carry no row count: the picture has the announced 32767 rows */
    Bytes b = writePicture(RIO_FMT_RUNS, 20, {{1, 3}, {}, {0, 20}}).bytes;
    FILE* f = fileWith(b);
    TPicture* q = ImportTPicture(f, RIO_FMT_RUNS, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(rastGetError(), RAST_ERR_SIZE);
    EXPECT_EQ(q->rows, 32767u);
    // Each run is a start column and the column after its end: {1, 3} inks columns 1 and 2, and
    // {0, 20} reaches column 19. Two pixels adding up to 2 means both are black. The sum of 0
    // below covers the column before a run, the empty row 1, and row 3, which the file never
    // delivered.
    EXPECT_EQ(refmodel::pixelOf(q, 2, 0) + refmodel::pixelOf(q, 19, 2), 2);
    EXPECT_EQ(refmodel::pixelOf(q, 0, 0) + refmodel::pixelOf(q, 5, 1) + refmodel::pixelOf(q, 5, 3),
              0);
    FreeTPicture(q);
    fclose(f);
}

TEST_F(ImportExportTest, ScaledImportShrinksByOringRows) {
    Bitmap b(100, 100, 0);
    b.set(10, 1, 1); /* rows 0, 1 and 2 all land in target row 0 */
    b.set(31, 2, 1);
    b.set(50, 3, 1); /* target row 1 */
    FILE* f = fileOf(b, RIO_FMT_PCX, 200);
    TPicture* q = rastImportScaleImage(f, 0, nullptr, nullptr, nullptr, 100, 100, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(rastGetError(), 0);
    EXPECT_EQ(q->rows, 50u);
    EXPECT_EQ(q->columns, 50u);
    EXPECT_EQ(q->rowDPI, 100.0f);
    EXPECT_EQ(q->columnDPI, 100.0f);
    // Going from 200 to 100 dpi halves the columns, rounding down: 10 becomes 5, 31 becomes 15 and
    // 50 becomes 25. Ink from source rows 1 and 2 stands together in target row 0, which fails if
    // a later source row replaces an earlier one instead of being added to it.
    Bitmap expected(50, 50, 0);
    expected.set(5, 0, 1);
    expected.set(15, 0, 1);
    expected.set(25, 1, 1);
    EXPECT_TRUE(samePixels(q, expected));
    FreeTPicture(q);
    fclose(f);
}

TEST_F(ImportExportTest, ScaledImportGrowsByRepeatingRows) {
    Bitmap b = refmodel::randomBitmap(13, 21, 8);
    FILE* f = fileOf(b, RIO_FMT_PCX, 100);
    TPicture* q = rastImportScaleImage(f, 0, nullptr, nullptr, nullptr, 200, 200, nullptr);
    // Going from 100 to 200 dpi makes every source pixel a 2 x 2 block, so 13 x 21 becomes 26 x 42
    // and target pixel (41, 25) comes from (20, 12).
    Bitmap expected(26, 42);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 42; ++x)
            expected.set(x, y, b.get(x / 2, y / 2));
    EXPECT_TRUE(samePixels(q, expected));
    FreeTPicture(q);
    fclose(f);
}

TEST_F(ImportExportTest, ScaledImportOfAFileWithoutResolutionKeepsItsSize) {
    Bitmap b = refmodel::randomBitmap(30, 40, 2);
    FILE* f = fileOf(b, RIO_FMT_RLC);
    TPicture* q =
        rastImportScaleImage(f, RIO_FMT_RLC, nullptr, nullptr, nullptr, 150, 300, nullptr);
    EXPECT_TRUE(samePixels(q, b));
    ASSERT_NE(q, nullptr);
    // With no resolution in the file there is no factor to scale by, so the pixels stay as they
    // are and the picture takes on the requested values. The row value comes first in the call,
    // which the unequal 150 and 300 check.
    EXPECT_EQ(q->rowDPI, 150.0f);
    EXPECT_EQ(q->columnDPI, 300.0f);
    FreeTPicture(q);
    fclose(f);
}

TEST_F(ImportExportTest, ScaledImportRefusesWhatItCannotDo) {
    Bitmap b(10, 10, 1);
    // Both resolutions must be above zero, and a nonzero refuse value is answered as unsupported.
    // The last case asks for 1e12 dpi from a file of 100 dpi: a factor of 1e10 turns 10 rows into
    // 1e11, more than a 32-bit row count can hold.
    struct Case {
        double rowDpi, columnDpi;
        int refuse;
        int32_t error;
    } cases[] = {{0, 100, 0, RAST_ERR_RANGE},
                 {100, -5, 0, RAST_ERR_RANGE},
                 {100, 100, 1, RAST_ERR_UNSUPPORTED},
                 {1e12, 100, 0, RAST_ERR_SIZE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        FILE* f = fileOf(b, RIO_FMT_PCX, 100);
        // Cleared for each case, so that an error left by the case before cannot pass for this
        // one's.
        rastClearError();
        EXPECT_EQ(ImportScaleTPicture(f, 0, nullptr, nullptr, nullptr, c.refuse, c.rowDpi,
                                      c.columnDpi, 0, 0, nullptr),
                  nullptr);
        EXPECT_EQ(rastGetError(), c.error);
        fclose(f);
    }
    rastClearError();
    EXPECT_EQ(ImportRotateTPicture(nullptr, 0), nullptr);
    EXPECT_EQ(rastGetError(), RAST_ERR_UNSUPPORTED);
}

TEST_F(ImportExportTest, WindowExportWithAndWithoutItsPosition) {
    Bitmap b = refmodel::randomBitmap(40, 50, 3);
    TPicture* p = refmodel::toPicture(b);
    // Window bounds are inclusive on both sides, which makes this a window of 10 x 10 pixels.
    const GeoExtents window = {10, 20, 19, 29}; /* columns 10..19, rows 20..29 */
    for (int keep = 0; keep < 2; ++keep) {
        SCOPED_TRACE(keep);
        FILE* f = tmpfile();
        ASSERT_EQ(
            rastExportImageWindow(f, p, RIO_FMT_PCX, nullptr, nullptr, nullptr, &window, keep), 1);
        rewind(f);
        TPicture* q = ImportTPicture(f, 0, nullptr, nullptr, nullptr, nullptr);
        // With its position kept, the window stays at its old coordinates and the file reaches
        // from the origin to the window's far corner: 29 + 1 = 30 rows and 19 + 1 = 20 columns,
        // white outside the window. Without it, pixel (10, 20) moves to (0, 0) and the file is 10
        // x 10.
        Bitmap expected(keep ? 30 : 10, keep ? 20 : 10, 0);
        for (int y = 20; y <= 29; ++y)
            for (int x = 10; x <= 19; ++x)
                expected.set(keep ? x : x - 10, keep ? y : y - 20, b.get(x, y));
        EXPECT_TRUE(samePixels(q, expected));
        FreeTPicture(q);
        fclose(f);
    }
    FreeTPicture(p);
}

TEST_F(ImportExportTest, ExportArgumentsAreCheckedBeforeAnythingIsWritten) {
    TPicture* p = AllocTPicture(20, 30);
    FILE* f = tmpfile();
    // The picture has 20 rows and 30 columns, so the largest valid bounds are xmax 29 and ymax 19.
    // The first and third cases exceed one of them by exactly 1.
    struct Case {
        const char* name;
        GeoExtents window;
    } outside[] = {{"xmax at columns", {0, 0, 30, 19}},
                   {"negative", {-1, 0, 5, 5}},
                   {"ymax past rows", {0, 0, 29, 20}},
                   {"reversed", {9, 0, 3, 5}}};
    for (const Case& c : outside) {
        SCOPED_TRACE(c.name);
        rastClearError();
        EXPECT_EQ(rastExportImageWindow(f, p, RIO_FMT_PCX, nullptr, nullptr, nullptr, &c.window, 0),
                  0);
        EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
    }
    // Checked after all four refusals on the same file: not even a header may be written before
    // the window has been judged. No diagnostic line is left either, unlike a refusal by the
    // export itself.
    EXPECT_EQ(fileBytes(f).size(), 0u);
    EXPECT_EQ(debugOut(), "");
    // The log is needed from here on because these checks also look at the function name reported.
    // A null picture and a null file have different codes, and the entry that was called is the
    // one named.
    ErrorLog log;
    EXPECT_EQ(rastExportImage(f, nullptr, RIO_FMT_PCX, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
    EXPECT_EQ(rastExportImage(nullptr, p, RIO_FMT_PCX, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_NULL);
    EXPECT_EQ(log.last().name, "rastExportImage");
    EXPECT_EQ(rastImportImage(nullptr, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(log.last().code, RAST_ERR_NULL);
    EXPECT_EQ(log.last().name, "rastImportImage");
    fclose(f);
    FreeTPicture(p);
}

TEST_F(ImportExportTest, RefusedFormatLeavesOneDiagnosticLine) {
    TPicture* p = AllocTPicture(5, 5);
    FILE* f = tmpfile();
    ErrorLog log;
    EXPECT_EQ(ExportTPicture(f, p, RIO_FMT_NONE, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_UNSUPPORTED);
    // The call was ExportTPicture, but the error is reported under the name of the window export,
    // so a handler that looks at names has to expect that one.
    EXPECT_EQ(log.last().name, "ExportTPictureWindow");
    // The message is compared as literal text, path and number included, so any change to the
    // exporter's wording fails here.
    EXPECT_EQ(debugOut(), "Failed in pixmill/source/tileio line 609\n");
    fclose(f);
    FreeTPicture(p);
}

// Returns 0 on the first call, which cancels an export at its first progress report.
int cancelAtOnce(uint32_t, uint32_t) {
    return 0;
}

TEST_F(ImportExportTest, CancelledExportFails) {
    TPicture* p = AllocTPicture(5, 5);
    FILE* f = tmpfile();
    // A cancelled export returns 0 and logs a line, whereas a cancelled import still hands out a
    // picture with the rows it has.
    EXPECT_EQ(ExportTPicture(f, p, RIO_FMT_RLC, nullptr, cancelAtOnce, nullptr), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_CANCELLED);
    EXPECT_EQ(debugOut(), "Failed in pixmill/source/tileio line 677\n");
    fclose(f);
    FreeTPicture(p);
}

// The callback receives only two counts and no pointer of the caller's, so its record has to live
// outside the test. It keeps growing until cleared, which a test must do before it exports.
std::vector<std::pair<uint32_t, uint32_t>> progressCalls;

// Returning 1 lets the export run to its end while each call is recorded.
int countProgress(uint32_t total, uint32_t done) {
    progressCalls.push_back({total, done});
    return 1;
}

TEST_F(ImportExportTest, ExportProgressCountsTheWindowRowsOnly) {
    TPicture* p = AllocTPicture(30, 30);
    FILE* f = tmpfile();
    const GeoExtents window = {0, 5, 9, 7};
    progressCalls.clear();
    EXPECT_EQ(rastExportImageWindow(f, p, RIO_FMT_RLC, nullptr, countProgress, nullptr, &window, 1),
              1);
    // Rows 5 to 7 make a total of 3. The window is exported with its position kept, yet the five
    // blank rows above it neither count towards the total nor cause calls of their own.
    EXPECT_EQ(progressCalls, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}, {3, 2}, {3, 3}}));
    fclose(f);
    /* no stream can be made over a missing file */
    EXPECT_EQ(ExportTPicture(nullptr, p, RIO_FMT_RLC, nullptr, nullptr, nullptr), 0);
    // A null file is reported here as a memory error, while rastExportImage answers the same
    // argument with RAST_ERR_NULL.
    EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
    EXPECT_EQ(debugOut(), "Failed in pixmill/source/tileio line 594\n");
    FreeTPicture(p);
}

TEST_F(ImportExportTest, WriteFailuresAreReportedNotHidden) {
    /* only the device fails every write; a container may lack it, and opening the path for
     * writing would then make an ordinary file that swallows the test */
    struct stat st;
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
    FILE* full = fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    /* small: everything stays buffered until the streams are closed */
    TPicture* small = AllocTPicture(5, 5);
    EXPECT_EQ(ExportTPicture(full, small, RIO_FMT_PCX, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_CLOSE);
    EXPECT_EQ(debugOut(), "Failed in tileio line 674\n");
    // Removed so that the next comparison sees only the text of the second export.
    remove("debug.out");
    rastClearError();
    /* large, into a file that takes nothing at all: a row write itself fails once the
     * library's buffer spills */
    Bitmap stripes(3000, 64);
    // Every row has a run, from 1 to 60 pixels long, so 3000 rows give enough run data to overflow
    // the buffer well before the last row.
    for (int y = 0; y < 3000; ++y)
        stripes.fillRect(0, y, y % 60, y, 1);
    TPicture* big = refmodel::toPicture(stripes);
    // Writing to a stream opened for reading fails whatever the device behind it, so the error
    // arises in a row write and not first at closing. That is why RAST_ERR_IO is expected here and
    // RAST_ERR_CLOSE above.
    FILE* readOnly = fopen("/dev/null", "r");
    EXPECT_EQ(ExportTPicture(readOnly, big, RIO_FMT_RUNS, nullptr, nullptr, nullptr), 0);
    fclose(readOnly);
    EXPECT_EQ(rastGetError(), RAST_ERR_IO);
    EXPECT_EQ(debugOut(), "Failed in pixmill/source/tileio line 658\n"
                          "rioWriteRasterSline status = -8 expected 0\n");
    fclose(full);
    FreeTPicture(small);
    FreeTPicture(big);
}

TEST_F(ImportExportTest, HeaderOnlyReadReportsSizeOrCode11) {
    Bitmap b(12, 34, 0);
    FILE* f = fileOf(b, RIO_FMT_PCX, 250);
    double rows = 0, columns = 0, xdpi = 0, ydpi = 0;
    // Starting code at -1 makes the 0 expected after success a value the call must have stored.
    int format = 0, code = -1;
    EXPECT_EQ(rastReadHeaderFromImageFile(f, 0, &format, &rows, &columns, &xdpi, &ydpi, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(format, RIO_FMT_PCX);
    EXPECT_EQ(rows, 12.0);
    EXPECT_EQ(columns, 34.0);
    EXPECT_EQ(xdpi, 250.0);
    fclose(f);

    // The signature of a GIF file, which the reader does not recognise when left to find the
    // format itself.
    FILE* junk = fileWith({'G', 'I', 'F', '8', '9', 'a'});
    rastClearError();
    EXPECT_EQ(rastReadHeaderFromImageFile(junk, 0, &format, &rows, &columns, &xdpi, &ydpi, &code),
              0);
    EXPECT_EQ(code, 11);
    // An unreadable header is told through the return value and code alone; the error cell stays
    // clear. A caller that looks only at rastGetError would miss it.
    EXPECT_EQ(rastGetError(), 0);
    fclose(junk);
}

TEST_F(ImportExportTest, OpenErrorsAreMappedToTheErrorCell) {
    // With format 0, six bytes of a foreign signature are a header error, but a file that stops
    // after two bytes is a read error. The last two name their format: one that cannot be read,
    // and one whose leading size bytes are all ones and are refused as a size.
    struct Case {
        Bytes file;
        int format;
        int32_t error;
    } cases[] = {{{'G', 'I', 'F', '8', '9', 'a'}, 0, RAST_ERR_HEADER},
                 {{10, 0}, 0, RAST_ERR_IO},
                 {{0, 5, 0, 9}, RIO_FMT_NONE, RAST_ERR_UNSUPPORTED},
                 {{0xFF, 0xFF, 0, 9}, RIO_FMT_RLC, RAST_ERR_SIZE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        FILE* f = fileWith(c.file);
        rastClearError();
        EXPECT_EQ(ImportTPicture(f, c.format, nullptr, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(rastGetError(), c.error);
        fclose(f);
    }
    // Several statuses share a code: -15 and -14 both give 9, and -10 and -8 both give 17. Status
    // -1 gives 0 and so counts as no error. The positive 5 gets 18, the same as -4 and -9.
    struct Map {
        int status;
        int32_t code;
    } map[] = {{0, 0},   {-1, 0},   {-16, 10}, {-15, 9}, {-14, 9}, {-12, 13}, {-11, 11},
               {-2, 11}, {-10, 17}, {-8, 17},  {-3, 1},  {-4, 18}, {-9, 18},  {5, 18}};
    for (const Map& m : map)
        EXPECT_EQ(ReportRioStatus(m.status, "t"), m.code) << m.status;
}

/* Every allocation of an import or an export fails in turn: a clean failure (no picture,
 * memory error) or success, never a leak. */
TEST_F(ImportExportTest, ImportAndExportSurviveEveryOutOfMemoryPoint) {
    Bitmap b = refmodel::randomBitmap(70, 90, 4);
    FILE* f = fileOf(b, RIO_FMT_PCX, 100);
    // n names the allocation that fails and rises by one per round. The loop ends with the first
    // round in which the import succeeds, and the limit of 500 turns an import that never does
    // into a failure rather than an endless loop.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 500);
        rewind(f);
        rastClearError();
        // The failure is armed just before the import and disarmed with 0 right after it, so that
        // the checks below and the freeing of the picture run on a working heap.
        heapFailAfter(n);
        TPicture* q = ImportTPicture(f, 0, nullptr, nullptr, nullptr, nullptr);
        heapFailAfter(0);
        // A picture together with an error does not count as success: it falls through to the
        // checks below and fails there. Running out of memory must give no picture at all, unlike
        // a cancelled or short read.
        if (q && rastGetError() == 0) {
            EXPECT_TRUE(samePixels(q, b));
            FreeTPicture(q);
            break;
        }
        EXPECT_EQ(q, nullptr);
        EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
    }
    TPicture* p = refmodel::toPicture(b);
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 100);
        // Each attempt writes to a new file, so the remains of a failed export cannot reach the
        // next one.
        FILE* out = tmpfile();
        rastClearError();
        heapFailAfter(n);
        int ok = ExportTPicture(out, p, RIO_FMT_PCX, nullptr, nullptr, nullptr);
        heapFailAfter(0);
        fclose(out);
        if (ok) break;
        EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
    }
    FreeTPicture(p);
    fclose(f);
}

/* Writes rows of the width in the format with the header info (a C-heap block) and the CALS
 * texts given; the file's bytes. */
Bytes writeWithInfo(int format, int columns, const Rows& rows, const char* info, size_t size,
                    const char* const* texts = nullptr) {
    FILE* f = tmpfile();
    Stream* s = rioOpenStream(f, "w");
    int status = 0;
    RCB* rcb = rioOpenWrite(s, columns, int(rows.size()), format, &status, nullptr);
    EXPECT_NE(rcb, nullptr);
    // The block stays the caller's: rioClose on the writer does not free it, and it is released
    // only after the writer that was given its address has been closed.
    char* block = static_cast<char*>(memAlloc(size));
    memcpy(block, info, size);
    rioSetHeaderInfo(rcb, block);
    rioSetHeaderInfoSize(rcb, int64_t(size));
    rioSetCalsLineProgression(rcb, 270);
    rioSetXResolution(rcb, 300);
    rioSetYResolution(rcb, 300);
    if (texts) {
        // The order of the setters is the order in which callers must list their seven texts:
        // source and destination document, text file, figure, graphics, document class and notes.
        int (*set[])(RCB*, const char*) = {rioSetSrcdocid, rioSetDstdocid, rioSetTxtfilid,
                                           rioSetFigid,    rioSetSrcgph,   rioSetDoccls,
                                           rioSetNotes};
        for (int i = 0; i < 7; ++i)
            set[i](rcb, texts[i]);
    }
    for (const Row& r : rows) {
        setRow(rcb, r);
        EXPECT_EQ(rioWriteRasterSline(rcb), 0);
        rioSwapRasterSlines(rcb);
    }
    EXPECT_EQ(rioClose(rcb), 0);
    rioCloseStream(s);
    memFree(block);
    Bytes b = fileBytes(f);
    fclose(f);
    return b;
}

/* The header info a reader gives for the bytes (a text with its NULs). */
std::string headerInfoOf(const Bytes& file) {
    FILE* f = fileWith(file);
    Stream* s = rioOpenStream(f, "r");
    int status = 0;
    RCB* rcb = rioOpenRead(s, 0, &status, nullptr);
    // Stays empty when the file cannot be opened for reading or carries no header info. The texts
    // contain NULs, so the string is built from the reported size and not up to the first NUL.
    std::string out;
    if (rcb) {
        const char* info = rioGetHeaderInfo(rcb);
        if (info) out.assign(info, size_t(rioGetHeaderInfoSize(rcb)));
        // The reader's block is freed by the caller, and the pointer in the control block is
        // cleared before rioClose so that closing does not meet a freed address.
        memFree(rioGetHeaderInfo(rcb));
        rioSetHeaderInfo(rcb, nullptr);
        rioClose(rcb);
    }
    rioCloseStream(s);
    fclose(f);
    return out;
}

/* A picture loaded from a file and saved again keeps the file's texts: the header info the
 * import hands out carries its size into the export, and the writers take every text back
 * (TIFF DocumentName, PageName and PageNumber; CALS records 1 to 6 and 11). */
TEST_F(ImportExportTest, HeaderTextsSurviveALoadAndSave) {
    const Rows rows = randomRows(120, 30, 8);
    // The literal is split before 12 on purpose: written in one piece, \012 would be a single
    // octal escape, a newline, instead of a NUL followed by two digits. sizeof includes the NUL at
    // the end, which therefore belongs to the header info.
    static const char tiff[] = "Tiff\0Plan of floor 3\0Sheet B\0-3\0"
                               "12";
    const char* const texts[7] = {
        "DOC-4711 rev C",        "ARCHIVE 2", "FILE 0815", "FIG 12a", "SCANNER 7", "RESTRICTED",
        "redrawn after the fire"};
    struct Case {
        const char* name;
        int format;
        Bytes original;
    } cases[] = {
        {"TIFF", RIO_FMT_TIFF, writeWithInfo(RIO_FMT_TIFF, 120, rows, tiff, sizeof tiff)},
        {"CALS", RIO_FMT_CALS, writeWithInfo(RIO_FMT_CALS, 120, rows, "", 1, texts)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string info = headerInfoOf(c.original);
        // "Tiff" and its NUL already take 5 bytes, so only a larger size shows that texts follow.
        // Without this check, two equally empty infos would pass the comparison below.
        ASSERT_GT(info.size(), 5u) << "the original carries its texts";
        FILE* in = fileWith(c.original);
        // The import hands the block over to the caller, who passes it to the export and frees it
        // with memFree afterwards.
        char* taken = nullptr;
        TPicture* q = rastImportImage(in, 0, nullptr, nullptr, &taken, nullptr);
        fclose(in);
        ASSERT_NE(q, nullptr);
        ASSERT_NE(taken, nullptr);
        FILE* out = tmpfile();
        EXPECT_EQ(rastExportImage(out, q, c.format, taken, nullptr, nullptr), 1);
        Bytes saved = fileBytes(out);
        fclose(out);
        EXPECT_EQ(headerInfoOf(saved), info);
        if (c.format == RIO_FMT_CALS) {
            // The header is checked in records of 128 bytes, 16 of them making 2048. Index 10,
            // record 11, covers bytes 1280 to 1407. Comparing whole records covers the padding
            // after each text as well as the text.
            ASSERT_GE(saved.size(), 2048u);
            for (int record : {0, 1, 2, 3, 4, 5, 10})
                EXPECT_EQ(
                    std::string(saved.begin() + 128 * record, saved.begin() + 128 * record + 128),
                    std::string(c.original.begin() + 128 * record,
                                c.original.begin() + 128 * record + 128))
                    << "record " << record + 1;
        }
        memFree(taken);
        FreeTPicture(q);
    }
}

/* A small TIFF of one column that announces 2^31 - 1 rows in one G4 strip of eight bytes of
 * V0 codes: 64 white rows, then the strip ends. */
Bytes tiffAnnouncingEndlessRows() {
    // The bytes "II" announce little-endian numbers, 42 marks a TIFF, and the directory starts at
    // offset 8, right after this header. put16 and put32 accordingly write the low byte first.
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&b](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    // The strip follows the directory: 8 bytes of header, 2 for the entry count, 8 entries of 12
    // bytes and 4 for the next directory's offset put it at 110. A tag added below has to be
    // counted in entries, or this offset is wrong.
    const uint32_t entries = 8, data = 8 + 2 + 12 * entries + 4;
    put16(entries);
    // Each entry is tag, type and value, with tags in ascending order as TIFF requires. Type 3 is
    // a 16-bit and type 4 a 32-bit value.
    const uint32_t tags[entries][3] = {
        {256, 4, 1}, {257, 4, 2147483647u}, {258, 3, 1},           {259, 3, 4},
        {262, 3, 0}, {273, 4, data},        {278, 4, 2147483647u}, {279, 4, 8}};
    for (const auto& t : tags) {
        put16(t[0]);
        put16(t[1]);
        put32(1);
        // The value field is always four bytes. A 16-bit value fills the first two, and the rest
        // is padded with zeros so that the next entry starts in its place.
        if (t[1] == 3)
            put16(t[2]), put16(0);
        else
            put32(t[2]);
    }
    put32(0);
    // A V0 code is a single 1 bit, and at one column each row needs just one, so 8 bytes of 0xFF
    // hold 8 x 8 = 64 rows.
    for (int i = 0; i < 8; ++i)
        b.push_back(0xFF);
    return b;
}

/* What a read costs follows the rows the file delivers, not the rows its header announces. */
TEST_F(ImportExportTest, AnnouncedRowsCostNothingUntilTheyArrive) {
    const Bytes file = tiffAnnouncingEndlessRows();
    ASSERT_LT(file.size(), 130u);
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled" : "as read");
        FILE* f = fileWith(file);
        rastClearError();
        TPicture* q = scaled
                          ? rastImportScaleImage(f, 0, nullptr, nullptr, nullptr, 300, 300, nullptr)
                          : rastImportImage(f, 0, nullptr, nullptr, nullptr, nullptr);
        fclose(f);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(rastGetError(), RAST_ERR_SIZE) << "fewer rows than announced";
        // The file has no resolution tags, so the scaled import keeps the size as well and both
        // ways end at 64 rows.
        EXPECT_EQ(q->rows, 64u);
        EXPECT_EQ(q->columns, 1u);
        // At even one byte per announced row the heap would hold 2 GB, so a limit of 1 MB shows
        // that memory follows the rows delivered. It has to be read before the picture, which
        // holds the heap, is freed.
        EXPECT_LT(heapLiveBytes(q->tilePool.heap), 1 << 20);
        FreeTPicture(q);
    }
}

/* A picture whose announced size needs more than the tile table made at once grows while it
 * is read: a complete file ends at its announced size with every row in place, a file that
 * ends early with the rows it delivered. */
TEST_F(ImportExportTest, LargePicturesGrowWhileTheyAreRead) {
    const int columns = 32768, rows = 33000;
    Rows r(rows);
    // The first and last rows, one early row, and the two on either side of 32768.
    const int inked[] = {0, 100, 32767, 32768, 32999};
    // The first run starts at a column that depends on the row: 526 in row 32767 and 527 in row
    // 32768. Rows that change places are noticed, since column 531 must be white in the former and
    // is black in the latter. The second run ends at the picture's right edge.
    for (int y : inked)
        r[size_t(y)] = {y % 977, y % 977 + 5, columns - 3, columns};
    const Bytes file = writePicture(RIO_FMT_TIFF, columns, r).bytes;
    {
        FILE* f = fileWith(file);
        rastClearError();
        TPicture* q = rastImportImage(f, 0, nullptr, nullptr, nullptr, nullptr);
        fclose(f);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(rastGetError(), 0);
        EXPECT_EQ(q->rows, uint32_t(rows));
        for (int y : inked) {
            EXPECT_EQ(refmodel::pixelOf(q, y % 977 + 4, y) + refmodel::pixelOf(q, columns - 1, y),
                      2)
                << y;
            EXPECT_EQ(refmodel::pixelOf(q, y % 977 + 5, y), 0) << y;
        }
        // Row 0 is black at this column and row 1 was left empty, so ink carried over into the
        // next row would show here.
        EXPECT_EQ(refmodel::pixelOf(q, 0, 1), 0);
        FreeTPicture(q);
    }
    {
        const Bytes cut(file.begin(), file.begin() + long(file.size() * 3 / 4));
        // The library's row reader counts what the shortened file really yields, and the import
        // must arrive at the same number. The two assertions make sure the cut falls among the
        // rows, neither before the first nor after the last.
        const size_t delivered = readPicture(cut, 0).rows.size();
        ASSERT_GT(delivered, 0u);
        ASSERT_LT(delivered, size_t(rows));
        FILE* f = fileWith(cut);
        rastClearError();
        TPicture* q = rastImportImage(f, 0, nullptr, nullptr, nullptr, nullptr);
        fclose(f);
        ASSERT_NE(q, nullptr);
        // Only the presence of an error is asked for; which one depends on how the decoder meets
        // the cut.
        EXPECT_NE(rastGetError(), 0);
        EXPECT_EQ(q->rows, uint32_t(delivered));
        FreeTPicture(q);
    }
}

} // namespace
