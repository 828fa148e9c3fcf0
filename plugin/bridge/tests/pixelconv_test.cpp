// Pixel and drawing-unit conversion on image entities that the fixture writer places: each
// placement's corners and pixel centres against the entity's geometry worked out here, the
// Part's vectors, and round trips of seeded random points in the world and a rotated UCS.
#include "bridge/bridge.h"
#include "pixelconv.h"
#include "frame/imagerecord.h"
#include "frametest.h"
#include "testsupport/bitonaltiff.h"
#include "zcimage.h"
#include "frame/framestate.h"

#include <tiffio.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 100, kHeight = 50;

// A bitonal TIFF of kWidth x kHeight with a diagonal, written with libtiff.
void writeTiff(const std::string& path) {
    BitRows rows = bitRowsOf(kWidth, kHeight, [](int x, int y) { return x == 2 * y; });
    writeBitonalTiff(path, rows, kWidth,
                     BitonalTiffFields{.compression = COMPRESSION_NONE, .dpi = 0});
}

// One placement of the picture: lower-left corner, pixels a inch, turn in degrees.
struct Placement {
    const char* name;
    double x, y, dpi, degrees;
    bool millimetres;
};

class PixelConversion : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        BridgeResetState();
    }
    void TearDown() override {
        BridgeResetState();
        FrameTest::TearDown();
    }
    // Writes and opens a drawing with the image placed so; answers the image entity.
    ZcDbObjectId place(const Placement& p) {
        std::string tif = support.path + "/scan.tif", dxf = support.path + "/placed.dxf";
        writeTiff(tif);
        ZwImagePlacement image;
        image.file = widen(tif);
        image.origin = ZcGePoint3d(p.x, p.y, 0);
        image.dpi = p.dpi;
        image.rotation = p.degrees;
        std::wstring why;
        EXPECT_TRUE(zwWriteImageDrawing(widen(dxf), {image}, p.millimetres, &why)) << narrow(why);
        EXPECT_TRUE(host->open(widen(dxf)));
        std::vector<ZwEntityView> images = host->entities(L"IMAGE");
        EXPECT_EQ(images.size(), 1u);
        ZcDbObjectId id;
        if (images.empty()) return id;
        host->database()->getZcDbObjectId(id, false, ZcDbHandle(images[0].handle.c_str()));
        return id;
    }
};

// Drawing units a pixel of a placement.
double unitsPerPixel(const Placement& p) {
    return (p.millimetres ? 25.4 : 1.0) / p.dpi;
}

// Where the centre-relative point (px, py) of the picture lies in the world, worked out from
// the placement alone: the picture's lower-left corner at (x, y), rows downwards from its top.
GeoPoint expectedWorld(const Placement& p, double px, double py) {
    double s = unitsPerPixel(p), a = p.degrees * kPi / 180;
    double u = px * s, v = (kHeight - py) * s;
    return GeoPoint{p.x + u * std::cos(a) - v * std::sin(a),
                    p.y + u * std::sin(a) + v * std::cos(a)};
}

const Placement kPlacements[] = {
    {"unrotated inches", 10, 20, 2, 0, false}, {"ten units a pixel", -5, 3, 0.1, 0, false},
    {"turned by pi/6", 1, 2, 200, 30, false},  {"quarter turn", 0, 0, 50, 90, false},
    {"millimetres", 100, 50, 25.4, 0, true},   {"millimetres turned", 7, 7, 300, 135, true},
};

TEST_F(PixelConversion, CornersAndCentresLieWhereThePlacementPutsThem) {
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        ZcDbObjectId image = place(p);
        ASSERT_EQ(IsmSetupCoordinates(image), 1);
        const GeoPoint pixels[] = {{0, 0},
                                   {kWidth, kHeight},
                                   {kWidth, 0},
                                   {0.5, 0.5},
                                   {kWidth - 0.5, kHeight - 0.5},
                                   {37.25, 11.75}};
        double tolerance = 1e-9 * std::max(1.0, unitsPerPixel(p) * kWidth);
        for (const GeoPoint& px : pixels) {
            GeoPoint w = PixelToWorld(px), u = px, e = expectedWorld(p, px.x, px.y);
            PixelToUcs(&u);
            EXPECT_NEAR(w.x, e.x, tolerance) << px.x << "," << px.y;
            EXPECT_NEAR(w.y, e.y, tolerance) << px.x << "," << px.y;
            EXPECT_NEAR(u.x, e.x, tolerance);
            EXPECT_NEAR(u.y, e.y, tolerance);
        }
        EXPECT_NEAR(IsmPixelsPerUnit(), 1 / unitsPerPixel(p), 1e-9 / unitsPerPixel(p));
        EXPECT_NEAR(IsmGetImageRotationDegrees(), p.degrees, 1e-9);
        EXPECT_EQ(IsmImageIsRotated(), p.degrees != 0);
        EXPECT_NEAR(PixelToDrawingLength(10), 10 * unitsPerPixel(p), 1e-9);
        EXPECT_NEAR(DrawingToPixelLength(PixelToUcsLength(7)), 7, 1e-9);
    }
}

// The rule the edit commands measure by, on placements square to the world (a quarter turn
// included) in inches and millimetres at resolutions whose pixel is no round number of
// millimetres: drawing points made from the placement alone give the same pixels in each.
TEST_F(PixelConversion, WindowsPointsAndLengthsFollowOneRule) {
    const Placement placements[] = {
        {"inches at 200", 1, 2, 200, 0, false},
        {"millimetres at 200", 25, 50, 200, 0, true},
        {"millimetres at 300", 3.3, 7.1, 300, 0, true},
        {"millimetres turned a quarter", 10, 10, 300, 90, true},
        {"ten units a pixel", -5, 3, 0.1, 0, false},
    };
    struct WindowCase {
        double x0, y0, x1, y1; // pixel coordinates of the corners
        int ok;
        PixelRect rect;
    };
    const WindowCase windows[] = {
        {10, 5, 30, 20, 1, {10, 5, 29, 19}},         // edges on pixel edges
        {30, 20, 10, 5, 1, {10, 5, 29, 19}},         // corners the other way round
        {10.5, 5.5, 30.5, 20.5, 1, {10, 5, 29, 19}}, // edges through centres
        {10.2, 5.7, 10.8, 6.3, 1, {10, 6, 10, 5}},   // no centre across: empty
        {12, 4, 12, 40, 0, {0, 0, -1, -1}},          // no width
        {-30, -20, -10, -5, 1, {-30, -20, -11, -6}}, // beside the picture, not limited
        {99.5, 49.5, 140, 90, 1, {99, 49, 139, 89}}, // the last pixel's centre on the edge
    };
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.name);
        ASSERT_EQ(IsmSetupCoordinates(place(p)), 1);
        for (const WindowCase& c : windows) {
            SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
            GeoPoint a = expectedWorld(p, c.x0, c.y0), b = expectedWorld(p, c.x1, c.y1);
            GeoExtents w = {a.x, a.y, b.x, b.y};
            PixelRect r;
            bool empty = c.rect.x1 < c.rect.x0 || c.rect.y1 < c.rect.y0;
            EXPECT_EQ(UcsWindowToPixelRect(&w, &r), c.ok && !empty ? 1 : 0);
            if (c.ok && !empty) {
                EXPECT_EQ(r.x0, c.rect.x0);
                EXPECT_EQ(r.y0, c.rect.y0);
                EXPECT_EQ(r.x1, c.rect.x1);
                EXPECT_EQ(r.y1, c.rect.y1);
            }
        }
        // A point on a pixel edge stands for the pixel right of and below it.
        for (GeoPoint q : {GeoPoint{10, 5}, GeoPoint{10.999, 5.0001}, GeoPoint{10.5, 5.5}}) {
            PixelIndex i = UcsPointToPixel(expectedWorld(p, q.x, q.y));
            EXPECT_EQ(i.x, 10) << q.x;
            EXPECT_EQ(i.y, 5) << q.y;
        }
        const double unit = unitsPerPixel(p);
        EXPECT_EQ(DrawingToPixelCount(780 * unit), 780);
        EXPECT_EQ(DrawingToPixelCount(-780 * unit), -780);
        EXPECT_EQ(DrawingToPixelCount(7.4 * unit), 7);
        EXPECT_EQ(DrawingToPixelCount(std::numeric_limits<double>::quiet_NaN()), INT64_MIN);
        GeoExtents nan = {std::numeric_limits<double>::quiet_NaN(), 0, 1, 1};
        PixelRect r;
        EXPECT_EQ(UcsWindowToPixelRect(&nan, &r), 0);
    }
    PixelRect r = {-5, 3, 200, 60};
    EXPECT_EQ(ClipPixelRect(&r, 100, 50), 1);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.x1, 99);
    EXPECT_EQ(r.y1, 49);
    PixelRect beside = {100, 0, 120, 10};
    EXPECT_EQ(ClipPixelRect(&beside, 100, 50), 0);
}

TEST_F(PixelConversion, ThePartsVectors) {
    // Extents of an unrotated image: the top row becomes the larger y.
    ASSERT_EQ(IsmSetupCoordinates(place(kPlacements[0])), 1);
    GeoExtents e = {0, 0, 100, 50};
    PixelToUcsExtents(&e);
    EXPECT_LT(e.ymin, e.ymax);
    EXPECT_NEAR(e.xmin, 10, 1e-12);
    EXPECT_NEAR(e.ymin, 20, 1e-12);
    EXPECT_NEAR(e.xmax, 60, 1e-12);
    EXPECT_NEAR(e.ymax, 45, 1e-12);
    UcsToPixelExtents(&e);
    EXPECT_NEAR(e.xmin, 0, 1e-12);
    EXPECT_NEAR(e.ymin, 0, 1e-12);
    EXPECT_NEAR(e.ymax, 50, 1e-12);
    EXPECT_NEAR(IsmPixelsPerUnit(), 2, 1e-12);

    ASSERT_EQ(IsmSetupCoordinates(place(kPlacements[1])), 1);
    EXPECT_NEAR(IsmPixelsPerUnit(), 0.1, 1e-12);

    // Arc angles follow the rotation into the UCS only.
    ASSERT_EQ(IsmSetupCoordinates(place(kPlacements[2])), 1);
    GeoArc arc = {20, 20, 4, 0, kPi / 2};
    PixelToUcsArc(&arc);
    EXPECT_NEAR(arc.stangle, kPi / 6, 1e-12);
    EXPECT_NEAR(arc.endangle, 2 * kPi / 3, 1e-12);
    EXPECT_NEAR(arc.radius, 4.0 / 200, 1e-12);
    GeoArc back = arc;
    UcsToPixelArc(&back);
    EXPECT_EQ(back.stangle, arc.stangle);
    EXPECT_EQ(back.endangle, arc.endangle);
    EXPECT_NEAR(back.xcenter, 20, 1e-9);
    EXPECT_NEAR(back.radius, 4, 1e-9);

    EXPECT_NEAR(VectorDirectionAngle(0, -1), 3 * kPi / 2, 1e-15);
    EXPECT_EQ(VectorDirectionAngle(0, 0), 0);
    EXPECT_EQ(VectorDirectionAngle(1e-9, 0), 0);
    EXPECT_NEAR(VectorDirectionAngle(-1, 0), kPi, 1e-15);
}

TEST_F(PixelConversion, RoundTripsOfRandomPointsInTheWorldAndARotatedUcs) {
    std::mt19937 random(20261212);
    std::uniform_real_distribution<double> coordinate(-2000, 2000);
    for (const Placement& p : kPlacements) {
        for (double ucsAngle : {0.0, 0.7, -2.5}) {
            SCOPED_TRACE(std::string(p.name) + " UCS " + std::to_string(ucsAngle));
            ASSERT_EQ(IsmSetupCoordinates(place(p)), 1);
            host->setUcs(ZcGePoint3d(3, -4, 0), ucsAngle);
            for (int i = 0; i < 200; i++) {
                GeoPoint start = {coordinate(random), coordinate(random)};
                GeoPoint back = PixelToUcsRef(UcsToPixel(start));
                EXPECT_NEAR(back.x, start.x, 1e-9);
                EXPECT_NEAR(back.y, start.y, 1e-9);
                GeoPoint pixel = {coordinate(random) / 10, coordinate(random) / 10};
                GeoPoint again = UcsToPixelRef(PixelToUcsRef(pixel));
                EXPECT_NEAR(again.x, pixel.x, 1e-9);
                EXPECT_NEAR(again.y, pixel.y, 1e-9);
            }
            // The UCS is the world turned by its angle about its origin.
            GeoPoint w = PixelToWorld(GeoPoint{3, 4}), u = {3, 4};
            PixelToUcs(&u);
            double dx = w.x - 3, dy = w.y + 4;
            EXPECT_NEAR(u.x, dx * std::cos(ucsAngle) + dy * std::sin(ucsAngle), 1e-9);
            EXPECT_NEAR(u.y, -dx * std::sin(ucsAngle) + dy * std::cos(ucsAngle), 1e-9);
            host->setUcs(ZcGePoint3d(0, 0, 0), 0);
        }
    }
}

TEST_F(PixelConversion, LinesCirclesAndPolylinesConvertEveryPoint) {
    Placement p = kPlacements[2];
    ASSERT_EQ(IsmSetupCoordinates(place(p)), 1);
    GeoLine line = {1, 2, 30, 40};
    PixelToUcsLine(&line);
    GeoPoint a = expectedWorld(p, 1, 2), b = expectedWorld(p, 30, 40);
    EXPECT_NEAR(line.x1, a.x, 1e-9);
    EXPECT_NEAR(line.y2, b.y, 1e-9);
    UcsToPixelLine(&line);
    EXPECT_NEAR(line.x2, 30, 1e-9);
    GeoCircle circle = {10, 10, 20};
    PixelToUcsCircle(&circle);
    EXPECT_NEAR(circle.radius, 0.1, 1e-12);
    UcsToPixelCircle(&circle);
    EXPECT_NEAR(circle.xcenter, 10, 1e-9);
    EXPECT_NEAR(circle.radius, 20, 1e-9);
    GeoPoint vertices[3] = {{0, 0}, {5, 5}, {9, 1}};
    GeoPolyline poly = {{-1, -1, -1, -1}, 3, 1, vertices};
    PixelToUcsPolyline(&poly);
    GeoPoint c = expectedWorld(p, 9, 1);
    EXPECT_NEAR(vertices[2].x, c.x, 1e-9);
    EXPECT_EQ(poly.extents.xmin, -1); // extents and flag untouched
    EXPECT_EQ(poly.closed, 1);
    UcsToPixelPolyline(&poly);
    EXPECT_NEAR(vertices[1].y, 5, 1e-9);
}

TEST_F(PixelConversion, AnEntityThatIsNoImageKeepsThePlacement) {
    ASSERT_EQ(IsmSetupCoordinates(place(kPlacements[0])), 1);
    EXPECT_EQ(IsmSetupCoordinates(ZcDbObjectId()), 0);
    auto* line = new ZcDbLine(ZcGePoint3d(0, 0, 0), ZcGePoint3d(1, 1, 0));
    ZcDbBlockTable* blocks = nullptr;
    ASSERT_EQ(host->database()->getBlockTable(blocks, ZcDb::kForRead), Zcad::eOk);
    ZcDbBlockTableRecord* space = nullptr;
    ASSERT_EQ(blocks->getAt(ZCDB_MODEL_SPACE, space, ZcDb::kForWrite), Zcad::eOk);
    ZcDbObjectId lineId;
    ASSERT_EQ(space->appendZcDbEntity(lineId, line), Zcad::eOk);
    line->close();
    space->close();
    blocks->close();
    EXPECT_EQ(IsmSetupCoordinates(lineId), 0);
    EXPECT_NEAR(IsmPixelsPerUnit(), 2, 1e-12);
    GeoPoint w = PixelToWorld(GeoPoint{0, 0});
    EXPECT_NEAR(w.y, 45, 1e-12);
}

// Before any placement lengths mean what they would for an image attached now: the template's
// resolution (the engine's 200 dpi when it has none) over its scale; values that give no
// finite positive ratio leave lengths as they are.  The first placement ends it, and a failed
// capture does not start it.
TEST_F(PixelConversion, LengthsFollowTheTemplateUntilAPlacementIsCaptured) {
    struct Case {
        const char* name;
        double dpi, scale, pixelsPerUnit;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"no resolution", 0, 1, 200},
        {"millimetres at 300 dpi", 300, 25.4, 300 / 25.4},
        {"negative resolution", -5, 2, 100},
        {"zero scale", 300, 0, 1},
        {"negative scale", 300, -2, 1},
        {"infinite resolution", inf, 1, 1},
        {"not a number", std::nan(""), 1, 200},
        {"not a number for the scale", 300, std::nan(""), 1},
    };
    const ImageRecord kept = frame().imageTemplate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame().imageTemplate.dpi = c.dpi;
        frame().imageTemplate.scale = c.scale;
        EXPECT_EQ(IsmPixelsPerUnit(), c.pixelsPerUnit);
        EXPECT_NEAR(PixelToUcsLength(40), 40 / c.pixelsPerUnit, 1e-12);
        EXPECT_NEAR(UcsToPixelLength(0.5), 0.5 * c.pixelsPerUnit, 1e-12);
    }
    EXPECT_EQ(IsmSetupCoordinates(ZcDbObjectId()), 0);
    EXPECT_EQ(IsmPixelsPerUnit(), 1) << "still the template's";
    ASSERT_EQ(IsmSetupCoordinates(place(kPlacements[0])), 1);
    frame().imageTemplate.dpi = 300;
    frame().imageTemplate.scale = 1;
    EXPECT_NEAR(IsmPixelsPerUnit(), 2, 1e-12);
    frame().imageTemplate = kept;
}

TEST_F(PixelConversion, ViewScaleAndOriginAreKeptForOthers) {
    SetViewScaleOrigin(2.5, GeoPoint{4, 5});
    double scale = 0;
    GeoPoint origin = {0, 0};
    GetViewScaleOrigin(&scale, &origin);
    EXPECT_EQ(scale, 2.5);
    EXPECT_EQ(origin.y, 5);
}

} // namespace
