/*
 * vrdefs.h - the conventions every module of the vectoriser shares.
 *
 * Results: a conversion entry returns 0 (done), 20 (nothing converted), 24 (a library error or
 * a signal) or 27 (out of memory).  Failures inside the library go through VrReportError
 * (vrerror.h) with a level and a code; a report at VR_LEVEL_SEVERE or above never returns to
 * the stage that made it, so stages do no clean-up after such a report.  Internal
 * inconsistencies go through Err_Rtn with one of the internal error numbers below.
 *
 * Units: lengths are pixels until junction processing, then the extended form, 1/1024 pixel
 * (a pixel coordinate shifted left by 10).  Pixel-form coordinates are unsigned 16-bit (x the
 * column, y the row, rows growing downwards); extended coordinates are signed 32-bit from 0 to
 * VR_EXT_MAX.  Line and junction widths are unsigned 16-bit in fifths of a pixel (10 = two
 * pixels); the output sends width * 1024 / 5, truncated.
 */
#ifndef ZELRAST_TRACELIB_VRDEFS_H
#define ZELRAST_TRACELIB_VRDEFS_H

#include <cstdint>

/* ---- results of the conversion entries ---- */

enum VrResult : int32_t {
    VR_RESULT_OK = 0,
    VR_RESULT_NOTHING = 20, /* nothing was converted */
    VR_RESULT_ERROR = 24,   /* a library error or a signal ended the conversion */
    VR_RESULT_MEMORY = 27,  /* out of memory */
};

/* ---- report levels and codes ---- */

enum VrErrorLevel : int32_t {
    VR_LEVEL_DEBUG = 0,
    VR_LEVEL_INFO = 1,
    VR_LEVEL_ADVISORY = 2,
    VR_LEVEL_WARNING = 3,
    VR_LEVEL_SEVERE = 4,
    VR_LEVEL_ERROR = 5,
    VR_LEVEL_FATAL = 6,
};

/* Reports from this level on are written to the log; from the hook level on they also set the
 * last error code and reach the error hook, which does not return to the reporting stage. */
constexpr int32_t VR_LOG_THRESHOLD = VR_LEVEL_ADVISORY;
constexpr int32_t VR_HOOK_THRESHOLD = VR_LEVEL_SEVERE;

enum VrErrorCode : int32_t {
    VR_ERR_NONE = 0,
    VR_ERR_RASTER = 2,   /* the raster input cannot be read */
    VR_ERR_MEMORY = 6,   /* out of memory: the entries answer VR_RESULT_MEMORY */
    VR_ERR_INTERNAL = 7, /* an internal, parameter or consistency error */
};

/* ---- internal error numbers (Err_Rtn) ---- */

enum VrInternalErrorNumber : int32_t {
    VR_INTERNAL_GENERAL = 57,   /* VrInternalError, the checker's default cases, width lists */
    VR_INTERNAL_RECORDS = 58,   /* record types and topology references */
    VR_INTERNAL_JUNCTION = 59,  /* line splitting and junction replacement */
    VR_INTERNAL_ARC = 62,       /* arc recognition */
    VR_INTERNAL_DESEG = 63,     /* desegmentation helpers and junction pairing */
    VR_INTERNAL_DIRECTION = 213 /* end directions of records */
};

/* ---- coordinate forms and widths ---- */

constexpr int32_t VR_EXT_SHIFT = 10;               /* pixel << 10 = extended */
constexpr int32_t VR_EXT_ONE = 1 << VR_EXT_SHIFT;  /* one pixel in extended units */
constexpr int32_t VR_EXT_MAX = 65535 * VR_EXT_ONE; /* 0x3fffc00, the largest valid coordinate */
constexpr int32_t VR_WIDTH_FIFTHS = 5;             /* width units per pixel */
static_assert(VR_EXT_MAX == 0x3fffc00);

/* ---- arc direction ----
 *
 * Every arc record (flat arcs, arcs and their long records) runs counter-clockwise as seen on
 * the screen from its start point to its end point.  Rows grow downwards, so in picture angles
 * (atan2 of dy and dx, as int_angle measures them) the sweep goes from the start angle down to
 * the end angle, modulo a turn.  A quarter arc about its centre C, radius r:
 *
 *        E . .              S = (C.x + r, C.y)   picture angle 0
 *        |     .            E = (C.x, C.y - r)   picture angle 3/4 turn
 *        |       .
 *        C - - - S          S -> E: up and to the left, anticlockwise on the screen
 *
 * A CAD drawing whose y axis grows upwards reads the same record as its usual counter-clockwise
 * arc.  The vectoriser orients every arc this way and each later stage keeps it. */

/* The output width of a stored width: width * 1024 / 5, truncated. */
constexpr int32_t vrWidthToExtended(uint16_t width) {
    return static_cast<int32_t>(width) * VR_EXT_ONE / VR_WIDTH_FIFTHS;
}

#endif
