// Burning CAD entities end to end: the plug-in attached to the stand-in host with its whole
// list of installers, a blank scan activated in a drawing made with ezdxf (lines, an arc, a
// text in the test SHX font, a wide polyline, a block array and a pattern hatch), the real
// engine with its trace journal, and the commands run by script: GRASTER on the command line
// and through its dialog, GBURN, GRUB and the selection loop's entity option.  Pictures are
// compared with committed hashes of the engine's rows, and with each other where two ways
// must give the same pixels.
#include "testsupport/testpaths.h"
#include "editfixture.h"

#include "bridge/bridge.h"
#include "bridge/convertprompts.h"
#include "bridge/promptids.h"
#include "commands/commandtable.h"
#include "frame/config.h"
#include "interact/cadservices.h"
#include "interact/dclsupport.h"
#include "interact/vectoroutput.h"
#include "rasterize/burncommands.h"
#include "rasterize/promptids.h"
#include "rasterize/rasterizedialog.h"
#include "rasterize/rasterstate.h"
#include "rasterize/shxfont.h"
#include "testsupport/runcommand.h"
#include "zwdialogs.h"
#include "frame/framestate.h"
#include "interact/interactstate.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace {

// Drawing units are inches; the scan is 300 x 200 pixels at 100 dots per inch with its
// lower-left corner at the origin, so it spans 3 x 2 units.  Every entity has a colour of its
// own, so the pen table gives each its own width (pen n is n hundredths of an inch: n pixels).
const char* const kFixtureDrawing = R"PY(
import os, sys, ezdxf
# A drawing of its own, or the entities added to a drawing that holds the scan already.
if os.path.exists(sys.argv[1]):
    doc = ezdxf.readfile(sys.argv[1])
    doc.header['$MEASUREMENT'] = 0  # inch patterns
else:
    doc = ezdxf.new('R2000', units=1)
doc.styles.new('T', dxfattribs={'font': 'shxtext.shx'})
msp = doc.modelspace()
msp.add_line((0.1, 0.3), (2.9, 0.45), dxfattribs={'color': 1})
msp.add_arc((0.5, 1.35), 0.35, 10, 200, dxfattribs={'color': 2})
msp.add_text('AB12', dxfattribs={'style': 'T', 'height': 0.25, 'insert': (1.1, 1.6),
                                 'color': 3})
msp.add_lwpolyline([(0.15, 0.7), (1.0, 0.7), (1.0, 1.05)], dxfattribs={'color': 4,
                                                                       'const_width': 0.03})
cell = doc.blocks.new('CELL')
cell.add_circle((0, 0), 0.08)
cell.add_line((-0.08, 0), (0.08, 0))
ref = msp.add_blockref('CELL', (1.5, 0.75), dxfattribs={'color': 5})
ref.dxf.column_count = 3
ref.dxf.row_count = 2
ref.dxf.column_spacing = 0.25
ref.dxf.row_spacing = 0.25
h = msp.add_hatch(color=6)
h.set_pattern_fill('ANSI31', scale=0.8)
h.paths.add_polyline_path([(2.2, 0.7), (2.8, 0.7), (2.8, 1.2), (2.2, 1.2)])
doc.saveas(sys.argv[1])
)PY";

constexpr int kScanWidth = 300, kScanHeight = 200;
// The fixture burnt with a fixed width of 4 and of 6 pixels, and with the pen table.
constexpr uint64_t kGoldenWidth4 = 0x0a88f6d36fef8992ull;
constexpr uint64_t kGoldenWidth6 = 0xb85e45e3163ca1e1ull;
constexpr uint64_t kGoldenPenTable = 0x2aaad998edf91659ull;
// What GRUB leaves of the pen-table picture.
constexpr uint64_t kGoldenRubbed = 0x94b8d7dbbe743c1dull;
constexpr float kScanDpi = 100;
// A raster line across the bottom of the scan, kBarRows pixels thick, away from the entities.
constexpr int kBarTop = 184, kBarRows = 6;

int inkCount(const Rows& rows) {
    int n = 0;
    for (size_t y = 0; y < rows.size(); y++)
        for (int x = 0; x < kScanWidth; x++)
            n += inkAt(rows, x, (int)y);
    return n;
}

uint64_t rowsHash(const Rows& rows, int width) {
    uint64_t h = 1469598103934665603ull;
    for (size_t y = 0; y < rows.size(); y++)
        for (int x = 0; x < width; x++)
            h = (h ^ (inkAt(rows, x, (int)y) ? 1u : 0u)) * 1099511628211ull;
    return h;
}

// The set the run was walking when the engine threw.
zds_name g_setAtThrow = {0, 0};

// An engine that throws at the first primitive: an exception in the middle of the walk.
reditResult throwingEngine(const reditRequest&) {
    g_setAtThrow[0] = session().burnSelection[0];
    g_setAtThrow[1] = session().burnSelection[1];
    throw std::runtime_error("injected");
}

class BurnCommands : public EditSession {
  protected:
    void SetUp() override {
        EditSession::SetUp();
        std::string font = SHX_TEST_FONTS; // appended piece by piece: GCC 12 warns falsely
        font += "/shxtext.shx";
        std::filesystem::copy_file(font, support.path + "/shxtext.shx",
                                   std::filesystem::copy_options::overwrite_existing);
        ShxResetFontCache();
    }
    void TearDown() override {
        rasterize().engine = RunEngineRequest;
        ShxResetFontCache();
        EditSession::TearDown();
    }

    // Opens the fixture drawing and activates a scan holding only the bar.
    void openFixture(const char* entities = kFixtureDrawing) {
        // Each drawing is made once a process (ezdxf is slow to start) and copied.
        static ScratchDir made;
        static std::map<const char*, std::string> drawings;
        std::string& path = drawings[entities];
        if (path.empty()) {
            const std::string file = made.path + "/" + std::to_string(drawings.size()) + ".dxf";
            ASSERT_NO_FATAL_FAILURE(addEntities(file, entities));
            path = file;
        }
        const std::string dxf = support.path + "/fixture.dxf";
        std::filesystem::copy_file(path, dxf, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(host->open(widen(dxf))) << transcript();
        activate(barScan(), kScanWidth, kScanDpi);
        drainAnswers();
    }
    // Runs the drawing's script on the file.
    void addEntities(const std::string& dxf, const char* entities) {
        const std::string script = support.path + "/add.py";
        std::ofstream(script) << entities;
        int status = -1;
        const std::string out =
            runCommand("/usr/bin/python3 '" + script + "' '" + dxf + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
    }
    // The scan: blank but for the bar.
    Rows barScan() {
        Rows blank(kScanHeight, std::vector<uint8_t>((kScanWidth + 7) / 8, 0));
        for (int y = kBarTop; y < kBarTop + kBarRows; y++)
            for (int x = 20; x < 280; x++)
                setInk(blank, x, y);
        bar = blank;
        return blank;
    }
    // Runs the script lines; the number of lines that failed.
    int script(const std::wstring& lines) {
        host->clearTranscript();
        journal();
        return host->run(lines);
    }
    uint64_t pictureHash() { return rowsHash(engineRows(), kScanWidth); }
    // Compares the engine's picture with its committed hash; RASTERIZE_DUMP=1 prints it.
    // Regenerate a hash only after checking the picture by eye.
    void expectGolden(uint64_t golden, const char* name) {
        const Rows rows = engineRows();
        const uint64_t h = rowsHash(rows, kScanWidth);
        if (getenv("RASTERIZE_DUMP")) {
            printf("%s: 0x%016llxull\n", name, (unsigned long long)h);
            for (size_t y = 0; y < rows.size(); y++) {
                for (int x = 0; x < kScanWidth; x++)
                    putchar(inkAt(rows, x, (int)y) ? '#' : '.');
                putchar('\n');
            }
        }
        EXPECT_EQ(h, golden) << name << " " << std::hex << h;
    }
    // The drawing's entities by type (erased ones left out).
    std::map<std::wstring, int> drawing() const {
        std::map<std::wstring, int> types;
        for (const ZwEntityView& e : host->entities())
            types[e.type]++;
        return types;
    }
    static std::map<std::wstring, int> fixtureEntities() {
        return {{L"ARC", 1},  {L"HATCH", 1}, {L"IMAGE", 1},     {L"INSERT", 1},
                {L"LINE", 1}, {L"TEXT", 1},  {L"LWPOLYLINE", 1}};
    }
    // A point as the script gives it, from a pixel position (column, row).
    std::wstring pixel(double column, double row) { return at(column, row) + L"\n"; }
    size_t count(const std::string& text) const {
        const std::string t = transcript();
        size_t n = 0;
        for (size_t at = t.find(text); at != std::string::npos; at = t.find(text, at + 1))
            n++;
        return n;
    }
    std::string prompt(int n) const { return narrow(GetPrompt(n)); }

    Rows bar;
};

// The command line: a typed width, the pen table, a box and a picked raster line, each with
// keep answered yes and no.  Ways that give the same width give the same pixels; kept entities
// all stay (the exploded hatch restored, its pieces gone), the others are all erased.
TEST_F(BurnCommands, GrasterOnTheCommandLineBurnsAndErasesAsAnswered) {
    openFixture();
    const std::wstring select = L"GRASTER\nall\n\n";
    // The box measures 4 x 7 pixels: 0.04 units; the bar is 6 pixels thick: 0.06 units.
    const std::wstring box = L"Box\n" + pixel(100, 20) + pixel(104, 27);
    const std::wstring pick = L"Pick\n" + pixel(150, kBarTop + 2.5);
    struct Case {
        const char* name;
        std::wstring width;
        const char* sameAs; // a case with the same width, or null
        uint64_t golden;
    } cases[] = {
        {"typed 0.04", L"0.04\n", nullptr, kGoldenWidth4},
        {"box 0.04", box, "typed 0.04", kGoldenWidth4},
        {"typed 0.06", L"0.06\n", nullptr, kGoldenWidth6},
        {"picked 0.06", pick, "typed 0.06", kGoldenWidth6},
        {"pen table", L"Table\n\n", nullptr, kGoldenPenTable},
    };
    std::map<std::string, uint64_t> hashes;
    for (const Case& c : cases)
        for (bool keep : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keep ? " kept" : " erased"));
            openFixture();
            ASSERT_EQ(drawing(), fixtureEntities());
            EXPECT_EQ(script(select + c.width + (keep ? L"Yes\n" : L"\n")), 0) << transcript();
            EXPECT_EQ(frame().keepVectors, keep ? 1 : 0);
            journal();
            const std::vector<std::string> ops = operations();
            EXPECT_EQ(std::count(ops.begin(), ops.end(), "REDIT_BEGIN_RASTERIZE"), 1);
            EXPECT_EQ(std::count(ops.begin(), ops.end(), "REDIT_END_RASTERIZE"), 1);
            EXPECT_EQ(ops.back(), "REDIT_END_RASTERIZE");
            const uint64_t h = pictureHash();
            if (!keep) {
                expectGolden(c.golden, c.name);
            } else {
                EXPECT_EQ(h, hashes[c.name]) << "keeping changes no pixel";
            }
            if (c.sameAs) {
                EXPECT_EQ(h, hashes[c.sameAs]);
            }
            hashes[c.name] = h;
            EXPECT_EQ(drawing(),
                      keep ? fixtureEntities() : (std::map<std::wstring, int>{{L"IMAGE", 1}}));
            EXPECT_EQ(session().burnSelection[0], 0);
        }
    EXPECT_NE(hashes["typed 0.04"], hashes["typed 0.06"]);
    EXPECT_NE(hashes["pen table"], hashes["typed 0.04"]);
}

// Escape at the keep question cancels the run: nothing burnt, nothing erased, the switch as
// it was.
TEST_F(BurnCommands, GrasterCancelledAtTheKeepQuestionBurnsAndErasesNothing) {
    openFixture();
    frame().keepVectors = 1;
    EXPECT_EQ(script(L"GRASTER\nall\n\n0.04\n^C\n"), 0) << transcript();
    journal();
    const std::vector<std::string> ops = operations();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "REDIT_BEGIN_RASTERIZE"), 0);
    EXPECT_EQ(pictureDiff(engineRows(), bar, kScanWidth), "");
    EXPECT_EQ(drawing(), fixtureEntities());
    EXPECT_EQ(frame().keepVectors, 1);
    EXPECT_EQ(session().burnSelection[0], 0);
}

// The dialog path (host above version 11, dialog switch on): the box and pick requests served
// at the command line and the dialog shown again; OK burns with its settings, Cancel burns
// nothing and leaves the drawing alone.
TEST_F(BurnCommands, GrasterThroughItsDialogServesBoxAndPickAndHonoursCancel) {
    const std::wstring select = L"GRASTER\nall\n\n";
    struct Case {
        const char* name;
        std::wstring answers; // after the selection
        uint64_t golden;      // 0: nothing burnt
        bool kept;
        const char* reopenedWidth; // what "fwidth" shows last, or null
    };
    openFixture();
    const Case cases[] = {
        {"typed width, OK",
         L"dialog rasterize press fixed set fwidth=0.04 press fwidth press accept\n", kGoldenWidth4,
         true, "0.040"},
        {"box, then OK",
         L"dialog rasterize press fixed press box\n" + pixel(100, 20) + pixel(104, 27) +
             L"dialog rasterize press accept\n",
         kGoldenWidth4, true, "0.040"},
        {"pick, then OK",
         L"dialog rasterize press fixed press pick\n" + pixel(150, kBarTop + 2.5) +
             L"dialog rasterize press accept\n",
         kGoldenWidth6, true, "0.060"},
        {"pen table, vectors not kept",
         L"dialog rasterize press table press save_vector press accept\n", kGoldenPenTable, false,
         nullptr},
        {"cancel", L"dialog cancel\n", 0, true, nullptr},
        {"box, then a cancelled corner", L"dialog rasterize press fixed press box\n^C\n", 0, true,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openFixture();
        useDialogs(true);
        frame().keepVectors = 1;
        frame().curImage->rasterizeWidth = 0.02;
        zwClearDialogRecords();
        EXPECT_EQ(script(select + c.answers), 0) << transcript();
        journal();
        const std::vector<std::string> ops = operations();
        const bool burnt = c.golden != 0;
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "REDIT_BEGIN_RASTERIZE"), burnt ? 1 : 0);
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "REDIT_END_RASTERIZE"), burnt ? 1 : 0);
        if (burnt) {
            expectGolden(c.golden, c.name);
        } else {
            EXPECT_EQ(pictureDiff(engineRows(), bar, kScanWidth), "");
        }
        EXPECT_EQ(drawing(),
                  c.kept ? fixtureEntities() : (std::map<std::wstring, int>{{L"IMAGE", 1}}));
        EXPECT_EQ(frame().keepVectors, c.kept ? 1 : 0);
        const std::vector<ZwDclDialogRecord>& shown = zwDclDialogRecords();
        ASSERT_FALSE(shown.empty());
        if (c.reopenedWidth) {
            EXPECT_EQ(narrow(shown.back().values.at(L"fwidth")), c.reopenedWidth);
            EXPECT_EQ(narrow(shown.back().values.at(L"fixed")), "1");
        }
        EXPECT_EQ(session().burnSelection[0], 0);
        EXPECT_EQ(zwDialogErrors(), std::vector<std::wstring>{});
    }
}

// Mode 2: GRUB and the selection loop's entity option burn the entities into the selection
// with the rub width, never erase an entity (the exploded hatch comes back, its pieces go),
// and the raster under the entities is erased.  The engine takes into the selection the
// raster strokes it finds along each primitive, so of what GRASTER drew with the same pens
// the strokes it cannot follow (the circles crossed by a line of the block array) stay; both
// ways leave the same picture.
TEST_F(BurnCommands, RubOutAndTheEntityOptionEraseTheRasterUnderTheEntities) {
    for (const std::wstring rub : {L"GRUB\nall\n\n", L"GERASE\nEntities\nall\n\n\n"}) {
        SCOPED_TRACE(narrow(rub));
        openFixture();
        EXPECT_EQ(script(L"GRASTER\nall\n\nTable\n\nYes\n"), 0) << transcript();
        const Rows burnt = engineRows();
        ASSERT_EQ(rowsHash(burnt, kScanWidth), kGoldenPenTable);
        EXPECT_EQ(script(rub), 0) << transcript();
        const Rows rubbed = engineRows();
        expectGolden(kGoldenRubbed, "rubbed");
        const int drawn = inkCount(burnt) - inkCount(bar), left = inkCount(rubbed) - inkCount(bar);
        EXPECT_LT(left * 2, drawn) << left << " of " << drawn;
        for (int y = 0; y < kScanHeight; y++)
            for (int x = 0; x < kScanWidth; x++)
                if (inkAt(rubbed, x, y)) {
                    ASSERT_TRUE(inkAt(burnt, x, y)) << x << "," << y;
                }
        for (int y = kBarTop; y < kBarTop + kBarRows; y++)
            EXPECT_TRUE(inkAt(rubbed, 150, y)) << "the bar stays";
        EXPECT_EQ(drawing(), fixtureEntities());
        EXPECT_NE(transcript().find(prompt(kPromptProcessingRaster)), std::string::npos);
        EXPECT_EQ(transcript().find(prompt(kPromptKeepBurntEntities)), std::string::npos);
        EXPECT_EQ(session().burnSelection[0], 0);
    }
}

// GBURN burns every entity without asking which, moving the meter upwards to at most 100 and
// ending it; a GBURN cancelled at the width or refused before it leaves the next GRASTER to
// ask which entities.
TEST_F(BurnCommands, BurnAllSelectsEverythingAndConsumesItsRequest) {
    openFixture();
    EXPECT_EQ(script(L"GBURN\n0.04\n\n"), 0) << transcript();
    EXPECT_EQ(transcript().find("Select objects"), std::string::npos) << transcript();
    EXPECT_EQ(pictureHash(), kGoldenWidth4);
    EXPECT_EQ(drawing(), (std::map<std::wstring, int>{{L"IMAGE", 1}}));
    const std::vector<int>& meter = host->progressPositions();
    ASSERT_FALSE(meter.empty());
    EXPECT_TRUE(std::is_sorted(meter.begin(), meter.end()));
    EXPECT_GE(meter.front(), 0);
    EXPECT_LE(meter.back(), 100);
    const std::vector<std::wstring>& events = host->events();
    auto start = std::find(events.begin(), events.end(),
                           L"progress start " + std::wstring(GetPrompt(kPromptBurnMeter)));
    ASSERT_NE(start, events.end());
    EXPECT_NE(std::find(start, events.end(), L"progress end"), events.end());

    openFixture();
    EXPECT_EQ(script(L"GBURN\n^C\n"), 0) << transcript();
    EXPECT_EQ(session().burnSelection[0], 0);
    EXPECT_EQ(script(L"GRASTER\n^C\n"), 0) << transcript();
    EXPECT_NE(transcript().find("Select objects"), std::string::npos) << transcript();
    EXPECT_EQ(pictureDiff(engineRows(), bar, kScanWidth), "");
    EXPECT_EQ(drawing(), fixtureEntities());

    // A GBURN refused for want of an image (none active, none in the drawing, and the new one
    // it offers cancelled) leaves no request behind: once the image is back, the next GRASTER
    // asks which entities, and burns and erases none of them unasked.
    IsmDeactivate();
    std::vector<ZwEntityView> images = host->entities(L"IMAGE");
    ASSERT_EQ(images.size(), 1u);
    ZcDbObjectId id;
    host->database()->getZcDbObjectId(id, false, ZcDbHandle(images[0].handle.c_str()));
    zds_name image;
    ASSERT_EQ(zcdbGetZdsName(image, id), Zcad::eOk);
    ASSERT_EQ(zcdbEntDel(image), RTNORM);
    EXPECT_EQ(script(L"GBURN\n^C\n"), 0) << transcript();
    EXPECT_NE(transcript().find(prompt(kPromptNoImageCreating)), std::string::npos) << transcript();
    ASSERT_EQ(zcdbEntDel(image), RTNORM); // the host's delete toggles it back
    EXPECT_EQ(script(L"GRASTER\n^C\n"), 0) << transcript();
    EXPECT_NE(transcript().find("Select objects"), std::string::npos) << transcript();
    EXPECT_EQ(pictureDiff(engineRows(), bar, kScanWidth), "");
    EXPECT_EQ(drawing(), fixtureEntities());
}

// The pixel width the walker is handed, from widths kept with Enter at the width prompt
// (only the image is selected, so nothing is drawn); and Enter with the pen-table switch set
// opens the pen editor, without it keeps the width shown.
TEST_F(BurnCommands, PixelWidthRuleAndEnterAtTheWidthPrompt) {
    struct Case {
        const char* name;
        int32_t units;
        double dpi, width;
        int32_t penTable;
        std::wstring answers; // after Enter at the width prompt
        int32_t pixels;
        bool editorShown;
    } cases[] = {
        {"zero width", 1, 100, 0, 0, L"\n", 1, false},
        {"below half a pixel", 1, 100, 0.004, 0, L"\n", 1, false},
        {"half a pixel and more rounds up", 1, 100, 0.015, 0, L"\n", 2, false},
        {"2.54 mm at 200 dpi", 2, 200, 2.54, 0, L"\n", 20, false},
        {"beyond 32767 pixels", 1, 100, 1e6, 0, L"\n", 32767, false},
        {"a negative width of a damaged record", 1, 100, -0.05, 0, L"\n", 1, false},
        {"no number at all", 1, 100, std::nan(""), 0, L"\n", 1, false},
        {"pen table: the editor", 1, 100, 0.05, 1, L"\n\n", 5, true},
    };
    openFixture("import sys, ezdxf\nezdxf.new('R2000', units=1).saveas(sys.argv[1])\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The drawing's units decide the record's: a millimetre case in a millimetre drawing.
        ASSERT_TRUE(host->setSysvar(L"INSUNITS", c.units == 2 ? L"4" : L"1"));
        ImageRecord& r = *frame().curImage;
        r.units = c.units;
        r.dpi = c.dpi;
        r.rasterizeWidth = c.width;
        r.rasterizeWidthIsDefault = c.penTable;
        r.rasterizePixelWidth = -7;
        EXPECT_EQ(script(L"GRASTER\nall\n\n\n" + c.answers), 0) << transcript();
        EXPECT_EQ(r.rasterizePixelWidth, c.pixels);
        EXPECT_TRUE(r.rasterizeWidth == c.width ||
                    (std::isnan(c.width) && std::isnan(r.rasterizeWidth)));
        EXPECT_EQ(r.rasterizeWidthIsDefault, c.penTable);
        EXPECT_EQ(transcript().find(prompt(kPromptPenTableTitle)) != std::string::npos,
                  c.editorShown);
        EXPECT_EQ(drawing(), (std::map<std::wstring, int>{{L"IMAGE", 1}})); // never erased
    }
}

// The pen editor: pens 1 to 7 shown (inches, or millimetres) and changed; pen 8 and a width
// that is not above 0 show the error screen and the table again; a cancel at the pen prompt
// or a failing input stores nothing; the eighth entry it copies goes back unchanged.
TEST_F(BurnCommands, PenEditorChangesPensOneToSevenOnly) {
    openFixture();
    struct Case {
        const char* name;
        int32_t units;
        std::wstring answers;
        int result;
        int pen;      // changed pen, 0 none
        double width; // its new width (inches)
        int errorScreens;
        const char* shown; // a width line the screen shows
    } cases[] = {
        {"pen 3 in inches", 1, L"3\n0.05\n\n", 1, 3, 0.05, 0, "Pen 3:  0.0300"},
        {"pen 2 in millimetres", 2, L"2\n2.54\n0\n", 1, 2, 0.1, 0, "Pen 1:  0.2540"},
        {"pen 8 refused", 1, L"8\n\n\n", 1, 0, 0, 1, nullptr},
        {"negative width refused", 1, L"4\n-1\ngo on\n\n", 1, 0, 0, 1, nullptr},
        {"cancel at the width keeps the entry", 1, L"6\n^C\n\n", 1, 0, 0, 0, nullptr},
        {"cancel at the pen prompt stores nothing", 1, L"5\n0.2\n^C\n", 0, 0, 0, 0, nullptr},
        {"a failing input stores nothing", 1, L"5\n0.2\n^E\n", 0, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageRecord& r = *frame().curImage;
        r.units = c.units;
        PenWidthEntry before[16];
        for (int i = 0; i < 16; i++)
            before[i] = r.penTable[i] = {i + 1, 0.01 * (i + 1)};
        host->clearTranscript();
        host->feed(c.answers);
        EXPECT_EQ(EditPenWidthTable(), c.result);
        EXPECT_EQ(drainAnswers(), 0) << "every answer taken";
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(r.penTable[i].pen, before[i].pen);
            EXPECT_DOUBLE_EQ(r.penTable[i].width, i + 1 == c.pen ? c.width : before[i].width) << i;
        }
        EXPECT_EQ(count(prompt(kPromptPenInvalid)), (size_t)c.errorScreens);
        if (c.shown) {
            EXPECT_NE(transcript().find(c.shown), std::string::npos) << transcript();
        }
        const bool failed = std::wstring(c.answers).find(L"^E") != std::wstring::npos;
        EXPECT_EQ(transcript().find("Entity " + prompt(kPromptPenEditorName)) != std::string::npos,
                  failed);
    }
}

// An exception in the middle of the walk: the record marked out of memory, prompts 32 (with
// "Rasterization()"), 22 and 1073, the engine out of its bracket, the status bar restored and
// the selection set released; the image's later runs are refused.
TEST_F(BurnCommands, AnExceptionInTheWalkClosesTheBracketAndReleasesTheSet) {
    openFixture();
    rasterize().engine = throwingEngine;
    g_setAtThrow[0] = g_setAtThrow[1] = 0;
    EXPECT_EQ(script(L"GRASTER\nall\n\n0.04\n\n"), 0) << transcript();
    EXPECT_EQ(frame().curImage->outOfMemory, 1);
    const std::string t = transcript();
    const size_t entity = t.find("Entity Rasterization() not created.");
    const size_t memory = t.find(prompt(kPromptDrawMemory), entity);
    const size_t ended = t.find(prompt(kPromptCommandIncomplete).substr(1), memory);
    EXPECT_NE(entity, std::string::npos) << t;
    EXPECT_NE(memory, std::string::npos) << t;
    EXPECT_NE(ended, std::string::npos) << t;
    journal();
    const std::vector<std::string> ops = operations();
    auto begin = std::find(ops.begin(), ops.end(), "REDIT_BEGIN_RASTERIZE");
    ASSERT_NE(begin, ops.end());
    EXPECT_NE(std::find(begin, ops.end(), "REDIT_END_RASTERIZE"), ops.end());
    ASSERT_NE(g_setAtThrow[0], 0);
    int32_t length = 0;
    EXPECT_NE(zcedSSLength(g_setAtThrow, &length), RTNORM);
    EXPECT_EQ(session().burnSelection[0], 0);
    const std::vector<std::wstring>& events = host->events();
    auto start = std::find(events.begin(), events.end(),
                           L"progress start " + std::wstring(GetPrompt(kPromptBurnMeter)));
    ASSERT_NE(start, events.end());
    EXPECT_NE(std::find(start, events.end(), L"progress end"), events.end());
    EXPECT_EQ(drawing(), fixtureEntities());

    rasterize().engine = RunEngineRequest;
    EXPECT_EQ(script(L"GRASTER\n"), 0);
    EXPECT_EQ(transcript().find("Select objects"), std::string::npos) << transcript();
}

// TESTPLOT only says it is not available, and answers 1.
TEST_F(BurnCommands, TestPlotSaysItIsNotAvailable) {
    EXPECT_EQ(RunListedBody(ROW_TESTPLOT), 1);
    EXPECT_NE(transcript().find("This command is not available yet."), std::string::npos);
}

// The dialog's tiles, one row each: what a press changes in the working copies (seen in the
// tiles at the end and, after OK, in the settings) and what the dialog answers.  Settings
// change only on OK; the kept flag changes with the buttons whatever the answer; the width
// goes back to the caller in every case.
TEST_F(BurnCommands, RasterizeDialogTilesChangeTheirCopies) {
    openFixture();
    useDialogs(true);
    struct Case {
        const char* name;
        const wchar_t* answer;
        int result;
        double width;
        int32_t source, kept, shx, keep;
        std::map<std::wstring, std::wstring> tiles; // at the end
        std::map<std::wstring, bool> enabled;
        bool warned;
    } cases[] = {
        {"OK without edits",
         L"press accept",
         1,
         0.25,
         1,
         -1,
         0,
         1,
         {{L"table", L"1"}, {L"fwidth", L"0.250"}, {L"save_vector", L"1"}},
         {{L"size_table", true}, {L"user_option", false}},
         false},
        {"fixed, a width typed",
         L"press fixed set fwidth=0.5 press fwidth press accept",
         1,
         0.5,
         3,
         -1,
         0,
         1,
         {{L"fixed", L"1"}, {L"fwidth", L"0.500"}},
         {{L"size_table", false}, {L"user_option", true}},
         false},
        {"a zero width is refused",
         L"press fixed set fwidth=0 press fwidth press accept",
         1,
         0.25,
         3,
         -1,
         0,
         1,
         {{L"fwidth", L"0.250"}},
         {{L"size_table", false}},
         true},
        {"junk is no width",
         L"press fixed set fwidth=-2 press fwidth press accept",
         1,
         0.25,
         3,
         -1,
         0,
         1,
         {{L"fwidth", L"0.250"}},
         {},
         true},
        {"both toggles flipped",
         L"press dtext_shx_checkbox press save_vector press accept",
         1,
         0.25,
         1,
         -1,
         1,
         0,
         {{L"dtext_shx_checkbox", L"1"}, {L"save_vector", L"0"}},
         {},
         false},
        {"toggles flipped, then Cancel",
         L"press dtext_shx_checkbox press save_vector cancel",
         0,
         0.25,
         1,
         -1,
         0,
         1,
         {{L"save_vector", L"0"}},
         {},
         false},
        {"a width typed, then Cancel",
         L"press fixed set fwidth=0.5 press fwidth cancel",
         0,
         0.5,
         1,
         -1,
         0,
         1,
         {},
         {},
         false},
        {"box", L"press fixed press box", 16, 0.25, 1, 0, 0, 1, {}, {}, false},
        {"pick", L"press fixed press pick", 48, 0.25, 1, 0, 0, 1, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rasterize().settings = RasterizeSettings();
        rasterize().settings.widthSource = kWidthSourcePenTable;
        interact().vectorOutput.widthSourceKept = -1;
        frame().keepVectors = 1;
        zwClearDialogRecords();
        const size_t boxes = host->messageBoxes().size();
        host->feed(L"dialog rasterize " + std::wstring(c.answer) + L"\n");
        RasterizeParams params = {0.25};
        EXPECT_EQ(RunRasterizeDialog(&params), c.result);
        EXPECT_DOUBLE_EQ(params.width, c.width);
        EXPECT_EQ(rasterize().settings.widthSource, c.source);
        EXPECT_EQ(interact().vectorOutput.widthSourceKept, c.kept);
        EXPECT_EQ(rasterize().settings.shxText, c.shx);
        EXPECT_EQ(frame().keepVectors, c.keep);
        const std::vector<ZwDclDialogRecord>& shown = zwDclDialogRecords();
        ASSERT_EQ(shown.size(), 1u);
        for (const auto& [tile, value] : c.tiles)
            EXPECT_EQ(shown[0].values.at(tile), value) << narrow(tile);
        for (const auto& [tile, on] : c.enabled)
            EXPECT_EQ(shown[0].enabled.at(tile), on) << narrow(tile);
        EXPECT_EQ(host->messageBoxes().size() - boxes, c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(host->messageBoxes().back().text, GetDlgPrompt(kDlgPromptInvalidValue));
        }
        EXPECT_EQ(zwDialogErrors(), std::vector<std::wstring>{});
    }
    // After a measurement the next opening starts from the fixed width, whatever was stored.
    zwClearDialogRecords();
    interact().vectorOutput.widthSourceKept = 0;
    host->feed(L"dialog rasterize press accept\n");
    RasterizeParams measured = {0.125};
    EXPECT_EQ(RunRasterizeDialog(&measured), 1);
    EXPECT_EQ(zwDclDialogRecords().at(0).values.at(L"fixed"), L"1");
    EXPECT_EQ(zwDclDialogRecords().at(0).values.at(L"fwidth"), L"0.125");
    EXPECT_EQ(rasterize().settings.widthSource, kWidthSourceFixed);
    // The pen table: the pen-size dialog starts from the width copy and may edit it; its edits
    // reach the image record only on the rasterize dialog's OK.
    const PenWidthEntry stored = frame().curImage->penTable[0];
    const double typed = frame().curImage->units == 1 ? 0.5 : 0.5 / 25.4;
    for (const wchar_t* close : {L"cancel", L"press accept"}) {
        SCOPED_TRACE(narrow(close));
        zwClearDialogRecords();
        host->feed(std::wstring(L"dialog rasterize press table press size_table ") + close +
                   L"\ndialog pensize_table set width_select=0 press width_select set p_width=0.5 "
                   L"press p_width press accept\n");
        RasterizeParams params = {0.375};
        EXPECT_EQ(RunRasterizeDialog(&params), std::wcscmp(close, L"cancel") ? 1 : 0);
        const ZwDclDialogRecord& pens = zwDclDialogRecords().at(0);
        ASSERT_EQ(pens.name, L"pensize_table");
        EXPECT_TRUE(pens.enabled.at(L"default_width"));
        EXPECT_EQ(pens.values.at(L"default_width"), L"0.375");
        EXPECT_EQ(frame().curImage->penTable[0].width,
                  std::wcscmp(close, L"cancel") ? typed : stored.width);
        EXPECT_EQ(zwDialogErrors(), std::vector<std::wstring>{});
    }
    // A dialog file without the dialog.
    SetDclFileId(-1);
    host->clearTranscript();
    RasterizeParams none = {0.25};
    EXPECT_EQ(RunRasterizeDialog(&none), 0);
    EXPECT_NE(transcript().find("\"rasterize\""), std::string::npos) << transcript();
}

#ifdef ZELRAST_ZWHOST
// The host program end to end: zwhost activates the scan of the fixture drawing, burns every
// entity on the command line with a typed width and saves, which writes the scan back.  The
// file, read with libtiff, holds the golden picture, and the saved drawing, read with ezdxf,
// holds the image alone.
TEST_F(BurnCommands, ZwhostScriptBurnsTheDrawingIntoTheSavedScan) {
    const std::string file = support.path + "/plan.tif", dxf = support.path + "/plan.dxf";
    writeScan(file, barScan(), kScanWidth, kScanDpi);
    ASSERT_TRUE(
        zwWriteImageDrawing(widen(dxf), {{widen(file), ZcGePoint3d(0, 0, 0), kScanDpi, 0}}, false));
    addEntities(dxf, kFixtureDrawing);
    host.reset();
    BridgeResetState();
    RasterEditUnload();

    std::ofstream(support.path + "/run.scr")
        << "GACTIVE\nsetvar CMDDIA 0\nGRASTER\nall\n\n0.04\n\nsave\nquit\nNo\n";
    int status = -1;
    const std::string out =
        runCommand(std::string(ZELRAST_ZWHOST) + " --support " + ZELRAST_SUPPORT_DIR +
                       " --script " + support.path + "/run.scr " + dxf + " 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;
    EXPECT_EQ(out.find("unanswered"), std::string::npos) << out;
    const Rows saved = readScan(file);
    ASSERT_EQ(saved.size(), (size_t)kScanHeight) << out;
    EXPECT_EQ(rowsHash(saved, kScanWidth), kGoldenWidth4) << out;

    const std::string listing = support.path + "/list.py";
    std::ofstream(listing) << "import sys, ezdxf\n"
                              "print(sorted(e.dxftype() for e in "
                              "ezdxf.readfile(sys.argv[1]).modelspace()))\n";
    const std::string types =
        runCommand("/usr/bin/python3 '" + listing + "' '" + dxf + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << types;
    EXPECT_EQ(types, "['IMAGE']\n");
}
#endif

} // namespace
