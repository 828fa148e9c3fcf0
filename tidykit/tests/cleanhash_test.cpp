/*
 * cleanhash_test.cpp - the cleaning driver's output pinned pixel for pixel on dense pages.
 *
 * Each case cleans a generated page (text, drawing and line sheets, straight and turned, with
 * a few hundred to tens of thousands of specks and noisy patches) in one of the driver's modes
 * and compares a hash of the pixels that come back with the one committed here.  The hashes
 * were taken from the driver as it was before its rules were made to work in near-linear
 * time: any change of what a step classifies shows here first.  CI cleans the small pages;
 * ZELRAST_FULL_CLEAN=1 adds A4 at 300 dpi with thirty thousand specks and the A0 pages at
 * 400 dpi.  ZELRAST_CLEAN_HASHES=1 prints every case's hash instead of checking it.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "despeckle.h"
#include "pagegen.h"
#include "peers/sheets.h"
#include "tidytest.h"
#include "vrpool.h"

namespace tidy {
namespace {

/* A page of the page generator: its kind, paper or size in pixels, and noise. */
PackedPage generated(int kind, int paper, int columns, int rows, int dpi, double specks,
                     int patches, uint64_t seed) {
    PgSpec spec;
    spec.kind = kind;
    spec.paper = paper;
    spec.columns = columns;
    spec.rows = rows;
    spec.dpi = dpi;
    spec.seed = seed;
    spec.speckDensity = specks;
    spec.noisePatches = patches;
    PgPage pg;
    std::string error;
    EXPECT_TRUE(pgMakePage(spec, &pg, &error)) << error;
    return pg.image;
}

/* A line sheet (dashed lines at every angle among solid ones) turned by the angle, with the
 * page generator's salt noise of the density ORed over it. */
PackedPage noisySheet(double width, double height, int dpi, double degrees, double specks,
                      uint64_t seed) {
    PackedPage sheet = sheets::lineSheet(width, height, dpi, degrees, seed);
    PgSpec spec;
    spec.kind = PG_KIND_LINES;
    spec.columns = sheet.columns;
    spec.rows = sheet.rows;
    spec.dpi = dpi;
    spec.seed = seed;
    spec.speckDensity = specks;
    PgPage pg;
    std::string error;
    EXPECT_TRUE(pgMakePage(spec, &pg, &error)) << error;
    for (int y = 0; y < sheet.rows; y++)
        for (int i = 0; i < sheet.stride; i++)
            sheet.row(y)[i] |= pg.layers[PG_LAYER_NOISE].row(y)[i];
    return sheet;
}

/* Bundles of a dozen parallel dashed lines a few pixels apart at several angles, each line cut
 * at its own length (its last dash short, down to a dot), among salt noise: many alike dashes
 * near every dash, the case the dash-end rule's partner search is most pressed by. */
PackedPage dashBundles() {
    const int dpi = 300;
    PackedPage p = makeWhitePage(2480, 3508);
    sheets::Stream r(17);
    const double dash = 0.15 * dpi, gap = 0.08 * dpi;
    for (int bundle = 0; bundle < 12; bundle++) {
        double a = bundle * M_PI / 12 + 0.05, c = std::cos(a), s = std::sin(a);
        double x = 300 + (bundle % 3) * 700, y = 300 + (bundle / 3) * 800;
        double width = 2 + bundle % 2;
        for (int line = 0; line < 12; line++) {
            double ox = x - s * line * (width + 5), oy = y + c * line * (width + 5);
            double length = r.range(2.5, 4.5) * (dash + gap);
            for (double d = 0; d < length; d += dash + gap) {
                double e = std::min(length, d + dash);
                paintBand(p, ox + d * c, oy + d * s, ox + e * c, oy + e * s, width);
            }
        }
    }
    clearPadding(p);
    PgSpec spec;
    spec.kind = PG_KIND_LINES;
    spec.columns = p.columns;
    spec.rows = p.rows;
    spec.dpi = dpi;
    spec.seed = 17;
    spec.speckDensity = 60;
    PgPage pg;
    std::string error;
    EXPECT_TRUE(pgMakePage(spec, &pg, &error)) << error;
    for (int y = 0; y < p.rows; y++)
        for (int i = 0; i < p.stride; i++)
            p.row(y)[i] |= pg.layers[PG_LAYER_NOISE].row(y)[i];
    return p;
}

/* FNV-1a over the picture's size and its rows as packed words. */
uint64_t pictureHash(TPicture* p) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; i++)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    uint32_t size[2] = {p->rows, p->columns};
    mix(size, sizeof size);
    int32_t words = BitmapStringLength(int32_t(p->columns));
    std::vector<uint32_t> row(size_t(words), 0);
    for (uint32_t y = 0; y < p->rows; y++) {
        std::fill(row.begin(), row.end(), 0);
        ReadBitmapStringTPicture(p, y, 0, p->columns - 1, nullptr, row.data());
        mix(row.data(), row.size() * sizeof(uint32_t));
    }
    return h;
}

struct HashCase {
    const char* name;
    PackedPage (*page)();
    int dpi;
    int32_t flags;
    bool full; /* only with ZELRAST_FULL_CLEAN */
    uint64_t hash;
};

PackedPage a4Text200() {
    return generated(PG_KIND_TEXT, PG_PAPER_A4, 0, 0, 200, 8, 2, 1);
}
PackedPage a4Text300Dense() {
    return generated(PG_KIND_TEXT, PG_PAPER_A4, 0, 0, 300, 120, 3, 2);
}
PackedPage a4Text300Thirty() {
    return generated(PG_KIND_TEXT, PG_PAPER_A4, 0, 0, 300, 310, 4, 12);
}
PackedPage a3Drawing200Dense() {
    return generated(PG_KIND_DRAWING, PG_PAPER_A3, 0, 0, 200, 60, 2, 3);
}
PackedPage a3Lines300() {
    return generated(PG_KIND_LINES, PG_PAPER_A3, 0, 0, 300, 20, 1, 4);
}
PackedPage a3SheetTurned150() {
    return noisySheet(16.54, 11.69, 150, 1.3, 30, 5);
}
PackedPage a3SheetStraight200() {
    return noisySheet(16.54, 11.69, 200, 0, 40, 6);
}
PackedPage a0Drawing400() {
    return generated(PG_KIND_DRAWING, PG_PAPER_DEFAULT, 18724, 13244, 400, 10, 4, 7);
}
PackedPage a0Lines400Dense() {
    return generated(PG_KIND_LINES, PG_PAPER_DEFAULT, 18724, 13244, 400, 20, 6, 8);
}
PackedPage a0Text400() {
    return generated(PG_KIND_TEXT, PG_PAPER_DEFAULT, 13244, 18724, 400, 4, 2, 10);
}
PackedPage a0SheetTurned200() {
    return noisySheet(46.81, 33.11, 200, -1.1, 6, 9);
}

const HashCase hashCases[] = {
    {"a4_text_200_iop", a4Text200, 200, DESPECKLE_IOP, false, 0x02a89de5c6a731b7ull},
    {"a4_text_200_plain", a4Text200, 200, 0, false, 0x02a89de5c6a731b7ull},
    {"a4_text_200_skip_rows", a4Text200, 200, DESPECKLE_SKIP_ROWS, false, 0xe00eb28a5f31df24ull},
    {"a4_text_200_border_only", a4Text200, 200, DESPECKLE_BORDER_ONLY, false,
     0x2513cde4b8d9524dull},
    {"a4_text_200_select_text", a4Text200, 200, DESPECKLE_SELECT_TEXT, false,
     0x5dc73d173c907831ull},
    {"a4_text_200_text_extract", a4Text200, 200, DESPECKLE_TEXT_EXTRACT, false,
     0x02a89de5c6a731b7ull},
    {"a4_text_300_dense", a4Text300Dense, 300, DESPECKLE_IOP, false, 0x78cdfb6f34ca373cull},
    {"a3_drawing_200_dense", a3Drawing200Dense, 200, DESPECKLE_IOP, false, 0x60ed92d78acbecedull},
    {"a3_lines_300", a3Lines300, 300, 0, false, 0x8d5e7ae6b9374c5dull},
    {"a3_sheet_150_turned", a3SheetTurned150, 150, DESPECKLE_IOP, false, 0xf08f9141289668ecull},
    {"a3_sheet_200_straight", a3SheetStraight200, 200, DESPECKLE_IOP, false, 0x5b3299493b174d3full},
    {"a4_dash_bundles_300", dashBundles, 300, 0, false, 0xa83f224a734e8d52ull},
    {"a4_text_300_thirty_thousand", a4Text300Thirty, 300, DESPECKLE_IOP, true,
     0x9eea9889e2f5b743ull},
    {"a0_drawing_400", a0Drawing400, 400, DESPECKLE_IOP, true, 0x31a5484d7ea62c24ull},
    {"a0_lines_400_dense", a0Lines400Dense, 400, DESPECKLE_IOP, true, 0x4fba53d94970678full},
    {"a0_sheet_200_turned", a0SheetTurned200, 200, DESPECKLE_IOP, true, 0x93462e598c7c15bfull},
    {"a0_text_400", a0Text400, 400, DESPECKLE_IOP, true, 0x380d59b578d0b627ull},
};

class CleanHash : public TidyLogTest, public testing::WithParamInterface<HashCase> {};

TEST_P(CleanHash, CleanedPixelsStayAsTheyWere) {
    const HashCase& c = GetParam();
    const bool print = std::getenv("ZELRAST_CLEAN_HASHES") != nullptr;
    if (c.full && !std::getenv("ZELRAST_FULL_CLEAN") && !print)
        GTEST_SKIP() << "ZELRAST_FULL_CLEAN=1";
    PackedPage page = c.page();
    TPicture* picture = pictureOf(page, c.dpi);
    ASSERT_TRUE(picture);
    TPicture* back = Despeckle(picture, nullptr, c.flags);
    ASSERT_TRUE(back);
    uint64_t hash = pictureHash(back);
    FreeTPicture(back);
    if (print) {
        std::printf("    {\"%s\", 0x%016llxull},\n", c.name, (unsigned long long)hash);
        return;
    }
    EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash;
}

INSTANTIATE_TEST_SUITE_P(Pages, CleanHash, testing::ValuesIn(hashCases),
                         [](const testing::TestParamInfo<HashCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tidy
