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
    pv.points = static_cast<OcrPoint*>(memAlloc(size_t(c->numPoints) * sizeof(OcrPoint)));
    if (!pv.points) return ocrFail(OCR_ERR_MEMORY);
    std::memcpy(pv.points, c->points, size_t(c->numPoints) * sizeof(OcrPoint));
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
int ocrRecogniseOne(const OcrCharacter* c, OcrResult* r, const OcrRecogOptions* o) {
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
    for (const OcrCharacter* c = chars; c; c = c->next) {
        auto* r = static_cast<OcrResult*>(memCalloc(sizeof(OcrResult)));
        if (!r) return ocrFail(OCR_ERR_MEMORY);
        *tail = r;
        tail = &r->next;
        int v = ocrRecogniseOne(c, r, o);
        if (v != OCR_STAGE_DONE) return v;
    }
    return OCR_STAGE_DONE;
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
        for (int32_t i = 0; i < chars->numPoints; i++) {
            double x, y;
            ocrRotatePoint(chars->points[i].x, chars->points[i].y, cx, cy, -r->orientation, &x, &y);
            if (i == 0 || x < r->xmin) r->xmin = x;
            if (i == 0 || x > r->xmax) r->xmax = x;
            if (i == 0 || y < r->ymin) r->ymin = y;
            if (i == 0 || y > r->ymax) r->ymax = y;
        }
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
    const OcrRecogOptions ro = {recogthresh,  minCharSize,       maxCharSize, ambiguous,
                                numAmbiguous, ptrVerifyFunction, wordflag};
    const OcrWordOptions wo = {char_alignment < 0 ? 0 : char_alignment,
                               spacesize > 0 ? spacesize : 1.0,
                               maxSpaces,
                               wordflag,
                               wordlowsim,
                               wordhighsim,
                               ptrWordVerifyFunction};
    if ((!touchflag || !ocrState.touchLoaded ||
         ocrSplitTouching(&chars, minCharSize, maxCharSize)) &&
        ocrRecognise(chars, &results, &ro) == OCR_STAGE_DONE) {
        ocrFrames(chars, results);
        done = ocrReportOrientations(&chars, &results, angles, callback, &wo);
    }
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
