/*
 * vrspatialtest.h - fixtures for the quadtree and locational read tests.
 *
 * VrSpatialTest makes line records the way desegmentation sees them (linked in the current
 * object, end points in pixels or in the extended form), drains query results and reads, and
 * holds a winding test of its own, exact and written from the definition (a point on the
 * boundary is inside, else the winding number counts counter-clockwise on the picture), for the
 * read's answers to be compared with.
 */
#ifndef ZELRAST_TRACELIB_TESTS_VRSPATIALTEST_H
#define ZELRAST_TRACELIB_TESTS_VRSPATIALTEST_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "vrdbtest.h"
#include "vrgeom.h"
#include "vrlcread.h"
#include "vrqtree.h"

/* The seeded random tests' run count: ZELRAST_VR_SPATIAL_RUNS, else the default's fallback. */
inline int vrSpatialRuns(int fallback) {
    const char* runs = std::getenv("ZELRAST_VR_SPATIAL_RUNS");
    return runs ? std::max(1, std::atoi(runs)) : fallback;
}

inline bool vrOnSegment(int64_t x, int64_t y, const VrPoint& a, const VrPoint& b) {
    __int128 cross =
        static_cast<__int128>(b.x - a.x) * (y - a.y) - static_cast<__int128>(b.y - a.y) * (x - a.x);
    return cross == 0 && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) &&
           y >= std::min(a.y, b.y) && y <= std::max(a.y, b.y);
}

/* 1 on the boundary or where the polygon winds counter-clockwise on the picture around the
 * point (clockwise in the x-right, y-up sense that the crossing rule below counts). */
inline bool vrReferenceInside(int32_t x, int32_t y, const VrPoint* p, int32_t n) {
    int32_t winding = 0;
    for (int32_t i = 0; i < n; i++) {
        const VrPoint& a = p[i];
        const VrPoint& b = p[(i + 1) % n];
        if (vrOnSegment(x, y, a, b)) return true;
        __int128 side = static_cast<__int128>(b.x - a.x) * (int64_t{y} - a.y) -
                        static_cast<__int128>(b.y - a.y) * (int64_t{x} - a.x);
        if (a.y <= y && b.y > y && side > 0) winding++;
        if (a.y > y && b.y <= y && side < 0) winding--;
    }
    return winding < 0;
}

/* The distance from a point to the polygon's nearest edge. */
inline double vrDistanceToEdges(int32_t x, int32_t y, const VrPoint* p, int32_t n) {
    double best = 1e300;
    for (int32_t i = 0; i < n; i++) {
        const VrPoint& a = p[i];
        const VrPoint& b = p[(i + 1) % n];
        double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y,
               len2 = ex * ex + ey * ey;
        double t = len2 > 0 ? std::clamp(((static_cast<double>(x) - a.x) * ex +
                                          (static_cast<double>(y) - a.y) * ey) /
                                             len2,
                                         0.0, 1.0)
                            : 0;
        best = std::min(best, std::hypot(a.x + t * ex - x, a.y + t * ey - y));
    }
    return best;
}

class VrSpatialTest : public VrDbTest {
  protected:
    void TearDown() override {
        vrSetCurrentQuadTree(nullptr);
        VrDbTest::TearDown();
    }

    /* A linked line record between the points, without junctions; straight records get the
     * direction of end minus start. */
    static VrRecord* line(int32_t type, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        VrRecord* r = V_Create_record(type);
        r->width = 10;
        r->line.pix = VrPixelEnds{static_cast<uint16_t>(x1), static_cast<uint16_t>(y1),
                                  static_cast<uint16_t>(x2), static_cast<uint16_t>(y2)};
        if (vrHasPiecePart(type) && !vrIsCurved(r))
            unit_direction_vector(x2 - x1, y2 - y1, &r->line.piece.dir.dx, &r->line.piece.dir.dy);
        V_Link_record(r);
        return r;
    }

    /* The same in the extended form, each coordinate given in 1/1024 pixel. */
    static VrRecord* extendedLine(int32_t type, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        VrRecord* r = V_Create_record(type);
        r->kind |= VR_KIND_EXTENDED;
        r->line.ext = VrExtendedEnds{x1, y1, x2, y2};
        V_Link_record(r);
        return r;
    }

    /* A linked arc about (cx, cy) of radius r between two points. */
    static VrRecord* arc(int32_t cx, int32_t cy, int32_t r, VrPoint a, VrPoint b) {
        VrRecord* rec = line(VR_ARC, a.x, a.y, b.x, b.y);
        rec->line.piece.cx = cx;
        rec->line.piece.cy = cy;
        rec->line.piece.radius = r;
        return rec;
    }

    static std::vector<VrRecord*> drain(QuadTreeResult* result) {
        std::vector<VrRecord*> out;
        if (result)
            while (VrRecord* r = QT_Next(result))
                out.push_back(r);
        return out;
    }

    /* Every answer of the read just opened. */
    static std::vector<VrRecord*> answers() {
        std::vector<VrRecord*> out;
        while (VrRecord* r = Next_locational_entity())
            out.push_back(r);
        return out;
    }

    static std::vector<VrRecord*> sorted(std::vector<VrRecord*> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

#endif
