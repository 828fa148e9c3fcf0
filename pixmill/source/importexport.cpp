/*
 * importexport.cpp - pictures read from and written to raster files.
 *
 *   rastImportImage, rastImportScaleImage, rastReadHeaderFromImageFile, rastExportImage,
 *   rastExportImageWindow, ImportTPicture, ImportScaleTPicture, ImportRotateTPicture,
 *   ExportTPicture, ExportTPictureWindow, ReportRioStatus
 *
 * The raster file library does all format work; this family moves rows.  A read opens a
 * Stream and a reader on the caller's file, allocates the picture at the file's size and
 * writes every delivered row straight into the tiles as runs; a write reads each row of the
 * window straight into the library's row buffer.  No full-width pixel row is ever built.
 * The library's row buffers are swapped after every row so that two-dimensional codecs keep
 * their reference row.
 *
 * Reading with resampling scales each row's run ends by a 1/32768 fixed-point factor and
 * maps source rows to target rows with an accumulator: shrinking ORs several source rows into
 * one target row, growing repeats a source row.
 *
 * What a read costs follows what the file delivers, not what its header announces: a picture
 * whose tile table is small is made at the announced size at once; a larger one starts with a
 * part of it and grows (doubling) as rows arrive.  Such a picture ends with the announced size
 * when the file delivered all its rows, and with the rows delivered when it ended early.
 *
 * Export failures append a line naming "pixmill/source/tileio" and a fixed number to
 * "debug.out" in the current directory (the numbers are those the diagnostics always had).
 */
#include "rastio.h"

#include "rast.h"

#include <algorithm>
#include <cmath>

namespace {

/* One line of the export diagnostics; nothing when the file cannot be opened. */
void ieDiagnosticLine(const char* text, int value, int expected) {
    FILE* f = fopen("debug.out", "a");
    if (!f) return;
    fprintf(f, text, value, expected);
    fclose(f);
}

void ieDiagnostic(int line) {
    ieDiagnosticLine("Failed in pixmill/source/tileio line %d\n", line, 0);
}

/* Hands the reader's header info to the caller, or frees it when nobody takes it. */
void ieHandOutHeaderInfo(RCB* rcb, char** headerInfo) {
    char* info = rioGetHeaderInfo(rcb);
    if (headerInfo)
        *headerInfo = info;
    else
        memFree(info);
    rioSetHeaderInfo(rcb, nullptr);
}

/* How file rows and columns map onto the picture when reading with resampling. */
struct IeScale {
    bool columnsScaled; /* the picture's width differs from the file's */
    bool shrinkColumns;
    uint32_t fx;       /* column factor, 1/32768 */
    uint32_t fy;       /* row step, 1/32768 */
    uint32_t rows;     /* picture rows */
    uint32_t fileRows; /* file rows */
    sline* scaled;     /* the row with scaled ends */
    sline* merged;     /* the same made a proper run list */
};

/* Tile table entries up to which a picture is made at its announced size at once: an A0
 * sheet at 600 pixels per inch needs about half of them. */
constexpr uint64_t IE_EAGER_TILES = uint64_t(1) << 20;

/* The picture being filled and the rows announced for it; until they arrive it may hold
 * fewer (ieAllocTarget), and grows on demand. */
struct IeTarget {
    TPicture* picture;
    uint32_t full;
    uint32_t reached; /* rows written to so far: one past the last */
};

/* A picture for an announced size: whole when its tile table is small, else its first rows
 * (whole tile rows within the eager tile count).  Null with the error recorded. */
TPicture* ieAllocTarget(uint32_t rows, uint32_t columns) {
    uint64_t tileColumns = (uint64_t(columns) + 31) / 32;
    uint64_t tileRows = (uint64_t(rows) + 31) / 32;
    if (tileColumns * tileRows > IE_EAGER_TILES) {
        uint64_t first =
            32 * std::max<uint64_t>(1, IE_EAGER_TILES / std::max<uint64_t>(1, tileColumns));
        if (first < rows) rows = uint32_t(first);
    }
    return AllocTPicture(rows, columns);
}

/* Row y of the target made available, growing the picture (doubling, at most to the full
 * size); 0 when it cannot grow (error recorded, the picture kept). */
int ieReach(IeTarget& t, uint32_t y) {
    if (y >= t.reached) t.reached = y + 1;
    TPicture* p = t.picture;
    if (y < p->rows) return 1;
    uint64_t rows = std::max<uint64_t>(uint64_t(y) + 1, 2 * uint64_t(p->rows));
    if (rows > t.full) rows = t.full;
    TPicture* q = ResizeTPicture(p, int32_t(rows), int32_t(p->columns));
    if (q == p) return 0;
    t.picture = q;
    return 1;
}

/* Writes the runs into row y of the target; 0 when a tile or the room cannot be had. */
int ieWriteRow(IeTarget& t, uint32_t y, const sline* runs) {
    return ieReach(t, y) && WriteSlineTPicture(t.picture, y, runs, 1);
}

/* The size a read ends with: the announced one after a complete file, the rows delivered
 * after an early end (only a grown picture can tell them apart).  A resize that fails keeps
 * the picture as it is. */
void ieSettleTarget(IeTarget& t, bool complete) {
    TPicture* p = t.picture;
    if (p->rows == t.full) return;
    uint32_t rows = complete ? t.full : t.reached;
    if (rows == p->rows) return;
    int reported = rastErrorCode; /* the reader's status stays what the caller learns */
    t.picture = ResizeTPicture(p, int32_t(rows), int32_t(p->columns));
    rastErrorCode = reported;
}

/* Writes one file row (already in picture columns) to its target rows; 0 when a tile cannot
 * be had.  acc and target carry the row mapping from row to row. */
int ieWriteMapped(IeTarget& t, const IeScale& sc, const sline* runs, uint32_t* acc,
                  uint32_t* target) {
    if (sc.rows == sc.fileRows) {
        if (*target < sc.rows && !ieWriteRow(t, *target, runs)) return 0;
        ++*target;
        return 1;
    }
    if (sc.rows < sc.fileRows) {
        if (*target < sc.rows && !ieWriteRow(t, *target, runs)) return 0;
        *acc += sc.fy;
        if (*acc > 32768) {
            *acc -= 32768;
            ++*target;
        }
        return 1;
    }
    while (*acc < 32768 && *target < sc.rows) {
        if (!ieWriteRow(t, *target, runs)) return 0;
        ++*target;
        *acc += sc.fy;
    }
    *acc -= 32768;
    return 1;
}

/* The rows of the reader into the target, mapped by sc (null: one to one).  Returns 1, or
 * 0 when memory ran out; *cancelled tells a cancel by the progress function. */
int ieReadRows(RCB* rcb, IeTarget& t, const IeScale* sc, rastProgressFunc progress,
               const char* name, bool* cancelled) {
    uint32_t done = 0, acc = 0, target = 0;
    uint32_t total = uint32_t(rioGetRows(rcb));
    while (int32_t* row = rioReadRasterSline(rcb)) {
        const sline* runs = row;
        if (sc && sc->columnsScaled) {
            CopySline(row, sc->scaled);
            ScaleSlineFixed(sc->scaled, sc->fx);
            runs = sc->scaled;
            if (sc->shrinkColumns) {
                MergeSline(sc->scaled, sc->merged);
                runs = sc->merged;
            }
        }
        int ok = sc ? ieWriteMapped(t, *sc, runs, &acc, &target)
                    : (done < t.full ? ieWriteRow(t, done, runs) : 1);
        if (!ok) return rastRaise(RAST_ERR_MEMORY, name);
        rioSwapRasterSlines(rcb);
        ++done;
        if (progress && !progress(total, done)) {
            rastRaise(RAST_ERR_CANCELLED, name);
            *cancelled = true;
            return 1;
        }
    }
    return 1;
}

/* The end of every import: out values, the reader's status, the picture's final size,
 * closing.  The picture is freed only when memory ran out; any other failure leaves the rows
 * read so far. */
TPicture* ieFinishImport(Stream* s, RCB* rcb, IeTarget* t, bool memoryOk, bool cancelled,
                         int* inputFormat, char** headerInfo, const char* name) {
    if (memoryOk) {
        if (inputFormat) *inputFormat = rioGetInputFormat(rcb);
        ieHandOutHeaderInfo(rcb, headerInfo);
        int status = rioGetError(rcb);
        if (!cancelled && ReportRioStatus(status, name) == RAST_ERR_MEMORY) memoryOk = false;
        if (memoryOk && t)
            ieSettleTarget(*t, !cancelled && (status == RIO_OK || status == RIO_EOP));
    } else {
        ieHandOutHeaderInfo(rcb, nullptr);
    }
    rioClose(rcb);
    rioCloseStream(s);
    TPicture* picture = t ? t->picture : nullptr;
    if (memoryOk) return picture;
    FreeTPicture(picture);
    return nullptr;
}

/* Opens the Stream and the reader; null (error recorded) when either fails. */
RCB* ieOpenReader(FILE* file, int format, rioPageFunc pageFunc, const char* name, Stream** s) {
    *s = rioOpenStream(file, "r");
    if (!*s) {
        rastRaise(RAST_ERR_MEMORY, name);
        return nullptr;
    }
    int status = 0;
    RCB* rcb = rioOpenRead(*s, format, &status, pageFunc);
    if (!rcb) {
        ReportRioStatus(status, name);
        rioCloseStream(*s);
        *s = nullptr;
    }
    return rcb;
}

/* ceil(n * f) as the picture size of n file pixels at factor f; 0 when out of range. */
uint32_t ieScaledSize(int32_t n, double f) {
    double v = double(n) * f;
    if (!(v >= 0) || v > 2147483647.0) return 0;
    double t = std::trunc(v);
    return uint32_t(t) + (v != t ? 1 : 0);
}

} // namespace

int ReportRioStatus(int status, const char* name) {
    int code;
    switch (status) {
    case RIO_OK:
    case RIO_EOP:
        return 0;
    case RIO_ERR_NOT_IMPLEMENTED:
        code = RAST_ERR_UNSUPPORTED;
        break;
    case RIO_ERR_ROWS:
    case RIO_ERR_COLUMNS:
        code = RAST_ERR_SIZE;
        break;
    case RIO_ERR_DATA:
        code = RAST_ERR_DATA;
        break;
    case RIO_ERR_HEADER:
    case RIO_ERR_FORMAT:
        code = RAST_ERR_HEADER;
        break;
    case RIO_ERR_EOF:
    case RIO_ERR_IO:
        code = RAST_ERR_IO;
        break;
    case RIO_ERR_MEMORY:
        code = RAST_ERR_MEMORY;
        break;
    default:
        code = RAST_ERR_FAILED;
        break;
    }
    rastRaise(code, name);
    return code;
}

/* A new picture of the file's size holding its rows; see the header for partial results. */
TPicture* ImportTPicture(FILE* file, int format, rastProgressFunc progress, int* inputFormat,
                         char** headerInfo, rioPageFunc pageFunc) {
    static const char name[] = "ImportTPicture";
    if (headerInfo) *headerInfo = nullptr;
    Stream* s = nullptr;
    RCB* rcb = ieOpenReader(file, format, pageFunc, name, &s);
    if (!rcb) return nullptr;
    IeTarget t = {nullptr, uint32_t(rioGetRows(rcb)), 0};
    t.picture = ieAllocTarget(t.full, uint32_t(rioGetColumns(rcb)));
    if (!t.picture) return ieFinishImport(s, rcb, nullptr, false, false, nullptr, nullptr, name);
    t.picture->columnDPI = float(rioGetXResolution(rcb));
    t.picture->rowDPI = float(rioGetYResolution(rcb));
    bool cancelled = false;
    bool memoryOk = ieReadRows(rcb, t, nullptr, progress, name, &cancelled) != 0;
    return ieFinishImport(s, rcb, &t, memoryOk, cancelled, inputFormat, headerInfo, name);
}

/* As ImportTPicture, the picture resampled from the file's resolutions to the wanted ones
 * (no resampling when the file gives none).  Wanted resolutions must be positive. */
TPicture* ImportScaleTPicture(FILE* file, int format, rastProgressFunc progress, int* inputFormat,
                              char** headerInfo, int refuse, double rowDPI, double columnDPI, int,
                              int, rioPageFunc pageFunc) {
    static const char name[] = "ImportScaleTPicture";
    if (headerInfo) *headerInfo = nullptr;
    if (!(rowDPI > 0) || !(columnDPI > 0) || std::isinf(rowDPI) || std::isinf(columnDPI)) {
        rastRaise(RAST_ERR_RANGE, name);
        return nullptr;
    }
    Stream* s = nullptr;
    RCB* rcb = ieOpenReader(file, format, pageFunc, name, &s);
    if (!rcb) return nullptr;
    if (refuse) {
        rastRaise(RAST_ERR_UNSUPPORTED, name);
        return ieFinishImport(s, rcb, nullptr, false, false, nullptr, nullptr, name);
    }
    int32_t columns = rioGetColumns(rcb), rows = rioGetRows(rcb);
    double xres = rioGetXResolution(rcb), yres = rioGetYResolution(rcb);
    double sx = 1, sy = 1;
    if (xres != 0.0 && yres != 0.0) {
        sx = columnDPI / xres;
        sy = rowDPI / yres;
    }
    IeScale sc = {};
    uint32_t newColumns = ieScaledSize(columns, sx), newRows = ieScaledSize(rows, sy);
    if ((newColumns == 0 && columns > 0) || (newRows == 0 && rows > 0) || 32768.0 * sx > 4e9 ||
        32768.0 / sy > 4e9) {
        rastRaise(RAST_ERR_SIZE, name);
        return ieFinishImport(s, rcb, nullptr, false, false, nullptr, nullptr, name);
    }
    sc.rows = newRows;
    sc.fileRows = uint32_t(rows);
    sc.fx = uint32_t(32768.0 * sx);
    sc.fy = newRows < uint32_t(rows) ? uint32_t(32768.0 * sy) : uint32_t(32768.0 / sy);
    sc.columnsScaled = newColumns != uint32_t(columns);
    sc.shrinkColumns = newColumns < uint32_t(columns);
    IeTarget t = {ieAllocTarget(newRows, newColumns), newRows, 0};
    TPicture* picture = t.picture;
    bool memoryOk = picture != nullptr;
    if (memoryOk && sc.columnsScaled) {
        sc.scaled = alloc_sline(columns);
        sc.merged = alloc_sline(columns);
        memoryOk = sc.scaled && sc.merged;
    }
    bool cancelled = false;
    if (memoryOk) {
        picture->columnDPI = float(columnDPI);
        picture->rowDPI = float(rowDPI);
        memoryOk = ieReadRows(rcb, t, &sc, progress, name, &cancelled) != 0;
    } else if (picture) {
        rastRaise(RAST_ERR_MEMORY, name);
    }
    if (sc.scaled) free_sline(sc.scaled);
    if (sc.merged) free_sline(sc.merged);
    return ieFinishImport(s, rcb, picture ? &t : nullptr, memoryOk, cancelled, inputFormat,
                          headerInfo, name);
}

TPicture* ImportRotateTPicture(TPicture*, int) {
    rastRaise(RAST_ERR_UNSUPPORTED, "ImportRotateTPicture");
    return nullptr;
}

TPicture* rastImportImage(FILE* file, int format, rastProgressFunc progress, int* inputFormat,
                          char** headerInfo, rioPageFunc pageFunc) {
    if (!file) {
        rastRaise(RAST_ERR_NULL, "rastImportImage");
        return nullptr;
    }
    return ImportTPicture(file, format, progress, inputFormat, headerInfo, pageFunc);
}

TPicture* rastImportScaleImage(FILE* file, int format, rastProgressFunc progress, int* inputFormat,
                               char** headerInfo, double rowDPI, double columnDPI,
                               rioPageFunc pageFunc) {
    if (!file) {
        rastRaise(RAST_ERR_NULL, "rastImportImage");
        return nullptr;
    }
    return ImportScaleTPicture(file, format, progress, inputFormat, headerInfo, 0, rowDPI,
                               columnDPI, 0, 0, pageFunc);
}

/* Size, resolutions and format of a file without reading a row: 1, or 0 with *code 1 (no
 * stream; error recorded) or 11 (the raster cannot be opened; nothing recorded). */
int rastReadHeaderFromImageFile(FILE* file, int format, int* inputFormat, double* rows,
                                double* columns, double* columnDPI, double* rowDPI, int* code) {
    static const char name[] = "rastReadHeaderFromImageFile";
    int ignored = 0;
    if (!code) code = &ignored;
    *code = 0;
    Stream* s = file ? rioOpenStream(file, "r") : nullptr;
    if (!s) {
        *code = 1;
        return rastRaise(RAST_ERR_MEMORY, name);
    }
    int status = 0;
    RCB* rcb = rioOpenRead(s, format, &status, nullptr);
    if (!rcb) {
        *code = 11;
        rioCloseStream(s);
        return 0;
    }
    if (columnDPI) *columnDPI = rioGetXResolution(rcb);
    if (rowDPI) *rowDPI = rioGetYResolution(rcb);
    if (rows) *rows = rioGetRows(rcb);
    if (columns) *columns = rioGetColumns(rcb);
    if (inputFormat) *inputFormat = rioGetInputFormat(rcb);
    memFree(rioGetHeaderInfo(rcb));
    rioClose(rcb);
    rioCloseStream(s);
    return 1;
}

namespace {

/* The common end of a failed row write: the writer's status mapped, both closed. */
int ieWriteFailed(Stream* s, RCB* rcb) {
    ReportRioStatus(rioGetError(rcb), "ExportTPictureWindow");
    rioClose(rcb);
    rioCloseStream(s);
    return 0;
}

} // namespace

/* Writes rows r0..r1, columns c0..c1 (inclusive) of the picture: the window alone, or with
 * keepPosition at its place in a file that starts at row 0, column 0 (white above and left).
 * 1 once every byte reached the file; 0 with the error recorded. */
int ExportTPictureWindow(FILE* file, TPicture* picture, int format, char* headerInfo,
                         rastProgressFunc progress, rioAppendFunc appendFunc, int r0, int c0,
                         int r1, int c1, int keepPosition) {
    static const char name[] = "ExportTPictureWindow";
    if (!picture) return rastRaise(RAST_ERR_IMAGE, name);
    if (r0 < 0 || c0 < 0 || r1 < r0 || c1 < c0 || uint32_t(r1) >= picture->rows ||
        uint32_t(c1) >= picture->columns)
        return rastRaise(RAST_ERR_RANGE, name);
    Stream* s = rioOpenStream(file, "w");
    if (!s) {
        ieDiagnostic(594);
        return rastRaise(RAST_ERR_MEMORY, name);
    }
    int rows = keepPosition ? r1 + 1 : r1 - r0 + 1;
    int columns = keepPosition ? c1 + 1 : c1 - c0 + 1;
    int status = 0;
    RCB* rcb = rioOpenWrite(s, columns, rows, format, &status, appendFunc);
    if (!rcb) {
        ieDiagnostic(609);
        ReportRioStatus(status, name);
        rioCloseStream(s);
        return 0;
    }
    rioSetXResolution(rcb, picture->columnDPI);
    rioSetYResolution(rcb, picture->rowDPI);
    /* the block's size travels with it: the writers read exactly that many bytes */
    rioSetHeaderInfo(rcb, headerInfo);
    rioSetHeaderInfoSize(rcb, headerInfo ? int64_t(heapBlockSize(headerInfo)) : 0);
    for (int row = 0; keepPosition && row < r0; ++row) {
        int32_t* buf = rioGetRasterSline(rcb);
        buf[0] = buf[1] = -1;
        if (rioWriteRasterSline(rcb) != RIO_OK) {
            ieDiagnostic(635);
            return ieWriteFailed(s, rcb);
        }
        rioSwapRasterSlines(rcb);
    }
    for (int row = r0; row <= r1; ++row) {
        int32_t* buf = rioGetRasterSline(rcb);
        ReadSlineTPicture(picture, uint32_t(row), buf, uint32_t(c0), uint32_t(c1), nullptr);
        if (!keepPosition && c0 != 0) OffsetSline(buf, -c0);
        int st = rioWriteRasterSline(rcb);
        if (st != RIO_OK) {
            ieDiagnostic(658);
            ieDiagnosticLine("rioWriteRasterSline status = %d expected %d\n", st, 0);
            return ieWriteFailed(s, rcb);
        }
        rioSwapRasterSlines(rcb);
        if (progress && !progress(uint32_t(r1 - r0 + 1), uint32_t(row - r0 + 1))) {
            rioClose(rcb);
            rioCloseStream(s);
            ieDiagnostic(677);
            return rastRaise(RAST_ERR_CANCELLED, name);
        }
    }
    /* The finish (trailer, padding, page append) can fail too: that is no success. */
    int closed = rioClose(rcb);
    if (!rioCloseStream(s)) {
        ieDiagnosticLine("Failed in tileio line 674\n", 0, 0);
        return rastRaise(RAST_ERR_CLOSE, name);
    }
    if (closed != RIO_OK && closed != RIO_EOP) {
        ReportRioStatus(closed, name);
        return 0;
    }
    return 1;
}

int ExportTPicture(FILE* file, TPicture* picture, int format, char* headerInfo,
                   rastProgressFunc progress, rioAppendFunc appendFunc) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "ExportTPicture");
    if (picture->rows == 0 || picture->columns == 0)
        return rastRaise(RAST_ERR_SIZE, "ExportTPicture");
    return ExportTPictureWindow(file, picture, format, headerInfo, progress, appendFunc, 0, 0,
                                int(picture->rows) - 1, int(picture->columns) - 1, 1);
}

int rastExportImage(FILE* file, TPicture* picture, int format, char* headerInfo,
                    rastProgressFunc progress, rioAppendFunc appendFunc) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastExportImage");
    if (!file) return rastRaise(RAST_ERR_NULL, "rastExportImage");
    return ExportTPicture(file, picture, format, headerInfo, progress, appendFunc);
}

/* The window is in pixel numbers, bounds inclusive, and must lie inside the picture. */
int rastExportImageWindow(FILE* file, TPicture* picture, int format, char* headerInfo,
                          rastProgressFunc progress, void*, const GeoExtents* window,
                          int keepPosition) {
    static const char name[] = "rastExportImageWindow";
    if (!picture) return rastRaise(RAST_ERR_IMAGE, name);
    if (!file || !window) return rastRaise(RAST_ERR_NULL, name);
    const double cols = double(picture->columns), rows = double(picture->rows);
    if (!(window->xmin >= 0) || !(window->ymin >= 0) || !(window->xmax <= cols - 1) ||
        !(window->ymax <= rows - 1) || window->xmin > window->xmax || window->ymin > window->ymax)
        return rastRaise(RAST_ERR_RANGE, name);
    return ExportTPictureWindow(file, picture, format, headerInfo, progress, nullptr,
                                int(window->ymin), int(window->xmin), int(window->ymax),
                                int(window->xmax), keepPosition);
}
