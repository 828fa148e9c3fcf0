/*
 * ocrconvert.cpp - the recognition driver, the recognition and verification of characters,
 * their frames, and the loading of the split's references.
 *
 *   ocrConvertText, ocrTouchInit, ocrSetPreviewPictures
 *
 * The driver runs the stages in turn over two parallel lists, characters and results: cut,
 * split, recognise (asking the user about doubtful characters), frame, and then, per search
 * orientation, the word stage and the text callback.  Whatever a stage leaves when it fails or
 * the user cancels is released here, in one place.
 */
#include "ocrpriv.h"

#include "heap/privheap.h"
#include "icrpriv.h"
#include "rast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IcrPattern* ocrProbeOf(const OcrCharacter* c) {
    IcrPattern* probe = nullptr;
    int32_t box[4], cx, cy;
    if (icrMakePattern(c, &probe, '?', 0, 0, &box[0], &box[1], &box[2], &box[3], &cx, &cy, 5, 0,
                       INT32_MAX) != 1)
        return nullptr;
    return probe;
}

namespace {

/* The options of the recognition stage. */
struct OcrRecogOptions {
    int32_t recogthresh;
    int32_t minCharSize, maxCharSize;
    char** ambiguous;
    int32_t numAmbiguous;
    TextVerifyFunc verify;
    int32_t wordflag;
    uint8_t* shown; /* per character in list order: 1 when the user saw it */
};

enum OcrStageResult { OCR_STAGE_FAILED = 0, OCR_STAGE_DONE = 1, OCR_STAGE_CANCELLED = 2 };

/* The text height of a result by its orientation: the box height upright or upside down, the
 * box width on its side, the size otherwise; at least 1. */
int32_t ocrHeightFor(int32_t orientation, int32_t size, int32_t x0, int32_t x1, int32_t y0,
                     int32_t y1) {
    int64_t h;
    if (orientation == 0 || orientation == 180)
        h = int64_t(y1) - y0;
    else if (orientation == 90 || orientation == 270)
        h = int64_t(x1) - x0;
    else
        h = size;
    return h < 1 ? 1 : h > INT32_MAX ? INT32_MAX : int32_t(h);
}

/* The whole part of a value the user gave back; a value that is not a finite 32-bit number
 * keeps the old one. */
int32_t ocrWholeOr(double v, int32_t old) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return old;
    return int32_t(v);
}

/* 1 when the label equals one of the ambiguous labels (on 8 bytes; the list ends at its first
 * empty entry). */
bool ocrIsAmbiguous(const int32_t* label, char** ambiguous, int32_t count) {
    for (int32_t i = 0; ambiguous && i < count; i++) {
        const char* a = ambiguous[i];
        if (!a || !a[0]) return false;
        bool same = true;
        for (int k = 0; k < OCR_LABEL_SLOTS && same; k++) {
            char l = char(label[k] & 0xff);
            same = l == a[k];
            if (!a[k]) break;
        }
        if (same) return true;
    }
    return false;
}

/* 1 when some open pattern set is marked for training. */
bool ocrTrainingSet(void) {
    for (const IcrPatternSet* s = icrPatternSets; s; s = s->next)
        if (s->train) return true;
    return false;
}

/* Shows one character to the user and takes the answer back into its result.  *train gets
 * the user's wish to learn it.  OcrStageResult. */
int ocrVerifyCharacter(const OcrCharacter* c, OcrResult* r, int32_t centreX, int32_t centreY,
                       int32_t box[4], TextVerifyFunc verify, int* train) {
    OcrPreview& pv = ocrState.preview;
    const OcrPoint* points = ocrCharacterPoints(c);
    if (!points) return OCR_STAGE_FAILED;
    pv.points = static_cast<OcrPoint*>(memAlloc(size_t(c->numPoints) * sizeof(OcrPoint)));
    if (!pv.points) return ocrFail(OCR_ERR_MEMORY);
    std::memcpy(pv.points, points, size_t(c->numPoints) * sizeof(OcrPoint));
    pv.numPoints = c->numPoints;
    pv.centreX = centreX;
    pv.centreY = centreY;
    pv.size = r->size;

    /* The callee may fill all 8 bytes; the ninth keeps the copy a string for us. */
    char label[OCR_LABEL_SLOTS + 1] = {};
    for (int k = 0; k < OCR_LABEL_SLOTS; k++)
        label[k] = char(r->label[k] & 0xff);
    const double shownSize = r->height, shownOrient = r->orientation;
    double size = shownSize, orient = shownOrient;
    int kind = ocrState.icrflag && ocrTrainingSet() ? 1 : 3;
    *train = 0;
    int v = verify(kind, label, OCR_LABEL_SLOTS, &size, &orient, r->confidence, ocrPreviewPicture,
                   ocrPreviewPoints, train);
    memFree(pv.points);
    pv.points = nullptr;
    pv.numPoints = 0;
    if (v == 0) return OCR_STAGE_CANCELLED;
    if (v < 0) {
        *train = 0;
        std::memset(label, 0, sizeof label);
        size = 0;
    }
    for (int k = 0; k < OCR_LABEL_SLOTS; k++)
        r->label[k] = uint8_t(label[k]);
    const bool sizeChanged = size != shownSize;
    if (orient == shownOrient) {
        if (sizeChanged) r->size = r->height = ocrWholeOr(size, r->height);
        return OCR_STAGE_DONE;
    }
    r->orientation = ocrWholeOr(orient, r->orientation);
    if (sizeChanged)
        r->size = r->height = ocrWholeOr(size, r->height);
    else
        r->height = ocrHeightFor(r->orientation, r->size, box[0], box[1], box[2], box[3]);
    return OCR_STAGE_DONE;
}

/* Recognises one character into r.  OcrStageResult. */
int ocrRecogniseOne(const OcrCharacter* c, OcrResult* r, const OcrRecogOptions* o, uint8_t* shown) {
    IcrPattern* probe = nullptr;
    int32_t box[4], cx, cy;
    int made = icrMakePattern(c, &probe, '?', 0, 0, &box[0], &box[1], &box[2], &box[3], &cx, &cy, 5,
                              o->minCharSize, o->maxCharSize);
    if (made == -1) return OCR_STAGE_DONE;
    if (made != 1) return ocrFail(OCR_ERR_RECOGNITION);
    int32_t score = 0;
    IcrPattern* best = nullptr;
    if (!icrMatchPattern(icrPatternSets, probe, r->label, &r->confidence, &r->orientation, &r->size,
                         &score, &best, icrOrientationMaps)) {
        icrFreePattern(probe);
        return ocrFail(OCR_ERR_RECOGNITION);
    }
    r->height = ocrHeightFor(r->orientation, r->size, box[0], box[1], box[2], box[3]);
    int train = 0;
    if (!o->verify || o->wordflag) {
        if (r->label[0] == 0) r->label[0] = '?';
    } else if (r->confidence <= o->recogthresh ||
               ocrIsAmbiguous(r->label, o->ambiguous, o->numAmbiguous)) {
        *shown = 1;
        int v = ocrVerifyCharacter(c, r, cx, cy, box, o->verify, &train);
        if (v != OCR_STAGE_DONE) {
            icrFreePattern(probe);
            return v;
        }
    }
    if (train && ocrState.icrflag) {
        icrAddTrainedPattern(icrPatternSets, probe, 0, r->label, r->size, r->orientation);
        return OCR_STAGE_DONE;
    }
    if (!icrFreePattern(probe)) return ocrFail(OCR_ERR_FREE);
    return OCR_STAGE_DONE;
}

/* Appends a result for every character, in list order.  OcrStageResult. */
int ocrRecognise(const OcrCharacter* chars, OcrResult** results, const OcrRecogOptions* o) {
    OcrResult** tail = results;
    int32_t i = 0;
    for (const OcrCharacter* c = chars; c; c = c->next, i++) {
        auto* r = static_cast<OcrResult*>(memCalloc(sizeof(OcrResult)));
        if (!r) return ocrFail(OCR_ERR_MEMORY);
        *tail = r;
        tail = &r->next;
        int v = ocrRecogniseOne(c, r, o, &o->shown[i]);
        if (v != OCR_STAGE_DONE) return v;
    }
    return OCR_STAGE_DONE;
}

/* One character of the orientation agreement: its box, and where its result is. */
struct OcrNeighbour {
    int32_t x0, x1, y0, y1;
    OcrResult* r;
    const OcrCharacter* c;
    int32_t orientation; /* before this pass */
};

/* Whether the boxes of a and b lie within the larger of the two sizes of each other. */
bool ocrNear(const OcrNeighbour& a, const OcrNeighbour& b) {
    const double reach = std::fmax(a.r->size, b.r->size);
    const double dx = std::fmax(b.x0 - a.x1, a.x0 - b.x1), dy = std::fmax(b.y0 - a.y1, a.y0 - b.y1);
    return std::fmax(dx, dy) <= reach;
}

/* The characters of the agreement by where they stand, so that a character's neighbours are
 * found among those of a few cells and not among all (an A0 sheet has thousands).  A cell is
 * as wide as nine in ten characters are large; a character is filed under every cell its box
 * touches, and one whose size outgrows the cell (when built, or when read again) is also
 * kept in the list of large ones that every search looks through.  Searches answer their
 * characters in list order, so the votes fall as they would over the whole list. */
struct OcrGrid {
    const OcrNeighbour* all;
    int32_t n;
    int64_t cell, x0, y0, cols, rows;
    int32_t* start; /* per cell, the first of its entries in items; cols * rows + 1 */
    int32_t* items; /* character numbers */
    int32_t* large; /* characters larger than a cell */
    int32_t nLarge;
    uint8_t* isLarge;
    int32_t* stamp; /* per character, the search that last took it */
    int32_t search;
    int32_t* found; /* the answer of the last search */
};

void ocrFreeGrid(OcrGrid* g) {
    memFree(g->start);
    memFree(g->items);
    memFree(g->large);
    memFree(g->isLarge);
    memFree(g->stamp);
    memFree(g->found);
    *g = OcrGrid{};
}

/* The cells a range of coordinates touches, clamped to the grid. */
void ocrCellRange(const OcrGrid& g, int64_t lo, int64_t hi, int64_t origin, int64_t count,
                  int64_t* first, int64_t* last) {
    *first = std::max<int64_t>(0, (lo - origin) / g.cell);
    *last = std::min<int64_t>(count - 1, (hi - origin) / g.cell);
}

/* Files every character.  False when memory runs out (the agreement is then left out). */
bool ocrBuildGrid(OcrGrid* g, const OcrNeighbour* all, int32_t n) {
    *g = OcrGrid{};
    g->all = all;
    g->n = n;
    if (n == 0) return true;
    int32_t* sizes = static_cast<int32_t*>(memAlloc(sizeof(int32_t) * size_t(n)));
    if (!sizes) return false;
    int64_t xmin = all[0].x0, xmax = all[0].x1, ymin = all[0].y0, ymax = all[0].y1;
    for (int32_t i = 0; i < n; i++) {
        sizes[i] = std::max(1, all[i].r->size);
        xmin = std::min<int64_t>(xmin, all[i].x0), xmax = std::max<int64_t>(xmax, all[i].x1);
        ymin = std::min<int64_t>(ymin, all[i].y0), ymax = std::max<int64_t>(ymax, all[i].y1);
    }
    std::nth_element(sizes, sizes + n * 9 / 10, sizes + n);
    g->cell = sizes[n * 9 / 10];
    memFree(sizes);
    /* no more cells than four a character, however far apart they stand */
    while (((xmax - xmin) / g->cell + 1) * ((ymax - ymin) / g->cell + 1) > 4 * int64_t(n) + 64)
        g->cell *= 2;
    g->x0 = xmin, g->y0 = ymin;
    g->cols = (xmax - xmin) / g->cell + 1, g->rows = (ymax - ymin) / g->cell + 1;
    const int64_t cells = g->cols * g->rows;
    g->start = static_cast<int32_t*>(memCalloc(sizeof(int32_t) * size_t(cells + 1)));
    g->large = static_cast<int32_t*>(memAlloc(sizeof(int32_t) * size_t(n)));
    g->isLarge = static_cast<uint8_t*>(memCalloc(size_t(n)));
    g->stamp = static_cast<int32_t*>(memCalloc(sizeof(int32_t) * size_t(n)));
    g->found = static_cast<int32_t*>(memAlloc(sizeof(int32_t) * size_t(n)));
    if (!g->start || !g->large || !g->isLarge || !g->stamp || !g->found) return false;
    /* two rounds: count the entries of each cell, then place them */
    for (int round = 0; round < 2; round++) {
        for (int32_t i = 0; i < n; i++) {
            int64_t c0, c1, r0, r1;
            ocrCellRange(*g, all[i].x0, all[i].x1, g->x0, g->cols, &c0, &c1);
            ocrCellRange(*g, all[i].y0, all[i].y1, g->y0, g->rows, &r0, &r1);
            for (int64_t r = r0; r <= r1; r++)
                for (int64_t c = c0; c <= c1; c++) {
                    if (round == 0)
                        g->start[r * g->cols + c + 1]++;
                    else
                        g->items[g->start[r * g->cols + c]++] = i;
                }
        }
        if (round == 0) {
            for (int64_t k = 0; k < cells; k++)
                g->start[k + 1] += g->start[k];
            g->items = static_cast<int32_t*>(memAlloc(sizeof(int32_t) * size_t(g->start[cells])));
            if (!g->items) return false;
        } else {
            /* the placing moved each start to the next cell's: move them back */
            for (int64_t k = cells; k > 0; k--)
                g->start[k] = g->start[k - 1];
            g->start[0] = 0;
        }
    }
    /* a character without points has an empty box, under no cell */
    for (int32_t i = 0; i < n; i++)
        if (all[i].r->size > g->cell || all[i].x1 < all[i].x0 || all[i].y1 < all[i].y0)
            g->isLarge[i] = 1, g->large[g->nLarge++] = i;
    return true;
}

/* A character whose size was read again: a size beyond the cell joins the large ones. */
void ocrGridResized(OcrGrid* g, int32_t i) {
    if (!g->isLarge[i] && g->all[i].r->size > g->cell) g->isLarge[i] = 1, g->large[g->nLarge++] = i;
}

/* The characters that may lie near character i, in list order (i among them); their number.
 * Every character within the reach of ocrNear is among them. */
int32_t ocrGridSearch(OcrGrid* g, int32_t i) {
    const OcrNeighbour& a = g->all[i];
    const int64_t reach = std::max<int64_t>(a.r->size, g->cell);
    int64_t c0, c1, r0, r1;
    ocrCellRange(*g, int64_t(a.x0) - reach, int64_t(a.x1) + reach, g->x0, g->cols, &c0, &c1);
    ocrCellRange(*g, int64_t(a.y0) - reach, int64_t(a.y1) + reach, g->y0, g->rows, &r0, &r1);
    const int32_t search = ++g->search;
    int32_t m = 0;
    if (a.x1 < a.x0 || a.y1 < a.y0) { /* an empty box is measured against every character */
        for (int32_t k = 0; k < g->n; k++)
            g->found[m++] = k;
        return m;
    }
    auto take = [&](int32_t k) {
        if (g->stamp[k] != search) g->stamp[k] = search, g->found[m++] = k;
    };
    for (int64_t r = r0; r <= r1; r++)
        for (int64_t c = c0; c <= c1; c++)
            for (int32_t e = g->start[r * g->cols + c]; e < g->start[r * g->cols + c + 1]; e++)
                take(g->items[e]);
    for (int32_t k = 0; k < g->nLarge; k++)
        take(g->large[k]);
    std::sort(g->found, g->found + m);
    return m;
}

/* Whether neighbour j of i is settled: some other neighbour of j was read at j's orientation. */
bool ocrSettled(OcrGrid* g, int32_t j, int32_t i) {
    const OcrNeighbour* all = g->all;
    const int32_t m = ocrGridSearch(g, j);
    for (int32_t e = 0; e < m; e++) {
        const int32_t k = g->found[e];
        if (k != i && k != j && all[k].r->label[0] && all[k].orientation == all[j].orientation &&
            ocrNear(all[j], all[k]))
            return true;
    }
    return false;
}

/* The orientation the neighbours of character i were read at, each counting 1, or 2 when it
 * is settled in a line of its own orientation: the one with at least 2 and more than any other
 * orientation, its own included; else its own. */
int32_t ocrNeighbourOrientation(OcrGrid* g, int32_t i, int32_t* near) {
    const OcrNeighbour* all = g->all;
    const OcrNeighbour& a = all[i];
    /* the neighbours first: the searches of ocrSettled reuse the answer buffer */
    int32_t count = 0;
    const int32_t m = ocrGridSearch(g, i);
    for (int32_t e = 0; e < m; e++) {
        const int32_t j = g->found[e];
        if (j != i && all[j].r->label[0] && ocrNear(a, all[j])) near[count++] = j;
    }
    int32_t angles[8], votes[8], kinds = 0;
    for (int32_t e = 0; e < count; e++) {
        const int32_t j = near[e];
        const OcrNeighbour& b = all[j];
        int32_t k = 0;
        while (k < kinds && angles[k] != b.orientation)
            k++;
        if (k == kinds) {
            if (kinds == 8) continue;
            angles[kinds] = b.orientation, votes[kinds++] = 0;
        }
        votes[k] += ocrSettled(g, j, i) ? 2 : 1;
    }
    int32_t best = -1, own = 0, second = 0;
    for (int32_t k = 0; k < kinds; k++) {
        if (angles[k] == a.orientation) own = votes[k];
        if (best < 0 || votes[k] > votes[best]) {
            if (best >= 0) second = votes[best];
            best = k;
        } else if (votes[k] > second) {
            second = votes[k];
        }
    }
    if (best < 0 || votes[best] < 2 || votes[best] == second || votes[best] <= own)
        return a.orientation;
    return angles[best];
}

} // namespace

/* Neighbours agree on their orientation: a glyph that reads the same or as another label
 * after a turn (a dot, o, 0, S, H, 6 and 9, n and u) matches at whichever orientation its
 * pattern list meets first, and would then drop out of the turned text it belongs to.  Such a
 * character, not shown to the user, is read again at the orientation most of its neighbours
 * have; two passes let the agreement reach along a line.  Only with several search
 * orientations. */
void ocrAgreeOrientations(OcrCharacter* chars, OcrResult* results, const uint8_t* shown) {
    if (!icrOrientationMaps || !icrOrientationMaps->next) return;
    int32_t n = 0;
    for (const OcrCharacter* c = chars; c; c = c->next)
        n++;
    auto* all = static_cast<OcrNeighbour*>(memAlloc(sizeof(OcrNeighbour) * size_t(n)));
    auto* near = static_cast<int32_t*>(memAlloc(sizeof(int32_t) * size_t(n)));
    int32_t m = 0;
    for (; all && chars && results; chars = chars->next, results = results->next, m++) {
        OcrNeighbour& a = all[m];
        icrCharBounds(chars, &a.x0, &a.x1, &a.y0, &a.y1);
        a.r = results;
        a.c = chars;
    }
    OcrGrid grid = {};
    /* out of memory: the readings stay as matched */
    if (!all || !near || !ocrBuildGrid(&grid, all, m)) {
        ocrFreeGrid(&grid);
        memFree(near);
        memFree(all);
        return;
    }
    for (int pass = 0; pass < 2; pass++) {
        for (int32_t i = 0; i < m; i++)
            all[i].orientation = all[i].r->orientation;
        for (int32_t i = 0; i < m; i++) {
            OcrNeighbour& a = all[i];
            if (shown[i] || !a.r->label[0]) continue;
            const int32_t o = ocrNeighbourOrientation(&grid, i, near);
            if (o == a.orientation) continue;
            IcrPattern* probe = nullptr;
            int32_t box[4], cx, cy, label[ICR_ID_BYTES], size;
            if (icrMakePattern(a.c, &probe, '?', 0, 0, &box[0], &box[1], &box[2], &box[3], &cx, &cy,
                               5, 0, INT32_MAX) != 1)
                continue;
            if (icrMatchAmong(icrPatternSets, probe, nullptr, o, icrOrientationMaps, label,
                              &size)) {
                for (int k = 0; k < OCR_LABEL_SLOTS; k++)
                    a.r->label[k] = label[k];
                a.r->orientation = o;
                a.r->size = size;
                a.r->height = ocrHeightFor(o, size, box[0], box[1], box[2], box[3]);
                ocrGridResized(&grid, i);
            }
            icrFreePattern(probe);
        }
    }
    ocrFreeGrid(&grid);
    memFree(near);
    memFree(all);
}

namespace {

/* The box of every character in its own orientation and its insertion point (the box's
 * bottom-left corner turned back into the picture). */
void ocrFrames(OcrCharacter* chars, OcrResult* results) {
    for (; chars && results; chars = chars->next, results = results->next) {
        int32_t x0, x1, y0, y1;
        icrCharBounds(chars, &x0, &x1, &y0, &y1);
        chars->centreX = int32_t((int64_t(x0) + x1) / 2);
        chars->centreY = int32_t((int64_t(y0) + y1) / 2);
        const double cx = chars->centreX, cy = chars->centreY;
        OcrResult* r = results;
        r->xmin = x0;
        r->xmax = x1;
        r->ymin = y0;
        r->ymax = y1;
        if (r->orientation == 0) {
            r->insertX = x0;
            r->insertY = y1;
            continue;
        }
        bool first = true;
        ocrEachPixel(chars, [&](double px, double py) {
            double x, y;
            ocrRotatePoint(px, py, cx, cy, -r->orientation, &x, &y);
            if (first || x < r->xmin) r->xmin = x;
            if (first || x > r->xmax) r->xmax = x;
            if (first || y < r->ymin) r->ymin = y;
            if (first || y > r->ymax) r->ymax = y;
            first = false;
        });
        ocrRotatePoint(r->xmin, r->ymax, cx, cy, r->orientation, &r->insertX, &r->insertY);
    }
}

/* The word stage and the text callback for every search orientation.  1 when all were
 * reported; 0 after a failure or for a null callback, and without any orientation, when
 * nothing could be reported and the caller must not take its selection for converted. */
int ocrReportOrientations(OcrCharacter** chars, OcrResult** results,
                          const IcrOrientationMap* angles, callbackTextString callback,
                          const OcrWordOptions* wo) {
    if (!angles) return 0;
    int first = 1;
    for (const IcrOrientationMap* m = angles; m; m = m->next) {
        OcrWordOutput out = {};
        if (!ocrWordStage(chars, results, m->angle, wo, &out)) return 0;
        if (!callback) {
            ocrFreeWordOutput(&out);
            return 0;
        }
        callback(out.count, out.strings, out.heights, out.positions, m->angle, first);
        ocrFreeWordOutput(&out);
        first = 0;
    }
    return 1;
}

} // namespace

namespace {

/* Pixel (x, y) of the picture, 0 outside it. */
int ocrInkAt(const TPicture* p, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= int64_t(p->columns) || y >= int64_t(p->rows)) return 0;
    const TileSlot slot = p->rowTable[y >> 5][x >> 5];
    if (SlotIsWhite(slot)) return 0;
    if (SlotIsBlack(slot)) return 1;
    const uint32_t word = SlotTile(slot)->words[y & 31];
    const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
    return (bytes[(x & 31) >> 3] >> (7 - (x & 7))) & 1;
}

} // namespace

int32_t ocrReturnCutGlyphs(TPicture* selection, TPicture* rest) {
    if (!selection || !rest || selection->rows != rest->rows || selection->columns != rest->columns)
        return 0;
    TPicture* copy = CopyTPicture(selection);
    if (!copy) return -1;
    OcrCharacter* chars = nullptr;
    const RastGC gc = {1, 0, 1};
    const int ok = ocrExtractCharacters(copy, &gc, &chars);
    FreeTPicture(copy);
    if (!ok) {
        ocrFreeCharacters(chars);
        return -1;
    }
    int32_t moved = 0;
    for (const OcrCharacter* c = chars; c; c = c->next) {
        bool cut = false;
        ocrEachPixel(c, [&](double px, double py) {
            const int64_t x = int64_t(px), y = int64_t(py);
            for (int64_t dy = -1; dy <= 1 && !cut; dy++)
                for (int64_t dx = -1; dx <= 1 && !cut; dx++)
                    cut = ocrInkAt(rest, x + dx, y + dy);
        });
        if (!cut) continue;
        ocrEachPixel(c, [&](double x, double y) {
            SetPixelTPicture(rest, x, y, 1);
            SetPixelTPicture(selection, x, y, 0);
        });
        moved++;
    }
    ocrFreeCharacters(chars);
    return moved;
}

int ocrConvertText(TPicture* picture, int32_t char_alignment, double spacesize,
                   callbackTextString callback, const IcrOrientationMap* angles,
                   int32_t recogthresh, int32_t icrflag, int32_t maxSpaces, int32_t minCharSize,
                   int32_t maxCharSize, char** ambiguous, int32_t numAmbiguous,
                   TextVerifyFunc ptrVerifyFunction, int32_t wordflag, int32_t wordlowsim,
                   int32_t wordhighsim, WordVerifyFunc ptrWordVerifyFunction, int32_t touchflag) {
    ocrState.icrflag = icrflag;
    icrForgetAnswers();
    RastGC gc = {};
    rastSetGCColor(&gc, 1);
    OcrCharacter* chars = nullptr;
    OcrResult* results = nullptr;
    int done = 0;
    // The join measures cells along the rows: upright ones for an upright search, else rows
    // along or down the picture as the text lies, whose up is not known.
    const bool upright = angles && angles->angle == 0 && !angles->next;
    if (!ocrExtractCharacters(picture, &gc, &chars) || !chars ||
        !ocrJoinBroken(&chars, maxCharSize, upright) ||
        (upright && !ocrJoinSideBySide(&chars, minCharSize, maxCharSize))) {
        ocrFreeCharacters(chars);
        return 0;
    }
    const OcrWordOptions wo = {char_alignment < 0 ? 0 : char_alignment,
                               spacesize > 0 ? spacesize : 1.0,
                               maxSpaces,
                               wordflag,
                               wordlowsim,
                               wordhighsim,
                               ptrWordVerifyFunction,
                               upright};
    uint8_t* shown = nullptr;
    if (!touchflag || !ocrState.touchLoaded || ocrSplitTouching(&chars, minCharSize, maxCharSize)) {
        int32_t count = 0;
        for (const OcrCharacter* c = chars; c; c = c->next)
            count++;
        shown = static_cast<uint8_t*>(memCalloc(size_t(count)));
        const OcrRecogOptions ro = {recogthresh,  minCharSize,       maxCharSize, ambiguous,
                                    numAmbiguous, ptrVerifyFunction, wordflag,    shown};
        if (!shown) {
            ocrFail(OCR_ERR_MEMORY);
        } else if (ocrRecognise(chars, &results, &ro) == OCR_STAGE_DONE) {
            ocrAgreeOrientations(chars, results, shown);
            ocrFrames(chars, results);
            done = ocrReportOrientations(&chars, &results, angles, callback, &wo);
        }
    }
    memFree(shown);
    ocrFreeCharacters(chars);
    ocrFreeResults(results);
    return done;
}

int ocrTouchInit(const char* cfgFileName, const char* refFileName) {
    if (!refFileName || !refFileName[0]) {
        refFreePatterns();
        memFree(ocrState.image);
        ocrState.image = nullptr;
        ocrState.touchLoaded = 0;
        return 1;
    }
    refReadParams(cfgFileName);
    int r = refReadPatterns(refFileName);
    if (r == REF_READ_OK) ocrState.touchLoaded = 1;
    return r;
}

void ocrSetPreviewPictures(TPicture* current, TPicture* selection) {
    ocrState.previewCurrent = current;
    ocrState.previewSelection = selection;
}
