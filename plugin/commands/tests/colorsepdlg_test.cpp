// The colour separation dialogs driven from host scripts: the count field's validation, the
// layer mode and the format list of the count dialog.
#include "commands/colorsepdlg.h"
#include "commands/promptids.h"

#include "frame/filetypes.h"
#include "frame/prompts.h"
#include "frametest.h"
#include "zwdialogs.h"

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

} // namespace
