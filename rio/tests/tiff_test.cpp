/* TIFF: round trips of the six write codes, the writer's layout and values, the reader's tag
 * table on hand-made files of both byte orders, page choice, tiles, hostile files, page
 * replacement, and memory exhaustion. */
#include "tiff_fixture.h"

#include <cstdlib>

using namespace tiff_test;

namespace {

using TiffTest = RioTest;

// The layout tests below show how close two of these codes are: RIO_FMT_TIFF_STRIPS and
// RIO_FMT_AIMS must give byte-identical files. Both stay in the list so that each code's path
// through the writer is run.
const int kWriteCodes[] = {RIO_FMT_TIFF,     RIO_FMT_TIFF_STRIPS, RIO_FMT_AIMS,
                           RIO_FMT_TIFF_RAW, RIO_FMT_TIFF_G3,     RIO_FMT_TIFF_TILED};

/* The value of the first IFD entry with the tag (count, value field), of our LE files. */
struct EntryView {
    bool found = false;
    uint16_t type = 0;
    uint32_t count = 0, value = 0;
    // Offset of the 12-byte entry itself, not of its value. The value field starts 8 bytes further
    // on, so a test can patch a written file in place at `at + 8`.
    size_t at = 0;
};
// Steps through the directory: a 2-byte entry count, then 12-byte entries holding tag, type, count
// and value. The default of 8 fits files whose first IFD directly follows the 8-byte header. The
// value is read as 32 bits whatever its type; for a RATIONAL or a longer array it is the offset of
// the data. A missing tag gives `found` false and zeros in the other fields.
EntryView entryOf(const Bytes& b, uint16_t tag, uint32_t ifd = 8) {
    EntryView v;
    uint16_t n = le16(b, ifd);
    for (uint16_t i = 0; i < n; ++i) {
        size_t e = ifd + 2 + 12u * i;
        if (le16(b, e) != tag) continue;
        v.found = true;
        v.type = le16(b, e + 2);
        v.count = le32(b, e + 4);
        v.value = le32(b, e + 8);
        v.at = e;
        return v;
    }
    return v;
}

// The widths sit on and around multiples of 32 to catch errors at word edges. The 1000 x 600
// picture needs two columns and two rows of 512-pixel tiles, and 1050 rows need six strips at the
// default of 200 rows. A code passes only if the rows, the announced size and the closing RIO_EOP
// all come back without a warning.
TEST_F(TiffTest, EveryWriteCodeRoundTripsAwkwardPictures) {
    struct Case {
        const char* name;
        int columns, rows;
        unsigned seed;
    } cases[] = {
        {"one column", 1, 40, 1}, {"31", 31, 33, 2},
        {"32", 32, 7, 3},         {"33", 33, 1, 4},
        {"65", 65, 250, 5},       {"two tile columns", 1000, 600, 6},
        {"one row", 1025, 1, 7},  {"many strips", 300, 1050, 8},
    };
    for (int code : kWriteCodes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " code " + std::to_string(code));
            Rows rows = randomRows(c.columns, c.rows, c.seed);
            WriteResult w = writeTiff(code, c.columns, rows);
            ASSERT_EQ(w.openStatus, 0);
            EXPECT_EQ(w.firstWriteError, 0);
            EXPECT_EQ(w.closeStatus, 0);
            TiffRead r = readTiff(w.bytes);
            EXPECT_EQ(r.openStatus, 0);
            EXPECT_EQ(r.format, RIO_FMT_TIFF);
            EXPECT_EQ(r.columns, c.columns);
            EXPECT_EQ(r.announced, c.rows);
            EXPECT_EQ(r.rows, rows);
            EXPECT_EQ(r.endStatus, RIO_EOP);
            EXPECT_EQ(r.warning, 0);
        }
    }
}

TEST_F(TiffTest, AllWhiteAndAllBlackPagesRoundTrip) {
    for (int code : kWriteCodes) {
        for (bool black : {false, true}) {
            SCOPED_TRACE(code * 2 + black);
            // A Row lists where black starts and ends, in pairs with the end exclusive, so {0,
            // 515} is one run over the full width and an empty Row is white. A width of 515 leaves
            // just 3 pixels for the second column of 512-wide tiles.
            Rows rows(70, black ? Row{0, 515} : Row{});
            WriteResult w = writeTiff(code, 515, rows);
            EXPECT_EQ(readTiff(w.bytes).rows, rows);
        }
    }
}

TEST_F(TiffTest, NewFileLayout) {
    WriteResult w = writeTiff(RIO_FMT_TIFF, 1728, Rows(2200), {{}, 200, 200});
    ASSERT_EQ(w.closeStatus, 0);
    const Bytes& b = w.bytes;
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}));
    // The directory's size fixes the offsets checked below: 8 bytes of header, 2 of entry count,
    // 15 * 12 of entries and 4 of next-IFD link end at 194. Adding or removing a tag in the writer
    // moves the resolution values and the data start by 12 bytes.
    EXPECT_EQ(le16(b, 8), 15);
    // TIFF wants the entries in ascending tag order, so this checks the order as well as the set
    // of tags.
    uint16_t expected[] = {254, 256, 257, 258, 259, 262, 273, 278,
                           279, 282, 283, 286, 287, 293, 296};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(le16(b, 10 + 12 * i), expected[i]) << i;
    EXPECT_EQ(entryOf(b, 282).value, 194u);
    EXPECT_EQ(le32(b, 194), 200u);
    EXPECT_EQ(le32(b, 198), 1u);
    // Four rationals of 8 bytes (tags 282, 283, 286 and 287) follow the directory, so the picture
    // data starts at 194 + 32 = 226. With a single strip the entry holds the offset itself, not
    // the offset of a table.
    EXPECT_EQ(entryOf(b, 273).value, 226u);
    EXPECT_EQ(entryOf(b, 273).count, 1u);
    EXPECT_EQ(entryOf(b, 257).value, 2200u);
    EXPECT_EQ(entryOf(b, 278).value, 2200u);
    // The only strip runs to the last byte of the file, with nothing after it.
    EXPECT_EQ(entryOf(b, 279).value, b.size() - 226);
    EXPECT_FALSE(entryOf(b, 305).found); /* no software tag */

    // Compression 1 is uncompressed, 3 is G3 and 4 is G4. The tiled count fits four tile tags, 322
    // to 325, in place of the three strip tags 273, 278 and 279: 15 - 3 + 4 = 16.
    struct Count {
        int code, entries, compression;
    } counts[] = {{RIO_FMT_TIFF_STRIPS, 15, 4},
                  {RIO_FMT_AIMS, 15, 4},
                  {RIO_FMT_TIFF_RAW, 14, 1},
                  {RIO_FMT_TIFF_G3, 14, 3},
                  {RIO_FMT_TIFF_TILED, 16, 4}};
    for (const Count& c : counts) {
        SCOPED_TRACE(c.code);
        WriteResult x = writeTiff(c.code, 100, Rows(10));
        EXPECT_EQ(le16(x.bytes, 8), c.entries);
        EXPECT_EQ(entryOf(x.bytes, 259).value, uint32_t(c.compression));
    }
    EXPECT_EQ(writeTiff(RIO_FMT_TIFF_STRIPS, 100, Rows(10)).bytes,
              writeTiff(RIO_FMT_AIMS, 100, Rows(10)).bytes);
}

// For 72.5 the denominator is the largest one that keeps the numerator within 31 bits: 2147483647
// / 72.5 gives 29620464, and 29620464 * 72.5 = 2147483640. For 0.5 that rule would give a
// denominator of about 2^32, so 2147483647 is used and the numerator is cut to 1073741823. The
// reader takes the integer quotient, hence 72 and 0 on the way back.
TEST_F(TiffTest, ResolutionsAreWrittenAsRationals) {
    struct Case {
        double dpi;
        uint32_t num, den;
        double readBack;
    } cases[] = {
        {200, 200, 1, 200},
        {0, 200, 1, 200}, /* none given: 200 */
        {72.5, 2147483640u, 29620464u, 72},
        {0.5, 1073741823u, 2147483647u, 0}, /* below 1: the usual denominator would not fit */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        WriteResult w = writeTiff(RIO_FMT_TIFF_RAW, 8, Rows(1), {{}, c.dpi, c.dpi});
        // A RATIONAL takes 8 bytes and cannot fit the 4-byte value field, so the entry holds the
        // offset of the numerator, with the denominator 4 bytes after it.
        uint32_t at = entryOf(w.bytes, 282).value;
        EXPECT_EQ(le32(w.bytes, at), c.num);
        EXPECT_EQ(le32(w.bytes, at + 4), c.den);
        EXPECT_EQ(readTiff(w.bytes).xdpi, c.readBack);
    }
}

// No resolution is set on this RCB. The default of 200 must show in the getters once a row has
// been written, and not just in the file's rationals.
TEST_F(TiffTest, ZeroResolutionBecomes200InTheRcb) {
    FILE* f = tmpfile();
    Stream* s = rioOpenStream(f, "w");
    int st = 0;
    RCB* rcb = rioOpenWrite(s, 8, 1, RIO_FMT_TIFF, &st, nullptr);
    ASSERT_NE(rcb, nullptr);
    setRow(rcb, {});
    EXPECT_EQ(rioWriteRasterSline(rcb), 0);
    EXPECT_EQ(rioGetXResolution(rcb), 200);
    EXPECT_EQ(rioGetYResolution(rcb), 200);
    EXPECT_EQ(rioClose(rcb), 0);
    rioCloseStream(s);
    fclose(f);
}

// Unset means 200 rows per strip, so 1050 rows make six strips, and 150 rows make one strip whose
// tag says 150. The variable may be hexadecimal: 0x40 is 64, which cuts 130 rows into 64, 64 and
// 2. Zero or text that is no number gives one strip for the page, and RIO_FMT_TIFF writes one
// strip whatever the variable says.
TEST_F(TiffTest, StripsFollowZelStrips) {
    struct Case {
        const char* env; /* null: unset */
        int code, rows;
        uint32_t rowsPerStrip, strips;
    } cases[] = {
        {nullptr, RIO_FMT_TIFF_STRIPS, 1000, 200, 5}, {nullptr, RIO_FMT_TIFF_STRIPS, 1050, 200, 6},
        {nullptr, RIO_FMT_TIFF_G3, 1050, 200, 6},     {nullptr, RIO_FMT_TIFF_RAW, 150, 150, 1},
        {"0x40", RIO_FMT_TIFF_STRIPS, 130, 64, 3},    {"0", RIO_FMT_TIFF_STRIPS, 130, 130, 1},
        {"abc", RIO_FMT_TIFF_RAW, 130, 130, 1},       {"0x40", RIO_FMT_TIFF, 130, 130, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "unset") + " " + std::to_string(c.rows));
        if (c.env)
            setenv("ZEL_STRIPS", c.env, 1);
        else
            unsetenv("ZEL_STRIPS");
        Rows rows = randomRows(90, c.rows, 11);
        WriteResult w = writeTiff(c.code, 90, rows);
        // Cleared right after the write, because the environment belongs to the whole process and
        // later tests count on the default strip height.
        unsetenv("ZEL_STRIPS");
        EXPECT_EQ(entryOf(w.bytes, 278).value, c.rowsPerStrip);
        EntryView offsets = entryOf(w.bytes, 273), counts = entryOf(w.bytes, 279);
        EXPECT_EQ(offsets.count, c.strips);
        EXPECT_EQ(counts.count, c.strips);
        // With one strip the offset and the byte count sit in their entries, so there are no
        // tables to check.
        if (c.strips > 1) {
            /* the tables follow the data: byte counts first, then offsets */
            EXPECT_EQ(offsets.value, counts.value + 4 * c.strips);
            EXPECT_EQ(offsets.value + 4 * c.strips, w.bytes.size());
            // The last strip's offset plus its length must meet the start of the byte count table,
            // which proves that no gap lies between data and tables.
            uint32_t last = le32(w.bytes, offsets.value + 4 * (c.strips - 1));
            EXPECT_EQ(last + le32(w.bytes, counts.value + 4 * (c.strips - 1)), counts.value);
        }
        EXPECT_EQ(readTiff(w.bytes).rows, rows);
    }
}

TEST_F(TiffTest, CodedStripsEndWithTheirEndCode) {
    /* every G4 strip, the short last one too, ends with EOFB: 0x001001 then zero fill */
    Rows rows = randomRows(64, 450, 3);
    WriteResult w = writeTiff(RIO_FMT_TIFF_STRIPS, 64, rows);
    EntryView offsets = entryOf(w.bytes, 273), counts = entryOf(w.bytes, 279);
    ASSERT_EQ(offsets.count, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t end = le32(w.bytes, offsets.value + 4 * i) + le32(w.bytes, counts.value + 4 * i);
        // The last 8 bytes of the strip are gathered into one big-endian number, so the end code
        // can be looked for at any bit position and not just on byte boundaries.
        uint64_t tail = 0;
        for (uint32_t k = end - 8; k < end; ++k)
            tail = tail << 8 | w.bytes[k];
        bool eofb = false;
        // The code is 24 bits wide, so in a 64-bit window it can sit at shifts 0 to 40. The second
        // half of the test demands that all bits below it are zero: shift 0 means the code ends on
        // the last byte, shift 3 that three fill bits follow.
        for (int shift = 0; shift <= 40 && !eofb; ++shift)
            eofb = ((tail >> shift) & 0xFFFFFF) == 0x001001 && (tail & ((1ull << shift) - 1)) == 0;
        EXPECT_TRUE(eofb) << "strip " << i;
    }
}

// The tile length is the announced row count rounded up to a multiple of 16 and limited to 512:
// 300 becomes 304, 1 becomes 16 and 600 becomes 512. The tile count follows from it, so 1000 x 600
// gives 2 across by 2 down, and 1000 x 300 gives 2 across by 1 down.
TEST_F(TiffTest, TiledPagesUseTileLengthsOfSixteen) {
    struct Case {
        int columns, rows;
        uint32_t tileLength, tiles;
    } cases[] = {{1000, 600, 512, 4}, {1000, 300, 304, 2}, {512, 1, 16, 1}, {1, 512, 512, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Rows rows = randomRows(c.columns, c.rows, 21);
        WriteResult w = writeTiff(RIO_FMT_TIFF_TILED, c.columns, rows);
        EXPECT_EQ(entryOf(w.bytes, 322).value, 512u);
        EXPECT_EQ(entryOf(w.bytes, 323).value, c.tileLength);
        EXPECT_EQ(entryOf(w.bytes, 324).count, c.tiles);
        EXPECT_EQ(entryOf(w.bytes, 325).count, c.tiles);
        EXPECT_EQ(readTiff(w.bytes).rows, rows);
    }
}

TEST_F(TiffTest, ShortTiledPageCodesItsLastBandAndTablesMatchIt) {
    /* 1000 rows announced, 530 written: two rows of tiles, the second mostly white */
    Rows rows = randomRows(700, 530, 5);
    TiffWrite o;
    // The announcement sets two rows of 512-high tiles. The 530 rows written reach 18 rows into
    // the second one, so the close has to fill up and code that band. ImageLength must then say
    // 530, while the tables keep their 2 * 2 = 4 tiles.
    o.announced = 1000;
    WriteResult w = writeTiff(RIO_FMT_TIFF_TILED, 700, rows, o);
    EXPECT_EQ(entryOf(w.bytes, 257).value, 530u);
    EXPECT_EQ(entryOf(w.bytes, 324).count, 4u);
    EXPECT_EQ(readTiff(w.bytes).rows, rows);
}

// The two layouts treat surplus rows differently. A tiled page keeps the announced 20 rows, drops
// the other 10 and warns with RIO_ERR_ROWS; a strip page takes all 30 and records the larger
// length.
TEST_F(TiffTest, RowsBeyondTheAnnouncedOnes) {
    Rows rows = randomRows(100, 30, 9);
    TiffWrite o;
    o.announced = 20;
    WriteResult tiled = writeTiff(RIO_FMT_TIFF_TILED, 100, rows, o);
    EXPECT_EQ(tiled.warning, RIO_ERR_ROWS);
    EXPECT_EQ(readTiff(tiled.bytes).rows, Rows(rows.begin(), rows.begin() + 20));
    WriteResult strips = writeTiff(RIO_FMT_TIFF, 100, rows, o);
    EXPECT_EQ(readTiff(strips.bytes).rows, rows);
}

// Nothing is written between open and close, so the close is the call that must report the empty
// page.
TEST_F(TiffTest, PageWithoutRowsFails) {
    WriteResult w = writeTiff(RIO_FMT_TIFF, 100, {}, {{}, 0, 0, 10});
    EXPECT_EQ(w.closeStatus, RIO_ERR_ROWS);
}

TEST_F(TiffTest, HeaderInfoTravelsFromReaderToWriter) {
    // Header info is a run of NUL-terminated strings: the kind "Tiff", the document name, the page
    // name, the page number and the page count. Two NULs in a row after "Plan" mean an empty page
    // name; the strings' order gives them their meaning, so an empty one cannot be left out.
    Bytes info = {'T', 'i', 'f', 'f', 0, 'P', 'l', 'a', 'n', 0, 0, '3', 0, '1', '2', 0};
    TiffWrite o;
    o.info = info;
    WriteResult w = writeTiff(RIO_FMT_TIFF, 40, Rows(3), o);
    EntryView doc = entryOf(w.bytes, 269), page = entryOf(w.bytes, 285),
              num = entryOf(w.bytes, 297);
    EXPECT_EQ(doc.count, 5u);
    // The three text tags raise the entry count from 15 to 18, so the directory ends at 8 + 2 +
    // 216 + 4 = 230 and the rationals at 262, where the name starts. Its count of 5 includes the
    // NUL.
    EXPECT_EQ(doc.value, 8 + 2 + 18 * 12 + 4 + 32u); /* after the four rationals */
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w.bytes[doc.value])), "Plan");
    EXPECT_EQ(page.count, 1u);
    // An empty page name is a lone NUL, which fits the value field and therefore reads as zero
    // instead of an offset.
    EXPECT_EQ(page.value, 0u);
    EXPECT_EQ(num.count, 2u);
    // Two SHORTs share the 4-byte value field. In a little-endian file the first one, the page
    // number 3, is the low half, and the count 12 the high half.
    EXPECT_EQ(num.value, 3u | 12u << 16);
    TiffRead r = readTiff(w.bytes);
    EXPECT_EQ(r.info, (std::vector<std::string>{"Tiff", "Plan", "", "3", "12"}));
    /* other kinds of header info are passed over */
    o.info = {'C', 'A', 'L', 'S', 0};
    EXPECT_FALSE(entryOf(writeTiff(RIO_FMT_TIFF, 40, Rows(3), o).bytes, 269).found);
}

/* ---- reading hand-made files ---- */

Bytes rawPage(const std::vector<Tag>& extra, bool mm = false, uint32_t compression = 1) {
    std::vector<Tag> tags = pageTags(16, 2, compression);
    tags.insert(tags.end(), extra.begin(), extra.end());
    Page p{tags, {{0xF0, 0x0F, 0x00, 0xFF}}};
    return Builder(mm).build({p});
}

// The table separates three outcomes: a tag that is accepted or passed over, one that gives a
// warning while the page still reads, and one that makes the open fail. RIO_ERR_NOT_IMPLEMENTED
// marks features that are recognised but not supported, such as LZW; RIO_ERR_HEADER marks values
// that are refused outright. Both byte orders must agree in every case.
TEST_F(TiffTest, TagTableAcceptsRefusesAndWarns) {
    struct Case {
        const char* name;
        std::vector<Tag> extra;
        int open, warning;
    } cases[] = {
        {"plain", {}, 0, 0},
        {"reduced resolution subfile", {longTag(254, 1)}, 0, RIO_WARN_TAG_IGNORED},
        {"NewSubfileType as SHORT", {shortTag(254, 0)}, 0, 0},
        {"NewSubfileType count 2", {{254, LONG, {0, 0}}}, RIO_ERR_HEADER, 0},
        {"SubfileType 1", {shortTag(255, 1)}, 0, 0},
        {"SubfileType 2", {shortTag(255, 2)}, 0, RIO_WARN_TAG_IGNORED},
        {"SubfileType 4", {shortTag(255, 4)}, RIO_ERR_HEADER, 0},
        {"ImageWidth as RATIONAL", {rationalTag(256, 16, 1)}, RIO_ERR_HEADER, 0},
        {"two bits per sample", {shortTag(258, 2)}, RIO_ERR_HEADER, 0},
        {"LZW", {shortTag(259, 5)}, RIO_ERR_NOT_IMPLEMENTED, 0},
        {"JPEG", {shortTag(259, 7)}, RIO_ERR_HEADER, 0},
        {"RGB", {shortTag(262, 2)}, RIO_ERR_NOT_IMPLEMENTED, 0},
        {"mask", {shortTag(262, 4)}, RIO_ERR_NOT_IMPLEMENTED, 0},
        {"palette read as 0", {shortTag(262, 3)}, 0, 0},
        {"GrayResponseUnit", {shortTag(290, 2)}, RIO_ERR_NOT_IMPLEMENTED, 0},
        {"WhitePoint", {rationalTag(318, 1, 1)}, RIO_ERR_NOT_IMPLEMENTED, 0},
        {"FillOrder 3", {shortTag(266, 3)}, RIO_ERR_HEADER, 0},
        {"three samples", {shortTag(277, 3)}, RIO_ERR_HEADER, 0},
        {"MinSampleValue 1", {shortTag(280, 1)}, RIO_ERR_HEADER, 0},
        {"planar 2", {shortTag(284, 2)}, RIO_ERR_HEADER, 0},
        {"resolution over 0", {rationalTag(282, 300, 0)}, RIO_ERR_HEADER, 0},
        {"XPosition over 0", {rationalTag(286, 1, 0)}, RIO_ERR_HEADER, 0},
        {"unit 4", {shortTag(296, 4)}, RIO_ERR_HEADER, 0},
        {"T4Options ignored without G3", {longTag(292, 1)}, 0, 0},
        {"PageNumber as LONG", {{297, LONG, {1, 2}}}, RIO_ERR_HEADER, 0},
        {"tile width 0", {longTag(322, 0)}, RIO_ERR_HEADER, 0},
        {"private tag passed over", {longTag(40000, 7)}, 0, 0},
        {"unknown tag passed over", {longTag(1000, 7)}, 0, 0},
    };
    for (const Case& c : cases) {
        for (bool mm : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (mm ? " MM" : " II"));
            TiffRead r = readTiff(rawPage(c.extra, mm));
            EXPECT_EQ(r.openStatus, c.open);
            // A refused file has no rows to compare. Where the open succeeds, the added tag must
            // not have changed the picture.
            if (c.open) continue;
            EXPECT_EQ(r.warning, c.warning);
            EXPECT_EQ(r.rows, (Rows{{0, 4, 12, 16}, {8, 16}}));
        }
    }
}

// In T4Options, bit 0 asks for two-dimensional coding and bit 1 for uncompressed mode; both are
// recognised and declined. A value of 12 sets a bit above the three that are known, and is a
// header error instead. The last case depends on tag order: FillOrder may not come before
// Compression.
TEST_F(TiffTest, G3OptionsAndCodings) {
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        int open;
    } cases[] = {
        {"two-dimensional G3", {shortTag(259, 3), longTag(292, 1)}, RIO_ERR_NOT_IMPLEMENTED},
        {"uncompressed mode G3", {shortTag(259, 3), longTag(292, 2)}, RIO_ERR_NOT_IMPLEMENTED},
        {"G3 options above 7", {shortTag(259, 3), longTag(292, 12)}, RIO_ERR_HEADER},
        {"G4 options above 3", {shortTag(259, 4), longTag(293, 4)}, RIO_ERR_HEADER},
        {"fill order before compression", {shortTag(266, 1), shortTag(259, 1)}, RIO_ERR_HEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is put together by hand because pageTags already brings a compression tag, and
        // these cases supply their own.
        std::vector<Tag> tags = {longTag(256, 16), longTag(257, 2), longTag(278, 2)};
        tags.insert(tags.end(), c.tags.begin(), c.tags.end());
        Page p{tags, {{0, 0, 0, 0}}};
        // Keeps the tags in the order given, which the fill order case needs.
        p.keepOrder = true;
        EXPECT_EQ(readTiff(Builder().build({p})).openStatus, c.open);
    }
}

// Resolution per centimetre is multiplied by 2.54, so 118 becomes 299.72. ResolutionUnit may come
// before or after the resolution itself, and the result must be the same, so the conversion cannot
// depend on which entry is met first. Quotients are cut to integers before that: 145 / 2 gives 72.
TEST_F(TiffTest, ResolutionsEndInDotsPerInch) {
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        double x;
    } cases[] = {
        {"3000/10", {rationalTag(282, 3000, 10)}, 300},
        {"integer quotient", {rationalTag(282, 145, 2)}, 72},
        {"cm, unit after", {rationalTag(282, 118, 1), shortTag(296, 3)}, 118 * 2.54},
        {"cm, unit before", {shortTag(296, 3), rationalTag(282, 118, 1)}, 118 * 2.54},
        {"unit 1 is inch", {rationalTag(282, 118, 1), shortTag(296, 1)}, 118},
        {"absent", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Tag> tags = pageTags(16, 2, 1);
        tags.insert(tags.end(), c.tags.begin(), c.tags.end());
        Page p{tags, {{0, 0, 0, 0}}};
        p.keepOrder = true;
        EXPECT_DOUBLE_EQ(readTiff(Builder().build({p})).xdpi, c.x);
    }
}

// PackBits header bytes of 0 to 127 copy that many bytes plus one, 129 to 255 repeat the next byte
// 257 minus the header times, and 128 does nothing. So 255 repeats twice, and 252 would repeat 5
// times in a row of just 2 bytes: the surplus is cut and RIO_ERR_DATA is given as a warning, not
// as a failed open. Photometric 1 swaps the colours, which turns F0 0F into 0F F0, black from 4 to
// 12.
TEST_F(TiffTest, PackBitsAndPhotometric) {
    struct Case {
        const char* name;
        uint32_t compression, photometric;
        int columns;
        Bytes data;
        Row row;
        int warning;
    } cases[] = {
        {"literal", 32773, 0, 16, {1, 0xF0, 0x0F}, {0, 4, 12, 16}, 0},
        {"128 is skipped", 32773, 0, 16, {128, 1, 0xF0, 0x0F}, {0, 4, 12, 16}, 0},
        {"255 repeats twice", 32773, 0, 16, {255, 0x00}, {}, 0},
        {"127 copies 128",
         32773,
         0,
         1024,
         [] {
             // One header byte and 128 data bytes of 0xFF, the longest literal run there is. It
             // fills exactly one row of 1024 pixels.
             Bytes b = {127};
             b.resize(129, 0xFF);
             return b;
         }(),
         {0, 1024},
         0},
        {"run past the row is cut", 32773, 0, 16, {252, 0xFF}, {0, 16}, RIO_ERR_DATA},
        {"raw inverted by photometric 1", 1, 1, 16, {0xF0, 0x0F}, {4, 12}, 0},
        {"packbits inverted by photometric 1", 32773, 1, 16, {1, 0xF0, 0x0F}, {4, 12}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Tag> tags = pageTags(uint32_t(c.columns), 1, c.compression);
        // Replaces the photometric entry instead of appending a second one. The index relies on
        // pageTags keeping tag 262 in fifth place.
        tags[4] = shortTag(262, c.photometric);
        TiffRead r = readTiff(Builder().build({Page{tags, {c.data}}}));
        EXPECT_EQ(r.openStatus, 0);
        EXPECT_EQ(r.rows, Rows{c.row});
        EXPECT_EQ(r.warning, c.warning);
    }
}

TEST_F(TiffTest, G4PageIgnoresPhotometric) {
    Rows rows = randomRows(50, 20, 4);
    WriteResult w = writeTiff(RIO_FMT_TIFF, 50, rows);
    EntryView ph = entryOf(w.bytes, 262);
    // The low byte of the little-endian value field, patched in the finished file. The coded data
    // is untouched, so the rows must come back without being inverted.
    w.bytes[ph.at + 8] = 1;
    EXPECT_EQ(readTiff(w.bytes).rows, rows);
}

// The document name decides whether there is any header info: a page name alone yields none.
// Missing numbers read as "0", and a PageNumber with a single value is taken as the page count, so
// {7} gives "0" and "7". The two-letter name with its NUL takes 3 bytes and so lies inside the
// entry, while "Plans" needs an offset.
TEST_F(TiffTest, PageTextsBecomeHeaderInfo) {
    struct Case {
        const char* name;
        std::vector<Tag> tags;
        std::vector<std::string> info;
    } cases[] = {
        {"name with NUL", {textTag(269, "Plans")}, {"Tiff", "Plans", "", "0", "0"}},
        {"name without NUL", {textTag(269, "Plans", true)}, {"Tiff", "Plans", "", "0", "0"}},
        {"short name in the entry", {textTag(269, "ab")}, {"Tiff", "ab", "", "0", "0"}},
        {"page count only",
         {textTag(269, "Plans"), {297, SHORT, {7}}},
         {"Tiff", "Plans", "", "0", "7"}},
        {"all",
         {textTag(269, "Plans"), textTag(285, "Sheet 2"), {297, SHORT, {2, 5}}},
         {"Tiff", "Plans", "Sheet 2", "2", "5"}},
        {"page name alone gives none", {textTag(285, "Sheet 2")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readTiff(rawPage(c.tags)).info, c.info);
    }
}

// Strips must cover the announced length: two strips of 100 can hold 150 rows, two of 50 cannot. A
// height of 0, an absent tag and 2^32 - 1 are all read as one strip for the whole page, so a
// height of 0 together with two strips is refused.
TEST_F(TiffTest, StripCountsMustDescribeThePage) {
    struct Case {
        const char* name;
        int rows;
        int strips;
        int rowsPerStrip; /* -1: tag absent */
        int open;
    } cases[] = {
        {"2 strips of 100 for 150 rows", 150, 2, 100, 0},
        {"2 strips of 50 for 150 rows", 150, 2, 50, RIO_ERR_HEADER},
        {"rows per strip 0, one strip", 150, 1, 0, 0},
        {"rows per strip 0, two strips", 150, 2, 0, RIO_ERR_HEADER},
        {"rows per strip absent", 150, 1, -1, 0},
        {"rows per strip 2^32 - 1", 150, 1, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Tag> tags = {longTag(256, 8), longTag(257, uint32_t(c.rows)), shortTag(259, 1)};
        if (c.rowsPerStrip >= 0) tags.push_back(longTag(278, uint32_t(c.rowsPerStrip)));
        // The marker -2 stands for the largest LONG, which the int field of the table cannot hold.
        if (c.rowsPerStrip == -2) tags.push_back(longTag(278, 0xFFFFFFFFu));
        Page p{tags, {}};
        // Rows put into each strip of the test file. Where the tag gives no usable height, the
        // page is shared out evenly and rounded up: 150 rows in two strips make 75 each.
        int per = c.rowsPerStrip > 0 ? c.rowsPerStrip : (c.rows + c.strips - 1) / c.strips;
        for (int i = 0; i < c.strips; ++i)
            p.strips.push_back(Bytes(size_t(std::min(per, c.rows - i * per)), 0x80));
        TiffRead r = readTiff(Builder().build({p}));
        EXPECT_EQ(r.openStatus, c.open);
        if (c.open == 0) {
            EXPECT_EQ(r.rows, Rows(size_t(c.rows), Row{0, 1}));
        }
    }
}

// An answer of 0 to the first question makes the reader count the pages and ask again with the
// count, here 3. A positive first answer is used as it is, with no second question. Numbers below
// 0 or above the count fail the open. Page k holds the byte k, so page 2 (binary 10) reads as
// black from 6 to 7, and page 3 from 6 to 8.
TEST_F(TiffTest, PageCallbackChoosesThePage) {
    std::vector<Page> pages;
    for (int k = 1; k <= 3; ++k)
        pages.push_back(Page{pageTags(8, 1, 1), {{uint8_t(k)}}});
    Bytes file = Builder(true).build(pages);
    struct Case {
        int first, second;
        int open;
        Row row;   /* the page's one row: its number as a byte */
        int asked; /* the second question's argument, 0 when not asked */
    } cases[] = {
        {2, 0, 0, {6, 7}, 0},          {0, 3, 0, {6, 8}, 3},
        {0, 4, RIO_ERR_HEADER, {}, 3}, {0, 0, RIO_ERR_HEADER, {}, 3},
        {4, 0, RIO_ERR_HEADER, {}, 0}, {-1, 0, RIO_ERR_HEADER, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first * 10 + c.second);
        gPageAnswer[0] = c.first;
        gPageAnswer[1] = c.second;
        TiffRead r = readTiff(file, pageAnswer);
        EXPECT_EQ(r.openStatus, c.open);
        EXPECT_EQ(gPageCallCount, c.asked ? 2 : 1);
        if (c.asked) {
            EXPECT_EQ(gPageCalls[1], c.asked);
        }
        if (c.open == 0) {
            EXPECT_EQ(r.rows, Rows{c.row});
        }
    }
    // Without a callback the reader takes the first page.
    EXPECT_EQ(readTiff(file).rows, (Rows{{7, 8}}));
}

TEST_F(TiffTest, TiledPageWithWideTilesIsCutAtThePageWidth) {
    /* 1000 x 600 in tiles of 512 x 512: 2 x 2 tiles, the right ones half outside the page */
    const int W = 1000, H = 600, T = 512;
    std::vector<Tag> tags = {longTag(256, W), longTag(257, H), shortTag(259, 1), longTag(322, T),
                             longTag(323, T)};
    Page p{tags, {}};
    // Leaves out the builder's own strip tags, because this page is described by the tile tags
    // added below.
    p.stripTags = false;
    Rows rows = randomRows(W, H, 77);
    std::vector<uint32_t> counts;
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 2; ++tx) {
            Bytes tile;
            for (int y = 0; y < T; ++y) {
                Bytes packed(T / 8, 0);
                // The second row of tiles covers rows 512 to 1023, but the page ends at 600. Its
                // last 424 rows stay white in the tile and must not reach the reader's output.
                if (ty * T + y < H) {
                    // The row is packed to 1024 pixels, or 128 bytes, so both tile columns can
                    // take a full 64 bytes. Column 0 gets bytes 0 to 63 and column 1 bytes 64 to
                    // 127.
                    Bytes full = packRow(rows[size_t(ty * T + y)], 1024);
                    std::copy(full.begin() + tx * 64, full.begin() + tx * 64 + 64, packed.begin());
                }
                // The page's 1000 pixels end at byte 125 of the packed row, so byte 127 is pure
                // padding. Making it black means that a reader which failed to cut at the page
                // width would return an extra run.
                if (tx == 1) packed.back() = 0xFF; /* padding past the page: black */
                tile.insert(tile.end(), packed.begin(), packed.end());
            }
            counts.push_back(uint32_t(tile.size()));
            p.strips.push_back(tile);
        }
    /* tile offsets are the strip positions the builder lays out: compute them the same way */
    std::vector<uint32_t> offsets;
    // Tile data starts right after the 8-byte header. A tile takes 512 * 64 = 32768 bytes, so the
    // offsets are 8, 32776, 65544 and 98312.
    uint32_t at = 8;
    for (uint32_t c : counts)
        offsets.push_back(at), at += c;
    p.tags.push_back({324, LONG, offsets});
    p.tags.push_back({325, LONG, counts});
    TiffRead r = readTiff(Builder().build({p}));
    ASSERT_EQ(r.openStatus, 0);
    EXPECT_EQ(r.rows, rows);
}

/* ---- hostile files ---- */

/* A page whose strip offsets are the given entry, with one byte count of 4. */
Bytes stripTable(const Tag& offsets) {
    Page p{pageTags(16, 2, 1), {}};
    // Keeps the builder from adding correct strip tags, so the given offsets entry is the one the
    // reader meets.
    p.stripTags = false;
    p.tags.push_back(offsets);
    p.tags.push_back(longTag(279, 4));
    return Builder().build({p});
}

// Counting pages has to follow the links to the end of the chain, so a loop of any length must end
// in RIO_ERR_HEADER instead of running on. Asking straight for page 3 stops before the faulty link
// is followed, and so still works.
TEST_F(TiffTest, CyclicChainsEndWhenCounted) {
    std::vector<Page> pages;
    for (int k = 1; k <= 3; ++k)
        pages.push_back(Page{pageTags(8, 1, 1), {{uint8_t(k)}}});
    for (int back : {1, 2, 3}) {
        SCOPED_TRACE(back);
        Bytes b = Builder().build(pages);
        /* the last page links back to page `back` */
        uint32_t target = le32(b, 4), last = target;
        for (int k = 1; k < 3; ++k)
            last = le32(b, last + 2 + 12u * le16(b, last));
        for (int k = 1; k < back; ++k)
            target = le32(b, target + 2 + 12u * le16(b, target));
        setLe32(b, last + 2 + 12u * le16(b, last), target);
        gPageAnswer[0] = 0;
        gPageAnswer[1] = 1;
        EXPECT_EQ(readTiff(b, pageAnswer).openStatus, RIO_ERR_HEADER);
        gPageAnswer[0] = 3;
        EXPECT_EQ(readTiff(b, pageAnswer).rows, (Rows{{6, 8}}));
    }
}

// Damage to what the page needs, such as its size, strip tables or resolution, fails the open.
// Damage to a document name is tolerated, and strip data that is missing or too short shows up as
// RIO_ERR_EOF while reading rows. The huge strip count is chosen for its product: 0x40000000
// entries of 4 bytes make 2^32, which is 0 in 32-bit arithmetic.
TEST_F(TiffTest, MalformedFilesGiveClearStatuses) {
    Bytes good = rawPage({});
    struct Case {
        const char* name;
        Bytes file;
        int open;
        int end; /* after the rows, when the open succeeds */
    } cases[] = {
        {"bad magic",
         [] {
             Bytes b = rawPage({});
             b[2] = 43;
             return b;
         }(),
         RIO_ERR_HEADER, 0},
        {"truncated header", Bytes{'I', 'I', 42, 0, 8, 0}, RIO_ERR_IO, 0},
        {"IFD past the end",
         [] {
             Bytes b = rawPage({});
             b[4] = 0xF0;
             b[5] = 0xFF;
             return b;
         }(),
         RIO_ERR_HEADER, 0},
        {"huge strip count", stripTable(rawTag(273, LONG, 0x40000000, 8)), RIO_ERR_HEADER, 0},
        {"strip table past the end", stripTable(rawTag(273, LONG, 4, 0x7FFFFF00)), RIO_ERR_HEADER,
         0},
        {"huge text", rawPage({rawTag(269, ASCII, 0x7FFFFFFF, 8)}), 0, RIO_EOP},
        {"resolution past the end", rawPage({rawTag(282, RATIONAL, 1, 0x7FFFFFF0)}), RIO_ERR_HEADER,
         0},
        {"strip data past the end", stripTable(rawTag(273, LONG, 1, 0x7FFFFF00)), 0, RIO_ERR_EOF},
        {"strip shorter than its rows",
         [] {
             // Nine rows of 2 bytes need 18 bytes, but the strip holds 3, so the data ends within
             // the second row.
             std::vector<Tag> t = pageTags(16, 9, 1);
             return Builder().build({Page{t, {{1, 2, 3}}}});
         }(),
         0, RIO_ERR_EOF},
        {"width 0", Builder().build({Page{pageTags(0, 1, 1), {{0}}}}), RIO_ERR_COLUMNS, 0},
        {"width 2^31", Builder().build({Page{pageTags(0x80000000u, 1, 1), {{0}}}}), RIO_ERR_COLUMNS,
         0},
        {"no length",
         [] {
             std::vector<Tag> t = pageTags(8, 1, 1);
             // Removes ImageLength, the second entry that pageTags makes.
             t.erase(t.begin() + 1);
             return Builder().build({Page{t, {{0}}}});
         }(),
         RIO_ERR_HEADER, 0},
        {"byte counts before offsets",
         [] {
             Page p{pageTags(8, 1, 1), {}};
             p.stripTags = false;
             // The order is the point here: tag 279 must reach the reader before tag 273.
             p.keepOrder = true;
             p.tags.push_back(longTag(279, 1));
             p.tags.push_back(longTag(273, 0));
             return Builder().build({p});
         }(),
         RIO_ERR_HEADER, 0},
        {"tile count does not match",
         [] {
             // A 100 x 100 page in 16 x 16 tiles needs 7 * 7 = 49 tiles, while both tables have
             // one entry.
             Page p{{longTag(256, 100), longTag(257, 100), shortTag(259, 1), longTag(322, 16),
                     longTag(323, 16), longTag(324, 8), longTag(325, 8)},
                    {}};
             p.stripTags = false;
             return Builder().build({p});
         }(),
         RIO_ERR_HEADER, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffRead r = readTiff(c.file);
        EXPECT_EQ(r.openStatus, c.open);
        if (c.open == 0) {
            EXPECT_EQ(r.endStatus, c.end);
        }
    }
}

// Damage may change rows without being noticed, so the pixels are not compared. What must hold is
// that the reader never returns more rows than the page has, and never reports a normal end of
// page after returning fewer.
TEST_F(TiffTest, DamagedCodedStripsEndWithAStatus) {
    Rows rows = randomRows(300, 40, 8);
    for (int code : {RIO_FMT_TIFF, RIO_FMT_TIFF_G3, RIO_FMT_TIFF_TILED}) {
        WriteResult w = writeTiff(code, 300, rows);
        // Seeded from the write code, so a failing trial can be repeated exactly.
        std::mt19937 rng{unsigned(code)};
        for (int trial = 0; trial < 20; ++trial) {
            Bytes b = w.bytes;
            /* garble bytes of the coded data, which lies between the values and the end */
            for (int k = 0; k < 6; ++k)
                b[300 + rng() % (b.size() - 400)] ^= uint8_t(1 + rng() % 255);
            TiffRead r = readTiff(b);
            EXPECT_LE(r.rows.size(), rows.size());
            if (r.rows.size() < rows.size()) {
                EXPECT_NE(r.endStatus, RIO_EOP);
            }
        }
    }
}

TEST_F(TiffTest, OutOfMemoryIsReportedAndLeaksNothing) {
    Rows rows = randomRows(700, 530, 12);
    for (int code : {RIO_FMT_TIFF_STRIPS, RIO_FMT_TIFF_TILED, RIO_FMT_TIFF_RAW}) {
        WriteResult good = writeTiff(code, 700, rows);
        // Moves the failure one allocation further each time, so that different steps of opening,
        // coding and closing meet it. Once n is beyond what a read needs, the open succeeds and
        // the rows must be complete.
        for (long n = 1; n < 40; ++n) {
            SCOPED_TRACE(std::to_string(code) + " allocation " + std::to_string(n));
            heapFailAfter(n);
            WriteResult w = writeTiff(code, 700, rows);
            // Switched off at once, so that the failure stays confined to the call under test.
            heapFailAfter(0);
            if (w.openStatus) {
                EXPECT_TRUE(w.openStatus == RIO_ERR_MEMORY || w.openStatus == RIO_ERR_STREAM);
            }
            heapFailAfter(n);
            TiffRead r = readTiff(good.bytes);
            heapFailAfter(0);
            /* the harness's own Stream (-7) or a tile sub-stream split (-8) may be the one */
            if (r.openStatus) {
                EXPECT_TRUE(r.openStatus == RIO_ERR_MEMORY || r.openStatus == RIO_ERR_STREAM ||
                            r.openStatus == RIO_ERR_IO);
            } else {
                EXPECT_EQ(r.rows, rows);
            }
        }
    }
}

/* ---- page replacement ---- */

class TiffReplaceTest : public RioTest {
  protected:
    std::string path;
    void SetUp() override {
        RioTest::SetUp();
        const char* dir = getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/zelrast_tiffXXXXXX";
        // mkstemp fills in the X characters in place, so `path` holds the final name afterwards.
        // Just the name is needed; save() reopens the file and overwrites it.
        int fd = mkstemp(path.data());
        ASSERT_GE(fd, 0);
        close(fd);
    }
    void TearDown() override {
        unlink(path.c_str());
        RioTest::TearDown();
    }
    void save(const Bytes& b) {
        FILE* f = fopen(path.c_str(), "wb");
        // Empty input skips the write but still truncates the file, which gives the empty file
        // case its zero-length file.
        if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
    Bytes load() {
        FILE* f = fopen(path.c_str(), "rb");
        Bytes b = fileBytes(f);
        fclose(f);
        return b;
    }
    // Sets the globals that appendAnswer works with before the write starts, and resets the call
    // counter so that a test can check the calls of this one write. `columns` must match the width
    // the rows were made for.
    WriteResult replace(int page, const Rows& rows, int columns = 64) {
        gAppendPath = path;
        gAppendPage = page;
        gAppendCalls = 0;
        TiffWrite o;
        o.append = appendAnswer;
        return writeTiff(RIO_FMT_TIFF, columns, rows, o);
    }
};

// The seed depends on k, so the same page can be made again for comparison without being stored.
// Width and height differ too: page 1 is 72 x 31 and page 3 is 88 x 33, so mixed-up pages cannot
// pass as equal.
Rows pageRows(int k) {
    return randomRows(64 + 8 * k, 30 + k, unsigned(100 + k));
}

Bytes threePages() {
    std::vector<Bytes> files;
    for (int k = 1; k <= 3; ++k)
        files.push_back(writeTiff(RIO_FMT_TIFF_STRIPS, 64 + 8 * k, pageRows(k)).bytes);
    return stitch(files);
}

// Answers just the reader's first question, so `page` must be 1 or more; 0 would bring up a second
// question and whatever answer an earlier test left there. The page must also end normally.
Rows readPage(const Bytes& file, int page, int* status = nullptr) {
    gPageAnswer[0] = page;
    TiffRead r = readTiff(file, pageAnswer);
    if (status) *status = r.openStatus;
    EXPECT_EQ(r.endStatus, RIO_EOP);
    return r.rows;
}

TEST_F(TiffReplaceTest, StitchedHelperFileReadsPageByPage) {
    Bytes file = threePages();
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(readPage(file, k), pageRows(k)) << k;
}

TEST_F(TiffReplaceTest, ReplacesAnyPageOfThree) {
    Bytes old = threePages();
    Rows fresh = randomRows(64, 45, 999);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        save(old);
        WriteResult w = replace(n, fresh);
        EXPECT_EQ(w.firstWriteError, 0);
        EXPECT_EQ(w.closeStatus, 0);
        EXPECT_EQ(gAppendCalls, 2);
        EXPECT_EQ(load(), old); /* the existing file is only read */
        // Finds where page n's directory starts in the old file by following n - 1 links.
        uint32_t ifdN = 0;
        {
            uint32_t ifd = le32(old, 4);
            for (int k = 1; k < n; ++k)
                ifd = le32(old, ifd + 2 + 12u * le16(old, ifd));
            ifdN = ifd;
        }
        // In these files a page's data follows its IFD, so everything before page n's IFD belongs
        // to the header and earlier pages and must be copied unchanged. That includes the link
        // leading to page n, so the new IFD has to start at the old one's offset.
        EXPECT_TRUE(std::equal(old.begin(), old.begin() + ifdN, w.bytes.begin()));
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(readPage(w.bytes, k), k == n ? fresh : pageRows(k)) << k;
        // Asks for a count and then for page 4. The second question must carry 3, which proves
        // that the replacement neither added nor lost a page.
        gPageAnswer[0] = 0;
        gPageAnswer[1] = 4;
        EXPECT_EQ(readTiff(w.bytes, pageAnswer).openStatus, RIO_ERR_HEADER);
        EXPECT_EQ(gPageCalls[1], 3);
    }
}

TEST_F(TiffReplaceTest, ReplacingTheOnlyPage) {
    Bytes old = writeTiff(RIO_FMT_TIFF_RAW, 40, randomRows(40, 9, 3)).bytes;
    save(old);
    Rows fresh = randomRows(64, 20, 4);
    WriteResult w = replace(1, fresh);
    EXPECT_EQ(w.closeStatus, 0);
    // The header stays as it was, including the first IFD's offset, although the page behind it
    // changes from uncompressed to G4.
    EXPECT_TRUE(std::equal(old.begin(), old.begin() + 8, w.bytes.begin()));
    EXPECT_EQ(readTiff(w.bytes).rows, fresh);
}

TEST_F(TiffReplaceTest, BigEndianFileStaysBigEndian) {
    /* hand-made MM file in the writer's layout: each page's data after its IFD */
    Bytes b = {'M', 'M', 0, 42, 0, 0, 0, 8};
    auto put16 = [&](uint32_t v) { b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v)); };
    auto put32 = [&](uint32_t v) { put16(v >> 16), put16(v & 0xFFFF); };
    std::vector<size_t> links;
    for (int k = 0; k < 2; ++k) {
        uint32_t ifd = uint32_t(b.size());
        // The data starts after the entry count, seven entries and the link: 2 + 84 + 4 = 90 bytes
        // past the IFD.
        uint32_t data = ifd + 2 + 7 * 12 + 4;
        // Each triple is tag, type and value, where type 3 is SHORT and 4 is LONG. The 0 for tag
        // 273 is a placeholder that the loop replaces with the data offset.
        uint16_t tags[7][3] = {{256, 4, 8}, {257, 4, 2}, {258, 3, 1}, {259, 3, 1},
                               {262, 3, 0}, {273, 4, 0}, {279, 4, 2}};
        put16(7);
        for (auto& t : tags) {
            put16(t[0]);
            put16(t[1]);
            put32(1);
            uint32_t v = t[0] == 273 ? data : t[2];
            // A SHORT is left-justified in the 4-byte value field, so in big-endian order the
            // value comes first and two zero bytes fill the rest.
            if (t[1] == 3)
                put16(v), put16(0);
            else
                put32(v);
        }
        links.push_back(b.size());
        put32(0);
        // The first row is 0x80 on page 1 and 0x40 on page 2, so page 2 reads as black from 1 to
        // 2. The second row, 0x01, is black from 7 to 8 on both.
        b.push_back(uint8_t(0x80 >> k));
        b.push_back(0x01);
    }
    // The second IFD follows the first page's link (4 bytes) and its 2 data bytes: the link is at
    // 94, so the IFD is at 100. It can be filled in just now, because the first link was written
    // as 0 before that position was known.
    uint32_t second = uint32_t(links[0] + 4 + 2);
    b[links[0]] = 0, b[links[0] + 1] = 0, b[links[0] + 2] = uint8_t(second >> 8),
    b[links[0] + 3] = uint8_t(second);
    ASSERT_EQ(readPage(b, 2), (Rows{{1, 2}, {7, 8}}));
    save(b);
    Rows fresh = randomRows(64, 12, 5);
    WriteResult w = replace(1, fresh);
    EXPECT_EQ(w.closeStatus, 0);
    EXPECT_EQ(w.bytes[0], 'M');
    // The high byte comes first in big-endian order, and it is 0 for any directory of fewer than
    // 256 entries. A little-endian count would put the number itself here.
    EXPECT_EQ(w.bytes[8], 0); /* entry count, big-endian */
    EXPECT_EQ(readPage(w.bytes, 1), fresh);
    EXPECT_EQ(readPage(w.bytes, 2), (Rows{{1, 2}, {7, 8}}));
}

/* Pages laid out as libtiff writes them (data before each IFD), big- and little-endian: any
 * page replaced, every other page read back as it was, and nothing of the old page left in the
 * file (its strip bytes are unique markers). */
TEST_F(TiffReplaceTest, PagesWithTheirDataBeforeTheirIfdsAreKept) {
    for (bool mm : {false, true}) {
        std::vector<Page> pages;
        for (int k = 1; k <= 3; ++k) {
            std::vector<Tag> tags = pageTags(8, 2, 1);
            // With its NUL the text takes 7 bytes, too many for the entry, so it lies elsewhere in
            // the file and its offset has to be corrected when a kept page moves.
            tags.push_back(Tag{285, 2, {}, "page " + std::to_string(k)}); /* a long value */
            pages.push_back(Page{tags, {{uint8_t(0xA0 + k), uint8_t(0x50 + k)}}});
        }
        Bytes old = Builder(mm).build(pages);
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(std::string(mm ? "MM" : "II") + " page " + std::to_string(n));
            save(old);
            Rows fresh = randomRows(64, 7, unsigned(n));
            WriteResult w = replace(n, fresh);
            ASSERT_EQ(w.firstWriteError, 0);
            EXPECT_EQ(w.closeStatus, 0);
            EXPECT_EQ(w.bytes[0], mm ? 'M' : 'I');
            for (int k = 1; k <= 3; ++k)
                EXPECT_EQ(readPage(w.bytes, k), k == n ? fresh : readPage(old, k)) << k;
            const uint8_t gone[2] = {uint8_t(0xA0 + n), uint8_t(0x50 + n)};
            // Searches the whole file and not just the pages, since old data that no directory
            // points to would go unnoticed by a reader.
            EXPECT_EQ(std::search(w.bytes.begin(), w.bytes.end(), gone, gone + 2), w.bytes.end())
                << "the replaced page's data left behind";
            for (int k = 1; k <= 3; ++k) {
                if (k == n) continue;
                const uint8_t kept[2] = {uint8_t(0xA0 + k), uint8_t(0x50 + k)};
                EXPECT_NE(std::search(w.bytes.begin(), w.bytes.end(), kept, kept + 2),
                          w.bytes.end())
                    << k;
            }
        }
    }
}

// The file is checked when the first row is written, so the refusal shows in firstWriteError and
// not at the open. The kept pages are checked too: in the last two cases page 1 is being replaced,
// and the damage is in page 2.
TEST_F(TiffReplaceTest, RefusedReplacementsWriteNothing) {
    Bytes own = threePages();
    std::vector<Page> exif;
    for (int k = 1; k <= 2; ++k) {
        std::vector<Tag> tags = pageTags(8, 1, 1);
        if (k == 2) tags.push_back(longTag(34665, 8)); /* an EXIF IFD a move cannot follow */
        exif.push_back(Page{tags, {{uint8_t(k)}}});
    }
    struct Case {
        const char* name;
        Bytes file;
        int page;
        int status;
    } cases[] = {
        {"a kept page with an EXIF IFD", Builder().build(exif), 1, RIO_ERR_HEADER},
        {"no such page", own, 4, RIO_ERR_PARAM},
        {"not a TIFF", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}, 1, RIO_ERR_HEADER},
        {"empty file", Bytes{}, 1, RIO_ERR_STREAM},
        {"cyclic chain",
         [&] {
             Bytes b = own;
             // Page 1's IFD is at 8, so this reads its link to page 2. The next line points page
             // 2's own link back to 8, which closes the loop.
             uint32_t ifd2 = le32(b, 8 + 2 + 12u * le16(b, 8));
             setLe32(b, ifd2 + 2 + 12u * le16(b, ifd2), 8);
             return b;
         }(),
         1, RIO_ERR_HEADER},
        {"strip past the end",
         [&] {
             Bytes b = own;
             uint32_t ifd2 = le32(b, 8 + 2 + 12u * le16(b, 8));
             for (uint32_t i = 0; i < le16(b, ifd2); ++i)
                 if (le16(b, ifd2 + 2 + 12 * i) == 279) setLe32(b, ifd2 + 2 + 12 * i + 8, 1u << 30);
             return b;
         }(),
         1, RIO_ERR_HEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        save(c.file);
        WriteResult w = replace(c.page, randomRows(64, 5, 1));
        EXPECT_EQ(w.firstWriteError, c.status);
        EXPECT_NE(w.closeStatus, 0);
        // Output is held back until the existing file has been accepted, so a refusal leaves no
        // partial file.
        EXPECT_TRUE(w.bytes.empty());
        EXPECT_EQ(load(), c.file);
    }
    gAppendPath = "/nonexistent/zelrast.tif";
    gAppendPage = 1;
    TiffWrite o;
    o.append = appendAnswer;
    EXPECT_EQ(writeTiff(RIO_FMT_TIFF, 8, Rows(1), o).firstWriteError, RIO_ERR_STREAM);
}

/* rioTiffReplacePage: the first page of another TIFF (of either byte order) takes page n's
 * place; the page count and every other page stay. */
TEST_F(TiffReplaceTest, APageFileTakesAPagesPlace) {
    Bytes old = threePages();
    save(old);
    Rows fresh = randomRows(64, 12, 77);
    // The same picture is supplied in two forms, little-endian G3 from the writer and big-endian
    // uncompressed from the builder. The target file is little-endian, so the second form also
    // tests a page whose byte order differs from its new surroundings.
    std::vector<Bytes> pageFiles = {writeTiff(RIO_FMT_TIFF_G3, 64, fresh).bytes};
    {
        /* the same rows by hand, big-endian, uncompressed */
        std::vector<Page> one = {Page{pageTags(64, 12, 1), {}}};
        Bytes strip;
        for (const auto& runs : fresh) {
            uint8_t row[8] = {};
            // Turns each pair of run ends into set bits, highest bit first. Pixel 10, for example,
            // is byte 1, mask 0x80 >> 2 = 0x20. A white row has no pairs and leaves its 8 bytes at
            // zero.
            for (size_t r = 0; r + 1 < runs.size(); r += 2)
                for (int x = runs[r]; x < runs[r + 1]; ++x)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            strip.insert(strip.end(), row, row + 8);
        }
        one[0].strips = {strip};
        pageFiles.push_back(Builder(true).build(one));
    }
    for (const Bytes& pageFile : pageFiles) {
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(n);
            FILE* existing = fileWith(old);
            FILE* page = fileWith(pageFile);
            FILE* out = tmpfile();
            ASSERT_EQ(rioTiffReplacePage(existing, n, page, out), 0);
            Bytes rebuilt = fileBytes(out);
            EXPECT_EQ(rioTiffPageCount(out), 3);
            for (int k = 1; k <= 3; ++k)
                EXPECT_EQ(readPage(rebuilt, k), k == n ? fresh : pageRows(k)) << k;
            fclose(existing);
            fclose(page);
            fclose(out);
        }
    }
    // A page number beyond the count is refused here too, with the same status as through the
    // append callback.
    FILE* existing = fileWith(old);
    FILE* page = fileWith(pageFiles[0]);
    FILE* out = tmpfile();
    EXPECT_EQ(rioTiffReplacePage(existing, 4, page, out), RIO_ERR_PARAM);
    EXPECT_EQ(rioTiffPageCount(page), 1);
    fclose(existing);
    fclose(page);
    fclose(out);
}

} // namespace

namespace {

/* Converts TIFF to TIFF through one RCB; the reader's header info goes to the writer. */
TEST_F(TiffTest, ConverterCarriesRowsAndPageTexts) {
    Rows rows = randomRows(600, 260, 31);
    TiffWrite o;
    o.info = {'T', 'i', 'f', 'f', 0,   'D', 'o', 'c', 'u', 'm', 'e',
              'n', 't', 0,   'P', 'g', 0,   '1', 0,   '4', 0};
    for (int from : {RIO_FMT_TIFF_TILED, RIO_FMT_TIFF_G3}) {
        for (int to : {RIO_FMT_TIFF, RIO_FMT_TIFF_RAW, RIO_FMT_TIFF_TILED}) {
            SCOPED_TRACE(from * 100 + to);
            Bytes in = writeTiff(from, 600, rows, o).bytes;
            FILE* fi = fileWith(in);
            FILE* fo = tmpfile();
            Stream* si = rioOpenStream(fi, "r");
            Stream* so = rioOpenStream(fo, "w");
            int st = 0;
            RCB* rcb = rioOpenConvert(si, RIO_FMT_DETECT, so, to, &st);
            ASSERT_NE(rcb, nullptr) << st;
            // The row read is also the row written, since both directions share one RCB. The swap
            // must come after the write, when the row is no longer needed, and before the next
            // read.
            while (rioReadRasterSline(rcb)) {
                EXPECT_EQ(rioWriteRasterSline(rcb), 0);
                rioSwapRasterSlines(rcb);
            }
            // The loop ends on a null row for errors as well as at the end of the page, so the
            // status has to tell them apart.
            EXPECT_EQ(rioGetError(rcb), RIO_EOP);
            EXPECT_EQ(rioClose(rcb), 0);
            rioCloseStream(si);
            // Closing the output stream returns 1 when everything was written. It is done before
            // the file is read back, so that no output is still pending.
            EXPECT_EQ(rioCloseStream(so), 1);
            TiffRead r = readTiff(fileBytes(fo));
            fclose(fi);
            fclose(fo);
            EXPECT_EQ(r.rows, rows);
            EXPECT_EQ(r.info, (std::vector<std::string>{"Tiff", "Document", "Pg", "1", "4"}));
        }
    }
}

TEST_F(TiffTest, ReadsFromAMemoryStream) {
    Rows rows = randomRows(90, 50, 2);
    Bytes b = writeTiff(RIO_FMT_TIFF_STRIPS, 90, rows).bytes;
    // The stream reads straight from the vector's storage, so `b` must stay alive and unchanged
    // until fclose.
    FILE* f = fmemopen(b.data(), b.size(), "rb");
    ASSERT_NE(f, nullptr);
    Stream* s = rioOpenStream(f, "r");
    int st = 0;
    RCB* rcb = rioOpenRead(s, RIO_FMT_DETECT, &st, nullptr);
    ASSERT_NE(rcb, nullptr) << st;
    Rows got;
    while (const int32_t* row = rioReadRasterSline(rcb)) {
        got.push_back(rowOf(row));
        rioSwapRasterSlines(rcb);
    }
    EXPECT_EQ(got, rows);
    rioClose(rcb);
    rioCloseStream(s);
    fclose(f);
}

} // namespace

namespace {

/* The malformed corpus (made by data/make_malformed_tiff.py): every file gives a clear status
 * whether the reader is asked for the first page or asked to count the pages first. */
TEST_F(TiffTest, MalformedCorpusFilesGiveTheirStatus) {
    // Both ways of opening are listed because they can differ. The file with the cyclic chain
    // reads its first page normally, with 2 rows, but fails when the pages are counted, since
    // counting runs into the loop.
    struct Case {
        const char* file;
        int open;  /* first page, no callback */
        int count; /* open when the pages are counted first */
        int end;   /* after the rows, when the open succeeds */
        size_t rows;
    } cases[] = {
        {"tiff-cyclic-ifd.tif", 0, RIO_ERR_HEADER, RIO_EOP, 2},
        {"tiff-ifd-past-end.tif", RIO_ERR_HEADER, RIO_ERR_HEADER, 0, 0},
        {"tiff-huge-entry-count.tif", RIO_ERR_HEADER, RIO_ERR_HEADER, 0, 0},
        {"tiff-huge-strip-count.tif", RIO_ERR_HEADER, RIO_ERR_HEADER, 0, 0},
        {"tiff-strip-table-past-end.tif", RIO_ERR_HEADER, RIO_ERR_HEADER, 0, 0},
        {"tiff-strip-past-end.tif", 0, 0, RIO_ERR_EOF, 0},
        {"tiff-strip-too-short.tif", 0, 0, RIO_ERR_EOF, 1},
        {"tiff-name-past-end.tif", 0, 0, RIO_EOP, 2},
        {"tiff-resolution-past-end.tif", RIO_ERR_HEADER, RIO_ERR_HEADER, 0, 0},
        {"tiff-g4-truncated.tif", 0, 0, RIO_ERR_DATA, 0},
        {"tiff-tile-tables-differ.tif", RIO_ERR_HEADER, RIO_ERR_HEADER, 0, 0},
        {"tiff-strip-offsets-after-counts.tif", RIO_ERR_HEADER, RIO_ERR_HEADER, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes b = readDataFile(c.file);
        // Stops here if the data file could not be found or read; otherwise an empty input might
        // be mistaken for a malformed file with its expected error.
        ASSERT_FALSE(b.empty());
        TiffRead r = readTiff(b);
        EXPECT_EQ(r.openStatus, c.open);
        if (r.openStatus == 0) {
            EXPECT_EQ(r.endStatus, c.end);
            EXPECT_EQ(r.rows.size(), c.rows);
        }
        // The 0 forces a count, and the 1 then picks the first page, so files with a sound chain
        // must give the same open status as before.
        gPageAnswer[0] = 0;
        gPageAnswer[1] = 1;
        EXPECT_EQ(readTiff(b, pageAnswer).openStatus, c.count);
    }
}

} // namespace

namespace {

// A pipe cannot seek, while a TIFF reader has to follow offsets to the directory and to the tiles.
// The tiled layout makes this demanding, as one row of pixels is spread over the data of several
// tiles wherever the page is wider than one.
TEST_F(TiffTest, ReadsFromAPipe) {
    Rows rows = randomRows(300, 120, 6);
    Bytes b = writeTiff(RIO_FMT_TIFF_TILED, 300, rows).bytes;
    char name[] = "/tmp/zelrast_tiffpipeXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, b.data(), b.size()), ssize_t(b.size()));
    close(fd);
    FILE* p = popen((std::string("cat ") + name).c_str(), "r");
    ASSERT_NE(p, nullptr);
    Stream* s = rioOpenStream(p, "r");
    int st = 0;
    RCB* rcb = rioOpenRead(s, RIO_FMT_DETECT, &st, nullptr);
    ASSERT_NE(rcb, nullptr) << st;
    Rows got;
    while (const int32_t* row = rioReadRasterSline(rcb)) {
        got.push_back(rowOf(row));
        rioSwapRasterSlines(rcb);
    }
    EXPECT_EQ(got, rows);
    rioClose(rcb);
    rioCloseStream(s);
    pclose(p);
    // Removed last, because `cat` opens the file by name in its own process and may not have done
    // so any earlier than the reads above.
    unlink(name);
}

/* An output function that takes only the first `room` bytes. */
size_t gRoom = 0;
// Takes the arguments of fwrite but returns a byte count, and less than was asked for once the
// room is used up. With 1000 bytes of room, two writes of 600 store 600 and then 400, and later
// writes store nothing.
size_t shortWriter(const void* bytes, size_t size, size_t count, void* handle) {
    size_t n = size * count < gRoom ? size * count : gRoom;
    gRoom -= n;
    return fwrite(bytes, 1, n, static_cast<FILE*>(handle));
}

// A failed output must show at three places: as RIO_ERR_IO from a row write, as a nonzero status
// from rioClose and as 0 from rioCloseStream. Writing goes on after the first error, so the later
// calls must cope with a stream that has already failed.
TEST_F(TiffTest, AFailedWriteIsReported) {
    Rows rows = randomRows(2000, 400, 8);
    for (int code : {RIO_FMT_TIFF, RIO_FMT_TIFF_RAW, RIO_FMT_TIFF_TILED}) {
        SCOPED_TRACE(code);
        // Set anew for each code, because shortWriter counts it down to zero. An uncompressed row
        // of 2000 pixels is 250 bytes, so the raw page alone needs 100000.
        gRoom = 1000;
        FILE* f = tmpfile();
        Stream* s = rioOpenStream(f, "w");
        ASSERT_EQ(rioStreamSetWriter(s, shortWriter, f), 1);
        int st = 0;
        RCB* rcb = rioOpenWrite(s, 2000, 400, code, &st, nullptr);
        ASSERT_NE(rcb, nullptr);
        int first = 0;
        for (const Row& r : rows) {
            setRow(rcb, r);
            int w = rioWriteRasterSline(rcb);
            // Keeps the first error, as later rows may report something else.
            if (w && !first) first = w;
            rioSwapRasterSlines(rcb);
        }
        EXPECT_EQ(first, RIO_ERR_IO);
        EXPECT_NE(rioClose(rcb), 0);
        EXPECT_EQ(rioCloseStream(s), 0);
        fclose(f);
    }
}

} // namespace
