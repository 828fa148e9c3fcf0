/*
 * vrlcread.cpp - the locational read, its search polygons, the winding test and the clipper.
 *
 *   Open_locational_read, Next_locational_entity, Close_locational_read, Set_locational_types,
 *   Reset_visit_stamps, Locational_point_polygon, Locational_segment_polygon,
 *   Locational_arc_polygon, Point_in_polygon, Polygon_orientation, Clip_polygon_window,
 *   Set_clip_window.
 *
 * The winding test counts octant steps: each vertex gets the octant of its direction seen from
 * the point, and the steps between successive vertices add up to eight times the winding
 * number; a step of half a turn is resolved by the side of the edge the point lies on.  Which
 * way the octants count is the orientation the caller asks for, so a polygon listed the other
 * way round winds to -8 and holds nothing.
 *
 * The clipper cuts the polygon by the window's four sides in turn (each side keeps the part on
 * its inner side, with the crossings rounded half away from zero), so the part inside keeps the
 * polygon's orientation.  A part of no area is nothing; a part as large as the window means
 * the polygon surrounds it.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "vrfatal.h"
#include "vrlcread.h"
#include "vrstate.h"

static constexpr const char vrLocSource[] = "tracelib/source/vrlcread";

static VrLocationalState& vrLoc(void) {
    return vrState.locational;
}

static int32_t vrLocSaturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

/* ---- the winding test ---- */

/* Outcodes of a vertex seen from the point: 8 below it on the picture, 4 above, 2 to its
 * right, 1 to its left; 0 is the point itself. */
static int32_t vrLocOutcode(const VrPoint& v, int32_t x, int32_t y) {
    int32_t code = v.y > y ? 8 : v.y < y ? 4 : 0;
    return code | (v.x > x ? 2 : v.x < x ? 1 : 0);
}

/* Octants by outcode (unused outcodes 0): table A counts one way round, table B the other. */
static constexpr int8_t vrOctantA[11] = {0, 1, 5, 0, 3, 2, 4, 0, 7, 8, 6};
static constexpr int8_t vrOctantB[11] = {0, 1, 5, 0, 7, 8, 6, 0, 3, 2, 4};
static_assert(vrOctantA[1] == 1 && vrOctantA[5] == 2 && vrOctantA[4] == 3 && vrOctantA[6] == 4 &&
              vrOctantA[2] == 5 && vrOctantA[10] == 6 && vrOctantA[8] == 7 && vrOctantA[9] == 8);
static_assert(vrOctantB[1] == 1 && vrOctantB[5] == 8 && vrOctantB[4] == 7 && vrOctantB[6] == 6 &&
              vrOctantB[2] == 5 && vrOctantB[10] == 4 && vrOctantB[8] == 3 && vrOctantB[9] == 2);

int32_t Point_in_polygon(int32_t x, int32_t y, const VrPoint* polygon, int32_t count,
                         int32_t orientation) {
    if (count <= 0) return 0;
    if (orientation == 0) orientation = Polygon_orientation(polygon, count);
    const int8_t* octant = orientation < 0 ? vrOctantB : vrOctantA;
    int32_t vcode = vrLocOutcode(polygon[0], x, y), sum = 0;
    if (vcode == 0) return -1;
    for (int32_t i = 0; i < count; i++) {
        const VrPoint& v = polygon[i];
        const VrPoint& w = polygon[i + 1 < count ? i + 1 : 0];
        int32_t wcode = vrLocOutcode(w, x, y);
        if (wcode == 0) return -1;
        int32_t step = octant[wcode] - octant[vcode];
        if (step < -4) step += 8;
        if (step > 4) step -= 8;
        __int128 c = 1;
        if ((vcode | wcode) == 15) {
            c = static_cast<__int128>(int64_t{w.y} - y) * (int64_t{w.x} - v.x) -
                static_cast<__int128>(int64_t{w.y} - v.y) * (int64_t{w.x} - x);
            if (c == 0) return -1;
        }
        if (step == 4 || step == -4) step = (orientation < 0 ? c < 0 : c > 0) ? -4 : 4;
        sum += step;
        vcode = wcode;
    }
    return sum > 7 ? 1 : 0;
}

int32_t Polygon_orientation(const VrPoint* polygon, int32_t count) {
    if (count <= 0) return 1;
    int32_t first = 0;
    for (int32_t i = 1; i < count; i++)
        if (polygon[i].x < polygon[first].x) first = i;
    int64_t a = polygon[first].x, c = polygon[first].y;
    /* The neighbours are the nearest vertices that differ from it: a repeated vertex (a search
     * polygon too short to widen ends in one) has no direction to turn by. */
    int32_t prev = first, next = first;
    for (int32_t i = 1; i < count; i++) {
        prev = (first - i + count) % count;
        if (polygon[prev].x != a || polygon[prev].y != c) break;
    }
    for (int32_t i = 1; i < count; i++) {
        next = (first + i) % count;
        if (polygon[next].x != a || polygon[next].y != c) break;
    }
    const VrPoint& e = polygon[prev];
    const VrPoint& d = polygon[next];
    if (e.y < c)
        return d.y<c&& static_cast<__int128>(c - d.y) * (e.x - a)> static_cast<__int128>(c - e.y) *
                       (d.x - a)
                   ? 1
                   : -1;
    return c<d.y&& static_cast<__int128>(d.y - c) * (e.x - a)> static_cast<__int128>(e.y - c) *
                   (d.x - a)
               ? -1
               : 1;
}

/* ---- the clipper ---- */

void Set_clip_window(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
    VrLocationalState& L = vrLoc();
    L.clipXmin = std::min(xmin, xmax);
    L.clipXmax = std::max(xmin, xmax);
    L.clipYmin = std::min(ymin, ymax);
    L.clipYmax = std::max(ymin, ymax);
}

/* num / den rounded half away from zero (den not 0). */
static int64_t vrLocRoundDiv(__int128 num, __int128 den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 magnitude = (2 * (num < 0 ? -num : num) + den) / (2 * den);
    return static_cast<int64_t>(num < 0 ? -magnitude : magnitude);
}

namespace {

/* One side of the window: x (or y, when vertical is false) at least (lower) or at most bound. */
struct VrClipSide {
    bool onX, lower;
    int32_t bound;

    bool keeps(const VrPoint& p) const {
        int32_t v = onX ? p.x : p.y;
        return lower ? v >= bound : v <= bound;
    }
    /* Where the edge p-q, which this side parts, crosses it. */
    VrPoint crossing(const VrPoint& p, const VrPoint& q) const {
        int64_t pu = onX ? p.x : p.y, pv = onX ? p.y : p.x;
        int64_t qu = onX ? q.x : q.y, qv = onX ? q.y : q.x;
        __int128 den = qu - pu;
        __int128 num =
            static_cast<__int128>(pv) * den + static_cast<__int128>(bound - pu) * (qv - pv);
        auto v = static_cast<int32_t>(vrLocRoundDiv(num, den));
        return onX ? VrPoint{bound, v} : VrPoint{v, bound};
    }
};

} // namespace

static int32_t vrClipBySide(const VrPoint* in, int32_t n, VrPoint* out, const VrClipSide& side) {
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
        const VrPoint& prev = in[i > 0 ? i - 1 : n - 1];
        const VrPoint& cur = in[i];
        bool keepPrev = side.keeps(prev), keepCur = side.keeps(cur);
        if (keepCur != keepPrev) out[m++] = side.crossing(prev, cur);
        if (keepCur) out[m++] = cur;
    }
    return m;
}

/* Twice the signed area. */
static __int128 vrLocArea2(const VrPoint* p, int32_t n) {
    __int128 sum = 0;
    for (int32_t i = 0; i < n; i++) {
        const VrPoint& a = p[i];
        const VrPoint& b = p[i + 1 < n ? i + 1 : 0];
        sum += static_cast<__int128>(a.x) * b.y - static_cast<__int128>(b.x) * a.y;
    }
    return sum;
}

static int32_t vrLocDropRepeats(VrPoint* p, int32_t n) {
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++)
        if (m == 0 || p[i].x != p[m - 1].x || p[i].y != p[m - 1].y) p[m++] = p[i];
    while (m > 1 && p[m - 1].x == p[0].x && p[m - 1].y == p[0].y)
        m--;
    return m;
}

static int32_t vrClipDone(VrPoint* out, int32_t* outCount, int32_t n, int32_t status) {
    out[n] = VR_LOC_END;
    *outCount = n;
    return status;
}

int32_t Clip_polygon_window(const VrPoint* polygon, int32_t count, int32_t orientation,
                            VrPoint* out, int32_t* outCount) {
    const VrLocationalState& L = vrLoc();
    if (count < 0 || count > VR_LOC_MAX_POINTS)
        Err_Rtn("Clip_polygon_window() - bad point count", VR_INTERNAL_GENERAL);
    if (count == 0) return vrClipDone(out, outCount, 0, VR_CLIP_MISSES);
    bool inside = true;
    for (int32_t i = 0; i < count; i++) {
        out[i] = polygon[i];
        inside = inside && polygon[i].x >= L.clipXmin && polygon[i].x <= L.clipXmax &&
                 polygon[i].y >= L.clipYmin && polygon[i].y <= L.clipYmax;
    }
    if (inside) return vrClipDone(out, outCount, count, VR_CLIP_INSIDE);

    VrPoint scratch[vrClipRoom(VR_LOC_MAX_POINTS)];
    const VrClipSide sides[4] = {{true, true, L.clipXmin},
                                 {true, false, L.clipXmax},
                                 {false, true, L.clipYmin},
                                 {false, false, L.clipYmax}};
    int32_t n = count;
    for (int32_t s = 0; s < 4; s += 2) {
        n = vrClipBySide(out, n, scratch, sides[s]);
        n = vrClipBySide(scratch, n, out, sides[s + 1]);
    }
    n = vrLocDropRepeats(out, n);
    __int128 area = vrLocArea2(out, n);
    if (n < 3 || area == 0) return vrClipDone(out, outCount, 0, VR_CLIP_MISSES);

    __int128 window = static_cast<__int128>(int64_t{L.clipXmax} - L.clipXmin) *
                      (int64_t{L.clipYmax} - L.clipYmin) * 2;
    if (area != window && area != -window) return vrClipDone(out, outCount, n, VR_CLIP_CUT);
    if (orientation == 0) orientation = Polygon_orientation(polygon, count);
    VrPoint a{L.clipXmin, L.clipYmin}, b{L.clipXmin, L.clipYmax};
    VrPoint c{L.clipXmax, L.clipYmax}, d{L.clipXmax, L.clipYmin};
    if (orientation > 0) std::swap(b, d);
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
    return vrClipDone(out, outCount, 4, VR_CLIP_SURROUNDS);
}

/* ---- search polygons ---- */

void Locational_point_polygon(int32_t x, int32_t y, VrPoint* polygon, int32_t* count, int32_t d) {
    int32_t x0 = vrLocSaturate(int64_t{x} - d), x1 = vrLocSaturate(int64_t{x} + d);
    int32_t y0 = vrLocSaturate(int64_t{y} - d), y1 = vrLocSaturate(int64_t{y} + d);
    polygon[0] = {x0, y0};
    polygon[1] = {x0, y1};
    polygon[2] = {x1, y1};
    polygon[3] = {x1, y0};
    *count = VR_LOC_SQUARE_POINTS;
}

static void vrLocNeedsEnds(const VrRecord* record, const char* message) {
    if (!record || !vrHasLinePart(vrType(record))) Err_Rtn(message, VR_INTERNAL_GENERAL);
}

void Locational_segment_polygon(const VrRecord* record, int32_t atStart, VrPoint* polygon,
                                int32_t* count, int32_t length) {
    vrLocNeedsEnds(record, "Locational_segment_polygon() - not a line");
    VrPoint e = atStart ? vrStartPoint(record) : vrEndPoint(record);
    VrPoint f = atStart ? vrEndPoint(record) : vrStartPoint(record);
    int64_t dx = record->line.piece.dir.dx, dy = record->line.piece.dir.dy;
    if ((int64_t{e.x} - f.x) * dx < 0) dx = -dx;
    if ((int64_t{e.y} - f.y) * dy < 0) dy = -dy;
    int64_t l = 10 * dx / VR_DIRECTION_LENGTH, h = 10 * dy / VR_DIRECTION_LENGTH;
    int64_t a = length;
    int64_t o = e.x + a * dx / VR_DIRECTION_LENGTH, u = e.y + a * dy / VR_DIRECTION_LENGTH;
    int64_t r = a * dx / (5 * VR_DIRECTION_LENGTH), t = a * dy / (5 * VR_DIRECTION_LENGTH);
    polygon[0] = {vrLocSaturate(e.x - l + h), vrLocSaturate(e.y - h - l)};
    polygon[1] = {vrLocSaturate(e.x - l - h), vrLocSaturate(e.y - h + l)};
    polygon[2] = {vrLocSaturate(o - r - t), vrLocSaturate(u + r - t)};
    polygon[3] = {vrLocSaturate(o - r + t), vrLocSaturate(u - r - t)};
    *count = VR_LOC_SQUARE_POINTS;
}

namespace {

/* A point turned about a centre by angles given by their sine (cosine not negative). */
struct VrLocTurn {
    double cx, cy;
    void turn(double& x, double& y, double sine) const {
        sine = std::clamp(sine, -1.0, 1.0);
        double cosine = std::sqrt(1.0 - sine * sine);
        double vx = x - cx, vy = y - cy;
        x = cx + vx * cosine - vy * sine;
        y = cy + vx * sine + vy * cosine;
    }
};

} // namespace

static VrPoint vrLocRoundPoint(double x, double y) {
    auto round = [](double v) {
        return vrLocSaturate(std::llround(std::clamp(v, double{INT32_MIN}, double{INT32_MAX})));
    };
    return {round(x), round(y)};
}

void Locational_arc_polygon(const VrRecord* record, int32_t atStart, VrPoint* polygon,
                            int32_t* count, int32_t length) {
    vrLocNeedsEnds(record, "Locational_arc_polygon() - not a line");
    constexpr double kSmallAngle = 0.42; /* below it an angle stands for its own sine */
    const double pi = std::acos(-1.0);
    double radius = std::max<int32_t>(record->line.piece.radius, 1);
    VrLocTurn about{static_cast<double>(record->line.piece.cx),
                    static_cast<double>(record->line.piece.cy)};
    VrPoint e = atStart ? vrStartPoint(record) : vrEndPoint(record);
    /* Arcs run counter-clockwise on the picture from start to end: beyond the end the angle
     * falls (rows grow downwards), beyond the start it grows. */
    double sense = atStart ? 1.0 : -1.0;

    double back = 10.0 / radius;
    if (back > kSmallAngle) back = std::sin(back);
    double x = e.x, y = e.y;
    about.turn(x, y, -sense * back);

    double h = (length - 10.0) / radius;
    int32_t k = std::clamp(static_cast<int32_t>(std::trunc(h * 12.0 / pi)), 1, VR_LOC_ARC_STEPS);
    double step = h / k;
    if (h > kSmallAngle) step = std::sin(step);
    double w = std::min(radius, 10.0);

    VrPoint inner[VR_LOC_ARC_STEPS + 1], outer[VR_LOC_ARC_STEPS + 1];
    for (int32_t i = 0; i <= k; i++) {
        if (i > 0) {
            about.turn(x, y, sense * step);
            w = std::min(radius, w + 20.0 / k);
        }
        double vx = x - about.cx, vy = y - about.cy, d = std::hypot(vx, vy);
        double ux = d > 0 ? vx / d : 0, uy = d > 0 ? vy / d : 0;
        inner[i] = vrLocRoundPoint(x - w * ux, y - w * uy);
        outer[i] = vrLocRoundPoint(x + w * ux, y + w * uy);
    }
    const VrPoint* first = atStart ? inner : outer;
    const VrPoint* second = atStart ? outer : inner;
    for (int32_t i = 0; i <= k; i++) {
        polygon[i] = first[i];
        polygon[2 * k + 1 - i] = second[i];
    }
    *count = 2 * k + 2;
}

/* ---- the read ---- */

static void vrLocFreeResult(void) {
    VrLocationalState& L = vrLoc();
    QT_FreeQuery(L.result);
    L.result = nullptr;
    L.resultTree = nullptr;
}

void Close_locational_read(void) {
    vrLocFreeResult();
    vrLoc().mode = VR_LOC_CLOSED;
    vrLoc().generation++;
}

void Set_locational_types(uint16_t mask) {
    vrLoc().typeMask = mask;
}

/* Zeroes the stamps of the objects from first on, walking the chain forwards or backwards. */
static void vrZeroStamps(VrRecord* first, bool forwards) {
    for (VrRecord* object = first; object; object = forwards ? object->next : object->prev)
        for (VrRecord* head : object->object.lists)
            for (VrRecord* r = head; r; r = r->next)
                r->marker = 0;
}

/* The whole database, also while one object is worked on alone: the stamps of the objects
 * outside it would otherwise stay above the restarted visit numbers, and later reads would
 * pass over their records. */
int32_t Reset_visit_stamps(void) {
    const VrDatabaseState& d = vrState.db;
    vrZeroStamps(V_Get_database()->next, true);
    vrZeroStamps(d.isolatedPrev, false);
    vrZeroStamps(d.isolatedNext, true);
    vrLoc().visit = 0;
    return 0;
}

/* Records the read's polygon on the current object's first blob: the outline's vertices as
 * 16-bit pairs after the attribute's fields, then an x of 65535. */
static void vrLocRecordPolygon(void) {
    VrLocationalState& L = vrLoc();
    VrRecord* object = V_Get_current_object();
    VrRecord* blob =
        object && vrType(object) == VR_OBJECT ? object->object.lists[VR_BLOB] : nullptr;
    if (!blob) return;
    auto n = static_cast<uint32_t>(L.count);
    auto* attr = static_cast<VrBlobAttr*>(
        ZEL_heapCallocOGMM(1, sizeof(VrBlobAttr) + (2 * n + 2) * sizeof(uint16_t)));
    if (!attr) {
        L.mode = VR_LOC_CLOSED;
        vrFatalReport(vrLocSource, __LINE__, VR_ERR_MEMORY,
                      "Open_locational_read() - out of memory");
    }
    attr->attrClass = VR_ATTR_POLYGON;
    attr->count = static_cast<uint16_t>(n);
    auto* v = reinterpret_cast<uint16_t*>(attr + 1);
    for (uint32_t i = 0; i < n; i++) {
        v[2 * i] = static_cast<uint16_t>(L.polygon[i].x);
        v[2 * i + 1] = static_cast<uint16_t>(L.polygon[i].y);
    }
    v[2 * n] = 65535;
    attr->next = blob->junction.attrs;
    blob->junction.attrs = attr;
}

/* The clipped polygon and its bounds; a clipped polygon as wide as the window gives way to the
 * polygon's bounding rectangle. */
static void vrLocTakePolygon(const VrPoint* polygon, int32_t count) {
    VrLocationalState& L = vrLoc();
    Clip_polygon_window(polygon, count, 0, L.polygon, &L.count);
    L.xmin = L.ymin = INT32_MAX;
    L.xmax = L.ymax = INT32_MIN;
    for (int32_t i = 0; i < L.count; i++) {
        L.xmin = std::min(L.xmin, L.polygon[i].x);
        L.xmax = std::max(L.xmax, L.polygon[i].x);
        L.ymin = std::min(L.ymin, L.polygon[i].y);
        L.ymax = std::max(L.ymax, L.polygon[i].y);
    }
    if (L.count > 0) {
        L.xmin = std::max(L.xmin, L.clipXmin);
        L.xmax = std::min(L.xmax, L.clipXmax);
        L.ymin = std::max(L.ymin, L.clipYmin);
        L.ymax = std::min(L.ymax, L.clipYmax);
    }
    if (L.count == 0 || int64_t{L.xmax} - L.xmin != VR_LOC_WINDOW_MAX) return;
    int32_t xmin = INT32_MAX, xmax = INT32_MIN, ymin = INT32_MAX, ymax = INT32_MIN;
    for (int32_t i = 0; i < count; i++) {
        xmin = std::min(xmin, polygon[i].x);
        xmax = std::max(xmax, polygon[i].x);
        ymin = std::min(ymin, polygon[i].y);
        ymax = std::max(ymax, polygon[i].y);
    }
    L.xmin = std::max(xmin, 0);
    L.xmax = std::max(xmax, 0);
    L.ymin = std::min(ymin, VR_LOC_WINDOW_MAX);
    L.ymax = std::min(ymax, VR_LOC_WINDOW_MAX);
    L.polygon[0] = {L.xmin, L.ymin};
    L.polygon[1] = {L.xmin, L.ymax};
    L.polygon[2] = {L.xmax, L.ymax};
    L.polygon[3] = {L.xmax, L.ymin};
    L.polygon[4] = VR_LOC_END;
    L.count = 4;
}

int32_t Open_locational_read(VrRecord* junction, const VrPoint* polygon, int32_t count,
                             int32_t filterOn, int32_t stampOn, VrEndPointReader reader) {
    VrLocationalState& L = vrLoc();
    if (count < 0 || count > VR_LOC_MAX_POINTS || (count > 0 && !polygon))
        Err_Rtn("Open_locational_read() - bad polygon", VR_INTERNAL_GENERAL);
    if (count > 0 && !L.tree) Err_Rtn("Open_locational_read() - no quadtree", VR_INTERNAL_GENERAL);
    if (count > 0) Set_clip_window(0, 0, VR_LOC_WINDOW_MAX, VR_LOC_WINDOW_MAX);
    Close_locational_read();
    if (filterOn) L.filterOn = 1;
    if (count > 0) {
        vrLocTakePolygon(polygon, count);
        vrLocRecordPolygon();
        L.reader = reader ? reader : vrRecordPixelEnds;
        if (L.count > 0) {
            L.result = QT_Query(L.tree, L.xmin, L.ymin, L.xmax, L.ymax);
            L.resultTree = L.tree;
        }
        L.mode = VR_LOC_REGION;
    } else {
        L.junction = junction;
        L.position = 0;
        L.mode = VR_LOC_JUNCTION;
    }
    L.stampOn = stampOn != 0;
    if (stampOn) {
        if (L.visit == VR_LOC_LAST_VISIT) Reset_visit_stamps();
        L.visit++;
    }
    return L.visit;
}

/* The stamp and type tests: a stamped read meets a record once per visit (whether or not the
 * record then passes), the filter admits the types of its mask. */
static bool vrLocAdmits(VrRecord* r) {
    VrLocationalState& L = vrLoc();
    if (L.stampOn) {
        if (r->marker >= L.visit) return false;
        r->marker = L.visit;
    }
    return !L.filterOn || ((L.typeMask >> vrType(r)) & 1);
}

static bool vrLocHolds(int32_t x, int32_t y) {
    const VrLocationalState& L = vrLoc();
    return x >= L.xmin && x <= L.xmax && y >= L.ymin && y <= L.ymax &&
           Point_in_polygon(x, y, L.polygon, L.count, -1) != 0;
}

VrRecord* Next_locational_entity(void) {
    VrLocationalState& L = vrLoc();
    if (L.mode == VR_LOC_JUNCTION) {
        if (!L.junction) return nullptr;
        while (VrRecord* r = V_Get_topo_ref(L.junction, L.position)) {
            L.position++;
            if (!vrHasLinePart(vrType(r))) continue; /* a crossover stands between lines */
            if (r->line.start != L.junction && r->line.end != L.junction) continue;
            if (vrLocAdmits(r)) return r;
        }
        return nullptr;
    }
    if (L.mode != VR_LOC_REGION || !L.result) return nullptr;
    uint32_t generation = L.generation;
    while (VrRecord* r = QT_Next(L.result)) {
        if (!vrLocAdmits(r)) continue;
        uint16_t x1, y1, x2, y2;
        L.reader(r, &x1, &y1, &x2, &y2);
        /* A reader that closed the read, opened another or dropped the tree has ended this
         * read: its result is gone and its polygon replaced. */
        if (L.generation != generation) return nullptr;
        if (vrLocHolds(x1, y1) || vrLocHolds(x2, y2)) return r;
    }
    return nullptr;
}
