// Entities through the real engine, in drawings made with ezdxf around a fixture image, each
// entity handed to its operation and burnt into a blank picture that must equal its committed
// hash: texts in the project's test SHX font, a SHAPE and a tolerance frame; wide, tapered and
// bulged polylines with plain and complex line types.  Also outline glyphs filled by the
// stroke batch when text fill is on and the font has its outline twin.
#include "testsupport/testpaths.h"
#include "rasterfixture.h"
#include "rasterize/primitives.h"
#include "rasterize/shxfont.h"
#include "rasterize/shxtext.h"
#include "rasterize/tolerance.h"
#include "rasterize/walksupport.h"

#include "bridge/bridge.h"
#include "zced.h"
#include "rasterize/rasterstate.h"

#include <cmath>
#include <cwchar>
#include <filesystem>

namespace {

// Adds the entities to the drawing with the image (drawing units: the image spans 20 x 10).
// The tolerance's extended data makes its text 1 high with gaps of 0.25 in the style T, over a
// dimension style of the default sizes.
const char* const kBurnEntities = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
t = doc.styles.new('T', dxfattribs={'font': 'shxtext.shx'})
doc.styles.add_shx('shxshapes.shx')
doc.appids.new('ZELTEST')
doc.dimstyles.new('FRAME', dxfattribs={'dimtxt': 0.18, 'dimgap': 0.09})
msp = doc.modelspace()
msp.add_text('AB%%u12%%u', dxfattribs={'style': 'T', 'height': 1.2, 'insert': (1, 7.5)})
msp.add_text('%%dX%%oYZ', dxfattribs={'style': 'T', 'height': 1.0, 'insert': (9, 6.5),
                                       'rotation': 15, 'width': 0.8, 'oblique': 10})
msp.add_shape('BOX', insert=(17, 7), size=1.5)
tol = msp.new_entity('TOLERANCE', dxfattribs={
    'dimstyle': 'FRAME', 'insert': (1, 3.5), 'x_axis_vector': (1, 0.1, 0),
    'content': '{\\Fgdt;j}%%v{\\Fgdt;n}2{\\Fgdt;m}%%vA%%vB'})
tol.set_xdata('ZELTEST', [(1000, 'DSTYLE'), (1002, '{'), (1070, 140), (1040, 1.0),
                          (1070, 147), (1040, 0.25), (1070, 340), (1005, t.dxf.handle),
                          (1002, '}')])
doc.saveas(sys.argv[1])
)PY";

// Polylines of both kinds: tapers joined with wedges, bulges of a constant and of a tapered
// width, a dashed taper, a dashed wide polyline, and complex line types of text and shapes.
const char* const kAddPolylines = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
doc.styles.new('T', dxfattribs={'font': 'shxtext.shx'})
doc.styles.add_shx('shxshapes.shx')
doc.linetypes.add('DASHED', pattern=[0.6, 0.4, -0.2])
doc.linetypes.new('GASLINE', dxfattribs={'description': 'gas', 'length': 4.0,
    'pattern': 'A,1.5,-0.5,["AB",T,S=1.5,U=0.0,X=0,Y=0],-2.0'})
doc.linetypes.new('BOXLINE', dxfattribs={'description': 'box', 'length': 2.0,
    'pattern': 'A,1.0,-0.5,[3,shxshapes.shx,S=0.3],-0.5'})
msp = doc.modelspace()
msp.add_lwpolyline([(1, 1, 0, 0.8, 0), (5, 1, 0.8, 0.2, 0), (5, 4, 0, 0, 0)], format='xyseb')
msp.add_lwpolyline([(7, 1, 0.4, 0.4, 1), (9, 1, 0.6, 0.2, -0.5), (12, 2, 0, 0, 0)],
                   format='xyseb')
msp.add_polyline2d([(14, 1, 0.5, 0.1, 0), (19, 3, 0, 0, 0)], format='xyseb',
                   dxfattribs={'linetype': 'DASHED'})
msp.add_lwpolyline([(1, 6), (8, 6), (8, 4.5)], dxfattribs={'linetype': 'DASHED',
                                                          'const_width': 0.2})
msp.add_polyline2d([(10, 5), (18, 5), (18, 9), (10, 9)], close=True,
                   dxfattribs={'linetype': 'GASLINE'})
msp.add_lwpolyline([(1, 9.5), (8, 8)], dxfattribs={'linetype': 'BOXLINE'})
doc.saveas(sys.argv[1])
)PY";

const resbuf* group(const resbuf* list, int code) {
    for (const resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == code) return rb;
    return nullptr;
}

class EntityBurn : public RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        for (const char* font : {"shxtext.shx", "shxshapes.shx", "shxoutline.shx"})
            copyFont(font);
        ShxResetFontCache();
    }
    void TearDown() override {
        RasterEditUnload();
        ShxResetFontCache();
        RasterTest::TearDown();
    }
    // A file of the compiled test fonts onto the host's support path.
    void copyFont(const char* name) {
        std::string from = SHX_TEST_FONTS; // appended piece by piece: GCC 12 warns falsely
        from += '/';
        from += name;
        std::filesystem::copy_file(from, support.path + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void blankCanvas() {
        rasterize().engine = RunEngineRequest;
        RasterEditUnload();
        ASSERT_EQ(CreateRasterCanvas(0, kImageWidth, kImageHeight, 10, 10), 0);
    }
};

TEST_F(EntityBurn, TextsAShapeAndAToleranceFrameEqualTheirGoldenPicture) {
    placeImage(0, kBurnEntities);
    blankCanvas();
    ASSERT_EQ(BeginRasterize(), 0);
    const DashPattern solid{0, 0, nullptr};
    int drawn = 0;
    zds_name ent;
    for (int r = zcdbEntNext(nullptr, ent); r == RTNORM; r = zcdbEntNext(ent, ent)) {
        resbuf* list = zcdbEntGet(ent);
        const std::wstring type = textGroup(list, 0);
        SCOPED_TRACE(narrow(type));
        if (type == L"TEXT") {
            // The walker's order: the style names no typeface, so the SHX fonts draw it.
            EXPECT_EQ(RasterizeTrueTypeText(ent, 0, nullptr), 2);
            EXPECT_EQ(RasterizeShxText(0, 7, list, nullptr, 1.0, 0, 0, 1), 0);
            drawn++;
        } else if (type == L"SHAPE") {
            EXPECT_EQ(RasterizeShapeEntity(list, nullptr, 1.0), 0);
            drawn++;
        } else if (type == L"TOLERANCE") {
            // In the entity's own coordinates, turned by its direction and moved to its point.
            const resbuf *at = group(list, 10), *direction = group(list, 11);
            ASSERT_TRUE(at && direction);
            const XformChain chain{
                1,
                1,
                std::atan2(direction->resval.rpoint[1], direction->resval.rpoint[0]),
                at->resval.rpoint[0],
                at->resval.rpoint[1],
                0,
                0,
                nullptr};
            GeoPoint point{0, 0};
            EXPECT_EQ(RasterizeTolerance(ent, textGroup(list, 3), textGroup(list, 1), &solid,
                                         &solid, &point, 1.0, &chain),
                      0);
            drawn++;
        }
        zcutRelRb(list);
    }
    ASSERT_EQ(EndRasterize(), 0);
    EXPECT_EQ(drawn, 4);
    const std::vector<std::string> rows = picture();
    EXPECT_GT(inked(rows), 0);
    expectGolden(rows, 0x4c8c695049dde3ddull);
}

TEST_F(EntityBurn, PolylinesEqualTheirGoldenPicture) {
    placeImage(0, kAddPolylines);
    blankCanvas();
    ASSERT_EQ(BeginRasterize(), 0);
    int drawn = 0;
    zds_name ent;
    for (int r = zcdbEntNext(nullptr, ent); r == RTNORM; r = zcdbEntNext(ent, ent)) {
        resbuf* list = zcdbEntGet(ent);
        const std::wstring type = textGroup(list, 0);
        zcutRelRb(list);
        if (type != L"LWPOLYLINE" && type != L"POLYLINE") continue;
        SCOPED_TRACE(drawn);
        EXPECT_EQ(RasterizePolylineEntity(CurrentRasterWalk(), ent, nullptr, 1, L"", L""), 0);
        drawn++;
    }
    ASSERT_EQ(EndRasterize(), 0);
    EXPECT_EQ(drawn, 6);
    const std::vector<std::string> rows = picture();
    EXPECT_GT(inked(rows), 0);
    expectGolden(rows, 0x7e95e9680f8917a7ull);
}

// With text fill on, an outline font with its "pfb" twin is filled even-odd: the bar of I and
// the ring of O are solid, the hole of O stays empty.  Without the twin, or with text fill off,
// only the outlines are stroked.
TEST_F(EntityBurn, TextFillFillsOutlineGlyphsThroughTheEngine) {
    placeImage();
    struct Case {
        const char* name;
        bool twin;
        int fill;
        char bar, ring, hole; // at the centre of I's bar, of O's ring side, of O's hole
    } cases[] = {
        {"no twin", false, 1, '.', '.', '.'},
        {"twin, fill off", true, 0, '.', '.', '.'},
        {"twin, fill on", true, 1, '#', '#', '.'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.twin) copyFont("shxoutline.pfb");
        ShxResetFontCache(); // the twin is looked for when the font is read
        resbuf fill{};
        fill.restype = RTSHORT;
        fill.resval.rint = static_cast<short>(c.fill);
        ASSERT_EQ(zcedSetVar(L"TEXTFILL", &fill), RTNORM);
        blankCanvas();
        ASSERT_EQ(BeginRasterize(), 0);
        // Height 4 at (2, 2): I's bar spans x 3..4, O spans x 6..9 with its hole at 7..8, y 3..5.
        TextPlacement p{};
        p.x = 2, p.y = 2, p.widthFactor = 1, p.height = 4;
        ASSERT_EQ(DrawShxString("IO", "shxoutline", "", &p, 0, nullptr, 1.0), 0);
        ASSERT_EQ(EndRasterize(), 0);
        const std::vector<std::string> rows = picture();
        auto at = [&](double x, double y) {
            const GeoPoint px = WorldToPixel(GeoPoint{x, y});
            return rows[static_cast<int>(px.y)][static_cast<int>(px.x)];
        };
        EXPECT_EQ(at(3.5, 4), c.bar);
        EXPECT_EQ(at(6.5, 4), c.ring);
        EXPECT_EQ(at(7.5, 4), c.hole);
        EXPECT_EQ(at(3.0, 4), '#'); // the outline itself is always drawn
    }
}

} // namespace
