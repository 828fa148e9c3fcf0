/*
 * textconvert_test.cpp - the text recognition commands through RasterEdit: a conversion of
 * drawn glyphs with what it leaves of the selection, the re-entry rule in its callbacks and its
 * failures; the results of the word lists' set-up and save and of loading the
 * touching-character references.
 */
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "icr.h"
#include "lexicon.h"
#include "ocr.h"
#include "selection_fixture.h"

namespace {

using refmodel::Bitmap;

// Drives the text commands through RasterEdit and checks their result codes together with the
// files, the picture and what the callbacks recorded. TextCommands gives each test a temporary
// directory and hands empty handles to both init commands afterwards; ConvertText adds a 96 x 64
// picture of drawn glyphs and a pattern set made from the same drawings. A conversion test picks a
// window, fills a handle with record(), runs the command and compares the global textSeen and the
// pixels with a model. Memory failures are switched on just around the command under test and off
// again before the checks.
class TextCommands : public EngineTest {
  protected:
    std::string dir;
    std::vector<std::string> made;
    void SetUp() override {
        EngineTest::SetUp();
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // string literal.
        char name[] = "/tmp/redittextXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        // A test that left early at an ASSERT may still have a failure armed, which would hit the
        // clean-up commands below.
        heapFailAfter(0);
        aHandleTextWordInit none = {};
        RasterEdit(REDIT_TEXT_WORD_INIT, &none);
        aHandleTextTouchInit drop = {};
        RasterEdit(REDIT_TEXT_TOUCH_INIT, &drop);
        for (const std::string& f : made)
            std::remove(f.c_str());
        // rmdir removes only an empty directory, so the files listed in made have to go first.
        rmdir(dir.c_str());
        EngineTest::TearDown();
    }
    // Writes a file into the test's directory and notes it for TearDown. The handles take a bare
    // char pointer to the name, so the caller has to keep the returned string alive while a
    // command uses it.
    std::string file(const char* name, const std::string& text) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        made.push_back(path);
        return path;
    }
    // A file that cannot be opened reads as an empty string, so a lost file shows up as a
    // difference from the expected text.
    static std::string contents(const std::string& path) {
        std::string s;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            for (int c; (c = std::fgetc(f)) != EOF;)
                s += char(c);
            std::fclose(f);
        }
        return s;
    }
    /* The first result other than 27 (the work heap itself) while every allocation from the
     * n-th on fails. */
    static int32_t underFailure(int32_t command, void* handle) {
        // Each round lets one more allocation succeed before the failures begin, so the search
        // moves past the set-up of the work heap into the command's own allocations.
        for (long n = 1; n < 50; n++) {
            heapFailAfter(n, 1);
            int32_t r = RasterEdit(command, handle);
            heapFailAfter(0);
            // Success ends the search too: a command that hides the failure returns 0 here and
            // misses the code its test expects.
            if (r != REDIT_RES_MEMORY) return r;
        }
        return -1;
    }
};

TEST_F(TextCommands, WordInitMapsItsResults) {
    std::string good = file("main.dic", "ALPHA\nBETA\n");
    std::string missing = dir + "/no/such.dic";
    char* names[] = {good.data(), missing.data()};
    // The flags start at 5, a value the command is not expected to write, so the 0 and 1 checked
    // below must come from the call.
    int32_t flags[2] = {5, 5};
    aHandleTextWordInit h = {2, names, flags, -1, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_WORD_INIT, &h), 19) << "an unreadable dictionary";
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 1);
    // The count of 1 leaves the unreadable second name out, and the same array then gives success.
    aHandleTextWordInit one = {1, names, flags, -1, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_WORD_INIT, &one), 0);
    std::string other = file("other.dic", "GAMMA\n");
    char* more[] = {other.data()};
    aHandleTextWordInit parse = {1, more, flags, -1, nullptr};
    EXPECT_EQ(underFailure(REDIT_TEXT_WORD_INIT, &parse), 2) << "a dictionary not read";
}

TEST_F(TextCommands, WordSaveWritesOrAnswers6KeepingTheOldFile) {
    aHandleTextWordSave save = {-1};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_WORD_SAVE, &save), 0) << "no training dictionary";
    std::string old;
    // WORD0 to WORD9 take 6 bytes each with the newline and WORD10 to WORD99 take 7, so the file
    // has 60 + 630 = 690 bytes, far above the 32-byte limit set below.
    for (int i = 0; i < 100; i++)
        old += "WORD" + std::to_string(i) + "\n";
    std::string train = file("train.dic", old);
    char* names[] = {train.data()};
    aHandleTextWordInit h = {1, names, nullptr, 0, nullptr};
    ASSERT_EQ(RasterEdit(REDIT_TEXT_WORD_INIT, &h), 0);
    char word[] = "EXTRA";
    ASSERT_EQ(lexAddWord(word, train.c_str()), 1);

    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    // Crossing the file size limit raises SIGXFSZ, which by default ends the process; with the
    // signal ignored the write fails with an error that the command can report.
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t r = RasterEdit(REDIT_TEXT_WORD_SAVE, &save);
    // Limit and signal handler belong to the whole process, so both are put back before a check
    // can write output or leave the test.
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(contents(train), old) << "the old dictionary is whole";

    // The second save shows that the failed one kept the added word in memory: 100 old words and
    // EXTRA make 101, with the new word at the end.
    EXPECT_EQ(RasterEdit(REDIT_TEXT_WORD_SAVE, &save), 0);
    EXPECT_EQ(save.numOfWords, 101);
    EXPECT_EQ(contents(train), old + "EXTRA\n");
}

TEST_F(TextCommands, TouchInitMapsItsResults) {
    aHandleTextTouchInit drop = {};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_TOUCH_INIT, &drop), 19) << "dropping answers 1";
    std::string missing = dir + "/missing.srf";
    aHandleTextTouchInit none = {nullptr, missing.data()};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_TOUCH_INIT, &none), 19);
    std::string refs = file("refs.srf", "------\n'I'\n: 1\n|***\n|***\n|***\n");
    aHandleTextTouchInit load = {nullptr, refs.data()};
    EXPECT_EQ(RasterEdit(REDIT_TEXT_TOUCH_INIT, &load), 0);
    // Three failures stay distinct: 27 for the work heap, which underFailure skips, 19 for a file
    // that cannot be read, and 1 for the references themselves.
    EXPECT_EQ(underFailure(REDIT_TEXT_TOUCH_INIT, &load), 1) << "the references out of memory";
}

/* ---- REDIT_CONVERT_TEXT ---- */

using seltest::readPicture;
using seltest::sameBitmap;

// Both the picture and the patterns are drawn at this size, so a glyph in the picture matches its
// pattern pixel for pixel.
constexpr int kGlyphW = 12, kGlyphH = 20;

/* Blocky glyphs, 12 x 20 with strokes 3 thick, top-left corner at (x, y). */
void drawGlyph(Bitmap& b, char g, int x, int y) {
    const int w = kGlyphW, h = kGlyphH;
    switch (g) {
    // With its corner at (22, 8) the O covers columns 22 to 33 and rows 8 to 27: bars on rows 8 to
    // 10 and 25 to 27, sides on columns 22 to 24 and 31 to 33. fillRect includes both corners.
    case 'O':
        b.fillRect(x, y, x + w - 1, y + 2, 1);
        b.fillRect(x, y + h - 3, x + w - 1, y + h - 1, 1);
        b.fillRect(x, y, x + 2, y + h - 1, 1);
        b.fillRect(x + w - 3, y, x + w - 1, y + h - 1, 1);
        break;
    case 'T':
        b.fillRect(x, y, x + w - 1, y + 2, 1);
        // The stem takes columns 5 to 7 of the 12, which leaves five columns on its left and four
        // on its right.
        b.fillRect(x + w / 2 - 1, y, x + w / 2 + 1, y + h - 1, 1);
        break;
    case 'L':
        b.fillRect(x, y, x + 2, y + h - 1, 1);
        b.fillRect(x, y + h - 3, x + w - 1, y + h - 1, 1);
        break;
    default:
        break;
    }
}

/* What the recognition callbacks saw. */
struct TextSeen {
    // One entry per call of the text callback, holding the words of that call. An entry without
    // words therefore differs from no entry, which means the callback never ran.
    std::vector<std::vector<std::string>> calls;
    int verified = 0;
    // The value seenVerify returns: 1 lets the recognition go on, 0 cancels it.
    int verifyAnswer = 1;
    // Both nested results start at -1, so a verify callback that never ran cannot pass for one
    // whose commands were answered.
    int32_t nestedErase = -1;
    int32_t nestedStatus = -1;
};
// The callbacks are plain functions without a user pointer, so they report through this global,
// which has to be reset before each conversion that counts calls.
TextSeen textSeen;

int seenText(int count, char** words, double*, double*, int, int) {
    // The words are copied into strings, so the checks after the command do not depend on how long
    // the caller keeps its arrays.
    std::vector<std::string> v(words, words + count);
    textSeen.calls.push_back(v);
    return 1;
}

int seenVerify(int, char*, int, double*, double*, int, PreviewDrawFunc draw1, PreviewDrawFunc,
               int*) {
    textSeen.verified++;
    // The preview is drawn into a lambda that does nothing: the call exercises the drawing
    // function while the recognition is under way, and its output is not checked.
    draw1(528, 201, [](int32_t, int32_t, int32_t) {});
    // Issued while REDIT_CONVERT_TEXT is still running. A later call overwrites these results, so
    // a test sees those of the last character.
    textSeen.nestedErase = RasterEdit(REDIT_ERASE, nullptr);
    aHandleStatus status;
    textSeen.nestedStatus = RasterEdit(REDIT_STATUS, &status);
    return textSeen.verifyAnswer;
}

// Fixture for the conversions. T, O and L stand side by side on rows 8 to 27, in columns 8 to 19,
// 22 to 33 and 36 to 47; a second O on rows 36 to 55 lies below the usual window and shows whether
// an erase reaches too far.
class ConvertText : public TextCommands {
  protected:
    // Bitmap takes rows before columns: 64 high and 96 wide.
    Bitmap drawing{64, 96};
    void SetUp() override {
        TextCommands::SetUp();
        textSeen = TextSeen{};
        drawGlyph(drawing, 'T', 8, 8);
        drawGlyph(drawing, 'O', 22, 8);
        drawGlyph(drawing, 'L', 36, 8);
        drawGlyph(drawing, 'O', 60, 36); /* outside the window below */
        ASSERT_EQ(setLayer(0), 0);
        ASSERT_NO_FATAL_FAILURE(seltest::load(drawing));
        aHandleFunction f = {};
        f.span = seltest::recordSpan;
        ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &f), 0);
        aHandleColor c = {seltest::kFg, seltest::kBg, seltest::kHl, seltest::recordColour};
        ASSERT_EQ(RasterEdit(REDIT_COLOR, &c), 0);
        // The view rectangle is as large as the picture, 96 x 64, so the window coordinates in the
        // tests can be read as pixels.
        aHandleZoom z = {{0, 0, 96, 64}, 64, 96, 0, 0};
        ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
        // One orientation alone, so a conversion that runs to its end calls the text callback
        // once; the tests rely on that when they expect one entry in calls.
        int16_t angles[] = {0};
        aHandleICRInit init = {reinterpret_cast<uint16_t*>(angles), 1};
        ASSERT_EQ(RasterEdit(REDIT_TEXT_ICR_INIT, &init), 0);
        openGlyphSet("TOL");
    }
    void TearDown() override {
        // The set is closed by the number openGlyphSet gave it, before the base class takes the
        // engine down.
        aHandleICRClose close = {setID};
        RasterEdit(REDIT_TEXT_ICR_CLOSE, &close);
        TextCommands::TearDown();
    }
    /* One set of patterns made from the glyphs as the recogniser makes its probes. */
    void openGlyphSet(const char* glyphs) {
        // The first pattern takes set->patterns as its next link, so the list has to start out
        // null, which the zeroed memory provides.
        auto* set = static_cast<IcrPatternSet*>(memCalloc(sizeof(IcrPatternSet)));
        for (const char* g = glyphs; *g; g++) {
            Bitmap b(kGlyphH, kGlyphW);
            drawGlyph(b, *g, 0, 0);
            std::vector<OcrPoint> pts;
            // Collects the black pixels as points, row by row. The T gives 87 of them: 36 in the
            // bar and 60 in the stem, less the 9 they share.
            for (int y = 0; y < b.rows; y++)
                for (int x = 0; x < b.columns; x++)
                    if (b.get(x, y)) pts.push_back({double(x), double(y)});
            // The character just borrows the points; pts goes at the end of the round while the
            // pattern stays in the set.
            OcrCharacter ch = {nullptr, 0, 0, int32_t(pts.size()), pts.data()};
            IcrPattern* p = nullptr;
            int32_t box[6];
            ASSERT_EQ(icrMakePattern(&ch, &p, *g, 0, kGlyphH - 1, &box[0], &box[1], &box[2],
                                     &box[3], &box[4], &box[5], 5, 0, 1000),
                      1);
            // Each pattern goes to the front, so "TOL" leaves the list in the order L, O, T.
            p->next = set->patterns;
            set->patterns = p;
        }
        // The number is set before the set joins the global list, where REDIT_TEXT_ICR_CLOSE finds
        // it at the end of the test.
        set->fileID = setID;
        set->next = icrPatternSets;
        icrPatternSets = set;
    }
    /* Picks the window in adding mode. */
    static void pickWindow(double x0, double y0, double x1, double y1) {
        ASSERT_NO_FATAL_FAILURE(seltest::startPicking());
        ASSERT_EQ(seltest::window(x0, y0, x1, y1), 0);
    }
    // Settings under which the drawn glyphs are read without asking the user: the threshold is 0
    // and no verify function is set. Tests that want the verify callback raise the threshold to
    // 100 and add the function.
    static aHandleTextConvert record(int32_t delraster = 0) {
        aHandleTextConvert h = {};
        h.char_alignment = 50;
        h.spacesize = 0.5;
        h.recogthresh = 0;
        h.callback = seenText;
        h.delraster = delraster;
        h.maxSpaces = 3;
        h.maxCharSize = 500;
        return h;
    }
    // Models an erased window on a copy of the picture; the corners are inclusive, as in fillRect.
    static Bitmap without(const Bitmap& b, int x0, int y0, int x1, int y1) {
        Bitmap out = b;
        out.fillRect(x0, y0, x1, y1, 0);
        return out;
    }
    int32_t setID = 1;
};

TEST_F(ConvertText, WithoutPicksNothingRuns) {
    // Erasing is requested on purpose: with nothing picked, even this form must leave the picture
    // alone.
    aHandleTextConvert h = record(1);
    EXPECT_EQ(RasterEdit(REDIT_CONVERT_TEXT, &h), 0);
    EXPECT_TRUE(textSeen.calls.empty());
    EXPECT_TRUE(sameBitmap(readPicture(), drawing));
}

TEST_F(ConvertText, RecognisedTextEndsOrErasesTheSelection) {
    for (int32_t delraster : {0, 1}) {
        SCOPED_TRACE(delraster);
        // Loading again gives the second round the full picture and no selection left over from
        // the first.
        ASSERT_NO_FATAL_FAILURE(seltest::load(drawing));
        textSeen = TextSeen{};
        ASSERT_NO_FATAL_FAILURE(pickWindow(0, 0, 56, 32));
        aHandleTextConvert h = record(delraster);
        EXPECT_EQ(RasterEdit(REDIT_CONVERT_TEXT, &h), 0);
        ASSERT_EQ(textSeen.calls.size(), 1u);
        // The gaps between the glyphs are two columns wide, 20 to 21 and 34 to 35, too narrow to
        // split the text, so the three letters arrive as one word.
        EXPECT_EQ(textSeen.calls[0], (std::vector<std::string>{"TOL"}));
        Bitmap after = delraster ? without(drawing, 0, 0, 56, 32) : drawing;
        EXPECT_TRUE(sameBitmap(readPicture(), after));
        if (delraster) {
            EXPECT_EQ(RasterEdit(REDIT_UNDO, nullptr), 0);
            EXPECT_TRUE(sameBitmap(readPicture(), drawing)) << "the erase is undoable";
        }
    }
}

/* A glyph that the window cuts is no text, and it stays whole in the picture, the selection
 * erased or not (the tops of letters cut by a window once became hyphens). */
TEST_F(ConvertText, GlyphsCutByTheWindowStayUnread) {
    for (int32_t delraster : {0, 1}) {
        SCOPED_TRACE(delraster);
        ASSERT_NO_FATAL_FAILURE(seltest::load(drawing));
        textSeen = TextSeen{};
        // The O covers columns 22 to 33 and the window ends at 27, so six of its twelve columns
        // are inside.
        ASSERT_NO_FATAL_FAILURE(pickWindow(0, 0, 27, 32)); /* T whole, the O cut */
        aHandleTextConvert h = record(delraster);
        EXPECT_EQ(RasterEdit(REDIT_CONVERT_TEXT, &h), 0);
        ASSERT_EQ(textSeen.calls.size(), 1u);
        EXPECT_EQ(textSeen.calls[0], (std::vector<std::string>{"T"}));
        Bitmap after = drawing;
        if (delraster) { /* only the T leaves */
            // without() cannot serve as the model here, since clearing the window would also take
            // columns 22 to 27 of the O. The T is drawn on an empty bitmap and used as a mask
            // instead.
            Bitmap t(after.rows, after.columns);
            drawGlyph(t, 'T', 8, 8);
            for (int y = 0; y < after.rows; y++)
                for (int x = 0; x < after.columns; x++)
                    if (t.get(x, y)) after.set(x, y, 0);
        }
        EXPECT_TRUE(sameBitmap(readPicture(), after));
    }
}

/* Characters that are all unrecognised still report every orientation (result 1 of the
 * recogniser): the selection ends with its pixels back, or is erased undoably with delraster. */
TEST_F(ConvertText, UnrecognisedCharactersStillEndOrEraseTheSelection) {
    for (int32_t delraster : {0, 1}) {
        SCOPED_TRACE(delraster);
        ASSERT_NO_FATAL_FAILURE(seltest::load(drawing));
        textSeen = TextSeen{};
        ASSERT_NO_FATAL_FAILURE(pickWindow(0, 0, 56, 32));
        aHandleTextConvert h = record(delraster);
        h.minCharSize = 100; /* every character too small to be read */
        EXPECT_EQ(RasterEdit(REDIT_CONVERT_TEXT, &h), 0);
        ASSERT_EQ(textSeen.calls.size(), 1u);
        // The callback did run, but with a count of 0; compare the tests below, where calls itself
        // stays empty.
        EXPECT_TRUE(textSeen.calls[0].empty());
        Bitmap after = delraster ? without(drawing, 0, 0, 56, 32) : drawing;
        EXPECT_TRUE(sameBitmap(readPicture(), after));
        if (delraster) {
            EXPECT_EQ(RasterEdit(REDIT_UNDO, nullptr), 0);
            EXPECT_TRUE(sameBitmap(readPicture(), drawing));
        }
    }
}

/* A selection without characters, and a recognition the user cancels, put the selected pixels
 * back, keep the selection and answer 0 without text. */
TEST_F(ConvertText, NothingConvertedPutsTheSelectionBack) {
    // The second O starts at row 36 and the L ends at column 47, so this window holds no black
    // pixel.
    ASSERT_NO_FATAL_FAILURE(pickWindow(60, 0, 95, 30)); /* white */
    aHandleTextConvert h = record(1);
    EXPECT_EQ(RasterEdit(REDIT_CONVERT_TEXT, &h), 0);
    EXPECT_TRUE(textSeen.calls.empty());
    EXPECT_TRUE(sameBitmap(readPicture(), drawing));

    // The first half keeps its selection, so the picture is loaded again before another window is
    // picked.
    ASSERT_NO_FATAL_FAILURE(seltest::load(drawing));
    ASSERT_NO_FATAL_FAILURE(pickWindow(0, 0, 56, 32));
    h.recogthresh = 100;
    h.ptrVerifyFunction = seenVerify;
    textSeen.verifyAnswer = 0;
    EXPECT_EQ(RasterEdit(REDIT_CONVERT_TEXT, &h), 0);
    // The answer 0 to the first character stops the recognition, so the other two are never asked
    // about.
    EXPECT_EQ(textSeen.verified, 1);
    EXPECT_TRUE(textSeen.calls.empty());
    EXPECT_TRUE(sameBitmap(readPicture(), drawing));
}

/* The verify callbacks run under the re-entry rule: an erase from inside is refused, a status
 * query answers. */
TEST_F(ConvertText, CallbacksMayNotChangeWhatTheRecognitionHolds) {
    ASSERT_NO_FATAL_FAILURE(pickWindow(0, 0, 56, 32));
    aHandleTextConvert h = record(0);
    h.recogthresh = 100;
    h.ptrVerifyFunction = seenVerify;
    EXPECT_EQ(RasterEdit(REDIT_CONVERT_TEXT, &h), 0);
    // One question for each of T, O and L, since verifyAnswer is 1 after SetUp.
    EXPECT_EQ(textSeen.verified, 3);
    EXPECT_EQ(textSeen.nestedErase, REDIT_RES_LIBRARY);
    EXPECT_EQ(textSeen.nestedStatus, REDIT_OK);
    EXPECT_TRUE(sameBitmap(readPicture(), drawing));
}

/* A selection that cannot be copied is put back whole and answered 27, also when putting it
 * back cannot copy tiles either. */
TEST_F(ConvertText, ASelectionThatCannotBeCopiedIsPutBack) {
    for (int all : {0, 1}) {
        SCOPED_TRACE(all);
        ASSERT_NO_FATAL_FAILURE(seltest::load(drawing));
        ASSERT_NO_FATAL_FAILURE(pickWindow(0, 0, 56, 32));
        // The hook captures nothing and so reads the flag from a static. It is assigned separately
        // because a static's initialiser would run in the first round alone.
        static int failAll;
        failAll = all;
        // Arming the failure inside the hook lets whatever the command allocates before that point
        // succeed. The next allocation then fails: alone when failAll is 0, with those after it
        // when it is 1.
        reditSvc.observeWork = [](int32_t) { heapFailAfter(1, failAll); };
        aHandleTextConvert h = record(1);
        int32_t r = RasterEdit(REDIT_CONVERT_TEXT, &h);
        heapFailAfter(0);
        // reditSvc outlives the test, so a hook left here would arm failures in later commands.
        reditSvc.observeWork = nullptr;
        EXPECT_EQ(r, REDIT_RES_MEMORY);
        EXPECT_TRUE(textSeen.calls.empty());
        EXPECT_TRUE(sameBitmap(readPicture(), drawing));
    }
}

TEST_F(ConvertText, NumbersThatAreNotWholeAreRefused) {
    // The last two are finite but do not fit an int32_t, whose lowest value is -2147483648.
    const double bad[] = {std::nan(""), INFINITY, 1e300, -3e9};
    for (double v : bad) {
        SCOPED_TRACE(v);
        ASSERT_NO_FATAL_FAILURE(seltest::load(drawing));
        ASSERT_NO_FATAL_FAILURE(pickWindow(0, 0, 56, 32));
        aHandleTextConvert h = record(1);
        h.char_alignment = v;
        // The refusal has to come before anything is erased, which the picture shows because
        // delraster is 1.
        EXPECT_EQ(RasterEdit(REDIT_CONVERT_TEXT, &h), REDIT_RES_BAD_VALUE);
        EXPECT_TRUE(textSeen.calls.empty());
        EXPECT_TRUE(sameBitmap(readPicture(), drawing));
    }
}

} // namespace
