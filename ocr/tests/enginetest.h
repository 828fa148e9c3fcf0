/*
 * enginetest.h - fixture and helpers of the recognition engine tests: glyphs drawn into
 * pictures, a pattern set made from the same glyphs, scripted verify callbacks, and the text
 * callback's record of every orientation it was called for.
 */
#ifndef ZELRAST_OCR_TESTS_ENGINETEST_H
#define ZELRAST_OCR_TESTS_ENGINETEST_H

#include "icrtest.h"
#include "lexicon.h"
#include "ocr.h"
#include "refmodel.h"
#include "tpxform.h"
#include "touchtest.h"
#include "../source/ocrpriv.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using refmodel::Bitmap;
using refmodel::PicturePtr;

/* The runs a preview callback drew, as (x0, x1, y); recordRun is the callback. */
using Span = std::tuple<int32_t, int32_t, int32_t>;
inline std::vector<Span>& runs() {
    static std::vector<Span> v;
    return v;
}
inline void recordRun(int32_t x0, int32_t x1, int32_t y) {
    runs().push_back({x0, x1, y});
}

/* Draws a glyph of touchtest.h with its top-left corner at (x, y). */
inline void drawGlyphAt(Bitmap& b, Glyph g, int x, int y) {
    CharImagePtr im = glyphImage(g);
    for (int c = 0; c < im->width; c++)
        for (int r = 0; r < im->height; r++)
            if (im->pixels[c * REF_IMAGE_ROWS + r]) b.set(x + c, y + r, 1);
}

/* The points of a glyph at (x, y), as a character. */
inline std::vector<OcrPoint> glyphPoints(Glyph g, int x = 0, int y = 0) {
    Bitmap b(y + kGlyphHeight, x + kGlyphWidth);
    drawGlyphAt(b, g, x, y);
    std::vector<OcrPoint> v;
    for (int r = 0; r < b.rows; r++)
        for (int c = 0; c < b.columns; c++)
            if (b.get(c, r)) v.push_back({double(c), double(r)});
    return v;
}

/* One orientation's call of the text callback. */
struct TextCall {
    int orientation;
    int first;
    std::vector<std::string> words;
    std::vector<double> heights;
    std::vector<double> positions;
};

/* Everything the callbacks saw; the callbacks are plain functions, so the record is global. */
struct EngineLog {
    std::vector<TextCall> calls;
    /* the character verification: labels shown, with what was passed */
    struct Shown {
        std::string label;
        int kind;
        double size;
        double orientation;
        int confidence;
    };
    std::vector<Shown> shown;
    /* the answer of the character verification for each call, by index; default 1 */
    std::function<int(int index, char* label, double* size, double* orientation, int* train)>
        answer;
    /* the word verification */
    struct Offered {
        std::string recognised, best, proposal;
        int similarity;
        int train;
        int numPoints;
        int size;
    };
    std::vector<Offered> offered;
    std::function<int(int index, char* out, int* train)> wordAnswer;
};

inline EngineLog& engineLog() {
    static EngineLog log;
    return log;
}

inline int recordText(int count, char** words, double* heights, double* positions, int orientation,
                      int first) {
    TextCall c{orientation, first, {}, {}, {}};
    for (int i = 0; i < count; i++) {
        c.words.push_back(words[i]);
        c.heights.push_back(heights[i]);
        c.positions.push_back(positions[2 * i]);
        c.positions.push_back(positions[2 * i + 1]);
    }
    engineLog().calls.push_back(c);
    return 1;
}

inline int scriptedVerify(int kind, char* label, int len, double* size, double* orientation,
                          int confidence, PreviewDrawFunc, PreviewDrawFunc, int* train) {
    EngineLog& log = engineLog();
    EXPECT_EQ(len, 8);
    EXPECT_EQ(*train, 0);
    log.shown.push_back(
        {std::string(label, strnlen(label, 8)), kind, *size, *orientation, confidence});
    int index = int(log.shown.size()) - 1;
    return log.answer ? log.answer(index, label, size, orientation, train) : 1;
}

inline int scriptedWordVerify(const char* recognised, const char* best, const char* proposal,
                              char* out, int len, double*, int similarity, PreviewDrawFunc,
                              PreviewDrawFunc, int* train) {
    EngineLog& log = engineLog();
    EXPECT_EQ(len, 80);
    log.offered.push_back({recognised, best, proposal, similarity, *train,
                           ocrState.preview.numPoints, ocrState.preview.size});
    std::strcpy(out, proposal);
    int index = int(log.offered.size()) - 1;
    return log.wordAnswer ? log.wordAnswer(index, out, train) : 1;
}

/* The arguments of ocrConvertText, with defaults that read every glyph of the set. */
struct ConvertArgs {
    int32_t charAlignment = 50;
    double spacesize = 0.5;
    callbackTextString callback = recordText;
    int32_t recogthresh = 0;
    int32_t icrflag = 0;
    int32_t maxSpaces = 3;
    int32_t minCharSize = 0;
    int32_t maxCharSize = 500;
    std::vector<std::string> ambiguous;
    TextVerifyFunc verify = nullptr;
    int32_t wordflag = 0;
    int32_t wordlowsim = 50;
    int32_t wordhighsim = 90;
    WordVerifyFunc wordVerify = nullptr;
    int32_t touchflag = 0;
};

class OcrEngineTest : public IcrTest {
  protected:
    void SetUp() override {
        IcrTest::SetUp();
        rastClearError();
        ocrResetEngine();
        engineLog() = EngineLog{};
        /* the line drawer keeps one growing run buffer in the process heap: have it before
         * the leak baseline is taken */
        warmLineDrawer();
        blocks = heapLiveBlocks(heapProcess());
    }
    void TearDown() override {
        ocrResetEngine();
        engineLog() = EngineLog{};
        IcrTest::TearDown();
    }

    static void warmLineDrawer() {
        refmodel::RastHeapScope heap;
        PicturePtr p = refmodel::whitePicture(8, 8);
        GeoExtents all = {0, 0, 8, 8};
        rastDisplayImageAsLineDraw(
            p.get(), [](int32_t, int32_t, int32_t) {}, 0, 0, 2048, 1, &all);
    }

    /* Tables, the search angles and one open set holding a pattern of each glyph, made from the
     * glyph by icrMakePattern as the engine makes its probes. */
    void openGlyphSet(std::vector<int16_t> angles = {0}, int32_t train = 0) {
        ASSERT_EQ(initAngles(angles), 1);
        std::vector<IcrPattern*> patterns;
        for (int g = 0; g < GLYPH_COUNT; g++) {
            TestChar c(glyphPoints(Glyph(g)));
            IcrPattern* p = nullptr;
            int32_t b[6];
            ASSERT_EQ(icrMakePattern(&c.ch, &p, glyphName(Glyph(g))[0], 0, kGlyphHeight - 1, &b[0],
                                     &b[1], &b[2], &b[3], &b[4], &b[5], 5, 0, 1000),
                      1);
            patterns.push_back(p);
        }
        IcrPatternSet* s = makeSet(patterns);
        s->train = train;
        s->next = icrPatternSets;
        icrPatternSets = s;
    }

    static int convert(TPicture* picture, const ConvertArgs& a) {
        std::vector<char*> amb;
        for (const std::string& s : a.ambiguous)
            amb.push_back(const_cast<char*>(s.c_str()));
        return ocrConvertText(picture, a.charAlignment, a.spacesize, a.callback, icrOrientationMaps,
                              a.recogthresh, a.icrflag, a.maxSpaces, a.minCharSize, a.maxCharSize,
                              amb.empty() ? nullptr : amb.data(), int32_t(amb.size()), a.verify,
                              a.wordflag, a.wordlowsim, a.wordhighsim, a.wordVerify, a.touchflag);
    }

    /* Converts a picture of the bitmap and frees it. */
    static int convert(const Bitmap& b, const ConvertArgs& a) {
        PicturePtr p(refmodel::toPicture(b));
        return convert(p.get(), a);
    }

    static std::vector<std::string> wordsOf(int call = 0) {
        const EngineLog& log = engineLog();
        return call < int(log.calls.size()) ? log.calls[size_t(call)].words
                                            : std::vector<std::string>{"<no call>"};
    }

    static int patternCount() {
        int n = 0;
        for (IcrPatternSet* s = icrPatternSets; s; s = s->next)
            n += int(listOf(s).size());
        return n;
    }
};

/* A text line of glyphs: each letter of text (O, T, L, V; ' ' leaves a gap) drawn gap pixels
 * after the previous one, on a picture of the given size, top at row y. */
inline Bitmap glyphLine(const std::string& text, int gap, int rows = 64, int columns = 256,
                        int x = 4, int y = 8) {
    Bitmap b(rows, columns);
    for (char ch : text) {
        for (int g = 0; g < GLYPH_COUNT; g++)
            if (glyphName(Glyph(g))[0] == ch) drawGlyphAt(b, Glyph(g), x, y);
        x += kGlyphWidth + gap;
    }
    return b;
}

#endif
