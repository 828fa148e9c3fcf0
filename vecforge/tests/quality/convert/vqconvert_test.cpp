/*
 * vqconvert_test.cpp - the harness's road into the conversion: pages in, records out, no heap
 * left behind, and the dump tool writing exactly the records the harness scores.
 */
#include "testsupport/testpaths.h"
#include "vqconvert.h"
#include "vqmapscore.h"

#include "rast.h"
#include "tpicture.h"

#include "pagegen.h"

#include "heap/privheap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

VqDrawing lineAndRing() {
    VqDrawing d;
    d.columns = 300, d.rows = 200;
    for (VqShape s :
         {VqShape{VQ_LINE, {20.5, 40.5, 260.5, 40.5}, 3}, VqShape{VQ_CIRCLE, {150, 130, 50}, 3}}) {
        d.ink.push_back(s);
        d.entities.push_back({s, 0});
    }
    return d;
}

TEST(VqConvert, APageComesBackAsRecordsAndLeavesNoHeap) {
    long heaps = heapLiveHeaps();
    VqDrawing d = lineAndRing();
    std::vector<VqRecord> out;
    std::vector<VqStamp> stamps;
    ASSERT_EQ(vqConvert(vqRender(d), VqParams(), &out, &stamps), 0);
    EXPECT_EQ(heapLiveHeaps(), heaps);
    VqSums sums;
    vqScore(d, vqRender(d), out, &sums);
    VqFigures f = vqFinish(sums);
    EXPECT_GT(f.coverageRecall, 0.9);
    EXPECT_GE(f.matched, 1);
    /* the 3-pixel line covers rows 39 to 41: its centre row is index 40, continuous 40.5 */
    int onCentre = 0;
    for (const VqRecord& r : out)
        onCentre += (r.code & 15) == 1 && r.v[1] == 40 << 10 && r.v[3] == 40 << 10;
    EXPECT_EQ(onCentre, 1);
    ASSERT_FALSE(stamps.empty());
    EXPECT_EQ(stamps.back().percent, 100);
    for (size_t i = 1; i < stamps.size(); i++)
        EXPECT_GE(stamps[i].seconds, stamps[i - 1].seconds);

    ASSERT_EQ(vqConvert(makeWhitePage(64, 64), VqParams(), &out), 20);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(heapLiveHeaps(), heaps);
}

/* Two gentle curves, pens 2 and 5 of the default MAP pens. */
VqDrawing twoCurves() {
    VqDrawing d;
    d.columns = 400, d.rows = 200;
    for (int k = 0; k < 2; k++) {
        VqShape s{VQ_POLYLINE, {}, k ? 5.0 : 2.0};
        for (int x = 20; x <= 380; x += 10)
            s.p.insert(s.p.end(), {(double)x, 50 + 100.0 * k + 20 * std::sin(x / 60.0)});
        d.ink.push_back(s);
        d.entities.push_back({s, 0});
    }
    return d;
}

TEST(VqConvert, MapModeGivesPointListsAlongTheCurves) {
    long heaps = heapLiveHeaps();
    VqDrawing d = twoCurves();
    VqParams params;
    params.map = 1;
    std::vector<VqRecord> out;
    std::vector<VqStamp> stamps;
    ASSERT_EQ(vqConvert(vqRender(d), params, &out, &stamps), 0);
    EXPECT_EQ(heapLiveHeaps(), heaps);
    VqMapSums sums;
    vqScoreMap(d, out, &sums);
    VqMapFigures f = vqFinishMap(sums);
    EXPECT_GE(f.pointLists, 2);
    EXPECT_GT(f.curveRecall, 0.95);
    EXPECT_LT(f.deviationMean, 1);
    ASSERT_FALSE(stamps.empty());
    EXPECT_EQ(stamps.back().percent, 100);

    params.units = 'X'; /* refused by the conversion */
    EXPECT_EQ(vqConvert(vqRender(d), params, &out), 24);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(heapLiveHeaps(), heaps);
}

/* The records of a conversion as text, byte for byte what the dump tool writes. */
std::vector<std::string> formatted(const std::vector<VqRecord>& out) {
    std::vector<std::string> lines;
    for (const VqRecord& r : out)
        lines.push_back(vqFormatRecord(r));
    return lines;
}

/* A conversion leaves nothing behind that the next one reads: an unsteadily scanned sheet gives
 * the same records again after other pages and settings ran in the same process, and from the
 * picture the earlier conversion read (the MAP conversion once gave output that depended on
 * earlier conversions). */
TEST(VqConvert, TheSameRecordsEveryTimeInOneProcess) {
    PackedPage sheet = vqJitter(vqRender(vqMechanicalSheet(1600, 1200, 3)), 7);
    PackedPage other = vqSaltAndPepper(vqRender(vqMechanicalSheet(1200, 900, 4)), 0.005, 9);
    VqParams plain, map;
    const VqParams quality = vqQualityParams();
    plain.arrowheads = 0;
    map.map = 1;
    const struct {
        const char* name;
        const VqParams& params;
    } settings[] = {{"plain", plain}, {"quality", quality}, {"MAP", map}};
    std::vector<std::vector<std::string>> first;
    for (const auto& s : settings) {
        std::vector<VqRecord> out;
        ASSERT_EQ(vqConvert(sheet, s.params, &out), 0) << s.name;
        ASSERT_FALSE(out.empty()) << s.name;
        first.push_back(formatted(out));
    }
    ASSERT_TRUE(rastHeapEnter());
    TPicture* picture = vqMakePicture(sheet);
    rastHeapLeave();
    ASSERT_NE(picture, nullptr);
    for (size_t k = 0; k < std::size(settings); k++) {
        SCOPED_TRACE(settings[k].name);
        std::vector<VqRecord> out;
        for (const auto& s : settings) /* the other page, every setting, in between */
            ASSERT_EQ(vqConvert(other, s.params, &out), 0);
        ASSERT_EQ(vqConvert(sheet, settings[k].params, &out), 0);
        EXPECT_TRUE(formatted(out) == first[k]);
        for (int again = 0; again < 2; again++) {
            ASSERT_EQ(vqConvertPicture(picture, settings[k].params, &out), 0);
            EXPECT_TRUE(formatted(out) == first[k])
                << "picture converted " << again + 2 << " times";
        }
    }
    FreeTPicture(picture);
}

TEST(VqDump, WritesExactlyTheRecordsTheHarnessScores) {
    std::string dir = testing::TempDir() + "/vqdump_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::string error;
    for (bool map : {false, true}) {
        SCOPED_TRACE(map ? "MAP" : "CAD");
        VqDrawing d = map ? twoCurves() : lineAndRing();
        PackedPage page = vqRender(d);
        ASSERT_TRUE(pgWritePbm(page, dir + "/in.pbm", &error)) << error;
        std::ofstream(dir + "/p.txt") << "arrowheads 0\northo_tolerance 3 # pixels\n";
        std::string cmd = std::string(VQDUMP_PROGRAM) + (map ? " -m" : "") + " -p " + dir +
                          "/p.txt " + dir + "/in.pbm " + dir + "/out.txt 2>/dev/null";
        ASSERT_EQ(system(cmd.c_str()), 0);
        VqParams params;
        params.arrowheads = 0;
        params.orthoTolerance = 3;
        params.map = map;
        std::vector<VqRecord> direct;
        ASSERT_EQ(vqConvert(page, params, &direct), 0);
        std::ifstream in(dir + "/out.txt");
        std::vector<VqRecord> dumped;
        for (std::string line; std::getline(in, line);) {
            VqRecord r;
            ASSERT_TRUE(vqParseRecord(line, &r)) << line;
            dumped.push_back(r);
        }
        ASSERT_EQ(dumped.size(), direct.size());
        int pointLists = 0;
        for (size_t i = 0; i < direct.size(); i++) {
            EXPECT_EQ(dumped[i].code, direct[i].code);
            for (int k = 0; k < vqRecordValues(direct[i].code); k++)
                EXPECT_EQ(dumped[i].v[k], direct[i].v[k]) << i << ":" << k;
            EXPECT_EQ(dumped[i].points, direct[i].points) << i;
            pointLists += (direct[i].code & 15) == 5;
        }
        EXPECT_EQ(pointLists > 0, map);
    }
    /* a parameter file with a fault stops the tool before it converts anything */
    std::ofstream(dir + "/bad.txt") << "arrowheads 1\nspeed 9\n";
    std::string cmd = std::string(VQDUMP_PROGRAM) + " -p " + dir + "/bad.txt " + dir + "/in.pbm " +
                      dir + "/none.txt 2>/dev/null";
    int rc = system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2);
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.txt"));
    std::filesystem::remove_all(dir);
}

/* The gate: the run's own table as baseline passes; the same table with one gated figure
 * better than the run gives fails and names it; a reported-only figure never fails.  The
 * MAP table is held by its own figures. */
TEST(VqQualityRun, FailsOnlyWhereAGatedFigureFallsBehind) {
    std::string dir = testing::TempDir() + "/vquality_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    struct Case {
        const char* suite;
        const char* column; /* gated: set better than the run */
        const char* value;
        const char* worse;
        const char* reported; /* reported only: set far better, passes; null: none */
    } cases[] = {
        {"arrows", "coverage_recall", "1.5", "WORSE arrows clean off coverage_recall",
         "width_bias_odd"},
        {"contours", "deviation_mean", "0", "WORSE contours clean map deviation_mean", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suite);
        auto run = [&](const std::string& args) {
            std::string cmd = std::string(VQUALITY_PROGRAM) + " --suites " + c.suite +
                              " --variants clean --no-potrace --scratch " + dir + "/s " + args +
                              " > " + dir + "/log.txt 2>&1";
            int rc = system(cmd.c_str());
            return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        };
        ASSERT_EQ(run("--table " + dir + "/table.txt"), 0);
        std::ifstream in(dir + "/table.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(run("--baseline " + dir + "/table.txt"), 0);

        /* columns: suite variant promote (or mode) entities records ..., then the figures */
        auto edit = [&](const std::string& column, const std::string& value) {
            std::vector<std::string> header, row;
            std::istringstream h(lines[0]), r(lines[1]);
            for (std::string w; h >> w;)
                header.push_back(w);
            for (std::string w; r >> w;)
                row.push_back(w);
            for (size_t i = 1; i < header.size(); i++)
                if (header[i] == column) row[i - 1] = value;
            std::ofstream out(dir + "/base.txt");
            out << lines[0] << "\n";
            for (size_t i = 0; i < row.size(); i++)
                out << row[i] << (i + 1 < row.size() ? " " : "\n");
            for (size_t i = 2; i < lines.size(); i++)
                out << lines[i] << "\n";
        };
        edit(c.column, c.value);
        EXPECT_EQ(run("--baseline " + dir + "/base.txt"), 1);
        std::ifstream log(dir + "/log.txt");
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_NE(text.str().find(c.worse), std::string::npos) << text.str();
        if (c.reported) {
            edit(c.reported, "-9");
            EXPECT_EQ(run("--baseline " + dir + "/base.txt"), 0);
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
