// Attribute texts burnt through temporary copies, on a drawing made with ezdxf around the
// fixture image: each attribute's engine calls must equal those of a plain TEXT of the same
// text where the attribute should appear, drawn by the walker; the copies are gone afterwards
// and a block reference hidden for the work is visible again, also after an exception.
#include "testsupport/testpaths.h"
#include "rasterfixture.h"
#include "rasterize/attributes.h"
#include "rasterize/shxfont.h"
#include "rasterize/walker.h"
#include "testsupport/runcommand.h"

#include "interact/cadservices.h"
#include "zcdbents.h"
#include "zced.h"
#include "frame/framestate.h"
#include "rasterize/rasterstate.h"

#include <cmath>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Every entity sits on a layer of its own name; REF* are the plain texts the attributes must
// look like once burnt.
const char* const kAttributeDrawing = R"PY(
import sys, math, ezdxf
doc = ezdxf.readfile(sys.argv[1])
doc.styles.new('T', dxfattribs={'font': 'shxtext.shx'})
for name in ['TOPDEF', 'REFTAG', 'DEFS', 'REFK', 'ATTBLOCK', 'REFVAL', 'OUTER', 'REFSCALED',
             'REFSCALEDK', 'HIDDENBLOCK']:
    doc.layers.add(name)
msp = doc.modelspace()
t = {'height': 1, 'style': 'T'}

# A top-level definition without a value shows its tag.
msp.add_attdef('TAG', (1, 8), dxfattribs=dict(t, layer='TOPDEF'))
msp.add_text('TAG', dxfattribs=dict(t, layer='REFTAG', insert=(1, 8)))

# Inside a block only the constant definition is burnt, moved by the reference.
defs = doc.blocks.new('DEFS', base_point=(0.5, 0))
defs.add_attdef('VAR', (0, 0), text='v', dxfattribs=dict(t, layer='0'))
k = defs.add_attdef('CONST', (1.5, 0.5), text='K', dxfattribs=dict(t, layer='0'))
k.dxf.flags = 2
msp.add_blockref('DEFS', (5, 2), dxfattribs={'layer': 'DEFS', 'rotation': 30})
a = math.radians(30)
x, y = 1.5 - 0.5, 0.5
msp.add_text('K', dxfattribs=dict(t, layer='REFK', rotation=30,
             insert=(5 + x * math.cos(a) - y * math.sin(a), 2 + x * math.sin(a) + y * math.cos(a))))

# A reference with a shown, an invisible and an empty attribute.
tagged = doc.blocks.new('TAGGED')
tagged.add_line((0, 0), (1, 0), dxfattribs={'layer': '0'})
ref = msp.add_blockref('TAGGED', (8, 2), dxfattribs={'layer': 'ATTBLOCK'})
ref.add_attrib('SHOWN', 'VAL', (8, 2), dxfattribs=t)
hid = ref.add_attrib('HID', 'SECRET', (8, 4), dxfattribs=t)
hid.dxf.flags = 1
ref.add_attrib('EMPTY', '', (8, 6), dxfattribs=t)
ref.add_attrib('MORE', 'W', (12, 2), dxfattribs=t)
msp.add_text('VAL', dxfattribs=dict(t, layer='REFVAL', insert=(8, 2)))
hidden = msp.add_blockref('TAGGED', (8, 6), dxfattribs={'layer': 'HIDDENBLOCK'})
hidden.add_attrib('SHOWN', 'NOT', (8, 6), dxfattribs=t)

# A block scaled (2, 3) that holds a reference with an attribute and a constant definition:
# both are burnt scaled by 2 both ways.
outer = doc.blocks.new('OUTER')
inner = outer.add_blockref('TAGGED', (1, 1), dxfattribs={'layer': '0'})
inner.add_attrib('SHOWN', 'S', (1, 1), dxfattribs=dict(t, layer='0'))
c = outer.add_attdef('C', (2, 0.5), text='C', dxfattribs=dict(t, layer='0'))
c.dxf.flags = 2
msp.add_blockref('OUTER', (2, 1), dxfattribs={'layer': 'OUTER', 'xscale': 2, 'yscale': 3})
msp.add_text('S', dxfattribs={'style': 'T', 'height': 2, 'layer': 'REFSCALED',
                              'insert': (4, 3)})
msp.add_text('C', dxfattribs={'style': 'T', 'height': 2, 'layer': 'REFSCALEDK',
                              'insert': (6, 2)})
doc.saveas(sys.argv[1])
)PY";

// Records the request before throwing, so a test can tell from g_calls that the burn did reach the
// engine and how many primitives it got through before the exception.
reditResult ThrowingEngine(const reditRequest& request) {
    RecordEngineCall(request);
    throw std::runtime_error("engine failure injected");
}

// Fixture for the attribute burns. Each test takes the engine calls of a plain reference text
// first, then runs the burn and compares g_calls with them, and checks that the entity counts are
// the same before and after.
class Attributes : public RasterTest {
  protected:
    void SetUp() override {
        RasterTest::SetUp();
        frame().curImage->units = 1;
        std::string from = SHX_TEST_FONTS; // appended piece by piece: GCC 12 warns falsely
        from += "/shxtext.shx";
        std::filesystem::copy_file(from, support.path + "/shxtext.shx",
                                   std::filesystem::copy_options::overwrite_existing);
        // The font must be in the support folder and the cache empty before the drawing is placed,
        // so that style T is resolved from this test's copy and not from a result cached by an
        // earlier test.
        ShxResetFontCache();
        placeImage(0, kAttributeDrawing);
    }
    void TearDown() override {
        ShxResetFontCache();
        RasterTest::TearDown();
    }
    // Walks the database in order and stops at the first entity whose group 8 equals the layer. A
    // block reference comes before its own attributes in that order, so the reference is what is
    // found even if an attribute shares its layer. When nothing matches, out is left as it was.
    static bool findOnLayer(const wchar_t* layer, zds_name out) {
        zds_name ent;
        for (int r = zcdbEntNext(nullptr, ent); r == RTNORM; r = zcdbEntNext(ent, ent)) {
            resbuf* list = zcdbEntGet(ent);
            // The comparison is finished and kept in a bool because the list is released before
            // the result is used, on the matching path as well as on the others.
            const bool match = wcscmp(textGroup(list, 8), layer) == 0;
            zcutRelRb(list);
            if (match) {
                out[0] = ent[0], out[1] = ent[1];
                return true;
            }
        }
        return false;
    }
    // The engine calls of the plain text on the layer, walked at the top level.
    std::vector<EngineCall> reference(const wchar_t* layer) {
        zds_name ent;
        EXPECT_TRUE(findOnLayer(layer, ent)) << narrow(layer);
        // Cleared before the walk so that only this text's calls are returned, and again after it
        // so that the burn under test starts from an empty record. The walk's result is not
        // checked here: a text that drew nothing gives an empty list, which expectSameCalls
        // rejects.
        g_calls.clear();
        RasterizeEntity(CurrentRasterWalk(), ent, nullptr, 1, 0, L"", 1);
        std::vector<EngineCall> calls = g_calls;
        g_calls.clear();
        return calls;
    }
    static void expectSameCalls(const std::vector<EngineCall>& got,
                                const std::vector<EngineCall>& want) {
        // Without this check two empty lists would count as equal, and a burn that draws nothing
        // would pass against a reference that drew nothing. The sizes are asserted before the
        // loops because both lists are indexed together. A failed ASSERT leaves only this helper,
        // so the calling test goes on.
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].code, want[i].code);
            // Codes must match exactly, while points may differ by 1e-6, since the burnt copy and
            // the reference text reach their coordinates through different arithmetic.
            ASSERT_EQ(got[i].points.size(), want[i].points.size());
            for (size_t k = 0; k < got[i].points.size(); k++)
                EXPECT_TRUE(samePoint(got[i].points[k], want[i].points[k], 1e-6))
                    << got[i].points[k].x << "," << got[i].points[k].y << " " << want[i].points[k].x
                    << "," << want[i].points[k].y;
        }
    }
    // The visibility group of an entity (0 visible) and of its attributes.
    static std::string visibility(const zds_name ent) {
        // Builds one digit for the entity itself and one for each attribute that follows it, so a
        // reference with four attributes, all visible, gives "00000".
        std::string out;
        zds_name e = {ent[0], ent[1]};
        for (bool first = true;; first = false) {
            resbuf* list = zcdbEntGet(e);
            if (!list) break;
            // Held as a string of its own, because the type is still needed after the list is
            // released.
            const std::wstring type = textGroup(list, 0);
            // Group 60 may be absent from the list, which means visible, hence the start at 0.
            int hidden = 0;
            for (const resbuf* rb = list; rb; rb = rb->rbnext)
                if (rb->restype == 60) hidden = rb->resval.rint;
            zcutRelRb(list);
            // The first entity may be of any type. After it, the first one that is not an ATTRIB
            // ends the run, so entities behind the reference are not counted.
            if (!first && type != L"ATTRIB") break;
            out += std::to_string(hidden);
            if (zcdbEntNext(e, e) != RTNORM) break;
        }
        return out;
    }
    // The kinds of model space as ezdxf reads a drawing file, with their counts.
    std::string ezdxfCensus(const std::string& dxf) const {
        const std::string script = support.path + "/census.py";
        // The stream is a temporary, destroyed at the end of this statement, so the script is
        // flushed and closed before Python opens it.
        std::ofstream(script) << "import sys, collections, ezdxf\n"
                                 "doc = ezdxf.readfile(sys.argv[1])\n"
                                 "c = collections.Counter(e.dxftype() for e in doc.modelspace())\n"
                                 "print(sorted(c.items()))\n";
        // Starts as a failure, so that a command which leaves it unset does not pass. Error output
        // is merged into the result and shown when the check fails.
        int status = -1;
        std::string out =
            runCommand("/usr/bin/python3 '" + script + "' '" + dxf + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    // The drawing saved now, against the drawing as it was read: no copy may stay behind.
    void expectSavedAsRead() {
        const std::string saved = support.path + "/saved_" + std::to_string(getpid()) + ".dxf";
        ASSERT_TRUE(host->save(widen(saved))) << transcript();
        // Counts every kind in model space, so it also notices a leftover of a kind that census()
        // does not list, such as a line.
        EXPECT_EQ(ezdxfCensus(saved), ezdxfCensus(support.path + "/placed.dxf"));
    }
    // What the drawing holds, by kind: no copy may stay behind.
    std::string census() const {
        std::string out;
        for (const wchar_t* type : {L"TEXT", L"MTEXT", L"INSERT", L"ATTDEF"})
            out += narrow(type) + "=" + std::to_string(host->entities(type).size()) + " ";
        return out;
    }
};

TEST_F(Attributes, ATopLevelDefinitionWithoutAValueShowsItsTag) {
    const std::vector<EngineCall> want = reference(L"REFTAG");
    const std::string before = census();
    zds_name def;
    ASSERT_TRUE(findOnLayer(L"TOPDEF", def));
    EXPECT_EQ(RasterizeAttdefText(def, nullptr, 1), 0) << transcript();
    expectSameCalls(g_calls, want);
    EXPECT_EQ(census(), before);
}

TEST_F(Attributes, InsideABlockOnlyConstantDefinitionsAreBurntWhereTheBlockPutsThem) {
    // K stands at (1.5, 0.5) in a block with base point (0.5, 0), which leaves (1, 0.5). Turned by
    // 30 degrees that is about (0.616, 0.933), and with the insertion point (5, 2) the text lands
    // at about (5.616, 2.933), where the reference text was put.
    const std::vector<EngineCall> want = reference(L"REFK");
    zds_name ref;
    ASSERT_TRUE(findOnLayer(L"DEFS", ref));
    const std::string before = census();
    EXPECT_EQ(RasterizeEntity(CurrentRasterWalk(), ref, nullptr, 1, 0, L"", 1), WALK_DRAWN)
        << transcript();
    expectSameCalls(g_calls, want); // the constant K; the variable v not at all
    EXPECT_EQ(census(), before);
}

TEST_F(Attributes, AReferenceBurnsItsVisibleAttributesWithTextAndIsShownAgain) {
    std::vector<EngineCall> want = reference(L"REFVAL");
    zds_name ref;
    ASSERT_TRUE(findOnLayer(L"ATTBLOCK", ref));
    const std::string before = census();
    // One digit for the reference and four for SHOWN, HID, EMPTY and MORE. HID is invisible
    // through its attribute flag and not through group 60, so it reads 0 here too.
    EXPECT_EQ(visibility(ref), "00000");
    EXPECT_EQ(RasterizeBlockAttributes(ref, nullptr, 1), 0) << transcript();
    // VAL, then W; the invisible and the empty attribute are left out.
    ASSERT_GT(g_calls.size(), want.size());
    // W has no reference text, so only the calls of VAL are compared. The size check above shows
    // that more calls followed and keeps this range inside the vector.
    std::vector<EngineCall> first(g_calls.begin(), g_calls.begin() + want.size());
    expectSameCalls(first, want);
    EXPECT_EQ(visibility(ref), "00000");
    EXPECT_EQ(census(), before);
    // A reference that is invisible itself burns nothing.
    ASSERT_TRUE(findOnLayer(L"HIDDENBLOCK", ref));
    ZcDbObjectId id;
    ASSERT_EQ(zcdbGetObjectId(id, ref), Zcad::eOk);
    ZcDbEntity* hidden = nullptr;
    ASSERT_EQ(zcdbOpenObject(hidden, id, ZcDb::kForWrite), Zcad::eOk);
    // The false leaves the subentities alone: it is the reference's own visibility that must stop
    // the burn.
    hidden->setVisibility(ZcDb::kInvisible, false);
    // Must be closed before the burn, which could not open the reference while it is still open
    // for write here.
    hidden->close();
    g_calls.clear();
    // Having nothing to burn is a success, not an error, so the result is 0 just as after a real
    // burn.
    EXPECT_EQ(RasterizeBlockAttributes(ref, nullptr, 1), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Attributes, AReferenceIsShownAgainWhenTheBurnThrows) {
    zds_name ref;
    ASSERT_TRUE(findOnLayer(L"ATTBLOCK", ref));
    const std::string before = census();
    rasterize().engine = ThrowingEngine;
    {
        // The walker's own text path is not exception safe; what it leaks is not this test's.
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler leaksIgnored;
#endif
        EXPECT_THROW(RasterizeBlockAttributes(ref, nullptr, 1), std::runtime_error);
    }
    // Exactly one call: the burn got as far as the engine, and the exception ended it at the first
    // primitive instead of being swallowed and followed by more.
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(visibility(ref), "00000");
    EXPECT_EQ(census(), before);
    expectSavedAsRead();
}

TEST_F(Attributes, AScaledBlockBurnsItsAttributeTextsScaledByItsXFactor) {
    // The x factor 2 is used both ways, although the block is scaled (2, 3) at (2, 1). S at (1, 1)
    // goes to (2 + 2, 1 + 2) = (4, 3), where a y factor of 3 would give y = 4. C at (2, 0.5) goes
    // to (6, 2), and both heights grow from 1 to 2.
    std::vector<EngineCall> want = reference(L"REFSCALED");
    const std::vector<EngineCall> constant = reference(L"REFSCALEDK");
    want.insert(want.end(), constant.begin(), constant.end());
    zds_name ref;
    ASSERT_TRUE(findOnLayer(L"OUTER", ref));
    const std::string before = census();
    EXPECT_EQ(RasterizeEntity(CurrentRasterWalk(), ref, nullptr, 1, 0, L"", 1), WALK_DRAWN)
        << transcript();
    // S is burnt as the inner reference is met, then the inner block's line, then C.
    ASSERT_EQ(g_calls.size(), want.size() + 1);
    // The calls of S come first, so their number is the index of the line. If S took 5 calls and C
    // took 3, there would be 9 in all, with the line at index 5. The two ranges below leave it out
    // before comparing.
    EXPECT_EQ(g_calls[want.size() - constant.size()].code, REDIT_LINE);
    std::vector<EngineCall> got(g_calls.begin(), g_calls.begin() + (want.size() - constant.size()));
    got.insert(got.end(), g_calls.end() - constant.size(), g_calls.end());
    expectSameCalls(got, want);
    EXPECT_EQ(census(), before);
    expectSavedAsRead();
}

// The MText of an attribute is copied with its columns, line spacing and direction: the copy,
// erased after the burn, still holds them.
TEST_F(Attributes, AnMTextAttributeKeepsItsLayoutInTheCopy) {
    zds_name refName;
    ASSERT_TRUE(findOnLayer(L"ATTBLOCK", refName));
    ZcDbObjectId refId;
    ASSERT_EQ(zcdbGetObjectId(refId, refName), Zcad::eOk);
    {
        ZcDbBlockReference* ref = nullptr;
        ASSERT_EQ(zcdbOpenObject(ref, refId, ZcDb::kForRead), Zcad::eOk);
        ZcDbObjectIterator* it = ref->attributeIterator();
        ZcDbAttribute* a = nullptr;
        // The iterator has not been stepped, so this is the first attribute, SHOWN. The iterator
        // belongs to the caller and is deleted once the id has been used.
        ASSERT_EQ(zcdbOpenObject(a, it->objectId(), ZcDb::kForWrite), Zcad::eOk);
        delete it;
        ref->close();
        ZcDbMText m;
        m.setLocation(ZcGePoint3d(2, 8, 0));
        m.setTextHeight(1);
        m.setTextStyle(L"T");
        // \P is the paragraph break of MText, so the contents are two lines, AB and CD.
        m.setContents(L"AB\\PCD");
        m.setLineSpacingStyle(2);
        m.setLineSpacingFactor(2);
        m.setDirection(ZcGeVector3d(0, 1, 0));
        ASSERT_EQ(m.setColumnType(1), Zcad::eOk);
        m.setColumnCount(2);
        m.setColumnWidth(3);
        m.setColumnGutterWidth(0.5);
        m.setColumnHeight(0, 1.5);
        m.setColumnHeight(1, 2.5);
        m.setColumnFlowReversed(true);
        ASSERT_EQ(a->setMTextAttribute(&m), Zcad::eOk);
        // Closed before the burn, which has to open the same attribute itself.
        a->close();
    }
    const std::string before = census();
    EXPECT_EQ(RasterizeBlockAttributes(refName, nullptr, 1), 0) << transcript();
    EXPECT_FALSE(g_calls.empty());
    EXPECT_EQ(census(), before);
    // The copy is the erased MTEXT of the drawing.
    ZcDbMText* copy = nullptr;
    // Tries the handles 1 to FFF, written in hexadecimal as handles are. An unknown handle or an
    // object of another class is passed over, and a live MTEXT is closed and passed over, so the
    // loop stops at the first erased one and leaves it open for the checks below.
    for (int handle = 1; handle < 4096 && !copy; handle++) {
        wchar_t text[16];
        swprintf(text, 16, L"%X", handle);
        ZcDbObjectId id;
        if (host->database()->getZcDbObjectId(id, false, ZcDbHandle(text)) != Zcad::eOk) continue;
        // The last argument allows erased objects to be opened; without it the copy could not be
        // reached any more.
        if (zcdbOpenObject(copy, id, ZcDb::kForRead, true) != Zcad::eOk) copy = nullptr;
        if (copy && !copy->isErased()) {
            copy->close();
            copy = nullptr;
        }
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::wstring(copy->contents()), L"AB\\PCD");
    EXPECT_EQ(std::wstring(copy->textStyleName()), L"T");
    EXPECT_EQ(copy->lineSpacingStyle(), 2);
    EXPECT_EQ(copy->lineSpacingFactor(), 2);
    // The direction (0, 1, 0) set above comes back as a quarter turn. It is an angle and so
    // compared with a tolerance, while the other numbers are stored values that must come back
    // exactly.
    EXPECT_NEAR(copy->rotation(), std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(copy->columnType(), 1);
    EXPECT_EQ(copy->columnCount(), 2);
    EXPECT_EQ(copy->columnWidth(), 3);
    EXPECT_EQ(copy->columnGutterWidth(), 0.5);
    EXPECT_TRUE(copy->columnFlowReversed());
    EXPECT_FALSE(copy->columnAutoHeight());
    double h0 = 0, h1 = 0;
    EXPECT_EQ(copy->getColumnHeight(0, h0), Zcad::eOk);
    EXPECT_EQ(copy->getColumnHeight(1, h1), Zcad::eOk);
    EXPECT_EQ(h0, 1.5);
    EXPECT_EQ(h1, 2.5);
    // Still open for read from the search, and released before the drawing is saved.
    copy->close();
    expectSavedAsRead();
}

// Entities of the wrong class, and names without an object, fail with their message.
TEST_F(Attributes, TheWrongEntityIsRefused) {
    zds_name text;
    ASSERT_TRUE(findOnLayer(L"REFVAL", text));
    // Emptied so that the message looked for below can only come from these two calls.
    host->clearTranscript();
    EXPECT_EQ(RasterizeAttdefText(text, nullptr, 1), 2);
    EXPECT_EQ(RasterizeBlockAttributes(text, nullptr, 1), 2);
    EXPECT_NE(transcript().find("The entity is a"), std::string::npos) << transcript();
    EXPECT_TRUE(g_calls.empty());
    // A null name refers to no entity, and is refused with the same 2 as an entity of the wrong
    // class.
    const zds_name none = {0, 0};
    EXPECT_EQ(RasterizeAttdefText(none, nullptr, 1), 2);
}

} // namespace
