/*
 * despeckle.cpp - the cleaning driver, the page pipeline and the erase stage.
 *
 *   Despeckle, scPagePipeline, scEraseStage, scEraseObject, scTurnBack.
 *
 * The driver's steps run in order and any failure goes straight to its end, which frees what
 * the call made and turns the picture and the selection back when they were turned.  A spread
 * is cut into two page pictures that are deskewed and cleaned on their own; the picture the
 * caller gave is only replaced once both cleaned pages are assembled in a new one, so that a
 * failure at any step leaves it as it was before the cut.  The selection likewise receives the
 * moved pages (assembled aside beforehand) only when both pages were cleaned: a failure leaves
 * it holding the page the picture still is, so that nothing is shown removed that was not.
 */
#include <algorithm>
#include <array>
#include <cmath>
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

namespace {

constexpr const char* despeckleName = "Despeckle";
constexpr int32_t spreadMaxClass = 3; /* size classes from this one are never split */
constexpr float spreadMaxClassOneInches = 13.0f;
constexpr int32_t pipelineFeatureTables = 1; /* bits of CleanParams.pipelineWord */
constexpr int32_t pipelineRowCleaning = 2;

/* A page box of a spread: the bounds of its polygon, as doubles. */
struct PageBox {
    double xmin, ymin, xmax, ymax;
};

PageBox polygonBox(const GeoPolyline& poly) {
    const GeoPoint* v = poly.vertlst; /* top-left, top-right, bottom-right, bottom-left */
    return {std::min(v[0].x, v[3].x), std::min(v[0].y, v[1].y), std::max(v[1].x, v[2].x),
            std::max(v[2].y, v[3].y)};
}

/* What one call holds, for its end step. */
struct DespeckleRun {
    TPicture* picture; /* the picture to return */
    TPicture* selection;
    int32_t flags;
    ScPage* page;            /* the whole picture's page context while it is held */
    int32_t pictureTurned;   /* the picture is transposed and its context already released */
    int32_t selectionTurned; /* the selection was transposed with it */
    TPicture* pages[2];      /* a spread's page pictures */
    TPicture* moved;         /* the deskewed pages at their boxes, for the selection */
};

/* A fresh rastHeap in place of the one there is. */
bool replaceWorkHeap(void) {
    if (workHeapReplace()) return true;
    rastRaise(RAST_ERR_MEMORY, despeckleName);
    return false;
}

/* The vectoriser's pool (kept when there is one) and a fresh cleaning heap. */
bool freshCleaningHeaps(void) {
    return ZEL_initOGMMPool() && scReplaceCleanHeap();
}

/* Releases a page context and turns its picture back when the context turned it; false when
 * the picture stays turned. */
bool releasePage(ScPage* page) {
    TPicture* picture = page->picture;
    int32_t turned = page->turned;
    page->turned = 0;
    scReleasePage(page);
    return !turned || scTurnBack(picture);
}

/* Objects of the page whose integer centre lies outside the one-page outline get class 2. */
void clipToOutline(ScPage* page, const GeoPolyline& poly) {
    const GeoPoint* v = poly.vertlst;
    auto whole = [](double d) { return static_cast<int64_t>(d); };
    int64_t x0 = std::min(whole(v[0].x), whole(v[3].x)),
            x1 = std::max(whole(v[1].x), whole(v[2].x));
    int64_t y0 = std::min(whole(v[0].y), whole(v[1].y)),
            y1 = std::max(whole(v[2].y), whole(v[3].y));
    for (int32_t i = 0; i < page->objectCount; i++) {
        ScObject* o = page->objectArray[i];
        int64_t cx = (int64_t{o->xmin} + o->xmax) / 2, cy = (int64_t{o->ymin} + o->ymax) / 2;
        if (cx < x0 || cx > x1 || cy < y0 || cy > y1) o->cls = SC_CLASS_DELETE;
    }
}

/* Split type 0: the page area and the outline from the polygon's corners, then the clip. */
void onePage(ScPage* page) {
    const GeoPolyline& poly = page->spread->polygons[0];
    const GeoPoint* v = poly.vertlst;
    auto whole = [](double d) {
        return static_cast<int32_t>(std::clamp(d, double(INT32_MIN), double(INT32_MAX)));
    };
    page->xmin = page->outlineXmin = whole(v[0].x);
    page->ymin = page->outlineYmin = whole(v[0].y);
    page->xmax = page->outlineXmax = whole(v[2].x);
    page->ymax = page->outlineYmax = whole(v[2].y);
    if (tidyState.params.outlineClip) clipToOutline(page, poly);
}

/* Moves a page box's top-left corner by how far the page's deskew turned its corner (page 0
 * or 1 of the split type). */
void correctCorner(PageBox* box, int32_t index, int32_t split, const TPicture* page, double theta) {
    if (theta == 0) return;
    uint32_t rows = page->rows, columns = page->columns;
    double y = rows - rows / 2, x = columns - columns / 2;
    double r = std::sqrt(x * x + y * y);
    double phi = std::asin(y / r) - theta;
    double dx = std::fabs(x - r * std::cos(phi)), dy = std::fabs(y - r * std::sin(phi));
    if (index == 0 && split == SPREAD_ABOVE) {
        box->xmin += theta >= 0 ? -dx : dx;
        box->ymin -= dy;
    } else if (index == 0) {
        box->ymin += theta >= 0 ? -dy : dy;
        box->xmin -= dx;
    } else if (split == SPREAD_ABOVE) {
        box->xmin += theta > 0 ? dx : -dx;
        box->ymin += dy;
    } else {
        box->ymin += theta > 0 ? dy : -dy;
        box->xmin += dx;
    }
}

/* The page picture brought to the whole picture's size with its content at the box's corner;
 * *page is replaced (the old handle freed) on success, left as it was on failure. */
bool placePage(TPicture** page, const TPicture* whole, const PageBox& box) {
    TPicture* p = *page;
    if (p->rows != whole->rows || p->columns != whole->columns) {
        p = rastResizeImage(p, whole->rows, whole->columns);
        if (!p) return false;
        *page = p;
    }
    return rastTranslateImageData(p, box.xmin, box.ymin, 0) != nullptr;
}

/* Step 6 of the spread, aside: run->moved holds the two deskewed pages at their boxes, in the
 * whole picture's orientation; false when it could not be made. */
bool movePages(DespeckleRun* run, const PageBox box[2]) {
    run->moved = rastAllocRegisterImage(run->picture);
    if (!run->moved) return false;
    for (int32_t k = 0; k < 2; k++) {
        TPicture* copy = rastCopyImage(run->pages[k]);
        if (!copy) return false;
        bool ok = placePage(&copy, run->picture, box[k]) && rastOrImage(run->moved, copy, 1);
        rastFreeImage(copy);
        if (!ok) return false;
    }
    return true;
}

/* The moved pages become the selection (turned with the whole picture); when that fails the
 * selection holds the whole picture again, as before the cut, and the result is false. */
bool takeMovedPages(DespeckleRun* run) {
    TPicture* selection = run->selection;
    if (run->pictureTurned) {
        rastUndoAbandonImage(selection);
        if (!MirrorDiagonalTPicture(selection)) return false;
        run->selectionTurned = 1;
    }
    if (rastClearImage(selection) && rastOrImage(selection, run->moved, 1)) {
        rastFreeImage(run->moved);
        run->moved = nullptr;
        return true;
    }
    rastClearImage(selection);
    rastOrImage(selection, run->picture, 0);
    return false;
}

/* Steps 7 and 8 of the spread for one page picture: its own page context and pipeline. */
bool cleanPage(TPicture* picture, int32_t flags) {
    ScPage* page = scMakePage(picture, flags);
    if (!page) return false;
    int32_t ok = scPagePipeline(page);
    return releasePage(page) && ok;
}

/* The two-page procedure; false leaves the picture as it was before the cut. */
bool twoPages(DespeckleRun* run) {
    ScPage* page = run->page;
    int32_t split = page->spread->splitType;
    PageBox box[2] = {polygonBox(page->spread->polygons[0]), polygonBox(page->spread->polygons[1])};
    for (int32_t k = 0; k < 2; k++) {
        /* a corner a fraction beyond the picture's edge would make the cut fail */
        box[k].xmin = std::max(box[k].xmin, 0.0);
        box[k].ymin = std::max(box[k].ymin, 0.0);
        box[k].xmax = std::min(box[k].xmax, double(run->picture->columns) - 1);
        box[k].ymax = std::min(box[k].ymax, double(run->picture->rows) - 1);
        /* the window's far edges are those of its last pixels: the page is cut at scale 1 */
        GeoExtents window = {box[k].xmin, box[k].ymin, box[k].xmax + 1, box[k].ymax + 1};
        run->pages[k] = rastScaleImageWindow(run->picture, box[k].xmax - box[k].xmin + 1,
                                             box[k].ymax - box[k].ymin + 1, &window);
        if (!run->pages[k]) return false;
    }
    /* the whole picture stays turned until the end */
    run->pictureTurned = page->turned;
    page->turned = 0;
    scReleasePage(page);
    run->page = nullptr;
    if (!replaceWorkHeap()) return false;
    double theta[2] = {0, 0};
    for (int32_t k = 0; k < 2; k++) {
        TPicture* straight = Deskew(run->pages[k], &theta[k]);
        if (!straight) return false;
        run->pages[k] = straight;
        if (!replaceWorkHeap()) return false;
    }
    if (!freshCleaningHeaps()) return false;
    for (int32_t k = 0; k < 2; k++)
        correctCorner(&box[k], k, split, run->pages[k], theta[k]);
    if (run->selection && !movePages(run, box)) return false;
    if (!cleanPage(run->pages[0], run->flags)) return false;
    if (!replaceWorkHeap() || !freshCleaningHeaps()) return false;
    if (!cleanPage(run->pages[1], run->flags)) return false;
    for (int32_t k = 0; k < 2; k++)
        if (!placePage(&run->pages[k], run->picture, box[k])) return false;
    /* both pages in a new picture first: the given one is replaced only when that worked */
    if (!rastOrImage(run->pages[0], run->pages[1], 1)) return false;
    if (run->moved && !takeMovedPages(run)) return false;
    TPicture* assembled = run->pages[0];
    run->pages[0] = nullptr;
    assembled->columnDPI = run->picture->columnDPI;
    assembled->rowDPI = run->picture->rowDPI;
    rastFreeImage(run->picture);
    run->picture = assembled;
    return true;
}

/* Steps 2 to 7 of the driver; the end step follows whatever they return. */
void despeckleSteps(DespeckleRun* run) {
    bool deskewed = false;
    /* the skew estimate's objects of a page it left as it was, so as not to grab them again */
    ScObjectSet found{};
    if (!(run->flags & DESPECKLE_SELECT_TEXT)) {
        double angle = 0;
        TPicture* straight = DeskewKeepingObjects(run->picture, &angle, &found);
        if (!straight) return;
        run->picture = straight;
        deskewed = true;
    }
    if (run->selection &&
        (!rastClearImage(run->selection) || !rastOrImage(run->selection, run->picture, 0))) {
        rastClearImage(run->selection);
        FreeBlockPool(found.pool);
        return;
    }
    /* The scanner's border is measured on the page as it comes and peeled off after the
     * steps, which keep it as a straight band round the page or as not text; the spread
     * analysis needs it to find a book's page edges, and a spread's pages are cut inside it. */
    ScBorderPeel border;
    if (!(run->flags & (DESPECKLE_SELECT_TEXT | DESPECKLE_TEXT_EXTRACT)))
        border = scFindScannerBorder(run->picture, scPageDpi(run->picture));
    if (!replaceWorkHeap() || !freshCleaningHeaps()) {
        FreeBlockPool(found.pool);
        return;
    }
    run->page = scMakePageWith(run->picture, run->flags, &found);
    ScPage* page = run->page;
    if (!page) return;
    uint32_t longer = std::max(page->picture->columns, page->picture->rows);
    bool spreadTest = deskewed && page->sizeClass < spreadMaxClass &&
                      (page->sizeClass != 1 ||
                       float(longer) / page->picture->columnDPI < spreadMaxClassOneInches);
    if (spreadTest) {
        FindSpread(page, 1);
        if (page->spread) {
            FinishCreaseCandidates(page);
            int32_t split = page->spread->splitType;
            if (split == SPREAD_ABOVE || split == SPREAD_BESIDE) {
                twoPages(run);
                return;
            }
            if (split == SPREAD_ONE_PAGE) onePage(page);
        }
    }
    if (scPagePipeline(page)) scPeelScannerBorder(page->picture, border, page->turned != 0);
}

/* The end step: the checkpoint, the page pictures freed, the selection and the picture turned
 * back, the cleaning heap and the vectoriser's pool destroyed. */
void despeckleEnd(DespeckleRun* run) {
    MemoryCheckpoint("After Despeckle, before freeing pools", 2);
    for (TPicture*& p : run->pages) {
        if (p) rastFreeImage(p);
        p = nullptr;
    }
    if (run->moved) rastFreeImage(run->moved);
    run->moved = nullptr;
    if (run->selectionTurned) scTurnBack(run->selection);
    if (run->page) {
        run->pictureTurned = run->page->turned;
        run->page->turned = 0;
        scReleasePage(run->page);
        run->page = nullptr;
    }
    if (run->pictureTurned) scTurnBack(run->picture);
    scDestroyCleanHeap();
    ZEL_destroyOGMMPool();
}

/* ---- the pipeline ---- */

/* Every grid cell's count of the objects whose larger side is below the limit. */
void countSpecks(ScGrid* grid, int32_t limit) {
    for (int32_t i = 0; i < grid->cellCount; i++) {
        ScGridCell& cell = grid->cells[i];
        int32_t n = 0;
        for (const ScObject* o = cell.objects; o; o = o->next)
            n += std::max(o->width, o->height) < limit ? 1 : 0;
        cell.speckCount = static_cast<int16_t>(std::min(n, int32_t(INT16_MAX)));
    }
}

/* Steps 3 to 12: 1 to go on to the border objects, 0 when a step failed.  Row building fails
 * only when memory runs out, and an erase after it would take every object not yet in a row,
 * the page's text, for unclassified: that failure fails the pipeline too, so nothing is
 * erased. */
int32_t pipelineAnalysis(ScPage* page) {
    CleanParams& params = tidyState.params;
    ScLevel* level0 = page->ladder;
    double box[4];
    int32_t minSide = page->dpi / 64 + 1;
    ContentBox(level0, page->width, page->height, minSide, minSide, box);
    page->contentXmin = box[0], page->contentYmin = box[1];
    page->contentXmax = box[2], page->contentYmax = box[3];
    if (!scBuildObjectGrid(level0, 0, 1, std::max(page->xmax, page->ymax), &page->grid)) return 0;
    if (!scPictureAreas(page)) return 0;
    params.speckLimit = scSpeckLimit(page->dpi);
    countSpecks(&page->grid, params.speckLimit);
    scNoisyObjects(page);
    if ((params.pipelineWord & pipelineFeatureTables) && !page->textExtract && !page->selectText) {
        read_net_def();
        if (params.horizontalTable) do_ftab_h(page);
        if (params.verticalTable) do_ftab_v(page);
    }
    if (params.buildRows && !BuildTextRows(page)) return 0;
    if (!scTextRegions(page)) return 0;
    if (!tidyState.skipRowCleaning && (params.pipelineWord & pipelineRowCleaning)) clean_rows(page);
    if (!scColumns(page) || !scMargins(page)) return 0;
    return 1;
}

/* ---- dotted and dashed rules ---- */

constexpr int32_t markRunMin = 4; /* alike marks in a row make a rule */

/* The box of an object in page coordinates along an axis: lo/hi along, low/high across. */
struct MarkBox {
    int32_t lo, hi, low, high;
    ScObject* object;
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

/* The marks sorted across, then along, with where each low across begins among them, so that
 * a look along one line searches that line's few marks only. */
struct SortedMarks {
    std::vector<MarkBox> marks;
    int32_t lowest = 0;
    std::vector<size_t> lowStart; /* by low - lowest, and one past the highest */
    std::vector<int32_t> los;     /* each mark's lo, packed for the searches */
    /* by mark: the first mark of the line below (low - 1) and above (low + 1) at its lo or
     * beyond, where a search along those lines from it may begin */
    std::vector<size_t> below, above;
    void index() {
        lowStart.clear();
        los.resize(marks.size());
        for (size_t i = 0; i < marks.size(); i++)
            los[i] = marks[i].lo;
        below.assign(marks.size(), marks.size());
        above.assign(marks.size(), marks.size());
        if (marks.empty()) return;
        lowest = marks.front().low;
        const size_t lows = size_t(int64_t{marks.back().low} - lowest + 1);
        lowStart.assign(lows + 1, marks.size());
        for (size_t i = marks.size(); i-- > 0;)
            lowStart[size_t(int64_t{marks[i].low} - lowest)] = i;
        for (size_t l = lows; l-- > 0;)
            lowStart[l] = std::min(lowStart[l], lowStart[l + 1]);
        /* each line against its neighbours, both in order along */
        for (size_t l = 0; l < lows; l++) {
            const size_t from = lowStart[l], to = lowStart[l + 1];
            if (l > 0)
                for (size_t k = from, p = lowStart[l - 1]; k < to; k++) {
                    while (p < from && los[p] < los[k])
                        p++;
                    below[k] = p;
                }
            if (l + 1 < lows)
                for (size_t k = from, p = to, end = lowStart[l + 2]; k < to; k++) {
                    while (p < end && los[p] < los[k])
                        p++;
                    above[k] = p;
                }
        }
    }
};

/* The first of the marks at low across and lo along or beyond; marks.end() when none is at low
 * across (the search's end test looks at low first). */
std::vector<MarkBox>::const_iterator firstAt(const SortedMarks& sorted, int32_t low, int32_t lo) {
    const std::vector<MarkBox>& marks = sorted.marks;
    const int64_t l = int64_t{low} - sorted.lowest;
    if (l < 0 || l + 1 >= int64_t(sorted.lowStart.size())) return marks.end();
    /* a line holds a few marks: a branch-free halving over their packed lo */
    const int32_t* first = sorted.los.data() + sorted.lowStart[size_t(l)];
    size_t n = sorted.lowStart[size_t(l) + 1] - sorted.lowStart[size_t(l)];
    while (n > 1) {
        const size_t half = n / 2;
        first = first[half - 1] < lo ? first + half : first;
        n -= half;
    }
    if (n == 1 && *first < lo) first++;
    return marks.begin() + (first - sorted.los.data());
}

/* The next mark of a run after a (index k of the sorted marks): the nearest alike mark along
 * past a gap of a pixel to twice the longer mark's length (a turn's resampling may take a
 * column off a small dot), lying within a pixel across of a (so a run may follow a turned
 * rule), at the run's pitch (doubled) once it has one; marks.size() when there is none. */
size_t nextMark(const SortedMarks& sorted, size_t k, int32_t pitch) {
    const std::vector<MarkBox>& marks = sorted.marks;
    const MarkBox& a = marks[k];
    const int32_t la = a.hi - a.lo + 1;
    const int32_t reach = a.hi + 1 + 2 * ((la + 1) * 5 / 4 + 1); /* the longest alike mark's */
    size_t best = marks.size();
    const int32_t key = a.hi + 2;
    for (int32_t low = a.low - 1; low <= a.low + 1; low++) {
        /* from a's own lo on that line (key lies past it): mostly a step or two */
        size_t at = low < a.low ? sorted.below[k] : low == a.low ? k + 1 : sorted.above[k];
        for (int32_t steps = 0; at < marks.size() && marks[at].low == low && sorted.los[at] < key;
             at++)
            if (++steps == 8) {
                at = size_t(firstAt(sorted, low, key) - marks.begin());
                break;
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

/* The cut end of a run beyond its end mark b (after it when forward, else before it): a mark
 * no longer than b and as thick, whose near edge lies where the next mark's would at the run's
 * pitch (doubled): a rule's end cuts its last dot or dash short.  marks.size() when none. */
size_t cutEnd(const SortedMarks& sorted, const MarkBox& b, int32_t pitch, bool forward) {
    const std::vector<MarkBox>& marks = sorted.marks;
    const int32_t lb = b.hi - b.lo + 1;
    const int32_t edge = forward ? b.lo + pitch / 2 : b.hi - pitch / 2;
    for (int32_t low = b.low - 1; low <= b.low + 1; low++)
        for (auto it = firstAt(sorted, low, edge - lb - 1);
             it != marks.end() && it->low == low && it->lo <= edge + 1; ++it)
            if (std::abs((forward ? it->lo : it->hi) - edge) <= 1 && it->hi - it->lo + 1 <= lb &&
                std::abs(it->high - b.high) <= 1)
                return size_t(it - marks.begin());
    return marks.size();
}

/* Runs of at least four alike marks at an even pitch along one line, each gap at most twice
 * the mark's length, become line marks (class 8).  The marks are the unclassified objects no
 * larger than the limit across, and the line marks the table step found, which carry a run
 * on: that step sees a rule's marks by cells, so the few past the last cell it took would
 * stand alone.  A run that reaches a mark of a run found before joins it, and a run's cut
 * ends go with it. */
void markRunsAlong(ScPage* page, bool vertical, int32_t across, std::vector<MarkBox>* runMarks) {
    SortedMarks sorted;
    std::vector<MarkBox>& marks = sorted.marks;
    for (int32_t i = 0; i < page->objectCount; i++) {
        ScObject* o = page->objectArray[i];
        if (o->cls != SC_CLASS_NONE && o->cls != SC_CLASS_LINE_MARK) continue;
        bool swap = vertical != (o->turned != 0);
        MarkBox m = swap ? MarkBox{o->ymin, o->ymax, o->xmin, o->xmax, o}
                         : MarkBox{o->xmin, o->xmax, o->ymin, o->ymax, o};
        if (m.high - m.low + 1 > across) continue;
        marks.push_back(m);
    }
    /* sorted by one key (low, lo) with the mark's index riding along: the comparisons, and
     * so the order of marks alike in both, are those of a sort of the boxes themselves */
    {
        struct Keyed {
            uint64_t key;
            size_t index;
        };
        std::vector<Keyed> keyed(marks.size());
        for (size_t i = 0; i < marks.size(); i++)
            keyed[i] = {(uint64_t{uint32_t(marks[i].low) ^ 0x80000000u} << 32) |
                            (uint32_t(marks[i].lo) ^ 0x80000000u),
                        i};
        std::sort(keyed.begin(), keyed.end(),
                  [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        std::vector<MarkBox> order(marks.size());
        for (size_t i = 0; i < marks.size(); i++)
            order[i] = marks[keyed[i].index];
        marks.swap(order);
    }
    sorted.index();
    std::vector<int32_t> runPitch(marks.size(), -1); /* of the run a mark is in, doubled */
    std::vector<size_t> run;
    for (size_t i = 0; i < marks.size(); i++) {
        if (runPitch[i] >= 0) continue;
        run.assign(1, i);
        int32_t pitch = -1;
        bool joined = false;
        for (size_t j = nextMark(sorted, i, pitch); j < marks.size() && !joined;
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
            if (runPitch[k] < 0) runPitch[k] = pitch;
            marks[k].object->cls = SC_CLASS_LINE_MARK;
        }
        /* the rule's cut ends, where the run ends (a joined run goes on past its last) */
        for (bool forward : {false, true}) {
            if (forward && joined) continue;
            size_t e = cutEnd(sorted, marks[forward ? run.back() : run.front()], pitch, forward);
            if (e == marks.size() || marks[e].object->cls != SC_CLASS_NONE) continue;
            marks[e].object->cls = SC_CLASS_LINE_MARK;
            runPitch[e] = pitch;
        }
    }
    for (size_t k = 0; k < marks.size(); k++)
        if (runPitch[k] >= 0) runMarks->push_back(marks[k]);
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
 * unclassified. */
void dropMarksBesideRuns(ScPage* page, std::vector<MarkBox> runs[2]) {
    std::unordered_set<const ScObject*> inRun;
    for (int32_t v = 0; v < 2; v++)
        for (const MarkBox& m : runs[v])
            inRun.insert(m.object);
    for (int32_t i = 0; i < page->objectCount; i++) {
        ScObject* o = page->objectArray[i];
        if (o->cls != SC_CLASS_LINE_MARK || inRun.count(o)) continue;
        for (int32_t v = 0; v < 2; v++)
            if (dashLike(markBoxOf(o, v != 0))) runs[v].push_back(markBoxOf(o, v != 0));
    }
    for (int32_t v = 0; v < 2; v++)
        std::sort(runs[v].begin(), runs[v].end(),
                  [](const MarkBox& a, const MarkBox& b) { return a.lo < b.lo; });
    const int32_t reach = std::max(page->dpi / 10, 3), beside = std::max(page->dpi / 12, 3);
    const RunSlabs slabs[2] = {runSlabs(runs[0], beside), runSlabs(runs[1], beside)};
    for (int32_t i = 0; i < page->objectCount; i++) {
        ScObject* o = page->objectArray[i];
        if (o->cls != SC_CLASS_LINE_MARK || inRun.count(o)) continue;
        MarkBox across = markBoxOf(o, false), down = markBoxOf(o, true);
        if (dashLike(across) || dashLike(down)) continue;
        if (besideRun(runs[0], slabs[0], across, reach, beside) ||
            besideRun(runs[1], slabs[1], down, reach, beside))
            o->cls = SC_CLASS_NONE;
    }
}

/* The marks of dotted and dashed rules that no step classified stay: a rule's dots are as
 * small as specks and its dashes as short as noise, but no speck falls in an even row. */
void keepMarkRuns(ScPage* page) {
    int32_t across = std::max(page->dpi / 30, 3);
    std::vector<MarkBox> runs[2];
    markRunsAlong(page, false, across, &runs[0]);
    markRunsAlong(page, true, across, &runs[1]);
    dropMarksBesideRuns(page, runs);
}

/* ---- the short ends of dashed lines ---- */

/* An object in one frame for all (a turned object's fields swapped back): its box centre,
 * width, height and mass. */
struct Piece {
    double cx, cy;
    int32_t w, h, mass;
    ScObject* object;
};

Piece pieceOf(ScObject* o) {
    bool swap = o->turned != 0;
    int32_t x0 = swap ? o->ymin : o->xmin, x1 = swap ? o->ymax : o->xmax;
    int32_t y0 = swap ? o->xmin : o->ymin, y1 = swap ? o->xmax : o->ymax;
    return {(x0 + x1) / 2.0, (y0 + y1) / 2.0, x1 - x0 + 1, y1 - y0 + 1, o->mass, o};
}

/* How far a piece reaches along the unit direction (ux, uy), by its box. */
double reachAlong(const Piece& p, double ux, double uy) {
    return p.w * std::fabs(ux) + p.h * std::fabs(uy);
}

/* Half the length of the axis of a stroke along (ux, uy) whose box reaches length along it,
 * thick across: the box's reach less the stroke's round ends and a pixel's doubt. */
double axisHalf(double ux, double uy, double length, double thick) {
    return (length - 2 * thick * std::fabs(ux * uy) - thick) / 2 - 0.5;
}

/* A dash along (ux, uy): a stroke at least twice as long as it is thick whose box is the one
 * a stroke in that direction has, with an axis of a few pixels past its round ends (a dot of
 * a dotted rule seen slantwise has none, and its empty axis would prove nothing).  *length
 * and *thick receive its measures. */
bool dashAlong(const Piece& p, double ux, double uy, double* length, double* thick) {
    *length = reachAlong(p, ux, uy);
    *thick = p.mass / *length;
    return *length >= 2 * *thick && p.w <= *length * std::fabs(ux) + *thick + 2 &&
           p.h <= *length * std::fabs(uy) + *thick + 2 && axisHalf(ux, uy, *length, *thick) >= 1;
}

/* The directions in which a piece may pass dashAlong, folded into the first quadrant (the test
 * looks at |ux| and |uy| only) and held in one range of angles [lo, hi] round its box's
 * diagonal, with the most thickness it has along any of them.  Along the angle t the box
 * reaches L = w cos t + h sin t = D cos(t - d) (D its diagonal, d the diagonal's angle) and
 * the stroke is T = mass / L thick.  A dash has L >= 2T, so L >= sqrt(2 mass) and T <= sqrt(mass
 * / 2); its box tests, w <= L cos t + T + 2 and h <= L sin t + T + 2, read D cos(2t - d) >= w -
 * 2(T + 2) and D sin(d - 2t) <= 2(T + 2) - h.  Each bound is one range of t; with T at its most
 * over the range (L is least at an end of it) the range narrows again.  A hair wider than the
 * tests, so that rounding cannot lose a direction; false when there is none. */
struct DashCone {
    double loX, loY, hiX, hiY; /* unit vectors at lo and hi */
    double thickest;
};

bool dashCone(const Piece& p, DashCone* cone) {
    constexpr double hair = 1e-7;
    const double w = p.w, h = p.h, mass = std::max(p.mass, 0);
    const double diagonal = std::hypot(w, h), d = std::atan2(h, w);
    const double leastLength = std::sqrt(2 * mass) * (1 - 1e-9);
    if (leastLength > diagonal) return false;
    double lo = 0, hi = M_PI / 2;
    const double round = std::acos(leastLength / diagonal);
    lo = std::max(lo, d - round), hi = std::min(hi, d + round);
    double thick = std::sqrt(mass / 2) * (1 + 1e-9);
    for (int32_t pass = 0; pass < 3 && lo <= hi; pass++) {
        double k = 2 * (thick + 2) + 1e-6;
        double q2 = (w - k) / diagonal, q3 = (k - h) / diagonal;
        if (q2 > 1 || q3 < -1) return false;
        if (q2 > -1) {
            double a = std::acos(q2);
            lo = std::max(lo, (d - a) / 2), hi = std::min(hi, (d + a) / 2);
        }
        if (q3 < 1) {
            double a = std::asin(q3);
            lo = std::max(lo, (d - a) / 2), hi = std::min(hi, (d + M_PI + a) / 2);
        }
        if (lo > hi) return false;
        double least =
            std::min(w * std::cos(lo) + h * std::sin(lo), w * std::cos(hi) + h * std::sin(hi));
        if (least <= 0) break;
        thick = std::min(thick, mass / least * (1 + 1e-9));
    }
    if (lo > hi) return false;
    lo -= hair, hi += hair;
    /* the axes themselves exactly, as a direction along one has no other component */
    *cone = {lo <= 0 ? 1 : std::cos(lo), lo <= 0 ? 0 : std::sin(lo),
             hi >= M_PI / 2 ? 0 : std::cos(hi), hi >= M_PI / 2 ? 1 : std::sin(hi), thick};
    return true;
}

/* Whether the point (x, y) off a piece lies within r of a ray from it in a direction of its
 * cone, folded as the cone is (the fold moves no point further from the cone's rays). */
bool nearCone(const DashCone& c, double x, double y, double r) {
    x = std::fabs(x), y = std::fabs(y);
    return c.loX * y - c.loY * x >= -r && x * c.hiY - y * c.hiX >= -r;
}

/* Two measures alike: within a pixel and a fifth of the larger. */
bool measuresAlike(double a, double b) {
    return std::fabs(a - b) <= 1 + std::max(a, b) / 5;
}

/* measuresAlike of two whole numbers, without a division. */
bool sidesAlike(int32_t a, int32_t b) {
    return 5 * int64_t{std::abs(a - b)} <= 5 + int64_t{std::max(a, b)};
}

/* The x range, a pixel wider on each side, of the convex polygon (px, py) of n corners within
 * the strip of y from low to high (either may be infinite); false when the strip misses it. */
bool polygonAcross(const double px[], const double py[], int32_t n, double low, double high,
                   double* xa, double* xb) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    auto take = [&](double x) { lo = std::min(lo, x), hi = std::max(hi, x); };
    for (int32_t i = 0; i < n; i++) {
        const double x0 = px[i], y0 = py[i], x1 = px[(i + 1) % n], y1 = py[(i + 1) % n];
        if (y0 >= low && y0 <= high) take(x0);
        for (double at : {low, high})
            if (std::isfinite(at) && (y0 - at) * (y1 - at) < 0)
                take(x0 + (x1 - x0) * (at - y0) / (y1 - y0));
    }
    if (!(lo <= hi)) return false;
    *xa = lo - 1 - 1e-6 * (1 + std::fabs(lo)), *xb = hi + 1 + 1e-6 * (1 + std::fabs(hi));
    return true;
}

/* A grid of piece indexes by the cell of their centre, for the near ones of a point.  The
 * cells span the keys of the centres given when it is made; a piece added later must lie among
 * them.  Each cell lists its pieces in the order they came, which the rules' order relies on:
 * the first pieces side by side by cell (a scan of near cells reads them in a stream), those
 * added later linked behind them. */
struct PieceCells {
    double cell;
    int64_t x0 = 0, y0 = 0, nx = 0, ny = 0; /* the first cell's keys, the cells along each axis */
    std::vector<Piece> pieces;
    std::vector<int32_t> start, order;     /* by cell where its first pieces begin in order */
    std::vector<Piece> inOrder;            /* the first pieces in that order */
    std::vector<int32_t> head, tail, next; /* the pieces added later: by cell, by piece */
    std::vector<int32_t> sums; /* first pieces in the cells below and left of each corner */
    static int64_t keyOf(double v, double cell) { return int64_t(v / cell); }
    size_t cellOf(const Piece& p) const {
        return size_t((keyOf(p.cy, cell) - y0) * nx + keyOf(p.cx, cell) - x0);
    }
    PieceCells(double side, const std::vector<Piece>& span, const std::vector<Piece>& first)
        : cell(side), pieces(first) {
        if (span.empty()) return;
        int64_t x1 = keyOf(span[0].cx, cell), y1 = keyOf(span[0].cy, cell);
        x0 = x1, y0 = y1;
        for (const Piece& p : span) {
            int64_t kx = keyOf(p.cx, cell), ky = keyOf(p.cy, cell);
            x0 = std::min(x0, kx), x1 = std::max(x1, kx);
            y0 = std::min(y0, ky), y1 = std::max(y1, ky);
        }
        nx = x1 - x0 + 1, ny = y1 - y0 + 1;
        const size_t cells = size_t(nx * ny);
        start.assign(cells + 1, 0);
        for (const Piece& p : pieces)
            start[cellOf(p) + 1]++;
        for (size_t c = 0; c < cells; c++)
            start[c + 1] += start[c];
        order.resize(pieces.size());
        std::vector<int32_t> at(start.begin(), start.end() - 1);
        for (size_t i = 0; i < pieces.size(); i++)
            order[size_t(at[cellOf(pieces[i])]++)] = int32_t(i);
        inOrder.reserve(pieces.size());
        for (int32_t i : order)
            inOrder.push_back(pieces[size_t(i)]);
        head.assign(cells, -1);
        tail.assign(cells, -1);
        next.assign(pieces.size(), -1);
    }
    /* Lays out the running sums firstIn reads. */
    void sumFirst() {
        if (start.empty()) return;
        sums.assign(size_t((nx + 1) * (ny + 1)), 0);
        for (int64_t ky = 0; ky < ny; ky++)
            for (int64_t kx = 0; kx < nx; kx++) {
                const size_t c = size_t(ky * nx + kx), at = size_t((ky + 1) * (nx + 1) + kx + 1);
                sums[at] = start[c + 1] - start[c] + sums[at - 1] + sums[at - size_t(nx + 1)] -
                           sums[at - size_t(nx + 1) - 1];
            }
    }
    void add(const Piece& p) {
        size_t c = cellOf(p);
        int32_t i = int32_t(pieces.size());
        pieces.push_back(p);
        next.push_back(-1);
        if (tail[c] >= 0)
            next[size_t(tail[c])] = i;
        else
            head[c] = i;
        tail[c] = i;
    }
    /* Calls f(index, piece) for the pieces of the cells ja..jb of the row of cells ky: the first
     * ones of those cells (side by side in the layout, so one stream), then those added later,
     * cell after cell. */
    template <class F> void inRow(int64_t ky, int64_t ja, int64_t jb, F& f) const {
        const size_t row = size_t((ky - y0) * nx - x0);
        for (int32_t k = start[row + size_t(ja)]; k < start[row + size_t(jb) + 1]; k++)
            f(size_t(order[size_t(k)]), inOrder[size_t(k)]);
        if (pieces.size() == inOrder.size()) return;
        for (int64_t kx = ja; kx <= jb; kx++)
            for (int32_t i = head[row + size_t(kx)]; i >= 0; i = next[size_t(i)])
                f(size_t(i), pieces[size_t(i)]);
    }
    /* The rows and columns of cells that meet the box [xa, xb] x [ya, yb] or lie next to it. */
    void boxKeys(double xa, double ya, double xb, double yb, int64_t keys[4]) const {
        keys[0] = int64_t(ya / cell) - 1, keys[1] = int64_t(yb / cell) + 1;
        keys[2] = int64_t(xa / cell) - 1, keys[3] = int64_t(xb / cell) + 1;
    }
    /* How many of the first pieces lie in the cells of rows keys[0..1] and columns keys[2..3]
     * (after sumFirst). */
    int64_t firstIn(const int64_t keys[4]) const {
        if (start.empty()) return 0;
        const int64_t ya = std::max(keys[0], y0) - y0, yb = std::min(keys[1], y0 + ny - 1) - y0;
        const int64_t xa = std::max(keys[2], x0) - x0, xb = std::min(keys[3], x0 + nx - 1) - x0;
        if (ya > yb || xa > xb) return 0;
        auto at = [&](int64_t ky, int64_t kx) { return int64_t{sums[size_t(ky * (nx + 1) + kx)]}; };
        return at(yb + 1, xb + 1) - at(ya, xb + 1) - at(yb + 1, xa) + at(ya, xa);
    }
    /* The key of v held to the keys lo..hi, as keyOf (monotonic) would give it. */
    int64_t keyIn(double v, int64_t lo, int64_t hi) const {
        const double k = v / cell;
        if (!(k > double(lo))) return lo;
        if (k >= double(hi) + 1) return hi;
        return std::clamp(int64_t(k), lo, hi);
    }
    /* The rows and columns of cells round (x, y) that hold every piece within r of it, and a
     * row and a column more below. */
    void nearKeys(double x, double y, double r, int64_t keys[4]) const {
        keys[0] = int64_t((y - r) / cell) - 1, keys[1] = int64_t((y + r) / cell);
        keys[2] = int64_t((x - r) / cell) - 1, keys[3] = int64_t((x + r) / cell);
    }
    /* Calls g(ky, low, high, xa, xb) for each row ky of cells in rows keys[0..1] that the grid
     * holds: its strip [ky cell, (ky + 1) cell), a hair wider and open below for the first keys,
     * and the columns keys[2..3] clipped to the grid. */
    template <class G> void inStrips(const int64_t keys[4], G g) const {
        if (start.empty()) return;
        const int64_t ya = std::max(keys[0], y0), yb = std::min(keys[1], y0 + ny - 1);
        const int64_t xa = std::max(keys[2], x0), xb = std::min(keys[3], x0 + nx - 1);
        if (xa > xb) return;
        const double inf = std::numeric_limits<double>::infinity(), hair = 1e-6 * cell;
        for (int64_t ky = ya; ky <= yb; ky++)
            g(ky, ky >= 1 ? double(ky) * cell - hair : -inf,
              ky >= 0 ? double(ky + 1) * cell + hair : inf, xa, xb);
    }
    /* Calls f(index, piece), a row of cells after the other, for at least every piece of the
     * cells in rows keys[0..1] and columns keys[2..3] whose centre lies in the convex polygon
     * (px, py) of n corners: of each row only the cells the polygon meets across its strip. */
    template <class F>
    void inPolygon(const double px[], const double py[], int32_t n, const int64_t keys[4],
                   F f) const {
        inStrips(keys, [&](int64_t ky, double low, double high, int64_t xa, int64_t xb) {
            double ca, cb;
            if (polygonAcross(px, py, n, low, high, &ca, &cb))
                inRow(ky, keyIn(ca, xa, xb), keyIn(cb, xa, xb), f);
        });
    }
    /* Calls f(index, piece), a row of cells after the other, for at least every
     * piece of the cells in rows keys[0..1] and columns keys[2..3] whose centre lies within r
     * of a ray of the cone from (x, y) (folded, as the cone is) and within reach of (x, y) (no
     * bound when infinite).  Of each row only the cells that this region meets across the row's
     * strip: the centre (p, q) folded about (x, y) lies within r of the cone when q lo.x - p lo.y
     * >= -r and p hi.y - q hi.x >= -r, that is p between (q hi.x - r) / hi.y and (q lo.x + r) /
     * lo.y, for the least and the most q in the strip. */
    template <class F>
    void inCone(double x, double y, const DashCone& c, double r, double reach,
                const int64_t keys[4], F f) const {
        const double inf = std::numeric_limits<double>::infinity();
        inStrips(keys, [&](int64_t ky, double low, double high, int64_t xa, int64_t xb) {
            const double qmin = std::max({0.0, low - y, y - high});
            const double qmax = std::max(std::fabs(low - y), std::fabs(high - y));
            double pmin = std::max(0.0, (qmin * c.hiX - r) / c.hiY);
            double pmax = c.loY > 0 ? (qmax * c.loX + r) / c.loY : inf;
            if (std::isnan(pmax)) pmax = inf;
            if (reach < inf) {
                if (qmin > reach) return;
                pmax = std::min(pmax, std::sqrt(reach * reach - qmin * qmin));
            }
            pmin = pmin * (1 - 1e-9) - 1e-6, pmax = pmax * (1 + 1e-9) + 1e-6;
            if (pmax < pmin) return;
            if (pmin <= 0) {
                inRow(ky, keyIn(x - pmax, xa, xb), keyIn(x + pmax, xa, xb), f);
                return;
            }
            /* the keys are in order: two runs of cells, or one where they meet */
            const int64_t la = keyIn(x - pmax, xa, xb), lb = keyIn(x - pmin, xa, xb);
            const int64_t ra = keyIn(x + pmin, xa, xb), rb = keyIn(x + pmax, xa, xb);
            if (lb >= ra) {
                inRow(ky, la, rb, f);
                return;
            }
            inRow(ky, la, lb, f);
            inRow(ky, ra, rb, f);
        });
    }
};

constexpr int32_t dashesCrossed = 2; /* dashes before an end merged into crossing lines */

/* Ink within a pixel of the point (x, y) of the picture. */
bool inkNear(const TPicture* picture, double x, double y) {
    const int64_t cx = std::llround(x), cy = std::llround(y);
    for (int64_t j = cy - 1; j <= cy + 1; j++)
        for (int64_t i = cx - 1; i <= cx + 1; i++)
            if (i >= 0 && j >= 0 && i < picture->columns && j < picture->rows &&
                PixelIsBlackTPicture(picture, double(i), double(j)))
                return true;
    return false;
}

/* Ink at the pixel nearest to (x, y) of the picture; none outside it. */
bool inkAt(const TPicture* picture, double x, double y) {
    const int64_t i = std::llround(x), j = std::llround(y);
    return i >= 0 && j >= 0 && i < picture->columns && j < picture->rows &&
           PixelIsBlackTPicture(picture, double(i), double(j));
}

/* Ink within a pixel of every point of the axis through (x, y) along (ux, uy) that reaches
 * half to either side: where a dash falls that ran into crossing lines. */
bool inkAlong(const TPicture* picture, double x, double y, double ux, double uy, double half) {
    for (double t = -half; t <= half; t += 1)
        if (!inkNear(picture, x + ux * t, y + uy * t)) return false;
    return true;
}

/* Ink somewhere in the few pixels round the piece's box centre: every straight stroke through
 * the centre (strokeAlong, whose axis is at least two pixels long) has ink within a pixel of a
 * point of its axis within half a pixel of the centre, whatever its direction. */
bool inkRoundCentre(const TPicture* picture, const Piece& p) {
    const int64_t x = int64_t(std::floor(p.cx)), y = int64_t(std::floor(p.cy));
    for (int64_t j = std::max<int64_t>(y - 2, 0); j <= y + 3 && j < picture->rows; j++)
        for (int64_t i = std::max<int64_t>(x - 2, 0); i <= x + 3 && i < picture->columns; i++)
            if (PixelIsBlackTPicture(picture, double(i), double(j))) return true;
    return false;
}

/* The piece is a straight stroke along (ux, uy) through its box centre, its measures given:
 * ink all along its axis and none of its own beside it, a little beyond its half thickness.
 * A glyph of text whose box passes for a dash's fails here; a line running close beside the
 * dash, white between them, is not the dash's. */
bool strokeAlong(const TPicture* picture, const Piece& p, double ux, double uy, double length,
                 double thick) {
    double half = axisHalf(ux, uy, length, thick);
    double off = thick / 2 + 2.5;
    for (double t = -half; t <= half; t += 1) {
        double x = p.cx + ux * t, y = p.cy + uy * t;
        if (!inkNear(picture, x, y)) return false;
        for (double sign : {-1.0, 1.0}) {
            bool joined = true;
            for (double s = 1; joined && s < off; s += 1)
                joined = inkAt(picture, x - uy * sign * s, y + ux * sign * s);
            if (joined && inkAt(picture, x - uy * sign * off, y + ux * sign * off)) return false;
        }
    }
    return true;
}

/* Two alike kept dashes a then b (b the outer) of a dashed line, measured along their axis:
 * what every end piece looked for beyond b shares.  Worked out once a pair, on first need:
 * a page has many loose pieces near each pair, and the stroke checks are the costly part. */
struct DashPair {
    int8_t alike = -1;   /* -1 not yet measured, 0 no, 1 yes */
    int8_t strokes = -1; /* both straight strokes along the axis: -1 not yet checked */
    int8_t crossed[dashesCrossed + 2] = {-1, -1, -1, -1}; /* by k: dashes between them crossed */
    double dx = 0, dy = 0, span = 0, ux = 0, uy = 0, la = 0, ta = 0, lb = 0, tb = 0;
};
static_assert(dashesCrossed + 2 == 4, "one crossed flag for each k of endOfDashes");

/* Fills the pair's measures; false when a and b are not two alike dashes in a line. */
bool dashPairAlike(const Piece& a, const Piece& b, DashPair& d) {
    if (d.alike >= 0) return d.alike;
    d.alike = 0;
    d.dx = b.cx - a.cx;
    d.dy = b.cy - a.cy;
    d.span = std::hypot(d.dx, d.dy);
    if (d.span < 2) return false;
    d.ux = d.dx / d.span;
    d.uy = d.dy / d.span;
    if (!dashAlong(a, d.ux, d.uy, &d.la, &d.ta) || !dashAlong(b, d.ux, d.uy, &d.lb, &d.tb))
        return false;
    if (!measuresAlike(d.la, d.lb) || std::fabs(d.ta - d.tb) > 1 || !measuresAlike(a.w, b.w) ||
        !measuresAlike(a.h, b.h))
        return false;
    d.alike = 1;
    return true;
}

/* The end piece u of the dashed line whose two alike dashes a then b (b the outer) are kept:
 * on the line's axis beyond b after the line's gap, no longer than a dash and no thicker.
 * Up to two dashes between a and b, and up to two between b and u, may be part of lines
 * crossing there: such a dash counts when there is ink all along where it falls.  d holds
 * what the pair's earlier end pieces measured of a and b. */
bool endOfDashes(const TPicture* picture, const Piece& a, const Piece& b, const Piece& u,
                 DashPair& d) {
    if (!dashPairAlike(a, b, d)) return false;
    const double ux = d.ux, uy = d.uy, la = d.la, lb = d.lb, tb = d.tb;
    double ex = u.cx - b.cx, ey = u.cy - b.cy;
    double along = ex * ux + ey * uy, across = std::fabs(ex * uy - ey * ux);
    double lu = reachAlong(u, ux, uy);
    if (along <= 0 || across > 1 + tb / 2 || lu > lb + 1 || u.mass > lu * (tb + 1.5)) return false;
    /* u lies where an end falls at one of the pitches, or no probe of the picture can help */
    bool fits = false;
    for (int32_t k = 1; k <= dashesCrossed + 1 && !fits; k++) {
        double pitch = d.span / k, gap = pitch - lb;
        if (gap < 1 || gap > lb) continue;
        for (int32_t m = 0; m <= dashesCrossed && !fits; m++)
            fits = std::fabs(along - m * pitch - lu / 2 - lb / 2 - gap) <= 1.5 + gap / 5;
    }
    if (!fits) return false;
    if (d.strokes < 0)
        d.strokes =
            strokeAlong(picture, a, ux, uy, la, d.ta) && strokeAlong(picture, b, ux, uy, lb, tb);
    if (!d.strokes) return false;
    /* the centre of the j-th gap after a: white, or the pitch is not the line's */
    auto gapWhite = [&](double pitch, double gap, int32_t j) {
        double t = j * pitch + la / 2 + gap / 2;
        return !inkAt(picture, a.cx + ux * t, a.cy + uy * t);
    };
    /* ink all along where each dash between a and b falls, k - 1 of them */
    double half = axisHalf(ux, uy, lb, tb);
    auto crossedBetween = [&](int32_t k) {
        if (d.crossed[k] < 0) {
            d.crossed[k] = 1;
            for (int32_t j = 1; j < k && d.crossed[k]; j++)
                d.crossed[k] =
                    inkAlong(picture, a.cx + d.dx * j / k, a.cy + d.dy * j / k, ux, uy, half);
        }
        return d.crossed[k] == 1;
    };
    for (int32_t k = 1; k <= dashesCrossed + 1; k++) {
        double pitch = d.span / k, gap = pitch - lb;
        if (gap < 1 || gap > lb || !crossedBetween(k)) continue;
        for (int32_t m = 0; m <= dashesCrossed; m++) {
            double gapU = along - m * pitch - lu / 2 - lb / 2;
            if (std::fabs(gapU - gap) > 1.5 + gap / 5) continue;
            bool alike = true;
            for (int32_t j = 0; alike && j < k + m + 1; j++)
                alike = gapWhite(pitch, gap, j);
            for (int32_t j = 1; alike && j <= m; j++)
                alike =
                    inkAlong(picture, b.cx + ux * pitch * j, b.cy + uy * pitch * j, ux, uy, half);
            if (alike) return true;
        }
    }
    return false;
}

/* The end piece u after b, the one whole dash left of a dashed line whose other dashes ran
 * into crossing lines, so no second kept dash gives the line's pitch: b is a straight dash
 * pointing at u, u no longer, no thicker and no thinner (less a pixel: a cut line keeps its
 * width, a speck beside a glyph's stroke is thinner).  Either u follows b, white in the middle
 * of the gap between them and of the gap before b, with ink all along where the dash before b
 * falls at the pitch that gap makes; or one or two dashes fall between them at an even pitch,
 * each with ink all along it (run into crossing lines) and every gap white in its middle. */
bool endPastCrossedDash(const TPicture* picture, const Piece& b, const Piece& u) {
    double ex = u.cx - b.cx, ey = u.cy - b.cy;
    /* u lies at most two gaps and dashes past b, or one gap but for a piece too light to end
     * a line past crossed dashes (below): b reaches no further than its diagonal */
    double farthest = (u.mass < 4 ? 2 : 2 * dashesCrossed + 2) * double(b.w + b.h) + 1.5;
    if (ex * ex + ey * ey > farthest * farthest) return false;
    double span = std::hypot(ex, ey);
    if (span < 2) return false;
    double ux = ex / span, uy = ey / span, lb, tb;
    if (!dashAlong(b, ux, uy, &lb, &tb)) return false;
    double lu = reachAlong(u, ux, uy);
    if (lu > lb + 1 || u.mass > lu * (tb + 1.5) || reachAlong(u, uy, ux) < tb - 1) return false;
    const double half = axisHalf(ux, uy, lb, tb);
    /* past crossed dashes only a piece of a line two pixels thick or more, and at least as
     * long as thick: a text stroke with glyphs after it is no dashed line, and a speck is no
     * end of one */
    const int32_t crossedMost = tb >= 2 && u.mass >= tb * tb ? dashesCrossed : 0;
    for (int32_t m = 0; m <= crossedMost; m++) {
        double gap = (span - m * lb - lb / 2 - lu / 2) / (m + 1), pitch = lb + gap;
        if (gap < 1 || gap > lb) continue;
        bool line = true;
        for (int32_t j = 0; line && j <= m; j++) {
            double mid = j * pitch + lb / 2 + gap / 2;
            line = !inkAt(picture, b.cx + ux * mid, b.cy + uy * mid);
        }
        for (int32_t j = 1; line && j <= m; j++)
            line = inkAlong(picture, b.cx + ux * pitch * j, b.cy + uy * pitch * j, ux, uy, half);
        if (line && m == 0) {
            double mid = lb / 2 + gap / 2;
            line = !inkAt(picture, b.cx - ux * mid, b.cy - uy * mid) &&
                   inkAlong(picture, b.cx - ux * pitch, b.cy - uy * pitch, ux, uy, half);
        }
        /* b's own stroke last: a probe along its whole length */
        if (line) return strokeAlong(picture, b, ux, uy, lb, tb);
    }
    return false;
}

/* The short end of a dashed line (a dash cut by the line's end, down to a dot) is the line's
 * as its whole dashes are, which the steps keep as text or line marks: an unclassified piece
 * lying where the next dash of two alike kept dashes falls becomes a line mark, and so does
 * one after the only kept dash of a line whose dash before it ran into a crossing line.  A
 * piece so taken may be a whole dash, which carries the line on. */
void keepDashEnds(ScPage* page) {
    const int32_t most = std::max(page->dpi, 8); /* a dash is at most an inch long */
    std::vector<Piece> keptPieces, loosePieces;
    for (int32_t i = 0; i < page->objectCount; i++) {
        ScObject* o = page->objectArray[i];
        if (std::max(o->width, o->height) > most) continue;
        bool erased =
            o->cls == SC_CLASS_NONE || o->cls == SC_CLASS_DELETE || o->cls == SC_CLASS_NOISE;
        if (!erased)
            keptPieces.push_back(pieceOf(o));
        else if (o->cls == SC_CLASS_NONE)
            loosePieces.push_back(pieceOf(o));
    }
    if (keptPieces.empty() || loosePieces.empty()) return;
    /* a loose piece taken is kept from then on: both grids span every piece */
    std::vector<Piece> all = keptPieces;
    all.insert(all.end(), loosePieces.begin(), loosePieces.end());
    const double side = std::max(page->dpi / 8, 8);
    PieceCells kept(side, all, keptPieces), loose(side, all, loosePieces);
    loose.sumFirst();
    /* Each kept piece b in turn, those taken before it included: the loose pieces near it that
     * may end a line from it first, and only when there are some its alike partners a, each
     * pair measured once; the probes of the picture come last, for what fits. */
    std::vector<size_t> ends;
    struct AlikePair {
        double angle; /* of the axis from a to b */
        size_t a;
        DashPair d;
    };
    std::vector<AlikePair> pairs;
    std::vector<double> pairAxes; /* the pairs' angles, ux, uy and reach beside, by quarter */
    std::vector<Piece> taken;
    std::vector<uint8_t> looseTaken(loose.pieces.size(), 0); /* its class no longer 0 */
    std::vector<size_t> seen; /* by kept piece: the last b (plus one) whose wedges met it */
    /* The wedge behind b where a partner of b lies for an end: its axis from the end through
     * b, its half angle the end's greatest distance off a pair's axis over its distance from b,
     * its radius what three pitches reach (a pitch of a third of the span at the least, the end
     * at least four fifths of a gap and half a dash past b); false when an end lies too near b
     * for a wedge narrower than a half plane.  Along it only the bands of distance where the
     * end fits at a pitch: k pitches span a to b and the end lies m + 1 pitches less half
     * their lengths' difference past b, within 1.5 + gap / 5 (the gap from 1 to lb), so
     * (m + 1) pitch is along - lu / 2 + lb / 2 less 1.5 + lb / 5 to more 1.5 + lb / 5, and a
     * pitch is lb + 1 to 2 lb; along is at least what the end's distance from the axis leaves,
     * lb lies between b's shorter side and its diagonal, lu between the end's shorter side and
     * the less of its diagonal and lb + 1.  Each band is held in a trapezoid of the wedge: its
     * edges from the inner radius out to the outer one's tangent. */
    struct Wedge {
        double xa, ya, xb, yb; /* the trapezoid's box, a pixel wider */
        double px[4], py[4];
    };
    std::vector<Wedge> wedges;
    const size_t wedgeEnds = 4;
    auto wedgesOf = [&](const Piece& b, double diagonal, double besideMost, double reach) {
        wedges.clear();
        const double lbLeast = std::min(b.w, b.h);
        for (size_t ui : ends) {
            const Piece& u = loose.pieces[ui];
            double ex = u.cx - b.cx, ey = u.cy - b.cy, dist = std::hypot(ex, ey);
            if (dist <= 2 * besideMost) return false;
            const double r = std::min(reach, 3.75 * (dist + 0.3 * diagonal + 1.5) + 1);
            const double axis = std::atan2(-ey, -ex), half = std::asin(besideMost / dist) + 1e-6;
            const double alongLeast = std::sqrt(dist * dist - besideMost * besideMost);
            const double luMost = std::min(std::hypot(u.w, u.h), diagonal + 1);
            const double low = alongLeast - luMost / 2 + 0.3 * lbLeast - 1.5;
            const double high = dist - std::min(u.w, u.h) / 2.0 + 0.7 * diagonal + 1.5;
            std::array<std::pair<double, double>, (dashesCrossed + 1) * (dashesCrossed + 1)> bands;
            int32_t n = 0;
            for (int32_t k = 1; k <= dashesCrossed + 1; k++)
                for (int32_t m = 0; m <= dashesCrossed; m++) {
                    const double ratio = double(k) / (m + 1);
                    const double lo = std::max(ratio * low, k * (lbLeast + 1));
                    const double hi = std::min({ratio * high, 2 * k * diagonal, r});
                    if (lo > hi) continue;
                    bands[n++] = {lo, hi};
                }
            /* overlapping bands as one (k / (m + 1) repeats: 1 / 1, 2 / 2 and 3 / 3 give one) */
            std::sort(bands.begin(), bands.begin() + n);
            int32_t merged = 0;
            for (int32_t j = 0; j < n; j++) {
                if (merged > 0 && bands[size_t(j)].first <= bands[size_t(merged - 1)].second)
                    bands[size_t(merged - 1)].second =
                        std::max(bands[size_t(merged - 1)].second, bands[size_t(j)].second);
                else
                    bands[size_t(merged++)] = bands[size_t(j)];
            }
            n = merged;
            const double ca = std::cos(axis - half), sa = std::sin(axis - half);
            const double cb = std::cos(axis + half), sb = std::sin(axis + half);
            for (int32_t j = 0; j < n; j++) {
                const double inner = std::max(bands[size_t(j)].first * (1 - 1e-9) - 1e-6, 0.0);
                const double outer = (bands[size_t(j)].second * (1 + 1e-9) + 1e-6) / std::cos(half);
                Wedge w{
                    0,
                    0,
                    0,
                    0,
                    {b.cx + inner * ca, b.cx + inner * cb, b.cx + outer * cb, b.cx + outer * ca},
                    {b.cy + inner * sa, b.cy + inner * sb, b.cy + outer * sb, b.cy + outer * sa}};
                w.xa = *std::min_element(w.px, w.px + 4) - 1;
                w.xb = *std::max_element(w.px, w.px + 4) + 1;
                w.ya = *std::min_element(w.py, w.py + 4) - 1;
                w.yb = *std::max_element(w.py, w.py + 4) + 1;
                wedges.push_back(w);
            }
        }
        return true;
    };
    /* by kept piece: -1 not yet looked at, else whether it has ink round its centre, without
     * which it is no straight stroke in any direction and neither rule can take an end by it */
    std::vector<int8_t> centred;
    auto stroked = [&](size_t i) {
        if (centred.size() <= i) centred.resize(kept.pieces.size(), -1);
        if (centred[i] < 0) centred[i] = inkRoundCentre(page->picture, kept.pieces[i]);
        return centred[i] == 1;
    };
    for (size_t bi = 0; bi < kept.pieces.size(); bi++) {
        const Piece b = kept.pieces[bi];
        /* b reaches no further than its diagonal along any axis, and the rules look no further
         * than their gaps allow: a partner lies within three pitches of two dash lengths, an
         * end within three pitches and a dash and a half */
        const double diagonal = std::hypot(b.w, b.h);
        double reach = (b.w + b.h) * 10.0 + 2; /* three pitches and a dash */
        const double endReach = std::min(reach, 7 * diagonal + 4);
        const int64_t endKeys[4] = {
            PieceCells::keyOf(b.cy - endReach, side), PieceCells::keyOf(b.cy + endReach, side),
            PieceCells::keyOf(b.cx - endReach, side), PieceCells::keyOf(b.cx + endReach, side)};
        /* no loose piece in reach on a clean stretch of the page: nothing to look at */
        if (loose.firstIn(endKeys) == 0 || !stroked(bi)) continue;
        /* both rules take an end only along a direction in which b passes for a dash: an end
         * on it (past crossed dashes) or within a pixel and half b's thickness of it (a pair's
         * axis), a partner's axis on it */
        DashCone cone;
        if (!dashCone(b, &cone)) continue;
        const double offCone = 1 + cone.thickest / 2 + 0.01;
        const int32_t longest = std::max(b.w, b.h) + 1;
        const double partnerReach = std::min(reach, 2.0 * (dashesCrossed + 1) * diagonal + 1);
        /* past crossed dashes an end is at least b's thickness along it less a pixel across
         * (endPastCrossedDash); b reaches no further than its diagonal along any direction, so
         * that thickness is at least its mass over its diagonal, and the end reaches no further
         * across than its width and height together */
        const double thinnestEnd = b.mass / (diagonal * (1 + 1e-9)) - 1 - 1e-9;
        ends.clear();
        loose.inCone(b.cx, b.cy, cone, offCone, endReach, endKeys, [&](size_t ui, const Piece& u) {
            double ex = u.cx - b.cx, ey = u.cy - b.cy;
            if (ex * ex + ey * ey <= endReach * endReach && std::max(u.w, u.h) <= longest &&
                !looseTaken[ui] && nearCone(cone, ex, ey, offCone))
                ends.push_back(ui);
        });
        if (ends.empty()) continue;
        /* A partner a has b's axis from a pass within a pixel and half b's thickness (at most
         * a quarter of its diagonal) of an end beyond b: with few ends each is asked. */
        const double besideMost = 1 + diagonal / 4 + 0.01;
        const bool fewEnds = ends.size() <= 16;
        auto besideSomeEnd = [&](const Piece& a) {
            double vx = b.cx - a.cx, vy = b.cy - a.cy, v2 = vx * vx + vy * vy;
            for (size_t ui : ends) {
                const Piece& u = loose.pieces[ui];
                double ex = u.cx - b.cx, ey = u.cy - b.cy, cross = ex * vy - ey * vx;
                if (ex * vx + ey * vy > -0.5 && cross * cross <= besideMost * besideMost * v2)
                    return true;
            }
            return false;
        };
        pairs.clear();
        auto partner = [&](size_t ai, const Piece& a) {
            /* boxes alike first: what every alike pair has, without a square root */
            if (ai == bi || !sidesAlike(a.w, b.w) || !sidesAlike(a.h, b.h) ||
                !nearCone(cone, b.cx - a.cx, b.cy - a.cy, 0) || !stroked(ai) ||
                (fewEnds && !besideSomeEnd(a)))
                return;
            DashPair d;
            if (dashPairAlike(a, b, d)) pairs.push_back({std::atan2(d.uy, d.ux), ai, d});
        };
        if (ends.size() <= wedgeEnds && wedgesOf(b, diagonal, besideMost, partnerReach)) {
            /* a partner behind b from an end: in the wedge of each end along b's directions, each
             * piece once */
            if (seen.size() < kept.pieces.size()) seen.resize(kept.pieces.size(), 0);
            for (const Wedge& w : wedges) {
                int64_t keys[4];
                kept.boxKeys(w.xa, w.ya, w.xb, w.yb, keys);
                kept.inPolygon(w.px, w.py, 4, keys, [&](size_t ai, const Piece& a) {
                    if (seen[ai] == bi + 1) return;
                    seen[ai] = bi + 1;
                    partner(ai, a);
                });
            }
        } else {
            int64_t keys[4];
            kept.nearKeys(b.cx, b.cy, partnerReach, keys);
            kept.inCone(b.cx, b.cy, cone, 0, std::numeric_limits<double>::infinity(), keys,
                        partner);
        }
        /* an end lies on a pair's axis beyond b, within a pixel and half the thickness of it:
         * the pairs by the direction of their axis, so that a piece meets only those its
         * direction from b allows */
        double thickest = 0;
        for (const AlikePair& p : pairs)
            thickest = std::max(thickest, p.d.tb);
        std::sort(pairs.begin(), pairs.end(),
                  [](const AlikePair& p, const AlikePair& q) { return p.angle < q.angle; });
        /* each end meets every pair in its window: their axes packed side by side, so that
         * the first test runs over them all at once */
        const size_t pairCount = pairs.size();
        pairAxes.resize(4 * pairCount);
        double* const pairAngle = pairAxes.data();
        double* const pairUx = pairAngle + pairCount;
        double* const pairUy = pairUx + pairCount;
        double* const pairBeside = pairUy + pairCount;
        for (size_t k = 0; k < pairCount; k++) {
            const DashPair& d = pairs[k].d;
            pairAngle[k] = pairs[k].angle;
            pairUx[k] = d.ux, pairUy[k] = d.uy, pairBeside[k] = 1 + d.tb / 2;
        }
        for (size_t ui : ends) {
            Piece& u = loose.pieces[ui];
            bool end = false;
            const double ex = u.cx - b.cx, ey = u.cy - b.cy;
            /* endOfDashes's first test, before the call: u beyond b on the axis; the pairs of
             * k0..k1 that pass it asked in order, until one takes u */
            auto tryRange = [&, ux = pairUx, uy = pairUy, beside = pairBeside](size_t k0,
                                                                               size_t k1) {
                for (size_t base = k0; base < k1 && !end; base += 64) {
                    const size_t n = std::min<size_t>(64, k1 - base);
                    uint64_t pass = 0;
                    for (size_t j = 0; j < n; j++) {
                        const size_t k = base + j;
                        const bool beyond = !(ex * ux[k] + ey * uy[k] <= 0);
                        const bool onAxis = !(std::fabs(ex * uy[k] - ey * ux[k]) > beside[k]);
                        pass |= uint64_t(beyond & onAxis) << j;
                    }
                    for (; pass && !end; pass &= pass - 1) {
                        const size_t k = base + size_t(__builtin_ctzll(pass));
                        end = endOfDashes(page->picture, kept.pieces[pairs[k].a], b, u, pairs[k].d);
                    }
                }
            };
            auto tryPairs = [&](double from, double to) {
                const size_t k0 =
                    size_t(std::lower_bound(pairAngle, pairAngle + pairCount, from) - pairAngle);
                const size_t k1 =
                    size_t(std::partition_point(pairAngle + k0, pairAngle + pairCount,
                                                [to](double angle) { return angle <= to; }) -
                           pairAngle);
                tryRange(k0, k1);
            };
            double dist = 0, sine = 2;
            if (pairs.size() > 32) {
                dist = std::hypot(ex, ey);
                sine = dist > 0 ? (1 + thickest / 2) / dist : 2;
            }
            if (sine >= 0.5) {
                tryRange(0, pairCount); /* few pairs, or u near b: every direction */
            } else {
                /* a hair wider than the test, so rounding cannot lose a pair */
                double theta = std::atan2(ey, ex), spread = std::asin(sine) + 1e-6;
                tryPairs(theta - spread, theta + spread);
                if (theta - spread < -M_PI) tryPairs(theta - spread + 2 * M_PI, M_PI + 1);
                if (theta + spread > M_PI) tryPairs(-M_PI - 1, theta + spread - 2 * M_PI);
            }
            if (end || (u.w + u.h >= thinnestEnd && nearCone(cone, ex, ey, 0) &&
                        endPastCrossedDash(page->picture, b, u))) {
                looseTaken[ui] = 1;
                u.object->cls = SC_CLASS_LINE_MARK;
                taken.push_back(u);
            }
        }
        /* a whole dash taken carries the line on: its own next piece is looked for */
        for (const Piece& u : taken)
            kept.add(u);
        taken.clear();
    }
}

int32_t pipelineSteps(ScPage* page) {
    LevelStatistics(page->ladder, 0);
    page->drawing = page->ladder->drawing;
    int32_t go = 1;
    if (!tidyState.borderOnly) go = pipelineAnalysis(page);
    if (go == 0) return 0;
    /* a rule's marks are known before the border step, which keeps line marks that run past
     * the page area into the margin and erases every other small object there */
    bool marks = !page->textExtract && !page->selectText;
    if (marks) keepMarkRuns(page);
    if (tidyState.params.borderObjects) BorderObjects(page);
    if (marks) keepDashEnds(page);
    scEraseStage(page);
    return 1;
}

/* Marks the objects of every text row with class 1: the row array, or while there is none
 * the page's row list. */
void markRowObjects(ScPage* page) {
    auto mark = [](TextRow* row) {
        for (ScObject* o = row->objects; o; o = o->next)
            o->cls = SC_CLASS_TEXT_KEPT;
    };
    if (page->rowArray) {
        for (int32_t i = 0; i < page->rowCount; i++)
            mark(page->rowArray[i]);
    } else {
        for (TextRow* row = page->rows; row; row = row->next)
            mark(row);
    }
}

} // namespace

ScEraseObserver scObserveErase = nullptr;

TPicture* Despeckle(TPicture* picture, TPicture* selection, int32_t flags) {
    if (!picture) return nullptr;
    DespeckleRun run{};
    run.picture = picture;
    run.selection = selection;
    run.flags = flags;
    despeckleSteps(&run);
    despeckleEnd(&run);
    return run.picture;
}

int32_t scPagePipeline(ScPage* page) {
    if (!page || !page->ladder) return 0;
    /* a report that unwinds a step is that step's failure */
    return vrRunGuarded([&] { return pipelineSteps(page); }) == 1 ? 1 : 0;
}

void scEraseStage(ScPage* page) {
    TPicture* picture = page->picture;
    if (page->textExtract || page->selectText) {
        markRowObjects(page);
        bool keepText = page->textExtract != 0;
        for (int32_t i = 0; i < page->objectCount; i++) {
            ScObject* o = page->objectArray[i];
            bool erase = (o->cls == SC_CLASS_TEXT_KEPT) != keepText;
            if (erase) scEraseObject(picture, o);
            if (scObserveErase) scObserveErase(o, page, erase);
        }
        return;
    }
    for (int32_t i = 0; i < page->objectCount; i++) {
        ScObject* o = page->objectArray[i];
        bool erase =
            o->cls == SC_CLASS_NONE || o->cls == SC_CLASS_DELETE || o->cls == SC_CLASS_NOISE;
        if (erase && o->turned) scTurnObject(o);
        if (erase && tidyState.skipRowCleaning && o->xmin >= page->xmin && o->xmax <= page->xmax &&
            o->ymin >= page->ymin && o->ymax <= page->ymax)
            erase = false;
        if (erase) scEraseObject(picture, o);
        if (scObserveErase) scObserveErase(o, page, erase);
    }
}

void scEraseObject(TPicture* picture, ScObject* object) {
    if (object->turned) scTurnObject(object);
    if (object->width == 1 || object->height == 1) {
        for (int32_t y = object->ymin; y <= object->ymax; y++)
            WriteSliceTPicture(picture, uint32_t(y), uint32_t(object->xmin), uint32_t(object->xmax),
                               0);
        return;
    }
    MoveObject(nullptr, picture, object);
}

int32_t scTurnBack(TPicture* picture) {
    return MirrorDiagonalTPicture(picture) || MirrorDiagonalTPicture(picture);
}
