/* The recognition driver over pictures of drawn glyphs, with a pattern set made from the same
 * glyphs: the text callback per orientation, the character verification and its write-back,
 * training, frames, the error table and a failure-injection sweep. */
#include "enginetest.h"

#include <cmath>
#include <limits>
#include <set>

namespace {

using refmodel::ErrorLog;

using Convert = OcrEngineTest;

TEST_F(Convert, ALineOfGlyphsIsOneString) {
    openGlyphSet();
    PicturePtr p(refmodel::toPicture(glyphLine("OTLV", 2)));
    ASSERT_EQ(convert(p.get(), ConvertArgs{}), 1);
    const EngineLog& log = engineLog();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].words, (std::vector<std::string>{"OTLV"}));
    EXPECT_EQ(log.calls[0].first, 1);
    EXPECT_EQ(log.calls[0].orientation, 0);
    EXPECT_EQ(log.calls[0].heights, (std::vector<double>{kGlyphHeight})) << "rows of ink";
    /* the bottom-left corner of the first glyph */
    EXPECT_EQ(log.calls[0].positions, (std::vector<double>{4, 8 + kGlyphHeight - 1}));
    EXPECT_TRUE(refmodel::samePixels(p.get(), Bitmap(64, 256))) << "the picture is consumed";
}

/* Without any search orientation nothing can be reported, so nothing counts as converted. */
TEST_F(Convert, NoOrientationConvertsNothing) {
    openGlyphSet();
    IcrOrientationMap* maps = icrOrientationMaps;
    icrOrientationMaps = nullptr;
    int r = convert(glyphLine("OT", 2), ConvertArgs{});
    icrOrientationMaps = maps;
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(engineLog().calls.empty());
}

TEST_F(Convert, AnEmptyPictureReportsNothing) {
    openGlyphSet();
    EXPECT_EQ(convert(Bitmap(40, 40), ConvertArgs{}), 0);
    EXPECT_TRUE(engineLog().calls.empty());
    EXPECT_EQ(rastErrorCode, 0);
}

/* A single pixel is a character of one point: read when minCharSize allows size 0, else it
 * has no label and belongs to no word, while the orientation is still reported. */
TEST_F(Convert, ASinglePixelIsACharacter) {
    openGlyphSet();
    Bitmap b(40, 40);
    b.set(20, 20, 1);
    ConvertArgs a;
    ASSERT_EQ(convert(b, a), 1);
    EXPECT_EQ(wordsOf().size(), 1u);
    EXPECT_EQ(wordsOf()[0].size(), 1u);
    engineLog().calls.clear();
    a.minCharSize = 1;
    ASSERT_EQ(convert(b, a), 1);
    ASSERT_EQ(engineLog().calls.size(), 1u);
    EXPECT_TRUE(wordsOf().empty());
}

/* Every search orientation is reported once, an empty one included; first only once.  A
 * null callback ends the call with 0 once the first orientation's words were built. */
TEST_F(Convert, TheCallbackRunsOncePerOrientation) {
    openGlyphSet({0, 90, 180});
    ASSERT_EQ(convert(glyphLine("OT", 2), ConvertArgs{}), 1);
    const EngineLog& log = engineLog();
    ASSERT_EQ(log.calls.size(), 3u);
    const int orientations[] = {0, 90, 180};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(log.calls[i].orientation, orientations[i]);
        EXPECT_EQ(log.calls[i].first, i == 0 ? 1 : 0);
    }
    EXPECT_EQ(log.calls[0].words, (std::vector<std::string>{"OT"}));
    EXPECT_TRUE(log.calls[1].words.empty());

    engineLog() = EngineLog{};
    ConvertArgs a;
    a.callback = nullptr;
    a.wordflag = 1;
    a.wordhighsim = 100;
    a.wordVerify = scriptedWordVerify;
    EXPECT_EQ(convert(glyphLine("OT", 2), a), 0);
    EXPECT_EQ(engineLog().offered.size(), 1u) << "the first orientation's words were built";
}

/* A glyph that reads the same after a quarter turn (the O) is matched at the first search
 * orientation that explains it; inside a line read at another orientation it is read again
 * at its neighbours' orientation and stays in their string.  Alone it keeps its reading. */
TEST_F(Convert, AGlyphFollowsTheOrientationOfItsLine) {
    openGlyphSet({90, 0});
    /* the O learnt at 90 degrees, met before the upright patterns: an O matches there first */
    TestChar o(glyphPoints(GLYPH_O));
    IcrPattern* p = nullptr;
    int32_t b[6];
    ASSERT_EQ(icrMakePattern(&o.ch, &p, 'O', 90, kGlyphHeight - 1, &b[0], &b[1], &b[2], &b[3],
                             &b[4], &b[5], 5, 0, 1000),
              1);
    p->next = icrPatternSets->patterns;
    icrPatternSets->patterns = p;
    ASSERT_EQ(convert(glyphLine("TOLV", 2), ConvertArgs{}), 1);
    ASSERT_EQ(engineLog().calls.size(), 2u);
    EXPECT_TRUE(wordsOf(0).empty());
    EXPECT_EQ(wordsOf(1), (std::vector<std::string>{"TOLV"}));

    engineLog() = EngineLog{};
    ASSERT_EQ(convert(glyphLine("O", 2), ConvertArgs{}), 1);
    EXPECT_EQ(wordsOf(0), (std::vector<std::string>{"O"})) << "read at 90 degrees";
}

/* Cancel in the word verification empties the rest of that orientation only: the following
 * orientations are still built and reported. */
TEST_F(Convert, AWordCancelEndsOnlyItsOrientation) {
    openGlyphSet({0, 90});
    Bitmap b = glyphLine("OT", 2);
    drawGlyphAt(b, GLYPH_L, 4, 36);
    engineLog().wordAnswer = [](int, char*, int*) { return 0; };
    ConvertArgs a;
    a.wordflag = 1;
    a.wordhighsim = 100;
    a.wordVerify = scriptedWordVerify;
    ASSERT_EQ(convert(b, a), 1);
    ASSERT_EQ(engineLog().calls.size(), 2u);
    EXPECT_EQ(engineLog().calls[0].words, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(engineLog().calls[1].orientation, 90);
    EXPECT_EQ(engineLog().offered.size(), 1u);
}

/* The character verification: who is shown, and what the answers do to the words. */
TEST_F(Convert, VerificationAnswersShapeTheWords) {
    struct Case {
        const char* name;
        int32_t recogthresh;
        int32_t wordflag;
        std::vector<std::string> ambiguous;
        std::function<int(int, char*, double*, double*, int*)> answer;
        int result;
        std::vector<std::string> shown;
        std::vector<std::string> words; /* of orientation 0; none when no call */
    };
    auto at = [](int which, std::function<int(char*, double*, double*)> f) {
        return [which, f](int i, char* label, double* size, double* orient, int*) {
            return i == which ? f(label, size, orient) : 1;
        };
    };
    const Case cases[] = {
        {"recogthresh 100 shows all", 100, 0, {}, nullptr, 1, {"O", "T", "L", "V"}, {"OTLV"}},
        {"wordflag shows none", 100, 1, {}, nullptr, 1, {}, {"OTLV"}},
        {"a sure match is not shown", 99, 0, {}, nullptr, 1, {}, {"OTLV"}},
        {"ambiguous labels are shown", -1, 0, {"T", "V"}, nullptr, 1, {"T", "V"}, {"OTLV"}},
        {"the list ends at an empty entry", -1, 0, {"", "T"}, nullptr, 1, {}, {"OTLV"}},
        {"ignore drops a character",
         100,
         0,
         {},
         at(1, [](char*, double*, double*) { return -1; }),
         1,
         {"O", "T", "L", "V"},
         {"O LV"}},
        {"cancel ends without text",
         100,
         0,
         {},
         at(2, [](char*, double*, double*) { return 0; }),
         0,
         {"O", "T", "L"},
         {}},
        {"an edited label is kept",
         100,
         0,
         {},
         at(1,
            [](char* l, double*, double*) {
                std::memcpy(l, "X\0", 2);
                return 1;
            }),
         1,
         {"O", "T", "L", "V"},
         {"OXLV"}},
        {"eight bytes without a zero",
         100,
         0,
         {},
         at(0,
            [](char* l, double*, double*) {
                std::memcpy(l, "ABCDEFGH", 8);
                return 1;
            }),
         1,
         {"O", "T", "L", "V"},
         {"ABCDEFGHTLV"}},
    };
    openGlyphSet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engineLog() = EngineLog{};
        engineLog().answer = c.answer;
        ConvertArgs a;
        a.recogthresh = c.recogthresh;
        a.wordflag = c.wordflag;
        a.wordhighsim = -1; /* take every word as read */
        a.ambiguous = c.ambiguous;
        a.verify = scriptedVerify;
        EXPECT_EQ(convert(glyphLine("OTLV", 2), a), c.result);
        std::vector<std::string> shown;
        for (const auto& s : engineLog().shown)
            shown.push_back(s.label);
        EXPECT_EQ(shown, c.shown);
        if (c.words.empty())
            EXPECT_TRUE(engineLog().calls.empty());
        else
            EXPECT_EQ(wordsOf(), c.words);
    }
}

/* What is passed to the verification, and how size and orientation come back. */
TEST_F(Convert, SizeAndOrientationWriteBack) {
    struct Case {
        const char* name;
        double size; /* NaN: as shown */
        double orient;
        std::vector<std::string> at0, at90;
        std::vector<double> heights0, heights90;
    };
    const double asShown = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"unchanged", asShown, 0, {"OT"}, {}, {20}, {}},
        {"a new size is the height", 30, 0, {"OT"}, {}, {31}, {}},
        {"size 0 has no lower bound", 0, 0, {"OT"}, {}, {20}, {}},
        {"turned to 90: the box width", asShown, 90, {"T"}, {"O"}, {20}, {12}},
        {"turned to 90 with a size", 25, 90, {"T"}, {"O"}, {20}, {26}},
        {"an infinite size is ignored",
         std::numeric_limits<double>::infinity(),
         0,
         {"OT"},
         {},
         {20},
         {}},
    };
    openGlyphSet({0, 90});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engineLog() = EngineLog{};
        engineLog().answer = [&c](int i, char*, double* size, double* orient, int*) {
            if (i != 0) return 1;
            if (!std::isnan(c.size)) *size = c.size;
            *orient = c.orient;
            return 1;
        };
        ConvertArgs a;
        a.recogthresh = 100;
        a.verify = scriptedVerify;
        ASSERT_EQ(convert(glyphLine("OT", 2), a), 1);
        const EngineLog& log = engineLog();
        ASSERT_EQ(log.shown.size(), 2u);
        EXPECT_EQ(log.shown[0].size, kGlyphHeight - 1) << "the height is shown as the size";
        EXPECT_EQ(log.shown[0].orientation, 0);
        EXPECT_EQ(log.shown[0].confidence, 100);
        EXPECT_EQ(log.shown[0].kind, 3);
        ASSERT_EQ(log.calls.size(), 2u);
        EXPECT_EQ(log.calls[0].words, c.at0);
        EXPECT_EQ(log.calls[1].words, c.at90);
        EXPECT_EQ(log.calls[0].heights, c.heights0);
        EXPECT_EQ(log.calls[1].heights, c.heights90);
    }
}

/* A character turned to 90 degrees is framed about its centre: its insertion point is the
 * turned box's bottom-left corner, which lies at the picture's bottom right of the glyph. */
TEST_F(Convert, FramesTurnAboutTheCentre) {
    double x, y;
    ocrRotatePoint(20, 10, 10, 10, 90, &x, &y);
    EXPECT_NEAR(x, 10, 1e-5);
    EXPECT_NEAR(y, 0, 1e-5) << "a positive angle turns counter-clockwise as seen";
    ocrRotatePoint(x, y, 10, 10, -90, &x, &y);
    EXPECT_NEAR(x, 20, 1e-5);
    EXPECT_NEAR(y, 10, 1e-5);

    openGlyphSet({0, 90});
    engineLog().answer = [](int, char*, double*, double* orient, int*) {
        *orient = 90;
        return 1;
    };
    ConvertArgs a;
    a.recogthresh = 100;
    a.verify = scriptedVerify;
    Bitmap b(64, 64);
    drawGlyphAt(b, GLYPH_O, 4, 8);
    ASSERT_EQ(convert(b, a), 1);
    ASSERT_EQ(engineLog().calls.size(), 2u);
    ASSERT_EQ(engineLog().calls[1].positions.size(), 2u);
    EXPECT_NEAR(engineLog().calls[1].positions[0], 15, 1e-4);
    EXPECT_NEAR(engineLog().calls[1].positions[1], 27, 1e-4);
}

/* Training needs the caller's icrflag: without it a ticked train learns nothing; with it the
 * probe joins the set marked for training under the label as the user left it. */
TEST_F(Convert, TrainingFollowsIcrflag) {
    for (int icrflag : {0, 1}) {
        SCOPED_TRACE(icrflag);
        icrResetState();
        openGlyphSet({0}, 1);
        engineLog() = EngineLog{};
        engineLog().answer = [](int i, char* label, double*, double*, int* train) {
            if (i == 0) {
                std::memcpy(label, "Q", 2);
                *train = 1;
            }
            return 1;
        };
        ConvertArgs a;
        a.recogthresh = 100;
        a.icrflag = icrflag;
        a.verify = scriptedVerify;
        ASSERT_EQ(convert(glyphLine("OT", 2), a), 1);
        EXPECT_EQ(engineLog().shown[0].kind, icrflag ? 1 : 3);
        EXPECT_EQ(patternCount(), GLYPH_COUNT + icrflag);
        if (icrflag) {
            EXPECT_EQ(std::string(icrPatternSets->patterns->id, 1), "Q");
        }
    }
}

/* Touching glyphs are read as two characters only with the split on and references loaded. */
TEST_F(Convert, TheSplitRunsOnlyWhenAskedAndLoaded) {
    openGlyphSet();
    ConvertArgs a;
    a.touchflag = 1;
    ASSERT_EQ(convert(glyphLine("OT", 0), a), 1);
    EXPECT_EQ(wordsOf()[0].size(), 1u) << "no references";
    std::string text;
    for (int g = 0; g < GLYPH_COUNT; g++)
        text += srfRecord(*glyphImage(Glyph(g)), glyphName(Glyph(g)));
    ASSERT_EQ(ocrTouchInit(nullptr, textFile(text).c_str()), 0);
    engineLog() = EngineLog{};
    a.touchflag = 0;
    ASSERT_EQ(convert(glyphLine("OT", 0), a), 1);
    EXPECT_EQ(wordsOf()[0].size(), 1u) << "not asked";
    engineLog() = EngineLog{};
    a.touchflag = 1;
    ASSERT_EQ(convert(glyphLine("OT", 0), a), 1);
    EXPECT_EQ(wordsOf(), (std::vector<std::string>{"OT"}));
    ocrTouchInit(nullptr, nullptr);
}

/* Every row of the error table reaches the hook with its text and then its code. */
TEST_F(Convert, ErrorTableTexts) {
    const std::pair<OcrError, std::pair<int, const char*>> rows[] = {
        {OCR_ERR_CHAR_NODE, {19, "ERROR: Can't allocate new character node"}},
        {OCR_ERR_POINT_LIST, {19, "ERROR: Can't allocate new point list"}},
        {OCR_ERR_STACK, {19, "ERROR: Can't allocate stack space"}},
        {OCR_ERR_UNDERFLOW, {6, "ERROR: Stack underflow"}},
        {OCR_ERR_NULL_STACK, {18, "ERROR: Null stack pointer"}},
        {OCR_ERR_NULL_IMAGE, {7, "ERROR: Null image handle"}},
        {OCR_ERR_GC, {5, "ERROR: GC color out of range"}},
        {OCR_ERR_MEMORY, {19, "ERROR: Out of memory in Character Recognition"}},
        {OCR_ERR_RECOGNITION, {18, "ERROR: Failure in Character Recognition"}},
        {OCR_ERR_FREE, {18, "ERROR: Can't free memory in character recognition"}},
        {OCR_ERR_ALLOCATION, {19, "ERROR: Memory allocation error\n"}},
    };
    for (const auto& [error, row] : rows) {
        ErrorLog log;
        EXPECT_EQ(ocrFail(error), 0);
        ASSERT_EQ(refmodel::ErrorLog::items().size(), 1u);
        EXPECT_EQ(log.last().code, row.first);
        EXPECT_EQ(log.last().name, row.second);
        EXPECT_EQ(rastErrorCode, row.first);
    }
}

TEST_F(Convert, ANullPictureIsReported) {
    openGlyphSet();
    ErrorLog log;
    EXPECT_EQ(convert(nullptr, ConvertArgs{}), 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.last().code, 7);
    EXPECT_EQ(log.last().name, "ERROR: Null image handle");
    EXPECT_TRUE(engineLog().calls.empty());
}

/* Every allocation of a full recognition fails in turn: each failure that ends the call is
 * reported with a row of the table (or the picture core's own), nothing leaks, and the
 * allocation rows of extraction, recognition and the word stage are all reached. */
TEST_F(Convert, EveryAllocationFailureIsReportedAndReleased) {
    openGlyphSet({0, 90});
    std::string refs;
    for (int g = 0; g < GLYPH_COUNT; g++)
        refs += srfRecord(*glyphImage(Glyph(g)), glyphName(Glyph(g)));
    ASSERT_EQ(ocrTouchInit(nullptr, textFile(refs).c_str()), 0);
    std::vector<std::string> dicts = {textFile("TOT\nLOT\n")};
    std::vector<char*> names = {dicts[0].data()};
    ASSERT_EQ(ocrWordInit(1, names.data(), nullptr, -1, nullptr), 0);
    Bitmap b = glyphLine("OT", 0);
    drawGlyphAt(b, GLYPH_L, 60, 8);
    drawGlyphAt(b, GLYPH_V, 80, 40);
    ConvertArgs a;
    a.recogthresh = 100;
    a.verify = scriptedVerify;
    a.wordflag = 0;
    a.touchflag = 1;
    std::set<std::string> texts;
    const std::set<std::string> allowed = {
        "ERROR: Can't allocate new character node", "ERROR: Can't allocate new point list",
        "ERROR: Can't allocate stack space",        "ERROR: Out of memory in Character Recognition",
        "ERROR: Failure in Character Recognition",  "ERROR: Memory allocation error\n",
        "ERROR: Can't allocate new image tile"};
    for (int wordflag : {0, 1}) {
        a.wordflag = wordflag;
        a.wordVerify = wordflag ? scriptedWordVerify : nullptr;
        a.wordhighsim = 100;
        long total = 0;
        {
            PicturePtr p(refmodel::toPicture(b));
            heapResetAllocCount();
            ASSERT_EQ(convert(p.get(), a), 1);
            total = heapAllocCount();
        }
        EXPECT_GT(total, 40) << "the sweep covers a whole recognition";
        for (long n = 1; n <= total; n++) {
            SCOPED_TRACE(n);
            PicturePtr p(refmodel::toPicture(b));
            engineLog() = EngineLog{};
            ErrorLog log;
            heapFailAfter(n);
            int r = convert(p.get(), a);
            heapFailAfter(0);
            if (log.empty()) {
                /* the matcher answers "no cut" when it runs out of memory */
                EXPECT_EQ(r, 1) << "a failure went unreported";
                continue;
            }
            for (const auto& item : refmodel::ErrorLog::items()) {
                EXPECT_TRUE(allowed.count(item.name)) << item.name;
                texts.insert(item.name);
            }
            if (r == 1) {
                /* only the word verification's frame may fail without ending the call */
                EXPECT_EQ(log.last().name, "ERROR: Out of memory in Character Recognition");
            } else {
                EXPECT_NE(rastErrorCode, 0);
            }
        }
    }
    for (const char* t :
         {"ERROR: Can't allocate new character node", "ERROR: Can't allocate new point list",
          "ERROR: Can't allocate stack space", "ERROR: Out of memory in Character Recognition",
          "ERROR: Memory allocation error\n"})
        EXPECT_TRUE(texts.count(t)) << t;
    ocrTouchInit(nullptr, nullptr);
}

} // namespace
