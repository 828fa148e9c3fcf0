/*
 * tiff_fixture.h - helpers of the TIFF tests: a small TIFF file builder for hand-made files
 * (either byte order, any tags, data before or after the IFD), reading and writing pages
 * through rio with page and append callbacks and header info, and a stitcher that joins
 * single-page files of our writer into one multi-page file in the writer's own layout.
 */
#ifndef ZELRAST_RIO_TESTS_TIFF_FIXTURE_H
#define ZELRAST_RIO_TESTS_TIFF_FIXTURE_H

#include "rio_testutil.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>

namespace tiff_test {

enum { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5 };

/* One entry of a hand-made IFD.  values: SHORT/LONG/BYTE values, or numerator, denominator
 * pairs for RATIONAL; text for ASCII (written with its NUL unless noNul).  raw: count and
 * value field exactly as given, nothing written elsewhere. */
struct Tag {
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;
    std::string text = "";
    bool noNul = false;
    bool raw = false;
    uint32_t rawCount = 0;
    uint32_t rawValue = 0;
};

inline Tag shortTag(uint16_t t, uint32_t v) {
    return {t, SHORT, {v}};
}
inline Tag longTag(uint16_t t, uint32_t v) {
    return {t, LONG, {v}};
}
inline Tag rationalTag(uint16_t t, uint32_t n, uint32_t d) {
    return {t, RATIONAL, {n, d}};
}
inline Tag textTag(uint16_t t, const std::string& s, bool noNul = false) {
    Tag g{t, ASCII, {}};
    g.text = s;
    g.noNul = noNul;
    return g;
}
inline Tag rawTag(uint16_t t, uint16_t type, uint32_t count, uint32_t value) {
    Tag g{t, type, {}};
    g.raw = true;
    g.rawCount = count;
    g.rawValue = value;
    return g;
}

/* A page: its tags and its strips.  StripOffsets and StripByteCounts (LONG) are added for
 * the strips unless stripTags is false; tags are sorted unless keepOrder. */
struct Page {
    std::vector<Tag> tags;
    std::vector<Bytes> strips;
    bool stripTags = true;
    bool keepOrder = false;
};

class Builder {
  public:
    explicit Builder(bool bigEndian = false) : mm(bigEndian) {}

    /* The file: header, then per page its strips, its long values and its IFD (the layout
     * libtiff writes: data before the IFD). */
    Bytes build(const std::vector<Page>& pages) {
        out.clear();
        put16(mm ? 0x4D4D : 0x4949);
        put16(42);
        put32(0);
        size_t link = 4;
        for (const Page& p : pages) {
            std::vector<Tag> tags = p.tags;
            std::vector<uint32_t> offsets, counts;
            for (const Bytes& s : p.strips) {
                offsets.push_back(uint32_t(out.size()));
                counts.push_back(uint32_t(s.size()));
                out.insert(out.end(), s.begin(), s.end());
            }
            if (p.stripTags && !p.strips.empty()) {
                tags.push_back({273, LONG, offsets});
                tags.push_back({279, LONG, counts});
            }
            if (!p.keepOrder)
                std::stable_sort(tags.begin(), tags.end(),
                                 [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
            std::vector<std::pair<uint32_t, uint32_t>> fields; /* count, value field */
            for (const Tag& t : tags)
                fields.push_back(longValue(t));
            if (out.size() & 1) out.push_back(0);
            uint32_t ifd = uint32_t(out.size());
            patch32(link, ifd);
            put16(uint32_t(tags.size()));
            for (size_t i = 0; i < tags.size(); ++i) {
                put16(tags[i].tag);
                put16(tags[i].type);
                put32(fields[i].first);
                putField(tags[i], fields[i].second);
            }
            link = out.size();
            put32(0);
        }
        return out;
    }

    uint32_t get32(const Bytes& b, size_t at) const {
        return mm ? uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
                        b[at + 3]
                  : uint32_t(b[at + 3]) << 24 | uint32_t(b[at + 2]) << 16 |
                        uint32_t(b[at + 1]) << 8 | b[at];
    }

  private:
    bool mm;
    Bytes out;

    void put16(uint32_t v) {
        if (mm)
            out.push_back(uint8_t(v >> 8)), out.push_back(uint8_t(v));
        else
            out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8));
    }
    void put32(uint32_t v) {
        if (mm)
            put16(v >> 16), put16(v & 0xFFFF);
        else
            put16(v & 0xFFFF), put16(v >> 16);
    }
    void patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + size_t(i)] = uint8_t(mm ? v >> (24 - 8 * i) : v >> (8 * i));
    }
    Bytes valueBytes(const Tag& t) {
        Bytes saved;
        saved.swap(out);
        if (t.type == ASCII) {
            for (char c : t.text)
                out.push_back(uint8_t(c));
            if (!t.noNul) out.push_back(0);
        }
        for (uint32_t v : t.values) {
            if (t.type == BYTE)
                out.push_back(uint8_t(v));
            else if (t.type == SHORT)
                put16(v);
            else
                put32(v);
        }
        saved.swap(out);
        return saved;
    }
    /* count and, for values longer than 4 bytes, their offset (values written now) */
    std::pair<uint32_t, uint32_t> longValue(const Tag& t) {
        if (t.raw) return {t.rawCount, t.rawValue};
        Bytes v = valueBytes(t);
        uint32_t count = t.type == ASCII      ? uint32_t(v.size())
                         : t.type == RATIONAL ? uint32_t(t.values.size() / 2)
                                              : uint32_t(t.values.size());
        if (v.size() <= 4) return {count, 0};
        if (out.size() & 1) out.push_back(0);
        uint32_t at = uint32_t(out.size());
        out.insert(out.end(), v.begin(), v.end());
        return {count, at};
    }
    void putField(const Tag& t, uint32_t offset) {
        Bytes v = t.raw ? Bytes() : valueBytes(t);
        if (t.raw || v.size() > 4) {
            put32(t.raw ? t.rawValue : offset);
            return;
        }
        v.resize(4, 0);
        out.insert(out.end(), v.begin(), v.end());
    }
};

/* Bytes of a packed row of the width from a run list. */
inline Bytes packRow(const Row& r, int columns) {
    Bytes b(size_t((columns + 7) / 8), 0);
    for (size_t i = 0; i + 1 < r.size(); i += 2)
        for (int x = r[i]; x < r[i + 1]; ++x)
            b[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return b;
}

/* The usual tags of a bilevel page; compression and the rest added by the caller. */
inline std::vector<Tag> pageTags(uint32_t columns, uint32_t rows, uint32_t compression) {
    return {longTag(256, columns),      longTag(257, rows), shortTag(258, 1),
            shortTag(259, compression), shortTag(262, 0),   longTag(278, rows)};
}

/* ---- reading ---- */

inline int gPageAnswer[2] = {1, 1}; /* answers to the first and the second question */
inline int gPageCalls[2] = {0, 0};  /* the values the callback was asked with */
inline int gPageCallCount = 0;

inline int pageAnswer(int pages) {
    if (gPageCallCount < 2) gPageCalls[gPageCallCount] = pages;
    return gPageAnswer[gPageCallCount++ > 0 ? 1 : 0];
}

struct TiffRead : ReadResult {
    std::vector<std::string> info; /* the texts of the header info */
};

/* Reads every row of the chosen page (pageFunc null: the first). */
inline TiffRead readTiff(const Bytes& bytes, rioPageFunc pageFunc = nullptr,
                         int format = RIO_FMT_DETECT) {
    TiffRead res;
    gPageCallCount = 0;
    FILE* f = fileWith(bytes);
    Stream* s = rioOpenStream(f, "r");
    RCB* rcb = rioOpenRead(s, format, &res.openStatus, pageFunc);
    if (rcb) {
        res.columns = rioGetColumns(rcb);
        res.announced = rioGetRows(rcb);
        res.format = rioGetInputFormat(rcb);
        res.xdpi = rioGetXResolution(rcb);
        res.ydpi = rioGetYResolution(rcb);
        if (char* info = rioGetHeaderInfo(rcb)) {
            int64_t size = rioGetHeaderInfoSize(rcb);
            for (int64_t at = 0; at < size; at += int64_t(strlen(info + at)) + 1)
                res.info.push_back(info + at);
            rioSetHeaderInfo(rcb, nullptr);
            memFree(info);
        }
        while (const int32_t* row = rioReadRasterSline(rcb)) {
            res.rows.push_back(rowOf(row));
            rioSwapRasterSlines(rcb);
            if (res.rows.size() > 200000) break;
        }
        res.endStatus = rioGetError(rcb);
        res.warning = rioGetWarning(rcb);
        rioClose(rcb);
    }
    rioCloseStream(s);
    fclose(f);
    return res;
}

/* ---- writing ---- */

inline std::string gAppendPath;
inline int gAppendPage = 0;
inline int gAppendCalls = 0;

inline int appendAnswer(int, char** path) {
    gAppendCalls++;
    snprintf(*path, 1024, "%s", gAppendPath.c_str());
    return gAppendPage;
}

struct TiffWrite {
    Bytes info; /* header info given to the writer (empty: none) */
    double xdpi = 0, ydpi = 0;
    int announced = -1; /* rows announced, -1: as many as written */
    rioAppendFunc append = nullptr;
};

/* Writes the rows in a TIFF format code. */
inline WriteResult writeTiff(int format, int columns, const Rows& rows,
                             const TiffWrite& o = TiffWrite()) {
    WriteResult res;
    FILE* f = tmpfile();
    Stream* s = rioOpenStream(f, "w");
    int announced = o.announced < 0 ? int(rows.size()) : o.announced;
    RCB* rcb = rioOpenWrite(s, columns, announced, format, &res.openStatus, o.append);
    if (rcb) {
        rioSetXResolution(rcb, o.xdpi);
        rioSetYResolution(rcb, o.ydpi);
        if (!o.info.empty()) rioCopyHeaderInfo(rcb, int64_t(o.info.size()), o.info.data());
        for (const Row& r : rows) {
            setRow(rcb, r);
            int st = rioWriteRasterSline(rcb);
            if (st && !res.firstWriteError) res.firstWriteError = st;
            rioSwapRasterSlines(rcb);
        }
        res.warning = rioGetWarning(rcb);
        char* info = rioGetHeaderInfo(rcb);
        res.closeStatus = rioClose(rcb);
        memFree(info);
    }
    rioCloseStream(s);
    res.bytes = fileBytes(f);
    fclose(f);
    return res;
}

/* ---- a multi-page file in the writer's layout ---- */

inline uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
inline uint16_t le16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
inline void setLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

/* Joins single-page little-endian files of our writer (IFD at 8) one after another: every
 * offset a later file holds moves by where that file now begins, and each page links to the
 * next.  Each page keeps its data between its IFD and the next page's IFD. */
inline Bytes stitch(const std::vector<Bytes>& files) {
    Bytes out;
    size_t prevLink = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        Bytes f = files[k];
        uint32_t base = uint32_t(out.size());
        uint32_t ifd = le32(f, 4);
        uint16_t n = le16(f, ifd);
        for (uint16_t i = 0; i < n; ++i) {
            size_t e = ifd + 2 + 12u * i;
            uint16_t tag = le16(f, e), type = le16(f, e + 2);
            uint32_t count = le32(f, e + 4);
            uint32_t size = type == 3 ? 2 : type == 5 ? 8 : type == 4 ? 4 : 1;
            bool outside = uint64_t(count) * size > 4;
            if (outside) setLe32(f, e + 8, le32(f, e + 8) + base);
            if (tag == 273 || tag == 324) {
                if (!outside)
                    setLe32(f, e + 8, le32(f, e + 8) + base);
                else
                    for (uint32_t j = 0; j < count; ++j) {
                        size_t at = le32(f, e + 8) - base + 4u * j;
                        setLe32(f, at, le32(f, at) + base);
                    }
            }
        }
        if (k > 0) setLe32(out, prevLink, base + ifd);
        prevLink = base + ifd + 2 + 12u * n;
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

} // namespace tiff_test

#endif
