/*
 * walksupport_test.cpp - the walker's support on a drawing made with ezdxf: the work count of
 * arrayed and nested blocks, the class of entities met in blocks (hatches solid or patterned),
 * entity copies, and polylines of both kinds fed segment by segment (closing segments, spline
 * polylines, line types, the one-pixel switch) against the engine calls they cause.
 */
#include "shxtest.h"

#include "frame/imagerecord.h"
#include "rasterize/rasterstate.h"
#include "rasterize/walksupport.h"
#include "testsupport/runcommand.h"
#include "zced.h"
#include "frame/framestate.h"

#include <fstream>
#include <map>
#include <sstream>

namespace {

// The drawing; prints "key handle" for the entities the tests pick.
const char* const kMakeDrawing = R"PY(
import sys, ezdxf
doc = ezdxf.new('R2010')
doc.linetypes.add('DASHED', pattern=[3.0, 2.0, -1.0])
msp = doc.modelspace()
def show(key, e): print(key, e.dxf.handle)
b4 = doc.blocks.new('B4')
for i in range(4): b4.add_line((i, 0), (i, 1))
outer = doc.blocks.new('OUTER')
outer.add_blockref('B4', (0, 0))
outer.add_circle((0, 0), 1)
doc.blocks.new('EMPTY')
looped = doc.blocks.new('SELF')
looped.add_blockref('SELF', (0, 0))
looped.add_line((0, 0), (1, 0))
mixed = doc.blocks.new('MIXED')
show('solid', mixed.add_hatch(color=1))
show('solid', mixed.add_hatch(color=1))
pattern = mixed.add_hatch(color=2)
pattern.set_pattern_fill('ANSI31', scale=0.5)
show('pattern', pattern)
show('text', mixed.add_text('A'))
show('line', mixed.add_line((0, 0), (1, 1)))
show('array', msp.add_blockref('B4', (0, 0), dxfattribs={
    'column_count': 3, 'row_count': 2, 'column_spacing': 5, 'row_spacing': 5}))
show('single', msp.add_blockref('B4', (0, 0)))
show('nested', msp.add_blockref('OUTER', (0, 0)))
show('circle', msp.add_circle((5, 5), 2))
show('empty', msp.add_blockref('EMPTY', (0, 0)))
show('self', msp.add_blockref('SELF', (0, 0)))
for key, block in (('dimension', 'B4'), ('dimemptyblock', 'EMPTY'), ('dimnoblock', None)):
    attribs = {'dimtype': 0, 'defpoint': (0, 0), 'dimstyle': 'Standard'}
    if block: attribs['geometry'] = block
    show(key, msp.new_entity('DIMENSION', dxfattribs=attribs))
copied = msp.add_line((1, 2), (3, 4))
doc.appids.new('ZELTEST')
copied.set_xdata('ZELTEST', [(1000, 'kept'), (1070, 7)])
show('copied', copied)
show('lwclosed', msp.add_lwpolyline([(0, 0), (10, 0), (10, 10)], close=True))
show('lwrepeated', msp.add_lwpolyline([(0, 0), (10, 0), (10, 10), (0, 0)], close=True))
show('lwdashed', msp.add_lwpolyline([(0, 0), (30, 0)], dxfattribs={'linetype': 'DASHED'}))
old = msp.add_polyline2d([(0, 0, 0, 0, 0), (10, 0, 0, 0, 0), (10, 10, 0, 0, 1)],
                         format='xyseb', close=True)
show('oldclosed', old)
spline = msp.add_polyline2d([(0, 0), (5, 5), (10, 0)])
spline.dxf.flags |= 4
spline.dxf.smooth_type = 5
show('quadratic', spline)
doc.saveas(sys.argv[1])
)PY";

RecordedCall line(double x1, double y1, double x2, double y2, double width) {
    return {REDIT_LINE, {x1, y1, x2, y2, width}};
}

class WalkSupport : public RecordingShxTest {
  protected:
    // The drawing is made once for the suite; each test opens it afresh.
    static void SetUpTestSuite() {
        folder = std::make_unique<ScratchDir>();
        const std::string script = folder->path + "/make.py";
        std::ofstream(script) << kMakeDrawing;
        int status = -1;
        made = runCommand("/usr/bin/python3 '" + script + "' '" + folder->path + "/walk.dxf' 2>&1",
                          &status);
        if (status != 0) made.insert(0, "failed: ");
    }
    static void TearDownTestSuite() { folder.reset(); }
    void SetUp() override {
        RecordingShxTest::SetUp();
        ASSERT_NE(made.rfind("failed: ", 0), 0u) << made;
        std::istringstream lines(made);
        for (std::string key, handle; lines >> key >> handle;)
            handles.insert({key, handle});
        ASSERT_TRUE(host->open(widen(folder->path + "/walk.dxf"))) << transcript();
        rasterize().workTotal = rasterize().workDepth = 0;
    }
    // The entity picked by key (the first of several with that key unless `which` says).
    void entity(const std::string& key, zds_name out, size_t which = 0) {
        auto range = handles.equal_range(key);
        ASSERT_LT(which, static_cast<size_t>(std::distance(range.first, range.second)));
        std::advance(range.first, which);
        ZcDbObjectId id;
        ASSERT_EQ(host->database()->getZcDbObjectId(id, false,
                                                    ZcDbHandle(widen(range.first->second).c_str())),
                  Zcad::eOk);
        ASSERT_EQ(zcdbGetZdsName(out, id), Zcad::eOk);
    }
    int count(const std::string& key) {
        zds_name e;
        entity(key, e);
        rasterize().workTotal = 0;
        EXPECT_EQ(CountEntities(CurrentRasterWalk(), e), 0);
        EXPECT_EQ(rasterize().workDepth, 0);
        return rasterize().workTotal;
    }
    int polyline(const std::string& key, int32_t penWidth = 3) {
        zds_name e;
        entity(key, e);
        g_recorded.clear();
        return RasterizePolylineEntity(CurrentRasterWalk(), e, nullptr, penWidth, L"", L"");
    }

    std::multimap<std::string, std::string> handles;
    static inline std::unique_ptr<ScratchDir> folder;
    static inline std::string made; // the script's output: "key handle" lines
};

// A 3 x 2 array of a block of 4 entities adds 24; a single reference 4; a reference to a block
// holding a reference to it and a circle 5; a plain entity 1; a dimension its block's entities
// and itself, and nothing without a block.
TEST_F(WalkSupport, WorkCountOfBlocksAndArrays) {
    EXPECT_EQ(count("array"), 24);
    EXPECT_EQ(count("single"), 4);
    EXPECT_EQ(count("nested"), 5);
    EXPECT_EQ(count("circle"), 1);
    EXPECT_EQ(count("dimension"), 5);
    EXPECT_EQ(count("dimnoblock"), 0);
}

// A reference to a block without entities counts nothing and names the block.
TEST_F(WalkSupport, EmptyBlocksCountNothing) {
    for (const char* key : {"empty", "dimemptyblock"}) {
        SCOPED_TRACE(key);
        const size_t before = transcriptLength();
        EXPECT_EQ(count(key), 0);
        EXPECT_NE(transcript().substr(before).find("EMPTY"), std::string::npos) << transcript();
    }
}

// A block that holds a reference to itself is counted to a bounded depth: its line once at
// each of 64 levels, and the count ends.
TEST_F(WalkSupport, SelfReferencingBlocksEnd) {
    EXPECT_EQ(count("self"), 64);
}

// In a block: solid hatches are skipped, a pattern hatch and a text are copied, a line drawn in
// place; a line is no hatch.
TEST_F(WalkSupport, BlockEntityClasses) {
    struct Case {
        const char* key;
        size_t which;
        int expected;
    } cases[] = {
        {"solid", 0, 4}, {"solid", 1, 4}, {"pattern", 0, 5}, {"text", 0, 5}, {"line", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        zds_name e;
        entity(c.key, e, c.which);
        EXPECT_EQ(ClassifyBlockEntity(CurrentRasterWalk(), e), c.expected);
    }
    zds_name e;
    entity("line", e);
    EXPECT_EQ(HatchClass(e), 2);
    EXPECT_NE(transcript().find("ZcDbLine is not of the kind expected"), std::string::npos)
        << transcript();
    const zds_name none = {0, 0};
    EXPECT_EQ(ClassifyBlockEntity(CurrentRasterWalk(), none), 2);
}

// A copy is the drawing's last entity, with the same geometry and extended data.
TEST_F(WalkSupport, CopiesKeepTheirExtendedData) {
    zds_name e, last;
    entity("copied", e);
    ASSERT_EQ(CopyEntityToDrawing(e), 1);
    ASSERT_EQ(zcdbEntLast(last), RTNORM);
    EXPECT_FALSE(last[0] == e[0] && last[1] == e[1]);
    resbuf* apps = zcutBuildList(RTSTR, L"*", RTNONE);
    resbuf *original = zcdbEntGetX(e, apps), *copy = zcdbEntGetX(last, apps);
    zcutRelRb(apps);
    auto describe = [](const resbuf* list) {
        std::string out;
        for (const resbuf* rb = list; rb; rb = rb->rbnext) {
            if (rb->restype == -1 || rb->restype == 5 || rb->restype == 330) continue;
            out += std::to_string(rb->restype) + ";";
            if (rb->restype == 10 || rb->restype == 11)
                out += std::to_string(rb->resval.rpoint[0]) + "," +
                       std::to_string(rb->resval.rpoint[1]) + ";";
            if (rb->restype == 1000) out += narrow(rb->resval.rstring) + ";";
        }
        return out;
    };
    EXPECT_EQ(describe(copy), describe(original));
    EXPECT_NE(describe(copy).find("1000;kept;"), std::string::npos);
    zcutRelRb(original);
    zcutRelRb(copy);
}

// Closed polylines: a lightweight one draws no extra closing segment, also when its last vertex
// repeats the first; an old-style one closes with a straight segment even after a bulge.
// Segments without a width take the pen width, or 1 under the one-pixel switch.
TEST_F(WalkSupport, PolylinesAndTheirClosingSegments) {
    const std::vector<RecordedCall> triangle = {line(0, 0, 10, 0, 3), line(10, 0, 10, 10, 3),
                                                line(10, 10, 0, 0, 3)};
    for (const char* key : {"lwclosed", "lwrepeated", "oldclosed"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(polyline(key), 0);
        ExpectSameCalls(g_recorded, triangle);
    }
    frame().curImage->rasterizeModeSwitch = 1;
    EXPECT_EQ(polyline("lwclosed", 5), 0);
    ASSERT_EQ(g_recorded.size(), 3u);
    for (const RecordedCall& c : g_recorded)
        EXPECT_EQ(c.v[4], 1);
}

// A quadratic spline polyline fails; a line type lays its dashes along the segments.
TEST_F(WalkSupport, SplinePolylinesFailAndLineTypesDash) {
    EXPECT_EQ(polyline("quadratic"), 2);
    EXPECT_TRUE(g_recorded.empty());
    EXPECT_EQ(polyline("lwdashed"), 0);
    // 30 units of a 3-unit pattern (dash 2, gap 1): ten dashes and the closing piece.
    EXPECT_EQ(g_recorded.size(), 11u);
}

} // namespace
