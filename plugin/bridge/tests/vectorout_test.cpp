// The vector output and the convert driver against the stand-in host with the plug-in
// attached and the real engine: synthetic primitives written as entities that an
// independent reader (ezdxf) finds on the right layers at the converted coordinates; the pen
// choice by a table of widths; the smooth-mode store replayed into the engine's drawing
// commands (read back from the engine's trace journal) with its polyline pieces and its
// failure latch; the driver by script for every type, its handles and its questions; and a
// real conversion of a drawn scan.
#include "activation.h"
#include "bridgework.h"
#include "convertdriver.h"
#include "bridge/convertprompts.h"
#include "vectorout.h"
#include "commands/commandtable.h"
#include "commands/convertcommands.h"
#include "commands/attachcommands.h"
#include "frame/commands.h"
#include "frame/config.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frametest.h"
#include "testsupport/bitonaltiff.h"
#include "heap/privheap.h"
#include "interact/cadservices.h"
#include "interact/vectoroutput.h"
#include "rasterize/burncommands.h"
#include "reditstate.h"
#include "shippedprompts.h"
#include "zdsdlg.h"
#include "zwdialogs.h"
#include "reditclient.h"
#include "frame/framestate.h"
#include "interact/interactstate.h"

#include <tiffio.h>

#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

#define CONVERT_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kConvertPrompts[] = {CONVERT_MAIN_PROMPTS(CONVERT_PROMPT_ROW)};
#undef CONVERT_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfTheConvertDriverIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kConvertPrompts, std::size(kConvertPrompts));
}

std::string readOutput(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, f))
            text.append(buf, n);
        fclose(f);
    }
    return text;
}

std::string runCommand(const std::string& cmd) {
    std::string out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

// One engine call of the journal: its operation and the field lines written before it.
struct JournalCall {
    std::string op;
    std::vector<std::string> lines;
    // The value of the first field line whose expression starts with prefix; "" when none.
    std::string field(const std::string& prefix) const {
        for (const std::string& l : lines) {
            size_t start = l.find_first_not_of(" \t");
            if (start == std::string::npos || l.compare(start, prefix.size(), prefix) != 0)
                continue;
            size_t eq = l.find("= ");
            return l.substr(eq + 2, l.find(';', eq) - eq - 2);
        }
        return "";
    }
    std::vector<std::string> fields(const std::string& prefix) const {
        std::vector<std::string> values;
        for (const std::string& l : lines)
            if (l.find(prefix) != std::string::npos) {
                size_t eq = l.find("= ");
                values.push_back(l.substr(eq + 2, l.find(';', eq) - eq - 2));
            }
        return values;
    }
};

std::vector<JournalCall> journalCalls(const std::string& text) {
    std::vector<JournalCall> calls;
    JournalCall current;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find("RasterEdit(");
        if (at == std::string::npos) {
            current.lines.push_back(line);
            continue;
        }
        size_t end = line.find_first_of(",)", at);
        current.op = line.substr(at + 11, end - at - 11);
        calls.push_back(current);
        current = JournalCall();
    }
    return calls;
}

constexpr int kOutWidth = 160, kOutHeight = 120;

// A scan at 200 dpi drawn by the predicate.
void writeScan(const std::string& path, const std::function<bool(int, int)>& ink) {
    writeBitonalTiff(path, bitRowsOf(kOutWidth, kOutHeight, ink), kOutWidth);
}

// The drawn shapes of the conversion scan, in pixels: a line, an arc and a circle, each
// stroke 3 pixels wide.
struct Shapes {
    static bool ink(int x, int y) {
        double px = x + 0.5, py = y + 0.5;
        if (px >= 10 && px <= 150 && std::fabs(py - 15) <= 1.5) return true;
        double dc = std::hypot(px - 40, py - 70);
        if (std::fabs(dc - 25) <= 1.5) return true;
        double da = std::hypot(px - 115, py - 85);
        // The upper half of a ring about (115, 85), radius 25.
        return std::fabs(da - 25) <= 1.5 && py <= 85;
    }
};

class VectorOutput : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        RasterEditUnload();
        ASSERT_NO_FATAL_FAILURE(attachPluginToInchDrawing());
        frame().hostMajorVersion = 11; // questions on the command line
    }
    void TearDown() override {
        stopJournal();
        host.reset();
        BridgeResetState();
        RasterEditUnload();
        FrameTest::TearDown();
    }
    // A scan placed at origin, turned by rotation about it, and activated.
    void activate(
        double rotation, const double origin[2],
        const std::function<bool(int, int)>& ink = [](int, int) { return false; }) {
        std::string path = support.path + "/scan.tif";
        writeScan(path, ink);
        ASSERT_EQ(IsmAttachImageFile(widen(path).c_str(), 0, &entity, origin, L"", 3), 1);
        if (rotation != 0) {
            ZcDbRasterImage* image = nullptr;
            ASSERT_EQ(zcdbOpenObject(image, entity, ZcDb::kForWrite), Zcad::eOk);
            ZcGePoint3d o;
            ZcGeVector3d u, v;
            image->getOrientation(o, u, v);
            ZcGeMatrix3d turn = ZcGeMatrix3d::rotation(rotation, ZcGeVector3d::kZAxis, o);
            image->setOrientation(o, u.transformBy(turn), v.transformBy(turn));
            image->close();
        }
        ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
        host->clearTranscript();
    }
    void startJournal() {
        journal = support.path + "/journal.c";
        setenv("ZELTRACE", journal.c_str(), 1);
        journalOff = 0;
    }
    std::vector<JournalCall> stopJournal() {
        if (journal.empty()) return {};
        unsetenv("ZELTRACE");
        journalOff = 0;
        std::vector<JournalCall> calls = journalCalls(readOutput(journal));
        remove(journal.c_str());
        journal.clear();
        return calls;
    }
    // Every entity of the saved drawing as ezdxf reads it, one line each: type, layer,
    // colour ("-" when it has none), then its numbers.
    std::vector<std::string> readBack() {
        std::string dxf = support.path + "/out.dxf";
        EXPECT_TRUE(host->save(widen(dxf)));
        std::string script =
            "import ezdxf, sys\n"
            "doc = ezdxf.readfile(sys.argv[1])\n"
            "for e in doc.modelspace():\n"
            "    t = e.dxftype()\n"
            "    c = str(e.dxf.color) if e.dxf.hasattr(\"color\") else \"-\"\n"
            "    n = []\n"
            "    if t == \"LINE\": n = [*e.dxf.start, *e.dxf.end]\n"
            "    elif t == \"ARC\": n = [*e.dxf.center, e.dxf.radius, e.dxf.start_angle,"
            " e.dxf.end_angle]\n"
            "    elif t == \"CIRCLE\": n = [*e.dxf.center, e.dxf.radius]\n"
            "    elif t == \"SOLID\": n = [v for i in range(4) for v in e.dxf.get(\"vtx%d\" % i)]\n"
            "    elif t == \"POLYLINE\": n = [v for p in e.points() for v in p]\n"
            "    elif t == \"SPLINE\": n = [v for p in e.fit_points for v in p]\n"
            "    elif t == \"IMAGE\": continue\n"
            "    print(t, e.dxf.layer, c, *[repr(float(v)) for v in n])\n";
        std::string out = runCommand("/usr/bin/python3 -c '" + script + "' '" + dxf + "' 2>&1");
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

    ZcDbObjectId entity;
    std::string journal;
};

// An entity line split into its words and numbers.
struct EntityLine {
    std::string type, layer, colour;
    std::vector<double> v;
    explicit EntityLine(const std::string& line) {
        std::istringstream in(line);
        in >> type >> layer >> colour;
        for (double d; in >> d;)
            v.push_back(d);
    }
};

// ---- pens and widths ----

// Pen widths in inches against a primitive's width in 1/1024 pixel: the nearest pen wins,
// equal distances give the lower index, a zero-width pen can win, millimetre records and a
// scale of 0 or less (counted as 1) change the pens' pixel widths.
TEST_F(VectorOutput, NearestPenTakesTheNearestWidthAndTheLowerIndexOnTies) {
    ImageRecord& r = *frame().curImage;
    struct Case {
        const char* name;
        double scale;
        int units;
        std::vector<double> widths; // pens 0.. (the rest 10 inches, never near)
        int32_t w;
        int expected;
    } cases[] = {
        // 200 dpi, scale 1: 0.01 inch is 2 pixels, 2048 in 1/1024 pixel.
        {"exact", 1, 1, {0.01, 0.02, 0.03}, 4096, 1},
        {"nearer of two", 1, 1, {0.01, 0.02}, 3100, 1},
        {"tie goes to the lower index", 1, 1, {0.01, 0.02}, 3072, 0},
        {"tie between equal pens", 1, 1, {0.02, 0.02}, 4096, 0},
        {"zero-width pen nearest", 1, 1, {0.05, 0.0}, 100, 1},
        {"scale 2 halves the pixel widths", 2, 1, {0.01, 0.02}, 2048, 1},
        {"millimetres: scale / 25.4", 25.4, 2, {0.01, 0.02}, 4096, 1},
        {"scale 0 counts as 1", 0, 1, {0.01, 0.02}, 4096, 1},
        {"negative scale counts as 1", -3, 1, {0.01, 0.02}, 2048, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.dpi = 200;
        r.scale = c.scale;
        r.units = c.units;
        for (int i = 0; i < 16; i++)
            r.penTable[i].width = i < (int)c.widths.size() ? c.widths[i] : 10.0;
        EXPECT_EQ(NearestPen(c.w), c.expected);
    }
}

// The draw-back width by mode: the nearest pen's width in pixels, the primitive's own width
// rounded half away from zero, or the record's fixed width; never a division by zero.
TEST_F(VectorOutput, PrimitivePixelWidthFollowsTheWidthMode) {
    ImageRecord& r = *frame().curImage;
    struct Case {
        const char* name;
        int32_t mode;
        double scale;
        int units;
        int32_t w;
        int32_t expected;
    } cases[] = {
        {"table: pen 1 (0.03 in) at 200 dpi", 1, 1, 1, 6000, 6},
        {"table: millimetres", 1, 25.4, 2, 6000, 6},
        {"table: scale 0", 1, 0, 1, 6000, 6},
        {"average: 2.5 pixels round up", 2, 1, 1, 2560, 3},
        {"average: 2.49 pixels round down", 2, 1, 1, 2550, 2},
        {"average: negative half away from zero", 2, 1, 1, -2560, -3},
        {"fixed: 0.02 in x 200 / 1", 3, 1, 1, 999999, 4},
        {"fixed: scale 2", 4, 2, 1, 0, 2},
        {"fixed: no millimetre correction", 3, 25.4, 2, 0, 0},
        {"fixed: scale 0 counts as 1", 3, 0, 1, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.dpi = 200;
        r.scale = c.scale;
        r.units = c.units;
        r.rubWidth = 0.02;
        for (int i = 0; i < 16; i++)
            r.penTable[i].width = i == 0 ? 0.01 : i == 1 ? 0.03 : 10.0;
        interact().vectorOutput.widthMode = c.mode;
        EXPECT_EQ(PrimitivePixelWidth(c.w), c.expected);
    }
}

TEST_F(VectorOutput, LayerByTheWholeCode) {
    session().vectorRun.outputLayer = nullptr;
    EXPECT_EQ(OutputLayerName(1), nullptr);
    EXPECT_EQ(OutputLayerName(16), nullptr);
    EXPECT_STREQ(OutputLayerName(17), L"ZelLinestyles");
    EXPECT_STREQ(OutputLayerName(19), L"ZelLinestyles");
    EXPECT_STREQ(OutputLayerName(256), L"ZelLinestyles");
    EXPECT_STREQ(OutputLayerName(257), L"ZelHatches");
    EXPECT_STREQ(OutputLayerName(273), L"ZelHatches");
    session().vectorRun.outputLayer = L"Text";
    EXPECT_STREQ(OutputLayerName(3), L"Text");
    EXPECT_STREQ(OutputLayerName(-5), L"Text"); // signed: below 17 is the output layer
}

// ---- normal mode: entities ----

// Synthetic primitives of every code on an image placed away from the origin and turned:
// the saved drawing holds them on the layer of their code, at the converted coordinates,
// with a colour only when colouring by width (triangles never), polylines or splines as the
// settings say.
TEST_F(VectorOutput, PrimitivesBecomeEntitiesOnTheirLayersAtTheConvertedPlaces) {
    const double origin[2] = {12.5, -3.25};
    activate(std::numbers::pi / 6, origin);
    ImageRecord& r = *frame().curImage;
    for (int i = 0; i < 16; i++) {
        r.penTable[i].pen = 20 + i;
        r.penTable[i].width = 0.005 * (i + 1); // pen i is (i + 1) pixels at 200 dpi, scale 1
    }
    r.dpi = 200;
    r.scale = 1;
    r.units = 1;
    session().vectorRun.smoothMode = 0;
    session().vectorRun.outputFailed = 0;
    session().vectorRun.outputLayer = nullptr;
    VectorOutputSettings& s = interact().vectorOutput;

    auto px = [](double x, double y) {
        GeoPoint p = {x / 1024, y / 1024};
        PixelToUcs(&p);
        return p;
    };
    int32_t line[5] = {10240, 20480, 81920, 40960, 3 * 1024};
    int32_t arc[8] = {51200, 51200, 10240, 61440, 51200, 51200, 40960, 2 * 1024};
    int32_t circle[4] = {30720, 71680, 7680, 5 * 1024};
    int32_t tri[6] = {1024, 1024, 11264, 1024, 6144, 9216};
    double poly[2 + 6] = {4 * 1024, 3, 100.5, 10.25, 120, 30, 140.75, 12};
    double polyCopy[8];
    std::copy(poly, poly + 8, polyCopy);

    s.byWidth = 1;
    s.spline = 0;
    for (int32_t code : {1, 17, 257, 273})
        EXPECT_EQ(convertCallBack(code, line), 1);
    EXPECT_EQ(convertCallBack(2, arc), 1);
    EXPECT_EQ(convertCallBack(18, arc), 1);
    EXPECT_EQ(convertCallBack(3, circle), 1);
    EXPECT_EQ(convertCallBack(19, circle), 1);
    EXPECT_EQ(convertCallBack(4, tri), 1);
    EXPECT_EQ(convertCallBack(5, poly), 1);
    EXPECT_EQ(convertCallBack(6, line), 1); // no kind: passed over
    s.byWidth = 0;
    s.spline = 1;
    EXPECT_EQ(convertCallBack(1, line), 1);
    EXPECT_EQ(convertCallBack(5, polyCopy), 1);

    std::vector<std::string> lines = readBack();
    ASSERT_EQ(lines.size(), 12u) << ::testing::PrintToString(lines);
    std::string current = narrow(host->sysvar(L"CLAYER"));
    struct Expected {
        const char* type;
        std::string layer;
        const char* colour;
    } expected[] = {
        // Pen i is i + 1 pixels wide: 3 pixels is pen 2 of value 22, and so on.
        {"LINE", current, "22"},      {"LINE", "ZelLinestyles", "22"},
        {"LINE", "ZelHatches", "22"}, {"LINE", "ZelHatches", "22"},
        {"ARC", current, "21"},       {"ARC", "ZelLinestyles", "21"},
        {"CIRCLE", current, "24"},    {"CIRCLE", "ZelLinestyles", "24"},
        {"SOLID", current, "-"},      {"POLYLINE", current, "23"},
        {"LINE", current, "-"},       {"SPLINE", current, "-"},
    };
    for (size_t i = 0; i < lines.size(); i++) {
        SCOPED_TRACE(lines[i]);
        EntityLine e(lines[i]);
        EXPECT_EQ(e.type, expected[i].type);
        EXPECT_EQ(e.layer, expected[i].layer);
        EXPECT_EQ(e.colour, expected[i].colour);
    }
    // Coordinates: the line's ends, the arc's centre and end angles, the circle, the
    // triangle's corners (the third twice), the polyline's and spline's vertices.
    auto near = [](const std::vector<double>& v, size_t at, GeoPoint p) {
        ASSERT_GT(v.size(), at + 1);
        EXPECT_NEAR(v[at], p.x, 1e-9);
        EXPECT_NEAR(v[at + 1], p.y, 1e-9);
    };
    EntityLine l(lines[0]);
    near(l.v, 0, px(10240, 20480));
    near(l.v, 3, px(81920, 40960));
    EntityLine a(lines[4]);
    GeoArc ga = {50, 50, 10, 0,
                 std::numbers::pi / 2}; // start (60, 50) east; end (50, 40) north, y down
    PixelToUcsArc(&ga);
    EXPECT_NEAR(a.v[0], ga.xcenter, 1e-9);
    EXPECT_NEAR(a.v[1], ga.ycenter, 1e-9);
    EXPECT_NEAR(a.v[3], ga.radius, 1e-9);
    EXPECT_NEAR(a.v[4], ga.stangle * 180 / std::numbers::pi, 1e-7);
    EXPECT_NEAR(a.v[5], ga.endangle * 180 / std::numbers::pi, 1e-7);
    EntityLine c(lines[6]);
    near(c.v, 0, px(30720, 71680));
    EXPECT_NEAR(c.v[3], PixelToUcsLength(7.5), 1e-9);
    EntityLine t(lines[8]);
    near(t.v, 0, px(1024, 1024));
    near(t.v, 3, px(11264, 1024));
    near(t.v, 6, px(6144, 9216));
    near(t.v, 9, px(6144, 9216));
    for (int k : {9, 11}) {
        EntityLine p(lines[k]);
        ASSERT_GE(p.v.size(), 9u);
        size_t stride = p.v.size() / 3;
        near(p.v, 0, px(100.5 * 1024, 10.25 * 1024));
        near(p.v, stride, px(120 * 1024, 30 * 1024));
        near(p.v, 2 * stride, px(140.75 * 1024, 12 * 1024));
    }
}

// ---- smooth mode: the store and its replay ----

// A polyline record of n vertices at x = i, y = 2 i, width 3 pixels.
std::vector<double> polyline(int n) {
    std::vector<double> r = {3 * 1024.0, (double)n};
    for (int i = 0; i < n; i++) {
        r.push_back(i);
        r.push_back(2.0 * i);
    }
    return r;
}

// Collected primitives come back in the stored order as the engine's drawing commands, with
// the widths of the width mode, the styled codes included; polylines after them, cut into
// pieces of at most 126 new vertices that share their joints.
TEST_F(VectorOutput, SmoothReplayDrawsBackInOrderAndCutsLongPolylines) {
    const double origin[2] = {0, 0};
    activate(0, origin);
    session().vectorRun.smoothMode = 1;
    session().vectorRun.outputFailed = 0;
    interact().vectorOutput.widthMode = 2;
    int32_t line[5] = {1024, 2048, 30720, 2048, 3 * 1024};
    int32_t styled[5] = {1024, 4096, 30720, 4096, 5 * 1024};
    int32_t arc[8] = {51200, 51200, 10240, 61440, 51200, 51200, 40960, 2 * 1024};
    int32_t circle[4] = {30720, 71680, 7680, 4 * 1024};
    int32_t tri[6] = {1024, 1024, 11264, 1024, 6144, 9216};
    std::vector<double> p126 = polyline(126), p127 = polyline(127), p300 = polyline(300);
    EXPECT_EQ(collectCallBack(5, p126.data()), 1);
    EXPECT_EQ(collectCallBack(1, line), 1);
    EXPECT_EQ(collectCallBack(17, styled), 1);
    EXPECT_EQ(collectCallBack(2, arc), 1);
    EXPECT_EQ(collectCallBack(3, circle), 1);
    EXPECT_EQ(collectCallBack(4, tri), 1);
    EXPECT_EQ(collectCallBack(9, tri), 1); // no kind: not stored
    EXPECT_EQ(collectCallBack(5, p127.data()), 1);
    EXPECT_EQ(collectCallBack(5, p300.data()), 1);
    std::vector<double> p3 = polyline(3);
    EXPECT_EQ(collectCallBack(21, p3.data()), 1); // a styled polyline keeps its layout
    startJournal();
    EXPECT_EQ(FlushSmoothPrimitives(1), 1);
    std::vector<JournalCall> calls = stopJournal();
    std::vector<std::string> ops;
    for (const JournalCall& c : calls)
        ops.push_back(c.op);
    EXPECT_EQ(ops, (std::vector<std::string>{"REDIT_LINE", "REDIT_LINE", "REDIT_ARC",
                                             "REDIT_CIRCLE", "REDIT_POLYGON", "REDIT_PLINE",
                                             "REDIT_PLINE", "REDIT_PLINE", "REDIT_PLINE",
                                             "REDIT_PLINE", "REDIT_PLINE", "REDIT_PLINE"}));
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[11].field("G_PLINE_VERTCNT"), "3");
    EXPECT_EQ(calls[0].field("REDIT_LINE_WIDTH"), "3");
    EXPECT_EQ(calls[1].field("REDIT_LINE_WIDTH"), "5");
    EXPECT_EQ(calls[1].field("G_LINE_Y1"), "4.000000");
    EXPECT_EQ(calls[2].field("REDIT_ARC_WIDTH"), "2");
    EXPECT_EQ(calls[3].field("REDIT_CIRCLE_WIDTH"), "4");
    EXPECT_EQ(calls[4].field("G_PGON_VERTCNT"), "4");
    EXPECT_EQ(calls[4].fields("G_XPOINT").back(), "1.000000"); // closed on the first corner
    // 126 | 126, 2 | 126, 127, 49: each later piece starts on the last vertex before it.
    struct Piece {
        int count;
        int first; // vertex index of the piece's first point
    } pieces[] = {{126, 0}, {126, 0}, {2, 125}, {126, 0}, {127, 125}, {49, 251}};
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const JournalCall& c = calls[5 + i];
        EXPECT_EQ(c.field("G_PLINE_VERTCNT"), std::to_string(pieces[i].count));
        EXPECT_EQ(c.field("REDIT_PLINE_WIDTH"), "3");
        std::vector<std::string> xs = c.fields("G_XPOINT");
        ASSERT_EQ(xs.size(), (size_t)pieces[i].count);
        EXPECT_EQ(std::stod(xs.front()), pieces[i].first);
        EXPECT_EQ(std::stod(xs.back()), pieces[i].first + pieces[i].count - 1);
    }
    // The store is gone: a second replay draws nothing.
    startJournal();
    FlushSmoothPrimitives(1);
    EXPECT_TRUE(stopJournal().empty());
}

// The widths of the table and fixed modes reach the draw-back.
TEST_F(VectorOutput, SmoothReplayUsesTheTableAndFixedWidths) {
    const double origin[2] = {0, 0};
    activate(0, origin);
    ImageRecord& r = *frame().curImage;
    r.dpi = 200;
    r.scale = 1;
    r.units = 1;
    r.rubWidth = 0.035; // 7 pixels
    for (int i = 0; i < 16; i++)
        r.penTable[i].width = 0.005 * (i + 1);
    session().vectorRun.smoothMode = 1;
    session().vectorRun.outputFailed = 0;
    int32_t line[5] = {1024, 2048, 30720, 2048, 3 * 1024};
    for (int32_t mode : {1, 3}) {
        interact().vectorOutput.widthMode = mode;
        collectCallBack(1, line);
        startJournal();
        FlushSmoothPrimitives(1);
        std::vector<JournalCall> calls = stopJournal();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].field("REDIT_LINE_WIDTH"), mode == 1 ? "3" : "7");
    }
}

// A refused draw-back latches the failure: nothing after it reaches the engine, arcs and
// polylines included, and the callback answers 0 from then on.  Discarding draws nothing.
TEST_F(VectorOutput, AFailedDrawBackStopsEveryLaterPrimitive) {
    const double origin[2] = {0, 0};
    activate(0, origin);
    session().vectorRun.smoothMode = 1;
    session().vectorRun.outputFailed = 0;
    interact().vectorOutput.widthMode = 2;
    int32_t line[5] = {1024, 2048, 30720, 2048, 20 * 1024};
    int32_t arc[8] = {51200, 51200, 10240, 61440, 51200, 51200, 40960, 1024};
    std::vector<double> p = polyline(10);
    collectCallBack(1, line);
    collectCallBack(2, arc);
    collectCallBack(5, p.data());
    // Memory runs out for the engine's first drawing: REDIT_LINE is refused.
    startJournal();
    heapFailAfter(1, 1);
    FlushSmoothPrimitives(1);
    heapFailAfter(0);
    std::vector<JournalCall> calls = stopJournal();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "REDIT_LINE");
    EXPECT_EQ(session().vectorRun.outputFailed, 1);
    EXPECT_EQ(convertCallBack(1, line), 0);

    session().vectorRun.outputFailed = 0;
    collectCallBack(1, line);
    collectCallBack(5, p.data());
    startJournal();
    FlushSmoothPrimitives(0);
    EXPECT_TRUE(stopJournal().empty());
}

// ---- the convert driver ----

class ConvertDriver : public VectorOutput {
  protected:
    // The scan of a line, an arc and a circle, placed at (2, 1) unturned.
    void activateShapes() {
        const double origin[2] = {2, 1};
        activate(0, origin, Shapes::ink);
    }
    // A point given in engine pixels, as the user types it in drawing units.
    static std::wstring at(double x, double y) {
        GeoPoint p = {x, y};
        PixelToUcs(&p);
        wchar_t s[80];
        swprintf(s, 80, L"%.9f,%.9f\n", p.x, p.y);
        return s;
    }
    // A window over the whole picture, ended with Enter.
    static std::wstring everything() {
        return at(0.5, 0.5) + at(kOutWidth - 0.5, kOutHeight - 0.5) + L"\n";
    }
    bool says(int prompt) const {
        return transcript().find(narrow(GetPrompt(prompt))) != std::string::npos;
    }
    std::vector<JournalCall> run(int type, const std::wstring& answers, int* result) {
        host->feed(answers);
        startJournal();
        *result = ConvertRaster(session(), *frame().curImage, type,
                                {RasterizeEntitiesOption, EditPenWidthTable, Cmd_GACTIVE});
        return stopJournal();
    }
    static std::string opsOf(const std::vector<JournalCall>& calls) {
        std::string ops;
        for (const JournalCall& c : calls)
            ops += c.op + " ";
        return ops;
    }
};

// The handle of each type as the settings fill it: tolerances, switches, erase, gap and the
// rectify entries (reference lines first, then the type's directions).
TEST_F(ConvertDriver, HandlesFollowTheTypeAndTheSettings) {
    VectorOutputSettings& s = interact().vectorOutput;
    ConvertDriverState& d = bridgeWork().convert;
    const GeoPoint line[2] = {{-1, 0}, {0.5, 3}}, ref[2] = {{10, 20}, {1.0, 4}};
    AppendReferencePairs(&d.referenceLines, line, 2);
    AppendReferencePairs(&d.refDirections, ref, 2);
    s.linear = 1;
    s.gapJump = 18;
    s.arrowheads = 0;
    s.linestyle = 1;
    s.saveRaster = 1;
    s.smoothing = 3;
    struct Case {
        const char* name;
        int type, rectify, referenceLines, linear, contour;
        int32_t op;
        double tolerance;
        int32_t function1, promote, arrows, styles, refSwitch, erase, gap;
        std::vector<GeoPoint> rectifyEntries;
    } cases[] = {
        {"GCONVRT ortho",
         0,
         0,
         0,
         1,
         0,
         REDIT_CONVERT,
         10.0,
         0,
         1,
         0,
         1,
         0,
         0,
         26,
         {{0, 0}, {0, 0}, {0, 0}, {std::numbers::pi / 2, 0}}},
        {"GCONVRT none, no alignments",
         0,
         1,
         0,
         0,
         0,
         REDIT_CONVERT,
         10.0,
         0,
         0,
         0,
         1,
         0,
         0,
         0,
         {}},
        {"GCONVRT ref with reference lines",
         0,
         2,
         1,
         1,
         0,
         REDIT_CONVERT,
         10.0,
         0,
         1,
         0,
         1,
         1,
         0,
         26,
         {line[0], line[1], ref[0], ref[1]}},
        {"GSMOOTH ortho",
         1,
         0,
         0,
         1,
         0,
         REDIT_CONVERT,
         10.0,
         1,
         0,
         1,
         0,
         0,
         1,
         0,
         {{0, 0}, {0, 0}, {0, 0}, {std::numbers::pi / 2, 0}}},
        {"GECONVRT: no directions", 2, 0, 0, 1, 0, REDIT_EDGE, 0.0, 0, 0, 1, 0, 0, 0, 0, {}},
        {"GECONVRT keeps reference lines",
         2,
         2,
         1,
         1,
         0,
         REDIT_EDGE,
         0.0,
         0,
         0,
         1,
         0,
         0,
         0,
         0,
         {line[0], line[1]}},
        {"contour",
         0,
         0,
         0,
         1,
         1,
         REDIT_CONTOUR,
         10.0,
         0,
         1,
         0,
         1,
         0,
         0,
         26,
         {{0, 0}, {0, 0}, {0, 0}, {std::numbers::pi / 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.rectifyMode = c.rectify;
        s.referenceLines = c.referenceLines;
        s.linear = c.linear;
        s.contour = c.contour;
        ConvertHandles h;
        EXPECT_EQ(BuildConvertHandles(*frame().curImage, c.type, &h), c.op);
        const aHandleConvert& k = h.convert;
        EXPECT_EQ(k.orthoTolerance, c.tolerance);
        EXPECT_EQ(k.gridTolerance, c.tolerance);
        EXPECT_EQ(k.orthoUseWidth, 0);
        EXPECT_EQ(k.gridUseWidth, 0);
        EXPECT_EQ(k.composedSegments, 1);
        EXPECT_EQ(k.function, c.function1 ? collectCallBack : convertCallBack);
        EXPECT_EQ(k.promoteAlignments, c.promote);
        EXPECT_EQ(k.recogOption, c.arrows);
        EXPECT_EQ(k.desegOptionB, c.styles);
        EXPECT_EQ(k.desegOptionA, c.refSwitch);
        EXPECT_EQ(k.erase, c.erase);
        EXPECT_EQ(k.promoteValue, c.gap);
        ASSERT_EQ(k.rectifyInfo.vertcnt, (int32_t)c.rectifyEntries.size());
        EXPECT_EQ(k.rectifyInfo.closed, 0);
        for (size_t i = 0; i < c.rectifyEntries.size(); i++) {
            EXPECT_EQ(k.rectifyInfo.vertlst[i].x, c.rectifyEntries[i].x) << i;
            EXPECT_EQ(k.rectifyInfo.vertlst[i].y, c.rectifyEntries[i].y) << i;
        }
        const aHandleContour& t = h.contour;
        EXPECT_EQ(t.lineWidthMax, 0.16);
        EXPECT_EQ(t.smoothing, 3.0);
        EXPECT_EQ(t.erase, c.type == 1 ? 1 : 0);
        EXPECT_EQ(t.target, 'I');
        EXPECT_EQ(t.function, k.function);
        EXPECT_EQ(static_cast<double*>(t.settings)[5], frame().curImage->penTable[5].width);
        if (c.type == 2) {
            EXPECT_EQ(h.edge.mode, c.contour ? 3 : 2);
            EXPECT_EQ(h.edge.convert, c.contour ? (void*)&h.contour : (void*)&h.convert);
        }
    }
}

// The lists take pairs until they hold 20 entries and drop the rest.
TEST_F(ConvertDriver, ReferenceListsStopAtTwentyEntries) {
    ReferenceList list;
    GeoPoint pairs[24];
    for (int i = 0; i < 24; i++)
        pairs[i] = {(double)i, 0};
    AppendReferencePairs(&list, pairs, 6);
    EXPECT_EQ(list.count, 6);
    AppendReferencePairs(&list, pairs + 6, 18);
    EXPECT_EQ(list.count, 20);
    EXPECT_EQ(list.entries[19].x, 19);
    AppendReferencePairs(&list, pairs, 2);
    EXPECT_EQ(list.count, 20);
    EXPECT_EQ(list.entries[19].x, 19);
}

// GCONVRT by script: every question answered (Enter keeps), the engine handle in the journal
// as the answers set it, the meter started with its label and the status bar restored after
// the engine call.
TEST_F(ConvertDriver, GconvrtAsksItsQuestionsAndRunsUnderTheMeter) {
    activateShapes();
    VectorOutputSettings& s = interact().vectorOutput;
    int result = 0;
    // kind, rectify, colour by width, reference lines, arrow heads, line styles,
    // alignments, gap, elevation, keep the raster.
    std::vector<JournalCall> calls =
        run(0, everything() + L"\n\n\n\nYes\n\nY\n\n2.5\nNo\n", &result);
    EXPECT_EQ(result, 1) << transcript();
    EXPECT_EQ(s.contour, 0);
    EXPECT_EQ(s.rectifyMode, 0);
    EXPECT_EQ(s.arrowheads, 1);
    EXPECT_EQ(s.linear, 1);
    EXPECT_EQ(s.gapJump, 18);
    EXPECT_EQ(s.elevation, 2.5);
    EXPECT_EQ(s.saveRaster, 0);
    for (int p : {kPromptKindCad, kPromptRectifyOrtho, kPromptByWidthNone, kPromptRefLinesNo,
                  kPromptArrowheadsNo, kPromptLinestyleNo, kPromptAlignmentsNo})
        EXPECT_TRUE(says(p)) << p;
    EXPECT_NE(transcript().find("Gap jump or [Pick] <18>"), std::string::npos);
    std::vector<JournalCall> converts;
    for (const JournalCall& c : calls)
        if (c.op == "REDIT_CONVERT") converts.push_back(c);
    ASSERT_EQ(converts.size(), 1u) << opsOf(calls);
    const JournalCall& c = converts[0];
    EXPECT_EQ(c.field("REDIT_CONVERT_ORTHO_TOLERANCE"), "10.000000");
    EXPECT_EQ(c.field("REDIT_CONVERT_GRID_TOLERANCE"), "10.000000");
    EXPECT_EQ(c.field("REDIT_CONVERT_PROMOTE_ALIGNMENTS"), "1");
    EXPECT_EQ(c.field("REDIT_CONVERT_ERASE"), "1");
    EXPECT_EQ(c.field("G_PGON_VERTCNT"), "4");
    EXPECT_EQ(c.fields("G_XPOINT"),
              (std::vector<std::string>{"0.000000", "0.000000", "0.000000", "1.570796"}));
    // The meter runs around the engine call, with its label.
    std::vector<std::wstring> ev = host->events();
    auto start = std::find(ev.begin(), ev.end(),
                           std::wstring(L"progress start ") + GetPrompt(kPromptConvertMeter));
    ASSERT_NE(start, ev.end());
    EXPECT_NE(std::find(start, ev.end(), L"progress end"), ev.end());
}

// GSMOOTH and GECONVRT ask only their questions; GECONVRT never the rectify mode.
TEST_F(ConvertDriver, SmoothAndEdgeAskTheirOwnQuestions) {
    activateShapes();
    int result = 0;
    // GECONVRT: kind, elevation, keep the raster (kept); the engine's edge conversion gets
    // mode 2 with the CAD handle.
    std::vector<JournalCall> calls = run(2, everything() + L"\n\nYes\n", &result);
    EXPECT_EQ(result, 1) << transcript();
    EXPECT_FALSE(says(kPromptRectifyOrtho));
    EXPECT_NE(transcript().find("Elevation <0.000000>"), std::string::npos) << transcript();
    EXPECT_TRUE(says(kPromptKeepRasterYes));
    std::string ops = opsOf(calls);
    ASSERT_NE(ops.find("REDIT_EDGE"), std::string::npos) << ops;
    for (const JournalCall& c : calls)
        if (c.op == "REDIT_EDGE") {
            EXPECT_EQ(c.field("REDIT_EDGE_MODE"), "2");
        }
    host->clearTranscript();
    // GSMOOTH: kind, rectify, width (Enter: the current mode again); no elevation.
    calls = run(1, everything() + L"\n\n\n", &result);
    EXPECT_EQ(result, 1) << transcript();
    EXPECT_TRUE(says(kPromptRectifyOrtho));
    EXPECT_FALSE(says(kPromptByWidthNone));
    EXPECT_NE(opsOf(calls).find("REDIT_CONVERT"), std::string::npos);
    EXPECT_EQ(session().vectorRun.smoothMode, 1);
    FlushSmoothPrimitives(0);
    host->clearTranscript();
    // The GSMOOTH run erased the raster and its primitives were discarded: GECONVRT finds
    // nothing in the window and says so before its questions.
    calls = run(2, everything() + L"\n\n\n", &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(says(kPromptConvertNothingSelected)) << transcript();
    EXPECT_EQ(transcript().find("Elevation <"), std::string::npos) << transcript();
    EXPECT_EQ(opsOf(calls).find("REDIT_EDGE"), std::string::npos);
}

// A cancel at any question takes the cancel path: result 0 and no conversion.
TEST_F(ConvertDriver, ACancelAtAnyQuestionConvertsNothing) {
    activateShapes();
    struct Case {
        int type;
        int answered; // questions answered with Enter before the cancel
    } cases[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7},
                 {0, 8}, {0, 9}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " after " + std::to_string(c.answered));
        int result = -1;
        std::wstring answers = everything();
        for (int i = 0; i < c.answered; i++)
            answers += L"\n";
        std::vector<JournalCall> calls = run(c.type, answers + L"^C\n", &result);
        EXPECT_EQ(result, 0);
        std::string ops = opsOf(calls);
        EXPECT_EQ(ops.find("REDIT_CONVERT"), std::string::npos) << ops;
        EXPECT_EQ(ops.find("REDIT_EDGE"), std::string::npos) << ops;
        EXPECT_NE(ops.find("REDIT_CANCEL"), std::string::npos) << ops;
        host->clearTranscript();
    }
}

// Smoothing is shown as 10 - smoothing and takes 1..9 only; contour mode sends the contour
// conversion, whose curves are drawn as the chosen curve kind.
TEST_F(ConvertDriver, SmoothingTakesOneToNineShownReversed) {
    activateShapes();
    VectorOutputSettings& s = interact().vectorOutput;
    s.smoothing = 2;
    int result = -1;
    // kind Contour, colour by width, curve kind Spline, smoothing 0 and 10 asked again,
    // then 3; elevation, keep.
    std::vector<JournalCall> calls =
        run(0, everything() + L"Contour\n\nSpline\n0\n10\n3\n\n\n", &result);
    EXPECT_EQ(s.contour, 1);
    EXPECT_EQ(s.spline, 1);
    EXPECT_EQ(s.smoothing, 7);
    EXPECT_NE(transcript().find("Smoothing (1 to 9) <8>"), std::string::npos) << transcript();
    size_t asked = 0;
    for (size_t at = transcript().find("Smoothing (1 to 9)"); at != std::string::npos;
         at = transcript().find("Smoothing (1 to 9)", at + 1))
        asked++;
    EXPECT_EQ(asked, 3u);
    EXPECT_NE(opsOf(calls).find("REDIT_CONTOUR"), std::string::npos);
    EXPECT_EQ(result, 1) << transcript();
    // the bar comes back as a line, the ring and the half ring as splines (the curve kind)
    int lines = 0, splines = 0;
    for (const std::string& e : readBack()) {
        lines += e.rfind("LINE ", 0) == 0;
        splines += e.rfind("SPLINE ", 0) == 0;
    }
    EXPECT_GE(lines, 1);
    EXPECT_GE(splines, 2);
}

// The smooth-mode width question: a box gives its smaller side, a typed value is a length in
// the drawing's units (millimetres in a millimetre record, as the redraw reads it), the keywords
// choose the mode, Enter keeps a fixed width; the table runs the pen editor, whose cancel cancels.
TEST_F(ConvertDriver, WidthModeByTheAnswer) {
    activateShapes();
    ImageRecord& r = *frame().curImage;
    VectorOutputSettings& s = interact().vectorOutput;
    struct Case {
        const char* name;
        int units;
        int32_t mode;
        std::wstring answers;
        int result;
        double width;
        int32_t modeAfter;
    } cases[] = {
        {"typed inches", 1, 2, L"0.5\n", 1, 0.5, 3},
        {"typed millimetres", 2, 2, L"2.54\n", 1, 2.54, 3},
        {"box: its smaller side", 1, 2, L"Box\n1,1\n1.6,1.2\n", 1, 0.2, 3},
        {"average", 1, 3, L"Average\n", 1, 0.25, 2},
        {"Enter keeps a fixed width", 2, 3, L"\n", 1, 0.25, 3},
        {"Enter in average mode", 1, 2, L"\n", 1, 0.25, 2},
        {"table: the pen editor, its table kept", 1, 2, L"Table\n\n", 1, 0.25, 1},
        {"table: the pen editor cancelled", 1, 2, L"Table\n^C\n", 0, 0.25, 2},
        {"cancel", 1, 2, L"^C\n", 0, 0.25, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.units = c.units;
        r.scale = 2;
        s.widthMode = c.mode;
        double width = 0.25;
        host->feed(c.answers);
        EXPECT_EQ(AskWidthMode(&width, EditPenWidthTable), c.result);
        EXPECT_NEAR(width, c.width, 1e-12);
        EXPECT_EQ(s.widthMode, c.modeAfter);
        host->clearTranscript();
    }
}

// The box request measures the smaller side, absolute; a cancel answers -1; requests that
// are no pick answer 0.
TEST_F(ConvertDriver, BoxRequestMeasuresTheSmallerSide) {
    activateShapes();
    double width = 0;
    host->feed(L"3,4\n1,1.5\n");
    EXPECT_EQ(HandleConvertPick(16, &width), 2);
    EXPECT_DOUBLE_EQ(width, 2.0);
    host->feed(L"^C\n");
    EXPECT_EQ(HandleConvertPick(16, &width), -1);
    EXPECT_EQ(HandleConvertPick(1, &width), 0);
    EXPECT_EQ(HandleConvertPick(0, &width), 0);
}

// Reference lines: typed angles with their distances, the end marked by Enter twice; the
// answer no empties the list.
TEST_F(ConvertDriver, ReferenceLinesAreTypedAndEmptiedByNo) {
    activateShapes();
    VectorOutputSettings& s = interact().vectorOutput;
    double unit = PixelToUcsLength(1.0);
    wchar_t three[40];
    swprintf(three, 40, L"%.12f\n", 3 * unit);
    int result = -1;
    // kind, rectify None, colour, reference lines Yes: 90 degrees at 3 pixels, Enter, Enter;
    // then cancel at arrow heads.
    run(0, everything() + L"\nNone\n\nYes\n90\n" + three + L"\n\n^C\n", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.referenceLines, 1);
    const ReferenceList& lines = bridgeWork().convert.referenceLines;
    ASSERT_EQ(lines.count, 2) << transcript();
    EXPECT_EQ(lines.entries[0].x, -1);
    EXPECT_NEAR(lines.entries[1].x, std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(lines.entries[1].y, 3, 1e-6);
    host->clearTranscript();
    run(0, everything() + L"\n\n\nNo\n^C\n", &result);
    EXPECT_EQ(s.referenceLines, 0);
    EXPECT_EQ(lines.count, 0);
}

// "ref" directions: a line whose distance is 0 is dropped, the others are stored with their
// midpoint in pixels, angle in radians and distance in pixels; the list is kept for the next
// run and sent after the reference lines.
TEST_F(ConvertDriver, RefDirectionsAreStoredWithoutZeroDistances) {
    activateShapes();
    VectorOutputSettings& s = interact().vectorOutput;
    int result = -1;
    double unit = PixelToUcsLength(1.0);
    wchar_t two[40];
    swprintf(two, 40, L"%.12f\n", 2 * unit);
    // Angle and distance: Enter keeps the angle; Enter at the distance leaves 0, dropped.
    std::wstring lines =
        at(10, 10) + at(30, 10) + L"\n\n" + at(10, 10) + at(30, 30) + L"30\n" + two + L"\n";
    run(0, everything() + L"\nRef\n" + lines + L"^C\n", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.rectifyMode, 2);
    const ReferenceList& ref = bridgeWork().convert.refDirections;
    ASSERT_EQ(ref.count, 2) << transcript();
    EXPECT_NEAR(ref.entries[0].x, 20, 1e-6);
    EXPECT_NEAR(ref.entries[0].y, 20, 1e-6);
    EXPECT_NEAR(ref.entries[1].x, std::numbers::pi / 6, 1e-12);
    EXPECT_NEAR(ref.entries[1].y, 2, 1e-6);
}

// With the vectoriser: the line, arc and circle of the scan come back as LINE, ARC and
// CIRCLE within a pixel of the drawn shapes, the meter runs from 0 to 100, and the raster is
// kept as the settings say.
TEST_F(ConvertDriver, ARealConversionGivesTheDrawnShapes) {
    activateShapes();
    int result = 0;
    host->feed(everything() + L"\nNone\n\n\n\n\n\n\n\nYes\n");
    ASSERT_EQ(RunListedBody(ROW_GCONVRT), 1) << transcript();
    const std::vector<int>& positions = host->progressPositions();
    ASSERT_FALSE(positions.empty());
    // The meter starts at 0 when it is shown; the vectoriser moves it up to 100.
    EXPECT_GE(positions.front(), 0);
    EXPECT_EQ(positions.back(), 100);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // Within a pixel; the shapes were drawn on pixel centres at x + 0.5, y + 0.5.
    double px = PixelToUcsLength(1.0) + 1e-9;
    auto ucs = [](double x, double y) {
        GeoPoint p = {x - 0.5, y - 0.5};
        PixelToUcs(&p);
        return p;
    };
    bool line = false, arc = false, circle = false;
    for (const std::string& l : readBack()) {
        EntityLine e(l);
        if (e.type == "LINE" && e.v.size() == 6) {
            // Both ends on the drawn stroke (within a pixel of its centre line and its
            // extent), and most of its length found.
            GeoPoint a = ucs(10, 15), b = ucs(150, 15);
            auto onStroke = [&](double x, double y) {
                return std::fabs(y - a.y) <= px && x >= a.x - px && x <= b.x + px;
            };
            line = line || (onStroke(e.v[0], e.v[1]) && onStroke(e.v[3], e.v[4]) &&
                            std::fabs(e.v[3] - e.v[0]) >= 130 * px);
        } else if (e.type == "CIRCLE" && e.v.size() == 4) {
            GeoPoint c = ucs(40, 70);
            circle = circle || (std::hypot(e.v[0] - c.x, e.v[1] - c.y) <= px &&
                                std::fabs(e.v[3] - 25 * px) <= px);
        } else if (e.type == "ARC" && e.v.size() == 6) {
            GeoPoint c = ucs(115, 85);
            arc = arc || (std::hypot(e.v[0] - c.x, e.v[1] - c.y) <= px &&
                          std::fabs(e.v[3] - 25 * px) <= px);
        }
    }
    EXPECT_TRUE(line);
    EXPECT_TRUE(arc);
    EXPECT_TRUE(circle);
    (void)result;
}

// A window wholly off the image, or over white paper only, is answered at once: no settings
// question, no conversion, and the user is told why.
TEST_F(ConvertDriver, AWindowWithoutRasterIsRefusedBeforeTheSettings) {
    activateShapes();
    const std::wstring windows[] = {
        at(-400, -300) + at(-200, -100) + L"\n",                 // off the image
        at(kOutWidth + 50, 10) + at(kOutWidth + 90, 60) + L"\n", // beyond the last column
        at(60, 20) + at(100, 40) + L"\n",                        // on the image, no ink there
    };
    for (const std::wstring& window : windows) {
        SCOPED_TRACE(narrow(window));
        host->clearTranscript();
        int result = -1;
        std::vector<JournalCall> calls = run(0, window, &result);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(says(kPromptConvertNothingSelected)) << transcript();
        EXPECT_FALSE(says(kPromptKindCad)) << transcript();
        EXPECT_EQ(opsOf(calls).find("REDIT_CONVERT"), std::string::npos) << opsOf(calls);
    }
    // A window over ink still reaches the questions.
    host->clearTranscript();
    int result = -1;
    run(0, everything() + L"^C\n", &result);
    EXPECT_FALSE(says(kPromptConvertNothingSelected));
    EXPECT_TRUE(says(kPromptKindCad)) << transcript();
}

// Inked pixels of the engine's picture.
long engineInk() {
    long ink = 0;
    for (int y = 0; y < kOutHeight; y++) {
        std::vector<uint32_t> words((kOutWidth + 31) / 32 + 1, 0);
        aHandleRowBits read = {y, words.data()};
        if (reditCall<REDIT_READ_ROW_BITS>(read) != 0) return -1;
        auto* bytes = reinterpret_cast<uint8_t*>(words.data());
        for (int x = 0; x < kOutWidth; x++)
            ink += (bytes[x / 8] >> (7 - x % 8)) & 1;
    }
    return ink;
}

// The raster is kept or erased as the last question says.
TEST_F(ConvertDriver, TheRasterIsKeptOrErasedAsAsked) {
    activateShapes();
    long before = engineInk();
    ASSERT_GT(before, 0);
    host->feed(everything() + L"\nNone\n\n\n\n\n\n\n\nYes\n");
    ASSERT_EQ(RunListedBody(ROW_GCONVRT), 1) << transcript();
    EXPECT_EQ(engineInk(), before);
    host->feed(everything() + L"\n\n\n\n\n\n\n\n\nNo\n");
    ASSERT_EQ(RunListedBody(ROW_GCONVRT), 1) << transcript();
    EXPECT_LT(engineInk(), before / 10);
}

// GSMOOTH end to end: the conversion collects, then the primitives are drawn back (no
// entities are written) and the edit is applied.
TEST_F(ConvertDriver, GsmoothDrawsTheVectorsBackAndApplies) {
    activateShapes();
    host->feed(everything() + L"\n\n\n");
    startJournal();
    ASSERT_EQ(RunListedBody(ROW_GSMOOTH), 1) << transcript();
    std::string ops = opsOf(stopJournal());
    size_t convert = ops.find("REDIT_CONVERT"), line = ops.find("REDIT_LINE"),
           circle = ops.find("REDIT_CIRCLE"), apply = ops.find("REDIT_APPLY");
    ASSERT_NE(convert, std::string::npos) << ops;
    EXPECT_LT(convert, line) << ops;
    EXPECT_LT(line, circle) << ops;
    EXPECT_NE(apply, std::string::npos) << ops;
    EXPECT_LT(circle, apply) << ops;
    EXPECT_TRUE(readBack().empty());
    EXPECT_GT(engineInk(), 0);
}

// The fixed-settings driver: the axes as rectify entries, alignments promoted, the
// converted raster erased, then colours by width switched on and every entity of the
// drawing made the pick-first selection when the host's switch is on.
TEST_F(ConvertDriver, ConvertAndSelectAllSelectsWhatItWrote) {
    activateShapes();
    ASSERT_TRUE(host->setSysvar(L"PICKFIRST", L"1"));
    interact().vectorOutput.byWidth = 0;
    host->feed(everything());
    startJournal();
    ASSERT_EQ(
        ConvertAndSelectAll(session(), *frame().curImage, RasterizeEntitiesOption, Cmd_GACTIVE), 1)
        << transcript();
    std::vector<JournalCall> calls = stopJournal();
    std::string ops = opsOf(calls);
    EXPECT_NE(ops.find("REDIT_CONVERT REDIT_CLEAR"), std::string::npos) << ops;
    for (const JournalCall& c : calls)
        if (c.op == "REDIT_CONVERT") {
            EXPECT_EQ(c.field("REDIT_CONVERT_PROMOTE_ALIGNMENTS"), "1");
            EXPECT_EQ(c.field("REDIT_CONVERT_ERASE"), "1");
            EXPECT_EQ(c.field("G_PGON_VERTCNT"), "4");
        }
    EXPECT_EQ(interact().vectorOutput.byWidth, 1);
    resbuf* grip = nullptr;
    resbuf* pick = nullptr;
    ASSERT_EQ(zcedSSGetFirst(&grip, &pick), RTNORM);
    ASSERT_NE(pick, nullptr);
    zds_name set = {pick->resval.rlname[0], pick->resval.rlname[1]};
    int32_t length = 0;
    zcedSSLength(set, &length);
    EXPECT_GE(length, 4); // the line, the arc, the circle and the image itself
    zcedSSFree(set);
    zcutRelRb(grip);
    zcutRelRb(pick);
}

// Dialog mode, by script: GCONVRT's dialog answered OK converts with the edited settings; its
// gap button is served at the command line and the dialog reopens with the edits kept; Cancel
// converts nothing.
TEST_F(ConvertDriver, DialogModeConvertsWithTheDialogsSettings) {
    support.copySupport("kova.dcl");
    int dcl = 0;
    ASSERT_EQ(zds_load_dialog(L"kova.dcl", &dcl), RTNORM);
    SetDclFileId(dcl);
    activateShapes();
    frame().hostMajorVersion = 12;
    ASSERT_TRUE(host->setSysvar(GetDlgPrompt(kDlgPromptDialogSwitchVar), L"1"));
    const VectorOutputSettings before = interact().vectorOutput;
    int result = -1;
    host->feed(everything() + L"dialog rasterconvert press arrowheads press cancel\n");
    startJournal();
    result = RunListedBody(ROW_GCONVRT);
    std::string ops = opsOf(stopJournal());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ops.find("REDIT_CONVERT"), std::string::npos) << ops;
    EXPECT_EQ(std::memcmp(&before, &interact().vectorOutput, sizeof before), 0);

    host->feed(everything() +
               L"dialog rasterconvert press arrowheads press linear press none press gappick\n"
               L"5\n"
               L"dialog rasterconvert press accept\n");
    startJournal();
    result = RunListedBody(ROW_GCONVRT);
    std::vector<JournalCall> calls = stopJournal();
    EXPECT_EQ(result, 1) << transcript();
    const ZwDclDialogRecord& reopened = zwDclDialogRecords().back();
    EXPECT_EQ(reopened.values.at(L"arrowheads"), L"1");
    EXPECT_EQ(reopened.values.at(L"none"), L"1");
    const int32_t gap = (int32_t)UcsToPixelLength(5);
    EXPECT_EQ(interact().vectorOutput.gapJump, gap);
    std::vector<JournalCall> converts;
    for (const JournalCall& c : calls)
        if (c.op == "REDIT_CONVERT") converts.push_back(c);
    ASSERT_EQ(converts.size(), 1u) << opsOf(calls);
    EXPECT_EQ(converts[0].field("REDIT_CONVERT_PROMOTE_ALIGNMENTS"), "1");
    EXPECT_EQ(interact().vectorOutput.arrowheads, 1);
    EXPECT_EQ(interact().vectorOutput.rectifyMode, 1);
    EXPECT_EQ(converts[0].field("G_PGON_VERTCNT"), "0"); // no rectification
}

} // namespace
