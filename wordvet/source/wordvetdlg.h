// wordvetdlg.h - the word verification dialog inside the library: the block it edits, its
// template and texts, the dialog class, and the module-wide state of a call.
#ifndef ZELRAST_WORDVET_WORDVETDLG_H
#define ZELRAST_WORDVET_WORDVETDLG_H

#include "ocrcallbacks.h"
#include "zwafx.h"

#include <cstdint>

// Word units the block holds, its terminator included; the longest word a caller may pass.
constexpr int kWordUnits = 84;
constexpr int kMaxWordLength = kWordUnits - 1;
// What the word field gives back on OK, and the size and orientation fields.
constexpr int kWordFieldUnits = 78;
constexpr int kNumberFieldUnits = 19;

// The block the dialog reads and edits; lives in the export's frame for one call.
struct WordVerifyArgs {
    int32_t kind;       // 2 and 3 hide the training question
    int32_t buttonMode; // 0, 1 or 2: which texts the buttons and the question show
    wchar_t word[kWordUnits];
    double size;
    double orientation;
    int32_t confidence;
    int32_t done;  // 1 from the start; the dialog leaves it
    int32_t train; // 1 from the start; on OK 1 when Yes is checked
};

// The preview colours: first layer pen, background, second layer pen.
struct WordvetColours {
    COLORREF first, background, second;
};

// Resource and control ids.
enum : int {
    IDD_WORDVET = 102,
    IDR_WORDVET_ICON = 128,
    IDR_WORDVET_ACCEL = 129,
    IDC_WORD = 1000,
    IDC_SIZE = 1001,
    IDC_ORIENTATION = 1002,
    IDC_TRAIN_FRAME = 1006,
    IDC_TRAIN_YES = 1007,
    IDC_TRAIN_NO = 1008,
    IDC_IGNORE = 1009,
    IDC_CONFIDENCE = 1011,
    IDC_ENTER_LABEL = 1013,
    IDC_SIZE_LABEL = 1014,
    IDC_ORIENTATION_LABEL = 1015,
    IDC_CONFIDENCE_LABEL = 1016,
    IDC_TRAIN_QUESTION = 1022,
    // Texts asked of the caller that no control carries.
    IDS_OK_TRAINING = 1067,
    IDS_IGNORE_TRAINING = 1068,
    IDS_ERROR_CAPTION = 1069,
    IDS_NEGATIVE_SIZE = 1070,
    IDS_EMPTY_WORD = 1071,
    IDS_WORD_QUESTION = 1072,
    IDS_WORD_CAPTION = 1073,
};
// The dialog result of the Ignore button.
constexpr int kIgnoreResult = IDC_IGNORE;
// The dialog result when a caller's function threw while the dialog ran.
constexpr int kFailedResult = -1;

// The preview in the dialog's client area: [8, 536) x [5, 206).
constexpr int kPreviewLeft = 8, kPreviewTop = 5;
constexpr int kPreviewWidth = 528, kPreviewHeight = 201;

extern const ZwDialogTemplate kWordvetTemplate;

// One text the dialog asks of the caller: for a button mode (-1 every mode), the control (0
// the caption) and the text's id. Fetched in table order, so a mode's row overrides a row for
// every mode when the caller has its text.
struct WordvetTextRow {
    int mode, control, textId;
};
extern const WordvetTextRow kWordvetTexts[17];

// The fallbacks of the two message boxes.
extern const wchar_t* const kNegativeSizeText;
extern const wchar_t* const kEmptyWordText;
extern const wchar_t* const kErrorCaptionText;

// The accelerators of the application: F12 and F1, bound to commands that do nothing.
struct WordvetAccel {
    int key, command;
};
extern const WordvetAccel kWordvetAccels[2];

// The module-wide state of a call: the caller's text callback, and while the preview is
// painted the device context the run function draws into. A call or a paint saves what it
// finds and puts it back when it ends, so that a caller's function that opens a dialog of its
// own leaves the outer one as it was.
struct WordvetCallState {
    TextIdFunc textId = nullptr;
    CDC* paintDC = nullptr;
};
WordvetCallState& wordvetState();

// The caller's text for id; null when there is none or no callback.
const wchar_t* wordvetText(int id);

// The word verification dialog over template 102.
class CWordvetDlg final : public CDialog {
  public:
    CWordvetDlg(WordVerifyArgs* args, const WordvetColours* colours, PreviewDrawFunc draw1,
                PreviewDrawFunc draw2, CWnd* parent);
    ~CWordvetDlg() override;

    HICON OnQueryDragIcon();

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnPaint() override;
    void OnIgnore();
    void OnYes() {}
    void OnNo() {}

  private:
    template <class F> bool guardCaller(F f);
    void fetchTexts();
    void fillFields();
    void paintPreview(CDC& dc);
    void showMessage(int textId, const wchar_t* fallback);

    CStatic m_trainFrame;
    CButton m_trainYes, m_trainNo;
    CStatic m_enterLabel;
    CButton m_cancel;
    CStatic m_confidenceLabel, m_orientationLabel, m_sizeLabel, m_trainQuestion;
    CButton m_ok;
    CEdit m_confidence;
    CButton m_ignore;
    CEdit m_orientation, m_size, m_word;
    HICON m_hIcon;
    CFont m_wordFont;
    WordVerifyArgs* m_args;
    const WordvetColours* m_colours;
    PreviewDrawFunc m_draw1, m_draw2;
    bool m_firstPaint = true;
};

// Writes the preview as first painted when ZELDLG24_PREVIEW_DIR names a folder: the pixels
// [8, 536) x [5, 206) of the dialog's client area, read back through dc. Quiet on failure.
void wordvetWritePreview(CDC& dc);

#endif
