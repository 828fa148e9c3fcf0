/*
 * plot_test.cpp - the write-only plot and print formats: their bytes for the documented
 * examples, and every format decoded again by a small reader of its own here (raster
 * transfers of RTL and PCL, HP-GL/2 polyline encoding, the byte framings of the others) into
 * the rows of seeded random pictures.  The readers know only the formats, not the writers.
 */
#include "rio_testutil.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace std::string_literals;

namespace {

using PlotTest = RioTest;

std::string textOf(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

/* Sets or removes an environment variable for one scope, restoring what was there. */
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

constexpr const char* kUnset = nullptr;

/* ---- flat bitmaps ---- */

using Packed = std::vector<uint8_t>; /* one row, pixel x in bit 7 - x % 8 of byte x / 8 */

/* The row's pixels packed into the given number of bytes, cut at the byte count. */
Packed packRow(const Row& r, size_t bytes) {
    Packed p(bytes, 0);
    for (size_t i = 0; i + 1 < r.size(); i += 2)
        for (int32_t x = r[i]; x < r[i + 1]; ++x)
            if (size_t(x / 8) < bytes) p[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return p;
}

/* The runs of pixels [0, columns) of a packed row. */
Row runsOf(const Packed& p, int columns) {
    Row r;
    bool black = false;
    for (int x = 0; x < columns; ++x) {
        bool on = size_t(x / 8) < p.size() && (p[size_t(x / 8)] >> (7 - x % 8)) & 1;
        if (on != black) r.push_back(x);
        black = on;
    }
    if (black) r.push_back(columns);
    return r;
}

/* The rows clipped to [0, columns). */
Rows clipped(const Rows& rows, int columns) {
    Rows out;
    for (const Row& r : rows)
        out.push_back(runsOf(packRow(r, size_t(columns + 7) / 8), columns));
    return out;
}

/* ---- readers of the formats ---- */

struct Decoded {
    bool ok = true;
    std::string error;
    int columns = -1;
    std::vector<Packed> rows;
    void fail(const std::string& why) {
        if (ok) error = why;
        ok = false;
    }
};

uint32_t le16(const Bytes& b, size_t at) {
    return at + 1 < b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 : 0;
}
uint32_t be16(const Bytes& b, size_t at) {
    return at + 1 < b.size() ? uint32_t(b[at]) << 8 | uint32_t(b[at + 1]) : 0;
}
bool at(const Bytes& b, size_t pos, const std::string& s) {
    if (pos + s.size() > b.size()) return false;
    for (size_t k = 0; k < s.size(); ++k)
        if (b[pos + k] != uint8_t(s[k])) return false;
    return true;
}

/* PCL and RTL: walks the escape sequences.  ESC %0B enters HP-GL/2, whose text runs to the
 * next ESC; ESC %1A (or -1B) returns.  Parameterised sequences are ESC, a character from ! to
 * /, an optional group character, then value and parameter pairs, a lower-case parameter
 * continuing and an upper-case one ending the sequence.  Rows are the data of ESC *b#W in the
 * compression ESC *b#M chose (0 raw, 1 pairs of count - 1 and byte, which end at the row's
 * last black byte), padded to the width that ESC *r#S set. */
Decoded readPcl(const Bytes& b) {
    Decoded d;
    int compression = 0;
    size_t i = 0;
    while (i < b.size()) {
        if (b[i] != 0x1B) {
            ++i; /* text between sequences is not part of the raster */
            continue;
        }
        if (i + 1 >= b.size()) return d.fail("ESC at the end"), d;
        uint8_t c = b[i + 1];
        if (c < '!' || c > '/') {
            i += 2;
            continue;
        }
        i += 2;
        uint8_t group = 0;
        if (i < b.size() && b[i] >= 0x60 && b[i] <= 0x7E) group = b[i++];
        for (;;) {
            long value = 0, sign = 1;
            bool digits = false;
            if (i < b.size() && (b[i] == '-' || b[i] == '+')) sign = b[i++] == '-' ? -1 : 1;
            while (i < b.size() && b[i] >= '0' && b[i] <= '9') {
                value = value * 10 + (b[i++] - '0');
                digits = true;
            }
            if (i >= b.size()) return d.fail("sequence cut short"), d;
            uint8_t p = b[i++];
            bool last = p >= 0x40 && p <= 0x5E;
            if (!last && !(p >= 0x60 && p <= 0x7E)) return d.fail("bad parameter"), d;
            uint8_t op = uint8_t(last ? p : p - 0x20);
            value *= sign;
            if (c == '%' && op == 'B') {
                while (i < b.size() && b[i] != 0x1B) /* HP-GL/2 text */
                    ++i;
            } else if (c == '*' && group == 'r' && op == 'S') {
                d.columns = int(value);
            } else if (c == '*' && group == 'b' && op == 'M') {
                compression = int(value);
            } else if (c == '*' && group == 'b' && op == 'W') {
                if (!digits || i + size_t(value) > b.size()) return d.fail("short transfer"), d;
                size_t bytes = size_t(d.columns + 7) / 8;
                Packed row;
                if (compression == 0) {
                    row.assign(b.begin() + long(i), b.begin() + long(i) + value);
                } else if (compression == 1) {
                    if (value % 2) return d.fail("odd pair data"), d;
                    for (long k = 0; k < value; k += 2)
                        row.insert(row.end(), size_t(b[i + size_t(k)]) + 1, b[i + size_t(k) + 1]);
                    /* a run-length row ends with its last black byte */
                    if (!row.empty() && row.back() == 0) return d.fail("white sent at the end"), d;
                } else {
                    return d.fail("unknown compression"), d;
                }
                if (row.size() > bytes) return d.fail("row longer than the width"), d;
                row.resize(bytes, 0);
                d.rows.push_back(row);
                i += size_t(value);
            }
            if (last) break;
        }
    }
    return d;
}

/* HP-GL/2: the SC instruction gives the user ranges (rows, columns); PE draws.  In PE, '7'
 * selects seven-bit numbers (63..94 a digit with more to come, 95..126 the last), '<' lifts
 * the pen for the next point, '=' makes it absolute; numbers come in x, y pairs, relative
 * otherwise.  Every pen-down stroke must stay in one row (x) and becomes the run it covers. */
Decoded readHpgl2(const Bytes& b, int rows) {
    Decoded d;
    std::string s = textOf(b);
    size_t sc = s.find("SC0,");
    size_t pe = s.find("PE");
    if (sc == std::string::npos || pe == std::string::npos) return d.fail("no SC or PE"), d;
    long r = 0, c = 0;
    if (sscanf(s.c_str() + sc, "SC0,%ld,0,%ld;", &r, &c) != 2) return d.fail("bad SC"), d;
    d.columns = int(c);
    std::vector<std::vector<int>> px(size_t(rows), std::vector<int>(size_t(c > 0 ? c : 0), 0));
    bool sevenBit = false, penUp = false, absolute = false;
    long x = 0, y = 0;
    std::vector<long> pair;
    size_t i = pe + 2;
    for (; i < s.size() && s[i] != ';'; ++i) {
        unsigned char ch = uint8_t(s[i]);
        if (ch == '7') {
            sevenBit = true;
        } else if (ch == '<') {
            penUp = true;
        } else if (ch == '=') {
            absolute = true;
        } else if (ch >= 63 && ch <= 126 && sevenBit) {
            uint64_t u = 0;
            int shift = 0;
            for (; i < s.size(); ++i, shift += 5) {
                unsigned char k = uint8_t(s[i]);
                if (k < 63 || k > 126) return d.fail("number cut short"), d;
                bool lastDigit = k >= 95;
                u |= uint64_t(k - (lastDigit ? 95 : 63)) << shift;
                if (lastDigit) break;
            }
            pair.push_back(u & 1 ? -long(u >> 1) : long(u >> 1));
            if (pair.size() < 2) continue;
            long nx = absolute ? pair[0] : x + pair[0], ny = absolute ? pair[1] : y + pair[1];
            if (!penUp) {
                if (nx != x || nx < 0 || nx >= rows) return d.fail("stroke leaves its row"), d;
                long lo = std::min(y, ny), hi = std::max(y, ny);
                if (lo < 0 || hi > c) return d.fail("stroke outside the columns"), d;
                for (long k = lo; k < hi; ++k)
                    px[size_t(nx)][size_t(k)] = 1;
            }
            x = nx;
            y = ny;
            pair.clear();
            penUp = absolute = false;
        } else {
            return d.fail("unexpected character in PE"), d;
        }
    }
    if (i >= s.size() || !pair.empty()) d.fail("PE not closed");
    for (auto& row : px) {
        Packed p(size_t(c + 7) / 8, 0);
        for (size_t k = 0; k < row.size(); ++k)
            if (row[k]) p[k / 8] |= uint8_t(0x80 >> (k % 8));
        d.rows.push_back(p);
    }
    return d;
}

/* JDL Express: ESC CR P, ESC z M 1; rows ESC g I 1, 16-bit count, data, CR ESC v; ESC 19 R. */
Decoded readJdl(const Bytes& b) {
    Decoded d;
    if (!at(b, 0, "\x1b\rP\x1bzM\x01")) return d.fail("header"), d;
    size_t i = 7;
    while (at(b, i, "\x1bgI\x01")) {
        size_t n = le16(b, i + 4);
        if (!at(b, i + 6 + n, "\r\x1bv")) return d.fail("row framing"), d;
        d.rows.emplace_back(b.begin() + long(i + 6), b.begin() + long(i + 6 + n));
        i += 9 + n;
    }
    if (!at(b, i, "\x1b\x19R") || i + 3 != b.size()) d.fail("trailer");
    return d;
}

/* CCRF: three text lines, then fixed bytes with the words per row at 12 and the plot length
 * at 16 (16 bits, high byte first); records (count, 4-byte word) fill each row; trailer. */
Decoded readCcrf(const Bytes& b, int rows) {
    Decoded d;
    const std::string job = "&&&&CALCOMP DEVICE CONTROL\nCCRF()\n^^^^END OF FILE\n";
    if (!at(b, 0, job)) return d.fail("job lines"), d;
    size_t h = job.size();
    if (!at(b, h, "\x02\x00\x06\x08\x00\x0A\x01\x00\x08\x20\x00\x04"s) ||
        !at(b, h + 14, "\x00\x01"s))
        return d.fail("fixed bytes"), d;
    size_t words = be16(b, h + 12), i = h + 19;
    for (int r = 0; r < rows; ++r) {
        Packed p;
        while (p.size() < 4 * words) {
            if (i + 5 > b.size() || b[i] == 0 || b[i] > 127) return d.fail("record"), d;
            for (int k = 0; k < b[i]; ++k)
                p.insert(p.end(), b.begin() + long(i + 1), b.begin() + long(i + 5));
            i += 5;
        }
        if (p.size() != 4 * words) return d.fail("record crosses the row end"), d;
        d.rows.push_back(p);
    }
    if (!at(b, i, "\x00\x02\x00\x03\x00\x00"s) || i + 6 != b.size()) d.fail("trailer");
    return d;
}

/* VBF: 16-bit big-endian records; a data record whose first word is its length - 2 is a row
 * of that many bytes. */
Decoded readVbf(const Bytes& b) {
    Decoded d;
    if (!at(b, 0, "\x18\x01\x00\x00\x18\x02\x00\x00\x18\x02\x00\x06\x82\x00"s))
        return d.fail("header"), d;
    size_t line = be16(b, 16), i = 18;
    while (be16(b, i) == 0x1802 && be16(b, i + 2) == line + 2 && be16(b, i + 4) == line) {
        if (i + 6 + line > b.size()) return d.fail("short row"), d;
        d.rows.emplace_back(b.begin() + long(i + 6), b.begin() + long(i + 6 + line));
        i += 6 + line;
    }
    if (!at(b, i, "\x18\x02\x00\x02\xFF\xFF\x18\x03\x00\x00"s) || i + 10 != b.size())
        d.fail("trailer");
    return d;
}

/* Raster Graphics RLE: 76-byte header with columns and rows at 24 and 28; rows of
 * columns / 8 + 1 bytes in items: 0x81..0xFE repeat the next byte 1 - (signed) times, 0..0x7F
 * copy that many + 1 bytes; no item crosses a row. */
Decoded readRgRle(const Bytes& b) {
    Decoded d;
    if (b.size() < 76 || !at(b, 0, "PG;XR") || !at(b, 6, ";IN;ZN\x01\x01")) return d.fail("hdr"), d;
    uint32_t columns = le16(b, 24) | le16(b, 26) << 16, rows = le16(b, 28) | le16(b, 30) << 16;
    d.columns = int(columns);
    size_t bytes = columns / 8 + 1, i = 76;
    for (uint32_t r = 0; r < rows; ++r) {
        Packed p;
        while (p.size() < bytes) {
            if (i >= b.size()) return d.fail("data ends"), d;
            int8_t k = int8_t(b[i]);
            if (k == -128 || k == -1) return d.fail("reserved item byte"), d;
            if (k < 0) {
                if (i + 1 >= b.size()) return d.fail("repeat cut"), d;
                p.insert(p.end(), size_t(1 - k), b[i + 1]);
                i += 2;
            } else {
                if (i + 1 + size_t(k) + 1 > b.size()) return d.fail("literal cut"), d;
                p.insert(p.end(), b.begin() + long(i + 1), b.begin() + long(i + 2 + k));
                i += 2 + size_t(k);
            }
        }
        if (p.size() != bytes) return d.fail("item crosses the row end"), d;
        d.rows.push_back(p);
    }
    if (i != b.size()) d.fail("bytes after the last row");
    return d;
}

/* JDL4000E: width in pixels after ESC *H and rows after ESC *I (16 bits, low byte first);
 * after ESC *Q each row is pairs (n - 1, byte) of width / 8 bytes; ESC *Z ends. */
Decoded readJdl4000e(const Bytes& b) {
    Decoded d;
    std::string s = textOf(b);
    size_t h = s.find("\x1b*H"), r = s.find("\x1b*I"), q = s.find("\x1b*Q");
    if (h == std::string::npos || r == std::string::npos || q == std::string::npos)
        return d.fail("header"), d;
    size_t bytes = le16(b, h + 3) / 8, rows = le16(b, r + 3), i = q + 3;
    for (size_t k = 0; k < rows; ++k) {
        Packed p;
        while (p.size() < bytes) {
            if (i + 2 > b.size()) return d.fail("data ends"), d;
            p.insert(p.end(), size_t(b[i]) + 1, b[i + 1]);
            i += 2;
        }
        if (p.size() != bytes) return d.fail("pair crosses the row end"), d;
        d.rows.push_back(p);
    }
    if (!at(b, i, "\x1b*Z") || i + 3 != b.size()) d.fail("trailer");
    return d;
}

/* ---- byte-exact outputs ---- */

constexpr long kAnywhere = -1000000000L;
constexpr long kWhole = -2;

struct Piece {
    long offset; /* >= 0 from the start, < 0 from the end, kAnywhere: contained */
    std::string bytes;
};

struct ExactCase {
    const char* name;
    int format;
    int columns;
    Rows rows;
    int announced; /* -1: rows.size() */
    double xdpi, ydpi;
    const char* vbf; /* ZEL_VBF, kUnset for none */
    std::vector<Piece> expect;
    long size = -1; /* the whole output's size; -1 unchecked, kWhole: the one piece is all */
    int openStatus = RIO_OK;
};

std::string rtlHeader(const std::string& plotSize, const std::string& raster) {
    return "\x1b"
           "E\x1b%0BBP5,1;" +
           plotSize + "PUPA0,0;\x1b%1A\x1b&a1N" + raster + "\x1bv0a0b0c1I\x1b*b1M\x1b*r1A";
}
const std::string kRtlTrailer = "\x1b*rC\x1b%0BPG;\x1b"
                                "E";

std::string psPrologue(int rows, int columns, int x, int y) {
    return "%!PS-Adobe-2.0\n%%Creator: ZEL Pixwright Box\n%%EndComments\n%% " +
           std::to_string(rows) + " " + std::to_string(columns) + " rows x cols\n%% " +
           std::to_string(x) + " " + std::to_string(y) + " x y\n%% 0 0 xe ye\n" +
           "0.24 0.24 scale\n/y " + std::to_string(rows) + " def\n" +
           "/n { stroke newpath /y y 1 sub def 0 y moveto } def\n" +
           "/l { 0 rmoveto 0 rlineto } def\n75.000000 75.000000 translate\n" +
           "newpath 0 y moveto\n";
}

const std::string kCcrfJob = "&&&&CALCOMP DEVICE CONTROL\nCCRF()\n^^^^END OF FILE\n"
                             "\x02\x00\x06\x08\x00\x0A\x01\x00\x08\x20\x00\x04"s;
const long kCcrfLengthAt = long(kCcrfJob.size()) + 4;

std::string vbfHeader(const std::string& dpi, const std::string& line) {
    return "\x18\x01\x00\x00\x18\x02\x00\x00\x18\x02\x00\x06\x82\x00"s + dpi + line;
}
const std::string kVbfTrailer = "\x18\x02\x00\x02\xFF\xFF\x18\x03\x00\x00"s;

std::string rgrleHeader(char xr, uint32_t columns, uint32_t rows) {
    std::string h = "PG;XR"s + xr + ";IN;ZN\x01\x01" + std::string(10, '\0');
    for (uint32_t v : {columns, rows})
        for (int k = 0; k < 4; ++k)
            h += char(v >> (8 * k));
    return h + std::string(44, '\0');
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// clang-format off
std::vector<ExactCase> exactCases() {
    const std::string black212(212, '\xFF');
    const std::string esc = "\x1b";
    Row stripes; /* every other byte black: a literal stretch of 131 bytes */
    for (int k = 0; k < 65; ++k) stripes.insert(stripes.end(), {16 * k, 16 * k + 8});
    return {
        /* RTL and NovaJET */
        {"RtlWholeFile", RIO_FMT_RTL, 16, {{}, {3, 12}}, -1, 300, 300, kUnset,
         {{0, rtlHeader("PS51,50;", "\x1b*r16S\x1b*t300R") + "\x1b*b0W" +
              "\x1b*b4W\x00\x1f\x00\xf0"s + kRtlTrailer}}, kWhole},
        {"RtlLongBlackGroupSplitsAt255", RIO_FMT_RTL, 2048, {{0, 2048}}, -1, 300, 300, kUnset,
         {{-long(kRtlTrailer.size()) - 9, "\x1b*b4W\xfe\xff\x00\xff"s}}},
        {"RtlMixedBytesStandAloneTrailingWhiteDropped", RIO_FMT_RTL, 64,
         {{1, 2, 9, 10, 16, 32, 40, 41}}, -1, 300, 300, kUnset,
         {{kAnywhere, "\x1b*b10W\x00\x40\x00\x40\x01\xff\x00\x00\x00\x80\x1b*rC"s}}},
        {"RtlTallPlotSize", RIO_FMT_RTL, 2400, {{}}, 3300, 300, 300, kUnset,
         {{kAnywhere, "BP5,1;PS11172,8124;PUPA"}}},
        {"RtlWidePlotSize", RIO_FMT_RTL, 3300, {{}}, 2400, 300, 300, kUnset,
         {{kAnywhere, "BP5,1;PS11173,11172;PUPA"}}},
        {"RtlResolutionRounded", RIO_FMT_RTL, 100, {{}}, -1, 299.6, 300, kUnset,
         {{kAnywhere, "\x1b*r100S\x1b*t300R"}}},
        {"RtlZeroResolutionPlotsAt200", RIO_FMT_RTL, 201, {{}}, 101, 0, 0, kUnset,
         {{kAnywhere, "PS1017,1016;"}, {kAnywhere, "\x1b*t0R"}}},
        {"NovajetWholeFile", RIO_FMT_NOVAJET, 9, {{0, 9}, {}}, -1, 200, 200, kUnset,
         {{0, esc + "E\x1b*r9S\x1b*t200R\x1b*b1M\x1b*b4W\x00\xff\x00\x80"s + "\x1b*b0W" + esc +
              "E"}}, kWhole},
        /* PostScript */
        {"PsWholeFile", RIO_FMT_PS, 30, {{0, 10, 20, 25}, {}}, -1, 400, 400, kUnset,
         {{0, psPrologue(2, 30, 400, 400) + "10 -1 l 5 10 l n\nn\nstroke showpage\n"}}, kWhole},
        {"PsRunsClippedToTheColumns", RIO_FMT_PS, 30, {{-4, 2, 28, 40}}, -1, 300, 300, kUnset,
         {{kAnywhere, "\n2 -1 l 2 26 l n\nstroke showpage\n"}}},
        /* JDL Express */
        {"JdlWholeFile", RIO_FMT_JDL, 1700, {{0, 1700}}, -1, 300, 300, kUnset,
         {{0, "\x1b\rP\x1bzM\x01\x1bgI\x01\xd5\x00"s + black212 + "\xf0\r\x1bv\x1b\x19R"}},
         kWhole},
        {"JdlTooWideRefused", RIO_FMT_JDL, 524281, {}, -1, 300, 300, kUnset, {}, -1,
         RIO_ERR_COLUMNS},
        /* CCRF */
        {"CcrfWholeFile", RIO_FMT_CCRF, 2560, {{}}, -1, 300, 300, kUnset,
         {{0, kCcrfJob + "\x00\x50\x00\x01\x00\x01\x00"s + "\x50\x00\x00\x00\x00"s +
              "\x00\x02\x00\x03\x00\x00"s}}, kWhole},
        {"CcrfWhiteRowOf300Words", RIO_FMT_CCRF, 9600, {{}}, -1, 300, 300, kUnset,
         {{-21, "\x7f\0\0\0\0\x7f\0\0\0\0\x2e\0\0\0\0\x00\x02\x00\x03\x00\x00"s}}},
        {"CcrfWordsRepeatOnlyWhenEqual", RIO_FMT_CCRF, 96, {{32, 64}}, -1, 300, 300, kUnset,
         {{-21, "\x01\0\0\0\0\x01\xff\xff\xff\xff\x01\0\0\0\0\x00\x02\x00\x03\x00\x00"s}}},
        {"CcrfPlotLength11Inches", RIO_FMT_CCRF, 32, {{}}, 3300, 300, 300, kUnset,
         {{kCcrfLengthAt, "\x00\x0b\x00"s}}},
        {"CcrfPlotLength12Inches", RIO_FMT_CCRF, 32, {{}}, 3301, 300, 300, kUnset,
         {{kCcrfLengthAt, "\x00\x0c\x00"s}}},
        {"CcrfZeroResolutionAt200", RIO_FMT_CCRF, 32, {{}}, 3300, 300, 0, kUnset,
         {{kCcrfLengthAt, "\x00\x11\x00"s}}},
        {"CcrfTooWideRefused", RIO_FMT_CCRF, 65535 * 32 + 1, {}, -1, 300, 300, kUnset, {}, -1,
         RIO_ERR_COLUMNS},
        /* PCL */
        {"PclWholeFile", RIO_FMT_PCL, 1700, {{0, 1700}}, -1, 200, 300.9, kUnset,
         {{0, esc + "E\x1b&l0E\x1b*p60Y\x1b*t300R\x1b*b0M\x1b*r1T\x1b*r1700S\x1b*r0A\x1b*b213W" +
              black212 + "\xf0\x1b*rB" + esc + "E"}}, kWhole},
        {"PclWhiteBytesAreSent", RIO_FMT_PCL, 20, {{}}, -1, 300, 300, kUnset,
         {{-14, "\x1b*b3W\x00\x00\x00\x1b*rB"s}}},
        /* VBF */
        {"VbfDefaultLineWholeFile", RIO_FMT_VBF, 2000, {{0, 2000}}, -1, 300, 300, kUnset,
         {{0, vbfHeader("\x01\x2c", "\x06\xe0") + "\x18\x02\x06\xe2\x06\xe0"s +
              std::string(250, '\xff') + std::string(1510, '\0') + kVbfTrailer}}, kWhole},
        {"VbfModelCutsTheRow", RIO_FMT_VBF, 3000, {{0, 3000}}, -1, 300, 300, "V8810A",
         {{16, "\x01\x08\x18\x02\x01\x0a\x01\x08"s + std::string(264, '\xff') + kVbfTrailer}}},
        {"VbfMeanResolution", RIO_FMT_VBF, 8, {{}}, -1, 300, 400, "V8944HR",
         {{14, "\x01\x5e\x08\x68"s}}},
        {"VbfLowerCaseModelRefused", RIO_FMT_VBF, 8, {{}}, -1, 300, 300, "v8810a", {}, -1,
         RIO_ERR_NOT_IMPLEMENTED},
        {"VbfUnknownModelRefused", RIO_FMT_VBF, 8, {{}}, -1, 300, 300, "V9999", {}, -1,
         RIO_ERR_NOT_IMPLEMENTED},
        {"VbfEmptyModelRefused", RIO_FMT_VBF, 8, {{}}, -1, 300, 300, "", {}, -1,
         RIO_ERR_NOT_IMPLEMENTED},
        /* Raster Graphics RLE */
        {"RgRleWholeFile", RIO_FMT_RGRLE, 1000, {{}}, -1, 300, 300, kUnset,
         {{0, rgrleHeader('0', 1000, 1) + "\x83\x00"s}}, kWhole},
        {"RgRleHighResolutionHeader", RIO_FMT_RGRLE, 1001, {{}}, -1, 400, 300, kUnset,
         {{0, rgrleHeader('1', 1001, 1) + "\x83\x00"s}}, kWhole},
        {"RgRleMultipleOf8GetsAByteMore", RIO_FMT_RGRLE, 1008, {{}}, -1, 300, 300, kUnset,
         {{76, "\x82\x00"s}}, 78},
        {"RgRleTwoEqualBytesStayLiteral", RIO_FMT_RGRLE, 24, {{16, 24}}, -1, 300, 300, kUnset,
         {{76, "\x03\x00\x00\xff\x00"s}}, 81},
        {"RgRleRepeatsOf128", RIO_FMT_RGRLE, 2048, {{0, 2048}}, -1, 300, 300, kUnset,
         {{76, "\x81\xff\x81\xff\x00\x00"s}}, 82},
        {"RgRleLiteralSplitAt128", RIO_FMT_RGRLE, 1040, {stripes}, -1, 300, 300, kUnset,
         {{76, "\x7f"s + repeat("\xff\x00"s, 64) + "\x02\xff\x00\x00"s}}, 76 + 133},
        /* JDL4000E */
        {"Jdl4000eWholeFile", RIO_FMT_JDL4000E, 1700, {{}}, 3300, 300, 300, kUnset,
         {{0, "\x1b*@\x1b/@JDRL:\x1b*H\xa8\x06\x1b*I\xe4\x0c\x1b/A0,0,83,110:\x1b*E\x01\x1b*Q"
              "\xd4\x00\x1b*Z"s}}, kWhole},
        {"Jdl4000eWhiteRowOf300Bytes", RIO_FMT_JDL4000E, 2400, {{}}, -1, 300, 300, kUnset,
         {{-7, "\xff\x00\x2b\x00\x1b*Z"s}}},
        {"Jdl4000eZeroResolutionAt200", RIO_FMT_JDL4000E, 1700, {{}}, 3300, 0, 0, kUnset,
         {{kAnywhere, "\x1b/A0,0,85,165:"}}},
        {"Jdl4000eTooWideRefused", RIO_FMT_JDL4000E, 65529, {}, -1, 300, 300, kUnset, {}, -1,
         RIO_ERR_COLUMNS},
        {"Jdl4000eTooManyRowsRefused", RIO_FMT_JDL4000E, 8, {}, 65536, 300, 300, kUnset, {}, -1,
         RIO_ERR_ROWS},
        /* HP-GL/2 */
        {"Hpgl2WholeFile", RIO_FMT_HPGL2, 40, {{10, 20, 30, 35}, {}, {5, 8}}, -1, 300, 300, kUnset,
         {{0, "\x1b%-1BBPINPS132,132NP2IP0,0,132,132;SC0,40,0,40;PW0.09SP1PE7<=__"
              "<_s_s<_s_i<c\\`_e;PUSP0PG;"}}, kWhole},
        {"Hpgl2TallPlot", RIO_FMT_HPGL2, 2400, {{}}, 3300, 300, 300, kUnset,
         {{kAnywhere, "PS11172,8124NP2IP0,0,11172,8124;SC0,3300,0,2400;PW0.09SP1"}}},
        {"Hpgl2WidePlot", RIO_FMT_HPGL2, 3300, {{}}, 2400, 300, 300, kUnset,
         {{kAnywhere, "PS11172,11172NP2IP0,0,11172,11172;SC0,3300,0,3300;"}}},
        {"Hpgl2PenAt200", RIO_FMT_HPGL2, 8, {{}}, -1, 200, 200, kUnset,
         {{kAnywhere, "PW0.13SP1"}}},
        {"Hpgl2PenAt400", RIO_FMT_HPGL2, 8, {{}}, -1, 400, 400, kUnset,
         {{kAnywhere, "PW0.07SP1"}}},
        {"Hpgl2WhiteRowsMoveOnce", RIO_FMT_HPGL2, 8, {{}, {}, {1, 2}}, -1, 300, 300, kUnset,
         {{kAnywhere, "PE7<=__<ca_a;PU"}}},
        {"Hpgl2ZeroResolutionAt200", RIO_FMT_HPGL2, 201, {{}}, 101, 0, 0, kUnset,
         {{kAnywhere, "PS1016,1016NP2IP0,0,1016,1016;SC0,201,0,201;PW0.13"}}},
    };
}
// clang-format on

void PrintTo(const ExactCase& c, std::ostream* os) {
    *os << c.name;
}

class PlotExact : public RioTest, public testing::WithParamInterface<ExactCase> {};

TEST_P(PlotExact, WritesTheDocumentedBytes) {
    const ExactCase& c = GetParam();
    ScopedEnv env("ZEL_VBF", c.vbf);
    WriteResult w = writePicture(c.format, c.columns, c.rows, c.announced, c.xdpi, c.ydpi);
    ASSERT_EQ(w.openStatus, c.openStatus);
    if (c.openStatus != RIO_OK) {
        EXPECT_TRUE(w.bytes.empty());
        return;
    }
    EXPECT_EQ(w.firstWriteError, 0);
    EXPECT_EQ(w.closeStatus, 0);
    std::string out = textOf(w.bytes);
    for (const Piece& p : c.expect) {
        if (p.offset == kAnywhere) {
            EXPECT_NE(out.find(p.bytes), std::string::npos) << testing::PrintToString(p.bytes);
            continue;
        }
        long from = p.offset >= 0 ? p.offset : long(out.size()) + p.offset;
        ASSERT_GE(from, 0);
        EXPECT_EQ(out.substr(size_t(from), p.bytes.size()), p.bytes);
    }
    if (c.size >= 0) {
        EXPECT_EQ(long(out.size()), c.size);
    } else if (c.size == kWhole) {
        EXPECT_EQ(out, c.expect.at(0).bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Documented, PlotExact, testing::ValuesIn(exactCases()),
                         [](const testing::TestParamInfo<ExactCase>& i) { return i.param.name; });

/* ---- decoded by the readers ---- */

struct ReaderCase {
    const char* name;
    int format;
    const char* vbf;
    std::function<Decoded(const Bytes&, int columns, int rows)> read;
    int maxPixels; /* the format's row is cut there (VBF), 0 for none */
};

std::vector<ReaderCase> readerCases() {
    return {
        {"Rtl", RIO_FMT_RTL, kUnset, [](const Bytes& b, int, int) { return readPcl(b); }, 0},
        {"Novajet", RIO_FMT_NOVAJET, kUnset, [](const Bytes& b, int, int) { return readPcl(b); },
         0},
        {"Pcl", RIO_FMT_PCL, kUnset, [](const Bytes& b, int, int) { return readPcl(b); }, 0},
        {"Hpgl2", RIO_FMT_HPGL2, kUnset,
         [](const Bytes& b, int, int rows) { return readHpgl2(b, rows); }, 0},
        {"Jdl", RIO_FMT_JDL, kUnset, [](const Bytes& b, int, int) { return readJdl(b); }, 0},
        {"Ccrf", RIO_FMT_CCRF, kUnset,
         [](const Bytes& b, int, int rows) { return readCcrf(b, rows); }, 0},
        {"VbfDefault", RIO_FMT_VBF, kUnset, [](const Bytes& b, int, int) { return readVbf(b); },
         1760 * 8},
        {"VbfNarrowModel", RIO_FMT_VBF, "V8810A",
         [](const Bytes& b, int, int) { return readVbf(b); }, 264 * 8},
        {"RgRle", RIO_FMT_RGRLE, kUnset, [](const Bytes& b, int, int) { return readRgRle(b); }, 0},
        {"Jdl4000e", RIO_FMT_JDL4000E, kUnset,
         [](const Bytes& b, int, int) { return readJdl4000e(b); }, 0},
    };
}

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class PlotReader : public RioTest, public testing::WithParamInterface<ReaderCase> {};

/* Random pictures of awkward widths, all-white and all-black rows among them. */
TEST_P(PlotReader, DecodesToThePicture) {
    const ReaderCase& c = GetParam();
    ScopedEnv env("ZEL_VBF", c.vbf);
    for (int columns : {1, 7, 8, 9, 31, 32, 33, 65, 1000, 2049, 2500}) {
        SCOPED_TRACE(columns);
        Rows rows = randomRows(columns, 23, unsigned(columns) * 7 + unsigned(c.format));
        rows.push_back({0, columns});
        rows.push_back({});
        WriteResult w = writePicture(c.format, columns, rows, -1, 300, 300);
        ASSERT_EQ(w.openStatus, 0);
        ASSERT_EQ(w.closeStatus, 0);
        Decoded d = c.read(w.bytes, columns, int(rows.size()));
        ASSERT_TRUE(d.ok) << d.error;
        ASSERT_EQ(d.rows.size(), rows.size());
        int visible = c.maxPixels && c.maxPixels < columns ? c.maxPixels : columns;
        Rows got;
        for (const Packed& p : d.rows) {
            got.push_back(runsOf(p, visible));
            /* nothing black beyond the picture's (or plotter's) width */
            EXPECT_EQ(runsOf(p, int(p.size() * 8)), got.back());
        }
        EXPECT_EQ(got, clipped(rows, visible));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PlotReader, testing::ValuesIn(readerCases()),
                         [](const testing::TestParamInfo<ReaderCase>& i) { return i.param.name; });

/* ---- behaviour every plot format shares ---- */

constexpr int kPlotFormats[] = {RIO_FMT_RTL,      RIO_FMT_PS,   RIO_FMT_JDL,     RIO_FMT_CCRF,
                                RIO_FMT_PCL,      RIO_FMT_VBF,  RIO_FMT_NOVAJET, RIO_FMT_RGRLE,
                                RIO_FMT_JDL4000E, RIO_FMT_HPGL2};

TEST_F(PlotTest, ReadingIsRefusedWithNotImplemented) {
    Bytes file = {'Z', 'E', 'L', ' ', 0, 1, 2, 3, 4, 5, 6, 7};
    for (int f : kPlotFormats) {
        SCOPED_TRACE(f);
        EXPECT_EQ(readPicture(file, f).openStatus, RIO_ERR_NOT_IMPLEMENTED);
    }
}

/* A converter has both directions: the output side must not take itself for a reader. */
TEST_F(PlotTest, ConvertingGivesTheSameBytesAsWriting) {
    Rows rows = randomRows(77, 12, 5);
    WriteResult own = writePicture(RIO_FMT_RNL, 77, rows, -1, 300, 300);
    ASSERT_EQ(own.closeStatus, 0);
    for (int f : kPlotFormats) {
        SCOPED_TRACE(f);
        WriteResult direct = writePicture(f, 77, rows, -1, 300, 300);
        FILE* in = fileWith(own.bytes);
        FILE* out = tmpfile();
        Stream* si = rioOpenStream(in, "r");
        Stream* so = rioOpenStream(out, "w");
        int st = -99;
        RCB* rcb = rioOpenConvert(si, RIO_FMT_RNL, so, f, &st);
        ASSERT_EQ(st, 0);
        while (rioReadRasterSline(rcb)) {
            EXPECT_EQ(rioWriteRasterSline(rcb), 0);
            rioSwapRasterSlines(rcb);
        }
        EXPECT_EQ(rioGetError(rcb), RIO_EOP);
        EXPECT_EQ(rioClose(rcb), 0);
        rioCloseStream(si);
        EXPECT_EQ(rioCloseStream(so), 1);
        EXPECT_EQ(fileBytes(out), direct.bytes);
        fclose(in);
        fclose(out);
    }
}

TEST_F(PlotTest, ZeroSizedPicturesCloseCleanly) {
    for (int f : kPlotFormats) {
        SCOPED_TRACE(f);
        /* no columns: refused at open, as by every writer */
        EXPECT_EQ(writePicture(f, 0, {}, -1, 300, 300).openStatus, RIO_ERR_COLUMNS);
        WriteResult none = writePicture(f, 1, {}, -1, 300, 300);
        EXPECT_EQ(none.openStatus, 0);
        EXPECT_EQ(none.closeStatus, 0);
        EXPECT_FALSE(none.bytes.empty()); /* header and trailer, also without rows */
        WriteResult one = writePicture(f, 1, {{}}, -1, 300, 300);
        EXPECT_EQ(one.closeStatus, 0);
    }
}

/* Opens a writer of columns x rows in the format, lets body write its rows and closes it;
 * returns the close's status (the open's when it failed). */
int writeWith(int format, int columns, int rows, const std::function<void(RCB*)>& body) {
    FILE* out = tmpfile();
    Stream* s = rioOpenStream(out, "w");
    int st = 0;
    RCB* rcb = rioOpenWrite(s, columns, rows, format, &st, nullptr);
    if (rcb) {
        body(rcb);
        st = rioClose(rcb);
    }
    rioCloseStream(s);
    fclose(out);
    return st;
}

/* Runs outside the row, reversed, or a row without its end marker: the writers stay inside
 * the row buffer and the picture's columns. */
TEST_F(PlotTest, HostileRowsStayInsideThePicture) {
    for (int f : kPlotFormats) {
        SCOPED_TRACE(f);
        EXPECT_EQ(writeWith(f, 20, 3,
                            [](RCB* rcb) {
                                setRow(rcb, {-50, 3, 9, 5, 18, 1000000, INT32_MAX, INT32_MAX});
                                EXPECT_EQ(rioWriteRasterSline(rcb), 0);
                                setRow(rcb, {INT32_MIN, INT32_MIN});
                                EXPECT_EQ(rioWriteRasterSline(rcb), 0);
                                /* every pair the buffer holds, no end marker */
                                int32_t* row = rioGetRasterSline(rcb);
                                for (int i = 0; i < 2 * 10; i += 2) {
                                    row[i] = 2;
                                    row[i + 1] = 4;
                                }
                                EXPECT_EQ(rioWriteRasterSline(rcb), 0);
                            }),
                  0);
    }
}

/* Columns raised after the open, before the first row: rows stay within the buffers made at
 * the open. */
TEST_F(PlotTest, ColumnsRaisedAfterTheOpenStayInsideTheBuffers) {
    for (int f : kPlotFormats) {
        SCOPED_TRACE(f);
        EXPECT_EQ(writeWith(f, 16, 2,
                            [](RCB* rcb) {
                                rioSetColumns(rcb, 60000);
                                for (int i = 0; i < 2; ++i) {
                                    setRow(rcb, {0, 60000});
                                    EXPECT_EQ(rioWriteRasterSline(rcb), 0);
                                }
                            }),
                  0);
    }
}

/* A destination that takes nothing: once the Stream's buffer is full every format records
 * RIO_ERR_IO, and the Stream reports the loss at its close. */
TEST_F(PlotTest, AFailingOutputIsReported) {
    Rows rows = randomRows(3000, 150, 9);
    for (int f : kPlotFormats) {
        SCOPED_TRACE(f);
        FILE* out = tmpfile();
        Stream* s = rioOpenStream(out, "w");
        rioStreamSetWriter(
            s, [](const void*, size_t, size_t, void*) -> size_t { return 0; }, nullptr);
        int st = 0;
        RCB* rcb = rioOpenWrite(s, 3000, int(rows.size()), f, &st, nullptr);
        ASSERT_NE(rcb, nullptr);
        for (const Row& r : rows) {
            setRow(rcb, r);
            rioWriteRasterSline(rcb);
        }
        EXPECT_EQ(rioGetError(rcb), RIO_ERR_IO);
        rioClose(rcb);
        EXPECT_EQ(rioCloseStream(s), 0);
        fclose(out);
    }
}

/* Every allocation failing in turn: a clean -3 (or a Stream that could not open), never a
 * leak, and a full file once nothing fails. */
TEST_F(PlotTest, MemoryFailuresLeaveNothingBehind) {
    Rows rows = randomRows(100, 4, 3);
    for (int f : kPlotFormats) {
        SCOPED_TRACE(f);
        WriteResult good = writePicture(f, 100, rows, -1, 300, 300);
        for (long n = 1; n < 8; ++n) {
            heapFailAfter(n);
            WriteResult w = writePicture(f, 100, rows, -1, 300, 300);
            heapFailAfter(0);
            if (w.openStatus == 0 && w.closeStatus == 0) {
                EXPECT_EQ(w.bytes, good.bytes);
            } else {
                EXPECT_TRUE(w.openStatus == RIO_ERR_MEMORY || w.openStatus == RIO_ERR_STREAM)
                    << w.openStatus;
            }
        }
    }
}

/* ---- format details beyond single files ---- */

TEST_F(PlotTest, PostScriptDrawsTheFirst4800Rows) {
    Rows rows(5000, Row{1, 3});
    WriteResult w = writePicture(RIO_FMT_PS, 10, rows, -1, 300, 300);
    EXPECT_EQ(w.closeStatus, 0);
    EXPECT_EQ(w.firstWriteError, 0);
    EXPECT_EQ(w.warning, RIO_ERR_ROWS);
    std::string out = textOf(w.bytes);
    EXPECT_NE(out.find("/y 5000 def\n"), std::string::npos);
    size_t lines = 0;
    for (size_t p = 0; (p = out.find("2 0 l n\n", p)) != std::string::npos; ++p)
        ++lines;
    EXPECT_EQ(lines, 4800u);
    EXPECT_EQ(out.substr(out.size() - 24), "2 0 l n\nstroke showpage\n");
}

TEST_F(PlotTest, PostScriptCarriesXeAndYe) {
    FILE* out = tmpfile();
    Stream* s = rioOpenStream(out, "w");
    int st = 0;
    RCB* rcb = rioOpenWrite(s, 5, 1, RIO_FMT_PS, &st, nullptr);
    ASSERT_NE(rcb, nullptr);
    rioSetXe(rcb, -7);
    rioSetYe(rcb, 123456);
    rioSetXResolution(rcb, 1e300); /* printed values are clamped, not undefined */
    rioSetYResolution(rcb, -2.9);
    EXPECT_EQ(rioClose(rcb), 0);
    rioCloseStream(s);
    std::string text = textOf(fileBytes(out));
    EXPECT_NE(text.find("%% 2147483647 -2 x y\n%% -7 123456 xe ye\n"), std::string::npos);
    fclose(out);
}

/* Resolutions no plotter has still give finite, defined headers. */
TEST_F(PlotTest, NonFiniteResolutionsAreTakenAs200WhereDividedBy) {
    const double odd[] = {std::nan(""), -300, 1e-300, HUGE_VAL};
    for (double dpi : odd) {
        SCOPED_TRACE(dpi);
        WriteResult h = writePicture(RIO_FMT_HPGL2, 201, {{}}, 101, dpi, dpi);
        EXPECT_EQ(h.closeStatus, 0);
        std::string t = textOf(h.bytes);
        if (!(dpi > 0) || dpi == HUGE_VAL) {
            EXPECT_NE(t.find("PS1016,1016NP2"), std::string::npos);
        }
        WriteResult r = writePicture(RIO_FMT_RTL, 201, {{}}, 101, dpi, dpi);
        EXPECT_EQ(r.closeStatus, 0);
        WriteResult j = writePicture(RIO_FMT_JDL4000E, 201, {{}}, 101, dpi, dpi);
        EXPECT_EQ(j.closeStatus, 0);
        WriteResult c = writePicture(RIO_FMT_CCRF, 201, {{}}, 101, dpi, dpi);
        EXPECT_EQ(c.closeStatus, 0);
    }
}

TEST_F(PlotTest, VbfReadsTheModelAtEveryOpen) {
    Rows rows = randomRows(600, 5, 17);
    ScopedEnv narrow("ZEL_VBF", "V8624");
    WriteResult a = writePicture(RIO_FMT_VBF, 600, rows, -1, 300, 300);
    WriteResult b = writePicture(RIO_FMT_VBF, 600, rows, -1, 300, 300);
    EXPECT_EQ(a.bytes, b.bytes);
    ScopedEnv wide("ZEL_VBF", "V8770E");
    WriteResult c = writePicture(RIO_FMT_VBF, 600, rows, -1, 300, 300);
    EXPECT_EQ(be16(a.bytes, 16), 576u);
    EXPECT_EQ(be16(c.bytes, 16), 1760u);
}

/* The pen position belongs to each writer: two HP-GL/2 files written interleaved are the
 * same as written one after the other. */
TEST_F(PlotTest, Hpgl2WritersDoNotShareThePen) {
    Rows ra = randomRows(50, 9, 1), rb = randomRows(70, 9, 2);
    WriteResult wa = writePicture(RIO_FMT_HPGL2, 50, ra, -1, 300, 300);
    WriteResult wb = writePicture(RIO_FMT_HPGL2, 70, rb, -1, 300, 300);
    FILE* fa = tmpfile();
    FILE* fb = tmpfile();
    Stream* sa = rioOpenStream(fa, "w");
    Stream* sb = rioOpenStream(fb, "w");
    int st = 0;
    RCB* a = rioOpenWrite(sa, 50, 9, RIO_FMT_HPGL2, &st, nullptr);
    RCB* b = rioOpenWrite(sb, 70, 9, RIO_FMT_HPGL2, &st, nullptr);
    ASSERT_TRUE(a && b);
    for (RCB* r : {a, b}) {
        rioSetXResolution(r, 300);
        rioSetYResolution(r, 300);
    }
    for (size_t i = 0; i < 9; ++i) {
        setRow(a, ra[i]);
        rioWriteRasterSline(a);
        setRow(b, rb[i]);
        rioWriteRasterSline(b);
    }
    EXPECT_EQ(rioClose(a), 0);
    EXPECT_EQ(rioClose(b), 0);
    rioCloseStream(sa);
    rioCloseStream(sb);
    EXPECT_EQ(fileBytes(fa), wa.bytes);
    EXPECT_EQ(fileBytes(fb), wb.bytes);
    fclose(fa);
    fclose(fb);
}

} // namespace
