/* Text strings of one orientation from characters given by their boxes: reading order,
 * spaces, maxSpaces, the narrow-character factor, the gap ratio memory, alignment, overlaps,
 * heights, the turned frame; and the word check with its verification. */
#include "enginetest.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

/* A character given by its box (corner points) and its result. */
struct Box {
    const char* label;
    double x0, y0, x1, y1;
    int32_t size = 10;
    int32_t orientation = 0;
    int32_t pixels = 4; /* fewer keep the box through its opposite corners */
    int32_t confidence = 0;
};

/* Owns the two lists of a word-stage run and its output. */
struct Stage {
    OcrCharacter* chars = nullptr;
    OcrResult* results = nullptr;
    OcrWordOutput out = {};
    explicit Stage(const std::vector<Box>& boxes) {
        OcrCharacter** ct = &chars;
        OcrResult** rt = &results;
        for (const Box& b : boxes) {
            auto* c = static_cast<OcrCharacter*>(memCalloc(sizeof(OcrCharacter)));
            const OcrPoint corners[4] = {{b.x0, b.y0}, {b.x1, b.y1}, {b.x1, b.y0}, {b.x0, b.y1}};
            c->numPoints = b.pixels;
            c->points = static_cast<OcrPoint*>(memAlloc(4 * sizeof(OcrPoint)));
            for (int k = 0; k < b.pixels; k++)
                c->points[k] = corners[k];
            auto* r = static_cast<OcrResult*>(memCalloc(sizeof(OcrResult)));
            for (int k = 0; k < 8 && b.label[k]; k++)
                r->label[k] = b.label[k];
            r->size = b.size;
            r->confidence = b.confidence;
            r->orientation = b.orientation;
            r->height = int32_t(b.y1 - b.y0);
            r->insertX = b.x0;
            r->insertY = b.y1;
            *ct = c;
            ct = &c->next;
            *rt = r;
            rt = &r->next;
        }
    }
    ~Stage() {
        ocrFreeWordOutput(&out);
        ocrFreeCharacters(chars);
        ocrFreeResults(results);
    }
    int run(const OcrWordOptions& o, int32_t orientation = 0) {
        return ocrWordStage(&chars, &results, orientation, &o, &out);
    }
    std::vector<std::string> strings() const {
        std::vector<std::string> v;
        for (int i = 0; i < out.count; i++)
            v.push_back(out.strings[i]);
        return v;
    }
};

OcrWordOptions options(int32_t maxSpaces = 3, int32_t alignment = 50, double spacesize = 1) {
    return {alignment, spacesize, maxSpaces, 0, 50, 90, nullptr};
}

using Words = OcrEngineTest;

/* Two characters of size 10 (space width 10 with spacesize 1), the second gap pixels to the
 * right of the first; both 10 high on the same rows unless given. */
TEST_F(Words, GapsBecomeSpacesUpToMaxSpaces) {
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        int32_t maxSpaces;
        int32_t alignment;
        std::vector<std::string> strings;
    };
    auto pair = [](double gap, Box second = {"B", 0, 0, 5, 10}) {
        double w = second.x1 - second.x0;
        second.x0 = 5 + gap;
        second.x1 = second.x0 + w;
        return std::vector<Box>{{"A", 0, 0, 5, 10}, second};
    };
    /* the second starts inside the first and ends beyond it, so it stays second */
    auto overlap = [](double by) {
        return std::vector<Box>{{"A", 0, 0, 20, 10}, {"B", 20 - by, 0, 30, 10}};
    };
    const Case cases[] = {
        {"two space widths and the bearings", pair(25), 3, 50, {"A  B"}},
        {"two space widths without the bearings", pair(24), 3, 50, {"A B"}},
        {"below one width", pair(9), 3, 50, {"AB"}},
        {"maxSpaces 0 joins below one width", pair(9), 0, 50, {"AB"}},
        {"maxSpaces 0 parts at one width", pair(10), 0, 50, {"A", "B"}},
        {"maxSpaces 1", pair(19), 1, 50, {"A B"}},
        {"maxSpaces 1 parts at two widths", pair(20), 1, 50, {"A", "B"}},
        {"maxSpaces 5", pair(59), 5, 50, {"A     B"}},
        {"an overlap of a space width is one space", overlap(12), 3, 50, {"A B"}},
        {"a smaller overlap is none", overlap(5), 3, 50, {"AB"}},
        {"an overlap beyond maxSpaces parts", overlap(25), 1, 50, {"A", "B"}},
        {"a narrow character stretches the space", pair(25, {"I", 0, 0, 2, 10}), 3, 50, {"A I"}},
        {"alignment 100 parts unequal rows", pair(2, {"B", 0, 1, 5, 11}), 3, 100, {"A", "B"}},
        {"alignment 100 joins equal rows", pair(2), 3, 100, {"AB"}},
        {"alignment 0 joins a half-height overlap", pair(2, {"B", 0, 5, 5, 15}), 3, 0, {"AB"}},
        /* a character whose middle lies below the row is in the next row, whatever the
         * alignment: lines never run together */
        {"a 1-pixel overlap is the next row", pair(2, {"B", 0, 9, 5, 19}), 3, 0, {"A", "B"}},
        {"alignment 50 parts a 1-pixel overlap", pair(2, {"B", 0, 9, 5, 19}), 3, 50, {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s(c.boxes);
        ASSERT_EQ(s.run(options(c.maxSpaces, c.alignment)), 1);
        EXPECT_EQ(s.strings(), c.strings);
    }
}

/* After a join without spaces the space width blends in the gap ratio of that join: a gap of
 * 20 is two space widths of 10 but 2.7 of (2 * 1 + 0.2) / 3 * 10, and a second space needs
 * two and a half widths (the side bearings take the half). */
TEST_F(Words, TheLastGapRatioShrinksTheSpace) {
    Stage s({{"A", 0, 0, 5, 10}, {"B", 7, 0, 12, 10}, {"C", 32, 0, 37, 10}});
    ASSERT_EQ(s.run(options()), 1);
    EXPECT_EQ(s.strings(), (std::vector<std::string>{"AB  C"}));
    Stage t({{"B", 7, 0, 12, 10}, {"C", 32, 0, 37, 10}});
    ASSERT_EQ(t.run(options()), 1);
    EXPECT_EQ(t.strings(), (std::vector<std::string>{"B C"}));
    /* beside a narrow glyph the gap is stretched as the space is, so the ratio kept is 0.3 /
     * 1.9: the space becomes 7.2 wide and a gap of 7.5 is a space (not with a ratio of 0.3) */
    Stage u({{"I", 0, 0, 2, 10}, {"B", 5, 0, 10, 10}, {"C", 17.5, 0, 22, 10}});
    ASSERT_EQ(u.run(options()), 1);
    EXPECT_EQ(u.strings(), (std::vector<std::string>{"IB C"}));
}

/* In a monospaced face a space is a whole cell: after letters 10 apart (left edge to left
 * edge), spaces after the first take 10 each, not the space width of 8.3 (the gap ratio 0.5
 * blended in).  A gap of 22 is one space, a gap of 25 (two cells and the letters' gap) two. */
TEST_F(Words, FurtherSpacesTakeTheLetterPitch) {
    Stage s({{"A", 0, 0, 5, 10}, {"B", 10, 0, 15, 10}, {"C", 37, 0, 42, 10}});
    ASSERT_EQ(s.run(options()), 1);
    EXPECT_EQ(s.strings(), (std::vector<std::string>{"AB C"}));
    Stage t({{"A", 0, 0, 5, 10}, {"B", 10, 0, 15, 10}, {"C", 40, 0, 45, 10}});
    ASSERT_EQ(t.run(options()), 1);
    EXPECT_EQ(t.strings(), (std::vector<std::string>{"AB  C"}));
}

/* Once a string shows its face, a proportional one (centre advances of 9.5, 12.5 and 12)
 * measures a space against its body size and keeps a bracket's common side bearings, so a gap
 * of 6 before a tall narrow bracket is a space (the bracket's own size and the narrow stretch
 * would ask for 11.5); a fixed-pitch one (centre advances of 10) counts whole cells between
 * centres, so a centred period or narrow glyph gains no space and one empty cell is one. */
TEST_F(Words, SpacesFollowTheFaceOfTheString) {
    const std::vector<Box> proportional = {{"n", 0, 0, 8, 10},        {"o", 10, 0, 17, 10},
                                           {"m", 19, 0, 33, 10},      {"e", 35, 0, 41, 10},
                                           {"(", 47, -2, 49, 12, 14}, {"s", 50, 0, 56, 10}};
    Stage s(proportional);
    ASSERT_EQ(s.run(options(3, 0, 0.55)), 1);
    EXPECT_EQ(s.strings(), (std::vector<std::string>{"nome (s"}));
    const std::vector<Box> fixed = {
        {"A", 1, 0, 8, 10},   {"B", 11, 0, 18, 10}, {"C", 21, 0, 28, 10}, {".", 34, 8, 36, 10},
        {"D", 41, 0, 48, 10}, {"l", 54, 0, 56, 10}, {"E", 71, 0, 78, 10}};
    Stage t(fixed);
    ASSERT_EQ(t.run(options(3, 0, 0.55)), 1);
    EXPECT_EQ(t.strings(), (std::vector<std::string>{"ABC.Dl E"}));
}

/* A typewriter sets every glyph in the middle of a cell of one width (here 10).  Where thin
 * strokes broke, the pieces read doubtfully stand off their cell's middle and leave gaps of
 * any width, so the advances between neighbours tell no pitch; the glyphs read surely fix the
 * cells, and every piece, a mark too, counts in the cell its middle falls in: the spaces are
 * the empty cells.  Once the gaps between pieces read as spaces ("Plea se"), once the space
 * beside a narrow piece was lost ("Permitme"); a pair of touching glyphs fills two cells, and
 * a row of too few sure glyphs for a pitch of its own takes the page's ("Dear Si r"). */
TEST_F(Words, BrokenTypewriterGlyphsKeepTheirCells) {
    struct Piece {
        const char* label;
        double x0, x1; /* within the cell */
        int32_t confidence;
    };
    struct Case {
        const char* name;
        const char* cells; /* a glyph read surely a cell, '#' a broken one, '_' a cell the
                              one before also fills, ' ' an empty one, '|' the next row */
        std::vector<std::vector<Piece>> broken; /* the pieces of each '#' cell */
        std::vector<std::string> expected;
    } cases[] = {
        {"a piece off its cell's middle",
         "PLE#SE CHECK THE LEVEL",
         {{{"A", 1, 4, 50}}},
         {"PLEASE CHECK THE LEVEL"}},
        {"pieces off the middles of cells apart",
         "PERMI# #E TO HELP YOU",
         {{{"T", 6, 9, 50}}, {{"M", 0, 3, 50}}},
         {"PERMIT ME TO HELP YOU"}},
        {"a mark of a broken glyph",
         "FAC#LITY OF THE PUMP",
         {{{"L", 3, 5, 50}, {",", 6, 7, 60}}},
         {"FACL,LITY OF THE PUMP"}},
        {"touching glyphs fill two cells",
         "YOUR #_ENTS TO THE HOUSE",
         {{{"W", 1, 19, 60}}},
         {"YOUR WENTS TO THE HOUSE"}},
        /* a thin face by standard fax: slivers read surely as I at both sides of their cells
         * outnumber the whole glyphs a quarter to three, but show no pitch */
        {"slivers off their cells' middles",
         "#LEASE #HECK #HE LEV#L",
         {{{"I", 0.5, 2.5, 90}, {"I", 7.5, 9.5, 90}},
          {{"I", 0.5, 2.5, 90}, {"I", 7.5, 9.5, 90}},
          {{"I", 0.5, 2.5, 90}, {"I", 7.5, 9.5, 90}},
          {{"E", 1, 4, 50}}},
         {"IILEASE IIHECK IIHE LEVEL"}},
        {"a short row takes the page's pitch",
         "PLEASE CHECK THE LEVEL|DE#R SIR",
         {{{"A", 1, 4, 50}}},
         {"PLEASE CHECK THE LEVEL", "DEAR SIR"}},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Box> row;
        names.assign(std::strlen(c.cells), "");
        size_t broken = 0;
        double y = 0;
        for (size_t k = 0, first = 0; c.cells[k]; k++) {
            const double x = 10.0 * double(k - first);
            if (c.cells[k] == '|') {
                y += 20, first = k + 1;
            } else if (c.cells[k] == '#') {
                for (const Piece& p : c.broken[broken++])
                    row.push_back({p.label, x + p.x0, y, x + p.x1, y + 10, 10, 0, 4, p.confidence});
            } else if (c.cells[k] != ' ' && c.cells[k] != '_') {
                names[k] = std::string(1, c.cells[k]);
                row.push_back({names[k].c_str(), x + 2, y, x + 8, y + 10, 10, 0, 4, 90});
            }
        }
        Stage s(row);
        ASSERT_EQ(s.run(options(3, 0, 0.55)), 1);
        EXPECT_EQ(s.strings(), c.expected);
    }
}

/* Glyphs that touch (size 30, boxes abutting) keep a space of a fifth of their body, far
 * below any space width of set text: the gaps are judged against the string's own, a space
 * beside a slender 1 needing half as much white again (a figure's advance holds the 1's
 * bearings), so a gap of 6 that parts two letters does not part E and 1.  Set text with gaps of 4
 * keeps its wider gap of 6 inside the word. */
TEST_F(Words, TouchingTextKeepsItsSpaces) {
    std::vector<std::string> names; /* one letter each, alive while the boxes are used */
    auto row = [&](const char* labels, const std::vector<double>& whites) {
        std::vector<Box> v;
        names.assign(std::strlen(labels), "");
        double x = 0;
        for (size_t i = 0; labels[i]; i++) {
            names[i] = std::string(1, labels[i]);
            const bool slender = labels[i] == '1' || labels[i] == ':';
            const double w = slender ? 8 : 20;
            v.push_back({names[i].c_str(), x, 0, x + w, 30, labels[i] == ':' ? 12 : 30});
            if (i < whites.size()) x += w + 1 + whites[i];
        }
        return v;
    };
    struct Case {
        const char* labels;
        std::vector<double> whites;
        std::vector<std::string> expected;
    } cases[] = {
        {"ABCD", {0, 6, 0}, {"AB CD"}},
        {"SCALE1:5", {0, 0, 0, 0, 13, 3, 0}, {"SCALE 1:5"}},
        {"SCALE1:5", {0, 0, 0, 0, 6, 3, 0}, {"SCALE1:5"}},
        {"ABCD", {4, 6, 4}, {"ABCD"}},
    };
    for (const Case& c : cases) {
        Stage s(row(c.labels, c.whites));
        ASSERT_EQ(s.run(options(3, 0, 0.6)), 1);
        EXPECT_EQ(s.strings(), c.expected) << c.labels;
    }
}

/* Sizes the user set to 0 count as 1, so the gap is measured in pixels, not divided by 0. */
TEST_F(Words, ASizeOfZeroCountsAsOne) {
    Box a = {"A", 0, 0, 5, 10, 0}, b = {"B", 10.5, 0, 15, 10, 0};
    Stage s({a, b});
    ASSERT_EQ(s.run(options(10)), 1);
    EXPECT_EQ(s.strings(), (std::vector<std::string>{"A     B"}));
}

/* Scrambled characters come out in rows from the top, left to right; a string of capitals
 * is as high as the rows of ink of those not well below their mean, and its position is its
 * first character's left edge on the mean bottom of its letters. */
TEST_F(Words, ReadingOrderHeightsAndPositions) {
    Stage s({{"D", 0, 30, 5, 40},
             {"B", 20, 0, 30, 20},
             {"H", 0, 0, 5, 10},
             {"", 10, 0, 12, 10},
             {"X", 40, 0, 45, 10, 10, 90}});
    ASSERT_EQ(s.run(options()), 1);
    EXPECT_EQ(s.strings(), (std::vector<std::string>{"H B", "D"}));
    EXPECT_EQ(s.out.heights[0], 21);
    EXPECT_EQ(s.out.positions[0], 0);
    EXPECT_EQ(s.out.positions[1], 15);
    EXPECT_EQ(s.out.positions[2], 0);
    EXPECT_EQ(s.out.positions[3], 40);
    const char* order = "HBXD";
    int i = 0;
    for (OcrResult* r = s.results; r; r = r->next)
        if (r->label[0]) {
            EXPECT_EQ(char(r->label[0]), order[i++]);
        }
}

/* A text's height is its capital height in rows of ink, whatever its letters: lower-case
 * text without an ascender counts its x-height as 0.7 of it, and a first letter with a descender
 * does not lower the insertion point below the baseline.  Only a string without letters or digits
 * takes the mean of its characters. */
TEST_F(Words, TheHeightIsTheCapitalHeightOnTheBaseline) {
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        double height, x, y;
    } cases[] = {
        {"capitals", {{"T", 0, 0, 8, 20}, {"E", 10, 0, 18, 20}}, 21, 0, 20},
        {"lower case with ascenders and a descender first",
         {{"p", 0, 6, 8, 26}, {"a", 10, 6, 18, 20}, {"d", 20, 0, 28, 20}},
         21,
         0,
         20},
        {"x-high letters only", {{"o", 0, 6, 8, 20}, {"n", 10, 6, 18, 20}}, 21, 0, 20},
        {"a small letter read as a capital is left out",
         {{"T", 0, 0, 8, 20}, {"U", 10, 8, 18, 20}, {"E", 20, 0, 28, 20}},
         21,
         0,
         20},
        {"punctuation only", {{"-", 0, 10, 8, 12}, {"-", 10, 10, 18, 12}}, 2, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s(c.boxes);
        ASSERT_EQ(s.run(options(3, 0, 1)), 1);
        ASSERT_EQ(s.out.count, 1);
        EXPECT_EQ(s.out.heights[0], c.height);
        EXPECT_NEAR(s.out.positions[0], c.x, 1e-4);
        EXPECT_NEAR(s.out.positions[1], c.y, 1e-4);
    }
}

/* Glyphs that fall into pieces are read piece by piece and joined by where the pieces stand:
 * a dot over a stem is an i (a j over a hooked stem), whatever order the pieces were cut in;
 * two dots a colon, a dot over a comma a semicolon, two bars an equals sign.  Pieces that stand
 * apart stay two characters: a period of the row above over an l, short bars over long ones. */
TEST_F(Words, PiecesOfOneGlyphAreJoined) {
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        std::vector<std::string> strings;
    } cases[] = {
        {"i: the dot cut first",
         {{".", 1, 0, 3, 2}, {"l", 1, 5, 3, 20}, {"n", 6, 8, 14, 20}},
         {"in"}},
        {"i: the stem cut first",
         {{"n", 6, 8, 14, 20}, {"I", 1, 5, 3, 20}, {".", 1, 0, 3, 2}},
         {"in"}},
        {"j", {{".", 4, 0, 6, 2}, {"J", 0, 5, 6, 26}}, {"j"}},
        /* beside other text the baseline tells i from j, whatever the body was read as */
        {"a serif i's body read as J",
         {{".", 1, 0, 3, 2}, {"J", 0, 5, 4, 20}, {"n", 6, 8, 14, 20}},
         {"in"}},
        {"a j's body read as l",
         {{".", 1, 0, 3, 2}, {"l", 1, 5, 3, 26}, {"n", 6, 8, 14, 20}},
         {"jn"}},
        {"a serif i's body read as a comma",
         {{".", 1, 0, 3, 2}, {",", 1, 5, 3, 20}, {"n", 6, 8, 14, 20}},
         {"in"}},
        {"the dot of an i beside an m",
         {{"m", 0, 8, 14, 20}, {"1", 16, 8, 18, 20}, {".", 16, 3, 18, 5}},
         {"mi"}},
        {"colon", {{"A", 0, 0, 8, 20}, {".", 11, 6, 13, 8}, {".", 11, 18, 13, 20}}, {"A:"}},
        {"semicolon", {{".", 1, 6, 3, 8}, {",", 1, 18, 3, 23}}, {";"}},
        {"equals", {{"-", 0, 6, 10, 8}, {"-", 0, 12, 10, 14}}, {"="}},
        {"a period far above an l", {{".", 1, 0, 3, 2}, {"l", 1, 20, 3, 40}}, {".", "l"}},
        {"a short bar over a long one", {{"-", 0, 6, 4, 8}, {"-", 0, 12, 10, 14}}, {"-", "-"}},
        /* a fax's broken e of one row and a letter of the next both read as periods: the
           "colon" would span two rows and lose both letters */
        {"letter-sized periods in neighbouring rows",
         {{"m", 0, 6, 12, 20},
          {".", 14, 6, 26, 20},
          {"s", 0, 36, 12, 50},
          {".", 14, 36, 26, 50},
          {"t", 28, 32, 38, 50}},
         {"m.", "s.t"}},
        {"one space width before a period is none",
         {{"A", 0, 0, 8, 20}, {".", 20, 18, 22, 20}},
         {"A."}},
        {"the dot of a dotted zero",
         {{"1", 0, 0, 4, 20}, {"0", 6, 0, 16, 20}, {".", 10, 9, 12, 11}},
         {"10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s(c.boxes);
        ASSERT_EQ(s.run(options(3, 0, 1)), 1);
        EXPECT_EQ(s.strings(), c.strings);
    }
}

/* Noise on a scan is read as punctuation: a speck of three pixels or fewer beside text, and a
 * period or comma that does not stand at the baseline of the text beside it, belong to no
 * word and join no glyph; a period or comma where one stands stays, and so does a speck far
 * from any text (the size limits are the user's tool there).  A bar twice as wide as high at
 * mid-height read as a period is the hyphen it looks like. */
TEST_F(Words, SpecksBesideTextAreDropped) {
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        std::vector<std::string> strings;
    } cases[] = {
        {"a speck on the baseline", {{"H", 0, 0, 12, 20}, {".", 16, 18, 18, 20, 10, 0, 3}}, {"H"}},
        {"a period on the baseline", {{"H", 0, 0, 12, 20}, {".", 16, 18, 18, 20}}, {"H."}},
        {"a comma from the baseline", {{"H", 0, 0, 12, 20}, {",", 16, 17, 18, 24}}, {"H,"}},
        {"a period at mid-height", {{"H", 0, 0, 12, 20}, {".", 16, 8, 19, 11}}, {"H"}},
        {"a bar at mid-height read as a period is a hyphen",
         {{"1", 0, 0, 8, 20}, {".", 11, 10, 17, 12}, {"2", 20, 0, 28, 20}},
         {"1-2"}},
        {"a speck alone", {{".", 0, 0, 1, 1, 10, 0, 2}}, {"."}},
        {"a speck over a stem is no i's dot",
         {{".", 1, 0, 2, 1, 10, 0, 2}, {"l", 1, 5, 3, 20}, {"n", 6, 8, 14, 20}},
         {"ln"}},
        {"a dot over a wide capital is no i", {{".", 5, 0, 8, 3}, {"H", 0, 6, 12, 26}}, {"H"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s(c.boxes);
        ASSERT_EQ(s.run(options(3, 0, 1)), 1);
        EXPECT_EQ(s.strings(), c.strings);
    }
}

/* Letters whose two cases differ only in size take the case their height gives beside the
 * other letters of their string; a degree sign on the baseline is an o; a vertical stroke is
 * an l in a word of small letters and a 1 among digits.  Without a letter to
 * compare with, the classifier's reading stays. */
TEST_F(Words, CaseAndTheDegreeSignByPosition) {
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        std::string text;
    } cases[] = {
        {"small o and x beside capitals and small letters",
         {{"D", 0, 0, 8, 20}, {"O", 10, 8, 18, 20}, {"n", 20, 8, 28, 20}, {"X", 30, 8, 38, 20}},
         "Donx"},
        {"capital C and S beside small letters only",
         {{"c", 0, 0, 8, 20}, {"a", 10, 8, 18, 20}, {"s", 20, 0, 28, 20}},
         "CaS"},
        {"a raised degree sign stays",
         {{"4", 0, 0, 8, 20}, {"5", 10, 0, 18, 20}, {"\xc2\xb0", 20, 0, 25, 5}},
         "45\xc2\xb0"},
        {"a degree sign on the baseline is an o",
         {{"D", 0, 0, 8, 20}, {"n", 10, 8, 18, 20}, {"\xc2\xb0", 20, 8, 28, 20}},
         "Dno"},
        {"no neighbour to compare with", {{"o", 0, 0, 8, 20}, {"x", 10, 0, 18, 20}}, "ox"},
        {"capitals only", {{"V", 0, 0, 8, 20}, {"A", 10, 0, 18, 20}, {"L", 20, 0, 28, 20}}, "VAL"},
        /* a fax lost the top row of the n: it is no x-height that the rest stand above */
        {"one broken small letter in a page's word",
         {{"p", 0, 8, 8, 24},
          {"o", 10, 8, 18, 20},
          {"s", 20, 8, 28, 20},
          {"i", 30, 4, 32, 20},
          {"t", 34, 5, 40, 20},
          {"i", 42, 4, 44, 20},
          {"o", 46, 8, 54, 20},
          {"n", 56, 11, 64, 20}},
         "position"},
        /* a typewriter by standard fax: broken r, u and c stand a fax row pair below the whole
           small letters, and round e and o a row pair above them */
        {"broken and round small letters in a page's string",
         {{"P", 0, 2, 8, 21},     {"e", 10, 4, 18, 21},   {"r", 20, 6, 28, 21},
          {"m", 30, 6, 38, 21},   {"i", 40, 2, 48, 21},   {"t", 50, 4, 58, 21},
          {"m", 70, 8, 78, 21},   {"e", 80, 4, 88, 21},   {"t", 100, 4, 108, 21},
          {"o", 110, 6, 118, 21}, {"i", 130, 2, 138, 21}, {"n", 140, 6, 148, 21},
          {"t", 150, 4, 158, 21}, {"r", 160, 8, 168, 21}, {"o", 170, 6, 178, 21},
          {"d", 180, 2, 188, 21}, {"u", 190, 8, 198, 21}, {"c", 200, 8, 208, 21},
          {"e", 210, 6, 218, 21}, {"y", 230, 8, 238, 27}, {"o", 240, 4, 248, 21},
          {"u", 250, 6, 258, 21}},
         "Permit me to introduce you"},
        /* a typewriter by standard fax: the M stands one fax row pair above the x-height and
           ends a pair above the baseline, the round o reaches a pair above the others */
        {"a capital one row pair above the small letters",
         {{"t", 0, 2, 13, 21},
          {"h", 17, 0, 30, 19},
          {"e", 34, 6, 47, 21},
          {"o", 68, 4, 81, 21},
          {"n", 85, 6, 98, 21},
          {"M", 119, 2, 133, 19},
          {"a", 136, 6, 150, 21},
          {"y", 153, 4, 167, 25}},
         "the on May"},
        /* a name after a title, and a sentence, start with a capital; a clause does not */
        {"a first w after a period and after a comma",
         {{"M", 0, 0, 12, 20},
          {"r", 14, 8, 22, 20},
          {".", 24, 18, 26, 20},
          {"w", 40, 8, 50, 20},
          {"o", 52, 8, 60, 20},
          {"o", 62, 8, 70, 20},
          {"d", 72, 0, 80, 20},
          {",", 82, 17, 84, 24},
          {"w", 98, 8, 108, 20},
          {"o", 110, 8, 118, 20},
          {"n", 120, 8, 128, 20}},
         "Mr. Wood, won"},
        {"a first s after an abbreviation",
         {{"e", 0, 8, 8, 20},
          {".", 10, 18, 12, 20},
          {"g", 14, 8, 22, 26},
          {".", 24, 18, 26, 20},
          {"s", 40, 8, 48, 20},
          {"o", 50, 8, 58, 20},
          {"d", 60, 0, 68, 20}},
         "e.g. sod"},
        /* an l read as I first in a word stands as high as the ascenders, a capital lower */
        {"a first I as high as an h and one lower",
         {{"h", 0, 0, 8, 20},
          {"e", 10, 8, 18, 20},
          {"I", 34, 0, 38, 20},
          {"e", 40, 8, 48, 20},
          {"v", 50, 8, 58, 20},
          {"e", 60, 8, 68, 20},
          {"l", 70, 0, 74, 20},
          {"s", 76, 8, 84, 20},
          {"I", 98, 2, 102, 20},
          {"t", 104, 4, 110, 20},
          {"s", 112, 8, 120, 20}},
         "he levels Its"},
        {"a capital and small letters of the list",
         {{"B", 0, 0, 8, 20}, {"E", 10, 6, 18, 20}, {"A", 20, 6, 28, 20}, {"r", 30, 6, 38, 20}},
         "Bear"},
        /* a stroke takes its word's kind; the first letter of a word stays */
        {"strokes in a small word and among digits",
         {{"I", 0, 0, 2, 20},
          {"n", 4, 8, 12, 20},
          {"a", 22, 8, 30, 20},
          {"I", 32, 0, 34, 20},
          {"1", 36, 0, 38, 20},
          {"1", 52, 0, 54, 20},
          {"l", 56, 0, 64, 20},
          {"0", 66, 0, 74, 20}},
         "In all 110"},
        /* a P reaching below the baseline is a p, a p standing on it as high as an l a P */
        {"p and P by the baseline",
         {{"p", 0, 0, 8, 20},
          {"l", 10, 0, 12, 20},
          {"e", 14, 8, 22, 20},
          {"a", 24, 8, 32, 20},
          {"s", 34, 8, 42, 20},
          {"e", 44, 8, 52, 20},
          {"c", 66, 8, 74, 20},
          {"o", 76, 8, 84, 20},
          {"P", 86, 8, 94, 26},
          {"i", 96, 2, 98, 20},
          {"e", 100, 8, 108, 20},
          {"d", 110, 0, 118, 20}},
         "Please copied"},
        {"a J inside a word of small letters",
         {{"h", 0, 0, 8, 20},
          {"a", 10, 8, 18, 20},
          {"n", 20, 8, 28, 20},
          {"d", 30, 0, 38, 20},
          {"J", 40, 0, 44, 20},
          {"e", 46, 8, 54, 20},
          {"d", 56, 0, 64, 20}},
         "handled"},
        /* a word's first l read as 1 before small letters; a figure before a unit stays */
        {"a 1 first before small letters",
         {{"1", 0, 0, 2, 20},
          {"e", 4, 8, 12, 20},
          {"v", 14, 8, 22, 20},
          {"e", 24, 8, 32, 20},
          {"l", 34, 0, 36, 20},
          {"s", 38, 8, 46, 20},
          {"1", 62, 0, 64, 20},
          {"m", 66, 8, 74, 20},
          {"m", 76, 8, 84, 20},
          {"1", 100, 0, 102, 20},
          {"s", 104, 8, 112, 20},
          {"t", 114, 4, 118, 20}},
         "levels 1mm 1st"},
        {"0 and 1 in a word of capitals",
         {{"S", 0, 0, 8, 20},
          {"E", 10, 0, 18, 20},
          {"C", 20, 0, 28, 20},
          {"T", 30, 0, 38, 20},
          {"1", 40, 0, 42, 20},
          {"0", 44, 0, 52, 20},
          {"N", 54, 0, 62, 20}},
         "SECTION"},
        {"an l in a word of capitals",
         {{"E", 0, 0, 8, 20},
          {"N", 10, 0, 18, 20},
          {"G", 20, 0, 28, 20},
          {"l", 30, 0, 32, 20},
          {"N", 34, 0, 42, 20},
          {"E", 44, 0, 52, 20}},
         "ENGINE"},
        /* a fax joined the i's dot to its stem: no word sets an l before "ng" */
        {"an l before ng",
         {{"D", 0, 0, 8, 20},
          {"r", 10, 8, 16, 20},
          {"a", 18, 8, 26, 20},
          {"w", 28, 8, 36, 20},
          {"l", 38, 0, 40, 20},
          {"n", 42, 8, 50, 20},
          {"g", 52, 8, 60, 26},
          {"s", 62, 8, 70, 20}},
         "Drawings"},
        {"a capital and digits stay",
         {{"D", 0, 0, 8, 20},
          {"N", 10, 0, 18, 20},
          {"1", 20, 0, 22, 20},
          {"0", 24, 0, 32, 20},
          {"0", 34, 0, 42, 20}},
         "DN100"},
        {"a colon keeps the digits of a scale",
         {{"S", 0, 0, 8, 20},
          {"C", 10, 0, 18, 20},
          {"A", 20, 0, 28, 20},
          {"L", 30, 0, 38, 20},
          {"1", 40, 0, 42, 20},
          {".", 44, 4, 46, 6},
          {".", 44, 18, 46, 20},
          {"1", 48, 0, 50, 20},
          {"0", 52, 0, 60, 20}},
         "SCAL1:10"},
        {"letters like digits among digits",
         {{"1", 0, 0, 2, 20},
          {"2", 4, 0, 12, 20},
          {".", 14, 18, 16, 20},
          {"S", 18, 0, 26, 20},
          {"O", 28, 0, 36, 20}},
         "12.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s(c.boxes);
        ASSERT_EQ(s.run(options(3, 0, 1)), 1);
        EXPECT_EQ(s.strings(), (std::vector<std::string>{c.text}));
    }
}

/* Letters a fax wore into others that English does not set where they stand.  A typewriter's
 * t whose bar was lost reads as L, as high as the capitals: inside a word of small letters, or
 * first before an h after a word of small letters, it is a t; an L that may start a sentence, a
 * name or a title's word, or stands among capitals, stays.  A g whose tail broke reads as q: one
 * without a u after it in a word of small letters is a g; a code keeps its q.  An h whose
 * ascender was lost reads as n: no word starts with "tn"; one whose legs ran together reads as
 * b where English sets no b ("tbe").  An e left with its arc reads as c: no word starts with
 * "thc".  The f of "of" reads as i, l or t.  A first l before
 * figures alone is a 1, and a j that stands on the baseline as high as an l is an l. */
TEST_F(Words, WornLettersTheirWordsTell) {
    struct Case {
        const char* name;
        std::string text, read;
        bool jTall = false; /* the j stands on the baseline as high as an l */
    } cases[] = {
        {"first after a small letter", "of Lhe", "of the"},
        {"inside a word", "insLalled", "installed"},
        {"first in the string", "Lhe end", "Lhe end"},
        {"after a period", "Mr. Lee", "Mr. Lee"},
        {"among capitals", "on LRT", "on LRT"},
        {"in a title", "Wall Detail Level", "Wall Detail Level"},
        {"a name", "in London", "in London"},
        {"a q before a letter and ending a word", "enqineer includinq", "engineer including"},
        {"a q before a u, and in a code", "quite q12", "quite q12"},
        {"an n after a first t", "tne tnis once more", "the this once more"},
        {"an n after a t inside a word", "into intn", "into intn"},
        {"an l first before figures", "to l5) l2", "to 15) 12"},
        {"an l before letters and figures", "l2a", "l2a"},
        {"a j on the baseline", "seajed", "sealed", true},
        {"a j below it", "a jam now", "a jam now"},
        {"an h read as b where no b stands", "tbe sbeet Draugbtsman nortb",
         "the sheet Draughtsman north"},
        {"a b where one stands", "a tub, debt or oblong", "a tub, debt or oblong"},
        {"an h read as b, an e as c inside a word", "sucb togetber togethcr officc,",
         "such together together office,"},
        {"a b or c inside a word where one stands", "subtle debtor succeed accept tobacco",
         "subtle debtor succeed accept tobacco"},
        {"a b between t and e where one stands", "a flatbed scanner, hotbeds, a seatbelt",
         "a flatbed scanner, hotbeds, a seatbelt"},
        {"an e read as c after a first th", "Thc thcse etch", "The these etch"},
        {"the f of of read as i, l or t", "oi ot ol, or on oil", "of of of, or on oil"},
        {"an o or e read as c where no c stands", "tc cf ccpy, regicn conveniencc.",
         "to of copy, region convenience."},
        {"a c where one stands", "etc. accept picnic once", "etc. accept picnic once"},
        {"the e of the read as o", "Tho tho, thou once more", "The the, thou once more"},
        {"a first f read as i, and three l's", "iollow iacsimile wlll", "follow facsimile will"},
        {"an i starting a word", "ion iota ill idea", "ion iota ill idea"},
        {"a 1 before small letters alone", "1ho 1c 1n once more", "The to in once more"},
        {"a 1 among figures or a code", "1h 12c 1na once more", "1h 12c 1na once more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> labels; /* the boxes point at their labels */
        for (char ch : c.text)
            labels.emplace_back(1, ch);
        std::vector<Box> boxes;
        for (size_t i = 0; i < c.text.size(); i++) {
            const char ch = c.text[i];
            const double x = 10.0 * double(i);
            const bool tall = std::strchr("DLMRTWbdhl125", ch) || (ch == 'j' && c.jTall);
            const bool hangs = std::strchr("gjpqy", ch) && !tall;
            /* read surely, in cells of a typewriter's pitch */
            if (ch == '.')
                boxes.push_back({labels[i].c_str(), x, 18, x + 2, 20, 10, 0, 4, 90});
            else if (ch != ' ')
                boxes.push_back({labels[i].c_str(), x, tall ? 0.0 : 8.0, x + 8, hangs ? 26.0 : 20.0,
                                 10, 0, 4, 90});
        }
        Stage s(boxes);
        ASSERT_EQ(s.run(options(3, 0, 1)), 1);
        EXPECT_EQ(s.strings(), (std::vector<std::string>{c.read}));
    }
}

/* A t whose bar a fax thinned away reads as a stem (1, l, I) or its hook as a comma.  It stands
 * between the x-height and the ascenders of its row (Liberation Serif 10 pt by fine fax: x-high
 * letters 14 rows, b d h k 20, t 16), where an l reaches the ascenders, a capital I nearly so,
 * and an i without its dot stays at the x-height.  Rows on the baseline y = 20. */
TEST_F(Words, AStemBelowTheAscendersIsAT) {
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        std::string text;
    } cases[] = {
        {"a t read as 1 at a word's end and start",
         {{"k", 0, 1, 7, 20},
          {"e", 10, 7, 17, 20},
          {"p", 20, 7, 27, 26},
          {"1", 30, 5, 34, 20},
          {"i", 48, 2, 50, 20},
          {"n", 53, 7, 60, 20},
          {"1", 74, 5, 78, 20},
          {"h", 81, 1, 88, 20},
          {"e", 91, 7, 98, 20}},
         "kept in the"},
        {"a t's hook read as a comma",
         {{"d", 0, 1, 7, 20},
          {"a", 10, 7, 17, 20},
          {",", 20, 5, 24, 20},
          {"e", 27, 7, 34, 20},
          {"o", 48, 7, 55, 20},
          {"n", 58, 7, 65, 20}},
         "date on"},
        {"an l, a capital I and a dotless i are no t",
         {{"I", 0, 2, 4, 20},
          {"t", 7, 5, 13, 20},
          {"f", 27, 1, 33, 20},
          {"e", 36, 7, 43, 20},
          {"l", 46, 1, 50, 20},
          {"l", 53, 1, 57, 20},
          {"o", 71, 7, 78, 20},
          {"n", 81, 7, 88, 20},
          {"h", 102, 1, 109, 20},
          {"1", 112, 7, 116, 20},
          {"s", 119, 7, 126, 20}},
         "It fell on hls"},
        {"a figure 1 among figures",
         {{"s", 0, 7, 7, 20},
          {"h", 10, 1, 17, 20},
          {"o", 20, 7, 27, 20},
          {"e", 30, 7, 37, 20},
          {"1", 60, 5, 64, 20},
          {"0", 67, 5, 74, 20}},
         "shoe 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s(c.boxes);
        ASSERT_EQ(s.run(options(3, 0, 1)), 1);
        EXPECT_EQ(s.strings(), (std::vector<std::string>{c.text}));
    }
}

/* A small circle the classifier read as o that stands raised beside capitals is the degree
 * sign, in the bytes the open patterns give it (UTF-8 or the code page); one on the baseline
 * stays an o. */
TEST_F(Words, ARaisedOIsADegreeSign) {
    for (const char* degree : {"\xc2\xb0", "\xb0"}) {
        SCOPED_TRACE(std::strlen(degree));
        IcrPatternSet* set = makeSet({makePattern([](int, int) { return 0; }, degree)});
        set->next = icrPatternSets;
        icrPatternSets = set;
        Stage s({{"4", 0, 0, 8, 20}, {"5", 10, 0, 18, 20}, {"o", 20, 0, 25, 5}});
        ASSERT_EQ(s.run(options(3, 0, 1)), 1);
        EXPECT_EQ(s.strings(), (std::vector<std::string>{std::string("45") + degree}));
        Stage t({{"H", 0, 0, 8, 20}, {"o", 10, 8, 18, 20}});
        ASSERT_EQ(t.run(options(3, 0, 1)), 1);
        EXPECT_EQ(t.strings(), (std::vector<std::string>{"Ho"}));
        icrPatternSets = set->next;
        icrFreePattern(set->patterns);
        memFree(set);
    }
}

/* In the orientation 90 frame text runs upward: the lower character comes first, and boxes
 * left of 0 are moved by whole offsets. */
TEST_F(Words, TheTurnedFrameReadsUpward) {
    Stage s({{"B", 0, 0, 9, 9, 10, 90}, {"A", 0, 20, 9, 29, 10, 90}});
    ASSERT_EQ(s.run(options(), 90), 1);
    EXPECT_EQ(s.strings(), (std::vector<std::string>{"A B"}));
    EXPECT_NEAR(s.results->xmin, 1, 1e-4) << "the offset is 1 - the smallest x, truncated";
}

/* ---- the word check ---- */

class WordCheck : public OcrEngineTest {
  protected:
    /* one string per row of texts, letters 6 pixels apart, 10 high */
    static std::vector<Box> rows(const std::vector<std::string>& texts) {
        static std::vector<std::string> keep;
        keep.clear();
        std::vector<Box> boxes;
        for (size_t r = 0; r < texts.size(); r++)
            for (size_t k = 0; k < texts[r].size(); k++) {
                if (texts[r][k] == ' ') continue;
                keep.push_back(std::string(1, texts[r][k]));
            }
        size_t n = 0;
        for (size_t r = 0; r < texts.size(); r++)
            for (size_t k = 0; k < texts[r].size(); k++) {
                if (texts[r][k] == ' ') continue;
                double x = 6.0 * double(k), y = 30.0 * double(r);
                boxes.push_back({keep[n++].c_str(), x, y, x + 4, y + 10});
            }
        return boxes;
    }
    static OcrWordOptions checked(int low, int high) {
        OcrWordOptions o = options(3, 50, 0.8);
        o.wordflag = 1;
        o.wordlowsim = low;
        o.wordhighsim = high;
        o.verify = scriptedWordVerify;
        return o;
    }
    static int similarity(const char* word) {
        char best[80];
        return lexCorrectWord(word, best);
    }
};

TEST_F(WordCheck, SimilarityDecidesWhatIsOfferedOrTaken) {
    ASSERT_EQ(readWords("TOLL\nLOTTO\n"), 0);
    const int sim = similarity("TOLT");
    ASSERT_GT(sim, 0);
    ASSERT_LT(sim, 100);
    struct Case {
        const char* name;
        const char* read;
        int low, high;
        std::vector<std::string> offered; /* proposals */
        std::string result;
    };
    const Case cases[] = {
        {"above the high limit: taken unasked", "TOLT", 0, sim - 1, {}, "TOLL"},
        {"between the limits: the dictionary word", "TOLT", sim, sim, {"TOLL"}, "TOLL"},
        {"below the low limit: as read", "TOLT", sim + 1, 100, {"TOLT"}, "TOLT"},
        /* a word of the lists is no doubt: not asked even when nothing is taken unasked */
        {"a listed word at the high limit 100", "LOTTO", 0, 100, {}, "LOTTO"},
        {"a listed word, both limits 100", "TOLL", 100, 100, {}, "TOLL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engineLog() = EngineLog{};
        Stage s(rows({c.read}));
        ASSERT_EQ(s.run(checked(c.low, c.high)), 1);
        std::vector<std::string> offered;
        for (const auto& o : engineLog().offered)
            offered.push_back(o.proposal);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(s.strings(), (std::vector<std::string>{c.result}));
    }
}

/* Every glyph of a name read surely is there: a dictionary word without one of them is no
 * better reading, though one that reads a sure glyph as another letter may be (the
 * classifier is sure of I for l).  A name the lists lack, read surely, once lost a letter
 * ("Hartley" became "Harley"); read doubtfully somewhere, or a label in capitals (the split
 * of touching capitals can read one surely as two), it still takes the dictionary word. */
TEST_F(WordCheck, SurelyReadGlyphsAreNotDropped) {
    ASSERT_EQ(readWords("Harley\nHARLEY\nTOLL\n"), 0);
    struct Case {
        const char* name;
        const char* read;
        std::vector<int32_t> confidences;
        std::string result;
    };
    const Case cases[] = {
        {"every glyph sure", "Hartley", {95, 95, 95, 95, 95, 95, 95}, "Hartley"},
        {"one glyph doubtful", "Hartley", {95, 95, 95, 60, 95, 95, 95}, "Harley"},
        {"a label in capitals", "HARTLEY", {95, 95, 95, 95, 95, 95, 95}, "HARLEY"},
        {"a sure glyph read as another", "TOLT", {95, 95, 95, 95}, "TOLL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Box> boxes = rows({c.read});
        for (size_t k = 0; k < boxes.size(); k++) {
            const char ch = c.read[k];
            // small letters stand x-high on the baseline, a y's tail below it
            if (std::islower((unsigned char)ch) && !std::strchr("bdfhklt", ch)) boxes[k].y0 = 3;
            if (ch == 'y') boxes[k].y1 = 13;
            boxes[k].confidence = c.confidences[k];
        }
        Stage s(boxes);
        ASSERT_EQ(s.run(checked(0, 0)), 1);
        EXPECT_EQ(s.strings(), (std::vector<std::string>{c.result}));
    }
}

/* A string of one character is checked only when it is "?"; a one-letter word inside a
 * longer string is. */
TEST_F(WordCheck, OneCharacterStringsOnlyWhenUnread) {
    Stage s(rows({"X", "?", "AB C"}));
    ASSERT_EQ(s.run(checked(0, 100)), 1);
    std::vector<std::string> asked;
    for (const auto& o : engineLog().offered)
        asked.push_back(o.recognised);
    EXPECT_EQ(asked, (std::vector<std::string>{"?", "AB", "C"}));
}

/* Cancel keeps the strings before, empties this one and every later one; Ignore drops the
 * word and whatever the line held before it. */
TEST_F(WordCheck, CancelEmptiesTheRestIgnoreDropsTheLineSoFar) {
    {
        engineLog().wordAnswer = [](int i, char*, int*) { return i == 1 ? 0 : 1; };
        Stage s(rows({"AA", "BB", "CC"}));
        ASSERT_EQ(s.run(checked(0, 100)), 1);
        EXPECT_EQ(s.strings(), (std::vector<std::string>{"AA", "", ""}));
        EXPECT_EQ(engineLog().offered.size(), 2u);
    }
    {
        engineLog() = EngineLog{};
        engineLog().wordAnswer = [](int i, char*, int*) { return i == 1 ? -1 : 1; };
        Stage s(rows({"AB CD EF"}));
        ASSERT_EQ(s.run(checked(0, 100)), 1);
        EXPECT_EQ(s.strings(), (std::vector<std::string>{" EF"}));
    }
}

/* A corrected word is learnt into the training dictionary when the user asks; the text keeps
 * the punctuation the list strips. */
TEST_F(WordCheck, CorrectionsAreLearntWhenAsked) {
    std::string dict = path("train.dic");
    std::vector<char*> names = {dict.data()};
    ASSERT_EQ(ocrWordInit(1, names.data(), nullptr, 0, nullptr), 0);
    ASSERT_NE(ocrState.trainName, nullptr);
    engineLog().wordAnswer = [](int i, char* out, int* train) {
        EXPECT_EQ(*train, 1) << "a training dictionary is set";
        std::strcpy(out, i == 0 ? "LOT." : "TV");
        *train = i == 0;
        return 1;
    };
    Stage s(rows({"LOX", "TV"}));
    ASSERT_EQ(s.run(checked(100, 100)), 1);
    EXPECT_EQ(s.strings(), (std::vector<std::string>{"LOT.", "TV"}));
    FILE* f = std::tmpfile();
    int n = 0;
    ASSERT_EQ(lexWriteWordList(f, dict.c_str(), &n), 1);
    EXPECT_EQ(fileText(f), "LOT\n");
    std::fclose(f);
}

/* The word's preview: a frame two pixels thick, 8 pixels outside the letters' boxes, and a
 * window 1.2 times the string's height (11 rows of ink). */
TEST_F(WordCheck, ThePreviewFramesTheWord) {
    Stage s(rows({"AB"}));
    ASSERT_EQ(s.run(checked(0, 100)), 1);
    ASSERT_EQ(engineLog().offered.size(), 1u);
    /* boxes 0..10 by 0..10: x1 = -8, x2 = 18, y1 = -8, y2 = 18 */
    EXPECT_EQ(engineLog().offered[0].numPoints, 4 * (18 - 3 - (-8 + 2) + 1) + 4 * 26);
    EXPECT_EQ(engineLog().offered[0].size, 13);
    EXPECT_EQ(ocrState.preview.points, nullptr) << "released after the call";
}

/* Words are cut to 79 characters before they are offered, and lines to 1023. */
TEST_F(WordCheck, LongWordsAndLinesAreCut) {
    std::vector<Box> boxes;
    static const char* letter = "A";
    for (int k = 0; k < 1400; k++) {
        double x = 6.0 * k + 6.0 * (k / 100); /* words of 100 letters */
        boxes.push_back({letter, x, 0, x + 4, 10});
    }
    engineLog().wordAnswer = [](int, char* out, int*) {
        std::memset(out, 'Z', 79);
        out[79] = 0;
        return 1;
    };
    Stage s(boxes);
    ASSERT_EQ(s.run(checked(0, 100)), 1);
    ASSERT_EQ(engineLog().offered.size(), 14u);
    EXPECT_EQ(engineLog().offered[0].recognised.size(), 79u);
    ASSERT_EQ(s.out.count, 1);
    EXPECT_EQ(std::strlen(s.out.strings[0]), 1023u);
}

} // namespace
