/*
 * fmt_vbf.cpp - Versatec Block Format output (format 16).
 *
 *   rioInitVbf, rioWriteVbfHeader, rioWriteVbfRow, rioFinishVbf, rioCloseVbf
 *
 * A sequence of records of big-endian 16-bit words: a command word (0x1801, 0x1802 or 0x1803),
 * the count of data bytes, the data.  Every row goes out as exactly one plotter line, whose
 * width in bytes depends on the plotter model named by the environment variable "ZEL_VBF"
 * (read at every open): a wider picture is cut at the plotter's width, a narrower one padded
 * white.  A name that is no model refuses the open.  The packed row lives in the RCB
 * (RIO_SLOT_VBF).  The operations return 0 whatever their writes did: a short write is
 * recorded in the RCB's status and shows in the Stream's own state.
 */
#include "drivers.h"
#include "plot.h"

#include <cstdlib>
#include <cstring>

namespace {

struct VbfModel {
    const char* name; /* value of ZEL_VBF; null for the default when it is not set */
    int32_t lineBytes;
};

/* The plotter models, compared case-sensitively; a model's number is its position + 1. */
constexpr VbfModel kVbfModels[] = {
    {nullptr, 1760},  {"V8510", 1320},   {"V8624", 576},     {"V8624HR", 1152},
    {"V8625", 588},   {"V8625HR", 1176}, {"V8636", 880},     {"V8636HR", 1760},
    {"V8810A", 264},  {"V8810AHR", 512}, {"V8810B", 264},    {"V8810BHR", 512},
    {"V8836", 880},   {"V8836HR", 1760}, {"V8910C", 1284},   {"V8910", 1320},
    {"V8924C", 564},  {"V8924", 588},    {"V8924HRC", 1128}, {"V8924HR", 1176},
    {"V8925C", 576},  {"V8925", 588},    {"V8925HRC", 1152}, {"V8925HR", 1176},
    {"V8936C", 856},  {"V8936", 880},    {"V8936HRC", 1712}, {"V8936HR", 1760},
    {"V8944C", 1052}, {"V8944", 1076},   {"V8944HRC", 2104}, {"V8944HR", 2152},
    {"V8770", 1760},  {"V8770E", 1760},
};
static_assert(sizeof kVbfModels / sizeof kVbfModels[0] == 34);

constexpr char kVbfEnv[] = "ZEL_VBF";

/* Record commands, the set-up word of the header and the end-of-plot word of the trailer. */
enum : uint32_t {
    VBF_START = 0x1801,
    VBF_DATA = 0x1802,
    VBF_END = 0x1803,
    VBF_SETUP = 0x8200,
    VBF_END_OF_PLOT = 0xFFFF
};

/* The model the environment names: its position, or -1 for a name that is no model. */
int vbfModel() {
    const char* name = getenv(kVbfEnv);
    if (!name) return 0;
    for (int i = 1; i < int(sizeof kVbfModels / sizeof kVbfModels[0]); ++i)
        if (strcmp(name, kVbfModels[i].name) == 0) return i;
    return -1;
}

/* Sends the words, each big-endian in 16 bits. */
template <size_t N> void vbfWords(RCB* rcb, const uint32_t (&words)[N]) {
    uint8_t b[2 * N];
    for (size_t i = 0; i < N; ++i)
        rioPutBE16(b + 2 * i, words[i]);
    rioPlotWrite(rcb, b, int(2 * N));
}

} // namespace

/* A reading RCB is refused (-16), as is a writing one whose ZEL_VBF names no model; otherwise
 * the packed row holds at least one plotter line. */
int rioInitVbf(RCB* rcb) {
    int st = rioPlotRefuseReading(rcb, RIO_FMT_VBF);
    if (st != RIO_OK || !rioWritesFormat(rcb, RIO_FMT_VBF)) return st;
    int model = vbfModel();
    if (model < 0) return rioRecord(rcb, RIO_ERR_NOT_IMPLEMENTED);
    int32_t line = kVbfModels[model].lineBytes;
    st = rioPlotNewRow(rcb, RIO_SLOT_VBF, line, 0);
    if (st == RIO_OK) rioPlotRow(rcb, RIO_SLOT_VBF)->lineBytes = line;
    return st;
}

/* Start, an empty data record and the set-up record of resolution and line width; the
 * resolution is the mean of x and y, truncated. */
int rioWriteVbfHeader(RCB* rcb) {
    PlotRow* row = rioPlotRow(rcb, RIO_SLOT_VBF);
    int32_t dpi = rioPlotTruncate((rcb->xResolution + rcb->yResolution) / 2);
    const uint32_t header[] = {
        VBF_START, 0, VBF_DATA, 0, VBF_DATA, 6, VBF_SETUP, uint32_t(dpi), uint32_t(row->lineBytes)};
    vbfWords(rcb, header);
    return RIO_OK;
}

int rioWriteVbfRow(RCB* rcb) {
    PlotRow* row = rioPlotRow(rcb, RIO_SLOT_VBF);
    rioPlotPack(rcb, row);
    const uint32_t head[] = {VBF_DATA, uint32_t(row->lineBytes) + 2, uint32_t(row->lineBytes)};
    vbfWords(rcb, head);
    rioPlotWrite(rcb, row->bits, row->lineBytes);
    return RIO_OK;
}

int rioFinishVbf(RCB* rcb) {
    const uint32_t trailer[] = {VBF_DATA, 2, VBF_END_OF_PLOT, VBF_END, 0};
    vbfWords(rcb, trailer);
    return RIO_OK;
}

int rioCloseVbf(RCB* rcb) {
    return rioPlotFreeRow(rcb, RIO_SLOT_VBF);
}
