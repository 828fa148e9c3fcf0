/*
 * files_test.cpp - what the writers put on disk, read back by libtiff and netpbm on pictures
 * of awkward widths; the truth file's round trip and its refusals of malformed files.
 */
#include "pagegen_testutil.h"

#include <cmath>
#include <cstring>

namespace {

/* Seeded random packed rows, padding clear: runs, solid bytes and lone pixels. */
PackedPage randomPage(int columns, int rows, uint32_t seed) {
    PackedPage p = makeWhitePage(columns, rows);
    uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++) {
            s = s * 1103515245u + 12345u;
            bool black = y % 7 == 3 ? true : y % 5 == 1 ? false : ((s >> 16) & 3) == 0;
            if (black) p.row(y)[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
        }
    return p;
}

class PagegenFiles : public ScratchTest {};

/* TIFF (G4 through the raster file library) and PBM, each read back by a peer: libtiff
 * decodes the same pixels and tiffinfo -D has nothing to say; netpbm's plain output is the
 * same pixels.  Widths either side of the byte and word edges catch the last column. */
TEST_F(PagegenFiles, PeersReadWhatWeWrite) {
    for (int columns : {1, 7, 9, 31, 33, 65, 1001}) {
        for (int rows : {1, 40}) {
            SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
            PackedPage p = randomPage(columns, rows, (uint32_t)(columns * 131 + rows));
            std::string err, tif = path("p.tif"), pbm = path("p.pbm");
            ASSERT_TRUE(pgWriteTiff(p, 400, tif, &err)) << err;
            ASSERT_TRUE(pgWritePbm(p, pbm, &err)) << err;
            float dpi = 0;
            PackedPage t = readTiffWithLibtiff(tif, &dpi);
            ASSERT_EQ(t.rows, rows);
            EXPECT_EQ(t.columns, columns);
            EXPECT_TRUE(t.bits == p.bits);
            EXPECT_EQ(dpi, 400.0f);
            EXPECT_EQ(run("tiffinfo -D '" + tif + "' >/dev/null", &err), 0);
            EXPECT_EQ(err, "");
            EXPECT_EQ(run("pamtopnm -plain '" + pbm + "' >'" + path("p.txt") + "'", &err), 0)
                << err;
            PackedPage q = parsePlainPbm(slurp(path("p.txt")));
            ASSERT_EQ(q.rows, rows);
            EXPECT_TRUE(q.bits == p.bits);
        }
    }
}

/* A page that cannot be written leaves no file and says why; an empty page is refused. */
TEST_F(PagegenFiles, FailuresLeaveNothingBehind) {
    PackedPage p = randomPage(20, 20, 1), empty = makeWhitePage(0, 0);
    std::string err;
    EXPECT_FALSE(pgWriteTiff(p, 300, path("none/p.tif"), &err));
    EXPECT_NE(err.find("none/p.tif"), std::string::npos);
    EXPECT_FALSE(pgWritePbm(p, path("none/p.pbm"), &err));
    EXPECT_FALSE(pgWriteTruth(PgTruth(), path("none/t.txt"), &err));
    err.clear();
    EXPECT_FALSE(pgWriteTiff(empty, 300, path("e.tif"), &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(pgWritePbm(empty, path("e.pbm"), &err));
    EXPECT_EQ(run("ls '" + path("e.tif") + "' '" + path("e.pbm") + "' >/dev/null"), 2);
}

void expectSameTruth(const PgTruth& a, const PgTruth& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.dpi, b.dpi);
    EXPECT_EQ(a.columns, b.columns);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_EQ(a.turn, b.turn);
    EXPECT_EQ(a.inkPixels, b.inkPixels);
    EXPECT_EQ(0, memcmp(a.layerPixels, b.layerPixels, sizeof a.layerPixels));
    EXPECT_EQ(0, memcmp(a.specksBySize, b.specksBySize, sizeof a.specksBySize));
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (size_t i = 0; i < a.lines.size(); i++) {
        const PgTextLine &x = a.lines[i], &y = b.lines[i];
        EXPECT_EQ(x.text, y.text);
        EXPECT_EQ(0, memcmp(&x.box, &y.box, sizeof x.box));
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(x.baseline[k], y.baseline[k], 1e-4);
        EXPECT_NEAR(x.angle, y.angle, 1e-9);
        EXPECT_NEAR(x.emPixels, y.emPixels, 1e-4);
        ASSERT_EQ(x.glyphs.size(), y.glyphs.size());
        for (size_t g = 0; g < x.glyphs.size(); g++) {
            EXPECT_EQ(x.glyphs[g].code, y.glyphs[g].code);
            EXPECT_EQ(0, memcmp(&x.glyphs[g].box, &y.glyphs[g].box, sizeof(PgBox)));
        }
    }
    ASSERT_EQ(a.shapes.size(), b.shapes.size());
    for (size_t i = 0; i < a.shapes.size(); i++) {
        EXPECT_EQ(a.shapes[i].kind, b.shapes[i].kind);
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(a.shapes[i].p[k], b.shapes[i].p[k], 1e-4);
        EXPECT_NEAR(a.shapes[i].width, b.shapes[i].width, 1e-4);
    }
    ASSERT_EQ(a.specks.size(), b.specks.size());
    for (size_t i = 0; i < a.specks.size(); i++) {
        EXPECT_EQ(0, memcmp(&a.specks[i].box, &b.specks[i].box, sizeof(PgBox)));
        EXPECT_EQ(a.specks[i].size, b.specks[i].size);
    }
}

/* Everything a drawing with noise records survives the file, text rows with their spaces
 * and non-ASCII letters included. */
TEST_F(PagegenFiles, TruthRoundTrips) {
    PgSpec spec;
    spec.kind = PG_KIND_DRAWING;
    spec.dpi = 200;
    spec.angle = -0.75;
    spec.seed = 0xfedcba9876543210ull;
    spec.speckDensity = 2;
    spec.words = {"Stra\xc3\x9f"
                  "e",
                  "  two  spaces ", "x"};
    PgPage page;
    std::string err;
    ASSERT_TRUE(pgMakePage(spec, &page, &err)) << err;
    ASSERT_FALSE(page.truth.shapes.empty());
    ASSERT_FALSE(page.truth.specks.empty());
    ASSERT_TRUE(pgWriteTruth(page.truth, path("t.txt"), &err)) << err;
    PgTruth back;
    ASSERT_TRUE(pgReadTruth(path("t.txt"), &back, &err)) << err;
    expectSameTruth(page.truth, back);
    bool spaced = false;
    for (const PgTextLine& l : back.lines)
        spaced |= l.text.find("  two  spaces ") != l.text.npos;
    EXPECT_TRUE(spaced);
}

/* Malformed truth files are refused with the line at fault, and leave the record empty. */
TEST_F(PagegenFiles, MalformedTruthIsRefused) {
    const std::string head = "pagegen-truth 1\nkind text\ndpi 300\n";
    struct Case {
        const char* name;
        std::string text;
        const char* where;
    } cases[] = {
        {"empty file", "", "ends early"},
        {"wrong magic", "pagegen-truth 2\n", ":1:"},
        {"unknown record", head + "polygon 1 2 3\n", ":4:"},
        {"unknown kind", "pagegen-truth 1\nkind sketch\n", ":2:"},
        {"number with junk", head + "turn 9x\n", ":4:"},
        {"glyph before a row", head + "glyph U+0041 box 1 2 3 4\n", ":4:"},
        {"glyphs missing",
         head + "textline box 1 2 3 4 baseline 0 0 1 1 angle 0 em 9 glyphs 2 "
                "text AB\nglyph U+0041 box 1 2 3 4\n",
         "ends early"},
        {"record among glyphs",
         head + "textline box 1 2 3 4 baseline 0 0 1 1 angle 0 em 9 "
                "glyphs 1 text A\nline 0 0 1 1 width 1\n",
         ":5:"},
        {"short line record", head + "line 0 0 1 width 1\n", ":4:"},
        {"unknown layer", head + "layer ink 3\n", ":4:"},
        {"seed not a number", head + "seed x\n", ":4:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FILE* f = fopen(path("bad.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.text.data(), 1, c.text.size(), f);
        fclose(f);
        PgTruth t;
        t.dpi = 77;
        std::string err;
        EXPECT_FALSE(pgReadTruth(path("bad.txt"), &t, &err));
        EXPECT_NE(err.find(c.where), std::string::npos) << err;
        EXPECT_EQ(t.dpi, 0);
        EXPECT_TRUE(t.lines.empty());
    }
    std::string err;
    PgTruth t;
    EXPECT_FALSE(pgReadTruth(path("missing.txt"), nullptr, &err));
    EXPECT_FALSE(pgReadTruth(path("missing.txt"), &t, &err));
    EXPECT_NE(err.find("missing.txt"), std::string::npos);
}

} // namespace
