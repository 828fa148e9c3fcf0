/*
 * props.cpp - the properties that travel with a raster: size, resolutions, header info,
 * software tag, the own format's header values and the CALS texts.
 *
 *   rioGetError, rioClearError, rioGetWarning, rioGetInputFormat, rioGet/SetColumns,
 *   rioGet/SetRows, rioGet/SetXResolution, rioGet/SetYResolution, rioGet/SetHeaderInfo,
 *   rioGet/SetHeaderInfoSize, rioCopyHeaderInfo, rioGet/SetSoftwareTag, rioGet/SetHeaderByte,
 *   rioGet/SetXe, rioGet/SetYe, rioGet/SetCalsPelPath, rioGet/SetCalsLineProgression,
 *   rioGet/Set of the seven CALS texts
 *
 * Getters give 0 (or null) for a null RCB unless said otherwise; setters give RIO_ERR_RCB
 * for a null RCB and 0 otherwise.
 */
#include "rio_internal.h"

#include <cstring>

int rioGetError(RCB* rcb) {
    return rcb ? rcb->status : RIO_ERR_RCB;
}

void rioClearError(RCB* rcb) {
    if (!rcb) return;
    rcb->status = RIO_OK;
    rcb->warning = RIO_OK;
}

int rioGetWarning(RCB* rcb) {
    return rcb ? rcb->warning : RIO_ERR_RCB;
}

int rioGetInputFormat(RCB* rcb) {
    return rcb ? rcb->inputFormat : 0;
}

int rioGetColumns(RCB* rcb) {
    return rcb ? rcb->columns : 0;
}
int rioSetColumns(RCB* rcb, int columns) {
    if (!rcb) return RIO_ERR_RCB;
    rcb->columns = columns;
    return RIO_OK;
}
int rioGetRows(RCB* rcb) {
    return rcb ? rcb->rows : 0;
}
int rioSetRows(RCB* rcb, int rows) {
    if (!rcb) return RIO_ERR_RCB;
    rcb->rows = rows;
    return RIO_OK;
}
int rioGetHeaderByte(RCB* rcb) {
    return rcb ? rcb->headerByte : 0;
}
int rioSetHeaderByte(RCB* rcb, int value) {
    if (!rcb) return RIO_ERR_RCB;
    rcb->headerByte = value;
    return RIO_OK;
}
int rioGetXe(RCB* rcb) {
    return rcb ? rcb->xe : 0;
}
int rioSetXe(RCB* rcb, int value) {
    if (!rcb) return RIO_ERR_RCB;
    rcb->xe = value;
    return RIO_OK;
}
int rioGetYe(RCB* rcb) {
    return rcb ? rcb->ye : 0;
}
int rioSetYe(RCB* rcb, int value) {
    if (!rcb) return RIO_ERR_RCB;
    rcb->ye = value;
    return RIO_OK;
}
int rioGetCalsPelPath(RCB* rcb) {
    return rcb ? rcb->calsPelPath : 0;
}
int rioSetCalsPelPath(RCB* rcb, int value) {
    if (!rcb) return RIO_ERR_RCB;
    rcb->calsPelPath = value;
    return RIO_OK;
}
int rioGetCalsLineProgression(RCB* rcb) {
    return rcb ? rcb->calsLineProgression : 0;
}
int rioSetCalsLineProgression(RCB* rcb, int value) {
    if (!rcb) return RIO_ERR_RCB;
    rcb->calsLineProgression = value;
    return RIO_OK;
}

double rioGetXResolution(RCB* rcb) {
    return rcb ? rcb->xResolution : 0.0;
}

int rioSetXResolution(RCB* rcb, double dpi) {
    if (!rcb) return RIO_ERR_RCB;
    rcb->xResolution = dpi;
    return RIO_OK;
}

double rioGetYResolution(RCB* rcb) {
    return rcb ? rcb->yResolution : 0.0;
}

int rioSetYResolution(RCB* rcb, double dpi) {
    if (!rcb) return RIO_ERR_RCB;
    rcb->yResolution = dpi;
    return RIO_OK;
}

char* rioGetHeaderInfo(RCB* rcb) {
    return rcb ? reinterpret_cast<char*>(rcb->headerInfo) : nullptr;
}

/* The caller keeps owning a block it hands in; the core never frees it. */
int rioSetHeaderInfo(RCB* rcb, char* info) {
    if (!rcb) return RIO_ERR_RCB;
    rcb->headerInfo = reinterpret_cast<uint8_t*>(info);
    rcb->ownsHeaderInfo = 0;
    return RIO_OK;
}

int64_t rioGetHeaderInfoSize(RCB* rcb) {
    return rcb ? rcb->headerInfoSize : 0;
}

int rioSetHeaderInfoSize(RCB* rcb, int64_t size) {
    if (!rcb) return RIO_ERR_RCB;
    rcb->headerInfoSize = size;
    return RIO_OK;
}

/* Stores a C-heap copy of size bytes as the header info (a reader's block for the caller to
 * take and free with memFree).  An earlier copy made here is freed; a block the caller handed
 * in is left alone.  RIO_ERR_MEMORY when there is no room. */
int rioCopyHeaderInfo(RCB* rcb, int64_t size, const void* bytes) {
    if (!rcb) return RIO_ERR_RCB;
    if (size < 0 || (size > 0 && !bytes)) return RIO_ERR_PARAM;
    uint8_t* copy = static_cast<uint8_t*>(memAlloc(size_t(size)));
    if (!copy) return RIO_ERR_MEMORY;
    if (size > 0) memcpy(copy, bytes, size_t(size));
    if (rcb->ownsHeaderInfo) memFree(rcb->headerInfo);
    rcb->headerInfo = copy;
    rcb->headerInfoSize = size;
    rcb->ownsHeaderInfo = 1;
    return RIO_OK;
}

/* A NUL-terminated copy of the four characters in one static buffer; blanks for null. */
const char* rioGetSoftwareTag(RCB* rcb) {
    static char tag[5];
    memcpy(tag, rcb ? rcb->softwareTag : "    ", 4);
    tag[4] = 0;
    return tag;
}

int rioSetSoftwareTag(RCB* rcb, const char* tag) {
    if (!rcb) return RIO_ERR_RCB;
    if (!tag) return RIO_ERR_PARAM;
    size_t n = strnlen(tag, 4);
    memset(rcb->softwareTag, ' ', 4);
    memcpy(rcb->softwareTag, tag, n);
    return RIO_OK;
}

namespace {

const char* calsText(const char* text) {
    return text[0] ? text : "NONE";
}

void setCalsText(char* field, size_t size, const char* text) {
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) memcpy(field, text, n);
    field[n] = 0;
}

} // namespace

const char* rioGetSrcdocid(RCB* rcb) {
    return rcb ? calsText(rcb->srcdocid) : "NONE";
}
int rioSetSrcdocid(RCB* rcb, const char* text) {
    if (!rcb) return RIO_ERR_RCB;
    setCalsText(rcb->srcdocid, sizeof rcb->srcdocid, text);
    return RIO_OK;
}
const char* rioGetDstdocid(RCB* rcb) {
    return rcb ? calsText(rcb->dstdocid) : "NONE";
}
int rioSetDstdocid(RCB* rcb, const char* text) {
    if (!rcb) return RIO_ERR_RCB;
    setCalsText(rcb->dstdocid, sizeof rcb->dstdocid, text);
    return RIO_OK;
}
const char* rioGetTxtfilid(RCB* rcb) {
    return rcb ? calsText(rcb->txtfilid) : "NONE";
}
int rioSetTxtfilid(RCB* rcb, const char* text) {
    if (!rcb) return RIO_ERR_RCB;
    setCalsText(rcb->txtfilid, sizeof rcb->txtfilid, text);
    return RIO_OK;
}
const char* rioGetFigid(RCB* rcb) {
    return rcb ? calsText(rcb->figid) : "NONE";
}
int rioSetFigid(RCB* rcb, const char* text) {
    if (!rcb) return RIO_ERR_RCB;
    setCalsText(rcb->figid, sizeof rcb->figid, text);
    return RIO_OK;
}
const char* rioGetSrcgph(RCB* rcb) {
    return rcb ? calsText(rcb->srcgph) : "NONE";
}
int rioSetSrcgph(RCB* rcb, const char* text) {
    if (!rcb) return RIO_ERR_RCB;
    setCalsText(rcb->srcgph, sizeof rcb->srcgph, text);
    return RIO_OK;
}
const char* rioGetDoccls(RCB* rcb) {
    return rcb ? calsText(rcb->doccls) : "NONE";
}
int rioSetDoccls(RCB* rcb, const char* text) {
    if (!rcb) return RIO_ERR_RCB;
    setCalsText(rcb->doccls, sizeof rcb->doccls, text);
    return RIO_OK;
}
const char* rioGetNotes(RCB* rcb) {
    return rcb ? calsText(rcb->notes) : "NONE";
}
int rioSetNotes(RCB* rcb, const char* text) {
    if (!rcb) return RIO_ERR_RCB;
    setCalsText(rcb->notes, sizeof rcb->notes, text);
    return RIO_OK;
}
