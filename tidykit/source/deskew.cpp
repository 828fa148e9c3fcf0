/*
 * deskew.cpp - skew detection and correction.
 *
 *   Deskew, ResetSkewAccumulator, VoteSkewAngle, BestSkewAngle, SureSkewAngle,
 *   SkewRowsAgreement, SkewLineCallback, LevelStatistics, ChainRowObjects,
 *   EstimateSkewFromRows, EstimateSkewFromObject, EstimateSkewFromLines.
 *
 * The page's objects are grabbed once (level 0) and once more from a quarter-scale mask of
 * their boxes (level 2), whose block shapes say whether the rows run across or down the page.
 * Each pass sorts level 0 into a grid, takes the two main object heights from the peaks of a
 * smoothed height histogram and chains objects of those heights into rows; the direction
 * of a row's baseline (the median slope between its glyphs' lower edges) that enough of its
 * objects agree with is a vote.  Votes within 0.005 of each other share one slot of the accumulator
 * and are averaged there.  The long thin objects of the page are then vectorised and their segments
 * vote in an accumulator of their own (the sparse large blocks too, when the thin ones settle
 * nothing).
 *
 * A turn that is wrong costs the user more than a page left as scanned, so an estimate answers
 * only when it is sure: for the lines two votes and more in the best slot, and that slot
 * holding most of the estimate's weight (a drawing of lines at many angles spreads them); for
 * the rows the heaviest group within a tenth of a degree holding most of their weight, its
 * weighted median the answer, so that a minority off it does not blend in.  Rows that fall
 * into groups of different angles (a form typed in askew to its print, columns askew to each
 * other) leave the page as it is.  When both estimates are sure they must agree, and the
 * lines, the longer baseline, give the angle; when they disagree (a form printed askew on its
 * rules) the page stays as it is.  Last, the straight sides of large dense objects (a black
 * block, a photograph's border) must lie along the answer, or the page stays too.
 *
 * The measuring body runs under vrRunGuarded: a report that unwinds it (the vectoriser's or
 * the frame builder's) ends the measuring with the sure angle found so far, and the clean-up
 * that follows frees whatever was made.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "deskew.h"
#include "reditsvc.h"
#include "tidystate.h"
#include "tpxform.h"
#include "vrerror.h"
#include "vrpool.h"
#include "vrstate.h"

namespace {

constexpr int32_t histogramEntries = 512; /* object heights counted */
constexpr int32_t histogramSpare = 10;    /* entries beyond the smoothing window's reach */
constexpr int32_t peakCount = 5;
constexpr int32_t rowMinObjects = 6; /* marked objects of a row, and agreeing ones */
constexpr int32_t rowFitPoints = 64; /* marked objects a row's fit takes, spread along it */
constexpr double pi = 3.141592653589793;

/* When an estimate is sure: its best slot holds two votes or more (a count of 4) and at least
 * this share of the weight of all its votes; and how far two sure estimates may lie apart. */
constexpr int32_t sureCount = 4;
constexpr double rowsSureShare = 0.6;
constexpr double linesSureShare = 0.5;
constexpr double estimatesAgree = 0.2 * pi / 180;

/* The rows' agreement: the majority's window, the share of weight off it that makes the page
 * mixed, and the pixels a row's ends may be off by (its span turns that into an angle). */
constexpr double rowsWindow = 0.1 * pi / 180;
constexpr double rowsMixedShare = 0.3;
constexpr double rowsPixelSlack = 1.5;
/* how far a block's straight side may lie off the page's angle; a half-tone area's side,
 * ragged by its dots, reads a few hundredths of a degree off */
constexpr double blockWindow = 0.12 * pi / 180;

/* What one Deskew call holds; the clean-up frees it whatever the measuring reached. */
struct DeskewWork {
    TPicture* picture;
    int32_t dpi;
    HeapHandle heap; /* "Deskew" */
    int32_t* histogram;
    int32_t* smoothed;
    int32_t halfWidth; /* w of the smoothing */
    ScLevel* ladder;
    ScGrid grid;
    double angle; /* found so far */
};

SkewAccumulator& acc() {
    return tidyState.skew;
}

int32_t rowCentre(int32_t lo, int32_t hi) {
    return static_cast<int32_t>((int64_t{lo} + hi) / 2);
}

/* ---- level statistics ---- */

struct LevelCounts {
    int64_t thinMass = 0, middleMass = 0;
    int32_t wide = 0, tall = 0, square = 0;
};

void countLevelObject(const ScObject* o, int32_t e, int32_t half, LevelCounts* c) {
    int32_t w = o->width, h = o->height;
    if (w >= half || h >= half) {
        int32_t lo = std::max(std::min(w, h), 1);
        if (std::max(w, h) / lo > 8 || int64_t{o->mass} < int64_t{w} * h / 2)
            c->thinMass += o->mass;
    } else if (w >= e && h >= e) {
        c->middleMass += o->mass;
        if (int64_t{w} > int64_t{h} + e)
            c->wide++;
        else if (int64_t{h} > int64_t{w} + e)
            c->tall++;
        else if (w >= 2 * e || h >= 2 * e)
            c->square++;
    }
}

/* ---- the text-row estimate ---- */

struct RowWindow {
    int32_t lo, hi;
    bool holds(int32_t v) const { return v >= lo && v <= hi; }
};

/* Marks the character-like objects of the chain inside the window; n counts every
 * character-like one, the result the marked ones. */
int32_t rowClassify(ScObject* chain, RowWindow window, int32_t* n) {
    int32_t marked = 0;
    *n = 0;
    for (ScObject* o = chain; o; o = o->next) {
        if (o->height <= o->width / 2) continue;
        o->cls = 0;
        (*n)++;
        if (window.holds(o->height)) {
            o->cls = 1;
            marked++;
        }
    }
    return marked;
}

/* A marked object of a row: its centre along the row and its two edges across it. */
struct RowPoint {
    double x, top, bottom;
};

/* A line fitted along one edge of a row's marked objects, and how many of them lie on it. */
struct RowLine {
    double slope = 0, offset = 0;
    int32_t near = 0;
};

/* The median of the n values (the mean of the middle two when n is even); reorders them. */
double rowMedian(double* v, int32_t n) {
    double* mid = v + n / 2;
    std::nth_element(v, mid, v + n);
    if (n % 2) return *mid;
    return 0.5 * (*mid + *std::max_element(v, mid));
}

/* The line along the edge of the points: the median of the slopes between every two of them
 * and the median offset under it.  near counts the points within a pixel of it.  scratch
 * holds rowFitPoints * (rowFitPoints - 1) / 2 values, n at most rowFitPoints. */
RowLine rowMedianLine(const RowPoint* p, int32_t n, double RowPoint::*edge, double* scratch) {
    RowLine line;
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++)
        for (int32_t k = i + 1; k < n; k++)
            if (p[k].x != p[i].x) scratch[m++] = (p[k].*edge - p[i].*edge) / (p[k].x - p[i].x);
    if (m == 0) return line;
    line.slope = rowMedian(scratch, m);
    for (int32_t i = 0; i < n; i++)
        scratch[i] = p[i].*edge - line.slope * p[i].x;
    line.offset = rowMedian(scratch, n);
    for (int32_t i = 0; i < n; i++)
        if (std::fabs(p[i].*edge - line.slope * p[i].x - line.offset) <= 1.0) line.near++;
    return line;
}

/* The line along the edge most of the points share, fitted again over the points within
 * tolerance of the first fit: glyphs off the common edge (descenders, a capital, a comma's
 * tail) bunched at one end of a short row would otherwise tilt the median. */
RowLine rowFit(const RowPoint* p, int32_t n, double RowPoint::*edge, double tolerance,
               double* scratch) {
    RowLine first = rowMedianLine(p, n, edge, scratch);
    RowPoint kept[rowFitPoints];
    int32_t k = 0;
    for (int32_t i = 0; i < n; i++)
        if (std::fabs(p[i].*edge - first.slope * p[i].x - first.offset) <= tolerance)
            kept[k++] = p[i];
    if (k < 2 || k == n) return first;
    RowLine line = rowMedianLine(kept, k, edge, scratch);
    line.near = 0;
    for (int32_t i = 0; i < n; i++)
        if (std::fabs(p[i].*edge - line.slope * p[i].x - line.offset) <= 1.0) line.near++;
    return line;
}

/* The vote of one chain, when its marked objects make a row.  The row is measured along the
 * edge most of its glyphs share, its baseline (or, in a pass that turned a page whose rows run
 * down it, whichever edge that became): the centres of two glyphs of different heights (a
 * capital or a t beside an x-height letter, a descender) put a straight row off by a pixel
 * over its length, a tenth of a degree on a short row. */
void rowVote(ScObject* chain, RowWindow w1, RowWindow w2, int32_t tolerance, int32_t minSpan,
             int32_t turned) {
    int32_t n = 0;
    int32_t j = rowClassify(chain, w1, &n);
    if (j < rowMinObjects) {
        if (n - j < rowMinObjects) return;
        j = rowClassify(chain, w2, &n);
        if (j < rowMinObjects) return;
    }
    ScObject *first = nullptr, *last = nullptr;
    for (ScObject* o = chain; o; o = o->next)
        if (o->cls == 1) {
            if (!first) first = o;
            last = o;
        }
    int64_t c = int64_t{rowCentre(last->xmin, last->xmax)} - rowCentre(first->xmin, first->xmax);
    if (c < minSpan) return;
    /* a long row is sampled evenly along its marked objects */
    RowPoint points[rowFitPoints];
    int32_t count = 0, seen = 0;
    for (ScObject* o = first; o; o = o->next) {
        if (o->cls != 1) continue;
        if (count < rowFitPoints && int64_t{seen} * rowFitPoints / j >= count)
            points[count++] = {0.5 * (double(o->xmin) + o->xmax), double(o->ymin), double(o->ymax)};
        seen++;
        if (o == last) break;
    }
    double scratch[rowFitPoints * (rowFitPoints - 1) / 2];
    RowLine bottom = rowFit(points, count, &RowPoint::bottom, tolerance, scratch);
    RowLine top = rowFit(points, count, &RowPoint::top, tolerance, scratch);
    bool useTop = top.near > bottom.near;
    const RowLine& line = useTop ? top : bottom;
    /* as many objects must lie on it, the last one aside, as on the line through two */
    int32_t agree = 0;
    for (ScObject* o = first; o != last; o = o->next) {
        if (o->cls != 1) continue;
        double x = 0.5 * (double(o->xmin) + o->xmax), y = useTop ? o->ymin : o->ymax;
        if (std::fabs(y - line.slope * x - line.offset) <= tolerance) agree++;
    }
    /* the row's direction, not its slope, is the angle a turn must undo */
    double angle = std::atan(line.slope);
    if (agree < rowMinObjects) return;
    VoteSkewAngle(turned ? -angle : angle, SKEW_TOLERANCE, agree);
    SkewAccumulator& a = acc();
    if (a.rowVoteCount < SKEW_ROW_VOTES)
        a.rowVotes[a.rowVoteCount++] = {turned ? -angle : angle, static_cast<int32_t>(c)};
}

/* The eligible object of the list with the smallest xmin, the first on ties. */
ScObject* rowSeed(ScObject* list, int32_t lo, int32_t hi) {
    ScObject* best = nullptr;
    for (ScObject* o = list; o; o = o->next)
        if (o->height >= lo && o->height <= hi && (!best || o->xmin < best->xmin)) best = o;
    return best;
}

/* ---- the line estimate ---- */

/* A long thin object: its length over its mean thickness beyond 100. */
bool lineIsThin(const ScObject* o) {
    int32_t len = std::max(std::max(o->width, o->height), 1);
    int32_t thickness = std::max(o->mass / len, 1);
    return len / thickness > 100;
}

/* ---- the edges of black blocks and pictures ---- */

/* One packed row of a block's window, read afresh: pixel x of the page lies in byte
 * (x - base) / 8, bit 7 - x % 8, with base the first column's word start. */
struct BlockRow {
    uint32_t* words;
    int32_t base, count;
    void read(const TPicture* page, int32_t y, int32_t x0, int32_t x1) {
        base = x0 & ~31;
        count = (x1 >> 5) - (x0 >> 5) + 1;
        std::fill(words, words + count, 0u);
        ReadBitmapStringTPicture(page, uint32_t(y), uint32_t(x0), uint32_t(x1), nullptr, words);
    }
    bool at(int32_t x) const {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(words);
        return (b[(x - base) >> 3] >> (7 - (x & 7))) & 1;
    }
};

/* A point of an edge's profile: where along the edge, and how far in the ink begins. */
struct EdgePoint {
    double along, depth;
};

/* The least-squares line through the points within reach of the line given (all of them when
 * reach is negative); false when fewer than two lie there. */
bool blockFit(const EdgePoint* p, int32_t n, double reach, double* slope, double* offset) {
    double sa = 0, sd = 0, saa = 0, sad = 0;
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
        if (reach >= 0 && std::fabs(p[i].depth - *slope * p[i].along - *offset) > reach) continue;
        sa += p[i].along, sd += p[i].depth, saa += p[i].along * p[i].along;
        sad += p[i].along * p[i].depth, m++;
    }
    double det = m * saa - sa * sa;
    if (m < 2 || det <= 0) return false;
    *slope = (m * sad - sa * sd) / det;
    *offset = (sd - *slope * sa) / m;
    return true;
}

/* The direction of the edge through the profile: a least-squares line, fitted again over the
 * points within two pixels of the first fit, when three quarters of the points lie within a
 * pixel and a half of it (a ragged side, a paragraph's, is no edge).  The median of the
 * slopes would read a straight edge's staircase of one or two steps as level.  1 with the
 * slope, else 0. */
int32_t blockEdgeSlope(const EdgePoint* p, int32_t n, double* slope) {
    if (n < 8) return 0;
    double k = 0, c = 0;
    if (!blockFit(p, n, -1, &k, &c) || !blockFit(p, n, 2.0, &k, &c)) return 0;
    int32_t near = 0;
    for (int32_t i = 0; i < n; i++)
        near += std::fabs(p[i].depth - k * p[i].along - c) <= 1.5;
    if (4 * near < 3 * n) return 0;
    *slope = k;
    return 1;
}

/* The page around one block: its box on level 0, the profile buffer and a row. */
struct BlockWindow {
    const TPicture* page;
    int32_t x0, y0, x1, y1; /* inclusive, on the page */
    int32_t group;          /* columns or rows a profile point takes the nearest ink of */
    int32_t depth;          /* how far in a side is searched */
    EdgePoint* points;
    BlockRow row;
};

/* The profile of the top (top true) or bottom side: per group of columns across the middle
 * nine tenths, the nearest ink row from that side; groups without ink within depth are left. */
int32_t blockProfileRows(BlockWindow& w, bool top) {
    const int32_t width = w.x1 - w.x0 + 1, lo = w.x0 + width / 20, hi = w.x1 - width / 20;
    const int32_t groups = (hi - lo + 1) / w.group;
    if (groups < 1) return 0;
    int32_t found = 0;
    for (int32_t g = 0; g < groups; g++)
        w.points[g] = {0, -1};
    for (int32_t k = 0; k < w.depth && found < groups; k++) {
        int32_t y = top ? w.y0 + k : w.y1 - k;
        w.row.read(w.page, y, lo, hi);
        for (int32_t g = 0; g < groups; g++) {
            if (w.points[g].depth >= 0) continue;
            for (int32_t x = lo + g * w.group; x < lo + (g + 1) * w.group; x++)
                if (w.row.at(x)) {
                    w.points[g] = {lo + (g + 0.5) * w.group, double(y)};
                    found++;
                    break;
                }
        }
    }
    int32_t n = 0;
    for (int32_t g = 0; g < groups; g++)
        if (w.points[g].depth >= 0) w.points[n++] = w.points[g];
    return n;
}

/* The profile of the left or right side: per group of rows down the middle nine tenths, the
 * nearest ink column from that side within depth. */
int32_t blockProfileColumns(BlockWindow& w, bool left) {
    const int32_t height = w.y1 - w.y0 + 1, lo = w.y0 + height / 20, hi = w.y1 - height / 20;
    const int32_t x0 = left ? w.x0 : std::max(w.x0, w.x1 - w.depth + 1);
    const int32_t x1 = left ? std::min(w.x1, w.x0 + w.depth - 1) : w.x1;
    int32_t n = 0;
    for (int32_t g = lo; g + w.group - 1 <= hi; g += w.group) {
        int32_t best = -1;
        for (int32_t y = g; y < g + w.group; y++) {
            w.row.read(w.page, y, x0, x1);
            if (left) {
                for (int32_t x = x0; x <= x1 && (best < 0 || x < best); x++)
                    if (w.row.at(x)) {
                        best = x;
                        break;
                    }
            } else {
                for (int32_t x = x1; x >= x0 && x > best; x--)
                    if (w.row.at(x)) {
                        best = std::max(best, x);
                        break;
                    }
            }
        }
        if (best >= 0) w.points[n++] = {g + 0.5 * w.group, double(best)};
    }
    return n;
}

/* Whether a straight side of a large dense object (a black block, a photograph's dark border,
 * the dark part of a half-tone area: a quarter or more of its box inked) lies at another angle
 * than the one the page would be turned by: a side of an inch or more whose direction differs
 * by more than blockWindow and what a pixel and a half over its length allows.  Sides on the
 * picture's border say nothing and are left. */
bool deskewBlocksDisagree(DeskewWork* d, double angle) {
    const ScLevel* level0 = d->ladder;
    const TPicture* page = d->picture;
    const int32_t columns = int32_t(page->columns), rows = int32_t(page->rows);
    const int32_t dpi = d->dpi, margin = 4;
    for (int32_t i = 0; i < level0->count; i++) {
        const ScObject* o = level0->array[i];
        /* the objects may still be turned from the rows' second pass */
        const int32_t w = o->turned ? o->height : o->width, h = o->turned ? o->width : o->height;
        const int32_t xmin = o->turned ? o->ymin : o->xmin, ymin = o->turned ? o->xmin : o->ymin;
        if (std::max(w, h) < dpi || std::min(w, h) < dpi * 2 / 5) continue;
        if (4 * int64_t{o->mass} < int64_t{w} * h) continue;
        BlockWindow win{};
        win.page = page;
        win.x0 = std::max(0, xmin - margin);
        win.y0 = std::max(0, ymin - margin);
        win.x1 = std::min(columns - 1, xmin + w - 1 + margin);
        win.y1 = std::min(rows - 1, ymin + h - 1 + margin);
        win.group = std::max(8, dpi / 25);
        win.depth = std::min<int32_t>(int32_t(std::min(w, h) / 3), dpi / 2);
        int32_t longest = std::max(win.x1 - win.x0, win.y1 - win.y0) + 1;
        win.points = static_cast<EdgePoint*>(
            heapAlloc(d->heap, size_t(longest / win.group + 2) * sizeof(EdgePoint), 0));
        win.row.words =
            static_cast<uint32_t*>(heapAlloc(d->heap, size_t((win.x1 >> 5) + 2) * 4, 0));
        bool disagree = false;
        if (win.points && win.row.words) {
            const bool onBorder[4] = {win.y0 == 0, win.y1 == rows - 1, win.x0 == 0,
                                      win.x1 == columns - 1};
            for (int32_t side = 0; side < 4 && !disagree; side++) {
                if (onBorder[side]) continue;
                bool across = side < 2;
                int32_t length = across ? win.x1 - win.x0 + 1 : win.y1 - win.y0 + 1;
                if (length < dpi) continue;
                int32_t n =
                    across ? blockProfileRows(win, side == 0) : blockProfileColumns(win, side == 2);
                /* ink found outside the object's box is another object's: this side is
                 * not the object's own edge (the dark part of a half-tone area among its
                 * lighter dots) */
                const double box[4] = {double(ymin), double(ymin + h - 1), double(xmin),
                                       double(xmin + w - 1)};
                int32_t outside = 0;
                for (int32_t k = 0; k < n; k++)
                    outside += side % 2 == 0 ? win.points[k].depth < box[side]
                                             : win.points[k].depth > box[side];
                double slope = 0;
                if (10 * outside > n || !blockEdgeSlope(win.points, n, &slope)) continue;
                /* a side down the page leans the other way from a row along it */
                double edge = across ? std::atan(slope) : -std::atan(slope);
                double slack = std::atan(1.5 / length);
                disagree = std::fabs(edge - angle) > std::max(blockWindow, slack);
            }
        }
        if (win.points) heapFree(d->heap, win.points);
        if (win.row.words) heapFree(d->heap, win.row.words);
        if (disagree) return true;
    }
    return false;
}

/* ---- Deskew's steps ---- */

void deskewTurnList(ScObject* list, int32_t turned) {
    for (ScObject* o = list; o; o = o->next)
        if (o->turned != turned) scTurnObject(o);
}

/* Level 0's list from its array, in array order. */
void deskewRelink(ScLevel* level) {
    ScObject* prev = nullptr;
    level->objects = nullptr;
    for (int32_t i = 0; i < level->count; i++) {
        ScObject* o = level->array[i];
        o->prev = prev;
        o->next = nullptr;
        if (prev)
            prev->next = o;
        else
            level->objects = o;
        prev = o;
    }
    level->large = nullptr;
}

/* The two main object heights of the grid's cells (p0 the larger peak). */
void deskewHeights(DeskewWork* d, int32_t* p0, int32_t* p1) {
    const ScGrid& g = d->grid;
    for (int32_t i = 0; i < g.cellCount; i++)
        for (const ScObject* o = g.cells[i].objects; o; o = o->next) {
            int64_t w = o->width, h = o->height;
            if (h < histogramEntries && h < 8 * w && w < 8 * h) d->histogram[h]++;
        }
    scSmoothMarkPeaks(d->histogram, d->smoothed, histogramEntries, d->halfWidth);
    int32_t peaks[peakCount];
    for (int32_t k = 0; k < peakCount; k++)
        peaks[k] = scTakeTopPeak(d->histogram, histogramEntries, nullptr);
    *p0 = peaks[0];
    *p1 = peaks[1];
}

/* The two row passes; 1 with *angle when a pass was sure, -1 when none was and a pass found
 * rows at two angles or more (the page then stays), 0 when none was sure or a step could not
 * be made (*failed then set). */
int32_t deskewRows(DeskewWork* d, int32_t entries, double* angle, bool* failed) {
    ScLevel* level0 = d->ladder;
    int32_t choice = LevelStatistics(scFindLevel(d->ladder, 2), 2);
    ScLevel* level2 = scFindLevel(d->ladder, 2);
    int32_t o = level2->turnRequest, current = 0;
    int32_t drawing = level2->drawing;
    int32_t minHeight = d->dpi < 180 ? 5 : d->dpi / 30;
    bool mixed = false;
    for (int32_t p = 0; p < 2; p++) {
        std::fill(d->histogram, d->histogram + entries, 0);
        std::fill(d->smoothed, d->smoothed + entries, 0);
        if (p > 0) deskewRelink(level0);
        if (o != current) deskewTurnList(level0->objects, o);
        current = o;
        if (!scBuildObjectGrid(level0, o, minHeight, d->dpi, &d->grid)) {
            *failed = true;
            return 0;
        }
        int32_t p0 = 0, p1 = 0;
        deskewHeights(d, &p0, &p1);
        int32_t upper = std::max(p0, p1);
        int32_t lower = choice == 2 ? upper : std::min(p0, p1);
        EstimateSkewFromRows(level0, &d->grid, lower, upper, drawing, o);
        /* rows at two angles in the first orientation may be the chains of a page whose rows
         * run the other way: the second pass has its say before the page is left */
        int32_t verdict = SkewRowsAgreement(angle);
        if (verdict > 0) return 1;
        mixed = mixed || verdict < 0;
        if (p == 0) {
            scFreeObjectGrid(&d->grid);
            o = !o;
        }
    }
    return mixed ? -1 : 0;
}

/* The answer of the two estimates: the lines' angle when both are sure and agree, the one
 * sure estimate's angle, else 0 (the page stays). */
double deskewDecide(bool rowsSure, double rows, bool linesSure, double lines) {
    if (rowsSure && linesSure) return std::fabs(rows - lines) <= estimatesAgree ? lines : 0;
    if (linesSure) return lines;
    return rowsSure ? rows : 0;
}

/* The rows, then the lines of the large-object list the last pass's grid left; the sure
 * answer goes to d->angle as it is found.  0 once a step could not be made. */
int32_t deskewMeasure(DeskewWork* d) {
    int32_t entries = 2 * d->halfWidth + histogramEntries + histogramSpare;
    d->histogram = static_cast<int32_t*>(heapAlloc(d->heap, size_t(entries) * 4, 1));
    d->smoothed = static_cast<int32_t*>(heapAlloc(d->heap, size_t(entries) * 4, 1));
    if (!d->histogram || !d->smoothed) {
        rastRaise(RAST_ERR_MEMORY, "Deskew");
        scReportError("deskew", __LINE__, "vrobjsch - Insufficient memory");
        return 0;
    }
    d->ladder = scBuildLadder(d->picture, 2, 0);
    if (!d->ladder) return 0;
    double rows = 0;
    bool failed = false;
    int32_t rowsVerdict = deskewRows(d, entries, &rows, &failed);
    if (failed) return 0;
    /* rows at two angles or more: the page's own evidence disagrees, and it stays */
    if (rowsVerdict < 0) return 1;
    bool rowsSure = rowsVerdict > 0;
    /* the angle found so far, should the line estimate fail */
    d->angle = rowsSure ? rows : 0;
    ScLevel* level0 = d->ladder;
    deskewTurnList(level0->large, 0);
    double lines = 0;
    bool linesSure = EstimateSkewFromLines(level0, &lines) != 0;
    double angle = deskewDecide(rowsSure, rows, linesSure, lines);
    d->angle = angle != 0 && deskewBlocksDisagree(d, angle) ? 0 : angle;
    return 1;
}

/* Level 0's objects as the grab left them, taken out of the ladder into *kept: the measuring
 * only relinks them, turns them and marks their class, all undone here. */
void deskewKeepObjects(DeskewWork* d, ScObjectSet* kept) {
    ScLevel* level0 = d->ladder;
    scFreeObjectGrid(&d->grid);
    deskewRelink(level0);
    for (int32_t i = 0; i < level0->count; i++) {
        ScObject* o = level0->array[i];
        if (o->turned) scTurnObject(o);
        o->cls = SC_CLASS_NONE;
        o->taken = 0;
    }
    *kept = *level0->set;
    kept->objects = level0->objects;
    level0->set->pool = nullptr;
    level0->set->objects = nullptr;
}

/* Frees what the measuring made, in the library's order, and settles the angle. */
void deskewCleanUp(DeskewWork* d, bool ownPool) {
    ZEL_releaseOGMMPool(0);
    scFreeLadder(d->ladder);
    scFreeObjectGrid(&d->grid);
    if (d->heap) {
        if (d->histogram) heapFree(d->heap, d->histogram);
        if (d->smoothed) heapFree(d->heap, d->smoothed);
    }
    if (!std::isfinite(d->angle) || std::fabs(d->angle) < SKEW_NEGLIGIBLE) d->angle = 0;
    scFreeMoveState();
    MemoryCheckpoint("Deskew, before freeing", 2);
    DestroyPrivateHeap(d->heap);
    if (ownPool) ZEL_destroyOGMMPool();
}

/* Turns the measured angle out of the picture: the picture to use, or null when the turn of a
 * large page failed (the given picture then unchanged).  *angle becomes 0 when nothing turned.
 * Both sizes turn with the joined rule: the nearest-pixel rule and the core's shears both cut
 * thin diagonal strokes into pieces that the cleaning would then erase as specks. */
TPicture* deskewCorrect(TPicture* picture, uint32_t inches, double* angle) {
    rastUndoAbandonImage(picture);
    rastPackWhiteImage(picture);
    rastPackBlackImage(picture);
    if (inches < SKEW_OWN_ROTATION_INCHES) {
        if (!RotateImageJoined(picture, *angle)) *angle = 0;
        return picture;
    }
    /* A copy, so that a failed turn leaves the caller's picture whole. */
    TPicture* turned = CopyTPicture(picture);
    if (!turned || !RotateImageJoined(turned, *angle)) {
        if (turned) FreeTPicture(turned);
        *angle = 0;
        return nullptr;
    }
    FreeTPicture(picture);
    return turned;
}

} // namespace

/* ---- the accumulator ---- */

int32_t ResetSkewAccumulator(double maxAngle, double minExtent, int32_t columns, int32_t rows) {
    SkewAccumulator& a = acc();
    for (SkewSlot& s : a.slots)
        s = SkewSlot{};
    a.rowVoteCount = 0;
    a.columns = columns;
    a.rows = rows;
    tidyState.params.skewMinExtent = minExtent;
    tidyState.params.skewMaxAngle = maxAngle;
    return 1;
}

int32_t VoteSkewAngle(double angle, double tolerance, int32_t weight) {
    SkewAccumulator& a = acc();
    SkewSlot* slot = nullptr;
    for (SkewSlot& s : a.slots)
        if (s.count == 0 || (s.angle >= angle - tolerance && s.angle <= angle + tolerance)) {
            slot = &s;
            break;
        }
    if (!slot) {
        slot = &a.slots[0];
        for (SkewSlot& s : a.slots)
            if (s.weight < slot->weight) slot = &s;
        slot->count = 0;
        slot->weight = 0;
    }
    slot->weight =
        static_cast<int32_t>(std::min<int64_t>(int64_t{slot->weight} + weight, INT32_MAX));
    slot->angle = (slot->count * slot->angle + angle) / (slot->count + 1);
    slot->count += 2;
    return 1;
}

int32_t BestSkewAngle(int32_t minCountWanted, double* angle) {
    const SkewAccumulator& a = acc();
    const SkewSlot* best = nullptr;
    for (const SkewSlot& s : a.slots) {
        if (s.weight == 0) break;
        if (s.count >= minCountWanted && (!best || s.weight > best->weight)) best = &s;
    }
    if (!best) return 0;
    if (angle) *angle = std::fabs(best->angle) < 1e-8 ? 0 : best->angle;
    return best->count;
}

int32_t SureSkewAngle(double share, double* angle) {
    const SkewAccumulator& a = acc();
    int64_t total = 0;
    for (const SkewSlot& s : a.slots) {
        if (s.weight == 0) break;
        total += s.weight;
    }
    const SkewSlot* best = nullptr;
    for (const SkewSlot& s : a.slots) {
        if (s.weight == 0) break;
        if (!best || s.weight > best->weight) best = &s;
    }
    if (!best || best->count < sureCount || !std::isfinite(best->angle) ||
        double(best->weight) < share * double(total))
        return 0;
    *angle = std::fabs(best->angle) < 1e-8 ? 0 : best->angle;
    return 1;
}

namespace {

/* The angle a row's span lets one end be off by rowsPixelSlack pixels. */
double rowSlack(int32_t span) {
    return std::atan(rowsPixelSlack / std::max(span, 1));
}

/* The weighted median of the sorted votes [lo, hi). */
double rowWeightedMedian(const SkewRowVote* v, int32_t lo, int32_t hi) {
    int64_t total = 0, run = 0;
    for (int32_t i = lo; i < hi; i++)
        total += v[i].span;
    for (int32_t i = lo; i < hi; i++) {
        run += v[i].span;
        if (2 * run >= total) return v[i].angle;
    }
    return v[hi - 1].angle;
}
} // namespace

int32_t SkewRowsAgreement(double* angle) {
    SkewAccumulator& a = acc();
    const int32_t n = a.rowVoteCount;
    if (n < 2) return 0;
    SkewRowVote* v = a.rowVotes;
    std::sort(v, v + n,
              [](const SkewRowVote& l, const SkewRowVote& r) { return l.angle < r.angle; });
    /* the heaviest window of rows within 2 rowsWindow of each other */
    int64_t best = -1, sum = 0, total = 0;
    int32_t bestLo = 0, bestHi = 0;
    for (int32_t lo = 0, hi = 0; lo < n; sum -= v[lo++].span) {
        while (hi < n && v[hi].angle - v[lo].angle <= 2 * rowsWindow)
            sum += v[hi++].span;
        if (sum > best) best = sum, bestLo = lo, bestHi = hi;
    }
    for (int32_t i = 0; i < n; i++)
        total += v[i].span;
    const double m = rowWeightedMedian(v, bestLo, bestHi);
    if (!std::isfinite(m)) return 0;
    int64_t near = 0, off = 0;
    int32_t nearVotes = 0, offVotes = 0;
    for (int32_t i = 0; i < n; i++) {
        double dev = std::fabs(v[i].angle - m), slack = rowSlack(v[i].span);
        if (dev <= std::max(rowsWindow, slack))
            near += v[i].span, nearVotes++;
        else if (dev > std::max(2 * rowsWindow, 2 * slack))
            off += v[i].span, offVotes++;
    }
    if (offVotes >= 2 && double(off) >= rowsMixedShare * double(total)) return -1;
    if (nearVotes < 2 || double(near) < rowsSureShare * double(total)) return 0;
    *angle = std::fabs(m) < 1e-8 ? 0 : m;
    return 1;
}

int SkewLineCallback(int32_t code, void* data) {
    if (code != 1 || !data) return 1;
    const int32_t* v = static_cast<const int32_t*>(data);
    const SkewAccumulator& a = acc();
    int64_t x1 = v[0] / 1024, y1 = v[1] / 1024, x2 = v[2] / 1024, y2 = v[3] / 1024;
    int64_t dx = x1 - x2, dy = y1 - y2;
    int64_t ext = std::max(std::llabs(dx), std::llabs(dy));
    if (double(ext) <= tidyState.params.skewMinExtent) return 1;
    double angle = std::atan(double(dy) / double(dx));
    if (angle > pi / 4)
        angle -= pi / 2;
    else if (angle < -pi / 4)
        angle += pi / 2;
    if (std::fabs(angle) > tidyState.params.skewMaxAngle) return 1;
    if (std::fabs(angle) < 0.01) {
        /* scanner edges: a square line this near the border is the page's edge */
        int64_t c = v[4] / 2048;
        if (std::llabs(dx) > std::llabs(dy)) {
            if (y1 - c - 5 <= 0 || y1 + c + 5 >= a.rows) return 1;
        } else if (x1 - c - 5 <= 0 || x1 + c + 5 >= a.columns) {
            return 1;
        }
    }
    VoteSkewAngle(angle, SKEW_TOLERANCE, static_cast<int32_t>(std::min<int64_t>(ext, INT32_MAX)));
    return 1;
}

/* ---- the estimates ---- */

int32_t LevelStatistics(ScLevel* level, int32_t number) {
    level->heightChoice = 1;
    level->turnRequest = 0;
    const ScLevel* base = level;
    while (base->prev)
        base = base->prev;
    int32_t dpi = scPageDpi(base->picture);
    int32_t e = static_cast<int32_t>(float(dpi) / 20.0f), half = dpi / 2;
    LevelCounts c;
    for (int32_t i = 0; i < level->count; i++) {
        const ScObject* o = level->array[i];
        if (o->cls == SC_CLASS_NONE || o->cls == SC_CLASS_NOT_TEXT)
            countLevelObject(o, e, half, &c);
    }
    level->drawing = c.thinMass > c.middleMass / 2 ? 1 : 0;
    if (number == 2) {
        if (c.square > c.tall && c.square > c.wide) level->heightChoice = 2;
        if (c.tall > c.wide) level->turnRequest = 1;
    }
    return level->heightChoice;
}

int32_t ChainRowObjects(ScObject* seed, ScGrid* grid, int32_t height) {
    int32_t n = 1;
    for (ScObject* p = seed; p;) {
        int64_t reach = int64_t{p->xmax} + 2 * int64_t{p->height};
        int64_t r0 =
            std::max<int64_t>((int64_t{p->ymin} - 4 * int64_t{height}), 0) / grid->cellHeight;
        int64_t r1 = std::min<int64_t>(p->ymax / grid->cellHeight, grid->rows - 1);
        int64_t c0 = (int64_t{p->xmin} + 1) / grid->cellWidth;
        int64_t c1 = std::min<int64_t>(reach / grid->cellWidth, grid->columns - 1);
        int64_t limit = reach;
        int64_t third = p->height / 3;
        ScObject* winner = nullptr;
        for (int64_t r = r0; r <= r1; r++)
            for (int64_t c = c0; c <= c1; c++)
                for (ScObject* o = grid->cells[r * grid->columns + c].objects; o; o = o->next) {
                    if (!(o->xmin > p->xmin && o->xmin < limit)) continue;
                    if (o->ymin > p->ymax || o->ymax < p->ymin) continue;
                    if (int64_t{std::min(o->ymax, p->ymax)} - std::max(o->ymin, p->ymin) < third)
                        continue;
                    winner = o;
                    limit = o->xmin;
                }
        if (winner) {
            scUnlinkGridObject(grid, winner);
            winner->prev = p;
            winner->next = nullptr;
            p->next = winner;
            n++;
        }
        p = winner;
    }
    return n;
}

int32_t EstimateSkewFromRows(ScLevel* level, ScGrid* grid, int32_t lower, int32_t upper,
                             int32_t drawing, int32_t turned) {
    (void)drawing;
    const TPicture* page = level->picture;
    ResetSkewAccumulator(SKEW_MAX_ANGLE, 0, int32_t(page->columns), int32_t(page->rows));
    int32_t a = lower, b = upper;
    int32_t h = a >= 30 ? a / 10 : 2;
    RowWindow w1{a - h, a + h}, w2{b - h, b + h};
    int32_t minSpan = scPageDpi(page) / 2;
    for (int32_t c = 0; c < grid->columns; c++)
        for (int32_t r = 0; r < grid->rows; r++) {
            ScGridCell& cell = grid->cells[int64_t{r} * grid->columns + c];
            while (ScObject* seed = rowSeed(cell.objects, a - h, b + h)) {
                scUnlinkGridObject(grid, seed);
                if (ChainRowObjects(seed, grid, a) > 1) rowVote(seed, w1, w2, h, minSpan, turned);
            }
        }
    return 1;
}

int32_t EstimateSkewFromObject(TPicture* picture, ScObject* object, double maxAngle,
                               double minExtent, int32_t minCountWanted, int32_t index,
                               double* angle) {
    if (index == 0)
        ResetSkewAccumulator(maxAngle, minExtent, int32_t(picture->columns),
                             int32_t(picture->rows));
    int32_t result = scVectorizeObject(picture, object, 0, SkewLineCallback);
    ZEL_releaseOGMMPool(0);
    if (result != 0) return 0;
    return BestSkewAngle(minCountWanted, angle);
}

namespace {

/* The largest mass of a sparse block that votes: 5000 pixels an inch of resolution at 100 dpi,
 * growing with the square of the resolution above it as a sheet's line work does, so that a
 * frame that votes at 100 dpi votes at 200 as well. */
int64_t sparseMassLimit(int32_t dpi) {
    return 5000 * int64_t{dpi} * std::max(dpi, 100) / 100;
}
} // namespace

int32_t EstimateSkewFromLines(ScLevel* level, double* angle) {
    TPicture* page = level->picture;
    int32_t dpi = scPageDpi(page);
    float quarter = float(std::min(page->rows, page->columns) / 4);
    int32_t t = std::max(2 * dpi, static_cast<int32_t>(std::min(4.0f * page->columnDPI, quarter)));
    ResetSkewAccumulator(SKEW_MAX_ANGLE, t, int32_t(page->columns), int32_t(page->rows));
    auto vote = [page](ScObject* o) {
        (void)scVectorizeObject(page, o, 0, SkewLineCallback);
        ZEL_releaseOGMMPool(0);
    };
    for (ScObject* o = level->large; o; o = o->next) {
        if (o->cls != 0 || (o->width <= t && o->height <= t)) continue;
        if (lineIsThin(o)) {
            if (o->width > 1 && o->height > 1) vote(o);
        } else if (int64_t{o->mass} < sparseMassLimit(dpi) && o->mpRatio < 400 &&
                   4 * int64_t{o->mass} < int64_t{o->width} * o->height) {
            o->cls = 1;
        }
    }
    if (SureSkewAngle(linesSureShare, angle)) return 1;
    /* a frame with the lines that touch it is one sparse block, not a thin object */
    for (ScObject* o = level->large; o; o = o->next)
        if (o->cls == 1) vote(o);
    return SureSkewAngle(linesSureShare, angle);
}

/* ---- Deskew ---- */

/* The measuring runs on a page with a usable DPI and grid cell; the correction follows the
 * clean-up, so that the picture is turned with the measuring's memory given back. */
TPicture* Deskew(TPicture* picture, double* angle) {
    return DeskewKeepingObjects(picture, angle, nullptr);
}

TPicture* DeskewKeepingObjects(TPicture* picture, double* angle, ScObjectSet* kept) {
    if (angle) *angle = 0;
    if (kept) *kept = ScObjectSet{};
    if (!picture) return nullptr;
    DeskewWork d{};
    d.picture = picture;
    d.dpi = scPageDpi(picture);
    int32_t divisor = tidyState.params.gridDivisor;
    if (d.dpi <= 0 || divisor <= 0 || d.dpi / divisor <= 0) return picture;
    uint32_t inches = std::max(picture->columns, picture->rows) / uint32_t(d.dpi);
    bool ownPool = vrState.pool.heap == nullptr;
    if (ZEL_initOGMMPool()) d.heap = CreatePrivateHeap(0, "Deskew");
    bool measured = false;
    if (d.heap) {
        d.halfWidth = std::max(static_cast<int32_t>(float(d.dpi) / 101.0f), 2);
        vrRunGuarded([&] {
            int32_t done = deskewMeasure(&d);
            measured = done == 1;
            return done;
        });
    }
    /* a page that stays as it is keeps the objects found on it for the caller */
    bool stays = !std::isfinite(d.angle) || std::fabs(d.angle) < SKEW_NEGLIGIBLE;
    if (kept && measured && stays && d.ladder) deskewKeepObjects(&d, kept);
    deskewCleanUp(&d, ownPool);
    if (d.angle != 0) picture = deskewCorrect(picture, inches, &d.angle);
    if (angle) *angle = d.angle;
    return picture;
}
