/*
 * ccitt_test.cpp - the G3 and G4 codec kernels: round trips against a flat-bitmap model, the
 * exact codes the coders choose, the decoders' statuses, and a corpus of corrupted streams.
 */
#include "ccitt.h"
#include "ccitt_bits.h"
#include "ccitt_fixture.h"
#include "ccitt_tables.h"

#include <gtest/gtest.h>

using namespace ccitt_test;

namespace {

/* Bits of a byte vector as a '0'/'1' string (for exact code checks). */
std::string bitString(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t b : bytes)
        for (int i = 7; i >= 0; --i)
            s += char('0' + ((b >> i) & 1));
    return s;
}

/* Bytes of a '0'/'1' string, zero-padded to whole bytes (spaces are ignored). */
std::vector<uint8_t> bytesOf(const std::string& bits) {
    std::vector<uint8_t> out;
    int n = 0;
    uint8_t cur = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') continue;
        cur = uint8_t(cur << 1 | (c - '0'));
        if (++n == 8) out.push_back(cur), n = 0, cur = 0;
    }
    if (n) out.push_back(uint8_t(cur << (8 - n)));
    return out;
}

/* Codes one row in isolation and returns its bits (without segment end). */
std::string codeRow(bool g4, int columns, std::vector<int32_t> runs, std::vector<int32_t> ref = {},
                    bool leadingEol = false) {
    CcittState st = freshState();
    MemoryOutput mo;
    RowBuffer row(columns), refRow(columns);
    runs.push_back(-1), runs.push_back(-1);
    std::copy(runs.begin(), runs.end(), row.row());
    ref.push_back(-1), ref.push_back(-1);
    std::copy(ref.begin(), ref.end(), refRow.row());
    if (g4)
        ccittEncodeG4(&st, &mo.out, columns, refRow.row(), row.row());
    else
        ccittEncodeG3(&st, &mo.out, columns, row.row(), leadingEol);
    const size_t whole = mo.bytes.size() + size_t(mo.out.cursor - mo.buffer);
    CcittWriter w;
    ccittWriterOpen(w, &st, &mo.out);
    ccittFlushPartial(w);
    return bitString(mo.finish()).substr(0, whole * 8 + 31 - st.freeBit);
}

} // namespace

/* Every run code of both colours decodes to its run through the generated tables. */
TEST(CcittTables, EveryCodeDecodesToItsRun) {
    const CcittRunCode* lists[2] = {kCcittWhiteCodes, kCcittBlackCodes};
    for (int colour = 0; colour < 2; ++colour)
        for (int i = 0; i < kCcittRunCodeCount; ++i) {
            const CcittRunCode& c = lists[colour][i];
            const uint64_t bits = uint64_t(c.code) << (64 - c.len);
            const CcittDecode* e = &kCcittDecode.first[colour][bits >> 56];
            int len = 0;
            if (e->value == CCITT_DEC_PREFIX) {
                len = 8;
                e = &kCcittDecode.pool[e->sub + ((bits << 8) >> (64 - e->width))];
            }
            SCOPED_TRACE(testing::Message() << "colour " << colour << " run " << c.run);
            EXPECT_EQ(e->value, c.run);
            EXPECT_EQ(len + e->len, c.len);
        }
}

/* Round trips of the kernels over pictures of awkward widths and contents, bit for bit, with
 * the input handed over in small pieces so that codes straddle refills. */
struct RoundTripCase {
    int columns;
    int rows;
    Kind kind;
};

class CcittRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(CcittRoundTrip, DecodesWhatWasCoded) {
    const RoundTripCase& c = GetParam();
    Picture p = makePicture(c.kind, c.columns, c.rows, uint32_t(c.columns * 31 + c.rows));
    for (bool g4 : {false, true})
        for (size_t chunk : {size_t(1) << 20, size_t(3)}) {
            SCOPED_TRACE(testing::Message() << (g4 ? "G4" : "G3") << " chunk " << chunk);
            std::vector<uint8_t> body = encodePicture(p, g4);
            EXPECT_EQ(body.size() % 4, 0u) << "segment ends on a 32-bit boundary";
            Decoded d = decodePicture(body, g4, c.columns, c.rows, chunk);
            EXPECT_EQ(d.status, RIO_EOP);
            EXPECT_EQ(d.warning, 0);
            ASSERT_EQ(d.picture.rows, c.rows);
            EXPECT_TRUE(d.picture.px == p.px);
        }
}

std::vector<RoundTripCase> roundTripCases() {
    std::vector<RoundTripCase> v;
    for (int w : {1, 2, 31, 32, 33, 65, 1728, 18724})
        for (Kind k : {Kind::White, Kind::Black, Kind::Noise, Kind::Sparse, Kind::Drawn,
                       Kind::Alternate, Kind::Stripes})
            v.push_back({w, w >= 1728 ? 12 : 9, k});
    v.push_back({5120, 3, Kind::Sparse});
    v.push_back({70000, 4, Kind::Drawn});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Pictures, CcittRoundTrip, testing::ValuesIn(roundTripCases()),
                         [](const testing::TestParamInfo<RoundTripCase>& i) {
                             return std::string(kindName(i.param.kind)) + "_" +
                                    std::to_string(i.param.columns);
                         });

/* The exact codes of the one-dimensional coder. */
TEST(CcittG3, CodesRowsExactly) {
    struct Case {
        const char* name;
        int columns;
        std::vector<int32_t> runs;
        bool leadingEol;
        const char* bits;
    } cases[] = {
        /* white 5120 = 2560 + 2560 + white 0, then the EOL padded to a byte boundary */
        {"white5120", 5120, {}, false, "000000011111 000000011111 00110101 0000 000000000001"},
        /* exactly 2560 white then 1 black: the 2560 code and white 0 */
        {"run2560", 2561, {2560, 2561}, false, "000000011111 00110101 010 00000 000000000001"},
        /* a row that starts black begins with white 0 and ends with the black code alone */
        {"startsBlack", 4, {0, 4}, false, "00110101 011 0 000000000001"},
        /* the image's first row begins with an unpadded EOL */
        {"leadingEol", 8, {}, true, "000000000001 10011 000 000000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string want;
        for (const char* p = c.bits; *p; ++p)
            if (*p != ' ') want += *p;
        EXPECT_EQ(codeRow(false, c.columns, c.runs, {}, c.leadingEol), want);
    }
}

/* Each row's EOL ends on a byte boundary; the RTC's five EOLs carry no fill; LSB-first
 * output holds the first code bit in bit 0. */
TEST(CcittG3, EolAlignmentRtcAndBitOrder) {
    Picture p = makePicture(Kind::Noise, 37, 5, 7);
    std::vector<uint8_t> body = encodePicture(p, false);
    std::string bits = bitString(body);
    /* EOL (12) + 5 EOL + fill to 32 bits: the last 60 code bits before the fill are the RTC */
    size_t rtc = bits.rfind(std::string(11, '0') + "1");
    ASSERT_NE(rtc, std::string::npos);
    std::string eol = std::string(11, '0') + "1";
    std::string six;
    for (int i = 0; i < 6; ++i)
        six += eol;
    size_t at = bits.find(six);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ((at + 12) % 8, 0u) << "the last row's EOL ends on a byte boundary";
    /* every row EOL ends on a byte boundary: find each EOL after the first */
    for (size_t pos = bits.find(eol, 12); pos != std::string::npos && pos < at;
         pos = bits.find(eol, pos + 1))
        EXPECT_EQ((pos + 12) % 8, 0u) << "EOL at bit " << pos;

    std::vector<uint8_t> lsb = encodePicture(p, false, true);
    ASSERT_EQ(lsb.size(), body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        uint8_t r = 0;
        for (int k = 0; k < 8; ++k)
            if (body[i] & (1 << k)) r |= uint8_t(0x80 >> k);
        ASSERT_EQ(lsb[i], r) << "byte " << i;
    }
    EXPECT_EQ(lsb[0] & 1, 0);       /* EOL begins with eleven 0 bits: bit 0 holds the first */
    EXPECT_EQ(lsb[1] & 0x08, 0x08); /* the EOL's 1 is code bit 12: byte 1, bit 3 */
}

/* What the G3 decoder makes of short hand-made streams: fill and odd groups around EOLs, rows
 * that end early, runs past the last column, rows without EOLs, zero-length runs after a
 * complete row and a stream cut off mid-code. */
TEST(CcittG3, DecodesEdgeStreams) {
    struct Case {
        const char* name;
        int columns;
        bool noEol;
        const char* bits;
        int status;      /* of the first row */
        const char* row; /* its runs */
        int warning;
        int next; /* status of a second read (0: not tried) */
    } cases[] = {
        {"plain", 8, false, "000000000001 0111 11 1011 000000000001 000000000001", 0, "(2,4)", 0,
         RIO_EOP},
        {"eolThenTwelveZeroFill", 8, false,
         "000000000001 0111 11 1011 00000000000000000001 000000000001", 0, "(2,4)", 0, RIO_EOP},
        {"oddEolGroupCountsAsEol", 8, false, "000000000001 0111 11 1011 000000001111 000000000001",
         0, "(2,4)", 0, RIO_EOP},
        /* an EOL after a black run before the last column: the rest is white */
        {"earlyEolAfterBlack", 100, false, "000000000001 0111 11 000000000001", 0, "(2,4)", 0,
         RIO_EOP},
        /* an EOL after a white run before the last column: the dangling start goes */
        {"earlyEolAfterWhite", 100, false, "000000000001 0111 11 1011 000000000001", 0, "(2,4)",
         RIO_ERR_DATA, RIO_EOP},
        {"pastColumns", 4, false, "000000000001 1000 011", RIO_ERR_COLUMNS, "", 0, 0},
        {"noEolRowsEndAtColumns", 8, true, "0111 11 1011 000000 10011", 0, "(2,4)", 0, 0},
        {"eolRightAfterLeadingEolIsAnEmptyRow", 8, false, "000000000001 000000000001 000000000001",
         0, "", 0, RIO_EOP},
        {"truncated", 8, false, "000000000001 01", RIO_ERR_EOF, "", 0, 0},
        {"extendedMakeupPastColumns", 8, false, "000000000001 00000001 1111", RIO_ERR_COLUMNS, "",
         0, 0},
        /* zero-length runs after a complete row change nothing */
        {"zeroRunsAfterRow", 4, false, "000000000001 0111 11 00110101 0000110111 000000000001", 0,
         "(2,4)", 0, RIO_EOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CcittState st = freshState();
        st.noEol = c.noEol;
        st.byteAligned = c.noEol;
        MemoryInput mi(bytesOf(c.bits));
        RowBuffer row(c.columns);
        int warning = 0;
        int s = ccittDecodeG3(&st, &mi.in, c.columns, row.row(), &warning);
        EXPECT_EQ(s, c.status);
        if (s == 0) {
            EXPECT_EQ(runsText(row.row()), c.row);
        }
        EXPECT_EQ(warning, c.warning);
        if (c.next) {
            EXPECT_EQ(ccittDecodeG3(&st, &mi.in, c.columns, row.row(), &warning), c.next);
        }
    }
}

/* No-EOL rows begin at byte boundaries: the second row starts after the first one's byte. */
TEST(CcittG3, NoEolRowsAreByteAligned) {
    CcittState st = freshState();
    st.noEol = st.byteAligned = 1;
    /* row 1 "0111 10 0111" pads to 16 bits; row 2: white 8 */
    MemoryInput mi(bytesOf("0111 11 1011 000000 10011 000"));
    RowBuffer row(8);
    int warning = 0;
    ASSERT_EQ(ccittDecodeG3(&st, &mi.in, 8, row.row(), &warning), 0);
    EXPECT_EQ(runsText(row.row()), "(2,4)");
    ASSERT_EQ(ccittDecodeG3(&st, &mi.in, 8, row.row(), &warning), 0);
    EXPECT_EQ(runsText(row.row()), "");
    EXPECT_EQ(ccittDecodeG3(&st, &mi.in, 8, row.row(), &warning), RIO_EOP);
}

/* The exact modes the two-dimensional coder chooses. */
TEST(CcittG4, ChoosesModesExactly) {
    struct Case {
        const char* name;
        int columns;
        std::vector<int32_t> row, ref;
        const char* bits;
    } cases[] = {
        {"allWhiteIsV0", 100, {}, {}, "1"},
        {"sameAsReference", 100, {10, 20, 30, 40}, {10, 20, 30, 40}, "1 1 1 1 1"},
        {"vr1vl1", 100, {11, 19}, {10, 20}, "011 010 1"},
        {"vr3vl3", 100, {13, 17}, {10, 20}, "0000011 0000010 1"},
        {"vr2vl2", 100, {12, 18}, {10, 20}, "000011 000010 1"},
        /* b2 left of a1: pass, then V0 finds nothing more and the row ends at the edge */
        {"pass", 100, {50, 60}, {10, 20}, "0001 001 00000011 0000100 1"},
        {"horizontalFirst", 100, {0, 4}, {}, "001 00110101 011 1"},
        {"blackToEdge", 8, {2, 8}, {}, "001 0111 0010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string want;
        for (const char* p = c.bits; *p; ++p)
            if (*p != ' ') want += *p;
        EXPECT_EQ(codeRow(true, c.columns, c.row, c.ref), want);
    }
}

/* Vertical modes are chosen by the distance alone, also on rows of 65536 columns and more. */
TEST(CcittG4, WideRowsUseVerticalModes) {
    EXPECT_EQ(codeRow(true, 70000, {66000, 69001}, {66001, 69000}), "010011"
                                                                    "1");
    Picture p = makePicture(Kind::Stripes, 70000, 3, 1);
    std::vector<uint8_t> body = encodePicture(p, true);
    Decoded d = decodePicture(body, true, 70000, 3);
    EXPECT_EQ(d.status, RIO_EOP);
    EXPECT_TRUE(d.picture.px == p.px);
}

/* The EOFB is followed by zero bits up to a multiple of 32 bits from the segment start. */
TEST(CcittG4, EofbPadsToWholeWords) {
    Picture p = makePicture(Kind::White, 100, 3, 1);
    std::vector<uint8_t> body = encodePicture(p, true);
    /* three V0 rows + two EOLs = 27 bits, then zeros to 32 */
    EXPECT_EQ(bitString(body), "111"
                               "000000000001"
                               "000000000001"
                               "00000");
}

/* What the G4 decoder makes of short hand-made streams. */
TEST(CcittG4, DecodesEdgeStreams) {
    struct Case {
        const char* name;
        int columns;
        std::vector<int32_t> ref;
        const char* bits;
        int status;
        const char* row;
    } cases[] = {
        {"v0White", 100, {}, "1 0000000", 0, ""},
        {"v0FollowsReference", 100, {10, 20}, "1 1 1", 0, "(10,20)"},
        {"blackToLastColumn", 8, {}, "001 0111 0010", 0, "(2,8)"},
        {"passEndsRowInBlack", 100, {10, 20}, "011 0001", 0, "(11,100)"},
        {"sevenZerosEndPage", 100, {}, "0000000 1", RIO_EOP, ""},
        {"extension", 100, {}, "0000001 111", RIO_ERR_EXTENSION, ""},
        {"invalidAfterPrefix", 100, {}, "0000001 110", RIO_ERR_DATA, ""},
        {"invalid011", 100, {}, "0000001 011", RIO_ERR_DATA, ""},
        /* a pass with nothing to pass on an all-white reference */
        {"passWithoutB1", 100, {}, "0001", RIO_ERR_DATA, ""},
        /* a horizontal pair that runs past the last column */
        {"horizontalPastEdge", 8, {}, "001 1011 0011", RIO_ERR_DATA, ""},
        /* VL from b1 = 0: a change left of column 0 */
        {"vlBeforeStart", 100, {0, 4}, "010", RIO_ERR_DATA, ""},
        /* VL3 from b1 = a0 + 1: a change behind a0 */
        {"vlBehindA0", 100, {10, 12}, "011 0000010", RIO_ERR_DATA, ""},
        {"truncatedMidRow", 100, {}, "001 0111 1", RIO_ERR_EOF, ""},
        {"eolInsideHorizontal", 100, {}, "001 000000000001", RIO_ERR_DATA, ""},
        {"vrPastEdgeEndsRow", 8, {}, "001 0111 0011 011", 0, "(2,7)"},
        /* where b1 lies after each code: VR3 passes the change after b1 ... */
        {"vrPassesTheNextChange", 100, {10, 12, 30, 40}, "0000011 1 1", 0, "(13,40)"},
        /* ... VL2 after a horizontal pair comes back to the change before b1 ... */
        {"vlReturnsToTheChangeBeforeB1",
         100,
         {10, 31, 32, 50},
         "001 0011000 010 000010 1 1 1 1",
         0,
         "(28,29)(30,31)(32,50)"},
        /* ... and past the reference's last change b1 is the edge in either colour */
        {"vlAfterTheLastChange",
         100,
         {10, 20},
         "1 1 0000010 000010 010 1",
         0,
         "(10,20)(97,98)(99,100)"},
        /* a row that repeats a reference ending black: its second V0 ends the row */
        {"v0UpToABlackEdge", 100, {10, 100}, "1 1 1", 0, "(10,100)"},
        /* V0 codes up to the row's room, the last one at the edge */
        {"v0OnEveryColumn",
         8,
         {0, 1, 2, 3, 4, 5, 6, 7},
         "1 1 1 1 1 1 1 1 1",
         0,
         "(0,1)(2,3)(4,5)(6,7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CcittState st = freshState();
        MemoryInput mi(bytesOf(c.bits));
        RowBuffer row(c.columns), ref(c.columns);
        std::vector<int32_t> r = c.ref;
        r.push_back(-1), r.push_back(-1);
        std::copy(r.begin(), r.end(), ref.row());
        int s = ccittDecodeG4(&st, &mi.in, c.columns, ref.row(), row.row());
        EXPECT_EQ(s, c.status);
        if (s == 0) {
            EXPECT_EQ(runsText(row.row()), c.row);
        }
    }
}

/* A stream that ends right after its last row, without EOFB or trailing bytes, still gives
 * every row, then the end of the page. */
TEST(CcittG4, LastRowNeedsNoTrailingBytes) {
    CcittState st = freshState();
    MemoryInput mi(bytesOf("1 1 1 1 1 1 1 1"));
    RowBuffer ref(100), row(100);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(ccittDecodeG4(&st, &mi.in, 100, ref.row(), row.row()), 0);
    EXPECT_EQ(ccittDecodeG4(&st, &mi.in, 100, ref.row(), row.row()), RIO_EOP);
}

/* Rows handed to the coders that break the run-list rules are repaired before coding, so
 * what is decoded equals the repaired row. */
TEST(CcittCoders, RepairRowsBeforeCoding) {
    struct Case {
        std::vector<int32_t> in;
        const char* repaired;
    } cases[] = {
        {{10, 20, 15, 30, 95, 120, 130, 140}, "(10,30)(95,100)"},
        {{10, 50, 20, 30}, "(10,50)"},
        {{-5, 3, 3, 3, 7, 9}, "(0,3)(7,9)"},
        {{5, 10, 10, 12}, "(5,12)"},
    };
    for (const Case& c : cases)
        for (bool g4 : {false, true}) {
            SCOPED_TRACE(c.repaired);
            RowBuffer row(100);
            std::vector<int32_t> v = c.in;
            v.push_back(-1), v.push_back(-1);
            std::copy(v.begin(), v.end(), row.row());
            CcittState st = freshState();
            MemoryOutput mo;
            RowBuffer ref(100);
            if (g4) {
                ccittEncodeG4(&st, &mo.out, 100, ref.row(), row.row());
                ccittEncodeG4Eofb(&st, &mo.out);
            } else {
                ccittEncodeG3(&st, &mo.out, 100, row.row(), 1);
                ccittEncodeG3Rtc(&st, &mo.out);
            }
            EXPECT_EQ(runsText(row.row()), c.repaired);
            Decoded d = decodePicture(mo.finish(), g4, 100, 1);
            ASSERT_EQ(d.picture.rows, 1);
            std::vector<uint8_t> px;
            ASSERT_TRUE(pixelsFromRuns(row.row(), 100, ccittRowCapacity(100), px));
            EXPECT_TRUE(d.picture.px == px);
        }
}

/* Seeded bit flips and truncations of real bodies: decoding ends with a status, never runs
 * outside the row, and every row it delivers is a valid run list of the width. */
TEST(CcittCorruptCorpus, EndsCleanlyOnDamagedStreams) {
    for (bool g4 : {true, false})
        for (int columns : {33, 1728}) {
            Picture p = makePicture(Kind::Drawn, columns, 40, uint32_t(columns));
            const std::vector<uint8_t> body = encodePicture(p, g4);
            std::mt19937 rng(uint32_t(columns) + (g4 ? 1000 : 0));
            for (int trial = 0; trial < 300; ++trial) {
                std::vector<uint8_t> bad = body;
                if (trial % 3 == 0) {
                    bad.resize(rng() % bad.size());
                } else {
                    for (int k = 1 + int(rng() % 4); k > 0; --k)
                        bad[rng() % bad.size()] ^= uint8_t(1 << (rng() % 8));
                }
                SCOPED_TRACE(testing::Message() << (g4 ? "G4" : "G3") << " trial " << trial);
                Decoded d = decodePicture(bad, g4, columns, 100000, 1 + rng() % 16);
                EXPECT_TRUE(d.valid);
                EXPECT_TRUE(d.status < 0) << d.status;
            }
        }
}

/* A further segment (a strip, a tile) starts on a byte boundary with an empty accumulator and
 * codes its first row against an all-white row, so that it decodes on its own; the restarts
 * set the states up for that. */
TEST(CcittSegments, RestartStartsAFreshSegment) {
    Picture p = makePicture(Kind::Drawn, 77, 10, 8);
    CcittState wst = freshState();
    MemoryOutput first, second;
    RowBuffer a(77), b(77), white(77);
    RowBuffer* cur = &a;
    RowBuffer* prev = &b;
    for (int y = 0; y < 10; ++y) {
        if (y == 5) {
            ccittEncodeG4Eofb(&wst, &first.out);
            ccittRestartWrite(&wst);
            EXPECT_EQ(wst.freeBit, 31);
            EXPECT_EQ(wst.whiteReference, 1);
        }
        runsFromPixels(p.row(y), 77, cur->row());
        const int32_t* ref = wst.whiteReference ? white.row() : prev->row();
        wst.whiteReference = 0;
        ccittEncodeG4(&wst, y < 5 ? &first.out : &second.out, 77, ref, cur->row());
        std::swap(cur, prev);
    }
    ccittEncodeG4Eofb(&wst, &second.out);
    Picture tail = p;
    tail.rows = 5;
    tail.px.erase(tail.px.begin(), tail.px.begin() + 5 * 77);
    Decoded d = decodePicture(second.finish(), true, 77, 5);
    EXPECT_EQ(d.status, RIO_EOP);
    EXPECT_TRUE(d.picture.px == tail.px);

    CcittState rst = freshState();
    rst.bitBuffer = ~uint64_t(0);
    rst.bitCount = 40;
    rst.eolCount = 1;
    ccittRestartRead(&rst);
    EXPECT_EQ(rst.bitCount, 0);
    EXPECT_EQ(rst.bitBuffer, 0u);
    EXPECT_EQ(rst.eolCount, 0);
    EXPECT_EQ(rst.whiteReference, 1);
}
