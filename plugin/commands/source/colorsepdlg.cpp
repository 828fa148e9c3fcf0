// colorsepdlg.cpp - the dialogs of colour separation.
#include "commands/colorsepdlg.h"

#include "bridge/activation.h"
#include "commands/promptids.h"
#include "frame/filetypes.h"
#include "frame/prompts.h"

#include <cwchar>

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
    if (text.empty() || text.size() >= 5) return -1;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

std::wstring formatInt(const wchar_t* format, int a, int b = 0) {
    wchar_t buf[64];
    swprintf(buf, 64, format, a, b);
    return buf;
}

} // namespace

CClrSepAssignLayers::CClrSepAssignLayers(CWnd* parent, int32_t colourCount,
                                         const std::wstring& fileTitle)
    : CDialog(&kAssignLayersTemplate, parent), title(fileTitle), maxImages(colourCount),
      imageCount(colourCount) {
    MapCommand(kAssignCurrentLayer, BN_CLICKED, [this] { layerMode = kSepLayerCurrent; });
    MapCommand(kAssignNamedLayers, BN_CLICKED, [this] { layerMode = kSepLayerPerImage; });
    MapCommand(kAssignChosenLayers, BN_CLICKED, [this] { layerMode = kSepLayerChosen; });
    MapCommand(kAssignImageCount, EN_CHANGE, &CClrSepAssignLayers::onCountChanged);
    MapCommand(kAssignNext, BN_CLICKED, &CClrSepAssignLayers::OnOK);
    MapCommand(kAssignFormatList, CBN_SELCHANGE, &CClrSepAssignLayers::onFormatChanged);
}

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
    text = L"1";
    imageCount = 1;
    SetDlgItemText(kAssignImageCount, text.c_str());
    CheckRadioButton(kAssignCurrentLayer, kAssignChosenLayers,
                     kAssignCurrentLayer + static_cast<int>(layerMode) - 1);

    // The row's format code rides as its item value, so the rows left out shift nothing.
    auto* list = static_cast<CComboBox*>(GetDlgItem(kAssignFormatList));
    const CFileTypeTable* types = GetBitonalFileTypes();
    for (int32_t i = 0; i < types->Count(); i++) {
        const FileTypeEntry& e = types->Entries()[i];
        if (!e.description || !e.description[0]) continue;
        int row = list->AddString(e.description);
        list->SetItemData(row, static_cast<DWORD_PTR>(static_cast<uint32_t>(e.code)));
    }
    if (list->GetCount() > 0) {
        list->SetCurSel(0);
        formatCode = static_cast<int32_t>(list->GetItemData(0));
    }
    return TRUE;
}

// Leaves a text the count can be read from: a character that makes it unreadable is taken
// back, a count out of range becomes "1".
void CClrSepAssignLayers::onCountChanged() {
    GetDlgItemText(kAssignImageCount, text);
    for (;;) {
        if (text.empty()) {
            imageCount = 0;
            return;
        }
        int a = countOfText(text);
        if (a >= 0) {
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
    if (row >= 0) formatCode = static_cast<int32_t>(list->GetItemData(row));
}

void CClrSepAssignLayers::OnOK() {
    GetDlgItemText(kAssignImageCount, text);
    int a = countOfText(text);
    if (a >= 1 && a <= maxImages) {
        imageCount = a;
        EndDialog(IDOK);
        return;
    }
    imageCount = 1;
    text = L"1";
    SetDlgItemText(kAssignImageCount, text.c_str());
    GetDlgItem(kAssignImageCount)->SetFocus();
}

void CClrSepAssignLayers::OnHelp() {
    Cmd_GHELP(0);
}
