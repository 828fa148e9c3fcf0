/* Round trips through the driver table of the tiled, segmented and G4-page formats: C4, B4,
 * FileNET IMG written as 25 and as 26, DI, Intergraph and MMR, on pictures of awkward sizes
 * (one column, word and tile edges, one row, all white, all black), pixels bit for bit.  What
 * the formats change on the way is part of each row of the table: C4 and B4 widths come back
 * rounded up to a multiple of 8 (the added columns white), B4 is read by its number (detection
 * takes it for C4), FileNET 25 comes back as the tiled variant, MMR resolutions as 200 or 400. */
#include "older_fixture.h"

using namespace older_test;

namespace {

using OlderRoundTrip = RioTest;

struct Code {
    int format;
    int readAs;   /* the number to read with (0: detect) */
    int detected; /* the format the reader reports */
    bool bytes;   /* the width comes back as a whole number of bytes */
    double dpi;   /* read back after writing 300 */
};

const Code kCodes[] = {
    {RIO_FMT_DI, 0, RIO_FMT_DI, false, 300},
    {RIO_FMT_FILENET, 0, RIO_FMT_FILENET_TILED, false, 300},
    {RIO_FMT_FILENET_TILED, 0, RIO_FMT_FILENET_TILED, false, 300},
    {RIO_FMT_INTERGRAPH, 0, RIO_FMT_INTERGRAPH, false, 300},
    {RIO_FMT_C4, 0, RIO_FMT_C4, true, 300},
    {RIO_FMT_B4, RIO_FMT_B4, RIO_FMT_B4, true, 300},
    {RIO_FMT_MMR, 0, RIO_FMT_MMR, false, 400},
};

enum class Fill { Random, White, Black, Seams };

struct Shape {
    const char* name;
    int columns, rows;
    Fill fill;
};

/* Runs that cross, end at, start at and stop short of the seams of 512- and 1024-wide tiles
 * in turn, row by row, and a run at the last column. */
Rows seamRows(int columns, int rows) {
    Rows out;
    for (int y = 0; y < rows; ++y) {
        Row r;
        for (int s : {512, 1024}) {
            if (s + 8 >= columns) continue;
            switch (y % 4) {
            case 0:
                r.insert(r.end(), {s - 3, s + 2});
                break;
            case 1:
                r.insert(r.end(), {s - 4, s});
                break;
            case 2:
                r.insert(r.end(), {s, s + 3});
                break;
            default:
                r.insert(r.end(), {s - 3, s - 1, s + 1, s + 4});
            }
        }
        if (columns > 1040) r.insert(r.end(), {columns - 2, columns});
        out.push_back(r);
    }
    return out;
}

Rows rowsFor(const Shape& s) {
    switch (s.fill) {
    case Fill::White:
        return Rows(size_t(s.rows));
    case Fill::Black:
        return Rows(size_t(s.rows), Row{0, s.columns});
    case Fill::Seams:
        return seamRows(s.columns, s.rows);
    default:
        return randomRows(s.columns, s.rows, unsigned(s.columns * 7 + s.rows));
    }
}

TEST_F(OlderRoundTrip, EveryCodeGivesBackThePixels) {
    const Shape shapes[] = {
        {"1 column", 1, 40, Fill::Random},
        {"31", 31, 33, Fill::Random},
        {"32", 32, 7, Fill::Random},
        {"33 one row", 33, 1, Fill::Random},
        {"65", 65, 70, Fill::Random},
        {"511", 511, 20, Fill::Random},
        {"512 by 513", 512, 513, Fill::Random},
        {"513", 513, 9, Fill::Random},
        {"one black pixel", 1, 1, Fill::Black},
        {"white", 65, 3, Fill::White},
        {"black", 65, 3, Fill::Black},
        {"black one row", 1100, 1, Fill::Black},
        {"tile seams", 1100, 1030, Fill::Seams},
    };
    for (const Code& code : kCodes) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::string(s.name) + ", format " + std::to_string(code.format));
            const Rows rows = rowsFor(s);
            WriteResult w = writePicture(code.format, s.columns, rows, -1, 300, 300);
            ASSERT_EQ(w.openStatus, 0);
            EXPECT_EQ(w.firstWriteError, 0);
            EXPECT_EQ(w.closeStatus, 0);
            EXPECT_EQ(w.warning, 0);
            ReadResult r = readPicture(w.bytes, code.readAs);
            ASSERT_EQ(r.openStatus, 0);
            EXPECT_EQ(r.format, code.detected);
            EXPECT_EQ(r.columns, code.bytes ? (s.columns + 7) / 8 * 8 : s.columns);
            EXPECT_EQ(r.announced, s.rows);
            EXPECT_EQ(r.xdpi, code.dpi);
            EXPECT_EQ(r.ydpi, code.dpi);
            EXPECT_EQ(r.endStatus, RIO_EOP);
            EXPECT_EQ(r.warning, 0);
            EXPECT_TRUE(r.rows == rows);
        }
    }
}

/* A picture so finely patterned that G4 codes it in more bytes than its count fields hold: a
 * C4 or B4 tile then goes uncompressed, a FileNET segment is closed early; all read back. */
TEST_F(OlderRoundTrip, DensePicturesStaySaveable) {
    const Rows rows = densePicture(1030, 300);
    for (int format : {RIO_FMT_C4, RIO_FMT_B4, RIO_FMT_FILENET_TILED}) {
        SCOPED_TRACE(format);
        WriteResult w = writePicture(format, 1030, rows, -1, 200, 200);
        ASSERT_EQ(w.closeStatus, 0);
        ReadResult r = readPicture(w.bytes, format);
        ASSERT_EQ(r.openStatus, 0);
        EXPECT_EQ(r.endStatus, RIO_EOP);
        EXPECT_TRUE(r.rows == rows);
        if (format == RIO_FMT_FILENET_TILED) {
            size_t early = 0;
            for (const ImgTile& t : filenetTiles(w.bytes))
                for (size_t k = 0; k < t.segments.size(); ++k) {
                    EXPECT_LE(t.segments[k].size, 32767u);
                    early += k + 1 < t.segments.size() && t.segments[k].rows < 64;
                }
            EXPECT_GT(early, 0u) << "a segment was closed before its 64th row";
        } else {
            size_t raw = 0;
            for (const Piece& t : c4Tiles(w.bytes))
                raw += t.raw;
            EXPECT_GT(raw, 0u) << "a tile too large for its count went uncompressed";
        }
    }
}

/* Fewer rows than announced: every format finishes with white rows, so the file reads back
 * whole, and the close warns; rows beyond the announced ones are left out with the warning. */
TEST_F(OlderRoundTrip, RowsMissingOrTooMany) {
    const Rows given = randomRows(120, 530, 4);
    for (const Code& code : kCodes) {
        SCOPED_TRACE(code.format);
        WriteResult w = writePicture(code.format, 120, given, 1100);
        EXPECT_EQ(w.closeStatus, 0);
        ReadResult r = readPicture(w.bytes, code.readAs);
        ASSERT_EQ(r.openStatus, 0);
        ASSERT_EQ(r.rows.size(), 1100u);
        EXPECT_TRUE(Rows(r.rows.begin(), r.rows.begin() + 530) == given);
        EXPECT_TRUE(Rows(r.rows.begin() + 530, r.rows.end()) == Rows(570));
        EXPECT_EQ(r.endStatus, RIO_EOP);

        WriteResult more = writePicture(code.format, 120, given, 300);
        EXPECT_EQ(more.firstWriteError, 0);
        EXPECT_EQ(more.warning, RIO_ERR_ROWS);
        ReadResult m = readPicture(more.bytes, code.readAs);
        EXPECT_TRUE(m.rows == Rows(given.begin(), given.begin() + 300));
        EXPECT_EQ(m.endStatus, RIO_EOP);
    }
}

/* The close of a writer given no row at all still makes a file that reads as white rows. */
TEST_F(OlderRoundTrip, NoRowWrittenReadsWhite) {
    for (const Code& code : kCodes) {
        SCOPED_TRACE(code.format);
        WriteResult w = writePicture(code.format, 90, {}, 40);
        EXPECT_EQ(w.closeStatus, 0);
        ReadResult r = readPicture(w.bytes, code.readAs);
        EXPECT_EQ(r.openStatus, 0);
        EXPECT_TRUE(r.rows == Rows(40));
    }
}

/* A converter carries the rows from every one of these formats into every other. */
TEST_F(OlderRoundTrip, ConvertersCarryRowsAcross) {
    const Rows rows = randomRows(528, 30, 9);
    for (const Code& from : kCodes) {
        WriteResult w = writePicture(from.format, 528, rows, -1, 300, 300);
        for (const Code& to : kCodes) {
            SCOPED_TRACE(std::to_string(from.format) + " -> " + std::to_string(to.format));
            int status = -99;
            const Bytes out = convert(w.bytes, from.readAs, to.format, &status);
            ASSERT_EQ(status, 0);
            ReadResult r = readPicture(out, to.readAs);
            EXPECT_TRUE(r.rows == rows);
        }
    }
}

} // namespace
