// Entity access: the entity-type table's names against the handling of each row, the names
// compared directly, the curve group readers (the ellipse under a negative extrusion), the two
// group tests, and entities of a drawing made by ezdxf opened with the codes of their classes.
#include "frametest.h"
#include "rasterize/entities.h"

#include "frame/keywords.h"
#include "frame/prompts.h"
#include "testsupport/runcommand.h"
#include "zcdb.h"
#include "zcdbtables.h"
#include "zced.h"
#include "frame/framestate.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>

namespace {

// Checks how entity data is read, first from lists built by hand and then from a drawing opened in
// the host. The hand-made cases chain groups in a ListBuilder and pass its head to the group
// readers, so the expected values follow directly from the groups given. The last test runs a
// script that writes a drawing, then walks its entities in the order the script added them and
// opens each by name. The fixture calls loadTables after the base set-up and before each test
// body; the tests then use the keyword table in frame() and the prompts.
class Entities : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        loadTables();
    }
};

// Each row's type name as the walker's handling of the row needs it: rows 13, 14 and 29 draw
// nothing, so the end marker that follows a polyline's vertices belongs on row 29; the rows
// that explode hold types the host can explode.
TEST_F(Entities, TheTypeTableNamesWhatEachRowHandles) {
    // The index is the row number, so the order of the literals is itself the expectation:
    // POLYLINE is row 0, VERTEX row 14, SEQEND row 29 and MLEADER row 32. A type inserted in the
    // middle would shift each row after it.
    const wchar_t* const names[33] = {L"POLYLINE",  L"ARC",     L"CIRCLE",    L"LINE",
                                      L"INSERT",    L"ENDBLK",  L"SHAPE",     L"TEXT",
                                      L"DIMENSION", L"POINT",   L"SOLID",     L"TRACE",
                                      L"ATTDEF",    L"ATTRIB",  L"VERTEX",    L"3DFACE",
                                      L"MTEXT",     L"ELLIPSE", L"REGION",    L"RAY",
                                      L"XLINE",     L"SPLINE",  L"TOLERANCE", L"LWPOLYLINE",
                                      L"HATCH",     L"LEADER",  L"3DSOLID",   L"BODY",
                                      L"MLINE",     L"SEQEND",  L"WIPEOUT",   L"ARCALIGNEDTEXT",
                                      L"MLEADER"};
    for (int row = 0; row < 33; row++)
        EXPECT_EQ(FindKeyword(frame().keywords.entityKinds, names[row]), row) << narrow(names[row]);
    // A name the table lacks answers -1, which cannot be mistaken for row 0.
    EXPECT_EQ(FindKeyword(frame().keywords.entityKinds, L"IMAGE"), -1);
    // the scan itself is never burnt nor erased; vertices are accepted without drawing
    EXPECT_TRUE(IsNeverRasterisedType(L"IMAGE"));
    EXPECT_TRUE(IsNeverRasterisedType(L"VIEWPORT"));
    // The comparison is case-sensitive, and a null name counts as no match.
    EXPECT_FALSE(IsNeverRasterisedType(L"image"));
    EXPECT_FALSE(IsNeverRasterisedType(nullptr));
    EXPECT_TRUE(IsVertexType(L"VERTEX"));
    EXPECT_FALSE(IsVertexType(L"LINE"));
}

// An entity list from (code, value) pairs: reals, points and texts by code.
struct ListBuilder {
    // Nodes are held by value, so an append may move them all; rbnext therefore stays null until
    // list() sets it.
    std::vector<resbuf> rb;
    std::vector<std::wstring> texts;
    ListBuilder& real(short code, double v) {
        resbuf r{};
        r.restype = code;
        r.resval.rreal = v;
        rb.push_back(r);
        return *this;
    }
    ListBuilder& point(short code, double x, double y, double z = 0) {
        resbuf r{};
        r.restype = code;
        r.resval.rpoint[0] = x;
        r.resval.rpoint[1] = y;
        r.resval.rpoint[2] = z;
        rb.push_back(r);
        return *this;
    }
    ListBuilder& integer(short code, short v) {
        resbuf r{};
        r.restype = code;
        r.resval.rint = v;
        rb.push_back(r);
        return *this;
    }
    // Only the pointer is kept, so the string must outlive the list; the tests pass literals. The
    // cast is needed because rstring is not const, and the readers get the list as const.
    ListBuilder& text(short code, const wchar_t* s) {
        resbuf r{};
        r.restype = code;
        r.resval.rstring = const_cast<wchar_t*>(s);
        rb.push_back(r);
        return *this;
    }
    // Links the nodes afresh on each call, which keeps the chain right after later appends. The
    // returned head is good only until the next append or the end of the builder. An empty builder
    // gives a null list.
    const resbuf* list() {
        for (size_t i = 0; i < rb.size(); i++)
            rb[i].rbnext = i + 1 < rb.size() ? &rb[i + 1] : nullptr;
        return rb.empty() ? nullptr : rb.data();
    }
};

TEST_F(Entities, CircularGroupsAreReadWithColourAndLineType) {
    ListBuilder b;
    b.text(0, L"ARC")
        .text(8, L"0")
        .text(6, L"DASHED")
        .point(10, 3, 4)
        .real(40, 2.5)
        .real(50, 0.5)
        .real(51, 2)
        .integer(62, 5);
    // Filled with 9 so that a field the reader fails to write shows up; radius2 has no group in
    // the list and must still come back as 0.
    ArcRecord arc{9, 9, 9, 9, 9, 9, 9};
    int32_t colour = 256;
    const wchar_t* linetype = L"";
    ReadCircularGroups(b.list(), &arc, &colour, &linetype);
    EXPECT_EQ(arc.xcenter, 3);
    EXPECT_EQ(arc.ycenter, 4);
    EXPECT_EQ(arc.radius, 2.5);
    EXPECT_EQ(arc.stangle, 0.5);
    EXPECT_EQ(arc.endangle, 2);
    EXPECT_EQ(arc.radius2, 0);
    EXPECT_EQ(colour, 5);
    EXPECT_STREQ(linetype, L"DASHED");

    ListBuilder circle;
    circle.text(0, L"CIRCLE").point(10, 1, 1).real(40, 1);
    colour = 7;
    linetype = L"KEPT";
    // Reuses the record of the first read: its start angle was 0.5, and the circle has no group
    // 50, so the 0 expected below shows that old angles do not leak through. Colour and line type
    // work the other way and keep what the caller put in.
    ReadCircularGroups(circle.list(), &arc, &colour, &linetype);
    EXPECT_EQ(colour, 7); // absent groups leave them
    EXPECT_STREQ(linetype, L"KEPT");
    EXPECT_EQ(arc.stangle, 0);
}

TEST_F(Entities, EllipseParametersAreReducedAndMirroredUnderANegativeExtrusion) {
    // With params false, groups 41 and 42 are left out; z = 0 leaves out group 210. A negative z
    // mirrors the range to (2 pi - end, 2 pi - start). For (-0.5, 1) that gives 2 pi - 1 and 2 pi
    // + 0.5; the second is more than 0.1 past a turn, so it drops to 0.5.
    const struct {
        const char* name;
        bool params;
        double start, end, z;
        double wantStart, wantEnd;
    } cases[] = {
        {"full ellipse: 0 to 2 pi", false, 0, 0, 1, 0, 2 * std::numbers::pi},
        {"an arc as given", true, 0.5, 2, 1, 0.5, 2},
        {"negative extrusion (0, pi/2) -> (3 pi/2, 2 pi)", true, 0, std::numbers::pi / 2, -1,
         1.5 * std::numbers::pi, 2 * std::numbers::pi},
        {"beyond a turn by more than 0.1 is reduced", true, 2 * std::numbers::pi + 0.5,
         4 * std::numbers::pi + 0.2, 1, 0.5, 0.2},
        {"within 0.1 beyond a turn stays", true, 0, 2 * std::numbers::pi + 0.05, 1, 0,
         2 * std::numbers::pi + 0.05},
        {"mirrored, then reduced", true, -0.5, 1, -1, 2 * std::numbers::pi - 1,
         2 * std::numbers::pi + 0.5 - 2 * std::numbers::pi},
        {"no extrusion group counts as +z", true, 1, 2, 0, 1, 2},
        {"a hundred turns come off at once", true, 200 * std::numbers::pi + 0.5, 1, 1, 0.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListBuilder b;
        // Group 11 is the major axis as a vector: (3, 4) has length 5, the ratio 0.5 makes the
        // minor radius 2.5, and the rotation is atan2(4, 3).
        b.text(0, L"ELLIPSE").point(10, 5, 6).point(11, 3, 4).real(40, 0.5);
        if (c.params) b.real(41, c.start).real(42, c.end);
        if (c.z != 0) b.point(210, 0, 0, c.z);
        EllipseRecord e{};
        int32_t colour = 0;
        const wchar_t* linetype = nullptr;
        ReadEllipseGroups(b.list(), &e, &colour, &linetype);
        EXPECT_NEAR(e.start, c.wantStart, 1e-12);
        EXPECT_NEAR(e.end, c.wantEnd, 1e-12);
        EXPECT_EQ(e.xcenter, 5);
        EXPECT_EQ(e.major, 5);
        EXPECT_EQ(e.minor, 2.5);
        EXPECT_NEAR(e.rotation, std::atan2(4.0, 3.0), 1e-15);
    }
}

// Hostile parameters: huge ones end up within a turn without a turn-by-turn walk.
TEST_F(Entities, HugeEllipseParametersDoNotHang) {
    // At 1e18 neighbouring doubles lie 128 apart, so subtracting 2 pi changes nothing and a loop
    // taking off one turn at a time would never end. Infinity has no remainder within a turn and
    // is expected back unchanged.
    for (double p : {1e300, -1e300, 1e18, std::numeric_limits<double>::infinity()}) {
        ListBuilder b;
        b.text(0, L"ELLIPSE").point(11, 1, 0).real(40, 1).real(41, p).real(42, p);
        EllipseRecord e{};
        int32_t colour = 0;
        const wchar_t* linetype = nullptr;
        ReadEllipseGroups(b.list(), &e, &colour, &linetype);
        if (std::isfinite(p)) {
            EXPECT_LE(e.start, 2 * std::numbers::pi + 0.1) << p;
        } else {
            EXPECT_EQ(e.start, p);
        }
    }
}

TEST_F(Entities, GroupSeventyAndTheBlockName) {
    ListBuilder none, two, named, empty, nameless;
    none.text(0, L"HATCH");
    two.text(0, L"HATCH").integer(70, 0).text(2, L"SOLID").integer(70, 1);
    named.text(0, L"DIMENSION").text(2, L"*D1").text(2, L"");
    empty.text(0, L"DIMENSION").text(2, L"").text(2, L"*D1");
    nameless.text(0, L"DIMENSION").integer(70, 32);
    // The second argument is the answer when no group 70 exists; -7 occurs in none of the lists,
    // so it can only be that default.
    EXPECT_EQ(FindGroup70(none.list(), -7), -7);
    EXPECT_EQ(FindGroup70(two.list(), -7), 1); // the last one
    EXPECT_TRUE(HasBlockName(named.list()));
    EXPECT_FALSE(HasBlockName(empty.list())); // the first group 2 decides
    EXPECT_FALSE(HasBlockName(nameless.list()));
    EXPECT_FALSE(HasBlockName(nullptr));
}

// A drawing ezdxf writes with one entity of each class the table knows and one it does not.
const char* const kDrawingScript = R"PY(
import sys, ezdxf
doc = ezdxf.new('R2000')
doc.linetypes.add('DASHED2', pattern=[0.75, 0.5, -0.25])
msp = doc.modelspace()
msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)])
msp.add_polyline2d([(0, 0), (2, 0), (2, 2)])
msp.add_text('abc', dxfattribs={'insert': (1, 1), 'height': 1})
msp.add_mtext('def', dxfattribs={'insert': (2, 2), 'char_height': 1})
msp.add_leader([(0, 0), (3, 3), (4, 3)])
msp.add_line((0, 0), (5, 5), dxfattribs={'linetype': 'DASHED2'})
doc.saveas(sys.argv[1])
)PY";

TEST_F(Entities, HostEntitiesOpenWithTheCodesOfTheirClasses) {
    std::string script = support.path + "/make.py", dxf = support.path + "/kinds.dxf";
    // The temporary stream closes at the end of this statement, so the script is completely on
    // disk before Python reads it.
    std::ofstream(script) << kDrawingScript;
    int status = -1;
    std::string out = runCommand("/usr/bin/python3 '" + script + "' '" + dxf + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(host->open(widen(dxf))) << transcript();
    // In the order the script adds the entities, because the walk below compares them one by one.
    // LINE must stay last: it ends the loop.
    const struct {
        const wchar_t* type;
        int32_t code;
    } want[] = {{L"LWPOLYLINE", ENTITY_CLASS_LWPOLYLINE},
                {L"POLYLINE", ENTITY_CLASS_POLYLINE2D},
                {L"TEXT", ENTITY_CLASS_TEXT},
                {L"MTEXT", ENTITY_CLASS_MTEXT},
                {L"LEADER", ENTITY_CLASS_LEADER},
                {L"LINE", ENTITY_CLASS_NONE}};
    zds_name ent;
    // A null previous name asks for the first entity of the drawing.
    ASSERT_EQ(zcdbEntNext(nullptr, ent), RTNORM);
    for (const auto& w : want) {
        SCOPED_TRACE(narrow(w.type));
        resbuf* list = zcdbEntGet(ent);
        ASSERT_NE(list, nullptr);
        const resbuf* type = list;
        while (type && type->restype != 0)
            type = type->rbnext;
        ASSERT_NE(type, nullptr);
        // Compared before the list is released, since the string belongs to it.
        EXPECT_STREQ(type->resval.rstring, w.type);
        zcutRelRb(list);
        host->clearTranscript();
        // Starts at 99 so that a code left unwritten cannot pass for a class code.
        int32_t code = 99;
        ZcDbEntity* e = OpenEntityWithClassCode(ent, &code);
        EXPECT_EQ(code, w.code);
        // A line has no class code here, so it is not opened and prompt 778 is shown instead. Only
        // the prompt's text before its first % is compared, as the rest is filled in when it is
        // printed.
        if (w.code == ENTITY_CLASS_NONE) {
            EXPECT_EQ(e, nullptr);
            std::string shown = transcript();
            std::string head = narrow(GetPrompt(778));
            EXPECT_NE(shown.find(head.substr(0, head.find('%'))), std::string::npos) << shown;
            EXPECT_NE(shown.find("Line"), std::string::npos) << shown; // the class name
        } else {
            ASSERT_NE(e, nullptr);
            // A successful open leaves the entity open, and the caller has to close it.
            e->close();
            EXPECT_EQ(transcript(), "");
        }
        // Stepping on from the last entity would fail the RTNORM assertion below.
        if (w.code == ENTITY_CLASS_NONE) break; // the last entity
        // step past the vertices and the end marker of the old-style polyline
        do {
            // Reads and overwrites the same name. After the POLYLINE, three vertices and the
            // SEQEND are passed over, and the fifth step stops on the TEXT.
            ASSERT_EQ(zcdbEntNext(ent, ent), RTNORM);
            list = zcdbEntGet(ent);
            type = list;
            while (type && type->restype != 0)
                type = type->rbnext;
            // Worked out while the list is still alive; type points into it and dangles after the
            // release.
            bool part = type && (wcscmp(type->resval.rstring, L"VERTEX") == 0 ||
                                 wcscmp(type->resval.rstring, L"SEQEND") == 0);
            zcutRelRb(list);
            if (!part) break;
        } while (true);
    }

    // the line type chosen and opened from the line's names
    ZcDbLinetypeTableRecord* lt = OpenEntityLinetype(L"", L"CONTINUOUS", L"DASHED2");
    ASSERT_NE(lt, nullptr);
    // The first number of the script's pattern, 0.75, is the total length; only 0.5 and -0.25 are
    // dashes.
    EXPECT_EQ(lt->numDashes(), 2);
    lt->close();
    // BYBLOCK takes the name from the first argument, where the call above used the entity's own
    // name and ignored the layer's.
    lt = OpenEntityLinetype(L"DASHED2", L"", L"BYBLOCK");
    ASSERT_NE(lt, nullptr);
    lt->close();
    EXPECT_EQ(OpenEntityLinetype(L"", L"", L"BYLAYER"), nullptr);
    EXPECT_EQ(OpenEntityLinetype(L"", L"", L"NOSUCH"), nullptr);

    // an entity name that is no entity
    zds_name bogus = {0, 0};
    int32_t code = 99;
    host->clearTranscript();
    // A failed open still writes the code, 0 in place of 99, and reports a message.
    EXPECT_EQ(OpenEntityWithClassCode(bogus, &code), nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_NE(transcript(), "");
}

} // namespace
