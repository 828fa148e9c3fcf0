/*
 * vqparams_test.cpp - the parameter file and PBM reading of the dump tool and the quality run.
 */
#include "vqconvert.h"

#include "pagegen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace {

TEST(VqParams, KeysOverTheDefaultsAndFaultsNamedByLine) {
    VqParams p;
    std::string error;
    // One text exercises a comment line, an empty line, a comment after the values and a repeated
    // key: each rectify line appends its four values, so two lines leave eight in the vector.
    ASSERT_TRUE(vqParseParams("# comment\n\npromote_alignments 1\nrectify -1 0 0.785 10 # hatch\n"
                              "rectify 0 0 0 0\ndpi 400\n",
                              &p, &error))
        << error;
    EXPECT_EQ(p.promoteAlignments, 1);
    EXPECT_EQ(p.dpi, 400);
    EXPECT_EQ(p.rectify, (std::vector<double>{-1, 0, 0.785, 10, 0, 0, 0, 0}));
    EXPECT_EQ(p.arrowheads, 1); /* untouched default */
    /* MAP mode: pens not given are 0 */
    ASSERT_TRUE(vqParseParams("map 1\npens 0.01 0.02 3\nunits I\nsmoothing 4\n", &p, &error))
        << error;
    EXPECT_EQ(p.map, 1);
    // All eight pens are compared, so the default fourth width of 8 must be cleared, not left
    // standing behind the three given.
    EXPECT_EQ(std::vector<double>(p.pens, p.pens + 8),
              (std::vector<double>{0.01, 0.02, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p.units, 'I');
    EXPECT_EQ(p.smoothing, 4);

    struct Case {
        const char* text;
        const char* line;
    } bad[] = {
        {"speed 3\n", "line 1"},
        {"dpi 300\narrowheads\n", "line 2"},
        {"ortho_tolerance nan\n", "line 1"},
        {"ortho_tolerance inf\n", "line 1"},
        {"align_tolerance -1\n", "line 1"},
        {"align_tolerance 70000\n", "line 1"},
        {"dashed_lines 1 2\n", "line 1"},
        {"rectify 1 2 3\n", "line 1"},
        {"pens\n", "line 1"},
        {"pens 1 2 3 4 5 6 7 8 9\n", "line 1"},
        {"pens 2 -1\n", "line 1"},
        {"pens 2 x\n", "line 1"},
        {"units X\n", "line 1"},
        {"units MM\n", "line 1"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.text);
        // A fresh object per case, so no case builds on values an earlier one has set.
        VqParams q;
        EXPECT_FALSE(vqParseParams(c.text, &q, &error));
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
    }
}

TEST(VqPbm, ReadsWhatThePageGeneratorWritesAndRefusesTheRest) {
    std::string path = testing::TempDir() + "/vqpbm_" + std::to_string(getpid()) + ".pbm", error;
    VqDrawing d = vqMakeSuite("border", 1)[0];
    // 397 is 49 * 8 + 5, so the last byte of a row carries 5 pixels and 3 spare bits.
    d.columns = 397; /* a width that leaves padding bits in every row */
    PackedPage page = vqRender(d), back;
    ASSERT_TRUE(pgWritePbm(page, path, &error)) << error;
    ASSERT_TRUE(vqReadPbm(path, &back, &error)) << error;
    EXPECT_EQ(back.columns, 397);
    EXPECT_EQ(back.bits, page.bits);
    // The short case declares 16 x 2, which needs four bytes of pixels, and supplies two after its
    // eight-byte header.
    struct Case {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"plain pbm", "P1\n2 2\n1 0 0 1\n"},
        {"short", std::string("P4\n16 2\n\xff\xff", 10)},
        {"zero width", "P4\n0 2\n"},
        {"too wide", "P4\n70000 1\n"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        // Closing flushes the buffered bytes, so the reader sees the whole case.
        fclose(f);
        EXPECT_FALSE(vqReadPbm(path, &back, &error));
    }
    std::remove(path.c_str());
}

} // namespace
