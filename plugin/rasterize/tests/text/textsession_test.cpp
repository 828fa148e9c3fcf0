// The raster text commands in scripted host sessions: the plug-in attached with its list of
// installers, a blank scan activated, text burnt by the real engine in the project's test SHX
// font.  The raster text the replacing commands work on is burnt by an earlier GTEXT of the
// same script.  Pictures are compared with committed hashes of the engine's pixels; the saved
// drawing, read with ezdxf, must hold no temporary entity.
#include "testsupport/testpaths.h"
#include "editfixture.h"
#include "commands/attachcommands.h"
#include "commands/commandtable.h"

#include "bridge/bridge.h"
#include "interact/cadservices.h"
#include "rasterize/gtext.h"
#include "rasterize/promptids.h"
#include "rasterize/rasterstate.h"
#include "rasterize/textcommands.h"
#include "rasterize/shxfont.h"
#include "testsupport/runcommand.h"
#include "frame/framestate.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int kScanWidth = 240, kScanHeight = 120;

// FNV-1a over the pixels, row by row (1 ink, 0 paper).
uint64_t rowsHash(const Rows& rows, int width) {
    uint64_t h = 1469598103934665603ull;
    for (size_t y = 0; y < rows.size(); y++)
        for (int x = 0; x < width; x++)
            h = (h ^ (inkAt(rows, x, (int)y) ? 1u : 0u)) * 1099511628211ull;
    return h;
}

// The ink's box: first and last column and row; all -1 without ink.
struct InkBox {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    bool operator==(const InkBox&) const = default;
};
InkBox inkBox(const Rows& rows, int width) {
    InkBox b;
    for (int y = 0; y < (int)rows.size(); y++)
        for (int x = 0; x < width; x++)
            if (inkAt(rows, x, y)) {
                if (b.x0 < 0 || x < b.x0) b.x0 = x;
                if (b.x1 < x) b.x1 = x;
                if (b.y0 < 0) b.y0 = y;
                b.y1 = y;
            }
    return b;
}
std::ostream& operator<<(std::ostream& o, const InkBox& b) {
    return o << b.x0 << "," << b.y0 << " .. " << b.x1 << "," << b.y1;
}

int inkIn(const Rows& rows, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            n += inkAt(rows, x, y) ? 1 : 0;
    return n;
}

class TextSession : public EditSession {
  protected:
    void SetUp() override {
        EditSession::SetUp();
        // The default style's font "txt" is the project's test font.
        std::string from = SHX_TEST_FONTS; // appended piece by piece: GCC 12 warns falsely
        from += "/shxtext.shx";
        std::filesystem::copy_file(from, support.path + "/txt.shx",
                                   std::filesystem::copy_options::overwrite_existing);
        ShxResetFontCache();
        activate(Rows(kScanHeight, std::vector<uint8_t>(kScanWidth / 8, 0)), kScanWidth);
        ImageRecord& r = *frame().curImage;
        r.hybridMode = 0;
        // Every pen one pixel wide, so that strokes stay inside the texts' boxes.
        r.scale = 1;
        for (PenWidthEntry& pen : r.penTable)
            pen.width = 0.01;
    }
    void TearDown() override {
        RasterizeResetState();
        ShxResetFontCache();
        EditSession::TearDown();
    }
    // A length of pixels in drawing units, as typed.
    static std::wstring units(double pixels) {
        wchar_t text[64];
        swprintf(text, 64, L"%.9g", PixelToUcsLength(pixels));
        return text;
    }
    // GTEXT at a pixel position, the height in pixels, the angle in degrees, then the editor.
    std::wstring gtext(double column, double row, double height, double degrees,
                       const std::wstring& editor) {
        wchar_t angle[32];
        swprintf(angle, 32, L"%.9g", degrees);
        return L"GTEXT\n" + at(column, row) + L"\n" + units(height) + L"\n" + angle + L"\n" +
               editor + L"\n";
    }
    // GCTEXT over a rectangle: its first corner, the end of its first edge at the angle
    // (degrees) and length, a point the width across; Enter ends the selection, then the height.
    std::wstring gctext(double column, double row, double degrees, double length, double width,
                        double height, const std::wstring& editor) {
        const double a = degrees * std::numbers::pi / 180;
        // Rows run downwards: an edge at +a in the drawing goes up the picture.
        const double c1 = column + length * std::cos(a), r1 = row - length * std::sin(a);
        // The width is shown by a point across from the first edge, up the picture.
        const double c2 = c1 - width * std::sin(a), r2 = r1 - width * std::cos(a);
        return L"GCTEXT\n" + at(column, row) + L"\n" + at(c1, r1) + L"\n" + at(c2, r2) + L"\n\n" +
               units(height) + L"\n" + editor + L"\n";
    }
    int runScript(const std::wstring& script) {
        host->clearTranscript();
        return host->run(script);
    }
    // The drawing saved and read with ezdxf: the types of model space, sorted.
    std::string savedTypes() {
        const std::string dxf = support.path + "/saved_" + std::to_string(getpid()) + ".dxf";
        EXPECT_TRUE(host->save(widen(dxf))) << transcript();
        const std::string script = support.path + "/modelspace_kinds.py";
        std::ofstream(script) << "import sys, ezdxf\n"
                                 "doc = ezdxf.readfile(sys.argv[1])\n"
                                 "print(' '.join(sorted(e.dxftype() for e in doc.modelspace())))\n";
        int status = -1;
        std::string out =
            runCommand("/usr/bin/python3 '" + script + "' '" + dxf + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    // The erased MTEXT of the drawing with the highest handle: the last temporary one.
    double lastErasedMTextRotation() {
        double rotation = NAN;
        for (int handle = 1; handle < 4096; handle++) {
            wchar_t text[16];
            swprintf(text, 16, L"%X", handle);
            ZcDbObjectId id;
            if (host->database()->getZcDbObjectId(id, false, ZcDbHandle(text)) != Zcad::eOk)
                continue;
            ZcDbMText* m = nullptr;
            if (zcdbOpenObject(m, id, ZcDb::kForRead, true) != Zcad::eOk) continue;
            if (m->isErased()) rotation = m->rotation();
            m->close();
        }
        return rotation;
    }
    void expectGolden(uint64_t golden, const char* name) {
        const Rows rows = engineRows();
        const uint64_t h = rowsHash(rows, width);
        if (getenv("RASTERIZE_DUMP")) {
            printf("%s: 0x%016llxull\n", name, (unsigned long long)h);
            for (int y = 0; y < height; y++) {
                for (int x = 0; x < width; x++)
                    putchar(inkAt(rows, x, y) ? '#' : '.');
                putchar('\n');
            }
        }
        EXPECT_EQ(h, golden) << name << " " << std::hex << h;
    }
};

TEST_F(TextSession, GtextBurnsTheTypedTextAndErasesTheMText) {
    EXPECT_EQ(runScript(gtext(20, 80, 30, 0, L"mtext HELLO")), 0) << transcript();
    EXPECT_NE(inkIn(engineRows(), 0, 0, width - 1, height - 1), 0);
    expectGolden(0x0226bece8d1fc81eull, "gtext");
    EXPECT_TRUE(host->entities(L"MTEXT").empty());
    EXPECT_EQ(savedTypes(), "IMAGE");
    // GTEXT keeps the angle it is given.
    EXPECT_NEAR(lastErasedMTextRotation(), 0, 1e-12);
    EXPECT_EQ(runScript(gtext(120, 100, 20, 4, L"mtext AB")), 0) << transcript();
    EXPECT_NEAR(lastErasedMTextRotation(), 4 * std::numbers::pi / 180, 1e-9);
}

TEST_F(TextSession, InHybridModeGtextKeepsTheMText) {
    frame().curImage->hybridMode = 1;
    EXPECT_EQ(runScript(gtext(20, 80, 30, 0, L"mtext HELLO")), 0) << transcript();
    expectGolden(0x0226bece8d1fc81eull, "gtext");
    ASSERT_EQ(host->entities(L"MTEXT").size(), 1u);
    EXPECT_EQ(host->entities(L"MTEXT")[0].group(1)->text, L"HELLO");
    EXPECT_EQ(savedTypes(), "IMAGE MTEXT");
}

// A cancelled editor, and one that removed the MText, burn nothing and leave no MText.
TEST_F(TextSession, AnEditorThatEndsWithoutTextBurnsNothing) {
    for (const wchar_t* editor : {L"mtext cancel", L"mtext erase"}) {
        SCOPED_TRACE(narrow(editor));
        EXPECT_EQ(runScript(gtext(20, 80, 30, 0, editor)), 0) << transcript();
        EXPECT_EQ(inkIn(engineRows(), 0, 0, width - 1, height - 1), 0);
        EXPECT_TRUE(host->entities(L"MTEXT").empty());
    }
    EXPECT_EQ(savedTypes(), "IMAGE");
}

// GCTEXT over raster text burnt by GTEXT: the rectangle's raster is erased and the new text
// burnt along its first edge, snapped to 5 degrees only within a degree and a half, on the old
// text's baseline at its height.
struct GctextCase {
    double degrees, expected;
    uint64_t golden;
};

class GctextAngles : public TextSession, public testing::WithParamInterface<GctextCase> {};

TEST_P(GctextAngles, ReplaceTheRasterTextAlongTheRectangle) {
    const GctextCase& c = GetParam();
    ASSERT_EQ(runScript(gtext(10, 80, 30, 0, L"mtext HELLOWO")), 0) << transcript();
    ASSERT_NE(inkIn(engineRows(), 150, 40, 239, 85), 0);
    EXPECT_EQ(runScript(gctext(5, 100, c.degrees, 230, 60, 30, L"mtext AB")), 0) << transcript();
    const Rows after = engineRows();
    // The old text's end is gone; only the new, short text is left.
    EXPECT_EQ(inkIn(after, 100, 30, 239, 85), 0);
    EXPECT_NE(inkIn(after, 0, 30, 99, 85), 0);
    EXPECT_NEAR(lastErasedMTextRotation(), c.expected * std::numbers::pi / 180, 1e-9);
    expectGolden(c.golden, "gctext");
    EXPECT_TRUE(host->entities(L"MTEXT").empty());
    EXPECT_EQ(savedTypes(), "IMAGE");
}

INSTANTIATE_TEST_SUITE_P(FirstEdge, GctextAngles,
                         testing::Values(GctextCase{1, 0, 0x3fb417c675bf9f83ull},
                                         GctextCase{3, 3, 0x7da5f7de901183ffull},
                                         GctextCase{4, 5, 0xc13fa4b8c3945edcull}));

// GCTEXT puts the new text where the old one stood, on its baseline from its first glyph,
// and offers its height: a text replaced by itself comes back on its own pixels, drawn with
// pens of one pixel and of five.  An editor that
// ends with the text removed erases the old text and says so.
TEST_F(TextSession, GctextReplacesTheTextWhereItStood) {
    for (double pen : {0.01, 0.05}) {
        for (PenWidthEntry& p : frame().curImage->penTable)
            p.width = pen;
        for (const char* word : {"HELLO", "AB"}) {
            SCOPED_TRACE(std::string(word) + " pen " + std::to_string(pen));
            ASSERT_EQ(CreateRasterCanvas(0, width, height, 100, 100), 0);
            const std::wstring text = L"mtext " + widen(word);
            ASSERT_EQ(runScript(gtext(30, 70, 30, 0, text)), 0) << transcript();
            const Rows before = engineRows();
            const InkBox old = inkBox(before, width);
            // A rectangle well round the text; Enter keeps the offered height.
            std::wstring script = gctext(5, 110, 0, 230, 100, 30, text);
            const std::wstring typed = units(30) + L"\n";
            script.replace(script.rfind(typed), typed.size(), L"\n");
            EXPECT_EQ(runScript(script), 0) << transcript();
            const Rows after = engineRows();
            const InkBox now = inkBox(after, width);
            EXPECT_NEAR(now.x0, old.x0, 1) << now << " against " << old;
            EXPECT_NEAR(now.y0, old.y0, 1) << now << " against " << old;
            EXPECT_NEAR(now.x1, old.x1, 1) << now << " against " << old;
            EXPECT_NEAR(now.y1, old.y1, 1) << now << " against " << old;
            EXPECT_TRUE(host->entities(L"MTEXT").empty());
        }
    }
    for (PenWidthEntry& p : frame().curImage->penTable)
        p.width = 0.01;
    // Emptied in the editor: the old text goes, and the command says so.
    ASSERT_EQ(CreateRasterCanvas(0, width, height, 100, 100), 0);
    ASSERT_EQ(runScript(gtext(30, 70, 30, 0, L"mtext HELLO")), 0) << transcript();
    EXPECT_EQ(runScript(gctext(5, 110, 0, 230, 100, 30, L"mtext erase")), 0) << transcript();
    EXPECT_EQ(inkIn(engineRows(), 0, 0, width - 1, height - 1), 0);
    EXPECT_NE(transcript().find(narrow(GetPrompt(kPromptTextErased))), std::string::npos)
        << transcript();
    EXPECT_TRUE(host->entities(L"MTEXT").empty());
}

reditResult ThrowingEngine(const reditRequest&) {
    throw std::runtime_error("engine failure injected");
}

// An exception while the new text is burnt: the MText and the pieces of its explosion go,
// the burn's bracket is closed (the next GTEXT burns as ever) and the command still ends done.
// (The undo it sends cannot bring the erased raster back: opening the burn's bracket has
// already dropped the engine's undo record of the erase.)
TEST_F(TextSession, GctextCleansUpWhenTheBurnThrows) {
    ASSERT_EQ(runScript(gtext(10, 80, 30, 0, L"mtext HELLO")), 0) << transcript();
    rasterize().engine = ThrowingEngine;
    {
        // The walker's own text path is not exception safe; what it leaks is not this test's.
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler leaksIgnored;
#endif
        host->feed(gctext(5, 100, 0, 230, 60, 30, L"mtext AB").substr(7));
        EXPECT_EQ(RunListedBody(ROW_GCTEXT), 1) << transcript();
    }
    rasterize().engine = RunEngineRequest;
    EXPECT_TRUE(host->entities(L"MTEXT").empty());
    EXPECT_TRUE(host->entities(L"TEXT").empty());
    ASSERT_EQ(CreateRasterCanvas(0, width, height, 100, 100), 0);
    EXPECT_EQ(runScript(gtext(20, 80, 30, 0, L"mtext HELLO")), 0) << transcript();
    expectGolden(0x0226bece8d1fc81eull, "gtext");
    EXPECT_EQ(savedTypes(), "IMAGE");
}

TEST_F(TextSession, ACancelledGctextLeavesTheRasterAlone) {
    ASSERT_EQ(runScript(gtext(10, 80, 30, 0, L"mtext HELLO")), 0) << transcript();
    const Rows before = engineRows();
    EXPECT_EQ(runScript(gctext(5, 85, 0, 200, 50, 30, L"mtext cancel")), 0) << transcript();
    EXPECT_EQ(pictureDiff(engineRows(), before, width), "");
    EXPECT_TRUE(host->entities(L"MTEXT").empty());
    // Cancelled at the height: the same.
    std::wstring script = gctext(5, 85, 0, 200, 50, 30, L"");
    script = script.substr(0, script.rfind(units(30))) + L"^C\n";
    EXPECT_EQ(runScript(script), 0) << transcript();
    EXPECT_EQ(pictureDiff(engineRows(), before, width), "");
    EXPECT_EQ(savedTypes(), "IMAGE");
}

// GHTEXT on a TEXT and on an MTEXT lying over their raster copies: the entity takes the
// edited text, stays in the drawing, visible, and is burnt in place of the raster under it.
struct GhtextCase {
    bool mtext;
    uint64_t golden;
};

class GhtextKinds : public TextSession, public testing::WithParamInterface<GhtextCase> {};

TEST_P(GhtextKinds, EditTheEntityAndReplaceItsRaster) {
    const GhtextCase& c = GetParam();
    ASSERT_EQ(runScript(gtext(10, 80, 30, 0, L"mtext HELLOWOR")), 0) << transcript();
    GeoPoint p = {10, 80};
    PixelToUcs(&p);
    ZcDbEntity* entity;
    if (c.mtext) {
        auto* m = new ZcDbMText;
        m->setLocation(ZcGePoint3d(p.x, p.y, 0));
        m->setTextHeight(PixelToUcsLength(30));
        m->setAttachment(7);
        m->setContents(L"HELLOWOR");
        entity = m;
    } else {
        // On the raster copy's baseline: GTEXT's MText stands on its descender line, a third
        // of the height below the baseline.
        GeoPoint base = {10, 80 - 30.0 / 3};
        PixelToUcs(&base);
        entity = new ZcDbText(ZcGePoint3d(base.x, base.y, 0), L"HELLOWOR", ZcDbObjectId(),
                              PixelToUcsLength(30));
    }
    ZcDbObjectId id;
    ASSERT_EQ(AppendToModelSpace(&id, entity), Zcad::eOk);
    entity->close();
    // The entity's box in pixels (at angle 0 its extents, the raster rows running down).
    CGtext box;
    ASSERT_TRUE(box.OpenText(id));
    const GeoPoint low = UcsToPixel(box.m_box[0]), high = UcsToPixel(box.m_box[2]);
    const int x0 = (int)std::ceil(low.x), x1 = (int)std::floor(high.x) - 1;
    const int y0 = (int)std::ceil(high.y), y1 = (int)std::floor(low.y) - 1;
    ASSERT_LT(x1, width - 20); // the raster text runs on beyond the box
    // A descender: a tail hanging 14 rows below the baseline from the H's stem, as a g's
    // would, out of the TEXT's box and out of the MTEXT's.
    Rows withTail = engineRows();
    int stem = -1, base = -1;
    // The H's stem: the column near the box's start whose ink reaches lowest.
    for (int x = std::max(0, x0 - 3); x < x0 + 10; x++)
        for (int y = height - 1; y > base; y--)
            if (inkAt(withTail, x, y)) {
                stem = x, base = y;
                break;
            }
    ASSERT_GE(stem, 0);
    for (int y = base; y <= base + 14; y++)
        setInk(withTail, stem, y);
    for (int y = 0; y < height; y++) {
        std::vector<uint8_t> bytes(((width + 31) / 32 + 1) * 4, 0);
        std::copy(withTail[y].begin(), withTail[y].end(), bytes.begin());
        ASSERT_EQ(PutRasterRow(y, bytes.data()), 0);
    }
    const Rows before = engineRows();
    ASSERT_NE(inkIn(before, stem, base + 1, stem, base + 14), 0);
    EXPECT_EQ(runScript(L"GHTEXT\nlast\n\nmtext AB\n"), 0) << transcript();
    const Rows after = engineRows();
    // Inside the box only the short new text is left; the glyph its end crosses goes whole
    // (within half the text's height of it), and beyond that the raster is untouched.
    EXPECT_EQ(inkIn(after, 100, y0, x1, y1), 0);
    EXPECT_NE(inkIn(after, x0, y0, 99, y1), 0);
    EXPECT_EQ(inkIn(after, stem, base + 4, stem, base + 14), 0)
        << "the descender goes with its glyph";
    const int beyond = x1 + 2 + 15;
    EXPECT_EQ(inkIn(after, beyond, 0, width - 1, height - 1),
              inkIn(before, beyond, 0, width - 1, height - 1));
    EXPECT_NE(inkIn(after, beyond, 0, width - 1, height - 1), 0);
    expectGolden(c.golden, "ghtext");
    const std::vector<ZwEntityView> kept = host->entities(c.mtext ? L"MTEXT" : L"TEXT");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].group(1)->text, L"AB");
    const ZwGroup* hidden = kept[0].group(60);
    EXPECT_TRUE(!hidden || hidden->integer == 0);
    EXPECT_EQ(savedTypes(), c.mtext ? "IMAGE MTEXT" : "IMAGE TEXT");
}

INSTANTIATE_TEST_SUITE_P(Entities, GhtextKinds,
                         testing::Values(GhtextCase{false, 0x6663c211d4b11535ull},
                                         GhtextCase{true, 0x6663c211d4b11535ull}));

// GHTEXT on a TEXT whose editor is cancelled, or ends with its MText removed: the TEXT keeps
// its string and is visible again, the raster is untouched, no MText is left.
TEST_F(TextSession, GhtextWithoutAnEditedTextChangesNothing) {
    ASSERT_EQ(runScript(gtext(10, 80, 30, 0, L"mtext HELLO")), 0) << transcript();
    GeoPoint p = {10, 80};
    PixelToUcs(&p);
    auto* text =
        new ZcDbText(ZcGePoint3d(p.x, p.y, 0), L"HELLO", ZcDbObjectId(), PixelToUcsLength(30));
    ZcDbObjectId id;
    ASSERT_EQ(AppendToModelSpace(&id, text), Zcad::eOk);
    text->close();
    const Rows before = engineRows();
    for (const wchar_t* editor : {L"mtext cancel", L"mtext erase"}) {
        SCOPED_TRACE(narrow(editor));
        EXPECT_EQ(runScript(L"GHTEXT\nlast\n\n" + std::wstring(editor) + L"\n"), 0) << transcript();
        EXPECT_EQ(pictureDiff(engineRows(), before, width), "");
        const std::vector<ZwEntityView> kept = host->entities(L"TEXT");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].group(1)->text, L"HELLO");
        const ZwGroup* hidden = kept[0].group(60);
        EXPECT_TRUE(!hidden || hidden->integer == 0);
        EXPECT_TRUE(host->entities(L"MTEXT").empty());
    }
    EXPECT_EQ(savedTypes(), "IMAGE TEXT");
}

TEST_F(TextSession, GhtextAsksAgainForAText) {
    auto* line = new ZcDbLine(ZcGePoint3d(0, 0, 0), ZcGePoint3d(0.5, 0.5, 0));
    ZcDbObjectId id;
    ASSERT_EQ(AppendToModelSpace(&id, line), Zcad::eOk);
    line->close();
    const Rows before = engineRows();
    EXPECT_EQ(runScript(L"GHTEXT\nlast\n^C\n"), 0) << transcript();
    const std::string said = transcript();
    EXPECT_NE(said.find(narrow(GetPrompt(886))), std::string::npos) << said;
    const std::string ask = narrow(GetPrompt(kPromptPickTextEntity));
    const size_t first = said.find(ask);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_NE(said.find(ask, first + 1), std::string::npos) << said;
    EXPECT_EQ(pictureDiff(engineRows(), before, width), "");
    EXPECT_EQ(savedTypes(), "IMAGE LINE");
}

// A rotated image is refused by a box before any question.
TEST_F(TextSession, TheCommandsRefuseARotatedImage) {
    session().imageRotation = 0.25;
    for (const wchar_t* command : {L"GTEXT", L"GCTEXT", L"GHTEXT"}) {
        SCOPED_TRACE(narrow(command));
        host->feed(L"msgbox ok\n1,1\n");
        const size_t boxes = host->messageBoxes().size();
        EXPECT_EQ(host->command(command), RTNORM);
        ASSERT_EQ(host->messageBoxes().size(), boxes + 1);
        EXPECT_EQ(narrow(host->messageBoxes().back().text),
                  narrow(GetPrompt(kPromptTextImageRotated)));
        EXPECT_EQ(drainAnswers(), 1) << transcript(); // the point was never asked for
    }
}

} // namespace
