/*
 * rowclean.cpp - cleaning the specks inside noisy text rows.
 *
 *   RowSpeckDensity, clean_rows, scRegionDotLimits, scPageIsSpeckled, scCleanRegionRows.
 *
 * Rows and their objects are read in the row's own coordinates; only the window of the speck
 * density is built in page coordinates, since the grid holds the objects as they lie.
 */
#include <algorithm>
#include <functional>
#include <climits>
#include <vector>

#include "marktab.h"
#include "rowclean.h"
#include "tpicture.h"

namespace {

constexpr int32_t cleanSpeckMass = 12;       /* a speck around a row is lighter */
constexpr int64_t cleanDensityArea = 100000; /* square pixels of the density */
constexpr uint32_t cleanNoisyDensity = 30;
constexpr int32_t cleanMinDotMass = 9;      /* a dot is heavier */
constexpr double cleanSpeckledPerInch2 = 2; /* specks left outside rows on a speckled scan */

/* The dotmass cap D and the large-text limit M at dpi. */
int32_t dotMassCap(int32_t dpi) {
    return dpi < 100 ? 78 : int32_t(int64_t{dpi} * 78 / 300);
}
int32_t largeTextMass(int32_t dpi) {
    return dpi < 100 ? 1000 : int32_t(int64_t{dpi} * 1000 / 300);
}

int32_t heightOf(const ScObject* o) {
    return o->ymax - o->ymin + 1;
}
int32_t widthOf(const ScObject* o) {
    return o->xmax - o->xmin + 1;
}

/* The rows of a region, through the rows' links, rowCount at most. */
template <class F> void eachRow(TextRow* rows, int32_t rowCount, F f) {
    int32_t n = 0;
    for (TextRow* r = rows; r && n < rowCount; r = r->next, n++)
        f(r);
}

void unlinkFromRow(TextRow* row, ScObject* o) {
    if (o->prev)
        o->prev->next = o->next;
    else if (row->objects == o)
        row->objects = o->next;
    if (o->next) o->next->prev = o->prev;
    o->next = o->prev = nullptr;
    row->objectCount--;
}

/* A speck-sized object of a row: no side longer than a quarter of the character height and
 * not solid (a dot at higher resolutions is solid, a scanner speck seldom). */
bool speckSized(const ScPage* page, const TextRow* row, const ScObject* o) {
    const int32_t quarter = std::max(row->charHeight / 4, 1);
    return o->mpRatio < page->fillThreshold && heightOf(o) <= quarter && widthOf(o) <= quarter;
}

/* Black in the picture at (x, y) of the row's own coordinates.  The slot is read in place: the
 * look for a stem under every dot reads a few hundred pixels a dot. */
bool blackAt(const ScPage* page, const TextRow* row, int64_t x, int64_t y) {
    if (row->turned) std::swap(x, y);
    if (x < 0 || y < 0 || x >= page->width || y >= page->height) return false;
    const uint32_t ix = uint32_t(x), iy = uint32_t(y);
    const TileSlot s = page->picture->rowTable[iy / TILE_SIZE][ix / TILE_SIZE];
    if (SlotIsWhite(s)) return false;
    if (SlotIsBlack(s)) return true;
    return (SlotTile(s)->words[iy % TILE_SIZE] & PixelBitTable[ix % TILE_SIZE]) != 0;
}

/* The columns of a dot of a row that is not turned, as tile words: whether a picture row holds
 * ink anywhere under the dot reads a word or two rather than every pixel. */
struct DotColumns {
    int64_t tc0 = 0, tc1 = -1;    /* tile columns; none when the dot lies off the picture */
    uint32_t first = 0, last = 0; /* masks of the first and the last of them */
    DotColumns(const ScPage* page, const ScObject* dot) {
        const int64_t x0 = std::max<int64_t>(dot->xmin, 0);
        const int64_t x1 = std::min<int64_t>(dot->xmax, int64_t{page->width} - 1);
        if (x0 > x1) return;
        tc0 = x0 / TILE_SIZE, tc1 = x1 / TILE_SIZE;
        first = PixelMaskTable[x0 % TILE_SIZE];
        last = x1 % TILE_SIZE == TILE_SIZE - 1 ? ~0u : ~PixelMaskTable[x1 % TILE_SIZE + 1];
        if (tc0 == tc1) first &= last;
    }
    /* The first of the rows from y on, gap of them a step apart, with ink under the dot, as
     * its count from 1; gap + 1 when none has. */
    int32_t firstInk(const ScPage* page, int64_t y, int64_t step, int32_t gap) const {
        const int64_t rows = page->height;
        TileSlot* const* const table = page->picture->rowTable;
        int32_t d = 1;
        if (tc0 > tc1) return gap + 1;
        if (tc0 == tc1) {
            /* the rows a tile row holds share one slot: it is read once for them, and a
             * stored tile's words are read one after another */
            while (d <= gap) {
                if (y < 0 || y >= rows) {
                    d++, y += step;
                    continue;
                }
                const int64_t in = y % TILE_SIZE;
                const int64_t n = std::min<int64_t>(
                    step > 0 ? std::min<int64_t>(TILE_SIZE - in, rows - y) : in + 1, gap - d + 1);
                const TileSlot s = table[uint64_t(y) / TILE_SIZE][tc0];
                if (SlotIsBlack(s)) return d;
                if (!SlotIsWhite(s)) {
                    const uint32_t* const words = SlotTile(s)->words + in;
                    for (int64_t k = 0; k < n; k++)
                        if (words[k * step] & first) return d + int32_t(k);
                }
                d += int32_t(n), y += n * step;
            }
            return d;
        }
        for (; d <= gap; d++, y += step) {
            if (y < 0 || y >= rows) continue;
            const TileSlot* slots = table[uint64_t(y) / TILE_SIZE];
            for (int64_t tc = tc0; tc <= tc1; tc++) {
                const TileSlot s = slots[tc];
                if (SlotIsWhite(s)) continue;
                const uint32_t mask = tc == tc0 ? first : tc == tc1 ? last : ~0u;
                if (SlotIsBlack(s) || (SlotTile(s)->words[uint64_t(y) % TILE_SIZE] & mask))
                    return d;
            }
        }
        return d;
    }
};

/* True when a short run of ink (a stem's top, not a letter's arch or bar) lies straight under
 * the dot (over it, upside down) within gap rows.  The rows under a speck are mostly white: a
 * row without ink under the dot is passed over by words. */
bool stemUnder(const ScPage* page, const TextRow* row, const ScObject* dot, int32_t gap,
               bool upsideDown) {
    const int32_t w = widthOf(dot);
    /* the rows before the first with ink under the dot would each be passed over */
    int32_t d = 1;
    if (!row->turned)
        d = DotColumns(page, dot).firstInk(
            page, upsideDown ? int64_t{dot->ymin} - 1 : int64_t{dot->ymax} + 1, upsideDown ? -1 : 1,
            gap);
    for (; d <= gap; d++) {
        int64_t y = upsideDown ? int64_t{dot->ymin} - d : int64_t{dot->ymax} + d;
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (int64_t x = dot->xmin; x <= dot->xmax; x++)
            if (blackAt(page, row, x, y)) lo = std::min(lo, x), hi = std::max(hi, x);
        if (lo > hi) continue;
        while (hi - lo < 4 * w && blackAt(page, row, lo - 1, y))
            lo--;
        while (hi - lo < 4 * w && blackAt(page, row, hi + 1, y))
            hi++;
        return hi - lo + 1 <= 3 * w + 1;
    }
    return false;
}

/* The objects of a row by their left edge, those taken out of it marked gone: the objects
 * standing over a point across the row begin no further left of it than the widest is wide,
 * so a look at them reads a few, not the whole row. */
struct RowByLeft {
    std::vector<const ScObject*> objects; /* by xmin, all but the widest few */
    /* their left and right edges, and the furthest right any of them up to each reaches: a
     * look and a removal search and walk these rather than the objects themselves, which lie
     * all over the page's memory, and a look back stops where nothing further left reaches */
    std::vector<int32_t> lefts, rights, reach;
    std::vector<uint8_t> gone; /* 1, or undecided while a look over it is to say */
    static constexpr uint8_t undecided = 2;
    /* The widest few (a rule or a long dash taken into the row), looked at whole: a look back
     * as far as a row-wide object reaches would walk the row for every speck. */
    std::vector<const ScObject*> wide;
    std::vector<uint8_t> wideGone;
    static constexpr size_t wideKept = 8;
    explicit RowByLeft(const TextRow* row) {
        /* wide: longer than four times the row's height, and of those the widest few */
        int64_t wideFrom = 4 * int64_t{std::max(row->height, 1)};
        std::vector<int32_t> widths;
        for (const ScObject* o = row->objects; o; o = o->next) {
            objects.push_back(o);
            const int32_t w = widthOf(o);
            if (w > wideFrom) widths.push_back(w);
        }
        if (widths.size() > wideKept) {
            std::nth_element(widths.begin(), widths.begin() + wideKept, widths.end(),
                             std::greater<>());
            wideFrom = widths[wideKept]; /* at most wideKept are wider */
        }
        if (!widths.empty()) {
            size_t kept = 0;
            for (const ScObject* o : objects) {
                if (widthOf(o) > wideFrom)
                    wide.push_back(o);
                else
                    objects[kept++] = o;
            }
            objects.resize(kept);
        }
        sortByLeft();
        lefts.resize(objects.size());
        rights.resize(objects.size());
        reach.resize(objects.size());
        int32_t furthest = INT32_MIN;
        for (size_t i = 0; i < objects.size(); i++) {
            lefts[i] = objects[i]->xmin, rights[i] = objects[i]->xmax;
            reach[i] = furthest = std::max(furthest, rights[i]);
        }
        gone.assign(objects.size(), 0);
        wideGone.assign(wide.size(), 0);
    }
    /* A grown row lists its objects nearly left to right: an insertion sort does it in a pass,
     * and hands what is left to a merge sort when the row is out of order after all.  Both are
     * stable, so the order is the same either way. */
    void sortByLeft() {
        const auto left = [](const ScObject* a, const ScObject* b) { return a->xmin < b->xmin; };
        size_t budget = 4 * objects.size() + 16;
        for (size_t i = 1; i < objects.size(); i++) {
            const ScObject* o = objects[i];
            size_t j = i;
            for (; j > 0 && left(o, objects[j - 1]) && budget > 0; j--, budget--)
                objects[j] = objects[j - 1];
            objects[j] = o;
            if (budget == 0) {
                std::stable_sort(objects.begin(), objects.end(), left);
                return;
            }
        }
    }
    void remove(const ScObject* o) {
        for (size_t i = 0; i < wide.size(); i++)
            if (wide[i] == o) wideGone[i] = 1;
        size_t i = firstPastNear(o->xmin - int64_t{1});
        for (; i < lefts.size() && lefts[i] == o->xmin; i++)
            if (objects[i] == o) gone[i] = 1;
    }
    /* Leaves whether the object stays to the first look over it (over's stay); false, nothing
     * done, for one of the widest few. */
    bool defer(const ScObject* o) {
        size_t i = firstPastNear(o->xmin - int64_t{1});
        for (; i < lefts.size() && lefts[i] == o->xmin; i++)
            if (objects[i] == o) return gone[i] = undecided, true;
        return false;
    }
    /* Calls f(object) for every object of the row still in it whose box spans column x, in no
     * particular order; of an undecided one, stay(object) says first whether it is. */
    template <class F, class Stay> void over(int64_t x, F f, const Stay& stay) {
        for (size_t i = 0; i < wide.size(); i++)
            if (!wideGone[i] && wide[i]->xmin <= x && wide[i]->xmax >= x) f(wide[i]);
        for (size_t i = firstPastNear(x); i-- > 0 && reach[i] >= x;) {
            if (gone[i] == 0) {
                if (rights[i] >= x) f(objects[i]);
            } else if (gone[i] == undecided && rights[i] >= x) {
                gone[i] = stay(objects[i]) ? 0 : 1;
                if (!gone[i]) f(objects[i]);
            }
        }
    }
    /* The index of the first object whose left edge lies past x among the n from the index
     * from on (those before lie at or left of x), by a binary search written without a
     * branch: which way a step goes cannot be foretold. */
    size_t firstPast(int64_t x, size_t from, size_t n) const {
        if (n == 0) return from;
        const int32_t* base = lefts.data() + from;
        while (n > 1) {
            const size_t half = n / 2;
            base = base[half] <= x ? base + half : base;
            n -= half;
        }
        return size_t(base - lefts.data()) + (*base <= x ? 1 : 0);
    }
    /* firstPast from where the last look ended: the row's objects are walked about left to
     * right, so the answer mostly lies a step or two on, where a search from scratch waited on
     * a dozen loads one after the other.  A look far off searches the side it lies on. */
    size_t firstPastNear(int64_t x) const {
        static constexpr size_t steps = 4;
        const size_t n = lefts.size();
        size_t i = std::min(near, n);
        if (i < n && lefts[i] <= x) {
            for (size_t k = 0; i < n && lefts[i] <= x; k++, i++)
                if (k == steps) {
                    i = firstPast(x, i, n - i);
                    break;
                }
        } else {
            for (size_t k = 0; i > 0 && lefts[i - 1] > x; k++, i--)
                if (k == steps) {
                    i = firstPast(x, 0, i);
                    break;
                }
        }
        near = i;
        return i;
    }
    mutable size_t near = 0; /* where the last look ended */
};

/* Whether a short run of ink lies under the dot within a third of the character height (over
 * it as well, upside down): the last test of placedLikePunctuation, the only one that reads the
 * picture. */
bool stemBeside(const ScPage* page, const TextRow* row, const ScObject* dot, bool upsideDown) {
    const int32_t gap = std::max(std::max(row->charHeight, 1) / 3, 2);
    return stemUnder(page, row, dot, gap, false) ||
           (upsideDown && stemUnder(page, row, dot, gap, true));
}

/* True when the small object sits where punctuation sits: just over a stem (the dot of i and
 * j), over a dot or comma of its size within a character height (the upper dot of a colon or a
 * semicolon), or on the base line in a gap between characters (period, comma, the lower dot of
 * a colon, a decimal point).  Upside-down text has all of it the other way up.  A speck inside
 * a character's box off any stem, or in the open row, is none of these.  This is all of it but
 * the look for a stem (stemBeside), which reads the picture, whose tiles lie all over memory,
 * and is left for what these tests on the row's objects do not place. */
template <class Stay>
bool placedByRow(const TextRow* row, RowByLeft& byLeft, const ScObject* dot, bool upsideDown,
                 const Stay& stay) {
    const int32_t h = std::max(row->charHeight, 1);
    const int64_t cx = (int64_t{dot->xmin} + dot->xmax) / 2,
                  cy = (int64_t{dot->ymin} + dot->ymax) / 2;
    /* only the objects over the dot's centre column count */
    bool inside = false, over = false;
    byLeft.over(
        cx,
        [&](const ScObject* o) {
            if (o == dot) return;
            bool dotLike = widthOf(o) <= 2 * widthOf(dot) + 1 && heightOf(o) <= 2 * h / 3;
            if (!dotLike && cy >= o->ymin && cy <= o->ymax) inside = true;
            if (!dotLike) return;
            int64_t below = int64_t{o->ymin} - dot->ymax, above = int64_t{dot->ymin} - o->ymax;
            if ((below > 0 && below <= h) || (upsideDown && above > 0 && above <= h)) over = true;
        },
        stay);
    if (over) return true;
    bool onBase = (dot->ymin >= int64_t{row->baseLine} - h / 3 - 1 &&
                   dot->ymin <= int64_t{row->baseLine} + 1) ||
                  (upsideDown && dot->ymax <= int64_t{row->topLine} + h / 3 + 1 &&
                   dot->ymax >= int64_t{row->topLine} - 1);
    return onBase && !inside;
}

/* The window round a row whose specks make its density, in page coordinates: the row's box
 * widened by two thirds of its shorter side, within the page; and its square pixels less the
 * row's. */
struct DensityWindow {
    int32_t x0, y0, x1, y1;
    int64_t around;
    DensityWindow(const ScPage* page, const TextRow* row) {
        int64_t m =
            2 * std::min(int64_t{row->ymax} - row->ymin, int64_t{row->xmax} - row->xmin) / 3;
        int64_t px0 = row->turned ? row->ymin : row->xmin,
                px1 = row->turned ? row->ymax : row->xmax;
        int64_t py0 = row->turned ? row->xmin : row->ymin,
                py1 = row->turned ? row->xmax : row->ymax;
        int64_t wx0 = std::max<int64_t>(px0 - m, 0),
                wx1 = std::min<int64_t>(px1 + m, page->width - 1);
        int64_t wy0 = std::max<int64_t>(py0 - m, 0),
                wy1 = std::min<int64_t>(py1 + m, page->height - 1);
        x0 = int32_t(wx0), y0 = int32_t(wy0), x1 = int32_t(wx1), y1 = int32_t(wy1);
        around = (wy1 - wy0) * (wx1 - wx0) -
                 (int64_t{row->xmax} - row->xmin) * (int64_t{row->ymax} - row->ymin);
    }
    /* specks per cleanDensityArea square pixels round the row */
    int64_t density(int64_t specks) const {
        const int64_t d = around > 0 ? specks * cleanDensityArea / around : 0;
        return std::min<int64_t>(d, INT32_MAX - 1);
    }
};

/* Whether the row's speck density reaches the noisy one.  The count of its specks ends as soon
 * as there are enough, a small part of the window's on a noisy page, where the density is asked
 * for nothing more; a count made whole is kept as RowSpeckDensity keeps it. */
bool noisyRow(ScPage* page, TextRow* row) {
    if (row->speckDensity > 0) return uint32_t(row->speckDensity - 1) >= cleanNoisyDensity;
    const DensityWindow w(page, row);
    if (w.around <= 0) return RowSpeckDensity(page, row, nullptr, nullptr) >= cleanNoisyDensity;
    /* the density reaches the noisy one from this count on (around > 0) */
    struct Count {
        int64_t specks, enough;
        int32_t counted; /* of the list's objects */
    } count{0, (int64_t{cleanNoisyDensity} * w.around + cleanDensityArea - 1) / cleanDensityArea,
            0};
    /* counts the objects listed since; each one more is a speck at most, so the count cannot
     * reach enough before as many more as it lacks are listed */
    const auto lacking = [](const ObjectList* list, void* arg) {
        Count& c = *static_cast<Count*>(arg);
        for (; c.counted < list->count; c.counted++)
            c.specks += list->items[c.counted]->mass < cleanSpeckMass ? 1 : 0;
        return int32_t(std::clamp<int64_t>(c.enough - c.specks, 0, INT32_MAX));
    };
    ObjectList* list = TakeObjectList(page);
    if (!list) return false;
    const bool ok = QueryObjectGridUntil(&page->grid, w.x0, w.y0, w.x1, w.y1, 0, list, 1,
                                         SC_CLASS_NONE, lacking, &count) != 0;
    if (ok) lacking(list, &count); /* those listed after the last ask */
    ReleaseObjectList(list);
    if (!ok) return false;
    if (count.specks >= count.enough) return true;
    row->speckDensity = int32_t(w.density(count.specks) + 1);
    return false;
}

/* Deletes the speck-sized objects of a row that are not placed like punctuation.  One that goes
 * later whatever its place (doomed: a noisy row's mass limit takes it) keeps its look for a
 * stem until the look over a later speck meets it, which is seldom: whether it stays in the row
 * until then matters to nothing else, and the look reads only the picture, which the clean
 * leaves as it is. */
template <class Doomed>
void cleanRowSpecks(ScPage* page, TextRow* row, bool upsideDown, Doomed doomed) {
    RowByLeft byLeft(row);
    const auto stay = [&](const ScObject* dot) { return stemBeside(page, row, dot, upsideDown); };
    for (ScObject *o = row->objects, *next; o; o = next) {
        next = o->next;
        if (!speckSized(page, row, o) || placedByRow(row, byLeft, o, upsideDown, stay)) continue;
        if (doomed(o) && byLeft.defer(o)) continue;
        if (stay(o)) continue;
        if (o->cls != SC_CLASS_LINE_MARK) o->cls = SC_CLASS_DELETE;
        byLeft.remove(o);
        unlinkFromRow(row, o);
    }
}

} // namespace

uint32_t RowSpeckDensity(ScPage* page, TextRow* row, int32_t* count, int64_t* area) {
    if (count) *count = 0;
    if (area) *area = 0;
    if (!page || !row) return 0;
    if (row->speckDensity > 0) return uint32_t(row->speckDensity - 1);
    const DensityWindow w(page, row);
    ObjectList* list = TakeObjectList(page);
    if (!list) return 0;
    int32_t specks = 0;
    bool ok = QueryObjectGrid(&page->grid, w.x0, w.y0, w.x1, w.y1, 0, list, 1, SC_CLASS_NONE) != 0;
    for (int32_t k = 0; ok && k < list->count; k++)
        specks += list->items[k]->mass < cleanSpeckMass;
    ReleaseObjectList(list);
    if (!ok) return 0;
    const int64_t density = w.density(specks);
    if (count) *count = specks;
    if (area) *area = w.around;
    row->speckDensity = int32_t(density + 1);
    return uint32_t(density);
}

ScDotLimits scRegionDotLimits(const ScPage* page, TextRow* rows, int32_t rowCount) {
    const bool upsideDown = tidyState.params.isUpsidedown == 1;
    const int32_t M = largeTextMass(page->dpi);
    int64_t regionSum = 0, regionCount = 0, dotSum = 0, largestDot = -1;
    int32_t dots = 0;
    eachRow(rows, rowCount, [&](TextRow* row) {
        int32_t h = row->charHeight;
        int64_t bandLo, bandHi;
        if (!upsideDown) {
            bandLo = int64_t{row->baseLine} - h / 3 - 1;
            bandHi = (int64_t{row->baseLine} + 2 * int64_t{row->ymax}) / 3;
        } else {
            bandLo = (int64_t{row->topLine} + 2 * int64_t{row->ymin}) / 3;
            bandHi = int64_t{row->topLine} + h / 3 - 1;
        }
        int64_t sum = 0, n = 0;
        for (const ScObject* o = row->objects; o; o = o->next) {
            int32_t t = heightOf(o), w = widthOf(o);
            if (t < h / 2) continue;
            sum += w > t ? int64_t{o->mass} * t / w : o->mass;
            n++;
        }
        regionSum += sum;
        regionCount += n;
        int64_t mean = n ? sum / n : 0;
        int64_t least = int64_t(double(mean) * 0.04 + 0.5);
        int32_t dotHeight = int32_t(h * 0.3 + 0.5);
        /* a row's objects come as specks and glyphs in no order: the tests are joined without
         * a branch */
        const int64_t heaviest = mean > M ? mean / 9 : INT64_MAX;
        for (const ScObject* o = row->objects; o; o = o->next) {
            const int64_t mass = o->mass;
            const bool dot = (mass >= least) & (mass > cleanMinDotMass) & (mass <= heaviest) &
                             (heightOf(o) <= dotHeight) & (o->ymin >= bandLo) & (o->ymin <= bandHi);
            dots += dot;
            dotSum += dot ? mass : 0;
            largestDot = std::max<int64_t>(largestDot, dot ? mass : -1);
        }
    });
    ScDotLimits l{};
    int64_t mean = regionCount ? regionSum / regionCount : 0;
    l.meanCharMass = int32_t(std::min<int64_t>(mean, INT32_MAX));
    l.dots = dots;
    l.dotMass1 = int32_t(double(l.meanCharMass) * 0.04);
    int64_t dotMass = l.dotMass1;
    if (dots >= 2 && tidyState.params.isEnglish != 0) {
        int64_t dotMass2 = ((dotSum - largestDot) / (dots - 1)) / 2;
        dotMass = (l.dotMass1 + dotMass2) / 2;
    }
    l.dotMass = int32_t(std::min<int64_t>(dotMass, dotMassCap(page->dpi)));
    l.limit = std::min(l.meanCharMass / 5, l.dotMass);
    return l;
}

bool scPageIsSpeckled(const ScPage* page) {
    if (!page || page->dpi <= 0) return false;
    /* square inches of the page */
    const double inches = double(page->width) * page->height / (double(page->dpi) * page->dpi);
    const double enough = cleanSpeckledPerInch2 * inches;
    /* the count only grows: a speckled page is known a stretch of objects after it reaches
     * enough, a small part of its specks, where the walk read every object of the page */
    constexpr int32_t stretch = 256;
    int64_t specks = 0;
    for (int32_t from = 0; from < page->objectCount; from += stretch) {
        if (double(specks) >= enough) return true;
        const int32_t to = std::min(page->objectCount, from + stretch);
        for (int32_t i = from; i < to; i++) {
            const ScObject* o = page->objectArray[i];
            specks += o->cls == SC_CLASS_NONE && o->mass < cleanSpeckMass;
        }
    }
    return double(specks) >= enough;
}

void scCleanRegionRows(ScPage* page, TextRow* rows, int32_t rowCount, bool speckled) {
    if (!page) return;
    const int32_t limit = scRegionDotLimits(page, rows, rowCount).limit;
    const bool upsideDown = tidyState.params.isUpsidedown == 1;
    eachRow(rows, rowCount, [&](TextRow* row) {
        /* known first: the grid the density reads holds none of the row's objects */
        const bool noisy = noisyRow(page, row);
        const int32_t quarter = row->charHeight / 4;
        /* an object a noisy row's mass limit takes */
        const auto light = [&](const ScObject* o) {
            return noisy && o->mpRatio < page->fillThreshold && o->mass < limit &&
                   heightOf(o) < quarter && widthOf(o) < quarter;
        };
        /* On a speckled scan the specks that fell inside a row went into it with the
         * characters; those placed unlike punctuation go however light the noise. */
        if (speckled) cleanRowSpecks(page, row, upsideDown, light);
        if (!noisy) return;
        for (ScObject *o = row->objects, *next; o; o = next) {
            next = o->next;
            if (!light(o)) continue;
            if (o->cls != SC_CLASS_LINE_MARK) o->cls = SC_CLASS_DELETE;
            unlinkFromRow(row, o);
        }
    });
}

void clean_rows(ScPage* page) {
    if (!page) return;
    tidyState.params.isEnglish = -1;
    set_isEnglish(page);
    const bool speckled = scPageIsSpeckled(page);
    for (ScRegion* region = page->regions; region; region = region->next)
        scCleanRegionRows(page, region->rows, region->rowCount, speckled);
}
