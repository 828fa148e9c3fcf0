/*
 * fmt_ccrf.cpp - CalComp CCRF raster output (format 12).
 *
 *   rioInitCcrf, rioWriteCcrfHeader, rioWriteCcrfRow, rioFinishCcrf, rioCloseCcrf
 *
 * A job header of three text lines and fixed bytes that give the 32-bit words of a row and the
 * plot length in whole inches (16 bits each, high byte first), then every row as records of a
 * count byte (1 to 127) and the 4-byte word repeated that often, in memory order.  Rows have no
 * header and no end mark: the header fixes their length.  The packed row and its coding live in
 * the RCB (RIO_SLOT_JDL; an RCB writes one format).  The operations return 0 whatever their
 * writes did: a short write is recorded in the RCB's status and shows in the Stream's state.
 */
#include "drivers.h"
#include "plot.h"

#include <cstring>

namespace {

/* The job header's text lines, the fixed bytes before the row width, the bytes between row
 * width and plot length, the byte after it, and the trailer. */
constexpr char kCcrfJob[] = "&&&&CALCOMP DEVICE CONTROL\nCCRF()\n^^^^END OF FILE\n";
constexpr uint8_t kCcrfSetup[] = {0x02, 0x00, 0x06, 0x08, 0x00, 0x0A,
                                  0x01, 0x00, 0x08, 0x20, 0x00, 0x04};
constexpr uint8_t kCcrfBeforeLength[] = {0x00, 0x01};
constexpr uint8_t kCcrfAfterLength[] = {0x00};
constexpr uint8_t kCcrfTrailer[] = {0x00, 0x02, 0x00, 0x03, 0x00, 0x00};

constexpr int64_t CCRF_MAX_WORDS = 65535;
constexpr int32_t CCRF_MAX_REPEAT = 127;

/* Codes the row's words; returns the coded length (at most 5 x words). */
int32_t ccrfCode(const uint8_t* bits, int32_t words, uint8_t* out) {
    uint8_t* w = out;
    for (int32_t i = 0; i < words;) {
        const uint8_t* word = bits + 4 * int64_t(i);
        int32_t n = 1;
        while (n < CCRF_MAX_REPEAT && i + n < words && memcmp(word + 4 * n, word, 4) == 0)
            ++n;
        *w++ = uint8_t(n);
        memcpy(w, word, 4);
        w += 4;
        i += n;
    }
    return int32_t(w - out);
}

} // namespace

/* A reading RCB is refused (-16); a writing one gets its packed row and a code buffer of five
 * bytes per word, RIO_ERR_COLUMNS when the word count does not fit 16 bits. */
int rioInitCcrf(RCB* rcb) {
    int st = rioPlotRefuseReading(rcb, RIO_FMT_CCRF);
    if (st != RIO_OK || !rioWritesFormat(rcb, RIO_FMT_CCRF)) return st;
    int64_t words = (int64_t(rcb->columns < 0 ? 0 : rcb->columns) + 31) / 32;
    if (words > CCRF_MAX_WORDS) return rioRecord(rcb, RIO_ERR_COLUMNS);
    return rioPlotNewRow(rcb, RIO_SLOT_JDL, 0, 5 * words);
}

/* The plot length is (rows + y resolution - 1) / y resolution, truncated. */
int rioWriteCcrfHeader(RCB* rcb) {
    PlotRow* row = rioPlotRow(rcb, RIO_SLOT_JDL);
    double dpi = rioPlotDivisor(rcb->yResolution);
    int32_t inches = rioPlotTruncate((double(rcb->rows) + dpi - 1) / dpi);
    uint8_t words[2], length[2];
    rioPutBE16(words, uint32_t(row->words));
    rioPutBE16(length, uint32_t(inches));
    rioPlotWrite(rcb, kCcrfJob, sizeof kCcrfJob - 1);
    rioPlotWrite(rcb, kCcrfSetup, sizeof kCcrfSetup);
    rioPlotWrite(rcb, words, 2);
    rioPlotWrite(rcb, kCcrfBeforeLength, sizeof kCcrfBeforeLength);
    rioPlotWrite(rcb, length, 2);
    rioPlotWrite(rcb, kCcrfAfterLength, sizeof kCcrfAfterLength);
    return RIO_OK;
}

int rioWriteCcrfRow(RCB* rcb) {
    PlotRow* row = rioPlotRow(rcb, RIO_SLOT_JDL);
    rioPlotPack(rcb, row);
    rioPlotWrite(rcb, row->code, ccrfCode(row->bits, row->words, row->code));
    return RIO_OK;
}

int rioFinishCcrf(RCB* rcb) {
    rioPlotWrite(rcb, kCcrfTrailer, sizeof kCcrfTrailer);
    return RIO_OK;
}

int rioCloseCcrf(RCB* rcb) {
    return rioPlotFreeRow(rcb, RIO_SLOT_JDL);
}
