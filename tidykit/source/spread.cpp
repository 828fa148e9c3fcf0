/*
 * spread.cpp - two-page spread analysis: content box, crease candidates, tile strips and their
 * junctions.
 *
 *   FindSpread, ContentBox, FreeSpreadPictures, spreadFindStrips.
 *
 * The content box spans the page's objects of some size.  Long objects that come near it are
 * lifted out of the page into a picture of their own; their long straight parts are found as
 * strips of 32-pixel tiles, on the tile table alone (an empty tile is a white slot), once on the
 * transposed picture for the vertical strips and once on the picture for the horizontal ones.
 * Every crossing of a horizontal and a vertical strip is a junction, coded by where each strip
 * meets the other.  Every record comes zero-filled from rastHeap and goes with it.
 */
#include <algorithm>

#include "spreadpriv.h"
#include "tpxform.h"

namespace {

constexpr int32_t spreadMinSide = 3;              /* position classes divide the page in thirds */
constexpr int32_t spreadMinDpi = 10;              /* the sample step is a tenth of an inch */
constexpr double spreadThresholdFactor = 1 / 2.5; /* mode 1; any other mode 0.5 */
constexpr double spreadOtherFactor = 0.5;
constexpr int32_t spreadTile = 32;
constexpr int32_t spreadJunctionReach = 32; /* strip ends this close meet at the end */

/* The spread record with its run buffer and its two polygons holding the page rectangle; null
 * when any part cannot be had (the parts made stay in rastHeap). */
SpreadInfo* spreadNewInfo(const ScPage* page) {
    SpreadInfo* spread = spreadNew<SpreadInfo>();
    if (!spread) return nullptr;
    spread->runs = alloc_sline(std::max(page->width, page->height) + 3);
    spread->polygons = spreadNew<GeoPolyline>(2);
    if (!spread->runs || !spread->polygons) return nullptr;
    const double x1 = page->width - 1, y1 = page->height - 1;
    for (int i = 0; i < 2; i++) {
        GeoPoint* v = spreadNew<GeoPoint>(4);
        if (!v) return nullptr;
        v[0] = {0, 0}, v[1] = {x1, 0}, v[2] = {x1, y1}, v[3] = {0, y1};
        spread->polygons[i].vertcnt = 4;
        spread->polygons[i].vertlst = v;
    }
    return spread;
}

bool spreadIsSolidBlob(const ScObject* o, int32_t b, int32_t b2) {
    int64_t w = o->width, h = o->height;
    bool big = (w >= b && h >= b2) || (w >= b2 && h >= b);
    return big && o->mass > h * w / 2 && std::max(w, h) < 4 * std::min(w, h);
}

bool spreadNearBox(const ScObject* o, const ScPage* page) {
    const double reach = page->dpi / 2;
    return !(o->xmin - page->contentXmin > reach && o->ymin - page->contentYmin > reach &&
             page->contentXmax - o->xmax > reach && page->contentYmax - o->ymax > reach);
}

bool spreadIsCandidate(const ScObject* o, const ScPage* page) {
    const int32_t b = page->threeQuarterInch, b2 = b / 2;
    bool longEnough = o->height >= page->creaseThreshold[1] || o->width >= page->creaseThreshold[0];
    return longEnough && !spreadIsSolidBlob(o, b, b2) && spreadNearBox(o, page);
}

/* A new candidate with its empty page-sized picture at the head of the spread's list (the
 * record is made first when there is none); null, with nothing listed, when memory runs out. */
CreaseCandidate* spreadNewCandidate(ScPage* page, ScObject* object) {
    if (!page->spread) page->spread = spreadNewInfo(page);
    if (!page->spread) return nullptr;
    CreaseCandidate* c = spreadNew<CreaseCandidate>();
    if (!c) return nullptr;
    c->picture = AllocRegisterTPicture(page->picture);
    if (!c->picture) return nullptr;
    c->object = object;
    c->sampleStep = page->dpi / 10;
    c->sampleCapacity = std::max(page->width, page->height) / c->sampleStep;
    c->next = page->spread->candidates;
    page->spread->candidates = c;
    return c;
}

/* One open strip of the tile scan: tile columns c .. d-1, tile rows e .. l. */
struct TileStrip {
    int32_t c, d, e, l;
};

/* The strip in page coordinates at the head of the candidate's list, with its samples. */
bool spreadEmit(CreaseCandidate* cand, const TileStrip& s, bool transposed, int32_t columns,
                int32_t rows) {
    CreaseStrip* strip = spreadNew<CreaseStrip>();
    if (!strip) return false;
    strip->samples = spreadNew<StripSample>(uint64_t(std::max(cand->sampleCapacity, 1)));
    if (!strip->samples) return false;
    const int32_t t = spreadTile;
    if (transposed) {
        strip->x0 = t * s.e, strip->y0 = t * s.c;
        strip->x1 = std::min(t * s.l + t - 1, columns - 1);
        strip->y1 = std::min(t * s.d - 1, rows - 1);
    } else {
        strip->x0 = t * s.c, strip->y0 = t * s.e;
        strip->x1 = std::min(t * s.d - 1, columns - 1);
        strip->y1 = std::min(t * s.l + t - 1, rows - 1);
    }
    strip->next = cand->strips;
    cand->strips = strip;
    return true;
}

/* The strips of one picture's tile table (see the header comment of the file); returns the
 * number emitted, or -1 when memory runs out. */
int32_t spreadScanTiles(CreaseCandidate* cand, const TPicture* p, bool transposed, int32_t dpi,
                        int32_t columns, int32_t rows) {
    const int32_t t = int32_t(dpi * 1.5 * 0.03125);
    const int32_t k = int32_t(p->rowDPI) / spreadTile;
    const int32_t tc = int32_t(p->tileColumns);
    int32_t m = t, count = 0;
    bool open = false;
    TileStrip s{};
    for (int32_t row = 0; row < int32_t(p->tileRows); row++) {
        const TileSlot* slots = p->rowTable[row];
        bool extended = false;
        for (int32_t x = 0; x < tc;) {
            if (SlotIsWhite(slots[x])) {
                x++;
                continue;
            }
            int32_t start = x;
            while (x < tc && !SlotIsWhite(slots[x]))
                x++;
            int32_t len = x - start;
            if (len < m) continue;
            if (!open) {
                s = {start, x, row, row};
                open = extended = true;
                break;
            }
            bool overlaps = start <= s.d && x >= s.c;
            if (!overlaps && x != tc) continue;
            if (overlaps && len > 2 * (s.d - s.c)) {
                m = (s.d - s.c + len) / 2;
                if (s.l - s.e >= k) s.e = row;
            }
            s.l = row, s.c = std::min(s.c, start), s.d = std::max(s.d, x);
            extended = true;
        }
        if (open && !extended) {
            if (!spreadEmit(cand, s, transposed, columns, rows)) return -1;
            count++;
            m = t;
            open = false;
        }
    }
    if (open) {
        if (!spreadEmit(cand, s, transposed, columns, rows)) return -1;
        count++;
    }
    return count;
}

bool spreadIntersect(const CreaseStrip* a, const CreaseStrip* b) {
    return a->x0 <= b->x1 && b->x0 <= a->x1 && a->y0 <= b->y1 && b->y0 <= a->y1;
}

/* A junction for every crossing vertical and horizontal strip (vertical strips outer). */
bool spreadJunctions(CreaseCandidate* cand) {
    const int32_t h = cand->horizontalCount;
    int32_t vn = h;
    for (CreaseStrip* v = cand->firstVertical; v; v = v->next, vn++) {
        int32_t hn = 0;
        for (CreaseStrip* hs = cand->strips; hs && hn < h; hs = hs->next, hn++) {
            if (!spreadIntersect(hs, v)) continue;
            StripJunction* j = spreadNew<StripJunction>();
            if (!j) return false;
            j->horizontal = hn, j->vertical = vn;
            j->horizontalCode = std::abs(hs->x0 - v->x0) <= spreadJunctionReach ? JUNCTION_H_LEFT
                                : std::abs(hs->x1 - v->x1) <= spreadJunctionReach
                                    ? JUNCTION_H_RIGHT
                                    : JUNCTION_H_INSIDE;
            j->verticalCode = std::abs(hs->y0 - v->y0) <= spreadJunctionReach   ? JUNCTION_V_TOP
                              : std::abs(hs->y1 - v->y1) <= spreadJunctionReach ? JUNCTION_V_BOTTOM
                                                                                : JUNCTION_V_INSIDE;
            j->sumCode = uint8_t(j->horizontalCode + j->verticalCode);
            j->next = cand->junctions;
            cand->junctions = j;
            cand->junctionCount++;
        }
    }
    return true;
}

/* Lifts the object into the candidate's picture and makes the transposed picture; false when
 * either fails (the object is then still in the page, or wholly in the candidate's picture). */
bool spreadLift(ScPage* page, CreaseCandidate* cand) {
    if (!MoveObject(cand->picture, page->picture, cand->object)) return false;
    const GeoPoint origin{0, 0};
    cand->transposed = rastDiagonalMirrorImage(cand->picture, &origin, 1);
    return cand->transposed != nullptr;
}

} // namespace

int32_t spreadFindStrips(CreaseCandidate* cand, int32_t dpi) {
    if (!cand || !cand->picture || !cand->transposed || dpi <= 0) return 0;
    const int32_t columns = int32_t(cand->picture->columns), rows = int32_t(cand->picture->rows);
    int32_t v = spreadScanTiles(cand, cand->transposed, true, dpi, columns, rows);
    cand->firstVertical = cand->strips;
    if (v < 0) return 0;
    cand->verticalCount = v;
    int32_t h = spreadScanTiles(cand, cand->picture, false, dpi, columns, rows);
    if (h < 0) {
        /* keep the numbering sound: the strips of a half-done pass are dropped */
        cand->strips = cand->firstVertical;
        return 0;
    }
    cand->horizontalCount = h;
    cand->stripCount = h + v;
    return spreadJunctions(cand) ? 1 : 0;
}

int32_t ContentBox(const ScLevel* level, double xmin0, double ymin0, int32_t minWidth,
                   int32_t minHeight, double box[4]) {
    if (!level || !box) return 0;
    box[0] = xmin0, box[1] = ymin0, box[2] = 0, box[3] = 0;
    int32_t counted = 0;
    for (int32_t i = 0; i < level->count; i++) {
        const ScObject* o = level->array[i];
        if (o->height < minHeight && o->width < minWidth) continue;
        counted++;
        box[0] = std::min(box[0], double(o->xmin));
        box[1] = std::min(box[1], double(o->ymin));
        box[2] = std::max(box[2], double(o->xmax));
        box[3] = std::max(box[3], double(o->ymax));
    }
    return counted;
}

int32_t FindSpread(ScPage* page, int32_t mode) {
    if (tidyState.params.spreadDetection == 0) return 1;
    if (!page || !page->ladder) return 0;
    const int32_t dpi = page->dpi;
    if (page->width < spreadMinSide || page->height < spreadMinSide || dpi < spreadMinDpi) return 1;
    double box[4];
    const int32_t minSide = dpi / 64 + 1;
    if (ContentBox(page->ladder, page->width, page->height, minSide, minSide, box) == 0) return 0;
    if (box[0] >= box[2] || box[1] >= box[3] || dpi > box[2] - box[0] || dpi > box[3] - box[1])
        return 0;
    page->contentXmin = box[0], page->contentYmin = box[1];
    page->contentXmax = box[2], page->contentYmax = box[3];
    const double f = mode == 1 ? spreadThresholdFactor : spreadOtherFactor;
    page->creaseThreshold[0] = double(int64_t((box[2] - box[0]) * f));
    page->creaseThreshold[1] = double(int64_t((box[3] - box[1]) * f));
    const ScLevel* level = page->ladder;
    int32_t total = 0;
    for (int32_t i = 0; i < level->count; i++) {
        ScObject* o = level->array[i];
        if (!spreadIsCandidate(o, page)) continue;
        CreaseCandidate* cand = spreadNewCandidate(page, o);
        if (!cand) continue;
        o->cls = SC_CLASS_CREASE;
        if (!spreadLift(page, cand) || !spreadFindStrips(cand, dpi)) continue;
        total += spreadEvaluate(page, cand);
    }
    if (total > 0 && page->spread) spreadPages(page);
    return 1;
}

void FreeSpreadPictures(ScPage* page) {
    if (!page || !page->spread) return;
    for (CreaseCandidate* c = page->spread->candidates; c; c = c->next) {
        FreeTPicture(c->picture);
        FreeTPicture(c->transposed);
        c->picture = c->transposed = nullptr;
    }
}
