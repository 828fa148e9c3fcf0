/* PCX: header fields, the byte-run coding, both header forms, files in and from netpbm and
 * ImageMagick, hostile headers and
 * rows. */
#include "rio_testutil.h"

#include <cstring>
#include <unistd.h>

namespace {

using PcxTest = RioTest;

// Joins two bytes low byte first, so bytes 0x1F 0x03 give 799. It has no bounds check of its own,
// so callers first make sure that the file holds the whole 128-byte header.
uint32_t le16(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

/* A 128-byte header as other writers make it. */
Bytes pcxHeader(int xmax, int ymax, int bytesPerLine, int bpp = 1, int planes = 1) {
    // Every byte not set below stays zero: the window origin (bytes 4 to 7), the resolutions and
    // the palette. Xmax and Ymax are last indexes, so a version 5 header made with 16 and 1
    // describes 17 columns and 2 rows. Tests that need another version or origin patch the
    // returned bytes.
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = uint8_t(bpp);
    h[8] = uint8_t(xmax);
    h[9] = uint8_t(xmax >> 8);
    h[10] = uint8_t(ymax);
    h[11] = uint8_t(ymax >> 8);
    h[65] = uint8_t(planes);
    h[66] = uint8_t(bytesPerLine);
    h[67] = uint8_t(bytesPerLine >> 8);
    return h;
}

TEST_F(PcxTest, HeaderHoldsTheLastIndexAndAnEvenRowLength) {
    struct Case {
        int columns, rows;
        // The row length is the width in whole bytes, rounded up to an even number: 45 columns
        // need 6 bytes and stay at 6, 1 column needs 1 byte and becomes 2, and 65535 columns need
        // 8192.
        uint32_t xmax, ymax, bytesPerLine;
    } cases[] = {
        {800, 100, 799, 99, 100}, {45, 13, 44, 12, 6}, {1, 1, 0, 0, 2}, {65535, 2, 65534, 1, 8192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        Rows rows = randomRows(c.columns, c.rows, 42);
        // The fractions show how resolutions are stored: 300.7 must come back as 300, where
        // rounding to nearest would give 301.
        WriteResult w = writePicture(RIO_FMT_PCX, c.columns, rows, -1, 300.7, 150.2);
        ASSERT_EQ(w.closeStatus, 0);
        ASSERT_GE(w.bytes.size(), 128u);
        EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + 4), (Bytes{10, 5, 1, 1}));
        // Both origin fields are zero exactly when their sum is, because the values are unsigned
        // and too small to wrap around.
        EXPECT_EQ(le16(w.bytes, 4) + le16(w.bytes, 6), 0u);
        EXPECT_EQ(le16(w.bytes, 8), c.xmax);
        EXPECT_EQ(le16(w.bytes, 10), c.ymax);
        EXPECT_EQ(le16(w.bytes, 12), 300u);
        EXPECT_EQ(le16(w.bytes, 14), 150u);
        // Entry 0 is black and entry 1 white, so a 0 bit in the row data is a black pixel. The
        // rows are therefore the inverse of a 1-is-black bitmap.
        EXPECT_EQ(Bytes(w.bytes.begin() + 16, w.bytes.begin() + 22),
                  (Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF})); /* black, white */
        EXPECT_EQ(w.bytes[65], 1);
        EXPECT_EQ(le16(w.bytes, 66), c.bytesPerLine);
        EXPECT_EQ(le16(w.bytes, 68), 1u);
        ReadResult r = readPicture(w.bytes, RIO_FMT_PCX);
        EXPECT_EQ(r.columns, c.columns);
        EXPECT_EQ(r.announced, c.rows);
        EXPECT_EQ(r.xdpi, 300.0);
        EXPECT_EQ(r.ydpi, 150.0);
        EXPECT_EQ(r.rows, rows);
        EXPECT_EQ(r.endStatus, RIO_EOP);
    }
}

TEST_F(PcxTest, RowsAreCodedInRunsOfInvertedBytes) {
    struct Case {
        const char* name;
        int columns;
        Row row;
        // A byte of 0xC0 or more is a count in its low six bits, followed by the value; a smaller
        // byte stands for itself. 100 white bytes exceed the largest count of 63, so they become
        // 0xFF 0xFF (63 times 0xFF) and 0xE5 0xFF (37 times). The single value 0xC0 would look
        // like a count and must be written as 0xC1 0xC0. Three black pixels give 000 plus five
        // white pad bits, which is 0x1F, and then a white byte makes the length even.
        Bytes code;
    } cases[] = {
        {"all white, 100 bytes", 800, {}, {0xFF, 0xFF, 0xE5, 0xFF}},
        {"pixels 2..7 black, padded to two bytes", 8, {2, 8}, {0xC1, 0xC0, 0xC1, 0xFF}},
        {"eight black pixels", 8, {0, 8}, {0x00, 0xC1, 0xFF}},
        {"pad bits stay white", 3, {0, 3}, {0x1F, 0xC1, 0xFF}},
        {"63 then 1", 511, {0, 504}, {0xFF, 0x00, 0xC1, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteResult w = writePicture(RIO_FMT_PCX, c.columns, {c.row});
        // The comparison runs to the end of the file, so it also proves that nothing follows the
        // last row.
        EXPECT_EQ(Bytes(w.bytes.begin() + 128, w.bytes.end()), c.code);
        EXPECT_EQ(readPicture(w.bytes, RIO_FMT_PCX).rows, Rows{c.row});
    }
}

/* Files of the earlier writer (version 0, the counts in Xmax and Ymax, rows of Xmax / 8 + 1
 * bytes) still read as the pictures they hold; a header that differs in any of these marks
 * is read the standard way. */
TEST_F(PcxTest, EarlierFormFilesAreToldApartByTheirHeader) {
    // The first row has Xmax 16 and row length 16 / 8 + 1 = 3, so with version 0 it is 16 columns
    // by 2 rows. The same numbers under version 5 mean 17 by 3. A row length of 4 breaks the
    // match, and so does a nonzero Xmin: there the width is 17 - 1 + 1 = 17.
    struct Case {
        const char* name;
        uint8_t version;
        int xmax, ymax, bytesPerLine, xmin;
        int columns, rows;
    } cases[] = {
        {"earlier form", 0, 16, 2, 3, 0, 16, 2},
        {"earlier form, multiple of 8", 0, 15, 2, 2, 0, 15, 2},
        {"version 5", 5, 16, 2, 3, 0, 17, 3},
        {"version 0, padded row", 0, 16, 2, 4, 0, 17, 3},
        {"version 0, window origin", 0, 17, 2, 3, 1, 17, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = pcxHeader(c.xmax, c.ymax, c.bytesPerLine);
        f[1] = c.version;
        f[4] = uint8_t(c.xmin);
        // Exactly the expected number of rows is written, so choosing the wrong header form shows
        // up in the size and the rows. With 3 bytes a row, the data is 0x7F and then 0xC2 0xFF.
        for (int y = 0; y < c.rows; ++y) { /* pixel 0 black, the rest white */
            f.push_back(0x7F);
            f.push_back(uint8_t(0xC0 | (c.bytesPerLine - 1)));
            f.push_back(0xFF);
        }
        ReadResult r = readPicture(f, RIO_FMT_DETECT);
        EXPECT_EQ(r.format, RIO_FMT_PCX);
        EXPECT_EQ(r.columns, c.columns);
        EXPECT_EQ(r.rows, Rows(size_t(c.rows), Row{0, 1}));
        EXPECT_EQ(r.endStatus, RIO_EOP);
        EXPECT_EQ(r.warning, 0);
    }
}

TEST_F(PcxTest, AwkwardWidthsRoundTrip) {
    // The widths lie on and beside byte and 32-bit word edges. At those off a byte edge, a pad bit
    // taken for a pixel would alter the last run.
    for (int columns : {1, 7, 8, 9, 31, 32, 33, 65, 1000}) {
        SCOPED_TRACE(columns);
        Rows rows = randomRows(columns, 12, unsigned(columns) * 3);
        ReadResult r = readPicture(writePicture(RIO_FMT_PCX, columns, rows).bytes, RIO_FMT_DETECT);
        EXPECT_EQ(r.format, RIO_FMT_PCX);
        EXPECT_EQ(r.rows, rows);
        EXPECT_EQ(r.warning, 0);
    }
}

TEST_F(PcxTest, ForeignRowLengthsAreHonoured) {
    /* Xmax 799: 800 columns of 100 bytes.  Xmax 800 (801 columns, 101 bytes) with the even
     * row length 102 that other writers use: the 102nd byte of each row is padding, not the
     * next row. */
    struct Case {
        int xmax, bytesPerLine;
    } cases[] = {{799, 100}, {800, 102}, {800, 101}};
    // If the padding byte of the 102-byte case were left unread, the second row would start with
    // 0x00 0x7F and show nine black pixels instead of one. The odd length 101 has no padding and
    // must be accepted as it stands.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytesPerLine);
        Bytes f = pcxHeader(c.xmax, 1, c.bytesPerLine);
        for (int y = 0; y < 2; ++y) {
            f.push_back(0x7F); /* pixel 0 black */
            // (xmax + 8) / 8 is the byte count for xmax + 1 columns: 100 for Xmax 799 and 101 for
            // Xmax 800. Each white byte is its own run of one, since a bare 0xFF would be read as
            // a count of 63.
            for (int i = 1; i < (c.xmax + 8) / 8; ++i) {
                f.push_back(0xC1);
                f.push_back(0xFF);
            }
            if (c.bytesPerLine > (c.xmax + 8) / 8)
                f.push_back(0x00); /* padding, black if it were pixels */
        }
        ReadResult r = readPicture(f, RIO_FMT_PCX);
        EXPECT_EQ(r.columns, c.xmax + 1);
        EXPECT_EQ(r.rows, (Rows{{0, 1}, {0, 1}}));
        EXPECT_EQ(r.endStatus, RIO_EOP);
    }
}

TEST_F(PcxTest, HostileHeadersAndRowsGiveClearStatuses) {
    // Only the length is at fault here: the 60 bytes kept are valid, so the expected status is the
    // one for a premature end and not the one for a bad header.
    Bytes shortHeader = pcxHeader(16, 1, 4);
    shortHeader.resize(60);
    struct Case {
        const char* name;
        Bytes file;
        int openStatus;
    } cases[] = {
        {"eight bits per pixel", pcxHeader(16, 1, 4, 8), RIO_ERR_HEADER},
        {"four planes", pcxHeader(16, 1, 4, 1, 4), RIO_ERR_HEADER},
        {"short header", shortHeader, RIO_ERR_EOF},
        {"not PCX", Bytes(128, 0x0B), RIO_ERR_HEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = readPicture(c.file, RIO_FMT_PCX);
        EXPECT_EQ(r.openStatus, c.openStatus);
    }
}

TEST_F(PcxTest, CountZeroConsumesItsByteAndLongRunsAreCutAtTheRowEnd) {
    /* 15 columns: 2 bytes a row.  Row 0: C0 00 (nothing), 00, C1 FF.  Row 1: a run of 5
     * black bytes that passes the row end, then row 2 starts cleanly. */
    Bytes f = pcxHeader(14, 2, 2);
    // In row 1, 0xC5 asks for five bytes where two fit; the other three are dropped and cause the
    // warning. Were they carried over, row 2 would start black. Its 0xFE has only the last bit
    // clear, which gives the run 7 to 8.
    const uint8_t data[] = {0xC0, 0x00, 0x00, 0xC1, 0xFF, 0xC5, 0x00, 0xC1, 0xFE, 0xC1, 0xFF};
    f.insert(f.end(), data, data + sizeof data);
    ReadResult r = readPicture(f, RIO_FMT_PCX);
    EXPECT_EQ(r.rows, (Rows{{0, 8}, {0, 15}, {7, 8}}));
    EXPECT_EQ(r.warning, RIO_ERR_DATA);
    EXPECT_EQ(r.endStatus, RIO_EOP);
}

TEST_F(PcxTest, DataEndingInsideARowIsAnEofError) {
    Bytes f = pcxHeader(14, 1, 2);
    // The first two zeros fill row 0. Row 1 gets one byte and then a count without its value, so
    // it is not delivered, even in part, and the read ends with the error.
    const uint8_t data[] = {0x00, 0x00, 0x00, 0xC1};
    f.insert(f.end(), data, data + sizeof data);
    ReadResult r = readPicture(f, RIO_FMT_PCX);
    EXPECT_EQ(r.rows, (Rows{{0, 15}}));
    EXPECT_EQ(r.endStatus, RIO_ERR_EOF);
}

TEST_F(PcxTest, WriterRefusesSizesItsHeaderCannotHold) {
    // 65535 columns are accepted by the header test above, so this is the first width refused.
    // Both refusals come at the open, and for the second the announced row count is enough.
    EXPECT_EQ(writePicture(RIO_FMT_PCX, 65536, {}).openStatus, RIO_ERR_COLUMNS);
    EXPECT_EQ(writePicture(RIO_FMT_PCX, 10, {}, 65536).openStatus, RIO_ERR_ROWS);
}

/* ---- against netpbm ---- */

struct Bitmap {
    // A default-made Bitmap has an empty pixel vector, which ppmFrom returns when the command
    // gives no readable header. Two such failures compare equal, so a comparison needs a separate
    // check that there are pixels.
    int width = 0, height = 0;
    std::vector<uint8_t> black; /* row-major, 1 = black */
    bool at(int x, int y) const { return black[size_t(y) * size_t(width) + size_t(x)] != 0; }
};

std::string tempName(const char* suffix) {
    // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal. The file it creates is removed again: the caller gets only a name, and
    // creates and deletes the suffixed file itself.
    char name[] = "/tmp/riopcxXXXXXX";
    int fd = mkstemp(name);
    close(fd);
    remove(name);
    return std::string(name) + suffix;
}

/* Reads a PPM (P6) from a command, as many rows as it delivers. */
Bitmap ppmFrom(const std::string& command, int* rowsDelivered) {
    Bitmap bm;
    FILE* p = popen(command.c_str(), "r");
    int maxval = 0;
    // On a bad header the row count is left untouched, so a caller that reuses its variable must
    // look at the bitmap too.
    if (fscanf(p, "P6 %d %d %d", &bm.width, &bm.height, &maxval) != 3) {
        pclose(p);
        return bm;
    }
    // Exactly one whitespace byte separates the maximum value from the pixels; leaving it unread
    // would shift every sample by one.
    fgetc(p);
    bm.black.assign(size_t(bm.width) * size_t(bm.height), 0);
    *rowsDelivered = 0;
    // Three samples of one byte each are assumed per pixel, whatever maximum the header gives.
    // Black is judged by the first sample alone, which is enough for two-colour pictures.
    std::vector<uint8_t> line(size_t(bm.width) * 3);
    for (int y = 0; y < bm.height; ++y) {
        // After a short read the remaining rows stay white, so the count of delivered rows is what
        // reveals truncated output.
        if (fread(line.data(), 1, line.size(), p) != line.size()) break;
        for (int x = 0; x < bm.width; ++x)
            bm.black[size_t(y) * size_t(bm.width) + size_t(x)] = line[size_t(x) * 3] == 0;
        ++*rowsDelivered;
    }
    pclose(p);
    return bm;
}

/* The picture of a run list, one byte a pixel. */
Bitmap bitmapOf(const Rows& rows, int columns) {
    Bitmap bm;
    bm.width = columns;
    bm.height = int(rows.size());
    // Runs are pairs of start and end, the end excluded: {2, 8} sets pixels 2 to 7. They must lie
    // within the given width, as a longer one would spill into the next row. An empty row leaves
    // its pixels white.
    bm.black.assign(size_t(columns) * rows.size(), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t i = 0; i + 1 < rows[y].size(); i += 2)
            for (int x = rows[y][i]; x < rows[y][i + 1]; ++x)
                bm.black[y * size_t(columns) + size_t(x)] = 1;
    return bm;
}

/* A file of the bytes; its name. */
std::string saved(const Bytes& bytes, const char* suffix) {
    // The caller owns the file and must remove it.
    std::string path = tempName(suffix);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

/* A plain PBM of the picture. */
Bytes pbmOf(const Bitmap& bm) {
    std::string text = "P1\n" + std::to_string(bm.width) + " " + std::to_string(bm.height) + "\n";
    // Plain PBM uses 1 for black, as Bitmap does, so values go out unchanged. A line ends after
    // the last column; at width 1 that is after every pixel.
    for (size_t i = 0; i < bm.black.size(); ++i)
        text += bm.black[i] ? (i % size_t(bm.width) == size_t(bm.width) - 1 ? "1\n" : "1 ")
                            : (i % size_t(bm.width) == size_t(bm.width) - 1 ? "0\n" : "0 ");
    return Bytes(text.begin(), text.end());
}

/* Our files in netpbm: the same size and pixels, at widths on and off the byte and the
 * even-byte boundary.  ImageMagick (6.9) shows every one-bit PCX inverted, netpbm's own
 * included, so there our file must read exactly as netpbm's file of the same picture. */
TEST_F(PcxTest, OurFilesReadTheSameInNetpbmAndImageMagick) {
    if (system("command -v pcxtoppm >/dev/null && command -v ppmtopcx >/dev/null"))
        GTEST_SKIP() << "netpbm missing";
    // ImageMagick is optional: without it the netpbm comparisons still run.
    const bool magick = system("command -v convert >/dev/null 2>&1") == 0;
    for (int columns : {1, 8, 9, 16, 45, 801}) {
        SCOPED_TRACE(columns);
        const int rowCount = 13;
        Rows rows = randomRows(columns, rowCount, unsigned(columns) + 99);
        const Bitmap picture = bitmapOf(rows, columns);
        const std::string ours = saved(writePicture(RIO_FMT_PCX, columns, rows).bytes, ".pcx");
        const std::string pbm = saved(pbmOf(picture), ".pbm"), theirs = tempName(".pcx");
        ASSERT_EQ(system(("ppmtopcx " + pbm + " > " + theirs + " 2>/dev/null").c_str()), 0);
        int delivered = 0;
        Bitmap bm = ppmFrom("pcxtoppm " + ours + " 2>/dev/null", &delivered);
        EXPECT_EQ(bm.width, columns);
        EXPECT_EQ(bm.height, rowCount);
        EXPECT_EQ(delivered, rowCount);
        EXPECT_TRUE(bm.black == picture.black);
        if (magick) {
            int fromTheirs = 0;
            // The depth of 8 keeps each sample to the one byte that ppmFrom expects.
            Bitmap im = ppmFrom("convert pcx:" + ours + " -depth 8 ppm:- 2>/dev/null", &delivered);
            Bitmap ref =
                ppmFrom("convert pcx:" + theirs + " -depth 8 ppm:- 2>/dev/null", &fromTheirs);
            EXPECT_EQ(im.width, columns);
            EXPECT_EQ(im.height, rowCount);
            EXPECT_EQ(delivered, rowCount);
            // The inversion affects both pictures alike, so equality still holds. The check for
            // pixels keeps two failed conversions from passing as equal.
            EXPECT_TRUE(im.black == ref.black && !im.black.empty());
        }
        for (const std::string& path : {ours, pbm, theirs})
            remove(path.c_str());
    }
}

/* netpbm's files, rows padded to an even length, read as the pictures they hold. */
TEST_F(PcxTest, NetpbmFilesReadAsThePicturesTheyHold) {
    if (system("command -v ppmtopcx >/dev/null 2>&1") != 0) GTEST_SKIP() << "netpbm missing";
    for (int width : {1, 20, 64, 801}) {
        SCOPED_TRACE(width);
        const int height = 9;
        // Seeding with the width gives the same picture on every run, so a failure can be
        // repeated.
        std::mt19937 rng{unsigned(width)};
        std::string pbm = tempName(".pbm"), pcx = tempName(".pcx");
        FILE* f = fopen(pbm.c_str(), "w");
        fprintf(f, "P1\n%d %d\n", width, height);
        Bitmap src;
        src.width = width;
        src.height = height;
        // The same loop fills the file and the reference picture, so both hold the pixels in the
        // same order.
        for (int i = 0; i < width * height; ++i) {
            src.black.push_back(uint8_t(rng() % 3 == 0));
            fprintf(f, "%d%c", src.black.back(), i % width == width - 1 ? '\n' : ' ');
        }
        fclose(f);
        ASSERT_EQ(system(("ppmtopcx " + pbm + " > " + pcx + " 2>/dev/null").c_str()), 0);
        f = fopen(pcx.c_str(), "rb");
        Bytes b = fileBytes(f);
        fclose(f);
        remove(pbm.c_str());
        remove(pcx.c_str());
        ASSERT_GE(b.size(), 128u);
        // The comparison below relies on 0 bits being black. A sum of zero means that all three
        // samples of the first palette entry are zero.
        ASSERT_EQ(b[16] + b[17] + b[18], 0) << "netpbm's palette no longer puts black first";
        ReadResult r = readPicture(b, RIO_FMT_DETECT);
        ASSERT_EQ(r.openStatus, 0);
        EXPECT_EQ(r.columns, width);
        ASSERT_EQ(r.rows.size(), size_t(height));
        EXPECT_EQ(r.endStatus, RIO_EOP);
        // The source was made pixel by pixel, so the runs read are expanded to pixels before
        // comparing.
        EXPECT_TRUE(bitmapOf(r.rows, width).black == src.black);
    }
}

} // namespace

namespace {

/* A caller that widens a reader after opening cannot make it store past its buffers. */
TEST_F(PcxTest, WidthChangedAfterOpeningStaysInsideTheBuffers) {
    // Five single black pixels, at columns 0, 2, 4, 6 and 8, fill the 9 columns to the last one,
    // so a lost or added pixel at the edge changes the runs.
    Rows rows = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    Bytes b = writePicture(RIO_FMT_PCX, 9, rows).bytes;
    FILE* f = fileWith(b);
    Stream* s = rioOpenStream(f, "r");
    int st = 0;
    RCB* rcb = rioOpenRead(s, RIO_FMT_PCX, &st, nullptr);
    ASSERT_NE(rcb, nullptr);
    // The width changes between the open and the first read, when the reader has already been set
    // up for 9 columns and 2 bytes a row. The row must come back as written.
    rioSetColumns(rcb, 100000);
    const int32_t* row = rioReadRasterSline(rcb);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(rowOf(row), rows[0]);
    // Closing goes from the inside out: the reader uses the stream, and the stream uses the file.
    rioClose(rcb);
    rioCloseStream(s);
    fclose(f);
}

} // namespace
