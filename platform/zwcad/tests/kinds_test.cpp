// kinds_test.cpp - the further entity kinds and symbol-table records of the stand-in host:
// a drawing ezdxf writes with every one of them opens, saves and reads back in ezdxf unchanged;
// entity lists and table records give the groups ezdxf reports; splines and ellipses agree
// with ezdxf's construction tools; the text measure rule gives the sizes its header states.
#include "testutil.h"
#include "zwhost_session.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <cstdio>
#include <map>
#include <set>

namespace {

std::wstring wideOf(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

struct Kinds : ::testing::Test {
    ScratchDir dir;
    std::string fixture = dataFile("host_kinds.dxf");
};

// Every kind and table record of the fixture, read by ezdxf from our saved file, exports the
// same tags as from the original; a second save of our own file changes nothing either.
TEST_F(Kinds, EveryKindAndTableRoundTripsThroughEzdxf) {
    {
        HostSession s;
        ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
        EXPECT_EQ(s.transcript().find(L"dropped"), std::wstring::npos) << narrow(s.transcript());
        ASSERT_TRUE(s.save(dir.wfile("a.dxf")));
    }
    std::string cmp = ezdxfCompare(fixture, dir.file("a.dxf"));
    EXPECT_NE(cmp.find("differences 0\n"), std::string::npos) << cmp;
    int status = -1;
    std::string audit = ezdxf(dir.file("a.dxf"),
                              "a = doc.audit()\n"
                              "print('errors', len(a.errors), 'fixes', "
                              "len(a.fixes))\n"
                              "for e in a.errors: print(e.message)",
                              &status);
    EXPECT_EQ(audit, "errors 0 fixes 0\n");
    {
        HostSession s;
        ASSERT_TRUE(s.open(dir.wfile("a.dxf"))) << narrow(s.transcript());
        ASSERT_TRUE(s.save(dir.wfile("b.dxf")));
    }
    EXPECT_EQ(readBytes(dir.file("b.dxf")), readBytes(dir.file("a.dxf")));
}

// What a group code holds, by the DXF table of group code ranges.
enum class Value { kText, kReal, kInt, kPoint, kName };
Value valueOf(int code) {
    if (code == -1 || code == -2 || (code >= 330 && code <= 369)) return Value::kName;
    if ((code >= 10 && code <= 18) || code == 210 || (code >= 1010 && code <= 1013))
        return Value::kPoint;
    if ((code >= 38 && code <= 59) || (code >= 110 && code <= 149) ||
        (code >= 210 && code <= 239) || (code >= 460 && code <= 469) ||
        (code >= 1040 && code <= 1042))
        return Value::kReal;
    if ((code >= 60 && code <= 99) || (code >= 160 && code <= 179) ||
        (code >= 270 && code <= 289) || (code >= 370 && code <= 389) ||
        (code >= 400 && code <= 409) || (code >= 420 && code <= 459) ||
        (code >= 1060 && code <= 1071) || code == 290 || code == 291)
        return Value::kInt;
    return Value::kText;
}

std::string real(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v == 0 ? 0.0 : v);
    return buf;
}

// An entity list or table record as lines "code value" (reals to ten digits, references as
// the handles they name), leaving out the entity name and the codes in skip.
std::string listing(const resbuf* list, const std::set<int>& skip = {}) {
    std::string out;
    for (const resbuf* rb = list; rb; rb = rb->rbnext) {
        if (rb->restype == -1 || skip.count(rb->restype)) continue;
        out += std::to_string(rb->restype) + " ";
        if (rb->restype == -3) {
            out += "\n";
            continue;
        }
        switch (valueOf(rb->restype)) {
        case Value::kText:
            out += rb->resval.rstring ? narrow(rb->resval.rstring) : "(null)";
            break;
        case Value::kReal:
            out += real(rb->resval.rreal);
            break;
        case Value::kInt:
            out += std::to_string(rb->restype >= 90 && rb->restype <= 99 ? rb->resval.rlong
                                  : rb->restype == 1071                  ? rb->resval.rlong
                                                                         : rb->resval.rint);
            break;
        case Value::kPoint:
            out += real(rb->resval.rpoint[0]) + "," + real(rb->resval.rpoint[1]) + "," +
                   real(rb->resval.rpoint[2]);
            break;
        case Value::kName: {
            ZcDbObjectId id;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%llX",
                          zcdbGetObjectId(id, rb->resval.rlname) == Zcad::eOk
                              ? (unsigned long long)id.handle().value()
                              : 0ull);
            out += buf;
            break;
        }
        }
        out += "\n";
    }
    return out;
}

// ezdxf's tags of every entity of the drawing (model space, blocks, with their vertices,
// attributes and end markers), each "handle H" then the lines as listing makes them, leaving
// out subclass markers, application groups and (unless with xdata) extended data.
const char* kEzdxfLists = R"PY(
import math
from ezdxf.lldxf.tagwriter import TagCollector
xdata = sys.argv[2] == '1'
# Angles that DXF keeps in degrees and entity lists give in radians.
ANGLES = {'ARC': (50, 51), 'TEXT': (50, 51), 'ATTRIB': (50, 51), 'ATTDEF': (50, 51),
          'MTEXT': (50,), 'INSERT': (50,), 'SHAPE': (50, 51), 'VERTEX': (50,),
          'HATCH': (50, 51, 52, 53), 'DIMENSION': (50, 51, 52, 53)}
def num(x): return '%.10g' % (float(x) + 0.0)
def point(code): return 10 <= code <= 18 or code == 210 or 1010 <= code <= 1013
def lines(e, owner):
    t = TagCollector(dxfversion=doc.dxfversion)
    e.export_dxf(t)
    tags, out, app, i = t.tags, [], False, 0
    while i < len(tags):
        code, v = tags[i].code, tags[i].value
        i += 1
        if code == 0 and out: break  # the vertices or attributes that follow
        if code == 102: app = str(v).startswith('{'); continue
        if app or (code >= 1000 and not xdata): continue
        if code == 1001: out.append('-3 ')
        if code == 330 and owner: v = owner
        if point(code):
            c = [float(v)]
            while i < len(tags) and tags[i].code == code + 10 * len(c) and len(c) < 3:
                c.append(float(tags[i].value)); i += 1
            v = ','.join(num(x) for x in c + [0.0] * (3 - len(c)))
        elif isinstance(v, float):
            v = num(math.radians(v) if code in ANGLES.get(e.dxftype(), ()) else v)
        elif isinstance(v, bytes): v = v.hex().upper()
        out.append('%d %s' % (code, v))
    print('handle', e.dxf.handle)
    print('\n'.join(out))
for b in doc.blocks:
    for e in b:
        lines(e, None)
        subs = list(e.attribs) if e.dxftype() == 'INSERT' else list(e.vertices) if e.dxftype() == 'POLYLINE' else []
        if subs or e.dxftype() == 'POLYLINE': subs.append(e.seqend)
        for sub in subs: lines(sub, e.dxf.handle)
    lines(b.endblk, None)
)PY";

// ezdxf's listings keyed by handle.
std::map<std::string, std::string> ezdxfLists(const std::string& dxf, bool xdata) {
    int status = -1;
    std::string out =
        python("import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n" + std::string(kEzdxfLists),
               {dxf, xdata ? "1" : "0"}, &status);
    EXPECT_EQ(status, 0) << out;
    std::map<std::string, std::string> lists;
    std::string* cur = nullptr;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at + 1);
        at = end == std::string::npos ? out.size() : end + 1;
        if (line.rfind("handle ", 0) == 0)
            cur = &lists[line.substr(7, line.size() - 8)];
        else if (cur)
            *cur += line;
    }
    return lists;
}

// Entity lists of every entity of model space and of every block definition, in walk order:
// each entity's handle with its list (with the extended data of every application when xdata).
std::vector<std::pair<std::string, std::string>> hostLists(bool xdata) {
    std::vector<std::pair<std::string, std::string>> out;
    resbuf* all = zcutBuildList(RTSTR, L"*", RTNONE);
    auto walk = [&](zds_name e) {
        for (int n = 0; n < 1000; n++) {
            resbuf* list = xdata ? zcdbEntGetX(e, all) : zcdbEntGet(e);
            if (!list) {
                ADD_FAILURE() << "no list";
                break;
            }
            std::string handle;
            for (resbuf* rb = list; rb; rb = rb->rbnext)
                if (rb->restype == 5) handle = narrow(rb->resval.rstring);
            out.emplace_back(handle, listing(list));
            zcutRelRb(list);
            zds_name next;
            if (zcdbEntNext(e, next) != RTNORM) break;
            e[0] = next[0], e[1] = next[1];
        }
    };
    zds_name e;
    if (zcdbEntNext(nullptr, e) == RTNORM) walk(e);
    for (resbuf* rec = zcdbTblNext(L"BLOCK", 1); rec; rec = zcdbTblNext(L"BLOCK", 0)) {
        for (resbuf* rb = rec; rb; rb = rb->rbnext)
            if (rb->restype == -2) {
                e[0] = rb->resval.rlname[0], e[1] = rb->resval.rlname[1];
                walk(e);
            }
        zcutRelRb(rec);
    }
    zcutRelRb(all);
    return out;
}

// Groups an entity list gives at their default values where a file may leave them out (a
// null value: any, for values the host measures).
struct Default {
    const char* type; // null: every kind
    int code;
    const char* value;
};
const Default kDefaults[] = {
    {nullptr, 7, "STANDARD"}, {"SPLINE", 44, "0"}, {"SPLINE", 42, "1e-10"}, {"SPLINE", 43, "1e-10"},
    {"LWPOLYLINE", 43, "0"},  {"LEADER", 71, "1"}, {"LEADER", 72, "0"},     {"LEADER", 74, "1"},
    {"LEADER", 75, "0"},      {"MTEXT", 41, "0"},  {"MTEXT", 42, nullptr},  {"MTEXT", 43, nullptr},
};

using KindLines = std::vector<std::pair<int, std::string>>;
KindLines parse(const std::string& text) {
    KindLines out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at), gap = text.find(' ', at);
        out.emplace_back(std::atoi(text.c_str() + at), text.substr(gap + 1, end - gap - 1));
        at = end + 1;
    }
    return out;
}

// A listing in the order of its codes (each code's groups in their own order), extended data
// last as they came. Lists and files order some groups differently; within a code the order
// counts (vertices, knots).
std::string byCode(const KindLines& lines) {
    auto xdata = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.first == -3; });
    KindLines main(lines.begin(), xdata);
    std::stable_sort(main.begin(), main.end(), [](auto& a, auto& b) { return a.first < b.first; });
    main.insert(main.end(), xdata, lines.end());
    std::string out;
    for (auto& [code, value] : main)
        out += std::to_string(code) + " " + value + "\n";
    return out;
}

// Our listing without the defaults ezdxf's leaves out, both ordered by code.
void expectSameGroups(const std::string& ours, const std::string& theirs,
                      const std::string& handle) {
    KindLines a = parse(ours), b = parse(theirs);
    std::string type = a.empty() ? "" : a[0].second;
    std::set<int> given;
    for (auto& l : b)
        given.insert(l.first);
    std::erase_if(a, [&](const std::pair<int, std::string>& l) {
        if (given.count(l.first)) return false;
        for (const Default& d : kDefaults)
            if ((!d.type || type == d.type) && d.code == l.first &&
                (!d.value || l.second == d.value))
                return true;
        return false;
    });
    EXPECT_EQ(byCode(a), byCode(b)) << type << " " << handle;
}

// zcdbEntGet and zcdbEntGetX answer, group by group, what ezdxf reports of the same entity:
// every kind in model space and in the blocks, vertices, attributes and end markers included.
TEST_F(Kinds, EntityListsAreThoseEzdxfReports) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    for (bool xdata : {false, true}) {
        SCOPED_TRACE(xdata ? "with extended data" : "without");
        std::map<std::string, std::string> theirs = ezdxfLists(fixture, xdata);
        std::set<std::string> seen;
        for (const auto& [handle, ours] : hostLists(xdata)) {
            seen.insert(handle);
            auto it = theirs.find(handle);
            if (it == theirs.end()) {
                ADD_FAILURE() << "ezdxf has no " << handle;
                continue;
            }
            expectSameGroups(ours, it->second, handle);
        }
        EXPECT_GE(seen.size(), 60u);
    }
}

// ezdxf's table records, each "record TABLE name" then its groups as kEzdxfLists prints them,
// leaving out handles, owners and subclass markers (a BLOCK: its block entity's name, flags
// and base point).
const char* kEzdxfTables = R"PY(
import math
from ezdxf.lldxf.tagwriter import TagCollector
xdata = sys.argv[2] == '1'
def num(x): return '%.10g' % (float(x) + 0.0)
def show(kind, e, drop):
    t = TagCollector(dxfversion=doc.dxfversion)
    e.export_dxf(t)
    tags, out, app, i = t.tags, [], False, 0
    while i < len(tags):
        code, v = tags[i].code, tags[i].value
        i += 1
        if code == 102: app = str(v).startswith('{'); continue
        if app or code in drop or (code >= 1000 and not xdata): continue
        if code == 1001: out.append('-3 ')
        if 10 <= code <= 18 or 1010 <= code <= 1013:
            c = [float(v)]
            while i < len(tags) and tags[i].code == code + 10 * len(c) and len(c) < 3:
                c.append(float(tags[i].value)); i += 1
            v = ','.join(num(x) for x in c + [0.0] * (3 - len(c)))
        elif isinstance(v, float):
            v = num(math.radians(v) if code == 50 and kind in ('LTYPE', 'STYLE') else v)
        out.append('%d %s' % (code, v))
    print('record', kind, e.dxf.name)
    print('\n'.join(out))
common = (5, 105, 330, 100)
for lt in doc.linetypes: show('LTYPE', lt, common)
for st in doc.styles: show('STYLE', st, common)
for ds in doc.dimstyles: show('DIMSTYLE', ds, common)
for la in doc.layers: show('LAYER', la, common + (290, 370, 390, 347, 348))
for b in doc.blocks:
    if not b.is_any_layout: show('BLOCK', b.block, common + (8, 3, 1))
    first = next(iter(b), None)
    if not b.is_any_layout and first is not None: print('-2', first.dxf.handle)
)PY";

// A listing per "TABLE name" from blocks of lines that start with marker.
std::map<std::string, std::string> sections(const std::string& out, const std::string& marker) {
    std::map<std::string, std::string> lists;
    std::string* cur = nullptr;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at + 1);
        at = end == std::string::npos ? out.size() : end + 1;
        if (line.rfind(marker, 0) == 0)
            cur = &lists[line.substr(marker.size(), line.size() - marker.size() - 1)];
        else if (cur)
            *cur += line;
    }
    return lists;
}

// zcdbTblNext walks every record of the line type, text style, dimension style, layer and
// block tables (layout blocks left out) and answers the groups ezdxf reports for each, extended
// data (the TrueType font of a style) with zcdbEntGetX of its zcdbTblObjName; zcdbTblSearch
// finds each by name in any case, and after a search with setnext the walk goes on after it.
TEST_F(Kinds, TableRecordsAreThoseEzdxfReports) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    int status = -1;
    std::string out =
        python("import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n" + std::string(kEzdxfTables),
               {fixture, "1"}, &status);
    ASSERT_EQ(status, 0) << out;
    std::map<std::string, std::string> theirs = sections(out, "record ");
    resbuf* all = zcutBuildList(RTSTR, L"*", RTNONE);
    size_t compared = 0;
    for (const wchar_t* table : {L"LTYPE", L"STYLE", L"DIMSTYLE", L"LAYER", L"BLOCK"}) {
        std::vector<std::wstring> names;
        for (resbuf* rec = zcdbTblNext(table, 1); rec; rec = zcdbTblNext(table, 0)) {
            std::wstring name = rec->rbnext->resval.rstring;
            names.push_back(name);
            std::string key = narrow(table) + " " + narrow(name);
            std::string ours = listing(rec);
            zcutRelRb(rec);
            zds_name ent;
            int found = zcdbTblObjName(table, name.c_str(), ent);
            // A shape file's style is walked but never found by name.
            EXPECT_EQ(found, name.empty() ? RTERROR : RTNORM) << key;
            if (resbuf* x = found == RTNORM ? zcdbEntGetX(ent, all) : nullptr) {
                std::string withX = listing(x);
                size_t mark = withX.find("\n-3 \n");
                if (mark != std::string::npos) ours += withX.substr(mark + 1);
                zcutRelRb(x);
            }
            auto it = theirs.find(key);
            if (it == theirs.end()) {
                ADD_FAILURE() << "ezdxf has no " << key;
                continue;
            }
            expectSameGroups(ours, it->second, key);
            compared++;
        }
        // Found by name in any case; setnext continues the walk after the record found.
        ASSERT_GE(names.size(), 2u) << narrow(table);
        std::wstring lower = names[0];
        for (wchar_t& c : lower)
            c = std::towlower(c);
        resbuf* found = zcdbTblSearch(table, lower.c_str(), 1);
        ASSERT_NE(found, nullptr) << narrow(lower);
        zcutRelRb(found);
        resbuf* next = zcdbTblNext(table, 0);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(std::wstring(next->rbnext->resval.rstring), names[1]);
        zcutRelRb(next);
        EXPECT_EQ(zcdbTblSearch(table, L"no such record", 0), nullptr);
        EXPECT_EQ(zcdbTblSearch(table, L"", 0), nullptr); // not the shape file's style
    }
    zcutRelRb(all);
    EXPECT_GE(compared, 14u);
}

// Points and first derivatives of every spline of the drawing (by fit points, by control
// points, rational, closed) at 50 parameters across its range equal those of ezdxf's
// construction tool to 1e-9 of their size.
TEST_F(Kinds, SplinesAgreeWithEzdxfsConstructionTool) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    int status = -1;
    std::string out = ezdxf(fixture,
                            "for e in msp.query('SPLINE'):\n"
                            "    b = e.construction_tool()\n"
                            "    t0, t1 = b.knots()[b.order - 1], b.knots()[b.count]\n"
                            "    print('spline', e.dxf.handle)\n"
                            "    for i in range(50):\n"
                            "        p, d = b.derivative(t0 + (t1 - t0) * i / 49, 1)\n"
                            "        print(*['%.17g' % c for c in (*p, *d)])",
                            &status);
    ASSERT_EQ(status, 0) << out;
    std::map<std::string, std::string> theirs = sections(out, "spline ");
    ASSERT_EQ(theirs.size(), 4u) << out;
    for (const auto& [handle, values] : theirs) {
        SCOPED_TRACE("spline " + handle);
        ZcDbObjectId id;
        ASSERT_EQ(s.database()->getZcDbObjectId(id, false, ZcDbHandle(wideOf(handle).c_str())),
                  Zcad::eOk);
        ZcDbSpline* spline = nullptr;
        ASSERT_EQ(zcdbOpenObject(spline, id, ZcDb::kForRead), Zcad::eOk);
        double t0 = 0, t1 = 0;
        ASSERT_EQ(spline->getStartParam(t0), Zcad::eOk);
        ASSERT_EQ(spline->getEndParam(t1), Zcad::eOk);
        const char* at = values.c_str();
        for (int i = 0; i < 50; i++) {
            double want[6];
            for (double& w : want)
                w = std::strtod(at, const_cast<char**>(&at));
            double t = t0 + (t1 - t0) * i / 49;
            ZcGePoint3d p;
            ZcGeVector3d d;
            ASSERT_EQ(spline->getPointAtParam(t, p), Zcad::eOk) << t;
            ASSERT_EQ(spline->getFirstDeriv(t, d), Zcad::eOk) << t;
            double got[6] = {p.x, p.y, p.z, d.x, d.y, d.z};
            double size = std::max({std::hypot(want[0], want[1], want[2]),
                                    std::hypot(want[3], want[4], want[5]), 1.0});
            for (int c = 0; c < 6; c++)
                EXPECT_NEAR(got[c], want[c], 1e-9 * size) << "at " << t << " coordinate " << c;
        }
        spline->close();
    }
}

// An ellipse keeps its parameters as the drawing gives them, with a negative extrusion too:
// its points at 10 parameters are those ezdxf's construction tool gives, and ezdxf reads the
// same centre, axis, ratio, parameters and extrusion from our file.
TEST_F(Kinds, EllipsesKeepTheirParametersUnderANegativeExtrusion) {
    const char* show = "for e in msp.query('ELLIPSE'):\n"
                       "    c = e.construction_tool()\n"
                       "    t0, t1 = e.dxf.start_param, e.dxf.end_param\n"
                       "    if t1 <= t0: t1 += 6.283185307179586\n"
                       "    print('ellipse', e.dxf.handle)\n"
                       "    print(*['%.12g' % v for v in (*e.dxf.center, *e.dxf.major_axis, "
                       "e.dxf.ratio, e.dxf.start_param, e.dxf.end_param, *e.dxf.extrusion)])\n"
                       "    for i in range(10):\n"
                       "        p = list(c.vertices([t0 + (t1 - t0) * i / 9]))[0]\n"
                       "        print(*['%.17g' % v for v in p])";
    int status = -1;
    std::string original = ezdxf(fixture, show, &status);
    ASSERT_EQ(status, 0) << original;
    std::map<std::string, std::string> theirs = sections(original, "ellipse ");
    ASSERT_EQ(theirs.size(), 2u);
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    for (const auto& [handle, values] : theirs) {
        SCOPED_TRACE("ellipse " + handle);
        ZcDbObjectId id;
        ASSERT_EQ(s.database()->getZcDbObjectId(id, false, ZcDbHandle(wideOf(handle).c_str())),
                  Zcad::eOk);
        ZcDbEllipse* e = nullptr;
        ASSERT_EQ(zcdbOpenObject(e, id, ZcDb::kForRead), Zcad::eOk);
        const char* at = values.c_str();
        double head[12];
        for (double& v : head)
            v = std::strtod(at, const_cast<char**>(&at));
        EXPECT_NEAR(e->radiusRatio(), head[6], 1e-12);
        EXPECT_NEAR(e->startParam(), head[7], 1e-12);
        EXPECT_NEAR(e->endParam(), head[8], 1e-12);
        EXPECT_EQ(e->normal().z, head[11]);
        double t0 = e->startParam(), t1 = e->endParam();
        if (t1 <= t0) t1 += 2 * M_PI;
        for (int i = 0; i < 10; i++) {
            double want[3];
            for (double& w : want)
                w = std::strtod(at, const_cast<char**>(&at));
            ZcGePoint3d p;
            ASSERT_EQ(e->getPointAtParam(t0 + (t1 - t0) * i / 9, p), Zcad::eOk);
            EXPECT_NEAR(p.x, want[0], 1e-9);
            EXPECT_NEAR(p.y, want[1], 1e-9);
            EXPECT_NEAR(p.z, want[2], 1e-9);
        }
        e->close();
    }
    ASSERT_TRUE(s.save(dir.wfile("e.dxf")));
    EXPECT_EQ(ezdxf(dir.file("e.dxf"), show), original);
}

// Walks model space (from ent null) or a block (from its first entity) with zcdbEntNext and
// answers each entity's type and listing with its extended data (no handles, no owners).
std::vector<std::pair<std::string, std::string>> walk(zds_name from) {
    std::vector<std::pair<std::string, std::string>> out;
    resbuf* all = zcutBuildList(RTSTR, L"*", RTNONE);
    zds_name e;
    if (from) e[0] = from[0], e[1] = from[1];
    if (from || zcdbEntNext(nullptr, e) == RTNORM)
        for (int n = 0; n < 1000; n++) {
            resbuf* list = zcdbEntGetX(e, all);
            if (!list) break;
            out.emplace_back(narrow(list->rbnext->resval.rstring), listing(list, {5, 330}));
            zcutRelRb(list);
            zds_name next;
            if (zcdbEntNext(e, next) != RTNORM) break;
            e[0] = next[0], e[1] = next[1];
        }
    zcutRelRb(all);
    return out;
}

// A block's walk runs through its entities to its end record and stops there; model space's
// stops after its last entity.
TEST_F(Kinds, EntNextEndsABlockAtItsEndRecord) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    resbuf* inner = zcdbTblSearch(L"BLOCK", L"INNER", 0);
    ASSERT_NE(inner, nullptr);
    zds_name first = {0, 0};
    for (resbuf* rb = inner; rb; rb = rb->rbnext)
        if (rb->restype == -2) first[0] = rb->resval.rlname[0], first[1] = rb->resval.rlname[1];
    zcutRelRb(inner);
    std::string types;
    for (auto& [type, list] : walk(first))
        types += type + " ";
    EXPECT_EQ(types, "CIRCLE ATTDEF ATTDEF ATTDEF ENDBLK ");
    auto model = walk(nullptr);
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(model.back().first, "LEADER");
}

// Every entity of the drawing, vertices, attributes and end markers included, made again from
// its own entity list (with its extended data) reads back with the same groups.
TEST_F(Kinds, EveryKindIsMadeFromItsOwnEntityList) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    std::vector<resbuf*> lists;
    resbuf* all = zcutBuildList(RTSTR, L"*", RTNONE);
    zds_name e;
    ASSERT_EQ(zcdbEntNext(nullptr, e), RTNORM);
    for (int n = 0; n < 1000; n++) {
        resbuf* list = zcdbEntGetX(e, all);
        ASSERT_NE(list, nullptr);
        lists.push_back(list);
        zds_name next;
        if (zcdbEntNext(e, next) != RTNORM) break;
        e[0] = next[0], e[1] = next[1];
    }
    zcutRelRb(all);
    auto before = walk(nullptr);
    for (resbuf* list : lists) {
        EXPECT_EQ(zcdbEntMake(list), RTNORM) << listing(list);
        zcutRelRb(list);
    }
    auto after = walk(nullptr);
    ASSERT_EQ(after.size(), 2 * before.size());
    for (size_t i = 0; i < before.size(); i++)
        EXPECT_EQ(after[before.size() + i], before[i]);
}

// Two listings equal but for rounding (numbers to 1e-9 of their size) and scale factors of 1
// that one gives and the other leaves out.
bool nearlySame(const std::string& a, const std::string& b) {
    auto strip = [](KindLines l) {
        std::erase_if(l, [](auto& x) {
            return x.first >= 41 && x.first <= 43 &&
                   std::fabs(std::atof(x.second.c_str()) - 1) < 1e-9;
        });
        return l;
    };
    KindLines x = strip(parse(a)), y = strip(parse(b));
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); i++) {
        if (x[i].first != y[i].first) return false;
        if (x[i].second == y[i].second) continue;
        const char *p = x[i].second.c_str(), *q = y[i].second.c_str();
        while (*p || *q) {
            char *pe, *qe;
            double u = std::strtod(p, &pe), v = std::strtod(q, &qe);
            if (pe == p || qe == q || std::fabs(u - v) > 1e-9 * std::max(1.0, std::fabs(v)))
                return false;
            p = *pe == ',' ? pe + 1 : pe, q = *qe == ',' ? qe + 1 : qe;
            if ((*p == 0) != (*q == 0)) return false;
        }
    }
    return true;
}

// Moved and moved back, every kind has its groups again; moved by a translation its extents
// move by it.
TEST_F(Kinds, TransformByMovesEveryKind) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    const ZcGeVector3d shift(5, -7, 2);
    const ZcGeMatrix3d moves[] = {
        ZcGeMatrix3d::translation(shift),
        ZcGeMatrix3d::rotation(0.7, ZcGeVector3d(0, 0, 1), ZcGePoint3d(3, 4, 0)),
        ZcGeMatrix3d::scaling(2.5, ZcGePoint3d(1, 1, 0)),
    };
    auto before = walk(nullptr);
    for (const ZwEntityView& v : s.entities()) {
        SCOPED_TRACE(narrow(v.type) + " " + narrow(v.handle));
        ZcDbObjectId id;
        ASSERT_EQ(s.database()->getZcDbObjectId(id, false, ZcDbHandle(v.handle.c_str())),
                  Zcad::eOk);
        ZcDbEntity* ent = nullptr;
        ASSERT_EQ(zcdbOpenObject(ent, id, ZcDb::kForWrite), Zcad::eOk);
        ZcDbExtents was, now;
        bool bounded = ent->getGeomExtents(was) == Zcad::eOk;
        for (const ZcGeMatrix3d& m : moves) {
            ASSERT_EQ(ent->transformBy(m), Zcad::eOk);
            if (&m == &moves[0] && bounded && v.type != L"RAY" && v.type != L"XLINE") {
                ASSERT_EQ(ent->getGeomExtents(now), Zcad::eOk);
                EXPECT_LT(now.minPoint().distanceTo(was.minPoint() + shift), 1e-9);
                EXPECT_LT(now.maxPoint().distanceTo(was.maxPoint() + shift), 1e-9);
            }
            ASSERT_EQ(ent->transformBy(m.inverse()), Zcad::eOk);
        }
        ent->close();
    }
    auto after = walk(nullptr);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++)
        EXPECT_TRUE(nearlySame(after[i].second, before[i].second)) << after[i].second << "\nwas\n"
                                                                   << before[i].second;
}

// Opens an entity of the open drawing by its handle.
template <class T>
T* openByHandle(const HostSession& s, const wchar_t* handle, ZcDb::OpenMode mode) {
    ZcDbObjectId id;
    if (s.database()->getZcDbObjectId(id, false, ZcDbHandle(handle)) != Zcad::eOk) return nullptr;
    T* obj = nullptr;
    return zcdbOpenObject(obj, id, mode) == Zcad::eOk ? obj : nullptr;
}

// Opens a table record by table and name (the entity name zcdbTblObjName gives).
template <class T> T* openRecord(const wchar_t* table, const wchar_t* name, ZcDb::OpenMode mode) {
    zds_name ent;
    ZcDbObjectId id;
    T* obj = nullptr;
    if (zcdbTblObjName(table, name, ent) != RTNORM || zcdbGetObjectId(id, ent) != Zcad::eOk ||
        zcdbOpenObject(obj, id, mode) != Zcad::eOk)
        return nullptr;
    return obj;
}

// A complex line type's elements (a text and a shape, each in the font of a style) and a text
// style's fonts through the record accessors; a changed font description and dash are what
// ezdxf reads from the saved drawing (the font's flags as drawings have them: italic 1 << 24,
// bold 1 << 25; the peer's own names for those two bits are the other way round).
TEST_F(Kinds, LineTypeElementsAndStyleFonts) {
    {
        HostSession s;
        ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
        auto* gas = openRecord<ZcDbLinetypeTableRecord>(L"LTYPE", L"GAS", ZcDb::kForRead);
        ASSERT_NE(gas, nullptr);
        ASSERT_EQ(gas->numDashes(), 3);
        EXPECT_EQ(gas->patternLength(), 1.0);
        EXPECT_EQ(gas->dashLengthAt(1), -0.2);
        const wchar_t* text = nullptr;
        ASSERT_EQ(gas->textAt(1, text), Zcad::eOk);
        EXPECT_EQ(std::wstring(text), L"GAS");
        EXPECT_EQ(gas->shapeScaleAt(1), 0.1);
        EXPECT_EQ(gas->shapeOffsetAt(1).x, -0.1);
        EXPECT_EQ(gas->shapeOffsetAt(1).y, -0.05);
        ZcDbTextStyleTableRecord* st = nullptr;
        ASSERT_EQ(zcdbOpenObject(st, gas->shapeStyleAt(1), ZcDb::kForRead), Zcad::eOk);
        EXPECT_EQ(std::wstring(st->zwName()), L"Standard");
        st->close();
        EXPECT_EQ(gas->dashLengthAt(7), 0); // outside the elements
        gas->close();

        auto* boxes = openRecord<ZcDbLinetypeTableRecord>(L"LTYPE", L"BOXES", ZcDb::kForWrite);
        ASSERT_NE(boxes, nullptr);
        EXPECT_EQ(boxes->shapeNumberAt(1), 132);
        ASSERT_EQ(zcdbOpenObject(st, boxes->shapeStyleAt(1), ZcDb::kForRead), Zcad::eOk);
        EXPECT_TRUE(st->isShapeFile()); // the nameless style of the shape file
        EXPECT_EQ(std::wstring(st->fileName()), L"ltypeshp.shx");
        st->close();
        boxes->setDashLengthAt(0, 0.75);
        boxes->close();

        auto* big = openRecord<ZcDbTextStyleTableRecord>(L"STYLE", L"Big", ZcDb::kForRead);
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(std::wstring(big->bigFontFileName()), L"bigfont.shx");
        EXPECT_NEAR(big->obliquingAngle(), 12 * M_PI / 180, 1e-12);
        EXPECT_EQ(big->xScale(), 0.9);
        big->close();
        auto* serif = openRecord<ZcDbTextStyleTableRecord>(L"STYLE", L"Serif", ZcDb::kForWrite);
        ASSERT_NE(serif, nullptr);
        EXPECT_TRUE(serif->isVertical());
        wchar_t* face = nullptr;
        bool bold = false, italic = false;
        int charset = -1, pitch = -1;
        ASSERT_EQ(serif->font(face, bold, italic, charset, pitch), Zcad::eOk);
        EXPECT_EQ(std::wstring(face), L"Times New Roman");
        EXPECT_TRUE(bold);
        EXPECT_TRUE(italic);
        delete[] face;
        ASSERT_EQ(serif->setFont(L"Courier New", true, false, 0, 49), Zcad::eOk);
        serif->close();
        ASSERT_TRUE(s.save(dir.wfile("t.dxf")));
    }
    EXPECT_EQ(ezdxf(dir.file("t.dxf"),
                    "s = doc.styles.get('Serif')\n"
                    "print([t.value for t in s.get_xdata('ACAD')])\n"
                    "print([round(t.value, 9) for t in doc.linetypes.get('BOXES')"
                    ".pattern_tags.tags if t.code == 49])"),
              "['Courier New', 33554481]\n[0.75, -0.2, -0.2]\n"); // bold 1 << 25, pitch 49
}

// Column settings of a multi-line text: kept in the extended data drawings keep them in (ezdxf
// reads them back); values out of range are refused and change nothing.
TEST_F(Kinds, MTextColumns) {
    {
        HostSession s;
        ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
        auto* mt = openByHandle<ZcDbMText>(s, L"80", ZcDb::kForWrite);
        ASSERT_NE(mt, nullptr);
        EXPECT_EQ(mt->columnType(), 0);
        ASSERT_EQ(mt->setColumnType(1), Zcad::eOk);
        ASSERT_EQ(mt->setColumnCount(3), Zcad::eOk);
        ASSERT_EQ(mt->setColumnWidth(12.5), Zcad::eOk);
        ASSERT_EQ(mt->setColumnGutterWidth(1.5), Zcad::eOk);
        EXPECT_EQ(mt->setColumnType(3), Zcad::eInvalidInput);
        EXPECT_EQ(mt->setColumnWidth(NAN), Zcad::eInvalidInput);
        EXPECT_EQ(mt->setColumnCount(-1), Zcad::eInvalidInput);
        EXPECT_EQ(mt->columnType(), 1);
        EXPECT_EQ(mt->columnCount(), 3);
        EXPECT_EQ(mt->columnWidth(), 12.5);
        EXPECT_EQ(mt->columnGutterWidth(), 1.5);
        mt->close();
        ASSERT_TRUE(s.save(dir.wfile("c.dxf")));
    }
    EXPECT_EQ(ezdxf(dir.file("c.dxf"),
                    "c = doc.entitydb['80'].columns\n"
                    "print(int(c.column_type), c.count, c.width, c.gutter_width)"),
              "1 3 12.5 1.5\n");
    HostSession t;
    ASSERT_TRUE(t.open(dir.wfile("c.dxf")));
    auto* mt = openByHandle<ZcDbMText>(t, L"80", ZcDb::kForRead);
    ASSERT_NE(mt, nullptr);
    EXPECT_EQ(mt->columnCount(), 3);
    EXPECT_EQ(std::wstring(mt->contents()).find(L"Scanned"), 0u); // the text is untouched
    mt->close();
}

// The MText of a multi-line attribute keeps its columns through the attribute, a save and a
// read back.
TEST_F(Kinds, MTextOfAnAttributeKeepsItsColumns) {
    auto columnsOf = [](const ZcDbMText* m) {
        char text[256];
        int n = snprintf(text, sizeof text, "%d %d %d %d %g %g", m->columnType(), m->columnCount(),
                         m->columnFlowReversed(), m->columnAutoHeight(), m->columnWidth(),
                         m->columnGutterWidth());
        for (int i = 0; i < m->columnCount() && n > 0 && n < 200; i++) {
            double h = -1;
            m->getColumnHeight(i, h);
            n += snprintf(text + n, sizeof text - n, " %g", h);
        }
        snprintf(text + n, sizeof text - n, " spacing %g", m->lineSpacingFactor());
        return std::string(text);
    };
    const std::string expected = "1 2 1 0 6 0.5 3 4.25 spacing 1.5";
    {
        HostSession s;
        ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
        auto* ref = openByHandle<ZcDbBlockReference>(s, L"47", ZcDb::kForRead);
        ASSERT_NE(ref, nullptr);
        ZcDbObjectIterator* it = ref->attributeIterator();
        ZcDbAttribute* a = nullptr;
        ASSERT_EQ(zcdbOpenObject(a, it->objectId(), ZcDb::kForWrite), Zcad::eOk);
        delete it;
        ref->close();
        ZcDbMText m;
        m.setContents(L"first\\Psecond");
        m.setTextHeight(1);
        m.setLineSpacingFactor(1.5);
        ASSERT_EQ(m.setColumnType(1), Zcad::eOk);
        m.setColumnCount(2);
        m.setColumnFlowReversed(true);
        m.setColumnWidth(6);
        m.setColumnGutterWidth(0.5);
        m.setColumnHeight(0, 3);
        m.setColumnHeight(1, 4.25);
        ASSERT_EQ(a->setMTextAttribute(&m), Zcad::eOk);
        ZcDbMText* back = a->getMTextAttribute();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(columnsOf(back), expected);
        delete back;
        a->close();
        ASSERT_TRUE(s.save(dir.wfile("a.dxf")));
    }
    HostSession t;
    ASSERT_TRUE(t.open(dir.wfile("a.dxf")));
    auto* ref = openByHandle<ZcDbBlockReference>(t, L"47", ZcDb::kForRead);
    ASSERT_NE(ref, nullptr);
    ZcDbObjectIterator* it = ref->attributeIterator();
    ZcDbAttribute* a = nullptr;
    ASSERT_EQ(zcdbOpenObject(a, it->objectId(), ZcDb::kForRead), Zcad::eOk);
    delete it;
    ref->close();
    ZcDbMText* back = a->getMTextAttribute();
    a->close();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(columnsOf(back), expected);
    delete back;
}

// Selecting everything with a filter finds the further kinds by their groups as entity lists
// give them (names with wild cards, reals, flags); vertices and attributes are not selected.
TEST_F(Kinds, SelectAllFiltersTheFurtherKinds) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    struct Case {
        const char* what;
        resbuf* filter;
        int32_t count;
    };
    const Case cases[] = {
        {"block references and hatches", zcutBuildList(0, L"INSERT,HATCH", RTNONE), 5},
        {"references of INNER", zcutBuildList(0, L"INSERT", 2, L"INN*", RTNONE), 1},
        {"splines of degree 2", zcutBuildList(0, L"SPLINE", 71, 2, RTNONE), 1},
        {"solid hatches", zcutBuildList(0, L"HATCH", 2, L"SOLID", RTNONE), 1},
        {"texts in the style Big", zcutBuildList(7, L"Big", RTNONE), 1},
        {"no vertices or attributes", zcutBuildList(0, L"VERTEX,ATTRIB,SEQEND", RTNONE), 0},
    };
    for (const Case& c : cases) {
        zds_name ss;
        int32_t n = 0;
        int rc = zcedSSGet(L"X", nullptr, nullptr, c.filter, ss);
        if (rc == RTNORM) {
            zcedSSLength(ss, &n);
            zcedSSFree(ss);
        }
        EXPECT_EQ(n, c.count) << c.what;
        zcutRelRb(c.filter);
    }
}

// Entity lists with hostile counts and values are refused (or made sound), never trusted:
// counts far beyond the groups that follow, counts of 0, values that are not finite.
TEST_F(Kinds, HostileEntityListsAreRefused) {
    HostSession s;
    ASSERT_TRUE(s.newDrawing());
    const double origin[3] = {0, 0, 0}, unit[3] = {1, 0, 0}, up[3] = {0, 0, 1};
    const double nan3[3] = {NAN, 0, 0};
    struct Case {
        const char* what;
        resbuf* list;
    };
    const Case cases[] = {
        {"a hatch claiming a billion loops",
         zcutBuildList(RTDXF0, L"HATCH", 10, origin, 210, up, 2, L"SOLID", 70, 1, 71, 0, 91,
                       1000000000, 75, 0, 76, 1, 98, 0, RTNONE)},
        {"a hatch loop claiming a billion vertices",
         zcutBuildList(RTDXF0, L"HATCH", 10, origin, 210, up, 2, L"SOLID", 70, 1, 71, 0, 91, 1, 92,
                       2, 72, 0, 73, 1, 93, 1000000000, 10, origin, 97, 0, 75, 0, 76, 1, 98, 0,
                       RTNONE)},
        {"a spline claiming a billion knots",
         zcutBuildList(RTDXF0, L"SPLINE", 70, 8, 71, 3, 72, 1000000000, 73, 4, 74, 0, 40, 0.0, 10,
                       origin, RTNONE)},
        {"a spline of degree 0", zcutBuildList(RTDXF0, L"SPLINE", 70, 8, 71, 0, 72, 2, 73, 1, 74, 0,
                                               40, 0.0, 40, 1.0, 10, origin, RTNONE)},
        {"an ellipse with a ratio not finite",
         zcutBuildList(RTDXF0, L"ELLIPSE", 10, origin, 11, unit, 210, up, 40, double(NAN), 41, 0.0,
                       42, 1.0, RTNONE)},
        {"an ellipse with a zero axis", zcutBuildList(RTDXF0, L"ELLIPSE", 10, origin, 11, origin,
                                                      210, up, 40, 0.5, 41, 0.0, 42, 1.0, RTNONE)},
        {"a ray at a point not finite", zcutBuildList(RTDXF0, L"RAY", 10, nan3, 11, unit, RTNONE)},
        {"a leader of no vertices",
         zcutBuildList(RTDXF0, L"LEADER", 3, L"Standard", 76, 0, RTNONE)},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.list, nullptr) << c.what;
        int rc = zcdbEntMake(c.list);
        if (rc == RTNORM) { // made sound: every number of what was made is finite
            zds_name last;
            ASSERT_EQ(zcdbEntLast(last), RTNORM);
            resbuf* made = zcdbEntGet(last);
            std::string l = listing(made);
            EXPECT_EQ(l.find("nan"), std::string::npos) << c.what << "\n" << l;
            EXPECT_EQ(l.find("inf"), std::string::npos) << c.what << "\n" << l;
            zcutRelRb(made);
        }
        zcutRelRb(c.list);
    }
    EXPECT_LE(s.entities().size(), 1u);
}

// Transactions nest; an object asked for twice is the same pointer; an abort gives back what
// its own transaction changed and keeps what the outer one did; an end hands on and the
// outermost end closes. Without a transaction nothing is answered.
TEST_F(Kinds, TransactionsEndAndAbort) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    ZcTransactionManager* tm = zcTransactionManagerPtr();
    ASSERT_NE(tm, nullptr);
    ZcDbObjectId ellipseId, traceId;
    ASSERT_EQ(s.database()->getZcDbObjectId(ellipseId, false, ZcDbHandle(L"82")), Zcad::eOk);
    ASSERT_EQ(s.database()->getZcDbObjectId(traceId, false, ZcDbHandle(L"84")), Zcad::eOk);
    ZcDbObject* o = nullptr;
    EXPECT_EQ(tm->getObject(o, ellipseId, ZcDb::kForRead), Zcad::eNotApplicable);
    EXPECT_EQ(tm->endTransaction(), Zcad::eNotApplicable);
    EXPECT_EQ(tm->abortTransaction(), Zcad::eNotApplicable);

    tm->startTransaction();
    ASSERT_EQ(tm->getObject(o, ellipseId, ZcDb::kForWrite), Zcad::eOk);
    ASSERT_EQ(ZcDbEllipse::cast(o)->setRadiusRatio(0.3), Zcad::eOk);
    EXPECT_EQ(tm->endTransaction(), Zcad::eOk);
    EXPECT_EQ(tm->numActiveTransactions(), 0);

    tm->startTransaction();
    ZcDbObject* outer = nullptr;
    ASSERT_EQ(tm->getObject(outer, ellipseId, ZcDb::kForWrite), Zcad::eOk);
    ASSERT_EQ(ZcDbEllipse::cast(outer)->setRadiusRatio(0.9), Zcad::eOk);
    tm->startTransaction();
    EXPECT_EQ(tm->numActiveTransactions(), 2);
    ZcDbObject* again = nullptr;
    ASSERT_EQ(tm->getObject(again, ellipseId, ZcDb::kForRead), Zcad::eOk);
    EXPECT_EQ(again, outer);
    ZcDbObject* trace = nullptr;
    ASSERT_EQ(tm->getObject(trace, traceId, ZcDb::kForWrite), Zcad::eOk);
    ASSERT_EQ(ZcDbTrace::cast(trace)->setThickness(9), Zcad::eOk);
    ASSERT_EQ(ZcDbEntity::cast(trace)->erase(), Zcad::eOk);
    EXPECT_EQ(tm->abortTransaction(), Zcad::eOk);
    EXPECT_EQ(ZcDbTrace::cast(trace)->thickness(), 2);
    EXPECT_FALSE(trace->isErased());
    EXPECT_DOUBLE_EQ(ZcDbEllipse::cast(outer)->radiusRatio(), 0.9);
    EXPECT_EQ(tm->abortTransaction(), Zcad::eOk);
    // Closed by the outermost abort: an ordinary open for write succeeds.
    auto* e = openByHandle<ZcDbEllipse>(s, L"82", ZcDb::kForWrite);
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->radiusRatio(), 0.3);
    e->close();
}

// The point display mode and size: the modes the host draws are taken, others refused and the
// value kept; both are saved in the drawing's header and read back by ezdxf.
TEST_F(Kinds, PointDisplayModeAndSize) {
    {
        HostSession s;
        ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
        ZcDbDatabase* db = s.database();
        EXPECT_EQ(db->setPdmode(99), Zcad::eOk); // 3 with a circle and a square
        EXPECT_EQ(db->setPdmode(35), Zcad::eOk);
        for (int16_t bad : {5, 8, 16, 101, -1, 128})
            EXPECT_EQ(db->setPdmode(bad), Zcad::eInvalidInput) << bad;
        EXPECT_EQ(db->pdmode(), 35);
        EXPECT_EQ(db->setPdsize(-5), Zcad::eOk);
        for (double bad : {double(NAN), double(INFINITY), -double(INFINITY)})
            EXPECT_EQ(db->setPdsize(bad), Zcad::eInvalidInput);
        EXPECT_EQ(db->pdsize(), -5);
        EXPECT_EQ(s.sysvar(L"PDMODE"), L"35");
        EXPECT_EQ(s.sysvar(L"PDSIZE"), L"-5");
        ASSERT_TRUE(s.save(dir.wfile("p.dxf")));
        EXPECT_EQ(ezdxf(dir.file("p.dxf"), "print(doc.header['$PDMODE'], doc.header['$PDSIZE'])"),
                  "35 -5.0\n");
    }
    HostSession t;
    ASSERT_TRUE(t.open(dir.wfile("p.dxf")));
    EXPECT_EQ(t.database()->pdmode(), 35);
    EXPECT_EQ(t.database()->pdsize(), -5);
}

// A block reference's attributes in order through its iterator, with their flags; upgrading an
// open answers its statuses.
TEST_F(Kinds, AttributesOfABlockReference) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    auto* ref = openByHandle<ZcDbBlockReference>(s, L"47", ZcDb::kForRead);
    ASSERT_NE(ref, nullptr);
    std::string tags;
    ZcDbObjectIterator* it = ref->attributeIterator();
    for (; !it->done(); it->step()) {
        ZcDbAttribute* a = nullptr;
        ASSERT_EQ(zcdbOpenObject(a, it->objectId(), ZcDb::kForRead), Zcad::eOk);
        tags += narrow(a->tagConst()) + "=" + narrow(a->textStringConst()) +
                (a->isInvisible() ? " invisible" : "") + (a->isConstant() ? " constant" : "") + ";";
        ZcDbAttribute* second = nullptr;
        ASSERT_EQ(zcdbOpenObject(second, it->objectId(), ZcDb::kForRead), Zcad::eOk);
        EXPECT_EQ(a->upgradeOpen(), Zcad::eWasOpenedForRead);
        second->close();
        EXPECT_EQ(a->upgradeOpen(), Zcad::eOk);
        EXPECT_TRUE(a->isWriteEnabled());
        EXPECT_EQ(a->upgradeOpen(), Zcad::eWasOpenedForWrite);
        a->close();
    }
    delete it;
    EXPECT_EQ(tags, "NUM=42;HIDDEN=secret invisible;FIXED= constant;");
    EXPECT_EQ(std::wstring(ref->zwBlockName()), L"INNER");
    ref->close();
    auto* array = openByHandle<ZcDbMInsertBlock>(s, L"45", ZcDb::kForRead);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->columns(), 3);
    EXPECT_EQ(array->rows(), 2);
    EXPECT_EQ(array->columnSpacing(), 6);
    EXPECT_EQ(array->rowSpacing(), 4);
    array->close();
}

// Segments of a light-weight polyline with widths and bulges, vertices of an old-style one.
TEST_F(Kinds, PolylineSegmentsAndVertices) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    auto* pl = openByHandle<ZcDbPolyline>(s, L"67", ZcDb::kForRead);
    ASSERT_NE(pl, nullptr);
    EXPECT_EQ(pl->segType(0), ZcDbPolyline::kLine);
    EXPECT_EQ(pl->segType(1), ZcDbPolyline::kArc);
    EXPECT_EQ(pl->segType(2), ZcDbPolyline::kArc);
    EXPECT_EQ(pl->segType(3), ZcDbPolyline::kLine); // closing back to vertex 0
    ZcGeCircArc2d arc;
    ASSERT_EQ(pl->getArcSegAt(1, arc), Zcad::eOk);
    // Bulge b over a chord c: radius c (1 + b^2) / (4 |b|).
    EXPECT_NEAR(arc.radius(), 20 * (1 + 0.4142 * 0.4142) / (4 * 0.4142), 1e-12);
    ASSERT_EQ(pl->getArcSegAt(2, arc), Zcad::eOk); // a half circle
    EXPECT_NEAR(arc.radius(), std::hypot(15, 5) / 2, 1e-12);
    EXPECT_NEAR(arc.center().x, 12.5, 1e-12);
    EXPECT_NEAR(arc.center().y, 22.5, 1e-12);
    ZcGeLineSeg2d line;
    EXPECT_EQ(pl->getLineSegAt(1, line), Zcad::eNotApplicable);
    EXPECT_EQ(pl->getLineSegAt(4, line), Zcad::eInvalidIndex);
    double w0 = 0, w1 = 0;
    ASSERT_EQ(pl->getWidthsAt(1, w0, w1), Zcad::eOk);
    EXPECT_EQ(w0, 1.0);
    EXPECT_EQ(w1, 0.2);
    pl->close();

    auto* old = openByHandle<ZcDb2dPolyline>(s, L"68", ZcDb::kForRead);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->isClosed());
    std::string seen;
    ZcDbObjectIterator* it = old->vertexIterator();
    for (; !it->done(); it->step()) {
        ZcDb2dVertex* v = nullptr;
        ASSERT_EQ(zcdbOpenObject(v, it->objectId(), ZcDb::kForRead), Zcad::eOk);
        seen += real(v->position().x) + "," + real(v->position().y) + " " + real(v->bulge()) + " " +
                real(v->startWidth()) + "-" + real(v->endWidth()) + ";";
        v->close();
    }
    delete it;
    old->close();
    EXPECT_EQ(seen, "30,30 0.25 0.5-1.5;40,35 0 1.5-0.5;50,30 0 0-0;");
}

// Hatches: a solid fill with a polyline loop, a pattern with a loop of edges and an island.
TEST_F(Kinds, HatchFillsAndLoops) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    auto* solid = openByHandle<ZcDbHatch>(s, L"60", ZcDb::kForRead);
    ASSERT_NE(solid, nullptr);
    EXPECT_TRUE(solid->isSolidFill());
    int type = 0;
    ZcGePoint2dArray vertices;
    ZcGeDoubleArray bulges;
    ASSERT_EQ(solid->getLoopAt(0, type, vertices, bulges), Zcad::eOk);
    EXPECT_EQ(vertices.length(), 4);
    EXPECT_EQ(bulges[2], -0.25);
    solid->close();
    auto* pattern = openByHandle<ZcDbHatch>(s, L"61", ZcDb::kForRead);
    ASSERT_NE(pattern, nullptr);
    EXPECT_FALSE(pattern->isSolidFill());
    EXPECT_EQ(std::wstring(pattern->patternName()), L"ANSI31");
    EXPECT_EQ(pattern->numLoops(), 2);
    EXPECT_GE(pattern->numPatternDefinitions(), 1);
    std::vector<ZcDbHatch::Edge> edges;
    ASSERT_EQ(pattern->getLoopEdgesAt(0, type, edges), Zcad::eOk);
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[1].type, ZcDbHatch::kCirArc);
    EXPECT_EQ(edges[2].type, ZcDbHatch::kEllArc);
    EXPECT_EQ(edges[3].type, ZcDbHatch::kSpline);
    EXPECT_EQ(pattern->getLoopAt(0, type, vertices, bulges), Zcad::eNotApplicable);
    EXPECT_EQ(pattern->getLoopEdgesAt(1, type, edges), Zcad::eNotApplicable);
    pattern->close();
}

// The NURBS form of a spline by fit points; control data that do not make a spline are refused
// and change nothing.
TEST_F(Kinds, SplineNurbsDataAndRefusals) {
    HostSession s;
    ASSERT_TRUE(s.open(wideOf(fixture))) << narrow(s.transcript());
    auto* sp = openByHandle<ZcDbSpline>(s, L"63", ZcDb::kForWrite);
    ASSERT_NE(sp, nullptr);
    int degree = 0;
    bool rational = true, closed = true, periodic = true;
    ZcGePoint3dArray ctrl;
    ZcGeDoubleArray knots, weights;
    double ctrlTol = 0, knotTol = 0;
    ASSERT_EQ(sp->getNurbsData(degree, rational, closed, periodic, ctrl, knots, weights, ctrlTol,
                               knotTol),
              Zcad::eOk);
    EXPECT_EQ(degree, 3);
    EXPECT_FALSE(rational);
    EXPECT_EQ(ctrl.length(), sp->numFitPoints() + 2);
    EXPECT_EQ(knots.length(), ctrl.length() + 4);
    ZcGePoint3d start, fit0;
    ASSERT_EQ(sp->getStartPoint(start), Zcad::eOk);
    ASSERT_EQ(sp->getFitPointAt(0, fit0), Zcad::eOk);
    EXPECT_LT(start.distanceTo(fit0), 1e-12);

    ZcGeDoubleArray decreasing = knots, bad = knots;
    decreasing[4] = -1;
    bad[5] = NAN;
    ZcGeDoubleArray shortKnots = knots;
    shortKnots.removeAt(shortKnots.length() - 1);
    ZcGeDoubleArray negativeWeights;
    for (int i = 0; i < ctrl.length(); i++)
        negativeWeights.append(i == 1 ? -1 : 1);
    struct Refused {
        const char* what;
        int degree;
        const ZcGeDoubleArray& knots;
        const ZcGeDoubleArray& weights;
        bool rational;
    };
    ZcGeDoubleArray none;
    const Refused refused[] = {
        {"knots that decrease", 3, decreasing, none, false},
        {"a knot not finite", 3, bad, none, false},
        {"a knot short", 3, shortKnots, none, false},
        {"a negative weight", 3, knots, negativeWeights, true},
        {"degree 0", 0, knots, none, false},
        {"degree 26", 26, knots, none, false},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(sp->setNurbsData(r.degree, r.rational, false, false, ctrl, r.knots, r.weights),
                  Zcad::eInvalidInput)
            << r.what;
    EXPECT_TRUE(sp->hasFitData()); // unchanged
    ASSERT_EQ(sp->setNurbsData(3, false, false, false, ctrl, knots, none), Zcad::eOk);
    EXPECT_FALSE(sp->hasFitData());
    ZcGePoint3d p;
    double t1 = 0;
    ASSERT_EQ(sp->getEndParam(t1), Zcad::eOk);
    EXPECT_EQ(sp->getPointAtParam(t1 + 1, p), Zcad::eInvalidInput);
    EXPECT_EQ(sp->getPointAtParam(NAN, p), Zcad::eInvalidInput);
    sp->close();
}

// Numbers that are not finite, and values outside their range, are refused by the setters and
// by transformBy, and change nothing.
TEST(KindsRefuse, NumbersThatAreNotFinite) {
    ZcDbEllipse e(ZcGePoint3d(1, 2, 0), ZcGeVector3d(0, 0, -1), ZcGeVector3d(4, 0, 0), 0.5);
    for (double r : {0.0, -0.5, 1.5, double(NAN), double(INFINITY)})
        EXPECT_EQ(e.setRadiusRatio(r), Zcad::eInvalidInput) << r;
    EXPECT_EQ(e.setStartParam(NAN), Zcad::eInvalidInput);
    EXPECT_EQ(e.set(ZcGePoint3d(0, 0, 0), ZcGeVector3d(0, 0, 1), ZcGeVector3d(1, 0, 1), 0.5),
              Zcad::eInvalidInput); // axis not in the plane
    EXPECT_EQ(e.radiusRatio(), 0.5);
    EXPECT_EQ(e.normal().z, -1);
    ZcGeMatrix3d nan = ZcGeMatrix3d::translation(ZcGeVector3d(NAN, 0, 0));
    EXPECT_EQ(e.transformBy(nan), Zcad::eInvalidInput);
    EXPECT_EQ(e.center().x, 1);

    ZcDbText t;
    EXPECT_EQ(t.setHeight(NAN), Zcad::eInvalidInput);
    EXPECT_EQ(t.setRotation(INFINITY), Zcad::eInvalidInput);
    EXPECT_EQ(t.setPosition(ZcGePoint3d(0, NAN, 0)), Zcad::eInvalidInput);
    ZcDbMText m;
    EXPECT_EQ(m.setTextHeight(NAN), Zcad::eInvalidInput);
    EXPECT_EQ(m.setWidth(-INFINITY), Zcad::eInvalidInput);
    ZcDbBlockReference ref;
    EXPECT_EQ(ref.setScaleFactors(ZcGeScale3d(0, 1, 1)), Zcad::eInvalidInput);
    EXPECT_EQ(ref.setScaleFactors(ZcGeScale3d(1, NAN, 1)), Zcad::eInvalidInput);
    EXPECT_EQ(ref.scaleFactors().sx, 1);
    ZcDbMInsertBlock arr;
    EXPECT_EQ(arr.setColumns(0), Zcad::eInvalidInput);
    EXPECT_EQ(arr.setRowSpacing(NAN), Zcad::eInvalidInput);
    ZcDbRay ray;
    EXPECT_EQ(ray.setUnitDir(ZcGeVector3d(0, 0, 0)), Zcad::eInvalidInput);
    EXPECT_EQ(ray.setUnitDir(ZcGeVector3d(0, 3, 4)), Zcad::eOk);
    EXPECT_NEAR(ray.unitDir().length(), 1, 1e-15);
    ZcDbHatch h;
    EXPECT_EQ(h.setPatternScale(NAN), Zcad::eInvalidInput);
    ZcGePoint2dArray pts;
    pts.append(ZcGePoint2d(0, 0));
    pts.append(ZcGePoint2d(NAN, 1));
    pts.append(ZcGePoint2d(1, 1));
    EXPECT_EQ(h.appendLoop(ZcDbHatch::kPolyline, pts, ZcGeDoubleArray()), Zcad::eInvalidInput);
    EXPECT_EQ(h.numLoops(), 0);
}

// The text measure rule of zcdb.h on a few texts, each value worked out by hand from the rule
// (a character 0.8 x height wide; lines 5/3 x height x spacing apart).
TEST(TextMeasure, MTextSizesAndExtentsFollowTheRule) {
    struct Case {
        const wchar_t* contents;
        double height, width, spacing;
        int attachment;
        double rotationDegrees;
        ZcGePoint3d location;
        double actualWidth, actualHeight;
        double minX, minY, maxX, maxY;
    };
    const Case cases[] = {
        // One line, top left: the box (the line's height and a third of it for its descent)
        // hangs below the location.
        {L"ABCDE", 2, 0, 1, 1, 0, {10, 20, 0}, 8, 2, 10, 18 - 2.0 / 3, 18, 20},
        // Three paragraphs (a font code and braces count nothing, a stack its longer part),
        // middle centre.
        {L"{\\Fx|b1;AB}\\PCDEF\\P\\S1/23;",
         1,
         0,
         1,
         5,
         0,
         {0, 0, 0},
         3.2,
         1 + 10.0 / 3,
         -1.6,
         -(1 + 11.0 / 3) / 2,
         1.6,
         (1 + 11.0 / 3) / 2},
        // Words wrapped at a defined width of 6 ("aa bbb" | "cccc dd" | the long word alone),
        // lines 1.5 apart, bottom right: the box is as wideOf as the widest line.
        {L"aa bbb cccc dd eeeeeeeeee",
         1,
         6,
         1.5,
         9,
         0,
         {100, 50, 0},
         8,
         6,
         92,
         50,
         100,
         56 + 1.0 / 3},
        // Within the defined width the box keeps it.
        {L"aa bbb", 1, 6, 1, 9, 0, {100, 50, 0}, 4.8, 1, 94, 50, 100, 51 + 1.0 / 3},
        // Turned a quarter about the location (top left).
        {L"ABCD", 2.5, 0, 1, 1, 90, {0, 0, 0}, 8, 2.5, 0, 0, 2.5 + 2.5 / 3, 8},
        // Empty contents measure nothing.
        {L"", 2.5, 0, 1, 1, 0, {3, 4, 0}, 0, 0, 3, 4, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.contents));
        ZcDbMText t;
        ASSERT_EQ(t.setContents(c.contents), Zcad::eOk);
        ASSERT_EQ(t.setTextHeight(c.height), Zcad::eOk);
        ASSERT_EQ(t.setWidth(c.width), Zcad::eOk);
        ASSERT_EQ(t.setLineSpacingFactor(c.spacing), Zcad::eOk);
        ASSERT_EQ(t.setAttachment(c.attachment), Zcad::eOk);
        ASSERT_EQ(t.setRotation(c.rotationDegrees * M_PI / 180), Zcad::eOk);
        ASSERT_EQ(t.setLocation(c.location), Zcad::eOk);
        EXPECT_NEAR(t.actualWidth(), c.actualWidth, 1e-12);
        EXPECT_NEAR(t.actualHeight(), c.actualHeight, 1e-12);
        ZcDbExtents ext;
        ASSERT_EQ(t.getGeomExtents(ext), Zcad::eOk);
        EXPECT_NEAR(ext.minPoint().x, c.minX, 1e-12);
        EXPECT_NEAR(ext.minPoint().y, c.minY, 1e-12);
        EXPECT_NEAR(ext.maxPoint().x, c.maxX, 1e-12);
        EXPECT_NEAR(ext.maxPoint().y, c.maxY, 1e-12);
    }
}

TEST(TextMeasure, TextExtentsFollowTheRule) {
    struct Case {
        const wchar_t* text;
        double height, widthFactor, rotationDegrees, obliqueDegrees;
        ZcGePoint3d position;
        double minX, minY, maxX, maxY;
    };
    const Case cases[] = {
        // "%%c" is one character: 8 of them, 1.6 wideOf each.
        {L"Plan %%c50", 2, 1, 0, 0, {1, 2, 0}, 1, 2, 13.8, 4},
        // Underline codes count nothing; a width factor of 2 and a quarter turn.
        {L"%%uAB%%u", 1, 2, 90, 0, {0, 0, 0}, -1, 0, 0, 3.2},
        // The top edge leans a height's tangent along the baseline.
        {L"A", 1, 1, 0, 45, {0, 0, 0}, 0, 0, 1.8, 1},
        // An empty text is its position.
        {L"", 1, 1, 0, 0, {5, 6, 0}, 5, 6, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        ZcDbText t;
        ASSERT_EQ(t.setTextString(c.text), Zcad::eOk);
        ASSERT_EQ(t.setHeight(c.height), Zcad::eOk);
        ASSERT_EQ(t.setWidthFactor(c.widthFactor), Zcad::eOk);
        ASSERT_EQ(t.setRotation(c.rotationDegrees * M_PI / 180), Zcad::eOk);
        ASSERT_EQ(t.setOblique(c.obliqueDegrees * M_PI / 180), Zcad::eOk);
        ASSERT_EQ(t.setPosition(c.position), Zcad::eOk);
        ZcDbExtents ext;
        ASSERT_EQ(t.getGeomExtents(ext), Zcad::eOk);
        EXPECT_NEAR(ext.minPoint().x, c.minX, 1e-12);
        EXPECT_NEAR(ext.minPoint().y, c.minY, 1e-12);
        EXPECT_NEAR(ext.maxPoint().x, c.maxX, 1e-12);
        EXPECT_NEAR(ext.maxPoint().y, c.maxY, 1e-12);
    }
}

} // namespace
