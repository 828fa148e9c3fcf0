// explode_test.cpp - the host's EXPLODE: a drawing written by ezdxf with every kind EXPLODE takes
// apart is exploded by a zwhost script, and the saved pieces are compared with what ezdxf's own
// explode() gives for the same entities; MTEXT and a pattern hatch against hand-worked pieces.
#include "testsupport/testpaths.h"
#include "testutil.h"
#include "zwhost_session.h"

#include <sstream>

namespace {

// Writes the drawing (argv[1]): references to blocks (nested, an array, a scale that is not
// uniform, attributes), a dimension, a leader, polylines of both kinds, and a solid hatch that
// must stay.
const char* const kMakeDrawing = R"PY(
import sys, ezdxf
doc = ezdxf.new('R2000')
msp = doc.modelspace()
doc.layers.new('L1')
b = doc.blocks.new('B', base_point=(1, 0))
b.add_line((0, 0), (2, 1), dxfattribs={'layer': 'L1', 'color': 3})
b.add_circle((1, 1), 0.5)
b.add_arc((0, 0), 1, 30, 200)
b.add_text('T', dxfattribs={'height': 0.3, 'insert': (0, 2), 'rotation': 10})
b.add_attdef('TAG', (0, 3), dxfattribs={'height': 0.2})
b.add_lwpolyline([(0, 0, 0, 0, 0.5), (1, 0, 0, 0, 0), (1, 1, 0, 0, 0)], format='xyseb')
b.add_polyline2d([(0, 0), (1, 2), (2, 0)])
c = doc.blocks.new('C')
c.add_line((0, 0), (1, 0))
c.add_blockref('B', (5, 5), dxfattribs={'xscale': 2, 'rotation': 45})
n = doc.blocks.new('N')  # drawn with a scale that is not uniform
n.add_line((0, 0), (2, 1))
n.add_circle((1, 1), 0.5)
n.add_arc((0, 0), 1, 30, 200)
n.add_lwpolyline([(0, 0, 0, 0, 0.5), (1, 0, 0, 0, -1), (1, 1, 0, 0, 0)], format='xyseb')
n.add_lwpolyline([(0, 0), (3, 0), (3, 2)], dxfattribs={'closed': True})
n.add_text('T', dxfattribs={'height': 0.3, 'insert': (1, 2), 'rotation': 10, 'width': 1.2})
n.add_text('U', dxfattribs={'height': 0.3, 'insert': (1, 2), 'width': 0.8})
n.add_mtext('M', dxfattribs={'char_height': 0.3, 'insert': (1, 2), 'rotation': 10})
msp.add_blockref('C', (10, 0), dxfattribs={'xscale': 2, 'yscale': 2, 'rotation': 30})
msp.add_blockref('N', (0, 40), dxfattribs={'xscale': 2, 'yscale': 0.5, 'rotation': 30})
msp.add_blockref('N', (0, 50), dxfattribs={'xscale': 1, 'yscale': 3})
r = msp.add_blockref('B', (0, 10), dxfattribs={'xscale': 1.5, 'yscale': 1.5})
r.add_attrib('TAG', 'val', (0, 13), dxfattribs={'height': 0.2, 'rotation': 5})
m = msp.add_blockref('B', (20, 20), dxfattribs={'rotation': 90})
m.grid(size=(2, 3), spacing=(5, 7))
msp.add_linear_dim(base=(3, 2), p1=(0, 0), p2=(3, 0)).render()
msp.add_leader([(0, 0), (2, 2), (4, 2)])
msp.add_leader([(10, 0), (13, -4)], dxfattribs={'dimstyle': 'Standard'})
msp.add_lwpolyline([(0, 0, 0.1, 0.2, 0.5), (4, 0, 1, 2, -1), (4, 4, 0, 0, 0), (0, 4, 0, 0, 0)],
                   format='xyseb', dxfattribs={'closed': 1, 'elevation': 2, 'color': 5})
msp.add_polyline2d([(0, 0, 0, 0, -0.5), (4, 0, 0, 0, 0), (4, 4, 0, 0, 0)], format='xyseb',
                   dxfattribs={'layer': 'L1'})
msp.add_polyline2d([(1, 1), (5, 1), (5, 6)], dxfattribs={'closed': True})
msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0, 0, 0, 0), (4, 4, 0, 0, 0)], format='xyseb',
                   dxfattribs={'extrusion': (0, 0, -1), 'elevation': 1})
mir = doc.blocks.new('MIR')  # mirrored below; its pieces compare in world coordinates
mir.add_line((0, 0), (2, 1))
mir.add_circle((1, 1), 0.5)
mir.add_arc((0, 0), 1, 30, 200)
mir.add_lwpolyline([(0, 0, 0, 0, 0.5), (1, 0, 0, 0, 0), (1, 1, 0, 0, 0)], format='xyseb')
mir.add_text('R', dxfattribs={'height': 0.3, 'insert': (1, 2), 'rotation': 10})
msp.add_blockref('MIR', (30, 0), dxfattribs={'xscale': -1, 'yscale': 1, 'rotation': 20})
h = msp.add_hatch(color=2)
h.paths.add_polyline_path([(0, 0), (1, 0), (1, 1)], is_closed=True)
doc.saveas(sys.argv[1])
)PY";

// Explodes every entity of the first drawing with ezdxf and compares the pieces, in order, with
// the entities of the second drawing that the first did not hold; prints one line per
// difference, the handles of what stayed, then "pieces N differences M".
const char* const kCompare = R"PY(
import sys, math, ezdxf
src, out = ezdxf.readfile(sys.argv[1]), ezdxf.readfile(sys.argv[2])
held = {e.dxf.handle for e in src.modelspace()}
expected = []
for e in list(src.modelspace()):
    if e.dxftype() == 'HATCH':
        continue
    expected.extend(e.explode())
ours = [e for e in out.modelspace() if e.dxf.handle not in held]
stayed = [e.dxftype() for e in out.modelspace() if e.dxf.handle in held]
def vec(v):
    return [v[0], v[1], v[2] if len(v) > 2 else 0.0]
def sig(e):
    d, t = e.dxf, e.dxftype()
    s = [('layer', d.layer)]  # colours differ: ezdxf gives a leader's pieces colour 7
    get = lambda k, default=None: d.get(k, default)
    if t == 'LINE': s += [('p', vec(d.start) + vec(d.end))]
    elif t == 'ARC': s += [('p', vec(e.ocs().to_wcs(d.center)) + [d.radius] + vec(e.start_point)
                                 + vec(e.end_point) if get('extrusion', (0, 0, 1))[2] > 0 else
                                 vec(e.ocs().to_wcs(d.center)) + [d.radius] + vec(e.end_point)
                                 + vec(e.start_point))]
    elif t == 'CIRCLE': s += [('p', vec(e.ocs().to_wcs(d.center)) + [d.radius])]
    elif t == 'ELLIPSE':
        full = abs(d.end_param - d.start_param) >= 2 * math.pi - 1e-9
        s += [('p', vec(d.center) + vec(d.major_axis) + [d.ratio] + vec(get('extrusion', (0, 0, 1))))]
        s += [('p', [0.0, 2 * math.pi])] if full else [('rad', [d.start_param, d.end_param])]
    elif t == 'LWPOLYLINE':
        z, ocs = get('extrusion', (0, 0, 1))[2], e.ocs()
        pts = [vec(ocs.to_wcs((x, y, get('elevation', 0.0)))) + [b * z] for x, y, b in e.get_points('xyb')]
        s += [('p', [c for p in pts for c in p] + [e.closed])]
    elif t == 'TEXT': s += [('p', vec(d.insert) + [d.height, get('width', 1.0)]
                                  + vec(get('extrusion', (0, 0, 1)))),
                            ('deg', [get('rotation', 0.0), get('oblique', 0.0)]), ('s', d.text)]
    elif t == 'MTEXT': s += [('p', vec(d.insert) + [d.char_height]), ('s', e.text),
                             ('deg', [math.degrees(math.atan2(e.get_text_direction().y, e.get_text_direction().x))])]
    elif t == 'INSERT': s += [('s', d.name), ('p', vec(d.insert) + [get('xscale', 1.0), get('yscale', 1.0)]),
                              ('deg', [get('rotation', 0.0)])]
    elif t == 'POINT': s += [('p', vec(d.location))]
    elif t == 'SOLID': s += [('p', vec(d.vtx0) + vec(d.vtx1) + vec(d.vtx2) + vec(d.vtx3))]
    return t, s
def same(kind, a, b):
    if kind in ('s', 'layer'): return a == b
    if len(a) != len(b): return False
    for x, y in zip(a, b):
        if kind == 'deg': x, y = math.remainder(x - y, 360.0), 0.0
        if kind == 'rad': x, y = math.remainder(x - y, 2 * math.pi), 0.0
        if abs(x - y) > 1e-9: return False
    return True
diff = 0
for i in range(max(len(expected), len(ours))):
    a = sig(expected[i]) if i < len(expected) else None
    b = sig(ours[i]) if i < len(ours) else None
    if a is None or b is None or a[0] != b[0] or len(a[1]) != len(b[1]) or \
       not all(x[0] == y[0] and same(x[0], x[1], y[1]) for x, y in zip(a[1], b[1])):
        diff += 1
        print('piece', i, 'ezdxf', a, 'ours', b)
print('stayed', ' '.join(stayed))
print('pieces', len(ours), 'differences', diff)
)PY";

TEST(Explode, EveryKindAsEzdxfExplodesIt) {
    ScratchDir dir;
    std::string made = python(kMakeDrawing, {dir.file("in.dxf")});
    ASSERT_EQ(made, "");
    dir.write("run.scr", "EXPLODE\nall\n\nsave " + dir.file("out.dxf") + "\nquit\n");
    int status = -1;
    std::string out = runCommand(std::string(ZW_HOST_PROGRAM) + " --script " + dir.file("run.scr") +
                                     " " + dir.file("in.dxf"),
                                 &status);
    EXPECT_EQ(status, 0) << out;
    // The solid hatch stays, with a message; nothing else is refused.
    EXPECT_NE(out.find("Cannot explode: a solid-filled hatch cannot be exploded."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("1 of 14 objects were not exploded."), std::string::npos) << out;
    std::string cmp = python(kCompare, {dir.file("in.dxf"), dir.file("out.dxf")});
    EXPECT_NE(cmp.find("stayed HATCH\n"), std::string::npos) << cmp;
    EXPECT_NE(cmp.find(" differences 0\n"), std::string::npos) << cmp;
}

struct ExplodeInProcess : ::testing::Test {
    HostSession s;
    ScratchDir dir;
    int saved = 0;
    void SetUp() override { s.newDrawing(); }
    // Explodes the drawing's last entity as the plug-in does, and prints the saved pieces of a
    // type as ezdxf reads them, one a line, through a python expression of e, d (its dxf
    // attributes) and f (a number without trailing zeros, to 1e-9).
    std::string explodeLast(const std::string& type, const std::string& print) {
        zds_name e;
        EXPECT_EQ(zcdbEntLast(e), RTNORM);
        EXPECT_EQ(zcedCommand(RTSTR, L"_EXPLODE", RTENAME, e, RTNONE), RTNORM);
        std::string path = dir.file("x" + std::to_string(++saved) + ".dxf");
        EXPECT_TRUE(s.save(std::wstring(path.begin(), path.end())));
        return ezdxf(path, "f = lambda v: ('%.9f' % (v + 0.0)).rstrip('0').rstrip('.')\n"
                           "for e in msp.query('" +
                               type + "'):\n    d = e.dxf\n    print(" + print + ")");
    }
};

// Four paragraphs, the second wrapped at the defined width 9 (characters 0.8 x the height 1
// wide: "two three" fits, "four" goes on), the third empty (no TEXT, but its place); the line
// pitch is 5/3 of the height, the first baseline one height below the top.
TEST_F(ExplodeInProcess, MtextGivesATextPerLine) {
    struct {
        int attachment;
        const char* expected; // per line: insert x, y, horizontal mode, text
    } cases[] = {
        {1, "2,8,0,one\n2,6.333333333,0,two three\n2,4.666666667,0,four\n2,1.333333333,0,{x}\n"},
        // Bottom right: the top lies the box's height (1 + 4 x 5/3, and the last line's
        // descent of 1/3) above the location.
        {9, "2,16,2,one\n2,14.333333333,2,two three\n2,12.666666667,2,four\n2,9.333333333,2,{x}\n"},
        // Middle centre: half of it.
        {5, "2,12,1,one\n2,10.333333333,1,two three\n2,8.666666667,1,four\n2,5.333333333,1,{x}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attachment);
        ASSERT_TRUE(s.newDrawing());
        zds_point at = {2, 9, 0};
        resbuf* rb = zcutBuildList(RTDXF0, L"MTEXT", 10, at, 40, 1.0, 41, 9.0, 71, c.attachment, 1,
                                   L"one\\Ptwo three four\\P\\P\\{x\\}", RTNONE);
        ASSERT_EQ(zcdbEntMake(rb), RTNORM);
        zcutRelRb(rb);
        EXPECT_EQ(explodeLast("TEXT", "'%s,%s,%d,%s' % (f(d.insert.x), f(d.insert.y), d.halign, "
                                      "d.text)"),
                  c.expected);
        EXPECT_TRUE(s.entities(L"MTEXT").empty());
    }
}

// Pattern hatches against hand-worked lines (x1,y1-x2,y2 in the pattern's order).
TEST_F(ExplodeInProcess, PatternHatchGivesItsLinesWithinTheBoundary) {
    struct {
        const char* name;
        const char* boundary; // python list of points
        const char* pattern;  // python pattern definition
        const char* expected;
    } cases[] = {
        // A square 1..11: horizontal lines 5 apart dashed 3 on, 2 off from x = 0 ([1,3], [5,8],
        // [10,11] at y = 5 and 10), and solid vertical ones 4 apart from x = 2, the offset
        // leftwards (x = 10, 6, 2).
        {"square", "[(1, 1), (11, 1), (11, 11), (1, 11)]",
         "[[0, (0, 0), (0, 5), [3, -2]], [90, (2, 0), (-4, 0), []]]",
         "1,5-3,5 H\n5,5-8,5 H\n10,5-11,5 H\n1,10-3,10 H\n5,10-8,10 H\n10,10-11,10 H\n"
         "10,1-10,11 H\n6,1-6,11 H\n2,1-2,11 H\n"},
        // A square with a notch from the top down to (5,5), lines 2 apart from y = 1: y = 5
        // only touches the notch's vertex and goes on; y = 7 and 9 leave the notch out.
        {"notch", "[(0, 0), (10, 0), (10, 10), (6, 10), (5, 5), (4, 10), (0, 10)]",
         "[[0, (0, 1), (0, 2), []]]",
         "0,1-10,1 H\n0,3-10,3 H\n0,5-5,5 H\n5,5-10,5 H\n0,7-4.6,7 H\n5.4,7-10,7 H\n"
         "0,9-4.2,9 H\n5.8,9-10,9 H\n"},
        // A diamond: lines through its left and right corners, touching its top and bottom.
        {"diamond", "[(5, 0), (10, 5), (5, 10), (0, 5)]", "[[0, (0, 0), (0, 5), []]]",
         "0,5-10,5 H\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".dxf");
        std::string made = python(std::string(R"PY(
import sys, ezdxf
doc = ezdxf.new('R2000')
h = doc.modelspace().add_hatch(dxfattribs={'layer': 'H'})
h.paths.add_polyline_path()PY") + c.boundary +
                                      R"PY(, is_closed=True)
h.set_pattern_fill('MINE', definition=)PY" +
                                      c.pattern + R"PY()
doc.saveas(sys.argv[1])
)PY",
                                  {path});
        ASSERT_EQ(made, "");
        ASSERT_TRUE(s.open(std::wstring(path.begin(), path.end())));
        EXPECT_EQ(explodeLast("LINE", "'%s,%s-%s,%s %s' % (f(d.start.x), f(d.start.y), "
                                      "f(d.end.x), f(d.end.y), d.layer)"),
                  c.expected);
        EXPECT_TRUE(s.entities(L"HATCH").empty());
    }
}

// What cannot be exploded stays whole, with a message, and the command still ends: kinds with
// no pieces, a solid fill, and inputs that would make an unbounded number of pieces.
TEST_F(ExplodeInProcess, WhatCannotBeExplodedStaysWithAMessage) {
    std::string path = dir.file("stay.dxf");
    std::string made = python(R"PY(
import sys, ezdxf
doc = ezdxf.new('R2000')
msp = doc.modelspace()
msp.add_line((0, 0), (1, 0))
msp.add_lwpolyline([(3, 3)])
msp.add_text('x')
msp.add_mtext('')
h = msp.add_hatch()
h.paths.add_polyline_path([(0, 0), (1, 0), (1, 1)], is_closed=True)
b = doc.blocks.new('B')
b.add_line((0, 0), (1, 0))
m = msp.add_blockref('B', (0, 0))
m.grid(size=(32767, 32767), spacing=(1, 1))
for definition in ([[0, (0, 0), (0, 1e-7), []]], [[0, (0, 0), (0, 1), [1e-9, -1e-9]]]):
    h = msp.add_hatch()
    h.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)], is_closed=True)
    h.set_pattern_fill('FINE', definition=definition)
doc.saveas(sys.argv[1])
)PY",
                              {path});
    ASSERT_EQ(made, "");
    ASSERT_TRUE(s.open(std::wstring(path.begin(), path.end())));
    const wchar_t* expected[] = {
        L"LINE cannot be exploded",
        L"LWPOLYLINE has nothing to explode",
        L"TEXT cannot be exploded",
        L"MTEXT has nothing to explode",
        L"a solid-filled hatch cannot be exploded",
        L"INSERT could not be taken apart", // 32767 x 32767 cells
        L"HATCH could not be taken apart",  // lines 1e-7 apart
        L"HATCH could not be taken apart",  // dashes of 1e-9
    };
    auto before = s.entities();
    ASSERT_EQ(before.size(), std::size(expected));
    for (size_t i = 0; i < before.size(); i++) {
        SCOPED_TRACE(i);
        s.clearTranscript();
        EXPECT_EQ(s.run(L"EXPLODE\nhandle " + before[i].handle + L"\n\n"), 0);
        EXPECT_NE(s.transcript().find(L"Cannot explode: " + std::wstring(expected[i]) + L"."),
                  std::wstring::npos)
            << narrow(s.transcript());
        EXPECT_EQ(s.entities().size(), before.size()); // nothing added, nothing erased
        EXPECT_EQ(s.commandLog().back().outcome, L"ended");
    }
}

// A program's entity name that no longer names an entity selects nothing; the answers waiting
// in the input stay for what comes next.
TEST_F(ExplodeInProcess, AnErasedEntityHandedOverSelectsNothing) {
    zds_point a = {0, 0, 0}, b = {1, 0, 0};
    resbuf* rb = zcutBuildList(RTDXF0, L"LWPOLYLINE", 90, 2, 10, a, 10, b, RTNONE);
    ASSERT_EQ(zcdbEntMake(rb), RTNORM);
    zcutRelRb(rb);
    zds_name e;
    zcdbEntLast(e);
    ASSERT_EQ(zcdbEntDel(e), RTNORM);
    s.feed(L"all\n\n");
    EXPECT_EQ(zcedCommand(RTSTR, L"_EXPLODE", RTENAME, e, RTNONE), RTERROR);
    EXPECT_EQ(s.commandLog().back().answers.size(), 1u);
    ASSERT_EQ(zcdbEntDel(e), RTNORM); // back again; the waiting answers explode it now
    EXPECT_EQ(s.command(L"EXPLODE"), RTNORM);
    EXPECT_EQ(s.entities(L"LINE").size(), 1u);
}

// The walker's contract: remember the last entity, explode, and the entities after the
// remembered one are the pieces in order, the last of them zcdbEntLast's.
TEST_F(ExplodeInProcess, PiecesFollowTheLastEntityInOrder) {
    zds_point v[3] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}};
    resbuf* rb =
        zcutBuildList(RTDXF0, L"LWPOLYLINE", 90, 3, 10, v[0], 42, 1.0, 10, v[1], 10, v[2], RTNONE);
    ASSERT_EQ(zcdbEntMake(rb), RTNORM);
    zcutRelRb(rb);
    zds_name last, e;
    ASSERT_EQ(zcdbEntLast(last), RTNORM); // the polyline itself
    EXPECT_EQ(zcedCommand(RTSTR, L"_EXPLODE", RTENAME, last, RTNONE), RTNORM);
    std::vector<std::wstring> types;
    for (int rc = zcdbEntNext(last, e); rc == RTNORM; rc = zcdbEntNext(e, e)) {
        resbuf* g = zcdbEntGet(e);
        for (resbuf* r = g; r; r = r->rbnext)
            if (r->restype == 0) types.push_back(r->resval.rstring);
        zcutRelRb(g);
    }
    EXPECT_EQ(types, (std::vector<std::wstring>{L"ARC", L"LINE"}));
    zds_name end;
    ASSERT_EQ(zcdbEntLast(end), RTNORM);
    EXPECT_EQ(s.entities().back().type, L"LINE");
    EXPECT_EQ(s.entities().size(), 2u); // the polyline is erased
    resbuf* g = zcdbEntGet(end);
    bool isLine = false;
    for (resbuf* r = g; r; r = r->rbnext)
        if (r->restype == 0) isLine = std::wstring(r->resval.rstring) == L"LINE";
    zcutRelRb(g);
    EXPECT_TRUE(isLine);
}

} // namespace
