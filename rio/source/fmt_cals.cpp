/*
 * fmt_cals.cpp - CALS Type I raster files (format 6).
 *
 *   rioInitCals, rioReadCalsHeader, rioWriteCalsHeader, rioFinishCals
 *
 * A file is a text header of sixteen 128-character records (no line ends) and, from byte
 * 2048, the picture as G4 rows, most significant bit first, ended by the EOFB.  Records 1 to
 * 6 and 11 carry descriptive texts, 7 the raster type (must be 1), 8 the orientation, 9 the
 * size in pels, 10 the density; 12 to 16 are blank.  A record's value starts two characters
 * after its first colon.  The reader keeps records 1 to 6 and 11 (trailing blanks removed) in
 * the header info as "Cals", NUL, then each text and a NUL; a writer handed such header info
 * writes those records back as they were.
 */
#include "ccitt.h"
#include "drivers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int CALS_RECORD = 128;
constexpr int CALS_RECORDS = 16;
constexpr int CALS_INFO = 908;
constexpr int CALS_TEXTS = 7;                    /* records 1 to 6 and 11 */
constexpr unsigned CALS_MAX_PELS = 999999;       /* six digits in "rpelcnt" */
constexpr unsigned long CALS_MAX_DENSITY = 9999; /* four digits in "rdensty" */

const char* const kTextNames[CALS_TEXTS] = {"srcdocid", "dstdocid", "txtfilid", "figid",
                                            "srcgph",   "doccls",   "notes"};

/* The RCB text of text index i (records 1-6, then 11) and its capacity. */
char* textOf(RCB* rcb, int i, int* capacity) {
    static const int caps[CALS_TEXTS] = {RIO_CALS_SRCDOCID, RIO_CALS_DSTDOCID, RIO_CALS_TXTFILID,
                                         RIO_CALS_FIGID,    RIO_CALS_SRCGPH,   RIO_CALS_DOCCLS,
                                         RIO_CALS_NOTES};
    char* texts[CALS_TEXTS] = {rcb->srcdocid, rcb->dstdocid, rcb->txtfilid, rcb->figid,
                               rcb->srcgph,   rcb->doccls,   rcb->notes};
    *capacity = caps[i];
    return texts[i];
}

/* The value of a record as a NUL-terminated text: from two characters after the first colon
 * to the end of the record, trailing blanks kept.  No colon (or one too near the end): an
 * empty value. */
void recordValue(const char* rec, char* value) {
    const char* colon = static_cast<const char*>(std::memchr(rec, ':', CALS_RECORD));
    int from = colon ? int(colon - rec) + 2 : CALS_RECORD;
    int n = from < CALS_RECORD ? CALS_RECORD - from : 0;
    std::memcpy(value, rec + (CALS_RECORD - n), size_t(n));
    value[n] = 0;
}

/* Length of the record without its trailing blanks. */
int trimmedLength(const char* rec) {
    int n = CALS_RECORD;
    while (n > 0 && (rec[n - 1] == ' ' || rec[n - 1] == 0))
        --n;
    return n;
}

/* Interprets the numeric records 7 to 10; the status (recorded) or 0. */
int readNumbers(RCB* rcb, int record, const char* value) {
    switch (record) {
    case 7:
        if (value[0] != '1') return rioRecord(rcb, RIO_ERR_FORMAT);
        return RIO_OK;
    case 8: {
        int pel = 0, line = 90;
        if (std::sscanf(value, "%3d,%3d", &pel, &line) != 2) pel = 0, line = 90;
        if ((pel != 0 && pel != 90 && pel != 180 && pel != 270) || (line != 90 && line != 270))
            rioWarn(rcb, RIO_ERR_HEADER);
        rcb->calsPelPath = pel;
        rcb->calsLineProgression = line;
        return RIO_OK;
    }
    case 9: {
        int columns = 0, rows = 0;
        if (std::sscanf(value, "%6d,%6d", &columns, &rows) != 2)
            return rioRecord(rcb, RIO_ERR_HEADER);
        if (columns <= 0) return rioRecord(rcb, RIO_ERR_COLUMNS);
        if (rows <= 0) return rioRecord(rcb, RIO_ERR_ROWS);
        if (columns % 8) rioWarn(rcb, RIO_ERR_COLUMNS);
        if (columns > rcb->columns) return rioRecord(rcb, RIO_ERR_COLUMNS);
        if (rows > rcb->rows) return rioRecord(rcb, RIO_ERR_ROWS);
        rcb->columns = columns;
        rcb->rows = rows;
        return RIO_OK;
    }
    case 10: {
        long density = 0;
        if (std::sscanf(value, "%ld", &density) != 1) return rioRecord(rcb, RIO_ERR_HEADER);
        if (density != 200 && density != 240 && density != 300 && density != 400 &&
            density != 600 && density != 1200)
            rioWarn(rcb, RIO_ERR_HEADER);
        rcb->xResolution = rcb->yResolution = double(density);
        return RIO_OK;
    }
    }
    return RIO_OK;
}

} // namespace

int rioInitCals(RCB* rcb) {
    return ccittInitStates(rcb, RIO_FMT_CALS);
}

/* Reads the sixteen records; the look-ahead that detection kept is the start of record 1.
 * The header info is handed to the RCB once the header was read whole. */
int rioReadCalsHeader(RCB* rcb) {
    char info[CALS_INFO];
    std::memcpy(info, "Cals", 5);
    int used = 5, text = 0;
    for (int record = 1; record <= CALS_RECORDS; ++record) {
        char rec[CALS_RECORD];
        if (rioReadInput(rcb, rec, CALS_RECORD) < CALS_RECORD) return rioRecord(rcb, RIO_ERR_IO);
        if (record > 11) continue;
        char value[CALS_RECORD + 1];
        recordValue(rec, value);
        if (record <= 6 || record == 11) {
            int capacity = 0;
            char* dst = textOf(rcb, text++, &capacity);
            std::snprintf(dst, size_t(capacity) + 1, "%s", value);
            int n = trimmedLength(rec);
            std::memcpy(info + used, rec, size_t(n));
            used += n;
            info[used++] = 0;
        } else if (int status = readNumbers(rcb, record, value)) {
            return status;
        }
    }
    if (int status = rioCopyHeaderInfo(rcb, used, info)) return rioRecord(rcb, status);
    return RIO_OK;
}

namespace {

/* The n-th NUL-terminated text after "Cals" in header info, or "" when it has fewer. */
const char* infoText(const RCB* rcb, int n, char* buffer) {
    const char* p = reinterpret_cast<const char*>(rcb->headerInfo);
    const char* end = p + rcb->headerInfoSize;
    p += 5;
    for (; p < end; --n) {
        const char* nul = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
        int len = int((nul ? nul : end) - p);
        if (n == 0) {
            if (len > CALS_RECORD) len = CALS_RECORD;
            std::memcpy(buffer, p, size_t(len));
            buffer[len] = 0;
            return buffer;
        }
        p += len + 1;
    }
    return "";
}

bool hasCalsInfo(const RCB* rcb) {
    return rcb->headerInfo && rcb->headerInfoSize >= 5 &&
           std::memcmp(rcb->headerInfo, "Cals", 5) == 0;
}

/* One text record: from the header info as it was read, else "name: text" from the RCB
 * (an empty text becomes "NONE"). */
void textRecord(RCB* rcb, int i, char* rec) {
    char buffer[CALS_RECORD + 1];
    if (hasCalsInfo(rcb)) {
        std::snprintf(rec, CALS_RECORD + 1, "%-128.128s", infoText(rcb, i, buffer));
        return;
    }
    int capacity = 0;
    char* text = textOf(rcb, i, &capacity);
    if (!text[0]) std::snprintf(text, size_t(capacity) + 1, "NONE");
    int width = 126 - int(std::strlen(kTextNames[i]));
    std::snprintf(rec, CALS_RECORD + 1, "%s: %-*.*s", kTextNames[i], width, width, text);
}

} // namespace

/* Writes the sixteen records.  Sizes beyond the six digits of "rpelcnt" are refused; an
 * orientation without line progression becomes 270 and a missing density (below 0.1, or not a
 * number) 400 (warnings), a density beyond four digits 9999 (warning), so every record is
 * exactly 128 characters.  The density is bounded before it becomes an integer. */
int rioWriteCalsHeader(RCB* rcb) {
    if (rcb->columns < 0 || unsigned(rcb->columns) > CALS_MAX_PELS)
        return rioRecord(rcb, RIO_ERR_COLUMNS);
    if (rcb->rows < 0 || unsigned(rcb->rows) > CALS_MAX_PELS) return rioRecord(rcb, RIO_ERR_ROWS);
    if (rcb->calsLineProgression == 0) {
        rcb->calsLineProgression = 270;
        rioWarn(rcb, RIO_ERR_HEADER);
    }
    if (!(rcb->xResolution >= 0.1)) {
        rcb->xResolution = 400;
        rioWarn(rcb, RIO_ERR_HEADER);
    }
    unsigned long density = CALS_MAX_DENSITY;
    if (rcb->xResolution < double(CALS_MAX_DENSITY + 1))
        density = (unsigned long)(rcb->xResolution);
    else
        rioWarn(rcb, RIO_ERR_HEADER);
    int pel = rcb->calsPelPath, line = rcb->calsLineProgression;
    if (pel < 0 || pel > 999) pel = 0;
    if (line < 0 || line > 999) line = 270;
    char recs[CALS_RECORDS][CALS_RECORD + 1];
    for (int i = 0; i < 6; ++i)
        textRecord(rcb, i, recs[i]);
    std::snprintf(recs[6], CALS_RECORD + 1, "%-128.128s", "rtype: 1");
    std::snprintf(recs[7], CALS_RECORD + 1, "rorient: %3.3d,%3.3d %-111.111s", pel, line, "");
    /* rioOpenWrite refused sizes below 0 and 1: both have at most six digits here */
    const unsigned columns = unsigned(rcb->columns) % (CALS_MAX_PELS + 1);
    const unsigned rows = unsigned(rcb->rows) % (CALS_MAX_PELS + 1);
    std::snprintf(recs[8], CALS_RECORD + 1, "rpelcnt: %6.6u,%6.6u %-105.105s", columns, rows, "");
    std::snprintf(recs[9], CALS_RECORD + 1, "rdensty: %4.4lu %-114.114s",
                  density % (CALS_MAX_DENSITY + 1), "");
    textRecord(rcb, 6, recs[10]);
    for (int i = 11; i < CALS_RECORDS; ++i)
        std::snprintf(recs[i], CALS_RECORD + 1, "%128s", "");
    for (int i = 0; i < CALS_RECORDS; ++i)
        if (rioStreamWrite(recs[i], CALS_RECORD, rcb->output) != CALS_RECORD)
            return rioRecord(rcb, RIO_ERR_IO);
    return RIO_OK;
}

/* The EOFB; an output on which no row was written still gets its header first. */
int rioFinishCals(RCB* rcb) {
    if (!rcb->headerWritten) {
        rcb->headerWritten = 1;
        if (int s = rioWriteCalsHeader(rcb)) return s;
    }
    return rioWriteG4Eofb(rcb);
}
