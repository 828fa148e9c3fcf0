// The colour separation dialogs driven from host scripts: the count field's validation, the
// layer mode and the format list of the count dialog; the swatches, block selection, output
// image names, Apply and the previews drawn by the engine in the colour dialog.
#include "commands/colorimage.h"
#include "commands/colorsep.h"
#include "commands/colorsepdlg.h"
#include "commands/promptids.h"

#include "bridge/bridge.h"
#include "frame/filetypes.h"
#include "frame/prompts.h"
#include "frametest.h"
#include "redit.h"
#include "reditstate.h"
#include "zwdialogs.h"

#include <cmath>
#include <fstream>
#include <set>
#include <vector>

namespace {

class ColorSepDialogs : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        loadTables();
        zwClearDialogRecords();
    }
    const ZwResourceDialogRecord& lastDialog() const { return zwResourceDialogRecords().back(); }
};

// Each row types one text into the count field of a dialog for 20 colours and cancels.
TEST_F(ColorSepDialogs, TheCountFieldKeepsAReadableCountInRange) {
    struct Case {
        const wchar_t* typed;
        const wchar_t* left;
        int count;
    } const cases[] = {
        {L"12a", L"12", 12}, {L"7", L"7", 7}, {L"20", L"20", 20},  {L"0", L"1", 1},
        {L"21", L"1", 1},    {L"", L"", 0},   {L"12345", L"1", 1}, {L"a", L"", 0},
        {L"1x2", L"1", 1},   {L"-3", L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.typed));
        CClrSepAssignLayers d(nullptr, 20, L"scan.tif");
        host->feed(L"mfc 102 set 1008 \"" + std::wstring(c.typed) + L"\" cancel\n");
        EXPECT_EQ(d.DoModal(), IDCANCEL);
        EXPECT_EQ(d.text, c.left);
        EXPECT_EQ(d.imageCount, c.count);
        EXPECT_EQ(lastDialog().control(kAssignImageCount)->text, c.left);
    }
}

// Accepting needs a count in range: otherwise the field shows "1" with the focus and the
// dialog stays open; Next and Enter both accept.
TEST_F(ColorSepDialogs, AcceptingClosesOnlyWithACountInRange) {
    {
        CClrSepAssignLayers d(nullptr, 6, L"scan.tif");
        host->feed(L"mfc 102 set 1008 \"\" ok\nmfc 102 click 1006 ok\n");
        EXPECT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(d.imageCount, 1);
        EXPECT_EQ(d.layerMode, kSepLayerPerImage);
        EXPECT_EQ(lastDialog().focus, kAssignImageCount);
    }
    {
        CClrSepAssignLayers d(nullptr, 6, L"scan.tif");
        host->feed(L"mfc 102 set 1008 6 click 1007 click 1051\n");
        EXPECT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(d.imageCount, 6);
        EXPECT_EQ(d.layerMode, kSepLayerChosen);
    }
    {
        // Refused once, then cancelled: the count is the "1" the refusal put back.
        CClrSepAssignLayers d(nullptr, 6, L"scan.tif");
        host->feed(L"mfc 102 set 1008 \"\" click 1051 click 1005\nmfc 102 cancel\n");
        EXPECT_EQ(d.DoModal(), IDCANCEL);
        EXPECT_EQ(d.imageCount, 1);
        EXPECT_EQ(d.text, L"1");
        EXPECT_EQ(d.layerMode, kSepLayerCurrent);
    }
}

// The texts at start come from the dialog prompt table; the format list holds the bitonal
// formats that have a description, in table order, the first selected, and a choice gives
// that row's code.
TEST_F(ColorSepDialogs, TextsAndTheFormatListAtStart) {
    std::vector<std::wstring> rows;
    std::vector<int32_t> codes;
    const CFileTypeTable* types = GetBitonalFileTypes();
    for (int32_t i = 0; i < types->Count(); i++)
        if (types->Entries()[i].description && types->Entries()[i].description[0]) {
            rows.push_back(types->Entries()[i].description);
            codes.push_back(types->Entries()[i].code);
        }
    ASSERT_GE(rows.size(), 2u);

    CClrSepAssignLayers d(nullptr, 17, L"plan.tif");
    EXPECT_EQ(d.imageCount, 17);
    host->feed(L"mfc 102 cancel\n");
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_EQ(d.imageCount, 1);
    EXPECT_EQ(d.formatCode, codes[0]);
    const ZwResourceDialogRecord& r = lastDialog();
    EXPECT_EQ(r.caption, std::wstring(GetDlgPrompt(kDlgPromptSepAssignCaption)) + L": plan.tif");
    EXPECT_EQ(r.control(kAssignColourCount)->text, L"17");
    EXPECT_EQ(r.control(kAssignImageRange)->text, L"(1 - 17)");
    EXPECT_EQ(r.control(kAssignImageCount)->text, L"1");
    EXPECT_EQ(r.control(kAssignNext)->text, GetDlgPrompt(kDlgPromptSepNext));
    EXPECT_EQ(r.control(IDCANCEL)->text, GetDlgPrompt(kDlgPromptSepCancel));
    EXPECT_EQ(r.control(kAssignChosenLayers)->text, GetDlgPrompt(kDlgPromptSepChosenLayers));
    EXPECT_EQ(r.control(kAssignCurrentLayer)->check, 1);
    EXPECT_EQ(r.control(kAssignNamedLayers)->check, 0);
    EXPECT_EQ(r.control(kAssignFormatList)->items, rows);
    EXPECT_EQ(r.control(kAssignFormatList)->selection, 0);

    CClrSepAssignLayers e(nullptr, 17, L"plan.tif");
    host->feed(L"mfc 102 select 1041 1 ok\n");
    EXPECT_EQ(e.DoModal(), IDOK);
    EXPECT_EQ(e.formatCode, codes[1]);
}

// F1 opens the plug-in's help file found on the support path.
TEST_F(ColorSepDialogs, HelpOpensTheHelpFile) {
    support.write("zeroror.uva", "help");
    CClrSepAssignLayers d(nullptr, 3, L"a.tif");
    host->feed(L"mfc 102 help cancel\n");
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    bool opened = false;
    for (const std::wstring& line : host->displayLog())
        opened |= line.rfind(L"help ", 0) == 0 && line.find(L"zeroror.uva") != std::wstring::npos;
    EXPECT_TRUE(opened);
}

// ---- The colour dialog -------------------------------------------------------------------------

class ColorDialog : public ColorSepDialogs {
  protected:
    void SetUp() override {
        ColorSepDialogs::SetUp();
        RasterEditUnload();
        BridgeResetState();
        names.name = L"plan.tif";
        names.folder = widen(support.path) + L"/";
        names.baseName = L"plan";
        names.extension = L"tif";
    }
    void TearDown() override {
        RasterEditUnload();
        BridgeResetState();
        ColorSepDialogs::TearDown();
    }
    // n colours (colour j red 10 j, green 255 - j, blue 7) and m images.
    void init(int n, int m) {
        counts.assign((size_t)n, 0);
        for (int j = 0; j < n; j++)
            counts[(size_t)j] = 100 + j;
        ASSERT_EQ(data.Init(n, m, counts.data()), 1);
        for (int j = 0; j < n; j++)
            data.palette->palPalEntry[j] = {(BYTE)(10 * j), (BYTE)(255 - j), 7, 0};
    }
    // The swatch rectangles, read from a dialog that is cancelled at once.
    void readGeometry() {
        CClrSepColorDlg d(nullptr, &data, &names);
        host->feed(L"mfc 103 cancel\n");
        ASSERT_EQ(d.DoModal(), IDCANCEL);
        for (int j = 0; j < CClrSepColorDlg::kMostTiles; j++) {
            available[j] = d.tiles[j].available;
            assigned[j] = d.tiles[j].assigned;
        }
        availableArea = d.availableArea;
        colourArea = d.colourPreview.area;
        imageArea = d.imagePreview.area;
    }
    static std::wstring at(const CRect& r) {
        return std::to_wstring((r.left + r.right) / 2) + L"," +
               std::to_wstring((r.top + r.bottom) / 2);
    }
    int run(const std::wstring& script) {
        CClrSepColorDlg d(nullptr, &data, &names);
        host->feed(script);
        return (int)d.DoModal();
    }
    std::set<int> coloursOf(int image) const {
        std::set<int> out;
        for (int j = 0; j < data.colourCount; j++)
            if (data.ImageOfColour(j) == image) out.insert(j);
        return out;
    }
    void touch(const std::wstring& name) const {
        std::ofstream(narrow(names.folder + name + L"_plan.tif")) << "x";
    }

    std::vector<int32_t> counts;
    CColorSepData data;
    ImageFileNames names;
    CRect available[CClrSepColorDlg::kMostTiles], assigned[CClrSepColorDlg::kMostTiles];
    CRect availableArea, colourArea, imageArea;
};

// Four swatches a row, the grid centred in the available area, the assigned twins beside;
// every swatch painted in its palette colour.
TEST_F(ColorDialog, SwatchesAreLaidOutFourARowInTheirPaletteColours) {
    for (int n : {6, 256}) {
        SCOPED_TRACE(n);
        data.Clear();
        init(n, 1);
        readGeometry();
        const int rows = (n + 3) / 4;
        const int cw = availableArea.Width() / 4, ch = availableArea.Height() / rows;
        const int mx = (availableArea.Width() - 4 * cw) / 2,
                  my = (availableArea.Height() - rows * ch) / 2;
        for (int j = 0; j < n; j++) {
            CRect want(availableArea.left + mx + (j % 4) * cw,
                       availableArea.top + my + (j / 4) * ch, 0, 0);
            want.right = want.left + cw;
            want.bottom = want.top + ch;
            EXPECT_EQ(available[j], want) << j;
            EXPECT_EQ(assigned[j].top, want.top);
            EXPECT_EQ(assigned[j].Width(), cw);
            EXPECT_GT(assigned[j].left, availableArea.right);
        }
        if (n < CClrSepColorDlg::kMostTiles) {
            EXPECT_TRUE(available[n].IsRectEmpty());
        }
        EXPECT_EQ(available[n - 1].top, available[(rows - 1) * 4].top);
        if (n == 6) {
            EXPECT_EQ(available[5].left, available[1].left);
        }
        // Colour 1 to image 0: drawn in the assigned area, its available place left empty.
        data.SetImageOfColour(1, 0);
        ASSERT_EQ(run(L"mfc 103 cancel\n"), IDCANCEL);
        const ZwCanvas& c = lastDialog().canvas;
        const int inset = std::min(cw, ch) / 2;
        for (int j : {0, 1, n - 1}) {
            CRect r = j == 1 ? assigned[j] : available[j];
            EXPECT_EQ(c.at(r.left + inset, r.top + ch / 2), (int)RGB(10 * j, 255 - j, 7)) << j;
        }
        EXPECT_EQ(c.at(available[1].left + inset, available[1].top + ch / 2),
                  (int)GetSysColor(COLOR_BACKGROUND));
    }
}

// Mouse selections on 8 colours, all free: a block is the rectangle of columns between the
// two swatches; a press outside both areas moves just the swatch released on.
TEST_F(ColorDialog, BlockSelectionTakesTheColumnsBetweenPressAndRelease) {
    init(8, 2);
    readGeometry();
    const CRect outside = lastDialog().control(kSepNameLabel) ? CRect(2, 2, 4, 4) : CRect();
    struct Case {
        const char* what;
        std::wstring gesture;
        std::set<int> moved;
    } const cases[] = {
        {"1 to 6", L"ldrag " + at(available[1]) + L" " + at(available[6]), {1, 2, 5, 6}},
        {"6 to 1", L"ldrag " + at(available[6]) + L" " + at(available[1]), {1, 2, 5, 6}},
        {"3 to 4", L"ldrag " + at(available[3]) + L" " + at(available[4]), {}},
        {"0 to 7",
         L"ldrag " + at(available[0]) + L" " + at(available[7]),
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"outside to 2", L"ldrag " + at(outside) + L" " + at(available[2]), {2}},
        {"click 5", L"lclick " + at(available[5]), {5}},
        {"2 to the assigned area", L"ldrag " + at(available[2]) + L" " + at(assigned[2]), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.ReleaseColoursOfImage(0);
        ASSERT_EQ(run(L"mfc 103 " + c.gesture + L" cancel\n"), IDCANCEL);
        EXPECT_EQ(coloursOf(0), c.moved);
        EXPECT_EQ(lastDialog().control(kSepImageColourCount)->text,
                  c.moved.empty() ? L"0" : std::to_wstring(c.moved.size()));
    }
}

// A swatch of another image clicked in the available area comes to the current image; one
// clicked in the assigned area goes back to no image; a block there releases its colours.
TEST_F(ColorDialog, ClicksMoveSwatchesBetweenTheAreas) {
    init(8, 2);
    readGeometry();
    data.SetImageOfColour(3, 1);
    data.SetImageOfColour(4, 0);
    data.SetImageOfColour(5, 0);
    data.SetImageOfColour(6, 0);
    ASSERT_EQ(run(L"mfc 103 lclick " + at(available[3]) + L" lclick " + at(assigned[4]) +
                  L" ldrag " + at(assigned[5]) + L" " + at(assigned[6]) + L" cancel\n"),
              IDCANCEL);
    EXPECT_EQ(coloursOf(0), (std::set<int>{3}));
    EXPECT_EQ(coloursOf(1), (std::set<int>{}));
    EXPECT_TRUE(lastDialog().control(kSepRelease)->enabled);
}

// >> takes every colour, the barred one only the free colours, << gives the current image's
// back; "<<" starts disabled, ">" and "<" hidden.
TEST_F(ColorDialog, AssignmentButtons) {
    init(6, 2);
    data.SetImageOfColour(0, 1);
    data.SetImageOfColour(1, 0);
    ASSERT_EQ(run(L"mfc 103 cancel\n"), IDCANCEL);
    EXPECT_FALSE(lastDialog().control(kSepRelease)->enabled);
    EXPECT_FALSE(lastDialog().control(kSepOneRight)->visible);
    EXPECT_FALSE(lastDialog().control(kSepOneLeft)->visible);
    EXPECT_EQ(lastDialog().control(kSepImageColourCount)->text, L"1");

    ASSERT_EQ(run(L"mfc 103 click 1038 cancel\n"), IDCANCEL);
    EXPECT_EQ(coloursOf(0), (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(coloursOf(1), (std::set<int>{0}));
    EXPECT_EQ(lastDialog().control(kSepImageColourCount)->text, L"5");
    // The barred button again (nothing is free; "<<" is enabled), image 0's colours released,
    // then image 1 takes the free ones.
    ASSERT_EQ(run(L"mfc 103 click 1038 click 1028 select 1023 1 click 1038 cancel\n"), IDCANCEL);
    EXPECT_EQ(coloursOf(1), (std::set<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(run(L"mfc 103 click 1027 cancel\n"), IDCANCEL);
    EXPECT_EQ(coloursOf(0), (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(lastDialog().control(kSepImageColourCount)->text, L"6");
}

// New adds numbered or named images until there are as many as colours; forbidden characters,
// taken names and names whose output file exists are refused with their messages.
TEST_F(ColorDialog, NewAndRenameRefuseWhatCannotBecomeAnOutputFile) {
    init(3, 1);
    touch(L"old");
    ASSERT_EQ(run(L"mfc 103 set 1023 \"a:b\" click 1032\nmsgbox ok\n"
                  L"mfc 103 set 1023 \"\" click 1032 set 1023 red click 1032\n"
                  L"mfc 103 cancel\n"),
              IDCANCEL);
    EXPECT_EQ(data.imageCount, 3);
    EXPECT_EQ(data.imageNames, (std::vector<std::wstring>{L"1", L"2", L"red"}));
    const ZwResourceDialogRecord& r = lastDialog();
    EXPECT_FALSE(r.control(kSepNew)->enabled);
    EXPECT_EQ(r.control(kSepNames)->items, data.imageNames);
    EXPECT_EQ(r.control(kSepNames)->selection, 2);
    ASSERT_EQ(host->messageBoxes().size(), 1u);
    EXPECT_EQ(host->messageBoxes()[0].text, GetPrompt(kPromptSepForbiddenName));

    // The current image is "1": to "old" (its file exists, though no colour is under it), to
    // "red" (taken), to "x?y", then to "blue".
    ASSERT_EQ(run(L"mfc 103 set 1023 old click 1033\nmsgbox ok\n"
                  L"mfc 103 set 1023 red ok\nmsgbox ok\n"
                  L"mfc 103 set 1023 x?y ok\nmsgbox ok\n"
                  L"mfc 103 set 1023 blue click 1033 cancel\n"),
              IDCANCEL);
    ASSERT_EQ(host->messageBoxes().size(), 4u);
    wchar_t exists[1200];
    zwSnwprintf(exists, 1200, GetDlgPrompt(kDlgPromptSepFileExists),
                (names.folder + L"old_plan.tif").c_str());
    EXPECT_EQ(host->messageBoxes()[1].text, exists);
    EXPECT_EQ(host->messageBoxes()[2].text, GetDlgPrompt(kDlgPromptSepNameTaken));
    EXPECT_EQ(host->messageBoxes()[3].text, GetPrompt(kPromptSepForbiddenName));
    EXPECT_EQ(data.imageNames, (std::vector<std::wstring>{L"blue", L"2", L"red"}));
    EXPECT_EQ(lastDialog().control(kSepNames)->items, data.imageNames);
}

// The layer controls follow the layers offered: none, one, or a list with a row per layer
// (empty names left out) whose choice is the current image's; F1 opens the help file.
TEST_F(ColorDialog, LayerControlsAndHelp) {
    init(4, 2);
    ASSERT_EQ(run(L"mfc 103 cancel\n"), IDCANCEL);
    EXPECT_TRUE(lastDialog().control(kSepLayerName)->visible);
    EXPECT_EQ(lastDialog().control(kSepLayerName)->text, GetDlgPrompt(kDlgPromptSepNoLayer));
    EXPECT_FALSE(lastDialog().control(kSepLayerList)->visible);

    data.layerNames = {L"walls"};
    data.UsePerImageLayers();
    ASSERT_EQ(run(L"mfc 103 cancel\n"), IDCANCEL);
    EXPECT_EQ(lastDialog().control(kSepLayerName)->text, L"walls");

    data.layerNames = {L"walls", L"", L"doors"};
    ASSERT_EQ(data.UsePerImageLayers(), 1);
    support.write("zeroror.uva", "help");
    ASSERT_EQ(run(L"mfc 103 select 1023 1 select 1024 1 select 1023 0 help cancel\n"), IDCANCEL);
    const ZwResourceDialogRecord& r = lastDialog();
    EXPECT_FALSE(r.control(kSepLayerName)->visible);
    EXPECT_TRUE(r.control(kSepLayerList)->visible);
    EXPECT_EQ(r.control(kSepLayerList)->items, (std::vector<std::wstring>{L"walls", L"doors"}));
    EXPECT_EQ(r.control(kSepLayerList)->selection, 0);
    std::wstring layer;
    ASSERT_EQ(data.LayerNameOfImage(1, &layer), 1);
    EXPECT_EQ(layer, L"doors");
    ASSERT_EQ(data.LayerNameOfImage(0, &layer), 1);
    EXPECT_EQ(layer, L"walls");
    bool opened = false;
    for (const std::wstring& line : host->displayLog())
        opened |= line.find(L"zeroror.uva") != std::wstring::npos;
    EXPECT_TRUE(opened);
}

// Apply closes at once when no output file exists; otherwise it asks, naming the first four
// files and then "...", and No keeps the dialog open.
TEST_F(ColorDialog, ApplyAsksBeforeOverwritingOutputFiles) {
    init(8, 6);
    ASSERT_EQ(run(L"mfc 103 click 1036\n"), IDOK);
    EXPECT_TRUE(host->messageBoxes().empty());
    for (const wchar_t* n : {L"1", L"2", L"3", L"5", L"6"})
        touch(n);
    ASSERT_EQ(run(L"mfc 103 click 1036\nmsgbox no\nmfc 103 click 1036\nmsgbox yes\n"), IDOK);
    ASSERT_EQ(host->messageBoxes().size(), 2u);
    EXPECT_EQ(host->messageBoxes()[0].text,
              std::wstring(GetDlgPrompt(kDlgPromptSepOverwrite)) +
                  L"1_plan.tif, 2_plan.tif, 3_plan.tif, 5_plan.tif, ...");
}

// A picture of 16 x 8 pixels in blocks of 4: colour 0 where the block's column and row add up
// to an even number, colour 1 elsewhere, each in its engine layer.
TEST_F(ColorDialog, PreviewsShowTheEnginesPlanesWhiteOnBlack) {
    init(2, 2);
    const int w = 16, h = 8;
    for (int32_t layer = 0; layer < 2; layer++) {
        ASSERT_EQ(SetCurRastLayer(layer), 0);
        ASSERT_EQ(CreateRasterCanvas(layer, w, h, 200, 200), 0);
        for (int y = 0; y < h; y++) {
            uint8_t words[8] = {};
            for (int x = 0; x < w; x++)
                if ((((x / 4) + (y / 4)) % 2 == 0) == (layer == 0))
                    words[x / 8] |= (uint8_t)(0x80 >> (x % 8));
            ASSERT_EQ(PutRasterRow(y, words), 0);
        }
    }
    readGeometry();
    data.SetImageOfColour(0, 0);
    data.SetImageOfColour(1, 0);
    // Colour 0, then colour 1 previewed; image 0 holds both colours.
    ASSERT_EQ(run(L"mfc 103 rclick " + at(available[0]) + L" cancel\n"), IDCANCEL);
    const ZwCanvas colourZero = lastDialog().canvas;
    ASSERT_EQ(run(L"mfc 103 rclick " + at(available[1]) + L" cancel\n"), IDCANCEL);
    {
        const ZwResourceDialogRecord& r = lastDialog();
        EXPECT_EQ(r.control(kSepColourNumber)->text, L"[2-2]");
        EXPECT_EQ(r.control(kSepPixelCount)->text, L"#101");
        EXPECT_EQ(r.control(kSepRgb)->text, L"10, 254, 7");
        EXPECT_EQ(r.control(kSepOwner)->text, L"1");
        EXPECT_TRUE(r.control(kSepSwatch)->visible);
        EXPECT_FALSE(r.control(kSepColourHint)->visible);
        EXPECT_FALSE(r.control(kSepImageHint)->visible);
        // The block centres (the engine's fit stretches the picture over the area) are white
        // exactly where the block is colour 1's; every pixel is white in exactly one of the
        // two colours' previews (but where a block edge falls, as each plane is scaled on its
        // own), and white all over in the image preview holding both.
        const ZwCanvas& c = r.canvas;
        for (int by = 0; by < 2; by++)
            for (int bx = 0; bx < 3; bx++) {
                int x = colourArea.left + (4 * bx + 2) * colourArea.Width() / w;
                int y = colourArea.top + (4 * by + 2) * colourArea.Height() / h;
                EXPECT_EQ(c.at(x, y), (int)((bx + by) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0)))
                    << bx << "," << by;
            }
        for (int y = colourArea.top; y < colourArea.bottom; y++)
            for (int x = colourArea.left; x < colourArea.right; x++) {
                int a = c.at(x, y), b = colourZero.at(x, y);
                ASSERT_TRUE(a == 0 || a == (int)RGB(255, 255, 255)) << x << "," << y;
                if ((a ^ b) == (int)RGB(255, 255, 255)) continue;
                const bool edge = (int)c.at(x - 1, y) != a || (int)c.at(x + 1, y) != a ||
                                  (int)c.at(x, y - 1) != a || (int)c.at(x, y + 1) != a;
                ASSERT_TRUE(edge) << x << "," << y;
            }
        for (int y = imageArea.top; y < imageArea.bottom; y++)
            for (int x = imageArea.left; x < imageArea.right; x++)
                ASSERT_EQ(c.at(x, y), (int)RGB(255, 255, 255)) << x << "," << y;
        // Nothing drawn outside the areas.
        for (int y = colourArea.top; y < colourArea.bottom; y++)
            EXPECT_NE(c.at(colourArea.right, y), (int)RGB(255, 255, 255));
        for (int x = colourArea.left; x < colourArea.right; x++)
            EXPECT_NE(c.at(x, colourArea.bottom), (int)RGB(255, 255, 255));
    }
    EXPECT_EQ(reditState.userContext, nullptr);
    EXPECT_EQ(reditState.slineFunc, nullptr);
    EXPECT_EQ(reditState.dispInitFunc, nullptr);

    // Image 1 has no colour and nothing is previewed: both areas filled, both hints shown;
    // Apply closes and leaves no callback behind either.
    ASSERT_EQ(run(L"mfc 103 select 1023 1 click 1036\n"), IDOK);
    {
        const ZwResourceDialogRecord& r = lastDialog();
        EXPECT_TRUE(r.control(kSepImageHint)->visible);
        EXPECT_TRUE(r.control(kSepColourHint)->visible);
        EXPECT_FALSE(r.control(kSepSwatch)->visible);
        EXPECT_FALSE(r.control(kSepOwner)->visible);
        const int face = (int)GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ(r.canvas.at(imageArea.left, imageArea.top), face);
        EXPECT_EQ(r.canvas.at(imageArea.right - 1, imageArea.bottom - 1), face);
        EXPECT_EQ(r.canvas.at(colourArea.left + 5, colourArea.top + 5), face);
    }
    EXPECT_EQ(reditState.userContext, nullptr);
    EXPECT_EQ(reditState.slineFunc, nullptr);
}

} // namespace
