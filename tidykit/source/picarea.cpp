/*
 * picarea.cpp - picture areas: halftones, photographs and other large solid areas.
 *
 *   scPictureAreas.
 *
 * The big objects are judged on the half-resolution level, where a halftone's dots have run
 * together into one solid object, unless one solid object covers most of the page anyway.  The
 * small objects inside a picture area are found through the grid cells under its box and moved
 * into the page's picture-area list, so the text steps never see them.
 */
#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pagesteps.h"

namespace {

constexpr double areaCoverShare = 0.75; /* of the content box: one object is the page */
constexpr int64_t areaThinRatio = 16;   /* a filled object is not this much longer than wide */
/* Halving ORs the source rows 2i .. 2i + 2 into target row i and the source columns 2j, 2j + 1
 * into target column j: pixels of two objects at most 3 columns and 4 rows apart may touch at
 * level 1, and a level 1 box, scaled back, reaches at most 2 pixels past the boxes of the
 * objects it holds. */
constexpr int32_t halfJoinAcross = 3, halfJoinDown = 4;
constexpr int32_t halfMargin = 2;

bool areaBig(const ScObject* o, int32_t c) {
    return (o->height >= c && o->width >= c / 2) || (o->width >= c && o->height >= c / 2);
}

/* Sticks out of the page area by less than a quarter of its own size on every side. */
bool areaMostlyInside(const ScPage* page, const ScObject* o) {
    const int64_t qw = o->width >> 2, qh = o->height >> 2;
    return int64_t{page->xmin} - o->xmin < qw && int64_t{o->xmax} - page->xmax < qw &&
           int64_t{page->ymin} - o->ymin < qh && int64_t{o->ymax} - page->ymax < qh;
}

bool areaSolid(const ScObject* o) {
    return int64_t{o->mass} > int64_t{o->width} * o->height / 2;
}

bool areaFilled(const ScObject* o) {
    const int64_t w = o->width, h = o->height;
    return areaSolid(o) && std::max(w, h) < areaThinRatio * std::min(w, h);
}

/* Takes the unclassified objects of the grid lying inside the area's box into the page's
 * picture-area list with class 4; the other objects met in those cells lose their class. */
void areaCapture(ScPage* page, const ScObject* area) {
    ScGrid* grid = &page->grid;
    const int32_t cell = grid->cellWidth;
    if (!grid->cells || cell <= 0) return;
    const int32_t c0 = std::max(area->xmin / cell, 0);
    const int32_t c1 = std::min(area->xmax / cell, grid->columns - 1);
    const int32_t r0 = std::max(area->ymin / cell, 0);
    const int32_t r1 = std::min(area->ymax / cell, grid->rows - 1);
    for (int32_t r = r0; r <= r1; r++)
        for (int32_t c = c0; c <= c1; c++)
            for (ScObject* o = grid->cells[int64_t{r} * grid->columns + c].objects; o;) {
                ScObject* next = o->next;
                if (o->cls == SC_CLASS_NONE && o->xmin >= area->xmin && o->xmax <= area->xmax &&
                    o->ymin >= area->ymin && o->ymax <= area->ymax) {
                    scUnlinkGridObject(grid, o);
                    o->cls = SC_CLASS_ROW;
                    o->next = page->pictureAreas;
                    page->pictureAreas = o;
                } else {
                    o->cls = SC_CLASS_NONE;
                }
                o = next;
            }
}

/* Level 0 when one solid object of level 1 covers three quarters of the content box. */
bool areaWholePage(const ScPage* page, const ScLevel* level1) {
    const int64_t w75 = scContentExtent(page->contentXmin, page->contentXmax, areaCoverShare);
    const int64_t h75 = scContentExtent(page->contentYmin, page->contentYmax, areaCoverShare);
    for (int32_t i = 0; i < level1->count; i++) {
        const ScObject* o = level1->array[i];
        if (o->cls == SC_CLASS_NONE && o->height >= h75 && o->width >= w75 && areaSolid(o))
            return true;
    }
    return false;
}

/* A group of level 0 objects that may be one object at level 1 could be big there. */
bool areaGroupBig(int64_t w, int64_t h, int32_t c) {
    w += 2 * halfMargin, h += 2 * halfMargin;
    return (h >= c && w >= c / 2) || (w >= c && h >= c / 2);
}

/* Leaves in boxes only the objects of groups that could be big where the objects are joined
 * more freely than by halving's reach, in their order, and gives their count: in strips of the
 * page's columns, every object whose rows (and 4 below) meet the rows of the objects met in
 * that strip so far (and 4 below each) joins them.  Two objects halving joins share a pixel of
 * their boxes grown by 3 right and 4 down, so they meet in that pixel's strip: each group of
 * halving lies in one of these, and a big one in a big one.  On a page of text lines these are
 * the lines' bands, cheap to find: a strip holds one band open at a time.  The boxes come by
 * their top rows. */
template <class Box>
size_t inCoarseBigGroups(Box* boxes, size_t count, int32_t xmost, int32_t big) {
    if (count == 0 || big < 2) return count;
    /* strips of a power of two between half the big size and the big size */
    int32_t shift = 0;
    while ((int64_t{2} << shift) <= big)
        shift++;
    const size_t strips = size_t((int64_t{xmost} + halfJoinAcross) >> shift) + 1;
    struct Band {
        int32_t parent;
        bool big; /* set at the end */
        Box bounds;
    };
    std::vector<Band> bands;
    bands.reserve(count);
    std::vector<int32_t> open(strips, -1);         /* each strip's band */
    std::vector<int64_t> reach(strips, INT64_MIN); /* the last row it holds, 4 below included */
    std::unique_ptr<int32_t[]> bandOf(new int32_t[count]);
    auto find = [&bands](int32_t k) {
        while (bands[size_t(k)].parent != k) {
            bands[size_t(k)].parent = bands[size_t(bands[size_t(k)].parent)].parent;
            k = bands[size_t(k)].parent;
        }
        return k;
    };
    const size_t soon = count / 4;
    for (size_t i = 0; i < count; i++) {
        const Box& b = boxes[i];
        const size_t sa = size_t(b.xmin) >> shift;
        const size_t sb = size_t(int64_t{b.xmax} + halfJoinAcross) >> shift;
        const int64_t low = int64_t{b.ymax} + halfJoinDown;
        int32_t root = -1;
        for (size_t strip = sa; strip <= sb; strip++) {
            if (b.ymin > reach[strip]) {
                open[strip] = int32_t(bands.size());
                bands.push_back({int32_t(bands.size()), false, b});
            }
            reach[strip] = std::max(reach[strip], low);
            const int32_t r = find(open[strip]);
            /* the strip's band as the group's root: the next box in it finds that at once */
            open[strip] = root < 0 ? r : root;
            if (root < 0) {
                root = r;
            } else if (r != root) {
                bands[size_t(r)].parent = root;
                const Band& h = bands[size_t(r)];
                Band& g = bands[size_t(root)];
                g.bounds = {
                    std::min(g.bounds.xmin, h.bounds.xmin), std::min(g.bounds.ymin, h.bounds.ymin),
                    std::max(g.bounds.xmax, h.bounds.xmax), std::max(g.bounds.ymax, h.bounds.ymax)};
            }
        }
        bandOf[i] = root;
        Band& g = bands[size_t(root)];
        g.bounds = {std::min(g.bounds.xmin, b.xmin), std::min(g.bounds.ymin, b.ymin),
                    std::max(g.bounds.xmax, b.xmax), std::max(g.bounds.ymax, b.ymax)};
        /* a big one so soon (a page of dense specks bridges the bands) leaves little out: all
         * go.  Later ones are found at the end by their bounds, which only grow. */
        if (i < soon && areaGroupBig(int64_t{g.bounds.xmax} - g.bounds.xmin + 1,
                                     int64_t{g.bounds.ymax} - g.bounds.ymin + 1, big))
            return count;
    }
    bool any = false;
    for (Band& g : bands) {
        g.big = areaGroupBig(int64_t{g.bounds.xmax} - g.bounds.xmin + 1,
                             int64_t{g.bounds.ymax} - g.bounds.ymin + 1, big);
        any = any || g.big;
    }
    if (!any) return 0;
    size_t kept = 0;
    for (size_t i = 0; i < count; i++)
        if (bands[size_t(find(bandOf[i]))].big) boxes[kept++] = boxes[i];
    return kept;
}

/* columns the sweep tests at once: a glyph's reach (up to ten columns wide) in one read */
constexpr size_t columnsRead = 16;

/* Bit k set when lowest[k] >= row, for the sixteen columns from lowest on. */
uint32_t columnsReaching(const int32_t* lowest, int32_t row) {
#if defined(__SSE2__)
    const __m128i before = _mm_set1_epi32(row - 1);
    uint32_t reached = 0;
    for (size_t k = 0; k < columnsRead; k += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lowest + k));
        reached |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(a, before)))) << k;
    }
    return reached;
#else
    uint32_t reached = 0;
    for (size_t k = 0; k < columnsRead; k++)
        reached |= uint32_t(lowest[k] >= row) << k;
    return reached;
#endif
}

/* Raises the lowest rows of the columns xmin .. xmax to ymax where they lie above it, and makes
 * i their member.  Four columns at a time from a multiple of four on, read and written whole:
 * the next box's read of the columns, mostly a few columns on, then waits on no store of a
 * column alone. */
void coverColumns(int32_t* lowest, int32_t* member, int32_t xmin, int32_t xmax, int32_t ymax,
                  int32_t i) {
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(ymax), object = _mm_set1_epi32(i);
    const __m128i first = _mm_set1_epi32(xmin - 1), last = _mm_set1_epi32(xmax + 1);
    for (int32_t x0 = xmin & ~3; x0 <= xmax; x0 += 4) {
        const __m128i x = _mm_add_epi32(_mm_set1_epi32(x0), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i covered = _mm_and_si128(_mm_cmpgt_epi32(x, first), _mm_cmplt_epi32(x, last));
        __m128i* const rows = reinterpret_cast<__m128i*>(lowest + x0);
        __m128i* const members = reinterpret_cast<__m128i*>(member + x0);
        const __m128i was = _mm_loadu_si128(rows);
        const __m128i raised = _mm_and_si128(covered, _mm_cmpgt_epi32(low, was));
        _mm_storeu_si128(rows,
                         _mm_or_si128(_mm_and_si128(raised, low), _mm_andnot_si128(raised, was)));
        const __m128i of = _mm_loadu_si128(members);
        _mm_storeu_si128(
            members, _mm_or_si128(_mm_and_si128(covered, object), _mm_andnot_si128(covered, of)));
    }
#else
    for (int32_t x = xmin; x <= xmax; x++) {
        lowest[x] = std::max(lowest[x], ymax);
        member[x] = i;
    }
#endif
}

/* Whether the objects, joined wherever their boxes come within the reach of halving, form a
 * group that could be big at level 1.  The answer does not hang on the order the pairs are
 * joined in, so the objects are swept by their top rows (nearly the grab's order) against the
 * boxes still open above them.  Two open boxes sharing a column of pixels are of one group
 * already: the later one began while the earlier was open, and met it.  So each column needs
 * only how low its open boxes reach and one object of their group: a box reads the columns it
 * reaches across and writes those it covers, where a list of the open boxes per strip of
 * columns was walked box by box. */
bool areaPossible(const ScLevel* level0, int32_t big) {
    const int32_t all = level0->count;
    struct Box {
        int32_t xmin, ymin, xmax, ymax;
    };
    const size_t total = static_cast<size_t>(all);
    std::unique_ptr<Box[]> boxes(new Box[total]); /* not cleared: every one is written */
    int32_t xmost = 0, ymost = 0;
    /* An object that absorbed one begun above it starts above its place in the grab's list, a
     * few rows at most on a page read in one piece: it is moved back to its place as the boxes
     * are read, until the moves outgrow a few per box (a page read in bands) and all are
     * sorted after. */
    bool sorted = true;
    int64_t moves = 0;
    for (int32_t i = 0; i < all; i++) {
        const ScObject* o = level0->array[i];
        const Box b{o->xmin, o->ymin, o->xmax, o->ymax};
        if ((b.xmin | b.ymin) < 0 || b.xmax < b.xmin || b.ymax < b.ymin) return true;
        if (areaGroupBig(int64_t{o->width}, int64_t{o->height}, big)) return true;
        size_t k = size_t(i);
        if (sorted && b.ymin < ymost) {
            for (; k > 0 && boxes[k - 1].ymin > b.ymin; k--)
                boxes[k] = boxes[k - 1];
            moves += int64_t{i} - int64_t(k);
            sorted = moves <= 2 * int64_t{i} + 256;
        }
        boxes[k] = b;
        xmost = std::max(xmost, b.xmax), ymost = std::max(ymost, b.ymin);
    }
    if (!sorted && int64_t{ymost} <= 4 * int64_t{all} + 65536) {
        std::vector<int32_t> start(size_t(ymost) + 2, 0);
        for (size_t i = 0; i < total; i++)
            start[size_t(boxes[i].ymin) + 1]++;
        for (size_t y = 1; y < start.size(); y++)
            start[y] += start[y - 1];
        std::unique_ptr<Box[]> byRows(new Box[total]);
        for (size_t i = 0; i < total; i++)
            byRows[size_t(start[size_t(boxes[i].ymin)]++)] = boxes[i];
        boxes.swap(byRows);
    } else if (!sorted) {
        std::stable_sort(boxes.get(), boxes.get() + total,
                         [](const Box& a, const Box& b) { return a.ymin < b.ymin; });
    }
    const size_t swept = inCoarseBigGroups(boxes.get(), total, xmost, big);
    if (swept == 0) return false;
    const int32_t n = int32_t(swept);
    const size_t count = swept;
    /* From here on an object is its place in the sweep.  A group's root is an object already
     * swept, whose box is wanted no more, or the one being swept: it holds the group's
     * bounds. */
    Box* group = boxes.get();
    std::vector<int32_t> root(count);
    for (int32_t i = 0; i < n; i++)
        root[size_t(i)] = i;
    /* each column's lowest open row and an object of its group (no row: no box); the rows go
     * on past the last column, so that a read of columnsRead never leaves them, and both to
     * a multiple of four columns, which coverColumns writes whole */
    const size_t columns = (size_t(xmost) + 4) & ~size_t{3};
    std::vector<int32_t> lowest(columns + columnsRead, INT32_MIN), member(columns, 0);
    auto find = [&root](int32_t i) {
        while (root[size_t(i)] != i) {
            root[size_t(i)] = root[size_t(root[size_t(i)])];
            i = root[size_t(i)];
        }
        return i;
    };
    for (int32_t i = 0; i < n; i++) {
        const Box b = boxes[size_t(i)];
        /* every box swept before starts at or above b's top: it is within reach down unless it
         * ends more than halfJoinDown rows above, and then it is for every box to come */
        const int32_t ya = b.ymin - halfJoinDown;
        const size_t xa = size_t(std::max<int64_t>(int64_t{b.xmin} - halfJoinAcross, 0));
        const size_t xb = size_t(std::min<int64_t>(int64_t{b.xmax} + halfJoinAcross, xmost));
        /* the columns within reach as a mask: which of them reach down to b cannot be
         * foretold.  Neighbouring columns that both do hold boxes of one group (the later of
         * the two boxes began within reach of the other), so b joins one per run of them. */
        int32_t last = -1;
        for (size_t x0 = xa; x0 <= xb; x0 += columnsRead) {
            uint32_t reached = columnsReaching(&lowest[x0], ya);
            if (xb - x0 < columnsRead - 1) reached &= (2u << (xb - x0)) - 1;
            while (reached) {
                const int32_t m = member[x0 + size_t(std::countr_zero(reached))];
                reached &= reached + (reached & (0u - reached)); /* the run gone */
                if (m == last) continue;
                last = m;
                /* b is its group's root while it is swept: every join makes it the root */
                const int32_t rj = find(m);
                if (rj == i) continue;
                root[size_t(rj)] = i;
                Box& g = group[size_t(i)];
                const Box& h = group[size_t(rj)];
                g = {std::min(g.xmin, h.xmin), std::min(g.ymin, h.ymin), std::max(g.xmax, h.xmax),
                     std::max(g.ymax, h.ymax)};
                if (areaGroupBig(int64_t{g.xmax} - g.xmin + 1, int64_t{g.ymax} - g.ymin + 1, big))
                    return true;
            }
        }
        /* b met every open box of the columns it covers, or they are closed for good: b is of
         * the group of those still open */
        coverColumns(lowest.data(), member.data(), b.xmin, b.xmax, b.ymax, i);
    }
    return false;
}

} // namespace

bool scPictureAreaPossible(const ScLevel* level0, int32_t big) {
    if (!level0 || (level0->count > 0 && !level0->array)) return true;
    try {
        return areaPossible(level0, big);
    } catch (const std::bad_alloc&) {
        return true;
    }
}

int32_t scPictureAreas(ScPage* page) {
    if (!page || !page->ladder) return 1;
    /* no object of level 1 is big, so none of level 0 is: no step below finds anything */
    if (page->noPictureAreas) return 1;
    const int32_t c = page->threeQuarterInch;
    ScLevel* level1 = scFindLevel(page->ladder, 1);
    ScLevel* work =
        level1 && level1->level == 1 && !areaWholePage(page, level1) ? level1 : page->ladder;
    for (int32_t i = 0; i < work->count; i++) {
        ScObject* o = work->array[i];
        if (o->cls != SC_CLASS_NONE || !areaBig(o, c) || !areaMostlyInside(page, o)) continue;
        if (areaFilled(o))
            areaCapture(page, o);
        else
            o->cls = SC_CLASS_NOT_TEXT;
    }
    if (work != page->ladder)
        for (int32_t i = 0; i < page->objectCount; i++) {
            ScObject* o = page->objectArray[i];
            if (o->cls == SC_CLASS_NONE && areaBig(o, c) && areaMostlyInside(page, o))
                o->cls = SC_CLASS_NOT_TEXT;
        }
    return 1;
}
