/* The review of the trainable pattern sets: which patterns are shown under the orientation
 * and label lists, what each answer of the dialog does to the set, and the pattern preview. */
#include "enginetest.h"

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace {

struct Shown {
    int kind;
    std::string label;
    int len;
    double size, orientation;
    int confidence;
    bool previews; /* ocrPreviewNone first, ocrPreviewPattern second */
};

/* The dialog's side: every call is recorded, then answered by the test's script. */
struct Dialog {
    std::vector<Shown> shown;
    std::function<int(char* label, double* size, double* orientation)> answer;
};

Dialog& dialog() {
    static Dialog d;
    return d;
}

int verify(int kind, char* label, int len, double* size, double* orientation, int confidence,
           PreviewDrawFunc draw1, PreviewDrawFunc draw2, int* train) {
    *train = 1; /* the review ignores it */
    dialog().shown.push_back({kind, std::string(label, strnlen(label, size_t(len))), len, *size,
                              *orientation, confidence,
                              draw1 == ocrPreviewNone && draw2 == ocrPreviewPattern});
    return dialog().answer ? dialog().answer(label, size, orientation) : 1;
}

class TrainReview : public OcrEngineTest {
  protected:
    void SetUp() override {
        OcrEngineTest::SetUp();
        dialog() = Dialog{};
        runs().clear();
    }
    void TearDown() override {
        dialog() = Dialog{};
        OcrEngineTest::TearDown();
    }
    /* A trainable set of labelled patterns, head first; each pattern's cells differ. */
    static IcrPatternSet* trainableSet(std::vector<std::pair<const char*, int16_t>> patterns,
                                       int32_t train = 1) {
        std::vector<IcrPattern*> list;
        int n = 0;
        for (auto& [id, orient] : patterns) {
            n++;
            list.push_back(makePattern([n](int a, int b) { return a == n || b == n ? 255 : 0; }, id,
                                       orient, int16_t(10 + n)));
        }
        IcrPatternSet* s = makeSet(list);
        s->train = train;
        s->next = icrPatternSets;
        icrPatternSets = s;
        return s;
    }
    static std::vector<std::string> labelsShown() {
        std::vector<std::string> v;
        for (const Shown& s : dialog().shown)
            v.push_back(s.label);
        return v;
    }
    static std::vector<std::string> labelsIn(const IcrPatternSet* s) {
        std::vector<std::string> v;
        for (const IcrPattern* p : listOf(s))
            v.push_back(std::string(p->id, strnlen(p->id, ICR_ID_BYTES)));
        return v;
    }
};

TEST_F(TrainReview, OrientationAndLabelListsSelectThePatterns) {
    std::vector<char*> none;
    struct Case {
        const char* name;
        std::vector<int16_t> orients;
        int32_t numOrients; /* -1: the size of orients */
        std::vector<const char*> chars;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"no lists", {}, -1, {}, {"A", "B", "ABCDEFGH", "C", "A"}},
        {"270", {270}, -1, {}, {"B"}},
        {"90 and 270", {90, 270}, -1, {}, {"B", "C"}},
        {"0 only selects orient 0", {0}, -1, {}, {"A", "ABCDEFGH"}},
        {"a count without values", {}, 3, {}, {"A", "B", "ABCDEFGH", "C", "A"}},
        {"a value with no count", {270}, 0, {}, {"A", "B", "ABCDEFGH", "C", "A"}},
        {"label", {}, -1, {"A"}, {"A", "A"}},
        {"labels compared on 8 bytes", {}, -1, {"ABCDEFGHIJ"}, {"ABCDEFGH"}},
        {"the labels end at the first empty one", {}, -1, {"C", "", "B"}, {"C"}},
        {"an empty first label lists nothing", {}, -1, {"", "B"}, {"A", "B", "ABCDEFGH", "C", "A"}},
        {"both lists", {0}, -1, {"A", "C"}, {"A"}},
    };
    trainableSet({{"A", 0}, {"B", 270}, {"ABCDEFGH", 0}, {"C", 90}, {"A", 180}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog().shown.clear();
        std::vector<char*> chars;
        for (const char* s : c.chars)
            chars.push_back(const_cast<char*>(s));
        const int32_t numOrients = c.numOrients < 0 ? int32_t(c.orients.size()) : c.numOrients;
        EXPECT_EQ(ocrTrainText(numOrients, c.orients.empty() ? nullptr : c.orients.data(),
                               int32_t(chars.size()), chars.empty() ? nullptr : chars.data(),
                               verify),
                  1);
        EXPECT_EQ(labelsShown(), c.shown);
    }
    ASSERT_FALSE(dialog().shown.empty());
    const Shown& s = dialog().shown.front();
    EXPECT_EQ(s.kind, 3);
    EXPECT_EQ(s.len, ICR_ID_BYTES);
    EXPECT_EQ(s.confidence, 100);
    EXPECT_EQ(s.size, 11.0);
    EXPECT_EQ(s.orientation, 0.0);
    EXPECT_TRUE(s.previews);
}

/* Only sets marked for training are reviewed; a null verify function reviews nothing. */
TEST_F(TrainReview, OnlyTrainableSetsAreShown) {
    trainableSet({{"N", 0}}, 0);
    trainableSet({{"T", 0}, {"U", 0}});
    trainableSet({}); /* marked but empty */
    EXPECT_EQ(ocrTrainText(0, nullptr, 0, nullptr, verify), 1);
    EXPECT_EQ(labelsShown(), (std::vector<std::string>{"T", "U"}));
    dialog().shown.clear();
    EXPECT_EQ(ocrTrainText(0, nullptr, 0, nullptr, nullptr), 1);
    EXPECT_TRUE(dialog().shown.empty());
}

/* OK writes the corrections back, Ignore deletes at once (the fixture checks the heap), and
 * Cancel ends the review keeping the rest of the set. */
TEST_F(TrainReview, AnswersCorrectDeleteAndCancel) {
    IcrPatternSet* s = trainableSet({{"a", 0}, {"b", 90}, {"c", 0}, {"d", 0}, {"e", 0}});
    int call = 0;
    dialog().answer = [&call](char* label, double* size, double* orientation) {
        switch (call++) {
        case 0: /* a: relabelled to 8 bytes, resized, turned */
            std::memcpy(label, "LONGNAME", 8);
            *size = 23.9;
            *orientation = -90.5;
            return 1;
        case 1:
            return -1; /* b: ignored */
        case 2:
            return 1; /* c: confirmed as it is */
        default:
            return 0; /* d: cancel */
        }
    };
    EXPECT_EQ(ocrTrainText(0, nullptr, 0, nullptr, verify), 1);
    EXPECT_EQ(labelsShown(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(labelsIn(s), (std::vector<std::string>{"LONGNAME", "c", "d", "e"}));
    const IcrPattern* first = s->patterns;
    EXPECT_EQ(first->size, 23);
    EXPECT_EQ(first->orient, -90);
    EXPECT_EQ(first->next->size, 13) << "confirmed unchanged";
    EXPECT_EQ(first->next->next->size, 14) << "after the cancel";
}

/* Values the dialog hands back that a 16-bit field cannot hold. */
TEST_F(TrainReview, WildSizesAndOrientationsStayInTheField) {
    struct Case {
        double in;
        int16_t out;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 11},
        {std::numeric_limits<double>::infinity(), 32767},
        {-1e300, -32768},
        {40000.0, 32767},
        {-3.99, -3},
    };
    IcrPatternSet* s = trainableSet({{"x", 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        s->patterns->size = 11;
        s->patterns->orient = 11;
        dialog().answer = [&c](char*, double* size, double* orientation) {
            *size = *orientation = c.in;
            return 1;
        };
        ocrTrainText(0, nullptr, 0, nullptr, verify);
        EXPECT_EQ(s->patterns->size, c.out);
        EXPECT_EQ(s->patterns->orient, c.out);
    }
}

/* The preview of the pattern under review against the cells drawn by hand: each black cell a
 * square of cell rows, each run cell + 1 pixels wide, around the canvas centre. */
TEST_F(TrainReview, ThePreviewDrawsThePatternUnderReview) {
    IcrPatternSet* s = trainableSet({{"p", 0}});
    IcrPattern* p = s->patterns;
    std::memset(p->cells, 0, sizeof p->cells);
    p->cells[0][0] = 255;
    p->cells[19][2] = 255;
    p->cells[3][4] = 254; /* grey is not drawn */
    struct Case {
        int32_t w, h;
        int32_t cell;
    } cases[] = {{528, 201, 5}, {100, 61, 2}, {61, 100, 2}, {41, 41, 2},
                 {40, 400, 1},  {20, 20, 0},  {-50, 80, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        std::vector<Span> drawn;
        dialog().answer = [&](char*, double*, double*) {
            runs().clear();
            ocrPreviewNone(c.w, c.h, recordRun);
            EXPECT_TRUE(runs().empty());
            ocrPreviewPattern(c.w, c.h, recordRun);
            drawn = runs();
            return 1;
        };
        ocrTrainText(0, nullptr, 0, nullptr, verify);
        std::vector<Span> expected;
        for (auto [a, b] : {std::pair{0, 0}, std::pair{19, 2}}) {
            int32_t x = c.w / 2 + c.cell * a - 10 * c.cell, y = c.h / 2 + c.cell * b - 10 * c.cell;
            for (int32_t k = 0; k < c.cell; k++)
                expected.push_back({x, x + c.cell, y + k});
        }
        EXPECT_EQ(drawn, expected);
    }
    runs().clear();
    EXPECT_EQ(ocrPreviewPattern(528, 201, recordRun), 1);
    EXPECT_TRUE(runs().empty()) << "no pattern outside a review";
    /* nor after a review that deleted its pattern */
    dialog().answer = [](char*, double*, double*) { return -1; };
    ocrTrainText(0, nullptr, 0, nullptr, verify);
    EXPECT_EQ(ocrPreviewPattern(528, 201, recordRun), 1);
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(s->patterns, nullptr);
}

/* A review deletes and relabels patterns in the middle of a list the matcher has indexed and
 * answered from: its next answers follow the set as the review left it, above a floor and in
 * full. */
TEST_F(TrainReview, TheMatcherFollowsAReviewedSet) {
    ASSERT_EQ(initAngles({0}), 1);
    IcrPatternSet* s = trainableSet({{"a", 0}, {"b", 0}, {"c", 0}});
    auto read = [](const IcrPattern* probe, bool above) {
        int32_t label[8] = {}, confidence = 0, orientation = 0, size = 0, best = 0;
        IcrPattern* winner = nullptr;
        if (above) {
            if (!icrMatchAbove(icrPatternSets, probe, 100, icrOrientationMaps, label, &confidence,
                               &orientation, &size))
                return std::string("-");
        } else
            icrMatchPattern(icrPatternSets, probe, label, &confidence, &orientation, &size, &best,
                            &winner, icrOrientationMaps);
        return std::string(1, char(label[0]));
    };
    /* copies of b's and c's cells, as a probe made of the same pixels */
    IcrPattern* probeB = makePattern([](int a, int b) { return a == 2 || b == 2 ? 255 : 0; });
    IcrPattern* probeC = makePattern([](int a, int b) { return a == 3 || b == 3 ? 255 : 0; });
    for (bool above : {true, false}) {
        EXPECT_EQ(read(probeB, above), "b");
        EXPECT_EQ(read(probeC, above), "c");
    }
    int call = 0;
    dialog().answer = [&call](char* label, double*, double*) {
        switch (call++) {
        case 1:
            return -1; /* b: deleted */
        case 2:
            label[0] = 'z'; /* c: relabelled */
            return 1;
        default:
            return 1;
        }
    };
    EXPECT_EQ(ocrTrainText(0, nullptr, 0, nullptr, verify), 1);
    ASSERT_EQ(labelsIn(s), (std::vector<std::string>{"a", "z"}));
    for (bool above : {true, false}) {
        SCOPED_TRACE(above);
        EXPECT_EQ(read(probeC, above), "z");
        /* b's cross meets a's and c's in two cells: far below the floor, and read as one */
        const std::string b = read(probeB, above);
        if (above)
            EXPECT_EQ(b, "-");
        else
            EXPECT_TRUE(b == "a" || b == "z") << b;
    }
    icrFreePattern(probeB);
    icrFreePattern(probeC);
}

} // namespace
