/*
 * markruns.cpp - dotted and dashed rules: runs of alike marks kept as line work.
 *
 *   keepMarkRuns
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "despeckle.h"
#include "heap/workheap.h"
#include "marktab.h"
#include "pagesteps.h"
#include "reditsvc.h"
#include "rowclean.h"
#include "spread.h"
#include "textrow.h"
#include "tpxform.h"
#include "vrerror.h"
#include "vrpool.h"
#include "linemarks.h"

namespace {

constexpr int32_t markRunMin = 4; /* alike marks in a row make a rule */

/* The box of an object in page coordinates along an axis: lo/hi along, low/high across. */
struct MarkBox {
    int32_t lo, hi, low, high;
    ScObject* object;
    /* left as it comes: the arrays of marks are sized for every object and written where a
     * mark is put, so a page of few marks touches little of them */
    MarkBox() {}
    MarkBox(int32_t lo_, int32_t hi_, int32_t low_, int32_t high_, ScObject* object_)
        : lo(lo_), hi(hi_), low(low_), high(high_), object(object_) {}
};

/* Marks alike: sizes within a pixel (and a fifth) of each other, lying on one line. */
bool marksAlike(const MarkBox& a, const MarkBox& b) {
    int32_t la = a.hi - a.lo, lb = b.hi - b.lo, ta = a.high - a.low, tb = b.high - b.low;
    int32_t slack = 1 + std::max(la, lb) / 5;
    return std::abs(la - lb) <= slack && std::abs(ta - tb) <= 1 && std::abs(a.low - b.low) <= 1 &&
           std::abs(a.high - b.high) <= 1;
}

/* Twice the step along from a's centre to b's: centres keep a rule's pitch where a turn's
 * resampling moved a dot's edge by a pixel. */
int32_t centreStep(const MarkBox& a, const MarkBox& b) {
    return b.lo + b.hi - a.lo - a.hi;
}

/* A step (doubled) at the pitch (doubled): within a pixel and a tenth. */
bool atPitch(int32_t step, int32_t pitch) {
    return std::abs(step - pitch) <= 2 + pitch / 10;
}

/* How far along a's next mark may begin: the gap past it of the longest mark alike to it. */
int32_t reachOf(const MarkBox& a) {
    /* a box's length is at least 1, so the quotient is of a positive number: a shift */
    const uint32_t la = uint32_t(a.hi - a.lo + 1);
    return a.hi + 1 + 2 * (int32_t((la + 1) * 5 / 4) + 1);
}

/* Whether b may be a's next mark at some pitch (see nextMark): alike to a, on a line within one
 * of a's, beginning past a gap of a pixel to twice the longer one's length and within a's
 * reach. */
bool mayFollow(const MarkBox& a, const MarkBox& b) {
    const int32_t gap = b.lo - a.hi - 1;
    return gap >= 1 && b.lo <= reachOf(a) && marksAlike(a, b) &&
           gap <= 2 * std::max(a.hi - a.lo + 1, b.hi - b.lo + 1);
}

/* The marks sorted across, then along, with where each line across that holds any begins
 * among them, so that a look along one line searches that line's few marks only and a page
 * of few marks walks no empty lines. */
struct SortedMarks {
    std::vector<MarkBox> marks;
    std::vector<int32_t> los;      /* each mark's lo, packed for the searches */
    std::vector<uint32_t> lineOf;  /* each mark's line */
    std::vector<int32_t> lineLow;  /* each line's low across */
    std::vector<size_t> lineStart; /* the first mark of each line, and marks.size() */
    /* los and the lines for marks already in order */
    void index() {
        const size_t n = marks.size();
        los.resize(n);
        lineOf.resize(n);
        lineLow.clear();
        lineStart.clear();
        for (size_t i = 0; i < n; i++) {
            los[i] = marks[i].lo;
            if (i == 0 || marks[i].low != marks[i - 1].low) {
                lineStart.push_back(i);
                lineLow.push_back(marks[i].low);
            }
            lineOf[i] = uint32_t(lineLow.size() - 1);
        }
        lineStart.push_back(n);
    }
};

constexpr size_t noLine = std::numeric_limits<size_t>::max();

/* The line at low across, which lies within a pixel of mark k's; noLine when no mark is on
 * it. */
size_t lineBeside(const SortedMarks& sorted, size_t k, int32_t low) {
    const size_t l = sorted.lineOf[k];
    const int32_t own = sorted.lineLow[l];
    if (low == own) return l;
    if (low < own) return l > 0 && sorted.lineLow[l - 1] == low ? l - 1 : noLine;
    return l + 1 < sorted.lineLow.size() && sorted.lineLow[l + 1] == low ? l + 1 : noLine;
}

/* The first mark on a line at lo along or beyond, else the first of the next line (the
 * search's end test looks at low first); marks.size() for noLine. */
size_t firstAt(const SortedMarks& sorted, size_t line, int32_t lo) {
    if (line == noLine) return sorted.marks.size();
    /* a line holds a few marks: a branch-free halving over their packed lo */
    const int32_t* first = sorted.los.data() + sorted.lineStart[line];
    size_t n = sorted.lineStart[line + 1] - sorted.lineStart[line];
    while (n > 1) {
        const size_t half = n / 2;
        first = first[half - 1] < lo ? first + half : first;
        n -= half;
    }
    if (n == 1 && *first < lo) first++;
    return size_t(first - sorted.los.data());
}

/* The thin marks of one axis, turned to it, in the page's order: whether they come in strict
 * (low, lo) order, which is then the only order any sort by that key gives them (the page's
 * objects come in the order their rows were scanned, so along the rows they mostly do), and
 * the least and greatest low among them. */
struct AxisMarks {
    std::vector<MarkBox> marks;
    bool inOrder = true;
    int32_t lowest = std::numeric_limits<int32_t>::max();
    int32_t highest = std::numeric_limits<int32_t>::min();
};

/* The lines of marks already in strict (low, lo) order, counted out in one pass. */
void linesInOrder(SortedMarks* sorted) {
    const std::vector<MarkBox>& marks = sorted->marks;
    const size_t n = marks.size();
    sorted->los.resize(n);
    sorted->lineOf.resize(n);
    /* without a branch on where a line begins (a page's lines hold a few marks each): every
     * mark writes the slot of the next line, which the first mark of that line writes last */
    sorted->lineStart.resize(n + 1);
    sorted->lineLow.resize(n + 1);
    size_t* const starts = sorted->lineStart.data();
    int32_t* const lows = sorted->lineLow.data();
    size_t lines = 0;
    int32_t last = 0;
    for (size_t i = 0; i < n; i++) {
        const int32_t low = marks[i].low;
        starts[lines] = i;
        lows[lines] = low;
        lines += (i == 0) | (low != last) ? 1 : 0;
        last = low;
        sorted->los[i] = marks[i].lo;
        sorted->lineOf[i] = uint32_t(lines - 1);
    }
    sorted->lineLow.resize(lines);
    sorted->lineStart.resize(lines + 1);
    starts[lines] = n;
}

/* The marks sorted line after line (counted out by low, each line put in order along): the
 * order a sort by (low, lo) gives whenever no two marks share both.  False, sorted undefined,
 * where two do (which of them comes first is then a full sort's to say) or the lines are too
 * many for a table of them to pay. */
bool sortedByLines(const AxisMarks& axis, SortedMarks* sorted) {
    const std::vector<MarkBox>& marks = axis.marks;
    const size_t count = marks.size();
    if (count == 0) return false;
    const int64_t lowest = axis.lowest;
    const int64_t lines = int64_t{axis.highest} - lowest + 1;
    if (lines > 2 * int64_t(count)) return false;
    /* where each line begins, then (moved on as marks are put) where its next mark goes */
    std::vector<uint32_t> at(size_t(lines) + 1, 0);
    for (const MarkBox& m : marks)
        at[size_t(m.low - lowest) + 1]++;
    for (size_t l = 0; l < size_t(lines); l++)
        at[l + 1] += at[l];
    sorted->marks.resize(count);
    MarkBox* const out = sorted->marks.data();
    sorted->lineStart.clear();
    sorted->lineLow.clear();
    sorted->los.resize(count);
    sorted->lineOf.resize(count);
    int32_t* const los = sorted->los.data();
    uint32_t* const lineOf = sorted->lineOf.data();
    for (const MarkBox& m : marks) {
        const uint32_t k = at[size_t(m.low - lowest)]++;
        out[k] = m;
        los[k] = m.lo;
    }
    /* each line's end is now where the next begins; the marks of a line come in strict order
     * along wherever the page's order (by rows) was that of the line's, as down the columns */
    size_t first = 0;
    for (size_t l = 0; l < size_t(lines); l++) {
        const size_t last = at[l];
        if (first == last) continue;
        const uint32_t line = uint32_t(sorted->lineStart.size());
        sorted->lineStart.push_back(first);
        sorted->lineLow.push_back(int32_t(lowest + int64_t(l)));
        bool rising = true;
        for (size_t i = first + 1; i < last; i++)
            rising &= los[i - 1] < los[i];
        if (!rising) {
            if (last - first > 32) {
                std::sort(out + first, out + last,
                          [](const MarkBox& a, const MarkBox& b) { return a.lo < b.lo; });
            } else {
                for (size_t i = first + 1; i < last; i++)
                    for (size_t j = i; j > first && out[j - 1].lo > out[j].lo; j--)
                        std::swap(out[j - 1], out[j]);
            }
            for (size_t i = first; i < last; i++)
                los[i] = out[i].lo;
            for (size_t i = first + 1; i < last; i++)
                if (los[i - 1] == los[i]) return false;
        }
        std::fill(lineOf + first, lineOf + last, line);
        first = last;
    }
    sorted->lineStart.push_back(count);
    return true;
}

/* Two coordinates packed, the first on top, to compare as a pair. */
uint64_t orderKey(int32_t first, int32_t second) {
    return (uint64_t{uint32_t(first) ^ 0x80000000u} << 32) | (uint32_t(second) ^ 0x80000000u);
}

/* A mark's sort key, (low, lo) packed, and its index. */
struct Keyed {
    uint64_t key;
    size_t index;
};

/* The marks into sorted by one key (low, lo) with the mark's index riding along: the
 * comparisons, and so the order of marks alike in both, are those of a sort of the boxes
 * themselves. */
void sortedByKeys(const std::vector<MarkBox>& marks, SortedMarks* sorted) {
    std::vector<Keyed> keyed(marks.size());
    for (size_t i = 0; i < marks.size(); i++)
        keyed[i] = {orderKey(marks[i].low, marks[i].lo), i};
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    sorted->marks.resize(marks.size());
    for (size_t i = 0; i < marks.size(); i++)
        sorted->marks[i] = marks[keyed[i].index];
    sorted->index();
}

/* The next mark of a run after a (index k of the sorted marks): the nearest alike mark along
 * past a gap of a pixel to twice the longer mark's length (a turn's resampling may take a
 * column off a small dot), lying within a pixel across of a (so a run may follow a turned
 * rule), at the run's pitch (doubled) once it has one; marks.size() when there is none.  Bit 0
 * of skip passes over the line before a's, bit 2 the line after (known to hold none in reach). */
size_t nextMark(const SortedMarks& sorted, size_t k, int32_t pitch, uint32_t skip = 0) {
    const std::vector<MarkBox>& marks = sorted.marks;
    const MarkBox& a = marks[k];
    const int32_t la = a.hi - a.lo + 1;
    const int32_t reach = reachOf(a);
    size_t best = marks.size();
    const int32_t key = a.hi + 2;
    for (int32_t low = a.low - 1; low <= a.low + 1; low++) {
        size_t at;
        if ((skip >> (low - a.low + 1)) & 1) continue;
        if (low == a.low) {
            /* from a's own lo on its own line (key lies past it): mostly a step or two */
            at = k + 1;
            for (int32_t steps = 0;
                 at < marks.size() && marks[at].low == low && sorted.los[at] < key; at++)
                if (++steps == 8) {
                    at = firstAt(sorted, sorted.lineOf[k], key);
                    break;
                }
        } else {
            at = firstAt(sorted, lineBeside(sorted, k, low), key);
        }
        for (auto it = marks.begin() + ptrdiff_t(at);
             it != marks.end() && it->low == low && it->lo <= reach; ++it) {
            int32_t gap = it->lo - a.hi - 1;
            if (!marksAlike(a, *it) || gap > 2 * std::max(la, it->hi - it->lo + 1) ||
                (pitch >= 0 && !atPitch(centreStep(a, *it), pitch)))
                continue;
            if (best == marks.size() || it->lo < marks[best].lo) best = size_t(it - marks.begin());
            break;
        }
    }
    return best;
}

/* Whether m, lying along from the edge less b's length to a pixel past it on a line within one
 * of b's, is a cut end of b's run (see cutEnd). */
bool cutEndFits(const MarkBox& m, const MarkBox& b, int32_t edge, bool forward) {
    return std::abs((forward ? m.lo : m.hi) - edge) <= 1 && m.hi - m.lo <= b.hi - b.lo &&
           std::abs(m.high - b.high) <= 1;
}

/* Where the near edge of a cut end beyond b lies at the run's pitch (doubled). */
int32_t cutEdge(const MarkBox& b, int32_t pitch, bool forward) {
    return forward ? b.lo + pitch / 2 : b.hi - pitch / 2;
}

/* The cut end of a run beyond its end mark b (index end of the sorted marks; after it when forward,
 * else before it): a mark no longer than b and as thick, whose near edge lies where the next mark's
 * would at the run's pitch (doubled): a rule's end cuts its last dot or dash short.  marks.size()
 * when none. */
size_t cutEnd(const SortedMarks& sorted, size_t end, int32_t pitch, bool forward) {
    const std::vector<MarkBox>& marks = sorted.marks;
    const MarkBox& b = marks[end];
    const int32_t lb = b.hi - b.lo + 1;
    const int32_t edge = cutEdge(b, pitch, forward);
    for (int32_t low = b.low - 1; low <= b.low + 1; low++)
        for (auto it = marks.begin() +
                       ptrdiff_t(firstAt(sorted, lineBeside(sorted, end, low), edge - lb - 1));
             it != marks.end() && it->low == low && it->lo <= edge + 1; ++it)
            if (cutEndFits(*it, b, edge, forward)) return size_t(it - marks.begin());
    return marks.size();
}

/* cutEnd's answer from all the axis's marks in order along (along), the sorted marks being some of
 * them: the first in order across, then along, of those it takes, which lie along from the edge
 * less b's length to a pixel past it; null when none. */
const MarkBox* cutEndAlong(const std::vector<MarkBox>& along, const MarkBox& b, int32_t pitch,
                           bool forward) {
    const int32_t lb = b.hi - b.lo + 1;
    const int32_t edge = cutEdge(b, pitch, forward);
    auto it = std::partition_point(along.begin(), along.end(),
                                   [&](const MarkBox& m) { return m.lo < edge - lb - 1; });
    const MarkBox* first = nullptr;
    for (; it != along.end() && it->lo <= edge + 1; ++it)
        if (std::abs(it->low - b.low) <= 1 && cutEndFits(*it, b, edge, forward) &&
            (!first || it->low < first->low || (it->low == first->low && it->lo < first->lo)))
            first = &*it;
    return first;
}

/* cutEnd's answer from all the axis's marks in order across, then along (byKey, no two sharing a
 * key), the sorted marks being some of them: on each line within one of b's in turn, the first
 * it takes from the edge less b's length on; null when none. */
const MarkBox* cutEndByKey(const std::vector<MarkBox>& byKey, const MarkBox& b, int32_t pitch,
                           bool forward) {
    const int32_t lb = b.hi - b.lo + 1;
    const int32_t edge = cutEdge(b, pitch, forward);
    for (int32_t low = b.low - 1; low <= b.low + 1; low++) {
        const uint64_t from = orderKey(low, edge - lb - 1);
        auto it = std::partition_point(byKey.begin(), byKey.end(), [from](const MarkBox& m) {
            return orderKey(m.low, m.lo) < from;
        });
        for (; it != byKey.end() && it->low == low && it->lo <= edge + 1; ++it)
            if (cutEndFits(*it, b, edge, forward)) return &*it;
    }
    return nullptr;
}

/* The index among the sorted marks of a mark with m's key, else marks.size(). */
size_t indexOf(const SortedMarks& sorted, const MarkBox& m) {
    auto line = std::lower_bound(sorted.lineLow.begin(), sorted.lineLow.end(), m.low);
    if (line == sorted.lineLow.end() || *line != m.low) return sorted.marks.size();
    const size_t k = firstAt(sorted, size_t(line - sorted.lineLow.begin()), m.lo);
    return k < sorted.marks.size() && sorted.marks[k].low == m.low && sorted.los[k] == m.lo
               ? k
               : sorted.marks.size();
}

/* Whether either row of bits holds one from `from` to `to` (to at least from, and the rows a word
 * longer than the word of to). */
bool bitsAny(const uint64_t* a, const uint64_t* b, uint64_t from, uint64_t to) {
    if (to - from <= 56) {
        /* the eight bytes from the first's hold all: the bits of a word lie in its bytes in
         * order, low first */
        uint64_t wa, wb;
        std::memcpy(&wa, reinterpret_cast<const char*>(a) + (from >> 3), 8);
        std::memcpy(&wb, reinterpret_cast<const char*>(b) + (from >> 3), 8);
        return (((wa | wb) >> (from & 7)) & ((uint64_t{2} << (to - from)) - 1)) != 0;
    }
    const size_t w0 = from >> 6, w1 = to >> 6;
    const uint64_t first = ~uint64_t{0} << (from & 63), end = ~uint64_t{0} >> (63 - (to & 63));
    if (w0 == w1) return ((a[w0] | b[w0]) & first & end) != 0;
    uint64_t hit = (a[w0] | b[w0]) & first;
    for (size_t w = w0 + 1; w < w1; w++)
        hit |= a[w] | b[w];
    return (hit | ((a[w1] | b[w1]) & end)) != 0;
}

/* The marks' lo on three neighbouring lines as bits of rows (a line's row is its index modulo
 * three; a fourth row stays empty), counted from the least lo: whether a line beside a start
 * holds a mark between the start's lo and its reach is a test of bits, which no branch waits
 * on.  Walking those lines' marks to the start's lo instead stopped a varying number of steps
 * on, and mispredicted at nearly every start of a noisy page. */
class LineBits {
  public:
    static constexpr size_t lineBlock = 8;
    static constexpr size_t blockShare = 3; /* marks a line on average for blocks to pay */
    explicit LineBits(const SortedMarks& sorted) : sorted_(sorted) {
        const size_t lines = sorted.lineStart.size() - 1;
        if (lines == 0) return;
        int64_t least = std::numeric_limits<int64_t>::max(), most = 0;
        for (size_t l = 0; l < lines; l++) {
            least = std::min<int64_t>(least, sorted.los[sorted.lineStart[l]]);
            most = std::max<int64_t>(most, sorted.los[sorted.lineStart[l + 1] - 1]);
        }
        base_ = least;
        last_ = most - least;
        blocks_ = sorted.marks.size() >= blockShare * lines;
        /* a spare word past the last: a look reads the word after its first */
        words_ = size_t(last_ >> 6) + 2;
        bits_.assign(4 * words_, 0);
    }
    /* The row of a line, or the empty row. */
    const uint64_t* row(size_t line) const { return bits_.data() + (line % 3) * words_; }
    const uint64_t* empty() const { return bits_.data() + 3 * words_; }
    /* Puts the line's marks in its row, or takes them out (the row then holds no other). */
    void put(size_t line, bool in) {
        uint64_t* const bits = bits_.data() + (line % 3) * words_;
        const int32_t* const los = sorted_.los.data();
        const size_t first = sorted_.lineStart[line];
        const size_t end = sorted_.lineStart[line + 1]; /* held: the bits might be sizes */
        auto one = [&](size_t k) {
            const uint64_t at = uint64_t(los[k] - base_);
            if (in)
                bits[at >> 6] |= uint64_t{1} << (at & 63);
            else
                bits[at >> 6] = 0;
        };
        /* where lines hold several marks, a line's first ones without a loop on their count,
         * which varies line to line: past its last, the last again, put or taken twice to no
         * change */
        size_t k = first;
        if (blocks_) {
            for (size_t b = 0; b < lineBlock; b++)
                one(std::min(first + b, end - 1));
            k = std::max(first + lineBlock, k);
        }
        for (; k < end; k++)
            one(k);
    }
    /* Whether the row holds a mark from `from` (at least the least lo) to reach. */
    bool holds(const uint64_t* row, int32_t from, int32_t reach) const {
        return int64_t{from} - base_ <= last_ && any(row, empty(), from, reach);
    }
    /* Whether either row holds a mark from lo to reach (lo one of the marks'). */
    bool any(const uint64_t* a, const uint64_t* b, int32_t lo, int32_t reach) const {
        return bitsAny(a, b, uint64_t(lo - base_),
                       uint64_t(std::min<int64_t>(int64_t{reach} - base_, last_)));
    }

  private:
    const SortedMarks& sorted_;
    int64_t base_ = 0, last_ = 0;
    bool blocks_ = false;
    size_t words_ = 0;
    std::vector<uint64_t> bits_;
};

/* Runs of at least four alike marks at an even pitch along one line, each gap at most twice
 * the mark's length, become line marks (class 8).  The marks are the unclassified objects no
 * larger than the limit across, and the line marks the table step found, which carry a run
 * on: that step sees a rule's marks by cells, so the few past the last cell it took would
 * stand alone.  A run that reaches a mark of a run found before joins it, and a run's cut
 * ends go with it.  The cut ends come from along where given: all the axis's marks in order
 * along (byKey: across, then along), no two sharing a key, of which the axis holds those near
 * another or those in pairs. */
void markRunsAlong(AxisMarks& axis, std::vector<MarkBox>* runMarks,
                   const std::vector<MarkBox>* along = nullptr, bool byKey = false) {
    SortedMarks sorted;
    if (axis.inOrder) {
        sorted.marks.swap(axis.marks);
        linesInOrder(&sorted);
    } else if (!sortedByLines(axis, &sorted)) {
        sortedByKeys(axis.marks, &sorted);
    }
    std::vector<MarkBox>& marks = sorted.marks;
    const std::vector<int32_t>& los = sorted.los;
    const std::vector<size_t>& lineStart = sorted.lineStart;
    const size_t lines = lineStart.size() - 1;
    std::vector<int32_t> runPitch(marks.size(), -1); /* of the run a mark is in, doubled */
    std::vector<size_t> run, inRuns;                 /* inRuns: each mark given a pitch, once */
    std::vector<MarkBox> cutApart; /* cut ends from along that are none of the marks */
    /* a start none of whose three lines holds a mark within its reach has no next mark, and
     * most marks of a noisy page are such specks */
    LineBits beside(sorted);
    if (lines > 0) beside.put(0, true);
    for (size_t line = 0; line < lines; line++) {
        const size_t lineEnd = lineStart[line + 1];
        const int32_t low = sorted.lineLow[line];
        if (line + 1 < lines) beside.put(line + 1, true);
        const uint64_t* below =
            line > 0 && sorted.lineLow[line - 1] == low - 1 ? beside.row(line - 1) : beside.empty();
        const uint64_t* above = line + 1 < lines && sorted.lineLow[line + 1] == low + 1
                                    ? beside.row(line + 1)
                                    : beside.empty();
        for (size_t i = lineStart[line]; i < lineEnd; i++) {
            const int32_t lo = los[i];
            const int32_t reach = reachOf(marks[i]);
            const bool next = i + 1 < lineEnd && los[i + 1] <= reach;
            if (!next && !beside.any(below, above, lo, reach)) continue;
            if (runPitch[i] >= 0) continue;
            run.assign(1, i);
            int32_t pitch = -1;
            bool joined = false;
            /* the lines beside that hold no mark past the start's end within its reach */
            const int32_t key = marks[i].hi + 2;
            const uint32_t skip = (beside.holds(below, key, reach) ? 0u : 1u) |
                                  (beside.holds(above, key, reach) ? 0u : 4u);
            for (size_t j = nextMark(sorted, i, pitch, skip); j < marks.size() && !joined;
                 j = nextMark(sorted, j, pitch)) {
                pitch = pitch < 0 ? centreStep(marks[i], marks[j]) : pitch;
                /* a run found before is joined at its own pitch only: a speck in a gap of a
                 * dotted rule is no dot of it */
                int32_t theirs = runPitch[j];
                if (theirs >= 0 && !atPitch(pitch, theirs)) break;
                joined = theirs >= 0;
                run.push_back(j);
            }
            if (run.size() < size_t(markRunMin) && !joined) continue;
            for (size_t k : run) {
                if (runPitch[k] < 0) runPitch[k] = pitch, inRuns.push_back(k);
                marks[k].object->cls = SC_CLASS_LINE_MARK;
            }
            /* the rule's cut ends, where the run ends (a joined run goes on past its last) */
            for (bool forward : {false, true}) {
                if (forward && joined) continue;
                const size_t end = forward ? run.back() : run.front();
                size_t e = marks.size();
                if (along) {
                    const MarkBox* cut = byKey ? cutEndByKey(*along, marks[end], pitch, forward)
                                               : cutEndAlong(*along, marks[end], pitch, forward);
                    if (!cut || cut->object->cls != SC_CLASS_NONE) continue;
                    e = indexOf(sorted, *cut);
                    /* one near no other is in no run, and taken here it is a cut end no more */
                    if (e == marks.size()) {
                        cut->object->cls = SC_CLASS_LINE_MARK;
                        cutApart.push_back(*cut);
                        continue;
                    }
                } else {
                    e = cutEnd(sorted, end, pitch, forward);
                }
                if (e == marks.size() || marks[e].object->cls != SC_CLASS_NONE) continue;
                marks[e].object->cls = SC_CLASS_LINE_MARK;
                if (runPitch[e] < 0) inRuns.push_back(e);
                runPitch[e] = pitch;
            }
        }
        if (line > 0) beside.put(line - 1, false);
    }
    /* in the marks' order: a few, where the marks are many */
    std::sort(inRuns.begin(), inRuns.end());
    const size_t first = runMarks->size();
    for (size_t k : inRuns)
        runMarks->push_back(marks[k]);
    if (!cutApart.empty()) {
        /* in the order of all the marks, which is by key: no two share one */
        runMarks->insert(runMarks->end(), cutApart.begin(), cutApart.end());
        std::sort(runMarks->begin() + ptrdiff_t(first), runMarks->end(),
                  [](const MarkBox& a, const MarkBox& b) {
                      return orderKey(a.low, a.lo) < orderKey(b.low, b.lo);
                  });
    }
}

/* The marks of the axis in pairs where one may be the other's next, in their order: a run and its
 * joins take no other (its cut ends come from all the marks), so the runs among them are those
 * among all, and most marks of a noisy page are specks in none.  One walk along holds for each
 * line the farthest reach of the marks passed, which tells a mark whether one behind on a line
 * within one across reaches it; only then are the marks behind on those lines looked at, back to
 * the longest reach there has been.  False, paired undefined, where the marks do not come in
 * order along (the page's order is by rows, so down the columns they do), two share a key, or the
 * lines are too many for a table. */
bool marksInPairsAlong(const AxisMarks& axis, AxisMarks* paired) {
    const std::vector<MarkBox>& marks = axis.marks;
    const size_t count = marks.size();
    if (count == 0) return false;
    const int64_t lines = int64_t{axis.highest} - axis.lowest + 1;
    if (lines > 2 * int64_t(count)) return false;
    constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
    struct Line {
        int32_t farthest, lastLo;
        uint32_t last;
    };
    constexpr int32_t never = std::numeric_limits<int32_t>::min();
    /* a line spare each side, so a mark reads the lines beside its own without a test */
    std::vector<Line> held(size_t(lines) + 2, Line{never, never, none});
    std::vector<uint32_t> behind(count); /* the mark before on each mark's line, or none */
    std::vector<uint32_t> inPair;        /* the marks of every pair, in no order, some twice */
    int32_t longest = 0;                 /* the longest reach past its lo of the marks passed */
    for (size_t i = 0; i < count; i++) {
        const MarkBox& m = marks[i];
        if (i > 0 && m.lo < marks[i - 1].lo) return false;
        Line* const at = held.data() + (m.low - axis.lowest) + 1;
        if (at->lastLo == m.lo) return false;
        const int32_t lo = m.lo;
        if ((at[-1].farthest >= lo) | (at[0].farthest >= lo) | (at[1].farthest >= lo))
            for (int32_t d = -1; d <= 1; d++)
                for (uint32_t j = at[d].last; j != none && marks[j].lo >= lo - longest;
                     j = behind[j])
                    if (mayFollow(marks[j], m)) inPair.insert(inPair.end(), {j, uint32_t(i)});
        const int32_t reach = reachOf(m);
        at->farthest = std::max(at->farthest, reach);
        at->lastLo = lo;
        behind[i] = at->last;
        at->last = uint32_t(i);
        longest = std::max(longest, reach - lo);
    }
    std::sort(inPair.begin(), inPair.end());
    inPair.erase(std::unique(inPair.begin(), inPair.end()), inPair.end());
    paired->marks.clear();
    paired->marks.reserve(inPair.size());
    for (uint32_t k : inPair) {
        const MarkBox& m = marks[k];
        if (!paired->marks.empty()) {
            const MarkBox& last = paired->marks.back();
            if (m.low < last.low || (m.low == last.low && m.lo <= last.lo)) paired->inOrder = false;
        }
        paired->lowest = std::min(paired->lowest, m.low);
        paired->highest = std::max(paired->highest, m.low);
        paired->marks.push_back(m);
    }
    return true;
}

/* The marks of the axis that may be a run's, where they come in strict order across, then along
 * (the page's order, along the rows): those of a pair where one may be the other's next.  A run's
 * marks are such, each the next of the one before, so the runs among them are those among all
 * (a run's cut ends come from all the marks), and most marks of a noisy page are specks in no
 * pair.  Two marks of a pair lie on lines within one across with spans from lo to reach that
 * meet.  The lines are walked in order with the spans of the line before held as bits of a row:
 * a mark whose span meets none there, nor the farthest reach before it on its own line, is in no
 * pair with a mark behind it.  Where it meets some, the pairs are looked for among the few marks
 * of those two lines. */
void marksInPairs(const AxisMarks& axis, AxisMarks* paired) {
    const size_t count = axis.marks.size();
    paired->marks.clear();
    if (count == 0) return;
    const MarkBox* const marks = axis.marks.data();
    int32_t least = std::numeric_limits<int32_t>::max(), most = std::numeric_limits<int32_t>::min();
    for (size_t k = 0; k < count; k++)
        least = std::min(least, marks[k].lo), most = std::max(most, marks[k].lo);
    const int64_t base = least, last = int64_t{most} - least;
    /* a spare word past the last: a span is read and written as the eight bytes from its first */
    const size_t words = size_t(last >> 6) + 2;
    std::vector<uint64_t> bits(2 * words, 0);
    uint64_t* const rows = bits.data();
    std::vector<uint32_t> inPair; /* the marks of every pair, in no order, some twice */
    /* the marks of the line walked last; the bytes of the rows each line's spans took */
    size_t lastFirst = 0, lastEnd = 0;
    uint64_t lastBytes[2] = {0, 0};
    /* the line before the last while the rows hold it, and the bytes it took */
    size_t heldFirst = 0, heldEnd = 0;
    uint64_t heldBytes[2] = {0, 0};
    /* takes a line's marks out of its row: the bytes its spans took at once where the marks lie
     * close, else each mark's span */
    auto takeOut = [&](size_t first, size_t end, const uint64_t bytes[2]) {
        uint64_t* const row = rows + size_t(marks[first].low & 1) * words;
        if (bytes[1] - bytes[0] <= 256 * (end - first)) {
            std::memset(reinterpret_cast<char*>(row) + bytes[0], 0, bytes[1] - bytes[0]);
            return;
        }
        for (size_t j = first; j < end; j++) {
            const uint64_t f = uint64_t(marks[j].lo - base);
            const uint64_t t = uint64_t(std::min<int64_t>(int64_t{reachOf(marks[j])} - base, last));
            const uint64_t zero = 0;
            if (t - f <= 56)
                std::memcpy(reinterpret_cast<char*>(row) + (f >> 3), &zero, 8);
            else
                std::fill(row + (f >> 6), row + (t >> 6) + 1, zero);
        }
    };
    for (size_t k = 0; k < count;) {
        const size_t first = k;
        const int64_t low = marks[k].low;
        const bool beside = lastEnd > lastFirst && marks[lastFirst].low == low - 1;
        /* the rows keep the line before, where it is beside, and nothing else */
        if (heldEnd > heldFirst) takeOut(heldFirst, heldEnd, heldBytes);
        if (!beside && lastEnd > lastFirst) takeOut(lastFirst, lastEnd, lastBytes);
        const uint64_t* const before = rows + size_t((low - 1) & 1) * words;
        uint64_t* const own = rows + size_t(low & 1) * words;
        int32_t farthest = std::numeric_limits<int32_t>::min();
        uint64_t reached = 0; /* the last bit the line's spans take */
        for (; k < count && marks[k].low == low; k++) {
            const MarkBox& m = marks[k];
            const int32_t reach = reachOf(m);
            /* the span's bits, cut at the last lo (no mark begins past it) */
            const uint64_t f = uint64_t(m.lo - base);
            const uint64_t t = uint64_t(std::min<int64_t>(int64_t{reach} - base, last));
            if ((farthest >= m.lo) | bitsAny(before, before, f, t)) {
                for (size_t j = first; j < k; j++)
                    if (mayFollow(marks[j], m))
                        inPair.insert(inPair.end(), {uint32_t(j), uint32_t(k)});
                for (size_t j = lastFirst; beside && j < lastEnd; j++)
                    if (mayFollow(marks[j], m) || mayFollow(m, marks[j]))
                        inPair.insert(inPair.end(), {uint32_t(j), uint32_t(k)});
            }
            if (t - f <= 56) {
                uint64_t w;
                char* const at = reinterpret_cast<char*>(own) + (f >> 3);
                std::memcpy(&w, at, 8);
                w |= ((uint64_t{2} << (t - f)) - 1) << (f & 7);
                std::memcpy(at, &w, 8);
            } else {
                for (size_t w = f >> 6; w <= t >> 6; w++) {
                    uint64_t mask = ~uint64_t{0};
                    if (w == f >> 6) mask &= ~uint64_t{0} << (f & 63);
                    if (w == t >> 6) mask &= ~uint64_t{0} >> (63 - (t & 63));
                    own[w] |= mask;
                }
            }
            farthest = std::max(farthest, reach);
            reached = std::max(reached, t);
        }
        heldFirst = beside ? lastFirst : 0;
        heldEnd = beside ? lastEnd : 0;
        heldBytes[0] = lastBytes[0], heldBytes[1] = lastBytes[1];
        /* the words from the first span's to the last's, and the eight bytes read past it */
        lastBytes[0] = (uint64_t(marks[first].lo - base) >> 6) * 8;
        lastBytes[1] = std::min<uint64_t>(((reached >> 6) + 2) * 8, words * 8);
        lastFirst = first;
        lastEnd = k;
    }
    std::sort(inPair.begin(), inPair.end());
    inPair.erase(std::unique(inPair.begin(), inPair.end()), inPair.end());
    paired->marks.reserve(inPair.size());
    for (uint32_t k : inPair) {
        const MarkBox& m = marks[k];
        paired->lowest = std::min(paired->lowest, m.low);
        paired->highest = std::max(paired->highest, m.low);
        paired->marks.push_back(m);
    }
    paired->inOrder = true;
}

/* Whether the axis's marks come in strict order across, then along, and their least and
 * greatest low. */
void axisLines(AxisMarks* axis) {
    axis->inOrder = true;
    for (size_t i = 0; i < axis->marks.size(); i++) {
        const MarkBox& m = axis->marks[i];
        if (i > 0 &&
            orderKey(m.low, m.lo) <= orderKey(axis->marks[i - 1].low, axis->marks[i - 1].lo))
            axis->inOrder = false;
        axis->lowest = std::min(axis->lowest, m.low);
        axis->highest = std::max(axis->highest, m.low);
    }
}

/* The box of an object along an axis, as markRunsAlong sees it. */
MarkBox markBoxOf(ScObject* o, bool vertical) {
    bool swap = vertical != (o->turned != 0);
    return swap ? MarkBox{o->ymin, o->ymax, o->xmin, o->xmax, o}
                : MarkBox{o->xmin, o->xmax, o->ymin, o->ymax, o};
}

/* The centre across of a mark. */
int32_t acrossCentre(const MarkBox& m) {
    return int32_t((int64_t{m.low} + m.high) / 2);
}

/* The run marks (sorted along) by slabs across as wide as the reach beside a rule: for each
 * slab the indexes of the marks whose centre lies in it, in order, so that a mark looks along
 * the few slabs beside it only, never along every rule of its stretch of the page. */
struct RunSlabs {
    int32_t width;
    std::vector<std::pair<int64_t, int32_t>> keyed; /* (slab, index), sorted */
    int64_t slabOf(int64_t across) const {
        return across >= 0 ? across / width : -((-across + width - 1) / width);
    }
};

RunSlabs runSlabs(const std::vector<MarkBox>& runs, int32_t beside) {
    RunSlabs slabs{beside + 1, {}};
    slabs.keyed.reserve(runs.size());
    for (size_t i = 0; i < runs.size(); i++)
        slabs.keyed.push_back({slabs.slabOf(acrossCentre(runs[i])), int32_t(i)});
    std::sort(slabs.keyed.begin(), slabs.keyed.end());
    return slabs;
}

/* Whether the mark lies beside a rule of the runs (sorted along) and off it: the nearest run
 * mark along (the first in order of those as near) within reach along and within beside
 * across, which the mark does not overlap across, give or take two pixels. */
bool besideRun(const std::vector<MarkBox>& runs, const RunSlabs& slabs, const MarkBox& m,
               int32_t reach, int32_t beside) {
    const int32_t centre = acrossCentre(m);
    const int64_t from = int64_t{m.lo} - reach - beside, to = int64_t{m.hi} + reach;
    int64_t best = std::numeric_limits<int64_t>::max();
    int32_t nearest = -1;
    for (int64_t slab = slabs.slabOf(int64_t{centre} - beside);
         slab <= slabs.slabOf(int64_t{centre} + beside); slab++) {
        auto first = std::lower_bound(slabs.keyed.begin(), slabs.keyed.end(),
                                      std::pair<int64_t, int32_t>{slab, INT32_MIN});
        auto it = std::partition_point(first, slabs.keyed.end(), [&](const auto& k) {
            return k.first == slab && runs[size_t(k.second)].lo < from;
        });
        for (; it != slabs.keyed.end() && it->first == slab; ++it) {
            const MarkBox& r = runs[size_t(it->second)];
            if (r.lo > to) break;
            if (r.hi < m.lo - reach || std::abs(acrossCentre(r) - centre) > beside) continue;
            int64_t gap = std::max<int64_t>({0, int64_t{r.lo} - m.hi, int64_t{m.lo} - r.hi});
            if (gap < best || (gap == best && it->second < nearest))
                best = gap, nearest = it->second;
        }
    }
    if (nearest < 0) return false;
    const MarkBox& r = runs[size_t(nearest)];
    return m.high < r.low - 2 || m.low > r.high + 2;
}

/* A dash along the axis: at least twice as long as it is thick. */
bool dashLike(const MarkBox& m) {
    return int64_t{m.hi} - m.lo + 1 >= 2 * (int64_t{m.high} - m.low + 1);
}

/* The table step judges a cell's marks against the cell's level centre line, which a rule
 * turned through the cell leaves by pixels at either end: a speck a dozen pixels off such a
 * rule, lying on that level, passed for a mark.  A line mark that no run took and that is no
 * dash, lying beside a rule (the marks of a run, or dashes) and off its line, goes back to
 * unclassified.  The line marks no run took are those the table step made (tableMarks, in page
 * order): the runs make line marks of their own marks only. */
void dropMarksBesideRuns(ScPage* page, const std::vector<ScObject*>& tableMarks,
                         std::vector<MarkBox> runs[2]) {
    std::unordered_set<const ScObject*> inRun;
    for (int32_t v = 0; v < 2; v++)
        for (const MarkBox& m : runs[v])
            inRun.insert(m.object);
    std::vector<ScObject*> loose; /* the line marks no run took, in page order */
    for (ScObject* o : tableMarks) {
        if (inRun.count(o)) continue;
        loose.push_back(o);
        for (int32_t v = 0; v < 2; v++)
            if (dashLike(markBoxOf(o, v != 0))) runs[v].push_back(markBoxOf(o, v != 0));
    }
    for (int32_t v = 0; v < 2; v++)
        std::sort(runs[v].begin(), runs[v].end(),
                  [](const MarkBox& a, const MarkBox& b) { return a.lo < b.lo; });
    const int32_t reach = std::max(page->dpi / 10, 3), beside = std::max(page->dpi / 12, 3);
    const RunSlabs slabs[2] = {runSlabs(runs[0], beside), runSlabs(runs[1], beside)};
    for (ScObject* o : loose) {
        MarkBox across = markBoxOf(o, false), down = markBoxOf(o, true);
        if (dashLike(across) || dashLike(down)) continue;
        if (besideRun(runs[0], slabs[0], across, reach, beside) ||
            besideRun(runs[1], slabs[1], down, reach, beside))
            o->cls = SC_CLASS_NONE;
    }
}

/* The unclassified objects and the line marks no more than `across` thick along each axis,
 * which are the same for both (the first makes unclassified ones line marks only), gathered
 * for both in one walk, and the line marks the table step found, in page order.  Of each axis
 * only what its walk reads: the order along the rows (where the lines' bounds are those of the
 * first and last mark), returned, and the lines' bounds down the columns (where
 * marksInPairsAlong tells the order); the rest is worked out where a walk falls back to a sort.
 * Out of line, its state in registers: inside the rule's body it was held on the stack. */
[[gnu::noinline]] bool gatherMarks(const ScPage* page, int32_t across, AxisMarks axes[2],
                                   std::vector<ScObject*>* tableMarks) {
    const int32_t count = page->objectCount;
    ScObject* const* const objects = page->objectArray;
    const size_t most = size_t(std::max(count, 0));
    axes[0].marks.resize(most);
    axes[1].marks.resize(most);
    MarkBox* const rows = axes[0].marks.data();
    MarkBox* const columns = axes[1].marks.data();
    MarkBox *putRow = rows, *putColumn = columns;
    int32_t lowest = axes[1].lowest, highest = axes[1].highest;
    uint64_t lastKey = 0; /* of the last mark put along the rows, 0 before the first */
    bool rowsInOrder = true;
    for (int32_t i = 0; i < count; i++) {
        ScObject* o = objects[i];
        if (o->cls != SC_CLASS_NONE && o->cls != SC_CLASS_LINE_MARK) continue;
        if (o->cls == SC_CLASS_LINE_MARK) tableMarks->push_back(o);
        const MarkBox m = markBoxOf(o, false);
        if (m.high - m.low + 1 <= across) {
            /* compared as one key without a branch: specks come on and off the axis in no
             * order a predictor learns */
            const uint64_t key = orderKey(m.low, m.lo);
            rowsInOrder &= (key > lastKey) | (putRow == rows);
            lastKey = key;
            *putRow++ = m;
        }
        if (m.hi - m.lo + 1 <= across) {
            lowest = std::min(lowest, m.lo);
            highest = std::max(highest, m.lo);
            *putColumn++ = MarkBox{m.low, m.high, m.lo, m.hi, o};
        }
    }
    axes[0].marks.resize(size_t(putRow - rows));
    axes[1].marks.resize(size_t(putColumn - columns));
    axes[1].lowest = lowest, axes[1].highest = highest;
    return rowsInOrder;
}

} // namespace

/* The marks of dotted and dashed rules that no step classified stay: a rule's dots are as
 * small as specks and its dashes as short as noise, but no speck falls in an even row. */
void keepMarkRuns(ScPage* page) {
    int32_t across = std::max(page->dpi / 30, 3);
    std::vector<MarkBox> runs[2];
    AxisMarks axes[2];
    std::vector<ScObject*> tableMarks; /* the line marks the table step found, in page order */
    const bool rowsInOrder = gatherMarks(page, across, axes, &tableMarks);
    /* along the rows the marks come in order, where one walk of their lines finds the few in
     * pairs, and only those are looked along for runs */
    if (rowsInOrder) {
        AxisMarks paired;
        marksInPairs(axes[0], &paired);
        markRunsAlong(paired, &runs[0], &axes[0].marks, true);
    } else {
        axisLines(&axes[0]);
        markRunsAlong(axes[0], &runs[0]);
    }
    /* down the columns the marks come in order along, where one walk finds those in pairs
     * without a sort of all */
    AxisMarks down;
    if (marksInPairsAlong(axes[1], &down)) {
        markRunsAlong(down, &runs[1], &axes[1].marks);
    } else {
        axisLines(&axes[1]);
        markRunsAlong(axes[1], &runs[1]);
    }
    dropMarksBesideRuns(page, tableMarks, runs);
}
