/*
 * vectorout.cpp - the vectoriser's output as CAD entities or as draw-back into the raster.
 *
 *   convertCallBack, collectCallBack, FlushSmoothPrimitives, EmitPolylineInChunks,
 *   OutputLayerName, NearestPen, PrimitivePixelWidth, ResetVectorCounters
 *
 * Normal mode converts each primitive from pixels (1/1024 pixel) to drawing units of the
 * current UCS and writes it with the entity writers, with a pen by width when the settings
 * ask for it.  Smooth mode first stores the primitives (collectCallBack); the replay hands
 * them back to convertCallBack, which then sends each to the engine's drawing command of its
 * kind.  The first draw-back the engine refuses latches outputFailed, which silences every
 * later primitive of the run.
 */
#include "vectorout.h"
#include "bridge/bridge.h"
#include "frame/config.h"
#include "frame/imagerecord.h"
#include "interact/entitywriters.h"
#include "interact/input.h"
#include "interact/vectoroutput.h"
#include "redit.h"
#include "reditclient.h"
#include "frame/framestate.h"
#include "interact/interactstate.h"

#include <climits>
#include <cmath>
#include <new>

namespace {

enum VectorKind { kKindLine = 1, kKindArc = 2, kKindCircle = 3, kKindTriangle = 4, kKindPline = 5 };

constexpr int kValueCounts[16] = {0, 5, 8, 4, 6};

// The most vertices one piece of a replayed polyline holds (the buffer keeps one header).
constexpr int kPieceVertices = 126;

VectorRunState& run() {
    return session().vectorRun;
}

// The image scale in the units the pen widths are given in: millimetre records divide by
// 25.4; a scale of 0 or less (or not a number) counts as 1 rather than dividing by zero.
double penScale(const ImageRecord& r) {
    double s = (r.scale > 0 && std::isfinite(r.scale)) ? r.scale : 1.0;
    return r.units == 2 ? s / 25.4 : s;
}

// Truncation into int32 without the undefined conversion of an out-of-range double.
int32_t truncInt(double v) {
    if (!(v > INT32_MIN)) return std::isnan(v) ? 0 : INT32_MIN;
    if (!(v < INT32_MAX)) return INT32_MAX;
    return (int32_t)v;
}

int penFor(double width) {
    return interact().vectorOutput.byWidth == 1 ? NearestPen(truncInt(width)) : -1;
}

// A draw-back of the engine; a refusal silences the rest of the output.
void drawBack(int32_t op, reditRecordRef handle) {
    if (reditCallCode(static_cast<reditCommand>(op), handle) != 0)
        session().vectorRun.outputFailed = 1;
}

void outputLine(const int32_t* v, const wchar_t* layer) {
    GeoLine line = {v[0] / 1024.0, v[1] / 1024.0, v[2] / 1024.0, v[3] / 1024.0};
    if (session().vectorRun.smoothMode) {
        aHandleLine h = {};
        h.source = line;
        h.width = PrimitivePixelWidth(v[4]);
        drawBack(REDIT_LINE, &h);
        return;
    }
    PixelToUcsLine(&line);
    EntMakeLine(&line, 0.0, penFor(v[4]), layer);
}

void outputArc(const int32_t* v, const wchar_t* layer) {
    GeoPoint centre = {v[0] / 1024.0, v[1] / 1024.0};
    GeoPoint start = {v[3] / 1024.0, v[4] / 1024.0}, end = {v[5] / 1024.0, v[6] / 1024.0};
    GeoArc arc = {centre.x, centre.y, v[2] / 1024.0, PixelAngleTo(&centre, &start),
                  PixelAngleTo(&centre, &end)};
    if (session().vectorRun.smoothMode) {
        aHandleArc h = {};
        h.source = arc;
        h.width = PrimitivePixelWidth(v[7]);
        drawBack(REDIT_ARC, &h);
        return;
    }
    PixelToUcsArc(&arc);
    EntMakeArc(&arc, 0.0, penFor(v[7]), layer);
}

void outputCircle(const int32_t* v, const wchar_t* layer) {
    GeoCircle circle = {v[0] / 1024.0, v[1] / 1024.0, v[2] / 1024.0};
    if (session().vectorRun.smoothMode) {
        aHandleCircle h = {};
        h.source = circle;
        h.width = PrimitivePixelWidth(v[3]);
        drawBack(REDIT_CIRCLE, &h);
        return;
    }
    PixelToUcsCircle(&circle);
    EntMakeCircle(&circle, 0.0, penFor(v[3]), layer);
}

// Triangles (arrow heads) never carry a pen colour.  The outline is closed by repeating its
// first corner, as the engine's polygon fill expects.
void outputTriangle(const int32_t* v, const wchar_t* layer) {
    GeoPoint corners[4];
    for (int i = 0; i < 3; i++)
        corners[i] = {v[2 * i] / 1024.0, v[2 * i + 1] / 1024.0};
    corners[3] = corners[0];
    if (session().vectorRun.smoothMode) {
        aHandlePolygon h = {};
        h.poly.vertcnt = 4;
        h.poly.closed = 1;
        h.poly.vertlst = corners;
        drawBack(REDIT_POLYGON, &h);
        return;
    }
    for (int i = 0; i < 3; i++)
        PixelToUcs(&corners[i]);
    EntMakeSolid3(corners, -1, layer);
}

// The record: width (1/1024 pixel), n, then n vertices in pixels, converted in place.
void outputPolyline(double* record, const wchar_t* layer) {
    double count = std::trunc(record[1]);
    int n = (count > 0 && count < INT32_MAX) ? (int)count : 0;
    GeoPoint* vertices = reinterpret_cast<GeoPoint*>(record + 2);
    if (session().vectorRun.smoothMode) {
        aHandlePLine h = {};
        h.source.vertcnt = n;
        h.source.closed = 0;
        h.source.vertlst = vertices;
        h.width = PrimitivePixelWidth(truncInt(record[0]));
        drawBack(REDIT_PLINE, &h);
        return;
    }
    for (int i = 0; i < n; i++)
        PixelToUcs(&vertices[i]);
    int pen = penFor(record[0]);
    // The spline writer takes a colour index, so a spline gets the pen's index.
    if (interact().vectorOutput.spline == 1)
        AddSplineEntity(n, vertices, 0.0, pen, layer);
    else
        EntMakePolyline(n, vertices, 0.0, pen, layer);
}

} // namespace

int VectorPrimitiveValueCount(int32_t code) {
    return kValueCounts[code & 15];
}

const wchar_t* OutputLayerName(int32_t code) {
    if (code <= 16) return session().vectorRun.outputLayer;
    const FrameState& fr = frame();
    return code <= 256 ? fr.linestyleLayerName : fr.hatchLayerName;
}

int NearestPen(int32_t w) {
    const ImageRecord& r = *frame().curImage;
    double s = penScale(r);
    int best = 0;
    double bestDistance = 2147483647.0;
    for (int i = 0; i < 16; i++) {
        double d = std::fabs(std::trunc(r.penTable[i].width * r.dpi * 1024.0 / s - w));
        if (d < bestDistance) { // strictly: of equal distances the lower index stays
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

int32_t PrimitivePixelWidth(int32_t w) {
    const ImageRecord& r = *frame().curImage;
    switch (interact().vectorOutput.widthMode) {
    case 1:
        return truncInt(r.penTable[NearestPen(w)].width * r.dpi / penScale(r));
    case 2:
        return truncInt(std::round(w / 1024.0));
    default: {
        double s = (r.scale > 0 && std::isfinite(r.scale)) ? r.scale : 1.0;
        return truncInt(r.rubWidth * r.dpi / s);
    }
    }
}

void ResetVectorCounters() {
    for (int32_t& c : run().counters)
        c = 0;
}

int convertCallBack(int32_t code, void* record) {
    if (session().vectorRun.outputFailed) return 0;
    if (!record) return 1;
    const wchar_t* layer = OutputLayerName(code);
    const int32_t* v = static_cast<const int32_t*>(record);
    switch (code & 15) {
    case kKindLine:
        outputLine(v, layer);
        break;
    case kKindArc:
        outputArc(v, layer);
        break;
    case kKindCircle:
        outputCircle(v, layer);
        break;
    case kKindTriangle:
        outputTriangle(v, layer);
        break;
    case kKindPline:
        outputPolyline(static_cast<double*>(record), layer);
        break;
    default:
        return 1;
    }
    run().counters[(code & 15) - 1]++;
    return 1;
}

// The whole code is kept, so styled primitives replay to their layer; a code of no kind
// carries no count to read and is passed over.  Every code of the polyline kind has the
// polyline layout; the draw-back needs no layer, so the polylines replay as code 5.
int collectCallBack(int32_t code, void* record) {
    VectorRunState& s = run();
    if (!record) return 1;
    try {
        if ((code & 15) == kKindPline) {
            const double* d = static_cast<const double*>(record);
            double count = std::trunc(d[1]);
            size_t n = (count > 0 && count < INT32_MAX) ? (size_t)count : 0;
            s.polylines.push_back(d[0]);
            s.polylines.push_back((double)n);
            s.polylines.insert(s.polylines.end(), d + 2, d + 2 + 2 * n);
            return 1;
        }
        int count = VectorPrimitiveValueCount(code);
        if (count == 0) return 1;
        const int32_t* v = static_cast<const int32_t*>(record);
        s.primitives.push_back(code);
        s.primitives.insert(s.primitives.end(), v, v + count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int EmitPolylineInChunks(int* cursor, int entries, int32_t code, double points[128][2],
                         const std::vector<double>& polylines) {
    const double* header = &polylines[2 * (size_t)*cursor];
    const double* vertex = header + 2;
    int n = entries - 1;
    points[0][0] = header[0];
    if (entries < kPieceVertices + 1) {
        points[0][1] = n;
        for (int i = 0; i < n; i++) {
            points[1 + i][0] = vertex[2 * i];
            points[1 + i][1] = vertex[2 * i + 1];
        }
        convertCallBack(code, points);
    } else {
        int used = 0;
        while (used < n) {
            int slot = 1, take = n - used;
            if (used > 0) { // the joint: the last vertex of the piece before
                points[1][0] = vertex[2 * (used - 1)];
                points[1][1] = vertex[2 * (used - 1) + 1];
                slot = 2;
            }
            if (take > kPieceVertices) take = kPieceVertices;
            for (int i = 0; i < take; i++) {
                points[slot + i][0] = vertex[2 * (used + i)];
                points[slot + i][1] = vertex[2 * (used + i) + 1];
            }
            points[0][0] = header[0];
            points[0][1] = take + slot - 1;
            convertCallBack(code, points);
            used += take;
        }
    }
    *cursor += entries;
    return 1;
}

int FlushSmoothPrimitives(int replay) {
    VectorRunState& s = run();
    if (replay == 1) {
        for (size_t at = 0; at < s.primitives.size();) {
            int32_t code = (int32_t)s.primitives[at++];
            int32_t record[8] = {};
            int count = VectorPrimitiveValueCount(code);
            for (int i = 0; i < count && at < s.primitives.size(); i++)
                record[i] = (int32_t)s.primitives[at++];
            convertCallBack(code, record);
        }
        double points[128][2]; // one header and at most 127 vertices a piece
        int cursor = 0;
        while (2 * (size_t)cursor + 1 < s.polylines.size()) {
            int entries = (int)s.polylines[2 * (size_t)cursor + 1] + 1;
            EmitPolylineInChunks(&cursor, entries, kKindPline, points, s.polylines);
        }
    }
    std::vector<int64_t>().swap(s.primitives);
    std::vector<double>().swap(s.polylines);
    return 1;
}
