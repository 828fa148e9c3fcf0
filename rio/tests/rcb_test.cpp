/* Raster control block: opening rules, detection, row counting, modes, run-list repair,
 * properties, status texts and the out-of-memory paths of opening. */
#include "rio_testutil.h"

#include <cerrno>
#include <cstring>

namespace {

using RcbTest = RioTest;

// The two streams wrap the same FILE, one for reading and one for writing, so a good format code
// on the wrong stream can be told from a bad code on the right one. Format 2 lies within the known
// range yet is refused as not implemented, while 36 and -1 lie outside it and give a format error.
TEST_F(RcbTest, OpenReadRefusesBadFormatsAndStreams) {
    FILE* f = fileWith({10, 0, 1, 1, 0});
    Stream* in = rioOpenStream(f, "r");
    Stream* out = rioOpenStream(f, "w");
    struct Case {
        Stream* s;
        int format, status;
    } cases[] = {{in, 36, RIO_ERR_FORMAT},
                 {in, -1, RIO_ERR_FORMAT},
                 {in, 2, RIO_ERR_NOT_IMPLEMENTED},
                 {out, 20, RIO_ERR_STREAM},
                 {nullptr, 20, RIO_ERR_STREAM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // 99 is a status that no case expects, so an open that returns null without storing a
        // status fails the check below.
        int st = 99;
        EXPECT_EQ(rioOpenRead(c.s, c.format, &st, nullptr), nullptr);
        EXPECT_EQ(st, c.status);
    }
    // Both streams go before the FILE they wrap, and the FILE is closed here by the test itself.
    rioCloseStream(in);
    rioCloseStream(out);
    fclose(f);
}

// The case with -1, -1 and 99 is the one with several bad values at once, and it pins the order:
// the columns are reported ahead of the rows and the format. The other cases have a single bad
// value, so their status names that value.
TEST_F(RcbTest, OpenWriteChecksStreamSizesAndFormatInOrder) {
    FILE* f = tmpfile();
    Stream* in = rioOpenStream(f, "r");
    Stream* out = rioOpenStream(f, "w");
    struct Case {
        Stream* s;
        int columns, rows, format, status;
    } cases[] = {{in, 10, 10, 20, RIO_ERR_STREAM},         {out, -1, 10, 20, RIO_ERR_COLUMNS},
                 {out, 10, -1, 20, RIO_ERR_ROWS},          {out, 10, 10, 0, RIO_ERR_FORMAT},
                 {out, 10, 10, 36, RIO_ERR_FORMAT},        {out, -1, -1, 99, RIO_ERR_COLUMNS},
                 {out, 10, 10, 2, RIO_ERR_NOT_IMPLEMENTED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        int st = 99;
        EXPECT_EQ(rioOpenWrite(c.s, c.columns, c.rows, c.format, &st, nullptr), nullptr);
        EXPECT_EQ(st, c.status);
    }
    rioCloseStream(in);
    rioCloseStream(out);
    fclose(f);
}

/* No format code leads to a null operation: every one opens or refuses with a status. */
TEST_F(RcbTest, EveryFormatCodeOpensOrRefusesWithAStatus) {
    // Counting starts at 1 because 0 asks for detection and is no format of its own.
    for (int fmt = 1; fmt < RIO_FMT_COUNT; ++fmt) {
        SCOPED_TRACE(fmt);
        WriteResult w = writePicture(fmt, 16, {{2, 5}, {}});
        if (w.openStatus != RIO_OK) {
            // A refusal is accepted as long as its status is negative, as the library's own codes
            // are. The read is then skipped, as there is no picture to read back.
            EXPECT_LT(w.openStatus, 0);
            continue;
        }
        ReadResult r = readPicture(w.bytes, fmt);
        // The rows are not compared here; reading may also be refused, but a positive status would
        // be wrong.
        EXPECT_TRUE(r.openStatus == RIO_OK || r.openStatus < 0);
    }
    for (const RasterDriver& d : rioDrivers) {
        // The operations are gathered in an array so that an empty slot in a driver table shows up
        // by the driver's name, even for operations that no format above happened to use.
        const RioDriverOp ops[] = {d.init,      d.readHeader, d.writeHeader, d.rowBuffers,
                                   d.readRow,   d.writeRow,   d.reserved6,   d.reserved7,
                                   d.reserved8, d.finish,     d.close};
        for (RioDriverOp op : ops)
            EXPECT_NE(op, nullptr) << d.name;
        // A bare RCB without stream or buffers is enough, because the reserved operations have to
        // refuse before they use any of it.
        RCB* rcb = rioAllocRCB();
        EXPECT_EQ(d.reserved6(rcb), RIO_ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(d.reserved7(rcb), RIO_ERR_NOT_IMPLEMENTED);
        rioFreeRCB(rcb);
    }
}

struct DetectCase {
    const char* name;
    Bytes bytes;
    int format;
    int status;
};

// Some marks need all five bytes: "ZEL " is G4 with 2 in the fifth byte but an error with 3, and
// "NSC" with a zero is run-length with 0 and G3 with 1. The four-byte case holds a complete TIFF
// mark and still gives an I/O error, because detection needs five bytes before it compares
// anything.
TEST_F(RcbTest, DetectionFollowsItsRulesInOrder) {
    const DetectCase cases[] = {
        {"TIFF big-endian", {0x4D, 0x4D, 0x00, 0x2A, 0}, RIO_FMT_TIFF, 0},
        {"TIFF little-endian", {'I', 'I', 0x2A, 0x00, 8}, RIO_FMT_TIFF, 0},
        {"DI", {'D', 'I', 1, 2, 3}, RIO_FMT_DI, 0},
        {"CALS", {'s', 'r', 'c', 'd', 'o'}, RIO_FMT_CALS, 0},
        {"ZEL G4", {'Z', 'E', 'L', ' ', 2}, RIO_FMT_G4, 0},
        {"ZEL bad kind", {'Z', 'E', 'L', ' ', 3}, 0, RIO_ERR_FORMAT},
        {"NSC runlength", {'N', 'S', 'C', 0, 0}, RIO_FMT_RNL, 0},
        {"NSC G3", {'N', 'S', 'C', 0, 1}, RIO_FMT_G3, 0},
        {"ZEL without blank", {'Z', 'E', 'L', 'x', 0}, 0, RIO_ERR_FORMAT},
        {"MMR R", {0x9B, 0x52, 0, 0, 0}, RIO_FMT_MMR, 0},
        {"MMR 5F", {0x9B, 0x5F, 1, 1, 1}, RIO_FMT_MMR, 0},
        {"not MMR", {0x9B, 0x53, 1, 1, 1}, 0, RIO_ERR_FORMAT},
        {"tagged", {0x78, 0x48, 0x4D, 0x5F, 0}, RIO_FMT_TAGGED, 0},
        {"C4 zero", {0, 0, 0, 0, 9}, RIO_FMT_C4, 0},
        {"C4 128", {0x80, 0x00, 0x00, 0x00, 1}, RIO_FMT_C4, 0},
        {"PCX", {0x0A, 5, 1, 1, 0}, RIO_FMT_PCX, 0},
        {"FileNET", {2, 0, 0, 1, 0}, RIO_FMT_FILENET, 0},
        {"FileNET tiled", {3, 0, 0, 1, 0}, RIO_FMT_FILENET_TILED, 0},
        {"raw bitmap", {0x12, 0, 0, 1, 0}, RIO_FMT_RAWBITMAP, 0},
        {"Intergraph 08 09", {8, 9, 0, 1, 0}, RIO_FMT_INTERGRAPH, 0},
        {"Intergraph 08 00", {8, 0, 1, 1, 0}, RIO_FMT_INTERGRAPH, 0},
        {"08 07", {8, 7, 0, 0, 0}, 0, RIO_ERR_FORMAT},
        {"unknown", {'G', 'I', 'F', '8', '9'}, 0, RIO_ERR_FORMAT},
        {"four bytes", {'I', 'I', 0x2A, 0}, 0, RIO_ERR_IO},
        {"empty", {}, 0, RIO_ERR_IO},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.bytes;
        // The sixth byte makes the position check below meaningful: a tell of 5 then proves that
        // detection stopped after five bytes and not at the end of the file.
        if (file.size() == 5) file.push_back(0x77);
        FILE* f = fileWith(file);
        Stream* s = rioOpenStream(f, "r");
        RCB* rcb = rioAllocRCB();
        // The stream is attached by hand so that detection runs alone, without an open that would
        // go on to read the header.
        rcb->input = s;
        int st = 99;
        EXPECT_EQ(rioDetectFormat(rcb, &st), c.format);
        EXPECT_EQ(st, c.status);
        // Short files are left out, since they never fill the look-ahead. For the others the five
        // bytes must be kept even when no format matches.
        if (c.bytes.size() == 5) {
            EXPECT_EQ(rcb->lookAheadLength, 5);
            EXPECT_EQ(Bytes(rcb->lookAhead, rcb->lookAhead + 5), c.bytes);
            EXPECT_EQ(rioStreamTell(s), 5);
        }
        // Freeing the RCB leaves the stream open, so the stream is closed separately.
        rioFreeRCB(rcb);
        rioCloseStream(s);
        fclose(f);
    }
}

// Detection has already taken five bytes from the stream when the PCX reader starts, so right rows
// prove that the header got them back. The run {20, 21} is the last pixel of a 21 pixel row, as a
// run's end is the column after its last black pixel.
TEST_F(RcbTest, DetectedOpenTakesTheLookAheadAsTheHeaderStart) {
    WriteResult w = writePicture(RIO_FMT_PCX, 21, {{0, 3, 20, 21}, {5, 6}});
    ReadResult r = readPicture(w.bytes, RIO_FMT_DETECT);
    EXPECT_EQ(r.openStatus, 0);
    EXPECT_EQ(r.format, RIO_FMT_PCX);
    EXPECT_EQ(r.rows, (Rows{{0, 3, 20, 21}, {5, 6}}));
    EXPECT_EQ(r.endStatus, RIO_EOP);
}

/* Run records announce 32767 rows; the caller's count decides the end checks here. */
Bytes runsFile(int rows) {
    // Row i is one black pixel at column i, so a row's content tells its number. The picture is
    // 100 columns wide, which limits the count to 100 rows.
    Rows rs;
    for (int i = 0; i < rows; ++i)
        rs.push_back({i, i + 1});
    return writePicture(RIO_FMT_RUNS, 100, rs).bytes;
}

// With 10 rows expected, 8 in the file are all delivered before the error, and of 11 the first 10
// are delivered and the surplus one turns the end into an error. A wrong count therefore never
// costs the caller the good rows.
TEST_F(RcbTest, RowCountsDecideBetweenEndOfPictureAndTooFewOrTooManyRows) {
    struct Case {
        int dataRows, delivered, status;
    } cases[] = {{10, 10, RIO_EOP}, {8, 8, RIO_ERR_ROWS}, {11, 10, RIO_ERR_ROWS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataRows);
        Bytes b = runsFile(c.dataRows);
        FILE* f = fileWith(b);
        Stream* s = rioOpenStream(f, "r");
        int st = 0;
        RCB* rcb = rioOpenRead(s, RIO_FMT_RUNS, &st, nullptr);
        ASSERT_NE(rcb, nullptr);
        // The count has to be set after the open, which takes over the announced one, and before
        // the first read.
        rioSetRows(rcb, 10);
        int n = 0;
        // Null means both a regular end and an error, so the status must be asked for after the
        // loop.
        while (const int32_t* row = rioReadRasterSline(rcb)) {
            EXPECT_EQ(rowOf(row), (Row{n, n + 1}));
            ++n;
        }
        EXPECT_EQ(n, c.delivered);
        EXPECT_EQ(rioGetError(rcb), c.status);
        EXPECT_EQ(rioReadRasterSline(rcb), nullptr) << "a read after the end delivered a row";
        rioClose(rcb);
        rioCloseStream(s);
        fclose(f);
    }
}

// A refused write returns its status and also stores it in the RCB. Without an RCB there is
// nowhere to store it, so the calls return RIO_ERR_RCB directly, except the read, which can only
// return null.
TEST_F(RcbTest, RowsGoOnlyTheWayTheRcbWasOpened) {
    Bytes b = runsFile(2);
    FILE* f = fileWith(b);
    Stream* s = rioOpenStream(f, "r");
    int st = 0;
    RCB* rcb = rioOpenRead(s, RIO_FMT_RUNS, &st, nullptr);
    EXPECT_EQ(rioWriteRasterSline(rcb), RIO_ERR_MODE);
    EXPECT_EQ(rioGetError(rcb), RIO_ERR_MODE);
    EXPECT_EQ(rioReadRasterSline(nullptr), nullptr);
    EXPECT_EQ(rioWriteRasterSline(nullptr), RIO_ERR_RCB);
    EXPECT_EQ(rioSwapRasterSlines(nullptr), RIO_ERR_RCB);
    EXPECT_EQ(rioClose(nullptr), RIO_ERR_RCB);
    rioClose(rcb);
    rioCloseStream(s);
    fclose(f);
}

TEST_F(RcbTest, SwapExchangesOnlyTwoBuffers) {
    RCB* rcb = rioAllocRCB();
    rcb->columns = 64;
    ASSERT_EQ(rioAllocRowBuffer(rcb), 0);
    // 64 columns hold at most 32 separate runs, of two int32 or 8 bytes each. The other 16 bytes
    // are room for four more int32, giving 272 in all.
    EXPECT_EQ(rcb->rowBufferSize, 8 * 32 + 16);
    int32_t* one = rcb->current;
    // The pair ahead of the first run reads 0, 0, so looking back from the first run finds an
    // empty run ending at column 0. The -1 that follows makes a new buffer an empty row.
    EXPECT_EQ(one[-2], 0);
    EXPECT_EQ(one[-1], 0);
    EXPECT_EQ(one[0], -1);
    // With a single buffer a swap succeeds and changes nothing, so callers need not know how many
    // buffers a format uses.
    EXPECT_EQ(rioSwapRasterSlines(rcb), 0);
    EXPECT_EQ(rcb->current, one);
    // Going from one buffer to two adds the second and keeps the first, so a pointer such as one
    // stays valid.
    ASSERT_EQ(rioAllocRowBuffers(rcb), 0);
    EXPECT_EQ(rcb->current, one) << "the first buffer was replaced";
    int32_t* two = rcb->previous;
    rioSwapRasterSlines(rcb);
    EXPECT_EQ(rcb->current, two);
    EXPECT_EQ(rcb->previous, one);
    rioFreeRCB(rcb);
}

// The size is 8 bytes per possible run plus 16, with the run count rounded up: 33 columns can hold
// 17 runs, so 17 * 8 + 16 = 152. INT32_MAX is also what a new RCB has as its columns, so buffers
// cannot be made until a real width is set.
TEST_F(RcbTest, RowBuffersFollowTheColumnsAndRefuseAbsurdWidths) {
    struct Case {
        int columns;
        int64_t bytes;
        int status;
    } cases[] = {
        {0, 16, 0}, {1, 24, 0}, {31, 144, 0}, {33, 152, 0}, {INT32_MAX, 0, RIO_ERR_COLUMNS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        RCB* rcb = rioAllocRCB();
        rcb->columns = c.columns;
        EXPECT_EQ(rioAllocRowBuffers(rcb), c.status);
        EXPECT_EQ(rcb->rowBufferSize, c.bytes);
        // After a refusal both size and count stay 0, so no half-made state remains.
        EXPECT_EQ(rcb->rowBufferCount, c.status ? 0 : 2);
        rioFreeRCB(rcb);
    }
}

TEST_F(RcbTest, AFailedSecondBufferLeavesNone) {
    RCB* rcb = rioAllocRCB();
    rcb->columns = 10;
    // The counter is armed after the RCB exists, so its allocation does not count. The first row
    // buffer succeeds and the second fails, and the first must then be given back too.
    heapFailAfter(2);
    EXPECT_EQ(rioAllocRowBuffers(rcb), RIO_ERR_MEMORY);
    EXPECT_EQ(rcb->rowBufferCount, 0);
    EXPECT_EQ(rcb->current, nullptr);
    // 0 switches the forced failure off again; left armed, it could hit later code.
    heapFailAfter(0);
    rioFreeRCB(rcb);
}

// In the first case 15 lies inside 10 to 20, so the two runs become 10 to 30; 95 to 120 is cut at
// column 100; the run at 130 starts beyond the row and ends it. Runs that merely touch are joined
// too, but one white pixel between them keeps them apart.
TEST(RunRepair, ClipRunsRepairsRows) {
    struct Case {
        const char* name;
        Row in;
        int columns;
        Row out;
    } cases[] = {
        {"overlap, clip and stop", {10, 20, 15, 30, 95, 120, 130, 140}, 100, {10, 30, 95, 100}},
        {"contained", {10, 50, 20, 30}, 100, {10, 50}},
        {"touching joined", {0, 5, 5, 9}, 100, {0, 9}},
        {"one white pixel kept", {0, 5, 6, 9}, 100, {0, 5, 6, 9}},
        {"empty and reversed dropped", {3, 3, 8, 4, 10, 12}, 100, {10, 12}},
        {"negative start clamped", {-5, 4, 6, 8}, 100, {0, 4, 6, 8}},
        {"wholly negative dropped", {-9, -2, 6, 8}, 100, {6, 8}},
        {"nothing inside", {100, 200}, 100, {}},
        {"empty row", {}, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> buf(c.in);
        // A row ends with two -1 values, and the repair works in place on this buffer.
        buf.push_back(-1);
        buf.push_back(-1);
        rioClipRuns(buf.data(), c.columns);
        EXPECT_EQ(rowOf(buf.data()), c.out);
    }
}

// The join takes a pointer to the end value of the last run, adds the offset to the new runs and
// returns the pointer to the new last end. Here 0 + 64 meets the old end 64, so the first run
// grows to 74 instead of starting a new one, and 20, 30 becomes 84, 94.
TEST(RunRepair, JoinRunsBuildsARowFromPieces) {
    std::vector<int32_t> dst(32, 77);
    dst[0] = 0;
    dst[1] = 64;
    dst[2] = dst[3] = -1;
    const int32_t a[] = {0, 10, 20, 30, -1, -1};
    int32_t* last = rioJoinRuns(&dst[1], a, 64);
    EXPECT_EQ(rowOf(dst.data()), (Row{0, 74, 84, 94}));
    EXPECT_EQ(*last, 94);
    const int32_t none[] = {-1, -1};
    // An empty piece leaves both the row and the pointer as they were, so pieces can be chained
    // without testing for empty ones.
    EXPECT_EQ(rioJoinRuns(last, none, 0), last);
    // 2 + 100 is 102, which does not touch 94, so this piece is added as a separate run.
    const int32_t b[] = {2, 5, -1, -1};
    last = rioJoinRuns(last, b, 100);
    EXPECT_EQ(rowOf(dst.data()), (Row{0, 74, 84, 94, 102, 105}));

    // An empty row has no last run, so the pointer passed is that of its first -1. The 77s behind
    // it show that the join writes its own end marks.
    std::vector<int32_t> empty = {-1, -1, 77, 77, 77, 77};
    last = rioJoinRuns(&empty[0], b, 0);
    EXPECT_EQ(rowOf(empty.data()), (Row{2, 5}));
    EXPECT_EQ(last, &empty[1]);
}

TEST(StatusText, TextsCoverEveryCodeAndRuntimeErrors) {
    EXPECT_STREQ(rioErrorText(0), "successful operation");
    EXPECT_STREQ(rioErrorText(-1), "EOP in input data");
    EXPECT_STREQ(rioErrorText(-15), "too many or too few rows");
    EXPECT_STREQ(rioErrorText(-16), "read or write function not implemented");
    EXPECT_STREQ(rioErrorText(-18), "internal or debugging error");
    // Negative codes without a text, in a gap such as -6 or far out such as -1000, share one
    // fallback instead of reading past a table.
    for (int code : {-6, -17, -19, -1000})
        EXPECT_STREQ(rioErrorText(code), "unknown error");
    // Positive codes are taken as errno values and get the text of the C library.
    EXPECT_STREQ(rioErrorText(ENOENT), strerror(ENOENT));
}

// The two parts go to different streams, so both are captured before the first call. A null prefix
// leaves out the ": " as well, so the second call adds nothing to the error stream.
TEST(StatusText, PerrorPrintsPrefixToErrorAndTextToOutput) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    rioPerror("load", RIO_ERR_HEADER);
    rioPerror(nullptr, RIO_ERR_EOF);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "load: ");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "bad header data\nunexpected input Stream EOF\n");
}

TEST_F(RcbTest, PropertiesHaveDefaultsNullRulesAndBoundedTexts) {
    EXPECT_EQ(rioGetColumns(nullptr), 0);
    EXPECT_EQ(rioSetColumns(nullptr, 3), RIO_ERR_RCB);
    EXPECT_EQ(rioGetXResolution(nullptr), 0.0);
    // A missing RCB gives four blanks, unlike the "ZEL " of a new one, so the two states can be
    // told apart.
    EXPECT_STREQ(rioGetSoftwareTag(nullptr), "    ");
    EXPECT_STREQ(rioGetNotes(nullptr), "NONE");
    EXPECT_EQ(rioGetHeaderInfo(nullptr), nullptr);
    rioClearError(nullptr);

    RCB* rcb = rioAllocRCB();
    EXPECT_EQ(rioGetColumns(rcb), INT32_MAX);
    EXPECT_EQ(rioGetRows(rcb), INT32_MAX);
    EXPECT_EQ(rioGetHeaderByte(rcb), 126);
    EXPECT_STREQ(rioGetSoftwareTag(rcb), "ZEL ");
    EXPECT_STREQ(rioGetSrcdocid(rcb), "NONE");
    rioSetSoftwareTag(rcb, "AB");
    // A short tag is padded with blanks to four characters.
    EXPECT_STREQ(rioGetSoftwareTag(rcb), "AB  ");
    std::string longText(300, 'x');
    rioSetFigid(rcb, longText.c_str());
    EXPECT_EQ(strlen(rioGetFigid(rcb)), size_t(RIO_CALS_FIGID));
    rioSetSrcdocid(rcb, longText.c_str());
    EXPECT_EQ(strlen(rioGetSrcdocid(rcb)), size_t(RIO_CALS_SRCDOCID));
    EXPECT_EQ(rcb->dstdocid[0], 0) << "a text ran into the next one";
    // An empty text counts as unset and brings back the default.
    rioSetNotes(rcb, "");
    EXPECT_STREQ(rioGetNotes(rcb), "NONE");
    rioSetXe(rcb, 5);
    rioSetYe(rcb, 6);
    rioSetCalsPelPath(rcb, 90);
    rioSetCalsLineProgression(rcb, 270);
    EXPECT_EQ(rioGetXe(rcb) + rioGetYe(rcb), 11);
    EXPECT_EQ(rioGetCalsPelPath(rcb), 90);
    EXPECT_EQ(rioGetCalsLineProgression(rcb), 270);

    // The embedded zero and the explicit size show that header info is plain bytes with a length,
    // not a C string. The second copy must replace both the data and the size of the first.
    const char info[] = "Cals\0abc";
    ASSERT_EQ(rioCopyHeaderInfo(rcb, sizeof info, info), 0);
    ASSERT_EQ(rioCopyHeaderInfo(rcb, 4, "Tiff"), 0) << "second copy";
    EXPECT_EQ(rioGetHeaderInfoSize(rcb), 4);
    char* taken = rioGetHeaderInfo(rcb);
    EXPECT_EQ(memcmp(taken, "Tiff", 4), 0);
    memFree(taken); /* the caller owns what a reader made */
    char mine[4] = "abc";
    // The RCB still holds the pointer just freed, so setting a new one must not free the old. The
    // new one is a local array, so neither a later copy nor rioFreeRCB may free it either.
    rioSetHeaderInfo(rcb, mine);
    heapFailAfter(1);
    EXPECT_EQ(rioCopyHeaderInfo(rcb, 4, "xxxx"), RIO_ERR_MEMORY);
    heapFailAfter(0);
    // A failed copy must leave the former pointer in place, which means allocating before anything
    // is replaced.
    EXPECT_EQ(rioGetHeaderInfo(rcb), mine);
    rioFreeRCB(rcb);
}

/* Every allocation of an open fails in turn: a clear status, nothing left behind. */
TEST_F(RcbTest, OpeningSurvivesEveryOutOfMemoryPoint) {
    Bytes pcx = writePicture(RIO_FMT_PCX, 40, {{1, 9}}).bytes;
    Bytes rlc = writePicture(RIO_FMT_RLC, 40, {{1, 9}}).bytes;
    for (int format : {RIO_FMT_PCX, RIO_FMT_RLC, RIO_FMT_RUNS}) {
        for (int detect = 0; detect < 2; ++detect) {
            // n is the allocation that fails. An open that makes three allocations would fail for
            // n = 1, 2 and 3 and succeed at 4, which ends the loop with each of its allocations
            // having failed once.
            for (int n = 1;; ++n) {
                SCOPED_TRACE(testing::Message() << format << " detect " << detect << " n " << n);
                // The limit stops the loop if an open never succeeds.
                ASSERT_LT(n, 50);
                FILE* f = fileWith(format == RIO_FMT_PCX ? pcx : rlc);
                Stream* s = rioOpenStream(f, "r");
                // Arming comes after the file and stream are made and ends right after the open,
                // so that n counts the allocations of the open alone.
                heapFailAfter(n);
                int st = 0;
                RCB* rcb =
                    rioOpenRead(s, detect && format == RIO_FMT_PCX ? 0 : format, &st, nullptr);
                heapFailAfter(0);
                if (rcb) {
                    EXPECT_EQ(st, 0);
                    rioClose(rcb);
                }
                rioCloseStream(s);
                fclose(f);
                // The stream and file are closed before leaving, so the successful round cleans up
                // like the failed ones.
                if (rcb) break;
                EXPECT_EQ(st, RIO_ERR_MEMORY);
            }
        }
        // Opening for writing has its own sequence of allocations and is walked through the same
        // way, with a new temporary file each time.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << format << " write n " << n);
            ASSERT_LT(n, 50);
            FILE* f = tmpfile();
            Stream* s = rioOpenStream(f, "w");
            heapFailAfter(n);
            int st = 0;
            RCB* rcb = rioOpenWrite(s, 40, 3, format, &st, nullptr);
            heapFailAfter(0);
            // The result of the close is not checked, as 3 rows were declared and none written.
            if (rcb) rioClose(rcb);
            rioCloseStream(s);
            fclose(f);
            if (rcb) break;
            EXPECT_EQ(st, RIO_ERR_MEMORY);
        }
    }
}

} // namespace
