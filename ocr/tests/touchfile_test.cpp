/* The parameter file and the reference pattern file: round trips, the malformed corpus
 * (tests/data, made by make_malformed.py) and running out of memory. */
#include "touchtest.h"

namespace {

using TouchFileTest = OcrTest;

std::string recordName(size_t i) {
    std::string name = std::to_string(i);
    return name.insert(0, 1, 'r');
}

std::vector<std::string> loadedNames() {
    std::vector<std::string> names;
    for (int i = 0; i < refState.count; i++)
        names.push_back(refState.list[i]->className);
    return names;
}

TEST_F(TouchFileTest, Parameters) {
    struct Case {
        const char* what;
        std::string text;
        int result;
        double penalty, weight;
    } cases[] = {
        {"two numbers", "0.25\n2.5\n", 0, 0.25, 2.5},
        {"blanks before, words after", "  0.5 penalty\n\t3 weight\nmore\n", 0, 0.5, 3},
        {"carriage returns", "0.5\r\n1.5\r\n", 0, 0.5, 1.5},
        {"an empty file", "", 1, 0.4, 1.4},
        {"a word first", "penalty 0.5\n1.5\n", 1, 0.4, 1.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ocrResetState();
        EXPECT_EQ(refReadParams(textFile(c.text).c_str()), c.result);
        EXPECT_EQ(refState.penalty, c.penalty);
        EXPECT_EQ(refState.weight, c.weight);
    }
    EXPECT_EQ(refReadParams(nullptr), 1);
    EXPECT_EQ(refReadParams(""), 1);
    EXPECT_EQ(refReadParams("/nonexistent/zeltext.cfg"), 1);
}

/* Malformed parameter files leave both numbers as they were. */
TEST_F(TouchFileTest, MalformedParameterFiles) {
    struct Case {
        const char* file;
        int result;
        double penalty, weight;
    } cases[] = {
        {"cfg-one-number.cfg", 1, 0.3, 1.2},         {"cfg-not-a-number.cfg", 1, 0.3, 1.2},
        {"cfg-not-finite-penalty.cfg", 1, 0.3, 1.2}, {"cfg-not-finite-weight.cfg", 1, 0.3, 1.2},
        {"cfg-long-first-line.cfg", 0, 0.7, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        refState.penalty = 0.3, refState.weight = 1.2;
        EXPECT_EQ(refReadParams(dataPath(c.file).c_str()), c.result);
        EXPECT_EQ(refState.penalty, c.penalty);
        EXPECT_EQ(refState.weight, c.weight);
    }
}

/* Images written as records read back as the same features, whatever blank rows and
 * columns surround the ink, with records back to back. */
TEST_F(TouchFileTest, RecordsReadBackAsTheirImages) {
    std::vector<CharImagePtr> images;
    for (int g = 0; g < GLYPH_COUNT; g++)
        images.push_back(glyphImage(Glyph(g)));
    CharImagePtr wide = blankImage(199, 70);
    fillBox(wide.get(), 0, 69, 198, 69);
    fillBox(wide.get(), 100, 0, 101, 69);
    images.push_back(std::move(wide));
    CharImagePtr dot = blankImage(1, 1);
    setPixel(dot.get(), 0, 0);
    images.push_back(std::move(dot));

    std::string text = "a header line\n\n";
    for (size_t i = 0; i < images.size(); i++) {
        const CharImage& im = *images[i];
        if (i == 1) { /* the same glyph moved right and down inside a larger frame */
            CharImagePtr moved = blankImage(im.width + 5, im.height + 3);
            for (int c = 0; c < im.width; c++)
                for (int r = 0; r < im.height; r++)
                    if (im.pixels[c * REF_IMAGE_ROWS + r]) setPixel(moved.get(), c + 5, r + 3);
            text += srfRecord(*moved, "moved");
        } else {
            text += srfRecord(im, recordName(i).c_str());
        }
    }
    ASSERT_EQ(refReadPatterns(textFile(text).c_str()), REF_READ_OK);
    ASSERT_EQ(refState.count, int(images.size()));
    for (size_t i = 0; i < images.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(refState.list[i]->className, i == 1 ? "moved" : recordName(i));
        EXPECT_TRUE(sameFeatures(*refState.list[i], *features(*images[i])));
    }
}

TEST_F(TouchFileTest, MalformedReferenceFiles) {
    struct Case {
        const char* file;
        int result;
        std::vector<std::string> names; /* loaded, in order; for more than 4 the count */
        int count;
    } cases[] = {
        {"srf-empty.srf", 1, {}, 0},
        {"srf-no-record.srf", 1, {}, 0},
        {"srf-no-star.srf", 0, {"a", "b"}, 2},
        {"srf-missing-quote.srf", 0, {"a"}, 1},
        {"srf-missing-colon.srf", 0, {"a"}, 1},
        {"srf-missing-rows.srf", 0, {"a"}, 1},
        {"srf-long-class-name.srf", 0, {"ABCDEFGHIJKLMNO", "open"}, 2},
        {"srf-oversize-image.srf", 0, {"big", "small"}, 2},
        {"srf-over-fifty-records.srf", 0, {}, REF_MAX_PATTERNS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        refFreePatterns();
        EXPECT_EQ(refReadPatterns(dataPath(c.file).c_str()), c.result);
        EXPECT_EQ(refState.count, c.count);
        if (!c.names.empty()) {
            EXPECT_EQ(loadedNames(), c.names);
        }
    }
    /* The oversize image keeps 70 rows and the columns before 200 (the '|' is column 0). */
    ASSERT_EQ(refReadPatterns(dataPath("srf-oversize-image.srf").c_str()), REF_READ_OK);
    CharImagePtr clipped = blankImage(199, 70);
    fillBox(clipped.get(), 0, 0, 198, 0);
    fillBox(clipped.get(), 0, 0, 0, 69);
    EXPECT_TRUE(sameFeatures(*refState.list[0], *features(*clipped)));
    /* Over fifty: the first fifty records, in order. */
    ASSERT_EQ(refReadPatterns(dataPath("srf-over-fifty-records.srf").c_str()), REF_READ_OK);
    EXPECT_STREQ(refState.list[0]->className, "r00");
    EXPECT_STREQ(refState.list[49]->className, "r49");
}

/* A file that cannot be read keeps the list; a file that can replaces it. */
TEST_F(TouchFileTest, TheListIsReplacedOnlyByAReadableFile) {
    ASSERT_EQ(refReadPatterns(dataPath("srf-no-star.srf").c_str()), REF_READ_OK);
    EXPECT_EQ(refReadPatterns("/nonexistent/zeltext.srf"), REF_READ_NO_FILE);
    EXPECT_EQ(refReadPatterns(nullptr), REF_READ_NO_FILE);
    EXPECT_EQ(refReadPatterns(dataPath("srf-no-record.srf").c_str()), REF_READ_NO_FILE);
    EXPECT_EQ(loadedNames(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(refReadPatterns(dataPath("srf-missing-quote.srf").c_str()), REF_READ_OK);
    EXPECT_EQ(loadedNames(), std::vector<std::string>{"a"});
}

/* Every allocation of a load fails in turn: 2 and no list, nothing leaked. */
TEST_F(TouchFileTest, RunningOutOfMemory) {
    for (int fail = 1;; fail++) {
        SCOPED_TRACE(fail);
        ASSERT_EQ(refReadPatterns(dataPath("srf-no-star.srf").c_str()), REF_READ_OK);
        heapFailAfter(fail);
        int result = refReadPatterns(dataPath("srf-long-class-name.srf").c_str());
        heapFailAfter(0);
        if (result == REF_READ_OK) {
            EXPECT_EQ(loadedNames(), (std::vector<std::string>{"ABCDEFGHIJKLMNO", "open"}));
            break;
        }
        EXPECT_EQ(result, REF_READ_NO_MEMORY);
        EXPECT_EQ(refState.count, 0);
        EXPECT_EQ(refState.list, nullptr);
    }
}

} // namespace
