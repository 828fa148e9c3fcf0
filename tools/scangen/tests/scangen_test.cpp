// scangen_test.cpp - the scan generator: deterministic files, truth that lists the skew and
// every speck, files that libtiff, tiffcp and ImageMagick read to the page, and the program.
#include "testsupport/testpaths.h"
#include "scangen.h"
#include "ztil_testutil.h"

using namespace Ztil;

namespace {

// One value per pixel, 1 for ink and 0 for paper, the form in which these tests compare what the
// readers return.
Flat flatOfPage(const PackedPage& p) {
    Flat f(p.columns, p.rows);
    for (int y = 0; y < p.rows; y++)
        for (int x = 0; x < p.columns; x++)
            f.at(x, y) = static_cast<uint32_t>(p.pixel(x, y));
    return f;
}

// Bitonal from libtiff's RGBA decode: black is ink.
Flat inkOf(const Flat& rgba) {
    Flat f = rgba;
    for (auto& v : f.px)
        v = RgbColor::fromPacked(v).red == 0 ? 1 : 0;
    return f;
}

// A small skewed drawing with text, line work and plenty of specks.
PgSpec drawingSpec(uint64_t seed = 7) {
    // The command line in ProgramWritesWhatTheLibraryWrites spells out these same values, seed 7
    // included, so a change here must be made there too. The density must also keep the page above
    // the 20 specks that TruthListsTheSkewAndEverySpeck demands.
    PgSpec s;
    s.kind = PG_KIND_DRAWING;
    s.columns = 520;
    s.rows = 370;
    s.dpi = 200;
    s.angle = 1.5;
    s.seed = seed;
    s.speckDensity = 40;
    return s;
}

const ScanFormat kTiffG4;
const ScanFormat kCals = {ZtilFormatCodecLibrary::kCals, 0, 0};

TEST(Scangen, SameSpecSameBytes) {
    ScratchDir dir;
    std::string error;
    for (const ScanFormat& f : {kTiffG4, kCals}) {
        SCOPED_TRACE(f.codec);
        ASSERT_TRUE(
            scanGenerate(drawingSpec(), f, dir.file("a"), dir.file("a.txt"), nullptr, &error))
            << error;
        ASSERT_TRUE(
            scanGenerate(drawingSpec(), f, dir.file("b"), dir.file("b.txt"), nullptr, &error))
            << error;
        ASSERT_TRUE(
            scanGenerate(drawingSpec(8), f, dir.file("c"), dir.file("c.txt"), nullptr, &error))
            << error;
        EXPECT_EQ(slurp(dir.file("a")), slurp(dir.file("b")));
        EXPECT_EQ(slurp(dir.file("a.txt")), slurp(dir.file("b.txt")));
        // Without this check a generator that ignored its seed would pass.
        EXPECT_NE(slurp(dir.file("a")), slurp(dir.file("c")));
    }
}

// The truth file says the skew and lists every speck, each of which is ink on the page as
// read back, alone in its box.
TEST(Scangen, TruthListsTheSkewAndEverySpeck) {
    ScratchDir dir;
    std::string error;
    PgTruth made;
    ASSERT_TRUE(
        scanGenerate(drawingSpec(), kTiffG4, dir.file("p.tif"), dir.file("p.txt"), &made, &error))
        << error;
    PgTruth truth;
    ASSERT_TRUE(pgReadTruth(dir.file("p.txt"), &truth, &error)) << error;
    EXPECT_DOUBLE_EQ(truth.angle, 1.5);
    // Guards the loop below, which would prove nothing on a page without specks.
    ASSERT_GT(truth.specks.size(), 20u);
    EXPECT_EQ(truth.specks.size(), made.specks.size());
    long long bySize = 0;
    // The index is a speck's pixel count, 1 to 4; a speck of another size would leave the sum
    // short of the list.
    for (int s = 1; s <= 4; s++)
        bySize += truth.specksBySize[s];
    EXPECT_EQ(bySize, static_cast<long long>(truth.specks.size()));

    PgPage page;
    // A second run from the same spec gives the page to compare with the file, which relies on
    // generation being repeatable.
    ASSERT_TRUE(pgMakePage(drawingSpec(), &page, &error)) << error;
    Flat read = flatOf(readImage(dir.file("p.tif")));
    ASSERT_EQ(read, flatOfPage(page.image));
    for (size_t i = 0; i < truth.specks.size(); i++) {
        const PgSpeck& s = truth.specks[i];
        EXPECT_EQ(s.box.x0, made.specks[i].box.x0);
        // Equality shows that the box holds nothing else: a 3-pixel speck with one pixel of line
        // work in its box would count 4.
        int ink = 0;
        for (int y = s.box.y0; y <= s.box.y1; y++)
            for (int x = s.box.x0; x <= s.box.x1; x++)
                ink += static_cast<int>(read.at(x, y));
        EXPECT_EQ(ink, s.size) << "speck " << i;
    }
}

TEST(Scangen, PeersReadTheFiles) {
    ScratchDir dir;
    std::string error;
    PgPage page;
    ASSERT_TRUE(pgMakePage(drawingSpec(), &page, &error)) << error;
    Flat want = flatOfPage(page.image);
    ASSERT_TRUE(scanWritePage(page.image, 200, kTiffG4, dir.file("p.tif"), &error)) << error;
    ASSERT_TRUE(scanWritePage(page.image, 200, kCals, dir.file("p.cal"), &error)) << error;
    int status = 0;
    // The order of the redirections matters: stderr joins the captured output first, then stdout
    // is thrown away, so an empty string means tiffinfo printed no warning or error.
    EXPECT_EQ(runCommand("tiffinfo -D '" + dir.file("p.tif") + "' 2>&1 >/dev/null", &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(inkOf(libtiffRgba(dir.file("p.tif"))), want);
    EXPECT_EQ(imageMagick(dir.file("p.cal"), true, dir, want.w, want.h), want);
    // The in-memory path: the rows go through PageRows and paste, with no file between.
    EXPECT_EQ(flatOf(scanImageOfPage(page.image)), want);
}

// tiffcp turns a generated page into each compression, in tiles and in strips, both fill
// orders and both photometrics; every file reads to the page.
TEST(Scangen, TiffcpMatrixOfAGeneratedPage) {
    ScratchDir dir;
    std::string error;
    PgSpec spec = drawingSpec();
    spec.kind = PG_KIND_LINES;
    spec.angle = -2.25;
    PgPage page;
    ASSERT_TRUE(pgMakePage(spec, &page, &error)) << error;
    Flat want = flatOfPage(page.image);
    ScanFormat plain = {ZtilFormatCodecLibrary::kTiff, TiffCompression::kNone,
                        FormatCodecDataOrganization::kOneStrip};
    ASSERT_TRUE(scanWritePage(page.image, 200, plain, dir.file("white.tif"), &error)) << error;
    // This source is made from the expected pixels by a test helper, so half the matrix does not
    // rest on scanWritePage.
    writeBaseTiff(dir.file("black.tif"), want, true);
    // choice is the number the library must report for tiffcp's option, for example 8 for
    // two-dimensional group 3.
    struct Compression {
        const char* option;
        int choice;
    } compressions[] = {{"none", 0}, {"packbits", 1}, {"g3", 3}, {"g3:2d", 8},
                        {"g4", 4},   {"lzw", 5},      {"zip", 6}};
    // organisation is the expected property value: 1 for tiles, 0 for several strips. At 16 rows a
    // strip, 370 rows make 24 strips, the last of 2 rows.
    struct Layout {
        const char* options;
        const char* source;
        int organisation;
    } layouts[] = {{"-t -f lsb2msb", "white.tif", 1}, {"-s -r 16 -f msb2lsb", "black.tif", 0}};
    for (const Compression& c : compressions)
        for (const Layout& l : layouts) {
            SCOPED_TRACE(std::string(c.option) + " " + l.options + " " + l.source);
            int status = 0;
            runCommand(std::string("tiffcp -c ") + c.option + " " + l.options + " '" +
                           dir.file(l.source) + "' '" + dir.file("m.tif") + "' 2>&1",
                       &status);
            // All 14 combinations reuse m.tif, so a failed tiffcp has to stop the test; otherwise
            // the previous combination's file could be read instead.
            ASSERT_EQ(status, 0);
            FileReadDescriptor d(wide(dir.file("m.tif")).c_str());
            EXPECT_EQ(readProperty(d, FormatCodecPropertyInterface::kCompression), c.choice);
            EXPECT_EQ(readProperty(d, FormatCodecPropertyInterface::kDataOrganization),
                      l.organisation);
            EXPECT_EQ(flatOf(Image(d)), want);
        }
}

TEST(Scangen, ProgramWritesWhatTheLibraryWrites) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(scanGenerate(drawingSpec(), kCals, dir.file("lib.cal"), dir.file("lib.txt"),
                             nullptr, &error))
        << error;
    std::string program = SCANGEN_PROGRAM;
    int status = -1;
    runCommand(program +
                   " --format cals --kind drawing --size 520x370 --dpi 200 --angle 1.5 --seed 7"
                   " --speck-density 40 '" +
                   dir.file("cmd.cal") + "' 2>&1",
               &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(slurp(dir.file("cmd.cal")), slurp(dir.file("lib.cal")));
    // No --truth is given, so the program derives the name from OUT: cmd.cal becomes
    // cmd.truth.txt.
    EXPECT_EQ(slurp(dir.file("cmd.truth.txt")), slurp(dir.file("lib.txt")));

    // The program takes its last argument as OUT, so "--size 40x30" leaves --size without its
    // value, and a trailing --format is refused for its dashes. Compression 7 passes the parser,
    // which accepts 0 to 99, and fails only when the page is written, hence 1 and not 2. The
    // successful case stays last because its x.tif is read after the loop.
    struct Case {
        const char* args;
        int status;
    } cases[] = {{"--format png x.png", 2},
                 {"--compression four x.tif", 2},
                 {"--size 40x30 --format", 2},
                 {"--size 40x30", 2},
                 {"--size 40x30 --wobble 3 x.tif", 2},
                 {"--size 40x30 --compression 7 x.tif", 1}, // JPEG cannot take a bitonal page
                 {"--size 40x30 --compression 5 --organization 1 x.tif", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Running inside the scratch directory puts the relative x.tif there; a relative program
        // path would no longer resolve after the cd.
        runCommand("cd '" + dir.path + "' && " + program + " " + c.args + " 2>&1", &status);
        EXPECT_EQ(status, c.status);
    }
    // Shows that both options reached the writer, which exit status 0 alone would not.
    FileReadDescriptor d(wide(dir.file("x.tif")).c_str());
    EXPECT_EQ(readProperty(d, FormatCodecPropertyInterface::kCompression), TiffCompression::kLzw);
    EXPECT_EQ(readProperty(d, FormatCodecPropertyInterface::kDataOrganization),
              FormatCodecDataOrganization::kTiles);
}

} // namespace
