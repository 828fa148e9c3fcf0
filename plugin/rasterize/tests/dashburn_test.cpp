// A drawing made with ezdxf around a fixture image: dashed lines, arcs, circles and ellipses
// of several line types, read back through the host, laid out with their patterns and burnt
// into a blank engine picture, which must equal its committed hash.
#include "rasterfixture.h"
#include "rasterize/dashes.h"
#include "rasterize/entities.h"

#include "bridge/bridge.h"
#include "zced.h"
#include "rasterize/rasterstate.h"

#include <cmath>
#include <cwchar>
#include <fstream>
#include <numbers>

namespace {

// Adds the entities to the drawing with the image (drawing units: the image spans 20 x 10).
const char* const kAddEntities = R"PY(
import sys, math, ezdxf
doc = ezdxf.readfile(sys.argv[1])
doc.linetypes.add('DASHED', pattern=[0.9, 0.6, -0.3])
doc.linetypes.add('DOTTED', pattern=[0.4, 0.0, -0.4])
doc.linetypes.add('CENTER', pattern=[2.0, 1.2, -0.3, 0.2, -0.3])
doc.layers.add('DOTS', linetype='DOTTED')
msp = doc.modelspace()
msp.add_line((1, 1), (19, 1), dxfattribs={'linetype': 'DASHED'})
msp.add_line((1, 2), (19, 9), dxfattribs={'linetype': 'CENTER', 'ltscale': 0.5})
msp.add_line((1, 9), (8, 4), dxfattribs={'layer': 'DOTS'})
msp.add_arc((5, 5), 3, 30, 250, dxfattribs={'linetype': 'DASHED'})
msp.add_circle((14, 5), 2.5, dxfattribs={'linetype': 'CENTER'})
msp.add_circle((14, 5), 1, dxfattribs={'layer': 'DOTS'})
msp.add_ellipse((10, 5), major_axis=(4, 1), ratio=0.4, dxfattribs={'linetype': 'DASHED'})
msp.add_ellipse((10, 5), major_axis=(0, 2), ratio=0.5, start_param=0.3, end_param=4,
                dxfattribs={'linetype': 'CENTER'})
doc.saveas(sys.argv[1])
)PY";

// The walk doesn't stop at the first match, so the last group with this code wins, and the
// caller's value comes back when there is none. The union is read as a real, so pass only codes
// that hold one.
double realGroup(const resbuf* list, int code, double value) {
    for (const resbuf* rb = list; rb; rb = rb->rbnext)
        if (rb->restype == code) value = rb->resval.rreal;
    return value;
}

// The layer's line type name (its record's group 6).
std::wstring layerLinetype(const wchar_t* layer) {
    // The name is copied into a wstring before the record is released, so the result outlives the
    // record.
    resbuf* rec = zcdbTblSearch(L"LAYER", layer, 0);
    std::wstring name = textGroup(rec, 6);
    zcutRelRb(rec);
    return name;
}

class DashBurn : public RasterTest {};

TEST_F(DashBurn, ADashedDrawingEqualsItsGoldenPicture) {
    placeImage(0, kAddEntities);
    rasterize().engine = RunEngineRequest;
    RasterEditUnload();
    ASSERT_EQ(CreateRasterCanvas(0, kImageWidth, kImageHeight, 10, 10), 0);
    ASSERT_EQ(BeginRasterize(), 0);
    int drawn = 0;
    zds_name ent;
    // Passing ent as both input and output steps from each entity to the next until the host
    // returns something other than RTNORM.
    for (int r = zcdbEntNext(nullptr, ent); r == RTNORM; r = zcdbEntNext(ent, ent)) {
        resbuf* list = zcdbEntGet(ent);
        const wchar_t* type = textGroup(list, 0);
        // Skipped entities leave by continue, so they must free their list here and aren't counted
        // in drawn.
        if (IsNeverRasterisedType(type)) {
            zcutRelRb(list);
            continue;
        }
        // The line from (1, 9) and the circle of radius 1 are given no line type by the script,
        // only the layer DOTS, so DOTTED has to come from the layer.
        std::wstring layerType = layerLinetype(textGroup(list, 8));
        int32_t colour = 0;
        const wchar_t* linetype = textGroup(list, 6);
        DashPattern pattern{};
        if (wcscmp(type, L"LINE") == 0) {
            // Group 48 is the entity's line type scale: 0.5 for the CENTER line, the fallback 1
            // for the others. The curve branches pass a fixed 1, which fits because the script
            // sets ltscale on no curve.
            DashPatternFromLinetype(L"", layerType.c_str(), linetype, realGroup(list, 48, 1),
                                    &pattern);
            GeoPoint a{0, 0}, b{0, 0};
            for (const resbuf* rb = list; rb; rb = rb->rbnext) {
                if (rb->restype == 10) a = {rb->resval.rpoint[0], rb->resval.rpoint[1]};
                if (rb->restype == 11) b = {rb->resval.rpoint[0], rb->resval.rpoint[1]};
            }
            EXPECT_EQ(RasterizeDashedSegment(&pattern, a, b, 2, nullptr), 0);
        } else if (wcscmp(type, L"ARC") == 0 || wcscmp(type, L"CIRCLE") == 0) {
            ArcRecord arc{};
            // The line type goes in by address and may be replaced, so the pattern is built only
            // after this call.
            ReadCircularGroups(list, &arc, &colour, &linetype);
            DashPatternFromLinetype(L"", layerType.c_str(), linetype, 1, &pattern);
            if (type[0] == L'A')
                EXPECT_EQ(RasterizeDashedArc(&arc, &pattern, 2, nullptr), 0);
            else
                EXPECT_EQ(RasterizeDashedCircle(&arc, &pattern, 2, nullptr), 0);
        } else if (wcscmp(type, L"ELLIPSE") == 0) {
            EllipseRecord e{};
            ReadEllipseGroups(list, &e, &colour, &linetype);
            DashPatternFromLinetype(L"", layerType.c_str(), linetype, 1, &pattern);
            // The ellipse from 0.3 to 4 sweeps 3.7, less than 2 pi (about 6.283), and is drawn as
            // an arc; a full turn fails the test and is drawn closed.
            if (std::fabs(e.end - e.start) < 2 * std::numbers::pi)
                RasterizeDashedEllipseArc(&e, &pattern, 2, nullptr);
            else
                RasterizeDashedEllipse(&e, &pattern, 2, nullptr);
        }
        drawn++;
        FreeDashPattern(&pattern);
        zcutRelRb(list);
    }
    ASSERT_EQ(EndRasterize(), 0);
    // Three lines, one arc, two circles and two ellipses; update this along with the script.
    EXPECT_EQ(drawn, 8);

    expectGolden(picture(), 0x16ed161a96ea743dull);
    RasterEditUnload();
}

} // namespace
