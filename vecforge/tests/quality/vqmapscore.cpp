/*
 * vqmapscore.cpp - scoring a MAP conversion against a drawing of curves.
 *
 *   vqScoreMap, vqFinishMap, vqMapFigureNames, vqMapFigure, vqMapFigureHigherBetter,
 *   vqMapPenReport
 *
 * The drawings hold tens of curves, so the nearest entity of a sample is found by walking the
 * entities with their boxes as a bound; a page scores in well under a second.
 */
#include "vqmapscore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kJunctionClear = 6; /* samples this near a junction belong to no entity */
constexpr double kPassReach = 12;    /* where a passing curve is looked for, either side */
constexpr int kMixedSamples = 5;     /* samples of a second pen that make a record mixed */

double segmentDistance(const std::array<double, 4>& g, double x, double y) {
    double dx = g[2] - g[0], dy = g[3] - g[1], l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? std::clamp(((x - g[0]) * dx + (y - g[1]) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(x - g[0] - t * dx, y - g[1] - t * dy);
}

double reach(const VqShape& s) {
    return std::max(2.0, s.width / 2 + 1);
}

/* Stroked shapes (lines and polylines) cut into their segments, the segments bucketed in
 * square cells; the nearest shape of a point is found ring by ring around its cell. */
struct Shapes {
    static constexpr double kCell = 16;
    std::vector<const VqShape*> shapes;
    std::vector<std::array<double, 4>> segments;
    std::vector<int> owner;
    int across = 0, down = 0;
    std::vector<std::vector<int>> cells;

    Shapes(int columns, int rows)
        : across(std::max(1, (int)std::ceil(columns / kCell))),
          down(std::max(1, (int)std::ceil(rows / kCell))), cells((size_t)across * down) {}
    int cellX(double x) const { return std::clamp((int)std::floor(x / kCell), 0, across - 1); }
    int cellY(double y) const { return std::clamp((int)std::floor(y / kCell), 0, down - 1); }

    void add(const VqShape& s) {
        if (s.kind != VQ_LINE && s.kind != VQ_POLYLINE) return;
        shapes.push_back(&s);
        for (size_t i = 0; i + 3 < s.p.size(); i += 2) {
            const double* p = &s.p[i];
            if (!std::isfinite(p[0] + p[1] + p[2] + p[3])) continue;
            int id = (int)segments.size();
            segments.push_back({p[0], p[1], p[2], p[3]});
            owner.push_back((int)shapes.size() - 1);
            for (int cy = cellY(std::min(p[1], p[3])); cy <= cellY(std::max(p[1], p[3])); cy++)
                for (int cx = cellX(std::min(p[0], p[2])); cx <= cellX(std::max(p[0], p[2])); cx++)
                    cells[(size_t)cy * across + cx].push_back(id);
        }
    }
    /* The nearest shape's index and its distance; -1 (distance infinite) when there is none.
     * A point off the page is measured from the cell it clamps to, which only widens the
     * search. */
    int nearest(double x, double y, double* distance) const {
        int best = -1, x0 = cellX(x), y0 = cellY(y);
        *distance = INFINITY;
        if (segments.empty()) return -1;
        auto visit = [&](int cx, int cy) {
            if (cx < 0 || cy < 0 || cx >= across || cy >= down) return;
            for (int id : cells[(size_t)cy * across + cx]) {
                double d = segmentDistance(segments[id], x, y);
                if (d < *distance) *distance = d, best = owner[id];
            }
        };
        for (int r = 0; r <= std::max(across, down); r++) {
            for (int c = -r; c <= r; c++) { /* the ring of cells r away */
                visit(x0 + c, y0 - r);
                if (r) visit(x0 + c, y0 + r);
            }
            for (int c = -r + 1; c <= r - 1; c++) {
                visit(x0 - r, y0 + c);
                visit(x0 + r, y0 + c);
            }
            if (*distance <= r * kCell) break;
        }
        return best;
    }
    /* The shapes with a segment within r of a point. */
    std::vector<int> within(double x, double y, double r) const {
        std::vector<int> out;
        for (int cy = cellY(y - r); cy <= cellY(y + r); cy++)
            for (int cx = cellX(x - r); cx <= cellX(x + r); cx++)
                for (int id : cells[(size_t)cy * across + cx])
                    if (segmentDistance(segments[id], x, y) <= r &&
                        std::find(out.begin(), out.end(), owner[id]) == out.end())
                        out.push_back(owner[id]);
        return out;
    }
    /* The distance from a point to shape k. */
    double distance(size_t k, double x, double y) const { return vqDistance(*shapes[k], x, y); }
};

/* A sample a pixel along a shape's centre line, ends included. */
std::vector<double> samplesOf(const VqShape& s) {
    return vqSamples(s, 1);
}

bool nearJunction(const VqDrawing& d, double x, double y) {
    for (size_t j = 0; j + 1 < d.junctions.size(); j += 2)
        if (std::hypot(d.junctions[j] - x, d.junctions[j + 1] - y) < kJunctionClear) return true;
    return false;
}

/* Whether one record runs along entity e through the junction sample i of its samples. */
bool passedThrough(const VqShape& e, const std::vector<double>& es, size_t i,
                   const Shapes& records) {
    size_t before = i - (size_t)kPassReach, after = i + (size_t)kPassReach;
    double r = reach(e);
    for (int o : records.within(es[2 * i], es[2 * i + 1], r))
        if (records.distance(o, es[2 * before], es[2 * before + 1]) <= r &&
            records.distance(o, es[2 * after], es[2 * after + 1]) <= r)
            return true;
    return false;
}

/* Crossings and tees: for each junction, the entities that pass it (it lies on their centre
 * line at least kPassReach from both ends), and whether one record carries each through. */
void scorePasses(const VqDrawing& d, const Shapes& ents, const Shapes& records, VqMapSums* sums) {
    std::vector<std::vector<double>> samples;
    for (const VqShape* s : ents.shapes)
        samples.push_back(samplesOf(*s));
    for (size_t j = 0; j + 1 < d.junctions.size(); j += 2) {
        double jx = d.junctions[j], jy = d.junctions[j + 1];
        std::vector<std::pair<size_t, size_t>> passing; /* entity, its sample at the junction */
        for (size_t k = 0; k < ents.shapes.size(); k++) {
            const std::vector<double>& es = samples[k];
            size_t n = es.size() / 2, at = 0;
            double best = INFINITY;
            for (size_t i = 0; i < n; i++) {
                double dd = std::hypot(es[2 * i] - jx, es[2 * i + 1] - jy);
                if (dd < best) best = dd, at = i;
            }
            if (best <= 1 && at >= (size_t)kPassReach && at + (size_t)kPassReach < n)
                passing.push_back({k, at});
        }
        bool crossing = passing.size() >= 2;
        for (const auto& [k, at] : passing) {
            bool through = passedThrough(*ents.shapes[k], samples[k], at, records);
            (crossing ? sums->crossings : sums->tees)++;
            (crossing ? sums->crossingsThrough : sums->teesThrough) += through;
        }
    }
}

} // namespace

void vqScoreMap(const VqDrawing& truth, const std::vector<VqRecord>& out, VqMapSums* sums) {
    Shapes ents(truth.columns, truth.rows), records(truth.columns, truth.rows);
    for (const VqEntity& e : truth.entities)
        ents.add(e.shape);
    sums->entities += (long long)ents.shapes.size();
    std::vector<VqShape> shapes;
    shapes.reserve(out.size());
    for (const VqRecord& r : out) {
        VqShape s;
        sums->records++;
        if (vqRecordShape(r, &s) && (s.kind == VQ_LINE || s.kind == VQ_POLYLINE))
            shapes.push_back(std::move(s));
    }
    for (const VqShape& s : shapes) {
        records.add(s);
        sums->pointLists += s.kind == VQ_POLYLINE;
    }
    for (const VqShape* e : ents.shapes) { /* recall along the truth */
        std::vector<double> es = samplesOf(*e);
        for (size_t i = 0; i + 1 < es.size(); i += 2) {
            double dist;
            sums->truthSamples++;
            records.nearest(es[i], es[i + 1], &dist);
            sums->truthCovered += dist <= reach(*e);
        }
    }
    for (const VqShape* o : records.shapes) {
        bool pointList = o->kind == VQ_POLYLINE;
        std::vector<double> os = samplesOf(*o);
        std::map<double, int> byPen;
        std::vector<int> byEntity(ents.shapes.size(), 0);
        for (size_t i = 0; i + 1 < os.size(); i += 2) {
            double dist;
            int e = ents.nearest(os[i], os[i + 1], &dist);
            if (pointList && e >= 0) sums->deviations.push_back(dist);
            if (e < 0 || dist > reach(*ents.shapes[e]) || nearJunction(truth, os[i], os[i + 1]))
                continue;
            byPen[ents.shapes[e]->width]++;
            byEntity[e]++;
        }
        int pens = 0;
        for (const auto& [w, n] : byPen)
            pens += n >= kMixedSamples;
        if (pointList) sums->mixed += pens >= 2;
        auto most = std::max_element(byEntity.begin(), byEntity.end());
        if (most == byEntity.end() || *most == 0) continue;
        double truthWidth = ents.shapes[most - byEntity.begin()]->width;
        sums->widthAbs += std::fabs(o->width - truthWidth);
        sums->widthCount++;
        sums->penErrors[truthWidth].push_back(o->width - truthWidth);
    }
    scorePasses(truth, ents, records, sums);
}

VqMapFigures vqFinishMap(const VqMapSums& s) {
    auto ratio = [](double a, double b) { return b > 0 ? a / b : NAN; };
    VqMapFigures f;
    f.entities = s.entities, f.records = s.records, f.pointLists = s.pointLists;
    f.curveRecall = ratio((double)s.truthCovered, (double)s.truthSamples);
    if (!s.deviations.empty()) {
        std::vector<double> d = s.deviations;
        double sum = 0;
        for (double v : d)
            sum += v;
        f.deviationMean = sum / (double)d.size();
        size_t at = std::min(d.size() - 1, d.size() * 95 / 100);
        std::nth_element(d.begin(), d.begin() + (long)at, d.end());
        f.deviationP95 = d[at];
    }
    f.mixedPen = ratio((double)s.mixed, (double)s.pointLists);
    f.widthError = ratio(s.widthAbs, (double)s.widthCount);
    f.crossingsThrough = ratio((double)s.crossingsThrough, (double)s.crossings);
    f.teesThrough = ratio((double)s.teesThrough, (double)s.tees);
    return f;
}

const std::vector<std::string>& vqMapFigureNames() {
    static const std::vector<std::string> names = {
        "curve_recall", "deviation_mean",    "deviation_p95", "mixed_pen",
        "width_error",  "crossings_through", "tees_through"};
    return names;
}

double vqMapFigure(const VqMapFigures& f, const std::string& name) {
    const std::pair<const char*, double> values[] = {
        {"curve_recall", f.curveRecall},   {"deviation_mean", f.deviationMean},
        {"deviation_p95", f.deviationP95}, {"mixed_pen", f.mixedPen},
        {"width_error", f.widthError},     {"crossings_through", f.crossingsThrough},
        {"tees_through", f.teesThrough}};
    for (const auto& [n, v] : values)
        if (name == n) return v;
    return NAN;
}

bool vqMapFigureHigherBetter(const std::string& name) {
    return name == "curve_recall" || name == "crossings_through" || name == "tees_through";
}

std::string vqMapPenReport(const VqMapSums& sums) {
    std::string out;
    for (const auto& [pen, errors] : sums.penErrors) {
        double mean = 0, sq = 0;
        for (double e : errors)
            mean += e;
        mean /= (double)errors.size();
        for (double e : errors)
            sq += (e - mean) * (e - mean);
        char b[120];
        snprintf(b, sizeof b, "pen %g: mean error %+.3f (sd %.3f) over %zu records", pen, mean,
                 std::sqrt(sq / (double)errors.size()), errors.size());
        out += out.empty() ? "" : "; ";
        out += b;
    }
    return out;
}
