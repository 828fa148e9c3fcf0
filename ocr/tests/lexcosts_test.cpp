/* Cost tables: the defaults, the cost file's line syntax and the derived class columns, seen
 * through the distance of one character against one character (with the defaults a drop
 * plus an add always costs more than any substitution, so that distance is S itself). */
#include "ocrtest.h"

namespace {

using LexCostTest = OcrTest;

// One row of a cost test. The cost file spells classes as escapes such as \c, while dict holds the
// stored codes: \x01 for \a, \x03 for \c and \x04 for \d.
struct CostCase {
    const char* what;
    const char* costFile; /* null: defaults only */
    const char* recognised;
    const char* dict;
    // Costs are 100 minus the similarity a cost file gives, so a line ending in =70 is expected as
    // 30.
    double distance;
};

// Runs the rows one after another without resetting the engine. That works because each read
// begins from the defaults again, which EveryReadStartsFromTheDefaults checks; otherwise one row's
// costs would leak into the next.
void checkCostCases(const CostCase* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const CostCase& c = cases[i];
        SCOPED_TRACE(c.what);
        // A null file still has to go through the reader, since that call puts the defaults back
        // after a row that changed them.
        if (c.costFile)
            readCosts(c.costFile);
        else
            lexReadCostFile(nullptr);
        // The comparison is exact: the expected costs are whole numbers, which a double holds
        // without rounding.
        EXPECT_EQ(lexEditDistance(c.recognised, c.dict, nullptr, LEX_NO_DISTANCE), c.distance);
    }
}

TEST_F(LexCostTest, Defaults) {
    // The table is not symmetric: a bar read for a 1 is free, but a 1 read for a bar costs the
    // ordinary 90. A class costs as much as its cheapest member, so Z against \d takes the 20 of Z
    // against 2. Lowercase letters are not members of \a, which leaves q at 90.
    const CostCase cases[] = {
        {"any other pair", nullptr, "a", "b", 90},
        {"a character read as itself", nullptr, "Q", "Q", 0},
        {"0 and O both ways", nullptr, "0", "O", 0},
        {"O and 0", nullptr, "O", "0", 0},
        {"1 and I", nullptr, "I", "1", 10},
        {"2 and Z", nullptr, "2", "Z", 20},
        {"6 and S", nullptr, "6", "S", 70},
        {"Y and V", nullptr, "V", "Y", 80},
        {"dot and dash", nullptr, "-", ".", 10},
        {"a bar read as a one", nullptr, "|", "1", 0},
        {"a bar read as an I", nullptr, "|", "I", 0},
        {"a one read as a bar is not cheap", nullptr, "1", "|", 90},
        {"a dropped character", nullptr, "x", "", 100},
        {"an added character", nullptr, "", "x", 100},
        {"a dropped space", nullptr, " ", "", 10},
        {"an added space", nullptr, "", " ", 10},
        {"an 8-bit character against itself", nullptr, "\xE9", "\xE9", 0},
        {"an 8-bit character against another", nullptr, "\xE9", "e", 90},
        {"an 8-bit character dropped", nullptr, "\xE9", "", 100},
        {"any character against \\c", nullptr, "\xE9", "\x03", 0},
        {"an uppercase letter against \\a", nullptr, "Q", "\x01", 0},
        {"a lowercase letter against \\a", nullptr, "q", "\x01", 90},
        {"a digit against \\d", nullptr, "7", "\x04", 0},
        {"Z against \\d: the nearest digit is 2", nullptr, "Z", "\x04", 20},
        {"8 against \\a: the nearest letter is B", nullptr, "8", "\x01", 20},
    };
    checkCostCases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(LexCostTest, LineSyntax) {
    // Positions count from 0 after blanks are removed, an escape counting as one character, and
    // the number of an S line starts at position 7. "S A B 40" shrinks to "SAB40", which has
    // nothing there, so the default 90 stays. Similarities are clamped to 0 and 100, giving
    // distances 100 and 0, while an unreadable number leaves the old cost. \c in a file spans only
    // the 7-bit characters, and the class columns are worked out after the lines, so S(Z,7)=95
    // brings Z against \d down to 5.
    const CostCase cases[] = {
        {"an S line sets both directions", "S(0,Q)=70\n", "Q", "0", 30},
        {"the other direction", "S(0,Q)=70\n", "0", "Q", 30},
        {"separators are not checked", "SxAyBzz75\n", "A", "B", 25},
        {"characters are read at positions 2 and 4", "S(ab)==50\n", "a", ")", 50},
        {"blanks are removed before the positions count", "S ( A , B ) = 40\n", "A", "B", 60},
        {"tabs too", "S\t(A,\tB)=\t40\n", "A", "B", 60},
        {"without separators the positions miss", "S A B 40\n", "A", "B", 90},
        {"an escaped space is a character", "S(\\ ,A)=60\n", " ", "A", 40},
        {"an escaped space in a D line", "D(\\ )=100\n", " ", "", 0},
        {"a D line", "D(x)=80\n", "x", "", 20},
        {"an I line", "I(x)=80\n", "", "x", 20},
        {"a D line leaves I alone", "D(x)=80\n", "", "x", 100},
        {"a line ended by a carriage return", "D(x)=80\r\n", "x", "", 20},
        {"a similarity above 100 is 100", "S(a,b)=250\n", "a", "b", 0},
        {"a negative similarity is 0", "S(0,O)=-5\n", "0", "O", 100},
        {"a number that cannot be read", "S(0,O)=x5\n", "0", "O", 0},
        {"a line too short for its number", "D(x)=\n", "x", "", 100},
        {"an unknown first letter", "X(a,b)=100\n", "a", "b", 90},
        {"a lowercase s is not an S line", "s(a,b)=100\n", "a", "b", 90},
        {"an 8-bit character cannot be named", "S(\xC8,a)=100\n", "\xC8", "a", 90},
        {"later lines override earlier ones", "S(a,b)=10\nS(a,b)=20\n", "a", "b", 80},
        {"\\c and x: every pair with x", "S(\\c,q)=40\n", "r", "q", 60},
        {"\\c and x: the other direction", "S(\\c,q)=40\n", "q", "r", 60},
        {"\\c and x: x against itself", "S(\\c,q)=40\n", "q", "q", 0},
        {"\\c and x: other pairs stay", "S(\\c,q)=40\n", "r", "s", 90},
        {"\\c and x: 8-bit characters keep the default", "S(\\c,q)=40\n", "q", "\xC8", 90},
        {"x and \\c", "S(q,\\c)=40\n", "r", "q", 60},
        {"\\c twice: every pair", "S(\\c,\\c)=100\n", "a", "b", 0},
        {"\\c twice: 8-bit characters keep the default", "S(\\c,\\c)=100\n", "\xC8", "a", 90},
        {"\\c in a D line: every character", "D(\\c)=50\n", "q", "", 50},
        {"\\c in a D line: the space too", "D(\\c)=50\n", " ", "", 50},
        {"\\c in a D line: 8-bit characters keep the default", "D(\\c)=50\n", "\xC8", "", 100},
        {"\\c in an I line", "I(\\c)=70\n", "", "q", 30},
        {"a blank-separated escape still counts", "S(\\\tc,\\c)=100\n", "a", "b", 0},
        {"class columns follow the file: nearer digit", "S(Z,7)=95\n", "Z", "\x04", 5},
        {"class columns follow the file: lowercase", "S(q,Q)=100\n", "q", "\x01", 0},
    };
    checkCostCases(cases, sizeof cases / sizeof cases[0]);
}

// Guards against costs piling up over several reads: a pair set by the first file must be back at
// 90 after a second file that does not mention it.
TEST_F(LexCostTest, EveryReadStartsFromTheDefaults) {
    readCosts("S(a,b)=100\n");
    EXPECT_EQ(lexEditDistance("a", "b", nullptr, LEX_NO_DISTANCE), 0);
    readCosts("D(x)=100\n");
    EXPECT_EQ(lexEditDistance("a", "b", nullptr, LEX_NO_DISTANCE), 90);
    // A null file is the way back to the plain defaults: the free drop of x from the line above
    // returns to 100.
    lexReadCostFile(nullptr);
    EXPECT_EQ(lexEditDistance("x", "", nullptr, LEX_NO_DISTANCE), 100);
}

/* The class resolved in the corrected word follows the nearest digit and letter tables,
 * which the file can move; ties take the first in order. */
TEST_F(LexCostTest, NearestDigitAndLetterFollowTheFile) {
    char out[LEX_WORD_BYTES];
    // The distance and the resolved character come from separate results, so both are checked: 20
    // is the cost of Z against 2, and the class code in the output is replaced by that digit.
    EXPECT_EQ(lexEditDistance("Z", "\x04", out, LEX_NO_DISTANCE), 20);
    EXPECT_STREQ(out, "2");
    // Similarity 95 makes the 7 cost 5, below the 20 of the 2, so both the class cost and the
    // digit shown have to move.
    readCosts("S(Z,7)=95\n");
    EXPECT_EQ(lexEditDistance("Z", "\x04", out, LEX_NO_DISTANCE), 5);
    EXPECT_STREQ(out, "7");
    readCosts("S(Z,7)=80\n"); /* 20, as the 2: the first digit in order stays */
    EXPECT_EQ(lexEditDistance("Z", "\x04", out, LEX_NO_DISTANCE), 20);
    EXPECT_STREQ(out, "2");
    lexReadCostFile(nullptr);
    // With the file's costs gone, x is 90 from each digit, so only the order of the digits can
    // decide.
    EXPECT_EQ(lexEditDistance("x", "\x04", out, LEX_NO_DISTANCE), 90);
    EXPECT_STREQ(out, "0") << "no digit is nearer than another: the first";
    // The same tie for letters, reached with a character that is neither a letter nor a digit and
    // therefore cannot be kept as read.
    EXPECT_EQ(lexEditDistance("#", "\x01", out, LEX_NO_DISTANCE), 90);
    EXPECT_STREQ(out, "A");
}

/* Lines longer than the reader's buffer: the rest is dropped rather than read as a line. */
TEST_F(LexCostTest, TheRestOfAnOverlongLineIsNotALine) {
    // The leading X makes the line's beginning an unknown kind, which is ignored, so only its tail
    // could change a cost.
    std::string line = "X" + std::string(600, ' ') + "\n";
    // The hidden line must start beyond the part read first. Blanks are dropped before positions
    // count, so if the tail were parsed on its own it would be a valid D line and dropping x would
    // cost 0 instead of 100.
    line.replace(520, 9, "D(x)=100");
    readCosts(line);
    EXPECT_EQ(lexEditDistance("x", "", nullptr, LEX_NO_DISTANCE), 100);
}

} // namespace
