/*
 * format_fixture.h - writing and reading whole pictures through the rio interface, for the
 * tests of the own format and CALS drivers.  Every test runs with a fresh work heap and
 * fails when a block of it or of the C heap is left behind.
 */
#ifndef ZELRAST_RIO_TESTS_FORMAT_FIXTURE_H
#define ZELRAST_RIO_TESTS_FORMAT_FIXTURE_H

#include "ccitt_fixture.h"
#include "rio_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace format_test {

using Bytes = std::vector<uint8_t>;
using Runs = std::vector<int32_t>; /* start, end, ... without the end marker */

class FormatTest : public testing::Test {
  protected:
    long cBlocks = 0;
    void SetUp() override {
        ASSERT_EQ(workHeapDepth(), 0) << "a work heap outlived an earlier test";
        ASSERT_TRUE(workHeapEnter());
        cBlocks = heapLiveBlocks(heapProcess());
    }
    void TearDown() override {
        heapFailAfter(0);
        EXPECT_EQ(heapLiveBlocks(rastHeap), 0) << "work heap blocks left behind";
        EXPECT_EQ(heapLiveBlocks(heapProcess()), cBlocks) << "C heap blocks left behind";
        workHeapLeave();
    }
};

inline Bytes fileBytes(FILE* f) {
    fflush(f);
    rewind(f);
    Bytes b;
    for (int c; (c = fgetc(f)) != EOF;)
        b.push_back(uint8_t(c));
    return b;
}

struct Written {
    Bytes bytes;
    int openStatus = 0;
    int writeStatus = 0; /* first failing rioWriteRasterSline */
    int closeStatus = 0;
    int warning = 0;
    int streamOk = 1;
};

/* Writes the rows as a picture of the width; announced < 0 announces rows.size().  setup
 * runs after the open (resolutions, texts, header info). */
inline Written writeRows(int format, int columns, const std::vector<Runs>& rows, int announced = -1,
                         const std::function<void(RCB*)>& setup = {}) {
    Written w;
    FILE* f = tmpfile();
    Stream* s = rioOpenStream(f, "w");
    if (!s) {
        w.openStatus = RIO_ERR_MEMORY;
        fclose(f);
        return w;
    }
    RCB* rcb = rioOpenWrite(s, columns, announced < 0 ? int(rows.size()) : announced, format,
                            &w.openStatus, nullptr);
    if (rcb) {
        if (setup) setup(rcb);
        for (const Runs& r : rows) {
            int32_t* row = rioGetRasterSline(rcb);
            for (size_t i = 0; i < r.size(); ++i)
                row[i] = r[i];
            row[r.size()] = row[r.size() + 1] = -1;
            int st = rioWriteRasterSline(rcb);
            if (st && !w.writeStatus) w.writeStatus = st;
            rioSwapRasterSlines(rcb);
        }
        w.warning = rioGetWarning(rcb);
        w.closeStatus = rioClose(rcb);
    }
    w.streamOk = rioCloseStream(s);
    w.bytes = fileBytes(f);
    fclose(f);
    return w;
}

inline std::vector<Runs> runsOf(const ccitt_test::Picture& p) {
    std::vector<Runs> rows;
    ccitt_test::RowBuffer b(p.columns);
    for (int y = 0; y < p.rows; ++y) {
        ccitt_test::runsFromPixels(p.row(y), p.columns, b.row());
        Runs r;
        for (const int32_t* v = b.row(); *v >= 0; ++v)
            r.push_back(*v);
        rows.push_back(r);
    }
    return rows;
}

struct Read {
    std::vector<Runs> rows;
    int openStatus = 0;
    int endStatus = 0; /* rioGetError once no more rows came */
    int warning = 0;
    int format = 0;
    int columns = 0, announced = 0;
    double xdpi = 0, ydpi = 0;
    Bytes headerInfo;
    bool validRows = true;
    RCB snapshot{}; /* properties after the open (pointers cleared) */
};

/* Reads every row the file gives (at most maxRows + 1 reads). */
inline Read readRows(const Bytes& bytes, int format, int maxRows = 1 << 20) {
    Read r;
    FILE* f = tmpfile();
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    Stream* s = rioOpenStream(f, "r");
    RCB* rcb = s ? rioOpenRead(s, format, &r.openStatus, nullptr) : nullptr;
    if (rcb) {
        r.format = rioGetInputFormat(rcb);
        r.columns = rioGetColumns(rcb);
        r.announced = rioGetRows(rcb);
        r.xdpi = rioGetXResolution(rcb);
        r.ydpi = rioGetYResolution(rcb);
        r.snapshot = *rcb;
        std::vector<uint8_t> px;
        for (int k = 0; k <= maxRows; ++k) {
            int32_t* row = rioReadRasterSline(rcb);
            if (!row) break;
            if (!ccitt_test::pixelsFromRuns(row, r.columns, ccittRowCapacity(r.columns), px))
                r.validRows = false;
            Runs v;
            for (; *row >= 0; ++row)
                v.push_back(*row);
            r.rows.push_back(v);
            rioSwapRasterSlines(rcb);
        }
        r.endStatus = rioGetError(rcb);
        r.warning = rioGetWarning(rcb);
        if (char* info = rioGetHeaderInfo(rcb)) {
            r.headerInfo.assign(info, info + rioGetHeaderInfoSize(rcb));
            rioSetHeaderInfo(rcb, nullptr);
            memFree(info);
        }
        rioClose(rcb);
    }
    if (s) rioCloseStream(s);
    fclose(f);
    return r;
}

inline std::string text(const Bytes& b, size_t from, size_t n) {
    return std::string(b.begin() + long(from), b.begin() + long(from + n));
}

} // namespace format_test

#endif
