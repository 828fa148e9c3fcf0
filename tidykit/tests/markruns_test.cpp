/*
 * markruns_test.cpp - the rule for dotted and dashed rules on pages of boxes: rules turned a
 * line across at every dot, along the rows and down the columns, on a page of few marks and
 * in a crowd of specks (which the rule sorts another way), with two marks sharing a corner; the
 * rules of random pages alike in the page's order and against it; and the table step's line marks
 * beside a rule.
 */
#include "marktest.h"

#include <map>
#include <random>

#include "../source/linemarks.h"

namespace tidy {
namespace {

/* A dotted rule of six dots 2 pixels thick and length long, gap apart along x from (x, y), each a
 * line across from the last (step 1 down, -1 up), its first dot a pixel longer: alike to the
 * next, and no cut end of a run that begins at the next, so it stays only where its own run is
 * found. */
std::vector<MBox> turnedRule(int x, int y, int step, int length, int gap) {
    std::vector<MBox> dots;
    const int pitch = length + gap;
    for (int k = 0; k < 6; k++) {
        const int x0 = x + pitch * k - (k == 0 ? 1 : 0), y0 = y + step * k;
        dots.push_back({x0, y0, x + pitch * k + length - 1, y0 + 1});
    }
    return dots;
}

class MarkRuns : public TidyTest {};

TEST_F(MarkRuns, TurnedRulesStayAmongSpecks) {
    struct Case {
        const char* name;
        int step;
        bool down;   /* the rule runs down the page (the boxes transposed) */
        bool crowd;  /* a lattice of specks: more marks than lines */
        bool corner; /* two specks whose boxes share their first corner */
        int length;  /* of the rule's dots: 20, and a dash's reach spans more than a word */
        int gap;     /* between dots: 1, the next begins a pixel past the end of the last */
        int ahead;   /* specks before the rule on each of its lines, so that a dot is the mark
                      * after them on its line: the marks of a line are read in blocks */
    } cases[] = {
        {"falling along rows", 1, false, false, false, 2, 4, 0},
        {"rising along rows", -1, false, false, false, 2, 4, 0},
        {"falling down columns", 1, true, false, false, 2, 4, 0},
        {"falling along rows, crowd", 1, false, true, false, 2, 4, 0},
        {"rising down columns, crowd", -1, true, true, false, 2, 4, 0},
        {"rising along rows, crowd, shared corner", -1, false, true, true, 2, 4, 0},
        {"falling down columns, crowd, shared corner", 1, true, true, true, 2, 4, 0},
        {"long dashes falling along rows", 1, false, false, false, 20, 40, 0},
        {"long dashes rising down columns, crowd", -1, true, true, false, 20, 40, 0},
        {"close dots falling along rows, crowd", 1, false, true, false, 2, 1, 0},
        {"close dots rising down columns, crowd", -1, true, true, false, 2, 1, 0},
        {"falling along rows, 3 specks ahead", 1, false, false, false, 2, 4, 3},
        {"rising along rows, 7 specks ahead", -1, false, false, false, 2, 4, 7},
        {"falling along rows, 8 specks ahead", 1, false, false, false, 2, 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MBox> rule = turnedRule(c.ahead ? 320 : 20, 40, c.step, c.length, c.gap);
        std::vector<MBox> specks;
        /* far apart: alike to the dots, but no two within reach */
        for (const MBox& dot : rule)
            for (int k = 0; k < c.ahead; k++)
                specks.push_back({5 + 35 * k, dot.y0, 5 + 35 * k, dot.y0});
        /* specks 5 pixels apart, too far for alike neighbours, far from the rule */
        for (int y = 150; c.crowd && y < 300; y += 5)
            for (int x = 100; x < 400; x += 5)
                specks.push_back({x, y, x, y});
        specks.push_back({397, 297, 397, 297}); /* spreads the lines of a page of few marks */
        if (c.corner) {
            specks.push_back({302, 10, 304, 12}); /* on lines before the rule's */
            specks.push_back({302, 10, 302, 10});
        }
        std::vector<MBox> boxes = rule;
        boxes.insert(boxes.end(), specks.begin(), specks.end());
        if (c.down)
            for (MBox& b : boxes)
                b = b.flipped();
        BarePage page(c.down ? 300 : 400, c.down ? 400 : 300, boxes);
        keepMarkRuns(&page.page);
        for (size_t k = 0; k < rule.size(); k++)
            EXPECT_EQ(page.objects[k].cls, SC_CLASS_LINE_MARK) << "dot " << k;
        int marked = 0;
        for (size_t k = rule.size(); k < boxes.size(); k++)
            marked += page.objects[k].cls != SC_CLASS_NONE ? 1 : 0;
        EXPECT_EQ(marked, 0) << "specks taken for marks";
    }
}

/* Random pages of dotted and dashed rules (turned a line across at some dots, cut short at either
 * end) among specks, along the rows and down the columns: the page's order (by rows, so down the
 * columns in order along, where only the marks near another are sorted) marks what the reverse
 * order marks, which sorts them all, and takes back the same specks of the table step's.  A rule's
 * dashes are up to 8 long with gaps up to twice that, so a cut end before the first lies past its
 * own reach and near no other mark. */
TEST_F(MarkRuns, PageOrderMarksWhatEveryOrderMarks) {
    std::mt19937 random(143);
    auto draw = [&random](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    int marked = 0;
    for (int trial = 0; trial < 120; trial++) {
        const bool down = trial % 2 == 1;
        std::vector<MBox> boxes;
        std::set<MBox> tableMarks; /* specks the table step took */
        for (int r = draw(2, 6); r > 0; r--) {
            const int length = draw(1, 8), gap = draw(1, 2 * length), thick = draw(1, 3);
            const int count = draw(3, 6), pitch = length + gap;
            const int x = draw(20, 600 - count * pitch - 40), y = draw(10, 380);
            std::vector<int> across(static_cast<size_t>(count));
            for (int k = 0; k < count; k++)
                across[size_t(k)] = y + (draw(0, 3) == 0 ? draw(-1, 1) : 0);
            for (int k = 0; k < count; k++)
                boxes.push_back({x + k * pitch, across[size_t(k)], x + k * pitch + length - 1,
                                 across[size_t(k)] + thick - 1});
            if (draw(0, 1)) { /* cut short before the first, perhaps thinner */
                const int hi = x + length - 1 - pitch + draw(-1, 1), cut = draw(1, length);
                const int bottom = across[0] + thick - 1, top = bottom - draw(0, thick - 1);
                boxes.push_back({hi - cut + 1, top, hi, bottom});
                /* a table speck before it, off its line and beside the first dot's */
                const MBox speck{hi - cut - 2, across[0] - 1, hi - cut - 2, across[0] - 1};
                if (draw(0, 1)) boxes.push_back(speck), tableMarks.insert(speck);
            }
            if (draw(0, 1)) { /* and after the last */
                const int lo = x + count * pitch + draw(-1, 1);
                boxes.push_back(
                    {lo, across.back(), lo + draw(0, length - 1), across.back() + thick - 1});
            }
        }
        for (int n = draw(100, 700); n > 0; n--) {
            const int x = draw(0, 596), y = draw(0, 396);
            boxes.push_back({x, y, x + draw(0, 2), y + draw(0, 2)});
            if (draw(0, 5) == 0) tableMarks.insert(boxes.back());
        }
        if (down) {
            for (MBox& b : boxes)
                b = b.flipped();
            std::set<MBox> flipped;
            for (const MBox& b : tableMarks)
                flipped.insert(b.flipped());
            tableMarks.swap(flipped);
        }
        /* marks sharing a corner, or table marks, are put in order by the page's order too */
        std::set<std::pair<int, int>> corners;
        boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                                   [&](const MBox& b) {
                                       return !corners.insert({b.x0, b.y0}).second;
                                   }),
                    boxes.end());
        std::sort(boxes.begin(), boxes.end(), [](const MBox& a, const MBox& b) {
            return std::make_pair(a.y0, a.x0) < std::make_pair(b.y0, b.x0);
        });
        std::vector<MBox> reversed;
        for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
            if (!tableMarks.count(*it)) reversed.push_back(*it);
        for (const MBox& b : boxes)
            if (tableMarks.count(b)) reversed.push_back(b);
        BarePage inOrder(down ? 400 : 600, down ? 600 : 400, boxes);
        BarePage against(down ? 400 : 600, down ? 600 : 400, reversed);
        std::map<MBox, uint8_t> classes;
        for (BarePage* page : {&inOrder, &against}) {
            for (ScObject& o : page->objects)
                if (tableMarks.count(boxOf(&o))) o.cls = SC_CLASS_LINE_MARK;
            keepMarkRuns(&page->page);
        }
        for (const ScObject& o : against.objects)
            classes[boxOf(&o)] = o.cls;
        for (const ScObject& o : inOrder.objects) {
            ASSERT_EQ(o.cls, classes[boxOf(&o)])
                << "trial " << trial << ", box " << testing::PrintToString(boxOf(&o));
            marked += o.cls == SC_CLASS_LINE_MARK ? 1 : 0;
        }
    }
    EXPECT_GT(marked, 1000);
}

/* A dashed rule down the page cut short before its first dash by a thinner piece, which lies past
 * its own reach from the dashes and near no other mark: the rule takes it, and a table speck off
 * its line beside it goes back, though it lies on the line of the dashes. */
TEST_F(MarkRuns, ACutEndApartIsPartOfTheRule) {
    std::vector<MBox> boxes;
    for (int k = 0; k < 5; k++)
        boxes.push_back({350, 119 + 14 * k, 352, 123 + 14 * k}); /* 5 long, gaps of 9 */
    boxes.push_back({351, 109, 352, 109});                       /* the cut end, a pixel long */
    boxes.push_back({348, 106, 348, 106});                       /* the table's speck */
    for (int y = 300; y < 390; y += 6)                           /* specks alone, for a crowd */
        for (int x = 10; x < 390; x += 6)
            boxes.push_back({x, y, x, y});
    std::sort(boxes.begin(), boxes.end(), [](const MBox& a, const MBox& b) {
        return std::make_pair(a.y0, a.x0) < std::make_pair(b.y0, b.x0);
    });
    BarePage page(400, 400, boxes);
    for (ScObject& o : page.objects)
        if (boxOf(&o) == MBox{348, 106, 348, 106}) o.cls = SC_CLASS_LINE_MARK;
    keepMarkRuns(&page.page);
    for (const ScObject& o : page.objects) {
        const bool rule = o.xmin >= 350 && o.ymax < 200;
        EXPECT_EQ(o.cls, rule ? SC_CLASS_LINE_MARK : SC_CLASS_NONE)
            << testing::PrintToString(boxOf(&o));
    }
}

/* The table step's line marks that no run took, and what lies beside them: a speck the table
 * took lying off a rule goes back to unclassified, whether the rule is a run of dots or a dash
 * the table took; the marks of a run, a dash, an unclassified object (even a dash: no rule) and
 * an object of another class keep their class.  The rows and columns alike (transposed). */
TEST_F(MarkRuns, TableMarksBesideARuleGoBack) {
    struct Piece {
        MBox box;
        uint8_t cls, expected;
    };
    const uint8_t none = SC_CLASS_NONE, mark = SC_CLASS_LINE_MARK, other = SC_CLASS_NOT_TEXT;
    struct Case {
        const char* name;
        bool rule; /* a dotted rule of six 2 x 2 dots along y 40 from x 20 */
        std::vector<Piece> pieces;
    } cases[] = {
        {"a taken speck below the dots", true, {{{40, 50, 42, 52}, mark, none}}},
        {"an unclassified speck below the dots", true, {{{40, 50, 42, 52}, none, none}}},
        {"a taken dot of the rule", true, {{{56, 40, 57, 41}, mark, mark}}},
        {"a taken dash below the dots", true, {{{40, 50, 51, 51}, mark, mark}}},
        {"another class below the dots", true, {{{40, 50, 42, 52}, other, other}}},
        {"a taken speck below a taken dash",
         false,
         {{{100, 200, 111, 201}, mark, mark}, {{104, 210, 106, 212}, mark, none}}},
        {"a taken speck below an unclassified dash",
         false,
         {{{100, 200, 111, 201}, none, none}, {{104, 210, 106, 212}, mark, mark}}},
    };
    for (const Case& c : cases)
        for (bool down : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (down ? ", down the columns" : ""));
            std::vector<MBox> boxes;
            std::vector<uint8_t> classes, expected;
            for (int k = 0; c.rule && k < 6; k++) {
                boxes.push_back({20 + 6 * k, 40, 21 + 6 * k, 41});
                classes.push_back(none), expected.push_back(mark);
            }
            for (const Piece& p : c.pieces) {
                boxes.push_back(p.box);
                classes.push_back(p.cls), expected.push_back(p.expected);
            }
            if (down)
                for (MBox& b : boxes)
                    b = b.flipped();
            BarePage page(400, 400, boxes);
            for (size_t k = 0; k < boxes.size(); k++)
                page.objects[k].cls = classes[k];
            keepMarkRuns(&page.page);
            for (size_t k = 0; k < boxes.size(); k++)
                EXPECT_EQ(page.objects[k].cls, expected[k]) << "object " << k;
        }
}

} // namespace
} // namespace tidy
