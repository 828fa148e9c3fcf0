/*
 * writers.cpp - pages to files: one-bit TIFF through the project's raster file library, and
 * binary PBM.
 *
 *   pgWriteTiff, pgWritePbm
 *
 * The TIFF goes through rio's public interface as any caller's would: packed rows become run
 * lists one row at a time, so a page never needs a second copy.  A failed write removes the
 * file, so no half-written page is ever mistaken for a whole one.
 */
#include "pagegen.h"

#include "heap/workheap.h"
#include "rio.h"

#include <cstdio>

namespace {

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

/* The black runs of packed row y as rio wants them, ended by (-1, -1). */
void rowRuns(const PackedPage& p, int y, int32_t* runs) {
    const uint8_t* r = p.row(y);
    auto black = [r](int x) { return (r[x >> 3] >> (7 - (x & 7))) & 1; };
    int n = 0;
    for (int x = 0; x < p.columns;) {
        if ((x & 7) == 0 && r[x >> 3] == 0) { /* white bytes go whole */
            x += 8;
            continue;
        }
        if (!black(x)) {
            x++;
            continue;
        }
        int start = x;
        while (x < p.columns && black(x))
            x++;
        runs[n++] = start;
        runs[n++] = x;
    }
    runs[n] = runs[n + 1] = -1;
}

/* Writes every row through the open RCB; the first failing status, or 0. */
int writeRows(RCB* rcb, const PackedPage& p) {
    for (int y = 0; y < p.rows; y++) {
        rowRuns(p, y, rioGetRasterSline(rcb));
        int st = rioWriteRasterSline(rcb);
        if (st) return st;
        rioSwapRasterSlines(rcb);
    }
    return 0;
}

} // namespace

bool pgWriteTiff(const PackedPage& image, int dpi, const std::string& path, std::string* error) {
    if (image.columns < 1 || image.rows < 1) return fail(error, "an empty page has no TIFF");
    if (dpi < 1 || dpi > 100000) return fail(error, "the resolution must lie in 1 to 100000 dpi");
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return fail(error, "cannot create " + path);
    WorkHeapScope heap; /* rio keeps its streams and row buffers in the work heap */
    int status = heap.held() ? 0 : RIO_ERR_MEMORY;
    Stream* s = heap.held() ? rioOpenStream(f, "w") : nullptr;
    if (s) {
        RCB* rcb = rioOpenWrite(s, image.columns, image.rows, RIO_FMT_TIFF, &status, nullptr);
        if (rcb) {
            rioSetXResolution(rcb, dpi);
            rioSetYResolution(rcb, dpi);
            status = writeRows(rcb, image);
            int closed = rioClose(rcb);
            if (!status) status = closed;
        } else if (!status) {
            status = RIO_ERR_INTERNAL;
        }
        if (!rioCloseStream(s) && !status) status = RIO_ERR_IO;
    } else if (!status) {
        status = RIO_ERR_MEMORY;
    }
    if (fclose(f) != 0 && !status) status = RIO_ERR_IO;
    if (status) {
        remove(path.c_str());
        return fail(error, "cannot write " + path + ": " + rioErrorText(status));
    }
    return true;
}

bool pgWritePbm(const PackedPage& image, const std::string& path, std::string* error) {
    if (image.columns < 1 || image.rows < 1) return fail(error, "an empty page has no PBM");
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return fail(error, "cannot create " + path);
    /* PBM's packing is ours: rows of whole bytes, leftmost pixel in the high bit, 1 black */
    fprintf(f, "P4\n%d %d\n", image.columns, image.rows);
    fwrite(image.bits.data(), 1, image.bits.size(), f);
    bool ok = !ferror(f);
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        remove(path.c_str());
        return fail(error, "cannot write " + path);
    }
    return true;
}
