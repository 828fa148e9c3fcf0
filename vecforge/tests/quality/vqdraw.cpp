/*
 * vqdraw.cpp - the analytic ink rule, sampling, degradations and the truth file.
 *
 *   vqDistance, vqArcHolds, vqPaint, vqRender, vqSamples, vqLength, vqSaltAndPepper,
 *   vqJitter, vqWriteTruth, vqReadTruth, vqKindName, vqKindFromName
 *
 * Painting tests every pixel centre in the shape's box against the exact distance or
 * containment; slow beside a scan-line filler, but each test is the rule itself, so the truth
 * of a drawing is exact by construction.
 */
#include "vqdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

constexpr double kTwoPi = 2 * M_PI;

/* splitmix64, as the page generator's streams. */
struct VqRandom {
    // The whole state of the stream: equal seeds give equal sequences, so a degraded page can be
    // made again.
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them into [0, 1). The
    // result is never 1, so a probability of 1 hits every pixel and 0 none.
    double unit() { return (double)(next() >> 11) * 0x1.0p-53; }
};

// Projects the point on the line and clamps the foot to the segment. For (5, 3) and the segment
// (0, 0) to (4, 0), t is 20 / 16, clamped to 1, and the distance is that to the end, hypot(1, 3).
// A segment of no length takes t = 0 and measures to its point.
double segmentDistance(double x, double y, double x1, double y1, double x2, double y2) {
    double dx = x2 - x1, dy = y2 - y1, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? std::clamp(((x - x1) * dx + (y - y1) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy));
}

/* Even-odd containment of (x, y) in the polygon of n vertices. */
bool polygonHolds(const double* p, size_t n, double x, double y) {
    bool in = false;
    // j trails i and starts at the last vertex, so the closing edge is tested without repeating
    // the first vertex in the list.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        // An edge counts only if exactly one end lies below the row (y downward). A vertex on the
        // row is thus not counted twice where the outline crosses it, and a horizontal edge is
        // skipped before the division by yj - yi.
        if ((yi > y) != (yj > y) && x < xi + (y - yi) / (yj - yi) * (xj - xi)) in = !in;
    }
    return in;
}

// Zero inside, otherwise the distance to the nearest edge; vqPaint relies on the exact 0 to fill.
double polygonDistance(const double* p, size_t n, double x, double y) {
    if (polygonHolds(p, n, x, y)) return 0;
    double d = INFINITY;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        d = std::min(d, segmentDistance(x, y, p[2 * j], p[2 * j + 1], p[2 * i], p[2 * i + 1]));
    return d;
}

/* The box a shape's ink can reach, before clipping. */
void shapeBox(const VqShape& s, double* x0, double* y0, double* x1, double* y1) {
    const std::vector<double>& p = s.p;
    // An arc gets the box of its full circle: larger than needed, but vqDistance still decides
    // each pixel.
    if (s.kind == VQ_ARC || s.kind == VQ_CIRCLE || s.kind == VQ_DISC) {
        double r = p[2] + s.width / 2;
        *x0 = p[0] - r, *x1 = p[0] + r, *y0 = p[1] - r, *y1 = p[1] + r;
        return;
    }
    *x0 = *y0 = INFINITY, *x1 = *y1 = -INFINITY;
    // With no points the box stays inverted, infinity to minus infinity, which vqPaint turns away.
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
        *x0 = std::min(*x0, p[i]), *x1 = std::max(*x1, p[i]);
        *y0 = std::min(*y0, p[i + 1]), *y1 = std::max(*y1, p[i + 1]);
    }
    double h = s.width / 2;
    *x0 -= h, *y0 -= h, *x1 += h, *y1 += h;
}

// The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20. There is no range check, so
// callers clip first.
void setPixel(PackedPage& p, int x, int y, bool black) {
    uint8_t bit = (uint8_t)(0x80 >> (x & 7));
    if (black)
        p.row(y)[x >> 3] |= bit;
    else
        p.row(y)[x >> 3] &= (uint8_t)~bit;
}

} // namespace

// The sweep must not be negative. The difference is brought into one turn from the start: start
// 5.5, sweep 1.5 and angle 0.5 give -5, then 1.283, which is held although the arc passes the zero
// angle.
bool vqArcHolds(double start, double sweep, double a) {
    double d = std::fmod(a - start, kTwoPi);
    if (d < 0) d += kTwoPi;
    return d <= sweep;
}

double vqDistance(const VqShape& s, double x, double y) {
    const double* p = s.p.data();
    switch (s.kind) {
    case VQ_LINE:
        return segmentDistance(x, y, p[0], p[1], p[2], p[3]);
    case VQ_CIRCLE:
        return std::fabs(std::hypot(x - p[0], y - p[1]) - p[2]);
    case VQ_DISC:
        return std::max(0.0, std::hypot(x - p[0], y - p[1]) - p[2]);
    case VQ_ARC: {
        // Within the sweep the nearest point lies on the ring; outside it, one of the two ends is
        // nearest, which gives strokes round ends.
        if (vqArcHolds(p[3], p[4], std::atan2(y - p[1], x - p[0])))
            return std::fabs(std::hypot(x - p[0], y - p[1]) - p[2]);
        double e = p[3] + p[4];
        return std::min(
            std::hypot(x - p[0] - p[2] * std::cos(p[3]), y - p[1] - p[2] * std::sin(p[3])),
            std::hypot(x - p[0] - p[2] * std::cos(e), y - p[1] - p[2] * std::sin(e)));
    }
    case VQ_TRIANGLE:
    case VQ_POLYGON:
        return polygonDistance(p, s.p.size() / 2, x, y);
    case VQ_POLYLINE: {
        // The polyline is open: no segment joins the last point to the first.
        double d = INFINITY;
        for (size_t i = 0; i + 3 < s.p.size(); i += 2)
            d = std::min(d, segmentDistance(x, y, p[i], p[i + 1], p[i + 2], p[i + 3]));
        return d;
    }
    }
    // An unknown kind is infinitely far from everything, so nothing of it is painted.
    return INFINITY;
}

void vqPaint(PackedPage& page, const VqShape& s) {
    if (s.kind == VQ_POLYLINE) { /* the union of its segments, each in its own small box */
        for (size_t i = 0; i + 3 < s.p.size(); i += 2)
            vqPaint(page, {VQ_LINE, {s.p[i], s.p[i + 1], s.p[i + 2], s.p[i + 3]}, s.width});
        return;
    }
    double bx0, by0, bx1, by1;
    shapeBox(s, &bx0, &by0, &bx1, &by1);
    // Written as a negation so that NaN fails too. Infinite bounds must be stopped here, before
    // the casts to int, which are undefined for them.
    if (!(bx0 <= bx1 && by0 <= by1) || !std::isfinite(bx0 + by0 + bx1 + by1)) return;
    // One pixel of margin covers the rounding of the box; the clip to the page is what setPixel
    // depends on.
    int x0 = std::max(0, (int)std::floor(bx0) - 1), x1 = std::min(page.columns - 1, (int)bx1 + 1);
    int y0 = std::max(0, (int)std::floor(by0) - 1), y1 = std::min(page.rows - 1, (int)by1 + 1);
    bool filled = s.kind == VQ_TRIANGLE || s.kind == VQ_POLYGON || s.kind == VQ_DISC;
    // Strokes include the centres exactly at half the width. A vertical line of width 2 at x = 10
    // takes centres 9.5 and 10.5, two pixels, while at x = 10.5 it takes 9.5, 10.5 and 11.5,
    // three.
    double reach = filled ? 0 : s.width / 2;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            double d = vqDistance(s, x + 0.5, y + 0.5);
            if (filled ? d == 0 : d <= reach) setPixel(page, x, y, true);
        }
}

PackedPage vqRender(const VqDrawing& d) {
    PackedPage page = makeWhitePage(d.columns, d.rows);
    // Only the ink list is painted, not the entities. Shapes only add black, so their order does
    // not matter.
    for (const VqShape& s : d.ink)
        vqPaint(page, s);
    return page;
}

double vqLength(const VqShape& s) {
    const double* p = s.p.data();
    switch (s.kind) {
    case VQ_LINE:
        return std::hypot(p[2] - p[0], p[3] - p[1]);
    case VQ_ARC:
        return p[2] * p[4];
    case VQ_CIRCLE:
        return p[2] * kTwoPi;
    case VQ_POLYLINE: {
        double l = 0;
        for (size_t i = 0; i + 3 < s.p.size(); i += 2)
            l += std::hypot(p[i + 2] - p[i], p[i + 3] - p[i + 1]);
        return l;
    }
    }
    // Filled shapes have no centre line and count as 0.
    return 0;
}

// Points along the centre line as x, y pairs, no more than step apart; step must be above 0, as it
// divides the length.
std::vector<double> vqSamples(const VqShape& s, double step) {
    std::vector<double> out;
    const double* p = s.p.data();
    auto segment = [&](double xa, double ya, double xb, double yb, bool last) {
        // Rounded up so the spacing never exceeds step: length 10 at step 3 gives 4 parts of 2.5.
        // At least one part keeps n from being 0 in the divisions below.
        int n = std::max(1, (int)std::ceil(std::hypot(xb - xa, yb - ya) / step));
        // The end point is added only for the last segment; otherwise each inner vertex of a
        // polyline would appear twice.
        for (int i = 0; i < n + (last ? 1 : 0); i++) {
            out.push_back(xa + (xb - xa) * i / n);
            out.push_back(ya + (yb - ya) * i / n);
        }
    };
    switch (s.kind) {
    case VQ_LINE:
        segment(p[0], p[1], p[2], p[3], true);
        break;
    case VQ_ARC:
    case VQ_CIRCLE: {
        double sweep = s.kind == VQ_ARC ? p[4] : kTwoPi, a0 = s.kind == VQ_ARC ? p[3] : 0;
        int n = std::max(1, (int)std::ceil(p[2] * sweep / step));
        // Both ends are included, so a circle's last sample falls on its first again.
        for (int i = 0; i <= n; i++) {
            double a = a0 + sweep * i / n;
            out.push_back(p[0] + p[2] * std::cos(a));
            out.push_back(p[1] + p[2] * std::sin(a));
        }
        break;
    }
    case VQ_POLYLINE:
        for (size_t i = 0; i + 3 < s.p.size(); i += 2)
            segment(p[i], p[i + 1], p[i + 2], p[i + 3], i + 4 >= s.p.size());
        break;
    case VQ_DISC:
        out = {p[0], p[1]};
        break;
    default:
        // Triangles and polygons give just their vertices, whatever the step.
        out = s.p;
    }
    return out;
}

// Draws one number per pixel whether or not it flips, so with the same seed a higher p flips the
// same pixels and more.
PackedPage vqSaltAndPepper(const PackedPage& page, double p, uint64_t seed) {
    PackedPage out = page;
    VqRandom rng{seed ^ 0x5a17ull};
    for (int y = 0; y < page.rows; y++)
        for (int x = 0; x < page.columns; x++)
            if (rng.unit() < p) setPixel(out, x, y, !page.pixel(x, y));
    return out;
}

PackedPage vqJitter(const PackedPage& page, uint64_t seed) {
    PackedPage out = makeWhitePage(page.columns, page.rows);
    VqRandom rng{seed ^ 0x717ull};
    // Remainders 0, 1 and 2 become -1, 0 and 1.
    auto shift = [&]() { return (int)(rng.next() % 3) - 1; };
    // Runs are found on the source page and painted on a new one, so a moved end cannot alter the
    // runs still to be read, though two runs one pixel apart may join.
    for (int y = 0; y < page.rows; y++)
        for (int x = 0; x < page.columns;) {
            if (!page.pixel(x, y)) {
                x++;
                continue;
            }
            int s = x;
            while (x < page.columns && page.pixel(x, y))
                x++;
            int a = s + shift(), b = x + shift(); /* the run [s, x) with each end moved */
            // The run [5, 7) with its ends moved to 6 and 6 would be empty, so it goes back to [5,
            // 7).
            if (b - a < 1) a = s, b = x;          /* a run never vanishes */
            for (int k = std::max(a, 0); k < std::min(b, page.columns); k++)
                setPixel(out, k, y, true);
        }
    return out;
}

// The window may hang over any side of the page, with negative offsets too; what lies outside
// stays white.
PackedPage vqWindow(const PackedPage& page, int x0, int y0, int columns, int rows) {
    PackedPage out = makeWhitePage(columns, rows);
    for (int y = 0; y < rows; y++) {
        if (y0 + y < 0 || y0 + y >= page.rows) continue;
        for (int x = 0; x < columns; x++)
            if (x0 + x >= 0 && x0 + x < page.columns && page.pixel(x0 + x, y0 + y))
                out.row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return out;
}

/* ---- the truth file ---- */

namespace {

constexpr const char* kTruthMagic = "vq-truth 1";

/* Names of the shape kinds in the truth file, indexed by kind. */
constexpr const char* kKindNames[] = {"line",    "arc",  "circle",  "triangle",
                                      "polygon", "disc", "polyline"};
// Catches a kind added without a name, but not a wrong order, which would write shapes under each
// other's names.
static_assert(sizeof kKindNames / sizeof *kKindNames == VQ_KIND_COUNT);

// Returns false so that callers can report and fail in one statement; error may be null.
bool truthFail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The value count goes before the values, so readShape knows where the shape ends. Ten significant
// digits are kept, so a value may come back slightly rounded.
void writeShape(FILE* f, const VqShape& s) {
    fprintf(f, "%s width %.6f n %zu", kKindNames[s.kind], s.width, s.p.size());
    for (double v : s.p)
        fprintf(f, " %.10g", v);
}

/* Expected number of values of a kind; 0 for the kinds of any even count (at least 6). */
size_t shapeValues(int kind) {
    static const size_t n[] = {4, 5, 3, 6, 0, 3, 0};
    return n[kind];
}

bool readShape(std::istringstream& in, VqShape* s) {
    std::string kind, key1, key2;
    size_t n = 0;
    if (!(in >> kind >> key1 >> s->width >> key2 >> n) || key1 != "width" || key2 != "n")
        return false;
    s->kind = vqKindFromName(kind);
    // The kind is checked before it indexes the table in shapeValues, and the count is capped
    // before the resize, so a damaged number cannot ask for huge memory.
    if (s->kind < 0 || n > 100000) return false;
    size_t want = shapeValues(s->kind);
    // Fixed kinds need their exact count, such as 5 for an arc; polygons and polylines pass with
    // any even count from 4 up.
    if (want ? n != want : (n < 4 || n % 2)) return false;
    s->p.resize(n);
    for (double& v : s->p)
        if (!(in >> v) || !std::isfinite(v)) return false;
    return std::isfinite(s->width) && s->width >= 0;
}

} // namespace

const char* vqKindName(int kind) {
    return kind >= 0 && kind < VQ_KIND_COUNT ? kKindNames[kind] : nullptr;
}

int vqKindFromName(const std::string& name) {
    for (int k = 0; k < VQ_KIND_COUNT; k++)
        if (name == kKindNames[k]) return k;
    return -1;
}

bool vqWriteTruth(const VqDrawing& d, const std::string& path, std::string* error) {
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return truthFail(error, "cannot create " + path);
    fprintf(f, "%s\n# pixel x covers [x, x+1); y downward; arc angles atan2(y - cy, x - cx)\n",
            kTruthMagic);
    // The name must be a single word: vqReadTruth takes one token and refuses a line with more
    // after it.
    fprintf(f, "name %s\nsize %d %d\n", d.name.c_str(), d.columns, d.rows);
    // An unset dpi is left out, because the reader refuses one that is not above 0.
    if (d.dpi > 0) fprintf(f, "dpi %.10g\n", d.dpi);
    for (const VqEntity& e : d.entities) {
        fprintf(f, "entity style %d ", e.style);
        writeShape(f, e.shape);
        fprintf(f, "\n");
    }
    for (const VqShape& s : d.ink) {
        fprintf(f, "ink ");
        writeShape(f, s);
        fprintf(f, "\n");
    }
    for (size_t i = 0; i + 1 < d.junctions.size(); i += 2)
        fprintf(f, "junction %.10g %.10g\n", d.junctions[i], d.junctions[i + 1]);
    bool ok = !ferror(f);
    // fclose comes first in the expression so the file is closed even after an earlier error; its
    // own result matters because the last buffered text is written then.
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        // A partial file is removed so it cannot be taken for a full truth later.
        remove(path.c_str());
        return truthFail(error, "cannot write " + path);
    }
    return true;
}

bool vqReadTruth(const std::string& path, VqDrawing* d, std::string* error) {
    *d = VqDrawing();
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return truthFail(error, "cannot open " + path);
    std::string line;
    int number = 0;
    bool ok = true;
    char buf[1 << 16];
    while (ok && fgets(buf, sizeof buf, f)) {
        number++;
        line = buf;
        // Strips both line end characters, so files with CR LF ends read the same.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (number == 1) {
            ok = line == kTruthMagic;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "name") {
            in >> d->name;
        } else if (key == "size") {
            ok = (bool)(in >> d->columns >> d->rows) && d->columns > 0 && d->rows > 0;
        } else if (key == "dpi") {
            ok = (bool)(in >> d->dpi) && d->dpi > 0;
        } else if (key == "entity") {
            VqEntity e;
            std::string s;
            ok = (in >> s >> e.style) && s == "style" && readShape(in, &e.shape);
            // Pushed even if the read failed; the loop then ends and the whole drawing is reset
            // below.
            d->entities.push_back(e);
        } else if (key == "ink") {
            VqShape s;
            ok = readShape(in, &s);
            d->ink.push_back(s);
        } else if (key == "junction") {
            double x, y;
            ok = (bool)(in >> x >> y);
            d->junctions.insert(d->junctions.end(), {x, y});
        } else {
            // An unknown key fails the file instead of being skipped, so a misspelt record cannot
            // silently drop truth.
            ok = false;
        }
        std::string rest;
        // Anything left on the line is a fault too, such as a third number after a junction.
        if (ok && (in >> rest)) ok = false;
    }
    fclose(f);
    // A number of 0 means an empty file, which never reached the check of the first line. The
    // caller gets a full drawing or an empty one, never half of one.
    if (!ok || number == 0) {
        *d = VqDrawing();
        return truthFail(error, path + ":" + std::to_string(number) + ": not a truth record");
    }
    return true;
}
