// library_test.cpp - drawings other CAD programs wrote: the part library of another CAD program
// (Debian's librecad-data) opens in zwhost, saves, and reads back in ezdxf with the same header
// variables, tables, blocks, entities and objects, every record written as it was read; a
// second save is the same bytes. Damaged and unusual files (tests/data/damaged, made by
// make_damaged.py there) open with a report and lose nothing silently; a failed open stops the
// script; a save over a damaged file or another existing file asks first.
#include "testsupport/testpaths.h"
#include "testutil.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const char* const kLibrary = "/usr/share/librecad/library";

// Runs zwhost on a script (and a drawing, when given): the exit status, what it printed on
// standard output and on standard error.
struct HostRun {
    int status = -1;
    std::string out, err;
};
HostRun runHost(const ScratchDir& dir, const std::string& script, const std::string& drawing = "") {
    dir.write("run.scr", script);
    HostRun r;
    std::string cmd = std::string(ZW_HOST_PROGRAM) + " --script '" + dir.file("run.scr") + "'" +
                      (drawing.empty() ? "" : " '" + drawing + "'") + " 2>'" +
                      dir.file("stderr.txt") + "'";
    r.out = runCommand(cmd, &r.status);
    r.err = readBytes(dir.file("stderr.txt"));
    return r;
}

// The library's drawings in name order; every step-th of them.
std::vector<std::string> libraryDrawings(size_t step) {
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(kLibrary))
        if (e.is_regular_file() && e.path().extension() == ".dxf") all.push_back(e.path());
    std::sort(all.begin(), all.end());
    std::vector<std::string> out;
    for (size_t i = 0; i < all.size(); i += step)
        out.push_back(all[i]);
    return out;
}

// How many of the library's drawings a run takes: all of them with ZELRAST_FULL_LIBRARY=1,
// else every 4th in the optimised build and every 40th under the sanitizers.
size_t libraryStep() {
    if (const char* full = std::getenv("ZELRAST_FULL_LIBRARY"); full && *full == '1') return 1;
#ifdef NDEBUG
    return 4;
#else
    return 40;
#endif
}

TEST(Library, DrawingsOfAnotherProgramOpenAndSaveAsTheyWereRead) {
    if (!fs::is_directory(kLibrary)) GTEST_SKIP() << "librecad-data is not installed";
    ScratchDir dir;
    std::vector<std::string> drawings = libraryDrawings(libraryStep());
    ASSERT_FALSE(drawings.empty());
    // One session opens each drawing, saves it, then opens the saved file and saves it again.
    std::string script, pairs;
    for (size_t i = 0; i < drawings.size(); i++) {
        std::string a = dir.file(std::to_string(i) + "a.dxf"),
                    b = dir.file(std::to_string(i) + "b.dxf");
        script += "open " + drawings[i] + "\nsave " + a + "\nclose\nopen " + a + "\nsave " + b +
                  "\nclose\n";
        pairs += drawings[i] + "\t" + a + "\n";
    }
    HostRun run = runHost(dir, script + "quit\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("Cannot open"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Unable to"), std::string::npos) << run.out;
    for (size_t i = 0; i < drawings.size(); i++) { // a second save changes nothing
        std::string a = readBytes(dir.file(std::to_string(i) + "a.dxf"));
        EXPECT_FALSE(a.empty()) << drawings[i];
        EXPECT_EQ(a, readBytes(dir.file(std::to_string(i) + "b.dxf"))) << drawings[i];
    }
    dir.write("pairs.txt", pairs);
    std::string report =
        runCommand("/usr/bin/python3 " + std::string(ZW_SOURCE_DIR) +
                   "/platform/zwcad/tests/library_check.py < '" + dir.file("pairs.txt") + "' 2>&1");
    EXPECT_NE(report.find("checked " + std::to_string(drawings.size()) + " differing 0"),
              std::string::npos)
        << report;
}

// The fixtures are millimetre drawings; a user's drawing is as often in inches, which must get
// the same report and the same care.
struct Units {
    const char* name;
    const char* insunits;    // $INSUNITS as the file gives it
    const char* measurement; // $MEASUREMENT: 1 metric, 0 imperial
};
constexpr Units kUnits[] = {{"millimetres", "4", "1"}, {"inches", "1", "0"}};

// A fixture drawing in the given units (a file cut before its header variables is as it is).
std::string fixtureIn(const std::string& name, const Units& u) {
    std::string text = readBytes(dataFile("damaged/" + name));
    auto set = [&](const std::string& var, const char* value) {
        std::string at = "\n" + var + "\n 70\n";
        size_t p = text.find(at);
        if (p == std::string::npos) return;
        p += at.size();
        text.replace(p, text.find('\n', p) - p, value);
    };
    set("$INSUNITS", u.insunits);
    set("$MEASUREMENT", u.measurement);
    return text;
}

// What ezdxf sees of a saved drawing: model-space kinds, $INSUNITS and $MEASUREMENT, layers
// and texts.
const char* const kSeen = R"PY(
print([e.dxftype() for e in msp], doc.header.get('$INSUNITS'), doc.header.get('$MEASUREMENT'),
      sorted(l.dxf.name for l in doc.layers), [t.dxf.text for t in msp.query('TEXT')])
)PY";

// What other writers write and the host does not change comes back byte for byte: comments at
// the top, a lower-case escape, a table count that is not the number of records, an owner
// pointer to the block record, a layout block's flag.
TEST(Library, WhatTheHostDidNotChangeIsWrittenAsItWasRead) {
    struct Edit {
        const char* what;
        const char* from; // in the fixture
        const char* to;   // what the input holds instead, and the output must hold
    };
    const Edit edits[] = {
        {"comments", "  0\nSECTION\n  2\nHEADER\n",
         "999\ndxfrw 0.6.3\n999\nsecond line\n  0\nSECTION\n  2\nHEADER\n"},
        {"escape case", " 1\nPlan\n", " 1\nPl\\U+041can\n"},
        {"table count", "AcDbSymbolTable\n 70\n3\n  0\nLAYER\n",
         "AcDbSymbolTable\n 70\n7\n  0\nLAYER\n"},
        {"owner pointer", "TEXT\n  5\n31\n330\n17\n", "TEXT\n  5\n31\n330\n17\n"},
    };
    for (const Units& u : kUnits) {
        SCOPED_TRACE(u.name);
        ScratchDir dir;
        std::string text = fixtureIn("loose_pointer.dxf", u);
        for (const Edit& e : edits) {
            size_t at = text.find(e.from);
            ASSERT_NE(at, std::string::npos) << e.what;
            text.replace(at, std::strlen(e.from), e.to);
        }
        dir.write("in.dxf", text);
        HostRun run = runHost(dir, "save " + dir.file("out.dxf") + "\nquit\n", dir.file("in.dxf"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        std::string out = readBytes(dir.file("out.dxf"));
        EXPECT_TRUE(out.starts_with(edits[0].to)) << out.substr(0, 200);
        for (const Edit& e : edits) {
            SCOPED_TRACE(e.what);
            EXPECT_NE(out.find(e.to), std::string::npos);
        }
        // The layout block of paper space keeps the flag it was given.
        std::string flags = "  2\n*Paper_Space\n 70\n0\n";
        EXPECT_EQ(text.find(flags) != std::string::npos, out.find(flags) != std::string::npos);
    }
}

TEST(Damaged, EachFileOpensWithItsReportAndSavesWhatCouldBeRead) {
    struct Case {
        const char* file;
        const char* report; // said on the command line and standard error
        bool damaged;       // the open calls the file damaged
        const char* seen;   // what ezdxf reads of the drawing saved under another name ($U: its
                            // $INSUNITS and $MEASUREMENT)
    };
    const char* const all = "['LINE', 'TEXT', 'LINE'] $U ['0', 'Defpoints', 'WALLS'] ['Plan']";
    const Case cases[] = {
        {"cut_line.dxf", "the record LINE is cut short; it is left out", true,
         "['LINE', 'TEXT'] $U ['0', 'Defpoints', 'WALLS'] ['Plan']"},
        {"cut_layer_record.dxf", "the record LAYER is cut short; it is left out", true,
         "[] $U ['0', 'Defpoints'] []"},
        {"cut_at_63.dxf", "the file ends inside the HEADER section", true,
         "[] None None ['0', 'Defpoints'] []"},
        {"bad_utf8.dxf", "2 bytes of invalid UTF-8", true,
         "['LINE', 'TEXT', 'LINE'] $U ['0', 'Defpoints', 'WALLS'] ['Pl\xef\xbf\xbdn\xef\xbf\xbd']"},
        {"stray_endsec.dxf", "read past a stray ENDSEC inside the HEADER section", false, all},
        {"loose_pointer.dxf", "2 pointer groups name no object", false, all},
        {"no_block_records.dxf", "", false, all},
    };
    for (const Units& u : kUnits)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " in " + u.name);
            ScratchDir dir;
            dir.write(c.file, fixtureIn(c.file, u));
            std::string in = dir.file(c.file), out = dir.file("out.dxf");
            HostRun run = runHost(dir, "save " + out + "\nquit\n", in);
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_NE(run.out.find(c.report), std::string::npos) << run.out;
            EXPECT_NE(run.err.find(c.report), std::string::npos) << run.err;
            EXPECT_EQ(run.out.find("is damaged") != std::string::npos, c.damaged) << run.out;
            std::string seen = c.seen; // the save keeps the units, whatever the damage
            if (size_t at = seen.find("$U"); at != std::string::npos)
                seen.replace(at, 2, std::string(u.insunits) + " " + u.measurement);
            int status = -1;
            EXPECT_EQ(ezdxf(out, kSeen, &status), seen + "\n");
            EXPECT_EQ(status, 0);
        }
}

TEST(Damaged, TheFirstSaveOverADamagedFileAsksAndAScriptThatDoesNotAnswerKeepsIt) {
    for (const Units& u : kUnits) {
        SCOPED_TRACE(u.name);
        ScratchDir dir;
        std::string cut = fixtureIn("cut_line.dxf", u);
        dir.write("cut.dxf", cut);
        // No answer in the script: the file stays; the next line is still run.
        HostRun run = runHost(dir, "save\n(+ 1 2)\nquit\n", dir.file("cut.dxf"));
        EXPECT_NE(run.out.find("was damaged when it was opened"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Command: (+ 1 2)"), std::string::npos) << run.out;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(readBytes(dir.file("cut.dxf")), cut);
        // Answered No: kept as well.
        run = runHost(dir, "save\nNo\nquit\n", dir.file("cut.dxf"));
        EXPECT_NE(run.out.find("Replace it?"), std::string::npos) << run.out;
        EXPECT_EQ(readBytes(dir.file("cut.dxf")), cut);
        // Answered Yes: replaced, and the save after it asks no more.
        run = runHost(dir, "save\nyes\nsave\nquit\n", dir.file("cut.dxf"));
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("Replace it?"), run.out.rfind("Replace it?")) << run.out;
        EXPECT_NE(readBytes(dir.file("cut.dxf")), cut);
        EXPECT_EQ(ezdxf(dir.file("cut.dxf"), "print(len(msp), doc.header.get('$INSUNITS'), "
                                             "doc.header.get('$MEASUREMENT'))"),
                  std::string("2 ") + u.insunits + " " + u.measurement + "\n");
    }
}

TEST(Session, AFailedOpenStopsTheScriptAndASaveOverAnotherFileAsks) {
    for (const Units& u : kUnits) {
        SCOPED_TRACE(u.name);
        ScratchDir dir;
        dir.write("plan.dxf", fixtureIn("loose_pointer.dxf", u));
        std::string drawing = dir.file("plan.dxf");
        dir.write("other.dxf", "keep");
        dir.write("broken.dxf", "  0\nSECTION\n  2\nENTITIES\nnot a group code\n");
        // The open fails (a file that is not there, one that is no drawing): the previous
        // drawing stays current, the script stops before the save.
        for (const char* missing : {"missing.dxf", "broken.dxf"}) {
            SCOPED_TRACE(missing);
            HostRun run = runHost(
                dir, "open " + dir.file(missing) + "\nsave " + dir.file("other.dxf") + "\nquit\n",
                drawing);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("Cannot open drawing"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("plan.dxf stays the current drawing"), std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find("The script stops"), std::string::npos) << run.err;
            EXPECT_EQ(readBytes(dir.file("other.dxf")), "keep");
        }
        // A save onto another existing file asks; without an answer it stays, with one it goes.
        const struct {
            const char* answer;
            bool replaced;
        } answers[] = {{"", false}, {"No\n", false}, {"Yes\n", true}};
        for (const auto& a : answers) {
            SCOPED_TRACE(a.answer);
            dir.write("other.dxf", "keep");
            HostRun run =
                runHost(dir, "save " + dir.file("other.dxf") + "\n" + a.answer + "quit\n", drawing);
            EXPECT_NE(run.out.find("already exists. Replace it?"), std::string::npos) << run.out;
            EXPECT_EQ(readBytes(dir.file("other.dxf")) != "keep", a.replaced);
            EXPECT_EQ(run.status, a.replaced ? 0 : 1);
            if (a.replaced) {
                EXPECT_EQ(ezdxf(dir.file("other.dxf"), "print(doc.header.get('$INSUNITS'))"),
                          std::string(u.insunits) + "\n");
            }
        }
    }
}

// What ezdxf reads of a file plainly and in its recover mode: "plain" or "recover" with the
// kinds of model space and the count of objects, or the error.
const char* const kBothModes = R"PY(
import sys, ezdxf
from ezdxf import recover
for mode in ('plain', 'recover'):
    try:
        doc = ezdxf.readfile(sys.argv[1]) if mode == 'plain' else recover.readfile(sys.argv[1])[0]
        print(mode, [e.dxftype() for e in doc.modelspace()], len(doc.objects))
    except Exception as e:
        print(mode, 'fails', type(e).__name__)
)PY";

// A section whose SECTION marker was lost: what follows the ENDSEC before it goes to the
// section of its kind, the file is called damaged, and the drawing saved under another name
// is the drawing before the damage, byte for byte, which ezdxf reads plainly.
TEST(Damaged, RecordsAfterALostSectionMarkerGoWhereTheirKindBelongs) {
    struct Case {
        const char* what;
        const char* from; // in the sound drawing
        const char* to;   // what the damaged one holds instead
        const char* report;
    };
    const Case cases[] = {
        {"objects", "  0\nSECTION\n  2\nOBJECTS\n", "",
         "records after a stray ENDSEC (from DICTIONARY on), read in the OBJECTS section"},
        {"entities", "  0\nSECTION\n  2\nENTITIES\n", "",
         "records after a stray ENDSEC (from LINE on), read in the ENTITIES section"},
        {"blocks", "  0\nSECTION\n  2\nBLOCKS\n", "", "read in the BLOCKS section"},
        {"tables", "  0\nSECTION\n  2\nTABLES\n", "", "read in the TABLES section"},
        {"classes", "  0\nSECTION\n  2\nCLASSES\n", "", "read in the CLASSES section"},
        {"name kept", "  0\nSECTION\n  2\nOBJECTS\n", "  2\nOBJECTS\n",
         "the OBJECTS section has no SECTION marker"},
        {"objects inside the entities", "  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS\n", "",
         "(from DICTIONARY on) inside the ENTITIES section, read in the OBJECTS section"},
    };
    for (const Units& u : kUnits)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in " + u.name);
            ScratchDir dir;
            std::string sound = fixtureIn("loose_pointer.dxf", u), text = sound;
            size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, std::strlen(c.from), c.to);
            dir.write("in.dxf", text);
            HostRun run =
                runHost(dir, "save " + dir.file("out.dxf") + "\nquit\n", dir.file("in.dxf"));
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_NE(run.out.find("is damaged"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find(c.report), std::string::npos) << run.out;
            EXPECT_NE(run.err.find(c.report), std::string::npos) << run.err;
            EXPECT_TRUE(readBytes(dir.file("out.dxf")) == sound);
            EXPECT_EQ(python(kBothModes, {dir.file("out.dxf")}),
                      "plain ['LINE', 'TEXT', 'LINE'] 23\nrecover ['LINE', 'TEXT', 'LINE'] 23\n");
        }
    // Its first save over the file asks, as for any damaged drawing; unanswered, the file stays.
    ScratchDir dir;
    std::string text = fixtureIn("loose_pointer.dxf", kUnits[1]);
    const char* lost = "  0\nSECTION\n  2\nOBJECTS\n";
    text.erase(text.find(lost), std::strlen(lost));
    dir.write("in.dxf", text);
    HostRun run = runHost(dir, "save\nquit\n", dir.file("in.dxf"));
    EXPECT_NE(run.out.find("was damaged when it was opened"), std::string::npos) << run.out;
    EXPECT_EQ(readBytes(dir.file("in.dxf")), text);
}

// Records as other writers leave them stay in their section, undamaged: an entity whose only
// marker is its own (no entity marker), an entity of DXF R12 without markers.
TEST(Library, RecordsOfOtherWritersStayInTheirSection) {
    const struct {
        const char* what;
        const char* to; // the first LINE's record as the file gives it
    } cases[] = {
        {"own marker only", "  0\nLINE\n  5\n30\n330\n17\n100\nAcDbLine\n  8\nWALLS\n"},
        {"no markers", "  0\nLINE\n  5\n30\n  8\nWALLS\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::string text = fixtureIn("loose_pointer.dxf", kUnits[0]);
        const char* from =
            "  0\nLINE\n  5\n30\n330\n17\n100\nAcDbEntity\n  8\nWALLS\n100\nAcDbLine\n";
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(from), c.to);
        dir.write("in.dxf", text);
        HostRun run = runHost(dir, "save " + dir.file("out.dxf") + "\nquit\n", dir.file("in.dxf"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("is damaged"), std::string::npos) << run.out;
        EXPECT_TRUE(readBytes(dir.file("out.dxf")) == text);
    }
}

// The host's file questions take a name in quotes as the name without them: OPEN, SAVEAS and
// the script's open and save lines, in a folder whose name has blanks too.
TEST(Session, AQuotedNameIsTheNameAtEveryFileQuestion) {
    ScratchDir dir;
    std::string folder = dir.file("My Plans");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string plan = folder + "/Plan 1.dxf";
    std::ofstream(plan, std::ios::binary) << fixtureIn("loose_pointer.dxf", kUnits[0]);
    const struct {
        const char* how;
        std::string lines; // opening "Plan 1.dxf", then saving it as "Plan mit Leer.dxf"
    } ways[] = {
        {"script lines",
         "open \"" + plan + "\"\nsave \"" + folder + "/Plan mit Leer.dxf\" version 25\n"},
        {"commands",
         "OPEN\n  \"" + plan + "\"  \nSAVEAS\n2004\n\"" + folder + "/Plan mit Leer.dxf\"\n"},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.how);
        std::remove((folder + "/Plan mit Leer.dxf").c_str());
        HostRun run = runHost(dir, w.lines + "save\nquit\n");
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Plan 1.dxf", "Plan mit Leer.dxf"}));
        EXPECT_EQ(ezdxf(folder + "/Plan mit Leer.dxf",
                        "print(doc.dxfversion, [e.dxftype() for e in msp])"),
                  "AC1018 ['LINE', 'TEXT', 'LINE']\n");
    }
}

// A tab in a text value is written back as a tab: in a record the host leaves alone (the file
// comes back byte for byte) and in one it changed (a moved text).
TEST(Library, ATabInATextIsWrittenBackAsATab) {
    for (const Units& u : kUnits) {
        SCOPED_TRACE(u.name);
        ScratchDir dir;
        std::string text = fixtureIn("loose_pointer.dxf", u);
        size_t at = text.find("  1\nPlan\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 9, "  1\nPlan\tA\t\n");
        dir.write("in.dxf", text);
        HostRun run = runHost(dir,
                              "save " + dir.file("same.dxf") + "\nMOVE\nall\n\n0,0\n5,5\nsave " +
                                  dir.file("moved.dxf") + "\nquit\n",
                              dir.file("in.dxf"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(readBytes(dir.file("same.dxf")) == text);
        std::string moved = readBytes(dir.file("moved.dxf"));
        EXPECT_NE(moved.find("  1\nPlan\tA\t\n"), std::string::npos);
        EXPECT_EQ(moved.find("U+0009"), std::string::npos);
        EXPECT_EQ(ezdxf(dir.file("moved.dxf"),
                        "t = msp.query('TEXT')[0]\nprint(repr(t.dxf.text), t.dxf.insert)"),
                  "'Plan\\tA\\t' (15.0, 15.0, 0.0)\n");
    }
}

// Extended data whose groups are world positions, displacements, directions, distances and
// scale factors moves, turns and scales with its entity, as ezdxf's own transform of the same
// steps gives them; the other groups stay as they were. A step whose result would not be
// finite changes nothing.
TEST(Library, WorldSpaceExtendedDataMovesWithItsEntity) {
    const char* const make = R"PY(
import sys, ezdxf
doc = ezdxf.new('R2000')
doc.header['$INSUNITS'], doc.header['$MEASUREMENT'] = int(sys.argv[2]), int(sys.argv[3])
doc.appids.new('ZELTEST')
msp = doc.modelspace()
for big in (1.0, 1e307):
    l = msp.add_line((0, 0), (10, 0))
    l.set_xdata('ZELTEST', [(1000, 'kept'), (1010, (1, 2, 3)), (1011, (10, 0, 0)),
                            (1012, (1, 0, 0)), (1013, (0, 2, 0)), (1040, 2.5), (1041, 3.0 * big),
                            (1042, 0.5)])
doc.saveas(sys.argv[1])
)PY";
    // What a CAD host makes of the groups after moving by (5,5), scaling by 2 about the origin
    // and turning 90 degrees about it.
    const char* const expect = R"PY(
import sys, ezdxf, math
from ezdxf.math import Matrix44, Vec3
doc = ezdxf.readfile(sys.argv[1])
m = Matrix44.translate(5, 5, 0) @ Matrix44.scale(2) @ Matrix44.z_rotate(math.pi / 2)
def r(v): return tuple(round(c, 9) + 0.0 for c in v)
for l in doc.modelspace():
    out = []
    for code, v in l.get_xdata('ZELTEST'):
        if code == 1011: v = m.transform(v)
        elif code == 1012: v = m.transform_direction(v)
        elif code == 1013: v = m.transform_direction(v).normalize(Vec3(v).magnitude)
        elif code in (1041, 1042): v = v * 2
        out.append((code, r(v) if isinstance(v, (tuple, Vec3)) else v))
    print(r(m.transform(l.dxf.end)), out)
)PY";
    const char* const seen = R"PY(
def r(v): return tuple(round(c, 9) + 0.0 for c in v)
for l in msp:
    print(r(l.dxf.end), [(c, r(v) if isinstance(v, tuple) or hasattr(v, 'x') else v)
                         for c, v in l.get_xdata('ZELTEST')])
)PY";
    for (const Units& u : kUnits) {
        SCOPED_TRACE(u.name);
        ScratchDir dir;
        int status = -1;
        std::string made = python(make, {dir.file("in.dxf"), u.insunits, u.measurement}, &status);
        ASSERT_EQ(status, 0) << made;
        // The last step would take the second line's distance out of the numbers: neither line
        // takes it.
        HostRun run = runHost(dir,
                              "MOVE\nall\n\n0,0\n5,5\nSCALE\nall\n\n0,0\n2\n"
                              "ROTATE\nall\n\n0,0\n90\nSCALE\nall\n\n0,0\n1e10\n"
                              "save " +
                                  dir.file("out.dxf") + "\nquit\n",
                              dir.file("in.dxf"));
        EXPECT_NE(run.out.find("SCALE: the result would not be a finite number"), std::string::npos)
            << run.out;
        std::string out = ezdxf(dir.file("out.dxf"), seen, &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, python(expect, {dir.file("in.dxf")}));
    }
}

// A table of a name DXF does not have: one holding the records of a table the file lacks (the
// block record table renamed) is read as that table, any other is dropped; the open says which,
// and the saved drawing reads in ezdxf: the sound drawing byte for byte.
TEST(Library, ATableOfAnUnknownNameIsReadAsItsRecordsTableOrDropped) {
    struct Case {
        const char* from;
        const char* to;
        const char* report;
    };
    const Case cases[] = {
        {"  0\nTABLE\n  2\nBLOCK_RECORD\n", "  0\nTABLE\n  2\nBLOCK_RECORDS\n",
         "DXF: the table BLOCK_RECORDS holds BLOCK_RECORD records; it is read as the "
         "BLOCK_RECORD table"},
        {"  0\nTABLE\n  2\nAPPID\n",
         "  0\nTABLE\n  2\nZELFOO\n330\n0\n100\nAcDbSymbolTable\n 70\n1\n"
         "  0\nZELFOO\n  2\nX\n  0\nENDTAB\n  0\nTABLE\n  2\nAPPID\n",
         "DXF: dropped the table ZELFOO (1 record)"},
    };
    for (const Units& u : kUnits)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.to).substr(0, 30) + " in " + u.name);
            ScratchDir dir;
            std::string sound = fixtureIn("loose_pointer.dxf", u), text = sound;
            size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, std::strlen(c.from), c.to);
            dir.write("in.dxf", text);
            EXPECT_NE(python(kBothModes, {dir.file("in.dxf")}).find("plain fails"),
                      std::string::npos);
            HostRun run =
                runHost(dir, "save " + dir.file("out.dxf") + "\nquit\n", dir.file("in.dxf"));
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_NE(run.err.find(c.report), std::string::npos) << run.err;
            EXPECT_TRUE(readBytes(dir.file("out.dxf")) == sound);
            EXPECT_EQ(python(kBothModes, {dir.file("out.dxf")}),
                      "plain ['LINE', 'TEXT', 'LINE'] 23\nrecover ['LINE', 'TEXT', 'LINE'] 23\n");
        }
}

// A drawing of a version the host does not write (2018, R12) says so at open; its saves ask
// for the version with the nearest written one as the default until one was written, and
// refuse one older than that; a script that does not answer takes the default.
TEST(Session, AVersionTheHostDoesNotWriteIsAnsweredWithTheNearestOne) {
    struct Case {
        const char* version; // ezdxf's name
        const char* name;    // the host's
        const char* acadver; // of the file
        const char* nearest; // the default at the save
        const char* written; // $ACADVER of what the host writes
        const char* older;   // a format the save refuses ("" none)
    };
    const Case cases[] = {{"R2018", "2018", "AC1032", "2013", "AC1027", "49"},
                          {"R12", "R12", "AC1009", "2000", "AC1015", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ScratchDir dir;
        int status = -1;
        std::string made = python("import sys, ezdxf\n"
                                  "doc = ezdxf.new(sys.argv[2])\n"
                                  "doc.modelspace().add_line((0, 0), (1, 1))\n"
                                  "doc.saveas(sys.argv[1])\n",
                                  {dir.file("in.dxf"), c.version}, &status);
        ASSERT_EQ(status, 0) << made;
        std::string in = readBytes(dir.file("in.dxf"));
        std::string older =
            *c.older ? "save " + dir.file("old.dxf") + " version " + c.older + "\n" : "";
        // Saved over itself without an answer: the nearest version; saved again: no question.
        HostRun run = runHost(dir, older + "save\nsave\nquit\n", dir.file("in.dxf"));
        std::string said = std::string("The drawing is DXF ") + c.name + " (" + c.acadver +
                           "), which the host reads but does not write";
        EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
        std::string question =
            std::string("Enter file format [2000/2004/2007/2010/2013] <") + c.nearest + ">: ";
        EXPECT_NE(run.out.find(question + "\nNo answer: " + c.nearest + "."), std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find(question), run.out.rfind(question)) << run.out;
        EXPECT_EQ(ezdxf(dir.file("in.dxf"), "print(doc.dxfversion, len(msp))"),
                  std::string(c.written) + " 1\n");
        if (*c.older) {
            EXPECT_NE(run.out.find("cannot write it as an older one"), std::string::npos);
            EXPECT_FALSE(fs::exists(dir.file("old.dxf")));
            EXPECT_EQ(run.status, 1);
        } else {
            EXPECT_EQ(run.status, 0) << run.out;
        }
        // Saved under another name: the question's default is the nearest version.
        dir.write("in.dxf", in);
        run = runHost(dir, "save " + dir.file("out.dxf") + "\nquit\n", dir.file("in.dxf"));
        EXPECT_NE(run.out.find(question), std::string::npos) << run.out;
        EXPECT_EQ(ezdxf(dir.file("out.dxf"), "print(doc.dxfversion, len(msp))"),
                  std::string(c.written) + " 1\n");
    }
}

// A paper-space BLOCK named away from its block record is written under the record's name;
// the open says so once, and the save does not say it again.
TEST(Library, ARepairOfTheDrawingIsSaidOnceAtOpen) {
    ScratchDir dir;
    std::string sound = fixtureIn("loose_pointer.dxf", kUnits[0]), text = sound;
    size_t at = text.find("AcDbBlockBegin\n  2\n*Paper_Space\n");
    ASSERT_NE(at, std::string::npos);
    for (const char* g : {"  2\n*Paper_Space\n", "  3\n*Paper_Space\n"}) {
        size_t p = text.find(g, at);
        ASSERT_NE(p, std::string::npos);
        text.insert(p + std::strlen(g) - 1, "7");
    }
    dir.write("in.dxf", text);
    HostRun run =
        runHost(dir, "save " + dir.file("out.dxf") + "\nsave " + dir.file("again.dxf") + "\nquit\n",
                dir.file("in.dxf"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string said = "DXF: the BLOCK *Paper_Space7 of the block record *Paper_Space";
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find(said), run.out.rfind(said)) << run.out;
    EXPECT_TRUE(readBytes(dir.file("out.dxf")) == sound);
    EXPECT_TRUE(readBytes(dir.file("again.dxf")) == sound);
}

// The most memory (resident, KiB) zwhost held opening a drawing (none: a new one) and quitting.
long hostPeakKiB(const ScratchDir& dir, const std::string& drawing) {
    dir.write("quit.scr", "quit\n");
    std::string script = dir.file("quit.scr");
    pid_t pid = fork();
    if (pid == 0) {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1), dup2(quiet, 2);
        const char* host = ZW_HOST_PROGRAM;
        if (drawing.empty())
            execl(host, host, "--script", script.c_str(), static_cast<char*>(nullptr));
        else
            execl(host, host, "--script", script.c_str(), drawing.c_str(),
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage use {};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return use.ru_maxrss;
}

// A drawing of lines and texts on 50 layers of about the size asked (in the units given).
std::string linesAndTexts(size_t bytes, const Units& u) {
    std::string d = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$INSUNITS\n70\n" +
                    std::string(u.insunits) + "\n9\n$MEASUREMENT\n70\n" + u.measurement +
                    "\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n51\n";
    for (int i = -1; i < 50; i++)
        d += "0\nLAYER\n2\n" + (i < 0 ? std::string("0") : "L" + std::to_string(i)) +
             "\n70\n0\n62\n7\n6\nContinuous\n";
    d += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    unsigned handle = 0x100, seed = 1;
    auto next = [&] { // deterministic coordinates 0 to 1000 with six decimals
        seed = seed * 1103515245u + 12345u;
        return std::to_string(static_cast<double>((seed >> 8) % 1000000) / 1000.0);
    };
    char h[16];
    for (int i = 0; d.size() < bytes; i++) {
        std::string layer = "L" + std::to_string(i % 50);
        std::snprintf(h, sizeof h, "%X", handle++);
        d += std::string("0\nLINE\n5\n") + h + "\n100\nAcDbEntity\n8\n" + layer +
             "\n100\nAcDbLine\n10\n" + next() + "\n20\n" + next() + "\n30\n0.0\n11\n" + next() +
             "\n21\n" + next() + "\n31\n0.0\n";
        if (i % 10) continue;
        std::snprintf(h, sizeof h, "%X", handle++);
        d += std::string("0\nTEXT\n5\n") + h + "\n100\nAcDbEntity\n8\n" + layer +
             "\n100\nAcDbText\n10\n" + next() + "\n20\n" + next() + "\n30\n0.0\n40\n2.5\n1\nT" +
             std::to_string(i) + "\n100\nAcDbText\n";
    }
    return d + "0\nENDSEC\n0\nEOF\n";
}

// A drawing held open takes a few times its file's size: its records packed as they stood,
// its entities sharing their layers' names. (Under the sanitizers every block is padded and
// kept after its release: the figure means nothing there.)
TEST(Library, ALargeDrawingOpensWithinAFewTimesItsSize) {
#ifndef NDEBUG
    GTEST_SKIP() << "memory is measured in the optimised build";
#endif
    ScratchDir dir;
    std::string text = linesAndTexts(16u << 20, kUnits[0]); // what a drawing holds is no matter
    dir.write("big.dxf", text);
    long bare = hostPeakKiB(dir, ""), opened = hostPeakKiB(dir, dir.file("big.dxf"));
    ASSERT_GT(bare, 0);
    ASSERT_GT(opened, 0);
    double times = static_cast<double>(opened - bare) * 1024.0 / static_cast<double>(text.size());
    EXPECT_LT(times, 6.5) << opened << " KiB at most against " << bare << " KiB for none";
}

} // namespace
