// The entity walker on drawings made with ezdxf around the fixture image (20 x 10 drawing
// units, 10 pixels a unit): each entity, found by its layer, walked alone against the recording
// engine, and what the walk leaves in the drawing.
#include "testsupport/testpaths.h"
#include "rasterfixture.h"
#include "rasterize/shxfont.h"
#include "rasterize/promptids.h"
#include "rasterize/walker.h"
#include "rasterize/walksupport.h"

#include "bridge/bridge.h"
#include "frame/prompts.h"
#include "zced.h"
#include "frame/framestate.h"
#include "rasterize/rasterstate.h"

#include <cmath>
#include <cwchar>
#include <filesystem>

namespace {

// Every entity sits on a layer of its own name, so a test finds it by that name.
const char* const kWalkDrawing = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
doc.layers.add('L3', color=3)
doc.styles.new('T', dxfattribs={'font': 'shxtext.shx'})
for name in ['ARRAY1', 'ARRAY6', 'SOLIDHATCH', 'PATHATCH', 'RAYUP', 'RAYDOWN', 'XLINE',
             'ELLIPSE', 'POLY', 'NOBLOCK', 'EMPTYBLOCK', 'MTEXTBLOCK', 'MTEXT', 'ATTDEF',
             'ATTBLOCK', 'EMPTYMTEXT', 'SPLINE', 'CIRCLE', 'ARC', 'POINT', 'SOLID', 'LINE']:
    doc.layers.add(name)
msp = doc.modelspace()
unit = doc.blocks.new('UNIT')
unit.add_line((0, 0), (1, 0), dxfattribs={'layer': '0'})
msp.add_blockref('UNIT', (2, 1), dxfattribs={'layer': 'ARRAY1'})
arr = msp.add_blockref('UNIT', (2, 1), dxfattribs={'layer': 'ARRAY6'})
arr.dxf.column_count = 3
arr.dxf.row_count = 2
arr.dxf.column_spacing = 3
arr.dxf.row_spacing = 2
square = [(4, 4), (6, 4), (6, 6), (4, 6)]
h = msp.add_hatch(color=1, dxfattribs={'layer': 'SOLIDHATCH'})
h.paths.add_polyline_path(square)
h = msp.add_hatch(dxfattribs={'layer': 'PATHATCH'})
h.set_pattern_fill('ANSI31', scale=0.5)
h.paths.add_polyline_path(square)
msp.add_ray((3, 5), (0, 1), dxfattribs={'layer': 'RAYUP'})
msp.add_ray((3, 5), (0, -1), dxfattribs={'layer': 'RAYDOWN'})
msp.add_xline((10, 5), (1, 0), dxfattribs={'layer': 'XLINE'})
e = msp.add_ellipse((10, 5), major_axis=(3, 0, 0), ratio=0.5, start_param=0.2,
                    end_param=1.4, dxfattribs={'layer': 'ELLIPSE'})
e.dxf.extrusion = (0, 0, -1)
msp.add_polyline2d([(1, 1), (3, 1), (3, 3)], dxfattribs={'layer': 'POLY'})
msp.add_blockref('NOSUCHBLOCK', (1, 1), dxfattribs={'layer': 'NOBLOCK'})
doc.blocks.new('EMPTY')
msp.add_blockref('EMPTY', (1, 1), dxfattribs={'layer': 'EMPTYBLOCK'})
note = doc.blocks.new('NOTE')
note.add_mtext('AB', dxfattribs={'insert': (0, 0), 'char_height': 1, 'layer': '0',
                                   'style': 'T'})
msp.add_blockref('NOTE', (5, 5), dxfattribs={'layer': 'MTEXTBLOCK'})
msp.add_mtext('', dxfattribs={'insert': (5, 8), 'char_height': 1, 'layer': 'EMPTYMTEXT',
                               'style': 'T'})
msp.add_mtext('CD', dxfattribs={'insert': (5, 8), 'char_height': 1, 'layer': 'MTEXT',
                                 'style': 'T'})
msp.add_attdef('TAG', (1, 8), dxfattribs={'layer': 'ATTDEF', 'height': 1, 'style': 'T'})
tagged = doc.blocks.new('TAGGED')
tagged.add_line((0, 0), (1, 0), dxfattribs={'layer': '0'})
ref = msp.add_blockref('TAGGED', (8, 2), dxfattribs={'layer': 'ATTBLOCK'})
ref.add_attrib('TAG', 'VALUE', (8, 2), dxfattribs={'height': 1, 'style': 'T'})
msp.add_spline([(1, 1), (4, 3), (7, 1), (10, 3)], dxfattribs={'layer': 'SPLINE'})
msp.add_circle((15, 5), 2, dxfattribs={'layer': 'CIRCLE'})
msp.add_arc((15, 5), 3, 0, 90, dxfattribs={'layer': 'ARC'})
msp.add_point((12, 2), dxfattribs={'layer': 'POINT'})
msp.add_solid([(16, 1), (19, 1), (16, 3), (19, 3)], dxfattribs={'layer': 'SOLID'})
msp.add_line((1, 9), (6, 9), dxfattribs={'layer': 'LINE'})
doc.saveas(sys.argv[1])
)PY";

class Walker : public RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        frame().curImage->units = 1;
        std::string from = SHX_TEST_FONTS; // appended piece by piece: GCC 12 warns falsely
        from += "/shxtext.shx";
        std::filesystem::copy_file(from, support.path + "/shxtext.shx",
                                   std::filesystem::copy_options::overwrite_existing);
        ShxResetFontCache();
    }
    void TearDown() override {
        ShxResetFontCache();
        RasterTest::TearDown();
    }
    // The entity becomes the driver's selection, as the rasterise commands make it.
    static void select(const zds_name ent) {
        zds_name& set = session().burnSelection;
        if (set[0] || set[1]) zcedSSFree(set);
        ASSERT_EQ(zcedSSAdd(ent, nullptr, set), RTNORM);
    }
    // The first entity (sub-entities included) on the layer.
    static bool findOnLayer(const wchar_t* layer, zds_name out) {
        zds_name ent;
        for (int r = zcdbEntNext(nullptr, ent); r == RTNORM; r = zcdbEntNext(ent, ent)) {
            resbuf* list = zcdbEntGet(ent);
            const bool match = wcscmp(textGroup(list, 8), layer) == 0;
            zcutRelRb(list);
            if (match) {
                out[0] = ent[0], out[1] = ent[1];
                return true;
            }
        }
        return false;
    }
    static bool exists(const zds_name ent) {
        resbuf* list = zcdbEntGet(ent);
        zcutRelRb(list);
        return list != nullptr;
    }
    // Entities of the drawing by type (erased ones left out).
    size_t count(const wchar_t* type) const { return host->entities(type).size(); }
    static int walk(const zds_name ent, int32_t parentColour = 0) {
        return RasterizeEntity(CurrentRasterWalk(), ent, nullptr, 1, parentColour, L"", 1);
    }
    static GeoPoint pixel(double x, double y) { return WorldToPixel(GeoPoint{x, y}); }
};

TEST_F(Walker, BlockArraysAreDrawnOncePerCellLastRowAndColumnFirst) {
    placeImage(0, kWalkDrawing);
    zds_name one, six;
    ASSERT_TRUE(findOnLayer(L"ARRAY1", one));
    ASSERT_TRUE(findOnLayer(L"ARRAY6", six));
    EXPECT_EQ(walk(one), WALK_DRAWN);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_TRUE(samePoint(g_calls[0].points[0], pixel(2, 1), 1e-6));
    EXPECT_TRUE(samePoint(g_calls[0].points[1], pixel(3, 1), 1e-6));

    g_calls.clear();
    EXPECT_EQ(walk(six), WALK_DRAWN);
    ASSERT_EQ(g_calls.size(), 6u);
    int i = 0;
    for (int r = 1; r >= 0; --r)
        for (int c = 2; c >= 0; --c, ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(g_calls[i].code, REDIT_LINE);
            EXPECT_TRUE(samePoint(g_calls[i].points[0], pixel(2 + 3 * c, 1 + 2 * r), 1e-6));
        }
    EXPECT_EQ(rasterize().blockDepth, 0);
}

// Each entity alone: its result, whether the engine drew anything, and what stays in the drawing.
TEST_F(Walker, EachKindWalksToItsResultAndLeavesTheDrawingAsItShould) {
    placeImage(0, kWalkDrawing);
    struct Case {
        const wchar_t* layer;
        int result;
        bool draws;
        bool stays; // the source entity is still in the drawing
    } cases[] = {
        {L"SOLIDHATCH", WALK_KEEP, false, true}, {L"PATHATCH", WALK_EXPLODED, true, false},
        {L"POLY", WALK_DRAWN, true, true},       {L"CIRCLE", WALK_DRAWN, true, true},
        {L"ARC", WALK_DRAWN, true, true},        {L"POINT", WALK_DRAWN, true, true},
        {L"SOLID", WALK_DRAWN, true, true},      {L"LINE", WALK_DRAWN, true, true},
        {L"SPLINE", WALK_DRAWN, true, true},     {L"XLINE", WALK_DRAWN, true, true},
        {L"ATTDEF", WALK_DRAWN, true, true}, // its tag, through a copy
    };
    const size_t lines = count(L"LINE"), all = host->entities().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.layer));
        zds_name ent;
        ASSERT_TRUE(findOnLayer(c.layer, ent));
        g_calls.clear();
        select(ent);
        EXPECT_EQ(walk(ent), c.result);
        EXPECT_EQ(!g_calls.empty(), c.draws);
        EXPECT_EQ(exists(ent), c.stays);
        // Pieces of an explosion are erased after their walk: nothing new stays.
        EXPECT_EQ(count(L"LINE"), lines);
        EXPECT_EQ(rasterize().blockDepth, 0);
    }
    EXPECT_EQ(host->entities().size(), all - 1); // the pattern hatch
}

TEST_F(Walker, NeverRasterisedKindsAndVerticesAreLeftAlone) {
    placeImage(0, kWalkDrawing);
    const std::vector<ZwEntityView> images = host->entities(L"IMAGE");
    ASSERT_EQ(images.size(), 1u);
    ZcDbObjectId id;
    host->database()->getZcDbObjectId(id, false, ZcDbHandle(images[0].handle.c_str()));
    zds_name image, poly, vertex;
    ASSERT_EQ(zcdbGetZdsName(image, id), Zcad::eOk);
    EXPECT_EQ(walk(image), WALK_KEEP);
    EXPECT_TRUE(exists(image));

    ASSERT_TRUE(findOnLayer(L"POLY", poly));
    ASSERT_EQ(zcdbEntNext(poly, vertex), RTNORM);
    resbuf* list = zcdbEntGet(vertex);
    EXPECT_STREQ(textGroup(list, 0), L"VERTEX");
    zcutRelRb(list);
    EXPECT_EQ(walk(vertex), WALK_DRAWN);
    EXPECT_TRUE(exists(vertex));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Walker, RaysEndAtTheImageExtentTheyPointToAndConstructionLinesCrossIt) {
    placeImage(0, kWalkDrawing);
    const GeoExtents& e = frame().curImage->extents;
    struct Case {
        const wchar_t* layer;
        GeoPoint from, to;
    } cases[] = {
        {L"RAYUP", {3, 5}, {3, e.ymax}},
        {L"RAYDOWN", {3, 5}, {3, e.ymin}},
        {L"XLINE", {e.xmin, 5}, {e.xmax, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.layer));
        zds_name ent;
        ASSERT_TRUE(findOnLayer(c.layer, ent));
        g_calls.clear();
        EXPECT_EQ(walk(ent), WALK_DRAWN);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_TRUE(samePoint(g_calls[0].points[0], pixel(c.from.x, c.from.y), 1e-6));
        EXPECT_TRUE(samePoint(g_calls[0].points[1], pixel(c.to.x, c.to.y), 1e-6));
    }
}

// Under a negative extrusion the parameters of an ellipse run clockwise in the drawing: the arc
// from 0.2 to 1.4, above and right of the centre when seen from the front, lies below and right.
TEST_F(Walker, AnEllipseWithNegativeExtrusionIsDrawnMirrored) {
    placeImage(0, kWalkDrawing);
    zds_name ent;
    ASSERT_TRUE(findOnLayer(L"ELLIPSE", ent));
    EXPECT_EQ(walk(ent), WALK_DRAWN);
    ASSERT_FALSE(g_calls.empty());
    const GeoPoint centre = pixel(10, 5);
    for (const EngineCall& call : g_calls)
        for (const GeoPoint& p : call.points) {
            EXPECT_GT(p.x, centre.x - 1e-6);
            EXPECT_GT(p.y, centre.y - 1e-6); // below: pixel rows count downwards
        }
}

TEST_F(Walker, AMissingOrEmptyBlockIsReportedAndCountsAsDrawn) {
    placeImage(0, kWalkDrawing);
    for (const wchar_t* layer : {L"NOBLOCK", L"EMPTYBLOCK"}) {
        SCOPED_TRACE(narrow(layer));
        zds_name ent;
        ASSERT_TRUE(findOnLayer(layer, ent));
        host->clearTranscript();
        EXPECT_EQ(walk(ent), WALK_DRAWN);
        EXPECT_NE(transcript().find("is missing or holds no entities"), std::string::npos)
            << transcript();
        EXPECT_TRUE(exists(ent));
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Walker, AnExplosionInsideABlockLeavesTheDrawingAsItWas) {
    placeImage(0, kWalkDrawing);
    zds_name ent;
    ASSERT_TRUE(findOnLayer(L"MTEXTBLOCK", ent));
    const size_t all = host->entities().size(), texts = count(L"MTEXT");
    EXPECT_EQ(walk(ent), WALK_DRAWN);
    EXPECT_FALSE(g_calls.empty());
    EXPECT_EQ(host->entities().size(), all);
    EXPECT_EQ(count(L"MTEXT"), texts);
    EXPECT_TRUE(exists(ent));
}

// Outside the driver's selection an exploded entity is toggled back: burning a finished text
// by its id leaves it in the drawing.
TEST_F(Walker, AMultilineTextBurntByIdWithoutADriverSelectionIsRestored) {
    placeImage(0, kWalkDrawing);
    zds_name ent;
    ASSERT_TRUE(findOnLayer(L"MTEXT", ent));
    ZcDbObjectId id;
    ASSERT_EQ(zcdbGetObjectId(id, ent), Zcad::eOk);
    const size_t all = host->entities().size();
    EXPECT_TRUE(RasterizeEntityById(id, false));
    EXPECT_FALSE(g_calls.empty());
    EXPECT_TRUE(exists(ent));
    EXPECT_EQ(host->entities().size(), all);
    // The host's variables are as they were.
    EXPECT_EQ(host->sysvar(L"EXPLMODE"), L"1");

    // One the host leaves whole is kept, not toggled away.
    ASSERT_TRUE(findOnLayer(L"EMPTYMTEXT", ent));
    ASSERT_EQ(zcdbGetObjectId(id, ent), Zcad::eOk);
    EXPECT_TRUE(RasterizeEntityById(id, false));
    EXPECT_TRUE(exists(ent));
    EXPECT_EQ(RasterizeEntity(CurrentRasterWalk(), ent, nullptr, 1, 0, L"", 1), WALK_KEEP);
    EXPECT_TRUE(exists(ent));
    EXPECT_EQ(host->entities().size(), all);

    host->clearTranscript();
    EXPECT_FALSE(RasterizeEntityById(ZcDbObjectId(), false));
    EXPECT_NE(transcript().find("Error invalid objectId"), std::string::npos) << transcript();
}

// Lines on layer L3 (colour 3): their own colour 1, the layer's, the block's; and a block
// reference of colour 2 holding a line of the block's colour.
const char* const kColourDrawing = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
doc.layers.add('L3', color=3)
msp = doc.modelspace()
msp.add_line((1, 1), (2, 1), dxfattribs={'layer': 'L3', 'color': 1})
msp.add_line((1, 2), (2, 2), dxfattribs={'layer': 'L3'})
msp.add_line((1, 3), (2, 3), dxfattribs={'layer': 'L3', 'color': 0})
b = doc.blocks.new('BYB')
b.add_line((0, 0), (1, 0), dxfattribs={'layer': '0', 'color': 0})
msp.add_blockref('BYB', (1, 4), dxfattribs={'layer': 'L3', 'color': 2})
doc.saveas(sys.argv[1])
)PY";

// The pen of the resolved colour gives the width (pen 1: 5 pixels, 2: 7, 3: 3); without the
// pen table every entity takes the command's default width (2 pixels).
TEST_F(Walker, ColoursResolveFromTheEntityItsParentAndItsLayer) {
    placeImage(0, kColourDrawing);
    ImageRecord& r = *frame().curImage;
    r.penTable[0] = {1, 0.5};
    r.penTable[1] = {3, 0.3};
    r.penTable[2] = {2, 0.7};
    r.rasterizeWidth = 0.2;
    std::vector<std::pair<int64_t, int64_t>> ents;
    zds_name ent;
    for (int r = zcdbEntNext(nullptr, ent); r == RTNORM; r = zcdbEntNext(ent, ent)) {
        resbuf* list = zcdbEntGet(ent);
        if (wcscmp(textGroup(list, 8), L"L3") == 0) ents.emplace_back(ent[0], ent[1]);
        zcutRelRb(list);
    }
    ASSERT_EQ(ents.size(), 4u);
    struct Case {
        const char* what;
        int penTable;
        size_t entity;
        int32_t parentColour;
        int32_t width;
    } cases[] = {
        {"own colour", 1, 0, 0, 5},
        {"layer colour", 1, 1, 0, 3},
        {"parent colour", 1, 2, 2, 7},
        {"no parent: layer", 1, 2, 0, 3},
        {"block reference colour", 1, 3, 0, 7},
        {"own colour, pens off", 0, 0, 0, 2},
        {"reference, pens off", 0, 3, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame().curImage->rasterizeWidthIsDefault = c.penTable;
        g_calls.clear();
        const zds_name e = {ents[c.entity].first, ents[c.entity].second};
        EXPECT_EQ(walk(e, c.parentColour), WALK_DRAWN);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].width, c.width);
    }
}

// Every entity of the drawing walked as the rasterise command walks its selection: no kind
// falls through, and the progress meter only moves forward, up to 100 at most.
TEST_F(Walker, EveryKindOfTheDrawingWalksToAKnownResultWithProgressForward) {
    placeImage(0, kWalkDrawing);
    zds_name& set = session().burnSelection;
    ASSERT_EQ(zcedSSGet(L"X", nullptr, nullptr, nullptr, set), RTNORM);
    int32_t length = 0;
    ASSERT_EQ(zcedSSLength(set, &length), RTNORM);
    std::vector<std::pair<int64_t, int64_t>> selection;
    for (int32_t i = 0; i < length; ++i) {
        zds_name e;
        ASSERT_EQ(zcedSSName(set, i, e), RTNORM);
        selection.emplace_back(e[0], e[1]);
        CountEntities(CurrentRasterWalk(), e);
    }
    ASSERT_GT(rasterize().workTotal, 0);
    rasterize().workRemaining = rasterize().workTotal;
    zcedSetStatusBarProgressMeter(L"", 0, 100);
    for (const auto& [a, b] : selection) {
        const zds_name e = {a, b};
        resbuf* list = zcdbEntGet(e);
        const std::string type = list ? narrow(textGroup(list, 0)) : "?";
        zcutRelRb(list);
        const int r = RasterizeEntity(CurrentRasterWalk(), e, nullptr, 1, 0, L"", 1);
        EXPECT_TRUE(r == 0 || r == 1 || r == 2 || r == 4 || r == 5) << type << " " << r;
        EXPECT_EQ(rasterize().blockDepth, 0) << type;
    }
    const std::vector<int>& positions = host->progressPositions();
    ASSERT_FALSE(positions.empty());
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_GT(positions[i], positions[i - 1]);
    EXPECT_LE(positions.back(), 100);
    zcedRestoreStatusBar();
}

// Lines, an arc, a circle, a block array, a solid, a spline and a pattern hatch.
const char* const kBurnDrawing = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
msp.add_line((0.5, 0.5), (19.5, 0.5))
msp.add_line((0.5, 0.5), (6, 9.5))
msp.add_arc((10, 5), 3, 30, 200)
msp.add_circle((16, 6), 2.5)
cross = doc.blocks.new('CROSS')
cross.add_line((-0.4, 0), (0.4, 0))
cross.add_line((0, -0.4), (0, 0.4))
ref = msp.add_blockref('CROSS', (2, 7), dxfattribs={'rotation': 30})
ref.dxf.column_count = 3
ref.dxf.row_count = 2
ref.dxf.column_spacing = 1.2
ref.dxf.row_spacing = 1.5
msp.add_solid([(13, 1.5), (17, 1.5), (13, 3), (17, 3)])
msp.add_spline([(1, 2), (4, 5), (7, 1.5), (10, 3)])
h = msp.add_hatch()
h.set_pattern_fill('ANSI31', scale=0.6)
h.paths.add_polyline_path([(7, 6), (9, 6), (9, 9), (7, 9)])
doc.saveas(sys.argv[1])
)PY";

TEST_F(Walker, ADrawingBurntThroughTheEngineEqualsItsGoldenPicture) {
    placeImage(0, kBurnDrawing);
    rasterize().engine = RunEngineRequest;
    RasterEditUnload();
    ASSERT_EQ(CreateRasterCanvas(0, kImageWidth, kImageHeight, 10, 10), 0);
    frame().curImage->rasterizeWidth = 0.2;
    zds_name& set = session().burnSelection;
    ASSERT_EQ(zcedSSGet(L"X", nullptr, nullptr, nullptr, set), RTNORM);
    int32_t length = 0;
    ASSERT_EQ(zcedSSLength(set, &length), RTNORM);
    ASSERT_EQ(BeginRasterize(), 0);
    std::vector<int> results;
    for (int32_t i = 0; i < length; ++i) {
        zds_name e;
        ASSERT_EQ(zcedSSName(set, i, e), RTNORM);
        results.push_back(RasterizeEntity(CurrentRasterWalk(), e, nullptr, 1, 0, L"", 1));
    }
    ASSERT_EQ(EndRasterize(), 0);
    // The image kept, every line, curve, reference, solid and spline drawn, the hatch exploded.
    EXPECT_EQ(results, (std::vector<int>{4, 0, 0, 0, 0, 0, 0, 0, 5}));
    const std::vector<std::string> rows = picture();
    EXPECT_GT(inked(rows), 500);
    expectGolden(rows, 0xbad53a3b4fe3aedfull, "walk");
    RasterEditUnload();
}

// A spline whose fit points coincide has no curve data; one a million units across needs more
// than the 10000 points the chordal tolerance allows.
const char* const kBadSplines = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for name in ['DEGENERATE', 'HUGE']:
    doc.layers.add(name)
msp = doc.modelspace()
msp.add_spline([(2, 2), (2, 2)], dxfattribs={'layer': 'DEGENERATE'})
msp.add_spline([(0, 0), (5e5, 5e5), (1e6, 0)], dxfattribs={'layer': 'HUGE'})
doc.saveas(sys.argv[1])
)PY";

TEST_F(Walker, SplinesThatCannotBeFacetedFailWithTheirMessage) {
    placeImage(0, kBadSplines);
    struct Case {
        const wchar_t* layer;
        int prompt;
    } cases[] = {
        {L"DEGENERATE", kPromptSplineNotFaceted},
        {L"HUGE", kPromptSplineNoPoints},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.layer));
        zds_name ent;
        ASSERT_TRUE(findOnLayer(c.layer, ent));
        host->clearTranscript();
        g_calls.clear();
        EXPECT_EQ(walk(ent), WALK_FAILED);
        EXPECT_NE(transcript().find(narrow(GetPrompt(c.prompt))), std::string::npos)
            << transcript();
        EXPECT_TRUE(g_calls.empty());
        EXPECT_TRUE(exists(ent));
    }
}

// A block that holds a reference to itself ends at the nesting limit instead of the stack's end.
TEST_F(Walker, ABlockHoldingItselfFailsAtTheNestingLimit) {
    placeImage(0, R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
doc.layers.add('SELFREF')
b = doc.blocks.new('SELF')
b.add_line((0, 0), (1, 0), dxfattribs={'layer': '0'})
b.add_blockref('SELF', (0.1, 0.1), dxfattribs={'layer': '0'})
doc.modelspace().add_blockref('SELF', (1, 1), dxfattribs={'layer': 'SELFREF'})
doc.saveas(sys.argv[1])
)PY");
    zds_name ent;
    ASSERT_TRUE(findOnLayer(L"SELFREF", ent));
    EXPECT_EQ(walk(ent), WALK_FAILED);
    EXPECT_EQ(rasterize().blockDepth, 0);
    EXPECT_EQ(g_calls.size(), 64u); // the line of every level entered
}

} // namespace
