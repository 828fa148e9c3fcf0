// The colour chooser by script: swatches, palette cells (and their far edges), typed colour
// texts, OK against Cancel; and the colour names of the dialogs against the colour keywords.
#include "testsupport/testpaths.h"
#include "bridge/bridge.h"
#include "bridge/convertprompts.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frametest.h"
#include "interact/cadservices.h"
#include "zdsdlg.h"
#include "zwdialogs.h"

#include <cwchar>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Runs the colour chooser without a user: a test feeds the host one line of scripted answers,
// calls RunColorDialog, then reads the dialog's final tiles and pictures from the last entry of
// zwDclDialogRecords. The answers must be fed before the call.
class ColourDialog : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(attachPlugin({"kova.dcl"}));
        ASSERT_EQ(LoadDclFile(), 1);
    }
    // Undoes SetUp in reverse: the host goes first, then the bridge's state, then the base
    // fixture.
    void TearDown() override {
        host.reset();
        BridgeResetState();
        FrameTest::TearDown();
    }
    // Counts over the whole life of the host, not since the last dialog, so callers that run
    // several dialogs must expect a running total.
    size_t warnings() const {
        size_t n = 0;
        for (const ZwMessageBoxRecord& box : host->messageBoxes())
            n += box.text == GetDlgPrompt(kDlgPromptInvalidColour);
        return n;
    }
};

// Each row: the answers, then what the dialog answers and the colour chosen (-1: not written).
TEST_F(ColourDialog, SwatchesPalettesAndTextsChooseTheColour) {
    struct Case {
        const wchar_t* answers;
        int result, chosen;
        // Null means that the tile should show GetColorName of the expected colour.
        const wchar_t* edit; // "color_edit" at the end
        size_t warnings;
    } cases[] = {
        {L"press accept", 1, 40, L"40", 0},
        {L"press 003 press accept", 1, 3, nullptr, 0},
        {L"press 252 press accept", 1, 252, nullptr, 0},
        {L"press 003 cancel", 0, -1, nullptr, 0},
        // Top-left of "hiside" 18, bottom-left 10; top-left of "loside" 11; the far edges
        // (the last pixels) are column 23 and row 4.
        {L"press hiside 0,0 press accept", 1, 18, L"18", 0},
        {L"press hiside 0,79 press accept", 1, 10, L"10", 0},
        {L"press hiside 383,79 press accept", 1, 240, L"240", 0},
        {L"press loside 0,0 press accept", 1, 11, L"11", 0},
        {L"press loside 383,79 press accept", 1, 249, L"249", 0},
        {L"set color_edit=green press color_edit press accept", 1, 3, nullptr, 0},
        {L"set color_edit=Magenta press color_edit press accept", 1, 6, nullptr, 0},
        {L"set color_edit=0 press color_edit press accept", 1, 0, nullptr, 0},
        {L"set color_edit=17 press color_edit press accept", 1, 17, nullptr, 0},
        {L"set color_edit=256 press color_edit press accept", 1, 40, L"40", 1},
        {L"set color_edit=junk press color_edit press accept", 1, 40, L"40", 1},
        {L"set color_edit=00 press color_edit press accept", 1, 40, L"40", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.answers));
        // A new host for each row keeps message boxes and unread answers of one row out of the
        // next. The pair stays balanced with the SetUp and TearDown that the test framework itself
        // calls.
        TearDown();
        SetUp();
        for (int which : {0, 1}) {
            const std::wstring name = which ? L"Hcolordialog" : L"Rcolordialog";
            host->feed(L"dialog " + name + L" " + c.answers + L"\n");
            // The -1 marks show whether the call wrote its outputs: a cancel must write the result
            // but leave the colour alone.
            int chosen = -1, result = -1;
            EXPECT_EQ(RunColorDialog(40, &chosen, &result, &which), c.result) << transcript();
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(chosen, c.chosen);
            const ZwDclDialogRecord& shown = zwDclDialogRecords().back();
            EXPECT_EQ(shown.name, name);
            EXPECT_EQ(shown.focus, L"color_edit");
            // The only row that cancels has pressed swatch 003 first, so the tiles still show
            // colour 3 although no colour is handed back.
            const int colour = c.chosen < 0 ? 3 : c.chosen;
            EXPECT_EQ(shown.values.at(L"color_edit"), c.edit ? c.edit : GetColorName(colour));
            const ZwTilePicture& swatch = shown.images.at(L"color_image");
            EXPECT_EQ(swatch.at(swatch.width / 2, swatch.height / 2), colour);
            // Both dialogs share the row's host: a row with one bad text expects 1 box after the
            // first dialog and 2 after the second.
            EXPECT_EQ(warnings(), c.warnings * (which + 1));
        }
    }
}

// The palettes: 24 x 5 cells with their colours, lines between them in colour -15.
TEST_F(ColourDialog, PalettesAreDrawnCellByCell) {
    host->feed(L"dialog Rcolordialog cancel\n");
    int chosen = -1, result = -1;
    const int which = 0;
    EXPECT_EQ(RunColorDialog(7, &chosen, &result, &which), 0);
    EXPECT_EQ(chosen, -1);
    const ZwDclDialogRecord& shown = zwDclDialogRecords().back();
    const ZwTilePicture& hi = shown.images.at(L"hiside");
    const ZwTilePicture& lo = shown.images.at(L"loside");
    const int cw = hi.width / 24, rh = hi.height / 5;
    for (int c = 0; c < 24; c++)
        for (int r = 0; r < 5; r++) {
            // Cells are sampled at their centres, clear of the lines. Column 23, row 4 gives 230 -
            // 8 + 18 = 240 here and 230 + 8 + 11 = 249 below; together the palettes hold the even
            // and the odd colours from 10 to 249, once each.
            EXPECT_EQ(hi.at(c * cw + cw / 2, r * rh + rh / 2), c * 10 - r * 2 + 18) << c << r;
            EXPECT_EQ(lo.at(c * cw + cw / 2, r * rh + rh / 2), c * 10 + r * 2 + 11) << c << r;
        }
    // A line takes the first pixel column or row of the cell it precedes; the other coordinate is
    // 1 to stay off the crossing line.
    EXPECT_EQ(hi.at(cw, 1), -15);
    EXPECT_EQ(hi.at(1, rh), -15);
    EXPECT_NE(hi.at(0, 1), -15); // no line at the left edge of "hiside"
    EXPECT_EQ(lo.at(0, 1), -15);
}

TEST_F(ColourDialog, MissingDialogWritesResultZero) {
    // Replaces the id that SetUp loaded, so the dialog cannot be found.
    SetDclFileId(-1);
    int chosen = -1, result = -1;
    const int which = 1;
    host->clearTranscript();
    EXPECT_EQ(RunColorDialog(7, &chosen, &result, &which), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(chosen, -1);
    EXPECT_NE(transcript().find("\"Hcolordialog\""), std::string::npos) << transcript();
}

// The dialogs' names of colours 0 to 7 read back through the colour keywords, in the shipped
// prompt sources.
std::map<int, std::wstring> promptSource(const std::string& name) {
    std::string path = ZELRAST_PROMPT_SOURCES; // appended piece by piece: GCC 12 warns falsely
    path += "/";
    path += name;
    // A source that cannot be opened gives an empty map, and the caller's at() then throws and
    // fails the test.
    std::ifstream in(path);
    std::map<int, std::wstring> texts;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int number = -1;
        // Lines that do not begin with a number are skipped; if a number occurs twice, the later
        // text wins.
        if (!(words >> number)) continue;
        std::string text;
        std::getline(words, text);
        const size_t start = text.find_first_not_of(' ');
        texts[number] = widen(start == std::string::npos ? "" : text.substr(start));
    }
    return texts;
}

TEST(ColourNames, DialogNamesMatchTheColourKeywords) {
    std::map<int, std::wstring> main = promptSource("kova.txt"),
                                dialog = promptSource("kovadlg.txt");
    // Indexed by colour: colour 3 compares dialog prompt 5 with main prompt 247, ignoring case.
    const int keywords[8] = {243, 241, 253, 247, 249, 245, 251, 255};
    for (int colour = 0; colour < 8; colour++)
        EXPECT_EQ(wcscasecmp(dialog.at(2 + colour).c_str(), main.at(keywords[colour]).c_str()), 0)
            << colour;
}

} // namespace
