/*
 * colorsepdlg.h - the dialogs of colour separation: how many bitonal images to make, on
 * which layer and in which format (CClrSepAssignLayers).
 *
 * Modal resource dialogs of the plug-in, written on the host's dialog-model layer; every
 * caption and control text comes from the dialog prompt table.
 */
#ifndef ZELRAST_COMMANDS_COLORSEPDLG_H
#define ZELRAST_COMMANDS_COLORSEPDLG_H

#include "zwafx.h"

#include <cstdint>
#include <string>

// Template ids and control ids of the count dialog.
inline constexpr UINT kAssignLayersDialogId = 102;
enum : int {
    kAssignColourCountLabel = 1047,
    kAssignColourCount = 1012,
    kAssignImageCountLabel = 1048,
    kAssignImageCount = 1008,
    kAssignImageRange = 1013,
    kAssignLayerGroup = 1049,
    kAssignCurrentLayer = 1005,
    kAssignNamedLayers = 1006,
    kAssignChosenLayers = 1007,
    kAssignFormatGroup = 1050,
    kAssignFormatList = 1041,
    kAssignNext = 1051,
};

// The layer modes of the count dialog.
enum : uint32_t { kSepLayerCurrent = 1, kSepLayerPerImage = 2, kSepLayerChosen = 3 };

class CClrSepAssignLayers : public CDialog {
  public:
    // colourCount: the colours of the image, the largest count allowed; title: the image's
    // file name, shown after the caption.
    CClrSepAssignLayers(CWnd* parent, int32_t colourCount, const std::wstring& title);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnHelp() override;

    std::wstring text; // the count field's text
    std::wstring title;
    int32_t maxImages;
    int32_t imageCount;
    uint32_t layerMode = kSepLayerCurrent;
    int32_t formatCode = 0;

  private:
    void onCountChanged();
    void onFormatChanged();
};

#endif
