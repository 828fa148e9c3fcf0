/*
 * own_format_test.cpp - the own raster format (run records, G3, G4) and CALS through the rio
 * interface: round trips, the header and record bytes, damaged files, memory exhaustion.
 */
#include "format_fixture.h"

namespace format_test {
using namespace ccitt_test;

namespace {

struct FormatCase {
    int format;
    int columns;
    Kind kind;
};

class FormatRoundTrip : public FormatTest, public testing::WithParamInterface<FormatCase> {};

/* Pixels of the runs of every row, as one picture. */
Picture pictureOf(const std::vector<Runs>& rows, int columns) {
    Picture p;
    p.columns = columns;
    std::vector<uint8_t> px;
    for (Runs r : rows) {
        r.push_back(-1), r.push_back(-1);
        pixelsFromRuns(r.data(), columns, int(r.size()), px);
        p.px.insert(p.px.end(), px.begin(), px.end());
        p.rows++;
    }
    return p;
}

} // namespace

/* Written, detected and read back bit for bit; the read ends with the end of the picture and
 * unequal resolutions come back unchanged. */
TEST_P(FormatRoundTrip, ReadsBackWhatWasWritten) {
    const FormatCase& c = GetParam();
    Picture p = makePicture(c.kind, c.columns, 11, uint32_t(c.columns * 7 + c.format));
    Written w = writeRows(c.format, c.columns, runsOf(p), -1, [](RCB* rcb) {
        rioSetXResolution(rcb, 300);
        rioSetYResolution(rcb, 150.5);
        rioSetCalsLineProgression(rcb, 270);
    });
    ASSERT_EQ(w.openStatus, 0);
    EXPECT_EQ(w.writeStatus, 0);
    EXPECT_EQ(w.closeStatus, 0);
    EXPECT_EQ(w.warning, 0);
    EXPECT_EQ(w.streamOk, 1);
    Read r = readRows(w.bytes, RIO_FMT_DETECT);
    ASSERT_EQ(r.openStatus, 0);
    EXPECT_EQ(r.format, c.format);
    EXPECT_EQ(r.columns, c.columns);
    EXPECT_EQ(r.announced, p.rows);
    EXPECT_EQ(r.endStatus, RIO_EOP);
    /* CALS columns are expected in whole bytes */
    EXPECT_EQ(r.warning, c.format == RIO_FMT_CALS && c.columns % 8 ? RIO_ERR_COLUMNS : 0);
    EXPECT_TRUE(r.validRows);
    EXPECT_TRUE(pictureOf(r.rows, c.columns).px == p.px);
    EXPECT_DOUBLE_EQ(r.xdpi, 300);
    EXPECT_DOUBLE_EQ(r.ydpi, c.format == RIO_FMT_CALS ? 300 : 150.5);
}

static std::vector<FormatCase> formatCases() {
    std::vector<FormatCase> v;
    for (int f : {RIO_FMT_RNL, RIO_FMT_G3, RIO_FMT_G4, RIO_FMT_CALS})
        for (int w : {1, 31, 32, 33, 65, 1728})
            for (Kind k : {Kind::White, Kind::Black, Kind::Noise, Kind::Drawn})
                v.push_back({f, w, k});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Pictures, FormatRoundTrip, testing::ValuesIn(formatCases()),
                         [](const testing::TestParamInfo<FormatCase>& i) {
                             return "format" + std::to_string(i.param.format) + "_" +
                                    kindName(i.param.kind) + "_" + std::to_string(i.param.columns);
                         });

using OwnFormat = FormatTest;

/* The header: tag, version, constants, length, resolutions (y at 18, x at 22, resolution 0
 * written as 200), size, header byte and the codec flags of each flavour. */
TEST_F(OwnFormat, HeaderBytes) {
    struct Case {
        int format;
        uint8_t version;
        uint8_t flags[5]; /* bytes 50 to 54 */
    } cases[] = {
        {RIO_FMT_RNL, 0, {0, 0, 0, 0, 0}},
        {RIO_FMT_G3, 1, {0, 1, 0, 1, 1}},
        {RIO_FMT_G4, 2, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Written w = writeRows(c.format, 100, {{10, 20}}, -1, [](RCB* rcb) {
            rioSetXResolution(rcb, 300);
            rioSetHeaderByte(rcb, 0x17E);
        });
        ASSERT_GE(w.bytes.size(), 128u);
        const Bytes& h = w.bytes;
        EXPECT_EQ(text(h, 0, 4), "ZEL ");
        EXPECT_EQ(h[4], c.version);
        EXPECT_EQ(h[5], 1);
        EXPECT_EQ(h[6], 3);
        EXPECT_EQ(h[7], 2);
        EXPECT_EQ(rioGetBE32(&h[10]), 128u);
        EXPECT_EQ(rioGetBE32(&h[18]), 2000u) << "y resolution 0 becomes 200";
        EXPECT_EQ(rioGetBE32(&h[22]), 3000u) << "x resolution at 22";
        EXPECT_EQ(rioGetBE32(&h[26]), 1u);
        EXPECT_EQ(rioGetBE32(&h[30]), 100u);
        EXPECT_EQ(h[41], 0x7E);
        EXPECT_TRUE(std::equal(c.flags, c.flags + 5, h.begin() + 50));
        EXPECT_TRUE(std::all_of(h.begin() + 55, h.begin() + 128, [](uint8_t b) { return !b; }));
    }
}

/* Run records: the record bytes of the documented three-row example, padding of announced
 * rows, and the refusal of a row beyond the announced count. */
TEST_F(OwnFormat, RunRecordBytes) {
    Written w = writeRows(RIO_FMT_RNL, 100, {{10, 20}, {}, {90, 100}});
    ASSERT_EQ(w.bytes.size(), 128u + 16);
    EXPECT_EQ(Bytes(w.bytes.begin() + 128, w.bytes.end()),
              (Bytes{0x00, 0x13, 0x00, 0x0A, 0x00, 0x63, 0x80, 0x00, 0x00, 0x63, 0x80, 0x00, 0x80,
                     0x63, 0x80, 0x0A}));

    Written padded = writeRows(RIO_FMT_RNL, 100, {{10, 20}, {}, {90, 100}}, 5);
    ASSERT_EQ(padded.bytes.size(), 128u + 6 * 4);
    Bytes tail(padded.bytes.end() - 8, padded.bytes.end());
    EXPECT_EQ(tail, (Bytes{0x00, 0x63, 0x80, 0x00, 0x80, 0x63, 0x80, 0x00}));
    Read r = readRows(padded.bytes, RIO_FMT_RNL);
    EXPECT_EQ(r.rows.size(), 5u);
    EXPECT_EQ(r.endStatus, RIO_EOP);

    Written extra = writeRows(RIO_FMT_RNL, 100, {{1, 2}, {1, 2}, {1, 2}}, 2);
    EXPECT_EQ(extra.warning, RIO_ERR_ROWS);
    EXPECT_EQ(readRows(extra.bytes, RIO_FMT_RNL).rows.size(), 2u);
}

/* Damaged or foreign headers and run records. */
TEST_F(OwnFormat, DamagedFiles) {
    Bytes g3 = writeRows(RIO_FMT_G3, 100, {{10, 20}}).bytes;
    EXPECT_EQ(readRows(g3, RIO_FMT_RNL).openStatus, RIO_ERR_HEADER) << "version 1 as format 3";
    EXPECT_EQ(readRows(g3, RIO_FMT_DETECT).format, RIO_FMT_G3);

    struct Case {
        const char* name;
        int at;
        std::vector<uint8_t> bytes;
        int openStatus;
        int warning;
    } cases[] = {
        {"foreignTag", 0, {'N', 'S', 'C', ' '}, 0, RIO_ERR_HEADER},
        {"byte7", 7, {9}, RIO_ERR_HEADER, 0},
        {"byte6", 6, {7}, 0, RIO_ERR_HEADER},
        {"headerLengthBeyond64K", 10, {0x00, 0x10, 0x00, 0x00}, RIO_ERR_HEADER, 0},
        {"headerLengthPastEnd", 10, {0x00, 0x00, 0x40, 0x00}, RIO_ERR_IO, 0},
    };
    Bytes g4 = writeRows(RIO_FMT_G4, 100, {{10, 20}}).bytes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = g4;
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + c.at);
        Read r = readRows(b, RIO_FMT_G4);
        EXPECT_EQ(r.openStatus, c.openStatus);
        EXPECT_EQ(r.warning, c.warning);
    }

    /* a longer header: bytes 90 up to its length are header info, the rows follow it */
    Bytes longer = g4;
    rioPutBE32(&longer[10], 140);
    Bytes info(12, 0xAB);
    longer.insert(longer.begin() + 128, info.begin(), info.end());
    Read r = readRows(longer, RIO_FMT_DETECT);
    EXPECT_EQ(r.headerInfo.size(), 50u);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0], (Runs{10, 20}));
}

/* Run records a crafted file may hold: a run past the last column (clipped, warning
 * RIO_ERR_COLUMNS) and a row of far more records than the row has room for (read, dropped,
 * warning RIO_ERR_DATA), never stored outside the row. */
TEST_F(OwnFormat, HostileRunRecords) {
    Bytes head = writeRows(RIO_FMT_RNL, 10, {}, 1).bytes;
    head.resize(128);
    Bytes past = head;
    for (uint8_t v : {0x00, 0x0C, 0x80, 0x04, 0x80, 0x09, 0x80, 0x00})
        past.push_back(v);
    Read r = readRows(past, RIO_FMT_RNL);
    EXPECT_EQ(r.warning, RIO_ERR_COLUMNS);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0], (Runs{9, 10}));

    Bytes many = head;
    for (int k = 0; k < 5000; ++k)
        for (int v : {0x00, k % 10, 0x00, 0x01})
            many.push_back(uint8_t(v));
    for (uint8_t v : {0x80, 0x09, 0x80, 0x00})
        many.push_back(v);
    r = readRows(many, RIO_FMT_RNL);
    EXPECT_EQ(r.warning, RIO_ERR_DATA);
    EXPECT_TRUE(r.validRows);
    EXPECT_EQ(r.rows.size(), 1u);
}

/* Format 3 keeps columns in 15 bits: wider pictures are refused at the open. */
TEST_F(OwnFormat, RunRecordsRefuseWidePictures) {
    Written w = writeRows(RIO_FMT_RNL, 40000, {{1, 2}});
    EXPECT_EQ(w.openStatus, RIO_ERR_COLUMNS);
    EXPECT_EQ(writeRows(RIO_FMT_RNL, 32767, {{32000, 32767}}).openStatus, 0);
}

/* Truncated and bit-flipped G3 and G4 files end with a status, never crash, and leave no
 * block behind (the fixture checks). */
TEST_F(OwnFormat, DamagedBodiesEndCleanly) {
    Picture p = makePicture(Kind::Drawn, 200, 30, 5);
    for (int format : {RIO_FMT_G3, RIO_FMT_G4, RIO_FMT_CALS}) {
        Bytes good = writeRows(format, 200, runsOf(p)).bytes;
        const size_t body = format == RIO_FMT_CALS ? 2048 : 128;
        std::mt19937 rng{uint32_t(format)};
        for (int trial = 0; trial < 40; ++trial) {
            SCOPED_TRACE(testing::Message() << "format " << format << " trial " << trial);
            Bytes bad = good;
            if (trial % 2)
                bad.resize(body + rng() % (bad.size() - body));
            else
                bad[body + rng() % (bad.size() - body)] ^= uint8_t(1 << (rng() % 8));
            Read r = readRows(bad, format);
            EXPECT_EQ(r.openStatus, 0);
            EXPECT_TRUE(r.validRows);
            if (r.rows.size() < 30u) {
                EXPECT_NE(r.endStatus, 0);
            }
        }
    }
}

/* Every allocation of an open, a write and a read may fail: the result is RIO_ERR_MEMORY
 * (or a failed open), never a crash or a leak. */
TEST_F(OwnFormat, MemoryExhaustion) {
    Picture p = makePicture(Kind::Drawn, 64, 4, 9);
    for (int format : {RIO_FMT_RNL, RIO_FMT_G3, RIO_FMT_G4, RIO_FMT_CALS}) {
        Bytes good = writeRows(format, 64, runsOf(p)).bytes;
        for (long n = 1; n < 12; ++n) {
            SCOPED_TRACE(testing::Message() << "format " << format << " failing allocation " << n);
            heapFailAfter(n);
            Written w = writeRows(format, 64, runsOf(p));
            heapFailAfter(0);
            if (w.openStatus) {
                EXPECT_EQ(w.openStatus, RIO_ERR_MEMORY);
            }
            heapFailAfter(n);
            Read r = readRows(good, format);
            heapFailAfter(0);
            if (r.openStatus) {
                EXPECT_EQ(r.openStatus, RIO_ERR_MEMORY);
            }
        }
    }
}

/* G4 written least significant bit first on request: the header says so and the picture
 * reads back; without a write codec state the request is refused. */
TEST_F(OwnFormat, LsbFirstG4) {
    Picture p = makePicture(Kind::Drawn, 300, 20, 4);
    int lsbStatus = -100;
    Written w = writeRows(RIO_FMT_G4, 300, runsOf(p), -1,
                          [&](RCB* rcb) { lsbStatus = rioSetLsbFirst(rcb); });
    EXPECT_EQ(lsbStatus, 0);
    ASSERT_GT(w.bytes.size(), 128u);
    EXPECT_EQ(w.bytes[54], 1);
    Written msb = writeRows(RIO_FMT_G4, 300, runsOf(p));
    ASSERT_EQ(msb.bytes.size(), w.bytes.size());
    for (size_t i = 128; i < w.bytes.size(); ++i) {
        uint8_t r = 0;
        for (int k = 0; k < 8; ++k)
            if (msb.bytes[i] & (1 << k)) r |= uint8_t(0x80 >> k);
        ASSERT_EQ(w.bytes[i], r) << "byte " << i;
    }
    Read r = readRows(w.bytes, RIO_FMT_DETECT);
    EXPECT_EQ(r.endStatus, RIO_EOP);
    EXPECT_TRUE(pictureOf(r.rows, 300).px == p.px);

    RCB* rcb = rioAllocRCB();
    EXPECT_EQ(rioSetLsbFirst(rcb), RIO_ERR_MODE);
    EXPECT_EQ(rioSetLsbFirst(nullptr), RIO_ERR_RCB);
    rioFreeRCB(rcb);
}

/* Coded rows report nothing themselves when the output fails: the Stream's ok flag carries
 * the failure to rioCloseStream. */
TEST_F(OwnFormat, FailedOutputReachesTheStream) {
    Picture p = makePicture(Kind::Noise, 2000, 40, 2);
    for (int format : {RIO_FMT_G3, RIO_FMT_G4, RIO_FMT_CALS}) {
        SCOPED_TRACE(format);
        FILE* f = tmpfile();
        Stream* s = rioOpenStream(f, "w");
        rioStreamSetWriter(
            s, [](const void*, size_t, size_t, void*) -> size_t { return 0; }, nullptr);
        int status = 0;
        RCB* rcb = rioOpenWrite(s, p.columns, p.rows, format, &status, nullptr);
        ASSERT_NE(rcb, nullptr);
        rioSetCalsLineProgression(rcb, 270);
        rioSetXResolution(rcb, 300);
        for (const Runs& r : runsOf(p)) {
            int32_t* row = rioGetRasterSline(rcb);
            std::copy(r.begin(), r.end(), row);
            row[r.size()] = row[r.size() + 1] = -1;
            rioWriteRasterSline(rcb);
            rioSwapRasterSlines(rcb);
        }
        rioClose(rcb);
        EXPECT_EQ(rioCloseStream(s), 0);
        fclose(f);
    }
}

} // namespace format_test
