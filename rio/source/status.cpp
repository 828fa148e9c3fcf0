/*
 * status.cpp - recording statuses and their texts.
 *
 *   rioRecord, rioWarn, rioErrorText, rioPerror
 *
 * An RCB keeps the first failure as its sticky status and the first warning as its sticky
 * warning; later ones never replace them, so the caller learns the cause, not a consequence.
 */
#include "rio_internal.h"

#include <cstring>

int rioRecord(RCB* rcb, int status) {
    if (rcb && status != RIO_OK && rcb->status == RIO_OK) rcb->status = status;
    return status;
}

int rioWarn(RCB* rcb, int w) {
    if (rcb && w != RIO_OK && rcb->warning == RIO_OK) rcb->warning = w;
    return w;
}

namespace {

struct StatusText {
    int status;
    const char* text;
};

constexpr StatusText statusTexts[] = {
    {RIO_OK, "successful operation"},
    {RIO_EOP, "EOP in input data"},
    {RIO_ERR_FORMAT, "unknown raster format type"},
    {RIO_ERR_MEMORY, "out of memory"},
    {RIO_ERR_PARAM, "parameter out of range or illegal value"},
    {RIO_ERR_MODE, "wrong mode for this operation"},
    {RIO_ERR_STREAM, "Stream not opened correctly"},
    {RIO_ERR_IO, "Stream I/O error"},
    {RIO_ERR_RCB, "RCB not open correctly"},
    {RIO_ERR_EOF, "unexpected input Stream EOF"},
    {RIO_ERR_HEADER, "bad header data"},
    {RIO_ERR_DATA, "undecipherable or illegal raster data"},
    {RIO_ERR_EXTENSION, "raster format extension not supported"},
    {RIO_ERR_COLUMNS, "too many or too few columns"},
    {RIO_ERR_ROWS, "too many or too few rows"},
    {RIO_ERR_NOT_IMPLEMENTED, "read or write function not implemented"},
    {RIO_ERR_INTERNAL, "internal or debugging error"},
};

static_assert(sizeof(statusTexts) / sizeof(statusTexts[0]) == 17);

} // namespace

/* A positive status is a runtime error number; codes without a text (-6, -17, below -18)
 * give "unknown error". */
const char* rioErrorText(int status) {
    if (status > 0) return strerror(status);
    for (const StatusText& t : statusTexts)
        if (t.status == status) return t.text;
    return "unknown error";
}

/* The prefix goes to the standard error stream, the text to the standard output. */
void rioPerror(const char* prefix, int status) {
    if (prefix) fprintf(stderr, "%s: ", prefix);
    puts(rioErrorText(status));
}
