// The vector output and the convert driver against the stand-in host with the plug-in
// attached and the real engine: synthetic primitives written as entities that an
// independent reader (ezdxf) finds on the right layers at the converted coordinates; the pen
// choice by a table of widths; the smooth-mode store replayed into the engine's drawing
// commands (read back from the engine's trace journal) with its polyline pieces and its
// failure latch; the driver by script for every type, its handles and its questions; and a
// real conversion of a drawn scan.
#include "bridge/activation.h"
#include "bridge/bridgestate.h"
#include "bridge/convertdriver.h"
#include "bridge/convertprompts.h"
#include "bridge/drawback.h"
#include "bridge/imageattach.h"
#include "bridge/pickimage.h"
#include "bridge/pixelconv.h"
#include "bridge/vectorout.h"
#include "frame/commands.h"
#include "frame/config.h"
#include "frame/prompts.h"
#include "frametest.h"
#include "heap/privheap.h"
#include "interact/vectoroutput.h"
#include "reditstate.h"
#include "shippedprompts.h"

#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

#define CONVERT_PROMPT_ROW(constant, number, use) {#constant, number, use},
const NamedPrompt kConvertPrompts[] = {CONVERT_MAIN_PROMPTS(CONVERT_PROMPT_ROW)};
#undef CONVERT_PROMPT_ROW

TEST(ShippedPrompts, EveryPromptOfTheConvertDriverIsThereForItsUse) {
    ExpectNamedPromptsShipped("kova", kConvertPrompts, std::size(kConvertPrompts));
}

std::string readFile(const std::string& path) {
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
            size_t start = l.find_first_not_of(' ');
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

constexpr int kWidth = 160, kHeight = 120;

// A scan at 200 dpi drawn by the predicate.
void writeScan(const std::string& path, const std::function<bool(int, int)>& ink) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
    std::vector<uint8_t> row((kWidth + 7) / 8);
    for (int y = 0; y < kHeight; y++) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < kWidth; x++)
            if (ink(x, y)) row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        TIFFWriteScanline(tif, row.data(), (uint32_t)y, 0);
    }
    TIFFClose(tif);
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
        support.copySupport("kova.pmt");
        support.copySupport("kovadlg.pmt");
        support.copySupport("zelrast.cfg");
        std::string error;
        ASSERT_TRUE(host->attachPlugin(zcrxEntryPoint, zcrxGetApiVersion(), &error)) << error;
        ASSERT_TRUE(host->newDrawing());
        g_curImage->activateOnAttach = 0;
        g_curImage->layerName[0] = 0;
        g_hostMajorVersion = 11; // questions on the command line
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
        std::vector<JournalCall> calls = journalCalls(readFile(journal));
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
    ImageRecord& r = *g_curImage;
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
    ImageRecord& r = *g_curImage;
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
        g_vectorOutputSettings.widthMode = c.mode;
        EXPECT_EQ(PrimitivePixelWidth(c.w), c.expected);
    }
}

TEST_F(VectorOutput, LayerByTheWholeCode) {
    g_outputLayer = nullptr;
    EXPECT_EQ(OutputLayerName(1), nullptr);
    EXPECT_EQ(OutputLayerName(16), nullptr);
    EXPECT_STREQ(OutputLayerName(17), L"ZelLinestyles");
    EXPECT_STREQ(OutputLayerName(19), L"ZelLinestyles");
    EXPECT_STREQ(OutputLayerName(256), L"ZelLinestyles");
    EXPECT_STREQ(OutputLayerName(257), L"ZelHatches");
    EXPECT_STREQ(OutputLayerName(273), L"ZelHatches");
    g_outputLayer = L"Text";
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
    activate(kPi / 6, origin);
    ImageRecord& r = *g_curImage;
    for (int i = 0; i < 16; i++) {
        r.penTable[i].pen = 20 + i;
        r.penTable[i].width = 0.005 * (i + 1); // pen i is (i + 1) pixels at 200 dpi, scale 1
    }
    r.dpi = 200;
    r.scale = 1;
    r.units = 1;
    g_smoothMode = 0;
    g_outputFailed = 0;
    g_outputLayer = nullptr;
    VectorOutputSettings& s = g_vectorOutputSettings;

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
    GeoArc ga = {50, 50, 10, 0, kPi / 2}; // start (60, 50) east; end (50, 40) north, y down
    PixelToUcsArc(&ga);
    EXPECT_NEAR(a.v[0], ga.xcenter, 1e-9);
    EXPECT_NEAR(a.v[1], ga.ycenter, 1e-9);
    EXPECT_NEAR(a.v[3], ga.radius, 1e-9);
    EXPECT_NEAR(a.v[4], ga.stangle * 180 / kPi, 1e-7);
    EXPECT_NEAR(a.v[5], ga.endangle * 180 / kPi, 1e-7);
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
    g_smoothMode = 1;
    g_outputFailed = 0;
    g_vectorOutputSettings.widthMode = 2;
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
    startJournal();
    EXPECT_EQ(FlushSmoothPrimitives(1), 1);
    std::vector<JournalCall> calls = stopJournal();
    std::vector<std::string> ops;
    for (const JournalCall& c : calls)
        ops.push_back(c.op);
    EXPECT_EQ(
        ops, (std::vector<std::string>{"REDIT_LINE", "REDIT_LINE", "REDIT_ARC", "REDIT_CIRCLE",
                                       "REDIT_POLYGON", "REDIT_PLINE", "REDIT_PLINE", "REDIT_PLINE",
                                       "REDIT_PLINE", "REDIT_PLINE", "REDIT_PLINE"}));
    ASSERT_EQ(calls.size(), 11u);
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
    ImageRecord& r = *g_curImage;
    r.dpi = 200;
    r.scale = 1;
    r.units = 1;
    r.rubWidth = 0.035; // 7 pixels
    for (int i = 0; i < 16; i++)
        r.penTable[i].width = 0.005 * (i + 1);
    g_smoothMode = 1;
    g_outputFailed = 0;
    int32_t line[5] = {1024, 2048, 30720, 2048, 3 * 1024};
    for (int32_t mode : {1, 3}) {
        g_vectorOutputSettings.widthMode = mode;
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
    g_smoothMode = 1;
    g_outputFailed = 0;
    g_vectorOutputSettings.widthMode = 2;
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
    EXPECT_EQ(g_outputFailed, 1);
    EXPECT_EQ(convertCallBack(1, line), 0);

    g_outputFailed = 0;
    collectCallBack(1, line);
    collectCallBack(5, p.data());
    startJournal();
    FlushSmoothPrimitives(0);
    EXPECT_TRUE(stopJournal().empty());
}

} // namespace
