/*
 * text_test.cpp - the text layer against its truth, read back from the files: ink inside the
 * recorded boxes, baselines at the recorded angle and place, glyph records that match the
 * strings; and the UTF-8 reading of the strings.
 */
#include "pagegen_internal.h"
#include "pagegen_testutil.h"

#include <cmath>

namespace {

int inkOnRow(const PackedPage& p, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x <= x1; x++)
        n += p.pixel(x, y);
    return n;
}

int inkOnColumn(const PackedPage& p, int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; y++)
        n += p.pixel(x, y);
    return n;
}

/* Black pixels of the page outside every box. */
long long inkOutside(const PackedPage& p, const std::vector<PgBox>& boxes) {
    PackedPage mask = makeWhitePage(p.columns, p.rows);
    for (const PgBox& b : boxes)
        for (int y = std::max(b.y0, 0); y <= std::min(b.y1, p.rows - 1); y++)
            for (int x = std::max(b.x0, 0); x <= std::min(b.x1, p.columns - 1); x++)
                mask.row(y)[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
    long long n = 0;
    for (size_t i = 0; i < p.bits.size(); i++)
        n += __builtin_popcount(p.bits[i] & ~mask.bits[i]);
    return n;
}

/* A box holds ink on each of its four edges, so it is no larger than the ink. */
void expectTight(const PackedPage& p, const PgBox& b) {
    ASSERT_LE(b.x0, b.x1);
    ASSERT_LE(b.y0, b.y1);
    ASSERT_GE(b.x0, 0);
    ASSERT_GE(b.y0, 0);
    ASSERT_LT(b.x1, p.columns);
    ASSERT_LT(b.y1, p.rows);
    EXPECT_GT(inkOnRow(p, b.y0, b.x0, b.x1), 0);
    EXPECT_GT(inkOnRow(p, b.y1, b.x0, b.x1), 0);
    EXPECT_GT(inkOnColumn(p, b.x0, b.y0, b.y1), 0);
    EXPECT_GT(inkOnColumn(p, b.x1, b.y0, b.y1), 0);
}

bool inside(const PgBox& in, const PgBox& out) {
    return in.x0 >= out.x0 && in.y0 >= out.y0 && in.x1 <= out.x1 && in.y1 <= out.y1;
}

class PagegenTextTruth : public ScratchTest {};

/* A row of capitals and figures whose every column ends on the baseline (no crossbar or
 * diagonal stands above it), written at several skews and read back from
 * the TIFF by libtiff and from the truth file: all ink lies in the row's box, the glyph boxes
 * are the glyphs' own, and the line through the bottom-most black pixel of every glyph
 * column has the given slope within 0.05 degrees and lies on the recorded baseline. */
TEST_F(PagegenTextTruth, BaselineFollowsTheAngle) {
    const std::string text = "BLED IDLE ZED 2022 EDIBLE BIDDLE LIZ";
    for (double angle : {0.0, 3.0, -3.0}) {
        SCOPED_TRACE(angle);
        PgSpec spec;
        spec.columns = 2600;
        spec.rows = 600;
        spec.angle = angle;
        spec.pointSize = 24;
        spec.lines = {text};
        PgPage page;
        std::string err;
        ASSERT_TRUE(pgMakePage(spec, &page, &err)) << err;
        ASSERT_TRUE(pgWriteTiff(page.image, spec.dpi, path("row.tif"), &err)) << err;
        ASSERT_TRUE(pgWriteTruth(page.truth, path("row.txt"), &err)) << err;
        PackedPage img = readTiffWithLibtiff(path("row.tif"));
        PgTruth truth;
        ASSERT_TRUE(pgReadTruth(path("row.txt"), &truth, &err)) << err;
        ASSERT_EQ(img.rows, 600);
        ASSERT_EQ(truth.lines.size(), 1u);
        const PgTextLine& row = truth.lines[0];
        EXPECT_EQ(row.text, text);
        EXPECT_EQ(inkOutside(img, {row.box}), 0);
        expectTight(img, row.box);

        size_t letters = 0;
        for (char c : text)
            letters += c != ' ';
        ASSERT_EQ(row.glyphs.size(), letters);
        std::vector<double> xs, ys;
        size_t k = 0;
        for (char c : text) {
            if (c == ' ') continue;
            const PgGlyph& g = row.glyphs[k++];
            EXPECT_EQ(g.code, (uint32_t)c);
            EXPECT_TRUE(inside(g.box, row.box));
            expectTight(img, g.box);
            for (int x = g.box.x0; x <= g.box.x1; x++)
                for (int y = g.box.y1; y >= g.box.y0; y--)
                    if (img.pixel(x, y)) {
                        xs.push_back(x + 0.5);
                        ys.push_back(y + 0.5);
                        break;
                    }
        }
        double n = (double)xs.size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t i = 0; i < xs.size(); i++) {
            sx += xs[i];
            sy += ys[i];
            sxx += xs[i] * xs[i];
            sxy += xs[i] * ys[i];
        }
        double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        EXPECT_NEAR(-std::atan(slope) * 180 / M_PI, angle, 0.05);

        const double* b = row.baseline;
        EXPECT_NEAR(std::atan2(b[1] - b[3], b[2] - b[0]) * 180 / M_PI, angle, 1e-3);
        EXPECT_NEAR(row.angle, angle, 1e-9);
        /* most feet stand on the recorded baseline: the lower edge of the bottom pixel */
        std::vector<double> off;
        for (size_t i = 0; i < xs.size(); i++)
            off.push_back(ys[i] + 0.5 - (b[1] + (xs[i] - b[0]) * (b[3] - b[1]) / (b[2] - b[0])));
        std::nth_element(off.begin(), off.begin() + off.size() / 2, off.end());
        EXPECT_NEAR(off[off.size() / 2], 0, 1.0);
    }
}

/* Whole pages of running text, upright and standing up: every text pixel lies in a row box,
 * every box is tight, rows and glyphs are recorded in reading order along their angle. */
TEST_F(PagegenTextTruth, PagesKeepTheirInkInTheRowBoxes) {
    for (int kind : {PG_KIND_TEXT, PG_KIND_VERTICAL}) {
        SCOPED_TRACE(pgKindName(kind));
        PgSpec spec;
        spec.kind = kind;
        spec.dpi = 200;
        spec.angle = 1.9;
        spec.seed = 11;
        PgPage page;
        std::string err;
        ASSERT_TRUE(pgMakePage(spec, &page, &err)) << err;
        const PackedPage& text = page.layers[PG_LAYER_TEXT];
        const PgTruth& t = page.truth;
        ASSERT_GT(t.lines.size(), 20u);
        EXPECT_EQ(t.turn, kind == PG_KIND_VERTICAL ? 90 : 0);
        std::vector<PgBox> boxes;
        for (const PgTextLine& row : t.lines) {
            boxes.push_back(row.box);
            expectTight(text, row.box);
            EXPECT_NEAR(row.angle, 1.9 + t.turn, 1e-9);
            double r = row.angle * M_PI / 180, c = std::cos(r), s = -std::sin(r), last = -1e9;
            for (const PgGlyph& g : row.glyphs) {
                EXPECT_TRUE(inside(g.box, row.box));
                double along = (g.box.x0 + g.box.x1) / 2.0 * c + (g.box.y0 + g.box.y1) / 2.0 * s;
                EXPECT_GT(along, last);
                last = along;
            }
        }
        EXPECT_EQ(inkOutside(text, boxes), 0);
        EXPECT_EQ(t.layerPixels[PG_LAYER_TEXT], countBlack(text));
        EXPECT_EQ(t.layerPixels[PG_LAYER_LINES], 0);
    }
}

/* A page of two text columns: every row lies wholly in one of two bands across the page,
 * a gutter of at least a third of an inch apart, both filled from top to bottom. */
TEST(PagegenText, TwoColumnsKeepTheirRowsApart) {
    PgSpec spec;
    spec.paper = PG_PAPER_LETTER;
    spec.dpi = 100;
    spec.seed = 5;
    spec.textColumns = 2;
    PgPage page;
    std::string err;
    ASSERT_TRUE(pgMakePage(spec, &page, &err)) << err;
    const PgTruth& t = page.truth;
    ASSERT_GT(t.lines.size(), 40u);
    int middle = t.columns / 2, leftEnd = -1, rightStart = t.columns, top[2] = {t.rows, t.rows};
    int bottom[2] = {-1, -1};
    for (const PgTextLine& row : t.lines) {
        ASSERT_TRUE(row.box.x1 < middle || row.box.x0 > middle) << row.text;
        int side = row.box.x0 > middle;
        if (side)
            rightStart = std::min(rightStart, row.box.x0);
        else
            leftEnd = std::max(leftEnd, row.box.x1);
        top[side] = std::min(top[side], row.box.y0);
        bottom[side] = std::max(bottom[side], row.box.y1);
    }
    EXPECT_GE(rightStart - leftEnd, spec.dpi / 3);
    EXPECT_LT(std::abs(top[0] - top[1]), spec.dpi / 10);
    EXPECT_LT(std::abs(bottom[0] - bottom[1]), spec.dpi);
    EXPECT_GT(bottom[0] - top[0], t.rows * 2 / 3);
}

/* Labelled glyphs for the recognition harness come from the caller's strings, code point
 * by code point, across the whole of UTF-8. */
TEST(PagegenText, StringsDecodeToCodePoints) {
    struct Case {
        const char* name;
        std::string in;
        std::vector<uint32_t> out;
    } cases[] = {
        {"ascii", "Ab 1", {'A', 'b', ' ', '1'}},
        {"two bytes", "\xc3\x84\xc3\x9f", {0xc4, 0xdf}},
        {"three bytes", "\xe2\x82\xac", {0x20ac}},
        {"four bytes", "\xf0\x9f\x98\x80", {0x1f600}},
        {"lone continuation", "a\x80z", {'a', 0xfffd, 'z'}},
        {"cut short", "a\xe2\x82", {'a', 0xfffd, 0xfffd}},
        {"overlong", "\xc0\xaf", {0xfffd, 0xfffd}},
        {"surrogate", "\xed\xa0\x80", {0xfffd, 0xfffd, 0xfffd}},
        {"past the last plane", "\xf4\x90\x80\x80", {0xfffd, 0xfffd, 0xfffd, 0xfffd}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pgDecodeUtf8(c.in), c.out);
    }
}

/* Glyph records carry the code points of the strings, non-ASCII included, and a row that
 * runs off the page keeps only what landed on it. */
TEST(PagegenText, GlyphsCarryTheirCodePoints) {
    PgSpec spec;
    spec.columns = 700;
    spec.rows = 200;
    spec.pointSize = 20;
    spec.lines = {"\xc3\x84r\xe2\x82\xac", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"};
    PgPage page;
    std::string err;
    ASSERT_TRUE(pgMakePage(spec, &page, &err)) << err;
    ASSERT_EQ(page.truth.lines.size(), 2u);
    std::vector<uint32_t> codes;
    for (const PgGlyph& g : page.truth.lines[0].glyphs)
        codes.push_back(g.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{0xc4, 'r', 0x20ac}));
    const PgTextLine& cut = page.truth.lines[1];
    EXPECT_LT(cut.glyphs.size(), 52u);
    EXPECT_EQ(cut.box.x1, spec.columns - 1);
    EXPECT_GT(cut.baseline[2], spec.columns); /* the pen ran on past the edge */
}

} // namespace
