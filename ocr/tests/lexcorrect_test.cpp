/* Word correction: the worked cases, the order in which equal candidates win, the named
 * lists, long words, and the weighted distance against a plain dynamic programme on random
 * words. */
#include "ocrtest.h"
#include "../source/lexpriv.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using LexCorrectTest = OcrTest;

struct CorrectCase {
    const char* what;
    const char* costFile;   /* null: defaults */
    const char* mainWords;  /* a main dictionary file */
    const char* namedWords; /* a named list "train", or null */
    const char* word;
    int similarity;
    const char* best;
};

void checkCorrectCases(const CorrectCase* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const CorrectCase& c = cases[i];
        SCOPED_TRACE(c.what);
        ocrResetState();
        if (c.costFile) readCosts(c.costFile);
        ASSERT_EQ(readWords(c.mainWords), LEX_READ_OK);
        if (c.namedWords) {
            ASSERT_EQ(readWords(c.namedWords, "train"), LEX_READ_OK);
        }
        char best[LEX_WORD_BYTES];
        EXPECT_EQ(lexCorrectWord(c.word, best), c.similarity);
        EXPECT_STREQ(best, c.best);
    }
}

TEST_F(LexCorrectTest, WorkedCases) {
    const CorrectCase cases[] = {
        {"an empty dictionary proposes the word", nullptr, "", nullptr, "WORD", 0, "WORD"},
        {"an exact hit", nullptr, "WORD\nWARD\n", nullptr, "WARD", 100, "WARD"},
        {"0 read for O costs nothing", nullptr, "WORD\n", nullptr, "W0RD", 100, "WORD"},
        {"trailing punctuation costs 0.1 and stays", nullptr, "WORD\n", nullptr, "WORD.", 100,
         "WORD."},
        {"three digit classes: digits", nullptr, "\\d\\d\\d\n", nullptr, "123", 100, "123"},
        {"three digit classes: Z is nearest to 2", nullptr, "\\d\\d\\d\n", nullptr, "1Z3", 94,
         "123"},
        {"a letter class keeps a lowercase letter", nullptr, "\\a\\a\n", nullptr, "Ab", 55, "Ab"},
        {"a letter class turns a digit into its letter", nullptr, "X\\a\n", nullptr, "X8", 90,
         "XB"},
        {"an added class shows as ?", "I(\\c)=100\n", "A\\dC\n", nullptr, "AC", 100, "A?C"},
        {"one substitution in one character", nullptr, "Q\n", nullptr, "W", 10, "Q"},
        {"no word within three characters", nullptr, "ABCDEFG\n", nullptr, "AB", 0, "AB"},
        {"named list: classes match any member", nullptr, "", "\\d\\d-\\a\n", "12-x", 100, "12-x"},
        {"named list: nearer than the main lists", nullptr, "WXYZ\n", "WORK\n", "WORD", 78, "WORK"},
        {"named list: equal to the main lists loses", nullptr, "WORM\n", "WORK\n", "WORD", 78,
         "WORM"},
        {"named list: beyond three characters once the main lists found a word", "I(\\c)=100\n",
         "ZZ\n", "ABCDEFG\n", "AB", 10, "ZZ"},
        {"named list: any length when the main lists found none", "I(\\c)=100\n", "", "ABCDEFG\n",
         "AB", 100, "ABCDEFG"},
        {"named list: trailing punctuation", nullptr, "", "WORD\n", "WORD,", 100, "WORD,"},
    };
    checkCorrectCases(cases, sizeof cases / sizeof cases[0]);
}

/* Equal distances keep the earlier candidate: same length, then longer, then shorter, in
 * byte order within a length.  The costs make AB -> AC, AB -> ABX and AB -> A all 90. */
TEST_F(LexCorrectTest, EqualDistancesKeepTheEarlierCandidate) {
    const char* costs = "I(X)=10\nD(B)=10\n";
    const CorrectCase cases[] = {
        {"byte order within a length", costs, "AD\nAC\nABX\nA\n", nullptr, "AB", 55, "AC"},
        {"longer before shorter", costs, "A\nABX\n", nullptr, "AB", 55, "ABX"},
        {"shorter when alone", costs, "A\n", nullptr, "AB", 55, "A"},
        {"one longer before two longer", "I(X)=10\nI(Y)=55\nI(Z)=55\n", "ABYZ\nABX\n", nullptr,
         "AB", 55, "ABX"},
    };
    checkCorrectCases(cases, sizeof cases / sizeof cases[0]);
}

/* The word check's correction.  Of equally near words the one more of the loaded lists hold
 * wins: a drawing label read "BETAIL" is as near to BEWAIL of the general list as to DETAIL,
 * which the drawing list holds too, and became BEWAIL.  Strings read at several orientations
 * lose glyphs to other strings, and a piece of a word is no misread word: "SECTI" of SECTION
 * became SECTS, and "REVSQ" of REV SQ became REVS; there the word stays as read, unless the
 * nearest word is the one it begins.  Plain correction keeps the first of equal words. */
TEST_F(LexCorrectTest, TheWordCheckTakesOnlyAClearlyNearerWord) {
    const struct {
        const char* what;
        std::vector<const char*> mainLists;
        const char* word;
        bool pieces;
        int similarity;
        const char* best;  /* the word check's */
        const char* plain; /* lexCorrectWord's */
    } cases[] = {
        {"a tie goes to the word two lists hold",
         {"BEWAIL\nDETAIL\n", "DETAIL\n"},
         "BETAIL",
         false,
         85,
         "DETAIL",
         "BEWAIL"},
        {"a tie of words held alike keeps the order",
         {"BEWAIL\nDETAIL\n"},
         "BETAIL",
         false,
         85,
         "BEWAIL",
         "BEWAIL"},
        {"a nearer word held once beats one held twice",
         {"BETAIL\nDETAIL\n", "DETAIL\n"},
         "BETAIX",
         false,
         85,
         "BETAIL",
         "BETAIL"},
        {"the beginning of a longer word",
         {"SECTION\nSECTS\n"},
         "SECTI",
         true,
         82,
         "SECTI",
         "SECTS"},
        {"the beginning of its nearest word",
         {"ELEVATE\nELEVATION\n"},
         "ELEVAT",
         true,
         84,
         "ELEVATE",
         "ELEVATE"},
        {"a listed word and one letter more", {"REVS\n"}, "REVSQ", true, 80, "REVSQ", "REVS"},
        {"a listed word and a figure", {"BURR\nBURRS\n"}, "BURR5", true, 96, "BURRS", "BURRS"},
        {"a listed word and a letter, mended inside",
         {"scat\nscale\n"},
         "scate",
         true,
         82,
         "scale",
         "scale"},
        {"a short word and one letter more", {"NE\nNEW\n"}, "NEw", true, 70, "NEW", "NEW"},
        {"pieces only at several orientations",
         {"SECTION\nSECTS\n", "REVS\n"},
         "SECTI",
         false,
         82,
         "SECTS",
         "SECTS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ocrResetState();
        for (const char* list : c.mainLists)
            ASSERT_EQ(readWords(list), LEX_READ_OK);
        char best[LEX_WORD_BYTES];
        EXPECT_EQ(lexCorrectWordClearly(c.word, best, c.pieces), c.similarity);
        EXPECT_STREQ(best, c.best);
        EXPECT_EQ(lexCorrectWord(c.word, best), c.similarity);
        EXPECT_STREQ(best, c.plain);
    }
}

/* Words are cut to 79 characters, and a corrected word never outgrows its buffer, even when
 * the punctuation of a 79-character word would be carried over. */
TEST_F(LexCorrectTest, LongWordsStayInsideTheirBuffers) {
    std::string a79(79, 'A'), a80(80, 'A');
    char best[LEX_WORD_BYTES];

    ASSERT_EQ(readWords(a79 + "\n" + a80 + "\n"), LEX_READ_OK);
    EXPECT_EQ(lexCorrectWord(std::string(100, 'A').c_str(), best), 100);
    EXPECT_EQ(best, a79);

    ocrResetState();
    ASSERT_EQ(readWords(a80 + "\n"), LEX_READ_OK);
    EXPECT_EQ(lexCorrectWord(a80.c_str(), best), 0) << "80-character words are not loaded";
    EXPECT_EQ(best, a79);

    ocrResetState();
    readCosts("I(B)=100\n");
    std::string dict = std::string(78, 'A') + "B";
    ASSERT_EQ(readWords(dict + "\n"), LEX_READ_OK);
    std::string word = std::string(78, 'A') + ".";
    EXPECT_EQ(lexCorrectWord(word.c_str(), best), 100);
    EXPECT_EQ(best, dict) << "the full stop would make 80 characters";
}

TEST_F(LexCorrectTest, NullArguments) {
    char best[LEX_WORD_BYTES];
    EXPECT_EQ(lexCorrectWord(nullptr, best), 0);
    EXPECT_STREQ(best, "");
    EXPECT_EQ(lexCorrectWord("WORD", nullptr), 0);
    EXPECT_EQ(lexEditDistance(nullptr, "ab", best, LEX_NO_DISTANCE), 200);
    EXPECT_STREQ(best, "ab");
}

/* ---- the weighted distance against a plain dynamic programme ---- */

/* Costs learnt through one-character distances: with the defaults, dropping plus adding
 * costs 200, more than any substitution, so each single distance is the table entry.  The
 * nearest digit and letter follow from them: the lowest cost, the first on ties. */
struct ModelCosts {
    double S[256][256];
    double D[256], I[256];
    char nearestDigit[256], nearestLetter[256];
};

double single(unsigned char a, unsigned char b) {
    char r[2] = {char(a), 0}, w[2] = {char(b), 0};
    return lexEditDistance(a ? r : "", b ? w : "", nullptr, LEX_NO_DISTANCE);
}

const std::string kAlphabet = std::string("0O1I|2Z5S8B.-,abxAQ \xE9");
const std::string kDictAlphabet = kAlphabet + "\x01\x03\x04";

char modelNearest(const ModelCosts& m, unsigned char a, char first, char last) {
    char best = first;
    for (char x = first; x <= last; x++)
        if (m.S[a][(unsigned char)x] < m.S[a][(unsigned char)best]) best = x;
    return best;
}

ModelCosts learnCosts() {
    ModelCosts m{};
    std::string targets = kDictAlphabet + "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (unsigned char a : kAlphabet) {
        m.D[a] = single(a, 0);
        for (unsigned char b : targets)
            m.S[a][b] = single(a, b);
        m.nearestDigit[a] = modelNearest(m, a, '0', '9');
        m.nearestLetter[a] = modelNearest(m, a, 'A', 'Z');
    }
    for (unsigned char b : kDictAlphabet)
        m.I[b] = single(0, b);
    return m;
}

/* A substituted dictionary character in the corrected word. */
char modelResolve(const ModelCosts& c, unsigned char r, unsigned char w) {
    bool letter = (r >= 'A' && r <= 'Z') || (r >= 'a' && r <= 'z'), digit = r >= '0' && r <= '9';
    if (r == w) return char(r);
    if (w == 1) return letter ? char(r) : c.nearestLetter[r];
    if (w == 4) return digit ? char(r) : c.nearestDigit[r];
    if (w == 3) return char(r);
    return char(w);
}

/* The distance by the full table: ties take adding a dictionary character, then dropping a
 * recognised one, then substituting; the corrected word follows the steps back. */
double modelDistance(const ModelCosts& c, const std::string& r, const std::string& w,
                     std::string* corrected) {
    size_t n = r.size(), m = w.size();
    std::vector<std::vector<double>> t(n + 1, std::vector<double>(m + 1));
    std::vector<std::vector<char>> how(n + 1, std::vector<char>(m + 1));
    for (size_t i = 0; i <= n; i++)
        for (size_t j = 0; j <= m; j++) {
            if (i == 0 && j == 0) continue;
            double best = 1e300;
            char step = 0;
            if (j > 0 && t[i][j - 1] + c.I[(unsigned char)w[j - 1]] < best)
                best = t[i][j - 1] + c.I[(unsigned char)w[j - 1]], step = 'e';
            if (i > 0 && t[i - 1][j] + c.D[(unsigned char)r[i - 1]] < best)
                best = t[i - 1][j] + c.D[(unsigned char)r[i - 1]], step = 'f';
            if (i > 0 && j > 0 &&
                t[i - 1][j - 1] + c.S[(unsigned char)r[i - 1]][(unsigned char)w[j - 1]] < best)
                best = t[i - 1][j - 1] + c.S[(unsigned char)r[i - 1]][(unsigned char)w[j - 1]],
                step = 'g';
            t[i][j] = best;
            how[i][j] = step;
        }
    std::string out(m, '?');
    for (size_t i = n, j = m; i > 0 || j > 0;) {
        if (how[i][j] == 'g') {
            out[j - 1] = modelResolve(c, (unsigned char)r[i - 1], (unsigned char)w[j - 1]);
            i--, j--;
        } else if (how[i][j] == 'e') {
            if ((unsigned char)w[j - 1] >= 5) out[j - 1] = w[j - 1];
            j--;
        } else {
            i--;
        }
    }
    *corrected = out;
    return t[n][m];
}

std::string randomWord(std::mt19937& rng, const std::string& alphabet, int maxLength) {
    std::string s(rng() % (maxLength + 1), ' ');
    for (char& ch : s)
        ch = alphabet[rng() % alphabet.size()];
    return s;
}

TEST_F(LexCorrectTest, DistanceAgreesWithAPlainDynamicProgramme) {
    /* Every substitution stays at or below a drop plus an add, so the costs can be learnt;
     * Z and 8 against the digit and letter classes cost as much as a drop and an add, so the
     * tie rules decide how those classes are resolved. */
    readCosts("S(a,b)=45\nD(x)=20\nI(Q)=10\nD(Z)=90\nD(8)=90\nI(\\d)=90\nI(\\a)=90\n"
              "D(\\ )=0\nI(\\ )=0\n");
    ModelCosts model = learnCosts();
    std::mt19937 rng(42);
    const int rounds = 3000;
    for (int round = 0; round < rounds; round++) {
        std::string r = randomWord(rng, kAlphabet, 9);
        std::string w = randomWord(rng, kDictAlphabet, 9);
        std::string want;
        double d = modelDistance(model, r, w, &want);
        /* Thresholds around the distance, where rows are abandoned or just kept. */
        const double thresholds[] = {LEX_NO_DISTANCE, d + 0.5, d, d - 10, double(rng() % 300)};
        for (double threshold : thresholds) {
            SCOPED_TRACE("'" + r + "' against '" + w + "' below " + std::to_string(threshold));
            char got[LEX_WORD_BYTES];
            double g = lexEditDistance(r.c_str(), w.c_str(), got, threshold);
            if (d < threshold) {
                ASSERT_EQ(g, d);
                ASSERT_EQ(std::string(got), want);
            } else {
                ASSERT_TRUE(g == LEX_NO_DISTANCE || g == d) << g << " for " << d;
            }
        }
    }
}

/* The file form of a dictionary word: class codes as escapes. */
std::string escaped(const std::string& w) {
    std::string out;
    for (char c : w)
        out += c == 1 ? "\\a" : c == 3 ? "\\c" : c == 4 ? "\\d" : std::string(1, c);
    return out;
}

/* The correction by the plain programme: lengths in the order n, n + 1, n + 2, n + 3,
 * n - 3, n - 2, n - 1, each in byte order, a strictly nearer word replacing the best, the
 * word without its trailing punctuation compared as well at 0.1 more. */
TEST_F(LexCorrectTest, CorrectionFollowsTheScanOrder) {
    ModelCosts model = learnCosts();
    std::mt19937 rng(7);
    const std::string letters = "0O1Z2ab.-", dictLetters = letters + "\x01\x03\x04";
    for (int round = 0; round < 300; round++) {
        ocrResetState();
        std::vector<std::string> words;
        std::string file;
        for (int i = 0; i < 40; i++) {
            std::string w = randomWord(rng, rng() % 4 ? letters : dictLetters, 6);
            if (w.empty()) continue;
            words.push_back(w);
            file += escaped(w) + "\n";
        }
        ASSERT_EQ(readWords(file), LEX_READ_OK);
        std::sort(words.begin(), words.end());
        std::string r = randomWord(rng, letters, 6);
        int n = int(r.size());
        bool punct = n > 0 && (r.back() == '.' || r.back() == ',' || r.back() == '-');

        double nearest = LEX_NO_DISTANCE;
        std::string want = r;
        bool exact = std::find(words.begin(), words.end(), r) != words.end();
        for (int k = 0; k < 80 && !exact && nearest >= 0.001; k++) {
            int m = (n + k) % 80;
            if (std::abs(m - n) > 3) continue;
            for (const std::string& w : words) {
                if (int(w.size()) != m) continue;
                std::string corrected, shorter;
                double d = modelDistance(model, r, w, &corrected);
                if (punct) {
                    double d2 = modelDistance(model, r.substr(0, n - 1), w, &shorter) + 0.1;
                    if (d2 < d) d = d2, corrected = shorter + r.back();
                }
                if (d < nearest) nearest = d, want = corrected;
                if (nearest < 0.001) break;
            }
        }
        char best[LEX_WORD_BYTES];
        int sim = lexCorrectWord(r.c_str(), best);
        SCOPED_TRACE("'" + r + "' in\n" + file);
        EXPECT_EQ(sim, exact ? 100 : std::max(0, 100 - int(nearest / std::max(1, n))));
        EXPECT_EQ(std::string(best), want);
    }
}

} // namespace
