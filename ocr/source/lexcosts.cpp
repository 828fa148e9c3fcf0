/*
 * lexcosts.cpp - the cost tables of the word correction and the cost file.
 *
 *   lexReadCostFile
 *
 * The defaults are built at compile time: every substitution 90, every dropped or added
 * character 100 (a space 10), and the pairs that scanners confuse cheaper.  A cost file line
 * is cleaned first (escaped spaces kept, other blanks dropped, class escapes turned into their
 * codes) and then read by position, so "S(0,O)=100" and "S 0 O 100" differ: the separators
 * are what keeps the positions.  After the file the class columns are derived from the
 * digits and uppercase letters, which is why a lowercase letter costs against "\a" what its
 * nearest uppercase letter costs.
 */
#include "lexpriv.h"
#include "textline.h"

#include <cstring>

namespace {

struct LexPair {
    char a, b;
    int8_t cost;
};

/* Confusable pairs, each costing the same in both directions. */
constexpr LexPair lexPairs[] = {
    {'4', 'A', 50}, {'8', 'B', 20}, {'6', 'C', 50}, {'0', 'D', 30}, {'5', 'F', 80}, {'6', 'G', 60},
    {'1', 'I', 10}, {'5', 'K', 80}, {'0', 'O', 0},  {'9', 'P', 60}, {'5', 'S', 20}, {'6', 'S', 70},
    {'7', 'T', 50}, {'4', 'X', 80}, {'7', 'Y', 80}, {'2', 'Z', 20}, {'Y', 'V', 80}, {'.', '-', 10},
};
static_assert(sizeof(lexPairs) / sizeof(lexPairs[0]) == 18, "the table of confusable pairs");

constexpr int8_t LEX_DEFAULT_SUBSTITUTION = 90;
constexpr int8_t LEX_DEFAULT_GAP = 100;
constexpr int8_t LEX_SPACE_GAP = 10;

/* The tables are filled when the library loads, not at compile time: evaluating 64 K entries
 * as constant expressions cost the compiler over a minute for this one file. */
LexCosts lexDefaultCosts() {
    LexCosts c{};
    for (int a = 0; a < LEX_CODES; a++) {
        for (int b = 0; b < LEX_CODES; b++)
            c.S[a][b] = LEX_DEFAULT_SUBSTITUTION;
        c.D[a] = c.I[a] = LEX_DEFAULT_GAP;
    }
    c.D[(unsigned char)' '] = c.I[(unsigned char)' '] = LEX_SPACE_GAP;
    for (const LexPair& p : lexPairs) {
        c.S[(unsigned char)p.a][(unsigned char)p.b] = p.cost;
        c.S[(unsigned char)p.b][(unsigned char)p.a] = p.cost;
    }
    /* A recognised vertical bar is read as a one or an I for free, not the other way. */
    c.S[(unsigned char)'|'][(unsigned char)'1'] = 0;
    c.S[(unsigned char)'|'][(unsigned char)'I'] = 0;
    return c;
}

/* The lowest cost of row c over the characters first..last, and the first that gives it. */
int8_t lexRowMinimum(const LexCosts& t, int c, char first, char last, unsigned char* which) {
    int8_t best = t.S[c][(unsigned char)first];
    *which = (unsigned char)first;
    for (int x = first + 1; x <= last; x++)
        if (t.S[c][x] < best) {
            best = t.S[c][x];
            *which = (unsigned char)x;
        }
    return best;
}

/* "\c" costs nothing, a character read as itself nothing, and "\d" and "\a" what the
 * nearest digit and uppercase letter cost. */
void lexDeriveClassColumns(LexCosts& t) {
    for (int c = 0; c < LEX_CODES; c++) {
        t.S[c][LEX_CLASS_ANY] = 0;
        t.S[c][c] = 0;
    }
    for (int c = 0; c < LEX_CODES; c++) {
        t.S[c][LEX_CLASS_DIGIT] = lexRowMinimum(t, c, '0', '9', &t.nearestDigit[c]);
        t.S[c][LEX_CLASS_LETTER] = lexRowMinimum(t, c, 'A', 'Z', &t.nearestLetter[c]);
    }
}

LexCosts lexDerivedDefaults() {
    LexCosts c = lexDefaultCosts();
    lexDeriveClassColumns(c);
    return c;
}

const LexCosts lexBaseCosts = lexDefaultCosts();

/* Cleans one line (its end of line already gone) in place: keeps escaped spaces as spaces,
 * drops every other space, tab and line feed, then turns class escapes into codes (a kept space
 * never forms part of an escape).  Answers the new length. */
int lexCleanCostLine(char* line) {
    int n = 0;
    for (const char* p = line; *p; p++) {
        if (p[0] == '\\' && p[1] == ' ') {
            line[n++] = ' ';
            p++;
        } else if (*p != ' ' && *p != '\t' && *p != '\n') {
            line[n++] = *p;
        }
    }
    return lexConvertEscapes(line, n, line);
}

/* The decimal integer at the start of s, limited to 0..100; 0 when there is none. */
int lexReadSimilarity(const char* s, int* similarity) {
    int sign = 1;
    if (*s == '+' || *s == '-') sign = *s++ == '-' ? -1 : 1;
    if (!lexIsDigit((unsigned char)*s)) return 0;
    int v = 0;
    for (; lexIsDigit((unsigned char)*s); s++)
        if (v <= 100) v = v * 10 + (*s - '0');
    v *= sign;
    *similarity = v < 0 ? 0 : v > 100 ? 100 : v;
    return 1;
}

void lexSetPair(LexCosts& t, unsigned char a, unsigned char b, int8_t cost) {
    if (a == LEX_CLASS_ANY && b == LEX_CLASS_ANY) {
        for (int x = 0; x < LEX_FILE_CODES; x++)
            for (int y = 0; y < LEX_FILE_CODES; y++)
                t.S[x][y] = x == y ? 0 : cost;
        return;
    }
    if (a == LEX_CLASS_ANY || b == LEX_CLASS_ANY) {
        unsigned char x = a == LEX_CLASS_ANY ? b : a;
        for (int y = 0; y < LEX_FILE_CODES; y++)
            if (y != x) t.S[x][y] = t.S[y][x] = cost;
        return;
    }
    t.S[a][b] = t.S[b][a] = cost;
}

void lexSetGap(int8_t* gap, unsigned char c, int8_t cost) {
    if (c == 0) return;
    if (c == LEX_CLASS_ANY) {
        for (int x = 0; x < LEX_FILE_CODES; x++)
            gap[x] = cost;
        return;
    }
    gap[c] = cost;
}

/* Applies one cleaned line; lines that do not fit are ignored. */
void lexApplyCostLine(LexCosts& t, const char* line, int len) {
    const unsigned char* u = (const unsigned char*)line;
    int similarity;
    if (line[0] == 'S') {
        if (len < 8 || u[2] >= LEX_FILE_CODES || u[4] >= LEX_FILE_CODES) return;
        if (!lexReadSimilarity(line + 7, &similarity)) return;
        lexSetPair(t, u[2], u[4], (int8_t)(100 - similarity));
    } else if (line[0] == 'D' || line[0] == 'I') {
        if (len < 6 || u[2] >= LEX_FILE_CODES) return;
        if (!lexReadSimilarity(line + 5, &similarity)) return;
        lexSetGap(line[0] == 'D' ? t.D : t.I, u[2], (int8_t)(100 - similarity));
    }
}

} // namespace

LexState lexState = {lexDerivedDefaults(), {}, nullptr};

void lexReadCostFile(FILE* costFile) {
    LexCosts& t = lexState.costs;
    t = lexBaseCosts;
    if (costFile) {
        char line[LEX_LINE_BYTES];
        while (ocrReadLine(costFile, line, sizeof line)) {
            int len = lexCleanCostLine(line);
            lexApplyCostLine(t, line, len);
        }
    }
    lexDeriveClassColumns(t);
}

int lexConvertEscapes(const char* src, int n, char* dst) {
    int len = 0;
    for (int i = 0; i < n; i++) {
        char c = src[i];
        if (c == '\\' && i + 1 < n) {
            char e = src[i + 1];
            char code = e == 'a'   ? LEX_CLASS_LETTER
                        : e == 'd' ? LEX_CLASS_DIGIT
                        : e == 'c' ? LEX_CLASS_ANY
                                   : 0;
            if (code) {
                dst[len++] = code;
                i++;
                continue;
            }
        }
        dst[len++] = c;
    }
    dst[len] = 0;
    return len;
}
