/*
 * shxdraw_test.cpp - the shape interpreter against the engine calls it causes: one tiny
 * compiled shape per command, subshapes in their three forms, the stack, vertical-only
 * commands, the stroke batch, failures of the engine, and the malformed shapes.
 *
 * The picture is placed so that drawing units are pixels (identity placement, no half-pixel
 * shift) and the engine is replaced by a recorder of the handles it is given.
 */
#include "shxinternal.h"
#include "shxtest.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "rasterize/rasterstate.h"
#include "rasterize/shxdraw.h"
#include "frame/framestate.h"

#include <cmath>

namespace {

struct Call {
    int code;
    std::vector<double> v; // line: x1 y1 x2 y2; arc: cx cy r start end; circle: cx cy r
    int width;
};

std::vector<Call> g_calls;
int32_t g_engineAnswer = 0;

reditResult recordEngine(const reditRequest& request) {
    const int32_t code = request.code();
    Call c{code, {}, 0};
    if (code == REDIT_LINE) {
        const aHandleLine* h = request.record<REDIT_LINE>();
        c.v = {h->source.x1, h->source.y1, h->source.x2, h->source.y2};
        c.width = h->width;
    } else if (code == REDIT_ARC) {
        const aHandleArc* h = request.record<REDIT_ARC>();
        c.v = {h->source.xcenter, h->source.ycenter, h->source.radius, h->source.stangle,
               h->source.endangle};
        c.width = h->width;
    } else if (code == REDIT_CIRCLE) {
        const aHandleCircle* h = request.record<REDIT_CIRCLE>();
        c.v = {h->source.xcenter, h->source.ycenter, h->source.radius};
        c.width = h->width;
    } else if (code == REDIT_FONT) {
        const aHandlePolygon* h = request.record<REDIT_FONT>();
        for (int32_t i = 0; i < h->poly.vertcnt; ++i) {
            c.v.push_back(h->poly.vertlst[i].x);
            c.v.push_back(h->poly.vertlst[i].y);
        }
    }
    g_calls.push_back(c);
    return static_cast<reditResult>(g_engineAnswer);
}

constexpr double kOriginX = 100, kOriginY = 200;
constexpr double kPi = 3.14159265358979323846;

// Expected calls, in shape space (the origin is added here).
Call line(double x1, double y1, double x2, double y2) {
    return {REDIT_LINE, {x1 + kOriginX, y1 + kOriginY, x2 + kOriginX, y2 + kOriginY}, 1};
}
Call arc(double cx, double cy, double r, double startDegrees, double endDegrees) {
    auto normal = [](double d) { return std::fmod(std::fmod(d, 360) + 360, 360) * kPi / 180; };
    return {
        REDIT_ARC, {cx + kOriginX, cy + kOriginY, r, normal(startDegrees), normal(endDegrees)}, 1};
}
Call circle(double cx, double cy, double r) {
    return {REDIT_CIRCLE, {cx + kOriginX, cy + kOriginY, r}, 1};
}

std::string show(const std::vector<Call>& calls) {
    std::string out;
    char text[64];
    for (const Call& c : calls) {
        out += std::to_string(c.code) + ":";
        for (double v : c.v) {
            snprintf(text, sizeof text, " %.4f", v);
            out += text;
        }
        out += "\n";
    }
    return out;
}

void expectCalls(const std::vector<Call>& expected) {
    bool same = expected.size() == g_calls.size();
    for (size_t i = 0; same && i < expected.size(); ++i) {
        same = expected[i].code == g_calls[i].code && expected[i].v.size() == g_calls[i].v.size();
        for (size_t k = 0; same && k < expected[i].v.size(); ++k)
            same = std::fabs(expected[i].v[k] - g_calls[i].v[k]) < 1e-9;
    }
    EXPECT_TRUE(same) << "expected\n" << show(expected) << "recorded\n" << show(g_calls);
}

class ShxDraw : public ShxTest {
  protected:
    void SetUp() override {
        ShxTest::SetUp();
        placePicture();
    }
    void TearDown() override {
        RasterizeResetState();
        BridgeResetState();
        ShxTest::TearDown();
    }
    // Drawing units are pixels; the picture is large enough for every test shape.
    void placePicture() {
        RasterizeResetState();
        BridgeResetState();
        session().halfPixel = 0;
        ImageRecord& r = *frame().curImage;
        r.pixelWidth = r.pixelHeight = 10000;
        rasterize().engine = recordEngine;
        g_calls.clear();
        g_engineAnswer = 0;
    }
    // Draws shape `number` of the font from (0, 0) at the origin with the identity matrix.
    int draw(const char* fontName, int32_t number, int vertical = 0, double rotation = 0,
             int drawFlag = 1) {
        ShxFont* font = open(fontName);
        EXPECT_NE(font, nullptr);
        if (!font) return -1;
        const uint8_t* commands = ShxFindShape(font, number, nullptr);
        EXPECT_NE(commands, nullptr);
        if (!commands) return -1;
        const GeoPoint origin{kOriginX, kOriginY};
        const CharMatrix identity{1, 0, 0, 1};
        pen = ShxPenState{0, 0, 0, 0};
        return ShxDrawShape(font, commands, &origin, &identity, &pen, &scale, rotation, vertical,
                            nullptr, 1.0, drawFlag);
    }
    ShxPenState pen{};
    double scale = 1;
};

double s2() {
    return std::sqrt(2.0);
}

// One shape per command: the calls, the pen's end point, the scale it leaves.
TEST_F(ShxDraw, EachCommandDrawsWhatItSays) {
    struct Case {
        const char* name;
        int32_t shape;
        std::vector<Call> calls;
        double penX, penY;
        double scaleAfter;
    };
    // The 16 directions, spelled out independently of the interpreter's table.
    const double dirs[16][2] = {{1, 0},  {1, .5},  {1, 1},  {.5, 1},   {0, 1},   {-.5, 1},
                                {-1, 1}, {-1, .5}, {-1, 0}, {-1, -.5}, {-1, -1}, {-.5, -1},
                                {0, -1}, {.5, -1}, {1, -1}, {1, -.5}};
    std::vector<Call> vectors;
    double x = 0, y = 0;
    for (const auto& d : dirs) {
        vectors.push_back(line(x, y, x + d[0], y + d[1]));
        x += d[0], y += d[1];
    }
    const double fa = 22.5, fe = 101.25; // fractional arc: 128/256 and 64/256 of an octant
    const double fcx = -3 * std::cos(fa * kPi / 180), fcy = -3 * std::sin(fa * kPi / 180);
    const double gcx = -3 * std::cos(-fa * kPi / 180), gcy = -3 * std::sin(-fa * kPi / 180);
    const Case cases[] = {
        {"vectors in all 16 directions", 10, vectors, x, y, 1},
        {"displacement, then a move with the pen up", 11, {line(0, 0, 3, -4)}, 4, -3, 1},
        {"displacements to (0, 0)",
         12,
         {line(0, 0, 1, 0), line(1, 0, 1, 2), line(1, 2, 0, 2)},
         0,
         2,
         1},
        {"octant arc from octant 1 over 3",
         13,
         {arc(-s2(), -s2(), 2, 45, 180)},
         -2 - s2(),
         -s2(),
         1},
        {"clockwise octant arc", 14, {arc(-s2(), -s2(), 2, -90, 45)}, -s2(), -2 - s2(), 1},
        {"octant arc of span 0: a full circle", 15, {circle(-2, 0, 2)}, 0, 0, 1},
        {"fractional arc",
         16,
         {arc(fcx, fcy, 3, fa, fe)},
         fcx + 3 * std::cos(fe * kPi / 180),
         fcy + 3 * std::sin(fe * kPi / 180),
         1},
        {"clockwise fractional arc",
         17,
         {arc(gcx, gcy, 3, -fe, -fa)},
         gcx + 3 * std::cos(-fe * kPi / 180),
         gcy + 3 * std::sin(-fe * kPi / 180),
         1},
        {"bulge 127: a half circle below the chord", 18, {arc(2, 0, 2, 180, 0)}, 4, 0, 1},
        {"bulge -127: a half circle above the chord", 19, {arc(2, 0, 2, 0, 180)}, 4, 0, 1},
        {"bulge 0: the straight segment", 20, {line(0, 0, 4, 0)}, 4, 0, 1},
        {"bulge arc with the pen up only moves", 21, {}, 4, 0, 1},
        {"scale divided by 2, then multiplied by 4",
         23,
         {line(0, 0, 2, 0), line(2, 0, 2, 2)},
         2,
         2,
         2},
        {"scale factors of 0 are ignored", 24, {line(0, 0, 1, 0), line(1, 0, 1, 1)}, 1, 1, 1},
        {"five pushes and pops", 25, {line(0, 0, 1, 0), line(0, 0, 0, 1)}, 0, 1, 1},
        {"pen up moves without drawing", 31, {line(2, 0, 2, 1)}, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        scale = 1;
        EXPECT_EQ(draw("shxshapes.shx", c.shape), 0);
        expectCalls(c.calls);
        EXPECT_NEAR(pen.x, c.penX, 1e-9);
        EXPECT_NEAR(pen.y, c.penY, 1e-9);
        EXPECT_EQ(scale, c.scaleAfter);
    }
    EXPECT_EQ(transcript(), "");
}

// Two bulge arcs of 64/127: radius and angles from the chord through the formulas.
TEST_F(ShxDraw, BulgeArcsFollowTheirChords) {
    ASSERT_EQ(draw("shxshapes.shx", 22), 0);
    const double b = 64.0 / 127, d = 2, r = d / (4 * b) + b * d / 4;
    const double h = 2 * std::atan(b) * 180 / kPi;
    // First chord (0,0)-(2,0), bulge +: start = 0 - 90 - h; second (2,0)-(2,2), bulge -:
    // start = 90 + 90 - h, centre from the chord's end.
    const double a1 = -90 - h, a2 = 180 - h;
    expectCalls(
        {arc(-r * std::cos(a1 * kPi / 180), -r * std::sin(a1 * kPi / 180), r, a1, a1 + 2 * h),
         arc(2 - r * std::cos(a2 * kPi / 180), 2 - r * std::sin(a2 * kPi / 180), r, a2,
             a2 + 2 * h)});
}

// Bulge arcs go through the placement chain as dashed arcs without a pattern: a chain that
// keeps circles round maps the arc; one that stretches it has the arc faceted into chords.
TEST_F(ShxDraw, BulgeArcsFollowThePlacementChain) {
    ShxFont* font = open("shxshapes.shx");
    ASSERT_NE(font, nullptr);
    const GeoPoint origin{kOriginX, kOriginY};
    const CharMatrix identity{1, 0, 0, 1};
    const XformChain round{2, 2, 0, 0, 0, 0, 0, nullptr}, stretched{3, 1, 0, 0, 0, 0, 0, nullptr};
    ShxPenState at{0, 0, 0, 0};
    ASSERT_EQ(ShxDrawShape(font, ShxFindShape(font, 18, nullptr), &origin, &identity, &at, &scale,
                           0, 0, &round, 1.0, 1),
              0);
    expectCalls({{REDIT_ARC, {2 * (2 + kOriginX), 2 * kOriginY, 4, kPi, 0}, 1}});
    g_calls.clear();
    at = ShxPenState{0, 0, 0, 0};
    scale = 10; // a half circle of radius 20 around (20, 0)
    ASSERT_EQ(ShxDrawShape(font, ShxFindShape(font, 18, nullptr), &origin, &identity, &at, &scale,
                           0, 0, &stretched, 1.0, 1),
              0);
    ASSERT_GE(g_calls.size(), 2u) << show(g_calls);
    for (const Call& c : g_calls) {
        ASSERT_EQ(c.code, REDIT_LINE);
        // Every chord end lies on the stretched half circle below the chord.
        for (int k = 0; k < 4; k += 2) {
            const double x = (c.v[k] / 3 - kOriginX - 20) / 20, y = (c.v[k + 1] - kOriginY) / 20;
            EXPECT_NEAR(x * x + y * y, 1, 1e-6);
            EXPECT_LE(y, 1e-9);
        }
    }
}

TEST_F(ShxDraw, StackFaultsEndTheShapeWithAMessage) {
    EXPECT_EQ(draw("shxshapes.shx", 26), 2); // six pushes
    expectCalls({});
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptShxStackFull))), std::string::npos);
    host->clearTranscript();
    g_calls.clear();
    EXPECT_EQ(draw("shxshapes.shx", 27), 2); // a pop with nothing held
    expectCalls({line(0, 0, 1, 0)});
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptShxStackEmpty))), std::string::npos);
}

// Subshapes: the short form continues the pen; the extended form draws at its own origin and
// size and, numbered from 256, leaves the pen where it was; a unifont names them in two bytes.
TEST_F(ShxDraw, SubshapesInTheirThreeForms) {
    ASSERT_EQ(draw("shxshapes.shx", 28), 0);
    expectCalls({line(0, 0, 1, 0), line(1, 0, 3, 0), line(3, 0, 3, 2), line(3, 2, 1, 2),
                 line(1, 2, 1, 0), line(1, 0, 1, 1)});
    g_calls.clear();
    // subx 300 at offset (1, 2) from the pen (1, 0), width 8 over below 4, height 8 over above 8.
    ASSERT_EQ(draw("shxshapes.shx", 29), 0);
    expectCalls({line(0, 0, 1, 0), line(2, 2, 6, 2), line(1, 0, 1, 1)});
    g_calls.clear();
    ASSERT_EQ(draw("shxuni.shx", 0x100), 0); // the diameter sign (8709), then a stroke
    expectCalls({circle(3, 4, 3), line(0, 0, 6, 8), line(0, 0, 1, 0)});
    g_calls.clear();
    ASSERT_EQ(draw("shxuni.shx", 0xC4), 0); // 'A' as subshape 0x41, then the dots
    const size_t n = g_calls.size();
    ASSERT_GE(n, 2u);
    const std::vector<Call> dots(g_calls.end() - 2, g_calls.end());
    g_calls = dots;
    expectCalls({line(2, 9, 2, 10), line(5, 9, 5, 10)});
    EXPECT_EQ(pen.x, 7);
    EXPECT_EQ(pen.y, 0);
    g_calls.clear();
    host->clearTranscript();
    EXPECT_EQ(draw("shxshapes.shx", 32), 2); // subshape 99 and '?' both missing
    expectCalls({line(0, 0, 1, 0)});
    EXPECT_EQ(transcript(),
              "\n" + shxExpectedMessage(kPromptShxShapeMissing, "shxshapes.shx", "63"));
}

// After command 14 the next command runs in vertical text only; its operands are consumed
// either way.
TEST_F(ShxDraw, VerticalOnlyCommands) {
    ASSERT_EQ(draw("shxshapes.shx", 30, 0), 0);
    expectCalls({line(0, 0, 1, 0)});
    g_calls.clear();
    ASSERT_EQ(draw("shxshapes.shx", 30, 1), 0);
    expectCalls({line(0, 0, 5, 5), line(5, 5, 6, 5), line(6, 5, 6, 6)});
}

TEST_F(ShxDraw, MatrixOriginAndRotation) {
    ShxFont* font = open("shxshapes.shx");
    ASSERT_NE(font, nullptr);
    const GeoPoint origin{kOriginX, kOriginY};
    const CharMatrix tall{2, 0, 0.5, 3}; // wider, taller and slanted
    ShxPenState start{1, 1, 0, 0};
    ASSERT_EQ(ShxDrawShape(font, ShxFindShape(font, 11, nullptr), &origin, &tall, &start, &scale, 0,
                           0, nullptr, 1.0, 1),
              0);
    // (1,1) -> (4,-3) through the matrix: (2.5, 3) -> (6.5, -9).
    expectCalls({line(2.5, 3, 6.5, -9)});
    g_calls.clear();
    // The rotation turns an arc's angles; its centre goes through the matrix.
    const double turn = kPi / 6;
    ShxPenState at{0, 0, 0, 0};
    ASSERT_EQ(ShxDrawShape(font, ShxFindShape(font, 13, nullptr), &origin, &tall, &at, &scale, turn,
                           0, nullptr, 1.0, 1),
              0);
    const double cx = -s2(), cy = -s2();
    expectCalls({arc(cx * 2 + cy * 0.5, cy * 3, 2, 45 + 30, 180 + 30)});
}

TEST_F(ShxDraw, CharMatrixMultiplyMayWriteIntoEitherOperand) {
    const CharMatrix m{1, 2, 3, 4}, o{5, 6, 7, 8};
    const CharMatrix product{1 * 5 + 2 * 7, 1 * 6 + 2 * 8, 3 * 5 + 4 * 7, 3 * 6 + 4 * 8};
    CharMatrix a = m, b = o, out{};
    CharMatrixMultiply(&m, &o, &out);
    CharMatrixMultiply(&a, &o, &a);
    CharMatrixMultiply(&m, &b, &b);
    for (const CharMatrix& r : {out, a, b}) {
        EXPECT_EQ(r.a, product.a);
        EXPECT_EQ(r.b, product.b);
        EXPECT_EQ(r.c, product.c);
        EXPECT_EQ(r.d, product.d);
    }
    // A segment {x1, y1, x2, y2}: both points mapped as row vectors.
    const CharMatrix segment{1, 0, 0, 1}, rotate{0, 1, -1, 0};
    CharMatrixMultiply(&segment, &rotate, &out);
    EXPECT_EQ(out.a, 0);
    EXPECT_EQ(out.b, 1);
    EXPECT_EQ(out.c, -1);
    EXPECT_EQ(out.d, 0);
}

// In batch mode the strokes wait for the end of the shape and go in one operation; the batch
// is left empty and off.
TEST_F(ShxDraw, TheStrokeBatchIsFlushedAtTheEnd) {
    rasterize().strokeBatch.mode = 1;
    ASSERT_EQ(draw("shxshapes.shx", 12), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].code, REDIT_FONT);
    EXPECT_EQ(g_calls[0].v,
              (std::vector<double>{100, 200, 101, 200, 101, 200, 101, 202, 101, 202, 100, 202}));
    EXPECT_EQ(rasterize().strokeBatch.mode, 0);
    EXPECT_EQ(rasterize().strokeBatch.count, 0);
}

// A refusal of the engine ends the shape with 2 after its message; the bigfont's buffers go
// back to the free list; with the draw flag clear only the pen moves.
TEST_F(ShxDraw, EngineRefusalsAndTheDrawFlag) {
    g_engineAnswer = 20;
    EXPECT_EQ(draw("shxshapes.shx", 12), 2);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_NE(transcript().find(narrow(GetPrompt(20))), std::string::npos);
    g_calls.clear();
    ShxFont* big = open("shxbig.shx");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(draw("shxbig.shx", 0x8141), 2);
    EXPECT_EQ(big->inUse, nullptr);
    g_engineAnswer = 0;
    g_calls.clear();
    EXPECT_EQ(draw("shxbig.shx", 0x8141), 0); // a cross, then the box as extended subshape
    EXPECT_EQ(g_calls.size(), 6u);
    EXPECT_EQ(big->inUse, nullptr);
    g_calls.clear();
    EXPECT_EQ(draw("shxshapes.shx", 11, 0, 0, 0), 0);
    expectCalls({});
    EXPECT_EQ(pen.x, 4);
    EXPECT_EQ(pen.y, -3);
}

TEST_F(ShxDraw, MalformedShapesEndCleanly) {
    struct Case {
        const char* font;
        int result;
        size_t calls;
    };
    const Case cases[] = {
        {"no_terminator.shx", 0, 1},  // ends where its bytes end, inside command 8
        {"self_subshape.shx", 2, 17}, // one stroke per level until 16 levels deep
        {"subshape_cycle.shx", 2, 17}, {"scale_zero.shx", 0, 2},           {"above_zero.shx", 0, 1},
        {"stack_overflow.shx", 2, 0},  {"unnamed_unterminated.shx", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        g_calls.clear();
        scale = 1;
        EXPECT_EQ(draw(c.font, 'A'), c.result);
        EXPECT_EQ(g_calls.size(), c.calls);
        EXPECT_EQ(scale, 1);
    }
    // Work that grows level by level stops at the command budget; a factor that would take
    // the scale past its limit fails the shape and leaves the scale as it was (255^4).
    g_calls.clear();
    EXPECT_EQ(draw("exponential_subshapes.shx", 'A', 0, 0, 0), 2);
    scale = 1;
    EXPECT_EQ(draw("scale_overflow.shx", 'A'), 2);
    EXPECT_EQ(scale, 255.0 * 255 * 255 * 255);
    expectCalls({});
    // A pointer that is no shape of the font is refused, not read.
    ShxFont* font = open("shxshapes.shx");
    const uint8_t stray[] = {0x14, 0};
    const GeoPoint origin{0, 0};
    const CharMatrix identity{1, 0, 0, 1};
    EXPECT_EQ(ShxDrawShape(font, stray, &origin, &identity, &pen, &scale, 0, 0, nullptr, 1, 1), 2);
}

} // namespace
