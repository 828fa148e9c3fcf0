/*
 * cals_test.cpp - CALS Type I files: the header records written and read, the header info
 * carried from a reader to a writer, and headers that are odd or damaged.
 */
#include "format_fixture.h"

namespace format_test {

namespace {

std::string padded(const std::string& s) {
    return s + std::string(128 - s.size(), ' ');
}

/* A CALS file of the given eleven record values (record 12 to 16 blank) and a G4 body of
 * rows white rows. */
Bytes calsFile(const std::vector<std::string>& records, int rows) {
    Bytes b;
    for (int i = 0; i < 16; ++i) {
        std::string r = padded(i < int(records.size()) ? records[size_t(i)] : "");
        b.insert(b.end(), r.begin(), r.end());
    }
    Written w = writeRows(RIO_FMT_CALS, 16, std::vector<Runs>(size_t(rows)));
    b.insert(b.end(), w.bytes.begin() + 2048, w.bytes.end());
    return b;
}

std::vector<std::string> plainRecords() {
    return {"srcdocid: A-1",          "dstdocid: NONE", "txtfilid: NONE", "figid: 7",
            "srcgph: NONE",           "doccls: NONE",   "rtype: 1",       "rorient: 000,270",
            "rpelcnt: 000016,000003", "rdensty: 0300",  "notes: scanned"};
}

} // namespace

using Cals = FormatTest;

/* The documented example: 1700 x 2200 at 200 dpi with no texts and no header info. */
TEST_F(Cals, HeaderRecordsOfAPlainPicture) {
    Written w = writeRows(RIO_FMT_CALS, 1700, std::vector<Runs>(2200), -1,
                          [](RCB* rcb) { rioSetXResolution(rcb, 200); });
    EXPECT_EQ(w.warning, RIO_ERR_HEADER) << "line progression 0 becomes 270";
    ASSERT_GT(w.bytes.size(), 2048u);
    const char* want[16] = {"srcdocid: NONE",
                            "dstdocid: NONE",
                            "txtfilid: NONE",
                            "figid: NONE",
                            "srcgph: NONE",
                            "doccls: NONE",
                            "rtype: 1",
                            "rorient: 000,270",
                            "rpelcnt: 001700,002200",
                            "rdensty: 0200",
                            "notes: NONE",
                            "",
                            "",
                            "",
                            "",
                            ""};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(text(w.bytes, size_t(i) * 128, 128), padded(want[i]));
    /* the G4 rows begin at 2048: 2200 all-white rows are 2200 V0 codes */
    EXPECT_EQ(w.bytes[2048], 0xFF);
}

/* Texts set on the RCB are written into their records; what the reader keeps in the header
 * info makes a writer reproduce records 1 to 6 and 11 exactly, trailing blanks included. */
TEST_F(Cals, TextsAndHeaderInfoTravel) {
    Written w = writeRows(RIO_FMT_CALS, 64, std::vector<Runs>(2), -1, [](RCB* rcb) {
        rioSetSrcdocid(rcb, "drawing 42");
        rioSetFigid(rcb, "  fig  ");
        rioSetNotes(rcb, std::string(200, 'n').c_str());
        rioSetXResolution(rcb, 400);
        rioSetCalsLineProgression(rcb, 270);
    });
    EXPECT_EQ(w.warning, 0);
    EXPECT_EQ(text(w.bytes, 0, 128), padded("srcdocid: drawing 42"));
    EXPECT_EQ(text(w.bytes, 3 * 128, 128), padded("figid:   fig  "));
    EXPECT_EQ(text(w.bytes, 10 * 128, 128), padded("notes: " + std::string(121, 'n')));

    Read r = readRows(w.bytes, RIO_FMT_DETECT);
    ASSERT_EQ(r.openStatus, 0);
    EXPECT_EQ(r.format, RIO_FMT_CALS);
    EXPECT_EQ(std::string(r.snapshot.srcdocid), "drawing 42" + std::string(108, ' '));
    EXPECT_EQ(r.snapshot.calsLineProgression, 270);
    EXPECT_DOUBLE_EQ(r.xdpi, 400);
    EXPECT_DOUBLE_EQ(r.ydpi, 400);
    ASSERT_EQ(text(r.headerInfo, 0, 5), std::string("Cals\0", 5));

    Bytes info = r.headerInfo;
    Written again = writeRows(RIO_FMT_CALS, 64, std::vector<Runs>(2), -1, [&](RCB* rcb) {
        rioSetHeaderInfo(rcb, reinterpret_cast<char*>(info.data()));
        rioSetHeaderInfoSize(rcb, int64_t(info.size()));
        rioSetSrcdocid(rcb, "ignored: the header info wins");
        rioSetXResolution(rcb, 400);
        rioSetCalsLineProgression(rcb, 270);
    });
    for (int rec : {0, 1, 2, 3, 4, 5, 10})
        EXPECT_EQ(text(again.bytes, size_t(rec) * 128, 128), text(w.bytes, size_t(rec) * 128, 128))
            << "record " << rec + 1;
}

/* Odd or damaged headers: warnings where the picture can still be read, statuses where it
 * cannot, and never a read beyond a record. */
TEST_F(Cals, OddAndDamagedHeaders) {
    struct Case {
        const char* name;
        int record; /* 1-based record replaced */
        const char* value;
        int openStatus;
        int warning;
    } cases[] = {
        {"plain", 0, "", 0, 0},
        {"orientation", 8, "rorient: 090,180", 0, RIO_ERR_HEADER},
        {"unreadableOrientation", 8, "rorient: x", 0, 0},
        {"columnsNotWholeBytes", 9, "rpelcnt: 000017,000003", 0, RIO_ERR_COLUMNS},
        {"zeroColumns", 9, "rpelcnt: 000000,000003", RIO_ERR_COLUMNS, 0},
        {"negativeRows", 9, "rpelcnt: 000016,-00003", RIO_ERR_ROWS, 0},
        {"unreadableSize", 9, "rpelcnt: abc", RIO_ERR_HEADER, 0},
        {"oddDensity", 10, "rdensty: 0250", 0, RIO_ERR_HEADER},
        {"unreadableDensity", 10, "rdensty: ", RIO_ERR_HEADER, 0},
        {"rasterType2", 7, "rtype: 2", RIO_ERR_FORMAT, 0},
        {"noColon", 1, "srcdocid", 0, 0},
        {"colonAtTheEnd", 2, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> recs = plainRecords();
        if (c.record) recs[size_t(c.record - 1)] = c.value;
        if (std::string(c.name) == "colonAtTheEnd") { // 127 spaces, then the colon
            recs[1].assign(127, ' ');
            recs[1].push_back(':');
        }
        Read r = readRows(calsFile(recs, 3), RIO_FMT_DETECT);
        EXPECT_EQ(r.openStatus, c.openStatus);
        EXPECT_EQ(r.warning, c.warning);
        if (!c.openStatus) {
            EXPECT_EQ(r.rows.size(), 3u);
            EXPECT_EQ(r.endStatus, RIO_EOP);
        }
    }
    Bytes cut = calsFile(plainRecords(), 3);
    cut.resize(1000);
    EXPECT_EQ(readRows(cut, RIO_FMT_CALS).openStatus, RIO_ERR_IO);
}

/* Sizes the records cannot hold are refused at the first row; a density beyond four digits is
 * written as 9999 with a warning, so every record stays 128 characters. */
TEST_F(Cals, SizesBeyondTheRecords) {
    Written wide = writeRows(RIO_FMT_CALS, 1000000, {{}});
    EXPECT_EQ(wide.writeStatus, RIO_ERR_COLUMNS);
    Written dense = writeRows(RIO_FMT_CALS, 16, {{}}, -1, [](RCB* rcb) {
        rioSetXResolution(rcb, 25000);
        rioSetCalsLineProgression(rcb, 90);
    });
    EXPECT_EQ(dense.warning, RIO_ERR_HEADER);
    EXPECT_EQ(text(dense.bytes, 9 * 128, 128), padded("rdensty: 9999"));
    EXPECT_EQ(text(dense.bytes, 7 * 128, 128), padded("rorient: 000,090"));
}

} // namespace format_test
