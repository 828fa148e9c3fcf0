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
#include "rast.h"

#include <cmath>
#include <cstring>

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

/* Whether neighbour j of i is settled: some other neighbour of j was read at j's orientation. */
bool ocrSettled(const OcrNeighbour* all, int32_t n, int32_t j, int32_t i) {
    for (int32_t k = 0; k < n; k++)
        if (k != i && k != j && all[k].r->label[0] && all[k].orientation == all[j].orientation &&
            ocrNear(all[j], all[k]))
            return true;
    return false;
}

/* The orientation the neighbours of character i were read at, each counting 1, or 2 when it
 * is settled in a line of its own orientation: the one with at least 2 and more than any other
 * orientation, its own included; else its own. */
int32_t ocrNeighbourOrientation(const OcrNeighbour* all, int32_t n, int32_t i) {
    const OcrNeighbour& a = all[i];
    int32_t angles[8], votes[8], kinds = 0;
    for (int32_t j = 0; j < n; j++) {
        const OcrNeighbour& b = all[j];
        if (j == i || !b.r->label[0] || !ocrNear(a, b)) continue;
        int32_t k = 0;
        while (k < kinds && angles[k] != b.orientation)
            k++;
        if (k == kinds) {
            if (kinds == 8) continue;
            angles[kinds] = b.orientation, votes[kinds++] = 0;
        }
        votes[k] += ocrSettled(all, n, j, i) ? 2 : 1;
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
    if (!all) return; /* the readings stay as matched */
    int32_t m = 0;
    for (; chars && results; chars = chars->next, results = results->next, m++) {
        OcrNeighbour& a = all[m];
        icrCharBounds(chars, &a.x0, &a.x1, &a.y0, &a.y1);
        a.r = results;
        a.c = chars;
    }
    for (int pass = 0; pass < 2; pass++) {
        for (int32_t i = 0; i < m; i++)
            all[i].orientation = all[i].r->orientation;
        for (int32_t i = 0; i < m; i++) {
            OcrNeighbour& a = all[i];
            if (shown[i] || !a.r->label[0]) continue;
            const int32_t o = ocrNeighbourOrientation(all, m, i);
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
            }
            icrFreePattern(probe);
        }
    }
    memFree(all);
}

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

int ocrConvertText(TPicture* picture, int32_t char_alignment, double spacesize,
                   callbackTextString callback, const IcrOrientationMap* angles,
                   int32_t recogthresh, int32_t icrflag, int32_t maxSpaces, int32_t minCharSize,
                   int32_t maxCharSize, char** ambiguous, int32_t numAmbiguous,
                   TextVerifyFunc ptrVerifyFunction, int32_t wordflag, int32_t wordlowsim,
                   int32_t wordhighsim, WordVerifyFunc ptrWordVerifyFunction, int32_t touchflag) {
    ocrState.icrflag = icrflag;
    RastGC gc = {};
    rastSetGCColor(&gc, 1);
    OcrCharacter* chars = nullptr;
    OcrResult* results = nullptr;
    int done = 0;
    if (!ocrExtractCharacters(picture, &gc, &chars) || !chars) {
        ocrFreeCharacters(chars);
        return 0;
    }
    const OcrWordOptions wo = {char_alignment < 0 ? 0 : char_alignment,
                               spacesize > 0 ? spacesize : 1.0,
                               maxSpaces,
                               wordflag,
                               wordlowsim,
                               wordhighsim,
                               ptrWordVerifyFunction};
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
