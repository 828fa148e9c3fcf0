// zwafx.h - the dialog-model layer of the stand-in host: the small class library in which the
// plug-in and its dialog library write their resource dialogs, with the class and function
// names those callers use (CDialog, CListCtrl, DDX_Text, AfxMessageBox, CException, ...), as
// plain classes of our own over the host's window records. Texts are std::wstring.
//
// A dialog is a plain class derived from CDialog over a template (ZwDialogTemplate: caption,
// size and controls in dialog units, controls addressed by id). DoModal makes the controls,
// runs OnInitDialog (whose default exchanges the data into the controls), shows the dialog
// (its caption and controls go to the transcript) and paints it (the background, then
// OnPaint and the owner-drawn controls), then takes its answers from the script:
//   mfc ID ACTION ...   ID the template's id; ACTION one of
//     set CONTROL VALUE     types into an edit or a combo box's edit field (EN_CHANGE,
//                           CBN_EDITUPDATE and CBN_EDITCHANGE follow), ticks (1) or clears
//                           (0) a check box (BN_CLICKED when it changes), moves a slider
//     select CONTROL N      picks row N (from 0; -1 none) of a list, combo box or list control
//                           (LBN_SELCHANGE; CBN_SELCHANGE and CBN_SELENDOK)
//     click CONTROL         clicks a button (a check box flips, a radio button turns on and the
//                           others of its group off; then BN_CLICKED)
//     ok / cancel / help    Enter (IDOK), Escape (IDCANCEL), F1 (OnHelp)
//     close                 the system menu's Close (IDCANCEL, as Escape)
//     lclick X,Y  rclick X,Y  dblclick X,Y  ldrag X1,Y1 X2,Y2
//                           the mouse in the dialog's client area, in pixels
//   VALUE is one word or a text in double quotes ("" inside stands for one quote).
// Commands go to the handlers mapped with MapCommand; IDOK and IDCANCEL without one run OnOK
// and OnCancel. A handler that throws a CException* has it reported in a message box, as the
// message loop does, and the dialog goes on. A hidden or disabled control cannot be set or
// clicked; such a mistake, a line for another dialog, or no line at all cancels the dialog
// (IDCANCEL, as Escape; closed with IDCANCEL when OnCancel keeps it open).
//
// Painting draws into the dialog's in-memory picture (zwdialogs.h keeps it in the record of
// the dialog): after the start and after every action that invalidated the dialog the
// invalid part is cleared to COLOR_BTNFACE and OnPaint runs. Standard controls are not drawn;
// owner-drawn ones are drawn by OnDrawItem. Text drawn is recorded, not rendered.
//
// Geometry: a dialog unit is 1.5 pixels across and 1.625 down (13 / 8); the client area's
// top-left corner lies at screen (100, 100) (CenterWindow moves it), so screen and client
// coordinates differ.
#pragma once

#include "zwcommdlg.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef uintptr_t DWORD_PTR;
typedef intptr_t INT_PTR;
typedef uint32_t COLORREF;
typedef uint8_t BYTE;
typedef const wchar_t* LPCTSTR;
typedef void* HICON;

#define RGB(r, g, b)                                                                               \
    (static_cast<COLORREF>(static_cast<uint8_t>(r) |                                               \
                           (static_cast<uint32_t>(static_cast<uint8_t>(g)) << 8) |                 \
                           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16)))
#define PALETTEINDEX(i) (static_cast<COLORREF>(0x01000000u | static_cast<uint16_t>(i)))
inline BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
inline BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
inline BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

// ---- Geometry ----------------------------------------------------------------------------------

struct POINT {
    int32_t x, y;
};
struct RECT {
    int32_t left, top, right, bottom;
};

class CPoint : public POINT {
  public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
};

// Right and bottom are outside the rectangle, as everywhere in this layer.
class CRect : public RECT {
  public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool PtInRect(POINT p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    void DeflateRect(int dx, int dy) { left += dx, top += dy, right -= dx, bottom -= dy; }
    void InflateRect(int dx, int dy) { DeflateRect(-dx, -dy); }
    void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// ---- Colours and drawing objects ---------------------------------------------------------------

enum {
    COLOR_BACKGROUND = 1,
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
};
COLORREF GetSysColor(int index);

enum { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5 };
enum { FW_NORMAL = 400, FW_BOLD = 700 };
enum { TRANSPARENT = 1, OPAQUE = 2 };
enum {
    WHITE_BRUSH = 0,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
};

class CGdiObject {
  public:
    virtual ~CGdiObject() = default;
    BOOL DeleteObject() {
        BOOL had = m_created;
        m_created = false;
        return had;
    }
    bool m_created = false;
};

class CPen : public CGdiObject {
  public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    int m_style = PS_SOLID, m_width = 1;
    COLORREF m_color = 0;
};

class CBrush;
typedef CBrush* HBRUSH;

class CBrush : public CGdiObject {
  public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    static CBrush* FromHandle(HBRUSH brush) { return brush; }
    COLORREF m_color = 0;
    bool m_hollow = false;
};
// Brushes of the system colours (the host keeps them).
HBRUSH GetSysColorBrush(int index);

class CFont : public CGdiObject {
  public:
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                    BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCTSTR faceName);
    // Size in tenths of a point; the height in pixels is size * 96 / 720.
    BOOL CreatePointFont(int pointSize, LPCTSTR faceName);
    std::wstring m_face;
    int m_height = 0, m_weight = FW_NORMAL;
};

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};
// Allocated with room for palNumEntries entries.
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

class CPalette : public CGdiObject {
  public:
    BOOL CreatePalette(const LOGPALETTE* palette);
    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    std::vector<PALETTEENTRY> m_entries;
};

// Edges of DrawEdge.
enum : UINT {
    BDR_RAISEDOUTER = 0x1,
    BDR_SUNKENOUTER = 0x2,
    BDR_RAISEDINNER = 0x4,
    BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
    EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
    EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
    EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
    BF_LEFT = 0x1,
    BF_TOP = 0x2,
    BF_RIGHT = 0x4,
    BF_BOTTOM = 0x8,
    BF_RECT = 0xF,
    BF_ADJUST = 0x2000,
};

class CWnd;
struct ZwCanvas;

// A device context: draws into the in-memory picture of a dialog, in the client coordinates
// of the window it was made for, clipped to that window. Colours made with PALETTEINDEX take
// the entry of the selected palette (black without one). Lines leave out their last pixel;
// Rectangle outlines with the pen and fills with the brush, inside right and bottom.
class CDC {
  public:
    CDC() = default;
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CGdiObject* SelectStockObject(int index);
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette();

    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    void FillRect(const RECT* r, CBrush* brush);
    void FillSolidRect(const RECT* r, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    BOOL DrawEdge(RECT* r, UINT edge, UINT flags);
    COLORREF SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const; // 0xFFFFFFFF outside
    BOOL TextOut(int x, int y, const std::wstring& text);
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);
    BOOL DrawIcon(int x, int y, HICON icon);

  protected:
    void attach(CWnd* window);
    COLORREF resolve(COLORREF c) const;
    void put(int x, int y, COLORREF c);
    void fill(int left, int top, int right, int bottom, COLORREF c);
    HWND m_window = nullptr;
    CRect m_clip; // in the dialog's client coordinates
    int m_ox = 0, m_oy = 0;
    CPoint m_pos;
    CPen* m_pen = nullptr;
    CBrush* m_brush = nullptr;
    CFont* m_font = nullptr;
    CPalette* m_palette = nullptr;
    COLORREF m_text = 0, m_back = 0xFFFFFF;
    int m_bkMode = OPAQUE;
};

class CClientDC : public CDC {
  public:
    explicit CClientDC(CWnd* window) { attach(window); }
};
class CPaintDC : public CDC {
  public:
    explicit CPaintDC(CWnd* window) { attach(window); }
};

// ---- Windows and controls ----------------------------------------------------------------------

enum { SW_SHOW = 5 }; // SW_HIDE is in zwsys.h
enum : UINT {
    BST_UNCHECKED = 0,
    BST_CHECKED = 1,
    BN_CLICKED = 0,
    CBN_SELCHANGE = 1,
    CBN_EDITCHANGE = 5,
    CBN_EDITUPDATE = 6,
    CBN_SELENDOK = 9,
    LBN_SELCHANGE = 1,
    EN_CHANGE = 0x0300,
};
enum { LB_ERR = -1, CB_ERR = -1 };
enum { LVCFMT_LEFT = 0 };
enum : UINT { LVIS_SELECTED = 0x2, LVNI_ALL = 0, LVNI_SELECTED = 0x2 };

// A window of the host's dialog model: a dialog or a control, reached through m_hWnd. A
// wrapper whose window is gone answers nothing (null, 0, FALSE) and changes nothing.
class CWnd {
  public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The wrapper of a window (of the control's class); null for none.
    static CWnd* FromHandle(HWND window);

    int GetDlgCtrlID() const;
    CWnd* GetDlgItem(int id) const;
    CWnd* GetParent() const;
    void SetWindowText(LPCTSTR text);
    int GetWindowText(wchar_t* text, int size) const;
    void GetWindowText(std::wstring& text) const;
    int GetWindowTextLength() const;
    BOOL ShowWindow(int show);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    void GetClientRect(RECT* r) const;
    void GetWindowRect(RECT* r) const; // screen coordinates
    void ClientToScreen(RECT* r) const;
    void ClientToScreen(POINT* p) const;
    void ScreenToClient(RECT* r) const;
    void ScreenToClient(POINT* p) const;
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* r, BOOL erase = TRUE);
    void UpdateWindow();
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL IsIconic() const { return FALSE; }
    BOOL DestroyWindow();

    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, wchar_t* text, int size) const;
    int GetDlgItemText(int id, std::wstring& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    int GetCheckedRadioButton(int firstId, int lastId) const;

    // The window this wrapper made itself (Create); destroyed with the wrapper.
    bool m_ownsWindow = false;
};

class CButton : public CWnd {
  public:
    void SetCheck(int check);
    int GetCheck() const;
};

class CEdit : public CWnd {
  public:
    void LimitText(int chars); // 0: no limit
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    BOOL SetReadOnly(BOOL readOnly = TRUE);
};

class CStatic : public CWnd {};

class CListBox : public CWnd {
  public:
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text); // -1: at the end
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int SetCurSel(int index); // -1: none
    int GetCurSel() const;
    int GetText(int index, std::wstring& text) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int FindStringExact(int startAfter, LPCTSTR text) const;
};

class CComboBox : public CWnd {
  public:
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int SetCurSel(int index); // also sets the edit field's text
    int GetCurSel() const;
    int GetLBText(int index, std::wstring& text) const;
    int GetLBText(int index, wchar_t* text) const; // text holds GetLBTextLen + 1 characters
    int GetLBTextLen(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int FindStringExact(int startAfter, LPCTSTR text) const;
    BOOL LimitText(int chars); // of the edit field; 0: no limit
};

class CSliderCtrl : public CWnd {
  public:
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int position); // kept within the range
    int GetPos() const;
};

// A report list: rows of column texts and an item value each.
class CListCtrl : public CWnd {
  public:
    // Makes the control in a parent window (or alone, with no parent).
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1);
    int GetColumnCount() const;
    std::wstring GetColumnHeading(int column) const;
    int InsertItem(int item, LPCTSTR text); // answers the row's index, -1 on failure
    BOOL SetItemText(int item, int subItem, LPCTSTR text);
    std::wstring GetItemText(int item, int subItem) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    int GetItemCount() const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    BOOL SetItemState(int item, UINT state, UINT mask);
    int GetNextItem(int start, int flags) const;
    int GetSelectionMark() const;
    int SetSelectionMark(int item);
};

// ---- Templates ---------------------------------------------------------------------------------

enum class ZwControlKind {
    PushButton,
    DefPushButton,
    CheckBox,
    RadioButton,
    Edit,
    Static,
    GroupBox,
    Frame,
    ListBox,
    ComboBox,     // edit field and list
    DropDown,     // edit field and a list that drops down
    DropDownList, // a list that drops down, no edit field
    Slider,
    ListView,
    OwnerDraw,
};
enum : uint32_t {
    ZWS_HIDDEN = 0x1,
    ZWS_DISABLED = 0x2,
    ZWS_GROUP = 0x4, // starts a group of radio buttons
    ZWS_TABSTOP = 0x8,
    ZWS_READONLY = 0x10,
};

// A control in dialog units.
struct ZwControlTemplate {
    int id;
    ZwControlKind kind;
    std::wstring text;
    int x, y, cx, cy;
    uint32_t style = 0;
};
struct ZwDialogTemplate {
    UINT id;
    std::wstring caption;
    int cx, cy;
    std::vector<ZwControlTemplate> controls;
    // The template's font (face and size in points) for the dialog and its controls; none
    // when the face is empty.
    std::wstring fontFace = L"";
    int fontPointSize = 0;
};

// ---- Dialogs -----------------------------------------------------------------------------------

class CException;

class CDataExchange {
  public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
    // Gives the last control exchanged the focus and ends the exchange (UpdateData answers
    // FALSE).
    [[noreturn]] void Fail();
};

// Binds a wrapper to the control of that id.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, std::wstring& value);
// A number that does not read wholly as one shows a message box and fails the exchange.
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The position (from 0) of the checked button in the group of radio buttons starting at id;
// -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_Slider(CDataExchange* dx, int id, int& value);
void DDV_MaxChars(CDataExchange* dx, const std::wstring& value, int count);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum);

class CDialog : public CWnd {
  public:
    explicit CDialog(const ZwDialogTemplate* dialogTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or what EndDialog gave; -1 when the dialog cannot be made (no template,
    // or the dialog runs already).
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void GotoDlgCtrl(CWnd* control);

    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnPaint() {}
    virtual void OnDrawItem(int /*id*/, CDC* /*dc*/, const CRect& /*rect*/) {}
    virtual void OnLButtonDown(UINT /*flags*/, CPoint /*point*/) {}
    virtual void OnLButtonUp(UINT /*flags*/, CPoint /*point*/) {}
    virtual void OnRButtonDown(UINT /*flags*/, CPoint /*point*/) {}
    virtual void OnRButtonUp(UINT /*flags*/, CPoint /*point*/) {}
    virtual void OnLButtonDblClk(UINT /*flags*/, CPoint /*point*/) {}
    virtual void OnHelp() {}
    virtual void OnDestroy() {}

    // The message map: a handler for a notification code of a control.
    void MapCommand(UINT id, UINT code, std::function<void()> handler);
    template <class D> void MapCommand(UINT id, UINT code, void (D::*handler)()) {
        D* self = static_cast<D*>(this);
        MapCommand(id, code, [self, handler] { (self->*handler)(); });
    }
    // Sends a command as a control (or a key) does; false when nothing handled it.
    bool OnCommand(UINT id, UINT code);

    const ZwDialogTemplate* m_template;
    CWnd* m_pParentWnd;

  private:
    struct Handler {
        UINT id, code;
        std::function<void()> run;
    };
    std::vector<Handler> m_handlers;
};

// The common file dialog as a class: the filter in the '|' form ("Text (*.txt)|*.txt||"),
// OFN_EXPLORER added to the flags, a name buffer of 260 characters (m_ofn may point lpstrFile
// elsewhere, and set a hook, a title, a folder or the first type before DoModal).
class CFileDialog {
  public:
    explicit CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension = nullptr,
                         LPCTSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         LPCTSTR filter = nullptr, CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;
    virtual INT_PTR DoModal(); // IDOK or IDCANCEL
    std::wstring GetPathName() const;
    std::wstring GetFileName() const;  // with the extension
    std::wstring GetFileExt() const;   // without the dot
    std::wstring GetFileTitle() const; // without the extension
    OPENFILENAMEW m_ofn;
    BOOL m_bOpenFileDialog;

  private:
    std::wstring m_filter, m_defExt;
    wchar_t m_fileName[260];
};

// ---- Application, message boxes and exceptions ------------------------------------------------

// The state of a module: its current application object. The host's state is current unless a
// library with an application of its own switches to its state (AFX_MANAGE_STATE) for the
// length of a call, or while it makes and destroys its application object.
class CWinApp;
struct AFX_MODULE_STATE {
    CWinApp* m_pCurrentWinApp = nullptr;
};
AFX_MODULE_STATE* AfxGetModuleState();
// Makes state current (null: the host's); answers the state that was current.
AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state);
class AFX_MAINTAIN_STATE2 {
  public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_previous(AfxSetModuleState(state)) {}
    ~AFX_MAINTAIN_STATE2() { AfxSetModuleState(m_previous); }
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

  private:
    AFX_MODULE_STATE* m_previous;
};
#define AFX_MANAGE_STATE(state) AFX_MAINTAIN_STATE2 afxManageState_(state)

// The application object of a module: it joins the module state current when it is made, the
// last one made being that state's current one, and leaves it when destroyed.
class CWinApp {
  public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    std::wstring m_appName;
    LPCTSTR m_pszAppName;

  private:
    AFX_MODULE_STATE* m_state;
    CWinApp* m_previous;
};
CWinApp* AfxGetApp();
// The current application's name, "zwhost" without one.
LPCTSTR AfxGetAppName();
// A message box under the application's name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);

// An exception thrown as a pointer (throw new CException(...); catch (CException* e) { ...;
// e->Delete(); }) that carries a description text.
class CException {
  public:
    explicit CException(std::wstring description = L"");
    virtual ~CException() = default;
    // Copies at most size - 1 characters of the description and a terminator; FALSE when
    // there is none (or nowhere to copy it).
    virtual BOOL GetErrorMessage(wchar_t* text, UINT size, UINT* helpContext = nullptr) const;
    // Shows the description in a message box (messageId's text without one).
    virtual int ReportError(UINT type = MB_OK, UINT messageId = 0) const;
    void Delete() { delete this; }
    const std::wstring& description() const { return m_description; }

  private:
    std::wstring m_description;
};
class CUserException : public CException {
  public:
    CUserException() : CException(L"") {}
};
class CMemoryException : public CException {
  public:
    CMemoryException() : CException(L"Out of memory.") {}
};
class CResourceException : public CException {
  public:
    explicit CResourceException(std::wstring d = L"A required resource was unavailable.")
        : CException(std::move(d)) {}
};
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowResourceException();
