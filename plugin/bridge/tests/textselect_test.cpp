// The raster selection's text options end to end: the host program (zwhost) activates the scan
// of a drawing, erases what the text-window option selects and saves; libtiff reads the saved
// scan back.  The letters of the text block are gone, the rule drawn through the block and
// everything outside the window are still there.
#include "testsupport/testpaths.h"
#include "bridgework.h"
#include "commands/attachcommands.h"
#include "bridge/selectionprompts.h"
#include "editfixture.h"
#include "rasterize/burncommands.h"
#include "testsupport/runcommand.h"
#include "frame/framestate.h"

#include <unistd.h>

namespace {

Rows blank(int width, int height) {
    return Rows(height, std::vector<uint8_t>((width + 7) / 8, 0));
}

// A letter of 7 x 9 pixels ('#' ink) with its top left corner at (x, y).
void letter(Rows& rows, int x, int y, std::initializer_list<const char*> lines) {
    int dy = 0;
    for (const char* l : lines) {
        for (int dx = 0; l[dx]; dx++)
            if (l[dx] == '#') setInk(rows, x + dx, y + dy);
        dy++;
    }
}
void letterE(Rows& rows, int x, int y) {
    letter(rows, x, y,
           {"#######", "##.....", "##.....", "######.", "######.", "##.....", "##.....", "#######",
            "#######"});
}
void letterH(Rows& rows, int x, int y) {
    letter(rows, x, y,
           {"##...##", "##...##", "##...##", "#######", "#######", "##...##", "##...##", "##...##",
            "##...##"});
}

// The scan, 320 x 120 at 100 dpi: a text block of two lines of letters (x 60 .. 150, rows
// 40 .. 48 and 66 .. 74), a rule of 260 x 2 pixels through the block between its lines
// (rows 57 .. 58) and a letter far outside the window.
struct TextScan {
    static constexpr int kWidth = 320, kHeight = 120;
    Rows letters = blank(kWidth, kHeight), rule = blank(kWidth, kHeight),
         rest = blank(kWidth, kHeight);
    TextScan() {
        for (int i = 0; i < 8; i++) {
            (i % 2 ? letterH : letterE)(letters, 60 + 12 * i, 40);
            (i % 2 ? letterE : letterH)(letters, 60 + 12 * i, 66);
        }
        for (int x = 30; x < 290; x++)
            for (int y = 57; y <= 58; y++)
                setInk(rule, x, y);
        letterH(rest, 250, 90);
    }
    Rows all() const {
        Rows out = blank(kWidth, kHeight);
        for (const Rows* r : {&letters, &rule, &rest})
            for (size_t y = 0; y < out.size(); y++)
                for (size_t b = 0; b < out[y].size(); b++)
                    out[y][b] |= (*r)[y][b];
        return out;
    }
};

class TextSelect : public EditSession {
  protected:
    std::string file(const std::string& name) const { return support.path + "/" + name; }
};

// In process: the selection's text-window option leaves exactly the letters in the pick image
// (the rule through them and the letter outside stay out), and the picture keeps the rest.
TEST_F(TextSelect, TextWindowPutsTheLettersIntoThePickImage) {
    const TextScan scan;
    ASSERT_NO_FATAL_FAILURE(activate(scan.all(), TextScan::kWidth));
    // character sizes of 4 to 40 pixels, whatever the drawing's scale
    ImageRecord& r = *frame().curImage;
    r.units = 1;
    r.textMinCharSize = 4.5 * r.scale / r.dpi;
    r.textMaxCharSize = 40.5 * r.scale / r.dpi;
    int32_t option = 0;
    host->feed(L"textwindow\n" + window(40, 30, 200, 85));
    ASSERT_EQ(SelectRasterArea(*frame().curImage, 0, &option, GetPrompt(kPromptSelectionKeywords),
                               0, RasterizeEntitiesOption),
              1)
        << transcript();
    EXPECT_EQ(option, kOptionTextWindow);
    EXPECT_EQ(pictureDiff(DefinitionRows(GetIsmState()->GetPickDef()), scan.letters, width), "");
    Rows rest = scan.all();
    for (size_t y = 0; y < rest.size(); y++)
        for (size_t b = 0; b < rest[y].size(); b++)
            rest[y][b] &= (uint8_t)~scan.letters[y][b];
    EXPECT_EQ(pictureDiff(engineRows(), rest, width), "");
    IsmHidePickImage();
    IsmCancelEdit();
    EXPECT_EQ(pictureDiff(engineRows(), scan.all(), width), "");
}

#ifdef ZELRAST_ZWHOST
// Runs the host program on the script in the folder; its transcript.
std::string runZwhost(const std::string& folder, const std::wstring& script,
                      const std::string& dxf) {
    std::ofstream(folder + "/run.scr") << narrow(script);
    int status = -1;
    std::string out =
        runCommand("cd '" + folder + "' && " + std::string(ZELRAST_ZWHOST) + " --support " +
                       ZELRAST_SUPPORT_DIR + " --script " + folder + "/run.scr '" + dxf + "' 2>&1",
                   &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;
    EXPECT_EQ(out.find("unanswered"), std::string::npos) << out;
    return out;
}

// GERASE with a text option of the selection over the text block, then a save: the scan the
// drawing names has lost the letters, not the rule through them nor the letter outside.
struct TextOptionCase {
    const char* name;
    const wchar_t* keyword;
    double x0, y0, x1, y1; // the window's corners, or the line's end points (pixels)
    const char* prompt;    // the loop's prompt while the option is on
};
void PrintTo(const TextOptionCase& c, std::ostream* os) {
    *os << c.name;
}
const TextOptionCase kTextOptionCases[] = {
    {"window", L"textwindow", 40, 30, 200, 85, "Select raster by TEXTWINDOW: "},
    {"line", L"textline", 50, 57, 170, 57, "Select raster by TEXTLINE: "},
};

class TextOption : public TextSelect, public testing::WithParamInterface<TextOptionCase> {};

TEST_P(TextOption, ZwhostScriptErasesTheLettersAndKeepsTheRule) {
    const TextOptionCase& c = GetParam();
    const TextScan scan;
    width = TextScan::kWidth;
    height = TextScan::kHeight;
    std::string tif = file("text.tif");
    writeScan(tif, scan.all(), width, 100);
    std::string dxf = file("text.dxf");
    ASSERT_TRUE(
        zwWriteImageDrawing(widen(dxf), {{widen(tif), ZcGePoint3d(0, 0, 0), 100, 0}}, false));
    // The script's drawing points, from the placement as the plug-in reads it.
    ASSERT_TRUE(host->open(widen(dxf)));
    ASSERT_EQ(host->run(L"GACTIVE\n"), 0) << transcript();
    std::wstring script = L"GACTIVE\nGERASE\n" + std::wstring(c.keyword) + L"\n" +
                          window(c.x0, c.y0, c.x1, c.y1) + L"save\nquit\nNo\n";
    host.reset();
    BridgeResetState();
    RasterEditUnload();

    std::string out = runZwhost(support.path, script, dxf);
    EXPECT_NE(out.find(c.prompt), std::string::npos) << out;
    Rows kept = blank(width, height);
    for (const Rows* r : {&scan.rule, &scan.rest})
        for (size_t y = 0; y < kept.size(); y++)
            for (size_t b = 0; b < kept[y].size(); b++)
                kept[y][b] |= (*r)[y][b];
    EXPECT_EQ(pictureDiff(readScan(tif), kept, width), "") << out;
}

INSTANTIATE_TEST_SUITE_P(Options, TextOption, testing::ValuesIn(kTextOptionCases),
                         [](const testing::TestParamInfo<TextOptionCase>& info) {
                             return std::string(info.param.name);
                         });
#endif

} // namespace
