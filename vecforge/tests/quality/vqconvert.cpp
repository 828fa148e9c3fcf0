/*
 * vqconvert.cpp - a page through the CAD or the MAP conversion, bracketed as the raster edit
 * engine brackets a working call.
 *
 *   vqConvert, vqConvertPicture, vqMakePicture
 *
 * The output and progress functions of the conversion take no context, so the records and
 * stamps of the conversion running go through one file-level slot; the harness converts one
 * page at a time.
 */
#include "vqconvert.h"

#include "rast.h"
#include "rastmap.h"
#include "tpicture.h"
#include "vrpool.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace {

// Lets a unique_ptr free a picture, so the early returns in vqMakePicture need no cleanup of their
// own.
struct PictureDeleter {
    void operator()(TPicture* p) const { FreeTPicture(p); }
};

// The pointers borrow the caller's vectors and hold only while a conversion runs; a default-made
// value is the idle state.
struct Running {
    std::vector<VqRecord>* out = nullptr;
    std::vector<VqStamp>* stamps = nullptr;
    std::chrono::steady_clock::time_point start;
};
Running running;

// Copies a record out of the conversion's data at once; the low four bits of the code are the
// kind, the higher ones style, so 273 is kind 1.
int keepRecord(int32_t code, void* data) {
    VqRecord r;
    r.code = code;
    if ((code & 15) == 5) { /* doubles: width, count, then the vertices */
        const double* d = static_cast<const double*>(data);
        r.v[0] = (int32_t)std::lround(d[0]);
        // d[1] counts vertices of two doubles each: a count of 3 copies d[2] to d[7].
        r.points.assign(d + 2, d + 2 + 2 * (size_t)d[1]);
        running.out->push_back(std::move(r));
        return 0;
    }
    const int32_t* v = static_cast<const int32_t*>(data);
    // The code decides how many integers are read, so data is never read past what its kind
    // carries.
    for (int i = 0; i < vqRecordValues(code); i++)
        r.v[i] = v[i];
    running.out->push_back(r);
    return 0;
}

void keepPercent(int32_t percent) {
    std::chrono::duration<double> t = std::chrono::steady_clock::now() - running.start;
    // Stamps are optional, but the progress function is installed either way, hence the test.
    if (running.stamps) running.stamps->push_back({percent, t.count()});
}

} // namespace

TPicture* vqMakePicture(const PackedPage& page) {
    std::unique_ptr<TPicture, PictureDeleter> picture(AllocTPicture(page.rows, page.columns));
    if (!picture) return nullptr;
    // Alternating pixels are the worst case: they give at most columns + 1 run ends, and the two
    // closing -1 entries make columns + 3.
    std::vector<sline> runs((size_t)page.columns + 5);
    for (int y = 0; y < page.rows; y++) {
        int n = 0;
        for (int x = 0; x < page.columns;) {
            if (!page.pixel(x, y)) {
                x++;
                continue;
            }
            int s = x;
            while (x < page.columns && page.pixel(x, y))
                x++;
            // Runs are half-open: black pixels 3, 4 and 5 are stored as 3, 6.
            runs[n++] = s;
            runs[n++] = x;
        }
        runs[n] = runs[n + 1] = -1;
        // Blank rows are skipped, n being 0, and stay as AllocTPicture left them.
        if (n && !WriteSlineTPicture(picture.get(), y, runs.data(), 1)) return nullptr;
    }
    return picture.release();
}

int vqConvertPicture(TPicture* picture, const VqParams& params, std::vector<VqRecord>* out,
                     std::vector<VqStamp>* stamps) {
    out->clear();
    if (stamps) stamps->clear();
    if (!rastHeapEnter()) return -1;
    int result = -1;
    // The pool is made only once the DPI is set, and destroyed only inside this branch, while the
    // heap level entered above is left on both paths.
    if (rastSetImageDPI(picture, params.dpi, params.dpi) && ZEL_initOGMMPool()) {
        GeoPolyline rectify{};
        std::vector<GeoPoint> vertices;
        // Each direction becomes two points, (x, y) and (angle, spacing); a trailing group of
        // fewer than four values is ignored.
        for (size_t i = 0; i + 3 < params.rectify.size(); i += 4) {
            vertices.push_back({params.rectify[i], params.rectify[i + 1]});
            vertices.push_back({params.rectify[i + 2], params.rectify[i + 3]});
        }
        rectify.vertcnt = (int32_t)vertices.size();
        // The address is taken after the last push_back, since growing the vector could move its
        // points.
        rectify.vertlst = vertices.data();
        // The slot must be filled before the conversion starts, because keepRecord writes through
        // running.out without a test.
        running = {out, stamps, std::chrono::steady_clock::now()};
        rastSetVectorizeProgress(keepPercent);
        if (params.map)
            result = rastMapVectorize(picture, params.maxLineWidth, params.pens, params.smoothing,
                                      params.composedSegments, 0, 0, 0, params.units, keepRecord);
        else
            result = rastCadVectorize(
                picture, {.orthoTolerance = params.orthoTolerance,
                          .orthoUseWidth = params.orthoUseWidth,
                          .gridTolerance = params.gridTolerance,
                          .gridUseWidth = params.gridUseWidth,
                          .composedSegments = params.composedSegments,
                          .promoteAlignments = params.promoteAlignments,
                          .output = keepRecord,
                          .rectifyInfo = vertices.empty() ? nullptr : &rectify,
                          .arrowheads = params.arrowheads,
                          .estimateSpacing = params.estimateSpacing,
                          .dashedLines = params.dashedLines,
                          .alignTolerance = params.promoteAlignments ? params.alignTolerance : 0});
        rastSetVectorizeProgress(nullptr);
        running = Running();
        ZEL_destroyOGMMPool();
    }
    rastHeapLeave();
    return result;
}

// Fields not set here keep the VqParams defaults, such as 300 dpi and arrowheads on. The alignment
// tolerance takes effect only because promotion is on too.
VqParams vqQualityParams() {
    VqParams p;
    p.orthoTolerance = 2;
    p.gridTolerance = 0;
    p.estimateSpacing = 1;
    p.dashedLines = 1;
    p.promoteAlignments = 1;
    p.alignTolerance = 20;
    return p;
}

int vqConvert(const PackedPage& page, const VqParams& params, std::vector<VqRecord>* out,
              std::vector<VqStamp>* stamps) {
    // Cleared here as well as in vqConvertPicture, since a failure to make the picture returns
    // before that call and must not leave an earlier page's records.
    out->clear();
    if (stamps) stamps->clear();
    if (!rastHeapEnter()) return -1;
    std::unique_ptr<TPicture, PictureDeleter> picture(vqMakePicture(page));
    // The heap level is needed only for making the picture; vqConvertPicture enters its own.
    rastHeapLeave();
    return picture ? vqConvertPicture(picture.get(), params, out, stamps) : -1;
}
