/*
 * dashends_test.cpp - the page pipeline's dash-end step alone, on pages whose pieces are classed
 * by hand: ends of dashed lines kept after two kept dashes, in a crowd of loose pieces and among
 * few, however the dashes are notched, measured and placed.
 */
#include <array>
#include <vector>

#include "steptest.h"
#include "tidytest.h"

/* the page pipeline's dash-end step, private to the library: tried here on pieces classed by
 * hand */
void keepDashEnds(ScPage* page);

namespace tidy {
namespace {

/* The dash-end rule alone, on a page whose pieces are classed by hand. */
class DashEnds : public StepTest {
  protected:
    /* A crowd of 121 single-pixel specks three pixels apart from (x, y), off every line: loose
     * pieces enough round a dash that its pair's strip is walked rather than its ends listed. */
    static void crowdOfSpecks(refmodel::Bitmap& b, int x, int y) {
        for (int i = 0; i < 11; i++)
            for (int j = 0; j < 11; j++)
                b.fillRect(x + 3 * i, y + 3 * j, x + 3 * i, y + 3 * j, 1);
    }

    /* The rule run on the page: the end e kept as a line mark or left, and a speck given (one
     * of a crowd) left; the page released for the next case. */
    void expectEndAfterTheRule(ScObject* e, bool stays, const ScObject* speck = nullptr) {
        keepDashEnds(page);
        EXPECT_EQ(e->cls, stays ? SC_CLASS_LINE_MARK : SC_CLASS_NONE) << "the end";
        if (speck) {
            EXPECT_EQ(speck->cls, SC_CLASS_NONE) << "a speck";
        }
        scReleasePage(page);
        page = nullptr;
    }

    /* The page of the bitmap with its first two parts (the boxes of two dashes) kept as line
     * marks and the third (an end) left, the rule run: the end kept or left. */
    void expectEndAfterTwoDashes(const refmodel::Bitmap& b, int dpi,
                                 const std::array<int, 4> (&parts)[3], bool stays) {
        ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
        for (int k = 0; k < 2; k++)
            objectAt(parts[k][0], parts[k][1], parts[k][2], parts[k][3])->cls = SC_CLASS_LINE_MARK;
        ScObject* e = objectAt(parts[2][0], parts[2][1], parts[2][2], parts[2][3]);
        ASSERT_EQ(e->cls, SC_CLASS_NONE);
        expectEndAfterTheRule(e, stays);
    }

    /* Two dashes and an end given along their line (t0 to t1 along it, s0 to s1 across), from
     * column or row first and across the line from across, drawn along a row and then down a
     * column on a size by size page: the end kept or left either way. */
    void expectEndAlongARowAndDownAColumn(int size, int dpi, int first, int across,
                                          const std::array<int, 4> (&line)[3], bool stays) {
        for (const bool alongRow : {true, false}) {
            SCOPED_TRACE(alongRow ? "along a row" : "down a column");
            refmodel::Bitmap bitmap(size, size);
            std::array<int, 4> parts[3];
            for (int k = 0; k < 3; k++) {
                const int t0 = first + line[k][0], t1 = first + line[k][1];
                const int s0 = across + line[k][2], s1 = across + line[k][3];
                parts[k] = alongRow ? std::array<int, 4>{t0, s0, t1, s1}
                                    : std::array<int, 4>{s0, t0, s1, t1};
                bitmap.fillRect(parts[k][0], parts[k][1], parts[k][2], parts[k][3], 1);
            }
            expectEndAfterTwoDashes(bitmap, dpi, parts, stays);
        }
    }
};

/* A chain: two kept dashes, then loose whole dashes the rule takes one after the other (each
 * taken one the last kept dash for the next), then an end thinner than the line, which only a
 * pair of dashes can take.  A pair reaches two dashes past its outer one and its partner lies
 * within three pitches, so with eight whole dashes every partner of a dash that reaches the end
 * was taken during the run.  At this resolution every walk reads one column of cells, the one the
 * line lies in: a walk that read the pieces taken during the run a column short would find no
 * partner.  With a speck past the end (off the pitch, so it goes) the last whole dash has two
 * ends, and its partners are looked for in its directions rather than behind its one end.  With
 * a second line of shorter dashes beside the first, the pieces taken during the run come from
 * both lines: a walk that looked a taken piece's place and measures up among the wrong pieces
 * (by its index among all rather than among those taken) meets the other line's dashes for
 * some, not alike, and the line stops short of its end. */
TEST_F(DashEnds, AnEndAfterDashesTakenDuringTheRunStays) {
    const int columns = 300, rows = 700, dpi = 2400, bottom = 650, whole = 8, kept = 2;
    struct Line {
        int x0, dash, pitch, end; /* left column, dash and end lengths (4 and 2 wide) */
    };
    const Line first{148, 30, 46, 8}, second{200, 16, 26, 5};
    for (bool speck : {false, true})
        for (bool both : {false, true}) {
            SCOPED_TRACE(testing::Message() << (speck ? "a speck past the end" : "the end alone")
                                            << (both ? ", a line beside" : ""));
            std::vector<Line> lines{first};
            if (both) lines.push_back(second);
            auto dashAt = [&](const Line& l, int k) {
                return std::array<int, 4>{l.x0, bottom - k * l.pitch - l.dash + 1, l.x0 + 3,
                                          bottom - k * l.pitch};
            };
            auto endAt = [&](const Line& l) {
                const int endBottom = bottom - whole * l.pitch;
                return std::array<int, 4>{l.x0 + 1, endBottom - l.end + 1, l.x0 + 2, endBottom};
            };
            refmodel::Bitmap b(rows, columns);
            for (const Line& l : lines) {
                for (int k = 0; k < whole; k++) {
                    const auto d = dashAt(l, k);
                    b.fillRect(d[0], d[1], d[2], d[3], 1);
                }
                const auto e = endAt(l);
                b.fillRect(e[0], e[1], e[2], e[3], 1);
            }
            const int speckTop = endAt(first)[1] - 21;
            if (speck) b.fillRect(first.x0 + 1, speckTop, first.x0 + 2, speckTop + 1, 1);
            ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
            for (const Line& l : lines)
                for (int k = 0; k < whole; k++) {
                    const auto d = dashAt(l, k);
                    ScObject* o = objectAt(d[0], d[1], d[2], d[3]);
                    ASSERT_EQ(o->cls, SC_CLASS_NONE);
                    if (k < kept) o->cls = SC_CLASS_LINE_MARK;
                }
            keepDashEnds(page);
            for (size_t i = 0; i < lines.size(); i++) {
                SCOPED_TRACE(testing::Message() << "line " << i);
                for (int k = kept; k < whole; k++) {
                    const auto d = dashAt(lines[i], k);
                    EXPECT_EQ(objectAt(d[0], d[1], d[2], d[3])->cls, SC_CLASS_LINE_MARK)
                        << "dash " << k;
                }
                const auto e = endAt(lines[i]);
                EXPECT_EQ(objectAt(e[0], e[1], e[2], e[3])->cls, SC_CLASS_LINE_MARK)
                    << "the thin end";
            }
            if (speck) {
                EXPECT_EQ(objectAt(first.x0 + 1, speckTop, first.x0 + 2, speckTop + 1)->cls,
                          SC_CLASS_NONE)
                    << "the speck";
            }
            scReleasePage(page);
            page = nullptr;
        }
}

/* A dashed line one pixel wide down one column, its end thinner than a dash: the probes round
 * its axis to that column, and the pixels they read either side of it lie in the words of two
 * tiles where the column is a tile's first (32, 64), its last (31), or the picture's last. */
TEST_F(DashEnds, AnEndOfAOnePixelLineStaysAtEveryColumn) {
    const int columns = 128, rows = 120, dpi = 300, dash = 12, pitch = 20, end = 5, top = 20;
    for (int x : {31, 32, 33, 64, columns - 1}) {
        SCOPED_TRACE(testing::Message() << "column " << x);
        refmodel::Bitmap b(rows, columns);
        for (int k = 0; k < 2; k++)
            b.fillRect(x, top + k * pitch, x, top + k * pitch + dash - 1, 1);
        const int endTop = top + 2 * pitch;
        b.fillRect(x, endTop, x, endTop + end - 1, 1);
        ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
        for (int k = 0; k < 2; k++)
            objectAt(x, top + k * pitch, x, top + k * pitch + dash - 1)->cls = SC_CLASS_LINE_MARK;
        ScObject* e = objectAt(x, endTop, x, endTop + end - 1);
        ASSERT_EQ(e->cls, SC_CLASS_NONE);
        expectEndAfterTheRule(e, true);
    }
}

/* Two kept dashes 5 wide and 30 long down a page and an end after them where the next dash
 * falls, too light (4 long) to end a line past crossed dashes further than one gap.  The outer
 * dash (the one before the end) notched through its three middle columns, three rows deep,
 * leaves no ink within a pixel of one point of its axis: it is no straight stroke, and neither a
 * pair nor the rule past crossed dashes takes the end.  The notch lies at the axis point nearest
 * the end, the one farthest from it, or one between (each stroke test looks at every point of
 * the axis, whatever order it asks them in); unnotched, the end stays. */
TEST_F(DashEnds, AnEndAfterADashNotchedOnItsAxisGoes) {
    const int columns = 60, rows = 200, dpi = 300, x0 = 25, top = 20, dash = 30, pitch = 46;
    const int outer = top + pitch, endTop = top + 2 * pitch, end = 4;
    struct Case {
        const char* name;
        int notch; /* the notch's middle row from the outer dash's top; 0: none */
        bool stays;
    } cases[] = {
        {"no notch", 0, true},
        {"at the axis's end farthest from the end", 2, false},
        {"half way along", 14, false},
        {"at the axis's end nearest the end", 26, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refmodel::Bitmap b(rows, columns);
        b.fillRect(x0, top, x0 + 4, top + dash - 1, 1);
        b.fillRect(x0, outer, x0 + 4, outer + dash - 1, 1);
        if (c.notch > 0) b.fillRect(x0 + 1, outer + c.notch - 1, x0 + 3, outer + c.notch + 1, 0);
        b.fillRect(x0, endTop, x0 + 4, endTop + end - 1, 1);
        ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
        objectAt(x0, top, x0 + 4, top + dash - 1)->cls = SC_CLASS_LINE_MARK;
        objectAt(x0, outer, x0 + 4, outer + dash - 1)->cls = SC_CLASS_LINE_MARK;
        ScObject* e = objectAt(x0, endTop, x0 + 4, endTop + end - 1);
        ASSERT_EQ(e->cls, SC_CLASS_NONE);
        expectEndAfterTheRule(e, c.stays);
    }
}

/* Two kept dashes 5 wide down a page, the outer one 30 long and the inner one shorter (26) or
 * longer (34), and an end 3 wide where the next dash falls (thinner than the line: only the pair
 * takes it), with few loose pieces round the outer dash or a crowd of them.  One dash notched
 * through its three middle columns, three rows deep, at any row from the second to the fourth
 * from its bottom, leaves no ink within a pixel of one point of its axis (the two ends' points
 * included), so the pair's stroke test fails and the end goes; unnotched, it stays.  The stroke
 * tests ask the two axes' points in turns and in an order of their own: one that never asked
 * some point of either, or the longer axis's last points, keeps the end. */
TEST_F(DashEnds, AnEndAfterDashesNotchedAtAnyPointOfTheirAxesGoes) {
    const int columns = 80, rows = 240, dpi = 300, x0 = 50, top = 20, outerDash = 30, gap = 16;
    const int end = 4;
    for (int innerDash : {26, 34})
        for (bool crowd : {false, true})
            for (int notched : {-1, 0, 1}) { /* none, the inner dash, the outer one */
                const int outer = top + innerDash + gap, endTop = outer + outerDash + gap;
                const int notchedTop = notched == 0 ? top : outer;
                const int notchedDash = notched == 0 ? innerDash : outerDash;
                for (int notch = 2; notch <= (notched < 0 ? 2 : notchedDash - 4); notch++) {
                    SCOPED_TRACE(testing::Message()
                                 << "inner dash " << innerDash << (crowd ? ", a crowd" : "")
                                 << (notched < 0    ? ", no notch"
                                     : notched == 0 ? ", the inner dash notched at row "
                                                    : ", the outer dash notched at row ")
                                 << (notched < 0 ? 0 : notch));
                    refmodel::Bitmap b(rows, columns);
                    b.fillRect(x0, top, x0 + 4, top + innerDash - 1, 1);
                    b.fillRect(x0, outer, x0 + 4, outer + outerDash - 1, 1);
                    if (notched >= 0)
                        b.fillRect(x0 + 1, notchedTop + notch - 1, x0 + 3, notchedTop + notch + 1,
                                   0);
                    b.fillRect(x0 + 1, endTop, x0 + 3, endTop + end - 1, 1);
                    if (crowd) crowdOfSpecks(b, 5, 100);
                    ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
                    objectAt(x0, top, x0 + 4, top + innerDash - 1)->cls = SC_CLASS_LINE_MARK;
                    objectAt(x0, outer, x0 + 4, outer + outerDash - 1)->cls = SC_CLASS_LINE_MARK;
                    ScObject* e = objectAt(x0 + 1, endTop, x0 + 3, endTop + end - 1);
                    ASSERT_EQ(e->cls, SC_CLASS_NONE);
                    expectEndAfterTheRule(e, notched < 0,
                                          crowd ? objectAt(5, 100, 5, 100) : nullptr);
                }
            }
}

/* Two kept dashes 3 wide and 30 long and an end a pixel wide after them where the next dash
 * falls (only the pair takes it), down a column or along a row, each dash notched half way along
 * through its axis and one side, two pixels across and three along: the only ink within a pixel
 * of the axis point there lies in the column (or row) on the other side, yet it is ink, and the
 * end stays.  The axis lies in a tile's last or first column or row with the ink left in the next
 * or the last tile's, or within a tile. */
TEST_F(DashEnds, AnEndStaysAfterDashesNotchedBesideTheirAxes) {
    const int size = 128, dpi = 300, dash = 30, pitch = 46, end = 4, first = 8;
    for (bool alongRow : {false, true})
        for (int axis : {31, 32, 33, 63, 64}) {
            /* the side of the axis the ink is left on: the next tile's from a tile's last */
            const int kept = (axis & 31) == 31 ? 1 : -1;
            SCOPED_TRACE(testing::Message()
                         << (alongRow ? "along a row" : "down a column") << ", the axis at " << axis
                         << ", ink left at " << axis + kept);
            /* the box of the part of the line from t0 to t1 along it, s0 to s1 across */
            auto box = [&](int t0, int t1, int s0, int s1) {
                return alongRow ? std::array<int, 4>{first + t0, axis + s0, first + t1, axis + s1}
                                : std::array<int, 4>{axis + s0, first + t0, axis + s1, first + t1};
            };
            refmodel::Bitmap bitmap(size, size);
            const std::array<int, 4> parts[3] = {box(0, dash - 1, -1, 1),
                                                 box(pitch, pitch + dash - 1, -1, 1),
                                                 box(2 * pitch, 2 * pitch + end - 1, 0, 0)};
            for (const auto& p : parts)
                bitmap.fillRect(p[0], p[1], p[2], p[3], 1);
            for (int k = 0; k < 2; k++) {
                const int middle = k * pitch + dash / 2;
                const auto n = box(middle - 1, middle + 1, std::min(0, -kept), std::max(0, -kept));
                bitmap.fillRect(n[0], n[1], n[2], n[3], 0);
            }
            expectEndAfterTwoDashes(bitmap, dpi, parts, true);
        }
}

/* Two kept dashes 5 wide and 30 long and an end after them where the next dash falls, 3 wide
 * (thinner than the line, so only the pair can take it), along a row or down a column, running
 * either way, at a resolution whose cells of the rule's grid are 12 pixels: the partner of the
 * outer dash lies four cells behind it, on the side away from the end.  A walk for partners
 * that left out the side behind the outer dash misses it, and the end goes. */
TEST_F(DashEnds, AnEndAfterTwoDashesStaysWhicheverWayTheLineRuns) {
    const int size = 200, dpi = 100, dash = 30, pitch = 46, end = 4, across = 97;
    struct Case {
        const char* name;
        bool alongRow;  /* the line runs along a row, else down a column */
        bool backwards; /* towards lower columns or rows */
    } cases[] = {
        {"rightwards", true, false},
        {"leftwards", true, true},
        {"downwards", false, false},
        {"upwards", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        /* the box of the part of the line from t0 to t1 along it, 5 pixels across */
        auto box = [&](int t0, int t1, int s0, int s1) {
            const int first = 30;
            int a = first + t0, b = first + t1;
            if (c.backwards) a = size - 1 - (first + t1), b = size - 1 - (first + t0);
            return c.alongRow ? std::array<int, 4>{a, across + s0, b, across + s1}
                              : std::array<int, 4>{across + s0, a, across + s1, b};
        };
        refmodel::Bitmap bitmap(size, size);
        std::array<int, 4> parts[3] = {box(0, dash - 1, 0, 4), box(pitch, pitch + dash - 1, 0, 4),
                                       box(2 * pitch, 2 * pitch + end - 1, 1, 3)};
        for (const auto& p : parts)
            bitmap.fillRect(p[0], p[1], p[2], p[3], 1);
        expectEndAfterTwoDashes(bitmap, dpi, parts, true);
    }
}

/* Two kept dashes 30 long and 5 thick, and where the next one falls a piece as thick and a
 * pixel longer (the longest end a dash may have) or two pixels longer, along a row and down a
 * column.  The first is the line's and stays; the second is longer than any end and goes.  The
 * loose pieces round a dash are gathered no longer than it and a pixel: a gathering a pixel
 * short loses the first. */
TEST_F(DashEnds, AnEndAPixelLongerThanItsDashesStays) {
    const int size = 200, dpi = 100, dash = 30, pitch = 46, across = 97, first = 30;
    struct Case {
        int end; /* its length */
        bool stays;
    } cases[] = {{dash + 1, true}, {dash + 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        const std::array<int, 4> line[3] = {{0, dash - 1, 0, 4},
                                            {pitch, pitch + dash - 1, 0, 4},
                                            {2 * pitch, 2 * pitch + c.end - 1, 0, 4}};
        expectEndAlongARowAndDownAColumn(size, dpi, first, across, line, c.stays);
    }
}

/* Two kept dashes 5 thick, the outer one 30 long and the inner one of a length alike to it
 * by the least (23) or the most (38) a side may differ, or just past either (22, 39), and an
 * end 3 thick (so only the pair can take it) where the next dash falls at the pair's pitch,
 * along a row and down a column (the length is the width, then the height).  The walk for
 * partners passes over the pieces whose sides are not alike before it measures any: one that
 * passed over an alike one misses the pair, and the end goes. */
TEST_F(DashEnds, AnEndAfterDashesAlikeByTheMostTheirSidesMayDiffer) {
    const int size = 200, dpi = 100, dash = 30, gap = 16, end = 4, across = 97, first = 30;
    struct Case {
        int inner; /* the inner dash's length */
        bool stays;
    } cases[] = {{23, true}, {38, true}, {22, false}, {39, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner);
        /* the pitch from centre to centre, less the outer dash, is the gap before the end */
        const int outer = c.inner + gap, endGap = c.inner / 2 + 1;
        const int endAt = outer + dash + endGap;
        const std::array<int, 4> line[3] = {{0, c.inner - 1, 0, 4},
                                            {outer, outer + dash - 1, 0, 4},
                                            {endAt, endAt + end - 1, 1, 3}};
        expectEndAlongARowAndDownAColumn(size, dpi, first, across, line, c.stays);
    }
}

/* Two kept dashes 5 wide and 20 long down a page, and an end 3 wide (so only the pair can take
 * it) after the outer one at the pair's gap, in a crowd of single-pixel specks off the line (so
 * many that the pair's strip is walked rather than its ends listed).  The gap is a pixel (the
 * least), a dash (the most) or a pixel more; or the dash between the two ran into a band
 * crossing the line, and the gap is a dash.  At a bound of the gap the span squared is exactly
 * what the bound allows, so a pair left out before its measures by a test a hair too tight
 * loses its end. */
TEST_F(DashEnds, AnEndAfterDashesInACrowdAtTheLeastAndMostGap) {
    const int columns = 200, rows = 400, dpi = 300, x0 = 140, top = 60, dash = 20, end = 4;
    struct Case {
        const char* name;
        int gap;
        bool crossed; /* a dash between the two, run into a band */
        bool stays;
    } cases[] = {
        {"a pixel", 1, false, true},
        {"a dash", dash, false, true},
        {"a dash and a pixel", dash + 1, false, false},
        {"a dash, past a crossed dash", dash, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int pitch = dash + c.gap, outer = top + (c.crossed ? 2 : 1) * pitch;
        const int endTop = outer + pitch;
        refmodel::Bitmap b(rows, columns);
        b.fillRect(x0, top, x0 + 4, top + dash - 1, 1);
        b.fillRect(x0, outer, x0 + 4, outer + dash - 1, 1);
        if (c.crossed) b.fillRect(x0 - 40, top + pitch, x0 + 45, top + pitch + dash - 1, 1);
        b.fillRect(x0 + 1, endTop, x0 + 3, endTop + end - 1, 1);
        crowdOfSpecks(b, 10, 100);
        ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
        objectAt(x0, top, x0 + 4, top + dash - 1)->cls = SC_CLASS_LINE_MARK;
        objectAt(x0, outer, x0 + 4, outer + dash - 1)->cls = SC_CLASS_LINE_MARK;
        ScObject* e = objectAt(x0 + 1, endTop, x0 + 3, endTop + end - 1);
        ASSERT_EQ(e->cls, SC_CLASS_NONE);
        expectEndAfterTheRule(e, c.stays, objectAt(10, 100, 10, 100));
    }
}

/* Two kept dashes 20 long down a page, 5 wide and 6 or 7 wide, either the inner or the outer
 * one the wider, and an end 3 wide (so only the pair can take it) after the outer one at the
 * pair's gap, in a crowd of single-pixel specks off the line.  A dash's thickness along the line
 * is its width, so the two differ by a pixel (the most alike dashes may) and the end stays, or by
 * two and it goes.  The crowd's pairs are left out first by the thicknesses each dash may have
 * along any of its directions: a bound a pixel too tight, or turned round, loses the end. */
TEST_F(DashEnds, AnEndAfterDashesInACrowdThickerByAtMostAPixel) {
    const int columns = 200, rows = 400, dpi = 300, x0 = 140, top = 60, dash = 20, gap = 10;
    const int end = 4, outer = top + dash + gap, endTop = outer + dash + gap;
    struct Case {
        int inner, outerWidth; /* the dashes' widths */
        bool stays;
    } cases[] = {{5, 6, true}, {6, 5, true}, {5, 7, false}, {7, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "widths " << c.inner << " and " << c.outerWidth);
        refmodel::Bitmap b(rows, columns);
        b.fillRect(x0, top, x0 + c.inner - 1, top + dash - 1, 1);
        b.fillRect(x0, outer, x0 + c.outerWidth - 1, outer + dash - 1, 1);
        /* the end on the line's axis, whichever dash is the wider */
        const int endLeft = x0 + (c.outerWidth - 3) / 2;
        b.fillRect(endLeft, endTop, endLeft + 2, endTop + end - 1, 1);
        crowdOfSpecks(b, 10, 100);
        ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
        objectAt(x0, top, x0 + c.inner - 1, top + dash - 1)->cls = SC_CLASS_LINE_MARK;
        objectAt(x0, outer, x0 + c.outerWidth - 1, outer + dash - 1)->cls = SC_CLASS_LINE_MARK;
        ScObject* e = objectAt(endLeft, endTop, endLeft + 2, endTop + end - 1);
        ASSERT_EQ(e->cls, SC_CLASS_NONE);
        expectEndAfterTheRule(e, c.stays, objectAt(10, 100, 10, 100));
    }
}

/* Two kept dashes 5 thick and 30 long, k pitches apart with the k - 1 dashes between them run
 * into crossing rules (pieces no longer), then m more dashes so run into rules and an end 3
 * thick (only a pair takes it) where the next dash falls, along a row or down a column, the end
 * on the line's axis or two pixels off it.  The walk for the outer dash's partners reads only
 * the cells behind its ends at the distances a pair's pitches allow them, and a partner three
 * pitches behind, or one the end's slant off its axis puts in the next row or column of cells,
 * lies at the edge of those: a walk that read a pitch short or the wedge too thin misses it,
 * and the end goes. */
TEST_F(DashEnds, AnEndStaysWhereverItsPairsPartnerLies) {
    const int size = 400, dpi = 100, dash = 30, pitch = 46, end = 4, across = 97, first = 20;
    struct Case {
        int k, m; /* pitches from the partner to the outer dash, crossed dashes after it */
        int off;  /* the end's centre off the axis */
    } cases[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0},  {1, 1, 0}, {1, 2, 0},
                 {3, 2, 0}, {3, 0, 2}, {3, 0, -2}, {2, 1, 2}};
    for (const bool alongRow : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (alongRow ? "along a row" : "down a column")
                                            << ", k " << c.k << ", m " << c.m << ", off " << c.off);
            /* the box of the part of the line from t0 to t1 along it, s0 to s1 across */
            auto box = [&](int t0, int t1, int s0, int s1) {
                return alongRow
                           ? std::array<int, 4>{first + t0, across + s0, first + t1, across + s1}
                           : std::array<int, 4>{across + s0, first + t0, across + s1, first + t1};
            };
            refmodel::Bitmap bitmap(size, size);
            auto fill = [&](const std::array<int, 4>& p) {
                bitmap.fillRect(p[0], p[1], p[2], p[3], 1);
            };
            const int outer = c.k * pitch, endAt = (c.k + c.m + 1) * pitch;
            const std::array<int, 4> partner = box(0, dash - 1, 0, 4),
                                     outerDash = box(outer, outer + dash - 1, 0, 4),
                                     endBox = box(endAt, endAt + end - 1, 1 + c.off, 3 + c.off);
            fill(partner), fill(outerDash), fill(endBox);
            for (int j = 1; j < c.k + c.m + 1; j++) {
                if (j == c.k) continue;
                /* a dash and a rule across its middle, longer than an inch */
                fill(box(j * pitch, j * pitch + dash - 1, 0, 4));
                const int middle = j * pitch + dash / 2;
                fill(box(middle - 1, middle + 1, -60, 64));
            }
            ASSERT_NO_FATAL_FAILURE(makePage(bitmap, dpi));
            for (const auto& p : {partner, outerDash})
                objectAt(p[0], p[1], p[2], p[3])->cls = SC_CLASS_LINE_MARK;
            ScObject* e = objectAt(endBox[0], endBox[1], endBox[2], endBox[3]);
            ASSERT_EQ(e->cls, SC_CLASS_NONE);
            expectEndAfterTheRule(e, true);
        }
}

/* The one whole dash left of a line, 3 wide, its dash before run into a crossing rule, and
 * past it an end of a pixel or two, in a crowd of single-pixel specks beside the line (so many
 * that the loose pieces near the dash are walked rather than listed).  An end past crossed dashes
 * reaches across at least the dash's thickness less a pixel: 2 x 1 does (the widest light piece
 * on the page, and only just wider than it must be), 1 x 1 does not. */
TEST_F(DashEnds, ALightEndPastACrossedDashInACrowd) {
    const int columns = 200, rows = 400, dpi = 300;
    const int x0 = 100, top = 300, dash = 30, gap = 16; /* the whole dash: columns x0..x0 + 2 */
    struct Case {
        const char* name;
        int x0, x1; /* the end's columns, one row */
        bool stays;
    } cases[] = {
        {"two pixels across", x0, x0 + 1, true},
        {"one pixel", x0 + 1, x0 + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refmodel::Bitmap b(rows, columns);
        b.fillRect(x0, top, x0 + 2, top + dash - 1, 1);
        const int before = top - gap - dash, endRow = top + dash + gap;
        b.fillRect(x0, before, x0 + 2, before + dash - 1, 1);
        b.fillRect(x0 - 20, before + 14, x0 + 22, before + 15, 1); /* the crossing rule */
        b.fillRect(c.x0, endRow, c.x1, endRow, 1);
        crowdOfSpecks(b, 10, 290);
        ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
        objectAt(x0, top, x0 + 2, top + dash - 1)->cls = SC_CLASS_LINE_MARK;
        ScObject* e = objectAt(c.x0, endRow, c.x1, endRow);
        ASSERT_EQ(e->cls, SC_CLASS_NONE);
        expectEndAfterTheRule(e, c.stays, objectAt(10, 290, 10, 290));
    }
}

} // namespace
} // namespace tidy
