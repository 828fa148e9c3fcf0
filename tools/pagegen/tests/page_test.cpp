/*
 * page_test.cpp - the page maker's contract: byte-identical output from the same arguments
 * through the command line, every kind opening in the peers, refusals of bad specs and
 * command lines before anything is drawn, tiny and steep pages, and the A0 drawing of the
 * benchmarks.
 */
#include "testsupport/testpaths.h"
#include "a0page.h"
#include "pagegen_command.h"
#include "pagegen_testutil.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

class PagegenProgram : public ScratchTest {
  protected:
    int pagegen(const std::string& args, std::string* err = nullptr) {
        return run(std::string("'") + PAGEGEN_PROGRAM + "' " + args, err);
    }
};

/* Each kind, with and without salt noise, written twice from the same arguments: the page
 * and its truth are the same bytes both times, a new seed changes them, libtiff reads every
 * page clean, and the truth describes the page it came with. */
TEST_F(PagegenProgram, SameArgumentsSameBytes) {
    std::vector<const char*> runs = {
        "--kind text --dpi 300 --angle 1.9 --seed 7",
        "--kind drawing --dpi 200 --angle -1.2 --seed 7 --noise",
        "--kind lines --dpi 200 --angle 0.4 --seed 7 --noise-patches 2",
        "--kind vertical --dpi 200 --angle 2.5 --seed 7 --noise",
        "--kind text --paper letter --dpi 200 --seed 7 --noise",
    };
#ifdef ZELRAST_SANITIZED
    runs.resize(2); /* each start of a sanitized program costs most of a second */
#endif
    for (const char* args : runs) {
        SCOPED_TRACE(args);
        std::string err, a = path("a.tif"), b = path("b.tif"), c = path("c.tif");
        ASSERT_EQ(pagegen(std::string(args) + " '" + a + "'", &err), 0) << err;
        ASSERT_EQ(pagegen(std::string(args) + " '" + b + "'", &err), 0) << err;
        ASSERT_EQ(pagegen(std::string(args) + " --seed 8 '" + c + "'", &err), 0) << err;
        EXPECT_EQ(slurp(a), slurp(b));
        EXPECT_EQ(slurp(path("a.truth.txt")), slurp(path("b.truth.txt")));
        EXPECT_NE(slurp(a), slurp(c));
        EXPECT_EQ(run("tiffinfo -D '" + a + "' >/dev/null", &err), 0);
        EXPECT_EQ(err, "");
        PgTruth t;
        ASSERT_TRUE(pgReadTruth(path("a.truth.txt"), &t, &err)) << err;
        float dpi = 0;
        PackedPage page = readTiffWithLibtiff(a, &dpi);
        EXPECT_EQ(page.columns, t.columns);
        EXPECT_EQ(page.rows, t.rows);
        EXPECT_EQ(dpi, (float)t.dpi);
        EXPECT_EQ(countBlack(page), t.inkPixels);
    }
}

/* The PBM output opens in netpbm with the page's size, and holds the TIFF's pixels. */
TEST_F(PagegenProgram, PbmOpensInNetpbm) {
    std::string err, args = "--kind lines --dpi 100 --angle 3 --seed 2 --noise ";
    ASSERT_EQ(pagegen(args + "'" + path("p.pbm") + "'", &err), 0) << err;
    ASSERT_EQ(pagegen(args + "'" + path("p.tif") + "' --truth '" + path("t.txt") + "'", &err), 0)
        << err;
    EXPECT_EQ(run("pamfile '" + path("p.pbm") + "' >'" + path("info.txt") + "'", &err), 0) << err;
    EXPECT_NE(slurp(path("info.txt")).find("1654 by 1169"), std::string::npos);
    EXPECT_EQ(run("pamtopnm -plain '" + path("p.pbm") + "' >'" + path("p.txt") + "'"), 0);
    PackedPage fromPbm = parsePlainPbm(slurp(path("p.txt")));
    PackedPage fromTiff = readTiffWithLibtiff(path("p.tif"));
    ASSERT_EQ(fromPbm.rows, 1169);
    EXPECT_TRUE(fromPbm.bits == fromTiff.bits);
    EXPECT_EQ(slurp(path("p.truth.txt")), slurp(path("t.txt")));
}

/* Bad command lines are refused with a reason before anything is made; the program says
 * how it is used and stops with status 2, and with status 1 when the page itself fails. */
TEST_F(PagegenProgram, BadCommandLinesAreRefused) {
    std::vector<std::vector<const char*>> bad = {
        {},
        {"--kind", "sketch", "o.tif"},
        {"--paper", "a5", "o.tif"},
        {"--paper", "default", "o.tif"},
        {"--dpi", "3oo", "o.tif"},
        {"--dpi", "99999999999", "o.tif"},
        {"--angle", "nan", "o.tif"},
        {"--angle", "1e999", "o.tif"},
        {"--seed", "-4", "o.tif"},
        {"--seed", "18446744073709551616", "o.tif"},
        {"--size", "100", "o.tif"},
        {"--size", "0x10", "o.tif"},
        {"--size", "10x10x", "o.tif"},
        {"--size", "99999999999x10", "o.tif"},
        {"--words", "/nonexistent/words.txt", "o.tif"},
        {"o.png"},
        {"o"},
        {"o.tif", "p.tif"},
        {"--frobnicate", "1", "o.tif"},
        {"o.tif", "--dpi"},
    };
    for (const auto& args : bad) {
        std::string line;
        for (const char* a : args)
            line += std::string(a) + " ";
        SCOPED_TRACE(line);
        PgCommand cmd;
        std::string err;
        EXPECT_FALSE(pgParseCommand((int)args.size(), args.data(), &cmd, &err));
        EXPECT_FALSE(err.empty());
    }
    std::string err;
    EXPECT_EQ(pagegen("--kind sketch '" + path("o.tif") + "'", &err), 2);
    EXPECT_NE(err.find("usage:"), std::string::npos);
    EXPECT_EQ(pagegen("--dpi 20 '" + path("o.tif") + "'", &err), 1);
    EXPECT_NE(err.find("dpi"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path("o.tif")));
    EXPECT_FALSE(std::filesystem::exists(path("o.truth.txt")));
}

/* Options land in the description; the truth file follows the page's name unless named. */
TEST(PagegenCommand, OptionsFillTheSpec) {
    const char* args[] = {"--kind",       "vertical", "--paper", "letter",          "--dpi",
                          "200",          "--angle",  "-1.5",    "--seed",          "0x10",
                          "--noise",      "--size",   "640x480", "--noise-patches", "3",
                          "--point-size", "11.5",     "out.TIFF"};
    PgCommand cmd;
    std::string err;
    ASSERT_TRUE(pgParseCommand(18, args, &cmd, &err)) << err;
    EXPECT_EQ(cmd.spec.kind, PG_KIND_VERTICAL);
    EXPECT_EQ(cmd.spec.paper, PG_PAPER_LETTER);
    EXPECT_EQ(cmd.spec.dpi, 200);
    EXPECT_EQ(cmd.spec.angle, -1.5);
    EXPECT_EQ(cmd.spec.seed, 16u);
    EXPECT_EQ(cmd.spec.speckDensity, PG_SALT_DENSITY);
    EXPECT_EQ(cmd.spec.columns, 640);
    EXPECT_EQ(cmd.spec.rows, 480);
    EXPECT_EQ(cmd.spec.noisePatches, 3);
    EXPECT_EQ(cmd.spec.pointSize, 11.5);
    EXPECT_TRUE(cmd.tiff);
    EXPECT_EQ(cmd.truth, "out.truth.txt");
    const char* pbm[] = {"dir.v2/page.pbm", "--truth", "t.txt"};
    ASSERT_TRUE(pgParseCommand(3, pbm, &cmd, &err)) << err;
    EXPECT_FALSE(cmd.tiff);
    EXPECT_EQ(cmd.truth, "t.txt");
    EXPECT_EQ(cmd.spec.kind, PG_KIND_TEXT); /* a new parse starts from the defaults */
    ASSERT_TRUE(pgParseCommand(1, pbm, &cmd, &err)) << err;
    EXPECT_EQ(cmd.truth, "dir.v2/page.truth.txt");
}

/* Every bad description is refused before anything is drawn, with a reason, the page left empty. */
TEST(PagegenSpec, BadSpecsAreRefused) {
    struct Case {
        const char* name;
        void (*change)(PgSpec&);
    } cases[] = {
        {"kind", [](PgSpec& s) { s.kind = PG_KIND_COUNT; }},
        {"negative kind", [](PgSpec& s) { s.kind = -1; }},
        {"paper", [](PgSpec& s) { s.paper = PG_PAPER_COUNT; }},
        {"dpi low", [](PgSpec& s) { s.dpi = 49; }},
        {"dpi high", [](PgSpec& s) { s.dpi = 1201; }},
        {"angle steep", [](PgSpec& s) { s.angle = 45.0001; }},
        {"angle nan", [](PgSpec& s) { s.angle = std::numeric_limits<double>::quiet_NaN(); }},
        {"angle inf", [](PgSpec& s) { s.angle = -std::numeric_limits<double>::infinity(); }},
        {"one side", [](PgSpec& s) { s.columns = 100; }},
        {"negative side", [](PgSpec& s) { s.columns = -100, s.rows = 100; }},
        {"side too long", [](PgSpec& s) { s.columns = 100001, s.rows = 10; }},
        {"too many pixels", [](PgSpec& s) { s.columns = 100000, s.rows = 100000; }},
        {"density nan",
         [](PgSpec& s) { s.speckDensity = std::numeric_limits<double>::quiet_NaN(); }},
        {"density negative", [](PgSpec& s) { s.speckDensity = -1; }},
        {"patches", [](PgSpec& s) { s.noisePatches = -1; }},
        {"point size", [](PgSpec& s) { s.pointSize = 1; }},
        {"point size inf",
         [](PgSpec& s) { s.pointSize = std::numeric_limits<double>::infinity(); }},
        {"text columns", [](PgSpec& s) { s.textColumns = 3; }},
        {"no text columns", [](PgSpec& s) { s.textColumns = 0; }},
        {"line break in a row",
         [](PgSpec& s) {
             s.lines = {"a", "b\nc"};
         }},
        {"empty word",
         [](PgSpec& s) {
             s.words = {"a", ""};
         }},
        {"missing font", [](PgSpec& s) { s.font = "/nonexistent/font.ttf"; }},
        {"not a font", [](PgSpec& s) { s.font = "/etc/hostname"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PgSpec spec;
        spec.columns = spec.rows = 0;
        c.change(spec);
        PgPage page;
        page.truth.dpi = 1;
        std::string err;
        EXPECT_FALSE(pgMakePage(spec, &page, &err));
        EXPECT_FALSE(err.empty());
        EXPECT_TRUE(page.image.bits.empty());
        EXPECT_EQ(page.truth.dpi, 0);
    }
    std::string err;
    EXPECT_FALSE(pgMakePage(PgSpec(), nullptr, &err));
    PgSpec bad;
    bad.dpi = 0;
    PgPage page;
    EXPECT_FALSE(pgMakePage(bad, &page, nullptr)); /* no place for the reason is fine */
}

/* Pages too small for their layout, and the steepest angles, still come out whole: every
 * layer the page's size with its padding clear, and the truth's counts the pixels'. */
TEST(PagegenSpec, TinyAndSteepPages) {
    struct Case {
        int kind, columns, rows;
        double angle;
    } cases[] = {
        {PG_KIND_TEXT, 1, 1, 0},         {PG_KIND_DRAWING, 1, 1, 45},
        {PG_KIND_LINES, 3, 9, -45},      {PG_KIND_VERTICAL, 9, 3, 45},
        {PG_KIND_TEXT, 13, 200, -45},    {PG_KIND_DRAWING, 61, 47, 30},
        {PG_KIND_VERTICAL, 300, 77, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(pgKindName(c.kind)) + " " + std::to_string(c.columns) + "x" +
                     std::to_string(c.rows) + " at " + std::to_string(c.angle));
        PgSpec spec;
        spec.kind = c.kind;
        spec.columns = c.columns;
        spec.rows = c.rows;
        spec.angle = c.angle;
        spec.speckDensity = 1000;
        spec.noisePatches = 2;
        PgPage page;
        std::string err;
        ASSERT_TRUE(pgMakePage(spec, &page, &err)) << err;
        long long sum = 0;
        for (const PackedPage* l :
             {&page.image, &page.layers[0], &page.layers[1], &page.layers[2]}) {
            ASSERT_EQ(l->columns, c.columns);
            ASSERT_EQ(l->rows, c.rows);
            ASSERT_EQ(l->bits.size(), (size_t)((c.columns + 7) / 8) * c.rows);
            for (int y = 0; (c.columns & 7) && y < c.rows; y++)
                EXPECT_EQ(l->row(y)[l->stride - 1] & (0xff >> (c.columns & 7)), 0);
        }
        for (int i = 0; i < PG_LAYER_COUNT; i++) {
            EXPECT_EQ(page.truth.layerPixels[i], countBlack(page.layers[i]));
            sum += page.truth.layerPixels[i];
        }
        EXPECT_EQ(page.truth.inkPixels, countBlack(page.image));
        EXPECT_LE(page.truth.inkPixels, sum);
        for (const PgTextLine& l : page.truth.lines) {
            EXPECT_GE(l.box.x0, 0);
            EXPECT_LT(l.box.x1, c.columns);
            EXPECT_GE(l.box.y0, 0);
            EXPECT_LT(l.box.y1, c.rows);
        }
    }
}

/* Names of the command line and of the truth file map both ways, and nothing else maps. */
TEST(PagegenSpec, NamesMapBothWays) {
    for (int k = 0; k < PG_KIND_COUNT; k++)
        EXPECT_EQ(pgKindFromName(pgKindName(k)), k);
    for (int p = 0; p < PG_PAPER_COUNT; p++)
        EXPECT_EQ(pgPaperFromName(pgPaperName(p)), p);
    EXPECT_EQ(pgKindName(PG_KIND_COUNT), nullptr);
    EXPECT_EQ(pgKindName(-1), nullptr);
    EXPECT_EQ(pgPaperName(PG_PAPER_COUNT), nullptr);
    EXPECT_EQ(pgLayerName(PG_LAYER_COUNT), nullptr);
    EXPECT_EQ(pgKindFromName("Text"), -1);
    EXPECT_EQ(pgPaperFromName(""), -1);
}

/* The benchmarks' A0 drawing: the same rows for the same seed, other rows for another, the
 * padding clear at any width, the asked size honoured. */
TEST(PagegenA0, DrawingIsDeterministicAndClean) {
    for (int columns : {1872, 1001, 65}) {
        SCOPED_TRACE(columns);
        PackedPage a = makeA0Page(1, 1324, columns), b = makeA0Page(1, 1324, columns),
                   c = makeA0Page(2, 1324, columns);
        ASSERT_EQ(a.rows, 1324);
        ASSERT_EQ(a.columns, columns);
        EXPECT_TRUE(a.bits == b.bits);
        EXPECT_FALSE(a.bits == c.bits);
        long long black = countBlack(a);
        EXPECT_GT(black, 0);
        EXPECT_LT(black, (long long)a.rows * a.columns / 2);
        for (int y = 0; (columns & 7) && y < a.rows; y++)
            EXPECT_EQ(a.row(y)[a.stride - 1] & (0xff >> (columns & 7)), 0);
    }
}

} // namespace
