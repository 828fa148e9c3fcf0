// The raster snaps against the real engine on a generated scan: a snapped point typed into
// the host's LINE command ends up in the saved drawing (read back with ezdxf), and the
// constructed points land on the drawn geometry.
#include "attachfixture.h"
#include "bridge/promptids.h"
#include "rastersnap.h"
#include "commands/attachcommands.h"
#include "frame/config.h"
#include "frame/framestate.h"
#include "frame/imagerecord.h"
#include "geom.h"
#include "redit.h"
#include "reditclient.h"

#include <cmath>
#include <cwchar>

namespace {

constexpr int kScanWidth = 400, kScanHeight = 300;
// A horizontal line three pixels wide from x 40 to 200 on rows 59 to 61, and a circle ring
// three pixels wide of radius 60 about (300, 180).
constexpr double kLineY = 60, kLineX0 = 40, kLineX1 = 200, kStroke = 3;
constexpr double kCircleX = 300, kCircleY = 180, kRadius = 60;

bool inked(int x, int y) {
    if (std::fabs(y - kLineY) <= 1 && x >= kLineX0 && x <= kLineX1) return true;
    double r = std::hypot(x - kCircleX, y - kCircleY);
    return std::fabs(r - kRadius) <= 1.5;
}

void writeScan(const std::string& path) {
    writeBitonalTiff(path, bitRowsOf(kScanWidth, kScanHeight, inked), kScanWidth,
                     BitonalTiffFields{.dpi = 100});
}

std::wstring ucsText(GeoPoint pixel) {
    PixelToUcs(&pixel);
    wchar_t text[128];
    swprintf(text, 128, L"%f,%f", pixel.x, pixel.y);
    return text;
}

class RasterSnapEngine : public Attach {
  protected:
    void SetUp() override {
        Attach::SetUp();
        writeScan(file("lines.tif"));
        attach(file("lines.tif"));
        ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
        ASSERT_TRUE(host->setSysvar(L"VIEWSIZE", L"1"));
        host->clearTranscript();
    }
    // What the engine answers at a pixel point: the snapped pixel point.
    bool engineSnap(GeoPoint pixel, int32_t mode, GeoPoint* out) {
        aHandleSnap h = {};
        h.source = pixel;
        h.mode = mode;
        h.aperture = RasterSnapAperture();
        if (reditCall<REDIT_SNAP>(h) != 0 || h.type == 0) return false;
        *out = GeoPoint{pixel.x + h.offset.x, pixel.y + h.offset.y};
        return true;
    }
    // The point a snap command types at a plain waiting prompt, in pixels.
    GeoPoint typedBy(const wchar_t* command, const std::vector<GeoPoint>& clicks) {
        std::wstring lines = L"'" + std::wstring(command) + L"\n";
        for (GeoPoint p : clicks)
            lines += ucsText(p) + L"\n";
        host->feed(lines);
        double point[3] = {};
        EXPECT_EQ(zcedGetPoint(nullptr, L"Point: ", point), RTNORM) << transcript();
        return UcsToPixel(GeoPoint{point[0], point[1]});
    }
};

// REND inside LINE: the saved line starts where the engine puts the same look-up (within the
// six decimals typed), within a stroke of the drawn end, and the transcript shows the text.
TEST_F(RasterSnapEngine, EndPointTypedIntoLineReachesTheDrawing) {
    const GeoPoint near = {kLineX1 + 2, kLineY + 1};
    GeoPoint snapped;
    ASSERT_TRUE(engineSnap(near, 1, &snapped));
    EXPECT_LE(std::hypot(snapped.x - kLineX1, snapped.y - kLineY), kStroke);
    std::wstring typed = ucsText(snapped);
    host->run(L"_LINE\n'REND\n" + ucsText(near) + L"\n" + ucsText({10, 10}) + L"\n\n");
    EXPECT_NE(transcript().find(narrow(typed)), std::string::npos) << transcript();
    std::string dxf = file("line.dxf");
    ASSERT_TRUE(host->save(widen(dxf)));
    std::string said = ezdxfSays(dxf, "l = doc.modelspace().query(\"LINE\")[0]\n"
                                      "print(\"%.6f %.6f\" % (l.dxf.start.x, l.dxf.start.y))");
    GeoPoint expected = snapped;
    PixelToUcs(&expected);
    double x = 0, y = 0;
    ASSERT_EQ(sscanf(said.c_str(), "%lf %lf", &x, &y), 2) << said;
    EXPECT_NEAR(x, expected.x, 1e-6);
    EXPECT_NEAR(y, expected.y, 1e-6);
}

// RMID over the two ends types the line's middle; RCEN over three points of the ring types
// its centre within half a stroke; RMIDA the middle of the arc through the three snapped points.
TEST_F(RasterSnapEngine, ConstructedPointsLandOnTheDrawing) {
    GeoPoint mid = typedBy(L"RMID", {{kLineX0 - 1, kLineY}, {kLineX1 + 1, kLineY}});
    EXPECT_NEAR(mid.x, (kLineX0 + kLineX1) / 2, kStroke);
    EXPECT_NEAR(mid.y, kLineY, kStroke);

    const std::vector<GeoPoint> ring = {{kCircleX + kRadius + 2, kCircleY},
                                        {kCircleX, kCircleY + kRadius + 2},
                                        {kCircleX - kRadius - 2, kCircleY}};
    GeoPoint centre = typedBy(L"RCEN", ring);
    // Not 1.0: the junction pass refits each ring piece cut by the snap window through its two
    // pixel-truncated ends, weighted far above its ridge points, so two pieces bulge 1.5 px out.
    EXPECT_LE(std::hypot(centre.x - kCircleX, centre.y - kCircleY), kStroke / 2);

    GeoPoint snapped[3];
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(engineSnap(ring[i], 7, &snapped[i]));
    GeoArc arc;
    ASSERT_TRUE(geoArcFrom3Points(&snapped[2], &snapped[1], &snapped[0], &arc));
    GeoPoint expected;
    geoArcMidpoint(&arc, &expected);
    GeoPoint middle = typedBy(L"RMIDA", ring);
    EXPECT_NEAR(middle.x, expected.x, 1e-3);
    EXPECT_NEAR(middle.y, expected.y, 1e-3);
}

// The centre snap on a clean one-pixel circle of radius 148.75 px with a known centre, beside
// a corner of two lines and three unrelated strokes, in an inch and a millimetre drawing at
// 300 dpi.  The centre is fitted to the ring's ink: within half a pixel, as close as the
// intersection snap comes to the corner.
constexpr int kRingWidth = 800, kRingHeight = 420;
constexpr double kRingX = 300.25, kRingY = 205.5, kRingRadius = 148.75;
constexpr double kCornerX = 620.5, kCornerY = 80.5;

bool ringInked(int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    if (std::fabs(std::hypot(px - kRingX, py - kRingY) - kRingRadius) <= 0.5) return true;
    // The corner: a horizontal and a vertical line meeting at (620.5, 80.5).
    if (py == kCornerY && px >= kCornerX && px <= kCornerX + 120) return true;
    if (px == kCornerX && py >= kCornerY && py <= kCornerY + 100) return true;
    // Unrelated strokes: two horizontal lines and a vertical one.
    if (py == 300.5 && px >= 520 && px <= 780) return true;
    if (py == 380.5 && px >= 520 && px <= 780) return true;
    return px == 760.5 && py >= 200 && py <= 290;
}

class RasterSnapCircle : public RasterSnapEngine, public testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        Attach::SetUp();
        if (!GetParam()) { // a millimetre drawing
            ASSERT_TRUE(host->newDrawing());
            ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
            ASSERT_TRUE(db && db->setInsunits(4) == Zcad::eOk);
            ApplyUnitSystem(&frame().imageTemplate, 2);
            ApplyUnitSystem(frame().curImage, 2);
            frame().curImage->units = 2;
        }
        writeBitonalTiff(file("ring.tif"), bitRowsOf(kRingWidth, kRingHeight, ringInked),
                         kRingWidth, BitonalTiffFields{.dpi = 300});
        attach(file("ring.tif"));
        ASSERT_EQ(Cmd_GACTIVE(0), 1) << transcript();
        ASSERT_TRUE(host->setSysvar(L"VIEWSIZE", L"0.1"));
        host->clearTranscript();
    }
    static GeoPoint onRing(double degrees) {
        const double a = degrees * M_PI / 180;
        return {kRingX + kRingRadius * std::cos(a), kRingY + kRingRadius * std::sin(a)};
    }
};

TEST_P(RasterSnapCircle, CentreIsFittedToTheRingAndRefusedOffIt) {
    struct Case {
        const char* name;
        double angles[3];
        double within; // pixels
    } cases[] = {
        {"spread", {10, 130, 250}, 0.5},
        {"a quarter", {200, 240, 290}, 0.5},
        {"close together", {40, 55, 70}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoPoint centre =
            typedBy(L"RCEN", {onRing(c.angles[0]), onRing(c.angles[1]), onRing(c.angles[2])});
        EXPECT_LE(std::hypot(centre.x - kRingX, centre.y - kRingY), c.within)
            << centre.x << "," << centre.y << "\n"
            << transcript();
    }
    GeoPoint corner = typedBy(L"RINT", {{kCornerX + 3, kCornerY + 2}});
    EXPECT_LE(std::hypot(corner.x - kCornerX, corner.y - kCornerY), 1.0);

    // Three strokes that are no circle: refused with the message, nothing typed.
    host->clearTranscript();
    GeoPoint none = typedBy(L"RCEN", {{600, 300.5}, {760.5, 240}, {700, 380.5}, {5, 5}});
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptSnapNoCircle))), std::string::npos)
        << transcript();
    EXPECT_NEAR(none.x, 5, 1e-3); // the next answer, not a centre
    EXPECT_NEAR(none.y, 5, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Units, RasterSnapCircle, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Inch" : "Millimetre");
                         });

} // namespace
