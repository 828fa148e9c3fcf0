/*
 * colorsepdlg.h - the dialogs of colour separation: how many bitonal images to make, on
 * which layer and in which format (CClrSepAssignLayers), and which colours go into which
 * named output image (CClrSepColorDlg).
 *
 * Modal resource dialogs of the plug-in, written on the host's dialog-model layer; every
 * caption and control text comes from the dialog prompt table.
 */
#ifndef ZELRAST_COMMANDS_COLORSEPDLG_H
#define ZELRAST_COMMANDS_COLORSEPDLG_H

#include "redit.h"
#include "zwafx.h"

#include <cstdint>
#include <memory>
#include <string>

class CColorSepData;
struct ImageFileNames;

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

// Template id and control ids of the colour dialog.
inline constexpr UINT kColorDialogId = 103;
enum : int {
    kSepNameLabel = 1053,
    kSepNames = 1023,
    kSepRename = 1033,
    kSepNew = 1032,
    kSepLayerGroup = 1034,
    kSepLayerList = 1024,
    kSepLayerName = 1045,
    kSepInstructionGroup = 1057,
    kSepFirstInstruction = 1058, // .. 1066, then 1069
    kSepLastInstruction = 1069,
    kSepAvailableLabel = 1054,
    kSepAvailableArea = 1021,
    kSepAssignedLabel = 1055,
    kSepAssignedArea = 1015,
    kSepImageColourCount = 1035,
    kSepOneRight = 1026,
    kSepOneLeft = 1029,
    kSepAssignAll = 1027,
    kSepAssignFree = 1038,
    kSepRelease = 1028,
    kSepPropertiesLabel = 1056,
    kSepColourPreview = 1039,
    kSepColourHint = 1067,
    kSepSwatch = 1016,
    kSepColourNumber = 1012,
    kSepPixelCount = 1037,
    kSepRgbLabel = 1043,
    kSepRgb = 1025,
    kSepOwnerLabel = 1044,
    kSepOwner = 1030,
    kSepImagePreview = 1046,
    kSepImageHint = 1068,
    kSepApply = 1036,
    kSepHelp = 9,
};

class CClrSepColorDlg : public CDialog {
  public:
    // A preview's drawing area.
    class CDrawRasterImage {
      public:
        virtual ~CDrawRasterImage() = default;
        CRect area;
    };
    // A colour's swatch: drawn at its assigned rectangle while its colour belongs to the
    // current image, else at its available one.
    class CTile {
      public:
        virtual ~CTile() = default;
        CRect available, assigned;
        int32_t selected = 0;
    };
    static constexpr int kMostTiles = 256;

    // data and fileNames stay the caller's; the engine's layers 0 .. colourCount - 1 hold the
    // colours' planes while the dialog runs.
    CClrSepColorDlg(CWnd* parent, CColorSepData* data, ImageFileNames* fileNames);
    ~CClrSepColorDlg() override;

    BOOL OnInitDialog() override;
    void OnPaint() override;
    void OnOK() override; // Enter renames
    void OnHelp() override;
    void OnDestroy() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;

    CDrawRasterImage colourPreview, imagePreview;
    CColorSepData* data;
    ImageFileNames* fileNames;
    CTile tiles[kMostTiles];
    CRect availableArea, assignedArea, swatchArea;
    int32_t previewColour = -1;
    int32_t currentImage = 0;
    CPalette palette;
    CPoint downPoint;
    bool initialised = false;

    // The swatch under a point, -1 for none; *inAvailable tells whether it was found in the
    // available area.
    int hitTest(CPoint point, bool* inAvailable) const;
    // The output file an image of that name would be written to.
    std::wstring outputPath(const std::wstring& name) const;

  private:
    static int drawBegin(void* context, int32_t rowOffset, int32_t, int32_t, int32_t);
    static sline* drawRow(void* context);
    static int drawEnd(void* context);
    static int drawColour(int32_t, int32_t);

    CRect areaOf(int id) const;
    void layOutTiles();
    void afterAssignment();
    void refreshProperties();
    void paintSwatches(CDC& dc);
    void paintPreview(CDC& dc, const CRect& area, int colour);
    void onImageChanged();
    void onLayerChanged();
    void onNew();
    void onApply();
    void assign(int (CColorSepData::*change)(int));

    std::unique_ptr<sline[]> m_runs;
    bool m_callbacksInstalled = false;
    CDC* m_drawDc = nullptr; // while the engine draws a preview
    CRect m_drawArea;
    int32_t m_drawRow = 0;
};

#endif
