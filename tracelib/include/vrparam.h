/*
 * vrparam.h - the recognition parameters of one conversion and the MAP parameter block.
 *
 * vrRecogParam is made per conversion by the front end (direct pool tier), adjusted there and
 * handed to every stage: the mode (CAD or MAP), the DPI, the windows of the object size
 * filter, width limits and the desegmentation switches.  Its layout is fixed (the offsets are
 * checked below) because stages of both modes read it field by field.
 *
 * The MAP parameter block keeps, for the process, the MAP conversion's settings as the caller
 * gave them (lengths in inches 'I', millimetres 'M' or pixels 'P') and converts the lengths to
 * pixels for a DPI: v * dpi, v / 25.4 * dpi or v, rounded half away from zero.  The getters
 * convert every length at once and keep the results until a setter changes a value, the pen
 * widths or the units, or a getter asks for another DPI.  Illegal ids and units are reported
 * at VR_LEVEL_SEVERE with VR_ERR_INTERNAL; under a hook that returns, the getters answer 1.
 */
#ifndef ZELRAST_TRACELIB_VRPARAM_H
#define ZELRAST_TRACELIB_VRPARAM_H

#include <cstddef>
#include <cstdint>

#include "vrdefs.h"

enum VrParamKind : uint8_t {
    VR_KIND_CAD = 1,
    VR_KIND_MAP = 2,
};

constexpr uint16_t VR_WIDTH_END = 0xffff; /* ends the widths list */
constexpr int32_t VR_WIDTH_COUNT = 8;     /* widths in the list before its end mark */

struct vrRecogParam {
    uint8_t kind;      /* VR_KIND_CAD or VR_KIND_MAP; drivers refuse the wrong kind */
    uint8_t zero;      /* always 0 */
    uint16_t dpi;      /* the picture's row DPI, truncated */
    uint16_t noiseMin; /* object size filter: the noise window */
    uint16_t noiseMax;
    uint16_t spare;                      /* 1, read by nothing */
    uint16_t maxLineWidth;               /* pixels; half of it bounds the dominant width */
    uint16_t alignTolerance;             /* reach of the spatial desegmentation */
    uint16_t widths[VR_WIDTH_COUNT + 1]; /* ascending pixels, ended by VR_WIDTH_END */
    uint16_t smallMin;                   /* object size filter: the small window */
    uint16_t smallMax;
    uint16_t mapReach;
    uint16_t smallDestination; /* 0 delete small objects, 1 set them aside, 2 convert them */
    int32_t spatialFlag;
    uint16_t smoothing; /* MAP partition tolerance */
    int32_t mapFlag;
    int32_t DesegVec;
    int32_t DesegArc;
    int32_t blobAttributes; /* arrow-head recognition on */
};
static_assert(offsetof(vrRecogParam, dpi) == 2 && offsetof(vrRecogParam, spare) == 8);
static_assert(offsetof(vrRecogParam, widths) == 14 && offsetof(vrRecogParam, smallMin) == 32);
static_assert(offsetof(vrRecogParam, spatialFlag) == 40 && offsetof(vrRecogParam, smoothing) == 44);
static_assert(offsetof(vrRecogParam, mapFlag) == 48 &&
              offsetof(vrRecogParam, blobAttributes) == 60);
static_assert(sizeof(vrRecogParam) == 64);

/* A record with the defaults of kind 1 (CAD) or, for any other kind, MAP; from the direct pool
 * tier.  Out of memory is reported at VR_LEVEL_FATAL with VR_ERR_MEMORY (null when the hook
 * returns). */
vrRecogParam* vrCreateVrRecogParam(int32_t kind);

/* Gives the record back to the pool.  Safe on null. */
void vrFreeVrRecogParam(vrRecogParam* param);

/* Writes the eight widths in order and the end mark after them. */
void vrSetRecogWidths(vrRecogParam* param, const uint16_t widths[VR_WIDTH_COUNT]);

/* ---- the MAP parameter block ---- */

constexpr int32_t VR_MAP_VALUES = 8; /* value ids 0..7 */
constexpr int32_t VR_MAP_PENS = 8;

/* Value ids the MAP conversion uses; 2 and 6 hold integers, the others lengths. */
enum VrMapValueId : int32_t {
    VR_MAP_SMOOTHING = 2,
    VR_MAP_REACH = 5,
    VR_MAP_SMALL_DESTINATION = 6,
    VR_MAP_MAX_LINE_WIDTH = 7,
};

/* The block's part of the library state (vrstate.h). */
struct VrMapParams {
    char units;                      /* 'I', 'M' or 'P' */
    int32_t converted;               /* 1 while the pixel values belong to dpi */
    double dpi;                      /* DPI of the kept pixel values */
    double lengths[VR_MAP_VALUES];   /* length values by id, in units */
    int32_t integers[VR_MAP_VALUES]; /* integer values by id (2 and 6) */
    int32_t flags[VR_MAP_VALUES];    /* flags 2..5, stored only */
    double pens[VR_MAP_PENS];        /* pen widths, in units */
    int32_t pixels[VR_MAP_VALUES];   /* the lengths in pixels */
    int32_t penPixels[VR_MAP_PENS];  /* the pen widths in pixels */
};

/* Sets value id 0..7: a length for most ids, the double truncated toward zero (saturated, NaN
 * as 0) for ids 2 and 6. */
void set_mapparam_val(int32_t id, double value);

/* Sets flag id 2..5. */
void set_mapparam_bol(int32_t id, int32_t value);

/* Loads the eight pen widths. */
void set_mapparam_pens(const double widths[VR_MAP_PENS]);

/* Sets the units character. */
void set_mapparam_units(char units);

/* Value id 0..7 for dpi: lengths in pixels, ids 2 and 6 as stored; 1 after a report. */
int32_t get_mapparam(int32_t id, int32_t dpi);

/* The eight pen widths in pixels for dpi, into out.  Selector 0 is the only one; another is
 * reported and the widths are still given. */
void get_mapparam_pens(int32_t selector, int32_t dpi, int32_t out[VR_MAP_PENS]);

#endif
