/*
 * ccitt_fixture.h - test pictures, a flat-bitmap reference model, and memory windows for the
 * CCITT codec kernels.
 */
#ifndef ZELRAST_RIO_TESTS_CCITT_FIXTURE_H
#define ZELRAST_RIO_TESTS_CCITT_FIXTURE_H

#include "ccitt.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ccitt_test {

/* A picture as one byte per pixel (1 black), row after row. */
struct Picture {
    int columns = 0;
    int rows = 0;
    std::vector<uint8_t> px;
    uint8_t* row(int y) { return px.data() + size_t(y) * columns; }
    const uint8_t* row(int y) const { return px.data() + size_t(y) * columns; }
};

enum class Kind { White, Black, Noise, Sparse, Drawn, Alternate, Stripes };

inline const char* kindName(Kind k) {
    switch (k) {
    case Kind::White:
        return "white";
    case Kind::Black:
        return "black";
    case Kind::Noise:
        return "noise";
    case Kind::Sparse:
        return "sparse";
    case Kind::Drawn:
        return "drawn";
    case Kind::Alternate:
        return "alternate";
    case Kind::Stripes:
        return "stripes";
    }
    return "?";
}

/* Deterministic pictures: noise (every pixel random), sparse (long runs, few changes), drawn
 * (frame, slanted lines, filled boxes, text-like blobs), alternating pixels (a change at
 * every column), stripes (vertical bars that repeat row to row). */
inline Picture makePicture(Kind kind, int columns, int rows, uint32_t seed) {
    Picture p;
    p.columns = columns;
    p.rows = rows;
    p.px.assign(size_t(columns) * rows, 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < rows; ++y) {
        uint8_t* r = p.row(y);
        switch (kind) {
        case Kind::White:
            break;
        case Kind::Black:
            std::memset(r, 1, columns);
            break;
        case Kind::Noise:
            for (int x = 0; x < columns; ++x)
                r[x] = rng() & 1;
            break;
        case Kind::Sparse: {
            int x = 0, c = rng() & 1;
            while (x < columns) {
                int len = 1 + int(rng() % 3000);
                for (int k = x; k < columns && k < x + len; ++k)
                    r[k] = uint8_t(c);
                x += len;
                c ^= 1;
            }
            break;
        }
        case Kind::Alternate:
            for (int x = 0; x < columns; ++x)
                r[x] = uint8_t((x + y) & 1);
            break;
        case Kind::Stripes:
            for (int x = 0; x < columns; ++x)
                r[x] = uint8_t((x / 5) % 3 == 0);
            break;
        case Kind::Drawn:
            break;
        }
    }
    if (kind == Kind::Drawn) {
        auto set = [&](int x, int y) {
            if (x >= 0 && x < columns && y >= 0 && y < rows) p.row(y)[x] = 1;
        };
        for (int x = 0; x < columns; ++x)
            set(x, 0), set(x, rows - 1);
        for (int y = 0; y < rows; ++y)
            set(0, y), set(columns - 1, y);
        for (int k = 0; k < 12; ++k) {
            int x0 = int(rng() % columns), y0 = int(rng() % rows);
            int dx = int(rng() % 9) - 4, dy = 1 + int(rng() % 3), w = 1 + int(rng() % 6);
            for (int t = 0; t < rows; ++t)
                for (int s = 0; s < w; ++s)
                    set(x0 + (t * dx) / dy + s, y0 + t);
        }
        for (int k = 0; k < 8; ++k) {
            int x0 = int(rng() % columns), y0 = int(rng() % rows);
            int w = 1 + int(rng() % 80), h = 1 + int(rng() % 20);
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    set(x, y);
        }
        for (int k = 0; k < columns / 16; ++k) {
            int x0 = int(rng() % columns), y0 = int(rng() % rows);
            for (int s = 0; s < 12; ++s)
                set(x0 + int(rng() % 7), y0 + int(rng() % 9));
        }
    }
    return p;
}

/* A row buffer as the RCB holds one: (0, 0), then room for the row and its end marker. */
struct RowBuffer {
    std::vector<int32_t> v;
    explicit RowBuffer(int columns) : v(size_t(ccittRowCapacity(columns)) + 4, 0) {
        v[2] = v[3] = -1;
    }
    int32_t* row() { return v.data() + 2; }
    const int32_t* row() const { return v.data() + 2; }
};

/* Run list of a pixel row. */
inline void runsFromPixels(const uint8_t* px, int columns, int32_t* out) {
    int n = 0;
    for (int x = 0; x < columns;) {
        if (!px[x]) {
            ++x;
            continue;
        }
        int s = x;
        while (x < columns && px[x])
            ++x;
        out[n++] = s;
        out[n++] = x;
    }
    out[n] = out[n + 1] = -1;
}

/* Pixel row of a run list; false when the list is not a valid run list of the width
 * (ascending, separated, inside the columns, ended by (-1, -1) within cap values). */
inline bool pixelsFromRuns(const int32_t* runs, int columns, int cap, std::vector<uint8_t>& px) {
    px.assign(columns, 0);
    int32_t last = -1;
    for (int i = 0;; i += 2) {
        if (i > cap) return false;
        if (runs[i] == -1 && runs[i + 1] == -1) return true;
        int32_t s = runs[i], e = runs[i + 1];
        if (s <= last || s < 0 || e <= s || e > columns) return false;
        for (int x = s; x < e; ++x)
            px[x] = 1;
        last = e;
    }
}

inline std::string runsText(const int32_t* runs) {
    std::string t;
    char pair[32];
    for (int i = 0; i < 64 && !(runs[i] == -1 && runs[i + 1] == -1); i += 2) {
        std::snprintf(pair, sizeof pair, "(%d,%d)", int(runs[i]), int(runs[i + 1]));
        t.append(pair);
    }
    return t;
}

/* An input window over bytes, handed out `chunk` bytes at a time so that codes straddle
 * refills. */
struct MemoryInput {
    std::vector<uint8_t> data;
    size_t given = 0;
    size_t chunk = 0;
    CcittInput in{};

    static int refill(CcittInput* in) {
        MemoryInput* m = static_cast<MemoryInput*>(in->context);
        size_t n = std::min(m->chunk, m->data.size() - m->given);
        in->cursor = m->data.data() + m->given;
        in->end = in->cursor + n;
        m->given += n;
        return int(n);
    }
    MemoryInput(const std::vector<uint8_t>& bytes, size_t chunkSize = 1 << 20)
        : data(bytes), chunk(chunkSize) {
        in.cursor = in.end = data.data();
        in.refill = refill;
        in.context = this;
    }
    MemoryInput(const MemoryInput&) = delete;
};

/* An output window that collects everything in a vector, through a small buffer. */
struct MemoryOutput {
    std::vector<uint8_t> bytes;
    uint8_t buffer[64];
    CcittOutput out{};

    static int drain(CcittOutput* out) {
        MemoryOutput* m = static_cast<MemoryOutput*>(out->context);
        m->bytes.insert(m->bytes.end(), m->buffer, out->cursor);
        out->cursor = m->buffer;
        return 1;
    }
    MemoryOutput() {
        out.cursor = buffer;
        out.end = buffer + sizeof(buffer);
        out.drain = drain;
        out.context = this;
    }
    MemoryOutput(const MemoryOutput&) = delete;
    std::vector<uint8_t>& finish() {
        drain(&out);
        return bytes;
    }
};

inline CcittState freshState() {
    CcittState st{};
    st.freeBit = 31;
    return st;
}

/* Codes a picture in G3 (with the RTC) or G4 (with the EOFB) through the kernels. */
inline std::vector<uint8_t> encodePicture(const Picture& p, bool g4, bool lsbFirst = false) {
    CcittState st = freshState();
    st.bitReverse = lsbFirst;
    MemoryOutput mo;
    RowBuffer a(p.columns), b(p.columns);
    RowBuffer* cur = &a;
    RowBuffer* prev = &b;
    for (int y = 0; y < p.rows; ++y) {
        runsFromPixels(p.row(y), p.columns, cur->row());
        if (g4)
            ccittEncodeG4(&st, &mo.out, p.columns, prev->row(), cur->row());
        else
            ccittEncodeG3(&st, &mo.out, p.columns, cur->row(), y == 0);
        std::swap(cur, prev);
    }
    if (g4)
        ccittEncodeG4Eofb(&st, &mo.out);
    else
        ccittEncodeG3Rtc(&st, &mo.out);
    return mo.finish();
}

struct Decoded {
    Picture picture;
    int status = 0;    /* status that ended decoding */
    int warning = 0;   /* G3 warning */
    bool valid = true; /* every row delivered was a valid run list of the width */
};

/* Decodes up to maxRows rows (then one more read, which should say end of page). */
inline Decoded decodePicture(const std::vector<uint8_t>& body, bool g4, int columns, int maxRows,
                             size_t chunk = 1 << 20, CcittState st = freshState()) {
    Decoded d;
    d.picture.columns = columns;
    MemoryInput mi(body, chunk);
    RowBuffer a(columns), b(columns);
    RowBuffer* cur = &a;
    RowBuffer* prev = &b;
    std::vector<uint8_t> px;
    for (int y = 0; y <= maxRows; ++y) {
        int s = g4 ? ccittDecodeG4(&st, &mi.in, columns, prev->row(), cur->row())
                   : ccittDecodeG3(&st, &mi.in, columns, cur->row(), &d.warning);
        if (s) {
            d.status = s;
            break;
        }
        if (y == maxRows) break;
        if (!pixelsFromRuns(cur->row(), columns, ccittRowCapacity(columns), px)) {
            d.valid = false;
            d.status = 1;
            break;
        }
        d.picture.px.insert(d.picture.px.end(), px.begin(), px.end());
        d.picture.rows++;
        std::swap(cur, prev);
    }
    return d;
}

} // namespace ccitt_test

#endif
