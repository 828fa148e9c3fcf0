/*
 * rio_testutil.h - shared fixture and helpers of the raster file library tests.
 *
 * RioTest creates the work heap for each test and fails the test when a block of it or of
 * the C heap is left behind, so every test is also a leak test.  Files are anonymous
 * temporary files; rows are vectors of run pairs without the end marker.
 */
#ifndef ZELRAST_RIO_TESTUTIL_H
#define ZELRAST_RIO_TESTUTIL_H

#include "testsupport/testpaths.h"
#include "rio_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using Row = std::vector<int32_t>; /* start, end, start, end ... */
using Rows = std::vector<Row>;

class RioTest : public ::testing::Test {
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

/* A temporary file holding the bytes, positioned at 0. */
inline FILE* fileWith(const Bytes& b) {
    FILE* f = tmpfile();
    if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
    rewind(f);
    return f;
}

/* Everything in the file, from offset 0. */
inline Bytes fileBytes(FILE* f) {
    fflush(f);
    rewind(f);
    Bytes b;
    int c;
    while ((c = fgetc(f)) != EOF)
        b.push_back(uint8_t(c));
    return b;
}

inline void setRow(RCB* rcb, const Row& r) {
    int32_t* row = rioGetRasterSline(rcb);
    for (size_t i = 0; i < r.size(); ++i)
        row[i] = r[i];
    row[r.size()] = row[r.size() + 1] = -1;
}

inline Row rowOf(const int32_t* row) {
    Row r;
    for (; !(row[0] == -1 && row[1] == -1); row += 2) {
        r.push_back(row[0]);
        r.push_back(row[1]);
    }
    return r;
}

struct WriteResult {
    Bytes bytes;
    int openStatus = 0;
    int firstWriteError = 0;
    int closeStatus = 0;
    int warning = 0;
};

/* Writes the rows as a picture of columns x rows in the format (rows announced = announced,
 * or rows.size() when negative); setup runs after the open (properties, requests). */
inline WriteResult writePictureWith(int format, int columns, const Rows& rows, int announced,
                                    const std::function<void(RCB*)>& setup) {
    WriteResult res;
    FILE* f = tmpfile();
    Stream* s = rioOpenStream(f, "w");
    RCB* rcb = rioOpenWrite(s, columns, announced < 0 ? int(rows.size()) : announced, format,
                            &res.openStatus, nullptr);
    if (rcb) {
        setup(rcb);
        for (const Row& r : rows) {
            setRow(rcb, r);
            int st = rioWriteRasterSline(rcb);
            if (st && !res.firstWriteError) res.firstWriteError = st;
            rioSwapRasterSlines(rcb);
        }
        res.warning = rioGetWarning(rcb);
        res.closeStatus = rioClose(rcb);
    }
    rioCloseStream(s);
    res.bytes = fileBytes(f);
    fclose(f);
    return res;
}

/* The same with the resolutions set. */
inline WriteResult writePicture(int format, int columns, const Rows& rows, int announced = -1,
                                double xdpi = 0, double ydpi = 0) {
    return writePictureWith(format, columns, rows, announced, [&](RCB* rcb) {
        rioSetXResolution(rcb, xdpi);
        rioSetYResolution(rcb, ydpi);
    });
}

struct ReadResult {
    Rows rows;
    int openStatus = 0;
    int endStatus = 0; /* rioGetError after the last row */
    int warning = 0;
    int columns = 0;
    int announced = 0;
    int format = 0;
    double xdpi = 0, ydpi = 0;
};

/* Reads every row the file gives in the format (0: detected). */
inline ReadResult readPicture(const Bytes& bytes, int format) {
    ReadResult res;
    FILE* f = fileWith(bytes);
    Stream* s = rioOpenStream(f, "r");
    RCB* rcb = rioOpenRead(s, format, &res.openStatus, nullptr);
    if (rcb) {
        res.columns = rioGetColumns(rcb);
        res.announced = rioGetRows(rcb);
        res.format = rioGetInputFormat(rcb);
        res.xdpi = rioGetXResolution(rcb);
        res.ydpi = rioGetYResolution(rcb);
        while (const int32_t* row = rioReadRasterSline(rcb)) {
            res.rows.push_back(rowOf(row));
            rioSwapRasterSlines(rcb);
            if (res.rows.size() > 100000) break;
        }
        res.endStatus = rioGetError(rcb);
        res.warning = rioGetWarning(rcb);
        /* header info (own format, CALS) is the caller's once read */
        if (char* info = rioGetHeaderInfo(rcb)) {
            rioSetHeaderInfo(rcb, nullptr);
            memFree(info);
        }
        rioClose(rcb);
    }
    rioCloseStream(s);
    fclose(f);
    return res;
}

/* Converts the bytes from one format to another through one converting RCB, every row
 * carried across; the output's bytes, or the open status (empty bytes). */
inline Bytes convert(const Bytes& in, int from, int to, int* status) {
    FILE* fi = fileWith(in);
    FILE* fo = tmpfile();
    Stream* si = rioOpenStream(fi, "r");
    Stream* so = rioOpenStream(fo, "w");
    RCB* rcb = rioOpenConvert(si, from, so, to, status);
    if (rcb) {
        while (rioReadRasterSline(rcb)) {
            EXPECT_EQ(rioWriteRasterSline(rcb), 0);
            rioSwapRasterSlines(rcb);
        }
        EXPECT_EQ(rioGetError(rcb), RIO_EOP);
        EXPECT_EQ(rioClose(rcb), 0);
    }
    rioCloseStream(si);
    EXPECT_EQ(rioCloseStream(so), 1);
    Bytes out = fileBytes(fo);
    fclose(fi);
    fclose(fo);
    return out;
}

/* Seeded random rows of the width: a mix of empty, full, sparse and busy rows. */
inline Rows randomRows(int columns, int count, unsigned seed) {
    std::mt19937 rng(seed);
    Rows rows;
    for (int y = 0; y < count; ++y) {
        Row r;
        int kind = int(rng() % 5);
        if (kind == 1) {
            r = {0, columns};
        } else if (kind != 0) {
            int x = int(rng() % 3);
            while (x < columns) {
                int len = 1 + int(rng() % (kind == 4 ? 3 : 12));
                int end = x + len > columns ? columns : x + len;
                r.push_back(x);
                r.push_back(end);
                x = end + 1 + int(rng() % (kind == 4 ? 3 : 20));
            }
        }
        rows.push_back(r);
    }
    return rows;
}

/* The corpus folder is built in, so the program finds it from any working directory; other
 * programs that share these helpers fall back to the environment. */
inline std::string dataPath(const char* name) {
#ifdef ZELRAST_RIO_TEST_DATA
    const char* dir = ZELRAST_RIO_TEST_DATA;
#else
    const char* dir = getenv("ZELRAST_TEST_DATA");
    if (!dir) dir = "rio/tests/data";
#endif
    return std::string(dir) + "/" + name;
}

inline Bytes readDataFile(const char* name) {
    FILE* f = fopen(dataPath(name).c_str(), "rb");
    if (!f) return {};
    Bytes b = fileBytes(f);
    fclose(f);
    return b;
}

#endif
