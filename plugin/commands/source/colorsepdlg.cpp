// colorsepdlg.cpp - the dialogs of colour separation.
#include "commands/colorsepdlg.h"

#include "bridge/bridge.h"
#include "commands/attachcommands.h"
#include "commands/colorimage.h"
#include "commands/colorsep.h"
#include "commands/promptids.h"
#include "frame/filetypes.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "zced.h"
#include "zwwin.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <new>

namespace {

// ---- The count dialog --------------------------------------------------------------------------

const ZwDialogTemplate kAssignLayersTemplate = {
    kAssignLayersDialogId,
    L"Assign Image Layers",
    275,
    212,
    {{kAssignColourCountLabel, ZwControlKind::Static, L"Number of active colors in image:  ", 14,
      14, 150, 10},
     {kAssignColourCount, ZwControlKind::Static, L"#colors", 170, 14, 40, 10},
     {kAssignImageCountLabel, ZwControlKind::Static, L"Number of bitonal images to create:", 14, 32,
      150, 10},
     {kAssignImageCount, ZwControlKind::Edit, L"", 170, 30, 36, 13, ZWS_TABSTOP},
     {kAssignImageRange, ZwControlKind::Static, L"(1-\?\?\?)", 212, 32, 50, 10},
     {kAssignLayerGroup, ZwControlKind::GroupBox, L"Assign bitonal images to Acad layers", 7, 54,
      261, 62},
     {kAssignCurrentLayer, ZwControlKind::RadioButton, L"Use current Acad layer", 16, 68, 240, 10,
      ZWS_GROUP | ZWS_TABSTOP},
     {kAssignNamedLayers, ZwControlKind::RadioButton,
      L"Use user defined image name as Acad layer name", 16, 83, 240, 10},
     {kAssignChosenLayers, ZwControlKind::RadioButton, L"Select from existing Acad layers", 16, 98,
      240, 10},
     {kAssignFormatGroup, ZwControlKind::GroupBox, L"Bitonal Image Output Format:", 7, 124, 261,
      44},
     {kAssignFormatList, ZwControlKind::DropDownList, L"", 16, 140, 240, 80, ZWS_TABSTOP},
     {kAssignNext, ZwControlKind::DefPushButton, L"Next", 150, 186, 55, 14, ZWS_TABSTOP},
     {IDCANCEL, ZwControlKind::PushButton, L"Cancel", 213, 186, 55, 14, ZWS_TABSTOP}},
    L"MS Shell Dlg",
    8};

// The value of a text of decimal digits only, shorter than five characters; -1 for any other.
int countOfText(const std::wstring& text) {
    // Four digits at most keep the value at 9999 or less, so the sum below can't overflow.
    if (text.empty() || text.size() >= 5) return -1;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

// The format may use one or both integers; one it does not name is ignored. The finished text must
// fit the 64 characters of the buffer.
std::wstring formatInt(const wchar_t* format, int a, int b = 0) {
    wchar_t buf[64];
    swprintf(buf, 64, format, a, b);
    return buf;
}

} // namespace

// The number of colours is also the upper limit for images, since an image without a colour would
// have nothing to show.
CClrSepAssignLayers::CClrSepAssignLayers(CWnd* parent, int32_t colourCount,
                                         const std::wstring& fileTitle)
    : CDialog(&kAssignLayersTemplate, parent), title(fileTitle), maxImages(colourCount),
      imageCount(colourCount) {
    // The radio buttons only record the mode; the caller can read layerMode once the dialog has
    // closed.
    MapCommand(kAssignCurrentLayer, BN_CLICKED, [this] { layerMode = kSepLayerCurrent; });
    MapCommand(kAssignNamedLayers, BN_CLICKED, [this] { layerMode = kSepLayerPerImage; });
    MapCommand(kAssignChosenLayers, BN_CLICKED, [this] { layerMode = kSepLayerChosen; });
    MapCommand(kAssignImageCount, EN_CHANGE, &CClrSepAssignLayers::onCountChanged);
    MapCommand(kAssignNext, BN_CLICKED, &CClrSepAssignLayers::OnOK);
    MapCommand(kAssignFormatList, CBN_SELCHANGE, &CClrSepAssignLayers::onFormatChanged);
}

// Fills in the prompts and the starting values. The English texts in the template are replaced
// here, so a new control with a visible text also needs a row in the table below.
BOOL CClrSepAssignLayers::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText((std::wstring(GetDlgPrompt(kDlgPromptSepAssignCaption)) + L": " + title).c_str());
    const struct {
        int id, prompt;
    } texts[] = {{kAssignColourCountLabel, kDlgPromptSepColourCount},
                 {kAssignImageCountLabel, kDlgPromptSepImageCount},
                 {kAssignLayerGroup, kDlgPromptSepLayerGroup},
                 {kAssignCurrentLayer, kDlgPromptSepCurrentLayer},
                 {kAssignNamedLayers, kDlgPromptSepNamedLayers},
                 {kAssignChosenLayers, kDlgPromptSepChosenLayers},
                 {kAssignFormatGroup, kDlgPromptSepFormatGroup},
                 {kAssignNext, kDlgPromptSepNext},
                 {IDCANCEL, kDlgPromptSepCancel}};
    for (const auto& t : texts)
        SetDlgItemText(t.id, GetDlgPrompt(t.prompt));
    SetDlgItemText(kAssignColourCount, formatInt(L"%d", maxImages).c_str());
    SetDlgItemText(kAssignImageRange, formatInt(L"(1 - %d)", maxImages).c_str());
    // The proposal is a single image, which replaces the constructor's starting value of one image
    // per colour.
    text = L"1";
    imageCount = 1;
    SetDlgItemText(kAssignImageCount, text.c_str());
    // The modes count from 1 in the order of the radio buttons, so mode 1 checks the first button.
    // Control ids and mode values must keep the same consecutive order.
    CheckRadioButton(kAssignCurrentLayer, kAssignChosenLayers,
                     kAssignCurrentLayer + static_cast<int>(layerMode) - 1);

    // The row's format code rides as its item value, so the rows left out shift nothing.
    auto* list = static_cast<CComboBox*>(GetDlgItem(kAssignFormatList));
    const CFileTypeTable* types = GetBitonalFileTypes();
    for (int32_t i = 0; i < types->Count(); i++) {
        const FileTypeEntry& e = types->Entries()[i];
        // Types without a description can't be shown and get no row, so a row number need not
        // equal the table index.
        if (!e.description || !e.description[0]) continue;
        int row = list->AddString(e.description);
        list->SetItemData(row, static_cast<DWORD_PTR>(static_cast<uint32_t>(e.code)));
    }
    if (list->GetCount() > 0) {
        // Selecting a row in code sends no CBN_SELCHANGE, so the format code of the first row is
        // taken over by hand.
        list->SetCurSel(0);
        formatCode = static_cast<int32_t>(list->GetItemData(0));
    }
    return TRUE;
}

// Leaves a text the count can be read from: a character that makes it unreadable is taken
// back, a count out of range becomes "1".
void CClrSepAssignLayers::onCountChanged() {
    GetDlgItemText(kAssignImageCount, text);
    // Shortens the text from the end until it reads as a number: "12a" becomes "12", while "1a2"
    // loses two characters and becomes "1". A fifth digit goes the same way.
    for (;;) {
        if (text.empty()) {
            // An empty field is left alone so that the user can clear it and type anew. The count
            // of 0 stands only until then; OnOK won't accept an empty text.
            imageCount = 0;
            return;
        }
        int a = countOfText(text);
        if (a >= 0) {
            // With 16 colours, "12" is taken as it is, while "0" and "17" both turn into "1".
            if (a >= 1 && a <= maxImages) {
                imageCount = a;
            } else {
                imageCount = 1;
                text = L"1";
                SetDlgItemText(kAssignImageCount, text.c_str());
            }
            return;
        }
        text.pop_back();
        SetDlgItemText(kAssignImageCount, text.c_str());
    }
}

void CClrSepAssignLayers::onFormatChanged() {
    auto* list = static_cast<CComboBox*>(GetDlgItem(kAssignFormatList));
    int row = list->GetCurSel();
    // Without a selection GetCurSel gives a negative row, and the earlier format code stays.
    if (row >= 0) formatCode = static_cast<int32_t>(list->GetItemData(row));
}

// Reads the field once more instead of relying on onCountChanged, because an empty text passes
// there. Only a count from 1 to maxImages closes the dialog.
void CClrSepAssignLayers::OnOK() {
    GetDlgItemText(kAssignImageCount, text);
    int a = countOfText(text);
    if (a >= 1 && a <= maxImages) {
        imageCount = a;
        EndDialog(IDOK);
        return;
    }
    // A refused count is replaced by "1" and the focus goes back to the field, so the user sees
    // the change before pressing Next again.
    imageCount = 1;
    text = L"1";
    SetDlgItemText(kAssignImageCount, text.c_str());
    GetDlgItem(kAssignImageCount)->SetFocus();
}

void CClrSepAssignLayers::OnHelp() {
    Cmd_GHELP(0);
}

// ---- The colour dialog -------------------------------------------------------------------------

namespace {

const ZwDialogTemplate kColorTemplate = {
    kColorDialogId,
    L"Color Separation/Color Dialog",
    472,
    369,
    {{kSepNameLabel, ZwControlKind::Static, L"Select Image & Name:", 7, 7, 150, 10},
     {kSepNames, ZwControlKind::ComboBox, L"", 7, 18, 150, 60, ZWS_TABSTOP},
     {kSepRename, ZwControlKind::PushButton, L"Rename", 162, 18, 50, 14, ZWS_TABSTOP},
     {kSepNew, ZwControlKind::PushButton, L"New", 162, 36, 50, 14, ZWS_TABSTOP},
     {kSepLayerGroup, ZwControlKind::GroupBox, L"Acad Layer:  ", 7, 82, 205, 30},
     {kSepLayerList, ZwControlKind::DropDownList, L"", 14, 94, 190, 80, ZWS_HIDDEN | ZWS_TABSTOP},
     {kSepLayerName, ZwControlKind::Static, L"Layer name", 14, 96, 190, 10, ZWS_HIDDEN},
     {kSepInstructionGroup, ZwControlKind::GroupBox, L"Instructions :  ", 7, 118, 205, 150},
     {1058, ZwControlKind::Static, L"-Update filename 1", 14, 130, 190, 10},
     {1059, ZwControlKind::Static, L"-Update filename 2", 14, 142, 190, 10},
     {1060, ZwControlKind::Static, L"-Update filename 3", 14, 154, 190, 10},
     {1061, ZwControlKind::Static, L"-Update filename 4", 14, 166, 190, 10},
     {1062, ZwControlKind::Static, L"-Update filename 5", 14, 178, 190, 10},
     {1063, ZwControlKind::Static, L"-Update filename 6", 14, 190, 190, 10},
     {1064, ZwControlKind::Static, L"-Update filename 7", 14, 202, 190, 10},
     {1065, ZwControlKind::Static, L"-Update filename 8", 14, 214, 190, 10},
     {1066, ZwControlKind::Static, L"-Update filename 9", 14, 226, 190, 10},
     {1069, ZwControlKind::Static, L"-Update filename 10", 14, 238, 190, 10},
     {kSepAvailableLabel, ZwControlKind::Static, L"Available:", 222, 7, 60, 10},
     {kSepAvailableArea, ZwControlKind::Frame, L"", 222, 18, 100, 200},
     {kSepAssignedLabel, ZwControlKind::Static, L"Assigned:", 365, 7, 60, 10},
     {kSepAssignedArea, ZwControlKind::Frame, L"", 365, 18, 100, 200},
     {kSepImageColourCount, ZwControlKind::Static, L"###", 430, 7, 30, 10},
     {kSepOneRight, ZwControlKind::PushButton, L">", 328, 30, 30, 14},
     {kSepOneLeft, ZwControlKind::PushButton, L"<", 328, 48, 30, 14},
     {kSepAssignAll, ZwControlKind::PushButton, L">>", 328, 80, 30, 14, ZWS_TABSTOP},
     {kSepAssignFree, ZwControlKind::PushButton, L">>|", 328, 98, 30, 14, ZWS_TABSTOP},
     {kSepRelease, ZwControlKind::PushButton, L"<<", 328, 116, 30, 14, ZWS_TABSTOP},
     {kSepPropertiesLabel, ZwControlKind::Static, L"Properties:", 7, 276, 60, 10},
     {kSepColourPreview, ZwControlKind::Frame, L"", 7, 288, 120, 75, ZWS_HIDDEN},
     {kSepColourHint, ZwControlKind::Static,
      L"Preview a color by placing the mouse cursor over the color and click the right mouse "
      L"button",
      12, 300, 110, 50, ZWS_HIDDEN},
     {kSepSwatch, ZwControlKind::Frame, L"", 135, 288, 20, 20},
     {kSepColourNumber, ZwControlKind::Static, L"[001/256]", 160, 288, 60, 10},
     {kSepPixelCount, ZwControlKind::Static, L"# pixcount", 160, 300, 60, 10},
     {kSepRgbLabel, ZwControlKind::Static, L"RGB:", 135, 314, 22, 10},
     {kSepRgb, ZwControlKind::Static, L" 255, 0, 0", 160, 314, 60, 10},
     {kSepOwnerLabel, ZwControlKind::Static, L"Assigned Image name:", 135, 328, 85, 10},
     {kSepOwner, ZwControlKind::Static, L"imagename", 135, 340, 85, 10},
     {kSepImagePreview, ZwControlKind::Frame, L"", 230, 230, 120, 132, ZWS_HIDDEN},
     {kSepImageHint, ZwControlKind::Static,
      L"Preview of all the colors selected for the currently selected image file.  Selected "
      L"pixels will show as white on a black background.",
      235, 250, 110, 90, ZWS_HIDDEN},
     {kSepApply, ZwControlKind::PushButton, L"Apply Separation", 365, 330, 100, 14, ZWS_TABSTOP},
     {IDCANCEL, ZwControlKind::PushButton, L"Cancel", 365, 348, 100, 14, ZWS_TABSTOP},
     {kSepHelp, ZwControlKind::PushButton, L"Help", 300, 348, 50, 14, ZWS_HIDDEN}},
    L"MS Shell Dlg",
    8};

// The controls that describe the previewed colour, shown only while there is one.
constexpr int kPropertyControls[] = {kSepColourNumber, kSepSwatch,     kSepPixelCount, kSepRgb,
                                     kSepRgbLabel,     kSepOwnerLabel, kSepOwner};

// A null window gives an empty text.
std::wstring windowText(const CWnd* w) {
    std::wstring text;
    if (w) w->GetWindowText(text);
    return text;
}

} // namespace

// The dialog works directly on the caller's record and file names. It doesn't own them and uses
// them without a null check, so both must be there and outlive it. Assignments take effect at
// once; Cancel does not undo them.
CClrSepColorDlg::CClrSepColorDlg(CWnd* parent, CColorSepData* sepData, ImageFileNames* names)
    : CDialog(&kColorTemplate, parent), data(sepData), fileNames(names) {
    MapCommand(kSepNames, CBN_SELCHANGE, &CClrSepColorDlg::onImageChanged);
    // The three bulk buttons share one path: assign runs the given CColorSepData method on the
    // current image and then refreshes the controls.
    MapCommand(kSepAssignAll, BN_CLICKED, [this] { assign(&CColorSepData::AssignAllColours); });
    MapCommand(kSepAssignFree, BN_CLICKED, [this] { assign(&CColorSepData::AssignFreeColours); });
    MapCommand(kSepRelease, BN_CLICKED, [this] { assign(&CColorSepData::ReleaseColoursOfImage); });
    // Both buttons are hidden by OnInitDialog, and their handlers do nothing. Single colours are
    // moved by clicking them.
    MapCommand(kSepOneRight, BN_CLICKED, [] {});
    MapCommand(kSepOneLeft, BN_CLICKED, [] {});
    MapCommand(kSepNew, BN_CLICKED, &CClrSepColorDlg::onNew);
    // Renaming shares OnOK, which therefore never closes the dialog; only onApply ends it with
    // IDOK.
    MapCommand(kSepRename, BN_CLICKED, &CClrSepColorDlg::OnOK);
    MapCommand(kSepLayerList, CBN_SELCHANGE, &CClrSepColorDlg::onLayerChanged);
    MapCommand(kSepApply, BN_CLICKED, &CClrSepColorDlg::onApply);
    MapCommand(kSepHelp, BN_CLICKED, &CClrSepColorDlg::OnHelp);
}

// Covers a dialog that goes away without its destroy message. A second run finds the flag down and
// the run buffer gone, so the callbacks are not cleared twice.
CClrSepColorDlg::~CClrSepColorDlg() {
    OnDestroy();
}

void CClrSepColorDlg::OnDestroy() {
    // The engine holds this dialog as its context and a pointer to the run buffer, so the
    // callbacks must be withdrawn before the buffer is freed.
    if (m_callbacksInstalled) ClearRasterEditFunctions();
    m_callbacksInstalled = false;
    m_runs.reset();
    palette.DeleteObject();
    palette.m_entries.clear();
}

// Gives a control's rectangle in client coordinates, or an empty one if the control is missing.
CRect CClrSepColorDlg::areaOf(int id) const {
    CRect r;
    if (CWnd* w = GetDlgItem(id)) {
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        // One pixel less on each side keeps the painting inside the frame's own border.
        r.DeflateRect(1, 1);
    }
    return r;
}

// Fills the controls from the record, measures the areas that are painted by hand and hooks the
// dialog up to the raster engine. The record must already hold its images and layers.
BOOL CClrSepColorDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(
        (std::wstring(GetDlgPrompt(kDlgPromptSepColourCaption)) + L": " + fileNames->name).c_str());
    const struct {
        int id, prompt;
    } texts[] = {{kSepNameLabel, kDlgPromptSepNameLabel},
                 {kSepRename, kDlgPromptSepRename},
                 {kSepNew, kDlgPromptSepNew},
                 {kSepLayerGroup, kDlgPromptSepLayerLabel},
                 {kSepInstructionGroup, kDlgPromptSepInstructions},
                 {1058, kDlgPromptSepFirstInstruction},
                 {1059, kDlgPromptSepFirstInstruction + 1},
                 {1060, kDlgPromptSepFirstInstruction + 2},
                 {1061, kDlgPromptSepFirstInstruction + 3},
                 {1062, kDlgPromptSepFirstInstruction + 4},
                 {1063, kDlgPromptSepFirstInstruction + 5},
                 {1064, kDlgPromptSepFirstInstruction + 6},
                 {1065, kDlgPromptSepFirstInstruction + 7},
                 {1066, kDlgPromptSepFirstInstruction + 8},
                 {1069, kDlgPromptSepLastInstruction},
                 {kSepAvailableLabel, kDlgPromptSepAvailable},
                 {kSepAssignedLabel, kDlgPromptSepAssigned},
                 {kSepPropertiesLabel, kDlgPromptSepProperties},
                 {kSepOwnerLabel, kDlgPromptSepOwner},
                 {kSepColourHint, kDlgPromptSepColourHint},
                 {kSepImageHint, kDlgPromptSepImageHint},
                 {kSepApply, kDlgPromptSepApply},
                 {IDCANCEL, kDlgPromptSepCancel},
                 {kSepHelp, kDlgPromptSepHelp}};
    for (const auto& t : texts)
        SetDlgItemText(t.id, GetDlgPrompt(t.prompt));

    auto* names = static_cast<CComboBox*>(GetDlgItem(kSepNames));
    names->LimitText(128);
    // Images are added in index order, since the other methods take a row of this list as the
    // image's index.
    for (int32_t k = 0; k < data->imageCount; k++)
        names->AddString(data->ImageName(k));
    names->SetCurSel(0);
    // Each image needs a colour of its own, so no further image is offered once there are as many
    // images as colours.
    if (data->imageCount >= data->colourCount) GetDlgItem(kSepNew)->EnableWindow(FALSE);

    // Three cases follow: no layer shows a notice, one layer shows its name as plain text, and
    // several show the list, provided each image has its own layer.
    const auto& layers = data->layerNames;
    CWnd* single = GetDlgItem(kSepLayerName);
    if (layers.empty()) {
        single->SetWindowText(GetDlgPrompt(kDlgPromptSepNoLayer));
        single->ShowWindow(SW_SHOW);
    } else if (layers.size() == 1) {
        if (!layers[0].empty()) {
            single->SetWindowText(layers[0].c_str());
            single->ShowWindow(SW_SHOW);
        }
    } else if (data->perImageLayers) {
        // A row's layer index rides as its item value: empty names are left out.
        auto* list = static_cast<CComboBox*>(GetDlgItem(kSepLayerList));
        for (size_t i = 0; i < layers.size(); i++) {
            if (layers[i].empty()) continue;
            int row = list->AddString(layers[i].c_str());
            list->SetItemData(row, i);
        }
        list->SetCurSel(0);
        list->ShowWindow(SW_SHOW);
    }

    // The areas must be known before layOutTiles, which divides them into tiles.
    availableArea = areaOf(kSepAvailableArea);
    assignedArea = areaOf(kSepAssignedArea);
    swatchArea = areaOf(kSepSwatch);
    layOutTiles();
    SetDlgItemText(kSepImageColourCount,
                   formatInt(L"%d", data->ColoursOfImage(currentImage)).c_str());

    colourPreview.area = areaOf(kSepColourPreview);
    imagePreview.area = areaOf(kSepImagePreview);
    // Both previews are drawn through the same run buffer, so the wider one decides its size.
    int widest = std::max(colourPreview.area.Width(), imagePreview.area.Width());
    m_runs.reset(new (std::nothrow) sline[static_cast<size_t>(std::max(widest, 0)) + 5]);
    // Without a run buffer the engine would hand rows to nowhere: no callbacks, no previews.
    if (!m_runs) {
        ReportRasterEditError(1);
    } else {
        // The flag tells OnDestroy that there are callbacks to withdraw; it is set only on this
        // path.
        m_callbacksInstalled = true;
        SetRasterEditFunctions(0, m_runs.get(), this, drawColour, drawBegin, drawRow, drawEnd);
    }

    initialised = true;
    // No colour is previewed at first, so refreshProperties hides the property controls and shows
    // the hint.
    previewColour = -1;
    refreshProperties();

    // Nothing has been assigned yet, so there is nothing to release; afterAssignment enables the
    // button.
    GetDlgItem(kSepRelease)->EnableWindow(FALSE);
    GetDlgItem(kSepOneRight)->ShowWindow(SW_HIDE);
    GetDlgItem(kSepOneLeft)->ShowWindow(SW_HIDE);
    return TRUE;
}

// Divides the available area into four columns and gives every colour a tile at the same place in
// both areas. A colour keeps its place when it moves across, and only the horizontal shift
// differs.
void CClrSepColorDlg::layOutTiles() {
    const int colours = std::clamp(data->colourCount, 0, kMostTiles);
    // Rounds up to whole rows: 4 colours give 1.999 and so 1 row, 5 give 2.249 and so 2 rows, 256
    // give 64.
    int rows = static_cast<int>(colours / 4.0 + 0.999);
    // Also catches a record without colours, where zero rows would be a division by zero below.
    if (rows <= 0 || rows > 64) rows = 64;
    const int cellWidth = availableArea.Width() / 4;
    const int cellHeight = availableArea.Height() / rows;
    // Pixels that don't divide evenly are split between both sides: a width of 98 gives cells of
    // 24 and a margin of 1.
    const int marginX = (availableArea.Width() - 4 * cellWidth) / 2;
    const int marginY = (availableArea.Height() - rows * cellHeight) / 2;
    const int shift = assignedArea.left - availableArea.left;
    for (int j = 0; j < kMostTiles; j++) {
        CTile& t = tiles[j];
        t.selected = 0;
        // Tiles beyond the last colour get empty rectangles, so nothing from an earlier layout
        // remains.
        if (j >= colours) {
            t.available = t.assigned = CRect();
            continue;
        }
        int left = availableArea.left + marginX + (j % 4) * cellWidth;
        int top = availableArea.top + marginY + (j / 4) * cellHeight;
        t.available = CRect(left, top, left + cellWidth, top + cellHeight);
        t.assigned = t.available;
        t.assigned.OffsetRect(shift, 0);
    }
}

// Returns the colour under the point, or -1 in a margin, on an unused cell or outside both areas.
// The flag is true only for a hit in the available area, so a -1 comes with false.
int CClrSepColorDlg::hitTest(CPoint p, bool* inAvailable) const {
    *inAvailable = false;
    const int colours = std::clamp(data->colourCount, 0, kMostTiles);
    if (availableArea.PtInRect(p)) {
        for (int j = 0; j < colours; j++)
            if (tiles[j].available.PtInRect(p)) {
                *inAvailable = true;
                return j;
            }
    } else if (assignedArea.PtInRect(p)) {
        for (int j = 0; j < colours; j++)
            if (tiles[j].assigned.PtInRect(p)) return j;
    }
    return -1;
}

// The name of an output file: folder, image name, underscore, base name and extension. An image
// "1" with base name "map" and extension "tif" gives "1_map.tif" in the folder. The existence
// checks go through here.
std::wstring CClrSepColorDlg::outputPath(const std::wstring& name) const {
    return fileNames->folder + name + L"_" + fileNames->baseName + L"." + fileNames->extension;
}

// ---- Painting ----

void CClrSepColorDlg::OnPaint() {
    CPaintDC dc(this);
    paintSwatches(dc);
    // An image without colours has no preview; its area is blanked and the hint takes its place.
    if (currentImage < 0 || data->ColoursOfImage(currentImage) == 0) {
        dc.FillSolidRect(&imagePreview.area, GetSysColor(COLOR_BTNFACE));
        GetDlgItem(kSepImageHint)->ShowWindow(SW_SHOW);
    } else {
        GetDlgItem(kSepImageHint)->ShowWindow(SW_HIDE);
        // -1 asks for all colours of the current image together.
        paintPreview(dc, imagePreview.area, -1);
    }
    if (!initialised && previewColour < 0) return;
    // Without a previewed colour its area is cleared, which removes what an earlier preview left
    // there.
    if (previewColour < 0) {
        dc.FillSolidRect(&colourPreview.area, GetSysColor(COLOR_BTNFACE));
        return;
    }
    CRect swatch = swatchArea;
    dc.FillSolidRect(&swatch, PALETTEINDEX(previewColour));
    dc.DrawEdge(&swatch, EDGE_SUNKEN, BF_RECT);
    paintPreview(dc, colourPreview.area, previewColour);
}

// Draws each colour once: on the assigned side if the current image owns it, otherwise on the
// available side.
void CClrSepColorDlg::paintSwatches(CDC& dc) {
    HBRUSH background = GetSysColorBrush(COLOR_BACKGROUND);
    dc.FillRect(&availableArea, background);
    dc.FillRect(&assignedArea, background);
    // The palette is created at the first painting and kept for later ones. If that fails, the two
    // areas stay empty.
    if (!palette.m_created && data->palette && !palette.CreatePalette(data->palette)) return;
    // PALETTEINDEX refers to the palette selected into the device context, so it must be selected
    // and realized before the first swatch.
    CPalette* old = dc.SelectPalette(&palette, FALSE);
    dc.RealizePalette();
    const int colours = std::clamp(data->colourCount, 0, kMostTiles);
    for (int j = 0; j < colours; j++) {
        int owner = data->ImageOfColour(j);
        CRect r = owner == currentImage ? tiles[j].assigned : tiles[j].available;
        dc.FillSolidRect(&r, PALETTEINDEX(j));
        // A colour owned by another image stays on the available side but is drawn sunken, with a
        // mark in its lower right corner. Clicking it there moves it to the current image.
        if (owner >= 0 && owner != currentImage) {
            dc.DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
            // The mark covers about a third of the tile and stops two pixels short of the edge: a
            // tile 30 wide that ends at 130 has its mark from 120 to 128.
            CRect mark(r.right - r.Width() / 3, r.bottom - r.Height() / 3, r.right - 2,
                       r.bottom - 2);
            dc.FillRect(&mark, background);
            dc.MoveTo(mark.left, mark.bottom);
            dc.LineTo(mark.left, mark.top);
            dc.LineTo(mark.right, mark.top);
        } else {
            dc.DrawEdge(&r, EDGE_ETCHED, BF_RECT);
        }
    }
    dc.SelectPalette(old, FALSE);
}

// colour -1: every colour of the current image.
void CClrSepColorDlg::paintPreview(CDC& dc, const CRect& area, int colour) {
    CPen* oldPen = dc.SelectObject(static_cast<CPen*>(dc.SelectStockObject(BLACK_PEN)));
    CBrush black(RGB(0, 0, 0));
    CBrush* oldBrush = dc.SelectObject(&black);
    dc.Rectangle(&area);
    dc.SelectObject(oldBrush);
    // Without a run buffer no callbacks were installed, so the black rectangle is all that can be
    // shown.
    if (!m_runs || area.IsRectEmpty()) {
        dc.SelectObject(oldPen);
        return;
    }
    // The engine's rows are drawn as white lines with this pen. It must be deselected again before
    // it is destroyed at the end of the method.
    CPen white(PS_SOLID, 1, RGB(255, 255, 255));
    dc.SelectObject(&white);
    const int32_t colours = std::clamp(data->colourCount, 0, kMostTiles);
    // Hides every layer first, as the preceding preview may have left others visible. Colour j is
    // addressed as raster layer j.
    for (int32_t j = 0; j < colours; j++)
        SetRasterLayerVisible(j, 0);
    for (int32_t j = 0; j < colours; j++) {
        // With a colour given only that one passes; with -1 every colour whose owner is the
        // current image does.
        if (colour >= 0 ? j != colour : data->ImageOfColour(j) != currentImage) continue;
        SetRasterLayerVisible(j, 1);
        ZoomRasterLayer(j, area.Width(), area.Height(), 0, 0);
    }
    // drawRow reads the device context and the area from these members, so both must be set before
    // the redraw. The context is valid only during this painting and is taken back right after it.
    m_drawDc = &dc;
    m_drawArea = area;
    ForegroundRedraw();
    m_drawDc = nullptr;
    dc.SelectObject(oldPen);
}

// Called by the engine with the dialog as context. It sets the row at which drawRow starts
// counting; without a context it reports the error and returns 0.
int CClrSepColorDlg::drawBegin(void* context, int32_t rowOffset, int32_t, int32_t, int32_t) {
    if (!context) {
        zcutPrintf(L"Error: DrawingInitializer() Context is NULL\n");
        return 0;
    }
    static_cast<CClrSepColorDlg*>(context)->m_drawRow = rowOffset;
    return 1;
}

sline* CClrSepColorDlg::drawRow(void* context) {
    auto* self = static_cast<CClrSepColorDlg*>(context);
    sline* runs = self->m_runs.get();
    const CRect& area = self->m_drawArea;
    // Rows count from the top of the preview: row 3 in an area whose top is 230 is painted at y
    // 233.
    const int y = self->m_drawRow + area.top;
    // The engine's fit may hand runs beyond the canvas it was given: they are cut at the
    // area, which must not paint over the dialog's other controls.
    if (CDC* dc = self->m_drawDc; dc && y >= area.top && y < area.bottom) {
        // The buffer holds pairs of first and last column, and a negative value in either place
        // ends the list.
        for (const sline* r = runs; r[0] >= 0 && r[1] >= 0; r += 2) {
            const int first = std::max(r[0] + area.left, area.left);
            // The last column belongs to the run but LineTo leaves out its end point, hence the 1.
            // With the area's left edge at 10, a run from 5 to 7 is drawn from 15 to 18 and fills
            // 15, 16 and 17.
            const int end = std::min(r[1] + area.left + 1, area.right);
            if (first >= end) continue;
            dc->MoveTo(first, y);
            dc->LineTo(end, y);
        }
    }
    // The row advances even when nothing was drawn, so that rows outside the area still count and
    // later ones land at the right height.
    self->m_drawRow++;
    // Handing back the same buffer lets the engine fill it again for the next row.
    return runs;
}

int CClrSepColorDlg::drawEnd(void* context) {
    // Puts the row counter back once the engine has finished its pass.
    static_cast<CClrSepColorDlg*>(context)->m_drawRow = 0;
    return 1;
}

int CClrSepColorDlg::drawColour(int32_t, int32_t) {
    return 0;
}

// The property controls follow the previewed colour.
void CClrSepColorDlg::refreshProperties() {
    const bool shown = previewColour >= 0;
    for (int id : kPropertyControls)
        GetDlgItem(id)->ShowWindow(shown ? int{SW_SHOW} : int{SW_HIDE});
    // The hint and the property controls take turns: exactly one of the two is visible.
    GetDlgItem(kSepColourHint)->ShowWindow(shown ? int{SW_HIDE} : int{SW_SHOW});
    if (shown) {
        // Colours are shown counting from 1: colour 0 of 256 reads "[1-256]".
        SetDlgItemText(kSepColourNumber,
                       formatInt(L"[%d-%d]", previewColour + 1, data->colourCount).c_str());
        SetDlgItemText(kSepPixelCount,
                       formatInt(L"#%d", data->PixelCountOfColour(previewColour)).c_str());
        wchar_t rgb[48] = L"";
        // The index is checked against the record's own entry count; without a matching entry the
        // text stays empty.
        if (data->palette && previewColour < data->palette->palNumEntries) {
            const PALETTEENTRY& e = data->palette->palPalEntry[previewColour];
            swprintf(rgb, 48, L"%d, %d, %d", e.peRed, e.peGreen, e.peBlue);
        }
        SetDlgItemText(kSepRgb, rgb);
        // A free colour has the owner -1, for which ImageName returns null, and the field is then
        // emptied.
        const wchar_t* owner = data->ImageName(data->ImageOfColour(previewColour));
        SetDlgItemText(kSepOwner, owner ? owner : L"");
    }
    // Repaints the whole dialog, so callers that changed assignments or the current image get the
    // swatches and previews redrawn through this call.
    Invalidate();
}

// ---- Mouse ----

void CClrSepColorDlg::OnLButtonDown(UINT, CPoint point) {
    // Only the place is noted; OnLButtonUp decides whether it was a click or a drag.
    downPoint = point;
}

// Turns a click or a drag into a set of selected tiles and assigns or frees their colours. A press
// on the available side gives them to the current image, a press on the assigned side makes them
// free.
void CClrSepColorDlg::OnLButtonUp(UINT, CPoint point) {
    const int colours = std::clamp(data->colourCount, 0, kMostTiles);
    for (CTile& t : tiles)
        t.selected = 0;
    const bool pressAvailable = availableArea.PtInRect(downPoint);
    const bool pressAssigned = assignedArea.PtInRect(downPoint);
    const bool releaseAvailable = availableArea.PtInRect(point);
    const bool releaseAssigned = assignedArea.PtInRect(point);
    // A drag must begin and end in the same area; one that crosses from one side to the other
    // changes nothing.
    const bool block = (pressAvailable && releaseAvailable) || (pressAssigned && releaseAssigned);
    // A release inside an area whose press fell outside both is treated as a click on the tile
    // under the release.
    const bool single = !pressAvailable && !pressAssigned && (releaseAvailable || releaseAssigned);
    if (!block && !single) {
        downPoint = CPoint();
        return;
    }
    bool hitAvailable = false;
    int last = hitTest(point, &hitAvailable);
    if (single || point == downPoint) {
        if (last >= 0) tiles[last].selected = 1;
    } else {
        int release = last;
        // For a drag the pressed tile, not the released one, decides the direction of the change,
        // so its hit replaces the first one.
        last = hitTest(downPoint, &hitAvailable);
        int a = std::min(release, last), b = std::max(release, last);
        int columnA = a < 0 ? -1 : a % 4, columnB = b < 0 ? -1 : b % 4;
        // Walks the tiles between both ends and keeps those in the columns they span. A drag from
        // tile 1 to tile 10 covers columns 1 to 2 and selects 1, 2, 5, 6, 9 and 10.
        for (int i = std::max(a, 0); i <= b && i < colours; i++)
            if (i % 4 >= columnA && i % 4 <= columnB) tiles[i].selected = 1;
    }
    downPoint = CPoint();
    bool any = false;
    for (int j = 0; j < colours; j++) {
        if (!tiles[j].selected) continue;
        any = true;
        data->SetImageOfColour(j, hitAvailable && last >= 0 ? currentImage : -1);
    }
    // When no tile was selected the controls and the previewed colour stay as they are.
    if (any) afterAssignment();
}

// Chooses the previewed colour. A click beside the tiles gives -1 and so ends the preview.
void CClrSepColorDlg::OnRButtonUp(UINT, CPoint point) {
    bool inAvailable = false;
    previewColour = hitTest(point, &inAvailable);
    if (previewColour >= 0) initialised = true;
    refreshProperties();
}

// ---- Assignment and images ----

void CClrSepColorDlg::afterAssignment() {
    previewColour = -1;
    refreshProperties();
    GetDlgItem(kSepRelease)->EnableWindow(TRUE);
    GetDlgItem(kSepAssignAll)->EnableWindow(TRUE);
    SetDlgItemText(kSepImageColourCount,
                   formatInt(L"%d", data->ColoursOfImage(currentImage)).c_str());
}

// The result of the change is not needed, as the count shown afterwards is read back from the
// record.
void CClrSepColorDlg::assign(int (CColorSepData::*change)(int)) {
    (data->*change)(currentImage);
    afterAssignment();
}

void CClrSepColorDlg::onImageChanged() {
    int row = static_cast<CComboBox*>(GetDlgItem(kSepNames))->GetCurSel();
    // Choosing the current image again does nothing, so a previewed colour survives it.
    if (row < 0 || row == currentImage) return;
    // The row serves directly as the image index, which is why OnOK puts a renamed entry back at
    // its old row.
    currentImage = row;
    for (CTile& t : tiles)
        t.selected = 0;
    afterAssignment();
    // Shows the new image's layer. The row is found by its item value, because layers with empty
    // names have no row and the numbers may differ.
    if (data->perImageLayers && static_cast<size_t>(currentImage) < data->imageLayer.size()) {
        auto* list = static_cast<CComboBox*>(GetDlgItem(kSepLayerList));
        for (int r = 0; r < list->GetCount(); r++)
            if (static_cast<int32_t>(list->GetItemData(r)) ==
                data->imageLayer[static_cast<size_t>(currentImage)])
                list->SetCurSel(r);
    }
}

void CClrSepColorDlg::onLayerChanged() {
    auto* list = static_cast<CComboBox*>(GetDlgItem(kSepLayerList));
    int row = list->GetCurSel();
    // Stores the layer index carried by the row, not the row number. The size check also covers a
    // record where images have no layers of their own.
    if (row >= 0 && currentImage >= 0 &&
        static_cast<size_t>(currentImage) < data->imageLayer.size())
        data->imageLayer[static_cast<size_t>(currentImage)] =
            static_cast<int32_t>(list->GetItemData(row));
}

// Adds an image under the typed name and makes it the current one. If that name is taken, the
// record chooses a number instead.
void CClrSepColorDlg::onNew() {
    CWnd* newButton = GetDlgItem(kSepNew);
    if (data->imageCount >= data->colourCount) {
        AfxMessageBox(GetDlgPrompt(kDlgPromptSepNoMoreImages));
        newButton->EnableWindow(FALSE);
        return;
    }
    auto* names = static_cast<CComboBox*>(GetDlgItem(kSepNames));
    std::wstring name = windowText(names);
    // The edit field usually still shows the current image's name. Clearing a taken name makes
    // AddImage pick a free number rather than refuse.
    if (data->IsImageNameUsed(name.c_str())) name.clear();
    if (!IsValidColorSepName(name.c_str())) {
        AfxMessageBox(GetPrompt(kPromptSepForbiddenName));
        return;
    }
    // On success the name comes back as it was stored, possibly a number, and that is what goes
    // into the list.
    if (!data->AddImage(&name)) return;
    int row = names->AddString(name.c_str());
    names->SetCurSel(row);
    // AddImage appends, so the new image has the last index.
    currentImage = data->imageCount - 1;
    for (CTile& t : tiles)
        t.selected = 0;
    afterAssignment();
    if (data->imageCount >= data->colourCount) newButton->EnableWindow(FALSE);
}

// Enter and Rename rename the current image.
void CClrSepColorDlg::OnOK() {
    auto* names = static_cast<CComboBox*>(GetDlgItem(kSepNames));
    std::wstring name = windowText(names);
    if (name.empty()) return;
    // The file is looked for even when no colour would be written under the name: the
    // separation must never overwrite a file the user did not name.
    std::wstring path = outputPath(name);
    if (FileExists(path.c_str())) {
        wchar_t text[1200];
        zwSnwprintf(text, std::size(text), GetDlgPrompt(kDlgPromptSepFileExists), path.c_str());
        AfxMessageBox(text);
        return;
    }
    const wchar_t* own = data->ImageName(currentImage);
    // The unchanged name must be let through before the check for taken names, which would
    // otherwise find the image's own entry.
    if (own && name == own) return;
    if (!IsValidColorSepName(name.c_str())) {
        AfxMessageBox(GetPrompt(kPromptSepForbiddenName));
        return;
    }
    if (data->IsImageNameUsed(name.c_str())) {
        AfxMessageBox(GetDlgPrompt(kDlgPromptSepNameTaken));
        return;
    }
    if (!data->RenameImage(currentImage, name.c_str())) return;
    // A list entry can't be changed in place, so it is removed and put back at the same row.
    // InsertString does not sort, which keeps row and image index equal.
    names->DeleteString(static_cast<UINT>(currentImage));
    names->InsertString(currentImage, name.c_str());
    names->SetCurSel(currentImage);
    // The previewed colour may belong to the renamed image, so its owner text is refreshed.
    refreshProperties();
}

// Collects the output files that already exist and asks once for all of them. Any answer but Yes
// keeps the dialog open with its assignments.
void CClrSepColorDlg::onApply() {
    std::wstring list;
    int existing = 0;
    for (int32_t k = 0; k < data->imageCount; k++) {
        const wchar_t* name = data->ImageName(k);
        if (!name || !FileExists(outputPath(name).c_str())) continue;
        existing++;
        // Only the first four names are listed and a fifth adds "...", so that the message stays
        // short: with seven files it shows four names and the dots.
        if (existing <= 4)
            list += std::wstring(name) + L"_" + fileNames->baseName + L"." + fileNames->extension +
                    L", ";
        else if (existing == 5)
            list += L"...";
    }
    // Without existing files the first test already decides, so no question appears and the dialog
    // closes at once.
    if (existing == 0 ||
        AfxMessageBox((std::wstring(GetDlgPrompt(kDlgPromptSepOverwrite)) + list).c_str(),
                      MB_ICONINFORMATION | MB_YESNO) == IDYES)
        EndDialog(IDOK);
}

void CClrSepColorDlg::OnHelp() {
    Cmd_GHELP(0);
}
