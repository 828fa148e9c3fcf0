/*
 * uncurve.cpp - page-curvature correction.
 *
 *   uncurveImage, uncurveImageUsingBorders, uncurveImageUsingBordersTurned, findCornerRows,
 *   uncurveImageUsingText, smoothProfile.
 *
 * The picture is unpacked into a byte map (one byte a pixel) that both the profile search
 * and the rewrite read, so the picture itself can be cleared and written afresh row by row.
 * A profile holds, per line across the reference (a column, or a row of a turned page), the
 * depth of the reference line from its edge; the near profile is measured from the top (left)
 * edge, the far one from the bottom (right).  The rewrite stretches each line about the
 * middle: output pixel m away from the middle takes the source pixel m * (d - depth) /
 * (d - reference) away, so the reference line lands at the shallowest depth of the page.
 *
 * The byte map keeps the original, so a rewrite that fails half way writes it back: the
 * correction happens whole or not at all.
 */
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reditsvc.h"
#include "spread.h"
#include "textrow.h"
#include "uncurve.h"

namespace {

constexpr int32_t UC_NO_MINIMUM = 1000000;
constexpr int32_t UC_STEP_LIMIT = 10; /* larger steps between neighbours are halved */
/* Interpolated profile values are held well inside 32 bits; no picture side comes near. */
constexpr double UC_VALUE_LIMIT = 1.0e9;

/* The buffers of one method and its level of the work heap; all freed with it. */
class UcWork {
  public:
    UcWork() : level(workHeapEnter()) {}
    ~UcWork() {
        memFree(map);
        memFree(out);
        memFree(profile[0]);
        memFree(profile[1]);
        if (runs) free_sline(runs);
        if (level) workHeapLeave();
    }
    UcWork(const UcWork&) = delete;
    UcWork& operator=(const UcWork&) = delete;

    /* The byte map of the picture, an output line of columns bytes, the run list and two
     * profiles of the longer side + 3 entries.  0 when any of them cannot be had. */
    int allocate(const TPicture* picture) {
        rows = int32_t(picture->rows), columns = int32_t(picture->columns);
        if (!level || rows <= 0 || columns <= 0 || rows > INT32_MAX - 8 || columns > INT32_MAX - 8)
            return 0;
        size_t longer = size_t(rows > columns ? rows : columns) + 3;
        map = static_cast<uint8_t*>(memAlloc(size_t(rows) * size_t(columns)));
        out = static_cast<uint8_t*>(memAlloc(size_t(columns)));
        runs = alloc_sline(columns + 3);
        profile[0] = static_cast<int32_t*>(memCalloc(longer * sizeof(int32_t)));
        profile[1] = static_cast<int32_t*>(memCalloc(longer * sizeof(int32_t)));
        return map && out && runs && profile[0] && profile[1];
    }
    /* Unpacks the picture into the byte map. */
    void unpack(const TPicture* picture) {
        for (int32_t r = 0; r < rows; r++) {
            uint8_t* line = map + size_t(r) * size_t(columns);
            std::memset(line, 0, size_t(columns));
            ReadSlineTPicture(picture, uint32_t(r), runs, 0, uint32_t(columns - 1), nullptr);
            for (const sline* s = runs; s[0] != SLINE_END; s += 2)
                std::memset(line + s[0], 1, size_t(s[1] - s[0]));
        }
    }
    const uint8_t* mapRow(int32_t r) const { return map + size_t(r) * size_t(columns); }

    int level;
    int32_t rows = 0, columns = 0;
    uint8_t* map = nullptr;
    uint8_t* out = nullptr;
    sline* runs = nullptr;
    int32_t* profile[2] = {nullptr, nullptr};
};

/* How a method sees the picture: along the lines it stretches (columns, or rows when turned)
 * and across them, towards the reference from the near (top, left) or far edge. */
struct UcFrame {
    const UcWork* work;
    int turned;
    int32_t along() const { return turned ? work->rows : work->columns; }
    int32_t across() const { return turned ? work->columns : work->rows; }
    /* The pixel at depth t from the edge (far or near) on line a. */
    int pixel(int far, int32_t t, int32_t a) const {
        int32_t n = across() - 1;
        int32_t r = far ? n - t : t;
        return turned ? work->mapRow(a)[r] : work->mapRow(r)[a];
    }
};

/* Rounds half away from zero, held inside the profile range. */
int32_t ucRound(double v) {
    if (!(v > -UC_VALUE_LIMIT)) return int32_t(-UC_VALUE_LIMIT);
    if (!(v < UC_VALUE_LIMIT)) return int32_t(UC_VALUE_LIMIT);
    return int32_t(std::round(v));
}

/* The border's depth on line a from one edge: the walk from the first black pixel within
 * the search depth while the five-pixel test finds ink, limited to a sixth of the side; 0 when
 * the border is thinner than the least thickness. */
int32_t ucBorderDepth(const UcFrame& f, int far, int32_t a, int32_t search) {
    int32_t across = f.across(), last = f.along() - 1;
    int32_t a1 = a + 1 < last ? a + 1 : last, a2 = a + 2 < last ? a + 2 : last;
    int32_t k = 0;
    for (int32_t t = 0; t < search && t < across; t++)
        if (f.pixel(far, t, a)) {
            k = t;
            break;
        }
    int32_t t = k;
    for (; t < across / 3; t++) {
        int32_t t1 = t + 1 < across ? t + 1 : across - 1, t2 = t + 2 < across ? t + 2 : across - 1;
        if (!f.pixel(far, t, a) && !f.pixel(far, t, a1) && !f.pixel(far, t, a2) &&
            !f.pixel(far, t1, a) && !f.pixel(far, t2, a))
            break;
    }
    int32_t depth = t == k ? 0 : t - 1;
    if (depth > across / 6) depth = across / 6;
    return std::abs(depth - k) < UC_BORDER_THICKNESS ? 0 : depth;
}

/* Fills the profile of one edge; 1 when the border is found (fewer than two thirds of the
 * lines lack it). */
int ucBorderProfile(const UcFrame& f, int far, int32_t* profile) {
    int32_t along = f.along(), missing = 0;
    int32_t search = tidyState.params.curvature;
    for (int32_t a = 0; a < along; a++) {
        profile[a] = ucBorderDepth(f, far, a, search);
        missing += profile[a] == 0;
    }
    return missing < 2 * along / 3;
}

/* Turns the output line into runs and ORs it into row r. */
int ucWriteLine(TPicture* picture, UcWork& w, const uint8_t* line, int32_t r) {
    sline* s = w.runs;
    for (int32_t c = 0; c < w.columns;) {
        if (!line[c]) {
            c++;
            continue;
        }
        *s++ = c;
        while (c < w.columns && line[c])
            c++;
        *s++ = c;
    }
    s[0] = s[1] = SLINE_END;
    return w.runs[0] == SLINE_END || WriteSlineTPicture(picture, uint32_t(r), w.runs, 1);
}

/* Puts the byte map back into the cleared picture. */
void ucRestore(TPicture* picture, UcWork& w) {
    ClearTPicture(picture);
    for (int32_t r = 0; r < w.rows; r++)
        ucWriteLine(picture, w, w.mapRow(r), r);
}

/* Stretches every line about the middle by the two profiles (profile[0] near, [1] far) and
 * their reference heights.  1; 0 with the picture as it was when a half cannot be corrected
 * (its reference reaches the middle) or a row cannot be written. */
int ucRewrite(TPicture* picture, UcWork& w, int turned, const int32_t reference[2]) {
    UcFrame f{&w, turned};
    int32_t d = f.across() / 2;
    if (reference[0] >= d || reference[1] >= d) return 0;
    double inverse[2] = {1.0 / double(d - reference[0]), 1.0 / double(d - reference[1])};
    ClearTPicture(picture);
    for (int32_t r = 0; r < w.rows; r++) {
        for (int32_t c = 0; c < w.columns; c++) {
            int32_t a = turned ? r : c, t = turned ? c : r, m = t - d;
            int half = m > 0;
            double scale = double(d - w.profile[half][a]) * inverse[half];
            double source = m == 0 ? double(d) : double(d) + std::round(double(m) * scale);
            int inside = source >= 0 && source < double(f.across());
            int32_t s = inside ? int32_t(source) : 0;
            w.out[c] = inside ? (turned ? w.mapRow(r)[s] : w.mapRow(s)[c]) : 0;
        }
        if (!ucWriteLine(picture, w, w.out, r)) {
            ucRestore(picture, w);
            return 0;
        }
    }
    return 1;
}

/* The split type of the page; a page the spread analysis left without a record is one page. */
int32_t ucSplitType(const ScPage* page) {
    return page->spread ? page->spread->splitType : SPREAD_ONE_PAGE;
}

/* The border method in either orientation. */
int32_t ucBorders(ScPage* page, int turned) {
    if (!page || !page->picture) return 0;
    if ((ucSplitType(page) == SPREAD_ABOVE) != (turned != 0)) return 0;
    TPicture* picture = page->picture;
    UcWork w;
    if (!w.allocate(picture)) return 0;
    w.unpack(picture);
    UcFrame f{&w, turned};
    int found[2];
    int32_t reference[2];
    for (int far = 0; far < 2; far++) {
        found[far] = ucBorderProfile(f, far, w.profile[far]);
        reference[far] = smoothProfile(w.profile[far], f.along(), nullptr);
    }
    if (!found[0] && !found[1]) return 0;
    if (found[0] != found[1]) {
        int from = found[0] ? 0 : 1;
        std::memcpy(w.profile[1 - from], w.profile[from], size_t(f.along()) * sizeof(int32_t));
        reference[1 - from] = reference[from];
    }
    return ucRewrite(picture, w, turned, reference);
}

/* Objects of the row heavy enough to count. */
int32_t ucHeavyObjects(const TextRow* row) {
    int32_t n = 0;
    for (const ScObject* o = row->objects; o; o = o->next)
        n += o->mass >= UC_ROW_MASS;
    return n;
}

/* ---- the text method ---- */

struct UcPoint {
    int32_t x, value;
};

/* The sample positions of the side's box that lie in the picture: from the binding outward.
 * A box reaching far outside the picture is stepped over, not walked. */
int32_t ucSamplePositions(const ScCornerBox& box, int32_t side, int32_t columns, int32_t* xs) {
    int32_t n = 0;
    if (side == UC_SIDE_BINDING_LEFT) {
        int64_t x = int64_t(box.minx) + UC_SAMPLE_INSET;
        if (x < 0) x += (-x + UC_SAMPLE_STEP - 1) / UC_SAMPLE_STEP * UC_SAMPLE_STEP;
        for (; x <= box.maxx && x < columns && n < UC_SAMPLE_MAX; x += UC_SAMPLE_STEP)
            xs[n++] = int32_t(x);
    } else {
        int64_t x = box.maxx;
        if (x >= columns) x -= (x - columns + UC_SAMPLE_STEP) / UC_SAMPLE_STEP * UC_SAMPLE_STEP;
        for (; x >= box.minx && x >= 0 && n < UC_SAMPLE_MAX; x -= UC_SAMPLE_STEP)
            xs[n++] = int32_t(x);
    }
    return n;
}

/* The box's rows held inside the picture: [y0, y1). */
void ucBoxRows(const ScCornerBox& box, int32_t rows, int32_t* y0, int32_t* y1) {
    *y0 = box.miny < 0 ? 0 : box.miny;
    *y1 = box.maxy > rows ? rows : box.maxy;
}

/* North samples: the row above the first ink met going down the box. */
int32_t ucTopSample(const UcWork& w, const ScCornerBox& box, int32_t x) {
    int32_t y0, y1;
    ucBoxRows(box, w.rows, &y0, &y1);
    for (int32_t y = y0; y < y1; y++)
        if (w.mapRow(y)[x]) return y == y0 ? y : y - 1;
    return y1 > y0 ? y1 - 1 : y0;
}

/* South samples: the distance from the bottom edge of the row below the first ink met going up
 * the box. */
int32_t ucBottomSample(const UcWork& w, const ScCornerBox& box, int32_t x) {
    int32_t y0, y1, last = w.rows - 1;
    ucBoxRows(box, w.rows, &y0, &y1);
    for (int32_t y = y1 - 1; y >= y0; y--)
        if (w.mapRow(y)[x]) return last - (y == y1 - 1 ? y : y + 1);
    return last - y0;
}

/* The smoothed samples' staircase: the sample positions that lower the minimum, then the box's
 * far end at the final minimum.  Returns the number of points (at least 2 given a sample). */
int32_t ucStaircase(int32_t* value, const int32_t* xs, int32_t n, int32_t farEnd, UcPoint* points) {
    for (int32_t i = 1; i + 1 < n; i++)
        value[i] = (value[i - 1] + value[i] + value[i + 1]) / 3;
    int32_t count = 0, minimum = UC_NO_MINIMUM;
    for (int32_t i = 0; i < n; i++)
        if (value[i] < minimum) {
            minimum = value[i];
            points[count++] = {xs[i], value[i]};
        }
    points[count++] = {farEnd, minimum};
    return count;
}

/* The profile over all columns from the points (in sampling order, dir +1 rightward or -1
 * leftward): linear between points, the first segment extended towards the binding, the last
 * value kept beyond the last point. */
void ucInterpolate(const UcPoint* p, int32_t n, int dir, int32_t columns, int32_t* profile) {
    for (int32_t x = 0; x < columns; x++) {
        int64_t u = int64_t(dir) * x;
        if (int64_t(dir) * p[n - 1].x <= u) {
            profile[x] = p[n - 1].value;
            continue;
        }
        int32_t k = 0; /* the segment k .. k + 1 that holds u, or the first one */
        while (k + 2 < n && int64_t(dir) * p[k + 1].x <= u)
            k++;
        const UcPoint &a = p[k], &b = p[k + 1];
        profile[x] = a.x == b.x ? a.value
                                : ucRound(a.value + (double(b.value) - a.value) *
                                                        (double(x) - a.x) / (double(b.x) - a.x));
    }
}

/* The parabola from the first point to where the profile leaves the flat level of the edge
 * away from the binding; a constant profile keeps no parabola. */
void ucParabola(const UcPoint& first, int32_t side, int32_t columns, int32_t* profile) {
    int dir = side == UC_SIDE_BINDING_LEFT ? -1 : 1; /* from the far edge towards the binding */
    int32_t edge = side == UC_SIDE_BINDING_LEFT ? columns - 1 : 0, flat = profile[edge];
    int32_t inflect = -1;
    for (int32_t x = edge; x >= 0 && x < columns; x += dir)
        if (profile[x] != flat) {
            inflect = x;
            break;
        }
    if (inflect < 0 || first.x == inflect) return;
    double span = double(first.x - inflect);
    double a = double(first.value - flat) / (span * span);
    int32_t lo = side == UC_SIDE_BINDING_LEFT ? first.x : inflect;
    int32_t hi = side == UC_SIDE_BINDING_LEFT ? inflect - 1 : first.x;
    for (int32_t x = lo < 0 ? 0 : lo; x <= hi && x < columns; x++)
        profile[x] = ucRound(a * double(x - inflect) * double(x - inflect) + flat);
}

/* One profile of the text method from a corner box; its reference height in *reference.
 * 0 when the box gives no sample. */
int ucTextProfile(UcWork& w, const ScCornerBox& box, int32_t side, int south, int32_t* profile,
                  int32_t* reference) {
    int32_t xs[UC_SAMPLE_MAX], value[UC_SAMPLE_MAX];
    int32_t n = ucSamplePositions(box, side, w.columns, xs);
    if (n == 0) return 0;
    for (int32_t i = 0; i < n; i++)
        value[i] = south ? ucBottomSample(w, box, xs[i]) : ucTopSample(w, box, xs[i]);
    UcPoint points[UC_SAMPLE_MAX + 1];
    int32_t farEnd = side == UC_SIDE_BINDING_LEFT ? box.maxx : box.minx;
    int32_t count = ucStaircase(value, xs, n, farEnd, points);
    *reference = points[count - 1].value;
    ucInterpolate(points, count, side == UC_SIDE_BINDING_LEFT ? 1 : -1, w.columns, profile);
    ucParabola(points[0], side, w.columns, profile);
    return 1;
}

/* The switch file: a first integer 0 turns the correction off; no file, or no integer in it,
 * leaves it on. */
int ucSwitchedOff(void) {
    FILE* f = std::fopen(UC_SWITCH_FILE, "r");
    if (!f) return 0;
    char token[64] = {0};
    int read = std::fscanf(f, "%63s", token);
    std::fclose(f);
    if (read != 1) return 0;
    char* end = nullptr;
    long v = std::strtol(token, &end, 10);
    return end != token && v == 0;
}

} // namespace

int32_t smoothProfile(int32_t* v, int32_t n, int32_t* minimum) {
    int32_t least = UC_NO_MINIMUM;
    if (n >= 2) {
        for (int32_t i = 1; i < n; i++)
            if (std::abs(v[i] - v[i - 1]) > UC_STEP_LIMIT) v[i] = (v[i - 1] + v[i]) / 2;
        for (int32_t i = 1; i + 1 < n; i++)
            v[i] = (v[i - 1] + v[i] + v[i + 1]) / 3;
        for (int32_t i = 4; i <= n - 6; i++) {
            int32_t sum = 0;
            for (int32_t k = -4; k <= 4; k++)
                sum += v[i + k];
            v[i] = sum / 9;
        }
        v[0] = v[1];
        v[n - 1] = v[n - 2];
    }
    for (int32_t i = 0; i < n; i++)
        if (v[i] < least) least = v[i];
    if (minimum) *minimum = least;
    return least;
}

int32_t uncurveImageUsingBorders(ScPage* page) {
    return ucBorders(page, 0);
}

int32_t uncurveImageUsingBordersTurned(ScPage* page) {
    return ucBorders(page, 1);
}

void findCornerRows(ScPage* page, TPicture* picture, int32_t side) {
    ScCurveState& s = tidyState.curve;
    s.nw = s.ne = s.sw = s.se = ScCornerBox{0, 0, 0, 0};
    if (!page) return;
    if (!picture) picture = page->picture;
    if (!picture) return;
    int32_t R = int32_t(picture->rows), C = int32_t(picture->columns);
    const TextRow *nw = nullptr, *ne = nullptr, *sw = nullptr, *se = nullptr;
    int32_t nwTop = 100000, neTop = 100000, swTop = -100000, seTop = -100000;
    for (const TextRow* row = page->rows; row; row = row->next) {
        if (row->turned) continue;
        bool left = row->xmin < UC_ROW_EDGE;
        bool right = int64_t(row->xmax) > int64_t(C) - UC_ROW_EDGE;
        if (row->xmin > UC_ROW_EDGE && std::llabs(int64_t(C) - row->xmax) > UC_ROW_EDGE) continue;
        if (row->ymin > R / 3 && row->ymin < 2 * R / 3) continue;
        if (ucHeavyObjects(row) < UC_ROW_OBJECTS) continue;
        if (row->ymin < R / 3) {
            if (left && row->ymin < nwTop) nw = row, nwTop = row->ymin;
            if (right && row->ymin < neTop) ne = row, neTop = row->ymin;
        } else if (row->ymin > 2 * R / 3) {
            if (left && row->ymin > swTop) sw = row, swTop = row->ymin;
            if (right && row->ymin > seTop) se = row, seTop = row->ymin;
        }
    }
    auto fill = [side](ScCornerBox& box, const TextRow* row) {
        if (!row) return;
        box.miny = row->ymin, box.maxy = row->ymax;
        if (side == UC_SIDE_BINDING_RIGHT) {
            box.maxx = box.minx = row->xmax;
            for (const ScObject* o = row->objects; o; o = o->next)
                if (o->mass >= UC_ROW_MASS && o->xmin < box.minx) box.minx = o->xmin;
        } else {
            box.maxx = row->xmin;
            for (const ScObject* o = row->objects; o; o = o->next)
                if (o->mass >= UC_ROW_MASS && o->xmax > box.maxx) box.maxx = o->xmax;
        }
    };
    if (side == UC_SIDE_BINDING_RIGHT) {
        fill(s.ne, ne);
        fill(s.se, se);
    } else if (side == UC_SIDE_BINDING_LEFT) {
        fill(s.nw, nw);
        fill(s.sw, sw);
    }
}

int32_t uncurveImageUsingText(ScPage* page, TPicture* picture, int32_t side) {
    (void)page; /* the boxes of findCornerRows stand for the page */
    if (!picture || (side != UC_SIDE_BINDING_RIGHT && side != UC_SIDE_BINDING_LEFT)) return 0;
    UcWork w;
    if (!w.allocate(picture)) return 0;
    w.unpack(picture);
    const ScCurveState& s = tidyState.curve;
    const ScCornerBox& north = side == UC_SIDE_BINDING_RIGHT ? s.ne : s.nw;
    const ScCornerBox& south = side == UC_SIDE_BINDING_RIGHT ? s.se : s.sw;
    if (north.maxx == north.minx || south.maxx == south.minx) return 1;
    int32_t reference[2];
    if (!ucTextProfile(w, north, side, 0, w.profile[0], &reference[0]) ||
        !ucTextProfile(w, south, side, 1, w.profile[1], &reference[1]))
        return 1;
    if (!ucRewrite(picture, w, 0, reference)) return 0;
    ServiceWriteCalsImage(picture, UC_TEXT_DUMP[side - 1]);
    return 1;
}

int32_t uncurveImage(ScPage* page, TPicture* picture, int32_t step, int32_t selector,
                     int32_t side) {
    if (!page || !picture) return 0;
    if (ucSwitchedOff()) return 0;
    if (step == 1) {
        rastUndoDisableImage(picture);
        tidyState.curve.borderResult = selector == 0 || selector == 1
                                           ? uncurveImageUsingBordersTurned(page)
                                           : uncurveImageUsingBorders(page);
        rastUndoEnableImage(picture);
    } else if (step == 2 && tidyState.curve.borderResult == 0) {
        uncurveImageUsingText(page, picture, side);
    }
    return 1;
}
