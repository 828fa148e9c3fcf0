/*
 * vqconvert.h - the harness's one road into the conversion: a page through rastCadVectorize,
 * or rastMapVectorize in MAP mode, as the raster edit engine runs it (the work heap and the
 * vectoriser's pool made around the call, gone after it), every record kept, and the progress
 * reports time-stamped.
 *
 * Parameters come from a small text file of "key value" lines ('#' starts a comment):
 *   ortho_tolerance, grid_tolerance (pixels), ortho_use_width, grid_use_width,
 *   composed_segments, promote_alignments, arrowheads, estimate_spacing, dashed_lines,
 *   align_tolerance (pixels, passed only when promoting, as the engine does), dpi, and
 *   rectify X Y ANGLE SPACING (a preferred direction: origin, angle in radians counter-clockwise
 *   with y up, spacing; X below 0 asks for the spacing to be estimated), one line each.
 * MAP mode: map (1 converts with rastMapVectorize), max_line_width and smoothing, pens (up
 *   to eight widths; missing ones 0) and units (I, M or P, the widths' and lengths' unit).
 */
#ifndef ZELRAST_VECFORGE_QUALITY_VQCONVERT_H
#define ZELRAST_VECFORGE_QUALITY_VQCONVERT_H

#include "vqscore.h"

#include <string>
#include <vector>

struct VqParams {
    double orthoTolerance = 10, gridTolerance = 10;
    int orthoUseWidth = 0, gridUseWidth = 0, composedSegments = 1, promoteAlignments = 0;
    int arrowheads = 1, estimateSpacing = 0, dashedLines = 0, alignTolerance = 0;
    double dpi = 300;
    std::vector<double> rectify; /* x y angle spacing, per direction */
    int map = 0;
    double maxLineWidth = 20, smoothing = 2;
    double pens[8] = {2, 3, 5, 8, 0, 0, 0, 0};
    char units = 'P';
};

/* One progress report: the percent and the seconds since the conversion began. */
struct VqStamp {
    int percent;
    double seconds;
};

/* The conversion settings of the quality run's parameter file, promotion on: what a test of a
 * suite's picture converts with to see what the run sees. */
VqParams vqQualityParams();

/* Reads a parameter file over the defaults; false with *error naming the line. */
bool vqReadParams(const std::string& path, VqParams* params, std::string* error);
bool vqParseParams(const std::string& text, VqParams* params, std::string* error);

/* Converts a page; the conversion's result (0, 20, 24 or 27), or -1 when the page cannot be
 * made into a picture.  out receives every record in order; stamps, when given, the progress. */
int vqConvert(const PackedPage& page, const VqParams& params, std::vector<VqRecord>* out,
              std::vector<VqStamp>* stamps = nullptr);

/* The same conversion of a picture made beforehand (read only; its row DPI is ignored for
 * params.dpi's), for the benchmarks, which keep making the picture out of the timing. */
struct TPicture;
int vqConvertPicture(TPicture* picture, const VqParams& params, std::vector<VqRecord>* out,
                     std::vector<VqStamp>* stamps = nullptr);

/* The page as a picture of the engine (FreeTPicture frees it); null when it cannot be made.
 * Needs a level of the work heap. */
TPicture* vqMakePicture(const PackedPage& page);

/* A binary PBM (P4) read into a page; false with *error set. */
bool vqReadPbm(const std::string& path, PackedPage* page, std::string* error);

#endif
