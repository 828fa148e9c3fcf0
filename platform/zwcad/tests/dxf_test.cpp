// dxf_test.cpp - drawings in and out as DXF: a drawing with every supported entity type and
// table, written by ezdxf, is opened, saved, reopened, modified, saved and reopened again; each
// step is compared entity by entity and through ezdxf as an independent reader. Malformed
// files give a clear error.
#include "dxfnames.h"
#include "testutil.h"
#include "zwhost_session.h"

#include <algorithm>
#include <cmath>

namespace {

std::string data(const std::string& name) {
    return dataFile(name);
}

std::wstring wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// What ezdxf sees of a drawing, in the fields the host keeps, rounded to 1e-9.
const char* kListing = R"PY(
def r(v):
    if isinstance(v, (list, tuple)) or hasattr(v, 'x'):
        return tuple(round(float(c), 9) + 0.0 for c in v)
    return round(float(v), 9) + 0.0
for name in ('$INSUNITS', '$LIMMIN', '$LIMMAX', '$TEXTSIZE', '$CELTSCALE', '$CLAYER'):
    v = doc.header.get(name)
    print('header', name, r(v) if not isinstance(v, (str, int)) else v)
for l in sorted(doc.layers, key=lambda l: l.dxf.name.upper()):
    print('layer', l.dxf.name, l.color, l.is_on(), l.is_frozen(), l.is_locked(), l.dxf.linetype)
for lt in sorted(doc.linetypes, key=lambda l: l.dxf.name.upper()):
    pattern = [] if lt.pattern_tags is None else [r(t.value) for t in lt.pattern_tags.tags if t.code == 49]
    print('ltype', lt.dxf.name, pattern)
for st in sorted(doc.styles, key=lambda s: s.dxf.name.upper()):
    print('style', st.dxf.name, r(st.dxf.height), r(st.dxf.width), st.dxf.font)
sort = dict(msp.get_redraw_order())
print('order', [e.dxf.handle for e in sorted(msp, key=lambda e: int(sort.get(e.dxf.handle, e.dxf.handle), 16))])
for e in msp:
    t = e.dxftype()
    head = (t, e.dxf.handle, e.dxf.layer, e.dxf.color)
    if t == 'LINE': g = (r(e.dxf.start), r(e.dxf.end))
    elif t == 'CIRCLE': g = (r(e.dxf.center), r(e.dxf.radius))
    elif t == 'ARC': g = (r(e.dxf.center), r(e.dxf.radius), r(e.dxf.start_angle), r(e.dxf.end_angle))
    elif t == 'POINT': g = r(e.dxf.location)
    elif t == 'SOLID': g = tuple(r(e.dxf.get('vtx%d' % i)) for i in range(4))
    elif t == 'LWPOLYLINE': g = (e.closed, r(e.dxf.elevation), r(e.dxf.const_width),
                                 [r(p) for p in e.get_points('xyseb')])
    elif t == 'POLYLINE': g = (e.dxf.flags, [(r(v.dxf.location), r(v.dxf.bulge)) for v in e.vertices])
    elif t == 'SPLINE': g = (e.dxf.degree, [r(p) for p in e.fit_points])
    elif t == 'TEXT': g = (r(e.dxf.insert), r(e.dxf.height), e.dxf.text, r(e.dxf.rotation),
                           e.dxf.style, r(e.dxf.width))
    elif t == 'MTEXT': g = (r(e.dxf.insert), r(e.dxf.char_height), e.text, r(e.dxf.width),
                            e.dxf.attachment_point)
    else: g = 'unexpected'
    print(*head, g)
a = doc.audit()
print('audit errors', len(a.errors))
)PY";

// Every model-space entity's group list keyed by handle, for entity-by-entity comparison.
std::map<std::wstring, std::vector<std::wstring>> snapshot(const HostSession& s) {
    std::map<std::wstring, std::vector<std::wstring>> out;
    for (const ZwEntityView& e : s.entities()) {
        std::vector<std::wstring>& v = out[e.handle];
        for (const ZwGroup& g : e.groups) {
            if (g.code < 0) continue; // the entity name differs between sessions
            wchar_t buf[160];
            switch (g.kind) {
            case ZwGroup::kText:
                v.push_back(std::to_wstring(g.code) + L"=" + g.text);
                break;
            case ZwGroup::kReal:
                swprintf(buf, 160, L"%d=%.12g", g.code, g.real);
                break;
            case ZwGroup::kInt:
                swprintf(buf, 160, L"%d=%lld", g.code, (long long)g.integer);
                break;
            case ZwGroup::kPoint:
                swprintf(buf, 160, L"%d=%.12g,%.12g,%.12g", g.code, g.point.x, g.point.y,
                         g.point.z);
                break;
            case ZwGroup::kHandle:
                swprintf(buf, 160, L"%d=%llx", g.code, (unsigned long long)g.id.handle().value());
                break;
            }
            if (g.kind != ZwGroup::kText) v.push_back(buf);
        }
    }
    return out;
}

struct RoundTrip : ::testing::Test {
    ScratchDir dir;
};

TEST_F(RoundTrip, EveryTypeAndTableSurvivesOpenSaveReopen) {
    std::string fixture = data("every_type.dxf");
    int status = -1;
    std::string original = ezdxf(fixture, kListing, &status);
    ASSERT_EQ(status, 0) << original;
    ASSERT_EQ(original.find("unexpected"), std::string::npos) << original;
    std::map<std::wstring, std::vector<std::wstring>> before;
    {
        HostSession s;
        ASSERT_TRUE(s.open(wide(fixture))) << narrow(s.transcript());
        EXPECT_EQ(s.entities().size(), 11u);
        EXPECT_EQ(s.sysvar(L"CLAYER"), L"Walls");
        before = snapshot(s);
        ASSERT_TRUE(s.save(dir.wfile("a.dxf")));
    }
    std::string saved = ezdxf(dir.file("a.dxf"), kListing, &status);
    EXPECT_EQ(status, 0) << saved;
    EXPECT_EQ(saved, original);
    HostSession s;
    ASSERT_TRUE(s.open(dir.wfile("a.dxf")));
    EXPECT_EQ(snapshot(s), before);
}

// Changes made through entity lists and host commands are in the next file, and nothing else
// changes.
TEST_F(RoundTrip, ModifySaveReopen) {
    std::map<std::wstring, std::vector<std::wstring>> modified;
    std::wstring lineHandle;
    {
        HostSession s;
        ASSERT_TRUE(s.open(wide(data("every_type.dxf"))));
        zds_name e;
        ASSERT_EQ(zcdbEntNext(nullptr, e), RTNORM); // the first LINE
        resbuf* list = zcdbEntGet(e);
        for (resbuf* p = list; p; p = p->rbnext)
            if (p->restype == 11) p->resval.rpoint[1] = 77;
        ASSERT_EQ(zcdbEntMod(list), RTNORM);
        zcutRelRb(list);
        s.run(L"CIRCLE\n1,2\n3\n");
        for (const ZwEntityView& v : s.entities(L"POINT")) {
            std::wstring h = v.handle;
            s.run(L"ERASE\nhandles " + h + L"\n\n");
        }
        EXPECT_TRUE(s.entities(L"POINT").empty());
        lineHandle = s.entities(L"LINE")[0].handle;
        modified = snapshot(s);
        ASSERT_TRUE(s.save(dir.wfile("b.dxf"), ZcApDocument::k2007_dxf));
    }
    HostSession s;
    ASSERT_TRUE(s.open(dir.wfile("b.dxf")));
    EXPECT_EQ(snapshot(s), modified);
    int status = -1;
    std::string py = ezdxf(dir.file("b.dxf"),
                           "print(len(msp.query('POINT')), len(msp.query('CIRCLE')))\n"
                           "print(doc.entitydb['" +
                               narrow(lineHandle) + "'].dxf.end)",
                           &status);
    EXPECT_EQ(status, 0) << py;
    EXPECT_EQ(py, "0 2\n(100.0, 77.0, 0.0)\n");
}

TEST_F(RoundTrip, NewDrawingWithTablesObjectsAndPaperSpace) {
    {
        HostSession s;
        s.newDrawing();
        ZcDbDatabase* db = s.database();
        ZcDbLinetypeTable* ltt = nullptr;
        ASSERT_EQ(db->getLinetypeTable(ltt, ZcDb::kForWrite), Zcad::eOk);
        auto* lt = new ZcDbLinetypeTableRecord;
        lt->setName(L"DOTS");
        lt->setComments(L". . .");
        lt->setNumDashes(2);
        lt->setDashLengthAt(0, 0.0);
        lt->setDashLengthAt(1, -0.5);
        ZcDbObjectId ltId;
        ASSERT_EQ(ltt->add(ltId, lt), Zcad::eOk);
        lt->close();
        ltt->close();
        ZcDbLayerTable* lyt = nullptr;
        ASSERT_EQ(db->getLayerTable(lyt, ZcDb::kForWrite), Zcad::eOk);
        auto* layer = new ZcDbLayerTableRecord;
        layer->setName(L"Grid");
        layer->setLinetypeObjectId(ltId);
        layer->setColor(ZcCmColor(8));
        layer->setIsOff(true);
        ASSERT_EQ(lyt->add(layer), Zcad::eOk);
        layer->close();
        lyt->close();
        // An entity with an extension dictionary holding a dictionary, on paper space.
        ZcDbBlockTable* bt = nullptr;
        ZcDbBlockTableRecord* ps = nullptr;
        db->getBlockTable(bt, ZcDb::kForRead);
        bt->getAt(ZCDB_PAPER_SPACE, ps, ZcDb::kForWrite);
        bt->close();
        auto* c = new ZcDbCircle(ZcGePoint3d(1, 1, 0), ZcGeVector3d::kZAxis, 4);
        ps->appendZcDbEntity(c);
        c->setLayer(L"Grid");
        c->createExtensionDictionary();
        ZcDbDictionary* xd = nullptr;
        zcdbOpenObject(xd, c->extensionDictionary(), ZcDb::kForWrite);
        auto* inner = new ZcDbDictionary;
        ZcDbObjectId innerId;
        xd->setAt(L"ZEL_DATA", inner, innerId);
        inner->close();
        xd->close();
        c->close();
        ps->close();
        ASSERT_TRUE(s.save(dir.wfile("c.dxf")));
    }
    int status = -1;
    std::string py =
        ezdxf(dir.file("c.dxf"),
              "l = doc.layers.get('Grid'); print(l.color, l.is_on(), l.dxf.linetype)\n"
              "print([round(t.value, 6) for t in doc.linetypes.get('DOTS').pattern_tags.tags if "
              "t.code == 49])\n"
              "c = doc.active_layout().query('CIRCLE')[0]\n"
              "print(c.dxf.radius, c.has_extension_dict, 'ZEL_DATA' in c.get_extension_dict())\n"
              "print(len(doc.audit().errors))",
              &status);
    EXPECT_EQ(status, 0) << py;
    EXPECT_EQ(py, "8 False DOTS\n[0.0, -0.5]\n4.0 True True\n0\n");
    HostSession s;
    ASSERT_TRUE(s.open(dir.wfile("c.dxf")));
    EXPECT_TRUE(s.entities().empty()); // the circle is on paper space
    ZcDbBlockTable* bt = nullptr;
    ZcDbBlockTableRecord* ps = nullptr;
    s.database()->getBlockTable(bt, ZcDb::kForRead);
    ASSERT_EQ(bt->getAt(ZCDB_PAPER_SPACE, ps, ZcDb::kForRead), Zcad::eOk);
    bt->close();
    ZcDbBlockTableRecordIterator* it = nullptr;
    ps->newIterator(it);
    ASSERT_FALSE(it->done());
    ZcDbEntity* e = nullptr;
    ASSERT_EQ(it->getEntity(e, ZcDb::kForRead), Zcad::eOk);
    ZcDbDictionary* xd = nullptr;
    ASSERT_EQ(zcdbOpenObject(xd, e->extensionDictionary(), ZcDb::kForRead), Zcad::eOk);
    EXPECT_TRUE(xd->has(L"ZEL_DATA"));
    EXPECT_EQ(xd->ownerId(), e->objectId());
    xd->close();
    EXPECT_STREQ(e->layer(), L"Grid");
    e->close();
    delete it;
    ps->close();
}

// Text in UTF-8, MTEXT contents longer than one DXF group, and values at full precision.
TEST_F(RoundTrip, LongTextUnicodeAndPrecision) {
    std::wstring longText;
    for (int i = 0; i < 60; i++)
        longText += L"line " + std::to_wstring(i) + L"\\P";
    std::map<std::wstring, std::vector<std::wstring>> before;
    {
        HostSession s;
        s.newDrawing();
        zds_point p = {1.0 / 3, 2.0 / 7, 0};
        resbuf* m = zcutBuildList(RTDXF0, L"MTEXT", 10, p, 1, longText.c_str(), RTNONE);
        ASSERT_EQ(zcdbEntMake(m), RTNORM);
        zcutRelRb(m);
        resbuf* t = zcutBuildList(RTDXF0, L"TEXT", 10, p, 40, 1.0, 1,
                                  L"Ma\u00DFstab \u00BD \u03A9 \u20AC", RTNONE);
        ASSERT_EQ(zcdbEntMake(t), RTNORM);
        zcutRelRb(t);
        before = snapshot(s);
        ASSERT_TRUE(s.save(dir.wfile("t.dxf")));
    }
    int status = -1;
    std::string py =
        ezdxf(dir.file("t.dxf"),
              "m = msp.query('MTEXT')[0]; t = msp.query('TEXT')[0]\n"
              "from ezdxf.lldxf.encoding import decode_dxf_unicode\n"
              "print(len(m.text), m.dxf.insert.x == 1/3,\n"
              "      decode_dxf_unicode(t.dxf.text) == 'Ma\\u00dfstab \\u00bd \\u03a9 \\u20ac')",
              &status);
    EXPECT_EQ(status, 0) << py;
    EXPECT_EQ(py, std::to_string(longText.size()) + " True True\n");
    HostSession s;
    ASSERT_TRUE(s.open(dir.wfile("t.dxf")));
    EXPECT_EQ(snapshot(s), before);
}

// A record keeps its values packed with their lengths: values about the lengths where the
// packing changes (one byte up to 254, more beyond) and longer than 65,535 bytes come back
// whole, from a record saved as read and from one whose groups a change unpacked.
TEST_F(RoundTrip, LongValuesComeBackWhole) {
    const size_t lengths[] = {254, 255, 256, 70000};
    std::string text = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
                       "0\nSECTION\n2\nENTITIES\n";
    std::vector<std::string> values;
    for (size_t n : lengths) {
        std::string v = std::to_string(n) + ":";
        while (v.size() < n)
            v += static_cast<char>('a' + v.size() % 26);
        values.push_back(v);
        text += "0\nTEXT\n5\n" + std::to_string(100 + values.size()) +
                "\n100\nAcDbEntity\n8\n0\n100\nAcDbText\n10\n1.0\n20\n2.0\n30\n0.0\n40\n2.5\n1\n" +
                v + "\n100\nAcDbText\n0\nACME_NOTE\n5\n" + std::to_string(200 + values.size()) +
                "\n100\nAcDbEntity\n8\n0\n1\n" + v + "\n";
    }
    dir.write("long.dxf", text + "0\nENDSEC\n0\nEOF\n");
    HostSession s;
    ASSERT_TRUE(s.open(dir.wfile("long.dxf"))) << narrow(s.transcript());
    ASSERT_TRUE(s.save(dir.wfile("same.dxf")));
    // A changed TEXT is written as the host has it, merged with what it read.
    EXPECT_EQ(s.run(L"CHANGE\nhandles 101\n\nProperties\nColor\n3\n\n"), 0)
        << narrow(s.transcript());
    ASSERT_TRUE(s.save(dir.wfile("changed.dxf")));
    EXPECT_TRUE(readBytes(dir.file("changed.dxf")) != readBytes(dir.file("same.dxf")))
        << narrow(s.transcript());
    for (const char* file : {"same.dxf", "changed.dxf"}) {
        std::string saved = readBytes(dir.file(file));
        for (const std::string& v : values) {
            size_t first = saved.find("\n" + v + "\n");
            ASSERT_NE(first, std::string::npos) << file << ": " << v.substr(0, 8);
            EXPECT_NE(saved.find("\n" + v + "\n", first + 1), std::string::npos)
                << file << ": " << v.substr(0, 8) << " once only";
        }
    }
}

// Every kind of entity ezdxf writes into a DXF 2000 file, with blocks, attributes, paper
// space, extended data, true colours, lineweights, groups, records and an image: opened and
// saved unchanged, then after edits of single entities, ezdxf finds everything else as it
// was. A save under the drawing's own name (QSAVE) keeps it as well.
TEST_F(RoundTrip, WhatTheHostDoesNotModelIsWrittenBackUnchanged) {
    std::string fixture = data("all_kinds.dxf"), copy = dir.file("copy.dxf");
    dir.write("copy.dxf", readBytes(fixture));
    std::wstring line, ellipse, mtext;
    {
        HostSession s;
        ASSERT_TRUE(s.open(wide(copy))) << narrow(s.transcript());
        EXPECT_EQ(s.transcript().find(L"dropped"), std::wstring::npos) << narrow(s.transcript());
        for (const ZwEntityView& e : s.entities()) {
            if (e.type == L"LINE") line = e.handle;
            if (e.type == L"ELLIPSE") ellipse = e.handle;
            if (e.type == L"MTEXT") mtext = e.handle;
        }
        ASSERT_TRUE(!line.empty() && !ellipse.empty() && !mtext.empty());
        ASSERT_TRUE(s.save(dir.wfile("same.dxf")));
        ASSERT_EQ(s.run(L"save\n"), 0); // QSAVE over the copy
        // One entity of a kind the host models, one it does not, each changed alone.
        EXPECT_EQ(s.run(L"CHANGE\nhandles " + line + L"\n\n5,5\nCHANGE\nhandles " + ellipse +
                        L"\n\nProperties\nColor\n3\n\nROTATE\nhandles " + mtext + L"\n\n0,0\n90\n"),
                  0)
            << narrow(s.transcript());
        ASSERT_TRUE(s.save(dir.wfile("edited.dxf")));
    }
    EXPECT_NE(ezdxfCompare(fixture, dir.file("same.dxf")).find("differences 0"), std::string::npos)
        << ezdxfCompare(fixture, dir.file("same.dxf"));
    EXPECT_NE(ezdxfCompare(fixture, copy).find("differences 0"), std::string::npos);
    std::string edited = ezdxfCompare(fixture, dir.file("edited.dxf"));
    EXPECT_NE(edited.find("differences 3\n"), std::string::npos) << edited;
    int status = -1;
    std::string py = ezdxf(dir.file("edited.dxf"),
                           "l = doc.entitydb['" + narrow(line) +
                               "']\n"
                               "print(tuple(l.dxf.end), l.dxf.lineweight, l.dxf.layer,\n"
                               "      l.get_xdata('ZELTEST')[0].value)\n"
                               "print(doc.entitydb['" +
                               narrow(ellipse) +
                               "'].dxf.color)\n"
                               "print(round(doc.entitydb['" +
                               narrow(mtext) + "'].dxf.rotation, 9))",
                           &status);
    EXPECT_EQ(status, 0) << py;
    EXPECT_EQ(py, "(5.0, 5.0, 0.0) 35 Heavy x\n3\n120.0\n");
}

// True colours and transparency (DXF 2004): kept where nothing changed; a colour number set
// by the host replaces an entity's true colour.
TEST_F(RoundTrip, TrueColoursAreKept) {
    std::string fixture = data("true_colour.dxf");
    std::wstring line;
    {
        HostSession s;
        ASSERT_TRUE(s.open(wide(fixture))) << narrow(s.transcript());
        ASSERT_TRUE(s.save(dir.wfile("same.dxf"), ZcApDocument::k2004_dxf));
        line = s.entities(L"LINE")[0].handle;
        ASSERT_EQ(s.run(L"CHANGE\nhandles " + line + L"\n\nProperties\nColor\n3\n\n"), 0);
        ASSERT_TRUE(s.save(dir.wfile("edited.dxf"), ZcApDocument::k2004_dxf));
    }
    EXPECT_NE(ezdxfCompare(fixture, dir.file("same.dxf")).find("differences 0"), std::string::npos)
        << ezdxfCompare(fixture, dir.file("same.dxf"));
    int status = -1;
    std::string listing =
        "for e in msp: print(e.dxftype(), e.dxf.color, e.rgb, round(e.transparency, 2))\n"
        "print(doc.layers.get('Tinted').rgb)";
    std::string py = ezdxf(dir.file("edited.dxf"), listing, &status);
    EXPECT_EQ(status, 0) << py;
    EXPECT_EQ(py, "LINE 3 None 0.5\nCIRCLE 256 (1, 2, 3) 0.0\nELLIPSE 256 (200, 100, 50) 0.0\n"
                  "(10, 20, 30)\n");
}

// A drawing of an older version (no subclass markers, no handles of its own) keeps what the
// host does not model too, in the version the host writes.
TEST_F(RoundTrip, OlderDrawingsKeepTheirContents) {
    int status = -1;
    std::string out = python(R"PY(
import sys, ezdxf
doc = ezdxf.new('R12')
msp = doc.modelspace()
b = doc.blocks.new('B'); b.add_line((0, 0), (1, 0)); b.add_attdef('T', (0, 0))
msp.add_blockref('B', (2, 2)).add_auto_attribs({'T': 'x'})
msp.add_polyline3d([(0, 0, 0), (1, 1, 1)])
msp.add_line((0, 0), (1, 1))
doc.saveas(sys.argv[1])
)PY",
                             {dir.file("r12.dxf")}, &status);
    ASSERT_EQ(status, 0) << out;
    {
        HostSession s;
        ASSERT_TRUE(s.open(dir.wfile("r12.dxf"))) << narrow(s.transcript());
        ASSERT_TRUE(s.save(dir.wfile("r12out.dxf")));
    }
    std::string py = ezdxf(dir.file("r12out.dxf"),
                           "print(doc.dxfversion, [e.dxftype() for e in msp])\n"
                           "i = msp.query('INSERT')[0]; p = msp.query('POLYLINE')[0]\n"
                           "print([a.dxf.text for a in i.attribs], tuple(list(p.points())[1]))\n"
                           "print([e.dxftype() for e in doc.blocks['B']])",
                           &status);
    EXPECT_EQ(status, 0) << py;
    EXPECT_EQ(py, "AC1015 ['INSERT', 'POLYLINE', 'LINE']\n['x'] (1.0, 1.0, 1.0)\n"
                  "['LINE', 'ATTDEF']\n");
}

TEST_F(RoundTrip, MalformedFilesGiveAClearError) {
    struct Bad {
        const char* name;
        std::string text;
        const wchar_t* message;
    };
    const Bad bads[] = {
        {"bad_group_code.dxf", "  0\nSECTION\n  2\nENTITIES\nXX\nLINE\n",
         L"line 5: bad group code"},
        {"bad_number.dxf",
         "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n1.5x\n  0\nENDSEC\n  0\nEOF\n",
         L"line 8: bad number"},
        // A header integer far beyond 64 bits: refused, never converted.
        {"huge_header_integer.dxf",
         "  0\nSECTION\n  2\nHEADER\n  9\n$INSUNITS\n 70\n1e300\n  0\nENDSEC\n  0\nEOF\n",
         L"line 8: bad number"},
        {"binary.dxf", std::string(kDxfBinarySentinel) + "\r\n\x1a",
         L"binary DXF is not supported"},
        {"no_sections.dxf", "  0\nEOF\n", L"no HEADER or ENTITIES section"},
        {"empty.dxf", "", L"no HEADER or ENTITIES section"},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.name);
        dir.write(b.name, b.text);
        HostSession s;
        EXPECT_FALSE(s.open(dir.wfile(b.name)));
        EXPECT_NE(s.transcript().find(b.message), std::wstring::npos) << narrow(s.transcript());
        EXPECT_EQ(s.documentCount(), 0);
    }
    HostSession s;
    EXPECT_FALSE(s.open(dir.wfile("does_not_exist.dxf")));
}

// Values as other writers pad them: a record the host leaves alone is written back with the
// spaces around its values (tabs around a number go: not every reader takes them there),
// a whole real in an integer group becomes the integer, and a padded value that is no number
// is still refused.
TEST_F(RoundTrip, PaddedValuesAreReadAndWrittenBackAsGiven) {
    const std::string head = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n"
                             "  0\nSECTION\n  2\nENTITIES\n";
    const std::string tail = "  0\nENDSEC\n  0\nEOF\n";
    dir.write("padded.dxf", head +
                                "  0\nLINE\n  5\n2F\n100\nAcDbEntity\n  8\n0\n 62\n5.0\n"
                                "100\nAcDbLine\n 10\n  1.5  \n 20\n2.5\n 30\n0.0\n"
                                " 11\n\t3.5\n 21\n4.5 \n 31\n0.0\n" +
                                tail);
    {
        HostSession s;
        ASSERT_TRUE(s.open(dir.wfile("padded.dxf"))) << narrow(s.transcript());
        ASSERT_TRUE(s.save(dir.wfile("out.dxf")));
    }
    std::string out = readBytes(dir.file("out.dxf"));
    EXPECT_NE(out.find(" 62\n5\n100\nAcDbLine\n 10\n  1.5  \n 20\n2.5\n 30\n0.0\n 11\n3.5\n"
                       " 21\n4.5 \n"),
              std::string::npos)
        << out;
    int status = -1;
    std::string py = ezdxf(dir.file("out.dxf"),
                           "l = msp.query('LINE')[0]\nprint(l.dxf.color, "
                           "tuple(l.dxf.start), tuple(l.dxf.end))",
                           &status);
    EXPECT_EQ(status, 0) << py;
    EXPECT_EQ(py, "5 (1.5, 2.5, 0.0) (3.5, 4.5, 0.0)\n");
    dir.write("padded_bad.dxf", head + "  0\nLINE\n 10\n  1.5x  \n 20\n0\n" + tail);
    HostSession s;
    EXPECT_FALSE(s.open(dir.wfile("padded_bad.dxf")));
    EXPECT_NE(s.transcript().find(L"line 18: bad number"), std::wstring::npos)
        << narrow(s.transcript());
}

// Texts the host holds packed come back as every character they were: escapes of characters
// beyond the 16-bit plane and of lone surrogates, UTF-8 of the 2007 format, a tab, numbers
// beyond 64 bits; in a record the host does not model (written as read) and in a TEXT it
// models (its string read by the host).
TEST_F(RoundTrip, EveryCharacterOfAValueComesBackAsRead) {
    const std::string thing = "  0\nZELTHING\n  5\n2E\n100\nAcDbEntity\n  8\n0\n"
                              "  1\n\\U+D83D\\U+DE00 lone \\U+D800 \xC3\xA9\xE4\xB8\xAD\n"
                              "  3\ntab\tin\n 40\n1e-320\n";
    dir.write("chars.dxf", "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1021\n  0\nENDSEC\n"
                           "  0\nSECTION\n  2\nENTITIES\n" +
                               thing +
                               "  0\nTEXT\n  5\n2F\n100\nAcDbEntity\n  8\n0\n100\nAcDbText\n"
                               " 10\n0.0\n 20\n0.0\n 30\n0.0\n 40\n2.5\n"
                               "  1\n\xC3\x98 \\U+D83D\\U+DE00\n100\nAcDbText\n"
                               "  0\nENDSEC\n  0\nEOF\n");
    {
        HostSession s;
        ASSERT_TRUE(s.open(dir.wfile("chars.dxf"))) << narrow(s.transcript());
        ASSERT_EQ(s.entities(L"TEXT").size(), 1u);
        EXPECT_EQ(s.entities(L"TEXT")[0].group(1)->text, L"\u00D8 \U0001F600");
        ASSERT_TRUE(s.save(dir.wfile("out.dxf")));
    }
    std::string out = readBytes(dir.file("out.dxf"));
    // The escapes of the pair are joined into one character, written as UTF-8 in this format.
    EXPECT_NE(out.find("  0\nZELTHING\n  5\n2E\n100\nAcDbEntity\n  8\n0\n"
                       "  1\n\xF0\x9F\x98\x80 lone \\U+D800 \xC3\xA9\xE4\xB8\xAD\n"
                       "  3\ntab\tin\n 40\n1e-320\n"),
              std::string::npos)
        << out;
}

TEST_F(RoundTrip, AFailedWriteKeepsTheOldFile) {
    HostSession s;
    s.newDrawing();
    dir.write("keep.dxf", "old");
    std::string folder = dir.file("sub");
    EXPECT_FALSE(s.save(wide(folder + "/x.dxf"))); // no such folder
    EXPECT_NE(s.transcript().find(L"Unable to write"), std::wstring::npos);
    std::ifstream in(dir.file("keep.dxf"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old");
}

} // namespace

namespace {

// The fixture's text with each `from` (which must be there) replaced by `to`.
std::string edited(const std::string& fixture,
                   const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = readBytes(dataFile(fixture));
    for (auto& [from, to] : edits) {
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// Every file of the folder (a failed or crashed save leaves no temporary file behind).
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> out;
    std::string list = runCommand("ls -A '" + dir + "'");
    for (size_t pos = 0; pos < list.size();) {
        size_t e = list.find('\n', pos);
        out.push_back(list.substr(pos, e - pos));
        pos = e + 1;
    }
    return out;
}

struct DrawOrderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    const wchar_t* message;
    bool keepsOrder; // the fixture's draw order, or that of the handles
};

// The model space's entities in the order they draw, as ezdxf reads them.
const char* const kDrawOrder =
    "sort = dict(msp.get_redraw_order())\n"
    "print([e.dxf.handle for e in sorted(msp, key=lambda e: int(sort.get(e.dxf.handle, "
    "e.dxf.handle), 16))])";

// A draw-order table that does not name its block is given the block that holds it, or
// dropped when there is none; either way the save works and says so.
TEST_F(RoundTrip, DrawOrderTableWithoutItsBlockIsRepairedOrDropped) {
    std::string table = "SORTENTSTABLE\n  5\n44\n330\n43\n100\nAcDbSortentsTable\n330\n17\n";
    std::string fixtureOrder = ezdxf(data("every_type.dxf"), kDrawOrder);
    std::string handleOrder =
        ezdxf(data("every_type.dxf"),
              "print(sorted([e.dxf.handle for e in msp], key=lambda h: int(h, 16)))");
    ASSERT_NE(fixtureOrder, handleOrder);
    const DrawOrderCase cases[] = {
        {"no block named",
         {{table, "SORTENTSTABLE\n  5\n44\n330\n43\n100\nAcDbSortentsTable\n"}},
         L"did not name its block; it takes the block that holds it",
         true},
        {"no block at all",
         {{table, "SORTENTSTABLE\n  5\n44\n330\n0\n100\nAcDbSortentsTable\n330\n999\n"}},
         L"dropped the draw-order table 44: its block is missing",
         false},
    };
    for (const DrawOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("in.dxf", edited("every_type.dxf", c.edits));
        {
            HostSession s;
            ASSERT_TRUE(s.open(dir.wfile("in.dxf"))) << narrow(s.transcript());
            EXPECT_NE(s.transcript().find(c.message), std::wstring::npos) << narrow(s.transcript());
            ASSERT_TRUE(s.save(dir.wfile("out.dxf")));
        }
        EXPECT_EQ(ezdxf(dir.file("out.dxf"), kDrawOrder),
                  c.keepsOrder ? fixtureOrder : handleOrder);
    }
    // Without the table of block records: the records are made from the BLOCK entities, under
    // the handles they name, so that the draw order and the layouts find them.
    std::string text = readBytes(dataFile("every_type.dxf"));
    size_t from = text.find("  0\nTABLE\n  2\nBLOCK_RECORD"), to = text.find("ENDTAB\n", from);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    dir.write("in.dxf", text.erase(from, to + 7 - from));
    {
        HostSession s;
        ASSERT_TRUE(s.open(dir.wfile("in.dxf"))) << narrow(s.transcript());
        EXPECT_EQ(s.entities().size(), 11u);
        ASSERT_TRUE(s.save(dir.wfile("out.dxf")));
    }
    EXPECT_EQ(ezdxf(dir.file("out.dxf"), kDrawOrder), fixtureOrder);
    std::vector<std::string> files = filesIn(dir.path);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"in.dxf", "out.dxf"})); // nothing half-written
}

// Handles never wrap and none is 0: a seed at the top of the range is ignored when the
// handles leave room, a drawing whose handles leave none is refused, handle 0 and a handle
// given twice get new ones.
TEST_F(RoundTrip, HandlesNeverWrapAndNoneIsZero) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;
        bool opens;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"seed at the top",
         {{"$HANDSEED\n  5\n48\n", "$HANDSEED\n  5\nFFFFFFFFFFFFFFFF\n"}},
         true,
         L"handle seed is near the end of the handle range"},
        {"a handle at the top",
         {{"LINE\n  5\n34\n", "LINE\n  5\nFFFFFFFFFFFFFFF0\n"}},
         false,
         L"its handles reach the end of the handle range"},
        {"a handle just below", {{"LINE\n  5\n34\n", "LINE\n  5\nFFFFFFFFFFFEFFF0\n"}}, true, L""},
        {"handle 0 and a handle twice",
         {{"CIRCLE\n  5\n36\n", "CIRCLE\n  5\n0\n"}, {"ARC\n  5\n35\n", "ARC\n  5\n34\n"}},
         true,
         L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("in.dxf", edited("every_type.dxf", c.edits));
        HostSession s;
        bool opened = s.open(dir.wfile("in.dxf"));
        ASSERT_EQ(opened, c.opens) << narrow(s.transcript());
        EXPECT_NE(s.transcript().find(c.message), std::wstring::npos) << narrow(s.transcript());
        if (!opened) continue;
        s.run(L"LINE\n1,1\n2,2\n\n");
        ASSERT_TRUE(s.save(dir.wfile("out.dxf")));
        // The handles the file holds (ezdxf makes some of its own when it loads one).
        std::string py = ezdxf(dir.file("out.dxf"), R"PY(
seed = int(doc.header['$HANDSEED'], 16)
lines, handles, head = open(sys.argv[1]).read().split('\n'), [], False
for c, v in zip(lines[0::2], lines[1::2]):
    c = c.strip()
    if c in ('0', '9', '100'):
        head = c == '0'
    elif head and c in ('5', '105'):
        handles.append(int(v, 16))
        head = False
print(len(msp), 0 in handles, len(handles) == len(set(handles)), seed > max(handles))
)PY");
        EXPECT_EQ(py, "12 False True True\n");
    }
    // A handle given twice belongs to the record that gave it last: the ARC after the LINE.
    dir.write("in.dxf", edited("every_type.dxf", {{"ARC\n  5\n35\n", "ARC\n  5\n34\n"}}));
    HostSession s;
    ASSERT_TRUE(s.open(dir.wfile("in.dxf")));
    ASSERT_TRUE(s.save(dir.wfile("out.dxf")));
    EXPECT_EQ(ezdxf(dir.file("out.dxf"), "print(doc.entitydb['34'].dxftype(), len(msp))"),
              "ARC 11\n");
}

// MTEXT keeps its rotation in degrees in DXF, as TEXT does; the host holds radians.
TEST_F(RoundTrip, MtextRotationIsInDegrees) {
    {
        HostSession s;
        ASSERT_TRUE(s.open(wide(data("all_kinds.dxf"))));
        EXPECT_NEAR(s.entities(L"MTEXT")[0].group(50)->real, M_PI / 6, 1e-12); // 30 in the file
        s.newDrawing();
        zds_point p = {0, 0, 0};
        resbuf* m = zcutBuildList(RTDXF0, L"MTEXT", 10, p, 1, L"up", 50, M_PI / 2, RTNONE);
        ASSERT_EQ(zcdbEntMake(m), RTNORM);
        zcutRelRb(m);
        ASSERT_TRUE(s.save(dir.wfile("m.dxf")));
    }
    EXPECT_EQ(ezdxf(dir.file("m.dxf"), "print(msp.query('MTEXT')[0].dxf.rotation)"), "90.0\n");
}

// The version written is the one chosen: the DXF versions of 2000 to 2013 (those from 2007
// on in UTF-8); any other save format, or an older version than the drawing was read in, is
// refused with a message and writes nothing.
TEST_F(RoundTrip, TheChosenVersionIsWrittenOrRefused) {
    HostSession s;
    s.newDrawing();
    zds_point p = {0, 0, 0};
    resbuf* t = zcutBuildList(RTDXF0, L"TEXT", 10, p, 40, 1.0, 1, L"\u03A9\u20AC", RTNONE);
    ASSERT_EQ(zcdbEntMake(t), RTNORM);
    zcutRelRb(t);
    struct Written {
        int format;
        const char* version;
    };
    for (Written w : {Written{13, "AC1015"}, Written{25, "AC1018"}, Written{37, "AC1021"},
                      Written{49, "AC1024"}, Written{65, "AC1027"}}) {
        SCOPED_TRACE(w.format);
        std::string name = "v" + std::to_string(w.format) + ".dxf";
        ASSERT_TRUE(s.save(dir.wfile(name), w.format)) << narrow(s.transcript());
        std::string py =
            ezdxf(dir.file(name),
                  "from ezdxf.lldxf.encoding import decode_dxf_unicode\n"
                  "print(doc.dxfversion, decode_dxf_unicode(msp[0].dxf.text) == '\\u03a9\\u20ac')");
        EXPECT_EQ(py, std::string(w.version) + " True\n");
        bool utf8 = readBytes(dir.file(name)).find("\xCE\xA9\xE2\x82\xAC") != std::string::npos;
        EXPECT_EQ(utf8, w.format >= 37);
    }
    struct Refused {
        const wchar_t* line;
        const wchar_t* message;
    };
    const Refused refused[] = {
        {L"version 1", L"cannot write R12 DXF (format 1)"},
        {L"version 8", L"cannot write R14 DWG (format 8)"},
        {L"version 12", L"cannot write 2000 DWG (format 12)"},
        {L"version 60", L"cannot write native DWG"},
        {L"version 7", L"\"7\" is not a save-format code"},
        {L"version 13.5", L"\"13.5\" is not a save-format code"},
        {L"version x", L"\"x\" is not a save-format code"},
        {L"version", L"expected \"save FILE version N\""},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(narrow(r.line));
        s.clearTranscript();
        EXPECT_EQ(s.run(L"save " + dir.wfile("no.dxf") + L" " + r.line + L"\n"), 1);
        EXPECT_NE(s.transcript().find(r.message), std::wstring::npos) << narrow(s.transcript());
        EXPECT_EQ(access(dir.file("no.dxf").c_str(), F_OK), -1);
    }
}

TEST_F(RoundTrip, ADrawingIsNotWrittenAsAnOlderVersion) {
    // A 2004 drawing saves as 2004 by default and is not written as 2000.
    HostSession s2004;
    dir.write("c.dxf", readBytes(dataFile("true_colour.dxf")));
    ASSERT_TRUE(s2004.open(dir.wfile("c.dxf")));
    EXPECT_EQ(s2004.document()->formatForSave(), ZcApDocument::k2004_dxf);
    EXPECT_FALSE(s2004.save(dir.wfile("old.dxf"), ZcApDocument::k2000_dxf));
    EXPECT_NE(s2004.transcript().find(L"cannot write it as an older one"), std::wstring::npos);
    EXPECT_EQ(access(dir.file("old.dxf").c_str(), F_OK), -1);
    EXPECT_EQ(s2004.run(L"save\n"), 0);
    EXPECT_EQ(ezdxf(dir.file("c.dxf"), "print(doc.dxfversion)"), "AC1018\n");
}

// Text in another code page than 1252 reads and writes back in that code page.
TEST_F(RoundTrip, TextOfTheDrawingsCodePage) {
    int status = -1;
    std::string out = python(R"PY(
import sys, ezdxf
doc = ezdxf.new('R2000')
doc.layers.add('Стены')
doc.modelspace().add_text('План этажа', dxfattribs={'layer': 'Стены'})
doc.saveas(sys.argv[1])
# As a program of that code page writes it: the letters as its bytes, not as escapes.
import re
text = open(sys.argv[1], encoding='ascii').read()
text = re.sub(r'\\U\+([0-9A-Fa-f]{4})', lambda m: chr(int(m.group(1), 16)), text)
open(sys.argv[1], 'w', encoding='cp1251').write(text.replace('ANSI_1252', 'ANSI_1251'))
)PY",
                             {dir.file("cyr.dxf")}, &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_NE(readBytes(dir.file("cyr.dxf")).find("\xCF\xEB\xE0\xED"), std::string::npos); // cp1251
    {
        HostSession s;
        ASSERT_TRUE(s.open(dir.wfile("cyr.dxf")));
        EXPECT_EQ(s.entities(L"TEXT")[0].group(1)->text, L"План этажа");
        s.run(L"CHANGE\nall\n\nProperties\nColor\n2\n\n"); // written by the host
        ASSERT_TRUE(s.save(dir.wfile("out.dxf")));
    }
    EXPECT_EQ(ezdxf(dir.file("out.dxf"), "t = msp[0]; print(t.dxf.text, t.dxf.layer, t.dxf.color)"),
              "План этажа Стены 2\n");
}

} // namespace

namespace {

// Entity lists reach the kinds the host does not model too: their common properties change,
// the rest is refused, and stepping through a block reference reaches its attributes.
TEST_F(RoundTrip, EntityListsOfKindsTheHostDoesNotModel) {
    HostSession s;
    ASSERT_TRUE(s.open(wide(data("all_kinds.dxf"))));
    zds_name e, next;
    ASSERT_EQ(zcdbEntNext(nullptr, e), RTNORM);
    std::map<std::wstring, int> seen;
    bool afterInsert = false;
    std::wstring attribute;
    for (int n = 0; n < 500; n++) {
        resbuf* list = zcdbEntGet(e);
        ASSERT_NE(list, nullptr);
        std::wstring type = list->rbnext->resval.rstring;
        seen[type]++;
        if (afterInsert && type == L"ATTRIB") attribute = type;
        afterInsert = type == L"INSERT";
        if (type == L"MLINE") {
            EXPECT_EQ(zcdbEntMod(list), RTNORM); // given back unchanged
            for (resbuf* rb = list; rb; rb = rb->rbnext)
                if (rb->restype == 40) rb->resval.rreal = 0.25; // the scale
            EXPECT_EQ(zcdbEntMod(list), RTERROR);
            zcutRelRb(list);
            list = zcutBuildList(-1, e, 62, 4, RTNONE);
            EXPECT_EQ(zcdbEntMod(list), RTNORM);
        } else if (type == L"ELLIPSE") {
            // A kind the host models takes its own groups back.
            for (resbuf* rb = list; rb; rb = rb->rbnext)
                if (rb->restype == 40) rb->resval.rreal = 0.25; // the axis ratio
            EXPECT_EQ(zcdbEntMod(list), RTNORM);
        }
        zcutRelRb(list);
        if (zcdbEntNext(e, next) != RTNORM) break;
        e[0] = next[0], e[1] = next[1];
    }
    EXPECT_EQ(attribute, L"ATTRIB");
    EXPECT_GE(seen[L"VERTEX"], 3);
    EXPECT_EQ(seen[L"HATCH"], 2);
    ZwEntityView mline = s.entities(L"MLINE")[0];
    EXPECT_EQ(mline.group(62)->integer, 4);
    EXPECT_DOUBLE_EQ(mline.group(40)->real, 1.0);
    ZwEntityView ellipse = s.entities(L"ELLIPSE")[0];
    EXPECT_DOUBLE_EQ(ellipse.group(40)->real, 0.25);
    ASSERT_TRUE(s.save(dir.wfile("lists.dxf")));
    EXPECT_NE(ezdxfCompare(data("all_kinds.dxf"), dir.file("lists.dxf"),
                           {narrow(ellipse.handle), narrow(mline.handle)})
                  .find("differences 0"),
              std::string::npos);
}

} // namespace
