// wordvetdlg.cpp - CWordvetDlg, the word verification dialog: texts fetched from the caller by
// id and button mode, the preview painted by the caller's two preview functions through the
// run function, the fields filled at the first paint, and the checks of OK (an empty word or a
// negative size keep the dialog open with a message box).
//
// The preview is a rectangle of the background colour; each layer draws its runs with a pen
// of its colour through drawRun, which reaches the device context of the paint under way
// through the module-wide call state (and draws nothing outside a paint).
#include "wordvetdlg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>

WordvetCallState& wordvetState() {
    static WordvetCallState state;
    return state;
}

const wchar_t* wordvetText(int id) {
    TextIdFunc textId = wordvetState().textId;
    return textId ? textId(id) : nullptr;
}

namespace {

// The run x1..x2 (inclusive, either order) on row y of the preview, in the pen selected;
// the coordinates are 16-bit values relative to the preview's top-left corner.
void drawRun(int32_t x1, int32_t x2, int32_t y) {
    CDC* dc = wordvetState().paintDC;
    if (!dc) return;
    int a = static_cast<int16_t>(x1), b = static_cast<int16_t>(x2);
    int row = static_cast<int16_t>(y);
    if (a > b) std::swap(a, b);
    dc->MoveTo(kPreviewLeft + a, kPreviewTop + row);
    dc->LineTo(kPreviewLeft + b + 1, kPreviewTop + row); // a line leaves out its last pixel
}

// The paint's device context for drawRun while the preview is drawn; the one found is put
// back on every way out.
class PaintScope {
  public:
    explicit PaintScope(CDC* dc) : m_previous(wordvetState().paintDC) {
        wordvetState().paintDC = dc;
    }
    ~PaintScope() { wordvetState().paintDC = m_previous; }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

  private:
    CDC* m_previous;
};

// The pen and brush of a device context, put back on every way out.
class SelectionScope {
  public:
    explicit SelectionScope(CDC& dc) : m_dc(dc) {}
    ~SelectionScope() {
        if (m_pen) m_dc.SelectObject(m_oldPen);
        if (m_brush) m_dc.SelectObject(m_oldBrush);
    }
    void select(CPen* pen) {
        CPen* old = m_dc.SelectObject(pen);
        if (!m_pen) m_oldPen = old, m_pen = true;
    }
    void select(CBrush* brush) {
        CBrush* old = m_dc.SelectObject(brush);
        if (!m_brush) m_oldBrush = old, m_brush = true;
    }
    SelectionScope(const SelectionScope&) = delete;
    SelectionScope& operator=(const SelectionScope&) = delete;

  private:
    CDC& m_dc;
    CPen* m_oldPen = nullptr;
    CBrush* m_oldBrush = nullptr;
    bool m_pen = false, m_brush = false;
};

// The decimal number at the start of text (blanks first, a sign, digits with a point, an
// exponent); 0 when there is none, and for one too large to hold.
double readNumber(const wchar_t* text) {
    const wchar_t* p = text;
    while (*p == L' ' || *p == L'\t')
        p++;
    std::string s;
    if (*p == L'-') s += '-';
    if (*p == L'-' || *p == L'+') p++;
    auto digits = [&] {
        size_t n = 0;
        for (; *p >= L'0' && *p <= L'9'; p++, n++)
            s += static_cast<char>(*p);
        return n;
    };
    size_t mantissa = digits();
    if (*p == L'.') {
        s += '.';
        p++;
        mantissa += digits();
    }
    if (mantissa == 0) return 0;
    if (*p == L'e' || *p == L'E') {
        const wchar_t* mark = p;
        size_t keep = s.size();
        s += 'e';
        p++;
        if (*p == L'-' || *p == L'+') s += static_cast<char>(*p++);
        if (digits() == 0) s.resize(keep), p = mark;
    }
    double v = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    (void)end;
    return error == std::errc() && std::isfinite(v) ? v : 0;
}

// A token of the dialog's icon (resource 128); the host draws icons by name only.
int g_iconResource = IDR_WORDVET_ICON;

} // namespace

CWordvetDlg::CWordvetDlg(WordVerifyArgs* args, const WordvetColours* colours, PreviewDrawFunc draw1,
                         PreviewDrawFunc draw2, CWnd* parent)
    : CDialog(&kWordvetTemplate, parent), m_hIcon(&g_iconResource), m_args(args),
      m_colours(colours), m_draw1(draw1), m_draw2(draw2) {
    MapCommand(IDC_IGNORE, BN_CLICKED, &CWordvetDlg::OnIgnore);
    MapCommand(IDC_TRAIN_YES, BN_CLICKED, &CWordvetDlg::OnYes);
    MapCommand(IDC_TRAIN_NO, BN_CLICKED, &CWordvetDlg::OnNo);
}

CWordvetDlg::~CWordvetDlg() {
    m_wordFont.DeleteObject();
}

HICON CWordvetDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CWordvetDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TRAIN_FRAME, m_trainFrame);
    DDX_Control(dx, IDC_TRAIN_YES, m_trainYes);
    DDX_Control(dx, IDC_TRAIN_NO, m_trainNo);
    DDX_Control(dx, IDC_ENTER_LABEL, m_enterLabel);
    DDX_Control(dx, IDCANCEL, m_cancel);
    DDX_Control(dx, IDC_CONFIDENCE_LABEL, m_confidenceLabel);
    DDX_Control(dx, IDC_ORIENTATION_LABEL, m_orientationLabel);
    DDX_Control(dx, IDC_SIZE_LABEL, m_sizeLabel);
    DDX_Control(dx, IDC_TRAIN_QUESTION, m_trainQuestion);
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDC_CONFIDENCE, m_confidence);
    DDX_Control(dx, IDC_IGNORE, m_ignore);
    DDX_Control(dx, IDC_ORIENTATION, m_orientation);
    DDX_Control(dx, IDC_SIZE, m_size);
    DDX_Control(dx, IDC_WORD, m_word);
}

// Runs a function of the caller (a text or preview callback); whatever it throws ends the
// dialog as failed, which the export answers with 0.
template <class F> bool CWordvetDlg::guardCaller(F f) {
    try {
        f();
        return true;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    EndDialog(kFailedResult);
    return false;
}

// Binds the controls, requests the word field's font (the field keeps the dialog's when it
// cannot be made), hides the training question for kinds 2 and 3, fetches the texts and
// fills the fields.
BOOL CWordvetDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    if (m_wordFont.CreateFont(48, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"courier new"))
        m_word.SetFont(&m_wordFont);
    if (m_args->kind == 2 || m_args->kind == 3) {
        m_trainQuestion.ShowWindow(SW_HIDE);
        m_trainFrame.ShowWindow(SW_HIDE);
        m_trainYes.ShowWindow(SW_HIDE);
        m_trainNo.ShowWindow(SW_HIDE);
    }
    if (!guardCaller([this] { fetchTexts(); })) return TRUE;
    // The fields are filled before the dialog shows: at its first paint they showed empty
    // until then, and a host that lists the dialog as it opens read them empty.
    fillFields();
    return FALSE; /* the word field has the focus */
}

// The caller's texts in table order; a null text leaves the control's text.
void CWordvetDlg::fetchTexts() {
    for (const WordvetTextRow& row : kWordvetTexts) {
        if (row.mode != -1 && row.mode != m_args->buttonMode) continue;
        const wchar_t* text = wordvetText(row.textId);
        if (!text) continue;
        if (row.control == 0)
            SetWindowText(text);
        else
            SetDlgItemText(row.control, text);
    }
}

// The block into the fields, Yes checked and the word field focused: once, as the dialog opens.
void CWordvetDlg::fillFields() {
    // "%f" of the largest double takes 316 units.
    wchar_t text[400];
    m_word.SetWindowText(m_args->word);
    swprintf(text, 400, L"%f", m_args->orientation);
    m_orientation.SetWindowText(text);
    swprintf(text, 400, L"%f", m_args->size);
    m_size.SetWindowText(text);
    swprintf(text, 400, L"%d", m_args->confidence);
    m_confidence.SetWindowText(text);
    CheckRadioButton(IDC_TRAIN_YES, IDC_TRAIN_NO, IDC_TRAIN_YES);
    GotoDlgCtrl(&m_word);
}

// The background rectangle, then the two layers in their pens. Nothing is drawn when the
// background's pen or brush cannot be made; a layer whose pen cannot be made draws in the
// pen selected before it.
void CWordvetDlg::paintPreview(CDC& dc) {
    CPen backPen, pens[2];
    CBrush backBrush;
    if (!backPen.CreatePen(PS_SOLID, 1, m_colours->background) ||
        !backBrush.CreateSolidBrush(m_colours->background))
        return;
    {
        SelectionScope selection(dc);
        selection.select(&backPen);
        selection.select(&backBrush);
        dc.Rectangle(kPreviewLeft, kPreviewTop, kPreviewLeft + kPreviewWidth,
                     kPreviewTop + kPreviewHeight);
        const PreviewDrawFunc draws[2] = {m_draw1, m_draw2};
        const COLORREF colours[2] = {m_colours->first, m_colours->second};
        PaintScope paint(&dc);
        for (int i = 0; i < 2; i++) {
            if (pens[i].CreatePen(PS_SOLID, 1, colours[i])) selection.select(&pens[i]);
            if (draws[i]) draws[i](kPreviewWidth, kPreviewHeight, drawRun);
        }
    }
    for (CPen& pen : pens)
        pen.DeleteObject();
    backPen.DeleteObject();
    backBrush.DeleteObject();
}

// The preview on every paint; the PNG of the first one when asked for.
void CWordvetDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
        dc.DrawIcon((client.Width() - 32 + 1) / 2, (client.Height() - 32 + 1) / 2, m_hIcon);
        return;
    }
    {
        CClientDC dc(this);
        if (!guardCaller([&] { paintPreview(dc); })) return;
        if (m_firstPaint) wordvetWritePreview(dc);
    }
    m_firstPaint = false;
    CDialog::OnPaint();
}

// Message text textId under caption 1069; when the caller lacks either, the fallback under
// "Error Message".
void CWordvetDlg::showMessage(int textId, const wchar_t* fallback) {
    const wchar_t* text = nullptr;
    const wchar_t* caption = nullptr;
    if (!guardCaller([&] {
            text = wordvetText(textId);
            caption = wordvetText(IDS_ERROR_CAPTION);
        }))
        return;
    if (!text || !caption) text = fallback, caption = kErrorCaptionText;
    MessageBox(text, caption, MB_OK);
}

// Takes the fields into the block and closes with IDOK; an empty word or a negative size
// shows its message and leaves the dialog open with what was typed. The word field gives at
// most 78 units, the number fields 19 each.
void CWordvetDlg::OnOK() {
    m_word.SetFont(GetFont());
    wchar_t word[kWordFieldUnits + 1];
    GetDlgItemText(IDC_WORD, word, kWordFieldUnits + 1);
    if (word[0] == 0) {
        showMessage(IDS_EMPTY_WORD, kEmptyWordText);
        return;
    }
    wchar_t orientation[kNumberFieldUnits + 1], size[kNumberFieldUnits + 1];
    GetDlgItemText(IDC_ORIENTATION, orientation, kNumberFieldUnits + 1);
    GetDlgItemText(IDC_SIZE, size, kNumberFieldUnits + 1);
    double orientationValue = readNumber(orientation), sizeValue = readNumber(size);
    if (sizeValue < 0) {
        showMessage(IDS_NEGATIVE_SIZE, kNegativeSizeText);
        return;
    }
    wcsncpy(m_args->word, word, kWordUnits - 1);
    m_args->word[kWordUnits - 1] = 0;
    m_args->size = sizeValue;
    m_args->orientation = orientationValue;
    m_args->train = IsDlgButtonChecked(IDC_TRAIN_YES) ? 1 : 0;
    EndDialog(IDOK);
}

void CWordvetDlg::OnCancel() {
    m_word.SetFont(GetFont());
    EndDialog(IDCANCEL);
}

void CWordvetDlg::OnIgnore() {
    EndDialog(kIgnoreResult);
}
